// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The frame system as the preferences and the game link reach it.
#pragma once

#include <cstdint>

// Sends a frame message to every frame registered for the message id.
void FrameBroadcastMsg(uint32_t message, const void* data, void* out);
// Replaces the key remap table (count keys).
void FrameSetKeyRemapTable(uint32_t count, const uint32_t* table);
// Nonzero while the interface is in gamepad mode.
uint32_t FrameIsGamepadMode();
