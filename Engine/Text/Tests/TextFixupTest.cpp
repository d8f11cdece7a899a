/*
 * Checks how bracketed tags in a resolved text turn into display text: articles, plural endings,
 * digit separators and feminine forms. Most cases go through the fixture's Fix, which wraps each
 * segment in CONCAT_LITERAL and TERM_INTERMEDIATE, runs TextFixupRun and also expects a closing
 * zero and an emptied span array. The tagless test instead calls both run functions itself and
 * compares their output. Tags that cannot be resolved are checked twice, in the text they leave
 * behind and in the captured log.
 */
#include "Base/Rtl/Str.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"

using namespace TextTesting;

namespace TextFixupTestLocal {

namespace {

class TextFixupTest : public TextTest {};

TEST_F(TextFixupTest, CommonTagsAndEnglishFollowTheirNeighbours) {
    // A tag takes its form from what stands beside it: "[an]" gives "an" before "8-ball" and
    // "a(n)" with nothing after it. A capital in the tag's name does not reach the output, so
    // "[An] Egg" starts in lower case. Number tags vanish once they have steered their neighbours:
    // "2[plur] sword[s]" leaves "2 swords".
    const FixupCase cases[] = {
        {0, u"[an] apple and [an] pear", u"an apple and a pear"},
        {0, u"[an] 8-ball", u"an 8-ball"},
        {0, u"[An] Egg", u"an Egg"},
        {0, u"one [an]", u"one a(n)"},
        {0, u"[the] [proper]Maria", u"Maria"},
        {0, u"[The] sword", u"the sword"},
        {0, u"[an] [u]water", u"water"},
        {3, u"1[sep]000[plur]", u"1.000"},
        {0, u"1[sep]000[plur]", u"1,000"},
        {3, u"[nosep]1[sep]000[plur]", u"1000"},
        {0, u"[nosep] 1[sep]000", u" 1,000"},  // an other span ends the search
        {0, u"2[plur] sword[s]", u"2 swords"},
        {0, u"1[sing] sword[s]", u"1 sword"},
        {0, u"sword[s]", u"sword"},
        {0, u"3[plur] child[\"children\"]", u"3 children"},
        {0, u"3[plur] child[pl:\"children\"]", u"3 children"},
        {0, u"1[sing] child[\"children\"]", u"1 child"},
        {0, u"\\[b] [lbracket]x[rbracket] a\\\\b", u"[b] [x] a\\b"},
        {0, u"a[null]b[b]c", u"abc"},
        {1, u"2[plur] item[s]", u"2 items"},  // looked up again as English
        {0, u"<b>[an]</b> owl", u"<b>an</b> owl"},
    };
    for (const FixupCase& c : cases)
        EXPECT_EQ(std::u16string(c.expected), Fix(c.language, c.text)) << ::testing::PrintToString(c);
}

// A text without a tag is written straight, without being cut into spans: the same characters
// as the whole pass writes, escapes, mark-up and segment words included, in every language.
TEST_F(TextFixupTest, ATaglessTextIsWrittenAsTheWholePassWritesIt) {
    // Each inner list holds the segments of one string, so an entry with two texts also covers the
    // border between them.
    const std::vector<std::vector<std::u16string>> texts = {
        {u""},
        {u"Quest complete: Rurik's Hoard"},
        {u"a\\b \\", u"\\c"},  // an escaped backslash, one at a segment's end
        {u"\\]x\\"},
        {u"<b>bold</b> <c=@Warning>\\>text</c>"},
        {u"<unclosed", u"next segment>"},
        {u"1,000 swords", u" and ", u"2 shields"},
        {u"\u00e9l\u00e8ve ", u"\u4E2D\u6587", u"\u30D0\u30AB"},
        {u"]closing only]", u"\\"},
        {u"[an] apple"},  // with a tag: the whole pass either way
        {u"\\[b] kept"},
    };
    for (const std::vector<std::u16string>& segments : texts)
        for (uint32_t language = 0; language <= TEXT_LANGUAGE_RUSSIAN; ++language) {
            std::u16string resolved;
            for (const std::u16string& segment : segments)
                resolved += char16_t(CONCAT_LITERAL) + segment + char16_t(TERM_INTERMEDIATE);
            // Both arrays come from the same input, one through the run that may take the short
            // way and one through the run that cuts the text into spans.
            TArray<char16_t> straight, spans;
            TextFixupRun(TextContextGet(), &straight, resolved.c_str(), language, 0);
            TextFixupRunAllSpans(TextContextGet(), &spans, resolved.c_str(), language, 0);
            ASSERT_EQ(spans.Count(), straight.Count()) << ::testing::PrintToString(segments);
            // The strings are built from pointer and count, so the closing zero is compared along
            // with the characters.
            EXPECT_EQ(std::u16string(spans.Ptr(), spans.Count()),
                      std::u16string(straight.Ptr(), straight.Count()))
                << ::testing::PrintToString(segments) << " language " << language;
            EXPECT_EQ(0u, TextContextGet()->m_spanArray.Count());
        }
}

TEST_F(TextFixupTest, FeminineFormsFollowSpeakerMarkersOrThePlayerSex) {
    // The last argument is the player's sex, which decides only while the text holds no speaker
    // marker.
    EXPECT_EQ(u"a hero", Fix(0, u"a hero[f:\"heroine\"]", 0));
    EXPECT_EQ(u"a heroine", Fix(0, u"a hero[f:\"heroine\"]", 1));
    EXPECT_EQ(u"a hero", Fix(0, u"[masc_lgnfzx]a hero[f:\"heroine\"]", 1));
    // The marker works from behind the word too. It is removed but the space before it stays,
    // hence the trailing blank.
    EXPECT_EQ(u"a heroine ", Fix(0, u"a hero[f:\"heroine\"] [femalez043oz]", 0));
    EXPECT_EQ(u"a heroine", Fix(0, u"[femalez043oz][masc_lgnfzx]a hero[f:\"heroine\"]", 0))
        << "the first decides";
}

TEST_F(TextFixupTest, AnUnknownTagIsLoggedAndWrittenAsText) {
    Testing::LogCapture log;
    EXPECT_EQ(u"a [zz] b", Fix(0, u"a [zz] b"));
    const uint32_t hash = StrHashI(u"zz", 2);
    ASSERT_EQ(2u, log.Lines().size());
    // The position is no character offset: this tag starts at character 2 and is reported at 1,
    // while the one glued to "Maria" below is reported at 0.
    EXPECT_EQ("Invalid text fixup [zz] hash " + std::to_string(hash) + " language 0 position 1",
              log.Lines()[0].text);
    EXPECT_EQ("in text string \"a [zz] b\"", log.Lines()[1].text);
    EXPECT_EQ(LOG_ERROR, log.Lines()[0].severity);

    // A marker right after a word stands where no marker row is.
    log.Clear();
    EXPECT_EQ(u"Maria[proper]", Fix(0, u"Maria[proper]"));
    EXPECT_TRUE(log.Contains("Invalid text fixup [proper] hash " + std::to_string(FIXUP_PROPER) +
                             " language 0 position 0"));
    // The excerpt is cut to fifteen characters.
    log.Clear();
    // The bracket and the fourteen letters a to n make up the fifteen characters, so the excerpt
    // has no closing bracket.
    Fix(2, u"[abcdefghijklmnopq]");
    EXPECT_TRUE(log.Contains("Invalid text fixup [abcdefghijklmn hash"));
}

TEST_F(TextFixupTest, TagsNeverRunAcrossSegments) {
    Testing::LogCapture log;
    // The pieces join to "[ab]" in the output, yet only "[a" is looked up, because the search for
    // the closing bracket stops where its segment ends.
    EXPECT_EQ(u"x[ab] y", Fix(0, {u"x[a", u"b] y"}));
    EXPECT_TRUE(log.Contains("Invalid text fixup [a hash"));
    // A backslash at the end of a segment escapes nothing.
    EXPECT_EQ(u"ab", Fix(0, {u"a\\", u"b"}));
    EXPECT_EQ(u"w", Fix(0, {u"w", u""}));
}

}  // namespace

}  // namespace TextFixupTestLocal
