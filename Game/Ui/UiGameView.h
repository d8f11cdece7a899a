// What the interface's start, context, options and state driver call of the game view's module.
// That module sits above this one (its windows use the interface's controls), so it is reached
// through one table the program registers at start; without one the calls do nothing.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct UiGameViewApi {
    void (*contextCreate)();
    void (*contextDestroy)();
    void (*contextReset)();
    void (*setViewAngle)(float degrees);
    void (*setTurnRate)(float rate);
    void (*spawnView)(const Vec2& ground, float heading, Vec3* eye, Vec3* lookAt);
    void (*iconsAcquire)();
    void (*iconsRelease)();
    void (*iconsFlush)();
    void (*iconsPreload)(uint32_t count, const uint32_t* fileIds);
    // The state driver's game view child.
    FrameProc viewProc;
    // A skill's description as a coded text, in its concise or full form.
    const char16_t* (*skillDescription)(uint32_t skillId, bool concise);
};
// Null removes the table.
void UiSetGameViewApi(const UiGameViewApi* api);
// The registered table (every member null when none is).
const UiGameViewApi& UiGameView();
