// Placeholder art of the game interface's controls: every art file the controls name, at the
// size the controls read it with, each image cell one flat colour of its own, so that a picture
// shows which cell of which art landed where. The colours come from a fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace UiArt {

struct Spec {
    uint32_t fileId;
    uint32_t width;
    uint32_t height;
    uint32_t cellWidth;  // cells run left to right, then top to bottom
    uint32_t cellHeight;
    bool hollow = false;  // the middle half across and down is transparent (a frame's inside)
    bool rings = false;   // each cell's middle (all but an eighth of it on every side) is transparent
    // The speech bubble's tail: the middle eighth across and the bottom 5/32 down take the colour
    // after the last cell's (CellColor(fileId, cells)), so that the drawn tail shows apart.
    bool tail = false;
    // The width of the file when it differs from the width the controls cut the art with: the
    // texture loader takes only power-of-two sides, and the controls' coordinates are fractions of
    // the art, so the picture is squeezed into the file (0: the art's width).
    uint32_t fileWidth = 0;
    // A band laid over the three-dimensional scene: clear along its top half, then fading in to
    // about two thirds opaque at its bottom row, so that what stands behind it shows through.
    bool fade = false;
    // Words lettered in gold with a dark edge across the art's lower middle, on a clear ground (the
    // letters A to Z and spaces; a title over the scene behind it).
    const char* lettering = nullptr;
    // A picture painted texel by texel (x to the right, y down from the top-left) in place of the
    // cells' flat colours.
    uint32_t (*paint)(uint32_t x, uint32_t y) = nullptr;
    // A stat bar's fill picture, whose left texels the bar draws up to its value and whose rest
    // beyond it: the first cell's colour over the left four texels, a quarter of it from the sixth
    // on, half of it on the fifth (the edge), so that a bar shows how full it is.
    bool fill = false;
};

const std::vector<Spec>& Specs();
const Spec* Find(uint32_t fileId);
// The colour of a cell (opaque 0xFFRRGGBB); no two cells of the set share one.
uint32_t CellColor(uint32_t fileId, uint32_t cell);
// The colour at a texel of the art (x to the right, y down from the top-left).
uint32_t TexelColor(const Spec& spec, uint32_t x, uint32_t y);
// The art as a TGA file, fileWidth texels across when one is set.
std::string File(const Spec& spec);
// A square skill icon picture of its own colour for a file id, as a TGA file.
std::string IconFile(uint32_t fileId, uint32_t size);
// A guild emblem's picture (index 0 to 173) as a TGA file: a white shape of its own on a clear
// ground, which the guild's emblem colour tints.
std::string EmblemFile(uint32_t emblem, uint32_t size);

// The world map's placeholder pictures, as TGA files: a parchment or chunk tile of a world's grid
// (a warm fill with a darker border, shaded by its place so that neighbours tell apart), the
// detail texture (white, its alpha rising from left to right: the explored value) and the quest
// markers (a yellow spot on the left half, a red arrow on the right).
std::string WorldMapTileFile(uint32_t x, uint32_t y, uint32_t size, bool chunk);
std::string WorldMapDetailFile();
// The world map's footprint sprite: a dot of the trail.
std::string WorldMapFootprintFile();
std::string WorldMapMarkersFile();

// A loading screen's picture (kind 0 to 26) as a TGA file of LOADING_PICTURE_WIDTH x
// LOADING_PICTURE_HEIGHT texels, painted for the loading screen, which stretches it over a 4:3
// screen: a landscape of its own under a sky of its own (a sun, far mountains, near hills), so that
// the screen reads as a view of a place and two kinds tell apart. The sky is bright above the
// horizon, the land darker below it.
constexpr uint32_t LOADING_PICTURE_WIDTH = 256;
constexpr uint32_t LOADING_PICTURE_HEIGHT = 128;
constexpr uint32_t LOADING_PICTURE_KINDS = 27;
std::string LoadingPictureFile(uint32_t kind);
// The colour of a loading picture at a point given as fractions of its width and height (from the
// top-left), as the file holds it.
uint32_t LoadingPictureColor(uint32_t kind, float u, float v);
// A map's picture (the world map's travel panel and the mission window show it) as a square TGA
// file of MAP_PICTURE_SIDE texels: a landscape of the map's own, as the loading pictures paint
// them, so that two maps' pictures tell apart.
constexpr uint32_t MAP_PICTURE_SIDE = 128;
std::string MapPictureFile(uint32_t mapId);

// The ground's placeholder art, as TGA files. The footprint atlas: 4 columns by 2 rows of 32 x 32
// texel cells, each a print (a sole and a heel, toes at the cell's top, the sole leaning to the
// left so that a mirrored column reads as the other foot), clear between prints. Plain: dark earth
// whose alpha is the print's depth, the second row fainter. Lit: the hollow's normal in the
// print's frame packed as rgb = n * 0.5 + 0.5 (flat ground (0, 0, 1)), alpha the depth.
constexpr uint32_t FOOTPRINT_CELL = 32;
std::string FootprintAtlasFile(bool lit);
// The blob shadow: 64 x 64, white and opaque in the middle fading to clear black at a radius of 30
// texels, so that it darkens the ground as a silhouette would.
std::string ShadowBlobFile();

}  // namespace UiArt
