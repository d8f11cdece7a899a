/*
 * Checks how an item's code words, type, flags, options and quantity become its name, its single
 * name and its description. Most cases fill an Item and run it through Compose, which ends the
 * code list, calls ItemNameCompose and prints the coded results as trees, to be compared with
 * trees built from text ids and table lookups. Table-driven cases go through Check, which compares
 * the description alone. The decoding fixture goes one step further: it writes string files to a
 * temporary archive and decodes the results to readable text. The fixture's property scope must
 * outlive these calls, as it decides which composer they use.
 */
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/TextFile.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemName.h"
#include "Game/Item/ItemNameInt.h"
#include "Testing/CodedTree.h"
#include "Testing/PropScope.h"
#include "Testing/StringFileWriter.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr TextId BASE = 9000;  // the base name's text in every case: "9000" in the trees

// Leaves the group open, so the words that follow still belong to it until one carries the
// group-end bit or the list ends.
ItemCode W(uint32_t id, uint32_t p = 0, uint32_t b = 0) {
    return ItemCodeMake(id, p, b);
}
// The last word of a group.
ItemCode E(uint32_t id, uint32_t p = 0, uint32_t b = 0) {
    return ItemCodeMake(id, p, b, true);
}
// Closes a group on a word that is already built, which E can't do for the results of Naming and
// WV.
ItemCode End(ItemCode word) {
    return word | ITEM_CODE_BIT_GROUP_END;
}
// Spreads one wide value over the word's fields: the low 8 bits go to b, the bits above them to p,
// and the bit of v that lines up with the sign bit is copied in place. For example, 0x12345 gives
// p 0x123 and b 0x45, and test 581 reads it back as 74565.
ItemCode WV(uint32_t id, uint32_t v) {
    return ItemCodeMake(id, v >> 8, v & 0xFF) | (v & ITEM_CODE_BIT_SIGN);
}
// A naming word: index of the item attribute table; kind 1 inscription, 2 prefix, 4 suffix.
ItemCode Naming(uint32_t index, uint32_t kind, uint32_t id = 7) {
    return (id << 20) | (index << 1) | (kind == 4 ? 1u : 0u) | (kind == 1 ? ITEM_CODE_BIT_SIGN : 0u);
}

// The trees print text ids in decimal. The two helpers below look their ids up in the constant
// tables, so expectations follow the tables instead of repeating their contents.
std::string S(uint32_t value) {
    return std::to_string(value);
}
std::string Attrib(uint32_t attrib) {
    return S(ConstAttribGetName(attrib));
}
std::string Damage(uint32_t damage) {
    return S(ConstCharGetDamageName(damage));
}

// The defaults describe a quiet item: type 2 adds no closing text, and a quantity of 1 without
// options gives the plain base name. What a case sees in its result therefore comes from the
// fields it sets.
struct Item {
    uint32_t type = 2;
    std::vector<ItemCode> codes;
    uint32_t options = 0;
    uint32_t flags = 0;
    uint32_t quantity = 1;
    uint32_t unitValue = 0;
    uint32_t price = 0;
    uint32_t value = 0;
};

// The results as printed trees. An id is followed by its arguments in brackets, "#5" is a number
// argument, "#2:9" is the second number, and " + " joins parts in sequence. "<null>" stands for a
// result with no text at all.
struct Texts {
    std::string name, single, desc;
};

class ItemNameTest : public ::testing::Test {
protected:
    // Takes the item by value, so the terminator added here never reaches the caller's copy and
    // one Item can be composed again after changing a field. The count passed on includes the
    // terminator. The trees are made into std::string before TextReleaseBuffers runs, so nothing
    // returned depends on the coded strings.
    Texts Compose(Item item) {
        item.codes.push_back(ITEM_CODE_TERMINATOR);
        CodedString name = nullptr, single = nullptr, desc = nullptr;
        ItemNameCompose(TextEncodeId(BASE), item.quantity, item.type, item.value, item.options, item.flags,
                        item.unitValue, item.price, uint32_t(item.codes.size()), item.codes.data(), &name,
                        &single, &desc);
        Texts texts{Testing::CodedTree(name), Testing::CodedTree(single), Testing::CodedTree(desc)};
        TextReleaseBuffers();
        return texts;
    }
    // Covers the cases that need only codes, options and flags; quantity, value and price keep the
    // Item defaults.
    std::string Desc(uint32_t type, std::vector<ItemCode> codes, uint32_t options = 0, uint32_t flags = 0) {
        Item item;
        item.type = type;
        item.codes = std::move(codes);
        item.options = options;
        item.flags = flags;
        return Compose(item).desc;
    }
    // Like Desc, but returns the name and can also set the quantity, which selects between the
    // plain and the counted form.
    std::string Name(uint32_t type, std::vector<ItemCode> codes, uint32_t options = 0, uint32_t flags = 0,
                     uint32_t quantity = 1) {
        Item item;
        item.type = type;
        item.codes = std::move(codes);
        item.options = options;
        item.flags = flags;
        item.quantity = quantity;
        return Compose(item).name;
    }

    // Gives each test its own context. A nested scope makes ItemNameGetComposer return another
    // composer, so this member keeps one test's composer apart from the next one's.
    Testing::PropScope m_scope;
};

// Options and flags come last and default to 0, so rows that need neither can leave them out. The
// order of the fields matters because the tables fill them by position.
struct DescCase {
    const char* what;
    uint32_t type;
    std::vector<ItemCode> codes;
    std::string desc;
    uint32_t options = 0;
    uint32_t flags = 0;
};

class ItemDescTable : public ItemNameTest {
protected:
    // Uses EXPECT rather than ASSERT, so a failing row is reported under its label and the
    // remaining rows still run.
    void Check(const std::vector<DescCase>& cases) {
        for (const DescCase& c : cases)
            EXPECT_EQ(c.desc, Desc(c.type, c.codes, c.options, c.flags)) << c.what;
    }
};

// ---- Composition: options, opening and closing lines, sections ----

TEST_F(ItemDescTable, OpeningLinesComeInOrderIntoTheirSections) {
    // Section 0 (type line), 1 (0x800000), 2 (bits 26-27 = 2, then two-handed), joined by text 2.
    EXPECT_EQ("2461 + 2 + 2453 + 2 + 55327 + 2 + 2452",
              Desc(0, {}, ITEM_NAME_OPT_TYPE_LINE, 0x800000 | (2u << 26) | 0x200000));
    // For type 11 the item flags pick the text: 0x20 changes 2457 to 2458, while 0x100 or 0x20000
    // removes the line, and 0x100 does so even with 0x20 set. The two-handed flag gives 2451 on
    // type 32, nothing on type 5, and 2452 on type 0 above.
    const std::vector<DescCase> cases = {
        {"type line needs option 0x40", 0, {}, "<null>"},
        {"type 8", 8, {}, "2454", ITEM_NAME_OPT_TYPE_LINE},
        {"type 21", 21, {}, "2460", ITEM_NAME_OPT_TYPE_LINE},
        {"type 11", 11, {}, "2457", ITEM_NAME_OPT_TYPE_LINE},
        {"type 11 with 0x20", 11, {}, "2458", ITEM_NAME_OPT_TYPE_LINE, 0x20},
        {"type 11 with 0x100", 11, {}, "<null>", ITEM_NAME_OPT_TYPE_LINE, 0x100 | 0x20},
        {"type 11 with 0x20000", 11, {}, "<null>", ITEM_NAME_OPT_TYPE_LINE, 0x20000},
        {"bits 26-27 other than 2", 2, {}, "<null>", 0, 3u << 26},
        {"0x2 with 0x4000", 2, {}, "70534", 0, 0x2 | 0x4000},
        {"0x2 with 0x4000 on type 0", 0, {}, "<null>", 0, 0x2 | 0x4000},
        {"two-handed type 32", 32, {}, "2451", 0, 0x200000},
        {"two-handed type 5", 5, {}, "<null>", 0, 0x200000},
    };
    Check(cases);
}

// The value line shows unit value times quantity: 1500 * 2 = 3000, printed as 3 through text 2499.
// The price 999 stays whole and uses 2498, as does the total of 600 in the decoding test. Having a
// price also appends 71729 to both names, and only the counted name carries the quantity.
TEST_F(ItemNameTest, ClosingLinesValuePriceAndTypeText) {
    Item item;
    item.type = 8;
    item.quantity = 2;
    item.unitValue = 1500;
    item.price = 999;
    item.options = ITEM_NAME_OPT_VALUE | ITEM_NAME_OPT_PRICE | ITEM_NAME_OPT_CLOSING;
    const Texts texts = Compose(item);
    EXPECT_EQ("2442(2393, 2499(#3)) + 2 + 2442(71728, 2498(#999)) + 2 + 2455", texts.desc);
    EXPECT_EQ("2357(#2, 9000) + 71729", texts.name);
    EXPECT_EQ("9000 + 71729", texts.single);

    // No price, no price flag; types 20 and 3 and item flag 0x1 show no value; closing texts by type.
    item.price = 0;
    // The value, price and closing options are still set here, so the empty description shows that
    // these types hide the value line and have no closing text either.
    for (uint32_t type : {20u, 3u}) {
        item.type = type;
        EXPECT_EQ("<null>", Compose(item).desc) << type;
    }
    item.type = 2;
    item.flags = 0x1;
    EXPECT_EQ("<null>", Compose(item).desc);
    const std::pair<uint32_t, const char*> closing[] = {{0, "2462"},  {17, "2462"}, {10, "2456"},
                                                        {14, "2459"}, {31, "2463"}, {33, "771"},
                                                        {34, "770"},  {2, "<null>"}};
    for (const auto& [type, text] : closing)
        EXPECT_EQ(text, Desc(type, {}, ITEM_NAME_OPT_CLOSING)) << type;
}

// Type 17 drops only what comes from the codes. The same words would give other types lines, and
// the naming word would give them a prefix, yet here the opening line still appears when its
// option is set and the base name stays bare.
TEST_F(ItemNameTest, Type17GetsNoModifierLinesWhateverItsCodes) {
    const std::vector<ItemCode> codes = {W(528, 0, 5), E(530, 0, 6), W(7 /*naming*/) | 2, W(603, 2)};
    EXPECT_EQ("<null>", Desc(17, codes));
    EXPECT_EQ("2461", Desc(17, codes, ITEM_NAME_OPT_TYPE_LINE));
    EXPECT_EQ("9000", Name(17, codes));
}

// Restrictions belong to the line, not to the word that brought them. Here 530 brings 2477: in one
// group with 528 it closes the shared line, and in a group of its own it leaves the 528 line
// without a restriction.
TEST_F(ItemNameTest, GroupsEndAtTheGroupEndBitAndTheLastWord) {
    // One group: two texts on one line, one restriction list, ended once.
    EXPECT_EQ("2436(2372, #15) + 2436(2372, #10) + 2472(2477)", Desc(2, {W(528, 0, 15), W(530, 0, 10)}));
    // Two groups, the second ended by the last word.
    EXPECT_EQ("2436(2372, #15) + 2 + 2436(2372, #10) + 2472(2477)", Desc(2, {E(528, 0, 15), W(530, 0, 10)}));
    // A group of restrictions alone leaves its list to the next line that has text.
    EXPECT_EQ("2436(2372, #5) + 2472([2477 + 2475 + 2480])", Desc(2, {W(3), E(4), W(528, 0, 5)}));
    // Class-3 and hidden words are skipped; words past a terminator are not read.
    EXPECT_EQ("2436(2372, #5)",
              Desc(2, {W(528, 0, 5), W(528, 0, 6) | 0xC0000000u, W(528, 0, 7) | ITEM_CODE_BIT_HIDDEN,
                       ITEM_CODE_TERMINATOR, W(528, 0, 8)}));
    // Ids outside the recipes are ignored.
    EXPECT_EQ("<null>", Desc(2, {W(0, 1, 1), W(21, 1, 1), W(512, 1, 1), W(651, 1, 1), W(1023, 1, 1)}));
}

// ---- Line end: colours and restriction closing ----

TEST_F(ItemNameTest, OwnColourResolvesByItemFlagsAndColoursTheName) {
    struct Case {
        uint32_t flags;
        const char* lineWrap;
        const char* nameWrap;
    } cases[] = {
        {0, "2364", "2367"},
        {0x10, "2371", "2371"},
        {0x10 | 0x10000000, "65820", "65820"},
        {0x400000, "2370", "2370"},
        {0x20000, "2368", "2368"},
        {0x20000 | 0x400000, "2370", "2368"},  // the line checks 0x400000 first, the name 0x20000
    };
    // Word 528 is used because its line has the item's own colour, which is what lets the name
    // take a coloured wrap. A line of colour 1, as 580 gives further down, would leave the name in
    // 2365.
    for (const Case& c : cases) {
        Item item;
        item.codes = {W(528, 0, 5)};
        item.options = ITEM_NAME_OPT_COLOR;
        item.flags = c.flags;
        const Texts texts = Compose(item);
        EXPECT_EQ(std::string(c.lineWrap) + "(2436(2372, #5))", texts.desc) << std::hex << c.flags;
        EXPECT_EQ(std::string(c.nameWrap) + "(9000)", texts.name) << std::hex << c.flags;
    }
    // Lines of colour 1 leave the name in the plain wrap.
    Item item;
    item.codes = {W(580, 12)};
    item.options = ITEM_NAME_OPT_COLOR;
    const Texts texts = Compose(item);
    EXPECT_EQ("2363(2464(#12))", texts.desc);
    EXPECT_EQ("2365(9000)", texts.name);
}

// With colours on, the text and its restriction list are wrapped separately.
// ITEM_NAME_OPT_ALT_RESTRICT changes the list's wrap from 2366 to 2369 only if the list holds an
// attribute restriction, such as the one from word 1. The last row guards against that state
// leaking: its second group has only 2477 and must return to 2366.
TEST_F(ItemDescTable, RestrictionsCloseTheLine) {
    const std::string attrib = "2473(" + Attrib(3) + ", #9)";
    const std::vector<DescCase> cases = {
        {"plain", 2, {W(1, 3, 9), W(528, 0, 5)}, "2436(2372, #5) + 2472(" + attrib + ")"},
        {"coloured",
         2,
         {W(1, 3, 9), W(528, 0, 5)},
         "2364(2436(2372, #5)) + 2366(2472(" + attrib + "))",
         ITEM_NAME_OPT_COLOR},
        {"0x200 with an attribute",
         2,
         {W(1, 3, 9), W(528, 0, 5)},
         "2364(2436(2372, #5)) + 2369(2472(" + attrib + "))",
         ITEM_NAME_OPT_COLOR | ITEM_NAME_OPT_ALT_RESTRICT},
        {"0x200 without",
         2,
         {W(3), W(528, 0, 5)},
         "2364(2436(2372, #5)) + 2366(2472(2477))",
         ITEM_NAME_OPT_COLOR | ITEM_NAME_OPT_ALT_RESTRICT},
        {"0x400 is cleared by the line end",
         2,
         {W(1, 3, 9), E(528, 0, 5), W(3), W(528, 0, 6)},
         "2364(2436(2372, #5)) + 2369(2472(" + attrib + ")) + 2 + 2364(2436(2372, #6)) + 2366(2472(2477))",
         ITEM_NAME_OPT_COLOR | ITEM_NAME_OPT_ALT_RESTRICT},
    };
    Check(cases);
}

// ---- Names ----

TEST_F(ItemNameTest, NameFormsByCountPrefixSuffixAndAlternative) {
    // Word 589 is added to some rows for its side effect: it switches suffixed names to the
    // alternative form, for example 2355 to 2356 and 2353 to 2354. Without a suffix or a count the
    // base name is used as it is.
    const ItemCode prefix = Naming(0, 2), suffix = Naming(1, 4), colour = W(589, 3);
    const std::string p = S(ConstItemGetAttribute(0)), s = S(ConstItemGetAttribute(1));
    struct Case {
        std::vector<ItemCode> codes;
        uint32_t quantity, options;
        std::string name;
    } cases[] = {
        {{}, 1, 0, "9000"},
        {{prefix}, 1, 0, "2352(9000, " + p + ")"},
        {{suffix}, 1, 0, "2355(9000, " + s + ")"},
        {{End(prefix), suffix}, 1, 0, "2353(9000, " + p + ", " + s + ")"},
        {{End(suffix), colour}, 1, 0, "2356(9000, " + s + ")"},  // first suffix wins; 589 sets 0x2000
        {{End(prefix), End(suffix), colour}, 1, 0, "2354(9000, " + p + ", " + s + ")"},
        {{}, 3, 0, "2357(#3, 9000)"},
        {{}, 1, ITEM_NAME_OPT_COUNTED, "2357(#1, 9000)"},
        {{prefix}, 3, 0, "2358(#3, 9000, " + p + ")"},
        {{suffix}, 3, 0, "2361(#3, 9000, " + s + ")"},
        {{End(suffix), colour}, 3, 0, "2362(#3, 9000, " + s + ")"},
        {{End(prefix), suffix}, 3, 0, "2359(#3, 9000, " + p + ", " + s + ")"},
        {{End(prefix), End(suffix), colour}, 3, 0, "2360(#3, 9000, " + p + ", " + s + ")"},
    };
    for (const Case& c : cases) {
        Item item;
        item.codes = c.codes;
        item.quantity = c.quantity;
        item.options = c.options;
        const Texts texts = Compose(item);
        EXPECT_EQ(c.name, texts.name);
        // The single name is composed for a count of 1, so it can be compared with the name only
        // in these rows. The row with ITEM_NAME_OPT_COUNTED is among them, which shows that the
        // option forces the counted form on the single name too.
        if (c.quantity == 1) {
            EXPECT_EQ(c.name, texts.single);
        }
    }
    // Type 20 counts its unit value; the single name counts 1.
    Item item;
    item.type = 20;
    item.unitValue = 250;
    item.quantity = 7;
    const Texts texts = Compose(item);
    EXPECT_EQ("2357(#250, 9000)", texts.name);
    EXPECT_EQ("9000", texts.single);
}

TEST_F(ItemNameTest, NamingCodes) {
    const std::string a0 = S(ConstItemGetAttribute(0)), a1 = S(ConstItemGetAttribute(1));
    // Index 9 has no text of its own. The next test depends on this: Naming(9, kind) adds no name
    // itself and only hands its kind to the following word, so the resulting name must come from
    // that word.
    ASSERT_EQ(ITEM_TEXT_NONE, ConstItemGetAttribute(9));
    // Only the first of each kind counts; 595 names as 7 does.
    EXPECT_EQ("2352(9000, " + a0 + ")", Name(2, {End(Naming(0, 2)), Naming(1, 2, 595)}));
    // Item flag 0x10 alone keeps prefix and suffix empty; with 0x10000000 it does not.
    EXPECT_EQ("9000", Name(2, {Naming(0, 2)}, 0, 0x10));
    EXPECT_EQ("2352(9000, " + a0 + ")", Name(2, {Naming(0, 2)}, 0, 0x10000010));
    // An inscription: a line in section 1 for other types, the name itself for type 8.
    EXPECT_EQ("56261(" + a0 + ")", Desc(2, {Naming(0, 1)}));
    EXPECT_EQ("9000", Name(2, {Naming(0, 1)}));
    EXPECT_EQ("56261(" + a0 + ")", Name(8, {Naming(0, 1)}));
    EXPECT_EQ("<null>", Desc(8, {Naming(0, 1)}));
    // The price text goes after the inscription form, so the inscription replaces the base name
    // before the price mark is appended.
    Item priced;
    priced.type = 8;
    priced.codes = {Naming(0, 1)};
    priced.options = ITEM_NAME_OPT_PRICE;
    priced.price = 10;
    EXPECT_EQ("56261(" + a0 + ") + 71729", Compose(priced).name);
    // With option 0x100 a naming word and the word after it are skipped.
    Item skip;
    // The naming word and the 528 with 5 are both dropped, so the 528 with 6 is the only line
    // left. This also shows that exactly one following word is skipped.
    skip.codes = {Naming(0, 2), W(528, 0, 5), W(528, 0, 6)};
    skip.options = ITEM_NAME_OPT_NO_NAMING;
    const Texts skipped = Compose(skip);
    EXPECT_EQ("9000", skipped.name);
    EXPECT_EQ("2436(2372, #6)", skipped.desc);
}

// A naming word applies its kind to the word right after it, even across a group end. A naming
// word with no text passes the kind along, but an ordinary word such as 528 uses it up, so a 577
// after that gives no name. The slaying suffix also looks back two words: 546 takes kind 3 from
// the word 8 in front of the naming word, and finds nothing if that word is a 9.
TEST_F(ItemNameTest, TheNamingKindGoesToExactlyTheNextWord) {
    const std::string rankName = "2443(" + Attrib(3) + ", 2395)";
    struct Case {
        const char* what;
        std::vector<ItemCode> codes;
        std::string name;
    } cases[] = {
        {"suffix of a later code", {Naming(9, 4), W(542, 3, 2)}, "2355(9000, " + rankName + ")"},
        {"rank outside 1-3", {Naming(9, 4), W(542, 3, 4)}, "2355(9000, 8(" + Attrib(3) + "))"},
        {"handed on past an ignored naming word",
         {Naming(9, 4), Naming(9, 4), W(577, 3, 1)},
         "2355(9000, " + Attrib(3) + ")"},
        {"not to the word after next", {Naming(9, 4), W(528, 0, 1), W(577, 3, 1)}, "9000"},
        {"a prefix kind gives no suffix", {Naming(9, 2), W(577, 3, 1)}, "9000"},
        {"into the next group", {End(Naming(9, 4)), W(577, 3, 1)}, "2355(9000, " + Attrib(3) + ")"},
        {"damage prefix", {Naming(9, 2), W(587, 2)}, "2352(9000, " + S(ConstCharGetDamageAltName(2)) + ")"},
        {"slaying suffix",
         {W(8, 3), Naming(9, 4), W(546, 5)},
         "2355(9000, " + S(ConstCharGetKindSlayingName(3)) + ")"},
        {"slaying needs code 8 two back", {W(9), Naming(9, 4), W(546, 5)}, "9000"},
        {"650 suffix", {Naming(9, 4), W(650, 6, 3)}, "2355(9000, 79277)"},
        {"650 unlisted P", {Naming(9, 4), W(650, 7, 3)}, "9000"},
        {"650 P past 44", {Naming(9, 4), W(650, 45, 3)}, "9000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, Name(2, c.codes)) << c.what;
}

// ---- Recipes, one table per shape ----

TEST_F(ItemDescTable, LineAndRestrictionRecipes) {
    // Some numbers are derived. 515 prints 100 - P, so 30 gives 70; 585 prints P - 100, so 105
    // gives 5 and 100 gives no line. 573 prints B first and P second. 631 writes one line for B
    // and then one for P, while 570 uses B to choose section and colour. 640, 642 and 643 take
    // their attribute from an earlier 633 and fall back to another text without one. Word 6 adds a
    // restriction when its top two bits are 2, and otherwise writes a line.
    Check({
        {"514", 2, {W(514, 0, 7)}, "2430(2372, #7) + 2472(2485)"},
        {"515", 2, {W(515, 30)}, "2431(2374, #70)"},
        {"518", 2, {W(518, 0, 4)}, "2431(2380, #4)"},
        {"519", 2, {W(519, 4, 6)}, "2430(56143, #6) + 2472(2439(2376, #4))"},
        {"526", 2, {W(526, 0, 6)}, "2430(2387, #6)"},
        {"529", 2, {W(529, 2, 5)}, "2436(2372, #5) + 2472(2476(" + Damage(2) + "))"},
        {"532", 2, {W(532, 3, 5)}, "2436(2372, #5) + 2472(2479(" + S(ConstCharGetKindName(3)) + "))"},
        {"540", 2, {W(540, 0, 5)}, "2436(2372, #5) + 2472(2488)"},
        {"539", 2, {W(539, 12, 5)}, "2436(2372, #5) + 2472(2491(2386, #12))"},
        {"544", 2, {W(544, 4)}, "2432(2375) + 2472(2439(2376, #4))"},
        {"545", 2, {W(545, 4, 3)}, "2433(2375, " + Attrib(3) + ") + 2472(2439(2376, #4))"},
        {"553", 2, {W(553, 0, 9)}, "2437(2380, #9) + 2472(2488)"},
        {"555", 2, {W(555, 0, 9)}, "2466(#9)"},
        {"570 in section 1",
         2,
         {W(570, 4, 2)},
         "2364(2432(2392)) + 2366(2472(2439(2376, #4)))",
         ITEM_NAME_OPT_COLOR},
        {"570 with B 1 in section 0",
         2,
         {W(570, 4, 1)},
         "2363(2432(2392)) + 2366(2472(2439(2376, #4)))",
         ITEM_NAME_OPT_COLOR},
        {"602", 2, {W(602, 0, 3)}, "2467 + 2472(2439(2376, #3))"},
        {"573 without a value", 2, {W(573, 40, 20)}, "2440(2372, #20, #2:40) + 2472(51163)"},
        {"581", 2, {WV(581, 0x12345)}, "2438(2377, #74565)"},
        {"585 above 100", 2, {W(585, 105)}, "2437(2380, #5)"},
        {"585 at 100", 2, {W(585, 100)}, "<null>"},
        {"589 P 1", 2, {W(589, 1)}, "2442(2378, " + S(ConstItemGetColor(1)) + ")"},
        {"589 P 0", 2, {W(589, 0)}, "<null>"},
        {"603", 2, {W(603, 2)}, "37404(37285)"},
        {"603 on a type 8 with 0x4000000", 8, {W(603, 2)}, "37404(56363(37285))", 0, 0x4000000},
        {"603 type without name", 2, {W(603, 3)}, "<null>"},
        {"606 needs option 0x20", 2, {W(606, 1)}, "<null>"},
        {"606", 2, {W(606, 1)}, "2448", ITEM_NAME_OPT_CLOSING},
        {"609 on type 5", 5, {W(609, 4)}, "69415(69420)"},
        {"609 on another type", 2, {W(609, 4)}, "<null>"},
        {"611", 2, {W(611, 12)}, "84432"},
        {"611 none", 2, {W(611, 0)}, "<null>"},
        {"615", 2, {W(615, 7, 3)}, "2449(#7)"},
        {"628", 2, {W(628, 6)}, "2436(2372, #6) + 2472(53730)"},
        {"631",
         2,
         {W(631, 2, 1)},
         "2471(" + S(ConstCharGetConditionName(1)) + ") + 2472(2482) + 2 + 2471(" +
             S(ConstCharGetConditionName(2)) + ") + 2472(2482)"},
        {"632", 2, {WV(632, 5)}, S(ConstItemGetDescription(5))},
        {"643 without a restriction", 2, {W(643, 4)}, "2436(56454, #1) + 2472(2439(2376, #4))"},
        {"643", 2, {W(633, 3, 8), W(643, 4)}, "2436(" + Attrib(3) + ", #1) + 2472(2439(2376, #4))"},
        {"640 without a restriction", 2, {W(640, 4)}, "56260(2375) + 2472(2439(2376, #4))"},
        {"642", 2, {W(633, 3, 8), W(642, 4)}, "2433(2392, " + Attrib(3) + ") + 2472(2439(2376, #4))"},
        {"645", 2, {W(645, 4)}, "2471(" + S(ConstCharGetConditionName(4)) + ") + 2472(2481)"},
        {"650", 2, {W(650, 7, 3)}, "2438(" + Attrib(7) + ", #3) + 2472(79272)"},
        {"6 class 2", 2, {W(6, 12) | 0x80000000u, W(528, 0, 1)}, "2436(2372, #1) + 2472(2473(2390, #12))"},
        {"6 other class", 2, {W(6, 12)}, "2474(2389, #12)"},
        {"11 with a type", 2, {W(11, 2), W(528, 0, 1)}, "2436(2372, #1) + 2472(52124(931))"},
        {"20 without one", 2, {W(20, 13), W(528, 0, 1)}, "2436(2372, #1)"},
        {"5 beyond the damage types", 2, {W(5, 14), W(528, 0, 1)}, "2436(2372, #1) + 2472(2476(3))"},
        {"14", 2, {W(14, 3, 2), W(528, 0, 1)}, "2436(2372, #1) + 2472(2483(" + Attrib(3) + ", #2))"},
        {"513", 2, {W(513, 0, 4)}, "2430(2372, #4) + 2472(2484)"},
    });
}

// P is read as a 10-bit two's complement number: 0x3FF is 1023 - 1024 = -1 and 0x3FD is -3. 649
// does the same with the 18-bit value, so 0x3FFFF is also -1. The sign only selects the text, for
// example 2430 instead of 2436, and the number printed is the magnitude.
TEST_F(ItemDescTable, SignedLines) {
    Check({
        {"527 P 0x3FF is -1", 2, {W(527, 0x3FF)}, "2430(2372, #1)"},
        {"527 positive", 2, {W(527, 12)}, "2436(2372, #12)"},
        {"548 positive", 2, {W(548, 4)}, "2437(2382, #4)"},
        {"548 negative", 2, {W(548, 0x3FD)}, "2431(2382, #3)"},
        {"546", 2, {W(546, 0x3FD)}, "2430(2382, #3)"},
        {"556 in section 0 colour 1", 2, {W(556, 3)}, "2363(2436(2071, #3))", ITEM_NAME_OPT_COLOR},
        {"649 V all ones is -1", 2, {WV(649, 0x3FFFF)}, "2430(2069, #1)"},
        {"649", 2, {WV(649, 5)}, "2436(2069, #5)"},
        {"619", 2, {W(619, 0x3FF)}, "2430(56143, #1)"},
    });
}

// The parameter is a base amount scaled by item type: 4 stays 4 on types 4, 13 and 16, becomes 12
// on type 7 and 8 on type 19. Other types get all three amounts, largest first, each with its own
// restriction. 646 follows the same scale, so 5 on type 7 gives 15, and there P is the amount and
// B the damage type.
TEST_F(ItemDescTable, TieredLinesByType) {
    const std::string three =
        "2436(2383, #12) + 2472(51815) + 2 + 2436(2383, #8) + 2472(51816) + 2 + "
        "2436(2383, #4) + 2472(51817)";
    Check({
        {"type 4", 4, {W(620, 0, 4)}, "2436(2383, #4)"},
        {"type 13", 13, {W(620, 0, 4)}, "2436(2383, #4)"},
        {"type 16", 16, {W(620, 0, 4)}, "2436(2383, #4)"},
        {"type 7", 7, {W(620, 0, 4)}, "2436(2383, #12)"},
        {"type 19", 19, {W(620, 0, 4)}, "2436(2383, #8)"},
        {"other types", 2, {W(620, 0, 4)}, three},
        {"621 reads P", 4, {W(621, 9, 1)}, "2436(2386, #9)"},
        {"629 uses 53729", 13, {W(629, 5, 2)}, "53729(" + Damage(2) + ", #5)"},
        {"646 uses 53729", 7, {W(646, 5, 2)}, "53729(" + Damage(2) + ", #15)"},
    });
}

TEST_F(ItemDescTable, PerNumberLines) {
    // Builds the expected description for words that repeat one bonus under several restrictions:
    // the same text and number on each line, joined by text 2, with only the restriction changing.
    auto lines = [](const std::string& p, const std::vector<std::string>& restrictions) {
        std::string out;
        for (const std::string& r : restrictions)
            out += std::string(out.empty() ? "" : " + 2 + ") + "2436(2372, #" + p + ") + 2472(" + r + ")";
        return out;
    };
    // The steps are fixed per word: 1, 3, 5 for 622 and 626, 1 to 3 for 623, and 80 down to 20 for
    // 627. P is the bonus throughout. B is the type for 625, which writes nothing if that type has
    // no text, and the attribute rank for 624.
    Check({
        {"622", 2, {W(622, 3)}, lines("3", {"27726(#1)", "27726(#3)", "27726(#5)"})},
        {"626", 2, {W(626, 3)}, lines("3", {"52063(#1)", "52063(#3)", "52063(#5)"})},
        {"623", 2, {W(623, 3)}, lines("3", {"31874(#1)", "31874(#2)", "31874(#3)"})},
        {"625",
         2,
         {W(625, 3, 2)},
         lines("3", {"52126(931, #1)", "52126(931, #2)", "52126(931, #3)", "52126(931, #4)"})},
        {"625 without a type text", 2, {W(625, 3, 13)}, "<null>"},
        {"627",
         2,
         {W(627, 3)},
         lines("3", {"2491(2386, #80)", "2491(2386, #60)", "2491(2386, #40)", "2491(2386, #20)"})},
        {"624",
         2,
         {W(624, 3, 7)},
         lines("3", {"2473(2094, #7)", "2473(2096, #7)", "2473(2100, #7)", "2473(2102, #7)"})},
    });
}

// Some words only leave a value for others. 587 keeps a damage type, which turns the 584 line from
// 2440 into 2441, and 633 keeps an attribute and its rank for 634 to 637 and 641. In 584 and 634,
// B is the first number and P the second, so W(584, 9, 5) prints 5 and 9.
TEST_F(ItemDescTable, DamageLinesAndAttributeGroups) {
    const std::string plain = "2440(2382, #5, #2:9)";
    const std::string typed = "2441(2382, " + Damage(2) + ", #5, #2:9)";
    // Attribute number 46 in a 633 stands for a group: the line is repeated for these four
    // attribute texts, each with the rank 7. Number 45 does the same with five texts in the 636
    // row below.
    std::string group46;
    for (TextId t : {2078u, 2080u, 2082u, 2084u})
        group46 += std::string(group46.empty() ? "" : " + 2 + ") + plain + " + 2472(2473(" + S(t) + ", #7))";
    Check({
        {"584 without a damage type", 2, {W(584, 9, 5)}, plain},
        {"584 with one", 2, {W(587, 2), W(584, 9, 5)}, typed},
        {"damage prefix colours the line",
         2,
         {Naming(9, 2), W(587, 2), W(584, 9, 5)},
         "2364(" + typed + ")",
         ITEM_NAME_OPT_COLOR},
        {"without the prefix colour 1",
         2,
         {W(587, 2), W(584, 9, 5)},
         "2363(" + typed + ")",
         ITEM_NAME_OPT_COLOR},
        {"584 acts for the last of its id", 2, {W(584, 1, 1), W(584, 9, 5)}, plain},
        {"587 on type 8", 8, {W(587, 2)}, "2443(2380, " + Damage(2) + ")"},
        {"634 with an attribute",
         2,
         {W(633, 3, 7), W(634, 9, 5)},
         plain + " + 2472(2473(" + Attrib(3) + ", #7))"},
        {"634 with group 46", 2, {W(633, 46, 7), W(634, 9, 5)}, group46},
        {"636 with group 45",
         2,
         {W(633, 45, 2), W(636, 1)},
         "2436(2071, #1) + 2472(2473(2104, #2)) + 2 + 2436(2071, #1) + 2472(2473(2078, #2)) + 2 + "
         "2436(2071, #1) + 2472(2473(2092, #2)) + 2 + 2436(2071, #1) + 2472(2473(2098, #2)) + 2 + "
         "2436(2071, #1) + 2472(2473(2146, #2))"},
        {"636", 2, {W(633, 3, 2), W(636, 1)}, "2436(2071, #1) + 2472(2473(" + Attrib(3) + ", #2))"},
        {"637", 2, {W(633, 3, 2), W(637, 0x3FE)}, "2430(2069, #2) + 2472(2473(" + Attrib(3) + ", #2))"},
        {"641", 2, {W(633, 3, 2), W(641, 6)}, "2436(2372, #6) + 2472(2473(" + Attrib(3) + ", #2))"},
        {"635", 2, {W(633, 3, 2), W(635, 6)}, "2438(2372, #6) + 2472(2473(" + Attrib(3) + ", #2))"},
        {"the last 633 wins",
         2,
         {W(633, 4, 1), W(635, 6), W(633, 3, 2)},
         "2438(2372, #6) + 2472(2473(" + Attrib(3) + ", #2))"},
    });
}

// A repeated 556 yields to a later one only inside its own group, so splitting the group brings
// both lines back. 644 searches further: it takes its attribute from a 542 in a later group but
// prints its own number, 4, while the 542 still writes its own line with 1.
TEST_F(ItemDescTable, LookAhead) {
    Check({
        {"two 556 give one line from the second", 2, {W(556, 3), W(556, 7)}, "2436(2071, #7)"},
        {"556 in separate groups", 2, {E(556, 3), W(556, 7)}, "2436(2071, #3) + 2 + 2436(2071, #7)"},
        {"572", 2, {W(572, 3), W(572, 4)}, "2438(2372, #4)"},
        {"644 finds a later 542 in any group",
         2,
         {E(644, 0, 4), W(542, 3, 1)},
         "2436(" + Attrib(3) + ", #4) + 2472(2481) + 2 + 2436(" + Attrib(3) + ", #1) + 2472(2482)"},
        {"644 without one", 2, {W(644, 0, 4)}, "2436(56454, #4) + 2472(2481)"},
    });
}

TEST_F(ItemNameTest, SkillLines) {
    const uint32_t skillId = 10;
    const ConstSkill* skill = ConstSkillGet(skillId);
    // The expected restrictions are worked out from the skill's own flags, so the test does not
    // depend on which of them this skill has. With both set, the texts are joined by 2475 and
    // bracketed, which is how the trees print a joined list inside an argument.
    std::string restrictions;
    if (skill->flags & 0x10000)
        restrictions += "8(2481)";
    if (skill->flags & 0x20000)
        restrictions += std::string(restrictions.empty() ? "" : " + 2475 + ") + "8(2482)";
    if (restrictions.find('+') != std::string::npos)
        restrictions = "[" + restrictions + "]";
    // Builds the expected line from the skill's first description and its first parameter pair,
    // scaled to the given attribute rank.
    auto line = [&](uint32_t attribRank) {
        std::string out = "8(" + S(skill->descriptions[0]) + "(#" +
                          S(ConstSkillScale(attribRank, skill->param1[0], skill->param1[1])) + "))";
        return restrictions.empty() ? out : out + " + 2472(" + restrictions + ")";
    };
    // Rank k scales at attribute rank (15k - 14) / 2: 1 -> 0, 2 -> 8, 3 -> 15.
    EXPECT_EQ(line(0), Desc(2, {WV(600, skillId)}));
    // The word stores the rank less one: 2 means rank 3 and scales at 15, while 1 means rank 2 and
    // scales at 8. A 600 alone scales at 0.
    EXPECT_EQ(line(15), Desc(2, {WV(600, skillId), WV(601, 2)}));  // 600 defers to the later 601
    // Ending the group after 600 makes it write its own line at once. The skill is still
    // remembered, so the 601 in the next group adds a second line for it.
    EXPECT_EQ(line(0) + " + 2 + " + line(8), Desc(2, {End(WV(600, skillId)), WV(601, 1)}));
    EXPECT_EQ(line(8), Desc(2, {WV(638, skillId | (1u << 16))}));
    EXPECT_EQ("<null>", Desc(2, {WV(601, 1)}));  // no skill remembered
    const std::string name = S(skill->name);
    // 638 packs the skill id in the low 16 bits and the rank less one above them. A stored 2 is
    // rank 3 and gets 2396; a stored 3 is outside the ranks, so the name falls back to the bare
    // skill name.
    EXPECT_EQ("2355(9000, 2443(" + name + ", 2396))", Name(2, {Naming(9, 4), WV(638, skillId | (2u << 16))}));
    EXPECT_EQ("2355(9000, 8(" + name + "))", Name(2, {Naming(9, 4), WV(638, skillId | (3u << 16))}));
    // 579 supplies the attribute and the number, and 578 adds the skill as the restriction. 578
    // cannot make a line by itself, as the table of out-of-range parameters shows.
    EXPECT_EQ("2436(" + Attrib(3) + ", #6) + 2472(2494(" + name + "))",
              Desc(2, {W(579, 3, 6), WV(578, skillId)}));
    EXPECT_EQ("2471(" + name + ") + 2472(2481)", Desc(2, {WV(583, skillId)}));
}

// ---- Parameters outside their tables ----

TEST_F(ItemDescTable, ParametersOutsideTheirTablesAddNothing) {
    // Restrictions show up only on a line that has text, so a bad restriction word is followed by
    // this valid one. The expected result is then the plain line, which proves that just the
    // restriction was dropped.
    const ItemCode line = W(528, 0, 1);
    const std::string plain = "2436(2372, #1)";
    // A bad index drops what it would have named: the line if the line needs it, or only the
    // restriction otherwise. 587 with 14 keeps no damage type, so the 584 after it prints the
    // untyped form. The 606 rows keep their option and the 609 row its type 5, so that the
    // parameter alone explains the empty result.
    Check({
        {"1 attribute 51", 2, {W(1, 51, 1), line}, plain},
        {"14 attribute 60", 2, {W(14, 60, 1), line}, plain},
        {"8 kind 12", 2, {W(8, 12), line}, plain},
        {"532 kind 12", 2, {W(532, 12, 1)}, "<null>"},
        {"589 colour 14", 2, {W(589, 14)}, "<null>"},
        {"529 damage 14", 2, {W(529, 14, 1)}, "<null>"},
        {"587 damage 14 keeps none", 2, {W(587, 14), W(584, 9, 5)}, "2440(2382, #5, #2:9)"},
        {"629 damage 14", 2, {W(629, 5, 14)}, "<null>"},
        {"646 damage 200", 2, {W(646, 5, 200)}, "<null>"},
        {"631 condition 9", 2, {W(631, 9, 1)}, "<null>"},
        {"631 condition 9 second", 2, {W(631, 1, 9)}, "<null>"},
        {"645 condition 9", 2, {W(645, 9)}, "<null>"},
        {"600 skill 3436", 2, {WV(600, SKILL_COUNT)}, "<null>"},
        {"582 skill past the table", 2, {WV(582, 0x3FFFF)}, "<null>"},
        {"638 skill past the table", 2, {WV(638, 0xFFFF)}, "<null>"},
        {"578 without 579", 2, {WV(578, 10)}, "<null>"},
        {"632 description 356", 2, {WV(632, ITEM_DESCRIPTIONS)}, "<null>"},
        {"603 type 46", 2, {W(603, 46)}, "<null>"},
        {"606 past T", 2, {W(606, 10)}, "<null>", ITEM_NAME_OPT_CLOSING},
        {"611 past T", 2, {W(611, 13)}, "<null>"},
        {"615 past T", 2, {W(615, 1, 11)}, "<null>"},
        {"609 past U", 5, {W(609, 5)}, "<null>"},
        {"545 attribute 51", 2, {W(545, 1, 51)}, "<null>"},
        {"569 attribute 51", 2, {W(569, 1, 51)}, "<null>"},
        {"542 attribute 51", 2, {W(542, 51, 1)}, "<null>"},
        {"577 attribute 51", 2, {W(577, 51, 1)}, "<null>"},
        {"644 with a later 542 past the attributes", 2, {W(644, 0, 4), W(542, 51, 1)}, "<null>"},
        {"650 attribute 51", 2, {W(650, 51, 1)}, "<null>"},
        {"naming index past the table", 2, {W(7) | (ITEM_ATTRIBUTES << 1), line}, plain},
        // The attribute restriction step: from a 10-bit 633, or with no 633 at all.
        {"633 attribute 51 with 635", 2, {W(633, 51, 2), W(635, 6)}, "2438(2372, #6)"},
        {"633 attribute 1023 with 637", 2, {W(633, 1023, 2), W(637, 6)}, "2436(2069, #6)"},
        {"634 with no 633", 2, {W(634, 9, 5)}, "2440(2382, #5, #2:9)"},
        {"636 with no 633", 2, {W(636, 1)}, "2436(2071, #1)"},
        {"641 with no 633", 2, {W(641, 6)}, "2436(2372, #6)"},
    });
    // The naming word past the table hands on no kind.
    EXPECT_EQ("9000", Name(2, {W(7) | (ITEM_ATTRIBUTES << 1) | 1, W(577, 3, 1)}));
}

// ---- End to end: composed texts decode against string files ----

std::u16string s_decoded;

void ItemNameDecoded(uintptr_t, const char16_t* text) {
    s_decoded = text;
}

// Does nothing with a requested download, since the strings used here come from the temporary
// archive.
void ItemNameNoDownload(uint32_t) {}

class ItemNameDecodeTest : public ItemNameTest {
protected:
    // A fatal failure here keeps the test body from running, so no case goes on without a usable
    // archive.
    void SetUp() override { ASSERT_TRUE(m_archive.Ok()); }

    // English strings: the given texts, every other id empty.
    void SetStrings(const std::map<TextId, std::u16string>& texts) {
        constexpr uint32_t PER_FILE = 4096;
        std::vector<std::string> records(texts.rbegin()->first + 1, Testing::StringRecordPlain(u""));
        for (const auto& [id, text] : texts)
            records[id] = Testing::StringRecordPackedAuto(text);
        const std::vector<std::string> files = Testing::StringFilesSplit(records, PER_FILE);
        TextUpdate(ItemNameNoDownload, PER_FILE);
        std::vector<std::u16string> paths;
        for (uint32_t i = 0; i < files.size(); ++i) {
            char16_t path[3];
            // The path and the Put below must use the same number, as the path is the only link
            // between the language's file list and the archive entry.
            TextFileMakeArchivePath(5000 + i, path);
            paths.push_back(path);
            m_archive.Put(5000 + i, files[i]);
        }
        // Pointers are collected only after the last path is stored. Taking them in the first loop
        // would leave them dangling whenever the vector grew and moved its strings.
        std::vector<const char16_t*> pointers;
        for (const std::u16string& path : paths)
            pointers.push_back(path.c_str());
        TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, uint32_t(pointers.size()), pointers.data());
    }

    // Decodes and ticks until the text arrives (bounded), letting the archive reads finish.
    std::u16string Decode(CodedString coded) {
        // The marker is set before the request, so an older result can't be mistaken for the new
        // one. If the text never arrives, the marker itself is returned and the comparison fails
        // with it. A text equal to the marker could not be told apart from no answer.
        s_decoded = u"<none>";
        TextDecode(coded, ItemNameDecoded, 0);
        TextTesting::TickUntil([] { return s_decoded != u"<none>"; });
        return s_decoded;
    }

    Testing::TempArchive m_archive;
};

TEST_F(ItemNameDecodeTest, ComposedTextsDecodeThroughStringFiles) {
    // Lists just the texts these two compositions use. The attribute texts are keyed by table
    // lookup, so the prefix and suffix words find them whatever their ids are. Text 2 is the line
    // break between description lines, and 2353 places prefix, base and suffix in reading order
    // although the base is its first argument.
    SetStrings({
        {2, u"\n"},
        {BASE, u"Sword"},
        {ConstItemGetAttribute(0), u"Fiery"},
        {ConstItemGetAttribute(1), u"of Pain"},
        {2353, u"%str2% %str1% %str3%"},
        {2357, u"%num1% %str1%"},
        {2436, u"%str1% +%num1%"},
        {2372, u"Damage"},
        {2472, u" (%str1%)"},
        {2475, u", "},
        {2477, u"while attacking"},
        {2480, u"while hexed"},
        {2464, u"Armor: %num1%"},
        {2498, u"%num1% Gold"},
        {2442, u"%str1%: %str2%"},
        {2393, u"Value"},
    });
    // The groups of 3 and 4 are split on purpose: the first has restrictions but no text, so its
    // list must carry over to the 528 line. That is where both restrictions appear, separated by
    // text 2475.
    const ItemCode codes[] = {End(Naming(0, 2)), End(Naming(1, 4)),   End(W(580, 16)), End(W(3)), W(4),
                              W(528, 0, 15),     ITEM_CODE_TERMINATOR};
    CodedString name = nullptr, single = nullptr, desc = nullptr;
    // Quantity 3 at a unit value of 200 makes 600, which prints in full. The single name leaves
    // the count out.
    ItemNameCompose(TextEncodeId(BASE), 3, 2, 0, ITEM_NAME_OPT_VALUE, 0, 200, 0, std::size(codes), codes,
                    &name, &single, &desc);
    EXPECT_EQ(u"Fiery Sword of Pain", Decode(single));
    EXPECT_EQ(u"Armor: 16\nDamage +15 (while attacking, while hexed)\nValue: 600 Gold", Decode(desc));
    // Starts at the terminator with a count of 1, so no modifier is read. The name is then only
    // the base with its count, and the two null outputs are not asked for.
    ItemNameCompose(TextEncodeId(BASE), 3, 2, 0, 0, 0, 200, 0, 1, codes + 6, &name, nullptr, nullptr);
    EXPECT_EQ(u"3 Sword", Decode(name));
}

// ---- The composer ----

TEST_F(ItemNameTest, OneComposerPerContextKeepsItsBuffers) {
    // A second call in the same scope must return the same object, since the capacity checks below
    // are meaningful only if all the compositions share one composer.
    CItemNameComposer* composer = ItemNameGetComposer();
    EXPECT_EQ(composer, ItemNameGetComposer());
    Item big;
    // The large item comes first so that the buffers reach their full size; 622, 627 and 620 write
    // several lines each on type 2. The small item and the repeat must then leave the capacity
    // unchanged, and the repeat must match the first result, which would fail if text or state
    // were left over from the item in between.
    big.codes = {W(622, 3), E(627, 4), Naming(0, 2), W(620, 0, 4)};
    const Texts first = Compose(big);
    const uint32_t capacity = composer->BufferCapacity();
    Item small;
    small.codes = {W(528, 0, 1)};
    EXPECT_EQ("2436(2372, #1)", Compose(small).desc);
    EXPECT_EQ(capacity, composer->BufferCapacity());
    const Texts again = Compose(big);
    EXPECT_EQ(first.name, again.name);
    EXPECT_EQ(first.desc, again.desc);
    EXPECT_EQ(capacity, composer->BufferCapacity());
    {
        Testing::PropScope other;
        EXPECT_NE(composer, ItemNameGetComposer());
    }
    // Null outputs are allowed.
    const ItemCode codes[] = {W(528, 0, 1), ITEM_CODE_TERMINATOR};
    // Passes if the call returns normally; with no outputs there is nothing to compare.
    ItemNameCompose(TextEncodeId(BASE), 1, 2, 0, 0, 0, 0, 0, 2, codes, nullptr, nullptr, nullptr);
}

}  // namespace
