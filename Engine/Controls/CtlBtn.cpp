// The engine's button: push button, check box or radio button with an optional image and a
// label whose letter after the first underscore is a hot key. Its own look is plain; skins take
// over FRAME_MSG_ADD, message 95 (the label) and message 96 (the metrics).
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"

#include <algorithm>

namespace CtlBtnDetail {

// CHECKED and PUSHED are what callers can query. FLASH marks the phase of a flash in which the
// label is left out.
enum : uint32_t {
    FLAG_CHECKED = 0x1,
    FLAG_FLASH = 0x2,
    FLAG_PUSHED = 0x4,
};
enum : uint32_t {
    MSG_CLICK = 86,
    MSG_SET_CHECKED = 87,
    MSG_IS_CHECKED = 88,
    MSG_IS_PUSHED = 89,
    MSG_SET_IMAGE_INDEX = 90,
    MSG_SET_IMAGE_LIST = 91,
    MSG_SET_CODED = 92,
    MSG_FLASH = 93,
    MSG_SET_TEXT = 94,
    MSG_DRAW_LABEL = 95,
    MSG_METRICS = 96,
};
constexpr float INSET = 4;
constexpr uint32_t TIMER_FLASH = 0;
constexpr uint32_t GAMEPAD_FLAGS = 0x39;
// Measuring and drawing the label both use these flags, so that the measured size fits the drawn
// text.
constexpr uint32_t TEXT_FLAGS = 2;

// One per frame, made in OnCreate and freed in OnDestroy.
struct Button {
    uint32_t flags = 0;
    CCtlCodedText text;
    // The button's own duplicate, closed when it is replaced or the button is destroyed.
    HFrameImageList imageList = nullptr;
    uint32_t imageIndex = 0;
    // Time between two toggles of FLAG_FLASH; 0 means the label does not flash.
    float flashSeconds = 0;
    // Half the size of the drawn box or image. It stays at -1 until BuildContent has run for a
    // button with a box area, and OnGamepadQuery gives no answer before that.
    float halfWidth = -1;
    float halfHeight = -1;
    // Keeps the key that was registered, because by the time it is unregistered the label may
    // already be another one.
    uint32_t hotKey = 0;  // 0: none
};

Button* Get(HFrame frameId) {
    auto* button = static_cast<Button*>(FrameGetClassInstance(frameId, CtlBtnProc));
    if (!button)
        AssertFailed("button", __FILE__, __LINE__);
    return button;
}

// A push-like check box or radio button keeps its checked state and click behaviour but is laid
// out as a push button, with no box.
bool HasBoxArea(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_RADIO)) && !(styles & CTL_BTN_STYLE_PUSHLIKE);
}

// Asks by message so that a skin can fill in the values. What nobody fills in stays 0, which means
// no gap, no box size and the default fit mode. Handlers run inside this call, so a caller that
// goes on to use the frame checks that it still exists.
CtlBtnMetrics Metrics(HFrame frameId) {
    CtlBtnMetrics metrics = {};
    FrameSendMsg(frameId, MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// Keys registered here arrive in OnKeyDown, which turns them into a click. A default button takes
// both Enter keys with priority, but Space without it.
void RegisterKeys(HFrame frameId, uint32_t styles) {
    if (styles & CTL_BTN_STYLE_KEYS) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    if (styles & CTL_BTN_STYLE_DEFAULT) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    if (styles & CTL_BTN_STYLE_CANCEL)
        FrameRegisterKey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
}

// The letter or digit after the first underscore, upper-cased; 0 for none.
uint32_t HotKeyOf(const char16_t* label) {
    if (!label)
        return 0;
    for (const char16_t* c = label; *c; ++c) {
        if (*c != u'_')
            continue;
        // Reading one past the underscore is within the string: at worst it is the terminator,
        // which gives 0 below.
        char16_t key = c[1];
        if (key >= u'a' && key <= u'z')
            key = char16_t(key - u'a' + u'A');
        if ((key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9'))
            return key;
        // Only the first underscore counts. "_save" gives 'S', while "a__b" gives 0, because the
        // character after its first underscore is another underscore.
        return 0;
    }
    return 0;
}

// Removes both registrations with the same flags that RegisterHotKey used. Calling it without a
// hot key does nothing, so callers need not check.
void UnregisterHotKey(HFrame frameId, Button* button) {
    if (!button->hotKey)
        return;
    FrameUnregisterKey(frameId, button->hotKey, 0);
    FrameUnregisterKey(frameId, button->hotKey, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
    button->hotKey = 0;
}

// Reads the decoded label, so it must run after the new text has been stored. The key is
// registered twice, on its own and with Alt, and the Alt form has priority.
void RegisterHotKey(HFrame frameId, Button* button) {
    UnregisterHotKey(frameId, button);
    button->hotKey = HotKeyOf(button->text.Decoded());
    if (!button->hotKey)
        return;
    FrameRegisterKey(frameId, button->hotKey, 0);
    FrameRegisterKey(frameId, button->hotKey, FRAME_KEY_PRIORITY | FRAME_KEY_ALT);
}

void InvalidateAll(HFrame frameId) {
    FrameInvalidateContent(frameId);
    FrameRelayout(frameId);
}

void SetPushed(HFrame frameId, Button* button, bool pushed) {
    // The early return makes the XOR below correct, and it keeps repeated mouse moves from
    // redrawing and laying out the button each time.
    if (bool(button->flags & FLAG_PUSHED) == pushed)
        return;
    button->flags ^= FLAG_PUSHED;
    InvalidateAll(frameId);
}

// The image or check-box rectangle in a W x H frame; false when there is none.
bool ImageRect(HFrame frameId, const Button* button, const CtlBtnMetrics& m, float W, float H, GrRect* out) {
    // An image list takes the place of the box, even on a check box or radio button.
    if (button->imageList) {
        const Vec2 dims = FrameImageListGetDims(button->imageList);
        const float w = dims.x;
        const float h = dims.y;
        // Mode 1 stretches the image over the frame less its margins. Mode 2 enlarges it until it
        // covers the frame and never shrinks it. Mode 3 shrinks it until it fits and never
        // enlarges it. Other modes keep its own size at the left edge, centred vertically. For a
        // 32 x 32 image in a 64 x 48 frame without margins, sx is 2 and sy is 1.5: mode 2 takes 2
        // and draws 64 x 64 from y = -8, while mode 3 limits 1.5 to 1 and draws 32 x 32 at (16,
        // 8).
        switch (m.fitMode) {
            case 1:
                *out = {m.margins[0], m.margins[1], W - m.margins[2], H - m.margins[3]};
                break;
            case 2:
            case 3: {
                float s = 1;
                // An image with a zero side keeps the scale 1, which avoids a division by zero.
                if (w > 0 && h > 0) {
                    const float sy = H / h;
                    const float sx = W / w;
                    s = m.fitMode == 2 ? std::max(sx, sy) : std::min(sx, sy);
                    if (m.fitMode == 2 ? s < 1 : s > 1)
                        s = 1;
                }
                const float w2 = w * s;
                const float h2 = h * s;
                *out = {m.margins[0] + (W - w2) / 2, m.margins[1] + (H - h2) / 2,
                        (W - w2) / 2 + w2 - m.margins[2], (H - h2) / 2 + h2 - m.margins[3]};
                break;
            }
            default:
                *out = {0, H / 2 - h / 2, w, H / 2 + h / 2};
                break;
        }
        return true;
    }
    // The box sits at the left edge, centred vertically: with H = 20 and a box height of 12 it
    // runs from y = 4 to y = 16.
    if (HasBoxArea(FrameTestStyles(frameId, 0xFFFFFFFFu))) {
        *out = {0, H / 2 - m.boxHeight / 2, m.boxWidth, H / 2 + m.boxHeight / 2};
        return true;
    }
    return false;
}

// Rebuilds only the layers asked for: bit 0x10 is the image or box and bit 0x40 is the label, the
// same bits the handlers pass to FrameInvalidateLayers. Metrics and the drawing calls can run
// other handlers that destroy the frame, and button with it, hence the repeated validity checks.
void BuildContent(HFrame frameId, Button* button, const FrameContentParams& params) {
    const CtlBtnMetrics m = Metrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    const bool box = HasBoxArea(FrameTestStyles(frameId, 0xFFFFFFFFu));
    // The image and the label lie on layers placed at the client rectangle's corner, so they are
    // laid out in the client's size: laid out in the frame's, a skin's border insets would push
    // them past the client's far edges, where the client's viewport cuts them off.
    const float W = params.clientRect.x1 - params.clientRect.x0;
    const float H = params.clientRect.y1 - params.clientRect.y0;
    GrRect rect = {0, 0, 0, 0};
    const bool hasRect = ImageRect(frameId, button, m, W, H, &rect);
    if (params.layers & 0x10) {
        // An image is set on the layer directly, while a box is requested through an add message
        // so that a skin can draw its own.
        if (button->imageList)
            FrameSetLayerImage(frameId, rect, button->imageList, button->imageIndex, 4, nullptr);
        else if (box)
            FrameSendAddMsg(frameId, 1, 0, rect, 4, nullptr);
    }
    if (!FrameIsValid(frameId))
        return;
    if ((params.layers & 0x40) && button->text.HasDecoded()) {
        // A button narrower than its box and gap leaves its label no room, never a reversed rectangle.
        const float x0 = std::min((hasRect ? rect.x1 : 0) + (box ? m.gap : 0), W);
        // The label goes out as a message to the button itself, with the flash phase as its extra
        // value. OnDrawLabel or a skin then draws the text. Next to a box the text is centred only
        // vertically, otherwise both ways.
        FrameSetTextMsg(
            frameId, MSG_DRAW_LABEL, button->text.Decoded(), -1, {x0, 0, W, H},
            box ? uint32_t(FRAME_TEXT_CENTER_Y) : uint32_t(FRAME_TEXT_CENTER_Y | FRAME_TEXT_CENTER_X),
            TEXT_FLAGS, (button->flags & FLAG_FLASH) ? 1 : 0, nullptr, nullptr);
    }
    // Does not depend on the layers being built, since rect was computed before the layer tests.
    // OnGamepadQuery hands these halves out.
    if (box && FrameIsValid(frameId)) {
        if (!(rect.x0 <= rect.x1 && rect.y0 <= rect.y1))
            AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
        button->halfWidth = (rect.x1 - rect.x0) / 2;
        button->halfHeight = (rect.y1 - rect.y0) / 2;
    }
}

// Works out the size in three steps: the label, image or font height gives a base, the width style
// sets a minimum, and the box is added last. The minimum width therefore applies to the label part
// alone.
Vec2 Measure(HFrame frameId, Button* button, float availW, float availH) {
    const CtlBtnMetrics m = Metrics(frameId);
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFFu);
    const bool box = HasBoxArea(styles);
    const float labelLeft = box ? m.gap + m.boxWidth : 0;
    Vec2 size;
    // A coded label that is not decoded yet counts as no label here. OnTextDecoded asks for a new
    // layout once the text arrives.
    if (!button->text.HasDecoded()) {
        if (button->imageList) {
            size = FrameImageListGetDims(button->imageList);
        } else {
            const float font = FrameGetFontHeight(frameId);
            size = {m.noMinWidth ? 0 : font, font};
        }
    } else {
        size = FrameGetTextExtent(frameId, button->text.Decoded(), -1, {labelLeft, 0, availW, availH},
                                  box ? 0u : uint32_t(FRAME_TEXT_SINGLE_LINE), FRAME_TEXT_STYLE_DEFAULT,
                                  TEXT_FLAGS, nullptr);
    }
    // The minimum width is a multiple of the height, chosen by the style bits from bit 21 up. With
    // the value 1 and a height of 16, the width is at least 3 * 16 = 48. The mask may cover no
    // more than bits 21 and 22, or the index would run past the four factors.
    if (!m.noMinWidth) {
        static const float FACTORS[4] = {1, 3, 4.5f, 6};
        size.x = std::max(size.x, size.y * FACTORS[(styles & CTL_BTN_STYLE_WIDTH_MASK) >> 21]);
    }
    if (box) {
        size.x += m.gap + m.boxWidth;
        size.y = std::max(size.y, m.boxHeight);
    }
    return size;
}

// Clears the checked radio buttons of the group around frameId.
void ClearRadioGroup(HFrame frameId) {
    // A group starts at a button with the group style and ends before the next such button, or
    // where the neighbour is not a button. The button passed in is left alone. With A (group), B,
    // C and D (group), a click on B clears A and C but not D.
    const HFrame parent = FrameGetParent(frameId);
    if (!parent)
        return;
    auto isButton = [](HFrame f) { return FrameHasClass(f, CtlBtnProc); };
    // Null data means unchecked. Buttons in the run that are not radio buttons are passed over
    // without ending the group. OnSetChecked sends no notification, so the parent does not hear
    // about the cleared ones.
    auto clear = [](HFrame f) {
        if (FrameTestStyles(f, CTL_BTN_STYLE_RADIO))
            FrameSendMsg(f, MSG_SET_CHECKED, nullptr, nullptr);
    };
    // The style is tested on the current button before stepping back, so the button that starts
    // the group is cleared too before the loop ends.
    for (HFrame current = frameId; !FrameTestStyles(current, CTL_BTN_STYLE_GROUP);) {
        const HFrame prev = FrameGetRelative(parent, 6, current);
        if (!prev || !isButton(prev))
            break;
        clear(prev);
        current = prev;
    }
    for (HFrame next = FrameGetRelative(parent, 5, frameId);
         next && isButton(next) && !FrameTestStyles(next, CTL_BTN_STYLE_GROUP);
         next = FrameGetRelative(parent, 5, next))
        clear(next);
}

}  // namespace CtlBtnDetail

// Mouse, key and message clicks all end up here. It changes the checked state first, then
// notifies, and returns what the clicked notification wrote as its result, or 0 when the button is
// disabled or did not survive the earlier notifications. Callers must not rely on the frame still
// existing afterwards.
uint32_t CtlBtnClick(HFrame frameId) {
    using namespace CtlBtnDetail;
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    if (!FrameIsEnabled(frameId))
        return 0;
    Button* button = Get(frameId);
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFFu);
    // The check box style wins if both styles are set. The flag changes before the notification,
    // so a handler that asks for the state gets the new one.
    if (styles & CTL_BTN_STYLE_CHECKBOX) {
        button->flags ^= FLAG_CHECKED;
        InvalidateAll(frameId);
        FrameNotify(frameId,
                    (button->flags & FLAG_CHECKED) ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED,
                    nullptr, nullptr);
    } else if (styles & CTL_BTN_STYLE_RADIO) {
        // Clicking a radio button that is already checked sends no second checked notification,
        // but the clicked one below still goes out.
        if (!(button->flags & FLAG_CHECKED)) {
            button->flags |= FLAG_CHECKED;
            InvalidateAll(frameId);
            FrameNotify(frameId, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
        }
        if (FrameIsValid(frameId))
            ClearRadioGroup(frameId);
    }
    // A handler of the notifications above may have destroyed the frame. From here on button is
    // not used again, since it would have gone with the frame.
    if (!FrameIsValid(frameId))
        return 0;
    uint32_t result = 0;
    FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, nullptr, &result);
    return result;
}

// ---- Message handlers ----

namespace CtlBtnDetail {

using namespace CtlIntDetail;
using M = MsgArgs<Button>;

uint32_t OnAdd(const M& m) {
    auto* add = static_cast<FrameAddMsg*>(m.data);
    if (add->kind != 0)
        return PassOn(m);
    const HFrame id = m.Id();
    // Checked or pushed wins over mouse focus. The instance may be missing here, which counts as
    // neither.
    const GrColor color = (m.self && (m.self->flags & (FLAG_CHECKED | FLAG_PUSHED))) ? 0xff8080ffu
                          : FrameHasMouseFocus(id)                                   ? 0xff808080u
                                                                                     : 0xff404040u;
    // The quad is one unit smaller on each side: a box from (0, 4) to (12, 16) is filled from (1,
    // 5) to (11, 15).
    const GrRect r = {add->rect.x0 + 1, add->rect.y0 + 1, add->rect.x1 - 1, add->rect.y1 - 1};
    CtlAddColorQuad(id, r, color, add->layer, add->model);
    return 0;
}

void OnCreate(const M& m) {
    const HFrame id = m.Id();
    // The self pointer in m was read before the instance existed, so this handler works with the
    // pointer returned here.
    Button* button = MakeInstance<Button>(m.hdr);
    // A label passed at creation is coded text. Its hot key is registered later, in OnTextDecoded,
    // when the decoded text is known.
    if (const void* label = CreateParam(m.data))
        button->text.SetCoded(id, static_cast<const char16_t*>(label));
    FrameSetGamepadFlags(id, GAMEPAD_FLAGS, 0);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    RegisterKeys(id, m.hdr.styles);
}

void OnDestroy(const M& m) {
    if (!m.self)
        return;
    if (m.self->imageList)
        FrameImageListClose(m.self->imageList);
    FreeInstance<Button>(m.hdr);
}

// Leaves the query as it came unless a box area has been laid out.
void OnGamepadQuery(const M& m) {
    if (m.self->halfWidth >= 0 && m.self->halfHeight >= 0) {
        auto* query = static_cast<FrameGamepadQuery*>(m.out);
        query->x = m.self->halfWidth;
        query->y = m.self->halfHeight;
    }
}

void OnKeyDown(const M& m) {
    // Tab belongs to the dialog's navigation below, and the modifier keys on their own
    // (Shift of Shift+Tab, Alt of a hot key) reach a focused button without meaning a click.
    const uint32_t key = static_cast<const FrameKeyMsg*>(m.data)->key;
    if (key != CTL_KEY_TAB && key > FRAME_KEY_SHIFT_KEY)
        CtlBtnClick(m.Id());
}

void OnMouseDown(const M& m) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // A second press while the button is already pushed is ignored, so it cannot click twice.
    if (mouse->button != 0 || !FrameIsEnabled(m.Id()) || (m.self->flags & FLAG_PUSHED))
        return;
    SetPushed(m.Id(), m.self, true);
    // The click comes last because its handlers may destroy the frame. The button still looks
    // pushed until the mouse is released.
    if (m.hdr.styles & CTL_BTN_STYLE_CLICK_ON_PRESS)
        CtlBtnClick(m.Id());
}

void OnMouseMove(const M& m) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // While the button is held, the pushed look follows the primary flag. When that is false the
    // look is dropped, and a release then does nothing, because OnMouseUp needs FLAG_PUSHED.
    if (mouse->buttonState & 1)
        SetPushed(m.Id(), m.self, mouse->primary && FrameIsEnabled(m.Id()));
}

void OnMouseUp(const M& m) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (mouse->button != 0 || !(m.self->flags & FLAG_PUSHED))
        return;
    // The pushed state is cleared before the click, so handlers see a released button and nothing
    // touches the instance after they have run. With click-on-press the click has already
    // happened.
    SetPushed(m.Id(), m.self, false);
    if (mouse->primary && !(m.hdr.styles & CTL_BTN_STYLE_CLICK_ON_PRESS))
        CtlBtnClick(m.Id());
}

void OnMeasure(const M& m) {
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    *msg->result = Measure(m.Id(), m.self, msg->width, msg->height);
}

void OnTextStyle(const M& m) {
    // 0x50 is 0x10 | 0x40, the image or box layer and the label layer.
    FrameInvalidateLayers(m.Id(), 0x50);
    FrameRelayout(m.Id());
}

// Second half of setting a coded label. The text has to be stored before the hot key is
// registered, since that reads the decoded label.
void OnTextDecoded(const M& m) {
    m.self->text.OnDecoded(static_cast<const FrameTextDecoded*>(m.data)->text);
    FrameInvalidateLayers(m.Id(), 0x40);
    FrameRelayout(m.Id());
    RegisterHotKey(m.Id(), m.self);
}

void OnTimer(const M& m) {
    if (static_cast<const FrameTimerMsg*>(m.data)->timerId != TIMER_FLASH)
        return;
    // Each tick flips the phase and sets the timer for the next one. With flashSeconds at 0.5 the
    // label is hidden for half a second and shown for half a second.
    m.self->flags ^= FLAG_FLASH;
    FrameSetTimer(m.Id(), TIMER_FLASH, m.self->flashSeconds);
    FrameInvalidateLayers(m.Id(), 0x40);
}

void OnLanguage(const M& m) {
    // Plain text does not depend on the language. A coded label loses its hot key here, because
    // the new language may mark another letter; OnTextDecoded registers the new one.
    if (m.self->text.HasText() && !m.self->text.IsPlain()) {
        UnregisterHotKey(m.Id(), m.self);
        m.self->text.Redecode(m.Id());
    }
}

void OnClick(const M& m) {
    // A requested click is ignored while the button is held down.
    if (!(m.self->flags & FLAG_PUSHED))
        CtlBtnClick(m.Id());
}

// Any non-null data means checked. Unlike a click, this sends no notification and leaves the other
// radio buttons of the group as they are.
void OnSetChecked(const M& m) {
    if (bool(m.self->flags & FLAG_CHECKED) != (m.data != nullptr)) {
        m.self->flags ^= FLAG_CHECKED;
        InvalidateAll(m.Id());
    }
}

void OnIsChecked(const M& m) {
    if (!m.out)
        AssertFailed("checked", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = m.self->flags & FLAG_CHECKED ? 1 : 0;
}

void OnIsPushed(const M& m) {
    if (!m.out)
        AssertFailed("pushed", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = m.self->flags & FLAG_PUSHED ? 1 : 0;
}

void OnSetImageIndex(const M& m) {
    // A skin that picks its image as it draws sets the same one again: only a change redraws.
    const uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    if (index == m.self->imageIndex)
        return;
    m.self->imageIndex = index;
    FrameInvalidateLayers(m.Id(), 0x10);
}

// Keeps a duplicate, so the caller still owns the list it passed. Null removes the image. The
// image index stays as it was.
void OnSetImageList(const M& m) {
    const auto list = static_cast<HFrameImageList>(m.data);
    if (m.self->imageList)
        FrameImageListClose(m.self->imageList);
    m.self->imageList = list ? FrameImageListDuplicate(list) : nullptr;
    FrameInvalidateLayers(m.Id(), 0x10);
    FrameRelayout(m.Id());
}

void OnSetCoded(const M& m) {
    if (!m.data)
        AssertFailed("codedText", __FILE__, __LINE__);
    // The old hot key goes at once, but redraw, layout and the new key wait for OnTextDecoded.
    UnregisterHotKey(m.Id(), m.self);
    m.self->text.SetCoded(m.Id(), static_cast<const char16_t*>(m.data));
}

void OnFlash(const M& m) {
    Button* button = m.self;
    const float seconds = m.data ? *static_cast<const float*>(m.data) : 0;
    // The timer is touched only when flashing starts or stops. Going from 0.5 to 0.25 seconds
    // leaves the running timer alone, and OnTimer uses the new interval from its next tick.
    if ((seconds != 0) != (button->flashSeconds != 0)) {
        button->flags ^= FLAG_FLASH;
        if (seconds != 0)
            FrameSetTimer(m.Id(), TIMER_FLASH, seconds);
        else
            FrameKillTimer(m.Id(), TIMER_FLASH);
    }
    button->flashSeconds = seconds;
    FrameInvalidateLayers(m.Id(), 0x40);
}

// Plain text needs no decoding, so redraw, layout and hot key are all handled here instead of in
// OnTextDecoded.
void OnSetText(const M& m) {
    if (!m.data)
        AssertFailed("text", __FILE__, __LINE__);
    UnregisterHotKey(m.Id(), m.self);
    m.self->text.SetPlain(static_cast<const char16_t*>(m.data));
    FrameInvalidateLayers(m.Id(), 0x40);
    FrameRelayout(m.Id());
    RegisterHotKey(m.Id(), m.self);
}

void OnDrawLabel(const M& m) {
    const HFrame id = m.Id();
    const auto* msg = static_cast<const FrameTextMsg*>(m.data);
    // Bit 0 is the flash phase passed by BuildContent. Adding no text in that phase is what makes
    // the label blink.
    if (msg->extra & 1)
        return;
    // Disabled wins over mouse focus, so a disabled button does not light up under the mouse.
    const GrColor color = !FrameIsEnabled(id)      ? 0xff808080u
                          : FrameHasMouseFocus(id) ? 0xffffffffu
                                                   : 0xffdcdcdcu;
    FrameSetText(id, msg->text, msg->length, msg->rect, msg->options, FRAME_TEXT_STYLE_DEFAULT, msg->flags,
                 color, msg->params, msg->models, FRAME_LAYER_TEXT);
}

}  // namespace CtlBtnDetail

// Most messages are handled here and then passed on to the base class as well. Those that return
// at once, such as the client rectangle, the measured size and the label, are final, so the base
// class does not get them.
uint32_t CtlBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlBtnDetail;
    const M m{hdr, data, out, Instance<Button>(hdr)};
    switch (hdr.msgId) {
        case FRAME_MSG_ADD:
            return OnAdd(m);
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            BuildContent(m.Id(), m.self, *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_SHOW:
            FrameInvalidateContent(m.Id());
            break;
        case FRAME_MSG_GAMEPAD_QUERY:
            OnGamepadQuery(m);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {INSET, INSET, INSET, INSET};
            return 0;
        case FRAME_MSG_KEY_DOWN:
            OnKeyDown(m);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(m);
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(m);
            break;
        case FRAME_MSG_MEASURE:
            OnMeasure(m);
            return 0;
        case FRAME_MSG_TEXT_STYLE:
            OnTextStyle(m);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(m);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(m);
            break;
        case FRAME_MSG_LANGUAGE:
            OnLanguage(m);
            break;
        case MSG_CLICK:
            OnClick(m);
            break;
        case MSG_SET_CHECKED:
            OnSetChecked(m);
            break;
        case MSG_IS_CHECKED:
            OnIsChecked(m);
            break;
        case MSG_IS_PUSHED:
            OnIsPushed(m);
            break;
        case MSG_SET_IMAGE_INDEX:
            OnSetImageIndex(m);
            break;
        case MSG_SET_IMAGE_LIST:
            OnSetImageList(m);
            break;
        case MSG_SET_CODED:
            OnSetCoded(m);
            break;
        case MSG_FLASH:
            OnFlash(m);
            break;
        case MSG_SET_TEXT:
            OnSetText(m);
            break;
        case MSG_DRAW_LABEL:
            OnDrawLabel(m);
            return 0;
        default:
            break;
    }
    return PassOn(m);
}

// Sends the list and then the index, because a new list does not reset the old index.
void CtlBtnSetImage(HFrame frameId, HFrameImageList list, uint32_t index) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlBtnDetail::MSG_SET_IMAGE_LIST, list, nullptr);
    FrameSendMsg(frameId, CtlBtnDetail::MSG_SET_IMAGE_INDEX, reinterpret_cast<void*>(uintptr_t(index)),
                 nullptr);
}

// The label appears only once it has been decoded. Null text fails the assertion in the handler,
// not here.
void CtlBtnSetCodedText(HFrame frameId, const char16_t* codedText) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlBtnDetail::MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlBtnSetText(HFrame frameId, const char16_t* text) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlBtnDetail::MSG_SET_TEXT, const_cast<char16_t*>(text), nullptr);
}

void CtlBtnSetChecked(HFrame frameId, bool checked) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    // The value travels in the pointer itself: 0 arrives as null, which OnSetChecked reads as
    // unchecked.
    FrameSendMsg(frameId, CtlBtnDetail::MSG_SET_CHECKED, reinterpret_cast<void*>(uintptr_t(checked)),
                 nullptr);
}

bool CtlBtnIsChecked(HFrame frameId) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    // Starting at 0 means that a message nobody answers reads as unchecked.
    uint32_t value = 0;
    FrameSendMsg(frameId, CtlBtnDetail::MSG_IS_CHECKED, nullptr, &value);
    return value != 0;
}

bool CtlBtnIsPushed(HFrame frameId) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    uint32_t value = 0;
    FrameSendMsg(frameId, CtlBtnDetail::MSG_IS_PUSHED, nullptr, &value);
    return value != 0;
}
