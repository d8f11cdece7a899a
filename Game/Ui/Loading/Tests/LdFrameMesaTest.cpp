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

}  // namespace
