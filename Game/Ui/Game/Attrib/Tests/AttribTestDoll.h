// What the attributes tests put in place of the character doll, which needs the composite
// catalogue and a device: a frame that takes the doll's messages and does nothing with them.
#pragma once

#include "Engine/Frame/Frame.h"

namespace AttribTesting {

inline uint32_t DollStub(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, data, out);
}

}  // namespace AttribTesting
