// The tables that accessors only look a row up in: chapters, titles, heroes, guilds, tournaments,
// observer mode, render tables, music, downloads and agreements, credits, items and characters.
#include "Base/Os/Assert.h"
#include "ConstGen/AccountTable.h"
#include "ConstGen/ChapterTable.h"
#include "ConstGen/CharTable.h"
#include "ConstGen/CreditsTable.h"
#include "ConstGen/EffectTable.h"
#include "ConstGen/EulaTable.h"
#include "ConstGen/GuildFilesTable.h"
#include "ConstGen/GuildTable.h"
#include "ConstGen/HeroTable.h"
#include "ConstGen/ItemPvpTable.h"
#include "ConstGen/ItemTable.h"
#include "ConstGen/ManifestTable.h"
#include "ConstGen/MusicTable.h"
#include "ConstGen/ObserveTable.h"
#include "ConstGen/RenderTable.h"
#include "ConstGen/TitleTable.h"
#include "Game/Const/Const.h"

#include <algorithm>
#include <cstddef>

namespace ConstData {

// Many accessors below check an index against a named constant rather than the table's own size.
// These checks tie the two together, so a regenerated table with another row count stops the build
// instead of letting an accepted index read past the end.
static_assert(arrsize(s_chapterTitle) == CHAPTERS && arrsize(s_chapterLabel) == CHAPTERS &&
              arrsize(s_chapterName) == CHAPTERS);
static_assert(arrsize(s_guildServicePrice) == GUILD_SERVICES);
static_assert(arrsize(s_effect) == EFFECT_COUNT);
static_assert(arrsize(s_titleClientData) == TITLE_COUNT);
static_assert(arrsize(s_musicPair) == CONST_MUSIC_PAIRS);
static_assert(arrsize(s_itemPvpItem) == ITEM_PVP_ITEM_COUNT &&
              arrsize(s_itemPvpUnlock) == ITEM_PVP_UNLOCK_COUNT);
static_assert(arrsize(s_itemAttribute) == ITEM_ATTRIBUTES && arrsize(s_itemBook) == ITEM_BOOKS &&
              arrsize(s_itemDescription) == ITEM_DESCRIPTIONS && arrsize(s_itemElement) == ITEM_ELEMENTS &&
              arrsize(s_itemFormula) == ITEM_FORMULAS);
// The tables include a block for chapter 0, hence the + 1, which lets ConstItemGetStarterItems use
// the chapter number directly as an index. Items and counts share one index and must be equally
// long.
static_assert(arrsize(s_starterItems) ==
                  (MISSION_CHAPTER_COUNT + 1) * ITEM_STARTER_TYPES * CHAR_PROFESSIONS &&
              arrsize(s_starterCounts) == arrsize(s_starterItems));
static_assert(arrsize(s_charProfession) == CHAR_PROFESSIONS &&
              arrsize(s_charProfessionDesc) == CHAR_PROFESSIONS);
// ConstCharGetDamageAltName checks its index against s_charDamage but reads s_charDamageAlt, which
// is only in range while both have the same length.
static_assert(arrsize(s_charDamageAlt) == arrsize(s_charDamage));

}  // namespace ConstData

// ---- Chapters, titles, heroes ----

TextId ConstChapterGetTitle(uint32_t chapter) {
    // The three chapter getters share one index range, so a chapter accepted by one is accepted by
    // the others.
    ASSERT(chapter < CHAPTERS);
    return ConstData::s_chapterTitle[chapter];
}

TextId ConstChapterGetLabel(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return ConstData::s_chapterLabel[chapter];
}

TextId ConstChapterGetName(uint32_t chapter) {
    ASSERT(chapter < CHAPTERS);
    return ConstData::s_chapterName[chapter];
}

const ConstTitle* ConstTitleGetClientData(uint32_t index) {
    using ConstData::s_titleClientData;
    ASSERT(index < arrsize(s_titleClientData));
    return &s_titleClientData[index];
}

// ConstCharGetMercenaryHero asks for rows 28 to 35, so the table needs at least 36 rows, with
// those eight kept in place.
const ConstHero* ConstHeroGetClientData(uint32_t index) {
    using ConstData::s_heroClientData;
    ASSERT(index < arrsize(s_heroClientData));
    return &s_heroClientData[index];
}

// ---- Guilds: the image lookups fall back on their first entry instead of asserting ----

uint32_t ConstGuildGetEmblemCount() {
    return arrsize(ConstData::s_guildEmblem);
}

// Offers two fewer emblems than the table holds. ConstGuildGetEmblemFileId still accepts the last
// two indexes, so an emblem outside the choices can be looked up.
uint32_t ConstGuildGetEmblemChoiceCount() {
    return arrsize(ConstData::s_guildEmblem) - 2;
}

const uint32_t* ConstGuildGetEmblemFileId(uint32_t index) {
    using ConstData::s_guildEmblem;
    // An index past the table reads entry 0, so the result is never null, but a caller cannot tell
    // a bad index from a real 0.
    return &s_guildEmblem[index < arrsize(s_guildEmblem) ? index : 0];
}

uint32_t ConstGuildGetShapeCount() {
    return arrsize(ConstData::s_guildShape);
}

const uint32_t* ConstGuildGetShapeFiles(uint32_t index) {
    using ConstData::s_guildShape;
    // Returns the row's whole array of files, not a single id as the emblem and pattern lookups
    // do.
    return s_guildShape[index < arrsize(s_guildShape) ? index : 0].files;
}

uint32_t ConstGuildGetPatternCount() {
    return arrsize(ConstData::s_guildPattern);
}

const uint32_t* ConstGuildGetPatternFileId(uint32_t index) {
    using ConstData::s_guildPattern;
    return &s_guildPattern[index < arrsize(s_guildPattern) ? index : 0];
}

void ConstGuildGetService(uint32_t service, uint32_t* value, uint32_t* value2) {
    // Unlike the image lookups above, an unknown service asserts. The second value is 0 for every
    // service, and both outputs are written through without a null check.
    ASSERT(service < GUILD_SERVICES);
    *value = ConstData::s_guildServicePrice[service];
    *value2 = 0;
}

// ---- Tournaments and observer mode ----

CodedString ConstTournamentFormatText(const ConstTournamentRecord& record) {
    using ConstData::s_tournamentText;
    // A kind past the table takes the last text, so a record with an unknown kind still formats.
    // Both numbers are passed whichever text is chosen.
    const uint32_t kind =
        record.kind < arrsize(s_tournamentText) ? record.kind : arrsize(s_tournamentText) - 1;
    return TextEncode(s_tournamentText[kind], TEXT_PARAM_NUM1, record.number1, TEXT_PARAM_NUM2,
                      record.number2, TEXT_PARAM_END);
}

TextId ConstTournamentGetTicketName(uint32_t ticketType) {
    using ConstData::s_ticketName;
    static_assert(arrsize(s_ticketName) == TOURNAMENT_TICKET_TYPES);
    ASSERT(ticketType < arrsize(s_ticketName));
    return s_ticketName[ticketType];
}

TextId ConstObserveGetCategoryName(uint32_t category) {
    using ConstData::s_categoryName;
    ASSERT(category < arrsize(s_categoryName));
    return s_categoryName[category];
}

TextId ConstObserveGetTypeName(uint32_t type) {
    using ConstData::s_observeTypeName;
    using ConstData::s_observeTypeName100;
    // Types come in two separate ranges, one from 0 and one from 100, each with its own table:
    // type 102 reads entry 2 of the second. A type in neither range gives TEXT_STRING_COUNT
    // instead of asserting, so callers must test for it before using the result as a text.
    if (type < arrsize(s_observeTypeName))
        return s_observeTypeName[type];
    if (type >= 100 && type - 100 < arrsize(s_observeTypeName100))
        return s_observeTypeName100[type - 100];
    return TEXT_STRING_COUNT;
}

// ---- Effects, auras and small render tables ----

const ConstEffect* ConstEffectGet(uint32_t index) {
    using ConstData::s_effect;
    ASSERT(index < arrsize(s_effect));
    return &s_effect[index];
}

const ConstAura* ConstAuraGet(uint32_t index) {
    using ConstData::s_aura;
    ASSERT(index < arrsize(s_aura));
    return &s_aura[index];
}

const ConstGlow* ConstGlowGet(uint32_t index) {
    using ConstData::s_glow;
    ASSERT(index < arrsize(s_glow));
    return &s_glow[index];
}

const ConstNpcBang* ConstNpcBangGet(uint32_t index) {
    using ConstData::s_npcBang;
    ASSERT(index < arrsize(s_npcBang));
    return &s_npcBang[index];
}

const ConstStreakClass* ConstStreakGetClass(uint32_t index) {
    using ConstData::s_streakClass;
    ASSERT(index < arrsize(s_streakClass));
    return &s_streakClass[index];
}

const ConstFeat* ConstFeatGet(uint32_t index) {
    using ConstData::s_featData;
    ASSERT(index < arrsize(s_featData));
    return &s_featData[index];
}

uint32_t ConstAccountGetFeature(uint32_t feature) {
    using ConstData::s_accountFeature;
    // Lets the check below use the constant, which then also bounds the table.
    static_assert(arrsize(s_accountFeature) == ACCOUNT_FEATURE_COUNT);
    ASSERT(feature < ACCOUNT_FEATURE_COUNT);
    return s_accountFeature[feature];
}

// Callers pass indexes they have not checked; a row past the table reads as an empty pair rather
// than whatever memory follows it.
void ConstMusicGetPair(uint32_t index, uint32_t* kind, uint32_t* value) {
    using ConstData::s_musicPair;
    if (index >= arrsize(s_musicPair)) {
        *kind = 0;
        *value = 0;
        return;
    }
    *kind = s_musicPair[index].kind;
    *value = s_musicPair[index].value;
}

// ---- Download and agreement data ----

const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count) {
    using namespace ConstData;
    // The three lists differ in length, so the count always comes back together with the pointer
    // and must be used with it. A new manifest needs its own case here, since any other number
    // asserts.
    switch (manifest) {
        case 0:
            *count = arrsize(s_manifest0);
            return s_manifest0;
        case 1:
            *count = arrsize(s_manifest1);
            return s_manifest1;
        case 2:
            *count = arrsize(s_manifest2);
            return s_manifest2;
        default:
            ASSERT_NO_CASE(manifest);
    }
}

uint32_t ConstManifestGetStamp() {
    return ConstData::s_manifestStamp[0];
}

const ConstEula* ConstEulaGet(uint32_t index) {
    using ConstData::s_eula;
    ASSERT(index < arrsize(s_eula));
    // Rows are found by position, so each row's own territory has to match its index. This catches
    // a table whose rows were reordered or had one left out.
    ASSERT(s_eula[index].territory == index);
    return &s_eula[index];
}

// Steps through the rows of one category, one row per call. The caller starts with *cursor at 0,
// passes the same variable each time and stops at null. A cursor used for one category must be set
// back to 0 before another is read.
const ConstCredits* ConstCreditsEnum(uint32_t category, uint32_t* cursor) {
    using ConstData::s_credits;
    constexpr uint32_t count = arrsize(s_credits);
    // A cursor of 0 means a fresh start, and the binary search finds the category's first row,
    // which requires the table to be sorted by category. If that row is row 0, it is returned and
    // the cursor moves to 1, so the next call does not search again.
    if (!*cursor) {
        *cursor =
            uint32_t(std::lower_bound(s_credits, s_credits + count, category,
                                      [](const ConstCredits& row, uint32_t c) { return row.category < c; }) -
                     s_credits);
    }
    // Ends the walk at the table's end or at the first row of another category. The cursor stays
    // where it is, so further calls keep returning null.
    if (*cursor >= count || s_credits[*cursor].category != category)
        return nullptr;
    return &s_credits[(*cursor)++];
}

// ---- Items ----

namespace {
// Replacement rows set by the test setters. Static storage starts as null, and null means the
// built-in row is used.
const ConstItemPvpItem* s_pvpItemForTest[ITEM_PVP_ITEM_COUNT];
const ConstItemPvpUnlock* s_pvpUnlockForTest[ITEM_PVP_UNLOCK_COUNT];
}  // namespace

// Prefers a replacement row over the table's own. ConstItemPvpGetItemCode does not look at
// replacements and reads the table's list.
const ConstItemPvpItem* ConstItemPvpGetItem(uint32_t index) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    return s_pvpItemForTest[index] ? s_pvpItemForTest[index] : &ConstData::s_itemPvpItem[index];
}

const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return s_pvpUnlockForTest[unlockIndex] ? s_pvpUnlockForTest[unlockIndex]
                                           : &ConstData::s_itemPvpUnlock[unlockIndex];
}

// Keeps the pointer without copying the row, so the row must outlive its use here. Passing null
// brings back the table's row.
void ConstItemPvpSetItemForTest(uint32_t index, const ConstItemPvpItem* row) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    s_pvpItemForTest[index] = row;
}

void ConstItemPvpSetUnlockForTest(uint32_t unlockIndex, const ConstItemPvpUnlock* row) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    s_pvpUnlockForTest[unlockIndex] = row;
}

namespace {

// A PvP table's rows keep their lists back to back in one pool, in row order, without a count: a
// row's list ends where the next row with a list begins, or at the pool's end.
template <typename Row, size_t ROWS, size_t POOL>
const uint32_t* PvpRowList(const Row (&rows)[ROWS], const uint32_t (&pool)[POOL], uint32_t index,
                           uint32_t* count) {
    ASSERT(count);
    // For rows whose lists begin at pool positions 0, none and 3, row 0 gets a count of 3, because
    // the search skips the row without a list. This holds only while lists stay in row order; a
    // later row pointing further back would make the difference wrong.
    const uint32_t* list = rows[index].list;
    *count = 0;
    // A row without a list gives null and a count of 0, which is already set at this point.
    if (!list)
        return nullptr;
    // Stays in force when no later row has a list, so the last list runs to the end of the pool.
    const uint32_t* end = pool + POOL;
    for (size_t row = index + 1; row < ROWS; ++row)
        if (rows[row].list) {
            end = rows[row].list;
            break;
        }
    *count = uint32_t(end - list);
    return list;
}

}  // namespace

const uint32_t* ConstItemPvpGetItemCode(uint32_t index, uint32_t* count) {
    ASSERT(index < ITEM_PVP_ITEM_COUNT);
    return PvpRowList(ConstData::s_itemPvpItem, ConstData::s_itemPvpItem_u32, index, count);
}

// Uses the same layout rules as the item lists, with the unlock table and its own pool.
const uint32_t* ConstItemPvpGetUnlockCode(uint32_t unlockIndex, uint32_t* count) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    return PvpRowList(ConstData::s_itemPvpUnlock, ConstData::s_itemPvpUnlock_u32, unlockIndex, count);
}

TextId ConstItemGetAttribute(uint32_t attribute) {
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return ConstData::s_itemAttribute[attribute];
}

const ConstItemBook* ConstItemGetBook(uint32_t book) {
    ASSERT(book < ITEM_BOOKS);
    return &ConstData::s_itemBook[book];
}

TextId ConstItemGetDescription(uint32_t description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return ConstData::s_itemDescription[description];
}

const ConstItemElement* ConstItemGetElement(uint32_t element) {
    ASSERT(element < ITEM_ELEMENTS);
    return &ConstData::s_itemElement[element];
}

const ConstItemFormula* ConstItemGetFormula(uint32_t formula) {
    ASSERT(formula < ITEM_FORMULAS);
    return &ConstData::s_itemFormula[formula];
}

uint32_t ConstItemGetStarterItems(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t* count) {
    // Chapter 0 has a block in the tables but is not accepted here, so chapters run from 1 to
    // MISSION_CHAPTER_COUNT inclusive.
    ASSERT(chapter);
    ASSERT(chapter <= MISSION_CHAPTER_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(type < ITEM_STARTER_TYPES);
    // Professions vary fastest, then types, then chapters. With 11 professions, type 1 of
    // profession 2 lies 13 entries into its chapter's block.
    const uint32_t index =
        chapter * ITEM_STARTER_TYPES * CHAR_PROFESSIONS + type * CHAR_PROFESSIONS + profession;
    // The count is optional: callers that need only the item value may pass null.
    if (count)
        *count = ConstData::s_starterCounts[index];
    return ConstData::s_starterItems[index];
}

// ---- Characters ----

TextId ConstCharGetConditionName(uint32_t condition) {
    using ConstData::s_charCondition;
    ASSERT(condition < arrsize(s_charCondition));
    return s_charCondition[condition];
}

TextId ConstCharGetDamageAltName(uint32_t damage) {
    using ConstData::s_charDamage;
    // The size comes from the plain damage table; the compile-time check at the top of the file
    // makes it valid for the alternative names too.
    ASSERT(damage < arrsize(s_charDamage));
    return ConstData::s_charDamageAlt[damage];
}

TextId ConstCharGetDamageName(uint32_t damage) {
    using ConstData::s_charDamage;
    ASSERT(damage < arrsize(s_charDamage));
    return s_charDamage[damage];
}

TextId ConstCharGetFaction(uint32_t faction) {
    using ConstData::s_charFaction;
    ASSERT(faction < arrsize(s_charFaction));
    return s_charFaction[faction];
}

TextId ConstCharGetKindName(uint32_t kind) {
    using ConstData::s_charKind;
    ASSERT(kind < arrsize(s_charKind));
    return s_charKind[kind];
}

TextId ConstCharGetKindSlayingName(uint32_t kind) {
    using ConstData::s_charKindSlaying;
    // Checked against the slaying table's own size, not that of the kind names, so a kind with a
    // plain name is not thereby sure to be accepted here.
    ASSERT(kind < arrsize(s_charKindSlaying));
    return s_charKindSlaying[kind];
}

TextId ConstCharGetMissionMedalName(uint32_t missionMedal) {
    using ConstData::s_charMissionMedal;
    // The none value is rejected on its own, whether or not it would fall inside the table, so
    // callers must handle a missing medal before asking for a name.
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    ASSERT(missionMedal < arrsize(s_charMissionMedal));
    return s_charMissionMedal[missionMedal];
}

TextId ConstCharGetProfessionName(uint32_t profession) {
    using ConstData::s_charProfession;
    ASSERT(profession < arrsize(s_charProfession));
    return s_charProfession[profession];
}

TextId ConstCharGetProfessionAbbrev(uint32_t profession) {
    using ConstData::s_charProfessionAbbrev;
    ASSERT(profession < arrsize(s_charProfessionAbbrev));
    return s_charProfessionAbbrev[profession];
}

TextId ConstCharGetProfessionDesc(uint32_t profession) {
    using ConstData::s_charProfession;
    // Checks against the profession name table, which the compile-time check keeps as long as the
    // description table.
    ASSERT(profession < arrsize(s_charProfession));
    return ConstData::s_charProfessionDesc[profession];
}

uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    using ConstData::s_profChapter;
    // Checked against this table's own size, because the compile-time checks above do not tie it
    // to CHAR_PROFESSIONS.
    ASSERT(profession < arrsize(s_profChapter));
    return s_profChapter[profession];
}

// Two different keys both count as none, so callers should ask here rather than compare with one
// of them.
bool ConstCharIsNoneKey(uint32_t key) {
    return key == ConstData::s_noneKey[0] || key == ConstData::s_noneKey[1];
}
