// The attributes window's controls keep one plain object (its first field the frame) in their
// class's parameter slot: made zeroed at creation, asserted present afterwards, freed at the end.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"

namespace AttribObj {

template <class T>
T* Get(const FrameMsgHdr& hdr) {
    auto* obj = hdr.param ? static_cast<T*>(*hdr.param) : nullptr;
    if (!obj)
        AssertFailed("ptr", __FILE__, __LINE__);
    return obj;
}

template <class T>
T* Make(const FrameMsgHdr& hdr) {
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    auto* obj = static_cast<T*>(MemAlloc(sizeof(T), MEM_FLAG_ZERO, __FILE__, __LINE__));
    obj->frame = hdr.frameId;
    *hdr.param = obj;
    return obj;
}

inline void Free(const FrameMsgHdr& hdr) {
    MemFree(*hdr.param);
    *hdr.param = nullptr;
}

}  // namespace AttribObj
