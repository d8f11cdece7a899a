// The loading screen: its picture by the destination's kind, its progress texts by download stage,
// one screen at a time, and the fade once the map is ready.
#include "Game/Ui/Loading/LdFrame.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrDdi.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "tools/UiStartFiles.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the coded text into a string of its own, since a progress text is a scratch one that a
// later encode may reuse. Null becomes an empty string, so a stage without a text compares equal
// to u"".
std::u16string LdCoded(CodedString coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

TEST(LdFrameTextTest, PicturesByKindAndTextsByStage) {
    Testing::PropScope props;
    struct Picture {
        uint32_t kind;
        uint32_t file;
    };
    // Both edges of the table: 26 is its last kind and 27 the first beyond it. 0xFFFFFFFF shows
    // that a huge kind falls back to the first picture too instead of indexing past the end.
    for (const Picture& p : {Picture{0, 134761}, Picture{1, 134767}, Picture{12, 205497}, Picture{26, 369352},
                             Picture{27, 134761}, Picture{0xFFFFFFFF, 134761}}) {
        EXPECT_EQ(p.file, LdFrameGetPictureFile(p.kind)) << p.kind;
    }
    struct Stage {
        uint32_t stage;
        uint32_t bytes;
        uint32_t rate;
        std::u16string text;
    };
    // A kilobyte is 1024 bytes here, but a megabyte is 1000 of those: 1536000 bytes are 1500 KB,
    // passed as 1 and 5. The smaller 512000 stays in whole kilobytes, 500, under text 681. A rate
    // of 50000 is 48.8 KB and comes out as 49, so it is not cut down. The 0xFFFFFFFF row expects a
    // rate of 4194304, which rounding in a sum that wraps at 32 bits could not give.
    const Stage stages[] = {
        {0, 5, 5, LdCoded(TextEncodeId(680))},
        {2, 512000, 50000,
         LdCoded(TextEncode(681, TEXT_PARAM_NUM1, 500u, TEXT_PARAM_NUM2, 49u, TEXT_PARAM_END))},
        {2, 1536000, 50000,
         LdCoded(TextEncode(682, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM2, 5u, TEXT_PARAM_NUM3, 49u,
                            TEXT_PARAM_END))},
        {2, 0xFFFFFFFF, 0xFFFFFFFF,
         LdCoded(TextEncode(682, TEXT_PARAM_NUM1, 4194u, TEXT_PARAM_NUM2, 3u, TEXT_PARAM_NUM3, 4194304u,
                            TEXT_PARAM_END))},
        {3, 0, 0, LdCoded(TextEncodeId(683))},
        {5, 0, 0, LdCoded(TextEncodeId(685))},
        {1, 0, 0, u""},
        {6, 0, 0, u""},
    };
    // Three rows share stage 2, so the message adds the bytes to tell which of them failed.
    for (const Stage& s : stages)
        EXPECT_EQ(s.text, LdCoded(LdFrameGetProgressText(s.stage, s.bytes, s.rate)))
            << s.stage << " " << s.bytes;
}

class LdFrameTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Each test starts from the same fixed time instead of the machine's.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    }
};

TEST_F(LdFrameTest, OneScreenAtATimeFadingOutOnceTheMapIsReady) {
    LdFrameCreateParam param = {12, 0, 0};
    const HFrame loading = FrameCreate(m_parent, 0x80, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading, LdFrameGet());
    // Code 7 belongs to no child, so the codes are listed rather than counted through.
    for (uint32_t code :
         {LD_FRAME_CHILD_BAND, LD_FRAME_CHILD_SERVER, LD_FRAME_CHILD_BAR, LD_FRAME_CHILD_NAME,
          LD_FRAME_CHILD_PROGRESS, LD_FRAME_CHILD_TIME, LD_FRAME_CHILD_BACKGROUND, LD_FRAME_CHILD_BORDER}) {
        EXPECT_TRUE(FrameGetChild(loading, code)) << code;
    }
    // The server's line exists from the start but stays hidden until there is an address to show.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(loading, LD_FRAME_CHILD_SERVER)));
    FrameMsgHdr hdr = {loading, FRAME_MSG_CREATE, nullptr, 0, 0, 0};
    // A second create message, sent straight to the frame procedure while the first screen still
    // lives, has to trip the assert on the number of screens.
    EXPECT_ASSERT(LdFrameProc(hdr, nullptr, nullptr), "!count++");
    Tick();
    FrameSendMsg(loading, LD_FRAME_MSG_DONE, nullptr, nullptr);
    Tick(0.75f);
    // The fade lasts LD_FRAME_FADE_SECONDS, so 0.75 of its 1.5 seconds leaves half the opacity.
    EXPECT_NEAR(0.5f, FrameGetOpacity(loading), 0.05f);
    FrameDestroy(loading);
    EXPECT_EQ(0u, LdFrameGet());
}

// Under the served forms the destination's name and the server's address each have a place of
// their own on the screen, clear of each other (and of the bar and its text once they are measured).
TEST_F(LdFrameTest, TheNameAndTheServerAreLaidOutApartByTheForm) {
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    LdFrameCreateParam param = {12, 0, 0};
    const HFrame loading = FrameCreate(m_parent, 0x80, 0, LdFrameProc, &param, u"Loading");
    ASSERT_TRUE(loading);
    FrameSetRect(loading, {0, 0}, {1000, 800});
    // The server's line starts hidden; it is shown before the layout runs so that it is checked as
    // the player would see it beside the name.
    FrameShow(FrameGetChild(loading, LD_FRAME_CHILD_SERVER), true);
    FrameLayoutRun();
    const Rect outer = FrameGetFrameRect(loading);
    std::vector<std::pair<uint32_t, Rect>> placed;
    for (const uint32_t code :
         {LD_FRAME_CHILD_NAME, LD_FRAME_CHILD_SERVER, LD_FRAME_CHILD_BAR, LD_FRAME_CHILD_PROGRESS}) {
        const Rect r = FrameGetFrameRect(FrameGetChild(loading, code));
        // The bar and the progress text may still have an empty rectangle here and are then passed
        // over. The name and the server get no such exception: an empty rectangle fails the checks
        // below.
        if (code != LD_FRAME_CHILD_NAME && code != LD_FRAME_CHILD_SERVER && (r.x0 == r.x1 || r.y0 == r.y1))
            continue;
        EXPECT_LT(r.x0, r.x1) << code;
        EXPECT_LT(r.y0, r.y1) << code;
        EXPECT_TRUE(r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1) << code;
        // Two rectangles overlap when each starts before the other ends, on both axes. The
        // comparisons are strict, so neighbours sharing an edge pass: spans 0 to 10 and 10 to 20
        // fail at 10 < 10. Checking against those placed so far covers each pair once.
        for (const auto& [other, o] : placed)
            EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                << "child " << code << " over child " << other;
        placed.push_back({code, r});
    }
    for (const uint32_t code : {LD_FRAME_CHILD_NAME, LD_FRAME_CHILD_SERVER})
        EXPECT_TRUE(FrameIsPlacedByForm(FrameGetChild(loading, code))) << code;
    FrameDestroy(loading);
    FrameFormsReset();
}

// On a device: the frame rate is held at 60 in both modes while the screen lives and given back
// after; a device that refuses the picture's material leaves the screen without background.
using LdFrameDeviceTest = DlgTesting::DlgGrTest;

TEST_F(LdFrameDeviceTest, TheFrameRateIsHeldWhileTheScreenLivesAndARefusedPictureIsLeftOut) {
    // A rate other than 60 in both modes, so that the hold and the return to the old value can
    // each be seen.
    SetBoth(GR_METRIC_FRAME_RATE, 144);
    // The destination's picture, as placeholder art under the picture's file id.
    s_archive->Put(LdFrameGetPictureFile(0), UiTesting::ArtFiles()[0].second);
    // Set before the screen is created: the log is checked ahead of the first tick, so the refusal
    // has to come during creation.
    m_recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
    Testing::LogCapture log;
    LdFrameCreateParam param = {MISSIONS, 0, 0};
    const HFrame loading = FrameCreate(m_parent, 0x80, 0, LdFrameProc, &param, u"Loading");
    EXPECT_EQ(60u, Metric(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE));
    EXPECT_EQ(60u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE));
    EXPECT_TRUE(log.Contains("refuses the background material"))
        << (log.Lines().empty() ? "" : log.Lines().back().text);
    // The background child is still made; the refusal costs the screen its picture, not the child.
    EXPECT_TRUE(FrameGetChild(loading, LD_FRAME_CHILD_BACKGROUND));
    Tick();
    FrameDestroy(loading);
    EXPECT_EQ(144u, Metric(GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE));
    EXPECT_EQ(144u, Metric(GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE));
    m_recorder.failTypes.clear();
}

}  // namespace
