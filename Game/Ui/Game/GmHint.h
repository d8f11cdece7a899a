// The game view's hint control: the place under the task tracker (and on a large world map) where
// the game shows its hints. Create parameter: where it stands (0 a game map, 1 an outpost, 2 the
// world map). It shows no hint yet: it takes no room and lets the mouse through.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_HINT_KIND_GAME = 0,
    GM_HINT_KIND_OUTPOST = 1,
    GM_HINT_KIND_WORLD_MAP = 2,
};
uint32_t GmHintCtlProc(const FrameMsgHdr& hdr, void* data, void* out);
// The kind the control was made with.
uint32_t GmHintCtlGetKind(HFrame hint);
