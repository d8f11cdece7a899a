// The text button: a clickable text drawn as a link, in a colour that changes under the pointer,
// reporting a click on release (or on press).
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"

#include <algorithm>

namespace CtlTextBtnDetail {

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
enum : uint32_t {
    NOTIFY_CLICKED = 7,
    NOTIFY_HOVER = 8,
    NOTIFY_DECODED = 9,
};
constexpr uint32_t FLAG_PRESSED = 0x1;
constexpr uint32_t UNDERLINE = 0x100;
constexpr uint32_t LINK_CURSOR = 1;

struct TextBtn {
    uint32_t flags = 0;
    CCtlCodedText text;
    GrColor normal = CTL_TEXTBTN_NORMAL_COLOR;
    GrColor hover = CTL_TEXTBTN_HOVER_COLOR;
    uint32_t textFlags = UNDERLINE;
    TArray<HGrModel> models{64};
    GrColor modelColor = 0xffffffff;
    uint32_t doubleClick = 0;  // of the last press

    void CloseModels() {
        for (HGrModel model : models)
            CtlCloseModel(model);
        models.Clear();
    }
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

void Build(HFrame frameId, TextBtn* b, const FrameContentParams& params, uint32_t styles) {
    const bool keep = styles & CTL_TEXTBTN_STYLE_MODELS;
    if (keep)
        b->CloseModels();
    if (!b->text.HasDecoded() || !(params.layers & 0x40))
        return;
    FrameSetText(frameId, b->text.Decoded(), -1, {0, 0, params.width, params.height}, FRAME_TEXT_CENTER_Y,
                 FRAME_TEXT_STYLE_DEFAULT, b->textFlags, FrameHasMouseFocus(frameId) ? b->hover : b->normal,
                 nullptr, keep ? &b->models : nullptr, FRAME_LAYER_TEXT);
    if (keep)
        b->Recolor();
}

void SetColor(HFrame frameId, GrColor* field, void* data) {
    *field = GrColor(reinterpret_cast<uintptr_t>(data));
    FrameInvalidateContent(frameId);
}

}  // namespace CtlTextBtnDetail

uint32_t CtlTextBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlTextBtnDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    TextBtn* b = Instance<TextBtn>(hdr);
    const bool onPress = hdr.styles & CTL_TEXTBTN_STYLE_CLICK_ON_PRESS;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            Build(id, b, *static_cast<const FrameContentParams*>(data), hdr.styles);
            break;
        case FRAME_MSG_CREATE: {
            b = MakeInstance<TextBtn>(hdr);
            const auto* create = static_cast<const CtlTextBtnCreate*>(CreateParam(data));
            if (create && create->codedText)
                b->text.SetCoded(id, create->codedText);
            FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
            FrameSetCursor(id, LINK_CURSOR);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (b)
                b->CloseModels();
            FreeInstance<TextBtn>(hdr);
            break;
        case FRAME_MSG_KEY_DOWN: {
            if (!IsClickKey(static_cast<const FrameKeyMsg*>(data)->key))
                break;
            // Held keys repeat their downs; the click comes once.
            const bool wasPressed = b->flags & FLAG_PRESSED;
            b->flags |= FLAG_PRESSED;
            if (onPress && !wasPressed)
                Click(id, 0);
            return 0;
        }
        case FRAME_MSG_FOCUS:
            FrameInvalidateContent(id);
            break;
        case FRAME_MSG_KEY_UP:
            if (IsClickKey(static_cast<const FrameKeyMsg*>(data)->key) && (b->flags & FLAG_PRESSED)) {
                b->flags &= ~FLAG_PRESSED;
                if (!onPress)
                    Click(id, 0);
            }
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button != 0)
                break;
            b->flags |= FLAG_PRESSED;
            b->doubleClick = mouse->flags & FRAME_MOUSE_EVENT_DOUBLE;
            if (onPress)
                Click(id, b->doubleClick);
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(id);
            FrameNotify(id, NOTIFY_HOVER, data, nullptr);
            break;
        case FRAME_MSG_MOUSE_MOVE: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->buttonState & 1)
                b->flags = mouse->primary ? (b->flags | FLAG_PRESSED) : (b->flags & ~FLAG_PRESSED);
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button != 0 || !(b->flags & FLAG_PRESSED))
                break;
            b->flags &= ~FLAG_PRESSED;
            if (mouse->primary && !onPress)
                Click(id, b->doubleClick);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result =
                b->text.HasDecoded()
                    ? FrameGetTextExtent(id, b->text.Decoded(), -1, {0, 0, msg->width, msg->height}, 0,
                                         FRAME_TEXT_STYLE_DEFAULT, b->textFlags, nullptr)
                    : Vec2{0, 0};
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameTextDecoded*>(data);
            b->text.OnDecoded(decoded->text);
            FrameInvalidateContent(id);
            FrameRelayout(id);
            FrameNotify(id, NOTIFY_DECODED, reinterpret_cast<void*>(uintptr_t(decoded->key)), nullptr);
            break;
        }
        case FRAME_MSG_LANGUAGE:
            b->text.Redecode(id);
            break;
        case MSG_CLICK:
            if (!(b->flags & FLAG_PRESSED))
                Click(id, 0);
            break;
        case MSG_GET_NORMAL:
            *static_cast<uint32_t*>(out) = b->normal;
            break;
        case MSG_GET_HOVER:
            *static_cast<uint32_t*>(out) = b->hover;
            break;
        case MSG_GET_TEXT: {
            const auto* buffer = static_cast<const CtlTextBtnBuffer*>(data);
            if (!buffer->chars)
                break;
            const uint32_t length = std::min(b->text.DecodedLength(), buffer->chars - 1);
            const char16_t* text = b->text.Decoded();
            for (uint32_t i = 0; i < length; ++i)
                buffer->buffer[i] = text[i];
            buffer->buffer[length] = 0;
            break;
        }
        case MSG_GET_LENGTH:
            if (!out)
                AssertFailed("textLen", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = b->text.DecodedLength();
            break;
        case MSG_SET_NORMAL:
            SetColor(id, &b->normal, data);
            break;
        case MSG_SET_FLAGS:
            b->textFlags = uint32_t(reinterpret_cast<uintptr_t>(data));
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        case MSG_SET_HOVER:
            SetColor(id, &b->hover, data);
            break;
        case MSG_SET_MODEL_COLOR:
            b->modelColor = GrColor(reinterpret_cast<uintptr_t>(data));
            b->Recolor();
            break;
        case MSG_SET_CODED:
            b->text.SetCoded(id, static_cast<const char16_t*>(data));
            break;
        case MSG_SET_PLAIN: {
            const auto* plain = static_cast<const CtlTextBtnPlain*>(data);
            b->text.SetPlain(plain->text, plain->maxLength);
            // Shown at once, like every other change of the text.
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        }
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

void CtlTextBtnGetText(HFrame frameId, char16_t* buffer, uint32_t chars) {
    if (!buffer)
        AssertFailed("text", __FILE__, __LINE__);
    CtlTextBtnBuffer record = {buffer, chars};
    if (chars)
        buffer[0] = 0;
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_GET_TEXT, &record, nullptr);
}

void CtlTextBtnSetCodedText(HFrame frameId, const char16_t* codedText) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextBtnSetText(HFrame frameId, const char16_t* text, uint32_t maxLength) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    CtlTextBtnPlain plain = {text, maxLength};
    FrameSendMsg(frameId, CtlTextBtnDetail::MSG_SET_PLAIN, &plain, nullptr);
}
