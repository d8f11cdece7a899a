// The environment chunk: eight tables of parameter groups, then the global record, the local
// records, the tags and the polygons, each sub-chunk behind a one-byte tag. Every field comes
// from a file, so each failure ends the import with a result; nothing here asserts on the data.
#include "Base/Rtl/Log.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Services/Geometry2d.h"

#include <cmath>
#include <cstring>

namespace {

// Builds a CEnvironment from a binary chunk and a list of names. EnvImport checks the header and
// splits the names, then ReadAll walks the sub-chunks in a fixed order, with the readers sharing
// one cursor that moves on after a bounds check. ReadTable decodes nothing: it notes where a
// table's rows lie, and ApplyGroups later picks one row per group for each record. So the tables
// must come before the global record, that before the locals copied from it, and those before the
// tags and polygons that refer to them by index. ImportContext carries the state between the
// readers.
constexpr uint32_t GROUPS = 8;
constexpr uint32_t STAGE = 1;
const uint32_t s_rowSize[GROUPS] = {10, 6, 19, 8, 2, 15, 57, 4};
constexpr float ENV_MAX_COORD = 1e7f;
constexpr float TWO_PI = 6.28318530717958647692f;

// Lives for one import. The row pointers lead into the caller's chunk and are not copies, so the
// chunk must stay in place until EnvImport returns.
struct ImportContext {
    uint32_t minor = 0;
    CEnvironment* env = nullptr;
    TArray<const char16_t*> names{64};
    const uint8_t* rows[GROUPS] = {};
    uint32_t rowCount[GROUPS] = {};
    bool haveGlobal = false;
};

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Fields lie unaligned in the packed rows, so the value is copied out bytewise instead of loaded
// through a cast pointer.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
int32_t I32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
// Fails on infinity and NaN, but has already written the value to out by then.
bool F32(const uint8_t* p, float* out) {
    memcpy(out, p, 4);
    return std::isfinite(*out);
}

// Compares sizes instead of forming cursor + bytes, which could run past the end of the buffer.
// The cursor must not be beyond end.
bool Fits(const uint8_t* cursor, const uint8_t* end, uint64_t bytes) {
    return uint64_t(end - cursor) >= bytes;
}

bool ReadCount(const uint8_t** cursor, const uint8_t* end, uint32_t* count) {
    if (!Fits(*cursor, end, 2))
        return false;
    *count = U16(*cursor);
    *cursor += 2;
    return true;
}

// Index 0xffff means no name and succeeds with null. The pointer handed out is only borrowed: no
// count is taken until the caller runs EnvParamsAcquireNames.
bool Name(const ImportContext& ctx, const uint8_t* p, const char16_t** out) {
    const uint16_t index = U16(p);
    if (index == 0xffff) {
        *out = nullptr;
        return true;
    }
    if (index >= ctx.names.Count()) {
        LogMsg(LOG_ERROR, "Env: name index %u past the chunk's %u names", index, ctx.names.Count());
        return false;
    }
    *out = ctx.names[index];
    return true;
}

void Bgr(uint8_t out[3], const uint8_t* p) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// Byte fractions are divided by 256, not 255, so 128 gives 0.5 and 255 gives about 0.996; 1.0 is
// not reachable. Only a bad name index, water mode or water float makes a group fail, and fields
// written before the failure stay written.
bool DecodeGroup(const ImportContext& ctx, uint32_t group, const uint8_t* r, EnvParams* e) {
    switch (group) {
        case 0:
            e->cloudOpacity = float(r[0]) / 256.0f;
            e->cloudAlphaFade = float(r[1]) / 256.0f;
            e->cloudHeight = float(U32(r + 2));
            // Maps the byte to a scale from 1 up to just under 16: 0 gives 1, 128 gives 8.5.
            e->cloudScale = 1.0f + float(r[6]) * 15.0f / 256.0f;
            e->cloudSpeed = float(r[7]) / 256.0f;
            return Name(ctx, r + 8, &e->cloudTexture);
        case 1:
            e->ppIntensity = float(r[0]) / 256.0f;
            e->ppSaturation = float(r[1]) / 256.0f;
            e->ppTintAmount = float(r[2]) / 256.0f;
            Bgr(e->ppTintColor, r + 3);
            return true;
        case 2:
            Bgr(e->fogColor, r);
            e->fogStart = float(U32(r + 3));
            e->fogEnd = float(U32(r + 7));
            // The haze distances are signed and may be negative, unlike the fog distances above.
            e->hazeStart = float(I32(r + 11));
            e->hazeEnd = float(I32(r + 15));
            return true;
        case 3:
            Bgr(e->dualColor, r);
            e->dualIntensity = float(r[3]) / 256.0f;
            Bgr(e->sunColor, r + 4);
            e->sunIntensity = float(r[7]) / 256.0f;
            return true;
        case 4:
            return Name(ctx, r, &e->extraName);
        case 5:
            e->innerDomeScale = float(r[0]) / 256.0f;
            e->hazeHeight = float(r[9]) / 256.0f;
            // Centres the 16-bit value on zero: 0 gives -1, 32768 gives 0 and 65535 falls just
            // short of 1.
            e->skyRotate1 = float(U16(r + 10)) / 32768.0f - 1.0f;
            e->skyRotate2 = float(U16(r + 12)) / 32768.0f - 1.0f;
            e->sunSpriteSize = float(r[14]) / 256.0f;
            // Byte 15 is part of the row only from minor version 1 on; older rows end at byte 14,
            // so the offset falls back to 0.
            e->hazeOffset = ctx.minor >= 1 ? float(r[15]) / 256.0f : 0.0f;
            return Name(ctx, r + 1, &e->skyTexture0) && Name(ctx, r + 3, &e->skyTexture1) &&
                   Name(ctx, r + 5, &e->skyTexture2) && Name(ctx, r + 7, &e->sunSpriteTexture);
        case 6:
            if (r[0] > 3) {
                LogMsg(LOG_ERROR, "Env: water mode %u", r[0]);
                return false;
            }
            e->waterMode = r[0];
            e->waterFlags = r[1] & 7u;
            if (!F32(r + 5, &e->waterLevel))
                return false;
            for (uint32_t i = 0; i < 9; ++i)
                if (!F32(r + 9 + 4 * i, &e->waterValues[i]))
                    return false;
            e->waterColor0 = U32(r + 45);
            e->waterColor1 = U32(r + 49);
            return Name(ctx, r + 53, &e->waterTexture0) && Name(ctx, r + 55, &e->waterTexture1);
        default: {
            e->windAzimuth = float(r[0]) * TWO_PI / 256.0f;
            float el = float(r[1]) * TWO_PI / 256.0f;
            // Angles above a quarter turn stand for negative elevations: byte 64 stays at +90
            // degrees, while byte 255 becomes about -1.4 degrees.
            if (el > TWO_PI / 4.0f)
                el -= TWO_PI;
            e->windElevation = el;
            e->windGust = float(r[2]) / 256.0f;
            e->windSpeed = float(r[3]) * 1000.0f / 256.0f;
            return true;
        }
    }
}

const uint32_t s_overrideBit[GROUPS] = {ENV_OVERRIDE_CLOUDS, ENV_OVERRIDE_POSTPROC, ENV_OVERRIDE_FOG,
                                        ENV_OVERRIDE_LIGHT,  ENV_OVERRIDE_EXTRA,    ENV_OVERRIDE_SKY,
                                        ENV_OVERRIDE_WATER,  ENV_OVERRIDE_WIND};

// Decodes one row for each group, even for index 0, so the group fields come from the tables
// whatever the record held before. It takes no name counts; the caller acquires them after
// success.
bool ApplyGroups(const ImportContext& ctx, const uint8_t* indexes, EnvRecord* record) {
    EnvParams* e = &record->params;
    e->overrides = 0;
    for (uint32_t g = 0; g < GROUPS; ++g) {
        const uint16_t index = U16(indexes + 2 * g);
        // Row 0 has to exist as well: with an empty table, any record fails here.
        if (index >= ctx.rowCount[g]) {
            LogMsg(LOG_ERROR, "Env: group %u row %u past its table of %u", g, index, ctx.rowCount[g]);
            return false;
        }
        if (!DecodeGroup(ctx, g, ctx.rows[g] + size_t(index) * s_rowSize[g], e))
            return false;
        // Row 0 is the default row. Only a different row marks the group as overridden by this
        // record.
        if (index)
            e->overrides |= s_overrideBit[g];
    }
    record->tag = nullptr;
    return true;
}

bool ReadTable(ImportContext& ctx, uint32_t group, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ReadCount(cursor, end, &count))
        return false;
    const uint32_t rowSize = group == 5 && ctx.minor >= 1 ? 16 : s_rowSize[group];
    // The count has 16 bits and the product is formed in 64, so the size check cannot wrap.
    if (!Fits(*cursor, end, uint64_t(count) * rowSize))
        return false;
    ctx.rows[group] = *cursor;
    ctx.rowCount[group] = count;
    *cursor += size_t(count) * rowSize;
    return true;
}

// Takes 17 bytes: eight 16-bit row indexes, then the sun angle as a 256th of a turn.
bool ReadGlobal(ImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    if (!Fits(*cursor, end, 17))
        return false;
    EnvRecord* global = &ctx.env->envGlobal;
    // The allocated environment already holds counts on its default names. They must be given back
    // before decoding overwrites the pointers, or the counts would leak.
    EnvParamsReleaseNames(&global->params);
    global->params.sunAngle = float((*cursor)[16]) * TWO_PI / 256.0f;
    const bool ok = ApplyGroups(ctx, *cursor, global);
    if (!ok) {
        // The names decoded so far are not acquired; drop them so the free releases nothing.
        global->params = EnvDefaults();
        EnvParamsAcquireNames(&global->params);
        return false;
    }
    EnvParamsAcquireNames(&global->params);
    // Replaces the mask from ApplyGroups: the global record counts as setting every group. Local
    // records copy this value, but ApplyGroups resets it for them.
    global->params.overrides = 0xffffffffu;
    *cursor += 17;
    ctx.haveGlobal = true;
    return true;
}

bool ReadLocals(ImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ReadCount(cursor, end, &count) || !ctx.haveGlobal)
        return false;
    CEnvironment* env = ctx.env;
    env->envArray.ReserveAdd(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!Fits(*cursor, end, 32))
            return false;
        const uint8_t* r = *cursor;
        EnvRecord* record = new EnvRecord;
        // Starts from the global values so that fields outside the groups, such as the sun angle,
        // carry over. The copied name pointers hold no counts of their own and are overwritten by
        // ApplyGroups.
        record->params = env->envGlobal.params;
        record->params.x = float(I32(r + 16));
        record->params.y = float(I32(r + 20));
        const float inner = float(U32(r + 24));
        const float outer = float(U32(r + 28));
        // Radii are stored squared: an inner radius of 3000 becomes 9,000,000.
        record->params.innerSq = inner * inner;
        record->params.outerSq = outer * outer;
        if (!ApplyGroups(ctx, r, record)) {
            // The record is not in envArray yet and its names are not acquired, so deleting it is
            // the whole cleanup.
            delete record;
            return false;
        }
        EnvParamsAcquireNames(&record->params);
        env->envArray.Add(record);
        *cursor += 32;
    }
    return true;
}

bool ReadTags(ImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ReadCount(cursor, end, &count))
        return false;
    CEnvironment* env = ctx.env;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Fits(*cursor, end, 5))
            return false;
        const uint8_t* r = *cursor;
        const uint16_t index = U16(r + 2);
        EnvRecord* record;
        if (index == 0xffff) {
            record = &env->envGlobal;
        } else if (index < env->envArray.Count()) {
            record = env->envArray[index];
        } else {
            LogMsg(LOG_ERROR, "Env: tag %u names record %u of %u", U16(r), index, env->envArray.Count());
            return false;
        }
        // Widens the 16-bit marker 0xffff to the 32-bit one EnvTag uses for the global record. The
        // tag goes into env->tags; the record just points at it, and a later tag for the same
        // record replaces that pointer.
        EnvTag* tag = new EnvTag{U16(r), index == 0xffff ? 0xffffffffu : index, r[4] & 1u};
        env->tags.Add(tag);
        record->tag = tag;
        *cursor += 5;
    }
    return true;
}

bool ReadPolygons(ImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count;
    if (!ReadCount(cursor, end, &count))
        return false;
    CEnvironment* env = ctx.env;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Fits(*cursor, end, 3))
            return false;
        const uint32_t points = (*cursor)[0];
        const uint16_t index = U16(*cursor + 1);
        // An entry is a point count, a 16-bit record index and 8 bytes per point: 4 points take 3
        // + 32 bytes.
        if (!Fits(*cursor + 3, end, uint64_t(points) * 8))
            return false;
        if (index >= env->envArray.Count()) {
            LogMsg(LOG_ERROR, "Env: polygon names record %u of %u", index, env->envArray.Count());
            return false;
        }
        EnvRecord* record = env->envArray[index];
        const uint8_t* p = *cursor + 3;
        for (uint32_t k = 0; k < points; ++k, p += 8) {
            Vec2 v;
            // Maps are far smaller; a larger point would overflow the centre and the weights.
            if (!F32(p, &v.x) || !F32(p + 4, &v.y) || fabsf(v.x) > ENV_MAX_COORD ||
                fabsf(v.y) > ENV_MAX_COORD)
                return false;
            record->polygon.Add(v);
        }
        *cursor = p;
        // A polygon without points has no centre: the record keeps its circle.
        if (record->polygon.Count()) {
            Vec2 centre;
            float radiusSq;
            // Uses all points held so far, so a second polygon for the same record adds to the
            // first and moves the centre again. The centroid and its radius replace the circle
            // read from the file; innerSq stays.
            PointsCentroid(record->polygon.Ptr(), record->polygon.Count(), &centre, &radiusSq);
            record->params.x = centre.x;
            record->params.y = centre.y;
            record->params.outerSq = radiusSq;
        }
    }
    return true;
}

bool ReadAll(ImportContext& ctx, const uint8_t* cursor, const uint8_t* end) {
    for (uint32_t tag = 0; tag <= 12; ++tag) {
        if (tag == 10)
            continue;
        if (tag == 12) {
            // The polygon sub-chunk is optional. If its tag is not next, the cursor goes back so
            // that the end tag can be read from the same place.
            const uint8_t* save = cursor;
            if (!MsChunkRead(STAGE, &cursor, end, 12, nullptr)) {
                cursor = save;
                continue;
            }
            if (!ReadPolygons(ctx, &cursor, end))
                return false;
            continue;
        }
        if (!MsChunkRead(STAGE, &cursor, end, tag, nullptr))
            return false;
        bool ok;
        if (tag < GROUPS)
            ok = ReadTable(ctx, tag, &cursor, end);
        else if (tag == 8)
            ok = ReadGlobal(ctx, &cursor, end);
        else if (tag == 9)
            ok = ReadLocals(ctx, &cursor, end);
        else
            ok = ReadTags(ctx, &cursor, end);
        if (!ok)
            return false;
    }
    return MsChunkRead(STAGE, &cursor, end, 255, nullptr);
}

}  // namespace

CEnvironment* EnvImport(uint32_t bytes, const void* data, const char16_t* names, uint32_t nameChars) {
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    if (bytes < 8 || !cursor) {
        LogMsg(LOG_ERROR, "Env: the chunk is too short");
        return nullptr;
    }
    const uint8_t* end = cursor + bytes;
    // The second word holds the version in its low half and the minor in its high half: 0x00010010
    // is version 16, minor 1.
    if (U32(cursor) != ENV_SIGNATURE || (U32(cursor + 4) & 0xffff) != ENV_VERSION) {
        LogMsg(LOG_ERROR, "Env: bad signature or version");
        return nullptr;
    }
    ImportContext ctx;
    ctx.minor = U32(cursor + 4) >> 16;
    if (!MsSplitNames("Env", names, nameChars, &ctx.names))
        return nullptr;
    ctx.env = EnvAllocate();
    if (!ReadAll(ctx, cursor + 8, end)) {
        LogMsg(LOG_ERROR, "Env: failed to import the environment chunk");
        // Frees the records and tags added before the failure, so the caller gets either a whole
        // environment or null.
        EnvFree(ctx.env);
        return nullptr;
    }
    return ctx.env;
}
