// The game interface's control instances: a per-frame object whose virtual operations each take
// one frame message, created on FRAME_MSG_CREATE, fed by CCtlInstance::Dispatch and freed after
// FRAME_MSG_DESTROY. A frame procedure expands UiCtlInstance<T> after answering the messages of
// its own public interface:
//
//     uint32_t UiCtlFooProc(const FrameMsgHdr& hdr, void* data, void* out) {
//         switch (hdr.msgId) {
//             case UI_CTL_FOO_MSG_SET: return UiCtlInstanceGet<CUiCtlFoo>(hdr)->Set(data);
//         }
//         return UiCtlInstance<CUiCtlFoo>(hdr, data, out);
//     }
//
// An instance is freed without running a destructor, so it may hold nothing that needs one:
// handles, registrations and allocations are released in OnDestroy.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <new>
#include <type_traits>

class CCtlInstance {
public:
    // The operations in their fixed order; each does nothing here.
    virtual void OnRender(void* data) { (void)data; }
    virtual void OnUpdate(void* data) { (void)data; }
    virtual void OnAdd(void* data) { (void)data; }
    virtual void OnChar(void* data) { (void)data; }
    virtual void OnCloseQuery(void* out) { (void)out; }
    virtual void OnContent(void* data) { (void)data; }
    virtual void OnPostCreate(void* createParam, uint32_t classFlags) { (void)createParam, (void)classFlags; }
    virtual void OnCreate(void* createParam) { (void)createParam; }
    // Kept so that the slots of later operations do not move; no message reaches them.
    virtual void OnReserved0() {}
    virtual void OnDestroy() {}
    virtual void OnEnable(void* data) { (void)data; }
    virtual void OnGamepadInput(void* data, void* out) { (void)data, (void)out; }
    virtual void OnGamepadNavigate(void* data, void* out) { (void)data, (void)out; }
    virtual void OnGetClientRect(void* out) { (void)out; }
    virtual void OnReserved1(void* arg) { (void)arg; }
    virtual void OnReserved2(void* arg) { (void)arg; }
    virtual void OnKey(void* data) { (void)data; }
    virtual void OnKeysRemapped() {}
    virtual void OnUiScale(void* data) { (void)data; }
    virtual void OnMouseButton(void* data) { (void)data; }
    virtual void OnMouseOver(void* data) { (void)data; }
    virtual void OnMouseMove(void* data) { (void)data; }
    virtual void OnMouseClick(void* data) { (void)data; }
    virtual void OnMouseWheelQuery(void* data) { (void)data; }
    virtual void OnMouseWheel(void* data) { (void)data; }
    virtual void OnEvent(void* data) { (void)data; }
    virtual void OnNotify(void* data) { (void)data; }
    virtual void OnNotifySelf(void* data, void* out) { (void)data, (void)out; }
    virtual void OnMove(void* data) { (void)data; }
    virtual void OnPrepare(void* data) { (void)data; }
    virtual void OnRender3d(void* data) { (void)data; }
    virtual void OnShow(void* data) { (void)data; }
    virtual void OnSize(void* data) { (void)data; }
    virtual void OnMeasure(void* data) { (void)data; }
    virtual void OnTextDecoded(void* data) { (void)data; }
    virtual void OnTimer(void* data) { (void)data; }

    // Runs the message's operation (FRAME_MSG_CREATE: OnCreate, then OnPostCreate with the class
    // flags), then the lower classes through FrameDefProc, whose result it returns.
    uint32_t Dispatch(const FrameMsgHdr& hdr, void* data, void* out);

    HFrame m_frameId = 0;
};

// The instance in the class's parameter slot; asserts that the slot exists and holds one.
CCtlInstance* UiCtlInstanceGet(const FrameMsgHdr& hdr);
template <class T>
T* UiCtlInstanceGet(const FrameMsgHdr& hdr) {
    return static_cast<T*>(UiCtlInstanceGet(hdr));
}

namespace UiCtlInstanceDetail {
// FRAME_MSG_CREATE's data points at the create parameter.
inline void* CreateParam(void* data) {
    return data ? *static_cast<void**>(data) : nullptr;
}
}  // namespace UiCtlInstanceDetail

// The life of a T in the class's parameter slot: made on FRAME_MSG_CREATE, every message dispatched
// to it while it exists (none, not even FrameDefProc, while the slot is empty), freed after
// FRAME_MSG_DESTROY has gone through it and the lower classes.
template <class T>
uint32_t UiCtlInstance(const FrameMsgHdr& hdr, void* data, void* out) {
    static_assert(std::is_base_of_v<CCtlInstance, T>);
    static_assert(std::is_trivially_destructible_v<T>, "an instance releases what it holds in OnDestroy");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        if (!hdr.param)
            AssertFailed("hdr.param", __FILE__, __LINE__);
        if (*hdr.param)
            AssertFailed("!*hdr.param", __FILE__, __LINE__);
        T* instance = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T();
        *hdr.param = static_cast<CCtlInstance*>(instance);
        instance->m_frameId = hdr.frameId;
    }
    if (!hdr.param || !*hdr.param)
        return 0;
    const uint32_t result = static_cast<CCtlInstance*>(*hdr.param)->Dispatch(hdr, data, out);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        MemFree(UiCtlInstanceGet<T>(hdr));
        *hdr.param = nullptr;
    }
    return result;
}
