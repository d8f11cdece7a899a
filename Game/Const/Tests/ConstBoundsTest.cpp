/*
 * Checks how the table accessors treat indexes at and beyond their limits. Most of the work is
 * data: each row of BOUNDS wraps an accessor as a call with one varying index, and a single
 * parameterized test runs that call at the last index, one past it and at the largest unsigned
 * value. The plain tests after it cover lookups that behave differently, such as those that refuse
 * zero, fall back to a default entry, or answer null before checking the other arguments. A table
 * that grows or shrinks needs its row's last index changed too.
 */
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <functional>

namespace {

// An accessor with one index argument, the last index it takes and the assertion text of the
// first it refuses.
struct Bound {
    // Becomes part of the test's name, so it must be unique among the rows and use only characters
    // that GoogleTest accepts there.
    const char* name;
    // Fixes the accessor's other arguments at valid values, so that only the varied index can trip
    // an assertion. Results are dropped.
    std::function<void(uint32_t)> call;
    // The highest accepted index, one less than the bound: 17 for TextGetFileId means 18 entries.
    uint32_t last;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const Bound& b, std::ostream* os) {
    *os << b.name;
}

// Takes output values that no test reads.
uint32_t s_sink;
// Static storage starts as zeros, and skill 0 is a valid index, so the bar itself cannot trip the
// HotkeySkill row.
uint32_t s_bar[SKILL_HOTKEYS];

// The limits are written as plain numbers and not taken from the tables' constants, so a change in
// a table's size shows up as a failure here. Accessors with several indexes get a row for each,
// like the three Starter rows.
const Bound BOUNDS[] = {
    {"TextGetFileId", [](uint32_t i) { ConstTextGetFileId(i); }, 17, "index < arrsize(s_fileId)"},
    {"TxtEmbGet", [](uint32_t i) { ConstTxtEmbGet(i); }, 71, "textEmb < TEXTEMBS"},
    {"FontGet", [](uint32_t i) { ConstFontGet(i); }, 199, "index < arrsize(s_font)"},
    {"TxtStyleGet", [](uint32_t i) { ConstTxtStyleGet(i); }, 14, "index < arrsize(s_textStyle)"},
    {"ChapterGetTitle", [](uint32_t i) { ConstChapterGetTitle(i); }, 5, "chapter < CHAPTERS"},
    {"ChapterGetLabel", [](uint32_t i) { ConstChapterGetLabel(i); }, 5, "chapter < CHAPTERS"},
    {"ChapterGetName", [](uint32_t i) { ConstChapterGetName(i); }, 5, "chapter < CHAPTERS"},
    {"TitleGetClientData", [](uint32_t i) { ConstTitleGetClientData(i); }, 47,
     "index < arrsize(s_titleClientData)"},
    {"HeroGetClientData", [](uint32_t i) { ConstHeroGetClientData(i); }, 37,
     "index < arrsize(s_heroClientData)"},
    {"GuildGetService", [](uint32_t i) { ConstGuildGetService(i, &s_sink, &s_sink); }, 14,
     "service < GUILD_SERVICES"},
    {"TournamentGetTicketName", [](uint32_t i) { ConstTournamentGetTicketName(i); }, 31,
     "ticketType < arrsize(s_ticketName)"},
    {"ObserveGetCategoryName", [](uint32_t i) { ConstObserveGetCategoryName(i); }, 9,
     "category < arrsize(s_categoryName)"},
    {"EffectGet", [](uint32_t i) { ConstEffectGet(i); }, 2076, "index < arrsize(s_effect)"},
    {"AuraGet", [](uint32_t i) { ConstAuraGet(i); }, 43, "index < arrsize(s_aura)"},
    {"GlowGet", [](uint32_t i) { ConstGlowGet(i); }, 10, "index < arrsize(s_glow)"},
    {"NpcBangGet", [](uint32_t i) { ConstNpcBangGet(i); }, 7, "index < arrsize(s_npcBang)"},
    {"StreakGetClass", [](uint32_t i) { ConstStreakGetClass(i); }, 21, "index < arrsize(s_streakClass)"},
    {"FeatGet", [](uint32_t i) { ConstFeatGet(i); }, 12, "index < arrsize(s_featData)"},
    {"ManifestGet", [](uint32_t i) { ConstManifestGet(i, &s_sink); }, 2,
     "No valid case for switch variable 'manifest'"},
    {"EulaGet", [](uint32_t i) { ConstEulaGet(i); }, 6, "index < arrsize(s_eula)"},
    {"ItemPvpGetItem", [](uint32_t i) { ConstItemPvpGetItem(i); }, 342, "index < ITEM_PVP_ITEM_COUNT"},
    {"ItemPvpGetItemCode",
     [](uint32_t i) {
         uint32_t n;
         ConstItemPvpGetItemCode(i, &n);
     },
     342, "index < ITEM_PVP_ITEM_COUNT"},
    {"ItemPvpGetUnlock", [](uint32_t i) { ConstItemPvpGetUnlock(i); }, 389,
     "unlockIndex < ITEM_PVP_UNLOCK_COUNT"},
    {"ItemGetAttribute", [](uint32_t i) { ConstItemGetAttribute(i); }, 558, "attribute < ITEM_ATTRIBUTES"},
    {"ItemGetBook", [](uint32_t i) { ConstItemGetBook(i); }, 32, "book < ITEM_BOOKS"},
    {"ItemGetDescription", [](uint32_t i) { ConstItemGetDescription(i); }, 355,
     "description < ITEM_DESCRIPTIONS"},
    {"ItemGetElement", [](uint32_t i) { ConstItemGetElement(i); }, 40, "element < ITEM_ELEMENTS"},
    {"ItemGetFormula", [](uint32_t i) { ConstItemGetFormula(i); }, 1497, "formula < ITEM_FORMULAS"},
    {"StarterChapter", [](uint32_t i) { ConstItemGetStarterItems(i, 0, 0, nullptr); }, 5,
     "chapter <= MISSION_CHAPTER_COUNT"},
    {"StarterProfession", [](uint32_t i) { ConstItemGetStarterItems(1, i, 0, nullptr); }, 10,
     "profession < CHAR_PROFESSIONS"},
    {"StarterType", [](uint32_t i) { ConstItemGetStarterItems(1, 0, i, nullptr); }, 5,
     "type < ITEM_STARTER_TYPES"},
    {"CharGetConditionName", [](uint32_t i) { ConstCharGetConditionName(i); }, 8,
     "condition < arrsize(s_charCondition)"},
    {"CharGetDamageAltName", [](uint32_t i) { ConstCharGetDamageAltName(i); }, 13,
     "damage < arrsize(s_charDamage)"},
    {"CharGetDamageName", [](uint32_t i) { ConstCharGetDamageName(i); }, 13,
     "damage < arrsize(s_charDamage)"},
    {"CharGetFaction", [](uint32_t i) { ConstCharGetFaction(i); }, 3, "faction < arrsize(s_charFaction)"},
    {"CharGetKindName", [](uint32_t i) { ConstCharGetKindName(i); }, 11, "kind < arrsize(s_charKind)"},
    {"CharGetKindSlayingName", [](uint32_t i) { ConstCharGetKindSlayingName(i); }, 11,
     "kind < arrsize(s_charKindSlaying)"},
    {"CharGetMissionMedalName", [](uint32_t i) { ConstCharGetMissionMedalName(i); }, 3,
     "missionMedal < arrsize(s_charMissionMedal)"},
    {"CharGetProfessionName", [](uint32_t i) { ConstCharGetProfessionName(i); }, 10,
     "profession < arrsize(s_charProfession)"},
    {"CharGetProfessionAbbrev", [](uint32_t i) { ConstCharGetProfessionAbbrev(i); }, 10,
     "profession < arrsize(s_charProfessionAbbrev)"},
    {"CharGetProfessionDesc", [](uint32_t i) { ConstCharGetProfessionDesc(i); }, 10,
     "profession < arrsize(s_charProfession)"},
    {"CharGetProfessionChapter", [](uint32_t i) { ConstCharGetProfessionChapter(i); }, 10,
     "profession < arrsize(s_profChapter)"},
    {"SkillGet", [](uint32_t i) { ConstSkillGet(i); }, 3435, "index < arrsize(s_skill)"},
    {"SkillGetEnergy", [](uint32_t i) { ConstSkillGetEnergy(i); }, 18, "index < arrsize(s_energyTable)"},
    {"HotkeySkill", [](uint32_t i) { ConstSkillGetHotkeyConflicts(i, 0, s_bar); }, 3435,
     "skill < arrsize(s_skill)"},
    {"HotkeyBar",
     [](uint32_t i) {
         uint32_t bar[SKILL_HOTKEYS] = {};
         // One slot in the middle of an otherwise zero bar carries the index, which shows that the
         // slots' contents are checked as well as the skill argument.
         bar[3] = i;
         ConstSkillGetHotkeyConflicts(0, 0, bar);
     },
     3435, "hotkeySkills[hotkey] < arrsize(s_skill)"},
    {"AttribGetProfession", [](uint32_t i) { ConstAttribGetProfession(i); }, 50, "index < arrsize(s_attrib)"},
    {"AttribGetName", [](uint32_t i) { ConstAttribGetName(i); }, 50, "index < arrsize(s_attrib)"},
    {"AttribGetDescription", [](uint32_t i) { ConstAttribGetDescription(i); }, 50,
     "index < arrsize(s_attrib)"},
    {"AttribGetFlags", [](uint32_t i) { ConstAttribGetFlags(i); }, 50, "index < arrsize(s_attrib)"},
    {"MissionGetClientData", [](uint32_t i) { ConstMissionGetClientData(i); }, 882,
     "index < arrsize(s_missionClientData)"},
    {"MissionGetChapterData", [](uint32_t i) { ConstMissionGetChapterData(i); }, 5,
     "index < arrsize(s_missionChapterData)"},
    {"MissionGetWorldMissions", [](uint32_t i) { ConstMissionGetWorldMissions(i, &s_sink); }, 5,
     "index < arrsize(s_worldMissions)"},
    {"WorldGetData", [](uint32_t i) { ConstWorldGetData(i); }, 8, "index < arrsize(s_worldData)"},
    {"WorldMapWorld",
     [](uint32_t i) {
         // Cell {0, 0} suits each world that has a grid. The last two worlds, 7 and 8, have none
         // and answer null, which still counts as accepted.
         ConstWorldMapGetChunkFile(i, {0, 0});
     },
     8, "world < WORLDS"},
    {"ChunkX",
     [](uint32_t i) {
         // World 0's chunk grid is 16 cells wide and 32 high, so this row ends at 15 and the next
         // at 31.
         ConstWorldMapGetChunkFile(0, {i, 0});
     },
     15, "chunk.x < worldData.chunkCX"},
    {"ChunkY",
     [](uint32_t i) {
         ConstWorldMapGetChunkFile(0, {0, i});
     },
     31, "chunk.y < worldData.chunkCY"},
    {"ParchmentX",
     [](uint32_t i) {
         // World 2 is used for the parchment rows; its grid is 4 cells wide and 3 high.
         ConstWorldMapGetParchmentFile(2, {i, 0});
     },
     3, "chunk.x < worldData.parchmentCX"},
    {"ParchmentY",
     [](uint32_t i) {
         ConstWorldMapGetParchmentFile(2, {0, i});
     },
     2, "chunk.y < worldData.parchmentCY"},
    {"SatelliteX",
     [](uint32_t i) {
         // World 1's satellite grid has a single column, so 0 is also the last x. The fixed y of 1
         // is its second and last row.
         ConstWorldMapGetSatelliteFile(1, {i, 1});
     },
     0, "chunk.x < worldData.satelliteCX"},
    {"SatelliteY",
     [](uint32_t i) {
         // World 6 has 4 satellite rows, and its grid is wide enough for the fixed x of 1.
         ConstWorldMapGetSatelliteFile(6, {1, i});
     },
     3, "chunk.y < worldData.satelliteCY"},
};

class ConstBound : public ::testing::TestWithParam<Bound> {};

// Every accessor takes its last index, refuses the next one with its table's own bound, and
// compares unsigned, so that -1 is refused the same way.
TEST_P(ConstBound, LastIndexIsReadAndTheNextAndMinusOneAssert) {
    const Bound& b = GetParam();
    // Must pass without an assertion; this catches a bound that is one too small, as the next line
    // catches one too large.
    b.call(b.last);
    EXPECT_ASSERT(b.call(b.last + 1), b.text);
    // The value is 4294967295. A signed comparison would see -1 as below the bound and let it
    // through.
    EXPECT_ASSERT(b.call(uint32_t(-1)), b.text);
}

INSTANTIATE_TEST_SUITE_P(Accessors, ConstBound, ::testing::ValuesIn(BOUNDS),
                         [](const ::testing::TestParamInfo<Bound>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConstBounds, ZeroValuedIndexesThatMeanNoneAssertFirst) {
    // Chapters are accepted from 1 to 5, so 0 needs its own condition. Profession 0 and type 0 are
    // valid here, as the Starter rows above pass them.
    EXPECT_ASSERT(ConstItemGetStarterItems(0, 0, 0, nullptr), "chapter");
    EXPECT_ASSERT(ConstCharGetMissionMedalName(CHAR_MISSION_MEDAL_NONE),
                  "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_EQ(33633u, ConstCharGetMissionMedalName(1));
}

// An index past the emblem, shape or pattern table gives entry 0. The check that the last real
// entry differs from entry 0 shows that it is read itself and does not already take the fallback.
// With 174 emblems, 173 is read and 174 falls back.
TEST(ConstBounds, FourLookupsFallBackInsteadOfAsserting) {
    for (const uint32_t index : {174u, 175u, uint32_t(-1)})
        EXPECT_EQ(ConstGuildGetEmblemFileId(0), ConstGuildGetEmblemFileId(index));
    EXPECT_NE(ConstGuildGetEmblemFileId(0), ConstGuildGetEmblemFileId(173));
    for (const uint32_t index : {9u, uint32_t(-1)})
        EXPECT_EQ(ConstGuildGetShapeFiles(0), ConstGuildGetShapeFiles(index));
    EXPECT_NE(ConstGuildGetShapeFiles(0), ConstGuildGetShapeFiles(8));
    for (const uint32_t index : {32u, uint32_t(-1)})
        EXPECT_EQ(ConstGuildGetPatternFileId(0), ConstGuildGetPatternFileId(index));
    EXPECT_NE(ConstGuildGetPatternFileId(0), ConstGuildGetPatternFileId(31));
    // The fallback is the number of strings, which is one past the highest string index, so a
    // caller has to compare with it before using the result as an index.
    for (const uint32_t type : {0u, 25u, 99u, 103u, uint32_t(-1)})
        EXPECT_EQ(TEXT_STRING_COUNT, ConstObserveGetTypeName(type)) << type;
}

// A music index past the table reads as the empty pair, not as the memory behind the table.
TEST(ConstBounds, MusicPairsPastTheTableAreEmpty) {
    uint32_t kind = 99, value = 99;
    ConstMusicGetPair(21, &kind, &value);
    EXPECT_EQ(4u, kind);
    ConstMusicGetPair(22, &kind, &value);
    EXPECT_EQ(0u, kind);
    for (const uint32_t index : {23u, 24u, 1000u, uint32_t(-1)}) {
        // Set again on each pass, so zeros left by the previous index cannot hide outputs that
        // were not written.
        kind = value = 99;
        ConstMusicGetPair(index, &kind, &value);
        EXPECT_EQ(0u, kind);
        EXPECT_EQ(0u, value);
    }
}

// The null answer has to come first: a world without a grid has no valid cell, so 999 would trip
// the chunk assertions if they ran earlier.
TEST(ConstBounds, WorldsWithoutGridsAnswerNullBeforeTheChunkIsChecked) {
    for (const uint32_t world : {7u, 8u}) {
        EXPECT_EQ(nullptr, ConstWorldMapGetChunkFile(world, {999, 999}));
        EXPECT_EQ(nullptr, ConstWorldMapGetParchmentFile(world, {999, 0}));
        EXPECT_EQ(nullptr, ConstWorldMapGetSatelliteFile(world, {0, 999}));
    }
    // World 1's satellite grid is one cell wide and two high: {0, 1} is its second entry.
    EXPECT_EQ(ConstWorldMapGetGrid(1)->satelliteFiles[1], ConstWorldMapGetSatelliteFile(1, {0, 1}));
    // The y of 0 is valid, so only the x can be refused.
    EXPECT_ASSERT(ConstWorldMapGetSatelliteFile(1, {1, 0}), "chunk.x < worldData.satelliteCX");
}

}  // namespace
