// What the agent view's own files share: the hook table in force and the camera.
#pragma once

#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvView.h"

// The table in force; entries may be null.
const AvHooks& AvHooksInForce();

// Calls a hook when it is set: AV_HOOK_CALL(AvDecalInit) does nothing without one.
#define AV_HOOK_CALL(name, ...)                 \
    do {                                        \
        if (AvHooksInForce().name)              \
            AvHooksInForce().name(__VA_ARGS__); \
    } while (0)
// The hook's answer, or fallback without one.
#define AV_HOOK_ANSWER(name, fallback, ...) \
    (AvHooksInForce().name ? AvHooksInForce().name(__VA_ARGS__) : (fallback))

// The manager's start-up and shut-down, inside AvInit and AvShutdown.
void AvManagerInit();
void AvManagerDestroy();
// The frame, inside AvUpdate and AvRender.
void AvManagerUpdate(float elapsed);
void AvManagerRender(float elapsed, TArray<HGrModel>* list);
// The partition's visibility query: its radius in cells and its level.
uint32_t AvManagerVisRadius();
uint32_t AvManagerVisLevel();
CPartition* AvManagerPartition();

// What the ghosts ask when their fade-out starts: how long the model's particles still live
// (ModelStopEmitters unless a test gives another; null restores it).
void AvGhostSetStopEmittersProc(float (*proc)(HModel model, bool hide));
// The same question for linked objects: one answer for every model the layer fades out.
float AvStopEmitters(HModel model, bool hide);
