/*
 * Exercises layout anchors by comparing the frame rectangles a layout run leaves, or the size a
 * measure returns, with numbers worked out by hand. A test makes a parent, gives its children
 * wanted sizes and adds anchors to the parent, each naming its child by child code. Adding an
 * anchor only queues the parent, so the rectangles are read after FrameLayoutRun.
 */
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

namespace {

using FrameAnchorTest = FrameLayoutTest;

TEST_F(FrameAnchorTest, AClientAnchorPutsTheMeasuredChildOnAnEdgeCentredVertically) {
    struct Row {
        uint32_t flags;
        Rect expected;
    };
    // In a 400 x 300 client the 50 x 20 child is centred on the axis its flags leave open: (300 -
    // 20) / 2 = 140 up, or (400 - 50) / 2 = 175 across. The second row leaves out the client flag
    // and still lands on the client's edge.
    for (const Row& row : {Row{FRAME_ANCHOR_CLIENT | FRAME_ANCHOR_ALIGN_RIGHT, {350, 140, 400, 160}},
                           Row{FRAME_ANCHOR_ALIGN_LEFT, {0, 140, 50, 160}},
                           Row{FRAME_ANCHOR_CLIENT | FRAME_ANCHOR_ALIGN_TOP, {175, 280, 225, 300}}}) {
        SCOPED_TRACE(row.flags);
        const HFrame frame = Child(m_root, 0, 0, 400, 300);
        const HFrame child = Make(frame, 0, 0, 0);
        Wants(child, {50, 20});
        FrameAddLayoutAnchor(frame, 0, row.flags, FRAME_ANCHOR_PREVIOUS);
        FrameLayoutRun();
        EXPECT_EQ(row.expected, FrameGetFrameRect(child)) << "the first anchor is against the client area";
        EXPECT_TRUE(
            FrameTestStyles(child, FRAME_STYLE_PARENT_LAYOUT_PENDING | FRAME_STYLE_PARENT_LAYOUT_FIRST));
        FrameDestroy(frame);
    }
}

TEST_F(FrameAnchorTest, AnchorsFollowTheirReferenceAndTheClientSize) {
    const HFrame frame = Child(m_root, 0, 0, 400, 300);
    const HFrame icon = Make(frame, 0, 0, 1);
    const HFrame label = Make(frame, 0, 0, 2);
    const HFrame below = Make(frame, 0, 0, 3);
    Wants(icon, {50, 20});
    Wants(label, {30, 40});
    Wants(below, {60, 10});
    FrameAddLayoutAnchor(frame, 1, FRAME_ANCHOR_ALIGN_LEFT | FRAME_ANCHOR_ALIGN_TOP, FRAME_ANCHOR_PREVIOUS);
    FrameAddLayoutAnchor(frame, 2, FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_ALIGN_TOP, FRAME_ANCHOR_PREVIOUS);
    // Key 1 ties this anchor to the icon, whose lower edge is at 280, although the label was
    // anchored last.
    FrameAddLayoutAnchor(frame, 3, FRAME_ANCHOR_BELOW | FRAME_ANCHOR_ALIGN_LEFT, 1);
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 280, 50, 300}), FrameGetFrameRect(icon));
    EXPECT_EQ((Rect{50, 260, 80, 300}), FrameGetFrameRect(label)) << "right of the icon, top edges equal";
    EXPECT_EQ((Rect{0, 270, 60, 280}), FrameGetFrameRect(below)) << "below the icon, the key names it";

    // No anchor is added again: they stay with the frame, so the new top edge of 200 moves the
    // label to 200 - 40 = 160.
    FrameSetSize(frame, {500, 200});
    FrameLayoutRun();
    EXPECT_EQ((Rect{50, 160, 80, 200}), FrameGetFrameRect(label));
}

TEST_F(FrameAnchorTest, AddingAnAnchorLaysTheFrameOutAgain) {
    const HFrame frame = Child(m_root, 0, 0, 400, 300);
    Make(frame, 0, 0, 0);
    // Empties the queue first, so that finding the frame queued below can only come from the new
    // anchor.
    FrameLayoutRun();
    FrameAddLayoutAnchor(frame, 0, 0, FRAME_ANCHOR_PREVIOUS);
    EXPECT_TRUE(FrameLayoutIsQueued(frame));
    EXPECT_FALSE(Frame::FromId(frame)->state.Test(FRAME_STATE_SIZE_PENDING));
}

TEST_F(FrameAnchorTest, MeasuringWithoutOtherSizesTakesTheGridSums) {
    struct Anchor {
        // The key is a child code or FRAME_ANCHOR_PREVIOUS.
        uint32_t code, flags, key;
    };
    struct Row {
        std::vector<Anchor> anchors;
        Vec2 expected;
    };
    const uint32_t prev = FRAME_ANCHOR_PREVIOUS;
    const Row rows[] = {
        {{{0, FRAME_ANCHOR_ALIGN_RIGHT, prev}}, {50, 20}},
        // One cell: the second widens the left cell to 80, the middle row to 40.
        {{{0, FRAME_ANCHOR_ALIGN_LEFT, prev}, {1, FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_ALIGN_LEFT, prev}},
         {80, 40}},
        // Two side cells: 50 + 30 and the line height of style 0 (the default font's 14) between.
        {{{0, FRAME_ANCHOR_ALIGN_LEFT, prev},
          {1, FRAME_ANCHOR_CLIENT | FRAME_ANCHOR_ALIGN_RIGHT | FRAME_ANCHOR_RIGHT_OF, prev}},
         {94, 40}},
        // A hidden child that is left out takes no space.
        {{{2, FRAME_ANCHOR_ALIGN_LEFT | FRAME_ANCHOR_SKIP_HIDDEN, prev}, {1, FRAME_ANCHOR_ALIGN_LEFT, prev}},
         {30, 40}},
    };
    for (const Row& row : rows) {
        // The expected widths all differ, so the width alone tells which row failed.
        SCOPED_TRACE(row.expected.x);
        const HFrame frame = Make(m_root);
        Wants(Make(frame, 0, 0, 0), {50, 20});
        // All three children exist in every row, but only anchored ones count: the first row stays
        // 20 high despite this child's 40.
        Wants(Make(frame, 0, 0, 1), {30, 40});
        const HFrame hidden = Make(frame, 0, 0, 2);
        Wants(hidden, {70, 70});
        FrameShow(hidden, false);
        for (const Anchor& anchor : row.anchors)
            FrameAddLayoutAnchor(frame, anchor.code, anchor.flags, anchor.key);
        // Measured before any layout run, so the sums must come straight from the anchors and the
        // children's wanted sizes.
        EXPECT_EQ(row.expected, FrameMeasureUnbounded(frame));
        FrameLayoutRun();
        EXPECT_EQ((Rect{0, 0, row.expected.x, row.expected.y}), FrameGetFrameRect(frame));
        FrameDestroy(frame);
    }
}

}  // namespace

namespace {

TEST_F(FrameAnchorTest, AChildThatDestroysItsFrameWhileMeasuredEndsThePlacement) {
    const HFrame frame = Child(m_root, 0, 0, 400, 300);
    const HFrame child = Make(frame, 0, 0, 0);
    Make(frame, 0, 0, 1);
    spy.On(child, FRAME_MSG_MEASURE, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        FrameDestroy(frame);
        return false;
    });
    FrameAddLayoutAnchor(frame, 0, FRAME_ANCHOR_ALIGN_LEFT, FRAME_ANCHOR_PREVIOUS);
    // Leaves an anchor still to be placed when the first child's measuring destroys the frame, so
    // the placement has to stop midway.
    FrameAddLayoutAnchor(frame, 1, FRAME_ANCHOR_RIGHT_OF, FRAME_ANCHOR_PREVIOUS);
    FrameLayoutRun();
    EXPECT_FALSE(FrameIsValid(frame));
}

}  // namespace
