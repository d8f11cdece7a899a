// Combat music: the music system's mode and values follow how strong the foes near the camera are
// against the player's side, and the mission client's music cues.
#pragma once

#include "Game/AgentView/AgentView.h"

#include <cstdint>

// Keys of the music system's value table written here.
constexpr uint32_t AV_MUSIC_KEY_STRONG_FOE = 0xCCBDD8BD;
constexpr uint32_t AV_MUSIC_KEY_HIGH_INTENSITY = 0x44F40CE5;
constexpr uint32_t AV_MUSIC_KEY_COMBAT = 0x8F249BB0;
// The music scripts call this handler to end combat music once the fight has calmed.
constexpr uint32_t AV_MUSIC_HANDLER_CALM = 0x4F262824;
constexpr uint32_t AV_MUSIC_MODE_NORMAL = 0;
constexpr uint32_t AV_MUSIC_MODE_COMBAT = 2;
constexpr uint32_t AV_MUSIC_CUES = 23;

void AvMusicInit();
void AvMusicShutdown();
void AvMusicUpdate(float elapsed);
void AvMusicNoteCombat();
// Cues of 23 or more are ignored.
void AvMusicPlayCue(uint32_t cue);
// For tests: the last sampled intensity and whether combat music is held.
float AvMusicGetIntensity();
uint32_t AvMusicInCombat();
// Fills the layer's hook entries with the operations above.
void AvMusicSetViewHooks(AvHooks* hooks);
