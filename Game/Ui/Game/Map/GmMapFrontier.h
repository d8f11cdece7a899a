// The border between the two factions of the frontier world, drawn as a soft ribbon per faction.
// Every map with an icon is a control point carrying its map's faction; the points spread an
// influence that falls off with distance, and the border is where one faction's squashed influence
// equals the other's. The field is sampled on a raster, traced with marching squares into chains
// of crossing points, and each chain becomes a strip 32 pixels wide on the faction's side.
//
// Positions are in view space: world-map pixels with y negated. Main thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>

constexpr uint32_t GM_MAP_FACTIONS = 2;
constexpr float GM_MAP_RIBBON_OUTER = -32.0f;
constexpr float GM_MAP_RIBBON_MIDDLE = -16.0f;
constexpr float GM_MAP_RIBBON_WRAP = 1000.0f;

// A crossing of the zero level on a raster cell edge; a chain is a doubly linked list of them,
// open or closed.
struct FrontierIntercept {
    FrontierIntercept* prev = nullptr;
    FrontierIntercept* next = nullptr;
    Vec2 position{};
    Vec2 gradient{};
    float other = 0.0f;   // the other faction's influence, unsquashed
    uint32_t serial = 0;  // creation order: picks one fixed member of a closed loop

    bool IsHead() const { return !prev; }
    bool IsTail() const { return !next; }
    bool IsLinked() const { return prev || next; }
};

// The intercepts of one trace; they live until the faction's ribbon is built.
class FrontierInterceptPool {
public:
    FrontierIntercept* New(const Vec2& position, const Vec2& gradient, float other);
    uint32_t Count() const { return (uint32_t)m_nodes.size(); }
    void Clear() { m_nodes.clear(); }

private:
    std::deque<FrontierIntercept> m_nodes;
};

struct FrontierSample {
    float value = 0.0f;
    Vec2 gradient{};
    float other = 0.0f;
};
using FrontierSampler = std::function<FrontierSample(const Vec2& point)>;

// Marching squares over samples taken at (x0 + (i + 1) * cell, y0 + (j + 1) * cell); the row and
// column before the first count as zero, so chains that reach the raster's edge stay open. Fills
// hooks with the head of every chain (one fixed member of every loop), each chain once, in
// creation order.
void GmMapFrontierTraceSamples(const Rect& bounds, const uint32_t dims[2], float cell,
                               const FrontierSampler& sampler, FrontierInterceptPool* pool,
                               TArray<FrontierIntercept*>* chainHooks);

struct GmMapRibbonVertex {
    float x, y, z;
    uint32_t color;  // ARGB, white with the ribbon's alpha
    float u, v;
};
struct GmMapRibbon {
    TArray<GmMapRibbonVertex> vertices;
    TArray<uint16_t> indices;
};

struct FrontierControlPoint {
    uint32_t faction;
    Vec2 position;
};

struct FrontierStyle {
    float textureScale = 1.0f;
    bool dirty = true;
    bool hasRibbon = false;
    GmMapRibbon ribbon;
};

class GmMapFrontier {
public:
    GmMapFrontier();

    // What the frontier layer of a world's map view does when it is made: for the frontier world
    // the faction styles, the working falloff, raster and alpha ramp, then the control points.
    void SetUpForWorld(uint32_t world);

    void SetFalloff(float width, float falloffStartDistance, float falloffEndDistance, float bias);
    void SetRaster(float cellSize, float alphaLow, float alphaHigh);
    void SetControlPoint(uint32_t mapId, uint32_t faction, const Vec2& position);
    // Re-reads the control points from the world's maps.
    void Refresh();

    FrontierStyle& GetStyle(uint32_t faction);
    FrontierSample Sample(uint32_t faction, const Vec2& point) const;
    void CalculateRasterBounds(Rect* bounds, uint32_t dims[2]) const;
    void TraceChains(uint32_t faction, const Rect& bounds, const uint32_t dims[2],
                     FrontierInterceptPool* pool, TArray<FrontierIntercept*>* chainHooks) const;
    // Returns false when no index was made.
    bool BuildRibbon(const FrontierStyle& style, const TArray<FrontierIntercept*>& chainHooks,
                     GmMapRibbon* out) const;
    // Rebuilds the faction's ribbon when its style is dirty; null when there is none.
    const GmMapRibbon* BuildFactionRibbon(uint32_t faction);

    uint32_t World() const { return m_world; }
    float CellSize() const { return m_cellSize; }
    uint32_t ControlPointCount() const { return (uint32_t)m_points.size(); }
    bool AnyDirty() const;
    void ClearDirty();

private:
    void MarkDirty();

    uint32_t m_world = 0;
    std::map<uint32_t, FrontierControlPoint> m_points;  // by map id, summed in id order
    std::map<uint32_t, FrontierStyle> m_styles;         // by faction
    float m_k = 0, m_start = 0, m_end = 0, m_bias = 0;
    float m_endSquared = 0, m_slope = 0, m_endTerm = 0, m_m = 0;
    float m_cellSize = 100.0f;
    float m_alphaLow = 0.0f, m_alphaHigh = 0.0f;
};
