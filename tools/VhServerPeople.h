// The outpost's people whose windows change the player's character or account, as the game server
// answers them beside the script: the stylist's new look (85 {appearance}) is the character's, on
// the player's agent at once (89, then the look refreshed, 190) and in every map the character
// enters next; the skill unlock vendor lists a profession's skills, those the account has
// unlocked and those still locked (the player's own profession's when the window opens, "host
// unlocks", and any other asked for), and unlocks the one asked for. A dialogue's other answers
// (59 {choice}) end the guide's dialogue ("host choice", the script's fallback).
#pragma once

#include "Testing/FilePeer.h"
#include "Testing/MsgPeerScript.h"

#include <cstdint>
#include <vector>

// The skills the unlock vendor lists for a profession (1 to 10): the account's unlocked skills of
// that profession (its unlocks are the skills 1 to VH_SERVER_UNLOCKED_SKILLS), or the first
// VH_SERVER_LOCKED_LISTED of its skills the account has not unlocked.
constexpr uint32_t VH_SERVER_UNLOCKED_SKILLS = 31;
constexpr uint32_t VH_SERVER_LOCKED_LISTED = 6;
std::vector<uint32_t> VhServerUnlockSkills(uint32_t profession, bool unlocked);
// The icons of every skill the vendor may list, served when a list first shows them.
void VhServerAddUnlockIcons(Testing::FilePeerStore* store);

// Before the script loads (part of the protocols' set-up).
void VhServerAddPeople(Testing::MsgPeerScript* script);
