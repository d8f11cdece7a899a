// Least form of the device window (the graphics core's window layer builds the real one): a
// window without a native window, which is what a headless display draws to, and what device
// windows are until the window layer hands the back end its own maker.
#include "Engine/Gr/Gles3/GlInt.h"

#include "Base/Os/Mem.h"

#include <cstring>
#include <new>

namespace GlHeadlessDetail {

class CHeadlessWindow final : public IGrDeviceWindow {
public:
    CHeadlessWindow(GrWindowEventProc proc, void* context) : m_proc(proc), m_context(context) {}
    void Destroy() override {
        m_proc(GR_WINDOW_EVENT_DESTROYED, 0, 0, m_context);
        this->~CHeadlessWindow();
        MemFree(this);
    }
    void* Handle() override { return nullptr; }
    void* Monitor() override { return nullptr; }
    bool IsMinimized() override { return false; }
    void GetClientRect(int32_t rect[4]) override { std::memcpy(rect, m_rect, sizeof(m_rect)); }
    void FitRect(int32_t*, bool) override {}
    void ApplyMode(uint32_t, bool, void*) override {}
    void MoveSize(int32_t x, int32_t y, int32_t width, int32_t height) override {
        m_rect[0] = x;
        m_rect[1] = y;
        m_rect[2] = x + width;
        m_rect[3] = y + height;
    }
    void SetTitle(const char*) override {}
    void Show() override {}
    void HideCursor() override {}
    void SetCursor(const uint32_t*, const uint8_t*, int32_t, int32_t) override {}

private:
    ~CHeadlessWindow() = default;
    GrWindowEventProc m_proc;
    void* m_context;
    int32_t m_rect[4] = {0, 0, 640, 480};
};

}  // namespace GlHeadlessDetail

IGrDeviceWindow* GlHeadlessWindowCreate(const char*, uint32_t, GrWindowEventProc proc, void* context) {
    void* memory = MemAlloc(sizeof(GlHeadlessDetail::CHeadlessWindow), 0, __FILE__, __LINE__);
    return new (memory) GlHeadlessDetail::CHeadlessWindow(proc, context);
}
