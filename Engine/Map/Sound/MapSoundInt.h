// What the map sound files share.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Sound/MapSound.h"

// Radii are kept squared, so the per-frame update can compare them with squared distances without
// a root; what it requests ends up as slots in one of two groups.
struct MapSoundEmitter {
    const char16_t* ambientName;
    const char16_t* musicName;
    float x;
    float y;
    float innerSq;
    float middleSq;
    float outerSq;
};

struct MapSoundSlot {
    bool failed;
    uint32_t frame;
    // Index into the emitters, or -1 for the default pair.
    int32_t key;
    const char16_t* name;
    HSound sound;
    float volume;
};

struct MapSoundGroup {
    bool enabled = true;
    uint32_t frame = 0;
    TArray<MapSoundSlot> slots{10};
};

struct MapSound {
    MapSoundEmitter defaults{};
    TArray<MapSoundEmitter> emitters{9};
    MapSoundGroup ambientGroup;
    MapSoundGroup musicGroup;
};

void MapSoundReleaseName(const char16_t* name);
