// The scroll bar: a position in an integer range shown by two arrows, a track and a proportional
// thumb. It never moves itself: clicks, held buttons, thumb drags, keys and smooth scrolls become
// notifications, and the owner answers by setting the position.
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameTip.h"

#include <algorithm>
#include <cmath>

namespace CtlScrollDetail {

// The order matters: values 1 to 4 index the table in NotifyCode, and the range tests in
// OnMouseDown and OnTimer take them as the parts that repeat while held.
enum : uint32_t {
    ELEMENT_NONE = 0,
    ELEMENT_END_ARROW = 1,
    ELEMENT_START_ARROW = 2,
    ELEMENT_TRACK_AFTER = 3,
    ELEMENT_TRACK_BEFORE = 4,
    ELEMENT_THUMB = 5,
};
enum : uint32_t {
    // CtlScrollProc has no case of its own for this one, so senders zero the struct first and read
    // a 0 as "use the default".
    MSG_METRICS = 86,
    MSG_GET_ELEMENT = 87,
    MSG_GET_PAGE = 88,
    MSG_GET_POS = 89,
    MSG_GET_RANGE = 90,
    MSG_SMOOTH = 91,
    MSG_INTO_VIEW = 92,
    MSG_SET_PAGE = 93,
    MSG_SET_POS = 94,
    MSG_SET_RANGE = 95,
};
constexpr float DEFAULT_THICKNESS = 12;
constexpr float DEFAULT_LENGTH = 24;
constexpr float MIN_THUMB = 32;
// The wait before the first repeat is five times the later ones, so a short click gives a single
// step.
constexpr float FIRST_REPEAT = 0.5f;
constexpr float NEXT_REPEAT = 0.1f;
constexpr float SMOOTH_TIME = 0.08f;
constexpr uint32_t TIMER_REPEAT = 0;

// A smooth scroll under way. Current and target are positions kept as floats, so slow movement
// isn't lost to rounding between ticks.
struct Smooth {
    float timeConstant;
    float current;
    float target;
    float velocity;
};

struct CCtlScroll {
    // The part being held. While it is the thumb, ThumbStart goes by the pointer and not by the
    // position.
    uint32_t element = ELEMENT_NONE;
    // The size at the last Build, which hit tests and drags go by; sizeW and sizeH come from the
    // last size message and serve the gamepad query.
    float contentW = 0;
    float contentH = 0;
    float sizeW = 0;
    float sizeH = 0;
    // Last pointer coordinate along the bar's axis.
    float pointer = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t min = 0;
    int32_t max = 0;
    bool vertical = true;
    // Owned by this struct; null when no smooth scroll is running.
    Smooth* smooth = nullptr;
    // Distance from the pointer to the thumb's start edge when it was taken, so the thumb doesn't
    // jump under the pointer.
    float grab = 0;

    // Both ends count, so 0 to 99 is 100. It is 64 bits wide because max - min can exceed the
    // 32-bit range.
    int64_t Count() const { return int64_t(max) - min + 1; }
    bool Scrolls() const { return int64_t(page) < Count(); }
    // The last position still shows a full page: for 0 to 99 with a page of 10 it is 90. If
    // everything fits in one page, only min is allowed.
    int32_t Clamp(int64_t v) const {
        if (!Scrolls())
            return min;
        return int32_t(std::clamp<int64_t>(v, min, int64_t(max) - page + 1));
    }
};

// The geometry of one layout of the bar along its axis; "start" is the top of a vertical bar
// and the left of a horizontal one.
struct Geometry {
    float w, h;  // the content size
    float length;
    // In a vertical bar y grows upwards, so the end arrow lies below e and the start arrow above
    // f; in a horizontal bar e is to the right of f.
    float e;  // the end-arrow edge
    float f;  // the start-arrow edge
    float thumbLength;
    float scale;  // track units per position step
};

float ArrowLength(HFrame frameId, const CCtlScroll& s, float w, float h) {
    CtlScrollMetrics metrics = {0, 0};
    FrameSendMsg(frameId, MSG_METRICS, nullptr, &metrics);
    float arrow = metrics.arrowLength;
    // An arrow length of 0 means a square arrow, as long as the bar is thick.
    if (arrow == 0)
        arrow = s.vertical ? w : h;
    return std::max(arrow, 0.0f);
}

// Computes the parts along the axis. A vertical bar 200 high with arrows of 12 has e 12, f 188 and
// a track of 176. For 100 units and a page of 25 the thumb is 44 long and one step moves it by
// 1.76.
Geometry Layout(HFrame frameId, const CCtlScroll& s) {
    Geometry g = {};
    g.w = s.contentW;
    g.h = s.contentH;
    g.length = s.vertical ? g.h : g.w;
    const float arrow = ArrowLength(frameId, s, g.w, g.h);
    // Each arrow gets at most half the length, so the two can't overlap on a short bar.
    g.e = s.vertical ? std::min(arrow, g.h / 2) : std::max(g.w - arrow, g.w / 2);
    g.f = s.vertical ? g.h - g.e : g.w - g.e;
    const float track = std::fabs(g.f - g.e);
    if (s.Scrolls()) {
        const float count = float(s.Count());
        g.thumbLength = track * float(s.page) / count;
        // A page of 10 in 100 would give 17.6 on a track of 176, so the thumb becomes 32. On a
        // track shorter than 64 it takes half, leaving room to move.
        if (g.thumbLength < MIN_THUMB)
            g.thumbLength = std::min(track / 2, MIN_THUMB);
        // Worked out after the minimum length is applied, so the last position still brings the
        // thumb right up to the end arrow.
        g.scale = (track - g.thumbLength) / (count - float(s.page));
    } else {
        g.thumbLength = track;
        g.scale = 0;
    }
    return g;
}

// Takes its two edges in either order, since a vertical thumb starts at its higher coordinate and
// a horizontal one at its lower.
GrRect Span(const CCtlScroll& s, const Geometry& g, float a, float b) {
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    return s.vertical ? GrRect{0, lo, g.w, hi} : GrRect{lo, 0, hi, g.h};
}
GrRect EndArrow(const CCtlScroll& s, const Geometry& g, float e) {
    return s.vertical ? GrRect{0, 0, g.w, e} : GrRect{e, 0, g.w, g.h};
}
GrRect StartArrow(const CCtlScroll& s, const Geometry& g, float f) {
    return s.vertical ? GrRect{0, f, g.w, g.h} : GrRect{0, 0, f, g.h};
}

// Steps from the range's start, mirrored for a reversed bar.
int64_t Steps(const CCtlScroll& s, int64_t position, bool reversed) {
    const int64_t rel = position - s.min;
    // For 0 to 99 with a page of 10, position 0 becomes 90 steps and position 90 becomes 0. The
    // same formula turns steps back into a position offset in Wanted.
    return reversed ? s.Count() - int64_t(s.page) - rel : rel;
}

// A held thumb follows the pointer, kept within the track, so it glides between whole positions
// and doesn't wait for the owner. Otherwise it sits where the position puts it.
float ThumbStart(const CCtlScroll& s, const Geometry& g, bool reversed) {
    if (s.element == ELEMENT_THUMB) {
        const float start = s.vertical ? s.pointer + s.grab : s.pointer - s.grab;
        return s.vertical ? std::clamp(start, g.e + g.thumbLength, g.f)
                          : std::clamp(start, g.f, std::max(g.f, g.e - g.thumbLength));
    }
    const float p = float(Steps(s, s.pos, reversed));
    return s.vertical ? g.f - g.scale * p : g.f + g.scale * p;
}
float ThumbEnd(const CCtlScroll& s, const Geometry& g, float start) {
    return s.vertical ? start - g.thumbLength : start + g.thumbLength;
}

// Finds the part under a coordinate and, on the thumb, also records the grab distance. The element
// must not be the thumb when this is called, or ThumbStart would place the thumb by the pointer it
// is being tested against.
uint32_t HitTest(CCtlScroll* s, const Geometry& g, float x, bool reversed) {
    if (x < 0 || x > g.length)
        return ELEMENT_NONE;
    const float start = ThumbStart(*s, g, reversed);
    const float end = ThumbEnd(*s, g, start);
    if (s->vertical) {
        if (x > g.f)
            return ELEMENT_START_ARROW;
        if (x < g.e)
            return ELEMENT_END_ARROW;
        if (x > start)
            return ELEMENT_TRACK_BEFORE;
        if (x < end)
            return ELEMENT_TRACK_AFTER;
    } else {
        if (x < g.f)
            return ELEMENT_START_ARROW;
        if (x > g.e)
            return ELEMENT_END_ARROW;
        if (x < start)
            return ELEMENT_TRACK_BEFORE;
        if (x > end)
            return ELEMENT_TRACK_AFTER;
    }
    s->grab = std::fabs(start - x);
    return ELEMENT_THUMB;
}

uint32_t NotifyCode(uint32_t element, bool reversed) {
    static const uint32_t CODES[5] = {0, CTL_SCROLL_NOTIFY_STEP_FORWARD, CTL_SCROLL_NOTIFY_STEP_BACK,
                                      CTL_SCROLL_NOTIFY_PAGE_FORWARD, CTL_SCROLL_NOTIFY_PAGE_BACK};
    // The table covers elements 1 to 4 only, so callers must not pass the thumb.
    uint32_t code = CODES[element];
    // Relies on the forward codes being 7 and 9 with the matching back codes one higher; reversing
    // swaps the two of a pair.
    if (reversed)
        code = (code == 7 || code == 9) ? code + 1 : code - 1;
    return code;
}

// Goes through a signed pointer-sized integer, so a negative position keeps its sign.
void NotifyPosition(HFrame frameId, int32_t position) {
    FrameNotify(frameId, CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>(intptr_t(position)), nullptr);
}

// The inverse of ThumbStart: turns a pointer coordinate into a position. With f 188, a scale of
// 1.6, the pointer at 130 and a grab of 10, (58 - 10) / 1.6 gives 30 steps.
int32_t Wanted(const CCtlScroll& s, const Geometry& g, float pointer, bool reversed) {
    int64_t steps = 0;
    // The scale is 0 when nothing scrolls; the steps then don't matter, as Clamp returns min.
    if (g.scale != 0)
        steps = std::llround((((s.vertical ? g.f - pointer : pointer - g.f)) - s.grab) / g.scale);
    if (reversed)
        steps = s.Count() - int64_t(s.page) - steps;
    return s.Clamp(int64_t(s.min) + steps);
}

void Build(HFrame frameId, CCtlScroll* s, const FrameContentParams& params, uint32_t styles) {
    // Kept for the mouse handlers, so they test against the geometry that was drawn.
    s->contentW = params.width;
    s->contentH = params.height;
    const Geometry g = Layout(frameId, *s);
    const bool arrowsOnly = styles & CTL_SCROLL_STYLE_ARROWS_ONLY;
    const bool reversed = styles & CTL_SCROLL_STYLE_REVERSED;
    // The thumb has layer 0x20 to itself, so moving it doesn't rebuild the arrows and the track in
    // layer 0x10.
    if ((params.layers & 0x20) && !arrowsOnly) {
        const float start = ThumbStart(*s, g, reversed);
        const GrRect thumb = Span(*s, g, ThumbEnd(*s, g, start), start);
        if (!CtlRectIsEmpty(thumb))
            FrameSendAddMsg(frameId, 4, 0, thumb, 5, nullptr);
    }
    if (!(params.layers & 0x10) || !FrameIsValid(frameId))
        return;
    const GrRect track = Span(*s, g, g.e, g.f);
    if (!arrowsOnly && !CtlRectIsEmpty(track))
        FrameSendAddMsg(frameId, 3, 0, track, 4, nullptr);
    const GrRect start = StartArrow(*s, g, g.f);
    // An add message can end in the frame's destruction, so validity is tested again before each
    // further part.
    if (FrameIsValid(frameId) && !CtlRectIsEmpty(start))
        FrameSendAddMsg(frameId, 2, 0, start, 4, nullptr);
    const GrRect end = EndArrow(*s, g, g.e);
    if (FrameIsValid(frameId) && !CtlRectIsEmpty(end))
        FrameSendAddMsg(frameId, 1, 0, end, 4, nullptr);
}

// One tick of a critically damped spring, with c approximating exp(-x). For a time constant of
// 0.08 and a tick of 0.04, x is 1 and c is 0.375; starting at rest 100 short of the target, it
// ends the tick 75 short.
void SmoothStep(HFrame frameId, CCtlScroll* s, float t) {
    Smooth* smooth = s->smooth;
    // Cancelling only frees the scroll; the update message is given up here, on the next tick.
    if (!smooth) {
        FrameUnregisterMsg(frameId, FRAME_MSG_UPDATE);
        return;
    }
    const float w = 2 / smooth->timeConstant;
    const float x = w * t;
    const float diff = smooth->current - smooth->target;
    const float temp = (smooth->velocity + w * diff) * t;
    const float c = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    smooth->current = smooth->target + (diff + temp) * c;
    smooth->velocity = (smooth->velocity - w * temp) * c;
    const int32_t now = int32_t(std::lround(smooth->current));
    // Done once both round to the same position. The scroll is freed and cleared before the
    // notification, so a handler that starts a new one finds a clean state.
    if (now == int32_t(std::lround(smooth->target))) {
        DEL(smooth);
        s->smooth = nullptr;
    }
    NotifyPosition(frameId, now);
}

// Starts a smooth scroll or extends the running one. It doesn't touch the position; SmoothStep
// sends the notifications.
void SmoothBy(HFrame frameId, CCtlScroll* s, int32_t amount) {
    if (!s->smooth) {
        s->smooth =
            NEW(Smooth, Smooth{SMOOTH_TIME, float(s->pos), float(s->Clamp(int64_t(s->pos) + amount)), 0});
    } else {
        // The owner may have set a position other than the one last announced, in which case the
        // movement goes on from there.
        if (s->pos != int32_t(std::lround(s->smooth->current)))
            s->smooth->current = float(s->pos);
        // Adds to the old target and not to the position, so quick repeats add up: from 10, two
        // requests of 5 lead to 20.
        s->smooth->target = float(s->Clamp(std::llround(s->smooth->target) + amount));
    }
    FrameRegisterMsg(frameId, FRAME_MSG_UPDATE);
}

void CancelSmooth(CCtlScroll* s) {
    if (s->smooth) {
        DEL(s->smooth);
        s->smooth = nullptr;
    }
}

}  // namespace CtlScrollDetail

// ---- Message handlers ----

namespace CtlScrollDetail {

using namespace CtlIntDetail;
using M = MsgArgs<CCtlScroll>;

bool Reversed(const M& m) {
    return m.hdr.styles & CTL_SCROLL_STYLE_REVERSED;
}

// Draws the parts that Build adds as plain quads: 1 and 2 are the arrows, 3 the track, 4 the
// thumb. Other kinds are passed on.
uint32_t OnAdd(const M& m) {
    auto* add = static_cast<FrameAddMsg*>(m.data);
    static const GrColor COLORS[5] = {0, 0xff606060, 0xff606060, 0xffc8c8c8, 0xff808080};
    if (add->kind < 1 || add->kind > 4)
        return PassOn(m);
    CtlAddColorQuad(m.Id(), add->rect, COLORS[add->kind], add->layer, add->model);
    return 0;
}

void OnCreate(const M& m) {
    CCtlScroll* s = MakeInstance<CCtlScroll>(m.hdr);
    // Read from the style once, at creation; a later style change doesn't turn the bar.
    s->vertical = !(m.hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL);
    FrameSetTouchFlags(m.Id(), FRAME_TOUCH_ACCEPT, 0);
}

void OnDestroy(const M& m) {
    // The smooth scroll goes first, as the instance holds the only pointer to it.
    if (m.self)
        CancelSmooth(m.self);
    FreeInstance<CCtlScroll>(m.hdr);
}

void OnGamepadQuery(const M& m) {
    const CCtlScroll* s = m.self;
    CCtlScroll sized = *s;
    sized.contentW = s->sizeW;
    sized.contentH = s->sizeH;
    const Geometry g = Layout(m.Id(), sized);
    // Answers with the middle of the end arrow. On a vertical bar the area is at least as long as
    // the bar is wide, so a bar 12 by 200 with arrows no longer than 12 gives (6, 6).
    const GrRect r = EndArrow(sized, g, std::max(std::min(s->sizeW, s->sizeH), g.e));
    auto* query = static_cast<FrameGamepadQuery*>(m.out);
    query->x = (r.x0 + r.x1) / 2;
    query->y = (r.y0 + r.y1) / 2;
}

// Keys are translated to the parts a click would hit, so they send the same notifications and
// follow the reversed style too.
void OnKeyDown(const M& m) {
    uint32_t element = 0;
    switch (static_cast<const FrameKeyMsg*>(m.data)->key) {
        case CTL_KEY_PAGE_DOWN:
            element = ELEMENT_TRACK_AFTER;
            break;
        case CTL_KEY_PAGE_UP:
            element = ELEMENT_TRACK_BEFORE;
            break;
        case CTL_KEY_DOWN:
        case CTL_KEY_RIGHT:
            element = ELEMENT_END_ARROW;
            break;
        case CTL_KEY_LEFT:
        case CTL_KEY_UP:
            element = ELEMENT_START_ARROW;
            break;
        default:
            break;
    }
    if (element)
        FrameNotify(m.Id(), NotifyCode(element, Reversed(m)), nullptr, nullptr);
}

void OnMouseDown(const M& m) {
    const HFrame id = m.Id();
    CCtlScroll* s = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // Only a press with no other button down counts.
    if (mouse->buttonState != 1)
        return;
    CancelSmooth(s);
    s->pointer = s->vertical ? mouse->y : mouse->x;
    // Cleared before the hit test, which must place the thumb by the position. The pointer is
    // already stored, because a held thumb is drawn from it.
    s->element = ELEMENT_NONE;
    s->element = HitTest(s, Layout(id, *s), s->pointer, Reversed(m));
    FrameInvalidateContent(id);
    // Arrows and track notify at once and then repeat; taking the thumb sends nothing until it is
    // dragged.
    if (s->element >= ELEMENT_END_ARROW && s->element <= ELEMENT_TRACK_BEFORE) {
        FrameNotify(id, NotifyCode(s->element, Reversed(m)), nullptr, nullptr);
        if (FrameIsValid(id))
            FrameSetTimer(id, TIMER_REPEAT, FIRST_REPEAT);
    }
}

void OnMouseMove(const M& m) {
    const HFrame id = m.Id();
    CCtlScroll* s = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (!(mouse->buttonState & 1))
        return;
    const float pointer = s->vertical ? mouse->y : mouse->x;
    if (s->element == ELEMENT_THUMB) {
        const Geometry g = Layout(id, *s);
        // Compares the positions for the old and the new pointer, not the bar's own position, so
        // the owner hears only of whole steps even if it ignored an earlier one.
        const int32_t before = Wanted(*s, g, s->pointer, Reversed(m));
        const int32_t after = Wanted(*s, g, pointer, Reversed(m));
        s->pointer = pointer;
        FrameInvalidateLayers(id, 0x20);
        if (before != after)
            NotifyPosition(id, after);
    } else {
        // Kept up to date for OnTimer, which checks that the pointer is still on the held part.
        s->pointer = pointer;
    }
}

void OnMouseUp(const M& m) {
    if (static_cast<const FrameMouseMsg*>(m.data)->button == 0) {
        // Letting go returns the thumb to the place of the actual position, which is why the
        // content is redrawn.
        m.self->element = ELEMENT_NONE;
        FrameInvalidateContent(m.Id());
        FrameKillTimer(m.Id(), TIMER_REPEAT);
    }
}

void OnSize(const M& m) {
    const auto* size = static_cast<const FrameSizeMsg*>(m.data);
    m.self->sizeW = size->width;
    m.self->sizeH = size->height;
}

uint32_t OnMeasure(const M& m) {
    const CCtlScroll* s = m.self;
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    CtlScrollMetrics metrics = {0, 0};
    FrameSendMsg(m.Id(), MSG_METRICS, nullptr, &metrics);
    if (!FrameIsValid(m.Id()))
        return 0;
    const float across = metrics.thickness != 0 ? metrics.thickness : DEFAULT_THICKNESS;
    // Room for two arrows at least: an arrow length of 16 gives 32. Unless the bar has arrows
    // only, it takes the whole length offered.
    float along = metrics.arrowLength > 0 ? 2 * metrics.arrowLength : DEFAULT_LENGTH;
    if (!(m.hdr.styles & CTL_SCROLL_STYLE_ARROWS_ONLY))
        along = std::max(along, s->vertical ? msg->height : msg->width);
    *msg->result = s->vertical ? Vec2{across, along} : Vec2{along, across};
    return 0;
}

void OnTimer(const M& m) {
    const HFrame id = m.Id();
    const CCtlScroll* s = m.self;
    if (static_cast<const FrameTimerMsg*>(m.data)->timerId != TIMER_REPEAT)
        return;
    // The timer is set only for arrows and track, so any other element here is a broken state.
    if (s->element < ELEMENT_END_ARROW || s->element > ELEMENT_TRACK_BEFORE)
        AssertFailed("No valid case for switch variable 'm_element'", __FILE__, __LINE__);
    const uint32_t element = s->element;
    // The test runs on a copy, because it needs the element cleared and may write the grab
    // distance.
    CCtlScroll probe = *s;
    probe.element = ELEMENT_NONE;
    // Notifies only while the pointer is on the held part. Paging thus stops when the thumb
    // arrives under the pointer, while the timer runs on, so moving back onto the part resumes it.
    if (HitTest(&probe, Layout(id, *s), s->pointer, Reversed(m)) == element)
        FrameNotify(id, NotifyCode(element, Reversed(m)), nullptr, nullptr);
    if (FrameIsValid(id))
        FrameSetTimer(id, TIMER_REPEAT, NEXT_REPEAT);
}

// The getters' answer, to an out pointer that must be there.
template <class T>
void Answer(const M& m, T value, const char* name) {
    if (!m.out)
        AssertFailed(name, __FILE__, __LINE__);
    *static_cast<T*>(m.out) = value;
}

// Asks the owner for the smallest move that brings a range into view. If the range is already
// visible, or covers the view on both sides, nothing is sent.
void OnIntoView(const M& m) {
    const CCtlScroll* s = m.self;
    const auto* range = static_cast<const CtlScrollRange*>(m.data);
    if (!(range->max >= range->min))
        AssertFailed("range.max >= range.min", __FILE__, __LINE__);
    const int64_t a = range->min;
    const int64_t b = range->max;
    const bool above = a < s->pos;
    const bool below = int64_t(s->pos) + s->page < b;
    if (above == below)
        return;
    // From position 50 with a page of 10: 20 to 25 asks for 20, and 70 to 75 asks for 65. A range
    // longer than the page shows its nearer end: 20 to 45 asks for 35, and 70 to 95 for 70.
    const int64_t wanted = above != (int64_t(s->page) >= b - a) ? b - int64_t(s->page) : a;
    NotifyPosition(m.Id(), s->Clamp(wanted));
}

void OnSetPage(const M& m) {
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    // A page is at least 1. The position is clamped again because a larger page lowers the last
    // allowed one.
    m.self->page = value < 2 ? 1 : value;
    m.self->pos = m.self->Clamp(m.self->pos);
    FrameInvalidateLayers(m.Id(), 0x20);
}

// Sends no notification, so an owner that answers CTL_SCROLL_NOTIFY_POSITION by setting the
// position doesn't start a loop.
void OnSetPos(const M& m) {
    m.self->pos = m.self->Clamp(int32_t(reinterpret_cast<intptr_t>(m.data)));
    FrameInvalidateLayers(m.Id(), 0x20);
}

void OnSetRange(const M& m) {
    CCtlScroll* s = m.self;
    const auto* range = static_cast<const CtlScrollRange*>(m.data);
    if (!(range->max >= range->min))
        AssertFailed("range.max >= range.min", __FILE__, __LINE__);
    s->min = range->min;
    s->max = range->max;
    // Clamped only after both ends are stored, or the position would be tested against a mix of
    // old and new range.
    s->pos = s->Clamp(s->pos);
    FrameInvalidateLayers(m.Id(), 0x20);
}

}  // namespace CtlScrollDetail

uint32_t CtlScrollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlScrollDetail;
    // Bundles the message with the instance, so the handlers share one argument.
    const M m{hdr, data, out, Instance<CCtlScroll>(hdr)};
    CCtlScroll* s = m.self;
    switch (hdr.msgId) {
        case FRAME_MSG_ADD:
            return OnAdd(m);
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            Build(m.Id(), s, *static_cast<const FrameContentParams*>(data), hdr.styles);
            break;
        case FRAME_MSG_GAMEPAD_QUERY:
            OnGamepadQuery(m);
            break;
        case FRAME_MSG_KEY_DOWN:
            OnKeyDown(m);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(m);
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(m);
            break;
        case FRAME_MSG_SIZE:
            OnSize(m);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TIMER:
            OnTimer(m);
            break;
        case FRAME_MSG_UPDATE:
            SmoothStep(m.Id(), s, static_cast<const FrameUpdateMsg*>(data)->smoothed);
            break;
        case MSG_GET_ELEMENT:
            Answer<uint32_t>(m, s->element, "element");
            break;
        case MSG_GET_PAGE:
            Answer<uint32_t>(m, s->page, "size");
            break;
        case MSG_GET_POS:
            Answer<int32_t>(m, s->pos, "pos");
            break;
        case MSG_GET_RANGE:
            Answer<CtlScrollRange>(m, {s->min, s->max}, "range");
            break;
        case MSG_SMOOTH:
            // The amount is signed and relative, carried in the pointer itself.
            SmoothBy(m.Id(), s, int32_t(reinterpret_cast<intptr_t>(data)));
            break;
        case MSG_INTO_VIEW:
            OnIntoView(m);
            break;
        case MSG_SET_PAGE:
            OnSetPage(m);
            break;
        case MSG_SET_POS:
            OnSetPos(m);
            break;
        case MSG_SET_RANGE:
            OnSetRange(m);
            break;
        default:
            break;
    }
    // Messages handled above by a break also go on from here; adding a part, class creation and
    // measuring return their own result instead.
    return PassOn(m);
}

// The same test as CCtlScroll::Scrolls, made from outside by messages: a page of 10 over 0 to 9
// needs no bar, over 0 to 10 it does.
bool CtlScrollIsNeeded(HFrame frameId) {
    uint32_t page = 0;
    CtlScrollRange range = {0, 0};
    FrameSendMsg(frameId, CtlScrollDetail::MSG_GET_PAGE, nullptr, &page);
    FrameSendMsg(frameId, CtlScrollDetail::MSG_GET_RANGE, nullptr, &range);
    return int64_t(page) < int64_t(range.max) - range.min + 1;
}

// The range pointer must not be null, as the getter asserts on it.
void CtlScrollGetRange(CtlScrollRange* range, HFrame frameId) {
    FrameSendMsg(frameId, CtlScrollDetail::MSG_GET_RANGE, nullptr, range);
}
