// The map's locations chunk: two lists of placed points.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

constexpr uint32_t LOC_SIGNATURE = 0x090923f8;
constexpr uint8_t LOC_TAG_END = 255;
constexpr uint32_t LOC_LISTS = 2;

struct LocEntry {
    float x, y;
    uint32_t word[2];
};

struct LocData {
    TArray<LocEntry> lists[LOC_LISTS] = {TArray<LocEntry>(16), TArray<LocEntry>(16)};
};

LocData* LocCreate();
// Null when the chunk is short, foreign or malformed.
LocData* LocLoad(uint32_t bytes, const void* data);
void LocFree(LocData* locations);
