/*
 * Turns zoom, opacity and rectangles into the numbers the map picture is drawn with: opacity
 * bytes, tile quads, footprint positions, refresh ranges and marker angles. The free functions
 * keep nothing between calls, so a result depends on the arguments alone. State lives only in the
 * quest marker struct, whose Set takes the arrow's angle from the stored player point, while
 * Update advances the spot's angle. World-map y grows downwards and view-space y upwards, which is
 * why some formulas subtract y or start at the upper edge.
 */
#include "Game/Ui/Game/Map/GmMapViewMath.h"

#include "Game/Ui/Game/Map/GmMapData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float MARKER_FADE_RADIUS = 36.0f;
constexpr float WIDE_EDGE = 85.0f;
constexpr float NARROW_EDGE = 16.0f;

uint8_t Byte(float v) {
    // Clamped so that an opacity a little out of range never wraps round.
    return uint8_t(std::clamp(std::floor(255.0f * v), 0.0f, 255.0f));
}

}  // namespace

GmMapRenderAlphas GmMapGetRenderAlphas(float a, float z, bool arrowShown) {
    GmMapRenderAlphas r{};
    r.parchment = Byte(a);
    if (z <= 0.0f) {
        r.drawSatellite = true;
        r.satellite = Byte(a);
        r.activeMarker = 1;
        r.marker = Byte(a);
    } else {
        r.drawChunks = true;
        r.activeMarker = arrowShown ? 0 : 1;
        r.marker = Byte(a * std::sqrt(std::sqrt(z)));
        // Between the two pictures the marker choice made above is overwritten: the spot is used
        // and fades out with the satellite. With a = 1 and z = 0.5 both get 127; the arrow can be
        // active only from z = 1.
        if (z < 1.0f) {
            r.drawSatellite = true;
            r.satellite = Byte(a * (1.0f - z));
            r.activeMarker = 1;
            r.marker = r.satellite;
        }
    }
    r.frontier = Byte(a);
    r.paper = Byte(z * a);
    r.cloudB = Byte(z * a);
    // Full up to z = 0.75, half at 0.85 and gone from 0.95.
    r.cloudA = Byte(a * std::clamp(1.0f - (z - 0.75f) / 0.2f, 0.0f, 1.0f));
    r.footprints = Byte(z * a);
    r.edge = Byte(a);
    return r;
}

uint8_t GmMapChunkAlpha(float a, float z, float fadeFactor) {
    // The fourth root brings chunks in early: z = 0.0625 already gives half opacity.
    return Byte(a * std::sqrt(std::sqrt(z)) * fadeFactor);
}

float GmMapMarkerFade(float z, const Vec2& player, const Vec2& marker) {
    if (z != 1.0f)
        return 1.0f;
    const float dx = player.x - marker.x, dy = player.y - marker.y;
    const float d2 = dx * dx + dy * dy;
    // A cleared marker lies at infinity, so it takes this exit and the division below stays
    // finite.
    if (d2 > MARKER_FADE_RADIUS * MARKER_FADE_RADIUS)
        return 1.0f;
    return std::sqrt(d2) / MARKER_FADE_RADIUS;
}

float GmMapArrowAngle(const Vec2& b, const Vec2& centre, const Vec2& player) {
    const Vec2 d1 = {b.x - centre.x, b.y - centre.y};
    const Vec2 d2 = {b.x - player.x, b.y - player.y};
    // A negative dot product means the centre and the player lie on opposite sides of the marker.
    // With the marker at x = 10, the centre at 0 and the player at 20, the arrow points left.
    const Vec2 d = d2.x * d1.x + d2.y * d1.y < 0 ? d2 : d1;
    return std::atan2(-d.y, d.x);
}

void GmMapEdgeFadeRamp(uint8_t texels[GM_MAP_EDGE_RAMP * GM_MAP_EDGE_RAMP]) {
    for (uint32_t i = 0; i < GM_MAP_EDGE_RAMP; ++i) {
        const uint8_t v = uint8_t(255 - uint32_t(std::floor(float(i) / 31.0f * 255.0f)));
        for (uint32_t j = 0; j < GM_MAP_EDGE_RAMP; ++j)
            texels[i * GM_MAP_EDGE_RAMP + j] = v;
    }
}

Rect GmMapEdgeFadeInner(const Rect& w, uint32_t parchmentCX, uint32_t parchmentCY) {
    // A single tile gives no inset; 3 x 2 tiles give 8 on all four sides.
    const float inset = float((std::max(parchmentCX, parchmentCY) - 1) * 4);
    return {w.x0 + inset, w.y0 + inset, w.x1 - inset, w.y1 - inset};
}

float GmMapEdgeFadeWidth(const Rect& v, const Rect& row) {
    const bool meets = v.x0 < row.x1 && row.x0 < v.x1 && v.y0 < row.y1 && row.y0 < v.y1;
    return meets ? WIDE_EDGE : NARROW_EDGE;
}

void GmMapFootprintCell(const Vec2& player, const uint32_t rect[4], uint32_t cols, uint32_t rows,
                        uint32_t cell[2]) {
    const float scale = GM_MAP_PIXEL_UNITS / GM_MAP_FOOTPRINT_UNITS;
    // Clamping comes before the cast because converting a negative or too large float to unsigned
    // is undefined; an empty grid yields cell 0.
    const float cx =
        std::min(std::max((player.x - float(rect[0])) * scale, 0.0f), float(cols ? cols - 1 : 0));
    const float cy =
        std::min(std::max((float(rect[3]) - player.y) * scale, 0.0f), float(rows ? rows - 1 : 0));
    // A NaN position lands in cell 0.
    cell[0] = cx >= 0 ? uint32_t(std::floor(cx)) : 0;
    cell[1] = cy >= 0 ? uint32_t(std::floor(cy)) : 0;
}

Vec2 GmMapFootprintPoint(const uint32_t rect[4], uint32_t col, uint32_t row, uint16_t v) {
    const float ox = float(v & 63) / 63.0f * GM_MAP_FOOTPRINT_UNITS;
    const float oy = float((v >> 6) & 63) / 63.0f * GM_MAP_FOOTPRINT_UNITS;
    return {float(rect[0]) + (float(col) * GM_MAP_FOOTPRINT_UNITS + ox) / GM_MAP_PIXEL_UNITS,
            float(rect[3]) - (float(row) * GM_MAP_FOOTPRINT_UNITS + oy) / GM_MAP_PIXEL_UNITS};
}

uint32_t GmMapTileLayout(const Rect& r, uint32_t cx, uint32_t cy, uint32_t w, uint32_t h, uint32_t overlap,
                         GmMapTile* tiles, uint32_t maxTiles) {
    if (!cx || !cy || w <= overlap || h <= overlap)
        return 0;
    const float k = (r.x1 - r.x0) / (float(w) * float(cx));
    // The scale comes from the width alone, so r.y0 has no effect. Each quad spans w - overlap
    // texels, which for overlap 1 matches the half-texel inset of the uv: 256 texels are sampled
    // from first centre to last, 255 apart.
    const float ax = float(w - overlap) * k, ay = float(h - overlap) * k;
    const Rect uv = {0.5f / float(w), 0.5f / float(h), 1.0f - 0.5f / float(w), 1.0f - 0.5f / float(h)};
    uint32_t n = 0;
    for (uint32_t row = 0; row < cy; ++row)
        for (uint32_t col = 0; col < cx && n < maxTiles; ++col) {
            const float x0 = r.x0 + float(col) * ax, top = r.y1 - float(row) * ay;
            tiles[n++] = {{x0, top - ay, x0 + ax, top}, uv};
        }
    return n;
}

GmMapExploredRefresh GmMapExploredRefreshRange(const Rect& e, uint32_t chunkCX, uint32_t satelliteCX,
                                               uint32_t tileSize) {
    constexpr double CHUNK_MARGIN = 128.0;
    constexpr double TEXEL_MARGIN = 16.0;
    const double chunk = 512.0;
    GmMapExploredRefresh r{};
    // Signed, since the margin can reach outside the picture: x0 = 100 gives chunk -1. Nothing is
    // clipped to the chunk count here.
    r.chunks[0] = int64_t(std::floor((e.x0 - CHUNK_MARGIN) / chunk));
    r.chunks[1] = int64_t(std::floor((e.y0 - CHUNK_MARGIN) / chunk));
    r.chunks[2] = int64_t(std::ceil((e.x1 + CHUNK_MARGIN) / chunk));
    r.chunks[3] = int64_t(std::ceil((e.y1 + CHUNK_MARGIN) / chunk));
    // World-map pixels per satellite texel, used for both axes: 4 chunks over one 512-texel tile
    // give 4, so x0 = 100 becomes texel 25 - 16 = 9.
    const double t = double(chunkCX) * chunk / (double(tileSize) * double(satelliteCX));
    const auto texel = [](double v) { return uint32_t(std::clamp(v, 0.0, double(UINT32_MAX))); };
    r.texels[0] = texel(std::floor(std::max(0.0, e.x0 / t - TEXEL_MARGIN)));
    r.texels[1] = texel(std::floor(std::max(0.0, e.y0 / t - TEXEL_MARGIN)));
    r.texels[2] = texel(std::ceil(e.x1 / t + TEXEL_MARGIN));
    r.texels[3] = texel(std::ceil(e.y1 / t + TEXEL_MARGIN));
    return r;
}

void GmMapQuestMarkers::Set(int32_t quest, const Vec2& arrowPoint, const Vec2& spotPoint,
                            const uint32_t rect[4]) {
    questId = quest;
    arrow = arrowPoint;
    spot = spotPoint;
    arrowAngle = 0;
    if (ArrowShown() && rect[0] < rect[2] && rect[1] < rect[3]) {
        const Vec2 centre = {(float(rect[0]) + float(rect[2])) * 0.5f,
                             (float(rect[1]) + float(rect[3])) * 0.5f};
        arrowAngle = GmMapArrowAngle(arrow, centre, player);
    }
}

void GmMapQuestMarkers::Clear() {
    questId = -1;
    arrow = spot = {INFINITY, INFINITY};
}

void GmMapQuestMarkers::SetPlayer(const Vec2& point, const uint32_t rect[4]) {
    // A player at exactly (0, 0) counts as not yet placed. Later points are only stored, so the
    // arrow keeps its angle until the next Set.
    const bool first = player.x == 0 && player.y == 0;
    player = point;
    if (first)
        Set(questId, arrow, spot, rect);
}

void GmMapQuestMarkers::Update(float elapsed) {
    if (!SpotShown())
        return;
    const float turn = 2.0f * std::numbers::pi_v<float>;
    spotAngle = std::fmod(spotAngle - elapsed * std::numbers::pi_v<float> / 8.0f, turn);
    // fmod keeps the sign of its first argument, so a negative angle is lifted back into one turn.
    if (spotAngle < 0)
        spotAngle += turn;
}
