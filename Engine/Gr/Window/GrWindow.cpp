#include "Engine/Gr/Window/GrWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Ime/Ime.h"
#include "Base/Os/Input/OsInput.h"
#include "Base/Os/Input/OsMsg.h"

#include <algorithm>
#include <cstring>

namespace GrWindowDetail {

uint32_t s_visible = 0;
uint32_t s_exposures = 0;

constexpr uint32_t SIZE_MINIMIZED_ = 1;
constexpr uint32_t SIZE_MAXIMIZED_ = 2;
constexpr uint32_t VK_SHIFT_ = 0x10;
constexpr uint32_t KEY_RETURN = 13;

uint32_t Win32WindowProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void* param);

class CDeviceWindow final : public CGrWindow {
public:
    CDeviceWindow(uint32_t flags, GrWindowEventProc proc, void* context)
        : m_flags(flags), m_proc(proc), m_context(context) {
        ++s_visible;
    }

    bool Open(const char* title) {
        m_window = OsMsgCreateWindow(title, 0, 0, 1024, 768, Win32WindowProc, this);
        if (!m_window)
            return false;
        int32_t area[4];
        if (OsMsgGetWorkArea(m_window, area))
            Move(area[0], area[1], area[2] - area[0], area[3] - area[1]);
        ImeAttachWindow(m_window);
        OsInputRegisterRawMouse();
        OsMsgGetFrameInsets(m_window, m_insets);
        m_dpi = OsMsgGetWindowDpi(m_window);
        // The queue's readers start from the window's DPI.
        OsInputPushRecord(OsInputRec{m_window, WM_DPICHANGED, m_dpi | (m_dpi << 16), 0, nullptr});
        return true;
    }

    // Slot 0. The window's WM_DESTROY frees this object, so nothing of it is touched after.
    void Destroy() override {
        DestroyCursor();
        HOsWnd window = m_window;
        OsMsgFreeWindow(window);
    }
    void* GetWindow() override { return m_window; }
    void* GetMonitor() override {
        int32_t area[4];
        return OsMsgGetWorkArea(m_window, area) ? reinterpret_cast<void*>(uintptr_t(area[0] + 1)) : nullptr;
    }
    bool IsIconic() override { return OsMsgIsMinimized(m_window); }
    void GetClientRect(GrWinRect* rect) override {
        if (m_mode == 0) {
            *rect = GrWinRect{0, 0, int32_t(m_fullWidth), int32_t(m_fullHeight)};
            return;
        }
        int32_t x = 0, y = 0, width = 0, height = 0;
        if (OsMsgGetSystemId(m_window) && OsMsgClientToScreen(m_window, &x, &y) &&
            OsMsgGetClientSize(m_window, &width, &height)) {
            *rect = GrWinRect{x, y, x + width, y + height};
            return;
        }
        *rect = m_client;
    }
    // The client rectangle the window takes for a requested one: borderless styles cover the
    // display's work area (1) or the whole display (2); a framed window is held inside the work
    // area, its caption (the top frame inset) kept below the work area's top.
    // The client rectangle the window takes for a requested one. A borderless style covers the
    // display's work area (1) or the whole display (2) when it is chosen (the keep-position
    // placement); a size a person gives the window afterwards, or the size it was last left at,
    // stays. A framed window is no larger than the work area and is held inside it, its caption
    // (the top frame inset) kept below the work area's top.
    void CalcRect(GrWinRect* out, const GrWinRect& client, bool keepPosition) override {
        int32_t work[4], full[4];
        const bool monitor = OsMsgGetWorkArea(m_window, work) && OsMsgGetDisplayArea(m_window, full);
        if (!monitor) {
            // No display to ask: the full-screen size stands for both.
            full[0] = full[1] = 0;
            full[2] = int32_t(m_fullWidth);
            full[3] = int32_t(m_fullHeight);
            std::memcpy(work, full, sizeof(work));
        }
        if (m_style == 1 || m_style == 2) {
            const int32_t* area = m_style == 1 ? work : full;
            *out = keepPosition ? GrWinRect{area[0], area[1], area[2], area[3]} : client;
            return;
        }
        const int32_t t = m_parent ? 0 : m_insets[1];
        const int32_t width = std::min(client.right - client.left, work[2] - work[0]);
        const int32_t height = std::min(client.bottom - client.top, work[3] - work[1] - t);
        int32_t x = client.left, y = client.top;
        if (keepPosition) {
            x = work[0];
            y = work[1] + t;
        } else {
            if (monitor)
                x = std::clamp(x, work[0] + t - width, std::max(work[0] + t - width, work[2] - t));
            y = std::clamp(y, work[1] + t, std::max(work[1] + t, work[3]));
        }
        // Without a frame (no window manager) the caption's allowance is 0 and keeps nothing of a
        // window at the work area's edge in sight: one that would lie wholly outside it comes to
        // its corner.
        if (x >= work[2] || y >= work[3] || x + width <= work[0] || y + height <= work[1]) {
            x = work[0];
            y = work[1] + t;
        }
        *out = GrWinRect{x, y, x + width, y + height};
    }
    void SetSize(uint32_t width, uint32_t height) override {
        m_fullWidth = width;
        m_fullHeight = height;
    }
    void SetMode(uint32_t mode, uint32_t style, void* parent) override {
        ASSERT(mode < 3);
        if ((m_mode == 1) != (mode == 1))
            s_visible += mode == 1 ? uint32_t(-1) : 1u;
        m_mode = mode;
        m_style = style;
        m_parent = parent;
        if (mode == 0)
            OsMsgSetWindowStyle(m_window, OS_WND_FULLSCREEN);
        else if (mode == 2)
            OsMsgSetWindowStyle(m_window, style == 1   ? OS_WND_BORDERLESS
                                          : style == 2 ? OS_WND_BORDERLESS_FULL
                                                       : OS_WND_FRAMED);
    }
    void Move(int32_t x, int32_t y, int32_t width, int32_t height) override {
        m_client = GrWinRect{x, y, x + width, y + height};
        OsMsgMoveWindow(m_window, x, y, width, height);
    }
    void SetTitle(const char* title) override { OsMsgSetWindowTitle(m_window, title); }
    void Show() override { OsMsgShowWindow(m_window, m_mode != 1); }
    void DestroyCursor() override {
        if (m_hasCursor)
            OsMsgSetWindowCursor(m_window, nullptr, 0, 0);
        m_hasCursor = false;
    }
    bool SetCursor(uint32_t format, const void* colorBits, const uint8_t* alpha, int32_t hotX,
                   int32_t hotY) override {
        uint32_t argb[32 * 32];
        if (!GrWindowCursorPixels(format, colorBits, alpha, argb))
            return false;
        m_hasCursor = OsMsgSetWindowCursor(m_window, argb, hotX, hotY);
        return m_hasCursor;
    }

    uint32_t Proc(uint32_t message, uint32_t wParam, uint32_t lParam);
    uint32_t Mode() const { return m_mode; }
    uint32_t Dpi() const { return m_dpi; }

private:
    void Event(uint32_t event, int32_t a, int32_t b) {
        if (m_proc)
            m_proc(GrWindowEvent{event, a, b}, m_context);
    }
    // To the input hook unless hidden; true when the hook consumed the message.
    bool Hook(uint32_t message, uint32_t wParam, uint32_t lParam) {
        return m_mode != 1 && OsInputOnMessage(m_window, message, wParam, lParam) != 0;
    }

    uint32_t m_flags;
    GrWindowEventProc m_proc;
    void* m_context;
    HOsWnd m_window = nullptr;
    uint32_t m_mode = 2;
    uint32_t m_style = 0;
    void* m_parent = nullptr;
    uint32_t m_fullWidth = 0;
    int32_t m_insets[4] = {};  // left, top, right, bottom of the frame
    uint32_t m_fullHeight = 0;
    GrWinRect m_client{0, 0, 1024, 768};
    uint32_t m_dpi = 96;
    bool m_hasCursor = false;
    bool m_stickySaved = false;
    uint32_t m_sticky = 0;
};

uint32_t CDeviceWindow::Proc(uint32_t message, uint32_t wParam, uint32_t lParam) {
    switch (message) {
        case WM_CREATE:
            Event(GR_WINDOW_CREATED, 0, 0);
            break;
        case WM_DESTROY: {
            if (m_mode != 1) {
                m_mode = 1;
                if (!--s_visible)
                    OsMsgPostQuit(0);
            }
            HOsWnd window = m_window;
            ImeDestroy(window);
            Event(GR_WINDOW_DESTROYED, 0, 0);
            OsMsgClipCursor(nullptr);
            delete this;
            return 0;  // the default procedure only: the hook never sees it
        }
        case WM_MOVE:
            Event(GR_WINDOW_MOVED, int16_t(lParam & 0xFFFF), int16_t(lParam >> 16));
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED_ && wParam != SIZE_MAXIMIZED_)
                Event(GR_WINDOW_SIZED, int32_t(lParam & 0xFFFF), int32_t(lParam >> 16));
            break;
        case WM_CLOSE:
            // Closing is the game's decision: the hook records it, nothing destroys the window.
            Hook(message, wParam, lParam);
            return 0;
        case WM_PAINT:
            ++s_exposures;
            break;
        case WM_ERASEBKGND:
            Hook(message, wParam, lParam);
            return 1;
        case WM_ACTIVATEAPP:
            // Five presses of Shift must not switch sticky keys on in the middle of a game.
            if (wParam) {
                m_stickySaved = OsMsgGetStickyKeys(&m_sticky);
                if (m_stickySaved && (m_sticky & OS_STICKY_KEYS_HOTKEY))
                    OsMsgSetStickyKeys(m_sticky & ~OS_STICKY_KEYS_HOTKEY);
            } else {
                if (m_stickySaved && (m_sticky & OS_STICKY_KEYS_HOTKEY))
                    OsMsgSetStickyKeys(m_sticky);
                m_stickySaved = false;
            }
            OsMsgClipCursor(wParam && m_mode == 0 ? m_window : nullptr);
            break;
        case WM_SETCURSOR:
            if (m_flags & GR_WINDOW_FLAG_OWN_CURSOR) {
                Hook(message, wParam, lParam);
                return 0;
            }
            break;
        case WM_DISPLAYCHANGE:
            Event(GR_WINDOW_DISPLAY_CHANGED, 0, 0);
            break;
        case WM_NCHITTEST:
            if (m_mode == 0) {
                Hook(message, wParam, lParam);
                return 1;
            }
            break;
        case WM_CHAR:
            if (wParam == 9)
                Event(GR_WINDOW_TAB, OsMsgIsKeyDown(VK_SHIFT_) ? 1 : 0, 0);
            break;
        case WM_SYSCHAR:
            Event(GR_WINDOW_SYSCHAR, int32_t(wParam & 0xFF), 0);
            break;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MAXIMIZE:
                    if (OsMsgIsMinimized(m_window))
                        OsMsgRestoreWindow(m_window);
                    Hook(message, wParam, lParam);
                    Event(GR_WINDOW_GO_FULLSCREEN, 0, 0);
                    return 0;
                case SC_KEYMENU:
                    // No system menu opens on Alt; Alt+Enter switches modes, not in hidden mode.
                    Hook(message, wParam, lParam);
                    if (lParam == KEY_RETURN && m_mode == 2)
                        Event(GR_WINDOW_GO_FULLSCREEN, 0, 0);
                    else if (lParam == KEY_RETURN && m_mode == 0)
                        Event(GR_WINDOW_GO_WINDOWED, 0, 0);
                    return 0;
                default:
                    break;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            // Touch arrives as touch input of its own; its mouse copies go to the default procedure.
            if ((OsMsgGetMessageExtraInfo() & OS_MSG_SIGNATURE_MASK) == OS_MSG_TOUCH_SIGNATURE)
                return 0;
            break;
        case WM_DPICHANGED: {
            const uint32_t x = wParam & 0xFFFF, y = wParam >> 16;
            m_dpi = x < y ? x : y;
            int32_t rect[4];
            if (OsMsgGetDpiRect(lParam, rect))
                OsMsgMoveWindow(m_window, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
            break;
        }
        default:
            break;
    }
    Hook(message, wParam, lParam);
    return 0;
}

uint32_t Win32WindowProc(HOsWnd, uint32_t message, uint32_t wParam, uint32_t lParam, void* param) {
    const uint32_t precision = OsSetFpuPrecision(0);
    const uint32_t result = static_cast<CDeviceWindow*>(param)->Proc(message, wParam, lParam);
    OsSetFpuPrecision(precision);
    return result;
}

}  // namespace GrWindowDetail

bool GrWindowCursorPixels(uint32_t format, const void* colorBits, const uint8_t* alpha, uint32_t* argb) {
    if (format != 0 && format != 5)
        return false;
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        uint32_t rgb;
        if (format == 0) {
            std::memcpy(&rgb, static_cast<const uint8_t*>(colorBits) + 4 * i, 4);
            rgb &= 0xFFFFFF;
        } else {
            uint16_t p;
            std::memcpy(&p, static_cast<const uint8_t*>(colorBits) + 2 * i, 2);
            const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            rgb = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
        }
        argb[i] = alpha[i] < 0x80 ? 0 : 0xFF000000 | rgb;
    }
    return true;
}

void GrWindowCursorMask(const uint8_t* alpha, uint8_t* mask) {
    std::memset(mask, 0, 32 * 4);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            if (alpha[y * 32 + x] < 0x80)
                mask[y * 4 + x / 8] |= uint8_t(0x80 >> (x % 8));
}

CGrWindow* Win32WindowCreate(const char* title, uint32_t flags, GrWindowEventProc proc, void* context) {
    ImeInitialize();
    auto* window = new GrWindowDetail::CDeviceWindow(flags, proc, context);
    if (!window->Open(title ? title : "")) {
        --GrWindowDetail::s_visible;
        delete window;
        return nullptr;
    }
    return window;
}

uint32_t Win32WindowVisibleCount() {
    return GrWindowDetail::s_visible;
}

uint32_t Win32WindowExposureCount() {
    return GrWindowDetail::s_exposures;
}
