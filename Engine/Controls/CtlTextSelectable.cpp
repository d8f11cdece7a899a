// The selectable text: one line of a choice list (auto-complete candidates, input-method
// candidates) with an optional number column. It asks its parent to be selected and tells it when
// it is activated; the parent decides the selection.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>

namespace CtlTextSelectableDetail {

// Messages to this frame; 96 to 98 come from its own OnBuildContent. Selection is a round trip: an
// input handler only notifies the parent, and the selected flag changes when 87 or 86 comes back.
// A coded text set with 94 shows once its decode is delivered, while a plain one set with 95 needs
// no decode.
enum : uint32_t {
    MSG_DESELECT = 86,
    MSG_SELECT = 87,
    MSG_GET_NUMBER = 88,
    MSG_GET_SELECTABLE = 89,
    MSG_GET_SELECTED = 90,
    MSG_GET_TEXT = 91,
    MSG_SET_NUMBER = 92,
    MSG_SET_SELECTABLE = 93,
    MSG_SET_CODED = 94,
    MSG_SET_PLAIN = 95,
    MSG_DRAW_TEXT = 96,
    MSG_DRAW_NUMBER = 97,
    MSG_DRAW_BACKGROUND = 98,
};
// Notifications 7 and 8 are requests, so the item's selected flag stays as it is until the parent
// acts on them. 9 carries the mouse message and 10 the key of the decode.
enum : uint32_t {
    NOTIFY_DROP_SELECTION = 7,
    NOTIFY_WANTS_SELECTION = 8,
    NOTIFY_ACTIVATED = 9,
    NOTIFY_DECODED = 10,
};

// One instance per frame, made in OnCreate and freed on FRAME_MSG_DESTROY. A number of -1 means
// that there is none, so -1 itself can't be shown.
struct Selectable {
    bool selected = false;
    bool selectable = true;
    CCtlCodedText text;
    uint32_t textOptions = 0;
    int32_t number = -1;
    // The text starts this far from the left even while number is -1, so lines given the same
    // width keep their texts aligned.
    float numberWidth = 0;
};

// Expects a frame that has had its create message and not yet its destroy message;
// CtlTextSelectableProc keeps those two and the class messages away from here.
Selectable* Get(const FrameMsgHdr& hdr) {
    Selectable* item = CtlIntDetail::Instance<Selectable>(hdr);
    if (!item)
        AssertFailed("ptr", __FILE__, __LINE__);
    return item;
}

// Compares like with like: a coded text against the held coded form, a plain one only against a
// held plain text. A plain text that equals the decoded form of a coded one therefore counts as
// different and replaces it.
bool SameText(const CCtlCodedText& held, const char16_t* text, bool coded) {
    const char16_t* current = coded ? held.Coded() : (held.IsPlain() ? held.Decoded() : nullptr);
    if (!current || !text)
        return false;
    return StrCmp(current, text, 0xFFFFFFFFu) == 0;
}

// For changes that can alter the size as well as the look, such as text, number or font. Selection
// changes leave the size alone, so they only invalidate the content.
void Changed(HFrame frameId) {
    FrameInvalidateLayers(frameId, 0x40);
    FrameRelayout(frameId);
}

// ---- Handlers, one per message ----

void OnCreate(const FrameMsgHdr& hdr, void* data) {
    // The parameter slot must still be empty, since the new instance is about to take it.
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    Selectable* item = CtlIntDetail::MakeInstance<Selectable>(hdr);
    // Worked out once from the style and then used for both measuring and drawing, so the two
    // agree on how the text is laid out.
    item->textOptions = (hdr.styles & CTL_TEXTSEL_STYLE_ONE_LINE) ? uint32_t(FRAME_TEXT_SINGLE_LINE) : 0u;
    if (const void* coded = CtlIntDetail::CreateParam(data))
        item->text.SetCoded(hdr.frameId, static_cast<const char16_t*>(coded));
    // Without the language message, OnLanguage would not run and a coded text would stay in the
    // old language.
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_LANGUAGE);
}

// The number column, then the text beside it, then the background; stops when drawing destroyed
// the frame.
void OnBuildContent(HFrame id, const Selectable& item, void* data) {
    const auto* params = static_cast<const FrameContentParams*>(data);
    if (params->layers & 0x40) {
        const float width = params->clientRect.x1 - params->clientRect.x0;
        const float height = params->clientRect.y1 - params->clientRect.y0;
        // Clamped so that a number column wider than the frame can't give the text a rectangle
        // with a negative width. With a width of 100 and a column of 120, split is 100 and the
        // text gets nothing.
        const float split = std::min(item.numberWidth, width);
        if (item.number != -1) {
            char16_t number[16];
            // Sixteen characters hold any int32_t: the longest, -2147483648, takes 11 plus the
            // terminator.
            StrPrintf(number, 16, u"%i", item.number);
            FrameSetTextMsg(id, MSG_DRAW_NUMBER, number, -1, {0, 0, split, height}, item.textOptions, 0, 0,
                            nullptr, nullptr);
            // The drawing messages come back through the frame's procedure. If the frame went away
            // meanwhile, item refers to freed memory, so this check has to come before its next
            // use.
            if (!FrameIsValid(id))
                return;
        }
        if (item.text.HasDecoded())
            FrameSetTextMsg(id, MSG_DRAW_TEXT, item.text.Decoded(), -1, {split, 0, width, height},
                            item.textOptions, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    FrameSendMsg(id, MSG_DRAW_BACKGROUND, data, nullptr);
}

// Null data means that the frame is being disabled. The text layer is redrawn both ways because
// OnDrawText picks its colour by the enabled state, and a disabled item that is selected asks to
// lose the selection.
void OnEnable(HFrame id, const Selectable& item, void* data) {
    FrameInvalidateLayers(id, 0x40);
    if (!data && item.selected)
        FrameNotify(id, NOTIFY_DROP_SELECTION, nullptr, nullptr);
}

void OnGetClientRect(void* data) {
    if (!data)
        AssertFailed("param", __FILE__, __LINE__);
    *static_cast<FrameInsets*>(data) = {1, 0, 1, 2};
}

// Handles button 0 only. Selection is requested before activation, so the parent can already have
// selected the item when it hears of the activation; the activation is sent whether or not the
// parent agreed.
void OnMouseDown(const FrameMsgHdr& hdr, const Selectable& item, void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    if (mouse->button != 0 || !item.selectable)
        return;
    if (!item.selected) {
        FrameNotify(hdr.frameId, NOTIFY_WANTS_SELECTION, nullptr, nullptr);
        // The parent may destroy the frame while it handles the request, for example by closing
        // the list.
        if (!FrameIsValid(hdr.frameId))
            return;
    }
    if (!(hdr.styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE))
        FrameNotify(hdr.frameId, NOTIFY_ACTIVATED, data, nullptr);
}

void OnMouseFocus(HFrame id, const Selectable& item) {
    if (item.selectable)
        FrameInvalidateContent(id);
}

// The check of the selected flag keeps further moves over an item that is already selected from
// repeating the request.
void OnMouseMove(const FrameMsgHdr& hdr, const Selectable& item) {
    if (item.selectable && (hdr.styles & CTL_TEXTSEL_STYLE_HOVER_SELECTS) && !item.selected)
        FrameNotify(hdr.frameId, NOTIFY_WANTS_SELECTION, nullptr, nullptr);
}

// The other half of the activate-on-release style, for which OnMouseDown leaves the activation
// out. A press moved off the item before release activates nothing.
void OnMouseUp(const FrameMsgHdr& hdr, const Selectable& item, void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    if (mouse->button != 0 || !item.selectable || !(hdr.styles & CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE))
        return;
    const Rect rect = FrameGetFrameRect(hdr.frameId);
    // The mouse position is relative to the frame, so it is tested against the size, not the
    // rectangle's corners. The far edges are outside: for x0 = 40 and x1 = 140, x may run from 0
    // to just below 100.
    if (mouse->x >= 0 && mouse->y >= 0 && mouse->x < rect.x1 - rect.x0 && mouse->y < rect.y1 - rect.y0)
        FrameNotify(hdr.frameId, NOTIFY_ACTIVATED, data, nullptr);
}

// Answers with the size of the text plus the number column, held within the space offered. A
// one-line item with no decoded text still takes one font height, so the line doesn't collapse
// while a decode is pending.
void OnMeasure(const FrameMsgHdr& hdr, const Selectable& item, void* data) {
    auto* msg = static_cast<FrameMeasureMsg*>(data);
    const float font = FrameGetFontHeight(hdr.frameId);
    Vec2 size = {0, 0};
    if (item.text.HasDecoded())
        size = FrameGetTextExtent(hdr.frameId, item.text.Decoded(), -1, {0, 0, msg->width, msg->height},
                                  item.textOptions, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    else if (hdr.styles & CTL_TEXTSEL_STYLE_ONE_LINE)
        size = {0, std::min(font, msg->height)};
    if (item.number != -1) {
        // A text 120 wide with a column of 20 asks for 140, but gets 130 if only 130 is offered.
        // The height is at least one font height, so that the number fits beside an empty text.
        size.x = std::min(size.x + item.numberWidth, msg->width);
        size.y = std::min(std::max(size.y, font), msg->height);
    }
    *msg->result = size;
}

// A decode that arrives when no coded text is held any more is dropped, so it can't overwrite what
// took its place. The owner is told last, after the new text is stored and the layout is marked,
// and nothing touches the item after that.
void OnTextDecoded(HFrame id, Selectable* item, void* data) {
    const auto* decoded = static_cast<const FrameTextDecoded*>(data);
    if (!item->text.Coded())
        return;
    item->text.OnDecoded(decoded->text);
    Changed(id);
    FrameNotify(id, NOTIFY_DECODED, reinterpret_cast<void*>(uintptr_t(decoded->key)), nullptr);
}

// The language's flag is the decode's key, so that the owner can tell from notification 10 that the
// text came back in the new language.
void OnLanguage(HFrame id, Selectable* item, void* data) {
    const auto* language = static_cast<const FrameLanguageMsg*>(data);
    item->text.Redecode(id, language ? language->flag : 0);
}

// Only records the parent's decision and sends no notification back, so parent and item can't call
// each other in a loop. The item must be selected at this point.
void OnDeselect(HFrame id, Selectable* item) {
    if (!item->selected)
        AssertFailed("m_selected", __FILE__, __LINE__);
    item->selected = false;
    FrameInvalidateContent(id);
}

// The parent must deselect an item before selecting it again, and may not select one that is not
// selectable.
void OnSelect(HFrame id, Selectable* item) {
    if (item->selected)
        AssertFailed("!m_selected", __FILE__, __LINE__);
    if (!item->selectable)
        AssertFailed("m_selectable", __FILE__, __LINE__);
    item->selected = true;
    FrameInvalidateContent(id);
}

void OnGetNumber(const Selectable& item, void* out) {
    if (!out)
        AssertFailed("param", __FILE__, __LINE__);
    *static_cast<CtlTextSelectableNumber*>(out) = {item.number, item.numberWidth};
}

// The result ends in a zero even when there is no decoded text, so its pointer can be read as a
// string; an empty item yields an array of just that zero.
void OnGetText(const Selectable& item, void* out) {
    auto* text = static_cast<TArray<char16_t>*>(out);
    text->Clear();
    if (item.text.HasDecoded())
        text->Append(item.text.Decoded(), item.text.DecodedLength());
    text->Add(0);
}

// Setting the same number and width again returns early, which spares a new layout when a list
// refreshes all its lines.
void OnSetNumber(HFrame id, Selectable* item, void* data) {
    const auto* number = static_cast<const CtlTextSelectableNumber*>(data);
    if (number->number == item->number && number->width == item->numberWidth)
        return;
    item->number = number->number;
    item->numberWidth = number->width;
    Changed(id);
}

// Any non-null data means selectable. The flag is stored before the parent is notified, so a
// parent that queries the item from its handler sees the new state.
void OnSetSelectable(HFrame id, Selectable* item, void* data) {
    const bool selectable = data != nullptr;
    if (selectable == item->selectable)
        return;
    item->selectable = selectable;
    FrameInvalidateContent(id);
    if (!selectable && item->selected)
        FrameNotify(id, NOTIFY_DROP_SELECTION, nullptr, nullptr);
}

// 94 takes a coded text, 95 a plain one; null empties the text, an equal text changes nothing.
void OnSetText(HFrame id, Selectable* item, void* data, bool coded) {
    const auto* text = static_cast<const char16_t*>(data);
    if (!text) {
        item->text.Clear();
    } else if (SameText(item->text, text, coded)) {
        return;
    } else if (coded) {
        item->text.SetCoded(id, text);
    } else {
        item->text.SetPlain(text);
    }
    Changed(id);
}

// Draws both the text and the number, whose rectangles were set in OnBuildContent. Disabled frames
// get grey.
void OnDrawText(HFrame id, void* data) {
    const auto* msg = static_cast<const FrameTextMsg*>(data);
    FrameSetText(id, msg->text, msg->length, msg->rect, msg->options, FRAME_TEXT_STYLE_DEFAULT, msg->flags,
                 FrameIsEnabled(id) ? 0 : 0xff808080, msg->params, msg->models, FRAME_LAYER_TEXT);
}

// Fills the whole frame rectangle, not just the client area. An item that is neither selected nor
// under the mouse has colour 0 and adds no quad, and one that is not selectable shows no
// background even while selected.
void OnDrawBackground(HFrame id, const Selectable& item, void* data) {
    const auto* params = static_cast<const FrameContentParams*>(data);
    if (!(params->layers & 1) || !item.selectable)
        return;
    const bool hover = FrameHasMouseFocus(id) != 0;
    const GrColor color = item.selected ? (hover ? 0xff969696 : 0xff808080) : (hover ? 0xff404040 : 0);
    if (color)
        CtlAddColorQuad(id, params->frameRect, color, 0, nullptr);
}

enum class Next { DEF_PROC, ANSWERED };

// The messages of a frame that has its instance. ANSWERED ends the message there; DEF_PROC passes
// it on to the class below.
Next OnItemMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    Selectable* item = Get(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            OnBuildContent(id, *item, data);
            return Next::DEF_PROC;
        case FRAME_MSG_ENABLE:
            OnEnable(id, *item, data);
            return Next::DEF_PROC;
        case FRAME_MSG_GET_CLIENT_RECT:
            OnGetClientRect(data);
            return Next::ANSWERED;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(hdr, *item, data);
            return Next::DEF_PROC;
        case FRAME_MSG_MOUSE_FOCUS:
            OnMouseFocus(id, *item);
            return Next::DEF_PROC;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(hdr, *item);
            return Next::DEF_PROC;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(hdr, *item, data);
            return Next::DEF_PROC;
        case FRAME_MSG_MEASURE:
            OnMeasure(hdr, *item, data);
            return Next::ANSWERED;
        // A new text style can change the font height and the text's extent, so the size has to be
        // measured again.
        case FRAME_MSG_TEXT_STYLE:
            Changed(id);
            return Next::DEF_PROC;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(id, item, data);
            return Next::DEF_PROC;
        case FRAME_MSG_LANGUAGE:
            OnLanguage(id, item, data);
            return Next::DEF_PROC;
        case MSG_DESELECT:
            OnDeselect(id, item);
            return Next::ANSWERED;
        case MSG_SELECT:
            OnSelect(id, item);
            return Next::ANSWERED;
        case MSG_GET_NUMBER:
            OnGetNumber(*item, out);
            return Next::ANSWERED;
        // This query and the next write a full uint32_t of 0 or 1, so out must point to one, not
        // to a bool.
        case MSG_GET_SELECTABLE:
            *static_cast<uint32_t*>(out) = item->selectable;
            return Next::ANSWERED;
        case MSG_GET_SELECTED:
            *static_cast<uint32_t*>(out) = item->selected;
            return Next::ANSWERED;
        case MSG_GET_TEXT:
            OnGetText(*item, out);
            return Next::ANSWERED;
        case MSG_SET_NUMBER:
            OnSetNumber(id, item, data);
            return Next::ANSWERED;
        case MSG_SET_SELECTABLE:
            OnSetSelectable(id, item, data);
            return Next::ANSWERED;
        case MSG_SET_CODED:
            OnSetText(id, item, data, true);
            return Next::ANSWERED;
        case MSG_SET_PLAIN:
            OnSetText(id, item, data, false);
            return Next::ANSWERED;
        case MSG_DRAW_TEXT:
        case MSG_DRAW_NUMBER:
            OnDrawText(id, data);
            return Next::ANSWERED;
        case MSG_DRAW_BACKGROUND:
            OnDrawBackground(id, *item, data);
            return Next::ANSWERED;
        default:
            return Next::DEF_PROC;
    }
}

}  // namespace CtlTextSelectableDetail

// Runs this class's part first, then passes unanswered messages to the base class. Messages that
// come without an instance are sorted out here, because OnItemMsg fetches the instance before it
// looks at the message.
uint32_t CtlTextSelectableProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlTextSelectableDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            CtlIntDetail::NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CREATE:
            OnCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            CtlIntDetail::FreeInstance<Selectable>(hdr);
            break;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            break;
        default:
            if (OnItemMsg(hdr, data, out) == Next::ANSWERED)
                return 0;
            break;
    }
    // A handler's notification may have led the parent to destroy the frame, and then the message
    // must not go on to the base class.
    if (!FrameIsValid(hdr.frameId))
        return 0;
    return FrameDefProc(hdr, data, out);
}

// Clears the array itself too, so the caller doesn't see old content if the message goes
// unanswered.
void CtlTextSelectableGetText(HFrame frameId, TArray<char16_t>* text) {
    if (!text)
        AssertFailed("unencodedText", __FILE__, __LINE__);
    text->Clear();
    FrameSendMsg(frameId, CtlTextSelectableDetail::MSG_GET_TEXT, nullptr, text);
}

// The record can live on the stack because OnSetNumber copies its two fields.
void CtlTextSelectableSetNumber(HFrame frameId, int32_t number, float width) {
    CtlTextSelectableNumber record = {number, width};
    FrameSendMsg(frameId, CtlTextSelectableDetail::MSG_SET_NUMBER, &record, nullptr);
}

// Orders texts so that digit runs compare by value: "item 2" comes before "item 10", though '2' is
// greater than '1'. Other characters compare by code unit, and a text that is a prefix of another
// comes first because its terminator is 0. Leading zeros don't count, so "07" and "7" give 0.
int32_t CtlTextCompareNumeric(const char16_t* str1, const char16_t* str2) {
    if (!str1)
        AssertFailed("str1", __FILE__, __LINE__);
    if (!str2)
        AssertFailed("str2", __FILE__, __LINE__);
    auto isDigit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    uint64_t number1 = 0;
    uint64_t number2 = 0;
    while (*str1 || *str2) {
        if (isDigit(*str1) && isDigit(*str2)) {
            // Settles the previous pair of runs before the next read overwrites its values.
            if (number1 != number2)
                return number1 < number2 ? -1 : 1;
            // Long runs saturate rather than wrap, so they still sort after shorter ones.
            auto read = [&](const char16_t** s) {
                uint64_t value = 0;
                // The limit leaves room for one more digit: at 1844674407370955160, adding a 9
                // gives 18446744073709551609, which still fits. Once at UINT64_MAX the value is
                // above the limit and stays there.
                for (; isDigit(**s); ++*s)
                    value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + uint64_t(**s - u'0');
                return value;
            };
            number1 = read(&str1);
            number2 = read(&str2);
            continue;
        }
        if (*str1 != *str2)
            return *str1 < *str2 ? -1 : 1;
        ++str1;
        ++str2;
    }
    // Covers texts that end in a number, where no later run triggers the check inside the loop.
    if (number1 != number2)
        return number1 < number2 ? -1 : 1;
    return 0;
}

// Compares the decoded texts as they are now, so an item still waiting for its decode sorts as
// empty.
int32_t CtlTextSelectableCompare(HFrame a, HFrame b) {
    TArray<char16_t> textA;
    TArray<char16_t> textB;
    CtlTextSelectableGetText(a, &textA);
    CtlTextSelectableGetText(b, &textB);
    return CtlTextCompareNumeric(textA.Ptr(), textB.Ptr());
}
