/*
 * Drives agent moves, facings and turns through the public Agent functions and checks the results
 * on the async world's agents and on the notifications they deliver. A typical test adds an agent,
 * clears the notices gathered so far, gives an order, and lets AdvanceAsync run the clock before
 * comparing positions and notices. Positions follow from elapsed time and speed, so the expected
 * values can be worked out by hand. Later tests cover clearing, the world rectangle, notification
 * rounds and lookups of ids that have no agent.
 */
#include "Engine/Agent/Tests/AgentFixture.h"

#include <array>
#include <cmath>

namespace {

using AgentTesting::AddSpec;
using AgentTesting::Notice;

class AgentMove : public AgentTesting::AgentFixture {};

TEST_F(AgentMove, AMoveRunsAnalyticallyAndArrivesAtItsStopTime) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    notices.clear();
    const uint32_t start = AgentGetAsyncTime();
    // 100 units at full speed 200 and move speed 0.5: 1000 ms.
    AgentMoveTo(1, Pos(4100, 4000), 0.5f, 1, 77);
    EXPECT_EQ(Async(1)->m_timeStopMovement, start + 1000);
    float v[2];
    AgentGetMoveVector(v, 1);
    EXPECT_FLOAT_EQ(v[0], 100);
    EXPECT_FLOAT_EQ(v[1], 0);
    AdvanceAsync(500);
    EXPECT_NEAR(AsyncPos(1).x, 4050, 1e-3);
    AdvanceAsync(500);
    // Halfway the position is interpolated and compared with a tolerance. On arrival it must equal
    // the target exactly, and the later 1000 ms show that no velocity is left over.
    EXPECT_EQ(AsyncPos(1).x, 4100);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_ARRIVED, 1, 0, 77}}));
    AgentGetMoveVector(v, 1);
    EXPECT_EQ(v[0], 0);
    AdvanceAsync(1000);
    EXPECT_EQ(AsyncPos(1).x, 4100);
}

TEST_F(AgentMove, AMoveWithinOneUnitArrivesAfterOneMillisecond) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    notices.clear();
    // The distance is about 0.71, which at speed 200 would take some 3.5 ms. Below one unit the
    // move gets no velocity, and the agent is put on its target after 1 ms.
    AgentMoveTo(1, Pos(4000.5f, 4000.5f), 1, 1, 5);
    float v[2];
    AgentGetMoveVector(v, 1);
    EXPECT_EQ(v[0], 0);
    AdvanceAsync(1);
    EXPECT_EQ(AsyncPos(1).x, 4000.5f);
    EXPECT_EQ(AsyncPos(1).y, 4000.5f);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_ARRIVED, 1, 0, 5}}));
}

TEST_F(AgentMove, PositionsAreClampedIntoTheWorld) {
    ASSERT_TRUE(Add({.id = 1, .x = 100, .y = 100}));
    AgAgent* a = Async(1);
    // A velocity that would carry the agent past the grown edge at -1024.
    a->m_velocity[0] = -1000;
    // Unclamped, x would be 100 - 1000 * 5 = -4900. PositionAt stops it at the edge on that axis
    // alone, so y stays 100.
    const AgentPosition far = a->PositionAt(a->m_timeBase + 5000);
    EXPECT_EQ(far.x, -1024);
    EXPECT_EQ(far.y, 100);
    a->m_velocity[0] = 0;
}

// Facing after a move in +x, by facing mode.
struct FacingCase {
    uint32_t mode;
    float x, y;
};

TEST_F(AgentMove, FacingModesSetTheFacingFromTheDirection) {
    // With r = 1/sqrt(5), (2r, r) has length 1, so modes 2 and 3 turn the facing about 26.6
    // degrees to either side of the move.
    const float r = 1 / std::sqrt(5.0f);
    const FacingCase cases[] = {
        {0, 0, 1},
        {1, 1, 0},
        {2, 2 * r, -r},
        {3, 2 * r, r},
        {4, -1, 0},
        {5, -0.70710677f, -0.70710677f},
        {6, -0.70710677f, 0.70710677f},
        {7, 0, -1},
        {8, 0, 1},
        {12, 0, 1},
    };
    AgentId id = 1;
    for (const FacingCase& c : cases) {
        // Each case gets its own agent on its own row, with a target at the same y, so the
        // direction is exactly +x. The starting facing (0, 1) is at right angles to it.
        ASSERT_TRUE(Add({.id = id, .x = 4000, .y = 4000 + 100.0f * id, .facing = {0, 1}}));
        AgentMoveTo(id, Pos(4500, 4000 + 100.0f * id), 1, c.mode, 0);
        float f[2];
        AgentGetFacing(f, id);
        EXPECT_NEAR(f[0], c.x, 1e-6) << "mode " << c.mode;
        EXPECT_NEAR(f[1], c.y, 1e-6) << "mode " << c.mode;
        ++id;
    }
}

TEST_F(AgentMove, TurnsTakeTheShortWayAndFinishAtTheirEnd) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    const float deg = 3.14159265f / 180;
    AgentSetFacing(1, std::array<float, 2>{std::cos(170 * deg), std::sin(170 * deg)}.data(), 1);
    notices.clear();
    const uint32_t start = AgentGetAsyncTime();
    // From 170 to -170 degrees the short way is 20 degrees through 180, the long way 340. 20
    // degrees is 0.34907 rad, which floors to 349 ms.
    AgentRotateTo(1, -170 * deg, 1.0f, 9);
    // 20 degrees at 1 rad/s.
    EXPECT_EQ(Async(1)->m_rotationEnd, start + uint32_t(std::floor(20 * deg * 1000)));
    AdvanceAsync(175);
    float f[2];
    AgentGetFacing(f, 1);
    EXPECT_NEAR(f[0], -1, 1e-4);  // through 180 degrees, not back through 0
    // 175 + 200 = 375 ms lies past the end at 349 ms, so the facing must rest on the requested
    // angle and not overshoot it.
    AdvanceAsync(200);
    AgentGetFacing(f, 1);
    EXPECT_NEAR(std::atan2(f[1], f[0]), -170 * deg, 1e-5);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_TURN_FINISHED, 1, 0, 9}}));
}

TEST_F(AgentMove, TurnRatesAreClampedAndAnEndlessTurnNeverFinishes) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    AgentRotateTo(1, 1.0f, 100.0f, 0);
    EXPECT_EQ(Async(1)->m_rotationRate, 62.831856f);
    AgentRotateTo(1, 1.0f, 0.001f, 0);
    EXPECT_EQ(Async(1)->m_rotationRate, 0.03141593f);
    notices.clear();
    const uint32_t start = AgentGetAsyncTime();
    // An infinite angle turns at the given rate with an end 0x1FFFFFFF ms away, about six days, so
    // 100 seconds bring no notice. Only AgentStopRotation ends it, and its own value 4 is
    // reported, not the turn's 3.
    AgentRotateTo(1, INFINITY, 1.0f, 3);
    EXPECT_EQ(Async(1)->m_rotationEnd, start + 0x1FFFFFFF);
    AdvanceAsync(100000);
    EXPECT_TRUE(notices.empty());
    AgentStopRotation(1, 4);
    // Advancing by 0 moves no time but still delivers the queued notifications.
    AdvanceAsync(0);
    EXPECT_EQ(notices, (std::vector<Notice>{{AGENT_NOTIFY_TURN_STOPPED, 1, 0, 4}}));
}

TEST_F(AgentMove, ATurnWhileMovingNeedsItsFlagAndANewSegmentCancelsATurn) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    ASSERT_TRUE(
        Add({.id = 2, .x = 4000, .y = 5000, .flags = AGENT_FLAG_SOLID | AGENT_FLAG_TURN_WHILE_MOVING}));
    AgentMoveTo(1, Pos(5000, 4000), 1, 0, 0);
    // Without AGENT_FLAG_TURN_WHILE_MOVING the turn is ignored while the agent moves. Once agent 1
    // is stopped below, the same call is accepted, until the next move cancels it.
    AgentRotateTo(1, 1.0f, 1.0f, 0);
    EXPECT_FALSE(Async(1)->IsTurning());
    AgentMoveTo(2, Pos(5000, 5000), 1, 0, 0);
    AgentRotateTo(2, 1.0f, 1.0f, 0);
    EXPECT_TRUE(Async(2)->IsTurning());

    AgentStop(1, 0);
    AgentRotateTo(1, 1.0f, 1.0f, 0);
    EXPECT_TRUE(Async(1)->IsTurning());
    AgentMoveTo(1, Pos(4500, 4000), 1, 0, 0);
    EXPECT_FALSE(Async(1)->IsTurning());
}

TEST_F(AgentMove, CellEventsAreServedAtTheEndOfTheir64MsSlot) {
    // Bounding 2 plus half the kind's 56: cell radius 30; 100 units/s in +x from 5000.
    ASSERT_TRUE(Add({.id = 1, .x = 5000, .y = 4000, .fullSpeed = 100, .bounding = 2}));
    const uint32_t t = AgentGetAsyncTime();
    AgentMoveTo(1, Pos(9000, 4000), 1, 0, 0);
    AgAgent* a = Async(1);
    EXPECT_EQ(a->m_cellRect[0].x1, 3);
    // Column 3 ends at 6144, and the agent's leading edge starts at 5030. The remaining 1114 units
    // take 11140 ms at 100 units/s.
    EXPECT_EQ(a->m_timeCellEvent, t + 11140);
    // The cell event comes before the stop at 40 s; it is served in its slot's last millisecond.
    EXPECT_EQ(a->GetTargetMs(), (t + 11140) | 63);
    AdvanceAsync(((t + 11140) | 63) - t);
    EXPECT_EQ(a->m_cellRect[0].x1, 4);
}

TEST_F(AgentMove, AnAgentHeldAtTheWorldsEdgeSleepsUntilItsStop) {
    // The server's velocity carries it past the grown edge at 17408 long before its stop.
    ASSERT_TRUE(Add({.id = 1,
                     .x = 17000,
                     .y = 1000,
                     .flags = 0,
                     .stop = 101000,
                     .timeBase = 1000,
                     .velocity = {100, 0},
                     .target = {17400, 1000},
                     .segment = {17400, 1000}}));
    // The edge is 408 units away and reached after 4080 ms. From then on the clamped position no
    // longer changes, so no cell event is due before the stop.
    AdvanceAsync(20000);
    EXPECT_EQ(AsyncPos(1).x, 17408);
    EXPECT_EQ(Async(1)->GetTargetMs(), Async(1)->m_timeStopMovement);
}

TEST_F(AgentMove, ClearingRemovesEveryAgentAndDeletesThemOnDelivery) {
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000}));
    ASSERT_TRUE(Add({.id = 3, .x = 5000, .y = 4000}));
    notices.clear();
    // Message 34 with agent 0 clears without flushing: removals wait for the next delivery.
    ASSERT_TRUE(Msg({34, 0, 0}));
    EXPECT_TRUE(notices.empty());
    // The id is invalid at once, while the async object lives on until its removal notice has been
    // delivered.
    EXPECT_EQ(AgentIsValid(1), 0u);
    EXPECT_NE(Async(1), nullptr);
    // The set-time message delivers them first instead of finding the queue full.
    ASSERT_TRUE(Msg({31, 5000}));
    EXPECT_EQ(notices,
              (std::vector<Notice>{{AGENT_NOTIFY_REMOVED, 3, 0, 0}, {AGENT_NOTIFY_REMOVED, 1, 0, 0}}));
    EXPECT_EQ(Async(1), nullptr);
    EXPECT_EQ(Sync(3), nullptr);
    EXPECT_EQ(AgentGetTime(), 5000u);
}

TEST_F(AgentMove, TheWorldRectangleGrowsBy1024AndStaysWithinByteCells) {
    const float rect[4] = {-5000, 100, 9000, 3000};
    AgentSetWorldRect(rect);
    EXPECT_EQ(Ctx()->worldDims[0], -6024);
    EXPECT_EQ(Ctx()->worldDims[3], 4024);
    // The bounds fit cells of 2048 units with an exclusive upper end: -6024 falls in cell -3, and
    // 9000 + 1024 = 10024 in cell 4, which gives 5.
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].map.Dims(), (AgCellRect{-3, -1, 5, 2}));

    // A map far larger than byte cells reach, and broken rectangles, cannot break the grid.
    const float huge[4] = {-1e7f, -1e7f, 1e7f, 1e7f};
    AgentSetWorldRect(huge);
    EXPECT_EQ(Ctx()->world[WORLD_SYNC].map.Dims(), (AgCellRect{-128, -128, 127, 127}));
    ASSERT_TRUE(Add({.id = 1, .x = 250000, .y = -260000}));
    // The move crosses nearly the whole clamped grid from corner to corner, so its cell updates
    // run up to the outermost cells.
    AgentMoveTo(1, Pos(-262144, 258048), 1, 1, 0);
    AdvanceAsync(10000);
    const float bad[4] = {NAN, 0, 10, 10};
    AgentSetWorldRect(bad);
    const float inverted[4] = {10, 0, 0, 10};
    AgentSetWorldRect(inverted);
    // -262144 is -128 * 2048, left from the huge rectangle: the NaN and the inverted one changed
    // nothing.
    EXPECT_EQ(Ctx()->worldDims[0], -262144);
}

// Each turn-stopped notification below 3 makes its callback post the next one.
std::vector<uint32_t>* s_chain;
// Runs inside a delivery, so the stop it issues is queued while the queue is being worked off.
// s_chain must point to a live vector whenever this can be called.
void ChainProc(const AgentNotification* n) {
    if (n->type != AGENT_NOTIFY_TURN_STOPPED)
        return;
    s_chain->push_back(n->value);
    if (n->value < 3)
        AgentStopRotation(n->agent, n->value + 1);
}
void ChainFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &ChainProc;
}

TEST_F(AgentMove, NotificationsPostedInTheSecondRoundWaitForTheNextDelivery) {
    std::vector<uint32_t> chain;
    s_chain = &chain;
    // The kind must be registered before the agent is added, since an add with a kind no client
    // claims is refused.
    AgentRegisterDef(2, &ChainFactory);
    ASSERT_TRUE(Add({.id = 1, .x = 4000, .y = 4000, .def = 2}));
    AgentStopRotation(1, 0);
    AdvanceAsync(0);
    EXPECT_EQ(chain, (std::vector<uint32_t>{0}));
    // Value 1 was left waiting by the first call. It is delivered in the first round and posts 2,
    // the second round delivers 2, and the 3 posted there waits for the third call.
    AdvanceAsync(0);
    EXPECT_EQ(chain, (std::vector<uint32_t>{0, 1, 2}));
    AdvanceAsync(0);
    EXPECT_EQ(chain, (std::vector<uint32_t>{0, 1, 2, 3}));
    s_chain = nullptr;
}

TEST_F(AgentMove, ValidityAndGettersOnUnknownIds) {
    EXPECT_EQ(AgentIsValid(0), 0u);
    uint32_t def = 9;
    void* data = &def;
    // Def starts at 9 so that the reset to 0 is visible. An unknown id is an ordinary failure
    // here, whereas asking for its position asserts.
    EXPECT_EQ(AgentGetDef(12, &def, &data), 0u);
    EXPECT_EQ(def, 0u);
    AgentPosition pos;
    EXPECT_ASSERT(AgentGetPosition(&pos, 0), "index < m_count");
}

}  // namespace
