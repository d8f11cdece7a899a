/*
 * Feeds server messages to the agent code and checks how the sync world, the async world and their
 * two clocks respond. Most tests hand records straight in through Msg, while two go through a real
 * keyed link built by AgentWire. Message 30 moves the sync clock forward and 31 sets the clocks,
 * whereas ticks and AdvanceAsync move the async clock; the difference, sync minus async, is the
 * lag that steers the async rate. The last tests cover checks on server data, which is refused or
 * logged and leaves the agents as they were.
 */
#include "Engine/Agent/Tests/AgentFixture.h"
#include "Net/Msg/Msg.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"

#include <cstring>
#include <memory>

namespace {

using AgentTesting::AddSpec;
using AgentTesting::Bits;
using AgentTesting::Notice;

// The agent rows on a protocol of their own, mirrored by a message peer, over a keyed local link.
class AgentWire {
public:
    explicit AgentWire(uint32_t protocol) : m_protocol(protocol) {
        // The messages are registered first, then the same tables are handed to the peer, so both
        // ends agree on the rows of the protocol before the link opens.
        AgentRegisterMessages(protocol);
        const MsgSendDef* send;
        const MsgRecvDef* recv;
        uint32_t sendCount, recvCount;
        AgentGetTables(&send, &sendCount, &recv, &recvCount);
        m_peer.AddProtocol({protocol, 0, 0, send, sendCount, recv, recvCount});
        m_link = std::make_unique<Testing::MsgPeer::LocalLink>(&m_peer, protocol);
    }
    ~AgentWire() {
        // The link uses both the peer and the protocol, so it is closed before the protocol is
        // unregistered. The peer goes last, with the members.
        m_link.reset();
        MsgChannelUnregister(m_protocol, nullptr);
    }
    Testing::MsgPeer::LocalLink& Link() { return *m_link; }

private:
    uint32_t m_protocol;
    Testing::MsgPeer m_peer;
    std::unique_ptr<Testing::MsgPeer::LocalLink> m_link;
};

class AgentClock : public AgentTesting::AgentFixture {
protected:
    // Sets the lag (sync minus async) through the time message.
    void SetLag(int32_t lag) {
        // The signed difference stays right when the clocks wrap. Whichever clock is behind is
        // brought up to the other first, so each case starts from a lag of 0.
        const int32_t now = int32_t(AgentGetTime() - AgentGetAsyncTime());
        if (now > 0) {
            AdvanceAsync(uint32_t(now));
        } else if (now < 0) {
            ASSERT_TRUE(Msg({30, uint32_t(-now)}));
        }
        if (lag >= 0) {
            ASSERT_TRUE(Msg({30, uint32_t(lag)}));
        } else {
            AdvanceAsync(uint32_t(-lag));
            // A time message of 0 leaves the sync clock where it is but makes the context work out
            // its lag again after the async clock has run ahead.
            ASSERT_TRUE(Msg({30, 0}));
        }
        ASSERT_EQ(Ctx()->lag, lag);
    }
    uint32_t TickGain(uint32_t ms) {
        const uint32_t before = AgentGetAsyncTime();
        AgentTick(ms);
        return AgentGetAsyncTime() - before;
    }
};

// From -50 to 250 the async clock runs at 32/32. Above 250 it runs at 33/32 to catch up, below -50
// at 31/32 to fall back, and both limits still belong to the normal rate.
TEST_F(AgentClock, TheRateFollowsTheLag) {
    const struct {
        int32_t lag;
        uint32_t gain;  // of a 32 ms tick
    } cases[] = {{0, 32}, {250, 32}, {251, 33}, {900, 33}, {-50, 32}, {-51, 31}, {1000, 33}};
    for (const auto& c : cases) {
        SetLag(c.lag);
        EXPECT_EQ(TickGain(32), c.gain) << "lag " << c.lag;
    }
}

TEST_F(AgentClock, FractionsOfAMillisecondCarryBetweenTicks) {
    SetLag(-51);
    uint32_t gain = 0;
    for (int i = 0; i < 32; ++i)
        gain += TickGain(1);
    // At 31/32 a 1 ms tick is worth less than a whole millisecond. If the fraction were dropped
    // each time the total would be 0; carried over, 32 ticks give exactly 31.
    EXPECT_EQ(gain, 31u);
}

TEST_F(AgentClock, TimeMessagesFarAheadOrBehindMoveTheAsyncClockAtOnce) {
    // One more than the lag of 1000 that is still caught up gradually at 33/32. From here on the
    // async clock jumps to the sync clock instead.
    ASSERT_TRUE(Msg({30, 1001}));
    EXPECT_EQ(AgentGetAsyncTime(), AgentGetTime());
    EXPECT_EQ(Ctx()->lag, 0);

    // The async clock 10001 ms ahead: it may not run back, so it goes round once and the next
    // time message lands it exactly on the sync clock.
    AdvanceAsync(10001);
    ASSERT_TRUE(Msg({30, 0}));
    EXPECT_EQ(Ctx()->lag, 0);
    ASSERT_TRUE(Msg({30, 0}));
    EXPECT_EQ(AgentGetAsyncTime(), AgentGetTime());
}

TEST_F(AgentClock, AStalledServerSlowsAndStopsTheAsyncWorldAndIsReportedOnce) {
    {
        // The wire has a scope of its own, so it is gone before the fixture is torn down.
        AgentWire wire(0x41);
        Testing::MsgPeer::LocalLink& link = wire.Link();
        ASSERT_TRUE(link.Session()->Keyed());
        AgentSetConnection(link.Client());

        EXPECT_EQ(TickGain(1249), 1249u);
        EXPECT_EQ(TickGain(1), 1u);             // 1250: full rate still, and the stall is reported
        // 1250 + 1999 = 3249 ms without a time message. At 1/32 of full rate those 1999 ms advance
        // the async clock by 62.
        EXPECT_EQ(TickGain(1999), 1999u / 32);  // 3249: rate 1
        EXPECT_EQ(TickGain(1), 0u);             // 3250: stopped
        EXPECT_EQ(TickGain(500), 0u);
        ASSERT_TRUE(link.Pump());
        // One message for the whole stall, although ticks went on after the report at 1250 ms.
        // WaitMessage takes it out of the list, which is why the list can be checked for being
        // empty further down.
        EXPECT_EQ(link.Session()->Messages().size(), 1u);
        Testing::MsgPeerMessage message;
        ASSERT_TRUE(link.Session()->WaitMessage(AGENT_MSG_CLOCK_STALLED, &message, 0));
        // Four bytes are the message number alone, with no fields after it.
        EXPECT_EQ(message.record.size(), 4u);

        // A time message ends the stall, and the ticks that follow send the resumed message.
        ASSERT_TRUE(Msg({30, 100}));
        TickGain(10);
        TickGain(10);
        ASSERT_TRUE(link.Pump());
        ASSERT_TRUE(link.Session()->WaitMessage(AGENT_MSG_CLOCK_RESUMED, &message, 0));
        EXPECT_TRUE(link.Session()->Messages().empty());
        // The agent code must let go of the link's client before the wire destroys it at the end
        // of the scope.
        AgentSetConnection(nullptr);
    }
}

class AgentMsg : public AgentTesting::AgentFixture {};

TEST_F(AgentMsg, ServerRowsArriveOverTheWireAndMoveTheSyncWorld) {
    {
        AgentWire wire(0x42);
        Testing::MsgPeer::LocalLink& link = wire.Link();
        const std::vector<uint32_t> add = AddRecord({.id = 4, .x = 3000, .y = 2000, .team = 9});
        // The record is built in 32-bit words, but the size is passed in bytes.
        link.Session()->SendRecord(add.data(), uint32_t(add.size() * 4));
        // The coordinates travel as the raw bits of floats. The agent goes from (3000, 2000) to
        // (3300, 2400), a 3-4-5 triangle with a length of 500.
        link.Session()->Send({41, 4, Bits(3300), Bits(2400), 0, 0});
        link.Session()->Send({30, 1000});
        ASSERT_TRUE(link.Pump());
    }
    ASSERT_NE(Sync(4), nullptr);
    EXPECT_EQ(Sync(4)->m_teamToken, 9u);
    // 500 units at 200 units/s: 2500 ms; after 1000 ms 40% of the way.
    const AgentPosition pos = Sync(4)->PositionAt(AgentGetTime());
    EXPECT_NEAR(pos.x, 3120, 1e-2);
    EXPECT_NEAR(pos.y, 2160, 1e-2);
}

TEST_F(AgentMsg, AddConvertsStopTimesToEachWorldsClock) {
    AdvanceAsync(50);  // async 1050, sync 1000
    ASSERT_TRUE(Add({.id = 1,
                     .x = 1000,
                     .y = 1000,
                     .stop = 1400,
                     .timeBase = 1000,
                     .velocity = {100, 0},
                     .target = {1040, 1000},
                     .segment = {1040, 1000}}));
    EXPECT_EQ(Sync(1)->m_timeStopMovement, 1400u);
    // The server's stop time is on the sync clock. The async clock is 50 ms ahead, so its copy
    // stops at 1450 and both copies have 400 ms left.
    EXPECT_EQ(Async(1)->m_timeStopMovement, 1450u);

    // A conversion that lands on 0 is stored as 1.
    ASSERT_TRUE(Msg({31, 0}));
    AdvanceAsync(1);  // async 1, sync 0
    // stop - 15 is 0xFFFFFFF0, the sync time itself. The async clock is 16 ahead, so the converted
    // stop wraps round to 0 and has to be stored as 1.
    const uint32_t stop = uint32_t(-1);
    ASSERT_TRUE(Msg({31, 0xFFFFFFF0}));
    AdvanceAsync(0x10);  // async 0, sync 0xFFFFFFF0
    ASSERT_TRUE(Add({.id = 2,
                     .x = 1000,
                     .y = 1000,
                     .stop = stop - 15,
                     .velocity = {1, 0},
                     .target = {1001, 1000},
                     .segment = {1001, 1000}}));
    EXPECT_EQ(Sync(2)->m_timeStopMovement, stop - 15);
    EXPECT_EQ(Async(2)->m_timeStopMovement, 1u);
}

TEST_F(AgentMsg, ThePairMatrixCoversEveryAgentAndStaysZero) {
    ASSERT_TRUE(Add({.id = 40, .x = 1000, .y = 1000}));
    for (AgWorld& world : Ctx()->world) {
        BitArray2d* cursor = nullptr;
        uint32_t levels = 0;
        // A null cursor starts the walk, and a null result ends it.
        while (const uint32_t* words = BitArray2dNextLevel(&world.pairs, &cursor)) {
            ++levels;
            // For id 40 the matrix needs 40 / 16 + 1 = 3 levels of at least 3 words, in each of
            // the worlds.
            ASSERT_GE(world.pairs.m_words.Count(), 40u / 16 + 1);
            for (uint32_t i = 0; i < world.pairs.m_words.Count(); ++i)
                EXPECT_EQ(words[i], 0u);
        }
        EXPECT_EQ(levels, 40u / 16 + 1);
    }
}

TEST_F(AgentMsg, SettingTheClocksKeepsAgentsRemainingMovesAndTurns) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000}));
    ASSERT_TRUE(Msg({41, 1, Bits(1200), Bits(1000), 0, 0}));  // 1000 ms at 200 units/s
    ASSERT_TRUE(Add({.id = 2, .x = 3000, .y = 1000}));
    ASSERT_TRUE(Msg({46, 2, Bits(3.0f), Bits(1.0f)}));
    ASSERT_TRUE(Msg({30, 400}));
    AdvanceAsync(400);
    // One jump far forward and one back, with 400 of the 1000 ms done. Agent 1 must stay at 1000 +
    // 0.4 * 200 = 1080 with 600 ms to go on the new clock, in both worlds alike.
    for (const uint32_t time : {900000000u, 5u}) {
        ASSERT_TRUE(Msg({31, time}));
        EXPECT_NEAR(Sync(1)->PositionAt(AgentGetTime()).x, 1080, 1e-2);
        EXPECT_EQ(Sync(1)->m_timeStopMovement, time + 600);
        EXPECT_EQ(Async(1)->GetTargetMs() - AgentGetAsyncTime(), Sync(1)->GetTargetMs() - AgentGetTime());
    }
    notices.clear();
    // With the 400 ms before, 3400 ms have passed. Even a half turn at 1 rad/s takes only about
    // 3142 ms, so the turn is over whatever facing it began from.
    ASSERT_TRUE(Msg({30, 3000}));
    EXPECT_EQ(Sync(1)->PositionAt(AgentGetTime()).x, 1200);
    EXPECT_FALSE(Sync(2)->IsTurning());
    EXPECT_EQ(Sync(2)->m_facingAngle, 3.0f);
}

TEST_F(AgentMsg, PositionChecksLogUnlessWarningsAreOff) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 2000}));
    // The check value is the exclusive or of the position's bits. The last three terms are 0 for
    // this agent, so only x and y count, and flipping the lowest bit is enough for a mismatch.
    const uint32_t good = Bits(1000) ^ Bits(2000) ^ 0 ^ Bits(0) ^ Bits(0);
    Testing::LogCapture log;
    ASSERT_TRUE(Msg({35, 1, good}));
    EXPECT_FALSE(log.Contains("out of sync"));
    // A mismatch is only logged: the message still counts as handled.
    ASSERT_TRUE(Msg({35, 1, good ^ 1}));
    EXPECT_TRUE(log.Contains("Agent 1 position out of sync with server"));
    // Cleared so that the line logged just before cannot be found again by the next check.
    log.Clear();
    AgentSuppressSyncWarnings();
    ASSERT_TRUE(Msg({35, 1, good ^ 1}));
    EXPECT_FALSE(log.Contains("out of sync"));
}

TEST_F(AgentMsg, TheControlledAgentsAsyncCopyIgnoresFacingAndTurnsAndATeleportTakesControl) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000, .facing = {1, 0}}));
    const float dir[2] = {0, 1};
    // The client sets the facing first. The server's facing and turn messages below then reach the
    // sync copy only, which ends up facing -x while the async copy keeps (0, 1).
    AgentSetFacing(1, dir, 1);
    ASSERT_TRUE(Msg({37, 1, Bits(-1), Bits(0), 1}));
    ASSERT_TRUE(Msg({46, 1, Bits(2.0f), Bits(1.0f)}));
    ASSERT_TRUE(Msg({45, 1}));
    float f[2];
    AgentGetFacing(f, 1);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_FALSE(Async(1)->IsTurning());
    EXPECT_EQ(Sync(1)->m_facing[0], -1.0f);

    // A teleport is different: it ends the client's control and moves both copies to the same
    // point.
    ASSERT_TRUE(Msg({44, 1, Bits(1500), Bits(1200), 0}));
    EXPECT_FALSE(Ctx()->track.State(1)->clientControlled);
    EXPECT_EQ(AsyncPos(1).x, 1500);
    EXPECT_EQ(Sync(1)->m_point.y, 1200);
}

TEST_F(AgentMsg, FlagsFromTheServerKeepTheInternalBits) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000}));
    ASSERT_TRUE(Msg({38, 1, AGENT_FLAG_INVISIBLE}));
    // The message replaces the public flags as a whole, so the agent is no longer solid, but it
    // does not carry the in-world bit and must not clear it.
    EXPECT_EQ(Sync(1)->m_flags, AGENT_FLAG_INVISIBLE | INTERNAL_FLAG_IN_WORLD);
    // Invisible: out of link 0, still in link 1.
    EXPECT_EQ(Sync(1)->m_cellRect[0], AgCellRect{});
    EXPECT_NE(Sync(1)->m_cellRect[1], AgCellRect{});
}

// Server data never reaches an assertion: each of these is refused, logged, and changes nothing.
TEST_F(AgentMsg, BadServerDataIsRefusedWithALogLine) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000}));
    ASSERT_TRUE(Add({.id = 2,
                     .x = 2000,
                     .y = 1000,
                     .stop = 3000,
                     .velocity = {10, 0},
                     .target = {2100, 1000},
                     .segment = {2100, 1000}}));
    const float nan = NAN;
    const float inf = INFINITY;
    // Each record starts with its message number. Floats go in as raw bits, so NaN and infinity
    // arrive unchanged. Several values lie just outside an accepted range: an angle of 4.0 is more
    // than half a turn, whereas 3.0 is accepted in the clock test above.
    std::vector<std::vector<uint32_t>> bad = {
        {30, 0x80000000},
        {33, 7},
        {35, 7, 0},
        {36, 99, 1},
        {37, 1, Bits(nan), Bits(0), 1},
        {37, 1, Bits(0), Bits(0), 1},
        {37, 1, Bits(1), Bits(0), 16},
        {38, 2, AGENT_FLAG_INVISIBLE | AGENT_FLAG_SOLID},
        {39, 1, Bits(0)},
        {39, 1, Bits(-5)},
        {39, 1, Bits(inf)},
        {41, 1, Bits(1e9f), Bits(0), 0, 0},
        {41, 1, Bits(nan), Bits(0), 0, 0},
        {42, 1, Bits(-5000), Bits(0), 0, 0, 2},
        {43, 1, Bits(0.001f), 1},
        {43, 1, Bits(1.5f), 1},
        {43, 1, Bits(0.5f), 16},
        {44, 1, Bits(inf), Bits(inf), 0},
        {46, 1, Bits(4.0f), Bits(1.0f)},
        {46, 1, Bits(1.0f), Bits(0.0f)},
        {46, 1, Bits(1.0f), Bits(nan)},
        {47, 0x10000, 3},
    };
    // The lambda captures nothing, so AddRecord has to be callable without a fixture object.
    auto add = [](AddSpec s) { return AgentTesting::AgentFixture::AddRecord(s); };
    bad.push_back(add({.id = 1, .x = 1000, .y = 1000}));                  // taken id
    bad.push_back(add({.id = 0, .x = 1000, .y = 1000}));                  // id 0
    bad.push_back(add({.id = AGENT_MAX_ID, .x = 1000, .y = 1000}));       // beyond the limit
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .def = 7}));        // kind no client claims
    bad.push_back(add({.id = 5, .x = 1e7f, .y = 1000}));                  // outside the world
    bad.push_back(add({.id = 5, .x = inf, .y = inf}));                    // invalid position
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .fullSpeed = 0}));  // no speed
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .moveSpeed = 2}));
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .bounding = -3}));
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .bounding = 5, .teamRadius = 6}));
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .facingMode = 16}));
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .facing = {nan, 0}}));
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .stop = 1500, .velocity = {1, 0}}));  // no target
    bad.push_back(add({.id = 5,
                       .x = 1000,
                       .y = 1000,
                       .stop = 500,
                       .velocity = {1, 0},
                       .target = {1100, 1000},
                       .segment = {1100, 1000}}));  // stopped before the clock
    bad.push_back(add({.id = 5, .x = 1000, .y = 1000, .rotation = 999}));
    for (const std::vector<uint32_t>& record : bad) {
        // A new capture for each record, so that the refusal of an earlier one cannot satisfy this
        // check.
        Testing::LogCapture log;
        const AgentPosition before = Sync(2)->PositionAt(AgentGetTime());
        EXPECT_FALSE(AgentRecvRecord(record.data(), uint32_t(record.size() * 4)))
            << "message " << record[0] << " slot1 " << record[1];
        EXPECT_TRUE(log.Contains("refused")) << "message " << record[0];
        EXPECT_EQ(Sync(2)->PositionAt(AgentGetTime()).x, before.x);
        EXPECT_EQ(Sync(5), nullptr);
    }
    // Agent 1 was the target of three bad speeds: 0, -5 and infinity. Its original 200 must have
    // survived them all.
    EXPECT_EQ(Sync(1)->m_fullSpeed, 200);
    // The low byte leaves out the internal in-world bit, so only the public flags are compared.
    EXPECT_EQ(Sync(1)->m_flags & 0xFF, AGENT_FLAG_SOLID);
}

TEST_F(AgentMsg, MoveParametersWithoutAMoveAreLoggedAndDropped) {
    ASSERT_TRUE(Add({.id = 1, .x = 1000, .y = 1000}));
    ASSERT_TRUE(Msg({41, 1, Bits(2000), Bits(1000), 0, 0}));
    ASSERT_TRUE(Msg({43, 1, Bits(0.5f), 1}));
    Testing::LogCapture log;
    // The move covers 1000 units at 200 units/s, 5000 ms in all. Message 43 itself is accepted,
    // and the complaint appears only when this time message is handled, after the capture has
    // begun.
    ASSERT_TRUE(Msg({30, 6000}));
    EXPECT_TRUE(log.Contains("move parameters changed without a move"));
}

}  // namespace
