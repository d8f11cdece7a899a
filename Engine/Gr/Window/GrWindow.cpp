// The least form of the device window: an object that keeps the window's mode, placement, title
// and cursor and reports creation, destruction, moves and sizes to its creator, without an OS
// window behind it. The handle it gives out is the object itself.
#include "Engine/Gr/Window/GrWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace GrWindowDetail {

uint32_t s_visible = 0;

class CLeastWindow final : public CGrWindow {
public:
    CLeastWindow(uint32_t flags, GrWindowEventProc proc, void* context)
        : m_flags(flags), m_proc(proc), m_context(context) {
        ++s_visible;
    }
    void Created() { Event(GR_WINDOW_CREATED, 0, 0); }

    void Destroy() override {
        DestroyCursor();
        if (m_mode != 1)
            --s_visible;
        m_mode = 1;
        Event(GR_WINDOW_DESTROYED, 0, 0);
        delete this;
    }
    void* GetWindow() override { return this; }
    void* GetMonitor() override { return &s_visible; }
    bool IsIconic() override { return false; }
    void GetClientRect(GrWinRect* rect) override {
        if (m_mode == 0)
            *rect = GrWinRect{0, 0, int32_t(m_fullWidth), int32_t(m_fullHeight)};
        else
            *rect = m_client;
    }
    void CalcRect(GrWinRect* out, const GrWinRect& client, bool) override { *out = client; }
    void SetSize(uint32_t width, uint32_t height) override {
        m_fullWidth = width;
        m_fullHeight = height;
    }
    void SetMode(uint32_t mode, uint32_t style, void* parent) override {
        ASSERT(mode < 3);
        if ((m_mode == 1) != (mode == 1))
            s_visible += mode == 1 ? uint32_t(-1) : 1;
        m_mode = mode;
        m_style = style;
        m_parent = parent;
    }
    void Move(int32_t x, int32_t y, int32_t width, int32_t height) override {
        const GrWinRect was = m_client;
        m_client = GrWinRect{x, y, x + width, y + height};
        if (was.left != x || was.top != y)
            Event(GR_WINDOW_MOVED, x, y);
        if (was.right - was.left != width || was.bottom - was.top != height)
            Event(GR_WINDOW_SIZED, width, height);
    }
    void SetTitle(const char* title) override { StrCopyA(m_title, title, sizeof(m_title)); }
    void Show() override {}
    void DestroyCursor() override { m_hasCursor = false; }
    bool SetCursor(uint32_t format, const void*, const uint8_t*, int32_t, int32_t) override {
        if (format != 0 && format != 5)
            return false;
        m_hasCursor = true;
        return true;
    }

private:
    void Event(uint32_t event, int32_t a, int32_t b) {
        if (m_proc)
            m_proc(GrWindowEvent{event, a, b}, m_context);
    }

    uint32_t m_flags;
    GrWindowEventProc m_proc;
    void* m_context;
    uint32_t m_mode = 2;
    uint32_t m_style = 0;
    void* m_parent = nullptr;
    uint32_t m_fullWidth = 0;
    uint32_t m_fullHeight = 0;
    GrWinRect m_client{0, 0, 1024, 768};
    char m_title[256] = {};
    bool m_hasCursor = false;
};

}  // namespace GrWindowDetail

CGrWindow* Win32WindowCreate(const char* title, uint32_t flags, GrWindowEventProc proc, void* context) {
    auto* window = new GrWindowDetail::CLeastWindow(flags, proc, context);
    window->SetTitle(title ? title : "");
    window->Created();
    return window;
}

uint32_t Win32WindowVisibleCount() {
    return GrWindowDetail::s_visible;
}
