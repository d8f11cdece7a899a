/*
 * Draws the world map as a stack of layers: parchment, streamed chunks, satellite tiles, frontier
 * ribbons, paper, clouds, footprints and an edge fade, with the quest marker in a pass of its own.
 * The constructor builds the models, Update moves the clouds, chunks and markers along, and Render
 * sets each model's colour and draws them. RenderMarker uses the marker choice and alpha that
 * Render stored, so it has to come after it. Rectangles passed in have y growing downwards, while
 * the models live in view space with y turned over. Missing art gives a null model, which Render
 * skips.
 */
#include "Game/Ui/Game/Map/GmMapView.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Game/AgentView/AvFootprint.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace GmMapViewDetail {

constexpr float VIEW_CHUNK = float(GM_MAP_CHUNK_SIZE);
constexpr uint32_t VIEW_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t VIEW_QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t VIEW_CHUNK_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
constexpr uint32_t VIEW_SATELLITE_TEXTURE_FLAGS = 0x170;
constexpr uint32_t VIEW_CHUNK_TEXTURE_FLAGS = 0x21;  // the texture takes the decoded pixels
constexpr uint32_t VIEW_COPY_KEEP_COLOR = 4;
constexpr uint32_t VIEW_MARKER_GROUP = 6;
constexpr float VIEW_MARKER_SIZE = 24.0f;

// One source serves all views, and it is called again each time chunk geometry or satellite alpha
// is built, so those always use the current explored data.
GmMapExplored (*s_gmMapViewExplored)() = GmMapExploredCurrent;
GmMapTrailSource s_gmMapViewTrail = AvGetTrailGrid;
constexpr uint32_t VIEW_FOOTPRINT_SORT = 15;
constexpr float VIEW_FOOTPRINT_SIZE = 8.0f;
// Four vertices a footprint, and 16-bit indices.
constexpr uint32_t VIEW_FOOTPRINTS_MAX = 0x10000 / 4;

// Takes geosets, materials, models and dynasets alike, and callers hand it null for things that
// were never made. Textures are closed with GrTextureClose instead, behind a null check.
void ViewClose(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

// Used as a temporary: the path array lives until the end of the full expression, long enough for
// the call it is passed to, but the pointer can't be kept.
struct ViewArchivePath {
    explicit ViewArchivePath(uint32_t fileId) { MakeArchiveFilePath(fileId, path); }
    char16_t path[3];
};

// A file that is there, as a texture; null for one the archive lacks (a missing texture would
// never become ready and hold up every material that uses it).
HGrTexture ViewTextureFromFile(const char16_t* path) {
    if (!path || !ArchiveFileExistsPath(nullptr, path))
        return nullptr;
    return GrTextureCreateFromFile(path, 0);
}
HGrTexture ViewTextureFromId(uint32_t fileId) {
    HGrTexture texture = ViewTextureFromFile(ViewArchivePath(fileId).path);
    if (!texture)
        LogMsg(1, "GmMapView: art file %u is missing; its layer is left out", fileId);
    return texture;
}

// Takes at most two layers, since TRANSFORMS has two entries. The textures stay the caller's to
// close, whether or not a material comes back.
HGrMaterial ViewLayerMaterial(uint32_t layers, const HGrTexture* textures, const uint32_t* ops,
                              const uint32_t* args, uint32_t sort) {
    static constexpr int32_t TRANSFORMS[2] = {0, 1};
    // A layer whose art is missing leaves its model out rather than drawing something else.
    for (uint32_t i = 0; i < layers; ++i)
        if (!textures[i])
            return nullptr;
    return GrMaterialCreate(layers, textures, ops, args, nullptr, TRANSFORMS, VIEW_MATERIAL_FLAGS, sort);
}

// One textured quad over a view-space rectangle; (u0, v0) at its upper-left corner.
HGrGeoset ViewQuadGeoset(const Rect& q, const Rect& uv) {
    // Vertices run upper left, upper right, lower left, lower right. View space has y upwards, so
    // y1 is the upper edge and pairs with the v value of the upper corner.
    float v[4][5] = {{q.x0, q.y1, 0, uv.x0, uv.y0},
                     {q.x1, q.y1, 0, uv.x1, uv.y0},
                     {q.x0, q.y0, 0, uv.x0, uv.y1},
                     {q.x1, q.y0, 0, uv.x1, uv.y1}};
    // Both triangles, 0-3-2 and 0-1-3, turn the same way round; changing one order alone would
    // flip its facing.
    uint16_t index[6] = {0, 3, 2, 0, 1, 3};
    return GrGeosetCreate(4, VIEW_QUAD_FVF, &v[0][0], 6, index, 0);
}

void ViewSetIdentity(HGrModel model) {
    // The model takes its matrix from the top of the stack, so an identity is pushed for the call
    // and the caller's matrix comes back with the pop.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void ViewSetTextureTransform(HGrModel model, uint32_t index, const Vec3& offset, const Vec3& scale) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrModelSetTextureTransform(model, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Takes over the material and closes it on every path, so callers can pass a fresh one straight
// in. A null material gives a null model.
HGrModel ViewQuadModel(const Rect& q, const Rect& uv, HGrMaterial material) {
    const HGrGeoset geoset = ViewQuadGeoset(q, uv);
    const HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    ViewClose(geoset);
    ViewClose(material);
    if (model)
        ViewSetIdentity(model);
    return model;
}

// One submodel per tile, each with its own one-layer material.
HGrModel ViewTileModel(const Rect& r, uint32_t cx, uint32_t cy, uint32_t texels, uint32_t overlap,
                       const std::vector<HGrTexture>& textures) {
    std::vector<GmMapTile> tiles(size_t(cx) * cy);
    const uint32_t count =
        GmMapTileLayout(r, cx, cy, texels, texels, overlap, tiles.data(), uint32_t(tiles.size()));
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    const uint32_t op = 7, arg = 0x19A;
    for (uint32_t i = 0; i < count && i < textures.size(); ++i) {
        const HGrGeoset g = ViewQuadGeoset(tiles[i].quad, tiles[i].uv);
        const HGrMaterial m = ViewLayerMaterial(1, &textures[i], &op, &arg, 0);
        // A tile that lacks its geoset or material is dropped whole. Pushing one without the other
        // would shift the two arrays against each other, and GrModelCreate pairs them by index.
        if (!g || !m) {
            ViewClose(g);
            ViewClose(m);
            continue;
        }
        geosets.push_back(g);
        materials.push_back(m);
    }
    const HGrModel model = geosets.empty() ? nullptr
                                           : GrModelCreate(uint32_t(geosets.size()), geosets.data(),
                                                           materials.data(), nullptr, nullptr);
    for (HGrGeoset g : geosets)
        ViewClose(g);
    for (HGrMaterial m : materials)
        ViewClose(m);
    if (model)
        ViewSetIdentity(model);
    return model;
}

// Fades by alpha alone: 0x80 gives 0x80FFFFFF.
GrColor ViewWhite(uint8_t alpha) {
    return GrColor(alpha) << 24 | 0xFFFFFF;
}
// Scales the colour along with the alpha: 0x80 gives 0x80808080.
GrColor ViewAllBytes(uint8_t value) {
    return GrColor(value) * 0x01010101u;
}

}  // namespace GmMapViewDetail

using namespace GmMapViewDetail;

GmMapExplored GmMapViewExplored() {
    return s_gmMapViewExplored();
}

void GmMapViewSetExploredSource(GmMapExplored (*source)()) {
    s_gmMapViewExplored = source ? source : GmMapExploredCurrent;
}

void GmMapViewSetTrailSource(GmMapTrailSource source) {
    s_gmMapViewTrail = source ? source : AvGetTrailGrid;
}

// Chunk files come from the archive by the names of the world-map grid, decode through the image
// readers and draw with the two-stage material: the chunk's picture faded by the explored values
// through the detail texture.
class GmMapView::Loader : public GmMapChunkLoader {
public:
    // The probe is a one-layer material over the detail texture, made only so that Ready can ask
    // whether that texture has loaded. Without the detail art there is no probe, and Ready goes by
    // the chunk file alone.
    explicit Loader(uint32_t world) : m_world(world) {
        m_detail = ViewTextureFromId(GM_MAP_FILE_DETAIL);
        if (m_detail) {
            const uint32_t op = 7, arg = 0x19A;
            m_detailProbe = ViewLayerMaterial(1, &m_detail, &op, &arg, 0);
        }
    }
    ~Loader() override {
        ViewClose(m_detailProbe);
        if (m_detail)
            GrTextureClose(m_detail);
    }
    // Handles travel through the chunk table as 64-bit numbers, with 0 for none. A chunk without a
    // file in the archive returns 0 here.
    uint64_t Open(uint32_t x, uint32_t y) override {
        const ConstFileName name = ConstWorldMapGetChunkFile(m_world, {x, y});
        if (!name || !ArchiveFileExistsPath(nullptr, name))
            return 0;
        return reinterpret_cast<uint64_t>(FileOpen(name, FILE_OPEN_READ, nullptr));
    }
    bool Ready(uint64_t file) override {
        // The detail texture is part of every chunk's material, and a material is only judged
        // once it is ready.
        if (m_detailProbe && !GrMaterialIsReady(m_detailProbe))
            return false;
        return FileIsReady(File(file));
    }
    // The file's bytes are freed as soon as the image is decoded, but the file itself stays open
    // until Close. The decoded pixels are not freed here because the texture takes them over.
    uint64_t Decode(uint64_t file) override {
        uint32_t bytes = 0;
        void* data = FileReadAll(File(file), &bytes);
        if (!data)
            return 0;
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {0, 0};
        const bool ok = GrImageLoad(bytes, data, &bits, nullptr, &format, &dims, &levels);
        FileFreeData(File(file), data);
        if (!ok || !bits) {
            LogMsg(1, "GmMapView: chunk image does not decode");
            return 0;
        }
        return reinterpret_cast<uint64_t>(
            GrTextureCreate(bits, format, dims, levels, VIEW_CHUNK_TEXTURE_FLAGS));
    }
    // Builds a material just for the device's answer and closes it again. The texture stays open,
    // still to be used by MakeModel or ended by ReleaseTexture.
    bool ValidateMaterial(uint64_t texture) override {
        const HGrMaterial material = ChunkMaterial(texture);
        const bool ok = material && GrDeviceValidateMaterial(nullptr, material);
        ViewClose(material);
        return ok;
    }
    uint64_t MakeModel(uint64_t texture, uint32_t x, uint32_t y) override {
        const HGrMaterial material = ChunkMaterial(texture);
        // The texture is given up here even when the material or model fails, so it must not be
        // released again after this call.
        GrTextureClose(reinterpret_cast<HGrTexture>(texture));
        if (!material)
            return 0;
        const HGrGeoset geoset = ChunkGeoset(x, y);
        const HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
        ViewClose(geoset);
        ViewClose(material);
        if (model)
            ViewSetIdentity(model);
        return reinterpret_cast<uint64_t>(model);
    }
    void Close(uint64_t file) override { HandleClose(File(file)); }
    void ReleaseTexture(uint64_t texture) override { GrTextureClose(reinterpret_cast<HGrTexture>(texture)); }
    void ReleaseModel(uint64_t model) override { ViewClose(reinterpret_cast<HGrModel>(model)); }

    // Reads the explored values at the time of the call. MakeModel uses it for new chunks and
    // RefreshExplored for chunks already loaded.
    HGrGeoset ChunkGeoset(uint32_t x, uint32_t y) const {
        TArray<GmMapChunkVertex> vertices;
        TArray<uint16_t> indices;
        GmMapChunkGeoset(s_gmMapViewExplored(), x, y, &vertices, &indices);
        return GrGeosetCreate(vertices.Count(), VIEW_CHUNK_FVF, vertices.Ptr(), indices.Count(),
                              indices.Ptr(), 0);
    }

private:
    static HFile File(uint64_t file) { return reinterpret_cast<HFile>(file); }
    // The chunk's picture is the first texture and the detail texture the second, matching the two
    // texture coordinate sets in VIEW_CHUNK_FVF.
    HGrMaterial ChunkMaterial(uint64_t texture) const {
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t argBits[2] = {9, 0x202};
        const HGrTexture textures[2] = {reinterpret_cast<HGrTexture>(texture), m_detail};
        const uint32_t colorOps[2] = {0, 0}, alphaOps[2] = {0x10, 0xD};
        const uint32_t texFlags[2] = {0x180, 0x180};
        const int32_t texArray[2] = {0, 1}, texTransform[2] = {-1, -1};
        return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argBits, textures, colorOps, alphaOps,
                                      texFlags, texArray, texTransform, VIEW_MATERIAL_FLAGS, 0);
    }

    uint32_t m_world;
    HGrTexture m_detail = nullptr;
    HGrMaterial m_detailProbe = nullptr;
};

GmMapView::GmMapView(uint32_t world, uint32_t flags) : m_world(world), m_flags(flags) {
    const ConstWorld* row = ConstWorldGetData(world);
    m_chunkCX = std::max(row->chunkCX, 1u), m_chunkCY = std::max(row->chunkCY, 1u);
    m_parchmentCX = std::max(row->parchmentCX, 1u), m_parchmentCY = std::max(row->parchmentCY, 1u);
    // The counts are raised to at least 1 because some of them are divisors below.
    m_satelliteCX = std::max(row->satelliteCX, 1u), m_satelliteCY = std::max(row->satelliteCY, 1u);
    // Gives 64 satellite texels for each chunk along x: a world 16 chunks wide with 4 satellite
    // tiles across has tiles of 256 texels.
    m_satelliteSize = m_chunkCX * 64 / m_satelliteCX;
    // The world row's words are the rectangle's corners; view space turns y over.
    m_worldRect = {float(row->x), -float(row->height), float(row->width), -float(row->y)};
    // Remembers the rectangle from the world row. SetWorldRect replaces only m_worldRect, and
    // BuildEdgeFade works out the fade width from the two together.
    m_rowWorldRect = m_worldRect;
    m_covered = m_worldRect;

    m_loader = std::make_unique<Loader>(world);
    // The table gets a plain pointer to the loader, so the loader has to exist first and be
    // destroyed last.
    m_chunks = std::make_unique<GmMapChunkTable>(m_loader.get(), m_chunkCX, m_chunkCY);

    // The map hangs below the origin in view space: x runs from 0 to the right and y from 0 down
    // to minus the height.
    const Rect all = {0, -float(m_chunkCY) * VIEW_CHUNK, float(m_chunkCX) * VIEW_CHUNK, 0};
    // v ends at height over width, so the texture isn't stretched on a map that isn't square: 8 by
    // 4 chunks give a v range of 0 to 0.5.
    const Rect uvAll = {0, 0, 1, float(m_chunkCY) / float(m_chunkCX)};
    if (flags & GM_MAP_VIEW_CLOUDS) {
        HGrTexture a[2] = {ViewTextureFromId(GM_MAP_FILE_CLOUD_A1), ViewTextureFromId(GM_MAP_FILE_CLOUD_A2)};
        const uint32_t ops[2] = {7, 7}, args[2] = {0xE1A, 0xE1A};
        m_cloudA = ViewQuadModel(all, uvAll, ViewLayerMaterial(2, a, ops, args, 0));
        HGrTexture b = ViewTextureFromId(GM_MAP_FILE_CLOUD_B);
        const uint32_t opB = 15;
        m_cloudB = ViewQuadModel(all, uvAll, ViewLayerMaterial(1, &b, &opB, args, 0));
        for (HGrTexture t : {a[0], a[1], b})
            if (t)
                GrTextureClose(t);
    }
    {
        HGrTexture paper = ViewTextureFromId(GM_MAP_FILE_PAPER);
        const uint32_t op = 15, arg = 0xE1A;
        m_paper = ViewQuadModel(all, uvAll, ViewLayerMaterial(1, &paper, &op, &arg, 0));
        if (paper)
            GrTextureClose(paper);
        // Derived from the shorter side. Where that is the width, one unit of texture coordinate
        // covers 192 units of map.
        const float s = float(std::min(m_chunkCX, m_chunkCY)) * VIEW_CHUNK / 192.0f;
        if (m_paper)
            ViewSetTextureTransform(m_paper, 0, {0, 0, 0}, {s, s, s});
    }
    BuildEdgeFade();

    std::vector<HGrTexture> parchment;
    for (uint32_t y = 0; y < m_parchmentCY; ++y)
        for (uint32_t x = 0; x < m_parchmentCX; ++x) {
            HGrTexture t = ViewTextureFromFile(ConstWorldMapGetParchmentFile(world, {x, y}));
            // ViewLayerMaterial refuses a null texture and the tile would drop out, so a missing
            // parchment is replaced by opaque black.
            parchment.push_back(t ? t : GrTextureCreateColor(0xFF000000));
        }
    m_parchment = ViewTileModel(all, m_parchmentCX, m_parchmentCY, GM_MAP_CHUNK_SIZE, 1, parchment);
    for (HGrTexture t : parchment)
        if (t)
            GrTextureClose(t);

    std::vector<HGrTexture> satellite;
    for (uint32_t y = 0; y < m_satelliteCY; ++y)
        for (uint32_t x = 0; x < m_satelliteCX; ++x) {
            // Each tile gets a texture of its own instead of using the file's directly, because
            // UpdateSatelliteAlpha writes new alpha into it as the map is explored.
            HGrTexture tile = GrTextureCreateEmpty(GR_FORMAT_DXT3, {m_satelliteSize, m_satelliteSize}, 1,
                                                   VIEW_SATELLITE_TEXTURE_FLAGS);
            if (HGrTexture file = ViewTextureFromFile(ConstWorldMapGetSatelliteFile(world, {x, y}))) {
                if (tile)
                    GrTextureCopy(tile, {0, 0}, file, 0);
                GrTextureClose(file);
            }
            // Added even when null, so that the index y * m_satelliteCX + x still finds the right
            // tile.
            m_satelliteTextures.Add(tile);
            satellite.push_back(tile);
        }
    const uint32_t whole[4] = {0, 0, m_satelliteCX * m_satelliteSize, m_satelliteCY * m_satelliteSize};
    // Runs after the loop because the patches look their tiles up in m_satelliteTextures; the
    // range covers all texels of the map.
    UpdateSatelliteAlpha(whole);
    m_satellite = ViewTileModel(all, m_satelliteCX, m_satelliteCY, m_satelliteSize, 0, satellite);

    m_frontier = std::make_unique<GmMapFrontier>();
    m_frontier->SetUpForWorld(world);
    // The materials have to exist before the models, since BuildFrontierModels skips a faction
    // that has none. They are kept for later rebuilds.
    MakeFrontierMaterials();
    BuildFrontierModels();

    MakeFootprints();
    HGrTexture markers = ViewTextureFromId(GM_MAP_FILE_QUEST_MARKERS);
    for (HGrModel& model : m_markerModels) {
        const uint32_t op = 7, arg = 0x99A;
        // A unit quad centred on the origin, which RenderMarker scales to size and turns about its
        // middle.
        model = ViewQuadModel({-0.5f, -0.5f, 0.5f, 0.5f}, {0, 0, 1, 1},
                              ViewLayerMaterial(1, &markers, &op, &arg, 0));
        if (model) {
            // Markers start hidden; PlaceMarkerModels shows one when its point is finite.
            GrModelSetVisible(model, 0);
            GrModelSetRenderGroup(model, VIEW_MARKER_GROUP);
            ViewSetTextureTransform(model, 0, {0, 0, 0}, {1, 1, 1});
        }
    }
    if (markers)
        GrTextureClose(markers);
    // Gives the clouds their scale and starting offset before the first Render, without moving the
    // clock.
    Update(0);
}

GmMapView::~GmMapView() {
    // The chunk table goes first, while the loader it points to is still alive to release its
    // files, textures and models.
    m_chunks.reset();
    ReleaseFrontierModels();
    for (HGrMaterial m : m_frontierMaterials)
        ViewClose(m);
    for (HGrModel m : {m_cloudA, m_cloudB, m_paper, m_edgeFade, m_parchment, m_satellite, m_markerModels[0],
                       m_markerModels[1], m_footprintModel})
        ViewClose(m);
    ViewClose(m_footprintSet);
    for (HGrTexture t : m_satelliteTextures)
        if (t)
            GrTextureClose(t);
}

// Four bands of the fade width just inside the inner rectangle, fading from the opaque end of the
// ramp to its clear end, and the frame between the covered bounds and the inner rectangle, opaque.
void GmMapView::BuildEdgeFade() {
    // Called again whenever the world rectangle or the covered bounds change. The old model is
    // dropped first, so if anything fails the fade is simply left out.
    ViewClose(m_edgeFade);
    m_edgeFade = nullptr;
    uint8_t ramp[GM_MAP_EDGE_RAMP * GM_MAP_EDGE_RAMP];
    GmMapEdgeFadeRamp(ramp);
    uint8_t* levels[1] = {ramp};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_L_8, {GM_MAP_EDGE_RAMP, GM_MAP_EDGE_RAMP}, 1, 0);
    const Rect in = GmMapEdgeFadeInner(m_worldRect, m_parchmentCX, m_parchmentCY);
    const float width = GmMapEdgeFadeWidth(m_worldRect, m_rowWorldRect);
    const Rect band = {in.x0 + width, in.y0 + width, in.x1 - width, in.y1 - width};
    const Rect& c = m_covered;
    // Both ends sit on texel centres, half a texel in from the border, so filtering doesn't blend
    // across the texture's edge. A ramp of 32 texels would give 1/64 and 63/64.
    const float opaque = 0.5f / GM_MAP_EDGE_RAMP, clear = 1.0f - 0.5f / GM_MAP_EDGE_RAMP, u = 0.5f;
    auto corners = [](const Rect& r, float out[4][2]) {
        const float p[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
        memcpy(out, p, sizeof(p));
    };
    float rc[4][4][2];  // covered, inner (frame), inner (bands), band's inner edge
    corners(c, rc[0]);
    corners(in, rc[1]);
    corners(in, rc[2]);
    corners(band, rc[3]);
    float v[16][5];
    // Sets 0 and 1 bound the frame, sets 2 and 3 the bands. Only set 3 takes the clear end of the
    // ramp, so the fade happens entirely inside the bands.
    for (uint32_t set = 0; set < 4; ++set)
        for (uint32_t k = 0; k < 4; ++k) {
            float* p = v[set * 4 + k];
            p[0] = rc[set][k][0], p[1] = rc[set][k][1], p[2] = 0;
            p[3] = u, p[4] = set == 3 ? clear : opaque;
        }
    uint16_t index[48];
    uint32_t n = 0;
    // Each side adds two triangles of frame and two of band, 12 indices, which fills all 48 in
    // four turns. The last side wraps round to corner 0: k = 3 gives 3, 0, 4, 3, 4, 7 for the
    // frame and 11, 8, 12, 11, 12, 15 for the band.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t k1 = uint16_t((k + 1) % 4);
        const uint16_t frame[6] = {uint16_t(k),    k1, uint16_t(4 + k1), uint16_t(k), uint16_t(4 + k1),
                                   uint16_t(4 + k)};
        const uint16_t bands[6] = {uint16_t(8 + k), uint16_t(8 + k1),  uint16_t(12 + k1),
                                   uint16_t(8 + k), uint16_t(12 + k1), uint16_t(12 + k)};
        memcpy(index + n, frame, sizeof(frame));
        memcpy(index + n + 6, bands, sizeof(bands));
        n += 12;
    }
    const HGrGeoset geoset = GrGeosetCreate(16, VIEW_QUAD_FVF, &v[0][0], n, index, 0);
    const uint32_t op = 15, arg = 0x9A;
    HGrMaterial material = texture ? ViewLayerMaterial(1, &texture, &op, &arg, 15) : nullptr;
    if (texture)
        GrTextureClose(texture);
    if (geoset && material)
        m_edgeFade = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ViewClose(geoset);
    ViewClose(material);
    if (m_edgeFade)
        ViewSetIdentity(m_edgeFade);
}

// Takes a texel range as x0, y0, x1, y1 over the whole satellite picture. Each patch of new alpha
// is wrapped in a short-lived texture and copied into the tile it belongs to.
void GmMapView::UpdateSatelliteAlpha(const uint32_t texels[4]) {
    GmMapSatelliteUpdateAlpha(
        s_gmMapViewExplored(), m_satelliteCX, m_satelliteCY, m_satelliteSize, texels,
        [this](const GmMapSatellitePatch& p) {
            // Row order, as in the constructor: with 4 tiles across, tile x 1, y 2 is number 9.
            const uint32_t tile = p.tileY * m_satelliteCX + p.tileX;
            if (tile >= m_satelliteTextures.Count() || !m_satelliteTextures[tile])
                return;
            uint8_t* levels[1] = {const_cast<uint8_t*>(p.blocks)};
            HGrTexture patch = GrTextureCreate(levels, GR_FORMAT_DXT3, {p.width, p.height}, 1, 0);
            if (!patch)
                return;
            // DXT3 stores a block's alpha apart from its colour, so the copy can replace the alpha
            // and keep the satellite art already there.
            GrTextureCopy(m_satelliteTextures[tile], {int32_t(p.originX), int32_t(p.originY)}, patch,
                          VIEW_COPY_KEEP_COLOR);
            GrTextureClose(patch);
        });
}

void GmMapView::Update(float elapsed) {
    m_clock += elapsed;
    m_chunks->Update(elapsed);
    if ((m_flags & GM_MAP_VIEW_CLOUDS) && m_cloudA && m_cloudB) {
        const float s = float(std::min(m_chunkCX, m_chunkCY)) * VIEW_CHUNK / 6144.0f;
        // The offset comes from the total clock and not from a running sum: at a clock of 100 it
        // is -1 and 1. The second layer of cloud A moves at half that rate and at 1.5 times the
        // scale, so the two layers slide over each other.
        const Vec3 drift = {-0.01f * m_clock, 0.01f * m_clock, 0};
        ViewSetTextureTransform(m_cloudA, 0, drift, {s, s, s});
        ViewSetTextureTransform(m_cloudB, 0, drift, {3 * s, 3 * s, 3 * s});
        ViewSetTextureTransform(m_cloudA, 1, {-0.005f * m_clock, 0.005f * m_clock, 0},
                                {1.5f * s, 1.5f * s, 1.5f * s});
    }
    m_markers.Update(elapsed);
}

// The trail's sprites share one dynaset, rewritten whenever the player steps into another cell of
// the grid; a sprite art the archive lacks leaves the trail out.
void GmMapView::MakeFootprints() {
    HGrTexture sprite = ViewTextureFromId(GM_MAP_FILE_FOOTPRINT);
    const uint32_t op = 7, arg = 0x192;
    const HGrMaterial material = ViewLayerMaterial(1, &sprite, &op, &arg, VIEW_FOOTPRINT_SORT);
    if (sprite)
        GrTextureClose(sprite);
    m_footprintSet = material ? GrDynasetCreate(VIEW_QUAD_FVF, 0) : nullptr;
    // The model draws from the dynaset in place of a fixed geoset, so RefreshFootprints can
    // rewrite the sprites without making a new model.
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(m_footprintSet);
    m_footprintModel = m_footprintSet ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    ViewClose(material);
    if (!m_footprintModel)
        return;
    GrModelSetRenderGroup(m_footprintModel, VIEW_MARKER_GROUP);
    ViewSetIdentity(m_footprintModel);
}

void GmMapView::RefreshFootprints() {
    uint32_t columns = 0, rows = 0;
    const uint16_t* grid = s_gmMapViewTrail(&columns, &rows);
    if (!grid || !columns || !rows) {
        m_footprintPoints.Clear();
        // No real cell has this number, so the trail is rebuilt as soon as a grid is available
        // again.
        m_footprintCell[0] = m_footprintCell[1] = UINT32_MAX;
        return;
    }
    uint32_t cell[2];
    GmMapFootprintCell(m_markers.player, m_mapRect, columns, rows, cell);
    // The sprites are rebuilt only when the player's cell changes; grid values that change while
    // the player stays in one cell show up at the next step into another.
    if (cell[0] == m_footprintCell[0] && cell[1] == m_footprintCell[1])
        return;
    m_footprintCell[0] = cell[0], m_footprintCell[1] = cell[1];
    m_footprintPoints.Clear();
    // A grid value of zero means no footprint there. The limit of 16384 sprites keeps the highest
    // vertex number at 65535, the most a 16-bit index can hold.
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns && m_footprintPoints.Count() < VIEW_FOOTPRINTS_MAX; ++c)
            if (const uint16_t value = grid[r * columns + c])
                m_footprintPoints.Add(GmMapFootprintPoint(m_mapRect, c, r, value));
    const uint32_t count = m_footprintPoints.Count();
    // With no points the old vertices may stay in the dynaset, because Render checks the point
    // count before adding the model.
    if (!m_footprintSet || !count)
        return;
    auto* vertices = static_cast<float*>(GrDynasetLockVertices(m_footprintSet, count * 4));
    if (!vertices)
        return;
    TArray<uint16_t> indices(count * 6);
    const float half = VIEW_FOOTPRINT_SIZE / 2;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec2& p = m_footprintPoints[i];
        const float quad[4][5] = {{p.x - half, -p.y + half, 0, 0, 0},
                                  {p.x + half, -p.y + half, 0, 1, 0},
                                  {p.x - half, -p.y - half, 0, 0, 1},
                                  {p.x + half, -p.y - half, 0, 1, 1}};
        // Four vertices of five floats make 20 floats for each sprite.
        memcpy(vertices + i * 20, quad, sizeof(quad));
        // Sprite 2 starts at vertex 8 and so gets the indices 8, 11, 10, 8, 9, 11.
        const uint16_t first = uint16_t(i * 4);
        for (uint16_t k : {0, 3, 2, 0, 1, 3})
            indices.Add(uint16_t(first + k));
    }
    // The bounds passed cover the whole map and not just the sprites, so they hold for any trail.
    GrDynasetUnlockVertices(m_footprintSet, {0, -float(m_chunkCY) * VIEW_CHUNK, 0},
                            {float(m_chunkCX) * VIEW_CHUNK, 0, 0});
    GrDynasetSetIndices(m_footprintSet, indices.Count(), indices.Ptr());
}

void GmMapView::Render() {
    const Rect& v = m_viewRect;
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    // Written as a negated test so that a NaN size is turned away along with an empty one.
    if (!(w > 0) || !(h > 0))
        return;
    if (m_trail)
        RefreshFootprints();
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Moves the lower left corner of the view to the origin of the projection. For a view with y
    // from 100 to 300, map y 300 is -300 in view space and lands at 0, and map y 100 lands at 200,
    // the height.
    const Vec3 offset = {-v.x0, v.y1, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const GrRect ortho = {0, 0, w, h};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, 1);

    const float a = m_transparency, z = m_amount;
    const GmMapRenderAlphas alphas = GmMapGetRenderAlphas(a, z, m_markers.ArrowShown());
    m_renderList.Clear();
    // Each entry is the index in m_renderList where a group begins. The chunks form a group of
    // their own, so they are drawn after the parchment and before everything above them.
    m_groupStarts.Clear();
    m_groupStarts.Add(0);
    // Layers whose art or model is missing are dropped here, so the code below can add each one
    // without checking.
    auto add = [this](HGrModel model, GrColor color) {
        if (!model)
            return;
        GrModelSetColor(model, color);
        m_renderList.Add(model);
    };
    add(m_parchment, ViewWhite(alphas.parchment));
    if (alphas.drawChunks) {
        m_groupStarts.Add(m_renderList.Count());
        m_chunks->ForDrawn([&](const GmMapChunk& chunk, float fade) {
            add(reinterpret_cast<HGrModel>(chunk.model), ViewWhite(GmMapChunkAlpha(a, z, fade)));
        });
        m_groupStarts.Add(m_renderList.Count());
    }
    if (alphas.drawSatellite)
        add(m_satellite, ViewWhite(alphas.satellite));
    // Kept for RenderMarker, which works out neither of these itself.
    m_activeMarker = alphas.activeMarker;
    m_markerAlpha = alphas.marker;
    for (HGrModel m : m_frontierModels)
        add(m, ViewWhite(alphas.frontier));
    add(m_paper, ViewAllBytes(alphas.paper));
    if (m_flags & GM_MAP_VIEW_CLOUDS) {
        add(m_cloudB, ViewAllBytes(alphas.cloudB));
        add(m_cloudA, ViewWhite(alphas.cloudA));
    }
    if (m_trail && m_footprintPoints.Count())
        add(m_footprintModel, ViewAllBytes(alphas.footprints));
    add(m_edgeFade, ViewAllBytes(alphas.edge));
    // The closing entry gives the last group its end. With one parchment, three chunks and six
    // other models the starts are 0, 1, 4, 10 and the counts 1, 3, 6. A group without models is
    // skipped.
    m_groupStarts.Add(m_renderList.Count());
    for (uint32_t g = 0; g + 1 < m_groupStarts.Count(); ++g) {
        const uint32_t first = m_groupStarts[g], count = m_groupStarts[g + 1] - first;
        if (!count)
            continue;
        GrModelSetFrustum(count, m_renderList.Ptr() + first);
        GrDeviceRender(nullptr, count, m_renderList.Ptr() + first, 0);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Draws either the arrow or the spot, as chosen by the last Render. A point that isn't finite
// means that the marker has no place, and nothing is drawn.
void GmMapView::RenderMarker() {
    const bool arrow = m_activeMarker == 0;
    const Vec2 p = arrow ? m_markers.arrow : m_markers.spot;
    HGrModel model = m_markerModels[arrow ? 0 : 1];
    if (!model || !std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    const Rect& v = m_viewRect;
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    if (!(w > 0) || !(h > 0))
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const Vec3 offset = {-v.x0, v.y1, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const GrRect ortho = {0, 0, w, h};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, 1);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The order matters: the quad is turned and scaled about its own middle and then moved to the
    // point. The y is negated to go from map to view space.
    const Vec3 at = {p.x, -p.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, VIEW_MARKER_SIZE * m_markerScale);
    const Vec3 axis = {0, 0, -1};
    GrTransformRotate(GR_TRANSFORM_WORLD, arrow ? m_markers.arrowAngle : m_markers.spotAngle, &axis);
    // Has to follow the steps above and come before the pops, since the model takes the matrix
    // that is on the stack at this moment.
    GrModelSetTransform(model, 0);
    const float fade = GmMapMarkerFade(m_amount, m_markers.player, p);
    // The alpha from Render is scaled by the marker's own fade and rounded down: 200 at a fade of
    // 0.5 gives 100.
    GrModelSetColor(model, ViewWhite(uint8_t(std::floor(float(m_markerAlpha) * fade))));
    GrModelSetFrustum(1, &model);
    GrDeviceRender(nullptr, 1, &model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void GmMapView::SetViewRect(const Rect& r) {
    m_viewRect = r;
    // The covered bounds are view space: y turned over.
    const Rect viewSpace = {r.x0, -r.y1, r.x1, -r.y0};
    // The covered bounds only ever grow, so the opaque frame reaches every place the view has
    // shown. Covered x from 0 to 1000 and a view from -50 to 600 give -50 to 1000.
    const Rect grown = {std::min(m_covered.x0, viewSpace.x0), std::min(m_covered.y0, viewSpace.y0),
                        std::max(m_covered.x1, viewSpace.x1), std::max(m_covered.y1, viewSpace.y1)};
    // The fade is rebuilt only when the bounds really grew. Values that aren't finite are kept
    // out, as they would stay in the bounds for good.
    if (std::isfinite(grown.x0) && std::isfinite(grown.y0) && std::isfinite(grown.x1) &&
        std::isfinite(grown.y1) && memcmp(&grown, &m_covered, sizeof(grown)) != 0) {
        m_covered = grown;
        BuildEdgeFade();
    }
}

void GmMapView::SetVisibleRect(const Rect& r) {
    m_chunks->SetVisibleRect(r);
}

void GmMapView::SetTransparency(float value) {
    ASSERT(value >= 0 && value <= 1);
    m_transparency = value;
}

void GmMapView::SetAmount(float value) {
    ASSERT(value >= 0 && value <= 1);
    m_amount = value;
}

// Has to run after every change to m_markers that can move, add or remove a point, because the
// models' visibility is set only here.
void GmMapView::PlaceMarkerModels() {
    const Vec2 points[2] = {m_markers.arrow, m_markers.spot};
    for (uint32_t i = 0; i < 2; ++i) {
        if (!m_markerModels[i])
            continue;
        const bool shown = std::isfinite(points[i].x) && std::isfinite(points[i].y);
        GrModelSetVisible(m_markerModels[i], shown ? 1 : 0);
        // Both markers share one picture: the arrow takes its right half, u from 0.5 to 1, and the
        // spot its left half.
        if (shown)
            ViewSetTextureTransform(m_markerModels[i], 0, {i == 0 ? 0.5f : 0.0f, 0, 0}, {0.5f, 1, 1});
    }
}

// The map rectangle is used here and in SetQuestMarker, so SetMapRect should come first; it
// doesn't update markers that are already set.
void GmMapView::SetPlayerPoint(const Vec2& point) {
    m_markers.SetPlayer(point, m_mapRect);
    PlaceMarkerModels();
}

void GmMapView::SetQuestMarker(int32_t questId, const Vec2& arrow, const Vec2& spot) {
    m_markers.Set(questId, arrow, spot, m_mapRect);
    PlaceMarkerModels();
}

void GmMapView::ClearQuestMarker() {
    m_markers.Clear();
    PlaceMarkerModels();
}

void GmMapView::SetMapRect(const uint32_t rect[4]) {
    std::copy(rect, rect + 4, m_mapRect);
}

void GmMapView::SetWorldRect(const Rect& r) {
    // Negating y also swaps the two ends, which keeps y0 below y1: 100 to 300 becomes -300 to
    // -100.
    const Rect viewSpace = {r.x0, -r.y1, r.x1, -r.y0};
    if (memcmp(&viewSpace, &m_worldRect, sizeof(viewSpace)) == 0)
        return;
    m_worldRect = viewSpace;
    BuildEdgeFade();
}

// Brings the view up to date after the explored values inside e have changed. Chunks that aren't
// loaded need nothing, because they read the current values when their model is made.
void GmMapView::RefreshExplored(const Rect& e) {
    const GmMapExploredRefresh r = GmMapExploredRefreshRange(e, m_chunkCX, m_satelliteCX, m_satelliteSize);
    m_chunks->ForLoaded(r.chunks[0], r.chunks[1], r.chunks[2], r.chunks[3], [this](const GmMapChunk& chunk) {
        if (const HGrGeoset geoset = m_loader->ChunkGeoset(chunk.x, chunk.y)) {
            // Only the geometry is exchanged; the chunk's model and its material stay. If no
            // geoset can be made, the chunk keeps its old one.
            GrModelSetSubmodelGeoset(reinterpret_cast<HGrModel>(chunk.model), 0, geoset);
            ViewClose(geoset);
        }
    });
    UpdateSatelliteAlpha(r.texels);
}

// Each faction's ribbon is drawn with its texture through a two-stage material, or the texture
// alone where the device refuses that; a faction without its texture gets a half-transparent
// colour of its own.
void GmMapView::MakeFrontierMaterials() {
    if (m_world != GM_MAP_FRONTIER_WORLD)
        return;
    for (uint32_t faction = 0; faction < 2; ++faction) {
        HGrTexture texture = ViewTextureFromId(GM_MAP_FILE_FRONTIER[faction]);
        HGrMaterial material = nullptr;
        if (texture) {
            const uint32_t bufferOp = 7, stageCount = 2;
            const uint32_t argBits[2] = {0x23, 8};
            const HGrTexture textures[2] = {texture, nullptr};
            const uint32_t colorOps[2] = {0, 0x10}, alphaOps[2] = {0xD, 0xD};
            const uint32_t texFlags[2] = {0x100, 0};
            const int32_t texArray[2] = {0, -1};
            material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argBits, textures, colorOps,
                                              alphaOps, texFlags, texArray, nullptr, 0x30003E0, 0);
            if (!material || !GrDeviceValidateMaterial(nullptr, material)) {
                ViewClose(material);
                const uint32_t op = 7, arg = 0x142;
                material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, VIEW_MATERIAL_FLAGS, 0);
            }
            GrTextureClose(texture);
        }
        // Also catches a failure of the one-layer fallback, not just a missing texture.
        if (!material)
            material = GrMaterialCreateColor(faction ? 0x802050E0u : 0x80E05020u);
        m_frontierMaterials[faction] = material;
        // Set before BuildFrontierModels asks for the ribbons, so that they are built with this
        // scale.
        m_frontier->GetStyle(faction).textureScale = 0.5f;
    }
}

void GmMapView::ReleaseFrontierModels() {
    for (HGrModel m : m_frontierModels)
        ViewClose(m);
    m_frontierModels.Clear();
}

void GmMapView::BuildFrontierModels() {
    // Releasing first keeps a second call from stacking another set of ribbons on the old ones.
    ReleaseFrontierModels();
    if (m_world != GM_MAP_FRONTIER_WORLD)
        return;
    for (uint32_t faction = 0; faction < 2; ++faction) {
        const GmMapRibbon* ribbon = m_frontier->BuildFactionRibbon(faction);
        HGrMaterial material = m_frontierMaterials[faction];
        if (!ribbon || !material || !ribbon->indices.Count())
            continue;
        const HGrGeoset geoset =
            GrGeosetCreate(ribbon->vertices.Count(), GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1),
                           const_cast<GmMapRibbonVertex*>(ribbon->vertices.Ptr()), ribbon->indices.Count(),
                           const_cast<uint16_t*>(ribbon->indices.Ptr()), 0);
        const HGrModel model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
        // The geoset is closed but the material is not: it belongs to m_frontierMaterials and is
        // used again at the next rebuild, until the destructor closes it.
        ViewClose(geoset);
        if (!model)
            continue;
        ViewSetIdentity(model);
        m_frontierModels.Add(model);
    }
}

// Refreshes the frontier's data between dropping the old models and building new ones, so no model
// is left that shows the earlier state.
void GmMapView::RebuildFrontier() {
    ReleaseFrontierModels();
    m_frontier->Refresh();
    BuildFrontierModels();
}
