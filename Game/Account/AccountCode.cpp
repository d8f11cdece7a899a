// Template codes: skill and equipment templates as bit streams written six bits to a character
// over the Base64 alphabet (no padding). Decoding validates every field against the game's tables,
// so a code pasted by another player or read from a file never yields a record that the skill or
// equipment windows cannot show.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Str.h"
#include "Game/Account/AccountCli.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Const/Const.h"

#include <cstring>

namespace AccountCodeDetail {

// A character's position here is its six-bit value, so the order must match the ranges in
// AlphabetIndex: 'A' is 0, 'a' 26, '0' 52, '/' 63. Changing one without the other breaks the round
// trip.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Values of a code's leading nibble. After 14 or 15 a version nibble follows; after any other
// value the body starts at once.
constexpr uint32_t CODE_TYPE_SKILL = 14;
constexpr uint32_t CODE_TYPE_EQUIP = 15;
constexpr uint32_t CODE_TYPE_LEGACY_EQUIP = 1;
constexpr uint32_t CODE_VERSION = 0;

// -1 for a character outside the alphabet.
int32_t AlphabetIndex(char ch) {
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9')
        return ch - '0' + 52;
    if (ch == '+')
        return 62;
    if (ch == '/')
        return 63;
    // The caller takes -1 as the end of the code, so a terminator, a space or an '=' stops the
    // reading without being an error in itself.
    return -1;
}

// The bit length of the largest value (at least 1), less minBits, never below 0.
uint32_t WidthCode(uint32_t largest, uint32_t minBits) {
    // With minBits 4, a largest value of 20 has five bits and gives 1, while 7 fits in the minimum
    // and gives 0. The reader adds minBits back to get the field width. Zero is treated as 1 so
    // that there is a high bit to find.
    const uint32_t high = MathHighBitPos(largest ? largest : 1);
    return high >= minBits ? high + 1 - minBits : 0;
}

// The attribute must belong to one of the two professions, and one whose flags equal 1 must belong
// to the primary. The range test comes first because the lookups below need a valid attribute
// number.
bool AttribValid(uint32_t attrib, uint32_t rank, uint32_t primary, uint32_t secondary) {
    if (rank > ACCOUNT_SKILL_RANK_MAX || attrib >= ATTRIB_COUNT)
        return false;
    const uint32_t profession = ConstAttribGetProfession(attrib);
    if (profession == CHAR_PROFESSIONS || (profession != primary && profession != secondary))
        return false;
    return ConstAttribGetFlags(attrib) != 1 || profession == primary;
}

// An empty slot passes, and so does a skill of profession 0 whatever the template's professions
// are. The range test must stay ahead of the table lookup.
bool SkillValid(uint32_t skill, uint32_t primary, uint32_t secondary) {
    if (!skill)
        return true;
    if (skill >= SKILL_COUNT)
        return false;
    const ConstSkill* row = ConstSkillGet(skill);
    if (AcctTemplateSkillFlag(row) != 1)
        return false;
    return !row->profession || row->profession == primary || row->profession == secondary;
}

// Reads what follows the type and version nibbles, in the order AcctTemplateWriteSkill writes it.
// A bad field only clears valid and reading goes on, so on false the record may hold rejected
// values and the caller must clear or discard it.
bool ReadSkillBody(CBitReader* reader, AccountTemplateDataSkill* data) {
    // The two-bit code 0 to 3 gives profession fields of 4, 6, 8 or 10 bits.
    const uint32_t profBits = 4 + 2 * reader->Read(2);
    data->profPrimary = reader->Read(profBits);
    data->profSecondary = reader->Read(profBits);
    bool valid = data->profPrimary >= 1 && data->profPrimary < CHAR_PROFESSIONS &&
                 data->profSecondary < CHAR_PROFESSIONS;
    data->attribCount = reader->Read(4);
    // A full count of 12 is refused too, matching the writer's assert, so a valid record uses at
    // most 11 entries.
    if (data->attribCount >= ACCOUNT_SKILL_ATTRIBS)
        valid = false;
    const uint32_t attribBits = 4 + reader->Read(4);
    // The four-bit count can be as high as 15, so the loop is held to the arrays' size even when
    // the count has already been refused.
    const uint32_t attribs =
        data->attribCount < ACCOUNT_SKILL_ATTRIBS ? data->attribCount : ACCOUNT_SKILL_ATTRIBS;
    for (uint32_t i = 0; i < attribs; ++i) {
        data->attrib[i] = reader->Read(attribBits);
        data->attribValue[i] = reader->Read(4);
        // Tested only while everything before was valid, so a later good field cannot undo an
        // earlier failure.
        if (valid)
            valid =
                AttribValid(data->attrib[i], data->attribValue[i], data->profPrimary, data->profSecondary);
    }
    const uint32_t skillBits = 8 + reader->Read(4);
    for (uint32_t& skill : data->skill) {
        skill = reader->Read(skillBits);
        if (valid)
            valid = SkillValid(skill, data->profPrimary, data->profSecondary);
    }
    // Reads are not checked one by one, so a code that stops short is caught here. Bits left after
    // the last skill are ignored, which they must be because encoding pads the text.
    return valid && !reader->IsOverrun();
}

// Reads an equipment body using the two field widths stored at its start. The three-bit item count
// reaches at most 7 and the two-bit upgrade count at most 3, exactly the array sizes, so neither
// loop needs a clamp. Enlarging a count field would need a bound here.
bool ReadEquipBody(CBitReader* reader, AccountTemplateDataEquip* data) {
    const uint32_t itemBits = reader->Read(4);
    const uint32_t unlockBits = reader->Read(4);
    data->itemCount = reader->Read(3);
    bool valid = true;
    for (uint32_t i = 0; i < data->itemCount; ++i) {
        AccountTemplateItem& item = data->item[i];
        item.slot = reader->Read(3);
        item.pvpItemIndex = reader->Read(itemBits);
        item.upgradeCount = reader->Read(2);
        item.color = reader->Read(4);
        for (uint32_t u = 0; u < item.upgradeCount; ++u) {
            item.upgrade[u] = reader->Read(unlockBits);
            valid = valid && item.upgrade[u] < ITEM_PVP_UNLOCK_COUNT;
        }
        // The row and the dye colour are checked after the item's upgrades have been read, so a
        // bad item does not shift the position of the fields behind it.
        valid =
            valid && item.pvpItemIndex < ITEM_PVP_ITEM_COUNT && item.color < ITEM_COLORS && item.color != 1;
    }
    return valid && !reader->IsOverrun();
}

// The code text as narrow characters; the alphabet is ASCII, so whatever the conversion makes of
// other characters ends the code.
void WideToNarrow(const char16_t* code, TArray<char>* narrow) {
    const uint32_t chars = StrLen(code);
    // One more than the length makes room for the terminator, which is converted along with the
    // text.
    narrow->SetCount(chars + 1);
    WideToAnsi(narrow->Ptr(), code, chars + 1);
}

void TextToBits(const char16_t* code, TArray<uint8_t>* bytes) {
    TArray<char> narrow;
    WideToNarrow(code, &narrow);
    // The count includes the terminator; it lies outside the alphabet, so the decoding loop stops
    // there at the latest.
    AcctTemplateTextToBits(bytes, narrow.Ptr(), narrow.Count());
}

void BitsToWide(const TArray<uint8_t>& bytes, TArray<char16_t>* code) {
    TArray<char> text;
    AcctTemplateBitsToText(&text, bytes);
    // The narrow text's count already includes its terminator, so the wide code ends up terminated
    // and its count is the length plus one.
    code->SetCount(text.Count());
    AnsiToWide(code->Ptr(), text.Ptr(), text.Count());
}

}  // namespace AccountCodeDetail

using namespace AccountCodeDetail;

uint32_t AcctTemplateSkillFlag(const ConstSkill* row) {
    return row->selector[0];
}

// Each character adds six bits: three characters make 18 bits, which fill two bytes and a quarter
// of a third. A null text is accepted only with a count of zero.
void AcctTemplateTextToBits(TArray<uint8_t>* bytes, const char* text, uint32_t chars) {
    ASSERT(bytes);
    ASSERT(text || !chars);
    CBitWriter writer(bytes);
    for (uint32_t i = 0; i < chars; ++i) {
        const int32_t index = AlphabetIndex(text[i]);
        if (index < 0)
            break;
        writer.Write(6, uint32_t(index));
    }
    // Without the flush, the bits of an unfinished last byte would not reach the array.
    writer.Flush();
}

void AcctTemplateBitsToText(TArray<char>* text, const TArray<uint8_t>& bytes) {
    ASSERT(text);
    CBitReader reader(bytes);
    // The end is tested before each group of six, so the last character may hold fewer real bits:
    // two bytes are 16 bits and give three characters, the third with four of them. Characters are
    // appended, so the caller passes an empty array.
    while (!reader.IsEnd())
        text->Add(kAlphabet[reader.Read(6)]);
    text->Add(0);
}

// Writes the fields in the order ReadSkillBody expects, each group preceded by the width it uses.
// The widths come from the largest value present, so small ids give a shorter code.
void AcctTemplateWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data) {
    ASSERT(writer);
    writer->Write(4, CODE_TYPE_SKILL);
    writer->Write(4, CODE_VERSION);
    const uint32_t larger = data.profPrimary > data.profSecondary ? data.profPrimary : data.profSecondary;
    const uint32_t high = MathHighBitPos(larger ? larger : 1);
    // Up to four bits need code 0, and testing that first also keeps high - 2 from wrapping below
    // zero. A larger profession of 10 gives 0 and four-bit fields; 16 would have a high bit of 4,
    // giving 1 and six-bit fields.
    const uint32_t bitCountEncoding = high + 1 < 5 ? 0 : (high - 2) / 2;
    ASSERT(bitCountEncoding < 4);
    writer->Write(2, bitCountEncoding);
    ASSERT(data.profPrimary < CHAR_PROFESSIONS);
    ASSERT(data.profSecondary < CHAR_PROFESSIONS);
    writer->Write(4 + 2 * bitCountEncoding, data.profPrimary);
    writer->Write(4 + 2 * bitCountEncoding, data.profSecondary);
    ASSERT(data.attribCount < arrsize(data.attrib));
    ASSERT(data.attribCount < 16);
    writer->Write(4, data.attribCount);
    uint32_t largest = 1;
    for (uint32_t i = 0; i < data.attribCount; ++i)
        largest = data.attrib[i] > largest ? data.attrib[i] : largest;
    // The width is shared by all attributes in the record: a largest id of 20 gives code 1, so
    // each takes five bits.
    const uint32_t attribCode = WidthCode(largest, 4);
    ASSERT(attribCode < 16);
    writer->Write(4, attribCode);
    for (uint32_t index = 0; index < data.attribCount; ++index) {
        ASSERT(data.attrib[index] < ATTRIB_COUNT);
        ASSERT(data.attribValue[index] <= 12);
        writer->Write(4 + attribCode, data.attrib[index]);
        writer->Write(4, data.attribValue[index]);
    }
    largest = 1;
    for (uint32_t skill : data.skill)
        largest = skill > largest ? skill : largest;
    // A largest skill id of 300 needs nine bits and gives code 1; eight empty slots give code 0
    // and eight zero bits each.
    const uint32_t skillCode = WidthCode(largest, 8);
    ASSERT(skillCode < 16);
    writer->Write(4, skillCode);
    // Every slot is written, empty ones as 0, because the code carries no skill count and a
    // skill's place is its slot.
    for (uint32_t index = 0; index < ACCOUNT_SKILL_SLOTS; ++index) {
        ASSERT(data.skill[index] < SKILL_COUNT);
        writer->Write(8 + skillCode, data.skill[index]);
    }
}

void AcctTemplateWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data) {
    ASSERT(writer);
    writer->Write(4, CODE_TYPE_EQUIP);
    writer->Write(4, CODE_VERSION);
    // The widths follow the table sizes, not the record, and are stored in the code. The reader
    // uses the stored widths, so codes written before a table grew still read. A table of 1000
    // rows would give the bit length of 1001, which is 10.
    const uint32_t bitCountPvpItemIndex = MathHighBitPos(ITEM_PVP_ITEM_COUNT + 1) + 1;
    const uint32_t bitCountUnlockId = MathHighBitPos(ITEM_PVP_UNLOCK_COUNT + 1) + 1;
    ASSERT(bitCountPvpItemIndex < 16);
    ASSERT(bitCountUnlockId < 16);
    writer->Write(4, bitCountPvpItemIndex);
    writer->Write(4, bitCountUnlockId);
    ASSERT(data.itemCount <= ACCOUNT_EQUIP_ITEMS);
    writer->Write(3, data.itemCount);
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        ASSERT(item.upgradeCount <= ACCOUNT_EQUIP_UPGRADES);
        writer->Write(3, item.slot);
        writer->Write(bitCountPvpItemIndex, item.pvpItemIndex);
        writer->Write(2, item.upgradeCount);
        writer->Write(4, item.color);
        for (uint32_t u = 0; u < item.upgradeCount; ++u)
            writer->Write(bitCountUnlockId, item.upgrade[u]);
    }
}

// Refuses an equipment code by its leading nibble. The version nibble is read only after type 14;
// with any other accepted type, the next bits already belong to the body.
bool AcctTemplateReadSkill(CBitReader* reader, AccountTemplateDataSkill* data) {
    ASSERT(reader);
    ASSERT(data);
    const uint32_t type = reader->Read(4);
    if (type == CODE_TYPE_EQUIP)
        return false;
    if (type == CODE_TYPE_SKILL && reader->Read(4) != CODE_VERSION)
        return false;
    return ReadSkillBody(reader, data);
}

// The mirror of AcctTemplateReadSkill: type 14 is refused, and only type 15 has a version nibble
// to consume.
bool AcctTemplateReadEquip(CBitReader* reader, AccountTemplateDataEquip* data) {
    ASSERT(reader);
    ASSERT(data);
    const uint32_t type = reader->Read(4);
    if (type == CODE_TYPE_SKILL)
        return false;
    if (type == CODE_TYPE_EQUIP && reader->Read(4) != CODE_VERSION)
        return false;
    return ReadEquipBody(reader, data);
}

// The kind is reported only if the whole body validates, so a correct leading nibble is not
// enough. At most one record is written, and after an invalid answer it may be partly filled.
uint32_t AcctTemplateDecode(CBitReader* reader, AccountTemplateDataSkill* skill,
                            AccountTemplateDataEquip* equip) {
    ASSERT(reader);
    ASSERT(skill);
    ASSERT(equip);
    const uint32_t type = reader->Read(4);
    if (type == CODE_TYPE_SKILL || type == CODE_TYPE_EQUIP) {
        if (reader->Read(4) != CODE_VERSION)
            return ACCOUNT_CODE_INVALID;
        if (type == CODE_TYPE_SKILL)
            return ReadSkillBody(reader, skill) ? ACCOUNT_CODE_SKILL : ACCOUNT_CODE_INVALID;
        return ReadEquipBody(reader, equip) ? ACCOUNT_CODE_EQUIP : ACCOUNT_CODE_INVALID;
    }
    // Type 1 marks an equipment body with no version nibble. It must be tested before the
    // fall-through below, which would read it as a skill template.
    if (type == CODE_TYPE_LEGACY_EQUIP)
        return ReadEquipBody(reader, equip) ? ACCOUNT_CODE_EQUIP : ACCOUNT_CODE_INVALID;
    // All remaining nibbles are tried as a skill body, so for text that is no code at all, the
    // field and overrun checks decide.
    return ReadSkillBody(reader, skill) ? ACCOUNT_CODE_SKILL : ACCOUNT_CODE_INVALID;
}

namespace {

// A template's record written as its code text.
template <typename Data>
void TemplateToCode(const Data& data, TArray<char16_t>* code, void (*write)(CBitWriter*, const Data&)) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    CBitWriter writer(&bytes);
    write(&writer, data);
    // Must come before the conversion to text, or the last few bits of the record would be lost.
    writer.Flush();
    BitsToWide(bytes, code);
}

// A template's code text read into its record; a code that does not read leaves the record zeroed
// and the data error.
template <typename Data>
bool TemplateFromCode(const char16_t* code, Data* data, uint32_t* error, bool (*read)(CBitReader*, Data*)) {
    ASSERT(code);
    ASSERT(data);
    ASSERT(error);
    TArray<uint8_t> bytes;
    TextToBits(code, &bytes);
    *error = ACCOUNT_TEMPLATE_ERROR_OK;
    CBitReader reader(bytes);
    // The readers fill only the entries in use, so clearing first leaves the unused attributes,
    // items and upgrades at zero.
    MemZero(data, sizeof(*data));
    if (read(&reader, data))
        return true;
    // A failed read may already have stored fields, so the record is cleared again.
    MemZero(data, sizeof(*data));
    *error = ACCOUNT_TEMPLATE_ERROR_DATA;
    return false;
}

}  // namespace

void AcctTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code) {
    TemplateToCode(data, code, AcctTemplateWriteSkill);
}

void AcctTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code) {
    TemplateToCode(data, code, AcctTemplateWriteEquip);
}

bool AcctTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* data, uint32_t* error) {
    return TemplateFromCode(code, data, error, AcctTemplateReadSkill);
}

bool AcctTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* data, uint32_t* error) {
    return TemplateFromCode(code, data, error, AcctTemplateReadEquip);
}

uint32_t AcctTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    // Skills of no profession carry 0, which would match a secondary of 0 in the loop below, so
    // that case must return first.
    if (!data.profSecondary)
        return 0;
    // The record may come from the caller rather than from a decoded code, so the count is clamped
    // and ids are range-checked before each lookup.
    const uint32_t attribs =
        data.attribCount < ACCOUNT_SKILL_ATTRIBS ? data.attribCount : ACCOUNT_SKILL_ATTRIBS;
    for (uint32_t i = 0; i < attribs; ++i)
        if (data.attrib[i] < ATTRIB_COUNT && ConstAttribGetProfession(data.attrib[i]) == data.profSecondary)
            return 1;
    for (uint32_t skill : data.skill)
        if (skill < SKILL_COUNT && ConstSkillGet(skill)->profession == data.profSecondary)
            return 1;
    return 0;
}

void AcctTemplateSkillNormalize(AccountTemplateDataSkill* data) {
    ASSERT(data);
    // Only the secondary changes: the attributes and skills can stay, since none of them belongs
    // to it.
    if (!AcctTemplateSkillUsesSecondary(*data))
        data->profSecondary = 0;
}

// ---- The interface's forwarders ----

void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code) {
    AcctTemplateSkillToCode(data, code);
}

void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code) {
    AcctTemplateEquipToCode(data, code);
}

uint32_t AccountCliTemplateSkillFromCode(const char16_t* code, AccountTemplateDataSkill* data,
                                         uint32_t* error) {
    // The decoder asserts on a null error pointer, so a caller that does not want the reason gets
    // this local word instead.
    uint32_t scratch;
    return AcctTemplateSkillFromCode(code, data, error ? error : &scratch);
}

uint32_t AccountCliTemplateEquipFromCode(const char16_t* code, AccountTemplateDataEquip* data,
                                         uint32_t* error) {
    uint32_t scratch;
    return AcctTemplateEquipFromCode(code, data, error ? error : &scratch);
}

uint32_t AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    return AcctTemplateSkillUsesSecondary(data);
}

void AccountCliTemplateSkillNormalize(AccountTemplateDataSkill* data) {
    AcctTemplateSkillNormalize(data);
}

uint32_t AccountCliTemplateCodeGetType(const char16_t* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    TextToBits(code, &bytes);
    CBitReader reader(bytes);
    // The records serve only to let the decoder validate the text; their contents are dropped and
    // just the kind is returned.
    AccountTemplateDataSkill skill{};
    AccountTemplateDataEquip equip{};
    return AcctTemplateDecode(&reader, &skill, &equip);
}
