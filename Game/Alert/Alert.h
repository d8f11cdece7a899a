// The alert box: a modal message in a plain dialog window beside the game's window, for what must
// be said while the game's own interface cannot be used (graphics driver problems, a restart after
// a graphics option change). Its texts are embedded texts, so it works before the game's text
// files are there. The caller's thread waits in the window pump until the box is closed.
#pragma once

#include "Base/Os/Exe/OsDialogFocus.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Rtl/Array.h"
#include "Game/Alert/AlertCtl.h"

#include <cstdint>

constexpr uint32_t ALERT_WIDTH = 600;
constexpr uint32_t ALERT_HEIGHT = 200;
constexpr uint32_t ALERT_HOVER_MS = 500;
// Embedded texts of the box.
constexpr uint32_t ALERT_TEXT_TITLE = 52;
constexpr uint32_t ALERT_TEXT_YES = 53;
constexpr uint32_t ALERT_TEXT_NO = 54;
constexpr uint32_t ALERT_TEXT_OK = 55;
// Control ids, which are also the commands.
constexpr uint32_t ALERT_CMD_LINK = 1;
constexpr uint32_t ALERT_CMD_OK = 2;  // AlertAsk's first button too
constexpr uint32_t ALERT_CMD_NO = 3;

class AlertDialog : public OsWindow {
public:
    enum Kind : uint32_t { ALERT_SHOW, ALERT_ASK };
    enum FocusMove : uint32_t {
        FOCUS_KEEP = OS_DIALOG_FOCUS_KEEP,
        FOCUS_NEXT = OS_DIALOG_FOCUS_NEXT,
        FOCUS_PREV = OS_DIALOG_FOCUS_PREV
    };

    AlertDialog(Kind kind, uint32_t pageId);
    ~AlertDialog() override;
    AlertDialog(const AlertDialog&) = delete;
    AlertDialog& operator=(const AlertDialog&) = delete;

    // Builds the controls of the kind's layout (detail only for AlertAsk) and gives the first
    // focus. Works without a window, for tests that feed input records themselves.
    void Build(const char* message, const char* detail);
    // Creates the window and its fonts; false when no window can be made.
    bool Open();
    // Pumps the window until a command closed the box, its window is gone or no dialog window is
    // left.
    void Wait();

    void OnIdle() override;
    void OnInput(const OsInputEvent& event) override;
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override;
    void OnCloseRequest() override;
    virtual void OnCommand(uint32_t id);

    void MoveFocus(FocusMove move);
    // Draws every control onto a surface of the given pixel size (the window's paint does this).
    void Paint(uint8_t* pixels, uint32_t width, uint32_t height);
    AlertCtl* Find(uint32_t id) const;

    TArray<AlertCtl*> m_controls;
    uint32_t m_dirty = 1;
    uint32_t m_pageId;
    uint32_t m_done = 0;
    uint32_t m_result = 0;
    Kind m_kind;
    bool m_windowOpen = false;
    bool m_shift = false;
    uint32_t m_timerRunning = 0;
    uint32_t m_fonts[ALERT_FONTS] = {};

private:
    AlertCtl* TopAt(int32_t x, int32_t y) const;
    AlertCtl* FindFlags(uint32_t mask) const;
    void Press(AlertCtl* control);
    void Release(AlertCtl* control);
    void StopHoverTimer();
    void Hover(int32_t x, int32_t y);
};

// One button and the link; returns when the box is closed.
void AlertShow(const char* message, uint32_t pageId);
// Two buttons and the link: 1 when the first was chosen, else 0 (the second, or the window gone).
uint32_t AlertAsk(const char* message, const char* detail, uint32_t pageId);

// Callers' tests answer here instead of a window (null: the window). The answer is AlertAsk's.
using AlertAnswerProc = uint32_t (*)(const char* message, const char* detail, uint32_t pageId);
void AlertSetAnswerHook(AlertAnswerProc hook);
