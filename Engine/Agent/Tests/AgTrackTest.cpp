#include "Engine/Agent/Tests/AgentFixture.h"

#include <cmath>

namespace {

using AgentTesting::AddSpec;
using AgentTesting::Bits;
using AgentTesting::Notice;

class AgentTrack : public AgentTesting::AgentFixture {
protected:
    static AgTrackState* State(AgentId id) { return Ctx()->track.State(id); }
};

TEST_F(AgentTrack, RemoteAgentsFollowTheServersRoute) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    ASSERT_TRUE(Msg({41, 1, Bits(3000), Bits(2000), 0, 0}));
    // The async copy is sent along the recorded track on the next ticks.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(Msg({30, 50}));
        AgentTick(50);
        const AgentPosition sync = Sync(1)->PositionAt(AgentGetTime());
        const AgentPosition async = AsyncPos(1);
        EXPECT_NEAR(async.y, 2000, 1e-3);
        EXPECT_LE(std::fabs(sync.x - async.x), 25) << "tick " << i;
    }
    EXPECT_EQ(AsyncPos(1).x, 3000);
}

TEST_F(AgentTrack, ADriftOfMoreThan25UnitsSnapsOntoTheTrack) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    ASSERT_TRUE(Add({.id = 2, .x = 4000, .y = 2000}));
    // A server change gives each a standing track.
    ASSERT_TRUE(Msg({40, 1}));
    ASSERT_TRUE(Msg({40, 2}));
    Async(1)->Place(Pos(2020, 2000));
    Async(2)->Place(Pos(4026, 2000));
    AgentTick(0);
    EXPECT_EQ(AsyncPos(1).x, 2020);  // within reach: left alone
    EXPECT_EQ(AsyncPos(2).x, 4000);  // snapped
}

TEST_F(AgentTrack, HistoryGrowsOnlyOnChangesAndIsRefreshedWhenOld) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    ASSERT_TRUE(Msg({41, 1, Bits(3000), Bits(2000), 0, 0}));
    const AgTrackHistory* first = State(1)->history;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Msg({30, 100}));
    // The same endpoint, speeds and facing within 2500 ms: no new entry.
    ASSERT_TRUE(Msg({41, 1, Bits(3000), Bits(2000), 0, 0}));
    EXPECT_EQ(State(1)->history, first);
    // A new endpoint: a new entry.
    ASSERT_TRUE(Msg({41, 1, Bits(3000), Bits(2100), 0, 0}));
    const AgTrackHistory* second = State(1)->history;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->older, first);

    // A standing agent's history is refreshed after 3333 ms.
    ASSERT_TRUE(Add({.id = 2, .x = 5000, .y = 2000}));
    ASSERT_TRUE(Msg({40, 2}));
    const AgTrackHistory* standing = State(2)->history;
    const uint32_t recorded = standing->time;
    AdvanceAsync(recorded + 3333 - AgentGetAsyncTime());
    AdvanceAsync(0);  // the track pass runs at the async clock before the advance
    EXPECT_EQ(State(2)->history, standing);
    AdvanceAsync(1);
    AdvanceAsync(0);
    EXPECT_NE(State(2)->history, standing);
}

TEST_F(AgentTrack, HistoryBlocksAreRecycledWhenOld) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    // Many changes: several blocks of 256 entries.
    for (int i = 0; i < 700; ++i) {
        ASSERT_TRUE(Msg({41, 1, Bits(2000.0f + float(i % 2) * 100), Bits(2000), 0, 0}));
        ASSERT_TRUE(Msg({30, 20}));
    }
    uint32_t blocks = 0;
    for (AgTrackBlock* b = Ctx()->track.m_blocks.Head(); b; b = Ctx()->track.m_blocks.Next(b))
        ++blocks;
    EXPECT_EQ(blocks, 3u);
    ASSERT_TRUE(Msg({30, 6000}));
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(Msg({41, 1, Bits(2000.0f + float(i % 2) * 100), Bits(2000), 0, 0}));
    blocks = 0;
    for (AgTrackBlock* b = Ctx()->track.m_blocks.Head(); b; b = Ctx()->track.m_blocks.Next(b))
        ++blocks;
    EXPECT_EQ(blocks, 3u);  // the old blocks came back instead of new ones
    // Every kept link points at a live entry: walking the history ends.
    uint32_t length = 0;
    for (const AgTrackHistory* e = State(1)->history; e && length < 2000; e = e->older)
        ++length;
    EXPECT_LT(length, 2000u);
}

TEST_F(AgentTrack, AServerPathNearThePredictionKeepsControl) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    AgentMoveTo(1, Pos(2600, 2000), 1, 1, 0);
    AdvanceAsync(1000);
    // The server follows 30 units to the side of the client's path.
    ASSERT_TRUE(Msg({41, 1, Bits(2600), Bits(2030), 0, 0}));
    ASSERT_TRUE(Msg({30, 1000}));
    ASSERT_TRUE(Msg({40, 1}));
    EXPECT_TRUE(State(1)->clientControlled);
    EXPECT_EQ(AsyncPos(1).x, 2200);
}

TEST_F(AgentTrack, AControlledAgentTheServerTakesFarAwayLosesControlAndEveryAgentResyncs) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    ASSERT_TRUE(Add({.id = 2, .x = 6000, .y = 2000}));
    Async(2)->Place(Pos(6010, 2000));
    AgentMoveTo(1, Pos(3000, 2000), 1, 1, 0);
    float facing[2];
    AgentGetFacing(facing, 1);
    EXPECT_EQ(facing[0], 1);
    // The server takes the agent the other way, 400 units.
    ASSERT_TRUE(Msg({41, 1, Bits(1000), Bits(2000), 0, 0}));
    ASSERT_TRUE(Msg({30, 2000}));
    EXPECT_TRUE(State(1)->clientControlled);
    notices.clear();
    ASSERT_TRUE(Msg({40, 1}));
    EXPECT_FALSE(State(1)->clientControlled);
    EXPECT_EQ(AsyncPos(1).x, 1600);
    EXPECT_EQ(AsyncPos(2).x, 6000);
    // The previously controlled agent keeps the facing it had in the async world.
    AgentGetFacing(facing, 1);
    EXPECT_EQ(facing[0], 1);
}

TEST_F(AgentTrack, AResyncContinuesATurnInProgress) {
    ASSERT_TRUE(Add({.id = 1, .x = 2000, .y = 2000}));
    ASSERT_TRUE(Msg({46, 1, Bits(3.0f), Bits(1.0f)}));
    Async(1)->StopTurn();
    AgentResyncAll();
    EXPECT_TRUE(Async(1)->IsTurning());
    EXPECT_EQ(Async(1)->m_targetAngle, 3.0f);
}

}  // namespace
