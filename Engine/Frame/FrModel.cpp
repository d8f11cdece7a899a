/*
 * Builds the flat models that frames draw with. The geometry functions fill a FrameModelGeometry
 * with vertices and indices, the material functions wrap a texture, and Create hands both to the
 * replaceable creator in s_create. Art textures are loaded once per name and stay in s_artCache
 * until FrameModelFreeArtCache. Ownership of the material differs: the art, grid, outline and
 * FrameModelFromGeometry paths close it after the model is made, while FrameModelCreate and
 * FrameModelRect leave it to the caller.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <cmath>
#include <cstring>

namespace FrModelDetail {

constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr uint32_t OUTLINE_TEXTURE_FLAGS = 0x30;
constexpr uint32_t OUTLINE_TEX_OP = 7;
constexpr uint32_t OUTLINE_TEX_ARG = 0x400312;
// Must stay 32: FrameOutlineRow writes that many texels, and FrameGeometryOutline divides by the
// same number.
constexpr uint32_t OUTLINE_SIZE = 32;

// The cache owns both the node and its texture handle.
struct ArtNode {
    uint32_t hash;
    TArray<char16_t> name;
    HGrTexture texture;
};
TArray<ArtNode*> s_artCache;

HGrModel BuiltinCreate(const FrameModelGeometry&, HGrMaterial) {
    return nullptr;
}
FrameModelCreateProc s_create = FrameGrModelCreate;

void CloseMaterial(HGrMaterial material) {
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Makes the model; the material is closed afterwards when the builder made it.
HGrModel Create(const FrameModelGeometry& geometry, HGrMaterial material, bool closeMaterial) {
    const HGrModel model = s_create(geometry, material);
    // Closed whether or not a model came back, so a caller that passes true must not use the
    // material again.
    if (closeMaterial)
        CloseMaterial(material);
    if (!model && s_create != BuiltinCreate)
        AssertFailed("model", __FILE__, __LINE__);
    return model;
}

HGrTexture ArtTexture(const char16_t* name) {
    const uint32_t hash = StrHashI(name, 0xFFFFFFFFu);
    for (ArtNode* node : s_artCache) {
        // The hash sorts out most nodes cheaply; the name comparison settles the case of two names
        // with one hash. Both ignore case.
        if (node->hash == hash && !StrCmpI(node->name.Ptr(), name, 0xFFFFFFFFu))
            return node->texture;
    }
    ArtNode* node = NEW(ArtNode);
    node->hash = hash;
    // The extra character is the terminator, which StrCmpI needs when it reads the stored name.
    node->name.Assign(name, StrLen(name) + 1);
    node->texture = GrTextureCreateFromFile(name, ART_TEXTURE_FLAGS);
    if (!node->texture)
        AssertFailed("texture", __FILE__, __LINE__);
    s_artCache.Add(node);
    return node->texture;
}

void AddQuad(FrameModelGeometry* out, uint16_t v00, uint16_t v10, uint16_t v01, uint16_t v11) {
    // Both triangles turn the same way, clockwise with y pointing up, which matches
    // FrameGeometryRect and FrameGeometryArt.
    const uint16_t quad[6] = {v00, v01, v10, v10, v01, v11};
    out->indices.Append(quad, 6);
}

// One axis of a nine-slice grid: the four line positions and their texture coordinates. The
// inner lines meet at a split in proportion m0 : m2 when the margins do not fit.
void GridAxis(float p0, float p1, float m0, float m2, float size, float half, float lines[4], float coords[4],
              bool flipped) {
    // The axis may run downward; the margins are then subtracted from p0 and added to p1, and the
    // test for fitting is reversed.
    const bool ascending = p1 > p0;
    float a = ascending ? p0 + m0 : p0 - m0;
    float b = ascending ? p1 - m2 : p1 + m2;
    float ua;
    float ub;
    if (ascending ? a <= b : a >= b) {
        if (!flipped) {
            // The margin's share of the image is squeezed into the range between the two
            // half-texel insets. For size 64, m0 16 and half 0.5 / 64, ua is 0.25 * 0.984375 +
            // 0.0078125 = 0.25390625.
            ua = (m0 / size) * (1.0f - 2.0f * half) + half;
            ub = (1.0f - 2.0f * half) * (1.0f - m2 / size) + half;
        } else {
            ua = (1.0f - 2.0f * half) * (1.0f - m2 / size) + half;
            ub = (m0 / size) * (1.0f - 2.0f * half) + half;
        }
    } else {
        // From 0 to 30 with margins 20 and 40, the split is 30 * 20 / 60 = 10, so the middle band
        // has no width. A margin sum that is not positive falls back to p0 instead of being
        // divided by.
        const float split = (m0 + m2) > 0.0f ? p0 + (p1 - p0) * m0 / (m0 + m2) : p0;
        a = b = split;
        if (!flipped) {
            ua = std::fabs(split - p0) / size;
            ub = 1.0f - std::fabs(p1 - split) / size;
        } else {
            ua = 1.0f - std::fabs(p1 - split) / size;
            ub = std::fabs(split - p0) / size;
        }
    }
    lines[0] = p0;
    lines[1] = a;
    lines[2] = b;
    lines[3] = p1;
    if (!flipped) {
        // The outer edges sit half a texel inside the image, so filtering does not mix in texels
        // from beyond the border.
        coords[0] = half;
        coords[3] = 1.0f - half;
    } else {
        coords[0] = 1.0f - half;
        coords[3] = half;
    }
    coords[1] = ua;
    coords[2] = ub;
}

}  // namespace FrModelDetail

HGrModel FrameBuiltinModelCreate(const FrameModelGeometry& geometry, HGrMaterial material) {
    return FrModelDetail::BuiltinCreate(geometry, material);
}

void FrameSetModelCreator(FrameModelCreateProc create) {
    // Null brings back the default creator.
    FrModelDetail::s_create = create ? create : FrameGrModelCreate;
}

HGrModel FrameModelCreate(const FrameModelGeometry& geometry, HGrMaterial material) {
    return FrModelDetail::Create(geometry, material, false);
}

uint32_t FrameArtArgument(uint32_t argument) {
    // Adds 0x12 unless bit 0x100000 is set: 0x180 becomes 0x192, while 0x100180 stays as it is.
    return (argument & 0x100000) ? argument : argument | 0x12;
}

HGrMaterial FrameModelMaterial(const char16_t* artFile, uint32_t texOp, uint32_t texArg) {
    ASSERT(artFile);
    // The handle remains the cache's, so it is not closed here, unlike the texture in
    // FrameRowMaterial.
    HGrTexture texture = FrModelDetail::ArtTexture(artFile);
    if (!texture)
        AssertFailed("ptr->texture", __FILE__, __LINE__);
    const uint32_t arg = FrameArtArgument(texArg);
    return GrMaterialCreate(1, &texture, &texOp, &arg, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS,
                            texOp < 13 ? 0 : 12);
}

void FrameGeometryRect(const GrRect& r, FrameSt st0, FrameSt st1, FrameModelGeometry* out) {
    // t runs against y: st0 belongs to the corner (x0, y1) and st1 to (x1, y0).
    const FrameVertex v[4] = {{r.x0, r.y0, 0, st0.s, st1.t},
                              {r.x1, r.y0, 0, st1.s, st1.t},
                              {r.x0, r.y1, 0, st0.s, st0.t},
                              {r.x1, r.y1, 0, st1.s, st0.t}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    out->vertices.Assign(v, 4);
    out->indices.Assign(indices, 6);
}

void FrameGeometryArt(const GrRect& r, FrameArtDims dims, FrameArtDims origin, FrameArtDims size,
                      FrameModelGeometry* out) {
    // Origin and size are in texels of an image of dims, and each edge is pulled in by half a
    // texel. With dims.w 256, origin.w 64 and size.w 32, s0 is 64.5 / 256 and s1 is 95.5 / 256.
    const float s0 = origin.w / dims.w + 0.5f / dims.w;
    const float s1 = (origin.w + size.w) / dims.w - 0.5f / dims.w;
    const float t0 = origin.h / dims.h + 0.5f / dims.h;
    const float t1 = (origin.h + size.h) / dims.h - 0.5f / dims.h;
    const FrameVertex v[4] = {
        {r.x0, r.y0, 0, s0, t1}, {r.x1, r.y0, 0, s1, t1}, {r.x1, r.y1, 0, s1, t0}, {r.x0, r.y1, 0, s0, t0}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    out->vertices.Assign(v, 4);
    out->indices.Assign(indices, 6);
}

void FrameGeometryArtGrid(const GrRect& r, const float margins[4], FrameArtDims dims,
                          FrameModelGeometry* out) {
    float xs[4];
    float ss[4];
    float ys[4];
    float ts[4];
    FrModelDetail::GridAxis(r.x0, r.x1, margins[0], margins[2], dims.w, 0.5f / dims.w, xs, ss, false);
    // The y0 band shows the image's last rows: texture coordinates run from 1 at y0 to 0 at y1.
    FrModelDetail::GridAxis(r.y0, r.y1, margins[1], margins[3], dims.h, 0.5f / dims.h, ys, ts, true);
    out->vertices.Clear();
    out->indices.Clear();
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i)
            out->vertices.Add({xs[i], ys[j], 0, ss[i], ts[j]});
    }
    for (uint16_t j = 0; j < 3; ++j) {
        for (uint16_t i = 0; i < 3; ++i) {
            // Vertices are stored in rows of four, so the one above v is v + 4. For j = 1 and i =
            // 2 the quad has the corners 6, 7, 10 and 11.
            const uint16_t v = uint16_t(j * 4 + i);
            FrModelDetail::AddQuad(out, v, uint16_t(v + 1), uint16_t(v + 4), uint16_t(v + 5));
        }
    }
}

void FrameGeometryOutline(const GrRect& r, FrameModelGeometry* out) {
    // The pattern repeats every 32 units: an edge 96 long runs from 0 to 3, which relies on the
    // texture repeating.
    const float w = std::fabs(r.x1 - r.x0) / 32.0f;
    const float h = std::fabs(r.y1 - r.y0) / 32.0f;
    // Each edge has its own two vertices, because a shared corner could not hold the start of one
    // edge and the end of another.
    const FrameVertex v[8] = {{r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, w, 0}, {r.x0, r.y1, 0, 0, 0},
                              {r.x1, r.y1, 0, w, 0}, {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, h, 0},
                              {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, h, 0}};
    // Each triple names one vertex twice, so the triangle has no area and stands for the line
    // between its two ends.
    const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    out->vertices.Assign(v, 8);
    out->indices.Assign(indices, 12);
}

void FrameOutlineRow(GrColor color, uint32_t pattern, uint32_t row[32]) {
    // Bit 0 is the first texel. Pattern 0x0000FFFF colours texels 0 to 15 and leaves 16 to 31 at
    // zero, alpha included.
    for (uint32_t i = 0; i < 32; ++i)
        row[i] = (pattern >> i & 1) ? color : 0;
}

HGrModel FrameModelRect(const GrRect& r, FrameSt st0, FrameSt st1, HGrMaterial material) {
    FrameModelGeometry geometry;
    FrameGeometryRect(r, st0, st1, &geometry);
    return FrModelDetail::Create(geometry, material, false);
}

HGrModel FrameModelArt(const GrRect& r, const char16_t* artFile, FrameArtDims dims, FrameArtDims origin,
                       FrameArtDims size, uint32_t texOp, uint32_t texArg) {
    const HGrMaterial material = FrameModelMaterial(artFile, texOp, texArg | 0x180);
    FrameModelGeometry geometry;
    FrameGeometryArt(r, dims, origin, size, &geometry);
    return FrModelDetail::Create(geometry, material, true);
}

// Expects geometry built at the origin with r's height as its width. For r from (10, 20) to (40,
// 100), the point (80, 0) goes to (40, 100) and (0, 30) to (10, 20). Texture coordinates stay with
// their vertices, so the picture turns too.
void FrameGeometryQuarterTurn(const GrRect& r, FrameModelGeometry* geometry) {
    for (uint32_t i = 0; i < geometry->vertices.Count(); ++i) {
        FrameVertex& v = geometry->vertices[i];
        // Kept because v.x is overwritten before v.y needs the old value.
        const float along = v.x;
        v.x = r.x1 - v.y;
        v.y = r.y0 + along;
    }
}

HGrModel FrameModelFromGeometry(const FrameModelGeometry& geometry, HGrMaterial material) {
    return FrModelDetail::Create(geometry, material, true);
}

HGrModel FrameModelArtGrid(const GrRect& r, const float margins[4], const char16_t* artFile,
                           FrameArtDims dims, uint32_t texOp, uint32_t texArg) {
    const HGrMaterial material = FrameModelMaterial(artFile, texOp, texArg | 0x180);
    FrameModelGeometry geometry;
    FrameGeometryArtGrid(r, margins, dims, &geometry);
    return FrModelDetail::Create(geometry, material, true);
}

HGrMaterial FrameRowMaterial(const uint32_t* row, uint32_t side, uint32_t texOp, uint32_t texArg,
                             uint32_t textureFlags) {
    uint8_t** image = GrImageAlloc(GR_FORMAT_ARGB_8888, {side, side}, 1, nullptr);
    // The row must hold side texels of four bytes; it is repeated to fill a square image with no
    // padding between rows.
    for (uint32_t y = 0; y < side; ++y)
        memcpy(image[0] + y * side * 4, row, side * 4);
    HGrTexture texture = GrTextureCreate(image, GR_FORMAT_ARGB_8888, {side, side}, 1, textureFlags);
    GrImageFree(image);
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texArg, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    // Gives up only this function's handle; the material has to keep the texture alive by itself.
    GrTextureClose(texture);
    return material;
}

HGrModel FrameModelOutline(const GrRect& r, GrColor color, uint32_t pattern) {
    using namespace FrModelDetail;
    uint32_t row[OUTLINE_SIZE];
    FrameOutlineRow(color, pattern, row);
    const HGrMaterial material =
        FrameRowMaterial(row, OUTLINE_SIZE, OUTLINE_TEX_OP, OUTLINE_TEX_ARG, OUTLINE_TEXTURE_FLAGS);
    FrameModelGeometry geometry;
    FrameGeometryOutline(r, &geometry);
    return Create(geometry, material, true);
}

void FrameModelFreeArtCache() {
    for (FrModelDetail::ArtNode* node : FrModelDetail::s_artCache) {
        GrTextureClose(node->texture);
        DEL(node);
    }
    // Emptied so that no pointers to deleted nodes remain; the next request for an art file loads
    // it again.
    FrModelDetail::s_artCache = TArray<FrModelDetail::ArtNode*>();
}

uint32_t FrameModelArtCacheCount() {
    return FrModelDetail::s_artCache.Count();
}
