// The alert box's dialog: its two layouts, the keyboard and mouse handling of its controls, and the
// wait in the window pump.
#include "Game/Alert/Alert.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Url.h"
#include "Engine/Gr/Gr.h"
#include "Game/Const/Const.h"

namespace {

// Runs a modal message box on the caller's thread and returns the choice made. Run either hands
// the question to the answer hook or takes a dialog on the stack through Build, Open and Wait, in
// that order. While Wait pumps, events reach OnInput, which keeps the pressed, focused and hovered
// state as flag bits on the controls and sets m_dirty; OnIdle turns that into a redraw, which
// draws the controls in the order they were added. Press only marks a control; Release turns the
// mark into a command for OnCommand, which sets m_done and m_result.
constexpr uint32_t BACKGROUND = 0xFFECE9D8;
constexpr uint32_t INK = 0xFF000000;
constexpr uint32_t LINK = 0xFF003399;
constexpr uint32_t LINK_HOVER = 0xFFFF3300;
constexpr uint32_t URL_CHARS = 260;

AlertAnswerProc s_answerHook;

// Maps a missing embedded text to an empty string, so callers such as the title loop in Open can
// read it without a null check.
const char* Embedded(uint32_t id) {
    const char* text = ConstTxtEmbGet(id);
    return text ? text : "";
}

// The hook is asked before a dialog exists, and gets a null detail when the call comes from
// AlertShow. If Open fails, m_result still has its initial 0, so a box that could not be shown
// answers like the second button. The result is copied out before the dialog's destructor runs.
uint32_t Run(AlertDialog::Kind kind, const char* message, const char* detail, uint32_t pageId) {
    if (s_answerHook)
        return s_answerHook(message, detail, pageId);
    AlertDialog dlg(kind, pageId);
    dlg.Build(message, detail);
    if (dlg.Open())
        dlg.Wait();
    return dlg.m_result;
}

}  // namespace

AlertDialog::AlertDialog(Kind kind, uint32_t pageId) : m_pageId(pageId), m_kind(kind) {
    m_controls.SetChunk(64);
}

// The dialog owns its controls: Build stores the pointers that the factories made with new, and
// they are freed here and nowhere else.
AlertDialog::~AlertDialog() {
    for (uint32_t i = m_controls.Count(); i-- > 0;)
        delete m_controls[i];
    m_controls.Clear();
    if (m_record != 0xFFFFFFFF)
        OsWindowDestroy(this);
}

void AlertDialog::Build(const char* message, const char* detail) {
    // Zero-filled, so the link's text is an empty string if nothing is written to it.
    char url[URL_CHARS] = {};
    UrlBuildPage(m_pageId, URL_CHARS, url);
    // The background goes in first because order is depth: Paint draws forwards and TopAt searches
    // backwards, so what is added later lies on top. Controls with id 0 give no command.
    m_controls.Add(AlertCtlCreateBackground(0, {0, 0, 600, 200}, BACKGROUND));
    if (m_kind == ALERT_SHOW) {
        m_controls.Add(AlertCtlCreateText(0, {16, 16, 584, 128}, INK, ALERT_TEXT_WRAP, message));
        m_controls.Add(AlertCtlCreateButton(ALERT_CMD_OK, {262, 167, 338, 190}, BACKGROUND, INK,
                                            ALERT_BUTTON_DEFAULT, Embedded(ALERT_TEXT_OK)));
        m_controls.Add(AlertCtlCreateLink(ALERT_CMD_LINK, {16, 128, 584, 144}, LINK, LINK_HOVER,
                                          ALERT_TEXT_UNDERLINE, url));
    } else {
        m_controls.Add(AlertCtlCreateText(0, {16, 16, 584, 96}, INK, ALERT_TEXT_WRAP, message));
        m_controls.Add(AlertCtlCreateText(0, {16, 128, 584, 144}, INK, ALERT_TEXT_WRAP, detail));
        // The two buttons are 76 units wide with a gap of 8, and lie evenly about the middle of
        // the 600 unit box: 220 on the left and 600 - 380 = 220 on the right.
        m_controls.Add(AlertCtlCreateButton(ALERT_CMD_OK, {220, 167, 296, 190}, BACKGROUND, INK,
                                            ALERT_BUTTON_DEFAULT, Embedded(ALERT_TEXT_YES)));
        m_controls.Add(AlertCtlCreateButton(ALERT_CMD_NO, {304, 167, 380, 190}, BACKGROUND, INK,
                                            ALERT_BUTTON_PLAIN, Embedded(ALERT_TEXT_NO)));
        m_controls.Add(AlertCtlCreateLink(ALERT_CMD_LINK, {16, 96, 584, 128}, LINK, LINK_HOVER,
                                          ALERT_TEXT_UNDERLINE, url));
    }
    // Must come after the last Add, since it works on the controls already in the array.
    MoveFocus(FOCUS_KEEP);
}

bool AlertDialog::Open() {
    // At most 127 characters are copied, so the last element keeps the zero that ends the title.
    // The cast through uint8_t stops a byte such as 0xE9 from being sign-extended to 0xFFE9.
    char16_t title[128] = {};
    const char* utf8 = Embedded(ALERT_TEXT_TITLE);
    // The embedded titles are Latin text; wider characters would need a full UTF-8 decode.
    for (uint32_t i = 0; utf8[i] && i + 1 < 128; ++i)
        title[i] = char16_t(uint8_t(utf8[i]));
    m_windowOpen = OsWindowCreate(this, title, ALERT_WIDTH, ALERT_HEIGHT, true);
    if (!m_windowOpen) {
        LogMsg(LOG_ERROR, "Alert: no window for the message");
        return false;
    }
    // The table is laid out by height, then style, and AlertFontIndex computes the same index from
    // a text format: style 1 is its bold column and style 2 its underline column. Change the two
    // together.
    for (uint32_t row = 0; row < ALERT_FONT_HEIGHTS; ++row) {
        for (uint32_t style = 0; style < ALERT_FONT_STYLES; ++style)
            m_fonts[row * ALERT_FONT_STYLES + style] =
                OsWindowAddFont(this, ALERT_FONT_HEIGHT[row], style == 1, style == 2);
    }
    m_dirty = 1;
    return true;
}

void AlertDialog::Wait() {
    // The box's own window may go while other dialog windows stay (closed from outside): that ends
    // the wait as surely as a command does.
    while (!m_done) {
        // Checked before each pump, so a window that went away during the last one ends the wait
        // at once. Leaving by either break keeps whatever m_result holds, which is 0 unless a
        // command set it.
        if (!OsWindowGetHandle(this))
            break;
        if (!OsWindowPump(true))
            break;
    }
}

void AlertDialog::OnIdle() {
    if (!m_dirty)
        return;
    // Cleared before the redraw, so a change made while it runs sets the flag again and gets its
    // own redraw at the next idle.
    m_dirty = 0;
    OsWindowRedraw(this);
}

void AlertDialog::OnPaint(uint8_t* pixels, const OsWindowSize& size) {
    Paint(pixels, size.width, size.height);
}

void AlertDialog::Paint(uint8_t* pixels, uint32_t width, uint32_t height) {
    // Without an open window the surface carries a null window: shapes are still drawn, but text
    // and the link's focus rectangle are left out.
    AlertSurface surface = {pixels, width, height, ALERT_WIDTH, ALERT_HEIGHT, m_windowOpen ? this : nullptr,
                            m_fonts};
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->Draw(surface);
}

// Sets neither m_done nor m_result, so Wait ends through its handle check or the pump's result,
// and the answer stays 0.
void AlertDialog::OnCloseRequest() {
    OsWindowClose(this);
}

void AlertDialog::OnCommand(uint32_t id) {
    switch (id) {
        // Following the link leaves m_done alone, so the box stays open and still waits for a
        // button.
        case ALERT_CMD_LINK:
            // The page opens in front of the game, not behind its window.
            if (GrDeviceIsCreated())
                OsWindowMinimize(reinterpret_cast<HOsWnd>(GrDeviceGetWindow(nullptr)));
            UrlOpen(m_pageId);
            return;
        case ALERT_CMD_OK:
        case ALERT_CMD_NO:
            // The one-button layout has no second button, so this command is ignored there even if
            // something sends it.
            if (id == ALERT_CMD_NO && m_kind != ALERT_ASK)
                return;
            OsWindowClose(this);
            m_done = 1;
            m_result = id == ALERT_CMD_OK ? 1 : 0;
            return;
        default:
            return;
    }
}

// Returns the first match in adding order. The background and the texts share id 0, so Find(0)
// gives the background.
AlertCtl* AlertDialog::Find(uint32_t id) const {
    for (uint32_t i = 0; i < m_controls.Count(); ++i) {
        if (m_controls[i]->m_id == id)
            return m_controls[i];
    }
    return nullptr;
}

// Searches from the last control added to the first, so a button wins over the background beneath
// it.
AlertCtl* AlertDialog::TopAt(int32_t x, int32_t y) const {
    for (uint32_t i = m_controls.Count(); i-- > 0;) {
        if (m_controls[i]->Contains(x, y))
            return m_controls[i];
    }
    return nullptr;
}

// A control matches only if it has every bit of the mask; the first in adding order is returned,
// or null.
AlertCtl* AlertDialog::FindFlags(uint32_t mask) const {
    for (uint32_t i = 0; i < m_controls.Count(); ++i) {
        if ((m_controls[i]->m_flags & mask) == mask)
            return m_controls[i];
    }
    return nullptr;
}

void AlertDialog::Press(AlertCtl* control) {
    if (!control)
        return;
    control->m_flags |= ALERT_FLAG_PRESSED;
    m_dirty = 1;
}

// A command is given only if the control passed in is itself pressed. Pressing on one button and
// letting go over another therefore clears the mark and does nothing. Id 0 doubles as no command,
// which makes clicks on the background or a text harmless.
void AlertDialog::Release(AlertCtl* control) {
    // A command may close the box; the flags are cleared first so that nothing it does sees a
    // pressed control.
    const uint32_t command = control && (control->m_flags & ALERT_FLAG_PRESSED) ? control->m_id : 0;
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->m_flags &= ~ALERT_FLAG_PRESSED;
    m_dirty = 1;
    if (command)
        OnCommand(command);
}

void AlertDialog::StopHoverTimer() {
    if (m_timerRunning && m_windowOpen)
        OsWindowStopTimer(this);
    // Cleared even without a window, so the state stays right when input is fed to a dialog that
    // was never opened.
    m_timerRunning = 0;
}

void AlertDialog::Hover(int32_t x, int32_t y) {
    AlertCtl* hovered = FindFlags(ALERT_FLAG_HOVERED);
    AlertCtl* under = TopAt(x, y);
    // The background and the texts do not set ALERT_FLAG_HOVER, so the pointer over them counts as
    // over nothing.
    if (under && !(under->m_flags & ALERT_FLAG_HOVER))
        under = nullptr;
    // Movement within the same control ends here, so it neither restarts the timer nor causes a
    // redraw.
    if (hovered == under)
        return;
    if (hovered)
        hovered->m_flags &= ~ALERT_FLAG_HOVERED;
    if (under) {
        under->m_flags |= ALERT_FLAG_HOVERED;
        if (m_windowOpen)
            OsWindowStartTimer(this, ALERT_HOVER_MS);
        m_timerRunning = 1;
    } else {
        StopHoverTimer();
    }
    m_dirty = 1;
}

void AlertDialog::OnInput(const OsInputEvent& e) {
    switch (e.kind) {
        case OS_INPUT_KEY_DOWN: {
            if (e.value == OS_KEY_SHIFT) {
                m_shift = true;
                return;
            }
            switch (e.value) {
                case OS_KEY_ENTER: {
                    // Keys and mouse presses stop the timer first; otherwise a pending hover could
                    // move the focus after the user had acted.
                    StopHoverTimer();
                    // Enter prefers the focused control and falls back to the framed one, while
                    // Space below acts on the focused control only. The command itself waits for
                    // the key to come up.
                    AlertCtl* target = FindFlags(ALERT_FLAG_FOCUSED | ALERT_FLAG_ACTIVATE);
                    Press(target ? target : FindFlags(ALERT_FLAG_FRAMED | ALERT_FLAG_ACTIVATE));
                    return;
                }
                case OS_KEY_SPACE:
                    StopHoverTimer();
                    Press(FindFlags(ALERT_FLAG_FOCUSED | ALERT_FLAG_ACTIVATE));
                    return;
                case OS_KEY_TAB:
                case OS_KEY_DOWN:
                case OS_KEY_LEFT:
                case OS_KEY_RIGHT:
                case OS_KEY_UP: {
                    StopHoverTimer();
                    // Focus stays put while a control is held down, so the press and its release
                    // concern the same control.
                    if (FindFlags(ALERT_FLAG_PRESSED))
                        return;
                    const bool shift = m_shift || OsInputIsModifierDown(OS_KEY_SHIFT);
                    const bool back =
                        (e.value == OS_KEY_TAB && shift) || e.value == OS_KEY_LEFT || e.value == OS_KEY_UP;
                    MoveFocus(back ? FOCUS_PREV : FOCUS_NEXT);
                    return;
                }
                default:
                    return;
            }
        }
        case OS_INPUT_KEY_UP:
            if (e.value == OS_KEY_SHIFT)
                m_shift = false;
            else if (e.value == OS_KEY_ENTER || e.value == OS_KEY_SPACE)
                Release(FindFlags(ALERT_FLAG_PRESSED | ALERT_FLAG_ACTIVATE));
            return;
        case OS_INPUT_KILL_FOCUS:
            // The key-up for Shift may go to another window once focus is lost, which would leave
            // Shift stuck and make Tab run backwards.
            m_shift = false;
            return;
        case OS_INPUT_BUTTON_DOWN:
            StopHoverTimer();
            Press(TopAt(e.x, e.y));
            return;
        case OS_INPUT_MOUSE_MOVE:
            Hover(e.x, e.y);
            return;
        case OS_INPUT_BUTTON_UP:
            Release(TopAt(e.x, e.y));
            return;
        // The pointer has rested on one control for ALERT_HOVER_MS, so the focus moves to it. The
        // old focus bit is cleared first, as only one control may hold it.
        case OS_INPUT_TIMER: {
            StopHoverTimer();
            AlertCtl* hovered = FindFlags(ALERT_FLAG_HOVERED);
            if (hovered && !(hovered->m_flags & ALERT_FLAG_FOCUSED)) {
                if (AlertCtl* focused = FindFlags(ALERT_FLAG_FOCUSED))
                    focused->m_flags &= ~ALERT_FLAG_FOCUSED;
                hovered->m_flags |= ALERT_FLAG_FOCUSED;
                m_dirty = 1;
            }
            return;
        }
        default:
            return;
    }
}

void AlertDialog::MoveFocus(FocusMove move) {
    // Tells the shared focus routine which of this box's flag bits plays which part. The cast of
    // move works because FocusMove takes its values from the OS_DIALOG_FOCUS constants.
    static constexpr OsDialogFocusBits bits = {ALERT_FLAG_TABSTOP, ALERT_FLAG_DEFAULT, ALERT_FLAG_FOCUSED,
                                               ALERT_FLAG_FRAMED, ALERT_FLAG_ACTIVATE};
    OsDialogMoveFocus(m_controls, bits, OsDialogFocusMove(move), static_cast<AlertCtl*>(nullptr));
    m_dirty = 1;
}

void AlertShow(const char* message, uint32_t pageId) {
    Run(AlertDialog::ALERT_SHOW, message, nullptr, pageId);
}

uint32_t AlertAsk(const char* message, const char* detail, uint32_t pageId) {
    return Run(AlertDialog::ALERT_ASK, message, detail, pageId);
}

void AlertSetAnswerHook(AlertAnswerProc hook) {
    s_answerHook = hook;
}
