// Screenshots of a frame drawn on llvmpipe: the JPEG as ImageMagick reads it (the capture's size,
// at least 40 dB from it), the BMP exactly; the world's detail raised for the captured frame and
// put back on every path, a second press while one is pending changing nothing.
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Chat/Tests/ChatFixture.h"
#include "Game/Comm/CommCli.h"
#include "Game/Param/Param.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiScreen.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_notices;

uint32_t NoticeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_COMM_MESSAGE)
        s_notices.push_back(static_cast<const CommUiMessage*>(data)->codedText);
    return FrameDefProc(hdr, data, out);
}

class UiScreenMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        Start(160, 120);
        // Shapes in colours of modest saturation, as a game's frames mostly are: a JPEG keeps the
        // colour at half resolution, so saturated edges alone would measure the format, not the
        // capture.
        Background(0xFF405870);
        const Vec2 screen = FrameGetScreenRect();
        Coloured(0, 0, 0xFFA08070, {screen.x * 0.1f, screen.y * 0.1f}, {screen.x * 0.4f, screen.y * 0.4f});
        Coloured(0, 0, 0xFF607890, {screen.x * 0.6f, screen.y * 0.5f}, {screen.x * 0.3f, screen.y * 0.4f});
        FrameRegisterMsg(FrameCreate(0, 0, 9, NoticeProc, nullptr, nullptr), UI_MSG_COMM_MESSAGE);
        s_notices.clear();
        // The player's own settings, which every path must give back.
        m_saved = {MapGetPref(1), MapGetPref(2), AvPrefsGet(0)};
        MapSetPref(1, 1);
        MapSetPref(2, 0);
        AvPrefsSet(0, 1);
        for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_DETAIL, 2);
    }
    void TearDown() override {
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        MapSetPref(1, m_saved[0]);
        MapSetPref(2, m_saved[1]);
        AvPrefsSet(0, m_saved[2]);
        FrameMesaTest::TearDown();
    }
    void ExpectPlayersSettings() {
        EXPECT_EQ(1u, MapGetPref(1));
        EXPECT_EQ(0u, MapGetPref(2));
        EXPECT_EQ(1u, AvPrefsGet(0));
        for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
            EXPECT_EQ(2u, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_DETAIL)) << "mode " << mode;
        EXPECT_FALSE(UiScreenIsWaiting());
    }
    // The key's press, the frame drawn with the raised detail, then the capture.
    void Shoot() {
        UiScreenPrepare(true);
        DrawFrame();
        UiScreenCapture();
    }
    std::string Picture(const char* name) const { return m_data.File(std::string("Screens/") + name); }
    // The captured pixels as a reference picture for ImageMagick.
    std::string Reference() const {
        const std::string file = m_data.File("reference.bmp");
        std::vector<uint8_t> rgb(size_t(m_width) * m_height * 3);
        uint8_t* rgbBits[] = {rgb.data()};
        const uint8_t* argbBits[] = {reinterpret_cast<const uint8_t*>(m_pixels.data())};
        GrImageBlt(rgbBits, nullptr, GR_FORMAT_RGB_888, argbBits, nullptr, GR_FORMAT_ARGB_8888,
                   {m_width, m_height}, 1, 0);
        EXPECT_TRUE(GrImageSaveFile(Testing::Wide(file).c_str(), rgbBits, nullptr, GR_FORMAT_RGB_888,
                                    {m_width, m_height}, 1));
        return file;
    }
    static std::string Magick(const std::vector<std::string>& args) {
        const Testing::ProcessResult run = Testing::RunProcess(args);
        EXPECT_TRUE(run.exited) << args[0];
        // compare writes its measure to the error stream and exits 1 when the pictures differ.
        return run.out + run.err;
    }

    ChatTesting::CUserData m_data;
    std::vector<uint32_t> m_saved;
};

TEST_F(UiScreenMesaTest, JpegOfTheCapturedFrameWithTheDetailRaisedForItAndPutBack) {
    UiScreenPrepare(true);
    EXPECT_TRUE(UiScreenIsWaiting());
    EXPECT_EQ(3u, MapGetPref(1));
    EXPECT_EQ(3u, MapGetPref(2));
    EXPECT_EQ(3u, AvPrefsGet(0));
    for (uint32_t mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        EXPECT_EQ(0u, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_DETAIL));
    // A second press before the picture is taken saves nothing over the player's settings.
    UiScreenPrepare(true);
    DrawFrame();
    UiScreenCapture();
    ExpectPlayersSettings();

    const std::string jpeg = Picture("vh001.jpg");
    ASSERT_TRUE(std::filesystem::exists(jpeg));
    EXPECT_EQ("160 120", Magick({"/usr/bin/identify", "-format", "%w %h", jpeg}));
    std::istringstream psnr(Magick({"/usr/bin/compare", "-metric", "PSNR", jpeg, Reference(), "null:"}));
    double db = 0;
    psnr >> db;
    EXPECT_GE(db, 40.0) << psnr.str();
    ASSERT_EQ(1u, s_notices.size());
    EXPECT_NE(std::u16string::npos, s_notices[0].find(u"vh001.jpg"));
}

TEST_F(UiScreenMesaTest, BmpOnRequestIsTheCaptureExactly) {
    ParamSetFlag(PARAM_FLAG_BMP, 1);
    AvPrefsSet(0, 4);  // above the raised shadow detail: kept while the picture is taken
    UiScreenPrepare(true);
    EXPECT_EQ(4u, AvPrefsGet(0));
    AvPrefsSet(0, 1);
    DrawFrame();
    UiScreenCapture();
    const std::string bmp = Picture("vh001.bmp");
    ASSERT_TRUE(std::filesystem::exists(bmp));
    EXPECT_EQ("0", Magick({"/usr/bin/compare", "-metric", "AE", bmp, Reference(), "null:"}));
}

TEST_F(UiScreenMesaTest, NoFolderForThePictureSaysSoAndPutsTheSettingsBack) {
    // A file where the folder should be: the folder cannot be made.
    Testing::WriteFileBytes(m_data.File("Screens"), {1});
    Shoot();
    ExpectPlayersSettings();
    ASSERT_EQ(1u, s_notices.size());
    EXPECT_EQ(std::u16string(TextEncodeId(1863)), s_notices[0]);
}

}  // namespace
