// The report dialog in a dialog window: its nine controls drawn into the window's pixels, mouse
// and keys turned into the dialog's commands.
#include "Base/Os/Exe/ErrDump/EdDialog.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/OsStr.h"
#include "Base/Rtl/Str.h"

#include <SDL.h>

#include <cstring>

namespace {

// Shows the crash report dialog by drawing CErrDialog's controls straight into window pixels and
// turning input into calls on that dialog. ErrDialogRunWindow opens the window and pumps events
// until the dialog has ended or the window is gone. Handled input goes through OnInput to the
// dialog and then to AfterChange, which brings timer, window size and message box in line with the
// dialog's state and asks for a redraw. Painting and hit testing compute the same rectangles, so a
// change to one needs the same change in the other.
constexpr uint32_t TEXT_COLOUR = 0x000000;
constexpr uint32_t GREY_TEXT = 0x6D6D6D;
constexpr int32_t LINE_HEIGHT = 15;

// Dialog units of an 8-point dialog font to 96-DPI units.
int32_t DluX(int32_t x) {
    // Integer division drops the fraction: 10 units give 15 here and 16 (130 / 8) in DluY.
    return x * 3 / 2;
}
int32_t DluY(int32_t y) {
    return y * 13 / 8;
}

// Mnemonic markers are not drawn: "&Send" shows as "Send", "&&" as "&".
void StripMnemonic(char* dst, uint32_t bytes, const char* text) {
    // bytes must be at least 1, since the terminator is written even for null or empty text.
    // Longer text is cut to bytes - 1.
    uint32_t used = 0;
    for (const char* p = text ? text : ""; *p && used + 1 < bytes; ++p) {
        // A lone marker is dropped, also at the end of the text. For "&&" this test fails, the
        // next one steps to the second '&', and that one is copied.
        if (*p == '&' && p[1] != '&')
            continue;
        if (*p == '&')
            ++p;
        dst[used++] = *p;
    }
    dst[used] = 0;
}

class CErrDialogWindow : public OsWindow {
public:
    explicit CErrDialogWindow(CErrDialog* dialog) : m_dialog(dialog) {}

    bool Open() {
        char16_t title[256];
        OsStrAnsiToWide(title, m_dialog->Title(), arrsize(title));
        // On failure neither the font nor text input has been set up; the caller still destroys
        // the window.
        if (!OsWindowCreate(this, title, DluX(ERR_DIALOG_WIDTH), DluY(m_dialog->Height()), true))
            return false;
        m_font = OsWindowAddFont(this, -12, false, false);
        // Typed characters come from SDL's text input, apart from the key presses;
        // ErrDialogRunWindow stops it again when the loop ends.
        SDL_StartTextInput();
        OsWindowRedraw(this);
        return true;
    }

    void OnInput(const OsInputEvent& e) override {
        const uint32_t now = OsGetTickMs();
        switch (e.kind) {
            case OS_INPUT_TIMER:
                m_dialog->Timer(now);
                break;
            case OS_INPUT_BUTTON_DOWN:
                Click(e.x, e.y, now);
                break;
            case OS_INPUT_WHEEL:
                m_scroll += int32_t(e.value) > 0 ? -3 : 3;
                // PaintControl casts the scroll to unsigned, so a negative value would skip nearly
                // the whole text. From 1, a step of -3 gives -2 and is put back to 0.
                if (m_scroll < 0)
                    m_scroll = 0;
                break;
            case OS_INPUT_CHAR:
                if (m_notesFocus)
                    Type(char16_t(e.value));
                break;
            case OS_INPUT_KEY_DOWN:
                // Escape cancels wherever the focus is. Enter depends on it: a new line in the
                // notes, otherwise Send.
                if (e.value == OS_KEY_ESCAPE)
                    m_dialog->Command(ERR_ID_CANCEL, now);
                else if (m_notesFocus && e.value == OS_KEY_BACKSPACE)
                    Backspace();
                else if (m_notesFocus && e.value == OS_KEY_ENTER)
                    Type(u'\n');
                else if (!m_notesFocus && e.value == OS_KEY_ENTER)
                    m_dialog->Command(ERR_ID_SEND, now);
                break;
            default:
                // Other input changes nothing in the dialog, so it skips the redraw.
                return;
        }
        AfterChange();
    }

    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        // Fill draws through these members, so they must be set before the first control is
        // painted.
        m_pixels = pixels;
        m_size = size;
        m_dpi = OsWindowGetDpi(this);
        // How far the dialog's top has moved since AfterChange last resized the window. Click
        // subtracts the same amount, so hits match what is drawn.
        const int32_t top = m_dialog->Top() - m_shownTop;
        for (uint32_t i = 0; i < ERR_CONTROLS; ++i) {
            const ErrControl& c = m_dialog->Controls()[i];
            if (c.visible)
                PaintControl(c, top);
        }
    }

    bool Running() const {
        return !m_dialog->Ended() && OsWindowGetHandle(const_cast<CErrDialogWindow*>(this));
    }

private:
    void AfterChange() {
        // m_timer remembers whether the window timer runs, so it is started or stopped only when
        // the dialog's wish changes, not on each input.
        if (m_dialog->TimerArmed() && !m_timer) {
            OsWindowStartTimer(this, ERR_DIALOG_TIMER_MS);
            m_timer = true;
        } else if (!m_dialog->TimerArmed() && m_timer) {
            OsWindowStopTimer(this);
            m_timer = false;
        }
        if (m_dialog->Height() != m_shownHeight) {
            m_shownHeight = m_dialog->Height();
            m_shownTop = m_dialog->Top();
            OsWindowResize(this, DluX(ERR_DIALOG_WIDTH), DluY(m_shownHeight));
        }
        // The message box blocks until it is dismissed, so the timer and window size are settled
        // first.
        if (const char* message = m_dialog->TakeMessage()) {
            OsWindowRedraw(this);
            char text[1024];
            StripMnemonic(text, sizeof(text), message);
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, m_dialog->Title(), text, nullptr);
        }
        OsWindowRedraw(this);
    }

    void Click(int32_t x, int32_t y, uint32_t now) {
        const int32_t top = m_dialog->Top() - m_shownTop;
        // Focus is dropped before the search, so a click anywhere but on the enabled notes field
        // takes it away.
        m_notesFocus = false;
        for (uint32_t i = 0; i < ERR_CONTROLS; ++i) {
            const ErrControl& c = m_dialog->Controls()[i];
            // The far edge is converted as a sum, as in PaintControl, because rounding the parts
            // apart could differ: x 1 with width 1 ends at DluX(2) = 3, while DluX(1) + DluX(1) is
            // 2. Far edges are exclusive, so touching controls never both match.
            if (!c.visible || !c.enabled || x < DluX(c.x) || x >= DluX(c.x + c.width) ||
                y < DluY(c.y - top) || y >= DluY(c.y - top + c.height))
                continue;
            if (c.kind == ERR_CHECK)
                m_dialog->SetReplyChecked(!m_dialog->ReplyChecked());
            else if (c.kind == ERR_EDIT)
                m_notesFocus = true;
            else if (c.kind == ERR_BUTTON || c.kind == ERR_DEFAULT_BUTTON)
                m_dialog->Command(c.id, now);
            return;
        }
    }

    // Appends at the end of the notes; there is no caret. The limit counts UTF-16 units, so the
    // text is widened, extended and converted back.
    void Type(char16_t ch) {
        char16_t wide[ERR_NOTES_CHARS + 2];
        const uint32_t chars = OsStrAnsiToWide(wide, m_dialog->Notes(), arrsize(wide));
        // With ERR_NOTES_CHARS - 1 units present, one more fits and its terminator lands at index
        // ERR_NOTES_CHARS, inside the array. The next character is refused.
        if (chars >= ERR_NOTES_CHARS)
            return;
        wide[chars] = ch;
        wide[chars + 1] = 0;
        char utf8[ERR_NOTES_BYTES + 1];
        OsStrWideToAnsi(utf8, wide, sizeof(utf8));
        m_dialog->SetNotes(utf8);
    }

    void Backspace() {
        char16_t wide[ERR_NOTES_CHARS + 1];
        const uint32_t chars = OsStrAnsiToWide(wide, m_dialog->Notes(), arrsize(wide));
        if (!chars)
            return;
        // Cutting the wide form removes a character such as é whole, though it takes two bytes in
        // UTF-8.
        wide[chars - 1] = 0;
        char utf8[ERR_NOTES_BYTES + 1];
        OsStrWideToAnsi(utf8, wide, sizeof(utf8));
        m_dialog->SetNotes(utf8);
    }

    // Takes 96-DPI units and scales them to pixels: at 144 DPI a left edge of 10 becomes 15.
    // Clamping to the window keeps the writes inside the pixel buffer, and an inverted or outside
    // box draws nothing.
    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t grey) {
        const int32_t scale = int32_t(m_dpi);
        int32_t x0 = left * scale / 96, y0 = top * scale / 96, x1 = right * scale / 96,
                y1 = bottom * scale / 96;
        x0 = x0 < 0 ? 0 : x0;
        y0 = y0 < 0 ? 0 : y0;
        x1 = x1 > int32_t(m_size.width) ? int32_t(m_size.width) : x1;
        y1 = y1 > int32_t(m_size.height) ? int32_t(m_size.height) : y1;
        // Rows are packed at three bytes a pixel. One byte value fills all the channels, which is
        // why only greys can be drawn here.
        for (int32_t y = y0; y < y1; ++y)
            memset(m_pixels + (size_t(y) * m_size.width + size_t(x0)) * 3, grey,
                   size_t(x1 > x0 ? x1 - x0 : 0) * 3);
    }

    // The border is what remains of the outer fill after the inside is painted one unit smaller on
    // each side.
    void Frame(const OsRect& r, uint8_t border, uint8_t inside) {
        Fill(r.left, r.top, r.right, r.bottom, border);
        Fill(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, inside);
    }

    // Lines of text in a box, broken at blanks to its width, from line first on.
    void Lines(const char* text, OsRect box, uint32_t colour, uint32_t first) {
        const char* p = text;
        // A line may overrun the box by two units: a box 28 high still takes two lines, since 15 +
        // 15 <= 28 + 2.
        for (uint32_t line = 0; p && *p && box.top + LINE_HEIGHT <= box.bottom + 2; ++line) {
            const char* next = nullptr;
            // Skipped lines are counted by line feeds, before any wrapping. If the text has fewer
            // than first, p becomes null and nothing is drawn.
            if (line < first) {
                const char* lf = StrChrA(p, '\n', 0xFFFFFFFF);
                p = lf ? lf + 1 : nullptr;
                continue;
            }
            OsWindowDrawText(this, m_font, colour, box, OS_TEXT_CUT_TO_WIDTH, p, &next);
            // No progress means not even one character fitted; without this check the same text
            // would be drawn down the whole box.
            if (!next || next == p)
                break;
            p = next;
            box.top += LINE_HEIGHT;
        }
    }

    void PaintControl(const ErrControl& c, int32_t top) {
        OsRect r = {DluX(c.x), DluY(c.y - top), DluX(c.x + c.width), DluY(c.y - top + c.height)};
        char text[1024];
        // Only labels use this copy. The edit fields pass their own text to Lines, so their
        // ampersands stay and the 1024-byte limit does not cut them.
        StripMnemonic(text, sizeof(text), c.text);
        const uint32_t colour = c.enabled ? TEXT_COLOUR : GREY_TEXT;
        switch (c.kind) {
            case ERR_STATIC:
                Lines(text, r, colour, 0);
                return;
            case ERR_BUTTON:
            case ERR_DEFAULT_BUTTON:
                Frame(r, c.kind == ERR_DEFAULT_BUTTON ? 0x00 : 0xAD, 0xE1);
                OsWindowDrawText(this, m_font, colour, r, OS_TEXT_CENTER | OS_TEXT_VCENTER, text, nullptr);
                return;
            case ERR_CHECK: {
                const OsRect box = {r.left, r.top + 1, r.left + 13, r.top + 14};
                Frame(box, 0x33, c.enabled ? 0xFF : 0xE1);
                // The tick is a filled square: 13 units less 3 on each side leaves 7.
                if (m_dialog->ReplyChecked())
                    Fill(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3, 0x33);
                const OsRect label = {r.left + 18, r.top, r.right, r.bottom};
                OsWindowDrawText(this, m_font, colour, label, OS_TEXT_VCENTER, text, nullptr);
                return;
            }
            case ERR_EDIT:
            case ERR_READ_ONLY_EDIT: {
                Frame(r, m_notesFocus && c.kind == ERR_EDIT ? 0x00 : 0x7A, c.enabled ? 0xFF : 0xF0);
                const OsRect inner = {r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
                if (c.kind == ERR_EDIT)
                    Lines(m_dialog->Notes(), inner, colour, 0);
                else
                    Lines(c.text, inner, colour, uint32_t(m_scroll));
                return;
            }
        }
    }

    CErrDialog* m_dialog;
    uint32_t m_font = 0;
    uint8_t* m_pixels = nullptr;
    OsWindowSize m_size = {};
    uint32_t m_dpi = 96;
    // Typing reaches the notes from the start, without a click.
    bool m_notesFocus = true;
    bool m_timer = false;
    int32_t m_scroll = 0;
    int32_t m_shownHeight = ERR_DIALOG_HEIGHT;
    int32_t m_shownTop = 0;
};

}  // namespace

// False means only that the window could not be opened; closing it or ending the dialog both give
// true.
bool ErrDialogRunWindow(CErrDialog* dialog) {
    CErrDialogWindow window(dialog);
    if (!window.Open()) {
        OsWindowDestroy(&window);
        return false;
    }
    while (window.Running() && OsWindowPump(true)) {
    }
    SDL_StopTextInput();
    OsWindowDestroy(&window);
    return true;
}
