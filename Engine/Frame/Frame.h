// The frame system: frames addressed by id, their class chains, messages, broadcasts, and their
// place in the frame tree.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// A frame id; 0 never names a frame.
using HFrame = uint32_t;

// ---- Messages ----
// Flag messages (2, 12, 33, 37, 54, 71, 77) carry their value in the data pointer itself.
enum : uint32_t {
    FRAME_MSG_ADD = 1,
    FRAME_MSG_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_CLASS_CREATE = 4,
    FRAME_MSG_CLASS_REGISTER = 5,
    FRAME_MSG_CLASS_UNREGISTER = 6,
    FRAME_MSG_CLOSE = 7,
    FRAME_MSG_BUILD_CONTENT = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_GAMEPAD_CONNECT = 13,
    FRAME_MSG_GAMEPAD_DISCONNECT = 14,
    FRAME_MSG_GAMEPAD_ACTION = 15,
    FRAME_MSG_GAMEPAD_AXIS = 16,
    FRAME_MSG_GAMEPAD_BUTTON_DOWN = 17,
    FRAME_MSG_GAMEPAD_BUTTON_UP = 18,
    FRAME_MSG_GAMEPAD_QUERY = 19,
    FRAME_MSG_GAMEPAD_FLICK = 20,
    FRAME_MSG_GET_CLIENT_RECT = 21,
    FRAME_MSG_HIT_TEST_CLIENT = 22,
    FRAME_MSG_HIT_TEST = 23,
    FRAME_MSG_IME_CANDIDATES = 24,
    FRAME_MSG_IME_CANDIDATES_CLOSE = 25,
    FRAME_MSG_IME_CANDIDATES_CHANGE = 26,
    FRAME_MSG_IME_STATE = 27,
    FRAME_MSG_IME_READING_CLOSE = 28,
    FRAME_MSG_IME_READING = 29,
    FRAME_MSG_IME_SELECTION = 30,
    FRAME_MSG_IME_COMPOSITION = 31,
    FRAME_MSG_KEY_DOWN = 32,
    FRAME_MSG_FOCUS = 33,
    FRAME_MSG_KEY_UP = 34,
    FRAME_MSG_OPACITY = 35,
    FRAME_MSG_MOUSE_DOWN = 36,
    FRAME_MSG_MOUSE_FOCUS = 37,
    FRAME_MSG_DRAG_END = 38,
    FRAME_MSG_DRAG_MOVE = 39,
    FRAME_MSG_DROP = 40,
    FRAME_MSG_DRAG_HOVER = 41,
    FRAME_MSG_DRAG_OVER = 42,
    FRAME_MSG_NC_ELEMENTS = 43,
    FRAME_MSG_MOUSE_MOVE = 44,
    FRAME_MSG_MOUSE_DELTA = 45,
    FRAME_MSG_MOUSE_UP = 46,
    FRAME_MSG_MOUSE_WHEEL = 47,
    FRAME_MSG_MOUSE_HWHEEL = 48,
    FRAME_MSG_NOTIFY = 49,
    FRAME_MSG_NOTIFY_SELF = 50,
    FRAME_MSG_NC_TOGGLE = 51,
    FRAME_MSG_MOVE = 52,
    FRAME_MSG_RENDER_3D = 53,
    FRAME_MSG_SHOW = 54,
    FRAME_MSG_SIZE = 55,
    FRAME_MSG_MEASURE = 56,
    FRAME_MSG_TEXT_STYLE = 57,
    FRAME_MSG_TEXT_DECODED = 58,
    FRAME_MSG_TIMER = 59,
    FRAME_MSG_TOUCH_UP = 60,
    FRAME_MSG_TOUCH_DOWN = 61,
    FRAME_MSG_TOUCH_MOVE = 62,
    FRAME_MSG_TOUCH_CANCEL = 63,
    FRAME_MSG_NC_MOVE_BEGIN = 64,
    FRAME_MSG_NC_MOVE_END = 65,
    FRAME_MSG_NC_SIZE_BEGIN = 66,
    FRAME_MSG_NC_SIZE_END = 67,
    FRAME_MSG_RENDER = 68,
    FRAME_MSG_UPDATE = 69,
    FRAME_MSG_GAMEPAD_MODE = 70,
    FRAME_MSG_GAMEPAD_NAV = 71,
    FRAME_MSG_GAMEPAD_MAP_CHANGED = 72,
    FRAME_MSG_GAMEPAD_MODIFIER = 73,
    FRAME_MSG_IME_STATE_CHANGED = 74,
    FRAME_MSG_KEYS_REMAPPED = 75,
    FRAME_MSG_LANGUAGE = 76,
    FRAME_MSG_CURSOR_SHOWN = 77,
    FRAME_MSG_MOUSE_FOCUS_CHANGED = 78,
    FRAME_MSG_EVENT36 = 79,
    FRAME_MSG_OSK_RESULT = 80,
    FRAME_MSG_OSK_CLOSED = 81,
    FRAME_MSG_PREPARE = 82,
    FRAME_MSG_RENDER_DONE = 83,
    FRAME_MSG_SCREEN_SIZE = 84,
    FRAME_MSG_TIP_QUERY = 85,
    // The first id that belongs to the frame procedures themselves.
    FRAME_MSG_EX = 86,
};

// Notify codes of the frame system; procedures number their own from FRAME_NOTIFY_EX.
enum : uint32_t {
    FRAME_NOTIFY_CLOSE = 1,
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYED = 3,
    FRAME_NOTIFY_LAYOUT = 4,
    FRAME_NOTIFY_MOUSE_DOWN = 5,
    FRAME_NOTIFY_TOUCH_DOWN = 6,
    FRAME_NOTIFY_EX = 7,
};

// State word bits.
enum : uint32_t {
    FRAME_STATE_CLIPS_CHILDREN = 0x1,
    FRAME_STATE_CLIPPED_OUT = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_FOCUS = 0x20,
    FRAME_STATE_MOUSE_FOCUS = 0x40,
    FRAME_STATE_DRAG_TARGET = 0x80,
    FRAME_STATE_NEW = 0x100,
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_OPACITY_EXEMPT = 0x400,
    FRAME_STATE_LAID_OUT = 0x800,
    FRAME_STATE_NO_RENDER_3D = 0x1000,
    FRAME_STATE_SIZE_PENDING = 0x2000,
    FRAME_STATE_RENDER_EXCLUDED = 0x4000,
    FRAME_STATE_NC_MOVING = 0x8000,
    FRAME_STATE_NC_SIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,
};

// Style bits the frame system reads; higher bits belong to the frame's procedures.
enum : uint32_t {
    FRAME_STYLE_HIDDEN = 0x1,
    FRAME_STYLE_DISABLED = 0x2,
    FRAME_STYLE_EPHEMERAL = 0x8,
    FRAME_STYLE_MODAL = 0x10,
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_CLIENT_CLIP = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_PARENT_LAYOUT_PENDING = 0x100,
    FRAME_STYLE_PARENT_LAYOUT_FIRST = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
};

constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000u;
constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

// What every procedure receives. param points at the receiving class's parameter slot, which
// holds the class's instance pointer.
struct FrameMsgHdr {
    HFrame frameId;
    uint32_t msgId;
    void** param;
    uint32_t styles;
    uint32_t flags;
    uint32_t reserved;  // index of the receiving class in the chain
};

using FrameProc = uint32_t (*)(const FrameMsgHdr& hdr, void* data, void* out);

// The record of FRAME_MSG_NOTIFY and FRAME_MSG_NOTIFY_SELF.
struct FrameNotifyData {
    HFrame childId;
    uint32_t childCode;
    uint32_t notifyId;
    void* data;
    void* out;
    uint32_t handled;
};

// The record of FRAME_MSG_CLASS_CREATE: a class names its base here.
struct FrameClassCreateData {
    HFrame parentId;
    uint32_t* styles;
    void* createParam;
    FrameProc baseProc;
    uint32_t baseFlags;
    void* baseCreateParam;
};

// ---- Frames ----
HFrame FrameCreate(HFrame parentId, uint32_t styles, uint32_t childCode, FrameProc proc, void* createParam,
                   const char16_t* name);
void FrameDestroy(HFrame frameId);
void FrameDestroyChildren(HFrame frameId);
void FrameClose(HFrame frameId);
bool FrameIsValid(HFrame frameId);
uint32_t FrameIsDestroying(HFrame frameId);
uint32_t FrameGetChildCode(HFrame frameId);
void FrameSetUserData(HFrame frameId, uint32_t value);
uint32_t FrameGetUserData(HFrame frameId);
// Makes the ids of frames destroyed since the last call free for reuse; the tick calls it.
void FrameReleaseDeadIds();
// Destroys the frame at the next safe point: the next tick, before the ids of the dead are freed
// (a frame may ask this from inside its own or its parent's procedure).
void FrameDeleteQueued(HFrame frameId);
// Destroys what FrameDeleteQueued queued; the tick calls it.
void FrameRunQueuedDeletes();
// The overlay frame that holds the frame (itself when it is one), or 0 when it is in none.
HFrame FrameGetOverlayId(HFrame frameId);

// ---- Messages, classes and broadcasts ----
uint32_t FrameSendMsg(HFrame frameId, uint32_t msgId, void* data, void* out);
// Sends a frame message to every frame registered for the message id, in registration order.
void FrameBroadcastMsg(uint32_t msgId, const void* data, void* out);
void FrameRegisterMsg(HFrame frameId, uint32_t msgId);
void FrameUnregisterMsg(HFrame frameId, uint32_t msgId);
void FrameNotify(HFrame childId, uint32_t notifyId, void* data, void* out);
uint32_t FrameDefProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t FrameSubclass(HFrame frameId, FrameProc proc, uint32_t flags);
void FrameSetClass(HFrame frameId, uint32_t index, FrameProc proc, uint32_t flags);
// Removes the top class; it hears FRAME_MSG_DESTROY first so that it can free its instance.
void FrameUnsubclass(HFrame frameId, uint32_t index);
void FrameSetClassFlags(HFrame frameId, FrameProc proc, uint32_t set, uint32_t clear);
// The class flags the frame's class of this procedure was given (0 when it has none).
uint32_t FrameGetClassFlags(HFrame frameId, FrameProc proc);
bool FrameHasClass(HFrame frameId, FrameProc proc);
// The instance that the frame's class of this procedure keeps in its parameter slot (null for none).
void* FrameGetClassInstance(HFrame frameId, FrameProc proc);

// ---- Tree and relations ----
HFrame FrameGetChild(HFrame parentId, uint32_t childCode);
HFrame FrameGetParent(HFrame frameId);
// Relation 0 first and 7 last by depth; 1 first and 3 last by child order; 2 next and 4 previous
// by depth after the marker; 5 next and 6 previous by child order after the marker.
HFrame FrameGetRelative(HFrame frameId, uint32_t relation, HFrame markerId);
bool FrameIsAncestorOf(HFrame frameId, HFrame otherId);
void FrameActivatePopup(HFrame frameId);
void FrameSetSiblingLayer(HFrame frameId, int32_t layer);
// where 0: just after the sibling (or to the front); 1: just before it (or to the end).
void FrameSetZOrder(HFrame frameId, uint32_t where, HFrame siblingId);
// Popups lowest first; overlays in registration order.
void FrameGetPopupFrames(TArray<HFrame>* array);
void FrameGetOverlayFrames(TArray<HFrame>* array);

// ---- State, visibility and styles ----
void FrameShow(HFrame frameId, bool shown);
void FrameShowIfValid(HFrame frameId, bool shown);
bool FrameIsShown(HFrame frameId);
bool FrameIsVisible(HFrame frameId);
void FrameEnable(HFrame frameId, bool enabled);
bool FrameIsEnabled(HFrame frameId);
bool FrameIsEnabledInTree(HFrame frameId);
uint32_t FrameHasFocus(HFrame frameId);
uint32_t FrameHasMouseFocus(HFrame frameId);
void FrameSetOpacityExempt(HFrame frameId, bool exempt);
void FrameSetRenderExcluded(HFrame frameId, bool excluded);
void FrameSetStateFlag1000(HFrame frameId, bool render3d);
void FrameSetRenderOverride(bool flag);
bool FrameIsRenderOverride();
// The next render draws and presents the screen even if nothing on it changed: a capture of the
// back buffer during that frame finds the picture there.
void FrameRedrawScreen();
uint32_t FrameTestStyles(HFrame frameId, uint32_t mask);

// ---- Input ----
// Registers the frame system's keyboard and mouse handlers on the current event context (they end
// with it); the stop forgets every input state.
void FrameInputStart();
void FrameInputStop();

// Physical keys 0 .. FRAME_KEYS - 1; logical keys above them reach frames only through the remap.
constexpr uint32_t FRAME_KEYS = 117;
enum : uint32_t {
    FRAME_KEY_ALT_KEY = 0,
    FRAME_KEY_CTRL_KEY = 1,
    FRAME_KEY_SHIFT_KEY = 2,
    FRAME_KEY_ESCAPE = 9,
    FRAME_KEY_F1 = 32,
    FRAME_KEY_F12 = 43,
    FRAME_KEY_MOUSE_BUTTON_4 = 110,
    FRAME_KEY_MOUSE_BUTTON_5 = 111,
};
// Key registration flags.
enum : uint32_t {
    FRAME_KEY_PRIORITY = 0x1,
    FRAME_KEY_ALT = 0x2,
    FRAME_KEY_ANY_MODIFIERS = 0x4,
    FRAME_KEY_CTRL = 0x8,
    FRAME_KEY_REPEAT = 0x10,
    FRAME_KEY_SHIFT = 0x20,
    FRAME_KEY_REGISTERED = 0x40,
};
// FRAME_MSG_KEY_DOWN: flag is the repeat flag; FRAME_MSG_KEY_UP: 1 released, 0 hold cut off.
struct FrameKeyMsg {
    uint32_t key;
    uint32_t flag;
    uint32_t modifiers;
};
struct FrameCharMsg {
    uint16_t character;
    uint16_t reserved;
    uint32_t repeat;
    uint32_t modifiers;
};

// FRAME_MSG_IME_CANDIDATES and FRAME_MSG_IME_CANDIDATES_CHANGE: the event's words and its
// trailing data.
struct FrameImeBlockMsg {
    uint32_t words[8];
    const uint8_t* data;
    uint32_t dataBytes;  // the trailing data's size, which readers stay within
};
// FRAME_MSG_IME_READING.
struct FrameImeReadingMsg {
    uint32_t words[4];
    const uint8_t* data;
    uint32_t dataBytes;  // the trailing data's size, which readers stay within
};
// FRAME_MSG_IME_COMPOSITION: the text and its 12-byte attribute records inside the event.
struct FrameImeCompositionMsg {
    uint32_t words[5];
    const uint8_t* text;  // 16-bit characters, little-endian
    uint32_t length;      // characters
    const uint8_t* attributes;
    uint32_t attributeCount;
};

// FRAME_MSG_OSK_RESULT: the on-screen keyboard's request handle and its result text (valid during
// the message); FRAME_MSG_OSK_CLOSED: the handle and 0.
struct FrameOskResultMsg {
    uint32_t handle;
    const char16_t* text;
};
struct FrameOskClosedMsg {
    uint32_t handle;
    uint32_t zero;
};

void FrameSetFocus(HFrame frameId);
HFrame FrameGetFocus();
// Alt 1, Ctrl 2, Shift 4, as of the last keyboard event.
uint32_t FrameGetModifiers();
void FrameRegisterKey(HFrame frameId, uint32_t key, uint32_t flags);
void FrameUnregisterKey(HFrame frameId, uint32_t key, uint32_t flags);
void FrameDestroyKeys(HFrame frameId);
void FrameRegisterCharHook(HFrame frameId, uint32_t flags);
void FrameUnregisterCharHook(HFrame frameId);
// Replaces the key remap table (count keys, logical key per physical key).
void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table);
void FrameGetKeyRemapTable(uint32_t count, uint32_t* table);
// The next physical key at or after *cursor that maps to the logical key.
bool FrameEnumKeys(uint32_t logicalKey, uint32_t* cursor, uint32_t* physicalKey);

// Mouse flags: a frame takes part in a hit test when its flags hold the whole mask.
enum : uint32_t {
    FRAME_MOUSE_LEFT = 0x1,
    FRAME_MOUSE_MIDDLE = 0x2,
    FRAME_MOUSE_RIGHT = 0x4,
    FRAME_MOUSE_DROP = 0x8,
    FRAME_MOUSE_HOVER = 0x10,
    FRAME_MOUSE_WHEEL = 0x20,
    FRAME_MOUSE_HWHEEL = 0x40,
};
// Mouse event flags.
enum : uint32_t {
    FRAME_MOUSE_EVENT_DOUBLE = 0x1,
    FRAME_MOUSE_EVENT_GAMEPAD = 0x2,
    FRAME_MOUSE_EVENT_TOUCH = 0x4,
};
enum : uint32_t {
    FRAME_MOUSE_MODE_MOUSE = 0,
    FRAME_MOUSE_MODE_GAMEPAD = 1,
    FRAME_MOUSE_MODE_TOUCH = 2,
};
// The data of the mouse messages. x and y are in UI units from the client area's lower-left
// corner (-1..1 over the rectangle for a frame with FRAME_STYLE_CLIENT_CLIP); primary is 1 when the
// frame is the one under the mouse; buttonState is the frame's own captured buttons.
struct FrameMouseMsg {
    union {
        uint32_t button;
        float wheel;  // FRAME_MSG_MOUSE_WHEEL and FRAME_MSG_MOUSE_HWHEEL: 120 a notch
    };
    uint32_t flags;
    float x;
    float y;
    uint32_t primary;
    uint32_t buttonState;
    uint32_t modifiers;
};
// FRAME_MSG_MOUSE_FOCUS_CHANGED; oldFocus is 0 when that frame no longer exists.
struct FrameMouseFocusChange {
    HFrame newFocus;
    HFrame oldFocus;
};

// A new frame starts with FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER; the root starts with none.
uint32_t FrameSetMouseFlags(HFrame frameId, uint32_t set, uint32_t clear);
// A press that wants relative motion while the button is held. Gamepad mouse mode: 1 at once.
// Touch mode: the touch-mouse id (the touch driving the emulated mouse, -1 for none), whose further
// moves become relative motion when it equals the button. Mouse mode: the event layer locks the
// pointer (EvtLockMouseForButton) and its answer is returned.
uint32_t FrameIsInputDown(uint32_t button);
// Ends the touch mouse operation of that touch-mouse id, when it is the current one: the emulated
// press is cancelled (no click) and the touch no longer drives the mouse.
void FrameEndMouseMode(uint32_t touchMouseId);
uint32_t FrameGetMouseFlags(HFrame frameId);
HFrame FrameGetMouseFocus();
void FrameSetMouseMode(uint32_t mode);
uint32_t FrameGetMouseMode();
// Milliseconds since the last real mouse activity.
uint32_t FrameGetMouseIdleMs();
// Asks for a hit test at the last position at the next update.
void FrameRequestMouseHitTest();
// Runs a pending hit test; the render step calls it.
void FrameMouseUpdate();

// Touch flags: 1 takes touches, 2 takes further touches while it owns one.
enum : uint32_t {
    FRAME_TOUCH_ACCEPT = 0x1,
    FRAME_TOUCH_MULTI = 0x2,
};
// The data of FRAME_MSG_TOUCH_UP .. FRAME_MSG_TOUCH_CANCEL: the position is in client coordinates;
// value is 1 for a down, for a move whether the touch is over the owner, 0 for up and cancel.
struct FrameTouchMsg {
    uint32_t index;
    uint32_t reserved;
    float x;
    float y;
    uint32_t value;
    uint32_t bubbled;
    uint32_t touchState;
};
uint32_t FrameSetTouchFlags(HFrame frameId, uint32_t set, uint32_t clear);
void FrameTouchDown(uint32_t index, float x, float y);
void FrameTouchMove(uint32_t index, float x, float y);
void FrameTouchUp(uint32_t index, float x, float y);
void FrameTouchCancel(uint32_t index, float x, float y);
// When the touch drives the emulated mouse: its further moves become relative motion.
void FrameTouchSetRelative(uint32_t index);
// When the touch drives the emulated mouse: it does so no more, and the press it made is cancelled.
void FrameTouchEndPrimary(uint32_t index);
// The touch motion scale; values at or below 0.01 become 0.01.
void FrameSetFloatSetting(float value);

// Drag and drop: the source hears FRAME_MSG_DRAG_MOVE and FRAME_MSG_DRAG_END with the acceptance;
// the target FRAME_MSG_DRAG_HOVER, FRAME_MSG_DRAG_OVER (store non-zero to accept) and FRAME_MSG_DROP.
struct FrameDragSourceMsg {
    float x;
    float y;
    uint32_t type;
    const void* data;
    int32_t accept;
    uint32_t modifiers;
    uint32_t doubleClick;
};
struct FrameDragTargetMsg {
    float x;
    float y;
    uint32_t type;
    const void* data;
    int32_t* accept;
    uint32_t modifiers;
    uint32_t doubleClick;
};
// Mode bit 0: drop when the button is released; clear: at its next press. With bytes 0 the
// caller's data must live until FRAME_MSG_DRAG_END; otherwise it is copied.
void FrameDragStart(HFrame sourceFrameId, uint32_t button, uint32_t mode, uint32_t type, const void* data,
                    uint32_t bytes);
void FrameCancelDrag();
bool FrameDragRunning();
HFrame FrameGetDragTarget();

constexpr uint32_t FRAME_CURSORS = 6;
// Non-client elements, the values of the hit test beyond the client area.
enum : uint32_t {
    FRAME_NC_NONE = 0,
    FRAME_NC_CLIENT = 1,
    FRAME_NC_CLOSE = 2,
    FRAME_NC_TOP_LEFT = 4,
    FRAME_NC_TOP_RIGHT = 5,
    FRAME_NC_BOTTOM_RIGHT = 6,
    FRAME_NC_BOTTOM_LEFT = 7,
    FRAME_NC_TOP = 8,
    FRAME_NC_RIGHT = 9,
    FRAME_NC_BOTTOM = 10,
    FRAME_NC_LEFT = 11,
    FRAME_NC_CAPTION = 12,
    FRAME_NC_TOGGLE = 13,
    FRAME_NC_CLICK_FIRST = 14,
    FRAME_NC_CLICK_LAST = 18,
};
// FRAME_MSG_NC_ELEMENTS.
struct FrameNcElementsMsg {
    uint32_t flags;
    uint32_t changed;  // bit per element code that changed, old and new
    uint32_t click;
    uint32_t track;
};
// FRAME_MSG_NC_TOGGLE.
struct FrameNcToggleMsg {
    HFrame frameId;
    uint32_t value;
};
// The placement flag that the toggle element flips.
constexpr uint32_t FRAME_PLACEMENT_TOGGLED = 0x20;

// Cursor arts: the six standard cursors' images and per-frame cursors, shown while the frame is
// the hover frame (a file cursor at once). Hot spots are pixels from the image's top-left.
void FrameSetSystemCursorArt(uint32_t cursor, const char16_t* filename, int32_t hotX, int32_t hotY);
void FrameSetCursor(HFrame frameId, uint32_t cursor);
void FrameSetCursorFile(HFrame frameId, const char16_t* filename, int32_t hotX, int32_t hotY);
void FrameSetCursorTexture(HFrame frameId, HGrTexture texture);
void FrameSetCursorTextureFile(HFrame frameId, const char16_t* filename);
void FrameClearCursor(HFrame frameId);
// The device's capabilities: without FRAME_CURSOR_CAP_HARDWARE the cursor is a software model.
constexpr uint32_t FRAME_CURSOR_CAP_HARDWARE = 0x40;
void FrameCursorSetDeviceCaps(uint32_t caps);
// The render steps: the device cursor's upload when its art changed, then the software model.
void FrameCursorRender(HGrDevice device);
void FrameCursorRenderModel();

// Cursor visibility counts: shown while the shows reach the hides; FRAME_MSG_CURSOR_SHOWN is
// broadcast when a device cursor's visibility changes.
void FrameShowCursor(bool show);
bool FrameIsCursorShown();
// The frame that follows the cursor during a drag: a popup under the root with child code -2 that
// never catches the mouse, placed at the cursor minus the grab offset (UI units).
HFrame FrameBeginDragFrame(uint32_t styles, FrameProc proc, void* createParam, float width, float height,
                           float grabX, float grabY);
HFrame FrameGetDragFrame();
void FrameEndDragFrame();

// Gamepad buttons 1 A, 2 B, 3 X, 4 Y, 5 Start, 6 Back, 7-8 shoulders, 9-10 triggers, 11-12 stick
// presses, 13 D-pad down, 14 left, 15 up, 16 right.
constexpr uint32_t FRAME_GAMEPAD_BUTTONS = 21;
constexpr uint32_t FRAME_GAMEPAD_AXES = 6;
constexpr uint32_t FRAME_GAMEPAD_MODIFIERS = 3;
enum : uint32_t {
    FRAME_GAMEPAD_ACTIONS = 0x1,
    FRAME_GAMEPAD_AXES_FLAG = 0x2,
    FRAME_GAMEPAD_BUTTONS_FLAG = 0x4,
    FRAME_GAMEPAD_FOCUSABLE = 0x8,
    FRAME_GAMEPAD_FLICK_TARGET = 0x10,
    FRAME_GAMEPAD_SNAP = 0x20,
    FRAME_GAMEPAD_SCOPE = 0x40,
    FRAME_GAMEPAD_FLICK_QUERY = 0x80,
};
// A button's keys under one modifier: its key, or a tap key and a hold key told apart at 250 ms.
struct FrameGamepadButtonEntry {
    uint32_t key;
    uint32_t tapKey;
    uint32_t holdKey;
};
struct FrameGamepadAxisMsg {
    uint32_t pad;
    uint32_t word;
    float x;
    float y;
};
void FrameGamepadEnable();
uint32_t FrameSetGamepadFlags(HFrame frameId, uint32_t set, uint32_t clear);
// Moves the frame to the end of the gamepad frame list: the last focused of its layer is asked.
void FrameGamepadFocus(HFrame frameId);
void FrameGamepadSetButtonMap(uint32_t modifierIndex, uint32_t buttonsCount,
                              const FrameGamepadButtonEntry* map, uint32_t axisCount,
                              const uint32_t* axisMap);
void FrameGamepadSetModifierKeys(uint32_t modifierKeyCount, const uint32_t* keys);
bool FrameGamepadIsModifierHeld(uint32_t modifier);
// Sticky modifiers: a modifier key toggles its modifier; off pops every modifier.
void FrameGamepadSetOption(bool sticky);
// Gamepad cursor tuning: speed at full deflection (units/ms) and acceleration (per second);
// the left stick's dead zone; the flick threshold, the longest flick (s) and the largest snap area.
void FrameGamepadSetTiming(float maxSpeed, float accel);
void FrameGamepadSetSize(float deadZoneX, float deadZoneY);
void FrameGamepadSetTuning(float flickThreshold, float flickMaxTime, float snapArea);
// The render step's share: pending tap-or-hold buttons become holds after 250 ms.
void FrameGamepadTick(uint32_t elapsedMs);

// A focus frame's own keys for buttons: while it is the pad focus, the button's plain entry
// becomes {key, 0, 0}.
struct FrameGamepadOverride {
    uint32_t button;
    uint32_t key;
};
// The overrides stay the caller's until a count of 0 clears them.
void FrameGamepadSetAction(HFrame frameId, uint32_t count, const FrameGamepadOverride* overrides);
uint32_t FrameGamepadGetModifierKey(uint32_t modifier);
// A search of the buttons' keys in the order modifier, button, slot (0 key, 1 tap key, 2 hold
// key), starting at the descriptor's position itself; on a match the descriptor is left on it,
// so a caller that wants the next one steps the slot on.
struct FrameGamepadBinding {
    uint32_t key;
    uint32_t modifier;
    uint32_t button;
    uint32_t slot;
};
bool FrameGamepadBindAction(FrameGamepadBinding* binding);

// ---- The gamepad cursor and navigation ----
// FRAME_MSG_GAMEPAD_QUERY's answer: where the cursor lands on the frame. A point of
// FRAME_GAMEPAD_NO_POINT is not given.
constexpr float FRAME_GAMEPAD_NO_POINT = 100000.0f;
enum : uint32_t { FRAME_GAMEPAD_QUERY_TAKES_DESCENDANTS = 0x1 };
struct FrameGamepadQuery {
    HFrame redirect;
    float x;
    float y;
    uint32_t stop;
    uint32_t reserved;
    uint32_t flags;
};
// FRAME_MSG_GAMEPAD_QUERY's data: the cursor point in the frame's client coordinates.
struct FrameGamepadPoint {
    float x;
    float y;
};
// FRAME_MSG_GAMEPAD_FLICK: the cursor point in the frame's coordinates and the direction
// (left -1,0; right 1,0; up 0,1; down 0,-1); out is a handled word.
struct FrameGamepadFlickMsg {
    float x;
    float y;
    float dx;
    float dy;
};
// Builds the cursor frame: art of size width x height with its hot spot in pixels from the
// top-left, and the side of the mouse cursor picture it carries. A null file: no art, the hot
// spot at the corner.
void FrameGamepadConfigure(const char16_t* artFile, float width, float height, float hotX, float hotY,
                           float overlaySize);
void FrameGamepadActivate(HFrame frameId);
void FrameGamepadDeactivate(HFrame frameId);
void FrameGamepadToggle();
// The cursor point in UI units (y up), while navigation runs.
void FrameGamepadSetPoint(float x, float y);
// The frame's extra reach in flick scoring.
void FrameGamepadSetFrameValue(HFrame frameId, float margin);
bool FrameGamepadIsNavigating();
HFrame FrameGamepadGetFocus();
HFrame FrameGamepadGetCursorFrame();
// The picture the cursor frame shows (null without one).
HGrTexture FrameGamepadGetCursorTexture();
void FrameGamepadGetPoint(float* x, float* y);

// Turns gamepad mode on for a pad or off (pad -1).
void FrameSetGamepadMode(bool active, int32_t pad);
// Nonzero while the interface is in gamepad mode.
uint32_t FrameIsGamepadMode();
int32_t FrameGetGamepadIndex();
// Stamps the time of gamepad input; keyboard and mouse activity measure against it.
void FrameNoteGamepadInput();
