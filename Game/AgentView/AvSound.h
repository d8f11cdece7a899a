// One-shot positional sounds of agents: weapon strikes on armour (with an extra crowd sound when a
// fight is dense), scripted hits, footsteps by ground type, the rustle of armour, an arrow's
// flight, a projectile's impact and the sounds a model names itself. Callers give the position
// and the facts of the event; this module picks the file and starts it. "followed" adds the
// priority flag (the character the camera follows).
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AvChar.h"

#include <cstdint>

constexpr uint32_t SOUND_EFFECTS = 1;
constexpr uint32_t AV_SOUND_SLOTS = 6;

void AvSoundInit();
void AvSoundShutdown();
// The file id of a model's sound slot (one drawn at random among several), 0 when none.
uint32_t AvSoundPickModelFile(HModel model, uint32_t slotId);
HSound AvSoundPlayModelSound(HModel model, uint32_t slotIndex, const Vec3& position, bool followed);
void AvSoundPlayFile(const char16_t* file, const Vec3& position, bool followed);
void AvSoundPlayEffect(uint32_t effect, const Vec3& position, bool followed);
// Tile type 1..12 (others play nothing), step kind 0..10 (0 counts as 2).
void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                         const Vec3& position, bool followed);
void AvSoundPlayArmorStep(uint32_t group, uint32_t armorBits, const Vec3& position, bool followed);
void AvSoundPlayArrowFlight(float flightTime, const Vec3& start, const Vec3& end, bool followed);
void AvSoundPlayStrike(HModel striker, uint32_t kind, uint32_t targets, const Vec3& position, float parameter,
                       bool critical, bool final, bool followed);
void AvSoundPlayHitScript(uint32_t weaponKind, uint32_t armorBits, uint32_t third, const Vec3& position,
                          bool followed);
uint32_t AvSoundKindFromItemType(uint32_t itemType);
// The footstep slot id of a tile type, step kind and foot (0 past the table).
uint32_t AvSoundFootstepSlot(uint32_t tileType, uint32_t stepKind, uint32_t foot);
// The strike memory's total of the last four buckets.
uint32_t AvSoundStrikeTotal();
// Every sound file a strike may play by its tables (the kinds by target, the kinds' defaults and
// the crowd's), each once, in table order: what a file server must hold for a fight to sound.
void AvSoundGetStrikeFiles(TArray<uint32_t>* files);

// What the module calls of the sound system; tests replace it to see the calls in order (null
// restores the sound system's own).
struct AvSoundProcs {
    HSound (*play3d)(const char16_t* name, uint32_t flags, const SndVec3& position, float parameter);
    void (*setParam)(HSound sound, uint32_t key, int32_t value);
    void (*start)(HSound sound);
    void (*close)(HSound sound);
    int32_t (*qualityPreset)();
};
void AvSoundSetProcs(const AvSoundProcs* procs);

// Fills the character view's footstep, armour and strike-kind hooks.
void AvSoundSetCharHooks(IAgentView::AvCharHooks* hooks);
