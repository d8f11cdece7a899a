// The device window of the benchmarks that draw on llvmpipe: no display, EGL draws into its
// off-screen surface; the client size is set before the device is made.
#pragma once

#include "Engine/Gr/Gles3/Gles3.h"

#include <cstdint>

class CBenchWindow final : public IGrDeviceWindow {
public:
    CBenchWindow(GlWindowEventProc proc, void* context) : m_proc(proc), m_context(context) {}
    void Destroy() override {
        m_proc(GR_WINDOW_EVENT_DESTROYED, 0, 0, m_context);
        delete this;
    }
    void* Handle() override { return nullptr; }
    void* Monitor() override { return nullptr; }
    bool IsMinimized() override { return false; }
    void GetClientRect(int32_t rect[4]) override {
        rect[0] = rect[1] = 0;
        rect[2] = s_width;
        rect[3] = s_height;
    }
    void FitRect(int32_t*, bool) override {}
    void ApplyMode(uint32_t, uint32_t, void*) override {}
    void MoveSize(int32_t, int32_t, int32_t, int32_t) override {}
    void SetTitle(const char*) override {}
    void Show() override {}
    void HideCursor() override {}
    void SetCursor(const uint32_t*, const uint8_t*, int32_t, int32_t) override {}
    static IGrDeviceWindow* Create(const char*, uint32_t, GlWindowEventProc proc, void* context) {
        return new CBenchWindow(proc, context);
    }

    static inline int32_t s_width = 256;
    static inline int32_t s_height = 256;

private:
    ~CBenchWindow() = default;
    GlWindowEventProc m_proc;
    void* m_context;
};
