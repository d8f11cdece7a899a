// The tool's dialog: six label and result rows and one button, on a dialog window of the window
// layer. The tests' thread posts its progress to the window as private messages. Once done, the
// button hands the log to the system's viewer, or shows the results in the window itself where no
// viewer is installed, so that they read on any system.
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Net/DiagLib/Diag.h"

#include <algorithm>

namespace diagdlg {

// Dialog units of the tool's layout to the window's 96-DPI units (a font of 6 x 13 pixels).
int32_t UnitX(int32_t x) {
    return x * 3 / 2;
}
int32_t UnitY(int32_t y) {
    return y * 13 / 8;
}

OsRect UnitRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {UnitX(x), UnitY(y), UnitX(x + w), UnitY(y + h)};
}

OsRect Shifted(const OsRect& r, int32_t dy) {
    return {r.left, r.top + dy, r.right, r.bottom + dy};
}

// Where no window manager frames the window, the dialog draws a caption with its title and a close
// box along its top, so that it reads as a window of its own and can be closed.
constexpr int32_t CAPTION_HEIGHT = 22;
// How long the system's launcher has to say that no viewer took the log, and how often it is asked.
constexpr uint32_t VIEWER_ANSWER_MS = 1500;
constexpr uint32_t VIEWER_POLL_MS = 50;
constexpr int32_t CLOSE_BOX = 18;
// The results, shown in the window once asked for: the log's lines under the caption, a button
// along the bottom that closes the window.
constexpr uint32_t RESULTS_WIDTH = 640;
constexpr uint32_t RESULTS_HEIGHT = 440;
constexpr int32_t RESULTS_MARGIN = 8;
constexpr int32_t RESULTS_BUTTON_W = 90;
constexpr int32_t RESULTS_BUTTON_H = 22;

DiagDialogHook s_hook;

class DiagDialog : public OsWindow {
public:
    void OnIdle() override {
        if (m_dirty) {
            m_dirty = false;
            OsWindowRedraw(this);
        }
        if (s_hook) {
            const OsRect button = Button();
            s_hook(OsWindowGetHandle(this),
                   {m_showing ? DIAG_STATE_RESULTS : m_state, ButtonText(), (button.left + button.right) / 2,
                    (button.top + button.bottom) / 2, m_caption, m_results});
        }
    }

    void OnInput(const OsInputEvent& e) override {
        switch (e.kind) {
            case OS_INPUT_BUTTON_DOWN:
                m_pressed = e.value == 0 && Inside(Button(), e.x, e.y) && m_state != DIAG_STATE_CANCELING;
                m_closePressed = e.value == 0 && m_caption && Inside(CloseBox(), e.x, e.y);
                break;
            case OS_INPUT_BUTTON_UP:
                if (m_pressed && Inside(Button(), e.x, e.y))
                    OnButton();
                else if (m_closePressed && Inside(CloseBox(), e.x, e.y))
                    OnCloseRequest();
                m_pressed = m_closePressed = false;
                break;
            case OS_INPUT_WHEEL:
                if (m_showing)
                    Scroll(int32_t(e.value) > 0 ? -3 : 3);
                break;
            case OS_INPUT_KEY_DOWN:
                OnKey(e.value);
                break;
            default:
                return;
        }
        m_dirty = true;
    }

    void OnAppMessage(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        switch (message) {
            case DIAG_MSG_END:
                End(0);
                break;
            case DIAG_MSG_ROW:
                if (wParam < DIAG_TESTS)
                    m_results[wParam] = lParam ? "Complete" : "Testing...";
                break;
            case DIAG_MSG_STATE:
                m_state = wParam;
                break;
            default:
                return;
        }
        m_dirty = true;
    }

    // The window's close box: cancels a run, closes the results, and asks for them once done, as
    // the button does.
    void OnCloseRequest() override {
        if (m_showing)
            End(1);
        else
            OnButton();
        m_dirty = true;
    }

    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        m_pixels = pixels;
        m_size = size;
        Fill({0, 0, 0x7FFF, 0x7FFF}, 0xF0);
        if (m_caption)
            PaintCaption();
        if (m_showing) {
            PaintResults();
        } else {
            for (uint32_t i = 0; i < DIAG_TESTS; ++i) {
                char label[128];
                StrWideToUtf8(label, DiagTestLabel(i), sizeof(label));
                const int32_t y = 10 + 10 * int32_t(i);
                OsWindowDrawText(this, m_font, 0x000000, Shifted(UnitRect(10, y, 130, 8), Top()), 0, label,
                                 nullptr);
                OsWindowDrawText(this, m_font, 0x000000, Shifted(UnitRect(140, y, 170, 8), Top()), 0,
                                 m_results[i], nullptr);
            }
        }
        PaintButton();
        m_pixels = nullptr;
    }

    const char* ButtonText() const {
        if (m_showing)
            return "&Close";
        return m_state == DIAG_STATE_RUNNING     ? "&Cancel"
               : m_state == DIAG_STATE_CANCELING ? "Canceling"
                                                 : "&View results";
    }

    static bool Inside(const OsRect& r, int32_t x, int32_t y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    }
    int32_t Top() const { return m_caption ? CAPTION_HEIGHT : 0; }
    int32_t Width() const { return m_showing ? int32_t(RESULTS_WIDTH) : UnitX(190); }
    int32_t Height() const { return (m_showing ? int32_t(RESULTS_HEIGHT) : UnitY(100)) + Top(); }
    OsRect Button() const {
        if (!m_showing)
            return Shifted(UnitRect(70, 80, 50, 12), Top());
        const int32_t x = Width() - RESULTS_MARGIN - RESULTS_BUTTON_W;
        const int32_t y = Height() - RESULTS_MARGIN - RESULTS_BUTTON_H;
        return {x, y, x + RESULTS_BUTTON_W, y + RESULTS_BUTTON_H};
    }
    OsRect CloseBox() const {
        const int32_t inset = (CAPTION_HEIGHT - CLOSE_BOX) / 2;
        return {Width() - inset - CLOSE_BOX, inset, Width() - inset, inset + CLOSE_BOX};
    }

    // Cancel while running, show the results when done, nothing while canceling; in the results,
    // close.
    void OnButton() {
        if (m_showing) {
            End(1);
        } else if (m_state == DIAG_STATE_RUNNING) {
            DiagTestsCancel();
            m_state = DIAG_STATE_CANCELING;
        } else if (m_state == DIAG_STATE_DONE) {
            // The system's viewer takes the log where one is installed, and the tool is done;
            // without one the results show here.
            if (OpenWithViewer())
                End(1);
            else
                ShowResults();
        }
        m_dirty = true;
    }

    bool OpenWithViewer() const {
        // The viewer is another program: it is handed the file's name as the system spells it.
        char native[1024];
        if (!OsPathToNative(m_logPath, native, sizeof(native))) {
            LogMsg(LOG_ERROR, "Diag: the log's path does not fit the system's; it is not opened");
            return false;
        }
        if (!UrlOpenA(native))
            return false;
        // A launcher with no viewer behind it ends at once without opening anything: it is given a
        // moment to say so before the tool goes, so that the results are not lost from sight.
        for (uint32_t waited = 0; waited < VIEWER_ANSWER_MS; waited += VIEWER_POLL_MS) {
            if (UrlOpenFailed())
                return false;
            ExeSleep(VIEWER_POLL_MS);
        }
        return !UrlOpenFailed();
    }

    void OnKey(uint32_t key) {
        // The one button is the default: Enter and Space press it, Escape closes.
        if (key == OS_KEY_ENTER || key == OS_KEY_SPACE || key == OS_KEY_PAD_ENTER) {
            OnButton();
        } else if (key == OS_KEY_ESCAPE) {
            OnCloseRequest();
        } else if (m_showing) {
            const int32_t page = RowsShown() > 1 ? RowsShown() - 1 : 1;
            switch (key) {
                case OS_KEY_UP:
                    Scroll(-1);
                    break;
                case OS_KEY_DOWN:
                    Scroll(1);
                    break;
                case OS_KEY_PAGE_UP:
                    Scroll(-page);
                    break;
                case OS_KEY_PAGE_DOWN:
                    Scroll(page);
                    break;
                case OS_KEY_HOME:
                    Scroll(-LineCount());
                    break;
                case OS_KEY_END:
                    Scroll(LineCount());
                    break;
                default:
                    break;
            }
        }
    }

    ~DiagDialog() override {
        if (m_text)
            FileLoadFree(m_text);
    }

    // The log's lines in place: every line end becomes a terminator, a tab a blank.
    void ShowResults() {
        uint32_t bytes = 0;
        m_text = static_cast<char*>(FileLoadAll(m_logPath, &bytes));
        m_lines.Clear();
        if (!m_text) {
            LogMsgW(LOG_ERROR, u"Diag: the results in %s could not be read", m_logPath);
        } else {
            bool atStart = true;
            for (uint32_t i = 0; i < bytes; ++i) {
                if (atStart)
                    m_lines.Add(i);
                atStart = m_text[i] == '\n';
                if (m_text[i] == '\n' || m_text[i] == '\r')
                    m_text[i] = 0;
                else if (m_text[i] == '\t')
                    m_text[i] = ' ';
            }
        }
        m_first = 0;
        m_showing = true;
        OsWindowResize(this, uint32_t(Width()), uint32_t(Height()));
    }
    int32_t LineCount() const { return int32_t(m_lines.Count()); }
    const char* Line(int32_t index) const {
        return m_text ? m_text + m_lines[uint32_t(index)] : "The results could not be read.";
    }

    // A line of the results with a little room under its letters.
    int32_t LineHeight() const {
        const int32_t h = OsWindowGetFontHeight(const_cast<DiagDialog*>(this), m_font);
        return (h > 0 ? h : 13) + 3;
    }
    int32_t RowsShown() const {
        const int32_t space = Button().top - RESULTS_MARGIN - (Top() + RESULTS_MARGIN);
        return space > 0 ? space / LineHeight() : 0;
    }
    void Scroll(int32_t rows) {
        const int32_t last = LineCount() - RowsShown();
        m_first = std::max(0, std::min(m_first + rows, last > 0 ? last : 0));
    }

    void PaintCaption() {
        Fill({0, 0, Width(), CAPTION_HEIGHT}, 0x50);
        char title[256];
        StrWideToUtf8(title, AppGetProductName(), sizeof(title));
        OsWindowDrawText(this, m_font, 0xFFFFFF, {6, 0, CloseBox().left - 4, CAPTION_HEIGHT},
                         OS_TEXT_VCENTER | OS_TEXT_CUT_TO_WIDTH, title, nullptr);
        const OsRect box = CloseBox();
        Fill(box, m_closePressed ? 0xA0 : 0x80);
        OsWindowDrawText(this, m_font, 0xFFFFFF, box, OS_TEXT_CENTER | OS_TEXT_VCENTER, "X", nullptr);
    }

    void PaintResults() {
        const int32_t top = Top() + RESULTS_MARGIN, h = LineHeight();
        const int32_t rows = RowsShown();
        const int32_t count = m_text ? LineCount() : 1;
        for (int32_t row = 0; row < rows && m_first + row < count; ++row) {
            const OsRect r = {RESULTS_MARGIN, top + row * h, Width() - RESULTS_MARGIN, top + (row + 1) * h};
            OsWindowDrawText(this, m_font, 0x000000, r, OS_TEXT_CUT_TO_WIDTH, Line(m_first + row), nullptr);
        }
        // Where in the results the window stands, and how to move.
        char where[128];
        StrPrintfA(where, sizeof(where), "Lines %d to %d of %d: scroll with the wheel or the arrow keys",
                   count ? m_first + 1 : 0, std::min(m_first + rows, count), count);
        const OsRect button = Button();
        OsWindowDrawText(this, m_font, 0x404040, {RESULTS_MARGIN, button.top, button.left - 8, button.bottom},
                         OS_TEXT_VCENTER | OS_TEXT_CUT_TO_WIDTH, where, nullptr);
    }

    void End(int result) {
        m_result = result;
        m_ended = true;
    }

    void Fill(const OsRect& r, uint8_t grey) {
        const int32_t dpi = int32_t(OsWindowGetDpi(this));
        for (int32_t y = std::max(r.top, 0) * dpi / 96; y < r.bottom * dpi / 96 && y < int32_t(m_size.height);
             ++y)
            for (int32_t x = std::max(r.left, 0) * dpi / 96;
                 x < r.right * dpi / 96 && x < int32_t(m_size.width); ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    m_pixels[(size_t(y) * m_size.width + size_t(x)) * 3 + c] = grey;
    }

    void PaintButton() {
        const OsRect button = Button();
        Fill(button, 0x40);
        Fill({button.left + 1, button.top + 1, button.right - 1, button.bottom - 1}, m_pressed ? 0xC0 : 0xE0);
        const char* text = m_showing                         ? "Close"
                           : m_state == DIAG_STATE_RUNNING   ? "Cancel"
                           : m_state == DIAG_STATE_CANCELING ? "Canceling"
                                                             : "View results";
        const uint32_t colour = !m_showing && m_state == DIAG_STATE_CANCELING ? 0x808080 : 0x000000;
        OsWindowDrawText(this, m_font, colour, button, OS_TEXT_CENTER | OS_TEXT_VCENTER, text, nullptr);
        if (m_showing || m_state == DIAG_STATE_DONE) {
            // Focused: a dotted rectangle inside the edge.
            const OsRect f = {button.left + 3, button.top + 3, button.right - 3, button.bottom - 3};
            for (int32_t x = f.left; x < f.right; x += 2) {
                Fill({x, f.top, x + 1, f.top + 1}, 0);
                Fill({x, f.bottom - 1, x + 1, f.bottom}, 0);
            }
        }
    }

    uint32_t m_state = DIAG_STATE_RUNNING;
    const char* m_results[DIAG_TESTS] = {"", "", "", "", "", ""};
    bool m_pressed = false;
    bool m_closePressed = false;
    bool m_dirty = true;
    bool m_ended = false;
    bool m_caption = false;
    bool m_showing = false;
    int m_result = 0;
    uint32_t m_font = 0;
    uint8_t* m_pixels = nullptr;
    OsWindowSize m_size = {0, 0};
    const char16_t* m_logPath = nullptr;
    char* m_text = nullptr;
    TArray<uint32_t> m_lines;  // where each of the text's lines starts
    int32_t m_first = 0;
};

// On the tests' thread: progress goes to the dialog's window as private messages.
struct Poster {
    HOsWnd window;
};

void PostRow(void* context, uint32_t test, bool done) {
    OsMsgPost(static_cast<Poster*>(context)->window, DIAG_MSG_ROW, test, done ? 1 : 0);
}

void PostFinished(void* context, bool canceled) {
    HOsWnd window = static_cast<Poster*>(context)->window;
    if (canceled)
        OsMsgPost(window, DIAG_MSG_END, 0, 0);
    else
        OsMsgPost(window, DIAG_MSG_STATE, DIAG_STATE_DONE, 0);
}

}  // namespace diagdlg

void DiagSetDialogHook(DiagDialogHook hook) {
    diagdlg::s_hook = hook;
}

int DiagRunDialog(const char16_t* logPath, const DiagConfig& config) {
    diagdlg::DiagDialog dlg;
    dlg.m_logPath = logPath;
    // The window the keyboard was in gets it back once the dialog has gone.
    const uint32_t keyboard = OsWindowGetKeyboardWindow();
    if (!OsWindowCreate(&dlg, AppGetProductName(), uint32_t(diagdlg::UnitX(190)),
                        uint32_t(diagdlg::UnitY(100)), false)) {
        // Without a display the tests still run and write their log; nobody asks to see it.
        LogMsg(LOG_ERROR, "Diag: no window for the dialog; running the tests without it");
        OsWindowDestroy(&dlg);
        DiagRunHeadless(logPath, config);
        return 0;
    }
    dlg.m_font = OsWindowAddFont(&dlg, -11, false, false);
    if (!OsWindowIsFramedBySystem(&dlg)) {
        dlg.m_caption = true;
        OsWindowResize(&dlg, uint32_t(dlg.Width()), uint32_t(dlg.Height()));
    }
    OsWindowTakeKeyboard(&dlg);
    diagdlg::Poster poster = {OsWindowGetHandle(&dlg)};
    int result = 0;
    if (DiagTestsStart(logPath, config, {diagdlg::PostRow, diagdlg::PostFinished, &poster})) {
        while (!dlg.m_ended && OsWindowPump(true)) {
        }
        result = dlg.m_result;
    }
    DiagTestsStop();
    OsWindowDestroy(&dlg);
    OsWindowGiveKeyboard(keyboard);
    return result;
}

int DiagRun(const char16_t* logPath) {
    return DiagRunDialog(logPath, DiagDefaultConfig());
}
