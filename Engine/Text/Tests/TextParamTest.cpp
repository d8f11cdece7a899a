/*
 * Checks the step that turns coded words into literal text, one string id at a time. Collect lists
 * the ids whose segments are ready, and Replace puts a text in place of the segments of one id and
 * reports which ids became ready through that. Running the two in turn resolves a nested string
 * from the inside out, and the tests compare the exact words after each step. Placeholder filling,
 * number formatting, security values and malformed input are checked on the same kind of word
 * lists.
 */
#include "Engine/Text/Tests/TextTestFixture.h"

using namespace TextTesting;

namespace TextParamTestLocal {

namespace {

using W = std::vector<uint16_t>;

class TextParamTest : public TextTest {
protected:
    // The end pointer lies past the closing zero, so the range handed over includes that word.
    std::vector<uint32_t> Collect(const W& words) {
        TArray<uint32_t> ids;
        const char16_t* data = Ptr(words);
        TextCollectIds(TextContextGet(), data, data + words.size(), &ids);
        return std::vector<uint32_t>(ids.begin(), ids.end());
    }

    // The words after replacing id by text; ids to request again go to *again.
    W Replace(const W& words, uint32_t id, const char16_t* text, std::vector<uint32_t>* again = nullptr) {
        // The result goes to a separate array and the input words stay as they were, so a test can
        // replace in the same list repeatedly.
        TArray<char16_t> dest;
        TArray<uint32_t> ids;
        const char16_t* data = Ptr(words);
        TextReplaceSegments(TextContextGet(), data, data + words.size(), id, text, &dest, &ids);
        if (again)
            again->assign(ids.begin(), ids.end());
        return W(dest.begin(), dest.end());
    }

    // The literal text that one segment with one numeric parameter becomes.
    std::u16string Filled(const char16_t* text, uint32_t value) {
        // The segment becomes CONCAT_LITERAL, the text, TERM_INTERMEDIATE and TERM_FINAL, so one
        // word is cut from the front and two from the back.
        const W out = Replace(Words(TextEncode(7, TEXT_PARAM_NUM1, value, 0)), 7, text);
        EXPECT_EQ(CONCAT_LITERAL, out.front());
        return std::u16string(out.begin() + 1, out.end() - 2);
    }

    // The pointer borrows the vector's storage, so the vector must outlive its use.
    static const char16_t* Ptr(const W& words) { return reinterpret_cast<const char16_t*>(words.data()); }
};

// The tail is whatever follows the literal segment: another Literal for a joined text, or just the
// closing words.
W Literal(const std::u16string& text, W tail) {
    W words{CONCAT_LITERAL};
    words.insert(words.end(), text.begin(), text.end());
    words.push_back(TERM_INTERMEDIATE);
    words.insert(words.end(), tail.begin(), tail.end());
    return words;
}

TEST_F(TextParamTest, ResolvesNestedSegmentsFromTheInsideOut) {
    const W coded = Words(TextEncode(100, TEXT_PARAM_CODED1, TextEncode(200, TEXT_PARAM_NUM1, 5u, 0), 0));
    EXPECT_EQ((std::vector<uint32_t>{200}), Collect(coded));

    std::vector<uint32_t> again;
    const W once = Replace(coded, 200, u"x %num1%", &again);
    // 0x0164 is text id 100 (0x100 + 100) and 0x010A opens its first coded parameter (0x100 + 10).
    // After the inner literal, TERM_INTERMEDIATE closes that parameter and TERM_FINAL the whole
    // string.
    W expected{0x0164, 0x010A};
    const W inner = Literal(u"x 5[plur]", {TERM_INTERMEDIATE, TERM_FINAL});
    expected.insert(expected.end(), inner.begin(), inner.end());
    EXPECT_EQ(expected, once);
    EXPECT_EQ((std::vector<uint32_t>{100}), again) << "its parameter became plain text";

    // The "[plur]" added to the number in the first round passes through the second unchanged, and
    // no segment is left around this one to request again.
    EXPECT_EQ(Literal(u"<x 5[plur]>", {TERM_FINAL}), Replace(once, 100, u"<%str1%>", &again));
    EXPECT_TRUE(again.empty());
}

TEST_F(TextParamTest, CollectsInnermostIdsInTheOrderTheirSegmentsEnd) {
    // Ids 1 and 3 are missing from the result because their coded parameters still hold segments;
    // 2 and 4 are the innermost ones, and the joined 2 comes last.
    const W coded = Words(TextConcatId(TextEncode(1, TEXT_PARAM_CODED1, TextEncodeId(2), TEXT_PARAM_CODED2,
                                                  TextEncode(3, TEXT_PARAM_CODED1, TextEncodeId(4), 0), 0),
                                       2));
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 2}), Collect(coded)) << "duplicates are kept";
}

TEST_F(TextParamTest, FindsTheSecurityValueOfTheLastOccurrence) {
    // Id 5 with security 0x8101 0x0100 (32512), then id 5 with 0x8102 0x0100 (65024), then id 6.
    const W coded = {0x0105, 0x8101, 0x0100, 0x0002, 0x0105, 0x8102, 0x0100, 0x0002, 0x0106, 0};
    const char16_t* data = Ptr(coded);
    EXPECT_EQ(65024u, TextFindSecurity(TextContextGet(), data, data + coded.size(), 5));
    // Id 6 is followed directly by the closing zero, so it has no security value and 0 comes back.
    EXPECT_EQ(0u, TextFindSecurity(TextContextGet(), data, data + coded.size(), 6));
}

TEST_F(TextParamTest, ReplacesEveryReadySegmentOfTheId) {
    const W coded = Words(TextConcat(TextEncode(5, TEXT_PARAM_NUM1, 1u, 0), 5, TEXT_PARAM_NUM1, 2u, 0));
    EXPECT_EQ(Literal(u"n=1[sing]", Literal(u"n=2[plur]", {TERM_FINAL})), Replace(coded, 5, u"n=%num1%"));
    // A segment whose coded parameter still holds a segment waits.
    const W waiting = Words(TextEncode(5, TEXT_PARAM_CODED1, TextEncodeId(6), 0));
    EXPECT_EQ(waiting, Replace(waiting, 5, u"x"));
}

TEST_F(TextParamTest, PlaceholdersAreFilledFromTheFirstParameterOfTheirKind) {
    // The second number kind appears twice, and "%num2%" must show 20, the earlier one. Coded and
    // literal parameters share the "%str" names, so the coded parameter of kind 2 answers to
    // "%str2%".
    const W coded = Words(TextEncode(9, TEXT_PARAM_NUM2, 20u, TEXT_PARAM_LITERAL1, u"a[b", TEXT_PARAM_NUM2,
                                     30u, TEXT_PARAM_CODED2, TextEncodeId(1), 0));
    // The coded parameter is not plain text yet, so resolve its segment first.
    const W ready = Replace(coded, 1, u"inner");
    struct Case {
        const char16_t* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"%num2%", u"20[plur]"}, {u"%NUM2%", u"20[plur]"},  // names ignore the case of a to z
        {u"%str1%", u"a\\[b"},                               // literals keep their escapes
        {u"%str2%", u"inner"},    {u"a %num1% b", u"a  b"},  // no parameter of that kind
        {u"%abc% %num2", u" "},                              // an unknown name; an unclosed one cuts the text
        {u"100%%", u"100%"},      {u"%", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Literal(c.expected, {TERM_FINAL}), Replace(ready, 9, c.text))
            << ::testing::PrintToString(c.text);
}

// Digits are grouped in threes from the right, with "[sep]" left for the fixup pass to write as
// the language wants. Only the value 1 is tagged "[sing]"; 0 counts as plural. The last case is
// the largest 32-bit number.
TEST_F(TextParamTest, NumbersGetDigitSeparatorsAndANumberTag) {
    EXPECT_EQ(u"0[plur]", Filled(u"%num1%", 0));
    EXPECT_EQ(u"1[sing]", Filled(u"%num1%", 1));
    EXPECT_EQ(u"999[plur]", Filled(u"%num1%", 999));
    EXPECT_EQ(u"1[sep]000[plur]", Filled(u"%num1%", 1000));
    EXPECT_EQ(u"1[sep]234[sep]567[plur]", Filled(u"%num1%", 1234567));
    EXPECT_EQ(u"4[sep]294[sep]967[sep]295[plur]", Filled(u"%num1%", 4294967295u));
}

TEST_F(TextParamTest, MalformedWordsAssertAfterTheDump) {
    // 0x0110 would be parameter kind 16, one past TEXT_PARAM_NAME3, so both walks stop at the same
    // check.
    const W broken = {0x0105, 0x0110, 0};
    EXPECT_ASSERT(Collect(broken), "IsParam(data)");
    EXPECT_ASSERT(Replace(broken, 5, u"x"), "IsParam(data)");
}

}  // namespace

}  // namespace TextParamTestLocal
