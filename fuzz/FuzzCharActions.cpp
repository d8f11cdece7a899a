// Character actions and effects as the server reports them: views made and removed, actions of
// any code with any parameters, effects with finite values of any size and sign, attack speeds
// above 0, deferred calls and barriers, ticks and flushes. No assertion fires, every loop ends and
// a flush leaves a view's three lists empty.
//
// Input: a run of 8-byte steps {op, agent, code, pad, word}; the word is also read as a float
// (made finite) where a value is wanted.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Pref/Pref.h"
#include "Testing/FakeMapLayers.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t FUZZ_DEF = 8;
constexpr AgentId FUZZ_AGENTS = 6;

uint32_t s_deferredRuns = 0;

bool AgentMsg(const uint32_t* words, uint32_t count) {
    return AgentRecvRecord(words, count * 4);
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

bool AddAgent(AgentId id) {
    const uint32_t inf = Bits(INFINITY);
    const uint32_t msg[] = {32,
                            id,
                            0,
                            FUZZ_DEF,
                            AGENT_FLAG_SOLID,
                            Bits(float(id) * 40),
                            0,
                            0,
                            Bits(1),
                            0,
                            1,
                            Bits(200),
                            Bits(1.0f),
                            Bits(10),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            inf,
                            inf,
                            0,
                            0,
                            inf,
                            inf,
                            0};
    return AgentMsg(msg, sizeof msg / 4);
}

float Finite(uint32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return std::isfinite(f) ? f : 0.0f;
}

void Deferred() {
    ++s_deferredRuns;
}
void Barrier() {}

IAgentView::CChar* View(AgentId agent) {
    return static_cast<IAgentView::CChar*>(AvManagerFindChar(agent));
}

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

void CheckFlushed(IAgentView::CChar* v) {
    v->FlushActions();
    FuzzCheck(!v->m_actionQueue.Head() && !v->m_actionSidelineQueue.Head() && !v->m_triggerList.Head());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8 * 512)
        return 0;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeContextSet(0x01D0000000000000ull, 1000);
    PrefLoad();
    {
        Testing::FakeMapLayers layers;
        FuzzCheck(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentRegisterDef(FUZZ_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                      uint32_t[2]) { *func = [](const AgentNotification*) {}; });
        const float rect[4] = {-3072, -3072, 3072, 3072};
        AgentSetWorldRect(rect);
        const uint32_t start[] = {31, 1000};
        AgentMsg(start, 2);
        AvSetHooks(nullptr);
        IAgentView::AvCharHooks charHooks = {};
        AvCharPlaySetHooks(&charHooks);
        // The model builder reads the character client's records, which this world has none of:
        // the characters get the empty fixture model and hold nothing.
        charHooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
        charHooks.SetHeldItems = [](IAgentView::CChar*, uint32_t, uint32_t) {};
        charHooks.RebuildModel = [](IAgentView::CChar*) {};
        charHooks.RefreshTabard = [](IAgentView::CChar*) {};
        IAgentView::AvCharSetHooks(&charHooks);
        AvTriggerReset();
        AvInit();
        AvCharInit();

        for (size_t at = 0; at + 8 <= size; at += 8) {
            const uint8_t op = data[at] % 12;
            const AgentId agent = 1 + data[at + 1] % FUZZ_AGENTS;
            const uint8_t code = data[at + 2];
            uint32_t word;
            std::memcpy(&word, data + at + 4, 4);
            IAgentView::CChar* v = View(agent);
            switch (op) {
                case 0:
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
                        for (uint32_t i = 0; i < 6; ++i)
                            params[i] = i == 0 ? 1 + word % FUZZ_AGENTS : word >> i;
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
                    if (v)
                        v->QueueProjectile(word, Finite(word) > 0 ? Finite(word) : 0.5f, code, Finite(word),
                                           -Finite(word), 0);
                    break;
            }
        }
        for (AgentId a = 1; a <= FUZZ_AGENTS; ++a)
            if (IAgentView::CChar* each = View(a))
                CheckFlushed(each);
        CheckFlushed(AvCharGetAgentless());
        AvShutdown();
        AvGhostShutdown();
        AvProjShutdown();
        AvTriggerShutdown();
        AvCharShutdown();
        ActionEffectPoolsDestroy();
        AvCharPendingShutdown();
        AvCharAnimShutdown();
        ModelShutdown();
        IAgentView::AvCharSetHooks(nullptr);
        if (MapIsCreated())
            MapClose();
    }
    PrefDestroy();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
