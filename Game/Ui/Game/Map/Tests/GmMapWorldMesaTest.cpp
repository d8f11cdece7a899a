// The world map drawn on a GL ES device on llvmpipe: a zoomed-out fixture world whose maps have no
// image rule, so that each tag shows the one-colour block, centred on its tag point.
#include "Base/Rtl/Exe/File.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapInfo.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Game/Map/Tests/GmMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapTagFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class GmMapWorldMesaTest : public UiTesting::UiArtMesaTest {
protected:
    GmMapTesting::WorldScope m_world;
    GmMapTagTesting::TagStateScope m_tags;
    GmMapWorldTesting::GameScope m_game;
    GmMapViewTesting::ExploredScope m_explored;
};

constexpr uint32_t WORLD = 6;

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;  // pixel centres, y upward
    uint32_t count = 0;
};

TEST_F(GmMapWorldMesaTest, ZoomedOutTagsAreCentredOnTheirPoints) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    m_world->observer = true;
    // Four maps of a world whose art has no image rule, well apart on a 4096 x 3072 picture.
    const uint32_t maps[] = {10, 11, 12, 13};
    const uint32_t points[][2] = {{700, 600}, {2900, 800}, {1500, 2300}, {3400, 2600}};
    for (uint32_t i = 0; i < 4; ++i) {
        m_world->AddToWorld(maps[i], WORLD);
        ConstMission& row = m_world->Row(maps[i]);
        row.type = 3;
        row.mapX = points[i][0];
        row.mapY = points[i][1];
        m_world->unlocked.SetBit(maps[i]);
    }
    const HFrame map = FrameCreate(0, GM_MAP_WORLD_STYLE, GM_MAP_WORLD_CHILD, GmMapWorldProc,
                                   reinterpret_cast<void*>(uintptr_t(WORLD)), nullptr);
    const Vec2 screen = FrameGetScreenRect();
    FrameSetRect(map, {0, 0}, screen);
    DrawFrame();
    DrawFrame();
    GmMapWorldInfo info = {};
    ASSERT_TRUE(GmMapWorldGetInfo(map, &info));
    ASSERT_EQ(info.state, GM_MAP_WORLD_ZOOMED_OUT);
    const float sx = 512 / screen.x, sy = 384 / screen.y;
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec2 at = GmMapWorldWorldToFrame(map, {float(points[i][0]), float(points[i][1])});
        const float cx = at.x * sx, cy = at.y * sy;
        // The block's pixels near the expected centre: 64 frame units at the zoomed-out scale 1.
        Box box;
        for (int32_t dy = -48; dy <= 48; ++dy) {
            for (int32_t dx = -48; dx <= 48; ++dx) {
                const int32_t column = int32_t(std::floor(cx)) + dx, up = int32_t(std::floor(cy)) + dy;
                if (column < 0 || column >= 512 || up < 0 || up >= 384)
                    continue;
                if (At(uint32_t(column), uint32_t(383 - up)) != GM_MAP_TAG_COLOR)
                    continue;
                box.x0 = std::min(box.x0, column + 0.5f), box.x1 = std::max(box.x1, column + 0.5f);
                box.y0 = std::min(box.y0, up + 0.5f), box.y1 = std::max(box.y1, up + 0.5f);
                ++box.count;
            }
        }
        ASSERT_GT(box.count, 0u) << "map " << maps[i];
        EXPECT_NEAR((box.x0 + box.x1) / 2, cx, 1.0f) << "map " << maps[i];
        EXPECT_NEAR((box.y0 + box.y1) / 2, cy, 1.0f) << "map " << maps[i];
        EXPECT_NEAR(box.x1 - box.x0 + 1, 64 * sx, 1.0f) << "map " << maps[i];
        EXPECT_EQ(box.count, uint32_t(std::lround((box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1))))
            << "one solid block";
    }
    FrameDestroy(map);
}

// A place's panel shows the map's picture where the picture goes, inside the rim of its frame: the
// middle of the picture's frame is the picture's own colour, not the frame's art over it.
TEST_F(GmMapWorldMesaTest, APlacesPanelShowsTheMapsPictureInsideItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    m_world->observer = true;
    // A map of the game's table that has a picture, the picture served as the local server serves
    // it, and the panel laid out by the served forms.
    uint32_t map = 1;
    while (map < MISSIONS && !ConstMissionGetClientData(map)->imageFileId)
        ++map;
    ASSERT_LT(map, MISSIONS);
    m_world->AddToWorld(map, WORLD);
    m_archive.Put(ConstMissionGetClientData(map)->imageFileId, UiArt::MapPictureFile(map));
    m_archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    // A guild hall's panel: the picture without the district chooser.
    m_world->Row(map).type = 4;
    GmMapInfoCreate create = {map, 0, 0};
    const HFrame panel = FrameCreate(0, 0, 5, GmMapInfoProc, &create, nullptr);
    FrameSetRect(panel, {100, 60}, {300, 250});
    FrameLayoutRun();
    const HFrame thumb = FrameGetChild(panel, GM_MAP_INFO_CHILD_THUMB);
    ASSERT_TRUE(thumb);
    const Rect r = FrameGetFrameRect(thumb);
    ASSERT_LT(r.x0 + 40, r.x1);
    const uint32_t picture = UiArt::LoadingPictureColor(map, 0.5f, 0.5f);
    const auto close = [](uint32_t a, uint32_t b) {
        for (uint32_t shift = 0; shift < 24; shift += 8)
            if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    const Vec2 middle = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    DrawFrame();
    for (int i = 0; i < 100 && !close(AtPoint(middle.x, middle.y), picture); ++i)
        DrawFrame();
    EXPECT_TRUE(close(AtPoint(middle.x, middle.y), picture))
        << std::hex << AtPoint(middle.x, middle.y) << ", the picture's " << picture;
    FrameDestroy(panel);
    FrameFormsReset();
}

}  // namespace
