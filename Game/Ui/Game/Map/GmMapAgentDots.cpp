/*
 * Turns grouped agents into one vertex and index list of textured quads. GmMapBuildDots walks the
 * groups in table order, so a later group's dots land on top, and an agent passed in two groups
 * gets two dots. The ids and positions are pushed in step with the quads, which lets GmMapPickDot
 * use one index for both.
 */
#include "Game/Ui/Game/Map/GmMapAgentDots.h"

#include "Base/Rtl/Log.h"

const GmMapAgentGroup kMapLayerAgentGroups[MAP_LAYER_AGENT_GROUPS] = {
    {0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2}, {0x1F808, 0}, {0x5F900, 0}, {0x801, 0},
};

namespace {

constexpr float DOT_HALF = 7.0f;                      // screen pixels
constexpr float DOT_V_BOTTOM = 0.484375f;             // the dot's lower texture edge
constexpr float FLAG_NEAR_SQUARED = 384.0f * 384.0f;  // 147456

// The shift moves each channel's lowest bit into the channel below, and the mask drops it; alpha
// is kept whole. 0xFFFF8040 becomes 0xFF7F4020.
uint32_t Halve(uint32_t argb) {
    return (argb & 0xFF000000) | ((argb >> 1) & 0x7F7F7F);
}

}  // namespace

void GmMapBuildDots(const std::vector<GmMapDotAgent> groups[MAP_LAYER_AGENT_GROUPS], float zoom,
                    GmMapDots* out) {
    *out = {};
    // Dividing by the zoom keeps the dot's size on screen constant: at zoom 3.5 the half size is 2
    // map pixels.
    const float s = DOT_HALF / zoom;
    bool full = false;
    for (uint32_t g = 0; g < MAP_LAYER_AGENT_GROUPS && !full; ++g) {
        const uint32_t flags = kMapLayerAgentGroups[g].flags;
        const float u0 = flags & 2 ? 0.5f : 0.0f;
        for (const GmMapDotAgent& a : groups[g]) {
            // Checked before k is taken: the last dot allowed uses vertices 65532 to 65535, the
            // end of the 16-bit range.
            if (out->agentIds.size() >= GM_MAP_MAX_DOTS) {
                static bool s_logged = false;
                if (!s_logged) {
                    s_logged = true;
                    LogMsg(1, "Map dots capped at %u", GM_MAP_MAX_DOTS);
                }
                full = true;
                break;
            }
            const float x = a.pixel.x, y = -a.pixel.y;
            const uint32_t color = flags & 1 ? Halve(a.color) : a.color;
            const uint16_t k = uint16_t(out->vertices.size());
            out->vertices.push_back({x - s, y + s, 0, color, u0, 0});
            out->vertices.push_back({x + s, y + s, 0, color, u0 + 0.5f, 0});
            out->vertices.push_back({x - s, y - s, 0, color, u0, DOT_V_BOTTOM});
            out->vertices.push_back({x + s, y - s, 0, color, u0 + 0.5f, DOT_V_BOTTOM});
            // Two triangles over the diagonal k+1 to k+2, wound the same way.
            out->indices.insert(out->indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2),
                                                     uint16_t(k + 1), uint16_t(k + 3)});
            out->agentIds.push_back(a.agentId);
            out->positions.push_back({x, y});
        }
    }
}

bool GmMapFlagNearMarker(const Vec2& p, const std::vector<Vec2>& markers) {
    for (const Vec2& m : markers) {
        const float dx = m.x - p.x, dy = m.y - p.y;
        if (dx * dx + dy * dy < FLAG_NEAR_SQUARED)
            return true;
    }
    return false;
}
