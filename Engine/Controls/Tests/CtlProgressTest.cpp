/*
 * Checks a progress bar by sending it numbered messages and reading back the quads and texts on
 * its layers. Bars come from one helper, which sets the maximum, then the value, and ticks a frame
 * so that there is drawn content to read. Timed runs are driven separately, by broadcasting
 * updates with chosen seconds. Reading the heard notifications also empties them, so a check sees
 * only what came since the last one.
 */
#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Frame/FrameLoop.h"

#include <string>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;

class CtlProgressTest : public CtlTest {
protected:
    HFrame Bar(uint32_t styles, uint32_t curr, uint32_t max, Rect rect = {0, 0, 200, 30}) {
        const HFrame bar = Control(CtlProgressProc, styles, rect);
        SendValue(bar, 90, max);
        SendValue(bar, 88, curr);
        Tick();
        return bar;
    }
    std::u16string Text(HFrame bar) {
        const std::vector<Drawn> lines = Layer(bar, FRAME_LAYER_TEXT);
        return lines.empty() ? u"<none>" : lines[0].text;
    }
    uint32_t Curr(HFrame bar) {
        uint32_t curr = 0;
        Send(bar, 86, nullptr, &curr);
        return curr;
    }
    void Update(float seconds) {
        FrameUpdateMsg update = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    }
};

// A product with 100 soon overflows 32 bits: 50000000 x 100 is 5000000000, which would wrap to
// 705032704 and read as 7% of 100000000. The rows with a maximum of 0 pin that nothing is divided
// by it.
TEST_F(CtlProgressTest, AutomaticTextsCountInSixtyFourBits) {
    struct {
        uint32_t styles;
        uint32_t curr;
        uint32_t max;
        std::u16string text;
    } const cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 1, 3, u"33%"},
        {CTL_PROGRESS_STYLE_FRACTION, 1, 3, u"1 / 3"},
        {CTL_PROGRESS_STYLE_PERCENT, 50000000, 100000000, u"50%"},
        {CTL_PROGRESS_STYLE_PERCENT, 4000000000u, 4000000000u, u"100%"},
        {CTL_PROGRESS_STYLE_PERCENT, 0, 0, u"0%"},
        {CTL_PROGRESS_STYLE_FRACTION, 0, 0, u"0 / 0"},
        {0, 1, 3, u"<none>"},
    };
    for (const auto& c : cases) {
        const HFrame bar = Bar(c.styles, c.curr, c.max);
        EXPECT_EQ(c.text, Text(bar)) << c.curr << " of " << c.max;
        FrameDestroy(bar);
    }
    const HFrame bar = Bar(CTL_PROGRESS_STYLE_PERCENT, 0, 100000000);
    SendValue(bar, 91, 50);
    EXPECT_EQ(50000000u, Curr(bar)) << "percent x max in 64 bits";
    Tick();
    EXPECT_EQ(u"50%", Text(bar));
    EXPECT_ASSERT(SendValue(bar, 92, 0), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
}

// The longer side sets the direction: 25 of 100 covers 50 units of the 200 wide bar from the left,
// and 50 units of the 200 tall one from y 0.
TEST_F(CtlProgressTest, TheBarFillsAlongItsShapeAndShowsTextOnlyWhenHorizontalAndTallEnough) {
    const HFrame wide = Bar(CTL_PROGRESS_STYLE_PERCENT, 25, 100);
    ASSERT_EQ(1u, Layer(wide, 4).size());
    EXPECT_EQ((GrRect{0, 0, 50, 30}), Layer(wide, 4)[0].rect);
    EXPECT_EQ(0xff808080u, Layer(wide, 4)[0].color) << "the layer's colour, unskinned";
    EXPECT_EQ(u"25%", Text(wide));

    const HFrame tall = Bar(CTL_PROGRESS_STYLE_PERCENT, 25, 100, {0, 0, 30, 200});
    ASSERT_EQ(1u, Layer(tall, 4).size());
    EXPECT_EQ((GrRect{0, 0, 30, 50}), Layer(tall, 4)[0].rect) << "filled upwards";
    EXPECT_EQ(u"<none>", Text(tall)) << "no text on a vertical bar";

    const float font = FrameGetFontHeight(m_parent);
    const HFrame low = Bar(CTL_PROGRESS_STYLE_PERCENT, 25, 100, {0, 0, 200, 0.8f * font});
    EXPECT_EQ(u"<none>", Text(low)) << "lower than 0.85 font heights";
    const HFrame enough = Bar(CTL_PROGRESS_STYLE_PERCENT, 25, 100, {0, 0, 200, 0.9f * font});
    EXPECT_EQ(u"25%", Text(enough));

    const HFrame empty = Bar(0, 5, 0);
    ASSERT_LE(Layer(empty, 4).size(), 1u);
    if (!Layer(empty, 4).empty()) {
        EXPECT_EQ(0.0f, Layer(empty, 4)[0].rect.x1) << "max 0 draws an empty bar";
    }

    EXPECT_EQ((Vec2{321, 1.5f * font}), Measure(wide, {321, 500}));
    // The turn maps x0, y0, x1, y1 to y0, -x1, y1, -x0, so this 2 x 8 rect becomes 8 x 2. It is
    // then horizontal, which is why turning it again asserts.
    GrRect rect = {1, 2, 3, 10};
    CtlProgressRotateRect(&rect);
    EXPECT_EQ((GrRect{2, -3, 10, -1}), rect);
    EXPECT_ASSERT(CtlProgressRotateRect(&rect), "CtlProgressRectIsVertical(*rect)");
}

// Each update adds 2.5 x 0.5 = 1.25, and the value shows the whole part of 1.25, 2.5, 3.75 and 5,
// hence steps of 1, 1, 1 and 2. Dropping the fraction between updates would give 1 each time.
TEST_F(CtlProgressTest, RunsCarryPartStepsAndEndWithANotification) {
    const HFrame bar = Bar(0, 0, 10);
    CtlMsgSendFloat89(bar, 2.5f);
    std::vector<uint32_t> steps;
    uint32_t last = 0;
    for (int i = 0; i < 4; ++i) {
        Update(0.5f);
        steps.push_back(Curr(bar) - last);
        last = Curr(bar);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 2}), steps);
    for (int i = 0; i < 10; ++i)
        Update(0.5f);
    EXPECT_EQ(10u, Curr(bar));
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "once, at the end";

    // A bar already at its maximum still waits for one whole step, two updates of 0.5, before it
    // reports the end.
    const HFrame full = Bar(0, 10, 10);
    CtlMsgSendFloat89(full, 1.0f);
    Update(0.5f);
    EXPECT_TRUE(Notes().empty()) << "no whole step yet";
    Update(0.5f);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());
    EXPECT_EQ(10u, Curr(full));

    // Runs go down too: 3 - 2 = 1, then 1 - 2 stops at 0 and does not wrap the unsigned value.
    const HFrame down = Bar(0, 3, 10);
    CtlMsgSendFloat89(down, -4.0f);
    Update(0.5f);
    EXPECT_EQ(1u, Curr(down));
    Update(0.5f);
    EXPECT_EQ(0u, Curr(down));
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());
    EXPECT_ASSERT(Send(down, 89), "incrementsPerSecond");
}

}  // namespace
