// The translated input record that the dialog windows receive (and, later, the game's input
// layer): kind, position, value and extra word.
#pragma once

#include <cstdint>

struct OsInputEvent {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t extra;
    uint32_t ime;  // input-method records only
};

enum : uint32_t {
    OS_INPUT_CHAR = 0,
    OS_INPUT_DPI_CHANGED = 4,
    OS_INPUT_KEY_DOWN = 14,
    OS_INPUT_KEY_UP = 15,
    OS_INPUT_KILL_FOCUS = 16,
    OS_INPUT_BUTTON_DOWN = 18,
    OS_INPUT_MOUSE_LEAVE = 19,
    OS_INPUT_MOUSE_MOVE = 20,
    OS_INPUT_BUTTON_UP = 21,
    OS_INPUT_WHEEL = 23,
    OS_INPUT_MOVE = 24,
    OS_INPUT_ACTIVATE = 28,
    OS_INPUT_SET_FOCUS = 29,
    OS_INPUT_SIZE = 30,
    OS_INPUT_TIMER = 31,
};

// Key ids of the keys a dialog needs.
enum : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_ESCAPE = 9,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_DELETE = 19,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_TAB = 22,
    OS_KEY_END = 23,
    OS_KEY_HOME = 24,
    OS_KEY_DOWN = 28,
    OS_KEY_LEFT = 29,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32,
    OS_KEY_0 = 48,
    OS_KEY_A = 65,
    OS_KEY_OTHER = 116,
};
