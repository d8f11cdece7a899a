// The game interface's context: what outlives the game view for as long as one character plays
// (selections, the map zoom, hero commander slots, remembered filter texts), and the helpers that
// the interface's start, its pages and the game windows call into the game view's module.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

struct GmHeroCommander {
    uint32_t rosterIndex;
    uint32_t slotIndex;
    uint32_t heroId;
};

struct GmContext {
    int32_t deckBuilderSelection;
    int32_t deckBuilderHeroSelection[7];
    TArray<GmHeroCommander> heroCommanders;
    uint32_t heroCommanderSlot[7];
    float mapZoom;
    int32_t battleGuideKind;
    TArray<char16_t> battleGuideTextType15;
    TArray<char16_t> battleGuideTextType4;
    int32_t partySearchTab;
};

void GmContextCreate();
void GmContextDestroy();
// Another character enters: every per-character context starts again (storage is kept).
void GmContextReset();
GmContext* GmContextGet();
bool GmContextExists();

// The per-character contexts of other windows, made, dropped and reset with this one in the order
// of GmWindowContextKind. A window that keeps one registers its three calls; null removes them.
enum GmWindowContextKind : uint32_t {
    GM_WINDOW_CONTEXT_ATN,
    GM_WINDOW_CONTEXT_GUILD,
    GM_WINDOW_CONTEXT_HELP_GUIDE,
    GM_WINDOW_CONTEXT_OB,
    GM_WINDOW_CONTEXT_PERSON,
    GM_WINDOW_CONTEXTS,
};
struct GmWindowContextOps {
    void (*create)();
    void (*destroy)();
    void (*reset)();
};
void GmContextSetWindowOps(GmWindowContextKind kind, const GmWindowContextOps* ops);
// Empties the skill list control's cache when another character enters (set by the skill list).
void GmContextSetSkillListReset(void (*reset)());

// Camera settings and helpers.
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float rate);
float GmCamGetFov();
float GmCamGetRotationSpeed();
void GmCamSpawnView(const Vec2& ground, float heading, Vec3* eye, Vec3* lookAt);

// 1 + 0.075 seconds per character.
float GmTextGetReadSeconds(const char16_t* text);
uint32_t GmItemGetUpgradeSlotTextId(uint32_t itemType, uint32_t itemFlags);
bool GmApiIsMobileHudOff();
bool GmApiIsOwnPartyPlayer(uint32_t playerId);
// Whether the server takes a selection of the agent as a command target of the player.
bool GmApiCanCommandAgent(uint32_t agent);
// The value preference's mapping pairs {value, mapped}; null and 0 when it has none.
void GmApiGetPrefMapping(uint32_t pref, const uint32_t (**table)[2], uint32_t* count);
