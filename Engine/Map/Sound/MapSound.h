// A map's ambient sound emitters: every frame the listener's place decides which ambient sounds
// play and how loud, and which one emitter's music plays, with the map's default pair filling in.
#pragma once

#include "Engine/Sound/Sound.h"

#include <cstdint>

struct MapSound;

struct MapSoundVec3 {
    float x;
    float y;
    float z;
};

MapSound* MapSoundCreate();
// Reads the stored chunk; null (nothing kept) when it is short, malformed or names a file past the
// dependency list.
MapSound* MapSoundLoad(uint32_t bytes, const void* data, const char16_t* const* names, uint32_t nameCount);
void MapSoundDestroy(MapSound* sound);
void MapSoundEnable(MapSound* sound, bool music, bool ambient);
void MapSoundUpdate(MapSound* sound, const MapSoundVec3& listener);

// What a group holds, for tests: its slots in order.
struct MapSoundSlotInfo {
    int32_t key;
    const char16_t* name;
    HSound sound;
    float volume;
    bool failed;
};
uint32_t MapSoundGetSlots(const MapSound* sound, bool music, MapSoundSlotInfo* out, uint32_t max);
uint32_t MapSoundEmitterCount(const MapSound* sound);
// The names held in the program-wide table.
uint32_t MapSoundNameCount();
