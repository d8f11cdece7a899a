// The engine controls' instance template: a control instance with an embedded layout, tied to
// the frame messages. The layout is built on creation, arranged on the size message and measured
// on the measure message.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/FrameLayout.h"

class CCtlLayoutInstance {
public:
    virtual ~CCtlLayoutInstance() = default;
    virtual void BuildLayout(Ui::CLayout* layout) { (void)layout; }

    HFrame m_frameId = 0;
    Ui::CLayout m_layout;
};

void* CtlInstanceGet(const FrameMsgHdr& hdr);

// T derives from CCtlLayoutInstance and has OnCreate(createParam) and
// OnMessage(hdr, data, out), which ends in default processing.
template <class T>
uint32_t CtlInstance(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            T* instance = NEW(T);
            *hdr.param = instance;
            instance->m_frameId = hdr.frameId;
            instance->m_layout.SetFrame(hdr.frameId);
            instance->OnCreate(data);
            instance->BuildLayout(&instance->m_layout);
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_SIZE: {
            Rect rect = static_cast<const FrameSizeMsg*>(data)->rect;
            static_cast<T*>(CtlInstanceGet(hdr))->m_layout.Arrange(&rect);
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            Vec2 size = {0, 0};
            static_cast<T*>(CtlInstanceGet(hdr))->m_layout.Measure(&size, {msg->width, msg->height});
            if (size.x != 0 || size.y != 0)
                *msg->result = size;
            return result;
        }
        case FRAME_MSG_DESTROY:
            if (*hdr.param) {
                DEL(static_cast<T*>(*hdr.param));
                *hdr.param = nullptr;
            }
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            return FrameDefProc(hdr, data, out);
        default:
            if (!(hdr.param == nullptr || *hdr.param != nullptr))
                AssertFailed("hdr.param == NULL || *hdr.param != NULL", __FILE__, __LINE__);
            return static_cast<T*>(CtlInstanceGet(hdr))->OnMessage(hdr, data, out);
    }
}
