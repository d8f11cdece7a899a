/*
 * Drives a scroll bar by messages, keys and mouse events, and checks the elements it asks to draw,
 * the position it keeps and the notifications it sends. The bar does not move itself on input: it
 * reports a step, a page or a wanted position, and its owner answers with message 94, a part that
 * the smooth scroll test plays. Tests that only listen can therefore go on reckoning from the
 * starting position. Notifications are emptied when read, so a bare read serves to discard them.
 */
#include "Engine/Controls/Tests/CtlFixture.h"
#include "Engine/Frame/FrameLoop.h"

#include <algorithm>
#include <memory>

namespace {

using CtlTesting::CtlTest;
using CtlTesting::Drawn;
using Pairs = std::vector<std::pair<uint32_t, intptr_t>>;

class CtlScrollTest : public CtlTest {
protected:
    // A bar 12 x 200 (vertical) or 200 x 12 over 0..99 with a page of 10.
    HFrame Bar(uint32_t styles = 0, int32_t pos = 0) {
        const bool horizontal = styles & CTL_SCROLL_STYLE_HORIZONTAL;
        const HFrame bar =
            Control(CtlScrollProc, styles, horizontal ? Rect{0, 0, 200, 12} : Rect{0, 0, 12, 200});
        // Range and page go in before the position, which is clamped against both: 90 is the last
        // position only because 99 - 10 + 1 = 90.
        CtlScrollRange range = {0, 99};
        Send(bar, 95, &range);
        SendValue(bar, 93, 10);
        SendValue(bar, 94, uintptr_t(pos));
        Tick();
        return bar;
    }
    // The content adds a skin above the bar hears, answered by the bar below it.
    std::vector<std::pair<uint32_t, GrRect>> Adds(HFrame bar) {
        FrameSubclass(bar, Testing::CFrameSpy::Proc(2), 0);
        // Shared with the handler, so that the list lives as long as the handler does.
        auto adds = std::make_shared<std::vector<std::pair<uint32_t, GrRect>>>();
        spy.On(bar, FRAME_MSG_ADD, [adds](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind)  // not the background's
                adds->push_back({add->kind, add->rect});
            return false;
        });
        // The bar was already ticked when it was made; invalidating it makes it add its elements
        // once more, now with the spy above it.
        FrameInvalidateContent(bar);
        Tick();
        return *adds;
    }
    int32_t Pos(HFrame bar) {
        int32_t pos = -1;
        Send(bar, 89, nullptr, &pos);
        return pos;
    }
};

// The thumb travels 176 - 32 = 144 units over 90 positions, which gives the 1.6. So position 0
// puts it at 156 .. 188, position 90 at 12 .. 44, and position 5 of the horizontal bar at 12 + 8 =
// 20.
TEST_F(CtlScrollTest, TheThumbIsProportionalWithAFloorAndTheDefaultColours) {
    // Track 200 - 2 x 12 = 176, thumb 17.6 raised to min(88, 32), 1.6 units a step.
    using A = std::vector<std::pair<uint32_t, GrRect>>;
    EXPECT_EQ((A{{4, {0, 156, 12, 188}}, {3, {0, 12, 12, 188}}, {2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}),
              Adds(Bar()));
    EXPECT_EQ((A{{4, {0, 12, 12, 44}}, {3, {0, 12, 12, 188}}, {2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}),
              Adds(Bar(0, 90)))
        << "position 90 puts the thumb at the bottom";
    EXPECT_EQ((A{{4, {20, 0, 52, 12}}, {3, {12, 0, 188, 12}}, {2, {0, 0, 12, 12}}, {1, {188, 0, 200, 12}}}),
              Adds(Bar(CTL_SCROLL_STYLE_HORIZONTAL, 5)));
    EXPECT_EQ((A{{4, {0, 12, 12, 44}}, {3, {0, 12, 12, 188}}, {2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}),
              Adds(Bar(CTL_SCROLL_STYLE_REVERSED)))
        << "reversed: position 0 at the end";
    EXPECT_EQ((A{{2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}), Adds(Bar(CTL_SCROLL_STYLE_ARROWS_ONLY)));

    const HFrame bar = Bar(0, 90);
    ASSERT_EQ(1u, Layer(bar, 5).size());
    EXPECT_EQ(0xff808080u, Layer(bar, 5)[0].color);
    std::vector<GrColor> colours;
    for (const Drawn& d : Layer(bar, 4))
        colours.push_back(d.color);
    EXPECT_EQ((std::vector<GrColor>{0xffc8c8c8, 0xff606060, 0xff606060}), colours);

    // A page of 100 leaves 99 - 100 + 1 = 0 as the last position, so the 90 drops to 0 and the
    // thumb fills the track. A page of 0 counts as 1, which allows positions up to 99.
    SendValue(bar, 93, 100);
    EXPECT_EQ(0, Pos(bar)) << "a page of the whole range";
    EXPECT_FALSE(CtlScrollIsNeeded(bar));
    EXPECT_EQ((A{{4, {0, 12, 12, 188}}, {3, {0, 12, 12, 188}}, {2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}),
              Adds(bar));
    SendValue(bar, 93, 0);
    uint32_t page = 0;
    Send(bar, 88, nullptr, &page);
    EXPECT_EQ(1u, page);
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    SendValue(bar, 94, 1000);
    EXPECT_EQ(99, Pos(bar)) << "clamped to max - page + 1";

    // Positions count from the range's start: 10 of 10..109 is the top.
    const HFrame offset = Bar();
    CtlScrollRange range = {10, 109};
    Send(offset, 95, &range);
    EXPECT_EQ(10, Pos(offset));
    EXPECT_EQ((A{{4, {0, 156, 12, 188}}, {3, {0, 12, 12, 188}}, {2, {0, 188, 12, 200}}, {1, {0, 0, 12, 12}}}),
              Adds(offset));
}

TEST_F(CtlScrollTest, KeysAndPressesNotifyStepsAndPagesSwappedWhenReversed) {
    struct {
        uint32_t key;
        uint32_t normal;
        uint32_t reversed;
    } const keys[] = {{CTL_KEY_DOWN, 7, 8}, {CTL_KEY_RIGHT, 7, 8},      {CTL_KEY_UP, 8, 7},
                      {CTL_KEY_LEFT, 8, 7}, {CTL_KEY_PAGE_DOWN, 9, 10}, {CTL_KEY_PAGE_UP, 10, 9}};
    // Both bars get each key, and the expected pair follows the order of sending: the normal bar
    // first.
    const HFrame bar = Bar(0, 40);
    const HFrame reversed = Bar(CTL_SCROLL_STYLE_REVERSED, 40);
    for (const auto& k : keys) {
        Key(bar, k.key);
        Key(reversed, k.key);
        EXPECT_EQ((std::vector<uint32_t>{k.normal, k.reversed}), Notes()) << "key " << k.key;
    }
    Key(bar, CTL_KEY_ENTER);
    EXPECT_TRUE(Notes().empty());

    // Position 40: the thumb spans 92 .. 124 from the bottom.
    struct {
        float y;
        // Numbered apart from the kinds in the add messages: here 4 and 3 are the track above and
        // below the thumb and 5 is the thumb, whereas kind 4 is the thumb.
        uint32_t element;
        // 0 stands for no notification: pressing the thumb only prepares a drag.
        uint32_t code;
    } const presses[] = {{195, 2, 8}, {5, 1, 7}, {150, 4, 10}, {30, 3, 9}, {100, 5, 0}};
    for (const auto& p : presses) {
        Mouse(bar, FRAME_MSG_MOUSE_DOWN, 6, p.y);
        EXPECT_EQ(p.element, CtlMsgGet87(bar)) << p.y;
        EXPECT_EQ(p.code ? std::vector<uint32_t>{p.code} : std::vector<uint32_t>{}, Notes()) << p.y;
        Mouse(bar, FRAME_MSG_MOUSE_UP, 6, p.y, 0, 1, 0);
        EXPECT_EQ(0u, CtlMsgGet87(bar));
    }
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, 6, 5, 0, 1, 3);
    EXPECT_EQ(0u, CtlMsgGet87(bar)) << "only a press of the left button alone";
}

// The press itself notifies at once, so the first 7 is not a repeat. Moving off the arrow only
// pauses the timer: the arrow stays pressed, and coming back resumes the repeats without a new
// press or a new half second.
TEST_F(CtlScrollTest, AHeldArrowRepeatsAfterHalfASecondThenEveryTenthPausedOffIt) {
    const HFrame bar = Bar(0, 40);
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, 6, 5);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes());
    Tick(0.4f);
    EXPECT_TRUE(Notes().empty());
    Tick(0.1f);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "at 0.5 s";
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_EQ((std::vector<uint32_t>{7, 7}), Notes()) << "then every 0.1 s";
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 6, 100, 0, 1, 1);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_TRUE(Notes().empty()) << "off the arrow, without releasing";
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 6, 6, 0, 1, 1);
    Tick(0.1f);
    EXPECT_EQ((std::vector<uint32_t>{7}), Notes()) << "back on it";
    Mouse(bar, FRAME_MSG_MOUSE_UP, 6, 6, 0, 1, 0);
    Tick(0.5f);
    EXPECT_TRUE(Notes().empty());
}

// Wanted positions are measured from the point of the press: 16 down is 10 steps on from 40, and
// 16.5 is 10.3 steps, still 50. Moving up by 90 would give 40 - 56, which is held at 0.
TEST_F(CtlScrollTest, DraggingTheThumbNotifiesWantedPositions) {
    const HFrame bar = Bar(0, 40);
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, 6, 100);
    EXPECT_EQ(5u, CtlMsgGet87(bar));
    Heard();
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 6, 100 - 16, 0, 1, 1);
    EXPECT_EQ((Pairs{{11, 50}}), Heard()) << "16 units down at 1.6 a step";
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 6, 100 - 16.5f, 0, 1, 1);
    EXPECT_TRUE(Heard().empty()) << "the same wanted position";
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 6, 190, 0, 1, 1);
    EXPECT_EQ((Pairs{{11, 0}}), Heard()) << "clamped";
    Mouse(bar, FRAME_MSG_MOUSE_UP, 6, 190, 0, 1, 0);

    // A page of the whole range leaves the thumb a travel of 0 units, so there is no step width to
    // turn the movement into positions.
    const HFrame full = Bar();
    SendValue(full, 93, 100);
    Mouse(full, FRAME_MSG_MOUSE_DOWN, 6, 100);
    Mouse(full, FRAME_MSG_MOUSE_MOVE, 6, 20, 0, 1, 1);
    EXPECT_TRUE(Heard().empty()) << "a full thumb has nowhere to go";
}

TEST_F(CtlScrollTest, ItemRangesComeIntoView) {
    // Showing 20 .. 29. Nobody applies the wanted positions, so each case starts from 20 again.
    const HFrame bar = Bar(0, 20);
    struct {
        CtlScrollRange items;
        Pairs heard;
    } const cases[] = {{{50, 55}, {{11, 45}}}, {{5, 8}, {{11, 5}}},    {{22, 25}, {}},
                       {{10, 50}, {}},         {{15, 25}, {{11, 15}}}, {{95, 120}, {{11, 90}}}};
    // A range past the view asks for its end less the page: 55 - 10 = 45, while 120 - 10 = 110 is
    // held at 90. One that starts before the view asks for its start. 22 .. 25 is already in view
    // and 10 .. 50 covers all of it, so neither notifies.
    for (const auto& c : cases) {
        CtlScrollRange items = c.items;
        Send(bar, 92, &items);
        EXPECT_EQ(c.heard, Heard()) << c.items.min << ".." << c.items.max;
    }
    CtlScrollRange bad = {5, 4};
    EXPECT_ASSERT(Send(bar, 92, &bad), "range.max >= range.min");
    EXPECT_ASSERT(Send(bar, 95, &bad), "range.max >= range.min");
    EXPECT_ASSERT(Send(bar, 89), "pos");
}

TEST_F(CtlScrollTest, SmoothScrollsRiseToTheirTargetAndAPressCancelsThem) {
    const HFrame bar = Bar(0, 10);
    SendValue(bar, 91, 30);
    std::vector<intptr_t> positions;
    // Ends at the target 10 + 30 = 40, or after 100 updates, so that a scroll that never arrives
    // fails the test and does not hang it.
    for (int i = 0; i < 100 && (positions.empty() || positions.back() != 40); ++i) {
        FrameUpdateMsg update = {0.016f, 0.016f};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
        for (const auto& [code, value] : Heard()) {
            EXPECT_EQ(11u, code);
            positions.push_back(value);
            SendValue(bar, 94, uintptr_t(value));  // the owner follows
        }
    }
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(40, positions.back());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GT(positions.front(), 10);
    FrameUpdateMsg update = {0.016f, 0.016f};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    EXPECT_TRUE(Heard().empty()) << "the record is gone at its target";

    // Left alone, this would run from 40 back to 10. At position 40 the thumb spans 92 .. 124, so
    // the press at 100 lands on it and adds no step of its own; anything heard up to there is
    // discarded.
    SendValue(bar, 91, -30);
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, 6, 100);
    Mouse(bar, FRAME_MSG_MOUSE_UP, 6, 100, 0, 1, 0);
    Heard();
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    EXPECT_TRUE(Heard().empty()) << "a press cancels the smooth scroll";
}

// Across, the size stays 12 whatever is offered. Along, two arrows of 12 make the minimum of 24,
// and a bar with a track takes the longer length offered.
TEST_F(CtlScrollTest, MeasuresTwelveAcrossAndTwentyFourLongByDefault) {
    const HFrame bar = Bar();
    const HFrame arrows = Bar(CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORIZONTAL);
    EXPECT_EQ((Vec2{12, 24}), Measure(bar, {100, 10}));
    EXPECT_EQ((Vec2{12, 300}), Measure(bar, {100, 300})) << "at least the available length";
    EXPECT_EQ((Vec2{24, 12}), Measure(arrows, {300, 100})) << "arrows only do not grow";
}

}  // namespace
