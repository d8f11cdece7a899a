/*
 * Tests the chat-text validator and the chat filter through two small helpers that take and return
 * strings. Chat calls the validator with a buffer of a chosen size and collects the code, the
 * failure bits and the copy, while Filter masks a string of its own in place. The cases cover
 * which scripts a territory takes, control characters, cutting of long text, and which words are
 * masked at which level.
 */
#include <string>

#include "Base/Services/Char.h"
#include "Net/Const/GmText.h"
#include "Testing/Testing.h"

namespace {

struct ChatResult {
    int code;
    uint32_t failed;
    std::u16string text;
};

ChatResult Chat(const std::u16string& src, uint32_t territory, bool unrestricted = false,
                uint32_t max = 128) {
    // The filler characters and the odd start value of failed make it show if the validator leaves
    // either output unwritten.
    std::u16string dst(max, u'?');
    uint32_t failed = 0xDEAD;
    const int code = GmChatTextValidate(dst.data(), src.c_str(), max, territory, unrestricted, &failed);
    return {code, failed, dst.c_str()};
}

TEST(GmChatTextValidate, ScriptsPerTerritory) {
    EXPECT_EQ(0, Chat(u"hello, world!", 0).code);
    const ChatResult hangul = Chat(u"hi \uD55C", 0);
    EXPECT_EQ(GM_ERROR_CHAT_TEXT, hangul.code);
    EXPECT_EQ(CHAT_FAIL_SCRIPT, hangul.failed);
    EXPECT_EQ(std::u16string(u"hi #"), hangul.text);
    EXPECT_EQ(0, Chat(u"hi \uD55C", 1).code);
    EXPECT_EQ(0, Chat(u"hi \uD55C", 0, true).code);
    EXPECT_EQ(0, Chat(u"hi \uD55C", 7).code);
    EXPECT_EQ(CHAT_FAIL_SCRIPT, Chat(u"hi \uD55C", 99).failed);  // read as territory 0

    // Territory 7 took the Hangul text above, so this shows that control characters are refused
    // even there.
    const ChatResult tab = Chat(u"a\tb", 7);
    EXPECT_EQ(CHAT_FAIL_CONTROL, tab.failed);
    EXPECT_EQ(std::u16string(u"a#b"), tab.text);
}

TEST(GmChatTextValidate, IdeographsFollowTheTerritoryWeights) {
    const char16_t zhong = 0x4E2D;
    // The expectations below hold only if the character table gives this ideograph a simplified
    // weight, so that is checked first.
    ASSERT_TRUE(CharGetCjkWeight(zhong) & CJK_SIMPLIFIED);
    EXPECT_EQ(0, Chat(std::u16string(1, zhong), 5).code);
    EXPECT_EQ(CHAT_FAIL_SCRIPT, Chat(std::u16string(1, zhong), 0).failed);
}

TEST(GmChatTextValidate, LongTextIsCutAndFlagged) {
    // More characters than a 16-bit counter can hold. Of the 16 places one goes to the terminator,
    // which leaves 15.
    const std::u16string longText(70000, u'x');
    const ChatResult r = Chat(longText, 0, false, 16);
    EXPECT_EQ(CHAT_FAIL_TOO_LONG, r.failed);
    EXPECT_EQ(15u, r.text.size());
}

// Takes the text by value because the filter writes into it; the caller's string stays as it was.
std::u16string Filter(std::u16string text, uint32_t level) {
    ConstFilterChatText(text.data(), level);
    return text;
}

// Each row gives text, level and result, and the result is as long as the text because letters are
// replaced one for one. Rows that repeat a text at another level show that the level decides which
// words are masked.
TEST(ConstFilterChatText, MasksWordsByAction) {
    struct Case {
        const char16_t* text;
        uint32_t level;
        const char16_t* expected;
    } cases[] = {
        {u"oh shit no", 1, u"oh ---- no"},
        {u"oh SHIT no", 1, u"oh ---- no"},
        {u"oh \uFF33\uFF28\uFF29\uFF34 no", 1, u"oh ---- no"},  // full-width letters
        {u"f u c k", 1, u"- - - -"},                            // spaces inside allowed
        {u"s h i t", 1, u"s h i t"},                            // spaces inside refused
        {u"a fucker!", 2, u"a ------!"},                        // the longer word wins
        {u"a class act", 3, u"a class act"},                    // whole words only
        {u"kick ass now", 3, u"kick --- now"},
        {u"kick ass now", 1, u"kick ass now"},  // not filtered at level 1
        {u"crapshoot", 3, u"----shoot"},        // word start is enough
        {u"scrap", 3, u"scrap"},
        {u"\u30D0\u30AB", 2, u"--"},                        // katakana matches hiragana
        {u"\uFF8A\uFF9E\uFF76", 2, u"\uFF8A\uFF9E\uFF76"},  // half-width voiced mark stays apart
        {u"shit", 0, u"shit"},
        {u"shit", 4, u"shit"},
        {u"", 2, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(c.expected), Filter(c.text, c.level))
            << Testing::Utf8(c.text) << " " << c.level;
}

TEST(ConstFilterChatText, NeverChangesSpacesAndHandlesHugeText) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += u"shit ";
    const std::u16string filtered = Filter(text, 1);
    // Stops the test on unequal sizes, since the loop below uses one index for both strings. The
    // assertion in the loop likewise ends at the first mismatch instead of reporting up to 100000.
    ASSERT_EQ(text.size(), filtered.size());
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(text[i] == u' ' ? u' ' : u'-', filtered[i]) << i;
}

}  // namespace
