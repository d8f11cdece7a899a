#include "Base/Os/SysInfo.h"
#include "Engine/Agent/Agent.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Net/Msg/Msg.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using GcTesting::GcTestEnv;

namespace {

constexpr uint32_t EVT_PING = 162;

// A received message as the message layer hands it over: the id, then the dword slots.
std::vector<uint8_t> Record(std::initializer_list<uint32_t> dwords) {
    std::vector<uint8_t> record(dwords.size() * 4);
    uint32_t i = 0;
    for (uint32_t value : dwords)
        std::memcpy(record.data() + 4 * i++, &value, 4);
    return record;
}

// Hands a record to this module's receive row of that id, as a message of the game link.
bool Receive(uint32_t id, const std::vector<uint8_t>& record) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    for (uint32_t i = 0; i < recvCount; ++i)
        if (recv[i].cmds[0] == id)
            return recv[i].dispatch(record.data(), nullptr);
    ADD_FAILURE() << "no receive row " << id;
    return false;
}

struct PingCase {
    const char* name;
    std::vector<uint32_t> received;  // round-trip times, in arrival order
    uint32_t newest;
    uint32_t average;
};

}  // namespace

TEST(GcGameCmdTest, PingHistoryKeepsTenTimesUpToFiveSecondsAndPostsEveryReply) {
    const PingCase cases[] = {
        {"none", {}, 0, 0},
        {"one", {120}, 120, 120},
        {"averaged", {100, 200, 301}, 301, 200},
        {"5000 enters", {100, 5000}, 5000, 2550},
        {"5001 stays out", {100, 5001}, 100, 100},
        {"oldest drops out", {1000, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}, 20, 11},
        {"zero entry ends the average", {100, 0}, 0, 0},
        {"entries after a zero are not averaged", {300, 0, 50}, 50, 50},
    };
    GcTestEnv env;
    for (const PingCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.Run([&] {
            GcGameClearPings();
            for (uint32_t ms : c.received)
                EXPECT_TRUE(Receive(13, Record({13, ms})));
        });
        env.Pump();
        EXPECT_EQ(c.received.size(), env.CountPosted(EVT_PING));
        env.PostedEvents().clear();
        uint32_t average = 0xDEAD;
        EXPECT_EQ(c.newest, GcGetPing(&average));
        EXPECT_EQ(c.average, average);
    }
    GcGameClearPings();
    EXPECT_EQ(0u, GcGetPing(nullptr));
}

TEST(GcGameCmdTest, FirstEndCodeWinsUntilTheNextConnect) {
    // Steps: 'f' connect failed, 'c' client close (reason 0), 'r' close with reason 3,
    // 's' server end reason 44 (message 11), 'z' server end reason 0.
    struct Case {
        const char* steps;
        uint32_t endCode;
    } const cases[] = {
        {"", 0},   {"f", 5},  {"fc", 5},  {"c", 1},   {"cf", 1}, {"r", 7},
        {"rs", 7}, {"s", 44}, {"sf", 44}, {"sc", 44}, {"z", 0},  {"zr", 7},
    };
    GcTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        env.Run([&] {
            GcGameCmdReset();
            for (const char* step = c.steps; *step; ++step) {
                switch (*step) {
                    case 'f':
                        EXPECT_FALSE(
                            GcGameCmdProtocolProc(GC_LINK_CONNECT_FAILED, nullptr, 0, nullptr, nullptr));
                        break;
                    case 'c':
                        GcGameDisconnect(0);
                        break;
                    case 'r':
                        GcGameDisconnect(3);
                        break;
                    case 's':
                        EXPECT_TRUE(Receive(11, Record({11, 44})));
                        break;
                    case 'z':
                        EXPECT_TRUE(Receive(11, Record({11, 0})));
                        break;
                }
            }
            EXPECT_EQ(c.endCode, GcGameGetEndCode());
            EXPECT_FALSE(GcGameIsConnecting());
            EXPECT_EQ(nullptr, GcGetGameConn());
        });
    }
}

TEST(GcGameCmdTest, ServerTextIsPostedWithItsTextsInWiderSlots) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    const MsgRecvDef* row = nullptr;
    for (uint32_t i = 0; i < recvCount; ++i)
        if (recv[i].cmds[0] == 14)
            row = &recv[i];
    ASSERT_NE(nullptr, row);
    std::vector<uint8_t> record(MsgDefRecordBytes(row->cmds, row->count));
    ASSERT_EQ(12u + 512 + 512, record.size());
    const uint32_t head[] = {14, 5, 6};
    std::memcpy(record.data(), head, sizeof(head));
    std::memcpy(record.data() + 12, u"first", 12);
    std::memcpy(record.data() + 12 + 512, u"second", 14);

    GcTestEnv env;
    env.Run([&] { EXPECT_TRUE(row->dispatch(record.data(), nullptr)); });
    GcTesting::Posted posted;
    ASSERT_TRUE(env.WaitPosted(46, &posted));
    ASSERT_EQ(2056u, posted.data.size());
    EXPECT_EQ(5u, GcTesting::Dword(posted.data, 0));
    EXPECT_EQ(6u, GcTesting::Dword(posted.data, 4));
    EXPECT_EQ(0, std::memcmp(posted.data.data() + 8, u"first", 12));
    EXPECT_EQ(0, std::memcmp(posted.data.data() + 8 + 1024, u"second", 14));
    auto zeroFrom = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (posted.data[i])
                return false;
        return true;
    };
    EXPECT_TRUE(zeroFrom(8 + 12, 8 + 1024));
    EXPECT_TRUE(zeroFrom(8 + 1024 + 14, posted.data.size()));
}

TEST(GcGameCmdTest, RowsOfMessagesTenAndElevenPackTheirRecordLayouts) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    struct Expect {
        uint32_t id;
        uint32_t recordBytes;
    } const expected[] = {{8, 4}, {9, 12}, {10, 240}, {11, 324}};
    ASSERT_EQ(arrsize(expected), sendCount);
    for (uint32_t i = 0; i < sendCount; ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(expected[i].id, send[i].cmds[0]);
        EXPECT_EQ(expected[i].recordBytes, MsgDefRecordBytes(send[i].cmds, send[i].count));
    }
    std::vector<uint32_t> recvIds;
    for (uint32_t i = 0; i < recvCount; ++i)
        recvIds.push_back(recv[i].cmds[0]);
    EXPECT_EQ((std::vector<uint32_t>{11, 10, 14, 12, 13}), recvIds);
}
