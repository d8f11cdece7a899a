/*
 * Implements two tooltip window procedures that share UiCtlTipProc as their base and one layout: a
 * single mark-up child with code 0, made on create and measured on request. Each keeps a heap
 * block in *hdr.param from create to destroy. The text tip sets its text once; the factory tip
 * takes the text from its CUiTip, registers the messages that object names, and fetches the text
 * again when OnMessage reports a change. Messages then go on to FrameDefProc.
 */
#include "Game/Ui/UiTip.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"

#include <algorithm>

namespace UiTipDetail {

struct TextTip {
    HFrame frame;
};
// Owns tip, which is null when the factory made none.
struct FactoryTip {
    HFrame frame;
    CUiTip* tip;
};

template <class T>
T* State(const FrameMsgHdr& hdr) {
    // Null before create has stored the block and after destroy has cleared it, so callers must
    // check.
    return hdr.param ? static_cast<T*>(*hdr.param) : nullptr;
}

// The tip's one child: a mark-up text that takes no mouse input.
void CreateText(HFrame tip, const char16_t* codedText) {
    const HFrame text = FrameCreate(tip, 0x280, 0, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    CtlTextMlSetCodedText(text, codedText ? codedText : u"");
}

void Measure(const FrameMsgHdr& hdr, FrameMeasureMsg* msg) {
    // Without the child the result is left untouched. Only the width is limited; the offered
    // height passes through.
    const HFrame text = FrameGetChild(hdr.frameId, 0);
    if (!text)
        return;
    *msg->result = FrameMeasure(text, {UiTipWidth(hdr.styles, msg->width), msg->height});
}

template <class T>
T* Allocate(const FrameMsgHdr& hdr) {
    if (!hdr.param)
        AssertFailed("hdr.param", __FILE__, __LINE__);
    if (*hdr.param)
        AssertFailed("!obj", __FILE__, __LINE__);
    // Zeroed memory keeps FactoryTip's tip null until the factory has returned, so a message
    // arriving during that call finds no object to use.
    auto* state = static_cast<T*>(MemAlloc(sizeof(T), MEM_FLAG_ZERO, __FILE__, __LINE__));
    state->frame = hdr.frameId;
    *hdr.param = state;
    return state;
}

void* CreateParam(void* data) {
    // data points at the slot that holds the parameter, hence the extra dereference.
    return data ? *static_cast<void**>(data) : nullptr;
}

void OnFactoryCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* param = static_cast<const UiTipCreateParam*>(CreateParam(data));
    if (hdr.param && *hdr.param)
        AssertFailed("!obj", __FILE__, __LINE__);
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (!param->factory)
        AssertFailed("createParam.factory", __FILE__, __LINE__);
    FactoryTip* state = Allocate<FactoryTip>(hdr);
    state->tip = param->factory(param);
    // A factory that made no tip object leaves an empty tip that listens to nothing.
    if (!state->tip) {
        CreateText(hdr.frameId, u"");
        return;
    }
    CreateText(hdr.frameId, state->tip->GetText());
    TArray<uint32_t> messages(64);
    state->tip->GetMessages(&messages);
    for (const uint32_t msg : messages)
        FrameRegisterMsg(hdr.frameId, msg);
}

void OnFactoryDestroy(const FrameMsgHdr& hdr) {
    FactoryTip* state = State<FactoryTip>(hdr);
    if (!state)
        return;
    // The block holds the pointer to the object, so the object goes first.
    delete state->tip;
    MemFree(state);
    *hdr.param = nullptr;
}

void OnFactoryMessage(const FrameMsgHdr& hdr, void* data, void* out) {
    FactoryTip* state = State<FactoryTip>(hdr);
    if (!state || !state->tip)
        return;
    // A zero result means the text still holds, so the child is not set again.
    if (!state->tip->OnMessage(hdr, data, out))
        return;
    if (const HFrame text = FrameGetChild(hdr.frameId, 0))
        CtlTextMlSetCodedText(text, state->tip->GetText());
}

}  // namespace UiTipDetail

float UiTipWidth(uint32_t frameStyles, float offered) {
    // Narrow is tested first and wins when both bits are set. The limit only shrinks the offer:
    // narrow turns 500 into 200 but leaves 150 as it is.
    const float limit = (frameStyles & UI_TIP_STYLE_NARROW) ? 200.0f
                        : (frameStyles & UI_TIP_STYLE_WIDE) ? 600.0f
                                                            : 400.0f;
    return std::min(offered, limit);
}

uint32_t UiTipTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiTipDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE: {
            const auto* text = static_cast<const char16_t*>(CreateParam(data));
            if (hdr.param && *hdr.param)
                AssertFailed("!obj", __FILE__, __LINE__);
            if (!text)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            Allocate<TextTip>(hdr);
            CreateText(hdr.frameId, text);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (hdr.param && *hdr.param) {
                MemFree(*hdr.param);
                *hdr.param = nullptr;
            }
            break;
        case FRAME_MSG_MEASURE:
            Measure(hdr, static_cast<FrameMeasureMsg*>(data));
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiTipFactoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiTipDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            OnFactoryCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            OnFactoryDestroy(hdr);
            break;
        case FRAME_MSG_MEASURE:
            Measure(hdr, static_cast<FrameMeasureMsg*>(data));
            break;
        default:
            // Any message without a case of its own lands here, registered or not, so
            // OnFactoryMessage must cope with a tip that has no state yet.
            OnFactoryMessage(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}
