// The server-driven calls of the character view API, its character client seam, and the
// selection, cycling and picking around them: views made and removed (characters, an item and a
// gadget with their own operations, flags and pick-ups), actions, effects and named operations with any words
// (floats read from the raw bits: NaN, infinities, negative and positive values), ticks, evaluations,
// targets, cycles and picks with any masks and screen points. The interface's own calls get live ids only, as
// the game interface gives them. No assertion fires and the targets always name live views.
//
// Input: a run of 8-byte steps {op, agent, code, pad, word}.
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvView.h"
#include "Game/Char/CharCli.h"
#include "fuzz/FuzzAvWorld.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Agents 1..4 may get character views, 5 an item view, 6 a gadget view; 7 never has a view.
constexpr AgentId FUZZ_API_AGENTS = 8;
constexpr AgentId FUZZ_API_ITEM = 5;
constexpr AgentId FUZZ_API_GADGET = 6;

float FuzzApiFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

bool FuzzApiAddAgent(AgentId id) {
    return FuzzAv::AddAgent(id, float(id) * 60, float(id) * 30);
}

void FuzzApiCallback() {}

// The interface's calls take live ids (or 0).
AgentId FuzzApiLive(AgentId agent) {
    return ManagerFindAgent(agent) ? agent : 0;
}

void FuzzApiCheckTargets() {
    for (AgentId id : {AvGetManualTarget(), AvGetAutoTarget(), AvGetHover()})
        FuzzCheck(!id || ManagerFindAgent(id));
}

const char* const kFuzzApiOps[] = {
    "action",         "effect",       "AvSetTarget", "auraAdd",     "auraRemove", "unequip",    "look",
    "lookRefresh",    "markerRemove", "level",       "statCurrent", "classSet",   "classClear", "op53",
    "AvCharShowGain", "char164",      "gadget164",   "op136",       "viewMarker"};

// One direct call of the API by code with words from the input.
void FuzzApiDirect(uint32_t code, AgentId agent, AgentId other, uint32_t word) {
    const float f = FuzzApiFloat(word);
    const uint32_t small = word & 0xFF;
    switch (code % 48) {
        case 0:
            AvCharQueueAttack(agent, other, small);
            break;
        case 1:
            AvCharQueueEmote(agent, word, small, word >> 8);
            break;
        case 2:
            AvCharQueueEquip(agent, small & 3, word >> 8);
            break;
        case 3:
            AvCharQueueUnequip(agent, small);
            break;
        case 4:
            AvCharQueueProjectile(agent, AgentPosition{f, -f, small & 3, 0}, f, small, word);
            break;
        case 5:
            AvCharQueueActivationTime(agent, f);
            break;
        case 6:
            AvCharHideWeapons(agent, small & 1);
            break;
        case 7:
            AvCharDamage(agent, other, f, small, word >> 24);
            break;
        case 8:
            AvCharStatChange(agent, other, small & 3, f, 0, word >> 30);
            break;
        case 9:
            AvCharSetStat(agent, small & 3, f, -f);
            break;
        case 10:
            AvCharSetStatMax(agent, small & 3, word);
            break;
        case 11:
            AvCharSetStatRate(agent, small & 3, f);
            break;
        case 12:
            AvCharEnergyChange(agent, small & 1, f);
            break;
        case 13:
            AvCharSetStatusNow(agent, word);
            break;
        case 14:
            AvCharSetStatus(agent, word);
            break;
        case 15:
            AvCharKnockBack(agent, f);
            break;
        case 16:
            AvCharSetLevel(agent, small);
            break;
        case 17:
            AvCharSetLevelUp(agent, small);
            break;
        case 18:
            AvCharSetProfessions(agent, small, word >> 8);
            break;
        case 19:
            AvCharSetTeamColor(agent, small);
            break;
        case 20:
            AvCharSetPose(agent, small);
            break;
        case 21:
            AvCharSetStatCurrent(agent, small & 3, f);
            break;
        case 22:
            AvCharSetAttackSpeed(agent, f, FuzzApiFloat(word ^ 0x3F800000u));
            break;
        case 23:
            AvCharTransformEnd(agent);
            break;
        case 24:
            AvCharSetGlow(agent, word);
            break;
        case 25:
            AvCharSetBang(agent, small);
            break;
        case 26:
            AvCharClearBang(agent);
            break;
        case 27:
            AvCharFadeTo(agent, f, word >> 16);
            break;
        case 28:
            AvCharSetMark(agent, small);
            break;
        case 29:
            AvCharSetAllegiance(agent, small);
            break;
        case 30:
            AvCharShowColors(agent, small & 1);
            break;
        case 31:
            AvCharOverlayWeight(agent, word, f);
            break;
        case 32:
            AvCharRefreshPartyFlags();
            break;
        case 33:
            AvGadgetPlayActivate(agent, word);
            break;
        case 34:
            AvGadgetSetPartyCape(agent, word);
            break;
        case 35:
            AvGadgetQueueLaunch(agent, AgentPosition{f, f, 0, 0}, f, word, word);
            break;
        case 36:
            AvItemDroppedBy(agent, other);
            break;
        case 37:
            AvItemPickUp(agent, other);
            break;
        case 38: {
            AvStatRecord stat;
            AvGetStats(agent, &stat);
            AvGetEnergyStats(agent, &stat);
            uint32_t a, b;
            AvCharGetProfessions(agent, &a, &b);
            AvCharGetLevel(agent);
            AvCharGetAllegiance(agent);
            break;
        }
        case 39:
            AvGadgetPlayIdle(agent, word);
            break;
        case 40:
            AvGadgetLaunch(agent);
            break;
        case 41:
            AvGadgetQueueCallback(agent, FuzzApiCallback, word);
            break;
        case 42:
            AvGadgetSetTeamColor(agent, word);
            AvGadgetSetUntargetable(agent, word & 1);
            break;
        case 43:
            AvItemSetOwner(agent, other);
            AvItemChangeOwner(agent, word);
            break;
        case 44:
            AvItemRemove(agent);
            AvItemRefreshModel(agent);
            break;
        case 45:
            if (IAgentView::CAgent* view = ManagerFindAgent(agent))
                view->FlushActions();
            AvGetHooks().AvPickUpRelease(other);
            break;
        case 46:
            if (word & 1)
                AvFlagSet(word >> 1, AgentPosition{f, -f, 0, 0});
            else
                AvFlagClear(word >> 1);
            break;
        default:
            AvCharSetNextAttack(agent);
            break;
    }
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
            AvSelectUpdate(std::fabs(f) < 100 ? std::fabs(f) : 0.016f);
            break;
        case 11:
            AvManagerSetViewAgent(FuzzApiLive(agent));
            break;
        case 12: {
            AgentId (*const cycles[])(uint32_t) = {AvTargetNearest, AvTargetNext, AvTargetPrevious,
                                                   AvTargetRight, AvTargetLeft};
            cycles[(word >> 3) % 5](word & 0xFFFFF);
            break;
        }
        case 13:
            AvTargetClear();
            break;
        case 14:
            AvPickAgent(word, Vec2{f, FuzzApiFloat(~word)});
            break;
        default:
            AvSelectTargetCursor(AgentPosition{f, f, word & 3, 0});
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8 * 512)
        return 0;
    {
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
            const AgentId other = (word >> 28) % FUZZ_API_AGENTS;
            switch (op) {
                case 0:
                    if (agent && agent < 7 && !ManagerFindAgent(agent) && FuzzApiAddAgent(agent)) {
                        if (agent == FUZZ_API_GADGET)
                            AvGadgetCreate(agent, code % 4);
                        else if (agent == FUZZ_API_ITEM)
                            AvItemCreate(agent, word);
                        else
                            AvManagerAdd(
                                new IAgentView::CChar(agent, AV_VIEW_CHAR, 1, code & 7, code & 0x80 ? 1 : 0));
                        AvSelectAgentCreated(agent);
                    }
                    break;
                case 1:
                    if (IAgentView::CAgent* view = ManagerFindAgent(agent))
                        AvManagerRemove(view);
                    break;
                case 2: {
                    CharViewArg args[6];
                    for (uint32_t i = 0; i < 6; ++i)
                        args[i] = CharViewArg{i == 0 ? uint32_t(code) : word >> (4 * i),
                                              FuzzApiFloat(word ^ i), ((code >> i) & 1) != 0};
                    const char* name =
                        kFuzzApiOps[(word & 0xFF) % (sizeof kFuzzApiOps / sizeof *kFuzzApiOps)];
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
                    if (disabled) {
                        AvEnable();
                        disabled = 0;
                    } else {
                        AvDisable();
                        disabled = 1;
                    }
                    break;
                case 7:
                    AvCharSetTeamColor(agent, word);
                    break;
                default:
                    AvCharDamage(agent, other, -std::fabs(FuzzApiFloat(word)), code, word);
                    break;
            }
            FuzzApiCheckTargets();
        }
        if (disabled)
            AvEnable();
    }
    return 0;
}
