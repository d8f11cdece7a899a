// The player's settings: fixed tables of flags, enums, strings, values and window records plus the
// key-mapping table. Every row lives in one location (account, character or local); setters mark
// the location dirty, which arms a flush timer, and tell the interface through frame messages.
#pragma once

#include <cstdint>

constexpr uint32_t PREF_FLAGS = 109;
constexpr uint32_t PREF_ENUMS = 8;
constexpr uint32_t PREF_STRINGS = 3;
constexpr uint32_t PREF_VALUES = 44;
constexpr uint32_t PREF_WINDOWS = 106;
constexpr uint32_t KEYS = 117;
constexpr uint32_t PREF_STRING_CHARS = 256;

enum : uint32_t {
    PREF_LOCATION_ACCT = 0,
    PREF_LOCATION_CHAR = 1,
    PREF_LOCATION_LOCAL = 2,
    PREF_LOCATION_COUNT = 3,
};

constexpr uint16_t PREF_ACCOUNT_VERSION = 8;
constexpr uint16_t PREF_CHARACTER_VERSION = 5;
constexpr uint32_t PREF_ACCOUNT_BLOB_MAX = 2048;
constexpr uint32_t PREF_LOCAL_FILE_ID = 3;

// Frame messages broadcast by the setters.
constexpr uint32_t PREF_MSG_ENUM = 0x10000140;    // {pref, choice index}
constexpr uint32_t PREF_MSG_FLAG = 0x10000141;    // {pref, 0/1}
constexpr uint32_t PREF_MSG_VALUE = 0x10000142;   // {pref, client value}
constexpr uint32_t PREF_MSG_WINDOW = 0x10000143;  // {pref, 0, pointer to the stored record}
// The one shape of those messages' data: the preference and its 32-bit value first, the window
// record's pointer (window messages only) after them.
struct PrefChangeMsg {
    uint32_t pref;
    uint32_t value;
    uintptr_t record;
};

// Named rows used by the program itself.
enum : uint32_t {
    PREF_FLAG_CHAT_FILTER_STRICT = 2,
    PREF_FLAG_CHAT_FILTER_OFF = 3,
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_POST_PROC_BLOOM_HD = 98,
    PREF_FLAG_POST_PROC_FXAA = 99,
    PREF_FLAG_POST_PROC_SSAO = 100,
};
enum : uint32_t {
    PREF_ENUM_CHAR_SORT_ORDER,
    PREF_ENUM_MULTI_SAMPLE,
    PREF_ENUM_REFLECTIONS,
    PREF_ENUM_SHADER_QUALITY,
    PREF_ENUM_SHADOW_QUALITY,
    PREF_ENUM_TERRAIN_QUALITY,
    PREF_ENUM_UI_SCALE,
    PREF_ENUM_FPS_LIMIT,
};
enum : uint32_t {
    PREF_STRING_EMAIL,
    PREF_STRING_SLOT_ORDER,
    PREF_STRING_SECURITY_CHARACTER_NAME,
};
enum : uint32_t {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0,
    PREF_VALUE_FLOATER_SCALE = 7,
    PREF_VALUE_LANGUAGE = 10,
    PREF_VALUE_LANGUAGE_AUDIO = 11,
    PREF_VALUE_SCREEN_SIZE_X = 14,
    PREF_VALUE_SCREEN_SIZE_Y = 15,
    PREF_VALUE_TEXTURE_LOD = 21,
    PREF_VALUE_VOL_MUSIC = 26,
    PREF_VALUE_CAMERA_FOV = 35,
    PREF_VALUE_CLOCK_MODE = 39,
    PREF_VALUE_MOBILE_UI_SCALE = 40,
    PREF_VALUE_LAST_LOGIN_METHOD = 42,
    PREF_VALUE_PREGAME_SCENE = 43,
};

// Window record flag bits.
constexpr uint32_t PREF_WINDOW_VISIBLE = 0x01;
constexpr uint32_t PREF_WINDOW_DEFAULT = 0x02;
constexpr uint32_t PREF_WINDOW_FLAG40 = 0x40;

struct PrefWindow {
    uint32_t flags;
    float coord[4];
};

// The frame system's placement of a window.
struct PrefPlacement {
    uint32_t flags;
    float coord[4];
};

// {client value, stored value} pairs of a mapped value, supplied by the interface.
struct PrefMapping {
    uint32_t clientValue;
    uint32_t storedValue;
};

// The graphics settings recommended for this machine (the same detection that first defaults use).
struct PrefGraphicsDefaults {
    uint32_t forcedFiltering;
    bool postProcess;
    bool bloomAndOcclusion;
    int32_t reflections;
    int32_t shadow;
    int32_t terrain;
    uint32_t textureLod;
};
// useDeviceCaps false: as for a device that reports nothing.
void PrefGetGraphicsDefaults(bool useDeviceCaps, PrefGraphicsDefaults* out);

// Getters and setters; all assert that PrefLoad ran and that the row exists.
bool PrefGetFlag(uint32_t pref);
int32_t PrefGetEnum(uint32_t pref);
uint32_t PrefGetEnumIndex(uint32_t pref);
const char16_t* PrefGetString(uint32_t pref);
uint32_t PrefGetValue(uint32_t pref);
uint32_t PrefGetValueStored(uint32_t pref);
void PrefGetWindow(uint32_t pref, PrefWindow* window);
bool PrefIsWindowVisible(uint32_t pref);
bool PrefIsWindowFlag40(uint32_t pref);
bool PrefIsWindowDefault(uint32_t pref);
const uint32_t* PrefGetKeyMappings();
uint32_t PrefGetChatFilterLevel();
uint32_t PrefGetPostProcessMask();

void PrefSetFlag(uint32_t pref, bool value);
void PrefSetEnum(uint32_t pref, int32_t value);
void PrefSetString(uint32_t pref, const char16_t* text);
void PrefSetValue(uint32_t pref, uint32_t value);
void PrefSetValueStored(uint32_t pref, uint32_t storedValue);
void PrefSetWindow(uint32_t pref, const PrefWindow& window);
void PrefSetWindowVisible(uint32_t pref, bool on);
void PrefResetWindow(uint32_t pref);
void PrefSetKeyMappings(uint32_t count, const uint32_t* table);
void PrefSetChatFilterLevel(uint32_t level);
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);
void PrefWindowFromPlacement(uint32_t pref, const PrefPlacement* placement, PrefWindow* window);
void PrefWindowToPlacement(const PrefWindow* window, PrefPlacement* placement);

// Life cycle.
void PrefLoad();
void PrefResetAccount();
void PrefDestroy();
void PrefLoadAccountBlob(uint32_t bytes, const void* data);
void PrefLoadCharacterBlob(uint32_t bytes, const void* data);
void PrefMarkDirty(uint32_t location, uint32_t volatility);
void PrefFlushTimer(uint32_t location);  // the flush timer's handler
