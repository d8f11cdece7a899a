// The scrolled view: one page frame, larger than the view, shown through a clipping client frame,
// with an optional header and scroll bars that appear when the page does not fit. Its own messages
// count down from 0x7fffffff so that controls built on it keep the custom ids from 86 upwards.
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CtlViewDetail {

// Codes need to be unique only under one parent. The client and the page can both be 0 because
// Client looks in the view and Page looks in the client.
enum : uint32_t {
    CHILD_CLIENT = 0,
    CHILD_PAGE = 0,  // inside the client
    CHILD_HEADER = 1,
    CHILD_HORZ = 2,
    CHILD_VERT = 3,
};
constexpr uint32_t CHILD_STYLE = 0x300;
// Stands for the extent of an axis that may scroll, so that FrameMeasure gives the page's natural
// size there instead of one fitted to the view.
constexpr float UNLIMITED = 1e9f;
constexpr float BAR_GAP = 4;
constexpr float OVERFLOW_SLACK = 0.1f;

// The state of one view frame, made in OnCreate and freed in OnDestroy. Scroll positions are not
// kept here: the bars hold them, and RenewOffset reads them back.
struct View {
    // Distance of one step or one wheel message, and also the overlap that stays in sight when a
    // bar pages.
    uint32_t lineStep = 32;
    HFrame frameId = 0;
    bool barsShown = true;
    bool altPlacement = false;
    CtlWheel wheel = {0, 120, CTL_WHEEL_RESET_ON_REVERSE};
    CtlPan pan = {};
    // Index of the touch being followed, or -1 when there is none. Moves and releases of other
    // touches are ignored.
    int32_t panPointer = -1;
    // The page size of the last layout. Layout compares against it to decide whether to send the
    // page size notification.
    Vec2 pageSize = {0, 0};
    bool wholeRows = false;
    // The line the last layout used. It starts at -1, which no line of a real view equals, so the
    // first layout with whole rows asks for a second one.
    float wholeRowsLine = -1;
};

// For messages that arrive while the instance must exist. Creation, destruction and the class
// messages use the plain Instance lookup in CtlViewProc, which may give null.
View* Get(const FrameMsgHdr& hdr) {
    View* view = CtlIntDetail::Instance<View>(hdr);
    if (!view)
        AssertFailed("ptr", __FILE__, __LINE__);
    return view;
}

HFrame Client(HFrame view) {
    return FrameGetChild(view, CHILD_CLIENT);
}

HFrame Page(HFrame view) {
    const HFrame client = Client(view);
    return client ? FrameGetChild(client, CHILD_PAGE) : 0;
}

// A missing bar gives all zeros, and Layout relies on this to report an axis that does not scroll.
CtlViewScrollData ScrollData(HFrame bar) {
    CtlViewScrollData data = {0, 0, 0, 0};
    if (!bar)
        return data;
    CtlScrollRange range = {0, 0};
    FrameSendMsg(bar, 88, nullptr, &data.pageSize);
    FrameSendMsg(bar, 90, nullptr, &range);
    FrameSendMsg(bar, 89, nullptr, &data.position);
    data.rangeMin = range.min;
    data.rangeMax = range.max;
    return data;
}

int32_t Position(HFrame bar) {
    int32_t pos = 0;
    if (bar)
        FrameSendMsg(bar, 89, nullptr, &pos);
    return pos;
}

// Moves the page to match the bars. The y axis points up, so a vertical position of 50 lifts the
// page by 50, while a horizontal one of 30 shifts it left by -30. An axis without a bar returns to
// offset 0.
void RenewOffset(HFrame view) {
    if (const HFrame client = Client(view))
        FrameSetChildOffset(client, {-float(Position(FrameGetChild(view, CHILD_HORZ))),
                                     float(Position(FrameGetChild(view, CHILD_VERT)))});
}

// Asks the bar for a relative move and leaves the page where it is. The page follows when the
// bar's position notification reaches OnNotify.
void ScrollBy(HFrame bar, int32_t amount) {
    if (bar && amount)
        FrameSendMsg(bar, 91, reinterpret_cast<void*>(intptr_t(amount)), nullptr);
}

// The client frame clips and shifts the page and passes the page's own notifications up.
uint32_t ClientProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The page's parent is the client, so its custom notifications are sent again from the client.
    // OnNotify then recognises CHILD_CLIENT and repeats them from the view, which makes them look
    // like the view's own.
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            FrameNotify(hdr.frameId, notify->notifyId, notify->data, notify->out);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

// An existing bar is kept, so its position survives a new layout. The skin is put on only at
// creation; doing it on each layout would subclass the same bar again and again.
HFrame MakeBar(View* view, uint32_t code, uint32_t style, FrameProc skin) {
    HFrame bar = FrameGetChild(view->frameId, code);
    if (!bar) {
        bar = FrameCreate(view->frameId, style, code, CtlScrollProc, nullptr, nullptr);
        if (skin)
            FrameSubclass(bar, skin, 0);
    }
    return bar;
}

// The extents of the page's rows, as distances down from the page's top: every shown frame in it
// that could lie whole in a view of the given height (a taller one holds rows, it is not one).
void RowSpans(HFrame frame, float pageTop, float height, TArray<Vec2>* spans) {
    constexpr uint32_t FIRST_CHILD = 1, NEXT_CHILD = 5;
    for (HFrame child = FrameGetRelative(frame, FIRST_CHILD, 0); child;
         child = FrameGetRelative(frame, NEXT_CHILD, child)) {
        // Skipping a frame here skips everything inside it too, as the recursion below is not
        // reached.
        if (!FrameIsShown(child) || FrameTestStyles(child, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        const Rect r = FrameGetFrameRect(child);
        // A frame with its top at 480 and its bottom at 460, in a page whose top is at 500, gives
        // the span 20 to 40. A frame too tall to count is still searched for rows inside it.
        if (r.y1 > r.y0 && r.y1 - r.y0 <= height)
            spans->Add({pageTop - r.y1, pageTop - r.y0});
        RowSpans(child, pageTop, height, spans);
    }
}

// Where the view's first view ends so that no row is cut at its bottom edge: the top of the
// highest row that would cross the edge, moved up until no row crosses it, on a whole pixel (the
// clip takes in a pixel the edge reaches into, and a row starting in it would show as a line). A
// row taller than half the view would leave too little: the view then ends at its edge.
float WholeRowsLine(HFrame page, float top, float height) {
    TArray<Vec2> spans;
    RowSpans(page, FrameGetFrameRect(page).y1, height, &spans);
    constexpr float SLACK = 0.01f;
    const float pixel = FrameGetUiScale();
    float line = height;
    // Each move raises the edge by more than SLACK, and a move can make the edge cross another
    // row, so the rows are tried again until a pass changes nothing. With rows of 30 in a view of
    // 100, the row from 90 to 120 crosses the edge and the line becomes 90.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Vec2& span : spans) {
            if (span.x + SLACK < line && line < span.y - SLACK) {
                line = span.x;
                moved = true;
            }
        }
        // The edge on the screen (top is the view's top there) falls on a pixel's lower edge.
        const float whole = pixel > 0 ? top - std::ceil((top - line) / pixel - SLACK) * pixel : line;
        if (whole < line - SLACK) {
            line = whole;
            moved = true;
        }
    }
    // In a view of 100, a row from 40 to 110 would pull the line to 40, so the full 100 is
    // returned and that row is cut.
    return line < height / 2 ? height : line;
}

// The margins start as the whole view and shrink as the header and the bars take their places; the
// client gets what is left. The bars must have their page size and range before RenewOffset reads
// their positions at the end.
void Layout(View* view, uint32_t styles, float width, float height) {
    const HFrame id = view->frameId;
    const HFrame page = Page(id);
    if (!page)
        return;
    Rect margins = {0, 0, width, height};
    // The header goes first because its height decides how much room the page has, and so whether
    // a vertical bar is needed.
    const HFrame header = FrameGetChild(id, CHILD_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    if (headerShown)
        FramePlaceInMargins(header, 0x130, &margins, nullptr);
    const bool horzAllowed = styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    const bool vertAllowed = styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const bool always = styles & CTL_VIEW_STYLE_SCROLL_ALWAYS;
    const Vec2 first = {margins.x1 - margins.x0, margins.y1 - margins.y0};
    // On an axis that cannot scroll the page is offered the real extent and has to fit itself to
    // it.
    Vec2 measured =
        FrameMeasure(page, {horzAllowed ? UNLIMITED : first.x, vertAllowed ? UNLIMITED : first.y});

    // The old scroll data has to be read before the bars below are created, destroyed or given new
    // ranges.
    CtlViewPageSizeChange change = {};
    change.previousSize = view->pageSize;
    change.previousHorz = ScrollData(FrameGetChild(id, CHILD_HORZ));
    change.previousVert = ScrollData(FrameGetChild(id, CHILD_VERT));
    FrameProc skin = nullptr;
    // The view asks itself for the bar skin, so a control built on it can answer. The view's own
    // handler leaves skin null, which means plain bars. An answering handler might destroy the
    // frame, so validity is checked before view is used again.
    FrameSendMsg(id, CTL_VIEW_MSG_BAR_PROC, nullptr, &skin);
    if (!FrameIsValid(id))
        return;

    HFrame vert = 0;
    // Both bars are decided on the first measurement. If a vertical bar then narrows the view from
    // 200 to 184, a page 195 wide gets no horizontal bar but is measured again at 184.
    if (vertAllowed && (always || measured.y > first.y + OVERFLOW_SLACK)) {
        vert = MakeBar(view, CHILD_VERT, 0x100, skin);
        // A hidden bar still exists and holds the position, so the page can be scrolled by message
        // while no bar is seen.
        FrameShow(vert, view->barsShown);
        const uint32_t edge =
            (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? FRAME_MARGIN_LEFT : FRAME_MARGIN_RIGHT;
        FramePlaceInMargins(vert, (view->altPlacement ? 0x40u : 0xc0u) | edge, &margins, nullptr);
        FrameMarginsInset(BAR_GAP, edge, &margins);
    } else if (const HFrame old = FrameGetChild(id, CHILD_VERT)) {
        // The position goes with the bar, so RenewOffset puts this axis back to 0.
        FrameDestroy(old);
    }
    HFrame horz = 0;
    if (horzAllowed && (always || measured.x > first.x + OVERFLOW_SLACK)) {
        horz = MakeBar(view, CHILD_HORZ, 0x2100, skin);
        FrameShow(horz, view->barsShown);
        const uint32_t edge =
            (styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) ? FRAME_MARGIN_BOTTOM : FRAME_MARGIN_TOP;
        FramePlaceInMargins(horz, (view->altPlacement ? 0x20u : 0x120u) | edge, &margins, nullptr);
        FrameMarginsInset(BAR_GAP, edge, &margins);
    } else if (const HFrame old = FrameGetChild(id, CHILD_HORZ)) {
        FrameDestroy(old);
    }
    if (headerShown) {
        // Above the client, beside the bars; its height was taken at the start.
        Rect top = {margins.x0, margins.y0, margins.x1, height};
        FramePlaceInMargins(header, 0x130, &top, nullptr);
    }
    Vec2 remaining = {margins.x1 - margins.x0, margins.y1 - margins.y0};
    // The bars took room, and a page that adapts to one extent may change the other, for example a
    // text growing taller as it gets narrower. Axes with a bar stay unlimited.
    if (remaining.x != first.x || remaining.y != first.y)
        measured = FrameMeasure(page, {horz ? UNLIMITED : remaining.x, vert ? UNLIMITED : remaining.y});
    if (vert && view->wholeRows) {
        // The rows are read where the last layout put them: once the page has been laid out again
        // (its size changed) or the line moved, the view takes its place once more.
        const float line = WholeRowsLine(page, FrameGetClientScreenRect(id).y0 + margins.y1, remaining.y);
        // The page size is compared with that of the last layout, so this must come before
        // pageSize is updated below. Further layouts stop being asked for once both the line and
        // the size repeat.
        if (line != view->wholeRowsLine || measured.x != view->pageSize.x || measured.y != view->pageSize.y)
            FrameRelayoutAfterQueue(id);
        view->wholeRowsLine = line;
        // The bottom edge is raised and the top stays: with margins from 0 to 100 and a line of
        // 90, the client spans 10 to 100 and the bar's page size becomes 90.
        margins.y0 = margins.y1 - line;
        remaining.y = line;
    }
    if (vert) {
        CtlMsgSend93(vert, uint32_t(std::lround(remaining.y)));
        // Rounding up keeps the last fraction of the page within reach: a height of 250.3 gives a
        // range of 0 to 251.
        CtlScrollRange range = {0, int32_t(std::ceil(measured.y))};
        FrameSendMsg(vert, 95, &range, nullptr);
    }
    if (horz) {
        CtlMsgSend93(horz, uint32_t(std::lround(remaining.x)));
        CtlScrollRange range = {0, int32_t(std::ceil(measured.x))};
        FrameSendMsg(horz, 95, &range, nullptr);
    }
    const HFrame client = Client(id);
    FramePlaceInMargins(client, 0x60, &margins, nullptr);
    const float x =
        ((styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && measured.x < remaining.x) ? remaining.x - measured.x : 0;
    // Puts the top of the page at the top of the client, where scroll position 0 belongs: a page
    // of 250 in a client of 100 starts at -150. Bottom alignment applies only to a page shorter
    // than the client, since a longer one must still begin at its top.
    const float y =
        ((styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && measured.y < remaining.y) ? 0 : remaining.y - measured.y;
    FrameSetRect(page, {x, y}, measured);
    RenewOffset(id);
    // Wheel and touch flags are set only while there is a bar to scroll and bars are shown;
    // otherwise they are cleared.
    const bool shown = view->barsShown && (vert || horz);
    const uint32_t wheel = FRAME_MOUSE_WHEEL;
    FrameSetMouseFlags(id, shown ? wheel : 0, shown ? 0 : wheel);
    if (measured.x != view->pageSize.x || measured.y != view->pageSize.y) {
        // Stored before the notification, so that a layout run from its receiver already compares
        // with the new size. The receiver may also destroy the view, so view is not used after it.
        view->pageSize = measured;
        change.size = measured;
        change.horz = ScrollData(horz);
        change.vert = ScrollData(vert);
        FrameNotify(id, CTL_VIEW_NOTIFY_PAGE_SIZE, &change, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    FrameSetTouchFlags(id, shown ? 1 : 0, shown ? 0 : 1);
}

// Replaces the child under this code. A null child or a null proc only removes the old one, which
// is how a header or page is taken away.
void MakeChild(HFrame parent, uint32_t code, const CtlViewChild* child) {
    if (const HFrame old = FrameGetChild(parent, code))
        FrameDestroy(old);
    if (child && child->proc)
        FrameCreate(parent, child->style | CHILD_STYLE, code, child->proc, child->createParam, nullptr);
    FrameInvalidate(parent);
}

// A pan begun on the view itself takes the touch (the handled word), so it presses nothing below;
// one bubbled up from the page leaves the page's press to run until the pan takes over.
void OnTouch(View* view, const FrameMsgHdr& hdr, const FrameTouchMsg* touch, uint32_t* handled) {
    const HFrame id = view->frameId;
    const HFrame horz = FrameGetChild(id, CHILD_HORZ);
    const HFrame vert = FrameGetChild(id, CHILD_VERT);
    switch (hdr.msgId) {
        case FRAME_MSG_TOUCH_DOWN:
            // One touch is followed at a time; a second finger going down during a pan changes
            // nothing.
            if (touch->value != 1 || view->panPointer != -1)
                return;
            view->panPointer = int32_t(touch->index);
            CtlPanBegin(&view->pan, {touch->x, touch->y});
            if (!touch->bubbled && handled)
                *handled = 1;
            return;
        case FRAME_MSG_TOUCH_MOVE: {
            if (int32_t(touch->index) != view->panPointer)
                return;
            CtlPanSettings settings = {};
            CtlUtilsGetPanParams(&settings);
            // The direction is judged once, at the move that brings the pan into state 2. Later
            // moves scroll without being judged again.
            const uint32_t before = view->pan.state;
            CtlPanMove(&view->pan, settings, {touch->x, touch->y});
            if (before != 2 && view->pan.state == 2) {
                const float dx = view->pan.lastX - view->pan.startX;
                const float dy = view->pan.lastY - view->pan.startY;
                const float length = std::sqrt(dx * dx + dy * dy);
                const float nx = length > 0 ? dx / length : 0;
                const float ny = length > 0 ? dy / length : 0;
                // The start of the drag must lie within about 45 degrees of an axis that has a
                // bar. A drag of (3, 4) has ny = 0.8 and needs the vertical bar; a drag of (10, 1)
                // in a view with only that bar is given up. A drag of length 0 fails both tests.
                if ((std::fabs(ny) > 0.7f && vert) || (std::fabs(nx) > 0.7f && horz)) {
                    // The pan takes the touch over here, ending the press that the page may have
                    // begun with it.
                    FrameEndMouseMode(touch->index);
                } else {
                    CtlPanReset(&view->pan);
                    // The rest of this touch is ignored; a new pan needs a new touch down.
                    view->panPointer = -1;
                    return;
                }
            }
            if (view->pan.state == 2) {
                // The signs make the page follow the finger: dragging right lowers the horizontal
                // position, dragging up raises the vertical one. Both axes scroll once the pan is
                // accepted, and ScrollBy ignores a missing bar.
                ScrollBy(horz, -int32_t(std::lround(view->pan.deltaX)));
                ScrollBy(vert, int32_t(std::lround(view->pan.deltaY)));
            }
            return;
        }
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_CANCEL:
            if (int32_t(touch->index) != view->panPointer)
                return;
            CtlPanReset(&view->pan);
            view->panPointer = -1;
            return;
        default:
            return;
    }
}

}  // namespace CtlViewDetail

// ---- Message handlers ----

namespace CtlViewDetail {

using namespace CtlIntDetail;
using M = MsgArgs<View>;

void OnClassRegister() {
    CtlPanSettings settings = {};
    // Defaults go in only when no pan settings exist yet, so values set earlier are kept.
    if (!CtlUtilsGetPanParams(&settings))
        CtlUtilsSetPanParams({1.0f, 3, 0.1f, 6, 0.2f, 1});
}

void OnCreate(const M& m) {
    const FrameMsgHdr& hdr = m.hdr;
    const HFrame id = m.Id();
    if (*hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    // Each axis has one bar, so opposite edges exclude each other. Layout would take left before
    // right and bottom before top.
    if ((hdr.styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) && (hdr.styles & CTL_VIEW_STYLE_SCROLL_ON_RIGHT))
        AssertFailed(
            "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && FrameTestStyles(m_frame, "
            "CTL_VIEW_STYLE_SCROLL_ON_RIGHT))",
            __FILE__, __LINE__);
    if ((hdr.styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && (hdr.styles & CTL_VIEW_STYLE_SCROLL_ON_TOP))
        AssertFailed(
            "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
            "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))",
            __FILE__, __LINE__);
    View* view = MakeInstance<View>(hdr);
    view->frameId = id;
    view->altPlacement = hdr.flags & 1;
    // The client has to exist before any page, because the page is created inside it. The page
    // itself is optional, and without one Layout returns at once.
    const HFrame client = FrameCreate(id, CHILD_STYLE, CHILD_CLIENT, ClientProc, nullptr, nullptr);
    if (const auto* page = static_cast<const CtlViewChild*>(CreateParam(m.data)))
        MakeChild(client, CHILD_PAGE, page);
}

void OnDestroy(const M& m) {
    if (!m.self)
        AssertFailed("ptr", __FILE__, __LINE__);
    FreeInstance<View>(m.hdr);
}

void OnFocus(const M& m) {
    if (const HFrame page = Page(m.Id()))
        FrameSendMsg(page, m.hdr.msgId, m.data, m.out);
}

// The bar that steps and pages: the vertical one where there is one.
HFrame MainBar(HFrame id) {
    const HFrame bar = FrameGetChild(id, CHILD_VERT);
    return bar ? bar : FrameGetChild(id, CHILD_HORZ);
}

void OnGamepadQuery(const M& m) {
    auto* query = static_cast<FrameGamepadQuery*>(m.out);
    if (!query)
        return;
    const HFrame bar = MainBar(m.Id());
    // Without that request bit, or without a bar, the query goes to the page, which is 0 when none
    // is set.
    if ((query->reserved & 1) && bar) {
        query->redirect = bar;
        query->flags |= 1;
    } else {
        query->redirect = Page(m.Id());
    }
}

void OnMouseWheel(const M& m) {
    View* view = m.self;
    const float notches = CtlWheelAdd(&view->wheel, static_cast<const FrameMouseMsg*>(m.data)->wheel);
    // Only the sign of the result counts, so one message scrolls one line step however many
    // notches it brings. Turning in the positive direction goes back towards the start.
    if (notches != 0)
        ScrollBy(MainBar(m.Id()), notches > 0 ? -int32_t(view->lineStep) : int32_t(view->lineStep));
}

uint32_t OnNotify(const M& m) {
    const HFrame id = m.Id();
    const auto* notify = static_cast<const FrameNotifyData*>(m.data);
    // Second half of the way up from ClientProc. Handled notifications end here and do not reach
    // the base class, unlike those of the bars.
    if (notify->childCode == CHILD_CLIENT && notify->childId == Client(id) &&
        notify->notifyId >= FRAME_NOTIFY_EX) {
        FrameNotify(id, notify->notifyId, notify->data, notify->out);
        return 0;
    }
    if (notify->childCode != CHILD_HORZ && notify->childCode != CHILD_VERT)
        return PassOn(m);
    const HFrame bar = notify->childId;
    const auto step = int32_t(m.self->lineStep);
    uint32_t page = 0;
    FrameSendMsg(bar, 88, nullptr, &page);
    switch (notify->notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            ScrollBy(bar, step);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            ScrollBy(bar, -step);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            // Paging keeps one line step of the old content in sight: a page size of 200 and a
            // step of 32 move by 168.
            ScrollBy(bar, int32_t(page) - step);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            ScrollBy(bar, step - int32_t(page));
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            // The reported position is set on the bar first, because RenewOffset reads it back
            // from there.
            FrameSendMsg(bar, 94, notify->data, nullptr);
            RenewOffset(id);
            break;
        default:
            break;
    }
    return PassOn(m);
}

void OnSize(const M& m) {
    const auto* size = static_cast<const FrameSizeMsg*>(m.data);
    Layout(m.self, m.hdr.styles, size->width, size->height);
}

uint32_t OnMeasure(const M& m) {
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    const HFrame page = Page(m.Id());
    // The view wants its page's size, capped at what is offered: a page of 500 by 50 offered 200
    // by 100 gives 200 by 50.
    const Vec2 size = page ? FrameMeasure(page, {msg->width, msg->height}) : Vec2{0, 0};
    *msg->result = {std::min(size.x, msg->width), std::min(size.y, msg->height)};
    return 0;
}

uint32_t OnGetHeader(const M& m) {
    if (!m.out)
        AssertFailed("headerId", __FILE__, __LINE__);
    *static_cast<HFrame*>(m.out) = FrameGetChild(m.Id(), CHILD_HEADER);
    return 0;
}

uint32_t OnGetBar(const M& m) {
    if (!m.out)
        AssertFailed("scrollData", __FILE__, __LINE__);
    *static_cast<CtlViewScrollData*>(m.out) =
        ScrollData(FrameGetChild(m.Id(), m.hdr.msgId == CTL_VIEW_MSG_GET_HORZ ? CHILD_HORZ : CHILD_VERT));
    return 0;
}

uint32_t OnGetPage(const M& m) {
    if (!m.out)
        AssertFailed("pageId", __FILE__, __LINE__);
    *static_cast<HFrame*>(m.out) = Page(m.Id());
    return 0;
}

uint32_t OnShowBars(const M& m) {
    // Only the wish is stored; Layout shows or hides the bars and adjusts the wheel and touch
    // flags.
    m.self->barsShown = m.data != nullptr;
    FrameInvalidate(m.Id());
    return 0;
}

uint32_t OnScrollToRect(const M& m) {
    const HFrame id = m.Id();
    const auto* rect = static_cast<const GrRect*>(m.data);
    // Written as a negated comparison so that NaN coordinates fail too. An empty rectangle, with
    // equal edges, passes.
    if (!rect || !(rect->x0 <= rect->x1 && rect->y0 <= rect->y1))
        AssertFailed("MathRectIsValid(data)", __FILE__, __LINE__);
    if (const HFrame horz = FrameGetChild(id, CHILD_HORZ)) {
        // Rounds outwards, so the whole rectangle is covered by the range.
        CtlScrollRange range = {int32_t(std::floor(rect->x0)), int32_t(std::ceil(rect->x1))};
        FrameSendMsg(horz, 92, &range, nullptr);
    }
    if (const HFrame vert = FrameGetChild(id, CHILD_VERT)) {
        const int32_t max = ScrollData(vert).rangeMax;
        // The rectangle's y counts up from the page's bottom, the bar counts down from its top.
        // With a range end of 500, y from 100 to 150 becomes 350 to 400, and the upper edge gives
        // the smaller number.
        CtlScrollRange range = {max - int32_t(std::ceil(rect->y1)), max - int32_t(std::floor(rect->y0))};
        FrameSendMsg(vert, 92, &range, nullptr);
    }
    return 0;
}

uint32_t OnSetHeader(const M& m) {
    MakeChild(m.Id(), CHILD_HEADER, static_cast<const CtlViewChild*>(m.data));
    FrameInvalidate(m.Id());
    return 0;
}

uint32_t OnSetBarPos(const M& m) {
    const HFrame bar =
        FrameGetChild(m.Id(), m.hdr.msgId == CTL_VIEW_MSG_SET_HORZ_POS ? CHILD_HORZ : CHILD_VERT);
    // The position travels in the data pointer itself. The bar is left alone if it already stands
    // there, while the offset is renewed in either case.
    if (bar && Position(bar) != int32_t(reinterpret_cast<intptr_t>(m.data)))
        FrameSendMsg(bar, 94, m.data, nullptr);
    RenewOffset(m.Id());
    return 0;
}

uint32_t OnSetWholeRows(const M& m) {
    m.self->wholeRows = m.data != nullptr;
    // Forgets the old line, so the next layout sees a change and asks for another one with the
    // rows in their new places.
    m.self->wholeRowsLine = -1;
    FrameInvalidate(m.Id());
    return 0;
}

uint32_t OnSetLineStep(const M& m) {
    m.self->lineStep = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    return 0;
}

uint32_t OnSetPage(const M& m) {
    const HFrame client = Client(m.Id());
    // Clears everything in the client, not just the frame under the page's code.
    FrameDestroyChildren(client);
    MakeChild(client, CHILD_PAGE, static_cast<const CtlViewChild*>(m.data));
    FrameInvalidate(m.Id());
    return 0;
}

uint32_t OnShowHeader(const M& m) {
    const HFrame header = FrameGetChild(m.Id(), CHILD_HEADER);
    if (!header)
        AssertFailed("headerId", __FILE__, __LINE__);
    FrameShow(header, m.data != nullptr);
    // The header's height belongs to the margins, so the view has to be laid out again.
    FrameInvalidate(m.Id());
    return 0;
}

// Any other message: the ordinary custom messages belong to the page.
uint32_t OnOther(const M& m) {
    // The view's own ids lie at the top of the number range and were handled before, so what
    // arrives here is meant for the page. Its result is returned, or 0 without a page.
    if (m.hdr.msgId >= FRAME_MSG_EX && m.hdr.msgId < CTL_VIEW_MSG_LAST) {
        const HFrame page = Page(m.Id());
        return page ? FrameSendMsg(page, m.hdr.msgId, m.data, m.out) : 0;
    }
    return PassOn(m);
}

// The messages that need the instance.
uint32_t OnMessage(const M& m) {
    // Cases that break also go on to the base class through PassOn; cases that return end the
    // message here.
    switch (m.hdr.msgId) {
        case FRAME_MSG_FOCUS:
            OnFocus(m);
            break;
        case FRAME_MSG_GAMEPAD_QUERY:
            OnGamepadQuery(m);
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            OnMouseWheel(m);
            break;
        case FRAME_MSG_NOTIFY:
            return OnNotify(m);
        case FRAME_MSG_SIZE:
            OnSize(m);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TOUCH_UP:
        case FRAME_MSG_TOUCH_DOWN:
        case FRAME_MSG_TOUCH_MOVE:
        case FRAME_MSG_TOUCH_CANCEL:
            OnTouch(m.self, m.hdr, static_cast<const FrameTouchMsg*>(m.data), static_cast<uint32_t*>(m.out));
            break;
        case CTL_VIEW_MSG_GET_HEADER:
            return OnGetHeader(m);
        case CTL_VIEW_MSG_GET_HORZ:
        case CTL_VIEW_MSG_GET_VERT:
            return OnGetBar(m);
        // Returns without writing to out, so the caller's null skin stands unless a control built
        // on the view answers first.
        case CTL_VIEW_MSG_BAR_PROC:
            return 0;
        case CTL_VIEW_MSG_GET_PAGE:
            return OnGetPage(m);
        case CTL_VIEW_MSG_SHOW_BARS:
            return OnShowBars(m);
        case CTL_VIEW_MSG_SCROLL_TO_RECT:
            return OnScrollToRect(m);
        case CTL_VIEW_MSG_SET_HEADER:
            return OnSetHeader(m);
        case CTL_VIEW_MSG_SET_HORZ_POS:
        case CTL_VIEW_MSG_SET_VERT_POS:
            return OnSetBarPos(m);
        case CTL_VIEW_MSG_SET_LINE_STEP:
            return OnSetLineStep(m);
        case CTL_VIEW_MSG_SET_WHOLE_ROWS:
            return OnSetWholeRows(m);
        case CTL_VIEW_MSG_SET_PAGE:
            return OnSetPage(m);
        case CTL_VIEW_MSG_SHOW_HEADER:
            return OnShowHeader(m);
        default:
            return OnOther(m);
    }
    return PassOn(m);
}

}  // namespace CtlViewDetail

uint32_t CtlViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlViewDetail;
    // The instance may be null here: the class messages have no frame state, and on creation it is
    // made only in OnCreate.
    const M m{hdr, data, out, Instance<View>(hdr)};
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            OnClassRegister();
            break;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            break;
        default:
            return OnMessage({hdr, data, out, Get(hdr)});
    }
    return PassOn(m);
}

HFrame CtlViewGetHeader(HFrame frameId) {
    // Starts at 0, so the caller gets 0 if nothing answers the message.
    HFrame header = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}

HFrame CtlViewGetPage(HFrame frameId) {
    HFrame page = 0;
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

void CtlViewGetHorzScrollData(HFrame frameId, CtlViewScrollData* data) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_HORZ, nullptr, data);
}

void CtlViewGetVertScrollData(HFrame frameId, CtlViewScrollData* data) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_GET_VERT, nullptr, data);
}

void CtlViewShowScrollBars(HFrame frameId, bool shown) {
    // The flag is sent as a null or non-null pointer, which is all the handler tests.
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_BARS, reinterpret_cast<void*>(uintptr_t(shown)), nullptr);
}

void CtlViewScrollToRect(HFrame frameId, const GrRect& rect) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SCROLL_TO_RECT, const_cast<GrRect*>(&rect), nullptr);
}

void CtlViewSetHeader(HFrame frameId, uint32_t style, FrameProc proc, void* createParam) {
    // The description lives on the stack, which is enough because the handler creates the child
    // before the send returns. Passing a null proc removes the header.
    CtlViewChild child = {style, proc, createParam};
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HEADER, &child, nullptr);
}

void CtlViewSetPage(HFrame frameId, uint32_t style, FrameProc proc, void* createParam) {
    // The previous page is destroyed even when proc is null, which leaves the view empty.
    CtlViewChild child = {style, proc, createParam};
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_PAGE, &child, nullptr);
}

void CtlViewSetHorzScrollPos(HFrame frameId, int32_t position) {
    // Widened through intptr_t, so a negative position comes back with its sign when OnSetBarPos
    // narrows it again.
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HORZ_POS, reinterpret_cast<void*>(intptr_t(position)), nullptr);
}

void CtlViewSetVertScrollPos(HFrame frameId, int32_t position) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_VERT_POS, reinterpret_cast<void*>(intptr_t(position)), nullptr);
}

void CtlViewSetLineStep(HFrame frameId, uint32_t lineStep) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_LINE_STEP, reinterpret_cast<void*>(uintptr_t(lineStep)), nullptr);
}

void CtlViewSetWholeRows(HFrame frameId, bool wholeRows) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SET_WHOLE_ROWS, reinterpret_cast<void*>(uintptr_t(wholeRows)),
                 nullptr);
}

void CtlViewShowHeader(HFrame frameId, bool shown) {
    FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_HEADER, reinterpret_cast<void*>(uintptr_t(shown)), nullptr);
}

namespace {
// One set of values shared by the whole program, not kept per view, and zero until a setter is
// called.
float s_tapHoldTime;
float s_tapDragDistance;
float s_swipeValues[5];
uint32_t s_swipePresent;
}  // namespace

void CtlViewSetTapTuning(float holdTime, float dragDistance) {
    s_tapHoldTime = holdTime;
    s_tapDragDistance = dragDistance;
}

void CtlViewGetTapTuning(float* holdTime, float* dragDistance) {
    *holdTime = s_tapHoldTime;
    *dragDistance = s_tapDragDistance;
}

// The 5 in the parameter is not enforced by the language; the caller must supply at least five
// floats, as that many are copied.
void CtlViewSetSwipeConfig(const float values[5], uint32_t present) {
    memcpy(s_swipeValues, values, sizeof(s_swipeValues));
    s_swipePresent = present;
}

uint32_t CtlViewGetSwipeConfig(float values[5]) {
    // Needs room for five floats; the present word comes back as the result, unchanged from the
    // setter.
    memcpy(values, s_swipeValues, sizeof(s_swipeValues));
    return s_swipePresent;
}
