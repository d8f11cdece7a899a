// The dialogue bubble: one line an agent speaks, with the speaker's name and portrait. The game
// view queues each line (CharAgentNotice) in one of its two dialogue queues; the bubble fades in
// once its reading time is known and its queue lets it show, copies the line to the chat, and
// fades out when its time is up or its queue hurries it.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_DIALOGUE_CHILD_NAME = 0,
    GM_DIALOGUE_CHILD_LINE = 1,
    GM_DIALOGUE_CHILD_PORTRAIT = 2,
};
enum : uint32_t {
    GM_DIALOGUE_MSG_SHOW = 86,
    GM_DIALOGUE_MSG_DISMISS = 87,
    GM_DIALOGUE_MSG_HURRY = 88,
};
// The portrait stands on the right instead of the left.
constexpr uint32_t GM_DIALOGUE_STYLE_RIGHT = 0x1000;
constexpr uint32_t GM_DIALOGUE_SOUND = 175322;  // reference 0x102afd9
constexpr float GM_DIALOGUE_PORTRAIT = 70.0f;
constexpr float GM_DIALOGUE_FADE_SECONDS = 1.0f;
// Lines that wait behind a long one cut it to this many seconds.
constexpr float GM_DIALOGUE_HURRIED_SECONDS = 4.0f;

uint32_t GmAgentDialogueBuilder(const FrameMsgHdr& hdr, void* data, void* out);

// What a test reads of a bubble: the seconds it shows (0 until known) and whether it has shown.
struct GmAgentDialogueState {
    float duration;
    bool shown;
};
bool GmAgentDialogueGetState(HFrame bubble, GmAgentDialogueState* state);
