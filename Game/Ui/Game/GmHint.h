// The game view's hints.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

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
