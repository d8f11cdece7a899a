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

// ---- The hint entry ----
// The entry of the game view's hint queue that shows one hint (create parameter: the hint record,
// CharHintNotice). It stays hidden until the queue makes it current, fades in over a second,
// stays its display time (the record's, or the text's reading time), fades out over a second
// and tells the queue it is done.
enum : uint32_t {
    GM_HINT_CHILD_TEXT = 0,
    GM_HINT_CHILD_PICTURE = 1,
    GM_HINT_CHILD_SKILL = 2,
};
enum : uint32_t {
    GM_HINT_MSG_SECONDS = 120,  // out: float, the display time (0 until known)
};
constexpr float GM_HINT_FADE_SECONDS = 1.0f;
constexpr float GM_HINT_PICTURE_SIDE = 96.0f;
constexpr float GM_HINT_SKILL_SIDE = 64.0f;
uint32_t GmHintBuilder(const FrameMsgHdr& hdr, void* data, void* out);
// The skill icon of a skill-slot hint (the controls' library registers it; none until then).
void GmHintSetSkillIconProc(FrameProc proc);
