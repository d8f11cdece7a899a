// Template codes: the fixed codes, field widths, the leading-nibble rules of each decoder, the text
// layer, validity against the game tables and round trips of records drawn from those tables.
#include "Game/Account/AccountCli.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks that skill and equipment records become code text and come back unchanged, and that
// malformed codes are refused. Records arrive by two paths: SkillCode and EquipCode run the real
// encoder, while SkillStream and EquipStream write the bit fields by hand, so out-of-range values
// can be put before the decoders too. SkillValid and EquipValid decode a text and also check the
// error word and the cleared record. Tests that need real ids draw them from one shared Tables
// object. A writer must be flushed before its bytes are read, because the last partial byte is
// held back until then.
std::u16string Code(const TArray<char16_t>& code) {
    // The encoder's array counts its terminator, which is dropped here; the array must therefore
    // hold at least one element, or the subtraction would wrap.
    return std::u16string(code.Ptr(), code.Count() - 1);
}

std::u16string SkillCode(const AccountTemplateDataSkill& data) {
    TArray<char16_t> code;
    AcctTemplateSkillToCode(data, &code);
    return Code(code);
}

std::u16string EquipCode(const AccountTemplateDataEquip& data) {
    TArray<char16_t> code;
    AcctTemplateEquipToCode(data, &code);
    return Code(code);
}

// Turns raw bytes into text without going through a record. Code characters are plain ASCII, so
// widening them one by one keeps their values and the result can be passed to the char16_t
// decoders.
std::u16string Text(const TArray<uint8_t>& bytes) {
    TArray<char> text;
    AcctTemplateBitsToText(&text, bytes);
    return std::u16string(text.Ptr(), text.Ptr() + text.Count() - 1);
}

// Streams of the test's own making, fields written as given (invalid ones too).
struct Stream {
    TArray<uint8_t> bytes;
    // Built on the address of this object's own bytes, so bytes has to be declared first, and a
    // Stream is passed by pointer and not copied.
    CBitWriter writer{&bytes};
    Stream& Put(uint32_t bits, uint32_t value) {
        writer.Write(bits, value);
        return *this;
    }
    // Flushes first: a stream of 19 bits has 2 bytes stored before the flush and 3 after it, and
    // without it the last fields would be missing from the text. Call it once, after the last Put.
    std::u16string Code() {
        writer.Flush();
        return Text(bytes);
    }
};

// The defaults are the smallest valid skill body: primary 1, no secondary, no attributes, eight
// empty slots. The width codes leave room for invalid ids as well: 6 bits hold up to 63 and 12
// bits up to 4095, so attribute 51 and skill 3436 can be written without being cut down to
// something valid.
struct RawSkill {
    uint32_t primary = 1, secondary = 0;
    std::vector<std::pair<uint32_t, uint32_t>> attribs;
    uint32_t skills[8] = {};
    uint32_t attribCode = 2, skillCode = 4;  // attribute ids of 6 bits, skill ids of 12
};

// Writes the part of a skill code that follows the leading nibble and any version nibble. The
// order and widths must match what the decoder reads, as nothing in the stream marks where a field
// starts.
void PutSkillBody(Stream* s, const RawSkill& raw) {
    // The 2-bit code 0 gives professions 4-bit fields, enough to carry the invalid value 11. The
    // attribute count also has 4 bits, so a list of more than 15 would not fit.
    s->Put(2, 0)
        .Put(4, raw.primary)
        .Put(4, raw.secondary)
        .Put(4, uint32_t(raw.attribs.size()))
        .Put(4, raw.attribCode);
    // An attribute takes 4 + attribCode bits for its id and 4 for its rank, 10 bits in all with
    // the default code 2.
    for (const auto& [id, rank] : raw.attribs)
        s->Put(4 + raw.attribCode, id).Put(4, rank);
    s->Put(4, raw.skillCode);
    for (uint32_t skill : raw.skills)
        s->Put(8 + raw.skillCode, skill);
}

// One equipment item as written to the stream; the defaults pass the validity checks, so a test
// need set just the field it is about.
struct RawItem {
    uint32_t slot = 2, index = 5, color = 0;
    std::vector<uint32_t> upgrades;
};

// The two nines are the bit widths of the item index and the upgrade id used further down. Nine
// bits reach 511, beyond the first invalid index 343 and upgrade 390. The 3-bit count allows at
// most seven items.
void PutEquipBody(Stream* s, const std::vector<RawItem>& items) {
    s->Put(4, 9).Put(4, 9).Put(3, uint32_t(items.size()));
    for (const RawItem& item : items) {
        // The 2-bit upgrade count allows at most three upgrades, and their ids follow the colour.
        // An item takes 18 bits plus 9 for each upgrade.
        s->Put(3, item.slot).Put(9, item.index).Put(2, uint32_t(item.upgrades.size())).Put(4, item.color);
        for (uint32_t upgrade : item.upgrades)
            s->Put(9, upgrade);
    }
}

// A complete skill code: leading nibble 14, version nibble 0, then the body.
std::u16string SkillStream(const RawSkill& raw) {
    Stream s;
    s.Put(4, 14).Put(4, 0);
    PutSkillBody(&s, raw);
    return s.Code();
}

// A complete equipment code: leading nibble 15, version nibble 0, then the body.
std::u16string EquipStream(const std::vector<RawItem>& items) {
    Stream s;
    s.Put(4, 15).Put(4, 0);
    PutEquipBody(&s, items);
    return s.Code();
}

// Table facts the validity cases stand on: attributes and template skills of each profession.
struct Tables {
    // Indexed by profession. The extra last entry, at CHAR_PROFESSIONS, collects the attributes
    // that belong to no profession.
    std::vector<uint32_t> attribs[CHAR_PROFESSIONS + 1];
    // The subset of attribs whose flags equal 1; a template may use these through its primary
    // profession but not through its secondary.
    std::vector<uint32_t> primaryOnly[CHAR_PROFESSIONS + 1];
    std::vector<uint32_t> skills[CHAR_PROFESSIONS];  // template skills; [0] those of any profession
    // Skill ids that exist in the table but must be refused in a template.
    std::vector<uint32_t> notTemplate;
    Tables() {
        for (uint32_t id = 0; id < ATTRIB_COUNT; ++id) {
            const uint32_t profession = ConstAttribGetProfession(id);
            attribs[profession].push_back(id);
            if (ConstAttribGetFlags(id) == 1)
                primaryOnly[profession].push_back(id);
        }
        // Starts at 1 because skill id 0 stands for an empty slot and is valid in a template
        // whatever the professions.
        for (uint32_t id = 1; id < SKILL_COUNT; ++id) {
            const ConstSkill* row = ConstSkillGet(id);
            if (AcctTemplateSkillFlag(row) == 1)
                skills[row->profession].push_back(id);
            else
                notTemplate.push_back(id);
        }
    }
};

// The tables are scanned on the first call and the result is shared by the tests that follow; they
// get a const reference and copy a list before adding to it.
const Tables& T() {
    static const Tables s_tables;
    return s_tables;
}

// Decodes a skill code, checks what the decoder leaves behind in either outcome and returns
// whether it accepted the code. The checks are EXPECT and not ASSERT because gtest's ASSERT macros
// need a function that returns void.
bool SkillValid(const std::u16string& code) {
    // Left uninitialised, so the comparison with a zero record below shows that the decoder itself
    // cleared it.
    AccountTemplateDataSkill data;
    // A preset that the decoder has to overwrite with one of the two codes expected below.
    uint32_t error = 7;
    const bool valid = AcctTemplateSkillFromCode(code.c_str(), &data, &error);
    if (!valid) {
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
        const AccountTemplateDataSkill zero{};
        EXPECT_EQ(std::memcmp(&data, &zero, sizeof(data)), 0) << "an invalid code leaves the record cleared";
    } else {
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_OK);
    }
    return valid;
}

// The equipment counterpart of SkillValid: the error word must agree with the result, and a
// refused code must leave the whole record zero.
bool EquipValid(const std::u16string& code) {
    AccountTemplateDataEquip data;
    uint32_t error = 7;
    const bool valid = AcctTemplateEquipFromCode(code.c_str(), &data, &error);
    EXPECT_EQ(error, valid ? ACCOUNT_TEMPLATE_ERROR_OK : ACCOUNT_TEMPLATE_ERROR_DATA);
    if (!valid) {
        const AccountTemplateDataEquip zero{};
        EXPECT_EQ(std::memcmp(&data, &zero, sizeof(data)), 0);
    }
    return valid;
}

TEST(AccountCode, FixedCodesOfTheSmallestRecords) {
    AccountTemplateDataSkill skill{};
    skill.profPrimary = 1;
    TArray<uint8_t> bytes;
    CBitWriter writer(&bytes);
    AcctTemplateWriteSkill(&writer, skill);
    // The sum is 8 bits of header, 2 of profession width, 8 of professions, 4 of attribute count,
    // 4 and 4 of width codes and eight skills of 8 bits: 94.
    EXPECT_EQ(bytes.Count(), 11u) << "94 bits: 11 whole bytes before the flush";
    writer.Flush();
    EXPECT_EQ(bytes.Count(), 12u);
    // Twelve bytes are 96 bits, so 16 characters of 6 bits, lowest bit first. O is 14, which gives
    // the leading nibble 14 and two zero bits; Q is 16, whose first two bits complete version 0,
    // the next two are the profession width code 0, and the last two start primary 1.
    EXPECT_EQ(SkillCode(skill), u"OQAAAAAAAAAAAAAA");
    AccountTemplateDataSkill back;
    uint32_t error;
    ASSERT_TRUE(AcctTemplateSkillFromCode(u"OQAAAAAAAAAAAAAA", &back, &error));
    EXPECT_EQ(std::memcmp(&back, &skill, sizeof(skill)), 0);

    const AccountTemplateDataEquip empty{};
    TArray<uint8_t> equipBytes;
    CBitWriter equipWriter(&equipBytes);
    AcctTemplateWriteEquip(&equipWriter, empty);
    // The sum is 4 + 4 for the header, 4 + 4 for the two widths and 3 for the item count.
    EXPECT_EQ(equipBytes.Count(), 2u) << "19 bits";
    equipWriter.Flush();
    EXPECT_EQ(equipBytes.Count(), 3u);
    // P is 15: leading nibble 15 and two zero bits. k is 36, binary 100100: its low two bits end
    // version 0 and its upper four are the index width 9. J is 9, the upgrade width; its top two
    // bits and the lowest bit of A are the item count 0.
    EXPECT_EQ(EquipCode(empty), u"PkJA");
    AccountTemplateDataEquip equip;
    ASSERT_TRUE(AcctTemplateEquipFromCode(u"PkJA", &equip, &error));
    EXPECT_EQ(equip.itemCount, 0u);
    EXPECT_EQ(AccountCliTemplateCodeGetType(u"OQAAAAAAAAAAAAAA"), ACCOUNT_CODE_SKILL);
    EXPECT_EQ(AccountCliTemplateCodeGetType(u"PkJA"), ACCOUNT_CODE_EQUIP);
    EXPECT_EQ(AccountCliTemplateCodeGetType(u""), ACCOUNT_CODE_INVALID);
}

// The width codes the encoder chooses: read back from the code's own fields.
TEST(AccountCode, FieldWidthsFollowTheLargestValue) {
    // The rows sit on both sides of a width step. Attribute ids use 4 + code bits: 15 fits in 4
    // bits, 16 needs 5, 50 needs 6. Skill ids use 8 + code bits: 255 fits in 8, 256 needs 9, 2047
    // needs 11 and 2048 needs 12.
    struct Case {
        uint32_t attrib, skill, attribCode, skillCode;
    } cases[] = {{0, 0, 0, 0},     {15, 255, 0, 0}, {16, 256, 1, 1},
                 {50, 2047, 2, 3}, {0, 2048, 0, 4}, {0, 3435, 0, 4}};
    for (const Case& c : cases) {
        AccountTemplateDataSkill data{};
        data.profPrimary = 10;
        data.profSecondary = 9;
        data.attribCount = 1;
        data.attrib[0] = c.attrib;
        data.attribValue[0] = 12;
        // The value goes into the last slot with the other seven at zero, so the encoder has to
        // look at all eight skills to find the right width.
        data.skill[7] = c.skill;
        TArray<uint8_t> bytes;
        CBitWriter writer(&bytes);
        AcctTemplateWriteSkill(&writer, data);
        writer.Flush();
        // The fields are read in the order they were written; a wrong width anywhere shifts the
        // fields that come after it, so later checks fail too.
        CBitReader r(bytes);
        EXPECT_EQ(r.Read(4), 14u);
        EXPECT_EQ(r.Read(4), 0u);
        EXPECT_EQ(r.Read(2), 0u) << "valid professions keep 4-bit fields";
        EXPECT_EQ(r.Read(4), 10u);
        EXPECT_EQ(r.Read(4), 9u);
        EXPECT_EQ(r.Read(4), 1u);
        EXPECT_EQ(r.Read(4), c.attribCode) << c.attrib;
        EXPECT_EQ(r.Read(4 + c.attribCode), c.attrib);
        EXPECT_EQ(r.Read(4), 12u);
        EXPECT_EQ(r.Read(4), c.skillCode) << c.skill;
        // The eight skills share one width, so the empty slots grow with the largest id.
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(r.Read(8 + c.skillCode), data.skill[i]);
        EXPECT_FALSE(r.IsOverrun());
    }
    // Equipment widths come from the table sizes when written and from the code when read.
    Stream narrow;
    // Hand-written with widths 12 and 11 where the encoder uses 9 and 9. The values 300 and 389
    // are valid ids, so a decoder that assumed 9 bits would misread the fields after the index and
    // fail the checks below.
    narrow.Put(4, 15)
        .Put(4, 0)
        .Put(4, 12)
        .Put(4, 11)
        .Put(3, 1)
        .Put(3, 4)
        .Put(12, 300)
        .Put(2, 1)
        .Put(4, 13)
        .Put(11, 389);
    AccountTemplateDataEquip equip;
    uint32_t error;
    // The string returned by Code is a temporary; it lives until the call in this expression has
    // finished, which is long enough for c_str.
    ASSERT_TRUE(AcctTemplateEquipFromCode(narrow.Code().c_str(), &equip, &error));
    EXPECT_EQ(equip.item[0].pvpItemIndex, 300u);
    EXPECT_EQ(equip.item[0].upgrade[0], 389u);
    EXPECT_EQ(equip.item[0].color, 13u);
}

// Each decoder's rule for the leading nibble, over a valid skill body and a valid equipment body.
TEST(AccountCode, LeadingNibbleRulesOfEachDecoder) {
    RawSkill skillBody;
    std::vector<RawItem> equipBody = {RawItem{}};
    constexpr int ANY = -1;  // whatever the other body makes of these bits
    // One row is a stream and the answers of three readers. With 14 or 15 in front a version
    // nibble follows and must be 0. With 0, 1 or 3 the body follows at once: the general decoder
    // takes 1 as equipment and 0 and 3 as skills, while a typed reader accepts its own body after
    // 1 or 3.
    struct Case {
        uint32_t nibble;
        int version;  // -1: no version nibble
        bool skill;   // which body follows
        int decode;   // AcctTemplateDecode
        int readSkill, readEquip;
    } cases[] = {
        {14, 0, true, ACCOUNT_CODE_SKILL, 1, 0},    {14, 1, true, ACCOUNT_CODE_INVALID, 0, 0},
        {15, 0, false, ACCOUNT_CODE_EQUIP, 0, 1},   {15, 1, false, ACCOUNT_CODE_INVALID, 0, 0},
        {1, -1, false, ACCOUNT_CODE_EQUIP, ANY, 1}, {1, -1, true, ANY, 1, ANY},
        {3, -1, true, ACCOUNT_CODE_SKILL, 1, ANY},  {3, -1, false, ANY, ANY, 1},
        {0, -1, true, ACCOUNT_CODE_SKILL, 1, ANY},
    };
    for (const Case& c : cases) {
        Stream s;
        s.Put(4, c.nibble);
        // Without a version nibble the body starts 4 bits earlier, at bit 4.
        if (c.version >= 0)
            s.Put(4, uint32_t(c.version));
        if (c.skill)
            PutSkillBody(&s, skillBody);
        else
            PutEquipBody(&s, equipBody);
        // The readers below work on raw bytes, so the stream is flushed here and not turned into
        // text.
        s.writer.Flush();
        const std::string what = "nibble " + std::to_string(c.nibble) + " version " +
                                 std::to_string(c.version) + (c.skill ? " skill body" : " equipment body");
        AccountTemplateDataSkill skill{};
        AccountTemplateDataEquip equip{};
        // Reading moves a reader forward, so the three calls get a fresh reader over the same
        // bytes.
        CBitReader decode(s.bytes);
        if (c.decode != ANY) {
            EXPECT_EQ(int(AcctTemplateDecode(&decode, &skill, &equip)), c.decode) << what;
        }
        CBitReader readSkill(s.bytes);
        if (c.readSkill != ANY) {
            EXPECT_EQ(int(AcctTemplateReadSkill(&readSkill, &skill)), c.readSkill) << what;
        }
        CBitReader readEquip(s.bytes);
        if (c.readEquip != ANY) {
            EXPECT_EQ(int(AcctTemplateReadEquip(&readEquip, &equip)), c.readEquip) << what;
        }
    }
}

TEST(AccountCode, TextLayer) {
    // Trailing text after a code is ignored, as is anything after the first foreign character.
    EXPECT_TRUE(SkillValid(u"OQAAAAAAAAAAAAAA and more"));
    EXPECT_TRUE(SkillValid(u"OQAAAAAAAAAAAAAA\r\n"));
    EXPECT_TRUE(EquipValid(u"PkJA=="));
    EXPECT_TRUE(EquipValid(u"PkJA\u00e9"));
    // A code cut short reads past its end; zero padding of the last byte does not, so a code that
    // loses less than a byte's worth of zero bits still decodes.
    EXPECT_TRUE(SkillValid(u"OQAAAAAAAAAAAAA"));
    // Fourteen characters carry 84 bits, padded to 11 bytes or 88 bits, short of the 94 needed.
    // Fifteen carry 90 bits, padded to 96, which is why the line above passes.
    EXPECT_FALSE(SkillValid(u"OQAAAAAAAAAAAA"));
    EXPECT_TRUE(EquipValid(u"PkJ"));
    // Two characters give 12 bits, padded to 16, fewer than the 19 of an empty equipment record;
    // three give 18, padded to 24.
    EXPECT_FALSE(EquipValid(u"Pk"));
    EXPECT_FALSE(SkillValid(u""));
    // A space is outside the alphabet, so decoding stops before the first character and no bits
    // are read.
    EXPECT_FALSE(EquipValid(u" PkJA"));
    // ceil(8 * bytes / 6) characters.
    for (uint32_t n = 0; n <= 7; ++n) {
        TArray<uint8_t> bytes;
        for (uint32_t i = 0; i < n; ++i)
            bytes.Add(uint8_t(0xA5 + i));
        const std::u16string text = Text(bytes);
        // Integer form of the rounding up: one byte gives 13 / 6 = 2 characters, three give 29 / 6
        // = 4, none gives 0.
        EXPECT_EQ(text.size(), (8 * n + 5) / 6) << n;
        TArray<uint8_t> back;
        const std::string narrow(text.begin(), text.end());
        AcctTemplateTextToBits(&back, narrow.c_str(), uint32_t(narrow.size()));
        // The text may hold spare bits that become an extra byte: one byte becomes 2 characters or
        // 12 bits, which decode to 2 bytes. Just the first n are compared.
        ASSERT_GE(back.Count(), n);
        // An empty array may have no storage, and memcmp must not be given a null pointer even for
        // a length of 0.
        if (n) {
            EXPECT_EQ(std::memcmp(back.Ptr(), bytes.Ptr(), n), 0);
        }
    }
    // Every character of the alphabet stands for its index.
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TArray<uint8_t> bits;
    // The length 64 leaves out the string's terminator.
    AcctTemplateTextToBits(&bits, alphabet, 64);
    CBitReader r(bits);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(r.Read(6), i);
}

TEST(AccountCode, SkillValidityAgainstTheTables) {
    const Tables& t = T();
    // The cases below take the first entry of these lists, so an empty list has to stop the test
    // here.
    ASSERT_FALSE(t.attribs[1].empty());
    ASSERT_FALSE(t.attribs[2].empty());
    ASSERT_FALSE(t.skills[1].empty());
    ASSERT_FALSE(t.skills[3].empty());
    ASSERT_FALSE(t.notTemplate.empty());
    // The cases use primary 1 and secondary 2, so these ids belong to the primary, to neither and
    // to the secondary.
    const uint32_t own = t.attribs[1][0], other = t.attribs[3][0], second = t.attribs[2][0];
    struct Case {
        const char* what;
        RawSkill raw;
        bool valid;
    };
    // Starts from a valid body with primary 1 and secondary 2 and applies one change, so a refusal
    // can be traced to that change.
    auto with = [](auto change) {
        RawSkill raw;
        raw.secondary = 2;
        change(raw);
        return raw;
    };
    // The pairs mark the limits: primary 1 to 10, secondary up to 10, rank up to 12, eleven
    // attributes, and skill ids below 3436.
    const Case cases[] = {
        {"the smallest", with([](RawSkill&) {}), true},
        {"primary 0", with([](RawSkill& r) { r.primary = 0; }), false},
        {"primary 10", with([](RawSkill& r) { r.primary = 10; }), true},
        {"primary 11", with([](RawSkill& r) { r.primary = 11; }), false},
        {"secondary 10", with([](RawSkill& r) { r.secondary = 10; }), true},
        {"secondary 11", with([](RawSkill& r) { r.secondary = 11; }), false},
        {"own attribute at 12", with([&](RawSkill& r) {
             r.attribs = {{own, 12}};
         }),
         true},
        {"rank 13", with([&](RawSkill& r) {
             // Rank 13 still fits the 4-bit field, so it reaches the decoder intact and must be
             // refused by its range check.
             r.attribs = {{own, 13}};
         }),
         false},
        {"secondary's attribute", with([&](RawSkill& r) {
             r.attribs = {{second, 3}};
         }),
         true},
        {"neither profession's attribute", with([&](RawSkill& r) {
             r.attribs = {{other, 3}};
         }),
         false},
        {"attribute 51", with([&](RawSkill& r) {
             r.attribs = {{51, 3}};
         }),
         false},
        {"twelve attributes", with([&](RawSkill& r) {
             r.attribs.assign(12, {own, 1});
         }),
         false},
        {"eleven attributes", with([&](RawSkill& r) {
             // The same id eleven times is accepted: repeated attributes are allowed, and the
             // twelve above are refused for their number alone.
             r.attribs.assign(11, {own, 1});
         }),
         true},
        {"own skill", with([&](RawSkill& r) { r.skills[0] = t.skills[1][0]; }), true},
        {"secondary's skill",
         with([&](RawSkill& r) { r.skills[5] = t.skills[2].empty() ? 0 : t.skills[2][0]; }), true},
        {"another profession's skill", with([&](RawSkill& r) { r.skills[1] = t.skills[3][0]; }), false},
        {"skill not for templates", with([&](RawSkill& r) { r.skills[2] = t.notTemplate[0]; }), false},
        {"skill 3436", with([](RawSkill& r) { r.skills[7] = 3436; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SkillValid(SkillStream(c.raw)), c.valid) << c.what;
    // A primary-only attribute is valid under the primary profession only.
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t id : t.primaryOnly[profession]) {
            RawSkill raw;
            raw.primary = profession;
            raw.attribs = {{id, 5}};
            EXPECT_TRUE(SkillValid(SkillStream(raw))) << id;
            // Swaps the roles: the profession becomes the secondary under a different primary, 2
            // when it is profession 1 and otherwise 1. The attribute is the same, so the result
            // turns on the role alone.
            raw.primary = profession == 1 ? 2 : 1;
            raw.secondary = profession;
            EXPECT_FALSE(SkillValid(SkillStream(raw))) << id;
        }
    }
    // Attributes of no profession never stand in a template.
    for (uint32_t id : t.attribs[CHAR_PROFESSIONS]) {
        RawSkill raw;
        raw.attribs = {{id, 1}};
        EXPECT_FALSE(SkillValid(SkillStream(raw))) << id;
    }
}

TEST(AccountCode, EquipmentValidityAgainstTheTables) {
    // Builds a list of one item in the default slot, varying the fields under test.
    auto item = [](uint32_t index, uint32_t color, std::vector<uint32_t> upgrades) {
        RawItem it;
        it.index = index;
        it.color = color;
        it.upgrades = std::move(upgrades);
        return std::vector<RawItem>{it};
    };
    // Valid ranges shown here: item index up to 342, upgrade id up to 389, colour 0 or 2 to 13.
    // Colour 1 lies inside the range but is refused. The seven default items all name slot 2, so a
    // repeated slot is accepted.
    struct Case {
        const char* what;
        std::vector<RawItem> items;
        bool valid;
    } cases[] = {
        {"index 342", item(342, 0, {}), true},
        {"index 343", item(343, 0, {}), false},
        {"colour 13", item(0, 13, {}), true},
        {"colour 14", item(0, 14, {}), false},
        {"colour 1", item(0, 1, {}), false},
        {"colour 2", item(0, 2, {}), true},
        {"three upgrades", item(1, 0, {0, 200, 389}), true},
        {"upgrade 390", item(1, 0, {390}), false},
        {"seven items", std::vector<RawItem>(7), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EquipValid(EquipStream(c.items)), c.valid) << c.what;
    // The version nibble 1 is refused by every decoder.
    Stream v1;
    // Apart from the version nibble this is a well-formed empty equipment code, so the refusals
    // below come from that nibble.
    v1.Put(4, 15).Put(4, 1);
    PutEquipBody(&v1, {});
    const std::u16string code = v1.Code();
    EXPECT_FALSE(EquipValid(code));
    EXPECT_FALSE(SkillValid(code));
    EXPECT_EQ(AccountCliTemplateCodeGetType(code.c_str()), ACCOUNT_CODE_INVALID);
}

TEST(AccountCode, RandomValidRecordsRoundTrip) {
    const Tables& t = T();
    // A fixed seed makes each run draw the same numbers, so a failing round reported by its number
    // can be repeated.
    std::mt19937 rng(78);
    // The list must not be empty, since its size is the divisor.
    auto pick = [&](const std::vector<uint32_t>& from) { return from[rng() % from.size()]; };
    for (uint32_t round = 0; round < 300; ++round) {
        AccountTemplateDataSkill skill{};
        skill.profPrimary = 1 + rng() % 10;
        skill.profSecondary = rng() % 11;
        // A copy, because the secondary's attributes are appended to it. Both professions may turn
        // out equal; the pool then holds duplicates, which are valid.
        std::vector<uint32_t> attribs = t.attribs[skill.profPrimary];
        for (uint32_t id : t.attribs[skill.profSecondary])
            if (ConstAttribGetFlags(id) != 1)
                attribs.push_back(id);
        // Limits the count to 11 and to the size of the pool: five attributes give 0 to 5, twenty
        // give 0 to 11. An empty pool gives 0, so pick is not called on it.
        skill.attribCount = uint32_t(rng() % std::min<size_t>(attribs.size() + 1, 12));
        for (uint32_t i = 0; i < skill.attribCount; ++i) {
            skill.attrib[i] = pick(attribs);
            skill.attribValue[i] = rng() % 13;
        }
        // The pool is made of skills of any profession plus those of the two chosen ones.
        // Secondary 0 adds the first group a second time, which changes the odds but not validity.
        std::vector<uint32_t> skills = t.skills[0];
        skills.insert(skills.end(), t.skills[skill.profPrimary].begin(), t.skills[skill.profPrimary].end());
        skills.insert(skills.end(), t.skills[skill.profSecondary].begin(),
                      t.skills[skill.profSecondary].end());
        // About one slot in four stays empty.
        for (uint32_t& slot : skill.skill)
            slot = rng() % 4 ? pick(skills) : 0;
        const std::u16string code = SkillCode(skill);
        AccountTemplateDataSkill back;
        uint32_t error;
        ASSERT_TRUE(AcctTemplateSkillFromCode(code.c_str(), &back, &error)) << round;
        // Compares the whole record, unused entries included; this works because skill was zeroed
        // before it was filled.
        EXPECT_EQ(std::memcmp(&back, &skill, sizeof(skill)), 0) << round;
        EXPECT_EQ(AccountCliTemplateCodeGetType(code.c_str()), ACCOUNT_CODE_SKILL);

        AccountTemplateDataEquip equip{};
        equip.itemCount = rng() % 8;
        for (uint32_t i = 0; i < equip.itemCount; ++i) {
            AccountTemplateItem& it = equip.item[i];
            it.slot = rng() % 8;
            it.pvpItemIndex = rng() % ITEM_PVP_ITEM_COUNT;
            it.upgradeCount = rng() % 4;
            for (uint32_t u = 0; u < it.upgradeCount; ++u)
                it.upgrade[u] = rng() % ITEM_PVP_UNLOCK_COUNT;
            it.color = rng() % ITEM_COLORS;
            // Colour 1 is not valid in a template, so that draw is replaced by 0.
            if (it.color == 1)
                it.color = 0;
        }
        const std::u16string equipCode = EquipCode(equip);
        AccountTemplateDataEquip equipBack;
        ASSERT_TRUE(AcctTemplateEquipFromCode(equipCode.c_str(), &equipBack, &error)) << round;
        EXPECT_EQ(std::memcmp(&equipBack, &equip, sizeof(equip)), 0) << round;
        EXPECT_EQ(AccountCliTemplateCodeGetType(equipCode.c_str()), ACCOUNT_CODE_EQUIP);
    }
}

TEST(AccountCode, SecondaryProfessionUseAndNormalizing) {
    const Tables& t = T();
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    data.profSecondary = 2;
    EXPECT_EQ(AcctTemplateSkillUsesSecondary(data), 0u);
    data.attribCount = 1;
    data.attrib[0] = t.attribs[2][0];
    EXPECT_EQ(AcctTemplateSkillUsesSecondary(data), 1u);
    data.attribCount = 0;  // entries past the count do not count
    EXPECT_EQ(AcctTemplateSkillUsesSecondary(data), 0u);
    // The table may have no template skill for profession 2; this part is then skipped.
    if (!t.skills[2].empty()) {
        data.skill[3] = t.skills[2][0];
        EXPECT_EQ(AcctTemplateSkillUsesSecondary(data), 1u);
        // Has to be cleared before normalizing, which drops the secondary profession when nothing
        // in the record uses it.
        data.skill[3] = 0;
    }
    AccountCliTemplateSkillNormalize(&data);
    EXPECT_EQ(data.profSecondary, 0u);
    EXPECT_EQ(data.profPrimary, 1u);
    data.profSecondary = 0;
    EXPECT_EQ(AccountCliTemplateSkillUsesSecondary(data), 0u);
    // The interface's forwarders give a scratch error word.
    AccountTemplateDataSkill out;
    // The null error pointer is the point of these calls: the result must still be returned. The
    // exclamation mark is outside the alphabet, so there is nothing to decode.
    EXPECT_EQ(AccountCliTemplateSkillFromCode(u"!", &out, nullptr), 0u);
    AccountTemplateDataEquip equip;
    EXPECT_EQ(AccountCliTemplateEquipFromCode(u"PkJA", &equip, nullptr), 1u);
}

}  // namespace
