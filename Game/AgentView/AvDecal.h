// Decals: ground overlays that age by themselves. Each shows after a delay, fades in, may grow or
// shrink, fades out and is removed when its class's lifetime has passed.
#pragma once

#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

constexpr uint32_t AV_DECAL_CLASSES = 2;
// A decal's state flags.
constexpr uint32_t AV_DECAL_NOT_SHOWN = 0x1;
constexpr uint32_t AV_DECAL_FADING_IN = 0x2;
constexpr uint32_t AV_DECAL_FADING_OUT = 0x4;
constexpr uint32_t AV_DECAL_SCALING = 0x8;

void AvDecalInit();
void AvDecalUpdate(float elapsed);
void AvDecalShutdown();
// Nothing in the game places decals yet: tests add them here. The overlay becomes the decal's.
void AvDecalTestAdd(uint32_t decalClass, HMapOverlay overlay, uint32_t flags);
uint32_t AvDecalCount();
// Fills the layer's hook entries with the operations above.
void AvDecalSetViewHooks(AvHooks* hooks);
