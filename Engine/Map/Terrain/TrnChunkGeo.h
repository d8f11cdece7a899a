// The drawable parts of a chunk: vertex data of both forms, sample normals, and the peak field and
// height range the altitude queries use.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct CTerrain;
struct TrnChunk;

// Reduced form: position, normal, one texture coordinate set (format 0x105).
struct TrnReducedVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(TrnReducedVertex) == 32);
// Full-detail form: position, normal, three layer sets filled by the texturing, base set (0xF05).
struct TrnFullVertex {
    float x, y, z, nx, ny, nz;
    float layers[3][2];
    float u, v;
};
static_assert(sizeof(TrnFullVertex) == 56);
constexpr uint32_t TRN_FVF_REDUCED = 0x105;
constexpr uint32_t TRN_FVF_FULL = 0xF05;
constexpr uint32_t TRN_FULL_VERTEX_COUNT = 4096;

// Not normalised: ((H(x+1) - H(x-1)) / 96, (H(y-1) - H(y+1)) / 96, -2); a neighbour outside the
// vertex grid is the sample itself.
Vec3 TrnSampleNormal(const CTerrain* terrain, uint32_t x, uint32_t y);
// 1089 vertices in vertex-number order.
void TrnFillReducedVertices(const CTerrain* terrain, const TrnChunk* chunk, TrnReducedVertex* out);
// 4096 vertices, four per cell in row order; the layer sets are left zero.
void TrnFillFullVertices(const CTerrain* terrain, const TrnChunk* chunk, TrnFullVertex* out);
// The highest sample of every box (as a vertex number) and the chunk's height range.
void TrnChunkComputePeaks(const CTerrain* terrain, TrnChunk* chunk);

// Installs a generation's pending geoset, material and index buffer into the chunk's model.
void TrnChunkInstall(TrnChunk* chunk, CTerrain* terrain);
// The debug border model follows the terrain's debugView flag.
void TrnChunkUpdateBorderModel(TrnChunk* chunk, CTerrain* terrain);
// A 4 x 4 DXT5 light map of one white colour and one alpha, the least texture chain's.
HGrTexture TrnLightMapCreateFlat(uint8_t alpha);
constexpr uint32_t TRN_BORDER_EDGE_COLOR = 0x6000FF00;
constexpr uint32_t TRN_BORDER_MIDDLE_COLOR = 0x600F0FFF;
