// The sky: a textured dome around the viewer with the two heaviest records' layers, an inner dome
// on the shader path, haze, scrolling cloud layers and the sun sprite; and its texture cache of
// base sky textures by interned name for the map's lifetime.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/MapMaterials.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t SKY_FVF = 265;
// The last point of a ring lies on the first, so 24 points span 23 segments.
constexpr uint32_t SKY_RING_POINTS = 24;
constexpr uint32_t SKY_RINGS = 11;
// Sizes the texture arrays in SkyBuildMaterials, which takes one or two selected records.
constexpr uint32_t SKY_MAX_LAYERS = 2;
constexpr float SKY_TWO_PI = 6.28318531f;
constexpr uint32_t SKY_LAYER_TRANSFORM = 0x800;
// Layer ops: the layer's texture alone; the layer's texture over what is below by its alpha.
constexpr uint32_t SKY_OP_LOAD = 0;
constexpr uint32_t SKY_OP_BLEND_TEXTURE_ALPHA = 7;
struct SkyVertex {
    Vec3 pos;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SkyVertex) == 24, "the layout of vertex format 265");

// {height factor, radius factor, v} from the horizon up to the top.
const float SKY_RING_TABLE[SKY_RINGS][3] = {{0, 1, 1},
                                            {0.03125f, 1, 0.96875f},
                                            {0.0625f, 1, 0.9375f},
                                            {0.125f, 1, 0.875f},
                                            {0.25f, 1, 0.75f},
                                            {1, 1, 0.25f},
                                            {1, 0.5f, 0.125f},
                                            {1, 0.25f, 0.0625f},
                                            {1, 0.125f, 0.03125f},
                                            {1, 0.0625f, 0.015625f},
                                            {1, 0, 0.001953f}};

// Serves the models, materials, geosets and programs of the sky and passes over null. Texture
// handles go through GrTextureClose instead.
void SkyClose(void* handle) {
    if (handle)
        HandleClose(static_cast<HandleRec*>(handle));
}

// GrModelSetTransform works from the current world matrix, so identity is pushed for the call and
// popped again, leaving the caller's matrix untouched.
void SkyIdentityTransform(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HGrModel SkyMakeDome(float radius) {
    void* vertices;
    uint16_t* indices;
    EnvSkyDomeGeometry(radius, &vertices, &indices);
    // The two OWN flags hand the vertex and index arrays to the geoset, so they are not freed
    // here.
    HGrGeoset geoset = GrGeosetCreate(ENV_SKY_DOME_VERTICES, SKY_FVF, vertices, ENV_SKY_DOME_INDICES, indices,
                                      GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    // A plain colour holds the place until SkyBuildMaterials gives the dome its real material.
    HGrMaterial material = GrMaterialCreateColor(0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    SkyClose(material);
    SkyClose(geoset);
    GrModelSetRenderGroup(model, 4);
    SkyIdentityTransform(model);
    return model;
}

// An index outside the record array, such as a negative one, stands for the global environment.
const EnvParams& SkyRecordOf(CEnvironment* env, int32_t index) {
    return index >= 0 && uint32_t(index) < env->envArray.Count() ? env->envArray[uint32_t(index)]->params
                                                                 : env->envGlobal.params;
}

// Gives out a handle of its own, so callers close it like a loaded texture and the shared
// placeholder lives on.
HGrTexture SkyPlaceholderCopy(CEnvironment* env) {
    return GrTextureDuplicate(env->skyPlaceholder);
}

// Asks the device anew instead of reading skyUseShaders, because EnvSkyAddTexture can load a
// texture before SkyCreate has set that field. Both capability bits are needed, the same two that
// SkyCreate tests.
bool SkyShaderPath() {
    if (!GrDeviceIsCreated())
        return false;
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    return (caps & 0x2000000u) && (caps & 0x8000u);
}

// The shader path takes the file as it stands; without shaders a base texture (`opaque`) has every
// level converted once to 16-bit RGB 565, while a cloud or inner layer keeps the alpha it is
// blended by. A file that cannot be read gives the placeholder.
HGrTexture SkyFromFile(CEnvironment* env, const char16_t* name, bool opaque = false) {
    // A record without this layer still fills its slot, with the placeholder of colour 0.
    if (!name)
        return SkyPlaceholderCopy(env);
    if (SkyShaderPath() || !opaque) {
        HGrTexture texture = GrTextureCreateFromFile(name, 0);
        return texture ? texture : SkyPlaceholderCopy(env);
    }
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFile(name, &bits, nullptr, &format, &dims, &levels))
        return SkyPlaceholderCopy(env);
    uint8_t** converted = GrImageAlloc(GR_FORMAT_RGB_565, dims, levels, nullptr);
    GrImageBlt(converted, nullptr, GR_FORMAT_RGB_565, bits, nullptr, format, dims, levels, 0);
    GrImageFree(bits);
    // The transfer flag gives the converted levels to the texture. Only the loaded source levels
    // are freed here.
    return GrTextureCreate(converted, GR_FORMAT_RGB_565, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Names are compared by pointer, which works because the cache holds interned ones; the same text
// at another address misses and is read from the file. A hit returns a duplicate, so the caller's
// close leaves the cached texture alone.
HGrTexture SkyBaseTexture(CEnvironment* env, const char16_t* name) {
    if (name)
        for (const CEnvironment::SkyTexture& t : env->skyTextures)
            if (t.name == name)
                return GrTextureDuplicate(t.texture);
    return SkyFromFile(env, name, true);
}

void SkyBuildSprite(CEnvironment* env, const EnvParams& n) {
    // The old sprite goes first, so a record with no sun texture or with size 0 ends up with no
    // sprite at all.
    SkyClose(env->skySprite);
    env->skySprite = nullptr;
    if (!n.sunSpriteTexture || n.sunSpriteSize == 0.0f)
        return;
    // This is half the side of the quad: size 0.1 gives 2500, a quad 5000 across.
    const float s = n.sunSpriteSize * 25000.0f;
    const Vec3 d = env->sunDir;
    // The sprite sits against the light's direction at the dome's radius. With sunDir (0, 0, 1) it
    // is at z = -skyFarDist, the dome's top.
    const Vec3 c = {-d.x * env->skyFarDist, -d.y * env->skyFarDist, -d.z * env->skyFarDist};
    // Two axes across the direction to the sun, so the quad faces the dome's centre.
    Vec3 a = {-d.y, d.x, 0.0f};
    // With the sun straight overhead sunDir has almost no horizontal part, and normalizing that
    // would give a useless axis. At a quarter turn the x axis is taken instead, and b becomes the
    // y axis.
    if (a.x * a.x + a.y * a.y < 1e-12f)
        a = {1.0f, 0.0f, 0.0f};
    MathNormalizeTo3(&a, a);
    const Vec3 b = {d.y * a.z - d.z * a.y, d.z * a.x - d.x * a.z, d.x * a.y - d.y * a.x};
    SkyVertex* v = static_cast<SkyVertex*>(MemAlloc(4 * sizeof(SkyVertex), 0, __FILE__, __LINE__));
    const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Each corner runs from -1 to 1 for the position and is mapped to 0 to 1 for the texture, so
    // corner (-1, 1) gets u 0 and v 1.
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = corner[i][0] * s, y = corner[i][1] * s;
        v[i] = {{c.x + x * a.x + y * b.x, c.y + x * a.y + y * b.y, c.z + x * a.z + y * b.z},
                0xffffffffu,
                (corner[i][0] + 1.0f) * 0.5f,
                (corner[i][1] + 1.0f) * 0.5f};
    }
    uint16_t* index = static_cast<uint16_t*>(MemAlloc(6 * sizeof(uint16_t), 0, __FILE__, __LINE__));
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    memcpy(index, quad, sizeof quad);
    HGrGeoset geoset =
        GrGeosetCreate(4, SKY_FVF, v, 6, index, GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    HGrTexture texture = GrTextureCreateFromFile(n.sunSpriteTexture, 0);
    if (!texture)
        texture = SkyPlaceholderCopy(env);
    const uint32_t op = 7;
    uint32_t texFlags = 0x180;
    // The preferred texture flags are dropped when the device does not accept them with this layer
    // op.
    if (!GrMaterialLayersAreValid(1, &op, &texFlags))
        texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 448, 4);
    env->skySprite = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetRenderGroup(env->skySprite, 4);
    SkyIdentityTransform(env->skySprite);
    SkyClose(material);
    GrTextureClose(texture);
    SkyClose(geoset);
}

void SkyCreate(CEnvironment* env, const EnvParams& n) {
    // The distance is the domes' radius and the sprite's distance, so it has to be set before the
    // first EnvSkyUpdate with a device.
    if (env->skyFarDist == 0.0f)
        AssertFailed("m_farDist != 0", __FILE__, __LINE__);
    env->skyCreated = 1;
    // EnvSkyAddTexture may have made it already; a second one would lose the first handle.
    if (!env->skyPlaceholder)
        env->skyPlaceholder = GrTextureCreateColor(0x00000000u);
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    env->skyUseShaders = (caps & 0x2000000u) && (caps & 0x8000u) ? 1 : 0;
    env->skyDome = SkyMakeDome(env->skyFarDist);
    // The inner dome exists on the shader path alone. Elsewhere its handle stays null, and the
    // later null tests rely on that.
    if (env->skyUseShaders) {
        env->skyInnerDome = SkyMakeDome(env->skyFarDist);
        env->skyConstHaze = GrMaterialConstantGetId("skyHazeScale");
        env->skyConstBlend0 = GrMaterialConstantGetId("skyBlendWeights0");
        env->skyConstBlend1 = GrMaterialConstantGetId("skyBlendWeights1");
        env->skyConstScroll1 = GrMaterialConstantGetId("skyCloudScroll1");
        env->skyConstScroll2 = GrMaterialConstantGetId("skyCloudScroll2");
        // SkyBuildMaterials picks programs by position: 0 and 1 are the vertex programs of the two
        // domes, 2 and 3 the outer dome's pixel programs for one and two records, 4 and 5 the
        // inner dome's. Reordering this list means changing those indices too.
        const MapProgram programs[6] = {MAP_PROGRAM_SKY_VS,        MAP_PROGRAM_SKY_INNER_VS,
                                        MAP_PROGRAM_SKY1_PS,       MAP_PROGRAM_SKY2_PS,
                                        MAP_PROGRAM_SKY_INNER1_PS, MAP_PROGRAM_SKY_INNER2_PS};
        for (uint32_t i = 0; i < 6; ++i)
            env->skyPrograms[i] = MapProgramCreate(programs[i]);
    }
    SkyBuildSprite(env, n);
    // Base textures of the global environment and of the records that override the sky are loaded
    // up front, so a later change of selection finds them in the cache instead of reading files.
    EnvSkyAddTexture(env, env->envGlobal.params.skyTexture0);
    for (const EnvRecord* record : env->envArray)
        if (record->params.overrides & ENV_OVERRIDE_SKY)
            EnvSkyAddTexture(env, record->params.skyTexture0);
}

// Turns the selected records into materials for the domes. It tries the program material or the
// data material, according to the device, and falls back to fixed layers for the outer dome. The
// selection must hold one or two records when this runs.
void SkyBuildMaterials(CEnvironment* env) {
    const uint32_t count = env->skySelect.Count();
    ASSERT(count);
    ASSERT(count <= SKY_MAX_LAYERS);
    HGrTexture base[SKY_MAX_LAYERS] = {}, cloud[SKY_MAX_LAYERS] = {}, inner[SKY_MAX_LAYERS] = {};
    bool anyCloud = false;
    env->skyHasInner = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const EnvParams& p = SkyRecordOf(env, env->skySelect[i].index);
        base[i] = SkyBaseTexture(env, p.skyTexture0);
        cloud[i] = SkyFromFile(env, p.skyTexture1);
        inner[i] = SkyFromFile(env, p.skyTexture2);
        anyCloud = anyCloud || p.skyTexture1;
        env->skyHasInner |= p.skyTexture2 ? 1 : 0;
    }
    HGrMaterial material = nullptr;
    // Base and cloud alternate by record, so the first 2 * count entries are the ones in use: two
    // for one record, four for two.
    const HGrTexture layers[4] = {base[0], cloud[0], base[1], cloud[1]};
    // Programs need one more capability bit than skyUseShaders does. A device without it takes the
    // data material below.
    const bool programs = env->skyUseShaders && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x200u);
    env->skyMaterialPath = 0;
    if (programs) {
        const uint32_t textureCount = 2 * count, blend = 0;
        const uint32_t flags[4] = {};
        const int32_t arrays[4] = {}, transforms[4] = {-1, -1, -1, -1};
        material = GrMaterialCreateShader(1, &env->skyPrograms[count == 1 ? 2 : 3], &env->skyPrograms[0],
                                          &textureCount, layers, flags, arrays, transforms, &blend, 192, 3);
        // A device that refuses it gets the layers.
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            SkyClose(material);
            material = nullptr;
        }
        // The path records which material was made: 2 for programs, 1 for material data, 0 for the
        // fixed layers.
        env->skyMaterialPath = material ? 2 : 0;
    } else if (env->skyUseShaders) {
        uint32_t bytes = 0;
        const uint8_t* data = MapMaterialData(count == 1 ? MAP_MATERIAL_SKY1 : MAP_MATERIAL_SKY2, &bytes);
        material = GrMaterialCreateFromData(bytes, data, 2 * count, layers, 0, nullptr, 192);
        env->skyMaterialPath = material ? 1 : 0;
    }
    // Also reached on the shader path when the material there was refused or could not be made.
    if (!material) {
        // Without shaders: the heaviest record's base layer, loaded, under its cloud layer blended
        // by the cloud's alpha when any record has one. No layer op blends a second base layer by
        // the dome colour's weight, so a second record is not drawn here (the dome colour still
        // carries its weight). The cloud layer takes the dome's texture transform 0, the scroll
        // set when the sky is drawn (a layer without the transform flag would never see it).
        HGrTexture fixed[2] = {base[0], cloud[0]};
        const uint32_t flags[2] = {0, SKY_LAYER_TRANSFORM};
        const int32_t transforms[2] = {-1, 0};
        const uint32_t ops[2] = {SKY_OP_LOAD, SKY_OP_BLEND_TEXTURE_ALPHA};
        // When only the second record has a cloud, cloud[0] is the placeholder with alpha 0, which
        // leaves the base layer as it is.
        material = GrMaterialCreate(anyCloud ? 2 : 1, fixed, ops, flags, nullptr, transforms, 448, 3);
    }
    GrModelSetMaterial(env->skyDome, material);
    SkyClose(material);
    if (env->skyInnerDome) {
        HGrMaterial innerMaterial = nullptr;
        if (programs) {
            const uint32_t blend = 0, flags[2] = {};
            const int32_t arrays[2] = {}, transforms[2] = {-1, -1};
            innerMaterial =
                GrMaterialCreateShader(1, &env->skyPrograms[count == 1 ? 4 : 5], &env->skyPrograms[1], &count,
                                       inner, flags, arrays, transforms, &blend, 449, 7);
        } else {
            uint32_t bytes = 0;
            const uint8_t* data =
                MapMaterialData(count == 1 ? MAP_MATERIAL_SKY_INNER1 : MAP_MATERIAL_SKY_INNER2, &bytes);
            innerMaterial = GrMaterialCreateFromData(bytes, data, count, inner, 0, nullptr, 449);
        }
        if (innerMaterial) {
            GrModelSetMaterial(env->skyInnerDome, innerMaterial);
            SkyClose(innerMaterial);
        }
    }
    // These are this function's own handles, duplicates or fresh loads, so closing them does not
    // empty the cache.
    for (uint32_t i = 0; i < count; ++i) {
        GrTextureClose(base[i]);
        GrTextureClose(cloud[i]);
        GrTextureClose(inner[i]);
    }
}

}  // namespace

// Builds the rings from the horizon to the top and hands both arrays to the caller, which has to
// free them or pass them on. SkyMakeDome gives them to the geoset.
void EnvSkyDomeGeometry(float radius, void** vertices, uint16_t** indices) {
    SkyVertex* v =
        static_cast<SkyVertex*>(MemAlloc(ENV_SKY_DOME_VERTICES * sizeof(SkyVertex), 0, __FILE__, __LINE__));
    for (uint32_t r = 0; r < SKY_RINGS; ++r) {
        const float h = SKY_RING_TABLE[r][0], rf = SKY_RING_TABLE[r][1], tv = SKY_RING_TABLE[r][2];
        // Brightness grows towards the top: v = 1 at the horizon gives 0, raised to 1, and v =
        // 0.25 gives 255 * 0.5625, stored as 143.
        const float grey = 255.0f * (1.0f - tv) * (1.0f - tv);
        const uint32_t c = uint32_t(grey > 1.0f ? grey : 1.0f);
        for (uint32_t i = 0; i < SKY_RING_POINTS; ++i) {
            // The last point repeats the first's position with the other texture edge.
            const float theta = SKY_TWO_PI * float(i % (SKY_RING_POINTS - 1)) / float(SKY_RING_POINTS - 1);
            // Up is negative z here, hence the minus on the height.
            v[r * SKY_RING_POINTS + i] = {{cosf(theta) * rf * radius, sinf(theta) * rf * radius, -h * radius},
                                          0xff000000u | c << 16 | c << 8 | c,
                                          1.0f - float(i) / float(SKY_RING_POINTS - 1),
                                          tv};
        }
    }
    uint16_t* index =
        static_cast<uint16_t*>(MemAlloc(ENV_SKY_DOME_INDICES * sizeof(uint16_t), 0, __FILE__, __LINE__));
    uint32_t n = 0;
    for (uint32_t r = 0; r + 1 < SKY_RINGS; ++r)
        for (uint32_t i = 0; i + 1 < SKY_RING_POINTS; ++i) {
            // a and b lie on one ring, c and d on the next one up. The first quad is 0, 24, 1 and
            // 1, 24, 25. On the last ring, of radius 0, c and d fall on the same spot and the
            // second triangle has no area.
            const uint16_t a = uint16_t(r * SKY_RING_POINTS + i), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + SKY_RING_POINTS), d = uint16_t(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            memcpy(index + n, quad, sizeof quad);
            n += 6;
        }
    // 10 bands of 23 quads with 6 indices make 1380. A change to the ring constants must be
    // matched in the shared vertex and index counts, which size the arrays.
    ASSERT(n == ENV_SKY_DOME_INDICES);
    *vertices = v;
    *indices = index;
}

void EnvSkyHazeScale(const EnvParams& b, float out[4]) {
    // A haze height of 100 gives 0.0001. Height 0 would divide by zero and gets a very large scale
    // instead.
    out[0] = b.hazeHeight != 0.0f ? 1.0f / (b.hazeHeight * b.hazeHeight) : 1e8f;
    out[1] = -b.hazeOffset;
    out[2] = out[3] = 0.0f;
}

float EnvSkyInnerScale(float innerDomeScale) {
    // A negative scale from a record would turn the dome inside out: kept at 0 and above.
    float s = innerDomeScale < 0.95f ? innerDomeScale : 0.95f;
    s = s > 0.0f ? s : 0.0f;
    // Maps 0 to 0.95 onto 0.5 to 0.975, so 0.4 gives 0.7. Both domes are built with the same
    // radius, and a scale below 1 keeps the inner one inside the outer.
    return 0.5f + 0.5f * s;
}

// Compares the new parameters with env->current, so it has to run while current still holds the
// previous ones; otherwise a moved or changed sun would keep its old sprite.
void EnvSkyUpdate(CEnvironment* env, const EnvParams& n, bool rebuild) {
    if (!env->skyCreated) {
        // Device state: a map without a device (tools, conversions) has no sky to draw.
        if (!GrDeviceIsCreated())
            return;
        SkyCreate(env, n);
        // Fresh domes carry only the plain colour, so the materials are built whatever the caller
        // asked for. The sprite needs no second build, since SkyCreate has just made it.
        rebuild = true;
    } else if (n.sunSpriteSize != env->current.sunSpriteSize ||
               n.sunSpriteTexture != env->current.sunSpriteTexture || n.sunAngle != env->current.sunAngle) {
        SkyBuildSprite(env, n);
    }
    if (rebuild)
        SkyBuildMaterials(env);
    if (env->skySelect.Count() == 2) {
        const float w0 = env->skySelect[0].weight, w1 = env->skySelect[1].weight;
        if (env->skyUseShaders) {
            // The shaders get each record's weight in the fourth component.
            const float v0[4] = {0, 0, 0, w0}, v1[4] = {0, 0, 0, w1};
            GrDeviceSetConstant(nullptr, env->skyConstBlend0, v0);
            GrDeviceSetConstant(nullptr, env->skyConstBlend1, v1);
        } else {
            // Without shaders the weight goes into the dome's colour, inverted: w0 = 0.75 gives
            // 255 - 191 = 64, or 0x40404040. The weight must lie between 0 and 1 for the bytes to
            // stay in range.
            const uint32_t b = 255u - uint32_t(floorf(w0 * 255.0f));
            GrModelSetColor(env->skyDome, b << 24 | b << 16 | b << 8 | b);
        }
    }
}

void EnvSkyAddRenderModels(CEnvironment* env, const EnvParams& b, MapModelList* models) {
    if (!env->skyCreated)
        return;
    // Turns radians into whole texture widths and keeps the fraction: a rotation of three pi is
    // 1.5 turns and scrolls by 0.5.
    const float scroll1 = fmodf(env->skyRotate1 / SKY_TWO_PI, 1.0f);
    if (env->skyUseShaders) {
        float haze[4];
        EnvSkyHazeScale(b, haze);
        GrDeviceSetConstant(nullptr, env->skyConstHaze, haze);
        const float s1[4] = {scroll1, 0, 0, 0};
        GrDeviceSetConstant(nullptr, env->skyConstScroll1, s1);
        if (env->skyInnerDome) {
            const float s2[4] = {fmodf(env->skyRotate2 / SKY_TWO_PI, 1.0f), 0, 0, 0};
            GrDeviceSetConstant(nullptr, env->skyConstScroll2, s2);
        }
    } else {
        // The scroll is built on the texture stack, stored in the dome as transform 0, and popped
        // so that later drawing does not inherit it.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        const Vec3 offset = {scroll1, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrModelSetTextureTransform(env->skyDome, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    models->Add(env->skyDome);
    // The inner dome is left out when no selected record names a texture for it, as it would show
    // only placeholders.
    if (env->skyInnerDome && env->skyHasInner) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        // The scale can differ from call to call, so the dome's identity transform from its
        // creation is replaced each time it is added.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, EnvSkyInnerScale(b.innerDomeScale));
        GrModelSetTransform(env->skyInnerDome, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        models->Add(env->skyInnerDome);
    }
    if (env->skySprite)
        models->Add(env->skySprite);
}

bool EnvSkyAddTexture(CEnvironment* env, const char16_t* name) {
    if (!name)
        return false;
    // A fireworks display can ask before the first update has made the sky: make the placeholder
    // on first need, not at the sky's creation.
    if (!env->skyPlaceholder)
        env->skyPlaceholder = GrTextureCreateColor(0x00000000u);
    const char16_t* interned = EnvNameAcquire(name);
    // A name already in the cache counts as success. The reference just acquired is released, so
    // an entry holds one name reference however often it is asked for.
    for (const CEnvironment::SkyTexture& t : env->skyTextures)
        if (t.name == interned) {
            EnvNameRelease(interned);
            return true;
        }
    // An unreadable file is cached as the placeholder, so it is not tried again until
    // EnvSkyDestroy empties the cache.
    env->skyTextures.Add(CEnvironment::SkyTexture{interned, SkyFromFile(env, interned, true)});
    return true;
}

void EnvSkyInvalidate(CEnvironment* env) {
    env->skyKey.Clear();
    env->skyKey.Add(ENV_SELECT_REBUILD);
}

void EnvSkyDestroy(CEnvironment* env) {
    SkyClose(env->skyDome);
    SkyClose(env->skyInnerDome);
    SkyClose(env->skySprite);
    env->skyDome = env->skyInnerDome = env->skySprite = nullptr;
    for (HGrMaterialProgram& program : env->skyPrograms) {
        SkyClose(program);
        program = nullptr;
    }
    // EnvSkyAddRenderModels now returns at once, and the next EnvSkyUpdate with a device makes the
    // sky again.
    env->skyCreated = 0;
    // Gives back the texture handle and the name reference of each entry. This has to come before
    // the array itself is destroyed.
    for (const CEnvironment::SkyTexture& t : env->skyTextures) {
        GrTextureClose(t.texture);
        EnvNameRelease(t.name);
    }
    env->skyTextures.Destroy();
    if (env->skyPlaceholder)
        GrTextureClose(env->skyPlaceholder);
    // Null lets SkyCreate or EnvSkyAddTexture make a new placeholder when the sky is used again.
    env->skyPlaceholder = nullptr;
}
