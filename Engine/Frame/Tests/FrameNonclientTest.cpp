// The non-client part: moving by the caption, resizing by edges and corners, closing, toggling
// and the click elements, driven by mouse events over a window whose elements a test answers.
#include "Engine/Frame/Tests/FrameInputFixture.h"

namespace {

using FrameInputTesting::s_rects;

// A zero component means no limit on that axis, for the maximum as well as the minimum.
Vec2 s_minSize;
Vec2 s_maxSize;
uint32_t s_placementFlags;

Rect& RectOf(const Frame* frame) {
    return s_rects[frame];
}

// The root spans the 1000 x 500 screen; positions count from its top-left, y down.
const FrameRectParts RECT_PARTS = {
    [](const Frame* frame) {
        // Rectangles here have y running up, so y1 is the top edge. The window {100, 100, 300,
        // 200} therefore reports position {100, 300}.
        return Vec2{RectOf(frame).x0, 500.0f - RectOf(frame).y1};
    },
    [](Frame* frame, const Vec2& pos) {
        Rect& r = RectOf(frame);
        // The size is read before r is overwritten, and a move keeps it. A 200 x 100 window put at
        // {200, 340} becomes {200, 60, 400, 160}.
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        r = {pos.x, 500.0f - pos.y - h, pos.x + w, 500.0f - pos.y};
    },
    [](const Frame* frame) {
        return Vec2{RectOf(frame).x1 - RectOf(frame).x0, RectOf(frame).y1 - RectOf(frame).y0};
    },
    [](Frame* frame, const Vec2& size) {
        Rect& r = RectOf(frame);
        // Sizing holds the left and top edges and lets the right and bottom ones go. A drag of the
        // left or top edge therefore needs a new position too, or the opposite edge would shift.
        r = {r.x0, r.y1 - size.y, r.x0 + size.x, r.y1};
    },
    [](const Frame*) { return s_minSize; },
    [](const Frame*) { return s_maxSize; },
    [](const Frame*) { return s_placementFlags; },
    [](Frame*, uint32_t flags) { s_placementFlags = flags; },
    [](const Frame*) { return false; },
    [](const Frame*) { return false; },
};

// The window's elements by zone, fixed at creation: corners and edges 5 units wide, a caption
// band with a close box, a toggle box and a click box.
Rect s_window;
uint32_t ElementAt(HFrame, const Vec2& p) {
    // The zones come from s_window and not from the frame's current rectangle, so they don't
    // follow a drag. A test that drags again after a change must set both.
    const Rect& w = s_window;
    const bool left = p.x < w.x0 + 5, right = p.x >= w.x1 - 5, top = p.y >= w.y1 - 5, bottom = p.y < w.y0 + 5;
    // Corners come before edges because a corner point also passes two edge tests: {101, 199} is
    // both top and left.
    if (top && left)
        return FRAME_NC_TOP_LEFT;
    if (top && right)
        return FRAME_NC_TOP_RIGHT;
    if (bottom && right)
        return FRAME_NC_BOTTOM_RIGHT;
    if (bottom && left)
        return FRAME_NC_BOTTOM_LEFT;
    if (top)
        return FRAME_NC_TOP;
    if (right)
        return FRAME_NC_RIGHT;
    if (bottom)
        return FRAME_NC_BOTTOM;
    if (left)
        return FRAME_NC_LEFT;
    // Below the 5-unit top edge the band covers y 180 to 195 of the test window. The tests run
    // from the right inward, so each needs only its left bound: close from x 280, toggle from 260,
    // the click box from 240, caption for the rest.
    if (p.y >= w.y1 - 20) {
        if (p.x >= w.x1 - 20)
            return FRAME_NC_CLOSE;
        if (p.x >= w.x1 - 40)
            return FRAME_NC_TOGGLE;
        if (p.x >= w.x1 - 60)
            return 15;
        return FRAME_NC_CAPTION;
    }
    return FRAME_NC_CLIENT;
}

class FrameNonclientTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        // The base runs first because the window is made under m_root.
        FrameInputTest::SetUp();
        FrameSetRectParts(&RECT_PARTS);
        s_minSize = s_maxSize = {0, 0};
        s_placementFlags = 0;
        s_window = {100, 100, 300, 200};
        m_window = Place(Make(m_root), s_window, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
        FrameInputTesting::s_elementAt = ElementAt;
        spy.Filter({FRAME_MSG_NC_MOVE_BEGIN, FRAME_MSG_NC_MOVE_END, FRAME_MSG_NC_SIZE_BEGIN,
                    FRAME_MSG_NC_SIZE_END, FRAME_MSG_NC_TOGGLE, FRAME_MSG_CLOSE});
    }
    void TearDown() override {
        FrameSetRectParts(nullptr);
        FrameInputTest::TearDown();
    }
    // Press at one point, move through the others, release at the last.
    void Drag(std::vector<Vec2> points) {
        // The pointer is brought to the first point before the press. The loop visits that point
        // again, so a single point makes a plain click. The list must not be empty.
        Mouse(EVENT_MOUSE_MOVE, points[0].x, points[0].y);
        Mouse(EVENT_BUTTON_DOWN, points[0].x, points[0].y, 0, 1);
        for (const Vec2& p : points)
            Mouse(EVENT_MOUSE_MOVE, p.x, p.y, EVT_BUTTON_NONE, 1);
        Mouse(EVENT_BUTTON_UP, points.back().x, points.back().y, 0);
    }
    // Taking the log also empties it, so each call gives only the messages since the last one.
    std::vector<uint32_t> Msgs() {
        std::vector<uint32_t> out;
        for (const Testing::SpyEntry& e : spy.TakeLog())
            out.push_back(e.msg);
        return out;
    }
    Rect Now() { return s_rects[Frame::FromId(m_window)]; }

    HFrame m_window = 0;
};

TEST_F(FrameNonclientTest, ResizingKeepsTheOppositeEdgesAndFloorsTheSize) {
    // The top-left corner by 30 left and 20 up.
    bool sizingBit = false;
    // The state bit is sampled inside the begin message, since it is clear again once the drag is
    // over.
    spy.On(m_window, FRAME_MSG_NC_SIZE_BEGIN, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        sizingBit = Frame::FromId(m_window)->state.Test(FRAME_STATE_NC_SIZING);
        return false;
    });
    Drag({{101, 199}, {71, 219}});
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_NC_SIZE_BEGIN, FRAME_MSG_NC_SIZE_END}), Msgs());
    EXPECT_TRUE(sizingBit);
    EXPECT_FALSE(Frame::FromId(m_window)->state.Test(FRAME_STATE_NC_SIZING));
    const Rect r = Now();
    EXPECT_FLOAT_EQ(230, r.x1 - r.x0);
    EXPECT_FLOAT_EQ(120, r.y1 - r.y0);
    EXPECT_FLOAT_EQ(300, r.x1);
    EXPECT_FLOAT_EQ(100, r.y0);

    struct Row {
        Vec2 from, to;
        Vec2 minSize, maxSize;
        float width, height;
    };
    // The first row would give 200 - 798 = -598 and stops at the floor of 10. The second stops at
    // its minimum of 50, the third would reach 802 and is capped at 150, and the last drags the
    // bottom edge past the top.
    for (const Row& row : {Row{{298, 150}, {-500, 150}, {0, 0}, {0, 0}, 10, 100},
                           Row{{298, 150}, {-500, 150}, {50, 0}, {0, 0}, 50, 100},
                           Row{{298, 150}, {900, 150}, {0, 0}, {150, 0}, 150, 100},
                           Row{{200, 101}, {200, 400}, {0, 0}, {0, 0}, 200, 10}}) {
        // The frame and its hit zones go back to the start together, or the next press would miss
        // the edge it aims at.
        s_window = {100, 100, 300, 200};
        s_rects[Frame::FromId(m_window)] = s_window;
        s_minSize = row.minSize;
        s_maxSize = row.maxSize;
        Drag({row.from, row.to});
        EXPECT_FLOAT_EQ(row.width, Now().x1 - Now().x0) << row.to.x;
        EXPECT_FLOAT_EQ(row.height, Now().y1 - Now().y0) << row.to.y;
        EXPECT_FLOAT_EQ(100, Now().x0) << "the left edge stays";
        EXPECT_FLOAT_EQ(200, Now().y1) << "the top edge stays";
    }
}

TEST_F(FrameNonclientTest, TheCaptionMovesOnlyPastFourUnits) {
    // Both points lie about 3.6 units from the press, so no move begins.
    Drag({{150, 190}, {153, 192}, {152, 187}});
    EXPECT_EQ(std::vector<uint32_t>(), Msgs());
    EXPECT_FLOAT_EQ(100, Now().x0);
    EXPECT_FLOAT_EQ(200, Now().y1);
    // The offset counts from the press and not from where the threshold was passed: 100 right and
    // 40 down take the left edge to 200 and the top edge to 160.
    Drag({{150, 190}, {153, 192}, {250, 150}});
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_NC_MOVE_BEGIN, FRAME_MSG_NC_MOVE_END}), Msgs());
    EXPECT_FLOAT_EQ(200, Now().x0);
    EXPECT_FLOAT_EQ(160, Now().y1);
    EXPECT_FLOAT_EQ(200, Now().x1 - Now().x0);
}

TEST_F(FrameNonclientTest, CloseToggleAndClickElementsActOnRelease) {
    Drag({{290, 190}, {150, 150}});  // released elsewhere
    EXPECT_EQ(std::vector<uint32_t>(), Msgs());
    Drag({{270, 190}});
    const Log toggle = spy.TakeLog();
    ASSERT_EQ(1u, toggle.size());
    EXPECT_EQ(FRAME_MSG_NC_TOGGLE, toggle[0].msg);
    EXPECT_EQ(FRAME_PLACEMENT_TOGGLED, s_placementFlags);
    // The click box reports an end with no begin before it.
    Drag({{250, 190}});
    EXPECT_EQ((std::vector<uint32_t>{FRAME_MSG_NC_MOVE_END}), Msgs());
    spy.Veto(m_window);
    Drag({{290, 190}});
    EXPECT_TRUE(FrameIsValid(m_window));
    // The veto holds until the scripts are cleared; only then can the same click close the window.
    spy.ClearScripts();
    Drag({{290, 190}});
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(FrameNonclientTest, EdgesAndCornersChooseTheirCursors) {
    struct Row {
        Vec2 at;
        uint32_t cursor;
    };
    // Diagonally opposite corners share a cursor, as the second and last rows show. The caption
    // row follows an edge row, so it also shows that the cursor goes back to 0.
    for (const Row& row : {Row{{101, 199}, 5}, Row{{299, 199}, 4}, Row{{299, 150}, 2}, Row{{200, 101}, 3},
                           Row{{150, 190}, 0}, Row{{101, 101}, 4}}) {
        Mouse(EVENT_MOUSE_MOVE, row.at.x, row.at.y);
        EXPECT_EQ(row.cursor, FrameCursorGetStandard()) << row.at.x << "," << row.at.y;
    }
}

}  // namespace
