// The game's edit boxes over the engine edit, and the hide-interface button.
#include "Game/Ui/Controls/UiCtlEdit.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clipboard.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/UiReconnect.h"

#include <algorithm>
#include <cstring>

// Picks the image for the input method's state. Below 0x10000 a zero mode gives image 0 and any
// other the language number itself. Above that the high word is an offset into the language's own
// run: mode 0x20000 gives 2 + 4 = 6 for IME_LANG_CHT and 2 + 15 = 17 for IME_LANG_CHS, provided
// the list has that many images. Other languages get no image there.
uint32_t UiCtlEditImeIndicator(uint32_t language, uint32_t mode) {
    if (language == 0 || language == 5)
        return UI_CTL_EDIT_IME_NONE;
    uint32_t image = UI_CTL_EDIT_IME_NONE;
    if (mode < 0x10000)
        image = mode ? language : 0;
    else if (language == IME_LANG_CHT)
        image = (mode >> 16) + 4;
    else if (language == IME_LANG_CHS)
        image = (mode >> 16) + 15;
    // The state word comes from the input method: an image past the list is not drawn.
    return image < UI_CTL_EDIT_IME_IMAGES ? image : UI_CTL_EDIT_IME_NONE;
}

// Removes the characters 1 to 9 in place and returns the new length. The write position never
// passes the read position, so no second buffer is needed. The characters a, 2, b with length 3
// become a, b and the result 2; no terminator is written, so the caller must use the returned
// length.
uint32_t UiCtlEditDropMarks(char16_t* text, uint32_t length) {
    uint32_t write = 0;
    for (uint32_t read = 0; read < length; ++read) {
        if (text[read] < 1 || text[read] > 9)
            text[write++] = text[read];
    }
    return write;
}

namespace UiCtlEditDetail {

using M = CtlIntDetail::MsgArgs<void>;

constexpr uint32_t MSG_READ_ONLY = 86;
constexpr uint32_t MSG_DRAW_TEXT = 95;
constexpr uint32_t MSG_CAPS_WARNING = 96;
constexpr uint32_t MSG_CHILD_PROCS = 97;
constexpr uint32_t MSG_AUTO_SETTINGS = 99;
constexpr uint32_t MOD_ALT = 1;
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t KIND_BACKGROUND = 0;
constexpr uint32_t KIND_CARET = 1;
constexpr uint32_t KIND_IME = 12;
constexpr uint32_t KIND_SELECTION = 13;
constexpr uint32_t PASTE_MOST = 65536;

// One set serves all edit boxes: made when the class is registered, released when it is
// unregistered, and merely borrowed by OnAdd.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_imeImageList;

bool IsMark(char16_t ch) {
    return ch >= 1 && ch <= 9;
}

// The answer is preset to 0, so an edit that does not reply to the message counts as editable.
bool Editable(HFrame frameId) {
    uint32_t readOnly = 0;
    FrameSendMsg(frameId, MSG_READ_ONLY, nullptr, &readOnly);
    return !readOnly;
}

uint32_t OnClassRegister() {
    if (s_editCaretMaterial)
        AssertFailed("!s_editCaretMaterial", __FILE__, __LINE__);
    s_editCaretMaterial = FrameColorMaterial(0xFFF0F0F0);
    s_editSelectionMaterial = FrameColorMaterial(0x60A096DC);
    s_imeImageList = FrameImageListCreateFromArt(17, 7, 0, {17, 17}, {128, 128}, UiCtlArt::CPath(8959),
                                                 UI_CTL_EDIT_IME_IMAGES);
    return 0;
}

// Each handle is set to null after closing, which also lets the assertion in OnClassRegister pass
// if the class is registered again.
uint32_t OnClassUnregister() {
    for (HGrMaterial* material : {&s_editCaretMaterial, &s_editSelectionMaterial}) {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(*material));
        *material = nullptr;
    }
    HandleCloseSafe(reinterpret_cast<HandleRec*>(s_imeImageList));
    s_imeImageList = nullptr;
    return 0;
}

// Supplies the art for the pieces of the edit it knows and passes other kinds on. Returning 0 for
// the input method's indicator without drawing is deliberate: an edit without the focus shows
// none.
uint32_t OnAdd(const M& m) {
    const auto* add = static_cast<const FrameAddMsg*>(m.data);
    const HFrame id = m.Id();
    switch (add->kind) {
        case KIND_BACKGROUND: {
            // The lit background promises that typing will work, so a read-only edit keeps the
            // plain one even with the focus.
            const bool lit = FrameHasFocus(id) && Editable(id);
            UiCtlArt::Grid(id, add->rect, lit ? 134717 : 134716, 32, 16, add->layer);
            return 0;
        }
        case KIND_CARET:
            UiCtlArt::Solid(id, add->rect, s_editCaretMaterial, add->layer);
            return 0;
        case KIND_SELECTION:
            UiCtlArt::Solid(id, add->rect, s_editSelectionMaterial, add->layer);
            return 0;
        case KIND_IME: {
            if (!FrameHasFocus(id))
                return 0;
            const uint32_t image = UiCtlEditImeIndicator(EvtGetImeLanguage(), EvtGetImeState());
            if (image != UI_CTL_EDIT_IME_NONE && s_imeImageList)
                FrameSetLayerImage(id, add->rect, s_imeImageList, image, add->layer, nullptr);
            return 0;
        }
        default:
            return CtlIntDetail::PassOn(m);
    }
}

// Typed marks are swallowed here; pasted and composed text take other paths and are filtered in
// OnKeyDown and OnComposition. A new way of entering text needs the same filter.
uint32_t OnChar(const M& m) {
    if (IsMark(static_cast<const FrameCharMsg*>(m.data)->character))
        return 0;
    return CtlIntDetail::PassOn(m);
}

// A paste whose text holds marks goes in without them, one character at a time, through the
// edit's own typing (which applies the edit's styles and its room).
uint32_t OnKeyDown(const M& m) {
    const auto* key = static_cast<const FrameKeyMsg*>(m.data);
    const HFrame id = m.Id();
    // Alt is excluded because AltGr arrives as Ctrl and Alt together on Windows, and such a key
    // combination is meant to type a character.
    const bool paste = key->key == 'V' && (key->modifiers & MOD_CTRL) && !(key->modifiers & MOD_ALT);
    if (!paste || (m.hdr.styles & CTL_EDIT_STYLE_NO_PASTE) || !Editable(id))
        return CtlIntDetail::PassOn(m);
    TArray<char16_t> pasted;
    OsClipboardGetText(PASTE_MOST, &pasted);
    // The array's count includes the terminator, so the text is one shorter. An empty clipboard
    // gives 0, no mark is found, and the edit's own paste handles the key.
    const uint32_t length = pasted.Count() ? pasted.Count() - 1 : 0;
    if (std::none_of(pasted.Ptr(), pasted.Ptr() + length, IsMark))
        return CtlIntDetail::PassOn(m);
    const uint32_t kept = UiCtlEditDropMarks(pasted.Ptr(), length);
    FrameMsgHdr typing = m.hdr;
    typing.msgId = FRAME_MSG_CHAR;
    // Typing a character can run handlers that destroy the edit, so the frame is checked before
    // each one. The loop stops at kept, since what lies behind it in the array is left over from
    // the original text.
    for (uint32_t i = 0; i < kept && FrameIsValid(id); ++i) {
        FrameCharMsg ch = {uint16_t(pasted[i]), 0, 0, 0};
        FrameDefProc(typing, &ch, nullptr);
    }
    return 0;
}

// The input method's text without marks; its indexes move down with the text.
uint32_t OnComposition(const M& m) {
    const auto* msg = static_cast<const FrameImeCompositionMsg*>(m.data);
    // Holds one more element than the text, because an index may also stand just after the last
    // character. For the characters a, 1, b it holds 0, 0, 1, 1.
    TArray<uint32_t> dropsBefore;  // marks before each index
    bool any = false;
    uint32_t drops = 0;
    TArray<uint8_t> text;
    for (uint32_t i = 0; i < msg->length; ++i) {
        dropsBefore.Add(drops);
        char16_t ch;
        // The text is given as bytes, so each character is copied out instead of being read
        // through a cast pointer, which could be misaligned.
        memcpy(&ch, msg->text + 2 * i, 2);
        if (IsMark(ch)) {
            ++drops;
            any = true;
            continue;
        }
        text.Append(msg->text + 2 * i, 2);
    }
    dropsBefore.Add(drops);
    if (!any)
        return CtlIntDetail::PassOn(m);
    // Subtracts the marks removed before an index. With a, 1, b, index 2 becomes 1 and the end
    // index 3 becomes 2; index 1, on the mark itself, stays 1 and so lands on b. An index past the
    // end is reduced by the full number of marks.
    const auto at = [&](uint32_t index) { return index - dropsBefore[std::min(index, msg->length)]; };
    FrameImeCompositionMsg filtered = *msg;
    filtered.words[0] = at(msg->words[0]);
    filtered.words[1] = at(msg->words[1]);
    filtered.text = text.Ptr();
    // The array counts bytes while the message counts characters of two bytes.
    filtered.length = text.Count() / 2;
    TArray<uint8_t> attributes;
    // The attributes are copied because the message is const. Each record is 12 bytes, and its
    // first two 32-bit words are text indexes that must move with the text; the last 4 bytes stay
    // as they are.
    attributes.Append(msg->attributes, 12 * msg->attributeCount);
    for (uint32_t i = 0; i < msg->attributeCount; ++i) {
        for (uint32_t offset : {0u, 4u}) {
            uint32_t word;
            memcpy(&word, attributes.Ptr() + 12 * i + offset, 4);
            word = at(word);
            memcpy(attributes.Ptr() + 12 * i + offset, &word, 4);
        }
    }
    filtered.attributes = attributes.Ptr();
    // The filtered message points into the local arrays, so it is good for the length of this call
    // and no longer.
    return CtlIntDetail::PassOn(m.hdr, &filtered, m.out);
}

// Draws the text from a copy of the message and chooses the colour from the frame's enabled state.
// The message is not passed on, since that would let the engine edit draw the text as well.
uint32_t OnDrawText(const M& m) {
    FrameTextMsg msg = *static_cast<const FrameTextMsg*>(m.data);
    const bool plain = FrameIsEnabled(m.Id());
    FrameSetText(m.Id(), msg.text, msg.length, msg.rect, msg.options, FRAME_TEXT_STYLE_DEFAULT, msg.flags,
                 plain ? 0xFFF0F0F0 : 0xFFA0A0A0, msg.params, msg.models, 6);
    return 0;
}

// The text and tip procedure are filled in before the message goes on, so the next handler sees
// them already set. A null out is accepted here, unlike in OnChildProcs.
uint32_t OnCapsWarning(const M& m) {
    if (m.out)
        *static_cast<CtlEditCapsWarning*>(m.out) = {const_cast<char16_t*>(TextEncodeId(42)), UiCtlTipProc};
    return CtlIntDetail::PassOn(m);
}

uint32_t OnChildProcs(const M& m) {
    if (!m.out)
        AssertFailed("param", __FILE__, __LINE__);
    *static_cast<CtlEditChildProcs*>(m.out) = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
    return CtlIntDetail::PassOn(m);
}

}  // namespace UiCtlEditDetail

// Sits on top of an engine edit as a subclass, for the plain and the auto-complete edit alike. It
// changes looks and filters marks; what it does not answer goes on to the edit below.
uint32_t UiCtlEditBoxProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlEditDetail;
    const M m{hdr, data, out, nullptr};
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            return OnClassRegister();
        case FRAME_MSG_CLASS_UNREGISTER:
            return OnClassUnregister();
        case FRAME_MSG_ADD:
            return OnAdd(m);
        case FRAME_MSG_CHAR:
            return OnChar(m);
        case FRAME_MSG_KEY_DOWN:
            return OnKeyDown(m);
        case FRAME_MSG_IME_COMPOSITION:
            return OnComposition(m);
        case FRAME_MSG_ENABLE:
            // OnDrawText picks its colour by the enabled state, so the text has to be drawn again
            // when that changes. The message still goes on to the engine edit.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {6, 3, 6, 3};
            return 0;
        case MSG_DRAW_TEXT:
            return OnDrawText(m);
        case MSG_CAPS_WARNING:
            return OnCapsWarning(m);
        case MSG_CHILD_PROCS:
            return OnChildProcs(m);
        default:
            break;
    }
    return CtlIntDetail::PassOn(hdr, data, out);
}

namespace UiCtlEditDetail {

// The engine edit handles its create message first, and UiCtlEditBoxProc is put on top afterwards.
// The frame is tested in between because it may have been destroyed during creation.
uint32_t OnEditCreate(const FrameMsgHdr& hdr, void* data, void* out) {
    const uint32_t result = FrameDefProc(hdr, data, out);
    if (FrameIsValid(hdr.frameId))
        FrameSubclass(hdr.frameId, UiCtlEditBoxProc, 0);
    return result;
}

}  // namespace UiCtlEditDetail

uint32_t UiCtlEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlEditProc;
            return 0;
        case FRAME_MSG_CREATE:
            return UiCtlEditDetail::OnEditCreate(hdr, data, out);
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlEditAutoProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlEditDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlEditAutoCompleteProc;
            return 0;
        case FRAME_MSG_CREATE:
            return OnEditCreate(hdr, data, out);
        case MSG_AUTO_SETTINGS:
            // Replaces just the item and list procedures and leaves the other settings as the
            // asker filled them.
            if (out) {
                auto* settings = static_cast<CtlEditAutoCompleteSettings*>(out);
                settings->itemProc = UiCtlSelectTextProc;
                settings->listProc = UiCtlEditAutoPopupProc;
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace UiCtlEditDetail {

// The suggestion list opens above or below its edit: above it, its art is turned upside down and
// its thin edge goes to the bottom.
bool PopupIsAbove(HFrame frameId) {
    const HFrame parent = FrameGetParent(frameId);
    if (!parent)
        return false;
    const Rect own = FrameGetFrameRect(frameId);
    const Rect edit = FrameGetFrameRect(parent);
    // Compares the middles of the two frames, with y growing upwards: a list centred at 300 over
    // an edit centred at 100 is above. A frame without a parent counts as below.
    return (own.y0 + own.y1) / 2 > (edit.y0 + edit.y1) / 2;
}

void DrawPopup(HFrame frameId, const GrRect& rect, uint32_t layer) {
    if (!PopupIsAbove(frameId)) {
        UiCtlArt::Grid(frameId, rect, 142998, 32, 32, layer);
        return;
    }
    const float margins[4] = {32.0f / 3, 32.0f / 3, 32.0f / 3, 32.0f / 3};
    FrameModelGeometry g;
    const GrRect snapped = FrameSnapRect(rect);
    FrameGeometryArtGrid(snapped, margins, {32, 32}, &g);
    // Mirrors each vertex about the middle of the rectangle while its texture coordinates stay,
    // which turns the art over. Between 100 and 200, a y of 110 becomes 190. The snapped rectangle
    // must be used for both steps, or the mirrored grid would be shifted.
    for (FrameVertex& v : g.vertices)
        v.y = snapped.y0 + snapped.y1 - v.y;
    const HGrMaterial material = FrameModelMaterial(UiCtlArt::CPath(142998), UiCtlArt::GRID_OP, 0);
    const HGrModel model = FrameModelCreate(g, material);
    // This function's hold on the material ends here, after the model has been made with it and
    // whether or not that succeeded.
    HandleClose(reinterpret_cast<HandleRec*>(material));
    if (model)
        FrameContentAddModels(frameId, 1, &model, layer, true);
}

}  // namespace UiCtlEditDetail

// Draws the list's background and sets its insets by the side it opens on; the rest is left to
// UiCtlDlgMsgViewProc.
uint32_t UiCtlEditAutoPopupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlEditDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind != 0)
                break;
            DrawPopup(hdr.frameId, add->rect, add->layer);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT: {
            // Moves the narrow inset of 2 to the same side as the art's thin edge, so it must use
            // the same test as DrawPopup.
            const bool above = PopupIsAbove(hdr.frameId);
            *static_cast<FrameInsets*>(data) = above ? FrameInsets{4, 2, 4, 4} : FrameInsets{4, 4, 4, 2};
            return 0;
        }
        default:
            break;
    }
    return UiCtlDlgMsgViewProc(hdr, data, out);
}

// ---- Hide-interface button ----

namespace UiCtlHideUiDetail {

constexpr uint32_t LABEL_TEXT = 50513;
// The text that shows its one literal as it is.
constexpr uint32_t TEXT_AS_IS = 8;
constexpr float DELAY_SECONDS = 1.0f;
// Arm and Unwatch both loop over this one list, which keeps registering and unregistering in step.
constexpr uint32_t INPUT_EVENTS[] = {EVENT_PAD_AXIS, EVENT_PAD_BUTTON_DOWN, EVENT_KEY_DOWN, EVENT_BUTTON_DOWN,
                                     EVENT_MOUSE_MOVE};
constexpr uint32_t NOTIFY_CHECKED = 8;
constexpr uint32_t NOTIFY_UNCHECKED = 9;

class CHideUi;
// Points to the live button without owning it. Event handlers receive no frame, so the free
// OnInput finds the button through this pointer.
CHideUi* s_instance;

void OnInput(const EvtHeader*, const void*);

// Hides the interface after a spell without input. Checking the button arms it: a delay timer runs
// first, then a visible countdown, then Hide. Input shows the interface again and starts the delay
// anew. m_watching, m_counting and m_visible each record a registration or override in force, so
// that it is undone once and not twice.
class CHideUi : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        // One button at a time: the older one goes, and its destroy still finds itself here.
        if (s_instance)
            FrameDestroy(s_instance->m_frameId);
        s_instance = this;
        RestoreLabel();
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY_SELF: {
                // The button listens to its own check notifications, so a click by the user arms
                // it too. The message still goes on to the default handling.
                const uint32_t code = static_cast<const FrameNotifyData*>(data)->notifyId;
                if (code == NOTIFY_CHECKED)
                    Arm();
                else if (code == NOTIFY_UNCHECKED)
                    Disarm();
                break;
            }
            case FRAME_MSG_TIMER:
                OnTimer(*static_cast<const FrameTimerMsg*>(data));
                return 0;
            case FRAME_MSG_UPDATE:
                OnUpdate(static_cast<const FrameUpdateMsg*>(data)->smoothed);
                return 0;
            case UI_CTL_HIDE_UI_MSG_ARM:
                // The engine button's own message 87 sets the check; the button arms with it.
                if (data)
                    Arm();
                else
                    Disarm();
                break;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
    // The watch stays in place after hiding, so this is also the way back from a hidden interface.
    // The old timer is killed first, which makes the delay run from the latest input.
    void OnInput() {
        StopCounting();
        Show();
        FrameKillTimer(m_frameId, UI_CTL_HIDE_UI_DELAY_TIMER);
        FrameSetTimer(m_frameId, UI_CTL_HIDE_UI_DELAY_TIMER, DELAY_SECONDS);
    }

    // Gives back what the button holds outside itself: a hidden interface, the event registrations
    // and the update message. s_instance is cleared last, and OnCreate relies on this having
    // happened before it stores the new button.
    void OnDestroy() {
        Show();
        Unwatch();
        StopCounting();
        if (s_instance != this)
            AssertFailed("s_instance == this", __FILE__, __LINE__);
        s_instance = nullptr;
    }

private:
    void Arm() {
        // Input events belong to the interactive context; without one nothing can be watched.
        if (!m_watching && EvtContextIsCurrent()) {
            for (uint32_t id : INPUT_EVENTS)
                EvtRegister(id, UiCtlHideUiDetail::OnInput, 1);
            m_watching = true;
        }
        FrameSetTimer(m_frameId, UI_CTL_HIDE_UI_DELAY_TIMER, DELAY_SECONDS);
    }
    // Does not call Show: it ends the countdown, the delay and the watch but leaves the visibility
    // as it is.
    void Disarm() {
        StopCounting();
        FrameKillTimer(m_frameId, UI_CTL_HIDE_UI_DELAY_TIMER);
        Unwatch();
    }
    void Unwatch() {
        if (!m_watching)
            return;
        if (EvtContextIsCurrent()) {
            for (uint32_t id : INPUT_EVENTS)
                EvtUnregister(id, UiCtlHideUiDetail::OnInput);
        }
        m_watching = false;
    }
    void OnTimer(const FrameTimerMsg& msg) {
        if (msg.timerId != UI_CTL_HIDE_UI_DELAY_TIMER)
            AssertFailed("msg.code == TIMER_COUNTDOWN_DELAY", __FILE__, __LINE__);
        // The timer may fire after the check was removed, and the countdown must not start then.
        if (!CtlBtnIsChecked(m_frameId))
            return;
        // The timer is set to a negative value and runs up to zero: a countdown of 10 would start
        // at -10. That is why OnUpdate hides the interface at zero or above.
        UiTimerSet(&m_countdown, -UI_CTL_HIDE_UI_COUNTDOWN);
        ShowCount();
        // If the timer fires during a countdown, the count restarts but the update message is not
        // registered a second time.
        if (!m_counting)
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        m_counting = true;
    }
    void OnUpdate(float seconds) {
        uint32_t changed = 0;
        UiTimerAdvance(&m_countdown, seconds, &changed);
        // The end is tested before the label, so the last step restores the plain label instead of
        // showing a used-up time. Otherwise the label is rebuilt only when the timer reports a
        // change, not on every update.
        if (UiTimerWholeSeconds(&m_countdown) >= 0) {
            StopCounting();
            Hide();
        } else if (changed) {
            ShowCount();
        }
    }
    // The label, a space, then the time left: the two must not run together.
    void ShowCount() {
        const CodedString labelAndSpace = TextConcatCoded(
            TextEncodeId(LABEL_TEXT), TextEncode(TEXT_AS_IS, TEXT_PARAM_LITERAL1, u" ", TEXT_PARAM_END));
        CtlBtnSetCodedText(m_frameId, TextConcatCoded(labelAndSpace, UiFormatMinutesSeconds(&m_countdown)));
    }
    void RestoreLabel() { CtlBtnSetCodedText(m_frameId, TextEncodeId(LABEL_TEXT)); }
    // The label is restored even when no countdown was running; the update message is unregistered
    // only if it had been registered.
    void StopCounting() {
        if (m_counting)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        m_counting = false;
        RestoreLabel();
    }
    // The flag makes a repeated call harmless, so rendering and the cursor are switched off once
    // per hiding and Show switches both back on once.
    void Hide() {
        if (!m_visible)
            return;
        m_visible = false;
        FrameSetRenderOverride(false);
        FrameShowCursor(false);
    }
    void Show() {
        if (m_visible)
            return;
        m_visible = true;
        FrameSetRenderOverride(true);
        FrameShowCursor(true);
    }

    float m_countdown = 0;
    bool m_visible = true;
    bool m_watching = false;
    bool m_counting = false;
};

void OnInput(const EvtHeader*, const void*) {
    if (s_instance)
        s_instance->OnInput();
}

}  // namespace UiCtlHideUiDetail

uint32_t UiCtlHideUiProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlHideUiDetail;
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = UiCtlBtnProc;
        // The base button must be a checkbox, because arming depends on its checked and unchecked
        // notifications and OnTimer reads its check.
        if (create->styles)
            *create->styles |= CTL_BTN_STYLE_CHECKBOX;
        return 0;
    }
    // The engine instance template frees the instance on destroy without a word to it.
    if (hdr.msgId == FRAME_MSG_DESTROY && hdr.param && *hdr.param)
        static_cast<CHideUi*>(CtlInstanceGet(hdr))->OnDestroy();
    return CtlInstance<CHideUi>(hdr, data, out);
}

// Gives 0 while there is no hide-interface button.
HFrame UiCtlHideUiGetFrame() {
    return UiCtlHideUiDetail::s_instance ? UiCtlHideUiDetail::s_instance->m_frameId : 0;
}
