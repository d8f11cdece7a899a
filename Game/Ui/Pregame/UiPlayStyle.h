// The first page of character creation: whether the new character is a roleplaying character (card
// 0) or one made only for player-versus-player play (card 1), on a card carousel with "Back" and
// "Next". The pre-game scene opens it as its child 2.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    UI_PLAY_STYLE_CHILD_TITLE = 1,
    UI_PLAY_STYLE_CHILD_CARDS = 2,
    UI_PLAY_STYLE_CHILD_BACK = 3,
    UI_PLAY_STYLE_CHILD_NEXT = 4,
};
// What the page tells its parent: back (no data), and the confirmed card (the index in place of the
// pointer).
enum : uint32_t {
    UI_PLAY_STYLE_NOTIFY_BACK = 7,
    UI_PLAY_STYLE_NOTIFY_CHOICE = 8,
};
constexpr uint32_t UI_PLAY_STYLE_SOUND = 175328;
constexpr uint32_t UI_PLAY_STYLE_ART_ROLEPLAY = 164471;
constexpr uint32_t UI_PLAY_STYLE_ART_PVP = 164473;

uint32_t UiPlayStyleProc(const FrameMsgHdr& hdr, void* data, void* out);
