// Impostors: beyond its switch distance a model may be drawn as one camera-facing quad showing a
// picture of it, rendered once per model kind, facing sector and view sector into a rectangle of a
// few shared texture sheets, kept while it is used and evicted by use when room runs out. The
// switch fades over 150000 units of model time between the model and the quad.
#include "Engine/Model/ModelImpostor.h"
#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelTrack.h"
#include "ModelImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ModelImpostorDetail {

// Sheets are made all at once by ModelImpostorsCreateSheets. One 256 by 256 sheet holds at most
// sixteen 64 by 64 pictures or sixty-four 32 by 32 ones.
constexpr uint32_t SHEET_COUNT = 14;
constexpr uint32_t SHEET_SIZE = 256;
// Shortest span of model time between two housekeeping passes of ModelImpostorFrame.
constexpr int32_t FRAME_PERIOD = 50000;
// Margin kept inside a picture's rectangle when it is sampled, as a fraction of the sheet: about
// 1.5 texels of 256, so that filtering doesn't pick up the neighbouring picture.
constexpr float INSET = 0.006f;
// Horizontal part of the camera distance. The vectors in SECTOR_DIRECTIONS have this same length,
// so a frustum fitted once along the x axis uses the same distance as each view sector's camera.
constexpr float CAMERA_REACH = 0.9659258f;
// Heights are subtracted from z wherever they are used, because up is negative z here.
constexpr float CAMERA_HEIGHT = 205.4f;
constexpr float AIM_HEIGHT = 76.0f;
// Without this bit in the device's caps no sheets are created, and ModelImpostorFrame drops those
// that exist.
constexpr uint32_t RENDER_TARGET_CAPS = 0x200000;
constexpr uint32_t TWO_PASS_CAPS = 0x8000;
constexpr uint32_t PICTURE_SEQUENCE = 0x8985FC36;
constexpr uint32_t MATERIAL_FLAG = 64;
// A translucent layer: the picture's alpha times the quad's colour alpha.
constexpr uint32_t LAYER_OP_BLEND = 7;

// Camera directions of the view sectors, already scaled by the camera's reach.
constexpr float SECTOR_DIRECTIONS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
    {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f}};

// One picture of a set, seen from one view sector. While status is MODEL_IMPOSTOR_RENDERED it owns
// renderTarget and mtl, and ReleaseTarget closes both.
struct Target {
    Vec3 camera{};
    int32_t useTime = 0;
    bool used = false;  // useTime is valid
    // Records that decided on this view at useTime. The count restarts when the time changes, so
    // it means something only together with useTime.
    uint32_t users = 0;
    uint32_t width = 0, height = 0;
    HGrMaterial mtl = nullptr;
    HGrTexture renderTarget = nullptr;
    uint32_t status = MODEL_IMPOSTOR_NOT_AVAILABLE;
    float rect[4] = {};  // left, top, right, bottom in the sheet
    int32_t largestFade = 0;
};

// The geometry and skeleton of a set live as long as the instances whose records use it.
struct TargetSet {
    // A quick filter for the search in FindOrMakeSet; the pointers are compared as well, so a
    // collision does no harm.
    uint32_t hash = 0;
    CModelGeometry* geom = nullptr;
    CModelSkeleton* skel = nullptr;
    // Sector of the model's own heading, as opposed to the view sector that indexes targets.
    uint32_t sector = 0;
    uint32_t flag = 0;
    bool twoPass = false;
    // Number of records sharing the set. At zero its id lies in freeSets and geom and skel are
    // null.
    uint32_t count = 0;
    uint32_t index = 0;
    uint32_t numAngles = 0;
    Vec3 position{};
    Vec3 facing{};
    GrRect projection{};
    float depth = 0;
    bool usable = false;  // the fit found the whole box in front of the camera
    Target targets[MODEL_IMPOSTOR_ANGLES];
};

// One registered model instance. Its id is its index in the cache's records and stays valid until
// ModelImpostorRelease, after which the object is reused under the same id.
struct Record {
    HGrModel quad = nullptr;
    // The material last put on the quad, borrowed from the target or the cache and not owned. Null
    // forces ModelImpostorDecide to bind the picture again.
    HGrMaterial shown = nullptr;
    uint32_t numAngles = 0;
    // Alpha last sent to the quad. The start value can't equal an 8-bit alpha, so the first
    // ModelImpostorFade with a quad sets the colour.
    uint32_t alpha = 0xFFFFFFFF;
    uint32_t targetId = 0;
    Vec3 position{};
    int32_t fadeTime = 0;
    // Progress from the model (0) to the quad (MODEL_IMPOSTOR_FADE). Negative means that no
    // decision was made yet, and the first one jumps straight to an end.
    int32_t fade = -1;
    float tilt[2][4] = {};
    uint32_t index = 0;
    bool free = false;
};

// State shared by all impostors. Sets and records are held by pointer, so they stay put when the
// arrays grow, and ids are indices into those arrays. Allocation looks at freeSheets alone, which
// is why SortSheets follows each change of a sheet's contents.
struct CImpostorCache {
    TArray<HGrTextureSheet> freeSheets, fullSheets;
    bool enabled = false;
    // Asks ModelImpostorFrame to check whether the sheets still have room. Raised by new sheets
    // and by every allocation.
    bool pending = false;
    TArray<TargetSet*> sets;  // entry 0 a placeholder
    TArray<Record*> records;  // entry 0 a placeholder
    TArray<uint32_t> freeSets, freeRecords;
    uint32_t presentCount = 0;
    int32_t lastFrame = 0;
    bool framed = false;
    uint32_t renders = 0;
    uint32_t targets = 0;  // rendered targets
    HGrMaterial dummy = nullptr;
    ModelImpostorProcs procs{};
    ~CImpostorCache();
};

CImpostorCache& TheCache() {
    static CImpostorCache cache;
    return cache;
}

// Subtracting as unsigned lets the clock wrap: from 2147483647 to -2147483648 is one unit, not an
// overflow.
int32_t Since(int32_t now, int32_t then) {
    return int32_t(uint32_t(now) - uint32_t(then));
}

// Takes any handle type and drops one reference. Callers pass null too, such as white in MakeQuad
// when the dummy exists.
void Close(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

// Mixes the low 32 bits of both addresses byte by byte. Sets that differ in the upper halves alone
// share a hash and are told apart by the pointer comparison.
uint32_t Hash(const void* geom, const void* skel) {
    const uint32_t words[2] = {uint32_t(reinterpret_cast<uintptr_t>(geom)),
                               uint32_t(reinterpret_cast<uintptr_t>(skel))};
    uint8_t bytes[8];
    memcpy(bytes, words, 8);
    uint32_t h = 0x325D1EAE;
    for (uint8_t b : bytes)
        h += HashBytesTable(uint8_t(h >> 24)) ^ HashBytesTable(b) ^ (h >> 6);
    return h;
}

// Id 0 stands for no impostor and is rejected here, so callers that accept it test for it first. A
// released id is not detected.
Record* RecordOf(uint32_t id) {
    CImpostorCache& c = TheCache();
    if (!id)
        AssertFailed("impostorId", __FILE__, __LINE__);
    if (!(id < c.records.Count()))
        AssertFailed("impostorId < m_impostors.Count()", __FILE__, __LINE__);
    return c.records[id];
}

TargetSet* SetOf(uint32_t id) {
    CImpostorCache& c = TheCache();
    if (!id)
        AssertFailed("targetId", __FILE__, __LINE__);
    if (!(id < c.sets.Count()))
        AssertFailed("targetId < m_targetSetRef.Count()", __FILE__, __LINE__);
    return c.sets[id];
}

// The look-at of the picture camera at distance L, as rows.
GrMatrix PictureView(float reach) {
    // The world stack serves as scratch space. The matrix is copied out before the pop brings back
    // the caller's transform.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const Vec3 eye{reach * CAMERA_REACH, 0, -CAMERA_HEIGHT}, target{0, 0, -AIM_HEIGHT}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_WORLD, &eye, &target, &up);
    const GrMatrix view = *GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return view;
}

// The frustum fitted to the box of the skeleton's first bounding cylinder; false when a corner
// lies at or behind the camera or the numbers are not finite.
bool FitProjection(TargetSet* s) {
    // Radius, top and bottom of the cylinder, the last two counted upwards and therefore negated
    // as z. The skeleton must have at least one cylinder.
    const float* c = s->skel->m_cylinders[0];
    const float r = c[0], b = c[1], bottom = c[2];
    const GrMatrix view = PictureView(s->skel->m_impostorDistance);
    Vec3 corners[8];
    float depth = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        const Vec3 p{(i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? -b : -bottom};
        GrMatrixTransformPoint(view, &corners[i], p);
        // Written as a negated test so that a NaN depth is refused too. On failure projection and
        // depth keep their zeros.
        if (!(corners[i].z > 0) || !std::isfinite(corners[i].x) || !std::isfinite(corners[i].y))
            return false;
        depth = std::max(depth, corners[i].z);
    }
    GrRect rect{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Vec3& p : corners) {
        // Slides the corner along its ray from the camera to the depth of the farthest corner, so
        // all eight can be bounded in one plane. A corner at x 10 and depth 200 lands at x 20 when
        // the farthest is at 400.
        const float x = p.x * depth / p.z, y = p.y * depth / p.z;
        rect = GrRect{std::min(rect.x0, x), std::min(rect.y0, y), std::max(rect.x1, x), std::max(rect.y1, y)};
    }
    if (!std::isfinite(depth) || !(rect.x1 > rect.x0) || !(rect.y1 > rect.y0))
        return false;
    s->projection = rect;
    s->depth = depth;
    return true;
}

// Prepares the two rotations that ModelImpostorPlace blends to lean the quad with the model. The
// first comes from the sideways part of the up vector against the heading, the second from the
// part along it.
void Tilt(Record* r, const Vec3& f, const Vec3& u) {
    const float c = u.x * f.y - u.y * f.x, d = u.x * f.x + u.y * f.y;
    // Squares but keeps the sign: a lean of -0.5 gives -0.25, and an upright model gives 0 for
    // both.
    const float v = c * std::fabs(c), o = d * std::fabs(d);
    float first[4], second[4];
    // Positive z points down, so this is a model turned over. The two nonzero components change
    // places for it.
    if (u.z > 0) {
        const float a[4] = {0, -1, 0, v}, b[4] = {0, -1, 0, o};
        memcpy(first, a, sizeof a);
        memcpy(second, b, sizeof b);
    } else {
        const float a[4] = {0, v, 0, -1}, b[4] = {0, o, 0, -1};
        memcpy(first, a, sizeof a);
        memcpy(second, b, sizeof b);
    }
    for (float* q : {first, second}) {
        // The length is at least 1 because one component is -1, so the division can't fail.
        const float length = std::sqrt(q[1] * q[1] + q[3] * q[3]);
        for (int k = 0; k < 4; ++k)
            q[k] /= length;
    }
    memcpy(r->tilt[0], first, sizeof first);
    memcpy(r->tilt[1], second, sizeof second);
}

// Asks through procs, so a replaced sheet test decides here too. Sheets on the full list are not
// asked.
bool CanFit(uint32_t width, uint32_t height) {
    for (HGrTextureSheet sheet : TheCache().freeSheets)
        if (TheCache().procs.sheetCanFit(sheet, Coord2u{width, height}))
            return true;
    return false;
}

// Sheets that report themselves full move to the full list, and back when they no longer are.
void SortSheets() {
    CImpostorCache& c = TheCache();
    // The index moves on only when an entry stays, because an ordered delete puts the next entry
    // in the same slot.
    for (uint32_t i = 0; i < c.freeSheets.Count();) {
        if (GrTextureSheetIsFull(c.freeSheets[i])) {
            c.fullSheets.Add(c.freeSheets[i]);
            c.freeSheets.DeleteOrdered(i);
        } else {
            ++i;
        }
    }
    for (uint32_t i = 0; i < c.fullSheets.Count();) {
        if (!GrTextureSheetIsFull(c.fullSheets[i])) {
            c.freeSheets.Add(c.fullSheets[i]);
            c.fullSheets.DeleteOrdered(i);
        } else {
            ++i;
        }
    }
}

// Finds room for one picture and takes ownership of its texture. It marks the target as rendered
// before anything is drawn, so a successful call must be followed by Render. When no free sheet
// has room it returns false and changes nothing.
bool Allocate(TargetSet* s, uint32_t angle) {
    CImpostorCache& c = TheCache();
    Target& t = s->targets[angle];
    if (t.status != MODEL_IMPOSTOR_NOT_AVAILABLE)
        AssertFailed("m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE", __FILE__,
                     __LINE__);
    for (HGrTextureSheet sheet : c.freeSheets) {
        ImgRect rect{};
        HGrTexture texture = GrTextureSheetAlloc(sheet, Coord2u{t.width, t.height}, &rect);
        if (!texture)
            continue;
        if (t.renderTarget)
            AssertFailed("!impostor->renderTarget", __FILE__, __LINE__);
        t.renderTarget = texture;
        // Texels become fractions of the sheet: a picture from 64 to 128 is stored as 0.25 to 0.5.
        t.rect[0] = float(rect.x0) / SHEET_SIZE;
        t.rect[1] = float(rect.y0) / SHEET_SIZE;
        t.rect[2] = float(rect.x1) / SHEET_SIZE;
        t.rect[3] = float(rect.y1) / SHEET_SIZE;
        t.status = MODEL_IMPOSTOR_RENDERED;
        ++c.targets;
        c.pending = true;
        return true;
    }
    return false;
}

// The picture's material, from the built-in image: one layer on the picture, its alpha times the
// quad's, read through the quad's texture transform 0 (the picture's rectangle).
HGrMaterial PictureMaterial(HGrTexture texture) {
    const uint32_t transform = 0;
    return GrMaterialCreateFromData(sizeof s_imageImpostor, s_imageImpostor, 1, &texture, 1, &transform,
                                    MATERIAL_FLAG);
}

// Draws a target that Allocate has placed and gives it a new material. To draw one again the
// caller must first close and clear the old material, as ModelImpostorFrame does.
void Render(TargetSet* s, uint32_t angle) {
    CImpostorCache& c = TheCache();
    if (!s->index)
        AssertFailed("targetId != 0", __FILE__, __LINE__);
    Target& t = s->targets[angle];
    if (t.status == MODEL_IMPOSTOR_NOT_AVAILABLE)
        AssertFailed("m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE", __FILE__,
                     __LINE__);
    c.procs.render(s->geom, s->skel, s->flag, s->position, s->facing, s->projection, s->depth, t.camera,
                   t.renderTarget, t.rect, s->twoPass);
    ++c.renders;
    if (t.mtl)
        AssertFailed("!m_targetSetRef[targetId]->targets[angle].mtl", __FILE__, __LINE__);
    t.mtl = PictureMaterial(t.renderTarget);
}

// Gives a picture's room back to its sheet. The caller has to run SortSheets afterwards, or a
// sheet on the full list stays out of use.
void ReleaseTarget(TargetSet* s, uint32_t angle) {
    CImpostorCache& c = TheCache();
    Target& t = s->targets[angle];
    if (!t.renderTarget)
        AssertFailed("renderTarget", __FILE__, __LINE__);
    if (!c.targets)
        AssertFailed("s_perfCounts[IMP_COUNTER_TARGETS]", __FILE__, __LINE__);
    // Quads of this set fall back to the dummy before the material is closed. This takes in quads
    // showing another view of the set; their next decision binds that picture again. Leaving shown
    // as it was would be dangerous, since a later material could get the same address and pass for
    // already bound.
    for (Record* r : c.records)
        if (r && !r->free && r->targetId == s->index && r->quad && r->shown && r->shown != c.dummy) {
            if (c.dummy)
                GrModelSetSubmodelMaterial(r->quad, 0, c.dummy);
            r->shown = c.dummy;
        }
    Close(t.mtl);
    Close(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = MODEL_IMPOSTOR_NOT_AVAILABLE;
    t.users = 0;
    --c.targets;
}

// Returns the id of a set that matches model, facing sector and flag, with one more user, or makes
// one. Position and numAngles are not compared: a shared set keeps those of the record that
// created it. Each call needs one ReleaseSet.
uint32_t FindOrMakeSet(CModelGeometry* g, CModelSkeleton* skel, const Vec3& position, const Vec3& forward,
                       uint32_t flag, uint32_t numAngles) {
    CImpostorCache& c = TheCache();
    float h[2] = {forward.x, forward.y};
    const float length = std::sqrt(h[0] * h[0] + h[1] * h[1]);
    // A heading that is vertical, zero or not finite has no usable horizontal direction and is
    // replaced by (0, 1).
    if (length > 0 && std::isfinite(length)) {
        h[0] /= length;
        h[1] /= length;
    } else {
        h[0] = 0;
        h[1] = 1;
    }
    const uint32_t sector = ModelImpostorSector(h[0], h[1]);
    const uint32_t hash = Hash(g, skel);
    for (uint32_t i = 1; i < c.sets.Count(); ++i) {
        TargetSet* s = c.sets[i];
        // Sets without users stay in the array, so the count is tested first; their pointers are
        // null.
        if (s->count && s->hash == hash && s->geom == g && s->skel == skel && s->sector == sector &&
            s->flag == flag) {
            ++s->count;
            return i;
        }
    }
    uint32_t id;
    if (c.freeSets.Count()) {
        id = c.freeSets[c.freeSets.Count() - 1];
        c.freeSets.SetCount(c.freeSets.Count() - 1);
        *c.sets[id] = TargetSet{};
    } else {
        id = c.sets.Count();
        c.sets.Add(new TargetSet);
    }
    TargetSet* s = c.sets[id];
    s->hash = hash;
    s->geom = g;
    s->skel = skel;
    s->sector = sector;
    s->flag = flag;
    s->twoPass = g->m_layeredMtls.Count() == 0;
    s->count = 1;
    s->index = id;
    if (!numAngles)
        AssertFailed("m_impostors[impostorId]->numAngles", __FILE__, __LINE__);
    s->numAngles = std::min<uint32_t>(numAngles, MODEL_IMPOSTOR_ANGLES);
    s->position = position;
    s->facing = Vec3{h[0], h[1], 0};
    // Needs skel, which is assigned above. An unusable set is still handed out, but
    // ModelImpostorDecide then finds no room for it and makes no pictures.
    s->usable = FitProjection(s);
    if (!s->usable)
        LogMsgThrottledW(LOG_ERROR, __FILE__, __LINE__, u"Model %s: no impostor pictures for its bounds",
                         skel->m_name);
    uint32_t size[2];
    ModelImpostorTargetSize(skel->m_cylinders[0][0], skel->m_cylinders[0][1] - skel->m_cylinders[0][2], size);
    const float reach = skel->m_impostorDistance;
    for (uint32_t i = 0; i < s->numAngles; ++i) {
        Target& t = s->targets[i];
        t.width = size[0];
        t.height = size[1];
        // The same offset from the model as the eye in PictureView, turned to the view sector. For
        // sector 0 the camera stands at +x and slightly -y.
        t.camera = Vec3{position.x + reach * SECTOR_DIRECTIONS[i][0],
                        position.y + reach * SECTOR_DIRECTIONS[i][1], position.z - CAMERA_HEIGHT};
    }
    return id;
}

// Drops one user. The last one takes the pictures with it, and the id becomes free for the next
// FindOrMakeSet, so nothing may be read from the set afterwards.
void ReleaseSet(uint32_t id) {
    CImpostorCache& c = TheCache();
    TargetSet* s = SetOf(id);
    if (!s->count)
        AssertFailed("existing->count", __FILE__, __LINE__);
    if (--s->count)
        return;
    for (uint32_t i = 0; i < s->numAngles; ++i)
        if (s->targets[i].status != MODEL_IMPOSTOR_NOT_AVAILABLE)
            ReleaseTarget(s, i);
    SortSheets();
    s->geom = nullptr;
    s->skel = nullptr;
    c.freeSets.Add(id);
}

// The quad: four vertices at y = 0 spanning the fitted rectangle at the model's height.
void MakeQuad(Record* r) {
    CImpostorCache& c = TheCache();
    const TargetSet* s = SetOf(r->targetId);
    const float* cyl = s->skel->m_cylinders[0];
    // Scales the fitted rectangle from the depth of the farthest corner back to the camera's
    // horizontal distance from the model. With a reach of 400 and a depth of 800 the factor is
    // 0.5; an unusable set gives 0 and thus a quad without area.
    const float a = s->usable ? s->skel->m_impostorDistance * CAMERA_REACH / s->depth : 0;
    const float x0 = a * s->projection.x0, x1 = a * s->projection.x1;
    // Middle height of the cylinder, negated because up is negative z, and half the height of the
    // quad.
    const float m = -(cyl[1] + cyl[2]) / 2, h = a * (s->projection.y1 - s->projection.y0) / 2;
    // Position, normal, one texture coordinate pair.
    const float vertices[4][8] = {{x0, 0, m - h, 0, -1, 0, 1, 1},
                                  {x1, 0, m - h, 0, -1, 0, 0, 1},
                                  {x0, 0, m + h, 0, -1, 0, 1, 0},
                                  {x1, 0, m + h, 0, -1, 0, 0, 0}};
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_BUILDER_FVF, const_cast<float*>(&vertices[0][0]), 6, indices, 0);
    HGrMaterial material = c.dummy;
    // Before the sheets exist there is no dummy, so a plain white material stands in for creating
    // the model. It is closed below, and shown stays null.
    HGrMaterial white = nullptr;
    if (!material)
        material = white = GrMaterialCreateColor(0xFFFFFFFF);
    r->quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (!r->quad)
        AssertFailed("grImpostor", __FILE__, __LINE__);
    r->shown = c.dummy;
    Close(geoset);
    Close(white);
    GrModelSetRenderGroup(r->quad, 3);
    GrModelSetTag(r->quad, ExtractArchiveFileId(s->skel->m_name) | 0xC0000000);
}

// Closes all graphics handles but keeps sets, records and their counts, so ids held by instances
// stay valid and quads are built again on demand. Targets go first, while the quads and the dummy
// that ReleaseTarget uses are still open and the sheets under the pictures still exist.
void ReleaseAll() {
    CImpostorCache& c = TheCache();
    for (uint32_t i = 1; i < c.sets.Count(); ++i)
        if (c.sets[i]->count)
            for (uint32_t a = 0; a < c.sets[i]->numAngles; ++a)
                if (c.sets[i]->targets[a].status != MODEL_IMPOSTOR_NOT_AVAILABLE)
                    ReleaseTarget(c.sets[i], a);
    for (Record* r : c.records)
        if (r && r->quad) {
            Close(r->quad);
            r->quad = nullptr;
            r->shown = nullptr;
        }
    for (HGrTextureSheet sheet : c.freeSheets)
        GrTextureSheetClose(sheet);
    for (HGrTextureSheet sheet : c.fullSheets)
        GrTextureSheetClose(sheet);
    c.freeSheets.Clear();
    c.fullSheets.Clear();
    Close(c.dummy);
    c.dummy = nullptr;
    c.enabled = false;
    c.pending = false;
}

// Frees the plain objects, including the null placeholders, which delete ignores. Graphics handles
// are the job of ReleaseAll.
CImpostorCache::~CImpostorCache() {
    for (Record* r : records)
        delete r;
    for (TargetSet* s : sets)
        delete s;
}

// ---- The picture renderer of the program: a temporary instance drawn into the sheet ----

bool RealSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
    return GrTextureSheetCanFit(sheet, dims);
}

// Draws one picture with a temporary model instance. Transforms, fog, debug mode and render target
// are set for the picture and put back or reset afterwards, since this runs in the middle of the
// caller's frame.
void RealRender(CModelGeometry* g, CModelSkeleton* skel, uint32_t flag, const Vec3& position,
                const Vec3& facing, const GrRect& projection, float depth, const Vec3& camera,
                HGrTexture target, const float rect[4], bool twoPass) {
    HModel model = ModelCreateFromData(g, skel, 0x36 | (flag ? 0x40 : 0), position);
    ModelSetPosition(model, position, facing, Vec3{0, 0, -1});
    uint32_t start = 0, count = 0;
    ModelGetSequenceRange(model, PICTURE_SEQUENCE, &count, &start);
    // A model without the sequence is drawn without starting one.
    if (count)
        ModelPlaySequenceIndex(model, start, 2);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Takes the rectangle and the depth together, because FitProjection measured the rectangle at
    // exactly that depth.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &projection, depth);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const Vec3 aim{position.x, position.y, position.z - AIM_HEIGHT}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &camera, &aim, &up);
    TArray<HGrModel> models;
    // Animation may change the world transform, so it runs on a pushed copy.
    GrTransformPush(GR_TRANSFORM_WORLD);
    ModelAnimate(model, 0, &models, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (!models.Count())
        AssertFailed("s_modelArray.Count() > 0", __FILE__, __LINE__);
    GrModelSetFrustum(models.Count(), models.Ptr());
    GrDeviceSetRenderTarget(nullptr, target, true, nullptr);
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, 0, 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    const uint32_t debug = GrDeviceGetDebugMode(nullptr);
    // Mode 1 is left in force; any other mode is switched to 0 for the picture and restored below.
    if (debug != 1)
        GrDeviceSetDebugMode(nullptr, 0);
    // The rectangle is in fractions of the sheet and limits drawing to this picture's place among
    // the others.
    GrDeviceSetViewport(nullptr, GrRect{rect[0], rect[1], rect[2], rect[3]});
    GrDeviceClear(nullptr, 3, 0);
    const bool effectPass = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & TWO_PASS_CAPS;
    // With the cap, a model that isn't twoPass is drawn plainly and then again with the effect,
    // while a twoPass one is drawn with the effect alone. Without the cap there is a single plain
    // draw.
    if (effectPass && !twoPass) {
        GrDeviceRender(nullptr, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(nullptr);
    }
    if (effectPass)
        ModelEffectAdd(model, 2);
    GrDeviceRender(nullptr, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
    GrDeviceSetViewport(nullptr, GrRect{0, 0, 1, 1});
    GrDevicePopFog(nullptr);
    if (debug != 1)
        GrDeviceSetDebugMode(nullptr, debug);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    ModelClose(model);
}

// Without a device this and RealCaps report 0, so no sheets are made until there is one.
uint32_t RealPresentCount() {
    return GrDeviceIsCreated() ? GrDeviceGetPresentCount(nullptr) : 0;
}

uint32_t RealCaps() {
    return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

const ModelImpostorProcs s_realProcs = {RealSheetCanFit, RealRender, RealPresentCount, RealCaps};

}  // namespace ModelImpostorDetail

// Splits the plane into eight sectors of 45 degrees, bounded by the axes and diagonals. Directions
// are taken from the eye to the model, so the camera in SECTOR_DIRECTIONS lies opposite: (-0.92,
// 0.38) is sector 0, whose camera is on the +x, -y side. The zero vector, as when looking straight
// down, falls into sector 5.
uint32_t ModelImpostorSector(float x, float y) {
    using namespace ModelImpostorDetail;
    if (std::fabs(x) <= std::fabs(y))
        return y > 0 ? (x >= 0 ? 2 : 1) : (x >= 0 ? 5 : 6);
    return y > 0 ? (x >= 0 ? 3 : 0) : (x >= 0 ? 4 : 7);
}

// Chooses a picture of 32 or 64 texels a side. The shape tests come before the size test: radius
// 50 and height 20 give 64 by 32, radius 10 and height 50 give 32 by 64 although small, and radius
// 40 and height 80 give 32 by 32.
void ModelImpostorTargetSize(float radius, float height, uint32_t out[2]) {
    using namespace ModelImpostorDetail;
    out[0] = out[1] = 64;
    if (radius > 2 * height)
        out[1] = 32;
    else if (height > 4 * radius)
        out[0] = 32;
    else if (radius <= 45 && height <= 90)
        out[0] = out[1] = 32;
}

// Swaps the hooks and returns the former ones, so the caller can put them back. Null selects the
// real ones.
ModelImpostorProcs ModelImpostorSetProcs(const ModelImpostorProcs* procs) {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = TheCache();
    if (!c.procs.render)
        c.procs = s_realProcs;
    const ModelImpostorProcs previous = c.procs;
    c.procs = procs ? *procs : s_realProcs;
    return previous;
}

namespace ModelImpostorDetail {
// Fills in the hooks and the null entries at index 0. Registration must pass through here, since
// otherwise the first record would get id 0, which means none.
CImpostorCache& Ready() {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = TheCache();
    if (!c.procs.render)
        c.procs = s_realProcs;
    if (!c.records.Count()) {
        c.records.Add(nullptr);
        c.sets.Add(nullptr);
    }
    return c;
}
}  // namespace ModelImpostorDetail

// Creates a record and joins it to a set. No picture or quad is made yet; that waits for
// ModelImpostorDecide. The id has to be given back through ModelImpostorRelease.
uint32_t ModelImpostorRegister(CModelGeometry* g, CModelSkeleton* skel, const Vec3& position,
                               const Vec3& forward, const Vec3& up, uint32_t numAngles, uint32_t flag) {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = Ready();
    uint32_t id;
    if (c.freeRecords.Count()) {
        id = c.freeRecords[c.freeRecords.Count() - 1];
        c.freeRecords.SetCount(c.freeRecords.Count() - 1);
    } else {
        id = c.records.Count();
        c.records.Add(new Record);
    }
    if (!id)
        AssertFailed("newIndex", __FILE__, __LINE__);
    Record* r = c.records[id];
    *r = Record{};
    r->index = id;
    r->numAngles = numAngles;
    r->position = position;
    Tilt(r, forward, up);
    r->targetId = FindOrMakeSet(g, skel, position, forward, flag, numAngles);
    return id;
}

// Returns 1 when a record was released and 0 for id 0. The set is released first, while the quad
// is still open, because ReleaseTarget may still put the dummy on it.
uint32_t ModelImpostorRelease(uint32_t id) {
    using namespace ModelImpostorDetail;
    if (!id)
        return 0;
    CImpostorCache& c = TheCache();
    Record* r = RecordOf(id);
    ReleaseSet(r->targetId);
    Close(r->quad);
    r->quad = nullptr;
    if (r->index != id)
        AssertFailed("m_impostors[impostorId]->index == impostorId", __FILE__, __LINE__);
    r->free = true;
    c.freeRecords.Add(id);
    return 1;
}

// Within the same facing sector just the position changes. Crossing into another one means other
// pictures, so the record changes sets and recomputes its tilt.
void ModelImpostorMoved(uint32_t id, const Vec3& position, const Vec3& forward, const Vec3& up) {
    using namespace ModelImpostorDetail;
    if (!id)
        return;
    Record* r = RecordOf(id);
    r->position = position;
    const TargetSet* s = SetOf(r->targetId);
    float h[2] = {forward.x, forward.y};
    const float length = std::sqrt(h[0] * h[0] + h[1] * h[1]);
    if (length > 0 && std::isfinite(length)) {
        h[0] /= length;
        h[1] /= length;
    } else {
        h[0] = 0;
        h[1] = 1;
    }
    if (ModelImpostorSector(h[0], h[1]) == s->sector)
        return;
    // Copied before the release, which clears these pointers when this was the last user.
    // FindOrMakeSet may then hand out the same id, reset for the new sector.
    CModelGeometry* g = s->geom;
    CModelSkeleton* skel = s->skel;
    const uint32_t flag = s->flag;
    ReleaseSet(r->targetId);
    r->targetId = FindOrMakeSet(g, skel, position, forward, flag, r->numAngles);
    // The quad was sized from the old set's frustum, so the next decision builds a new one.
    if (r->quad) {
        Close(r->quad);
        r->quad = nullptr;
        r->shown = nullptr;
    }
    Tilt(r, forward, up);
}

// Advances the fade, counts the use of the view and makes the picture if needed. Returns 1 when
// the quad carries the right picture; usable can be 1 with a return of 0 when no picture could be
// had. The distance is compared squared, so the caller passes the square.
uint32_t ModelImpostorDecide(uint32_t id, const Vec3& eye, float switchDistance2, int32_t time,
                             uint32_t stepFlags, uint32_t* usable) {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = TheCache();
    Record* r = RecordOf(id);
    TargetSet* s = SetOf(r->targetId);
    *usable = 0;
    const float dx = r->position.x - eye.x, dy = r->position.y - eye.y, dz = r->position.z - eye.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    float dir[2] = {dx, dy};
    const float length = std::sqrt(dx * dx + dy * dy);
    // With the eye straight above or below, the direction stays zero and ModelImpostorSector still
    // gives a valid sector.
    if (length > 0) {
        dir[0] /= length;
        dir[1] /= length;
    }
    const uint32_t angle = ModelImpostorSector(dir[0], dir[1]);
    if (!(angle < s->numAngles))
        AssertFailed("angle < m_targetSetRef[targetId]->numAngles", __FILE__, __LINE__);
    Target& t = s->targets[angle];
    const bool ready = t.status == MODEL_IMPOSTOR_RENDERED;
    const bool room = s->usable && CanFit(t.width, t.height);
    const bool far = d2 >= switchDistance2;
    // The fade heads for the quad only if a picture exists or could be made; otherwise it runs
    // back to the model.
    const bool wanted = far && (ready || room);
    if (r->fade < 0) {
        r->fadeTime = time;
        // The first decision has no earlier state to fade from, so it starts at one end.
        r->fade = wanted ? MODEL_IMPOSTOR_FADE : 0;
    } else if (!(stepFlags & 0x2)) {
        // A clock that went backwards counts as no time. The sums are 64-bit and then clamped: at
        // 140000, a further 20000 towards the quad stops at 150000.
        const int64_t moved = std::max<int64_t>(0, Since(time, r->fadeTime));
        const int64_t fade = wanted ? int64_t(r->fade) + moved : int64_t(r->fade) - moved;
        r->fade = int32_t(std::clamp<int64_t>(fade, 0, MODEL_IMPOSTOR_FADE));
        r->fadeTime = time;
    }
    if ((stepFlags & 0x1) && !far)
        return 0;
    // Flag 0x2 looks without counting. Uses are counted even when the picture is absent, which is
    // how ModelImpostorFrame learns what to make room for.
    if (!(stepFlags & 0x2) && !(!far && r->fade == 0)) {
        if (!t.used || t.useTime != time) {
            t.used = true;
            t.useTime = time;
            t.users = 0;
            t.largestFade = 0;
        }
        ++t.users;
        t.largestFade = std::max(t.largestFade, r->fade);
    }
    *usable = 1;
    if (!ready && !room)
        return 0;
    if (!r->quad)
        MakeQuad(r);
    if (!ready) {
        if (!Allocate(s, angle))
            return 0;
        Render(s, angle);
        SortSheets();
    }
    if (!t.mtl)
        AssertFailed("mtl", __FILE__, __LINE__);
    // Nothing to do while the same picture stays bound; its rectangle can't have changed, as each
    // target has its own material.
    if (r->shown == t.mtl)
        return 1;
    GrModelSetSubmodelMaterial(r->quad, 0, t.mtl);
    r->shown = t.mtl;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // Maps the quad's 0 to 1 onto the picture's rectangle less the inset, with the vertical axis
    // flipped. A rectangle from 0.25 to 0.5 across gives offset 0.256 and scale 0.238.
    const Vec3 offset{t.rect[0] + INSET, 1 - (t.rect[1] + INSET), 0};
    const Vec3 scale{(t.rect[2] - INSET) - (t.rect[0] + INSET), -((t.rect[3] - INSET) - (t.rect[1] + INSET)),
                     1};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrModelSetTextureTransform(r->quad, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    (void)c;
    return 1;
}

// Builds the quad's world transform from the facing axes, the record's position, the tilt and the
// scale. It overwrites the top of the world stack without a push, so a caller that needs the old
// one must push first.
void ModelImpostorPlace(uint32_t id, const float facing[3][4], const float dir[2], float scale) {
    using namespace ModelImpostorDetail;
    Record* r = RecordOf(id);
    const float rows[3][4] = {{facing[0][0], facing[0][1], facing[0][2], r->position.x},
                              {facing[1][0], facing[1][1], facing[1][2], r->position.y},
                              {facing[2][0], facing[2][1], facing[2][2], r->position.z}};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    float first[4] = {r->tilt[0][0], r->tilt[0][1], r->tilt[0][2], r->tilt[0][3]};
    if (dir[1] > 0)
        first[1] = -first[1];
    float q[4], tilt[3][4];
    // The squared component weighs the two tilts: a direction of (0.6, 0.8) gives 0.64. The
    // direction should be of unit length to keep the weight within 0 to 1.
    ModelTrackNlerp(q, r->tilt[1], first, dir[1] * dir[1]);
    const float zero[3] = {0, 0, 0};
    ModelTrackRows(tilt, q, zero);
    GrTransformMultiplyAxes(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (r->quad)
        GrModelSetTransform(r->quad, 0);
}

// Splits the opacity between quad and model so that the parts add up to it: 255 at half the fade
// gives 127 to the quad and 128 to the model. Returns 1 once the fade has fully reached the quad.
// A fade of -1 truncates to a quad alpha of 0.
uint32_t ModelImpostorFade(uint32_t id, float opacity, uint32_t* modelAlpha) {
    using namespace ModelImpostorDetail;
    Record* r = RecordOf(id);
    const uint32_t quadAlpha = uint32_t(opacity * float(r->fade) / float(MODEL_IMPOSTOR_FADE));
    if (quadAlpha != r->alpha && r->quad) {
        GrModelSetColor(r->quad, GrColor(quadAlpha << 24 | 0xFFFFFF));
        r->alpha = quadAlpha;
    }
    *modelAlpha = uint32_t(opacity - float(quadAlpha));
    return r->fade >= MODEL_IMPOSTOR_FADE;
}

int32_t ModelImpostorGetStatus(uint32_t id) {
    using namespace ModelImpostorDetail;
    return RecordOf(id)->fade;
}

HGrModel ModelImpostorGetModel(uint32_t id) {
    using namespace ModelImpostorDetail;
    return RecordOf(id)->quad;
}

HGrMaterial ModelImpostorGetMaterial(uint32_t id) {
    using namespace ModelImpostorDetail;
    return RecordOf(id)->shown;
}

uint32_t ModelImpostorsEnabled() {
    using namespace ModelImpostorDetail;
    return TheCache().enabled;
}

// Call with the same time as the decisions it should judge, as use counts are matched to it
// exactly. Picture restoration runs on each call, while the rebalancing below is limited by
// FRAME_PERIOD.
void ModelImpostorFrame(int32_t time) {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = Ready();
    const uint32_t present = c.procs.presentCount();
    if (present != c.presentCount) {
        c.presentCount = present;
        if (!(c.procs.caps() & RENDER_TARGET_CAPS)) {
            ReleaseAll();
        } else {
            if (!c.enabled && !c.freeSheets.Count() && !c.fullSheets.Count())
                ModelImpostorsCreateSheets();
            for (uint32_t i = 1; i < c.sets.Count(); ++i)
                for (uint32_t a = 0; c.sets[i]->count && a < c.sets[i]->numAngles; ++a)
                    if (c.sets[i]->targets[a].status == MODEL_IMPOSTOR_RENDERED) {
                        // Render expects no material, and the records must forget the old one so
                        // that their next decision binds the new.
                        Close(c.sets[i]->targets[a].mtl);
                        c.sets[i]->targets[a].mtl = nullptr;
                        Render(c.sets[i], a);
                        for (Record* r : c.records)
                            if (r && !r->free && r->targetId == i)
                                r->shown = nullptr;
                    }
        }
    }
    if (c.framed && Since(time, c.lastFrame) <= FRAME_PERIOD)
        return;
    c.framed = true;
    c.lastFrame = time;
    c.renders = 0;
    if (!c.pending || !c.enabled)
        return;
    SortSheets();
    // 32 by 32 is the smallest size ModelImpostorTargetSize gives; while it fits, nothing has to
    // be evicted.
    if (CanFit(32, 32)) {
        c.pending = false;
        return;
    }
    // Rebalance: the targets used at this time by sets with users first, the most used first.
    struct Entry {
        uint32_t key, set, angle;
    };
    TArray<Entry> list;
    for (uint32_t i = 1; i < c.sets.Count(); ++i) {
        const TargetSet* s = c.sets[i];
        if (!s->count)
            continue;
        for (uint32_t a = 0; a < s->numAngles; ++a) {
            const Target& t = s->targets[a];
            // Views not used at exactly this time get key 0 and are the first to lose their
            // pictures.
            list.Add(Entry{t.used && t.useTime == time ? t.users : 0, i, a});
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.key > b.key; });
    // Taken before any release, as the number of pictures the sheets were holding. It marks how
    // far down the sorted list pictures are worth keeping.
    const int64_t rendered = c.targets;
    auto isRendered = [&](const Entry& e) {
        return c.sets[e.set]->targets[e.angle].status == MODEL_IMPOSTOR_RENDERED;
    };
    auto release = [&](int64_t at) {
        if (isRendered(list[uint32_t(at)]))
            ReleaseTarget(c.sets[list[uint32_t(at)].set], list[uint32_t(at)].angle);
    };
    // Works from the least used end. With three pictures and keys 5, 4, 2, 1, 0, 0 it releases the
    // last two entries and stops at index 3, which is in use but beyond the first three.
    int64_t pos = int64_t(list.Count()) - 1;
    for (; pos > rendered - 1 && list[uint32_t(pos)].key == 0; --pos)
        release(pos);
    SortSheets();
    // No used view is left beyond the mark, so nothing needs to be moved. The pending flag stays
    // set and the next pass looks again.
    if (pos <= rendered - 1)
        return;
    for (int64_t i = 0; i < rendered - 1 && i < int64_t(list.Count()); ++i) {
        const Entry e = list[uint32_t(i)];
        if (isRendered(e))
            continue;
        TargetSet* s = c.sets[e.set];
        bool placed = s->usable && Allocate(s, e.angle);
        // Evicts one more entry from the end at a time until the wanted picture fits. The sheets
        // are sorted in between because Allocate doesn't look at the full list.
        while (!placed && s->usable && pos > rendered - 1) {
            release(pos--);
            SortSheets();
            placed = Allocate(s, e.angle);
        }
        if (placed) {
            Render(s, e.angle);
            SortSheets();
        }
    }
    // Cleared last, since Allocate has raised it again during the loop.
    c.pending = false;
}

// Makes the sheets and the dummy material, and does nothing without render target support. The
// free list must be empty, so sheets are created again only after ReleaseAll.
void ModelImpostorsCreateSheets() {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = Ready();
    if (c.freeSheets.Count())
        AssertFailed("!m_freeSheetCount", __FILE__, __LINE__);
    if (!(c.procs.caps() & RENDER_TARGET_CAPS))
        return;
    c.enabled = true;
    c.pending = true;
    TArray<HGrTexture> textures;
    for (uint32_t i = 0; i < SHEET_COUNT; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(Coord2u{SHEET_SIZE, SHEET_SIZE});
        c.freeSheets.Add(sheet);
        textures.Add(GrTextureSheetGetTexture(sheet));
    }
    if (GrDeviceIsCreated())
        GrDeviceLoadTextures(nullptr, textures.Count(), textures.Ptr());
    // These references were needed just for the load; the sheets themselves stay in freeSheets.
    for (HGrTexture texture : textures)
        Close(texture);
    HGrTexture white = GrTextureCreateColor(0xFFFFFFFF);
    const uint32_t op = LAYER_OP_BLEND, flags = 0;
    c.dummy = GrMaterialCreate(1, &white, &op, &flags, nullptr, nullptr, MATERIAL_FLAG, 0);
    Close(white);
}

void ModelImpostorsReleaseAll() {
    using namespace ModelImpostorDetail;
    ReleaseAll();
}

// Makes the next ModelImpostorFrame pass its period check, yet neither redraw pictures for an old
// present count nor rebalance.
void ModelImpostorResetFrameForTest() {
    using namespace ModelImpostorDetail;
    CImpostorCache& c = Ready();
    c.framed = false;
    c.lastFrame = 0;
    c.pending = false;
    c.presentCount = c.procs.presentCount();
}

uint32_t ModelImpostorRenderCount() {
    using namespace ModelImpostorDetail;
    return TheCache().renders;
}

uint32_t ModelImpostorTargetCount() {
    using namespace ModelImpostorDetail;
    return TheCache().targets;
}

uint32_t ModelImpostorGetTargetSet(uint32_t id) {
    return ModelImpostorDetail::RecordOf(id)->targetId;
}

// Does nothing when sheets exist. Without the caps none are made, and ModelImpostorFrame tries
// again when the present count changes.
void ModelImpostorsInit() {
    using namespace ModelImpostorDetail;
    const CImpostorCache& c = Ready();
    if (!c.enabled && !c.freeSheets.Count() && !c.fullSheets.Count())
        ModelImpostorsCreateSheets();
}

// Sets and records outlive this, so ids can still be released afterwards; they are deleted with
// the static cache.
void ModelImpostorsShutdown() {
    using namespace ModelImpostorDetail;
    ReleaseAll();
}
