// The statistic control and its value box.
#include "Game/Ui/Controls/UiCtlStat.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <algorithm>

namespace UiCtlStatDetail {

constexpr uint32_t VALUE_PLACEMENT = 0x8A;  // right, consumed across
constexpr uint32_t NAME_PLACEMENT = 0x86;   // left, consumed across
constexpr uint32_t MARGIN_RIGHT_EDGE = 8;

// The frame skin of the value box: the game's thin frame, its bottom inset 2 smaller.
uint32_t ValueSkinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The wrapped skin runs first, because the lines below adjust the insets and size it has
    // already written.
    const uint32_t result = UiCtlFrameProc(hdr, data, out);
    if (hdr.msgId == FRAME_MSG_GET_CLIENT_RECT)
        static_cast<FrameInsets*>(data)->bottom -= 2;
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        Vec2* size = static_cast<FrameMeasureMsg*>(data)->result;
        // Raises the width to the minimum only; a wider measured text keeps its width, and the
        // height is not touched.
        size->x = std::max(size->x, UI_CTL_STAT_VALUE_MIN_WIDTH);
    }
    return result;
}

// Holds a name text and a value box as child frames and keeps no state of its own: text goes
// straight to the children, and size and placement are worked out afresh from them on each
// message.
class CStat : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame name = FrameCreate(m_frameId, 0x80300, UI_CTL_STAT_NAME, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(name, 90, reinterpret_cast<void*>(uintptr_t(0xFFFFEAB8)), nullptr);
        FrameSetMouseFlags(name, 0, ~0u);
        const HFrame value =
            FrameCreate(m_frameId, 0x300, UI_CTL_STAT_VALUE, UiCtlStatValueProc, nullptr, nullptr);
        FrameSetMouseFlags(value, 0, ~0u);
    }
    // The value is placed first and takes its width from the right of the shared margins; the name
    // then gets what remains on the left. Swapping the two calls would let the name claim its
    // space before the value.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        FramePlaceInMargins(Value(), VALUE_PLACEMENT, &margins, nullptr);
        FramePlaceInMargins(Name(), NAME_PLACEMENT, &margins, nullptr);
    }
    // Repeats OnSize's order, value before name, while adding up the occupied size, which becomes
    // the control's measured size. The gap between the two is consumed only here, so it widens the
    // reported size without moving the name in OnSize.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        Rect margins = {0, 0, msg->width, msg->height};
        Vec2 occupied = {0, 0};
        FramePlaceInMarginsEx(Value(), VALUE_PLACEMENT, &margins, &occupied, nullptr);
        FrameMarginsConsume(UI_CTL_STAT_GAP, MARGIN_RIGHT_EDGE, &margins, &occupied);
        FramePlaceInMarginsEx(Name(), NAME_PLACEMENT, &margins, &occupied, nullptr);
        *msg->result = occupied;
    }
    // Despite the parameter's name, the procedure passes the message's data pointer here, and the
    // insets are written through it.
    void OnGetClientRect(void* out) override {
        if (!out)
            AssertFailed("clientBorder", __FILE__, __LINE__);
        *static_cast<FrameInsets*>(out) = {0, 2, 0, 2};
    }
    HFrame Name() const { return FrameGetChild(m_frameId, UI_CTL_STAT_NAME); }
    HFrame Value() const { return FrameGetChild(m_frameId, UI_CTL_STAT_VALUE); }
};

}  // namespace UiCtlStatDetail

// Setters and layout messages are handled here and return 0 without reaching the shared instance
// dispatch; everything else, creation included, falls through to it.
uint32_t UiCtlStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlStatDetail;
    switch (hdr.msgId) {
        case UI_CTL_STAT_MSG_SET_NAME:
            if (!data)
                AssertFailed("codedName", __FILE__, __LINE__);
            CtlTextSetCodedText(UiCtlInstanceGet<CStat>(hdr)->Name(), static_cast<const char16_t*>(data));
            return 0;
        case UI_CTL_STAT_MSG_SET_VALUE:
            if (!data)
                AssertFailed("codedText", __FILE__, __LINE__);
            CtlTextSetCodedText(UiCtlInstanceGet<CStat>(hdr)->Value(), static_cast<const char16_t*>(data));
            return 0;
        // The number travels in the pointer itself, so null is a valid 0 and there is no null
        // check as in the text setters.
        case UI_CTL_STAT_MSG_SET_NUMBER: {
            // Negated in 64 bits: the lowest 32-bit value has no positive twin in 32.
            const int64_t v = int32_t(uint32_t(reinterpret_cast<uintptr_t>(data)));
            // The sign picks the text and the number passed is the magnitude: 12 gives text 4 with
            // 12, -7 gives text 5 with 7, and -2147483648 gives text 5 with 2147483648, which
            // still fits 32 unsigned bits.
            const CodedString text = v >= 0 ? TextEncode(4, TEXT_PARAM_NUM1, uint32_t(v), TEXT_PARAM_END)
                                            : TextEncode(5, TEXT_PARAM_NUM1, uint32_t(-v), TEXT_PARAM_END);
            CtlTextSetCodedText(UiCtlInstanceGet<CStat>(hdr)->Value(), text);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            UiCtlInstanceGet<CStat>(hdr)->OnGetClientRect(data);
            return 0;
        case FRAME_MSG_SIZE:
            UiCtlInstanceGet<CStat>(hdr)->OnSize(data);
            return 0;
        case FRAME_MSG_MEASURE:
            UiCtlInstanceGet<CStat>(hdr)->OnMeasure(data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CStat>(hdr, data, out);
}

// Derives the value box from the engine's text control by naming it as the base procedure, which
// is why the stat can set the box's coded text as it does the name's.
uint32_t UiCtlStatValueProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlTextProc;
            // Adds to the creator's style bits instead of replacing them, so the 0x300 passed by
            // the stat stays set.
            if (create->styles)
                *create->styles |= 0xA4000;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The base creation goes first so that the text control exists before it is sent
            // messages 90 and 91; its result is kept and returned once the skin is attached.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSendMsg(hdr.frameId, 90, reinterpret_cast<void*>(uintptr_t(0xFFF0F0F0)), nullptr);
            FrameSendMsg(hdr.frameId, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
            FrameSubclass(hdr.frameId, UiCtlStatDetail::ValueSkinProc, 0);
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
