// The shore object, its chains and the import of the bloated shore chunk. Every field comes from a
// file: each is read only when its bytes lie inside the chunk, and any bad value fails the whole
// load with a result and a log line.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsRead.h"
#include "Engine/Map/Shore/ShrInt.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t SHR_DEFAULT_TEX_SIZE = 128;
// No map is wider than about 400,000 units; a shore point or height past this lies off every map,
// and would overflow the squares its strips and bounds are built from.
constexpr float SHR_COORD_LIMIT = 1e6f;

// An infinity fails as well, and both limits themselves pass.
bool CoordOk(float value) {
    return std::fabs(value) <= SHR_COORD_LIMIT;  // false for NaN too
}

// What the import steps share. ShrLoad fills the names and creates the shore before the first step
// runs; the context owns neither the shore nor its chains, so ShrLoad is the one to destroy the
// shore after a failure.
struct ShrImportContext {
    CShore* shore = nullptr;
    TArray<const char16_t*> names{64};
};

bool ReadU32(const uint8_t** cursor, const uint8_t* end, uint32_t* out) {
    return MapRead::Field(cursor, end, out);
}

// Values that are not finite would reach vertex positions and colour conversions.
bool ReadF32(const uint8_t** cursor, const uint8_t* end, float* out) {
    return MapRead::Field(cursor, end, out) && std::isfinite(*out);
}

bool ReadSignature(ShrImportContext&, const uint8_t** cursor, const uint8_t* end) {
    uint32_t signature = 0, version = 0;
    if (!ReadU32(cursor, end, &signature) || !ReadU32(cursor, end, &version))
        return false;
    if (signature != SHR_SIGNATURE || version != SHR_VERSION) {
        LogMsg(LOG_ERROR, "Shr: bad signature 0x%08x or version %u", signature, version);
        return false;
    }
    return true;
}

// A chain is stored as flags, height, opacity, wave rate, point count, the points and then the
// texture index: 24 bytes plus 8 for each point, so 48 bytes for three points. The chain object is
// created only after every field has passed, so no early return has anything to free.
bool ReadChain(ShrImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    uint32_t flags = 0, pointCount = 0, textureIndex = 0;
    float height = 0, opacity = 0, waveRate = 0;
    if (!ReadU32(cursor, end, &flags) || !ReadF32(cursor, end, &height) || !ReadF32(cursor, end, &opacity))
        return false;
    if (!CoordOk(height)) {
        LogMsg(LOG_ERROR, "Shr: chain height %g out of range", double(height));
        return false;
    }
    // The strip builder shifts floor(opacity * 255) into the top byte of a colour. An opacity of 2
    // would give 510, which does not fit there. ReadF32 has already refused NaN, which both
    // comparisons would let through.
    if (opacity < 0.0f || opacity > 1.0f) {
        LogMsg(LOG_ERROR, "Shr: chain opacity %f outside 0..1", double(opacity));
        return false;
    }
    if (!ReadF32(cursor, end, &waveRate) || !ReadU32(cursor, end, &pointCount))
        return false;
    // The points are counted in 64 bits: a count near 2^32 must not wrap into a small size.
    if (uint64_t(end - *cursor) < uint64_t(pointCount) * 8) {
        LogMsg(LOG_ERROR, "Shr: chain of %u points runs past the chunk", pointCount);
        return false;
    }
    // The points are stepped over for now, so that the texture index behind them can be checked
    // before anything is allocated.
    const uint8_t* pointBytes = *cursor;
    *cursor += size_t(pointCount) * 8;
    if (!ReadU32(cursor, end, &textureIndex))
        return false;
    // One point makes no segment, and the strip builder asserts at least two.
    if (pointCount < 2) {
        LogMsg(LOG_ERROR, "Shr: chain of %u points", pointCount);
        return false;
    }
    if (textureIndex >= ctx.names.Count()) {
        LogMsg(LOG_ERROR, "Shr: texture %u past the chunk's %u names", textureIndex, ctx.names.Count());
        return false;
    }
    TArray<Vec2> points;
    points.SetCount(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i) {
        // Copied bytewise because nothing guarantees that the chunk's data is aligned for a float.
        memcpy(&points[i].x, pointBytes + 8 * size_t(i), 4);
        memcpy(&points[i].y, pointBytes + 8 * size_t(i) + 4, 4);
        if (!CoordOk(points[i].x) || !CoordOk(points[i].y)) {
            LogMsg(LOG_ERROR, "Shr: chain point %u is not finite or out of range", i);
            return false;
        }
    }
    // Only bit 0 of the flags counts, so loop becomes 0 or 1: flags of 6 give an open chain, 7 a
    // closed one. Nothing can return between creating the chain and adding it, so it always gets
    // an owner.
    ShrChain* chain = ShrChainCreate(points.Ptr(), pointCount, height, flags & 1u, opacity, waveRate);
    ShrChainSetTexture(chain, ctx.names[textureIndex]);
    ShrAddChain(ctx.shore, chain);
    return true;
}

// A count of 0 succeeds and leaves the shore without chains. When a later chain fails, those
// before it stay in the shore and go when ShrLoad destroys it.
bool ReadChains(ShrImportContext& ctx, const uint8_t** cursor, const uint8_t* end) {
    uint32_t count = 0;
    if (!ReadU32(cursor, end, &count))
        return false;
    // Nothing is reserved by the count: each chain must first be found inside the chunk.
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadChain(ctx, cursor, end))
            return false;
    return true;
}

bool ReadEnd(ShrImportContext&, const uint8_t** cursor, const uint8_t* end) {
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 255, nullptr);
}

using ShrImportStep = bool (*)(ShrImportContext&, const uint8_t**, const uint8_t*);
// The order is that of the chunk: each step starts at the cursor the one before it left behind.
const ShrImportStep s_steps[] = {ReadSignature, ReadChains, ReadEnd};

}  // namespace

// ---- Chains ----

ShrChain* ShrChainCreate(const Vec2* points, uint32_t count, float height, uint32_t loop, float opacity,
                         float waveRate) {
    ASSERT(points);
    ShrChain* chain = new ShrChain;
    chain->waveRate = waveRate;
    chain->height = height;
    chain->loop = loop;
    chain->opacity = opacity;
    chain->points.Assign(points, count);
    Rect& b = chain->bounds;
    // The box starts inside out, so the first point sets all four edges: (10, 5) and (4, 8) give
    // 4, 5, 10, 8. Without points it stays inverted and overlaps no cell.
    b = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const Vec2& p : chain->points) {
        b.x0 = std::fmin(b.x0, p.x);
        b.y0 = std::fmin(b.y0, p.y);
        b.x1 = std::fmax(b.x1, p.x);
        b.y1 = std::fmax(b.y1, p.y);
    }
    return chain;
}

void ShrChainDestroy(ShrChain* chain) {
    MemFree(chain->m_texture);
    delete chain;
}

// The old name is freed before the new one is duplicated, so `name` must not be the chain's own
// current string. Clearing the size makes the next ShrChainGetTexDims read the new file.
void ShrChainSetTexture(ShrChain* chain, const char16_t* name) {
    MemFree(chain->m_texture);
    chain->m_texture = name ? StrDup(name) : nullptr;
    chain->m_texDims = {0, 0};
}

ShrTexDims ShrChainGetTexDims(ShrChain* chain) {
    ASSERT(chain->m_texture);
    // A width of 0 means the size is not known yet. That is also why a file reporting a width of 0
    // is treated as unreadable: the strip builder divides by the width. The fallback size is kept
    // too, so a missing texture is looked up and logged once per chain until its name changes.
    if (chain->m_texDims.x)
        return chain->m_texDims;
    Coord2u dims = {0, 0};
    if (GrImageLoadFile(chain->m_texture, nullptr, nullptr, nullptr, &dims, nullptr) && dims.x) {
        chain->m_texDims = {dims.x, dims.y};
    } else {
        LogMsg(LOG_ERROR, "Could not get texture dimensions for shore texture.\n");
        chain->m_texDims = {SHR_DEFAULT_TEX_SIZE, SHR_DEFAULT_TEX_SIZE};
    }
    return chain->m_texDims;
}

// The shore owns the chain from here on, and ShrDestroy frees it. Cells already built are not
// touched; the chain shows up only in cells built afterwards.
void ShrAddChain(CShore* shore, ShrChain* chain) {
    ASSERT(chain);
    ASSERT(chain->GetPointCount());
    shore->chains.Add(chain);
}

// ---- The shore ----

CShore* ShrCreate(const Rect& mapRect) {
    CShore* shore = new CShore;
    // This only sets up an empty grid; cells are built once ShrMapSetCamera brings the camera in.
    ShrMapInit(&shore->map, mapRect);
    return shore;
}

CShore* ShrLoad(const Rect& mapRect, uint32_t bytes, const void* data, const char16_t* names,
                uint32_t nameChars) {
    ASSERT(!bytes || data);
    ShrImportContext ctx;
    // The names are split before the shore exists, so this failure leaves nothing to clean up.
    if (!MsSplitNames("Shr", names, nameChars, &ctx.names))
        return nullptr;
    ctx.shore = ShrCreate(mapRect);
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    for (ShrImportStep step : s_steps) {
        if (!step(ctx, &cursor, end)) {
            LogMsg(LOG_ERROR, "Shr: failed to import the shore chunk");
            ShrDestroy(ctx.shore);
            return nullptr;
        }
    }
    return ctx.shore;
}

void ShrDestroy(CShore* shore) {
    if (!shore)
        return;
    // The map goes first, since its candidate list borrows the chain pointers that are destroyed
    // next.
    ShrMapFree(&shore->map);
    for (ShrChain* chain : shore->chains)
        ShrChainDestroy(chain);
    shore->chains.Destroy();
    delete shore;
}
