// Helpers of the back end's tests: the two libraries loaded as the start-up code loads them,
// a device made through the real core on llvmpipe, records sent straight to it, GL names the
// back end does not bind (for reading Mesa's state back) and small shader programs.
#pragma once

#include "Engine/Gr/Gles3/GlInt.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace GlTest {

// Loads libEGL.so.1 and libGLESv2.so.2 as the start-up code does (once per process).
void LoadLibraries();
// Any GL or EGL name, for reading state back.
void* Proc(const char* name);
template <class T>
T Fn(const char* name) {
    return reinterpret_cast<T>(Proc(name));
}

// A stream of records with its pointer table.
class CStream {
public:
    CStream& Add(uint32_t type, const std::vector<uint32_t>& words);
    uint32_t Slot(const void* pointer) { return m_pointers.Add(pointer); }
    uint32_t Send(uint32_t context);
    void Clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
    CDdiPointerTable m_pointers;
};
uint32_t Send(uint32_t context, uint32_t type, const std::vector<uint32_t>& words);
inline uint32_t Bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A device on interface 2 through the core, with the back end bound and the libraries loaded.
class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the device; metrics 10 and 11 of the windowed mode are set first when given.
    void Create(uint32_t width = 64, uint32_t height = 32);
    // Closes the device (if any), so that a case may create another.
    void CloseDevice();
    GlContext* Context() { return GlDdiGetContext(m_id); }
    uint32_t Capture(std::vector<uint32_t>* pixels);  // ARGB 8888, top row first; returns width

    HGrDevice m_device = nullptr;
    uint32_t m_id = DDI_INVALID_ID;
    GlExecuteProc m_previous = nullptr;
};

// A window of the tests: records what the device does with it, and raises a display change
// from its move when asked (as a real window may while it is moved).
class CTestWindow final : public IGrDeviceWindow {
public:
    CTestWindow(GlWindowEventProc proc, void* context) : m_proc(proc), m_context(context) {}
    void Destroy() override {
        m_proc(GR_WINDOW_EVENT_DESTROYED, 0, 0, m_context);
        s_last = nullptr;
        delete this;
    }
    void* Handle() override { return handle; }
    void* Monitor() override { return monitor; }
    bool IsMinimized() override { return minimized; }
    void GetClientRect(int32_t rect[4]) override {
        const int32_t r[4] = {0, 0, 64, 32};
        std::memcpy(rect, r, sizeof(r));
    }
    void FitRect(int32_t*, bool) override {}
    void ApplyMode(uint32_t, uint32_t, void*) override {}
    void MoveSize(int32_t, int32_t, int32_t, int32_t) override {
        if (changeDisplayOnMove)
            Raise(GR_WINDOW_EVENT_DISPLAY_CHANGED, 0, 0);
    }
    void SetTitle(const char* text) override { title = text; }
    void Show() override { ++shown; }
    void HideCursor() override { ++cursorHidden; }
    void SetCursor(const uint32_t* colors, const uint8_t* alpha, int32_t x, int32_t y) override {
        cursorColors.assign(colors, colors + 1024);
        cursorAlpha.assign(alpha, alpha + 1024);
        hotSpot[0] = x;
        hotSpot[1] = y;
    }
    void Raise(uint32_t event, int32_t a, int32_t b) { m_proc(event, a, b, m_context); }

    static IGrDeviceWindow* Create(const char*, uint32_t, GlWindowEventProc proc, void* context) {
        s_last = new CTestWindow(proc, context);
        s_last->changeDisplayOnMove = s_changeDisplayOnMove;
        s_last->handle = s_handle;
        return s_last;
    }
    static inline CTestWindow* s_last;
    static inline bool s_changeDisplayOnMove;
    static inline void* s_handle;  // the native window new windows hand out
    void* handle = nullptr;
    bool changeDisplayOnMove = false;
    bool minimized = false;
    void* monitor = nullptr;
    uint32_t shown = 0;
    uint32_t cursorHidden = 0;
    std::string title;
    std::vector<uint32_t> cursorColors;
    std::vector<uint8_t> cursorAlpha;
    int32_t hotSpot[2] = {};

private:
    ~CTestWindow() = default;
    GlWindowEventProc m_proc;
    void* m_context;
};

// Links a program from GLSL ES 3.00 sources (position at location 0); 0 on failure.
GLuint Program(const char* vertex, const char* fragment);
// Draws triangles of 2-D positions in clip space with the program.
void DrawTriangles(GLuint program, const std::vector<float>& xy);

}  // namespace GlTest
