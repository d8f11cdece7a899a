// The world's rules in the local server: each game session gets a Testing::WorldRules that learns
// the scene from what the session sends, answers the player's fights, skills and moves, runs on
// the session's clock (each server time message moves it on) and answers "/resign". The default
// session's mission map is told which agent its objective asks to defeat, which objective the way
// back completes, where the party goes back to, and the boss whose body the capture signet takes a
// skill from.
#pragma once

#include "Testing/MsgPeerScript.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The agent the mission's first objective ("Defeat the sparring partner") asks to defeat.
constexpr uint32_t VH_SERVER_SPARRING_PARTNER = 50;
// The mission's boss (Tosk, beside Hero where he enters): once he is down, the capture signet on
// his body offers his skills.
constexpr uint32_t VH_SERVER_MISSION_BOSS = 51;
constexpr uint32_t VH_SERVER_MISSION_BOSS_SKILLS[] = {9, 10};

// The models of the completion overlay that the mission's end shows: the non-medal mission model
// (9179), the party's completion model (293044), the quest banners (301094, 301107) and the medal
// models (175190, 229493), each a gold banner with every sequence the overlay plays; and their
// texture. Start-up dependencies, so that the overlay has them when a mission ends.
constexpr uint32_t VH_SERVER_BANNER_TEXTURE_ID = 0x7FFD0600;
std::vector<std::pair<uint32_t, std::string>> VhServerWorldFiles();

// Whether a typed chat line is a command the world's rules answer ("/resign", in any case), which
// the chat does not echo.
bool VhServerWorldAnswersLine(const std::u16string& text);

// Before the script's Attach; it lives as long as the script.
void VhServerAddWorld(Testing::MsgPeerScript* script);
