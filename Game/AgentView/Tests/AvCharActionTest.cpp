// The action queue, its triggers and the effects it holds, on written model files and the real
// trigger queue: the view clock ticks in 10 ms steps and each trigger's moment is compared with
// the timeline the fight should follow.
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace IAgentView;
using AvTest::CTestChar;
using AvTest::SeqDesc;

constexpr float ACT_TEST_TICK = 0.01f;

uint32_t ActTestSeq(int32_t animation) {
    return AvCharSequenceId(uint32_t(AvCharAnimRow(animation).baseA), 'u');
}

// {moment in ms, trigger type} of each trigger that left the view's list.
using Timeline = std::vector<std::pair<int, int>>;

class AvCharAction : public AvTest::AvCharPlayWorld {
protected:
    std::map<uint32_t, int> Pending(CChar* view) {
        std::map<uint32_t, int> out;
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (!t->m_fired)
                out[t->m_serial] = t->m_type;
        return out;
    }
    // Runs frames for ms milliseconds and logs the triggers of the given types as they go; calls
    // at(ms) after every frame.
    Timeline Run(CChar* view, int ms, const std::set<int>& types, const std::function<void(int)>& at = {}) {
        Timeline log;
        view->Update(0);  // the frame at 0 ms starts what is queued
        std::map<uint32_t, int> pending = Pending(view);
        for (int now = 10; now <= ms; now += 10) {
            AvTriggerTick(ACT_TEST_TICK);
            view->Update(ACT_TEST_TICK);
            const std::map<uint32_t, int> after = Pending(view);
            for (const auto& [serial, type] : pending)
                if (!after.count(serial) && types.count(type))
                    log.push_back({now, type});
            pending = after;
            if (at)
                at(now);
        }
        return log;
    }
    // An attacker (agent 1) whose swing hits at 0.6 s of its 1 s sequence and ends at 0.9 s, and a
    // victim (agent 2) that can flinch.
    void Fighters(AgentId base = 0) {
        attacker =
            CharWithModel(base + 1, LoadSeqs("attacker.mdl", {{ActTestSeq(41), 1.0f, {{1, 0.6f}, {21, 0.9f}}},
                                                              {ActTestSeq(35), 1.0f},
                                                              {ActTestSeq(2), 1.0f}}));
        victim =
            CharWithModel(base + 2, LoadSeqs("victim.mdl", {{ActTestSeq(53), 0.5f}, {ActTestSeq(2), 1.0f}}));
        attacker->SetFlags(AV_FLAG_MODEL_READY, true);
        victim->SetFlags(AV_FLAG_MODEL_READY, true);
    }
    float Shown(CChar* view) {
        const CharStat& h = view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH];
        return std::min(h.target, h.current);
    }
    CTestChar* attacker = nullptr;
    CTestChar* victim = nullptr;
};

// The swing, its hit and its end follow the attack interval; the damage reported with the hit
// shows when the blow lands, while the shared record takes it at once.
TEST_F(AvCharAction, AnAttackLandsItsHitWhenTheIntervalSays) {
    struct Case {
        float interval;
        int32_t firstAnimation;
        Timeline expected;
    };
    const Case cases[] = {
        // V = 0.5 <= H + 0.05: the swing plays faster, hit at 0.5, end at 0.9 x 0.5 / 0.6.
        {1.0f, 41, {{400, 18}, {450, 8}, {500, 6}, {700, 18}, {750, 7}}},
        // V = 1.0: the wait plays 0.4 s, then the swing at its own speed.
        {2.0f, 35, {{400, 4}, {900, 18}, {950, 8}, {1000, 6}, {1250, 18}, {1300, 7}}},
    };
    AgentId base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        Fighters(base);
        attacker->SetAttackSpeed(c.interval, 1.0f);
        attacker->QueueAttack(base + 2, 0);
        attacker->QueueAction(0);
        ASSERT_TRUE(victim->Damage(base + 1, -0.25f, 0, 0));
        attacker->QueueAction(1);
        EXPECT_FLOAT_EQ(AvCharDataGet(base + 2)->stat[AV_CHAR_STAT_HEALTH].current, 0.75f);
        int landed = -1;
        const int hitMs = int(std::lround(c.expected[c.expected.size() - 3].first));
        const Timeline log = Run(attacker, 1500, {2, 4, 6, 7, 8, 18}, [&](int now) {
            if (now == 10) {
                EXPECT_EQ(attacker->m_animation, c.firstAnimation);
            }
            if (landed < 0 && Shown(victim) < 1.0f)
                landed = now;
        });
        ASSERT_EQ(log.size(), c.expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].second, c.expected[i].second) << i;
            EXPECT_NEAR(log[i].first, c.expected[i].first, 10) << i;
        }
        EXPECT_NEAR(landed, hitMs, 10);
        EXPECT_FLOAT_EQ(Shown(victim), 0.75f);
        EXPECT_EQ(attacker->QueuedActionCount(), 0u);
        EXPECT_EQ(AvCharSequenceCount(), 0u);
        EXPECT_TRUE(attacker->m_charFlags & CHAR_FLAG_ALERT);
        base += 10;
    }
}

// A flush plays out at once: hit and end fire (the held damage shows), footsteps and idle
// variations are cancelled, and every list is empty afterwards.
TEST_F(AvCharAction, AFlushFiresHitsAndEndsAndCancelsFootstepsAndIdles) {
    Fighters();
    attacker->SetAttackSpeed(1.0f, 1.0f);
    attacker->QueueAttack(2, 0);
    attacker->QueueAction(0);
    ASSERT_TRUE(victim->Damage(1, -0.5f, 0, 0));
    attacker->QueueAction(1);
    attacker->ProcessActions();
    attacker->ArmIdleVariation();
    attacker->AddTrigger(0.3f, 10, 0, 0);
    EXPECT_TRUE(attacker->m_animFlags & 0x80);
    const int32_t animation = attacker->m_animation;
    attacker->FlushActions();
    EXPECT_FLOAT_EQ(Shown(victim), 0.5f);
    EXPECT_EQ(attacker->m_animation, animation);  // no idle variation played
    EXPECT_FALSE(attacker->m_animFlags & (0x80 | CHAR_ANIM_WAITING));
    EXPECT_EQ(attacker->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(attacker->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_EQ(attacker->m_triggerList.Head(), nullptr);
}

// Two hits share the pending hit trigger and complete together; a barrier on the agentless
// character holds its effects until released; deferred work waits for every earlier action.
TEST_F(AvCharAction, WaitingActionsShareTheirTriggerAndBarriersAndDeferralsKeepOrder) {
    Fighters();
    attacker->QueueAction(0);
    attacker->QueueAction(0);
    attacker->ProcessActions();
    EXPECT_TRUE(attacker->m_animFlags & CHAR_ANIM_WAITING);
    CTrigger* shared = attacker->FindPendingTrigger(8);
    ASSERT_NE(shared, nullptr);
    uint32_t waiting = 0;
    for (ActionChar* a = shared->m_actions.Head(); a; a = shared->m_actions.Next(a))
        ++waiting;
    EXPECT_EQ(waiting, 2u);

    static int s_deferred = 0;
    s_deferred = 0;
    AvCharDefer([] { ++s_deferred; });
    EXPECT_EQ(s_deferred, 0);  // behind the two hits
    Run(attacker, 30, {});
    EXPECT_EQ(attacker->QueuedActionCount(), 0u);
    EXPECT_EQ(s_deferred, 1);
    AvCharDefer([] { ++s_deferred; });
    EXPECT_EQ(s_deferred, 2);  // nothing queued: at once

    CChar* agentless = AvCharGetAgentless();
    static void (*const proc)() = [] {};
    AvCharQueueBarrier(proc, 7);
    victim->SetStat(AV_CHAR_STAT_HEALTH, 0.4f, 0);
    agentless->ProcessActions();
    EXPECT_EQ(agentless->m_actionSidelineQueue.Head()->code, 12);
    victim->ProcessEffects();
    EXPECT_FLOAT_EQ(victim->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].target, 1.0f);
    AvCharRelease(proc);
    EXPECT_EQ(agentless->m_actionSidelineQueue.Head(), nullptr);
    EXPECT_FLOAT_EQ(victim->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].target, 0.4f);
    agentless->FlushActions();
}

// A view that waits too long logs congestion and goes on; a burst after a pause plays out in one
// frame; a global head over 5 s old stalls the sequence once the clock is past 30 s.
TEST_F(AvCharAction, CongestionCatchUpAndStall) {
    Fighters();
    attacker->QueueAction(0);
    attacker->QueueAction(2);
    attacker->RunScheduler();
    EXPECT_TRUE(attacker->m_animFlags & CHAR_ANIM_WAITING);
    // The hit trigger fires at the next tick, so hold the view waiting by hand.
    for (CTrigger* t = attacker->m_triggerList.Head(); t; t = attacker->m_triggerList.Next(t))
        t->m_due.m_value = 1e9f;
    attacker->QueueAction(2);
    AvTriggerTick(6.5f);
    attacker->RunScheduler();
    EXPECT_FALSE(attacker->m_animFlags & CHAR_ANIM_WAITING);
    attacker->FlushActions();

    // Catch-up: a burst queued, then 3 s without a frame.
    for (int i = 0; i < 600; ++i) {
        attacker->QueueAction(0);
        attacker->QueueAction(2);
    }
    AvTriggerTick(3.0f);
    EXPECT_FALSE(AvCharIsSequenceStalled());  // the clock is not past 30 s yet
    attacker->RunScheduler();
    EXPECT_EQ(attacker->m_actionQueue.Head(), nullptr);
    attacker->FlushActions();
    EXPECT_EQ(AvCharSequenceCount(), 0u);

    AvTriggerTick(30.0f);
    attacker->QueueAction(20);
    EXPECT_FALSE(AvCharIsSequenceStalled());
    AvTriggerTick(5.5f);
    EXPECT_TRUE(AvCharIsSequenceStalled());
    attacker->FlushActions();
    EXPECT_FALSE(AvCharIsSequenceStalled());
}

// The last-action record: the codes that name it and those that clear it, and an effect joining
// the newest queued action of the recorded code.
TEST_F(AvCharAction, TheLastActionRecordFollowsTheCodes) {
    Fighters();
    const int32_t setting[] = {0, 1, 11, 12, 17, 18, 22};
    const int32_t clearing[] = {3, 5, 6, 7, 8, 9, 13, 15, 21, 25, 27};
    for (int32_t set : setting) {
        for (int32_t clear : clearing) {
            attacker->QueueAction(set);
            int32_t code;
            AgentId agent;
            AvCharGetLastAction(&code, &agent);
            EXPECT_EQ(code, set);
            EXPECT_EQ(agent, 1u);
            attacker->QueueAction(clear);
            AvCharGetLastAction(&code, &agent);
            EXPECT_EQ(code, -1) << set << " then " << clear;
            attacker->FlushActions();
        }
    }
    attacker->QueueAction(17);
    attacker->QueueAction(2);
    attacker->QueueAction(17);
    EffectChar* e = victim->CreateEffect(4);
    EXPECT_EQ(e->action, attacker->m_actionQueue.Tail());
    attacker->FlushActions();
    victim->FlushActions();
}

// Bad server values never reach an assertion: unknown codes, a positive or NaN damage, an attack
// before the speed, auras, effects and skills past their tables.
TEST_F(AvCharAction, BadServerValuesAreRefusedWithoutAssertions) {
    Fighters();
    for (int32_t code : {4, 10, 14, 16, 26, 28, -1, 1000})
        EXPECT_EQ(attacker->QueueAction(code), nullptr) << code;
    EXPECT_FALSE(victim->Damage(1, 0.3f, 0, 0));
    EXPECT_FALSE(victim->Damage(1, std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_FLOAT_EQ(AvCharDataGet(2)->stat[AV_CHAR_STAT_HEALTH].current, 1.0f);
    EXPECT_EQ(victim->m_effectQueue.Head(), nullptr);

    // No speed yet: the attack is dropped without a swing, the hit still gets its trigger.
    attacker->QueueAttack(2, 0);
    attacker->QueueAction(0);
    attacker->ProcessActions();
    EXPECT_EQ(attacker->FindPendingTrigger(18), nullptr);
    EXPECT_NE(attacker->FindPendingTrigger(8), nullptr);
    attacker->FlushActions();

    victim->SetAura(44, true);
    victim->PlayEffectOn(1, EFFECT_COUNT);
    victim->PlayEffectOn(1, 0xFFFFFFFFu);
    attacker->QueueSkillInstant(2, SKILL_COUNT);
    attacker->QueueSkillActivation(2, 0xFFFFFFFFu);
    attacker->QueueActivationTime(0.3f);
    attacker->QueueSkillActivation(2, SKILL_COUNT + 5);
    victim->FlushActions();
    attacker->ProcessActions();
    // The dropped activation keeps its timing: the hit moment still comes.
    EXPECT_NE(attacker->FindPendingTrigger(6), nullptr);
    attacker->FlushActions();
    EXPECT_EQ(attacker->QueuedActionCount(), 0u);
}

// Status changes: what the interface hears, and death played by the scheduler.
TEST_F(AvCharAction, StatusChangesNotifyTheWatchedBitsAndDeathPlaysOnce) {
    Fighters();
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_STATUS, 3);
    struct Case {
        uint32_t status;
        size_t heard;  // messages so far
    };
    const Case cases[] = {{0x1, 0}, {0x1 | 0x2, 1}, {0x2, 1}, {0x2 | CHAR_STATUS_DEAD, 2}};
    for (const Case& c : cases) {
        victim->SetStatus(c.status);
        victim->ProcessEffects();
        EXPECT_EQ(sink.Heard().size(), c.heard) << std::hex << c.status;
    }
    EXPECT_TRUE(victim->m_charFlags & CHAR_FLAG_DYING);
    EXPECT_EQ(sink.Heard().back().words[2], CHAR_STATUS_DEAD);
    victim->RunScheduler();
    EXPECT_TRUE(victim->IsDead());
    EXPECT_EQ(victim->m_animation, 62);
    EXPECT_FALSE(victim->m_charFlags & CHAR_FLAG_DYING);
    EXPECT_FLOAT_EQ(Shown(victim), 0.0f);
}

// The local server's sparring fight as the character client hands it on (the operations its
// session test sees arrive over sockets): the attacker's speed, its attack, the attack's hit, the
// victim's damage from it, the attack's end and the victim's death. The damage number floats up
// at the hit, not before, and only then does the death play.
TEST_F(AvCharAction, TheServersFightFloatsTheDamageAtTheHitThenDeathPlays) {
    Fighters();
    // The attacker is the player's own character, whose hits show their numbers.
    attacker->m_charFlags |= CHAR_FLAG_OWN;
    victim->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].max = 100;
    AvSetCamera(Vec3{0, 0, 100}, Vec3{0, 0, 0});
    int now = 0;
    std::vector<std::pair<int, uint32_t>> floated;  // {ms, value} of each damage number
    std::vector<uint32_t> sources;
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_FLOAT_VALUE, [&](const void* data, Testing::FrameMsgHeard*) {
        const auto* r = static_cast<const AvFloatValueRecord*>(data);
        if (r->agent == 2) {
            floated.push_back({now, r->word9});
            sources.push_back(r->word8);
        }
    });
    const auto call = [](const char* op, AgentId agent, std::vector<CharViewArg> args) {
        AvApiCall(op, agent, uint32_t(args.size()), args.data());
    };
    const auto word = [](uint32_t w) { return CharViewArg{w, 0, false}; };
    const auto real = [](float f) { return CharViewArg{0, f, true}; };
    call("op53", 1, {real(1.5f), real(1.0f)});
    call("action", 1, {word(3), word(2), word(0)});
    call("action", 1, {word(0)});
    // A damage's words: the source agent, the amount, the value (no skill: a weapon's blow), the variant.
    call("effect", 2, {word(2), word(1), real(-0.75f), word(0), word(0)});
    call("action", 1, {word(1)});
    call("effect", 2, {word(17), word(CHAR_STATUS_DEAD)});
    EXPECT_EQ(attacker->m_attackInterval, 1.5f);

    int dyingAt = -1;
    const Timeline log = Run(attacker, 2500, {6}, [&](int ms) {
        now = ms;
        victim->ProcessEffects();
        if (dyingAt < 0 && (victim->m_charFlags & CHAR_FLAG_DYING))
            dyingAt = ms;
    });
    ASSERT_EQ(log.size(), 1u) << "one hit";
    const int hitMs = log[0].first;
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_NEAR(floated[0].first, hitMs, 10);
    EXPECT_EQ(floated[0].second, uint32_t(-75));
    EXPECT_EQ(sources, std::vector<uint32_t>{1});
    ASSERT_GE(dyingAt, 0) << "death plays";
    EXPECT_GE(dyingAt, floated[0].first);
    victim->RunScheduler();
    EXPECT_TRUE(victim->IsDead());
    EXPECT_EQ(victim->m_animation, 62);
    EXPECT_FLOAT_EQ(Shown(victim), 0.0f);
}

// A damage names its source first and the skill it is shown with third: a skill's damage from the
// player's own character floats the skill's number with that source; a damage whose source is not
// the player's own, on someone else, floats nothing.
TEST_F(AvCharAction, ADamagesSourceAndSkillComeInTheirOwnWords) {
    Fighters();
    attacker->m_charFlags |= CHAR_FLAG_OWN;
    victim->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].max = 100;
    AvSetCamera(Vec3{0, 0, 100}, Vec3{0, 0, 0});
    std::vector<AvFloatValueRecord> floated;
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_FLOAT_VALUE, [&](const void* data, Testing::FrameMsgHeard*) {
        floated.push_back(*static_cast<const AvFloatValueRecord*>(data));
    });
    const auto word = [](uint32_t w) { return CharViewArg{w, 0, false}; };
    const auto real = [](float f) { return CharViewArg{0, f, true}; };
    std::vector<CharViewArg> skillBlow = {word(2), word(1), real(-0.25f), word(5), word(0)};
    AvApiCall("effect", 2, uint32_t(skillBlow.size()), skillBlow.data());
    victim->ProcessEffects();
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_EQ(floated[0].agent, 2u);
    EXPECT_EQ(floated[0].skill, 5u);
    EXPECT_EQ(floated[0].word8, 1u) << "the source";
    EXPECT_EQ(floated[0].word9, uint32_t(-25));
    std::vector<CharViewArg> othersBlow = {word(2), word(7), real(-0.25f), word(1), word(0)};
    AvApiCall("effect", 2, uint32_t(othersBlow.size()), othersBlow.data());
    victim->ProcessEffects();
    EXPECT_EQ(floated.size(), 1u) << "source 7 is not the player's own";
}

// A skill activation's timeline by its time: under 0.1 s only the hit moment; a casting sequence
// without a hit event plays at its own speed; a longer one waits in its loop until the casting
// animation's hit event lines up with the activation's end.
TEST_F(AvCharAction, ASkillActivationTimesItsCastingToTheHit) {
    struct Case {
        float t;
        int32_t firstAnimation;
        float scale;
        Timeline expected;
    };
    const Case cases[] = {
        {0.05f, 3, 1.0f, {{50, 6}}},  // the alert idle, no casting
        {0.1f, 52, 1.0f, {{100, 6}}},
        {1.0f, 37, 1.0f, {{500, 5}, {1000, 6}}},
    };
    ConstSkill row = {};
    row.type = 1;
    row.activation = 9.0f;  // the reported activation time holds
    ConstSkillSetRowForTest(5, &row);
    AgentId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CTestChar* caster = CharWithModel(id, LoadSeqs("caster.mdl", {{ActTestSeq(52), 0.4f},
                                                                      {ActTestSeq(51), 1.0f, {{1, 0.5f}}},
                                                                      {ActTestSeq(37), 1.0f}}));
        Testing::CFrameMsgSink sink;
        sink.Listen(UI_MSG_AGENT_SKILL_STARTED, 4);
        caster->QueueActivationTime(c.t);
        caster->QueueSkillActivation(id + 100, 5);
        const Timeline log = Run(caster, 1200, {5, 6}, [&](int now) {
            if (now == 10) {
                EXPECT_EQ(caster->m_animation, c.firstAnimation);
                EXPECT_FLOAT_EQ(caster->m_animScale, c.scale);
            }
        });
        ASSERT_EQ(log.size(), c.expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].second, c.expected[i].second) << i;
            EXPECT_NEAR(log[i].first, c.expected[i].first, 10) << i;
        }
        ASSERT_EQ(sink.Heard().size(), 1u);
        EXPECT_EQ(sink.Heard()[0].words[1], 5u);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(sink.Heard()[0].words[3]), c.t);
        if (c.t == 1.0f) {
            EXPECT_EQ(caster->m_animation, 51);  // the casting took over from the wait at 0.5 s
        }
        id += 10;
    }
    ConstSkillSetRowForTest(5, nullptr);
}

// A casting long enough to wait (two seconds on another agent) on a model without its sequence
// (animation 49): the wait's sequence plays, and when the casting's turn comes it stands without a
// sequence instead of asking the model for one it lacks; each frame draws it.
TEST_F(AvCharAction, ACastingTheModelHasNoSequenceForPlaysNoneWhenItsTurnComes) {
    ConstSkill row = {};
    row.type = 1;
    row.activation = 2.0f;
    ConstSkillSetRowForTest(5, &row);
    CTestChar* caster = CharWithModel(1, LoadSeqs("caster.mdl", {{ActTestSeq(37), 1.0f}}));
    caster->SetFlags(AV_FLAG_MODEL_READY, true);
    caster->QueueSkillActivation(101, 5);
    bool casting = false;
    const Timeline log = Run(caster, 2100, {5, 6}, [&](int) {
        caster->ApplySequence();
        if (caster->m_animation == 49) {
            casting = true;
            EXPECT_EQ(-1, caster->m_seqIndex);
        }
    });
    EXPECT_TRUE(casting);
    ASSERT_EQ(2u, log.size());
    EXPECT_NEAR(2000, log[0].first, 10);
    EXPECT_NEAR(2000, log[1].first, 10);
    ConstSkillSetRowForTest(5, nullptr);
}

// The flinch blends in over its ramp, fully in when the ramp ends, half out midway down and gone
// at its length, normal (0.25 s: in 0.05, out 0.2) and critical (0.4 s: in 0.1, out 0.3): the ramps
// fit the length in whole model time units.
TEST_F(AvCharAction, BothFlinchesFitTheirLength) {
    struct Case {
        uint32_t flags;
        float peak, half, over;
    };
    const Case cases[] = {{0, 0.05f, 0.15f, 0.26f}, {1, 0.1f, 0.25f, 0.41f}};
    AgentId base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Fighters(base);
        attacker->PlayHitReaction(base + 2, c.flags, 0);
        const HModel model = victim->Model();
        EXPECT_FLOAT_EQ(ModelGetBlendWeight(model), 0.0f);
        ModelAnimate(model, c.peak, nullptr, 0);
        EXPECT_NEAR(ModelGetBlendWeight(model), 1.0f, 1e-4f);
        ModelAnimate(model, c.half - c.peak, nullptr, 0);
        EXPECT_NEAR(ModelGetBlendWeight(model), 0.5f, 1e-3f);
        ModelAnimate(model, c.over - c.half, nullptr, 0);
        EXPECT_FLOAT_EQ(ModelGetBlendWeight(model), 0.0f);
        base += 10;
    }
}

// A point effect packs its plane, scale (255 above 254) and kind.
TEST_F(AvCharAction, APointEffectPacksPlaneScaleAndKind) {
    struct Case {
        uint32_t plane, scale, kind, packed;
    };
    const Case cases[] = {{3, 0, 0, 0x00000003},
                          {0x12345, 254, 7, 0x07FE2345},
                          {1, 255, 1, 0x01FF0001},
                          {1, 1000, 0x1FF, 0xFFFF0001}};
    for (const Case& c : cases)
        EXPECT_EQ(AvCharPackEffectPlace(c.plane, c.scale, c.kind), c.packed) << c.scale;
}

// SetMark(0) drops the newest queued mark and broadcasts at once.
TEST_F(AvCharAction, ClearingTheMarkDropsTheQueuedOneAndBroadcastsAtOnce) {
    Fighters();
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_MARK, 2);
    attacker->QueueAction(0);  // holds what follows
    victim->SetMark(5);
    victim->SetMark(0);
    ASSERT_EQ(sink.Heard().size(), 1u);
    EXPECT_EQ(sink.Heard()[0].words[1], 0u);
    EXPECT_EQ(victim->m_effectQueue.Head(), nullptr);
    attacker->FlushActions();
}

}  // namespace

namespace {

// {streak class, duration in ms, fallback} of each streak started.
std::vector<std::array<int, 3>>& ActStreaks() {
    static std::vector<std::array<int, 3>> streaks;
    return streaks;
}

// A swing trails the weapon (the bare hand's link point here) until its hit lands: at once when
// the swing plays at the interval's speed, after the wait when it starts late; a view not yet drawn
// trails nothing.
TEST_F(AvCharAction, ASwingTrailsItsWeaponUntilTheHit) {
    AvHooks h = AvGetHooks();
    h.AvStreakCreate = [](uint32_t streakClass, HModel, float duration, uint32_t fallback) {
        ActStreaks().push_back({int(streakClass), int(std::lround(duration * 1000)), int(fallback)});
    };
    AvSetHooks(&h);
    // {ms the streak starts, ms the hit lands}, class 1 from the bare hand's link point.
    using Trail = std::vector<std::pair<int, int>>;
    struct Case {
        float interval;
        bool drawn;
        Trail expected;
    };
    const Case cases[] = {
        {1.0f, true, {{0, 500}}},
        {2.0f, true, {{400, 1000}}},
        {1.0f, false, {}},
    };
    AgentId base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(base);
        Fighters(base);
        attacker->SetFlags(AV_FLAG_MODEL_READY, c.drawn);
        attacker->SetAttackSpeed(c.interval, 1.0f);
        attacker->QueueAttack(base + 2, 0);
        ActStreaks().clear();
        Trail seen;
        size_t known = 0;
        const auto note = [&](int now) {
            for (; known < ActStreaks().size(); ++known) {
                EXPECT_EQ(ActStreaks()[known][0], 1);
                EXPECT_EQ(ActStreaks()[known][2], 1);
                seen.push_back({now, now + ActStreaks()[known][1]});
            }
        };
        attacker->Update(0);
        note(0);
        Run(attacker, 1500, {}, note);
        ASSERT_EQ(seen.size(), c.expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].first, c.expected[i].first, 10);
            EXPECT_NEAR(seen[i].second, c.expected[i].second, 1);
        }
        base += 10;
    }
}

}  // namespace

namespace {

constexpr uint32_t ACT_TEST_OWN_BASE = 0x30001234;
constexpr uint32_t ACT_TEST_ABSENT_BASE = 0x30004321;

// An attack skill plays the first of its row's own sequences that the model holds, else the
// stance's attack, and trails the streak its row names (none for 0); a skill activation casts its
// own sequence too, timed by that sequence's hit.
TEST_F(AvCharAction, ASkillPlaysItsOwnSequenceAndTrailsItsStreak) {
    AvHooks h = AvGetHooks();
    h.AvStreakCreate = [](uint32_t streakClass, HModel, float duration, uint32_t fallback) {
        ActStreaks().push_back({int(streakClass), int(std::lround(duration * 1000)), int(fallback)});
    };
    AvSetHooks(&h);
    const uint32_t own = AvCharSequenceId(ACT_TEST_OWN_BASE, 'u');
    struct Case {
        uint32_t type;
        uint32_t overrides[2];
        uint8_t streak;
        int32_t animation;  // played at the start
        uint32_t seqId;     // of the played sequence
        int streakClass;    // -1: no streak
        int hitMs;          // the hit moment
    };
    const Case cases[] = {
        // The absent first sequence gives way to the second; the row's streak trails to the hit.
        {14, {ACT_TEST_ABSENT_BASE, ACT_TEST_OWN_BASE}, 5, 45, own, 5, 500},
        {14, {ACT_TEST_OWN_BASE, 0}, 0, 45, own, -1, 500},
        // Neither is held: the stance's attack, hit at 0.6 of its second.
        {14, {ACT_TEST_ABSENT_BASE, 0}, 3, 45, ActTestSeq(41), 3, 500},
        // A 1 s casting: its own sequence hits at 0.6 s, so after 0.4 s of the wait loop.
        {1, {ACT_TEST_OWN_BASE, 0}, 0, 37, own, -1, 1000},
        {1, {0, 0}, 0, 37, ActTestSeq(51), -1, 1000},
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        ConstSkill row = {};
        row.type = c.type;
        row.activation = 1.0f;
        row.words[0] = c.overrides[0];
        row.words[1] = c.overrides[1];
        row.selector[2] = c.streak;
        row.effects[0] = EFFECT_COUNT;
        ConstSkillSetRowForTest(6, &row);
        CTestChar* caster = CharWithModel(id, LoadSeqs("skilled.mdl", {{ActTestSeq(41), 1.0f, {{1, 0.6f}}},
                                                                       {ActTestSeq(51), 1.0f, {{1, 0.6f}}},
                                                                       {ActTestSeq(37), 1.0f},
                                                                       {ActTestSeq(2), 1.0f},
                                                                       {own, 1.0f, {{1, 0.6f}}}}));
        caster->SetFlags(AV_FLAG_MODEL_READY, true);
        caster->SetAttackSpeed(1.0f, 1.0f);
        ActStreaks().clear();
        if (c.type == 14)
            caster->QueueSkillInstant(id + 100, 6);
        else
            caster->QueueSkillActivation(id + 100, 6);
        uint32_t castSeq = 0;
        const Timeline log = Run(caster, 1200, {6}, [&](int now) {
            if (now == 10) {
                EXPECT_EQ(caster->m_animation, c.animation);
            }
            if (caster->m_animation == (c.type == 14 ? 45 : 51) && !castSeq)
                castSeq = caster->m_seqId;
        });
        EXPECT_EQ(castSeq, c.seqId);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NEAR(log[0].first, c.hitMs, 10);
        if (c.streakClass < 0) {
            EXPECT_TRUE(ActStreaks().empty());
        } else {
            ASSERT_EQ(ActStreaks().size(), 1u);
            EXPECT_EQ(ActStreaks()[0][0], c.streakClass);
            EXPECT_EQ(ActStreaks()[0][1], c.hitMs);
        }
        caster->FlushActions();
        id += 10;
    }
    ConstSkillSetRowForTest(6, nullptr);
}

}  // namespace

namespace {

// Gains, notices and attack results float their text with its number in the colour, kind and
// text style each one shows in; a result shows only for the character the camera follows.
TEST_F(AvCharAction, NotesFloatTheirTextInTheirColourKindAndStyle) {
    Fighters();
    AvSetCamera(Vec3{0, 0, 100}, Vec3{0, 0, 0});
    AvManagerSetViewAgent(1);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_AGENT_FLOAT_NOTE, 6);
    struct Case {
        std::function<void()> create;
        std::vector<uint32_t> heard;  // {agent, kind, text, number, colour, style}; empty: none
    };
    const Case cases[] = {
        {[&] { victim->ShowGain(12); }, {2, 2, 1149, 12, 0xFF00FF00, 8}},
        {[&] { victim->ShowNotice(2, 7); }, {2, 2, 1150, 7, 0xFFFADC46, 8}},
        {[&] { victim->ShowNotice(9, 7); }, {2, 2, 1150, 7, 0xFFFFFFFF, 8}},
        {[&] { victim->AttackResult(1, 3); }, {2, 2, 476, 0, 0xFFFFFF00, 9}},
        {[&] { victim->AttackResult(1, 40); }, {2, 2, 480, 0, 0xFFFFFF00, 9}},
        {[&] { victim->AttackResult(3, 1); }, {}},
    };
    for (const Case& c : cases) {
        sink.Clear();
        c.create();
        victim->ProcessEffects();
        if (c.heard.empty()) {
            EXPECT_TRUE(sink.Heard().empty());
            continue;
        }
        ASSERT_EQ(sink.Heard().size(), 1u) << c.heard[2];
        EXPECT_EQ(sink.Heard()[0].words, c.heard);
    }
    AvManagerSetViewAgent(0);
}

}  // namespace
