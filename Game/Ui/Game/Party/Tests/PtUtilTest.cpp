// The party controls' shared rules as tables: which map types have a mission entry, the category
// order and texts, the row plate styles, the hero key, the profession and assist images and the
// party-size messages.
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Checks the party controls' shared lookup rules against literal expected values, one test per
// rule or small group of rules. The tests share no state and can run in any order. Most walk a
// table and stream the failing input into the message, so a mismatch names its row. A deliberate
// change to a rule has to be made in the matching table here too.
TEST(PtUtilTest, MissionEntryFollowsTheTypeMaskUnlessTheMapForbidsIt) {
    const std::vector<uint32_t> withEntry = {0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 15};
    // Running past 31 shows that only the low five bits of the type count: 32 behaves as 0 and has
    // an entry, 34 behaves as 2 and has none.
    for (uint32_t type = 0; type < 40; ++type) {
        const bool expected = std::find(withEntry.begin(), withEntry.end(), type & 31) != withEntry.end();
        EXPECT_EQ(expected, PtUtilMissionEntryFor(type, 0)) << type;
        EXPECT_FALSE(PtUtilMissionEntryFor(type, 0x1000000)) << type;
        // Every flag except bit 24 is set, so this proves that no other flag bit suppresses the
        // entry.
        EXPECT_EQ(expected, PtUtilMissionEntryFor(type, 0xFEFFFFFF)) << type;
    }
}

TEST(PtUtilTest, CategoriesKeepTheirDisplayOrderTextsAndInverse) {
    // Position 5 and everything beyond it yield category 5, which is why the value appears twice.
    const uint32_t order[] = {1, 2, 0, 4, 3, 5, 5};
    for (uint32_t index = 0; index < 7; ++index)
        EXPECT_EQ(order[index], PtUtilCategoryAt(index)) << index;
    EXPECT_EQ(5u, PtUtilCategoryAt(0xFFFFFFFF));
    for (uint32_t index = 0; index < 5; ++index)
        EXPECT_EQ(int32_t(index), PtUtilCategoryIndex(PtUtilCategoryAt(index)));
    // Category 5 is the fallback for many positions, so it has no single index to return.
    EXPECT_EQ(-1, PtUtilCategoryIndex(5));
    const TextId texts[] = {57782, 57784, 57785, 57786, 57833, 100298};
    for (uint32_t category = 0; category < 6; ++category)
        EXPECT_EQ(texts[category], PtUtilCategoryText(category)) << category;
}

TEST(PtUtilTest, RowStylesByHostMobileAndDimming) {
    // The styles add up independently on the base 0x468000: mobile adds 0x1000, host mobile
    // 0x100000 and dimming 0x200000. All three give 0x769000, and the compact style in the last
    // row changes nothing.
    const struct {
        uint32_t styles, plate;
    } rows[] = {
        {0, 0x468000},
        {PT_STYLE_MOBILE, 0x469000},
        {PT_STYLE_HOST_MOBILE, 0x568000},
        {PT_STYLE_HOST_MOBILE | PT_STYLE_MOBILE, 0x569000},
        {PT_STYLE_DIM_NAME, 0x668000},
        {PT_STYLE_HOST_MOBILE | PT_STYLE_MOBILE | PT_STYLE_DIM_NAME | PT_STYLE_COMPACT, 0x769000},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.plate, PtUtilRowStylesFor(row.styles)) << std::hex << row.styles;
}

TEST(PtUtilTest, HeroKeysPackSixteenBitsEachAndRefuseWiderIds) {
    uint32_t player = 0, agent = 0;
    // The player id fills the high half and the agent id the low half; 0xFFFE is the largest id
    // accepted in either.
    const uint32_t key = PtUtilPackHeroKey(0x1234, 0xFFFE);
    EXPECT_EQ(0x1234FFFEu, key);
    PtUtilUnpackHeroKey(key, &player, &agent);
    EXPECT_EQ(0x1234u, player);
    EXPECT_EQ(0xFFFEu, agent);
    EXPECT_TRUE(PtUtilHeroKeyFits(0xFFFE, 0xFFFE));
    EXPECT_FALSE(PtUtilHeroKeyFits(0xFFFF, 1));
    EXPECT_FALSE(PtUtilHeroKeyFits(1, 0x10000));
    // Packing asserts on an id of 0xFFFF instead of truncating it, so check uncertain ids with
    // PtUtilHeroKeyFits first.
    EXPECT_ASSERT(PtUtilPackHeroKey(0xFFFF, 1), "playerId < 0xFFFF");
    EXPECT_ASSERT(PtUtilPackHeroKey(1, 0xFFFF), "heroAgentId < 0xFFFF");
}

TEST(PtUtilTest, ProfessionAndAssistImages) {
    // The images are a permutation of 0 to 10, so no two professions share one.
    const uint32_t images[] = {10, 9, 7, 4, 5, 3, 2, 0, 8, 6, 1};
    for (uint32_t profession = 0; profession < 11; ++profession)
        EXPECT_EQ(images[profession], PtProfessionImage(profession)) << profession;
    // Bits 0 (current call) and 1 (right side) trade places.
    const uint32_t assist[] = {0, 2, 1, 3};
    for (uint32_t flags = 0; flags < 4; ++flags)
        EXPECT_EQ(assist[flags], PtAssistImage(flags)) << flags;
    // The key's name only on the current call, and only at one or two characters.
    const struct {
        uint32_t flags, length;
        bool shown;
    } labels[] = {{1, 1, true}, {3, 2, true}, {1, 0, false}, {1, 3, false}, {2, 1, false}, {0, 2, false}};
    for (const auto& label : labels)
        EXPECT_EQ(label.shown, PtAssistLabelShown(label.flags, label.length))
            << label.flags << " " << label.length;
}

TEST(PtUtilTest, CommanderLabelColourByState) {
    // The second flag matters only once the first is true: here it is set, yet the label stays
    // grey.
    EXPECT_EQ(0xFFA0A0A0u, PtCommanderLabelColor(false, true));
    EXPECT_EQ(0xFFFFFF00u, PtCommanderLabelColor(true, true));
    EXPECT_EQ(0xFFFFFFFFu, PtCommanderLabelColor(true, false));
}

TEST(PtUtilTest, EightPartySizeMessages) {
    uint32_t count = 0;
    // The total catches an extra id accepted inside the range, which the named list below would
    // miss.
    for (uint32_t id = UI_MSG_PARTY_ASSIGNED; id <= UI_MSG_PARTY_MINION_REMOVED; ++id)
        count += PtUtilIsSizeMessage(id) ? 1 : 0;
    EXPECT_EQ(8u, count);
    for (uint32_t id : {UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
                        UI_MSG_PARTY_HENCHMEN_CLEARED, UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,
                        UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_EXTRA_CHANGED})
        EXPECT_TRUE(PtUtilIsSizeMessage(id)) << std::hex << id;
}

}  // namespace
