// Shared between the preference tables, the API and the storage formats; not for other modules.
#pragma once

#include <cstdint>

#include "Base/Rtl/Array.h"
#include "Game/Pref/Pref.h"

using PrefClampProc = uint32_t (*)(uint32_t value);

struct PrefFlagInfo {
    const char16_t* name;
    uint32_t dataId;
    uint32_t location;
};

struct PrefEnumInfo {
    const char16_t* name;
    uint32_t valueCount;
    const int32_t* values;
    uint32_t dataId;
    uint32_t location;
};

constexpr uint32_t PREF_STRING_CASE_SENSITIVE = 0x01;
struct PrefStringInfo {
    const char16_t* name;
    uint32_t flags;
    void (*filterProc)(char16_t* text, uint32_t chars);
    uint32_t dataId;
    uint32_t location;
};

constexpr uint32_t PREF_VALUE_STRICT = 0x01;
struct PrefValueInfo {
    const char16_t* name;
    uint32_t flags;
    uint32_t dataId;
    uint32_t location;
    PrefClampProc clampProc;
    bool mapped;  // the interface supplies a mapping table
};

constexpr uint32_t PREF_WINDOW_VISIBLE_BY_DEFAULT = 0x01;
struct PrefWindowInfo {
    const char16_t* name;
    uint32_t dataId;
    uint32_t location;
    uint32_t flags;
};

extern const PrefFlagInfo s_flagInfo[PREF_FLAGS];
extern const PrefEnumInfo s_enumInfo[PREF_ENUMS];
extern const PrefStringInfo s_stringInfo[PREF_STRINGS];
extern const PrefValueInfo s_valueInfo[PREF_VALUES];
extern const PrefWindowInfo s_windowInfo[PREF_WINDOWS];

// The prefs of one kind that a blob's data id stands for at a location, in pref order: reading a
// blob finds each record's owners at once instead of walking the whole table for every record.
// Ids reach 2,040 at most (an 8-bit count of presence bytes); a table id beyond is never read.
template <class Info, uint32_t COUNT>
class TPrefDataIdIndex {
public:
    static constexpr uint32_t IDS = 2048;
    static constexpr uint16_t NONE = 0xFFFF;
    static_assert(COUNT < NONE);

    explicit TPrefDataIdIndex(const Info (&table)[COUNT]) {
        for (auto& location : m_head)
            for (uint16_t& head : location)
                head = NONE;
        // Linked from the last pref back, so that each id's chain runs in pref order.
        for (uint32_t pref = COUNT; pref--;) {
            const Info& info = table[pref];
            m_next[pref] = NONE;
            if (info.location >= PREF_LOCATION_COUNT || info.dataId >= IDS)
                continue;
            m_next[pref] = m_head[info.location][info.dataId];
            m_head[info.location][info.dataId] = uint16_t(pref);
        }
    }
    // The first pref of id at location, then each next one; NONE at the end.
    uint32_t First(uint32_t location, uint32_t id) const {
        return location < PREF_LOCATION_COUNT && id < IDS ? m_head[location][id] : NONE;
    }
    uint32_t Next(uint32_t pref) const { return m_next[pref]; }

private:
    uint16_t m_head[PREF_LOCATION_COUNT][IDS];
    uint16_t m_next[COUNT];
};

const TPrefDataIdIndex<PrefValueInfo, PREF_VALUES>& PrefValueIndex();
const TPrefDataIdIndex<PrefWindowInfo, PREF_WINDOWS>& PrefWindowIndex();

// Setters for loading and defaults: no dirty marking; values broadcast nothing.
void PrefSetFlagInternal(uint32_t pref, bool value);
void PrefSetEnumIndexInternal(uint32_t pref, uint32_t index);
void PrefSetEnumInternal(uint32_t pref, int32_t value);
void PrefSetStringInternal(uint32_t pref, const char16_t* text);
void PrefSetValueInternal(uint32_t pref, uint32_t clientValue);
void PrefSetValueStoredInternal(uint32_t pref, uint32_t storedValue);
void PrefSetWindowInternal(uint32_t pref, const PrefWindow& window);
void PrefSetKeyMappingInternal(uint32_t key, uint32_t mapping);
void PrefDefaultWindow(uint32_t pref, PrefWindow* window);
void PrefGetDefaultKeyMappings(uint32_t* table);

// Storage (PrData).
bool PrefWriteBlob(uint32_t location);
// Forgets the account blob last sent (a new login, or shut-down).
void PrefForgetSentBlob();
void PrefBuildBlob(uint32_t location, TArray<uint8_t>* out);
void PrefReadBlob(uint32_t location, uint32_t bytes, const void* data);
void PrefLoadLocal();
bool PrefSaveLocal();

// Compact window records: bytes written / used (0 when the input is short).
uint32_t PrefWriteWindowRecord(const PrefWindow& window, uint8_t* out);
uint32_t PrefReadWindowRecord(const uint8_t* data, uint32_t bytes, PrefWindow* window);
constexpr uint32_t PREF_WINDOW_RECORD_MAX = 9;
