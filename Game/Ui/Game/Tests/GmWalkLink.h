// The walking input and the core actions against the real character client, whose messages go to
// a game server on 127.0.0.1: the server names the player's character and places it, the test
// drives the walking calls on the event context's fake clock and reads what the server got.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Testing/AgentScript.h"
#include "Testing/AvProbe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace GmWalkTesting {

constexpr uint32_t PLAYER = 9;
constexpr AgentId HERO = 10;
constexpr float HERO_X = 1000, HERO_Y = 1000;

inline uintptr_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}
inline float Float(uint32_t w) {
    return std::bit_cast<float>(w);
}

// One message the server got: its id and record words (the id first).
using Words = std::vector<uint32_t>;

class CWalkLinkTest : public GcTesting::CGameLinkTest {
protected:
    CWalkLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        GcTesting::ServeGameProtocol(m_peer);
        const MsgSendDef* send;
        const MsgRecvDef* recv;
        uint32_t sendCount, recvCount;
        AgentGetTables(&send, &sendCount, &recv, &recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = MissionCliSendRows(&sendCount);
        recv = MissionCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = CharMsgSendRows(&sendCount);
        recv = CharMsgRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            const float rect[4] = {0, 0, MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
            AgentSetWorldRect(rect);
            // The built-in flat map.
            MapLoad(u"(null)", 0, nullptr, nullptr);
            AvInit();
        });
        Send({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
        Send({89, PLAYER, HERO, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        std::vector<uintptr_t> add;
        for (uint32_t word : Testing::AgentAddRecord(HERO, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR,
                                                     HERO_X, HERO_Y, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, HERO, 1});
        Send({91, 0});
        ASSERT_TRUE(Sync());
        m_env.Run([&] {
            AvManagerAdd(new Testing::CProbeView(HERO, AV_VIEW_CHAR));
            LookAlong(0, 1);
            GmWalkSetPlayer(PLAYER);
        });
        Take();
    }
    void CleanUp() override {
        GmWalkReset();
        GmCamReset();
        AvShutdown();
        MapClose();
        AgentClear(1);
        CharCliContextReset();
    }
    void Send(std::initializer_list<uintptr_t> values) { m_session->Send(values); }
    bool Sync() { return GcTesting::SyncFrameTime(m_env, m_queue, m_session); }

    // The camera looks along (x, y) from 400 units behind the hero.
    static void LookAlong(float x, float y) {
        GmCamState* s = GmCamGetState();
        s->lookAt.current = Vec3{HERO_X, HERO_Y, 0};
        s->eye.current = Vec3{HERO_X - 400 * x, HERO_Y - 400 * y, -200};
        s->viewAngle.current = 1.0f;
    }

    // The movement and action messages the server got since the last call, in order.
    std::vector<Words> Take() {
        EXPECT_TRUE(Sync());
        static const std::set<uint32_t> kIds = {35, 38, 51, 57, 61, 62, 63, 64, 71, 72, 81};
        return GcTesting::TakeRequests(m_session, [](uint32_t id) { return kIds.count(id) != 0; }, 255);
    }
    static size_t Count(const std::vector<Words>& messages, uint32_t id) {
        size_t n = 0;
        for (const Words& m : messages)
            n += !m.empty() && m[0] == id;
        return n;
    }
    // Frames of ms each: the clock moves, the agents and the walk step.
    void Frames(uint32_t count, uint32_t ms = 16) {
        for (uint32_t i = 0; i < count; ++i) {
            m_env.Advance(ms);
            m_env.Run([&] {
                AgentTick(ms);
                GmWalkUpdate(float(ms) / 1000.0f);
            });
        }
    }
    void Key(uint32_t action, bool down) {
        m_env.Run([&] {
            uint32_t handled = 0;
            if (down)
                GmWalkKeyDown(action, &handled);
            else
                GmWalkKeyUp(action, &handled);
        });
    }
    AgentPosition HeroPosition() {
        AgentPosition p{};
        m_env.Run([&] { AgentGetPosition(&p, HERO); });
        return p;
    }
};

}  // namespace GmWalkTesting
