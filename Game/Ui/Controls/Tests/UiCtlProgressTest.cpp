// The game's bars: the kit's easing, colours, fill columns and arrows; the stat bar's fill sources,
// marker, text and skin fade on recorded layers; the action bar's cross-fade, the colour bar's
// restarted fade and the thin bar's whole units, empty maximum and flash.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Gr/Img/Img.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <cmath>

namespace {

using UiTesting::Drawn;

class UiCtlProgressTest : public UiTesting::UiTest {
protected:
    HFrame Bar(FrameProc proc, Rect rect, uint32_t value, uint32_t maximum, uint32_t styles = 0) {
        const HFrame bar = Control(proc, styles, rect);
        SendValue(bar, 90, maximum);
        SendValue(bar, 88, value);
        Tick();
        return bar;
    }
    void Update(float seconds) {
        FrameUpdateMsg msg = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &msg, nullptr);
        Tick(0);
    }
};

TEST(UiCtlProgressKitTest, EaseAndColourLerpHoldTheirEndsAndFloorEachChannel) {
    EXPECT_EQ(1.0f, UiCtlProgressEase(0.3f, 0));
    EXPECT_EQ(1.0f, UiCtlProgressEase(0.3f, -1));
    EXPECT_EQ(0.0f, UiCtlProgressEase(0.5f, 0.5f));
    EXPECT_EQ(1.0f, UiCtlProgressEase(0, 0.5f));
    EXPECT_FLOAT_EQ(0.5f, UiCtlProgressEase(0.25f, 0.5f));
    EXPECT_EQ(0xFF204060u, UiCtlProgressLerpColor(0, 0x00000000, 0xFF204060));
    EXPECT_EQ(0x00000000u, UiCtlProgressLerpColor(0.5f, 0x00000000, 0xFF204060));
    // Half way: e = 0.5, 0xFF / 2 and 0x21 / 2 round down.
    EXPECT_EQ(0x7F107F10u, UiCtlProgressLerpColor(0.25f, 0x00000000, 0xFF21FF21));
    EXPECT_EQ(0x7FEE7FEEu, UiCtlProgressLerpColor(0.25f, 0xFFFFFFFF, 0x00DE00DE));
}

TEST(UiCtlProgressKitTest, FillColumnsPutTheEdgeAtTheRoundedFillEnd) {
    struct Case {
        float a, b, width;
        uint32_t value, maximum;
        std::vector<UiCtlProgressColumn> columns;
    };
    // A 100-unit bar. Edge {180, 186} of 256: e = round(94 v / m).
    const float A = 180.0f / 256, B = 186.0f / 256;
    const Case cases[] = {
        {180, 186, 256, 1, 3, {{0, 0}, {31, A}, {37, B}, {100, 1}}},
        {180, 186, 256, 0, 3, {{0, A}, {6, B}, {100, 1}}},
        {180, 186, 256, 3, 3, {{0, 0}, {94, A}, {100, B}}},
        {180, 186, 256, 9, 0, {{0, A}, {6, B}, {100, 1}}},  // no maximum: empty
        // The stat set's edge {5, 4} folds back one unit: e = round(101 v / m).
        {5, 4, 16, 1, 3, {{0, 0}, {33, 4.0f / 16}, {34, 5.0f / 16}, {100, 1}}},
        {5, 4, 16, 0, 3, {{0, 5.0f / 16}, {100, 1}}},
        {5, 4, 16, 3, 3, {{0, 0}, {100, 4.0f / 16}}},
    };
    for (const Case& c : cases) {
        UiCtlProgressColumn cols[4];
        const uint32_t n = UiCtlProgressFillColumns(0, 100, c.a, c.b, c.width, c.value, c.maximum, cols);
        ASSERT_EQ(c.columns.size(), n) << c.a << " " << c.value << "/" << c.maximum;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(c.columns[i].x, cols[i].x) << i;
            EXPECT_NEAR(c.columns[i].u, cols[i].u, 1e-5) << i;
        }
    }
}

TEST(UiCtlProgressKitTest, ArrowRowsStartBesideTheCentreAndStopAtTheBarEnds) {
    float xs[64];
    // Three left arrows, 10 wide, no text: the gap is 30, so the first ends at 100 - 15.
    ASSERT_EQ(3u, UiCtlProgressArrowPositions(0, 200, -3, 10, 0, xs, 64));
    EXPECT_EQ(75, xs[0]);
    EXPECT_EQ(65, xs[1]);
    EXPECT_EQ(55, xs[2]);
    // Right arrows after a 20-wide text: gap 40.
    ASSERT_EQ(2u, UiCtlProgressArrowPositions(0, 200, 2, 10, 20, xs, 64));
    EXPECT_EQ(120, xs[0]);
    EXPECT_EQ(130, xs[1]);
    // A row that would start past the centre is pulled back to fit the bar.
    EXPECT_EQ(5u, UiCtlProgressArrowPositions(0, 60, 5, 10, 0, xs, 64));
    EXPECT_EQ(0, xs[0]);
    EXPECT_EQ(5u, UiCtlProgressArrowPositions(0, 60, -5, 10, 0, xs, 64));
    EXPECT_EQ(50, xs[0]);
    // More arrows than the bar holds: the first would cross the end, so the row is empty.
    EXPECT_EQ(0u, UiCtlProgressArrowPositions(0, 60, 100, 10, 0, xs, 64));
    // The lowest count a server could send.
    EXPECT_EQ(0u, UiCtlProgressArrowPositions(0, 60, INT32_MIN, 10, 0, xs, 64));
}

TEST(UiCtlProgressKitTest, SkinsAndTeamColoursSelectTheStatFillSource) {
    struct Case {
        uint32_t skin, team, source;
    };
    const Case cases[] = {
        {0, 8, 0},  {6, 8, 6},  {7, 8, 8},  {8, 8, 9},  {9, 8, 18},
        {5, 3, 13}, {5, 0, 10}, {2, 3, 18}, {9, 7, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.source, UiCtlProgressStatFillSource(c.skin, c.team)) << c.skin << " " << c.team;
}

TEST(UiCtlProgressKitTest, ThinBarsSnapToWholeUnitsAndAnEmptyMaximumDrawsEmpty) {
    UiCtlProgressThinRects r;
    ASSERT_TRUE(UiCtlProgressThinLayout(101.2f, 6, 2, 50, 100, &r));
    EXPECT_EQ((GrRect{0, 0, 102, 6}), r.background);
    EXPECT_EQ((GrRect{2, 2, 2 + 2 * 25, 4}), r.foreground);  // n = round(98 / 2 / 2) = 25 (24.5 up)
    ASSERT_TRUE(UiCtlProgressThinLayout(100, 6, 2, 7, 0, &r));
    EXPECT_TRUE(std::isfinite(r.foreground.x1));
    EXPECT_FLOAT_EQ(2.002f, r.foreground.x1);
    EXPECT_FALSE(UiCtlProgressThinLayout(0, 6, 2, 1, 1, &r));
    ASSERT_TRUE(UiCtlProgressThinLayout(100, 6, 2, 0xFFFFFFFF, 1, &r));  // past the maximum
    EXPECT_EQ(98, r.foreground.x1);
    EXPECT_EQ(0xFF808080u | 0, UiCtlProgressThinColor(0xFF808080, 0, 1));
    EXPECT_EQ(0x40C0C0C0u, UiCtlProgressThinColor(0xFF808080, 0.5f, 0.5f));  // 0.25 * 255 = 63.75
}

TEST_F(UiCtlProgressTest, TheStatFillEndsAtTheComputedColumnAndMaximumZeroIsEmpty) {
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 204, 24}, 1, 3);
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Tick();
    // Insets 2: the bar is the frame rectangle; the skin 0 fill covers it.
    std::vector<Drawn> fill = Layer(bar, 4);
    ASSERT_EQ(1u, fill.size());
    EXPECT_EQ((GrRect{0, 0, 204, 24}), fill[0].rect);
    SendValue(bar, 90, 0);
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, UI_CTL_PROGRESS_STAT_SKINS);
    Tick();
    fill = Layer(bar, 4);
    ASSERT_EQ(1u, fill.size());  // the placeholder's empty part alone
    EXPECT_EQ(0xFF800080u, fill[0].texel);
    EXPECT_EQ((GrRect{0, 0, 204, 24}), fill[0].rect);
}

TEST_F(UiCtlProgressTest, AMarkerBelowTheMaximumDrawsTheChangeRegionAndNoneAtOrAbove) {
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 200, 24}, 50, 100);
    struct Case {
        uint32_t marker;
        size_t models;
    };
    for (const Case c : {Case{70, 1}, Case{100, 0}, Case{150, 0}, Case{0xFFFFFFFF, 0}, Case{0, 1}}) {
        SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_MARKER, c.marker);
        Tick();
        EXPECT_EQ(c.models, Layer(bar, 5).size()) << c.marker;
    }
}

TEST_F(UiCtlProgressTest, StatTextNeedsTheStyleOrAHorizontalBarOfSevenTenthsOfTheFont) {
    const float font = FrameGetFontHeight(m_parent);
    ASSERT_GT(font, 0);
    struct Case {
        uint32_t styles;
        GrRect bar;
        bool shown;
    };
    const Case cases[] = {
        {0, {0, 0, 200, 0.7f * font}, true},
        {0, {0, 0, 200, 0.69f * font}, false},
        {UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS, {0, 0, 200, 0.2f * font}, true},
        {0, {0, 0, 20, 200}, false},
        {UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS, {0, 0, 20, 200}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, UiCtlProgressStatShowsText(c.styles, c.bar, font)) << c.bar.y1;
    // On a bar: the automatic text and a rate of -3 on layer 8.
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 300, 2 * font}, 5, 10, CTL_PROGRESS_STYLE_FRACTION);
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, uint32_t(-3));
    Tick();
    uint32_t texts = 0, arrows = 0;
    for (const Drawn& d : Layer(bar, 8)) {
        if (!d.text.empty()) {
            ++texts;
            EXPECT_EQ(u"5 / 10", d.text);
        } else {
            ++arrows;
            EXPECT_LT(d.rect.x1, 150);
        }
    }
    EXPECT_EQ(1u, texts);
    EXPECT_EQ(3u, arrows);
}

// An upright bar builds lying down and turns its models back: its rate arrows lie across the bar
// (as wide as the font is high), stacked along it from beside the centre toward the end they
// point to, above the centre for a rising rate and below it for a falling one.
TEST_F(UiCtlProgressTest, AnUprightBarTurnsItsRateArrowsAlongTheBar) {
    const float font = FrameGetFontHeight(m_parent);
    ASSERT_GT(font, 0);
    const GrRect frame = {0, 0, 2 * font, 300};
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 2 * font, 300}, 5, 10);
    for (const int32_t rate : {2, -3}) {
        SCOPED_TRACE(rate);
        SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, uint32_t(rate));
        Tick();
        const std::vector<Drawn> arrows = Layer(bar, 8);
        ASSERT_EQ(size_t(std::abs(rate)), arrows.size());
        const float middle = (frame.y0 + frame.y1) / 2;
        for (const Drawn& d : arrows) {
            EXPECT_NEAR(font, d.rect.x1 - d.rect.x0, 0.01f);
            EXPECT_NEAR(font * 10 / 16, d.rect.y1 - d.rect.y0, 0.01f);
            EXPECT_GT(d.rect.x0, frame.x0 - 0.01f);
            EXPECT_LT(d.rect.x1, frame.x1 + 0.01f);
            if (rate > 0)
                EXPECT_GT(d.rect.y0, middle);
            else
                EXPECT_LT(d.rect.y1, middle);
        }
    }
}

TEST_F(UiCtlProgressTest, ASkinChangeFadesThePreviousFillOutOverTwoTenths) {
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 200, 24}, 50, 100);
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Tick();
    EXPECT_TRUE(Layer(bar, 5).empty());  // from none: no fade
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Tick();
    std::vector<Drawn> fading = Layer(bar, 5);
    ASSERT_EQ(1u, fading.size());
    EXPECT_EQ(0xFFu, fading[0].tint >> 24);
    Update(0.1f);
    fading = Layer(bar, 5);
    ASSERT_EQ(1u, fading.size());
    EXPECT_EQ(127u, fading[0].tint >> 24);  // (1 - ease(0.1, 0.2)) x 255
    Update(0.1f);
    EXPECT_TRUE(Layer(bar, 5).empty());
    // The faint style: no fade, every model at alpha 60.
    const HFrame faint =
        Bar(UiCtlProgressStatProc, {0, 40, 200, 64}, 50, 100, UI_CTL_PROGRESS_STAT_STYLE_FAINT);
    SendValue(faint, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    SendValue(faint, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Tick();
    EXPECT_TRUE(Layer(faint, 5).empty());
    ASSERT_EQ(1u, Layer(faint, 4).size());
    EXPECT_EQ(60u, Layer(faint, 4)[0].tint >> 24);
}

TEST_F(UiCtlProgressTest, ActionBarsCrossFadeExceptFromTheEmptySkin) {
    const HFrame bar = Bar(UiCtlProgressActionProc, {0, 0, 200, 24}, 50, 100);
    SendValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 1);
    Tick();
    EXPECT_TRUE(Layer(bar, 5).empty());
    ASSERT_EQ(1u, Layer(bar, 4).size());
    SendValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2);
    Tick();
    ASSERT_EQ(1u, Layer(bar, 5).size());
    Update(0.15f);
    EXPECT_EQ(128u, Layer(bar, 5)[0].tint >> 24);
    // The frame's opacity scales every alpha.
    float opacity = 0.5f;
    Send(bar, FRAME_MSG_OPACITY, &opacity);
    EXPECT_EQ(128u, Layer(bar, 4)[0].tint >> 24);
    EXPECT_EQ(64u, Layer(bar, 5)[0].tint >> 24);
    Update(0.15f);
    EXPECT_TRUE(Layer(bar, 5).empty());
    // A pulse rises over 0.2 s and falls over a second.
    EXPECT_FLOAT_EQ(0, UiCtlProgressPulseStrength(0));
    EXPECT_FLOAT_EQ(1, UiCtlProgressPulseStrength(0.2f));
    EXPECT_FLOAT_EQ(0.5f, UiCtlProgressPulseStrength(0.7f));
    EXPECT_LT(UiCtlProgressPulseStrength(1.2f), 0);
    SendValue(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE_1, 0);
    Tick();
    ASSERT_EQ(1u, Layer(bar, 9).size());
    Update(0.2f);
    EXPECT_EQ(128u, Layer(bar, 9)[0].tint >> 24);
    Update(1.0f);
    EXPECT_TRUE(Layer(bar, 9).empty());
}

TEST_F(UiCtlProgressTest, TheSameFillColourAgainRestartsTheFadeFromTheColourShown) {
    const HFrame bar = Bar(UiCtlProgressColorProc, {0, 0, 200, 24}, 50, 100);
    GrColor red = 0xFFFF0000;
    Send(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL, &red);
    Tick();
    ASSERT_EQ(1u, Layer(bar, 4).size());
    EXPECT_EQ(0xFFFFFFFFu, Layer(bar, 4)[0].tint);
    Update(0.25f);
    const GrColor half = UiCtlProgressLerpColor(0.25f, 0xFFFFFFFF, red);
    EXPECT_EQ(half, Layer(bar, 4)[0].tint);
    Send(bar, UI_CTL_PROGRESS_COLOR_MSG_SET_FILL, &red);
    EXPECT_EQ(half, Layer(bar, 4)[0].tint);
    Update(0.25f);
    EXPECT_EQ(UiCtlProgressLerpColor(0.25f, half, red), Layer(bar, 4)[0].tint);
    Update(0.25f);
    EXPECT_EQ(red, Layer(bar, 4)[0].tint);
}

TEST_F(UiCtlProgressTest, AThinBarFlashesWhiteAndDecaysWithinAboutASecond) {
    const HFrame bar = Bar(UiCtlProgressThinProc, {0, 0, 101.2f, 6}, 50, 100);
    std::vector<Drawn> back = Layer(bar, 0);
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(std::round(back[0].rect.x1), back[0].rect.x1);  // whole units
    EXPECT_EQ(0xFF000000u, back[0].tint);
    SendValue(bar, UI_CTL_PROGRESS_THIN_MSG_SET_COLOR, 0xFF204080);
    EXPECT_EQ(0xFF204080u, Layer(bar, 1)[0].tint);
    Send(bar, UI_CTL_PROGRESS_THIN_MSG_FLASH);
    EXPECT_EQ(0xFFFFFFFFu, Layer(bar, 1)[0].tint);
    for (int i = 0; i < 60; ++i)
        Update(1.0f / 60);
    const GrColor after = Layer(bar, 1)[0].tint;
    EXPECT_LE((after >> 16) & 0xFF, 0x20 + 25u) << std::hex << after;
    // A maximum of 0 draws an empty foreground, no infinite one.
    SendValue(bar, 90, 0);
    Tick();
    const std::vector<Drawn> fore = Layer(bar, 1);
    ASSERT_EQ(1u, fore.size());
    EXPECT_LT(fore[0].rect.x1 - fore[0].rect.x0, 0.01f);
}

// A team's fill is the team art recoloured by the team's colour record (colour id 7 for team 0).
TEST_F(UiCtlProgressTest, TeamFillsAreTheTeamArtInTheTeamsColour) {
    const HFrame bar = Bar(UiCtlProgressStatProc, {0, 0, 200, 24}, 100, 100);
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, UI_CTL_PROGRESS_STAT_SKIN_TEAM);
    for (uint32_t team : {3u, 0u}) {
        SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_TEAM, team);
        Tick();
        const ConstColor* record = ConstColorGetInfo(team ? team : 7);
        ASSERT_TRUE(record);
        ImgAdjMatrix matrix;
        ImgAdjIdentity(&matrix);
        ImgAdjBrightnessContrast(record->f0, record->f1, &matrix);
        ImgAdjHueSaturationValue(record->f2, record->f3, record->f4, &matrix);
        uint32_t pixel = Cell(205435);
        uint8_t* level = reinterpret_cast<uint8_t*>(&pixel);
        ImgAdjust(&level, GR_FORMAT_ARGB_8888, {1, 1}, 1, &matrix);
        const std::vector<Drawn> fill = Layer(bar, 4);
        ASSERT_EQ(1u, fill.size());
        EXPECT_TRUE(UiTesting::Near(pixel, fill[0].texel))
            << team << ": " << std::hex << fill[0].texel << " not " << pixel;
    }
    // Any other skin with a team colour has no fill source: the placeholder.
    SendValue(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Tick();
    ASSERT_EQ(1u, Layer(bar, 4).size());
    EXPECT_EQ(0xFFFF00FFu, Layer(bar, 4)[0].texel);
}

}  // namespace
