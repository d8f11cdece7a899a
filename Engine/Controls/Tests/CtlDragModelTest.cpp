/*
 * Checks that CtlDragModelProc shows its model on layer 4 and gives back every reference it takes.
 * Models go in by message 86 or at creation, as a pointer to the handle, and the reference counts
 * are read after a Tick(), once the layer has caught up.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

namespace {

using CtlTesting::CtlTest;
using CtlDragModelTest = CtlTest;

TEST_F(CtlDragModelTest, ShowsItsModelOnLayerFourAndReleasesReplacedModels) {
    const HFrame drag = Control(CtlDragModelProc, 0, {0, 0, 32, 32});
    EXPECT_EQ(0u, FrameGetMouseFlags(drag)) << "never the hover frame or a drop target";
    Tick();
    EXPECT_TRUE(Layer(drag, 4).empty()) << "no model, nothing shown";

    HGrModel first = CtlTesting::NewModel({});
    SendValue(drag, 86, reinterpret_cast<uintptr_t>(&first));
    Tick();
    ASSERT_EQ(1u, Layer(drag, 4).size());
    EXPECT_EQ(3, CtlTesting::Of(first).refs) << "the caller's, the control's and the layer's";

    // A rebuild of the model's layer alone keeps it; one of layer 5 alone neither asserts nor adds.
    FrameInvalidateLayers(drag, 0x10);
    Tick();
    EXPECT_EQ(1u, Layer(drag, 4).size());
    FrameInvalidateLayers(drag, 0x20);
    Tick();
    EXPECT_EQ(1u, Layer(drag, 4).size());
    EXPECT_TRUE(Layer(drag, 5).empty());

    HGrModel second = CtlTesting::NewModel({});
    SendValue(drag, 86, reinterpret_cast<uintptr_t>(&second));
    Tick();
    EXPECT_EQ(1, CtlTesting::Of(first).refs) << "the replaced model released exactly once";
    // A value of 0 in place of the pointer takes the model away.
    SendValue(drag, 86, 0);
    Tick();
    EXPECT_TRUE(Layer(drag, 4).empty());
    // One reference is left, the test's own, and it is given up by lowering the count directly.
    --CtlTesting::Of(first).refs;
    --CtlTesting::Of(second).refs;

    HGrModel created = CtlTesting::NewModel({});
    const HFrame made = Control(CtlDragModelProc, 0, {0, 0, 32, 32}, &created);
    Tick();
    EXPECT_EQ(1u, Layer(made, 4).size()) << "a model given at creation";
    FrameDestroy(made);
    Tick();
    EXPECT_EQ(1, CtlTesting::Of(created).refs);
    --CtlTesting::Of(created).refs;
}

}  // namespace
