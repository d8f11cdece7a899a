// The contents of one registry hive and its file format. Only the registry calls and their tests
// use it.
//
// The file, little-endian throughout: "HVRG", u32 version 1, u32 key count; per key u16 characters
// and its UTF-16 path from the hive's root ('\' between names, no slash at either end; the root
// itself is the empty path), u32 value count; per value u16 characters and its UTF-16 name, u32
// type, u32 data bytes and the data.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t REG_HIVE_VERSION = 1;
constexpr uint32_t REG_MAX_PATH_CHARS = 32767;
constexpr uint32_t REG_MAX_NAME_CHARS = 16383;
constexpr uint32_t REG_MAX_DATA_BYTES = 1 << 20;
constexpr uint32_t REG_MAX_FILE_BYTES = 1 << 26;

struct RegValue {
    TArray<char16_t> name;  // without terminator
    uint32_t type = 0;
    TArray<uint8_t> data;
};

struct RegKey {
    TArray<char16_t> path;  // without terminator
    TArray<RegValue> values;
};

class CRegHive {
public:
    // False, with the hive left empty, when the bytes are not a whole, consistent hive.
    bool Load(const uint8_t* data, uint32_t bytes);
    void Save(TArray<uint8_t>* out) const;

    // Paths compare without case; path holds chars characters.
    RegKey* Find(const char16_t* path, uint32_t chars);
    // Finds the key or creates it with every missing key above it.
    RegKey* Create(const char16_t* path, uint32_t chars);
    bool HasSubkeys(const char16_t* path, uint32_t chars) const;
    bool Delete(const char16_t* path, uint32_t chars);

    static RegValue* FindValue(RegKey* key, const char16_t* name);
    static void SetValue(RegKey* key, const char16_t* name, uint32_t type, const void* data, uint32_t bytes);
    static bool DeleteValue(RegKey* key, const char16_t* name);

    uint32_t KeyCount() const { return m_keys.Count(); }

private:
    int32_t IndexOf(const char16_t* path, uint32_t chars) const;

    TArray<RegKey> m_keys;
};
