// What lies around the compass centre: the character's map markers (faded towards the centre, held on
// the rim out of range), the agents in range as coloured dots, the current target's highlight, the
// followed agent's heading arrow, and the active quest's target mark with its short burst.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapExplored.h"
#include "Game/Ui/Ui.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// This bit skips the explored test, but MarkerVisible looks at it after MARKER_FLAG_COMPASS, so on
// its own it shows nothing.
constexpr uint32_t MARKER_FLAG_ALWAYS = 0x1;
constexpr uint32_t MARKER_FLAG_COMPASS = 0x2;
// A page texture is 128 x 128 and a cell 32 x 32, which gives 4 columns by 4 rows. The slot
// arithmetic below repeats these sizes as plain numbers, so they have to change together.
constexpr uint32_t MARKER_SLOTS_A_PAGE = 16;
constexpr uint32_t MARKER_MAP_PICTURE_FLAG = 0x40000;
constexpr uint32_t MARKER_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t MARKER_GROUP = 6;
constexpr uint32_t MARKER_MAX_ID = 0x1000;      // CHAR_MAX_MARKER_ID
// Squared, so the pick tests can compare squared distances without a root. On a compass 256 pixels
// high the radius is 256 * 3 / 64 = 12 pixels.
constexpr float MARKER_PICK = 0.002197265625f;  // (3/64)^2
constexpr float MARKER_RIM = COMPASS_RIM;
constexpr float DOT_RANGE = 0.1650390625f;  // COMPASS_RIM^2

// Takes an untyped const pointer so that each graphics handle type converts to it without a cast.
// Callers pass handles whose creation may have failed, so null has to stay acceptable here.
void MarkerClose(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

// Composes translation, uniform scale and an optional turn on the world stack, then stores the
// result as the model's transform 0. The push and pop keep whatever world transform was current
// from being changed.
void MarkerSetWorld(HGrModel model, const Vec3& at, float scale, float angle) {
    if (!model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (angle != 0) {
        const Vec3 axis = {0, 0, -1};
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, &axis);
    }
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A map that shows its own picture counts every marker as explored.
bool MarkerMapUsesPicture() {
    if (MissionCliIsObserver())
        return true;
    const ConstMission* row = CompassMissionRow();
    return row && row->fileId && (MissionCliGetMapFlags() & MARKER_MAP_PICTURE_FLAG) &&
           MissionCliGetMap() != MISSION_MAP_OUTPOST;
}

// Entries are indexed by marker id, and markerId 0 means the place is unused. slot is the icon's
// cell counted across all pages, or -1 before one is given. x and y are the pixel centre from the
// last CompassMarkerUpdate, which CompassMarkerHitTest reads back.
struct MarkerEntry {
    uint32_t markerId;
    uint32_t visible;
    int32_t slot;
    float x, y;
};

// One texture of 16 icons with the quads that draw from it. The handles are plain values without a
// destructor, so the vector may move pages freely, and CompassMarkerFree has to close them by
// hand.
struct MarkerPage {
    // Scratch for one update: filled while the entries are walked, copied to the dynaset and
    // emptied again.
    std::vector<CompassRibbonVertex> vertices;
    HGrDynaset quads;
    HGrModel model;
    HGrTexture texture;
};

}  // namespace

struct CompassMarker {
    GrRect rect;
    // Two corners as x, y, x, y, counted in steps of 96 world units. MarkerVisible takes the first
    // corner as the offset of the map inside the explored grid.
    int32_t extent[4];
    std::vector<MarkerEntry> entries;
    std::vector<MarkerPage> pages;
    // Counts up and is not lowered again, so a marker keeps its cell for as long as this object
    // lives.
    uint32_t nextSlot;
    // Zero matches no marker, because used entries have a nonzero id.
    uint32_t hovered;
};

// ---- Rules ----

uint32_t CompassMarkerAlpha(float g, bool hovered) {
    if (hovered)
        return 255;
    if (g > MARKER_RIM)
        return 191;
    // Rises from 158.1 at 0.328125 to 191.25 at the rim, 0.078125 further out, so it meets the
    // fixed 191 beyond the rim without a jump. Halfway, at 0.3671875, it gives floor(174.675) =
    // 174.
    if (g > 0.328125f)
        return uint32_t(std::floor(158.1f + 33.15f * (g - 0.328125f) / 0.078125f));
    // Fades to nothing at the centre, where markers would cover the middle of the compass. At half
    // the fade radius, 0.05078125, the result is floor(79.05) = 79.
    if (g < 0.1015625f)
        return uint32_t(std::floor(158.1f * g / 0.1015625f));
    return 158;
}

namespace {

// Applies the tests from cheap to costly: the compass flag is required, then the always flag or a
// picture map settles it, and what remains is decided by the explored grid.
bool MarkerVisible(const CompassMarker* markers, const CharMarkerInfo& m) {
    const uint32_t flags = m.value2;
    if (!(flags & MARKER_FLAG_COMPASS))
        return false;
    if ((flags & MARKER_FLAG_ALWAYS) || MarkerMapUsesPicture())
        return true;
    // A grid without width holds no data to test against, so the marker counts as explored.
    const GmMapExplored explored = GmMapExploredCurrent();
    if (!explored.dimsX)
        return true;
    Rect map;
    CompassGetMapRect(&map);
    // Turns the world position into grid steps. Columns count from the map's left edge and rows
    // from its top edge downwards, hence map.y1 - m.y. If the extent has no area, only its first
    // corner is used and the marker's position does not matter.
    float cx = float(markers->extent[0]), cy = float(markers->extent[1]);
    if (markers->extent[2] > markers->extent[0] || markers->extent[3] > markers->extent[1]) {
        cx += (m.x - map.x0) / 96;
        cy += (map.y1 - m.y) / 96;
    }
    // Outside the grid (server positions can lie anywhere) counts as unexplored.
    if (!(cx >= 0 && cy >= 0))
        return false;
    // One explored cell covers 32 steps of 96, or 3072 world units. A marker 4800 units right of
    // the left edge with extent[0] at 10 gives cx = 60 and cell 1.
    const float bx = std::floor(cx / 32), by = std::floor(cy / 32);
    // Compared as floats, before the conversion to integers, since converting a float outside the
    // integer's range is undefined. The negated form also turns away NaN.
    if (!(bx < float(explored.dimsX) && by < float(explored.dimsY)))
        return false;
    return explored.Test(int64_t(bx), int64_t(by));
}

// Appends a page even when a texture or model could not be made, because slot /
// MARKER_SLOTS_A_PAGE must stay a valid index into pages. Users of the page check its handles
// instead.
void MarkerAddPage(CompassMarker* markers) {
    MarkerPage page;
    page.texture = GrTextureCreateEmpty(0, {128, 128}, 0, 0x70);
    const uint32_t op = 7, arg = 482;
    const int32_t transform = 0;
    HGrMaterial material = page.texture ? GrMaterialCreate(1, &page.texture, &op, &arg, nullptr, &transform,
                                                           MARKER_MATERIAL_FLAGS, 11)
                                        : nullptr;
    page.quads = GrDynasetCreate(0x109, 0);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(page.quads);
    page.model = material && page.quads ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    // The material was needed just to build the model, so this handle is given up here. The page
    // keeps texture and quads, which are written again later.
    MarkerClose(material);
    if (page.model) {
        GrModelSetRenderGroup(page.model, MARKER_GROUP);
        // CompassMarkerUpdate writes vertices that are already in pixels, so the model stands at
        // the origin with scale 1.
        MarkerSetWorld(page.model, {0, 0, 0}, 1, 0);
    }
    markers->pages.push_back(std::move(page));
}

// Draws the marker's picture into its cell of the page texture. A missing page texture, picture id
// or file returns early and leaves the cell's present contents.
void MarkerCopyIcon(CompassMarker* markers, uint32_t slot, const CharMarkerInfo& m) {
    const MarkerPage& page = markers->pages[slot / MARKER_SLOTS_A_PAGE];
    if (!page.texture || !m.value3)
        return;
    char16_t path[3];
    MakeArchiveFilePath(m.value3, path);
    if (!ArchiveFileExistsPath(nullptr, path))
        return;
    HGrTexture icon = GrTextureCreateFromFile(path, 0x70);
    if (!icon)
        return;
    // Recolours the loaded icon before it is copied; on the page the change would touch the other
    // markers' icons too. A zero or unknown colour id leaves the picture's own colours.
    if (m.value1)
        if (const ConstColor* c = ConstColorGetInfo(m.value1))
            GrTextureAdjustColor(icon, c->f0, c->f1, c->f2, c->f3, c->f4);
    // Only the icon's 32 x 32 cell: a larger icon would spill into its neighbours' cells.
    const uint32_t column = slot % 4, row = (slot / 4) % 4;
    // Slot 22, for example, lies on page 1 in column 2 and row 1, so its icon goes to pixel (64,
    // 32).
    GrTextureBlt(page.texture, {int32_t(column * 32), int32_t(row * 32)}, icon, {0, 0, 32, 32}, 0, 0);
    MarkerClose(icon);
}

}  // namespace

// The value initialisation zeroes the extent, the slot counter and the hovered id, which the code
// below relies on. The markers are added last, since MarkerVisible reads the extent.
CompassMarker* CompassMarkerCreate(const GrRect& rect) {
    CompassMarker* markers = new (MemAlloc(sizeof(CompassMarker), 0, __FILE__, __LINE__)) CompassMarker{};
    markers->rect = rect;
    const ConstMission* row = CompassMissionRow();
    Rect map;
    CompassGetMapRect(&map);
    // A picture map leaves the first corner at zero and takes its size from the map rectangle.
    // Other maps copy a rectangle from the mission row, and with no row the extent stays all zero.
    if (MissionCliIsObserver() ||
        (row && row->fileId && (MissionCliGetMapFlags() & MARKER_MAP_PICTURE_FLAG) &&
         MissionCliGetMap() != MISSION_MAP_OUTPOST)) {
        markers->extent[2] = int32_t(std::floor((map.x1 - map.x0) / 96));
        markers->extent[3] = int32_t(std::floor((map.y1 - map.y0) / 96));
    } else if (row) {
        const uint32_t* r = MissionCliGetMap() != MISSION_MAP_OUTPOST ? row->rect2 : row->rect;
        for (int i = 0; i < 4; ++i)
            markers->extent[i] = int32_t(r[i]);
    }
    uint32_t index = 0;
    CharMarkerInfo info;
    // Sends each marker the character already has through the same path as a later change, so
    // entry, slot and icon are set up in one place.
    while (CharCliMarkerEnum(&index, &info))
        CompassMarkerUpdateMarker(markers, info.markerId);
    return markers;
}

// The object was built by placement new in MemAlloc memory, so the destructor is called explicitly
// before MemFree. It frees the vectors but not the handles in the pages, which is why those are
// closed first.
void CompassMarkerFree(CompassMarker* markers) {
    if (!markers)
        return;
    for (MarkerPage& page : markers->pages) {
        if (page.model)
            FrameGetModelOps().close(page.model);
        MarkerClose(page.quads);
        MarkerClose(page.texture);
    }
    markers->~CompassMarker();
    MemFree(markers);
}

// Stores the rectangle and nothing more; pixel positions and quads follow at the next
// CompassMarkerUpdate.
void CompassMarkerResize(CompassMarker* markers, const GrRect& rect) {
    markers->rect = rect;
}

// Puts the page models on layer 9 of the compass. A page added by CompassMarkerUpdateMarker is not
// in an earlier list, so this has to run again before it can show.
void CompassMarkerSetLayers(CompassMarker* markers, HFrame compass) {
    std::vector<HGrModel> models;
    for (const MarkerPage& page : markers->pages)
        if (page.model)
            models.push_back(page.model);
    if (!models.empty())
        FrameSetLayerModels(compass, uint32_t(models.size()), models.data(), 9);
}

// Called for a new marker as well as a changed one: it makes the entry if needed, tests visibility
// again and redraws the icon. Id 0, ids from MARKER_MAX_ID up and markers the character no longer
// has are ignored.
void CompassMarkerUpdateMarker(CompassMarker* markers, uint32_t markerId) {
    CharMarkerInfo m;
    if (!markerId || markerId >= MARKER_MAX_ID || !CharCliMarkerGet(markerId, &m))
        return;
    // The vector grows to the id itself, and the ids in between get unused entries. The reference
    // below must be taken after this, as a resize can move the entries.
    if (markers->entries.size() < size_t(markerId) + 1)
        markers->entries.resize(size_t(markerId) + 1, MarkerEntry{0, 0, -1, 0, 0});
    MarkerEntry& e = markers->entries[markerId];
    // The infinite position keeps the marker out of CompassMarkerHitTest until an update has
    // placed it: an infinite distance is not below the pick limit.
    if (!e.markerId)
        e = {markerId, 0, -1, INFINITY, INFINITY};
    e.visible = MarkerVisible(markers, m);
    // A marker that carries the compass flag but is still unexplored goes on and gets its slot and
    // icon now. CompassMarkerRetestVisibility can then show it by changing the visible field
    // alone.
    if (!e.visible && !(m.value2 & MARKER_FLAG_COMPASS))
        return;
    if (e.slot < 0) {
        e.slot = int32_t(markers->nextSlot++);
        // Slots are handed out one by one, so at most one page is missing. Slot 16 is the first to
        // need page 1.
        if (uint32_t(e.slot) / MARKER_SLOTS_A_PAGE >= markers->pages.size())
            MarkerAddPage(markers);
    }
    MarkerCopyIcon(markers, uint32_t(e.slot), m);
}

// Repeats the visibility test without touching slots or icons, as for newly explored ground. An
// entry whose marker is gone keeps its old value, but drawing and picking ask for the marker
// themselves and skip it.
void CompassMarkerRetestVisibility(CompassMarker* markers) {
    for (MarkerEntry& e : markers->entries) {
        CharMarkerInfo m;
        if (e.markerId && CharCliMarkerGet(e.markerId, &m))
            e.visible = MarkerVisible(markers, m);
    }
}

// Rebuilds the marker quads from the compass centre c and the turn u, where u = {0, 1} leaves
// north up. Pixel positions are stored in the entries on the way, so hit tests match what was last
// drawn.
void CompassMarkerUpdate(CompassMarker* markers, const Vec2& c, const Vec2& u) {
    const GrRect& r = markers->rect;
    if (!(r.x1 >= r.x0 && r.y1 >= r.y0))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    const float m = std::min(r.x1 - r.x0, r.y1 - r.y0);
    // Half the icon's side. With a shorter side of 256 pixels it is 16, and the icon is drawn at
    // 32 x 32.
    const float e = m * 16 / 256;
    for (MarkerEntry& entry : markers->entries) {
        CharMarkerInfo info;
        if (!entry.markerId || !entry.visible || entry.slot < 0 || !CharCliMarkerGet(entry.markerId, &info))
            continue;
        // Scales world distance so that COMPASS_RANGE from the centre lands on COMPASS_RIM, in
        // units of the compass side.
        float nx = (info.x - c.x) * COMPASS_RIM / COMPASS_RANGE,
              ny = (info.y - c.y) * COMPASS_RIM / COMPASS_RANGE;
        const float g = std::sqrt(nx * nx + ny * ny);
        // Pulls a distant marker back to the rim along its own direction. g keeps the true
        // distance, so the alpha below still sees it as out of range.
        if (g > MARKER_RIM) {
            nx *= MARKER_RIM / g;
            ny *= MARKER_RIM / g;
        }
        const uint32_t alpha = CompassMarkerAlpha(g, entry.markerId == markers->hovered);
        const uint32_t color = alpha << 24 | 0xFFFFFF;
        // Turns the offset by u, moves the origin to the compass middle with 0.5 and scales to
        // pixels.
        entry.x = (nx * u.y - ny * u.x + 0.5f) * m;
        entry.y = (nx * u.x + ny * u.y + 0.5f) * m + r.y0;
        const uint32_t slot = uint32_t(entry.slot);
        // Texture corner of the slot's cell on its page: slot 22 gives left 0.5 and top 0.25, and
        // a cell spans 0.25 each way.
        const float left = float(slot % 4) * 32 / 128, top = float((slot / 4) % 4) * 32 / 128;
        const float right = left + 0.25f, bottom = top + 0.25f;
        std::vector<CompassRibbonVertex>& v = markers->pages[slot / MARKER_SLOTS_A_PAGE].vertices;
        // The corners go in as top left, top right, bottom left, bottom right. The index pattern
        // below depends on this order.
        v.push_back({entry.x - e, entry.y + e, 0, color, left, top});
        v.push_back({entry.x + e, entry.y + e, 0, color, right, top});
        v.push_back({entry.x - e, entry.y - e, 0, color, left, bottom});
        v.push_back({entry.x + e, entry.y - e, 0, color, right, bottom});
    }
    for (MarkerPage& page : markers->pages) {
        // Without a dynaset the collected vertices are still dropped, or they would pile up with
        // each update.
        if (!page.quads) {
            page.vertices.clear();
            continue;
        }
        // A count of zero still goes through the locks, so a page whose markers have all gone is
        // written as empty and does not keep its old quads.
        const uint32_t count = uint32_t(page.vertices.size());
        if (void* out = GrDynasetLockVertices(page.quads, count))
            if (count)
                std::memcpy(out, page.vertices.data(), count * sizeof(CompassRibbonVertex));
        GrDynasetUnlockVertices(page.quads, {0, 0, 0}, {256, 256, 256});
        // Four vertices make six indices, the triangles 0, 1, 2 and 2, 1, 3. A page has at most 16
        // quads, so its 64 vertices fit 16-bit indices easily.
        if (uint16_t* indices = GrDynasetLockIndices(page.quads, count / 4 * 6))
            for (uint32_t k = 0; k < count; k += 4)
                for (uint32_t i : {k, k + 1, k + 2, k + 2, k + 1, k + 3})
                    *indices++ = uint16_t(i);
        GrDynasetUnlockIndices(page.quads);
        page.vertices.clear();
    }
}

// Finds the nearest visible marker to pixel p, using the positions stored by the last
// CompassMarkerUpdate. Markers held on the rim are therefore picked where they are drawn. Returns
// 0 and leaves pixel alone when nothing is close enough.
uint32_t CompassMarkerHitTest(const CompassMarker* markers, const Vec2& p, Vec2* pixel) {
    const float h = markers->rect.y1 - markers->rect.y0;
    float best = MARKER_PICK;
    uint32_t found = 0;
    for (const MarkerEntry& e : markers->entries) {
        CharMarkerInfo info;
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &info))
            continue;
        // Dividing by the squared height brings pixels to the compass units MARKER_PICK is given
        // in, so the pick radius grows with the compass.
        const float d = ((p.x - e.x) * (p.x - e.x) + (p.y - e.y) * (p.y - e.y)) / (h * h);
        // Ties keep the lower id: entries run in id order.
        if (d < best) {
            best = d;
            found = e.markerId;
            if (pixel)
                *pixel = {e.x, e.y};
        }
    }
    return found;
}

// The world-space counterpart of the hit test. It measures to the marker's real position, without
// the pull to the rim, and needs no earlier update.
uint32_t CompassMarkerFindAt(const CompassMarker* markers, const Vec2& w) {
    float best = MARKER_PICK;
    uint32_t found = 0;
    for (const MarkerEntry& e : markers->entries) {
        CharMarkerInfo info;
        if (!e.markerId || !e.visible || !CharCliMarkerGet(e.markerId, &info))
            continue;
        const float dx = (info.x - w.x) * COMPASS_RIM / COMPASS_RANGE,
                    dy = (info.y - w.y) * COMPASS_RIM / COMPASS_RANGE;
        const float d = dx * dx + dy * dy;
        // Ties take the higher id.
        if (d <= best) {
            best = d;
            found = e.markerId;
        }
    }
    return found;
}

void CompassMarkerSetHovered(CompassMarker* markers, uint32_t markerId) {
    markers->hovered = markerId;
}

// The bound is checked first because entries reach just to the highest id met so far; ids that
// were skipped on the way have markerId 0.
bool CompassMarkerIsVisible(const CompassMarker* markers, uint32_t markerId) {
    return markerId < markers->entries.size() && markers->entries[markerId].markerId &&
           markers->entries[markerId].visible;
}

HGrTexture CompassMarkerPageTexture(const CompassMarker* markers, uint32_t page) {
    return page < markers->pages.size() ? markers->pages[page].texture : nullptr;
}

// ---- Dots ----

const CompassDotGroup kCompassDotGroups[COMPASS_DOT_GROUPS] = {
    {0xFC0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1F8D0, 2}, {0x1F808, 0}, {0x5F900, 0}, {0x801, 0},
};

// Uses the same scale and limit as CompassBuildDots, and the two must stay equal for the answer to
// match the drawn dots. 0.40625 / 0.000090277776 puts the limit at about 4500 world units.
bool CompassDotInRange(const Vec2& p, const Vec2& c) {
    const float nx = (p.x - c.x) * 0.000090277776f, ny = (p.y - c.y) * 0.000090277776f;
    return !(nx * nx + ny * ny > DOT_RANGE);
}

// ---- Targets ----

struct CompassTarget {
    // The agents drawn by the last update, in the order of their quads: agent i owns vertices 4 *
    // i to 4 * i + 3.
    std::vector<AgentId> agents;
    HGrDynaset dots;
    HFrame frame;
    HGrModel dotsModel;
    Vec2 centre;
    Vec2 cameraDir;
    std::vector<Vec2> points;
    uint32_t questId;
    // An infinite position means there is no quest target. Layers, update and state all test this
    // and not questId.
    Vec2 quest;
    CompassQuad questMark;
    // Angle in radians that drives both the mark's turning and its pulse.
    float spin;
    GrRect rect;
    AgentId target;
    CompassQuad highlight;
    HGrModel arrow;
    HGrDynaset arrowSet;
    bool highlightShown;
    bool arrowShown;
    float questPulse;
    bool questOutside;
    // Left texture edge of the quest mark: 0 for the half used in range, 0.5 for the half used on
    // the rim.
    float questHalf;
};

namespace {

constexpr uint32_t TARGET_BURST_CHILD = 0;
constexpr uint32_t TARGET_BURST_SOUND = 122702;
constexpr float TARGET_BURST_SIZE = 65;
constexpr float TARGET_TWO_PI = 6.2831853f;

void TargetQuad(CompassQuad* quad, uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg,
                uint32_t sort) {
    HGrMaterial material = CompassArtMaterial(fileId, textureFlags, op, arg, sort);
    CompassQuadCreate(quad, material);
    MarkerClose(material);
}

}  // namespace

// Builds the models once with empty dynasets; CompassTargetUpdate fills them. The quest starts at
// infinity, so no mark shows until one is set.
CompassTarget* CompassTargetCreate(HFrame compass, const GrRect& rect) {
    CompassTarget* t = new (MemAlloc(sizeof(CompassTarget), 0, __FILE__, __LINE__)) CompassTarget{};
    t->frame = compass;
    t->rect = rect;
    t->cameraDir = {0, 1};
    t->questId = 0xFFFFFFFF;
    t->quest = {INFINITY, INFINITY};
    t->dots = GrDynasetCreate(0x109, 0);
    HGrMaterial dotMaterial = CompassArtMaterial(50465, 32, 7, 482, 10);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(t->dots);
    t->dotsModel =
        dotMaterial && t->dots ? GrModelCreate(1, &geometry, &dotMaterial, nullptr, nullptr) : nullptr;
    MarkerClose(dotMaterial);
    if (t->dotsModel) {
        GrModelSetRenderGroup(t->dotsModel, MARKER_GROUP);
        MarkerSetWorld(t->dotsModel, {0, 0, 0}, 1, 0);
    }
    TargetQuad(&t->highlight, 50466, 32, 4, 2458, 11);
    TargetQuad(&t->questMark, 111829, 16, 7, 2458, 11);
    HGrMaterial arrowMaterial = CompassArtMaterial(MissionCliIsObserver() ? 158487 : 23867, 16, 7, 0x192, 0);
    // Its vertices are written in place each update (the layers' copies share them).
    t->arrowSet = GrDynasetCreate(0x109, 0);
    const HGrGeoset arrowGeometry = reinterpret_cast<HGrGeoset>(t->arrowSet);
    t->arrow = t->arrowSet && arrowMaterial
                   ? GrModelCreate(1, &arrowGeometry, &arrowMaterial, nullptr, nullptr)
                   : nullptr;
    MarkerClose(arrowMaterial);
    if (t->arrow)
        GrModelSetRenderGroup(t->arrow, MARKER_GROUP);
    t->highlightShown = t->arrowShown = false;
    // The active quest's target shows at once, without the burst.
    uint32_t questId = 0, mapId = 0;
    AgentPosition at{};
    // Without a usable quest position, a burst still running on the compass frame is removed,
    // since it would have no mark to follow.
    if (CharCliQuestGetActive(&questId, &at, &mapId) && std::isfinite(at.x) && std::isfinite(at.y))
        CompassTargetSetQuest(t, questId, {at.x, at.y}, false);
    else if (const HFrame burst = FrameGetChild(compass, TARGET_BURST_CHILD))
        FrameDestroy(burst);
    return t;
}

// Closes the models, quads and dynasets, then undoes the placement new. The burst is a child frame
// with its own instance data and is not touched here.
void CompassTargetFree(CompassTarget* t) {
    if (!t)
        return;
    for (HGrModel model : {t->dotsModel, t->arrow})
        if (model)
            FrameGetModelOps().close(model);
    CompassQuadFree(&t->highlight);
    CompassQuadFree(&t->questMark);
    MarkerClose(t->dots);
    MarkerClose(t->arrowSet);
    t->~CompassTarget();
    MemFree(t);
}

void CompassTargetResize(CompassTarget* t, const GrRect& rect) {
    t->rect = rect;
}

void CompassTargetSetLayers(CompassTarget* t) {
    // Only what shows goes on the layers (they are rebuilt as the compass moves).
    HGrModel layer4[2], layer8[2];
    // Each layer has two candidates at most, which is the size of the arrays. If none applies the
    // call is skipped, so nothing here empties a layer that was filled before.
    uint32_t n4 = 0, n8 = 0;
    if (t->dotsModel)
        layer4[n4++] = t->dotsModel;
    if (t->highlight.model && t->highlightShown)
        layer4[n4++] = t->highlight.model;
    if (t->questMark.model && std::isfinite(t->quest.x) && std::isfinite(t->quest.y))
        layer8[n8++] = t->questMark.model;
    if (t->arrow && t->arrowShown)
        layer8[n8++] = t->arrow;
    if (n4)
        FrameSetLayerModels(t->frame, n4, layer4, 4);
    if (n8)
        FrameSetLayerModels(t->frame, n8, layer8, 8);
}

// Turns grouped agents into coloured quads and reports where the target's dot fell. positions runs
// parallel to groups, while colors is one flat list through all groups in order. A highlight left
// infinite means that the target is out of range or in no group.
void CompassBuildDots(const TArray<AgentId>* groups, const Vec2* const* positions, const Vec2& c,
                      const Vec2& u, const GrRect& rect, AgentId target, TArray<AgentId>* agents,
                      TArray<CompassRibbonVertex>* out, const uint32_t* colors, Vec2* highlight,
                      float* highlightU0) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float e = std::min(w, h) * 6 / 256;
    agents->Clear();
    out->Clear();
    if (highlight)
        *highlight = {INFINITY, INFINITY};
    uint32_t colorIndex = 0;
    for (uint32_t g = 0; g < COMPASS_DOT_GROUPS; ++g) {
        const uint32_t flags = kCompassDotGroups[g].flags;
        for (uint32_t i = 0; i < groups[g].Count(); ++i) {
            const Vec2 p = positions[g][i];
            // Taken before the range test, so the index also advances for agents that are skipped.
            // Otherwise the colours after a distant agent would shift by one.
            const uint32_t baseColor = colors[colorIndex++];
            const float nx = (p.x - c.x) * 0.000090277776f, ny = (p.y - c.y) * 0.000090277776f;
            if (nx * nx + ny * ny > DOT_RANGE)
                continue;
            const float x = (nx * u.y - ny * u.x + 0.5f) * w, y = (ny * u.y + nx * u.x + 0.5f) * h + rect.y0;
            uint32_t color = baseColor;
            // Halves red, green and blue and keeps the alpha; the mask drops the bit each channel
            // would push into the next. 0xFF80C040 becomes 0xFF406020.
            if (flags & 1)
                color = (color & 0xFF000000) | ((color >> 1) & 0x7F7F7F);
            // Bit 2 selects the right half of the dot texture, otherwise the left half is used.
            const float u0 = (flags & 2) ? 0.5f : 0, u1 = u0 + 0.5f;
            agents->Add(groups[g][i]);
            out->Add({x - e, y + e, 0, color, u0, 0});
            out->Add({x + e, y + e, 0, color, u1, 0});
            out->Add({x - e, y - e, 0, color, u0, 0.484375f});
            out->Add({x + e, y - e, 0, color, u1, 0.484375f});
            // A zero target means no target, so it is ruled out before the comparison.
            if (highlight && target && groups[g][i] == target) {
                *highlight = {x, y};
                if (highlightU0)
                    *highlightU0 = u0;
            }
        }
    }
}

// Refreshes the dots, highlight, heading arrow and quest mark. c is the compass centre, u the turn
// of the compass and d the camera's direction. The shown flags it sets decide what
// CompassTargetSetLayers adds, so that should follow it.
void CompassTargetUpdate(CompassTarget* t, const Vec2& c, const Vec2& u, const Vec2& d, float dt) {
    const bool observing = MissionCliIsObserver();
    t->target = observing ? AvGetViewAgent() : AvGetTarget();
    t->centre = c;
    t->cameraDir = d;
    t->highlightShown = false;
    const bool northUp = PrefGetFlag(92);
    const AgentId viewAgent = AvGetViewAgent();
    const float w = t->rect.x1 - t->rect.x0, h = t->rect.y1 - t->rect.y0, m = std::min(w, h);

    // Dots, group by group.
    TArray<AgentId> groups[COMPASS_DOT_GROUPS];
    std::vector<Vec2> positions[COMPASS_DOT_GROUPS];
    TArray<uint32_t> colors;
    for (uint32_t g = 0; g < COMPASS_DOT_GROUPS; ++g) {
        TArray<AgentId> all;
        AvEnumAgents(kCompassDotGroups[g].mask, &all);
        for (AgentId agent : all) {
            // With north up the followed agent is drawn as the arrow below, so it gets no dot. It
            // then gets no highlight either, even as the target.
            if (northUp && agent == viewAgent)
                continue;
            Vec2 p;
            AgentGetPosition2d(&p.x, &p.y, agent);
            // Group, position and colour are added together for each agent; CompassBuildDots
            // matches them by order alone.
            groups[g].Add(agent);
            positions[g].push_back(p);
            // Only characters have a name colour; anything else a filter lets through is white.
            colors.Add(AvHasCharView(agent) ? AvGetAgentColor(agent) : 0xFFFFFFFF);
        }
    }
    const Vec2* positionPtrs[COMPASS_DOT_GROUPS];
    for (uint32_t g = 0; g < COMPASS_DOT_GROUPS; ++g)
        positionPtrs[g] = positions[g].data();
    TArray<AgentId> agents;
    TArray<CompassRibbonVertex> vertices;
    Vec2 highlight;
    float highlightU0 = 0;
    CompassBuildDots(groups, positionPtrs, c, u, t->rect, t->target, &agents, &vertices, colors.Ptr(),
                     &highlight, &highlightU0);
    t->agents.assign(agents.begin(), agents.end());
    if (!(vertices.Count() == agents.Count() * 4))
        AssertFailed("v == vertex + targetCount * 4", __FILE__, __LINE__);
    if (t->dots) {
        // The locks run for zero dots as well, which clears the last dots once the range is empty.
        if (void* out = GrDynasetLockVertices(t->dots, vertices.Count()))
            if (vertices.Count())
                std::memcpy(out, vertices.Ptr(), vertices.Count() * sizeof(CompassRibbonVertex));
        GrDynasetUnlockVertices(t->dots, {0, 0, 0}, {256, 256, 256});
        if (uint16_t* indices = GrDynasetLockIndices(t->dots, agents.Count() * 6))
            for (uint32_t k = 0; k < vertices.Count(); k += 4)
                for (uint32_t i : {k, k + 1, k + 2, k + 2, k + 1, k + 3})
                    *indices++ = uint16_t(i);
        GrDynasetUnlockIndices(t->dots);
    }
    // Finite only if CompassBuildDots drew the target's dot, so a target out of range gets no
    // highlight.
    if (std::isfinite(highlight.x)) {
        const float e = m * 6 / 256;
        // The highlight's picture is the top half of the dot's own half of its texture.
        CompassQuadSet(&t->highlight, highlight, 1.5f * e, 0, 0xFFFFFF00,
                       {highlightU0, 0, highlightU0 + 0.5f, 0.5f});
        t->highlightShown = true;
    }

    // The followed agent's heading while north stays up.
    t->arrowShown = false;
    if (northUp && viewAgent) {
        Vec2 p;
        AgentGetPosition2d(&p.x, &p.y, viewAgent);
        const float nx = (p.x - c.x) * COMPASS_RIM / COMPASS_RANGE,
                    ny = (p.y - c.y) * COMPASS_RIM / COMPASS_RANGE;
        // The same mapping as for the dots: scaled to the rim, turned by u, then moved to the
        // middle.
        const Vec3 at = {(nx * u.y - ny * u.x + 0.5f) * w, (ny * u.y + nx * u.x + 0.5f) * h + t->rect.y0, 0};
        if (t->arrowSet) {
            // The arrow's corners turned to the camera's heading (axes {d.y, d.x}, {-d.x, d.y}).
            static const float CORNERS[4][4] = {{-16, 20.5f, 0.015625f, 0.015625f},
                                                {16, 20.5f, 0.984375f, 0.015625f},
                                                {-16, -11.5f, 0.015625f, 0.984375f},
                                                {16, -11.5f, 0.984375f, 0.984375f}};
            // On a side of 256 pixels k is 0.6, so the corner {16, 20.5} lies 9.6 across and 12.3
            // up when d is {0, 1}. With d = {1, 0} the same arrow points right. The picture
            // reaches further ahead of the agent than behind, 20.5 against 11.5.
            const float k = m * 0.6f / 256;
            if (auto* v = static_cast<CompassRibbonVertex*>(GrDynasetLockVertices(t->arrowSet, 4)))
                for (int i = 0; i < 4; ++i) {
                    const float x = CORNERS[i][0], y = CORNERS[i][1];
                    v[i] = {at.x + k * (d.y * x + d.x * y),
                            at.y + k * (-d.x * x + d.y * y),
                            0,
                            0xFFFFFFFF,
                            CORNERS[i][2],
                            CORNERS[i][3]};
                }
            GrDynasetUnlockVertices(t->arrowSet, {0, 0, 0}, {256, 256, 256});
            if (uint16_t* indices = GrDynasetLockIndices(t->arrowSet, 6)) {
                const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
                std::memcpy(indices, order, sizeof(order));
            }
            GrDynasetUnlockIndices(t->arrowSet);
        }
        t->arrowShown = true;
    }

    // The quest mark: spinning inside the range, an arrow on the rim outside it.
    if (!(std::isfinite(t->quest.x) && std::isfinite(t->quest.y)))
        return;
    // One full turn takes 16 units of dt. The wrap keeps spin from growing without bound, and
    // adding a single turn is enough as long as one step covers less than that.
    t->spin -= dt * TARGET_TWO_PI / 16;
    if (t->spin < 0)
        t->spin += TARGET_TWO_PI;
    float nx = (t->quest.x - c.x) * COMPASS_RIM / COMPASS_RANGE,
          ny = (t->quest.y - c.y) * COMPASS_RIM / COMPASS_RANGE;
    // Direction of the target as seen on the turned compass, measured before the pull to the rim,
    // which does not change it.
    float angle = std::atan2(nx * u.x + ny * u.y, nx * u.y - ny * u.x);
    const float H = nx * nx + ny * ny;
    uint32_t color = 0xFFFFFFFF;
    t->questOutside = H > DOT_RANGE;
    // On the rim the mark uses the other half of its texture and keeps the plain angle, so it
    // points at the target. It pulses between 1.4 and 1.6 times its base size.
    if (t->questOutside) {
        t->questHalf = 0.5f;
        const float scale = COMPASS_RIM / std::sqrt(H);
        nx *= scale;
        ny *= scale;
        t->questPulse = 1.5f + 0.1f * std::sin(12 * t->spin);
    } else {
        t->questHalf = 0;
        const float g = std::sqrt(H);
        // Near the centre the mark fades as the markers do, but from full opacity: at 0.05078125
        // the alpha is floor(127.5) = 127.
        if (g < 0.1015625f)
            color = uint32_t(std::floor(255 * g / 0.1015625f)) << 24 | 0xFFFFFF;
        angle += t->spin;
        // The factors 8 here and 12 above are whole numbers, so the sine does not jump when spin
        // wraps by a full turn.
        t->questPulse = 1 + 0.2f * std::sin(8 * t->spin);
    }
    const Vec3 at = {(nx * u.y - ny * u.x + 0.5f) * m, (nx * u.x + ny * u.y + 0.5f) * m + t->rect.y0, 0};
    CompassQuadSet(&t->questMark, {at.x, at.y}, t->questPulse * 8 * m / 256, angle, color,
                   {t->questHalf, 0, t->questHalf + 0.5f, 1});
    // The burst is 65 pixels wide and high; half of that centres it on the mark. A new burst gets
    // its place here, at the next update, and follows the mark from then on.
    if (const HFrame burst = FrameGetChild(t->frame, TARGET_BURST_CHILD))
        FrameSetPos(burst, {at.x - 32.5f, at.y - 32.5f});
}

// Sets the quest target. With the effect it also replaces a running burst, since both would use
// the same child id, and plays the sound.
void CompassTargetSetQuest(CompassTarget* t, uint32_t questId, const Vec2& at, bool withEffect) {
    t->questId = questId;
    t->quest = at;
    if (!withEffect)
        return;
    if (const HFrame old = FrameGetChild(t->frame, TARGET_BURST_CHILD))
        FrameDestroy(old);
    // Passed by address. The create handler of CompassQuestEffectProc copies the value and does
    // not keep the pointer to this local.
    float scale = TARGET_BURST_SIZE;
    const HFrame burst =
        FrameCreate(t->frame, 0, TARGET_BURST_CHILD, CompassQuestEffectProc, &scale, nullptr);
    if (burst) {
        FrameSetSiblingLayer(burst, 1);
        FrameSetSize(burst, {TARGET_BURST_SIZE, TARGET_BURST_SIZE});
    }
    char16_t path[3];
    MakeArchiveFilePath(TARGET_BURST_SOUND, path);
    UiPlaySound(path, false);
}

// The infinite position is what hides the mark. questId is left as it was, so
// CompassTargetGetQuestId goes on returning the last quest after a clear.
void CompassTargetClearQuest(CompassTarget* t) {
    t->quest = {INFINITY, INFINITY};
    if (const HFrame burst = FrameGetChild(t->frame, TARGET_BURST_CHILD))
        FrameDestroy(burst);
}

uint32_t CompassTargetGetQuestId(const CompassTarget* t) {
    return t->questId;
}

// The first count covers the agents drawn in range, not all that were listed. Without a quest the
// outside flag, pulse and spin keep their last values, so the finite test should be read first.
CompassTargetState CompassTargetGetState(const CompassTarget* t) {
    return {uint32_t(t->agents.size()),
            t->highlightShown,
            t->arrowShown,
            std::isfinite(t->quest.x) && std::isfinite(t->quest.y),
            t->questOutside,
            t->questPulse,
            t->spin};
}

// ---- The quest burst ----

namespace {

// The burst's two groups turn and swell apart, each on a transform of its own; transform 0 is the
// one the frame's layer places, which neither group uses, so the groups carry the frame's screen
// corner themselves.
constexpr uint32_t BURST_FIRST_TRANSFORM = 1;
constexpr uint32_t BURST_FVF = 0x103;  // position, vertex group, one pair of texture coordinates

// The layout has to match BURST_FVF, as the vertices are handed over as raw memory. group chooses
// which of the model's transforms moves the vertex.
struct BurstVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
static_assert(sizeof(BurstVertex) == 24, "position, group word, one pair of texture coordinates");

struct QuestEffect {
    float scale;
    HFrame frame;
    HGrModel model;
    Spring spring;
    float elapsed;
};

// Puts two copies of one unit quad into a single geoset, telling them apart by group number, so
// that one model can turn and scale them separately.
HGrModel QuestEffectModel() {
    BurstVertex vertices[8];
    const BurstVertex quad[4] = {
        {-1, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 1, 1}, {1, -1, 0, 0, 1, 0}, {-1, -1, 0, 0, 0, 0}};
    for (uint32_t g = 0; g < 2; ++g)
        for (uint32_t i = 0; i < 4; ++i) {
            vertices[4 * g + i] = quad[i];
            vertices[4 * g + i].group = g;
        }
    // The second quad repeats the first one's two triangles with 4 added to each index.
    uint16_t indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    // Each group is bound to a single transform, group 0 to transform 1 and group 1 to transform
    // 2. QuestEffectPlaceGroup writes to the same numbers.
    const uint32_t transformCounts[2] = {1, 1};
    const uint32_t transforms[2] = {BURST_FIRST_TRANSFORM, BURST_FIRST_TRANSFORM + 1};
    const HGrGeoset geoset =
        GrGeosetCreateGroups(8, BURST_FVF, vertices, 12, indices, 2, transformCounts, 2, transforms, 0);
    HGrMaterial material = CompassArtMaterial(111831, 0, 4, 410, 0);
    const HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    MarkerClose(material);
    MarkerClose(geoset);
    if (model)
        GrModelSetRenderGroup(model, MARKER_GROUP);
    return model;
}

// Places one group: moved to the frame's screen corner, scaled about the middle of the frame and
// turned, in that order on the stack. The result goes to the group's own transform.
void QuestEffectPlaceGroup(const QuestEffect* fx, uint32_t group, const Vec2& corner, const Vec2& size,
                           float extent, float angle) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const Vec3 at = {corner.x, corner.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    const Vec3 scale = {extent, extent, extent}, centre = {size.x / 2, size.y / 2, 0};
    GrTransformScaleAt(GR_TRANSFORM_WORLD, &scale, &centre);
    const Vec3 axis = {0, 0, -1};
    GrTransformRotate(GR_TRANSFORM_WORLD, angle, &axis);
    GrModelSetTransform(fx->model, BURST_FIRST_TRANSFORM + group);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Advances the burst by dt: spring, opacity, the two groups, and the end of the frame after one
// unit of time.
void QuestEffectPrepare(QuestEffect* fx, float dt) {
    fx->elapsed += dt;
    const float t = std::min(fx->elapsed, 1.0f);
    // A critically damped spring: the burst swells for half a second, then shrinks away.
    fx->spring.target = t < 0.5f ? 1 : 0.0001f;
    const float omega = 2 / fx->spring.smoothTime;
    // One step of the spring's closed solution, with f standing in for exp(-k). For k = 1 it gives
    // 0.375 against 0.368. As f stays between 0 and 1 for any positive step, a long frame cannot
    // make the spring blow up.
    const float x = fx->spring.value - fx->spring.target, k = omega * dt;
    const float s = dt * (fx->spring.velocity + omega * x);
    const float f = 1 / (1 + k + 0.5f * k * k + k * k * k / 6);
    fx->spring.value = fx->spring.target + f * (x + s);
    // Uses s, which was worked out from the old velocity; changing the velocity before s is
    // computed would give a different motion.
    fx->spring.velocity = f * (fx->spring.velocity - omega * s);
    // Fades in over the first tenth, holds, and fades out over the last. At t = 0.95 a is 0.5,
    // which makes the alpha floor(108.375) = 108; the peak is 216.
    float a = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1 : 1 - (t - 0.9f) / 0.1f;
    a = std::clamp(a, 0.0f, 1.0f);
    if (fx->model) {
        GrModelSetColor(fx->model, uint32_t(std::floor(255 * 0.85f * a)) << 24 | 0xFF8019);
        Vec2 size = {0, 0};
        FrameGetGeometry(fx->frame, nullptr, &size, nullptr, nullptr);
        // Bit 4 stands for layer 4, the one the model is put on when content is built. The corner
        // must come from the same rectangle that layer uses, so the two layer numbers have to
        // agree.
        const Rect screen = (FRAME_LAYERS_CLIENT_RECT & (1u << 4)) ? FrameGetClientScreenRect(fx->frame)
                                                                   : FrameGetFrameRect(fx->frame);
        // A scale must stay above zero; a large step could carry the spring past its floor.
        const float value = std::max(fx->spring.value, 0.0001f);
        // The groups turn opposite ways, the first by 0.9 and the second by 1.5 half turns over
        // the burst. The second is also 1.65 times as large, which draws them apart.
        QuestEffectPlaceGroup(fx, 0, {screen.x0, screen.y0}, size, fx->scale * value,
                              -0.9f * 3.14159265f * t);
        QuestEffectPlaceGroup(fx, 1, {screen.x0, screen.y0}, size, fx->scale * value * 1.65f,
                              1.5f * 3.14159265f * t);
    }
    // Kept last because destroying the frame leads to the destroy handler, which frees fx. By now
    // the alpha has reached zero, so nothing visible is cut off.
    if (fx->elapsed > 1)
        FrameDestroy(fx->frame);
}

}  // namespace

// Message handler of the burst frame. Its QuestEffect is made on create, kept in the frame's own
// parameter slot and freed on destroy; other messages find it there.
uint32_t CompassQuestEffectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    QuestEffect* fx = hdr.param ? static_cast<QuestEffect*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            if (fx)
                AssertFailed("!obj", __FILE__, __LINE__);
            fx = new (MemAlloc(sizeof(QuestEffect), 0, __FILE__, __LINE__)) QuestEffect{};
            // The create data holds the create parameter's address.
            const auto* param = data ? *static_cast<const float* const*>(data) : nullptr;
            // A missing, non-finite or non-positive size falls back to the default, since the
            // scale has to stay above zero.
            fx->scale = param && std::isfinite(*param) && *param > 0 ? *param : TARGET_BURST_SIZE;
            fx->frame = hdr.frameId;
            fx->spring = {0.5f, 0.0001f, 0, 0};
            fx->model = QuestEffectModel();
            *hdr.param = fx;
            // Asks for the prepare message, which carries the time step and drives the whole
            // animation, including its end.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_PREPARE);
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            return 0;
        }
        case FRAME_MSG_BUILD_CONTENT:
            // If the model could not be built the layer stays empty, but the burst still runs its
            // time and removes itself.
            if (fx && fx->model)
                FrameSetLayerModels(hdr.frameId, 1, &fx->model, 4);
            return 0;
        case FRAME_MSG_DESTROY:
            // The model is closed before the memory that holds its handle is freed. The slot is
            // then cleared, so a later message sees null and not freed memory.
            if (fx) {
                if (fx->model)
                    FrameGetModelOps().close(fx->model);
                MemFree(fx);
                *hdr.param = nullptr;
            }
            return 0;
        case FRAME_MSG_PREPARE:
            if (fx && data)
                QuestEffectPrepare(fx, *static_cast<const float*>(data));
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// The instance is looked up together with its handler. Without an instance the result is null, and
// it is also null when the burst's model could not be built.
HGrModel CompassQuestEffectGetModel(HFrame burst) {
    const auto* fx = static_cast<const QuestEffect*>(FrameGetClassInstance(burst, CompassQuestEffectProc));
    return fx ? fx->model : nullptr;
}
