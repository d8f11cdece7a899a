// Client feature switches that the game servers turn on without a new executable.
#pragma once

#include <cstdint>

enum : uint32_t {
    FEATURE_CAMERA_FOLLOWS_PLAYER = 0,
    FEATURE_GAMEPAD_AUTO_TARGET_SWITCHING = 1,
    FEATURE_MOBILE_HUD = 2,
    FEATURES,
};

// 0 or 1: the mission context's setting of that name, off when the server sent none.
uint32_t FeatureIsEnabled(uint32_t feature);
