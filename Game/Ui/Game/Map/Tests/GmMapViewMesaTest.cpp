// The world picture drawn under the world map frame on a GL ES device on llvmpipe: a fixture world
// whose chunk pictures ImageMagick draws in solid colours, fully explored, zoomed in on the player;
// each chunk's colour shows where the chunk lies, and the quest spot stands on its game position.
#include "Base/Rtl/Exe/File.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapView.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapMesaPixels.h"
#include "Game/Ui/Game/Map/Tests/GmMapTagFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GmMapViewMesa {

constexpr uint32_t WORLD = 6;  // 8 x 16 chunks, 2 x 4 satellite tiles of 256 texels
constexpr uint32_t WIDTH = 512, HEIGHT = 384;
constexpr uint32_t SPOT_COLOR = 0xFFFF00FF;

using GmMapMesaPixels::ChunkColor;
using GmMapMesaPixels::Hex;
using GmMapMesaPixels::Near;

class GmMapViewMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void MakeWorld() {
        // Every block of the world's chunk grid explored: 4096 x 8192 pixels in 32-pixel blocks.
        m_explored.Set(128, 256);
        // The served placeholder detail: its alpha rises with the explored value.
        m_archive.Put(GM_MAP_FILE_DETAIL, UiArt::WorldMapDetailFile());
        // The spot in the left half, the arrow in the right.
        const std::string markers = GmMapViewTesting::MakePicture(
            "-size 64x32 xc:" + Hex(SPOT_COLOR) + " -fill '#00FFFF' -draw 'rectangle 32,0 63,31'");
        ASSERT_FALSE(markers.empty()) << "ImageMagick's convert is needed";
        m_archive.Put(GM_MAP_FILE_QUEST_MARKERS, markers);
        // The chunks around the view only: each picture is one run of convert.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if (const ConstFileName name = ConstWorldMapGetChunkFile(WORLD, {x, y})) {
                    m_archive.Put(ExtractArchiveFileId(name),
                                  GmMapViewTesting::MakePicture("-size 512x512 xc:" + Hex(ChunkColor(x, y))));
                    m_withFile.push_back({x, y});
                }
    }
    // The screen pixel of a world-map pixel, column and row from the top.
    bool Pixel(HFrame map, const Vec2& point, uint32_t* column, uint32_t* row) {
        const Vec2 screen = FrameGetScreenRect();
        const Vec2 at = GmMapWorldWorldToFrame(map, point);
        const float cx = at.x * WIDTH / screen.x, up = at.y * HEIGHT / screen.y;
        if (cx < 8 || up < 8 || cx >= WIDTH - 8 || up >= HEIGHT - 8)
            return false;
        *column = uint32_t(cx);
        *row = HEIGHT - 1 - uint32_t(up);
        return true;
    }

    GmMapTesting::WorldScope m_world;
    GmMapTagTesting::TagStateScope m_tags;
    GmMapWorldTesting::GameScope m_game;
    GmMapViewTesting::ExploredScope m_explored;
    std::vector<Coord2u> m_withFile;
};

TEST_F(GmMapViewMesaTest, ChunkPicturesAndTheQuestSpotStandWhereTheWorldPutsThem) {
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    // The player stands at picture pixel (1300, 1200) of a map drawn over (1000, 1000, 2000, 2000).
    m_world->observer = false;
    m_game->currentMap = 11;
    m_world->AddToWorld(11, WORLD);
    ConstMission& current = m_world->Row(11);
    current.type = 2;
    current.rect2[0] = 1000, current.rect2[1] = 1000, current.rect2[2] = 2000, current.rect2[3] = 2000;
    m_world->mapRect = {0, 0, 96000, 96000};
    m_game->hasPlayer = true;
    m_game->player = {96 * 300, 96000 - 96 * 200};
    // The quest target at picture pixel (1150, 1100).
    m_game->quest = true;
    m_game->questId = 5;
    m_game->questPos = {96 * 150, 96000 - 96 * 100};

    const HFrame map = FrameCreate(0, GM_MAP_WORLD_STYLE, GM_MAP_WORLD_CHILD, GmMapWorldProc,
                                   reinterpret_cast<void*>(uintptr_t(WORLD)), nullptr);
    FrameSetRect(map, {0, 0}, FrameGetScreenRect());
    DrawFrame();
    GmMapWorldInfo info = {};
    ASSERT_TRUE(GmMapWorldGetInfo(map, &info));
    ASSERT_EQ(info.state, GM_MAP_WORLD_ZOOMED_IN);

    // Visible chunks with a picture, each checked on a grid of points well inside it once the
    // pictures are loaded and faded in.
    struct Probe {
        uint32_t column, row, color;
    };
    std::vector<Probe> probes;
    for (const Coord2u& c : m_withFile)
        for (const float dy : {64.0f, 192.0f, 320.0f, 448.0f})
            for (const float dx : {64.0f, 192.0f, 320.0f, 448.0f}) {
                uint32_t column, row;
                if (Pixel(map, {512.0f * c.x + dx, 512.0f * c.y + dy}, &column, &row))
                    probes.push_back({column, row, ChunkColor(c.x, c.y)});
            }
    ASSERT_GE(probes.size(), 6u) << "the fixture puts pictures under the view " << info.viewRect[0] << ","
                                 << info.viewRect[1] << "," << info.viewRect[2] << "," << info.viewRect[3]
                                 << " files " << m_withFile.size();
    bool all = false;
    for (uint32_t frame = 0; frame < 400 && !all; ++frame) {
        DrawFrame();
        all = std::all_of(probes.begin(), probes.end(),
                          [&](const Probe& p) { return Near(At(p.column, p.row), p.color, 2); });
    }
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(At(p.column, p.row), p.color, 2))
            << std::hex << At(p.column, p.row) << " at " << std::dec << p.column << "," << p.row;

    // Fully zoomed in the satellite picture is left out; zoomed out, every chunk is.
    const GmMapView* view = GmMapWorldGetView(map);
    ASSERT_TRUE(view);
    const auto drawn = [view](HGrModel model) {
        const TArray<HGrModel>& list = view->RenderList();
        return std::find(list.Ptr(), list.Ptr() + list.Count(), model) != list.Ptr() + list.Count();
    };
    uint32_t chunks = 0;
    view->Chunks().ForDrawn([&](const GmMapChunk& chunk, float) {
        EXPECT_TRUE(drawn(reinterpret_cast<HGrModel>(chunk.model)));
        ++chunks;
    });
    EXPECT_GE(chunks, 4u);
    EXPECT_TRUE(drawn(view->ParchmentModel()));
    EXPECT_FALSE(drawn(view->SatelliteModel()));

    // The spot: its pixels centred on the target within a pixel.
    uint32_t cx, cy;
    ASSERT_TRUE(Pixel(map, {1150, 1100}, &cx, &cy));
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    uint32_t count = 0;
    for (uint32_t row = cy - 30; row <= cy + 30; ++row)
        for (uint32_t column = cx - 30; column <= cx + 30; ++column)
            if (Near(At(column, row), SPOT_COLOR, 8)) {
                x0 = std::min(x0, column + 0.5f), x1 = std::max(x1, column + 0.5f);
                y0 = std::min(y0, row + 0.5f), y1 = std::max(y1, row + 0.5f);
                ++count;
            }
    ASSERT_GT(count, 0u);
    EXPECT_NEAR((x0 + x1) / 2, cx + 0.5f, 1.0f);
    EXPECT_NEAR((y0 + y1) / 2, cy + 0.5f, 1.0f);

    FrameKeyMsg key = {GM_MAP_WORLD_KEY_ZOOM, 0, 0};
    FrameSendInternal(Frame::FromId(map), FRAME_MSG_KEY_DOWN, &key, nullptr);
    for (uint32_t frame = 0; frame < 200 && info.state != GM_MAP_WORLD_ZOOMED_OUT; ++frame) {
        DrawFrame();
        ASSERT_TRUE(GmMapWorldGetInfo(map, &info));
    }
    ASSERT_EQ(info.state, GM_MAP_WORLD_ZOOMED_OUT);
    DrawFrame();
    EXPECT_EQ(0.0f, view->Amount());
    EXPECT_TRUE(drawn(view->SatelliteModel()));
    view->Chunks().ForDrawn([&](const GmMapChunk& chunk, float) {
        EXPECT_FALSE(drawn(reinterpret_cast<HGrModel>(chunk.model)));
    });
    FrameDestroy(map);
}

// The spots the player visited on the current map: a sprite on each visited cell's spot, drawn
// over the chunks; the sprites are built again only when the player steps into another cell.
TEST_F(GmMapViewMesaTest, TheTrailMarksEveryVisitedSpotOfTheCurrentMap) {
    static std::vector<uint16_t> s_grid;
    constexpr uint32_t COLUMNS = 84, ROWS = 84;  // 1000 world-map pixels of 12 each
    s_grid.assign(COLUMNS * ROWS, 0);
    // Three spots with offsets inside their cells (bits 0-5 across, 6-11 up, in 63rds; bit 15 set).
    struct Spot {
        uint32_t column, row;
        uint16_t value;
    };
    const Spot spots[] = {
        {25, 66, 0x8000 | 31 << 6 | 31}, {27, 66, 0x8000 | 0 << 6 | 63}, {25, 68, 0x8000 | 63 << 6}};
    for (const Spot& spot : spots)
        s_grid[spot.row * COLUMNS + spot.column] = spot.value;
    struct TrailScope {
        TrailScope() {
            GmMapViewSetTrailSource([](uint32_t* columns, uint32_t* rows) -> const uint16_t* {
                *columns = COLUMNS, *rows = ROWS;
                return s_grid.data();
            });
        }
        ~TrailScope() { GmMapViewSetTrailSource(nullptr); }
    } trail;
    constexpr uint32_t SPRITE_COLOR = 0xFF00FF00;
    m_archive.Put(GM_MAP_FILE_FOOTPRINT,
                  GmMapViewTesting::MakePicture("-size 16x16 xc:" + Hex(SPRITE_COLOR)));
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    // The player in an explorable map at picture pixel (1300, 1200), in cell (25, 66) of the grid.
    m_world->observer = false;
    m_world->mapKind = MISSION_MAP_GAME;
    m_game->currentMap = 11;
    m_world->AddToWorld(11, WORLD);
    ConstMission& current = m_world->Row(11);
    current.type = 2;
    current.rect2[0] = 1000, current.rect2[1] = 1000, current.rect2[2] = 2000, current.rect2[3] = 2000;
    m_world->mapRect = {0, 0, 96000, 96000};
    m_game->hasPlayer = true;
    m_game->player = {96 * 300, 96000 - 96 * 200};

    const HFrame map = FrameCreate(0, GM_MAP_WORLD_STYLE, GM_MAP_WORLD_CHILD, GmMapWorldProc,
                                   reinterpret_cast<void*>(uintptr_t(WORLD)), nullptr);
    FrameSetRect(map, {0, 0}, FrameGetScreenRect());
    const GmMapView* view = GmMapWorldGetView(map);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->TrailShown());
    const uint32_t rect[4] = {1000, 1000, 2000, 2000};
    bool drawn = false;
    for (uint32_t frame = 0; frame < 400 && !drawn; ++frame) {
        DrawFrame();
        drawn = true;
        for (const Spot& spot : spots) {
            uint32_t column, row;
            ASSERT_TRUE(
                Pixel(map, GmMapFootprintPoint(rect, spot.column, spot.row, spot.value), &column, &row));
            drawn &= Near(At(column, row), SPRITE_COLOR, 8);
        }
    }
    ASSERT_EQ(3u, view->FootprintPoints().Count());
    for (uint32_t i = 0; i < 3; ++i) {
        const Vec2 want = GmMapFootprintPoint(rect, spots[i].column, spots[i].row, spots[i].value);
        const Vec2& got = view->FootprintPoints()[i];  // row by row, each from its left
        EXPECT_NEAR(want.x, got.x, 1e-3f) << i;
        EXPECT_NEAR(want.y, got.y, 1e-3f) << i;
        uint32_t column, row;
        ASSERT_TRUE(Pixel(map, want, &column, &row));
        EXPECT_TRUE(Near(At(column, row), SPRITE_COLOR, 8))
            << std::hex << At(column, row) << " at spot " << i;
    }
    {
        const TArray<HGrModel>& list = view->RenderList();
        EXPECT_NE(std::find(list.Ptr(), list.Ptr() + list.Count(), view->FootprintModel()),
                  list.Ptr() + list.Count());
    }
    // A spot visited while the player stays in his cell waits for his next cell.
    s_grid[67 * COLUMNS + 26] = 0x8000;
    DrawFrame();
    EXPECT_EQ(3u, view->FootprintPoints().Count());
    m_game->player = {96 * 315, 96000 - 96 * 200};
    for (uint32_t frame = 0; frame < 50 && view->FootprintPoints().Count() != 4; ++frame)
        DrawFrame();
    EXPECT_EQ(4u, view->FootprintPoints().Count());
    FrameDestroy(map);
}

// The frontier world gets one ribbon model per faction once two maps of opposite sides stand in
// it, and rebuilds them when the territories change; other worlds get none.
TEST_F(GmMapViewMesaTest, TheFrontierWorldHasOneRibbonPerFaction) {
    ASSERT_NO_FATAL_FAILURE(Start(WIDTH, HEIGHT));
    // Mirrored pairs of maps of either side, close enough that each side's influence reaches the
    // other's ribbon.
    uint32_t mapId = 10;
    for (const uint32_t y : {1000u, 1080u, 1180u, 1260u})
        for (const uint32_t side : {0u, 1u}) {
            m_world->AddToWorld(mapId, GM_MAP_FRONTIER_WORLD);
            m_world->Row(mapId).mapX = side ? 2062 : 1937;
            m_world->Row(mapId).mapY = y;
            m_world->Row(mapId).value11 = side;
            ++mapId;
        }
    {
        GmMapView view(GM_MAP_FRONTIER_WORLD, 0);
        EXPECT_EQ(2u, view.FrontierModels().Count());
        for (uint32_t id = 11; id < mapId; id += 2)
            m_world->Row(id).value11 = 4;  // turned neutral: one side alone has no border
        view.RebuildFrontier();
        EXPECT_EQ(0u, view.FrontierModels().Count());
    }
    GmMapView other(WORLD, 0);
    EXPECT_EQ(0u, other.FrontierModels().Count());
}

}  // namespace GmMapViewMesa
