// The loading screen on a GL ES device on llvmpipe: the destination's picture fills the screen
// behind the progress bar.
#include "Engine/Map/Map.h"
#include "Engine/Sound/Sound.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Loading/LdFrame.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiInput.h"
#include "Testing/LogCapture.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <cstdlib>

namespace {

class LdFrameMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        // The default loading picture: placeholder art of one cell, one colour over the whole texture.
        for (const UiArt::Spec& spec : UiArt::Specs()) {
            if (spec.width == spec.cellWidth && spec.height == spec.cellHeight && !spec.hollow && !m_art) {
                m_art = &spec;
                m_archive.Put(LdFrameGetPictureFile(0), UiArt::File(spec));
            }
        }
        ASSERT_TRUE(m_art);
    }
    void TearDown() override { UiArtMesaTest::TearDown(); }

    const UiArt::Spec* m_art = nullptr;
    Testing::LogCapture m_log;
};

TEST_F(LdFrameMesaTest, ThePictureOfADestinationWithoutOneFillsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    Background(0xFF000000u);
    LdFrameCreateParam param = {MISSIONS, 0, 0};
    const HFrame loading = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    DrawFrame();
    DrawFrame();
    for (const auto& line : m_log.Lines()) {
        if (line.text.find("Loading screen") != std::string::npos)
            ADD_FAILURE() << line.text;
    }
    const uint32_t picture = UiArt::CellColor(m_art->fileId, 0);
    EXPECT_EQ(picture, AtPoint(320, 300));
    EXPECT_EQ(picture, AtPoint(40, 440));
    FrameDestroy(loading);
    DrawFrame();
}

// The local server's picture of a destination without one of its own: a landscape stretched from
// its texture over the whole screen, its sky under the border's top band, its land above the bottom
// band.
TEST_F(LdFrameMesaTest, TheServedDefaultPictureShowsItsSkyAboveItsLand) {
    m_archive.Put(LdFrameGetPictureFile(0), UiArt::LoadingPictureFile(0));
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    Background(0xFF000000u);
    LdFrameCreateParam param = {MISSIONS, 0, 0};
    const HFrame loading = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    const Vec2 screen = FrameGetScreenRect();
    // Frame units grow upwards; the picture's v from its top.
    const auto shown = [&](float u, float v) { return AtPoint(screen.x * u, screen.y * (1 - v)); };
    const auto near = [](uint32_t a, uint32_t b) {
        for (uint32_t shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 6)
                return false;
        return true;
    };
    const struct {
        float u, v;
        const char* what;
    } points[] = {{0.5f, 0.3f, "the sky under the border's top band"},
                  {0.05f, 0.5f, "the mountains in the middle"},
                  {0.5f, 0.78f, "the land above the band"}};
    DrawFrame();
    for (uint32_t i = 0; i < 100 && !near(shown(0.5f, 0.3f), UiArt::LoadingPictureColor(0, 0.5f, 0.3f)); ++i)
        DrawFrame();
    for (const auto& p : points)
        EXPECT_TRUE(near(UiArt::LoadingPictureColor(0, p.u, p.v), shown(p.u, p.v)))
            << p.what << ": " << std::hex << shown(p.u, p.v) << ", not "
            << UiArt::LoadingPictureColor(0, p.u, p.v);
    EXPECT_FALSE(near(shown(0.5f, 0.3f), shown(0.5f, 0.78f)));
    FrameDestroy(loading);
    DrawFrame();
}

// A picture the downloads have not brought yet leaves the screen without one until it arrives, and
// the log says which file it waits for.
TEST_F(LdFrameMesaTest, APictureNotInTheArchiveYetIsNamedInTheLog) {
    m_archive.Remove(LdFrameGetPictureFile(0));
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    LdFrameCreateParam param = {MISSIONS, 0, 0};
    const HFrame loading = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    DrawFrame();
    size_t named = 0;
    for (const auto& line : m_log.Lines())
        named += line.text.find("picture " + std::to_string(LdFrameGetPictureFile(0)) +
                                " is not in the archive") != std::string::npos;
    EXPECT_EQ(1u, named);
    FrameDestroy(loading);
    DrawFrame();
}

// Travel within a map: the background is the map just left as the player last saw it, captured
// from the back buffer (640 x 480 into a 1024 x 512 texture) and drawn over the whole screen in
// place of the destination's picture; without a map, or towards map 855, the picture shows.
TEST_F(LdFrameMesaTest, TheMapJustLeftIsTheBackgroundWhenTheTravelAsksForIt) {
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    const uint32_t picture = UiArt::CellColor(m_art->fileId, 0);
    const GrColor seen = 0xFF3366CCu;
    ASSERT_NE(seen, picture);
    struct Case {
        const char* what;
        bool map;
        uint32_t destination;
        uint32_t snapshot;
        uint32_t expected;
    };
    for (const Case& c :
         {Case{"snapshot", true, MISSIONS, 1, seen}, Case{"no flag", true, MISSIONS, 0, picture},
          Case{"to map 855", true, LD_FRAME_NO_MAP, 1, picture},
          Case{"no map", false, MISSIONS, 1, picture}}) {
        // What the player last saw, left in the back buffer by the last frame drawn.
        const HFrame world = Background(seen);
        DrawFrame();
        if (c.map) {
            ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        }
        FrameDestroy(world);
        const HFrame black = Background(0xFF000000u);
        LdFrameCreateParam param = {c.destination, c.snapshot, 0};
        const HFrame loading = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, u"Loading");
        ASSERT_TRUE(loading);
        // A picture read from the archive shows once its texture has arrived.
        DrawFrame();
        for (uint32_t i = 0; i < 100 && AtPoint(320, 300) != c.expected; ++i)
            DrawFrame();
        EXPECT_EQ(c.expected, AtPoint(320, 300)) << c.what;
        EXPECT_EQ(c.expected, AtPoint(40, 440)) << c.what;
        EXPECT_EQ(c.expected, AtPoint(500, 250)) << c.what;
        FrameDestroy(loading);
        FrameDestroy(black);
        if (MapIsCreated())
            MapClose();
        DrawFrame();
    }
    for (const auto& line : m_log.Lines()) {
        if (line.text.find("Loading screen") != std::string::npos)
            ADD_FAILURE() << line.text;
    }
}

// The band lies along the bottom of the screen in its art over the picture; the progress bar
// stands above it and fills from the left as the percentage grows.
TEST_F(LdFrameMesaTest, TheBandAndTheBarStandAtTheBottomOverThePicture) {
    constexpr uint32_t BAND_ART = 205453;
    ASSERT_NO_FATAL_FAILURE(Start(640, 480));
    Background(0xFF000000u);
    LdFrameCreateParam param = {MISSIONS, 0, 0};
    const HFrame loading = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    const uint32_t picture = UiArt::CellColor(m_art->fileId, 0);
    const uint32_t bandColour = UiArt::CellColor(BAND_ART, 0);
    const HFrame band = FrameGetChild(loading, LD_FRAME_CHILD_BAND);
    const HFrame bar = FrameGetChild(loading, LD_FRAME_CHILD_BAR);
    ASSERT_TRUE(band);
    ASSERT_TRUE(bar);
    DrawFrame();
    const Rect b = FrameGetFrameRect(band);
    const Vec2 screen = FrameGetScreenRect();
    EXPECT_FLOAT_EQ(0.0f, b.y0);
    EXPECT_NEAR(screen.y * 0.13020833f, b.y1 - b.y0, 1.0f);
    EXPECT_FLOAT_EQ(screen.x, b.x1 - b.x0);
    for (uint32_t i = 0; i < 100 && (AtPoint(20, b.y1 - 4) != bandColour || AtPoint(320, 300) != picture);
         ++i)
        DrawFrame();
    // Away from the bar: the band's left end and right end, just inside its top edge.
    EXPECT_EQ(bandColour, AtPoint(4, b.y1 - 4));
    EXPECT_EQ(bandColour, AtPoint(screen.x - 4, b.y1 - 4));
    EXPECT_EQ(picture, AtPoint(4, b.y1 + 4)) << "the picture above the band";
    EXPECT_EQ(picture, AtPoint(320, 300));

    // The bar stands over the band, low and centred, in its frame's art (a rim round the fill),
    // with the band on both sides of it; it takes the percentage.
    constexpr uint32_t BAR_FRAME_ART = 205424;
    const Rect r = FrameGetFrameRect(bar);
    ASSERT_LT(r.x0, r.x1);
    ASSERT_LT(r.y0, r.y1);
    EXPECT_GT(r.y0, b.y0);
    EXPECT_LT(r.y1, b.y1) << "the bar stands within the band";
    EXPECT_NEAR(screen.x / 2, (r.x0 + r.x1) / 2, 1.0f);
    const float middle = (r.y0 + r.y1) / 2;
    // The rim lies at the bar's ends, its art's own colour (within a step of filtering).
    const auto near = [](uint32_t a, uint32_t b) {
        for (uint32_t shift = 0; shift < 32; shift += 8)
            if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    bool rim = false;
    for (float x = r.x0 - 3.5f; x < r.x0 + 8; x += 0.5f)
        rim = rim || near(AtPoint(x, middle), UiArt::CellColor(BAR_FRAME_ART, 0));
    EXPECT_TRUE(rim) << "the frame's rim at the bar's left end";
    EXPECT_EQ(bandColour, AtPoint(r.x0 - 8, middle));
    EXPECT_EQ(bandColour, AtPoint(r.x1 + 8, middle));
    for (const uint32_t percent : {0u, 50u, 100u}) {
        FrameSendMsg(bar, 91, reinterpret_cast<void*>(uintptr_t(percent)), nullptr);
        uint32_t current = 0;
        FrameSendMsg(bar, 86, nullptr, &current);
        EXPECT_EQ(percent, current);
    }
    FrameDestroy(loading);
    DrawFrame();
}

}  // namespace
