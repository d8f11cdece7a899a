// The walking input and the core actions against the real character client, whose messages go to
// a game server on 127.0.0.1: the server names the player's character and places it, the test
// drives the walking calls on the event context's fake clock and reads what the server got.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/Tests/CharGameLink.h"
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
inline uint32_t FloatWord(float f) {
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
        CharTesting::ServeCharacterGame(m_peer);
        StartLink([&] {
            // The built-in flat map, which the agents and the character client's moves live in.
            MapLoad(u"(null)", 0, nullptr, nullptr);
            Rect r{};
            MapGetRect(&r);
            const float rect[4] = {r.x0, r.y0, r.x1, r.y1};
            AgentSetWorldRect(rect);
            static const CharCliWorldHooks kWorld = {nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     nullptr,
                                                     [](float out[4]) {
                                                         if (!MapIsCreated())
                                                             return false;
                                                         Rect m{};
                                                         MapGetRect(&m);
                                                         out[0] = m.x0, out[1] = m.y0, out[2] = m.x1,
                                                         out[3] = m.y1;
                                                         return true;
                                                     },
                                                     nullptr};
            CharCliSetWorldHooks(&kWorld);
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
        IGmWalkResetForTest();
        GmCamReset();
        AvShutdown();
        CharCliSetWorldHooks(nullptr);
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

    // The drawn view from 400 behind and 300 above the hero, looking along (x, y) at it: screen
    // point (0, 0) is the hero's ground, points far up are sky.
    static void ViewAlong(float x, float y) {
        LookAlong(x, y);
        const Vec3 eye{HERO_X - 400 * x, HERO_Y - 400 * y, -300};
        const Vec3 target{HERO_X, HERO_Y, 0};
        const Vec3 up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    }

    // The movement and action messages the server got since the last call, in order.
    std::vector<Words> Take() {
        EXPECT_TRUE(Sync());
        static const std::set<uint32_t> kIds = {35, 38, 51, 57, 61, 62, 63, 64, 71, 72, 81};
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return kIds.count(id) != 0; }, 255);
    }
    static size_t Count(const std::vector<Words>& messages, uint32_t id) {
        size_t n = 0;
        for (const Words& m : messages)
            n += !m.empty() && m[0] == id;
        return n;
    }
    // Frames of ms each: the server's clock moves on (message 30), then the client's, the agents,
    // their views and the walk step.
    void Frames(uint32_t count, uint32_t ms = 16) {
        for (uint32_t i = 0; i < count; ++i) {
            Send({30, ms});
            m_env.Advance(ms);
            m_env.Run([&] {
                AgentTick(ms);
                AvUpdate(float(ms) / 1000.0f);
                GmWalkUpdate(float(ms) / 1000.0f);
            });
            // The server's time is in before the client runs far ahead of it (the agents stall
            // 1.25 s after the last time message), however loaded the machine is; counted across
            // calls, for tests that step one frame at a time.
            if (++m_framesSinceSync == 8) {
                m_framesSinceSync = 0;
                EXPECT_TRUE(Sync());
            }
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

    uint32_t m_framesSinceSync = 0;
};

}  // namespace GmWalkTesting
