// The post-processing passes: the surface set made for the back buffer's size, one slot per pass
// with a quad model whose built-in material is remade only when its inputs change, the distortion
// grid, and the constants each pass sets.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Services/PostProcInt.h"

#include "PostProcMaterials.inc"

#include <algorithm>
#include <cstring>

namespace PostProcPassDetail {

// A depth argument of this value means that no depth surface is bound. PostProcPassBind shortens
// it to 0xFF when it packs the trace value.
constexpr uint32_t NO_DEPTH = 0xFFFFFFFF;
// The passes index s_slots with fixed numbers, the highest being 15 in PostProcPassOcclusion, so a
// pass with a higher number needs a larger array.
constexpr uint32_t SLOTS = 16;
// Vertices per side: 40 gives 1600 vertices and 39 * 39 * 6 = 9126 indices. Indices are 16-bit, so
// the side cannot go beyond 256.
constexpr uint32_t GRID_SIDE = 40;
constexpr uint32_t MATERIAL_FLAGS = 992;

// The order must match CONSTANT_NAMES, because PostProcPassInit pairs the two by index.
// C_PROJ_INV0 to C_PROJ_INV3 must also stay consecutive, since PostProcPassOcclusion adds the row
// number to the first.
enum : uint32_t {
    C_BLOOM_AMOUNT,
    C_BLOOM_DIMS_INV,
    C_BLUR_PARAMS,
    C_DISTORT_AFT,
    C_MOTION_BLUR,
    C_LEVELS,
    C_SATURATION,
    C_SCREEN_DIMS_INV,
    C_SCREEN_VIEWPORT,
    C_TINT_COLOR,
    C_TINT_COLOR_COMP,
    C_TRANSFER_AMOUNT,
    C_PROJ_INV0,
    C_PROJ_INV1,
    C_PROJ_INV2,
    C_PROJ_INV3,
    C_PROJ_SCALE,
    C_CAMERA_POSITION,
    C_SSAO_PARAMS,
    CONSTANTS
};
const char* const CONSTANT_NAMES[CONSTANTS] = {"BloomAmount",
                                               "BloomDimsInv",
                                               "BlurParams",
                                               "DistortAFT",
                                               "MotionBlur",
                                               "Levels",
                                               "PostProcSaturation",
                                               "ScreenDimsInv",
                                               "ScreenViewport",
                                               "PostProcTintColor",
                                               "PostProcTintColorComp",
                                               "TransferAmount",
                                               "ProjInv0",
                                               "ProjInv1",
                                               "ProjInv2",
                                               "ProjInv3",
                                               "ProjScale",
                                               "CameraPosition",
                                               "SsaoParams"};

// One built-in material. DrawTextures recognises it by the address in data and does not compare
// the bytes, so the array must stay at one address for as long as a slot refers to it.
struct MaterialData {
    const uint8_t* data;
    uint32_t bytes;
    const char* name;
};
// clang-format off
#define POST_MATERIAL(name) MaterialData{s_mat##name, uint32_t(sizeof s_mat##name), #name}
// clang-format on

struct Slot {
    // Null means that nothing has been built yet, which makes DrawTextures build regardless of the
    // other fields.
    HGrModel model = nullptr;
    // The slot keeps its own handle beside the model's use of the material, so the two are closed
    // separately.
    HGrMaterial material = nullptr;
    const uint8_t* data = nullptr;
    bool grid = false;
    // Inputs of the current material. A pass with one source leaves the second entry null, so the
    // whole array can be compared at once.
    HGrTexture textures[2] = {};
};

struct RenderTargets {
    // Set when freshly made surfaces fail validation. PostProcPassMakeSurfaces then returns false
    // at once until PostProcPassInit or PostProcPassShutdown clears it.
    bool failed = false;
    uint32_t width = 0, height = 0;
    HGrTexture textures[POST_SURFACES] = {};
    uint32_t presentCount = 0;
    // Bit n asks for surface n. Bits add up over calls of PostProcPassInit and are dropped at
    // shutdown.
    uint32_t mask = 0;
    // Ambient occlusion: radius in pixels, angle, strength.
    float ssao[3] = {40.0f, 15 * 3.1415927f / 180, 0.9f};

    // Surfaces 2 and 3 are half size, 4 and 5 quarter size, the rest full size: 1366x768 gives
    // 683x384 and 341x192. The shifts must agree with the table in PostProcPassMakeSurfaces.
    void GetDims(uint32_t surface, uint32_t* w, uint32_t* h) const {
        const uint32_t shift = surface == 2 || surface == 3 ? 1 : (surface == 4 || surface == 5 ? 2 : 0);
        *w = width >> shift;
        *h = height >> shift;
    }
};

RenderTargets s_renderTargets;
// Surfaces a test supplied: drawn from, never freed here.
uint32_t s_externalMask = 0;
// These two record what PostProcPassBind last bound, and it skips a bind that matches them. Code
// that sets the device's target directly must leave the device in the state recorded here.
uint32_t s_activeRenderTarget = POST_SURFACE_BACK_BUFFER;
uint32_t s_activeDepth = POST_SURFACE_BACK_BUFFER_DEPTH;
// Some passes share a slot: the composites without a grid use 0, the two copying draws use 6, and
// the quarter and downward level passes use 8. Switching between materials within one slot remakes
// the material.
Slot s_slots[SLOTS];
// Kept apart from s_slots[0] because a change of geometry would throw the whole model away, not
// just its material.
Slot s_gridSlot;
HGrGeoset s_quad = nullptr;
HGrGeoset s_grid = nullptr;
// Ids looked up by PostProcPassInit, zero before that, so it must run before a pass sets
// constants.
uint32_t s_constants[CONSTANTS] = {};
bool s_constantsReady = false;
uint32_t s_rebuilds = 0;
PostProcTraceProc s_trace = nullptr;
HGrModel s_fallbackQuad = nullptr;
HGrMaterial s_fallbackMaterial = nullptr;
HGrTexture s_fallbackTexture = nullptr;

void SetConstant(uint32_t which, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_constants[which], value);
}

// Passes the size of one texel as a fraction of the surface: a 960x540 surface gives 1/960 and
// 1/540. A zero dimension gives 0 where the division would give infinity.
void SetDims(uint32_t which, uint32_t surface) {
    uint32_t w, h;
    s_renderTargets.GetDims(surface, &w, &h);
    SetConstant(which, w ? 1.0f / float(w) : 0.0f, h ? 1.0f / float(h) : 0.0f, 0, 0);
}

// Builds a flat grid over the unit square, the same area as s_quad but with inner vertices.
// Dividing by GRID_SIDE - 1 puts the last row and column exactly on 1.
HGrGeoset MakeGrid() {
    const uint32_t vertexCount = GRID_SIDE * GRID_SIDE;
    const uint32_t indexCount = (GRID_SIDE - 1) * (GRID_SIDE - 1) * 6;
    // Three floats per vertex, hence 12 bytes.
    float* vertices = static_cast<float*>(MemAlloc(vertexCount * 12, 0, __FILE__, __LINE__));
    uint16_t* indices = static_cast<uint16_t*>(MemAlloc(indexCount * 2, 0, __FILE__, __LINE__));
    for (uint32_t y = 0; y < GRID_SIDE; ++y)
        for (uint32_t x = 0; x < GRID_SIDE; ++x) {
            float* v = vertices + (y * GRID_SIDE + x) * 3;
            v[0] = float(x) / float(GRID_SIDE - 1);
            v[1] = float(y) / float(GRID_SIDE - 1);
            v[2] = 0;
        }
    uint32_t at = 0;
    for (uint32_t y = 0; y + 1 < GRID_SIDE; ++y)
        for (uint32_t x = 0; x + 1 < GRID_SIDE; ++x) {
            const uint16_t i = uint16_t(y * GRID_SIDE + x);
            // Two triangles per cell in the winding of s_quad. The first cell gives 0, 1, 40 and
            // 40, 1, 41.
            const uint16_t quad[6] = {i,
                                      uint16_t(i + 1),
                                      uint16_t(i + GRID_SIDE),
                                      uint16_t(i + GRID_SIDE),
                                      uint16_t(i + 1),
                                      uint16_t(i + GRID_SIDE + 1)};
            std::memcpy(indices + at, quad, sizeof quad);
            at += 6;
        }
    // The flags hand both arrays to the geoset, so they are not freed here.
    return GrGeosetCreate(vertexCount, 1, vertices, indexCount, indices,
                          GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
}

// Surfaces marked in s_externalMask are only forgotten; the others are closed. Clearing the mask
// afterwards lets later surfaces in those places count as owned.
void FreeSurfaces() {
    for (uint32_t i = 0; i < POST_SURFACES; ++i) {
        HGrTexture& texture = s_renderTargets.textures[i];
        if (texture && !(s_externalMask & (1u << i)))
            GrTextureClose(texture);
        texture = nullptr;
    }
    s_externalMask = 0;
}

// Each colour surface bound once: a device that cannot draw into them fails here.
bool ValidateSurfaces() {
    bool valid = true;
    // Surfaces outside the requested mask have no texture and are skipped, so with nothing to test
    // the result is true.
    for (uint32_t surface : {6u, 7u, 4u, 5u}) {
        if (!s_renderTargets.textures[surface])
            continue;
        PostProcPassTrace("bind", surface | 0xFF00);
        GrDeviceSetRenderTarget(nullptr, s_renderTargets.textures[surface], false, nullptr);
        // The flush stands first in the expression so that it still runs for the remaining
        // surfaces after one has failed.
        valid = GrDeviceFlush(nullptr) && valid;
    }
    PostProcPassTrace("bind", POST_SURFACE_BACK_BUFFER | POST_SURFACE_BACK_BUFFER_DEPTH << 8);
    // This function sets targets without PostProcPassBind, so it puts the back buffer back itself
    // to agree with s_activeRenderTarget.
    GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
    return valid;
}

// The device's present count stands for "the surfaces may have been lost since": presents asked
// for and resets, never plain frames.
uint32_t PresentCount() {
    return GrDeviceGetPresentCount(nullptr);
}

// Full-screen models take a camera that sees the unit square (y down) whole, so that the core's
// frustum test keeps them and the fixed-function fallback quad covers the screen; the scene's
// transforms come back afterwards.
class ScreenTransforms {
public:
    // The three pushes are matched by the pops in the destructor, so the object's scope must
    // enclose the draw and its flush.
    ScreenTransforms() {
        for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformPush(t);
        // The eye sits on the axis through the middle of the unit square, and the negative up
        // vector turns y downwards.
        const Vec3 eye{0.5f, 0.5f, -5}, target{0.5f, 0.5f, 0}, up{0, -1, 0};
        // Half a unit to each side of that axis covers exactly 0 to 1 in x and y.
        const GrRect rect{-0.5f, -0.5f, 0.5f, 0.5f};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 100.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    ~ScreenTransforms() {
        for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformPop(t, 1);
    }
    // Call this while a ScreenTransforms object is alive; otherwise the model would be placed
    // under the scene's camera.
    static void Place(HGrModel model) {
        GrModelSetTransform(model, 0);
        GrModelSetFrustumCurrent(model);
    }
};

// Resetting the slot clears its model pointer, so the next DrawTextures builds it afresh. An empty
// slot comes through unchanged.
void CloseSlot(Slot* slot) {
    if (slot->model)
        HandleClose(reinterpret_cast<HandleRec*>(slot->model));
    if (slot->material)
        HandleClose(reinterpret_cast<HandleRec*>(slot->material));
    *slot = Slot();
}

// Draws one pass into dest: the slot's material is made again only when its data, geometry or
// textures differ from last time.
void DrawTextures(Slot* slot, const MaterialData& material, bool grid, uint32_t texCount,
                  const HGrTexture* sourceTextures, uint32_t dest) {
    // Callers pass one or two textures, which is what the local array and the slot can hold.
    ASSERT(texCount);
    HGrTexture textures[2] = {};
    for (uint32_t i = 0; i < texCount; ++i)
        textures[i] = sourceTextures[i];
    // The target is bound before the material is checked, so it stays bound even when the draw
    // below is given up.
    PostProcPassBind(dest, dest == POST_SURFACE_BACK_BUFFER ? POST_SURFACE_BACK_BUFFER_DEPTH : NO_DEPTH);
    if (s_trace)
        s_trace(material.name, dest);
    if (!slot->model || slot->data != material.data || slot->grid != grid ||
        std::memcmp(slot->textures, textures, sizeof textures) != 0) {
        HGrMaterial made = GrMaterialCreateFromData(material.bytes, material.data, texCount, textures, 0,
                                                    nullptr, MATERIAL_FLAGS);
        // Leaving here keeps the old model and the old recorded inputs, so nothing is drawn and
        // the next call tries again.
        if (!made)
            return;
        ++s_rebuilds;
        // With the same geometry only the material is swapped. Otherwise the model is closed and
        // created again around the other geoset.
        if (slot->model && slot->grid == grid) {
            GrModelSetMaterial(slot->model, made);
        } else {
            if (slot->model)
                HandleClose(reinterpret_cast<HandleRec*>(slot->model));
            HGrGeoset geoset = grid ? s_grid : s_quad;
            slot->model = GrModelCreate(1, &geoset, &made, nullptr, nullptr);
        }
        // The old material is released only after the model has been given the new one or has been
        // replaced.
        if (slot->material)
            HandleClose(reinterpret_cast<HandleRec*>(slot->material));
        slot->material = made;
        slot->data = material.data;
        slot->grid = grid;
        // Inputs are recorded only after a successful rebuild; an unchanged call then goes
        // straight to drawing.
        std::memcpy(slot->textures, textures, sizeof textures);
    }
    {
        ScreenTransforms screen;
        ScreenTransforms::Place(slot->model);
        GrDeviceRender(nullptr, 1, &slot->model, GR_RENDER_KEEP_DEPTHS);
        // Flushed inside the block, before the destructor brings the scene's transforms back.
        GrDeviceFlush(nullptr);
    }
}

// Turns surface indices into textures for DrawTextures. A surface that was not made is passed on
// as null.
void Draw(Slot* slot, const MaterialData& material, bool grid, uint32_t texCount, const uint32_t* sources,
          uint32_t dest) {
    HGrTexture textures[2] = {};
    for (uint32_t i = 0; i < texCount && i < 2; ++i)
        textures[i] = s_renderTargets.textures[sources[i]];
    DrawTextures(slot, material, grid, texCount, textures, dest);
}

// The shape of most passes: one source over the plain quad. The address of the by-value parameter
// serves as a one-element source list.
void Draw1(uint32_t slot, const MaterialData& material, uint32_t source, uint32_t dest) {
    ASSERT(source != POST_SURFACE_BACK_BUFFER_DEPTH);
    Draw(&s_slots[slot], material, false, 1, &source, dest);
}

}  // namespace PostProcPassDetail

using namespace PostProcPassDetail;

// Can be called again: the quad is kept, new surface bits are added to the old ones, and an
// earlier failure is forgotten so that the surfaces are tried once more. The result of making them
// is not passed on.
void PostProcPassInit(uint32_t surfaceMask) {
    if (!s_quad) {
        const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
        uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        // No ownership flags here, unlike in MakeGrid, because both arrays live on the stack.
        s_quad = GrGeosetCreate(4, 1, const_cast<float*>(corners), 6, indices, 0);
    }
    s_renderTargets.mask |= surfaceMask;
    s_renderTargets.failed = false;
    PostProcPassMakeSurfaces();
    for (uint32_t i = 0; i < CONSTANTS; ++i)
        s_constants[i] = GrMaterialConstantGetId(CONSTANT_NAMES[i]);
    s_constantsReady = true;
}

// Models and materials go first, then the geosets they were built on, then the surfaces. The trace
// callback stays set.
void PostProcPassShutdown() {
    for (Slot& slot : s_slots)
        CloseSlot(&slot);
    CloseSlot(&s_gridSlot);
    if (s_grid)
        HandleClose(reinterpret_cast<HandleRec*>(s_grid));
    if (s_quad)
        HandleClose(reinterpret_cast<HandleRec*>(s_quad));
    s_grid = s_quad = nullptr;
    // Must come before s_renderTargets is reset below, which would lose the handles still to be
    // closed.
    FreeSurfaces();
    if (s_fallbackQuad)
        HandleClose(reinterpret_cast<HandleRec*>(s_fallbackQuad));
    if (s_fallbackMaterial)
        HandleClose(reinterpret_cast<HandleRec*>(s_fallbackMaterial));
    if (s_fallbackTexture)
        GrTextureClose(s_fallbackTexture);
    s_fallbackQuad = nullptr;
    s_fallbackMaterial = nullptr;
    s_fallbackTexture = nullptr;
    s_renderTargets = RenderTargets();
    s_activeRenderTarget = POST_SURFACE_BACK_BUFFER;
    s_activeDepth = POST_SURFACE_BACK_BUFFER_DEPTH;
    s_constantsReady = false;
    s_rebuilds = 0;
}

// Returns whether the surfaces can be used. An unchanged size and present count returns at once, a
// changed count alone leads to a validation, and a new size or a failed validation leads to
// resizing or creating the textures and validating again.
bool PostProcPassMakeSurfaces() {
    RenderTargets& rt = s_renderTargets;
    if (rt.failed || !rt.mask)
        return false;
    // The back buffer must be bound, because ValidateSurfaces ends by binding it without updating
    // the recorded target.
    ASSERT(!s_activeRenderTarget);
    const uint32_t count = PresentCount();
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (width == rt.width && height == rt.height && width && height) {
        if (count == rt.presentCount)
            return true;
        // A failure here is not final: control falls through and the surfaces are remade at the
        // same size.
        if (ValidateSurfaces()) {
            rt.presentCount = count;
            return true;
        }
    }
    rt.width = width;
    rt.height = height;
    rt.presentCount = count;
    // A zero size leaves the textures alone. The zero has already been recorded, so the next real
    // size differs from it and reaches the code below.
    if (!width || !height)
        return false;
    struct Make {
        uint32_t surface, shift, format;
    };
    const Make makes[] = {{6, 0, GR_FORMAT_XRGB_8888}, {7, 0, GR_FORMAT_XRGB_8888},
                          {8, 0, GR_FORMAT_INTZ},      {2, 1, GR_FORMAT_XRGB_8888},
                          {3, 1, GR_FORMAT_XRGB_8888}, {4, 2, GR_FORMAT_XRGB_8888},
                          {5, 2, GR_FORMAT_XRGB_8888}};
    for (const Make& make : makes) {
        if (!(rt.mask & (1u << make.surface)))
            continue;
        // Small buffers would shift down to nothing: a width of 3 shifted by 2 is 0, which is
        // raised to 1.
        const Coord2u dims = {std::max(width >> make.shift, 1u), std::max(height >> make.shift, 1u)};
        HGrTexture& texture = rt.textures[make.surface];
        // An existing texture is resized under its stored handle, so slots that recorded the
        // handle still match.
        if (texture)
            GrTextureResizeRenderTarget(texture, dims, make.format);
        else
            texture = GrTextureCreateRenderTargetEx(dims, make.format, false);
    }
    if (!ValidateSurfaces()) {
        LogMsg(1, "Post-processing surfaces of %ux%u cannot be used; falling back", width, height);
        // Stops later calls from creating and failing again; the textures made so far are released
        // with it.
        rt.failed = true;
        FreeSurfaces();
        return false;
    }
    // Read again after the work above, so that a count moved by it does not cause another
    // validation on the next call.
    rt.presentCount = PresentCount();
    return true;
}

// Returns null for an index out of range or a surface that was not made. The texture still belongs
// to the surface set, which closes it.
HGrTexture PostProcGetSurface(uint32_t surface) {
    return surface < POST_SURFACES ? s_renderTargets.textures[surface] : nullptr;
}

void PostProcPassBind(uint32_t surface, uint32_t depth) {
    if (surface == s_activeRenderTarget && depth == s_activeDepth)
        return;
    // Draws already queued belong to the old target, so they go out before it changes.
    GrDeviceFlush(nullptr);
    // The surface goes into the low byte and the depth above it: surface 4 without depth is traced
    // as 0xFF04.
    PostProcPassTrace("bind", surface | (depth == NO_DEPTH ? 0xFF : depth) << 8);
    HGrTexture color = surface ? s_renderTargets.textures[surface] : nullptr;
    HGrTexture depthTexture =
        depth == POST_SURFACE_DEPTH ? s_renderTargets.textures[POST_SURFACE_DEPTH] : nullptr;
    // The back buffer gets its depth even when NO_DEPTH is asked for.
    const bool useDepth = !surface || depth != NO_DEPTH;
    GrDeviceSetRenderTarget(nullptr, color, useDepth, depthTexture);
    s_activeRenderTarget = surface;
    // Records the depth really in use, so NO_DEPTH on the back buffer is stored as its own depth.
    // The bind inside DrawTextures then matches and does nothing.
    s_activeDepth = surface || depth != NO_DEPTH ? depth : POST_SURFACE_BACK_BUFFER_DEPTH;
}

// From the back buffer the device copies directly, which needs equal sizes. Any other source is
// drawn with the Copy material, and there the sizes may differ.
void PostProcPassCopy(uint32_t source, uint32_t dest) {
    ASSERT(source != POST_SURFACE_BACK_BUFFER_DEPTH);
    if (source == POST_SURFACE_BACK_BUFFER) {
        uint32_t sw, sh, dw, dh;
        s_renderTargets.GetDims(source, &sw, &sh);
        s_renderTargets.GetDims(dest, &dw, &dh);
        if (sw != dw || sh != dh)
            AssertFailed("s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)", __FILE__,
                         __LINE__);
        GrDeviceFlush(nullptr);
        PostProcPassTrace("copy", dest);
        GrDeviceCopyBackBuffer(nullptr, s_renderTargets.textures[dest]);
        return;
    }
    SetDims(C_SCREEN_DIMS_INV, source);
    Draw1(6, POST_MATERIAL(Copy), source, dest);
}

// The size constant comes from dest, since the sizes kept here cover only the surface set and not
// a caller's texture.
void PostProcPassDrawTexture(HGrTexture texture, uint32_t dest) {
    SetDims(C_SCREEN_DIMS_INV, dest);
    DrawTextures(&s_slots[6], POST_MATERIAL(Copy), false, 1, &texture, dest);
}

void PostProcPassTransfer(uint32_t source, uint32_t dest, float strength) {
    SetDims(C_SCREEN_DIMS_INV, source);
    SetConstant(C_TRANSFER_AMOUNT, strength, strength, strength, strength);
    Draw1(14, POST_MATERIAL(Transfer), source, dest);
}

// The two directions have separate slots, so alternating between them with the same textures
// remakes no material.
void PostProcPassBlur(uint32_t source, uint32_t dest, bool vertical, float strength) {
    uint32_t w, h;
    s_renderTargets.GetDims(source, &w, &h);
    SetConstant(C_BLUR_PARAMS, 1.0f / float(w), 1.0f / float(h), 0, strength);
    if (vertical)
        Draw1(3, POST_MATERIAL(BlurV), source, dest);
    else
        Draw1(2, POST_MATERIAL(BlurH), source, dest);
}

void PostProcPassQuarter(uint32_t source, uint32_t dest) {
    SetDims(C_SCREEN_DIMS_INV, source);
    Draw1(8, POST_MATERIAL(Quarter), source, dest);
}

// Width and height give the used region at the top left of the source. The region drawn in dest is
// twice that going up and half, rounded down, otherwise: 480x270 becomes 240x135 and then 120x67.
void PostProcPassLevel(uint32_t source, uint32_t dest, uint32_t width, uint32_t height, uint32_t kind) {
    uint32_t sw, sh, dw, dh;
    s_renderTargets.GetDims(source, &sw, &sh);
    s_renderTargets.GetDims(dest, &dw, &dh);
    const uint32_t ow = kind == PASS_LEVEL_UP ? width * 2 : width / 2;
    const uint32_t oh = kind == PASS_LEVEL_UP ? height * 2 : height / 2;
    // With 480x270 used of a 960x540 source this is 0, 0.5, 0.5, 1.
    SetConstant(C_SCREEN_VIEWPORT, 0, 1 - float(height) / float(sh), float(width) / float(sw), 1);
    SetDims(C_SCREEN_DIMS_INV, source);
    // Bound before the viewport is set, so that the bind inside DrawTextures finds nothing to
    // change and leaves the target alone.
    PostProcPassBind(dest, NO_DEPTH);
    PostProcPassTrace("viewport", ow << 16 | oh);
    // Viewport fractions run up from the bottom edge: this is the region at the top left.
    GrDeviceSetViewport(nullptr, GrRect{0, 1 - std::min(1.0f, float(oh) / float(dh)),
                                        std::min(1.0f, float(ow) / float(dw)), 1});
    if (kind == PASS_LEVEL_UP)
        Draw1(9, POST_MATERIAL(LevelUp), source, dest);
    else if (kind == PASS_LEVEL_FIRST)
        Draw1(8, POST_MATERIAL(LevelFirst), source, dest);
    else
        Draw1(8, POST_MATERIAL(LevelDown), source, dest);
    // Later passes expect the whole target, so the full viewport is restored.
    GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
}

// The kinds are compared by order: those from saturation upwards also set the saturation, and
// those from tint upwards also set the tint. A new kind must be numbered to fit.
void PostProcPassComposite(uint32_t kind, uint32_t scene, uint32_t bloom, uint32_t dest,
                           const PostProcComposite& params) {
    SetDims(C_SCREEN_DIMS_INV, scene);
    SetDims(C_BLOOM_DIMS_INV, bloom);
    // Maps 0 to 1 onto 0.008 to 0.988, so 0.5 becomes 0.498. The saturation below is mapped the
    // same way.
    const float k = params.bloom * 0.98f + 0.008f;
    SetConstant(C_BLOOM_AMOUNT, k, k, k, k);
    if (kind >= PASS_COMPOSITE_SATURATION) {
        const float s = params.saturation * 0.98f + 0.008f;
        SetConstant(C_SATURATION, s, s, s, s);
    }
    if (kind >= PASS_COMPOSITE_TINT) {
        SetConstant(C_TINT_COLOR, params.tint[0], params.tint[1], params.tint[2], params.tint[3]);
        // One minus each colour channel, so a tint of 0.8 gives 0.2; the fourth value is passed
        // unchanged.
        SetConstant(C_TINT_COLOR_COMP, 1 - params.tint[0], 1 - params.tint[1], 1 - params.tint[2],
                    params.tint[3]);
    }
    const uint32_t sources[2] = {scene, bloom};
    switch (kind) {
        case PASS_COMPOSITE_GRID:
            SetConstant(C_DISTORT_AFT, params.distortAft[0], params.distortAft[1], params.distortAft[2],
                        params.distortAft[3]);
            // Made on first use, and before Draw, because DrawTextures takes s_grid as it stands.
            if (!s_grid)
                s_grid = MakeGrid();
            Draw(&s_gridSlot, POST_MATERIAL(GridComposite), true, 2, sources, dest);
            break;
        case PASS_COMPOSITE_TINT:
            Draw(&s_slots[0], POST_MATERIAL(TintComposite), false, 2, sources, dest);
            break;
        case PASS_COMPOSITE_SATURATION:
            Draw(&s_slots[0], POST_MATERIAL(SaturationComposite), false, 2, sources, dest);
            break;
        case PASS_COMPOSITE_SMOOTH:
            Draw(&s_slots[0], POST_MATERIAL(BloomCompositeSmooth), false, 2, sources, dest);
            break;
        default:
            Draw(&s_slots[0], POST_MATERIAL(BloomComposite), false, 2, sources, dest);
            break;
    }
}

void PostProcPassAntiAlias(uint32_t source, uint32_t dest) {
    SetDims(C_SCREEN_DIMS_INV, source);
    Draw1(10, POST_MATERIAL(AntiAlias), source, dest);
}

void PostProcPassMotionBlur(uint32_t scene, uint32_t dest, const float pair[2]) {
    // The first two values keep 0.5 * y + x at 0.5 for any pair[1]: 1.02 gives x = 0.01 and y =
    // 0.98, and 1 gives 0 and 1.
    SetConstant(C_MOTION_BLUR, (pair[1] - 1) / 2, 2 - pair[1], 0, pair[0]);
    Draw1(12, POST_MATERIAL(MotionBlur), scene, dest);
}

void PostProcPassOcclusion(uint32_t depth, uint32_t dest) {
    const RenderTargets& rt = s_renderTargets;
    SetConstant(C_SSAO_PARAMS, rt.ssao[0], rt.ssao[1], rt.ssao[2], 0);
    SetDims(C_SCREEN_DIMS_INV, depth);
    float view[16], projection[16], inverse[16];
    // Takes the projection current at the call, so the scene's transforms must be in place. Draw1
    // pushes the screen transforms only later.
    GrTransformGetMatrices(view, projection);
    PostProcInvert4x4(projection, inverse);
    // One constant per matrix row, which relies on the four ids being consecutive in the enum.
    for (uint32_t row = 0; row < 4; ++row)
        SetConstant(C_PROJ_INV0 + row, inverse[row * 4], inverse[row * 4 + 1], inverse[row * 4 + 2],
                    inverse[row * 4 + 3]);
    SetConstant(C_PROJ_SCALE, projection[0], projection[5], projection[6], projection[10]);
    Draw1(15, POST_MATERIAL(Ssao), depth, dest);
}

// Needs neither the surfaces nor the built-in materials, and its quad is made on first use. It
// binds no target, so it draws into whatever is bound.
void PostProcPassDrawFallback(uint32_t colorByte) {
    if (!s_fallbackQuad) {
        s_fallbackTexture = GrTextureCreateColor(0xFFFFFFFF);
        const uint32_t op = 14, flags = 26;
        s_fallbackMaterial =
            GrMaterialCreate(1, &s_fallbackTexture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, 15);
        s_fallbackQuad = GrModelCreateRect(GrRect{0, 0, 1, 1}, 0, 0, s_fallbackMaterial);
    }
    // The low byte fills all four channels, so 0x80 becomes 0x80808080.
    const uint32_t c = colorByte & 0xFF;
    GrModelSetColor(s_fallbackQuad, c << 24 | c << 16 | c << 8 | c);
    ScreenTransforms screen;
    ScreenTransforms::Place(s_fallbackQuad);
    GrDeviceRender(nullptr, 1, &s_fallbackQuad, 0);
    GrDeviceFlush(nullptr);
}

// Width and height are the full size for the whole set, from which GetDims derives the smaller
// surfaces; they are not the size of this texture.
void PostProcPassUseTextureForTest(uint32_t surface, HGrTexture texture, uint32_t width, uint32_t height) {
    ASSERT(surface >= POST_SURFACE_HALF0 && surface < POST_SURFACES);
    s_renderTargets.width = width;
    s_renderTargets.height = height;
    s_renderTargets.textures[surface] = texture;
    s_externalMask |= 1u << surface;
}

// Callers can count index up from 0 until null comes back. On null, bytes and name are left
// unwritten.
const uint8_t* PostProcPassMaterialFile(uint32_t index, uint32_t* bytes, const char** name) {
    static const MaterialData files[] = {POST_MATERIAL(BloomComposite),
                                         POST_MATERIAL(BloomCompositeSmooth),
                                         POST_MATERIAL(SaturationComposite),
                                         POST_MATERIAL(TintComposite),
                                         POST_MATERIAL(GridComposite),
                                         POST_MATERIAL(BlurH),
                                         POST_MATERIAL(BlurV),
                                         POST_MATERIAL(Copy),
                                         POST_MATERIAL(Transfer),
                                         POST_MATERIAL(Quarter),
                                         POST_MATERIAL(LevelFirst),
                                         POST_MATERIAL(LevelDown),
                                         POST_MATERIAL(LevelUp),
                                         POST_MATERIAL(AntiAlias),
                                         POST_MATERIAL(MotionBlur),
                                         POST_MATERIAL(Ssao)};
    if (index >= sizeof files / sizeof files[0])
        return nullptr;
    *bytes = files[index].bytes;
    *name = files[index].name;
    return files[index].data;
}

uint32_t PostProcPassConstantId(uint32_t index) {
    return index < CONSTANTS ? s_constants[index] : 0;
}

void PostProcPassSetTrace(PostProcTraceProc trace) {
    s_trace = trace;
}

// Does nothing without a callback. Besides these events, DrawTextures reports each pass under its
// material's name with the target as value.
void PostProcPassTrace(const char* what, uint32_t value) {
    if (s_trace)
        s_trace(what, value);
}

// Counts successful material builds over all slots since the last shutdown, so passes repeated
// with the same inputs leave it unchanged.
uint32_t PostProcPassMaterialRebuilds() {
    return s_rebuilds;
}

// Computes the matrix of cofactors, already transposed, and divides it by the determinant. The
// local array holds it until m has been read completely, so out may be the same array as m.
void PostProcInvert4x4(const float m[16], float out[16]) {
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m, reusing cofactors already computed.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A determinant at or below the threshold, negative ones included, gives a zero matrix in
    // place of an inverse.
    if (det <= 1e-8f) {
        std::memset(out, 0, 16 * sizeof(float));
        return;
    }
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] * r;
}
