// The party context menu: a header and two buttons. Accepting hands the three values of the party
// action back to the opener, which carries it out and closes the box; cancelling closes it.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"

#include <algorithm>

namespace gmpartycontext {

// Runs a small menu frame from its message procedure. Creation copies three numbers out of the
// opener's options into per-frame state and builds the children; a button click then comes back as
// a notify message. Accept passes a pointer to the stored numbers to whoever listens to the frame,
// and cancel closes the frame. The state is what links the two moments, since the options are read
// at creation only, and the destroy message frees it.
struct PartyContext {
    uint32_t values[3] = {};
};

// The default caption follows from the code alone: 1 gives Accept and any other value gives
// Cancel, so renumbering the child codes would change it. Coded text, when given, is set over that
// caption; null leaves it in place.
HFrame Button(HFrame id, uint32_t style, uint32_t code, const char16_t* coded) {
    const HFrame button =
        FrameCreate(id, style, code, UiCtlBtnProc, nullptr, code == 1 ? u"Accept" : u"Cancel");
    if (coded)
        CtlBtnSetCodedText(button, coded);
    return button;
}

void OnCreate(const FrameMsgHdr& hdr, const GmPartyContextOptions* options) {
    if (!options)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (!options->headerText)
        AssertFailed("contextOptions.headerText", __FILE__, __LINE__);
    PartyContext* menu = PtObj<PartyContext>(hdr);
    std::copy(options->values, options->values + 3, menu->values);
    const HFrame header =
        FrameCreate(hdr.frameId, 0x4300, GM_PARTY_CONTEXT_CHILD_HEADER, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetCodedText(header, options->headerText);
    Button(hdr.frameId, 0xc40000, GM_PARTY_CONTEXT_CHILD_ACCEPT, options->acceptText);
    Button(hdr.frameId, 0x442000, GM_PARTY_CONTEXT_CHILD_CANCEL, options->cancelText);
}

void OnSize(HFrame id, const FrameSizeMsg* size) {
    const HFrame header = FrameGetChild(id, GM_PARTY_CONTEXT_CHILD_HEADER);
    const float headerHeight = FrameMeasure(header, {size->width, 0}).y;
    FrameSetRect(header, {0, size->height - headerHeight}, {size->width, headerHeight});
    // The header takes the band that ends at the full height, and the buttons get the rest less
    // one line. With height 200, header 40 and font 16, the header spans 160 to 200 and the
    // buttons 0 to 144. The clamp stops a short frame from giving a negative extent.
    Rect m = {0, 0, size->width, std::max(0.0f, size->height - headerHeight - FrameGetFontHeight(id))};
    FrameMarginsParams p = {FrameMarginsParams::INPUT_WIDTH_MIN, 100, 0, 0, 0, 0, 0};
    FramePlaceInMargins(FrameGetChild(id, GM_PARTY_CONTEXT_CHILD_CANCEL), 0x8a, &m, &p);
    FramePlaceInMargins(FrameGetChild(id, GM_PARTY_CONTEXT_CHILD_ACCEPT), 0x0a, &m, &p);
}

}  // namespace gmpartycontext

uint32_t PartyContextMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace gmpartycontext;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            OnCreate(hdr, static_cast<const GmPartyContextOptions*>(PtCreateParam(data)));
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<PartyContext>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            PartyContext* menu = PtObj<PartyContext>(hdr);
            if (!menu || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
                return 0;
            // The pointer handed on leads into this frame's own state, so a listener can use it
            // only until the destroy message frees that state.
            if (n->childCode == GM_PARTY_CONTEXT_CHILD_ACCEPT)
                FrameNotify(hdr.frameId, 7, menu->values, nullptr);
            else if (n->childCode == GM_PARTY_CONTEXT_CHILD_CANCEL)
                FrameClose(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_SIZE:
            OnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            const float header =
                FrameMeasure(FrameGetChild(hdr.frameId, GM_PARTY_CONTEXT_CHILD_HEADER), {300, 0}).y;
            // Accept's height stands for the whole button row. A header of 40, a font of 16 and a
            // button of 24 make a menu of 300 by 80.
            const float accept =
                FrameMeasureUnbounded(FrameGetChild(hdr.frameId, GM_PARTY_CONTEXT_CHILD_ACCEPT)).y;
            *m->result = {300, header + FrameGetFontHeight(hdr.frameId) + accept};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
