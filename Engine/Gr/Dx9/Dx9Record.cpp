/*
 * Carries out the device-level records of the Direct3D 9 back end: window, cursor, capability,
 * input method, reset and validation requests. Dx9DeviceRecord switches on the record type, the
 * helpers read their arguments from offset 8 on and change the context or write answers through
 * addresses resolved from the record, and types without a case here go on to Dx9FrameRecord.
 */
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
    // On a lost device the cursor values above are still stored; just the call that applies them
    // is skipped.
    if (!c->devLost)
        DxDeviceApplyCursor(c);
    return DDI_OK;
}

uint32_t DisableCaps(Dx9Context* c, const DdiRecord& r) {
    uint32_t bits = r.Word(8);
    const uint32_t allowDisable = DX_CAPS_PS11 | DX_CAPS_VS_CONSTANTS | DX_CAPS_VS;
    if (!(bits & allowDisable))
        AssertFailed("cmd.disabledDevCaps & allowDisable", __FILE__, __LINE__);
    // Vertex shader constants are of no use without vertex shaders, so giving up DX_CAPS_VS gives
    // up both bits.
    if (bits & DX_CAPS_VS)
        bits |= DX_CAPS_VS_CONSTANTS;
    c->adapter.caps &= ~bits;
    // The stencil bit comes from hasStencil, so it has to be merged in here or the published
    // metric would lack it.
    Dx9SetMetric(c, c->devMode, GR_METRIC_CAPS, c->adapter.caps | (c->hasStencil ? DX_CAPS_STENCIL : 0),
                 false);
    return DDI_OK;
}

uint32_t DeviceInfo(Dx9Context* c, const DdiRecord& r) {
    *DdiResolve<uint32_t>(r.data, 8) = (c->adapter.compat & DX_COMPAT_NO_DEVICE_INFO) ? 0 : 1;
    const uint32_t capacity = r.Word(12);
    // A capacity of zero asks for the flag alone, and the description buffer is left untouched.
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

}  // namespace Dx9RecordDetail

uint32_t Dx9DeviceRecord(Dx9Context* c, const DdiRecord& r) {
    using namespace Dx9RecordDetail;
    switch (r.type) {
        case DDI_CMD_DESTROY_WINDOW:
            if (c->devWindow) {
                c->devWindow->Destroy();
                // Destroy is expected to clear c->devWindow itself, since nothing here does.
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
            // The scene ends even when the conditions below skip the reset, and a skipped reset
            // still reports DDI_OK.
            DxDeviceEndScene(c);
            if (c->device && !c->devLost && !(c->adapter.compat & DX_COMPAT_NO_FORCED_RESET))
                DxDeviceReset(c);
            return DDI_OK;
        case DDI_CMD_VALIDATE:
            if (!c->devWindow)
                return DDI_OK;
            return DxDeviceUpdate(c, r.Word(8)) ? DDI_OK : 1;
        default:
            return Dx9FrameRecord(c, r);
    }
}
