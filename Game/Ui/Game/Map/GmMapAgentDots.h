// The observer's agent dots on the map window: one dot per agent and group it belongs to, later
// groups over earlier ones, 14 screen pixels wide; and the flag icons' nearness to markers.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Math.h"

#include <cstdint>
#include <vector>

constexpr uint32_t MAP_LAYER_AGENT_GROUPS = 7;
struct GmMapAgentGroup {
    uint32_t mask;   // the agent view's filter
    uint32_t flags;  // 1 halves the colour, 2 the right half of the dot texture
};
extern const GmMapAgentGroup kMapLayerAgentGroups[MAP_LAYER_AGENT_GROUPS];

// 16-bit indices: four vertices a dot.
constexpr uint32_t GM_MAP_MAX_DOTS = 16384;

struct GmMapDotAgent {
    uint32_t agentId;
    Vec2 pixel;      // world-map pixel
    uint32_t color;  // ARGB
};
struct GmMapDotVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
struct GmMapDots {
    std::vector<uint32_t> agentIds;  // one per dot, in drawing order
    std::vector<Vec2> positions;     // view space (y negated), one per dot
    std::vector<GmMapDotVertex> vertices;
    std::vector<uint16_t> indices;
};

// Builds the dots of the agents of each group (groups[i] holds the agents passing group i's
// filter). Dots past GM_MAP_MAX_DOTS are left out, logged once.
void GmMapBuildDots(const std::vector<GmMapDotAgent> groups[MAP_LAYER_AGENT_GROUPS], float zoom,
                    GmMapDots* out);
// The agent whose dot is nearest to a world-map pixel within the dot's half size, or 0; valid says
// whether an agent may still be picked.
template <typename Valid>
uint32_t GmMapPickDot(const GmMapDots& dots, const Vec2& pixel, float zoom, Valid&& valid) {
    const float r = 7.0f / zoom;
    float best = r * r;
    uint32_t id = 0;
    for (size_t i = 0; i < dots.positions.size(); ++i) {
        const float dx = dots.positions[i].x - pixel.x, dy = dots.positions[i].y + pixel.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 < best && valid(dots.agentIds[i])) {
            best = d2;
            id = dots.agentIds[i];
        }
    }
    return id;
}

// Whether a flag at game position p stands near one of the markers (game positions): within 384
// game units, exclusive.
bool GmMapFlagNearMarker(const Vec2& p, const std::vector<Vec2>& markers);
