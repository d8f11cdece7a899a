// The interface's entry: start-up and shut-down of the whole interface (graphics device, frame
// system, languages, fonts, tuning, forms), the root frame's creation, the frame-rate limit and the
// small shared lookups that every window uses. The per-login context lives in UiContext.h.
#pragma once

#include "Base/Rtl/Profile.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct LogQueue;
struct LoginInfo;
struct PrefMapping;

constexpr uint32_t UI_FRAME_RATE_UNLIMITED = 400;
constexpr uint32_t UI_FRAME_RATE_MIN = 15;

// The device the interface imitates when the "mock" switch names it.
struct UiMockDevice {
    const char16_t* name;
    uint32_t windowedWidth;
    uint32_t windowedHeight;
    uint32_t screenDpi;
    uint32_t uiSize;
    uint32_t textScale;
    void* bezelImages;  // none yet
};

// The interface's tuning profile, read at start (all zero when the profile is missing).
constexpr uint32_t UI_SWIPE_VALUES = 5;
struct UiTuning {
    float autorunCancelCos;
    float cursorAccelerationTime;
    float cursorMaxSnapArea;
    uint32_t cursorDiameter;
    uint32_t cursorOverlaySize;
    float cursorSpeeds[3];
    float cursorDeadZoneX;
    float cursorDeadZoneY;
    float flickThreshold;
    float flickTimeout;
    float touchMouseDeltaScale;
    float missionStartGlowSpeed;
    float missionStartGlowMin;
    float missionStartGlowMax;
    float tapHoldTime;
    float tapDragDistance;
    float swipeZone[UI_SWIPE_VALUES];
};

// A five-value swipe configuration as the view control takes it.
struct UiSwipeConfig {
    float values[UI_SWIPE_VALUES];  // value 4, then values 0 to 3
    uint32_t present;
};

// The whole start-up; false when no usable device exists (the program is then ending).
bool UiInit(LogQueue** logQueue, const LoginInfo* info);
// Configures the gamepad cursor and creates the root frame "Root" with the form "SCREEN".
void UiCreateRoot();
void UiShutdown();
// Creates, configures and validates the device; the handle comes back even on failure so that
// the caller can close it.
bool UiCreateDevice(HGrDevice* device, bool safeDisplay, const UiMockDevice* mock);
// Warns of an adapter on the lists of those that draw wrongly (at every start) or are too weak
// (once per adapter, remembered in LastDevice); false when the player declines or the device then
// fails.
bool UiCheckAdapter(HGrDevice device);
// The mock device row the "mock" switch names (any case), or null.
// Defines the fonts and text styles of the font table from their archive files, as the start does.
void UiLoadFonts();
// Forgets them again (the frame system's font table included).
void UiUnloadFonts();
// The glyph file of the interface's fonts that holds the codes first <= c < end, or null before
// the fonts are loaded (or when no one file holds them all). The file's records run from its own
// range's first code: fileFirst and fileEnd (when given) receive that range.
const char16_t* UiGetFontSource(uint32_t first, uint32_t end, uint32_t* fileFirst = nullptr,
                                uint32_t* fileEnd = nullptr);
const UiMockDevice* UiFindMockDevice(const char16_t* name);
const UiMockDevice* UiGetMockDevice();

// Reads the tuning profile at the path (an archive path of MakeArchiveFilePath or a file path)
// and hands the gamepad, touch and view-control values on. A missing profile is logged and leaves
// the record zero.
void UiLoadTuning(const char16_t* path);
const UiTuning* UiGetTuning();
// Reads the tuning keys of a profile into a record (defaults for missing or non-finite values);
// true with the view control's swipe configuration when the profile has one.
bool UiTuningRead(HProfile profile, UiTuning* out, UiSwipeConfig* viewSwipe);
void UiGetSwipeZoneConfig(UiSwipeConfig* out);
float UiGetDefaultCursorSpeed();
uint32_t UiCursorSpeedToPref(float speed);
float UiCursorSpeedFromPref(uint32_t value);

// 0 means 400 (no limit of the interface's own); the FpsLimit preference caps it; clamped to
// 15..400; unpaced when vertical sync paces at or below the display's rate; the fps switch wins.
void UiSetFrameRateLimit(uint32_t fps);
// The frame rate the limit comes to for a requested rate (what UiSetFrameRateLimit sets).
uint32_t UiFrameRateFor(uint32_t fps);

// The current UI state: the state driver's answer to UI_MSG_GET_UI_STATE, 10 (none) without one.
constexpr uint32_t UI_STATE_ACCOUNT_EDIT = 0;
constexpr uint32_t UI_STATE_PREGAME_LOGIN = 1;
constexpr uint32_t UI_STATE_PREGAME_CHAR_SELECT = 2;
constexpr uint32_t UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3;
constexpr uint32_t UI_STATE_CHAR_CREATE = 4;
constexpr uint32_t UI_STATE_PREGAME = 5;
constexpr uint32_t UI_STATE_LOADING = 7;
constexpr uint32_t UI_STATE_GAME = 8;
constexpr uint32_t UI_STATE_GAME_LEAVING = 9;
constexpr uint32_t UI_STATE_NONE = 10;
uint32_t UiGetState();

// The copy of the start-up record.
const LoginInfo* UiGetStartupRecord();
// Plays an interface sound (variant: the second flag set).
uint32_t UiPlaySound(const char16_t* soundName, bool variant);
// The narrow address names a wiki page ("wiki." in it).
bool UiIsWikiUrl(const char* url);
// Anchor flags of a rectangle inside a container: 2 left, 8 right, 4 top, 16 bottom, 0 centred.
uint32_t UiGetNearestAnchor(const float position[2], const float size[2], const float containerSize[2],
                            bool noCentre);
// The territory's name text.
uint32_t UiGetTextIdForType(int32_t territory);
// The skill's icon file, the alternative territory's or the high-resolution one where asked.
uint32_t UiSkillGetIconFileId(uint32_t skillId, bool wantHd);

// The {client value, stored value} table of a mapped value preference.
void UiGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* count);
// The preferences' change messages to every frame that listens (the preference host's broadcast):
// data is a PrefChangeMsg; for a window preference the value is the record's pointer.
void UiPrefBroadcast(uint32_t message, uint32_t pref, uintptr_t value);

// The archive files the interface loads at start.
constexpr uint32_t UI_TUNING_FILE_ID = 382125;
constexpr uint32_t UI_FORM_FILE_ID = 96337;
constexpr uint32_t UI_GAMEPAD_CURSOR_ART_ID = 382127;
constexpr uint32_t UI_INLINE_ART_ID = 192402;
constexpr uint32_t UI_MODEL_EFFECTS_FILE_ID = 206255;
