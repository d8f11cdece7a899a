// What the game server reads in a typed chat line before it is said on a channel: a whisper (the
// whisper tab's line, "name,message" after the double quote, or "/w name, message") and the
// slash commands that name a channel ("/g message" is the guild's line, as the guild tab's "@").
#pragma once

#include "tools/VhServerData.h"

#include <string>

// The whisper's result as the login server gives it (13 {result, 0, name, message}, which the
// client shows as its own line to that name) and, from someone the server plays, the answer
// (12 {0, name, answer}), a received whisper. A name nobody answers to gets the result that says
// so. Both leave on the account's login session.
constexpr uint32_t VH_SERVER_WHISPER_SENT = 2;
constexpr uint32_t VH_SERVER_WHISPER_NOBODY = 21;

// A line the server answers as a whisper: true, answered. A slash command naming a channel becomes
// that channel's line in *text (its mark and the message), for the caller to say; false then, and
// for every other line.
bool VhServerChatRead(const VhServerReply& reply, std::u16string* text);
// The answer of the one the whisper reached, or empty when the server plays nobody of that name.
std::u16string VhServerWhisperAnswer(const std::u16string& name);
