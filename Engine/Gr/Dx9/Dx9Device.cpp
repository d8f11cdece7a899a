/*
 * Creates, resets and destroys the Direct3D 9 device and the window it draws into.
 * Dx9ContextCreate makes the window alone; the device follows when DxDeviceUpdate runs a device
 * step, which places the window, calls DxDeviceReset and then moves and shows the window. Settings
 * are read from the core as metrics through callbacks, and the values really obtained are written
 * back the same way. Window events come in through DxDeviceWindowEvent and may start another
 * update, while s_updating keeps the two from feeding each other. A lost device is marked in
 * devLost and retried by DxDeviceBeginScene.
 */
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/GrTexture.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"

#include <cmath>
#include <cstring>

// Filled when a context is created. An entry may be null, so the result of a Dx9Callback lookup is
// tested before it is called.
GrCoreProc g_dx9Callbacks[GR_CORE_CALLBACKS];

namespace Dx9DeviceDetail {

// Set while an update or a teardown runs. Window events that arrive meanwhile are mostly effects
// of that work, so moves and sizes are not stored as the user's choice, and a display change is
// put off.
bool s_updating = false;
// Shared by all contexts: the device section goes into the error log once per process.
bool s_infoWritten = false;

// These masks overlap on purpose, and an update runs each step whose mask shares a bit with its
// flags. DIRTY_FORCE, 0x80, also lies in 0x880, 0x2b8d, 0x2080 and 0x20a0, so alone it rereads the
// display mode, runs the device step and applies cursor and gamma again. DIRTY_PLACE, 0x400, is
// outside 0x2b8d and moves the window without a reset.
constexpr uint32_t DIRTY_DISPLAY_MODE = 0x880;
constexpr uint32_t DIRTY_SHADERS = 0x1000;
constexpr uint32_t DIRTY_FRAME_RATE = 0x10;
constexpr uint32_t DIRTY_DEVICE_STEP = 0x2b8d;
constexpr uint32_t DIRTY_PLACE = 0x400;
constexpr uint32_t DIRTY_CURSOR = 0x2080;
constexpr uint32_t DIRTY_GAMMA = 0x20a0;
constexpr uint32_t DIRTY_MIP = 0x24000;
constexpr uint32_t DIRTY_KEEP_MONITOR = 0x80000;
constexpr uint32_t DIRTY_FORCE = 0x80;
constexpr uint32_t DIRTY_CLIP_PLANES = 0x2;
constexpr uint32_t DIRTY_DISPLAY_CHANGED = 0x2005;
constexpr uint32_t MSG_DEVICE_RESET = 0x8001;

// Falls back to windowed mode when the core has no callback or gives no answer.
uint32_t CoreMode(const Dx9Context* c) {
    uint32_t mode = GR_MODE_WINDOWED;
    auto get = Dx9Callback<decltype(&IGrDeviceGetMode)>(GR_CORE_DEVICE_GET_MODE);
    if (!get || !get(c->index, &mode))
        mode = GR_MODE_WINDOWED;
    return mode;
}

void SetCoreMode(const Dx9Context* c, uint32_t mode) {
    if (auto set = Dx9Callback<decltype(&IGrDeviceSetMode)>(GR_CORE_DEVICE_SET_MODE))
        set(c->index, mode, false);
}

void ReleaseSurface(IDirect3DSurface9** surface) {
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

// Direct3D 9 refuses a Reset while resources in the default pool are still held, so whatever this
// code keeps there has to be released here before DxDeviceReset goes on.
void ReleaseDefaultPool(Dx9Context* c) {
    DxDestroyVertexDeclarations(c);
    DxBufferDestroy(c);
    DxTextureReleaseAll(c, false);
    // A reset or a new device starts from its own defaults: nothing set is known any more.
    c->draw = {};
    ReleaseSurface(&c->spare[0]);
    ReleaseSurface(&c->spare[1]);
}

void ReleaseSurfaces(Dx9Context* c, bool destroy) {
    // The device holds what it draws into: its own surfaces go back in before textures may go.
    // The device answers only for the depth surface set now: its own is the one held since the
    // first switch to a target.
    if (c->device && c->targetBound) {
        IDirect3DSurface9* own = nullptr;
        if (!FAILED(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &own))) {
            c->device->SetRenderTarget(0, own);
            // GetBackBuffer added a reference for the caller and the device keeps its own, so this
            // one must go; a surface still held would make the next Reset fail.
            own->Release();
        }
        c->device->SetDepthStencilSurface(c->defaultDepth);
        c->targetBound = false;
        // -1 stands for the device's own back buffer rather than a texture.
        c->devRenderTarget = -1;
    }
    ReleaseSurface(&c->backBuffer);
    ReleaseSurface(&c->defaultDepth);
    ReleaseSurface(&c->largeDepth);
    c->largeDepthWidth = c->largeDepthHeight = 0;
    ReleaseSurface(&c->captureSurface);
    if (destroy && c->device) {
        c->device->Release();
        c->device = nullptr;
    }
}

void ReadDisplayMode(Dx9Context* c) {
    IDirect3D9* d3d = Dx9BindGetD3d();
    ASSERT(d3d);
    const HRESULT hr = d3d->GetAdapterDisplayMode(c->adapter.ordinal, &c->adapterMode);
    // With the device lost there may be no mode to read. A plain 32-bit mode of 1024 x 768 stands
    // in, so that later steps still have a format and a size to work with.
    if (hr == D3DERR_DEVICELOST)
        c->adapterMode = D3DDISPLAYMODE{1024, 768, 0, D3DFMT_X8R8G8B8};
    else
        DxCheckResult(hr);
    if (c->devWindow)
        c->devWindow->SetSize(c->adapterMode.Width, c->adapterMode.Height);
    Dx9SetMetric(c, c->devMode, 22, c->adapterMode.RefreshRate, false);
}

// Settles the window rectangle before the device is made. The current client area supplies what
// the metrics leave open: with a left edge of 100 and a width metric of 1024, the right edge
// becomes 1124. The result goes into c->rect, from which BuildParams takes the back buffer size,
// and into the metrics, from which MoveWindow reads.
void PlaceWindow(Dx9Context* c, uint32_t dirty) {
    GrWinRect rect;
    c->devWindow->GetClientRect(&rect);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    if (c->devMode == GR_MODE_WINDOWED) {
        rect.left = int32_t(Dx9MetricOr(c, GR_METRIC_WINDOW_X, uint32_t(rect.left)));
        rect.top = int32_t(Dx9MetricOr(c, GR_METRIC_WINDOW_Y, uint32_t(rect.top)));
    }
    width = int32_t(Dx9MetricOr(c, GR_METRIC_WIDTH, uint32_t(width)));
    height = int32_t(Dx9MetricOr(c, GR_METRIC_HEIGHT, uint32_t(height)));
    if (c->devMode == GR_MODE_FULLSCREEN) {
        rect.left = rect.top = 0;
    }
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    // Remembered so that a later move event can tell whether the window has changed monitors.
    c->monitor = c->devWindow->GetMonitor();
    if (c->devMode == GR_MODE_WINDOWED) {
        GrWinRect out;
        // CalcRect may change the rectangle, so its answer replaces the one asked for and is what
        // the metrics record.
        c->devWindow->CalcRect(&out, rect, (dirty & DIRTY_KEEP_MONITOR) != 0);
        rect = out;
    }
    c->rect = rect;
    Dx9SetMetric(c, c->devMode, GR_METRIC_WINDOW_X, uint32_t(rect.left), false);
    Dx9SetMetric(c, c->devMode, GR_METRIC_WINDOW_Y, uint32_t(rect.top), false);
    Dx9SetMetric(c, c->devMode, GR_METRIC_WIDTH, uint32_t(rect.right - rect.left), false);
    Dx9SetMetric(c, c->devMode, GR_METRIC_HEIGHT, uint32_t(rect.bottom - rect.top), false);
}

// Relies on the metrics written by PlaceWindow, which has to run first; in fullscreen mode that is
// also what makes the position 0, 0 and satisfies the assertion.
void MoveWindow(Dx9Context* c) {
    if (c->devMode == GR_MODE_HIDDEN)
        return;
    const int32_t x = int32_t(Dx9MetricOr(c, GR_METRIC_WINDOW_X, 0));
    const int32_t y = int32_t(Dx9MetricOr(c, GR_METRIC_WINDOW_Y, 0));
    if (c->devMode == GR_MODE_FULLSCREEN)
        ASSERT(x == 0 && y == 0);
    c->devWindow->Move(x, y, int32_t(Dx9MetricOr(c, GR_METRIC_WIDTH, 0)),
                       int32_t(Dx9MetricOr(c, GR_METRIC_HEIGHT, 0)));
}

void ApplyGamma(Dx9Context* c) {
    if (!c->device || !(c->adapter.caps & DX_CAPS_GAMMA))
        return;
    const uint32_t fixed = Dx9MetricOr(c, GR_METRIC_GAMMA, 0);
    // The metric is a 16.16 fixed-point number: 65536 means 1.0 and 98304 means 1.5. Zero or a
    // missing metric counts as 1.0, which also keeps DxGammaEntry from dividing by zero.
    const double g = fixed ? double(fixed) / 65536.0 : 1.0;
    D3DGAMMARAMP ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = DxGammaEntry(i, g);
    D3DGAMMARAMP current;
    c->device->GetGammaRamp(0, &current);
    // A ramp equal to the current one would be ignored by some drivers; make it differ.
    if (!std::memcmp(&current, &ramp, sizeof(ramp))) {
        // Flips the lowest bit of the brightest entry, 65535 to 65534, a difference too small to
        // see.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    c->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Builds the window's cursor from a texture, fetched once as alpha and once as colour. -1 means
// that no texture is set, and the window's cursor is removed.
void ApplyCursor(Dx9Context* c) {
    if (!c->devWindow)
        return;
    if (c->cursorTexture == -1) {
        c->devWindow->DestroyCursor();
        return;
    }
    const uint32_t id = uint32_t(c->cursorTexture);
    auto info = Dx9Callback<decltype(&DdiTextureGetInfo)>(GR_CORE_TEXTURE_GET_INFO);
    auto blt = Dx9Callback<decltype(&DdiTextureBlt)>(GR_CORE_TEXTURE_BLT);
    GrDims dims{0, 0};
    uint32_t levels = 0, flags = 0;
    if (info)
        info(id, &dims, &levels, &flags);
    // The buffers hold 32 x 32 pixels: a texture of another size would be written past them.
    if (!blt || dims.cx != 32 || dims.cy != 32) {
        LogMsg(LOG_ERROR, "Cursor texture %d is %u x %u, not 32 x 32.", c->cursorTexture, dims.cx, dims.cy);
        c->devWindow->DestroyCursor();
        return;
    }
    uint8_t alpha[32 * 32];
    uint32_t colors[32 * 32];
    blt(id, alpha, GR_FORMAT_A_8, 32, 0);
    // The colours follow the depth of the back buffer. A row of 32 pixels takes 128 bytes at four
    // bytes each or 64 at two; the buffer is sized for the larger case.
    const bool deep =
        c->backBufferDesc.Format == D3DFMT_X8R8G8B8 || c->backBufferDesc.Format == D3DFMT_A8R8G8B8;
    const uint32_t format = deep ? GR_FORMAT_ARGB_8888 : GR_FORMAT_RGB_565;
    blt(id, colors, format, deep ? 128 : 64, 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(colors);
    const uint32_t size = deep ? 4 : 2;
    // Pixels less than half opaque are made black: an alpha of 0x7F clears the colour, 0x80 keeps
    // it.
    for (uint32_t i = 0; i < 32 * 32; ++i)
        if (alpha[i] < 0x80)
            std::memset(bytes + i * size, 0, size);
    c->devWindow->SetCursor(format, colors, alpha, c->cursorX, c->cursorY);
}

// Metric 5 is a stored preference: a level the adapter cannot do counts as none, so that a
// preference carried to other hardware never stops the device from being made.
uint32_t MultisampleLevel(const Dx9Context* c) {
    const uint32_t level = Dx9MetricOr(c, GR_METRIC_MULTISAMPLE, 0);
    // Each level has its own capability bit: level 1 tests DX_CAPS_MULTISAMPLE_1 itself and level
    // 3 the same bit shifted by 2. The range is checked first, so the shift stays between 0 and 3.
    if (!level || level > 4 || !(c->adapter.caps & (DX_CAPS_MULTISAMPLE_1 << (level - 1))))
        return 0;
    return level;
}

// Fills in the parameters for both creation and reset, except the depth format, which
// DxDeviceReset sets anew for each attempt. Needs c->rect from PlaceWindow and, for a window,
// adapterMode from ReadDisplayMode.
void BuildParams(Dx9Context* c, D3DPRESENT_PARAMETERS* p) {
    std::memset(p, 0, sizeof(*p));
    const int32_t width = c->rect.right - c->rect.left;
    const int32_t height = c->rect.bottom - c->rect.top;
    // An empty or inverted rectangle asks for one pixel. A zero would tell Direct3D to use the
    // size of the window instead.
    p->BackBufferWidth = width > 0 ? uint32_t(width) : 1;
    p->BackBufferHeight = height > 0 ? uint32_t(height) : 1;
    const bool full = c->devMode == GR_MODE_FULLSCREEN;
    if (full) {
        // Any depth above 16 bits counts as 32, and the choice is written back: a metric of 24
        // becomes 32.
        const bool deep = Dx9MetricOr(c, GR_METRIC_COLOR_BITS, 32) > 16;
        p->BackBufferFormat = deep ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        Dx9SetMetric(c, c->devMode, GR_METRIC_COLOR_BITS, deep ? 32 : 16, false);
    } else {
        p->BackBufferFormat = c->adapterMode.Format;
    }
    const uint32_t level = (c->adapter.compat & DX_COMPAT_NO_MULTISAMPLE) ? 0 : MultisampleLevel(c);
    if (level) {
        if (c->adapter.nonMaskable) {
            p->MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
            p->MultiSampleQuality = c->adapter.msQuality[level];
        } else {
            // Maps a level to its number of samples, which is also the value of the Direct3D type:
            // levels 1 to 4 give 2, 3, 4 and 8.
            static const uint32_t s_types[5] = {0, 2, 3, 4, 8};
            p->MultiSampleType = s_types[level];
        }
    }
    // Multisampling works with this swap effect and no other in Direct3D 9.
    p->SwapEffect = D3DSWAPEFFECT_DISCARD;
    p->hDeviceWindow = c->devWindow->GetWindow();
    p->Windowed = full ? 0 : 1;
    p->EnableAutoDepthStencil = 1;
    // Direct3D does not allow a lockable back buffer together with multisampling, so multisampling
    // wins.
    if (Dx9MetricOr(c, 2, 0) && !p->MultiSampleType)
        p->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Windowed mode requires a rate of zero here; in fullscreen mode zero asks for the adapter's
    // default.
    p->FullScreen_RefreshRateInHz = full ? Dx9MetricOr(c, GR_METRIC_REFRESH_RATE, 0) : 0;
    uint32_t vsync;
    // Three cases: a metric that is set and non-zero waits for the display, zero presents at once,
    // and a missing one leaves the choice to Direct3D.
    if (Dx9GetMetric(c, GR_METRIC_VSYNC, &vsync))
        p->PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        p->PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

void WriteDeviceInfo(Dx9Context* c) {
    if (s_infoWritten)
        return;
    s_infoWritten = true;
    D3DADAPTER_IDENTIFIER9 id;
    DxCheckResult(Dx9BindGetD3d()->GetAdapterIdentifier(c->adapter.ordinal, 0, &id));
    // The description is printed with %s below, so it must end within its array.
    id.Description[sizeof(id.Description) - 1] = 0;
    const uint32_t high = uint32_t(id.DriverVersion >> 32);
    const uint32_t low = uint32_t(id.DriverVersion);
    char text[1024];
    StrPrintfA(text, sizeof(text),
               "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
               "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
               id.VendorId, id.DeviceId, high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF, id.Description,
               c->adapter.compat, c->adapter.videoMemory >> 20);
    ErrLogSection("DirectX Device Info", text);
}

void WriteAdapterMetrics(Dx9Context* c) {
    // Written for every mode, because these values belong to the adapter and must still be there
    // after a mode switch.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        Dx9SetMetric(c, mode, GR_METRIC_VIDEO_MEMORY, c->adapter.videoMemory, false);
        Dx9SetMetric(c, mode, 20, c->adapter.level1, false);
        Dx9SetMetric(c, mode, 21, c->adapter.level2, false);
        Dx9SetMetric(c, mode, 17, c->adapter.deviceId, false);
        Dx9SetMetric(c, mode, 18, c->adapter.vendorId, false);
    }
    WriteDeviceInfo(c);
}

// Tries the fastest kind of device first: a HAL device with the pure flag, the same without it,
// and at last the adapter's own device type with software vertex processing. If the last one
// succeeds, softwareVp is corrected to match. When everything fails the device pointer is null,
// which DxDeviceReset relies on to choose creation over reset the next time.
bool CreateDevice(Dx9Context* c, D3DPRESENT_PARAMETERS* p) {
    IDirect3D9* d3d = Dx9BindGetD3d();
    ASSERT(d3d);
    c->softwareVp = (c->adapter.compat & DX_COMPAT_SOFTWARE_VP) || !(c->adapter.caps & DX_CAPS_VS);
    const uint32_t flags =
        c->softwareVp ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    if (c->adapter.deviceType == D3DDEVTYPE_HAL) {
        if (!FAILED(d3d->CreateDevice(c->adapter.ordinal, D3DDEVTYPE_HAL, p->hDeviceWindow,
                                      flags | D3DCREATE_PUREDEVICE, p, &c->device)))
            return true;
        if (!FAILED(d3d->CreateDevice(c->adapter.ordinal, D3DDEVTYPE_HAL, p->hDeviceWindow, flags, p,
                                      &c->device)))
            return true;
    }
    if (!FAILED(d3d->CreateDevice(c->adapter.ordinal, c->adapter.deviceType, p->hDeviceWindow,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, p, &c->device))) {
        c->softwareVp = true;
        return true;
    }
    c->device = nullptr;
    return false;
}

void SetDefaultStates(Dx9Context* c) {
    IDirect3DDevice9* d = c->device;
    DxCheckResult(d->SetRenderState(D3DRS_NORMALIZENORMALS, (c->adapter.caps & DX_CAPS_HW_TNL) ? 1 : 0));
    // Dithering is turned on just for a 16-bit back buffer. The format comes from backBufferDesc,
    // so ReadBackBuffer has to run before this function.
    DxCheckResult(d->SetRenderState(D3DRS_DITHERENABLE, c->backBufferDesc.Format == D3DFMT_R5G6B5 ? 1 : 0));
    DxCheckResult(d->SetRenderState(D3DRS_LOCALVIEWER, 0));
    D3DMATERIAL9 material{};
    material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    DxCheckResult(d->SetMaterial(&material));
}

void ReadBackBuffer(Dx9Context* c) {
    IDirect3DSurface9* back = nullptr;
    DxCheckResult(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    DxCheckResult(back->GetDesc(&c->backBufferDesc));
    // Only the description is kept. A reference left on the back buffer would block the next
    // Reset.
    back->Release();
}

}  // namespace Dx9DeviceDetail

bool Dx9GetMetric(const Dx9Context* context, uint32_t metric, uint32_t* value) {
    auto get = Dx9Callback<decltype(&IGrDeviceGetMetric)>(GR_CORE_DEVICE_GET_METRIC);
    return get && get(context->index, metric, value);
}

// The local value is read only after Dx9GetMetric has succeeded, so it needs no initial value.
uint32_t Dx9MetricOr(const Dx9Context* context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return Dx9GetMetric(context, metric, &value) ? value : fallback;
}

// Window events pass notify as true for changes made from outside, while an update writes its own
// results back with false.
void Dx9SetMetric(const Dx9Context* context, uint32_t mode, uint32_t metric, uint32_t value, bool notify) {
    if (auto set = Dx9Callback<decltype(&IGrDeviceSetMetric)>(GR_CORE_DEVICE_SET_METRIC))
        set(context->index, mode, metric, value, notify);
}

bool Dx9IsUpdating() {
    return Dx9DeviceDetail::s_updating;
}

// Maps 0 to 0 and 255 to 65535 for any positive g; values of g above 1 brighten what lies between.
// With g at 2, entry 64 is the root of 64/255, about 0.501, and gives 32831. g must not be zero.
uint16_t DxGammaEntry(uint32_t i, double g) {
    return uint16_t(std::floor(std::pow(double(i) / 255.0, 1.0 / g) * 65535.0));
}

// Prepares a context without a device, which comes with the first device step of DxDeviceUpdate.
// On an early return the mode is still hidden and there is no window, the state that
// Dx9ContextDestroy expects of a half-made context.
uint32_t Dx9ContextCreate(Dx9Context* c, uint32_t adapterIndex) {
    c->devMode = GR_MODE_HIDDEN;
    if (!Dx9BindAcquire())
        return 5;
    if (!Dx9EnumGetAdapter(adapterIndex, &c->adapter))
        return DDI_ERR_NO_DEVICE;
    auto title = Dx9Callback<decltype(&IGrDeviceGetTitle)>(GR_CORE_DEVICE_GET_TITLE);
    const char* text = title ? title(c->index) : nullptr;
    // The context travels with the window as event data. Events can arrive before this call
    // returns, when c->devWindow is still null, so the handler must cope with that.
    c->devWindow = Win32WindowCreate(text ? text : "", c->adapter.compat & DX_COMPAT_WINDOW_FLAG ? 1 : 0,
                                     DxDeviceWindowEvent, c);
    if (!c->devWindow)
        return DDI_ERR_NO_DEVICE;
    c->viewport[0] = c->viewport[1] = 0;
    c->viewport[2] = c->viewport[3] = 1;
    c->frameNumber = 1;
    c->clipTransform = -1;
    c->cursorTexture = -1;
    c->devRenderTarget = -1;
    // Has to come before ReadDisplayMode, which stores the refresh rate under the current mode.
    c->devMode = GR_MODE_WINDOWED;
    Dx9DeviceDetail::ReadDisplayMode(c);
    // With 256 constants this is 203 / 3, so 67 with the remainder dropped. An adapter without
    // vertex shaders keeps the zero from the allocation.
    if (c->adapter.caps & DX_CAPS_VS)
        c->boneLimit = (c->adapter.vsConstants - 53) / 3;
    return DDI_OK;
}

// Tears down in order of dependence: shaders, textures and buffers while the device still exists,
// then the overlay, the surfaces and the device, then the window, and last the Direct3D binding.
// It also accepts a context whose creation stopped early, so device and window may each be null.
uint32_t Dx9ContextDestroy(Dx9Context* c) {
    using namespace Dx9DeviceDetail;
    ASSERT(!s_updating);
    s_updating = true;
    Dx9ShaderDestroyAll(c);
    if (c->device)
        DxTextureReleaseAll(c, true);
    ReleaseDefaultPool(c);
    Dx9OverlayDestroy(c);  // its text textures go before the device
    ReleaseSurfaces(c, true);
    if (c->devWindow) {
        // Destroying the window raises GR_WINDOW_DESTROYED, whose handler clears devWindow and
        // sets the hidden mode. The assertion checks that this happened before the context goes
        // away.
        c->devWindow->Destroy();
        ASSERT(!c->devWindow);
    } else {
        ASSERT(c->devMode == GR_MODE_HIDDEN);
    }
    s_updating = false;
    Dx9BindRelease();
    return DDI_OK;
}

// Resets the existing device or creates the first one, then restores what a reset loses. On
// failure it sets devLost and returns false, with the default pool already released;
// DxDeviceBeginScene starts the next try.
bool DxDeviceReset(Dx9Context* c) {
    using namespace Dx9DeviceDetail;
    ReleaseDefaultPool(c);
    D3DPRESENT_PARAMETERS p;
    BuildParams(c, &p);
    ImeSetFullScreen(c->devMode == GR_MODE_FULLSCREEN);
    // Counts down through the depth formats: 1 stands for D24S8 and 0 for D16. If D24S8 fails, D16
    // is tried, and at -1 the function gives up. Some adapters start at 0 outside fullscreen mode
    // and so have no stencil there.
    int32_t depth =
        (c->devMode != GR_MODE_FULLSCREEN && (c->adapter.compat & DX_COMPAT_WINDOWED_D16)) ? 0 : 1;
    const bool resetting = c->device != nullptr;
    if (resetting) {
        // The surfaces must go before Reset for the same reason as the default pool, but the
        // device itself is kept.
        ReleaseSurfaces(c, false);
        for (;; --depth) {
            if (depth < 0) {
                c->devLost = true;
                return false;
            }
            p.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_D16;
            c->device->TestCooperativeLevel();
            if (!FAILED(c->device->Reset(&p)))
                break;
        }
    } else {
        for (;; --depth) {
            if (depth < 0) {
                c->devLost = true;
                return false;
            }
            p.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_D16;
            if (CreateDevice(c, &p))
                break;
        }
        WriteAdapterMetrics(c);
    }
    c->depthFormat = p.AutoDepthStencilFormat;
    c->hasStencil = p.AutoDepthStencilFormat == D3DFMT_D24S8;
    c->devLost = false;
    // Dialog boxes over a fullscreen device need a lockable back buffer. p.Flags is non-zero
    // exactly when BuildParams asked for one, so a multisampled device does not get here with
    // true.
    if (c->devMode == GR_MODE_FULLSCREEN)
        c->device->SetDialogBoxMode(Dx9MetricOr(c, 2, 0) != 0 && p.Flags);
    DxCheckResult(c->device->GetDisplayMode(0, &c->deviceMode));
    c->msType = p.MultiSampleType;
    c->msQuality = p.MultiSampleQuality;
    c->videoMemory = c->adapter.videoMemory;
    // The device decides the real format, so it is read back before SetDefaultStates bases the
    // dithering on it.
    ReadBackBuffer(c);
    SetDefaultStates(c);
    Dx9ShaderResetStates(c);
    // The formats decide the capability word's target bits, written below; after a reset the lost
    // textures come back before anything else takes video memory.
    if (resetting)
        DxTextureRestoreAll(c);
    else
        DxTextureQueryFormats(c);
    for (IDirect3DSurface9*& spare : c->spare)
        DxCheckResult(c->device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &spare,
                                                             nullptr));
    ApplyGamma(c);
    Dx9SetMetric(c, c->devMode, GR_METRIC_CAPS, c->adapter.caps | (c->hasStencil ? DX_CAPS_STENCIL : 0),
                 false);
    // A first creation announces nothing; after a reset, the input code and the core are told so
    // that they can react to the changed device.
    if (resetting) {
        HOsWnd window = static_cast<HOsWnd>(c->devWindow->GetWindow());
        if (OsMsgIsWindow(window))
            OsInputOnMessage(window, MSG_DEVICE_RESET, 0, 0);
        if (auto changed = Dx9Callback<decltype(&IGrDeviceModeChanged)>(GR_CORE_DEVICE_MODE_CHANGED))
            changed(c->index);
    }
    return true;
}

void DxDeviceApplyCursor(Dx9Context* c) {
    Dx9DeviceDetail::ApplyCursor(c);
}

// Brings window and device in line with the core's settings, running just the steps that dirty
// asks for. Returns false when there is no window or the device step fails; in the second case the
// steps after it are skipped. Must not be entered again while it runs, hence the assertion on
// s_updating.
bool DxDeviceUpdate(Dx9Context* c, uint32_t dirty) {
    using namespace Dx9DeviceDetail;
    if (!c->devWindow)
        return false;
    // Takes over flags left by a display change that arrived during an earlier update, and clears
    // them so that they run once.
    dirty |= c->pendingFlags;
    c->pendingFlags = 0;
    // A reset must not happen between BeginScene and EndScene, so an open scene is closed first.
    DxDeviceEndScene(c);
    ASSERT(!s_updating);
    s_updating = true;
    c->devMode = CoreMode(c);
    if ((c->adapter.compat & DX_COMPAT_ALWAYS_FULLSCREEN) && c->devMode == GR_MODE_WINDOWED)
        c->devMode = GR_MODE_FULLSCREEN;
    // The compatibility flag may have turned windowed into fullscreen, so the mode in use is
    // written back to the core.
    SetCoreMode(c, c->devMode);
    if (dirty & (DIRTY_SHADERS | DIRTY_MIP))
        Dx9ShaderDestroyAll(c);
    if (c->devMode == GR_MODE_WINDOWED || (dirty & DIRTY_DISPLAY_MODE))
        ReadDisplayMode(c);
    if (dirty & GR_DIRTY_TITLE) {
        auto title = Dx9Callback<decltype(&IGrDeviceGetTitle)>(GR_CORE_DEVICE_GET_TITLE);
        const char* text = title ? title(c->index) : nullptr;
        c->devWindow->SetTitle(text ? text : "");
    }
    if (dirty & DIRTY_FRAME_RATE) {
        const uint32_t rate = Dx9MetricOr(c, GR_METRIC_FRAME_RATE, 0);
        // Milliseconds per frame in whole numbers: a rate of 60 gives 16. Zero means that no rate
        // is set.
        c->frameInterval = rate ? 1000 / rate : 0;
    }
    // A minimized window is left out, since its client area would not give a usable size.
    if ((dirty & DIRTY_DEVICE_STEP) && !c->devWindow->IsIconic()) {
        auto parent = Dx9Callback<decltype(&IGrDeviceGetParentWindow)>(GR_CORE_DEVICE_GET_PARENT_WINDOW);
        c->devWindow->SetMode(c->devMode, Dx9MetricOr(c, GR_METRIC_BORDERLESS, 0),
                              parent ? parent(c->index) : nullptr);
        PlaceWindow(c, dirty);
        const bool ok = DxDeviceReset(c);
        // After a failed reset the back buffer is the old one: its size would replace the size
        // asked for, and the next try would open at the old size.
        if (c->device && ok) {
            // The back buffer may differ from what was asked for. Its real size goes into the
            // metrics before MoveWindow reads them, so that window and buffer agree.
            ReadBackBuffer(c);
            Dx9SetMetric(c, c->devMode, GR_METRIC_WIDTH, c->backBufferDesc.Width, false);
            Dx9SetMetric(c, c->devMode, GR_METRIC_HEIGHT, c->backBufferDesc.Height, false);
        } else if (!c->device) {
            Dx9SetMetric(c, c->devMode, GR_METRIC_WIDTH, 0, false);
            Dx9SetMetric(c, c->devMode, GR_METRIC_HEIGHT, 0, false);
        }
        if (!ok) {
            // This early exit has to clear the flag itself; left set, it would trip the assertion
            // at the next update and mute the window events.
            s_updating = false;
            ASSERT(c->devLost);
            return false;
        }
        MoveWindow(c);
        c->devWindow->Show();
    } else if (dirty & DIRTY_PLACE) {
        PlaceWindow(c, dirty);
        MoveWindow(c);
    }
    // Cursor and gamma wait while the device is lost, because both depend on the device or its
    // back buffer format.
    if (!c->devLost) {
        if (dirty & DIRTY_CURSOR)
            ApplyCursor(c);
        if (dirty & DIRTY_GAMMA)
            ApplyGamma(c);
    }
    if (dirty & DIRTY_MIP)
        c->mipFiltering = Dx9MetricOr(c, 14, 0) && (c->adapter.caps & DX_CAPS_TRILINEAR);
    // Shaders were dropped above; a device step has reset the states already.
    if ((dirty & (DIRTY_SHADERS | DIRTY_MIP)) && !(dirty & DIRTY_DEVICE_STEP) && c->device && !c->devLost)
        Dx9ShaderResetStates(c);
    if (dirty & DIRTY_SHADERS)
        c->shaderQuality = Dx9MetricOr(c, GR_METRIC_SHADER_QUALITY, 3);
    if ((dirty & DIRTY_CLIP_PLANES) && !c->devLost && c->device)
        DxDeviceApplyClipPlanes(c, nullptr);
    s_updating = false;
    return true;
}

uint32_t DxDeviceBeginScene(Dx9Context* c) {
    if (c->inScene)
        return DDI_OK;
    // The place where a lost device comes back: a forced update resets or recreates it. While that
    // keeps failing, the caller gets DDI_ERR_DEVICE_LOST, which Dx9DdiExecute turns into success,
    // so drawing is skipped without an error.
    if (c->devLost && !DxDeviceUpdate(c, Dx9DeviceDetail::DIRTY_FORCE))
        return DDI_ERR_DEVICE_LOST;
    if (!c->device || FAILED(c->device->BeginScene()))
        return DDI_ERR_DEVICE_LOST;
    c->inScene = true;
    return DDI_OK;
}

// May be called with no scene open, which DxDeviceUpdate makes use of. The flag is cleared even if
// the device is gone, so the next BeginScene starts afresh.
void DxDeviceEndScene(Dx9Context* c) {
    if (!c->inScene)
        return;
    c->inScene = false;
    if (c->device)
        c->device->EndScene();
}

void DxDeviceWindowEvent(const GrWindowEvent& event, void* data) {
    using namespace Dx9DeviceDetail;
    auto* c = static_cast<Dx9Context*>(data);
    switch (event.event) {
        case GR_WINDOW_TAB:
        case GR_WINDOW_SYSCHAR:
            Dx9OverlayKey(c, event.event, event.a);
            break;
        case GR_WINDOW_CREATED:
            break;  // the display mode is read once the creator holds the window
        case GR_WINDOW_DESTROYED:
            // The window is going away by itself or through Dx9ContextDestroy. Clearing the
            // pointer makes later calls of DxDeviceUpdate return early.
            c->devWindow = nullptr;
            c->monitor = nullptr;
            c->devMode = GR_MODE_HIDDEN;
            break;
        case GR_WINDOW_MOVED:
            if (!s_updating && c->devWindow && !c->devWindow->IsIconic()) {
                Dx9SetMetric(c, c->devMode, GR_METRIC_WINDOW_X, uint32_t(event.a), true);
                Dx9SetMetric(c, c->devMode, GR_METRIC_WINDOW_Y, uint32_t(event.b), true);
                // The width is stored again unchanged. Passing notify as true is the point here:
                // it lets the core know that the window now lies on another monitor.
                if (c->devMode == GR_MODE_WINDOWED && c->devWindow->GetMonitor() != c->monitor)
                    Dx9SetMetric(c, c->devMode, GR_METRIC_WIDTH, Dx9MetricOr(c, GR_METRIC_WIDTH, 0), true);
            }
            break;
        case GR_WINDOW_SIZED:
            if (!s_updating) {
                Dx9SetMetric(c, c->devMode, GR_METRIC_WIDTH, uint32_t(event.a), true);
                Dx9SetMetric(c, c->devMode, GR_METRIC_HEIGHT, uint32_t(event.b), true);
            }
            break;
        case GR_WINDOW_DISPLAY_CHANGED:
            // In windowed mode the back buffer follows the desktop format, so a display change
            // calls for a device step. During an update that cannot be nested, and the flags are
            // kept for the next one. In fullscreen mode rereading the display mode is enough.
            if (c->devMode == GR_MODE_WINDOWED) {
                if (s_updating)
                    c->pendingFlags |= DIRTY_DISPLAY_CHANGED;
                else
                    DxDeviceUpdate(c, DIRTY_DISPLAY_CHANGED);
            } else if (c->devMode == GR_MODE_FULLSCREEN) {
                ReadDisplayMode(c);
            }
            break;
        // Makes up to three attempts: with the stored refresh rate, with rate 0, and, if both
        // fail, back in the former mode. The stored rate is restored before the last one, so a
        // failed switch does not cost the user the setting.
        case GR_WINDOW_GO_FULLSCREEN: {
            const uint32_t was = CoreMode(c);
            SetCoreMode(c, GR_MODE_FULLSCREEN);
            if (DxDeviceUpdate(c, DIRTY_FORCE))
                break;
            // The refresh rate may be one the display refuses: try the adapter's default.
            const uint32_t refresh = Dx9MetricOr(c, GR_METRIC_REFRESH_RATE, 0);
            Dx9SetMetric(c, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, false);
            if (DxDeviceUpdate(c, DIRTY_FORCE))
                break;
            Dx9SetMetric(c, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, false);
            SetCoreMode(c, was);
            DxDeviceUpdate(c, DIRTY_FORCE);
            break;
        }
        case GR_WINDOW_GO_WINDOWED: {
            const uint32_t was = CoreMode(c);
            SetCoreMode(c, GR_MODE_WINDOWED);
            // A failed switch puts the former mode back into the core first, because
            // DxDeviceUpdate reads the mode from there.
            if (!DxDeviceUpdate(c, DIRTY_FORCE)) {
                SetCoreMode(c, was);
                DxDeviceUpdate(c, DIRTY_FORCE);
            }
            break;
        }
        default:
            break;  // the performance overlay's keys: no overlay yet
    }
}
