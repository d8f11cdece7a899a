/*
 * Builds the textured ribbons that mark where the ground of one faction meets that of the other.
 * Each map held by a faction is a control point whose influence falls with distance, and their
 * sums form a field that is zero along the border. The field is sampled on a grid, its zero
 * crossings are linked into chains, and each chain becomes a strip of quads. Setters only store
 * values and mark the styles dirty; asking for a faction's ribbon does the work when its style is
 * dirty and otherwise returns the cached one.
 */
#include "Game/Ui/Game/Map/GmMapFrontier.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Differences within these tolerances count as no change, so repeated calls with the same settings
// keep the built ribbons.
constexpr float FALLOFF_TOLERANCE = 0.01f;
constexpr float BIAS_TOLERANCE = 0.0001f;
constexpr float POSITION_TOLERANCE = 0.001f;
constexpr float RASTER_TOLERANCE = 0.01f;
constexpr float WORKING_CELL = 25.0f;
constexpr float WORKING_ALPHA_LOW = 0.17f;
constexpr float WORKING_ALPHA_HIGH = 0.18f;
constexpr float WORKING_TEXTURE_SCALE = 0.5f;
constexpr uint32_t MAX_RIBBON_VERTICES = 65536;  // 16-bit indices

// Brings an influence sum from 0 upward into the range 0 to 1, so that many near points cannot
// outweigh the other side without limit: 1 gives 0.5 and 3 gives 0.75.
float Squash(float x) {
    return 1.0f - 1.0f / (x + 1.0f);
}

Vec2 Lerp(const Vec2& a, const Vec2& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

float Length(const Vec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Joins a chain's free end to a node that starts a chain of its own or stands alone.
void JoinAtFreeEnd(FrontierIntercept* end, FrontierIntercept* target) {
    // The new link follows the direction the chain already has: a tail grows forward and a head
    // grows backward.
    if (end->IsTail()) {
        end->next = target;
        target->prev = end;
    } else {
        target->next = end;
        end->prev = target;
    }
}

// Reverses the chain that holds node, which is open.
void ReverseChain(FrontierIntercept* node) {
    FrontierIntercept* head = node;
    // The search for the head ends only because the chain is open; in a loop it would run for
    // ever.
    while (head->prev)
        head = head->prev;
    for (FrontierIntercept* n = head; n;) {
        // Must be read before the swap, after which the node's next is its old predecessor.
        FrontierIntercept* next = n->next;
        std::swap(n->prev, n->next);
        n = next;
    }
}

// Joins two outgoing ends (each with one free end) of the cells below and to the left.
void JoinIncoming(FrontierIntercept* bottom, FrontierIntercept* left) {
    // The two ends may belong to the same chain, and then this link closes it into a loop.
    if (left->IsTail() && bottom->IsHead()) {
        left->next = bottom;
        bottom->prev = left;
    } else if (bottom->IsTail() && left->IsHead()) {
        bottom->next = left;
        left->prev = bottom;
    } else {
        // Both heads or both tails: turn the bottom chain around so that it runs the left one's
        // way; after the reversal bottom's free end is the opposite kind.
        ReverseChain(bottom);
        if (left->IsTail()) {
            left->next = bottom;
            bottom->prev = left;
        } else {
            bottom->next = left;
            left->prev = bottom;
        }
    }
}

// One row of these is all the trace keeps. Until a column is handled its entry describes the row
// below; afterwards it describes the current row and serves the next column as its left neighbour.
struct RowEntry {
    FrontierIntercept* right = nullptr;  // saved for the next column
    FrontierIntercept* top = nullptr;    // saved for the next row
    FrontierSample sample;
};

// Gradient and opposing influence are interpolated with the same t as the position, 0 at from and
// 1 at to, which saves sampling the field again at the crossing.
FrontierIntercept* MakeCrossing(FrontierInterceptPool* pool, const FrontierSample& from,
                                const FrontierSample& to, const Vec2& position, float t) {
    return pool->New(position, Lerp(from.gradient, to.gradient, t), from.other + t * (to.other - from.other));
}

// Replaces each hook by the head of its chain (or the earliest member of its loop), then keeps
// each chain once.
void MergeChainHooks(TArray<FrontierIntercept*>* hooks) {
    std::vector<FrontierIntercept*> heads;
    heads.reserve(hooks->Count());
    for (uint32_t i = 0; i < hooks->Count(); ++i) {
        FrontierIntercept* start = (*hooks)[i];
        FrontierIntercept* n = start;
        FrontierIntercept* earliest = start;
        bool loop = false;
        // Walks back to the head. Arriving at the start again means a loop, which has no head; its
        // lowest serial then stands for it, so hooks anywhere on the loop agree on one node.
        while (n->prev) {
            n = n->prev;
            if (n == start) {
                loop = true;
                break;
            }
            if (n->serial < earliest->serial)
                earliest = n;
        }
        heads.push_back(loop ? earliest : n);
    }
    // Sorting brings equal nodes together, as unique needs, and ordering by serial rather than by
    // address makes the result the same on every run.
    std::sort(heads.begin(), heads.end(),
              [](const FrontierIntercept* a, const FrontierIntercept* b) { return a->serial < b->serial; });
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    hooks->Clear();
    for (FrontierIntercept* h : heads)
        hooks->Add(h);
}

uint8_t RibbonAlpha(float other, float low, float high) {
    if (other <= low)
        return 0;
    if (other >= high)
        return 255;
    // Linear between the limits, rounded down: with 0.17 and 0.18, an influence of 0.175 gives
    // 127.
    return (uint8_t)std::floor((other - low) / (high - low) * 255.0f);
}

}  // namespace

FrontierIntercept* FrontierInterceptPool::New(const Vec2& position, const Vec2& gradient, float other) {
    // Chains hold pointers to earlier nodes while new ones are added, so the container must never
    // move its elements.
    FrontierIntercept& n = m_nodes.emplace_back();
    n.position = position;
    n.gradient = gradient;
    n.other = other;
    // Serials rise in order of creation; merging the hooks relies on them being unique within a
    // pool.
    n.serial = (uint32_t)m_nodes.size() - 1;
    return &n;
}

// Goes through the cells row by row and samples only each cell's corner at the higher x and y. New
// crossings are looked for on the right and top edges; those on the bottom and left edges were
// found by the neighbouring cells. Joining the crossings of each cell grows the chains as the scan
// proceeds.
void GmMapFrontierTraceSamples(const Rect& bounds, const uint32_t dims[2], float cell,
                               const FrontierSampler& sampler, FrontierInterceptPool* pool,
                               TArray<FrontierIntercept*>* chainHooks) {
    ASSERT(chainHooks);
    const uint32_t cols = dims[0];
    const uint32_t rows = dims[1];
    // The extra entry at index 0 stands in for the missing left neighbour of the first column. Its
    // zero sample never yields a crossing, and neither do the untouched entries below the first
    // row.
    std::vector<RowEntry> store(size_t(cols) + 1);
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < cols; ++i) {
            const Vec2 s = {bounds.x0 + float(i + 1) * cell, bounds.y0 + float(j + 1) * cell};
            const FrontierSample sample = sampler(s);
            RowEntry& here = store[i + 1];
            const RowEntry& leftEntry = store[i];
            const FrontierSample& below = here.sample;
            const FrontierSample& leftSample = leftEntry.sample;

            FrontierIntercept* right = nullptr;
            FrontierIntercept* top = nullptr;
            // Only a strict change of sign counts. With -1 below and 3 here, t is 0.25, and the
            // crossing lies a quarter of the way up the edge.
            if (sample.value * below.value < 0.0f) {
                const float t = -below.value / (sample.value - below.value);
                right = MakeCrossing(pool, below, sample, {s.x, s.y - (1.0f - t) * cell}, t);
            }
            if (sample.value * leftSample.value < 0.0f) {
                const float t = -leftSample.value / (sample.value - leftSample.value);
                top = MakeCrossing(pool, leftSample, sample, {s.x - (1.0f - t) * cell, s.y}, t);
            }

            // The top edge of the cell below is this cell's bottom edge, and the right edge of the
            // cell to the left is its left edge.
            FrontierIntercept* bottomIn = here.top;
            FrontierIntercept* leftIn = leftEntry.right;
            // With all four edges crossed the pairing is ambiguous; bottom always goes with left
            // and top with right, so the lines never cross inside a cell.
            if (bottomIn && leftIn) {
                JoinIncoming(bottomIn, leftIn);
                if (right && top)
                    JoinAtFreeEnd(top, right);  // the saddle's other pair
            } else if (bottomIn || leftIn) {
                FrontierIntercept* incoming = bottomIn ? bottomIn : leftIn;
                FrontierIntercept* target = right ? right : top;
                // A corner value of exactly 0 can leave one crossing without its partner: the
                // chain then simply ends here.
                if (target)
                    JoinAtFreeEnd(incoming, target);
            } else if (right && top) {
                JoinAtFreeEnd(top, right);
            }
            // When both crossings exist they have just been joined, so one hook reaches both. A
            // chain collects many hooks on its way, which the merge at the end reduces to one.
            if (top || right)
                chainHooks->Add(top ? top : right);
            // Stored last, because the steps above still read the row below through this entry.
            here.right = right;
            here.top = top;
            here.sample = sample;
        }
        // The left neighbour of the first column stays zero for every row.
    }
    MergeChainHooks(chainHooks);
}

GmMapFrontier::GmMapFrontier() {
    // With start distance 0 the near curve is never used: influence falls in a straight line from
    // 1 at the point to 0 at 1000.
    SetFalloff(1.0f, 0.0f, 1000.0f, 0.0f);
}

void GmMapFrontier::SetUpForWorld(uint32_t world) {
    m_world = world;
    if (world == GM_MAP_FRONTIER_WORLD) {
        for (uint32_t faction = 0; faction < GM_MAP_FACTIONS; ++faction)
            GetStyle(faction).textureScale = WORKING_TEXTURE_SCALE;
    }
    SetFalloff(20.0f, 500.0f, 1000.0f, 0.0f);
    SetRaster(WORKING_CELL, WORKING_ALPHA_LOW, WORKING_ALPHA_HIGH);
    Refresh();
}

void GmMapFrontier::SetFalloff(float width, float falloffStartDistance, float falloffEndDistance,
                               float bias) {
    // Equal distances would divide by zero in the slope below.
    ASSERT(falloffStartDistance < falloffEndDistance);
    const float start = falloffStartDistance;
    const float end = falloffEndDistance;
    // This is 1 / width, so influence is one half at a distance of width: with width 20, k is 0.05
    // and 1 / (20 * 0.05 + 1) = 0.5. The width must not be zero.
    const float k = 0.5f / (width * 0.5f);
    // A NaN on either side fails its comparison and so counts as a change.
    if (std::fabs(k - m_k) <= FALLOFF_TOLERANCE && std::fabs(start - m_start) <= FALLOFF_TOLERANCE &&
        std::fabs(end - m_end) <= FALLOFF_TOLERANCE && std::fabs(bias - m_bias) <= BIAS_TOLERANCE)
        return;
    m_k = k;
    m_start = start;
    m_end = end;
    m_bias = bias;
    // The near curve's value at the start distance. The straight part begins there and reaches 0
    // at the end distance, so influence has no jump. For width 20 and distances 500 and 1000 this
    // is 1/26, about 0.038, and the slope is about 0.000077 per unit.
    m_m = 1.0f / (start * k + 1.0f);
    m_endSquared = end * end;
    m_slope = m_m / (end - start);
    m_endTerm = end * m_slope;
    MarkDirty();
}

void GmMapFrontier::SetRaster(float cellSize, float alphaLow, float alphaHigh) {
    if (std::fabs(m_cellSize - cellSize) > RASTER_TOLERANCE) {
        m_cellSize = cellSize;
        MarkDirty();
    }
    // The limits affect only the ribbon's alpha, but a ribbon is cached whole, so a change here
    // repeats the trace as well.
    if (std::fabs(m_alphaLow - alphaLow) > RASTER_TOLERANCE ||
        std::fabs(m_alphaHigh - alphaHigh) > RASTER_TOLERANCE) {
        m_alphaLow = alphaLow;
        m_alphaHigh = alphaHigh;
        MarkDirty();
    }
}

void GmMapFrontier::SetControlPoint(uint32_t mapId, uint32_t faction, const Vec2& position) {
    // Inserts only when the map has no point yet; an existing point is compared first, so that
    // refreshing unchanged maps triggers no rebuild.
    auto [it, created] = m_points.try_emplace(mapId, FrontierControlPoint{faction, position});
    if (!created) {
        FrontierControlPoint& p = it->second;
        if (p.faction == faction && std::fabs(p.position.x - position.x) <= POSITION_TOLERANCE &&
            std::fabs(p.position.y - position.y) <= POSITION_TOLERANCE)
            return;
        p = {faction, position};
    }
    MarkDirty();
}

void GmMapFrontier::Refresh() {
    // Worlds past the map table's groups have no maps (and no world-map files).
    if (m_world >= MISSION_WORLD_GROUPS)
        return;
    const GmMapState& state = GmMapGetState();
    uint32_t count = 0;
    const uint32_t* maps = state.worldMaps(m_world, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mapId = maps[i];
        const ConstMission* row = state.mission(mapId);
        // A zero coordinate means the map has no place on the world picture, so it gets no control
        // point.
        if (!row || !row->mapX || !row->mapY)
            continue;
        const uint32_t allegiance = GmMapMissionGetAllegiance(mapId);
        if (allegiance == GM_MAP_ALLEGIANCE_NONE) {
            // A map that no longer belongs to a faction loses its point, and only an actual
            // removal calls for a rebuild.
            if (m_points.erase(mapId))
                MarkDirty();
            continue;
        }
        // Control points have y upward, the reverse of world-map pixels. The cast comes before the
        // minus sign so that an unsigned coordinate could not wrap.
        SetControlPoint(mapId, allegiance, {(float)row->mapX, -(float)row->mapY});
    }
}

// Creates the style on first use. Marking dirty reaches only styles that already exist.
FrontierStyle& GmMapFrontier::GetStyle(uint32_t faction) {
    return m_styles[faction];
}

// Evaluates the field from one faction's side: points of that faction add to own and all others to
// other. With zero bias the two factions' values at a place are exact opposites, so both trace the
// same border.
FrontierSample GmMapFrontier::Sample(uint32_t faction, const Vec2& point) const {
    float own = 0, other = 0;
    Vec2 ownGradient{}, otherGradient{};
    for (const auto& [mapId, c] : m_points) {
        const Vec2 delta = {point.x - c.position.x, point.y - c.position.y};
        const float d2 = delta.x * delta.x + delta.y * delta.y;
        // Comparing squares spares the root for distant points, whose influence would be zero
        // anyway.
        if (d2 >= m_endSquared)
            continue;
        const float d = std::sqrt(d2);
        float influence, g;
        if (d < m_start) {
            influence = 1.0f / (d * m_k + 1.0f);
            // The slope is already divided by the distance, so multiplying by delta below gives a
            // vector along the line from the control point. For k 0.05 and distance 20 the
            // influence is 0.5 and the vector's length 0.0125.
            g = -(m_k * influence * influence) / d;
        } else {
            influence = m_endTerm - d * m_slope;
            g = -m_slope / d;
        }
        // On the point itself the direction is undefined: it adds influence but no slope.
        if (d == 0.0f)
            g = 0.0f;
        float& sum = c.faction == faction ? own : other;
        Vec2& gradient = c.faction == faction ? ownGradient : otherGradient;
        sum += influence;
        gradient.x += delta.x * g;
        gradient.y += delta.y * g;
    }
    FrontierSample s;
    // Positive where the own side prevails: sums of 1 and 0.25 give 0.5 - 0.2 = 0.3 before the
    // bias.
    s.value = Squash(own) - Squash(other) - m_bias;
    s.gradient = {ownGradient.x / (own + 1.0f) - otherGradient.x / (other + 1.0f),
                  ownGradient.y / (own + 1.0f) - otherGradient.y / (other + 1.0f)};
    // Kept for the ribbon's alpha, which fades the border out where the other side's influence is
    // weak.
    s.other = other;
    return s;
}

void GmMapFrontier::CalculateRasterBounds(Rect* bounds, uint32_t dims[2]) const {
    *bounds = {0, 0, 0, 0};
    dims[0] = dims[1] = 0;
    if (m_points.empty())
        return;
    // A NaN distance would spread into every bound, so a usable default replaces it.
    const float end = std::isnan(m_end) ? 1000.0f : m_end;
    bool first = true;
    for (const auto& [mapId, c] : m_points) {
        ASSERT(!std::isnan(c.position.x));
        ASSERT(!std::isnan(c.position.y));
        // No influence reaches beyond the end distance, so the union of these squares holds all of
        // the field that is not constant.
        const Rect square = {c.position.x - end, c.position.y - end, c.position.x + end, c.position.y + end};
        if (first) {
            *bounds = square;
            first = false;
            continue;
        }
        bounds->x0 = std::min(bounds->x0, square.x0);
        bounds->y0 = std::min(bounds->y0, square.y0);
        bounds->x1 = std::max(bounds->x1, square.x1);
        bounds->y1 = std::max(bounds->y1, square.y1);
    }
    const float width = bounds->x1 - bounds->x0;
    const float height = bounds->y1 - bounds->y0;
    if (std::isnan(width) || std::isnan(height)) {
        LogMsg(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", bounds->x0, bounds->x1,
               bounds->y0, bounds->y1, width, height);
        // The dimensions are still zero, so a trace over these bounds visits no cells.
        return;
    }
    // Rounds up so that the grid covers the whole box. One point with end distance 1000 and cells
    // of 25 gives 80 x 80 samples.
    dims[0] = (uint32_t)std::ceil(width / m_cellSize);
    dims[1] = (uint32_t)std::ceil(height / m_cellSize);
}

void GmMapFrontier::TraceChains(uint32_t faction, const Rect& bounds, const uint32_t dims[2],
                                FrontierInterceptPool* pool, TArray<FrontierIntercept*>* chainHooks) const {
    GmMapFrontierTraceSamples(
        bounds, dims, m_cellSize, [this, faction](const Vec2& p) { return Sample(faction, p); }, pool,
        chainHooks);
}

// Turns each chain into quads between the border line and a line offset along the gradient.
// Consecutive quads share two vertices unless something forces a restart. Returns false when
// nothing visible came out.
bool GmMapFrontier::BuildRibbon(const FrontierStyle& style, const TArray<FrontierIntercept*>& chainHooks,
                                GmMapRibbon* out) const {
    out->vertices.Clear();
    out->indices.Clear();
    out->vertices.ReserveAdd(100 * chainHooks.Count());
    bool full = false;
    struct Ends {
        Vec2 outer, middle, position;
        uint32_t color;
        uint8_t alpha;
    };
    // Works out a node's cross-section. A zero gradient gives no direction, so all three points
    // then coincide with the node.
    const auto ends = [this](const FrontierIntercept* n) {
        Vec2 normal{};
        const float length = Length(n->gradient);
        if (length > 0.0f)
            normal = {n->gradient.x / length, n->gradient.y / length};
        Ends e;
        e.position = n->position;
        e.outer = {n->position.x + normal.x * GM_MAP_RIBBON_OUTER,
                   n->position.y + normal.y * GM_MAP_RIBBON_OUTER};
        e.middle = {n->position.x + normal.x * GM_MAP_RIBBON_MIDDLE,
                    n->position.y + normal.y * GM_MAP_RIBBON_MIDDLE};
        e.alpha = RibbonAlpha(n->other, m_alphaLow, m_alphaHigh);
        e.color = uint32_t(e.alpha) << 24 | 0xFFFFFF;
        return e;
    };
    // The texture's v runs from 1 on the offset line to 0 on the border; indexing relies on the
    // outer vertex coming first.
    const auto emit = [out](const Ends& e, float u) {
        out->vertices.Add({e.outer.x, e.outer.y, 0.0f, e.color, u, 1.0f});
        out->vertices.Add({e.position.x, e.position.y, 0.0f, e.color, u, 0.0f});
    };
    for (uint32_t h = 0; h < chainHooks.Count() && !full; ++h) {
        const FrontierIntercept* hook = chainHooks[h];
        ASSERT(hook);
        // Set when the next quad cannot reuse the last two vertices and must emit its own starting
        // pair.
        bool restart = true;
        float u = 0.0f;
        Ends p = ends(hook);
        // In a loop the hook comes round once more as the last node, which draws the closing
        // segment. A chain of a single node draws nothing.
        for (const FrontierIntercept* c = hook->next; c; c = c == hook ? nullptr : c->next) {
            const Ends e = ends(c);
            // Keeps u small along a long chain. The previous vertices carry the unwrapped u, so
            // the strip must restart with a fresh pair.
            if (u > GM_MAP_RIBBON_WRAP) {
                u -= GM_MAP_RIBBON_WRAP;
                restart = true;
            } else if (u < -GM_MAP_RIBBON_WRAP) {
                u += GM_MAP_RIBBON_WRAP;
                restart = true;
            }
            const Vec2 outerMid = {(p.outer.x + e.outer.x) * 0.5f, (p.outer.y + e.outer.y) * 0.5f};
            const Vec2 posMid = {(p.position.x + e.position.x) * 0.5f, (p.position.y + e.position.y) * 0.5f};
            const float width = Length({outerMid.x - posMid.x, outerMid.y - posMid.y});
            const float step = Length({e.middle.x - p.middle.x, e.middle.y - p.middle.y});
            // Advances the texture in proportion to the band's width, so it is not stretched where
            // the band narrows: a step of 10 over a width of 40 at scale 0.5 adds 0.125. A band
            // without width leaves u alone.
            const float uNext = width > 0.0f ? u + step / width * style.textureScale : u;
            // An invisible segment costs no vertices, but u still advances below, so the pattern
            // continues in place when the band reappears.
            if (!p.alpha && !e.alpha) {
                restart = true;
            } else {
                const uint32_t needed = restart ? 4 : 2;
                // Checked before anything is emitted, so no quad is left half built and the
                // highest index stays within 65535.
                if (out->vertices.Count() + needed > MAX_RIBBON_VERTICES) {
                    LogMsg(1, "Frontier ribbon cut at %u vertices", out->vertices.Count());
                    full = true;
                    break;
                }
                if (restart)
                    emit(p, u);
                restart = false;
                emit(e, uNext);
                // Counting back from the newest vertex: n - 3 and n - 2 are the previous outer and
                // border points, n - 1 and n the current ones.
                const uint16_t n = (uint16_t)(out->vertices.Count() - 1);
                ASSERT(out->vertices.Count() >= 4);
                const uint16_t quad[6] = {uint16_t(n - 3), uint16_t(n - 2), uint16_t(n - 1),
                                          uint16_t(n - 1), uint16_t(n - 2), n};
                out->indices.Append(quad, 6);
            }
            u = uNext;
            p = e;
        }
    }
    return out->indices.Count() != 0;
}

// The pointer refers to the cached ribbon inside the style, so its contents change with the next
// rebuild; null means there is nothing to draw.
const GmMapRibbon* GmMapFrontier::BuildFactionRibbon(uint32_t faction) {
    FrontierStyle& style = GetStyle(faction);
    if (style.dirty) {
        // Cleared first, so that a frontier without points does not return its former ribbon.
        style.hasRibbon = false;
        if (!m_points.empty()) {
            Rect bounds;
            uint32_t dims[2];
            CalculateRasterBounds(&bounds, dims);
            // The pool owns the nodes the hooks point to and must outlive both calls below. The
            // ribbon copies what it needs, so the nodes can go afterwards.
            FrontierInterceptPool pool;
            TArray<FrontierIntercept*> hooks;
            TraceChains(faction, bounds, dims, &pool, &hooks);
            style.hasRibbon = BuildRibbon(style, hooks, &style.ribbon);
        }
        style.dirty = false;
    }
    return style.hasRibbon ? &style.ribbon : nullptr;
}

bool GmMapFrontier::AnyDirty() const {
    for (const auto& [faction, style] : m_styles)
        if (style.dirty)
            return true;
    return false;
}

// Builds nothing: a ribbon requested after this is the cached one, whatever changed before.
void GmMapFrontier::ClearDirty() {
    for (auto& [faction, style] : m_styles)
        style.dirty = false;
}

// Every style is marked because each faction's field depends on the points of both sides and on
// the shared falloff and raster settings.
void GmMapFrontier::MarkDirty() {
    for (auto& [faction, style] : m_styles)
        style.dirty = true;
}
