// The party side of the game server beside the script: the account's hero pool (its seven heroes
// and the eight mercenary slots, with the mercenaries the player made), and the party that travels
// with the player. It follows what the sessions send (the heroes and henchmen that join and leave
// the player's party, where each stands, its name and profession) and, in each map the player
// reaches next, brings them along: "host pool" sends the pool, "host party" the party's members,
// each placed beside the player and joined to the party the map's program made; "host pets" each
// hero's hound beside him in the mission maps. An invitation from
// another party that the player accepts (156) makes the player's party one with the inviting one,
// which its leader leads.
#pragma once

#include "Testing/MsgPeerScript.h"

#include <cstdint>

// The account's heroes: heroes 1 to 7, each of the profession of its number (1 a warrior, 2 a
// ranger, ...), at level 20: as many as the party has commander slots.
constexpr uint32_t VH_SERVER_POOL_HEROES = 7;
// The mercenary slots' heroes (the roster's eight slots), free until the player makes the
// character a mercenary there; a free slot's hero has no profession (11).
constexpr uint32_t VH_SERVER_MERCENARY_FIRST = 28, VH_SERVER_MERCENARIES = 8;
// Hero's hound in the mission maps, and the hounds of his heroes there: hero n's is this first
// agent + n.
constexpr uint32_t VH_SERVER_HOUND = 52, VH_SERVER_HERO_PET_FIRST = 100;
// Where the party's members stand: in a row behind the player and to his left, this far apart.
constexpr float VH_SERVER_FOLLOWER_SPACING = 50.0f;

// Before the script loads (part of the protocols' set-up).
void VhServerAddParty(Testing::MsgPeerScript* script);
