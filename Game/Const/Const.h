// The game data tables: the game's fixed rule data, compiled into the program and reached only
// through these accessors. Accessors return rows or words of constant tables; an index outside a
// table is a caller's broken invariant and asserts with the table's own bound. Pointers handed
// out stay valid for the life of the process and are never written through.
//
// Every table's content lives in the text files of Game/Const/Data (see the README there); the
// build turns them into constexpr arrays.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Img/Img.h"  // Coord2u
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Counts and "none" values ----
constexpr uint32_t TEXT_STRING_COUNT = 100298;  // also the "no text" id
constexpr uint32_t TEXTEMBS = 72;
constexpr uint32_t TEXTEMB_COLUMNS = 11;
constexpr uint32_t CONST_FONTS = 200;
constexpr uint32_t CONST_FONT_RANGES = 13;
constexpr uint32_t CONST_STRING_FILES = 99;  // string files per language
constexpr uint32_t CHAPTERS = 6;
constexpr uint32_t WORLDS = 9;
constexpr uint32_t MISSIONS = 883;  // also the "no map" id
constexpr uint32_t MISSION_CHAPTER_COUNT = 5;
constexpr uint32_t MISSION_WORLD_GROUPS = 6;
constexpr uint32_t MISSION_WORDS = 31;
constexpr uint32_t SKILL_COUNT = 3436;   // also the "no skill" id
constexpr uint32_t EFFECT_COUNT = 2077;  // also the "no effect" id
constexpr uint32_t ATTRIB_COUNT = 51;    // also the "no attribute" id
constexpr uint32_t TITLE_COUNT = 48;     // also the "no title" id
constexpr uint32_t TOURNAMENT_TICKET_TYPES = 32;
constexpr uint32_t ITEM_PVP_ITEM_COUNT = 343;
constexpr uint32_t ITEM_PVP_UNLOCK_COUNT = 390;
constexpr uint32_t ITEM_ATTRIBUTES = 559;
constexpr uint32_t ITEM_BOOKS = 33;
constexpr uint32_t ITEM_DESCRIPTIONS = 356;
constexpr uint32_t ITEM_ELEMENTS = 41;
constexpr uint32_t ITEM_FORMULAS = 1498;
constexpr uint32_t ITEM_STARTER_TYPES = 6;
constexpr uint32_t CHAR_PROFESSIONS = 11;
constexpr uint32_t CHAR_MISSION_MEDAL_NONE = 0;
constexpr uint32_t GUILD_SERVICES = 15;
constexpr uint32_t CONST_MANIFESTS = 3;
constexpr uint32_t CONST_EULA_FILES = 11;
constexpr uint32_t CONST_MUSIC_PAIRS = 23;

// ---- Row layouts (words in the order the tables store them) ----
// A file name is a short zero-terminated run of 16-bit words naming an archive file (two words of
// name, then zeros); the file layer's ExtractArchiveFileId turns it into a file id.
using ConstFileName = const char16_t*;

struct ConstFont {
    uint32_t selector[4];  // word 0 one of 0, 1, 6, 7, 8; word 1 0..4; word 2 0..7; word 3 0 or 1
    uint32_t size[2];      // pixels
    int32_t flag;          // 0 or -1
    ConstFileName files[CONST_FONT_RANGES];  // one glyph file per character range, null for none
};
struct ConstCharRange {
    uint32_t first;
    uint32_t end;  // one past the last code point
};
struct ConstTextStyle {
    uint32_t id;
    uint32_t font;
    uint32_t flags;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    const char16_t* name;  // empty for unnamed styles
};
struct ConstStringFiles {
    ConstFileName files[CONST_STRING_FILES];
};
struct ConstTextEmb {
    uint32_t id;
    // Column 0 English, then languages 1 to 10, each in the code page that suits the language.
    const char* text[TEXTEMB_COLUMNS];
};
struct ConstTitle {
    uint32_t flag;
    uint32_t titleId;
    TextId name;
};
struct ConstHero {
    uint32_t heroId;
    uint32_t number;
    uint32_t fileId;
    TextId text[3];
};
struct ConstFilePair {
    uint32_t files[2];
};
struct ConstTournamentRecord {
    uint32_t kind;
    uint32_t number1;
    uint32_t number2;
};
struct ConstEffect {
    uint32_t effectId;
    uint32_t fileId;
    uint32_t fileId2;
    uint32_t word;
};
struct ConstAura {
    uint32_t auraId;
    uint32_t fileId;
    uint32_t word;
};
struct ConstGlow {
    uint32_t glowId;
    uint32_t color;  // 0x00RRGGBB
};
struct ConstNpcBang {
    uint32_t id;
    uint32_t files[3];
};
struct ConstStreakClass {
    uint32_t count;
    float fadeSeconds;
    uint32_t textureFileId;  // 0 = none
    uint32_t color;          // 0xAARRGGBB
};
struct ConstFeat {
    uint32_t featId;
    uint32_t number;
    TextId text;
    uint32_t number2;
};
struct ConstMusicPair {
    uint32_t kind;
    uint32_t value;
};
struct ConstEula {
    uint32_t territory;
    uint32_t version;
    ConstFileName files[CONST_EULA_FILES];
};
struct ConstCredits {
    uint32_t category;
    TextId text[4];  // TEXT_STRING_COUNT where empty
};
struct ConstItemPvpItem {
    uint32_t id;
    TextId name;
    uint32_t word[6];  // small selectors and an item code word
    const uint32_t* list;
};
struct ConstItemPvpUnlock {
    uint32_t id;
    TextId text;
    uint32_t word[7];  // selectors, codes and an index
    const uint32_t* list;
};
struct ConstItemBook {
    uint32_t bookId;  // ITEM_BOOKS in unused rows
    uint32_t kind;
    uint32_t flag;
    TextId title;
    uint32_t fileId;
    const uint32_t* contentBegin;  // both null in unused rows
    const uint32_t* contentEnd;
};
struct ConstItemFormula {
    uint32_t code;
    uint32_t number;
    uint32_t word2;
    uint32_t count;
    const uint32_t* list;
};
struct ConstItemElement {
    TextId name;
    uint32_t kind;
    uint32_t value;
};

struct ConstSkill {
    uint32_t id;
    uint32_t value;
    uint32_t chapter;
    uint32_t type;
    uint32_t flags;
    uint32_t flagWords[4];
    uint32_t smallValue;
    uint8_t profession;
    uint8_t attribute;  // ATTRIB_COUNT = none
    uint8_t title;      // TITLE_COUNT = none
    uint8_t pad0 = 0;
    uint32_t relatedSkill;  // SKILL_COUNT = none
    uint8_t selector[4];
    uint8_t statByte;  // 99 = none
    uint8_t energyIndex;
    uint8_t healthSacrifice;
    uint8_t pad1 = 0;
    uint16_t adrenaline;
    uint16_t pad2 = 0;
    float activation;
    float secondTime;
    int32_t param3[2];  // at rank 0 and rank 15; a first value of 0x20000 marks an upkeep
    uint32_t recharge;  // 0 or 0x7FFFFFFF = none
    uint32_t words[2];
    uint32_t value2;
    int32_t param1[2];
    int32_t param2[2];
    float floats[2];
    uint32_t effects[6];  // EFFECT_COUNT = none
    uint32_t images[2];
    uint32_t fileId;
    TextId name;
    TextId descriptions[2];
};
static_assert(sizeof(ConstSkill) == 164);

constexpr uint32_t SKILL_FLAG_STAT = 0x1;
constexpr uint32_t SKILL_FLAG_BAR_LIMIT = 0x4;
constexpr uint32_t SKILL_FLAG_TWO_SLOTS = 0x10;
constexpr uint32_t SKILL_FLAG_BAR_COUNTED = 0x80000;
constexpr uint32_t SKILL_HOTKEYS = 8;

struct ConstAttrib {
    uint32_t profession;  // 1..10, 11 for no profession
    uint32_t attribId;
    TextId name;
    TextId description;
    uint32_t flags;  // bit 0: the profession's primary attribute
};

struct ConstMission {
    uint32_t value0;  // 0..5
    uint32_t group;   // world group 0..5 (ConstMissionGetWorldMissions)
    uint32_t value2;  // 0..27
    uint32_t type;    // 0..21
    uint32_t flags;
    uint32_t imageFileId;  // 0 = none
    uint32_t value6;       // 1..8
    uint32_t value7;       // 1..12
    uint32_t value8;       // 1..4
    uint32_t value9;       // 1..12
    uint32_t value10;      // 0..18
    uint32_t value11;      // 0..4
    uint32_t infoNumber1;  // 1 or 20
    uint32_t infoNumber2;  // 10, 15 or 20
    uint32_t value14;      // 502..1453
    uint32_t successor;    // MISSIONS = none
    uint32_t mapX;         // position on the world map (0, 0 when none)
    uint32_t mapY;
    uint32_t rect[4];   // x0, y0, x1, y1 on the world map (zeros when none)
    uint32_t rect2[4];  // a second rectangle
    uint32_t fileId;
    uint32_t value27;  // 0..25
    uint32_t value28;  // 0..11
    TextId name;
    TextId description;
};
static_assert(sizeof(ConstMission) == MISSION_WORDS * 4);
struct ConstMissionChapter {
    uint32_t maps[3];  // MISSIONS where the chapter has none
    uint32_t count;
    const uint32_t* list;
};
struct ConstWorldMissions {
    uint32_t count;
    const uint32_t* maps;
};
struct ConstWorld {
    uint32_t first;
    uint32_t chunkCX;
    uint32_t chunkCY;
    uint32_t parchmentCX;
    uint32_t parchmentCY;
    uint32_t word512;
    uint32_t satelliteCX;
    uint32_t satelliteCY;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};
// Per style a count (CX x CY of that style) and the cells' file names, row-major, null where a
// cell has no image.
struct ConstWorldMapGrid {
    uint32_t world;
    uint32_t chunkCount;
    const ConstFileName* chunkFiles;
    uint32_t parchmentCount;
    const ConstFileName* parchmentFiles;
    uint32_t satelliteCount;
    const ConstFileName* satelliteFiles;
};

// ---- Text and fonts ----
const ConstFileName* ConstTextGetFileId(uint32_t index);
// One bit per text id (bit i in word i / 32): the texts whose strings carry a security field.
const uint32_t* ConstTextGetEncryptedMask();
// The built-in text in the column that the system code page and the user's language choose,
// converted to UTF-8 (the columns themselves keep their code page's bytes: ConstTxtEmbGetRow).
const char* ConstTxtEmbGet(uint32_t textEmb);
const ConstTextEmb* ConstTxtEmbGetRow(uint32_t textEmb);
const char* ConstTxtEmbGetUtf8(uint32_t textEmb, uint32_t column);
// The column chosen for a code-page class and a user language.
uint32_t ConstTxtEmbColumn(uint32_t codePageClass, uint32_t language);
// The code page that a column's bytes are in.
uint32_t ConstTxtEmbCodePage(uint32_t column);
const ConstFont* ConstFontGet(uint32_t index);
const ConstCharRange* ConstFontGetCharRanges();
const ConstTextStyle* ConstTxtStyleGet(uint32_t index);

// ---- Chapters, titles, heroes, guilds, tournaments, observer mode ----
TextId ConstChapterGetTitle(uint32_t chapter);
TextId ConstChapterGetLabel(uint32_t chapter);
TextId ConstChapterGetName(uint32_t chapter);
const ConstTitle* ConstTitleGetClientData(uint32_t index);
const ConstHero* ConstHeroGetClientData(uint32_t index);
uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetEmblemChoiceCount();
const uint32_t* ConstGuildGetEmblemFileId(uint32_t index);
uint32_t ConstGuildGetShapeCount();
const uint32_t* ConstGuildGetShapeFiles(uint32_t index);
uint32_t ConstGuildGetPatternCount();
const uint32_t* ConstGuildGetPatternFileId(uint32_t index);
void ConstGuildGetService(uint32_t service, uint32_t* value, uint32_t* value2);
CodedString ConstTournamentFormatText(const ConstTournamentRecord& record);
TextId ConstTournamentGetTicketName(uint32_t ticketType);
TextId ConstObserveGetCategoryName(uint32_t category);
TextId ConstObserveGetTypeName(uint32_t type);

// ---- Effects, auras and small render tables ----
const ConstEffect* ConstEffectGet(uint32_t index);
const ConstAura* ConstAuraGet(uint32_t index);
const ConstGlow* ConstGlowGet(uint32_t index);
const ConstNpcBang* ConstNpcBangGet(uint32_t index);
const ConstStreakClass* ConstStreakGetClass(uint32_t index);
const ConstFeat* ConstFeatGet(uint32_t index);
// The text id that names an account feature (below ACCOUNT_FEATURE_COUNT).
constexpr uint32_t ACCOUNT_FEATURE_COUNT = 132;
uint32_t ConstAccountGetFeature(uint32_t feature);
// Rows past the table answer kind 0 and value 0.
void ConstMusicGetPair(uint32_t index, uint32_t* kind, uint32_t* value);

// ---- Download and agreement data ----
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count);
uint32_t ConstManifestGetStamp();
const ConstEula* ConstEulaGet(uint32_t index);
// Start with *cursor 0; each call gives the next row of the category, then null.
const ConstCredits* ConstCreditsEnum(uint32_t category, uint32_t* cursor);

// ---- Items ----
const ConstItemPvpItem* ConstItemPvpGetItem(uint32_t index);
const ConstItemPvpUnlock* ConstItemPvpGetUnlock(uint32_t unlockIndex);
// Tests put rows of their own in place of a table row (null: the table's own again).
void ConstItemPvpSetItemForTest(uint32_t index, const ConstItemPvpItem* row);
void ConstItemPvpSetUnlockForTest(uint32_t unlockIndex, const ConstItemPvpUnlock* row);
// The PvP item row's own item-code words (its list) and their count.
const uint32_t* ConstItemPvpGetItemCode(uint32_t index, uint32_t* count);
// The unlock row's own item-code words (its list) and their count.
const uint32_t* ConstItemPvpGetUnlockCode(uint32_t unlockIndex, uint32_t* count);
TextId ConstItemGetAttribute(uint32_t attribute);
const ConstItemBook* ConstItemGetBook(uint32_t book);
TextId ConstItemGetDescription(uint32_t description);
const ConstItemElement* ConstItemGetElement(uint32_t element);
const ConstItemFormula* ConstItemGetFormula(uint32_t formula);
uint32_t ConstItemGetStarterItems(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t* count);

// ---- Characters ----
TextId ConstCharGetConditionName(uint32_t condition);
TextId ConstCharGetDamageAltName(uint32_t damage);
TextId ConstCharGetDamageName(uint32_t damage);
TextId ConstCharGetFaction(uint32_t faction);
TextId ConstCharGetKindName(uint32_t kind);
TextId ConstCharGetKindSlayingName(uint32_t kind);
TextId ConstCharGetMissionMedalName(uint32_t missionMedal);
TextId ConstCharGetProfessionName(uint32_t profession);
TextId ConstCharGetProfessionAbbrev(uint32_t profession);
TextId ConstCharGetProfessionDesc(uint32_t profession);
uint32_t ConstCharGetProfessionChapter(uint32_t profession);
bool ConstCharIsNoneKey(uint32_t key);

// ---- Skills, attributes ----
const ConstSkill* ConstSkillGet(uint32_t index);
// Tests: the row that ConstSkillGet gives for an index until it is set back to null.
void ConstSkillSetRowForTest(uint32_t index, const ConstSkill* row);
const uint32_t* ConstSkillGetEnergy(uint32_t index);
uint32_t ConstSkillScale(uint32_t rank, int32_t min, int32_t max);
bool ConstSkillTypeIsSpecial(uint32_t type);
uint8_t ConstSkillGetHotkeyConflicts(uint32_t skill, uint32_t hotkey,
                                     const uint32_t hotkeySkills[SKILL_HOTKEYS]);
// The same rule over any skill table (rows indexed by skill id).
uint8_t ConstSkillGetHotkeyConflictsIn(const ConstSkill* table, uint32_t count, uint32_t skill,
                                       uint32_t hotkey, const uint32_t hotkeySkills[SKILL_HOTKEYS]);
uint32_t ConstAttribGetProfession(uint32_t index);
TextId ConstAttribGetName(uint32_t index);
TextId ConstAttribGetDescription(uint32_t index);
uint32_t ConstAttribGetFlags(uint32_t index);
// Start with *cursor 0; each call gives the next attribute of the profession, then ATTRIB_COUNT.
uint32_t ConstAttribEnumByProfession(uint32_t profession, uint32_t* cursor);

// ---- Missions, worlds, world maps ----
const ConstMission* ConstMissionGetClientData(uint32_t index);
// Puts a test's row in place of the table's for a map (null: the table's own again).
void ConstMissionSetRowForTest(uint32_t index, const ConstMission* row);
const ConstMissionChapter* ConstMissionGetChapterData(uint32_t index);
const uint32_t* ConstMissionGetWorldMissions(uint32_t index, uint32_t* count);
const ConstWorld* ConstWorldGetData(uint32_t index);
ConstFileName ConstWorldMapGetChunkFile(uint32_t world, Coord2u chunk);
ConstFileName ConstWorldMapGetParchmentFile(uint32_t world, Coord2u chunk);
ConstFileName ConstWorldMapGetSatelliteFile(uint32_t world, Coord2u chunk);
// The grids of worlds 0..6 (worlds 7 and 8 have none).
const ConstWorldMapGrid* ConstWorldMapGetGrid(uint32_t world);
bool ConstColorHasTeamMaps(uint32_t mapId);

// ---- Sealed decks ----
// Per profession: the fixed skills (SKILL_COUNT for none), the main pools A, B, C and the second
// pool D.
struct ConstSealedDeck {
    uint32_t profession;
    uint32_t fixedCount;
    const uint32_t* fixed;
    uint32_t countA;
    const uint32_t* poolA;
    uint32_t countB;
    const uint32_t* poolB;
    uint32_t countC;
    const uint32_t* poolC;
    uint32_t countD;
    const uint32_t* poolD;
};
constexpr uint32_t CONST_SEALED_ALL_PROFESSIONS = 11;  // the profession code of a full deck
constexpr uint32_t CONST_SEALED_SEEDS = 20;

// Appends the deck that the seed gives; total is the skills per profession, code a profession
// 1..10, 0 for only the common skills or 11 for every profession. Nothing for seed 0.
void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t total, uint32_t code,
                          bool noSecond);
// Whether the skill is in the seed's deck of the profession (0..10) at a total of 20: its fixed
// and main part, or with second set its second part. True for every skill when the seed is 0.
bool ConstSealedDeckCheck(uint32_t skill, uint32_t seed, uint32_t profession, bool second);
bool ConstSealedDeckIsMap(uint32_t mapId);
// One draw: a pick each from B and C, then count (less those picks) from the rest of B and C and
// all of A. A count at or below zero draws nothing from the pool.
struct ConstSealedPools {
    const uint32_t* a;
    uint32_t countA;
    const uint32_t* b;
    uint32_t countB;
    const uint32_t* c;
    uint32_t countC;
};
void SealedDeckDraw(TArray<uint32_t>* deck, const ConstSealedPools& pools, uint32_t seed, int32_t count);
// The skills of the list other than SKILL_COUNT; returns how many it appended.
uint32_t SealedDeckAppendList(TArray<uint32_t>* deck, uint32_t count, const uint32_t* list);
// Whether SealedDeckDraw with these arguments would append the skill.
bool SealedDeckDrawContains(uint32_t skill, const ConstSealedPools& pools, uint32_t seed, int32_t count);
const ConstSealedDeck* ConstSealedDeckGetProfession(uint32_t profession);

// ---- Character appearance and weekly rotations ----
constexpr uint32_t CHAR_APPEARANCES = 8;
constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;
constexpr uint32_t CHAR_APPEARANCE_CHAPTERS = 3;
// Flat indexes of the restyling lists at or above this are taken as 0.
constexpr uint32_t CHAR_STYLE_INDEX_LIMIT = 32;
struct ConstAppearanceCount {
    uint32_t feature;
    uint32_t chapter;
    uint32_t sex;
    uint32_t count[CHAR_PROFESSIONS - 1];  // professions 1..10
};
// The choices that each chapter adds to a restyling list, in chapter order.
struct ConstStyleList {
    uint32_t feature;
    uint32_t sex;
    uint32_t profession;
    uint32_t count0;
    const uint32_t* list0;
    uint32_t count1;
    const uint32_t* list1;
    uint32_t count2;
    const uint32_t* list2;
};
uint32_t ConstCharGetAppearanceCount(uint32_t feature, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstCharGetStyleCount1(uint32_t profession);
uint32_t ConstCharGetStyleCount2(uint32_t profession, uint32_t sex);
uint32_t ConstCharGetStyleCount7(uint32_t profession);
// Past a list's end the local index is the flat index itself; the chapter becomes 1 for professions
// 7 and 8 and 2 for professions 9 and 10, and is left as the caller set it for the others.
void ConstCharSplitAppearance1(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter);
void ConstCharSplitAppearance2(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter,
                               uint32_t sex);
void ConstCharSplitAppearance7(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter);
// Chapter 0 gives the local index itself; a pair of chapter 1 or 2 that the list does not hold
// gives CHAR_STYLE_JOIN_MISSING.
constexpr uint32_t CHAR_STYLE_JOIN_MISSING = 0;
uint32_t ConstCharJoinAppearance1(uint32_t local, uint32_t chapter, uint32_t profession);
uint32_t ConstCharGetAppearanceDefault(uint32_t local, uint32_t chapter, uint32_t profession, uint32_t sex);
uint32_t ConstCharJoinAppearance7(uint32_t local, uint32_t chapter, uint32_t profession);
// The stored hair and skin colour values of a race's index-th creation choice (race 0: the index);
// each race's choices have values of their own.
uint32_t ConstCharGetHairColorValue(uint32_t index, uint32_t race, uint32_t profession);
uint32_t ConstCharGetSkinColorValue(uint32_t index, uint32_t race, uint32_t profession);
// Week numbers count from 2001-06-04 15:00 UTC.
constexpr uint32_t CHAR_WEEK_START_MINUTES = 222660;
constexpr uint32_t CHAR_WEEK_MINUTES = 10080;
uint32_t ConstCharGetWeeklyEvent();
uint32_t ConstCharGetWeeklyEvent2();
uint32_t ConstCharGetMercenaryHero(uint32_t id);

// ---- Colours, dyes, composites and costumes ----
// A colour record: lightness shift, scale, hue angle in radians, saturation scale, value scale.
struct ConstColor {
    float f0;
    float f1;
    float f2;
    float f3;
    float f4;
};
constexpr ConstColor CONST_COLOR_IDENTITY = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
// The 5-byte form of a record (hair, skin and material colours).
struct ConstColorBytes {
    uint8_t b[5];
};
struct ConstColorTeam {
    TextId name;
    uint32_t primary;    // 0xAARRGGBB
    uint32_t secondary;  // 0xAARRGGBB
};
struct ConstColorGuild {
    float f[4];  // f1..f4
    float min;   // range of f0 over the brightness steps
    float max;
};
struct ConstGuildColor {
    uint32_t colorId;
    uint32_t brightness;
};
struct ConstDyeField {
    uint32_t shift;
    uint32_t bits;
    float min;
    float max;
};
struct ConstColorRange {
    uint32_t start;
    uint32_t count;
};
struct ConstCompositeRect {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};
// One list of rectangles: its first rectangle and the 9 component starts relative to it.
struct ConstCompositeList {
    uint32_t first;
    uint32_t start[9];
};
constexpr uint32_t COSTUME_BODY_COUNT = 23;
constexpr uint32_t COSTUME_HAT_COUNT = 59;
constexpr uint32_t COSTUME_COLUMNS = 10;  // professions 0..9; profession 10 has no items
struct ConstCostumeBody {
    uint32_t word;
    uint32_t item[COSTUME_COLUMNS * 4];  // column x 4 + slot
};
struct ConstCostumeHat {
    uint32_t word;
    uint32_t item[COSTUME_COLUMNS];
};
constexpr uint32_t COLOR_COUNT_TEAM = 7;
constexpr uint32_t COLOR_COUNT_GUILD = 16;
constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr uint32_t ITEM_COLORS = 14;
constexpr uint32_t ITEM_MATERIALS = 50;
constexpr uint32_t ITEM_COLOR_IDENTITY = 57400;         // an undyed first-form value
constexpr uint32_t ITEM_COLOR_FLAG_MIXED = 0x20000000;  // marks a second-form value
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;
constexpr uint32_t COMPOSITE_COMPONENTS = 8;

uint32_t* ConstColorGetPrimary(uint32_t* out, uint32_t colorId);
uint32_t* ConstColorGetSecondary(uint32_t* out, uint32_t colorId);
const ConstColor* ConstColorGetInfo(uint32_t colorId);
TextId ConstColorGetName(uint32_t colorId);
uint8_t ConstColorPackGuild(ConstGuildColor color);
ConstGuildColor ConstColorUnpackGuild(uint32_t packed);
void ConstColorGetGuild(uint32_t packed, ConstColor* result);
void ConstColorGetGuildParts(ConstGuildColor colorGuild, ConstColor* result);
void ConstColorDecodeShift(int8_t h, int8_t s, int8_t v, double out[3]);
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t flags);
// A second-form value without a colour nibble, or of colours 14 and 15 alone, gives the identity
// record; at most four colours are mixed.
void ConstItemColorUnpack(uint32_t packed, uint32_t flags, uint32_t material, ConstColor* out);
void ConstItemColorMix(uint32_t packed, uint32_t material, ConstColor* out);
// The same mix over any material colour table (rows material x ITEM_COLORS + colour).
void ConstItemColorMixIn(const ConstColorBytes* materials, uint32_t materialCount, uint32_t packed,
                         uint32_t material, ConstColor* out);
void ConstItemColorToFloats(const uint8_t bytes[5], ConstColor* out);
// The colour as blue, green, red.
void ConstItemColorToRgb(const uint8_t bytes[5], uint8_t out[3]);
const uint8_t* ConstItemGetMaterialColor(uint32_t color, uint32_t material);
TextId ConstItemGetColor(uint32_t color);
uint32_t ConstItemColorGetCreateDye(uint32_t index);
const uint8_t* ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
const uint8_t* ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);
const uint32_t* ConstColorHairGetFlags(uint32_t index);
const uint32_t* ConstColorSkinGetFlags(uint32_t index);
const ConstCompositeRect* ConstCompositeGetTexture(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                   uint32_t component, uint32_t* count);
uint32_t ConstCompositeGetComponent(uint32_t type);
const Coord2u* ConstCompositeGetBlitDims(uint32_t blitId);
uint32_t ConstCompositeGetBlitFormat(uint32_t blitId);
uint32_t ConstCostumeGetBodyValue(uint32_t set);
uint32_t ConstCostumeGetBodyItem(uint32_t set, uint32_t slot, uint32_t profession);
uint32_t ConstCostumeFindBodySet(uint32_t itemKey, uint32_t profession);
uint32_t ConstCostumeGetHatValue(uint32_t set);
uint32_t ConstCostumeGetHatItem(uint32_t set, uint32_t profession);
uint32_t ConstCostumeFindHatSet(uint32_t itemKey, uint32_t profession);

// ---- Keys and time texts ----
constexpr uint32_t CONST_KEY_BINDINGS = 117;
constexpr uint32_t CONST_KEY_FIRST = 128;
constexpr uint32_t CONST_KEY_TERM = 298;
struct ConstKeyInfo {
    TextId name;
    TextId text2;
};
// The name of a key code or action; keys that print a character on the US layout are named by it.
CodedString ConstKeyGetName(uint32_t key);
// The same with the key's character given (0 for none).
CodedString ConstKeyGetNameWithChar(uint32_t key, char16_t keyChar);
CodedString ConstKeyGetInfo(uint32_t key);
// The default key-binding table, one entry per key.
const uint32_t* ConstKeyGetDefaultBindings();

// ConstTimeFormatDate flags.
constexpr uint32_t CONST_TIME_24H = 0x1;
constexpr uint32_t CONST_TIME_AMPM = 0x2;
constexpr uint32_t CONST_TIME_LEADING_ZERO = 0x4;
constexpr uint32_t CONST_TIME_UTC = 0x8;
CodedString ConstTimeFormatDay(uint64_t fileTime);
CodedString ConstTimeFormatClock(uint64_t fileTime, bool flag);
CodedString ConstTimeFormatDate(uint64_t fileTime, uint32_t flags);
CodedString ConstTimeFormatClockSecs(uint32_t seconds);
CodedString ConstTimeFormatHoursMinutes(uint32_t seconds);
CodedString ConstTimeFormatElapsed(uint32_t seconds);
CodedString ConstTimeFormatElapsedDesc(const TimeSplit& desc);
CodedString ConstTimeGetMonthName(uint32_t month, bool shortName);
