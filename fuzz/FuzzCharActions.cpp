// Character actions and effects as the server reports them: views made and removed, actions of
// any code with any parameters, effects with finite values of any size and sign, attack speeds
// above 0, deferred calls and barriers, ticks and flushes. No assertion fires, every loop ends and
// a flush leaves a view's three lists empty.
//
// Input: a run of 8-byte steps {op, agent, code, pad, word}; the word is also read as a float
// (made finite) where a value is wanted.
#include "fuzz/FuzzAvWorld.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzCharActionsLocal {

namespace {

// Steps draw an agent as 1 + byte % 6, so ids 1 to 6 occur and 0 does not; the loops over the
// views include this bound.
constexpr AgentId FUZZ_AGENTS = 6;

uint32_t s_deferredRuns = 0;

// Agents stand 40 units apart on the x axis: agent 3 at (120, 0).
bool AddAgent(AgentId id) {
    return FuzzAv::AddAgent(id, float(id) * 40, 0);
}

// Bits that spell an infinity or a NaN become 0, so a caller's test for a value above 0 turns
// those away as well: 0x3F800000 gives 1, 0x7F800000 gives 0.
float Finite(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return std::isfinite(f) ? f : 0.0f;
}

void Deferred() {
    ++s_deferredRuns;
}
void Barrier() {}

// Null when the agent has no view. The downcast holds because the steps below add only CChar views
// to the manager.
IAgentView::CChar* View(AgentId agent) {
    return static_cast<IAgentView::CChar*>(AvManagerFindChar(agent));
}

// One word feeds the arguments: the integers are bit fields of it and f is the same 32 bits read
// as a float, so they vary together. Codes wrap at 20, so 19 and 39 both reach the default case.
void Effect(IAgentView::CChar* v, uint32_t code, AgentId other, uint32_t word) {
    const float f = Finite(word);
    switch (code % 20) {
        case 0:
            v->SetAura(word & 63, (word >> 8) & 1);
            break;
        case 1:
            v->PulseHighlight();
            break;
        case 2:
            v->Damage(other, f, word & 0xFFF, word >> 20);
            break;
        case 3:
            v->SetMark(word & 0xFF);
            break;
        case 4:
            v->ShowGain(word);
            break;
        case 5:
            v->ShowNotice(word & 7, word >> 3);
            break;
        case 6:
            v->SetLevelUp(word & 0xFF);
            break;
        case 7:
            v->AttackResult(other, word & 7);
            break;
        case 8:
            v->SetAllegiance(word & 7);
            break;
        case 9:
            v->PlayEffectOn(other, word & 0xFFF);
            break;
        case 10:
            AvCharPlayEffectAt(f, f, word & 3, word & 0xFFF, word >> 16, word >> 24);
            break;
        case 11:
            v->StatChange(other, word & 1, f, 0, word >> 30);
            break;
        case 12:
            v->SetStat(word & 1, f, f);
            break;
        case 13:
            v->ShowEffectIcon(word);
            break;
        case 14:
            v->SetStatMax(word & 1, word >> 4);
            break;
        case 15:
            v->SetStatRate(word & 1, f);
            break;
        case 16:
            v->EnergyChange(0, f);
            break;
        case 17:
            v->SetStatusNow(word);
            break;
        case 18:
            v->SetStatus(word);
            break;
        default:
            v->KnockBack(f);
            break;
    }
}

// Flushes before it looks, so the check changes the view: whatever was still queued is gone
// afterwards.
void CheckFlushed(IAgentView::CChar* v) {
    v->FlushActions();
    FuzzCheck(!v->m_actionQueue.Head() && !v->m_actionSidelineQueue.Head() && !v->m_triggerList.Head());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8 * 512)
        return 0;
    {
        // Each input gets a world of its own. The enclosing block ends its life after the last
        // flush checks and before the return.
        FuzzAv::CWorld world(nullptr);

        // A tail of fewer than 8 bytes is ignored.
        for (size_t at = 0; at + 8 <= size; at += 8) {
            const uint8_t op = data[at] % 12;
            const AgentId agent = 1 + data[at + 1] % FUZZ_AGENTS;
            const uint8_t code = data[at + 2];
            uint32_t word;
            std::memcpy(&word, data + at + 4, 4);
            IAgentView::CChar* v = View(agent);
            switch (op) {
                case 0:
                    // The agent has to enter the agent world before its view is made, and a
                    // refused add makes no view. An agent that already has a view is left alone.
                    if (!v && AddAgent(agent))
                        AvManagerAdd(
                            new IAgentView::CChar(agent, AV_VIEW_CHAR, 1, code & 7, code & 0x80 ? 1 : 0));
                    break;
                case 1:
                    if (v)
                        AvManagerRemove(v);
                    break;
                case 2:
                    if (v) {
                        uint32_t params[6];
                        // The first parameter is an agent id from 1 to 6; the others are the word
                        // shifted right by their index.
                        for (uint32_t i = 0; i < 6; ++i)
                            params[i] = i == 0 ? 1 + word % FUZZ_AGENTS : word >> i;
                        // Codes run from -2 to 253, so negative ones are covered too.
                        v->QueueAction(int32_t(code) - 2, params, 6);
                    }
                    break;
                case 3:
                    if (v)
                        Effect(v, code, 1 + (word >> 28) % FUZZ_AGENTS, word);
                    break;
                case 4: {
                    AvTriggerTick(float(code) / 32.0f);
                    for (AgentId a = 1; a <= FUZZ_AGENTS; ++a)
                        if (IAgentView::CChar* each = View(a)) {
                            each->ProcessEffects();
                            each->RunScheduler();
                        }
                    // A stall is answered by flushing the views of all six agents, not just the
                    // one this step names.
                    if (AvCharIsSequenceStalled())
                        for (AgentId a = 1; a <= FUZZ_AGENTS; ++a)
                            if (IAgentView::CChar* each = View(a))
                                CheckFlushed(each);
                    break;
                }
                case 5:
                    if (v)
                        CheckFlushed(v);
                    break;
                case 6:
                    // Values that are 0, negative or not finite are skipped. The second argument
                    // runs from 0.5 to about 4.48.
                    if (v && Finite(word) > 0)
                        v->SetAttackSpeed(Finite(word), 0.5f + float(code) / 64.0f);
                    break;
                case 7:
                    AvCharDefer(Deferred);
                    break;
                case 8:
                    AvCharRelease(Barrier);
                    break;
                case 9:
                    AvCharQueueBarrier(Barrier, word);
                    break;
                case 10:
                    AvCharSetNextAttack();
                    break;
                default:
                    // Op 11. The second argument is kept above 0 by putting 0.5 in place of
                    // anything else.
                    if (v)
                        v->QueueProjectile(word, Finite(word) > 0 ? Finite(word) : 0.5f, code, Finite(word),
                                           -Finite(word), 0);
                    break;
            }
        }
        // Views can still hold queued work after the last step, so they are flushed while the
        // world exists.
        for (AgentId a = 1; a <= FUZZ_AGENTS; ++a)
            if (IAgentView::CChar* each = View(a))
                CheckFlushed(each);
        // The loop above goes by agent id; the agentless view has its own getter and is checked
        // separately.
        CheckFlushed(AvCharGetAgentless());
    }
    return 0;
}

}  // namespace FuzzCharActionsLocal
