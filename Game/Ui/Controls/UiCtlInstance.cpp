/*
 * Turns frame messages into calls on a per-frame object. Dispatch picks one virtual operation by
 * message id and hands it the raw data and out pointers, then passes the same message on to the
 * lower classes, whose result becomes the answer. The operations return nothing, so they can
 * answer only by writing through those pointers. A class that must stop a message or return its
 * own result has to do so in its frame procedure, before the message gets here.
 */
#include "Game/Ui/Controls/UiCtlInstance.h"

CCtlInstance* UiCtlInstanceGet(const FrameMsgHdr& hdr) {
    if (!hdr.param)
        AssertFailed("hdr.param", __FILE__, __LINE__);
    if (!*hdr.param)
        AssertFailed("ptr", __FILE__, __LINE__);
    // UiCtlInstance stores the pointer as a CCtlInstance, so the cast back from void must name
    // this base; the template overload narrows it to the derived type afterwards.
    return static_cast<CCtlInstance*>(*hdr.param);
}

uint32_t CCtlInstance::Dispatch(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            OnRender(data);
            break;
        case FRAME_MSG_UPDATE:
            OnUpdate(data);
            break;
        case FRAME_MSG_ADD:
            OnAdd(data);
            break;
        case FRAME_MSG_CHAR:
            OnChar(data);
            break;
        case FRAME_MSG_CLOSE:
            OnCloseQuery(out);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            OnContent(data);
            break;
        // The parameter is unwrapped once and both operations get the same pointer, which is null
        // when the message has no data. CLASS_FLAG_DISPATCHABLE is masked out, so OnPostCreate
        // never sees that bit.
        case FRAME_MSG_CREATE: {
            void* createParam = UiCtlInstanceDetail::CreateParam(data);
            OnCreate(createParam);
            OnPostCreate(createParam, hdr.flags & ~CLASS_FLAG_DISPATCHABLE);
            break;
        }
        // Runs before the lower classes see the message. The memory is freed only after Dispatch
        // has returned, so the members are still valid here.
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_ENABLE:
            OnEnable(data);
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            OnGamepadInput(data, out);
            break;
        case FRAME_MSG_GAMEPAD_QUERY:
            OnGamepadNavigate(data, out);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            OnGetClientRect(data);
            break;
        case FRAME_MSG_KEY_DOWN:
            OnKey(data);
            break;
        case FRAME_MSG_KEYS_REMAPPED:
            OnKeysRemapped();
            break;
        case FRAME_MSG_LANGUAGE:
            OnUiScale(data);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseButton(data);
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            OnMouseOver(data);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(data);
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseClick(data);
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            OnMouseWheelQuery(data);
            break;
        case FRAME_MSG_MOUSE_HWHEEL:
            OnMouseWheel(data);
            break;
        case FRAME_MSG_EVENT36:
            OnEvent(data);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(data);
            break;
        case FRAME_MSG_NOTIFY_SELF:
            OnNotifySelf(data, out);
            break;
        case FRAME_MSG_MOVE:
            OnMove(data);
            break;
        case FRAME_MSG_PREPARE:
            OnPrepare(data);
            break;
        case FRAME_MSG_RENDER_3D:
            OnRender3d(data);
            break;
        case FRAME_MSG_SHOW:
            OnShow(data);
            break;
        case FRAME_MSG_SIZE:
            OnSize(data);
            break;
        case FRAME_MSG_MEASURE:
            OnMeasure(data);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(data);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(data);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
