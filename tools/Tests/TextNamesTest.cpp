// The placeholder words of the local server's string files: which ids the scanner finds in code and
// tables, and that every id the program's own code and tables name has words.
#include "tools/ConstPlaceholders.h"
#include "tools/TextNames.h"

#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::map<uint32_t, std::string> Words(const std::vector<TextNames::Found>& found) {
    std::map<uint32_t, std::string> out;
    for (const TextNames::Found& f : found)
        out.emplace(f.id, f.words);
    return out;
}

// The ids whose words are only a table's name and the row's number.
std::set<uint32_t> TableRows(const std::vector<TextNames::Found>& found) {
    std::set<uint32_t> out;
    for (const TextNames::Found& f : found)
        if (f.tableRow)
            out.insert(f.id);
    return out;
}

}  // namespace

// Constants, arrays, casts, builders called with a literal and rows of structs with text members
// are found, with the parameter markers their callers fill; comments, strings, hexadecimal numbers,
// sizes, message numbers, small indexes and ids outside the files' range are not.
TEST(TextNamesTest, SourceScanFindsTheIdsTheCodeNames) {
    const std::string source = R"cpp(
        constexpr TextId TEXT_LEVEL_ONLY = 705;
        constexpr TextId CHAR_TEXT_PLAYER_NAME = 2729;
        constexpr TextId TAB_TEXTS[3] = {58765, 964, 100298};
        constexpr uint32_t TEXT_ITEM_OWNER = 2502;
        constexpr uint32_t TEXT_NAME_CHARS = 64;
        constexpr uint32_t LIMIT = 77;
        constexpr uint32_t LABEL_TEXT = 50513;
        constexpr uint32_t MAP_TEXT_TITLE_NAMED = 55784;
        constexpr uint32_t SIZE_TEXTS[2] = {52271, 57787};
        constexpr uint32_t MSG_DRAW_TEXT = 95;
        constexpr uint32_t MAX_TEXT_LENGTH = 256;
        constexpr uint32_t CAPTION_TEXT = 12;
        struct Row {
            uint32_t value;
            TextId header, body;
            void Method(uint32_t x);
        };
        const Row ROWS[] = {{24, 100075, 100076}, {12, 100069, 100070}};
        // TextEncodeId(11111) in a comment
        const char* s = "TextEncodeId(22222)";
        void F() {
            Show(TextEncode(TEXT_LEVEL_ONLY, TEXT_PARAM_NUM1, level, TEXT_PARAM_END));
            Show(TextEncode(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END));
            Show(TextEncodeToBuffer(&buffer, 2357, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1, base, TEXT_PARAM_END));
            Show(TextEncodeId(0x1234));
            Show(TextId(58762));
            Show(TextEncodeId(400000));
            GmSkDialogButton(id, 0x440000, 0, nullptr, 863);
            Show(TextEncodeIdToBuffer(&text, fresh ? 865 : offered ? 866 : 867));
            Show(TextEncodeToBuffer(&buffer, TEXT_LEVEL_ONLY, TEXT_PARAM_NUM1, many ? 500 : 600, TEXT_PARAM_END));
        }
    )cpp";
    const std::vector<TextNames::Found> found = TextNames::ScanSource("Game/Ui/GmPartyWindow.cpp", source);
    const std::map<uint32_t, std::string> words = Words(found);
    const std::map<uint32_t, std::string> expected = {
        {705, "Level only: %num1%"},
        {2729, "Char player name: %str1%"},
        {58765, "Tab 1"},
        {964, "Tab 2"},
        {2502, "Item owner"},
        {100075, "Rows header 1"},
        {100076, "Rows body 1"},
        {100069, "Rows header 2"},
        {100070, "Rows body 2"},
        {2357, "Party window: %num1%, %str1%"},
        {58762, "Party window"},
        {50513, "Label"},
        {55784, "Map title named"},
        {52271, "Size 1"},
        {57787, "Size 2"},
        {863, "Party window"},
        {865, "Party window"},
        {866, "Party window"},
        {867, "Party window"},
    };
    EXPECT_EQ(expected, words);
    // The numbered rows of a table say nothing of what they stand for; a named constant does.
    const std::set<uint32_t> rows = {58765, 964, 100075, 100076, 100069, 100070, 52271, 57787};
    EXPECT_EQ(rows, TableRows(found));
}

// Text ids declared in an enumeration of text ids, and rows of tables whose plain number columns
// are named as texts (named or unnamed structs) are found; a column named like a text but holding
// a count, an enumeration of plain numbers and the "context" column are not.
TEST(TextNamesTest, EnumeratedIdsAndTextNamedColumnsAreFound) {
    const std::string source = R"cpp(
        enum : TextId {
            TEXT_UNKNOWN = 3,
            TEXT_ATTRIB_REMINDER = 56362,
            TEXT_GUILD_INVITE_ALLIANCE = 1844u,
        };
        enum : uint32_t { LIMIT_A = 57793 };
        struct Page {
            uint32_t titleText;
            FrameProc proc;
            uint32_t context;
        };
        constexpr Page PAGES[] = {{535, Proc, 12}, {536, Other, 13}};
        void F() {
            static const struct {
                uint32_t code;
                uint32_t text;
            } BUTTONS[] = {{4, 967}, {5, 35}};
            Show(TextEncode(TEXT_ATTRIB_REMINDER, TEXT_PARAM_NUM1, points, TEXT_PARAM_END));
        }
    )cpp";
    const std::vector<TextNames::Found> found = TextNames::ScanSource("Game/Ui/Game/GmViewRows.cpp", source);
    const std::map<uint32_t, std::string> words = Words(found);
    const std::map<uint32_t, std::string> expected = {
        {3, "Unknown"},
        {56362, "Attrib reminder: %num1%"},
        {1844, "Guild invite alliance"},
        {535, "Pages title 1"},
        {536, "Pages title 2"},
        {967, "Buttons 1"},
        {35, "Buttons 2"},
    };
    EXPECT_EQ(expected, words);
    const std::set<uint32_t> rows = {535, 536, 967, 35};
    EXPECT_EQ(rows, TableRows(found));
}

// A table filled in one file with a struct that a header declares is found across the tree; a
// table's numbered row gives way to a named constant of the same id found later in the code.
TEST(TextNamesTest, TablesOfAStructAHeaderDeclaresAreFoundAcrossTheTree) {
    Testing::TempDir root;
    std::filesystem::create_directories(root.File("Game/Const/Data"));
    std::filesystem::create_directories(root.File("Engine"));
    std::filesystem::create_directories(root.File("Net"));
    std::filesystem::create_directories(root.File("Game/Ui"));
    root.Write("Game/Ui/Links.h", "struct LinkInfo {\n    uint32_t url;\n    uint32_t textId;\n};\n");
    root.Write("Game/Ui/Links.cpp", "const LinkInfo LINKS[] = {{26, 40153}, {17, 59044}};\n");
    root.Write("Game/Ui/Support.cpp", "constexpr TextId TEXT_SUPPORT = 59044;\n");
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(root.Path(), &found, &error)) << error;
    const std::map<uint32_t, std::string> words = Words(found);
    const std::map<uint32_t, std::string> expected = {{40153, "Links 1"}, {59044, "Support"}};
    EXPECT_EQ(expected, words);
    EXPECT_EQ(std::set<uint32_t>{40153}, TableRows(found));
}

// The download window's texts are its embedded ones, not string-file ids.
TEST(TextNamesTest, DownloadWindowEmbeddedTextsAreNotIds) {
    const std::string source = "constexpr uint32_t TEXT_WHAT_TO_DO = 1;\nconstexpr uint32_t TEXT_OK = 13;\n";
    EXPECT_TRUE(TextNames::ScanSource("Game/Download/DlWindow.cpp", source).empty());
    EXPECT_EQ(2u, TextNames::ScanSource("Game/Ui/Other.cpp", source).size());
}

// A table's text columns give words by table and row; known tables read as their words, skills and
// maps as invented names; "no text" (100298) gets none; a table that does not compile fails.
TEST(TextNamesTest, TableScanNamesEveryTextColumn) {
    const std::string tables =
        "table s_charProfession TextId 3\ncol _ text\n2040 2041 2042\n"
        "table s_skill ConstSkill 2\ncol name text\ncol descriptions text x2\ncol cost u8\n"
        "77001 77002 77003 4\n77004 100298 77006 5\n"
        "table s_guildBadge ConstBadge 1\ncol label text\n88001\n";
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTable("T.txt", tables, &found, &error)) << error;
    const std::map<uint32_t, std::string> words = Words(found);
    EXPECT_EQ(9u, words.size());
    EXPECT_EQ("No profession", words.at(2040));
    EXPECT_EQ("Knight", words.at(2041));
    // A skill's two descriptions differ, the concise one the shorter, and neither names the skill.
    EXPECT_LT(words.at(77002).size(), words.at(77003).size());
    EXPECT_EQ(std::string::npos, words.at(77003).find(words.at(77001)));
    EXPECT_NE(words.at(77001), words.at(77004)) << "two skills, two names";
    EXPECT_EQ("Guild badge 1 Label", words.at(88001));
    // Only the badge's words are the table's name and a row number.
    EXPECT_EQ(std::set<uint32_t>{88001}, TableRows(found));
    EXPECT_FALSE(TextNames::ScanTable("Bad.txt", "table s_x TextId 2\ncol _ text\n1\n", &found, &error));
    EXPECT_NE(std::string::npos, error.find("Bad.txt")) << error;
}

// A skill's descriptions say what its own row holds: the first scaled number as the main effect
// (damage for a spell or an attack, armour for an enchantment), the second as the duration, the
// condition its effect causes, and in the full form its costs and times; a number the row does not
// have is not written. The concise description comes first in the row, the full one second.
TEST(TextNamesTest, SkillDescriptionsAreWrittenFromTheRowsNumbers) {
    // Row 0's name begins "Amber" (fire), row 8's "Cold" (cold); effect 5 causes Disease, 2077 none.
    const std::string head =
        "table s_skill ConstSkill 10\ncol type u32\ncol param1 i32 x2\ncol param2 i32 x2\n"
        "col param3 i32 x2\ncol effects u32 x6\ncol energyIndex u8\ncol adrenaline u16\n"
        "col healthSacrifice u8\ncol activation f32\ncol recharge u32\ncol name text\n"
        "col descriptions text x2\n";
    const struct {
        const char* what;
        std::string values;  // row 0, then row 8 after seven rows of filler
        const char* concise;
        const char* full;
    } cases[] = {
        {"a spell that burns and causes a condition", "6 10 40 3 3 0 0 5 2077 2077 2077 2077 2077 10 0 0 1 8",
         "%str1% fire damage. Disease (%str2% seconds).",
         "Target foe takes %str1% fire damage. Target foe suffers from Disease for %str2% seconds. Costs 10 "
         "Energy. Takes 1 second to use. Recharges in 8 seconds."},
        {"an enchantment with an upkeep and no numbers",
         "5 0 0 0 0 0x20000 0 2077 2077 2077 2077 2077 2077 5 0 0 0.25 0x7FFFFFFF", "No knock-down.",
         "While enchanted, target ally cannot be knocked down. While it lasts, it drains 1 Energy a second. "
         "Costs 5 Energy. Takes a quarter of a second to use."},
        {"an attack paid with adrenaline, with a side effect",
         "14 5 20 0 0 4 9 2077 2077 2077 2077 2077 2077 0 100 0 0 0",
         "+%str1% damage. %str3% damage to adjacent foes.",
         "If it hits, this attack deals +%str1% damage. Foes next to the target take %str3% damage. Costs "
         "100 "
         "adrenaline."},
        {"a ritual that costs health", "19 1 10 20 60 0 0 2077 2077 2077 2077 2077 2077 12 0 15 2 45",
         "Level %str1% spirit (%str2% seconds).",
         "Create a level %str1% spirit that lives for %str2% seconds and strikes foes near it. Sacrifice 15 "
         "percent of your maximum Health. Costs 25 Energy. Takes 2 seconds to use. Recharges in 45 seconds."},
    };
    const std::string filler = "1 0 0 0 0 0 0 2077 2077 2077 2077 2077 2077 0 0 0 0 0 100298 100298 100298\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string table = head + c.values + " 77001 77002 77003\n";
        for (int i = 1; i < 8; ++i)
            table += filler;
        // Row 8 has the same numbers under a name of cold damage.
        table += c.values + " 77008 77009 77010\n" + filler;
        std::vector<TextNames::Found> found;
        std::string error;
        ASSERT_TRUE(TextNames::ScanTable("Skill.txt", table, &found, &error)) << error;
        const std::map<uint32_t, std::string> words = Words(found);
        EXPECT_EQ(c.concise, words.at(77002));
        EXPECT_EQ(c.full, words.at(77003));
        std::string cold = c.full;
        if (const size_t fire = cold.find("fire"); fire != std::string::npos)
            cold.replace(fire, 4, "cold");
        EXPECT_EQ(cold, words.at(77010));
        EXPECT_TRUE(TableRows(found).empty());
    }
}

// The skill the local world's mission captures with says what it does there, in both forms, and
// the full form keeps the costs its row gives; its numbers take no part in the words.
TEST(TextNamesTest, TheCaptureSignetsRowReadsAsTheCaptureWhateverItsNumbers) {
    const std::string head =
        "table s_skill ConstSkill 13\ncol type u32\ncol param1 i32 x2\ncol param2 i32 x2\n"
        "col param3 i32 x2\ncol effects u32 x6\ncol energyIndex u8\ncol adrenaline u16\n"
        "col healthSacrifice u8\ncol activation f32\ncol recharge u32\ncol name text\n"
        "col descriptions text x2\n";
    const std::string filler = "1 0 0 0 0 0 0 2077 2077 2077 2077 2077 2077 0 0 0 0 0 100298 100298 100298\n";
    std::string table = head;
    for (uint32_t row = 0; row < ConstPlaceholders::SKILL_CAPTURE_SIGNET; ++row)
        table += filler;
    // A strike that would burn, with a side effect and a condition, a sacrifice and costs.
    table += "6 10 40 3 3 5 9 5 2077 2077 2077 2077 2077 1 0 7 0.25 20 77001 77002 77003\n";
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTable("Skill.txt", table, &found, &error)) << error;
    const std::map<uint32_t, std::string> words = Words(found);
    EXPECT_EQ("Capture Signet", words.at(77001));
    EXPECT_EQ("Learn a skill from a defeated boss's body.", words.at(77002));
    EXPECT_EQ(
        "Choose one skill of a defeated boss whose body lies near you, and learn it. Each body gives one "
        "skill. Sacrifice 7 percent of your maximum Health. Costs 1 Energy. Takes a quarter of a second "
        "to use. Recharges in 20 seconds.",
        words.at(77003));
}

// The list file: words after the id, the origin comment dropped, "\n" a line break, an empty
// placeholder kept, lines that are not "<id><tab>" passed over.
TEST(TextNamesTest, ListFileRoundTrips) {
    const std::string text =
        TextNames::Write(
            {{705, "Level %num1%", "a.cpp:1"}, {2, "\\n", "b.cpp:2"}, {967, "Buttons 1", "c.cpp:3", true}}) +
        "1\t\n# comment\nx\ty\n12345678\ttoo long\n";
    const std::map<uint32_t, std::string> parsed = TextNames::Parse(text);
    const std::map<uint32_t, std::string> expected = {
        {1, ""}, {2, "\n"}, {705, "Level %num1%"}, {967, "Buttons 1"}};
    EXPECT_EQ(expected, parsed);
    const std::map<uint32_t, std::string> rows = {{967, "Buttons 1"}};
    EXPECT_EQ(rows, TextNames::ParseTableRows(text));
}

// Every text id the program's code and data tables name has placeholder words in the built-in
// lists, and none reads as an unresolved id. A new id fails here until TextNameGen writes the list
// again (or the hand-written list names it).
TEST(TextNamesTest, EveryIdTheProgramNamesHasWords) {
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(Testing::ProgramBeside(HV_SOURCE_ROOT), &found, &error)) << error;
    ASSERT_GT(found.size(), 10000u);
    const std::regex unresolved("Text [0-9]+");
    uint32_t missing = 0;
    for (const TextNames::Found& f : found) {
        std::string words;
        if (!TextNames::Lookup(f.id, &words)) {
            if (++missing <= 20)
                ADD_FAILURE() << f.id << " (" << f.origin << ") has no words: run TextNameGen";
            continue;
        }
        EXPECT_FALSE(std::regex_search(words, unresolved)) << f.id << ": " << words;
    }
    EXPECT_EQ(0u, missing);
}

// The program encodes the texts its code names by their ids, which a text with a security field
// refuses (it logs an error and shows nothing): the placeholder world secures none of them.
TEST(TextNamesTest, NoTextTheCodeNamesCarriesASecurityField) {
    const std::filesystem::path root = Testing::ProgramBeside(HV_SOURCE_ROOT);
    std::ifstream in(root / "Game" / "Const" / "Data" / "TextFile.txt");
    ASSERT_TRUE(in) << "no string files table";
    std::vector<uint32_t> mask;
    bool inMask = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("table ", 0) == 0) {
            inMask = line.rfind("table s_encryptedMask ", 0) == 0;
            continue;
        }
        if (!inMask || line.rfind("col ", 0) == 0)
            continue;
        std::istringstream words(line);
        for (uint32_t word; words >> word;)
            mask.push_back(word);
    }
    ASSERT_EQ((TextNames::TEXT_IDS + 31) / 32, mask.size());
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(root.string(), &found, &error)) << error;
    const std::regex code(R"(\.(cpp|h):[0-9]+)");
    std::set<uint32_t> secured;
    for (const TextNames::Found& f : found)
        if (std::regex_search(f.origin, code) && f.id < TextNames::TEXT_IDS &&
            (mask[f.id / 32] >> (f.id % 32) & 1))
            secured.insert(f.id);
    EXPECT_EQ(std::set<uint32_t>{}, secured);
}

// Texts composed with others read well: their words are the parameters, in order.
TEST(TextNamesTest, ComposedTextsCarryTheirMarkers) {
    const struct {
        uint32_t id;
        const char* words;
    } cases[] = {
        {1, ""},
        {2, "\n"},
        {4, "%num1%"},
        {2729, "%str1%"},
        {705, "Level %num1%"},
        {2067, "%str1% [lbracket]%str2%[rbracket]"},
        {2357, "%num1% %str1%"},
        {2365, "%str1%"},
        // An item description's line in each of its colours, and the requirement after a line.
        {2363, "%str1%"},
        {2364, "%str1%"},
        {2366, "%str1%"},
        {2369, "%str1%"},
        {71727, "%str1%"},
        {2472, " (%str1%)"},
        // The split dialog's button that takes the whole stack.
        {962, "All %num1%"},
    };
    for (const auto& c : cases) {
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(c.id, &words)) << c.id;
        EXPECT_EQ(c.words, words) << c.id;
    }
}

// The loading screen names its progress line by adding the download's phase to 680, so no constant
// names 683-685 and the scan cannot find them: each phase's text has words, with the markers the
// screen fills.
TEST(TextNamesTest, TheLoadingScreensProgressLineHasWordsInEveryPhase) {
    const struct {
        uint32_t id;
        std::vector<const char*> markers;
    } cases[] = {
        {680, {}}, {681, {"%num1%", "%num2%"}}, {682, {"%num1%", "%num2%", "%num3%"}}, {683, {}}, {684, {}},
        {685, {}}, {686, {"%num1%"}},
    };
    for (const auto& c : cases) {
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(c.id, &words)) << c.id;
        EXPECT_FALSE(words.empty()) << c.id;
        for (const char* marker : c.markers)
            EXPECT_NE(std::string::npos, words.find(marker)) << c.id << ": " << words;
    }
}

// The text decoder reads a square bracket as the start of a tag: a placeholder shows brackets only
// through the bracket tags, never as bare characters that would be looked up as a tag and logged;
// the only other tags a placeholder holds keep a number whole (a build number without separators)
// or end a word in agreement with the number before it (a unit after its count, "1 character",
// "2 characters").
TEST(TextNamesTest, NoPlaceholderHoldsABareBracket) {
    for (uint32_t id = 1; id < TextNames::TEXT_IDS; ++id) {
        std::string words;
        if (!TextNames::Lookup(id, &words))
            continue;
        for (const char* tag : {"[lbracket]", "[rbracket]", "[nosep]", "[s]"})
            for (size_t at = words.find(tag); at != std::string::npos; at = words.find(tag))
                words.erase(at, strlen(tag));
        EXPECT_EQ(std::string::npos, words.find_first_of("[]")) << id << ": " << words;
    }
}

// The vendor window's tabs name what each page offers: no text the vendor windows' code names
// reads as a generated table name ("Page table tab 13").
// A skill list's row and card name why a skill is marked (the trainer's known skills, the unlock
// vendor's unlocked ones) in words, not the generated "Tag".
TEST(TextNamesTest, ASkillRowsMarkReadsAsWords) {
    for (const auto& [id, words] : {std::pair<uint32_t, const char*>{903, "Known"}, {904, "Unlocked"}}) {
        std::string got;
        ASSERT_TRUE(TextNames::Lookup(id, &got));
        EXPECT_EQ(words, got) << id;
    }
}

TEST(TextNamesTest, VendorTabsReadAsWordsNotTableNames) {
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(Testing::ProgramBeside(HV_SOURCE_ROOT), &found, &error)) << error;
    const std::regex tableName("\\btable\\b", std::regex::icase);
    uint32_t vendorTexts = 0;
    for (const TextNames::Found& f : found) {
        if (f.origin.rfind("Game/Ui/Game/Vendor/", 0) != 0)
            continue;
        ++vendorTexts;
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(f.id, &words)) << f.id;
        EXPECT_FALSE(std::regex_search(words, tableName)) << f.id << " (" << f.origin << "): " << words;
    }
    EXPECT_GT(vendorTexts, 100u);
    // The trader's two tabs in particular.
    for (const auto& [id, words] : {std::pair<uint32_t, const char*>{1049, "Buy"}, {1056, "Sell"}}) {
        std::string got;
        ASSERT_TRUE(TextNames::Lookup(id, &got));
        EXPECT_EQ(words, got) << id;
    }
}

// The attributes window's bars and tips read as words: none of the texts its code names reads as
// the generated name made from the file ("Attrib stats: 5,000, 0" on the faction bar).
TEST(TextNamesTest, AttributeWindowTextsReadAsWords) {
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(Testing::ProgramBeside(HV_SOURCE_ROOT), &found, &error)) << error;
    const std::regex generated("\\b(Attrib|Append line)\\b", std::regex::icase);
    uint32_t texts = 0;
    for (const TextNames::Found& f : found) {
        if (f.origin.rfind("Game/Ui/Game/Attrib/", 0) != 0)
            continue;
        ++texts;
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(f.id, &words)) << f.id;
        EXPECT_FALSE(std::regex_search(words, generated)) << f.id << " (" << f.origin << "): " << words;
    }
    EXPECT_GE(texts, 12u);
    // The faction bar shows the points one has of the points one may hold.
    std::string bar;
    ASSERT_TRUE(TextNames::Lookup(31262, &bar));
    EXPECT_EQ("%num1% of %num2%", bar);
}

// The hand list is read first come, first kept: a second line for an id would never show, so each
// id stands in it once.
TEST(TextNamesTest, TheHandListNamesEachIdOnce) {
    std::ifstream in(std::filesystem::path(Testing::ProgramBeside(HV_SOURCE_ROOT)) / "tools" /
                     "TextNamesHand.txt");
    ASSERT_TRUE(in);
    std::set<uint32_t> seen;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        const uint32_t id = uint32_t(std::stoul(line));
        EXPECT_TRUE(seen.insert(id).second) << "text " << id << " has two lines";
    }
    EXPECT_GT(seen.size(), 500u);
}

// The chat line's name box, shown when whispering, asks for the character the whisper goes to.
TEST(TextNamesTest, TheWhisperNameBoxAsksForTheRecipient) {
    std::string words;
    ASSERT_TRUE(TextNames::Lookup(730, &words));
    EXPECT_EQ("Recipient's name", words);
}

// The observer list names each special event by its own words, never by the table's name and the
// row's number ("Observe type 5").
TEST(TextNamesTest, SpecialEventKindsReadAsWordsNotTableRows) {
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTree(Testing::ProgramBeside(HV_SOURCE_ROOT), &found, &error)) << error;
    const std::regex generated("Observe type", std::regex::icase);
    uint32_t kinds = 0;
    for (const TextNames::Found& f : found) {
        if (f.origin.find("s_observeTypeName") == std::string::npos)
            continue;
        ++kinds;
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(f.id, &words)) << f.id;
        EXPECT_FALSE(std::regex_search(words, generated)) << f.id << " (" << f.origin << "): " << words;
    }
    EXPECT_GE(kinds, 20u);
}

// Every hero of the hero table goes by a name of its own: the name text of its row (the first of
// its three) reads as one person's name, never "Hero 3", and no two heroes share one.
TEST(TextNamesTest, EachHeroOfTheTableHasANameOfItsOwn) {
    const std::filesystem::path file = std::filesystem::path(Testing::ProgramBeside(HV_SOURCE_ROOT)) /
                                       "Game" / "Const" / "Data" / "Hero.txt";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    std::vector<TextNames::Found> found;
    std::string error;
    ASSERT_TRUE(TextNames::ScanTable("Hero.txt", text.str(), &found, &error)) << error;
    const std::regex oneName("^[A-Z][a-z]+$");
    std::map<std::string, std::string> heroOf;  // name -> the row that took it
    std::set<std::string> rows;
    for (const TextNames::Found& f : found) {
        // A row's three texts come in order: the first is its name.
        const std::string row = f.origin.substr(f.origin.rfind(' ') + 1);
        if (f.origin.find("s_heroClientData text ") != 0 || !rows.insert(row).second)
            continue;
        std::string words;
        ASSERT_TRUE(TextNames::Lookup(f.id, &words)) << f.id;
        EXPECT_TRUE(std::regex_match(words, oneName))
            << "hero " << row << " (text " << f.id << "): " << words;
        const auto [at, added] = heroOf.emplace(words, row);
        EXPECT_TRUE(added) << "heroes " << at->second << " and " << row << " are both " << words;
    }
    EXPECT_EQ(37u, heroOf.size()) << "a name for each of heroes 1 to 37";
}
