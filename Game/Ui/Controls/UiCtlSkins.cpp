// The game's look over the engine's slider, page control and tabs, selectable and plain texts and
// input-method windows, and two small frames of the game's own: the section header band and the
// add button.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiArt.h"

#include <algorithm>

namespace UiCtlSkinsDetail {

// Answers the class-create message of a skin: it names the control whose procedure FrameDefProc
// goes on to, so whatever the skin leaves alone is handled there. Returns 0, so a case can return
// the call directly.
uint32_t NameBase(void* data, FrameProc base) {
    static_cast<FrameClassCreateData*>(data)->baseProc = base;
    return 0;
}

// The mask holds one bit per layer, bit n for layer n. True when at least one of the asked layers
// is being built; data has to be a FrameContentParams.
bool Building(void* data, uint32_t layers) {
    return static_cast<const FrameContentParams*>(data)->layers & layers;
}

// The reference points into the message data, so use it while the message is being handled and
// copy it if it must last longer.
const GrRect& FrameRectOf(void* data) {
    return static_cast<const FrameContentParams*>(data)->frameRect;
}

// Draws a text message in the colour of the frame's state.
uint32_t DrawText(HFrame frameId, void* data, GrColor color, uint32_t layer,
                  int32_t style = FRAME_TEXT_STYLE_DEFAULT) {
    // Text, length, rectangle, options, flags, params and models go through as the control sent
    // them. The skin replaces the colour, the layer and the style, so changes made to the message
    // earlier, as in CandidateProc, still take effect.
    const auto* msg = static_cast<const FrameTextMsg*>(data);
    FrameSetText(frameId, msg->text, msg->length, msg->rect, msg->options, style, msg->flags, color,
                 msg->params, msg->models, layer);
    return 0;
}

// One art id shared by all section headers. It is read when layer 0 of a header is built.
uint32_t s_sectionArt = 134731;

// The tallest font of a page control's tabs (child codes with the top bit set), or its own.
float TabFontHeight(HFrame pages) {
    // The height starts at 0 and a separate flag records that a tab was seen, so the fallback
    // depends on there being tabs and not on the size of their fonts.
    float height = 0;
    bool any = false;
    for (HFrame child = FrameGetRelative(pages, 1, 0); child; child = FrameGetRelative(pages, 5, child)) {
        // Read as signed, a code with the top bit set is negative: 0x80000001 counts as a tab, 1
        // does not.
        if (int32_t(FrameGetChildCode(child)) < 0) {
            height = std::max(height, FrameGetFontHeight(child));
            any = true;
        }
    }
    // A control without tabs still gets a usable height, so the row can be worked out before the
    // first tab is added.
    return any ? height : FrameGetFontHeight(pages);
}

}  // namespace UiCtlSkinsDetail

// Draws two kinds of slider part with the game's art and supplies the metrics; the other messages
// and part kinds go on to CtlSliderProc.
uint32_t UiCtlSliderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlSliderProc);
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            const bool enabled = FrameIsEnabled(hdr.frameId);
            // Returning 0 here and for kind 2 keeps the engine's own drawing of the part from
            // running as well. Other kinds break out and are drawn by the base.
            if (add->kind == 1) {
                UiCtlArt::Grid(hdr.frameId, add->rect, enabled ? 134729 : 205451, 32, 16, add->layer);
                return 0;
            }
            if (add->kind == 2) {
                UiCtlArt::Art(hdr.frameId, add->rect, enabled ? 134730 : 205452, 32, 32, UiCtlArt::GRID_OP, 0,
                              add->layer);
                return 0;
            }
            break;
        }
        case 89:
            // The message counts as answered even when the caller gives no place for the metrics.
            if (out)
                *static_cast<CtlSliderMetrics*>(out) = {16, 32, 32};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A tab is a game button with its background, insets and label colour replaced. The checked state
// picks both the art and the insets, so the two have to change together.
uint32_t UiCtlTabBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, UiCtlBtnProc);
        case FRAME_MSG_BUILD_CONTENT:
            // After the background the case breaks instead of returning, so the base button still
            // builds its own content.
            if (Building(data, 0x1))
                UiCtlArt::Grid(hdr.frameId, FrameRectOf(data), CtlBtnIsChecked(hdr.frameId) ? 134721 : 134722,
                               32, 32, 0);
            break;
        // The order is left, bottom, right, top. Both looks take 16 in height, 4 + 12 or 2 + 14,
        // so the label keeps its size and sits 2 higher on the checked tab. UiCtlPageProc counts
        // on that sum.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) =
                CtlBtnIsChecked(hdr.frameId) ? FrameInsets{16, 4, 16, 12} : FrameInsets{16, 2, 16, 14};
            return 0;
        case 95:
            return DrawText(hdr.frameId, data, FrameIsEnabled(hdr.frameId) ? 0xFFFFFFFF : 0xFFA0A0A0, 6);
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Draws the panel behind a page's content. UiCtlPageProc hands this procedure to the engine's page
// control through the metrics.
uint32_t UiCtlPageFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            // The panel goes into layer 0 and the message then continues to the base, which adds
            // its own layers.
            if (Building(data, 0x1))
                UiCtlArt::Grid(hdr.frameId, FrameRectOf(data), 134720, 32, 32, 0);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {8, 8, 8, 12};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Replaces the engine page control's insets and metrics. The metrics carry the two procedures
// above, which is how pages and tabs get their skins without being subclassed one by one.
uint32_t UiCtlPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlPageProc);
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        case 94:
            // Every page and tab the control adds wears the game's skins. The tab art's row is
            // 26 high; a font taller than the 10 its insets leave the label grows the row, else
            // the label's client would cut the text off at its lower edge.
            if (out) {
                constexpr float TAB_ROW_HEIGHT = 26;
                // Has to equal the top and bottom insets that UiCtlTabBtnProc answers for either
                // state; change them together or labels are cut again.
                constexpr float TAB_INSETS_HEIGHT = 16;  // top and bottom, either look
                // A tab font 10 high gives max(26, 10 + 16) = 26, the art's own height; one 14
                // high gives max(26, 14 + 16) = 30.
                const float rowHeight =
                    std::max(TAB_ROW_HEIGHT, TabFontHeight(hdr.frameId) + TAB_INSETS_HEIGHT);
                *static_cast<CtlPageMetrics*>(out) =
                    data ? CtlPageMetrics{}
                         : CtlPageMetrics{UiCtlPageFrameProc, UiCtlTabBtnProc, 8, 0, -2, rowHeight, 0};
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Asks the control itself for its selected state whenever it draws, so the skin keeps no copy that
// could go stale.
uint32_t UiCtlSelectTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlTextSelectableProc);
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {1, 0, 1, 2};
            return 0;
        // Both text messages are drawn the same way and are not passed on.
        case 96:
        case 97: {
            // Starts at 0, so the text counts as unselected if the query leaves the value alone.
            uint32_t selected = 0;
            FrameSendMsg(hdr.frameId, 90, nullptr, &selected);
            // Disabled is tested first: a disabled text is grey even while selected.
            const GrColor color = !FrameIsEnabled(hdr.frameId) ? 0xFFA0A0A0
                                  : selected                   ? 0xFFFFEAB8
                                                               : 0xFFF0F0F0;
            return DrawText(hdr.frameId, data, color, FRAME_LAYER_TEXT);
        }
        case 98: {
            // The highlight lives in layer 5, mask 0x20. For other layers the message ends here
            // too, without reaching the base.
            if (!Building(data, 0x20))
                return 0;
            uint32_t selected = 0;
            FrameSendMsg(hdr.frameId, 90, nullptr, &selected);
            UiArtSetHighlight(hdr.frameId, FrameRectOf(data), 5, selected, FrameHasMouseFocus(hdr.frameId),
                              nullptr);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Adds a default text style and optional vertical padding to the engine's plain text; drawing
// stays with the engine.
uint32_t UiCtlTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlTextProc);
        case FRAME_MSG_CREATED:
            FrameSetTextStyle(hdr.frameId, 8);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            // The style bit asks for half a line of space above and below: a font 12 high gives
            // insets of 6 and 6. Without the bit the base answers.
            if (hdr.styles & 0x20000) {
                const float half = FrameGetFontHeight(hdr.frameId) / 2;
                *static_cast<FrameInsets*>(data) = {0, half, 0, half};
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Input-method windows ----

namespace UiCtlSkinsDetail {

// The candidate window's page buttons: a flat game button with a sign, shifted while held.
uint32_t PageButton(const FrameMsgHdr& hdr, void* data, void* out, const char16_t* sign) {
    // Shared by the two procedures below, which differ in the sign they pass. The sign is needed
    // at CREATED, once the button exists to take a text.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, UiCtlBtnFlatProc);
        case FRAME_MSG_CREATED:
            CtlBtnSetText(hdr.frameId, sign);
            break;
        case FRAME_MSG_GET_CLIENT_RECT: {
            auto* insets = static_cast<FrameInsets*>(data);
            *insets = {4, 4, 4, 4};
            // Held down, the insets go from {4, 4, 4, 4} to left 6, bottom 2, right 2, top 6. Each
            // axis still takes 8, so the sign moves 2 right and 2 down without changing size.
            if (CtlBtnIsPushed(hdr.frameId))
                *insets = {insets->left + 2, insets->bottom - 2, insets->right - 2, insets->top + 2};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A frame procedure has no parameter for the sign, so each direction needs a procedure of its own.
uint32_t NextPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PageButton(hdr, data, out, u">");
}
uint32_t PreviousPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return PageButton(hdr, data, out, u"<");
}
// A candidate: the selectable text with option bit 1 always on.
uint32_t CandidateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return NameBase(data, UiCtlSelectTextProc);
    if (hdr.msgId == 97) {
        // The message belongs to the sender and is read as const, so the option is set in a copy.
        // The copy lives until FrameDefProc returns, and UiCtlSelectTextProc draws from it.
        FrameTextMsg msg = *static_cast<const FrameTextMsg*>(data);
        msg.options |= 0x2;
        return FrameDefProc(hdr, &msg, out);
    }
    return FrameDefProc(hdr, data, out);
}
uint32_t PageNumberProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        return NameBase(data, CtlTextProc);
    // The number 17 travels in the data pointer itself; there is no record behind it.
    if (hdr.msgId == FRAME_MSG_CREATED)
        FrameSendMsg(hdr.frameId, 91, reinterpret_cast<void*>(uintptr_t(17)), nullptr);
    return FrameDefProc(hdr, data, out);
}

}  // namespace UiCtlSkinsDetail

// Puts the game's frame around the candidate window and swaps the procedures of the parts the
// engine control builds.
uint32_t UiCtlImeCandProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlImeCandProc);
        case FRAME_MSG_CREATE: {
            // The base creates its frame first and the game's frame look is then laid over it; the
            // base's result is what the caller gets.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSubclass(hdr.frameId, UiCtlFrameProc, 4);
            return result;
        }
        case 87: {
            if (!out)
                AssertFailed("param", __FILE__, __LINE__);
            auto* settings = static_cast<CtlImeCandSettings*>(out);
            // The base fills in the whole record first and the five procedures are then replaced.
            // In the other order the base could write over them, and the remaining fields would
            // lack its values.
            FrameDefProc(hdr, data, out);
            settings->nextProc = NextPageProc;
            settings->previousProc = PreviousPageProc;
            settings->itemProc = CandidateProc;
            settings->scrollProc = UiCtlScrollProc;
            settings->textProc = PageNumberProc;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlImeReadingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return NameBase(data, CtlImeReadingProc);
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSubclass(hdr.frameId, UiCtlFrameProc, 4);
            return result;
        }
        case FRAME_MSG_ADD:
            // Parts of kind 0 are swallowed, so the base does not draw them. Other kinds, and a
            // message without data, go on.
            if (data && static_cast<const FrameAddMsg*>(data)->kind == 0)
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Section header and add button ----

void UiCtlSectionHeaderSetArt(uint32_t fileId) {
    // Stores the id and nothing more: no frame is invalidated here, so a header already built
    // takes the new art when its layer 0 is next built.
    UiCtlSkinsDetail::s_sectionArt = fileId;
}

uint32_t UiCtlSectionHeaderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const GrRect& r = FrameRectOf(data);
            if (Building(data, 0x1)) {
                const float dims[2] = {128, 32};
                // The band is 32 high like its art, from 20 below the frame's top edge to 12 above
                // it. With y1 = 100 it runs from 80 to 112.
                FrameSetLayerArtGrid(hdr.frameId, {r.x0 + 5, r.y1 - 20, r.x1 - 5, r.y1 + 12},
                                     UiCtlArt::CPath(s_sectionArt), dims, 7, 0, 0, nullptr);
            }
            if (Building(data, 0x8)) {
                const char16_t* title = FrameGetTitle(hdr.frameId);
                // A missing or empty title leaves the band bare. The text uses the 20 units of the
                // band that lie inside the frame, 32 in from either side.
                if (title && *title)
                    FrameSetText(hdr.frameId, title, -1, {r.x0 + 32, r.y1 - 20, r.x1 - 32, r.y1}, 20, 1, 0x40,
                                 0xFFDCDCDC, nullptr, nullptr, 3);
            }
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 20};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlAddBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSkinsDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlBtnProc;
            // Flag and style are added with OR so that the bits set by the creator survive; the
            // style pointer may be null.
            create->baseFlags |= 1;
            if (create->styles)
                *create->styles |= 0x40000;
            return 0;
        }
        case FRAME_MSG_CREATED:
            CtlBtnSetCodedText(hdr.frameId, TextEncode(8, TEXT_PARAM_LITERAL1, u"+", TEXT_PARAM_END));
            break;
        case FRAME_MSG_MEASURE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // The base has to measure first, since the 16 extra units of width are added to its
            // result.
            static_cast<FrameMeasureMsg*>(data)->result->x += 16;
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
