#include <algorithm>
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"

#include <functional>

using namespace TextTesting;

namespace TextDecodeTestLocal {

namespace {

using W = std::vector<uint16_t>;

// What a result function does after it has recorded its text, by parameter.
std::map<uintptr_t, std::function<void()>> s_actions;

void ActingResult(uintptr_t param, const char16_t* text) {
    s_results.push_back({param, text});
    auto found = s_actions.find(param);
    if (found != s_actions.end()) {
        std::function<void()> action = found->second;
        s_actions.erase(found);
        action();
    }
}

class TextDecodeTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        s_actions.clear();
    }

    std::u16string Unpack(const std::string& record, uint64_t security = 0) {
        return TextUnpack(TextContextGet(), reinterpret_cast<const uint8_t*>(record.data()),
                          uint32_t(record.size()), security);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Result& result : s_results)
            texts.push_back(std::string(result.text.begin(), result.text.end()));
        return texts;
    }
};

// A coded string of one text id followed by a security value.
W WithSecurity(uint32_t id, uint64_t security) {
    W digits;
    for (; security; security /= TEXT_NUMBER_BASE)
        digits.insert(digits.begin(), uint16_t(WORD_VALUE_BASE + security % TEXT_NUMBER_BASE));
    for (size_t i = 0; i + 1 < digits.size(); ++i)
        digits[i] |= WORD_BIT_MORE;
    W words = {uint16_t(WORD_VALUE_BASE + id)};
    words.insert(words.end(), digits.begin(), digits.end());
    words.push_back(0);
    return words;
}

TEST_F(TextDecodeTest, CachedStringsAreDeliveredBeforeDecodeReturns) {
    SetStrings({u"zero", u"one %num1%"});
    EXPECT_EQ(u"one 1", Decode(TextEncode(1, TEXT_PARAM_NUM1, 1u, 0))) << "read into the cache";
    const uint32_t opens = TextFileGetOpenCount();
    TextDecode(TextEncode(1, TEXT_PARAM_NUM1, 7u, 0), CollectResult, 3);
    ASSERT_EQ(2u, s_results.size());
    EXPECT_EQ(u"one 7", s_results[1].text);
    EXPECT_EQ(3u, s_results[1].param);
    EXPECT_EQ(opens, TextFileGetOpenCount()) << "no file was opened";
}

TEST_F(TextDecodeTest, AFileAlreadyReadWhenOpenedIsDeliveredBeforeDecodeReturns) {
    SetStrings({u"zero", u"one"});
    HoldRead(FileIdOf(TEXT_LANGUAGE_ENGLISH, 0));
    TextDecode(TextEncodeId(1), CollectResult, 0);
    ASSERT_EQ(1u, s_results.size());
    EXPECT_EQ(u"one", s_results[0].text);
}

TEST_F(TextDecodeTest, AStringStillLoadingIsDeliveredByTheTickThatReadsIt) {
    SetStrings({u"zero", u"one"}, 16, false);
    std::map<uint32_t, std::string> files;
    files.swap(s_downloadable);  // absent until the test writes it
    const uint32_t opens = TextFileGetOpenCount();
    TextDecode(TextEncodeId(1), CollectResult, 0);  // the first poll
    TextTick(10);                                   // the second
    TextTick(10);                                   // same window: no poll
    EXPECT_EQ(opens + 2, TextFileGetOpenCount());
    EXPECT_TRUE(s_results.empty());
    for (const auto& [fileId, bytes] : files)
        m_archive.Put(fileId, bytes);
    TextTick(20);  // the third poll opens it
    EXPECT_EQ(opens + 3, TextFileGetOpenCount());
    const size_t atOpen = s_results.size();  // 1 only when the read was that quick
    WaitForReads();
    TextTick(10);  // same window: no poll
    EXPECT_EQ(atOpen, s_results.size());
    TextTick(40);  // the next window reads it
    ASSERT_EQ(1u, s_results.size());
    EXPECT_EQ(u"one", s_results[0].text);
    EXPECT_EQ(opens + 3, TextFileGetOpenCount()) << "an open file is polled, not opened again";
}

TEST_F(TextDecodeTest, NestedAndJoinedTextsResolveCompletely) {
    SetStrings({u"", u"[the] %str1% has %num1% coins", u"[an] %str1%", u"knight", u"and %str2%."});
    CodedString coded = TextEncode(1, TEXT_PARAM_CODED1, TextEncode(2, TEXT_PARAM_CODED1, TextEncodeId(3), 0),
                                   TEXT_PARAM_NUM1, 1500u, 0);
    EXPECT_EQ(u"the a knight has 1,500 coins", Decode(coded));
    CodedString joined =
        TextConcat(TextEncode(2, TEXT_PARAM_LITERAL1, u"[x]", 0), 4, TEXT_PARAM_LITERAL2, u"100%", 0);
    EXPECT_EQ(u"a [x]and 100%.", Decode(joined));
}

TEST_F(TextDecodeTest, PackedRecordsUnpackThroughTheFixedTableAndTheBase) {
    // Base 0x0400, 6 bits: the codes 32, 33, 1 and 0, lowest bit first.
    EXPECT_EQ(u"\u0400\u04010",
              Unpack(Testing::StringRecordRaw(9, 0x0400, 6, std::string("\x60\x18\x00", 3))));
    EXPECT_EQ(u"", Unpack(Testing::StringRecordRaw(6, 0, 8, "")));
    // Base 0 and 16 bits with an odd payload: 16-bit codes, 0x0041 above the table and 7 in it;
    // the last code holds payload bits, and the text still ends after it.
    EXPECT_EQ(u"!6", Unpack(Testing::StringRecordRaw(9, 0, 16, std::string("\x41\x00\x07", 3))));
    const std::u16string table = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    EXPECT_EQ(table, Unpack(Testing::StringRecordPacked(table, 0, 5)));
    EXPECT_EQ(u"A\u0100", Unpack(Testing::StringRecordPlain(u"A\u0100")));
    // Characters that literal text cannot carry stand in as a control character.
    EXPECT_EQ(u"a\u001Ab", Unpack(Testing::StringRecordPlain(u"a\u0007b")));
}

// Every code width, and texts of every length up to a few window fills, so that codes straddle
// bytes and the last code meets the payload's end at each offset: the text comes back whole.
TEST_F(TextDecodeTest, PackedRecordsOfEveryWidthAndLengthComeBackWhole) {
    const std::u16string table = u"0123456strnum()[]<>%#/:-'\" ,.!\n";
    uint32_t seed = 7;
    for (uint8_t bits = 6; bits <= 16; ++bits) {
        const uint16_t base = 0x0400;
        const uint32_t above = std::min((1u << bits) - 32, 0x8000u);  // codes past the table
        for (uint32_t length = 0; length < 40; ++length) {
            std::u16string text;
            for (uint32_t i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t pick = (seed >> 8) % (table.size() + above);
                text += pick < table.size() ? table[pick] : char16_t(base + (pick - table.size()));
            }
            EXPECT_EQ(text, Unpack(Testing::StringRecordPacked(text, base, bits)))
                << "bits " << uint32_t(bits) << ", length " << length;
        }
    }
}

TEST_F(TextDecodeTest, EncipheredRecordsNeedTheSecurityValue) {
    const uint64_t security = 123456789012ull;
    EXPECT_EQ(u"hidden", Unpack(Testing::StringRecordPlain(u"hidden", security), security));
    EXPECT_EQ(u"hidden text", Unpack(Testing::StringRecordPackedAuto(u"hidden text", security), security));
    EXPECT_NE(u"hidden", Unpack(Testing::StringRecordPlain(u"hidden", security), security + 1));

    SetFiles(TEXT_LANGUAGE_ENGLISH,
             {Testing::StringRecordPlain(u"open"), Testing::StringRecordPlain(u"hidden", security)}, 4);
    const W coded = WithSecurity(1, security);
    ASSERT_EQ(1u, TextValidateCoded(reinterpret_cast<const char16_t*>(coded.data())));
    EXPECT_EQ(u"hidden", Decode(reinterpret_cast<const char16_t*>(coded.data())));
}

TEST_F(TextDecodeTest, ATextWithControlCharactersIsLoggedAndDeliveredEmpty) {
    SetFiles(TEXT_LANGUAGE_ENGLISH,
             {Testing::StringRecordPlain(u"abcdefgh\u001Bxy"), Testing::StringRecordPlain(u"a\u0007b"),
              Testing::StringRecordPlain(u"ok\nline")},
             4);
    Testing::LogCapture log;
    EXPECT_EQ(u"", Decode(TextEncodeId(0)));
    std::vector<std::string> lines;
    for (const Testing::LogLine& line : log.Lines())
        lines.push_back(line.text);
    // Eleven words: one whole group of eight is logged, the last three words are not.
    EXPECT_EQ((std::vector<std::string>{"Invalid string:", "0061 0062 0063 0064 0065 0066 0067 0068 "}),
              lines);
    lines.clear();
    log.Clear();
    EXPECT_EQ(u"", Decode(TextEncodeId(1)));
    for (const Testing::LogLine& line : log.Lines())
        lines.push_back(line.text);
    EXPECT_EQ((std::vector<std::string>{"Invalid string:"}), lines) << "three words make no whole group";
    EXPECT_EQ(u"ok\nline", Decode(TextEncodeId(2))) << "line feeds are allowed";
}

TEST_F(TextDecodeTest, OneCancelStopsEveryDecodeWithThatFunctionAndParameter) {
    SetStrings({u"a", u"b"}, 16, false);
    std::map<uint32_t, std::string> files;
    files.swap(s_downloadable);  // still absent when cancelled
    TextDecode(TextEncodeId(1), CollectResult, 5);
    TextDecode(TextEncodeId(0), CollectResult, 5);
    TextDecode(TextEncodeId(1), CollectResult, 6);
    TextDecodeCancel(CollectResult, 5);
    for (const auto& [fileId, bytes] : files)
        m_archive.Put(fileId, bytes);
    EXPECT_TRUE(TickUntil([] { return !TextContextGet()->cache.pendingList.Head(); })) << "the file is read";
    TextTick(40);
    ASSERT_EQ(1u, s_results.size());
    EXPECT_EQ(6u, s_results[0].param);
    // The cancelled records finished quietly and are reused.
    EXPECT_EQ(nullptr, TextContextGet()->activeList.Head());
}

TEST_F(TextDecodeTest, FinishedRecordsAreReused) {
    SetStrings({u"a"});
    HoldRead(FileIdOf(TEXT_LANGUAGE_ENGLISH, 0));
    HTextDecode first = TextDecode(TextEncodeId(0), CollectResult, 0);
    HTextDecode second = TextDecode(TextEncodeId(0), CollectResult, 0);
    EXPECT_EQ(first, second);
}

TEST_F(TextDecodeTest, AResultFunctionMayStartDecodesOfItsOwn) {
    SetStrings({u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}, 4, false);
    std::map<uint32_t, std::string> files;
    files.swap(s_downloadable);  // nothing arrives until both files are there
    // Texts 0 and 4 lie in different files; while the tick delivers text 0, its result function
    // starts a decode of cached text 1, one of text 5 (in the file the same walk reads next) and
    // one of text 0 itself.
    s_actions[1] = [] {
        TextDecode(TextEncodeId(1), ActingResult, 11);
        TextDecode(TextEncodeId(5), ActingResult, 15);
        TextDecode(TextEncodeId(0), ActingResult, 10);
    };
    TextDecode(TextEncodeId(0), ActingResult, 1);
    TextDecode(TextEncodeId(4), ActingResult, 4);
    EXPECT_TRUE(s_results.empty());
    // Both files are there and already read when the tick opens them, so one walk reads both.
    for (const auto& [fileId, bytes] : files) {
        m_archive.Put(fileId, bytes);
        HoldRead(fileId);
    }
    const uint32_t opens = TextFileGetOpenCount();
    TextTick(16);
    EXPECT_EQ(opens + 2, TextFileGetOpenCount()) << "each file is read once";
    // The second decode of text 0 joins the delivery running for it; text 1 is delivered with the
    // rest of its file; the walk then reads the other file.
    EXPECT_EQ((std::vector<std::string>{"a", "a", "b", "e", "f"}), Texts());
    EXPECT_EQ(nullptr, TextContextGet()->activeList.Head()) << "every decode finished";
}

TEST_F(TextDecodeTest, AResultFunctionMayCancelItsOwnDecode) {
    SetStrings({u"a", u"b"});
    HoldRead(FileIdOf(TEXT_LANGUAGE_ENGLISH, 0));
    s_actions[1] = [] {
        TextDecodeCancel(ActingResult, 1);
        TextDecode(TextEncodeId(1), ActingResult, 2);  // must not get the record still in use
    };
    TextDecode(TextEncodeId(0), ActingResult, 1);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Texts());
    EXPECT_EQ(nullptr, TextContextGet()->activeList.Head());
    uint32_t free = 0;
    for (TextDecodeRec* decode = TextContextGet()->freeDecodeList.Head(); decode;
         decode = TextContextGet()->freeDecodeList.Next(decode))
        ++free;
    EXPECT_EQ(2u, free) << "each record went to the free list once";
}

TEST_F(TextDecodeTest, BadArgumentsAssert) {
    const char16_t join[] = {CONCAT_CODED, 0x0105, 0};
    EXPECT_ASSERT(TextDecode(join, CollectResult, 0), "(codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    const char16_t broken[] = {0x0105, 0x0110, 0};
    EXPECT_ASSERT(TextDecode(broken, CollectResult, 0), "IsParam(data)");
    EXPECT_ASSERT(TextDecode(TextEncodeId(1), nullptr, 0), "resultFunc");
}

}  // namespace

}  // namespace TextDecodeTestLocal
