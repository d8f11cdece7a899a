// The account client: what the game server reports about the player's account as a whole (the
// skills and PvP item upgrades unlocked on it, with the upgrades' item codes, and the account
// unlock flags), the player's skill and equipment templates kept as text files in the per-user
// data folder, and the template codes that carry those templates as short text.
//
// The state lives in the account client context in property-context slot 10 of the thread that
// runs the game; every call below reads it from the calling thread's context. Changes reach the
// interface as frame messages (UiMsg.h).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Base64.h"
#include "Base/Rtl/BitArray.h"

#include <cstdint>

// ---- Template records ----

constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_SKILL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPE_EQUIP = 1;
constexpr uint32_t ACCOUNT_TEMPLATE_TYPES = 2;
constexpr uint32_t ACCOUNT_TEMPLATE_STORE_LOCAL = 0;
constexpr uint32_t ACCOUNT_TEMPLATE_STORES = 1;

// Error words of the template and code operations: set to OK when an operation starts.
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_DATA = 0;  // the code is not valid
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_NAME = 1;  // the name is empty once cleaned
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_FILE = 2;  // a file or folder could not be read or written
constexpr uint32_t ACCOUNT_TEMPLATE_ERROR_OK = 3;

// The kinds a code text can be (AccountCliTemplateCodeGetType, AcctTemplateDecode).
constexpr uint32_t ACCOUNT_CODE_SKILL = 0;
constexpr uint32_t ACCOUNT_CODE_EQUIP = 1;
constexpr uint32_t ACCOUNT_CODE_INVALID = 2;

constexpr uint32_t ACCOUNT_SKILL_ATTRIBS = 12;
constexpr uint32_t ACCOUNT_SKILL_SLOTS = 8;
constexpr uint32_t ACCOUNT_SKILL_RANK_MAX = 12;
constexpr uint32_t ACCOUNT_EQUIP_ITEMS = 7;
constexpr uint32_t ACCOUNT_EQUIP_UPGRADES = 3;

struct AccountTemplateDataSkill {
    uint32_t profPrimary;    // 1..10 in a valid template
    uint32_t profSecondary;  // 0 = none
    uint32_t attribCount;    // used entries of attrib and attribValue
    uint32_t attrib[ACCOUNT_SKILL_ATTRIBS];
    uint32_t attribValue[ACCOUNT_SKILL_ATTRIBS];  // ranks 0..12
    uint32_t skill[ACCOUNT_SKILL_SLOTS];          // 0 = empty slot
};

struct AccountTemplateItem {
    uint32_t slot;                             // equipment slot, 3 bits in the code
    uint32_t pvpItemIndex;                     // row of the PvP item table
    uint32_t upgradeCount;                     // 0..3
    uint32_t upgrade[ACCOUNT_EQUIP_UPGRADES];  // PvP unlock ids
    uint32_t color;                            // dye colour, not 1
};

struct AccountTemplateDataEquip {
    uint32_t itemCount;  // 0..7
    AccountTemplateItem item[ACCOUNT_EQUIP_ITEMS];
};

// ---- Template codes (no state; the caller's records and buffers) ----

// Encodes a record into a zero-terminated wide code (code resized to its length plus one). A
// record that breaks the field limits asserts.
void AcctTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code);
void AcctTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code);
// Decodes a code: true for a valid record; else false, error 0 and the record cleared. The text
// ends at its first character outside the code alphabet.
bool AcctTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* data, uint32_t* error);
bool AcctTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* data, uint32_t* error);
// The kind test over a bit stream: decodes into the record its leading nibble chooses and returns
// ACCOUNT_CODE_SKILL, ACCOUNT_CODE_EQUIP or ACCOUNT_CODE_INVALID.
uint32_t AcctTemplateDecode(CBitReader* reader, AccountTemplateDataSkill* skill,
                            AccountTemplateDataEquip* equip);
// The decoders and encoders of a stream already in bits (the caller flushes the writer).
bool AcctTemplateReadSkill(CBitReader* reader, AccountTemplateDataSkill* data);
bool AcctTemplateReadEquip(CBitReader* reader, AccountTemplateDataEquip* data);
void AcctTemplateWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data);
void AcctTemplateWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data);
// The character layer: chars narrow characters (up to the first one outside the alphabet) to
// bytes, the last one padded with zero bits; and bytes to ceil(8 * bytes / 6) characters, then a
// terminator.
void AcctTemplateTextToBits(TArray<uint8_t>* bytes, const char* text, uint32_t chars);
void AcctTemplateBitsToText(TArray<char>* text, const TArray<uint8_t>& bytes);
// 1 when the secondary profession is set and a used attribute or a skill belongs to it.
uint32_t AcctTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
// Drops a secondary profession that nothing uses.
void AcctTemplateSkillNormalize(AccountTemplateDataSkill* data);

// ---- Unlocks ----

constexpr uint32_t ACCOUNT_UNLOCK_FLAGS = 256;
constexpr uint32_t ACCOUNT_UNLOCK_CODE_WORDS = 64;
constexpr uint32_t ACCOUNT_SKILL_SET_WORDS = 128;
constexpr uint32_t ACCOUNT_TEXT_CHARS = 122;  // the account text's capacity, terminator included

// The payload of UI_MSG_PVP_UNLOCK_ADDED: the unlock, its composed name and description, and the
// first value of its table row.
struct AccountPvpUnlockNotice {
    uint32_t unlock;
    const char16_t* name;
    const char16_t* description;
    uint32_t value;
};

// The unlocked-skill set and the owned PvP unlocks (bit n for id n); read-only.
const TBitArray& AccountCliSkillUnlockGetBits();
const TBitArray& AccountCliPvpUnlockGetBits();
// The account unlock flags (bit n for flag n); read-only.
const TBitArray& AccountCliFlagGetBits();
// Nonzero once a batch of PvP unlocks has been committed.
uint32_t AccountCliPvpUnlocksLoaded();
// Clears both outputs, then composes the unlock's name and description from the account's code
// words when the account owns it, else from the unlock table's; returns the composer's answer.
// An unlock id outside the table answers 0.
uint32_t AccountCliPvpUnlockGetName(uint32_t unlock, uint32_t flags, TArray<char16_t>* name,
                                    TArray<char16_t>* description);
// The account's item-code words of an owned unlock (null and 0 when it is not owned or has none).
const uint32_t* AccountCliPvpUnlockGetCode(uint32_t unlock, uint32_t* count);
// Leaving a game: drops an unfinished batch of PvP unlocks; committed ones stay.
void AccountCliResetGame();
// What is left of an account feature; no message fills the features yet, so always 0.
uint32_t AccountCliFeatureGetAvailable(uint32_t feature);

// The PvP unlock name composer (the item client's): unlock id, flags, code words, outputs.
using AccountPvpUnlockNameProc = uint32_t (*)(uint32_t unlock, uint32_t flags, uint32_t codeCount,
                                              const uint32_t* codes, TArray<char16_t>* name,
                                              TArray<char16_t>* description);
// Null: the unlock table's name text alone, as a coded string in name, description empty.
void AccountCliSetPvpUnlockNameProc(AccountPvpUnlockNameProc proc);

// The account protocol's receive rows (ids 16 to 29), for tests that serve them.
const struct MsgRecvDef* AccountCliRecvRows(uint32_t* count);

// ---- Template stores ----

void AccountCliTemplateLoad(uint32_t type);
uint32_t AccountCliTemplateIsReady(uint32_t type);
void AccountCliTemplateUnload(uint32_t type);
// Enumerators: start with *id 0; 1 and the next id, or 0 and *id 0 at the end. A folder or template
// is listed when its name holds filterPath with no backslash after it (empty: the top level).
uint32_t AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* dirId);
uint32_t AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* templateId);
const char16_t* AccountCliTemplateDirGetName(uint32_t dirId);
// The part of the name after its last backslash.
const char16_t* AccountCliTemplateGetName(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
// The per-user data folder joined with the type's folder (MAX_PATH characters).
void AccountCliTemplateGetDirPath(uint32_t type, uint32_t reserved, char16_t* path);
uint32_t AccountCliTemplateGetSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error);
uint32_t AccountCliTemplateGetEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error);
uint32_t AccountCliTemplateSaveSkill(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataSkill& data, uint32_t* error);
uint32_t AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataEquip& data, uint32_t* error);
uint32_t AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error);
uint32_t AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);

// The code operations for the interface; a null error gets a scratch word.
void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code);
uint32_t AccountCliTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* data,
                                         uint32_t* error);
void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code);
uint32_t AccountCliTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* data,
                                         uint32_t* error);
uint32_t AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data);
void AccountCliTemplateSkillNormalize(AccountTemplateDataSkill* data);
// The kind of a code text (chat recognises template codes by it).
uint32_t AccountCliTemplateCodeGetType(const char16_t* code);
