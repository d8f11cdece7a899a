// The props' ground outlines for the path map, made while a props chunk is bloated: each model's
// collision outline read once, thinned, placed with the prop, snapped to whole units and numbered
// so that obstacle and portal ids are unique over the map.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>

namespace {

// Obstacle and portal numbers travel in 16-bit fields (far sides, path planes).
constexpr uint32_t PROPS_MAX_ID = 0xFFFF;
// The fixed part of a bloated prop record. Its last byte, at offset 47, counts the footprint
// points that follow at 8 bytes each, so a record with 3 points takes 48 + 24 = 72 bytes.
constexpr uint32_t PROPS_RECORD_BYTES = 48;

// An outline is held as an index and a count into the cache's shared point array, not as a
// pointer, because that array can move as further models are read. A count of 0 means the model
// gave no usable outline.
struct PcCacheEntry {
    std::u16string name;
    uint32_t first = 0, count = 0;
    float radius = 0.0f;
};

// Keyed by the name's hash. Different names may share a hash, hence the multimap and the string
// compare in PcGetModel.
struct PcCollisionCache {
    std::unordered_multimap<uint32_t, PcCacheEntry> entries;
    TArray<PropsOutlinePoint> points{256};
};

// The copy avoids an unaligned read: a record's floats sit at offsets such as 2 and 26.
float PcF32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t PcU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The cache entry of a model file; false when the archive lacks the file the name stands for.
bool PcGetModel(PcCollisionCache* cache, const char16_t* modelName, const PcCacheEntry** out) {
    // The hash only narrows the search and the full compare decides, so two names with one hash
    // keep separate entries.
    const uint32_t hash = StrHashI(modelName, 0xFFFFFFFFu);
    const auto range = cache->entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(it->second.name.c_str(), modelName, 0xFFFFFFFFu)) {
            *out = &it->second;
            return true;
        }
    // Only a name that yields a file id is checked against the archive. A missing file makes
    // PrCollisionBuild give up, while a name without an id goes straight on to the load.
    if (const FileId fileId = ExtractArchiveFileId(modelName)) {
        if (!ArchiveFileExists(nullptr, fileId, 0)) {
            LogMsg(LOG_ERROR, "Prop FileExists: %08x", fileId);
            return false;
        }
    }
    // The entry is stored even when no collision file opens, with count 0 and radius 0, so later
    // props with that model neither add an outline nor try the load again.
    PcCacheEntry entry;
    entry.name = modelName;
    entry.first = cache->points.Count();
    if (HFile file = ModelLoadCollision(modelName, nullptr)) {
        TArray<ModelCollisionRecord> outline, records;
        ModelCollisionReadInfo(file, nullptr, nullptr, &outline, &records);
        HandleClose(reinterpret_cast<HandleRec*>(file));
        for (const ModelCollisionRecord& r : outline) {
            PropsOutlinePoint p;
            p.obstacle = r.bytes[0];
            p.flags = r.bytes[1];
            p.portal = r.bytes[2];
            p.farSide = r.bytes[3];
            p.x = PcF32(r.bytes + 4);
            p.y = PcF32(r.bytes + 8);
            p.z = PcF32(r.bytes + 12);
            // A point the placement cannot snap stays out of the outline.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                continue;
            cache->points.Add(p);
        }
        // Taken from the array's growth and not from the outline's size, since points that are not
        // finite were skipped.
        entry.count = cache->points.Count() - entry.first;
        // The radius comes from the first record of kind 0, or from the last record if there is
        // none: kinds 2, 0, 0 pick record 1, and so do kinds 3, 5.
        if (records.Count()) {
            uint32_t pick = records.Count() - 1;
            for (uint32_t i = 0; i < records.Count(); ++i) {
                uint32_t kind;
                memcpy(&kind, records[i].bytes, 4);
                if (kind == 0) {
                    pick = i;
                    break;
                }
            }
            entry.radius = PcF32(records[pick].bytes + 4);
            if (!std::isfinite(entry.radius))
                entry.radius = 0.0f;
        }
    }
    *out = &cache->entries.emplace(hash, std::move(entry))->second;
    return true;
}

// 2-D distance of q from the line through a and b, the normal's length from the fast inverse root.
float PcLineDistance(const PropsOutlinePoint& a, const PropsOutlinePoint& b, const PropsOutlinePoint& q) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    float lengthSq = dx * dx + dy * dy;
    // When a and b share a ground position there is no line to measure from, and the inverse root
    // of 0 has no use, so the distance to a stands in.
    if (lengthSq <= 0.0f) {
        const float ex = q.x - a.x, ey = q.y - a.y;
        return std::sqrt(ex * ex + ey * ey);
    }
    // The value is replaced in place: from here on lengthSq holds 1 / length. For a (0,0), b
    // (10,0) and q (5,3) it goes from 100 to about 0.1, and d comes to 3 * (10 * 0.1) = 3.
    MathFastInvSqrt(&lengthSq);
    const float d = (q.x - a.x) * (-dy * lengthSq) + (q.y - a.y) * (dx * lengthSq);
    return d < 0.0f ? -d : d;
}

}  // namespace

// Thins the outline into tmpPoints, then places it and files each point under obstacle or open
// points. Ids in a model's outline are local, with 0 for none, and are shifted by the builder's
// bases, which move on only when the prop succeeds. On failure the points already filed stay in
// the builder, so the caller must drop it. The added flag reports that obstacle ids were taken,
// not merely that points were filed.
bool PrCollisionAddProp(PropsCollisionBuilder* builder, uint32_t propIndex, uint32_t count,
                        const PropsOutlinePoint* points, const Vec3& position, const Vec2& forward,
                        float scale, bool* added) {
    ASSERT(!builder->tmpPoints.Count());
    *added = false;
    // Thinning: a run of points with the same flags and ids that stay within 2 units of the line
    // from the run's first point to the point after them keeps only its ends.
    for (uint32_t i = 0; i < count;) {
        const PropsOutlinePoint& p = points[i];
        builder->tmpPoints.Add(p);
        uint32_t next = i + 1;
        if (!(p.flags & (PROPS_OUTLINE_KEEP | PROPS_POINT_ENDS_RUN))) {
            // The outline's last point is not a candidate for dropping, as each candidate needs a
            // successor to draw the line to. Four points in a row at x = 0, 5, 10 and 15 leave the
            // first and the last.
            while (next + 1 < count) {
                const PropsOutlinePoint& q = points[next];
                // The distance test is negated so that a NaN also stops the run and keeps the
                // point.
                if ((q.flags & PROPS_POINT_ENDS_RUN) || q.flags != p.flags || q.obstacle != p.obstacle ||
                    q.portal != p.portal || !(PcLineDistance(p, points[next + 1], q) < 2.0f))
                    break;
                ++next;
            }
        }
        i = next;
    }

    const float fx = forward.x, fy = forward.y, s = scale;
    uint32_t maxObstacle = 0, maxPortal = 0;
    bool ok = true;
    bool havePrevious = false;
    PropsCollisionPoint previous{};
    for (const PropsOutlinePoint& p : builder->tmpPoints) {
        // The outline's +y axis turns onto forward. With forward (1,0), scale 2 and position
        // (100,50), the point (0,10) lands at (120,50) and (10,0) at (100,30). Only x and y are
        // rounded; z keeps its fraction.
        const int32_t x = MathRoundToInt((fy * p.x + fx * p.y) * s + position.x);
        const int32_t y = MathRoundToInt((fy * p.y - fx * p.x) * s + position.y);
        const float z = position.z + p.z * s;
        // The maxima are taken before the duplicate test below, so an id counts as used even if
        // its point is folded away.
        if (p.obstacle > maxObstacle)
            maxObstacle = p.obstacle;
        if (p.portal > maxPortal)
            maxPortal = p.portal;
        const uint32_t obstacle = p.obstacle ? p.obstacle + builder->obstacleBase : 0;
        // Rounding can put neighbours on one spot, and the repeat is dropped. After a point that
        // ends a run the repeat is kept, because it begins the next run.
        if (havePrevious && float(x) == previous.x && float(y) == previous.y && z == previous.z &&
            obstacle == previous.obstacle && !(previous.flags & PROPS_POINT_ENDS_RUN))
            continue;
        PropsCollisionPoint out{float(x), float(y), z, obstacle, p.flags, 0, 0};
        // A far side of 0 means no obstacle and must not be shifted by the base. The flag set here
        // is what PrCollisionBuild looks for when it pairs portal ends.
        if (p.portal) {
            const uint32_t portal = p.portal + builder->portalBase;
            const uint32_t farSide = p.farSide ? p.farSide + builder->obstacleBase : 0;
            if (portal > PROPS_MAX_ID || farSide > PROPS_MAX_ID)
                ok = false;
            // The casts may cut an id that is too large, but ok is false by then and the whole
            // prop fails below.
            out.portal = uint16_t(portal);
            out.farSide = uint16_t(farSide);
            out.flags |= PROPS_POINT_PORTAL;
        }
        (obstacle ? builder->obstaclePoints : builder->openPoints).Add(out);
        previous = out;
        havePrevious = true;
    }
    // Cleared before the failure return as well, since the next call asserts that the scratch
    // array is empty.
    builder->tmpPoints.Clear();
    if (!ok || builder->portalBase + maxPortal > PROPS_MAX_ID ||
        builder->obstacleBase + maxObstacle > PROPS_MAX_ID) {
        LogMsg(LOG_ERROR, "Props: prop %u takes obstacle or portal ids past %u", propIndex, PROPS_MAX_ID);
        return false;
    }
    builder->portalBase += maxPortal;
    // The owner table is indexed by obstacle id. With a base of 5 and 3 new ids, slots 6 to 8 get
    // this prop's index, the table has 9 entries and the base becomes 8. The zero fill covers
    // slots below the first new id, such as slot 0 of an empty table.
    if (maxObstacle) {
        const uint32_t first = builder->obstacleBase + 1;
        const uint32_t old = builder->owners.Count();
        if (old < first + maxObstacle) {
            builder->owners.SetCount(first + maxObstacle);
            for (uint32_t i = old; i < first; ++i)
                builder->owners[i] = 0;
        }
        for (uint32_t i = first; i < first + maxObstacle; ++i)
            builder->owners[i] = uint16_t(propIndex);
        builder->obstacleBase += maxObstacle;
        *added = true;
    }
    return true;
}

// Walks the bloated records, patches each radius in place and collects the outlines. The output is
// filled only after the last record succeeds, but after a failure the earlier records already
// carry their radius.
bool PrCollisionBuild(uint32_t count, uint32_t bytes, uint8_t* records, const TArray<const char16_t*>& names,
                      MsProgress* progress, PropsCollisionOut* out) {
    PcCollisionCache cache;
    PropsCollisionBuilder builder;
    // 64 bits wide, so that adding a record's size cannot wrap before it is compared with the
    // chunk's size.
    uint64_t at = 0;
    float fraction = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + PROPS_RECORD_BYTES > bytes) {
            LogMsg(LOG_ERROR, "Props: prop record %u runs past the chunk", i);
            return false;
        }
        uint8_t* r = records + at;
        const uint32_t footprints = r[47];
        if (at + PROPS_RECORD_BYTES + uint64_t(footprints) * 8 > bytes) {
            LogMsg(LOG_ERROR, "Props: footprint of prop %u runs past the chunk", i);
            return false;
        }
        const uint32_t nameIndex = PcU16(r);
        if (nameIndex >= names.Count()) {
            LogMsg(LOG_ERROR, "Props: prop %u names string %u of %u", i, nameIndex, names.Count());
            return false;
        }
        const PcCacheEntry* model = nullptr;
        if (!PcGetModel(&cache, names[nameIndex], &model))
            return false;
        // Footprint points are already in map coordinates, so they skip placement and rounding and
        // go in as open points with obstacle 0. The last one ends the run, which keeps it apart
        // from the next prop's points.
        for (uint32_t k = 0; k < footprints; ++k) {
            const uint8_t* f = r + PROPS_RECORD_BYTES + k * 8;
            const uint32_t flags = k + 1 == footprints ? PROPS_POINT_ENDS_RUN : 0;
            builder.openPoints.Add(PropsCollisionPoint{PcF32(f), PcF32(f + 4), 0.0f, 0, flags, 0, 0});
        }
        const Vec3 position = {PcF32(r + 2), PcF32(r + 6), PcF32(r + 10)};
        const Vec2 forward = {PcF32(r + 26), PcF32(r + 30)};
        const float scale = PcF32(r + 38);
        // A radius past the float range is left for the import to take from the model.
        float radius = scale * model->radius;
        if (!std::isfinite(radius))
            radius = 0.0f;
        // Overwrites the zero that BloatProps wrote as a placeholder. A scale of 2 and a model
        // radius of 30 store 60. This happens for props without collision too.
        memcpy(r + 42, &radius, 4);
        if (model->count && !(r[46] & PROP_FLAG_NO_COLLISION)) {
            bool added = false;
            // The pointer into the cache's points is formed afresh for each prop, because loading
            // another model may have moved the array.
            if (!PrCollisionAddProp(&builder, i, model->count, cache.points.Ptr() + model->first, position,
                                    forward, scale, &added))
                return false;
        }
        at += PROPS_RECORD_BYTES + uint64_t(footprints) * 8;
        if (progress) {
            fraction += 1.0f / float(count);
            // The sum of many small steps can drift past 1, hence the clamp.
            progress->Set(fraction < 1.0f ? fraction : 1.0f);
        }
    }
    // Open points go first and obstacle points after them. The portal pass below reads the
    // builder's open points alone, so a portal on an obstacle's outline makes no pair.
    out->collisionPoints.Append(builder.openPoints.Ptr(), builder.openPoints.Count());
    out->collisionPoints.Append(builder.obstaclePoints.Ptr(), builder.obstaclePoints.Count());
    out->obstacleOwners = builder.owners;
    // A portal starts at its flagged point and ends at the next; one on the last open point has no
    // end and makes no pair.
    for (uint32_t i = 0; i + 1 < builder.openPoints.Count(); ++i) {
        if (builder.openPoints[i].flags & PROPS_POINT_PORTAL) {
            out->portalPairs.Add(Vec2{builder.openPoints[i].x, builder.openPoints[i].y});
            out->portalPairs.Add(Vec2{builder.openPoints[i + 1].x, builder.openPoints[i + 1].y});
        }
    }
    return true;
}
