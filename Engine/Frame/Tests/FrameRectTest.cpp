/*
 * Exercises the layout of frames by building small trees, changing their geometry or styles,
 * running the queue with FrameLayoutRun and reading back rectangles, state bits and logged
 * messages. Most setters take effect on the screen with the next run, so tests run the layout
 * between a change and its check. Scripts on the spy answer messages such as measuring, and some
 * change or destroy frames in the middle of a run. Positions count from the lower-left corner with
 * y growing upward, and the screen is 1280 by 1024.
 */
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/GrTransform.h"
#include "Testing/LogCapture.h"

#include <cmath>

namespace {

// Bits 2, 4, 8 and 0x10 tie a frame to the parent's left, bottom, right and top. With 8 and 0x10,
// x 10 in a 400-wide parent is stored as 390 from the right, so at width 600 it becomes 210. With
// no bits the edges count from the centre: 200 - 10 = 190, then 300 - 190 = 110.
TEST_F(FrameLayoutTest, PlacementFlagsDecideWhatFollowsTheParentsSize) {
    struct Row {
        uint32_t flags;
        FramePlacement edges;
        Rect afterResize;  // relative to the parent's lower-left corner, parent 600 x 500
    };
    const Row rows[] = {
        {6, {6, 10, 20, 60, 50}, {10, 20, 60, 50}},
        {8 | 0x10, {8 | 0x10, 390, 280, 340, 250}, {210, 220, 260, 250}},
        {2 | 4 | 8 | 0x10, {0x1e, 10, 20, 340, 250}, {10, 20, 260, 250}},
        {0, {0, 190, 130, -140, -100}, {110, 120, 160, 150}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const HFrame parent = Child(m_root, 100, 50, 400, 300);
        FrameLayoutRun();  // the edge values are taken against the parent's laid-out size
        const HFrame child = Make(parent);
        FrameSetRectEx(child, {10, 20}, {50, 30}, row.flags);
        FrameLayoutRun();
        // Before the parent is resized the flags make no difference: in each row the child sits at
        // the parent's corner (100, 50) plus (10, 20).
        EXPECT_EQ((Rect{110, 70, 160, 100}), FrameGetFrameRect(child));
        FramePlacement placement;
        FrameGetPosition(child, &placement);
        EXPECT_EQ(row.edges.flags, placement.flags);
        EXPECT_EQ(row.edges.left, placement.left);
        EXPECT_EQ(row.edges.bottom, placement.bottom);
        EXPECT_EQ(row.edges.right, placement.right);
        EXPECT_EQ(row.edges.top, placement.top);

        FrameSetSize(parent, {600, 500});
        FrameLayoutRun();
        const Rect r = FrameGetFrameRect(child);
        // The parent's own corner is subtracted, so the rows can state the result in the parent's
        // coordinates.
        EXPECT_EQ(row.afterResize, (Rect{r.x0 - 100, r.y0 - 50, r.x1 - 100, r.y1 - 50}));
        FrameDestroy(parent);
    }
}

// With the left edge tied, 10 to 60 becomes 10 to 80; with the right edge tied, -10 to 60. With
// neither, the centre at 35 stays and gives 0 to 70. With both edges tied the width follows from
// them and the setter changes nothing.
TEST_F(FrameLayoutTest, ExtentSettersKeepTheAnchoredEdgeOrTheCentre) {
    const HFrame parent = Child(m_root, 0, 0, 400, 300);
    FrameLayoutRun();
    struct Row {
        uint32_t flags;
        float x0, x1;
    };
    // Placed at x 10 .. 60, then given the width 70.
    for (const Row& row : {Row{2 | 4, 10, 80}, Row{8 | 4, -10, 60}, Row{4, 0, 70}, Row{2 | 8 | 4, 10, 60}}) {
        SCOPED_TRACE(row.flags);
        const HFrame child = Make(parent);
        FrameSetRectEx(child, {10, 20}, {50, 30}, row.flags);
        FrameSetWidth(child, 70);
        FrameLayoutRun();
        const Rect r = FrameGetFrameRect(child);
        EXPECT_EQ(row.x0, r.x0);
        EXPECT_EQ(row.x1, r.x1);
        FrameDestroy(child);
    }
}

TEST_F(FrameLayoutTest, ZeroExtentsAreMeasuredAgainstTheScreenAndRaisedToTheMinimum) {
    const HFrame child = Make(m_root);
    Vec2 limits = {0, 0};
    // The script records the limits it was offered and asks for 80 by 40 through the result
    // pointer.
    spy.On(child, FRAME_MSG_MEASURE, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        limits = {msg->width, msg->height};
        *msg->result = {80, 40};
        return false;
    });
    FrameLayoutRun();
    EXPECT_EQ((Vec2{1280, 1024}), limits) << "no size and no form entry: the screen is the limit";
    EXPECT_EQ((Rect{0, 0, 80, 40}), FrameGetFrameRect(child));

    // The default size acts as a lower bound per axis: 90 raises the measured width of 80, while 0
    // leaves the height at 40.
    FrameSetDefSize(child, 90, 0);
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 0, 90, 40}), FrameGetFrameRect(child));
}

// With the top tied and no height, y 280 is the top edge: 50 + 280 = 330 on the screen, and the
// measured height of 30 reaches down to 300. The given width of 50 is kept although the frame
// wants none.
TEST_F(FrameLayoutTest, ATopAnchoredFrameWithoutHeightHangsBelowItsAnchor) {
    const HFrame parent = Child(m_root, 100, 50, 400, 300);
    FrameLayoutRun();
    const HFrame child = Make(parent);
    Wants(child, {0, 30});
    FrameSetRectEx(child, {10, 280}, {50, 0}, 2 | 0x10);
    FrameLayoutRun();
    EXPECT_EQ((Rect{110, 300, 160, 330}), FrameGetFrameRect(child));
}

TEST_F(FrameLayoutTest, PopupsStayOnTheScreen) {
    const HFrame centred = Child(m_root, 5, 5, 200, 100, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
    const HFrame halfOff = Child(m_root, -50, 10, 200, 100, FRAME_STYLE_POPUP);
    const HFrame tooWide = Child(m_root, -10, 0, 1500, 100, FRAME_STYLE_POPUP);
    const HFrame above = Child(m_root, 0, 1000, 100, 100, FRAME_STYLE_POPUP);
    const HFrame plain = Child(m_root, -50, 10, 200, 100);
    FrameLayoutRun();
    // The modal popup is centred whatever position it was given: (1280 - 200) / 2 = 540 and (1024
    // - 100) / 2 = 462.
    EXPECT_EQ((Rect{540, 462, 740, 562}), FrameGetFrameRect(centred));
    // A popup that fits is shifted and keeps its size, here from -50 to 0; one wider than the
    // screen is cut down to 1280.
    EXPECT_EQ((Rect{0, 10, 200, 110}), FrameGetFrameRect(halfOff));
    EXPECT_EQ((Rect{0, 0, 1280, 100}), FrameGetFrameRect(tooWide));
    EXPECT_EQ((Rect{0, 924, 100, 1024}), FrameGetFrameRect(above));
    EXPECT_EQ((Rect{-50, 10, 150, 110}), FrameGetFrameRect(plain)) << "only popups are moved";
}

TEST_F(FrameLayoutTest, SizeAndMoveMessagesComeOncePerChangeAndNeverInASteadyTree) {
    spy.Filter({FRAME_MSG_MOVE, FRAME_MSG_SIZE});
    const HFrame parent = Child(m_root, 100, 50, 400, 300);
    const HFrame child = Child(parent, 10, 10, 50, 50);
    FrameLayoutRun();
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_SIZE));
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_MOVE));
    EXPECT_EQ(1u, Count(child, FRAME_MSG_SIZE));
    EXPECT_EQ(1u, Count(child, FRAME_MSG_MOVE));

    Forget();
    FrameLayoutRun();
    // The shift of 0.05 lies below the threshold of 0.1. The zero counts below cover this run and
    // the one before it, where nothing had changed.
    FrameSetPos(parent, {100.05f, 50});
    FrameLayoutRun();
    EXPECT_EQ(0u, Count(parent, FRAME_MSG_MOVE)) << "changes count from a tenth of a unit";
    EXPECT_EQ(0u, Count(child, FRAME_MSG_MOVE));

    FrameSetPos(parent, {120, 50});
    FrameLayoutRun();
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_MOVE));
    EXPECT_EQ(0u, Count(parent, FRAME_MSG_SIZE));
    EXPECT_EQ(1u, Count(child, FRAME_MSG_MOVE)) << "the child moved on the screen";
    EXPECT_EQ(0u, Count(child, FRAME_MSG_SIZE));

    Forget();
    // A resize brings the parent a move message as well as a size message, whereas the plain move
    // above brought no size message.
    FrameSetSize(parent, {500, 300});
    FrameLayoutRun();
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_SIZE));
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_MOVE));
    EXPECT_EQ(0u, Count(child, FRAME_MSG_MOVE)) << "placed from the lower-left corner, it stays";

    Forget();
    FrameInvalidate(child);
    FrameLayoutRun();
    EXPECT_EQ(1u, Count(child, FRAME_MSG_SIZE)) << "a pending size message is sent without a change";
    EXPECT_EQ(0u, Count(child, FRAME_MSG_MOVE));

    Forget();
    FrameRelayoutAll();
    FrameLayoutRun();
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_SIZE));
    EXPECT_EQ(1u, Count(parent, FRAME_MSG_MOVE));
    EXPECT_EQ(1u, Count(child, FRAME_MSG_MOVE));
    EXPECT_EQ(1u, Count(child, FRAME_MSG_SIZE));
}

TEST_F(FrameLayoutTest, AFrameWaitsForItsParentsLayout) {
    const HFrame parent = Child(m_root, 100, 50, 400, 300);
    const HFrame child = Child(parent, 10, 10, 50, 50);
    FrameLayoutRun();
    FrameRelayoutAll();
    // Both frames are queued, and this puts the parent at the back. The run therefore meets the
    // child first, while its parent's rectangle is still out of date.
    FrameInvalidate(parent);  // now behind its child in the queue
    spy.Filter({FRAME_MSG_MOVE});
    FrameLayoutRun();
    // Comparing the whole log checks the order as well as the count: one move each, parent before
    // child.
    EXPECT_EQ((Log{{0, parent, FRAME_MSG_MOVE, 0, D, 1}, {0, child, FRAME_MSG_MOVE, 0, D, 1}}), spy.TakeLog())
        << "dropped at first, the child comes back when its parent's client area changes";
    EXPECT_FALSE(FrameLayoutIsQueued(child));
    EXPECT_EQ((Rect{110, 60, 160, 110}), FrameGetFrameRect(child));
}

TEST_F(FrameLayoutTest, RelayoutReachesTheParentAsTheStylesSay) {
    const HFrame grandparent = Child(m_root, 0, 0, 500, 400);
    const HFrame parent = Child(grandparent, 0, 0, 400, 300);
    const HFrame first = Child(parent, 0, 0, 10, 10, FRAME_STYLE_PARENT_LAYOUT_FIRST);
    const HFrame pending = Child(parent, 0, 0, 10, 10, FRAME_STYLE_PARENT_LAYOUT_PENDING);
    FrameLayoutRun();
    spy.Filter({FRAME_MSG_NOTIFY});
    // No run follows this call, so the notifications show that the layout happens inside it. The
    // grandparent hears first, about the parent, and then the parent about the child.
    FrameRelayout(first);
    EXPECT_EQ((Log{{0, grandparent, FRAME_MSG_NOTIFY, 0, D, FRAME_NOTIFY_LAYOUT},
                   {0, parent, FRAME_MSG_NOTIFY, 0, D, FRAME_NOTIFY_LAYOUT}}),
              spy.TakeLog())
        << "the parent is laid out first";
    EXPECT_FALSE(FrameLayoutIsQueued(parent));

    // With the other style the parent is merely queued with its size marked as pending, and its
    // layout waits for the next run.
    FrameRelayout(pending);
    EXPECT_TRUE(FrameLayoutIsQueued(parent));
    EXPECT_TRUE(Frame::FromId(parent)->state.Test(FRAME_STATE_SIZE_PENDING));
    EXPECT_FALSE(FrameLayoutIsQueued(pending)) << "it has a size of its own";

    const HFrame unsized = Make(parent);
    FrameLayoutRun();
    FrameRelayout(unsized);
    EXPECT_TRUE(FrameLayoutIsQueued(unsized)) << "no size and no form size: measured again";
}

// The clipper's client area is 110 to 490 on x once the insets of 10 are taken off. Children are
// placed from that corner, so x 370 begins at 480 and is partly visible, while x 390 begins at
// 500, past the edge.
TEST_F(FrameLayoutTest, ClippingFollowsStylesAndMarksFramesOutsideTheParentsClip) {
    const HFrame clipper = Child(m_root, 100, 100, 400, 300, FRAME_STYLE_CLIENT_CLIP);
    Insets(clipper, {10, 10, 10, 10});
    const HFrame inside = Child(clipper, 370, 0, 100, 50, FRAME_STYLE_CLIENT_CLIP);
    const HFrame outside = Child(clipper, 390, 0, 100, 50);
    const HFrame popup = Child(clipper, 390, 0, 100, 50, FRAME_STYLE_POPUP);
    FrameLayoutRun();
    EXPECT_EQ((Rect{110, 110, 490, 390}), FrameGetRect(clipper)) << "client area within the screen";
    EXPECT_EQ((Rect{480, 110, 490, 160}), FrameGetRect(inside)) << "its client area within the parent's clip";
    EXPECT_EQ((Rect{110, 110, 490, 390}), FrameGetRect(outside)) << "without style 0x40: the parent's clip";
    // A popup takes the whole screen as its clip, so the same position that hides the plain child
    // leaves it visible.
    EXPECT_EQ((Rect{0, 0, 1280, 1024}), FrameGetRect(popup));
    EXPECT_FALSE(Frame::FromId(inside)->state.Test(FRAME_STATE_CLIPPED_OUT));
    EXPECT_TRUE(Frame::FromId(outside)->state.Test(FRAME_STATE_CLIPPED_OUT));
    EXPECT_FALSE(Frame::FromId(popup)->state.Test(FRAME_STATE_CLIPPED_OUT));

    // Moving the frame back inside has to clear the clipped state again, not just set it once.
    FrameSetPos(outside, {0, 0});
    FrameLayoutRun();
    EXPECT_FALSE(Frame::FromId(outside)->state.Test(FRAME_STATE_CLIPPED_OUT));
}

TEST_F(FrameLayoutTest, MeasuringSubtractsInsetsAndFallsBackOnTheFormsDesignSize) {
    const HFrame frame = Make(m_root);
    Insets(frame, {5, 6, 7, 8});
    Vec2 seen = {0, 0};
    Vec2 answer = {0, 0};
    spy.On(frame, FRAME_MSG_MEASURE, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        seen = {msg->width, msg->height};
        EXPECT_EQ((Vec2{0, 0}), *msg->result);
        *msg->result = answer;
        return false;
    });
    // The insets add up to 12 across and 14 down. They are taken from the limit before the
    // question, 500 - 14 = 486, and added to the answer. The limit 99988 shows that 0 stands for
    // 100000.
    EXPECT_EQ((Vec2{12, 14}), FrameMeasure(frame, {0, 500})) << "nothing wanted: the insets alone";
    EXPECT_EQ((Vec2{99988, 486}), seen) << "a limit of 0 is unbounded";
    answer = {30, 40};
    EXPECT_EQ((Vec2{42, 54}), FrameMeasureUnbounded(frame));
    answer = {30, 0};
    FrameFormControl none = {99, 0, 0, 0, 0, 0, 0, 0};
    FrameDefineForm(frame, u"Measured", 60, 70, 1, &none);
    // The design size replaces just the extent answered as 0. The width stays 30 + 12 = 42 despite
    // the design width of 60, and the height becomes 70 + 14 = 84.
    EXPECT_EQ((Vec2{42, 84}), FrameMeasure(frame, {100, 100})) << "the design height";
    // A limit of 54 leaves 40 inside the insets, less than the design height of 70, so 40 + 14 =
    // 54 comes out.
    EXPECT_EQ((Vec2{42, 54}), FrameMeasure(frame, {100, 54})) << "the design height limited to 40";
}

TEST_F(FrameLayoutTest, HitTestsAreHalfOpenAndInsideTheParentsClip) {
    const HFrame parent = Child(m_root, 0, 0, 100, 100, FRAME_STYLE_CLIENT_CLIP);
    const HFrame child = Child(parent, 50, 50, 100, 100);
    FrameLayoutRun();
    Frame* frame = Frame::FromId(child);
    // The lower-left corner belongs to the frame, but a point on the upper edge of the clip, at x
    // 100, does not.
    EXPECT_EQ(1u, FrameRectHitTest(frame, {50, 50}));
    EXPECT_EQ(0u, FrameRectHitTest(frame, {100, 60})) << "outside the parent's clip";
    EXPECT_EQ(0u, FrameRectHitTest(frame, {49.9f, 60}));
    // The script sees coordinates relative to the child: y 95 on the screen is 45 here and names
    // the caption. For lower points it writes nothing and the preset answer 1 stands.
    spy.On(child, FRAME_MSG_HIT_TEST, [](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        auto* msg = static_cast<FrameHitTestMsg*>(data);
        if (msg->y > 40)
            *msg->element = FRAME_NC_CAPTION;
        return false;
    });
    EXPECT_EQ(uint32_t(FRAME_NC_CAPTION), FrameRectHitTest(frame, {60, 95}));
    float distance = 0;
    // Both the radius and the reported distance are squares. The point at x 45 is 5 units from the
    // edge at 50, and 5 x 5 = 25 is still a hit; 6 x 6 = 36 is a miss.
    EXPECT_EQ(1u, FrameRectHitTestRadius(frame, {45, 60}, 25, &distance));
    EXPECT_EQ(25.0f, distance);
    EXPECT_EQ(0u, FrameRectHitTestRadius(frame, {44, 60}, 25, &distance));
}

TEST_F(FrameLayoutTest, GeometryQueriesAndMisuse) {
    const HFrame parent = Child(m_root, 100, 50, 400, 300);
    const HFrame child = Child(parent, 10, 20, 30, 40);
    FrameLayoutRun();
    Vec2 pos, size, parentSize;
    uint32_t flags;
    FrameGetGeometry(child, &pos, &size, &parentSize, &flags);
    EXPECT_EQ((Vec2{10, 20}), pos);
    EXPECT_EQ((Vec2{30, 40}), size);
    EXPECT_EQ((Vec2{400, 300}), parentSize);
    EXPECT_EQ(6u, flags);
    // Frame 0 gives the size of the screen, and outputs the caller has no use for may be null.
    FrameGetGeometry(0, nullptr, nullptr, &parentSize, nullptr);
    EXPECT_EQ((Vec2{1280, 1024}), parentSize);
    EXPECT_EQ((Vec2{1280, 1024}), FrameGetScreenRect());
    // Mapping to frame 0 gives screen coordinates: 100 + 10 + 5 = 115 and 50 + 20 + 5 = 75.
    EXPECT_EQ((Vec2{115, 75}), FrameMapPoint(child, {5, 5}, 0));
    EXPECT_EQ((Vec2{-5, -15}), FrameMapPoint(parent, {5, 5}, child));
    // Normalized coordinates run from -1 to 1 with 0 in the middle, so in a frame of 30 by 40 the
    // point (0, 1) is the middle of the top edge, (15, 40).
    EXPECT_EQ((Vec2{15, 40}), FrameMapNormalizedPoint(child, {0, 1}));
    EXPECT_EQ((Vec2{0, 1}), FrameMapToNormalized(child, {15, 40}));
    EXPECT_ASSERT(FrameMapPoint(child, {1, 1}, child), "srcFrameId != dstFrameId");

    FrameSetRect(m_root, {5, 5}, {10, 10});
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 0, 1280, 1024}), FrameGetFrameRect(0)) << "the root ignores placement";
}

TEST_F(FrameLayoutTest, AChildOffsetShiftsEveryChildAndClipsThem) {
    const HFrame parent = Child(m_root, 100, 100, 400, 300);
    const HFrame child = Child(parent, 10, 10, 50, 50);
    FrameLayoutRun();
    // The offset is rounded to whole units, here to (-20, 31): the child goes to 100 + 10 - 20 =
    // 90 and 100 + 10 + 31 = 141. Passing the rounded values later therefore counts as no change.
    FrameSetChildOffset(parent, {-20.4f, 30.6f});
    EXPECT_TRUE(FrameLayoutIsQueued(child));
    FrameLayoutRun();
    EXPECT_EQ((Rect{90, 141, 140, 191}), FrameGetFrameRect(child));
    EXPECT_TRUE(Frame::FromId(parent)->state.Test(FRAME_STATE_CLIPS_CHILDREN));
    EXPECT_EQ((Rect{100, 100, 500, 400}), FrameGetRect(parent)) << "clipped to its client area";
    FrameSetChildOffset(parent, {-20, 31});
    EXPECT_FALSE(FrameLayoutIsQueued(child)) << "unchanged";
}

}  // namespace

namespace {

// These functions measure y downward from the parent's top to the frame's top. The window's top is
// at 20 + 30 = 50 in a parent 300 high, hence 250.
TEST_F(FrameLayoutTest, TheNonclientPartMovesFramesFromTheParentsTopLeft) {
    const FrameRectParts* parts = FrameLayoutRectParts();
    const HFrame parent = Child(m_root, 100, 50, 400, 300);
    const HFrame window = Child(parent, 10, 20, 50, 30);
    FrameLayoutRun();
    Frame* frame = Frame::FromId(window);
    EXPECT_EQ((Vec2{10, 250}), parts->getPosFromParentTop(frame));
    parts->setPlacementFlags(frame, 6 | FRAME_PLACE_OWNER);
    parts->setPosFromParentTop(frame, {40, 100});
    // Setting the position swaps the tie to the bottom, 4, for one to the top, 0x10, and keeps the
    // owner bit: 2 + 0x10 + 0x20 = 0x32. That tie is what holds the distance when the parent
    // grows.
    EXPECT_EQ(uint32_t(0x32), parts->getPlacementFlags(frame));
    FrameLayoutRun();
    // The parent's top is at 50 + 300 = 350; 100 below it is 250, and the height of 30 puts the
    // bottom at 220.
    EXPECT_EQ((Rect{140, 220, 190, 250}), FrameGetFrameRect(window));
    EXPECT_EQ((Vec2{40, 100}), parts->getPosFromParentTop(frame));
    FrameSetSize(parent, {400, 400});
    FrameLayoutRun();
    EXPECT_EQ((Vec2{40, 100}), parts->getPosFromParentTop(frame)) << "it keeps its distance from the top";
    parts->setSize(frame, {70, 60});
    FrameLayoutRun();
    EXPECT_EQ((Vec2{70, 60}), parts->getSize(frame));
}

}  // namespace

namespace {

TEST_F(FrameLayoutTest, ViewsMapFrameRectanglesOntoTheDevice) {
    FrameSet2dView({100, 50, 300, 150});
    // The opposite corners of the view rectangle have to land on -1 and 1, the ends of the
    // projected range.
    float points[2][3] = {{100, 50, 0}, {300, 150, 0}};
    GrTransformTransformPoints(GR_TRANSFORM_PROJECTION, false, 2, points);
    EXPECT_FLOAT_EQ(-1, points[0][0]);
    EXPECT_FLOAT_EQ(-1, points[0][1]);
    EXPECT_FLOAT_EQ(1, points[1][0]);
    EXPECT_FLOAT_EQ(1, points[1][1]);

    const HFrame frame = Child(m_root, 10, 10, 0, 0);
    FrameSet3dView(frame, 1.0f, 100.0f, 1);
    EXPECT_EQ(1.0f, GrTransformGet(GR_TRANSFORM_PROJECTION)->m[0][0]) << "an empty clip keeps the identity";
    EXPECT_ASSERT(FrameSet3dView(frame, 0.0f, 100.0f, 0), "fov > 0.0f");
    EXPECT_ASSERT(FrameSet3dView(frame, 1.0f, -1.0f, 0), "zFar > 0.0f");

    FrameComputeUiScale(800, 600, 1.0f);
    const HFrame snapped = Child(m_root, 10.3f, 10.7f, 50, 50);
    FrameLayoutRun();
    const float u = FrameGetUiScale();
    const Rect client = FrameRectGetSnappedClientRect(Frame::FromId(snapped));
    // The origin is divided by the scale, rounded to a whole number and scaled back. Rounding both
    // edges separately could change the width, so the size is checked as well.
    EXPECT_FLOAT_EQ(std::round(10.3f / u) * u, client.x0);
    EXPECT_FLOAT_EQ(std::round(10.7f / u) * u, client.y0);
    EXPECT_FLOAT_EQ(50, client.x1 - client.x0) << "moved, not resized";
}

}  // namespace

namespace {

// A procedure may destroy frames from inside any message of the layout pass; the pass then ends
// for that frame and goes on with the rest of the queue.
TEST_F(FrameLayoutTest, FramesDestroyedDuringTheirLayoutMessagesEndTheirPass) {
    enum Victim { SELF, PARENT, SIBLING };
    struct Row {
        uint32_t msg;
        Victim victim;
    };
    const Row rows[] = {
        {FRAME_MSG_MEASURE, SELF}, {FRAME_MSG_GET_CLIENT_RECT, SELF}, {FRAME_MSG_SIZE, SELF},
        {FRAME_MSG_MOVE, SELF},    {FRAME_MSG_SIZE, PARENT},          {FRAME_MSG_MEASURE, PARENT},
        {FRAME_MSG_SIZE, SIBLING}, {FRAME_MSG_MEASURE, SIBLING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.msg << " " << row.victim);
        const HFrame parent = Child(m_root, 0, 0, 400, 300);
        const HFrame frame = Make(parent);
        if (row.msg != FRAME_MSG_MEASURE)
            FrameSetRect(frame, {0, 0}, {50, 50});  // else it has no size and is measured
        const HFrame sibling = Child(parent, 10, 10, 20, 20);
        // The survivor hangs from the root, outside the tree being destroyed. Its correct
        // rectangle at the end proves that the run went on after the victim was gone.
        const HFrame survivor = Child(m_root, 5, 5, 10, 10);
        const HFrame victim = row.victim == SELF ? frame : row.victim == PARENT ? parent : sibling;
        bool fired = false;
        spy.On(frame, row.msg, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
            // The flag limits the destruction to one call, since the same message may reach the
            // script again during the run.
            if (!fired) {
                fired = true;
                FrameDestroy(victim);
            }
            return false;
        });
        FrameLayoutRun();
        EXPECT_TRUE(fired);
        EXPECT_FALSE(FrameIsValid(victim));
        EXPECT_EQ((Rect{5, 5, 15, 15}), FrameGetFrameRect(survivor));
        // The script refers to locals of this round, so it is removed before the round ends and
        // before further frames are destroyed.
        spy.ClearScripts();
        FrameDestroy(survivor);
        if (FrameIsValid(parent))
            FrameDestroy(parent);
    }
}

// A frame whose layout reads what its children were given asks to be laid out again once the
// queue has run dry: within the same run it reads their new rectangles. A frame that asks every
// time gets a bounded number of turns, and the run still ends.
TEST_F(FrameLayoutTest, AFrameAskingForALaterLayoutReadsItsChildrenAsTheyWereLaidOut) {
    const HFrame parent = Child(m_root, 0, 0, 400, 300);
    const HFrame box = Make(parent);
    const HFrame inner = Make(box);
    std::vector<float> seen;
    std::vector<bool> late;
    spy.On(box, FRAME_MSG_SIZE, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // The box sizes its child from its own size, so inner has a height of 0 until the box has
        // been laid out, and 100 / 2 = 50 afterwards.
        FrameSetRect(inner, {0, 0}, {size->width, size->height / 2});
        return false;
    });
    spy.On(parent, FRAME_MSG_SIZE, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        FrameSetRect(box, {0, 0}, {200, 100});
        const Rect r = FrameGetFrameRect(inner);
        seen.push_back(r.y1 - r.y0);
        late.push_back(FrameLayoutIsLate(parent));
        // Asks again on the first turn alone; without this condition the parent would use up its
        // turns like the greedy frame below.
        if (seen.size() == 1)
            FrameRelayoutAfterQueue(parent);
        return false;
    });
    FrameRelayoutAfterQueue(parent);  // asked twice before the run: once
    FrameLayoutRun();
    EXPECT_EQ((std::vector<float>{0, 50}), seen) << "again once, after the box placed its child";
    EXPECT_EQ((std::vector<bool>{false, true}), late) << "the second one is the late one";
    EXPECT_FALSE(FrameLayoutIsLate(parent));
    EXPECT_FALSE(FrameLayoutIsQueued(parent));

    // Asking every time: the run ends after its turns, with a line that says so.
    Testing::LogCapture log;
    uint32_t sizes = 0;
    const HFrame greedy = Child(m_root, 0, 0, 50, 50);
    // This script asks for another layout in every size message, so the limit on late turns is all
    // that ends the run.
    spy.On(greedy, FRAME_MSG_SIZE, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++sizes;
        FrameRelayoutAfterQueue(greedy);
        return false;
    });
    FrameLayoutRun();
    EXPECT_EQ(9u, sizes) << "its own layout and eight turns";
    EXPECT_TRUE(log.Contains("still ask to be laid out again"));
    // A frame that went away before its turn is passed over.
    const HFrame gone = Child(m_root, 0, 0, 50, 50);
    FrameLayoutRun();
    FrameRelayoutAfterQueue(gone);
    // Destroyed while its request is still waiting. The greedy frame goes too, so the last run is
    // not kept busy by its requests and simply has to finish.
    FrameDestroy(gone);
    FrameDestroy(greedy);
    FrameLayoutRun();
}

}  // namespace
