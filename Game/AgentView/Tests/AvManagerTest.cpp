// The view manager on the program's own wiring: its start-up and shut-down, the frame, congestion,
// the enable count, the followed agent and marker and the render with the real views the clients
// make; its own structures (the views array, the update walk, the name filters, rectangle
// enumeration) over probe views of the gadgets' and items' kinds, which no neighbour reads back as
// its own class while nothing follows them.
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Game/AgentView/Tests/AvWiredWorld.h"
#include "Testing/GrRecorder.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace AvTest {
namespace {

class AvManagerWired : public AvWiredWorld {};

// The layer starts over the map's partition; its shut-down removes the agents, the views (the ones
// left in agent-id order), the target and the effects, and the next map's layer starts afresh.
TEST_F(AvManagerWired, TheShutDownLeavesNothingAndTheNextStartBeginsAfresh) {
    EXPECT_EQ(AvManagerVisRadius(), 7u);
    EXPECT_EQ(AvManagerVisLevel(), 2u);
    EXPECT_EQ(AvManagerPartition()->CellSize(), 768.0f);
    ASSERT_NE(Char(3, 100, 100), nullptr);
    Probe(9, 200, 100);
    Probe(4, 200, 100);
    AvSelectSetTargets(3, 0);
    ASSERT_EQ(AvSelectGetTarget(), 3u);
    AvUpdate(1.5f);
    ASSERT_EQ(AvTriggerGetClock(), 1.5);
    viewLog.clear();
    AvShutdown();
    EXPECT_FALSE(AvManagerIsRunning());
    EXPECT_EQ(viewLog, (Lines{"flush 4", "delete 4", "flush 9", "delete 9"}));
    EXPECT_EQ(AgentIsValid(3), 0u);
    EXPECT_EQ(AvManagerGetViewCount(), 0u);
    EXPECT_EQ(AvMapGetKind(), MISSION_MAPS);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvDecalCount(), 0u);
    EXPECT_EQ(AvStreakCount(), 0u);

    AvInit();
    EXPECT_EQ(AvTriggerGetClock(), 0.0);
    EXPECT_EQ(AvManagerGetViewCount(), 0u);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvManagerIsEnabled(), 1u);
}

// No time passed is no frame: not even the layer's clock moves; any other frame moves the clock and
// updates every view.
TEST_F(AvManagerWired, AnUpdateOfNoTimeDoesNothingAndAnyOtherMovesTheLayer) {
    Probe(4, 0, 0);
    AvUpdate(0);
    EXPECT_EQ(AvTriggerGetClock(), 0.0);
    EXPECT_TRUE(viewLog.empty());
    AvUpdate(0.25f);
    EXPECT_EQ(AvTriggerGetClock(), 0.25);
    EXPECT_EQ(viewLog, (Lines{"update 4"}));
}

// A sequence head left waiting past its age once the clock is past its start is congestion: it is
// logged and every character's queued actions are dropped, so the characters play on.
TEST_F(AvManagerWired, CongestionFlushesEveryCharactersActions) {
    IAgentView::CChar* first = Char(2, 0, 0);
    IAgentView::CChar* second = Char(7, 0, 0);
    ASSERT_TRUE(first && second);
    AvUpdate(30.0f);
    first->QueueAction(20);
    second->QueueAction(20);
    ASSERT_EQ(AvCharSequenceCount(), 2u);
    ASSERT_FALSE(log.Contains("Sequence queue congestion"));
    AvUpdate(5.5f);
    EXPECT_TRUE(log.Contains("Sequence queue congestion"));
    EXPECT_EQ(AvCharSequenceCount(), 0u);
    EXPECT_EQ(first->m_actionQueue.Head(), nullptr);
    EXPECT_EQ(second->m_actionQueue.Head(), nullptr);
    EXPECT_FALSE(AvCharIsSequenceStalled());
}

TEST_F(AvManagerWired, TheViewsArrayGrowsToTheIdAndShrinksPastEmptySlots) {
    Probe(1000, 0, 0);
    EXPECT_EQ(AvManagerGetViewCount(), 1001u);
    for (AgentId id = 0; id < 1000; ++id)
        ASSERT_EQ(ManagerFindAgent(id), nullptr);
    Probe(3, 0, 0);
    Probe(7, 0, 0);
    AvManagerRemove(ManagerFindAgent(3));
    EXPECT_EQ(AvManagerGetViewCount(), 1001u);
    AvManagerRemove(ManagerFindAgent(1000));
    EXPECT_EQ(AvManagerGetViewCount(), 8u);
    AvManagerRemove(ManagerFindAgent(7));
    EXPECT_EQ(AvManagerGetViewCount(), 0u);
    EXPECT_EQ(ManagerFindAgent(5000), nullptr);
}

TEST_F(AvManagerWired, TheUpdateWalkSurvivesViewsRemovedAndAddedByAnEarlierUpdate) {
    CProbeView* first = Probe(3, 0, 0);
    Probe(5, 0, 0);
    CProbeView* self = Probe(6, 0, 0);
    ASSERT_TRUE(AddAgent(9, 0, 0));
    first->onUpdate = [this, done = false](CProbeView*) mutable {
        if (done)
            return;
        done = true;
        AvManagerRemove(ManagerFindAgent(5));
        AvManagerAdd(new CProbeView(9, AV_VIEW_GADGET, &viewLog));
    };
    self->onUpdate = [](CProbeView* view) { AvManagerRemove(view); };
    AvUpdate(0.1f);
    EXPECT_EQ(viewLog,
              (Lines{"update 3", "flush 5", "delete 5", "update 6", "flush 6", "delete 6", "update 9"}));
    // The view added during the walk is in the partition like the others.
    TArray<AgentId> found;
    AvEnumAgentsInRect(Rect{-10, -10, 10, 10}, AV_VIEW_GADGET, &found);
    EXPECT_EQ(std::vector<AgentId>(found.begin(), found.end()), (std::vector<AgentId>{3, 9}));
}

// Only the step down from enabled suspends the views and puts the player's target away; only the
// step back up to enabled gives the target back, to the views made meanwhile too.
TEST_F(AvManagerWired, TheEnableCountSuspendsOnlyOnItsFirstStepDown) {
    IAgentView::CChar* before = Char(1, 0, 0);
    ASSERT_NE(before, nullptr);
    AvSelectSetTargets(1, 0);
    EXPECT_EQ(AvEnable(), 1);
    EXPECT_EQ(AvDisable(), 0);
    EXPECT_EQ(AvSelectGetTarget(), 1u);
    EXPECT_FALSE(before->Flags() & AV_FLAG_SUSPENDED);

    EXPECT_EQ(AvDisable(), -1);
    EXPECT_EQ(AvSelectGetTarget(), 0u) << "the target is put away while views are disabled";
    EXPECT_TRUE(before->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(AvDisable(), -2);
    IAgentView::CChar* during = Char(2, 50, 0);
    ASSERT_NE(during, nullptr);
    EXPECT_TRUE(during->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_EQ(AvEnable(), -1);
    EXPECT_EQ(AvManagerIsEnabled(), 0u);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvEnable(), 0);
    EXPECT_EQ(AvSelectGetTarget(), 1u) << "the target comes back with the views";
    EXPECT_FALSE(before->Flags() & AV_FLAG_SUSPENDED);
    EXPECT_FALSE(during->Flags() & AV_FLAG_SUSPENDED);
}

// The camera follows one character or one marker: the followed character carries the mark and
// moves the focus to where it stands; following the player's own character is not viewing another.
TEST_F(AvManagerWired, TheFollowedAgentAndMarkerExcludeEachOther) {
    MissionMap(4);
    ASSERT_TRUE(CharCliRecvPlayer(4, 11, CharInfo{0, 0, 0, 0, 0, 1, 2, 0}, u"Hero"));
    IAgentView::CChar* hero = Char(11, 0, 0, 4);
    IAgentView::CChar* other = Char(12, 100, 0);
    ASSERT_TRUE(hero && other);
    auto followed = [](const IAgentView::CChar* view) {
        return (view->m_charFlags & IAgentView::CHAR_FLAG_FOLLOWED) != 0;
    };
    AvManagerSetViewAgent(12);
    EXPECT_TRUE(AvManagerTestFlags(AV_MANAGER_VIEWING_OTHER));
    EXPECT_TRUE(followed(other));
    EXPECT_FALSE(followed(hero));
    AvUpdate(0.1f);
    EXPECT_EQ(AvManagerGetFocus()->x, 100.0f);
    AvManagerSetViewAgent(11);
    EXPECT_FALSE(AvManagerTestFlags(AV_MANAGER_VIEWING_OTHER));
    EXPECT_FALSE(followed(other));
    EXPECT_TRUE(followed(hero));
    AvUpdate(0.1f);
    EXPECT_EQ(AvManagerGetFocus()->x, 0.0f);

    ASSERT_TRUE(CharCliRecvMarker(2, AgentPosition{300, 400, 0, 0}, 1, 2, 3, u"Flag"));
    AvManagerSetViewMarker(2);
    EXPECT_EQ(AvManagerGetViewAgent(), 0u);
    EXPECT_EQ(AvManagerGetViewMarker(), 2u);
    EXPECT_TRUE(AvManagerTestFlags(AV_MANAGER_VIEWING_OTHER));
    EXPECT_FALSE(followed(hero));
    AvUpdate(0.1f);
    const Vec3 focus = *AvManagerGetFocus();
    EXPECT_EQ(focus.x, 300.0f) << "no character moves the focus off the marker";
    EXPECT_EQ(focus.y, 400.0f);
    EXPECT_EQ(focus.z, layers.terrainAltitude);

    AvManagerSetViewAgent(12);
    EXPECT_EQ(AvManagerGetViewMarker(), 0u);
    AvCharDestroy(12);
    EXPECT_EQ(AvManagerGetViewAgent(), 0u);
}

TEST_F(AvManagerWired, ARepeatedNameFilterTouchesNoViewAndZeroClearsTheMarks) {
    CProbeView* dropped = Probe(1, 0, 0, AV_VIEW_ITEM);
    CProbeView* gadget = Probe(2, 0, 0);
    dropped->name.text = u"\x108";
    gadget->name.text = u"\x109";
    sink.Listen(UI_MSG_AGENT_LABEL_SHOW);
    sink.Listen(UI_MSG_AGENT_LABEL_HIDE);
    AvManagerSetNameFilter(AV_VIEW_ITEM);
    EXPECT_TRUE(dropped->Flags() & AV_FLAG_NAME_SHOWN);
    EXPECT_FALSE(gadget->Flags() & AV_FLAG_NAME_SHOWN);
    ASSERT_EQ(sink.Heard().size(), 1u);
    // Same mask: the mark set by hand stays, nothing is sent.
    gadget->SetFlags(AV_FLAG_NAME_SHOWN, true);
    sink.Clear();
    AvManagerSetNameFilter(AV_VIEW_ITEM);
    EXPECT_TRUE(gadget->Flags() & AV_FLAG_NAME_SHOWN);
    EXPECT_TRUE(sink.Heard().empty());
    AvManagerSetNameFilter(0);
    EXPECT_FALSE(dropped->Flags() & AV_FLAG_NAME_SHOWN);
    EXPECT_FALSE(gadget->Flags() & AV_FLAG_NAME_SHOWN);
    EXPECT_EQ(sink.Heard().size(), 2u);
    // A view added under a filter is marked at once.
    AvManagerSetNearNameFilter(AV_VIEW_GADGET);
    CProbeView* item = Probe(3, 0, 0);
    EXPECT_TRUE(item->Flags() & AV_FLAG_NAME_NEAR);
}

// Render with a device, so that the character pass can restore its render target.
class AvManagerRender : public AvWiredWorld {
protected:
    void SetUp() override {
        AvWiredWorld::SetUp();
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_recorder.Clear();
        layers.visList.assign(100 * 4, 0xFFFFFFFFu);
    }
    void TearDown() override {
        AvWiredWorld::TearDown();
        Testing::GrTransformResetForTest();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    // The visibility lists of level 2 seen from the eye at the map's centre: every cell visible
    // but the one at (cx, cy) (cells of 768 units counted from the map's top-left corner).
    void HideCell(uint32_t cx, uint32_t cy) {
        layers.visList.assign(100 * 4, 0xFFFFFFFFu);
        const uint32_t bx = cx + 44, by = cy + 44;  // the eye's block sits 12 blocks in
        layers.visList[by * 4 + bx / 32] &= ~(1u << (bx % 32));
    }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
};

// The views' models follow the frame's earlier models and are counted apart; the characters alone
// draw under pushed transforms; without a streak the render appends nothing after them.
TEST_F(AvManagerRender, RenderListsTheViewsModelsAndBracketsOnlyTheCharacters) {
    CProbeView* character = Probe(1, 100, 100, AV_VIEW_CHAR);
    CProbeView* gadget = Probe(2, 200, 100);
    character->models = {Model(), Model()};
    gadget->models = {Model()};
    AvSetViewAgent(2);
    character->moveViewTransform = Vec3{5, 0, 0};
    const GrMatrix before = *GrTransformGet(GR_TRANSFORM_VIEW);
    TArray<HGrModel> list;
    list.Add(nullptr);
    list.Add(nullptr);
    uint32_t first = 99, count = 99;
    EXPECT_EQ(AvRender(0.5f, &list, &first, &count), 0u) << "no streak was drawn";
    EXPECT_EQ(list.Count(), 5u) << "nothing but the views' models was added";
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(character->DrawnFirst(), 0u);
    EXPECT_EQ(character->DrawnCount(), 2u);
    EXPECT_EQ(gadget->DrawnFirst(), 2u);
    EXPECT_EQ(gadget->DrawnCount(), 1u);
    // The character pass alone ran under pushed transforms and then restored the render target.
    EXPECT_EQ(std::memcmp(&before, GrTransformGet(GR_TRANSFORM_VIEW), sizeof before), 0);
    EXPECT_EQ(m_recorder.OfType(DDI_CMD_SET_RENDER_TARGET).size(), 1u);
    // The caller holds the manager's duplicates; the next render closes them.
    const HGrModel own = character->models[0];
    EXPECT_NE(list[2], own);
    EXPECT_EQ(HandleGetObject(reinterpret_cast<HandleRec*>(list[2]), 0),
              HandleGetObject(reinterpret_cast<HandleRec*>(own), 0));
    EXPECT_EQ(Refs(own), 2);
    character->models.clear();
    TArray<HGrModel> next;
    EXPECT_EQ(AvRender(0.5f, &next, &first, &count), 0u);
    EXPECT_EQ(Refs(own), 1);
    EXPECT_EQ(Refs(gadget->models[0]), 2);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(character->DrawnFirst(), 0u);
    EXPECT_EQ(character->DrawnCount(), 0u);
}

TEST_F(AvManagerRender, WithoutCharacterViewsNothingIsPushedOrRestored) {
    CProbeView* gadget = Probe(2, 200, 100);
    gadget->models = {Model()};
    gadget->moveViewTransform = Vec3{5, 0, 0};
    const GrMatrix before = *GrTransformGet(GR_TRANSFORM_VIEW);
    TArray<HGrModel> list;
    AvRender(0.1f, &list, nullptr, nullptr);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_NE(std::memcmp(&before, GrTransformGet(GR_TRANSFORM_VIEW), sizeof before), 0);
    Testing::GrTransformResetForTest();
    EXPECT_TRUE(m_recorder.OfType(DDI_CMD_SET_RENDER_TARGET).empty());
}

TEST_F(AvManagerRender, ViewsInCellsTheVisibilityListsHideAreCulled) {
    // Cell (4, 3) covers x 0..768 and y 0..768 of the default map.
    HideCell(4, 3);
    CProbeView* hidden = Probe(1, 300, 300);
    CProbeView* shown = Probe(2, -300, 300);
    CProbeView* far = Probe(3, 3000, 3000);  // beyond 7 cells of the eye's cell? no: the map is 8 cells
    AvSetCamera(Vec3{0, 0, -1000}, Vec3{0, 0, 0});
    layers.calls.clear();
    TArray<HGrModel> list;
    AvRender(0.1f, &list, nullptr, nullptr);
    EXPECT_EQ(layers.CallsOf("MapGetVisList"), (Lines{"MapGetVisList 1 2", "MapGetVisList 0 2"}));
    const uint32_t counter = AvManagerPartition()->m_queryCounter;
    EXPECT_EQ(hidden->lastCulled, 1);
    EXPECT_NE(hidden->m_part.m_owner[0], counter);
    EXPECT_NE(hidden->m_part.m_owner[1], counter);
    EXPECT_EQ(shown->lastCulled, 0);
    EXPECT_EQ(shown->m_part.m_owner[0], counter);
    EXPECT_EQ(shown->m_part.m_owner[1], counter);
    EXPECT_EQ(far->lastCulled, 0);
}

// Views on random walks against a brute-force answer: every view whose circle reaches into the
// rectangle is found, once, and none is found whose circle stays out of the cells the rectangle
// touches.
TEST_F(AvManagerWired, RectangleEnumerationAgreesWithBruteForceOverMovingViews) {
    std::mt19937 random(101);
    std::uniform_real_distribution<float> coord(-3000, 3000);
    std::vector<CProbeView*> views;
    for (AgentId id = 1; id <= 60; ++id)
        views.push_back(Probe(id, coord(random), coord(random), id % 3 ? AV_VIEW_GADGET : AV_VIEW_ITEM));
    for (int round = 0; round < 20; ++round) {
        for (AgentId id = 1; id <= 60; ++id)
            if (random() % 2)
                AgentMoveTo(id, AgentPosition{coord(random), coord(random), 0, 0}, 1.0f, 1, 0);
        AgentTick(500);
        AvUpdate(0.5f);
        for (int query = 0; query < 10; ++query) {
            float x0 = coord(random), x1 = coord(random), y0 = coord(random), y1 = coord(random);
            const Rect rect = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
            const uint32_t mask = query % 2 ? AV_VIEW_GADGET : (AV_VIEW_GADGET | AV_VIEW_ITEM);
            TArray<AgentId> found;
            AvEnumAgentsInRect(rect, mask, &found);
            const std::set<AgentId> got(found.begin(), found.end());
            ASSERT_EQ(got.size(), found.Count()) << "an agent was listed twice";
            // The rectangle grown to the cells it touches.
            const float cell = 768.0f;
            const Rect cells = {std::floor((rect.x0 + 3072) / cell) * cell - 3072,
                                std::floor((rect.y0 + 3072) / cell) * cell - 3072,
                                std::ceil((rect.x1 + 3072) / cell) * cell - 3072,
                                std::ceil((rect.y1 + 3072) / cell) * cell - 3072};
            for (CProbeView* view : views) {
                const Vec3& p = view->Position();
                const float r = 1.0f;  // views without a model stand for a point of one unit
                auto overlaps = [&](const Rect& q) {
                    return p.x + r > q.x0 && p.x - r < q.x1 && p.y + r > q.y0 && p.y - r < q.y1;
                };
                const bool wanted = (view->ViewType() & mask) != 0;
                if (wanted && overlaps(Rect{rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1})) {
                    EXPECT_TRUE(got.count(view->Agent())) << view->Agent();
                }
                if (!wanted || !overlaps(cells)) {
                    EXPECT_FALSE(got.count(view->Agent())) << view->Agent();
                }
            }
        }
    }
}

}  // namespace
}  // namespace AvTest
