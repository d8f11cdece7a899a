// The text button: a clickable text drawn as a link, in a colour that changes under the pointer,
// reporting a click on release (or on press).
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>

namespace CtlTextBtnDetail {

// Message ids CtlTextBtnProc handles. CtlTextMl.cpp sends 91, 92 and 93 to its anchor buttons
// under constants of its own, so these values must change in both places together.
enum : uint32_t {
    MSG_CLICK = 86,
    MSG_GET_NORMAL = 87,
    MSG_GET_HOVER = 88,
    MSG_GET_TEXT = 89,
    MSG_GET_LENGTH = 90,
    MSG_SET_NORMAL = 91,
    MSG_SET_FLAGS = 92,
    MSG_SET_HOVER = 93,
    MSG_SET_MODEL_COLOR = 94,
    MSG_SET_CODED = 95,
    MSG_SET_PLAIN = 96,
};
// CtlTextMl's OnNotify compares an anchor button's notification with a literal 7, so
// NOTIFY_CLICKED cannot be renumbered here alone.
enum : uint32_t {
    NOTIFY_CLICKED = 7,
    NOTIFY_HOVER = 8,
    NOTIFY_DECODED = 9,
};
// Set while a click key or mouse button 0 is down. Keyboard and mouse share the one bit, so a
// release of either kind ends the press.
constexpr uint32_t FLAG_PRESSED = 0x1;
constexpr uint32_t UNDERLINE = 0x100;
constexpr uint32_t LINK_CURSOR = 1;

struct TextBtn {
    uint32_t flags = 0;
    CCtlCodedText text;
    GrColor normal = CTL_TEXTBTN_NORMAL_COLOR;
    GrColor hover = CTL_TEXTBTN_HOVER_COLOR;
    // MSG_SET_FLAGS replaces the whole value: a sender that leaves out 0x100 also drops the
    // default underline.
    uint32_t textFlags = UNDERLINE;
    // Filled by FrameSetText in Build, and only with CTL_TEXTBTN_STYLE_MODELS. The handles are
    // owned here, closed before the next build and on destroy.
    TArray<HGrModel> models{64};
    GrColor modelColor = 0xffffffff;
    uint32_t doubleClick = 0;  // of the last press

    void CloseModels() {
        for (HGrModel model : models)
            CtlCloseModel(model);
        models.Clear();
    }
    // Reaches just the models held now. With none held, modelColor waits in its field until the
    // next Build applies it.
    void Recolor() {
        for (HGrModel model : models)
            GrModelSetColor(model, modelColor);
    }
};

bool IsClickKey(uint32_t key) {
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_NUMPAD_ENTER;
}

void Click(HFrame frameId, uint32_t doubleClick) {
    uint32_t out = doubleClick;
    FrameNotify(frameId, NOTIFY_CLICKED, nullptr, &out);
}

// Draws the decoded text. The colour is picked at build time, so a hover or colour change shows
// only once the content has been invalidated and built again.
void Build(HFrame frameId, TextBtn* b, const FrameContentParams& params, uint32_t styles) {
    const bool keep = styles & CTL_TEXTBTN_STYLE_MODELS;
    // The old models go before FrameSetText gets the list again, so that it holds the models of
    // one build at a time.
    if (keep)
        b->CloseModels();
    if (!b->text.HasDecoded() || !(params.layers & 0x40))
        return;
    FrameSetText(frameId, b->text.Decoded(), -1, {0, 0, params.width, params.height}, FRAME_TEXT_CENTER_Y,
                 FRAME_TEXT_STYLE_DEFAULT, b->textFlags, FrameHasMouseFocus(frameId) ? b->hover : b->normal,
                 nullptr, keep ? &b->models : nullptr, FRAME_LAYER_TEXT);
    // Fresh models do not know modelColor yet; without this a colour set earlier would be lost at
    // each rebuild.
    if (keep)
        b->Recolor();
}

// The colour travels in the pointer value itself and data is never dereferenced. A colour does not
// alter the text's size, so the content is rebuilt without a relayout.
void SetColor(HFrame frameId, GrColor* field, void* data) {
    *field = GrColor(reinterpret_cast<uintptr_t>(data));
    FrameInvalidateContent(frameId);
}

}  // namespace CtlTextBtnDetail

// ---- Message handlers ----

namespace CtlTextBtnDetail {

using namespace CtlIntDetail;
using M = MsgArgs<TextBtn>;

// The press and release handlers both ask this, so a full press reports one click: at the down
// with the style, at the up without it.
bool ClicksOnPress(const M& m) {
    return m.hdr.styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS;
}

// m was built before the instance existed, so the new object is reached through b and not through
// m.self.
void OnCreate(const M& m) {
    const HFrame id = m.Id();
    TextBtn* b = MakeInstance<TextBtn>(m.hdr);
    const auto* create = static_cast<const CtlTextBtnCreate*>(CreateParam(m.data));
    // Both the create record and its text are optional. CtlTextMl creates its buttons with neither
    // and sets a plain text afterwards.
    if (create && create->codedText)
        b->text.SetCoded(id, create->codedText);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    FrameSetCursor(id, LINK_CURSOR);
}

void OnDestroy(const M& m) {
    // The model handles must be closed while the list still exists, hence before FreeInstance.
    if (m.self)
        m.self->CloseModels();
    FreeInstance<TextBtn>(m.hdr);
}

// Click keys end here with 0; any other key is passed on to the base.
uint32_t OnKeyDown(const M& m) {
    if (!IsClickKey(static_cast<const FrameKeyMsg*>(m.data)->key))
        return PassOn(m);
    // Held keys repeat their downs; the click comes once.
    const bool wasPressed = m.self->flags & FLAG_PRESSED;
    m.self->flags |= FLAG_PRESSED;
    if (ClicksOnPress(m) && !wasPressed)
        Click(m.Id(), 0);
    return 0;
}

void OnKeyUp(const M& m) {
    // A release counts only if its press was seen here. With Space and Enter both held, the first
    // one released clicks and clears the flag, and the second does nothing.
    if (IsClickKey(static_cast<const FrameKeyMsg*>(m.data)->key) && (m.self->flags & FLAG_PRESSED)) {
        m.self->flags &= ~FLAG_PRESSED;
        if (!ClicksOnPress(m))
            Click(m.Id(), 0);
    }
}

void OnMouseDown(const M& m) {
    TextBtn* b = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (mouse->button != 0)
        return;
    b->flags |= FLAG_PRESSED;
    // Kept for OnMouseUp, which reports the click later. This is the masked flag bit, so receivers
    // should test it for non-zero, not for 1.
    b->doubleClick = mouse->flags & FRAME_MOUSE_EVENT_DOUBLE;
    if (ClicksOnPress(m))
        Click(m.Id(), b->doubleClick);
}

// Build asks FrameHasMouseFocus for the colour, so a change of mouse focus needs new content. The
// message data goes to the parent unchanged.
void OnMouseFocus(const M& m) {
    FrameInvalidateContent(m.Id());
    FrameNotify(m.Id(), NOTIFY_HOVER, m.data, nullptr);
}

void OnMouseMove(const M& m) {
    TextBtn* b = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // While bit 1 of buttonState is set, the press follows mouse->primary: a move with it false
    // drops the press, a later one with it true restores it. The last move before the release thus
    // decides whether there is a click.
    if (mouse->buttonState & 1)
        b->flags = mouse->primary ? (b->flags | FLAG_PRESSED) : (b->flags & ~FLAG_PRESSED);
}

void OnMouseUp(const M& m) {
    TextBtn* b = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (mouse->button != 0 || !(b->flags & FLAG_PRESSED))
        return;
    // Cleared even when no click follows, so that no press outlives its button. It is also cleared
    // before Click, so a MSG_CLICK sent by the receiver is not ignored.
    b->flags &= ~FLAG_PRESSED;
    if (mouse->primary && !ClicksOnPress(m))
        Click(m.Id(), b->doubleClick);
}

// Measures with the same text style and flags that Build draws with, so the two agree. Without a
// decoded text the size is zero. The result is final and is not passed on to the base.
uint32_t OnMeasure(const M& m) {
    const TextBtn* b = m.self;
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    *msg->result = b->text.HasDecoded()
                       ? FrameGetTextExtent(m.Id(), b->text.Decoded(), -1, {0, 0, msg->width, msg->height}, 0,
                                            FRAME_TEXT_STYLE_DEFAULT, b->textFlags, nullptr)
                       : Vec2{0, 0};
    return 0;
}

void Relayout(const M& m) {
    FrameInvalidateContent(m.Id());
    FrameRelayout(m.Id());
}

// The new text is stored and the layout asked for before the parent is told, so a parent that
// reads the text in its handler gets the new one.
void OnTextDecoded(const M& m) {
    const auto* decoded = static_cast<const FrameTextDecoded*>(m.data);
    m.self->text.OnDecoded(decoded->text);
    Relayout(m);
    FrameNotify(m.Id(), NOTIFY_DECODED, reinterpret_cast<void*>(uintptr_t(decoded->key)), nullptr);
}

// A click asked for by message is dropped while a key or button press is under way. It is
// otherwise reported as a single click.
void OnClick(const M& m) {
    if (!(m.self->flags & FLAG_PRESSED))
        Click(m.Id(), 0);
}

void OnGetText(const M& m) {
    const auto* buffer = static_cast<const CtlTextBtnBuffer*>(m.data);
    if (!buffer->chars)
        return;
    // chars includes the terminator: with chars 4, "Hello" is copied as "Hel" and a 0. The early
    // return for chars 0 is needed because 0 - 1 would wrap to 4294967295 here.
    const uint32_t length = std::min(m.self->text.DecodedLength(), buffer->chars - 1);
    const char16_t* text = m.self->text.Decoded();
    for (uint32_t i = 0; i < length; ++i)
        buffer->buffer[i] = text[i];
    buffer->buffer[length] = 0;
}

// The length leaves out the terminator, so a buffer for MSG_GET_TEXT needs one character more.
void OnGetLength(const M& m) {
    if (!m.out)
        AssertFailed("textLen", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = m.self->text.DecodedLength();
}

void OnSetFlags(const M& m) {
    m.self->textFlags = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    Relayout(m);
}

// Models already built are recoloured in place, without new content; the field serves the builds
// to come.
void OnSetModelColor(const M& m) {
    m.self->modelColor = GrColor(reinterpret_cast<uintptr_t>(m.data));
    m.self->Recolor();
}

void OnSetPlain(const M& m) {
    // The record lives on the stack of CtlTextBtnSetText and is valid only during the send.
    const auto* plain = static_cast<const CtlTextBtnPlain*>(m.data);
    m.self->text.SetPlain(plain->text, plain->maxLength);
    // Shown at once, like every other change of the text.
    Relayout(m);
}

}  // namespace CtlTextBtnDetail

// Handled messages mostly break and then go on to the base as well. Class creation, key downs and
// measuring return their own result. The instance pointer may still be null for the class and
// create messages.
uint32_t CtlTextBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlTextBtnDetail;
    const M m{hdr, data, out, Instance<TextBtn>(hdr)};
    TextBtn* b = m.self;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            Build(m.Id(), b, *static_cast<const FrameContentParams*>(data), hdr.styles);
            break;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        case FRAME_MSG_KEY_DOWN:
            return OnKeyDown(m);
        case FRAME_MSG_FOCUS:
            FrameInvalidateContent(m.Id());
            break;
        case FRAME_MSG_KEY_UP:
            OnKeyUp(m);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(m);
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            OnMouseFocus(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(m);
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(m);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TEXT_STYLE:
            Relayout(m);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(m);
            break;
        case FRAME_MSG_LANGUAGE:
            // Nothing is laid out here: OnTextDecoded does that when the new text arrives.
            b->text.Redecode(m.Id());
            break;
        case MSG_CLICK:
            OnClick(m);
            break;
        case MSG_GET_NORMAL:
            *static_cast<uint32_t*>(out) = b->normal;
            break;
        case MSG_GET_HOVER:
            *static_cast<uint32_t*>(out) = b->hover;
            break;
        case MSG_GET_TEXT:
            OnGetText(m);
            break;
        case MSG_GET_LENGTH:
            OnGetLength(m);
            break;
        case MSG_SET_NORMAL:
            SetColor(m.Id(), &b->normal, data);
            break;
        case MSG_SET_FLAGS:
            OnSetFlags(m);
            break;
        case MSG_SET_HOVER:
            SetColor(m.Id(), &b->hover, data);
            break;
        case MSG_SET_MODEL_COLOR:
            OnSetModelColor(m);
            break;
        case MSG_SET_CODED:
            b->text.SetCoded(m.Id(), static_cast<const char16_t*>(data));
            break;
        case MSG_SET_PLAIN:
            OnSetPlain(m);
            break;
        default:
            break;
    }
    return PassOn(m);
}

void CtlTextBtnGetText(HFrame frameId, char16_t* buffer, uint32_t chars) {
    if (!buffer)
        AssertFailed("text", __FILE__, __LINE__);
    CtlTextBtnBuffer record = {buffer, chars};
    // Leaves the caller an empty string even if the frame does not answer the message. With chars
    // 0 nothing is written at all.
    if (chars)
        buffer[0] = 0;
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_GET_TEXT, &record, nullptr);
}

void CtlTextBtnSetCodedText(HFrame frameId, const char16_t* codedText) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

// maxLength bounds the text, which may run on past it: CtlTextMl passes a line's start inside a
// longer text with the number of characters that line shows.
void CtlTextBtnSetText(HFrame frameId, const char16_t* text, uint32_t maxLength) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    CtlTextBtnPlain plain = {text, maxLength};
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_SET_PLAIN, &plain, nullptr);
}
