// The shore map: a window of at most 10 x 10 cells around the camera, kept in 11 x 11 slots that
// scroll with it, each built cell one model of its chain strips plus a duplicate animated half a
// wave later; the per-frame waves, light colour and model collection.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Shore/ShrInt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float SHR_PI = 3.1415927f;
// The duplicate's texture is shifted along u, so that its wave does not repeat the pattern of the
// first one at the same spot.
constexpr float SHR_DUP_U = -0.65f;
// The map visibility's level-4 list: one word per chunk row, 25 x 25 chunks around the camera's.
constexpr int32_t SHR_VIS_CENTRE = 12;
constexpr int32_t SHR_VIS_SIZE = 25;

// An inverted rectangle counts as empty too. MoveWindow relies on this: intersecting two windows
// that lie apart gives exactly such a rectangle.
bool IsEmpty(const ShrIntRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

bool Contains(const ShrIntRect& r, int32_t x, int32_t y) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

// A chain lying along an axis has no extent on it; the cell's half-open interval decides there, as
// it does for the strip's points, so that a straight coast along x or y is still built.
bool AxisOverlaps(float lo, float hi, float r0, float r1) {
    // With the map's corner at 0, a coast along y = 3072 belongs to cell row 1 (3072 to 6144) and
    // not to row 0, which ends just before it.
    if (lo == hi)
        return r0 <= lo && lo < r1;
    return std::max(lo, r0) < std::min(hi, r1);
}

void CloseModel(HGrModel* model) {
    if (*model)
        HandleClose(reinterpret_cast<HandleRec*>(*model));
    *model = nullptr;
}

// Leaves the record as a new one, so releasing an empty slot changes nothing. ScrollGrid depends
// on leaving cells having been emptied this way.
void ReleaseCell(ShrCell* cell) {
    CloseModel(&cell->model);
    CloseModel(&cell->modelDup);
    MemFree(cell->waveScales);
    cell->waveScales = nullptr;
    cell->count = 0;
}

// A cell left of or below the origin wraps to a huge unsigned offset and so fails the same check
// as one too far right or up. With the origin at (4, 7), cell (6, 8) has offsets 2 and 1 and lands
// in slot 2 + 1 * 11 = 13.
uint32_t SlotIndex(const ShrGrid& grid, int32_t x, int32_t y) {
    const uint32_t ox = uint32_t(x - grid.origin[0]);
    const uint32_t oy = uint32_t(y - grid.origin[1]);
    if (!(ox < grid.m_gridDims[0]))
        AssertFailed("offset.x < m_gridDims.x", __FILE__, __LINE__);
    if (!(oy < grid.m_gridDims[1]))
        AssertFailed("offset.y < m_gridDims.y", __FILE__, __LINE__);
    return ox + oy * grid.m_gridDims[0];
}

// Only the first of the two stages has the texture and its transform; the second has neither.
HGrMaterial PassMaterial(HGrTexture texture, int32_t transform) {
    const uint32_t bufferOp[1] = {7};
    const uint32_t stageCount[1] = {2};
    const uint32_t argBits[2] = {0xC03, 0xC};
    const HGrTexture textures[2] = {texture, nullptr};
    const uint32_t colorOp[2] = {0xD, 0xD};
    const uint32_t alphaOp[2] = {0xD, 0xD};
    const uint32_t texFlags[2] = {0x2900, 0};
    const int32_t texArray[2] = {0, 0};
    const int32_t texTransform[2] = {transform, -1};
    return GrMaterialCreatePasses(1, bufferOp, stageCount, 2, argBits, textures, colorOp, alphaOp, texFlags,
                                  texArray, texTransform, 0x40, 6);
}

HGrMaterial LayerMaterial(HGrTexture texture, int32_t transform) {
    const uint32_t texOp = 7;
    const uint32_t texFlags = 0x2962;
    return GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, &transform, 0x40, 6);
}

// The two-stage pass material while the device takes it, asked once; the one-layer material after
// a refusal. Without a device there is nothing to ask yet: the cell gets the one-layer material and
// the question waits for a cell built with a device.
HGrMaterial CellMaterial(ShrMap* map, HGrTexture texture, int32_t transform) {
    // The flags start as UNTESTED, become PASSES when the device accepts the material and 0 when
    // it refuses. At 0 this block is skipped, so no further pass material is created for the map.
    if (map->materialFlags) {
        HGrMaterial pass = PassMaterial(texture, transform);
        if (map->materialFlags & SHR_MATERIAL_UNTESTED) {
            if (!GrDeviceIsCreated()) {
                if (pass)
                    HandleClose(reinterpret_cast<HandleRec*>(pass));
                return LayerMaterial(texture, transform);
            }
            map->materialFlags &= ~SHR_MATERIAL_UNTESTED;
            if (pass && GrDeviceValidateMaterial(nullptr, pass)) {
                map->materialFlags |= SHR_MATERIAL_PASSES;
            } else {
                if (pass)
                    HandleClose(reinterpret_cast<HandleRec*>(pass));
                pass = nullptr;
                map->materialFlags &= ~SHR_MATERIAL_PASSES;
            }
        }
        // Even after the device has accepted the pass material, creating one for a later strip can
        // fail; that strip then falls back to the one-layer material.
        if (pass)
            return pass;
    }
    return LayerMaterial(texture, transform);
}

// Fills the slot of one map cell with a model that has one submodel per chain strip. The slot is
// found through the grid's origin, so the origin must already be that of the new window. With the
// map's corner at (0, 0), cell (2, 1) covers x from 6144 to 9216 and y from 3072 to 6144.
void BuildCell(CShore* shore, int32_t x, int32_t y) {
    ShrMap* map = &shore->map;
    const float x0 = map->rect.x0 + SHR_CELL_SIZE * float(x);
    const float y0 = map->rect.y0 + SHR_CELL_SIZE * float(y);
    const Rect cellRect = {x0, y0, x0 + SHR_CELL_SIZE, y0 + SHR_CELL_SIZE};

    // The bounds are only a coarse filter. A chain can pass it without having a point in the cell,
    // in which case ShrBuildStrip returns null below.
    map->candidates.Clear();
    for (ShrChain* chain : shore->chains) {
        const Rect& b = chain->bounds;
        if (AxisOverlaps(b.x0, b.x1, cellRect.x0, cellRect.x1) &&
            AxisOverlaps(b.y0, b.y1, cellRect.y0, cellRect.y1))
            map->candidates.Add(chain);
    }

    ShrCell* cell = ShrMapSlot(map, x, y);
    // Emptied before building, so a cell that ends up without strips or without a model is a valid
    // empty record.
    ReleaseCell(cell);
    TArray<HGrGeoset> geosets;
    TArray<HGrMaterial> materials;
    // One wave period per strip, in the same order as the geosets: a rate of 0.25 gives a period
    // of 4, and 0 marks a wave that stands still.
    TArray<float> scales;
    for (ShrChain* chain : map->candidates) {
        const ShrTexDims dims = ShrChainGetTexDims(chain);
        HGrGeoset geoset = ShrBuildStrip(cellRect, *chain, dims);
        if (!geoset)
            continue;
        HGrTexture texture = GrTextureCreateFromFile(chain->m_texture, 0);
        // The transform index is the strip's position in the model, not in the candidate list: a
        // chain that gave no strip uses up no number. ShrMapAnimate addresses the submodels by the
        // same index.
        HGrMaterial material = CellMaterial(map, texture, int32_t(geosets.Count()));
        GrTextureClose(texture);
        geosets.Add(geoset);
        materials.Add(material);
        // A rate so small that its period overflows stands still like a rate of 0.
        const float scale = chain->waveRate != 0.0f ? 1.0f / chain->waveRate : 0.0f;
        scales.Add(std::isfinite(scale) ? scale : 0.0f);
    }
    if (!geosets.Count())
        return;
    HGrModel model = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    HGrModel dup = model ? GrModelDuplicate(model) : nullptr;
    // The handles made here are closed whether or not the model was created, so the return below
    // has nothing left to close.
    for (uint32_t i = 0; i < geosets.Count(); ++i) {
        HandleClose(reinterpret_cast<HandleRec*>(geosets[i]));
        if (materials[i])
            HandleClose(reinterpret_cast<HandleRec*>(materials[i]));
    }
    if (!model)
        return;
    // The strip's vertices already hold map positions, so the models start with an identity world
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetTransform(dup, 0);
    // The record is filled only once the model exists, so a count above 0 implies a model and
    // exactly that many wave periods.
    cell->count = scales.Count();
    cell->waveScales = static_cast<float*>(MemAlloc(scales.Bytes(), 0, __FILE__, __LINE__));
    MemCopy(cell->waveScales, scales.Ptr(), scales.Bytes());
    cell->model = model;
    cell->modelDup = dup;
}

// Builds the cells of a rectangle row by row from its y0, leaving out those of `skip`.
void BuildCells(CShore* shore, const ShrIntRect& rect, const ShrIntRect* skip) {
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            if (!skip || !Contains(*skip, x, y))
                BuildCell(shore, x, y);
}

// Moves every kept cell's record to the slot of its map cell under the new origin. Records are
// exchanged: walking the destinations away from the direction of the move, a destination only ever
// holds an empty record when its kept cell arrives.
void ScrollGrid(ShrGrid* grid, const ShrIntRect& kept, int32_t newX, int32_t newY) {
    // Every kept cell moves down by the same number of slots, d. One cell to the right gives d =
    // 1; one left and one up gives -1 + 11 = 10. When d is positive each destination lies before
    // its source, so the slots are walked upwards; when it is negative, downwards. The other
    // direction would swap records that are still waiting to be moved.
    const int32_t dx = newX - grid->origin[0];
    const int32_t dy = newY - grid->origin[1];
    const int32_t d = dx + dy * int32_t(grid->m_gridDims[0]);
    if (!d)
        return;
    const int32_t oldX = grid->origin[0], oldY = grid->origin[1];
    auto move = [&](int32_t x, int32_t y) {
        const uint32_t from = uint32_t(x - oldX) + uint32_t(y - oldY) * grid->m_gridDims[0];
        const uint32_t to = uint32_t(x - newX) + uint32_t(y - newY) * grid->m_gridDims[0];
        std::swap(grid->cells[to], grid->cells[from]);
    };
    if (d > 0) {
        for (int32_t y = kept.y0; y < kept.y1; ++y)
            for (int32_t x = kept.x0; x < kept.x1; ++x)
                move(x, y);
    } else {
        for (int32_t y = kept.y1 - 1; y >= kept.y0; --y)
            for (int32_t x = kept.x1 - 1; x >= kept.x0; --x)
                move(x, y);
    }
}

// Gives the grid the window around camera cell (cx, cy), clipped to the map. The window is
// half-open: cx = 20 covers columns 15 to 24, while cx = 2 covers only 0 to 6.
void MoveWindow(CShore* shore, int32_t cx, int32_t cy) {
    ShrGrid* grid = &shore->map.m_grid;
    ShrIntRect w = {cx - SHR_WINDOW_HALF, cy - SHR_WINDOW_HALF, cx + SHR_WINDOW_HALF, cy + SHR_WINDOW_HALF};
    w.x0 = std::max(w.x0, grid->minCell[0]);
    w.y0 = std::max(w.y0, grid->minCell[1]);
    w.x1 = std::min(w.x1, grid->mapCells[0]);
    w.y1 = std::min(w.y1, grid->mapCells[1]);
    // All empty windows become the same rectangle, so moving from one to another counts as no
    // change below.
    if (IsEmpty(w))
        w = {0, 0, 0, 0};
    const ShrIntRect old = grid->active;
    // On a small map clipping often gives the same window again: with 4 columns, every camera
    // column yields 0 to 3.
    if (w.x0 == old.x0 && w.y0 == old.y0 && w.x1 == old.x1 && w.y1 == old.y1)
        return;
    const ShrIntRect kept = {std::max(w.x0, old.x0), std::max(w.y0, old.y0), std::min(w.x1, old.x1),
                             std::min(w.y1, old.y1)};
    // The order matters, because ShrMapSlot works with the current origin. Leaving cells are
    // released under the old origin, the kept records are moved, and only then is the origin
    // changed and the new cells built. Going from columns 15 to 24 to columns 16 to 25 releases
    // column 15 and builds column 25.
    if (!IsEmpty(w) && !IsEmpty(old) && !IsEmpty(kept)) {
        for (int32_t y = old.y0; y < old.y1; ++y)
            for (int32_t x = old.x0; x < old.x1; ++x)
                if (!Contains(w, x, y))
                    ReleaseCell(ShrMapSlot(&shore->map, x, y));
        ScrollGrid(grid, kept, w.x0, w.y0);
        grid->origin[0] = w.x0;
        grid->origin[1] = w.y0;
        BuildCells(shore, w, &old);
    } else {
        // Nothing can be kept after a jump beyond the old window, or when either window is empty,
        // so every slot is released. An empty new window then builds no cells.
        for (ShrCell& cell : grid->cells)
            ReleaseCell(&cell);
        grid->origin[0] = w.x0;
        grid->origin[1] = w.y0;
        BuildCells(shore, w, nullptr);
    }
    grid->active = w;
}

float Clamp(float v, float lo, float hi) {
    // NaN lands on the low edge.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Saturates before converting, since converting a float outside the integer's range is undefined.
// Negative values and NaN give 0, anything from 1 up gives 255, and 0.5 gives 127.
uint32_t ColorByte(float value) {
    const float scaled = std::floor(value * 255.0f);
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

// The stored bytes run blue, green, red, while the result is 0xAARRGGBB: bytes 10, 20, 30 with an
// alpha of 128 give 0x801E140A. The alpha must not exceed 255, which ColorByte ensures.
GrColor ShoreColor(const ShrMap& map, uint32_t alpha) {
    return (alpha << 24) | (uint32_t(map.color[2]) << 16) | (uint32_t(map.color[1]) << 8) | map.color[0];
}

void ApplyPhase(const ShrMap& map, HGrModel model, uint32_t submodel, double phase, float u) {
    if (!model)
        return;
    const float p = float(phase);
    float alpha, wave;
    if (p < 0.5f) {
        alpha = std::pow(2.0f * p, 8.0f) * 0.4f + 0.5f;
        wave = std::sin(p * SHR_PI);
    } else {
        const float a = (p - 0.5f) * SHR_PI;
        alpha = std::cos(a) * 0.9f;
        wave = std::cos(a * 0.5f);
    }
    const Vec3 offset = {u, wave * 1.0625f - 1.0f, 0.0f};
    // GrModelSetTextureTransform is given no matrix, so the offset has to be set up as the current
    // texture transform just before it.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrModelSetTextureTransform(model, submodel);
    GrModelSetSubmodelColor(model, submodel, ShoreColor(map, ColorByte(alpha)));
}

}  // namespace

void ShrMapInit(ShrMap* map, const Rect& mapRect) {
    map->rect = mapRect;
    // The camera starts outside the map, one map width to the left and one map height above.
    // Positions are clamped to the map later, so the first ShrMapSetCamera always sees a change of
    // cell and builds the window. A map from 0 to 30720 starts at (-30720, 61440), cell (-10, 20).
    map->camera = {2.0f * mapRect.x0 - mapRect.x1, 2.0f * mapRect.y1 - mapRect.y0, 0.0f};
    map->time = 0.0;
    map->color[0] = map->color[1] = map->color[2] = 255;
    map->materialFlags = SHR_MATERIAL_UNTESTED;
    ShrGrid& grid = map->m_grid;
    grid.active = {0, 0, 0, 0};
    grid.minCell[0] = grid.minCell[1] = 0;
    // Rounded, so that a slight inaccuracy in the map's edges does not lose a row or column.
    grid.mapCells[0] = MathRoundToInt((mapRect.x1 - mapRect.x0) / SHR_CELL_SIZE);
    grid.mapCells[1] = MathRoundToInt((mapRect.y1 - mapRect.y0) / SHR_CELL_SIZE);
    // All 121 slots are created once; moving the window exchanges records and never resizes the
    // array.
    grid.cells.SetCount(grid.m_gridDims[0] * grid.m_gridDims[1]);
    grid.origin[0] = grid.origin[1] = 0;
}

void ShrMapFree(ShrMap* map) {
    // This list only borrows the cells' handles, so it is dropped without closing them;
    // ReleaseCell closes each one.
    map->models.Destroy();
    TArray<ShrCell>& cells = map->m_grid.cells;
    for (uint32_t i = cells.Count(); i-- > 0;)
        ReleaseCell(&cells[i]);
    cells.Destroy();
    map->candidates.Destroy();
}

// The slot depends on the grid's origin, so the pointer must not be kept across a camera move:
// afterwards it may hold the record of another cell.
ShrCell* ShrMapSlot(ShrMap* map, int32_t x, int32_t y) {
    return &map->m_grid.cells[SlotIndex(map->m_grid, x, y)];
}

void ShrMapSetCamera(CShore* shore, const Vec3& position) {
    ShrMap* map = &shore->map;
    const Rect& r = map->rect;
    const float x = Clamp(position.x, r.x0, r.x1);
    const float y = Clamp(position.y, r.y0, r.y1);
    // A change of height alone is ignored, and the new z is not stored either.
    if (x == map->camera.x && y == map->camera.y)
        return;
    const Vec3 old = map->camera;
    map->camera = {x, y, position.z};
    // Cells are rebuilt only when the camera crosses a cell border: x from 3000 to 3100 goes from
    // column 0 to 1. A camera on the map's far edge gets an index one past the last cell, which
    // MoveWindow clips: with 10 columns, index 10 gives columns 5 to 9.
    const int32_t oldX = MathFloorToInt((old.x - r.x0) / SHR_CELL_SIZE);
    const int32_t oldY = MathFloorToInt((old.y - r.y0) / SHR_CELL_SIZE);
    const int32_t newX = MathFloorToInt((x - r.x0) / SHR_CELL_SIZE);
    const int32_t newY = MathFloorToInt((y - r.y0) / SHR_CELL_SIZE);
    if (oldX != newX || oldY != newY)
        MoveWindow(shore, newX, newY);
}

void ShrMapAnimate(ShrMap* map, float elapsed, float waterLevel) {
    map->time += double(elapsed);
    // Only a level below 0 moves the strips, downwards: -2 lowers them by 2, while 3 leaves them
    // where they were built.
    const Vec3 drop = {0.0f, 0.0f, waterLevel <= 0.0f ? waterLevel : 0.0f};
    for (ShrCell& cell : map->m_grid.cells) {
        if (!cell.model && !cell.modelDup)
            continue;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &drop);
        if (cell.model)
            GrModelSetTransform(cell.model, 0);
        if (cell.modelDup)
            GrModelSetTransform(cell.modelDup, 0);
        for (uint32_t i = 0; i < cell.count; ++i) {
            // The phase is the fraction of the current period. With a period of 4 at time 5, the
            // first model is at 0.25 and the duplicate, half a period ahead, at 0.75. A period of
            // 0 would divide by zero; it holds both at 0.5, where the wave is highest and most
            // opaque.
            const double s = cell.waveScales[i];
            const double phaseA = s == 0.0 ? 0.5 : std::fmod(map->time / s, 1.0);
            const double phaseB = s == 0.0 ? 0.5 : std::fmod((map->time + 0.5 * s) / s, 1.0);
            ApplyPhase(*map, cell.model, i, phaseA, 0.0f);
            ApplyPhase(*map, cell.modelDup, i, phaseB, SHR_DUP_U);
        }
    }
}

void ShrUpdate(CShore* shore, float elapsed, float waterLevel, const Vec3& camera) {
    ASSERT(shore);
    // The camera comes first, so that cells built by this move get their wave, colour and height
    // in the same update.
    ShrMapSetCamera(shore, camera);
    ShrMapAnimate(&shore->map, elapsed, waterLevel);
}

void ShrSetLight(CShore* shore, const Vec3& direction, const uint8_t diffuse[3], float diffuseIntensity,
                 const uint8_t ambient[3], float ambientIntensity) {
    ASSERT(shore);
    for (uint32_t k = 0; k < 3; ++k) {
        // Channel k of both lights goes to byte k of the shore colour, so the inputs must be in
        // its blue, green, red order. A negative direction.z takes light away from the ambient
        // part, and ColorByte stops the result at 0. Strips show the new colour from the next
        // ShrMapAnimate on.
        const float value = direction.z * (float(diffuse[k]) / 255.0f * diffuseIntensity) +
                            float(ambient[k]) / 255.0f * ambientIntensity;
        shore->map.color[k] = uint8_t(ColorByte(value));
    }
}

// Appends the models of the visible cells to the caller's list and returns how many were added,
// not the list's new length. The cells keep ownership, so the handles last only until their cell
// is released.
uint32_t ShrGetModels(CShore* shore, TArray<HGrModel>* models) {
    ASSERT(shore);
    ShrMap* map = &shore->map;
    const ShrGrid& grid = map->m_grid;
    map->models.Clear();
    if (!IsEmpty(grid.active)) {
        // 32 steps of 96 units make one cell of 3072: an offset of 3100 gives step 32, and 32 >> 5
        // is column 1. The row cr is counted down from the map's top edge, unlike the grid's y,
        // which counts up from the bottom.
        const int32_t cx = MathFloorToInt((map->camera.x - map->rect.x0) / 96.0f) >> 5;
        const int32_t cr = MathFloorToInt((map->rect.y1 - map->camera.y) / 96.0f) >> 5;
        const uint32_t* end = nullptr;
        const uint32_t* vis = MapLayers()->MapGetVisList(0, 4, &end);
        // Without a visibility list there are no words, so every row is skipped and no model is
        // added.
        const int32_t words = vis && end > vis ? int32_t(end - vis) : 0;
        for (int32_t y = grid.active.y1 - 1; y >= grid.active.y0; --y) {
            // Turns the grid's y into a row counted from the top, relative to the camera's. With
            // 10 rows and the camera in y = 3, cr is 6: y = 3 gives the centre row 12, and y = 4
            // gives row 11.
            const int32_t row = SHR_VIS_CENTRE + (grid.mapCells[1] - 1 - y) - cr;
            if (row < 0 || row >= std::min(words, SHR_VIS_SIZE))
                continue;
            for (int32_t x = grid.active.x0; x < grid.active.x1; ++x) {
                // Columns run the same way as the bits: the camera's column is bit 12, the one to
                // its right bit 13.
                const int32_t bit = SHR_VIS_CENTRE + x - cx;
                if (bit < 0 || bit >= SHR_VIS_SIZE || !((vis[row] >> bit) & 1u))
                    continue;
                const ShrCell* cell = ShrMapSlot(map, x, y);
                if (cell->model)
                    map->models.Add(cell->model);
                if (cell->modelDup)
                    map->models.Add(cell->modelDup);
            }
        }
    }
    models->Append(map->models.Ptr(), map->models.Count());
    return map->models.Count();
}
