#include "Base/Os/Input/OsGamepad.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"

#include <SDL.h>

#include <cstdlib>

namespace {

struct Pads {
    CCritSect lock;
    bool tried = false;
    bool available = false;
    SDL_GameController* slot[OS_INPUT_MAX_GAMEPADS] = {};
    uint32_t lastRead = OS_INPUT_MAX_GAMEPADS;  // the slot last read; none yet
    // While no pad is open, the devices the system lists and when they were last looked over.
    int listed = -1;
    uint32_t lookedMs = 0;
};
Pads& PadsState() {
    static Pads s_pads;
    return s_pads;
}

// SDL keeps an error text per thread, also when starting the pads failed; the pads are polled on
// the event workers, which free theirs as they end.
void FreeSdlThreadState() {
    SDL_TLSCleanup();
}

void Unload() {
    Pads& pads = PadsState();
    CCritSectScope scope(pads.lock);
    for (SDL_GameController*& controller : pads.slot) {
        if (controller)
            SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    if (pads.available) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // The window layer may have stopped first and left SDL up for the pads alone.
        if (!SDL_WasInit(0))
            SDL_Quit();
    }
    FreeSdlThreadState();
    pads.available = false;
    pads.tried = false;
    pads.lastRead = OS_INPUT_MAX_GAMEPADS;
    pads.listed = -1;
}

bool Load() {
    Pads& pads = PadsState();
    if (!pads.tried) {
        pads.tried = true;
        pads.available = !SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (!pads.available)
            LogMsg(LOG_ERROR, "Game controllers unavailable: %s", SDL_GetError());
        static bool s_registered;
        if (!s_registered) {
            s_registered = true;
            atexit(Unload);
            ThreadSetEndHook(FreeSdlThreadState);
        }
    }
    return pads.available;
}

// Unplugged pads free their slots; new ones take the lowest free slot.
void Refresh() {
    Pads& pads = PadsState();
    SDL_GameControllerUpdate();
    for (SDL_GameController*& controller : pads.slot) {
        if (controller && !SDL_GameControllerGetAttached(controller)) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
    }
    const int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks; ++i) {
        if (!SDL_IsGameController(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool known = false;
        SDL_GameController** free = nullptr;
        for (SDL_GameController*& controller : pads.slot) {
            if (controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id)
                known = true;
            else if (!controller && !free)
                free = &controller;
        }
        if (!known && free)
            *free = SDL_GameControllerOpen(i);
    }
}

// Looking over the devices asks the system each time (a few system calls, which cost a frame's
// work on a virtual machine). An open pad is read every pass; with none open, a pass looks again
// only when the list of devices changed (a pad plugged in is seen at once) or after a while (so a
// device the list has not taken in yet is still found).
constexpr uint32_t LOOK_AGAIN_MS = 500;

void RefreshWhenDue() {
    Pads& pads = PadsState();
    bool open = false;
    for (const SDL_GameController* controller : pads.slot)
        open = open || controller;
    const int listed = SDL_NumJoysticks();
    const uint32_t now = OsGetTickMs();
    if (!open && listed == pads.listed && now - pads.lookedMs < LOOK_AGAIN_MS)
        return;
    Refresh();
    pads.listed = SDL_NumJoysticks();
    pads.lookedMs = now;
}

// Trigger 0..32767 onto the 0..255 trigger scale the game's input tables use (XInput's).
uint32_t TriggerByte(int32_t value) {
    if (value <= 0)
        return 0;
    return uint32_t((value * 255 + 16383) / 32767);
}

float Clamp1(float value) {
    return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

}  // namespace

void OsInputShapeStick(int32_t rawX, int32_t rawY, float* x, float* y) {
    // The half step maps -32768..32767 symmetrically onto -1..1.
    const float fx = float((double(rawX) + 0.5) / 32767.5);
    const float fy = float((double(rawY) + 0.5) / 32767.5);
    const float squared = fx * fx + fy * fy;
    if (squared > -0.0576f && squared < 0.0576f) {
        *x = *y = 0.0f;
        return;
    }
    float length = squared;
    MathFastSqrt(&length);
    const float scale = ((length < 1.0f ? length : 1.0f) - 0.24f) / 0.76f;
    *x = Clamp1(scale * fx / length);
    *y = Clamp1(scale * fy / length);
}

bool OsInputGetGamepad(uint32_t index, OsGamepadState* state) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    ASSERT(state);
    Pads& pads = PadsState();
    CCritSectScope scope(pads.lock);
    if (!Load())
        return false;
    // The event loop reads every slot in each pass, each frame: asking the system about its devices
    // once per pass is enough, and four times over cost more than all else the idle loop does.
    if (index <= pads.lastRead)
        RefreshWhenDue();
    pads.lastRead = index;
    SDL_GameController* pad = pads.slot[index];
    if (!pad)
        return false;

    auto axis = [pad](SDL_GameControllerAxis a) { return int32_t(SDL_GameControllerGetAxis(pad, a)); };
    // Up is negative on SDL's sticks and positive in the game's input tables (as in XInput).
    OsInputShapeStick(axis(SDL_CONTROLLER_AXIS_LEFTX), ~axis(SDL_CONTROLLER_AXIS_LEFTY), &state->leftX,
                      &state->leftY);
    OsInputShapeStick(axis(SDL_CONTROLLER_AXIS_RIGHTX), ~axis(SDL_CONTROLLER_AXIS_RIGHTY), &state->rightX,
                      &state->rightY);
    const uint32_t left = TriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    const uint32_t right = TriggerByte(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    state->leftTrigger = float(left / 255.0);
    state->rightTrigger = float(right / 255.0);

    static const struct {
        SDL_GameControllerButton button;
        uint32_t bit;
    } BUTTONS[] = {
        {SDL_CONTROLLER_BUTTON_A, OS_PAD_A},
        {SDL_CONTROLLER_BUTTON_B, OS_PAD_B},
        {SDL_CONTROLLER_BUTTON_X, OS_PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, OS_PAD_Y},
        {SDL_CONTROLLER_BUTTON_START, OS_PAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, OS_PAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, OS_PAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, OS_PAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, OS_PAD_LEFT_STICK},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, OS_PAD_RIGHT_STICK},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, OS_PAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, OS_PAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, OS_PAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, OS_PAD_RIGHT},
    };
    uint32_t buttons = 0;
    for (const auto& b : BUTTONS) {
        if (SDL_GameControllerGetButton(pad, b.button))
            buttons |= b.bit;
    }
    if (left)
        buttons |= OS_PAD_LEFT_TRIGGER;
    if (right)
        buttons |= OS_PAD_RIGHT_TRIGGER;
    state->buttons = buttons;
    return true;
}

uint32_t OsInputGamepadSupport(uint32_t index) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    Pads& pads = PadsState();
    CCritSectScope scope(pads.lock);
    return Load() ? 2 : 1;
}

uint32_t OsInputGetGamepadFamily(uint32_t index) {
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    Pads& pads = PadsState();
    CCritSectScope scope(pads.lock);
    if (!Load())
        return 0;
    Refresh();
    SDL_GameController* pad = pads.slot[index];
    if (!pad)
        return 0;
    switch (SDL_GameControllerGetType(pad)) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5:
            return 2;
        default:
            return 1;
    }
}
