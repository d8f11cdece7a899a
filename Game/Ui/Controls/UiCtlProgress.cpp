// The drawing kit of the game's bars and the stat bar. A bar is the engine progress bar with one of
// these skins on top: the engine keeps value, maximum and text and asks its top class to build the
// layers (message 94) and to invalidate them (message 95); the skin answers both.
#include "Game/Ui/Controls/UiCtlProgress.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlProgressInt.h"

#include <algorithm>
#include <cmath>

// ---- The kit ----

float UiCtlProgressEase(float time, float duration) {
    // A zero duration counts as already finished and also keeps the division below from dividing
    // by zero.
    if (duration <= 0)
        return 1;
    // Time is what remains, not what has passed: the full duration gives c = 0 and zero time gives
    // c = 1.
    const float c = 1 - time / duration;
    // The cubic is flat at both ends, so motion starts and stops gently. With duration 0.2, time
    // 0.1 gives 0.5, and time 0.05 gives c = 0.75 and a result of about 0.84.
    return std::clamp(c * c * (3 - 2 * c), 0.0f, 1.0f);
}

// Time runs down from 0.5 to 0, so 0.5 yields exactly the from colour and 0 exactly the to colour;
// both ends return early and skip the rounding below.
GrColor UiCtlProgressLerpColor(float time, GrColor from, GrColor to) {
    if (time == 0)
        return to;
    if (time == 0.5f)
        return from;
    const float e = UiCtlProgressEase(time, 0.5f);
    GrColor out = 0;
    // Each byte is blended on its own, so the order of the channels does not matter. A byte going
    // from 0 to 255 at time 0.25 has e = 0.5 and becomes floor(127.5) = 127.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float f = float((from >> shift) & 0xFF);
        const float t = float((to >> shift) & 0xFF);
        const float c = std::floor(f + e * (t - f));
        out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

namespace UiCtlProgressDetail {

// u along the strip at x: interpolated between the neighbouring columns, or carried on at the
// slope of the nearest segment past them.
float UAt(const UiCtlProgressColumn* cols, uint32_t count, float x) {
    // A single column has no segment to take a slope from. The caller must pass at least one
    // column, sorted by x.
    if (count == 1)
        return cols[0].u;
    uint32_t i = 0;
    // The bound on i keeps cols[i + 1] valid, so an x past the last column uses the last segment
    // and an x before the first uses segment 0.
    while (i + 2 < count && x > cols[i + 1].x)
        ++i;
    const UiCtlProgressColumn& p = cols[i];
    const UiCtlProgressColumn& q = cols[i + 1];
    // Two columns at the same x would otherwise divide by zero.
    if (q.x == p.x)
        return p.u;
    return p.u + (q.u - p.u) * (x - p.x) / (q.x - p.x);
}

}  // namespace UiCtlProgressDetail

// Splits the strip into a filled part, an edge of fixed size and an unfilled part, and returns 2
// to 4 columns from x0 to x1. Texture columns 0 to a stretch over the fill, a to b cover the edge,
// and b to width stretch over the rest. For 0 to 100, a = 5, b = 4, width 16 and half full, the
// columns are (0, 0), (50, 0.25), (51, 0.3125) and (100, 1).
uint32_t UiCtlProgressFillColumns(float x0, float x1, float a, float b, float width, uint32_t value,
                                  uint32_t maximum, UiCtlProgressColumn columns[4]) {
    using UiCtlProgressDetail::UAt;
    const float d = b - a;
    // Double keeps large 32-bit values exact, which float could not. A zero maximum reads as an
    // empty bar.
    const double fraction = maximum ? double(value) / double(maximum) : 0.0;
    // The edge travels the strip less its own width d, so at fraction 1 its second column lands on
    // x1. In the example above d = -1, so half full is round(101 * 0.5) = 51.
    const float e = x0 + std::round(float(double(x1 - x0 - d) * fraction));
    // The edge's two columns in order along x; with b < a the edge folds back by |d| units.
    UiCtlProgressColumn mid[2] = {{e, a / width}, {e + d, b / width}};
    // UAt needs columns in rising x, and a negative d puts the second edge column left of the
    // first.
    if (mid[1].x < mid[0].x)
        std::swap(mid[0], mid[1]);
    UiCtlProgressColumn all[4];
    uint32_t n = 0;
    // An end column is added only while the edge lies inside that end; otherwise the edge's own
    // columns carry the strip past it.
    if (mid[0].x > x0)
        all[n++] = {x0, 0};
    all[n++] = mid[0];
    if (mid[1].x != mid[0].x)
        all[n++] = mid[1];
    if (mid[1].x < x1)
        all[n++] = {x1, 1};
    uint32_t out = 0;
    // The ends are resampled at exactly x0 and x1, which clips an edge that hangs over them. A
    // full bar in the example has edge columns at 100 and 101, so the strip ends at x = 100 with u
    // = 0.25.
    columns[out++] = {x0, UAt(all, n, x0)};
    for (uint32_t i = 0; i < n; ++i) {
        // Only columns strictly inside are copied, because the ends are written separately. At
        // most the two edge columns qualify, so the four slots of the output suffice.
        if (all[i].x > x0 && all[i].x < x1)
            columns[out++] = all[i];
    }
    columns[out++] = {x1, UAt(all, n, x1)};
    return out;
}

// Writes the left edges of the arrows and returns how many fit. A positive count runs right from
// the centre, a negative one left. For 0 to 100, arrow width 10 and no text, a count of 2 gives 65
// and 75, and -2 gives 25 and 15.
uint32_t UiCtlProgressArrowPositions(float x0, float x1, int32_t count, float arrowWidth, float textWidth,
                                     float xs[], uint32_t capacity) {
    if (!count || arrowWidth <= 0)
        return 0;
    // Widening to 64 bits first matters for the lowest int32_t, whose absolute value does not fit
    // in 32 bits.
    const float n = float(std::abs(int64_t(count)));
    const float centre = (x0 + x1) / 2;
    // Half of the gap lies on each side of the centre: the text plus one arrow width either side,
    // or one and a half arrow widths when there is no text.
    const float gap = textWidth > 0 ? textWidth + 2 * arrowWidth : 3 * arrowWidth;
    uint32_t placed = 0;
    if (count > 0) {
        // A long run is pulled back towards the start so that it ends one arrow width short of x1.
        // With text 60 wide, two arrows of width 10 on 0 to 100 start at min(90, 70) = 70 and end
        // at 90.
        float x = std::min(centre + gap / 2, x1 - (n + 1) * arrowWidth);
        for (int64_t i = 0; i < count && placed < capacity; ++i, x += arrowWidth) {
            // If the run was pulled back beyond x0, the first test already fails and no arrow is
            // placed at all, rather than a shortened run.
            if (x < x0 || x + arrowWidth > x1)
                break;
            xs[placed++] = x;
        }
    } else {
        // x is the right edge of the arrow being placed.
        float x = std::max(centre - gap / 2, x0 + (n + 1) * arrowWidth);
        for (int64_t i = 0; i < -int64_t(count) && placed < capacity; ++i, x -= arrowWidth) {
            if (x > x1 || x - arrowWidth < x0)
                break;
            // Positions are stored as left edges in both directions, so the caller can treat them
            // alike.
            xs[placed++] = x - arrowWidth;
        }
    }
    return placed;
}

namespace UiCtlProgressDetail {

// Counts the users of the shared arrow images; the list is created with the first reference and
// closed with the last.
uint32_t s_arrowReferences;
HFrameImageList s_rateArrowImageList;

void ArrowsAddRef() {
    if (!s_arrowReferences++)
        s_rateArrowImageList =
            FrameImageListCreateFromArt(17, 7, 18, {10, 16}, {32, 16}, UiCtlArt::CPath(31522), 2);
}
void ArrowsRelease() {
    // A release without a matching reference is ignored, which keeps the unsigned count from
    // wrapping.
    if (!s_arrowReferences)
        return;
    if (!--s_arrowReferences) {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(s_rateArrowImageList));
        s_rateArrowImageList = nullptr;
    }
}

// Clears the caller's handle as well, so closing the same variable twice does nothing the second
// time.
void CloseMaterial(HGrMaterial* material) {
    if (*material)
        HandleClose(reinterpret_cast<HandleRec*>(*material));
    *material = nullptr;
}

void CloseModel(HGrModel* model) {
    if (*model)
        FrameGetModelOps().close(*model);
    *model = nullptr;
}

// The atlas must be empty or released before this call, since an existing list would be
// overwritten and lost.
void AtlasCreate(FillSourceAtlas* atlas, Coord2u imageSize, uint32_t count) {
    if (atlas->list)
        AssertFailed("!ptr->material", __FILE__, __LINE__);
    atlas->list = FrameImageListCreate(GR_FORMAT_ARGB_8888, 7, 18, imageSize, count);
    atlas->imageSize = imageSize;
}

// Puts one picture into the atlas and returns the fill source that points at it. The atlas takes
// over the picture and closes it in AtlasRelease; the returned material belongs to the source and
// is closed there too.
FillSource AtlasAdd(FillSourceAtlas* atlas, uint32_t sourceIndex, HGrTexture picture, float a, float b) {
    const uint32_t image = FrameImageListAllocIndex(atlas->list);
    // Image indices must come out in step with the table, because each position in it stands for
    // the image of the same index.
    if (atlas->imageToSource.Count() != image)
        AssertFailed("imageIndexToFillSourceIndexLut.Count() == imageIndex", __FILE__, __LINE__);
    atlas->imageToSource.Add(sourceIndex);
    // A picture that cannot be made leaves its image empty rather than the page unwritten.
    if (!picture)
        picture = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, atlas->imageSize, 0, 0x72);
    atlas->pictures.Add(picture);
    FrameImageListSetImage(atlas->list, image, picture, {0, 0}, 0, 0);
    Vec2 dims = {0, 0};
    Vec2 pos = {0, 0};
    const HGrMaterial material = FrameImageListGetImage(atlas->list, image, &dims, &pos);
    // The image's place in the atlas is turned into its two opposite texture corners, followed by
    // its size in pixels and the two edge columns a and b.
    return {material, pos.x, pos.y, pos.x + dims.x, pos.y + dims.y, float(atlas->imageSize.x),
            float(atlas->imageSize.y), a, b};
}

// Undoes AtlasCreate and every AtlasAdd. Sources, pictures and list are all reset, so the asserts
// on an unused atlas hold when it is created again.
void AtlasRelease(FillSourceAtlas* atlas, FillSource* sources, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        CloseMaterial(&sources[i].material);
        sources[i] = {};
    }
    for (HGrTexture picture : atlas->pictures)
        if (picture)
            GrTextureClose(picture);
    atlas->pictures.Clear();
    atlas->imageToSource.Clear();
    if (atlas->list)
        FrameImageListClose(atlas->list);
    atlas->list = nullptr;
}

// A point of a bar built lying down, back to where the upright bar has it.
FrameVertex TurnBack(FrameVertex v) {
    // A quarter turn: what ran along x now runs up y, so a bar that fills to the right fills
    // upwards. Point (10, -4) becomes (4, 10), and the texture coordinates travel with it
    // unchanged.
    return {-v.y, v.x, v.z, v.s, v.t};
}

// Builds the bar as one strip of quads. Geometry is always laid out lying down, and only the
// finished vertices are turned for an upright bar. The caller owns the returned model.
HGrModel FillModel(const GrRect& r, const FillSource& source, uint32_t value, uint32_t maximum,
                   bool upright) {
    UiCtlProgressColumn cols[4];
    const uint32_t count =
        UiCtlProgressFillColumns(r.x0, r.x1, source.edgeA, source.edgeB, source.width, value, maximum, cols);
    FrameModelGeometry g;
    for (uint32_t i = 0; i < count; ++i) {
        // The column's u covers 0 to 1 across one picture and is mapped here into that picture's
        // part of the atlas.
        const float s = source.u0 + (source.u1 - source.u0) * cols[i].u;
        // The image's first row lies along the top edge.
        FrameVertex bottom = {cols[i].x, r.y0, 0, s, source.v1};
        FrameVertex top = {cols[i].x, r.y1, 0, s, source.v0};
        if (upright) {
            bottom = TurnBack(bottom);
            top = TurnBack(top);
        }
        g.vertices.Add(bottom);
        g.vertices.Add(top);
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        // Each column adds a bottom and a top vertex, so quad i starts at vertex 2 * i and shares
        // two vertices with the next quad. Four columns give 8 vertices and 18 indices.
        const uint16_t k = uint16_t(2 * i);
        const uint16_t quad[6] = {
            k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 3)};
        g.indices.Append(quad, 6);
    }
    return FrameModelCreate(g, source.material);
}

void AddRectModels(GrRect r, bool upright, GrColor filled, GrColor rest, float split, TArray<HGrModel>* out) {
    const GrRect parts[2] = {{r.x0, r.y0, split, r.y1}, {split, r.y0, r.x1, r.y1}};
    const GrColor colors[2] = {filled, rest};
    for (uint32_t i = 0; i < 2; ++i) {
        GrRect p = parts[i];
        // At 0 or at full one part has no width and is left out, so the list may grow by one model
        // instead of two.
        if (p.x1 <= p.x0)
            continue;
        // The same quarter turn as TurnBack, for a rectangle. Negating y swaps the order of its
        // edges, so y1 supplies the new x0: {0, -10, 50, 0} becomes {0, 0, 10, 50}.
        if (upright)
            p = {-p.y1, p.x0, -p.y0, p.x1};
        HGrMaterial material = FrameColorMaterial(colors[i]);
        out->Add(FrameModelRect(p, {0, 0}, {1, 1}, material));
        CloseMaterial(&material);
    }
}

}  // namespace UiCtlProgressDetail

// Stands in for a fill that has no material: magenta for the filled part and dark purple for the
// rest. A value of 3 out of 4 on 0 to 100 splits at 75; a value above the maximum is held at full.
void UiCtlProgressPlaceholder(const GrRect& r, uint32_t value, uint32_t maximum, bool upright,
                              TArray<HGrModel>* out) {
    const double fraction = maximum ? std::min(double(value) / double(maximum), 1.0) : 0.0;
    UiCtlProgressDetail::AddRectModels(r, upright, 0xFFFF00FF, 0xFF800080,
                                       r.x0 + float((r.x1 - r.x0) * fraction), out);
}

void UiCtlProgressFillModels(const GrRect& r, const FillSource* source, uint32_t value, uint32_t maximum,
                             bool upright, TArray<HGrModel>* out) {
    // A null source is a normal case: StatSource returns it for the index that means no fill.
    if (!source || !source->material) {
        UiCtlProgressPlaceholder(r, value, maximum, upright, out);
        return;
    }
    out->Add(UiCtlProgressDetail::FillModel(r, *source, value, maximum, upright));
}

// Puts the arrows into the frame's layer itself and also appends them to the list, so the caller
// can still change their alpha. The caller must then close them and must not add them again. The
// rectangle is expected lying along x, even for an upright bar.
void UiCtlProgressDrawArrows(HFrame frameId, uint32_t layer, const GrRect& rect, int32_t count,
                             float arrowHeight, float textWidth, bool upright, TArray<HGrModel>* models) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    if (!(layer < FRAME_CONTENT_LAYERS))
        AssertFailed("contentLayer < FRAME_CONTENT_LAYERS", __FILE__, __LINE__);
    if (!(rect.x0 <= rect.x1 && rect.y0 <= rect.y1))
        AssertFailed("MathRectIsValid(boundingRect)", __FILE__, __LINE__);
    // A zero count is a caller's error, so callers test the rate first.
    if (!count)
        AssertFailed("0 != arrows", __FILE__, __LINE__);
    if (!(arrowHeight > 0.0f))
        AssertFailed("arrowHeight > 0.0f", __FILE__, __LINE__);
    if (!(textWidth >= 0.0f))
        AssertFailed("textWidth >= 0.0f", __FILE__, __LINE__);
    using UiCtlProgressDetail::s_rateArrowImageList;
    // The image list exists only between ArrowsAddRef and the last ArrowsRelease; without it no
    // arrows are drawn.
    if (!s_rateArrowImageList)
        return;
    // Keeps the 10 by 16 proportions of the arrow images: a height of 16 gives a width of 10.
    const float width = arrowHeight * 10 / 16;
    // Server values reach the count: no more arrows than could ever fit a bar are placed.
    constexpr uint32_t MOST = 64;
    float xs[MOST];
    const uint32_t placed = UiCtlProgressArrowPositions(rect.x0, rect.x1, count, width, textWidth, xs, MOST);
    if (!placed)
        return;
    Vec2 texDims = {0, 0};
    Vec2 texPos = {0, 0};
    // Image 1 serves positive counts and image 0 negative ones, matching the direction in which
    // the positions run.
    HGrMaterial material = FrameImageListGetImage(s_rateArrowImageList, count > 0 ? 1 : 0, &texDims, &texPos);
    if (!material)
        return;
    const float s0 = texPos.x, s1 = texPos.x + texDims.x;
    const float t0 = texPos.y, t1 = texPos.y + texDims.y;
    const float middle = (rect.y0 + rect.y1) / 2;
    for (uint32_t i = 0; i < placed; ++i) {
        const float x0 = xs[i], x1 = xs[i] + width;
        const float y0 = middle - arrowHeight / 2, y1 = middle + arrowHeight / 2;
        // Each arrow is a model of its own, built lying along the bar: an upright bar turns the
        // arrows back with it, so they point along the bar, up or down.
        FrameVertex corners[4] = {{x0, y0, 0, s0, t1}, {x0, y1, 0, s0, t0}, {x1, y0, 0, s1, t1}, {x1, y1, 0, s1, t0}};
        FrameModelGeometry g;
        for (FrameVertex& v : corners)
            g.vertices.Add(upright ? UiCtlProgressDetail::TurnBack(v) : v);
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        g.indices.Append(quad, 6);
        HGrModel model = FrameModelCreate(g, material);
        if (!model)
            continue;
        FrameContentAddModels(frameId, 1, &model, layer, false);
        models->Add(model);
    }
    // One material serves all the arrows, so it is closed only after the last model has been made.
    UiCtlProgressDetail::CloseMaterial(&material);
}

// Moves the models into the frame's layer and empties the list. With a keep list the handles pass
// to it and stay open for its owner to close; without one they are closed here, after they have
// been added.
void UiCtlProgressAddModels(HFrame frameId, TArray<HGrModel>* models, uint32_t layer,
                            TArray<HGrModel>* keep) {
    for (HGrModel model : *models) {
        if (!model)
            continue;
        FrameContentAddModels(frameId, 1, &model, layer, false);
        if (keep)
            keep->Add(model);
        else
            FrameGetModelOps().close(model);
    }
    models->Clear();
}

// Unless the style forces it, text needs a bar that is not upright and is at least 70 percent of
// the font height. At font height 20 a bar 15 high shows text and one 13 high does not. A square
// bar does not count as upright.
bool UiCtlProgressStatShowsText(uint32_t styles, const GrRect& bar, float fontHeight) {
    if (styles & UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS)
        return true;
    const bool upright = bar.y1 - bar.y0 > bar.x1 - bar.x0;
    return !upright && bar.y1 - bar.y0 >= 0.7f * fontHeight;
}

// Picks the fill for a skin and a team. A valid team decides first and has a fill only with the
// team skin; FILL_SOURCE_INDICES is the answer for no fill, which ends up as the placeholder.
uint32_t UiCtlProgressStatFillSource(uint32_t skin, uint32_t teamColor) {
    if (teamColor < UI_CTL_PROGRESS_TEAM_COLORS) {
        if (!(teamColor < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST))
            AssertFailed(
                "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)",
                __FILE__, __LINE__);
        return skin == UI_CTL_PROGRESS_STAT_SKIN_TEAM ? FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + teamColor
                                                      : FILL_SOURCE_INDICES;
    }
    if (skin <= 6)
        return skin;
    // From here the skin number and the source index differ by one: skin 7 takes source 8, and
    // skin 8 takes source 9.
    if (skin == 7)
        return 8;
    if (skin == 8)
        return 9;
    return FILL_SOURCE_INDICES;
}

// ---- Stat bar ----

namespace UiCtlProgressDetail {

// Shared by all stat bars: filled when the class is registered and emptied when it is
// unregistered. Bars keep only indices into it.
FillSource s_statSources[FILL_SOURCE_INDICES];
FillSourceAtlas s_statAtlas;
HGrTexture s_teamArt;
constexpr float STAT_FADE_SECONDS = 0.2f;
constexpr uint8_t FAINT_ALPHA = 60;

// A team's fill: the team art recoloured by the team's colour record.
HGrTexture TeamPicture(uint32_t team) {
    const HGrTexture texture =
        GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, {16, 16}, 0, 0x70 | GR_TEXTURE_BLIT_SOURCE);
    // The copy is made once the art has loaded, so the art stays open as long as the set.
    if (!s_teamArt)
        s_teamArt = GrTextureCreateFromFile(UiCtlArt::CPath(205435), GR_TEXTURE_BLIT_SOURCE);
    if (s_teamArt)
        GrTextureBlt(texture, {0, 0}, s_teamArt, {0, 0, 16, 16}, 0, 0);
    // Team 0 uses colour record 7. If there is no record, the art keeps its own colours.
    if (const ConstColor* c = ConstColorGetInfo(team ? team : 7))
        GrTextureAdjustColor(texture, c->f0, c->f1, c->f2, c->f3, c->f4);
    return texture;
}

// Fills the sources in index order, so each atlas image has the same index as its source.
void StatSourcesInit() {
    AtlasCreate(&s_statAtlas, {16, 16}, FILL_SOURCE_INDICES);
    for (uint32_t i = 0; i < FILL_SOURCE_INDICES; ++i) {
        if (s_statSources[i].material)
            AssertFailed("!fillSource->material", __FILE__, __LINE__);
        // Team sources get recoloured art, the others a file. Indices 0 to 8 map to 205426 to
        // 205434; 205435 is the team art, so the indices between 8 and the first team source use
        // 205436 instead.
        const HGrTexture picture =
            i >= FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST
                ? TeamPicture(i - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)
                : GrTextureCreateFromFile(UiCtlArt::CPath(i <= 8 ? 205426 + i : 205436), GR_TEXTURE_BLIT_SOURCE);
        // Edge columns 5 and 4 of the 16 pixel picture make the edge width -1, the folded case of
        // UiCtlProgressFillColumns.
        s_statSources[i] = AtlasAdd(&s_statAtlas, i, picture, 5, 4);
        if (!s_statSources[i].material)
            AssertFailed("ptr->material", __FILE__, __LINE__);
    }
    ArrowsAddRef();
}

void StatSourcesRelease() {
    AtlasRelease(&s_statAtlas, s_statSources, FILL_SOURCE_INDICES);
    if (s_teamArt)
        GrTextureClose(s_teamArt);
    s_teamArt = nullptr;
    ArrowsRelease();
}

const FillSource* StatSource(uint32_t index) {
    return index < FILL_SOURCE_INDICES ? &s_statSources[index] : nullptr;
}

// The state of one stat bar. Setters store a value and invalidate the layers that show it, and
// Build draws whichever layers are asked for. In the masks, bit n stands for content layer n: 0x10
// is the fill on layer 4, 0x20 the marker or the old fill on 5, 0x40 the border on 6, 0x100 text
// and arrows on 8, and 0x200 the flag overlay on 9.
class CStat : public CCtlInstance {
public:
    void OnCreate(void*) override {}
    void OnDestroy() override {
        // The update message is registered exactly while a fade is running, so a positive fade
        // time means there is something to undo.
        if (m_fadeTime > 0)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnUpdate(void* data) override {
        const float dt = static_cast<const FrameUpdateMsg*>(data)->smoothed;
        m_fadeTime = std::max(0.0f, m_fadeTime - dt);
        // The exact comparison is sound because the time was just held at 0.0f from below.
        if (m_fadeTime == 0) {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
            // With the fade over, rebuilding layers 4 and 5 drops the old fill.
            FrameInvalidateLayers(m_frameId, 0x30);
        } else {
            TArray<HGrModel> models;
            // During the fade only the alpha changes, so the models already on layer 5 are
            // adjusted in place and no geometry is rebuilt.
            FrameContentCollect(m_frameId, 5, &models);
            for (HGrModel model : models)
                FrameGetModelOps().setAlpha(model, FadeAlpha());
        }
    }
    void OnGetClientRect(void* out) override {
        // The 2 units on each side match the border that Build grows around the rectangle. For the
        // wide style the engine bar's own answer is left as it stands.
        if (!FrameTestStyles(m_frameId, UI_CTL_PROGRESS_STAT_STYLE_WIDE))
            *static_cast<FrameInsets*>(out) = {2, 2, 2, 2};
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, FrameGetFontHeight(m_frameId) + 2};
    }

    void Build(const CtlProgressDraw& draw);
    // Translates the engine bar's part bits into layer masks; parts 0x5, for example, gives 0x110.
    // If no known bit is set, the frame is left alone.
    void Invalidate(uint32_t parts) {
        uint32_t layers = 0;
        if (parts & 0x1)
            layers |= 0x10;
        if (parts & 0x2)
            layers |= 0x30;
        if (parts & 0x4)
            layers |= 0x100;
        if (layers)
            FrameInvalidateLayers(m_frameId, layers);
    }
    void SetFlag(uint32_t bit, bool on) {
        m_flags = on ? (m_flags | bit) : (m_flags & ~bit);
        FrameInvalidateLayers(m_frameId, 0x200);
    }
    void SetMarker(uint32_t marker) {
        m_marker = marker;
        FrameInvalidateLayers(m_frameId, 0x20);
    }
    void SetRate(int32_t rate) {
        m_rate = rate;
        FrameInvalidateLayers(m_frameId, 0x100);
    }
    void SetLook(uint32_t skin, uint32_t team) {
        if (skin == m_skin && team == m_team)
            return;
        m_skin = skin;
        m_team = team;
        const uint32_t source = UiCtlProgressStatFillSource(skin, team);
        // The fill shown until now becomes the one that fades out on layer 5, while the new one is
        // drawn on layer 4.
        m_previous = m_current;
        m_current = source;
        const bool wasFading = m_fadeTime > 0;
        m_fadeTime = 0;
        // A fade needs a real fill on both sides, so the first look of a new bar appears at once.
        // Faint bars do not fade, as the fade would set the same alpha that makes them faint.
        if (m_previous != FILL_SOURCE_INDICES && m_current != FILL_SOURCE_INDICES &&
            !FrameTestStyles(m_frameId, UI_CTL_PROGRESS_STAT_STYLE_FAINT)) {
            m_fadeTime = STAT_FADE_SECONDS;
            // A change during a fade restarts the time but must not register the update a second
            // time, since it is unregistered only once at the end.
            if (!wasFading)
                FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        } else if (wasFading) {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
        }
        FrameInvalidateLayers(m_frameId, 0x30);
    }
    uint32_t Skin() const { return m_skin; }
    uint32_t Team() const { return m_team; }

private:
    uint32_t FadeAlpha() const {
        // The old fill starts opaque and vanishes: 0.2 seconds left gives 255, 0.1 gives 127 and 0
        // gives 0.
        return uint32_t((1 - UiCtlProgressEase(m_fadeTime, STAT_FADE_SECONDS)) * 255);
    }
    void Add(TArray<HGrModel>* models, uint32_t layer, bool faint, TArray<HGrModel>* keep = nullptr) {
        if (faint) {
            // The alpha has to be set before the models are handed over, because that call closes
            // them and empties the list.
            for (HGrModel model : *models)
                FrameGetModelOps().setAlpha(model, FAINT_ALPHA);
        }
        UiCtlProgressAddModels(m_frameId, models, layer, keep);
    }

    float m_fadeTime = 0;
    uint32_t m_previous = FILL_SOURCE_INDICES;
    uint32_t m_current = FILL_SOURCE_INDICES;
    // The largest value means no marker, since Build draws one only when it is below the maximum.
    uint32_t m_marker = 0xFFFFFFFFu;
    int32_t m_rate = 0;
    uint32_t m_skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t m_team = UI_CTL_PROGRESS_TEAM_COLORS;
    // The widest text measured so far. It only grows, so the arrows do not jump back and forth as
    // the text changes.
    float m_textWidth = 0;
    uint32_t m_flags = 0;
};

void CStat::Build(const CtlProgressDraw& draw) {
    const HFrame id = m_frameId;
    GrRect bar = {draw.rect[0], draw.rect[1], draw.rect[2], draw.rect[3]};
    if (!(bar.x0 <= bar.x1 && bar.y0 <= bar.y1))
        return;
    // The border, text and flag overlay use the rectangle as it stands on screen; the fill and
    // arrows use the one laid flat below.
    const GrRect frameRect = bar;
    const bool upright = CtlProgressRectIsVertical(bar);
    if (upright)
        CtlProgressRotateRect(&bar);
    const bool faint = FrameTestStyles(id, UI_CTL_PROGRESS_STAT_STYLE_FAINT);
    TArray<HGrModel> models;
    if (draw.layers & 0x10) {
        UiCtlProgressFillModels(bar, StatSource(m_current), draw.curr, draw.max, upright, &models);
        Add(&models, 4, faint);
    }
    if (draw.layers & 0x20) {
        // The marker and the fading fill share layer 5, and the marker takes precedence. A marker
        // at or above the maximum is not drawn, so none appears when the maximum is 0.
        if (m_marker < draw.max) {
            UiCtlProgressFillModels(bar, StatSource(FILL_SOURCE_INDEX_MARKER), m_marker, draw.max, upright,
                                    &models);
            Add(&models, 5, faint);
        } else if (m_fadeTime > 0) {
            UiCtlProgressFillModels(bar, StatSource(m_previous), draw.curr, draw.max, upright, &models);
            for (HGrModel model : models)
                FrameGetModelOps().setAlpha(model, FadeAlpha());
            // The update refreshes the fading models' alpha where the layer keeps them.
            Add(&models, 5, false);
        }
    }
    if (draw.layers & 0x40) {
        const uint32_t styles = FrameTestStyles(id, ~0u);
        HGrModel model = nullptr;
        if (styles & UI_CTL_PROGRESS_STAT_STYLE_WIDE) {
            uint32_t art = 205437;
            // The wide border reaches 7 units past each end and 2 above and below. An open side is
            // cut back to the bar's own edge, and if both open styles are set the right one wins.
            GrRect r = UiCtlArt::Grow(frameRect, -7, -2, 7, 2);
            if (styles & UI_CTL_PROGRESS_STAT_STYLE_OPEN_RIGHT) {
                art = 382133;
                r.x1 = frameRect.x1;
            } else if (styles & UI_CTL_PROGRESS_STAT_STYLE_OPEN_LEFT) {
                art = 382134;
                r.x0 = frameRect.x0;
            }
            UiCtlArt::Grid(id, r, art, 32, 32, 6, &model);
        } else {
            UiCtlArt::Grid(id, UiCtlArt::Grow(frameRect, -2, -2, 2, 2), 205438, 16, 16, 6, &model);
        }
        if (model) {
            if (faint)
                FrameGetModelOps().setAlpha(model, FAINT_ALPHA);
            FrameGetModelOps().close(model);
        }
    }
    if (draw.layers & 0x100) {
        const float fontHeight = FrameGetFontHeight(id);
        const uint32_t styles = FrameTestStyles(id, ~0u);
        const bool text = draw.text && UiCtlProgressStatShowsText(styles, frameRect, fontHeight);
        if (text) {
            GrRect r = frameRect;
            const float unit = FrameGetUiScale();
            r.y0 -= unit;
            r.y1 -= unit;
            if (styles & UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS) {
                // Forced text may be wider than the bar, so the rectangle is widened by the same
                // amount on both sides, which keeps its centre in place.
                r.x0 -= 5000;
                r.x1 += 5000;
            }
            GrRect bounds = {};
            TextParams params = {TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, nullptr};
            TArray<HGrModel> lines;
            FrameSetText(id, draw.text, -1, r, 21, FRAME_TEXT_STYLE_DEFAULT, 16, 0xFFF0F0F0, &params, &lines,
                         8);
            // Measured before the arrows are placed below, which need the width to keep clear of
            // the text.
            m_textWidth = std::max(m_textWidth, bounds.x1 - bounds.x0);
            for (HGrModel line : lines) {
                if (faint)
                    FrameGetModelOps().setAlpha(line, FAINT_ALPHA);
                FrameGetModelOps().close(line);
            }
        }
        // Both conditions guard asserts in UiCtlProgressDrawArrows, which accepts neither a zero
        // count nor a height of zero.
        if (m_rate && fontHeight > 0) {
            UiCtlProgressDrawArrows(id, 8, bar, m_rate, fontHeight, text ? m_textWidth : 0, upright, &models);
            // The arrows are already in the layer, so they are only made faint and closed here;
            // passing them through Add would put them in twice.
            for (HGrModel model : models) {
                if (faint)
                    FrameGetModelOps().setAlpha(model, FAINT_ALPHA);
                FrameGetModelOps().close(model);
            }
            models.Clear();
        }
    }
    // With neither flag set nothing is drawn, so a redraw after the last flag is cleared leaves
    // the layer without an overlay.
    if ((draw.layers & 0x200) && (m_flags & 0x3)) {
        // Each combination has its own art: both flags 205441, only 0x2 205440, only 0x1 205439.
        const uint32_t art = (m_flags & 0x3) == 0x3 ? 205441 : (m_flags & 0x2) ? 205440 : 205439;
        HGrModel model = nullptr;
        UiCtlArt::Grid(id, UiCtlArt::Grow(frameRect, -2, -2, 2, 2), art, 16, 16, 9, &model);
        if (model) {
            if (faint)
                FrameGetModelOps().setAlpha(model, FAINT_ALPHA);
            FrameGetModelOps().close(model);
        }
    }
}

}  // namespace UiCtlProgressDetail

uint32_t UiCtlProgressStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlProgressDetail;
    // The setter messages carry their number in the data pointer itself, while BUILD passes a real
    // pointer to the draw request.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlProgressProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The shared pictures belong to the class rather than to a bar, so they are made at
            // registration and released when the class is unregistered.
            StatSourcesInit();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            StatSourcesRelease();
            return 0;
        case UiCtlProgressMsg::BUILD:
            UiCtlInstanceGet<CStat>(hdr)->Build(*static_cast<const CtlProgressDraw*>(data));
            return 0;
        case UiCtlProgressMsg::INVALIDATE:
            UiCtlInstanceGet<CStat>(hdr)->Invalidate(value);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_1:
            UiCtlInstanceGet<CStat>(hdr)->SetFlag(0x1, value != 0);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_MARKER:
            UiCtlInstanceGet<CStat>(hdr)->SetMarker(value);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_RATE:
            // The cast restores the sign of a falling rate: 0xFFFFFFFE becomes -2, which draws two
            // arrows to the left.
            UiCtlInstanceGet<CStat>(hdr)->SetRate(int32_t(value));
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_FLAG_2:
            UiCtlInstanceGet<CStat>(hdr)->SetFlag(0x2, value != 0);
            return 0;
        case UI_CTL_PROGRESS_STAT_MSG_SET_SKIN: {
            // The upper bound itself is allowed: it is the value a new bar starts with, before a
            // skin is chosen.
            if (!(value <= UI_CTL_PROGRESS_STAT_SKINS))
                AssertFailed("skin <= UI_CTL_PROGRESS_STAT_SKINS", __FILE__, __LINE__);
            CStat* stat = UiCtlInstanceGet<CStat>(hdr);
            stat->SetLook(value, stat->Team());
            return 0;
        }
        case UI_CTL_PROGRESS_STAT_MSG_SET_TEAM: {
            if (!(value <= UI_CTL_PROGRESS_TEAM_COLORS))
                AssertFailed("teamColor <= UI_CTL_PROGRESS_TEAM_COLORS", __FILE__, __LINE__);
            CStat* stat = UiCtlInstanceGet<CStat>(hdr);
            // Skin and team together select the fill, so each message passes the other's current
            // value along unchanged.
            stat->SetLook(stat->Skin(), value);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
        case FRAME_MSG_MEASURE:
            // The skin answers after the engine bar, whose own answer it replaces.
            return UiCtlProgressAnswerAfterBase<CStat>(hdr, data, out);
        default:
            break;
    }
    return UiCtlInstance<CStat>(hdr, data, out);
}
