// Where a floating window of the game view opens when the player has not placed it: at its own
// place when that covers no window already shown and none of the heads-up display parts a person
// watches (the skill bar, the health and energy bars, the chat and the compass); else at the free place
// nearest to it; else, with no free place on the screen, at its own place in front of the others, where it
// shows whole.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The free place for a window of the given size nearest to the preferred corner (its lower left):
// inside the screen, overlapping none of the obstacles, tried at the screen's edges and at gap units
// beside each obstacle. False, and the preferred corner, when no place is free.
bool GmViewFindFreePlace(const Vec2& size, const Vec2& preferred, const Rect& screen, const Rect* obstacles,
                         uint32_t count, float gap, Vec2* place);

// Added on top of a window of the view as it opens at its default place: on the first move that
// gives it its size, it goes to the nearest free place and then stays where it is put.
uint32_t GmViewDialogPlaceProc(const FrameMsgHdr& hdr, void* data, void* out);
