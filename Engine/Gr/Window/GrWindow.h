// The device window that the graphics back ends create and render into, with the events it
// reports to its creator. Both back ends use it; the object is destroyed through Destroy only,
// and its window procedure hands the window's messages to the OS input queue's hook.
#pragma once

#include <cstdint>

// Events handed to the creator's callback.
constexpr uint32_t GR_WINDOW_CREATED = 0;
constexpr uint32_t GR_WINDOW_DESTROYED = 1;
constexpr uint32_t GR_WINDOW_MOVED = 2;
constexpr uint32_t GR_WINDOW_SIZED = 3;
constexpr uint32_t GR_WINDOW_DISPLAY_CHANGED = 4;
constexpr uint32_t GR_WINDOW_GO_FULLSCREEN = 5;
constexpr uint32_t GR_WINDOW_GO_WINDOWED = 6;
constexpr uint32_t GR_WINDOW_TAB = 7;
constexpr uint32_t GR_WINDOW_SYSCHAR = 8;

struct GrWindowEvent {
    uint32_t event;
    int32_t a;
    int32_t b;
};

struct GrWinRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class CGrWindow;
using GrWindowEventProc = void (*)(const GrWindowEvent& event, void* context);

// Flag bit 0: the game handles the cursor itself.
constexpr uint32_t GR_WINDOW_FLAG_OWN_CURSOR = 0x1;

// The window object, or null when the window cannot be made.
CGrWindow* Win32WindowCreate(const char* title, uint32_t flags, GrWindowEventProc proc, void* context);

class CGrWindow {
public:
    virtual void Destroy() = 0;
    virtual void* GetWindow() = 0;
    virtual void* GetMonitor() = 0;
    virtual bool IsIconic() = 0;
    virtual void GetClientRect(GrWinRect* rect) = 0;
    virtual void CalcRect(GrWinRect* out, const GrWinRect& client, bool keepPosition) = 0;
    virtual void SetSize(uint32_t width, uint32_t height) = 0;
    virtual void SetMode(uint32_t mode, uint32_t style, void* parent) = 0;
    virtual void Move(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetTitle(const char* title) = 0;
    virtual void Show() = 0;
    virtual void DestroyCursor() = 0;
    // Pixel format 0 (ARGB 8888) or 5 (RGB 565) of 32 x 32 colour bits, 32 x 32 alpha bytes.
    virtual bool SetCursor(uint32_t format, const void* colorBits, const uint8_t* alpha, int32_t hotX,
                           int32_t hotY) = 0;

protected:
    virtual ~CGrWindow() = default;
};

// Device windows that are not hidden.
uint32_t Win32WindowVisibleCount();
// How many times the system asked a device window to paint again (a part of it was uncovered).
// The picture there is lost; a frame that would draw nothing new draws after one of these.
uint32_t Win32WindowExposureCount();

// The cursor's pixels from 32 x 32 colour bits (format 0 ARGB 8888, pitch 128, or 5 RGB 565, pitch
// 64) and alpha bytes: transparent where alpha is below 128. False for another format.
bool GrWindowCursorPixels(uint32_t format, const void* colorBits, const uint8_t* alpha, uint32_t* argb);
// The cursor's transparency mask: 1 bit a pixel, most significant bit first, 4 bytes a row, set
// where alpha is below 128.
void GrWindowCursorMask(const uint8_t* alpha, uint8_t* mask);
