#include "Game/Ui/Game/GmView.h"

namespace {
HFrame s_gmViewFrame;
GmViewInputHooks s_gmViewInput;
uint32_t s_gmViewFlags;
uint32_t s_gmViewMobileHud;
float s_gmViewSize[2];
}  // namespace

uint32_t GmViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

HFrame GmViewGetFrame() {
    return s_gmViewFrame;
}

uint32_t GmViewGetFeatureFlag() {
    return s_gmViewMobileHud;
}

void GmViewGetSize(float out[2]) {
    out[0] = s_gmViewSize[0];
    out[1] = s_gmViewSize[1];
}

uint32_t GmViewGetFlags() {
    return s_gmViewFlags;
}

bool GmViewIsObserving() {
    return false;
}

void GmViewSetInputHooks(const GmViewInputHooks* hooks) {
    s_gmViewInput = hooks ? *hooks : GmViewInputHooks{};
}
