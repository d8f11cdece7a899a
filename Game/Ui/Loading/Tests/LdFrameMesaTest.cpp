// The loading screen on a GL ES device on llvmpipe: the destination's picture fills the screen
// behind the progress bar.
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

}  // namespace
