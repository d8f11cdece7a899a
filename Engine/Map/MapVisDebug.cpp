// The visibility's debug picture and boxes.
#include "Engine/Map/MapVisDebug.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapVis.h"

#include <cmath>

namespace {

constexpr uint32_t DEBUG_LEVEL_SHOWN = 4;
static_assert(!(MAP_VIS_DEBUG_CY & ((1u << DEBUG_LEVEL_SHOWN) - 1)), "a level-4 block divides the picture");
constexpr uint32_t DEBUG_BOX_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
// Serves twice: as the limit beyond which a block counts as having no ground, and as the half size
// of the fixed bounds given for the boxes.
constexpr float DEBUG_BOUND = 90000.0f;
// Stage flag that draws a pass as wireframe.
constexpr uint32_t DEBUG_TEXFLAG_WIREFRAME = 0x400000;
constexpr GrColor DEBUG_MARKED = 0xff00ff00u, DEBUG_HIDDEN = 0xffff0000u, DEBUG_CAMERA = 0xff0000ffu,
                  DEBUG_PROBE = 0xff00ffffu;
// A fixed window block that gets its own colour whenever it lies within reach of the camera block.
constexpr uint32_t PROBE_X = 136, PROBE_Y = 129;

// Copied as raw bytes into the dynaset, so the field order and sizes must match DEBUG_BOX_FVF.
struct DebugBoxVertex {
    float x, y, z;
    GrColor color;
};

struct DebugState {
    HGrTexture texture = nullptr;
    HGrModel picture = nullptr;
    HGrDynaset boxes = nullptr;
    HGrModel boxModel = nullptr;
    uint16_t pixels[MAP_VIS_DEBUG_CX * MAP_VIS_DEBUG_CY];
};
// Null until the first MapVisDebugDraw and again after MapVisShutdown; the functions that use it
// test for that.
DebugState* s_debug = nullptr;

// Skips null, so handles that were not made yet can be passed.
void DebugClose(void* handle) {
    if (handle)
        HandleClose(reinterpret_cast<HandleRec*>(handle));
}

// x and y count blocks of the given level. Rows are padded to whole words: level 0 has 400 bits in
// 13 words, level 4 has 25 bits in one. Block (40, 2) at level 0 is bit 8 of word 2 * 13 + 1 = 27.
bool DebugVisible(const uint32_t* list, uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t words = ((MAP_VIS_CX >> level) + 31) / 32;
    return (list[y * words + x / 32] >> (x % 32)) & 1u;
}

// The dynaset, its material and its model are made on the first call; each call then refills the
// vertices and indices from the last update.
void DebugMakeBoxes(DebugState& d) {
    if (!d.boxes) {
        d.boxes = GrDynasetCreate(DEBUG_BOX_FVF, 0);
        const uint32_t stageCount = 1, bufferOp = 0, argBits = 0x30, op = 0, flags = DEBUG_TEXFLAG_WIREFRAME;
        const HGrTexture none = nullptr;
        const int32_t array = 0, transform = -1;
        HGrMaterial material =
            GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &argBits, &none, &op, &op, &flags, &array,
                                   &transform, GR_MATERIAL_DISABLE_CULLING, 0);
        // The model is built on the dynaset itself, which is why later refills do not make a new
        // one.
        HGrGeoset geometry = reinterpret_cast<HGrGeoset>(d.boxes);
        d.boxModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        DebugClose(material);
    }
    MapVisDebugInfo info;
    MapVisGetDebugInfo(&info);
    int32_t windowX, windowY;
    uint32_t camX, camY;
    MapVisGetWindow(&windowX, &windowY, &camX, &camY);
    TArray<DebugBoxVertex> vertices;
    TArray<uint16_t> indices;
    // Two triangles for each of the six faces; corners 0 to 3 are the top, 4 to 7 the bottom in
    // the same order.
    static const uint16_t CUBE[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                      1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    for (int32_t y = int32_t(camY) - MAP_VIS_DEBUG_REACH; y <= int32_t(camY) + MAP_VIS_DEBUG_REACH; ++y)
        for (int32_t x = int32_t(camX) - MAP_VIS_DEBUG_REACH; x <= int32_t(camX) + MAP_VIS_DEBUG_REACH; ++x) {
            // The loop is signed because a camera block near the window's edge gives negative
            // columns or rows.
            if (x < 0 || y < 0 || x >= int32_t(MAP_VIS_CX) || y >= int32_t(MAP_VIS_CY))
                continue;
            float top, bottom;
            MapVisGetBlock(uint32_t(x), uint32_t(y), &top, &bottom);
            // Blocks outside the map have no ground to box.
            if (!(top > -DEBUG_BOUND && bottom < DEBUG_BOUND))
                continue;
            GrColor color = MapVisIsMarked(0, uint32_t(x), uint32_t(y)) ? DEBUG_MARKED : DEBUG_HIDDEN;
            // The camera test comes first, so its colour wins if the camera stands on the probe
            // block.
            if (uint32_t(x) == camX && uint32_t(y) == camY)
                color = DEBUG_CAMERA;
            else if (x == int32_t(PROBE_X) && y == int32_t(PROBE_Y))
                color = DEBUG_PROBE;
            // Columns run towards larger x, rows towards smaller y: row 2 spans originY - 384 to
            // originY - 576.
            const float x0 = info.originX + 192.0f * float(x), x1 = x0 + 192.0f;
            const float y0 = info.originY - 192.0f * float(y), y1 = y0 - 192.0f;
            // Indices are 16 bits wide. A reach of 16 gives at most 33 * 33 * 8 = 8712 vertices; a
            // reach above 44 could pass 65536 and wrap.
            const uint16_t base = uint16_t(vertices.Count());
            const float zs[2] = {top, bottom};
            for (float z : zs) {
                vertices.Add({x0, y0, z, color});
                vertices.Add({x1, y0, z, color});
                vertices.Add({x1, y1, z, color});
                vertices.Add({x0, y1, z, color});
            }
            for (uint16_t i : CUBE)
                indices.Add(uint16_t(base + i));
        }
    void* out = GrDynasetLockVertices(d.boxes, vertices.Count());
    if (vertices.Count())
        memcpy(out, vertices.Ptr(), vertices.Count() * sizeof(DebugBoxVertex));
    GrDynasetUnlockVertices(d.boxes, Vec3{-DEBUG_BOUND, -DEBUG_BOUND, -DEBUG_BOUND},
                            Vec3{DEBUG_BOUND, DEBUG_BOUND, DEBUG_BOUND});
    uint16_t* outIndices = GrDynasetLockIndices(d.boxes, indices.Count());
    if (indices.Count())
        memcpy(outIndices, indices.Ptr(), indices.Count() * sizeof(uint16_t));
    GrDynasetUnlockIndices(d.boxes);
}

}  // namespace

// White, 0xffff, becomes 0x7bef: red and blue drop from 31 to 15, green from 63 to 31.
uint16_t MapVisDebugDim(uint16_t color) {
    // Half of every channel: 0x7bef keeps each channel's top bit from spilling into the next.
    return uint16_t((color >> 1) & 0x7befu);
}

// Shows the first 256 columns and rows of the 400 by 400 window. A pixel is dimmed once for each
// of the two levels that hides it, so one hidden in both ends at about a quarter of its
// brightness.
void MapVisDebugMakePicture(uint16_t picture[MAP_VIS_DEBUG_CX * MAP_VIS_DEBUG_CY], CTerrain* terrain) {
    static uint16_t s_dim[65536];
    static bool s_dimMade = false;
    // The table is filled on the first call and kept for later pictures.
    if (!s_dimMade) {
        for (uint32_t c = 0; c < 65536; ++c)
            s_dim[c] = MapVisDebugDim(uint16_t(c));
        s_dimMade = true;
    }
    MapVisDebugInfo info;
    MapVisGetDebugInfo(&info);
    const uint32_t* level0 = MapVisGetList(0, 0, nullptr);
    const uint32_t* level4 = MapVisGetList(0, DEBUG_LEVEL_SHOWN, nullptr);
    for (uint32_t y = 0; y < MAP_VIS_DEBUG_CY; ++y)
        for (uint32_t x = 0; x < MAP_VIS_DEBUG_CX; ++x) {
            uint16_t c = MAP_VIS_DEBUG_BACKGROUND;
            // The upper limits are exclusive; pixels outside the map keep the background colour,
            // though they are still dimmed.
            if (int32_t(x) >= info.blocks[0] && int32_t(x) < info.blocks[2] && int32_t(y) >= info.blocks[1] &&
                int32_t(y) < info.blocks[3]) {
                float top, bottom;
                MapVisGetBlock(x, y, &top, &bottom);
                // z points down: the ground's highest point is the block's top without the allowance.
                c = MAP_VIS_DEBUG_WATER;
                // With top -150, an allowance of 50 and water at 0, the ground peaks at -100,
                // which is less than 0 and so above the water.
                if (top + info.allowance < info.waterZ) {
                    const Vec2 centre = {info.originX + 192.0f * float(x) + 96.0f,
                                         info.originY - 192.0f * float(y) - 96.0f};
                    if (!terrain || !MapLayers()->TrnGetTileColor(terrain, centre, &c))
                        c = MAP_VIS_DEBUG_GROUND;
                }
            }
            if (!DebugVisible(level0, 0, x, y))
                c = s_dim[c];
            // Each level 4 bit covers a square of 16 by 16 pixels.
            if (!DebugVisible(level4, DEBUG_LEVEL_SHOWN, x >> DEBUG_LEVEL_SHOWN, y >> DEBUG_LEVEL_SHOWN))
                c = s_dim[c];
            picture[y * MAP_VIS_DEBUG_CX + x] = c;
        }
}

// The texture, material and picture model are made anew on each call, while the state and the box
// model last until MapVisShutdown.
void MapVisDebugDraw(CTerrain* terrain) {
    if (!s_debug)
        s_debug = new DebugState;
    DebugState& d = *s_debug;
    MapVisDebugMakePicture(d.pixels, terrain);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(d.pixels)};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_RGB_565, {MAP_VIS_DEBUG_CX, MAP_VIS_DEBUG_CY}, 1,
                                         GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t op = 0, flags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    // On the first draw both old handles are still null. Later the old model goes before the
    // texture it shows.
    DebugClose(d.picture);
    DebugClose(d.texture);
    d.texture = texture;
    // A quarter of the screen's height in its top-left corner.
    d.picture = GrModelCreateRect(GrRect{0.02f, 0.02f, 0.27f, 0.27f}, 0.5f, 1, material);
    DebugClose(material);
    DebugMakeBoxes(d);
}

void MapVisAddDebugModels(MapModelList* models, uint32_t which) {
    if (!s_debug)
        return;
    HGrModel model = which ? s_debug->picture : s_debug->boxModel;
    if (!model)
        return;
    // The boxes already hold world coordinates and the picture screen coordinates, so neither
    // needs a world matrix. The pop restores the caller's.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (which) {
        // The picture keeps to the screen: a view of its own over the unit square.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const GrRect unit = {0, 0, 1, 1};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &unit, 1.0f);
        // Has to run before the two pops, while the unit square's view and projection are still
        // current.
        GrModelSetFrustumCurrent(model);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    // The state keeps its handle to the model; for the picture, the next MapVisDebugDraw closes
    // it.
    models->Add(model);
}

void MapVisShutdown() {
    if (!s_debug)
        return;
    // The models are closed before the texture and the dynaset they were built on.
    DebugClose(s_debug->picture);
    DebugClose(s_debug->texture);
    DebugClose(s_debug->boxModel);
    DebugClose(s_debug->boxes);
    delete s_debug;
    // Makes a second shutdown do nothing and lets a later draw start afresh.
    s_debug = nullptr;
}

HGrModel MapVisDebugModel(uint32_t which) {
    return !s_debug ? nullptr : which ? s_debug->picture : s_debug->boxModel;
}
