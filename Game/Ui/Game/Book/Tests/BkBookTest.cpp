// The book reader's rules in tables: the page turner's spring and flips, the grab and release of a
// page, the fold of the turning sheet, the contents halves, the grid's slots, the art and icons,
// the credits' entries and the feat tooltip's width.
#include "Game/Ui/Game/Book/BkInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bkbooktest {

// File ids in the order they were played. The sound proc is a plain function with nowhere to carry
// a list, so it records here, and table tests clear the list before each row.
std::vector<uint32_t> s_bkBookSounds;

void BkBookRecordSound(uint32_t fileId) {
    s_bkBookSounds.push_back(fileId);
}

// Turner tests share the recording sound proc. It is installed before each test and removed
// afterwards, so sounds from tests without this fixture do not land in the list.
class BkTurnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_bkBookSounds.clear();
        BkSetSoundProcs(BkBookRecordSound, nullptr);
    }
    void TearDown() override { BkSetSoundProcs(nullptr, nullptr); }
    // Steps until the turner rests, counting the flips (bounded).
    uint32_t Settle(BkPageTurner* t) {
        uint32_t flips = 0;
        // Rest needs both the page and the spring to arrive. The position is compared exactly, so
        // it must land on its target, not just come near. The bound of 10000 steps, about 167 s of
        // turner time, ends the loop if that does not happen.
        for (uint32_t i = 0; i < 10000 && (t->pageFront != t->pageTarget || t->position != t->target); ++i) {
            const int32_t before = t->pageFront;
            BkTurnerStep(t, 1.0f / 60);
            // Counts steps that changed the front page, so two pages passed in one step would
            // count once; the short 1/60 s step keeps flips apart.
            flips += t->pageFront != before;
        }
        return flips;
    }
};

TEST(BkSpringTest, StepsMatchAnIndependentDoubleEvaluation) {
    const struct {
        float x, timeConstant, position, velocity, target;
    } cases[] = {{1.0f / 60, 0.1f, 512, 0, 0},
                 {1.0f / 30, 0.15f, 100, -50, 400},
                 {0.5f, 1.0f, 1, 0, 0},
                 {0, 0.1f, 300, 10, 0},
                 {0.25f, 0.1f, 0.5f, 3, 0}};
    for (const auto& c : cases) {
        const double d = 2.0 / c.timeConstant, e = d * c.x;
        // The divisor is the series of exp(e) up to the cubic term, so k approximates exp(-e). For
        // x 0.5 and time constant 1: d = 2, e = 1, k = 1 / 2.6667 = 0.375. From position 1 at rest
        // towards 0, f = 1, which gives position 0.75 and velocity -0.75.
        const double k = 1.0 / (1.0 + e + e * e * (0.5 + e / 6.0));
        const double diff = double(c.position) - c.target;
        const double f = c.x * (c.velocity + d * diff);
        const double position = c.target + k * (diff + f);
        const double velocity = k * (c.velocity - d * f);
        EXPECT_NEAR(k, BkSpringFactor(c.x, c.timeConstant), 1e-6) << c.x;
        float p = c.position, v = c.velocity;
        BkSpringStep(&p, &v, c.target, c.x, c.timeConstant, false);
        // The tolerance grows with the value because the stepped floats carry a relative error,
        // but it does not shrink below 0.001 for results near zero.
        EXPECT_NEAR(position, p, 1e-3 * std::max(1.0, std::fabs(position))) << c.x;
        EXPECT_NEAR(velocity, v, 1e-3 * std::max(1.0, std::fabs(velocity))) << c.x;
        // Snapping puts a position within a unit of the target on it.
        p = c.position, v = c.velocity;
        BkSpringStep(&p, &v, c.target, c.x, c.timeConstant, true);
        // The third and fifth rows end within a unit of 0, at 0.75 and about 0.095, so there the
        // snapped position must equal the target exactly.
        EXPECT_EQ(std::fabs(position - c.target) < 1 ? c.target : p, p);
    }
}

TEST_F(BkTurnerTest, OpeningJumpsToTheContentsWithoutSound) {
    BkPageTurner t;
    t.pageCount = 5;
    BkTurnerJump(&t, 0);
    EXPECT_EQ(0, t.pageFront);
    // -1 means no page is being turned to, which is also what a finished turn leaves behind.
    EXPECT_EQ(-1, t.nextPage);
    EXPECT_EQ(BK_DIR_JUMP, t.direction);
    EXPECT_EQ(0u, Settle(&t));
    EXPECT_TRUE(s_bkBookSounds.empty());
}

// A long turn skips to three pages short of its goal and flips the rest: 1 to 9 jumps to 9 - 3 =
// 6, and 9 to 1 jumps to 1 + 3 = 4. It plays one sound for the whole run, while the two-page turns
// sound once per flip.
TEST_F(BkTurnerTest, LongTurnsJumpAndAnimateTheLastThreeFlips) {
    const struct {
        int32_t from, to;
        int32_t jumpedTo;
        uint32_t flips;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {1, 9, 6, 3, {BK_SOUND_FLIP_MANY}},
        {3, 5, 3, 2, {BK_SOUND_FLIP, BK_SOUND_FLIP}},  // again at the second flip
        {9, 1, 4, 3, {BK_SOUND_FLIP_MANY}},
        {2, 0, 2, 2, {BK_SOUND_FLIP, BK_SOUND_FLIP}},
        {4, 5, 4, 1, {BK_SOUND_FLIP}},
        {4, 4, 4, 0, {}},  // nothing to turn
    };
    for (const auto& c : cases) {
        s_bkBookSounds.clear();
        BkPageTurner t;
        t.pageCount = 12;
        BkTurnerJump(&t, c.from);
        BkTurnerTurnTo(&t, c.to);
        // Checked before any step, because the jump happens inside the call that starts the turn
        // and not during the animation.
        EXPECT_EQ(c.jumpedTo, t.pageFront) << c.from << " to " << c.to;
        EXPECT_EQ(c.flips, Settle(&t)) << c.from << " to " << c.to;
        EXPECT_EQ(c.to, t.pageFront);
        EXPECT_EQ(-1, t.nextPage);
        EXPECT_EQ(c.sounds, s_bkBookSounds) << c.from << " to " << c.to;
    }
}

// With a page 512 wide, the drag limits are 0.65 x 512 = 332.8 going forward and 0.35 x 512 =
// 179.2 going back. So 340 falls back and 330 turns, 170 falls back and 190 turns. A click on a
// corner turns without reaching the limit, but only if it is released on that same corner.
TEST_F(BkTurnerTest, GrabsAndReleasesOfPageElements) {
    const struct {
        int32_t front;
        float grabX, grabY;
        bool grabbed;
        float releaseX, releaseY;
        uint32_t heldMs;
        int32_t target;
        uint32_t sound;
    } cases[] = {
        {1, 480, 30, true, 480, 30, 100, 2, BK_SOUND_FLIP},         // a click on a corner turns
        {1, 480, 30, true, 480, 30, 1500, 2, BK_SOUND_FLIP_SLOW},   // a slow one sounds slow
        {1, 400, 200, true, 340, 200, 100, 1, BK_SOUND_FLIP_SLOW},  // a body drag back at 340
        {1, 400, 200, true, 330, 200, 100, 2, BK_SOUND_FLIP},       // past 65 % it turns
        {2, 30, 30, true, 30, 30, 100, 1, BK_SOUND_FLIP},           // backward corner
        {2, 100, 200, true, 170, 200, 100, 2, BK_SOUND_FLIP_SLOW},  // backward drag too short
        {2, 100, 200, true, 190, 200, 100, 1, BK_SOUND_FLIP},       // past 35 % it turns back
        {4, 480, 30, false, 0, 0, 0, 4, 0},                         // none forward on the last
        {0, 30, 30, false, 0, 0, 0, 0, 0},                          // none backward on the first
        {1, 480, 30, true, 480, 420, 100, 1, BK_SOUND_FLIP_SLOW},   // released on another corner
    };
    for (const auto& c : cases) {
        s_bkBookSounds.clear();
        BkPageTurner t;
        t.pageCount = 5;
        BkTurnerJump(&t, c.front);
        // Grab and release take clock times, so the start at 1000 makes the hold the difference of
        // the two, exactly heldMs.
        BkTurnerGrab(&t, c.grabX, c.grabY, 1000);
        EXPECT_EQ(c.grabbed, t.state != BK_TURN_STATE_IDLE) << c.grabX << "," << c.grabY;
        // A refused grab leaves nothing to release, so the zeros in the release columns of those
        // rows are not used.
        if (!c.grabbed)
            continue;
        BkTurnerRelease(&t, c.releaseX, c.releaseY, 1000 + c.heldMs);
        // The release itself decides where the page goes; the front page follows once the spring
        // has settled. A page that falls back has its old front as the target.
        EXPECT_EQ(c.target, t.pageTarget) << c.grabX << " released at " << c.releaseX;
        // One sound per release, even when the page falls back. The assert also guards the index
        // below.
        ASSERT_EQ(1u, s_bkBookSounds.size());
        EXPECT_EQ(c.sound, s_bkBookSounds[0]);
        Settle(&t);
        EXPECT_EQ(c.target, t.pageFront);
    }
}

TEST_F(BkTurnerTest, AGrabWaitsForThePendingTurn) {
    BkPageTurner t;
    t.pageCount = 5;
    BkTurnerJump(&t, 1);
    BkTurnerAnimate(&t, 2);
    // The turn to page 2 is still pending, so this grab must be refused and leave the state idle;
    // otherwise the hold would block the flip.
    BkTurnerGrab(&t, 480, 30, 0);
    EXPECT_EQ(BK_TURN_STATE_IDLE, t.state);
    // Flips complete only at rest in the idle state: a held page never flips.
    BkTurnerStep(&t, 10);
    EXPECT_EQ(2, t.pageFront);
    BkTurnerGrab(&t, 480, 30, 0);
    // Puts the spring at rest by hand, so that the held state is the one thing left that can keep
    // the page from flipping.
    t.target = t.position;
    BkTurnerStep(&t, 10);
    EXPECT_EQ(2, t.pageFront) << "a grabbed page stays until released";
}

// P is the position and h the width of the visible strip. The right page's offset is h - 256, for
// example 106 - 256 = -150. The opacities fit (h - 10) / 32 held between 0 and 1: h 31 gives 21 /
// 32 = 0.65625 and h 35 gives 25 / 32 = 0.78125. Shadows reach 128 to each side of the fold but
// are cut at the edge of the sheet, as at 70 going back.
TEST(BkFoldTest, FoldPlacesPagesAndShadows) {
    const struct {
        float position;
        bool behind;
        uint32_t direction;
        BkFold fold;
    } cases[] = {
        {300, true, BK_DIR_FORWARD, {true, 0.5f, 256, 256, 0, false, 0, 1, 0, 0, 0, 0}},
        {300, false, BK_DIR_JUMP, {false, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0}},
        // forward: h = (512 - P) / 2 = 106, fold at 406
        {300, false, BK_DIR_FORWARD, {true, 300.5f, 406, 106, -150, true, 1, 1, 300.5f, 406, 405.5f, 512}},
        // backward: h = P / 2 = 150, fold at 150, shadows 128 wide
        {300, false, BK_DIR_BACKWARD, {true, 0.5f, 150, 150, -106, true, 0, 1, 22.5f, 150, 149.5f, 278}},
        // nearly shut: pages and shadows hidden at h 8
        {496, false, BK_DIR_FORWARD, {false, 496.5f, 504, 8, -248, false, 1, 0, 496.5f, 504, 503.5f, 512}},
        // fading near the edges
        {450,
         false,
         BK_DIR_FORWARD,
         {true, 450.5f, 481, 31, -225, true, 1, 0.65625f, 450.5f, 481, 480.5f, 512}},
        {70, false, BK_DIR_BACKWARD, {true, 0.5f, 35, 35, -221, true, 0, 0.78125f, 0.5f, 35, 34.5f, 70}},
    };
    for (const auto& c : cases) {
        const BkFold f = BkFoldLayout(c.position, c.behind, c.direction);
        const BkFold& e = c.fold;
        SCOPED_TRACE(testing::Message() << c.position << " " << c.behind << " " << c.direction);
        EXPECT_EQ(e.pagesShown, f.pagesShown);
        EXPECT_EQ(e.shadowsShown, f.shadowsShown);
        // Without a turn the layout has no meaning, so just the two shown flags are checked. The
        // nearly shut row is hidden as well, but its geometry still has to be right.
        if (!e.pagesShown && c.direction == BK_DIR_JUMP)
            continue;
        EXPECT_FLOAT_EQ(e.leftX, f.leftX);
        EXPECT_FLOAT_EQ(e.rightX, f.rightX);
        EXPECT_FLOAT_EQ(e.width, f.width);
        EXPECT_FLOAT_EQ(e.rightOffset, f.rightOffset);
        // The pages behind cast no shadow, so their mirror, opacity and shadow values are left
        // unchecked.
        if (c.behind)
            continue;
        EXPECT_EQ(e.mirror, f.mirror);
        EXPECT_FLOAT_EQ(e.opacity, f.opacity);
        EXPECT_FLOAT_EQ(e.shadow1X0, f.shadow1X0);
        EXPECT_FLOAT_EQ(e.shadow1X1, f.shadow1X1);
        EXPECT_FLOAT_EQ(e.shadow2X0, f.shadow2X0);
        EXPECT_FLOAT_EQ(e.shadow2X1, f.shadow2X1);
    }
}

// Ranges run from min up to but not including max, and page 0, the contents itself, is not listed.
// The left half takes up to nine pages and the right half the rest, so equal bounds mean an empty
// half. A count of 0 pulls both bounds down to 0 instead of starting at 1.
TEST(BkLayoutRulesTest, ContentsHalvesGridSlotsAndElements) {
    const struct {
        uint32_t pageCount;
        BkTocRange left, right;
    } halves[] = {
        {10, {1, 10, 0}, {10, 10, 1}},  // 9 pages: the cover on the right
        {19, {1, 10, 0}, {10, 19, 1}},  // 18 pages: 10 to 18 on the right
        {5, {1, 5, 0}, {5, 5, 1}},     {1, {1, 1, 0}, {1, 1, 1}}, {0, {0, 0, 0}, {0, 0, 1}},
    };
    for (const auto& h : halves) {
        BkTocRange left, right;
        BkTocHalves(h.pageCount, &left, &right);
        EXPECT_EQ(h.left.min, left.min);
        EXPECT_EQ(h.left.max, left.max);
        EXPECT_EQ(h.right.min, right.min);
        EXPECT_EQ(h.right.max, right.max);
        EXPECT_EQ(1u, right.side);
    }
    // 7 pages: rows of 3, 3 and 1 from the top.
    const Vec2 cell = {64, 64};
    // The count of 8 includes the contents page, which gets no cell. Seven cells in three columns
    // need three rows, so both sides are 3 x 64 = 192.
    const float height = BkGridMeasure(8, cell).y;
    EXPECT_EQ(192, BkGridMeasure(8, cell).x);
    EXPECT_EQ(192, height);
    // Slots fill left to right from the top, but y grows upwards: slot 4 is column 1 of row 1, at
    // x = 64 and y = 192 - 2 x 64 = 64.
    const float rows[7][2] = {{0, 128}, {64, 128}, {128, 128}, {0, 64}, {64, 64}, {128, 64}, {0, 0}};
    for (uint32_t k = 0; k < 7; ++k) {
        const Vec2 pos = BkGridSlotPos(k, cell, height);
        EXPECT_EQ(rows[k][0], pos.x) << k;
        EXPECT_EQ(rows[k][1], pos.y) << k;
    }
    // Corners are 0 to 3 and the two page bodies 4 and 5, with even numbers on the left and odd on
    // the right. A point off the pages gives the element count, which is no valid index.
    const struct {
        float x, y;
        uint32_t element;
    } elements[] = {{10, 10, 0},
                    {500, 10, 1},
                    {10, 440, 2},
                    {500, 440, 3},
                    {100, 200, 4},
                    {300, 200, 5},
                    {600, 200, BK_PAGE_ELEMENTS},
                    {-1, 10, BK_PAGE_ELEMENTS}};
    for (const auto& e : elements)
        EXPECT_EQ(e.element, BkPageElementAt(e.x, e.y)) << e.x << "," << e.y;
}

TEST(BkLayoutRulesTest, PaperInsetsIconsPicturesAndButtons) {
    EXPECT_EQ(BK_ART_PAPER_MODEL, BkPaperEntry(1, 0, 0));
    EXPECT_EQ(BK_ART_PAPER_RIGHT, BkPaperEntry(0, 1, 0));
    EXPECT_EQ(BK_ART_PAPER_LEFT_1, BkPaperEntry(0, 0, 1));
    EXPECT_EQ(BK_ART_PAPER_LEFT_0, BkPaperEntry(0, 0, 0));
    // The wide 20 inset lies on the outer edge, so left and right pages mirror each other in x.
    // Type 2 shares the insets of type 0, while type 1 has its own.
    const struct {
        uint32_t type, side;
        Rect insets;
    } insets[] = {
        {1, 0, {8, 12, 16, 24}}, {0, 1, {8, 20, 20, 24}}, {0, 0, {20, 12, 8, 24}}, {2, 1, {8, 20, 20, 24}}};
    for (const auto& i : insets) {
        const Rect r = BkPageInsets(i.type, i.side);
        EXPECT_EQ(i.insets.x0, r.x0);
        EXPECT_EQ(i.insets.y0, r.y0);
        EXPECT_EQ(i.insets.x1, r.x1);
        EXPECT_EQ(i.insets.y1, r.y1);
    }
    // Image = state + 3 x kind; state 3 follows the button; kind 5 is past the list.
    EXPECT_EQ(9u, BkTocIconImage(0, 3, true, false, false));
    // State 3 takes the button's image as its state: 2 + 3 x 4 = 14 with the first flag set. The
    // third flag alone gives 1 + 12 = 13, and no flag gives 12.
    EXPECT_EQ(14u, BkTocIconImage(3, 4, true, false, false));
    EXPECT_EQ(13u, BkTocIconImage(3, 4, false, false, true));
    EXPECT_EQ(12u, BkTocIconImage(3, 4, false, false, false));
    EXPECT_EQ(8u, BkTocIconImage(3, 2, false, true, false));
    // Five kinds of three states fill images 0 to 14, so any larger number selects no picture.
    EXPECT_GT(BkTocIconImage(3, BK_ICON_KIND_NONE, false, false, false), 14u);
    // The first two flags each outrank the third, so image 2 wins even when the third is set too.
    EXPECT_EQ(2u, BkButtonImage(true, false, true));
    EXPECT_EQ(2u, BkButtonImage(false, true, false));
    EXPECT_EQ(1u, BkButtonImage(false, false, true));
    EXPECT_EQ(0u, BkButtonImage(false, false, false));
    Vec2 size, scale;
    EXPECT_TRUE(BkPictureSize(1, &size, &scale));
    EXPECT_EQ(240, size.x);
    EXPECT_EQ(330, size.y);
    // The scale is the picture's share of a 256 x 512 area: 240 / 256 = 0.9375 and 330 / 512 =
    // 0.64453125.
    EXPECT_EQ(0.9375f, scale.x);
    EXPECT_EQ(0.64453125f, scale.y);
    EXPECT_TRUE(BkPictureSize(0, &size, &scale));
    EXPECT_EQ(64, size.x);
    EXPECT_FALSE(BkPictureSize(2, &size, &scale));
    // The size still held 64 from the call before, so 0 shows that a type without a picture clears
    // it.
    EXPECT_EQ(0, size.x);
    // Eleven art entries by type mask; type 2 loads none.
    uint32_t perType[4] = {};
    for (uint32_t i = 0; i < BK_ART_FILES; ++i)
        for (uint32_t type = 0; type < 4; ++type)
            perType[type] += (BkArtGetEntry(i).typeMask >> type) & 1;
    // The four counts add up to 12 over eleven entries, so at least one entry is loaded for more
    // than one type.
    EXPECT_EQ(7u, perType[0]);
    EXPECT_EQ(4u, perType[1]);
    EXPECT_EQ(0u, perType[2]);
    EXPECT_EQ(1u, perType[3]);
}

TEST(BkPanelTest, AClosedPanelReopensOnlyWhenTheMaskAgrees) {
    BkPanel panel;
    panel.target = 0;
    panel.open = 0;
    uint32_t steps = 0;
    // Taking a page out: the panel stays shut while the server still reports the page.
    while (steps < 600 && !BkPanelStep(&panel, 1.0f / 60, false, true))
        ++steps;
    // All 600 steps, ten seconds of panel time, must pass without a reopening; a step that
    // returned true would have ended the loop early.
    EXPECT_EQ(600u, steps);
    EXPECT_LT(panel.position, 0.1f);
    EXPECT_TRUE(BkPanelStep(&panel, 1.0f / 60, false, false));
    EXPECT_EQ(1u, panel.open);
    // The position had sunk below 0.1, so reopening sets it to exactly 0.1 and lets it rise from
    // there towards 1.
    EXPECT_EQ(0.1f, panel.position);
    EXPECT_EQ(1, panel.target);
}

// Each semicolon separates two entries, so n of them give n + 1 entries, empty ones included.
// Empty text is therefore one empty entry, whereas null text gives none.
TEST(CreditsRulesTest, EntriesSplitAtSemicolons) {
    const struct {
        const char16_t* text;
        std::vector<std::u16string> entries;
    } cases[] = {
        {u"a;b;c", {u"a", u"b", u"c"}}, {u"one", {u"one"}},   {u"", {u""}},
        {u"a;;b", {u"a", u"", u"b"}},   {u"a;", {u"a", u""}},
    };
    for (const auto& c : cases) {
        TArray<TArray<char16_t>> entries;
        CreditsSplit(c.text, &entries);
        // Stops on a wrong count before the loop indexes the expected list. The loop then reads
        // each entry up to its terminator, so the split must end every entry with one.
        ASSERT_EQ(c.entries.size(), entries.Count());
        for (uint32_t i = 0; i < entries.Count(); ++i)
            EXPECT_EQ(c.entries[i], std::u16string(entries[i].Ptr()));
    }
    TArray<TArray<char16_t>> none;
    CreditsSplit(nullptr, &none);
    EXPECT_EQ(0u, none.Count());
}

// The width is the larger text width, but at least 224, plus 68: 300 + 68 = 368 and 250 + 68 =
// 318. Texts of 224 or less all give 292.
TEST(FeatRulesTest, TooltipWidthTakesTheWidestTextPlusTheMedal) {
    EXPECT_EQ(292, FeatTipWidth(0, 0));
    EXPECT_EQ(292, FeatTipWidth(100, 224));
    EXPECT_EQ(368, FeatTipWidth(300, 120));
    EXPECT_EQ(318, FeatTipWidth(10, 250));
}

}  // namespace bkbooktest
