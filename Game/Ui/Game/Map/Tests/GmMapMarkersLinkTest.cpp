// The map window's markers fed by a game server on 127.0.0.1 over real sockets: the server sends
// an explored map with nothing explored, a marker in it, then explores the marker's block; the
// markers' layout, reading the character client as the window does, keeps the marker transparent
// and unpickable until then, and keeps its slot when the server removes it and sends it again.
#include "Engine/Agent/Agent.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace GmMapMarkersLink {

constexpr uint32_t MARKER = 4;
constexpr float UNITS = 96;

uintptr_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

class GmMapMarkersLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        // The current map: 2048 x 1024 world-map pixels from the picture's corner.
        m_world->mapRect = {0, 0, 2048 * UNITS, 1024 * UNITS};
        CharTesting::ServeCharacterGame(m_peer);
        StartLink([&] {
            const float rect[4] = {0, 0, 2048 * UNITS, 1024 * UNITS};
            AgentSetWorldRect(rect);
            m_sink->Listen(UI_MSG_MAP_EXPLORED);
            m_sink->Listen(UI_MSG_MARKER_CHANGED);
        });
    }
    void CleanUp() override {
        AgentClear(1);
        CharCliContextReset();
    }
    GmMapMarkerLayout::View View() {
        GmMapMarkerLayout::View view = {{0, 0, 2048, 1024}, GmMapExploredCurrent(), false};
        return view;
    }
    // The marker at world-map pixel (1296, 336): block (40, 10).
    void SendMarker() {
        Send({141, MARKER, Bits(1296 * UNITS), Bits((1024 - 336) * UNITS), 0, 0, 0, 77, uintptr_t(u"Camp")});
    }
    bool Heard(uint32_t id) {
        bool heard = false;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& h : m_sink->Heard())
                heard |= h.id == id;
            m_sink->Clear();
        });
        return heard;
    }

    GmMapTesting::WorldScope m_world;
    GmMapMarkerLayout m_layout;
};

TEST_F(GmMapMarkersLinkTest, AMarkerShowsOnceItsBlockIsExplored) {
    // 64 x 32 blocks, none explored, then the marker.
    Send({139, 64, 32, 0});
    SendMarker();
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Heard(UI_MSG_MARKER_CHANGED));
    m_env.Run([&] {
        m_layout.AddAll(View());
        m_layout.Update(1.0f, View());
        EXPECT_EQ(0u, m_layout.SlotOf(MARKER));
        EXPECT_FALSE(m_layout.IsVisible(MARKER));
        ASSERT_EQ(1u, m_layout.PageCount());
        EXPECT_EQ(0x00FFFFFFu, m_layout.Page(0).vertices[0].color) << "transparent";
        EXPECT_EQ(0u, m_layout.Pick({1296, 336}, 1.0f, View()));
    });

    // The server explores the cell and its neighbours: the window adds every marker again.
    Send({140, 40, 10});
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Heard(UI_MSG_MAP_EXPLORED));
    m_env.Run([&] {
        m_layout.AddAll(View());
        m_layout.Update(1.0f, View());
        EXPECT_TRUE(m_layout.IsVisible(MARKER));
        EXPECT_EQ(0xFFFFFFFFu, m_layout.Page(0).vertices[0].color);
        EXPECT_EQ(MARKER, m_layout.Pick({1300, 340}, 1.0f, View()));
    });

    // Removed, it turns transparent in its slot; sent again, it takes the same slot.
    Send({142, MARKER});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        m_layout.AddOrUpdate(MARKER, View());
        EXPECT_FALSE(m_layout.IsVisible(MARKER));
        EXPECT_EQ(0u, m_layout.Pick({1296, 336}, 1.0f, View()));
    });
    SendMarker();
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        m_layout.AddOrUpdate(MARKER, View());
        EXPECT_EQ(0u, m_layout.SlotOf(MARKER));
        EXPECT_TRUE(m_layout.IsVisible(MARKER));
    });
}

}  // namespace GmMapMarkersLink
