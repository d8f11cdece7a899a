// Message senders several controls share, and the one-colour quad of their default looks.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"

namespace {

// Controls number their own messages from FRAME_MSG_EX (86) up; the senders are named by number.
constexpr uint32_t Msg(uint32_t number) {
    // Rebases a control's message number onto FRAME_MSG_EX: 90 becomes FRAME_MSG_EX + 4, which is
    // 90 again while the base is 86.
    return FRAME_MSG_EX + (number - 86);
}

// The answer comes back through the out pointer. It starts at 0, so a frame that writes nothing
// reads as 0.
uint32_t Get(HFrame frameId, uint32_t number) {
    uint32_t value = 0;
    FrameSendMsg(frameId, Msg(number), nullptr, &value);
    return value;
}

// The value travels in the pointer argument itself, not behind it, so the receiver must cast it
// back and never dereference it as an address of the number. A value of 0 arrives as nullptr, just
// like a signal.
void Send(HFrame frameId, uint32_t number, uintptr_t value) {
    FrameSendMsg(frameId, Msg(number), reinterpret_cast<void*>(value), nullptr);
}

}  // namespace

uint32_t CtlMsgGet87(HFrame frameId) {
    return Get(frameId, 87);
}

uint32_t CtlMsgGet89(HFrame frameId) {
    return Get(frameId, 89);
}

uint32_t CtlMsgGet90(HFrame frameId) {
    return Get(frameId, 90);
}

uint32_t CtlMsgGet93(HFrame frameId) {
    return Get(frameId, 93);
}

void CtlMsgSignal86(HFrame frameId) {
    Send(frameId, 86, 0);
}

void CtlMsgSignal96(HFrame frameId) {
    Send(frameId, 96, 0);
}

void CtlMsgSignal102(HFrame frameId) {
    Send(frameId, 102, 0);
}

void CtlMsgSend87(HFrame frameId, uint32_t value) {
    Send(frameId, 87, value);
}

// Takes uintptr_t so that a pointer-sized value passes through without being cut to 32 bits.
void CtlMsgSend92(HFrame frameId, uintptr_t value) {
    Send(frameId, 92, value);
}

void CtlMsgSend88(HFrame frameId, uint32_t value) {
    Send(frameId, 88, value);
}

void CtlMsgSend90(HFrame frameId, uint32_t value) {
    Send(frameId, 90, value);
}

void CtlMsgSend93(HFrame frameId, uint32_t value) {
    Send(frameId, 93, value);
}

void CtlMsgSend97(HFrame frameId, uint32_t value) {
    Send(frameId, 97, value);
}

void CtlMsgSend98(HFrame frameId, uintptr_t value) {
    Send(frameId, 98, value);
}

void CtlMsgSend99(HFrame frameId, uintptr_t value) {
    Send(frameId, 99, value);
}

void CtlMsgSend100(HFrame frameId, uintptr_t value) {
    Send(frameId, 100, value);
}

void CtlMsgSend104(HFrame frameId, uint32_t value) {
    Send(frameId, 104, value);
}

// A non-null list hands the caller the image list handle, which it must then close. Both outputs
// may be null, and they read as nullptr and 0 if the frame fills in nothing.
void CtlMsgGetPair86(HFrame frameId, HFrameImageList* list, uint32_t* index) {
    CtlImageListImage image = {nullptr, 0};
    FrameSendMsg(frameId, FRAME_MSG_EX, nullptr, &image);
    if (list)
        *list = image.imageList;
    else if (image.imageList)
        FrameImageListClose(image.imageList);
    if (index)
        *index = image.index;
}

namespace CtlMsgDetail {

// Expects a finished message id, so callers apply Msg first. An argument of 0 goes out as nullptr,
// making CtlMsgGetArg90(frameId, 0) the same message as CtlMsgGet90.
uint32_t GetArg(HFrame frameId, uint32_t msgId, uint32_t arg) {
    uint32_t value = 0;
    FrameSendMsg(frameId, msgId, reinterpret_cast<void*>(uintptr_t(arg)), &value);
    return value;
}

}  // namespace CtlMsgDetail

uint32_t CtlMsgGetArg90(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, Msg(90), arg);
}

uint32_t CtlMsgGetArg91(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, Msg(91), arg);
}

uint32_t CtlMsgGetArg92(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, Msg(92), arg);
}

// Unlike Send, this passes the address of the float. It points at the parameter, so a receiver
// must read it during the call and not keep the pointer.
void CtlMsgSendFloat89(HFrame frameId, float value) {
    FrameSendMsg(frameId, Msg(89), &value, nullptr);
}

void CtlMsgSendVa92(HFrame frameId, uint32_t value) {
    Send(frameId, 92, value);
}

void CtlAddColorQuad(HFrame frameId, const GrRect& rect, GrColor color, uint32_t layer, HGrModel* outModel) {
    const HGrMaterial material = FrameColorMaterial(color);
    float texSize[2] = {1, 1};
    float texStart[2] = {0, 0};
    FrameSetLayerModel(frameId, rect, material, texSize, texStart, layer, outModel);
    // Drops this function's own handle, which has to stay open until the layer model call has used
    // it.
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}

void CtlMsgSignal95(HFrame frameId) {
    Send(frameId, 95, 0);
}

// The pair lives on the stack, so its address is good only until the send returns.
void CtlMsgSendPair99(HFrame frameId, uint32_t index, uint32_t value) {
    CtlDropListData pair = {index, value};
    // The bare 99 equals Msg(99) as long as FRAME_MSG_EX is 86.
    FrameSendMsg(frameId, 99, &pair, nullptr);
}

void CtlMsgSend94(HFrame frameId, uint32_t value) {
    Send(frameId, 94, value);
}

void CtlMsgSend95(HFrame frameId, uint32_t value) {
    Send(frameId, 95, value);
}

void CtlMsgSend96(HFrame frameId, uint32_t value) {
    Send(frameId, 96, value);
}

// The frame writes the text straight into the caller's buffer, with the capacity, counted in
// char16_t, sent beside the argument. Emptying the buffer first leaves a valid empty string if
// nothing is written; a capacity of 0 leaves no room even for that terminator.
void CtlMsgGetArg87Pair(HFrame frameId, uint32_t arg, uint32_t capacity, char16_t* buffer) {
    CtlTextMlAnchorArg pair = {arg, capacity};
    if (buffer && capacity)
        buffer[0] = 0;
    FrameSendMsg(frameId, Msg(87), &pair, buffer);
}

void CtlMsgGetArg88Pair(HFrame frameId, uint32_t arg, uint32_t capacity, char16_t* buffer) {
    CtlTextMlAnchorArg pair = {arg, capacity};
    if (buffer && capacity)
        buffer[0] = 0;
    FrameSendMsg(frameId, Msg(88), &pair, buffer);
}
