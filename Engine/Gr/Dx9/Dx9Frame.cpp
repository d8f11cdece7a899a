// The records of a frame that are not draw batches: clears, clip planes, fog and haze, the
// viewport, the end of the frame with its present and pacing, and captures of the back buffer.
#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"

#include <cmath>

namespace Dx9FrameDetail {

// Dx9FrameRecord passes a record to its handler, which reads arguments by byte offset and answers
// with a result code. Fog and haze only store values in the context; clip planes and the viewport
// also reach the device when the record asks and the device is not lost. SetRenderTarget chooses
// the surfaces that clears, the viewport and captures then work on, and takes references that
// EndFrame gives back once no texture is bound. A driver fault in mid-frame only marks
// resetPending, which EndFrame turns into a window message.
constexpr uint32_t MSG_RESET_PENDING = 0x8000;

// Only used to size the screen in EndFrame: these formats count as 4 bytes a pixel, 24-bit R8G8B8
// included, and all others as 2.
bool Is32Bit(uint32_t displayFormat) {
    return displayFormat == D3DFMT_R8G8B8 || displayFormat == D3DFMT_A8R8G8B8 ||
           displayFormat == D3DFMT_X8R8G8B8;
}

// A null surface, or one that will not describe itself, counts as 0 bytes, so EndFrame can add up
// surfaces that may not be held.
uint32_t SurfaceBytes(IDirect3DSurface9* surface) {
    if (!surface)
        return 0;
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc)))
        return 0;
    return DxSurfaceBytes(desc);
}

// Nulling the caller's pointer makes a second call harmless and lets tests such as !c->backBuffer
// fetch or create the surface again.
void Release(IDirect3DSurface9** surface) {
    if (*surface)
        (*surface)->Release();
    *surface = nullptr;
}

HOsWnd WindowOf(const Dx9Context* c) {
    return c->devWindow ? static_cast<HOsWnd>(c->devWindow->GetWindow()) : nullptr;
}

uint32_t Clear(Dx9Context* c, const DdiRecord& r) {
    ASSERT(c->device);
    // Clearing happens inside a scene; if none can be begun, that result goes back and nothing is
    // cleared.
    const uint32_t result = DxDeviceBeginScene(c);
    if (result != DDI_OK)
        return result;
    // Bit 1 asks for colour, 2 for depth and 4 for stencil.
    const uint32_t asked = r.Word(8);
    uint32_t flags = 0;
    // Some drivers clear depth wrongly unless colour goes with it on the back buffer.
    if ((asked & 1) || (c->devRenderTarget == -1 && (c->adapter.compat & DX_COMPAT_CLEAR_WITH_DEPTH)))
        flags |= D3DCLEAR_TARGET;
    if (asked & 2) {
        // SetRenderTarget sets depthDisabled for a texture target that was asked for without
        // depth, so a depth clear there is a caller's error.
        ASSERT(!c->depthDisabled);
        flags |= D3DCLEAR_ZBUFFER;
    }
    // A stencil request without a stencil buffer is dropped quietly, because Direct3D fails the
    // whole Clear call when asked for a buffer that is not there.
    if ((asked & 4) && c->hasStencil) {
        ASSERT(!c->depthDisabled);
        flags |= D3DCLEAR_STENCIL;
    }
    // With no rectangles given, the clear covers the current viewport. Depth goes to 1.0, the far
    // end of the range DxDeviceApplyViewport sets, and stencil to 0.
    if (flags)
        DxCheckResult(c->device->Clear(0, nullptr, flags, r.Word(12), 1.0f, 0));
    return DDI_OK;
}

uint32_t SetClipPlanes(Dx9Context* c, const DdiRecord& r) {
    // The count is kept as given even when the array cannot hold that many planes, so that
    // DxDeviceApplyClipPlanes can refuse it with 7 rather than apply only some of them.
    c->clipPlaneCount = r.Word(12);
    const uint32_t kept = c->clipPlaneCount < DX_MAX_CLIP_PLANES ? c->clipPlaneCount : DX_MAX_CLIP_PLANES;
    // Planes are four floats each from offset 16: component 2 of plane 1 is read at 16 + 16 + 8 =
    // 40.
    for (uint32_t i = 0; i < kept; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            c->clipPlaneArray[i][k] = r.Float(16 + 16 * i + 4 * k);
    if (r.Word(8) && c->device && !c->devLost)
        return DxDeviceApplyClipPlanes(c, nullptr);
    // Without a request to apply now, or without a working device, the planes stay in the context
    // and the change is only marked as pending.
    c->pendingFlags |= 0x2;
    return DDI_OK;
}

uint32_t SetFog(Dx9Context* c, const DdiRecord& r) {
    const uint32_t color = r.Word(8);
    const float start = r.Float(12);
    const float end = r.Float(16);
    c->fogColor = color;
    // End equal to start still counts as fog, since DxFogParams widens the empty range. An end of
    // 0, or one before start, turns fog off, and the haze vectors then keep their former values.
    c->fogEnabled = end != 0.0f && end >= start;
    if (c->fogEnabled) {
        DxFogParams(start, end, c->hazeParams);
        // The colour is packed as ARGB: 0x00FF8000 gives 1.0, about 0.502 and 0. Its alpha byte is
        // ignored and the fourth component is fixed at 1.
        c->hazeColor[0] = float((color >> 16) & 0xFF) / 255.0f;
        c->hazeColor[1] = float((color >> 8) & 0xFF) / 255.0f;
        c->hazeColor[2] = float(color & 0xFF) / 255.0f;
        c->hazeColor[3] = 1.0f;
    }
    return DDI_OK;
}

uint32_t SetHaze(Dx9Context* c, const DdiRecord& r) {
    if (c->adapter.compat & DX_COMPAT_NO_HAZE)
        return DDI_OK;
    const float start = r.Float(8);
    const float end = r.Float(12);
    // Unlike fog, haze needs end strictly above start, which also keeps the divisions below finite
    // without a minimum range.
    c->hazeEnabled = end > start;
    if (c->hazeEnabled) {
        // A start of 10 and an end of 30 give a range of 20 and the vector (10, 0.025, 0.05, 1.5).
        const float range = end - start;
        c->hazeHeight[0] = start;
        c->hazeHeight[1] = 1.0f / (2.0f * range);
        c->hazeHeight[2] = 1.0f / range;
        c->hazeHeight[3] = end / range;
    }
    return DDI_OK;
}

uint32_t SetViewport(Dx9Context* c, const DdiRecord& r) {
    // The four edges are fractions of the target, in the order left, bottom, right, top, with y
    // counted upwards; DxDeviceApplyViewport turns them into pixels.
    for (uint32_t i = 0; i < 4; ++i)
        c->viewport[i] = r.Float(8 + 4 * i);
    // The fractions are stored in any case, so a viewport given while the device is lost is used
    // the next time one is applied.
    if (r.Word(24) && !c->devLost) {
        ASSERT(c->device);
        DxDeviceApplyViewport(c);
    }
    return DDI_OK;
}

uint32_t CopyBackBuffer(Dx9Context* c, const DdiRecord& r) {
    if (!c->device || c->devLost)
        return DDI_ERR_DEVICE_LOST;
    // StretchRect between video-memory surfaces is not allowed inside a scene, so the scene is
    // ended first.
    DxDeviceEndScene(c);
    ASSERT(c->devRenderTarget == -1);
    IDirect3DSurface9* back = nullptr;
    HRESULT hr = c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (hr == D3DERR_DEVICELOST)
        return DDI_ERR_DEVICE_LOST;
    DxCheckResult(hr);
    uint32_t grFormat = 0;
    GrDims dims{0, 0};
    IDirect3DSurface9* surface = nullptr;
    DxTextureGetSurface(c, r.Word(8), false, false, &grFormat, &dims, &surface);
    D3DSURFACE_DESC backDesc{};
    back->GetDesc(&backDesc);
    // 7 stands unless the texture gives a surface of exactly the back buffer's size: the copy
    // never scales.
    uint32_t result = 7;
    if (surface && dims.cx == backDesc.Width && dims.cy == backDesc.Height) {
        hr = c->device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
        if (hr == D3DERR_DEVICELOST) {
            result = DDI_ERR_DEVICE_LOST;
        } else {
            if (FAILED(hr)) {
                D3DSURFACE_DESC desc{};
                surface->GetDesc(&desc);
                LogMsg(LOG_ERROR, "Failed to copy %u to %u.\n", backDesc.Format, desc.Format);
            }
            // A failure other than device loss is logged and asserted, but the record still counts
            // as done.
            DxCheckResult(hr);
            result = DDI_OK;
        }
    }
    Release(&surface);
    back->Release();
    return result;
}

// The depth surface a target of this size draws with: the device's own where the back buffer
// covers it, else the large one, grown (never shrunk) to fit.
uint32_t ChooseDepth(Dx9Context* c, uint32_t width, uint32_t height, IDirect3DSurface9** depth) {
    *depth = nullptr;
    // The device's own depth surface shares the back buffer's multisampling, and Direct3D wants
    // target and depth to match in that, so with multisampling on even a small target takes the
    // large surface.
    if (width <= c->backBufferDesc.Width && height <= c->backBufferDesc.Height && !c->msType) {
        *depth = c->defaultDepth;
        return DDI_OK;
    }
    if (c->largeDepth && width <= c->largeDepthWidth && height <= c->largeDepthHeight) {
        *depth = c->largeDepth;
        return DDI_OK;
    }
    // The old surface goes and managed resources are evicted before the new one is made, so that
    // the two need not fit in video memory together.
    Release(&c->largeDepth);
    c->device->EvictManagedResources();
    // Each side grows by itself: with 1024 x 512 held, a 512 x 1024 target leads to 1024 x 1024,
    // which then serves both shapes without another change.
    const uint32_t w = width > c->largeDepthWidth ? width : c->largeDepthWidth;
    const uint32_t h = height > c->largeDepthHeight ? height : c->largeDepthHeight;
    const HRESULT hr = c->device->CreateDepthStencilSurface(w, h, c->depthFormat, D3DMULTISAMPLE_NONE, 0, 1,
                                                            &c->largeDepth, nullptr);
    if (FAILED(hr)) {
        c->largeDepth = nullptr;
        // Forgetting the size lets the next attempt ask for no more than its own target needs.
        c->largeDepthWidth = c->largeDepthHeight = 0;
        // Running out of video memory has its own result, 8, and is not logged; other failures are
        // logged and give 9.
        if (hr == D3DERR_OUTOFVIDEOMEMORY)
            return 8;
        LogMsg(LOG_ERROR, "Unable to create a %u x %u depth surface: 0x%08x.", w, h, uint32_t(hr));
        return 9;
    }
    // The surface handed out below still belongs to the context: the caller gets no reference of
    // its own and must not release it.
    c->largeDepthWidth = w;
    c->largeDepthHeight = h;
    *depth = c->largeDepth;
    return DDI_OK;
}

uint32_t SetRenderTarget(Dx9Context* c, const DdiRecord& r) {
    if (!c->device || c->devLost)
        return DDI_ERR_DEVICE_LOST;
    // Held until the end of the frame, so that switching back costs no lookups.
    if (!c->backBuffer) {
        DxCheckResult(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &c->backBuffer));
        // ChooseDepth compares target sizes with this description, so it must be filled before a
        // texture target is set.
        c->backBuffer->GetDesc(&c->backBufferDesc);
    }
    // The device returns whichever depth surface is bound at the moment, so its own must be
    // fetched before this function binds another.
    if (!c->defaultDepth && FAILED(c->device->GetDepthStencilSurface(&c->defaultDepth)))
        c->defaultDepth = nullptr;
    // An id of -1 means the back buffer for colour, and no depth texture for depth.
    const int32_t colourId = int32_t(r.Word(8));
    const int32_t depthId = int32_t(r.Word(12));
    const bool useDepth = r.Word(16) != 0;
    // Stored before the device calls because DxDeviceApplyViewport reads it to find the size its
    // fractions refer to.
    c->devRenderTarget = colourId;
    uint32_t grFormat = 0;
    GrDims dims{0, 0};
    IDirect3DSurface9* depthTexture = nullptr;
    if (depthId != -1) {
        const uint32_t result =
            DxTextureGetSurface(c, uint32_t(depthId), false, false, &grFormat, &dims, &depthTexture);
        if (result != DDI_OK)
            return result;
        ASSERT(depthTexture);
    }
    uint32_t result = DDI_OK;
    // A depth texture counts even with the back buffer as colour target, since the device's own
    // depth surface is then unbound and EndFrame must go on holding it.
    c->targetBound = colourId != -1 || depthTexture;
    if (colourId == -1) {
        c->depthDisabled = false;
        DxCheckResult(c->device->SetRenderTarget(0, c->backBuffer));
        DxCheckResult(c->device->SetDepthStencilSurface(depthTexture ? depthTexture : c->defaultDepth));
        // Setting a render target makes Direct3D reset the viewport to the whole surface, so the
        // stored fractions have to be applied again afterwards.
        DxDeviceApplyViewport(c);
    } else {
        IDirect3DSurface9* target = nullptr;
        result = DxTextureGetSurface(c, uint32_t(colourId), false, true, &grFormat, &dims, &target);
        if (result == DDI_OK) {
            c->depthDisabled = !useDepth;
            IDirect3DSurface9* depth = nullptr;
            // Some adapters get a depth surface even when none was asked for; depthDisabled stays
            // true then, so Clear still rejects depth clears.
            if (useDepth || (c->adapter.compat & DX_COMPAT_TARGET_ALWAYS_DEPTH)) {
                if (depthTexture)
                    depth = depthTexture;
                else
                    result = ChooseDepth(c, dims.cx, dims.cy, &depth);
            }
            if (result == DDI_OK) {
                const HRESULT hr = c->device->SetRenderTarget(0, target);
                // The driver fault is not asserted: the target is reported as failed with 3, and
                // EndFrame announces the reset.
                if (hr == D3DERR_DRIVERINTERNALERROR) {
                    c->resetPending = true;
                    result = 3;
                } else {
                    DxCheckResult(hr);
                    DxCheckResult(c->device->SetDepthStencilSurface(depth));
                }
            }
            // The device keeps its own references to bound surfaces, so those taken for the
            // lookups can go.
            Release(&target);
        }
    }
    Release(&depthTexture);
    return result;
}

uint32_t EndFrame(Dx9Context* c, const DdiRecord& r) {
    ASSERT(c->device);
    if (!c->devWindow)
        return DDI_OK;
    DxDeviceEndScene(c);
    const uint32_t bpp = Is32Bit(c->deviceMode.Format) ? 4 : 2;
    // The estimate is the screen, 1024 x 768 x 4 = 3,145,728 bytes for instance, plus the surfaces
    // held now. It must be summed before the releases below, which would turn two of them into
    // zeros.
    const uint32_t total = c->deviceMode.Width * c->deviceMode.Height * bpp + SurfaceBytes(c->backBuffer) +
                           SurfaceBytes(c->defaultDepth) + SurfaceBytes(c->largeDepth);
    GrPerfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, c->frameResourceBytes);
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, total + c->frameResourceBytes);
    // While a texture is drawn into, the device's own surfaces stay held: nothing else gives them
    // back once another depth surface is set.
    if (!c->targetBound) {
        Release(&c->backBuffer);
        Release(&c->defaultDepth);
    }
    // The overlay goes on after the frame's own scene has ended and before the present, so that it
    // is on screen with this frame.
    Dx9OverlayDraw(c);
    // A nonzero word ends the frame without presenting or pacing; the bookkeeping below runs
    // either way.
    if (!r.Word(8)) {
        const HRESULT hr = c->device->Present(nullptr, nullptr, nullptr, nullptr);
        if (hr == D3DERR_DEVICELOST)
            c->devLost = true;
        else if (hr == D3DERR_DRIVERINTERNALERROR)
            c->resetPending = true;
        else
            DxCheckResult(hr);
        if (c->frameInterval) {
            const uint64_t now = OsGetFileTime();
            const uint32_t sleep = DxFramePacingSleep(c->lastPresent, now, c->frameInterval);
            if (sleep)
                ExeSleep(sleep);
            c->lastPresent = now;
        }
    }
    DxBufferEndFrame(c);
    DxTextureManageBudget(c, total);
    // The number skips 0 when it wraps round. It advances only after the buffers and textures have
    // closed the frame under its old number.
    if (!++c->frameNumber)
        c->frameNumber = 1;
    c->frameResourceBytes = 0;
    const HOsWnd window = WindowOf(c);
    const bool osWindow = OsMsgIsWindow(window);
    // The input queue is compacted once a frame: nothing else keeps it from growing.
    if (osWindow)
        OsInputCompact(window);
    // The mark may come from the present above or from an earlier SetRenderTarget. It is cleared
    // before the message goes out, so one fault is announced once.
    if (c->resetPending) {
        c->resetPending = false;
        if (osWindow)
            OsInputOnMessage(window, MSG_RESET_PENDING, 0, 0);
    }
    return DDI_OK;
}

// Reads the surface into the caller's memory through the core's copy routine; a surface that
// cannot be locked gives zeros.
void CopyOut(IDirect3DSurface9* surface, const DdiRecord& r, uint32_t grFormat, uint32_t width,
             uint32_t height) {
    const GrCaptureCopyProc copy = reinterpret_cast<GrCaptureCopyProc>(DdiResolvePointer(r.Word(8)));
    void* dest = DdiResolvePointer(r.Word(24));
    const GrDims destDims = {r.Word(16), r.Word(20)};
    D3DLOCKED_RECT locked{};
    if (surface && !FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // The row pitch goes along because a locked surface may pad its rows beyond width times
        // pixel size.
        copy(dest, r.Word(12), destDims, locked.pBits, grFormat, GrDims{width, height},
             uint32_t(locked.Pitch));
        surface->UnlockRect();
    } else {
        copy(dest, r.Word(12), destDims, nullptr, grFormat, GrDims{width, height}, 0);
    }
}

uint32_t Capture(Dx9Context* c, const DdiRecord& r) {
    if (!c->device || c->devLost)
        return DDI_ERR_DEVICE_LOST;
    DxDeviceEndScene(c);
    Dx9OverlayDraw(c);  // so that the copy shows it
    // A texture target is read through a system-memory copy. If that fails or the size is zero,
    // the caller's memory is left as it was, whereas a failed back buffer read further down fills
    // it with zeros.
    if (c->devRenderTarget != -1) {
        uint32_t grFormat = 0;
        GrDims dims{0, 0};
        IDirect3DSurface9* read = nullptr;
        const uint32_t result =
            DxTextureGetSurface(c, uint32_t(c->devRenderTarget), true, false, &grFormat, &dims, &read);
        if (result == DDI_OK && dims.cx && dims.cy)
            CopyOut(read, r, grFormat, dims.cx, dims.cy);
        Release(&read);
        return result;
    }
    IDirect3DSurface9* back = nullptr;
    HRESULT hr = c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (hr == D3DERR_DEVICELOST)
        return DDI_ERR_DEVICE_LOST;
    DxCheckResult(hr);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    // An empty back buffer counts as success with nothing copied.
    if (!desc.Width || !desc.Height) {
        back->Release();
        return DDI_OK;
    }
    const uint32_t grFormat = DxGrFormatFromDisplay(desc.Format);
    // The system-memory surface is kept between captures, but GetRenderTargetData needs the same
    // size and format on both sides, so a change in either discards it.
    if (c->captureSurface &&
        (c->captureWidth != desc.Width || c->captureHeight != desc.Height || c->captureFormat != desc.Format))
        Release(&c->captureSurface);
    if (!c->captureSurface) {
        hr = c->device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                    &c->captureSurface, nullptr);
        if (FAILED(hr)) {
            if (hr == D3DERR_INVALIDCALL)
                LogMsg(LOG_ERROR, "(%u, %u, %u)\n", desc.Width, desc.Height, desc.Format);
            c->captureSurface = nullptr;
            back->Release();
            return hr == D3DERR_DEVICELOST ? DDI_ERR_DEVICE_LOST : 9;
        }
        c->captureWidth = desc.Width;
        c->captureHeight = desc.Height;
        c->captureFormat = desc.Format;
    }
    IDirect3DSurface9* resolve = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the samples are first resolved
    // into a plain target of the same size.
    if (desc.MultiSampleType) {
        hr = c->device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, 0,
                                           &resolve, nullptr);
        // One more try follows after evicting managed resources, which may free enough video
        // memory.
        if (FAILED(hr)) {
            c->device->EvictManagedResources();
            hr = c->device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0,
                                               0, &resolve, nullptr);
        }
        if (FAILED(hr)) {
            resolve = nullptr;
            LogMsg(LOG_ERROR,
                   "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                   desc.Width, desc.Height, desc.Format, uint32_t(hr));
        } else {
            hr = c->device->StretchRect(back, nullptr, resolve, nullptr, D3DTEXF_POINT);
            if (FAILED(hr)) {
                LogMsg(LOG_ERROR, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", desc.Width,
                       desc.Height, desc.Format, uint32_t(hr));
                // Without a resolved copy the read below is tried on the multisampled buffer
                // itself; its refusal gives an error result and zeros for the caller.
                Release(&resolve);
            }
        }
    }
    hr = c->device->GetRenderTargetData(resolve ? resolve : back, c->captureSurface);
    Release(&resolve);
    back->Release();
    uint32_t result = DDI_OK;
    if (hr == D3DERR_DEVICELOST)
        result = DDI_ERR_DEVICE_LOST;
    else if (hr == D3DERR_NOTAVAILABLE)
        result = 7;
    else if (FAILED(hr))
        result = 9;
    // The copy routine runs on failure too: a null surface makes CopyOut give zeros, so the caller
    // does not take old memory for a picture.
    CopyOut(result == DDI_OK ? c->captureSurface : nullptr, r, grFormat, desc.Width, desc.Height);
    return result;
}

}  // namespace Dx9FrameDetail

// Formats with unused X bits share the code of their alpha twins, as the colour bits lie in the
// same places; the alpha of such a copy carries no meaning.
uint32_t DxGrFormatFromDisplay(uint32_t displayFormat) {
    switch (displayFormat) {
        case D3DFMT_R8G8B8:
            return GR_FORMAT_RGB_888;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return GR_FORMAT_ARGB_8888;
        case D3DFMT_R5G6B5:
            return GR_FORMAT_RGB_565;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return GR_FORMAT_ARGB_1555;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return GR_FORMAT_ARGB_4444;
        default:
            AssertFailed("No valid case for switch variable 'mode.Format'", __FILE__, __LINE__);
    }
}

void DxFogParams(float start, float end, float out[4]) {
    // End equal to start would divide by zero: a tiny range keeps "no fog before end, full fog
    // beyond" with finite numbers.
    float range = end - start;
    // Written as a negated comparison so that a NaN range is replaced as well.
    if (!(range >= 1e-6f))
        range = 1e-6f;
    out[0] = start;
    out[1] = end;
    out[2] = 1.0f / range;
    // Start 100 and end 500 give 1/400 = 0.0025 and 1.25, so end / range - d / range falls from 1
    // at start to 0 at end: at 300 it is 1.25 - 0.75 = 0.5.
    out[3] = end / range;
}

uint32_t DxFramePacingSleep(uint64_t last, uint64_t now, uint32_t interval) {
    // A wall clock set back makes now earlier than last: then at most one interval is slept.
    if (now < last)
        return interval;
    // File time counts 100 ns units, 10,000 to a millisecond. With an interval of 16, a present
    // 50,000 units after the last has used 5 ms and sleeps 11; at 16 ms or more it sleeps 0.
    const uint64_t elapsed = (now - last) / 10000;
    return elapsed < interval ? interval - uint32_t(elapsed) : 0;
}

uint32_t DxDeviceApplyClipPlanes(Dx9Context* c, const float (*m)[4]) {
    c->clipPlanes = c->clipPlaneCount;
    if (c->adapter.compat & DX_COMPAT_NO_CLIP_PLANES)
        return DDI_OK;
    // Without a matrix the planes go to the device as stored, and -1 records that no transform is
    // behind them.
    if (!m)
        c->clipTransform = -1;
    const uint32_t count = c->clipPlaneCount;
    // Too many planes are refused before any device call, so the device keeps the planes and
    // enable mask it had.
    if (count > DX_MAX_CLIP_PLANES || count > c->adapter.clipPlanes)
        return 7;
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = c->clipPlaneArray[i];
        float plane[4];
        // The plane is multiplied as a row vector: component j sums the plane's four values times
        // column j of the matrix.
        for (uint32_t j = 0; j < 4; ++j)
            plane[j] = m ? p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j] : p[j];
        if (FAILED(c->device->SetClipPlane(i, plane)))
            return 7;
    }
    // Three planes give 0x7, and none gives 0, which switches clipping off. A count of 32 needs
    // its own case because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
    return FAILED(c->device->SetRenderState(D3DRS_CLIPPLANEENABLE, mask)) ? 7 : DDI_OK;
}

void DxDeviceApplyViewport(Dx9Context* c) {
    D3DSURFACE_DESC desc{};
    if (c->devRenderTarget != -1) {
        // The fractions are of the target drawn into.
        uint32_t grFormat = 0;
        GrDims dims{0, 0};
        IDirect3DSurface9* surface = nullptr;
        // The surface is wanted only for the size that comes with it, so it is released at once.
        if (DxTextureGetSurface(c, uint32_t(c->devRenderTarget), false, false, &grFormat, &dims, &surface) ==
            DDI_OK)
            surface->Release();
        desc.Width = dims.cx;
        desc.Height = dims.cy;
    } else {
        IDirect3DSurface9* back = nullptr;
        if (FAILED(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return;
        back->GetDesc(&desc);
        back->Release();
    }
    const double w = desc.Width;
    const double h = desc.Height;
    // Edges left of or above the target are held at 0, since the viewport's fields are unsigned.
    auto round = [](double v) { return v <= 0 ? 0u : uint32_t(std::lround(v)); };
    D3DVIEWPORT9 vp{};
    vp.X = round(c->viewport[0] * w);
    // Pixels count downwards from the top, so the top fraction gives Y. On 1024 x 768, the
    // fractions (0, 0.25, 0.5, 1) give X 0, Y 0, width 512 and height 576.
    vp.Y = round((1.0 - c->viewport[3]) * h);
    const uint32_t right = round(c->viewport[2] * w);
    const uint32_t bottom = round((1.0 - c->viewport[1]) * h);
    // Edges are rounded, not sizes, so viewports sharing a fraction meet without a gap or overlap.
    // Crossed edges give 0 rather than wrapping round.
    vp.Width = right > vp.X ? right - vp.X : 0;
    vp.Height = bottom > vp.Y ? bottom - vp.Y : 0;
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    if (FAILED(c->device->SetViewport(&vp)))
        LogMsg(LOG_ERROR, "Viewport (%u, %u, %u, %u) refused.", vp.X, vp.Y, vp.Width, vp.Height);
}

uint32_t Dx9FrameRecord(Dx9Context* c, const DdiRecord& r) {
    using namespace Dx9FrameDetail;
    switch (r.type) {
        case DDI_CMD_CLEAR:
            return Clear(c, r);
        case DDI_CMD_SET_CLIP_PLANES:
            return SetClipPlanes(c, r);
        case DDI_CMD_SET_FOG:
            return SetFog(c, r);
        case DDI_CMD_SET_HAZE:
            return SetHaze(c, r);
        case DDI_CMD_SET_VIEWPORT:
            return SetViewport(c, r);
        case DDI_CMD_END_FRAME:
            return EndFrame(c, r);
        case DDI_CMD_CAPTURE:
            return Capture(c, r);
        case DDI_CMD_COPY_BACK_BUFFER:
            return CopyBackBuffer(c, r);
        case DDI_CMD_SET_RENDER_TARGET:
            return SetRenderTarget(c, r);
        default:
            return DDI_ERR_UNKNOWN_RECORD;
    }
}
