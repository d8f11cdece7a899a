// The world map: a full-screen frame over the game view with the picture of the player's world, a
// tag for every map the player may see, the player's position and the info and travel panel of a
// clicked tag. It zooms between one screen pixel per picture pixel and the whole world, and asks
// the interface's state driver to travel when the player chooses a destination.
//
// The game view owns it as its child GM_MAP_WORLD_CHILD and opens and closes it with
// GmMapWorldShow; any frame can host it for the same purpose. Main thread only.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_MAP_WORLD_CHILD = 146;
constexpr uint32_t GM_MAP_WORLD_STYLE = 0xA0;
// Message 86: data non-null shows (the frame takes the mouse and the pad), null hides.
constexpr uint32_t GM_MAP_WORLD_MSG_SHOW = 86;
// Notified to the parent when the world map asks to be closed (its close button, or after travel).
constexpr uint32_t GM_MAP_WORLD_NOTIFY_CLOSE = 7;
// Seconds of the show and hide fades.
constexpr float GM_MAP_WORLD_FADE_SECONDS = 0.3f;

// Create parameter: the world id in place of the pointer.
uint32_t GmMapWorldProc(const FrameMsgHdr& hdr, void* data, void* out);

// Shows the world map of the player's own world as child GM_MAP_WORLD_CHILD of host, creating it
// when missing (transparent, then faded in), or hides it (faded out; the frame stays). Returns
// the world map's frame, 0 when hiding finds none.
HFrame GmMapWorldShow(HFrame host, bool show);
