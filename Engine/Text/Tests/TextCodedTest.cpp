/*
 * Pins the word format of coded strings and the functions that build, check and rewrite them. A
 * coded string is a text id, an optional security value and parameters, each a kind word followed
 * by its value. Word 0 ends the string, 0x0001 closes a literal or nested string, 0x0002 joins two
 * strings and 0x0003 opens a literal segment. Numbers and kinds start at 0x0100, clear of those
 * control words. Most tests compare exact words, so a change of format shows up here first.
 */
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"

using namespace TextTesting;

namespace TextCodedTestLocal {

namespace {

class TextCodedTest : public TextTest {};

using W = std::vector<uint16_t>;

// The words leave out the final 0, which the test adds.
struct NumberCase {
    uint32_t value;
    W words;
};

// Each digit is stored plus 0x0100, and the bit 0x8000 says that another digit follows. 100000 = 3
// * 32512 + 2464, so the words are 0x8000 + 0x0100 + 3 = 0x8103 and 0x0100 + 0x09A0 = 0x0AA0. The
// largest one-word value is 32511, written 0x7FFF.
TEST_F(TextCodedTest, NumbersAreWrittenInBase32512MostSignificantDigitFirst) {
    const NumberCase cases[] = {
        {0, {0x0100}},
        {5, {0x0105}},
        {32511, {0x7FFF}},
        {32512, {0x8101, 0x0100}},
        {100000, {0x8103, 0x0AA0}},
        {1057030144, {0x8101, 0x8100, 0x0100}},
        {4294967295u, {0x8104, 0x8908, 0x08FF}},
    };
    for (const NumberCase& c : cases) {
        W expected = c.words;
        expected.push_back(0);
        const char16_t* coded = TextEncodeId(c.value);
        EXPECT_EQ(expected, Words(coded)) << c.value;
        EXPECT_EQ(c.value, TextReadNumber(&coded)) << "read back";
    }
}

TEST_F(TextCodedTest, BuildersWriteTheGoldenWords) {
    EXPECT_EQ((W{0x0105, 0x0000}), Words(TextEncodeId(5)));
    // Parameters are pairs of kind and value, and the closing 0 ends the argument list. It is
    // separate from the 0 word that ends the result.
    EXPECT_EQ((W{0x0105, 0x0101, 0x8101, 0x0100, 0x0000}), Words(TextEncode(5, TEXT_PARAM_NUM1, 32512u, 0)));
    // The result of one builder is the input of the next, so it must stay readable while the next
    // string is built.
    EXPECT_EQ((W{0x0107, 0x0002, 0x0109, 0x0000}), Words(TextConcatId(TextEncodeId(7), 9)));
    // A nested coded string is copied without its TERM_FINAL and closed by TERM_INTERMEDIATE.
    EXPECT_EQ((W{0x0101, 0x010A, 0x0102, 0x0001, 0x0000}),
              Words(TextEncode(1, TEXT_PARAM_CODED1, TextEncodeId(2), 0)));
    EXPECT_EQ((W{0x0107, 0x0002, 0x0108, 0x0002, 0x0109, 0x0000}),
              Words(TextConcatCoded(TextEncodeId(7), TextConcatId(TextEncodeId(8), 9))));
}

TEST_F(TextCodedTest, LiteralParametersEscapeBracketsAndBackslashes) {
    // A backslash goes in front of each bracket, so a[b] grows from four characters to six between
    // the kind word and the closing 0x0001.
    EXPECT_EQ((W{0x0101, 0x0107, 'a', '\\', '[', 'b', '\\', ']', 0x0001, 0x0000}),
              Words(TextEncode(1, TEXT_PARAM_LITERAL1, u"a[b]", 0)));
    EXPECT_EQ((W{0x0101, 0x0108, '\\', '\\', 0x0001, 0x0000}),
              Words(TextEncode(1, TEXT_PARAM_LITERAL2, u"\\", 0)));
}

// U+0001 to U+001F and U+007F to U+009F are dropped, while U+00A0 just past them is kept. The
// coded format needs this, as low words inside a literal would read as control words.
TEST_F(TextCodedTest, FilteredNamesDropControlCharactersAndEncodeAsLiterals) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"Plain Name", u"Plain Name"},
        {u"\u0001Par\u0004ty\u0002\u0003", u"Party"},
        {u"tab\tline\nend\u001F", u"tablineend"},
        {u"del\u007Fc1\u0085\u009F\u00A0", u"delc1\u00A0"},
        {u"\u0001\u0004", u""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string name = c.in;
        EXPECT_EQ(c.out.size(), TextFilterName(name.data()));
        // The filter shortens the text in place and returns the new length. The std::u16string
        // keeps its old size, so the comparison goes through c_str() to stop at the new end.
        EXPECT_EQ(c.out, std::u16string(name.c_str()));
        // What the filter leaves always encodes as a literal parameter.
        EXPECT_NE(nullptr, TextEncode(1, TEXT_PARAM_LITERAL1, name.c_str(), 0));
    }
}

// The array is carried from step to step: the first append finds it empty and writes no 0x0002,
// the later ones put it where the old final 0 stood. TextEncodeIdToBuffer starts over.
TEST_F(TextCodedTest, ArraysGetAJoinWordOnlyAfterAString) {
    TArray<char16_t> buffer;
    EXPECT_EQ((W{0x0105, 0x0000}), Words(TextAppendIdToBuffer(&buffer, 5)));
    EXPECT_EQ((W{0x0105, 0x0002, 0x0106, 0x0101, 0x0107, 0x0000}),
              Words(TextAppendToBuffer(&buffer, 6, TEXT_PARAM_NUM1, 7u, 0)));
    EXPECT_EQ((W{0x0105, 0x0002, 0x0106, 0x0101, 0x0107, 0x0002, 0x0109, 0x0000}),
              Words(TextAppendCodedToBuffer(&buffer, TextEncodeId(9))));
    EXPECT_EQ((W{0x0104, 0x0000}), Words(TextEncodeIdToBuffer(&buffer, 4))) << "encoding empties the array";
}

// A leading 0x0002 would make the result fail TextValidateCoded, so an empty left side has to
// yield the right side alone.
TEST_F(TextCodedTest, JoiningOntoAnEmptyStringLeavesOutTheJoinWord) {
    const char16_t empty[] = {0};
    CodedString joined = TextConcatId(empty, 9);
    EXPECT_EQ((W{0x0109, 0x0000}), Words(joined));
    EXPECT_EQ(1u, TextValidateCoded(joined)) << "the result is decodable";
    EXPECT_EQ((W{0x0108, 0x0000}), Words(TextConcatCoded(empty, TextEncodeId(8))));
}

TEST_F(TextCodedTest, EncodeLiteralKeepsTheIdAndSecurityValueAndReplacesTheParameters) {
    // Text id 39744 (two words), a security value of three words, one parameter.
    const char16_t received[] = {0x8101, 0x1D40, 0x8101, 0x8323, 0x6978, 0x0101, 0x0102, 0};
    ASSERT_EQ(1u, TextValidateCoded(received));
    EXPECT_EQ((W{0x8101, 0x1D40, 0x8101, 0x8323, 0x6978, 0x0107, 'x', 0x0001, 0x0000}),
              Words(TextEncodeLiteral(received, TEXT_PARAM_LITERAL1, u"x", 0)));
}

TEST_F(TextCodedTest, EncryptedIdsAreRefusedWithAWarning) {
    // One bit per id, 32 ids to a word: id 37 is bit 5 of the second word. The refused id is
    // encoded as text id 0, the word 0x0100.
    const uint32_t mask[2] = {0, 1u << (37 - 32)};
    TextSetEncryptedMask(40, mask);
    Testing::LogCapture log;
    EXPECT_EQ((W{0x0100, 0x0000}), Words(TextEncodeId(37)));
    EXPECT_TRUE(log.Contains("Text: Encoding encrypted string (37). Check this string's security field."));
    EXPECT_EQ((W{0x0124, 0x0000}), Words(TextEncodeId(36))) << "an unmarked id";
    // Without this the warning for id 37 would still be in the log and the last check would fail.
    log.Clear();
    EXPECT_EQ((W{0x0137, 0x0000}), Words(TextEncodeId(55))) << "ids past the count are never refused";
    EXPECT_TRUE(log.Lines().empty());
}

// The cases pair up around a rule: 0x0003 is refused as the first word but accepted after a join,
// and a nested string must close with 0x0001 before the final 0. A join word needs a string on
// both sides.
TEST_F(TextCodedTest, ValidationAcceptsOnlyWellFormedStrings) {
    struct Case {
        W words;
        uint32_t valid;
    };
    const Case cases[] = {
        {{0x0105, 0}, 1},
        {{0x0002, 0x0105, 0}, 0},                          // starts with a join word
        {{0x0003, 'a', 0x0001, 0}, 0},                     // starts with a literal segment
        {{0x00FF, 0}, 0},                                  // not a value word
        {{0x0105, 0x0004, 0}, 0},                          // a word from 4 to 9 after the id
        {{0x0105, 0x0110, 0x0105, 0}, 0},                  // a kind above 0x10F
        {{0x0105, 0x0101, 0}, 0},                          // a number missing
        {{0x0105, 0x0107, 'a', 0}, 0},                     // an unclosed literal
        {{0x0105, 0x0107, 0x0009, 0x0001, 0}, 0},          // a literal character below 10
        {{0x0105, 0x8101, 0x0100, 0x0101, 0x0102, 0}, 1},  // a security value
        {{0x0105, 0x0002, 0x0106, 0x0003, 'b', 0x0001, 0}, 1},
        {{0x0105, 0x010A, 0x0106, 0x010B, 0x0107, 0x0001, 0x0001, 0}, 1},  // nested twice
        {{0x0105, 0x010A, 0x0106, 0}, 0},  // a nested string ended by TERM_FINAL
        {{0x0105, 0x0002, 0}, 0},          // a join word before the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, TextValidateCoded(reinterpret_cast<const char16_t*>(c.words.data())))
            << ::testing::PrintToString(c.words);
    }
}

TEST_F(TextCodedTest, NestingDeeperThanTheLimitDoesNotValidate) {
    // Each level adds an id and an opened nested parameter, then all are closed at the end. Depth
    // 1 gives 0105 010A 0106 0001 0000.
    auto nested = [](uint32_t depth) {
        W words;
        for (uint32_t i = 0; i < depth; ++i) {
            words.push_back(0x0105);
            words.push_back(0x010A);
        }
        words.push_back(0x0106);
        words.insert(words.end(), depth, 0x0001);
        words.push_back(0);
        return words;
    };
    // The outermost string counts as a level too, so TEXT_MAX_NESTING - 1 nested parameters are
    // the most that pass. The vector is a temporary that lives just until the end of the
    // statement, so its data must not be kept.
    EXPECT_EQ(1u, TextValidateCoded(reinterpret_cast<const char16_t*>(nested(TEXT_MAX_NESTING - 1).data())));
    EXPECT_EQ(0u, TextValidateCoded(reinterpret_cast<const char16_t*>(nested(TEXT_MAX_NESTING).data())));
    EXPECT_EQ(0u, TextValidateCoded(reinterpret_cast<const char16_t*>(nested(5000).data())));
}

// The lookup handed to TextConvertCoded. 42 is the one known number, and null means that there is
// no name for it.
CodedString NameOf(uint32_t number) {
    return number == 42 ? TextEncodeId(300) : nullptr;
}

// A name kind becomes the coded kind of the same index, 0x010E to 0x010B, holding the looked-up
// text id 300 (0x022C) and a closing 0x0001. Number 7 has no name, so 0x010D becomes the literal
// kind 0x0107 with nothing in it. The number parameter between them is copied as it is.
TEST_F(TextCodedTest, ConvertTurnsIdParametersIntoNames) {
    const char16_t coded[] = {0x0105, 0x010E, 0x012A, 0x0101, 0x0103, 0x010D, 0x0107, 0};
    EXPECT_EQ((W{0x0105, 0x010B, 0x022C, 0x0001, 0x0101, 0x0103, 0x0107, 0x0001, 0}),
              Words(TextConvertCoded(coded, TEXT_PARAM_NAME1, TEXT_PARAM_NAME3, NameOf)));
    // Inside a nested string too.
    const char16_t nested[] = {0x0105, 0x010A, 0x0106, 0x010F, 0x012A, 0x0001, 0};
    EXPECT_EQ((W{0x0105, 0x010A, 0x0106, 0x010C, 0x022C, 0x0001, 0x0001, 0}),
              Words(TextConvertCoded(nested, TEXT_PARAM_NAME1, TEXT_PARAM_NAME3, NameOf)));
}

TEST_F(TextCodedTest, ConvertGivesTextIdZeroForMalformedInput) {
    const char16_t malformed[] = {0x0105, 0x0110, 0};
    EXPECT_EQ((W{0x0100, 0}), Words(TextConvertCoded(malformed, TEXT_PARAM_NAME1, TEXT_PARAM_NAME3, NameOf)));
    // A range wider than three kinds makes words that do not validate.
    const char16_t wide[] = {0x0105, 0x0104, 0x012A, 0};
    // 0x0104 is the fourth kind of this range. Counting on from 0x010A gives 0x010D, which takes a
    // plain number, so the closing 0x0001 after it is out of place. The output is therefore
    // validated as well as the input.
    EXPECT_EQ((W{0x0100, 0}), Words(TextConvertCoded(wide, TEXT_PARAM_NUM1, TEXT_PARAM_NUM6, NameOf)));
}

TEST_F(TextCodedTest, MisuseOfTheBuildersAsserts) {
    EXPECT_ASSERT(TextEncode(1, 16u, 5u, 0), "IsParam(data)");
    EXPECT_ASSERT(TextEncode(1, TEXT_PARAM_LITERAL1, static_cast<const char16_t*>(nullptr), 0), "string");
    // Holds an opened literal segment that meets the final 0 without its closing 0x0001. Appending
    // has to parse what is already there, and that is where the assertion fires.
    TArray<char16_t> broken;
    broken.Add(0x0003);
    broken.Add(0);
    EXPECT_ASSERT(TextAppendIdToBuffer(&broken, 5),
                  "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    const char16_t empty[] = {0};
    TArray<char16_t> buffer;
    // Unlike joining onto an empty string, appending an empty one is refused: its join word would
    // have nothing after it.
    EXPECT_ASSERT(TextAppendCodedToBuffer(&buffer, empty), "codedString[0]");
    // The parser's range is cleared after each failure, so the context stays usable.
    EXPECT_EQ((W{0x0105, 0x0000}), Words(TextEncodeId(5)));
}

}  // namespace

}  // namespace TextCodedTestLocal
