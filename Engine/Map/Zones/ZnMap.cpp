// The zone map: per level a square window of cells around the camera, kept as a ring so that a
// camera step only clears and populates the strips that leave and enter; cell words pointing at
// runs of instances in pools by run length; the visible lists of both passes; and the fading of
// instances by distance and when they stand between the camera and the player.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>
#include <cstring>

namespace {

bool ZnRectEmpty(const ZnCellRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

bool ZnRectSame(const ZnCellRect& a, const ZnCellRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Disjoint rectangles give a crossed result, x0 at or past x1 or the same in y, which ZnRectEmpty
// reports as empty. Callers must therefore test the result before walking it.
ZnCellRect ZnRectIntersect(const ZnCellRect& a, const ZnCellRect& b) {
    return ZnCellRect{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                      a.y1 < b.y1 ? a.y1 : b.y1};
}

// The cell word of (x, y), or null outside the span the ring holds.
uint32_t* ZnMapCellWord(ZnWindow& w, int32_t x, int32_t y) {
    // The differences are taken in 64 bits, so a cell far from the origin cannot wrap round into
    // the span. A window that was never sized has w and h 0 and answers null for any cell.
    const int64_t dx = int64_t(x) - w.originX, dy = int64_t(y) - w.originY;
    if (dx < 0 || dx >= int64_t(w.w) || dy < 0 || dy >= int64_t(w.h))
        return nullptr;
    // Both terms are below the ring size, so one subtraction is enough to wrap. With w 8, ringX 6
    // and a cell 3 past the origin, 9 becomes slot 1.
    uint32_t rx = w.ringX + uint32_t(dx), ry = w.ringY + uint32_t(dy);
    if (rx >= w.w)
        rx -= w.w;
    if (ry >= w.h)
        ry -= w.h;
    return &w.cells[rx + w.w * ry];
}

uint32_t ZnRingWrap(int64_t value, uint32_t size) {
    // The remainder takes the sign of the dividend in C++, so a step to the left needs the size
    // added back: -1 in a ring of 8 gives -1, then 7.
    const int64_t m = value % int64_t(size);
    return uint32_t(m < 0 ? m + size : m);
}

// The parts of outer outside inner (inner within outer): the column strips over outer's height,
// then the row strips within inner's columns.
template <class F>
void ZnForOutside(const ZnCellRect& outer, const ZnCellRect& inner, F f) {
    // The strips do not overlap, so no cell is cleared or populated twice; ZnMapSetCell asserts on
    // a cell that is already filled. For outer 0..10 by 0..10 and inner 2..10 by 0..9, the calls
    // are columns 0..2 over the full height and row 9 over columns 2..10.
    if (outer.x0 < inner.x0)
        f(ZnCellRect{outer.x0, outer.y0, inner.x0, outer.y1});
    if (inner.x1 < outer.x1)
        f(ZnCellRect{inner.x1, outer.y0, outer.x1, outer.y1});
    if (outer.y0 < inner.y0)
        f(ZnCellRect{inner.x0, outer.y0, inner.x1, inner.y0});
    if (inner.y1 < outer.y1)
        f(ZnCellRect{inner.x0, inner.y1, inner.x1, outer.y1});
}

// The handle is nulled after closing, so closing again does nothing, and ZnMapUpdate leaves a
// batch without a model out of the visible lists.
void ZnCloseGrModel(HGrModel* model) {
    if (*model) {
        HandleClose(reinterpret_cast<HandleRec*>(*model));
        *model = nullptr;
    }
}

// Factors on the animation time, picked in turn by ZnMapCollect, so that instances of the same
// model drift apart instead of moving in step.
const float s_znStepMultiplier[4] = {1.0f, 1.01f, 0.99f, 1.005f};

// The distance and see-through fade of one instance; added are the draw models its step added.
void ZnMapFade(CZones* zones, ZnProp* prop, bool isNew, float elapsed, const HGrModel* added,
               uint32_t addedCount) {
    ZnMap& m = zones->map;
    const ZnLayer* layer = prop->layer;
    const uint32_t level = prop->mipLevel;
    const float far = ZnMapFarDistance(zones, level);
    const float variantFade = layer->variantFade[prop->variant];
    // The later of the two starts wins. An infinite variant distance is passed over and leaves the
    // layer's own start in force.
    float start = layer->fadeStart;
    if (!std::isinf(variantFade) && variantFade > start)
        start = variantFade;
    const float dx = prop->position.x - m.camera.x, dy = prop->position.y - m.camera.y;
    const float distSq = dx * dx + dy * dy;
    const float old = prop->opacity;
    if (distSq > start * start) {
        // This test also guards the division below: past it, start < distance < far holds, so far
        // - start is positive even when a variant's start lies beyond far for other instances.
        if (distSq >= far * far) {
            prop->opacity = 0.0f;
        } else {
            float d = distSq;
            MathFastSqrt(&d);
            // Linear from 1 at start to 0 at far: with start 1000, far 2000 and distance 1500 the
            // opacity is 0.5. The clamp keeps a rounding error in the root from breaking the 0..1
            // range asserted below.
            const float o = (far - d) / (far - start);
            prop->opacity = o < 0.0f ? 0.0f : o > 1.0f ? 1.0f : o;
        }
    } else if (isNew || level == 1) {
        prop->opacity = 1.0f;
    } else {
        // Within the start distance, levels 2 and up take their opacity from the see-through step.
        // That step also brings an instance that distance had partly faded back to full, gradually
        // rather than at once.
        bool hiding = false;
        const ZnModel* model = layer->resolved[prop->variant].model;
        // Cheap conditions come first: something was drawn for the instance this frame, and its
        // model has no collision flag and is taller than 36 units. A focus distance of 0 leaves no
        // direction to test along.
        if (addedCount && !m.seeThroughOff && model && !model->collisionFlag && model->height > 36.0f &&
            m.focusDistance > 0.0f) {
            float t1, t2;
            // A plan-view filter before the costly ray test: the line from camera to focus must
            // cross a circle around the instance whose radius is the model's height.
            if (MathLineCircleIntersect2(Circle{prop->position.x, prop->position.y, model->height},
                                         Vec2{m.camera.x, m.camera.y}, Vec2{m.toFocus.x, m.toFocus.y}, &t1,
                                         &t2)) {
                for (uint32_t i = 0; i < addedCount && !hiding; ++i) {
                    // Set afresh for each model because the ray test takes it by address. It
                    // limits the ray to the stretch between camera and focus, so an instance
                    // behind the focus does not count as hiding.
                    float distance = m.focusDistance;
                    hiding = GrModelTestRay(added[i], m.camera, m.toFocus, 0.0f, &distance, 0) != 0;
                }
            }
        }
        ZnMapSeeThroughStep(prop, hiding, elapsed);
    }
    ASSERT(prop->opacity <= 1.0f);
    ASSERT(prop->opacity >= 0.0f);
    // The model is told of the opacity when it changes, scaled from 0..1 to 0..255.
    if (prop->opacity != old && prop->model)
        ModelSetOpacity(prop->model, MathRoundToUnsigned(prop->opacity * 255.0f));
}

}  // namespace

// Hiding the player: hold 1.5 s, then fade by 2 per second down to 0.2. Clear again: wait 0.5 s,
// then return by 4 per second, and hold the full 1.5 s again before the next fade.
void ZnMapSeeThroughStep(ZnProp* prop, bool hiding, float t) {
    if (hiding) {
        // One timer serves both directions: it runs down to 0 while hiding and up to 0.5 while
        // clear. The exact comparison with 0 works because the countdown is clamped to 0 and never
        // passes it.
        if (prop->fadeTimer != 0.0f) {
            prop->fadeTimer = prop->fadeTimer - t > 0.0f ? prop->fadeTimer - t : 0.0f;
        } else if (prop->opacity > 0.2f) {
            // From 1 to 0.2 this takes 0.4 s. An instance already below 0.2, through distance, is
            // left as it is rather than raised to the floor.
            const float o = prop->opacity - 2.0f * t;
            prop->opacity = o > 0.2f ? o : 0.2f;
        }
    } else if (prop->fadeTimer < 0.5f) {
        prop->fadeTimer = prop->fadeTimer + t < 0.5f ? prop->fadeTimer + t : 0.5f;
    } else if (prop->opacity < 1.0f) {
        prop->opacity += 4.0f * t;
        // This step alone refills the hold to 1.5 s; the waiting branch above stops at 0.5.
        if (prop->opacity >= 1.0f) {
            prop->opacity = 1.0f;
            prop->fadeTimer = 1.5f;
        }
    }
}

float ZnMapFarDistance(const CZones* zones, uint32_t level) {
    // One cell short of the half width, because the camera may stand anywhere in the centre cell
    // and the far edge can be almost a cell nearer. Instances thus reach opacity 0 before their
    // cells leave the window. Half width 9 at level 2 gives 8 * 4 * 96 = 3072 units.
    return float((ZnLevelHalfWidth(level, zones->map.detail) - 1) * (1u << level)) * 96.0f;
}

void ZnMapCreate(CZones* zones, const Rect& mapRect, uint32_t mapFlags, bool withWindows) {
    ZnMap& m = zones->map;
    m.mapRect = mapRect;
    m.mapFlags = mapFlags;
    m.withWindows = withWindows;
    // The camera starts one map width and height outside the map, so the first update with a
    // camera on the map counts as a move and fills the windows.
    m.camera = Vec3{mapRect.x0 - (mapRect.x1 - mapRect.x0), mapRect.y1 + (mapRect.y1 - mapRect.y0), 0.0f};
    for (TArray<ZnProp>& pool : m.pools)
        pool.SetChunk(8192);
    for (TArray<ZnProp*>& list : m.visible)
        list.SetChunk(64);
    for (TArray<ZnCluster*>& list : m.visibleClusters)
        list.SetChunk(64);
    if (!withWindows)
        return;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        ZnWindow& w = m.windows[level];
        const float size = float(96u << level);
        // The map's edges in cells of this level, the upper ones exclusive. At level 2 a cell is
        // 384 units, so an edge at 3840 becomes 10.
        w.limits = ZnCellRect{MathRoundToInt(mapRect.x0 / size), MathRoundToInt(mapRect.y0 / size),
                              MathRoundToInt(mapRect.x1 / size), MathRoundToInt(mapRect.y1 / size)};
        w.w = w.h = 2 * ZnLevelHalfWidth(level, m.detail);
        w.cells.SetCount(w.w * w.h);
        // Zero is the empty cell word. A filled cell cannot produce it, since its count is at
        // least 1 and sits in the top bits.
        memset(w.cells.Ptr(), 0, w.cells.Bytes());
    }
    // One batch for each 4 x 4 block of ring slots, which needs the level-0 width to be a multiple
    // of 4.
    m.clusters.SetCount((m.windows[0].w / 4) * (m.windows[0].h / 4));
    memset(m.clusters.Ptr(), 0, m.clusters.Bytes());
}

void ZnMapFinishLoad(CZones* zones) {
    ZnMap& m = zones->map;
    // The cluster setup comes before populating, since level 0 builds its batches from the atlas
    // and texture records made here.
    ZnGetPopulation()->ClusterSetup(zones);
    // Coarse levels go first, because placement on a finer level tests its spacing against the
    // instances of coarser ones. Cells are cleared before being filled, as ZnMapSetCell requires
    // an empty word.
    for (uint32_t level = ZONE_LEVEL_COUNT; level-- > 0;) {
        const ZnCellRect active = m.windows[level].active;
        ZnMapClearRect(zones, level, active);
        ZnMapPopulateRect(zones, level, active);
    }
    m.m_propsInvalid = 1;
}

void ZnMapDestroy(CZones* zones) {
    ZnMap& m = zones->map;
    if (m.withWindows) {
        // Clearing closes the models held by the instances and writes free links into the pools,
        // so it must run before the arrays are destroyed below.
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
            ZnMapClearRect(zones, level, m.windows[level].active);
        for (ZnCluster& cluster : m.clusters)
            ZnCloseGrModel(&cluster.model);
        ZnGetPopulation()->ClusterRelease(zones);
    }
    for (ZnWindow& w : m.windows)
        w.cells.Destroy();
    for (TArray<ZnProp>& pool : m.pools)
        pool.Destroy();
    for (TArray<ZnProp*>& list : m.visible)
        list.Destroy();
    for (TArray<ZnCluster*>& list : m.visibleClusters)
        list.Destroy();
    m.clusters.Destroy();
    m.clusterTextures.Destroy();
}

void ZnMapGetCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY, uint32_t* count,
                  ZnProp** records, uint32_t* slotMask) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    *count = 0;
    *records = nullptr;
    if (slotMask)
        *slotMask = 0;
    ZnMap& m = zones->map;
    const uint32_t* word = m.withWindows ? ZnMapCellWord(m.windows[level], cellX, cellY) : nullptr;
    if (!word || !*word)
        return;
    // Example: word 0x6B000012 holds count 3 in the top three bits, slot mask 0x0B (slots 0, 1 and
    // 3) and index 18, so the records are pools[2][18] to pools[2][20].
    const uint32_t propCount = *word >> ZN_CELL_COUNT_SHIFT;
    ASSERT(propCount);
    ASSERT(propCount <= SLOTS_PER_CHUNK);
    *count = propCount;
    *records = &m.pools[propCount - 1][*word & ZN_CELL_INDEX_MASK];
    if (slotMask)
        *slotMask = (*word >> ZN_CELL_SLOT_SHIFT) & 0x1F;
}

void ZnMapSetCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY, uint32_t propCount,
                  const uint32_t slotFlags[SLOTS_PER_CHUNK], const ZnProp* records) {
    ZnMap& m = zones->map;
    ASSERT(propCount);
    ASSERT(propCount <= SLOTS_PER_CHUNK);
    const uint32_t count = propCount;
    uint32_t* word = ZnMapCellWord(m.windows[level], cellX, cellY);
    ASSERT(word);
    ASSERT(!*word);
    // Each pool holds runs of a single length, so a freed run fits the next cell of the same count
    // exactly and is never split or joined.
    TArray<ZnProp>& pool = m.pools[count - 1];
    uint32_t index;
    if (m.freeHead[count - 1] != ZN_NO_FREE) {
        index = uint32_t(m.freeHead[count - 1]);
        // Unlinks the first free run; the index of the next one was stored in its first record.
        // ZN_NO_FREE survives the trip through the unsigned field and ends the list.
        m.freeHead[count - 1] = int32_t(pool[index].lastFrame);
    } else {
        index = pool.Count();
        pool.New(count);
    }
    // The index has 24 bits in the cell word; a larger one would spill into the slot mask.
    ASSERT(index <= ZN_CELL_INDEX_MASK);
    // The copy takes the model handles along bytewise. From here the pool's records own them, and
    // ZnMapClearRect closes them, so the caller must not close its own copies.
    memcpy(&pool[index], records, sizeof(ZnProp) * count);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i)
        if (slotFlags[i])
            mask |= 1u << i;
    *word = index | mask << ZN_CELL_SLOT_SHIFT | count << ZN_CELL_COUNT_SHIFT;
}

ZnCluster* ZnMapClusterOf(CZones* zones, int32_t cellX, int32_t cellY) {
    ZnMap& m = zones->map;
    ZnWindow& w = m.windows[0];
    const int64_t dx = int64_t(cellX) - w.originX, dy = int64_t(cellY) - w.originY;
    if (dx < 0 || dx >= int64_t(w.w) || dy < 0 || dy >= int64_t(w.h))
        return nullptr;
    // Blocks are cut by ring slot, not by map cell. The four columns of a block share one record
    // only while the window's origin and ring start stay aligned to 4, which is why ZnMapUpdate
    // moves level 0 in steps of 4 cells.
    const uint32_t rx = ZnRingWrap(w.ringX + dx, w.w), ry = ZnRingWrap(w.ringY + dy, w.h);
    return &m.clusters[rx / 4 + (w.w / 4) * (ry / 4)];
}

void ZnMapPopulateRect(CZones* zones, uint32_t level, const ZnCellRect& rect) {
    if (ZnRectEmpty(rect))
        return;
    IZnPopulation* population = ZnGetPopulation();
    // All cells of the rectangle are populated before the first batch is built, because a batch is
    // made from the instances its cells hold.
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            population->PopulateCell(zones, level, x, y);
    if (level != 0)
        return;
    for (int32_t y = rect.y0; y < rect.y1; y += 4) {
        for (int32_t x = rect.x0; x < rect.x1; x += 4) {
            // The last block is cut at the rectangle's edge: a width of 10 gives blocks of 4, 4
            // and 2 cells.
            const ZnCellRect block = {x, y, x + 4 < rect.x1 ? x + 4 : rect.x1,
                                      y + 4 < rect.y1 ? y + 4 : rect.y1};
            if (ZnCluster* cluster = ZnMapClusterOf(zones, x, y))
                population->ClusterBuild(zones, block, cluster);
        }
    }
}

void ZnMapClearRect(CZones* zones, uint32_t level, const ZnCellRect& rect) {
    if (ZnRectEmpty(rect))
        return;
    ZnMap& m = zones->map;
    ZnWindow& w = m.windows[level];
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            // Cells are found through the window's current origin and ring start, so a rectangle
            // that is leaving must be cleared before those are changed.
            uint32_t* word = ZnMapCellWord(w, x, y);
            if (!word || !*word)
                continue;
            const uint32_t count = *word >> ZN_CELL_COUNT_SHIFT;
            ASSERT(count);
            ASSERT(count <= SLOTS_PER_CHUNK);
            const uint32_t index = *word & ZN_CELL_INDEX_MASK;
            ZnProp* records = &m.pools[count - 1][index];
            for (uint32_t i = 0; i < count; ++i) {
                // Level-0 instances carry a texture index instead of a model; their geometry is in
                // the batches closed below.
                if (records[i].mipLevel != 0 && records[i].model) {
                    ModelClose(records[i].model);
                    records[i].model = nullptr;
                }
            }
            // The freed run becomes the head of its list, with the old head kept in lastFrame. The
            // visible lists may still point at these records, and ZnMapCollect writes lastFrame,
            // so the lists must be rebuilt before the next collect.
            records[0].lastFrame = uint32_t(m.freeHead[count - 1]);
            m.freeHead[count - 1] = int32_t(index);
            *word = 0;
        }
    }
    if (level == 0) {
        for (int32_t y = rect.y0; y < rect.y1; y += 4)
            for (int32_t x = rect.x0; x < rect.x1; x += 4)
                if (ZnCluster* cluster = ZnMapClusterOf(zones, x, y))
                    ZnCloseGrModel(&cluster->model);
    }
}

void ZnMapMoveWindow(CZones* zones, uint32_t level, int32_t centerX, int32_t centerY) {
    ZnMap& m = zones->map;
    ZnWindow& w = m.windows[level];
    const int64_t d = ZnLevelHalfWidth(level, m.detail);
    auto clamp = [](int64_t v, int32_t lo, int32_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); };
    // The window is cut at the map's limits. With limits 0..100 and half width 10, centre 5 gives
    // 0..15 and centre 95 gives 85..100. The sums are made in 64 bits and narrowed after clamping.
    ZnCellRect next = {clamp(centerX - d, w.limits.x0, w.limits.x1),
                       clamp(centerY - d, w.limits.y0, w.limits.y1),
                       clamp(int64_t(centerX) + d, w.limits.x0, w.limits.x1),
                       clamp(int64_t(centerY) + d, w.limits.y0, w.limits.y1)};
    // A centre far off the map clamps both ends to the same edge. Bringing all empty results to
    // one form lets the comparison below see that nothing changed.
    if (ZnRectEmpty(next))
        next = ZnCellRect{0, 0, 0, 0};
    if (ZnRectSame(next, w.active))
        return;
    const ZnCellRect inside = ZnRectIntersect(w.active, next);
    if (!ZnRectEmpty(w.active) && !ZnRectEmpty(next) && !ZnRectEmpty(inside)) {
        // The leaving strips go first, while the old origin still maps them to their slots.
        ZnForOutside(w.active, inside, [&](const ZnCellRect& r) { ZnMapClearRect(zones, level, r); });
        const int64_t dx = int64_t(next.x0) - w.active.x0, dy = int64_t(next.y0) - w.active.y0;
        w.originX = next.x0;
        w.originY = next.y0;
        // Origin and ring start advance by the same amount, so the cells that stay keep their
        // slots. In a ring of 8 with origin 10 and start 0, cell 12 is in slot 2; after a step to
        // origin 11 and start 1 it still is, and entering cell 18 takes slot 0, which cell 10
        // left.
        w.ringX = ZnRingWrap(w.ringX + dx, w.w);
        w.ringY = ZnRingWrap(w.ringY + dy, w.h);
        w.active = next;
        ZnForOutside(next, inside, [&](const ZnCellRect& r) { ZnMapPopulateRect(zones, level, r); });
    } else {
        // Without overlap nothing can be kept, so the whole window is emptied under the old
        // mapping and the ring restarts at slot 0.
        ZnMapClearRect(zones, level, w.active);
        w.originX = next.x0;
        w.originY = next.y0;
        w.ringX = w.ringY = 0;
        w.active = next;
        ZnMapPopulateRect(zones, level, next);
    }
}

bool ZnMapCellVisible(CZones* zones, uint32_t kind, uint32_t level, int32_t cellX, int32_t cellY) {
    ZnMap& m = zones->map;
    // Level 0 is tested by 4 x 4 blocks, which are as large as level-2 cells, so both use the bits
    // of visibility level 1.
    const uint32_t visLevel = level ? level - 1 : 1;
    const ZnCellRect& limits = m.windows[level].limits;
    // Rows of the bit lists run down from the map's upper y edge, so y is flipped.
    int64_t cx = int64_t(cellX) - limits.x0, ry = int64_t(limits.y1) - 1 - cellY;
    // A chunk is 32 level-0 cells wide, so it holds 1 << (5 - level) cells of a coarser level each
    // way.
    uint32_t s = 5 - level;
    if (level == 0) {
        cx >>= 2;
        ry >>= 2;
        s = 3;
    }
    const int64_t mask = (int64_t(1) << s) - 1;
    // The camera's chunk is placed at chunk 12, the middle of 25. At level 2 with limits.x0 0,
    // cellX 21 and camera chunk 2, the cell is number 5 within chunk 2, so the column is 5 + (12
    // << 3) = 101: bit 5 of the row's word 3.
    const int64_t column = (cx & mask) + (((cx >> s) - m.cameraChunkX + 12) << s);
    const int64_t row = (ry & mask) + (((ry >> s) - m.cameraChunkY + 12) << s);
    // The lists span 25 chunks each way; cells of wider windows beyond them are not seen.
    const int64_t bits = int64_t(MAP_VIS_CX >> visLevel);
    if (column < 0 || column >= bits || row < 0 || row >= int64_t(MAP_VIS_CY >> visLevel))
        return false;
    const uint32_t* end = nullptr;
    const uint32_t* list = MapVisGetList(kind, visLevel, &end);
    // Rows start on whole 32-bit words, so a row of 200 bits would take 7.
    const int64_t index = row * ((bits + 31) / 32) + column / 32;
    if (!list || index >= end - list)
        return false;
    return (list[index] >> (column & 31)) & 1u;
}

void ZnMapInitialFade(CZones* zones, ZnProp* prop) {
    // Level 0 is left out, since its instances are drawn and faded as batches. Passing true sets a
    // near instance to full opacity at once, with no see-through test.
    if (prop->mipLevel > 0)
        ZnMapFade(zones, prop, true, 0.0f, nullptr, 0);
}

void ZnMapUpdate(CZones* zones, const Vec3& camera, const Vec3& focus) {
    ZnMap& m = zones->map;
    if (camera.x != m.camera.x || camera.y != m.camera.y) {
        // The old cell has to be read before m.camera is overwritten.
        const int64_t ox = MathFloorToInt(m.camera.x / ZN_CELL), oy = MathFloorToInt(m.camera.y / ZN_CELL);
        const int32_t nx = MathFloorToInt(camera.x / ZN_CELL), ny = MathFloorToInt(camera.y / ZN_CELL);
        m.camera = camera;
        // The focus moves with the camera: kept only when the camera stands still, a player walking
        // with the camera would be tested against a focus left behind for the whole walk.
        m.focus = focus;
        m.m_propsInvalid = 1;
        if (m.withWindows && (ox != nx || oy != ny)) {
            const bool far = (ox - nx > 32 || nx - ox > 32 || oy - ny > 32 || ny - oy > 32);
            for (uint32_t level = ZONE_LEVEL_COUNT - 1; level >= 1; --level) {
                // A level moves when the camera enters another of its cells. Going from cell 15 to
                // 16 moves levels 1 to 4; going from 16 to 17 moves none. The shift rounds down
                // for negative cells too. The loop runs from coarse to fine for the spacing tests,
                // with level 0 after it.
                if (far || (nx >> level) != (ox >> level) || (ny >> level) != (oy >> level))
                    ZnMapMoveWindow(zones, level, nx >> level, ny >> level);
            }
            if (far || (nx & ~3) != (ox & ~3) || (ny & ~3) != (oy & ~3))
                ZnMapMoveWindow(zones, 0, nx & ~3, ny & ~3);
        }
    } else if (focus.x != m.focus.x || focus.y != m.focus.y || focus.z != m.focus.z) {
        m.focus = focus;
        m.m_propsInvalid = 1;
    }
    if (!m.m_propsInvalid)
        return;

    const Vec3 d = {m.focus.x - m.camera.x, m.focus.y - m.camera.y, m.focus.z - m.camera.z};
    m.focusDistance = float(std::sqrt(double(d.x * d.x + d.y * d.y + d.z * d.z)));
    if (m.focusDistance > 0.0f) {
        float recip = m.focusDistance;
        MathFastRecip(&recip);
        m.toFocus = Vec3{d.x * recip, d.y * recip, d.z * recip};
    } else {
        m.toFocus = Vec3{0, 0, 0};
    }
    const Rect& r = m.mapRect;
    // Outside the map, the nearest point on its edge decides the camera's chunk.
    const float cx = camera.x < r.x0 ? r.x0 : camera.x > r.x1 ? r.x1 : camera.x;
    const float cy = camera.y < r.y0 ? r.y0 : camera.y > r.y1 ? r.y1 : camera.y;
    m.cameraChunkX = MathFloorToInt((cx - r.x0) / ZN_CELL) >> 5;
    // Counted down from the upper y edge, to match the rows in ZnMapCellVisible. A camera 5000
    // units below it is in cell 52, chunk 1.
    m.cameraChunkY = MathFloorToInt((r.y1 - cy) / ZN_CELL) >> 5;
    for (uint32_t pass = 0; pass < 2; ++pass) {
        // The lists hold pointers into the pools and clusters, so after cells have changed they
        // are emptied and rebuilt whole.
        m.visible[pass].Clear();
        m.visibleClusters[pass].Clear();
    }
    if (m.withWindows) {
        for (uint32_t level = 1; level < ZONE_LEVEL_COUNT; ++level) {
            const ZnCellRect& a = m.windows[level].active;
            for (int32_t y = a.y0; y < a.y1; ++y) {
                for (int32_t x = a.x0; x < a.x1; ++x) {
                    const bool normal = ZnMapCellVisible(zones, 0, level, x, y);
                    const bool reflection = ZnMapCellVisible(zones, 1, level, x, y);
                    if (!normal && !reflection)
                        continue;
                    uint32_t count;
                    ZnProp* records;
                    ZnMapGetCell(zones, level, x, y, &count, &records, nullptr);
                    for (uint32_t i = 0; i < count; ++i) {
                        if (normal)
                            m.visible[0].Add(&records[i]);
                        if (reflection)
                            m.visible[1].Add(&records[i]);
                    }
                }
            }
        }
        const ZnCellRect& a = m.windows[0].active;
        for (int32_t y = a.y0; y < a.y1; y += 4) {
            for (int32_t x = a.x0; x < a.x1; x += 4) {
                ZnCluster* cluster = ZnMapClusterOf(zones, x, y);
                // A block without a batch model has nothing to draw.
                if (!cluster || !cluster->model)
                    continue;
                if (ZnMapCellVisible(zones, 0, 0, x, y))
                    m.visibleClusters[0].Add(cluster);
                if (ZnMapCellVisible(zones, 1, 0, x, y))
                    m.visibleClusters[1].Add(cluster);
            }
        }
    }
    m.m_propsInvalid = 0;
}

void ZnMapCollect(CZones* zones, uint32_t pass, float elapsed, float rate, uint32_t frameId,
                  TArray<HGrModel>* models) {
    ZnMap& m = zones->map;
    // ZnMapUpdate must have run since the last change to the cells, or the pointers in the lists
    // may lead to freed runs.
    ASSERT(!m.m_propsInvalid);
    ASSERT(pass < 2);
    uint32_t counter = frameId;
    for (ZnProp* prop : m.visible[pass]) {
        if (pass == 0) {
            ASSERT(prop->mipLevel > 0);
            const float far = ZnMapFarDistance(zones, prop->mipLevel);
            const float dx = prop->position.x - m.camera.x, dy = prop->position.y - m.camera.y;
            if (dx * dx + dy * dy >= far * far)
                continue;
        }
        float step = 0.0f;
        // An instance listed in both passes is animated with real time in the first one that
        // reaches it and with step 0 in the other, so it does not run at double speed.
        if (prop->lastFrame != frameId) {
            ++counter;
            step = elapsed * s_znStepMultiplier[counter & 3];
        }
        const uint32_t before = models->Count();
        if (prop->model)
            ModelAnimate(prop->model, step, models, pass == 1 ? 2 : 0);
        // The fade gets just the draw models this instance added, for its ray test. The pointer is
        // taken after ModelAnimate, as adding to the array may move its storage.
        if (pass == 0)
            ZnMapFade(zones, prop, false, elapsed, models->Ptr() + before, models->Count() - before);
        prop->lastFrame = frameId;
    }
    IZnPopulation* population = ZnGetPopulation();
    for (ZnCluster* cluster : m.visibleClusters[pass])
        population->ClusterCollect(zones, cluster, pass, models);
    population->ClusterAdvanceWave(zones, elapsed, rate);
}
