// Icons, tabards and map thumbnails drawn on a GL ES device on llvmpipe: a composed skill cell and
// its dimmed twin, a cape turned into the emblem's rectangle, the default and the missing map
// picture.
#include "Engine/Controls/Ctl.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiInput.h"
#include "Testing/GrProbe.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class UiIconMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override { UiArtMesaTest::SetUp(); }
    void TearDown() override {
        UiIconShutdown();
        UiTabardShutdown();
        CompositeShutdown();
        UiArtMesaTest::TearDown();
    }
    // The spread between the strongest and weakest channel: what saturation leaves.
    static int32_t Spread(GrColor c) {
        const int32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    }
    static bool Near(GrColor a, GrColor b, int32_t tolerance) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    }
};

// An overlay strip of five 56 x 56 frames (an 8-texel ring of its own colour each, open inside)
// and a one-colour hidden-skill picture, written as TGA files.
constexpr GrColor RING = 0xFF3070D0u;
constexpr GrColor PICTURE = 0xFFE0A020u;
constexpr GrColor ICON = 0xFF20C040u;
constexpr GrColor ICON_RIGHT = 0xFFC02080u;
std::string Tga(uint32_t width, uint32_t height, const std::function<GrColor(uint32_t, uint32_t)>& texel) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const GrColor c = texel(x, y);
            memcpy(&pixels[(size_t(y) * width + x) * 4], &c, 4);
        }
    }
    Testing::TempDir dir;
    const std::string file = dir.File("art.tga");
    const uint8_t* levels[1] = {pixels.data()};
    if (!GrImageSaveFile(Testing::Wide(file).c_str(), levels, nullptr, GR_FORMAT_ARGB_8888, {width, height},
                         1))
        return {};
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three cells of each list form, the small one in the row at y 100 and the large one in the row at
// y 200, at x 100, 200 and 300: the hidden-skill picture inside the frame overlay, the same with
// the picture dimmed under it, and a skill's own icon cut from its fourth texel.
TEST_F(UiIconMesaTest, AComposedSkillCellShowsItsPictureInsideTheOverlayAndDimsWhenAsked) {
    m_archive.Put(UI_ICON_SKILL_OVERLAY_FILE, Tga(256, 128, [](uint32_t x, uint32_t y) {
                      const uint32_t cx = x % 56, cy = y % 56;
                      const bool ring = cx < 8 || cx >= 48 || cy < 8 || cy >= 48;
                      return ring && x < 224 ? RING : 0u;
                  }));
    m_archive.Put(UI_ICON_HIDDEN_SKILL_FILE, Tga(64, 64, [](uint32_t, uint32_t) { return PICTURE; }));
    // A plain skill's icon, split at its 32nd column: the cell starts at the icon's fourth texel, so
    // the split lands at the cell's 28th.
    uint32_t skill = 1;
    while (skill < SKILL_COUNT &&
           (!ConstSkillGet(skill)->fileId || (ConstSkillGet(skill)->flags & SKILL_FLAG_BAR_LIMIT)))
        ++skill;
    ASSERT_LT(skill, SKILL_COUNT);
    m_archive.Put(ConstSkillGet(skill)->fileId,
                  Tga(64, 64, [](uint32_t x, uint32_t) { return x < 32 ? ICON : ICON_RIGHT; }));
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    UiIconCreateSkillOverlays();
    EXPECT_ASSERT(UiIconCreateSkillOverlays(), "!s_overlaysSkills");
    const struct {
        uint32_t flags;  // of UiIconCreateImageList
        float y;
    } forms[] = {{1, 100}, {0, 200}};
    std::vector<HFrame> cells;
    for (const auto& form : forms) {
        const HFrameImageList list = UiIconCreateImageList(2, form.flags);
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_EQ(i, FrameImageListAllocIndex(list));
        UiIconSetSkillImage(list, 0, 1, UI_ICON_SKILL_HIDDEN);
        UiIconSetSkillImage(list, 1, 1, UI_ICON_SKILL_HIDDEN | UI_ICON_SKILL_DIMMED);
        UiIconSetSkillImage(list, 2, skill, 0);
        for (uint32_t i = 0; i < 3; ++i) {
            CtlImageListImage image = {list, i};
            cells.push_back(FrameCreate(0, 0, uint32_t(cells.size()), CtlImageListProc, &image, nullptr));
            FrameSetRect(cells.back(), {100.0f + 100 * i, form.y}, {56, 56});
        }
        // The list's materials wait for their pages' pictures; the cells are drawn again once they
        // are in.
        for (uint32_t i = 0; i < 3; ++i) {
            Vec2 dims = {}, pos = {};
            const HGrMaterial page = FrameImageListGetImage(list, i, &dims, &pos);
            ASSERT_NE(nullptr, page);
            for (int n = 0; n < 200 && !GrMaterialIsReady(page); ++n)
                DrawFrame();
            ASSERT_TRUE(GrMaterialIsReady(page)) << i;
            HandleClose(reinterpret_cast<HandleRec*>(page));
        }
        FrameImageListClose(list);
    }
    for (HFrame cell : cells)
        FrameInvalidateContent(cell);
    DrawFrame();
    DrawFrame();
    for (const auto& form : forms) {
        SCOPED_TRACE(form.flags ? "small form" : "large form");
        const float y = form.y + 28;
        EXPECT_TRUE(Near(PICTURE, AtPoint(128, y), 8)) << std::hex << AtPoint(128, y);
        EXPECT_TRUE(Near(RING, AtPoint(103, y), 8)) << std::hex << AtPoint(103, y);
        const GrColor dimmed = AtPoint(228, y);
        EXPECT_FALSE(Near(PICTURE, dimmed, 8)) << std::hex << dimmed;
        EXPECT_LT(Spread(dimmed), Spread(PICTURE) / 2) << std::hex << dimmed;
        EXPECT_TRUE(Near(RING, AtPoint(203, y), 8)) << "the overlay stays over the dimmed picture";
        EXPECT_EQ(0xFF000000u, AtPoint(180, y) | 0xFF000000u) << "nothing between the cells";
        // The skill's own icon inside the overlay, cut from its fourth texel on.
        const std::vector<std::pair<float, GrColor>> columns = {
            {320, ICON}, {330, ICON_RIGHT}, {340, ICON_RIGHT}};
        for (const auto& [x, colour] : columns)
            EXPECT_TRUE(Near(colour, AtPoint(x, y), 8)) << std::hex << AtPoint(x, y) << " at " << x;
        EXPECT_TRUE(Near(RING, AtPoint(303, y), 8)) << std::hex << AtPoint(303, y);
    }
}

// A skill cell drawn while its icon's file has not arrived yet shows the icon once it loads, in
// both list forms, without anyone rebuilding the cell: the page's material draws the page texture
// the late blit fills.
TEST_F(UiIconMesaTest, ASkillCellDrawnBeforeItsIconArrivesShowsItOnceItLoads) {
    m_archive.Put(UI_ICON_SKILL_OVERLAY_FILE, Tga(256, 128, [](uint32_t x, uint32_t y) {
                      const uint32_t cx = x % 56, cy = y % 56;
                      return (cx < 8 || cx >= 48 || cy < 8 || cy >= 48) && x < 224 ? RING : 0u;
                  }));
    uint32_t skill = 1;
    while (skill < SKILL_COUNT &&
           (!ConstSkillGet(skill)->fileId || (ConstSkillGet(skill)->flags & SKILL_FLAG_BAR_LIMIT)))
        ++skill;
    ASSERT_LT(skill, SKILL_COUNT);
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    UiIconCreateSkillOverlays();
    std::vector<HFrame> cells;
    for (uint32_t small : {1u, 0u}) {
        const HFrameImageList list = UiIconCreateImageList(1, small);
        ASSERT_EQ(0u, FrameImageListAllocIndex(list));
        UiIconSetSkillImage(list, 0, skill, 0);
        CtlImageListImage image = {list, 0};
        cells.push_back(FrameCreate(0, 0, uint32_t(cells.size()), CtlImageListProc, &image, nullptr));
        FrameSetRect(cells.back(), {100.0f + 200 * (1 - small), 100}, {56, 56});
        FrameImageListClose(list);
    }
    for (int i = 0; i < 10; ++i)
        DrawFrame();
    for (float x : {128.0f, 328.0f})
        EXPECT_FALSE(Near(ICON, AtPoint(x, 128), 8)) << "no icon before its file arrives";
    m_archive.Put(ConstSkillGet(skill)->fileId, Tga(64, 64, [](uint32_t, uint32_t) { return ICON; }));
    auto shown = [&] { return Near(ICON, AtPoint(128, 128), 8) && Near(ICON, AtPoint(328, 128), 8); };
    for (int n = 0; n < 200 && !shown(); ++n)
        DrawFrame();
    for (float x : {128.0f, 328.0f}) {
        EXPECT_TRUE(Near(ICON, AtPoint(x, 128), 8)) << std::hex << AtPoint(x, 128) << " at " << x;
        EXPECT_TRUE(Near(RING, AtPoint(x - 25, 128), 8)) << std::hex << AtPoint(x - 25, 128) << " at " << x;
    }
    for (HFrame cell : cells)
        FrameDestroy(cell);
}

// A cape painted from team colours over a two-coloured cloth, shown by a tall tabard control, a
// square one and a shaded one: the tall one draws over its whole area, the square one over the
// middle half of its width only; all turn the sideways cape upright.
TEST_F(UiIconMesaTest, ATabardShowsItsCapeTurnedInTheComputedRectangle) {
    const uint32_t cloth = ConstGuildGetShapeFiles(0)[0];
    ASSERT_NE(0u, cloth);
    Testing::TempDir dir;
    const std::string file = dir.File("cloth.dds");
    const std::string command =
        "convert -size 128x128 xc:'#FF2020' -size 128x128 xc:'#2020FF' +append "
        "-define dds:compression=dxt5 -define dds:mipmaps=1 'dds:" +
        file + "' 2>/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::ifstream in(file, std::ios::binary);
    m_archive.Put(cloth, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    // The painter copies the cloth from the compositing cache: it is there before the first draw.
    const HGrTexture loaded = CompositeCacheGetTexture(cloth, 0, nullptr);
    ASSERT_TRUE(Testing::TextureLoadNow(loaded));
    GrTextureClose(loaded);
    const UiTabardSet set = {3, nullptr};
    const HFrame tall = FrameCreate(0, 0, 1, UiTabardProc, const_cast<UiTabardSet*>(&set), nullptr);
    FrameSetRect(tall, {100, 100}, {100, 200});
    const HFrame square = FrameCreate(0, 0, 2, UiTabardProc, const_cast<UiTabardSet*>(&set), nullptr);
    FrameSetRect(square, {300, 100}, {100, 100});
    ASSERT_EQ(UiTabardGetId(tall), UiTabardGetId(square));
    // A shaded one over a shading picture of one half-bright grey.
    m_archive.Put(UI_TABARD_SHADING_FILE, Tga(64, 64, [](uint32_t, uint32_t) { return 0xFF808080u; }));
    const HFrame shaded =
        FrameCreate(0, UI_TABARD_STYLE_SHADED, 3, UiTabardProc, const_cast<UiTabardSet*>(&set), nullptr);
    FrameSetRect(shaded, {420, 100}, {50, 100});
    ASSERT_NE(UiTabardGetId(tall), UiTabardGetId(shaded));
    // The emblem is painted as its cloth arrives; the plain controls are drawn again once it is in.
    // The shaded one is first built inside the drawing, where the device cannot be asked about it:
    // it turns shaded by itself once it can.
    const HGrMaterial material = UiTabardGetMaterial(UiTabardGetId(tall));
    for (int i = 0; i < 200 && !GrMaterialIsReady(material); ++i)
        DrawFrame();
    ASSERT_TRUE(GrMaterialIsReady(material));
    HandleClose(reinterpret_cast<HandleRec*>(material));
    for (HFrame f : {tall, square})
        FrameInvalidateContent(f);
    DrawFrame();
    DrawFrame();
    for (int i = 0; i < 200 && UiTabardGet(UiTabardGetId(shaded))->shadedPending; ++i)
        DrawFrame();
    EXPECT_EQ(nullptr, UiTabardGet(UiTabardGetId(shaded))->shadedPending);
    DrawFrame();
    DrawFrame();
    // The cloth is stored sideways: its left (red) half shows along the y0 edge, its right (blue)
    // half along the y1 edge, each turned by the team colour's hue. The plain material shows the
    // painted colours (not the model's white) and turns the texture a quarter.
    enum Shows { NOTHING, LEFT_HALF, RIGHT_HALF };
    auto shows = [](GrColor c) {
        const uint32_t r = (c >> 16) & 0xFF, b = c & 0xFF;
        if ((c & 0xFFFFFF) == 0)
            return NOTHING;
        if (r > 0x80 && b < 0x40)
            return LEFT_HALF;
        return b > 0x80 ? RIGHT_HALF : Shows(-1);
    };
    const std::vector<std::pair<Vec2, Shows>> probes = {
        // The tall control: the emblem over its whole area.
        {{110, 110}, LEFT_HALF},
        {{190, 110}, LEFT_HALF},
        {{150, 150}, LEFT_HALF},
        {{110, 190}, LEFT_HALF},
        {{190, 190}, LEFT_HALF},
        {{110, 210}, RIGHT_HALF},
        {{150, 250}, RIGHT_HALF},
        {{190, 290}, RIGHT_HALF},
        {{98, 200}, NOTHING},
        {{150, 302}, NOTHING},
        // The square one: the middle half of its width only.
        {{327, 110}, LEFT_HALF},
        {{373, 140}, LEFT_HALF},
        {{327, 190}, RIGHT_HALF},
        {{373, 160}, RIGHT_HALF},
        {{322, 150}, NOTHING},
        {{378, 150}, NOTHING},
    };
    for (const auto& [point, expected] : probes)
        EXPECT_EQ(expected, shows(AtPoint(point.x, point.y)))
            << point.x << ", " << point.y << ": " << std::hex << AtPoint(point.x, point.y);
    // The shaded emblem: the same turned cape, its colours times the half-bright shading, at the
    // same texture coordinates as the tall plain one.
    auto half = [](GrColor c) { return 0xFF000000u | ((c >> 1) & 0x7F7F7F); };
    for (const auto& [at, plain] : {std::pair<Vec2, Vec2>{{445, 125}, {150, 150}}, {{445, 175}, {150, 250}}})
        EXPECT_TRUE(Near(AtPoint(at.x, at.y), half(AtPoint(plain.x, plain.y)), 6))
            << at.y << ": " << std::hex << AtPoint(at.x, at.y) << " " << AtPoint(plain.x, plain.y);
    // The emblem's alpha follows the frame's opacity: at half opacity over black, half the colour.
    const GrColor opaque = AtPoint(150, 150);
    FrameSetOpacity(tall, 0.5f);
    DrawFrame();
    const GrColor faded = AtPoint(150, 150);
    EXPECT_TRUE(Near(faded, 0xFF000000u | ((opaque >> 1) & 0x7F7F7F), 3))
        << std::hex << opaque << " " << faded;
    FrameDestroy(tall);
    FrameDestroy(square);
    FrameDestroy(shaded);
    EXPECT_EQ(0u, UiTabardCount());
}

TEST_F(UiIconMesaTest, AMapWithoutAPictureShowsMagentaAndMapZeroTheDefaultPicture) {
    uint32_t bare = 0;
    for (uint32_t map = 1; map < 883 && !bare; ++map) {
        if (!ConstMissionGetClientData(map)->imageFileId)
            bare = map;
    }
    ASSERT_NE(0u, bare) << "the mission table has a map without a picture";
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    const uint32_t styles = UI_MAP_THUMB_STYLE_NO_FRAME | UI_MAP_THUMB_STYLE_NO_CAPTION;
    const HFrame magenta =
        FrameCreate(0, styles, 1, UiMapThumbProc, reinterpret_cast<void*>(uintptr_t(bare)), nullptr);
    FrameSetRect(magenta, {100, 100}, {120, 120});
    const HFrame standard = FrameCreate(0, styles, 2, UiMapThumbProc, nullptr, nullptr);
    FrameSetRect(standard, {300, 100}, {120, 120});
    FrameSendMsg(standard, UI_MAP_THUMB_MSG_SET_MAP, nullptr, nullptr);
    DrawFrame();
    DrawFrame();
    EXPECT_TRUE(Near(UI_MAP_THUMB_NO_PICTURE, AtPoint(160, 160), 2)) << std::hex << AtPoint(160, 160);
    EXPECT_TRUE(Near(UiArt::CellColor(UI_MAP_THUMB_DEFAULT_FILE, 0), AtPoint(360, 160), 8))
        << std::hex << AtPoint(360, 160);
    EXPECT_EQ(0xFF000000u, AtPoint(250, 160) | 0xFF000000u);
}

}  // namespace
