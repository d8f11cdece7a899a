/*
 * Exercises the state that a text context carries from one call to the next: scratch buffers,
 * language, encrypted mask count and the range of the running parse. Encoding takes a buffer that
 * stays in use until TextReleaseBuffers, and a parse occupies the context until its End. The free
 * functions work on the text context of the current property context, so the last test switches
 * that context to show that nothing is shared.
 */
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"

#include <set>

using namespace TextTesting;

namespace TextContextTestLocal {

namespace {

class TextContextTest : public TextTest {};

TEST_F(TextContextTest, ReleasedBuffersAreKeptUpToSixteenAndReusedFirst) {
    TextContext* context = TextContextGet();
    std::set<const char16_t*> first;
    for (uint32_t i = 0; i < 20; ++i)
        first.insert(TextEncodeId(i));
    EXPECT_EQ(20u, first.size());
    EXPECT_EQ(0u, TextGetFreeBufferCount(context));
    TextReleaseBuffers();
    EXPECT_EQ(16u, TextGetFreeBufferCount(context));

    std::vector<const char16_t*> second;
    for (uint32_t i = 0; i < 20; ++i)
        second.push_back(TextEncodeId(i));
    // Only the first sixteen are compared with the first round. The last four are new allocations,
    // whose addresses may or may not repeat earlier ones, so nothing is asserted about them.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(first.count(second[i])) << "buffer " << i << " is a recycled one";
    EXPECT_EQ(0u, TextGetFreeBufferCount(context)) << "the last four were allocated";
    TextReleaseBuffers();
    EXPECT_EQ(16u, TextGetFreeBufferCount(context));
}

TEST_F(TextContextTest, ABuiltStringKeepsItsWordsUntilTheRelease) {
    CodedString kept = TextEncode(5, TEXT_PARAM_NUM1, 9u, 0);
    for (uint32_t i = 0; i < 40; ++i)
        TextEncodeId(1000 + i);
    // Id 5 and the value 9 are stored with 0x100 added, giving 0x0105 and 0x0109; the zero word
    // ends the string. Forty later encodes must not have taken this buffer.
    EXPECT_EQ((std::vector<uint16_t>{0x0105, 0x0101, 0x0109, 0}), Words(kept));
}

TEST_F(TextContextTest, LanguageStartsAsEnglishAndIsStored) {
    EXPECT_EQ(uint32_t(TEXT_LANGUAGE_ENGLISH), TextGetLanguage());
    TextSetLanguage(TEXT_LANGUAGE_GERMAN);
    EXPECT_EQ(uint32_t(TEXT_LANGUAGE_GERMAN), TextGetLanguage());
}

TEST_F(TextContextTest, TheEncryptedMaskCountChangesOnlyFromZero) {
    const uint32_t mask[16] = {};
    // A count of zero leaves the stored count at zero, so 500 is still accepted afterwards.
    // Repeating 500 passes because it equals the stored count, while 501 differs and asserts.
    TextSetEncryptedMask(0, nullptr);
    TextSetEncryptedMask(500, mask);
    TextSetEncryptedMask(500, mask);
    EXPECT_ASSERT(TextSetEncryptedMask(501, mask), "!context->strCount || (context->strCount == count)");
}

TEST_F(TextContextTest, AParserAssertionDumpsTheWordsEightToALine) {
    // Seventeen words: an id, seven numeric parameters, a kind word above 0x10F, TERM_FINAL.
    std::vector<char16_t> words = {0x0105};
    for (uint32_t i = 0; i < 7; ++i) {
        words.push_back(0x0101);
        words.push_back(0x0105);
    }
    // The parser expects a parameter kind here, so 0x0110 fails IsParam and triggers the dump.
    words.push_back(0x0110);
    words.push_back(0);
    ASSERT_EQ(17u, words.size());

    Testing::LogCapture log;
    EXPECT_ASSERT(CParser::Validate(words.data(), words.data() + words.size(), true), "IsParam(data)");
    std::vector<std::string> lines;
    for (const Testing::LogLine& line : log.Lines()) {
        EXPECT_EQ(LOG_ERROR, line.severity);
        lines.push_back(line.text);
    }
    // Seventeen words split into 8, 8 and 1. Each word is followed by a space, and an empty line
    // closes the dump.
    EXPECT_EQ(
        (std::vector<std::string>{"Text parser data string:", "0105 0101 0105 0101 0105 0101 0105 0101 ",
                                  "0105 0101 0105 0101 0105 0101 0105 0110 ", "0000 ", ""}),
        lines);
}

TEST_F(TextContextTest, ParsesDoNotNestAndNeedARange) {
    const char16_t coded[] = {0x0105, 0};
    EXPECT_ASSERT(CParser::Validate(coded, nullptr, false), "term");
    CTextParse outer(TextContextGet(), coded, coded + 2);
    // The outer parse has set the context's debug start, so a second parse asserts until End
    // clears it.
    EXPECT_ASSERT(CParser::Validate(coded, coded + 2, false), "!context->parserDebugDataStart");
    outer.End();
    EXPECT_EQ(coded + 2, CParser::Validate(coded, coded + 2, false));
}

TEST_F(TextContextTest, EachPropertyContextHasItsOwnTextContext) {
    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    PropContext* other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(other);
    EXPECT_EQ(uint32_t(TEXT_LANGUAGE_ENGLISH), TextGetLanguage());
    TextEncodeId(5);  // leaves a scratch buffer for the destroyer to free
    // The fixture's context must be current again before the other is destroyed, so that the final
    // check reads French from a live context.
    PropContextSet(m_context);
    PropContextDestroy(other);
    EXPECT_EQ(uint32_t(TEXT_LANGUAGE_FRENCH), TextGetLanguage());
}

}  // namespace

}  // namespace TextContextTestLocal
