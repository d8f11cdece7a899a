// The game data tables: the game's fixed rule data, compiled into the program and reached only
// through these accessors. Accessors return rows or words of constant tables; an index outside a
// table is a caller's broken invariant and asserts with the table's own bound. Pointers handed
// out stay valid for the life of the process and are never written through.
//
// Every table's content lives in the text files of Game/Const/Data (see the README there); the
// build turns them into constexpr arrays.
#pragma once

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
const ConstMissionChapter* ConstMissionGetChapterData(uint32_t index);
const uint32_t* ConstMissionGetWorldMissions(uint32_t index, uint32_t* count);
const ConstWorld* ConstWorldGetData(uint32_t index);
ConstFileName ConstWorldMapGetChunkFile(uint32_t world, Coord2u chunk);
ConstFileName ConstWorldMapGetParchmentFile(uint32_t world, Coord2u chunk);
ConstFileName ConstWorldMapGetSatelliteFile(uint32_t world, Coord2u chunk);
// The grids of worlds 0..6 (worlds 7 and 8 have none).
const ConstWorldMapGrid* ConstWorldMapGetGrid(uint32_t world);
bool ConstColorHasTeamMaps(uint32_t mapId);

// ---- Keys ----
constexpr uint32_t CONST_KEY_BINDINGS = 117;
// The default key-binding table, one entry per key.
const uint32_t* ConstKeyGetDefaultBindings();
