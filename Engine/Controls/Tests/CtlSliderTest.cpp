/*
 * Drives a slider by keys, mouse and ticks, and checks its whole value, the thumb it draws and the
 * notifications it sends. A press sends 7, a change of value by the user sends 8 with the new
 * value, and the release sends 9 with the final one. Unlike the scroll bar, the slider moves
 * itself and needs no answer from its owner. The sizes used leave the thumb a travel of 100, so a
 * range of 0 to 10 makes a step 10 units. Notifications are emptied when read.
 */
#include "Engine/Controls/Tests/CtlFixture.h"

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;
using Pairs = std::vector<std::pair<uint32_t, intptr_t>>;

class CtlSliderTest : public CtlTest {
protected:
    // A horizontal slider 108 x 16 over min..max: a travel of 100 under the 8-wide thumb.
    HFrame Slider(int32_t min, int32_t max, uint32_t styles = 0) {
        CtlSliderRange range = {min, max};
        const bool vertical = styles & CTL_SLIDER_STYLE_VERTICAL;
        // Upright, the thumb is 16 tall, so 116 leaves the same travel of 100.
        const HFrame slider =
            Control(CtlSliderProc, styles, vertical ? Rect{0, 0, 8, 116} : Rect{0, 0, 108, 16}, &range);
        Tick();
        return slider;
    }
    int32_t Value(HFrame slider) {
        int32_t value = -1;
        Send(slider, 88, nullptr, &value);
        return value;
    }
    // Ticks first, so that the thumb read is the one for the latest value. The empty rect keeps a
    // failed count from indexing an empty list.
    GrRect Thumb(HFrame slider) {
        Tick();
        const std::vector<Drawn> thumb = Layer(slider, 5);
        EXPECT_EQ(1u, thumb.size());
        return thumb.empty() ? GrRect{} : thumb[0].rect;
    }
};

TEST_F(CtlSliderTest, TheThumbRestsOnWholeStepsInTheDefaultLook) {
    const HFrame slider = Slider(0, 10);
    EXPECT_EQ((GrRect{0, 0, 8, 16}), Thumb(slider));
    ASSERT_EQ(1u, Layer(slider, 4).size());
    EXPECT_EQ((GrRect{0, 6, 108, 10}), Layer(slider, 4)[0].rect) << "a track 4 thick, centred";
    EXPECT_EQ(0xffc8c8c8u, Layer(slider, 4)[0].color);
    EXPECT_EQ(0xff808080u, Layer(slider, 5)[0].color);
    SendValue(slider, 87, 3);
    EXPECT_EQ(3, Value(slider));
    EXPECT_EQ((GrRect{30, 0, 38, 16}), Thumb(slider));
    FrameEnable(slider, false);
    FrameInvalidateContent(slider);
    Tick();
    EXPECT_EQ(0xffc8c8c8u, Layer(slider, 5).at(0).color) << "a disabled thumb";
    EXPECT_TRUE(Notes().empty()) << "setting the value does not notify";
    EXPECT_ASSERT(SendValue(slider, 87, 11), "value <= m_range.max");
    EXPECT_ASSERT(SendValue(slider, 87, uintptr_t(-1)), "value >= m_range.min");

    // The largest value uses the full travel, which puts the thumb's lower edge at 116 - 16 = 100.
    const HFrame vertical = Slider(0, 10, CTL_SLIDER_STYLE_VERTICAL);
    SendValue(vertical, 87, 10);
    EXPECT_EQ((GrRect{0, 100, 8, 116}), Thumb(vertical)) << "the largest value at the top";
    EXPECT_EQ((Vec2{80, 16}), Measure(slider, {1000, 1000}));
    EXPECT_EQ((Vec2{8, 40}), Measure(vertical, {1000, 1000}));
}

// A new slider rests at its minimum, here -2. A key that would leave the range changes nothing, so
// the second Up expects no notification.
TEST_F(CtlSliderTest, KeysMoveOneStepAndStopAtTheEnds) {
    const HFrame slider = Slider(-2, 3);
    struct {
        uint32_t key;
        int32_t value;
    } const keys[] = {{CTL_KEY_RIGHT, -1}, {CTL_KEY_DOWN, 0}, {CTL_KEY_LEFT, -1},
                      {CTL_KEY_UP, -2},    {CTL_KEY_UP, -2},  {CTL_KEY_RIGHT, -1}};
    Pairs expected;
    for (const auto& k : keys) {
        const int32_t before = Value(slider);
        Key(slider, k.key);
        EXPECT_EQ(k.value, Value(slider)) << "key " << k.key;
        if (k.value != before)
            expected.push_back({8, k.value});
    }
    EXPECT_EQ(expected, Heard()) << "8 on every integer change only";
    for (int i = 0; i < 10; ++i)
        Key(slider, CTL_KEY_RIGHT);
    EXPECT_EQ(3, Value(slider));
}

TEST_F(CtlSliderTest, DraggingNotifiesIntegerChangesAndTheReleaseSnaps) {
    const HFrame slider = Slider(0, 10);
    // Only the movement since the press counts, so the 1 unit off centre never enters the value: 4
    // units are 0.4 of a step and stay at 0, 6 are 0.6 and round to 1, 27 are 2.7 and round to 3.
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 5, 8);  // on the thumb, 1 right of its centre
    EXPECT_EQ((Pairs{{7, 0}}), Heard());
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 5 + 4, 8);
    EXPECT_TRUE(Heard().empty()) << "within one step";
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 5 + 6, 8);
    EXPECT_EQ((Pairs{{8, 1}}), Heard()) << "past half a step";
    Mouse(slider, FRAME_MSG_MOUSE_MOVE, 5 + 27, 8);
    EXPECT_EQ((Pairs{{8, 3}}), Heard());
    EXPECT_EQ((GrRect{30, 0, 38, 16}), Thumb(slider)) << "the thumb rests on the step";
    Mouse(slider, FRAME_MSG_MOUSE_UP, 5 + 27, 8, 0, 1, 0);
    EXPECT_EQ((Pairs{{9, 3}}), Heard()) << "the release snaps without an 8 and notifies 9";
    EXPECT_EQ(3, Value(slider));
}

TEST_F(CtlSliderTest, PressingBesideTheThumbPagesTowardsThePointer) {
    const HFrame slider = Slider(0, 10);
    // Step 3 puts the thumb at 30 .. 38 and so its centre under the pointer, where paging ends
    // although the button is still held. Until then it goes one step at a time: at once, after
    // 0.25 s, then each 1 / 10 s for this range of 10.
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 4 + 30, 8);  // the centre of step 3
    EXPECT_EQ((Pairs{{7, 0}, {8, 1}}), Heard()) << "one step at once";
    Tick(0.2f);
    EXPECT_TRUE(Heard().empty());
    Tick(0.05f);
    EXPECT_EQ((Pairs{{8, 2}}), Heard()) << "after 0.25 s";
    Tick(0.05f);
    EXPECT_TRUE(Heard().empty());
    Tick(0.05f);
    EXPECT_EQ((Pairs{{8, 3}}), Heard()) << "then every 1 / (max - min) s";
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_TRUE(Heard().empty()) << "the thumb has reached the pointer";
    Mouse(slider, FRAME_MSG_MOUSE_UP, 4 + 30, 8, 0, 1, 0);
    EXPECT_EQ((Pairs{{9, 3}}), Heard());
}

// With max equal to min, both the step width of 100 / (max - min) and the repeat time of 1 / (max
// - min) would divide by zero, so the thumb stays at the start. The press and the release still
// send 7 and 9. The tick of 0.5 s outlasts the first wait of 0.25 s, so paging had time to begin.
TEST_F(CtlSliderTest, ARangeOfOneValueHasNoSteps) {
    const HFrame slider = Slider(5, 5);
    EXPECT_EQ(5, Value(slider));
    EXPECT_EQ((GrRect{0, 0, 8, 16}), Thumb(slider));
    Key(slider, CTL_KEY_RIGHT);
    Mouse(slider, FRAME_MSG_MOUSE_DOWN, 80, 8);
    Tick(0.5f);
    Mouse(slider, FRAME_MSG_MOUSE_UP, 80, 8, 0, 1, 0);
    EXPECT_EQ((Pairs{{7, 0}, {9, 5}}), Heard()) << "keys and paging do nothing";
    SendValue(slider, 87, 5);
    EXPECT_EQ(5, Value(slider));
    EXPECT_EQ((Vec2{0, 16}).y, Measure(slider, {1000, 1000}).y);
}

}  // namespace
