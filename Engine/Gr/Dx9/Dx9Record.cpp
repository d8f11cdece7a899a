#include "Engine/Gr/Dx9/Dx9Int.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"

namespace Dx9RecordDetail {

uint32_t SetCursor(Dx9Context* c, const DdiRecord& r) {
    if (!(c->adapter.caps & DX_CAPS_HARDWARE))
        return DDI_ERR_FAILED;
    c->cursorTexture = int32_t(r.Word(8));
    c->cursorX = int32_t(r.Word(12));
    c->cursorY = int32_t(r.Word(16));
    if (c->devWindow && c->cursorTexture == -1)
        c->devWindow->DestroyCursor();
    return DDI_OK;
}

uint32_t DisableCaps(Dx9Context* c, const DdiRecord& r) {
    uint32_t bits = r.Word(8);
    const uint32_t allowDisable = DX_CAPS_PS11 | DX_CAPS_VS_CONSTANTS | DX_CAPS_VS;
    if (!(bits & allowDisable))
        AssertFailed("cmd.disabledDevCaps & allowDisable", __FILE__, __LINE__);
    if (bits & DX_CAPS_VS)
        bits |= DX_CAPS_VS_CONSTANTS;
    c->adapter.caps &= ~bits;
    Dx9SetMetric(c, c->devMode, GR_METRIC_CAPS, c->adapter.caps | (c->hasStencil ? DX_CAPS_STENCIL : 0),
                 false);
    return DDI_OK;
}

uint32_t DeviceInfo(Dx9Context* c, const DdiRecord& r) {
    *DdiResolve<uint32_t>(r.data, 8) = (c->adapter.compat & DX_COMPAT_NO_DEVICE_INFO) ? 0 : 1;
    const uint32_t capacity = r.Word(12);
    if (capacity)
        StrCopy(DdiResolve<char16_t>(r.data, 16), c->adapter.description, capacity);
    return DDI_OK;
}

uint32_t WindowCommand(Dx9Context* c, const DdiRecord& r) {
    if (!c->devWindow)
        return DDI_OK;
    const uint32_t command = r.Word(8);
    if (command > 6)
        ASSERT_NO_CASE(command);
    // Input methods work on OS windows; a device window without one has no input method.
    HOsWnd window = static_cast<HOsWnd>(c->devWindow->GetWindow());
    if (OsMsgIsWindow(window))
        ImeCommand(window, command, r.Word(12), r.Word(16));
    return DDI_OK;
}

uint32_t Clear(Dx9Context* c, const DdiRecord& r) {
    ASSERT(c->device);
    if (DxDeviceBeginScene(c) != DDI_OK)
        return DDI_ERR_DEVICE_LOST;
    uint32_t flags = r.Word(8) & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (!c->hasStencil)
        flags &= ~D3DCLEAR_STENCIL;
    if (flags)
        DxCheckResult(c->device->Clear(0, nullptr, flags, r.Word(12), 1.0f, 0));
    return DDI_OK;
}

uint32_t EndFrame(Dx9Context* c) {
    ASSERT(c->device);
    DxDeviceEndScene(c);
    if (c->devLost)
        return DDI_ERR_DEVICE_LOST;
    const HRESULT hr = c->device->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST)
        c->devLost = true;
    else if (hr == D3DERR_DRIVERINTERNALERROR)
        c->resetPending = true;
    else
        DxCheckResult(hr);
    if (!++c->frameNumber)
        c->frameNumber = 1;
    return DDI_OK;
}

uint32_t Capture(Dx9Context* c, const DdiRecord& r) {
    const GrCaptureCopyProc copy = reinterpret_cast<GrCaptureCopyProc>(DdiResolvePointer(r.Word(8)));
    void* dest = DdiResolvePointer(r.Word(24));
    const GrDims destDims = {r.Word(16), r.Word(20)};
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copyOf = nullptr;
    D3DLOCKED_RECT locked{};
    D3DSURFACE_DESC desc{};
    bool ok =
        c->device && !c->devLost && !FAILED(c->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    if (ok) {
        back->GetDesc(&desc);
        ok = !FAILED(c->device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                            D3DPOOL_SYSTEMMEM, &copyOf, nullptr)) &&
             !FAILED(c->device->GetRenderTargetData(back, copyOf)) &&
             !FAILED(copyOf->LockRect(&locked, nullptr, 0));
    }
    const uint32_t format = desc.Format == D3DFMT_R5G6B5 ? GR_FORMAT_RGB_565 : GR_FORMAT_XRGB_8888;
    copy(dest, r.Word(12), destDims, ok ? locked.pBits : nullptr, format, GrDims{desc.Width, desc.Height},
         uint32_t(locked.Pitch));
    if (ok)
        copyOf->UnlockRect();
    if (copyOf)
        copyOf->Release();
    if (back)
        back->Release();
    return ok ? DDI_OK : DDI_ERR_UNKNOWN_RECORD;
}

}  // namespace Dx9RecordDetail

uint32_t Dx9DeviceRecord(Dx9Context* c, const DdiRecord& r) {
    using namespace Dx9RecordDetail;
    switch (r.type) {
        case DDI_CMD_DESTROY_WINDOW:
            if (c->devWindow) {
                c->devWindow->Destroy();
                ASSERT(!c->devWindow);
            }
            return DDI_OK;
        case DDI_CMD_SET_CURSOR:
            return SetCursor(c, r);
        case DDI_CMD_DISABLE_CAPS:
            return DisableCaps(c, r);
        case DDI_CMD_GET_DEVICE_INFO:
            return DeviceInfo(c, r);
        case DDI_CMD_GET_WINDOW:
            *DdiResolve<void*>(r.data, 8) = c->devWindow ? c->devWindow->GetWindow() : nullptr;
            return DDI_OK;
        case DDI_CMD_WINDOW:
            return WindowCommand(c, r);
        case DDI_CMD_RESET_DEVICE:
            DxDeviceEndScene(c);
            if (c->device && !c->devLost && !(c->adapter.compat & DX_COMPAT_NO_FORCED_RESET))
                DxDeviceReset(c);
            return DDI_OK;
        case DDI_CMD_VALIDATE:
            if (!c->devWindow)
                return DDI_OK;
            return DxDeviceUpdate(c, r.Word(8)) ? DDI_OK : 1;
        case DDI_CMD_CLEAR:
            return Clear(c, r);
        case DDI_CMD_END_FRAME:
            return EndFrame(c);
        case DDI_CMD_CAPTURE:
            return Capture(c, r);
        default:
            return DDI_ERR_UNKNOWN_RECORD;
    }
}
