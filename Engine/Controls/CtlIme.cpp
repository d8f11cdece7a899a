// The input method's candidate and reading windows, drawn by the engine inside the edit control.
#include "Engine/Controls/CtlInt.h"

uint32_t CtlImeCandProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        CtlIntDetail::NameBase(data, CtlDefProc);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t CtlImeReadingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        CtlIntDetail::NameBase(data, CtlDefProc);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
