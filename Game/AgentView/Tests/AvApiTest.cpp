// The public functions: views made and destroyed for the clients with their notices, the neutral
// answers for agents without a view, the followed agent and marker notices, targeting, the
// cinematic controls, and the two refusals of bad server input (a reused agent id, an unheld
// marker), on the program's own wiring with the real views the game-state clients make (a probe
// view where a test needs a view of a given state).
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Game/AgentView/Tests/AvWiredWorld.h"

namespace AvTest {
namespace {

class AvApiWired : public AvWiredWorld {};

// The character client's agents get character views of their class, a player's with its player; a
// targeted character whose view goes and comes back (it left sight) is the target again.
TEST_F(AvApiWired, CharacterViewsComeAndGoWithTheirNotices) {
    sink.Listen(UI_MSG_AGENT_LOOK_REFRESHED, 1);
    sink.Listen(UI_MSG_AGENT_VIEW_DESTROYED, 1);
    IAgentView::CChar* monster = Char(5, 10, 10);
    IAgentView::CChar* player = Char(6, 10, 10, 2);
    ASSERT_TRUE(monster && player);
    EXPECT_EQ(AvGetType(5), AV_VIEW_CHAR);
    EXPECT_FALSE(monster->IsPlayer());
    EXPECT_TRUE(player->IsPlayer());
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_LOOK_REFRESHED), (std::vector<uint32_t>{5, 6}));
    AvSelectSetTargets(5, 0);
    AvCharDestroy(5);
    AvCharDestroy(77);  // no view: the notice still goes out
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_VIEW_DESTROYED), (std::vector<uint32_t>{5, 77}));
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    AvCharCreate(5, WIRED_CLASS);
    EXPECT_NE(dynamic_cast<IAgentView::CChar*>(ManagerFindAgent(5)), nullptr);
    EXPECT_EQ(AvSelectGetTarget(), 5u) << "the character came back into sight";
}

// The server's professions of a character (message 166) reach its view and the interface, with a
// view and without one.
TEST_F(AvApiWired, TheServersProfessionsReachTheViewAndTheInterface) {
    sink.Listen(UI_MSG_AGENT_PROFESSIONS, 3);
    ASSERT_TRUE(Char(5, 10, 10));
    ASSERT_TRUE(CharCliRecvProfessions(5, 2, 6));
    ASSERT_TRUE(AddAgent(7, 20, 10));
    ASSERT_TRUE(CharCliRecvProfessions(7, 4, 1));
    uint32_t primary = 0, secondary = 0;
    AvCharGetProfessions(5, &primary, &secondary);
    EXPECT_EQ(2u, primary);
    EXPECT_EQ(6u, secondary);
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_PROFESSIONS), (std::vector<uint32_t>{5, 2, 6, 7, 4, 1}));
}

TEST_F(AvApiWired, AgentsWithoutAViewGetTheNeutralAnswers) {
    CProbeView* three = Probe(3, 10, 20, AV_VIEW_CHAR);
    three->SetStatusFlags(0x2000);
    EXPECT_EQ(AvGetStatusFlags(3), 0x2000u);
    EXPECT_EQ(AvGetStatusFlags(4), 0u);
    ASSERT_TRUE(AddAgent(4, 0, 0));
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
    ASSERT_TRUE(AgentMsg({33, 3}));
    AgentTick(1);
    EXPECT_NE(ManagerFindAgent(3), nullptr);
    EXPECT_EQ(AvValidate(3), 0u);
}

TEST_F(AvApiWired, AnItemReplacesAnyEarlierViewOfItsAgent) {
    ASSERT_TRUE(AddAgent(8, 0, 0));
    AvGadgetCreate(8, 41);
    ASSERT_EQ(AvGetType(8), AV_VIEW_GADGET);
    AvItemCreate(8, 42);
    EXPECT_EQ(AvGetType(8), AV_VIEW_ITEM);
    EXPECT_TRUE(log.Contains("Agentview type 512 replaced by item"));
    EXPECT_EQ(AvManagerFindGadget(8), nullptr);
    TArray<AgentId> found;
    AvEnumAgents(AV_VIEW_CHAR | AV_VIEW_GADGET | AV_VIEW_ITEM, &found);
    EXPECT_EQ(std::vector<AgentId>(found.begin(), found.end()), std::vector<AgentId>{8})
        << "the gadget is gone";
    EXPECT_ASSERT(AvGadgetDestroy(8), "ptr");  // an item view is no gadget view
}

// The server reuses agent ids while an item view still plays its pick-up: a new view of the id
// replaces the old one (logged) instead of leaking it and leaving it drawn.
TEST_F(AvApiWired, ANewViewOfAnAgentIdStillViewedReplacesTheOldOne) {
    ASSERT_TRUE(AddAgent(9, 0, 0));
    AvItemCreate(9, 3);
    ASSERT_EQ(AvGetType(9), AV_VIEW_ITEM);
    AvGadgetCreate(9, 5);
    EXPECT_TRUE(log.Contains("Agentview type 1024 of agent 9 replaced by type 512"));
    EXPECT_EQ(AvGetType(9), AV_VIEW_GADGET);
    EXPECT_EQ(AvManagerFindItem(9), nullptr);
    EXPECT_TRUE(CharCliRecvAgentColourScale(9, 100u << 24));
    AvCharCreate(9, WIRED_CLASS);
    EXPECT_EQ(AvGetType(9), AV_VIEW_CHAR);
    EXPECT_TRUE(log.Contains("Agentview type 512 of agent 9 replaced by type 219"));
    TArray<AgentId> found;
    AvEnumAgents(AV_VIEW_CHAR | AV_VIEW_GADGET | AV_VIEW_ITEM, &found);
    EXPECT_EQ(found.Count(), 1u);
    AvEnumAgentsInRect(Rect{-5, -5, 5, 5}, AV_VIEW_CHAR | AV_VIEW_GADGET | AV_VIEW_ITEM, &found);
    EXPECT_EQ(found.Count(), 2u);
    EXPECT_EQ(found[1], 9u);
}

TEST_F(AvApiWired, TheFollowedAgentAndMarkerAreAnnounced) {
    sink.Listen(UI_MSG_VIEW_AGENT_CHANGED);
    sink.Listen(UI_MSG_CAMERA_MARKER, 5);
    ASSERT_NE(Char(4, 0, 0), nullptr);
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
TEST_F(AvApiWired, AnUnheldMarkerIsRefusedWithoutChangingTheCamera) {
    sink.Listen(UI_MSG_CAMERA_MARKER, 5);
    IAgentView::CChar* followed = Char(4, 20, 30);
    ASSERT_NE(followed, nullptr);
    AvSetViewAgent(4);
    AvUpdate(0.1f);
    const size_t errors = log.Count(LOG_ERROR);
    AvSetViewMarker(12);
    EXPECT_EQ(log.Count(LOG_ERROR), errors + 1);
    EXPECT_EQ(AvGetViewAgent(), 4u);
    EXPECT_EQ(AvGetViewMarker(), 0u);
    EXPECT_TRUE(followed->m_charFlags & IAgentView::CHAR_FLAG_FOLLOWED) << "the character is still followed";
    Vec3 focus;
    EXPECT_EQ(AvGetFocus(&focus)->x, 20.0f);
    EXPECT_EQ(focus.y, 30.0f);
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_ASSERT(AvManagerSetViewMarker(12), "result");
}

// The target keys step through the characters around the followed one, nearest first, and make
// each the player's target; a key that finds none and the clearing key leave no target.
TEST_F(AvApiWired, TargetCyclingSetsTheManualTarget) {
    ASSERT_NE(Char(1, 0, 0), nullptr);
    ASSERT_NE(Char(2, 300, 0), nullptr);
    ASSERT_NE(Char(3, 100, 0), nullptr);
    AvSetViewAgent(1);
    std::vector<AgentId> steps;
    for (int i = 0; i < 3; ++i) {
        steps.push_back(AvTargetNext(AV_VIEW_CHAR));
        EXPECT_EQ(AvSelectGetManualTarget(), steps.back());
    }
    // The plain characters' mask leaves the followed one in: it stands nearest of all.
    EXPECT_EQ(steps, (std::vector<AgentId>{1, 3, 2}));
    EXPECT_EQ(AvTargetNearest(AV_VIEW_ITEM), 0u) << "no item lies about";
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(AvTargetNext(AV_VIEW_CHAR), 1u);
    AvTargetClear();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetHover(), 0u);
}

// A cut scene suspends every view and draws the least shadows; its end wakes the views and gives
// back the player's shadow setting.
TEST_F(AvApiWired, ACinematicDisablesViewsAndRestoresTheShadowSetting) {
    IAgentView::CChar* view = Char(2, 0, 0);
    CProbeView* gadget = Probe(3, 0, 0);
    ASSERT_NE(view, nullptr);
    AvShadowSetSetting(4);
    AvCinematicBegin();
    EXPECT_EQ(AvIsCinematic(), 1u);
    EXPECT_TRUE(view->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_TRUE(gadget->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(AvShadowGetSetting(), 1u);
    AvCinematicEnd();
    EXPECT_EQ(AvIsCinematic(), 0u);
    EXPECT_FALSE(view->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_FALSE(gadget->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(AvShadowGetSetting(), 4u);
    AvLogSaved();
    EXPECT_TRUE(log.Contains("AgentView log saved to disk"));
}

TEST_F(AvApiWired, RefreshingReevaluatesTheNameMarksWhileTheLayerRuns) {
    IAgentView::CChar* view = Char(2, 0, 0);
    ASSERT_NE(view, nullptr);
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
TEST_F(AvApiWired, WhileTheLayerIsDownAgentsGetNoViewButTheNoticesGoOut) {
    AvShutdown();
    sink.Listen(UI_MSG_AGENT_LOOK_REFRESHED, 1);
    sink.Listen(UI_MSG_CAMERA_MARKER, 5);
    ASSERT_TRUE(AddAgent(5, 10, 10));
    ASSERT_TRUE(CharCliRecvMarker(3, AgentPosition{300, 400, 2, 0}, 1, 2, 3, u"Flag"));
    AvCharCreate(5, WIRED_CLASS);
    AvGadgetCreate(5, 1);
    AvItemCreate(5, 1);
    AvSetViewMarker(3);
    EXPECT_EQ(ManagerFindAgent(5), nullptr);
    EXPECT_EQ(AvGetViewMarker(), 0u);
    EXPECT_EQ(HeardWords(UI_MSG_AGENT_LOOK_REFRESHED), (std::vector<uint32_t>{5}));
    EXPECT_TRUE(HeardWords(UI_MSG_CAMERA_MARKER).empty());
}

}  // namespace
}  // namespace AvTest
