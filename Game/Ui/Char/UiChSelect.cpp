#include "Game/Ui/Char/UiChSelect.h"

uint32_t UiChSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
