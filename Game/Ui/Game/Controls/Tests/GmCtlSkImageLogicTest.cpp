// The skill image's tables and the effects' arithmetic.
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The skill whose row the table tests replace with their own copy.
constexpr uint32_t kSkill = 11;

// Lends the skill table a row that the tests can edit. The table refers to m_row itself, so a test
// just writes a field and the next call for kSkill sees it.
class GmCtlSkImageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy comes first: the table's own row fills the fields a test does not set, and then
        // the copy takes its place.
        m_row = *ConstSkillGet(kSkill);
        ConstSkillSetRowForTest(kSkill, &m_row);
    }
    // The override must end before the fixture and its m_row are destroyed, or the table would be
    // left pointing at freed memory.
    void TearDown() override { ConstSkillSetRowForTest(kSkill, nullptr); }
    ConstSkill m_row{};
};

TEST_F(GmCtlSkImageTableTest, FramesAndBarColoursFollowTypeEliteAndStyle) {
    struct Case {
        uint32_t type;
        uint32_t profession;
        bool elite;
        uint32_t styles;
        uint32_t geoset;
        uint32_t cell;
        uint32_t color;
    };
    const uint32_t typed = GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME;
    // With the typed style, type and profession choose a pair of framesets and elite picks the odd
    // one: type 12 gives 6, or 7 when elite. Without the style the pair is 8 and 9 and the bar
    // colour is one fixed grey. The colour ignores elite. Type 6 shows that the profession counts
    // too: 10 gives frame 11 where 3 gives frame 3.
    const Case cases[] = {
        {8, 1, true, typed, 1, 5, 0xFFDFB13E},    {8, 1, true, 0, 9, 1, 0xFFC3C1BB},
        {8, 1, false, typed, 0, 4, 0xFFDFB13E},   {6, 10, false, typed, 10, 10, 0xFFBE9F49},
        {6, 10, true, typed, 11, 11, 0xFFBE9F49}, {6, 3, true, typed, 3, 7, 0xFFA8D438},
        {4, 3, false, typed, 4, 8, 0xFFE93DB5},   {12, 3, false, typed, 6, 2, 0xFF4E9C49},
        {12, 3, true, typed, 7, 3, 0xFF4E9C49},   {12, 3, false, 0, 8, 0, 0xFFC3C1BB},
    };
    for (const Case& c : cases) {
        m_row.type = c.type;
        m_row.profession = uint8_t(c.profession);
        // Bit 0x4 of the row's flags marks an elite skill.
        m_row.flags = c.elite ? 0x4 : 0;
        EXPECT_EQ(GmCtlSkImageGeoset(c.styles, kSkill), c.geoset) << c.type;
        EXPECT_EQ(GmCtlSkImageGeosetCell(c.geoset), c.cell) << c.type;
        EXPECT_EQ(GmCtlSkImageBarColor(c.styles, kSkill), c.color) << c.type;
    }
    // Skill 0 means no skill: it gets the untyped frame 8 even with the typed style, but a white
    // bar and not the grey one.
    EXPECT_EQ(GmCtlSkImageGeoset(typed, 0), 8u);
    EXPECT_EQ(GmCtlSkImageBarColor(typed, 0), 0xFFFFFFFFu);
    // The framesets run from 0 to 11, so 12 is the first that has no cell on the sheet.
    EXPECT_ASSERT(GmCtlSkImageGeosetCell(12), "imageIndex < (imageCounts.x * imageCounts.y)");
}

TEST(GmCtlSkImageGeosetTest, QuadsCutTheIconsEdgeAndInsetTheCell) {
    GmCtlSkImageVertex v[4];
    GmCtlSkImageGeosetVertices(1, v);  // cell 5: column 1, row 1
    // A cell is 56 texels wide on a sheet of 256, so column 1 spans 56 to 112. Both edges move in
    // by half a texel, 0.5 / 256 = 1 / 512, so that filtering does not pick up the neighbouring
    // cell. Row 1 has the same bounds.
    const float lo = 56.0f / 256 + 1.0f / 512;
    const float hi = 112.0f / 256 - 1.0f / 512;
    // V runs against y: the vertices at y 0 take the larger V and those at y 1 the smaller. The
    // icon loses a sixteenth, 0.0625, on each side, which the frame's border covers.
    const GmCtlSkImageVertex expected[4] = {
        {0, 0, 0, 0.0625f, 0.9375f, lo, hi},
        {1, 0, 0, 0.9375f, 0.9375f, hi, hi},
        {0, 1, 0, 0.0625f, 0.0625f, lo, lo},
        {1, 1, 0, 0.9375f, 0.0625f, hi, lo},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i].x);
        EXPECT_EQ(v[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(v[i].iconU, expected[i].iconU) << i;
        EXPECT_FLOAT_EQ(v[i].iconV, expected[i].iconV) << i;
        EXPECT_FLOAT_EQ(v[i].frameU, expected[i].frameU) << i;
        EXPECT_FLOAT_EQ(v[i].frameV, expected[i].frameV) << i;
    }
}

TEST_F(GmCtlSkImageTableTest, RequirementIndicatorsComeFromTheRowsCodes) {
    struct Provided {
        uint32_t code;
        uint32_t type;
        uint32_t link;
    };
    // Codes 1 to 3 decide by themselves: code 3 gives 0 even with type 6, which alone would give
    // 3. With code 0 the type decides, and 6 is the answer for nothing to show, as for type 12 or
    // the unknown code 7.
    const Provided provided[] = {{1, 4, 1}, {2, 4, 2},  {3, 6, 0},  {0, 4, 4},
                                 {0, 6, 3}, {0, 25, 5}, {0, 12, 6}, {7, 12, 6}};
    for (const Provided& c : provided) {
        m_row.selector[0] = uint8_t(c.code);
        m_row.type = c.type;
        EXPECT_EQ(GmCtlSkImageProvidedCombo(kSkill), c.link) << c.code << " " << c.type;
    }
    EXPECT_EQ(GmCtlSkImageProvidedCombo(0), 6u);

    // When several bits are set the first in the order 0x2, 0x4, 0x1, 0x8, 0x10 wins: 0x6 gives 1,
    // 0x5 gives 2 and 0x9 gives 0. An empty mask gives 6, for no indicator.
    const uint32_t required[][2] = {{0x2, 1}, {0x6, 1}, {0x4, 2},  {0x5, 2},  {0x1, 0},
                                    {0x9, 0}, {0x8, 3}, {0x18, 3}, {0x10, 4}, {0, 6}};
    for (const auto& c : required)
        EXPECT_EQ(GmCtlSkImageRequiredCombo(c[0]), c[1]) << c[0];
    // The result uses the same bits as the required masks above. The first number sets at most one
    // of the low three, and the flags 0x80 and 0x800 add 0x8 and 0x10: 3 with 0x880 gives 0x1 +
    // 0x8 + 0x10 = 0x19.
    const uint32_t met[][3] = {{3, 0, 0x1},      {1, 0, 0x2},      {2, 0, 0x4}, {0, 0x80, 0x8},
                               {0, 0x800, 0x10}, {3, 0x880, 0x19}, {4, 0, 0}};
    for (const auto& c : met)
        EXPECT_EQ(GmCtlSkImageComboMet(c[0], c[1]), c[2]) << c[0] << " " << c[1];

    // All of 0xB9 shows as one kind though it has 0x01; 0x04 alone has no strip.
    const uint32_t weapon[][2] = {{0xB9, 4}, {0xFF, 4}, {0x46, 5}, {0x01, 0}, {0x03, 0}, {0x02, 1}, {0x08, 2},
                                  {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}, {0x04, 9}, {0, 9}};
    for (const auto& c : weapon)
        EXPECT_EQ(GmCtlSkImageWeaponType(c[0]), c[1]) << c[0];
    // Several types can share a bit, as 22 and 26 do with 0x04. A type without a bit, such as 24,
    // gives 0 and so meets no requirement.
    const uint32_t bits[][2] = {{2, 0x01},  {5, 0x02},  {15, 0x10}, {22, 0x04}, {26, 0x04}, {27, 0x80},
                                {32, 0x08}, {35, 0x20}, {36, 0x40}, {24, 0},    {0, 0}};
    for (const auto& c : bits)
        EXPECT_EQ(GmCtlSkImageWeaponBit(c[0]), c[1]) << c[0];
}

TEST(GmCtlSkImageArbitrateTest, OneStateOverlayShowsAtATimeAndTheHighlightOnlyAlone) {
    // The present and shown masks have one bit for each child, at the position of its child code.
    const uint32_t veil = 1u << GM_SK_CHILD_VEIL, recharge = 1u << GM_SK_CHILD_RECHARGE,
                   glow = 1u << GM_SK_CHILD_GLOW, adrenaline = 1u << GM_SK_CHILD_ADRENALINE;
    struct Case {
        uint32_t present;
        bool highlight;
        bool failed;
        uint32_t shown;
        bool highlightShown;
    };
    // The veil hides the rest. Recharge hides the glow but lets adrenaline stay, and the glow in
    // turn hides adrenaline. The highlight needs an empty mask and no failure, so one overlay of
    // whatever kind is enough to suppress it.
    const Case cases[] = {
        {veil | recharge | glow | adrenaline, true, false, veil, false},
        {recharge | glow | adrenaline, true, false, recharge | adrenaline, false},
        {glow | adrenaline, false, false, glow, false},
        {adrenaline, true, false, adrenaline, false},
        {0, true, false, 0, true},
        {0, true, true, 0, false},
        {0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        const GmCtlSkImageShown s = GmCtlSkImageArbitrate(c.present, c.highlight, c.failed);
        EXPECT_EQ(s.shown, c.shown) << c.present;
        EXPECT_EQ(s.highlight, c.highlightShown) << c.present;
    }
}

TEST(GmSkEffectsTest, AdrenalineBlinksFasterAsItsTimerRunsOutThenHides) {
    GmSkAdrenalineTimer t{INFINITY, 0.0f, false};
    GmSkAdrenalineSetTimer(&t, 10.0f);
    // Nothing changes until 4 seconds are left.
    float left = 10.0f;
    // Steps of a sixteenth of a second are exact in binary, so left stays equal to the timer. The
    // loop ends at 4.0625, one step before blinking may begin.
    while (left > 4.0625f) {
        EXPECT_FALSE(GmSkAdrenalineStep(&t, 0.0625f));
        left -= 0.0625f;
    }
    std::vector<float> toggles;
    bool hidden = false;
    // The step returns true when the hidden state changes. The second test leaves out the last
    // step, which hides the image for good and is no blink. The bound of 200 steps, 12.5 seconds,
    // ends the loop even if the timer stops moving.
    for (int i = 0; i < 200 && t.timer > 0.0f; ++i) {
        if (GmSkAdrenalineStep(&t, 0.0625f) && t.timer > 0.0f) {
            EXPECT_NE(t.hidden, hidden);
            hidden = t.hidden;
            toggles.push_back(t.timer);
        }
    }
    // The indexing below needs several entries, so too few toggles must end the test here.
    ASSERT_GT(toggles.size(), 8u);
    EXPECT_NEAR(toggles.front(), 4.0f, 0.07f);
    EXPECT_GT(toggles[1] - toggles[2], toggles[toggles.size() - 2] - toggles.back());  // faster at the end
    EXPECT_TRUE(t.hidden);  // for good once run out
    EXPECT_FALSE(GmSkAdrenalineStep(&t, 1.0f));
    EXPECT_TRUE(t.hidden);
    // A timer of 0 or below never blinks.
    for (const float seconds : {0.0f, -3.0f}) {
        // The timer before has run out and left the image hidden, so the final check also proves
        // that setting a timer shows it again.
        GmSkAdrenalineSetTimer(&t, seconds);
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(GmSkAdrenalineStep(&t, 0.5f));
        EXPECT_FALSE(t.hidden);
    }
}

TEST(GmSkEffectsTest, AnimationsLoopSixteenImagesASecond) {
    uint32_t image = 5;
    // An image lasts 1 / 16 = 0.0625 seconds. 0.03125 + 0.03 stays just below that; another 0.01
    // passes it, and the phase restarts at 0 without carrying the excess over.
    float phase = 0.03125f;
    EXPECT_FALSE(GmSkAnimStep(&image, &phase, 0.03f));
    EXPECT_TRUE(GmSkAnimStep(&image, &phase, 0.01f));
    EXPECT_EQ(image, 6u);
    EXPECT_EQ(phase, 0.0f);
    // A second of steps comes back round to the same image, through 15 wrapping to 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(GmSkAnimStep(&image, &phase, 0.0625f));
    EXPECT_EQ(image, 6u);
}

TEST(GmSkEffectsTest, BarsAndRechargeClocksStartFromTheirTimes) {
    struct Bar {
        float remaining;
        float total;
        uint32_t value;
        float rate;
    };
    // The value is the remaining share of 10000 and the rate empties a full bar in the total time:
    // 3 of 10 seconds gives 3000 at -1000 a second. The share is cut off, not rounded, to 3333.
    // Endless time gives a full bar that stands still, and a total of 0 an empty one, so neither
    // case divides by it.
    const Bar bars[] = {{INFINITY, 10.0f, 10000, 0.0f},
                        {INFINITY, INFINITY, 10000, 0.0f},
                        {5.0f, 0.0f, 0, 0.0f},
                        {3.0f, 10.0f, 3000, -1000.0f},
                        {1.0f, 3.0f, 3333, -3333.3333f}};
    for (const Bar& b : bars) {
        // Both start at other values than the results, so that a call which leaves them unwritten
        // fails.
        uint32_t value = 1;
        float rate = 1.0f;
        GmSkBarTarget(b.remaining, b.total, 10000, &value, &rate);
        EXPECT_EQ(value, b.value) << b.remaining << "/" << b.total;
        EXPECT_FLOAT_EQ(rate, b.rate) << b.remaining << "/" << b.total;
    }
    float x, y, width;
    // The width is 85 percent and is centred, (100 - 85) / 2 = 7.5. The height offset is 4
    // percent, rounded down to whole steps of 2, which leaves 4.
    GmSkBarPlace(100.0f, 100.0f, 2.0f, &x, &y, &width);
    EXPECT_FLOAT_EQ(width, 85.0f);
    EXPECT_FLOAT_EQ(x, 7.5f);
    EXPECT_FLOAT_EQ(y, 4.0f);
    GmSkBarPlace(64.0f, 64.0f, 1.5f, &x, &y, &width);
    EXPECT_FLOAT_EQ(y, 1.5f);  // floor(2.56 / 1.5) steps of 1.5

    // Elapsed time is total less remaining, 10 - 3 = 7. More remaining than total would be
    // negative and counts as 0, and so does the endless pair, whose difference would be no number.
    EXPECT_EQ(GmSkRechargeElapsed(10.0f, 10.0f), 0.0f);
    EXPECT_EQ(GmSkRechargeElapsed(3.0f, 10.0f), 7.0f);
    EXPECT_EQ(GmSkRechargeElapsed(12.0f, 10.0f), 0.0f);
    EXPECT_EQ(GmSkRechargeElapsed(INFINITY, INFINITY), 0.0f);
}

TEST(GmSkEffectsTest, IndicatorImagesMapAndRangesAssert) {
    const uint32_t provided[] = {3, 0, 1, 2, 4, 5};
    const uint32_t required[] = {3, 0, 1, 2, 4};
    const uint32_t weapon[] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(GmSkProvidedComboImage(i), provided[i]);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(GmSkRequiredComboImage(i), required[i]);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(GmSkRequiredWeaponImage(i), weapon[i]);
    // Each function asserts on the first value past its list. For provided combos and weapons, 6
    // and 9 are the answers the tables give for nothing to show, so a caller has to sort those out
    // first.
    EXPECT_ASSERT(GmSkProvidedComboImage(6), "No valid case for switch variable '\"\"'");
    EXPECT_ASSERT(GmSkRequiredComboImage(5), "No valid case for switch variable '\"\"'");
    EXPECT_ASSERT(GmSkRequiredWeaponImage(9), "No valid case for switch variable '\"\"'");
}

TEST(GmCtlSmallTest, BadgeListsMeasureAndCloseGaps) {
    struct Case {
        uint32_t mask;
        bool compact;
        Vec2 available;
        Vec2 measured;
    };
    // The side is at most 64, and an available size of 0 sets no limit. Without compact, n badges
    // take n sides: two in a width of 64 shrink to 32 each. Compact adds a quarter side for each
    // further badge, 64 + 2 * 16 = 96 for three. An empty mask measures 0 by 64.
    const Case cases[] = {
        {0, false, {0, 0}, {0, 64}},
        {0, true, {100, 100}, {0, 64}},
        {0b111, false, {0, 0}, {192, 64}},
        {0b111, true, {0, 0}, {96, 64}},
        {0b101, false, {64, 0}, {64, 32}},
        {0b010, true, {0, 32}, {32, 32}},
        {0b011, false, {1000, 1000}, {128, 64}},
    };
    for (const Case& c : cases) {
        const Vec2 m = GmBadgeListMeasure(c.mask, c.compact, c.available);
        EXPECT_FLOAT_EQ(m.x, c.measured.x) << c.mask;
        EXPECT_FLOAT_EQ(m.y, c.measured.y) << c.mask;
        EXPECT_FALSE(std::isnan(m.x));
    }
    float x[CHAR_BADGES];
    float side = 0;
    // Positions are written without gaps, one for each set bit, and the return value says how many
    // are filled; the mask 0b101 uses x[0] and x[1].
    ASSERT_EQ(GmBadgeListLayout(0b101, false, {128, 64}, x, &side), 2u);
    EXPECT_EQ(side, 64.0f);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_EQ(x[1], 48.0f);  // badge 2 right after badge 0
    // Compact badges overlap: with a side of 32 each starts 8 after the one before, so the third
    // is at 16 and ends at exactly 48.
    ASSERT_EQ(GmBadgeListLayout(0b111, true, {48, 32}, x, &side), 3u);
    EXPECT_EQ(side, 32.0f);
    EXPECT_EQ(x[2], 16.0f);
}

TEST(GmCtlSmallTest, TheCaptureEffectFadesInHoldsAndFadesOut) {
    // The effect lasts 3 seconds and fades over 0.3 at either end: 0.15 / 0.3 = 0.5 on the way in
    // and (3 - 2.85) / 0.3 = 0.5 on the way out. Later times stay at 0.
    const float alphas[][2] = {{0.0f, 0.0f}, {0.15f, 0.5f}, {0.3f, 1.0f}, {1.5f, 1.0f},
                               {2.7f, 1.0f}, {2.85f, 0.5f}, {3.0f, 0.0f}, {4.0f, 0.0f}};
    for (const auto& a : alphas)
        EXPECT_NEAR(GmSkCaptureAlpha(a[0]), a[1], 1e-5f) << a[0];
    GmSkCaptureGroup g[3];
    // Halfway through the 3 seconds the groups have turned by different amounts, the second one
    // against the others.
    GmSkCaptureGroups(1.5f, g);
    EXPECT_FLOAT_EQ(g[0].factor, 0.875f);
    EXPECT_FLOAT_EQ(g[0].angle, 3.14159265f / 2);
    EXPECT_FLOAT_EQ(g[1].angle, -3.14159265f * 0.3f);
    EXPECT_FLOAT_EQ(g[2].factor, 1.125f);
    EXPECT_FLOAT_EQ(g[2].angle, 3.14159265f / 4);
}

TEST(GmCtlSmallTest, TheFocusEditGivesUpTheFocusUnlessItsClassKeepsIt) {
    // Columns are the key, the class flags and whether the focus is released. Keys 10, 11 and 12
    // release it unless their own bit, 0x1, 0x2 or 0x4, is set; the bit of another key changes
    // nothing, so 12 with 0x3 still releases. Key 13 does not release it.
    const uint32_t cases[][3] = {{10, 0, 1},   {11, 0, 1},   {12, 0, 1},   {13, 0, 0},  {10, 0x1, 0},
                                 {11, 0x1, 1}, {11, 0x2, 0}, {12, 0x3, 1}, {12, 0x4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GmCtlFocusEditReleases(c[0], c[1]), c[2] != 0) << c[0] << " " << c[1];
}

}  // namespace
