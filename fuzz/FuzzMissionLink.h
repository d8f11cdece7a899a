// The mission client's travel part for fuzz targets: no game client runs, so its requests go
// nowhere.
#pragma once

#include "Game/Mission/MissionCli.h"

#include <cstring>

inline const MissionLinkOps& FuzzMissionNoLink() {
    static const MissionLinkOps s_ops = {
        [] {},
        [](uint32_t, uint32_t, uint32_t, uint32_t, const char16_t*, const uint8_t(&)[16],
           const uint8_t(&)[16], uint32_t) {},
        [](uint32_t, uint32_t, const NetAddr&, uint32_t, uint32_t, uint32_t) {},
        [](uint32_t) {},
        nullptr,
        [](uint32_t) {},
        [](uint8_t(&guid)[16]) { std::memset(guid, 0, sizeof(guid)); },
        [](uint32_t) {},
        [](float, void (*)()) {},
        [](void (*)()) {},
        [](uint32_t* text, uint32_t* audio) { *text = *audio = 0; },
    };
    return s_ops;
}
