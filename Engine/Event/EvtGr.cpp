// The event loop's graphics device: the frame system hands it over once, and the loop gives it
// back when the interactive context ends.
#include "Engine/Event/EvtGr.h"
#include "Base/Os/Assert.h"

#include "Engine/Event/Event.h"

namespace {
HGrDevice s_grDevice;

HandleRec* Rec(HGrDevice device) {
    return reinterpret_cast<HandleRec*>(device);
}

void EvtGrRelease() {
    if (!s_grDevice)
        AssertFailed("s_grDevice", __FILE__, __LINE__);
    HandleClose(Rec(s_grDevice));
    s_grDevice = nullptr;
}
}  // namespace

void EvtGrSetDevice(HGrDevice device) {
    if (!device)
        AssertFailed("device", __FILE__, __LINE__);
    if (s_grDevice)
        AssertFailed("!s_grDevice", __FILE__, __LINE__);
    s_grDevice = reinterpret_cast<HGrDevice>(HandleDuplicate(Rec(device)));
    EvtSetEndCallback(EvtGrRelease);
    if (!GrDeviceValidate(s_grDevice))
        AssertFailed("Failed to validate Gr device", __FILE__, __LINE__);
}

HGrDevice EvtGrGetDevice() {
    return s_grDevice;
}
