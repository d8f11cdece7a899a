// The re-authentication prompt.
#include "Game/Ui/UiReauth.h"

// Passes each message to FrameDefProc and returns its result unchanged.
uint32_t UiReauthProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
