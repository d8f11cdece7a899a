// A recorded run played back on a GL ES device on llvmpipe with a "Capture" folder in the working
// directory: every rendered frame is written there as a 640 x 480 BMP, which ImageMagick reads.
#include "Base/Os/OsAnsi.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/EvtRec.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Testing/Process.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FrameMesaTesting::FrameMesaTest;

constexpr GrColor BACK = 0xFF204060u, AWAY = 0xFFFF0000u, HOVERED = 0xFF00FF00u;

// A frame red while the mouse is elsewhere and green while it hovers it, at the middle of the
// screen's left half.
HFrame s_hoverFrame;
uint32_t HoverFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS) {
        FrameMesaTesting::s_mesaColours[hdr.frameId] = data ? HOVERED : AWAY;
        FrameInvalidateContent(hdr.frameId);
    }
    return FrameMesaTesting::MesaColourFrameProc(hdr, data, out);
}

class FrameMesaCaptureTest : public FrameMesaTest {
protected:
    // The program's start in the played-back run: the device and the frame system, then its frames.
    static void OnPlaybackStart(const EvtHeader* header, const void* payload) {
        OnStart(header, payload);
        auto* self = static_cast<FrameMesaCaptureTest*>(s_self);
        if (!self->m_started)
            return;
        const Vec2 screen = FrameGetScreenRect();
        self->Background(BACK);
        s_hoverFrame = FrameCreate(0, 0, 1, HoverFrameProc, nullptr, nullptr);
        FrameMesaTesting::s_mesaColours[s_hoverFrame] = AWAY;
        FrameSetRect(s_hoverFrame, {screen.x / 8, screen.y / 4}, {screen.x / 4, screen.y / 2});
        FrameSetMouseFlags(s_hoverFrame, FRAME_MOUSE_HOVER, 0);
    }
    // Three loop frames of 16 ms at 640 x 480; the mouse comes onto the frame after the first.
    static std::u16string WriteRun(const Testing::TempDir& dir) {
        EvtRecStream stream;
        const EvtStart start = {Testing::FakeClock::DEFAULT_FILETIME, 100, 0};
        const uint32_t size[2] = {640, 480}, elapsed = 16;
        EvtMouse mouse = {};
        mouse.button = EVT_BUTTON_NONE;
        mouse.x = 0.25f;
        mouse.y = 0.5f;
        EvtRecAppend(&stream, EVENT_START, sizeof(start), &start, true);
        EvtRecAppend(&stream, EVENT_CLIENT_SIZE, sizeof(size), size, true);
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 1)
                EvtRecAppend(&stream, EVENT_MOUSE_MOVE, sizeof(mouse), &mouse, true);
            EvtRecAppend(&stream, EVENT_TICK, sizeof(elapsed), &elapsed, true);
            EvtRecAppend(&stream, EVENT_RENDER, sizeof(elapsed), &elapsed, true);
        }
        const std::u16string path = Testing::Wide(dir.File("run.rec"));
        EXPECT_EQ(1u, EvtRecSaveFile(&stream, path.c_str()));
        EvtRecDestroy(&stream);
        return path;
    }
};

TEST_F(FrameMesaCaptureTest, APlaybackRunWritesEachRenderedFrameAsA640By480BmpIntoCapture) {
    Testing::TempDir dir;
    std::filesystem::create_directory(dir.File("Capture"));
    char16_t previous[1024] = {};
    ASSERT_NE(0u, OsGetCurrentDirectory(1024, previous));
    ASSERT_TRUE(OsSetCurrentDirectory(Testing::Wide(dir.Path()).c_str()));
    struct Restore {
        const char16_t* dir;
        ~Restore() { OsSetCurrentDirectory(dir); }
    } restore{previous};

    m_width = 640;
    m_height = 480;
    const uint32_t first = FrameGetCaptureCount();
    EvtContextCreatePlayback(OnPlaybackStart, WriteRun(dir).c_str());
    for (int i = 0; i < 20 && EvtContextCount(); ++i) {
        m_loop.clock.Advance(16);
        m_loop.Run();
    }
    ASSERT_TRUE(m_started);
    EXPECT_EQ(0u, EvtContextCount()) << "the playback ends with its record";
    EXPECT_EQ(first + 3, FrameGetCaptureCount());

    // Probes inside the frame, left and right of it, as ImageMagick reads them.
    const std::pair<uint32_t, uint32_t> inFrame = {160, 240}, left = {40, 240}, right = {400, 240};
    for (uint32_t n = 0; n < 3; ++n) {
        char16_t name[16];
        StrPrintf(name, 16, u"%08u.bmp", first + n);
        const std::string file = dir.File("Capture/" + Testing::Utf8(name));
        SCOPED_TRACE(file);
        std::string format = "%w %h %m";
        for (const auto& [x, y] : {inFrame, left, right}) {
            const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
            format +=
                " %[fx:round(255*" + at + ".r)] %[fx:round(255*" + at + ".g)] %[fx:round(255*" + at + ".b)]";
        }
        const Testing::ProcessResult run =
            Testing::RunProcess({"/usr/bin/convert", file, "-format", format, "info:"});
        ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
        std::istringstream in(run.out);
        uint32_t width = 0, height = 0;
        std::string kind;
        in >> width >> height >> kind;
        EXPECT_EQ(640u, width);
        EXPECT_EQ(480u, height);
        EXPECT_EQ("BMP3", kind) << "a BMP with the Windows 3 header";
        std::vector<GrColor> read;
        for (int probe = 0; probe < 3; ++probe) {
            uint32_t r = 999, g = 999, b = 999;
            in >> r >> g >> b;
            read.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
        // The mouse arrives before the second frame's tick.
        EXPECT_EQ((std::vector<GrColor>{n == 0 ? AWAY : HOVERED, BACK, BACK}), read);
    }
    EXPECT_EQ(3, std::distance(std::filesystem::directory_iterator(dir.File("Capture")),
                               std::filesystem::directory_iterator()))
        << "one file a rendered frame";
}

}  // namespace
