// The name-and-professions line: a player's professions with level, then his name, as one text.
// Messages: 87 the text colour (a GrColor in place of the pointer), 90 the player (id in place of
// the pointer; 0 empties the line).
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_NAME_PROF_MSG_COLOR = 87,
    GM_NAME_PROF_MSG_PLAYER = 90,
};
uint32_t GmNameProfProc(const FrameMsgHdr& hdr, void* data, void* out);
// The line's coded text for a player: text 1222 {professions, name}, 704 for a player without one.
const char16_t* GmNameProfText(uint32_t playerId, TArray<char16_t>* buffer);
