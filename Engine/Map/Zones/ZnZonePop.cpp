// Ground-cover population: which variants of which layers stand in one cell of one level, where,
// turned and scaled how. Every choice comes from random streams seeded by the cell, the level and
// the zone, in a fixed draw order and with fixed single-precision steps, so the same map grows the
// same cover whatever path the camera took; the same code lists placements for the path and sight
// builders without making models.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnOverlay.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>
#include <cstring>
#include <new>

const float g_znSlotOffset[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};

namespace {

// Indexed as [y][x] by ZnNoise, which wraps with a mask of 15, so both sides have to stay 16.
const float s_znNoise[16][16] = {
    {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f, 0.4150f, 0.0197f, 0.2829f,
     0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f},
    {0.8260f, 0.8870f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.8010f, 0.1507f, 0.7345f, 0.3134f,
     0.9681f, 0.4908f, 0.9051f, 0.4209f, 0.2831f},
    {0.8239f, 0.2238f, 0.6723f, 0.5786f, 0.1021f, 0.4450f, 0.9774f, 0.4402f, 0.0601f, 0.0001f, 0.8146f,
     0.7065f, 0.2339f, 0.0603f, 0.6804f, 0.0047f},
    {0.0504f, 0.7173f, 0.3066f, 0.2297f, 0.9792f, 0.3121f, 0.9130f, 0.7358f, 0.7350f, 0.0031f, 0.4273f,
     0.8366f, 0.6424f, 0.9750f, 0.7517f, 0.9394f},
    {0.4879f, 0.6982f, 0.5572f, 0.3746f, 0.9147f, 0.0665f, 0.0618f, 0.2859f, 0.6194f, 0.7753f, 0.0128f,
     0.7540f, 0.8851f, 0.6702f, 0.0463f, 0.1983f},
    {0.2238f, 0.2691f, 0.7770f, 0.0006f, 0.2358f, 0.3878f, 0.5813f, 0.1606f, 0.3750f, 0.1143f, 0.8891f,
     0.9503f, 0.8275f, 0.7313f, 0.2632f, 0.0203f},
    {0.4767f, 0.0162f, 0.1824f, 0.6397f, 0.6144f, 0.7920f, 0.5244f, 0.1978f, 0.2423f, 0.7357f, 0.9890f,
     0.3080f, 0.8184f, 0.1633f, 0.6970f, 0.7214f},
    {0.1232f, 0.6777f, 0.9814f, 0.0371f, 0.8081f, 0.5370f, 0.9423f, 0.4055f, 0.8440f, 0.8534f, 0.0535f,
     0.1396f, 0.3668f, 0.9520f, 0.1516f, 0.5431f},
    {0.7414f, 0.1613f, 0.3261f, 0.4239f, 0.9205f, 0.6285f, 0.9007f, 0.6115f, 0.3350f, 0.7022f, 0.8385f,
     0.0352f, 0.6659f, 0.4445f, 0.8046f, 0.5055f},
    {0.7220f, 0.8373f, 0.2951f, 0.1888f, 0.4123f, 0.0536f, 0.5965f, 0.0102f, 0.1659f, 0.7909f, 0.9141f,
     0.7990f, 0.5490f, 0.5227f, 0.2337f, 0.6504f},
    {0.0066f, 0.7916f, 0.1294f, 0.9731f, 0.0575f, 0.0015f, 0.3080f, 0.3616f, 0.6376f, 0.6362f, 0.6364f,
     0.5782f, 0.9566f, 0.6150f, 0.7316f, 0.5220f},
    {0.7208f, 0.3106f, 0.4354f, 0.5064f, 0.9113f, 0.8995f, 0.0416f, 0.9726f, 0.2059f, 0.1462f, 0.1052f,
     0.7022f, 0.7686f, 0.7614f, 0.0000f, 0.3824f},
    {0.9721f, 0.0099f, 0.3964f, 0.0032f, 0.4603f, 0.7563f, 0.7832f, 0.3205f, 0.6875f, 0.6340f, 0.7505f,
     0.4118f, 0.4060f, 0.5276f, 0.5136f, 0.0039f},
    {0.9432f, 0.4697f, 0.0839f, 0.5478f, 0.7322f, 0.0602f, 0.1588f, 0.0335f, 0.7617f, 0.7378f, 0.5673f,
     0.5659f, 0.6901f, 0.4698f, 0.0307f, 0.0386f},
    {0.8381f, 0.8615f, 0.2984f, 0.3056f, 0.7223f, 0.0037f, 0.4518f, 0.3850f, 0.4412f, 0.8482f, 0.4455f,
     0.3593f, 0.8469f, 0.3103f, 0.1348f, 0.7006f},
    {0.0170f, 0.7615f, 0.9713f, 0.8771f, 0.5563f, 0.0118f, 0.5173f, 0.7998f, 0.2819f, 0.9838f, 0.5867f,
     0.9075f, 0.8004f, 0.0873f, 0.6122f, 0.2420f},
};

// Bits of ZnLayer::flags, one word per variant. Some overlap by order of testing: DEEP is looked
// at before the other altitude bits, and GENTLE before STEEP. STEEP acts twice, once in the site
// test and once in the orientation.
constexpr uint32_t ZN_VARIANT_NO_ALTITUDE_TEST = 0x1;
constexpr uint32_t ZN_VARIANT_NOT_LISTED = 0x2;
constexpr uint32_t ZN_VARIANT_FOLLOW_NORMAL = 0x4;
constexpr uint32_t ZN_VARIANT_STEEP = 0x8;
constexpr uint32_t ZN_VARIANT_GENTLE = 0x10;
constexpr uint32_t ZN_VARIANT_LEAN_NORMAL = 0x20;
constexpr uint32_t ZN_VARIANT_ZONE_ALTITUDE = 0x40;
constexpr uint32_t ZN_VARIANT_AT_OR_BELOW = 0x80;
constexpr uint32_t ZN_VARIANT_DEEP = 0x100;
constexpr uint32_t ZN_VARIANT_ANY_SURFACE = 0x200;
constexpr uint32_t ZN_VARIANT_NEEDS_SURFACE = 0x400;
constexpr uint32_t ZN_VARIANT_SCALE_DOWN = 0x800;

uint32_t ZnChunkHash(uint32_t level, int32_t cellX, int32_t cellY) {
    // Different cells can share a hash: on level 0, cell (1, 0) and cell (0, 256) both give 0x100.
    // ZnFindChunk therefore compares level and both coordinates as well.
    return ((((level << 8) ^ uint32_t(cellX)) << 8) ^ uint32_t(cellY));
}

ZnPlacementChunk* ZnFindChunk(ZnZonePop& pop, uint32_t level, int32_t cellX, int32_t cellY) {
    return pop.placementChunks.FindIf(ZnChunkHash(level, cellX, cellY), [&](const ZnPlacementChunk* c) {
        return c->level == level && c->cellX == cellX && c->cellY == cellY;
    });
}

Vec3 ZnNormalize(const Vec3& v) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    // A zero vector comes back as zero instead of being divided by its length; ZnOrientInstance
    // uses that to recognise a degenerate cross product.
    if (scale == 0.0f)
        return Vec3{0, 0, 0};
    MathFastInvSqrt(&scale);
    return Vec3{v.x * scale, v.y * scale, v.z * scale};
}

Vec3 ZnCross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 ZnTerrainNormal(const CTerrain* terrain, const Vec2& p) {
    if (!terrain)
        return Vec3{0.0f, 0.0f, -1.0f};
    Vec3 n;
    TrnQueryPointNormal(terrain, p, &n);
    return n;
}

// Whether an instance of cell (x, y) of level stands within clearance + radius of p; only the
// records that mask picks (all when mask is 0) are tested.
bool ZnTooClose(const ZnProp& prop, const Vec2& p, float radius) {
    // Both circles have to be clear of each other; the strict comparison below lets circles that
    // just touch stand.
    const float reach = prop.layer->clearance + radius;
    const float dx = p.x - prop.position.x, dy = p.y - prop.position.y;
    return reach * reach > dx * dx + dy * dy;
}

// The angle, orientation and scale of a new instance, its model unless placements are listed, and
// its listing.
void ZnCreateInstance(CZones* zones, ZnProp* record, bool alreadyListed, const Vec2& p, const Vec3& normal,
                      const ZnLayer* layer, float altitude, uint32_t variant, uint32_t siteFlag,
                      CRandom* rng) {
    ZnZonePop& pop = zones->pop;
    const uint32_t flags = layer->flags[variant];
    Vec3 position = {p.x, p.y, altitude};
    // Without the zone-altitude bit the instance sits on the terrain, or at zero when there is
    // none.
    if (!(flags & ZN_VARIANT_ZONE_ALTITUDE)) {
        position.z = 0.0f;
        if (pop.terrain)
            TrnQueryAltitude(TrnAltitudeQuery{pop.terrain, Circle{p.x, p.y, 0.0f}, &position.z, nullptr});
    }
    // Clearing comes first so that the model pointer is null when placements are listed; the later
    // model calls are skipped on that.
    memset(record, 0, sizeof(*record));
    record->fadeTimer = 1.5f;
    record->opacity = 1.0f;
    record->mipLevel = uint8_t(layer->mipLevel);
    record->variant = uint8_t(variant);
    record->position = position;
    record->layer = layer;
    record->lastFrame = 0xFFFFFFFFu;
    const bool listing = pop.placements != nullptr;
    float scale = 1.0f;
    if (layer->mipLevel > 0) {
        // Listing leaves out the model but none of the random draws, so a listed placement gets
        // the same angle and scale as a drawn one.
        if (!listing) {
            record->model = ModelCreate(layer->names[variant], position, siteFlag ? 64 : 0);
            if (record->model)
                ModelSetRenderGroup(record->model, 8);
        }
        // The factor is two pi in single precision, widened to double. A more exact constant would
        // turn existing cover slightly differently.
        const float angle = float(double(rng->Float()) * 6.2831854820251465);
        ZnOrientInstance(pop.terrain, position, normal, flags, angle, record);
        if (layer->scale != 0.0f) {
            // Each arm takes exactly one draw, so the flag does not shift the stream. With layer
            // scale 0.2 and a draw of 0.75, the plain arm gives m = 1.5 and a scale of 1.1, while
            // scaling down gives m = 0.75 and 0.95.
            const float m = (flags & ZN_VARIANT_SCALE_DOWN) ? rng->Float() : 2.0f * rng->Float();
            const float grown = float((double(m) - 1.0) * double(layer->scale) + 1.0);
            // The scale snaps to steps of 0.004: 1.1012 becomes 275.3, rounds to 275 and ends as
            // 1.1.
            scale = float(double(MathRound(float(grown * 250.0f))) * 0.004);
        }
        ZnMapInitialFade(zones, record);
        if (record->model) {
            ModelSetPosition(record->model, position, record->forward, record->up);
            ModelSetScale(record->model, scale);
            ModelSetImpostorDistance(record->model, layer->variantFade[variant]);
            ModelSetOpacity(record->model, MathRoundToUnsigned(record->opacity * 255.0f));
        }
    } else {
        // Layers of mip level 0 take the angle draw but no scale draw; their scale stays 1, and
        // they carry a texture index in place of a model.
        const float angle = float(double(rng->Float()) * 6.2831854820251465);
        ZnOrientInstance(pop.terrain, position, normal, flags, angle, record);
        record->clusterTexture = layer->resolved[variant].texture->index;
    }
    if (!listing || alreadyListed || (flags & ZN_VARIANT_NOT_LISTED))
        return;
    // Layers of mip level 0 did not resolve a model while being placed, so the one that supplies
    // the radius is fetched here by name.
    const ZnModel* model =
        layer->mipLevel > 0 ? layer->resolved[variant].model : ZnModelGet(zones, layer->names[variant]);
    const float radius = scale * (model ? model->radius : 0.0f);
    if (pop.skipZeroRadius && radius == 0.0f)
        return;
    pop.placements->Add(
        ZnPlacement{layer->names[variant], record->position, record->forward, record->up, radius, scale});
}

}  // namespace

// The finest cells come first in a window, yet their zones are found per partition cell of 16
// level-0 cells; coarser levels cover a partition cell with fewer of theirs.
void ZnPopulateCell(CZones* zones, uint32_t level, int32_t cellX, int32_t cellY) {
    ZnZonePop& pop = zones->pop;
    // Both arrays are scratch space shared through the pop and must be empty on entry. The early
    // returns below happen before anything is added, and the end of the function clears them, so a
    // nested call would break this.
    ASSERT(!pop.m_reusableLayerArray.Count());
    ASSERT(!pop.m_reusableZoneArray.Count());
    if (!pop.partition.IsCreated())
        return;
    const ZnCellRect& limits = zones->map.windows[level].limits;
    // A partition cell spans 16 cells of level 0, 8 of level 1 and 1 of level 4, so the shift
    // needs level to be at most 4. At level 0, an offset of 35 cells gives column 2. The 64-bit
    // arithmetic keeps the subtraction from overflowing, and a negative offset stays negative for
    // the range test.
    const int64_t column = (int64_t(cellX) - limits.x0) >> (4 - level);
    // Rows count down from the top limit: cellY = y1 - 1 lies in row 0.
    const int64_t row = (int64_t(limits.y1) - cellY - 1) >> (4 - level);
    if (column < 0 || row < 0 || column > 0xFFFF || row > 0xFFFF)
        return;
    pop.partition.Query(
        PartitionCellRect{uint32_t(column), uint32_t(row), uint32_t(column + 1), uint32_t(row + 1)});
    // A zone can be tagged in more than one place. Marking it with this query's stamp adds it once
    // without having to clear marks between queries.
    const uint32_t stamp = ++pop.queryStamp;
    for (IPartition::Cell* cell : pop.partition.QueryResult())
        for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            IZones::Zone* zone = static_cast<IZones::Zone*>(tag->m_object);
            if (zone->part.m_owner[0] != stamp) {
                zone->part.m_owner[0] = stamp;
                pop.m_reusableZoneArray.Add(zone);
            }
        }
    for (IZones::Zone* zone : pop.m_reusableZoneArray) {
        if (!zone->def)
            continue;
        // Zero means the zone does not touch the cell. The value 3 later spares ZnPopulateLayers
        // the test of each circle against the zone.
        const uint32_t cover = ZnZoneCellCover(zones, zone, level, cellX, cellY);
        if (!cover)
            continue;
        // The order in which layers are added here is their priority, since an earlier layer takes
        // slots before a later one sees them.
        for (uint32_t k = 0; k < zone->def->layerCount; ++k)
            if (zone->def->layers[k].mipLevel == level)
                pop.m_reusableLayerArray.Add(ZnLayerRef{zone, &zone->def->layers[k], cover});
    }
    if (pop.m_reusableLayerArray.Count()) {
        // Cells double in width per level: 96 at level 0, 768 at level 3.
        const float w = float(1u << level) * 96.0f;
        const Rect cellRect = {w * float(cellX), w * float(cellY), w * float(cellX) + w,
                               w * float(cellY) + w};
        ZnPopulateLayers(zones, level, pop.m_reusableLayerArray.Count(), pop.m_reusableLayerArray.Ptr(),
                         cellX, cellY, cellRect);
    }
    pop.m_reusableLayerArray.Clear();
    pop.m_reusableZoneArray.Clear();
}

void ZnPopulateLayers(CZones* zones, uint32_t level, uint32_t count, const ZnLayerRef* layerRefs,
                      int32_t cellX, int32_t cellY, const Rect& cellRect) {
    ZnZonePop& pop = zones->pop;
    const float w = cellRect.x1 - cellRect.x0;
    const float jitter = float(double(w) * 0.4);
    // Shared by all the layers of the cell, so a slot holds at most one instance.
    uint32_t used[SLOTS_PER_CHUNK] = {};
    ZnProp records[SLOTS_PER_CHUNK];
    uint32_t placed = 0;
    const bool listing = pop.placements != nullptr;
    // A cell populated again during the same listing still gets its records, but its placements
    // are not added a second time. This is read before the loop because the cell's mark is made
    // after it.
    const bool alreadyListed = listing && ZnFindChunk(pop, level, cellX, cellY);
    bool ended = false;
    for (uint32_t k = 0; k < count && !ended; ++k) {
        IZones::Zone* zone = layerRefs[k].zone;
        const ZnLayer* layer = layerRefs[k].layer;
        // A layer without variants has nothing to place.
        if (!layer->variantCount)
            continue;
        // Each layer starts its own stream, so draws made by one layer do not advance another's.
        // Cell (1, 2) on level 3 gives 0x1203000 before the zone seed is mixed in. Any change to
        // the shifts would regrow the map differently.
        CRandom rng((((((uint32_t(cellX) << 4) ^ uint32_t(cellY)) << 8) ^ level) << 12) ^ zone->seed);
        const float r = layer->radius;
        // Offsets from r to span + r keep the whole circle inside the slot's square as long as r
        // is at most a fifth of the cell width.
        const float span = jitter - 2.0f * r;
        // The noise depends on the cell and the zone, not on the slot, so patterns 1 to 3 give the
        // same v to every slot of the cell.
        const int32_t noiseX = cellX ^ int32_t(zone->seed), noiseY = cellY ^ int32_t(zone->seed);
        for (uint32_t slot = 0; slot < SLOTS_PER_CHUNK; ++slot) {
            // A taken slot uses up no draws, so the layers placed earlier do affect which draws
            // the remaining slots get.
            if (used[slot])
                continue;
            float v;
            switch (layer->pattern) {
                case 0:
                    v = rng.Float();
                    break;
                case 1:
                    v = float(double(ZnNoise(noiseX, noiseY, 0.5f)) + ZnNoise(noiseX, noiseY, 0.125f));
                    break;
                case 2:
                    v = 2.0f * ZnNoise(noiseX, noiseY, 0.5f);
                    break;
                case 3:
                    v = float(2.5 * double(ZnNoise(noiseX, noiseY, 0.5f)));
                    break;
                case 4:
                    v = 1.0f;
                    break;
                default:
                    // Map data: the cell keeps what earlier layers placed.
                    if (!pop.badPatternLogged) {
                        pop.badPatternLogged = true;
                        LogMsgW(LOG_ERROR, u"Zones: layer pattern %u is not known; its cells end there",
                                layer->pattern);
                    }
                    // A break inside the switch leaves just the switch; the flag carries the stop
                    // out through both loops.
                    ended = true;
                    break;
            }
            if (ended)
                break;
            // High noise leaves bare patches instead of full cover: in pattern 3, noise of 0.5
            // gives v = 1.25 and the slot stays empty.
            if (v > 1.0f)
                continue;
            // With density 0.8 and v = 0.75, a draw above 0.6 leaves the slot empty.
            if (double(rng.Float()) > double(layer->density) * double(v))
                continue;
            float dx, dy;
            if (layer->pattern == 4) {
                // Pattern 4 stands at the far corner of the slot's square, inset by the radius,
                // and takes no position draws, which gives a regular layout.
                dx = dy = span + r;
            } else {
                dx = float(double(rng.Float()) * double(span) + double(r));
                dy = float(double(rng.Float()) * double(span) + double(r));
            }
            const Vec2 p = {
                float(double(g_znSlotOffset[slot][0]) * double(w) + double(cellRect.x0) + double(dx)),
                float(double(g_znSlotOffset[slot][1]) * double(w) + double(cellRect.y0) + double(dy))};
            if (layerRefs[k].cover != 3 && !ZnZoneContainsCircle(zones, zone, p, r))
                continue;
            // This reads the records of coarser levels, so those have to be populated before finer
            // ones. The coarsest level has nothing above it to test.
            if (level < ZONE_LEVEL_COUNT - 1 && ZnTestSpacing(zones, p, r, level, cellX, cellY))
                continue;
            const float u = rng.Float();
            // The last variant is the fallback when the cumulative weights end below the draw.
            // With weights 0.3, 0.8 and 1.0, a draw of 0.5 picks variant 1.
            uint32_t variant = layer->variantCount - 1;
            for (uint32_t j = 0; j < layer->variantCount; ++j)
                if (layer->cumulative[j] >= u) {
                    variant = j;
                    break;
                }
            // Instances keep the variant in a byte.
            if (variant >= 256)
                continue;
            // A zero z tells ZnOrientInstance that the site test did not compute a normal, and it
            // then queries the terrain itself.
            Vec3 normal = {0, 0, 0};
            // The result is 2 for a rejected site; otherwise bit 0 goes on to the model's creation
            // flags. A rejected slot has spent its variant draw but not its angle or scale draws.
            const uint32_t site = ZnTestSite(zones, p, r, zone->altitude, layer->flags[variant], &normal);
            if (site == 2)
                continue;
            ZnVariantRef& resolved = layer->resolved[variant];
            if (!resolved.model) {
                if (level == 0) {
                    resolved.texture = ZnModelFindTexture(zones, layer->names[variant]);
                } else {
                    resolved.model = ZnModelGet(zones, layer->names[variant]);
                    layer->variantFade[variant] = resolved.model->fadeDistance < layer->fadeStart
                                                      ? resolved.model->fadeDistance
                                                      : layer->fadeStart;
                }
            }
            // A level-0 variant missing from the texture table has no batch to be drawn in.
            if (!resolved.model)
                continue;
            ZnCreateInstance(zones, &records[placed], alreadyListed, p, normal, layer, zone->altitude,
                             variant, site & 1, &rng);
            ++placed;
            used[slot] = 1;
        }
    }
    // The cell is marked even when nothing was placed. ZnSetPlacementOutput later destroys and
    // frees these marks, matching the allocation and placement new here.
    if (listing && !alreadyListed) {
        void* memory = MemAlloc(sizeof(ZnPlacementChunk), 0, __FILE__, __LINE__);
        ZnPlacementChunk* chunk = new (memory) ZnPlacementChunk();
        chunk->level = level;
        chunk->cellX = cellX;
        chunk->cellY = cellY;
        pop.placementChunks.Add(chunk, ZnChunkHash(level, cellX, cellY));
    }
    if (placed)
        ZnMapSetCell(zones, level, cellX, cellY, placed, used, records);
}

float ZnNoise(int32_t ix, int32_t iy, float f) {
    // Bilinear blend of four table entries. With f = 0.5, ix = 3 lies halfway between columns 1
    // and 2, and the pattern repeats every 32 cells; with f = 0.125 it repeats every 128.
    const float fx = float(ix) * f, fy = float(iy) * f;
    const int32_t x0 = MathFloorToInt(fx), y0 = MathFloorToInt(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);
    // Masking also wraps negative coordinates correctly: -1 & 15 is 15.
    const float a = s_znNoise[y0 & 15][x0 & 15], b = s_znNoise[(y0 + 1) & 15][x0 & 15];
    const float c = s_znNoise[y0 & 15][(x0 + 1) & 15], d = s_znNoise[(y0 + 1) & 15][(x0 + 1) & 15];
    // The mix of float and double is part of the result; evaluating it in one precision could move
    // a value across a density threshold.
    const float top = float(a + double(c - a) * tx), bottom = float(b + double(d - b) * tx);
    return float(top + double(bottom - top) * ty);
}

uint32_t ZnTestSite(CZones* zones, const Vec2& p, float r, float altitude, uint32_t flags, Vec3* normal) {
    const Rect& m = zones->map.mapRect;
    // The far edges are exclusive, so a point exactly on x1 or y1 is outside the map.
    if (!(p.x >= m.x0 && p.x < m.x1 && p.y >= m.y0 && p.y < m.y1))
        return 2;
    const CTerrain* terrain = zones->pop.terrain;
    const float xa = p.x - r > m.x0 ? p.x - r : m.x0;
    // The extra 96 units take in the grid vertex beyond the circle. With m.x0 = 0, p.x = 200 and r
    // = 10, the columns run from 1 up to but not including 4, so vertices at 96, 192 and 288
    // enclose 190 to 210. In y the extra goes to the low side, because rows count down from y1.
    const float xb = p.x + r + 96.0f < m.x1 ? p.x + r + 96.0f : m.x1;
    const float ya = p.y - r - 96.0f > m.y0 ? p.y - r - 96.0f : m.y0;
    const float yb = p.y + r < m.y1 ? p.y + r : m.y1;
    uint32_t x0 = MathFloorToUnsigned((xa - m.x0) / 96.0f), x1 = MathCeilToUnsigned((xb - m.x0) / 96.0f);
    uint32_t y0 = MathFloorToUnsigned((m.y1 - yb) / 96.0f), y1 = MathCeilToUnsigned((m.y1 - ya) / 96.0f);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    if (terrain) {
        // The terrain's grid holds one vertex more than its cells each way.
        x1 = x1 < terrain->dims.x + 1 ? x1 : terrain->dims.x + 1;
        y1 = y1 < terrain->dims.y + 1 ? y1 : terrain->dims.y + 1;
        // The ends may just have shrunk, so the starts are pulled back too and the rectangle never
        // turns inside out.
        x0 = x0 < x1 ? x0 : x1;
        y0 = y0 < y1 ? y0 : y1;
        const TrnChunkRect rect = {x0, y0, x1, y1};
        uint32_t tileCount = 0;
        const uint32_t* surfaces = TrnMapGetTiles(terrain, &tileCount);
        TrnBlockCursor<uint8_t> tiles;
        TrnMapGetTileIdCursor(&tiles, terrain, rect);
        for (; tiles.Valid(); tiles.Next()) {
            // A tile id beyond the surface table counts as having no bits, so it fails a variant
            // that needs a surface.
            const uint32_t bits = *tiles.cur < tileCount ? surfaces[*tiles.cur] : 0;
            if (((bits & 0x2) && !(flags & ZN_VARIANT_ANY_SURFACE)) ||
                ((flags & ZN_VARIANT_NEEDS_SURFACE) && !(bits & 0x40)))
                return 2;
        }
        if (!(flags & ZN_VARIANT_NO_ALTITUDE_TEST)) {
            TrnBlockCursor<float> heights;
            TrnMapGetHeightCursor(&heights, terrain, rect);
            for (; heights.Valid(); heights.Next()) {
                const float h = *heights.cur;
                // Larger values lie lower. DEEP wants the ground at least 120 below the zone
                // altitude, the next pair at or below it, and the default at least 16 above it.
                // One failing vertex rejects the site, and the negated comparisons reject a height
                // that is not a number too.
                if (flags & ZN_VARIANT_DEEP) {
                    if (!(h >= altitude + 120.0f))
                        return 2;
                } else if (flags & (ZN_VARIANT_ZONE_ALTITUDE | ZN_VARIANT_AT_OR_BELOW)) {
                    if (!(h >= altitude))
                        return 2;
                } else if (!(h <= altitude - 16.0f)) {
                    return 2;
                }
            }
        }
    }
    if (flags & (ZN_VARIANT_GENTLE | ZN_VARIANT_STEEP)) {
        *normal = ZnTerrainNormal(terrain, p);
        // Squares avoid a root and ignore signs. The factors are 1.73 and 0.577 squared, so GENTLE
        // accepts slopes up to about 30 degrees and STEEP those from about 60 degrees.
        const float nz2 = normal->z * normal->z, nh2 = normal->x * normal->x + normal->y * normal->y;
        if (flags & ZN_VARIANT_GENTLE) {
            if (!(double(nz2) >= 2.9929001331329346 * double(nh2)))
                return 2;
        } else if (!(double(nz2) <= double(0.332929f) * double(nh2))) {
            return 2;
        }
    }
    return r <= 76.8f && terrain && TrnTestLightAlpha(terrain, p) ? 1 : 0;
}

bool ZnTestSpacing(CZones* zones, const Vec2& p, float r, uint32_t level, int32_t cx, int32_t cy) {
    for (uint32_t L = level + 1; L < ZONE_LEVEL_COUNT; ++L) {
        // The quadrant within the parent has to be taken before the shift drops the low bits: cell
        // (5, 2) is quadrant 1 of parent (2, 1).
        const uint32_t q = uint32_t(cx & 1) | uint32_t(cy & 1) << 1;
        cx >>= 1;
        cy >>= 1;
        uint32_t count, mask;
        ZnProp* records;
        ZnMapGetCell(zones, L, cx, cy, &count, &records, &mask);
        for (uint32_t i = 0; i < count; ++i)
            if (ZnTooClose(records[i], p, r))
                return true;
        const ZnCellRect& limits = zones->map.windows[L].limits;
        // Slot 0 of the parent's lower-y neighbour reaches up into x 0.6 to 1.0, y 0 to 0.2 of
        // this parent, which is quadrant 1. The limit test keeps the lookup inside the window.
        if (q == 1 && cy > limits.y0) {
            ZnMapGetCell(zones, L, cx, cy - 1, &count, &records, &mask);
            if ((mask & 1) && count && ZnTooClose(records[0], p, r))
                return true;
        } else if (q == 0 && cx > limits.x0) {
            // Likewise, slot 1 of the neighbour at lower x reaches across into the low-x side of
            // this parent.
            ZnMapGetCell(zones, L, cx - 1, cy, &count, &records, &mask);
            const uint32_t index = (mask & 1) ? 1 : 0;
            if ((mask & 2) && index < count && ZnTooClose(records[index], p, r))
                return true;
        }
    }
    return false;
}

void ZnOrientInstance(const CTerrain* terrain, const Vec3& position, const Vec3& normal, uint32_t flags,
                      float angle, ZnProp* record) {
    const float cosA = float(std::cos(double(angle))), sinA = float(std::sin(double(angle)));
    record->forward = angle == 0.0f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{cosA, sinA, 0.0f};
    record->up = Vec3{0.0f, 0.0f, -1.0f};
    Vec3 n = normal.z != 0.0f ? normal : ZnTerrainNormal(terrain, Vec2{position.x, position.y});
    // Steep variants face along the horizontal part of the normal and stay upright; the random
    // angle matters only where the normal has no horizontal part.
    if (flags & ZN_VARIANT_STEEP) {
        if (n.x != 0.0f || n.y != 0.0f)
            record->forward = ZnNormalize(Vec3{n.x, n.y, 0.0f});
        return;
    }
    if (!(flags & (ZN_VARIANT_FOLLOW_NORMAL | ZN_VARIANT_LEAN_NORMAL)))
        return;
    if (!(flags & ZN_VARIANT_FOLLOW_NORMAL))
        n = ZnNormalize(Vec3{0.35f * n.x, 0.35f * n.y, 0.35f * n.z - 0.65f});
    const Vec3 c = ZnNormalize(ZnCross(n, Vec3{cosA, sinA, 0.0f}));
    // The normal is zero or parallel to the heading, so no frame can be built; the upright default
    // set above stays.
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
        return;
    const Vec3 f = ZnNormalize(ZnCross(c, n));
    record->forward = Vec3{f.y, c.y, n.y};
    record->up = Vec3{f.z, c.z, n.z};
}

void ZnSetPlacementOutput(CZones* zones, TArray<ZnPlacement>* placements, uint32_t skipZeroRadius) {
    ZnZonePop& pop = zones->pop;
    // Setting a new output without passing null in between keeps the cell marks, so cells already
    // listed are not listed into the new array.
    pop.placements = placements;
    pop.skipZeroRadius = skipZeroRadius;
    if (placements)
        return;
    // Passing null ends the listing and drops the marks, so the next listing starts with no cell
    // marked. Each mark is unlinked before its memory is released, and the loop reads the head
    // afresh.
    while (ZnPlacementChunk* chunk = pop.placementChunks.Head()) {
        pop.placementChunks.Unlink(chunk);
        chunk->~ZnPlacementChunk();
        MemFree(chunk);
    }
}
