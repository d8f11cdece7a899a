// The score history graph: each team's score of one kind over the match's time slices, a ribbon
// per team over a dark background with a dashed grid and a time axis, drawn in an orthographic view
// of the graph's own frame. Only the visible slices are built, at most once per drawn frame.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFont.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ScoreHistoryDetail {

// A sample of 0 sits at y = PLOT_BASE and one of VALUE_SCALE at the full frame height, which
// leaves the lowest 12 units for the time axis. In a frame 256 high, sample 51 lands at 12 + 244 *
// 51 / 255 = 60.8.
constexpr float PLOT_BASE = 12;
constexpr float VALUE_SCALE = 255;
constexpr float SAMPLE_SPACING = 32.0f / 15.0f;
constexpr float FIRST_RUN = 2;
constexpr float HALF_WIDTH = 1.5f;
// One label stands every 32 units of x and covers 30 seconds. The tick texture is 32 texels wide
// and the grid moves in steps of 32, so labels and ticks stay aligned only while these agree.
constexpr uint32_t LABEL_SPACING = 32;
constexpr uint32_t LABEL_SECONDS = 30;
constexpr float LABEL_HEIGHT = 7;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
// The range 0x28 to 0x3E takes in the digits (0x30 to 0x39) and the colon (0x3A), the characters
// ScoreHistoryFormatLabel can write. A new character in the label format must fall inside it.
constexpr uint32_t LABEL_FIRST_CHAR = 0x28;
constexpr uint32_t LABEL_END_CHAR = 0x3F;  // one past the last
constexpr uint32_t LABEL_FONT_DESC[2] = {7, 7};
constexpr float AXIS_Y0 = 7;
constexpr float AXIS_Y1 = 15;
constexpr uint32_t BACKGROUND_COLOR = 0xC0000000;
constexpr uint32_t DASH_COLOR = 0xFF808080;
constexpr uint32_t MATERIAL_OP = 7;
constexpr uint32_t MATERIAL_TEX_FLAGS = 0x61A;
constexpr uint32_t DASH_TEX_FLAGS = 0x40061A;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t VERTEX_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t SERIES_ALPHA = 0xC0000000;

struct Label {
    uint32_t seconds;
    HGrModel model;
};

// Takes void* so that every handle type here can go through it, and skips null, so cleanup code
// need not know which creations succeeded.
void Close(void* handle) {
    if (handle)
        HandleClose(static_cast<HandleRec*>(handle));
}

float Y(uint32_t sample, float height) {
    return PLOT_BASE + (height - PLOT_BASE) * float(sample) / VALUE_SCALE;
}

// The offset of a segment's edges: 1.5 px across a run and rise.
Vec2 Normal(float rise, float run) {
    // The vector (-rise, run) is perpendicular to the segment, scaled to a length of 1.5: rise 3
    // and run 4 give k = 0.3 and the offset (-0.9, 1.2). The run is positive at each call, so the
    // root cannot be zero and the y part is positive, which is why adding the normal yields the
    // upper edge.
    const float k = HALF_WIDTH / std::sqrt(rise * rise + run * run);
    return {-rise * k, run * k};
}

// Takes over the caller's texture handle and closes it once the material is made. A null texture
// gives a null material, so creation calls can be nested and checked once at the end.
HGrMaterial MaterialOf(HGrTexture texture, uint32_t texFlags) {
    if (!texture)
        return nullptr;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &MATERIAL_OP, &texFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    GrTextureClose(texture);
    return material;
}

HGrTexture TextureOf(const uint32_t* texels, uint32_t width, uint32_t height) {
    TArray<uint8_t> bytes;
    bytes.SetCount(width * height * 4);
    std::memcpy(bytes.Ptr(), texels, bytes.Count());
    uint8_t* bits = bytes.Ptr();
    return GrTextureCreate(&bits, GR_FORMAT_ARGB_8888, Coord2u{width, height}, 1, 0);
}

// Takes over both handles, whether or not a model results; the caller must not use or close them
// afterwards.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material, uint32_t group) {
    if (!geoset || !material) {
        Close(geoset);
        Close(material);
        return nullptr;
    }
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    Close(geoset);
    Close(material);
    if (model) {
        // GrModelSetTransform works from the current world transform, so an identity is pushed
        // first; otherwise the model would pick up whatever the stack held at that moment.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetRenderGroup(model, group);
    }
    return model;
}

// Appends two triangles of equal winding that share the diagonal between the second and third
// vertex. Indices are offset by the vertices already present, so several quads can share one
// geoset: the second quad gets 4, 5, 6, 6, 5, 7. The s coordinate runs from 0 to s1, and t0
// belongs to the y0 edge.
void Quad(TArray<ScoreRibbonVertex>* v, TArray<uint16_t>* i, float x0, float y0, float x1, float y1, float s1,
          float t0, float t1) {
    const uint16_t base = uint16_t(v->Count());
    v->Add({x0, y0, 0, 0, t0});
    v->Add({x0, y1, 0, 0, t1});
    v->Add({x1, y0, 0, s1, t0});
    v->Add({x1, y1, 0, s1, t1});
    for (uint16_t k : {0, 1, 2, 2, 1, 3})
        i->Add(uint16_t(base + k));
}

HGrGeoset GeosetOf(TArray<ScoreRibbonVertex>& v, TArray<uint16_t>& i) {
    return GrGeosetCreate(v.Count(), VERTEX_FVF, v.Ptr(), i.Count(), i.Ptr(), 0);
}

// One instance per graph frame, created and deleted by ScoreHistoryProc. Scroll, size, kind and
// new slices only set m_dirty; the next prepare message then refills the ribbons through FillAll,
// and Render draws what is there. Models live in graph coordinates and the view moves over them,
// so the background and grid must be moved along with m_scroll. Series data sits in four parallel
// arrays (m_teams, m_teamEnable, m_seriesSets, m_seriesModel) that share one index and must grow
// and shrink together.
class CScoreHistory {
public:
    HGrModel m_background = nullptr;
    float m_width = 512;
    float m_height = 256;
    // Starts true so that the first prepare message fills the ribbons even if nothing else has
    // changed.
    bool m_dirty = true;
    HGrFont m_font = nullptr;
    HFrame m_frame;
    HGrModel m_grid = nullptr;
    // Borrowed from m_labelCache, which owns the models; closing them here as well would release
    // them twice.
    TArray<HGrModel> m_labels;
    TArray<Label> m_labelCache;
    // True until the first size message, which asks for an initial scroll even when the size
    // equals the defaults above.
    bool m_firstSize = true;
    TArray<HGrModel> m_renderList;
    TArray<uint32_t> m_samples{64};
    uint32_t m_kind;
    // The left edge of the view in graph units, kept even by SetScroll because two units stand for
    // one slice.
    uint32_t m_scroll = 0;
    TArray<HGrDynaset> m_seriesSets{64};
    TArray<HGrModel> m_seriesModel{64};
    TArray<uint32_t> m_teams{64};
    TArray<uint32_t> m_teamEnable{64};
    uint32_t m_builds = 0;
    // The vertex and index budgets of the first four series, kept for ScoreHistoryGetState; later
    // series are drawn but not recorded.
    uint32_t m_vertices[4] = {};
    uint32_t m_indices[4] = {};

    CScoreHistory(HFrame frame, uint32_t kind) : m_frame(frame), m_kind(kind) {
        if (kind >= CHAR_SCORES_TEAM)
            AssertFailed("kind < CHAR_SCORES_TEAM", __FILE__, __LINE__);
        // The digits and the colon are all a label needs, from the interface's own glyphs; the
        // built-in font stands in only until the interface has loaded its fonts. The glyph file
        // is read from its own first code: its records are counted from there.
        uint32_t fileFirst = 0, fileEnd = 0;
        if (const char16_t* source =
                UiGetFontSource(LABEL_FIRST_CHAR, LABEL_END_CHAR, &fileFirst, &fileEnd)) {
            m_font = GrFontCreate(0, LABEL_FONT_DESC);
            GrFontAddFile(m_font, fileFirst, fileEnd, source);
        } else {
            m_font = GrFontCreateDefault();
        }
        // The font has to be set before this point, since PlaceLabels builds text models and
        // GetLabel caches even a null result. Everything is built at the default 512 by 256 and
        // rebuilt by OnSize when the real size differs.
        BuildBackground();
        BuildGrid();
        PlaceLabels();
        Reset();
        FrameRegisterMsg(m_frame, FRAME_MSG_PREPARE);
        FrameRegisterMsg(m_frame, UI_MSG_SCORE_SET);
        FrameRegisterMsg(m_frame, UI_MSG_SCORE_SLICE);
    }
    ~CScoreHistory() {
        Close(m_background);
        Close(m_font);
        Close(m_grid);
        ClearSeries();
        for (const Label& label : m_labelCache)
            Close(label.model);
    }

    // The new model sits at x = 0 whatever the scroll, so a caller that rebuilds it later must
    // move it again, as OnSize does through SetScroll.
    void BuildBackground() {
        Close(m_background);
        const GrColor color = GrColor(BACKGROUND_COLOR);
        m_background = ModelOf(GrGeosetCreateRect({0, 0, m_width, m_height}, 0, 1),
                               MaterialOf(GrTextureCreateColor(color), MATERIAL_TEX_FLAGS), 4);
    }
    void BuildGrid() {
        Close(m_grid);
        // One label period wider than the frame, because the grid moves in steps of 32 while the
        // view moves by less. At scroll 50 and width 512 the grid starts at 32 and ends at 576,
        // past the view's right edge at 562.
        const float w = m_width + LABEL_SPACING;
        // A dash of four pixels every eight.
        uint32_t dash[8 * 4];
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                dash[y * 8 + x] = x < 4 ? DASH_COLOR : 0;
        // A tick at the first pixel of rows 0-6 and the axis line along row 4.
        uint32_t tick[32 * 8];
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                tick[y * 32 + x] = (x == 0 && y <= 6) || y == 4 ? 0xFFFFFFFF : 0;
        TArray<ScoreRibbonVertex> v;
        TArray<uint16_t> i;
        for (float quarter : {0.25f, 0.5f, 0.75f}) {
            const float y = PLOT_BASE + (m_height - PLOT_BASE) * quarter;
            // The strip is one unit high and repeats its texture every 8 units, so a texel covers
            // one unit of x. With a height of 256 the three lines are centred on y = 73, 134 and
            // 195.
            Quad(&v, &i, 0, y - 0.5f, w, y + 0.5f, w / 8, 0, 1);
        }
        const HGrGeoset dashes = GeosetOf(v, i);
        v.Clear();
        i.Clear();
        // The t coordinates run from 1 to 0, so texture row 0 lies at AXIS_Y1. Eight rows over
        // eight units put row 4, the axis line, between y = 10 and y = 11, just under the plot's
        // base of 12.
        Quad(&v, &i, 0, AXIS_Y0, w, AXIS_Y1, w / float(LABEL_SPACING), 1, 0);
        const HGrGeoset ticks = GeosetOf(v, i);
        // Each geoset is drawn with the material at the same index, so the order of the two arrays
        // must match.
        HGrGeoset geosets[2] = {dashes, ticks};
        HGrMaterial materials[2] = {MaterialOf(TextureOf(dash, 8, 4), DASH_TEX_FLAGS),
                                    MaterialOf(TextureOf(tick, 32, 8), MATERIAL_TEX_FLAGS)};
        if (dashes && ticks && materials[0] && materials[1]) {
            m_grid = GrModelCreate(2, geosets, materials, nullptr, nullptr);
            if (m_grid) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(m_grid, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                GrModelSetRenderGroup(m_grid, 5);
            }
        }
        for (void* handle : {static_cast<void*>(dashes), static_cast<void*>(ticks),
                             static_cast<void*>(materials[0]), static_cast<void*>(materials[1])})
            Close(handle);
        Translate(m_grid, float(m_scroll / LABEL_SPACING * LABEL_SPACING));
    }
    // Sets an absolute position: the stack starts from identity, so repeated calls do not add up.
    // A null model is ignored.
    static void Translate(HGrModel model, float x) {
        if (!model)
            return;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const Vec3 offset = {x, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // Returns a model owned by the cache, so the caller must not close it. It is built at the
    // origin and PlaceLabels moves it into place. A null result is cached too, so a label that
    // could not be built is not tried again.
    HGrModel GetLabel(uint32_t seconds) {
        for (const Label& label : m_labelCache)
            if (label.seconds == seconds)
                return label.model;
        char16_t text[16];
        ScoreHistoryFormatLabel(seconds, text);
        const float pos[3] = {0, 0, 0};
        const GrRect clip = {0, 0, m_width, m_height};
        const GrColor color = GrColor(LABEL_COLOR);
        const HGrModel model =
            m_font ? GrFontCreateTextModel(m_font, text, StrLen(text), LABEL_HEIGHT, pos, &clip, &color, 0)
                   : nullptr;
        m_labelCache.Add({seconds, model});
        return model;
    }
    void PlaceLabels() {
        m_labels.Clear();
        // Rounds down to the label at or left of the view's edge. Scroll 100 gives first = 96,
        // which is 90 seconds, or "01:30"; the division below is exact because first is a multiple
        // of 32.
        const uint32_t first = m_scroll / LABEL_SPACING * LABEL_SPACING;
        const uint32_t end = uint32_t(std::max(0.0f, std::floor(m_width))) + first + LABEL_SPACING;
        uint32_t seconds = first * LABEL_SECONDS / LABEL_SPACING;
        // At width 512 and scroll 0 this places 17 labels, at 0 to 512. Each time appears once per
        // pass, so a cached model is never wanted at two positions.
        for (uint32_t x = first; x < end; x += LABEL_SPACING, seconds += LABEL_SECONDS) {
            const HGrModel label = GetLabel(seconds);
            if (!label)
                continue;
            Translate(label, float(x));
            m_labels.Add(label);
        }
    }
    void SetScroll(uint32_t scroll) {
        if (int32_t(scroll) < 0)
            AssertFailed("(int)scroll >= 0", __FILE__, __LINE__);
        m_dirty = true;
        // Clears the lowest bit so that scroll / 2 is a whole slice: 101 becomes 100. The
        // background then follows the scroll exactly and appears to stand still, while the grid
        // goes to the last multiple of 32, here 96.
        m_scroll = scroll & ~1u;
        PlaceLabels();
        Translate(m_background, float(m_scroll));
        Translate(m_grid, float(m_scroll / LABEL_SPACING * LABEL_SPACING));
    }
    // Entries may be null where creation failed, which Close accepts. The enable flags go too, so
    // Reset brings every series back switched on.
    void ClearSeries() {
        if (m_seriesSets.Count() != m_seriesModel.Count())
            AssertFailed("count == m_seriesModel.Count()", __FILE__, __LINE__);
        for (uint32_t k = 0; k < m_seriesSets.Count(); ++k) {
            Close(m_seriesSets[k]);
            Close(m_seriesModel[k]);
        }
        m_seriesSets.SetCount(0);
        m_seriesModel.SetCount(0);
        m_teams.SetCount(0);
        m_teamEnable.SetCount(0);
    }
    void Reset() {
        ClearSeries();
        uint32_t cursor = 0;
        // The enumeration ends at team 0, so 0 cannot be a valid team here. The order in which
        // teams arrive fixes the series index used by the enable message.
        while (const uint32_t team = CharCliScoreEnumTeams(&cursor)) {
            m_teams.Add(team);
            m_teamEnable.Add(1);
        }
        if (!m_teams.Count())
            return;
        for (uint32_t team : m_teams) {
            uint32_t color = 0;
            ConstColorGetPrimary(&color, team);
            // Replaces the top byte with an alpha of 0xC0 and keeps the team's colour: 0x00FF2010
            // becomes 0xC0FF2010.
            color = (color & 0x00FFFFFF) | SERIES_ALPHA;
            const HGrDynaset set = GrDynasetCreate(VERTEX_FVF, 0);
            const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(set);
            const HGrMaterial material = MaterialOf(GrTextureCreateColor(GrColor(color)), MATERIAL_TEX_FLAGS);
            HGrModel model =
                set && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
            // The material handle is finished with, but the dynaset handle is kept because Fill
            // rewrites its contents on each rebuild.
            Close(material);
            if (model) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(model, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                GrModelSetRenderGroup(model, 6);
            }
            // Added even when null, so that the index still matches m_teams; Fill and Render skip
            // the missing ones.
            m_seriesSets.Add(set);
            m_seriesModel.Add(model);
        }
        FillAll();
    }
    void Fill(uint32_t index) {
        if (index >= m_teams.Count())
            AssertFailed("index < m_count", __FILE__, __LINE__);
        m_samples.Clear();
        CharCliScoreGetColumn(m_teams[index], m_kind, &m_samples);
        // The budget fixes the buffer sizes before anything is written, and ScoreRibbonBuild
        // computes the same budget from the same inputs. Both calls must get the same count,
        // scroll and width, or the ribbon no longer fits its buffers.
        const ScoreRibbonBudget budget = ScoreRibbonGetBudget(m_samples.Count(), m_scroll, m_width);
        const HGrDynaset set = m_seriesSets[index];
        if (index < 4) {
            m_vertices[index] = budget.vertices;
            m_indices[index] = budget.indices;
        }
        if (!set)
            return;
        auto* vertices = static_cast<ScoreRibbonVertex*>(GrDynasetLockVertices(set, budget.vertices));
        // Indices are built in a plain array because the ribbon builder writes vertices and
        // indices together, while the set's vertices are unlocked before its indices are locked.
        TArray<uint16_t> indices;
        indices.SetCount(budget.indices);
        if (budget.vertices >= 4 && !ScoreRibbonBuild(m_samples.Ptr(), m_samples.Count(), m_scroll, m_width,
                                                      m_height, vertices, indices.Ptr()))
            AssertFailed("pi == piTerm", __FILE__, __LINE__);
        // The two corners describe the visible part of the graph, the same rectangle Render uses
        // for its projection.
        GrDynasetUnlockVertices(set, Vec3{float(m_scroll), 0, 0},
                                Vec3{float(m_scroll) + m_width, m_height, 0});
        uint16_t* out = GrDynasetLockIndices(set, budget.indices);
        if (budget.indices && out)
            std::memcpy(out, indices.Ptr(), budget.indices * sizeof(uint16_t));
        GrDynasetUnlockIndices(set);
    }
    void FillAll() {
        for (uint32_t k = 0; k < m_teams.Count(); ++k)
            Fill(k);
        ++m_builds;
    }
    // Does not scroll by itself: it sends the wanted position as a notification, with the number
    // carried in the pointer. m_scroll changes only when a scroll message comes back.
    void AutoScroll(uint32_t count) {
        FrameNotify(m_frame, SCORE_HISTORY_NOTIFY_AUTO_SCROLL,
                    reinterpret_cast<void*>(uintptr_t(ScoreHistoryAutoScroll(count, m_width))), nullptr);
    }
    void OnSize(float width, float height) {
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            BuildGrid();
            BuildBackground();
            // Passing the unchanged scroll is deliberate: it moves the rebuilt background and grid
            // into place, lays out labels for the new width and marks the ribbons for a refill.
            SetScroll(m_scroll);
        }
        if (!m_firstSize)
            return;
        m_firstSize = false;
        m_samples.Clear();
        if (m_teams.Count())
            CharCliScoreGetColumn(m_teams[0], m_kind, &m_samples);
        m_dirty = true;
        AutoScroll(m_samples.Count());
    }
    void Render() {
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // The view window slides along x with the scroll, so models already built in graph
        // coordinates need no change when it moves.
        const GrRect ortho = {float(m_scroll), 0, float(m_scroll) + m_width, m_height};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &ortho, 1);
        m_renderList.Clear();
        for (HGrModel model : {m_background, m_grid})
            if (model)
                m_renderList.Add(model);
        for (HGrModel label : m_labels)
            m_renderList.Add(label);
        // Disabled series are left out here but still filled by FillAll, so switching one on or
        // off takes effect without a rebuild.
        for (uint32_t k = 0; k < m_seriesModel.Count(); ++k)
            if (m_teamEnable[k] && m_seriesModel[k])
                m_renderList.Add(m_seriesModel[k]);
        if (m_renderList.Count() && GrDeviceIsCreated()) {
            GrModelSetFrustum(m_renderList.Count(), m_renderList.Ptr());
            GrDeviceRender(nullptr, m_renderList.Count(), m_renderList.Ptr(), 0);
            GrDeviceFlush(nullptr);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
};

// The frame's parameter slot holds the instance; it is null before the create message and after
// destroy, hence the checks in the message handlers.
CScoreHistory* Get(const FrameMsgHdr& hdr) {
    return hdr.param && *hdr.param ? static_cast<CScoreHistory*>(*hdr.param) : nullptr;
}

}  // namespace ScoreHistoryDetail

using namespace ScoreHistoryDetail;

// Minutes and seconds up to 3599 ("59:59"), then hours without padding: 3600 gives "1:00:00".
void ScoreHistoryFormatLabel(uint32_t seconds, char16_t out[16]) {
    if (seconds > 3599)
        StrPrintf(out, 16, u"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        StrPrintf(out, 16, u"%02u:%02u", seconds / 60, seconds % 60);
}

// Returns the scroll that brings the newest slice to the right edge, at two units per slice: 300
// slices in a width of 512 give 600 - 512 = 88. Slices that fit give 0. The 64-bit arithmetic
// keeps the doubling and the subtraction from wrapping.
uint32_t ScoreHistoryAutoScroll(uint32_t sliceCount, float width) {
    const int64_t floorWidth = int64_t(std::floor(std::max(0.0f, width)));
    const int64_t wanted = 2 * int64_t(sliceCount);
    return wanted > floorWidth ? uint32_t(wanted - floorWidth) : 0;
}

// Mirrors the vertex count of ScoreRibbonBuild: a starting pair, three vertices per step and two
// for the last step. Ten samples at scroll 0 make nine steps, so 2 + 8 * 3 + 2 = 28 vertices and 3
// * 26 = 78 indices. The cap has the same form (1534 at width 512), so a ribbon cut short by the
// width also ends on a two-vertex step. Change both functions together.
ScoreRibbonBudget ScoreRibbonGetBudget(uint32_t sampleCount, uint32_t scroll, float width) {
    const int64_t n = sampleCount, s = scroll / 2;
    int64_t vertices = n > s + 1 ? 3 * (n - s) - 2 : 0;
    // A graph narrower than a pixel leaves no room at all.
    const int64_t cap = 3 * int64_t(std::floor(std::max(0.0f, width))) - 2;
    vertices = std::max<int64_t>(0, std::min(vertices, cap));
    // Fewer than four vertices make no triangle: the ribbon is empty.
    if (vertices < 4)
        vertices = 0;
    const int64_t indices = vertices ? 3 * (vertices - 2) : 0;
    return {uint32_t(vertices), uint32_t(indices)};
}

// Walks the samples from the left edge of the view and joins each new vertex pair to the previous
// one. The result is true only if the counts written match the budget exactly, which Fill asserts.
// The vertex and index buffers must hold at least the budgeted amounts.
bool ScoreRibbonBuild(const uint32_t* samples, uint32_t count, uint32_t scroll, float width, float height,
                      ScoreRibbonVertex* vertices, uint16_t* indices) {
    const ScoreRibbonBudget budget = ScoreRibbonGetBudget(count, scroll, width);
    if (budget.vertices < 4)
        return budget.indices == 0;
    const uint32_t s = scroll / 2;
    uint32_t v = 0, i = 0;
    const auto put = [&](Vec2 p) {
        vertices[v] = {p.x, p.y, 0, 0, 0};
        return uint16_t(v++);
    };
    const auto tri = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (i + 3 > budget.indices)
            return;
        indices[i++] = a;
        indices[i++] = b;
        indices[i++] = c;
    };
    const auto y = [&](uint32_t k) { return Y(samples[k], height); };
    // Reading sample s + 1 is within range because a budget of four or more vertices requires
    // count > s + 1.
    const float dy0 = y(s + 1) - y(s);
    const Vec2 p0 = {0, y(s + 1)};
    const Vec2 n0 = Normal(dy0, FIRST_RUN);
    // The pair that the next step joins: its upper (+ normal) and lower vertex.
    uint16_t upper = put({p0.x + n0.x, p0.y + n0.y});
    uint16_t lower = put({p0.x - n0.x, p0.y - n0.y});
    for (uint32_t k = s + 1; k < count && v + 2 <= budget.vertices; ++k) {
        const Vec2 p = {float(scroll) + float(k - s - 1) * SAMPLE_SPACING, y(k)};
        const float dy1 = y(k) - y(k - 1);
        // The last sample has no successor, so its outgoing segment is taken as flat.
        const float dy2 = k + 1 < count ? y(k + 1) - y(k) : 0;
        const Vec2 nIn = Normal(dy1, SAMPLE_SPACING), nOut = Normal(dy2, SAMPLE_SPACING);
        // Taken before any vertex of this step is written. It is false on the last budgeted step,
        // which then emits two vertices and two triangles instead of three of each.
        const bool room = v + 3 <= budget.vertices;
        // A change of rise below one sample spacing counts as straight and needs only one pair.
        // The third vertex repeats the lower one, and its triangle has no area; it keeps the step
        // at three vertices and nine indices, as the budget assumes.
        if (std::fabs(dy2 - dy1) < SAMPLE_SPACING) {
            const uint16_t l = put({p.x - nOut.x, p.y - nOut.y});
            const uint16_t u = put({p.x + nOut.x, p.y + nOut.y});
            tri(upper, lower, l);
            tri(upper, l, u);
            if (room) {
                const uint16_t b = put({p.x - nOut.x, p.y - nOut.y});
                tri(u, l, b);
            }
            upper = u;
            lower = l;
            continue;
        }
        // The ribbon bends towards the inner side: its two offset edges meet there.
        const float side = dy2 > dy1 ? 1.0f : -1.0f;
        const Vec2 prev = {p.x - SAMPLE_SPACING, y(k - 1)};
        const Vec2 a = {prev.x + side * nIn.x, prev.y + side * nIn.y};
        const Vec2 dirIn = {SAMPLE_SPACING, dy1}, dirOut = {SAMPLE_SPACING, dy2};
        const Vec2 b = {p.x + side * nOut.x, p.y + side * nOut.y};
        float t1 = 1, t2 = 0;
        // t1 measures along the incoming inner edge, from 0 at the previous sample to 1 at this
        // one. Going from flat to a rise equal to the spacing gives about 0.71, so the inner
        // vertex lies 0.62 units before the sample. Parallel edges fall back to the end of the
        // incoming edge, and the clamp keeps a sharp spike from pulling the vertex beyond the
        // segment.
        if (!MathLineIntersect2(a, dirIn, b, dirOut, &t1, &t2))
            t1 = 1;
        t1 = std::clamp(t1, 0.0f, 1.0f);
        const Vec2 inner = {a.x + t1 * dirIn.x, a.y + t1 * dirIn.y};
        const Vec2 outerIn = {p.x - side * nIn.x, p.y - side * nIn.y};
        const Vec2 outerOut = {p.x - side * nOut.x, p.y - side * nOut.y};
        uint16_t u, l;
        if (side > 0) {
            l = put(outerIn);
            u = put(inner);
        } else {
            l = put(inner);
            u = put(outerIn);
        }
        tri(upper, lower, l);
        tri(upper, l, u);
        if (room) {
            // The outer edges of the two segments leave a wedge open at the corner. This vertex
            // closes it and then replaces the outer one, so the next segment starts from its own
            // offset edge.
            const uint16_t bevel = put(outerOut);
            tri(u, l, bevel);
            if (side > 0)
                l = bevel;
            else
                u = bevel;
        }
        upper = u;
        lower = l;
    }
    return v == budget.vertices && i == budget.indices;
}

bool ScoreHistoryGetState(HFrame graph, ScoreHistoryState* out) {
    const auto* h = static_cast<const CScoreHistory*>(FrameGetClassInstance(graph, ScoreHistoryProc));
    if (!h || !out)
        return false;
    *out = {};
    out->width = h->m_width;
    out->height = h->m_height;
    out->scroll = h->m_scroll;
    out->kind = h->m_kind;
    out->teams = h->m_teams.Count();
    // Stops at 32 because the mask has 32 bits and a wider shift would be undefined.
    for (uint32_t k = 0; k < h->m_teamEnable.Count() && k < 32; ++k)
        out->enabledMask |= h->m_teamEnable[k] ? 1u << k : 0;
    out->labels = h->m_labels.Count();
    out->cachedLabels = h->m_labelCache.Count();
    out->firstLabelX = h->m_scroll / LABEL_SPACING * LABEL_SPACING;
    out->builds = h->m_builds;
    std::copy(h->m_vertices, h->m_vertices + 4, out->vertices);
    std::copy(h->m_indices, h->m_indices + 4, out->indices);
    out->dirty = h->m_dirty;
    if (h->m_font)
        GrFontGetDesc(out->fontDesc, h->m_font);
    return true;
}

uint32_t ScoreHistoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    CScoreHistory* h = Get(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
            break;
        // The creation data points at a pointer-sized slot whose value is itself the score kind;
        // without data the kind is 0.
        case FRAME_MSG_CREATE:
            if (h)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            *hdr.param =
                NEW(CScoreHistory, hdr.frameId,
                    uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr)));
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_RENDER_3D);
            break;
        case FRAME_MSG_DESTROY:
            DEL(h);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_RENDER_3D:
            if (h)
                h->Render();
            return 0;
        case FRAME_MSG_SIZE:
            if (h) {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                h->OnSize(size->width, size->height);
            }
            break;
        case FRAME_MSG_PREPARE:
            // The one place where m_dirty is cleared, so several scrolls, slices and resizes
            // before a prepare message cost a single refill.
            if (h && h->m_dirty) {
                h->FillAll();
                h->m_dirty = false;
            }
            return 0;
        case SCORE_HISTORY_MSG_ENABLE: {
            const auto* enable = static_cast<const ScoreHistoryEnable*>(data);
            if (!h || !enable || enable->series >= h->m_teamEnable.Count())
                AssertFailed("msg.series < m_teamEnable.Count()", __FILE__, __LINE__);
            h->m_teamEnable[enable->series] = enable->enabled;
            return 0;
        }
        case SCORE_HISTORY_MSG_KIND: {
            const uint32_t kind = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (kind >= CHAR_SCORES_TEAM)
                AssertFailed("kind < CHAR_SCORES_TEAM", __FILE__, __LINE__);
            h->m_kind = kind;
            h->m_dirty = true;
            h->PlaceLabels();
            return 0;
        }
        case SCORE_HISTORY_MSG_SCROLL:
            h->SetScroll(uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        // The set of teams may have changed, so all series are recreated rather than refilled.
        case UI_MSG_SCORE_SET:
            if (h)
                h->Reset();
            return 0;
        case UI_MSG_SCORE_SLICE:
            if (h) {
                h->m_dirty = true;
                // The first word of the message is the slice count; when no data comes with it,
                // the count is asked from the character client.
                h->AutoScroll(data ? static_cast<const uint32_t*>(data)[0] : CharCliScoreSliceCount());
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
