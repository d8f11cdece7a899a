// Helpers of the tests that feed SDL2 events to the window-message adapter: a device window on the
// running video driver whose procedure feeds the input queue, and pushed keyboard and text events.
#pragma once

#include "Testing/OsInputTesting.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace Testing {

// Starts the video subsystem and binds a new window as a device window; empty, or what failed.
inline std::string OpenSdlDeviceWindow(const char* title, int x, int y, SDL_Window** system, uint32_t* id,
                                       HOsWnd* window) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO))
        return SDL_GetError();
    *system = SDL_CreateWindow(title, x, y, 320, 240, 0);
    if (!*system)
        return SDL_GetError();
    *id = SDL_GetWindowID(*system);
    *window = reinterpret_cast<HOsWnd>(*system);
    OsMsgBindWindow(*window, *id, InputDeviceProc, nullptr);
    return "";
}

inline bool PushSdlKey(uint32_t windowId, bool down, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN,
                       uint16_t mod = 0, bool repeat = false) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym ? sym : SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mod;
    return SDL_PushEvent(&e) == 1;
}

inline bool PushSdlText(uint32_t windowId, const char* utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return SDL_PushEvent(&e) == 1;
}

// Text typed as a keyboard types it: each character's text between its key's press and release
// (a character reaches only the frame that holds the key that made it); a character with no key
// of its own is typed on the slash key. afterEach runs after every character (a frame, say).
template <typename AfterEach>
inline bool PushSdlTyped(uint32_t windowId, const char* text, AfterEach afterEach) {
    for (const char* c = text; *c; ++c) {
        SDL_Scancode key = SDL_GetScancodeFromKey(SDL_Keycode(*c));
        if (key == SDL_SCANCODE_UNKNOWN)
            key = SDL_SCANCODE_SLASH;
        const char one[2] = {*c, 0};
        if (!PushSdlKey(windowId, true, key) || !PushSdlText(windowId, one) || !PushSdlKey(windowId, false, key))
            return false;
        afterEach();
    }
    return true;
}
inline bool PushSdlTyped(uint32_t windowId, const char* text) {
    return PushSdlTyped(windowId, text, [] {});
}

// The mouse at window pixels, with the buttons held (SDL_BUTTON_LMASK ...).
inline bool PushSdlMouseMotion(uint32_t windowId, int32_t x, int32_t y, uint32_t held = 0) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = held;
    return SDL_PushEvent(&e) == 1;
}

// The left button going down or up at window pixels; clicks counts the presses in a row as the
// system does (2 for a double click's second press).
inline bool PushSdlMouseButton(uint32_t windowId, bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return SDL_PushEvent(&e) == 1;
}

// A virtual game controller: axes and buttons in the system's game-controller order.
class VirtualPad {
public:
    VirtualPad() {
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
        if (m_index >= 0)
            m_joystick = SDL_JoystickOpen(m_index);
    }
    ~VirtualPad() {
        if (m_joystick) {
            const SDL_JoystickID id = SDL_JoystickInstanceID(m_joystick);
            SDL_JoystickClose(m_joystick);
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == id)
                    SDL_JoystickDetachVirtual(i);
            }
        }
    }
    bool Ok() const { return m_joystick != nullptr; }
    void Axis(SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, value);
    }
    // A trigger's 0..32767 travels on the whole axis range.
    void Trigger(SDL_GameControllerAxis axis, int32_t value) {
        SDL_JoystickSetVirtualAxis(m_joystick, axis, int16_t(-32768 + 2 * value));
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }

private:
    int m_index = -1;
    SDL_Joystick* m_joystick = nullptr;
};

}  // namespace Testing
