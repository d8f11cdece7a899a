// The server-driven calls of the character view API, its character client seam, and the
// selection, cycling and picking around them: views made and removed (characters, an item and a
// gadget with their own operations and the gadget client's removal, flags, mannequin places and
// pick-ups), actions, effects and named operations with any words (floats read from the raw bits:
// NaN, infinities, negative and positive values), ticks, evaluations, targets, cycles and picks with
// any masks and screen points. The interface's own calls get live ids only, as the game interface
// gives them. No assertion fires and the targets always name live views.
//
// Input: a run of 8-byte steps {op, agent, code, pad, word}.
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvView.h"
#include "Game/Char/CharCli.h"
#include "Game/Gadget/GadgetCli.h"
#include "fuzz/FuzzAvWorld.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzAvApiLocal {

namespace {

// Agents 1..4 may get character views, 5 an item view, 6 a gadget view; 7 never has a view.
constexpr AgentId FUZZ_API_AGENTS = 8;
constexpr AgentId FUZZ_API_ITEM = 5;
constexpr AgentId FUZZ_API_GADGET = 6;

// Copies the bits instead of converting the value: 0x3F800000 becomes 1.0, and NaN and infinity
// patterns come through unchanged.
float FuzzApiFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// The place follows from the id, so agents never share a spot: agent 3 stands at (180, 90).
bool FuzzApiAddAgent(AgentId id) {
    return FuzzAv::AddAgent(id, float(id) * 60, float(id) * 30);
}

// Does nothing: the queued callback only has to be a valid function to call.
void FuzzApiCallback() {}

// The interface's calls take live ids (or 0).
AgentId FuzzApiLive(AgentId agent) {
    // An id without a view becomes 0, which the selection calls take as no agent. This keeps the
    // interface's precondition while the input still chooses the id freely.
    return ManagerFindAgent(agent) ? agent : 0;
}

// Zero means no target and passes. Any other id must still have a view, so a removal has to clear
// the manual target, the automatic target and the hover.
void FuzzApiCheckTargets() {
    for (AgentId id : {AvGetManualTarget(), AvGetAutoTarget(), AvGetHover()})
        FuzzCheck(!id || ManagerFindAgent(id));
}

// The low byte of the word, modulo the table's size, picks the name. Adding or reordering entries
// changes what saved inputs do.
const char* const kFuzzApiOps[] = {"action",        "effect",  "AvSetTarget",    "auraAdd",
                                   "auraRemove",    "unequip", "look",           "lookRefresh",
                                   "markerRemove",  "level",   "statCurrent",    "classSet",
                                   "classClear",    "op53",    "AvCharShowGain", "char164",
                                   "gadget164",     "op136",   "viewMarker",     "AvCharShowFactionGain",
                                   "compositeMask", "file"};

// The words of one direct call: the agents, the raw word, its bits as a float and its low byte.
struct FuzzApiCall {
    AgentId agent;
    AgentId other;
    uint32_t word;
    float f;
    uint32_t small;
};

// The direct calls of the API, one a code (taken modulo the table's size).
const std::array<void (*)(const FuzzApiCall&), 48> kFuzzApiDirect = {{
    [](const FuzzApiCall& c) { AvCharQueueAttack(c.agent, c.other, c.small); },
    [](const FuzzApiCall& c) { AvCharQueueEmote(c.agent, c.word, c.small, c.word >> 8); },
    [](const FuzzApiCall& c) { AvCharQueueEquip(c.agent, c.small & 3, c.word >> 8); },
    [](const FuzzApiCall& c) { AvCharQueueUnequip(c.agent, c.small); },
    [](const FuzzApiCall& c) {
        AvCharQueueProjectile(c.agent, AgentPosition{c.f, -c.f, c.small & 3, 0}, c.f, c.small, c.word);
    },
    [](const FuzzApiCall& c) { AvCharQueueActivationTime(c.agent, c.f); },
    [](const FuzzApiCall& c) { AvCharHideWeapons(c.agent, c.small & 1); },
    [](const FuzzApiCall& c) { AvCharDamage(c.agent, c.other, c.f, c.small, c.word >> 24); },
    [](const FuzzApiCall& c) { AvCharStatChange(c.agent, c.other, c.small & 3, c.f, 0, c.word >> 30); },
    [](const FuzzApiCall& c) { AvCharSetStat(c.agent, c.small & 3, c.f, -c.f); },
    [](const FuzzApiCall& c) { AvCharSetStatMax(c.agent, c.small & 3, c.word); },
    [](const FuzzApiCall& c) { AvCharSetStatRate(c.agent, c.small & 3, c.f); },
    [](const FuzzApiCall& c) { AvCharEnergyChange(c.agent, c.small & 1, c.f); },
    [](const FuzzApiCall& c) { AvCharSetStatusNow(c.agent, c.word); },
    [](const FuzzApiCall& c) { AvCharSetStatus(c.agent, c.word); },
    [](const FuzzApiCall& c) { AvCharKnockBack(c.agent, c.f); },
    [](const FuzzApiCall& c) { AvCharSetLevel(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharSetLevelUp(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharSetProfessions(c.agent, c.small, c.word >> 8); },
    [](const FuzzApiCall& c) { AvCharSetTeamColor(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharSetPose(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharSetStatCurrent(c.agent, c.small & 3, c.f); },
    [](const FuzzApiCall& c) { AvCharSetAttackSpeed(c.agent, c.f, FuzzApiFloat(c.word ^ 0x3F800000u)); },
    [](const FuzzApiCall& c) { AvCharTransformEnd(c.agent); },
    [](const FuzzApiCall& c) { AvCharSetGlow(c.agent, c.word); },
    [](const FuzzApiCall& c) { AvCharSetBang(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharClearBang(c.agent); },
    [](const FuzzApiCall& c) { AvCharFadeTo(c.agent, c.f, c.word >> 16); },
    [](const FuzzApiCall& c) { AvCharSetMark(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharSetAllegiance(c.agent, c.small); },
    [](const FuzzApiCall& c) { AvCharShowColors(c.agent, c.small & 1); },
    [](const FuzzApiCall& c) { AvCharOverlayWeight(c.agent, c.word, c.f); },
    [](const FuzzApiCall&) { AvCharRefreshPartyFlags(); },
    [](const FuzzApiCall& c) { AvGadgetPlayActivate(c.agent, c.word); },
    [](const FuzzApiCall& c) { AvGadgetSetPartyCape(c.agent, c.word); },
    [](const FuzzApiCall& c) {
        AvGadgetQueueLaunch(c.agent, AgentPosition{c.f, c.f, 0, 0}, c.f, c.word, c.word);
    },
    [](const FuzzApiCall& c) { AvItemDroppedBy(c.agent, c.other); },
    [](const FuzzApiCall& c) { AvItemPickUp(c.agent, c.other); },
    [](const FuzzApiCall& c) {
        // The getters run for their own checks only and their results are dropped. They are also
        // asked about agents that have no view or a view of another kind.
        AvStatRecord stat;
        AvGetStats(c.agent, &stat);
        AvGetEnergyStats(c.agent, &stat);
        uint32_t a, b;
        AvCharGetProfessions(c.agent, &a, &b);
        AvCharGetLevel(c.agent);
        AvCharGetAllegiance(c.agent);
    },
    [](const FuzzApiCall& c) { AvGadgetPlayIdle(c.agent, c.word); },
    [](const FuzzApiCall& c) { AvGadgetLaunch(c.agent); },
    [](const FuzzApiCall& c) { AvGadgetQueueCallback(c.agent, FuzzApiCallback, c.word); },
    [](const FuzzApiCall& c) {
        AvGadgetSetTeamColor(c.agent, c.word);
        AvGadgetSetUntargetable(c.agent, c.word & 1);
        // The gadget client's removal, while launches and callbacks may wait on the gadget.
        if (c.word & 0x100)
            AvGadgetGetClientHooks()->destroy(c.agent);
    },
    [](const FuzzApiCall& c) {
        AvItemSetOwner(c.agent, c.other);
        AvItemChangeOwner(c.agent, c.word);
    },
    [](const FuzzApiCall& c) {
        AvItemRemove(c.agent);
        AvItemRefreshModel(c.agent);
    },
    [](const FuzzApiCall& c) {
        // The view is looked up first because a direct call may name an agent without one. The
        // release hook then runs for the other agent whether or not a view was found.
        if (IAgentView::CAgent* view = ManagerFindAgent(c.agent))
            view->FlushActions();
        AvGetHooks().AvPickUpRelease(c.other);
    },
    [](const FuzzApiCall& c) {
        // Bit 0 chooses between setting and clearing, and the remaining bits are the flag's index
        // with no limit applied. A word of 7 sets flag 3, a word of 6 clears it.
        if (c.word & 1)
            AvFlagSet(c.word >> 1, AgentPosition{c.f, -c.f, 0, 0});
        else
            AvFlagClear(c.word >> 1);
        // The modulus leaves room for four indices past the last mannequin, so out-of-range places
        // are tried too. Placing and clearing take different bits of the word and so usually hit
        // different places.
        MannequinSetPlacement((c.word >> 8) % (AV_MANNEQUINS + 4), Vec3{c.f, -c.f, 0}, Vec2{1, 0});
        MannequinClear((c.word >> 16) % (AV_MANNEQUINS + 4));
    },
    [](const FuzzApiCall& c) { AvCharSetNextAttack(c.agent); },
}};

// One direct call of the API by code with words from the input.
void FuzzApiDirect(uint32_t code, AgentId agent, AgentId other, uint32_t word) {
    // The array's declared size must match the number of entries: with fewer, the rest would be
    // null pointers and be called here. Code 50 gives entry 2, the equip call.
    kFuzzApiDirect[code % kFuzzApiDirect.size()]({agent, other, word, FuzzApiFloat(word), word & 0xFF});
}

void FuzzApiInterface(uint32_t code, AgentId agent, uint32_t word) {
    const float f = FuzzApiFloat(word);
    switch (code % 16) {
        case 0:
            AvSelectSetManualTarget(FuzzApiLive(agent));
            break;
        case 1:
            AvSelectSetHover(FuzzApiLive(agent));
            break;
        case 2:
            AvSelectEnableAutoFront(word & 1);
            break;
        case 3:
            AvSelectEnableAutoNear(word & 1);
            break;
        case 4:
            AvSelectSetAutoTargetMode(EAvAutoTargetMode(word & 1));
            break;
        case 5:
            // Multiplying by a large odd constant, wrapping at 32 bits, makes a second coordinate
            // unrelated to the first from the same word.
            AvSelectSetStick(Vec2{f, FuzzApiFloat(word * 2654435761u)});
            break;
        case 6:
            AvSelectSetManualHold(word & 1);
            break;
        case 7:
            AvSelectSetFilter(word, word >> 16);
            break;
        case 8:
            AvManagerSetFocus(Vec3{f, -f, 0});
            break;
        case 9:
            AvSetCamera(Vec3{0, 0, -100}, Vec3{f, FuzzApiFloat(word * 2654435761u), -100});
            break;
        case 10:
            // Selection gets a finite, non-negative time step below 100. NaN fails the comparison
            // as infinity does, so both become 0.016, while -2.5 becomes 2.5.
            AvSelectUpdate(std::fabs(f) < 100 ? std::fabs(f) : 0.016f);
            break;
        case 11:
            AvManagerSetViewAgent(FuzzApiLive(agent));
            break;
        case 12: {
            AgentId (*const cycles[])(uint32_t) = {AvTargetNearest, AvTargetNext, AvTargetPrevious,
                                                   AvTargetRight, AvTargetLeft};
            // The bits that pick the cycle are also part of the 20-bit mask. A word of 8 gives
            // index 1, so AvTargetNext gets mask 8.
            cycles[(word >> 3) % 5](word & 0xFFFFF);
            break;
        }
        case 13:
            AvTargetClear();
            break;
        case 14:
            // Inverting every bit also flips the sign bit, so the two screen coordinates have
            // opposite signs.
            AvPickAgent(word, Vec2{f, FuzzApiFloat(~word)});
            break;
        default:
            AvSelectTargetCursor(AgentPosition{f, f, word & 3, 0});
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // At most 512 steps. A tail shorter than 8 bytes is ignored by the loop below.
    if (size > 8 * 512)
        return 0;
    {
        // Declared before the world, which holds on to its address during construction, so the
        // hooks are destroyed after it. The four modules get the same table before any view
        // exists.
        AvHooks hooks = {};
        AvSelectSetViewHooks(&hooks);
        AvPickSetViewHooks(&hooks);
        AvItemSetViewHooks(&hooks);
        AvGadgetSetViewHooks(&hooks);
        FuzzAv::CWorld world(&hooks);
        int32_t disabled = 0;

        for (size_t at = 0; at + 8 <= size; at += 8) {
            const uint8_t op = data[at] % 9;
            const AgentId agent = data[at + 1] % FUZZ_API_AGENTS;
            const uint8_t code = data[at + 2];
            uint32_t word;
            std::memcpy(&word, data + at + 4, 4);
            // The second agent comes from the word's top four bits, which are also the sign and
            // upper exponent bits of its float. Both therefore vary together.
            const AgentId other = (word >> 28) % FUZZ_API_AGENTS;
            switch (op) {
                case 0:
                    // Ids 0 and 7 never get a view, and an id that has one is skipped. The agent
                    // is added last in the chain, so it is only made when a view will follow.
                    if (agent && agent < 7 && !ManagerFindAgent(agent) && FuzzApiAddAgent(agent)) {
                        if (agent == FUZZ_API_GADGET)
                            AvGadgetCreate(agent, code % 4);
                        else if (agent == FUZZ_API_ITEM)
                            AvItemCreate(agent, word);
                        else
                            AvManagerAdd(
                                new IAgentView::CChar(agent, AV_VIEW_CHAR, 1, code & 7, code & 0x80 ? 1 : 0));
                        // Selection is told only once the view exists, as it may look the agent
                        // up.
                        AvSelectAgentCreated(agent);
                    }
                    break;
                case 1:
                    if (IAgentView::CAgent* view = ManagerFindAgent(agent))
                        AvManagerRemove(view);
                    break;
                case 2: {
                    CharViewArg args[6];
                    // The first argument carries the code and the others overlapping shifts of the
                    // word: 0x12345678 gives 0x123456 for argument 2. Bit i of the code becomes
                    // that argument's flag.
                    for (uint32_t i = 0; i < 6; ++i)
                        args[i] = CharViewArg{i == 0 ? uint32_t(code) : word >> (4 * i),
                                              FuzzApiFloat(word ^ i), ((code >> i) & 1) != 0};
                    const char* name =
                        kFuzzApiOps[(word & 0xFF) % (sizeof kFuzzApiOps / sizeof *kFuzzApiOps)];
                    // The count runs from 0 to 6, so it never exceeds the six arguments filled in
                    // above.
                    AvApiCall(name, agent, (word >> 8) % 7, args);
                    break;
                }
                case 3:
                    FuzzApiDirect(code, agent, other, word);
                    break;
                case 4:
                    FuzzApiInterface(code, agent, word);
                    break;
                case 5: {
                    // A code of 64 ticks the views by 2.0 and selection by 1.0. Between the two,
                    // character views run their effects and schedulers by hand, while ids with no
                    // view or another kind fail the cast and are skipped.
                    AvTriggerTick(float(code) / 32.0f);
                    for (AgentId a = 1; a < FUZZ_API_AGENTS; ++a)
                        if (auto* each = dynamic_cast<IAgentView::CChar*>(AvManagerFindChar(a))) {
                            each->ProcessEffects();
                            each->RunScheduler();
                        }
                    AvSelectUpdate(float(code) / 64.0f);
                    break;
                }
                case 6:
                    // The flag keeps disable and enable strictly paired, whatever order the input
                    // asks for.
                    if (disabled) {
                        AvEnable();
                        disabled = 0;
                    } else {
                        AvDisable();
                        disabled = 1;
                    }
                    break;
                case 7:
                    // Passes the whole word as the colour, where the direct table passes only its
                    // low byte.
                    AvCharSetTeamColor(agent, word);
                    break;
                default:
                    // The amount is never positive, though NaN stays NaN. The last argument is the
                    // full word here instead of its top byte.
                    AvCharDamage(agent, other, -std::fabs(FuzzApiFloat(word)), code, word);
                    break;
            }
            // Checked after each step, so a stale target is caught at the step that left it
            // behind.
            FuzzApiCheckTargets();
        }
        // An input may end while disabled. Enabling again before the world is torn down keeps that
        // state from reaching the next input in the same process.
        if (disabled)
            AvEnable();
    }
    return 0;
}

}  // namespace FuzzAvApiLocal
