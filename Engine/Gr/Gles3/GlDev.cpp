// The device: the device window, the EGL configuration, context and surface, mode and window
// changes, frames, clears, captures, render targets and the values the draw code reads (viewport,
// cursor, fog, haze, clip planes).
//
// Headless displays (EGL's surfaceless platform) have no window surfaces: a device whose window
// has no X11 window on the display's own window system (no display at all, or an EGL display not
// made on that connection) draws into a pbuffer the size of the mode's width and height instead,
// made again by every surface remake.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/GlDraw.h"
#include "Engine/Gr/Gles3/GlInt.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/GlTexture.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsTime.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/Img.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace GlDevDetail {

// Drives one GLES context per device from the core's metrics and records. GlDevCreateContext makes
// the window and the context but no surface; that comes once GlDevValidate hands a window change
// to ApplyChanges, so presents, captures and render targets need that step first. Window events go
// the other way, through GlDevWindowCallback into the core's metrics, or into another ApplyChanges
// when the display changes. s_updating is shared by all devices and true during a validation or
// teardown, so that moves and sizes the device causes itself are not written back as outside
// changes.
bool s_updating;
// Scratch space for ApplyCursor, refilled for every texture cursor it sets; nothing may rely on
// the contents between calls, as all devices share it.
uint8_t s_cursorAlpha[32 * 32];
uint32_t s_cursorColors[32 * 32];

constexpr uint32_t VIDEO_MEMORY_WORD = 0x4000000;
// The masks overlap, and ApplyChanges acts on a mask when any of its bits is set. 0x2005 shares
// bit 0x2000 with CHANGE_WINDOW, CHANGE_CLIP, CHANGE_CURSOR and CHANGE_VIEWPORT, so a display
// change remakes the surface and then redoes the steps behind it. It shares no bit with
// CHANGE_PLACE, CHANGE_SHADER, CHANGE_QUALITY or CHANGE_MIP_LIMIT.
constexpr uint32_t PENDING_DISPLAY_CHANGE = 0x2005;
constexpr uint32_t CHANGE_WINDOW = 0x2B8D;
constexpr uint32_t CHANGE_PLACE = 0x400;
constexpr uint32_t CHANGE_CLIP = 0x2082;
constexpr uint32_t CHANGE_CURSOR = 0x2080;
constexpr uint32_t CHANGE_VIEWPORT = 0x42080;
constexpr uint32_t CHANGE_SHADER = 0x24000;
constexpr uint32_t CHANGE_QUALITY = 0x1000;
constexpr uint32_t CHANGE_MIP_LIMIT = 0x8000;
constexpr uint32_t CHANGE_TITLE = 0x10000;
constexpr uint32_t CHANGE_FIT = 1u << 19;
constexpr GLenum MAX_ANISOTROPY_EXT = 0x84FF;

// Read when a context is created, so replacing it leaves existing devices with the windows they
// have.
GlWindowCreateProc s_windowCreate = &GlDevDeviceWindowCreate;

// ---- Core calls ----

bool GetMetric(const GlContext* context, uint32_t metric, uint32_t* value) {
    return GlCoreGetMetric(context, metric, value);
}

// The fallback covers a metric the core does not supply; a metric stored as 0 still comes back as
// 0, so callers that cannot use 0 must test for it themselves.
uint32_t MetricOr(const GlContext* context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return GetMetric(context, metric, &value) ? value : fallback;
}

// Metrics are stored per mode. A devMode outside the table is taken as windowed, so that SetMetric
// hands the core a mode below GR_MODES.
uint32_t CurrentMode(const GlContext* context) {
    return context->devMode < GR_MODES ? context->devMode : GR_MODE_WINDOWED;
}

// Writes to the current mode's metrics alone. Window events pass notify as true, while values the
// device works out during its own update pass false.
void SetMetric(const GlContext* context, uint32_t metric, uint32_t value, bool notify) {
    GlCoreSetMetric(context, CurrentMode(context), metric, value, notify);
}

// ---- Surface ----

// With vertical sync asked for, the frame loop leaves the pacing to the display (it runs
// unpaced). An offscreen surface has no display to wait for, so its presents keep the
// display's rate themselves; otherwise an idle screen is drawn as fast as the rasteriser goes.
// Some displays take the swap interval and still never wait (a virtual or remote X server has no
// refresh to wait for): a window whose presents come this many times in a row within three quarters
// of a refresh period of each other is paced like an offscreen surface from then on. A display that
// waits, even one that queues a few frames ahead, never comes near that many.
constexpr uint32_t UNPACED_PRESENTS = 30;

// Called after the swap, so the time measured runs from present to present and includes any wait
// the swap itself made. Turning vertical sync off clears the run of quick presents but not
// devDisplayUnpaced, which lasts until the surface is remade.
void PacePresent(GlContext* context) {
    if (!MetricOr(context, GR_METRIC_VSYNC, 0)) {
        context->quickPresents = 0;
        return;
    }
    // A missing, zero or implausibly high rate becomes 60; this also keeps the division below from
    // dividing by zero.
    uint32_t refresh = MetricOr(context, GR_METRIC_REFRESH_RATE, 0);
    if (!refresh || refresh > 1000)
        refresh = 60;
    // At 60 a second the period is 16666 us, and a present counts as quick when it follows the
    // last one by less than 12499 us.
    const uint64_t periodUs = 1000000u / refresh;
    const uint64_t now = OsQueryPerfCounter();
    // The first present on a new surface has no predecessor; the largest value makes it count as
    // late, so it neither sleeps nor starts a run.
    const uint64_t elapsedUs =
        context->lastPresentCounter ? OsPerfCounterToUs(now - context->lastPresentCounter) : UINT64_MAX;
    if (!context->devSurfaceOffscreen && !context->devDisplayUnpaced) {
        // One present at or beyond the limit starts the count again, so only an unbroken run marks
        // the display as unpaced.
        context->quickPresents = elapsedUs < periodUs * 3 / 4 ? context->quickPresents + 1 : 0;
        context->lastPresentCounter = now;
        if (context->quickPresents < UNPACED_PRESENTS)
            return;
        context->devDisplayUnpaced = true;
        LogMsg(LOG_DEBUG, "Graphics: the display does not wait for its refresh; presents keep %u a second",
               refresh);
        return;
    }
    if (elapsedUs < periodUs) {
        // Sleeps for the rest of the period: 4000 us after the last present at 60 a second leaves
        // 12666 us. The counter is read again afterwards, so that the next period starts from the
        // end of the sleep and not from before it.
        ExeSleepUs(uint32_t(periodUs - elapsedUs));
        context->lastPresentCounter = OsQueryPerfCounter();
        return;
    }
    context->lastPresentCounter = now;
}

// A window surface's presents wait for the display's refresh under vertical sync, as the setting
// asks; the setting may change between frames, so it is applied as each frame is presented.
void ApplySwapInterval(GlContext* context, EGLDisplay display) {
    if (context->devSurfaceOffscreen)
        return;
    const int32_t wanted = MetricOr(context, GR_METRIC_VSYNC, 0) ? 1 : 0;
    if (wanted == context->swapInterval)
        return;
    // The wanted value is remembered even when the call fails, so a display that refuses it logs
    // one error per change of setting and not one per frame.
    if (!g_gl.eglSwapInterval(display, wanted))
        LogMsg(LOG_ERROR, "eglSwapInterval(%d) failed: 0x%x", wanted, unsigned(g_gl.eglGetError()));
    context->swapInterval = wanted;
}

// The surface is unbound before it is destroyed because EGL puts off destroying a surface that is
// still current. The window would then still have a surface, and making the next one for it would
// fail.
void ReleaseSurface(GlContext* context, EGLDisplay display) {
    if (context->devSurface) {
        g_gl.eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        g_gl.eglDestroySurface(display, context->devSurface);
        context->devSurface = nullptr;
    }
}

// Replaces the surface and puts the GL side state back to a known start. On failure devSurface
// stays null with no context current, which is why the callers' later GL steps test devSurface
// first.
void RecreateSurface(GlContext* context) {
    EGLDisplay display = GlBindGetDisplay();
    // Buffers and vertex arrays are made again from the core's data as items are drawn.
    if (context->devSurface)
        GlBufferDestroyAll(context);
    // Follows the buffer cleanup because GL names can be deleted only while the context is
    // current, and this call ends that.
    ReleaseSurface(context, display);
    ImeSetFullScreen(context->devMode == GR_MODE_FULLSCREEN);
    uint64_t native = 0;
    EGLSurface surface;
    if (GlDevNativeWindow(context->devWindow, &native)) {
        surface =
            g_gl.eglCreateWindowSurface(display, context->eglConfig, EGLNativeWindowType(native), nullptr);
    } else {
        const EGLint width = EGLint(MetricOr(context, GR_METRIC_WIDTH, 640));
        const EGLint height = EGLint(MetricOr(context, GR_METRIC_HEIGHT, 480));
        // Sizes are raised to at least 1, so a zero or negative metric still gives a surface that
        // can be drawn into.
        const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT, height > 0 ? height : 1,
                                     EGL_NONE};
        surface = g_gl.eglCreatePbufferSurface(display, context->eglConfig, attributes);
    }
    if (surface == EGL_NO_SURFACE)
        return;
    // devSurface is set only after this succeeds, so a non-null devSurface also means that the
    // context was made current on it.
    if (!g_gl.eglMakeCurrent(display, surface, surface, context->devContext)) {
        g_gl.eglDestroySurface(display, surface);
        return;
    }
    context->devSurface = surface;
    context->devSurfaceOffscreen = !native;
    context->devDisplayUnpaced = false;
    context->quickPresents = 0;
    context->lastPresentCounter = 0;
    // Matches neither 0 nor 1, so the next present applies the swap interval to the new surface
    // whatever the setting is.
    context->swapInterval = -1;
    context->boundFramebuffer = 0;

    // Takes an error left by earlier calls out of the way, so it is not blamed on the calls that
    // follow.
    g_gl.glGetError();
    // 1 means no anisotropic filtering and stays in place when the extension is not listed; the
    // limit may be queried only when it is.
    context->maxAnisotropy = 1.0f;
    GLint extensions = 0;
    g_gl.glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(g_gl.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && !std::strcmp(name, "GL_EXT_texture_filter_anisotropic"))
            g_gl.glGetFloatv(MAX_ANISOTROPY_EXT, &context->maxAnisotropy);
    }
    // Goes to GlCoreSetMetric directly because SetMetric would fill in the current mode alone, and
    // this value must be there after a mode change too.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        GlCoreSetMetric(context, mode, GR_METRIC_VIDEO_MEMORY, VIDEO_MEMORY_WORD, false);
    context->depthWrite = true;  // a new context writes depth
    // These resets make the cached draw, shader and texture state agree with the fresh surface; a
    // stale cache could skip a GL call that is needed.
    GlDrawResetState(context);
    GlShaderStateReset(context);
    GlTexReset(context);
    SetMetric(context, GR_METRIC_CAPS, context->capsWord, false);
}

// ---- Window placement ----

void UpdateWindowRect(GlContext* context, uint32_t changeBits) {
    int32_t rect[4];
    context->devWindow->GetClientRect(rect);
    uint32_t value;
    if (context->devMode == GR_MODE_WINDOWED) {
        const int32_t width = rect[2] - rect[0];
        const int32_t height = rect[3] - rect[1];
        // Moving the left edge carries the right edge along, so the size survives when only a
        // position is given. With x 100 and a client 800 wide the edges become 100 and 900; a
        // width metric of 640 then moves the right edge to 740.
        if (GetMetric(context, GR_METRIC_WINDOW_X, &value))
            rect[0] = int32_t(value), rect[2] = rect[0] + width;
        if (GetMetric(context, GR_METRIC_WINDOW_Y, &value))
            rect[1] = int32_t(value), rect[3] = rect[1] + height;
    }
    if (GetMetric(context, GR_METRIC_WIDTH, &value))
        rect[2] = rect[0] + int32_t(value);
    if (GetMetric(context, GR_METRIC_HEIGHT, &value))
        rect[3] = rect[1] + int32_t(value);
    context->monitor = context->devWindow->Monitor();
    // Only a windowed device has its rectangle fitted. The fit may change position and size, so
    // the metrics are written from the rectangle after it.
    if (context->devMode == GR_MODE_WINDOWED)
        context->devWindow->FitRect(rect, (changeBits & CHANGE_FIT) != 0);
    std::memcpy(context->windowRect, rect, sizeof(rect));
    // Written without notification: this runs inside a validation, and the core should not take
    // the device's own answer for a new request.
    SetMetric(context, GR_METRIC_WINDOW_X, uint32_t(rect[0]), false);
    SetMetric(context, GR_METRIC_WINDOW_Y, uint32_t(rect[1]), false);
    SetMetric(context, GR_METRIC_WIDTH, uint32_t(rect[2] - rect[0]), false);
    SetMetric(context, GR_METRIC_HEIGHT, uint32_t(rect[3] - rect[1]), false);
}

// Moves the window to the metrics UpdateWindowRect has just settled. Full screen expects its
// origin at 0, 0.
void PlaceWindow(GlContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    const int32_t x = int32_t(MetricOr(context, GR_METRIC_WINDOW_X, 0));
    const int32_t y = int32_t(MetricOr(context, GR_METRIC_WINDOW_Y, 0));
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT(!x);
        ASSERT(!y);
    }
    context->devWindow->MoveSize(x, y, int32_t(MetricOr(context, GR_METRIC_WIDTH, 0)),
                                 int32_t(MetricOr(context, GR_METRIC_HEIGHT, 0)));
}

// Run both when the core sets a cursor and when a validation asks for it again, from the texture
// and hot spot kept in the context. No cursor texture means a hidden cursor.
void ApplyCursor(GlContext* context) {
    if (!context->devWindow)
        return;
    if (context->cursorTexture == DDI_INVALID_ID) {
        context->devWindow->HideCursor();
        return;
    }
    const auto getInfo = reinterpret_cast<GlTextureGetInfoProc>(g_glCoreCallbacks[GL_CORE_TEXTURE_GET_INFO]);
    const auto blt = reinterpret_cast<GlTextureBltProc>(g_glCoreCallbacks[GL_CORE_TEXTURE_BLT]);
    // The size stays 0 x 0 when the callback is missing, so that case ends in the same hidden
    // cursor as a texture of the wrong size.
    GrDims dims = {0, 0};
    uint32_t levels = 0, flags = 0;
    if (getInfo)
        getInfo(context->cursorTexture, &dims, &levels, &flags);
    // The window's cursor is 32 x 32: a texture of another size would be read past its end.
    if (!blt || dims.cx != 32 || dims.cy != 32) {
        LogMsg(LOG_DEBUG, "cursor texture 0x%x is %u x %u, not 32 x 32", context->cursorTexture, dims.cx,
               dims.cy);
        context->devWindow->HideCursor();
        return;
    }
    // The texture is read twice, once for alpha and once for colours. The pitches are in bytes: 32
    // pixels of 1 byte make 32, and 32 pixels of 4 bytes make 128.
    blt(context->cursorTexture, s_cursorAlpha, GR_FORMAT_A_8, 32, 0);
    blt(context->cursorTexture, s_cursorColors, GR_FORMAT_ARGB_8888, 128, 0);
    GlCursorMask(s_cursorColors, s_cursorAlpha, 32 * 32);
    context->devWindow->SetCursor(s_cursorColors, s_cursorAlpha, context->cursorHotSpot[0],
                                  context->cursorHotSpot[1]);
}

// Validation steps 3 to 9.
void ApplyChanges(GlContext* context, uint32_t changeBits) {
    uint32_t mode = context->devMode;
    auto getMode = reinterpret_cast<decltype(&IGrDeviceGetMode)>(g_glCoreCallbacks[GR_CORE_DEVICE_GET_MODE]);
    auto setMode = reinterpret_cast<decltype(&IGrDeviceSetMode)>(g_glCoreCallbacks[GR_CORE_DEVICE_SET_MODE]);
    // When the core has no valid mode the device's own is kept, and the call below writes it back,
    // so both sides agree before metrics are read by mode.
    if (getMode(context->deviceId, &mode) && mode < GR_MODES)
        context->devMode = mode;
    setMode(context->deviceId, context->devMode, false);

    if (changeBits & CHANGE_TITLE)
        context->devWindow->SetTitle(GlCoreGetTitle(context));
    // A minimized window skips the remake. It is then only placed if CHANGE_PLACE is set as well,
    // because 0x2B8D does not contain 0x400.
    if ((changeBits & CHANGE_WINDOW) && !context->devWindow->IsMinimized()) {
        auto parent = reinterpret_cast<decltype(&IGrDeviceGetParentWindow)>(
            g_glCoreCallbacks[GR_CORE_DEVICE_GET_PARENT_WINDOW]);
        // The mode goes first because the client rectangle and its fitting depend on the style the
        // window has by then; the surface is made last, for the window at its final size.
        context->devWindow->ApplyMode(context->devMode, MetricOr(context, GR_METRIC_BORDERLESS, 0),
                                      parent ? parent(context->deviceId) : nullptr);
        UpdateWindowRect(context, changeBits);
        PlaceWindow(context);
        RecreateSurface(context);
        if (context->devSurface) {
            EGLDisplay display = GlBindGetDisplay();
            EGLint width = 0, height = 0;
            // The size is asked of EGL and not taken from the metrics, since a window surface
            // follows the real window. Viewports and captures are measured against it.
            g_gl.eglQuerySurface(display, context->devSurface, EGL_WIDTH, &width);
            g_gl.eglQuerySurface(display, context->devSurface, EGL_HEIGHT, &height);
            context->backBufferSize[0] = width;
            context->backBufferSize[1] = height;
        }
        context->devWindow->Show();
    } else if (changeBits & CHANGE_PLACE) {
        UpdateWindowRect(context, changeBits);
        PlaceWindow(context);
    }
    if (changeBits & CHANGE_CLIP)
        context->clipPlanes = context->clipPlaneArray.Count();
    if (changeBits & CHANGE_CURSOR)
        ApplyCursor(context);
    // Comes after the window step so that it uses the new back buffer size. The test is needed
    // because GlDevApplyViewport asserts a surface, and a remake may have failed.
    if ((changeBits & CHANGE_VIEWPORT) && context->devSurface)
        GlDevApplyViewport(context);
    if (changeBits & CHANGE_SHADER) {
        context->shaderMetric14 = MetricOr(context, 14, 0) != 0;
        // The shader state holds GL objects, so it is rebuilt only while there is a surface to
        // keep the context current; otherwise the next RecreateSurface resets it.
        if (context->devSurface) {
            GlShaderStateDestroy(context);
            GlShaderStateReset(context);
        }
    }
    if (changeBits & CHANGE_QUALITY)
        context->shaderQuality = MetricOr(context, GR_METRIC_SHADER_QUALITY, 3);
    if (changeBits & CHANGE_MIP_LIMIT)
        GlTexSetMipLimit(context, MetricOr(context, GR_METRIC_DETAIL, 0));
}

// Does not clear devWindow itself: the window's destruction event reaches GlDevWindowCallback
// during the call and does so, which the assertion checks. A window already gone is accepted.
void DestroyWindow(GlContext* context) {
    if (context->devWindow)
        context->devWindow->Destroy();
    ASSERT(!context->devWindow);
}

}  // namespace GlDevDetail

// Passing null puts the standard window back. The former procedure is returned so that a caller
// can restore it.
GlWindowCreateProc GlDevSetWindowCreate(GlWindowCreateProc create) {
    GlWindowCreateProc old = GlDevDetail::s_windowCreate;
    GlDevDetail::s_windowCreate = create ? create : &GlDevDeviceWindowCreate;
    return old;
}

// Splits a colour word into R, G, B, A from 0 to 1: 0x80FF4000 gives 1.0, 0.251, 0.0 and 0.502.
void GlColorFromArgb(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// Blackens the colour of pixels less than half opaque, so that no colour is left where the cursor
// is meant to be see-through. Alpha 127 clears the word, 128 keeps it.
void GlCursorMask(uint32_t* colors, const uint8_t* alpha, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (alpha[i] < 128)
            colors[i] = 0;
}

// Precomputes the terms of a linear ramp, end / range - distance / range, which is 1 at start and
// 0 at end. Start 10 and end 50 give 10, 50, 0.025 and 1.25. The floor on the range avoids
// dividing by zero when both are equal, which GlDevSetFog lets through.
void GlFogParams(float start, float end, float out[4]) {
    float range = end - start;
    if (range < 1e-6f)
        range = 1e-6f;
    out[0] = start;
    out[1] = end;
    out[2] = 1.0f / range;
    out[3] = end / range;
}

uint32_t GlDevCreateContext(GlContext* context, uint32_t param) {
    if (!GlBindDisplayAddRef())
        return 5;
    EGLDisplay display = GlBindGetDisplay();
    if (param)
        return DDI_ERR_NO_DEVICE;
    context->capsWord = 0x07B3C1F1;
    // The window comes before the configuration because whether it has a native window decides
    // which kind of surface the configuration must support.
    context->devWindow =
        GlDevDetail::s_windowCreate(GlCoreGetTitle(context), 0, &GlDevWindowCallback, context);
    if (!context->devWindow)
        return DDI_ERR_NO_DEVICE;
    const float full[4] = {0, 0, 1, 1};
    std::memcpy(context->viewport, full, sizeof(full));
    // Starts at 1 because 0 is never used as a frame number; GlDevEndFrame steps over it too.
    context->frameCount = 1;
    context->cursorTexture = DDI_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    context->devRenderTarget = DDI_INVALID_ID;
    context->maxBones = 67;
    context->shaderQuality = 3;

    uint64_t native = 0;
    // Must come to the same answer as the test in RecreateSurface, since a surface can be made
    // only from a configuration that supports its kind.
    const EGLint surfaceType =
        GlDevNativeWindow(context->devWindow, &native) ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                 0x40,
                                 EGL_COLOR_BUFFER_TYPE,
                                 EGL_RGB_BUFFER,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_SURFACE_TYPE,
                                 surfaceType,
                                 EGL_ALPHA_SIZE,  // captures keep the alpha of clears
                                 8,
                                 EGL_NONE};
    EGLint found = 0;
    // EGL can succeed and still find no match, so the count is tested as well.
    if (g_gl.eglChooseConfig(display, attributes, &context->eglConfig, 1, &found) && found >= 1) {
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        context->devContext =
            g_gl.eglCreateContext(display, context->eglConfig, EGL_NO_CONTEXT, contextAttributes);
        if (context->devContext != EGL_NO_CONTEXT) {
            context->shaderCache = GlShaderCacheCreate(context);
            return DDI_OK;
        }
        context->devContext = nullptr;
    }
    LogMsg(LOG_ERROR, "GLES device: no configuration or context (EGL error 0x%x)",
           uint32_t(g_gl.eglGetError()));
    GlDevDetail::DestroyWindow(context);
    return DDI_ERR_NO_DEVICE;
}

// Tears down from the inside out: GL objects while the context is current, then the surface, the
// context, the window it drew into, and last the display reference that all of these calls rely
// on.
uint32_t GlDevDestroyContext(GlContext* context) {
    EGLDisplay display = GlBindGetDisplay();
    ASSERT(display);
    bool& s_updating = GlDevDetail::s_updating;
    ASSERT(!s_updating);
    // Keeps move, size and display events raised during the teardown from writing metrics or
    // starting ApplyChanges; the destruction event is still handled.
    s_updating = true;
    // Shader names exist only once a surface made the context current.
    GlShaderDestroyAll(context);
    GlBufferDestroyAll(context);
    GlTexDestroyAll(context);
    GlDrawDestroy(context);
    if (context->devContext && context->devSurface) {
        GlShaderStateDestroy(context);
    }
    GlDevDetail::ReleaseSurface(context, display);
    if (context->devContext)
        g_gl.eglDestroyContext(display, context->devContext);
    context->devContext = nullptr;
    GlDevDetail::DestroyWindow(context);
    // The destruction event sets this mode, so the check shows that the callback has run, now or
    // at an earlier loss of the window.
    ASSERT(context->devMode == GR_MODE_HIDDEN);
    GlDevDetail::s_updating = false;
    GlBindDisplayRelease();
    return DDI_OK;
}

// Remakes the surface without touching the window or its placement.
uint32_t GlDevReset(GlContext* context) {
    ASSERT(context->devSurface);
    GlDevDetail::RecreateSurface(context);
    return DDI_OK;
}

// Applies the core's change bits together with any held back by a display change that arrived
// during an update. Without a window it does nothing and still reports success. It must not be
// entered again from within itself, which the assertion guards.
uint32_t GlDevValidate(GlContext* context, uint32_t changeBits) {
    EGLDisplay display = GlBindGetDisplay();
    ASSERT(display);
    if (!context->devWindow)
        return DDI_OK;
    changeBits |= context->pendingWindowFlags;
    context->pendingWindowFlags = 0;
    bool& s_updating = GlDevDetail::s_updating;
    ASSERT(!s_updating);
    s_updating = true;
    GlDevDetail::ApplyChanges(context, changeBits);
    s_updating = false;
    return DDI_OK;
}

void GlDevWindowCallback(uint32_t event, int32_t value1, int32_t value2, void* param) {
    GlContext* context = static_cast<GlContext*>(param);
    switch (event) {
        // Handled even while s_updating is set, because DestroyWindow relies on devWindow being
        // cleared here. The window object must not be used after this.
        case GR_WINDOW_EVENT_DESTROYED:
            context->devWindow = nullptr;
            context->monitor = nullptr;
            context->devMode = GR_MODE_HIDDEN;
            break;
        case GR_WINDOW_EVENT_MOVED:
            // Moves made by PlaceWindow are ignored, and so are those of a minimized window, whose
            // position is not one to restore later.
            if (GlDevDetail::s_updating || !context->devWindow || context->devWindow->IsMinimized())
                break;
            GlDevDetail::SetMetric(context, GR_METRIC_WINDOW_X, uint32_t(value1), true);
            GlDevDetail::SetMetric(context, GR_METRIC_WINDOW_Y, uint32_t(value2), true);
            if (context->devMode == GR_MODE_WINDOWED && context->devWindow->Monitor() != context->monitor) {
                context->monitor = context->devWindow->Monitor();
                // On reaching another monitor the width is written back unchanged but with
                // notification, so the core hears of it although no size has changed.
                GlDevDetail::SetMetric(context, GR_METRIC_WIDTH,
                                       GlDevDetail::MetricOr(context, GR_METRIC_WIDTH, 0), true);
            }
            break;
        case GR_WINDOW_EVENT_RESIZED:
            if (GlDevDetail::s_updating)
                break;
            GlDevDetail::SetMetric(context, GR_METRIC_WIDTH, uint32_t(value1), true);
            GlDevDetail::SetMetric(context, GR_METRIC_HEIGHT, uint32_t(value2), true);
            break;
        case GR_WINDOW_EVENT_DISPLAY_CHANGED:
            if (context->devMode != GR_MODE_WINDOWED)
                break;
            if (GlDevDetail::s_updating) {
                // Starting ApplyChanges inside itself would remake the surface halfway through a
                // remake, so the bits wait for the next GlDevValidate or the next display change.
                context->pendingWindowFlags = GlDevDetail::PENDING_DISPLAY_CHANGE;
            } else if (context->devWindow) {
                const uint32_t bits = context->pendingWindowFlags | GlDevDetail::PENDING_DISPLAY_CHANGE;
                context->pendingWindowFlags = 0;
                GlDevDetail::s_updating = true;
                GlDevDetail::ApplyChanges(context, bits);
                GlDevDetail::s_updating = false;
            }
            break;
        default:
            break;
    }
}

// Ends a frame, presenting it unless word 8 is set. The swap interval is applied before the swap
// it governs, and pacing follows it. The frame count and the buffer allocator advance whether or
// not anything was presented.
uint32_t GlDevEndFrame(GlContext* context, const DdiRecord& record) {
    if (!context->devWindow)
        return DDI_OK;
    ASSERT(context->devSurface);
    if (!record.Word(8)) {
        GlDevDetail::ApplySwapInterval(context, GlBindGetDisplay());
        g_gl.eglSwapBuffers(GlBindGetDisplay(), context->devSurface);
        GlDevDetail::PacePresent(context);
    }
    // After 0xFFFFFFFF the count wraps to 0 and is moved on to 1.
    if (++context->frameCount == 0)
        context->frameCount = 1;
    if (context->bufferAllocator)
        GlBufferAllocatorEndFrame(context->bufferAllocator);
    OsInputCompact(static_cast<HOsWnd>(context->devWindow->Handle()));
    return DDI_OK;
}

// Clears what the flags in word 8 name: 1 for colour, 2 for depth, 4 for stencil; 3 clears colour
// and depth. Depth and stencil must not be asked for while the render target was bound without
// depth.
uint32_t GlDevClear(GlContext* context, const DdiRecord& record) {
    ASSERT(context->devContext);
    const uint32_t flags = record.Word(8);
    GLbitfield mask = 0;
    if (flags & 1) {
        float color[4];
        GlColorFromArgb(record.Word(12), color);
        g_gl.glClearColor(color[0], color[1], color[2], color[3]);
        // glClear obeys the write masks, so writes a draw has switched off must be on again or the
        // clear would leave the buffer as it was.
        GlDrawEnableColorWrites(context);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2) {
        ASSERT(!context->depthDisabled);
        GlDrawEnableDepthWrites(context);
        mask |= GL_DEPTH_BUFFER_BIT;
        // Clearing the back buffer's depth makes the depth kept from a texture target out of date,
        // so it is forgotten; a clear inside a texture target keeps it.
        if (context->devRenderTarget == DDI_INVALID_ID)
            context->depthTexture = 0;
    }
    if (flags & 4) {
        ASSERT(!context->depthDisabled);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask)
        return DDI_OK;
    // A clear reaches the viewport only, as it does on Direct3D 9: a picture drawn into one
    // rectangle of a shared texture leaves the others alone.
    const GLint* rect = context->appliedViewport;
    // Before any viewport has been applied the rectangle may be empty, and scissoring to it would
    // clear nothing; the clear then covers the whole target.
    const bool scissor = rect[2] > 0 && rect[3] > 0;
    if (scissor) {
        g_gl.glScissor(rect[0], rect[1], rect[2], rect[3]);
        g_gl.glEnable(GL_SCISSOR_TEST);
    }
    g_gl.glClear(mask);
    if (scissor)
        g_gl.glDisable(GL_SCISSOR_TEST);
    return DDI_OK;
}

// Stores the planes, four floats each from offset 16, so plane 1's third value lies at 40. Unless
// word 8 asks for them at once, they take effect when a validation with CHANGE_CLIP copies the
// count.
uint32_t GlDevSetClipPlanes(GlContext* context, const DdiRecord& record) {
    ASSERT(context->devContext);
    const uint32_t count = record.Word(12);
    context->clipPlaneArray.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            context->clipPlaneArray[i].v[k] = record.Float(16 + 16 * i + 4 * k);
    if (record.Word(8))
        context->clipPlanes = count;
    return DDI_OK;
}

uint32_t GlDevDestroyWindow(GlContext* context) {
    GlDevDetail::DestroyWindow(context);
    return DDI_OK;
}

uint32_t GlDevSetCursor(GlContext* context, const DdiRecord& record) {
    context->cursorTexture = record.Word(8);
    context->cursorHotSpot[0] = int32_t(record.Word(12));
    context->cursorHotSpot[1] = int32_t(record.Word(16));
    GlDevDetail::ApplyCursor(context);
    return DDI_OK;
}

// Writes through the pointer held in the record, and writes null once the window is gone, so the
// caller gets a defined value either way.
uint32_t GlDevGetWindow(GlContext* context, const DdiRecord& record) {
    EGLDisplay display = GlBindGetDisplay();
    ASSERT(display);
    void** out = DdiResolve<void*>(record.data, 8);
    *out = context->devWindow ? context->devWindow->Handle() : nullptr;
    return DDI_OK;
}

uint32_t GlDevSetFog(GlContext* context, const DdiRecord& record) {
    const uint32_t color = record.Word(8);
    const float start = record.Float(12);
    const float end = record.Float(16);
    // An end of 0 turns fog off, as does an end before the start. The earlier colour and
    // parameters then stay in the context, so readers must look at fogEnabled first.
    context->fogEnabled = end != 0.0f && end >= start;
    if (!context->fogEnabled)
        return DDI_OK;
    GlColorFromArgb(color, context->fogColor);
    // The alpha byte of the fog colour is dropped here, while fogColorWord keeps the word as it
    // came.
    context->fogColor[3] = 1.0f;
    context->fogColorWord = color;
    GlFogParams(start, end, context->fogParams);
    return DDI_OK;
}

uint32_t GlDevSetHaze(GlContext* context, const DdiRecord& record) {
    const float start = record.Float(8);
    const float end = record.Float(12);
    // Equal distances turn haze off, unlike fog, so the range below is above zero and needs no
    // floor. Start 20 and end 100 give 20, 0.00625, 0.0125 and 1.25.
    context->hazeEnabled = end > start;
    if (!context->hazeEnabled)
        return DDI_OK;
    const float range = end - start;
    context->hazeParams[0] = start;
    context->hazeParams[1] = 1.0f / (2.0f * range);
    context->hazeParams[2] = 1.0f / range;
    context->hazeParams[3] = end / range;
    return DDI_OK;
}

uint32_t IGlDeviceGetRenderTarget(const GlContext* context) {
    return context->devRenderTarget;
}

namespace GlDevDetail {

// Viewports go through here so that appliedViewport matches GL's own; GlDevClear scissors to it,
// and a bare glViewport call would make clears hit the old rectangle.
void SetViewport(GlContext* context, GLint x, GLint y, GLint width, GLint height) {
    g_gl.glViewport(x, y, width, height);
    const GLint rect[4] = {x, y, width, height};
    memcpy(context->appliedViewport, rect, sizeof rect);
}

// The viewport in pixels of the current target: x, y, width, height.
void ViewportPixels(GlContext* context, GLint out[4]) {
    uint32_t width = uint32_t(context->backBufferSize[0]);
    uint32_t height = uint32_t(context->backBufferSize[1]);
    if (context->devRenderTarget != DDI_INVALID_ID) {
        const GlTexture* texture = GlTexGet(context, context->devRenderTarget);
        // A texture that has no GL name yet leaves the back buffer's size in use.
        if (texture && texture->name) {
            width = texture->size[0];
            height = texture->size[1];
        }
    }
    if (int32_t(width) < 0 || int32_t(height) < 0) {
        LogMsg(LOG_ERROR, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
               width, height, uint32_t(context->backBufferSize[0]), uint32_t(context->backBufferSize[1]));
        ASSERT((int)width >= 0);
        ASSERT((int)height >= 0);
    }
    // The edges are rounded, not the width, so neighbouring viewports meet without gap or overlap.
    // In a target 1001 wide, 0 to 0.5 gives pixels 0 to 501 and 0.5 to 1 starts at 501 and is 500
    // wide.
    const GLint x0 = GLint(std::lround(context->viewport[0] * float(width)));
    const GLint y0 = GLint(std::lround(context->viewport[1] * float(height)));
    const GLint x1 = GLint(std::lround(context->viewport[2] * float(width)));
    const GLint y1 = GLint(std::lround(context->viewport[3] * float(height)));
    // The fractions run up from the bottom edge, as GL's rows do (the Direct3D 9 back end turns
    // them into its rows from the top).
    out[0] = x0;
    out[1] = y0;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
}

}  // namespace GlDevDetail

void GlDevApplyViewport(GlContext* context) {
    ASSERT(context->devSurface);
    GLint rect[4];
    GlDevDetail::ViewportPixels(context, rect);
    GlDevDetail::SetViewport(context, rect[0], rect[1], rect[2], rect[3]);
}

// The fractions are always stored, but reach GL at once only when word 24 is set; otherwise a
// validation with CHANGE_VIEWPORT or the return to the back buffer applies them.
uint32_t GlDevSetViewport(GlContext* context, const DdiRecord& record) {
    for (uint32_t i = 0; i < 4; ++i)
        context->viewport[i] = record.Float(8 + 4 * i);
    if (record.Word(24)) {
        ASSERT(context->devSurface);
        GlDevApplyViewport(context);
    }
    return DDI_OK;
}

// Binds a texture, with or without depth, or the back buffer when the id is invalid. One
// framebuffer object serves all texture targets and has its attachments swapped.
uint32_t GlDevSetRenderTarget(GlContext* context, const DdiRecord& record) {
    ASSERT(context->devSurface);
    context->devRenderTarget = record.Word(8);
    if (context->devRenderTarget != DDI_INVALID_ID) {
        const bool withDepth = record.Word(16) != 0;
        GLuint name = 0, depth = 0;
        const uint32_t result =
            GlTexGetRenderTarget(context, context->devRenderTarget, &name, withDepth ? &depth : nullptr);
        if (result != DDI_OK)
            return result;
        // Read by GlDevClear, which refuses depth and stencil clears while this is set.
        context->depthDisabled = !withDepth;
        if (!context->framebuffer)
            g_gl.glGenFramebuffers(1, &context->framebuffer);
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, context->framebuffer);
        context->boundFramebuffer = context->framebuffer;
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // Without depth the name is 0, which detaches whatever the previous target left on the
        // shared framebuffer.
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        const GlTexture* texture = GlTexGet(context, context->devRenderTarget);
        if (withDepth) {
            context->depthTexture = depth;
            context->depthTextureSize[0] = texture->size[0];
            context->depthTextureSize[1] = texture->size[1];
        }
        // A new texture target starts with the whole texture as its viewport, whatever fractions
        // are stored; they count again once a viewport is applied.
        GlDevDetail::SetViewport(context, 0, 0, GLint(texture->size[0]), GLint(texture->size[1]));
        return result;
    }
    context->depthDisabled = false;
    if (context->boundFramebuffer) {
        g_gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        context->boundFramebuffer = 0;
    }
    // The depth texture outlives its target only when it has the back buffer's size, so that its
    // pixels correspond one to one.
    if (context->depthTextureSize[0] != uint32_t(context->backBufferSize[0]) ||
        context->depthTextureSize[1] != uint32_t(context->backBufferSize[1]))
        context->depthTexture = 0;
    GlDevApplyViewport(context);
    return DDI_OK;
}

// Reads the picture back, brings it to the core's byte and row order and lets the caller's
// procedure convert it into the destination. The read waits for the GPU to finish drawing, so it
// is slow.
uint32_t GlDevCapture(GlContext* context, const DdiRecord& record) {
    ASSERT(context->devSurface);
    const auto copy = reinterpret_cast<GrCaptureCopyProc>(DdiResolvePointer(record.Word(8)));
    void* dest = DdiResolve<void>(record.data, 24);
    // The picture drawn last: the texture render target while one is bound (its framebuffer is the
    // one read), else the back buffer.
    uint32_t width = uint32_t(context->backBufferSize[0]);
    uint32_t height = uint32_t(context->backBufferSize[1]);
    if (context->devRenderTarget != DDI_INVALID_ID) {
        const GlTexture* texture = GlTexGet(context, context->devRenderTarget);
        // The read takes the bound framebuffer, so a target that is recorded but not bound must
        // fail here; otherwise another picture would be read at this size.
        if (!texture || context->boundFramebuffer != context->framebuffer)
            return DDI_ERR_FAILED;
        width = texture->size[0];
        height = texture->size[1];
    }
    const uint32_t pitch = width * 4;
    // One row more than the picture needs, as swap space for the flip: 640 x 480 takes 480 rows of
    // 2560 bytes plus 2560.
    uint8_t* pixels = static_cast<uint8_t*>(MemAlloc(size_t(pitch) * height + pitch, 0, __FILE__, __LINE__));
    g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    g_gl.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // GL bytes run R, G, B, A: the core's converter takes A8R8G8B8 words (bytes B, G, R, A).
    for (size_t i = 0; i < size_t(width) * height; ++i)
        std::swap(pixels[4 * i], pixels[4 * i + 2]);
    // GL rows run bottom-up; the caller's image runs top-down.
    uint8_t* spare = pixels + size_t(pitch) * height;
    // Swaps rows from the outside in. With an odd height the middle row is already in place and is
    // not touched.
    for (uint32_t y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels + size_t(y) * pitch;
        uint8_t* bottom = pixels + size_t(height - 1 - y) * pitch;
        std::memcpy(spare, top, pitch);
        std::memcpy(top, bottom, pitch);
        std::memcpy(bottom, spare, pitch);
    }
    const GrDims destDims = {record.Word(16), record.Word(20)};
    const GrDims sourceDims = {width, height};
    copy(dest, record.Word(12), destDims, pixels, GR_FORMAT_ARGB_8888, sourceDims, pitch);
    MemFree(pixels);
    return DDI_OK;
}
