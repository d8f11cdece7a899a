/*
 * Tests the scrolling view: how the size its page asks for decides on scroll bars, how the bar
 * positions move the page, and how messages, wheel, touch and gamepad input are routed. A spy
 * stands in for the page and answers the measure message with a size the test can change, after
 * which a relayout and a Tick let the view react. y grows upward throughout, so scrolling down
 * raises the page's top edge. Wheel and pan scrolling move smoothly and need several updates
 * before positions are read; a position set directly needs one Tick.
 */
#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Frame/FrameLoop.h"

#include <memory>
#include <vector>

namespace {

using CtlTesting::CtlTest;

class CtlViewTest : public CtlTest {
protected:
    // A 200 x 100 view whose page wants the given size.
    HFrame View(uint32_t styles, Vec2 pageSize) {
        // Each call points m_page at the new view's page, so helpers that use m_page act on the
        // latest view.
        const HFrame view = Control(CtlViewProc, styles, {0, 0, 200, 100});
        CtlViewSetPage(view, 0, Testing::CFrameSpy::Proc(1), nullptr);
        m_page = CtlViewGetPage(view);
        // The handler holds its own reference to the wanted size, so PageWants() can change the
        // value later and the next measure sees it.
        auto wanted = m_wanted;
        *wanted = pageSize;
        spy.On(m_page, FRAME_MSG_MEASURE, [wanted](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            *static_cast<FrameMeasureMsg*>(data)->result = *wanted;
            return false;
        });
        Tick();
        return view;
    }
    void PageWants(HFrame view, Vec2 size) {
        (void)view;
        *m_wanted = size;
        // Changing the wanted size alone does nothing; the page must be marked for layout before
        // the Tick to be measured again.
        FrameRelayout(m_page);
        Tick();
    }
    // Scroll bars move smoothly over the frame updates.
    void Settle() {
        // Sixty updates of 0.05 make three seconds, enough for the movements in these tests to
        // end.
        for (int i = 0; i < 60; ++i) {
            FrameUpdateMsg update = {0.05f, 0.05f};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
            Tick(0.05f);
        }
    }
    HFrame m_page = 0;
    // Shared with the measure handlers, which may be called after the function that installed them
    // has returned.
    std::shared_ptr<Vec2> m_wanted = std::make_shared<Vec2>();
};

constexpr uint32_t BOTH = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;

TEST_F(CtlViewTest, ABarAppearsOnlyWhenThePageIsMoreThanATenthLarger) {
    struct Row {
        uint32_t styles;
        Vec2 page;
        bool horz, vert;
    };
    // The tenth is a tenth of a unit, not of the size: against a height of 100, a page of 100.1
    // gets no bar and 100.2 does. Each direction also needs its own style, so a page of 500 x 500
    // with only the right-hand style gets the vertical bar alone. The always style shows both even
    // for an empty page.
    const Row rows[] = {
        {BOTH, {150, 100.1f}, false, false},
        {BOTH, {150, 100.2f}, false, true},
        {BOTH, {200.2f, 50}, true, false},
        {BOTH, {500, 500}, true, true},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {500, 500}, false, true},
        {BOTH | CTL_VIEW_STYLE_SCROLL_ALWAYS, {0, 0}, true, true},
    };
    for (const Row& r : rows) {
        const HFrame view = View(r.styles, r.page);
        // Child 2 of the view is the horizontal bar and child 3 the vertical one; child 0, used
        // further down, is the area that shows the page.
        EXPECT_EQ(r.horz, FrameGetChild(view, 2) != 0) << r.page.x << " x " << r.page.y;
        EXPECT_EQ(r.vert, FrameGetChild(view, 3) != 0) << r.page.x << " x " << r.page.y;
        FrameDestroy(view);
    }
    const HFrame view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    CtlViewScrollData vert = {};
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_EQ(100u, vert.pageSize);
    // The range is the full page height, not the distance that can be scrolled; the last position
    // is the range less the page size, 300 - 100 = 200.
    EXPECT_EQ(300, vert.rangeMax);
    const Rect bar = FrameGetFrameRect(FrameGetChild(view, 3));
    const Rect client = FrameGetFrameRect(FrameGetChild(view, 0));
    EXPECT_FLOAT_EQ(200, bar.x1) << "the bar at the right edge";
    EXPECT_FLOAT_EQ(bar.x0 - 4, client.x1) << "4 units beside the bar";
}

TEST_F(CtlViewTest, ThePageIsOffsetByTheBarsAndLosingTheOverflowResetsIt) {
    const HFrame view = View(BOTH, {150, 300});
    const float top = FrameGetFrameRect(m_page).y1;
    EXPECT_FLOAT_EQ(100, top) << "the page's top at the view's top";
    CtlViewSetVertScrollPos(view, 50);
    Tick();
    EXPECT_FLOAT_EQ(150, FrameGetFrameRect(m_page).y1) << "scrolled down: the page moves up";
    PageWants(view, {150, 50});
    // At 50 high the page fits, so the bar goes and the offset of 50 must go with it; otherwise
    // the page would stay shifted with no way to scroll it back.
    EXPECT_EQ(0u, FrameGetChild(view, 3));
    EXPECT_FLOAT_EQ(100, FrameGetFrameRect(m_page).y1);
    const HFrame bottom = View(BOTH | CTL_VIEW_STYLE_ALIGN_BOTTOM | CTL_VIEW_STYLE_ALIGN_RIGHT, {50, 40});
    const Rect page = FrameGetFrameRect(m_page);
    // The 50 x 40 page is smaller than the view, so the alignment styles decide: its lower edge is
    // at 0 and its right edge at 200.
    EXPECT_FLOAT_EQ(0, page.y0);
    EXPECT_FLOAT_EQ(200, page.x1);
    (void)bottom;
}

TEST_F(CtlViewTest, CustomMessagesGoToThePageAndItsNotificationsUp) {
    const HFrame view = View(BOTH, {150, 50});
    auto seen = std::make_shared<std::vector<uint32_t>>();
    // The focus message is watched as well but is missing from the expected list, which shows that
    // it wasn't passed to the page.
    for (uint32_t msg : {86u, 95u, uint32_t(FRAME_MSG_FOCUS)})
        spy.On(m_page, msg, [seen, msg](const FrameMsgHdr&, void*, void*, uint32_t*) {
            seen->push_back(msg);
            return false;
        });
    SendValue(view, 86, 1);
    SendValue(view, 95, 1);
    EXPECT_EQ((std::vector<uint32_t>{86, 95}), *seen);
    // Drops whatever the parent has heard so far, so the next check sees only what follows.
    Heard();
    // The page's notification must reach the view's parent with both its code and its value
    // unchanged.
    FrameNotify(m_page, 7, reinterpret_cast<void*>(5), nullptr);
    Child(m_page, 0, 0, 10, 10);  // the frame system's own code 2 stays inside
    EXPECT_EQ((std::vector<std::pair<uint32_t, intptr_t>>{{7, 5}}), Heard());

    // Held by shared pointer because the handler stays installed on the parent and keeps its own
    // reference.
    auto changes = std::make_shared<std::vector<CtlViewPageSizeChange>>();
    spy.On(m_parent, FRAME_MSG_NOTIFY, [changes](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            changes->push_back(*static_cast<const CtlViewPageSizeChange*>(notify->data));
        return false;
    });
    PageWants(view, {150, 300});
    ASSERT_EQ(1u, changes->size());
    EXPECT_EQ((Vec2{150, 50}), (*changes)[0].previousSize);
    EXPECT_EQ((Vec2{150, 300}), (*changes)[0].size);
    // A page size of 0 in the scroll data stands for a bar that isn't there.
    EXPECT_EQ(0u, (*changes)[0].previousVert.pageSize) << "no bar before";
    EXPECT_EQ(300, (*changes)[0].vert.rangeMax);
    // The page is laid out and measured again but asks for the same size, so the count stays at 1.
    PageWants(view, {150, 300});
    EXPECT_EQ(1u, changes->size()) << "no change, no notification";
}

TEST_F(CtlViewTest, TheWheelScrollsByTheLineStep) {
    const HFrame view = View(BOTH, {150, 300});
    CtlViewSetLineStep(view, 20);
    FrameMouseMsg wheel = {};
    // One notch down. It moves the view by one line step, 20, which lifts the page's top from 100
    // to 120.
    wheel.wheel = -120;
    Send(view, FRAME_MSG_MOUSE_WHEEL, &wheel);
    // The bar glides to its new position, so reading it straight after the wheel message would be
    // too early.
    Settle();
    CtlViewScrollData vert = {};
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_EQ(20, vert.position);
    EXPECT_FLOAT_EQ(120, FrameGetFrameRect(m_page).y1);
}

TEST_F(CtlViewTest, APanThatStartsDiagonallyEndsAtOnce) {
    const HFrame view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    FrameTouchMsg touch = {3, 0, 50, 50, 1, 0, 0};
    uint32_t handled = 0;
    Send(view, FRAME_MSG_TOUCH_DOWN, &touch, &handled);
    EXPECT_EQ(1u, handled) << "a pan begun on the view itself takes the touch";
    // x and y grow equally. Although the touch ends 40 units higher, the vertical pan must not
    // start, because its direction was undecided at the beginning.
    for (float step = 1; step <= 40; ++step) {
        touch.x = 50 + step;
        touch.y = 50 + step;
        Send(view, FRAME_MSG_TOUCH_MOVE, &touch);
    }
    CtlViewScrollData vert = {};
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_EQ(0, vert.position) << "diagonal: no pan";
    // A new index makes this a new touch, begun again at (50, 50); it must work although no
    // touch-up was sent for the first.
    touch.index = 4;
    touch.x = touch.y = 50;
    Send(view, FRAME_MSG_TOUCH_DOWN, &touch);
    for (float step = 1; step <= 40; ++step) {
        // Now y alone changes, two units a step, so the direction is clearly vertical and the pan
        // runs.
        touch.y = 50 + 2 * step;
        Send(view, FRAME_MSG_TOUCH_MOVE, &touch);
    }
    Settle();
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_LT(0, vert.position) << "upward: the page follows";
}

TEST_F(CtlViewTest, APanTakesATouchOnlyWhereItBeganOnTheViewItself) {
    struct Row {
        uint32_t bubbled;
        uint32_t handled;
    };
    for (const Row row : {Row{0, 1}, Row{1, 0}}) {
        const HFrame view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
        // The sixth value is the bubbled mark: 0 for a touch that began on the view itself, 1 for
        // one passed up from a child. The view takes the touch only in the first case.
        FrameTouchMsg touch = {3, 0, 50, 50, 1, row.bubbled, 0};
        uint32_t handled = 0;
        Send(view, FRAME_MSG_TOUCH_DOWN, &touch, &handled);
        EXPECT_EQ(row.handled, handled) << "bubbled " << row.bubbled;
        EXPECT_EQ(0u, touch.touchState) << "the record's touch mask is the frame system's";
        // A second finger while the pan runs starts nothing and takes nothing.
        FrameTouchMsg second = {4, 0, 60, 60, 1, 0, 0};
        // Cleared so that the 1 left by the first touch can't be mistaken for an answer to the
        // second.
        handled = 0;
        Send(view, FRAME_MSG_TOUCH_DOWN, &second, &handled);
        EXPECT_EQ(0u, handled);
        FrameDestroy(view);
    }
}

}  // namespace

namespace {

TEST_F(CtlViewTest, GamepadNavigationEntersTheBarOrThePage) {
    const HFrame view = View(BOTH, {150, 300});
    FrameGamepadPoint point = {0, 0};
    FrameGamepadQuery query = {};
    // With this field at 1 the query is led to the vertical bar; with 0, as in the second query,
    // it goes to the page.
    query.reserved = 1;
    Send(view, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
    EXPECT_EQ(FrameGetChild(view, 3), query.redirect) << "the vertical bar first";
    EXPECT_EQ(1u, query.flags & 1);
    // Starts from an empty record, so the bar found above can't pass for the new answer.
    query = {};
    Send(view, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
    EXPECT_EQ(m_page, query.redirect);
    CtlPanSettings settings = {};
    EXPECT_TRUE(CtlUtilsGetPanParams(&settings)) << "the view's first use sets the pan settings";

    const HFrame list = Control(CtlFrameListProc, 0, {0, 0, 100, 100});
    query = {};
    Send(list, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
    EXPECT_EQ(0u, query.redirect) << "an empty list leaves the record";
    const HFrame first = CtlFrameListAddItem(list, 0, 4, Testing::CFrameSpy::Proc(1), nullptr);
    CtlFrameListAddItem(list, 0, 5, Testing::CFrameSpy::Proc(1), nullptr);
    // The record needs no clearing here: the check above showed that the empty list left its
    // redirect at 0.
    Send(list, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
    EXPECT_EQ(first, query.redirect) << "navigation enters a list at its first item";
}

// A page of rows laid out from its top when it is given its size, as a dialog's page does; the
// view holds whole rows. Its first view (the view 100 high) ends at the last row it holds whole,
// the bar pages by that height, and the rows below come into view as it scrolls.
TEST_F(CtlViewTest, AViewOfWholeRowsEndsItsFirstViewAtItsLastWholeRow) {
    struct Case {
        const char* what;
        std::vector<float> heights;
        float gap;
        float firstView;    // where the first view ends, down from its top
        bool whole = true;  // every row it shows, it shows whole
    };
    // The view ends where the first cut row begins, so the gap above that row still belongs to it.
    // With a gap of 3 the fifth row spans 84 to 102, giving 84 and not 81; with 20, 40 and 60 the
    // third begins at 20 + 4 + 40 + 4 = 68. In the last case cutting at 30 would leave less than
    // half of the view, so the edge at 100 stays.
    const Case cases[] = {
        // 18 high every 20.5: rows end at 18, 38.5, 59, 79.5 and 100 (whole on the edge).
        {"check rows ending on the edge", {18, 18, 18, 18, 18, 18, 18}, 2.5f, 100},
        {"check rows crossing the edge", {18, 18, 18, 18, 18, 18, 18}, 3, 84},
        {"34-high rows", {34, 34, 34, 34, 34}, 0, 68},
        {"a tall row over the edge", {20, 40, 60}, 4, 68},
        {"a row taller than half the view keeps the edge", {30, 90}, 0, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HFrame view = Control(CtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {0, 0, 200, 100});
        CtlViewSetPage(view, 0, Testing::CFrameSpy::Proc(1), nullptr);
        CtlViewSetWholeRows(view, true);
        const HFrame page = CtlViewGetPage(view);
        std::vector<HFrame> rows;
        float total = 0;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            rows.push_back(FrameCreate(page, 0, uint32_t(i), Testing::CFrameSpy::Proc(1), nullptr, nullptr));
            // A gap is added after the last row too, so the page ends one gap below it; the check
            // after scrolling to the end allows for that.
            total += c.heights[i] + c.gap;
        }
        const std::vector<float> heights = c.heights;
        const float gap = c.gap;
        spy.On(page, FRAME_MSG_MEASURE, [total](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {msg->width, total};
            // True ends the handling here, so the page's size is this answer and isn't measured in
            // any other way.
            return true;
        });
        // The handler takes copies of the rows, heights and gap, as it stays installed and must
        // not refer to variables of one loop pass.
        spy.On(page, FRAME_MSG_SIZE, [rows, heights, gap](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            float top = size->height;
            for (size_t i = 0; i < rows.size(); ++i) {
                // A row's position is its lower left corner, so with y upward it is the running
                // top less the row's height.
                FrameSetRect(rows[i], {0, top - heights[i]}, {size->width, heights[i]});
                top -= heights[i] + gap;
            }
            return false;
        });
        // One layout run: the first frame a person sees.
        FrameLayoutRun();
        const Rect client = FrameGetFrameRect(FrameGetChild(view, 0));
        EXPECT_FLOAT_EQ(100, client.y1) << "the view shows the page from its top";
        EXPECT_FLOAT_EQ(100 - c.firstView, client.y0) << "the first view ends at its last whole row";
        // For a case that may show a cut row the loop gets an empty list, and the row check is
        // skipped.
        for (const HFrame row : c.whole ? rows : std::vector<HFrame>{}) {
            const Rect r = FrameGetFrameRect(row);
            const bool whole = r.y0 >= client.y0 - 0.01f && r.y1 <= client.y1 + 0.01f;
            // At the top of the page a row can be out of sight only below the view, so that side
            // alone is tested.
            const bool hidden = r.y1 <= client.y0 + 0.01f;
            EXPECT_TRUE(whole || hidden)
                << "row " << FrameGetChildCode(row) << " at " << r.y0 << ".." << r.y1;
        }
        CtlViewScrollData vert = {};
        CtlViewGetVertScrollData(view, &vert);
        EXPECT_EQ(uint32_t(c.firstView), vert.pageSize) << "the bar pages by the view";
        // The range is rounded up to a whole unit: seven rows of 20.5 make 143.5, which becomes
        // 144.
        EXPECT_EQ(int32_t(std::ceil(total)), vert.rangeMax);
        // Scrolled to its end, the last row shows whole at the bottom of the view.
        CtlViewSetVertScrollPos(view, vert.rangeMax - int32_t(vert.pageSize));
        FrameLayoutRun();
        const Rect last = FrameGetFrameRect(rows.back());
        // The tolerance of 1 covers that rounding: with 143.5 rounded to 144, the last row stands
        // half a unit higher than the exact sum.
        EXPECT_NEAR(client.y0 + c.gap, last.y0, 1.0f) << "the last row comes into view at the bottom";
        FrameDestroy(view);
        FrameLayoutRun();
    }
    // A view that does not ask for whole rows ends at its edge.
    const HFrame plain = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    EXPECT_FLOAT_EQ(0, FrameGetFrameRect(FrameGetChild(plain, 0)).y0);
}

}  // namespace
