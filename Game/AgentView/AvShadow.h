// Shadows: every character shown in the world casts one on the ground, as a map overlay laid
// under it. Most are a blob; the characters nearest the followed agent get a silhouette instead,
// their model drawn from the sun's direction into a render target each frame and copied into the
// overlay's texture. How many silhouettes exist follows the shadow setting (0 to 4); when the
// ranking by distance changes, shadows cross-fade between blob and silhouette.
#pragma once

#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

HANDLE_DECLARE(HShadow);

constexpr uint32_t AV_SHADOW_SETTINGS = 5;
// The device capability (metric 19) that silhouettes need.
constexpr uint32_t AV_SHADOW_CAPS = 0x100000;
// The blob texture's archive file.
constexpr uint32_t AV_SHADOW_BLOB_FILE = 9087;
// The texture groups of a setting: count, width, height; none for 0 and 1.
struct AvShadowGroup {
    uint32_t count;
    uint32_t width, height;
};
// The groups of a setting (count written to *groups).
const AvShadowGroup* AvShadowGetGroups(uint32_t setting, uint32_t* groups);
// The distance within which characters keep their shadow.
float AvShadowDistanceMax();

void AvShadowInit();
void AvShadowShutdown();
HShadow AvShadowCreate(HModel model, const Vec3& position, uint32_t always);
// Animated is set when the silhouette was drawn, which animated the model already.
void AvShadowUpdate(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, float elapsed,
                    float animSpeed, float distance, uint32_t* animated);
void AvShadowFadeOut(HShadow shadow, float seconds);
void AvShadowClose(HShadow shadow);
void AvShadowRank(AgentId agent);
void AvShadowFinishTransitions();
uint32_t AvShadowGetSetting();
// Values above 4 assert.
void AvShadowSetSetting(uint32_t value);

// For tests: a shadow's state.
struct AvShadowState {
    int32_t group;
    int32_t texture;
    int32_t pendingGroup;
    uint32_t inTransition;
    float fade;
    float fadeRate;
    float halfSize;
    float height;
    HMapOverlay overlay;
    uint32_t ranked;
};
bool AvShadowGetState(HShadow shadow, AvShadowState* out);
uint32_t AvShadowTransitionCount();
// The sun's elevation in force (radians).
float AvShadowSunElevation();
// The shared target the silhouettes are drawn into before their copy.
HGrTexture AvShadowGetTarget();

// Fills the layer's and the character view's hook entries.
void AvShadowSetViewHooks(AvHooks* hooks);
namespace IAgentView {
struct AvCharHooks;
}
void AvShadowSetCharHooks(IAgentView::AvCharHooks* hooks);
