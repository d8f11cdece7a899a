// A small square control showing a mission map's picture, with an optional frame and caption. The
// picture is a file of the data archive named by the map's row of the mission table; it is asked
// of the content download before it is opened.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

enum : uint32_t {
    UI_MAP_THUMB_STYLE_NO_FRAME = 0x1000,
    UI_MAP_THUMB_STYLE_NO_CAPTION = 0x2000,
};
enum : uint32_t {
    UI_MAP_THUMB_CHILD_IMAGE = 0,
    UI_MAP_THUMB_CHILD_CAPTION = 1,
};
constexpr uint32_t UI_MAP_THUMB_MSG_SET_MAP = 86;  // data: the map id in place of the pointer
// The picture of the map with id 0, and the colour of a map that has none.
constexpr uint32_t UI_MAP_THUMB_DEFAULT_FILE = 164483;
constexpr GrColor UI_MAP_THUMB_NO_PICTURE = 0xFFFF00FF;

// Create parameter: the map id in place of the pointer (883: none).
uint32_t UiMapThumbProc(const FrameMsgHdr& hdr, void* data, void* out);
// The picture material of a file (0: the one-colour material of a map without a picture).
HGrMaterial UiMapThumbCreateMaterial(uint32_t fileId);
// The picture file of a map: 0 for a row without one, and for no map at all.
uint32_t UiMapThumbFileOf(uint32_t mapId);
