// The hit tests over a stand-in for the drawing order, the rectangles and the input flags.
#include "Engine/Frame/Tests/FrameFixture.h"

#include <algorithm>
#include <map>

namespace {

struct FakeFrame {
    Rect rect;
    uint32_t mouse;
    uint32_t touch;
};
// The lambdas below capture nothing and so need their data at namespace scope; SetUp empties both
// containers before each test.
std::map<const Frame*, FakeFrame> s_fake;
std::vector<Frame*> s_order;  // topmost last

// Half open: a point on x1 or y1 is outside, so (20, 15) misses a frame that ends at x 20.
bool Inside(const Rect& r, const Vec2& p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

const FrameHitParts s_fakeParts = {
    [](Frame* const** frames, uint32_t* count) {
        *frames = s_order.data();
        *count = uint32_t(s_order.size());
    },
    [](Frame* frame, const Vec2& p) { return Inside(s_fake[frame].rect, p) ? 1u : 0u; },
    [](Frame* frame, const Vec2& p, float radiusSq, float* distanceSq) {
        const Rect& r = s_fake[frame].rect;
        // Clamping finds the rectangle's nearest point, so dx and dy are 0 inside it. For (12, 5)
        // and {0, 0, 10, 10} dx is 2 and the distance 4, left squared to be compared with
        // radiusSq.
        const float dx = p.x - std::clamp(p.x, r.x0, r.x1);
        const float dy = p.y - std::clamp(p.y, r.y0, r.y1);
        *distanceSq = dx * dx + dy * dy;
        return *distanceSq <= radiusSq ? 1u : 0u;
    },
    [](const Frame* outer, const Frame* inner) {
        const Rect& o = s_fake[outer].rect;
        const Rect& i = s_fake[inner].rect;
        // Shared edges count as contained.
        return o.x0 <= i.x0 && o.y0 <= i.y0 && i.x1 <= o.x1 && i.y1 <= o.y1;
    },
    [](const Frame* frame) { return s_fake[frame].mouse; },
    [](const Frame* frame) { return s_fake[frame].touch; },
};

class FrameHitTestTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_fake.clear();
        s_order.clear();
        FrameSetHitParts(&s_fakeParts);
    }
    void TearDown() override {
        FrameSetHitParts(nullptr);
        FrameTest::TearDown();
    }
    // Drawn above everything added before.
    HFrame Add(Rect rect, uint32_t mouse, uint32_t touch = 0, uint32_t styles = 0) {
        // The frame is a real one, but the hit tests learn its order, rectangle and flags from
        // s_order and s_fake.
        const HFrame id = Make(m_root, 0, styles);
        s_fake[Frame::FromId(id)] = {rect, mouse, touch};
        s_order.push_back(Frame::FromId(id));
        return id;
    }
    static HFrame Id(const Frame* frame) { return frame ? frame->msg.m_id : 0; }
};

TEST_F(FrameHitTestTest, TheTopmostFrameWithEveryMaskBitWins) {
    const HFrame panel = Add({0, 0, 100, 100}, 0x1 | 0x10);
    const HFrame button = Add({10, 10, 20, 20}, 0x10);
    struct Row {
        Vec2 point;
        uint32_t mask;
        HFrame expected;
    };
    // Mask 0x11 goes to the panel because the button lacks bit 0x1, and mask 0 accepts whatever
    // frame is on top at the point.
    for (const Row& row : {Row{{15, 15}, 0x10, button}, Row{{15, 15}, 0x1, panel}, Row{{15, 15}, 0x11, panel},
                           Row{{15, 15}, 0, button}, Row{{50, 50}, 0x10, panel}, Row{{20, 15}, 0x4, 0},
                           Row{{100, 50}, 0, 0}}) {
        // Starts at a value no answer uses, so a miss has to write the 0 itself.
        uint32_t element = 7;
        EXPECT_EQ(row.expected, Id(FrameHitTest(row.point, row.mask, &element)))
            << row.point.x << "," << row.point.y << " mask " << row.mask;
        EXPECT_EQ(row.expected ? 1u : 0u, element);
    }
    EXPECT_ASSERT(FrameHitTest({1, 1}, 0, nullptr), "element");
}

TEST_F(FrameHitTestTest, AModalFrameHidesEverythingBelowEvenWhenMissed) {
    const HFrame under = Add({0, 0, 100, 100}, 0x10, 0x1);
    const HFrame modal = Add({50, 50, 60, 60}, 0, 0, FRAME_STYLE_MODAL);
    uint32_t element = 0;
    EXPECT_EQ(0u, Id(FrameHitTest({10, 10}, 0x10, &element)));
    EXPECT_EQ(0u, Id(FrameHitTestTouch({10, 10}, 0x1, 0x10, &element)));
    EXPECT_EQ(0u, Id(FrameFindNearest({10, 10}, 30, 0, &element)));
    EXPECT_EQ(modal, Id(FrameHitTest({55, 55}, 0, &element)));
    FrameDestroy(modal);
    // s_order still ends with the destroyed frame's pointer and must lose it before the next hit
    // test.
    s_order.pop_back();
    EXPECT_EQ(under, Id(FrameHitTest({10, 10}, 0x10, &element)));
}

TEST_F(FrameHitTestTest, TouchTakesTheMouseTestFirstThenTheTouchFlags) {
    const HFrame touchOnly = Add({0, 0, 50, 50}, 0, 0x1);
    const HFrame mouseOnly = Add({0, 0, 50, 50}, 0x1, 0);
    struct Row {
        uint32_t touchMask;
        uint32_t mouseMask;
        HFrame expected;
    };
    // A mouse mask of 0 skips the mouse test; otherwise the second row would give mouseOnly, which
    // is drawn on top.
    for (const Row& row : {Row{0x1, 0x1, mouseOnly}, Row{0x1, 0, touchOnly}, Row{0x2, 0, 0},
                           Row{0x2, 0x1, mouseOnly}, Row{0x2, 0x4, 0}}) {
        uint32_t element = 0;
        EXPECT_EQ(row.expected, Id(FrameHitTestTouch({5, 5}, row.touchMask, row.mouseMask, &element)))
            << row.touchMask << " " << row.mouseMask;
    }
}

TEST_F(FrameHitTestTest, NearestSkipsContainersOfTheBestAndTheUpperWinsTies) {
    const HFrame left = Add({0, 0, 10, 10}, 0x1);
    const HFrame right = Add({20, 0, 30, 10}, 0x1);
    uint32_t element = 0;
    // Both are 5 away, 25 against a limit of 36; with radius 4 the limit is 16 and both drop out.
    EXPECT_EQ(right, Id(FrameFindNearest({15, 5}, 6, 0x1, &element))) << "equally near: the upper";
    EXPECT_EQ(1u, element);
    // The left button is 2 away and the right one 8, beyond the radius.
    EXPECT_EQ(left, Id(FrameFindNearest({12, 5}, 6, 0x1, &element)));
    EXPECT_EQ(0u, Id(FrameFindNearest({15, 5}, 4, 0x1, &element))) << "out of the radius";
    EXPECT_EQ(0u, element);
    EXPECT_EQ(0u, Id(FrameFindNearest({15, 5}, 6, 0x2, &element)));

    // A panel drawn below holds the point itself but contains the best button: it is passed over.
    s_order.insert(s_order.begin(), Frame::FromId(Make(m_root)));
    // First in the order and so drawn below both buttons; the point lies within it, which makes
    // its distance 0.
    s_fake[s_order.front()] = {{-5, -5, 40, 40}, 0x1, 0};
    EXPECT_EQ(left, Id(FrameFindNearest({12, 5}, 6, 0x1, &element)));
    // One that does not contain it wins with its distance of 0.
    s_fake[s_order.front()] = {{11, -5, 40, 40}, 0x1, 0};
    // It starts at x 11, past the left button's end at 10, so its 0 beats the button's squared
    // distance of 4.
    EXPECT_EQ(Id(s_order.front()), Id(FrameFindNearest({12, 5}, 6, 0x1, &element)));
}

}  // namespace
