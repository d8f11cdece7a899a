// The public functions: views made and destroyed for the clients with their notices, the neutral
// answers for agents without a view, the followed agent and marker notices, targeting, the
// cinematic controls, and the two refusals of bad server input (a reused agent id, an unheld
// marker).
#include "Game/AgentView/Tests/AvTestWorld.h"

namespace AvTest {
namespace {

class AvApi : public AvWorld {
protected:
    std::vector<uint32_t> HeardWords(uint32_t id) {
        std::vector<uint32_t> words;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            if (h.id == id)
                words.insert(words.end(), h.words.begin(), h.words.end());
        return words;
    }
};

TEST_F(AvApi, CharacterViewsComeAndGoWithTheirNotices) {
    sink.Listen(UI_MSG_AGENT_LOOK_REFRESHED, 1);
    sink.Listen(UI_MSG_AGENT_VIEW_DESTROYED, 1);
    ASSERT_TRUE(Add(5, 10, 10));
    ASSERT_TRUE(Add(6, 10, 10));
    AvCharCreate(5, 0x20000007);
    AvCharCreatePlayer(6, 0x30000002, 2);
    EXPECT_EQ(hooks.Take(), (Lines{"AvCharViewCreate 5 536870919 3 0", "AvSelectAgentCreated 5",
                                   "AvCharViewCreate 6 805306370 3 2", "AvSelectAgentCreated 6"}));
    EXPECT_EQ(AvGetType(5), AV_VIEW_CHAR);
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_LOOK_REFRESHED), (std::vector<uint32_t>{5, 6}));
    AvCharDestroy(5);
    AvCharDestroy(77);  // no view: the notice still goes out
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_VIEW_DESTROYED), (std::vector<uint32_t>{5, 77}));
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
}

TEST_F(AvApi, AgentsWithoutAViewGetTheNeutralAnswers) {
    CProbeView* three = View(3, 10, 20);
    three->SetStatusFlags(0x2000);
    three->SetStats(AvStats{0.5f, 0.25f, AV_STAT_FLAG_DEAD});
    EXPECT_EQ(AvGetStatusFlags(3), 0x2000u);
    EXPECT_EQ(AvGetStatusFlags(4), 0u);
    AvStats stats{1, 1, 1};
    AvGetStats(3, &stats);
    EXPECT_EQ(stats.flags, AV_STAT_FLAG_DEAD);
    AvGetStats(4, &stats);
    EXPECT_EQ(stats.flags, 0u);
    EXPECT_EQ(stats.health, 0.0f);
    EXPECT_ASSERT(AvGetStats(3, static_cast<AvStats*>(nullptr)), "stat");
    ASSERT_TRUE(Add(4, 0, 0));
    struct Case {
        AgentId agent;
        uint32_t valid, type, test;
    };
    const Case cases[] = {{3, 1, AV_VIEW_CHAR, 1}, {4, 0, 0, 0}, {0, 0, 0, 0}, {5000, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        EXPECT_EQ(AvValidate(c.agent), c.valid);
        EXPECT_EQ(AvGetType(c.agent), c.type);
        EXPECT_EQ(AvTestFlag(c.agent, AV_VIEW_CHAR), c.test);
    }
    Vec3 p;
    Vec2 f;
    EXPECT_EQ(AvGetPosition(&p, 3)->x, 10.0f);
    EXPECT_EQ(AvGetFacing(&f, 3)->x, 1.0f);
    EXPECT_ASSERT(AvGetPosition(&p, 4), "ptr");
    EXPECT_ASSERT(AvGetFacing(&f, 4), "ptr");
    EXPECT_ASSERT(AvGetHeight(4), "ptr");
    EXPECT_ASSERT(AvGetVelocity(&p, 4), "ptr");
    EXPECT_ASSERT(AvSetOpacityLimit(4, 9), "ptr");
    EXPECT_EQ(AvPickAgent(AV_VIEW_CHAR, Vec2{1, 1}), 0u);
    // The engine agent goes while its view stays: not valid any more.
    ASSERT_TRUE(Remove(3));
    AgentTick(1);
    EXPECT_NE(ManagerFindAgent(3), nullptr);
    EXPECT_EQ(AvValidate(3), 0u);
}

TEST_F(AvApi, AnItemReplacesAnyEarlierViewOfItsAgent) {
    ASSERT_TRUE(Add(8, 0, 0));
    AvGadgetCreate(8, 41);
    ASSERT_EQ(AvGetType(8), AV_VIEW_GADGET);
    AvItemCreate(8, 42);
    EXPECT_EQ(AvGetType(8), AV_VIEW_ITEM);
    EXPECT_TRUE(log.Contains("Agentview type 512 replaced by item"));
    EXPECT_EQ(hooks.viewLog, (Lines{"flush 8", "delete 8"}));
    EXPECT_ASSERT(AvGadgetDestroy(8), "ptr");  // an item view is no gadget view
}

// The server reuses agent ids while an item view still plays its pick-up: a new view of the id
// replaces the old one (logged) instead of leaking it and leaving it drawn.
TEST_F(AvApi, ANewViewOfAnAgentIdStillViewedReplacesTheOldOne) {
    ASSERT_TRUE(Add(9, 0, 0));
    AvItemCreate(9, 3);
    CProbeView* item = static_cast<CProbeView*>(ManagerFindAgent(9));
    item->models = {Model()};
    const size_t errors = log.Count(LOG_ERROR);
    AvGadgetCreate(9, 5);
    EXPECT_EQ(log.Count(LOG_ERROR), errors + 1);
    EXPECT_EQ(AvGetType(9), AV_VIEW_GADGET);
    EXPECT_EQ(hooks.viewLog, (Lines{"flush 9", "delete 9"}));
    AvCharCreate(9, 0x20000001);
    EXPECT_EQ(AvGetType(9), AV_VIEW_CHAR);
    EXPECT_EQ(log.Count(LOG_ERROR), errors + 2);
    TArray<AgentId> found;
    AvEnumAgents(AV_VIEW_CHAR | AV_VIEW_GADGET | AV_VIEW_ITEM, &found);
    EXPECT_EQ(found.Count(), 1u);
    AvEnumAgentsInRect(Rect{-5, -5, 5, 5}, AV_VIEW_CHAR | AV_VIEW_GADGET | AV_VIEW_ITEM, &found);
    EXPECT_EQ(found.Count(), 2u);
    EXPECT_EQ(found[1], 9u);
}

TEST_F(AvApi, TheFollowedAgentAndMarkerAreAnnounced) {
    sink.Listen(UI_MSG_VIEW_AGENT_CHANGED);
    sink.Listen(UI_MSG_CAMERA_MARKER, 5);
    View(4, 0, 0);
    AvSetViewAgent(4);
    EXPECT_EQ(AvGetViewAgent(), 4u);
    // The agent is the message's value (the camera reads it so), not a record behind a pointer.
    ASSERT_EQ(sink.Heard().size(), 1u);
    EXPECT_EQ(sink.Heard()[0].id, UI_MSG_VIEW_AGENT_CHANGED);
    EXPECT_EQ(sink.Heard()[0].data, 4u);
    ASSERT_TRUE(CharCliRecvMarker(3, AgentPosition{300, 400, 2, 0}, 1, 2, 3, u"Flag"));
    AvSetViewMarker(3);
    EXPECT_EQ(AvGetViewMarker(), 3u);
    EXPECT_EQ(HeardWords(UI_MSG_CAMERA_MARKER), (std::vector<uint32_t>{3, Bits(300), Bits(400), 2, 0}));
    Vec3 focus;
    EXPECT_EQ(AvGetFocus(&focus)->x, 300.0f);
}

// A server's observe message may name a marker this client never heard of: nothing changes and
// nothing is announced.
TEST_F(AvApi, AnUnheldMarkerIsRefusedWithoutChangingTheCamera) {
    sink.Listen(UI_MSG_CAMERA_MARKER, 5);
    View(4, 0, 0);
    AvSetViewAgent(4);
    hooks.Take();
    const size_t errors = log.Count(LOG_ERROR);
    AvSetViewMarker(12);
    EXPECT_EQ(log.Count(LOG_ERROR), errors + 1);
    EXPECT_EQ(AvGetViewAgent(), 4u);
    EXPECT_EQ(AvGetViewMarker(), 0u);
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_TRUE(hooks.Take().empty());
    EXPECT_ASSERT(AvManagerSetViewMarker(12), "result");
}

TEST_F(AvApi, TargetCyclingSetsTheManualTarget) {
    hooks.cycleAnswer = 6;
    EXPECT_EQ(AvTargetNext(AV_VIEW_CHAR), 6u);
    hooks.cycleAnswer = 0;
    EXPECT_EQ(AvTargetNearest(AV_VIEW_ITEM), 0u);
    AvTargetClear();
    EXPECT_EQ(hooks.Take(), (Lines{"AvCycleNext 219", "AvSelectSetManualTarget 6", "AvCycleNearest 1024",
                                   "AvSelectSetManualTarget 0", "AvCycleReset", "AvSelectSetManualTarget 0",
                                   "AvSelectSetHover 0"}));
}

TEST_F(AvApi, ACinematicDisablesViewsAndRestoresTheShadowSetting) {
    CProbeView* view = View(2, 0, 0);
    View(3, 0, 0, AV_VIEW_GADGET);
    hooks.shadowSetting = 4;
    AvCinematicBegin();
    EXPECT_EQ(AvIsCinematic(), 1u);
    EXPECT_TRUE(view->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(hooks.shadowSetting, 1u);
    AvCinematicEnd();
    EXPECT_EQ(AvIsCinematic(), 0u);
    EXPECT_FALSE(view->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(hooks.Take(), (Lines{"AvSelectSuspend 1", "AvShadowGetSetting", "AvShadowSetSetting 1",
                                   "AvSelectSuspend 0", "AvCharCinematicEnded 2", "AvShadowSetSetting 4"}));
    AvLogSaved();
    EXPECT_TRUE(log.Contains("AgentView log saved to disk"));
}

TEST_F(AvApi, RefreshingReevaluatesTheNameMarksWhileTheLayerRuns) {
    CProbeView* view = View(2, 0, 0);
    AvSetNameFilter(AV_VIEW_CHAR);
    view->SetFlags(AV_FLAG_NAME_SHOWN, false);
    AgentViewRefreshAgent(2);
    EXPECT_TRUE(view->Flags() & AV_FLAG_NAME_SHOWN);
    view->SetFlags(AV_FLAG_NAME_SHOWN, false);
    AgentViewRefreshAll();
    EXPECT_TRUE(view->Flags() & AV_FLAG_NAME_SHOWN);
    AgentViewRefreshAgent(99);
    AvShutdown();
    AgentViewRefreshAll();
    AgentViewRefreshAgent(2);
}

// The character client reports agents from the server whether or not a game view is up.
TEST_F(AvApi, WhileTheLayerIsDownAgentsGetNoViewButTheNoticesGoOut) {
    AvShutdown();
    sink.Listen(UI_MSG_AGENT_LOOK_REFRESHED, 1);
    ASSERT_TRUE(Add(5, 10, 10));
    ASSERT_TRUE(CharCliRecvMarker(3, AgentPosition{300, 400, 2, 0}, 1, 2, 3, u"Flag"));
    hooks.Take();
    AvCharCreate(5, 0x20000007);
    AvGadgetCreate(5, 1);
    AvItemCreate(5, 1);
    AvSetViewMarker(3);
    EXPECT_TRUE(hooks.Take().empty());
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_EQ(AvGetViewMarker(), 0u);
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_LOOK_REFRESHED), (std::vector<uint32_t>{5}));
}

}  // namespace
}  // namespace AvTest
