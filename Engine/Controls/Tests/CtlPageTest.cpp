/*
 * Checks a paged control through its messages: which page shows, what its parent hears, where the
 * tabs stand and what size the control asks for. The fixture makes a control, then adds spy pages
 * whose tabs the control creates along with them, and the tests tick before they read a placement.
 * A page and its tab are both children of the control, the tab under the page's code with every
 * bit inverted. Scripts on the parent count or copy notifications, and the handles and counters
 * they capture tie each script to one control.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

#include <string>

namespace {

using CtlTesting::CtlTest;
using Pairs = std::vector<std::pair<uint32_t, intptr_t>>;

// A skin above the paged control: a left margin of 10 and tabs at least 5 wide.
uint32_t MarginSkinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == 94) {
        *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 10, 1, 0, 20, 5};
        // The skin answers the metrics itself and never reaches the control below, so the whole
        // record must be filled: margin 10, spacing 1, tab height 20 and least width 5 are what
        // the no-room test adds up.
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class CtlPageTest : public CtlTest {
protected:
    // Layout notifications the control itself sends its parent.
    uint32_t ListenLayouts(HFrame pages) {
        // Starting from zero here leaves out the layouts caused by building the control, so call
        // this after the setup has ticked.
        m_layouts = 0;
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this, pages](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // The parent also hears of other children and other events; both tests are needed to
            // count this control's layouts alone.
            if (n->childId == pages && n->notifyId == FRAME_NOTIFY_LAYOUT)
                ++m_layouts;
            return false;
        });
        return 0;
    }
    // Hands the control a size message directly, so its size handling can be run even when the
    // size is the one it already has.
    void Size(HFrame pages, float w, float h) {
        FrameSizeMsg size = {w, h, {0, 0, w, h}};
        Send(pages, FRAME_MSG_SIZE, &size);
    }
    // Layout notifications since the last ListenLayouts call.
    uint32_t m_layouts = 0;
    HFrame Pages(uint32_t styles, Rect rect = {0, 0, 200, 100}) { return Control(CtlPageProc, styles, rect); }
    // A spy page with a tab labelled by a plain text.
    HFrame Add(HFrame pages, uint32_t code, const char16_t* label = u"Tab") {
        // The tab exists as soon as this returns, since the next line looks it up to label it.
        const HFrame page = CtlPageAddPage(pages, nullptr, 0, code, Testing::CFrameSpy::Proc(0), nullptr);
        CtlBtnSetText(Tab(pages, code), label);
        return page;
    }
    // Page 5, for example, has its tab at child code 0xFFFFFFFA.
    HFrame Tab(HFrame pages, uint32_t code) { return FrameGetChild(pages, ~code); }
    // Gives corners instead of position and size. As y grows upwards, a 20-high tab at the top of
    // a 100-high control runs from 80 to 100.
    Rect Placed(HFrame frame) {
        Vec2 pos = {};
        Vec2 size = {};
        FrameGetGeometry(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    uint32_t Current(HFrame pages) {
        uint32_t code = 0;
        Send(pages, 89, nullptr, &code);
        return code;
    }
};

TEST_F(CtlPageTest, TabsShowTheirPagesAndPagesSpeakThroughTheControl) {
    const HFrame pages = Pages(0);
    const HFrame p0 = Add(pages, 0);
    const HFrame p1 = Add(pages, 5);
    Tick();
    EXPECT_EQ(0u, Current(pages)) << "the first page, without a notification";
    // Each page's creation, a notification of its own, is passed on (8); no page was chosen (7).
    const auto created = Heard();
    ASSERT_EQ(2u, created.size());
    for (const auto& heard : created)
        EXPECT_EQ(uint32_t(CTL_PAGE_NOTIFY_PAGE), heard.first);
    EXPECT_TRUE(FrameIsShown(p0));
    EXPECT_FALSE(FrameIsShown(p1));
    EXPECT_TRUE(CtlBtnIsChecked(Tab(pages, 0)));
    EXPECT_EQ(uint32_t(~5u), FrameGetChildCode(Tab(pages, 5)));
    // Testing against all bits yields the whole style word, so an extra style fails here as well
    // as a missing one.
    EXPECT_EQ(0x20100u, FrameTestStyles(Tab(pages, 5), 0xFFFFFFFFu)) << "a button that clicks on its press";
    EXPECT_TRUE(FrameHasClass(Tab(pages, 5), CtlBtnProc));

    Mouse(Tab(pages, 5), FRAME_MSG_MOUSE_DOWN, 2, 2);
    // Heard() was emptied of the two creations above, so the click must be the only entry.
    EXPECT_EQ((Pairs{{7, 5}}), Heard()) << "a tab clicks on its press";
    EXPECT_EQ(5u, Current(pages));
    EXPECT_FALSE(FrameIsShown(p0));
    EXPECT_TRUE(FrameIsShown(p1));
    EXPECT_FALSE(CtlBtnIsChecked(Tab(pages, 0)));
    EXPECT_TRUE(CtlBtnIsChecked(Tab(pages, 5)));

    std::vector<CtlPageNotify> forwarded;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The record is copied because it is read only after the notification has returned.
        if (n->notifyId == CTL_PAGE_NOTIFY_PAGE)
            forwarded.push_back(*static_cast<const CtlPageNotify*>(n->data));
        return false;
    });
    // The 99 is just a recognisable pointer value to compare; nothing here dereferences it.
    FrameNotify(p1, 12, reinterpret_cast<void*>(uintptr_t(99)), nullptr);
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_EQ(5u, forwarded[0].pageCode);
    EXPECT_EQ(12u, forwarded[0].notifyCode);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(99)), forwarded[0].data);
    EXPECT_EQ(1u, Heard().size());

    // Page 5 is current at this point, so disabling the tab of page 0 touches a hidden page.
    SendValue(pages, 87, 0);
    EXPECT_FALSE(FrameIsEnabled(Tab(pages, 0)));
    EXPECT_TRUE(FrameIsEnabled(p0)) << "only the tab";
    EXPECT_EQ(0u, CtlMsgGetArg92(pages, 0));
    EXPECT_EQ(1u, CtlMsgGetArg92(pages, 5));
    SendValue(pages, 93, 0);
    EXPECT_EQ(0u, Current(pages)) << "shown by message 93 all the same";
    // Unlike a click on a tab, a page change by message tells the parent nothing.
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(p1, CtlMsgGetArg90(pages, 5));
    EXPECT_EQ(5u, CtlMsgGetArg91(pages, ~5u));
    // The two lookups take opposite kinds of code, and each asserts when given the other's.
    EXPECT_ASSERT(CtlMsgGetArg90(pages, ~5u), "!IsBtnCode(code)");
    EXPECT_ASSERT(CtlMsgGetArg91(pages, 5), "IsBtnCode(btnCode)");
}

// The frame system's own notifications of a page (below 7) reach the parent as well: a page
// destroyed alone is told; a control torn down with its parent tells nothing on the way.
TEST_F(CtlPageTest, APagesFrameNotificationsReachTheParentButNotDuringItsTearDown) {
    const HFrame pages = Pages(0);
    Add(pages, 0);
    const HFrame p1 = Add(pages, 5);
    std::vector<CtlPageNotify> forwarded;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId == CTL_PAGE_NOTIFY_PAGE)
            forwarded.push_back(*static_cast<const CtlPageNotify*>(n->data));
        return false;
    });
    FrameDestroy(p1);
    ASSERT_EQ(1u, forwarded.size());
    EXPECT_EQ(5u, forwarded[0].pageCode);
    EXPECT_EQ(uint32_t(FRAME_NOTIFY_DESTROYED), forwarded[0].notifyCode);
    FrameDestroy(pages);
    // Page 0 went down with its control, yet the count stays at the one page destroyed by itself.
    EXPECT_EQ(1u, forwarded.size());
}

TEST_F(CtlPageTest, ALonePageShowsNoTabUntilASecondComes) {
    const HFrame pages = Pages(CTL_PAGE_STYLE_ONE_TAB);
    const HFrame p0 = Add(pages, 0);
    Tick();
    EXPECT_FALSE(FrameIsShown(Tab(pages, 0)));
    EXPECT_EQ((Rect{0, 0, 200, 100}), Placed(p0)) << "all the room";
    Add(pages, 1);
    Tick();
    EXPECT_TRUE(FrameIsShown(Tab(pages, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(pages, 1)));
    EXPECT_EQ((Rect{0, 0, 200, 80}), Placed(p0)) << "below the 20-high tab row";
}

TEST_F(CtlPageTest, TabsShrinkWidestFirstButNeverBelowAnEqualShareOrWrap) {
    // Tabs measure their label (7 a character at font 14, at least one font height) plus 8.
    const std::u16string labels[] = {u"aaaaaaaaaa", u"aaaaaa", u"aaa", u"a"};  // 78, 50, 29, 22
    // At 200 the natural widths and three gaps end at 182. At 120 the tabs of 78 and 50 are cut to
    // 30, a quarter of the width, while 29 and 22 are already below it and stay, ending at 114.
    // With wrapping, 78 + 1 + 50 passes 120, so the second tab opens a row below, where 50, 29 and
    // 22 end at 103.
    struct {
        uint32_t styles;
        float width;
        std::vector<Rect> tabs;
    } const cases[] = {
        {0, 200, {{0, 80, 78, 100}, {79, 80, 129, 100}, {130, 80, 159, 100}, {160, 80, 182, 100}}},
        {0, 120, {{0, 80, 30, 100}, {31, 80, 61, 100}, {62, 80, 91, 100}, {92, 80, 114, 100}}},
        {CTL_PAGE_STYLE_WRAP, 120, {{0, 80, 78, 100}, {0, 60, 50, 80}, {51, 60, 80, 80}, {81, 60, 103, 80}}},
    };
    for (const auto& c : cases) {
        const HFrame pages = Pages(c.styles, {0, 0, c.width, 100});
        for (uint32_t i = 0; i < 4; ++i)
            Add(pages, i, labels[i].c_str());
        Tick();
        Tick();
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.tabs[i], Placed(Tab(pages, i)))
                << "width " << c.width << " styles " << c.styles << " tab " << i;
        FrameDestroy(pages);
    }
}

TEST_F(CtlPageTest, MeasuresTheLargestPagePlusTheTabRow) {
    const HFrame pages = Pages(0);
    Wants(Add(pages, 0), {50, 40});
    Wants(Add(pages, 1), {80, 30});
    // Width and height come from different pages: 80 from the second, 40 from the first, plus 20
    // for the tabs.
    EXPECT_EQ((Vec2{80, 60}), Measure(pages, {500, 500}));
    const HFrame current = Pages(CTL_PAGE_STYLE_PAGE_HEIGHT | CTL_PAGE_STYLE_PAGE_WIDTH);
    Wants(Add(current, 0), {50, 40});
    Wants(Add(current, 1), {80, 30});
    // The first page is also the tallest, so only the width, 50 against 80, tells this case from
    // the one above.
    EXPECT_EQ((Vec2{50, 60}), Measure(current, {500, 500})) << "the current page's size";
}

TEST_F(CtlPageTest, WithNoRoomForTabsTheyTakeTheirLeastWidth) {
    // Sized below the margin, to it, and one unit past it: the search ends and the tabs sit at the
    // margin at their least width, one spacing apart.
    const std::u16string labels[] = {u"aaaaaaaaaa", u"aaaaaa", u"aaa", u"a"};
    for (const float width : {0.0f, 10.0f, 11.0f}) {
        const HFrame pages = Pages(0, {0, 0, 100, 100});
        // The skin goes on before any page is added, so that its metrics already hold for the
        // first tab.
        FrameSubclass(pages, MarginSkinProc, 0);
        for (uint32_t i = 0; i < 4; ++i)
            Add(pages, i, labels[i].c_str());
        Tick();
        FrameSetRect(pages, {0, 0}, {width, 100});
        Tick();
        Size(pages, width, 100);
        // Each tab is 5 wide with a gap of 1, hence steps of 6: the fourth spans 28 to 33, past
        // the control's right edge.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ((Rect{10 + 6.0f * float(i), 80, 15 + 6.0f * float(i), 100}), Placed(Tab(pages, i)))
                << "width " << width << " tab " << i;
        FrameDestroy(pages);
    }
}

TEST_F(CtlPageTest, WrappedTabsRelayoutSoThatMeasureSeesTheirRows) {
    const std::u16string labels[] = {u"aaaaaaaaaa", u"aaaaaa", u"aaa", u"a"};  // 78, 50, 29, 22
    for (const uint32_t styles : {0u, uint32_t(CTL_PAGE_STYLE_WRAP)}) {
        const HFrame pages = Pages(styles, {0, 0, 120, 100});
        for (uint32_t i = 0; i < 4; ++i)
            Wants(Add(pages, i, labels[i].c_str()), {40, 30});
        Tick();
        ListenLayouts(pages);
        // The size is unchanged, so the one layout expected with wrapping comes from handling the
        // message, not from a new width.
        Size(pages, 120, 100);
        const bool wrap = styles != 0;
        EXPECT_EQ(wrap ? 1u : 0u, m_layouts) << "styles " << styles;
        // Two rows of 20 over a page 30 high give 70; a single row gives 50.
        EXPECT_EQ((Vec2{40, wrap ? 70.0f : 50.0f}), Measure(pages)) << "styles " << styles;
        spy.ClearScripts();
        FrameDestroy(pages);
    }
}

TEST_F(CtlPageTest, ShowingAPageInvalidatesAndRelayoutsOnlyWhenMeasuredByIt) {
    // Without a page-size style the control measures the largest of all its pages, so changing the
    // page cannot change its size and the parent needs no new layout.
    const struct {
        uint32_t styles;
        uint32_t layouts;
    } cases[] = {{0, 0}, {CTL_PAGE_STYLE_PAGE_HEIGHT, 1}, {CTL_PAGE_STYLE_PAGE_WIDTH, 1}};
    for (const auto& c : cases) {
        const HFrame pages = Pages(c.styles);
        Add(pages, 0);
        Add(pages, 1);
        Tick();
        ListenLayouts(pages);
        SendValue(pages, 93, 1);
        // Read before another tick, while the layout queued by the page change is still waiting.
        EXPECT_TRUE(FrameLayoutIsQueued(pages)) << "styles " << c.styles;
        EXPECT_EQ(c.layouts, m_layouts) << "styles " << c.styles;
        // The script is bound to this control's handle, so it is dropped before the control goes
        // and the next case installs its own.
        spy.ClearScripts();
        FrameDestroy(pages);
    }
}

}  // namespace
