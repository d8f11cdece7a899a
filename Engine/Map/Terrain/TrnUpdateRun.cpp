// The budgeted task loop: pays each task from an allowance in work units, builds, predecimates,
// lights and textures chunks, runs the decimate phases, installs a generation's geometry together
// when the active key changes, and hands the visible chunk models to the renderer.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrEffect.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkGeo.h"
#include "Engine/Map/Terrain/TrnChunkLod.h"
#include "Engine/Map/Terrain/TrnChunkTri.h"
#include "Engine/Map/Terrain/TrnTexBlendLo.h"
#include "Engine/Map/Terrain/TrnTexLight.h"
#include "Engine/Map/Terrain/TrnTexMat.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <algorithm>
#include <vector>

namespace TrnRunDetail {

// The hook TrnCollectModels asks for visibility masks, set through TrnSetVisListProc. While it is
// null no chunk is counted as hidden.
TrnVisListProc s_visProc;
void* s_visContext;

template <class H>
H As(HandleRec* handle) {
    return reinterpret_cast<H>(handle);
}
HandleRec* Rec(const void* handle) {
    return reinterpret_cast<HandleRec*>(const_cast<void*>(handle));
}

bool Built(const TrnChunk* chunk) {
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT);
}

// Both the build and the texture task can list the same chunk. The flag keeps its coordinates in
// the list once, and the install loop in TrnUpdateRun asserts that flag, so the two must be set
// together.
void ListForInstall(TrnUpdateState& u, TrnChunk* chunk) {
    if (TrnRunDetail::Built(chunk) && !chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
        u.installList.Add(TrnCoord{chunk->coordX, chunk->coordY});
    }
}

// Answers 0 (and charges nothing) when the allowance does not cover the cost.
bool Charge(int32_t* allowance, int32_t cost) {
    // A cost equal to the allowance is accepted and leaves 0.
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    return true;
}

// Builds a chunk's geometry in two separately paid phases. Phase 0 prepares the chunk and fills
// vertices, phase 1 makes the geoset from them. A result of 0 means the charge failed before
// anything changed, so the same phase can be tried again in a later run.
uint32_t RunBuild(CTerrain* terrain, TrnTask* task, int32_t* allowance) {
    TrnUpdateState& u = terrain->update;
    TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, task->x, task->y);
    ASSERT(chunk);
    const bool full = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    if (task->phase == 0) {
        if (!Charge(allowance, full ? 1000 : 120))
            return 0;
        // A chunk built before comes here again when its detail or heights change; it keeps its
        // origin, neighbour links and level.
        if (!TrnRunDetail::Built(chunk)) {
            const uint32_t x = task->x, y = task->y;
            TrnChunkSetOrigin(chunk, x, y, terrain->mapRect);
            TrnChunkLinkNeighbours(terrain, chunk);
            const auto& h = terrain->mapMgr.heightGrid;
            // A chunk is 32 cells wide and shares its far corners with the next one: chunk (2, 1)
            // reads columns 64 and 96 and rows 32 and 64.
            TrnChunkSetCornerHeights(chunk, h.Cell(32 * x, 32 * y), h.Cell(32 * x + 32, 32 * y),
                                     h.Cell(32 * x, 32 * y + 32), h.Cell(32 * x + 32, 32 * y + 32));
            TrnChunkComputeLevel(terrain, chunk);
            chunk->flags |= CHUNK_FLAG_BUILT;
        }
        // The flag is tested afresh because TrnChunkComputeLevel has run since full was read; full
        // has only decided the charge.
        if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
            // The buffer carries the vertices from phase 0 to phase 1. One left by a build that
            // never reached phase 1 is released before the pointer is replaced.
            MemFree(u.fullDetailVertices);
            u.fullDetailVertices =
                static_cast<uint8_t*>(ALLOC(TRN_FULL_VERTEX_COUNT * sizeof(TrnFullVertex)));
            TrnFillFullVertices(terrain, chunk, reinterpret_cast<TrnFullVertex*>(u.fullDetailVertices));
            TrnTexFillChunkLayers(terrain, task->x, task->y,
                                  reinterpret_cast<TrnFullVertex*>(u.fullDetailVertices));
        } else if (u.scratchChunkX != int32_t(task->x) || u.scratchChunkY != int32_t(task->y)) {
            // Reduced vertices share one buffer, allocated on first use and tagged with the chunk
            // it holds. It is filled again when the tag names another chunk.
            if (!u.scratchVertices)
                u.scratchVertices = ALLOC(TRN_GRID_VERTEX_COUNT * sizeof(TrnReducedVertex));
            TrnFillReducedVertices(terrain, chunk, static_cast<TrnReducedVertex*>(u.scratchVertices));
            u.scratchChunkX = int32_t(task->x);
            u.scratchChunkY = int32_t(task->y);
        }
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILD_QUEUED) | CHUNK_FLAG_BUILDING;
        task->phase = 1;
        return 1;
    }
    TRN_ASSERT(TrnRunDetail::Built(chunk), "ChunkIsBuilt(chunk)");
    const bool heights = chunk->FlagTest(CHUNK_FLAG_HEIGHTS_CHANGED);
    // The price depends on whether the height-derived data must be redone: a reduced chunk pays
    // 970 with changed heights and 100 without, on top of the 120 of phase 0.
    if (!Charge(allowance, heights ? (full ? 1000 : 970) : (full ? 130 : 100)))
        return 0;
    if (heights) {
        TrnChunkComputeBoxErrors(terrain, chunk);
        TrnChunkComputePeaks(terrain, chunk);
        chunk->flags &= ~CHUNK_FLAG_HEIGHTS_CHANGED;
    }
    HGrGeoset geoset;
    if (full) {
        TRN_ASSERT(u.fullDetailVertices, "vertex");
        auto* indices = static_cast<uint16_t*>(ALLOC(TRN_QUAD_INDEX_COUNT * sizeof(uint16_t)));
        TrnFillQuadIndices(indices);
        // Both ownership flags hand the vertex and index buffers to the geoset. The pointer is
        // therefore cleared below, or the next full build would free memory the geoset still owns.
        geoset =
            GrGeosetCreate(TRN_FULL_VERTEX_COUNT, TRN_FVF_FULL, u.fullDetailVertices, TRN_QUAD_INDEX_COUNT,
                           indices, GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
        u.fullDetailVertices = nullptr;
    } else {
        // No ownership flag here: the scratch buffer stays with the update state for the next
        // chunk. The geoset starts without indices, which TrnChunkInstall supplies from
        // chunk->indices.
        geoset = GrGeosetCreate(TRN_GRID_VERTEX_COUNT, TRN_FVF_REDUCED, u.scratchVertices, 0, nullptr, 0);
    }
    TrnChunkSetGeometry(chunk, Rec(geoset));
    HandleCloseSafe(Rec(geoset));
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_BUILDING) | CHUNK_FLAG_GEOMETRY_CHANGED;
    ListForInstall(u, chunk);
    TrnTaskFinish(&terrain->tasks, TASK_BUILD);
    return 1;
}

// Pays before looking the chunk up, so a task whose chunk is gone or unbuilt still costs 45 units
// and is then finished without work.
uint32_t RunPredecimate(CTerrain* terrain, TrnTask* task, int32_t* allowance) {
    if (!Charge(allowance, 45))
        return 0;
    TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, task->x, task->y);
    if (TrnRunDetail::Built(chunk)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        TrnChunkPredecimate(chunk, terrain->update.cameraPos, &terrain->update.triangulateList);
    }
    TrnTaskFinish(&terrain->tasks, TASK_PREDECIMATE);
    return 1;
}

uint32_t RunLight(CTerrain* terrain, TrnTask* task, int32_t* allowance) {
    if (!Charge(allowance, 1000))
        return 0;
    TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, task->x, task->y);
    if (TrnRunDetail::Built(chunk)) {
        chunk->flags = (chunk->flags & ~CHUNK_FLAG_LIGHT_QUEUED) | CHUNK_FLAG_LIGHTING;
        // The upper bounds go one past the corner line shared with the next chunk: for x = 1 they
        // are 32 and 65, which takes in column 64.
        TrnUpdateIntensities(terrain, 32 * task->x, 32 * task->y, 32 * task->x + 33, 32 * task->y + 33);
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TrnTaskFinish(&terrain->tasks, TASK_LIGHT);
    return 1;
}

// Phase 2 of the texture task: the light map's compute steps, then its encode (step[1] below
// 0x10000 is the next compute step, 0x10000 the encode). LIGHT_WAIT when the budget does not
// cover the step, LIGHT_STEPPED after a compute step, LIGHT_DONE after the encode.
enum { LIGHT_WAIT, LIGHT_STEPPED, LIGHT_DONE };
// The level fixes the cost, the number of compute steps and the image size. Since task->step[1]
// holds the progress, the phase can stop between steps and resume in another run.
int TrnTexLightPhase(CTerrain* terrain, TrnTask* task, TrnChunk* chunk, int32_t* allowance) {
    static const int32_t computeCost[TRN_LIGHT_LEVELS] = {1500, 1300, 210, 125};
    static const int32_t encodeCost[TRN_LIGHT_LEVELS] = {1000, 601, 151, 38};
    TrnTexState& tex = terrain->tex;
    const uint32_t level =
        chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? 0 : uint32_t(std::clamp(chunk->texLevelApplied, 0, 3));
    // Level 0 splits its 32 rows into two steps of 16, the smaller levels do all 32 rows at once.
    const uint32_t steps = level ? 1 : 2;
    if (task->step[1] < 0x10000) {
        // Levels 0 and 1 list 1500 and 1300 but are charged 1000, so an allowance of 1000 is
        // enough for a step at any level.
        if (!Charge(allowance, std::min(1000, computeCost[level])))
            return LIGHT_WAIT;
        if (tex.scratch.Count() < TRN_LIGHT_SCRATCH_BYTES)
            tex.scratch.SetCount(TRN_LIGHT_SCRATCH_BYTES);
        // 32 cells need 33 corners a side; the last row and column belong to the following chunks.
        uint8_t corners[33 * 33];
        const TrnBlockGrid<uint8_t>& grid = terrain->mapMgr.intensityGrid;
        for (uint32_t y = 0; y < 33; ++y)
            for (uint32_t x = 0; x < 33; ++x)
                corners[y * 33 + x] = grid.Cell(32 * task->x + x, 32 * task->y + y);
        static const uint8_t noMask[TRN_MASK_BYTES] = {};
        const TrnShadowSet& shadow = terrain->mapMgr.shadow;
        const size_t maskAt = (size_t(task->y) * shadow.chunksX + task->x) * TRN_MASK_BYTES;
        // A chunk whose mask lies beyond the stored masks is lit with an all-zero one, which keeps
        // the read inside the array.
        const uint8_t* mask =
            maskAt + TRN_MASK_BYTES <= shadow.masks.Count() ? shadow.masks.Ptr() + maskAt : noMask;
        const uint32_t rows = 32 / steps;
        TrnLightCompute(tex.scratch.Ptr(), level, task->step[1] * rows, rows, corners, mask, tex.shadowBits);
        // At level 0 the value goes 0, 1, 0x10000 and the first rows are 0 and 16; at other levels
        // it goes straight from 0 to 0x10000. The scratch buffer keeps the result between steps.
        task->step[1] = task->step[1] + 1 < steps ? task->step[1] + 1 : 0x10000;
        return LIGHT_STEPPED;
    }
    TRN_ASSERT(task->step[1] == 0x10000, "No valid case for switch variable 'task->step'");
    if (!Charge(allowance, encodeCost[level]))
        return LIGHT_WAIT;
    // There is one slot for the encoded map, and TexFinal empties it. A map still in it here would
    // be lost by the assignment.
    TRN_ASSERT(!tex.m_lightMap, "!m_lightMap");
    tex.m_lightMap = TrnLightEncode(tex.scratch.Ptr(), level, tex.shadowColor);
    task->step[1] = 0;
    return LIGHT_DONE;
}

// The last texture step: the chunk's light and colour textures and its material. A chunk of full
// detail takes the atlas, a reduced one the colour map blended for its level; false when the
// allowance cannot pay for it yet.
bool TexFinal(CTerrain* terrain, TrnChunk* chunk, int32_t* allowance, bool full) {
    static const int32_t byLevel[4] = {1300, 900, 90, 50};
    const int32_t level = std::clamp(chunk->texLevelApplied, 0, 3);
    const int32_t cost = full ? 500 : byLevel[level];
    // The entry test is capped at 1000 but the whole cost is taken, so the allowance may go
    // negative: 1000 units admit the 1300 of level 0 and leave -300. TrnUpdateRun stops below 1
    // and counts the excess as spent.
    if (*allowance < (cost < 1000 ? cost : 1000))
        return false;
    *allowance -= cost;
    TRN_ASSERT(!full || chunk->texLevelApplied <= 0, "level == 0");
    HGrTexture light = nullptr;
    if (uint8_t** lightMap = terrain->tex.m_lightMap) {
        // Each level halves the side: level 2 gives 64 here and 256 for the colour map below. The
        // size must match the level TrnTexLightPhase encoded.
        const uint32_t size = 256u >> (full ? 0 : level);
        const Coord2u dims{size, size};
        light = GrTextureCreate(lightMap, GR_FORMAT_DXT5, dims, GrImageCalcLevels(dims),
                                GR_TEXTURE_TRANSFER_OWNERSHIP);
        // The texture now owns the image, so the slot is cleared, which also lets the next chunk's
        // encode pass its assertion.
        terrain->tex.m_lightMap = nullptr;
    } else {
        light = TrnLightMapCreateFlat(255);
    }
    HGrTexture color = nullptr;
    if (full) {
        // The atlas is shared between chunks. Duplicating its handle lets the close below treat
        // both paths alike without releasing the atlas's own handle.
        color = GrTextureDuplicate(TrnTexAtlasTexture(&terrain->tex));
    } else if (uint8_t** colorMap = terrain->tex.m_loResBuffer) {
        const uint32_t size = 1024u >> level;
        const Coord2u dims{size, size};
        color = GrTextureCreate(colorMap, GR_FORMAT_DXT1, dims, GrImageCalcLevels(dims),
                                GR_TEXTURE_TRANSFER_OWNERSHIP);
        terrain->tex.m_loResBuffer = nullptr;
    }
    HGrMaterial material = nullptr;
    if (color) {
        const TrnTexState& tex = terrain->tex;
        // The height test compares against the negated heightMax: with heightMax 200, a
        // shinyHeight of -300 switches the shine off and -200 keeps it.
        const bool shiny = tex.shinyStrength != 0.0f && !(tex.shinyHeight < -chunk->heightMax);
        HGrTexture cube = nullptr;
        // Without a hook, or when it finds no cube map, the material is made as a plain one, since
        // the shiny argument also requires cube.
        if (shiny && g_trnFindCubeMap)
            cube = g_trnFindCubeMap(Vec3{chunk->originX, chunk->originY, chunk->heightMax});
        material = TrnTexCreateChunkMaterial(
            &terrain->tex, TrnMaterialArgs{full, shiny && cube, color, light, cube});
        HandleCloseSafe(Rec(color));
    }
    // A plain colour stands in when there was no colour map or no material came back, so the chunk
    // still gets a pending material and its model can be created.
    if (!material)
        material = GrMaterialCreateColor(0xFF808080);
    TrnChunkSetTexture(chunk, Rec(light));
    TrnChunkSetMaterial(chunk, Rec(material));
    HandleCloseSafe(Rec(light));
    HandleCloseSafe(Rec(material));
    return true;
}

bool TrnTexFinalHigh(CTerrain* terrain, TrnChunk* chunk, int32_t* allowance) {
    return TexFinal(terrain, chunk, allowance, true);
}

bool TrnTexFinalLow(CTerrain* terrain, TrnChunk* chunk, int32_t* allowance) {
    return TexFinal(terrain, chunk, allowance, false);
}

// The texture task: corner codes, shadow image, light map, the low path's colour texture and its
// mip levels, then the chunk's textures and material.
uint32_t RunTexture(CTerrain* terrain, TrnTask* task, int32_t* allowance) {
    TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, task->x, task->y);
    switch (task->step[0]) {
        case 0:
            // A chunk that vanished or was never built ends the task at once and free of charge.
            // Later steps assert the chunk instead of handling its absence.
            if (!TrnRunDetail::Built(chunk)) {
                TrnTaskFinish(&terrain->tasks, TASK_TEXTURE);
                return 1;
            }
            // The level is fixed for the whole task. The light map, colour map and final textures
            // all size themselves by texLevelApplied, so a change of texLevel in between cannot
            // make them disagree.
            chunk->texLevelApplied = chunk->texLevel;
            chunk->flags = (chunk->flags & ~CHUNK_FLAG_TEXTURE_QUEUED) | CHUNK_FLAG_TEXTURING;
            TrnTexComputeCornerCodes(terrain, task->x, task->y);
            task->step[0] = 1;
            return 1;
        case 1:
            if (!Charge(allowance, 300))
                return 0;
            TrnTexShadowDecode(terrain, task->x, task->y);
            task->step[0] = 2;
            // step[1] counts the light map's compute steps and must start at 0.
            task->step[1] = 0;
            return 1;
        case 2:
            TRN_ASSERT(chunk, "chunk");
            switch (TrnTexLightPhase(terrain, task, chunk, allowance)) {
                case LIGHT_WAIT:
                    return 0;
                case LIGHT_STEPPED:
                    return 1;
                default:
                    break;
            }
            // Full detail takes its colour from the atlas and skips the blend and mip steps 3 and
            // 4.
            task->step[0] = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? 5 : 3;
            return 1;
        case 3:
            TRN_ASSERT(chunk, "chunk");
            // step[0] is not changed here or in case 4; the called function receives the task and
            // is left to move it on.
            return TrnTexBlendLoPhase(terrain, task, chunk, allowance) != LO_WAIT;
        case 4:
            TRN_ASSERT(chunk, "chunk");
            return TrnTexBlendLoMips(terrain, task, chunk, allowance) != LO_WAIT;
        case 5: {
            TRN_ASSERT(chunk, "chunk");
            const bool built = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? TrnTexFinalHigh(terrain, chunk, allowance)
                                                                       : TrnTexFinalLow(terrain, chunk, allowance);
            if (!built)
                return 0;
            // The new textures are still pending at this point. Listing the chunk lets them appear
            // with the rest of the generation.
            ListForInstall(terrain->update, chunk);
            chunk->flags &= ~CHUNK_FLAG_TEXTURING;
            TrnTaskFinish(&terrain->tasks, TASK_TEXTURE);
            return 1;
        }
        default:
            AssertFailed("No valid case for switch variable 'task->phase'", __FILE__, __LINE__);
            return 0;
    }
}

// The decimate phase is kept in the task and passed by address, so work resumes where the
// allowance ran out. Until the last phase is through this answers 0, which also ends the loop in
// TrnUpdateRun.
uint32_t RunDecimate(CTerrain* terrain, TrnTask* task, int32_t* allowance) {
    if (!TrnUpdateDecimateTask(terrain, &task->phase, allowance))
        return 0;
    TrnTaskFinish(&terrain->tasks, TASK_DECIMATE);
    return 1;
}

}  // namespace TrnRunDetail
using namespace TrnRunDetail;

// Makes a 4x4 texture of one alpha value, used as the light map when none was encoded. The block
// lives on the stack, so no ownership is transferred.
HGrTexture TrnLightMapCreateFlat(uint8_t alpha) {
    // One block: both alpha ends equal with all codes 0, both colours white with all codes 0.
    uint8_t block[16] = {alpha, alpha, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    uint8_t* levels[1] = {block};
    return GrTextureCreate(levels, GR_FORMAT_DXT5, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
}

// The context is handed back to the hook on each call. A non-null result must hold at least 25
// masks, because TrnCollectModels indexes rows 0 to 24.
void TrnSetVisListProc(TrnVisListProc proc, void* context) {
    s_visProc = proc;
    s_visContext = context;
}

// Moves pending geometry and material into use. A pending part whose detail matches the current
// model is swapped into it; otherwise a new model is made once both parts are pending with equal
// detail. Until then they stay pending and the old model remains drawable.
void TrnChunkInstall(TrnChunk* chunk, CTerrain* terrain) {
    HandleRec** h = chunk->handles;
    const bool modelFull = chunk->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL);
    bool needModel = false;
    if (h[TRN_SLOT_PENDING_GEOSET]) {
        // The border model follows the terrain heights, so new geometry makes it stale.
        // TrnChunkUpdateBorderModel builds another when the chunk is next collected.
        HandleCloseSafe(h[TRN_SLOT_BORDER_MODEL]);
        h[TRN_SLOT_BORDER_MODEL] = nullptr;
        if (h[TRN_SLOT_MODEL] && chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL_DETAIL) == modelFull) {
            HandleCloseSafe(h[TRN_SLOT_GEOSET]);
            h[TRN_SLOT_GEOSET] = h[TRN_SLOT_PENDING_GEOSET];
            h[TRN_SLOT_PENDING_GEOSET] = nullptr;
            GrModelSetSubmodelGeoset(As<HGrModel>(h[TRN_SLOT_MODEL]), 0, As<HGrGeoset>(h[TRN_SLOT_GEOSET]));
        } else {
            needModel = true;
        }
    }
    if (h[TRN_SLOT_PENDING_MATERIAL]) {
        if (h[TRN_SLOT_MODEL] && chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL_DETAIL) == modelFull) {
            HandleCloseSafe(h[TRN_SLOT_MATERIAL]);
            h[TRN_SLOT_MATERIAL] = h[TRN_SLOT_PENDING_MATERIAL];
            h[TRN_SLOT_PENDING_MATERIAL] = nullptr;
            GrModelSetSubmodelMaterial(As<HGrModel>(h[TRN_SLOT_MODEL]), 0,
                                       As<HGrMaterial>(h[TRN_SLOT_MATERIAL]));
        } else {
            needModel = true;
        }
    }
    // Example: a full geoset arriving on a reduced model waits here until the full material is
    // pending too, so the model never mixes a geoset of one detail with a material of the other.
    if (needModel && h[TRN_SLOT_PENDING_GEOSET] && h[TRN_SLOT_PENDING_MATERIAL] &&
        chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL_DETAIL) == chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL_DETAIL)) {
        for (uint32_t slot : {TRN_SLOT_GEOSET, TRN_SLOT_MATERIAL, TRN_SLOT_MODEL})
            HandleCloseSafe(h[slot]);
        h[TRN_SLOT_GEOSET] = h[TRN_SLOT_PENDING_GEOSET];
        h[TRN_SLOT_MATERIAL] = h[TRN_SLOT_PENDING_MATERIAL];
        // The handles were moved, not duplicated. Leaving them in the pending slots would close
        // them twice.
        h[TRN_SLOT_PENDING_GEOSET] = h[TRN_SLOT_PENDING_MATERIAL] = nullptr;
        const HGrGeoset geoset = As<HGrGeoset>(h[TRN_SLOT_GEOSET]);
        const HGrMaterial material = As<HGrMaterial>(h[TRN_SLOT_MATERIAL]);
        const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        h[TRN_SLOT_MODEL] = Rec(model);
        // GrModelSetTransform takes no matrix, so the current world transform has to be the
        // identity before the call.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetRenderGroup(model, 5);
        // Records the detail of the model itself, which the next install compares with the pending
        // parts.
        if (chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL_DETAIL))
            chunk->flags |= CHUNK_FLAG_MODEL_FULL_DETAIL;
        else
            chunk->flags &= ~CHUNK_FLAG_MODEL_FULL_DETAIL;
    }
    // The index buffer belongs to the installed reduced geoset; it waits in the chunk while the
    // model that takes it is still pending.
    const bool waiting = h[TRN_SLOT_PENDING_GEOSET] && !chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL_DETAIL);
    // Full geosets bring their own quad indices from RunBuild, so a reduced index list is useless
    // to them and is freed, unless a reduced geoset is still waiting to replace a full model.
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ||
        (chunk->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL) && !waiting)) {
        MemFree(chunk->indices);
        chunk->indices = nullptr;
    } else if (chunk->indices && h[TRN_SLOT_GEOSET] && h[TRN_SLOT_MODEL] &&
               !chunk->FlagTest(CHUNK_FLAG_MODEL_FULL_DETAIL)) {
        // The geoset takes over the index buffer, hence the null below. Without it, a later
        // install would pass the same buffer on again or free it.
        GrGeosetSetIndices(As<HGrGeoset>(h[TRN_SLOT_GEOSET]), chunk->indexCount, chunk->indices,
                           chunk->vertexCount, GR_GEOSET_OWN_INDICES);
        chunk->triangleCount = chunk->indexCount / 3;
        chunk->indices = nullptr;
    }
    // Cleared even if a part is still pending: the installer empties its list afterwards, and
    // ListForInstall adds the chunk again only with the flag off.
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_UPGRADE_PENDING);
    // In the overlay mode one texture spans the whole terrain: the chunk's coordinates address its
    // part of it.
    if (h[TRN_SLOT_MODEL] && terrain->tex.m_displayMode == 1) {
        const float dimsX = float(terrain->chunkDims.x), dimsY = float(terrain->chunkDims.y);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The offset is the chunk's share of the map less 1/64 of a chunk: with 8 chunks across,
        // column 2 starts at 0.25 - 1/512 and spans 0.125.
        const Vec3 offset{float(chunk->coordX) / dimsX - 1.0f / (64.0f * dimsX),
                          float(chunk->coordY) / dimsY - 1.0f / (64.0f * dimsY), 0.0f};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        const Vec3 scale{1.0f / dimsX, 1.0f / dimsY, 0.0f};
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrModelSetTextureTransform(As<HGrModel>(h[TRN_SLOT_MODEL]), 0);
    }
}

namespace TrnRunDetail {

// Wedges along a line of 32 cells: the ridge on the surface, the foot 50 units below and 24 wide.
void AddWedges(const CTerrain* terrain, const TrnChunk* chunk, bool alongRow, uint32_t line,
               std::vector<Vec3>* verts, std::vector<uint16_t>* indices) {
    const auto& h = terrain->mapMgr.heightGrid;
    // Rows run towards smaller y. The last point, k = 32, reads the height on the line shared with
    // the next chunk.
    auto point = [&](uint32_t k) {
        const uint32_t c = alongRow ? k : line, r = alongRow ? line : k;
        return Vec3{chunk->originX + XY_DIST * float(c), chunk->originY - XY_DIST * float(r),
                    h.Cell(chunk->coordX * 32 + c, chunk->coordY * 32 + r)};
    };
    for (uint32_t k = 0; k < 32; ++k) {
        // Each segment adds six vertices of its own: ridge and two feet at k, then the same at k +
        // 1. One line makes 192 vertices, so two lines in a geoset stay well within 16-bit
        // indices.
        const uint16_t base = uint16_t(verts->size());
        for (const Vec3& p : {point(k), point(k + 1)}) {
            verts->push_back(p);
            verts->push_back(alongRow ? Vec3{p.x, p.y + 12.0f, p.z + 50.0f}
                                      : Vec3{p.x - 12.0f, p.y, p.z + 50.0f});
            verts->push_back(alongRow ? Vec3{p.x, p.y - 12.0f, p.z + 50.0f}
                                      : Vec3{p.x + 12.0f, p.y, p.z + 50.0f});
        }
        // Two triangles for each sloping side: 0, 1, 3, 4 form one and 0, 2, 3, 5 the other. The
        // underside stays open.
        const uint16_t quad[12] = {0, 3, 1, 1, 3, 4, 0, 2, 3, 2, 5, 3};
        for (uint16_t i : quad)
            indices->push_back(uint16_t(base + i));
    }
}

}  // namespace TrnRunDetail

// Keeps the debug border in step with debugView: closed when the view is off, built on first need
// when it is on, and then reused until TrnChunkInstall drops it.
void TrnChunkUpdateBorderModel(TrnChunk* chunk, CTerrain* terrain) {
    HandleRec*& border = chunk->handles[TRN_SLOT_BORDER_MODEL];
    if (!terrain->debugView) {
        HandleCloseSafe(border);
        border = nullptr;
        return;
    }
    if (border)
        return;
    std::vector<Vec3> verts[2];
    std::vector<uint16_t> indices[2];
    AddWedges(terrain, chunk, true, 0, &verts[0], &indices[0]);
    AddWedges(terrain, chunk, false, 0, &verts[0], &indices[0]);
    const int32_t x = int32_t(chunk->coordX), y = int32_t(chunk->coordY);
    const int32_t lastX = terrain->chunkDims.x - 1, lastY = terrain->chunkDims.y - 1;
    // Middle lines go to the second ring of chunks from the map edge. On a map 10 chunks wide that
    // is x = 1 and x = 8, with the outermost rows left out.
    if ((x == 1 || x == lastX - 1) && y != 0 && y != lastY)
        AddWedges(terrain, chunk, false, 16, &verts[1], &indices[1]);
    if ((y == 1 || y == lastY - 1) && x != 0 && x != lastX)
        AddWedges(terrain, chunk, true, 16, &verts[1], &indices[1]);
    HGrGeoset geosets[2] = {};
    HGrMaterial materials[2] = {};
    const uint32_t count = verts[1].empty() ? 1 : 2;
    for (uint32_t i = 0; i < count; ++i) {
        // No ownership flags, because the vectors free their own storage when the function
        // returns.
        geosets[i] = GrGeosetCreate(uint32_t(verts[i].size()), GR_FVF_POSITION, verts[i].data(),
                                    uint32_t(indices[i].size()), indices[i].data(), 0);
        materials[i] = GrMaterialCreateColor(i ? TRN_BORDER_MIDDLE_COLOR : TRN_BORDER_EDGE_COLOR);
    }
    const HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    for (uint32_t i = 0; i < count; ++i) {
        HandleCloseSafe(Rec(geosets[i]));
        HandleCloseSafe(Rec(materials[i]));
    }
    border = Rec(model);
}

// Runs tasks until none is active, one cannot be paid for, or the allowance is used up. Unfinished
// tasks keep their phase for the next call.
void TrnUpdateRun(CTerrain* terrain, uint32_t allowanceOverride) {
    TrnUpdateState& u = terrain->update;
    TrnTaskMgr* tasks = &terrain->tasks;
    if (u.flags & TRN_UPDATE_DISABLED)
        return;
    if (!tasks->taskCount && (u.flags & TRN_UPDATE_REEVALUATE)) {
        TrnUpdateReevaluate(terrain);
        if (!tasks->taskCount)
            return;
    }
    // The override and the burst count thousands of units: a budget of 2500 with a burst of 3
    // gives 3000. The product is formed in 64 bits and then capped, since an override of 3000000
    // would overflow 32.
    int64_t wide = allowanceOverride ? int64_t(allowanceOverride) * 1000
                                     : std::max<int64_t>(u.budget, int64_t(u.burst) * 1000);
    int32_t allowance = int32_t(std::min<int64_t>(wide, INT32_MAX));
    u.lastAllowance = allowance;
    // A burst of exactly 5000 lasts one run and falls to 3; other values shrink by one per run
    // down to 3.
    u.burst = u.burst == 5000 ? 3 : (u.burst > 3 ? u.burst - 1 : 3);
    if (allowance <= 0)
        return;
    for (;;) {
        const uint32_t key = TrnTaskGetActiveKey(tasks);
        // A changed key means the previous group of tasks is over, so its chunks are installed
        // before a task of the new key runs. The list holds coordinates, so each chunk is looked
        // up again.
        if (key != u.processedKey) {
            for (const TrnCoord& c : u.installList) {
                TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, c.x, c.y);
                TRN_ASSERT(TrnRunDetail::Built(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
                           "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
                TrnChunkInstall(chunk, terrain);
            }
            u.installList.Clear();
            u.processedKey = key;
            if (u.flags & TRN_UPDATE_REEVALUATE)
                TrnUpdateReevaluate(terrain);
        }
        // Read after the reevaluation above, which may have queued work.
        const uint32_t type = tasks->activeTask;
        if (type == TASK_NONE)
            break;
        TrnTask* task = tasks->queue[type].list.Head();
        TRN_ASSERT(task, "task");
        uint32_t done;
        switch (type) {
            case TASK_BUILD:
                done = RunBuild(terrain, task, &allowance);
                break;
            case TASK_PREDECIMATE:
                done = RunPredecimate(terrain, task, &allowance);
                break;
            case TASK_DECIMATE:
                done = RunDecimate(terrain, task, &allowance);
                break;
            case TASK_LIGHT:
                done = RunLight(terrain, task, &allowance);
                break;
            case TASK_TEXTURE:
                done = RunTexture(terrain, task, &allowance);
                break;
            default:
                ASSERT_NO_CASE(taskType);
                done = 0;
        }
        // The loop stops at a task it cannot afford instead of trying a cheaper one, which
        // preserves the task order.
        if (!done)
            break;
        // With the queue drained, numbering starts over. The reset processedKey makes the next key
        // differ, so the last chunks listed are installed as well.
        if (!tasks->taskCount) {
            u.generation = 0;
            u.processedKey = 0xFFFFFFFF;
        }
        if (allowance < 1)
            break;
    }
    u.unitsSpent += uint64_t(u.lastAllowance - allowance);
}

// Drives the active decimate task to its end within one call, refilling the allowance before each
// new round. The cap of 1000 rounds guarantees an end even if the allowance is too small for a
// step.
void TrnDecimateRunOut(CTerrain* terrain, uint32_t allowance) {
    TrnTaskMgr* tasks = &terrain->tasks;
    if (tasks->activeTask != TASK_DECIMATE)
        return;
    TrnTask* task = tasks->queue[TASK_DECIMATE].list.Head();
    int32_t left = int32_t(std::min<uint32_t>(allowance, INT32_MAX));
    for (uint32_t i = 0; i < 1000 && !TrnUpdateDecimateTask(terrain, &task->phase, &left); ++i)
        left = int32_t(std::min<uint32_t>(allowance, INT32_MAX));
    TrnTaskFinish(tasks, TASK_DECIMATE);
}

// Gathers the models of the built chunks in the view rectangle, whose upper bounds are exclusive.
// Chunks masked out by the visibility hook are skipped and counted.
void TrnCollectModels(CTerrain* terrain, uint32_t pass, TArray<HGrModel>* models) {
    TrnUpdateState& u = terrain->update;
    const TrnChunkRect& r = u.viewRect;
    uint32_t drawn = 0, hidden = 0;
    if (r.x0 >= r.x1 || r.y0 >= r.y1) {
        if (pass == 0)
            u.chunksDrawn = u.chunksHidden = 0;
        return;
    }
    // Room for a terrain model and a border model per chunk.
    models->ReserveAdd(2 * (r.x1 - r.x0) * (r.y1 - r.y0));
    const uint32_t* masks = s_visProc ? s_visProc(pass, 4, s_visContext) : nullptr;
    // The visibility sweep keeps its eye on the map: an eye beyond the map's edge counts from the
    // edge's chunk, as the sweep's lists do.
    const int64_t cameraX = std::clamp<int64_t>(u.cameraChunkX, 0, int64_t(terrain->chunkDims.x) - 1);
    const int64_t cameraY = std::clamp<int64_t>(u.cameraChunkY, 0, int64_t(terrain->chunkDims.y) - 1);
    for (uint32_t y = r.y0; y < r.y1; ++y) {
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            TrnChunk* chunk = TrnChunkFind(&terrain->chunkGrid, x, y);
            if (!TrnRunDetail::Built(chunk))
                continue;
            if (masks) {
                // The masks cover 25 rows starting 12 before the camera, whose own column is bit
                // 12. With the camera at (20, 20), chunk (23, 8) is bit 15 of row 0. Chunks
                // outside this window count as hidden.
                const int64_t row = int64_t(y) - (cameraY - 12), bit = int64_t(x) - (cameraX - 12);
                if (row < 0 || row >= 25 || bit < 0 || bit >= 32 || !(masks[row] >> bit & 1)) {
                    ++hidden;
                    continue;
                }
            }
            ++drawn;
            TrnChunkUpdateBorderModel(chunk, terrain);
            if (chunk->handles[TRN_SLOT_MODEL])
                models->Add(As<HGrModel>(chunk->handles[TRN_SLOT_MODEL]));
            if (chunk->handles[TRN_SLOT_BORDER_MODEL])
                models->Add(As<HGrModel>(chunk->handles[TRN_SLOT_BORDER_MODEL]));
        }
    }
    // Other passes leave the counts alone, so the figures describe pass 0.
    if (pass == 0) {
        u.chunksDrawn = drawn;
        u.chunksHidden = hidden;
    }
}

// A null terrain reports zero for both counts.
void TrnGetDrawCounts(const CTerrain* terrain, uint32_t* drawn, uint32_t* hidden) {
    *drawn = terrain ? terrain->update.chunksDrawn : 0;
    *hidden = terrain ? terrain->update.chunksHidden : 0;
}
