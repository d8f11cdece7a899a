// The graphics core's device window as the back end drives it: the window layer's object behind
// the back end's window interface, its events passed on under the back end's numbers.
#include "Engine/Gr/Gles3/GlInt.h"

#include "Base/Os/Input/OsMsg.h"
#include "Engine/Gr/Window/GrWindow.h"

namespace GlDeviceWindowDetail {

// Adapts the window layer's object to the interface the device uses and hands its events to the
// device's callback. Each instance lives on the heap and deletes itself, either in Destroy or in
// OnEvent when the system takes the window away, so a holder must drop its pointer once the
// destruction event arrives. With no window behind it, the queries give null, false or zeros and
// the commands do nothing.
class CGlDeviceWindow final : public IGrDeviceWindow {
public:
    CGlDeviceWindow(GlWindowEventProc proc, void* context) : m_proc(proc), m_context(context) {}

    bool Open(const char* title, uint32_t flags) {
        // The object itself is the event parameter, so it must stay at one address for as long as
        // the window exists.
        m_window = Win32WindowCreate(title, flags, &OnEvent, this);
        return m_window != nullptr;
    }
    void Destroy() override {
        // Set before the window is destroyed, because the destruction event arrives during that
        // call and OnEvent would otherwise delete the object that is still running here.
        m_destroying = true;
        if (m_window)
            m_window->Destroy();  // its destruction event reaches the device first
        delete this;
    }
    void* Handle() override { return m_window ? m_window->GetWindow() : nullptr; }
    void* Monitor() override { return m_window ? m_window->GetMonitor() : nullptr; }
    bool IsMinimized() override { return m_window && m_window->IsIconic(); }
    void GetClientRect(int32_t rect[4]) override {
        GrWinRect r{0, 0, 0, 0};
        if (m_window)
            m_window->GetClientRect(&r);
        rect[0] = r.left, rect[1] = r.top, rect[2] = r.right, rect[3] = r.bottom;
    }
    // Replaces the caller's rectangle in place; without a window it is left as it was.
    void FitRect(int32_t rect[4], bool fit) override {
        if (!m_window)
            return;
        GrWinRect out;
        m_window->CalcRect(&out, GrWinRect{rect[0], rect[1], rect[2], rect[3]}, fit);
        rect[0] = out.left, rect[1] = out.top, rect[2] = out.right, rect[3] = out.bottom;
    }
    void ApplyMode(uint32_t mode, uint32_t style, void* parent) override {
        if (!m_window)
            return;
        if (mode == GR_MODE_FULLSCREEN) {
            // Full screen keeps the display's own mode: the client is the whole screen.
            uint32_t width = 0, height = 0;
            OsMsgGetScreenSize(&width, &height);
            // The size is given before the mode is set, so that the switch to full screen already
            // finds the screen's size.
            m_window->SetSize(width, height);
        }
        m_window->SetMode(mode, style, parent);
    }
    void MoveSize(int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (m_window)
            m_window->Move(x, y, width, height);
    }
    void SetTitle(const char* title) override {
        if (m_window)
            m_window->SetTitle(title);
    }
    void Show() override {
        if (m_window)
            m_window->Show();
    }
    void HideCursor() override {
        if (m_window)
            m_window->DestroyCursor();
    }
    void SetCursor(const uint32_t* colors, const uint8_t* alpha, int32_t hotX, int32_t hotY) override {
        if (m_window)
            m_window->SetCursor(0, colors, alpha, hotX, hotY);
    }

private:
    ~CGlDeviceWindow() = default;

    // Translates event numbers and ignores those the device has no use for.
    static void OnEvent(const GrWindowEvent& event, void* param) {
        auto* self = static_cast<CGlDeviceWindow*>(param);
        switch (event.event) {
            case GR_WINDOW_DESTROYED:
                // Cleared before the device is told, so that calls made from its callback, or the
                // rest of Destroy, cannot reach a window that is gone.
                self->m_window = nullptr;
                self->m_proc(GR_WINDOW_EVENT_DESTROYED, 0, 0, self->m_context);
                // A window the system destroyed takes its wrapper with it.
                if (!self->m_destroying)
                    delete self;
                break;
            case GR_WINDOW_MOVED:
                self->m_proc(GR_WINDOW_EVENT_MOVED, event.a, event.b, self->m_context);
                break;
            case GR_WINDOW_SIZED:
                self->m_proc(GR_WINDOW_EVENT_RESIZED, event.a, event.b, self->m_context);
                break;
            case GR_WINDOW_DISPLAY_CHANGED:
                self->m_proc(GR_WINDOW_EVENT_DISPLAY_CHANGED, 0, 0, self->m_context);
                break;
            default:
                break;
        }
    }

    GlWindowEventProc m_proc;
    void* m_context;
    CGrWindow* m_window = nullptr;
    bool m_destroying = false;
};

}  // namespace GlDeviceWindowDetail

// Returns null when the window cannot be opened. Destroy then has no window to close and simply
// frees the wrapper, whose destructor is private. A null title becomes an empty one.
IGrDeviceWindow* GlDevDeviceWindowCreate(const char* title, uint32_t flags, GlWindowEventProc proc,
                                         void* context) {
    auto* window = new GlDeviceWindowDetail::CGlDeviceWindow(proc, context);
    if (!window->Open(title ? title : "", flags)) {
        window->Destroy();
        return nullptr;
    }
    return window;
}

// Tells whether the device can draw into a real window. The output is 0 unless a native window is
// found, and RecreateSurface relies on that to mark its surface as offscreen. A null window is
// accepted and gives false.
bool GlDevNativeWindow(IGrDeviceWindow* window, uint64_t* nativeWindow) {
    *nativeWindow = 0;
    void* connection = nullptr;
    void* handle = window ? window->Handle() : nullptr;
    // A window surface needs the display to live on the window's own window system.
    return handle && GlBindNativeDisplay() &&
           OsMsgGetNativeWindow(static_cast<HOsWnd>(handle), &connection, nativeWindow) && *nativeWindow;
}
