// The flat models of interface art: textured rectangles, rectangles cut from art files, nine-slice
// art grids and patterned outlines, built in the coordinates of the rectangle they are given (y up,
// the image's first row at the y1 edge). Art files are loaded once, by name in any letter case.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdint>

// Vertex format 0x101: position and one texture-coordinate pair.
struct FrameVertex {
    float x;
    float y;
    float z;
    float s;
    float t;
};
struct FrameModelGeometry {
    TArray<FrameVertex> vertices;
    TArray<uint16_t> indices;
};
constexpr uint32_t FRAME_MODEL_VERTEX_FORMAT = 0x101;
constexpr uint32_t FRAME_MODEL_RENDER_GROUP = 6;
constexpr uint32_t FRAME_MODEL_MATERIAL_FLAGS = 0x20003E0;

struct FrameSt {
    float s;
    float t;
};
struct FrameArtDims {
    float w;
    float h;
};

// The geometry alone, as the builders hand it to the graphics core.
void FrameGeometryRect(const GrRect& r, FrameSt st0, FrameSt st1, FrameModelGeometry* out);
void FrameGeometryArt(const GrRect& r, FrameArtDims dims, FrameArtDims origin, FrameArtDims size,
                      FrameModelGeometry* out);
void FrameGeometryArtGrid(const GrRect& r, const float margins[4], FrameArtDims dims,
                          FrameModelGeometry* out);
void FrameGeometryOutline(const GrRect& r, FrameModelGeometry* out);
// Turns geometry laid out along x over {0, 0, length, thickness} a quarter turn onto the upright
// rectangle r (length r.y1 - r.y0, thickness r.x1 - r.x0): art that runs along a horizontal line
// runs up an upright one. The turn keeps every triangle's winding.
void FrameGeometryQuarterTurn(const GrRect& r, FrameModelGeometry* geometry);
// The first row of the outline's 32 x 32 texture: the colour where the pattern has a bit.
void FrameOutlineRow(GrColor color, uint32_t pattern, uint32_t row[32]);
// A one-layer material over a square ARGB 8888 texture whose rows all repeat row (side pixels).
HGrMaterial FrameRowMaterial(const uint32_t* row, uint32_t side, uint32_t texOp, uint32_t texArg,
                             uint32_t textureFlags);
// The texture argument that art materials use.
uint32_t FrameArtArgument(uint32_t argument);

// The graphics core's model creation: one submodel of the geometry with the material, tag 'frme',
// render group 6 and the identity of transform stack 2. Null restores the default,
// FrameGrModelCreate; FrameBuiltinModelCreate makes no models.
using FrameModelCreateProc = HGrModel (*)(const FrameModelGeometry& geometry, HGrMaterial material);
void FrameSetModelCreator(FrameModelCreateProc create);
HGrModel FrameGrModelCreate(const FrameModelGeometry& geometry, HGrMaterial material);
HGrModel FrameBuiltinModelCreate(const FrameModelGeometry& geometry, HGrMaterial material);
// A model of the caller's own geometry through the creation in force (the material stays the caller's).
HGrModel FrameModelCreate(const FrameModelGeometry& geometry, HGrMaterial material);

HGrMaterial FrameModelMaterial(const char16_t* artFile, uint32_t texOp, uint32_t texArg);
HGrModel FrameModelRect(const GrRect& r, FrameSt st0, FrameSt st1, HGrMaterial material);
HGrModel FrameModelArt(const GrRect& r, const char16_t* artFile, FrameArtDims dims, FrameArtDims origin,
                       FrameArtDims size, uint32_t texOp, uint32_t texArg);
HGrModel FrameModelArtGrid(const GrRect& r, const float margins[4], const char16_t* artFile,
                           FrameArtDims dims, uint32_t texOp, uint32_t texArg);
HGrModel FrameModelOutline(const GrRect& r, GrColor color, uint32_t pattern);
// A model of ready geometry through the model creator; the material is closed afterwards.
HGrModel FrameModelFromGeometry(const FrameModelGeometry& geometry, HGrMaterial material);
// Closes every cached art texture.
void FrameModelFreeArtCache();
uint32_t FrameModelArtCacheCount();
