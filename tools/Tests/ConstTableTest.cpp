#include "tools/ConstTable.h"

#include "Base/Rtl/Exe/File.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "tools/ConstPlaceholders.h"
#include "tools/TextNames.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string Header(const std::string& table) {
    std::string header, error;
    EXPECT_TRUE(ConstTable::Compile("T.txt", table, &header, &error)) << error;
    return header;
}

struct BadTable {
    const char* why;
    const char* text;
    const char* error;
};

// A malformed or out-of-range row fails the build with the file, the line and the reason.
TEST(ConstTableCompiler, BadRowsNameFileAndLine) {
    const BadTable cases[] = {
        {"value above range", "table s_a A 2\ncol v u32 0..5\n5\n6\n",
         "T.txt:4: column v: 6 is outside 0..5"},
        {"negative unsigned", "table s_a A\ncol v u32\n-1\n",
         "T.txt:3: column v: -1 is outside 0..4294967295"},
        {"u8 overflow", "table s_a A\ncol v u8\n256\n", "T.txt:3: column v: 256 is outside 0..255"},
        {"text id past the strings", "table s_a A\ncol v text\n100299\n",
         "T.txt:3: column v: 100299 is outside 0..100298"},
        {"file id 0", "table s_a A\ncol v file\n0\n", "T.txt:3: column v: 0 is outside 1..4261478400"},
        {"id not the index", "table s_a A\ncol id u32 =index\ncol v u32\n0 1\n2 1\n",
         "T.txt:5: column id: 2 differs from the row index 1"},
        {"too few", "table s_a A\ncol a u32\ncol b u32 x3\n1 2 3\n",
         "T.txt:4: too few values: column b missing"},
        {"too many", "table s_a A\ncol a u32\ncol b u32\n1 2 3\n", "T.txt:4: too many values: 1 left over"},
        {"not a number", "table s_a A\ncol a u32\ncol b u32\n1 x2\n",
         "T.txt:4: 'x2' in column b is not a number"},
        {"string for a number", "table s_a A\ncol a u32\ncol b u32\n1 \"2\"\n",
         "T.txt:4: '2' in column b: a value expected"},
        {"row count", "# c\ntable s_a A 3\ncol _ u32\n1 2\n", "T.txt:2: table s_a has 2 rows, 3 expected"},
        {"unterminated", "table s_a A\ncol s cstr\n\"abc\n", "T.txt:3: unterminated string"},
        {"bad escape", "table s_a A\ncol s cstr\n\"a\\q\"\n", "T.txt:3: bad escape \\q"},
        {"unknown kind", "table s_a A\ncol s u64\n", "T.txt:2: unknown kind 'u64'"},
        {"row first", "1 2\n", "T.txt:1: a row before any table"},
        {"no rows", "table s_a A\ncol v u32\n", "T.txt:1: table s_a has no rows"},
        {"open list", "table s_a A\ncol c,l clist:u32\n[1 2\n", "T.txt:3: column c,l: ']' missing"},
        {"list element range", "table s_a A\ncol c,l clist:u32 0..9\n[1 10]\n",
         "T.txt:3: column c,l: 10 is outside 0..9"},
        {"not in the code page", "table s_a A\ncol s cp:949\n\"\\xFF\\xFF\"\n",
         "T.txt:3: column s: not text of code page 949"},
        {"empty file", "# nothing\n", "T.txt:1: no table"},
        {"float out of range", "table s_a A\ncol f f32 0..1\n0.5\n1.5\n",
         "T.txt:4: column f: 1.5 is outside 0..1"},
        {"float not a C++ literal", "table s_a A\ncol f f32\ninf\n",
         "T.txt:3: 'inf' in column f is not a number"},
    };
    for (const BadTable& c : cases) {
        std::string header, error;
        EXPECT_FALSE(ConstTable::Compile("T.txt", c.text, &header, &error)) << c.why;
        EXPECT_EQ(c.error, error) << c.why;
    }
}

TEST(ConstTableCompiler, RowsBecomeDesignatedInitialisersWithPools) {
    const std::string header = Header(
        "table s_a A 2\n"
        "col id u32 =index\ncol f f32\ncol n i32\ncol name file\ncol c,l clist:u32\ncol b,e range:file\n"
        "col s wstr\ncol t cp:1252,1251\n"
        "0 0.5 -3 1 [7 8] [2 -] \"Hi\" \"\\x92\" \"\\xC0\"\n"
        "1 2 0 65281 - - - - -\n");
    EXPECT_NE(std::string::npos, header.find("inline constexpr A s_a[2] = {"));
    EXPECT_NE(std::string::npos,
              header.find("{.id = 0u, .f = 0.5f, .n = -3, .name = &s_a_names[0][0], "
                          ".c = 2u, .l = s_a_u32 + 0, .b = s_a_filePtrs + 0, .e = s_a_filePtrs + 0 + 2, "
                          ".s = u\"Hi\", .t = {\"\\x92\"\"\", \"\\xC0\"\"\"}}"))
        << header;
    EXPECT_NE(std::string::npos,
              header.find("{.id = 1u, .f = 2.0f, .n = 0, .name = &s_a_names[2][0], .c = 0, "
                          ".l = nullptr, .b = nullptr, .e = nullptr, .s = nullptr, .t = {nullptr, nullptr}}"))
        << header;
    // The UTF-8 twin of the code-page columns: U+2019 and U+0410.
    EXPECT_NE(std::string::npos, header.find("{\"\\xE2\"\"\\x80\"\"\\x99\"\"\", \"\\xD0\"\"\\x90\"\"\"}"))
        << header;
    // Lists that are all empty still point at a pool that exists.
    EXPECT_NE(std::string::npos,
              Header("table s_e E\ncol c,l clist:u32\n[]\n").find("s_e_u32[] = {\n    0u,\n};\n"));
    // One-column tables take several rows a line.
    EXPECT_NE(
        std::string::npos,
        Header("table s_b uint32_t 4\ncol _ u32\n1 2\n3 0x10\n").find("1u,\n    2u,\n    3u,\n    16u,"));
}

// The names the compiler writes are the ones the file layer reads back.
TEST(ConstTableCompiler, FileNamesDecodeThroughTheFileLayer) {
    for (const uint32_t id : {1u, 2u, 65280u, 65281u, 157942u, 0x7FFFFFu, 4261478400u}) {
        char16_t name[4] = {};
        ConstTable::FileIdToName(id, name);
        EXPECT_EQ(id, ExtractArchiveFileId(name)) << id;
        char16_t path[3];
        MakeArchiveFilePath(id, path);
        EXPECT_EQ(path[0], name[0]);
        EXPECT_EQ(path[1], name[1]);
    }
}

std::string ReadData(const std::string& name) {
    std::ifstream in(Testing::ProgramBeside(HV_CONST_DATA_DIR "/" + name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The checked-in placeholder files are exactly what the tool writes from its seed and the tree's
// texts, and they compile. A new text the code names (or a new hand-written one) that an earlier
// placeholder text held fails here until "consttable placeholders" moves the table's text aside.
TEST(ConstPlaceholderTool, CheckedInFilesAreTheSeededOutput) {
    std::vector<ConstPlaceholders::DataFile> files, again;
    std::string error;
    const std::string textEmb = ReadData("TextEmb.txt");
    std::set<uint32_t> reserved;
    ASSERT_TRUE(
        TextNames::ReservedIds(Testing::ProgramBeside(HV_CONST_DATA_DIR "/../../.."), &reserved, &error))
        << error;
    ASSERT_TRUE(ConstPlaceholders::Make(ConstPlaceholders::SEED, textEmb, reserved, &files, &error)) << error;
    ASSERT_TRUE(ConstPlaceholders::Make(ConstPlaceholders::SEED, textEmb, reserved, &again, &error)) << error;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].text, again[i].text) << files[i].name;
        EXPECT_TRUE(files[i].text == ReadData(files[i].name))
            << files[i].name << " differs from the tool's output";
        std::string header;
        EXPECT_TRUE(ConstTable::Compile(files[i].name, files[i].text, &header, &error)) << error;
    }
    std::vector<ConstPlaceholders::DataFile> other;
    ASSERT_TRUE(ConstPlaceholders::Make(ConstPlaceholders::SEED + 1, textEmb, reserved, &other, &error));
    EXPECT_NE(files[0].text, other[0].text);
}

// One text id serves one place: no text the placeholder tables draw is a text the code shows
// elsewhere (the texts they fix, a book's title, are the program's own facts). The dye window's warning that
// asks for an item and the tome's Learn button each once shared their id with a skill's description, which
// then read as a warning or as "Learn"; so did the skill placement window's words.
TEST(ConstPlaceholderTool, NoPlaceholderTableTextIsATextTheCodeShows) {
    std::set<uint32_t> reserved;
    std::string error;
    ASSERT_TRUE(
        TextNames::ReservedIds(Testing::ProgramBeside(HV_CONST_DATA_DIR "/../../.."), &reserved, &error))
        << error;
    // The code's own texts of the two places, found by the scan or named by the written lists.
    const struct {
        uint32_t id;
        const char* place;
    } codeTexts[] = {
        {56451, "the dye window's warning for a missing item"},
        {56450, "the dye window's warning for missing dyes"},
        {56452, "the dye window's warning for a colour the item wears"},
        {58763, "the tome's Learn button"},
        {58764, "the tome's explanation"},
        // The skill placement window's words once were skills' descriptions and names, which read as
        // its title, its explanation and its Equip button with their numbers missing.
        {870, "the skill placement window's title"},
        {871, "the skill placement window's word on a learned skill"},
        {56176, "the skill placement window's word on a lent skill"},
        {872, "the skill placement window's word on a full bar"},
        {56177, "the skill placement window's word on a full bar, for a lent skill"},
        {873, "the skill placement window's offer to place it later"},
        {874, "the skill placement window's Equip button"},
        {56175, "the skill placement window's Use button"},
        {875, "the skill placement window's Not Now button"},
    };
    for (const auto& text : codeTexts)
        EXPECT_TRUE(reserved.count(text.id)) << text.id << ", " << text.place << ", is left to the code";
    for (const char* name : {"Credits.txt", "Hero.txt", "Item.txt", "ItemPvp.txt", "Mission.txt", "Skill.txt",
                             "Title.txt", "Account.txt"}) {
        ASSERT_TRUE(ConstPlaceholders::WritesFile(name)) << name;
        std::vector<TextNames::Found> found;
        ASSERT_TRUE(TextNames::ScanTable(name, ReadData(name), &found, &error)) << error;
        for (const TextNames::Found& f : found)
            EXPECT_FALSE(reserved.count(f.id) && !ConstPlaceholders::FixesText(f.id))
                << f.id << " (" << f.origin << ") is also a text the code shows";
    }
}

}  // namespace
