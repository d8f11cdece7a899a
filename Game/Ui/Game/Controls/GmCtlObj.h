// The instance a frame procedure keeps in its class parameter slot: made on FRAME_MSG_CREATE,
// found on every other message, freed on FRAME_MSG_DESTROY. The game view's windows and controls
// keep theirs this way.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"

#include <new>

// Makes the instance; a second one on the same header is a fault (assertText names it).
template <typename T>
T* GmCtlObjNew(const FrameMsgHdr& hdr, const char* assertText) {
    if (*hdr.param)
        AssertFailed(assertText, __FILE__, __LINE__);
    T* obj = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
    *hdr.param = obj;
    return obj;
}

template <typename T>
T* GmCtlObjOf(const FrameMsgHdr& hdr) {
    auto* obj = static_cast<T*>(*hdr.param);
    if (!obj)
        AssertFailed("ptr", __FILE__, __LINE__);
    return obj;
}

// Frees the instance when there is one; true when there was.
template <typename T>
bool GmCtlObjFree(const FrameMsgHdr& hdr) {
    auto* obj = static_cast<T*>(*hdr.param);
    if (!obj)
        return false;
    obj->~T();
    MemFree(obj);
    *hdr.param = nullptr;
    return true;
}
