// The device's cursor as the X server shows it: built from the cursor texture in the back
// buffer's depth, read back through the XFixes extension.
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/XvfbVideo.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <memory>
#include <vector>

namespace {

// The pixel i of the cursor texture: colours that RGB 565 keeps exactly, alpha around the cut.
uint32_t CursorTexel(uint32_t i) {
    // The low bits of each channel repeat its high bits, which is how 5 and 6 bits widen to 8, so
    // going down to 565 and back loses nothing. For i = 34 the channels are 2, 2 and 29, which
    // widen to 0x10, 0x08 and 0xEF; with alpha 0x80 the texel is 0x801008EF.
    const uint32_t r5 = i % 32, g6 = (i / 32) * 2 % 64, b5 = 31 - i % 32;
    const uint32_t rgb =
        (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
    const uint32_t alpha = (i % 3 == 0) ? 0x7F : (i % 3 == 1) ? 0x80 : 0xFF;
    return alpha << 24 | rgb;
}

// The cursor the server shows at the pointer, once it is 32 x 32 (at most 2 s).
std::vector<uint32_t> ShownCursor(Display* display, int32_t* hotX, int32_t* hotY) {
    // Up to 100 rounds of 20 ms. The size is the only sign that the new cursor has arrived; if it
    // never does, the result is empty and the hot spot is left as the caller set it.
    for (int i = 0; i < 100; ++i) {
        Testing::XvfbVideo::Pump();
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (image && image->width == 32 && image->height == 32) {
            std::vector<uint32_t> pixels(32 * 32);
            // XFixes hands out each 32-bit pixel in an unsigned long, which may be 64 bits wide,
            // so the pixels are narrowed one by one and not copied as a block.
            for (uint32_t p = 0; p < 32 * 32; ++p)
                pixels[p] = uint32_t(image->pixels[p]);
            *hotX = image->xhot;
            *hotY = image->yhot;
            XFree(image);
            return pixels;
        }
        if (image)
            XFree(image);
        OsMsgWait(20);
    }
    return {};
}

TEST(Dx9CursorOnDisplay, TheCursorTextureBecomesTheWindowsCursorInBothDepths) {
    Testing::XvfbDisplay xvfb(800, 600, 96);
    {
        Testing::XvfbVideo video(xvfb, false);
        ASSERT_TRUE(video.Started()) << video.Error();
        Display* display = XOpenDisplay(xvfb.Name().c_str());
        ASSERT_NE(nullptr, display);
        int event = 0, error = 0;
        ASSERT_TRUE(XFixesQueryExtension(display, &event, &error));

        Dx9Test::CProfileScope scope(D3dFindProfile("modern"));
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, 0);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, 0);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 400);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 300);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600);
        GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 16);
        ASSERT_TRUE(GrDeviceValidate(device));
        // XFixes returns the cursor displayed at the pointer, so the pointer must lie over the
        // window: 100,100 is inside both the 400 x 300 window at the origin and the 800 x 600 full
        // screen.
        ASSERT_TRUE(video.XdoTool("mousemove 100 100"));

        uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {32, 32}, 1, nullptr);
        uint32_t* top = reinterpret_cast<uint32_t*>(bits[0]);
        for (uint32_t i = 0; i < 32 * 32; ++i)
            top[i] = CursorTexel(i);
        HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {32, 32}, 1, GR_TEXTURE_CURSOR);
        MemFree(bits);
        ASSERT_NE(nullptr, texture);

        struct Case {
            uint32_t mode;
            uint32_t backBuffer;
        };
        const Case cases[] = {{GR_MODE_WINDOWED, D3DFMT_X8R8G8B8}, {GR_MODE_FULLSCREEN, D3DFMT_R5G6B5}};
        for (const Case& c : cases) {
            GrDeviceSetMode(device, c.mode);
            ASSERT_TRUE(GrDeviceValidate(device));
            // Makes sure that the mode really gave the depth this case is for; without it both
            // rounds could run on the same format unnoticed.
            ASSERT_EQ(c.backBuffer, Dx9Test::ContextOf(device)->backBufferDesc.Format);
            GrDeviceSetCursor(device, texture, GrPoint{3, 4});
            ASSERT_TRUE(GrDeviceFlush(device));
            int32_t hotX = -1, hotY = -1;
            const std::vector<uint32_t> shown = ShownCursor(display, &hotX, &hotY);
            ASSERT_EQ(32u * 32u, shown.size()) << c.mode;
            EXPECT_EQ(3, hotX);
            EXPECT_EQ(4, hotY);
            for (uint32_t i = 0; i < 32 * 32; ++i) {
                const uint32_t texel = CursorTexel(i);
                // Alpha is cut to one bit at 0x80, and a transparent pixel loses its colour too:
                // texel 34 (0x801008EF) shows as 0xFF1008EF, texel 33 with alpha 0x7F shows as 0.
                EXPECT_EQ((texel >> 24) < 0x80 ? 0u : 0xFF000000 | (texel & 0xFFFFFF), shown[i])
                    << c.mode << " " << i;
            }
            // Takes the cursor off the device, so that the next case has to set it again and the
            // texture is no longer the device's cursor when it is closed.
            GrDeviceSetCursor(device, nullptr, GrPoint{0, 0});
            ASSERT_TRUE(GrDeviceFlush(device));
        }
        GrTextureClose(texture);
        Dx9Test::CloseDevice(device);
        XCloseDisplay(display);
    }
}

}  // namespace
