// The edit control tests' start: edits on the control fixture, typing, reading text and selection
// back, and what the edit drew.
#pragma once

#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Text/Text.h"

#include <ostream>
#include <string>

namespace CtlTesting {

struct Sel {
    uint32_t cursor;
    uint32_t selection;
    bool operator==(const Sel& o) const { return cursor == o.cursor && selection == o.selection; }
};
inline std::ostream& operator<<(std::ostream& os, const Sel& s) {
    return os << "{" << s.cursor << ", " << s.selection << "}";
}

class CtlEditTest : public CtlTest {
public:
    HFrame Edit(uint32_t styles = 0, Rect rect = {0, 0, 200, 28}, HFrame parent = 0) {
        return Control(CtlEditProc, styles, rect, nullptr, parent);
    }
    void Type(HFrame edit, const std::u16string& text) {
        for (char16_t ch : text) {
            FrameCharMsg msg = {ch, 0, 1, 0};
            Send(edit, FRAME_MSG_CHAR, &msg);
        }
    }
    std::u16string Text(HFrame edit) {
        std::u16string buffer(70000, u'\0');
        CtlEditGetText(edit, buffer.data(), uint32_t(buffer.size()));
        return std::u16string(buffer.c_str());
    }
    // The text as stored, before a multi-word edit drops its trailing blank.
    std::u16string Stored(HFrame edit) {
        const uint32_t styles = FrameTestStyles(edit, 0xFFFFFFFFu);
        Frame* frame = Frame::FromId(edit);
        frame->styles &= ~CTL_EDIT_STYLE_MULTIWORD;
        std::u16string text = Text(edit);
        frame->styles = styles;
        return text;
    }
    static CtlEditDetail::CCtlEdit* Instance(HFrame edit) {
        for (const FrameClass& c : Frame::FromId(edit)->msg.m_classes) {
            if (c.proc == CtlEditProc)
                return static_cast<CtlEditDetail::CCtlEdit*>(c.param);
        }
        return nullptr;
    }
    Sel Selection(HFrame edit) {
        const CtlEditDetail::CCtlEdit* instance = Instance(edit);
        return {instance->cursorIndex, instance->selectionIndex};
    }
    // The decoded texts the edit drew in its text layer, joined.
    std::u16string Shown(HFrame edit) {
        std::u16string text;
        for (const Drawn& d : Layer(edit, FRAME_LAYER_TEXT))
            text += d.text;
        return text;
    }
    float TextX(HFrame edit) {
        const std::vector<Drawn> lines = Layer(edit, FRAME_LAYER_TEXT);
        return lines.empty() ? 0 : lines[0].rect.x0;
    }
    float TextWidth(const std::u16string& text) {
        return float(text.size()) * FrameGetFontHeight(m_parent) / 2;
    }
    // Sets a hint and delivers its decoded text as the decoder would.
    void Hint(HFrame edit, const char16_t* decoded) {
        Send(edit, 92, const_cast<char16_t*>(TextEncodeId(1)));
        FrameTextDecoded msg = {0, decoded};
        Send(edit, FRAME_MSG_TEXT_DECODED, &msg);
    }
};

}  // namespace CtlTesting
