#include "Game/Ui/Pregame/UiPlayStyle.h"

uint32_t UiPlayStyleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
