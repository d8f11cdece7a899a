// What a control procedure's message handlers share: a procedure reads as a table of one short
// case per message, each calling a named handler that gets the message and the instance at once.
#pragma once

#include "Engine/Frame/Frame.h"

namespace CtlIntDetail {

// One message as a handler sees it: the procedure's arguments and the control's instance.
template <class T>
struct MsgArgs {
    const FrameMsgHdr& hdr;
    void* data;
    void* out;
    T* self;

    HFrame Id() const { return hdr.frameId; }
};

// Hands the message on to the default procedure, unless handling it destroyed the frame.
inline uint32_t PassOn(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameIsValid(hdr.frameId) ? FrameDefProc(hdr, data, out) : 0;
}

template <class T>
uint32_t PassOn(const MsgArgs<T>& m) {
    return PassOn(m.hdr, m.data, m.out);
}

}  // namespace CtlIntDetail
