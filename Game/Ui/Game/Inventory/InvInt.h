// What the inventory windows' files share and nobody else needs.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <new>

// The owner of a drop menu (child 0, filling the owner): its list opening and an entry chosen
// reach the two handlers with the owner's instance; measure and size follow the menu. True when
// the message was one of these.
struct InvDropMenuOps {
    void (*fill)(const void* obj);
    void (*choose)(const void* obj, uint32_t value);
};
bool InvDropMenuOwnerMsg(const FrameMsgHdr& hdr, void* data, const InvDropMenuOps& ops);

// The instance a window's procedure keeps in its class parameter slot: made on FRAME_MSG_CREATE
// (a second one on the same frame is a fault), found on every other message, freed on
// FRAME_MSG_DESTROY (false when there was none).
template <typename T>
T* InvObjNew(const FrameMsgHdr& hdr) {
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    T* obj = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T;
    *hdr.param = obj;
    return obj;
}
template <typename T>
T* InvObjOf(const FrameMsgHdr& hdr) {
    if (!*hdr.param)
        AssertFailed("ptr", __FILE__, __LINE__);
    return static_cast<T*>(*hdr.param);
}
template <typename T>
bool InvObjFree(const FrameMsgHdr& hdr) {
    auto* obj = static_cast<T*>(*hdr.param);
    if (!obj)
        return false;
    obj->~T();
    MemFree(obj);
    *hdr.param = nullptr;
    return true;
}
