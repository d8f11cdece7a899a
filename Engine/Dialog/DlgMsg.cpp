// The message box: a message in a scrolled page, an optional icon, up to four push buttons chosen by
// style bits and an optional check box; the owner hears which one was pressed.
#include "Engine/Dialog/Dlg.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>

namespace DlgMsgDetail {

// Builds a modal popup out of child controls and turns their notifications into an answer for the
// owner. DlgMsgProc receives the frame messages: creation makes the children from the style bits,
// while sizing and measuring both go through Run, so a measured box and a placed one have the same
// rows and gaps. Children are looked up by their codes each time, so a box keeps no state of its
// own. The image list is the one thing boxes share, and it is read while a box is being created,
// so it has to be set before that.
constexpr uint32_t STYLE_DEFAULT_BTN = 0x444300;
constexpr uint32_t STYLE_CANCEL_BTN = 0x442300;
constexpr uint32_t STYLE_PLAIN_BTN = 0x440300;
// The OR of the default and cancel styles, for a box whose single button has to play both parts.
constexpr uint32_t STYLE_DEFAULT_CANCEL_BTN = 0x446300;
constexpr uint32_t STYLE_CHECK = 0x10300;
constexpr uint32_t STYLE_MESSAGE = 0x20300;
constexpr uint32_t FRAME_STYLES = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;

constexpr uint32_t PLACE_BUTTON = 0x89;
constexpr uint32_t PLACE_ICON = 0x94;
constexpr uint32_t PLACE_CHECK = 0x105;
constexpr uint32_t PLACE_MESSAGE = 0x114;
constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr float MIN_WIDTH = 330;
constexpr float MIN_HEIGHT = 130;

// The buttons in layout order.
constexpr uint32_t BUTTON_ORDER[] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_BTN_5, DLG_MSG_CHILD_BTN_4,
                                     DLG_MSG_CHILD_BTN_6};

// Null until DlgMsgSetImageList is called; a box created before then gets no image from here, and
// setting the list later does not reach back to it.
HFrameImageList s_imageList;

struct Button {
    uint32_t code;
    uint32_t style;
};

// The buttons a style makes; returns their count.
uint32_t ButtonsOf(uint32_t styles, Button buttons[3]) {
    const bool b2 = styles & DLG_MSG_STYLE_BTN_2;
    const bool b5 = styles & DLG_MSG_STYLE_BTN_5;
    // Buttons 4 and 6 count only as a pair. Either bit without the other is ignored, so BTN_4 by
    // itself ends in the single button 2 below.
    const bool b46 = (styles & DLG_MSG_STYLE_BTN_4) && (styles & DLG_MSG_STYLE_BTN_6);
    // Tested first, so 5 with 2 wins even when the bits of 4 and 6 are set as well.
    if (b5 && b2) {
        buttons[0] = {DLG_MSG_CHILD_BTN_5, STYLE_DEFAULT_BTN};
        buttons[1] = {DLG_MSG_CHILD_BTN_2, STYLE_CANCEL_BTN};
        return 2;
    }
    // A BTN_5 bit is ignored from here on: 4, 5 and 6 together give only buttons 6 and 4.
    if (b46 && !b2) {
        buttons[0] = {DLG_MSG_CHILD_BTN_6, STYLE_DEFAULT_BTN};
        buttons[1] = {DLG_MSG_CHILD_BTN_4, STYLE_CANCEL_BTN};
        return 2;
    }
    if (b46) {
        buttons[0] = {DLG_MSG_CHILD_BTN_6, STYLE_DEFAULT_BTN};
        buttons[1] = {DLG_MSG_CHILD_BTN_4, STYLE_PLAIN_BTN};
        buttons[2] = {DLG_MSG_CHILD_BTN_2, STYLE_CANCEL_BTN};
        return 3;
    }
    // A box is never without a button: styles of 0 still make button 2, and BTN_5 alone makes
    // button 5.
    buttons[0] = {b5 ? DLG_MSG_CHILD_BTN_5 : DLG_MSG_CHILD_BTN_2, STYLE_DEFAULT_CANCEL_BTN};
    return 1;
}

// The text lives in the page inside the view, not in the view itself, so message text has to be
// set on this frame. Gives 0 when there is no view.
HFrame Page(HFrame id) {
    const HFrame view = FrameGetChild(id, DLG_MSG_CHILD_MESSAGE);
    return view ? CtlViewGetPage(view) : 0;
}

void SetIconFromList(HFrame icon, uint32_t styles) {
    if (!icon || !s_imageList)
        return;
    // The bits are tested in order: 0x20000 picks image 2 even if others are set, then 0x80000
    // picks image 0, and the remaining bit of the icon mask, 0x40000, picks image 1.
    const uint32_t index = (styles & 0x20000) ? 2 : (styles & 0x80000) ? 0 : 1;
    Vec2 texDims = {};
    Vec2 texPos = {};
    const HGrMaterial material = FrameImageListGetImage(s_imageList, index, &texDims, &texPos);
    if (!material)
        return;
    CtlImgSetImage(icon, material, FrameImageListGetDims(s_imageList), texDims, texPos);
}

// The layout and the measure share one walk; the measure adds up what each row occupies.
struct Walk {
    bool measure;
    // The room still free. Each placed row or gap shrinks it, so what is placed next gets only the
    // rest.
    Rect margins;
    Vec2 buttons = {0, 0};
    Vec2 icon = {0, 0};
    Vec2 check = {0, 0};
    Vec2 message = {0, 0};
};

// Both modes have to add to occupied, because Run insets the rows above the buttons by the height
// collected here. The measuring call is handed occupied directly; the placing call reports the
// size through params, so the sum is made by hand.
void Place(Walk* walk, HFrame frame, uint32_t flags, Vec2* occupied, FrameMarginsParams* params) {
    if (walk->measure)
        FramePlaceInMarginsEx(frame, flags, &walk->margins, occupied, params);
    else {
        FramePlaceInMargins(frame, flags, &walk->margins, params);
        if (params) {
            const float w = params->placedWidth;
            const float h = params->placedHeight;
            // Sizes add up along a consumed axis and take the maximum along the other. Two buttons
            // of 120 by 30 that consume only horizontally occupy 240 by 30.
            occupied->x = (flags & FRAME_MARGIN_CONSUME_H) ? occupied->x + w : std::max(occupied->x, w);
            occupied->y = (flags & FRAME_MARGIN_CONSUME_V) ? occupied->y + h : std::max(occupied->y, h);
        }
    }
}

// Works from the bottom up: buttons, then the icon, then the check box, and the message last,
// since it takes what the others leave. Changing the order changes the room each child gets, in
// measuring and placing alike.
void Run(HFrame id, Walk* walk) {
    Rect& m = walk->margins;
    const float x0 = m.x0;
    const float x1 = m.x1;
    // The first code in the order ends up rightmost: with buttons 2 and 5, button 2 touches the
    // right edge and button 5 stands to its left.
    for (uint32_t code : BUTTON_ORDER) {
        if (const HFrame button = FrameGetChild(id, code)) {
            FrameMarginsParams params = {
                FrameMarginsParams::INPUT_WIDTH_MIN, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
            Place(walk, button, PLACE_BUTTON, &walk->buttons, &params);
        }
    }
    // Placing the buttons side by side used up width. The rows above need the full width back and
    // lose only the height of the button row.
    m.x0 = x0;
    m.x1 = x1;
    FrameMarginsInset(walk->buttons.y, FRAME_MARGIN_BOTTOM, &m);

    const HFrame icon = FrameGetChild(id, DLG_MSG_CHILD_ICON);
    if (icon) {
        FrameMarginsParams params = {
            FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
            ICON_SIZE,
            ICON_SIZE,
            0,
            0,
            0,
            0};
        Place(walk, icon, PLACE_ICON, &walk->icon, &params);
        FrameMarginsConsume(10, FRAME_MARGIN_LEFT, &m, &walk->icon);
    }
    if (const HFrame check = FrameGetChild(id, DLG_MSG_CHILD_CHECK)) {
        FrameMarginsConsume(10, FRAME_MARGIN_BOTTOM, &m, &walk->check);
        FrameMarginsParams params = {};
        Place(walk, check, PLACE_CHECK, &walk->check, &params);
        FrameMarginsConsume(16, FRAME_MARGIN_BOTTOM, &m, &walk->check);
    } else {
        // The gap is booked under check even without a check box, so Measure counts these 14 units
        // in the height.
        FrameMarginsConsume(14, FRAME_MARGIN_BOTTOM, &m, &walk->check);
    }
    FrameMarginsConsume(10, FRAME_MARGIN_TOP, &m, &walk->message);
    if (icon)
        FrameMarginsConsume(20, FRAME_MARGIN_RIGHT, &m, &walk->message);
    if (const HFrame message = FrameGetChild(id, DLG_MSG_CHILD_MESSAGE)) {
        FrameMarginsParams params = {};
        // Collected apart and then added, because walk->message already holds the gaps. Along an
        // axis that is not consumed Place takes a maximum, which would swallow them: a gap of 10
        // and a message of 50 would give 50, not 60.
        Vec2 placed = {0, 0};
        Place(walk, message, PLACE_MESSAGE, &placed, &params);
        walk->message.x += placed.x;
        walk->message.y += placed.y;
    }
}

// Lays the children out in a trial width of 360, or 560 for the wide style, plus 40 with an icon,
// and returns what they occupied, not the trial width. Short content therefore gives a narrower
// box, down to the minimum size.
Vec2 Measure(HFrame id, uint32_t styles, float availableHeight) {
    const bool hasIcon = FrameGetChild(id, DLG_MSG_CHILD_ICON) != 0;
    const float width = ((styles & DLG_MSG_STYLE_WIDE) ? 560.0f : 360.0f) + (hasIcon ? 40.0f : 0.0f);
    Walk walk;
    walk.measure = true;
    walk.margins = {0, 0, width, std::max(availableHeight, 0.0f)};
    Run(id, &walk);
    const float w = std::max({walk.buttons.x, walk.check.x, walk.icon.x + walk.message.x});
    // The icon and the message stand side by side, so the taller one counts. Buttons 40 high, the
    // 14 gap and a message of 60 with no icon make 114, which is raised to 130.
    const float h = walk.buttons.y + walk.check.y + std::max(walk.icon.y, walk.message.y);
    return {std::max(w, MIN_WIDTH), std::max(h, MIN_HEIGHT)};
}

void Create(HFrame id, uint32_t styles, const char16_t* codedText) {
    if (styles & DLG_MSG_STYLE_ICON_MASK)
        FrameCreate(id, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    CtlViewChild page = {0, CtlTextMlProc, nullptr};
    FrameCreate(id, STYLE_MESSAGE, DLG_MSG_CHILD_MESSAGE, CtlViewProc, &page, nullptr);
    Button buttons[3];
    const uint32_t count = ButtonsOf(styles, buttons);
    for (uint32_t i = 0; i < count; ++i)
        FrameCreate(id, buttons[i].style, buttons[i].code, CtlBtnProc, nullptr, nullptr);
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        FrameCreate(id, STYLE_CHECK, DLG_MSG_CHILD_CHECK, CtlBtnProc, nullptr, nullptr);
    // Must follow the creation of the view, as Page finds the text page through it. Without a text
    // the page stays empty until message 88 brings one.
    if (codedText)
        CtlTextMlSetCodedText(Page(id), codedText);
    SetIconFromList(FrameGetChild(id, DLG_MSG_CHILD_ICON), styles);
}

// Does nothing when the styles did not make that button, so a caller may set texts without
// checking which buttons exist.
void SetButtonText(HFrame id, uint32_t code, const char16_t* codedText) {
    if (const HFrame button = FrameGetChild(id, code))
        CtlBtnSetCodedText(button, codedText);
}

// The owner's notification for a child's; 0 for none.
uint32_t Result(const FrameNotifyData& notify, uintptr_t* value) {
    *value = 0;
    switch (notify.childCode) {
        case DLG_MSG_CHILD_MESSAGE:
            // An activated anchor of the message page.
            if (notify.notifyId == 8) {
                *value = reinterpret_cast<uintptr_t>(notify.data);
                return DLG_MSG_NOTIFY_ANCHOR;
            }
            return 0;
        case DLG_MSG_CHILD_CHECK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED || notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                *value = notify.notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0;
                return DLG_MSG_NOTIFY_CHECK;
            }
            return 0;
        case DLG_MSG_CHILD_BTN_2:
        case DLG_MSG_CHILD_BTN_4:
        case DLG_MSG_CHILD_BTN_5:
        case DLG_MSG_CHILD_BTN_6:
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
                return 0;
            // Each notification is the child code plus 6, for example 5 becomes 11. The value
            // stays 0 for push buttons.
            return notify.childCode == DLG_MSG_CHILD_BTN_2   ? DLG_MSG_NOTIFY_BTN_2
                   : notify.childCode == DLG_MSG_CHILD_BTN_4 ? DLG_MSG_NOTIFY_BTN_4
                   : notify.childCode == DLG_MSG_CHILD_BTN_5 ? DLG_MSG_NOTIFY_BTN_5
                                                             : DLG_MSG_NOTIFY_BTN_6;
        default:
            return 0;
    }
}

}  // namespace DlgMsgDetail

uint32_t DlgMsgProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgMsgDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlDefDlgProc;
            if (create->styles)
                *create->styles |= FRAME_STYLES;
            return 0;
        }
        // The creation parameter points to the text pointer, not to the text, hence the extra
        // dereference.
        case FRAME_MSG_CREATE:
            Create(id, hdr.styles, data ? *static_cast<const char16_t* const*>(data) : nullptr);
            break;
        case FRAME_MSG_CREATED: {
            DlgMsgSkins skins = {};
            // The box asks itself, so a procedure layered over this one can fill in the skins.
            // Unanswered fields stay null and leave the children as they are. This waits for the
            // created message because the children have to exist before they can be subclassed.
            FrameSendMsg(id, 86, nullptr, &skins);
            for (uint32_t code = DLG_MSG_CHILD_BTN_2; code <= DLG_MSG_CHILD_BTN_6 && skins.buttonProc;
                 ++code) {
                if (const HFrame child = FrameGetChild(id, code))
                    FrameSubclass(child, skins.buttonProc, 0);
            }
            if (skins.messageProc) {
                if (const HFrame message = FrameGetChild(id, DLG_MSG_CHILD_MESSAGE))
                    FrameSubclass(message, skins.messageProc, 0);
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childId && FrameGetParent(notify->childId) == id) {
                uintptr_t value = 0;
                if (const uint32_t result = Result(*notify, &value)) {
                    FrameNotify(id, result, reinterpret_cast<void*>(value), nullptr);
                    // The owner may destroy the box while handling the notification, so the frame
                    // is checked before it is touched again.
                    if (!FrameIsValid(id))
                        return 0;
                    // An activated anchor closes the box just as a push button does; only the
                    // check box, or the KEEP_OPEN style, leaves it standing.
                    if (result != DLG_MSG_NOTIFY_CHECK && !(hdr.styles & DLG_MSG_STYLE_KEEP_OPEN)) {
                        FrameDestroy(id);
                        return 0;
                    }
                }
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Walk walk;
            walk.measure = false;
            walk.margins = {0, 0, size->width, size->height};
            Run(id, &walk);
            break;
        }
        case FRAME_MSG_MEASURE: {
            // Only the available height is used; the width comes from the styles.
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = Measure(id, hdr.styles, measure->height);
            return 0;
        }
        case 87:
            if (!out)
                AssertFailed("isChecked", __FILE__, __LINE__);
            if (!(hdr.styles & DLG_MSG_STYLE_BTN_CHECK))
                AssertFailed("FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = CtlBtnIsChecked(FrameGetChild(id, DLG_MSG_CHILD_CHECK)) ? 1 : 0;
            break;
        case 88:
            if (const HFrame page = Page(id))
                CtlTextMlSetCodedText(page, static_cast<const char16_t*>(data));
            FrameInvalidate(id);
            break;
        case 89:
            SetButtonText(id, DLG_MSG_CHILD_BTN_2, static_cast<const char16_t*>(data));
            break;
        case 90:
            if (!(hdr.styles & DLG_MSG_STYLE_BTN_CHECK))
                AssertFailed("FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)", __FILE__, __LINE__);
            CtlBtnSetChecked(FrameGetChild(id, DLG_MSG_CHILD_CHECK), reinterpret_cast<uintptr_t>(data) != 0);
            break;
        case 91:
            SetButtonText(id, DLG_MSG_CHILD_CHECK, static_cast<const char16_t*>(data));
            break;
        case 92:
        case 93:
        case 94:
            // Turns the message number into the child code: 92 becomes 4, 93 becomes 5 and 94
            // becomes 6.
            SetButtonText(id, hdr.msgId - 88, static_cast<const char16_t*>(data));
            break;
        case 95:
            // The 88 sent on here is a message of the image control, unrelated to this box's own
            // 88, which sets the message text.
            if (const HFrame icon = FrameGetChild(id, DLG_MSG_CHILD_ICON))
                FrameSendMsg(icon, 88, data, nullptr);
            FrameInvalidate(id);
            break;
        default:
            break;
    }
    // Handling the message may have ended the frame, and the default procedure must not run on one
    // that is gone.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
    if (!imageList)
        AssertFailed("imageList", __FILE__, __LINE__);
    // Takes the new reference before dropping the old one. If the same list is passed again and
    // ours was its last reference, releasing first would leave nothing to duplicate. The caller
    // still owns the handle it passed.
    const HFrameImageList kept = FrameImageListDuplicate(imageList);
    DlgMsgReleaseImageList();
    DlgMsgDetail::s_imageList = kept;
}

// Clearing the handle makes a second call harmless and lets DlgMsgSetImageList call this when no
// list was set.
void DlgMsgReleaseImageList() {
    if (DlgMsgDetail::s_imageList) {
        FrameImageListClose(DlgMsgDetail::s_imageList);
        DlgMsgDetail::s_imageList = nullptr;
    }
}

// The handler writes a full uint32_t, so the result is received in one rather than in a bool. The
// box needs the BTN_CHECK style, which the handler asserts.
bool DlgMsgIsChecked(HFrame frameId) {
    uint32_t checked = 0;
    FrameSendMsg(frameId, 87, nullptr, &checked);
    return checked != 0;
}

// The flag travels inside the data pointer itself, where the handler compares it with 0; nothing
// is dereferenced.
void DlgMsgSetChecked(HFrame frameId, bool checked) {
    FrameSendMsg(frameId, 90, reinterpret_cast<void*>(uintptr_t(checked)), nullptr);
}
