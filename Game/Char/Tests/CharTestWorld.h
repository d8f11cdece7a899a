// A character client test world: a fresh property context with its clock, the view stand-in, a
// frame that hears the character notices, a peer that receives the character messages sent, and
// an agent world fed with the server's agent records on a 16384-unit square map.
#pragma once

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CharViewRecorder.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}: how the tests give the mission client a player id and a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace CharTest {

constexpr uint32_t PROTOCOL = 0x72;

inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The first row of the skill table after the given one with the wanted property.
inline uint32_t FindSkill(const std::function<bool(const ConstSkill&)>& wanted, uint32_t after = 0) {
    for (uint32_t skill = after + 1; skill < SKILL_COUNT; ++skill)
        if (wanted(*ConstSkillGet(skill)))
            return skill;
    ADD_FAILURE() << "no such skill in the table";
    return 0;
}

inline CharInfo Info(uint32_t flags, uint32_t level = 0, uint32_t appearance = 0) {
    return CharInfo{0, 0, 0, appearance, flags, 1, 2, level};
}

class CharWorld : public ::testing::Test {
protected:
    void SetUp() override {
        const float rect[4] = {0, 0, 16384, 16384};
        AgentSetWorldRect(rect);
        EXPECT_TRUE(Agent({31, 1000}));
        CharMsgSetConn(harness.Conn());
    }
    void TearDown() override {
        CharMsgSetConn(nullptr);
        AgentSetMap(nullptr);
    }

    // The server's agent messages reach the agent model packed, through the message layer.
    bool Agent(const std::vector<uint32_t>& record) {
        return harness.DeliverRecord(record.data(), uint32_t(record.size() * 4));
    }
    // Adds a character agent standing at (x, y) facing +x.
    bool Add(AgentId id, uint32_t classId, float x, float y, uint32_t team = 0) {
        return Agent(Testing::AgentAddRecord(id, classId, VH_AGENTDEF_CHAR, x, y, 200, team));
    }
    bool ServerEvent(AgentId id, uint32_t bits) { return Agent({34, id, bits}); }
    bool Remove(AgentId id) { return Agent({33, id}); }
    // The server's clock moves on.
    bool ServerTime(uint32_t ms) { return Agent({30, ms}); }
    static void MissionMap(uint32_t playerId, uint32_t kind) {
        const uint32_t record[] = {409, playerId, 100, kind, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
    }
    // A player agent bound as the controlled character of player playerId.
    void Controlled(AgentId id, uint32_t playerId, float x, float y) {
        MissionMap(playerId, MISSION_MAP_GAME);
        ASSERT_TRUE(CharCliRecvPlayer(playerId, id, Info(0), u"Hero"));
        ASSERT_TRUE(Add(id, CHAR_CLASS_PLAYER_BASE | playerId, x, y));
        ASSERT_TRUE(ServerEvent(id, 1));
        ASSERT_EQ(id, CharCliAgentGetControlled());
    }
    std::vector<std::vector<float>> FacingSent() {
        std::vector<std::vector<float>> sent;
        for (const Testing::MsgPeerMessage& message : harness.Sent()) {
            EXPECT_EQ(CHAR_MSG_FACING, message.id);
            EXPECT_EQ(12u, message.record.size());
            uint32_t words[2];
            std::memcpy(words, message.record.data() + 4, 8);
            sent.push_back({std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1])});
        }
        return sent;
    }
    size_t Errors() { return log.Count(LOG_ERROR); }
    // The ids of the character messages sent since the last call, and their records.
    std::vector<Testing::MsgPeerMessage> Sent() { return harness.Sent(); }

    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    // The agent model's receive rows and the character send rows on one link.
    struct AgentRows {
        AgentRows() {
            const MsgSendDef* send;
            uint32_t sendCount;
            AgentGetTables(&send, &sendCount, &rows, &count);
        }
        const MsgRecvDef* rows;
        uint32_t count;
    } agentRows;
    struct SendRows {
        SendRows() { rows = CharMsgSendRows(&count); }
        const MsgSendDef* rows;
        uint32_t count;
    } sendRows;
    Testing::CCliMsgHarness harness{PROTOCOL, sendRows.rows, sendRows.count, agentRows.rows, agentRows.count};
    Testing::CFrameMsgSink sink;
    Testing::CCharViewRecorder view;
    Testing::LogCapture log;
};

}  // namespace CharTest
