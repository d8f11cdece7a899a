// The world picture's blending and placement rules that do not need a device: how opaque each
// layer is for a zoom amount, the quest markers' angle and fade, the edge fade's ramp and inner
// rectangle, and where footprints go.
#pragma once

#include "Base/Rtl/Math.h"

#include <cmath>
#include <cstdint>

// Opacity bytes of one render for overall opacity a and zoom amount z (0 the satellite picture, 1
// the detailed chunks). A layer with drawX false is left out.
struct GmMapRenderAlphas {
    uint8_t parchment;
    bool drawChunks;
    bool drawSatellite;
    uint8_t satellite;
    uint32_t activeMarker;  // 0 the arrow, 1 the spot
    uint8_t marker;
    uint8_t frontier;
    uint8_t paper;   // all four colour bytes
    uint8_t cloudB;  // all four colour bytes
    uint8_t cloudA;  // alpha, white
    uint8_t footprints;
    uint8_t edge;
};
GmMapRenderAlphas GmMapGetRenderAlphas(float transparency, float zoomAmount, bool arrowShown);
// A loaded chunk's alpha, with its fade-in factor (1 once faded in).
uint8_t GmMapChunkAlpha(float transparency, float zoomAmount, float fadeFactor);

// The quest spot fades as the player walks onto it, fully zoomed in only.
float GmMapMarkerFade(float zoomAmount, const Vec2& player, const Vec2& marker);
// The arrow's angle for the marker point b: it points from the map's centre, or from the player
// when the player stands beyond the marker as seen from the centre.
float GmMapArrowAngle(const Vec2& b, const Vec2& mapCentre, const Vec2& player);

constexpr uint32_t GM_MAP_EDGE_RAMP = 32;
// Row i of the 32 x 32 luminance ramp holds 255 - floor(i / 31 * 255).
void GmMapEdgeFadeRamp(uint8_t texels[GM_MAP_EDGE_RAMP * GM_MAP_EDGE_RAMP]);
Rect GmMapEdgeFadeInner(const Rect& worldRect, uint32_t parchmentCX, uint32_t parchmentCY);
float GmMapEdgeFadeWidth(const Rect& viewWorldRect, const Rect& rowWorldRect);

constexpr float GM_MAP_FOOTPRINT_UNITS = 1152.0f;  // game units per footprint cell
// The footprint cell under the player's world-map point, within the current map's world-map
// rectangle; rows count up from the rectangle's lower edge, as game y does.
void GmMapFootprintCell(const Vec2& player, const uint32_t mapRect[4], uint32_t cols, uint32_t rows,
                        uint32_t cell[2]);
// The world-map pixel of a footprint cell's value (bits 0-5 and 6-11 the offset in 63rds).
Vec2 GmMapFootprintPoint(const uint32_t mapRect[4], uint32_t col, uint32_t row, uint16_t value);

// One tile of a tiled picture: its quad in view space and its texture rectangle.
struct GmMapTile {
    Rect quad;  // x0, y0 lower-left, x1, y1 upper-right
    Rect uv;    // u0, v0 at the quad's upper-left, u1, v1 at its lower-right
};
// Lays cx x cy tiles of W x H texels over the view-space rectangle r, rows from the top down;
// every tile has the same pixels per texel, and with overlap 1 neighbours share their edge texel.
// Returns the tile count written (at most maxTiles).
uint32_t GmMapTileLayout(const Rect& r, uint32_t cx, uint32_t cy, uint32_t w, uint32_t h, uint32_t overlap,
                         GmMapTile* tiles, uint32_t maxTiles);

// What a change of the explored map around the world-map rectangle e touches: the chunks
// [x0, x1) x [y0, y1) whose grids are rebuilt, and the satellite texel rectangle whose alpha is
// recomputed (x1, y1 exclusive), for a picture of chunkCX chunks across shown by satelliteCX
// tiles of tileSize texels.
struct GmMapExploredRefresh {
    int64_t chunks[4];
    uint32_t texels[4];
};
GmMapExploredRefresh GmMapExploredRefreshRange(const Rect& e, uint32_t chunkCX, uint32_t satelliteCX,
                                               uint32_t tileSize);

// The two quest markers: a spot where the quest target is and an arrow pointing to it.
struct GmMapQuestMarkers {
    int32_t questId = -1;
    Vec2 arrow{INFINITY, INFINITY};
    Vec2 spot{INFINITY, INFINITY};
    float arrowAngle = 0;
    float spotAngle = 0;
    Vec2 player{0, 0};

    // Stores both points; the arrow is turned from the current map's centre (or the player, see
    // GmMapArrowAngle) when the map rectangle is valid.
    void Set(int32_t quest, const Vec2& arrowPoint, const Vec2& spotPoint, const uint32_t mapRect[4]);
    void Clear();
    // The first player point places the markers again with the stored values.
    void SetPlayer(const Vec2& point, const uint32_t mapRect[4]);
    // The spot turns once in 16 seconds while it has a point.
    void Update(float elapsed);
    bool ArrowShown() const { return std::isfinite(arrow.x) && std::isfinite(arrow.y); }
    bool SpotShown() const { return std::isfinite(spot.x) && std::isfinite(spot.y); }
};
