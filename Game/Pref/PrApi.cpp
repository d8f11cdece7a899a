#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/PrefHost.h"

// ---------------------------------------------------------------------------------------------
// Host
// ---------------------------------------------------------------------------------------------

namespace {

// Without an interface every mapped value stores as itself.
const PrefMapping s_identityMapping[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};

const PrefHost s_defaultHost = {
    [] { return OsGetTickMs(); },
    [] { return false; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, uintptr_t) {},
    [](const uint32_t*, uint32_t) {},
    [](uint32_t* table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            table[i] = i;
    },
    [](uint32_t, const void*) { return false; },
    [](uint32_t, const void*) { return false; },
    [] { return int32_t(0); },
    [](int32_t) { return true; },
    [](int32_t requested) { return requested; },
    [] { return 0u; },
    [](PrefGraphicsCaps* caps) {
        *caps = {0, 0, 1, 1};
    },
    [](const char16_t*) { return false; },
    [](uint32_t, uint32_t* count) {
        *count = arrsize(s_identityMapping);
        return static_cast<const PrefMapping*>(s_identityMapping);
    },
    [] { return u"Prefs.ini"; },
    [] { return static_cast<const char16_t*>(nullptr); },
};

const PrefHost* s_host = &s_defaultHost;

}  // namespace

void PrefSetHost(const PrefHost* host) {
    s_host = host ? host : &s_defaultHost;
}

const PrefHost& PrefGetHost() {
    return *s_host;
}

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t NO_FLUSH = -1;
constexpr uint32_t s_delay[] = {3000, 30000};

struct MappedValue {
    uint32_t dataId;
    uint32_t storedValue;
};

struct LocationState {
    bool dirty;
    bool dirtySince;
    uint32_t dirtySinceMs;
    int32_t flushDelay;
    uint32_t lastFlushMs;
};

bool s_initialized;
uint32_t s_flags[PREF_FLAGS];
uint32_t s_enums[PREF_ENUMS];
char16_t s_strings[PREF_STRINGS][PREF_STRING_CHARS];
uint32_t s_values[PREF_VALUES];
PrefWindow s_windows[PREF_WINDOWS];
uint32_t s_keys[KEYS];
TArray<MappedValue> s_mappedValues;
LocationState s_locations[PREF_LOCATION_COUNT];
uint32_t s_dirtyFlags;

void CheckFlag(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_FLAGS);
}
void CheckEnum(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_ENUMS);
}
void CheckString(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_STRINGS);
}
void CheckValue(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_VALUES);
}
void CheckWindow(uint32_t pref) {
    ASSERT(s_initialized);
    ASSERT(pref < PREF_WINDOWS);
}

void Broadcast(uint32_t message, uint32_t pref, uintptr_t value) {
    s_host->broadcast(message, pref, value);
}

// Lower bound of dataId in the sorted mapped-values list.
uint32_t MappedFind(uint32_t dataId) {
    uint32_t lo = 0, hi = s_mappedValues.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_mappedValues[mid].dataId < dataId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const PrefMapping* MappingTable(uint32_t pref, uint32_t* count) {
    const PrefValueInfo& info = s_valueInfo[pref];
    if (!info.mapped)
        AssertFailed("info.getMappingProc", __FILE__, __LINE__);
    const PrefMapping* table = s_host->mapping(pref, count);
    return table;
}

void StoreMapped(uint32_t pref, uint32_t clientValue) {
    uint32_t tableSize = 0;
    const PrefMapping* mappingPtr = MappingTable(pref, &tableSize);
    ASSERT(mappingPtr);
    ASSERT(tableSize);
    const PrefMapping* mappingTerm = mappingPtr + tableSize;
    while (mappingPtr != mappingTerm && mappingPtr->clientValue != clientValue)
        ++mappingPtr;
    ASSERT(mappingPtr != mappingTerm);
    const uint32_t stored = mappingPtr->storedValue;
    const uint32_t dataId = s_valueInfo[pref].dataId;
    const uint32_t index = MappedFind(dataId);
    const bool found = index < s_mappedValues.Count() && s_mappedValues[index].dataId == dataId;
    if (stored != clientValue) {
        if (found)
            s_mappedValues[index].storedValue = stored;
        else
            s_mappedValues.Insert(index, MappedValue{dataId, stored});
    } else if (found) {
        s_mappedValues.DeleteOrdered(index);
    }
}

uint32_t Clamp(uint32_t pref, uint32_t value) {
    const PrefValueInfo& info = s_valueInfo[pref];
    return info.clampProc ? info.clampProc(value) : value;
}

bool WindowDiffers(const PrefWindow& a, const PrefWindow& b) {
    return !PrefWindowEqual(a, b);
}

void SetValueStoredQuiet(uint32_t pref, uint32_t value) {
    s_values[pref] = value;
    if (s_valueInfo[pref].mapped)
        StoreMapped(pref, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------------------------

bool PrefGetFlag(uint32_t pref) {
    CheckFlag(pref);
    return s_flags[pref] != 0;
}

int32_t PrefGetEnum(uint32_t pref) {
    CheckEnum(pref);
    return s_enumInfo[pref].values[s_enums[pref]];
}

uint32_t PrefGetEnumIndex(uint32_t pref) {
    CheckEnum(pref);
    return s_enums[pref];
}

const char16_t* PrefGetString(uint32_t pref) {
    CheckString(pref);
    return s_strings[pref];
}

uint32_t PrefGetValue(uint32_t pref) {
    CheckValue(pref);
    return s_values[pref];
}

uint32_t PrefGetValueStored(uint32_t pref) {
    CheckValue(pref);
    const uint32_t dataId = s_valueInfo[pref].dataId;
    const uint32_t index = MappedFind(dataId);
    if (s_valueInfo[pref].mapped && index < s_mappedValues.Count() && s_mappedValues[index].dataId == dataId)
        return s_mappedValues[index].storedValue;
    return s_values[pref];
}

void PrefGetWindow(uint32_t pref, PrefWindow* window) {
    CheckWindow(pref);
    ASSERT(window);
    *window = s_windows[pref];
}

bool PrefIsWindowVisible(uint32_t pref) {
    CheckWindow(pref);
    return (s_windows[pref].flags & PREF_WINDOW_VISIBLE) != 0;
}

bool PrefIsWindowFlag40(uint32_t pref) {
    CheckWindow(pref);
    return (s_windows[pref].flags & PREF_WINDOW_FLAG40) != 0;
}

bool PrefIsWindowDefault(uint32_t pref) {
    CheckWindow(pref);
    return (s_windows[pref].flags & PREF_WINDOW_DEFAULT) != 0;
}

const uint32_t* PrefGetKeyMappings() {
    ASSERT(s_initialized);
    return s_keys;
}

uint32_t PrefGetChatFilterLevel() {
    ASSERT(s_initialized);
    const uint32_t territory = s_host->territory();
    if (territory == 5 || territory == 6)
        return 3;
    if (s_flags[PREF_FLAG_CHAT_FILTER_STRICT])
        return 2;
    if (!s_flags[PREF_FLAG_CHAT_FILTER_OFF])
        return 1;
    return 0;
}

uint32_t PrefGetPostProcessMask() {
    ASSERT(s_initialized);
    uint32_t mask = 0x1D;
    if (s_flags[PREF_FLAG_POST_PROC_BLOOM_HD])
        mask |= 0x02;
    if (s_flags[PREF_FLAG_POST_PROC_FXAA])
        mask |= 0x20;
    if (s_flags[PREF_FLAG_POST_PROC_SSAO])
        mask |= 0x40;
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Internal setters
// ---------------------------------------------------------------------------------------------

void PrefSetFlagInternal(uint32_t pref, bool value) {
    CheckFlag(pref);
    if (bool(s_flags[pref]) == value)
        return;
    s_flags[pref] = value;
    Broadcast(PREF_MSG_FLAG, pref, value);
}

void PrefSetEnumIndexInternal(uint32_t pref, uint32_t index) {
    CheckEnum(pref);
    if (index >= s_enumInfo[pref].valueCount)
        index = 0;
    if (s_enums[pref] == index)
        return;
    s_enums[pref] = index;
    Broadcast(PREF_MSG_ENUM, pref, index);
}

namespace {
uint32_t EnumIndexOf(uint32_t pref, int32_t value) {
    const PrefEnumInfo& info = s_enumInfo[pref];
    const uint32_t tableCount = info.valueCount;
    ASSERT(tableCount);
    for (uint32_t i = 0; i < tableCount; ++i) {
        if (info.values[i] == value)
            return i;
    }
    return 0;
}
}  // namespace

void PrefSetEnumInternal(uint32_t pref, int32_t value) {
    CheckEnum(pref);
    PrefSetEnumIndexInternal(pref, EnumIndexOf(pref, value));
}

void PrefSetStringInternal(uint32_t pref, const char16_t* text) {
    CheckString(pref);
    ASSERT(text);
    StrCopy(s_strings[pref], text, PREF_STRING_CHARS);
}

void PrefSetValueInternal(uint32_t pref, uint32_t clientValue) {
    CheckValue(pref);
    SetValueStoredQuiet(pref, Clamp(pref, clientValue));
}

void PrefSetValueStoredInternal(uint32_t pref, uint32_t storedValue) {
    CheckValue(pref);
    if (!s_valueInfo[pref].mapped) {
        PrefSetValueInternal(pref, storedValue);
        return;
    }
    uint32_t tableSize = 0;
    const PrefMapping* table = MappingTable(pref, &tableSize);
    ASSERT(table);
    ASSERT(tableSize);
    uint32_t client = table[0].clientValue;
    for (uint32_t i = 0; i < tableSize; ++i) {
        if (table[i].storedValue == storedValue) {
            client = table[i].clientValue;
            break;
        }
    }
    SetValueStoredQuiet(pref, client);
}

void PrefSetWindowInternal(uint32_t pref, const PrefWindow& window) {
    CheckWindow(pref);
    if (PrefWindowEqual(s_windows[pref], window))
        return;
    s_windows[pref] = window;
    Broadcast(PREF_MSG_WINDOW, pref, uintptr_t(&s_windows[pref]));
}

void PrefSetKeyMappingInternal(uint32_t key, uint32_t mapping) {
    ASSERT(key < KEYS);
    s_keys[key] = mapping;
}

void PrefDefaultWindow(uint32_t pref, PrefWindow* window) {
    ASSERT(pref < PREF_WINDOWS);
    *window = {};
    window->flags = PREF_WINDOW_DEFAULT;
    if (s_windowInfo[pref].flags & PREF_WINDOW_VISIBLE_BY_DEFAULT)
        window->flags |= PREF_WINDOW_VISIBLE;
}

void PrefGetDefaultKeyMappings(uint32_t* table) {
    s_host->getDefaultKeyBindings(table, KEYS);
}

// ---------------------------------------------------------------------------------------------
// Public setters
// ---------------------------------------------------------------------------------------------

void PrefSetFlag(uint32_t pref, bool value) {
    CheckFlag(pref);
    if (bool(s_flags[pref]) == value)
        return;
    s_flags[pref] = value;
    PrefMarkDirty(s_flagInfo[pref].location, 0);
    Broadcast(PREF_MSG_FLAG, pref, value);
}

void PrefSetEnum(uint32_t pref, int32_t value) {
    CheckEnum(pref);
    const uint32_t index = EnumIndexOf(pref, value);
    if (s_enums[pref] == index)
        return;
    s_enums[pref] = index;
    PrefMarkDirty(s_enumInfo[pref].location, 0);
    Broadcast(PREF_MSG_ENUM, pref, index);
}

void PrefSetString(uint32_t pref, const char16_t* string) {
    CheckString(pref);
    ASSERT(string);
    const PrefStringInfo& info = s_stringInfo[pref];
    char16_t filtered[PREF_STRING_CHARS];
    StrCopy(filtered, string, PREF_STRING_CHARS);
    if (info.filterProc)
        info.filterProc(filtered, PREF_STRING_CHARS);
    const bool same = (info.flags & PREF_STRING_CASE_SENSITIVE)
                          ? !StrCmp(filtered, s_strings[pref], PREF_STRING_CHARS)
                          : !StrCmpI(filtered, s_strings[pref], PREF_STRING_CHARS);
    if (same)
        return;
    StrCopy(s_strings[pref], filtered, PREF_STRING_CHARS);
    PrefMarkDirty(info.location, 0);
}

void PrefSetValue(uint32_t pref, uint32_t clientValue) {
    CheckValue(pref);
    const PrefValueInfo& info = s_valueInfo[pref];
    if (info.flags & PREF_VALUE_STRICT) {
        ASSERT(info.clampProc);
        const uint32_t clampedValue = info.clampProc(clientValue);
        if (clampedValue != clientValue) {
            LogMsg(LOG_ERROR, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                   clientValue, clampedValue);
            ASSERT(clampedValue == clientValue);
        }
    }
    SetValueStoredQuiet(pref, Clamp(pref, clientValue));
    PrefMarkDirty(info.location, 0);
    Broadcast(PREF_MSG_VALUE, pref, s_values[pref]);
}

void PrefSetValueStored(uint32_t pref, uint32_t storedValue) {
    CheckValue(pref);
    PrefSetValueStoredInternal(pref, storedValue);
    PrefMarkDirty(s_valueInfo[pref].location, 0);
    Broadcast(PREF_MSG_VALUE, pref, s_values[pref]);
}

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    if (a.flags != b.flags)
        return false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (a.coord[i] != b.coord[i])
            return false;
    }
    return true;
}

void PrefSetWindow(uint32_t pref, const PrefWindow& window) {
    CheckWindow(pref);
    if (!WindowDiffers(s_windows[pref], window))
        return;
    s_windows[pref] = window;
    PrefMarkDirty(s_windowInfo[pref].location, 1);
    Broadcast(PREF_MSG_WINDOW, pref, uintptr_t(&s_windows[pref]));
}

void PrefSetWindowVisible(uint32_t pref, bool on) {
    CheckWindow(pref);
    const uint32_t flags =
        on ? (s_windows[pref].flags | PREF_WINDOW_VISIBLE) : (s_windows[pref].flags & ~PREF_WINDOW_VISIBLE);
    if (flags == s_windows[pref].flags)
        return;
    s_windows[pref].flags = flags;
    PrefMarkDirty(s_windowInfo[pref].location, 1);
    Broadcast(PREF_MSG_WINDOW, pref, uintptr_t(&s_windows[pref]));
}

void PrefResetWindow(uint32_t pref) {
    CheckWindow(pref);
    PrefWindow window;
    PrefDefaultWindow(pref, &window);
    PrefSetWindow(pref, window);
}

void PrefSetKeyMappings(uint32_t count, const uint32_t* table) {
    ASSERT(s_initialized);
    ASSERT(count == KEYS);
    ASSERT(table);
    bool differs = false;
    for (uint32_t i = 0; i < KEYS; ++i)
        differs = differs || s_keys[i] != table[i];
    if (!differs)
        return;
    for (uint32_t i = 0; i < KEYS; ++i)
        s_keys[i] = table[i];
    PrefMarkDirty(PREF_LOCATION_ACCT, 0);
    s_host->setKeyRemapTable(s_keys, KEYS);
}

void PrefSetChatFilterLevel(uint32_t level) {
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, level == 2);
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, level == 0);
}

namespace {
// Placement flag bit i becomes record bit s_placementToRecord[i].
constexpr uint32_t s_placementToRecord[6] = {0x02, 0x04, 0x20, 0x10, 0x08, 0x40};
// Placement coordinate i becomes record coordinate s_placementCoord[i].
constexpr uint32_t s_placementCoord[4] = {0, 3, 2, 1};
}  // namespace

void PrefWindowFromPlacement(uint32_t pref, const PrefPlacement* placement, PrefWindow* window) {
    CheckWindow(pref);
    ASSERT(placement);
    ASSERT(window);
    window->flags = s_windows[pref].flags & PREF_WINDOW_VISIBLE;
    for (uint32_t i = 0; i < 6; ++i) {
        if (placement->flags & (1u << i))
            window->flags |= s_placementToRecord[i];
    }
    for (uint32_t i = 0; i < 4; ++i)
        window->coord[s_placementCoord[i]] = placement->coord[i];
}

void PrefWindowToPlacement(const PrefWindow* window, PrefPlacement* position) {
    ASSERT(window);
    ASSERT(position);
    position->flags = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        if (window->flags & s_placementToRecord[i])
            position->flags |= 1u << i;
    }
    for (uint32_t i = 0; i < 4; ++i)
        position->coord[i] = window->coord[s_placementCoord[i]];
}

// ---------------------------------------------------------------------------------------------
// Dirty marking and flushing
// ---------------------------------------------------------------------------------------------

void PrefMarkDirty(uint32_t location, uint32_t volatility) {
    ASSERT(location < PREF_LOCATION_COUNT);
    ASSERT(volatility < arrsize(s_delay));
    if (s_host->isPlayback())
        return;
    LocationState& state = s_locations[location];
    const uint32_t now = s_host->nowMs();
    if (!state.dirtySince) {
        state.dirtySince = true;
        state.dirtySinceMs = now;
    }
    const int32_t elapsed = int32_t(now - state.dirtySinceMs);
    int32_t remaining = int32_t(s_delay[volatility]) - elapsed;
    if (remaining < 0)
        remaining = 0;
    const int32_t delay =
        (state.flushDelay != NO_FLUSH && state.flushDelay < remaining) ? state.flushDelay : remaining;
    s_host->timerRemove(location);
    s_host->timerSet(location, uint32_t(delay));
    state.flushDelay = delay;
    state.dirty = true;
    s_dirtyFlags |= 1u << location;
}

namespace {
void MarkClean(uint32_t location) {
    LocationState& state = s_locations[location];
    state.flushDelay = NO_FLUSH;
    state.dirty = false;
    state.dirtySince = false;
    state.lastFlushMs = s_host->nowMs();
    s_dirtyFlags &= ~(1u << location);
}
}  // namespace

void PrefFlushTimer(uint32_t location) {
    ASSERT(s_dirtyFlags != 0);
    switch (location) {
        case PREF_LOCATION_ACCT:
        case PREF_LOCATION_CHAR:
            if (s_locations[location].dirty) {
                if (PrefWriteBlob(location))
                    MarkClean(location);
                else
                    s_locations[location].flushDelay = NO_FLUSH;
            }
            break;
        case PREF_LOCATION_LOCAL:
            if (s_locations[location].dirty) {
                PrefSaveLocal();
                MarkClean(location);
            }
            break;
        default:
            ASSERT_NO_CASE(location);
    }
}

// ---------------------------------------------------------------------------------------------
// Defaults and life cycle
// ---------------------------------------------------------------------------------------------

namespace {

void InitWindows() {
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow window;
        PrefDefaultWindow(pref, &window);
        PrefSetWindowInternal(pref, window);
    }
}

void SetFlags(std::initializer_list<uint32_t> rows, bool value) {
    for (uint32_t row : rows)
        PrefSetFlagInternal(row, value);
}

void SetFlagRange(uint32_t first, uint32_t last, bool value) {
    for (uint32_t row = first; row <= last; ++row)
        PrefSetFlagInternal(row, value);
}

void SetMappedToFirst(uint32_t pref) {
    uint32_t count = 0;
    const PrefMapping* table = MappingTable(pref, &count);
    ASSERT(table);
    ASSERT(count);
    PrefSetValueInternal(pref, table[0].clientValue);
}

void AccountDefaults() {
    PrefSetStringInternal(PREF_STRING_SLOT_ORDER, u"");
    SetFlagRange(0, 10, false);
    SetFlags({22}, false);
    SetFlagRange(36, 43, false);
    SetFlags({51, 52, 53, 60, 66}, false);
    SetFlagRange(85, 90, false);
    SetFlags({18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79}, true);
    for (uint32_t pref : {0u, 16u, 17u, 18u})
        SetMappedToFirst(pref);
    PrefSetValueInternal(PREF_VALUE_CLOCK_MODE, 0);
    PrefGetDefaultKeyMappings(s_keys);
    s_host->setKeyRemapTable(s_keys, KEYS);
}

void CharacterDefaults() {
    SetFlagRange(11, 16, true);
    SetFlags({48}, true);
    SetFlags({49}, false);
}

struct DetectedGraphics {
    int32_t reflections, terrain, shadow;
    bool postProcess;
    uint32_t textureLod;
};

DetectedGraphics DetectGraphics(bool useDeviceCaps = true) {
    PrefGraphicsCaps caps{};
    if (useDeviceCaps)
        s_host->graphicsCaps(&caps);
    const uint64_t m = caps.memoryBytes >> 20;
    const uint32_t f = caps.flags;
    DetectedGraphics g;
    g.reflections = ((f & 0x100) && m >= 32) ? (caps.b < 1 ? 1 : caps.b >= 2 ? 3 : 2) : 0;
    if (!((f & 0x100) && m >= 16) || (caps.a == 0 && caps.b == 0))
        g.terrain = 1;
    else
        g.terrain = (m > 32 && (f & 0x8000)) ? 3 : 2;
    g.shadow = (m > 32 && caps.b >= 1) ? 2 : 1;
    g.postProcess = (f & 0x8000) && m >= 64 && (f & 0x2000000) && caps.a >= 1;
    g.textureLod = m <= 8 ? 2 : m <= 16 ? 1 : 0;
    return g;
}

void LocalDefaults() {
    const uint32_t language = uint32_t(s_host->userLanguage());
    PrefSetValueInternal(PREF_VALUE_LANGUAGE, language);
    PrefSetValueInternal(PREF_VALUE_LANGUAGE_AUDIO, language);
    PrefSetFlagInternal(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, true);
    const DetectedGraphics g = DetectGraphics();
    PrefSetEnumInternal(PREF_ENUM_REFLECTIONS, g.reflections);
    PrefSetEnumInternal(PREF_ENUM_TERRAIN_QUALITY, g.terrain);
    PrefSetEnumInternal(PREF_ENUM_SHADOW_QUALITY, g.shadow);
    PrefSetFlagInternal(PREF_FLAG_POST_PROCESS, g.postProcess);
    PrefSetValueInternal(PREF_VALUE_TEXTURE_LOD, g.textureLod);
    PrefSetValueInternal(8, 0);  // FullscreenGamma
    SetFlags({65}, true);        // VerticalSync
    SetFlags({84}, false);       // NoLod
    PrefSetEnumInternal(PREF_ENUM_MULTI_SAMPLE, 0);
    PrefSetEnumInternal(PREF_ENUM_SHADER_QUALITY, 3);
    PrefSetValueInternal(22, 0);  // TexFilterMode
    PrefSetEnumInternal(PREF_ENUM_UI_SCALE, 0);
    PrefSetValueInternal(PREF_VALUE_MOBILE_UI_SCALE, 2);
    PrefSetEnumInternal(PREF_ENUM_FPS_LIMIT, 0);
    SetFlags({83}, false);  // WindowedFullscreen
    const struct {
        uint32_t pref, value;
    } values[] = {
        {13, 0},  {14, 1024}, {15, 768}, {29, 0},  {30, 0},  {31, 1024}, {32, 768},
        {37, 2},  {38, 100},  {23, 75},  {25, 75}, {26, 75}, {24, 75},   {27, 75},
        {35, 75}, {36, 100},  {7, 50},   {9, 1},   {2, 0},   {1, 0},     {3, 18},
        {5, 18},  {4, 7},     {6, 7},    {19, 2},  {33, 0},  {34, 0},    {43, 3},
    };
    SetFlags({PREF_FLAG_WINDOWED}, true);
    for (const auto& v : values)
        PrefSetValueInternal(v.pref, v.value);
    SetFlags({54, 55, 56, 78, 107, 82, 105}, false);
    SetFlags({106, 67, 68, 71, 72, 45, 73, 74, 75, 76, 77, 94, 97, 98, 100, 103}, true);
}

void ResetLocationState(uint32_t location) {
    LocationState& state = s_locations[location];
    state.flushDelay = NO_FLUSH;
    state.lastFlushMs = s_host->nowMs();
    state.dirty = false;
    state.dirtySince = false;
    s_dirtyFlags &= ~(1u << location);
}

}  // namespace

void PrefGetGraphicsDefaults(bool useDeviceCaps, PrefGraphicsDefaults* out) {
    ASSERT(out);
    const DetectedGraphics g = DetectGraphics(useDeviceCaps);
    // Forced filtering stays off as on a first start; bloom and occlusion come with post-processing.
    *out = {0, g.postProcess, g.postProcess, g.reflections, g.shadow, g.terrain, g.textureLod};
}

void PrefLoad() {
    if (s_initialized)
        return;
    s_initialized = true;
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        ResetLocationState(location);
    InitWindows();
    AccountDefaults();
    CharacterDefaults();
    LocalDefaults();
    PrefLoadLocal();
    if (s_host->paramFlag(u"uisizenormal")) {
        PrefSetEnumInternal(PREF_ENUM_UI_SCALE, 0);
        PrefSetValueInternal(PREF_VALUE_MOBILE_UI_SCALE, 2);
    }
}

void PrefResetAccount() {
    ASSERT(s_initialized);
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        ResetLocationState(location);
        s_host->timerRemove(location);
    }
    PrefForgetSentBlob();
    InitWindows();
    AccountDefaults();
    CharacterDefaults();
}

void PrefDestroy() {
    if (!s_initialized)
        return;
    if (s_locations[PREF_LOCATION_LOCAL].dirty && !s_host->isPlayback())
        PrefSaveLocal();
    // A change made in the last seconds before the quit would wait for a flush that never comes:
    // the account's and the character's go to the server now, while the links still stand.
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR})
        if (s_locations[location].dirty && !s_host->isPlayback())
            PrefWriteBlob(location);
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        s_host->timerRemove(location);
    s_mappedValues.Destroy();
    PrefForgetSentBlob();
    s_initialized = false;
    for (auto& flag : s_flags)
        flag = 0;
    for (auto& e : s_enums)
        e = 0;
    for (auto& s : s_strings)
        s[0] = 0;
    for (auto& v : s_values)
        v = 0;
    for (auto& w : s_windows)
        w = {};
    for (auto& k : s_keys)
        k = 0;
    s_dirtyFlags = 0;
}

void PrefLoadAccountBlob(uint32_t bytes, const void* data) {
    ASSERT(s_initialized);
    ASSERT(bytes || !data);
    PrefReadBlob(PREF_LOCATION_ACCT, bytes, data);
    s_host->setKeyRemapTable(s_keys, KEYS);
}

void PrefLoadCharacterBlob(uint32_t bytes, const void* data) {
    ASSERT(s_initialized);
    ASSERT(bytes || !data);
    if (s_windows[97].flags & PREF_WINDOW_VISIBLE) {
        s_windows[97].flags &= ~PREF_WINDOW_VISIBLE;
        Broadcast(PREF_MSG_WINDOW, 97, uintptr_t(&s_windows[97]));
    }
    PrefReadBlob(PREF_LOCATION_CHAR, bytes, data);
}
