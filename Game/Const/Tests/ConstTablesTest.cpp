// Facts every content of the data tables must keep: ids in range, ids equal to their row, the
// fixed rows, and the links between tables.
#include "Base/Rtl/Exe/File.h"
#include "ConstGen/ItemTable.h"
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The upper bound is inclusive because TEXT_STRING_COUNT itself is stored where a row has no text,
// as in hero 0 and PvP item 0.
void ExpectText(TextId id, const char* where, uint32_t row) {
    EXPECT_LE(id, TEXT_STRING_COUNT) << where << " row " << row;
}

// A file-name slot names an archive file: it decodes to a file id and has nothing after its name.
void ExpectFileName(ConstFileName name, const char* where, uint32_t row) {
    // ASSERT leaves only this helper, so a null name is not read below and the caller goes on with
    // its next slot.
    ASSERT_NE(nullptr, name) << where << " row " << row;
    EXPECT_NE(0u, ExtractArchiveFileId(name)) << where << " row " << row;
    // The name takes two code units. The third ends it and the fourth must be zero as well.
    EXPECT_EQ(0, name[2]) << where << " row " << row;
    EXPECT_EQ(0, name[3]) << where << " row " << row;
}

TEST(ConstTables, SkillRowsStayInTheirRanges) {
    for (uint32_t i = 0; i < SKILL_COUNT; ++i) {
        const ConstSkill* s = ConstSkillGet(i);
        // Rows are fetched by index, so a row out of place would be handed out under another
        // skill's id.
        EXPECT_EQ(i, s->id);
        EXPECT_GE(s->value, 1u);
        EXPECT_LE(s->value, 38015u);
        EXPECT_LE(s->chapter, 5u) << i;
        EXPECT_LE(s->type, 29u) << i;
        EXPECT_LE(s->profession, 10u) << i;
        // Here and in the next two lines the count itself is allowed: it marks a skill without an
        // attribute, title or related skill. Code that uses these fields as indexes must test for
        // it first.
        EXPECT_LE(s->attribute, ATTRIB_COUNT) << i;
        EXPECT_LE(s->title, TITLE_COUNT) << i;
        EXPECT_LE(s->relatedSkill, SKILL_COUNT) << i;
        // The bound matches the last energy entry read in the next test, number 18, whose value is
        // 0xFFFFFFFF.
        EXPECT_LE(s->energyIndex, 18u) << i;
        for (const uint32_t effect : s->effects)
            EXPECT_LE(effect, EFFECT_COUNT) << i;
        ExpectText(s->name, "skill", i);
        ExpectText(s->descriptions[0], "skill", i);
        ExpectText(s->descriptions[1], "skill", i);
        // The three fields are joined with OR, so one nonzero bit in any of them fails the check.
        EXPECT_EQ(0, s->pad0 | s->pad1 | s->pad2) << i;
    }
}

TEST(ConstTables, EffectAuraAndAttributeRows) {
    for (uint32_t i = 0; i < EFFECT_COUNT; ++i) {
        EXPECT_LE(ConstEffectGet(i)->effectId, EFFECT_COUNT);
        EXPECT_EQ(0x64000000u, ConstEffectGet(i)->word);
    }
    for (uint32_t i = 0; i < 44; ++i)
        EXPECT_EQ(i, ConstAuraGet(i)->auraId);
    // Exactly one primary attribute for each of the professions 1..10.
    std::vector<uint32_t> primaries;
    for (uint32_t i = 0; i < ATTRIB_COUNT; ++i) {
        // The attribute's own id is not read directly. The loop walks the enumeration of the row's
        // profession and looks for the row's index among the ids, which fails if the row holds
        // another id.
        uint32_t cursor = 0;
        bool listed = false;
        for (uint32_t id;
             (id = ConstAttribEnumByProfession(ConstAttribGetProfession(i), &cursor)) != ATTRIB_COUNT;)
            listed |= id == i;
        EXPECT_TRUE(listed) << "attribute " << i << " is not its own row's id";
        EXPECT_GE(ConstAttribGetProfession(i), 1u);
        EXPECT_LE(ConstAttribGetProfession(i), 11u);
        ExpectText(ConstAttribGetName(i), "attribute", i);
        ExpectText(ConstAttribGetDescription(i), "attribute", i);
        // Bit 0 of the flags marks a primary attribute. Rows are visited in ascending order, so
        // the list below must be ascending too.
        if (ConstAttribGetFlags(i) & 1)
            primaries.push_back(i);
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 6, 12, 16, 17, 23, 35, 36, 40, 44}), primaries);
    EXPECT_EQ(0xFFFFFFFFu, *ConstSkillGetEnergy(18));
    EXPECT_EQ(200u, *ConstSkillGetEnergy(17));
}

TEST(ConstTables, MissionRowsAndWorldGroupsAgree) {
    // 99 means that no group has listed the map. It serves to catch a map listed twice, and a map
    // left out would fail below unless its row also said 99.
    std::vector<uint32_t> groupOf(MISSIONS, 99);
    // The sizes add up to 883 maps.
    const uint32_t sizes[MISSION_WORLD_GROUPS] = {366, 19, 168, 183, 123, 24};
    for (uint32_t g = 0; g < MISSION_WORLD_GROUPS; ++g) {
        uint32_t count = 0;
        const uint32_t* maps = ConstMissionGetWorldMissions(g, &count);
        ASSERT_EQ(sizes[g], count);
        for (uint32_t k = 0; k < count; ++k) {
            // This has to stop the test, because the value is used as an index into groupOf on the
            // next line.
            ASSERT_LT(maps[k], MISSIONS);
            EXPECT_EQ(99u, groupOf[maps[k]]) << "map " << maps[k] << " is listed twice";
            groupOf[maps[k]] = g;
        }
    }
    for (uint32_t i = 0; i < MISSIONS; ++i) {
        const ConstMission* m = ConstMissionGetClientData(i);
        // The link is checked in both directions: the group's list names the map, and the map's
        // row names the group.
        EXPECT_EQ(groupOf[i], m->group) << "map " << i;
        EXPECT_LE(m->value0, 5u);
        EXPECT_LE(m->type, 21u);
        // MISSIONS stands for no successor, so it is allowed here, but not for the test maps
        // below.
        EXPECT_LE(m->successor, MISSIONS);
        // A test map stands for its successor, whose row the world map reads in its place.
        if (m->flags & 0x8000000)
            EXPECT_LT(m->successor, MISSIONS) << "test map " << i << " names no successor";
        ExpectText(m->name, "mission", i);
        ExpectText(m->description, "mission", i);
    }
    for (uint32_t c = 0; c < CHAPTERS; ++c) {
        const ConstMissionChapter* chapter = ConstMissionGetChapterData(c);
        // MISSIONS is allowed as well, so a chapter's slot may be without a map.
        for (const uint32_t map : chapter->maps)
            EXPECT_LE(map, MISSIONS);
        EXPECT_GE(chapter->count, 1u);
        EXPECT_LE(chapter->count, 3u);
        EXPECT_NE(nullptr, chapter->list);
    }
    EXPECT_EQ(248u, ConstMissionGetChapterData(0)->maps[0]);
    EXPECT_EQ(883u, ConstMissionGetChapterData(5)->maps[2]);
}

// The local server's outpost with a mission selection (map 80) offers a mission button: its type
// is one with a mission entry (bits of 0x9bf3), not a special outpost's (4, 15), and it carries
// the flag that asks the server for the mission list; its mission map (38) is a plain mission.
TEST(ConstTables, MissionOutpostOffersTheMissionSelection) {
    const ConstMission* outpost = ConstMissionGetClientData(80);
    // Type n is accepted when bit n of the mask is set, and the & 31 keeps the shift inside the
    // word. Bits 4 and 15 are set in 0x9bf3, so this check alone would let the two special
    // outposts through. The next two lines exclude them.
    EXPECT_TRUE((0x9bf3u >> (outpost->type & 31)) & 1) << outpost->type;
    EXPECT_NE(4u, outpost->type);
    EXPECT_NE(15u, outpost->type);
    // The mask covers bits 20 and 24. Comparing with 0x100000 demands that bit 20 is set and also
    // that bit 24 is clear.
    EXPECT_EQ(0x100000u, outpost->flags & 0x1100000u);
    EXPECT_EQ(1u, ConstMissionGetClientData(38)->type);
}

TEST(ConstTables, WorldMapGridsHoldOneCellPerChunk) {
    for (uint32_t w = 0; w < WORLDS; ++w) {
        const ConstWorldMapGrid* grid = ConstWorldMapGetGrid(w);
        // Only worlds 0 to 6 have a grid. For the rest the getter returns null, which callers have
        // to test for.
        if (w >= 7) {
            EXPECT_EQ(nullptr, grid);
            continue;
        }
        ASSERT_NE(nullptr, grid);
        const ConstWorld* world = ConstWorldGetData(w);
        EXPECT_EQ(512u, world->word512);
        // Each grid is a flat list of CX times CY cells. A count that differs from the world's
        // size would make a cell index computed from the world run past the list or miss its end.
        EXPECT_EQ(world->chunkCX * world->chunkCY, grid->chunkCount) << w;
        EXPECT_EQ(world->parchmentCX * world->parchmentCY, grid->parchmentCount) << w;
        EXPECT_EQ(world->satelliteCX * world->satelliteCY, grid->satelliteCount) << w;
        for (const auto& [count, files] : {std::pair{grid->chunkCount, grid->chunkFiles},
                                           std::pair{grid->parchmentCount, grid->parchmentFiles},
                                           std::pair{grid->satelliteCount, grid->satelliteFiles}}) {
            for (uint32_t k = 0; k < count; ++k) {
                // A cell may be without a file, so null is skipped here, while a name that is
                // present must be well formed.
                if (files[k])
                    ExpectFileName(files[k], "world-map cell", w);
            }
        }
    }
    EXPECT_EQ(512u, ConstWorldMapGetGrid(0)->chunkCount);
    EXPECT_EQ(8u, ConstWorldMapGetGrid(6)->satelliteCount);
}

TEST(ConstTables, FileNameSlotsNameArchiveFiles) {
    for (uint32_t language = 0; language < LANGUAGES; ++language) {
        const ConstFileName* files = ConstTextGetFileId(language);
        for (uint32_t f = 0; f < CONST_STRING_FILES; ++f) {
            // Languages 11 to 16 have no string files and hold null in every slot. Every other
            // language must fill all of its slots.
            if (language >= 11 && language <= 16)
                EXPECT_EQ(nullptr, files[f]) << language;
            else
                ExpectFileName(files[f], "string files", language);
        }
    }
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        for (const ConstFileName name : ConstFontGet(i)->files) {
            // A font may leave some of its file slots null, unlike the agreements below, where
            // each slot must name a file.
            if (name)
                ExpectFileName(name, "font", i);
        }
    }
    for (uint32_t t = 0; t < 7; ++t) {
        // The agreement's index is its territory, so the rows cannot be reordered.
        EXPECT_EQ(t, ConstEulaGet(t)->territory);
        EXPECT_EQ(25u, ConstEulaGet(t)->version);
        for (const ConstFileName name : ConstEulaGet(t)->files)
            ExpectFileName(name, "agreement", t);
    }
}

TEST(ConstTables, FontsTextStylesAndRanges) {
    uint32_t perWord0[9] = {};
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFont* f = ConstFontGet(i);
        // ASSERT, because the value indexes the nine counters on the next line.
        ASSERT_LE(f->selector[0], 8u);
        ++perWord0[f->selector[0]];
        EXPECT_LE(f->selector[1], 4u);
        EXPECT_LE(f->selector[2], 7u);
        EXPECT_LE(f->selector[3], 1u);
        EXPECT_TRUE(f->flag == 0 || f->flag == -1);
    }
    // Selector values 0, 1, 6, 7 and 8 have 40 fonts each, 200 in all, and values 2 to 5 have
    // none.
    EXPECT_EQ((std::vector<uint32_t>{40, 40, 0, 0, 0, 0, 40, 40, 40}),
              std::vector<uint32_t>(perWord0, perWord0 + 9));
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    EXPECT_EQ(0x21u, ranges[0].first);
    EXPECT_EQ(0xFFE7u, ranges[CONST_FONT_RANGES - 1].end);
    for (uint32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(i, ConstTxtStyleGet(i)->id);
        // The bound is strict: a text style must name a real font, and there is no value for none.
        EXPECT_LT(ConstTxtStyleGet(i)->font, CONST_FONTS);
    }
    // Wrapping the literal in a string makes this a comparison of characters. Two bare pointers
    // would be compared by address.
    EXPECT_EQ(std::u16string(u"BannerSub"), ConstTxtStyleGet(9)->name);
    EXPECT_EQ(std::u16string(u""), ConstTxtStyleGet(14)->name);
    EXPECT_EQ(71u, ConstTxtStyleGet(14)->blue);
}

TEST(ConstTables, TitlesHeroesAndGuilds) {
    uint32_t flagged = 0;
    for (uint32_t i = 0; i < TITLE_COUNT; ++i) {
        EXPECT_EQ(i, ConstTitleGetClientData(i)->titleId);
        ExpectText(ConstTitleGetClientData(i)->name, "title", i);
        // The flag is added up as a number, so the total of 35 is the number of flagged titles as
        // long as each flag is 0 or 1.
        flagged += ConstTitleGetClientData(i)->flag;
    }
    EXPECT_EQ(35u, flagged);
    EXPECT_EQ(0u, ConstTitleGetClientData(0)->flag);
    EXPECT_EQ(16419u, ConstTitleGetClientData(0)->name);

    // Hero 0 is the row for no hero: its number and file are zero and its first text is the none
    // value. The loop over real heroes therefore starts at 1.
    const ConstHero* none = ConstHeroGetClientData(0);
    EXPECT_EQ(0u, none->number | none->fileId);
    EXPECT_EQ(TEXT_STRING_COUNT, none->text[0]);
    const std::pair<uint32_t, uint32_t> numbers[] = {{1, 3000},  {2, 6000},   {16, 999999}, {17, 7777},
                                                     {36, 6000}, {37, 10000}, {20, 3000}};
    for (const auto& [hero, number] : numbers)
        EXPECT_EQ(number, ConstHeroGetClientData(hero)->number) << hero;
    for (uint32_t i = 1; i < 38; ++i) {
        EXPECT_EQ(i, ConstHeroGetClientData(i)->heroId);
        EXPECT_EQ(157942u, ConstHeroGetClientData(i)->fileId);
        for (const TextId text : ConstHeroGetClientData(i)->text)
            ExpectText(text, "hero", i);
    }
    EXPECT_EQ(93656u, ConstHeroGetClientData(28)->text[2]);
    EXPECT_EQ(93663u, ConstHeroGetClientData(35)->text[0]);

    EXPECT_EQ(174u, ConstGuildGetEmblemCount());
    EXPECT_EQ(172u, ConstGuildGetEmblemChoiceCount());
    EXPECT_EQ(9u, ConstGuildGetShapeCount());
    EXPECT_EQ(32u, ConstGuildGetPatternCount());
    // The two start values differ from the expected 100000 and 0, so the checks below fail if the
    // call leaves either one unwritten.
    uint32_t price = 0, second = 1;
    ConstGuildGetService(2, &price, &second);
    EXPECT_EQ(100000u, price);
    EXPECT_EQ(0u, second);
    ConstGuildGetService(14, &price, &second);
    EXPECT_EQ(10000u, price);
}

TEST(ConstTables, ItemTables) {
    EXPECT_EQ(0u, ConstItemPvpGetItem(0)->id);
    EXPECT_EQ(TEXT_STRING_COUNT, ConstItemPvpGetItem(0)->name);
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i)
        ExpectText(ConstItemPvpGetItem(i)->name, "PvP item", i);
    for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        ExpectText(ConstItemPvpGetUnlock(i)->text, "PvP unlock", i);
    // The item rows' code lists carry no count: each ends where the next row's list begins, and
    // together they tile the pool.
    uint32_t count = 0;
    const uint32_t* codes = ConstItemPvpGetItemCode(0, &count);
    EXPECT_EQ((std::vector<uint32_t>{627}), std::vector<uint32_t>(codes, codes + count));
    codes = ConstItemPvpGetItemCode(2, &count);
    EXPECT_EQ((std::vector<uint32_t>{328, 803, 24, 369}), std::vector<uint32_t>(codes, codes + count));
    // Row 0's list is the start of the pool, and the loop follows the pool from there.
    const uint32_t* next = ConstItemPvpGetItemCode(0, &count);
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        codes = ConstItemPvpGetItemCode(i, &count);
        // Each list must begin exactly where the one before it ended. Row 0 has one code, so row 1
        // begins one entry later. A gap or an overlap would give a wrong count for the row before
        // it.
        ASSERT_EQ(next, codes) << i;
        // An empty list would still pass the check above, so it is ruled out separately.
        EXPECT_GT(count, 0u) << i;
        next = codes + count;
    }
    for (uint32_t i = 0; i < ITEM_ATTRIBUTES; ++i)
        ExpectText(ConstItemGetAttribute(i), "item attribute", i);
    for (uint32_t i = 0; i < ITEM_DESCRIPTIONS; ++i)
        ExpectText(ConstItemGetDescription(i), "item description", i);
    for (uint32_t i = 0; i < ITEM_BOOKS; ++i) {
        const ConstItemBook* book = ConstItemGetBook(i);
        // Five rows are unused: 5 and 16 to 19. They carry ITEM_BOOKS as their id and null for
        // both ends of the content, so a lookup must not take a row's index as proof that the book
        // exists.
        const bool unused = i == 5 || (i >= 16 && i <= 19);
        EXPECT_EQ(unused ? ITEM_BOOKS : i, book->bookId);
        EXPECT_EQ(unused, book->contentBegin == nullptr) << i;
        EXPECT_EQ(unused, book->contentEnd == nullptr) << i;
        // The content is a range from begin to end. An unused row, with both pointers null, passes
        // as an empty range.
        EXPECT_LE(book->contentBegin, book->contentEnd);
        ExpectText(book->title, "book", i);
    }
    const ConstItemElement* first = ConstItemGetElement(0);
    EXPECT_EQ((std::vector<uint32_t>{2527, 1, 7}),
              (std::vector<uint32_t>{first->name, first->kind, first->value}));
    const ConstItemElement* e38 = ConstItemGetElement(38);
    EXPECT_EQ((std::vector<uint32_t>{85794, 2, 35}),
              (std::vector<uint32_t>{e38->name, e38->kind, e38->value}));
    for (uint32_t i = 0; i < ITEM_ELEMENTS; ++i) {
        ExpectText(ConstItemGetElement(i)->name, "element", i);
        EXPECT_LE(ConstItemGetElement(i)->kind, 3u);
        EXPECT_LE(ConstItemGetElement(i)->value, 37u);
    }
    for (uint32_t i = 0; i < ITEM_FORMULAS; ++i) {
        EXPECT_NE(nullptr, ConstItemGetFormula(i)->list);
        EXPECT_GE(ConstItemGetFormula(i)->count, 1u);
    }
    EXPECT_EQ(10u, ConstItemGetFormula(0)->number);
}

TEST(ConstTables, StarterTablesAreIndexedChapterTypeProfession) {
    using ConstData::s_starterCounts;
    using ConstData::s_starterItems;
    // There are 6 chapters with 66 words each, and 66 is 6 types times 11 professions. The sizes
    // are asserted first because the loops index the arrays directly.
    ASSERT_EQ(6u * 66u, arrsize(s_starterItems));
    ASSERT_EQ(6u * 66u, arrsize(s_starterCounts));
    // Chapter 0's block is never read.
    for (uint32_t i = 0; i < 66; ++i)
        EXPECT_EQ(0u, s_starterItems[i] | s_starterCounts[i]) << i;
    for (uint32_t chapter = 1; chapter <= MISSION_CHAPTER_COUNT; ++chapter) {
        for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type) {
            for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
                // The profession varies fastest, then the type, then the chapter. Chapter 1, type
                // 2, profession 3 is word 66 + 22 + 3 = 91.
                const uint32_t word = chapter * 66 + type * 11 + profession;
                // The count starts at a value unlike an empty one, so a call that does not write
                // it cannot pass where the table holds 0.
                uint32_t count = 0xDEAD;
                EXPECT_EQ(s_starterItems[word], ConstItemGetStarterItems(chapter, profession, type, &count));
                EXPECT_EQ(s_starterCounts[word], count);
            }
        }
    }
    uint32_t count = 0;
    // The highest chapter, type and profession give 330 + 55 + 10 = 395, the last of the 396
    // words.
    EXPECT_EQ(s_starterItems[395], ConstItemGetStarterItems(5, 10, 5, &count));
    EXPECT_EQ(s_starterCounts[395], count);
    // The profession comes before the type.
    EXPECT_ASSERT(ConstItemGetStarterItems(5, 5, 10, nullptr), "type < ITEM_STARTER_TYPES");
}

TEST(ConstTables, CreditsAreSortedByCategory) {
    uint32_t last = 0, rows = 0;
    // The limit of 64 is only a stopping point. The total below shows that no row lies in a
    // category beyond it.
    for (uint32_t category = 0; category < 64; ++category) {
        uint32_t cursor = 0;
        while (const ConstCredits* row = ConstCreditsEnum(category, &cursor)) {
            EXPECT_EQ(category, row->category);
            EXPECT_GE(row->category, last);
            last = row->category;
            for (const TextId text : row->text)
                ExpectText(text, "credits", rows);
            ++rows;
        }
    }
    // A row out of order could be missed by the walk through its category, and the total would
    // then fall short.
    EXPECT_EQ(209u, rows);
}

TEST(ConstTables, FixedTextTables) {
    EXPECT_EQ(72579u, ConstChapterGetName(5));
    EXPECT_EQ(41844u, ConstChapterGetTitle(0));
    EXPECT_EQ(2155u, ConstChapterGetLabel(1));
    EXPECT_EQ(59135u, ConstTournamentGetTicketName(0));
    EXPECT_EQ(75506u, ConstTournamentGetTicketName(1));
    // Entries 2 and 31 are 29 apart, and so are their text ids, 81892 and 81921.
    EXPECT_EQ(81892u, ConstTournamentGetTicketName(2));
    EXPECT_EQ(81921u, ConstTournamentGetTicketName(31));
    EXPECT_EQ(69104u, ConstObserveGetCategoryName(9));
    // The ids do not follow the types throughout. Types 1 and 13 are 12 apart in both, but 14
    // jumps to another block and 20 has a higher id than 24, so a text cannot be computed from the
    // type.
    const std::pair<uint32_t, TextId> types[] = {{1, 2684},   {13, 2696},  {14, 34457},
                                                 {15, 59961}, {19, 59957}, {20, 59966},
                                                 {24, 59962}, {100, 2697}, {102, 31743}};
    for (const auto& [type, text] : types)
        EXPECT_EQ(text, ConstObserveGetTypeName(type)) << type;
    EXPECT_EQ(24984u, ConstCharGetConditionName(8));
    EXPECT_EQ(2009u, ConstCharGetDamageAltName(13));
    EXPECT_EQ(2022u, ConstCharGetDamageName(13));
    EXPECT_EQ(95122u, ConstCharGetFaction(3));
    EXPECT_EQ(2034u, ConstCharGetKindName(11));
    EXPECT_EQ(2403u, ConstCharGetKindSlayingName(11));
    EXPECT_EQ(33634u, ConstCharGetMissionMedalName(3));
    EXPECT_EQ(31549u, ConstCharGetProfessionName(10));
    EXPECT_EQ(31554u, ConstCharGetProfessionAbbrev(10));
    EXPECT_EQ(34524u, ConstCharGetProfessionDesc(10));
    // The position is the profession: 7 and 8 belong to chapter 2, 9 and 10 to chapter 3, and the
    // others, 0 included, to chapter 0.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3}), [] {
        std::vector<uint32_t> chapters;
        for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
            chapters.push_back(ConstCharGetProfessionChapter(p));
        return chapters;
    }());
    EXPECT_TRUE(ConstCharIsNoneKey(0x6E6F6E63));
    EXPECT_TRUE(ConstCharIsNoneKey(0x6E6F6E6E));
    // This key lies between the two accepted ones, so the rule matches two single values and not a
    // range.
    EXPECT_FALSE(ConstCharIsNoneKey(0x6E6F6E64));
    // The four checks stand at the edges: 721 to 725 are accepted with both ends included, and 720
    // and 726 are not.
    EXPECT_FALSE(ConstColorHasTeamMaps(720));
    EXPECT_TRUE(ConstColorHasTeamMaps(721));
    EXPECT_TRUE(ConstColorHasTeamMaps(725));
    EXPECT_FALSE(ConstColorHasTeamMaps(726));
}

TEST(ConstTables, RenderTablesAndDownloadData) {
    // Glow, marker and feat rows are fetched by index, so each must carry its own index as its id.
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(i, ConstGlowGet(i)->glowId);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(i, ConstNpcBangGet(i)->id);
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(i, ConstFeatGet(i)->featId);
        ExpectText(ConstFeatGet(i)->text, "feat", i);
    }
    EXPECT_EQ(0x606000u, ConstGlowGet(10)->color);
    EXPECT_EQ(330418u, ConstNpcBangGet(5)->files[2]);
    EXPECT_EQ(275832u, ConstNpcBangGet(4)->files[0]);
    // Class 0 has a count of 0, so code that uses a streak's count must cope with none.
    EXPECT_EQ(0u, ConstStreakGetClass(0)->count);
    EXPECT_EQ(128u, ConstStreakGetClass(21)->count);
    EXPECT_FLOAT_EQ(1.5f, ConstStreakGetClass(9)->fadeSeconds);
    EXPECT_EQ(0x80471B03u, ConstStreakGetClass(21)->color);
    EXPECT_EQ(97484u, ConstFeatGet(12)->text);
    EXPECT_EQ(100u, ConstFeatGet(12)->number2);
    const uint32_t lengths[CONST_MANIFESTS] = {4947, 5648, 110};
    for (uint32_t m = 0; m < CONST_MANIFESTS; ++m) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        EXPECT_EQ(lengths[m], count);
        // An id of 0 names no file, so none may appear anywhere in a manifest.
        EXPECT_TRUE(std::none_of(ids, ids + count, [](uint32_t id) { return id == 0; }));
    }
    EXPECT_EQ(387585u, ConstManifestGetStamp());
}

TEST(ConstTables, EncryptedMaskMarksOnlyTextIds) {
    const uint32_t* mask = ConstTextGetEncryptedMask();
    // The mask has one bit for each text, 32 to a word. With 70 texts the last id is 69, which
    // lies in word 2.
    const uint32_t last = (TEXT_STRING_COUNT - 1) / 32;
    // The shift drops the bits that belong to texts and leaves those past the last id, which must
    // be clear. With 70 texts, bits 0 to 5 of word 2 are ids 64 to 69, and the shift is 70 % 32 =
    // 6.
    EXPECT_EQ(0u, mask[last] >> ((TEXT_STRING_COUNT % 32)));
    EXPECT_EQ(0u, mask[0] & 1) << "the empty text carries no security field";
}

}  // namespace
