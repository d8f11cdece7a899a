// The cloud planes' drawing: the disc, the terrain masks and the models of the two heaviest planes.
#include "Engine/Map/Environment/EnvClouds.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/EnvInt.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The disc is one centre vertex plus 7 rings of 24, so 1 + 7 * 24 gives ENV_CLOUD_DISC_VERTICES,
// 169. The index loops in EnvCloudsMakeDisc use literal 6, 23 and 24, so a change here must be
// carried there and to both header counts.
constexpr uint32_t DISC_RINGS = 7;
constexpr uint32_t DISC_RING_VERTICES = 24;
constexpr uint32_t CLOUD_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t CLOUD_MATERIAL_FLAGS = 192;
constexpr uint32_t CLOUD_SORT = 8;
constexpr uint32_t CLOUD_RENDER_GROUP = 4;
constexpr float CLOUD_TWO_PI = 6.28318530717958647692f;

// Accepts null, which callers rely on for empty mask slots, models that were never made and
// materials that failed to build.
void CloudClose(void* handle) {
    if (handle)
        HandleClose(reinterpret_cast<HandleRec*>(handle));
}

// Creates the drawing state on first use, so building masks and rebuilding models can come in
// either order. EnvCloudsFree deletes it.
EnvCloudDraw& CloudDraw(CEnvironment* env) {
    if (!env->cloudDraw)
        env->cloudDraw = new EnvCloudDraw;
    return *env->cloudDraw;
}

// A negative or out-of-range index falls back to the global parameters instead of failing, so a
// selection entry without a record of its own still draws.
const EnvParams& CloudRecord(CEnvironment* env, int32_t index) {
    return index >= 0 && uint32_t(index) < env->envArray.Count() ? env->envArray[uint32_t(index)]->params
                                                                 : env->envGlobal.params;
}

// Nulling each slot matters as much as closing it: EnvCloudsBuildMasks takes a null slot as free,
// and MaskFor skips it.
void CloseMasks(EnvCloudDraw& draw) {
    for (HGrTexture& texture : draw.alphaTextures) {
        CloudClose(texture);
        texture = nullptr;
    }
}

// One mask: texel (u, v) is white with the plane's alpha over the terrain at vertex (2u, 2v). A
// half vertex count that is not a power of two is padded with the edge texels, and the part that
// covers the map is kept in maskExtent.
HGrTexture MakeMask(EnvCloudDraw& draw, const EnvParams& p, IEnvCloudTerrain* terrain) {
    uint32_t w = 0, h = 0;
    terrain->VertexDims(&w, &h);
    // One texel stands for two vertices each way, so the largest vertex read is 2 * (w / 2) - 2,
    // which stays inside the terrain. A count of 0 or 1 leaves no texels and yields no mask.
    const Coord2u used = {w / 2, h / 2};
    if (!used.x || !used.y)
        return nullptr;
    // Each side becomes a power of two of at least 4. For 66 vertices, used is 33, the side is 64
    // and the extent is 33 / 64 = 0.515625.
    const Coord2u dims = {std::bit_ceil(used.x < 4 ? 4u : used.x), std::bit_ceil(used.y < 4 ? 4u : used.y)};
    // One extent serves all masks in the draw state. That holds because EnvCloudsBuildMasks makes
    // them all from the same terrain, hence with the same dimensions.
    draw.maskExtent = {float(used.x) / float(dims.x), float(used.y) / float(dims.y)};
    const uint32_t levels = GrImageCalcLevels(dims);
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
    for (uint32_t v = 0; v < dims.y; ++v)
        for (uint32_t u = 0; u < dims.x; ++u) {
            const uint32_t su = u < used.x ? u : used.x - 1, sv = v < used.y ? v : used.y - 1;
            // Heights are stored as z pointing down, so the sign is flipped to compare with
            // cloudHeight, which is a positive altitude.
            const float altitude = -terrain->VertexZ(2 * su, 2 * sv);
            const float alpha = EnvCloudMaskAlpha(altitude, p.cloudHeight, p.cloudAlphaFade);
            // The fraction is truncated, so 0.5 becomes 127. The alpha must lie in 0 to 1, or the
            // shifted value would not fit the top byte.
            const uint32_t texel = uint32_t(alpha * 255.0f) << 24 | 0xffffffu;
            memcpy(argb[0] + 4 * (v * dims.x + u), &texel, 4);
        }
    // The smaller levels are computed from the uncompressed texels first, then the whole chain is
    // converted to DXT5 in one pass.
    GrImageGenerateMips(argb, nullptr, GR_FORMAT_ARGB_8888, dims.x, dims.y, 1, levels, 1.0f);
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB_8888, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(dxt, GR_FORMAT_DXT5, dims, levels, 0);
    GrImageFree(argb);
    GrImageFree(dxt);
    return texture;
}

// Stage 0 the cloud texture faded by the disc's vertex colour; with a mask, stage 1 takes the
// mask's alpha; the last stage applies the model's colour (the plane's alpha).
HGrMaterial CloudMaterial(HGrTexture cloud, HGrTexture mask) {
    const uint32_t bufferOp = 7;
    const uint32_t stageCount = mask ? 3 : 2;
    // texture x vertex colour; [mask: colour kept, alpha x mask]; the model's colour
    const uint32_t argBits[3] = {0xC03, mask ? 0x3u : 0xCu, 0xC};
    const HGrTexture textures[3] = {cloud, mask, nullptr};
    const uint32_t colorOp[3] = {13, mask ? 16u : 13u, 13};
    const uint32_t alphaOp[3] = {13, 13, 13};
    const uint32_t texFlags[3] = {0xe00, mask ? 0x980u : 0u, 0};
    const int32_t texArray[3] = {0, 0, 0};
    // Texture transforms 0 and 1 are the ones EnvCloudsAddRenderModels sets on the model, the
    // second only when hasMask is set. The final stage has no texture and uses -1.
    const int32_t texTransform[3] = {0, mask ? 1 : -1, -1};
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, stageCount, argBits, textures, colorOp, alphaOp,
                                  texFlags, texArray, texTransform, CLOUD_MATERIAL_FLAGS, CLOUD_SORT);
}

// Heights are compared exactly, so a mask is found only when the plane's cloudHeight is the very
// value held in cloudMaskHeights. Null means the plane is drawn unmasked.
HGrTexture MaskFor(const EnvCloudDraw& draw, const CEnvironment* env, float height) {
    for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i)
        if (draw.alphaTextures[i] && env->cloudMaskHeights[i] == height)
            return draw.alphaTextures[i];
    return nullptr;
}

// Makes a model for each of the first two selected planes, then swaps them in. The choice between
// masked and unmasked material is settled here, so masks must already be built for the new models
// to use them.
void RebuildModels(CEnvironment* env) {
    EnvCloudDraw& draw = CloudDraw(env);
    // The disc is the same for all planes, so its geoset is made once and kept across rebuilds.
    // The OWN flags hand both arrays to the geoset, which is why they are not freed here.
    if (!draw.geoset) {
        EnvCloudVertex* vertices = static_cast<EnvCloudVertex*>(
            MemAlloc(sizeof(EnvCloudVertex) * ENV_CLOUD_DISC_VERTICES, 0, __FILE__, __LINE__));
        uint16_t* indices = static_cast<uint16_t*>(
            MemAlloc(sizeof(uint16_t) * ENV_CLOUD_DISC_INDICES, 0, __FILE__, __LINE__));
        EnvCloudsMakeDisc(vertices, indices);
        draw.geoset = GrGeosetCreate(ENV_CLOUD_DISC_VERTICES, CLOUD_FVF, vertices, ENV_CLOUD_DISC_INDICES,
                                     indices, GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    }
    HGrModel made[2] = {};
    uint32_t hasMask[2] = {};
    for (uint32_t i = 0; i < env->cloudSelect.Count() && i < 2; ++i) {
        const EnvParams& p = CloudRecord(env, env->cloudSelect[i].index);
        if (!p.cloudTexture)
            continue;
        HGrTexture cloud = GrTextureCreateFromFile(p.cloudTexture, 0);
        HGrMaterial material = nullptr;
        if (HGrTexture mask = MaskFor(draw, env, p.cloudHeight)) {
            material = CloudMaterial(cloud, mask);
            // The masked material needs three stages and is kept only if a device exists and
            // accepts it. Otherwise it is closed and the two-stage material below takes its place,
            // with hasMask left at 0 so that no mask transform is set.
            if (material && GrDeviceIsCreated() && GrDeviceValidateMaterial(nullptr, material)) {
                hasMask[i] = 1;
            } else {
                CloudClose(material);
                material = nullptr;
            }
        }
        if (!material)
            material = CloudMaterial(cloud, nullptr);
        if (material) {
            made[i] = GrModelCreate(1, &draw.geoset, &material, nullptr, nullptr);
            GrModelSetRenderGroup(made[i], CLOUD_RENDER_GROUP);
        }
        CloudClose(material);
        CloudClose(cloud);
    }
    // Both slots are replaced even when nothing was made for them, so a plane that left the
    // selection or has no texture ends with a null model, which drawing skips.
    for (uint32_t i = 0; i < 2; ++i) {
        CloudClose(draw.models[i]);
        draw.models[i] = made[i];
        draw.hasMask[i] = hasMask[i];
    }
}

}  // namespace

void EnvCloudsMakeDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES],
                       uint16_t indices[ENV_CLOUD_DISC_INDICES]) {
    vertices[0] = {0, 0, 0, 0xffffffffu, 0, 0};
    for (uint32_t k = 0; k < DISC_RINGS; ++k) {
        const float t = float(k) / 6.0f;
        // Opacity falls with the square of the distance from the centre: 255 at ring 0, 191 at
        // ring 3 where t is 0.5, and 0 at the rim, so the disc's edge never shows as a line.
        const uint32_t alpha = uint32_t((1.0f - t * t) * 255.0f);
        for (uint32_t i = 0; i < DISC_RING_VERTICES; ++i) {
            // 23 steps over 24 vertices: the ring's last vertex meets its first.
            const float theta = CLOUD_TWO_PI * float(i) / 23.0f;
            const float c = cosf(theta), s = sinf(theta);
            // The texture coordinates equal the position divided by ENV_CLOUD_TEXTURE_UNITS, since
            // 28072 / 56144 is 0.5. The transforms in EnvCloudsAddRenderModels depend on this
            // ratio.
            vertices[1 + DISC_RING_VERTICES * k + i] = {ENV_CLOUD_DISC_RADIUS * t * c,
                                                        ENV_CLOUD_DISC_RADIUS * t * s,
                                                        0.0f,
                                                        alpha << 24 | 0xffffffu,
                                                        0.5f * t * c,
                                                        0.5f * t * s};
        }
    }
    uint32_t n = 0;
    // This fan joins the centre to ring 0. That ring has t = 0, so its vertices all sit on the
    // centre and these triangles cover no area.
    for (uint32_t k = 0; k < 23; ++k) {
        indices[n++] = 0;
        indices[n++] = uint16_t(k + 1);
        indices[n++] = uint16_t(k + 2);
    }
    indices[n++] = 0;
    indices[n++] = 24;
    indices[n++] = 1;
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t m = 0; m < 23; ++m) {
            // Here a and b are neighbours on ring r, and d and c are their counterparts on the
            // next ring out. For r = 0, m = 0 they are 1, 2, 25 and 26. With m stopping at 22 no
            // quad wraps round, as the ring's last vertex already lies on its first.
            const uint16_t a = uint16_t(1 + 24 * r + m), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(1 + 24 * (r + 1) + m + 1), d = uint16_t(c - 1);
            const uint16_t tri[6] = {a, c, b, a, d, c};
            for (uint16_t index : tri)
                indices[n++] = index;
        }
    // The fan gives 24 * 3 = 72 indices and the rings 6 * 23 * 6 = 828, together 900. Both arrays
    // are sized from the same constant.
    ASSERT(n == ENV_CLOUD_DISC_INDICES);
}

void EnvCloudsBuildMasks(CEnvironment* env, const Rect& mapRect, IEnvCloudTerrain* terrain) {
    EnvCloudDraw& draw = CloudDraw(env);
    draw.mapRect = mapRect;
    CloseMasks(draw);
    TArray<const EnvRecord*> made;
    // Must run before the loop, which pairs each returned record with a slot through
    // cloudMaskHeights.
    EnvCloudsAssignMasks(env, &made);
    for (const EnvRecord* record : made)
        for (uint32_t i = 0; i < ENV_CLOUD_MASKS; ++i)
            if (!draw.alphaTextures[i] && env->cloudMaskHeights[i] == record->params.cloudHeight) {
                draw.alphaTextures[i] = MakeMask(draw, record->params, terrain);
                break;
            }
}

void EnvCloudsFollowSelection(CEnvironment* env) {
    // Without a device the flag stays set, leaving the rebuild to a later call or to
    // EnvCloudsAddRenderModels.
    if (env->cloudRebuild && GrDeviceIsCreated()) {
        env->cloudRebuild = false;
        RebuildModels(env);
    }
}

void EnvCloudsAddRenderModels(CEnvironment* env, const Vec3& eye, MapModelList* models) {
    if (env->cloudRebuild) {
        env->cloudRebuild = false;
        RebuildModels(env);
    }
    if (!env->cloudDraw)
        return;
    EnvCloudDraw& draw = *env->cloudDraw;
    // Both transform stacks serve as scratch space and are popped at the end. The loop leaves by
    // break, not return, so the pops still run.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Entry i of the selection is drawn with model i, which is why a changed selection must set
    // cloudRebuild. Weight, opacity and scroll are read afresh on each call and need no rebuild.
    for (uint32_t i = 0; i < env->cloudSelect.Count() && i < 2; ++i) {
        const EnvParams& p = CloudRecord(env, env->cloudSelect[i].index);
        HGrModel model = draw.models[i];
        if (!p.cloudTexture || !model)
            continue;
        const float scale = p.cloudScale;
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const Vec3 texScale = {scale, scale, 0};
        // The eye's position goes into the offset so the pattern stays fixed to the world while
        // the disc moves with the camera. Scroll is added before scaling, so it counts in unscaled
        // texture units.
        const Vec3 texAt = {(eye.x / ENV_CLOUD_TEXTURE_UNITS + env->cloudScroll.x) * scale,
                            (eye.y / ENV_CLOUD_TEXTURE_UNITS + env->cloudScroll.y) * scale, 0};
        GrTransformScaleAt(GR_TRANSFORM_TEXTURE, &texScale, &texAt);
        GrModelSetTextureTransform(model, 0);
        if (draw.hasMask[i]) {
            const Rect& r = draw.mapRect;
            const float w = r.x1 - r.x0, h = r.y1 - r.y0;
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Maps a world position to its fraction of the map rectangle, then shrinks it by
            // maskExtent to stay off the padding. The y scale is negative and its offset is taken
            // from 1 because v runs from y1 down to y0.
            const Vec3 maskScale = {ENV_CLOUD_TEXTURE_UNITS / w * draw.maskExtent.x,
                                    -ENV_CLOUD_TEXTURE_UNITS / h * draw.maskExtent.y, 0};
            const Vec3 maskAt = {(eye.x - r.x0) / w * draw.maskExtent.x,
                                 (1.0f - (eye.y - r.y0) / h) * draw.maskExtent.y, 0};
            GrTransformScaleAt(GR_TRANSFORM_TEXTURE, &maskScale, &maskAt);
            GrModelSetTextureTransform(model, 1);
        }
        // cloudHeight comes from a u32 and is never negative.
        float fade = fabsf(-eye.z - p.cloudHeight) / 500.0f;
        fade = fade < 1.0f ? fade : 1.0f;
        const uint8_t alpha =
            uint8_t(uint32_t(fade * fade * p.cloudOpacity * env->cloudSelect[i].weight * 255.0f));
        // A plane the eye is in hides itself and the planes after it.
        if (!alpha)
            break;
        GrModelSetSubmodelColor(model, 0, GrColor(alpha) << 24 | 0xffffffu);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const Vec3 at = {0, 0, -p.cloudHeight};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Does nothing when no state exists, so it may be called twice. The pointer is nulled after
// deletion, which lets CloudDraw start afresh later.
void EnvCloudsFree(CEnvironment* env) {
    if (!env->cloudDraw)
        return;
    EnvCloudDraw& draw = *env->cloudDraw;
    for (HGrModel model : draw.models)
        CloudClose(model);
    CloseMasks(draw);
    CloudClose(draw.geoset);
    delete env->cloudDraw;
    env->cloudDraw = nullptr;
}

// Never creates the state, unlike CloudDraw. The environment keeps ownership, and the pointer is
// dead after EnvCloudsFree.
const EnvCloudDraw* EnvCloudsGetDraw(CEnvironment* env) {
    return env->cloudDraw;
}
