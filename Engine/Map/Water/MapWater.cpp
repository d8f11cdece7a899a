// The map's water surface: technique choice against the device, the textures it generates, its
// disc geometry, and the per-frame waves, scrolls, constants and reflection pass.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapMaterials.h"
#include "Engine/Map/Water/MapWaterInt.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float WATER_TWO_PI = 6.2831855f;
// Radians per unit of elapsed time, so the four waves repeat after about 21.96, 6.73, 2.70 and
// 1.37 units. MapWaterUpdate wraps a phase by a single subtraction, which is enough while one step
// is shorter than the fastest period.
constexpr float WAVE_SPEED[4] = {0.28611958f, 0.93360853f, 2.32710576f, 4.58626699f};
// The weights sum to 1.5 and MapWaterUpdate doubles the sum, so the surface stays within 3 x
// values[0] of its rest height.
constexpr float WAVE_WEIGHT[4] = {0.75f, 0.5f, 0.25f, 0.0f};
constexpr uint32_t CAP_SHADER_MATERIALS = 0x200;
// A material layer's flag: the layer takes the model's texture transform it names.
constexpr uint32_t GLINT_TRANSFORM_FLAG = 0x800;
constexpr uint32_t CAP_PASSES = 0x100000;
constexpr uint32_t CAP_PIXEL_SHADERS = 0x8000;
constexpr uint32_t CAP_VERTEX_SHADERS = 0x2000000;
// The water's materials load their first texture or blend nothing over what lies below: they are
// opaque and take the opaque default order (a translucent one would only fall back to it, with an
// error for each material).
constexpr uint32_t SORT = GR_SORT_DEFAULT;
// The disc's rings and the vertices on each one. The last vertex of a ring repeats the first, so
// 24 vertices give 23 segments.
constexpr uint32_t RINGS = 16;
constexpr uint32_t RING_VERTICES = 24;
constexpr uint32_t GEOMETRY_FVF = 0x5;  // position and normal

// Wave phases, scroll offsets and the noise phase are held once for all water objects. They
// survive DropBuilt, so a rebuild in mid-motion goes on from the same wave and the same scroll.
MapWaterGlobals s_water = {};

// Takes null, but leaves the caller's variable as it was, so a member that outlives the call must
// be cleared by hand. The void pointer hides the type from the compiler: pass engine handles only.
void WaterClose(void* handle) {
    if (handle)
        HandleClose(static_cast<HandleRec*>(handle));
}
// Clears the variable as well as closing the texture. Build asserts that several of these are null
// before it fills them, and SizeReflection reads null as having no target.
template <class H>
void CloseTexture(H* handle) {
    if (*handle)
        GrTextureClose(*handle);
    *handle = nullptr;
}

// This and the next three tests must agree with the textures MakeMaterial lists for each
// technique, because Build closes every texture they answer no for.
bool NeedsReflection(uint32_t t) {
    return t >= 1 && t <= 4;
}
bool NeedsColor(uint32_t t) {
    return t == 1 || t == 2;
}
bool NeedsPerturbation(uint32_t t) {
    return t >= 2 && t <= 4;
}
bool NeedsFresnel(uint32_t t) {
    return t == 3 || t == 4;
}

// The index of the highest set bit, the base 2 logarithm rounded down: 800 gives 9. Both 0 and 1
// give 0.
uint32_t HighestBit(uint32_t v) {
    uint32_t b = 0;
    while (v >>= 1)
        ++b;
    return b;
}

// A colour word with its alpha kept inside 1..254, as the colour texture and constants take it.
uint32_t ClampAlpha(uint32_t color) {
    uint32_t a = color >> 24;
    // 0xff102030 becomes 0xfe102030 and 0x00102030 becomes 0x01102030; the colour bits stay.
    a = a < 1 ? 1 : a > 254 ? 254 : a;
    return (color & 0x00ffffffu) | a << 24;
}

// The length of a full mip chain down to one texel, taken from the longer side: 256 x 4 gives 8 +
// 1 = 9 levels.
uint32_t Levels(uint32_t w, uint32_t h) {
    return HighestBit(w > h ? w : h) + 1;
}

// The falloff runs along the width only, so every row of a level is the same. The texture takes
// over the image memory, which must not be freed here.
HGrTexture MakeFresnel() {
    const Coord2u dims = {256, 4};
    const uint32_t levels = Levels(dims.x, dims.y);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_A_8, dims, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k) {
        // The height runs out before the width: 4 >> 3 is 0 from level 3 on, so each side is held
        // at 1 or more.
        const uint32_t w = dims.x >> k ? dims.x >> k : 1, h = dims.y >> k ? dims.y >> k : 1;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t i = 0; i < w; ++i)
                bits[k][y * w + i] = MapWaterFresnelTexel(i, w);
    }
    return GrTextureCreate(bits, GR_FORMAT_A_8, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Builds the ripple texture used when no perturbation file is named. Both sides are 256, so the
// ninth level is exactly 1 x 1 and the shifts need no lower bound. Each texel is two signed bytes,
// hence the factor 2 in the copy.
HGrTexture MakePerturbation() {
    const Coord2u dims = {256, 256};
    const uint32_t levels = Levels(dims.x, dims.y);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_VU_88, dims, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k) {
        const uint32_t w = dims.x >> k, h = dims.y >> k;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                int8_t vu[2];
                MapWaterPerturbationTexel(x, y, w, h, k, vu);
                memcpy(bits[k] + 2 * (y * w + x), vu, 2);
            }
    }
    return GrTextureCreate(bits, GR_FORMAT_VU_88, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// One bright spot in the middle of the texture, made anew for each mip level from its formula and
// not by averaging the level above.
HGrTexture MakeSpecular() {
    const Coord2u dims = {256, 256};
    const uint32_t levels = Levels(dims.x, dims.y);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_L_8, dims, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k) {
        const uint32_t w = dims.x >> k, h = dims.y >> k;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                bits[k][y * w + x] = MapWaterSpecularTexel(x, y, w, h);
    }
    return GrTextureCreate(bits, GR_FORMAT_L_8, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// A null or empty name and a file that fails to load both end in a plain colour texture, so a
// missing file changes the look without stopping the build.
HGrTexture FromFileOr(const char16_t* name, GrColor color) {
    if (name && name[0])
        if (HGrTexture texture = GrTextureCreateFromFile(name, 0))
            return texture;
    return GrTextureCreateColor(color);
}

// Returns the object to its unbuilt state. A null model is what makes the next MapWaterUpdate call
// Build. The file names, the programs, the radius and the refused techniques are kept, so the
// rebuild does not try again what the device turned down.
void DropBuilt(CMapWater* w) {
    WaterClose(w->model);
    w->model = nullptr;
    for (HGrMaterial& m : w->material) {
        WaterClose(m);
        m = nullptr;
    }
    CloseTexture(&w->colorTexture);
    CloseTexture(&w->fresnel);
    for (HGrTexture& t : w->noise)
        CloseTexture(&t);
    CloseTexture(&w->pattern);
    CloseTexture(&w->perturbation);
    CloseTexture(&w->reflection);
    CloseTexture(&w->specular);
    w->reflectionWidth = w->reflectionHeight = 0;
    // Build creates the colour texture from this value, so texture and record start equal, and
    // FrameState then copies in the frame's own colour if it differs.
    w->currentColor = 0xc0c0c0c0u;
    w->technique = MAP_WATER_NOTHING;
}

// With no device the answer is 0, which Build reads as no capabilities at all, leaving only
// technique 0.
uint32_t DeviceCaps() {
    return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// Asks the device for the screen size and video memory on each call, so a resized screen shows up
// at the next update. Both results are 0 without a device.
void ReflectionSizeNow(const CMapWater* w, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    if (GrDeviceIsCreated())
        MapWaterReflectionSize(GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                               GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT), w->reflectQuality,
                               GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY), width, height);
}

// False without a device and also when either side of the screen is under 2 pixels, since
// MapWaterReflectionSize gives 0 for both.
bool ScreenHasSize(const CMapWater* w) {
    uint32_t width, height;
    ReflectionSizeNow(w, &width, &height);
    return width && height;
}

// The reflection target for the screen now; true when it changed size.
bool SizeReflection(CMapWater* w) {
    uint32_t width, height;
    ReflectionSizeNow(w, &width, &height);
    // With no target at all this falls through, so a screen of no size reports true.
    // MapWaterUpdate then rebuilds with technique 0, which needs no target and so does not ask
    // again each frame.
    if (w->reflection && width == w->reflectionWidth && height == w->reflectionHeight)
        return false;
    CloseTexture(&w->reflection);
    w->reflectionWidth = width;
    w->reflectionHeight = height;
    if (width && height) {
        w->reflection = GrTextureCreateRenderTarget(Coord2u{width, height}, false);
        GrDeviceLoadTextures(nullptr, 1, &w->reflection);
    }
    return true;
}

// The disc carries no texture coordinates: every layer reads the view-space position, through its
// texture transform where it has one; the reflection's is projected (divided by w).
constexpr uint32_t LAYER_TRANSFORM = 0x800;
constexpr uint32_t LAYER_PROJECTED = 0x1000;
constexpr int32_t VIEW_POSITION = -1;
// Texture transform slots on the model, filled by FrameState: 0 is the pattern, 1 the reflection,
// 2 the noise or perturbation, 3 the glint. The transform lists in MakeMaterial must use the same
// numbers.
constexpr int32_t REFLECTION_TRANSFORM = 1;

// Builds a material of up to five layers, the size of the local arrays. A negative transform means
// the layer reads the view position as it is. For technique 2 the transforms 2, 1, -1, 2, 0 give
// the flags 0x800, 0x1800, 0, 0x800, 0x800.
HGrMaterial Layers(uint32_t count, const HGrTexture* textures, const int32_t* transforms) {
    uint32_t ops[5] = {0, 4, 4, 4, 4};
    uint32_t flags[5] = {};
    int32_t arrays[5] = {};
    for (uint32_t i = 0; i < count; ++i) {
        arrays[i] = VIEW_POSITION;
        if (transforms[i] >= 0)
            flags[i] = LAYER_TRANSFORM;
        if (transforms[i] == REFLECTION_TRANSFORM)
            flags[i] |= LAYER_PROJECTED;
    }
    return GrMaterialCreate(count, textures, ops, flags, arrays, transforms, 0, SORT);
}

// Makes the material of one technique from textures Build has already created; the caller closes
// the result. The noise layer matters to technique 1 alone. The result can be null, which Build
// treats as a refusal by the device.
HGrMaterial MakeMaterial(CMapWater* w, uint32_t technique, uint32_t noiseLayer) {
    switch (technique) {
        case 0: {
            const int32_t transform = 0;
            return Layers(1, &w->pattern, &transform);
        }
        case 1: {
            const HGrTexture t[4] = {w->reflection, w->colorTexture, w->pattern, w->noise[noiseLayer]};
            const int32_t transforms[4] = {1, -1, 0, 2};
            return Layers(4, t, transforms);
        }
        case 2: {
            const HGrTexture t[5] = {w->perturbation, w->reflection, w->colorTexture, w->perturbation,
                                     w->pattern};
            const int32_t transforms[5] = {2, 1, -1, 2, 0};
            return Layers(5, t, transforms);
        }
        case 3:
        case 4: {
            // Techniques 3 and 4 have two routes to the same set of textures: a material put
            // together from the programs, or a stored material image for devices without this
            // capability.
            if (DeviceCaps() & CAP_SHADER_MATERIALS) {
                // Programs in the order the built-in pixel programs sample: perturbation,
                // reflection, fresnel, pattern, then the glint.
                const HGrTexture t[5] = {w->perturbation, w->reflection, w->fresnel, w->pattern, w->specular};
                // The glint's set takes texture transform 3 (its lookup centred on the sun's
                // mirrored point) over the view-space position.
                const uint32_t count = technique == 4 ? 5 : 4;
                const uint32_t flags[5] = {0, 0, 0, 0, GLINT_TRANSFORM_FLAG}, blend = 0;
                const int32_t arrays[5] = {0, 0, 0, 0, -1}, transforms[5] = {-1, -1, -1, -1, 3};
                // Program 0 is the vertex program shared by both techniques, 1 the pixel program
                // of technique 3 and 2 that of technique 4.
                HGrMaterialProgram pixel = w->programs[technique == 4 ? 2 : 1];
                return GrMaterialCreateShader(1, &pixel, &w->programs[0], &count, t, flags, arrays,
                                              transforms, &blend, 0, SORT);
            }
            uint32_t bytes = 0;
            const uint8_t* image = MapWaterMaterialImage(technique, &bytes);
            if (!image)
                return nullptr;
            const HGrTexture t[5] = {w->perturbation, w->reflection, w->fresnel, w->pattern, w->specular};
            // The image's glint set reads its first texture transform: the model's transform 3.
            const uint32_t glint = 3;
            return technique == 4 ? GrMaterialCreateFromData(bytes, image, 5, t, 1, &glint, 0)
                                  : GrMaterialCreateFromData(bytes, image, 4, t, 0, nullptr, 0);
        }
        default:
            AssertFailed("No valid case for switch variable 'm_technique'", __FILE__, __LINE__);
    }
}

void BuildGeometry(CMapWater* w) {
    // 1 + 16 x 24 = 385 vertices, few enough for 16-bit indices. The indices are 3 x 23 for the
    // fan plus 6 x 23 x 15 for the bands between rings, 2139 in all. The loops below must write
    // exactly that many.
    const uint32_t vertexCount = 1 + RINGS * RING_VERTICES;
    const uint32_t segments = RING_VERTICES - 1;
    const uint32_t indexCount = 3 * segments + 6 * segments * (RINGS - 1);
    // Both arrays pass to the geoset through its two ownership flags, so this function does not
    // free them.
    float* v = static_cast<float*>(MemAlloc(vertexCount * 6 * sizeof(float), 0, __FILE__, __LINE__));
    uint16_t* index = static_cast<uint16_t*>(MemAlloc(indexCount * sizeof(uint16_t), 0, __FILE__, __LINE__));
    auto put = [&](uint32_t i, float x, float y) {
        // The normal points to negative z, which is up in the map.
        const float vertex[6] = {x, y, 0.0f, 0.0f, 0.0f, -1.0f};
        memcpy(v + 6 * i, vertex, sizeof vertex);
    };
    put(0, 0.0f, 0.0f);
    for (uint32_t r = 0; r < RINGS; ++r) {
        // Squaring f packs the rings close around the centre and spreads them outwards: ring 1
        // lies at 1/225 of the radius, ring 14 at about 0.87 and ring 15 at the full radius.
        const float f = float(r) / float(RINGS - 1);
        const float radius = f * f * w->radius;
        for (uint32_t i = 0; i < RING_VERTICES; ++i) {
            // Dividing by the segments and not by the vertices puts the last vertex at a full
            // turn, on top of the first. The index loops therefore need no wrap back to the start
            // of a ring.
            const float a = WATER_TWO_PI * float(i) / float(segments);
            put(1 + r * RING_VERTICES + i, cosf(a) * radius, sinf(a) * radius);
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        index[n++] = 0;
        index[n++] = uint16_t(1 + i);
        index[n++] = uint16_t(2 + i);
    }
    for (uint32_t r = 0; r + 1 < RINGS; ++r)
        for (uint32_t i = 0; i < segments; ++i) {
            // a and b lie on the inner ring, c and d right outside them. The first quad is 1, 2,
            // 25, 26, and the last one ends at vertex 384, the final one in the buffer.
            const uint16_t a = uint16_t(1 + r * RING_VERTICES + i), b = uint16_t(a + 1);
            const uint16_t c = uint16_t(a + RING_VERTICES), d = uint16_t(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            memcpy(index + n, quad, sizeof quad);
            n += 6;
        }
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GEOMETRY_FVF, v, indexCount, index,
                                      GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    WaterClose(w->model);
    w->model = GrModelCreate(1, &geoset, &w->material[0], nullptr, nullptr);
    GrModelSetRenderGroup(w->model, 7);
    WaterClose(geoset);
}

// Creates every texture a technique might want, tries techniques from the wanted one downwards,
// then closes what the chosen one does not use. The object must be new or fresh from DropBuilt, as
// the assertions on null textures demand.
void Build(CMapWater* w, uint32_t wanted) {
    ++w->builds;
    // Modification is enabled because FrameState later copies new colours into this same texture.
    w->colorTexture = GrTextureCreateColorEx(w->currentColor, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!w->fresnel);
    w->fresnel = MakeFresnel();
    for (uint32_t layer = 0; layer < MAP_WATER_NOISE_TEXTURES; ++layer) {
        if (w->noise[layer])
            AssertFailed("!m_textureNoise[layer]", __FILE__, __LINE__);
        w->noise[layer] = FromFileOr(w->noiseNames[layer], 0xff808080u);
    }
    ASSERT(!w->pattern);
    w->pattern = FromFileOr(w->patternName, 0xff000000u);
    ASSERT(!w->perturbation);
    // The generated ripples stand in only when no file is named. A named file that fails to load
    // gives flat grey instead.
    w->perturbation = w->perturbationName && w->perturbationName[0]
                          ? FromFileOr(w->perturbationName, 0xff808080u)
                          : MakePerturbation();
    SizeReflection(w);
    ASSERT(!w->specular);
    w->specular = MakeSpecular();
    // Programs do not depend on the screen or the technique, so they are made on the first build
    // and kept until MapWaterFree.
    if (!w->programs[0]) {
        w->programs[0] = MapProgramCreate(MAP_PROGRAM_WATER_VS);
        w->programs[1] = MapProgramCreate(MAP_PROGRAM_WATER3_PS);
        w->programs[2] = MapProgramCreate(MAP_PROGRAM_WATER4_PS);
    }
    if (!w->constAbsorption) {
        w->constAbsorption = GrMaterialConstantGetId("waterAbsorption");
        w->constFresnel = GrMaterialConstantGetId("waterFresnel");
        w->constPattern = GrMaterialConstantGetId("waterPattern");
        w->constSpecularColor = GrMaterialConstantGetId("waterSpecularColor");
    }

    const uint32_t caps = DeviceCaps();
    // The entries are cleared on the object and not for this build alone. DropBuilt leaves them
    // cleared, so a technique refused here is not tried again by a later build.
    if (!(caps & CAP_PASSES))
        for (uint32_t t = 1; t <= 4; ++t)
            w->allowed[t] = 0;
    if (!(caps & CAP_PIXEL_SHADERS) || !(caps & CAP_VERTEX_SHADERS))
        w->allowed[3] = w->allowed[4] = 0;

    uint32_t taken = 0;
    // The test comes before the decrement, so the unsigned counter visits the wanted technique
    // first and 0 last without wrapping: wanted 4 gives 4, 3, 2, 1, 0.
    for (uint32_t t = wanted + 1; t-- > 0;) {
        if (!w->allowed[t])
            continue;
        // A screen without size has no reflection target: such techniques wait for one (the next
        // update asks again) rather than being refused.
        if (NeedsReflection(t) && !w->reflection)
            continue;
        HGrMaterial m = MakeMaterial(w, t, 0);
        // A material that was created can still be turned down by the device, so it is kept only
        // after validation. Without a device there is nothing to ask.
        if (m && (!GrDeviceIsCreated() || GrDeviceValidateMaterial(nullptr, m))) {
            w->material[0] = m;
            taken = t;
            break;
        }
        // Technique 0 is never struck off, since it is the last resort of every later build.
        WaterClose(m);
        if (t)
            w->allowed[t] = 0;
    }
    // When every candidate failed, technique 0 is used without validation, because the model
    // created below needs some material.
    if (!w->material[0])
        w->material[0] = MakeMaterial(w, 0, 0);
    // This may be lower than the wanted technique. MapWaterUpdate compares the two and relies on
    // the cleared entries to avoid rebuilding every frame.
    w->technique = taken;
    // Technique 1 animates by switching materials, one for each noise texture. Slot 0 was filled
    // by the loop above, so this starts at 1.
    if (taken == 1)
        for (uint32_t layer = 1; layer < MAP_WATER_NOISE_TEXTURES; ++layer)
            w->material[layer] = MakeMaterial(w, 1, layer);
    w->noiseLayer = 0;

    // Closing waits until the choice is final, because a lower technique may need a texture that a
    // higher one did not: technique 3 skips the colour texture, technique 2 reads it.
    if (!NeedsReflection(taken))
        CloseTexture(&w->reflection);
    if (!NeedsColor(taken))
        CloseTexture(&w->colorTexture);
    if (taken != 1)
        for (HGrTexture& t : w->noise)
            CloseTexture(&t);
    if (!NeedsPerturbation(taken))
        CloseTexture(&w->perturbation);
    if (!NeedsFresnel(taken))
        CloseTexture(&w->fresnel);
    if (taken != 4)
        CloseTexture(&w->specular);
    // This comes last because the model is created around the first material.
    BuildGeometry(w);
}

// Plane layers: from the view-space position back to the world, then the layer's offset and scale.
void SetTextureTransform(HGrModel model, uint32_t index, const Vec2* offset, float scale) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    if (offset) {
        const Vec3 t = {offset->x, offset->y, 0.0f};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &t);
    }
    // The scales come from the map's records: 0 or a negative value is theirs to choose, so the
    // unchecked per-axis form is used.
    const Vec3 s = {scale, scale, 1.0f};
    GrTransformScale(GR_TRANSFORM_TEXTURE, &s);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    // The model takes the matrix from the top of the stack, so this has to happen before the pop,
    // which restores what the caller had there.
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// For matrices that already start from view space, such as the screen and glint lookups; no
// inverse view is multiplied in here.
void SetTextureMatrix(HGrModel model, uint32_t index, const GrMatrix& m) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoad(GR_TRANSFORM_TEXTURE, &m);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// The projection's rows of x, y and w (an orthographic projection has w = 1).
void ProjectionRows(float rows[3][4]) {
    const GrMatrix& p = *GrTransformGet(GR_TRANSFORM_PROJECTION);
    memcpy(rows, p.m, sizeof p.m);
    // The stored third row serves as w only for a perspective projection. Replacing it by 0, 0, 0,
    // 1 lets callers divide by w in both cases.
    if (p.flags & GR_MATRIX_ORTHO) {
        const float one[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        memcpy(rows[2], one, sizeof one);
    }
}

// Unpacks alpha, red, green and blue from the high byte down into red, green, blue, alpha between
// 0 and 1: 0x80ff0000 becomes 1, 0, 0 and about 0.502.
void ColorConstant(uint32_t id, uint32_t color) {
    const float v[4] = {float((color >> 16) & 0xff) / 255.0f, float((color >> 8) & 0xff) / 255.0f,
                        float(color & 0xff) / 255.0f, float(color >> 24) / 255.0f};
    GrDeviceSetConstant(nullptr, id, v);
}

// Puts this frame's height, colour, scrolls and constants on a model that Build has already made.
// It reads the current projection and view, so the camera must be set before the update.
void FrameState(CMapWater* w, float elapsed, const Vec3& focus, const Vec3& sunDir, const uint8_t sunColor[3],
                const MapWaterParams& p) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const Vec3 lift = {0.0f, 0.0f, w->surface};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
    GrModelSetTransform(w->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetColor(w->model, p.color1);
    // With both colours fully transparent there is nothing to see. Returning here also leaves the
    // scrolls and the noise phase standing until the water shows again.
    if (!(p.color0 >> 24) && !(p.color1 >> 24)) {
        w->drawn = 0;
        return;
    }
    w->drawn = 1;
    const uint32_t t = w->technique;
    MapWaterGlobals& g = s_water;

    g.patternOffset.x += p.dirX * elapsed * 0.01f * p.values[5];
    g.patternOffset.y += p.dirY * elapsed * 0.01f * p.values[5];
    SetTextureTransform(w->model, 0, &g.patternOffset, p.values[4] * 0.00025f);
    if (NeedsReflection(t))
        SetTextureMatrix(w->model, 1, MapWaterScreenLookup());
    if (NeedsPerturbation(t)) {
        // The ripples run against the pattern's direction and with twice its factor, 0.02 against
        // 0.01, so the two layers slide across each other.
        g.perturbationOffset.x -= p.dirX * elapsed * 0.02f * p.values[3];
        g.perturbationOffset.y -= p.dirY * elapsed * 0.02f * p.values[3];
        SetTextureTransform(w->model, 2, &g.perturbationOffset, p.values[1] * 0.0005f);
        GrTransformPush(GR_TRANSFORM_BUMP_ENV);
        GrTransformIdentity(GR_TRANSFORM_BUMP_ENV);
        const Vec3 strength = {p.values[2] * 0.04f, p.values[2] * 0.04f, 1.0f};
        GrTransformScale(GR_TRANSFORM_BUMP_ENV, &strength);
        // The bump matrix goes to different slots by technique: slot 2 for technique 2, slots 0
        // and 1 for technique 3, and slot 3 as well for technique 4, which adds the glint.
        if (t == 2) {
            GrModelSetBumpEnvTransform(w->model, 2);
        } else {
            GrModelSetBumpEnvTransform(w->model, 1);
            GrModelSetBumpEnvTransform(w->model, 0);
            if (t == 4)
                GrModelSetBumpEnvTransform(w->model, 3);
        }
        GrTransformPop(GR_TRANSFORM_BUMP_ENV, 1);
    } else if (t == 1) {
        // The noise gets no offset, since its movement comes from changing the texture at the end
        // of this function.
        SetTextureTransform(w->model, 2, nullptr, p.values[1] * 0.001f);
    }
    if (t == 4) {
        // The sun's point beyond the water, mirrored under the surface, is where the glint sits.
        Vec3 sun = {focus.x - p.radius * sunDir.x, focus.y - p.radius * sunDir.y,
                    focus.z - p.radius * sunDir.z};
        // Mirrors the height about the surface: with the surface at -50, a point at -1000 lands at
        // 900, both 950 away from it.
        sun.z = 2.0f * w->surface - sun.z;
        // The default values[8] of 0.5 gives scale 1, and 0.25 gives 2, which shrinks the glint to
        // half. Zero would divide by zero, so it takes scale 1.
        const float scale = p.values[8] != 0.0f ? 1.0f / (2.0f * p.values[8]) : 1.0f;
        SetTextureMatrix(w->model, 3, MapWaterGlintLookup(sun, scale));
    }
    if (NeedsColor(t)) {
        const uint32_t color = ClampAlpha(p.color0);
        // The clamped colours are compared, so a change of alpha from 254 to 255 copies nothing.
        if (color != w->currentColor) {
            HGrTexture fresh = GrTextureCreateColor(color);
            // The colour is copied into the existing texture because the material refers to that
            // one. A new texture in its place would mean building the material again.
            GrTextureCopy(w->colorTexture, GrPoint{0, 0}, fresh, 0);
            GrTextureClose(fresh);
            w->currentColor = color;
        }
    }
    if ((t == 3 || t == 4) && GrDeviceIsCreated()) {
        ColorConstant(w->constAbsorption, ClampAlpha(p.color0));
        ColorConstant(w->constPattern, ClampAlpha(p.color1));
        const float fresnel[4] = {p.values[6], p.values[6], p.values[6], p.values[6]};
        GrDeviceSetConstant(nullptr, w->constFresnel, fresnel);
        if (t == 4) {
            const float s = p.values[7];
            // The sun's bytes are read from last to first, as they are stored blue, green, red
            // while the constant starts with red.
            const float specular[4] = {s * float(sunColor[2]) / 255.0f, s * float(sunColor[1]) / 255.0f,
                                       s * float(sunColor[0]) / 255.0f, 1.0f};
            GrDeviceSetConstant(nullptr, w->constSpecularColor, specular);
        }
    }
    if (t == 1 && p.values[1] != 0.0f) {
        // The phase passes through all 32 textures in 3 units of time. From 31.5, a step of 0.1
        // adds about 1.07, and the wrap leaves about 0.57, which is layer 0 again.
        g.noisePhase = fmodf(g.noisePhase + elapsed * 32.0f / 3.0f, 32.0f);
        const uint32_t layer = uint32_t(floorf(g.noisePhase)) & 31;
        // The material is set only when the layer changes. Build resets the layer to 0 while the
        // phase runs on, so the first frame after a rebuild moves straight to the right texture.
        if (layer != w->noiseLayer) {
            if (!w->material[layer])
                AssertFailed("m_material[layer]", __FILE__, __LINE__);
            GrModelSetSubmodelMaterial(w->model, 0, w->material[layer]);
            w->noiseLayer = layer;
        }
    }
}

// Turns an empty name into null, so the stored names have a single form for no file. The caller
// keeps its own string.
char16_t* CopyName(const char16_t* name) {
    return name && name[0] ? StrDup(name) : nullptr;
}

}  // namespace

// Takes a view-space position to the screen's texture coordinates, still to be divided by the
// third row. After the division the left edge is u = 0, the right edge u = 1 and the top edge v =
// 0.
GrMatrix MapWaterScreenLookup() {
    float proj[3][4];
    ProjectionRows(proj);
    GrMatrix m = {};
    for (uint32_t c = 0; c < 4; ++c) {
        // Half of the w row is added before the division and so becomes a plain 0.5 after it: u =
        // 0.5 + 0.5 x / w. The minus sign on the y row flips it, as v grows downwards.
        m.m[0][c] = 0.5f * proj[0][c] + 0.5f * proj[2][c];
        m.m[1][c] = -0.5f * proj[1][c] + 0.5f * proj[2][c];
        m.m[2][c] = proj[2][c];
    }
    m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR;
    return m;
}

// The same mapping as MapWaterScreenLookup for a single world point, with the division done here.
// Points off the screen still succeed, with results outside 0 to 1.
bool MapWaterProjectToScreen(const Vec3& point, float out[2]) {
    float proj[3][4];
    ProjectionRows(proj);
    Vec3 v;
    GrMatrixTransformPoint(*GrTransformGet(GR_TRANSFORM_VIEW), &v, point);
    float clip[3];
    for (uint32_t r = 0; r < 3; ++r)
        clip[r] = proj[r][0] * v.x + proj[r][1] * v.y + proj[r][2] * v.z + proj[r][3];
    // Written as a negated test so that a w that is not a number fails as well as one at or behind
    // the eye. The output is left untouched then, and the caller must supply its own values.
    if (!(clip[2] > 0.0f))
        return false;
    out[0] = 0.5f + 0.5f * clip[0] / clip[2];
    out[1] = 0.5f - 0.5f * clip[1] / clip[2];
    return true;
}

// Changes the screen lookup so that the given point falls on the middle of the glint texture: the
// result is scale x (u - centre) + 0.5. With scale 2 and centre 0.25, u = 0.25 gives 0.5 and u =
// 0.5 gives 1.
GrMatrix MapWaterGlintLookup(const Vec3& point, float scale) {
    float centre[2];
    GrMatrix m = MapWaterScreenLookup();
    // Behind the eye the glint is nowhere on the screen: put its centre far off.
    if (!MapWaterProjectToScreen(point, centre))
        centre[0] = centre[1] = 1.0e4f;
    for (uint32_t c = 0; c < 4; ++c) {
        const float w = m.m[2][c];
        // A multiple of the w row turns into a constant shift once the lookup is divided by w. Row
        // 2 itself must stay unchanged, as both shifts and the division depend on it.
        m.m[0][c] = scale * m.m[0][c] + (0.5f - scale * centre[0]) * w;
        m.m[1][c] = scale * m.m[1][c] + (0.5f - scale * centre[1]) * w;
    }
    return m;
}

MapWaterGlobals& MapWaterState() {
    return s_water;
}

const MapWaterParams& MapWaterGetDefaultParams() {
    // values[6] is 0.5 and values[7] is 0, so the defaults ask for technique 3. The direction is a
    // diagonal of length 1.
    static const MapWaterParams s_default = {
        0.0f, 28072.0f, {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}, 0.707107f, 0.707107f, 0xc080b0d0u, 0x60808080u};
    return s_default;
}

// Answers 1 to 4 only; technique 0 is reached solely as a fallback in Build. A positive values[6]
// decides first, and values[2] counts only when it is not positive.
uint32_t MapWaterWantedTechnique(const MapWaterParams& p) {
    if (p.values[6] > 0.0f)
        return p.values[7] != 0.0f ? 4 : 3;
    return p.values[2] > 0.0f ? 2 : 1;
}

// Falls off with the eighth power, 255 / (1 + i / width)^8. Over a width of 256, column 0 gives
// 255, column 128 gives 9 and column 255 gives 1.
uint8_t MapWaterFresnelTexel(uint32_t i, uint32_t width) {
    const float f = 1.0f + float(i) / float(width);
    const float f2 = f * f, f4 = f2 * f2;
    return uint8_t(floorf(255.0f / (f4 * f4)));
}

void MapWaterPerturbationTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height, uint32_t level,
                               int8_t out[2]) {
    // Each smaller level is flatter by a quarter, so distant water calms down: level 2 keeps
    // 0.5625 of the strength.
    const float e = powf(0.75f, float(level));
    const float u = float(column) / float(width) - 0.5f, v = float(row) / float(height) - 0.5f;
    const float a = (0.85f * v - u) * 80.0f, b = (v + u) * 55.0f;
    const float c = (v + u) * 140.0f, d = (0.85f * u - v) * 150.0f;
    // Four crossing waves are summed. Their amplitudes add up to at most 2 x 32 + 2 x 24 = 112,
    // which fits a signed byte.
    out[0] = int8_t(lroundf(32.0f * e * (cosf(b) + cosf(a)) + 24.0f * e * (cosf(c) + cosf(d))));
    out[1] = int8_t(lroundf(32.0f * e * (sinf(b) + sinf(a)) + 24.0f * e * (sinf(c) + sinf(d))));
}

uint8_t MapWaterSpecularTexel(uint32_t column, uint32_t row, uint32_t width, uint32_t height) {
    const float u = float(column) / float(width) - 0.5f, v = float(row) / float(height) - 0.5f;
    const float r = sqrtf(u * u + v * v);
    // Brightness is the eighth power of this factor: 255 at the centre, about 109 at distance 0.06
    // and 0 after rounding down at 0.3. The corners lie beyond 0.6 and make the factor negative,
    // but the even power keeps the value tiny and positive.
    const float f = 1.0f - r / 0.6f;
    const float f2 = f * f, f4 = f2 * f2;
    float value = 255.0f * f4 * f4;
    value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
    return uint8_t(floorf(value));
}

void MapWaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality, uint32_t videoMemory,
                            uint32_t* outWidth, uint32_t* outHeight) {
    *outWidth = *outHeight = 0;
    // Rejects sizes for which HighestBit would be 0, as the subtraction for quality 0 would then
    // shift by a wrapped count. The zero results tell callers that there is no target.
    if (width < 2 || height < 2)
        return;
    if (videoMemory < 0x4000000u)
        quality = 0;
    uint32_t w, h;
    switch (quality) {
        case 0:
            // Quality 0 takes half of the largest power of two that fits: an 800 x 600 screen
            // gives 256 x 256, and 1920 x 1080 gives 512 x 256 after the caps.
            w = 1u << (HighestBit(width) - 1);
            h = 1u << (HighestBit(height) - 1);
            w = w < 512 ? w : 512;
            h = h < 256 ? h : 256;
            break;
        default:
            // Any other quality takes the full power of two, so 800 x 600 gives 512 x 512 and 1920
            // x 1080 gives 1024 x 512.
            w = 1u << HighestBit(width);
            h = 1u << HighestBit(height);
            w = w < 1024 ? w : 1024;
            h = h < 512 ? h : 512;
            break;
    }
    // The target is never taller than wide nor wider than eight times its height: 256 x 512
    // becomes 256 x 256, and 1024 x 64 becomes 512 x 64.
    if (w < h)
        h = w;
    else if (w > 8 * h)
        w = 8 * h;
    *outWidth = w;
    *outHeight = h;
}

CMapWater* MapWaterCreate() {
    return new CMapWater;
}

// Reads a 4-byte version and one quality byte, then the noise names as strings laid end to end. No
// data means quality 1, while a short chunk or another version keeps the object's own default. Bad
// input costs settings or textures but still returns an object.
CMapWater* MapWaterLoad(uint32_t bytes, const void* data, const char16_t* names, uint32_t nameChars) {
    CMapWater* w = MapWaterCreate();
    if (!bytes) {
        w->reflectQuality = 1;
    } else if (bytes >= 5) {
        uint32_t version;
        memcpy(&version, data, 4);
        if (version == 1)
            w->reflectQuality = static_cast<const uint8_t*>(data)[4] ? 1 : 0;
    }
    // Names up to the list's bound or its end (an empty name); a missing one gets the grey colour
    // texture. Nothing past the end is read: the map's dependency lists carry no bound of their own.
    uint32_t pos = 0, missing = 0;
    bool ended = !names;
    for (uint32_t layer = 0; layer < MAP_WATER_NOISE_TEXTURES; ++layer) {
        const char16_t* name = nullptr;
        if (!ended && pos < nameChars) {
            uint32_t end = pos;
            while (end < nameChars && names[end])
                ++end;
            // A name counts only if its terminator lies inside the bound. An empty or cut-off name
            // ends the list for good, so every later layer counts as missing.
            if (end < nameChars && end > pos)
                name = names + pos;
            else
                ended = true;
            pos = end + 1;
        }
        if (name)
            w->noiseNames[layer] = StrDup(name);
        else
            ++missing;
    }
    // Having no list at all is not an error and stays silent, though all layers turn grey then
    // too.
    if (missing && names)
        LogMsg(LOG_ERROR, "Water: %u of %u noise texture names are missing; using a grey texture.", missing,
               MAP_WATER_NOISE_TEXTURES);
    return w;
}

// Frees what DropBuilt leaves alone, the programs and the copied names, after the built parts.
// Null is accepted.
void MapWaterFree(CMapWater* w) {
    if (!w)
        return;
    DropBuilt(w);
    for (HGrMaterialProgram program : w->programs)
        WaterClose(program);
    for (char16_t*& name : w->noiseNames)
        MemFree(name);
    MemFree(w->patternName);
    MemFree(w->perturbationName);
    delete w;
}

// The new file is read at the next MapWaterUpdate, not here. Until that update there is no model,
// and MapWaterAddRenderModel must not be called.
void MapWaterSetPatternFile(CMapWater* w, const char16_t* name) {
    MemFree(w->patternName);
    w->patternName = CopyName(name);
    DropBuilt(w);
}

void MapWaterSetPerturbationFile(CMapWater* w, const char16_t* name) {
    MemFree(w->perturbationName);
    w->perturbationName = CopyName(name);
    DropBuilt(w);
}

void MapWaterSetReflectQuality(CMapWater* w, uint32_t quality) {
    if (quality > 1)
        AssertFailed("No valid case for switch variable 'm_reflectQuality'", __FILE__, __LINE__);
    // Setting the same quality again keeps the built textures, so callers may repeat it freely.
    if (quality != w->reflectQuality) {
        w->reflectQuality = quality;
        DropBuilt(w);
    }
}

// Runs once per frame, before the reflection pass and before the model is added: it moves the
// waves, rebuilds what no longer fits and then sets the frame's state. The flag asks for a
// reflection pass, and is set only if the technique uses one, color0 is not fully transparent and
// color1 is not fully opaque.
void MapWaterUpdate(CMapWater* w, float elapsed, const Vec3& focus, const Vec3& sunDir,
                    const uint8_t sunColor[3], const MapWaterParams& p, uint32_t* flag) {
    float s = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        s_water.phase[i] += WAVE_SPEED[i] * elapsed;
        if (s_water.phase[i] >= WATER_TWO_PI)
            s_water.phase[i] -= WATER_TWO_PI;
        s += WAVE_WEIGHT[i] * sinf(s_water.phase[i]);
    }
    // Heights grow towards negative z, so the level is subtracted: level 100 rests at z = -100,
    // and values[0] = 10 keeps the waves within 30 of it.
    w->surface = 2.0f * s * p.values[0] - p.level;

    const uint32_t wanted = MapWaterWantedTechnique(p);
    // What was built while the screen had no size stays until it has one: building again could
    // only take the same technique.
    const bool waitsForScreen = w->model && NeedsReflection(wanted) && !w->reflection && !ScreenHasSize(w);
    // Checking the allowed entry stops a rebuild on every frame when the device refused the wanted
    // technique and a lower one is in use. The radius is baked into the disc's vertices, so a new
    // one always rebuilds.
    if ((wanted != w->technique && w->allowed[wanted] && !waitsForScreen) || p.radius != w->radius) {
        DropBuilt(w);
        w->radius = p.radius;
    }
    if (w->model) {
        // SizeReflection is asked only for a technique that uses the target, as it would otherwise
        // create one that nothing reads.
        if (NeedsReflection(w->technique) && SizeReflection(w)) {
            // The materials name the old target: build them again around the new one.
            DropBuilt(w);
            Build(w, wanted);
        }
    } else {
        Build(w, wanted);
    }
    FrameState(w, elapsed, focus, sunDir, sunColor, p);
    *flag = NeedsReflection(w->technique) && (p.color0 >> 24) != 0 && (p.color1 >> 24) != 255 ? 1 : 0;
}

// Draws the given models into the reflection target, using the surface height of the last
// MapWaterUpdate. Target and clip planes are set back at the end, so that later drawing goes to
// the screen uncut.
void MapWaterRenderReflection(CMapWater* w, MapModelList* models) {
    if (!w->reflection)
        return;
    GrDeviceSetRenderTarget(nullptr, w->reflection, true, nullptr);
    // Keeps points with z up to surface + 1, that is, everything above the water and one unit
    // below it, so the picture does not break off right at the waterline.
    const float plane[1][4] = {{0.0f, 0.0f, -1.0f, w->surface + 1.0f}};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    GrDeviceClear(nullptr, 2, 0);
    GrDeviceRender(nullptr, models->Count(), models->Ptr(), 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

void MapWaterAddRenderModel(CMapWater* w, MapModelList* models) {
    // The model exists only between a MapWaterUpdate and the next change of file or quality, so an
    // update has to come first in each frame.
    if (!w->model)
        AssertFailed("m_model", __FILE__, __LINE__);
    if (w->drawn)
        models->Add(w->model);
}

float MapWaterGetSurface(CMapWater* w) {
    return w->surface;
}

// Gives the stored material for techniques 3 and 4, which MakeMaterial falls back on. For any
// other technique the result is null with a size of 0.
const uint8_t* MapWaterMaterialImage(uint32_t technique, uint32_t* bytes) {
    *bytes = 0;
    if (technique == 3 || technique == 4)
        return MapMaterialData(technique == 3 ? MAP_MATERIAL_WATER3 : MAP_MATERIAL_WATER4, bytes);
    return nullptr;
}
