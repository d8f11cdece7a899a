/*
 * Exercises Ui::CLayout, both alone and driven by a control frame, and checks where children land
 * and what size the control reports. A test hands a builder to Control, which stores it in the
 * static s_build, creates the frame and gives it children with wanted sizes; FrameLayoutRun then
 * places them and Placed reads the rectangles back. Rectangles read left, bottom, right, top with
 * y growing upwards, so a column in the 300 high control starts at y 300 and goes down. The
 * builder and the live count are shared between tests; TearDown clears the one and checks the
 * other.
 */
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <functional>

namespace {

using L = Ui::CLayout;

// A control built on the template whose layout each test writes.
struct LayoutControl : CCtlLayoutInstance {
    // Counts constructions against destructions, so a leaked or doubly created instance shows in
    // s_live.
    LayoutControl() { ++s_live; }
    ~LayoutControl() override { --s_live; }
    void OnCreate(void* createParam) { m_created = createParam; }
    void BuildLayout(Ui::CLayout* layout) override {
        // Calling an empty std::function throws, so a control without a builder just keeps its
        // layout empty.
        if (s_build)
            s_build(layout);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) { return FrameDefProc(hdr, data, out); }

    void* m_created = nullptr;
    // Static because the template makes the instance itself: a test has no object to hand a
    // builder to before the frame exists.
    static inline std::function<void(Ui::CLayout*)> s_build;
    static inline int s_live = 0;
};

class CtlLayoutTest : public FrameLayoutTest {
protected:
    void TearDown() override {
        // The base goes first: controls that a test leaves standing must be gone before the count
        // can be 0.
        FrameLayoutTest::TearDown();
        EXPECT_EQ(0, LayoutControl::s_live);
        // The function would outlive the test together with its captures, such as a reference to a
        // local, so it is dropped.
        LayoutControl::s_build = nullptr;
    }
    // A 400 x 300 control with the layout and children of codes 1 to 3 wanting the sizes.
    HFrame Control(std::function<void(Ui::CLayout*)> build, std::vector<Vec2> wants) {
        // Set before FrameCreate, so that the builder is there whenever the new control asks for
        // its layout.
        LayoutControl::s_build = std::move(build);
        const HFrame control = FrameCreate(m_root, 0, 0, CtlInstance<LayoutControl>, this, nullptr);
        FrameSetRect(control, {0, 0}, {400, 300});
        // Codes count up from 1 in the order of the wants; a builder names its children by the
        // same codes.
        uint32_t code = 1;
        for (const Vec2& size : wants)
            Wants(Make(control, 0, 0, code++), size);
        return control;
    }
    Rect Placed(HFrame control, uint32_t code) { return FrameGetFrameRect(FrameGetChild(control, code)); }
};

TEST_F(CtlLayoutTest, PlacementsBecomeMarginFlags) {
    struct Row {
        // On either axis 0 places at the left or top, 1 centres, 2 places at the right or bottom
        // and 3 fills.
        uint32_t hPlace, vPlace;
        bool consume;
        uint32_t flags;
    };
    // A centred axis gets no consume bit: {1, 0, true} consumes only vertically, and {1, 1, true}
    // gives CENTER alone although consume is set.
    const Row rows[] = {
        {0, 0, false, L::LEFT | L::TOP},
        {0, 0, true, L::LEFT | L::TOP | 0x180},
        {1, 1, true, L::CENTER},
        {2, 2, true, L::RIGHT | L::BOTTOM | 0x180},
        {3, 3, true, L::FILL_H | L::FILL_V | 0x180},
        {1, 0, true, L::CENTER | L::TOP | L::CONSUME_V},
        {0, 1, true, L::LEFT | L::CENTER | L::CONSUME_H},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.flags, L::MarginFlags(row.hPlace, row.vPlace, row.consume)) << row.hPlace << row.vPlace;
    EXPECT_ASSERT(L::MarginFlags(4, 0, false), "No valid case for switch variable 'hPlace'");
    EXPECT_ASSERT(L::MarginFlags(0, 4, false), "No valid case for switch variable 'vPlace'");
}

// One layout runs through all the cases, so their order matters: no group yet, then no frame, then
// a group left open, then a second node at the top level.
TEST_F(CtlLayoutTest, MisuseAsserts) {
    Ui::CLayout layout;
    EXPECT_ASSERT(layout.AddChild(1, 0, 0, true), "m_nodes.Count() != 0");
    EXPECT_ASSERT(layout.End(), "m_nodes.Count()");
    Vec2 size;
    EXPECT_ASSERT(layout.Measure(&size, {0, 0}), "m_frameId");
    layout.SetFrame(m_root);
    layout.Measure(&size, {0, 0});
    EXPECT_EQ((Vec2{0, 0}), size) << "an empty layout";
    layout.BeginColumn(3, 3, false);
    // Horizontal place 3 turns into FILL_H, and a space may not fill.
    EXPECT_ASSERT(layout.AddSpace(10, 3, 0), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    EXPECT_ASSERT(layout.AddChild(1, 0, 0, true)->SetDims({1, 1}, 4),
                  "No valid case for switch variable 'dimsType'");
    EXPECT_ASSERT(layout.AddChild(2, 0, 0, true)->SetDims({-1, 1}, L::DIMS_RELATIVE),
                  "dims.x >= 0.0f && dims.y >= 0.0f");
    EXPECT_ASSERT(layout.Measure(&size, {0, 0}), "node == NULL");  // the group is still open
    layout.End();
    // The root group is closed by now, so this child stands beside it, and the tree that Measure
    // walks no longer ends at the last node.
    layout.AddChild(3, 0, 0, true);
    EXPECT_ASSERT(layout.Measure(&size, {0, 0}), "index == m_nodes.Count() - 1");
    Rect inverted = {1, 0, 0, 0};
    EXPECT_ASSERT(layout.Arrange(&inverted), "MathRectIsValid(rect)");
}

// Consuming members take their height off the top in turn: 300 - 20 = 280, then 280 - 30 = 250.
// The third is centred at (400 - 60) / 2 = 170.
TEST_F(CtlLayoutTest, AColumnStacksItsConsumingMembersAndMeasuresTheirSum) {
    const HFrame control = Control(
        [](L* layout) {
            layout->BeginColumn(3, 3, false);
            layout->AddChild(1, 0, 0, true);
            layout->AddChild(2, 2, 0, true);
            layout->AddChild(3, 1, 2, false);
            layout->End();
        },
        {{100, 20}, {150, 30}, {60, 10}});
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 280, 100, 300}), Placed(control, 1));
    EXPECT_EQ((Rect{250, 250, 400, 280}), Placed(control, 2));
    EXPECT_EQ((Rect{170, 0, 230, 10}), Placed(control, 3))
        << "centred across, at the bottom, consuming nothing";
    // The width is the widest member's 150 and the height 20 + 30; the third member's 10 does not
    // count as it consumes nothing.
    EXPECT_EQ((Vec2{150, 50}), FrameMeasureUnbounded(control));
}

// Each half is taken of the row's full 400. Taken of what the first member leaves, the second
// would be only 100 wide. The height of 0 leaves that axis to the fill placement.
TEST_F(CtlLayoutTest, RelativeMembersShareTheGroupsWholeExtent) {
    const HFrame control = Control(
        [](L* layout) {
            layout->BeginRow(3, 3, false);
            layout->AddChild(1, 0, 3, true)->SetDims({0.5f, 0}, L::DIMS_RELATIVE);
            layout->AddChild(2, 0, 3, true)->SetDims({0.5f, 0}, L::DIMS_RELATIVE);
            layout->End();
        },
        {{10, 10}, {10, 10}});
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 0, 200, 300}), Placed(control, 1));
    EXPECT_EQ((Rect{200, 0, 400, 300}), Placed(control, 2));
}

TEST_F(CtlLayoutTest, HiddenChildrenTakeNoRoomUnlessTheyKeepIt) {
    // Filled in by the builder, so it is read only after the first layout run.
    Ui::CLayout::SizeNode* middle = nullptr;
    const HFrame control = Control(
        [&](L* layout) {
            layout->BeginColumn(3, 3, false);
            layout->AddChild(1, 0, 0, true);
            middle = layout->AddChild(2, 0, 0, true);
            layout->AddChild(3, 0, 0, true);
            layout->End();
        },
        {{100, 20}, {100, 30}, {100, 10}});
    FrameShow(FrameGetChild(control, 2), false);
    FrameLayoutRun();
    EXPECT_EQ((Rect{0, 270, 100, 280}), Placed(control, 3));
    EXPECT_EQ((Vec2{100, 30}), FrameMeasureUnbounded(control));
    middle->SetKeepSpace(true);
    FrameInvalidate(control);
    FrameLayoutRun();
    // The hidden child's 30 counts again: 300 - 20 - 30 = 250 is the new top edge.
    EXPECT_EQ((Rect{0, 240, 100, 250}), Placed(control, 3));
}

TEST_F(CtlLayoutTest, MarginsSpacesAndDimsShapeThePlacement) {
    const HFrame control = Control(
        [](L* layout) {
            layout->BeginColumn(3, 3, false)->SetMargins(5, 5, 5, 5);
            // Margins go left, bottom, right, top.
            layout->AddChild(1, 0, 0, true)->SetMargins(10, 4, 0, 6);
            layout->AddSpace(15, 1, 0);
            // A 0 in the dims leaves that axis alone: here the width comes from the fill
            // placement, and the next two children keep their wanted height of 10.
            layout->AddChild(2, 3, 0, true)->SetDims({0, 40}, L::DIMS_EXACT);
            layout->AddChild(3, 0, 0, true)->SetDims({200, 0}, L::DIMS_MIN);
            layout->AddChild(4, 0, 0, true)->SetDims({50, 0}, L::DIMS_MAX);
            layout->End();
        },
        {{100, 20}, {100, 30}, {100, 10}, {100, 10}});
    FrameLayoutRun();
    // Inside 5 all round: the first child 10 in and 6 down, then its bottom margin of 4.
    EXPECT_EQ((Rect{15, 269, 115, 289}), Placed(control, 1));
    // 15 of space, then a full-width child of exactly 40.
    EXPECT_EQ((Rect{5, 210, 395, 250}), Placed(control, 2));
    EXPECT_EQ((Rect{5, 200, 205, 210}), Placed(control, 3)) << "at least 200 wide";
    EXPECT_EQ((Rect{5, 190, 55, 200}), Placed(control, 4)) << "at most 50 wide";
    // The width is 200 + 5 + 5, the height 5 + 6 + 20 + 4 + 15 + 40 + 10 + 10 + 5 = 115.
    EXPECT_EQ((Vec2{210, 115}), FrameMeasureUnbounded(control))
        << "the largest 200, the heights, the margins";
}

TEST_F(CtlLayoutTest, TheTemplateKeepsOneInstanceFromCreateToDestroy) {
    const HFrame control = Control(
        [](L* layout) {
            layout->BeginColumn(3, 3, false);
            layout->End();
        },
        {});
    FrameMsgHdr hdr = {};
    void* slot = nullptr;
    // The header points at the slot that holds the instance; asking for the instance while the
    // slot is null asserts.
    hdr.param = &slot;
    EXPECT_ASSERT(CtlInstanceGet(hdr), "*hdr.param");
    EXPECT_EQ(1, LayoutControl::s_live);
    // Checked here and not left to TearDown, which could not tell whether the destroy or the later
    // clean-up freed the instance.
    FrameDestroy(control);
    EXPECT_EQ(0, LayoutControl::s_live);
}

}  // namespace
