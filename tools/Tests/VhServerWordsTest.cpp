// The words the local server's string files hold: every text the program names reads as words a
// person understands, never as what the generator falls back to when nothing says what a text is
// (its id, a table's name and row, a constant's name, a marker list).
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Const/Const.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "tools/TextNames.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerData.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The shapes of the generator's fall-backs, whatever text they stand in.
const std::pair<std::regex, const char*> FALL_BACKS[] = {
    {std::regex("\\bText [0-9]+\\b"), "an unresolved text id"},
    {std::regex("\\bline [0-9]+\\b"), "a table row's line"},
    {std::regex(": (what the skill does|in short)"), "a skill's description stand-in"},
    {std::regex("\\b[Tt]ype [0-9]+ skill\\b"), "a skill type's number"},
    // A module's prefix at the head of the words: a constant's or a file's name ("Vn buy help").
    {std::regex("^(Vn|Sk|Gm|Ctl|Inv|Bk|Dlg|Ui|Msg|Tpl|Pt|Cr|Av|Atn|Util|Defs|Url info|Mod list)( |:|$)"),
     "a code name"},
    // Words and then only the markers the callers fill, as the generator lists them.
    {std::regex("^[A-Z][a-z]+( [a-z0-9]+)*: %(num|str)[1-9]%(, %(num|str)[1-9]%)+$"), "a marker list"},
    // A table's subject and a row number ("Item description 72", "Credits 72", "Observe type 4").
    {std::regex("^(Item [a-z ]+|Credits|Account feature|Char [a-z ]+|Observe type|Ticket|Category|Key|"
                "Tournament|Feat) [0-9]+( [A-Za-z]+)?$"),
     "a table's name and row"},
    // Words and a number alone, which number what the words never name ("Kept list 1", "Card 2").
    {std::regex("^[A-Z][a-z]+( [a-z]+)* [0-9]+$"), "a numbered placeholder"},
};

bool ReadsAsFallBack(const std::string& words, std::string* why) {
    for (const auto& [pattern, what] : FALL_BACKS)
        if (std::regex_search(words, pattern)) {
            *why = what;
            return true;
        }
    return false;
}

}  // namespace

// The patterns themselves: each catches the fall-back it names and lets written words pass.
TEST(VhServerWordsTest, TheFallBackPatternsTellGeneratedWordsFromWrittenOnes) {
    const struct {
        const char* words;
        bool fallBack;
    } cases[] = {
        {"Text 41833", true},
        {"Credits 72 line 2", true},
        {"Item description 72", true},
        {"Observe type 16", true},
        {"Cold Brand: what the skill does", true},
        {"Cold Brand: in short", true},
        {"Type 3 skill", true},
        {"Vn buy help", true},
        {"Templates attrib line: %num1%, %str1%", true},
        {"Guild roster: %str1%, %str2%", true},
        {"Elite Hex Spell", false},
        {"Server: %str1%", false},
        {"%num1% of %num2%", false},
        {"Target foe takes %str1% fire damage. Costs 10 Energy.", false},
        {"Bran Quill;Ada Stone", false},
        {"Storage IV", false},
        {"Someone", false},
        {"Kept list 1", true},
        {"Card 2", true},
        {"Level %num1%", false},
        {"Favourite players", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(c.fallBack, ReadsAsFallBack(c.words, &why)) << c.words << " (" << why << ")";
    }
}

// Every text the program's code and data tables name is served with words that are no fall-back:
// a constant's text has written words (the generator's words made of its name are not served), a
// table's row words that say what the row is, and none reads as an id, a row number or a marker
// list. The texts the login screen and the written lists give read as words too.
TEST(VhServerWordsTest, NoServedTextIsAGeneratorFallBack) {
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(Testing::ProgramBeside(HV_SOURCE_ROOT), &found, &error)) << error;
    ASSERT_GT(found.size(), 10000u);
    std::map<uint32_t, std::string> failures;  // id -> why, the first of each id
    const auto check = [&](uint32_t id, const std::string& origin) {
        VhServerTextSource source;
        const std::string words = VhServerTextWords(id, &source);
        std::string why;
        if (ReadsAsFallBack(words, &why))
            failures.emplace(id, words + ": " + why + " (" + origin + ")");
    };
    for (const TextNames::Found& f : found) {
        VhServerTextSource source;
        const std::string words = VhServerTextWords(f.id, &source);
        const bool code = f.origin.find(':') != std::string::npos;
        if (source == VhServerTextSource::Id)
            failures.emplace(f.id, words + ": no words (" + f.origin + ")");
        else if (source == VhServerTextSource::Generated && code)
            failures.emplace(f.id, words + ": words made of a code name (" + f.origin + ")");
        else if (source == VhServerTextSource::Generated && f.tableRow)
            failures.emplace(f.id, words + ": words made of a table's name (" + f.origin + ")");
        check(f.id, f.origin);
    }
    for (uint32_t id = 0; id < TextNames::TEXT_IDS; ++id) {
        VhServerTextSource source;
        VhServerTextWords(id, &source);
        if (source == VhServerTextSource::LoginScreen || source == VhServerTextSource::Written)
            check(id, "written");
    }
    std::string list;
    for (const auto& [id, why] : failures)
        if (list.size() < 6000)
            list += std::to_string(id) + " " + why + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " served texts read as fall-backs:\n" << list;
}

// The generator's own lists hold its fall-backs for every id it finds (a skill's description
// stand-in, a table's name and row, a code name): none of them is what the local server serves,
// whichever list the id is in, so a person playing the local world meets written words only.
TEST(VhServerWordsTest, NoFallBackOfTheGeneratorsListsIsServed) {
    const std::string root = Testing::ProgramBeside(HV_SOURCE_ROOT);
    size_t fallBacks = 0;
    std::map<uint32_t, std::string> served;  // id -> the served words and why
    for (const char* list : {"/tools/TextNames.txt", "/tools/TextNamesCode.txt"}) {
        const std::vector<uint8_t> bytes = Testing::ReadFileBytes(root + list);
        const std::string text(bytes.begin(), bytes.end());
        const std::map<uint32_t, std::string> words = TextNames::Parse(text);
        ASSERT_FALSE(words.empty()) << list;
        for (const auto& [id, generated] : words) {
            std::string why;
            if (!ReadsAsFallBack(generated, &why))
                continue;
            ++fallBacks;
            const std::string shown = VhServerTextWords(id);
            if (ReadsAsFallBack(shown, &why))
                served.emplace(id, shown + ": " + why + " (" + list + ")");
        }
    }
    EXPECT_GT(fallBacks, 0u) << "the lists hold the generator's fall-backs the patterns know";
    ::testing::Test::RecordProperty("fallBacks", int(fallBacks));
    std::string listed;
    for (const auto& [id, why] : served)
        if (listed.size() < 6000)
            listed += std::to_string(id) + " " + why + "\n";
    EXPECT_TRUE(served.empty()) << served.size() << " of the lists' " << fallBacks
                                << " fall-backs are served as they are:\n"
                                << listed;
}

// Text 3 stands for a person the client does not know: a chat line's unknown speaker reads as a
// person's word, not as the skill label it once shared.
TEST(VhServerWordsTest, TheUnknownSpeakerIsSomeone) {
    EXPECT_EQ("Someone", VhServerTextWords(3));
}

// A skill's two descriptions, concise first and full second, are two forms of one text: the full
// one says more, and neither is the other.
TEST(VhServerWordsTest, EverySkillHasAConciseAndAFullDescriptionOfItsOwn) {
    std::set<uint32_t> ids;
    for (uint32_t skill = 0; skill < SKILL_COUNT; ++skill) {
        const ConstSkill* row = ConstSkillGet(skill);
        const std::string name = VhServerTextWords(row->name);
        const std::string concise = VhServerTextWords(row->descriptions[0]);
        const std::string full = VhServerTextWords(row->descriptions[1]);
        EXPECT_LT(concise.size(), full.size()) << "skill " << skill << ": " << concise << " | " << full;
        EXPECT_EQ(std::string::npos, full.find(name)) << "skill " << skill << " names itself: " << full;
        // No two texts of the table are one: each id serves one place.
        for (const TextId id : {row->name, row->descriptions[0], row->descriptions[1]})
            EXPECT_TRUE(ids.insert(id).second) << "skill " << skill << " shares text " << id;
    }
}

namespace {

// The served English words of texts that the program composes of others, decoded as the program
// decodes them: what a player reads where a count and its unit, or a clock, come together.
class VhServerComposedWordsTest : public TextTesting::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        for (const auto& [id, bytes] : VhServerStringFiles(TEXT_LANGUAGE_ENGLISH))
            m_archive.Put(id, bytes);
        TextUpdate([](uint32_t) {}, VH_SERVER_STRINGS_PER_FILE);
        TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, CONST_STRING_FILES,
                             ConstTextGetFileId(TEXT_LANGUAGE_ENGLISH));
    }
    // Decoded here while the coded string still lives in the shared scratch buffer.
    std::u16string Read(CodedString coded) {
        TArray<char16_t> copy;
        TextAppendCodedToBuffer(&copy, coded);
        return Decode(copy.Ptr());
    }
};

// A time span reads as its count and its unit, one space between them, the unit singular after
// one: the play-time reminder's "Running for 7 minutes", a guild member offline for "1 hour".
TEST_F(VhServerComposedWordsTest, ATimeSpanReadsAsItsCountAndItsUnit) {
    const struct {
        uint32_t seconds;
        const char16_t* words;
    } spans[] = {
        {1, u"1 second"},         {45, u"45 seconds"},    {7 * 60, u"7 minutes"}, {60, u"1 minute"},
        {3600, u"1 hour"},        {2 * 3600, u"2 hours"}, {86400, u"1 day"},      {3 * 86400, u"3 days"},
        {14 * 86400, u"2 weeks"}, {31556926, u"1 year"},
    };
    for (const auto& span : spans)
        EXPECT_EQ(span.words, Read(ConstTimeFormatElapsed(span.seconds))) << span.seconds;
    EXPECT_EQ(u"1 hour 5 minutes", Read(ConstTimeFormatHoursMinutes(3600 + 5 * 60)));
    EXPECT_EQ(u"2 hours 1 minute", Read(ConstTimeFormatHoursMinutes(2 * 3600 + 60)));
}

// The mission's clock: minutes and seconds, the hours before them once an hour has passed.
TEST_F(VhServerComposedWordsTest, TheMissionClockReadsAsAClock) {
    EXPECT_EQ(u"07:05", Read(ConstTimeFormatClockSecs(7 * 60 + 5)));
    EXPECT_EQ(u"01:00:09", Read(ConstTimeFormatClockSecs(3600 + 9)));
}

}  // namespace
