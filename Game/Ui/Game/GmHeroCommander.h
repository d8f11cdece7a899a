// The hero commander list: for each of the player's own heroes in the party, the commander slot
// (0..6: its window preference and its agent commander bar) and its number among the player's
// heroes. It lives in the game interface's context, so it outlives the bars that show it.
#pragma once

#include "Game/Ui/Game/GmContext.h"

#include <cstdint>

constexpr uint32_t GM_HERO_COMMANDER_SLOTS = 7;
constexpr uint32_t GM_HERO_ROSTER_UNKNOWN = 0xFFFFFFFFu;

GmHeroCommander* GmHeroCommanderFind(uint32_t heroId);
// The record, made in the lowest free slot when missing; null (logged) when every slot is taken.
GmHeroCommander* GmHeroCommanderFindOrAdd(uint32_t heroId);
// A record for one of the player's own heroes in the party with its number set; null (logged) for
// a hero that is not among them, or when no slot is free.
GmHeroCommander* GmHeroCommanderAdd(uint32_t heroId);
GmHeroCommander* GmHeroCommanderGet(uint32_t heroId);
GmHeroCommander* GmHeroCommanderGetBySlot(uint32_t slotIndex);
// The record of the next occupied slot from *enumIndex on, advancing it; null at the end.
GmHeroCommander* GmHeroCommanderEnum(uint32_t* enumIndex);
// Frees the hero's slot and renumbers the heroes after it (UI_MSG_HERO_COMMANDER_NUMBER_CHANGED
// with each one's agent).
void GmHeroCommanderRemove(uint32_t heroId);
// Follows the party: heroes that left free their slots first, then every own hero gets a record
// and its number, and those whose window preference is visible are opened
// (UI_MSG_AGENT_COMMANDER_OPEN {hero}).
void GmHeroCommanderRefresh();
// The window preference of a slot.
uint32_t GmHeroCommanderSlotPref(uint32_t slotIndex);
