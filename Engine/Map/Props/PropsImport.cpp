// The props chunk: the import of the bloated stage into a props object, and the bloat that turns
// the stripped stage (placements packed into bytes) into the bloated one with the ground outlines
// of the models added. Every field comes from a file, so each failure ends the step with a log
// line and a result.
#include "Base/Rtl/Log.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"

#include <cmath>
#include <cstring>

namespace {

// The sub-chunks must come in ascending tag order, because the import and the bloat each read them
// in one forward pass. The textures may be absent.
constexpr uint32_t TAG_PROPS = 0;
constexpr uint32_t TAG_COLLISION_POINTS = 1;
constexpr uint32_t TAG_OBSTACLE_OWNERS = 2;
constexpr uint32_t TAG_PORTAL_POINTS = 3;
constexpr uint32_t TAG_KEYS = 4;
constexpr uint32_t TAG_TEXTURES = 6;
constexpr uint32_t TAG_END = 255;
// Bloated record: name index at 0, position at 2, up at 14, forward at 26, scale at 38, radius at
// 42, flags at 46 and footprint count at 47.
constexpr uint32_t BLOATED_RECORD = 48;
// Stripped record: name index at 0, position at 2, three angle bytes from 14, then one byte each
// for scale, flags and footprint count.
constexpr uint32_t STRIPPED_RECORD = 20;
// Three floats, two 32-bit fields and two 16-bit fields: 12 + 8 + 4.
constexpr uint32_t COLLISION_POINT_BYTES = 24;
// Scales the model system accepts.
constexpr float PROPS_MAX_SCALE = 10000.0f;

uint16_t PiU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t PiU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
float PiF32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}
// Stripped footprint offsets are signed: the bytes FF FF read as -1.
int16_t PiI16(const uint8_t* p) {
    return int16_t(PiU16(p));
}
// Compares the bytes left with the bytes wanted, so no pointer is moved past the end to find out.
// Callers widen a count before multiplying: 0x40000000 records of 4 bytes would wrap to 0 in 32
// bits and seem to fit.
bool PiFits(const uint8_t* cursor, const uint8_t* end, uint64_t bytes) {
    return cursor <= end && uint64_t(end - cursor) >= bytes;
}
bool PiFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void PiPutU16(TArray<uint8_t>* out, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    out->Append(b, 2);
}
void PiPutU32(TArray<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    out->Append(b, 4);
}
void PiPutF32(TArray<uint8_t>* out, float v) {
    uint8_t b[4];
    memcpy(b, &v, 4);
    out->Append(b, 4);
}
void PiPutVec3(TArray<uint8_t>* out, const Vec3& v) {
    PiPutF32(out, v.x);
    PiPutF32(out, v.y);
    PiPutF32(out, v.z);
}

// Returns false so that a reader can log and leave in one statement.
bool PiFail(const char* what) {
    LogMsg(LOG_ERROR, "Props: %s", what);
    return false;
}

// A bloated sub-chunk of a tag: its payload between *cursor and *subEnd.
bool PiSub(const uint8_t** cursor, const uint8_t* end, uint32_t tag, const uint8_t** subEnd) {
    // On success the cursor stands at the payload. The reader must set it to *subEnd when done,
    // which also steps over bytes it did not use.
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes)) {
        LogMsg(LOG_ERROR, "Props: sub-chunk %u missing or past the chunk", tag);
        return false;
    }
    *subEnd = *cursor + bytes;
    return true;
}

// ---- Import ----

struct PiImportContext {
    // The string table must be filled before the first reader runs, since props and textures look
    // their names up in it by index.
    CProps* props;
    TArray<const char16_t*> names{64};
    bool keepPathData;
};

// Has to run before the keys and textures, which refer to props by their index in the array filled
// here. A prop is added only once its record and footprint have passed the checks, and a failure
// leaves the earlier ones for PropsImport to destroy.
bool ImportProps(PiImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* sub;
    if (!PiSub(cursor, end, TAG_PROPS, &sub))
        return false;
    const uint8_t* p = *cursor;
    if (!PiFits(p, sub, 2))
        return PiFail("props sub-chunk without its count");
    const uint32_t n = PiU16(p);
    p += 2;
    ctx.props->propArray.AdjustSize(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        if (!PiFits(p, sub, BLOATED_RECORD))
            return PiFail("prop record past the sub-chunk");
        const uint32_t nameIndex = PiU16(p);
        if (nameIndex >= ctx.names.Count()) {
            LogMsg(LOG_ERROR, "Props: prop %u names string %u of %u", i, nameIndex, ctx.names.Count());
            return false;
        }
        PropsNewProp record;
        record.modelName = ctx.names[nameIndex];
        record.position = Vec3{PiF32(p + 2), PiF32(p + 6), PiF32(p + 10)};
        record.up = Vec3{PiF32(p + 14), PiF32(p + 18), PiF32(p + 22)};
        record.forward = Vec3{PiF32(p + 26), PiF32(p + 30), PiF32(p + 34)};
        record.scale = PiF32(p + 38);
        record.radius = PiF32(p + 42);
        record.flags = p[46];
        const uint32_t footprints = p[47];
        // Placements reach the partition's cell maths and the model's scale check.
        if (!PiFinite(record.position) || !PiFinite(record.up) || !PiFinite(record.forward) ||
            !std::isfinite(record.radius) || !(record.scale > 0.0f && record.scale < PROPS_MAX_SCALE)) {
            // The scale test is written as a negated range, so a NaN, which fails both
            // comparisons, ends up here too.
            LogMsg(LOG_ERROR,
                   "Props: prop %u has a placement that is not finite or a scale outside (0, 10000)", i);
            return false;
        }
        p += BLOATED_RECORD;
        if (!PiFits(p, sub, uint64_t(footprints) * 8))
            return PiFail("footprint past the sub-chunk");
        // The count is a single byte, so 255 slots hold the largest possible footprint.
        Vec2 points[255];
        for (uint32_t k = 0; k < footprints; ++k) {
            points[k] = Vec2{PiF32(p + k * 8), PiF32(p + k * 8 + 4)};
            if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y))
                return PiFail("footprint point that is not finite");
        }
        p += footprints * 8;
        PropsProp* prop = PropsAddProp(ctx.props, record);
        if (footprints) {
            prop->footprintStart = ctx.props->footprintStore.Add(footprints, points);
            prop->footprintCount = footprints;
        }
    }
    *cursor = sub;
    return true;
}

// Tags 1 to 3: a u32 count of fixed-size records, kept only for the path bloat.
bool ImportPathData(PiImportContext& ctx, const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    const uint8_t* sub;
    if (!PiSub(cursor, end, tag, &sub))
        return false;
    const uint8_t* p = *cursor;
    if (!PiFits(p, sub, 4))
        return PiFail("path sub-chunk without its count");
    const uint32_t n = PiU32(p);
    p += 4;
    // The size follows from the tag: 24 bytes for a collision point, 2 for an owner and 8 for a
    // portal point. A count of 100 portal points therefore needs 800 bytes.
    const uint32_t size = tag == TAG_COLLISION_POINTS  ? COLLISION_POINT_BYTES
                          : tag == TAG_OBSTACLE_OWNERS ? 2
                                                       : 8;
    if (!PiFits(p, sub, uint64_t(n) * size))
        return PiFail("path records past the sub-chunk");
    // Without keepPathData the records are still checked to fit, then stepped over.
    if (ctx.keepPathData) {
        CProps* props = ctx.props;
        for (uint32_t i = 0; i < n; ++i, p += size) {
            if (tag == TAG_COLLISION_POINTS) {
                props->collisionPoints.Add(PropsCollisionPoint{PiF32(p), PiF32(p + 4), PiF32(p + 8),
                                                               PiU32(p + 12), PiU32(p + 16), PiU16(p + 20),
                                                               PiU16(p + 22)});
            } else if (tag == TAG_OBSTACLE_OWNERS) {
                props->obstacleOwners.Add(PiU16(p));
            } else {
                props->portalPoints.Add(Vec2{PiF32(p), PiF32(p + 4)});
            }
        }
    }
    *cursor = sub;
    return true;
}

// Each record is two 16-bit values, the second being a prop index, as BloatRecords checks it.
bool ImportKeys(PiImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* sub;
    if (!PiSub(cursor, end, TAG_KEYS, &sub))
        return false;
    const uint8_t* p = *cursor;
    if (!PiFits(p, sub, 2))
        return PiFail("key sub-chunk without its count");
    const uint32_t n = PiU16(p);
    p += 2;
    if (!PiFits(p, sub, uint64_t(n) * 4))
        return PiFail("key records past the sub-chunk");
    for (uint32_t i = 0; i < n; ++i, p += 4)
        if (!PropsAddKey(ctx.props, PiU16(p), PiU16(p + 2)))
            return false;
    // Sorted once after the last key is in, not after each insertion.
    PropsSortKeys(ctx.props);
    *cursor = sub;
    return true;
}

// The textures are optional. If the tag is not next, the cursor goes back to where it was so that
// the end tag can be read from the same place.
bool ImportTextures(PiImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* before = *cursor;
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, TAG_TEXTURES, &bytes)) {
        *cursor = before;
        return true;
    }
    const uint8_t* sub = *cursor + bytes;
    const uint8_t* p = *cursor;
    if (!PiFits(p, sub, 3) || p[0] != 0)
        return PiFail("texture sub-chunk without its reserved byte and count");
    const uint32_t n = PiU16(p + 1);
    p += 3;
    if (!PiFits(p, sub, uint64_t(n) * 4))
        return PiFail("texture records past the sub-chunk");
    for (uint32_t i = 0; i < n; ++i, p += 4) {
        const uint32_t propIndex = PiU16(p), nameIndex = PiU16(p + 2);
        if (propIndex >= ctx.props->propArray.Count()) {
            LogMsg(LOG_ERROR, "Props: texture record names prop %u of %u", propIndex,
                   ctx.props->propArray.Count());
            return false;
        }
        PropsProp* prop = ctx.props->propArray[propIndex];
        // A name index outside the table clears the texture name and the import goes on, unlike a
        // bad prop index, which fails it.
        if (nameIndex < ctx.names.Count())
            prop->textureName = ctx.names[nameIndex];
        else
            prop->textureName.clear();
    }
    *cursor = sub;
    return true;
}

// Shared by both stages: four bytes of magic and one of version. The cursor moves past them only
// if both are accepted.
bool PiReadHead(const uint8_t** cursor, const uint8_t* end, uint8_t* version) {
    if (!PiFits(*cursor, end, 5) || PiU32(*cursor) != PROPS_MAGIC)
        return PiFail("chunk without its magic");
    *version = (*cursor)[4];
    if (*version != PROPS_VERSION_WRITTEN && *version != PROPS_VERSION_LATEST) {
        LogMsg(LOG_ERROR, "Props: chunk version %u", *version);
        return false;
    }
    *cursor += 5;
    return true;
}

// ---- Bloat ----

struct PiBloatContext {
    // Carries state between the bloat steps: BloatProps sets propCount, and BloatRecords tests its
    // prop indices against it, so the props must be bloated first.
    TArray<const char16_t*> names{64};
    TArray<uint8_t>* out;
    MsProgress* progress;
    uint32_t propCount = 0;
};

// All angles at 0 give forward (0,1,0), and g at a quarter turn with the others at 0 gives
// (1,0,0). The result stays at right angles to PiAnglesUp for the same a and d.
Vec3 PiAnglesForward(float a, float d, float g) {
    return Vec3{std::sin(g) * std::cos(d) - std::cos(g) * std::sin(a) * std::sin(d),
                std::cos(g) * std::cos(a),
                -std::sin(g) * std::sin(d) - std::cos(g) * std::sin(a) * std::cos(d)};
}
// Takes no g, because g only turns forward about this axis. With both angles at 0 it is (0,0,-1).
Vec3 PiAnglesUp(float a, float d) {
    return Vec3{-std::cos(a) * std::sin(d), -std::sin(a), -std::cos(a) * std::cos(d)};
}

// Expands each 20-byte record to 48 bytes, has PrCollisionBuild add radii and outlines, then
// writes the three path sub-chunks. No size is taken from the stripped sub-chunk, so reads are
// bounded by the end of the data and the cursor must finish exactly behind the last footprint.
bool BloatProps(PiBloatContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_PROPS, nullptr))
        return PiFail("stripped chunk without its props");
    TArray<uint8_t>* out = ctx.out;
    uint32_t sizeOffset = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, TAG_PROPS, 0, &sizeOffset, out);
    const uint8_t* p = *cursor;
    if (!PiFits(p, end, 2))
        return PiFail("stripped props without their count");
    const uint32_t n = PiU16(p);
    p += 2;
    PiPutU16(out, uint16_t(n));
    // Kept as an offset because the buffer can move while the records are appended. It lies past
    // the count, where PrCollisionBuild expects the first record.
    const uint32_t first = out->Count();
    // One byte covers a full turn, so 64 is a quarter turn.
    constexpr float STEP = 6.28318530717958647692f / 256.0f;
    for (uint32_t i = 0; i < n; ++i) {
        if (!PiFits(p, end, STRIPPED_RECORD))
            return PiFail("stripped prop record past the chunk");
        const Vec3 position = {PiF32(p + 2), PiF32(p + 6), PiF32(p + 10)};
        if (!PiFinite(position))
            return PiFail("stripped prop position that is not finite");
        const float a = float(p[14]) * STEP, d = float(p[15]) * STEP, g = float(p[16]) * STEP;
        // Byte 0 gives 0.0078125, 128 gives 1.00390625 and 255 about 1.9922. The added constant
        // keeps the scale above 0, which the import demands.
        const float scale = float(p[17]) * 1.9921875f / 256.0f + 0.0078125f;
        const uint32_t footprints = p[19];
        // The order of these writes is the bloated record's layout and must match the offsets read
        // in ImportProps and PrCollisionBuild.
        PiPutU16(out, PiU16(p));
        PiPutVec3(out, position);
        PiPutVec3(out, PiAnglesUp(a, d));
        PiPutVec3(out, PiAnglesForward(a, d, g));
        PiPutF32(out, scale);
        // Placeholder for the radius, which is known only after the model's collision has been
        // read.
        PiPutF32(out, 0.0f);
        const uint8_t tail[2] = {p[18], p[19]};
        out->Append(tail, 2);
        p += STRIPPED_RECORD;
        if (!PiFits(p, end, uint64_t(footprints) * 4))
            return PiFail("stripped footprint past the chunk");
        for (uint32_t k = 0; k < footprints; ++k, p += 4) {
            // Offsets are whole units from the prop: -20 with the prop at x = 1000.5 gives 980.5.
            // Each point grows from 4 bytes to 8.
            PiPutF32(out, position.x + float(PiI16(p)));
            PiPutF32(out, position.y + float(PiI16(p + 2)));
        }
    }
    ctx.propCount = n;
    *cursor = p;
    PropsCollisionOut collision;
    // Called once the last record is in, so the pointer into the buffer stays good while the radii
    // are patched through it.
    if (!PrCollisionBuild(n, out->Count() - first, out->Ptr() + first, ctx.names, ctx.progress, &collision))
        return false;
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, out);

    MsChunkBegin(MAP_STAGE_BLOAT, TAG_COLLISION_POINTS, 0, &sizeOffset, out);
    // Count and fields are written in the order ImportPathData reads them back; the two must
    // change together.
    PiPutU32(out, collision.collisionPoints.Count());
    for (const PropsCollisionPoint& c : collision.collisionPoints) {
        PiPutF32(out, c.x);
        PiPutF32(out, c.y);
        PiPutF32(out, c.z);
        PiPutU32(out, c.obstacle);
        PiPutU32(out, c.flags);
        PiPutU16(out, c.portal);
        PiPutU16(out, c.farSide);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    MsChunkBegin(MAP_STAGE_BLOAT, TAG_OBSTACLE_OWNERS, 0, &sizeOffset, out);
    PiPutU32(out, collision.obstacleOwners.Count());
    for (uint16_t owner : collision.obstacleOwners)
        PiPutU16(out, owner);
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    MsChunkBegin(MAP_STAGE_BLOAT, TAG_PORTAL_POINTS, 0, &sizeOffset, out);
    // Counts points, not portals: each portal contributes two.
    PiPutU32(out, collision.portalPairs.Count());
    for (const Vec2& v : collision.portalPairs) {
        PiPutF32(out, v.x);
        PiPutF32(out, v.y);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, out);
    return true;
}

// Tags 4 and 6 are copied as they stand once their records are known to fit and to name props.
bool BloatRecords(PiBloatContext& ctx, const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    const uint8_t* before = *cursor;
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr)) {
        if (tag == TAG_TEXTURES) {
            *cursor = before;
            return true;
        }
        return PiFail("stripped chunk without its keys");
    }
    const uint8_t* p = *cursor;
    // Textures have a zero byte ahead of their count. The count is the last two bytes of the head
    // in both cases, hence the head - 2 below.
    const uint32_t head = tag == TAG_TEXTURES ? 3 : 2;
    if (!PiFits(p, end, head) || (tag == TAG_TEXTURES && p[0] != 0))
        return PiFail("stripped records without their count");
    const uint32_t n = PiU16(p + head - 2);
    if (!PiFits(p + head, end, uint64_t(n) * 4))
        return PiFail("stripped records past the chunk");
    // A key holds its prop index in the second half of the record, a texture in the first.
    const uint32_t propAt = tag == TAG_KEYS ? 2 : 0;
    for (uint32_t i = 0; i < n; ++i)
        if (PiU16(p + head + i * 4 + propAt) >= ctx.propCount)
            return PiFail("stripped record naming no prop");
    uint32_t sizeOffset = 0;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &sizeOffset, ctx.out);
    // Head and records go over in one piece: 3 keys make 2 + 12 = 14 bytes.
    ctx.out->Append(p, head + n * 4);
    MsChunkEnd(MAP_STAGE_BLOAT, sizeOffset, ctx.out);
    *cursor = p + head + n * 4;
    return true;
}

}  // namespace

// Returns a new props object that the caller owns, or null if a sub-chunk is missing or bad.
CProps* PropsImport(const Rect& mapRect, uint32_t dataBytes, const void* data, const char16_t* names,
                    uint32_t nameChars, bool keepPathData) {
    if (!dataBytes)
        AssertFailed("dataBytes", __FILE__, __LINE__);
    if (!data)
        AssertFailed("data", __FILE__, __LINE__);
    PiImportContext ctx;
    ctx.props = PropsCreate(mapRect);
    ctx.keepPathData = keepPathData;
    PropsStringTable(names, nameChars, &ctx.names);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + dataBytes;
    uint8_t version = 0;
    const uint8_t* sub = nullptr;
    // The chain order is the order in the data: each reader starts where the one before left the
    // cursor, and the first failure stops the rest.
    const bool ok = PiReadHead(&cursor, end, &version) && ImportProps(ctx, &cursor, end) &&
                    ImportPathData(ctx, &cursor, end, TAG_COLLISION_POINTS) &&
                    ImportPathData(ctx, &cursor, end, TAG_OBSTACLE_OWNERS) &&
                    ImportPathData(ctx, &cursor, end, TAG_PORTAL_POINTS) && ImportKeys(ctx, &cursor, end) &&
                    ImportTextures(ctx, &cursor, end) && PiSub(&cursor, end, TAG_END, &sub);
    if (!ok) {
        // A failure can leave the object partly filled, so it is destroyed here and not handed
        // out.
        PropsDestroy(ctx.props);
        return nullptr;
    }
    return ctx.props;
}

// Appends the bloated chunk to the buffer. After a false result the buffer may hold the head and
// part of the sub-chunks, so its content must not be used.
bool PropsBloat(uint32_t dataBytes, const void* data, const char16_t* names, uint32_t nameChars,
                MsProgress* progress, TArray<uint8_t>* buffer) {
    if (!dataBytes)
        AssertFailed("dataBytes", __FILE__, __LINE__);
    if (!data)
        AssertFailed("data", __FILE__, __LINE__);
    if (!buffer)
        AssertFailed("buffer", __FILE__, __LINE__);
    PiBloatContext ctx;
    ctx.out = buffer;
    ctx.progress = progress;
    PropsStringTable(names, nameChars, &ctx.names);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + dataBytes;
    uint8_t version = 0;
    if (!PiReadHead(&cursor, end, &version))
        return false;
    PiPutU32(buffer, PROPS_MAGIC);
    // The output carries this version whichever accepted version was read.
    const uint8_t written = PROPS_VERSION_WRITTEN;
    buffer->Append(&written, 1);
    if (progress)
        progress->Begin(0.95f);
    // The result is kept until progress has ended, so that Begin is matched by End on failure too.
    const bool props = BloatProps(ctx, &cursor, end);
    if (progress)
        progress->End();
    if (!props || !BloatRecords(ctx, &cursor, end, TAG_KEYS) ||
        !BloatRecords(ctx, &cursor, end, TAG_TEXTURES))
        return false;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr))
        return PiFail("stripped chunk without its end");
    // The end tag has no payload, so no size offset is requested and no MsChunkEnd follows.
    // PropsImport insists on finding it.
    MsChunkBegin(MAP_STAGE_BLOAT, TAG_END, 0, nullptr, buffer);
    return true;
}
