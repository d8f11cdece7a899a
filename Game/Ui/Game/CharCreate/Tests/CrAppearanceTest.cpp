// The appearance pickers' rules as tables: the grid's size and places, the direction keys with
// their wrap, the portrait word, the group's layout, fades that start where the last one stands,
// and the cap at sixteen portraits when the data offers more.
#include "Game/Ui/Game/CharCreate/CrAppearance.h"

#include "Game/Char/CharCli.h"

#include <gtest/gtest.h>

namespace crappearancetest {

TEST(CrAppearanceTest, TheGridMeasuresAndPlacesFourToARowFromTheBottom) {
    struct Row {
        uint32_t count;
        float height;
    };
    for (const Row& row : {Row{1, 100}, Row{4, 100}, Row{5, 173}, Row{16, 319}}) {
        const Vec2 size = CrAppearancePickMeasure(row.count);
        EXPECT_EQ(308.0f, size.x);
        EXPECT_EQ(row.height, size.y) << row.count;
    }
    const float h = CrAppearancePickMeasure(6).y;  // 173
    const Vec2 first = CrAppearanceTilePosition(0, h), fifth = CrAppearanceTilePosition(4, h),
               last = CrAppearanceTilePosition(7, h);
    EXPECT_EQ(8.0f, first.x);
    EXPECT_EQ(173.0f - 73 - 23, first.y);
    EXPECT_EQ(8.0f, fifth.x);
    EXPECT_EQ(173.0f - 146 - 23, fifth.y);
    EXPECT_EQ(3 * 73.0f + 8, last.x);
    const Vec2 selection = CrAppearanceSelectionPosition(4, h);
    EXPECT_FLOAT_EQ(fifth.x - 8.1f, selection.x);
    EXPECT_FLOAT_EQ(fifth.y - 7.1f, selection.y);
}

TEST(CrAppearanceTest, DirectionKeysWrapThroughTheGrid) {
    struct Row {
        uint32_t count, key, from, to;
    };
    const Row rows[] = {
        // five choices: a full row and one more
        {5, CR_KEY_UP, 0, 4},
        {5, CR_KEY_UP, 1, 1},
        {5, CR_KEY_UP, 4, 0},
        {5, CR_KEY_LEFT, 0, 4},
        {5, CR_KEY_RIGHT, 4, 0},
        {5, CR_KEY_DOWN, 4, 0},
        {5, CR_KEY_DOWN, 0, 4},
        {5, CR_KEY_DOWN, 2, 2},
        // six: the short last row takes columns 0 and 1
        {6, CR_KEY_DOWN, 1, 5},
        {6, CR_KEY_DOWN, 3, 3},
        {6, CR_KEY_UP, 5, 1},
        {6, CR_KEY_LEFT, 3, 2},
        // sixteen: four full rows
        {16, CR_KEY_UP, 13, 1},
        {16, CR_KEY_DOWN, 2, 14},
        {16, CR_KEY_RIGHT, 15, 0},
        {16, CR_KEY_LEFT, 0, 15},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.to, CrAppearancePickKey(row.key, row.from, row.count))
            << row.count << " key " << row.key << " from " << row.from;
    EXPECT_ASSERT(CrAppearancePickKey(CR_KEY_RIGHT, 0, 0), "newValue >= 0 && newValue < (signed)valueCount");
}

TEST(CrAppearanceTest, PortraitsShowOneChoiceAtHeightMinusOne) {
    const uint32_t word =
        CharCliAppearanceSet(CHAR_APPEARANCE_FACE, 3) | CharCliAppearanceSet(CHAR_APPEARANCE_HAIR_COLOR, 9) |
        CharCliAppearanceSet(CHAR_APPEARANCE_PROFESSION, 2) | CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 5);
    const uint32_t portrait = CrAppearancePortraitWord(word, CHAR_APPEARANCE_FACE, 7);
    EXPECT_EQ(7u, CharCliAppearanceGet(CHAR_APPEARANCE_FACE, portrait)) << "campaign 0 stores the index";
    EXPECT_EQ(0xFu, CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, portrait));
    EXPECT_EQ(9u, CharCliAppearanceGet(CHAR_APPEARANCE_HAIR_COLOR, portrait));
    EXPECT_EQ(2u, CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, portrait));
}

TEST(CrAppearanceTest, TheGroupPutsPickersInTheBottomCornersWithTheirPartnersAbove) {
    const Vec2 sizes[CR_PICKERS] = {{308, 173}, {308, 100}, {308, 246}, {308, 319}};
    Vec2 at[CR_PICKERS];
    CrAppearanceGroupLayout(Vec2{1280, 1024}, sizes, at);
    EXPECT_EQ(20.0f, at[0].x);
    EXPECT_EQ(1024.0f - 173 - 36, at[0].y);
    EXPECT_EQ(at[0].y - 100 - 40, at[1].y);
    EXPECT_EQ(1280.0f - 308 - 20, at[2].x);
    EXPECT_EQ(at[2].x, at[3].x);
    EXPECT_EQ(1024.0f - 246 - 36, at[2].y);
    EXPECT_EQ(at[2].y - 319 - 40, at[3].y);
    // A group too short for the gap: the skin colours keep inside it, 19 units under the face
    // (620 - 246 - 36 = 338 for the face, 338 - 319 = 19 left), while the hair colours, which have
    // room, keep their gap.
    CrAppearanceGroupLayout(Vec2{1024, 620}, sizes, at);
    EXPECT_EQ(620.0f - 173 - 36 - 100 - 40, at[1].y);
    EXPECT_EQ(0.0f, at[3].y);
    EXPECT_EQ(u"SkinColor", std::u16string(CrAppearancePickRow(3).name));
    EXPECT_EQ(3u, CrAppearancePickRow(3).preset);
}

TEST(CrAppearanceTest, ANewFadeStartsWhereTheOldOneStands) {
    CrFade fade;
    fade.Start(0, 1, 0.5f);
    EXPECT_EQ(0.0f, fade.Opacity());
    EXPECT_TRUE(fade.Step(0.2f));
    EXPECT_FLOAT_EQ(0.4f, fade.Opacity());
    fade.Start(1, 0, 0.5f);  // fading out from 0.4, not from 1
    EXPECT_FLOAT_EQ(0.4f, fade.Opacity());
    EXPECT_TRUE(fade.Step(0.1f));
    EXPECT_FLOAT_EQ(0.2f, fade.Opacity());
    EXPECT_FALSE(fade.Step(1.0f));
    EXPECT_EQ(0.0f, fade.Opacity());
}

}  // namespace crappearancetest
