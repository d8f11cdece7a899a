// The replay program's table of fuzz targets, written by the build (FuzzReplayTable.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

extern const FuzzReplayTarget g_fuzzReplayTargets[];
extern const size_t g_fuzzReplayTargetCount;
