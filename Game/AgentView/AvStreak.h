// Streaks: fading ribbons laid behind a moving model (a projectile's flight, a swung weapon). A
// streak samples two edge points of its model each frame and lays quads from its previous samples
// to the new ones; each quad fades over its class's segment lifetime.
#pragma once

#include "Engine/Gr/GrModel.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvProj.h"

#include <cstdint>

HANDLE_DECLARE(HStreak);

// The link points that mark a model's two streak edges.
constexpr uint32_t AV_STREAK_LINK_KEY = 0x5D820664;
// Flag of AvStreakCreate: the caller wants no handle.
constexpr uint32_t AV_STREAK_NO_HANDLE = 0x1;
// A streak vertex: format 265 (position, colour, one texture-coordinate pair); only the colour's
// alpha byte carries meaning.
struct AvStreakVertex {
    Vec3 position;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(AvStreakVertex) == 24);
constexpr uint32_t AV_STREAK_FVF = 265;

// Null for a null model, a duration not above 0, of 60 s or more or not finite, a class outside
// the table or without segments, or a model without a usable sample (fallback: a model without
// its streak points samples 5 units either side of its link point 0).
HStreak AvStreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags, uint32_t fallback);
void AvStreakClose(HStreak streak);
// Advances every streak; appends the models of those still running. True when any was appended.
bool AvStreakUpdateAll(float elapsed, TArray<HGrModel>* list);
void AvStreakShutdown();
uint32_t AvStreakCount();

// For tests: a streak's vertex set and counters.
struct AvStreakState {
    HGrDynaset vertices;
    uint32_t slots;
    uint32_t laid;
    int32_t lastSegment;
    float age;
};
bool AvStreakGetState(HStreak streak, AvStreakState* out);

// Fills the layer's hook entries with the operations above.
void AvStreakSetViewHooks(AvHooks* hooks);
