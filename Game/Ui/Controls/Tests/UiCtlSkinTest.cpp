// Panels and the skins of the engine's lists: insets, close parts, the tip's tint, the answers to
// the engine controls' queries, the scroll bar's large layout and the divider's thickness.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <algorithm>
#include <vector>

namespace {

using UiTesting::Cell;
using UiTesting::Drawn;

using UiCtlSkinTest = UiTesting::UiTest;

// Each row builds a new 200 x 100 frame, reads its insets and destroys it, so no row depends on
// another. Class flags go in after creation, keyed by the panel's own proc.
TEST_F(UiCtlSkinTest, PanelInsetsFollowTheirStyles) {
    struct Case {
        FrameProc proc;
        uint32_t classFlags;
        uint32_t frameStyles;
        FrameInsets insets;
    };
    // Flag 1 raises only the last inset of the tip (9 to 20) and the hint (12 to 26), the room
    // that the close part takes in the next test. Flag 0x8 gives UiCtlFrameProc a different set of
    // all four numbers.
    const Case cases[] = {
        {UiCtlTipProc, 0, 0, {7, 9, 7, 9}},          {UiCtlTipProc, 1, 0, {7, 9, 7, 20}},
        {UiCtlHintProc, 0, 0, {10, 12, 10, 12}},     {UiCtlHintProc, 1, 0, {10, 12, 10, 26}},
        {UiCtlFrameProc, 0, 0, {6, 4, 6, 4}},        {UiCtlFrameProc, 0x8, 0, {4, 9, 4, 10}},
        {UiCtlTipTextProc, 0, 0, {12, 8, 12, 8}},    {UiCtlDropListProc, 0, 0, {14, 9, 36, 11}},
        {UiCtlDropListListProc, 0, 0, {4, 4, 4, 2}},
    };
    for (const Case& c : cases) {
        const HFrame frame = Control(c.proc, c.frameStyles, {0, 0, 200, 100});
        // Rows with 0 skip the call, so they check the insets a panel has straight after creation.
        if (c.classFlags)
            FrameSetClassFlags(frame, c.proc, c.classFlags, 0);
        EXPECT_EQ(c.insets, Insets(frame)) << std::hex << c.classFlags;
        FrameDestroy(frame);
    }
}

// Without its close style a panel keeps the frame system's hit code everywhere.
TEST_F(UiCtlSkinTest, ClosePartsLieInTheTopRightCornerOnlyWithTheCloseStyle) {
    struct Case {
        FrameProc proc;
        uint32_t classFlags;
        float x, y;
        uint32_t part;
    };
    // With y up in a frame 100 high, y = 80 and y = 74 are 100 less the last insets 20 and 26 of
    // the test above. The near misses move one coordinate by 16: x from 180 to 196 for the tip, y
    // from 74 to 90 for the hint. The rows with flag 0 repeat the hitting points to show that the
    // flag alone makes the part.
    const Case cases[] = {
        {UiCtlTipProc, 1, 180, 80, FRAME_NC_CLOSE},   {UiCtlTipProc, 1, 196, 80, FRAME_NC_CLIENT},
        {UiCtlTipProc, 0, 180, 80, FRAME_NC_CLIENT},  {UiCtlHintProc, 1, 182, 74, FRAME_NC_CLOSE},
        {UiCtlHintProc, 1, 182, 90, FRAME_NC_CLIENT}, {UiCtlHintProc, 0, 182, 74, FRAME_NC_CLIENT},
    };
    for (const Case& c : cases) {
        const HFrame frame = Control(c.proc, 0, {0, 0, 200, 100});
        if (c.classFlags)
            FrameSetClassFlags(frame, c.proc, c.classFlags, 0);
        EXPECT_EQ(c.part, HitPart(frame, c.x, c.y)) << c.x << ", " << c.y;
        FrameDestroy(frame);
    }
}

// The tint switches the tip to its tinted body over a tint square; it reaches the classes below
// whether or not it changed, and the same tint twice rebuilds nothing.
TEST_F(UiCtlSkinTest, TheTipTintSwitchesTheBodyAndPassesOnBothTimes) {
    // The tip class is subclassed onto a frame that already exists, so the spy can count what the
    // tip hands down.
    const HFrame tip = Make(m_parent, 1);
    FrameSetRect(tip, {0, 0}, {200, 100});
    FrameSubclass(tip, UiCtlTipProc, 0);
    Tick();
    ASSERT_EQ(1u, Layer(tip, 1).size());
    EXPECT_EQ(Cell(143005), Layer(tip, 1)[0].texel);
    // Drops the entries of the first build, so the count below covers the colour change alone.
    spy.TakeLog();
    uint32_t passed = 0;
    spy.On(tip, UI_CTL_TIP_MSG_SET_COLOR, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++passed;
        return false;
    });
    SendValue(tip, UI_CTL_TIP_MSG_SET_COLOR, 0xFF204080);
    // The rebuild shows in the log only once the tick has run, so the log is read after it.
    Tick();
    uint32_t rebuilds = 0;
    for (const Testing::SpyEntry& e : spy.TakeLog())
        rebuilds += e.msg == FRAME_MSG_BUILD_CONTENT;
    EXPECT_EQ(1u, rebuilds);
    EXPECT_EQ(Cell(284000), Layer(tip, 1)[0].texel);
    const std::vector<Drawn> square = Layer(tip, 0);
    ASSERT_EQ(1u, square.size());
    // Two units inside the tip's insets of 7 and 9: 7 + 2 = 9, 9 + 2 = 11, 200 - 9 = 191 and 100 -
    // 11 = 89.
    EXPECT_EQ((GrRect{9, 11, 191, 89}), square[0].rect);
    SendValue(tip, UI_CTL_TIP_MSG_SET_COLOR, 0xFF204080);
    Tick();
    rebuilds = 0;
    for (const Testing::SpyEntry& e : spy.TakeLog())
        rebuilds += e.msg == FRAME_MSG_BUILD_CONTENT;
    EXPECT_EQ(0u, rebuilds);
    // Both sends got through, although only the first one caused a build: the check for an
    // unchanged tint must not stop the message.
    EXPECT_EQ(2u, passed);
    FrameDestroy(tip);
}

TEST_F(UiCtlSkinTest, ListSkinsAnswerTheEngineQueries) {
    const HFrame drop = Control(UiCtlDropListProc, 0, {0, 0, 200, 30});
    CtlDropListPlacement placement = {};
    FrameSendMsg(drop, 91, nullptr, &placement);
    EXPECT_EQ(UiCtlDropListListProc, placement.popupProc);
    EXPECT_EQ(4, placement.xOffset);
    EXPECT_EQ(-4, placement.extraWidth);
    EXPECT_EQ(5.0f, placement.belowOffset);
    EXPECT_EQ(-5.0f, placement.aboveOffset);
    Tick();
    FrameGamepadPoint point = {0, 0};
    FrameGamepadQuery query = {};
    Send(drop, FRAME_MSG_GAMEPAD_QUERY, &point, &query);
    // The expected x is written from the right edge of the 200-wide frame: 200 - 30.6 = 169.4.
    EXPECT_FLOAT_EQ(200 - 30.6f, query.x);
    EXPECT_FLOAT_EQ(5, query.y);

    const HFrame list = Control(UiCtlListProc, 0, {0, 100, 200, 300});
    CtlListMetrics metrics = {};
    FrameSendMsg(list, 94, nullptr, &metrics);
    EXPECT_EQ(UiCtlScrollProc, metrics.scrollProc);
    const float expected[6] = {4, 2, 4, 2, 2, 2};
    // Same order as the expected values, so the index printed on a failure names the metric: 0 is
    // the left border, 5 the column spacing.
    const float got[6] = {metrics.leftBorder, metrics.bottomBorder, metrics.rightBorder,
                          metrics.topBorder,  metrics.rowSpacing,   metrics.columnSpacing};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], got[i]) << i;
    FrameDestroy(drop);
    FrameDestroy(list);
}

// In the large layout the bar is 8 wide without arrows and its thumb and track take the 8 x 8 art.
TEST_F(UiCtlSkinTest, TheLargeLayoutGivesTheScrollBarItsThinArt) {
    for (const bool large : {false, true}) {
        // The option is set before the bar is created, so creation, metrics and drawing all happen
        // under the layout being tested.
        UiCtlSetOptions(large ? uint32_t(UI_CTL_OPTION_LARGE) : 0u, UI_CTL_OPTION_LARGE);
        const HFrame bar = Control(UiCtlScrollProc, 0, {0, 0, 16, 200});
        CtlScrollRange range = {0, 99};
        FrameSendMsg(bar, 95, &range, nullptr);
        // The number 10 itself travels in the pointer argument; it is not an address to read from.
        FrameSendMsg(bar, 93, reinterpret_cast<void*>(uintptr_t(10)), nullptr);
        CtlScrollMetrics metrics = {};
        FrameSendMsg(bar, 86, nullptr, &metrics);
        EXPECT_EQ(large ? 8.0f : 16.0f, metrics.thickness);
        // -1 stands for no arrows, which is why layer 4 holds one model in the large layout and
        // three, the track and two arrows, in the small one.
        EXPECT_EQ(large ? -1.0f : 16.0f, metrics.arrowLength);
        Tick();
        const std::vector<Drawn> thumb = Layer(bar, 5);
        ASSERT_EQ(1u, thumb.size()) << large;
        EXPECT_EQ(Cell(large ? 386884 : 134725), thumb[0].texel);
        // The track comes first on this layer, so element 0 is the track in both layouts.
        const std::vector<Drawn> lower = Layer(bar, 4);
        ASSERT_FALSE(lower.empty());
        EXPECT_EQ(Cell(large ? 386888 : 134727), lower[0].texel);
        EXPECT_EQ(large ? 1u : 3u, lower.size()) << "the track, and arrows only in the small layout";
        FrameDestroy(bar);
    }
}

TEST_F(UiCtlSkinTest, AWideDividerMeasuresTwelveUnitsAndAPlainOneOne) {
    // Expected thicknesses are multiples of the interface scale, so the test holds at any scale:
    // at 1.5 a wide divider would measure 18.
    const float u = FrameGetUiScale();
    struct Case {
        uint32_t styles;
        bool alongX;
        float thickness;
    };
    const Case cases[] = {
        {0, false, u},
        {UI_CTL_DIVIDER_FRAME_WIDE, false, 12 * u},
        {UI_CTL_DIVIDER_FRAME_VERTICAL, true, u},
        {UI_CTL_DIVIDER_FRAME_VERTICAL | UI_CTL_DIVIDER_FRAME_WIDE, true, 12 * u},
    };
    for (const Case& c : cases) {
        const HFrame divider = Control(UiCtlDividerProc, c.styles, {0, 0, 100, 10});
        const FrameInsets insets = Insets(divider);
        const Vec2 size = FrameMeasure(divider, {100, 100});
        // The measured size includes the insets, so they come off first. An upright divider's
        // thickness lies along x, a level one's along y.
        const float thickness =
            c.alongX ? size.x - insets.left - insets.right : size.y - insets.bottom - insets.top;
        EXPECT_FLOAT_EQ(c.thickness, thickness) << std::hex << c.styles;
        FrameDestroy(divider);
    }
}

// An upright divider's art runs up the line: along its length the texture's s coordinate changes
// and its t coordinate does not, as along a level one.
TEST_F(UiCtlSkinTest, AnUprightDividerTurnsItsArtAQuarterTurn) {
    // A lambda without captures can still reach a static, so the model creator below finds this
    // test's vector through the pointer.
    static std::vector<FrameVertex>* s_vertices;
    std::vector<FrameVertex> vertices;
    s_vertices = &vertices;
    FrameSetModelCreator([](const FrameModelGeometry& g, HGrMaterial material) {
        // Each model overwrites the last one's vertices. The geometry still goes on to the usual
        // recorder, since Layer reads what that records.
        s_vertices->assign(&g.vertices[0], &g.vertices[0] + g.vertices.Count());
        return UiTesting::RecordModel(g, material);
    });
    for (const uint32_t styles : {uint32_t(0), uint32_t(UI_CTL_DIVIDER_FRAME_WIDE)}) {
        const HFrame divider =
            Control(UiCtlDividerProc, styles | UI_CTL_DIVIDER_FRAME_VERTICAL, {0, 0, 20, 200});
        Tick();
        const std::vector<Drawn> drawn = Layer(divider, 0);
        ASSERT_EQ(1u, drawn.size()) << std::hex << styles;
        EXPECT_GT(drawn[0].rect.y1 - drawn[0].rect.y0, drawn[0].rect.x1 - drawn[0].rect.x0);
        ASSERT_FALSE(vertices.empty());
        // The lowest and highest vertices stand for the two ends of the line. Art that was not
        // turned would have the same s at both.
        const auto [bottom, top] =
            std::minmax_element(vertices.begin(), vertices.end(),
                                [](const FrameVertex& a, const FrameVertex& b) { return a.y < b.y; });
        EXPECT_NE(bottom->s, top->s) << std::hex << styles;
        // Vertices sharing the bottom one's x lie on one long side of the line, where t has to
        // stay constant.
        for (const FrameVertex& v : vertices) {
            if (v.x == bottom->x) {
                EXPECT_EQ(bottom->t, v.t) << "t changes only across the line";
            }
        }
        FrameDestroy(divider);
        // Emptied so that the next style's check for vertices cannot pass on those of this one.
        vertices.clear();
    }
    // The plain recorder goes back in because s_vertices points at a local vector that ends with
    // the test.
    FrameSetModelCreator(UiTesting::RecordModel);
}

// The game's scrolled view: a page taller than the view brings a bar in the game's art (the
// engine view's own bar has no skin), and the custom messages sent to the view reach its page.
TEST_F(UiCtlSkinTest, TheGameViewScrollsWithTheGameBarAndPassesCustomMessagesToItsPage) {
    constexpr uint32_t VIEW_CHILD_VERT = 3;  // the engine view's vertical bar
    for (FrameProc proc : {UiCtlViewProc, CtlViewProc}) {
        const HFrame view = Control(proc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {0, 0, 200, 100});
        // The page is a spy frame, so its wanted size can be set and, further down, its messages
        // counted.
        CtlViewSetPage(view, 0, Testing::CFrameSpy::Proc(3), nullptr);
        const HFrame page = CtlViewGetPage(view);
        ASSERT_TRUE(page);
        Wants(page, {180, 400});
        Tick();
        const HFrame bar = FrameGetChild(view, VIEW_CHILD_VERT);
        ASSERT_TRUE(bar) << "a page four times the view's height scrolls";
        EXPECT_TRUE(CtlScrollIsNeeded(bar));
        // Checks both ways: the game's view must have the skinned bar, and the engine's view must
        // have a bar without that class.
        EXPECT_EQ(proc == UiCtlViewProc, FrameHasClass(bar, UiCtlScrollProc));
        FrameDestroy(view);
    }
    const HFrame view = Control(UiCtlViewProc, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {0, 0, 200, 100});
    CtlViewSetPage(view, 0, Testing::CFrameSpy::Proc(3), nullptr);
    const HFrame page = CtlViewGetPage(view);
    Wants(page, {180, 50});
    Tick();
    EXPECT_FALSE(FrameGetChild(view, VIEW_CHILD_VERT)) << "a page that fits needs no bar";
    // Clears what the spy has recorded so far, so the count below holds just the message sent
    // next.
    Forget();
    FrameSendMsg(view, FRAME_MSG_EX + 4, nullptr, nullptr);
    EXPECT_EQ(1u, Count(page, FRAME_MSG_EX + 4));
    FrameDestroy(view);
}

}  // namespace
