// The character view API over the character view's test world: what each call does without a
// view (nothing, the per-agent record, or for the interface's own queries an assertion), the
// record a dead character reads, the refusals of the server's bad values, and the character
// client's named operations.
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"

#include <limits>

namespace {

using IAgentView::CChar;

// No view is ever made for this agent, so calls on it take the record or refusal path. Being a
// namespace constant, it can be used in the captureless lambdas below, which must convert to plain
// function pointers.
constexpr AgentId API_NO_VIEW = 40;

class AvCharApiWorld : public AvTest::AvCharWorld {
protected:
    // The hooks start from the current set, and the selection and picking modules add their
    // entries before it is put back, so entries they do not touch are kept. This happens before
    // the base SetUp. The number given to Listen is how many words of a message are recorded: a
    // level notice has two, a status notice three.
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvSelectSetViewHooks(&h);
        AvPickSetViewHooks(&h);
        AvSetHooks(&h);
        AvCharWorld::SetUp();
        sink.Listen(UI_MSG_AGENT_LEVEL, 2);
        sink.Listen(UI_MSG_AGENT_STATUS, 3);
        sink.Listen(UI_MSG_TARGET_CHANGED, 6);
    }
    // Filters the recorded messages down to one id and keeps their order, so a test can compare
    // notices of one kind without regard to the others.
    std::vector<std::vector<uint32_t>> Heard(uint32_t id) {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            if (h.id == id)
                out.push_back(h.words);
        return out;
    }
    static float Health(AgentId agent) {
        return AvCharDataGet(agent)->stat[IAgentView::AV_CHAR_STAT_HEALTH].current;
    }
};

TEST_F(AvCharApiWorld, WithoutAViewLevelAndStatusLiveInTheRecord) {
    // 0xFF is the level of an agent about which nothing was reported. The first report makes the
    // agent known and sends one notice, although there is no view.
    EXPECT_EQ(0xFFu, AvCharGetLevel(API_NO_VIEW));
    EXPECT_EQ(0u, AvCharIsKnown(API_NO_VIEW));
    AvCharSetLevel(API_NO_VIEW, 12);
    EXPECT_EQ(12u, AvCharGetLevel(API_NO_VIEW));
    EXPECT_EQ(1u, AvCharIsKnown(API_NO_VIEW));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{API_NO_VIEW, 12}}), Heard(UI_MSG_AGENT_LEVEL));

    sink.Clear();
    // Bit 0x1 is dropped on the way in: 0x11 is stored and announced as 0x10. The second word of
    // the notice is the status, the third the change. Of the four calls here three are announced,
    // as the repeated AvCharSetStatus changes nothing.
    AvCharSetStatus(API_NO_VIEW, 0x10 | 0x1);
    AvCharSetStatus(API_NO_VIEW, 0x10 | 0x1);  // unchanged: no notice
    AvCharSetStatusNow(API_NO_VIEW, 0x10);
    AvCharSetStatusNow(API_NO_VIEW, 0x10);  // every call
    EXPECT_EQ(
        (std::vector<std::vector<uint32_t>>{
            {API_NO_VIEW, 0x10, 0x10}, {API_NO_VIEW, 0x10, 0x80008892}, {API_NO_VIEW, 0x10, 0x80008892}}),
        Heard(UI_MSG_AGENT_STATUS));
    EXPECT_EQ(0x10u, AvGetStatusFlags(API_NO_VIEW));
    AvStatRecord stat = {};
    AvGetStats(API_NO_VIEW, &stat);
    EXPECT_EQ(0.0f, stat.value);
    EXPECT_EQ(0.0f, stat.rate);
    EXPECT_EQ(7u, AvCharGetAllegiance(API_NO_VIEW));
    EXPECT_EQ(0u, AvCharIsPlayer(API_NO_VIEW));
}

TEST_F(AvCharApiWorld, WithoutAViewDamageSkipsTheRecordOnFlag4AndStatChangesAlwaysApply) {
    struct Case {
        const char* name;
        void (*call)();
        float health;
    };
    // A reset record starts at full health, 1.0, so -0.25 leaves 0.75. These fractions are exact
    // in binary, which allows the plain equality below. Flag 4 leaves the record alone, and so do
    // a positive amount and not-a-number.
    const Case cases[] = {
        {"damage", [] { AvCharDamage(API_NO_VIEW, 0, -0.25f, 0, 0); }, 0.75f},
        {"damage flag 2", [] { AvCharDamage(API_NO_VIEW, 0, -0.25f, 0, 0x2); }, 0.75f},
        {"damage flag 4", [] { AvCharDamage(API_NO_VIEW, 0, -0.25f, 0, 0x4); }, 1.0f},
        {"change flag 1", [] { AvCharStatChange(API_NO_VIEW, 0, 1, -0.5f, 0, 0x1); }, 0.5f},
        {"gain refused", [] { AvCharDamage(API_NO_VIEW, 0, 0.25f, 0, 0); }, 1.0f},
        {"not a number", [] { AvCharDamage(API_NO_VIEW, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0); },
         1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record outlives a case, so without the reset the losses would add up and later cases
        // would start below 1.0.
        AvCharDataReset(API_NO_VIEW);
        c.call();
        EXPECT_EQ(c.health, Health(API_NO_VIEW));
    }
}

TEST_F(AvCharApiWorld, ADeadCharactersStatsReadZeroValueAndRateAndFullTarget) {
    CChar* view = Char(5, 1, 1, 0, 100, 0);
    // The value read back is the fourth number, 0.4, and not the first, 0.1. All five differ, so a
    // mixed-up field would show.
    view->m_dataVisible.stat[IAgentView::AV_CHAR_STAT_HEALTH] = {0.1f, 0.2f, 0.5f, 0.4f, 480};
    AvStatRecord stat = {};
    AvGetStats(5, &stat);
    EXPECT_EQ(0.4f, stat.value);
    EXPECT_EQ(0.2f, stat.rate);
    EXPECT_EQ(0.5f, stat.target);
    EXPECT_EQ(480u, stat.max);
    // Nothing but the status changes between the two reads, so the zero value, zero rate and
    // target of 1 come from death alone.
    view->m_dataVisible.status = CHAR_STATUS_DEAD;
    AvGetStats(5, &stat);
    EXPECT_EQ(0.0f, stat.value);
    EXPECT_EQ(0.0f, stat.rate);
    EXPECT_EQ(1.0f, stat.target);
    EXPECT_EQ(CHAR_STATUS_DEAD, stat.status);
    EXPECT_EQ(CHAR_STATUS_DEAD, AvGetStatusFlags(5));
    EXPECT_ASSERT(AvGetStats(5, static_cast<AvStatRecord*>(nullptr)), "stat");
}

TEST_F(AvCharApiWorld, ShowingWeaponsWithEmptyHandsQueuesNothingAndHidingQueuesBothUnequips) {
    CChar* view = Char(5, 1, 1, 0, 100, 0);
    // Showing has nothing to put back into empty hands, while hiding queues an unequip for each
    // hand without asking whether it holds something.
    AvCharHideWeapons(5, 0);
    EXPECT_EQ(0u, view->QueuedActionCount());
    AvCharHideWeapons(5, 1);
    EXPECT_EQ(2u, view->QueuedActionCount());
}

TEST_F(AvCharApiWorld, ServerValuesThatWouldBreakAViewAreLoggedAndIgnored) {
    CChar* view = Char(5, 1, 1, 0, 100, 0);
    // Valid speeds are set first, so the check after the loop can tell a refused value from one
    // that was stored: 1.5 and 2.0 must still be there.
    AvCharSetAttackSpeed(5, 1.5f, 2.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // A std::function is needed here because some calls capture the not-a-number or infinite
        // value, which a plain function pointer cannot hold.
        std::function<void()> call;
    };
    const Case cases[] = {
        {"equip without a view", [] { AvCharQueueEquip(API_NO_VIEW, 0, 7); }},
        {"unequip without a view", [] { AvCharQueueUnequip(API_NO_VIEW, 0); }},
        {"transform without a view", [] { AvCharTransformStart(API_NO_VIEW, 3); }},
        {"transform end without a view", [] { AvCharTransformEnd(API_NO_VIEW); }},
        {"attack speed without a view", [] { AvCharSetAttackSpeed(API_NO_VIEW, 1, 1); }},
        {"attack interval 0", [] { AvCharSetAttackSpeed(5, 0, 1); }},
        {"attack modifier 0", [] { AvCharSetAttackSpeed(5, 1, 0); }},
        {"attack interval below 0", [] { AvCharSetAttackSpeed(5, -1, 1); }},
        {"attack interval not a number", [nan] { AvCharSetAttackSpeed(5, nan, 1); }},
        {"attack modifier infinite", [inf] { AvCharSetAttackSpeed(5, 1, inf); }},
        {"damage of agent 0", [] { AvCharDamage(0, 0, -1, 0, 0); }},
        {"damage gain", [] { AvCharDamage(5, 0, 0.5f, 0, 0); }},
        {"status of agent 0", [] { AvCharSetStatusNow(0, 0x10); }},
        {"stat past the table", [] { AvCharSetStat(5, 2, 1, 0); }},
        {"stat rate infinite", [inf] { AvCharSetStatRate(5, 1, inf); }},
        {"energy change of health", [] { AvCharEnergyChange(5, 1, -0.1f); }},
        {"projectile to nowhere",
         [nan] {
             AvCharQueueProjectile(5, AgentPosition{nan, 0, 0, 0}, 1, 1, 1);
         }},
        {"gadget idle without a view", [] { AvGadgetPlayIdle(API_NO_VIEW, 0); }},
        {"sound with a flag the 3-D play refuses", [] { AvCharPlaySoundAt(5, 0x7126, 0x100); }},
        {"gadget team without a view", [] { AvGadgetSetTeamColor(0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log before each call makes the count of one belong to that call: a refusal
        // must be logged, and just once.
        log.Clear();
        EXPECT_NO_THROW(c.call());
        EXPECT_EQ(1u, log.Count(LOG_ERROR));
    }
    // After the whole table the view is as before: same speeds, no queued action, full health.
    EXPECT_EQ(1.5f, view->m_attackInterval);
    EXPECT_EQ(2.0f, view->m_attackModifier);
    EXPECT_EQ(0u, view->QueuedActionCount());
    EXPECT_EQ(1.0f, view->m_data->stat[IAgentView::AV_CHAR_STAT_HEALTH].current);
    // The interface's own queries keep their assertions.
    EXPECT_ASSERT(AvCharGetMark(API_NO_VIEW), "agent");
    EXPECT_ASSERT(AvCharGetTeamColor(API_NO_VIEW), "agent");
    EXPECT_ASSERT(AvGadgetGetFlags(API_NO_VIEW), "ptr");
}

TEST_F(AvCharApiWorld, TheCharacterClientsNamedOperationsReachTheView) {
    CChar* view = Char(5, 1, 1, 0, 100, 0);
    Char(6, 1, 3, 0, 200, 0);
    // The last field says which of the first two is meant: true reads the float, false the
    // integer. So the interval becomes 1.25, and the attack below passes 3, 6 and 1.
    const CharViewArg speed[2] = {{0, 1.25f, true}, {0, 0.5f, true}};
    AvApiCall("op53", 5, 2, speed);
    EXPECT_EQ(1.25f, view->m_attackInterval);
    EXPECT_EQ(0.5f, view->m_attackModifier);

    const CharViewArg attack[3] = {{3, 0, false}, {6, 0, false}, {1, 0, false}};
    AvApiCall("action", 5, 3, attack);
    EXPECT_EQ(1u, view->QueuedActionCount());

    // Message 172's selection: an agent without a view leaves the targets as they are.
    const CharViewArg none[1] = {};
    AvApiCall("AvSetTarget", 6, 0, none);
    EXPECT_EQ(6u, AvGetManualTarget());
    log.Clear();
    AvApiCall("AvSetTarget", API_NO_VIEW, 0, none);
    EXPECT_EQ(6u, AvGetManualTarget());
    EXPECT_TRUE(log.Contains("has no view"));

    // A name the table lacks is told once; short argument lists read 0.
    log.Clear();
    // The unknown name is called twice and the known one with no arguments at all. A single error
    // in total shows that the repeat is silent and that the empty list is not an error.
    AvApiCall("noSuchOperation", 0, 1, none);
    AvApiCall("noSuchOperation", 0, 1, none);
    AvApiCall("effect", 5, 0, nullptr);
    EXPECT_EQ(1u, log.Count(LOG_ERROR));
}

// The item name composer's value of an agent: its character view's level as last reported; 255 for
// an agent of which nothing was reported; a gadget's view is no character's.
TEST_F(AvCharApiWorld, TheItemValueIsTheCharacterViewsLevelByte) {
    Char(5, 1, 1, 0, 100, 0);
    View(7, 300, 0, AV_VIEW_GADGET);
    EXPECT_TRUE(AvHasCharView(5));
    // The three ways of having no character view: agent 0, an agent whose view is a gadget, and
    // one with no view. The casts give the list one element type.
    for (AgentId agent : {AgentId(0), AgentId(7), API_NO_VIEW})
        EXPECT_FALSE(AvHasCharView(agent)) << agent;
    EXPECT_EQ(0xFFu, AvGetItemValue(API_NO_VIEW));
    AvCharSetLevel(5, 14);
    // A reported level is returned with or without a view, as 14 and 3 show. A reported 0 stays 0
    // and is not taken for the unreported 255.
    AvCharSetLevel(API_NO_VIEW, 3);
    EXPECT_EQ(14u, AvGetItemValue(5));
    EXPECT_EQ(3u, AvGetItemValue(API_NO_VIEW));
    AvCharSetLevel(5, 0);
    EXPECT_EQ(0u, AvGetItemValue(5));
}

}  // namespace
