// An edit control with random styles and limits driven by typed characters, keys, pastes,
// selections, input-method records, on-screen keyboard results and clicks. After every step the
// cursor and the selection lie within the text and the text within the limit; the sanitizers
// catch any read past it.
#include "Base/Os/Clipboard.h"
#include "Engine/Controls/CtlEditInt.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FuzzCtlEditLocal {

namespace {

// Hands out the input front to back. Once it is used up, Byte gives zeros, so a step that starts
// on the last byte still runs to its end with zero operands; only the loop in the entry point asks
// More.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_size > 0; }
    uint32_t Byte() {
        if (!m_size)
            return 0;
        --m_size;
        return *m_data++;
    }
    uint32_t Word() { return Byte() | (Byte() << 8) | (Byte() << 16) | (Byte() << 24); }
    // A text of up to 32 characters, with control characters, surrogates and zeros among them.
    std::vector<char16_t> Text() {
        // The length runs from 0 to 32, so a byte of 40 gives 7 characters. No terminator is
        // added: callers that pass a bare pointer append one, while the composition record passes
        // the size instead.
        const uint32_t length = Byte() % 33;
        std::vector<char16_t> text;
        for (uint32_t i = 0; i < length; ++i)
            text.push_back(char16_t(Byte() | (Byte() << 8)));
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

CtlEditDetail::CCtlEdit* Instance(HFrame edit) {
    return static_cast<CtlEditDetail::CCtlEdit*>(FrameGetClassInstance(edit, CtlEditProc));
}

// The frame system's own messages, as its parts deliver them.
void Send(HFrame edit, uint32_t msg, void* data, void* out) {
    FrameSendInternal(Frame::FromId(edit), msg, data, out);
}

// Reads the control's own fields rather than asking through messages, so it must only run on a
// frame that is still valid.
void Check(HFrame edit) {
    const CtlEditDetail::CCtlEdit* e = Instance(edit);
    FuzzCheck(e != nullptr);
    const uint32_t count = e->m_text.Count();
    // The count includes the terminator, so an empty text has a count of 1.
    FuzzCheck(count >= 1 && e->m_text[count - 1] == 0);
    // Either index may stand on the terminator, which is the place after the last character: "abc"
    // has a count of 4 and allows 0 to 3.
    FuzzCheck(e->cursorIndex < count && e->selectionIndex < count);
    // The limit counts the terminator too, and is not held while a composition is open.
    FuzzCheck(e->composing || count <= e->maxCharCount);
    for (uint32_t i = 0; i + 1 < count; ++i)
        FuzzCheck(e->m_text[i] >= 10);  // nothing the text builders refuse
    // A clause may be empty, with first equal to term, but its end may not pass the terminator.
    for (const CtlEditDetail::Clause& c : e->clauses)
        FuzzCheck(c.first <= c.term && c.term < count);
}

// Plays one action: the first byte picks it and the following bytes are its operands, so the same
// input replays the same session. An action may end the control, which the caller tests for before
// it checks anything.
void Step(HFrame edit, Reader* r) {
    switch (r->Byte() % 12) {
        case 0: {
            FrameCharMsg msg = {uint16_t(r->Byte() | (r->Byte() << 8)), 0, 1, 0};
            Send(edit, FRAME_MSG_CHAR, &msg, nullptr);
            break;
        }
        case 1: {
            const uint32_t keys[] = {5, 9, 18, 19, 20, 22, 23, 24, 26, 27, 28, 29, 30, 31, 65, 67, 88, 105};
            FrameKeyMsg msg = {keys[r->Byte() % (sizeof(keys) / sizeof(keys[0]))], 0, r->Byte() & 7};
            Send(edit, FRAME_MSG_KEY_DOWN, &msg, nullptr);
            break;
        }
        case 2: {
            std::vector<char16_t> text = r->Text();
            text.push_back(0);
            // The clipboard is filled before the key goes out, because the key message carries no
            // text of its own.
            OsClipboardSetText(text.data());
            FrameKeyMsg msg = {86, 0, 2};
            Send(edit, FRAME_MSG_KEY_DOWN, &msg, nullptr);
            break;
        }
        case 3: {
            // The count takes in the terminator and so is never zero as a divisor; the remainders
            // reach from the first character to the terminator.
            const uint32_t count = Instance(edit)->m_text.Count();
            CtlEditSetSelection(edit, r->Byte() % count, r->Byte() % count);
            break;
        }
        case 4: {
            std::vector<char16_t> text = r->Text();
            std::vector<uint32_t> clauses;
            const uint32_t n = r->Byte() % 4;
            for (uint32_t i = 0; i < 3 * n; ++i)
                clauses.push_back(r->Byte() % 40);
            // The positions go up to 39 while the text has at most 32 characters, so a record can
            // point past its own text. The sizes count characters and clauses, not bytes, although
            // the pointers are to bytes: an n of 2 goes with six words of clause data.
            FrameImeCompositionMsg msg = {{r->Byte() % 40, r->Byte() % 40, 0, r->Byte() & 1, r->Byte() & 1},
                                          reinterpret_cast<const uint8_t*>(text.data()),
                                          uint32_t(text.size()),
                                          reinterpret_cast<const uint8_t*>(clauses.data()),
                                          n};
            Send(edit, FRAME_MSG_IME_COMPOSITION, &msg, nullptr);
            break;
        }
        case 5: {
            uint32_t sel[3] = {r->Byte() % 40, r->Byte() % 40, r->Byte() % 40};
            Send(edit, FRAME_MSG_IME_SELECTION, sel, nullptr);
            break;
        }
        case 6: {
            uint32_t state[2] = {r->Byte(), r->Byte() & 1};
            Send(edit, FRAME_MSG_IME_STATE, state, nullptr);
            break;
        }
        case 7: {
            std::vector<char16_t> text = r->Text();
            text.push_back(0);
            CtlEditSetText(edit, text.data());
            break;
        }
        case 8:
            // Sets a limit of 1 to 24 in mid-session, possibly below the length of the text
            // already there; Check then expects the text to fit unless a composition is open.
            CtlMsgSend90(edit, 1 + r->Byte() % 24);
            break;
        case 9: {
            FrameMouseMsg mouse = {};
            mouse.flags = r->Byte() & 1;
            // x runs from -20 to 235 and y from 0 to 79 against a rectangle of 120 by 60, so the
            // mouse also lands left of, right of and below the control.
            mouse.x = float(int32_t(r->Byte()) - 20);
            mouse.y = float(r->Byte() % 80);
            mouse.buttonState = 1;
            Send(edit, (r->Byte() & 1) ? FRAME_MSG_MOUSE_MOVE : FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
            break;
        }
        case 10:
            // The pointer argument is the value itself, 0 or 1, and not an address.
            FrameSendMsg(edit, 91, reinterpret_cast<void*>(uintptr_t(r->Byte() & 1)), nullptr);
            break;
        case 11: {
            FrameMouseMsg wheel = {};
            // Bytes 0 to 255 become turns of -512 to 508, so both directions occur.
            wheel.wheel = float(int32_t(r->Byte()) - 128) * 4;
            Send(edit, FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
            break;
        }
    }
}

}  // namespace

// Each input builds its own frame tree with a single edit control and takes it down again, so that
// nothing carries over in the frames.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The clipboard without a display: SDL keeps its own.
    static const bool s_video = [] { return setenv("SDL_VIDEODRIVER", "dummy", 1) == 0; }();
    (void)s_video;
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    Reader r(data, size);
    // Random styles without the combinations that class creation refuses.
    uint32_t styles = r.Word() & 0x7ffe000;
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        styles &= ~CTL_EDIT_STYLE_ENABLE_IME;
    if (styles & CTL_EDIT_STYLE_MULTIWORD) {
        styles &= ~CTL_EDIT_STYLE_NO_WHITESPACE;
        if (!(styles & (CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC)))
            styles |= CTL_EDIT_STYLE_ALPHA;
    }
    const HFrame edit = FrameCreate(root, styles, 0, CtlEditProc, nullptr, nullptr);
    FrameSetRect(edit, {0, 0}, {120, 60});
    FrameLayoutRun();
    // A zero byte leaves the control's own limit in place; others give 1 to 48, so 47 becomes 48
    // and 48 becomes 1.
    const uint32_t limit = r.Byte();
    if (limit)
        CtlMsgSend90(edit, limit % 48 + 1);
    FrameSetFocus(edit);
    // Every step uses at least one byte, so the input ends the loop by itself; the cap of 400
    // bounds the time a long input takes.
    for (int steps = 0; r.More() && steps < 400 && FrameIsValid(edit); ++steps) {
        Step(edit, &r);
        if (!FrameIsValid(edit))
            break;
        Check(edit);
    }
    // The order matters: the frames go first, then their dead ids, and only then must the live
    // count be zero. The text renderer is removed last, when no frame is left to draw with it.
    FrameDestroyRoot();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    FrameSetTextRenderer(nullptr);
    return 0;
}

}  // namespace FuzzCtlEditLocal
