/*
 * Checks how frames are placed inside a shrinking margin rectangle and how the interface scale
 * follows the window's pixel size. The margin tests give frames a wanted size and pass one Rect
 * from call to call, so that each placement sees what the earlier ones left. They read the outcome
 * from that Rect, from the params or, after FrameLayoutRun, from the frames. The scale tests that
 * measure or snap call FrameComputeUiScale first, because the pixel unit they work with comes from
 * it. Both suite names are aliases of one fixture, FrameLayoutTest.
 */
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <cmath>
#include <cstring>

namespace {

using FrameMarginsTest = FrameLayoutTest;
using FrameScaleTest = FrameLayoutTest;

TEST_F(FrameMarginsTest, TopLeftPlacementsStackDownwardFromTheTop) {
    const HFrame parent = Child(m_root, 100, 100, 400, 300);
    std::vector<HFrame> rows;
    // The margins are relative to the parent and y grows upward. The parent's top edge is at 100 +
    // 300 = 400, so the first row spans 380 to 400 and the next ends at 380.
    Rect margins = {0, 0, 400, 300};
    for (int i = 0; i < 3; ++i) {
        rows.push_back(Make(parent));
        Wants(rows.back(), {100.0f + float(i), 20});
        FramePlaceInMargins(rows.back(), FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_V,
                            &margins, nullptr);
    }
    // Consuming vertically lowers only the top edge, 300 - 3 * 20 = 240; the width stays free for
    // the next row.
    EXPECT_EQ((Rect{0, 0, 400, 240}), margins);
    FrameLayoutRun();
    EXPECT_EQ((Rect{100, 380, 200, 400}), FrameGetFrameRect(rows[0]));
    EXPECT_EQ((Rect{100, 360, 201, 380}), FrameGetFrameRect(rows[1]));
    EXPECT_EQ((Rect{100, 340, 202, 360}), FrameGetFrameRect(rows[2]));
}

TEST_F(FrameMarginsTest, TheExFormAddsConsumedWidthsAndOtherwiseKeepsTheLargest) {
    const HFrame a = Make(m_root);
    const HFrame b = Make(m_root);
    Wants(a, {100, 20});
    Wants(b, {150, 10});
    Rect margins = {0, 0, 400, 300};
    Vec2 occupied = {0, 0};
    const uint32_t row = FRAME_MARGIN_LEFT | FRAME_MARGIN_BOTTOM | FRAME_MARGIN_CONSUME_H;
    FramePlaceInMarginsEx(a, row, &margins, &occupied, nullptr);
    FramePlaceInMarginsEx(b, row, &margins, &occupied, nullptr);
    // The consumed widths add up, 100 + 150, while the height keeps the larger of 20 and 10. The
    // left margin has moved by the same 250.
    EXPECT_EQ((Vec2{250, 20}), occupied);
    EXPECT_EQ((Rect{250, 0, 400, 300}), margins);

    margins = {0, 0, 400, 300};
    occupied = {0, 0};
    FramePlaceInMarginsEx(a, FRAME_MARGIN_LEFT | FRAME_MARGIN_BOTTOM, &margins, &occupied, nullptr);
    FramePlaceInMarginsEx(b, FRAME_MARGIN_LEFT | FRAME_MARGIN_BOTTOM, &margins, &occupied, nullptr);
    // Without a consume flag both axes keep the largest value, and the margins stay whole.
    EXPECT_EQ((Vec2{150, 20}), occupied);
    EXPECT_EQ((Rect{0, 0, 400, 300}), margins);
    FramePlacement placement;
    FrameGetPosition(a, &placement);
    EXPECT_EQ(uint32_t(FRAME_PLACE_FORM), placement.flags) << "the Ex form places nothing";
}

TEST_F(FrameMarginsTest, ParamsBoundTheMeasuredSizeAndReceiveThePlacement) {
    const HFrame frame = Make(m_root);
    Vec2 limits = {0, 0};
    // The frame answers 100 x 50 whatever it is offered, so any other placed size comes from the
    // params or the fill flags. The offered limits are kept for the check after the loop.
    spy.On(frame, FRAME_MSG_MEASURE, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        limits = {msg->width, msg->height};
        *msg->result = {100, 50};
        return false;
    });
    struct Row {
        uint32_t mask;
        uint32_t flags;
        Vec2 expectedSize;
        Vec2 expectedPos;
    };
    const uint32_t centred = FRAME_MARGIN_CENTER;
    // Centring halves what is left over: an exact width of 70 gives x = (400 - 70) / 2 = 165. A
    // maximum of 70 cuts the measured 100 and a minimum of 60 raises the measured 50, but a
    // minimum of 70 or a maximum of 60 changes nothing. Filling takes the whole axis and starts at
    // 0.
    const Row rows[] = {
        {FrameMarginsParams::INPUT_WIDTH_EXACT, centred, {70, 50}, {165, 125}},
        {FrameMarginsParams::INPUT_WIDTH_MAX | FrameMarginsParams::INPUT_HEIGHT_MIN,
         centred,
         {70, 60},
         {165, 120}},
        {FrameMarginsParams::INPUT_WIDTH_MIN | FrameMarginsParams::INPUT_HEIGHT_MAX,
         centred,
         {100, 50},
         {150, 125}},
        {0, FRAME_MARGIN_FILL_H | FRAME_MARGIN_TOP, {400, 50}, {0, 250}},
        {0, FRAME_MARGIN_RIGHT | FRAME_MARGIN_FILL_V, {100, 300}, {300, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        Rect margins = {0, 0, 400, 300};
        // 70 and 60 are the input width and height, which count only where the mask names them;
        // with mask 0 they are ignored.
        FrameMarginsParams params = {row.mask, 70, 60, 0, 0, 0, 0};
        FramePlaceInMargins(frame, row.flags, &margins, &params);
        EXPECT_EQ(row.expectedSize, (Vec2{params.placedWidth, params.placedHeight}));
        EXPECT_EQ(row.expectedPos, (Vec2{params.x, params.y}));
    }
    Rect margins = {0, 0, 400, 300};
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_EXACT, 70, 60, 0, 0, 0, 0};
    FramePlaceInMargins(frame, centred, &margins, &params);
    // The height limit is the margins' 300, not the input 60, because no height bit is set.
    EXPECT_EQ((Vec2{70, 300}), limits) << "an exact width is the measuring limit";

    params.inputMask = FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST;
    EXPECT_ASSERT(FramePlaceInMargins(frame, centred, &margins, &params),
                  "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    // Each axis needs a placement flag of its own; top alone leaves the horizontal one open.
    EXPECT_ASSERT(FramePlaceInMargins(frame, FRAME_MARGIN_TOP, &margins, nullptr),
                  "No horizontal placement flags were specified.");
    EXPECT_ASSERT(FramePlaceInMargins(frame, FRAME_MARGIN_LEFT, &margins, nullptr),
                  "No vertical placement flags were specified.");
    Rect inverted = {10, 0, 0, 10};
    EXPECT_ASSERT(FramePlaceInMargins(frame, centred, &inverted, nullptr), "MathRectIsValid(*margins)");
}

TEST_F(FrameMarginsTest, InsetsStopAtTheOppositeEdgeAndConsumeCountsWhatMoved) {
    Rect m = {0, 0, 400, 300};
    // An inset of 500 is larger than either side, so left stops at 400 and top at 0. The rectangle
    // becomes empty but never inverted.
    FrameMarginsInset(500, FRAME_MARGIN_LEFT | FRAME_MARGIN_TOP, &m);
    EXPECT_EQ((Rect{400, 0, 400, 0}), m);
    m = {0, 0, 400, 300};
    Vec2 occupied = {1, 2};
    // Left moves first, by 250, so right can move only 150 before it meets it. Occupied grows by
    // the distance moved, not by the amount asked: 1 + 250 + 150 = 401 across and 2 + 250 = 252
    // up.
    FrameMarginsConsume(250, FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT | FRAME_MARGIN_BOTTOM, &m, &occupied);
    EXPECT_EQ((Rect{250, 250, 250, 300}), m);
    EXPECT_EQ((Vec2{401, 252}), occupied);
    EXPECT_ASSERT(FrameMarginsInset(1, FRAME_MARGIN_CENTER, &m), "marginsFlags & EDGE_FLAGS");
    EXPECT_ASSERT(FrameMarginsInset(1, FRAME_MARGIN_LEFT, nullptr), "margins");

    // Filling and consuming collapses the margins onto their middle.
    const HFrame frame = Make(m_root);
    m = {0, 0, 400, 300};
    FramePlaceInMargins(frame, FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V | 0x180, &m, nullptr);
    EXPECT_EQ((Rect{200, 150, 200, 150}), m);
}

TEST_F(FrameScaleTest, TheScreenSizeAndPixelUnitFollowThePixelSize) {
    struct Row {
        uint32_t w, h;
        float unit;
        Vec2 screen;
    };
    const float k = 640.0f / 792.0f;
    // 800 x 600 is divided by 0.9, about 889 x 667 units. 640 pixels across become 792 units and
    // the height follows by the same factor, 480 / k = 594. 500 pixels of height become 536 units
    // and again the other side follows. The unit expected in these last two rows is still 1.
    const Row rows[] = {
        {1280, 1024, 1.0f, {1280, 1024}},
        {800, 600, 1.0f / 0.9f, {800 / 0.9f, 600 / 0.9f}},
        {1920, 1080, 1.0f, {1920, 1080}},
        {640, 480, 1.0f, {640 / k, 480 / k}},
        {1024, 500, 1.0f, {1024 / (500 / 536.0f), 536}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        FrameComputeUiScale(row.w, row.h, 1.0f);
        EXPECT_FLOAT_EQ(row.unit, FrameGetUiScale());
        EXPECT_FLOAT_EQ(row.screen.x, FrameGetScreenRect().x);
        EXPECT_FLOAT_EQ(row.screen.y, FrameGetScreenRect().y);
    }
}

TEST_F(FrameScaleTest, TheScreenSizeMessageComesOnlyWhenThePixelSizeChanged) {
    const HFrame listener = Make(m_root);
    FrameRegisterMsg(listener, FRAME_MSG_SCREEN_SIZE);
    spy.Filter({FRAME_MSG_SCREEN_SIZE});
    FrameComputeUiScale(800, 600, 1.0f);
    // Only the third argument differs here, so the pixel size is unchanged and no second message
    // may follow.
    FrameComputeUiScale(800, 600, 2.0f);
    EXPECT_EQ(1u, spy.TakeLog().size());
    FrameComputeUiScale(1280, 1024, 1.0f);
    EXPECT_EQ(1u, spy.TakeLog().size());
    FrameUnregisterMsg(listener, FRAME_MSG_SCREEN_SIZE);
}

TEST_F(FrameScaleTest, SnappingRoundsToWholePixels) {
    FrameComputeUiScale(800, 600, 1.0f);
    const float u = FrameGetUiScale();
    // The inputs are written as multiples of the pixel unit, 1 / 0.9 at this size, so the expected
    // values read as whole pixel counts.
    const Rect snapped = FrameSnapRectToPixels({0.995f * u, 1.2f * u, 3.005f * u, 3.5f * u});
    EXPECT_FLOAT_EQ(1 * u, snapped.x0) << "within a hundredth of a pixel counts as on it";
    EXPECT_FLOAT_EQ(1 * u, snapped.y0);
    EXPECT_FLOAT_EQ(3 * u, snapped.x1);
    EXPECT_FLOAT_EQ(4 * u, snapped.y1);
    const Vec2 halves = FrameSnapToUnit({2.5f * u, -2.5f * u});
    EXPECT_FLOAT_EQ(3 * u, halves.x) << "halves go away from zero";
    EXPECT_FLOAT_EQ(-3 * u, halves.y);
    // This one rounds up, with the same tolerance: 2.005 is still pixel 2, but 2.02 is already
    // past it and gives 3.
    EXPECT_FLOAT_EQ(2 * u, FrameRoundToUnit(2.005f * u));
    EXPECT_FLOAT_EQ(3 * u, FrameRoundToUnit(2.02f * u));
    // The results are fractions of the screen: it is 800 / 0.9 by 600 / 0.9 units here, so 400 /
    // 0.9 is half of its width and 150 / 0.9 a quarter of its height.
    const Vec2 fractions = FramePixelsToUnits({400 / 0.9f, 150 / 0.9f});
    EXPECT_FLOAT_EQ(0.5f, fractions.x);
    EXPECT_FLOAT_EQ(0.25f, fractions.y);
}

TEST_F(FrameScaleTest, SettingsRelayOutOnlyWhenTheyChange) {
    const HFrame child = Child(m_root, 0, 0, 10, 10);
    FrameLayoutRun();
    spy.Filter({FRAME_MSG_MOVE, FRAME_MSG_LANGUAGE});
    FrameRegisterMsg(child, FRAME_MSG_LANGUAGE);
    FrameSetDpiScaling(true, 192);
    FrameLayoutRun();
    // Repeating the same values must queue nothing, so the second layout run adds no move to the
    // log.
    FrameSetDpiScaling(true, 192);
    FrameLayoutRun();
    EXPECT_EQ((Log{{0, child, FRAME_MSG_MOVE, 0, D, 1}}), spy.TakeLog());

    FrameSetLanguage(3, 1 | 2);
    EXPECT_FALSE(FrameLayoutIsQueued(child)) << "use flag 1 keeps the fonts and the layout";
    // Starts with a flag of 9 so that the 0 expected below can only come from the message.
    FrameLanguageMsg seen = {0, 9};
    spy.On(child, FRAME_MSG_LANGUAGE, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        seen = *static_cast<FrameLanguageMsg*>(data);
        return false;
    });
    FrameSetLanguage(4, 0);
    EXPECT_EQ(4u, seen.language);
    EXPECT_EQ(0u, seen.flag);
    EXPECT_TRUE(FrameLayoutIsQueued(child));
    // No layout has run since the log was last taken, so the queued move is not in it yet.
    EXPECT_EQ(2u, spy.TakeLog().size()) << "both broadcast the language message";
    EXPECT_ASSERT(FrameSetLanguage(18, 0), "language < LANGUAGES");
    FrameUnregisterMsg(child, FRAME_MSG_LANGUAGE);
}

}  // namespace
