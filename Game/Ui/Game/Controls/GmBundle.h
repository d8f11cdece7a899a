// Two small pieces of the head-up display: the bundle button, which shows while the controlled
// character carries a bundle and drops it when clicked, and the notice blurb, the entry of the
// game view's notice queue that lists the server's notice lines for a while.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : uint32_t {
    GM_BUNDLE_CHILD_BUTTON = 0,
};
uint32_t GmBundleProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    GM_BUNDLE_BLURB_CHILD_LIST = 0,
};
// A line of the blurb: its text, and its bullet (none on a heading and on a notice's first line).
enum : uint32_t {
    GM_BUNDLE_LINE_CHILD_TEXT = 0,
    GM_BUNDLE_LINE_CHILD_BULLET = 1,
};
constexpr uint32_t GM_BUNDLE_NOTICE_HEADING = 0x1;
constexpr uint32_t GM_BUNDLE_NOTICE_NEW = 0x2;
constexpr float GM_BUNDLE_BLURB_SECONDS = 21.0f;
constexpr float GM_BUNDLE_BLURB_MAX_WIDTH = 500.0f;
constexpr uint32_t GM_BUNDLE_NOTICE_SOUND = 144773;
uint32_t GmBundleBlurbBuilder(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmBundleNoticeLineProc(const FrameMsgHdr& hdr, void* data, void* out);
// How the blurb plays its notice sound; tests replace it (null: the interface's sound).
void GmBundleSetSoundPlayer(void (*play)(uint32_t fileId));
