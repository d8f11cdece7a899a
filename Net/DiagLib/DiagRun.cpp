// The tool's dialog: six label and result rows and one button, on a dialog window of the window
// layer. The tests' thread posts its progress to the window as private messages.
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Net/DiagLib/Diag.h"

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

const OsRect BUTTON = UnitRect(70, 80, 50, 12);
DiagDialogHook s_hook;

class DiagDialog : public OsWindow {
public:
    void OnIdle() override {
        if (m_dirty) {
            m_dirty = false;
            OsWindowRedraw(this);
        }
        if (s_hook)
            s_hook(OsWindowGetHandle(this), m_state, ButtonText(), m_results);
    }

    void OnInput(const OsInputEvent& e) override {
        switch (e.kind) {
            case OS_INPUT_BUTTON_DOWN:
                m_pressed = e.value == 0 && Inside(e.x, e.y) && m_state != DIAG_STATE_CANCELING;
                break;
            case OS_INPUT_BUTTON_UP:
                if (m_pressed && Inside(e.x, e.y))
                    OnCancel();
                m_pressed = false;
                break;
            case OS_INPUT_KEY_DOWN:
                // The one button is the default: Enter and Space press it, Escape closes.
                if (e.value == OS_KEY_ENTER || e.value == OS_KEY_SPACE || e.value == OS_KEY_ESCAPE)
                    OnCancel();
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

    void OnCloseRequest() override { OnCancel(); }

    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override {
        m_pixels = pixels;
        m_size = size;
        for (uint32_t i = 0; i < DIAG_TESTS; ++i) {
            char label[128];
            StrWideToUtf8(label, DiagTestLabel(i), sizeof(label));
            const int32_t y = 10 + 10 * int32_t(i);
            OsWindowDrawText(this, m_font, 0x000000, UnitRect(10, y, 130, 8), 0, label, nullptr);
            OsWindowDrawText(this, m_font, 0x000000, UnitRect(140, y, 170, 8), 0, m_results[i], nullptr);
        }
        PaintButton();
        m_pixels = nullptr;
    }

    const char* ButtonText() const {
        return m_state == DIAG_STATE_RUNNING     ? "&Cancel"
               : m_state == DIAG_STATE_CANCELING ? "Canceling"
                                                 : "&View results";
    }

    bool Inside(int32_t x, int32_t y) const {
        return x >= BUTTON.left && x < BUTTON.right && y >= BUTTON.top && y < BUTTON.bottom;
    }

    // Cancel while running, open the results when done, nothing while canceling.
    void OnCancel() {
        if (m_state == DIAG_STATE_RUNNING) {
            DiagTestsCancel();
            m_state = DIAG_STATE_CANCELING;
        } else if (m_state == DIAG_STATE_DONE) {
            End(1);
        }
        m_dirty = true;
    }

    void End(int result) {
        m_result = result;
        m_ended = true;
    }

    void Fill(const OsRect& r, uint8_t grey) {
        const int32_t dpi = int32_t(OsWindowGetDpi(this));
        for (int32_t y = r.top * dpi / 96; y < r.bottom * dpi / 96 && y < int32_t(m_size.height); ++y)
            for (int32_t x = r.left * dpi / 96; x < r.right * dpi / 96 && x < int32_t(m_size.width); ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    m_pixels[(size_t(y) * m_size.width + size_t(x)) * 3 + c] = grey;
    }

    void PaintButton() {
        Fill(BUTTON, 0x40);
        Fill({BUTTON.left + 1, BUTTON.top + 1, BUTTON.right - 1, BUTTON.bottom - 1}, m_pressed ? 0xC0 : 0xE0);
        const char* text = m_state == DIAG_STATE_RUNNING     ? "Cancel"
                           : m_state == DIAG_STATE_CANCELING ? "Canceling"
                                                             : "View results";
        const uint32_t colour = m_state == DIAG_STATE_CANCELING ? 0x808080 : 0x000000;
        OsWindowDrawText(this, m_font, colour, BUTTON, OS_TEXT_CENTER | OS_TEXT_VCENTER, text, nullptr);
        if (m_state == DIAG_STATE_DONE) {
            // Focused: a dotted rectangle inside the edge.
            const OsRect f = {BUTTON.left + 3, BUTTON.top + 3, BUTTON.right - 3, BUTTON.bottom - 3};
            for (int32_t x = f.left; x < f.right; x += 2) {
                Fill({x, f.top, x + 1, f.top + 1}, 0);
                Fill({x, f.bottom - 1, x + 1, f.bottom}, 0);
            }
        }
    }

    uint32_t m_state = DIAG_STATE_RUNNING;
    const char* m_results[DIAG_TESTS] = {"", "", "", "", "", ""};
    bool m_pressed = false;
    bool m_dirty = true;
    bool m_ended = false;
    int m_result = 0;
    uint32_t m_font = 0;
    uint8_t* m_pixels = nullptr;
    OsWindowSize m_size = {0, 0};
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
    if (!OsWindowCreate(&dlg, AppGetProductName(), uint32_t(diagdlg::UnitX(190)),
                        uint32_t(diagdlg::UnitY(100)), false)) {
        // Without a display the tests still run and write their log; nobody asks to see it.
        LogMsg(LOG_ERROR, "Diag: no window for the dialog; running the tests without it");
        OsWindowDestroy(&dlg);
        DiagRunHeadless(logPath, config);
        return 0;
    }
    dlg.m_font = OsWindowAddFont(&dlg, -11, false, false);
    diagdlg::Poster poster = {OsWindowGetHandle(&dlg)};
    int result = 0;
    if (DiagTestsStart(logPath, config, {diagdlg::PostRow, diagdlg::PostFinished, &poster})) {
        while (!dlg.m_ended && OsWindowPump(true)) {
        }
        result = dlg.m_result;
    }
    DiagTestsStop();
    OsWindowDestroy(&dlg);
    if (result >= 1) {
        // The viewer is another program: it is handed the file's name as the system spells it.
        char native[1024];
        if (OsPathToNative(logPath, native, sizeof(native)))
            UrlOpenA(native);
        else
            LogMsg(LOG_ERROR, "Diag: the log's path does not fit the system's; it is not opened");
    }
    return result;
}

int DiagRun(const char16_t* logPath) {
    return DiagRunDialog(logPath, DiagDefaultConfig());
}
