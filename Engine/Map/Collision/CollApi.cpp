/*
 * Turns a map's collision bytes into one flat array of points and hands them on in the form the
 * path-map build takes. CollParse fills the array outline by outline, and each outline names its
 * run by first and count. CollGetPathPoints walks those runs and adds the portal lines found in
 * the point flags. An object from CollCreate or CollParse is released with CollFree, which also
 * deletes the outlines.
 */
#include "Engine/Map/Collision/CollApi.h"

#include "Base/Os/Assert.h"
#include "Engine/Map/Services/MsRead.h"

CollData* CollCreate() {
    return new CollData;
}

void CollFree(CollData* collision) {
    if (!collision)
        return;
    for (CollOutline* outline : collision->outlines)
        delete outline;
    delete collision;
}

CollData* CollParse(uint32_t bytes, const void* data) {
    using MapRead::Field;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint16_t outlines = 0, total = 0;
    if (!MapRead::Head(&cursor, end, COLL_SIGNATURE, 0) || !Field(&cursor, end, &outlines) ||
        !Field(&cursor, end, &total))
        return nullptr;
    CollData* collision = new CollData;
    collision->points.SetAlloc(total, 0);
    collision->outlines.ReserveAdd(outlines);
    for (uint32_t i = 0; i < outlines; ++i) {
        uint8_t count = 0;
        // The whole outline is checked before a point is read, which is why the reads below ignore
        // their results. With total 10 and 8 points stored, a count of 3 gives 11 and is refused,
        // as is a count of 3 with fewer than 27 bytes left.
        if (!Field(&cursor, end, &count) || collision->points.Count() + count > total ||
            uint64_t(end - cursor) < uint64_t(count) * COLL_POINT_BYTES) {
            CollFree(collision);
            return nullptr;
        }
        // The point count before the loop is this outline's first index, so the outline is added
        // ahead of its points.
        collision->outlines.Add(new CollOutline{i, count, collision->points.Count(), 1});
        for (uint32_t p = 0; p < count; ++p) {
            int32_t x = 0, y = 0;
            uint8_t flags = 0;
            Field(&cursor, end, &x);
            Field(&cursor, end, &y);
            Field(&cursor, end, &flags);
            collision->points.Add(CollPoint{float(x), float(y), flags});
        }
    }
    return collision;
}

void CollGetPathPoints(const CollData* collision, TArray<PathBuildPoint>* points, TArray<Vec2>* portalPairs) {
    if (!collision)
        return;
    uint16_t pairId = PATH_PAIR_ID_FIRST;
    // Kept across outlines: a portal on the last point of one outline ends at the first point of
    // the next.
    bool previousPortal = false;
    const uint32_t lastOverall = collision->points.Count() ? collision->points.Count() - 1 : 0;
    for (const CollOutline* outline : collision->outlines) {
        for (uint32_t i = 0; i < outline->count; ++i) {
            const uint32_t index = outline->first + i;
            const CollPoint& point = collision->points[index];
            PathBuildPoint record = {point.x, point.y, 0, 0, 0, 0, 0, 0};
            // Closing the previous line comes before opening a new one: portals on A and B
            // followed by a plain C give A, B, B, C.
            if (previousPortal)
                portalPairs->Add(Vec2{point.x, point.y});
            // A portal needs a following point to end it: one on the very last point would leave
            // a pair without its second point, so it stays a plain point.
            const bool portal = (point.flags & (COLL_POINT_PORTAL_FORWARD | COLL_POINT_PORTAL_REVERSE)) &&
                                index != lastOverall;
            if (portal) {
                // Each direction is its own bit: a portal passable both ways keeps both.
                record.flags |= PATH_POINT_PORTAL;
                if (point.flags & COLL_POINT_PORTAL_FORWARD)
                    record.flags |= PATH_POINT_PORTAL_FORWARD;
                if (point.flags & COLL_POINT_PORTAL_REVERSE)
                    record.flags |= PATH_POINT_PORTAL_REVERSE;
                record.pairId = pairId++;
                portalPairs->Add(Vec2{point.x, point.y});
            }
            if (i + 1 == outline->count)
                record.flags |= PATH_POINT_OUTLINE_END;
            previousPortal = portal;
            points->Add(record);
        }
    }
}
