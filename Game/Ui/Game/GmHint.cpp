#include "Game/Ui/Game/GmHint.h"

#include "Engine/Frame/FrameLayout.h"

uint32_t GmHintCtlProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetUserData(
                hdr.frameId,
                uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr)));
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            if (m && m->result)
                *m->result = {m->width, 0};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmHintCtlGetKind(HFrame hint) {
    return FrameGetUserData(hint);
}
