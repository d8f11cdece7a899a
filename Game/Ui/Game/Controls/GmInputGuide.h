// The gamepad input guide: a column of up to seven rows, each a pad button's picture and what it
// does in the screen that carries the guide (its context), changing while a pad modifier is held.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

struct InputGuideEntry {
    uint32_t button;  // pad button 1..20; its picture is cell button - 1
    uint32_t textId;
    uint32_t modifier;  // 0: shown without a modifier; 1, 2: while that modifier is held
    uint32_t context;   // 0 game maps, 1 outposts, 2 the world map
};
constexpr uint32_t INPUT_GUIDE_ROWS = 7;
enum : uint32_t {
    INPUT_GUIDE_CONTEXT_GAME = 0,
    INPUT_GUIDE_CONTEXT_OUTPOST = 1,
    INPUT_GUIDE_CONTEXT_WORLD_MAP = 2,
};
constexpr uint32_t INPUT_GUIDE_MSG_CONTEXT = 86;  // the new context in the data word

// The index-th row shown in a context under the modifiers held now; null past the last.
const InputGuideEntry* GmInputGuideFindEntry(uint32_t index, uint32_t context);
// Create parameter: the context in the pointer word.
uint32_t GmInputGuideProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmInputGuideRowProc(const FrameMsgHdr& hdr, void* data, void* out);
// The context a guide shows now.
uint32_t GmInputGuideGetContext(HFrame guide);
