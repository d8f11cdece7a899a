// The OpenGL ES 3 back end: the entry the graphics core's funnel calls for interface 2, and the
// device window it draws into. No EGL or GL header reaches callers.
#pragma once

#include <cstdint>

// Carries out a stream of command records for one device context (the device's DDI id).
uint32_t GlDdiExecute(uint32_t context, uint32_t bytes, const void* stream);

// Binds GlDdiExecute to interface 2 of the core's funnel; returns the entry bound before.
using GlExecuteProc = uint32_t (*)(uint32_t context, uint32_t bytes, const void* stream);
GlExecuteProc GlDdiBind();

// The window system's connection (an X11 Display) that device windows belong to; null for the
// default display (EGL_PLATFORM decides, e.g. the headless surfaceless platform). A display
// nobody holds is made again for the new connection.
void GlBindSetNativeDisplay(void* connection);

// ---- The device window ----

// Window events to the device's event procedure: {kind, value 1, value 2}.
constexpr uint32_t GR_WINDOW_EVENT_DESTROYED = 1;
constexpr uint32_t GR_WINDOW_EVENT_MOVED = 2;
constexpr uint32_t GR_WINDOW_EVENT_RESIZED = 3;
constexpr uint32_t GR_WINDOW_EVENT_DISPLAY_CHANGED = 4;

// The window object a device draws into, its operations in slot order (slot 6 is unused).
class IGrDeviceWindow {
public:
    virtual void Destroy() = 0;                           // 0: raises event 1, then frees the object
    virtual void* Handle() = 0;                           // 1: native window, null when headless
    virtual void* Monitor() = 0;                          // 2
    virtual bool IsMinimized() = 0;                       // 3
    virtual void GetClientRect(int32_t rect[4]) = 0;      // 4: screen coordinates {l, t, r, b}
    virtual void FitRect(int32_t rect[4], bool fit) = 0;  // 5: to the monitor's work area
    virtual void ApplyMode(uint32_t mode, uint32_t style, void* parent) = 0;         // 7: style is metric 16
    virtual void MoveSize(int32_t x, int32_t y, int32_t width, int32_t height) = 0;  // 8
    virtual void SetTitle(const char* title) = 0;                                    // 9
    virtual void Show() = 0;                                                         // 10
    virtual void HideCursor() = 0;                                                   // 11
    virtual void SetCursor(const uint32_t* colors, const uint8_t* alpha, int32_t hotX,  // 12: 32 x 32
                           int32_t hotY) = 0;

protected:
    ~IGrDeviceWindow() = default;
};

using GlWindowEventProc = void (*)(uint32_t event, int32_t value1, int32_t value2, void* context);
using GlWindowCreateProc = IGrDeviceWindow* (*)(const char* title, uint32_t flags, GlWindowEventProc proc,
                                                void* context);

// Chooses how device windows are made (null: the device window of the graphics core's window
// layer); returns the maker before.
GlWindowCreateProc GlDevSetWindowCreate(GlWindowCreateProc create);
// The graphics core's device window (Engine/Gr/Window) seen through this interface. Its handle is
// the OS window; the device draws to the X11 window behind it when the EGL display was made on
// that window system's connection (GlBindSetNativeDisplay), else to a pbuffer, as it does without
// a display.
IGrDeviceWindow* GlDevDeviceWindowCreate(const char* title, uint32_t flags, GlWindowEventProc proc,
                                         void* context);
