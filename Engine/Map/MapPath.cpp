/*
 * Converts between a list of names and a byte block: a four-byte signature, a version byte, then
 * NUL-terminated UTF-16 names back to back. In memory the writer's list ends at an empty name,
 * whereas in the block the end of the data ends it. Writing asserts on a bad name, while reading
 * logs it and returns false.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/MapInt.h"

#include <cstring>

namespace MapPathDetail {

uint32_t NameLength(const char16_t* name) {
    uint32_t length = 0;
    while (name[length])
        ++length;
    return length;
}

void LogBadName(const char16_t* name) {
    // A UTF-16 unit takes at most three bytes in UTF-8, so a name of the greatest allowed length
    // fits with its terminator.
    char display[MAP_PATH_MAX_CHARS * 3 + 16];
    MapDisplayName(name, display, sizeof(display));
    LogMsg(LOG_ERROR, "MapPath: Invalid filename '%s'", display);
}

}  // namespace MapPathDetail

void MapPathWrite(const char16_t* names, TArray<uint8_t>* buffer) {
    ASSERT(names);
    ASSERT(buffer);
    const uint32_t signature = MAP_PATH_SIGNATURE;
    std::memcpy(buffer->New(4), &signature, 4);
    buffer->Add(MAP_PATH_VERSION);
    for (const char16_t* name = names; *name;) {
        const uint32_t length = MapPathDetail::NameLength(name);
        const bool pathValid = length >= 1 && length <= MAP_PATH_MAX_CHARS;
        if (!pathValid)
            MapPathDetail::LogBadName(name);
        ASSERT(pathValid);
        // The terminator is copied along, so a two-character name takes 6 bytes.
        std::memcpy(buffer->New((length + 1) * 2), name, (length + 1) * 2);
        name += length + 1;
    }
}

bool MapPathRead(uint32_t bytes, const void* data, TArray<char16_t>* names) {
    ASSERT(bytes);
    ASSERT(data);
    ASSERT(names);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    if (bytes < 5) {
        LogMsg(LOG_ERROR, "MapPath: Invalid size");
        return false;
    }
    uint32_t signature;
    std::memcpy(&signature, cursor, 4);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsg(LOG_ERROR, "MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE,
               signature);
        return false;
    }
    if (cursor[4] != MAP_PATH_VERSION) {
        LogMsg(LOG_ERROR, "MapPath: Invalid version (found %u, expected %u)", uint32_t(cursor[4]),
               uint32_t(MAP_PATH_VERSION));
        return false;
    }
    cursor += 5;
    // New names go after those already in the array, and a bad name cuts it back to this count, so
    // a failed read leaves the caller's list as it was.
    const uint32_t atEntry = names->Count();
    TArray<char16_t> store;
    // A block that holds only the five-byte head is accepted and adds no names.
    while (cursor < end) {
        const char16_t* name = RiffParseString(&cursor, end, &store);
        const uint32_t length = name ? MapPathDetail::NameLength(name) : 0;
        if (!name || length < 1 || length > MAP_PATH_MAX_CHARS) {
            if (name)
                MapPathDetail::LogBadName(name);
            else
                LogMsg(LOG_ERROR, "MapPath: Invalid filename '%s'", "");
            names->SetCountFewer(atEntry);
            return false;
        }
        names->Append(name, length + 1);
    }
    return true;
}
