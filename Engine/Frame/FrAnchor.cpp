// Layout anchors: an ordered list per frame that places children by child code against the client
// area's edges or next to the child an earlier anchor placed, and sizes the frame from them.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>

namespace FrAnchorDetail {

constexpr uint32_t ANCHORS_CHUNK = 64;
// Any one of these states is enough for Place to give a child no room, but only when its anchor
// carries FRAME_ANCHOR_SKIP_HIDDEN.
constexpr uint32_t INVISIBLE_STATES = FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED_OUT | FRAME_STATE_TRANSPARENT;
constexpr uint32_t CELLS = 9;

// One record per anchor that Place finished, in list order. Later anchors look records up by key,
// which holds the child code of the anchor that made them, and Contribute reads them once all are
// placed.
struct Placed {
    Rect rect;
    uint32_t flags;
    uint32_t key;
    uint32_t cell;
    // Filled in even for an anchor with FRAME_ANCHOR_CLIENT, which ignores it for its position;
    // Contribute relies on it being there.
    int32_t reference;  // index of the reference's record, -1 none
};

// Working data of a single pass over a frame's anchors. The cells grow as anchors are placed, so
// an anchor that reads them sees only what earlier anchors have put there.
struct PlaceState {
    float width;
    float height;
    Rect cells[CELLS];
    TArray<Placed> placed;
};

// Columns run centre, left, right and rows run bottom, middle, top, so right plus top gives 2 * 3
// + 2 = 8 and no alignment at all gives 3, the middle. Left wins over right and bottom over top
// when both are set.
uint32_t CellOf(uint32_t flags) {
    const uint32_t column = (flags & FRAME_ANCHOR_ALIGN_LEFT)    ? 1
                            : (flags & FRAME_ANCHOR_ALIGN_RIGHT) ? 2
                                                                 : 0;
    const uint32_t row = (flags & FRAME_ANCHOR_ALIGN_BOTTOM) ? 0 : (flags & FRAME_ANCHOR_ALIGN_TOP) ? 2 : 1;
    return row * 3 + column;
}

// Each cell starts as a point on the edge or centre line it belongs to, not as an empty rectangle
// at the origin. Span then grows it from that point, so the distance to the edge counts as used: a
// left-aligned child at 10 to 50 makes its cell 0 to 50 wide.
void InitState(PlaceState* state, const Vec2& available) {
    state->width = available.x;
    state->height = available.y;
    const float xs[3] = {available.x / 2, 0, available.x};
    const float ys[3] = {0, available.y / 2, available.y};
    for (uint32_t cell = 0; cell < CELLS; ++cell) {
        const float x = xs[cell % 3];
        const float y = ys[cell / 3];
        state->cells[cell] = {x, y, x, y};
    }
}

// What one row (or column) of the grid needs: the centred cell counts with twice the larger side,
// and a gap separates each two filled cells; 0 for an empty line.
float LineNeed(float centre, float sideA, float sideB, float g) {
    // With a centre of 40, sides of 10 and 30 and g of 5, three cells are filled and the result is
    // 40 + 2 * 30 + 2 * 5 = 110. The larger side counts twice because the centre must stay in the
    // middle.
    const uint32_t filled = (centre > 0) + (sideA > 0) + (sideB > 0);
    if (!filled)
        return 0;
    const float gaps = float(filled - 1) * g;
    return centre > 0 ? centre + 2 * std::max(sideA, sideB) + gaps : sideA + sideB + gaps;
}

// Having no extent on one axis is enough to count as empty.
bool CellEmpty(const Rect& r) {
    return r.x1 - r.x0 <= 0 || r.y1 - r.y0 <= 0;
}

// A cell's width; the centre column's stays centred, so it counts twice its larger half.
float CellWidth(const PlaceState& state, uint32_t cell) {
    const Rect& r = state.cells[cell];
    if (CellEmpty(r))
        return 0;
    // In a width of 100, a centre cell from 40 to 70 reaches 20 past the middle and 10 before it,
    // so it needs 2 * 20 = 40.
    if (cell % 3 == 0)
        return 2 * std::max(r.x1 - state.width / 2, state.width / 2 - r.x0);
    return r.x1 - r.x0;
}

float CellHeight(const PlaceState& state, uint32_t cell) {
    const Rect& r = state.cells[cell];
    if (CellEmpty(r))
        return 0;
    // The centred row is number 1, while the centred column in CellWidth is number 0; the two
    // numberings in CellOf differ, so these tests must not be made alike.
    if (cell / 3 == 1)
        return 2 * std::max(r.y1 - state.height / 2, state.height / 2 - r.y0);
    return r.y1 - r.y0;
}

Rect Span(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool IsPopupOrOverlay(const Frame* frame) {
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// The flags of one axis: attached after (right of, above) and before the reference, aligned with
// its low and high edges; centring is shared by both axes.
struct AnchorAxis {
    uint32_t after;
    uint32_t before;
    uint32_t alignLow;
    uint32_t alignHigh;
};
constexpr AnchorAxis AXIS_X = {FRAME_ANCHOR_RIGHT_OF, FRAME_ANCHOR_LEFT_OF, FRAME_ANCHOR_ALIGN_LEFT,
                               FRAME_ANCHOR_ALIGN_RIGHT};
constexpr AnchorAxis AXIS_Y = {FRAME_ANCHOR_ABOVE, FRAME_ANCHOR_BELOW, FRAME_ANCHOR_ALIGN_BOTTOM,
                               FRAME_ANCHOR_ALIGN_TOP};

// The space from the attachment point to the far side of the available extent, in flag precedence.
float AxisLargest(uint32_t f, const AnchorAxis& a, float lo, float hi, float avail, float offset, float gap) {
    // For a child after a reference that ends at 50, with 200 available, an offset of 10 and a gap
    // of 5, the room is 200 - 50 - 10 - 5 = 135. The clamp at the end needs avail to be zero or
    // more.
    float largest = avail;
    const float centre = (lo + hi) / 2;
    if (f & a.after)
        largest = avail - hi - offset - gap;
    else if (f & a.before)
        largest = lo + offset - gap;
    else if (f & a.alignLow)
        largest = avail - lo - offset;
    else if (f & FRAME_ANCHOR_CENTER)
        largest = 2 * std::min(centre, avail - centre);
    else if (f & a.alignHigh)
        largest = hi + offset;
    return std::clamp(largest, 0.0f, avail);
}

// With 200 available and an extent of 50, the result is 0 for low, 150 for high and 75 with
// neither flag. Low wins if both are set.
float AxisClientPos(uint32_t f, const AnchorAxis& a, float avail, float extent) {
    return (f & a.alignLow) ? 0 : (f & a.alignHigh) ? avail - extent : (avail - extent) / 2;
}

// Against the reference; with no flag on the axis, as the reference is aligned to the client area.
float AxisRefPos(uint32_t f, uint32_t refFlags, const AnchorAxis& a, float lo, float hi, float avail,
                 float extent, float gap) {
    // The order of the tests is the precedence, and it matches AxisLargest so that the room
    // offered and the position come from the same flag. Centring therefore beats high alignment
    // but loses to low alignment.
    if (f & a.after)
        return hi + gap;
    if (f & a.before)
        return lo - extent - gap;
    if (f & a.alignLow)
        return lo;
    if (f & FRAME_ANCHOR_CENTER)
        return (lo + hi - extent) / 2;
    if (f & a.alignHigh)
        return hi - extent;
    return AxisClientPos(refFlags, a, avail, extent);
}

}  // namespace FrAnchorDetail

// One entry of a frame's anchor list. Place runs in both passes and appends at most one record to
// the shared state; Contribute runs only when measuring, after every anchor has had its turn.
class CFrameLayoutAnchor {
public:
    CFrameLayoutAnchor(uint32_t code, uint32_t flags, uint32_t key)
        : m_code(code), m_flags(flags), m_key(key) {}
    // FrameLayoutAnchorsFree deletes through this base type, so the destructor has to stay virtual
    // for derived anchors.
    virtual ~CFrameLayoutAnchor() = default;
    virtual void Contribute(const FrAnchorDetail::PlaceState& state, uint32_t index, Vec2* size) const;
    virtual void Place(FrAnchorDetail::PlaceState* state, Frame* frame, bool apply) const;
    virtual bool HasCode(uint32_t code) const { return code == m_code; }

    uint32_t m_code;
    uint32_t m_flags;
    uint32_t m_key;
    // Its meaning depends on the flags: an offset with FRAME_ANCHOR_OFFSET, a minimum with
    // FRAME_ANCHOR_MIN_PAIR, a maximum with FRAME_ANCHOR_LIMIT alone, and the wanted size when
    // none of the three is set.
    Vec2 m_pair1 = {0, 0};
    // Read only when FRAME_ANCHOR_LIMIT and FRAME_ANCHOR_MIN_PAIR are both set; it is then the
    // maximum, as the first pair holds the minimum.
    Vec2 m_pair2 = {0, 0};

private:
    int32_t FindReference(const FrAnchorDetail::PlaceState& state) const;
    Rect ReferenceRect(const FrAnchorDetail::PlaceState& state, int32_t reference) const;
};

int32_t CFrameLayoutAnchor::FindReference(const FrAnchorDetail::PlaceState& state) const {
    const uint32_t count = state.placed.Count();
    // This means the last record, not the last anchor: an anchor that left no record, such as a
    // popup while measuring, is passed over.
    if (m_key == FRAME_ANCHOR_PREVIOUS)
        return count ? int32_t(count - 1) : -1;
    // Searching backwards lets the newest record win when several anchors placed the same child
    // code.
    for (uint32_t i = count; i-- > 0;) {
        if (state.placed[i].key == m_key)
            return int32_t(i);
    }
    return -1;
}

// The index must be a valid record, so callers test for -1 first. With FRAME_ANCHOR_CELL_SPAN the
// child attaches to the extent of whole grid cells as grown so far, in the reference's row for x
// and in its column for y.
Rect CFrameLayoutAnchor::ReferenceRect(const FrAnchorDetail::PlaceState& state, int32_t reference) const {
    const FrAnchorDetail::Placed& ref = state.placed[uint32_t(reference)];
    if (!(m_flags & FRAME_ANCHOR_CELL_SPAN))
        return ref.rect;
    const uint32_t row = ref.cell / 3;
    const uint32_t column = ref.cell % 3;
    Rect r = ref.rect;
    const Rect* cells = state.cells;
    if (m_flags & FRAME_ANCHOR_ALIGN_LEFT) {
        r.x0 = cells[row * 3 + 1].x0, r.x1 = cells[row * 3 + 1].x1;
    } else if (m_flags & FRAME_ANCHOR_ALIGN_RIGHT) {
        r.x0 = cells[row * 3 + 2].x0, r.x1 = cells[row * 3 + 2].x1;
    } else {
        // Without a horizontal alignment the span covers all three cells of the row. Cells still
        // unfilled take part as their starting points, so the span runs at least from 0 to the
        // full width.
        const Rect s = FrAnchorDetail::Span(FrAnchorDetail::Span(cells[row * 3], cells[row * 3 + 1]),
                                            cells[row * 3 + 2]);
        r.x0 = s.x0, r.x1 = s.x1;
    }
    if (m_flags & FRAME_ANCHOR_ALIGN_BOTTOM) {
        r.y0 = cells[column].y0, r.y1 = cells[column].y1;
    } else if (m_flags & FRAME_ANCHOR_ALIGN_TOP) {
        r.y0 = cells[6 + column].y0, r.y1 = cells[6 + column].y1;
    } else {
        const Rect s =
            FrAnchorDetail::Span(FrAnchorDetail::Span(cells[column], cells[3 + column]), cells[6 + column]);
        r.y0 = s.y0, r.y1 = s.y1;
    }
    return r;
}

// Works out the size first, then the position, then records the result. With apply false no child
// is moved or sized, though it may still be measured and marked for later relayouts.
void CFrameLayoutAnchor::Place(FrAnchorDetail::PlaceState* state, Frame* frame, bool apply) const {
    using namespace FrAnchorDetail;
    const uint32_t f = m_flags;
    Frame* child = frame->relation.FindChildByCode(m_code);
    // Popups and overlays take no part in their parent's measured size. Returning before a record
    // is added also hides them from later anchors in this pass.
    if (!apply && child && IsPopupOrOverlay(child))
        return;
    const float W = state->width;
    const float H = state->height;
    const Vec2 offset = (f & FRAME_ANCHOR_OFFSET) ? m_pair1 : Vec2{0, 0};
    const float gap = (f & FRAME_ANCHOR_GAP) ? FrameFontStyleZeroHeight() : 0;
    const int32_t reference = FindReference(*state);
    const bool hasRef = reference >= 0 && !(f & FRAME_ANCHOR_CLIENT);
    const Rect ref = hasRef ? ReferenceRect(*state, reference) : Rect{0, 0, W, H};

    Vec2 size =
        (f & (FRAME_ANCHOR_LIMIT | FRAME_ANCHOR_MIN_PAIR | FRAME_ANCHOR_OFFSET)) ? Vec2{0, 0} : m_pair1;
    const bool takesSpace = child && !((f & FRAME_ANCHOR_SKIP_HIDDEN) && child->state.Test(INVISIBLE_STATES));
    // A missing or skipped child still gets a record of zero size further down, so anchors that
    // refer to its code keep a position to attach to.
    if (!takesSpace) {
        size = {0, 0};
    } else {
        Vec2 largest = {W, H};
        if (IsPopupOrOverlay(child)) {
            largest = {1, 1};
        } else if (hasRef) {
            largest.x = AxisLargest(f, AXIS_X, ref.x0, ref.x1, W, offset.x, gap);
            largest.y = AxisLargest(f, AXIS_Y, ref.y0, ref.y1, H, offset.y, gap);
        }
        // Filling is left out while measuring, since the frame would otherwise always ask for
        // everything it was offered.
        if (apply && (f & FRAME_ANCHOR_FILL_W))
            size.x = largest.x;
        if (apply && (f & FRAME_ANCHOR_FILL_H))
            size.y = largest.y;
        if (f & FRAME_ANCHOR_LIMIT) {
            const Vec2 limit = (f & FRAME_ANCHOR_MIN_PAIR) ? m_pair2 : m_pair1;
            // A zero side means no limit on that axis.
            if (limit.x)
                largest.x = std::min(largest.x, limit.x);
            if (limit.y)
                largest.y = std::min(largest.y, limit.y);
        }
        const Vec2 refSize = {ref.x1 - ref.x0, ref.y1 - ref.y0};
        if (hasRef && (f & FRAME_ANCHOR_AT_MOST))
            largest = {std::min(largest.x, refSize.x), std::min(largest.y, refSize.y)};
        // Minimums are applied before the cap below, so the cap wins: a minimum of 80 with 60
        // available gives 60. A side that becomes non-zero here is not taken from the child's own
        // measurement either.
        if (f & FRAME_ANCHOR_MIN_PAIR)
            size = {std::max(size.x, m_pair1.x), std::max(size.y, m_pair1.y)};
        if (hasRef && (f & FRAME_ANCHOR_AT_LEAST))
            size = {std::max(size.x, refSize.x), std::max(size.y, refSize.y)};
        // A child above or below the reference copies its width, and one beside it copies its
        // height.
        if (hasRef && (f & FRAME_ANCHOR_SAME)) {
            if (f & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW))
                size.x = refSize.x;
            if (f & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF))
                size.y = refSize.y;
        }
        size = {std::min(size.x, largest.x), std::min(size.y, largest.y)};

        // Zero stands for a side not decided yet. The child is measured within the capped room,
        // and only the undecided sides take the answer.
        if (size.x == 0 || size.y == 0) {
            const HFrame childId = child->msg.m_id;
            const Vec2 measured = FrameRectMeasure(child, largest.x, largest.y);
            // Measuring can end the child's life, so its id is read beforehand and the pointer is
            // not touched once the check fails. No record is left in that case.
            if (!Validate(childId))
                return;
            if (size.x == 0)
                size.x = measured.x;
            if (size.y == 0)
                size.y = measured.y;
            // Later relayouts of the child reach this frame.
            child->styles |= FRAME_STYLE_PARENT_LAYOUT_PENDING | FRAME_STYLE_PARENT_LAYOUT_FIRST;
        }
        if (!apply && (f & FRAME_ANCHOR_MEASURE_NO_W))
            size.x = 0;
        if (!apply && (f & FRAME_ANCHOR_MEASURE_NO_H))
            size.y = 0;
        size = {std::max(size.x, 0.0f), std::max(size.y, 0.0f)};
    }

    // Without a reference the anchor aligns to the client area as its own flags say.
    const uint32_t alignFlags = hasRef ? f : (f | FRAME_ANCHOR_CLIENT);
    float x, y;
    if (alignFlags & FRAME_ANCHOR_CLIENT) {
        x = AxisClientPos(f, AXIS_X, W, size.x);
        y = AxisClientPos(f, AXIS_Y, H, size.y);
    } else {
        // On an axis without a flag of its own, the child repeats the reference's alignment to the
        // client area.
        const uint32_t refFlags = state->placed[uint32_t(reference)].flags;
        x = AxisRefPos(f, refFlags, AXIS_X, ref.x0, ref.x1, W, size.x, gap);
        y = AxisRefPos(f, refFlags, AXIS_Y, ref.y0, ref.y1, H, size.y, gap);
    }
    x += offset.x;
    y += offset.y;
    if (!child || !(child->styles & FRAME_STYLE_POPUP)) {
        // Zero is applied last, so a child wider than the area starts at the low edge: a size of
        // 120 in 100 gives min(x, -20), then 0. Popups are exempt and may lie outside the client
        // area.
        x = std::max(0.0f, std::min(x, W - size.x));
        y = std::max(0.0f, std::min(y, H - size.y));
    }

    const Rect rect = {x, y, x + size.x, y + size.y};
    const uint32_t cell = CellOf(f);
    // A record without area is kept for later references but does not grow its cell, so it adds no
    // space to the measured size.
    if (!CellEmpty(rect))
        state->cells[cell] = Span(state->cells[cell], rect);
    state->placed.Add({rect, f, m_code, cell, reference});

    if (apply && takesSpace) {
        FrameRectSetPos(child, {x, y});
        FrameRectSetSize(child, size, true, true);
    }
}

// A client-aligned anchor is positioned by its alignment alone, so its attach flags do not move
// it. Here they raise the measured size until its cell and the reference's cell fit next to each
// other.
void CFrameLayoutAnchor::Contribute(const FrAnchorDetail::PlaceState& state, uint32_t index,
                                    Vec2* size) const {
    using namespace FrAnchorDetail;
    const uint32_t f = m_flags;
    const uint32_t attach =
        FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF | FRAME_ANCHOR_BELOW;
    if (!(f & FRAME_ANCHOR_CLIENT) || !(f & attach) || index >= state.placed.Count())
        return;
    const Placed& own = state.placed[index];
    if (own.reference < 0)
        return;
    const Placed& ref = state.placed[uint32_t(own.reference)];
    const float g = (f & FRAME_ANCHOR_GAP) ? FrameFontStyleZeroHeight() : 0;
    if (f & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) {
        const float r = CellWidth(state, ref.cell);
        const float o = CellWidth(state, own.cell);
        // A centred cell needs equal room on both sides. With a centred own cell of 40, a
        // reference of 10 and a gap of 5, the need is 2 * (5 + 10) + 40 = 70; with neither centred
        // it is the plain sum.
        const float needed = own.cell % 3 == 0   ? 2 * (g + r) + o
                             : ref.cell % 3 == 0 ? r + 2 * (g + o)
                                                 : g + r + o;
        size->x = std::max(size->x, needed);
    }
    if (f & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) {
        const float r = CellHeight(state, ref.cell);
        const float o = CellHeight(state, own.cell);
        const float needed = own.cell / 3 == 1   ? 2 * (g + r) + o
                             : ref.cell / 3 == 1 ? r + 2 * (g + o)
                                                 : g + r + o;
        size->y = std::max(size->y, needed);
    }
}

void FrameLayoutAnchorsApply(Frame* frame, const Vec2& clientSize) {
    if (!frame->anchors)
        return;
    const HFrame id = frame->msg.m_id;
    FrAnchorDetail::PlaceState state;
    FrAnchorDetail::InitState(&state, clientSize);
    // Placing a child may destroy the frame or drop its list, so both are checked before each
    // step, the id first because the frame pointer is only usable while it holds.
    for (uint32_t i = 0; Validate(id) && frame->anchors && i < frame->anchors->Count(); ++i)
        (*frame->anchors)[i]->Place(&state, frame, true);
}

// Runs a trial placement, takes the needs of the grid's three rows and three columns, then lets
// anchors raise the result. A frame without anchors, or one that dies on the way, measures as
// zero.
Vec2 FrameLayoutAnchorsMeasure(Frame* frame, const Vec2& available) {
    using namespace FrAnchorDetail;
    if (!frame->anchors || !frame->anchors->Count())
        return {0, 0};
    const HFrame id = frame->msg.m_id;
    PlaceState state;
    InitState(&state, available);
    TArray<uint32_t> placedIndex;
    for (uint32_t i = 0; Validate(id) && i < frame->anchors->Count(); ++i) {
        const uint32_t before = state.placed.Count();
        (*frame->anchors)[i]->Place(&state, frame, false);
        // Maps anchor numbers to record numbers, which drift apart once an anchor leaves no
        // record; the all-ones value marks those.
        placedIndex.Add(state.placed.Count() > before ? before : 0xFFFFFFFFu);
    }
    if (!Validate(id))
        return {0, 0};
    const float g = FrameFontStyleZeroHeight();
    Vec2 size = {0, 0};
    for (uint32_t line = 0; line < 3; ++line) {
        // Row line: cells centre, left, right; column line: bottom, middle, top.
        size.x = std::max(size.x, LineNeed(CellWidth(state, line * 3), CellWidth(state, line * 3 + 1),
                                           CellWidth(state, line * 3 + 2), g));
        size.y = std::max(size.y, LineNeed(CellHeight(state, 3 + line), CellHeight(state, line),
                                           CellHeight(state, 6 + line), g));
    }
    // This needs its own loop, because Contribute reads cell sizes that are final only after the
    // last Place.
    for (uint32_t i = 0; i < frame->anchors->Count(); ++i) {
        if (placedIndex[i] != 0xFFFFFFFFu)
            (*frame->anchors)[i]->Contribute(state, placedIndex[i], &size);
    }
    return size;
}

void FrameLayoutAnchorsFree(Frame* frame) {
    TArray<CFrameLayoutAnchor*>* anchors = frame->anchors;
    if (!anchors)
        return;
    // The list is detached before anything is deleted, so code reached from a destructor finds no
    // half-freed list on the frame.
    frame->anchors = nullptr;
    for (uint32_t i = anchors->Count(); i-- > 0;)
        DEL((*anchors)[i]);
    DEL(anchors);
}

void FrameAddLayoutAnchor(HFrame frameId, uint32_t childCode, uint32_t flags, uint32_t referenceKey) {
    ASSERT(frameId);
    Frame* frame = Frame::FromId(frameId);
    if (!frame->anchors)
        frame->anchors = NEW(TArray<CFrameLayoutAnchor*>, FrAnchorDetail::ANCHORS_CHUNK);
    // The first anchor has nothing before it to refer to, so it always aligns to the client area.
    if (!frame->anchors->Count())
        flags |= FRAME_ANCHOR_CLIENT;
    frame->anchors->Add(NEW(CFrameLayoutAnchor, childCode, flags, referenceKey));
    FrameRectRelayout(frame);
    // The relayout may destroy the frame, so its id is checked again before the pointer is used.
    if (Validate(frameId))
        FrameRectInvalidate(frame, false);
}
