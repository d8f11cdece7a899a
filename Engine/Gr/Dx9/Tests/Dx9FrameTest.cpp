/*
 * Drives the Direct3D 9 back end through the core's GrDevice functions and checks what reaches the
 * device during and around a frame: fog, viewport, clip planes, clears, pacing, captures, render
 * targets, loss and reset. A test usually queues state changes, flushes them as a command stream,
 * then compares the context's fields and the recorded device state with expected values.
 * FrameDevice owns the device and binds a funnel that keeps the result of the latest stream;
 * TargetDevice adds render targets that have to go before the device does. Failures are armed just
 * before the call that should meet them, and some tests call back-end functions directly for
 * inputs that are awkward to reach through the core.
 */
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/Input/OsInput.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/FakeClock.h"
#include "Testing/OsInputTesting.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

// The result of the last stream each test sends, seen through a funnel around the back end's.
uint32_t s_lastResult = 0;
// Passes the stream on unchanged and keeps its answer. Each stream overwrites the last, so a test
// has to read s_lastResult before anything else is sent, including the flush of a later step.
uint32_t SpyExecute(uint32_t index, uint32_t bytes, const void* stream) {
    s_lastResult = Dx9DdiExecute(index, bytes, stream);
    return s_lastResult;
}

// A windowed device of 800 x 600 on a profile, the result funnel bound.
class FrameDevice {
public:
    explicit FrameDevice(const char* profile = "modern", uint32_t multisample = 0)
        : FrameDevice(D3dFindProfile(profile), multisample) {}
    // The order matters: the profile is in place before the device is created, and the funnel is
    // bound before creation too, so that the device's streams pass through it. The context and the
    // recorded state are fetched only after validation has applied the mode.
    explicit FrameDevice(const D3dProfile* profile, uint32_t multisample = 0) : m_scope(profile) {
        m_previous = DdiBindBackEnd(GR_INTERFACE_DX9, SpyExecute);
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        EXPECT_NE(nullptr, device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, multisample);
        EXPECT_TRUE(GrDeviceValidate(device));
        context = ContextOf(device);
        state = D3dGetDeviceState(context->device);
    }
    // The device is closed while the funnel is still bound and the profile still in force, since
    // m_scope is destroyed only after this body has run. Only then does the earlier back end
    // return.
    ~FrameDevice() {
        CloseDevice(device);
        DdiBindBackEnd(GR_INTERFACE_DX9, m_previous);
    }
    // Reads the first four bytes of the back buffer's pixels. GetBackBuffer adds a reference, so
    // the surface is released here, after the copy, because a reference left open would make a
    // later device reset fail.
    uint32_t BackPixel() {
        IDirect3DSurface9* back = nullptr;
        context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        uint32_t pixel;
        std::memcpy(&pixel, D3dSurfacePixels(back), 4);
        back->Release();
        return pixel;
    }

    HGrDevice device = nullptr;
    Dx9Context* context = nullptr;
    const D3dDeviceState* state = nullptr;

private:
    CProfileScope m_scope;
    DdiExecuteProc m_previous;
};

TEST(Dx9Frame, DisplayFormatsMapToCopyFormats) {
    // The mapping is many to one: 21 and 22 both give ARGB_8888, and 24 and 25 both give
    // ARGB_1555, so the display format cannot be recovered from the copy format.
    const uint32_t cases[][2] = {{20, GR_FORMAT_RGB_888},   {21, GR_FORMAT_ARGB_8888},
                                 {22, GR_FORMAT_ARGB_8888}, {23, GR_FORMAT_RGB_565},
                                 {24, GR_FORMAT_ARGB_1555}, {25, GR_FORMAT_ARGB_1555},
                                 {26, GR_FORMAT_ARGB_4444}, {30, GR_FORMAT_ARGB_4444}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], DxGrFormatFromDisplay(c[0])) << c[0];
    EXPECT_ASSERT(DxGrFormatFromDisplay(28), "No valid case for switch variable 'mode.Format'");
}

TEST(Dx9Frame, FogWithEqualEndsStaysFiniteAndSwitchesAtTheEnd) {
    float p[4];
    // Equal ends make the range zero, and a plain 1 / range would be infinite. Clear at 49 and
    // full fog at 51 together need 2 * p[2] to be at least 1, so the range put in place of zero
    // can be 2 at most.
    DxFogParams(50.0f, 50.0f, p);
    for (float v : p)
        EXPECT_TRUE(std::isfinite(v));
    // The shader's factor (end - d) / range, clamped to 0..1: 1 is clear, 0 full fog.
    auto factor = [&](float d) { return std::fmin(1.0f, std::fmax(0.0f, p[3] - d * p[2])); };
    EXPECT_EQ(1.0f, factor(49.0f));
    EXPECT_EQ(0.0f, factor(51.0f));

    FrameDevice f;
    // Fog is on when the end is above zero and not before the start. Equal ends count as on at 10
    // but off at 0, so a test of start <= end alone would not be enough.
    const struct {
        float start;
        float end;
        bool on;
    } cases[] = {{0, 0, false}, {10, 0, false}, {20, 10, false}, {10, 10, true}, {10, 20, true}};
    for (const auto& c : cases) {
        // The colour is ARGB with eight bits a channel: 0x33 is red and lands in hazeColor[0],
        // 0x99 is blue and lands in hazeColor[2], both divided by 255.
        GrDeviceSetFog(f.device, GrColor{0xFF336699}, c.start, c.end);
        GrDeviceFlush(f.device);
        EXPECT_EQ(c.on, f.context->fogEnabled) << c.start << " " << c.end;
        if (c.on) {
            EXPECT_TRUE(std::isfinite(f.context->hazeParams[2]));
            EXPECT_FLOAT_EQ(0x33 / 255.0f, f.context->hazeColor[0]);
            EXPECT_FLOAT_EQ(0x99 / 255.0f, f.context->hazeColor[2]);
        }
    }
    // The span is 300 - 100 = 200. The expected 1/400 is half its reciprocal, and 1.5 equals 300 /
    // 200.
    GrDeviceSetHazeRange(f.device, 100, 300);
    GrDeviceFlush(f.device);
    EXPECT_TRUE(f.context->hazeEnabled);
    EXPECT_FLOAT_EQ(1.0f / 400, f.context->hazeHeight[1]);
    EXPECT_FLOAT_EQ(1.5f, f.context->hazeHeight[3]);
    // The flag is set on the live context, so the same device now takes the other path. Haze is
    // still on from the range set before, and the reversed range must leave it so.
    f.context->adapter.compat |= DX_COMPAT_NO_HAZE;
    GrDeviceSetHazeRange(f.device, 300, 100);
    GrDeviceFlush(f.device);
    EXPECT_TRUE(f.context->hazeEnabled);  // ignored on such adapters
}

TEST(Dx9Frame, ViewportFractionsCountFromTheBottom) {
    FrameDevice f;
    GrDeviceClear(f.device, 1, GrColor{0});
    // The rectangle covers the upper half when fractions count from the bottom, while the device
    // counts rows from the top. The top edge 1 becomes Y = (1 - 1) * 600 = 0 and the height is 0.5
    // * 600 = 300. Without the flip, Y would be 300.
    GrDeviceSetViewport(f.device, GrRect{0, 0.5f, 1, 1});
    GrDeviceFlush(f.device);
    EXPECT_EQ(0u, f.state->viewport.X);
    EXPECT_EQ(0u, f.state->viewport.Y);
    EXPECT_EQ(800u, f.state->viewport.Width);
    EXPECT_EQ(300u, f.state->viewport.Height);
    EXPECT_EQ(1.0f, f.state->viewport.MaxZ);
}

TEST(Dx9Frame, ClipPlanesTransformAndTooManyAnswerSeven) {
    FrameDevice f;  // six planes on this adapter
    // Clears the flag whatever the profile chose, since with it set the planes would not be sent
    // at all, as the end of this test shows.
    f.context->adapter.compat &= ~DX_COMPAT_NO_CLIP_PLANES;
    const float planes[2][4] = {{1, 0, 0, 2}, {0, 1, 0, -1}};
    GrDeviceClear(f.device, 1, GrColor{0});
    GrDeviceSetClipPlanes(f.device, 2, planes);
    GrDeviceFlush(f.device);
    EXPECT_EQ(2u, f.context->clipPlanes);
    // One enable bit for each plane from bit 0 up: two planes give binary 11, which is 3.
    EXPECT_EQ(3u, f.state->renderStates[D3DRS_CLIPPLANEENABLE]);
    EXPECT_EQ(-1, f.context->clipTransform);
    // A translation by (5, 0, 0) in row-major rows: p'_j = sum_i p_i M[i][j].
    const float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-5, 0, 0, 1}};
    // The plane is multiplied as a row vector. For (1, 0, 0, 2) the first component is 1 * 1 + 2 *
    // -5 = -9, and the last stays 2 * 1 = 2.
    EXPECT_EQ(0u, DxDeviceApplyClipPlanes(f.context, m));
    EXPECT_EQ(-9.0f, f.state->clipPlanes[0][0]);
    EXPECT_EQ(2.0f, f.state->clipPlanes[0][3]);
    // Seven is the first count above the adapter's six. From 32 on, shifting a 32-bit one by the
    // count to build the enable mask would be undefined in C++, so these counts have to be refused
    // before any such shift. The count is written straight into the context, past the core.
    for (uint32_t count : {7u, 32u, 33u, 40u}) {
        f.context->clipPlaneCount = count;
        EXPECT_EQ(7u, DxDeviceApplyClipPlanes(f.context, nullptr)) << count;
    }
    // Without user clip planes nothing reaches the device.
    f.context->adapter.compat |= DX_COMPAT_NO_CLIP_PLANES;
    // The count is still 40 from the loop, yet the answer is 0 and not 7: the missing capability
    // is looked at before the count is.
    const uint32_t calls = D3dCallCount("SetClipPlane");
    EXPECT_EQ(0u, DxDeviceApplyClipPlanes(f.context, nullptr));
    EXPECT_EQ(calls, D3dCallCount("SetClipPlane"));
}

TEST(Dx9Frame, DepthClearOnTheBackBufferTakesColourWhereTheAdapterNeedsIt) {
    // A fresh device for each case, because the flag changes the context. It is set after the
    // black clear has been flushed, so it bears only on the depth clear that follows.
    for (bool compat : {false, true}) {
        FrameDevice f;
        GrDeviceClear(f.device, 1, GrColor{0xFF000000});
        GrDeviceFlush(f.device);
        if (compat)
            f.context->adapter.compat |= DX_COMPAT_CLEAR_WITH_DEPTH;
        // Mask 2 asks for depth alone, so normally the black pixels stay. With the flag set, the
        // colour passed along is written too, which is why callers have to give a meaningful
        // colour even for a depth clear.
        GrDeviceClear(f.device, 2, GrColor{0xFF123456});
        GrDeviceFlush(f.device);
        EXPECT_EQ(compat ? 0xFF123456u : 0xFF000000u, f.BackPixel()) << compat;
        // A stencil clear on a device with stencil is accepted; the stand-in refuses bad flags.
        GrDeviceClear(f.device, 4, GrColor{0});
        EXPECT_TRUE(GrDeviceFlush(f.device));
    }
}

TEST(Dx9Frame, PacingSleepsTheRestOfTheIntervalMeasuredFromBeforeTheSleep) {
    Testing::FakeClock clock;
    // Sleeps go to the fake clock and move its time on, which the later steps rely on when they
    // count slept milliseconds as elapsed.
    clock.HookSleep(true);
    FrameDevice f;
    GrDeviceSetModeMetric(f.device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, 60);
    ASSERT_TRUE(GrDeviceValidate(f.device));
    // 1000 / 60 in whole milliseconds is 16, the fraction being dropped.
    ASSERT_EQ(16u, f.context->frameInterval);
    GrDeviceEndFrame(f.device);  // the first frame sets the mark
    const uint32_t first = clock.SleepCount();
    // 10 of the 16 ms have gone since the mark, so 6 are left to sleep.
    clock.Advance(10);
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(first + 1, clock.SleepCount());
    EXPECT_EQ(6u, clock.LastSleepMs());
    // 6 ms slept and 4 more: 10 since the time before the sleep, so 6 again (not 12).
    clock.Advance(4);
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(6u, clock.LastSleepMs());
    // A wall clock set back an hour: one interval, not the hour.
    clock.SetFileTime(Testing::FakeClock::DEFAULT_FILETIME - 36000000000ull);
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(16u, clock.LastSleepMs());
    const uint32_t before = clock.SleepCount();
    // The 16 ms just slept and these 30 make 46, more than the interval, so the frame ends without
    // any sleep call.
    clock.Advance(30);
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(before, clock.SleepCount());
    // The arguments are the mark, the time now and the interval in milliseconds, the times in
    // units of 100 ns. A time now before the mark gives the whole interval; 160000 units are
    // exactly 16 ms, so nothing is left.
    EXPECT_EQ(16u, DxFramePacingSleep(100000, 0, 16));
    EXPECT_EQ(0u, DxFramePacingSleep(0, 160000, 16));
}

TEST(Dx9Frame, EndOfFrameCompactsTheInputQueueAndAnnouncesAPendingReset) {
    FrameDevice f;
    // Records left over from creating the window would otherwise mix with the one this test looks
    // for and with the byte counts below.
    Testing::DrainInputQueue();
    f.context->resetPending = true;
    GrDeviceEndFrame(f.device);
    EXPECT_FALSE(f.context->resetPending);
    bool announced = false;
    OsInputRec rec;
    // Pops until the queue is empty, since the announcement need not be the first record. Whoever
    // pops a record owns its payload, so it is freed here whether or not the record matches.
    while (OsInputGetQueue()->Pop(sizeof(rec), &rec)) {
        announced |= rec.message == 0x8000 && rec.window == GrDeviceGetWindow(f.device);
        MemFree(rec.payload);
    }
    EXPECT_TRUE(announced);
    // Unread records go after two frames.
    f.context->resetPending = true;
    // This time the announcement is left in the queue. The loop below ends three more frames, one
    // beyond the two a record may wait, and the queue must then hold no bytes.
    GrDeviceEndFrame(f.device);
    EXPECT_NE(0u, OsInputGetQueue()->Bytes());
    for (int i = 0; i < 3; ++i)
        GrDeviceEndFrame(f.device);
    EXPECT_EQ(0u, OsInputGetQueue()->Bytes());
}

TEST(Dx9Frame, CaptureReadsTheClearedBackBufferKeepsItsSurfaceAndZeroFillsOnFailure) {
    FrameDevice f;
    GrDeviceClear(f.device, 1, GrColor{0xFF204080});
    GrDeviceFlush(f.device);
    // The fill differs from both the cleared colour and zero, so pixels the capture did not write
    // would show.
    std::vector<uint32_t> pixels(16, 0xAAAAAAAA);
    const uint32_t made = D3dCallCount("CreateOffscreenPlainSurface");
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(0u, s_lastResult);
    for (uint32_t p : pixels)
        EXPECT_EQ(0xFF204080u, p);
    // A second capture of the same kind must reuse the surface made by the first, so the count of
    // creations rises by one over both.
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(made + 1, D3dCallCount("CreateOffscreenPlainSurface"));

    // The number counts calls from here on, so 1 is the next lock. The buffer still holds the
    // colour from the last capture, so the zeros have to be written on the failure path and cannot
    // be left over.
    D3dFailCall("LockRect", 1, E_FAIL);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    for (uint32_t p : pixels)
        EXPECT_EQ(0u, p);
    // The answer depends on the device's error: D3DERR_NOTAVAILABLE becomes 7, while a general
    // E_FAIL becomes 9.
    D3dFailCall("GetRenderTargetData", 1, D3DERR_NOTAVAILABLE);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(7u, s_lastResult);
    D3dFailCall("GetRenderTargetData", 1, E_FAIL);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(9u, s_lastResult);
}

TEST(Dx9Frame, MultisampledCaptureResolvesRetryingAfterAnEvictElseReadsDirectly) {
    FrameDevice f("modern", 1);
    ASSERT_NE(0u, f.state->params.MultiSampleType);
    GrDeviceClear(f.device, 1, GrColor{0xFF0000FF});
    GrDeviceFlush(f.device);
    std::vector<uint32_t> pixels(4, 0);
    // The first creation fails for lack of video memory, managed resources are evicted once, and
    // the second creation succeeds: one evict and two creations. Without the retry the capture
    // would have no surface to resolve into.
    D3dFailCall("CreateRenderTarget", 1, D3DERR_OUTOFVIDEOMEMORY);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{2, 2}, pixels.data());
    EXPECT_EQ(0u, s_lastResult);
    EXPECT_EQ(1u, D3dCallCount("EvictManagedResources"));
    EXPECT_EQ(2u, D3dCallCount("CreateRenderTarget"));
    EXPECT_EQ(0xFF0000FFu, pixels[3]);
    // Neither try works: the multisampled back buffer cannot be read directly, so 9 and zeros.
    D3dFailCall("CreateRenderTarget", 1, D3DERR_OUTOFVIDEOMEMORY);
    D3dFailCall("CreateRenderTarget", 2, D3DERR_OUTOFVIDEOMEMORY);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{2, 2}, pixels.data());
    EXPECT_EQ(9u, s_lastResult);
    EXPECT_EQ(0u, pixels[3]);
}

}  // namespace

namespace {

// Render targets made through the core, destroyed before the device.
class TargetDevice : public FrameDevice {
public:
    // Runs before the base destructor, while the device is still open. The target is unset and
    // flushed first because the back end asserts when the texture being drawn into is destroyed.
    ~TargetDevice() {
        GrDeviceSetRenderTarget(device, nullptr, true, nullptr);
        GrDeviceFlush(device);
        for (HGrTexture t : m_targets)
            HandleClose(reinterpret_cast<HandleRec*>(t));
    }
    // The handle stays owned by this object, which closes it on destruction, so tests must not
    // close it themselves.
    HGrTexture Target(uint32_t width, uint32_t height) {
        HGrTexture t = GrTextureCreateRenderTarget({width, height}, true);
        EXPECT_NE(nullptr, t);
        m_targets.push_back(t);
        return t;
    }
    // The size of the surface the device draws into.
    std::pair<uint32_t, uint32_t> Drawn() const {
        // Asks the surface recorded by the device, not the context, so it shows what was really
        // set.
        D3DSURFACE_DESC desc{};
        state->renderTarget->GetDesc(&desc);
        return {desc.Width, desc.Height};
    }
    // Gives 0 when the texture has no device object or no level 0, so a test should expect a
    // colour other than 0. GetSurfaceLevel adds a reference that is given back here.
    uint32_t FirstPixel(HGrTexture t) {
        IDirect3DSurface9* s = nullptr;
        IDirect3DTexture9* d3d = DxTextureObject(context, Dx9Test::TextureId(t));
        uint32_t pixel = 0;
        if (d3d && d3d->GetSurfaceLevel(0, &s) == D3D_OK) {
            std::memcpy(&pixel, D3dSurfacePixels(s), 4);
            s->Release();
        }
        return pixel;
    }

private:
    std::vector<HGrTexture> m_targets;
};

TEST(Dx9Frame, TargetsDrawWithTheDepthSurfaceThatCoversThem) {
    TargetDevice f;
    HGrTexture small = f.Target(64, 64);
    HGrTexture large = f.Target(2048, 2048);
    HGrTexture wide = f.Target(4096, 16);
    IDirect3DSurface9* defaultDepth = nullptr;
    ASSERT_EQ(D3D_OK, f.context->device->GetDepthStencilSurface(&defaultDepth));
    // The pointer is kept only to compare addresses. The device holds its own reference, so the
    // surface lives on after this release.
    defaultDepth->Release();
    const uint32_t madeBefore = D3dCallCount("CreateDepthStencilSurface");

    GrDeviceSetRenderTarget(f.device, small, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{64, 64}), f.Drawn());
    EXPECT_EQ(defaultDepth, f.state->depthStencil);
    EXPECT_FALSE(f.context->depthDisabled);

    // Without depth the target draws with none, and clears of depth are not asked for.
    GrDeviceSetRenderTarget(f.device, small, false, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ(nullptr, f.state->depthStencil);
    EXPECT_TRUE(f.context->depthDisabled);

    // Larger than the back buffer: one large depth surface, made once and used again.
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    IDirect3DSurface9* largeDepth = f.context->largeDepth;
    ASSERT_NE(nullptr, largeDepth);
    EXPECT_EQ(largeDepth, f.state->depthStencil);
    // Both changes go out in one flush. Leaving the large target and coming back must find the
    // kept surface, not make another.
    GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ(madeBefore + 1, D3dCallCount("CreateDepthStencilSurface"));
    EXPECT_EQ(largeDepth, f.state->depthStencil);

    // It only grows: a wider target gets 4096 x 2048.
    GrDeviceSetRenderTarget(f.device, wide, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    D3DSURFACE_DESC desc{};
    ASSERT_NE(nullptr, f.context->largeDepth);
    // Read afresh from the context: a surface cannot change size, so growing means another
    // surface, and the pointer taken earlier is not used again.
    f.context->largeDepth->GetDesc(&desc);
    EXPECT_EQ(4096u, desc.Width);
    EXPECT_EQ(2048u, desc.Height);

    // Back to the back buffer: its own surfaces and a viewport of its size.
    GrDeviceSetViewport(f.device, GrRect{0, 0, 1, 1});
    GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ(defaultDepth, f.state->depthStencil);
    EXPECT_EQ(800u, f.state->viewport.Width);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{800, 600}), f.Drawn());
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(nullptr, f.context->backBuffer);  // held only within the frame
}

TEST(Dx9Frame, EndOfFrameCountsTheDisplayTheHeldSurfacesAndTheFramesNewResources) {
    TargetDevice f;
    HGrTexture large = f.Target(2048, 2048);
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    const uint32_t resources = f.context->frameResourceBytes;
    // Just the colour target, 16777216 bytes. The large depth surface made by the same flush is
    // not in this sum; it is counted with the held surfaces below.
    EXPECT_EQ(2048u * 2048 * 4, resources);  // the target made in this frame
    // The sums below take four bytes a pixel, which holds only for these two formats, so the test
    // stops if either differs.
    ASSERT_EQ(D3DFMT_X8R8G8B8, f.context->deviceMode.Format);
    ASSERT_EQ(D3DFMT_D24S8, f.context->depthFormat);
    const uint32_t display = f.context->deviceMode.Width * f.context->deviceMode.Height * 4;
    // The back buffer, its depth surface and the large depth surface, four bytes a pixel each.
    const uint32_t held = 800 * 600 * 4 + 800 * 600 * 4 + 2048 * 2048 * 4;
    GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
    // The totals go on adding up, so only the difference across the end of this frame can be
    // compared.
    const uint32_t resourcesBefore = GrPerfGetCounter(GR_COUNTER_VIDMEM_RESOURCES, GR_PERIOD_TOTAL);
    const uint32_t totalBefore = GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_TOTAL);
    GrDeviceEndFrame(f.device);
    EXPECT_EQ(resources, GrPerfGetCounter(GR_COUNTER_VIDMEM_RESOURCES, GR_PERIOD_TOTAL) - resourcesBefore);
    EXPECT_EQ(display + held + resources,
              GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_TOTAL) - totalBefore);
    // Back to zero once counted, so the next frame does not count the same target again.
    EXPECT_EQ(0u, f.context->frameResourceBytes);
}

TEST(Dx9Frame, TheTargetDrawnIntoCannotBeDestroyed) {
    TargetDevice f;
    HGrTexture target = f.Target(64, 64);
    GrDeviceSetRenderTarget(f.device, target, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    // A destroy command written by hand: total size, command, object kind and texture id, four
    // bytes each. It goes straight to the back end, so nothing in the core can unset the target
    // first.
    uint8_t record[16];
    DdiWriteWord(record, 0, sizeof(record));
    DdiWriteWord(record, 4, DDI_CMD_DESTROY_OBJECT);
    DdiWriteWord(record, 8, DDI_ID_TEXTURE);
    DdiWriteWord(record, 12, Dx9Test::TextureId(target));
    EXPECT_ASSERT(Dx9DdiExecute(f.context->index, sizeof(record), record),
                  "textureId != IDxDeviceGetRenderTarget(context)");
    // The assertion has to come before the texture is dropped, so the object must still be found.
    EXPECT_NE(nullptr, DxTextureObject(f.context, Dx9Test::TextureId(target)));
}

TEST(Dx9Frame, ATargetDrawnIntoOverTheEndOfAFrameStillFindsTheDevicesOwnDepthSurface) {
    TargetDevice f;
    IDirect3DSurface9* own = nullptr;
    ASSERT_EQ(D3D_OK, f.context->device->GetDepthStencilSurface(&own));
    own->Release();
    HGrTexture large = f.Target(2048, 2048);
    HGrTexture plain = f.Target(64, 64);
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    // The device answers for the surface set now, not for its own.
    IDirect3DSurface9* now = nullptr;
    ASSERT_EQ(D3D_OK, f.context->device->GetDepthStencilSurface(&now));
    EXPECT_EQ(f.context->largeDepth, now);
    now->Release();
    GrDeviceSetRenderTarget(f.device, plain, false, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ(D3DERR_NOTFOUND, f.context->device->GetDepthStencilSurface(&now));

    // With a target set that has no depth, asking the device now answers D3DERR_NOTFOUND. The
    // device's own depth surface therefore has to be remembered across the end of the frame, or
    // the return to the back buffer would have no depth.
    GrDeviceEndFrame(f.device);  // still drawing into the target
    GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ(own, f.state->depthStencil);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{800, 600}), f.Drawn());
}

TEST(Dx9Frame, TargetFailuresAnswerCodesAndADriverFaultAsksForAReset) {
    TargetDevice f;
    HGrTexture large = f.Target(2048, 2048);
    // Running out of video memory answers 8, and the context must not keep a pointer to a surface
    // that was never made.
    D3dFailCall("CreateDepthStencilSurface", 1, D3DERR_OUTOFVIDEOMEMORY);
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    GrDeviceFlush(f.device);
    EXPECT_EQ(8u, s_lastResult);
    EXPECT_EQ(nullptr, f.context->largeDepth);

    HGrTexture small = f.Target(32, 32);
    const uint32_t resetsBefore = f.state->resets;
    // An internal driver error only marks a reset as pending. The end of the frame clears the mark
    // and passes the request on, so the count of resets must not have changed by then.
    D3dFailCall("SetRenderTarget", 1, D3DERR_DRIVERINTERNALERROR);
    GrDeviceSetRenderTarget(f.device, small, true, nullptr);
    GrDeviceFlush(f.device);
    EXPECT_TRUE(f.context->resetPending);
    GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
    GrDeviceEndFrame(f.device);
    EXPECT_FALSE(f.context->resetPending);  // handed on at the frame's end
    EXPECT_EQ(resetsBefore, f.state->resets);
}

TEST(Dx9Frame, AResetWhileDrawingIntoATargetLetsGoOfItAndComesBack) {
    TargetDevice f;
    HGrTexture large = f.Target(2048, 2048);
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    ASSERT_NE(nullptr, f.context->largeDepth);
    const uint32_t resets = f.state->resets;
    // The end of the frame notices the loss and sets devLost; the next flush does the reset.
    // Direct3D 9 refuses a reset while surfaces in the default pool are still held, so the large
    // depth surface and the target have to be let go first.
    D3dLoseDevice(f.context->device);
    GrDeviceEndFrame(f.device);
    ASSERT_TRUE(f.context->devLost);
    GrDeviceClear(f.device, 1, GrColor{0});
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_FALSE(f.context->devLost);
    EXPECT_EQ(resets + 1, f.state->resets);
    EXPECT_EQ(nullptr, f.context->largeDepth);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{800, 600}), f.Drawn());
    // The target is made again and can be drawn into.
    GrDeviceSetRenderTarget(f.device, large, true, nullptr);
    ASSERT_TRUE(GrDeviceFlush(f.device));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{2048, 2048}), f.Drawn());
}

TEST(Dx9Frame, BackBufferCopiesAndTargetCapturesCarryTheClearedPixels) {
    TargetDevice f;
    HGrTexture same = f.Target(800, 600);
    HGrTexture other = f.Target(64, 64);
    GrDeviceClear(f.device, 1, GrColor{0xFF336699});
    GrDeviceFlush(f.device);
    EXPECT_TRUE(GrDeviceCopyBackBuffer(f.device, same));
    EXPECT_EQ(0u, s_lastResult);
    EXPECT_EQ(0xFF336699u, f.FirstPixel(same));
    // The copy does not stretch: an 800 x 600 back buffer into a 64 x 64 target is refused with 7.
    GrDeviceCopyBackBuffer(f.device, other);
    EXPECT_EQ(7u, s_lastResult);  // sizes differ

    // A capture while a target is set reads the target, through system memory.
    GrDeviceSetRenderTarget(f.device, other, true, nullptr);
    // Not flushed here: the capture has to send the pending target change and clear ahead of
    // itself, or it would read older pixels.
    GrDeviceClear(f.device, 1, GrColor{0xFF00FF00});
    std::vector<uint32_t> pixels(16, 0xAAAAAAAA);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(0u, s_lastResult);
    for (uint32_t p : pixels)
        EXPECT_EQ(0xFF00FF00u, p);
    // Counted after the first target capture, which made the system-memory texture. The two
    // failing captures below must neither drop it nor make another.
    const uint32_t made = D3dCallCount("CreateTexture");
    D3dFailCall("GetRenderTargetData", 1, D3DERR_NOTAVAILABLE);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_EQ(7u, s_lastResult);
    D3dFailCall("GetRenderTargetData", 1, D3DERR_DRIVERINTERNALERROR);
    GrDeviceCapture(f.device, GR_FORMAT_ARGB_8888, GrDims{4, 4}, pixels.data());
    EXPECT_TRUE(f.context->resetPending);
    EXPECT_EQ(made, D3dCallCount("CreateTexture"));  // the system-memory copy is kept
}

}  // namespace

namespace {

TEST(Dx9Frame, TargetFormatsMatchTheDepthBufferAndDepthTexturesNeedTheirFormat) {
    // Copies of the profile with one trait changed each. They are declared outside the loop
    // because the devices made from them are given only a pointer.
    D3dProfile bitsMatch = Dx9Test::ProfileLike("modern");
    bitsMatch.adapters[0].depthBitsMatch = true;  // a 24-bit depth buffer takes 32-bit colour only
    D3dProfile noIntz = Dx9Test::ProfileLike("modern");
    noIntz.adapters[0].intz = false;
    const struct {
        const char* what;
        const D3dProfile* profile;
        bool sixteenBitTargets;
        bool depthTextures;
    } cases[] = {{"any pairing", D3dFindProfile("modern"), true, true},
                 {"bits must match", &bitsMatch, false, true},
                 {"no depth textures", &noIntz, true, false}};
    for (const auto& row : cases) {
        // Asked when the device is made, so that the capability word the core reads tells of them.
        FrameDevice f(row.profile);
        EXPECT_LT(0u, D3dCallCount("CheckDepthStencilMatch")) << row.what;
        const uint32_t caps = GrDeviceGetMetric(f.device, GR_METRIC_CAPS);
        EXPECT_NE(0u, caps & DX_CAPS_RENDER_TARGETS) << row.what;
        EXPECT_NE(0u, caps & DX_CAPS_ALPHA_RENDER_TARGETS) << row.what;
        EXPECT_EQ(row.depthTextures, (caps & DX_CAPS_DEPTH_TEXTURES) != 0) << row.what;
        // The core's word and the adapter's have to agree apart from the stencil bit, which is
        // masked out of both sides.
        EXPECT_EQ(caps & ~DX_CAPS_STENCIL, f.context->adapter.caps & ~DX_CAPS_STENCIL) << row.what;
        HGrTexture plain = GrTextureCreateRenderTargetEx({16, 16}, GR_FORMAT_RGB_565, false);
        HGrTexture depth = GrTextureCreateRenderTargetEx({16, 16}, DX_GR_FORMAT_INTZ, false);
        // Both handles exist in all three rows, even where the device refuses the format, so a
        // handle alone does not say which format was made.
        ASSERT_TRUE(plain && depth) << row.what;
        DxTextureGet(f.context, Dx9Test::TextureId(plain));
        // A target format the device refuses is not the one made.
        IDirect3DTexture9* made = DxTextureObject(f.context, Dx9Test::TextureId(plain));
        D3DSURFACE_DESC desc{};
        ASSERT_NE(nullptr, made);
        made->GetLevelDesc(0, &desc);
        EXPECT_EQ(row.sixteenBitTargets, desc.Format == D3DFMT_R5G6B5) << row.what;
        // Drawing into a colour target with the depth texture.
        HGrTexture colour = GrTextureCreateRenderTarget({16, 16}, true);
        if (row.depthTextures) {
            GrDeviceSetRenderTarget(f.device, colour, true, depth);
            EXPECT_TRUE(GrDeviceFlush(f.device)) << row.what;
            D3DSURFACE_DESC depthDesc{};
            f.state->depthStencil->GetDesc(&depthDesc);
            EXPECT_EQ(D3DFMT_INTZ, depthDesc.Format) << row.what;
            // The colour and depth textures are unset and flushed before their handles are closed,
            // since a target still drawn into cannot be destroyed.
            GrDeviceSetRenderTarget(f.device, nullptr, true, nullptr);
            GrDeviceFlush(f.device);
        }
        // FrameDevice does not keep these handles, so they are closed by hand here, before the
        // device goes at the end of the row.
        for (HGrTexture t : {plain, depth, colour})
            HandleClose(reinterpret_cast<HandleRec*>(t));
    }
}

}  // namespace
