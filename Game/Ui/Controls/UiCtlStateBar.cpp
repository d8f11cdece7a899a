// The next and back buttons and the title bar that multi-page screens (character creation, account edit)
// share, so that every such screen shows the same label and the same title look.
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"

namespace UiCtlStateBarDetail {

constexpr TextId STATE_BAR_TEXT_NEXT = 28;
constexpr TextId STATE_BAR_TEXT_BACK = 27;
constexpr uint32_t BACK_STYLES = 0x2000 | 0x40000;
constexpr TextId STATE_BAR_TEXT_TITLE = 348;
constexpr uint32_t NEXT_STYLES = 0x4000 | 0x40000;
constexpr uint32_t TITLE_STYLES = 0x24000;

}  // namespace UiCtlStateBarDetail

using namespace UiCtlStateBarDetail;

// Stands in for a plain button. When the class is created it names UiCtlBtnProc as its base and
// ORs its style bits into those the creator passed, so the caller's own styles survive. Messages
// it does not finish itself go on to FrameDefProc.
uint32_t UiBtnNextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlBtnProc;
        *create->styles |= NEXT_STYLES;
    } else if (hdr.msgId == FRAME_MSG_CREATE) {
        // The base button has to handle its own creation before the label is set on it, so the
        // result is kept and returned afterwards. Falling through to the last line would run the
        // base creation twice.
        const uint32_t result = FrameDefProc(hdr, data, out);
        CtlBtnSetCodedText(hdr.frameId, TextEncodeId(STATE_BAR_TEXT_NEXT));
        return result;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiBtnBackProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlBtnProc;
        *create->styles |= BACK_STYLES;
    } else if (hdr.msgId == FRAME_MSG_CREATE) {
        // Same order as the next button: base creation first, then the label, then the saved
        // result.
        const uint32_t result = FrameDefProc(hdr, data, out);
        CtlBtnSetCodedText(hdr.frameId, TextEncodeId(STATE_BAR_TEXT_BACK));
        return result;
    }
    return FrameDefProc(hdr, data, out);
}

// Builds on UiCtlTipTextProc, which itself names CtlTextProc as its base. That is why the title is
// set with the text control's call and not the button's, and why it takes its insets and text
// style from the tip text.
uint32_t CrStateTitleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlTipTextProc;
        *create->styles |= TITLE_STYLES;
    } else if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        CtlTextSetCodedText(hdr.frameId, TextEncodeId(STATE_BAR_TEXT_TITLE));
        return result;
    }
    return FrameDefProc(hdr, data, out);
}
