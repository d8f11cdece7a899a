// The game view in the local server's outpost over real sockets on 127.0.0.1: party markers over
// the leaders of other players' parties, and the walk that leaves only with the view's own frames.
#include "Game/Ui/Game/Tests/GmOutpostLink.h"

#include <gtest/gtest.h>

#include "Base/Rtl/Time.h"

#include <cmath>
#include <vector>

namespace gmviewoutposttest {
namespace {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;
using GmOutpostTesting::HERO_X;
using GmOutpostTesting::HERO_Y;
using GmOutpostTesting::WAIT_MS;

constexpr AgentId ALLY = 60;
constexpr uint32_t ALLY_PLAYER = 11;
constexpr uint32_t HERO_PLAYER = 9;

struct Marker {
    AgentId agent;
    uint32_t player;
    uint32_t kind;
    uint32_t colour;
    bool operator==(const Marker&) const = default;
};
std::vector<Marker> s_markers;

// The markers the view asks for, each a plain child where the agent texts would put theirs.
const GmViewAgentTextOps kMarkerOps = {
    [] {}, [] {}, [] {}, [](HFrame, uint32_t, const void*) -> uint32_t { return 0; },
    [](HFrame view, uint32_t agent, uint32_t player, uint32_t kind, uint32_t colour) {
        s_markers.push_back({agent, player, kind, colour});
        return FrameCreate(view, 0x100, GM_VIEW_PARTY_MARKER_FIRST + agent, FrameDefProc, nullptr, nullptr);
    }};

class GmViewOutpostTest : public COutpostLinkTest {
protected:
    void CleanUp() override {
        GmViewSetAgentTextOps(nullptr);
        COutpostLinkTest::CleanUp();
    }
    // The camera behind Hero, looking along +x.
    void LookAhead() {
        m_env.Run([] {
            GmCamState* s = GmCamGetState();
            s->lookAt.current = Vec3{HERO_X, HERO_Y, 0};
            s->eye.current = Vec3{HERO_X - 400, HERO_Y, -200};
            s->viewAngle.current = 1.0f;
        });
    }
    size_t Markers(AgentId agent) {
        size_t n = 0;
        m_env.Run([&] {
            for (HFrame child = FrameGetRelative(m_view, 1, 0); child;
                 child = FrameGetRelative(m_view, 5, child))
                n += FrameGetChildCode(child) == GM_VIEW_PARTY_MARKER_FIRST + agent;
        });
        return n;
    }
};

// Ally leads a party of three and Hero one of his own: only Ally gets a marker, magenta for a party
// of more than one, white once it is one; a player who joins another's party loses the marker.
TEST_F(GmViewOutpostTest, PartyMarkersStandOverTheLeadersOfOtherPlayersParties) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AvValidate(ALLY); }));
    m_env.Run([] { GmViewSetAgentTextOps(&kMarkerOps); });
    s_markers.clear();
    for (uint32_t player : {ALLY_PLAYER, HERO_PLAYER})
        m_session->Send({177, player, player});
    m_session->Send({176, HERO_PLAYER, 1});
    m_session->Send({176, ALLY_PLAYER, 3});
    ASSERT_TRUE(Sync());
    s_markers.clear();
    CreateView();
    EXPECT_EQ((std::vector<Marker>{{ALLY, ALLY_PLAYER, 3, 0xFF00FFFF}}), s_markers) << "made at map start";
    EXPECT_EQ(1u, Markers(ALLY));
    EXPECT_EQ(0u, Markers(HERO)) << "never over the own player";

    s_markers.clear();
    m_session->Send({176, ALLY_PLAYER, 1});
    ASSERT_TRUE(Sync());
    EXPECT_EQ((std::vector<Marker>{{ALLY, ALLY_PLAYER, 1, 0xFFFFFFFF}}), s_markers) << "replaced";
    EXPECT_EQ(1u, Markers(ALLY));

    // Ally joins Hero's party: Ally leads none, and the marker goes.
    s_markers.clear();
    m_session->Send({177, ALLY_PLAYER, HERO_PLAYER});
    m_session->Send({176, HERO_PLAYER, 2});
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(s_markers.empty());
    EXPECT_EQ(0u, Markers(ALLY));
}

// The walking message waits in the game client's queue until the view renders a frame: nothing
// else sends it.
TEST_F(GmViewOutpostTest, TheWalkLeavesWithTheViewsRenderedFrames) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
    CreateView();
    LookAhead();
    ASSERT_TRUE(Run(100));
    GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);
    Key(GMWALK_KEY_FORWARD, true);

    // Frames of 16 ms on the client's clock: updates always, the view's render only when asked.
    const auto frame = [&](bool render) {
        m_env.Run([&] {
            TimeContextAdvance(16);
            AgentTick(16);
            FrameUpdateMsg update = {0.016f, 0.016f};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
            if (render) {
                FrameRenderMsg rendered = {0.016f, 0.016f, 0};
                FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER, &rendered, nullptr);
            }
        });
    };
    // Updates alone walk Hero but send nothing.
    for (int i = 0; i < 60; ++i)
        frame(false);
    Testing::MsgPeerMessage message;
    EXPECT_FALSE(m_session->WaitMessage(61, &message, 0)) << "the walk waits in the queue";
    // Rendered frames flush the queue once its interval has run: the walk goes out.
    ASSERT_TRUE(m_env.PumpUntil(
        [&] {
            frame(true);
            return m_session->WaitMessage(61, &message, 0);
        },
        WAIT_MS));
    Key(GMWALK_KEY_FORWARD, false);
}

}  // namespace
}  // namespace gmviewoutposttest
