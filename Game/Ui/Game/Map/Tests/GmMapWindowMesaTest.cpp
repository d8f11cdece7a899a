// The map window drawn on a GL ES device on llvmpipe over a fixture world whose chunk pictures
// ImageMagick draws in solid colours: at zoom 1 and at 3.5 the chunk under a map pixel shows its
// colour there, and a marker whose picture is one colour stands on its game position, 32 screen
// pixels wide at either zoom.
#include "Base/Rtl/Exe/File.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Map/GmMapCamera.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/GmMapView.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapMesaPixels.h"
#include "Game/Ui/Game/Map/Tests/GmMapTagFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWindowFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace GmMapWindowMesa {

constexpr uint32_t WORLD = 6;
constexpr uint32_t WIDTH = 512, HEIGHT = 384;
constexpr uint32_t MARKER_COLOR = 0xFFFF00FF;
constexpr uint32_t MARKER_FILE = 0x1F101;
constexpr uint32_t MAP = 11;

using GmMapMesaPixels::ChunkColor;
using GmMapMesaPixels::Hex;
using GmMapMesaPixels::Near;

class GmMapWindowMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        GmMapZoomSet(1.0f);
    }
    void TearDown() override {
        GmMapZoomSet(1.0f);
        UiArtMesaTest::TearDown();
    }
    void MakeWorld() {
        m_explored.Set(128, 256);
        m_archive.Put(GM_MAP_FILE_DETAIL, UiArt::WorldMapDetailFile());
        const std::string marker = GmMapViewTesting::MakePicture("-size 32x32 xc:" + Hex(MARKER_COLOR));
        ASSERT_FALSE(marker.empty()) << "ImageMagick's convert is needed";
        m_archive.Put(MARKER_FILE, marker);
        for (uint32_t y = 1; y < 4; ++y)
            for (uint32_t x = 1; x < 5; ++x)
                if (const ConstFileName name = ConstWorldMapGetChunkFile(WORLD, {x, y}))
                    m_archive.Put(ExtractArchiveFileId(name),
                                  GmMapViewTesting::MakePicture("-size 512x512 xc:" + Hex(ChunkColor(x, y))));
        // The current map covers picture pixels (1000, 1000)-(2000, 2000) of world 6.
        m_game->currentMap = MAP;
        m_world->AddToWorld(MAP, WORLD);
        ConstMission& row = m_world->Row(MAP);
        row.type = 2;
        row.rect2[0] = 1000, row.rect2[1] = 1000, row.rect2[2] = 2000, row.rect2[3] = 2000;
        m_world->mapRect = {0, 0, 96000, 96000};
        // The marker at picture pixel (1460, 1530), always shown.
        m_window->markers.resize(2);
        CharMarkerInfo& pin = m_window->markers[1];
        pin.markerId = 1;
        pin.x = 96 * 460.0f;
        pin.y = 96000 - 96 * 530.0f;
        pin.value2 = 1;
        pin.value3 = MARKER_FILE;
    }
    // The screen pixel (column, row from the top) of a map pixel.
    bool Pixel(HFrame window, const Vec2& point, uint32_t* column, uint32_t* row) {
        const Vec2 f = GmMapWindowMapToFrame(window, point);
        const float cx = (f.x + 1) / 2 * WIDTH, up = (f.y + 1) / 2 * HEIGHT;
        if (cx < 20 || up < 20 || cx >= WIDTH - 20 || up >= HEIGHT - 20)
            return false;
        *column = uint32_t(cx);
        *row = HEIGHT - 1 - uint32_t(up);
        return true;
    }
    // The marker's pixels: their box's centre and width.
    void MarkerBox(uint32_t cx, uint32_t cy, Vec2* centre, float* width) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (uint32_t row = cy - 40; row <= cy + 40; ++row)
            for (uint32_t column = cx - 40; column <= cx + 40; ++column)
                if (Near(At(column, row), MARKER_COLOR, 8)) {
                    x0 = std::min(x0, column + 0.5f), x1 = std::max(x1, column + 0.5f);
                    y0 = std::min(y0, row + 0.5f), y1 = std::max(y1, row + 0.5f);
                }
        *centre = {(x0 + x1) / 2, (y0 + y1) / 2};
        *width = x1 >= x0 ? x1 - x0 + 1 : 0;
    }
    void CheckAt(HFrame window, float zoom) {
        SCOPED_TRACE(zoom);
        struct Probe {
            uint32_t column, row, color;
        };
        std::vector<Probe> probes;
        for (const float fy : {-0.6f, -0.3f, 0.3f, 0.6f})
            for (const float fx : {-0.6f, -0.3f, 0.3f, 0.6f}) {
                const Vec2 p = GmMapWindowFrameToMap(window, {fx, fy});
                const uint32_t x = uint32_t(p.x / 512), y = uint32_t(p.y / 512);
                const float inX = p.x - 512.0f * x, inY = p.y - 512.0f * y;
                const bool nearEdge = inX < 4 || inX > 508 || inY < 4 || inY > 508;
                const bool nearMarker =
                    std::fabs(p.x - 1460) < 40 / zoom && std::fabs(p.y - 1530) < 40 / zoom;
                uint32_t column, row;
                if (x >= 1 && x < 5 && y >= 1 && y < 4 && !nearEdge && !nearMarker &&
                    ConstWorldMapGetChunkFile(WORLD, {x, y}) && Pixel(window, p, &column, &row))
                    probes.push_back({column, row, ChunkColor(x, y)});
            }
        ASSERT_GE(probes.size(), 2u);
        uint32_t mx = 0, my = 0;
        ASSERT_TRUE(Pixel(window, {1460, 1530}, &mx, &my));
        bool all = false;
        Vec2 centre;
        float width = 0;
        for (uint32_t frame = 0; frame < 400 && !all; ++frame) {
            DrawFrame();
            MarkerBox(mx, my, &centre, &width);
            all = width > 0 && std::all_of(probes.begin(), probes.end(), [&](const Probe& p) {
                      return Near(At(p.column, p.row), p.color, 2);
                  });
        }
        for (const Probe& p : probes)
            EXPECT_TRUE(Near(At(p.column, p.row), p.color, 2))
                << std::hex << At(p.column, p.row) << " at " << std::dec << p.column << "," << p.row;
        EXPECT_NEAR(centre.x, mx + 0.5f, 1.0f);
        EXPECT_NEAR(centre.y, my + 0.5f, 1.0f);
        // 32 of the frame's pixels, whatever the zoom; the device has fewer across the screen.
        EXPECT_NEAR(width, 32.0f * WIDTH / FrameGetScreenRect().x, 2.0f);
    }

    GmMapTesting::WorldScope m_world;
    GmMapTagTesting::TagStateScope m_tags;
    GmMapWorldTesting::GameScope m_game;
    GmMapViewTesting::ExploredScope m_explored;
    GmMapWindowTesting::WindowScope m_window;
};

TEST_F(GmMapWindowMesaTest, ChunksAndAMarkerStandOnTheirPlacesAtZoomOneAndThreeAndAHalf) {
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    const HFrame window = FrameCreate(0, 0, 50, GmMapWindowProc, nullptr, nullptr);
    FrameSetRect(window, {0, 0}, FrameGetScreenRect());
    DrawFrame();
    GmMapWindowInfo info = {};
    ASSERT_TRUE(GmMapWindowGetInfo(window, &info));
    ASSERT_EQ(GM_MAP_LAYER_WORLD, info.layers[0]);
    ASSERT_NO_FATAL_FAILURE(CheckAt(window, 1.0f));
    for (int i = 0; i < 5; ++i) {
        FrameKeyMsg key = {GM_MAP_WINDOW_KEY_ZOOM_IN, 0, 0};
        FrameSendInternal(Frame::FromId(window), FRAME_MSG_KEY_DOWN, &key, nullptr);
    }
    ASSERT_TRUE(GmMapWindowGetInfo(window, &info));
    ASSERT_FLOAT_EQ(3.5f, info.zoom);
    ASSERT_NO_FATAL_FAILURE(CheckAt(window, 3.5f));
    FrameDestroy(window);
}

// Opened as the game view opens its floating windows, under the dialog's frame art: the world
// picture shows in the window's client, over the dialog's background.
TEST_F(GmMapWindowMesaTest, TheWorldPictureShowsOverTheDialogsBackground) {
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    const HFrame window = FrameCreate(0, 0, 50, GmMapWindowProc, nullptr, nullptr);
    FrameSetRect(window, {0, 0}, FrameGetScreenRect());
    // Titled and sizable, as the map window's row asks (without the switches the large layout
    // reads, which this test's event context lacks).
    FrameSubclass(window, UiCtlDlgProc, 0x9);
    // A map pixel 100 right of and below the map's centre, where the window centres at zoom 1:
    // inside chunk (3, 3), away from its edges, the marker and the position arrow.
    DrawFrame();
    const Rect client = FrameGetClientScreenRect(window);
    const Vec2 screen = FrameGetScreenRect();
    const float scale = float(WIDTH) / screen.x;
    const uint32_t column = uint32_t(((client.x0 + client.x1) / 2 + 100) * scale);
    const uint32_t row = HEIGHT - 1 - uint32_t(((client.y0 + client.y1) / 2 - 100) * scale);
    ASSERT_TRUE(column < WIDTH && row < HEIGHT) << column << "," << row << " of client " << client.x0 << ","
                                                << client.y0 << " " << client.x1 << "," << client.y1;
    bool shown = false;
    for (uint32_t frame = 0; frame < 400 && !shown; ++frame) {
        DrawFrame();
        shown = Near(At(column, row), ChunkColor(3, 3), 2);
    }
    EXPECT_TRUE(shown) << std::hex << At(column, row) << " at " << std::dec << column << "," << row;
    FrameDestroy(window);
}

}  // namespace GmMapWindowMesa
