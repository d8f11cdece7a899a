// Message senders several controls share, and the one-colour quad of their default looks.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"

uint32_t CtlMsgGet87(HFrame frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, FRAME_MSG_EX + 1, nullptr, &value);
    return value;
}

uint32_t CtlMsgGet89(HFrame frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, FRAME_MSG_EX + 3, nullptr, &value);
    return value;
}

uint32_t CtlMsgGet90(HFrame frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, FRAME_MSG_EX + 4, nullptr, &value);
    return value;
}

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

uint32_t GetArg(HFrame frameId, uint32_t msgId, uint32_t arg) {
    uint32_t value = 0;
    FrameSendMsg(frameId, msgId, reinterpret_cast<void*>(uintptr_t(arg)), &value);
    return value;
}

}  // namespace CtlMsgDetail

uint32_t CtlMsgGetArg90(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, FRAME_MSG_EX + 4, arg);
}

uint32_t CtlMsgGetArg91(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, FRAME_MSG_EX + 5, arg);
}

uint32_t CtlMsgGetArg92(HFrame frameId, uint32_t arg) {
    return CtlMsgDetail::GetArg(frameId, FRAME_MSG_EX + 6, arg);
}

void CtlMsgSendFloat89(HFrame frameId, float value) {
    FrameSendMsg(frameId, FRAME_MSG_EX + 3, &value, nullptr);
}

void CtlMsgSendVa92(HFrame frameId, uint32_t value) {
    FrameSendMsg(frameId, FRAME_MSG_EX + 6, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

void CtlAddColorQuad(HFrame frameId, const GrRect& rect, GrColor color, uint32_t layer, HGrModel* outModel) {
    const HGrMaterial material = FrameColorMaterial(color);
    float texSize[2] = {1, 1};
    float texStart[2] = {0, 0};
    FrameSetLayerModel(frameId, rect, material, texSize, texStart, layer, outModel);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}
