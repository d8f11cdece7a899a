// What the deck builder's sources share: message words and the frames' sizes.
#pragma once

#include "Engine/Frame/FrameLayout.h"
#include "Game/Mission/MissionCli.h"

#include <cstdint>

namespace DeckUi {

inline void* Value(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
inline uint32_t Word(const void* data, uint32_t index) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}
inline uint32_t ByValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
// Bars and secondary professions change only in outposts.
inline bool InOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}
// A shown frame's wanted size within the room given; nothing for a hidden or missing one.
inline Vec2 SizeOf(HFrame frame, float width, float height) {
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, height}) : Vec2{0, 0};
}

}  // namespace DeckUi
