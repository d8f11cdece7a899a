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

// ---- The account hint popup ----
// The game view's floating popup of an account hint (child GM_HINT_POPUP_CHILD of the view; create
// parameter: GmHintPopupCreate, whose record lives only for the call). It shows a title for its
// kind and the record's three words, and closes on a click.
constexpr uint32_t GM_HINT_POPUP_CHILD = 296;
constexpr float GM_HINT_POPUP_WIDTH = 350.0f;
constexpr float GM_HINT_POPUP_HEIGHT = 128.0f;
enum : uint32_t {
    GM_HINT_POPUP_CHILD_TITLE = 0,
    GM_HINT_POPUP_CHILD_BODY = 1,
};
struct GmHintPopupCreate {
    uint32_t kind;       // 0..2
    const void* record;  // three words, or null
};
uint32_t GmHintPopupProc(const FrameMsgHdr& hdr, void* data, void* out);
