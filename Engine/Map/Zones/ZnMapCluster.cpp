// The batches of the finest ground cover: one record per 4 x 4 block of level-0 cells, the shared
// atlas that packs every level-0 variant's texture into blocks of power-of-two classes, the fade
// of a whole block with distance, the light texture's placement and the wave phase that every
// batch's vertex program reads.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/MapMaterials.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Zones/ZnInt.h"

#include <cmath>
#include <cstring>

namespace {

// Turns ground cover props into combined models that share one texture atlas. ZnClusterSetup packs
// the variants' textures with ZnAtlasPack and fills m.clusterTextures, the table a prop's
// clusterTexture indexes. ZnClusterBuild then makes one block's model, taking placement data from
// ZnClusterFillRecord and a material from ZnClusterMaterial, which records its choice in the
// cluster's flags. Fade and light placement work on that finished cluster, and ZnClusterRelease
// closes models, geosets and atlas. Setup has to come before the first build, because a build
// without an atlas makes no model.
constexpr uint32_t ZN_ATLAS_CLASSES = 17;

bool ZnPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// The class is the sum of both exponents less 6, so each step doubles the area: 8 x 8 is class 0,
// 16 x 8 is 1, 16 x 16 is 2 and 512 x 512 is 12. Higher classes hold no texture and exist only as
// blocks to split.
uint32_t ZnAtlasClass(const ZnSize& size) {
    // Sizes the classes cannot hold (and sizes that are no power of two) take the smallest block.
    if (size.width < 8 || size.width > 512 || size.height < 8 || size.height > 512 ||
        size.width < size.height || size.width > 2 * size.height || !ZnPowerOfTwo(size.width) ||
        !ZnPowerOfTwo(size.height))
        return 0;
    return MathHighBitPos(size.width) + MathHighBitPos(size.height) - 6;
}

}  // namespace

// Counts upwards how many blocks each class needs, then splits one root block downwards and hands
// out positions in the order of sizes. Three 8 x 8 textures and one 16 x 16 give g = 3, 2, 2, 1, 1
// and so on, so the root is class 3. The large texture lands at (16, 0), the small ones at (0, 0),
// (8, 0) and (0, 8).
ZnSize ZnAtlasPack(uint32_t count, const ZnSize* sizes, ZnPoint* positions) {
    uint32_t c[ZN_ATLAS_CLASSES] = {}, g[ZN_ATLAS_CLASSES] = {};
    for (uint32_t i = 0; i < count; ++i)
        ++c[ZnAtlasClass(sizes[i])];
    g[0] = c[0];
    // A block splits into two of the class below, so the need from below is halved and rounded up:
    // an odd block still costs a whole parent.
    for (uint32_t k = 1; k < ZN_ATLAS_CLASSES; ++k)
        g[k] = c[k] + (g[k - 1] + 1) / 2;
    // More than one block in the top class would need a second root. The positions are still
    // written, so the caller reads defined values.
    if (g[ZN_ATLAS_CLASSES - 1] >= 2) {
        LogMsgW(LOG_ERROR, u"Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = ZnPoint{0, 0};
        return ZnTextureClassSize(ZN_ATLAS_CLASSES - 1);
    }
    uint32_t a = ZN_ATLAS_CLASSES - 1;
    // Step down while one block of the next smaller class holds everything. If a texture of class
    // a existed besides that block, g[a] would be 2, so none is lost by the step.
    while (a > 1 && g[a - 1] == 1)
        --a;
    // Blocks of the current class, split from the class above; the first ones become parents of
    // the next class, the rest take this class's textures in index order.
    TArray<ZnPoint> blocks, next;
    blocks.Add(ZnPoint{0, 0});
    for (uint32_t k = a + 1; k-- > 0;) {
        // Splitting this many yields at least the g[k - 1] blocks the next class needs, which is
        // why the assertion below holds on each level.
        const uint32_t parents = k ? (g[k - 1] + 1) / 2 : 0;
        ASSERT(parents + c[k] <= blocks.Count());
        uint32_t leaf = parents;
        for (uint32_t i = 0; i < count && c[k]; ++i)
            if (ZnAtlasClass(sizes[i]) == k)
                positions[i] = blocks[leaf++];
        if (!k)
            break;
        const ZnSize size = ZnTextureClassSize(k);
        next.Clear();
        for (uint32_t p = 0; p < parents; ++p) {
            const ZnPoint at = blocks[p];
            next.Add(at);
            // A block twice as wide as high splits into left and right halves, a square one into
            // lower and upper halves.
            next.Add((k & 1) ? ZnPoint{at.x + size.width / 2, at.y} : ZnPoint{at.x, at.y + size.height / 2});
        }
        blocks.Clear();
        for (const ZnPoint& p : next)
            blocks.Add(p);
    }
    return ZnTextureClassSize(a);
}

// The fade takes the last 768 units before far. Detail 1 gives reach 20 + 3 = 23, far 2208 and
// near 1440; at distance 1632 a quarter of the band is passed and alpha is about 191. Detail 2
// gives far 7968.
uint8_t ZnClusterFadeAlpha(uint32_t detail, float distSq) {
    const int32_t reach = int32_t(detail * (detail < 2 ? 1920u : 3840u) / 96u + 3u);
    const float far = 96.0f * float(reach), near = far - 768.0f;
    if (distSq > far * far)
        return 0;
    // With detail 0, far is 288 and near is -480, whose square is the larger one, so this test
    // takes all remaining distances and the block cuts off without fading.
    if (distSq <= near * near)
        return 255;
    float d = distSq;
    MathFastSqrt(&d);
    const float alpha = 255.0f * (1.0f - (d - near) / (far - near));
    // The root is a fast approximation and can fall slightly outside the band, so the value is
    // clamped before it is narrowed to a byte.
    return alpha <= 0.0f ? 0 : uint8_t(MathRoundToUnsigned(alpha > 255.0f ? 255.0f : alpha));
}

// cluster->alpha mirrors the colour last given to the model, which lets the early return skip the
// model call. ZnClusterBuild resets both to full together; setting one without the other would
// leave a stale fade.
void ZnClusterFade(CZones* zones, ZnCluster* cluster) {
    const ZnMap& m = zones->map;
    const float dx = cluster->centreX - m.camera.x, dy = cluster->centreY - m.camera.y;
    const uint8_t alpha = ZnClusterFadeAlpha(m.detail, dx * dx + dy * dy);
    if (alpha == cluster->alpha)
        return;
    cluster->alpha = alpha;
    if (cluster->model)
        GrModelSetSubmodelColor(cluster->model, 0, GrColor(uint32_t(alpha) << 24 | 0x00FFFFFFu));
}

// Needs a cluster whose material carries the light texture and whose origin ZnClusterFillRecord
// has set. The shared texture transform is rebuilt from identity, so nothing left in it leaks into
// this model.
void ZnClusterTexturePlacement(ZnCluster* cluster) {
    ASSERT(cluster->flags & CLUSTER_FLAG_MULTITEXTURED);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // 3072 is 32 cells of 96 units, one chunk, and the negative scale makes v fall as y grows.
    const Vec3 scale = {1.0f / 3072.0f, -1.0f / 3072.0f, 1.0f};
    const Vec3 about = {0.0f, 1.0f, 0.0f};
    GrTransformScaleAt(GR_TRANSFORM_TEXTURE, &scale, &about);
    const Vec3 offset = {cluster->texOriginX, cluster->texOriginY, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    if (cluster->model)
        GrModelSetTextureTransform(cluster->model, 0);
}

// Wrapping to one turn keeps the float from losing precision as time adds up: 6.2 plus a step of
// 0.2 becomes about 0.117. The phase advances even when no device can take it.
float ZnClusterAdvanceWave(CZones* zones, float elapsed, float rate) {
    ZnMap& m = zones->map;
    m.wavePhase = float(std::fmod(double(m.wavePhase + elapsed * rate), 6.2831854820251465));
    // The constant reaches the device only once batches exist to read it and a device is open.
    if (m.atlas && GrDeviceGetCurrentId() != DDI_INVALID_ID) {
        if (m.afsConstant < 0)
            m.afsConstant = int32_t(GrMaterialConstantGetId("znAfs"));
        const float afs[4] = {16.0f, 0.2f, 0.0f, m.wavePhase};
        GrDeviceSetConstant(nullptr, uint32_t(m.afsConstant), afs);
    }
    return m.wavePhase;
}

void ZnClusterFillRecord(CZones* zones, const ZnCellRect& block, ZnCluster* cluster) {
    const ZnCellRect& limits = zones->map.windows[0].limits;
    // Half of a block's side, four cells of 96 units, is 192.
    cluster->centreX = 96.0f * float(block.x0) + 192.0f;
    cluster->centreY = 96.0f * float(block.y0) + 192.0f;
    // Snaps to the 32-cell chunk holding the block, counting x up from the low limit and y down
    // from the high one. With limits -64 to 64, x0 = -20 gives 44, masked to 32, so chunkX is -32;
    // y1 = 20 gives chunkY 64 - 32 - 32 = 0.
    const int32_t chunkX = limits.x0 + ((block.x0 - limits.x0) & ~31);
    const int32_t chunkY = limits.y1 - ((limits.y1 - block.y1) & ~31) - 32;
    cluster->texOriginX = -96.0f * float(chunkX);
    cluster->texOriginY = -96.0f * float(chunkY);
    float sum = 0.0f;
    uint32_t count = 0;
    for (int32_t y = block.y0; y < block.y1; ++y)
        for (int32_t x = block.x0; x < block.x1; ++x) {
            uint32_t n;
            ZnProp* records;
            ZnMapGetCell(zones, 0, x, y, &n, &records, nullptr);
            for (uint32_t i = 0; i < n; ++i)
                if (records[i].clusterTexture) {
                    sum += records[i].position.z;
                    ++count;
                }
        }
    // Only props with a cluster texture are averaged; without them the height is 0.
    cluster->meanZ = count ? sum / float(count) : 0.0f;
    cluster->alpha = 255;
}

namespace {

// A quad of 32 x 32 units standing on its lower edge, for a variant whose file has no cluster
// geometry.
HGrGeoset ZnPlaceholderGeoset() {
    struct Vertex {
        float position[3];
        float normal[3];
        float uv[2];
    };
    // The top edge is at z = -32 because the instance rows in ZnClusterBuild negate the geoset's z
    // axis: with up (0, 0, 1) it lands 32 units above the prop.
    static const Vertex s_quad[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                                     {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                                     {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                                     {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    static uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    Vertex vertices[4];
    memcpy(vertices, s_quad, sizeof(vertices));
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), vertices, 6, s_indices,
                          0);
}

// Opaque white in every DXT3 block: alpha all set, both colours white.
HGrTexture ZnPlaceholderTexture(const ZnSize& size) {
    // DXT3 takes 16 bytes for each 4 x 4 block, so 64 x 32 needs 128 blocks, 2048 bytes.
    const uint32_t blocks = (size.width / 4) * (size.height / 4);
    TArray<uint8_t> bits;
    bits.SetCount(blocks * 16);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* block = bits.Ptr() + b * 16;
        memset(block, 0xFF, 12);
        memset(block + 12, 0, 4);
    }
    uint8_t* levels[1] = {bits.Ptr()};
    return GrTextureCreate(levels, GR_FORMAT_DXT3, Coord2u{size.width, size.height}, 1,
                           GR_TEXTURE_NO_MIP_LEVELS);
}

}  // namespace

// A variant's index in names plus one is its index in m.clusterTextures. Entry 0 stays empty,
// because a clusterTexture of 0 marks a prop without one. With no names only that entry is made
// and no atlas is created.
void ZnClusterSetup(CZones* zones) {
    ZnMap& m = zones->map;
    TArray<const char16_t*> names;
    ZnDefCollectClusterNames(zones, true, &names);
    const uint32_t count = names.Count();
    m.clusterTextures.SetCount(count + 1);
    memset(m.clusterTextures.Ptr(), 0, m.clusterTextures.Bytes());
    if (!count)
        return;
    TArray<ZnSize> sizes;
    sizes.SetCount(count);
    ZnModelGetTextureSizes(zones, count, names.Ptr(), sizes.Ptr());
    // The loader leaves a name it cannot use untouched: everything starts empty.
    TArray<HGrGeoset> geosets;
    TArray<uint32_t> texIndex, flags;
    TArray<HGrTexture> textures;
    geosets.SetCount(count);
    texIndex.SetCount(count);
    flags.SetCount(count);
    // Room for up to count textures from the loader and up to count placeholders appended behind
    // them.
    textures.SetCount(2 * count);
    memset(geosets.Ptr(), 0, geosets.Bytes());
    memset(texIndex.Ptr(), 0, texIndex.Bytes());
    memset(flags.Ptr(), 0, flags.Bytes());
    memset(textures.Ptr(), 0, textures.Bytes());
    uint32_t texCount = 0;
    ModelGetClusterInfo(count, names.Ptr(), geosets.Ptr(), texIndex.Ptr(), textures.Ptr(), flags.Ptr(),
                        &texCount);
    ASSERT(texCount <= count);
    for (uint32_t e = 0; e < count; ++e) {
        if (geosets[e])
            continue;
        geosets[e] = ZnPlaceholderGeoset();
        textures[texCount] = ZnPlaceholderTexture(sizes[e]);
        texIndex[e] = texCount++;
        flags[e] = 0;
    }
    TArray<ZnSize> texSizes;
    TArray<ZnPoint> positions;
    texSizes.SetCount(texCount);
    positions.SetCount(texCount);
    // Textures are packed rather than variants, so variants sharing a texture share its place, and
    // the last of them sets its size. A texture no variant uses keeps 8 x 8.
    for (uint32_t t = 0; t < texCount; ++t)
        texSizes[t] = ZnSize{8, 8};
    for (uint32_t e = 0; e < count; ++e) {
        ASSERT(texIndex[e] < texCount);
        texSizes[texIndex[e]] = sizes[e];
    }
    const ZnSize atlas = ZnAtlasPack(texCount, texSizes.Ptr(), positions.Ptr());
    m.atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{atlas.width, atlas.height}, 0, 64);
    for (uint32_t t = 0; t < texCount; ++t) {
        if (!textures[t])
            continue;
        GrTextureCopy(m.atlas, GrPoint{int32_t(positions[t].x), int32_t(positions[t].y)}, textures[t], 0);
        GrTextureClose(textures[t]);
    }
    for (uint32_t e = 0; e < count; ++e) {
        // The rows map coordinates from 0 to 1 into the texture's place: 16 x 16 at (16, 0) in a
        // 32 x 16 atlas gets uRow 0.5, 0, 0.5, so u runs from 0.5 to 1. The table keeps the geoset
        // until ZnClusterRelease.
        ZnClusterTextureRecord& r = m.clusterTextures[e + 1];
        const ZnSize& size = texSizes[texIndex[e]];
        const ZnPoint& at = positions[texIndex[e]];
        r.geoset = geosets[e];
        r.uRow[0] = float(size.width) / float(atlas.width);
        r.uRow[2] = float(at.x) / float(atlas.width);
        r.vRow[1] = float(size.height) / float(atlas.height);
        r.vRow[2] = float(at.y) / float(atlas.height);
        r.flags = flags[e];
    }
}

// Models are closed before the geosets and atlas they were built from. Nulling each handle lets a
// second call find nothing to close.
void ZnClusterRelease(CZones* zones) {
    ZnMap& m = zones->map;
    for (ZnCluster& cluster : m.clusters)
        if (cluster.model) {
            HandleClose(reinterpret_cast<HandleRec*>(cluster.model));
            cluster.model = nullptr;
        }
    for (ZnClusterTextureRecord& r : m.clusterTextures)
        if (r.geoset) {
            HandleClose(reinterpret_cast<HandleRec*>(r.geoset));
            r.geoset = nullptr;
        }
    if (m.atlas) {
        GrTextureClose(m.atlas);
        m.atlas = nullptr;
    }
    m.m_propsInvalid = 1;
}

namespace {

constexpr uint32_t ZN_CAP_PROGRAMS = 0x200;
constexpr uint32_t ZN_CAP_VERTEX_PROGRAMS = 0x2000000;
constexpr uint32_t ZN_CAP_PIXEL_PROGRAMS = 0x8000;

void ZnSetConstant(const char* name, const float (&value)[4]) {
    GrDeviceSetConstant(nullptr, GrMaterialConstantGetId(name), value);
}

void ZnCloseProgram(HGrMaterialProgram program) {
    if (program)
        HandleClose(reinterpret_cast<HandleRec*>(program));
}

// The light map of the terrain chunk holding the block, or null (no terrain, off its grid).
HGrTexture ZnClusterLightTexture(CZones* zones, const ZnCellRect& block) {
    const CTerrain* terrain = zones->pop.terrain;
    const ZnCellRect& limits = zones->map.windows[0].limits;
    // Offsets count from the same corner as the chunk snapping in ZnClusterFillRecord, so light
    // map and texture origin refer to one chunk. 64-bit differences cannot overflow before the
    // range test. The caller closes the returned texture.
    const int64_t x = int64_t(block.x0) - limits.x0, y = int64_t(limits.y1) - block.y1;
    if (!terrain || terrain->type != TERRAIN_TYPE_CLIENT || x < 0 || y < 0 || x >= terrain->dims.x ||
        y >= terrain->dims.y)
        return nullptr;
    return TrnGetChunkLightMap(terrain, uint32_t(x), uint32_t(y), nullptr);
}

}  // namespace

// The light texture's programs where the device takes programs (validated once for the map's
// life), the built-in material files where it takes them only as material data, else the atlas
// alone.
HGrMaterial ZnClusterMaterial(CZones* zones, HGrTexture light, ZnCluster* cluster, bool wantsAnimation) {
    ZnMap& m = zones->map;
    const HGrTexture atlas = m.atlas;
    const uint32_t caps = GrDeviceGetCurrentId() != DDI_INVALID_ID ? GrDeviceGetMetric(nullptr, 19) : 0;
    const bool programs = (caps & ZN_CAP_VERTEX_PROGRAMS) && (caps & ZN_CAP_PIXEL_PROGRAMS);
    const uint8_t animated = wantsAnimation ? CLUSTER_FLAG_ANIMATED : 0;
    if (!(caps & ZN_CAP_PROGRAMS) && programs && light) {
        // The map flag picks the second of two materials, so the enumerators of each pair must
        // stay adjacent.
        const uint32_t variant = (m.mapFlags & 0x20) ? 1 : 0;
        const MapMaterial which = wantsAnimation ? MapMaterial(MAP_MATERIAL_GROUND_ANIM0 + variant)
                                                 : MapMaterial(MAP_MATERIAL_GROUND0 + variant);
        uint32_t bytes = 0;
        const uint8_t* data = MapMaterialData(which, &bytes);
        const HGrTexture textures[2] = {light, atlas};
        const uint32_t transform = 0;
        const HGrMaterial material = GrMaterialCreateFromData(bytes, data, 2, textures, 1, &transform, 0);
        if (material) {
            cluster->flags |= uint8_t(CLUSTER_FLAG_MULTITEXTURED | animated);
            return material;
        }
    } else if (m.materialState && light && programs) {
        const HGrMaterialProgram pixel = MapProgramCreate(MAP_PROGRAM_GROUND_PS);
        const HGrMaterialProgram vertex = wantsAnimation ? MapProgramCreate(MAP_PROGRAM_GROUND_VS) : nullptr;
        const HGrTexture textures[2] = {light, atlas};
        const uint32_t count = 2, texFlags[2] = {0, 0}, blend = 0;
        const int32_t transforms[2] = {0, -1};
        HGrMaterial material = GrMaterialCreateShader(1, &pixel, &vertex, &count, textures, texFlags, nullptr,
                                                      transforms, &blend, 0x810080, 10);
        ZnCloseProgram(pixel);
        ZnCloseProgram(vertex);
        // The vertex handle is already closed and is only compared with null: without that program
        // the batch must not be marked animated.
        const uint8_t flags = uint8_t(CLUSTER_FLAG_MULTITEXTURED | (vertex ? animated : 0));
        // materialState carries the validation result between calls: bit 0 means still to be
        // validated, bit 1 means passed. After a pass, later materials return here at once. A
        // failure clears both bits, and once the state is 0 later blocks skip this branch and use
        // the atlas alone.
        if (material && !(m.materialState & 1)) {
            cluster->flags |= flags;
            return material;
        }
        if (material) {
            m.materialState &= ~1u;
            if (GrDeviceValidateMaterial(nullptr, material)) {
                m.materialState |= 2;
                cluster->flags |= flags;
                // These are device constants, not part of the material, so they are set once after
                // validation; ZnClusterAdvanceWave later overwrites znAfs with the moving phase.
                ZnSetConstant("znConst1", {6.2831855f, -3.1415927f, 1.0f, -0.5f});
                ZnSetConstant("znConst2", {-2.5239851e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f});
                ZnSetConstant("znConst3", {0.15915494f, 0.25f, 0.001f, 0.0f});
                ZnSetConstant("znAfs", {0.0f, 0.0f, 0.0f, 0.0f});
                return material;
            }
            HandleClose(reinterpret_cast<HandleRec*>(material));
            m.materialState &= ~2u;
        }
    }
    cluster->flags &= uint8_t(~CLUSTER_FLAG_MULTITEXTURED);
    const uint32_t op = 7, texFlags = 18;
    return GrMaterialCreate(1, &atlas, &op, &texFlags, nullptr, nullptr, 0x10080, 10);
}

// Rebuilds from scratch, so it can be repeated for the same cluster. An early return leaves a
// filled record with a null model, which ZnClusterFade accepts. The light texture's transform is
// left to ZnClusterTexturePlacement.
void ZnClusterBuild(CZones* zones, const ZnCellRect& block, ZnCluster* cluster) {
    ZnMap& m = zones->map;
    if (cluster->model) {
        HandleClose(reinterpret_cast<HandleRec*>(cluster->model));
        cluster->model = nullptr;
    }
    ZnClusterFillRecord(zones, block, cluster);
    cluster->flags = 0;
    if (!m.atlas)
        return;
    TArray<HGrGeoset> geosets;
    // Rows of four (world) and three (texture) floats, one row per instance.
    TArray<float> rowX, rowY, rowZ, texX, texY;
    uint32_t wanted = 0;
    for (int32_t y = block.y0; y < block.y1; ++y)
        for (int32_t x = block.x0; x < block.x1; ++x) {
            uint32_t n;
            ZnProp* records;
            ZnMapGetCell(zones, 0, x, y, &n, &records, nullptr);
            for (uint32_t i = 0; i < n; ++i) {
                const ZnProp& p = records[i];
                // An index past the records names no texture of this map: nothing to draw.
                if (!p.clusterTexture || p.clusterTexture >= m.clusterTextures.Count())
                    continue;
                const ZnClusterTextureRecord& r = m.clusterTextures[p.clusterTexture];
                if (!r.geoset)
                    continue;
                const Vec3& f = p.forward;
                const Vec3& u = p.up;
                // The third axis is forward x up: (0, 1, 0) and (0, 0, 1) give (1, 0, 0). Negating
                // the first and third columns below turns the geoset half round its y axis, so its
                // negative z points up.
                const Vec3 a = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
                geosets.Add(r.geoset);
                float* rx = rowX.New(4);
                float* ry = rowY.New(4);
                float* rz = rowZ.New(4);
                const float xr[4] = {-a.x, a.y, -a.z, p.position.x}, yr[4] = {-f.x, f.y, -f.z, p.position.y},
                            zr[4] = {-u.x, u.y, -u.z, p.position.z};
                memcpy(rx, xr, sizeof(xr));
                memcpy(ry, yr, sizeof(yr));
                memcpy(rz, zr, sizeof(zr));
                const float tu[3] = {r.uRow[0], 0.0f, r.uRow[2]}, tv[3] = {0.0f, r.vRow[1], r.vRow[2]};
                memcpy(texX.New(3), tu, sizeof(tu));
                memcpy(texY.New(3), tv, sizeof(tv));
                wanted |= r.flags;
            }
        }
    if (!geosets.Count())
        return;
    const HGrTexture light = ZnClusterLightTexture(zones, block);
    const HGrMaterial material = ZnClusterMaterial(zones, light, cluster, (wanted & 1) != 0);
    if (light)
        GrTextureClose(light);
    if (!material)
        return;
    cluster->alpha = 255;
    using Row4 = const float(*)[4];
    using Row3 = const float(*)[3];
    // The flags have to be final here, since the last argument depends on whether
    // ZnClusterMaterial really chose animation.
    cluster->model = GrModelCreateCombined(
        geosets.Count(), geosets.Ptr(), material, Row4(rowX.Ptr()), Row4(rowY.Ptr()), Row4(rowZ.Ptr()),
        Row3(texX.Ptr()), Row3(texY.Ptr()), (cluster->flags & CLUSTER_FLAG_ANIMATED) ? 288 : 0);
    // Only the local reference ends here, so the model has to hold its own.
    HandleClose(reinterpret_cast<HandleRec*>(material));
    if (!cluster->model)
        return;
    GrModelSetSubmodelColor(cluster->model, 0, GrColor(0xFFFFFFFFu));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrModelSetRenderGroup(cluster->model, 8);
}
