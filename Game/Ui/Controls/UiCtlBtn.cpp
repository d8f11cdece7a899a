// The game's buttons: the engine button in the game's art (plain, check box and two colour
// variants), the two-state toggle drawn from the caller's images, the expand arrow, the flat
// button of list entries and menus, and the check box framed as a tip panel. The engine button
// keeps its behaviour; these classes draw, inset and measure it.
#include "Game/Ui/Controls/UiCtl.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <algorithm>

namespace UiCtlBtnDetail {

constexpr uint32_t MSG_IS_CHECKED = 88;
constexpr uint32_t MSG_IS_PUSHED = 89;
// MSG_DRAW_LABEL brings a FrameTextMsg in data, while MSG_METRICS expects a CtlBtnMetrics to be
// filled through out.
constexpr uint32_t MSG_DRAW_LABEL = 95;
constexpr uint32_t MSG_METRICS = 96;
constexpr uint32_t HOVER_ART = 134700;

// Both lists belong to a class, not to a button: the register handler creates the list, the
// unregister handler closes it, and the class's buttons share the handle for drawing.
HFrameImageList s_btnCheckImageList;
HFrameImageList s_expandImageList;

struct State {
    bool enabled;
    bool checked;
    bool pushed;
    bool hovered;
};

// Asks the frame afresh on each call and caches nothing, so the art, the check image and the
// insets follow the same state.
State StateOf(HFrame frame) {
    return {FrameIsEnabled(frame), CtlBtnIsChecked(frame), CtlBtnIsPushed(frame),
            FrameHasMouseFocus(frame) != 0};
}

// Nulling the handle matters as much as closing it: the register handlers assert that the list is
// null before they create a new one.
void Close(HFrameImageList* list) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(*list));
    *list = nullptr;
}

// The order of the tests is the rule: the check style hides the colour variants, and a disabled
// button loses its variant and shows 134703. For example, an enabled, checked button with variant
// B passes the first three tests and gets 382137.
uint32_t BackgroundArt(uint32_t buttonStyle, uint32_t frameStyles, const State& s) {
    const bool on = s.pushed || s.checked;
    if (buttonStyle & UI_CTL_BTN_STYLE_CHECK)
        return !s.enabled ? 134707 : on ? 134708 : 134709;
    if (!s.enabled)
        return 134703;
    // This variant is two bits, 0x800000 and 0x4000, and both must be set. A plain non-zero test
    // would also accept a button that carries only one of them.
    if ((frameStyles & UI_CTL_BTN_FRAME_VARIANT_A) == UI_CTL_BTN_FRAME_VARIANT_A)
        return on ? 195338 : 134702;
    if (frameStyles & UI_CTL_BTN_FRAME_VARIANT_B)
        return on ? 382137 : 382135;
    return on ? 134704 : 134705;
}

// Yields an index from 0 to 5 into s_btnCheckImageList. Disabled wins over pushed. Checked is the
// higher index of its pair when enabled (2 over 0, 3 over 1) but the lower one when disabled (4
// against 5).
uint32_t CheckImage(const State& s) {
    if (!s.enabled)
        return s.checked ? 4 : 5;
    if (s.pushed)
        return s.checked ? 3 : 1;
    return s.checked ? 2 : 0;
}

void OnClassRegister() {
    if (s_btnCheckImageList)
        AssertFailed("!s_btnCheckImageList", __FILE__, __LINE__);
    // CheckImage returns up to 5, so the list needs at least six images in the order it expects.
    s_btnCheckImageList =
        FrameImageListCreateFromArt(17, 7, 18, {21, 21}, {128, 32}, UiCtlArt::CPath(134699), 6);
}

// Without the background style nothing is drawn, and as the caller still returns 0, the engine
// button gets no chance to draw its own background either.
void OnAddBackground(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    if (!(hdr.styles & UI_CTL_BTN_FRAME_BACKGROUND))
        return;
    const State s = StateOf(hdr.frameId);
    // The request names the client rectangle, which the art's border insets; the art itself
    // covers the whole button, its border round the label.
    const Rect frame = FrameGetFrameRect(hdr.frameId);
    const GrRect whole = {0, 0, frame.x1 - frame.x0, frame.y1 - frame.y0};
    UiCtlArt::Grid(hdr.frameId, whole, BackgroundArt(hdr.flags, hdr.styles, s), 32, 32, add.layer);
    // The hover art goes into the same layer after the grid, as an addition to the background and
    // not a replacement for it.
    if (s.hovered)
        UiCtlArt::Art(hdr.frameId, whole, HOVER_ART, 32, 32, 14, 0x100000, add.layer);
}

void OnAddCheck(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    FrameSetLayerImage(hdr.frameId, add.rect, s_btnCheckImageList, CheckImage(StateOf(hdr.frameId)),
                       add.layer, nullptr);
}

// Without the background style the insets stay as the sender filled them, since UiCtlBtnProc does
// not pass this message on to the engine button.
void OnClientRect(const FrameMsgHdr& hdr, FrameInsets* insets) {
    if (!(hdr.styles & UI_CTL_BTN_FRAME_BACKGROUND))
        return;
    const bool check = hdr.flags & UI_CTL_BTN_STYLE_CHECK;
    *insets = check ? FrameInsets{6, 5, 8, 6} : FrameInsets{10, 11, 10, 9};
    // A button placed lower than its border and a line of its label keeps the line whole: the
    // border gives way, the label stays centred.
    const Rect frame = FrameGetFrameRect(hdr.frameId);
    const float height = frame.y1 - frame.y0;
    const float line = FrameGetFontHeight(hdr.frameId);
    if (height > 0 && height - insets->bottom - insets->top < line) {
        const float spare = height > line ? (height - line) / 2 : 0.0f;
        insets->bottom = std::min(insets->bottom, spare);
        insets->top = std::min(insets->top, spare);
    }
    // The shift comes after the height correction, otherwise the minimum above could cancel it.
    // What one side gains the opposite side loses, so the content moves without changing size. A
    // checked button stays shifted after the mouse lets go.
    const State s = StateOf(hdr.frameId);
    if (!(s.checked || s.pushed))
        return;
    // The content shifts down (and, plain, right) by one unit while held.
    if (check) {
        insets->bottom -= 1;
        insets->top += 1;
    } else {
        insets->left += 1;
        insets->bottom -= 1;
        insets->right -= 1;
        insets->top += 1;
    }
}

// Passes the message's text, rectangle and options through and decides only the colour and the
// extra flag 0x40. The label is white when the button is enabled and bit 0x1 of extra is clear,
// and grey otherwise.
void OnDrawLabel(const FrameMsgHdr& hdr, const FrameTextMsg& msg) {
    const bool plain = FrameIsEnabled(hdr.frameId) && !(msg.extra & 0x1);
    FrameSetText(hdr.frameId, msg.text, msg.length, msg.rect, msg.options, FRAME_TEXT_STYLE_DEFAULT,
                 msg.flags | 0x40, plain ? 0xFFFFFFFF : 0xFFA0A0A0, msg.params, msg.models, 6);
}

// Raises the width only and never lowers it, so a long label keeps its room. With both styles set
// the result is at least 120.
void OnMeasure(const FrameMsgHdr& hdr, FrameMeasureMsg* msg) {
    if (hdr.flags & UI_CTL_BTN_STYLE_MIN_WIDTH_100)
        msg->result->x = std::max(msg->result->x, 100.0f);
    if (hdr.flags & UI_CTL_BTN_STYLE_MIN_WIDTH_120)
        msg->result->x = std::max(msg->result->x, 120.0f);
}

}  // namespace UiCtlBtnDetail

uint32_t UiCtlBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlBtnDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Puts the engine button beneath this class, so messages that reach FrameDefProc end
            // up there.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            OnClassRegister();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            Close(&s_btnCheckImageList);
            return 0;
        // Kinds 0 and 1 are answered here, even when nothing gets drawn. Other kinds leave the
        // switch and go to the engine button.
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind == 0)
                OnAddBackground(hdr, *add);
            else if (add->kind == 1)
                OnAddCheck(hdr, *add);
            else
                break;
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            OnClientRect(hdr, static_cast<FrameInsets*>(data));
            return 0;
        case MSG_DRAW_LABEL:
            OnDrawLabel(hdr, *static_cast<const FrameTextMsg*>(data));
            return 0;
        case MSG_METRICS:
            *static_cast<CtlBtnMetrics*>(out) = {18, 18, 4, 0, {0, 0, 0, 0}, 0};
            return 0;
        case FRAME_MSG_MEASURE: {
            // The base must measure first, because OnMeasure adjusts the size it leaves in
            // msg->result.
            const uint32_t result = FrameDefProc(hdr, data, out);
            OnMeasure(hdr, static_cast<FrameMeasureMsg*>(data));
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Toggle ----

namespace UiCtlBtnDetail {

// The state of one toggle: two image specs whose list handles are its own duplicates, so the
// creator's lists need not outlive the toggle on its account. OnDestroy closes them.
class CToggle : public CCtlInstance {
public:
    // The parameter is read only during this call. A null parameter leaves both specs empty, and
    // OnAdd then draws nothing.
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const UiCtlBtnToggleParam*>(createParam);
        if (!param)
            return;
        // With one image the second spec may be absent: keep only the lists that exist.
        if (param->a)
            m_a = Duplicate(*param->a);
        if (param->b)
            m_b = Duplicate(*param->b);
    }
    void OnDestroy() override {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(m_a.list));
        HandleCloseSafe(reinterpret_cast<HandleRec*>(m_b.list));
        // With the lists null, a later OnAdd draws nothing and no handle is closed twice.
        m_a = m_b = {};
    }
    void OnAdd(void* data) override {
        const auto* add = static_cast<const FrameAddMsg*>(data);
        // Of the requests for kind 1 only the one for layer 4 is served, and the images go into
        // layer 5. Without this test the images would be added again for each other layer
        // requested.
        if (add->kind != 1 || add->layer != 4 || !m_a.list)
            return;
        const bool checked = CtlBtnIsChecked(m_frameId);
        const GrRect& r = add->rect;
        // With one image, checked picks the second index and unchecked the first, over the whole
        // rectangle.
        if (FrameTestStyles(m_frameId, UI_CTL_BTN_FRAME_ONE_IMAGE)) {
            FrameSetLayerImage(m_frameId, r, m_a.list, checked ? m_a.second : m_a.first, 5, nullptr);
            return;
        }
        if (!m_b.list)
            return;
        // The halves swap indices in opposite directions: unchecked shows a.second on the left and
        // b.first on the right, checked shows a.first and b.second. For a rectangle from 0 to 60
        // the halves meet at 30.
        const float middle = (r.x0 + r.x1) / 2;
        FrameSetLayerImage(m_frameId, {r.x0, r.y0, middle, r.y1}, m_a.list, checked ? m_a.first : m_a.second,
                           5, nullptr);
        FrameSetLayerImage(m_frameId, {middle, r.y0, r.x1, r.y1}, m_b.list, checked ? m_b.second : m_b.first,
                           5, nullptr);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // Twice as wide as high: a font height of 16 gives 24 by 48. MSG_METRICS in
        // UiCtlBtnToggleProc computes the same box, so change both together.
        const float height = 1.5f * FrameGetFontHeight(m_frameId);
        *msg->result = {2 * height, height};
    }

private:
    // A null list stays null, and the two indices are copied unchanged.
    static UiCtlBtnImageSpec Duplicate(const UiCtlBtnImageSpec& spec) {
        UiCtlBtnImageSpec copy = spec;
        if (copy.list)
            copy.list = FrameImageListDuplicate(copy.list);
        return copy;
    }
    UiCtlBtnImageSpec m_a = {};
    UiCtlBtnImageSpec m_b = {};
};

}  // namespace UiCtlBtnDetail

uint32_t UiCtlBtnToggleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlBtnDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlBtnProc;
            // The creator's parameter is a UiCtlBtnToggleParam meant for CToggle, so the engine
            // button gets null and no flags instead of data it would misread.
            create->baseFlags = 0;
            create->baseCreateParam = nullptr;
            // Removing the background bit holds even when the creator asked for it. The styles
            // pointer may be null.
            if (create->styles)
                *create->styles = (*create->styles | 0x10000) & ~UI_CTL_BTN_FRAME_BACKGROUND;
            return 0;
        }
        case FRAME_MSG_ADD:
            // The toggle draws its own images; the engine's check box stays out of the layers.
            if (static_cast<const FrameAddMsg*>(data)->kind == 1) {
                // The slot behind hdr.param holds the CToggle and is empty while there is none.
                // Nothing is drawn then, but the message still counts as handled.
                if (hdr.param && *hdr.param)
                    UiCtlInstanceGet<CToggle>(hdr)->OnAdd(data);
                return 0;
            }
            break;
        case FRAME_MSG_MEASURE:
            // Without an instance the result stays as the sender left it, and the engine button is
            // not asked.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CToggle>(hdr)->OnMeasure(data);
            return 0;
        case MSG_METRICS: {
            // Sets just these four fields and leaves the rest of the struct to the sender, unlike
            // UiCtlBtnProc, which assigns the whole struct.
            auto* m = static_cast<CtlBtnMetrics*>(out);
            const float b = 1.5f * FrameGetFontHeight(hdr.frameId);
            m->boxHeight = b;
            m->boxWidth = 2 * b;
            m->gap = 0;
            m->noMinWidth = 1;
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CToggle>(hdr, data, out);
}

// ---- Expand arrow ----

uint32_t UiCtlBtnExpandProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlBtnDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // Stacks on the game button, so what is not answered here goes to UiCtlBtnProc first
            // and then to the engine button.
            create->baseProc = UiCtlBtnProc;
            if (create->styles)
                *create->styles |= 0x30000;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            if (s_expandImageList)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_expandImageList =
                FrameImageListCreateFromArt(17, 7, 26, {16, 16}, {32, 32}, UiCtlArt::CPath(193142), 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_expandImageList)
                AssertFailed("s_imageList", __FILE__, __LINE__);
            Close(&s_expandImageList);
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind == 0) {
                // Checked adds 2 and the mouse adds 1, so the index runs from 0 to 3: an open
                // arrow under the mouse shows 2 + 1 = 3.
                const uint32_t image =
                    (CtlBtnIsChecked(hdr.frameId) ? 2 : 0) + (FrameHasMouseFocus(hdr.frameId) ? 1 : 0);
                FrameSetLayerImage(hdr.frameId, add->rect, s_expandImageList, image, add->layer, nullptr);
            }
            // Other kinds end here too, which keeps the game button's check image off the arrow.
            return 0;
        }
        // Answering here also drops the game button's shift while held, so the arrow stays in
        // place.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Flat button ----

uint32_t UiCtlBtnFlatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Label colours and minimum widths still come from UiCtlBtnProc. Background, check
            // mark, insets and metrics are replaced below.
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind == 0) {
                // Pushed wins over the mouse, and an idle button draws no background at all.
                if (CtlBtnIsPushed(hdr.frameId))
                    UiCtlArt::Grid(hdr.frameId, add->rect, 134698, 32, 32, 0);
                else if (FrameHasMouseFocus(hdr.frameId))
                    UiCtlArt::Grid(hdr.frameId, add->rect, 134696, 32, 32, 0);
            } else if (add->kind == 1 && CtlBtnIsChecked(hdr.frameId)) {
                // Only a checked button shows a mark, a 32 by 32 piece of the 64 by 64 art taken
                // from offset 32, 0. Unchecked draws no empty box.
                UiCtlArt::Art(hdr.frameId, add->rect, 157942, 64, 64, 7, 0, 4, {32, 0}, {32, 32});
            }
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT: {
            auto* insets = static_cast<FrameInsets*>(data);
            *insets = {10, 10, 10, 10};
            // Opposite insets still add up to 20, so the pushed content moves by 2 and keeps its
            // size.
            if (CtlBtnIsPushed(hdr.frameId))
                *insets = {12, 8, 8, 12};
            return 0;
        }
        case UiCtlBtnDetail::MSG_METRICS:
            *static_cast<CtlBtnMetrics*>(out) = {32, 32, 8, 0, {0, 0, 0, 0}, 0};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Check box in a tip panel ----

// A game button that always wears its framed background: windows that want a text button with a
// border create this one and need not remember the background style.
uint32_t UiCtlFramedBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlBtnProc;
        // The bit is added to the creator's styles, so the variant bits still choose the art.
        if (create->styles)
            *create->styles |= UI_CTL_BTN_FRAME_BACKGROUND;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// A tip panel around one check box button. The panel stands in for the button: enabling, measuring
// and custom messages go down to it, and its notifications come up through the panel.
uint32_t UiCtlCheckPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Stays 0 when the message has no frame or the child is not there yet, so the cases below test
    // it before use.
    const HFrame button = hdr.frameId ? FrameGetChild(hdr.frameId, 0) : 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The creator's low 12 style bits are replaced by 0x280 and the higher ones pass to
            // the button: 0x40123 becomes 0x40280, which keeps the framed background bit.
            const HFrame child = FrameCreate(hdr.frameId, (hdr.styles & ~0xFFFu) | 0x280, 0, UiCtlBtnProc,
                                             UiCtlInstanceDetail::CreateParam(data), nullptr);
            // Sets the flag that UiCtlBtnProc reads from hdr.flags, which selects the check art
            // and the narrower check insets.
            FrameSetClassFlags(child, UiCtlBtnProc, UI_CTL_BTN_STYLE_CHECK, 0);
            break;
        }
        case FRAME_MSG_ENABLE: {
            // The pointer itself is the boolean here and must not be dereferenced.
            const bool enabled = data != nullptr;
            if (button)
                FrameEnable(button, enabled);
            // Panel and button change their mouse flags together, so a disabled panel does not
            // keep taking the mouse around its button.
            for (const HFrame f : {hdr.frameId, button}) {
                if (f)
                    FrameSetMouseFlags(f, enabled ? 17 : 0, enabled ? 0 : 17);
            }
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT: {
            // The tip panel fills the insets first, and each side is then reduced by 2 to give the
            // button more room.
            const uint32_t result = FrameDefProc(hdr, data, out);
            auto* insets = static_cast<FrameInsets*>(data);
            insets->left -= 2;
            insets->bottom -= 2;
            insets->right -= 2;
            insets->top -= 2;
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            auto* notify = static_cast<FrameNotifyData*>(data);
            // Sends the button's own notifications on in the panel's name, so the panel's parent
            // hears them. The message still goes on to the tip panel afterwards.
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                FrameNotify(hdr.frameId, notify->notifyId, notify->data, notify->out);
            break;
        }
        case FRAME_MSG_MEASURE:
            // The panel takes exactly the size the button wants within the offered width and
            // height. The tip panel measures only when there is no button.
            if (button) {
                auto* msg = static_cast<FrameMeasureMsg*>(data);
                *msg->result = FrameMeasure(button, {msg->width, msg->height});
                return 0;
            }
            break;
        default:
            // Custom messages get the button's answer, so a sender can treat the panel as the
            // check box. While the button exists, the tip panel's procedure does not see them.
            if (hdr.msgId >= FRAME_MSG_EX && button)
                return FrameSendMsg(button, hdr.msgId, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}
