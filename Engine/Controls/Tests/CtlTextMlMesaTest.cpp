// Mark-up text and the message box on a GL ES device on llvmpipe: the images of a mark-up page
// (solid-colour art that ImageMagick writes) float left and right and its list items get their
// bullets, each on its pixels; a message box's buttons stand at its right edge at both widths.
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/Tests/CtlMesaProbe.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Testing/Process.h"

#include <string>
#include <vector>

namespace {

class CtlTextMlMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void TearDown() override {
        CtlTextMlSetBullet(nullptr, {}, {}, {}, {});
        FrameMesaTest::TearDown();
    }
    // An 8 x 8 image file of one colour, written by ImageMagick.
    std::u16string Art(const std::string& name, const char* colour) {
        const std::string path = m_dir.File(name);
        const Testing::ProcessResult run = Testing::RunProcess(
            {"/usr/bin/convert", "-size", "8x8", std::string("xc:") + colour, "BMP3:" + path});
        EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
        return std::u16string(path.begin(), path.end());
    }
    // The decoded text arrives as the frame system delivers it.
    void Decoded(HFrame frame, const char16_t* text) {
        FrameTextDecoded decoded = {0, text};
        FrameSendInternal(Frame::FromId(frame), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
    }
    Testing::TempDir m_dir;
};

TEST_F(CtlTextMlMesaTest, FloatingImagesAndListBulletsLandOnTheirPixels) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    const GrColor back = 0xFF000000u;
    Background(back);
    const std::u16string red = Art("red.bmp", "#FF0000");
    const std::u16string green = Art("green.bmp", "#00FF00");
    const std::u16string blue = Art("blue.bmp", "#0000FF");
    CtlTextMlSetBullet(blue.c_str(), {8, 8}, {0, 0}, {16, 16}, {0, 3});
    const HFrame page = FrameCreate(0, 0, 2, CtlTextMlProc, nullptr, nullptr);
    FrameSetRect(page, {100, 100}, {400, 300});
    const char16_t* images[] = {red.c_str(), green.c_str()};
    CtlTextMlSetCodedTextImages(page, u"\x0101", 2, images);
    Decoded(page, u"<img=0 size=(40,30)><img=1 size=(20,50) halign=right><li></li><li>");
    FrameLayoutRun();
    DrawFrame();
    DrawFrame();

    // The left image at the top-left corner, the right one at the top-right; each list item breaks
    // the line (one line height down) and puts its bullet 2.5 line heights - 16 in from the left edge
    // beside the left image, 16 high from the line's top less the offset of 3.
    const float line = FrameGetFontHeight(page);
    const float bulletX = 100 + 40 + 2.5f * line - 16;
    const float firstTop = 400 - line + 3;
    ExpectPicture({{{100, 370, 140, 400}, 0xFFFF0000u},
                   {{480, 350, 500, 400}, 0xFF00FF00u},
                   {{bulletX, firstTop - 16, bulletX + 16, firstTop}, 0xFF0000FFu},
                   {{bulletX, firstTop - line - 16, bulletX + 16, firstTop - line}, 0xFF0000FFu}},
                  back);
    // The picture file as ImageMagick reads it: one pixel inside each edge of the left image and of
    // the first bullet, and one outside.
    const std::vector<Vec2> points = {{100.5f, 370.5f},
                                      {139.5f, 399.5f},
                                      {140.5f, 385.5f},
                                      {100.5f, 369.5f},
                                      {bulletX + 0.5f, firstTop - 0.5f},
                                      {bulletX - 0.5f, firstTop - 0.5f},
                                      {bulletX + 15.5f, firstTop - 15.5f}};
    const std::vector<GrColor> expected = {0xFFFF0000u, 0xFFFF0000u, back,       back,
                                           0xFF0000FFu, back,        0xFF0000FFu};
    std::string error;
    const std::vector<GrColor> read =
        CtlTesting::ReadWithImageMagick(m_pixels, m_width, m_height, points, m_dir.File("page.bmp"), &error);
    EXPECT_EQ(expected, read) << error;
    FrameDestroy(page);
}

}  // namespace
