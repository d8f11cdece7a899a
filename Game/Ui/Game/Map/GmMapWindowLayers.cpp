// The map window's layers: the world picture or the map's own picture, the party's command flags,
// the character's map markers and the observer's agent dots.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Map/GmMapAgentDots.h"
#include "Game/Ui/Game/Map/GmMapData.h"
#include "Game/Ui/Game/Map/GmMapMissionImage.h"
#include "Game/Ui/Game/Map/GmMapView.h"
#include "Game/Ui/Game/Map/GmMapViewMath.h"
#include "Game/Ui/Game/Map/GmMapWindowInt.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

using namespace GmMapWindowDetail;

namespace {

// Both the marker pages and the images blitted onto them are created with these same texture
// flags.
constexpr uint32_t WIN_MARKER_TEXTURE_FLAGS = 0x70;
constexpr uint32_t WIN_MARKER_OP = 7;
constexpr uint32_t WIN_MARKER_ARG = 0x42;
constexpr uint32_t WIN_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t WIN_RENDER_GROUP = 6;
// The distance is 5000 in game units; dividing by GM_MAP_PIXEL_UNITS turns it into map pixels, the
// unit of the follow point it is added to.
constexpr float WIN_AROUND_PLAYER = 5000.0f / GM_MAP_PIXEL_UNITS;

float WinZoom(const CMapCamera* c) {
    return c->GetZoom();
}

// Builds the matrix on a pushed copy of the world stack and pops it again, so the caller's world
// transform is left as it was. The translation comes before the scale, so the scale shrinks the
// model about its own origin and does not move the point: a corner at x = -16 placed at x = 100
// with scale 0.5 lands at 92.
void WinPlaceScaled(HGrModel model, const Vec2& at, float scale) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const Vec3 t = {at.x, at.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &t);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Works with whatever view and projection are in force, so the Render methods call the camera's
// ApplyTransforms first.
void WinRenderModels(uint32_t count, HGrModel* models) {
    GrModelSetFrustum(count, models);
    GrDeviceRender(nullptr, count, models, 0);
}

// ---- World picture ----
class CMapLayerWorld : public CMapLayer {
public:
    // Everything that stays fixed for the life of the layer is set here from the camera's
    // rectangles; what moves with the camera is handed over in Update.
    explicit CMapLayerWorld(CMapCamera* camera) : CMapLayer(camera), m_view(camera->world, 0) {
        m_view.SetMapRect(camera->mapRect);
        m_view.SetWorldRect({float(camera->bounds[0]), float(camera->bounds[1]), float(camera->bounds[2]),
                             float(camera->bounds[3])});
        const ConstMission* row = nullptr;
        // An id outside the table leaves row null, and the trail is then decided with flags of 0.
        const uint32_t mapId = GmMapWorldGetState().currentMapId();
        if (mapId < MISSIONS)
            row = GmMapGetState().mission(mapId);
        m_view.SetTrail(GmMapTrailAllowed(GmMapGetState().mapKind(), row ? row->flags : 0));
        m_view.SetAmount(1.0f);
        m_view.SetTransparency(1.0f);
        uint32_t quest = 0, questMap = MISSIONS;
        Vec2 pos = {INFINITY, INFINITY};
        // The quest messages report changes only, so a quest that was already active when the
        // layer is made has to be fetched here or it would have no marker.
        if (GmMapWorldGetState().activeQuest(&quest, &pos, &questMap))
            SetQuest(quest, pos);
    }
    GmMapLayerKind Kind() const override { return GM_MAP_LAYER_WORLD; }

    void Update(float elapsed) override {
        Vec2 size, c;
        m_camera->Visible(&size, &c);
        // The rectangle is centred on the view and stays in map pixels with y downward; nothing is
        // negated here, unlike in the mission image layer. A centre of (100, 100) and a size of 40
        // x 20 give (80, 90) to (120, 110).
        const Rect r = {c.x - size.x / 2, c.y - size.y / 2, c.x + size.x / 2, c.y + size.y / 2};
        m_view.SetVisibleRect(r);
        m_view.SetViewRect(r);
        // The follow point is read as last stored in the camera; this layer does not ask for it to
        // be found again.
        m_view.SetPlayerPoint(m_camera->followPoint);
        m_view.Update(elapsed);
    }
    void OnGameMessage(uint32_t id, const void* data) override {
        const auto* words = static_cast<const uint32_t*>(data);
        switch (id) {
            case UI_MSG_MAP_EXPLORED: {
                // Only a square around the follow point is refreshed, reaching WIN_AROUND_PLAYER
                // to each side, not the whole picture.
                const Vec2 p = m_camera->followPoint;
                m_view.RefreshExplored({p.x - WIN_AROUND_PLAYER, p.y - WIN_AROUND_PLAYER,
                                        p.x + WIN_AROUND_PLAYER, p.y + WIN_AROUND_PLAYER});
                break;
            }
            case UI_MSG_GUILD_LISTING_DONE:
                m_view.RebuildFrontier();
                break;
            case UI_MSG_CHALLENGE_CHANGED:
            case UI_MSG_CHALLENGE_ACTIVE:
            case UI_MSG_CHALLENGE_TRACKED:
            case UI_MSG_CHALLENGE_MARKER: {
                // The quest id and position are read from the payload, so a message without one is
                // dropped.
                if (!words)
                    break;
                uint32_t active = 0, activeMap = MISSIONS;
                Vec2 activePos;
                // While some quest is active, news about another one must not take over the
                // marker. With no active quest, the quest named in the message is accepted.
                if (GmMapWorldGetState().activeQuest(&active, &activePos, &activeMap) && active != words[0])
                    break;
                // The two words after the id hold the bits of floats; memcpy reads them without
                // converting the integers and without breaking the aliasing rules.
                float pos[2];
                memcpy(pos, words + 1, sizeof(pos));
                SetQuest(words[0], {pos[0], pos[1]});
                break;
            }
            case UI_MSG_CHALLENGE_REMOVED:
                // The removal of a quest other than the marked one leaves the marker alone.
                if (words && words[0] == m_questId)
                    m_view.ClearQuestMarker();
                break;
            case UI_MSG_CHALLENGE_CLEARED:
                m_view.ClearQuestMarker();
                break;
            default:
                break;
        }
    }
    void Render() override { m_view.Render(); }
    void RenderOverlay() override { m_view.RenderMarker(); }

private:
    // Takes a position in game units. One that is not finite is not converted: the view then gets
    // an infinite spot, but the id is still recorded, so a later removal message for this quest
    // matches.
    void SetQuest(uint32_t quest, Vec2 p) {
        Vec2 spot = {INFINITY, INFINITY};
        if (std::isfinite(p.x) && std::isfinite(p.y))
            spot = m_camera->GameToMap(p);
        m_questId = quest;
        m_view.SetQuestMarker(int32_t(quest), {INFINITY, INFINITY}, spot);
    }

    GmMapView m_view;
    // The quest last handed to the view, compared with the id in a removal message.
    uint32_t m_questId = 0;
};

// ---- The map's own picture ----
class CMapLayerMissionImage : public CMapLayer {
public:
    // Build must come first, as it makes the picture; Update(0) then makes the first edge fade,
    // since a view of any real size does not fit in the empty m_covered.
    explicit CMapLayerMissionImage(CMapCamera* camera) : CMapLayer(camera) {
        Build();
        Update(0);
    }
    ~CMapLayerMissionImage() override {
        WinClose(m_picture);
        WinClose(m_edgeFade);
    }
    GmMapLayerKind Kind() const override { return GM_MAP_LAYER_MISSION_IMAGE; }
    // The edge fade covers what the view shows beyond the map's bounds; it is made again only when
    // the view leaves the rectangle it last covered.
    void Update(float) override {
        Vec2 size, c;
        m_camera->Visible(&size, &c);
        // The centre's y is negated because the models are drawn with y upward: a centre y of 100
        // and a height of 40 give y from -120 to -80.
        const Rect r = {c.x - size.x / 2, -c.y - size.y / 2, c.x + size.x / 2, -c.y + size.y / 2};
        const Rect& k = m_covered;
        // A view that shrinks or moves inside the covered rectangle needs no new geometry. As soon
        // as one side passes it, the covered rectangle becomes the present view; it is replaced,
        // not enlarged to hold both.
        if (r.x0 >= k.x0 && r.y0 >= k.y0 && r.x1 <= k.x1 && r.y1 <= k.y1)
            return;
        m_covered = r;
        BuildEdgeFade();
    }
    void Render() override {
        // Without a picture the edge fade is not drawn either, even though Update may have built
        // one.
        if (!m_picture)
            return;
        m_camera->ApplyTransforms();
        // The picture has to come first, since the fade lies over its edges; a missing fade just
        // shortens the count to 1.
        HGrModel models[2] = {m_picture, m_edgeFade};
        WinRenderModels(m_edgeFade ? 2 : 1, models);
    }
    void Inspect(GmMapWindowInfo* info) const override {
        info->pictureShown = m_picture != nullptr;
        info->pictureTiles = m_tiles;
        info->edgeFadeBuilds = m_edgeFadeBuilds;
    }

private:
    // A frame from the covered rectangle to the bounds, opaque, and a band fading inward 32 pixels.
    void BuildEdgeFade() {
        // Counts the attempts, including those that end without a model.
        ++m_edgeFadeBuilds;
        // The old model is dropped and the handle cleared before anything can fail, so a failed
        // build leaves no fade instead of a closed handle.
        WinClose(m_edgeFade);
        m_edgeFade = nullptr;
        const uint32_t* b = m_camera->bounds;
        // Negating y swaps top and bottom, so bounds[3] gives the lower edge. Bounds of (0, 0,
        // 512, 256) become x 0 to 512 and y -256 to 0, and the band below then runs from (32,
        // -224) to (480, -32).
        const Rect out = {float(b[0]), -float(b[3]), float(b[2]), -float(b[1])};
        constexpr float WIDTH = 32;
        const Rect band = {out.x0 + WIDTH, out.y0 + WIDTH, out.x1 - WIDTH, out.y1 - WIDTH};
        uint8_t ramp[GM_MAP_EDGE_RAMP * GM_MAP_EDGE_RAMP];
        GmMapEdgeFadeRamp(ramp);
        uint8_t* levels[1] = {ramp};
        HGrTexture texture =
            GrTextureCreate(levels, GR_FORMAT_L_8, {GM_MAP_EDGE_RAMP, GM_MAP_EDGE_RAMP}, 1, 0);
        // Both values lie half a texel in from an end of the ramp, on the centre of the first and
        // the last row, so that sampling does not reach past the edge of the texture.
        const float opaque = 0.5f / GM_MAP_EDGE_RAMP, clear = 1.0f - opaque;
        // Four rings of four corners: vertices 0 to 3 on the covered rectangle, 4 to 7 and 8 to 11
        // both on the bounds, 12 to 15 on the band's inner edge. If the view lies inside the
        // bounds, the frame between the first two rings falls outside the view, so it hides
        // nothing until the view leaves m_covered and the frame is made again.
        const Rect* sets[4] = {&m_covered, &out, &out, &band};
        float v[16][5];
        for (uint32_t set = 0; set < 4; ++set) {
            const Rect& r = *sets[set];
            // Every ring lists its corners in the same turning order, which is what lets the index
            // loop join corner k of one ring to corner k of the next.
            const float p[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
            for (uint32_t k = 0; k < 4; ++k) {
                float* q = v[set * 4 + k];
                // Only the inner ring takes the clear end of the ramp; the other three are opaque,
                // so the fade happens wholly between rings 2 and 3. The u coordinate stays in the
                // middle, as the ramp is used along v alone.
                q[0] = p[k][0], q[1] = p[k][1], q[2] = 0, q[3] = 0.5f, q[4] = set == 3 ? clear : opaque;
            }
        }
        // Four sides, two quads a side and six indices a quad make 48.
        uint16_t index[48];
        uint32_t n = 0;
        for (uint16_t k = 0; k < 4; ++k) {
            // The last side wraps to the first corner: k = 3 gives k1 = 0.
            const uint16_t k1 = uint16_t((k + 1) % 4);
            // For k = 0 the frame's quad is (0, 1, 5) and (0, 5, 4), and the band's quad is (8, 9,
            // 13) and (8, 13, 12).
            const uint16_t quads[12] = {k,
                                        k1,
                                        uint16_t(4 + k1),
                                        k,
                                        uint16_t(4 + k1),
                                        uint16_t(4 + k),
                                        uint16_t(8 + k),
                                        uint16_t(8 + k1),
                                        uint16_t(12 + k1),
                                        uint16_t(8 + k),
                                        uint16_t(12 + k1),
                                        uint16_t(12 + k)};
            memcpy(index + n, quads, sizeof(quads));
            n += 12;
        }
        const HGrGeoset geoset =
            GrGeosetCreate(16, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), &v[0][0], n, index, 0);
        const uint32_t op = 15, arg = 0x9A;
        const HGrMaterial material =
            texture ? GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, WIN_MATERIAL_FLAGS, 15)
                    : nullptr;
        // The local handles are closed whether or not the next step worked; the model is the one
        // thing the layer keeps.
        if (texture)
            GrTextureClose(texture);
        if (geoset && material) {
            m_edgeFade = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            if (m_edgeFade)
                WinSetIdentity(m_edgeFade);
        }
        WinClose(geoset);
        WinClose(material);
    }

    // Loads the picture, cuts it into square tiles and makes one model with a geoset and a
    // material for each tile. Every early return leaves m_picture null, which Render takes as
    // nothing to draw.
    void Build() {
        const uint32_t mapId = GmMapWorldGetState().currentMapId();
        const ConstMission* row = mapId < MISSIONS ? GmMapGetState().mission(mapId) : nullptr;
        if (!row || !row->fileId)
            return;
        char16_t path[3];
        MakeArchiveFilePath(row->fileId, path);
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {0, 0};
        // The archive is asked first, so the load is tried only for a file that is there; bits
        // belongs to this method only after the load has succeeded.
        if (!ArchiveFileExistsPath(nullptr, path) ||
            !GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels))
            return;
        // The cutting copies whole compressed blocks and does not decode them, so it cannot work
        // on another format or on an empty image.
        if (format != GR_FORMAT_DXT1 || !bits || !dims.x || !dims.y) {
            LogMsg(1, "GmMapWindow: the map's picture %u is not DXT1; no picture", row->fileId);
            GrImageFree(bits);
            return;
        }
        const uint32_t cols = (dims.x + GM_MAP_MISSION_TILE - 1) / GM_MAP_MISSION_TILE;
        const uint32_t rows = (dims.y + GM_MAP_MISSION_TILE - 1) / GM_MAP_MISSION_TILE;
        // DXT1 stores blocks of 4 x 4 pixels, so each side is rounded up to whole blocks: 1026 x
        // 512 pixels make 257 x 128 = 32896 blocks.
        const size_t bytes = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4) * GM_MAP_DXT1_BLOCK_BYTES;
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        const float t = float(GM_MAP_MISSION_TILE);
        // Called with a tile's column, row and blocks. A return inside it gives up that one tile
        // and leaves a gap in the picture; the others are still made.
        GmMapCutDxt1Tiles(bits[0], bytes, dims.x, dims.y, [&](uint32_t c, uint32_t r, const uint8_t* blocks) {
            uint8_t** tile =
                GrImageAlloc(GR_FORMAT_DXT1, {GM_MAP_MISSION_TILE, GM_MAP_MISSION_TILE}, 1, nullptr);
            if (!tile)
                return;
            memcpy(tile[0], blocks, GM_MAP_MISSION_TILE_BYTES);
            HGrTexture texture =
                GrTextureCreate(tile, GR_FORMAT_DXT1, {GM_MAP_MISSION_TILE, GM_MAP_MISSION_TILE}, 1, 32);
            // The image was needed only to create the texture and is freed before the result is
            // tested, so both outcomes release it.
            GrImageFree(tile);
            if (!texture)
                return;
            const uint32_t op = 7, arg = 410;
            const HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, WIN_MATERIAL_FLAGS, 0);
            GrTextureClose(texture);
            // Rows go down the picture while y goes up, so row 0 starts at y = 0 and row 1 one
            // tile's height below it, at -t.
            const float x0 = float(c) * t, y1 = -float(r) * t;
            float v[4][5] = {
                {x0, y1, 0, 0, 0}, {x0 + t, y1, 0, 1, 0}, {x0, y1 - t, 0, 0, 1}, {x0 + t, y1 - t, 0, 1, 1}};
            // The corners are ordered top left, top right, bottom left, bottom right; the two
            // triangles share the diagonal from top right to bottom left.
            uint16_t index[6] = {0, 1, 2, 2, 1, 3};
            const HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, index, 0);
            // One of the two may exist without the other, and neither has reached the vectors yet,
            // so both are closed here.
            if (!material || !geoset) {
                WinClose(material);
                WinClose(geoset);
                return;
            }
            // The two vectors grow together, so entry n of each belongs to the same tile when the
            // model is made.
            geosets.push_back(geoset);
            materials.push_back(material);
        });
        // Must wait until the cutting is done, because the tiles are taken out of bits[0].
        GrImageFree(bits);
        (void)cols, (void)rows;
        // Counts the tiles whose geoset and material were both made; it does not tell whether the
        // model was, which Inspect reports apart.
        m_tiles = uint32_t(geosets.size());
        if (!geosets.empty()) {
            m_picture =
                GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
            if (m_picture)
                WinSetIdentity(m_picture);
        }
        for (HGrGeoset g : geosets)
            WinClose(g);
        for (HGrMaterial m : materials)
            WinClose(m);
    }

    HGrModel m_picture = nullptr;
    uint32_t m_tiles = 0;
    HGrModel m_edgeFade = nullptr;
    // The view for which the edge fade was last built, in drawing coordinates with y upward.
    Rect m_covered = {0, 0, 0, 0};
    uint32_t m_edgeFadeBuilds = 0;
};

// ---- Marker visibility shared by the markers and the flags ----
GmMapMarkerLayout::View WinMarkerView(const CMapCamera* camera) {
    // Gathered anew at each call, so a caller always works with the present state of exploration;
    // the result is not kept between updates.
    GmMapMarkerLayout::View view;
    std::copy(camera->mapRect, camera->mapRect + 4, view.mapRect);
    view.explored = GmMapViewExplored();
    view.usesMissionImage = GmMapUsesMissionImage();
    return view;
}

// ---- Party flags ----
class CMapLayerFlags : public CMapLayer {
public:
    // Model 0 is the party's flag and models 1 to 3 are those of the first three heroes. Without
    // the material or a geoset a model stays null; its point is still recorded, but nothing is
    // drawn for it.
    explicit CMapLayerFlags(CMapCamera* camera) : CMapLayer(camera) {
        m_material = WinImageMaterial(GM_MAP_WINDOW_FLAGS_FILE, 32, 7, 0x42, WIN_MATERIAL_FLAGS, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            const HGrGeoset geoset = IconGeoset(i, false);
            m_models[i] =
                geoset && m_material ? GrModelCreate(1, &geoset, &m_material, nullptr, nullptr) : nullptr;
            WinClose(geoset);
            if (m_models[i])
                GrModelSetRenderGroup(m_models[i], WIN_RENDER_GROUP);
        }
        const GmMapWindowState& s = GmMapWindowGetState();
        // Flags planted before the layer existed send no new message, so the present ones are read
        // here.
        Set(0, s.partyFlag());
        AgentId agents[3];
        Vec2 flags[3];
        const uint32_t count = s.heroes(agents, flags, 3);
        // Slots beyond the number of heroes get an infinite point, which hides their models.
        for (uint32_t i = 0; i < 3; ++i)
            Set(i + 1, i < count ? flags[i] : Vec2{INFINITY, INFINITY});
    }
    ~CMapLayerFlags() override {
        for (HGrModel m : m_models)
            WinClose(m);
        WinClose(m_material);
    }
    GmMapLayerKind Kind() const override { return GM_MAP_LAYER_FLAGS; }
    void OnGameMessage(uint32_t id, const void* data) override {
        // The payload is an array of words with coordinates stored as float bits: two for the
        // party's target, and for a hero the agent id followed by two.
        const auto* words = static_cast<const uint32_t*>(data);
        if (!words)
            return;
        if (id == UI_MSG_PARTY_TARGET) {
            Set(0, {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1])});
        } else if (id == UI_MSG_HERO_MOVE_TO_POINT) {
            AgentId agents[16];
            Vec2 flags[16];
            const uint32_t count = GmMapWindowGetState().heroes(agents, flags, 16);
            // A flag of a hero past the third, or of an agent that is no hero, is not shown.
            for (uint32_t i = 0; i < count; ++i)
                if (agents[i] == words[0]) {
                    if (i < 3)
                        Set(i + 1, {std::bit_cast<float>(words[1]), std::bit_cast<float>(words[2])});
                    return;
                }
        }
    }
    // The scale of a placed model holds the zoom it was placed at, so each flag must be placed
    // again.
    void OnZoomChanged() override {
        for (uint32_t i = 0; i < 4; ++i)
            Place(i);
    }
    void Render() override {
        m_camera->ApplyTransforms();
        HGrModel models[4];
        uint32_t n = 0;
        // Null models are squeezed out to give the renderer a gapless array. Flags that are down
        // are still passed on and rely on the visibility set in Set.
        for (HGrModel m : m_models)
            if (m)
                models[n++] = m;
        if (n)
            WinRenderModels(n, models);
    }
    void Inspect(GmMapWindowInfo* info) const override {
        for (uint32_t i = 0; i < 4; ++i) {
            info->flags[i] = m_points[i];
            info->flagNear[i] = m_near[i];
        }
    }

private:
    // Makes a 32 x 32 quad centred on the origin. The image holds four icons across and two rows,
    // the lower one for a flag near a marker: i = 2 with near set takes u 0.5 to 0.75 and v 0.5 to
    // 1.
    static HGrGeoset IconGeoset(uint32_t i, bool near) {
        const float u0 = float(i) * 0.25f, u1 = u0 + 0.25f, v0 = near ? 0.5f : 0.0f, v1 = v0 + 0.5f;
        WinColorVertex v[4] = {{-16, 16, 0, 0xFFFFFFFF, u0, v0},
                               {16, 16, 0, 0xFFFFFFFF, u1, v0},
                               {-16, -16, 0, 0xFFFFFFFF, u0, v1},
                               {16, -16, 0, 0xFFFFFFFF, u1, v1}};
        uint16_t index[6] = {0, 1, 2, 2, 1, 3};
        return GrGeosetCreate(4, WIN_COLOR_FVF, v, 6, index, 0);
    }
    // Collects the markers that count and lets GmMapFlagNearMarker compare them with p. A marker
    // counts if bit 0 of value2 is set, if the map uses its own picture, or if its block is
    // explored. The explored test needs map pixels, while the comparison is made in game units, so
    // each position is used in both forms.
    bool NearMarker(const Vec2& p) const {
        const GmMapMarkerLayout::View view = WinMarkerView(m_camera);
        std::vector<Vec2> markers;
        uint32_t index = 0;
        CharMarkerInfo info{};
        while (GmMapMarkerGetSource().enumerate(&index, &info)) {
            const Vec2 pixel = m_camera->GameToMap({info.x, info.y});
            if ((info.value2 & 1) || view.usesMissionImage || GmMapIsBlockExplored(view.explored, pixel))
                markers.push_back({info.x, info.y});
        }
        return GmMapFlagNearMarker(p, markers);
    }
    // Records the point and its nearness even when there is no model, so Inspect can report them.
    // With a model it then sets visibility, chooses the icon and places it, in that order.
    void Set(uint32_t i, const Vec2& p) {
        m_points[i] = p;
        // (+inf, +inf) takes the flag down; a point with one infinite coordinate is no point.
        const bool placed = std::isfinite(p.x) && std::isfinite(p.y);
        // Nearness is tested only for a placed flag, so an infinite point never reaches the
        // distance test.
        m_near[i] = placed && NearMarker(p);
        if (!m_models[i])
            return;
        GrModelSetVisible(m_models[i], placed ? 1 : 0);
        if (!placed)
            return;
        const HGrGeoset geoset = IconGeoset(i, m_near[i]);
        // If the new geoset cannot be made the model keeps its earlier icon and is still moved.
        if (geoset) {
            GrModelSetGeosets(m_models[i], 1, &geoset);
            WinClose(geoset);
        }
        Place(i);
    }
    // Scaling by the inverse of the zoom keeps the icon's size on screen: at zoom 2 the 32-wide
    // quad covers 16 map pixels. A flag that is down has no finite point and is skipped.
    void Place(uint32_t i) {
        if (!m_models[i] || !std::isfinite(m_points[i].x) || !std::isfinite(m_points[i].y))
            return;
        const Vec2 pixel = m_camera->GameToMap(m_points[i]);
        WinPlaceScaled(m_models[i], {pixel.x, -pixel.y}, 1.0f / WinZoom(m_camera));
    }

    HGrMaterial m_material = nullptr;
    HGrModel m_models[4] = {nullptr, nullptr, nullptr, nullptr};
    // Game units, in the order of m_models; infinite means that the flag is down. They are kept so
    // that a zoom change can place the flags again without a message.
    Vec2 m_points[4] = {
        {INFINITY, INFINITY}, {INFINITY, INFINITY}, {INFINITY, INFINITY}, {INFINITY, INFINITY}};
    // Worked out when Set runs and left unchanged by zooming.
    bool m_near[4] = {false, false, false, false};
};

// ---- Markers ----
class CMapLayerMarkers : public CMapLayer {
public:
    // The highlight is a unit square, so the scale given when it is placed is also its size in map
    // pixels. If its material is missing the layer works on without it.
    explicit CMapLayerMarkers(CMapCamera* camera) : CMapLayer(camera) {
        const HGrMaterial material =
            WinImageMaterial(GM_MAP_WINDOW_HIGHLIGHT_FILE, 32, 4, 0, WIN_MATERIAL_FLAGS, 0);
        if (material) {
            m_highlight = GrModelCreateRect({-0.5f, -0.5f, 0.5f, 0.5f}, 0, 1, material);
            WinClose(material);
            if (m_highlight)
                GrModelSetRenderGroup(m_highlight, WIN_RENDER_GROUP);
        }
        AddAll();
        // The layer has no frame of its own, so it asks for marker changes on the window's frame.
        FrameRegisterMsg(camera->frame, UI_MSG_MARKER_CHANGED);
    }
    ~CMapLayerMarkers() override {
        WinClose(m_highlight);
        WinClose(m_model);
        for (Page& page : m_pages) {
            WinClose(page.geoset);
            WinClose(page.material);
            if (page.texture)
                GrTextureClose(page.texture);
        }
    }
    GmMapLayerKind Kind() const override { return GM_MAP_LAYER_MARKERS; }

    // Lets the layout lay out its pages for the present zoom and view, then carries the result
    // over to the graphics objects. If only vertices changed, the new geosets are put into the
    // existing model; if the set of parts may have changed, the model is made anew.
    void Update(float) override {
        const GmMapMarkerLayout::View view = WinMarkerView(m_camera);
        // Noted before the layout's Update, which may make pages valid again; afterwards one could
        // not tell which pages were redone.
        std::vector<bool> stale(m_layout.PageCount());
        for (uint32_t i = 0; i < m_layout.PageCount(); ++i)
            stale[i] = !m_layout.Page(i).geosetValid;
        // The layout's Update stands first so that it runs every time; behind a true m_modelDirty
        // the || would skip it.
        const bool dirty = m_layout.Update(WinZoom(m_camera), view) || m_modelDirty;
        for (uint32_t i = m_layout.PageCount(); i-- > 0;) {
            const GmMapMarkerPage& page = m_layout.Page(i);
            // Only a page that was invalid before and is valid now has new vertices to upload.
            if (!stale[i] || !page.geosetValid)
                continue;
            WinClose(m_pages[i].geoset);
            m_pages[i].geoset =
                GrGeosetCreate(uint32_t(page.vertices.size()), WIN_COLOR_FVF,
                               const_cast<GmMapMarkerVertex*>(page.vertices.data()),
                               uint32_t(page.indices.size()), const_cast<uint16_t*>(page.indices.data()), 0);
            // With dirty set the swap would be wasted, since RebuildModel takes up all the pages'
            // geosets below.
            if (m_model && !dirty)
                GrModelSetSubmodelGeoset(m_model, i, m_pages[i].geoset);
        }
        if (dirty)
            RebuildModel();
        PlaceHighlight(view);
    }
    // A click on a marker is consumed in any case, but only an observer's click goes on to
    // observeMarker.
    bool OnMouseDown(const FrameMouseMsg& m) override {
        const uint32_t id = Pick(m);
        if (!id)
            return false;
        if (GmMapGetState().observer())
            GmMapWindowGetState().observeMarker(id);
        return true;
    }
    void OnMouseMove(const FrameMouseMsg& m) override {
        const uint32_t id = Pick(m);
        // Nothing to do while the pointer stays on the same marker, or stays off all of them.
        if (id == m_lastTip)
            return;
        CharMarkerInfo info{};
        if (id && GmMapMarkerGetSource().get(id, &info) && info.name) {
            m_lastTip = id;
            WinSetTooltip(m_camera->frame, info.name, m, m_camera->frameSize);
        } else if (m_lastTip) {
            // Reached when the pointer leaves a marker, and also when it goes to one without a
            // name; the old tooltip is cleared once, as m_lastTip is then 0.
            m_lastTip = 0;
            FrameClearTooltip(m_camera->frame);
        }
    }
    void OnGameMessage(uint32_t id, const void* data) override {
        // Exploring can change what the layout does with any marker, so all of them are added or
        // updated again.
        if (id == UI_MSG_MAP_EXPLORED)
            AddAll();
        else if (id == UI_MSG_MARKER_CHANGED)
            Add(uint32_t(reinterpret_cast<uintptr_t>(data)));  // the id is the payload itself
    }
    void OnZoomChanged() override { m_layout.OnZoomChanged(); }
    void Render() override {
        if (!m_model && !m_highlightShown)
            return;
        m_camera->ApplyTransforms();
        // Drawn before the markers, so that it lies beneath their icons.
        if (m_highlightShown && m_highlight)
            WinRenderModels(1, &m_highlight);
        if (m_model)
            WinRenderModels(1, &m_model);
    }
    void Inspect(GmMapWindowInfo* info) const override {
        info->markerPages = m_layout.PageCount();
        info->markerModelParts = m_model ? m_modelParts : 0;
        info->highlightShown = m_highlightShown;
    }

private:
    // The graphics side of one layout page, with the same index in m_pages as in the layout. The
    // markers of a page share its one texture, each in its own slot.
    struct Page {
        HGrGeoset geoset = nullptr;
        HGrMaterial material = nullptr;
        HGrTexture texture = nullptr;
    };

    // Gives the id of the marker under the pointer, or 0 for none. The pointer is turned into map
    // pixels first, the space in which the layout is asked.
    uint32_t Pick(const FrameMouseMsg& m) const {
        return m_layout.Pick(m_camera->ScreenToMap({m.x, m.y}), WinZoom(m_camera), WinMarkerView(m_camera));
    }
    void AddAll() {
        uint32_t index = 0;
        CharMarkerInfo info{};
        while (GmMapMarkerGetSource().enumerate(&index, &info))
            Add(info.markerId);
    }
    // Registers the marker with the layout, then makes pages until there are as many as the layout
    // has; this must come before CopyImage, which indexes m_pages by slot. A negative slot has no
    // image to copy.
    void Add(uint32_t id) {
        const int32_t slot = m_layout.AddOrUpdate(id, WinMarkerView(m_camera));
        while (m_pages.size() < m_layout.PageCount()) {
            Page page;
            page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {MARKER_PAGE_SIZE, MARKER_PAGE_SIZE}, 0,
                                                WIN_MARKER_TEXTURE_FLAGS);
            if (page.texture)
                page.material = GrMaterialCreate(1, &page.texture, &WIN_MARKER_OP, &WIN_MARKER_ARG, nullptr,
                                                 nullptr, WIN_MATERIAL_FLAGS, 0);
            // Pushed even if its texture or material failed, because the indices must stay in step
            // with the layout's pages.
            m_pages.push_back(page);
            m_modelDirty = true;
        }
        if (slot >= 0)
            CopyImage(id, uint32_t(slot));
    }
    // Only the slot's 32 x 32 cell of the image is copied, so a larger file paints no other slot.
    void CopyImage(uint32_t id, uint32_t slot) {
        CharMarkerInfo info{};
        if (!GmMapMarkerGetSource().get(id, &info) || !info.value3)
            return;
        // Slots are numbered across all pages, so the division gives the page; SlotOrigin below is
        // given the undivided number.
        Page& page = m_pages[slot / MARKER_PAGE_IMAGE_COUNT];
        if (!page.texture)
            return;
        char16_t path[3];
        MakeArchiveFilePath(info.value3, path);
        if (!ArchiveFileExistsPath(nullptr, path))
            return;
        HGrTexture image = GrTextureCreateFromFile(path, WIN_MARKER_TEXTURE_FLAGS);
        if (!image)
            return;
        // A value1 of 0 means no colour adjustment. The tint goes onto the freshly loaded image
        // before the copy, so the other slots of the page are not touched.
        if (info.value1) {
            const ConstColor* c = ConstColorGetInfo(info.value1);
            GrTextureAdjustColor(image, c->f0, c->f1, c->f2, c->f3, c->f4);
        }
        uint32_t x, y;
        GmMapMarkerLayout::SlotOrigin(slot, &x, &y);
        GrTextureBlt(page.texture, {int32_t(x), int32_t(y)}, image,
                     {0, 0, MARKER_IMAGE_SIZE, MARKER_IMAGE_SIZE}, 0, 0);
        GrTextureClose(image);
    }
    void RebuildModel() {
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        for (const Page& page : m_pages) {
            // A page without its geoset or material (no art) waits for the next rebuild.
            if (!page.geoset || !page.material)
                return;
            geosets.push_back(page.geoset);
            materials.push_back(page.material);
        }
        // Past this point every page has its parts. An early return above leaves the old model in
        // use and m_modelDirty as it was, so a pending rebuild is tried again at the next Update.
        WinClose(m_model);
        m_model = nullptr;
        m_modelParts = 0;
        m_modelDirty = false;
        if (geosets.empty())
            return;
        m_model = GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(), nullptr, nullptr);
        if (m_model) {
            WinSetIdentity(m_model);
            GrModelSetRenderGroup(m_model, WIN_RENDER_GROUP);
            m_modelParts = uint32_t(geosets.size());
        }
    }
    void PlaceHighlight(const GmMapMarkerLayout::View& view) {
        Vec2 at;
        float scale;
        // The place and scale are used only when Highlight says yes. The point goes to the model
        // as it is returned, without the change of sign that the flags need.
        m_highlightShown =
            m_layout.Highlight(AvGetViewMarker(), WinZoom(m_camera), view, &at, &scale);
        if (m_highlightShown && m_highlight)
            WinPlaceScaled(m_highlight, at, scale);
    }

    GmMapMarkerLayout m_layout;
    std::vector<Page> m_pages;
    HGrModel m_model = nullptr;
    uint32_t m_modelParts = 0;
    // Set when a page is added, because the model then lacks a part; cleared by a rebuild that
    // gets past its check.
    bool m_modelDirty = false;
    HGrModel m_highlight = nullptr;
    bool m_highlightShown = false;
    // The marker whose tooltip is up, or 0; it spares setting the tooltip again on each mouse
    // move.
    uint32_t m_lastTip = 0;
};

// ---- Observer's agent dots ----
class CMapLayerAgents : public CMapLayer {
public:
    // The dots' model draws straight from the dynaset, which Update refills, so the model is made
    // once and not rebuilt as agents move.
    explicit CMapLayerAgents(CMapCamera* camera) : CMapLayer(camera) {
        m_dynaset = GrDynasetCreate(WIN_COLOR_FVF, 0);
        const HGrMaterial dots =
            WinImageMaterial(GM_MAP_WINDOW_DOT_FILE, 32, 7, 0x1E2, WIN_MATERIAL_FLAGS, 10);
        if (m_dynaset && dots) {
            const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(m_dynaset);
            m_dots = GrModelCreate(1, &geometry, &dots, nullptr, nullptr);
            if (m_dots) {
                WinSetIdentity(m_dots);
                GrModelSetRenderGroup(m_dots, WIN_RENDER_GROUP);
            }
        }
        WinClose(dots);
        const HGrMaterial highlight =
            WinImageMaterial(GM_MAP_WINDOW_DOT_HIGHLIGHT_FILE, 32, 4, 0x99A, WIN_MATERIAL_FLAGS, 11);
        if (highlight) {
            m_highlight = GrModelCreateRect({-0.5f, -0.5f, 0.5f, 0.5f}, 0, 1, highlight);
            WinClose(highlight);
            if (m_highlight)
                GrModelSetRenderGroup(m_highlight, WIN_RENDER_GROUP);
        }
        // Without this the view agent could change and OnGameMessage would not recentre the
        // camera.
        FrameRegisterMsg(camera->frame, UI_MSG_VIEW_AGENT_CHANGED);
    }
    ~CMapLayerAgents() override {
        WinClose(m_highlight);
        WinClose(m_dots);
        WinClose(m_dynaset);
    }
    GmMapLayerKind Kind() const override { return GM_MAP_LAYER_AGENTS; }

    // Collects the agents group by group, builds all their dots for the present zoom, copies them
    // into the dynaset and then places the highlight. Render, Pick and Inspect work from what this
    // leaves in m_built.
    void Update(float) override {
        const GmMapWindowState& s = GmMapWindowGetState();
        const AgentId view = s.viewAgent();
        std::vector<GmMapDotAgent> groups[MAP_LAYER_AGENT_GROUPS];
        TArray<AgentId> ids;
        for (uint32_t g = 0; g < MAP_LAYER_AGENT_GROUPS; ++g) {
            ids.Clear();
            s.enumAgents(kMapLayerAgentGroups[g].mask, &ids);
            for (AgentId id : ids)
                groups[g].push_back({id, m_camera->GameToMap(s.agentPosition(id)), s.agentColor(id)});
        }
        const float z = WinZoom(m_camera);
        GmMapBuildDots(groups, z, &m_built);
        // Starts inside out so that the first dot sets both corners. With no dots the box stays
        // infinite, but the upload below is then skipped.
        Vec3 lo = {INFINITY, INFINITY, 0}, hi = {-INFINITY, -INFINITY, 0};
        m_highlightShown = false;
        for (size_t i = 0; i < m_built.positions.size(); ++i) {
            const Vec2 p = m_built.positions[i];
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), 0};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), 0};
            // The test of view itself keeps an id of 0, meaning no agent, from matching.
            if (m_built.agentIds[i] == view && view) {
                m_highlightShown = true;
                m_highlightAt = p;
                // Each dot has four vertices, so dot i starts at vertex i * 4; its u tells which
                // part of the image the dot uses, and the highlight has to use the matching part.
                m_highlightU = m_built.vertices[i * 4].u;
            }
        }
        // With no dots the buffer keeps its old contents, which are not seen because Render
        // returns on an empty m_built.
        if (m_dynaset && !m_built.vertices.empty()) {
            const uint32_t n = uint32_t(m_built.vertices.size());
            if (void* v = GrDynasetLockVertices(m_dynaset, n)) {
                memcpy(v, m_built.vertices.data(), n * sizeof(GmMapDotVertex));
                GrDynasetUnlockVertices(m_dynaset, lo, hi);
            }
            if (uint16_t* idx = GrDynasetLockIndices(m_dynaset, uint32_t(m_built.indices.size()))) {
                memcpy(idx, m_built.indices.data(), m_built.indices.size() * sizeof(uint16_t));
                GrDynasetUnlockIndices(m_dynaset);
            }
        }
        if (m_highlight) {
            // Render passes the highlight on whether or not it is wanted, so it is hidden through
            // a colour of 0.
            GrModelSetColor(m_highlight, m_highlightShown ? 0xFFFFFF00 : 0);
            if (m_highlightShown) {
                // The model is a unit square, so this is its side in map pixels: 21 at zoom 1 and
                // 10.5 at zoom 2, which stays the same size on screen.
                WinPlaceScaled(m_highlight, m_highlightAt, 3 * 7.0f / z);
                GrTransformPush(GR_TRANSFORM_TEXTURE);
                GrTransformIdentity(GR_TRANSFORM_TEXTURE);
                // Shrinks the texture coordinates to half and shifts them to the dot's column:
                // with m_highlightU at 0.5 the square samples u from 0.5 to 1 and v from 0 to 0.5.
                const Vec3 offset = {m_highlightU, 0, 0}, scale = {0.5f, 0.5f, 1};
                GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
                GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
                GrModelSetTextureTransform(m_highlight, 0);
                GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
            }
        }
    }
    bool OnMouseDown(const FrameMouseMsg& m) override {
        const AgentId id = Pick(m);
        if (!id)
            return false;
        // Set before the broadcast, because the change of view agent that may follow could arrive
        // while the broadcast is still running. It keeps the map from jumping away from a dot the
        // user has just clicked.
        m_suppressRecentre = true;
        const uint32_t words[2] = {(m.flags & 1) ? 3u : 6u, id};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, const_cast<uint32_t*>(words), nullptr);
        return true;
    }
    void OnMouseMove(const FrameMouseMsg& m) override {
        const AgentId id = Pick(m);
        if (id && id != m_tip) {
            // Remembered even if the agent has no name, so the name is not asked for again at each
            // move over the same dot.
            m_tip = id;
            if (const char16_t* name = GmMapWindowGetState().agentName(id))
                WinSetTooltip(m_camera->frame, name, m, m_camera->frameSize);
        } else if (!id && m_tip) {
            m_tip = 0;
            FrameClearTooltip(m_camera->frame);
        }
    }
    void OnGameMessage(uint32_t id, const void*) override {
        if (id != UI_MSG_VIEW_AGENT_CHANGED)
            return;
        // One click holds back one recentring; the next change of view agent moves the camera
        // again.
        if (m_suppressRecentre)
            m_suppressRecentre = false;
        else
            m_camera->SetTarget(m_camera->GetFollowPoint(), false);
    }
    void Render() override {
        if (m_built.vertices.empty())
            return;
        m_camera->ApplyTransforms();
        HGrModel models[2];
        uint32_t n = 0;
        // The highlight comes after the dots and so is drawn in the later place of the array.
        for (HGrModel m : {m_dots, m_highlight})
            if (m)
                models[n++] = m;
        if (n)
            WinRenderModels(n, models);
    }
    void Inspect(GmMapWindowInfo* info) const override {
        info->dotCount = uint32_t(m_built.agentIds.size());
        // The markers layer assigns this field outright, so this layer adds to it with an or; its
        // Inspect has to run after that of the markers or its answer would be overwritten.
        info->highlightShown = info->highlightShown || m_highlightShown;
    }

private:
    // Searches the dots of the last Update. An agent may have gone since then, so each candidate
    // is checked for being valid at the time of the pick.
    AgentId Pick(const FrameMouseMsg& m) const {
        const Vec2 pixel = m_camera->ScreenToMap({m.x, m.y});
        return GmMapPickDot(m_built, pixel, WinZoom(m_camera),
                            [](AgentId id) { return GmMapWindowGetState().agentValid(id); });
    }

    HGrDynaset m_dynaset = nullptr;
    HGrModel m_dots = nullptr;
    HGrModel m_highlight = nullptr;
    GmMapDots m_built;
    bool m_suppressRecentre = false;
    bool m_highlightShown = false;
    Vec2 m_highlightAt = {0, 0};
    float m_highlightU = 0;
    AgentId m_tip = 0;
};

}  // namespace

// The layer classes are local to this file, so these functions are how the window makes them. A
// layer keeps the plain camera pointer without owning it, so the camera must outlive the layer.
std::unique_ptr<CMapLayer> GmMapLayerWorldCreate(CMapCamera* camera) {
    return std::make_unique<CMapLayerWorld>(camera);
}
std::unique_ptr<CMapLayer> GmMapLayerMissionImageCreate(CMapCamera* camera) {
    return std::make_unique<CMapLayerMissionImage>(camera);
}
std::unique_ptr<CMapLayer> GmMapLayerFlagsCreate(CMapCamera* camera) {
    return std::make_unique<CMapLayerFlags>(camera);
}
std::unique_ptr<CMapLayer> GmMapLayerMarkersCreate(CMapCamera* camera) {
    return std::make_unique<CMapLayerMarkers>(camera);
}
std::unique_ptr<CMapLayer> GmMapLayerAgentsCreate(CMapCamera* camera) {
    return std::make_unique<CMapLayerAgents>(camera);
}
