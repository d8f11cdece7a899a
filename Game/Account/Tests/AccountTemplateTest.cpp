// The template stores on a real folder: each test has its own $XDG_DATA_HOME, makes files there and
// reads back what the store writes. File errors are forced through the platform's system-call
// table.
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises saving, listing, reading, renaming and deleting templates, and compares three views of
// each step: the returned error, the files on disk and the messages sent. The fixture prepares
// folder, clock, message sink and log before a test body runs; Heard empties the sink, so tests
// call it to drop the messages of their setup. A store knows the files of its folder after a load,
// or a template once it has been saved, and reads a file's code when its data is first asked for.
// Ids start at 1, so 0 can begin an enumeration and mean not found.
AccountTemplateDataSkill Skill(uint32_t primary) {
    AccountTemplateDataSkill data{};
    data.profPrimary = primary;
    return data;
}

// Gives the items different indexes, 10, 11 and so on, so a test can tell that the second item
// came back in its place.
AccountTemplateDataEquip Equip(uint32_t items) {
    AccountTemplateDataEquip data{};
    data.itemCount = items;
    for (uint32_t i = 0; i < items; ++i)
        data.item[i].pvpItemIndex = 10 + i;
    return data;
}

// The text a saved skill file should hold, made by the same encoder and without the terminator
// that its array counts.
std::u16string SkillCodeText(const AccountTemplateDataSkill& data) {
    TArray<char16_t> code;
    AcctTemplateSkillToCode(data, &code);
    return std::u16string(code.Ptr(), code.Count() - 1);
}

// Narrows unit by unit, which keeps ASCII intact; codes and the names used here are ASCII.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

class AccountTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t id : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATE_STORE_READY,
                            UI_MSG_TEMPLATE_CHANGED})
            sink.Listen(id);
    }
    // Removes forced system-call failures, also after a failed ASSERT, since gtest still runs
    // TearDown then. Without it a failure set by one test could reach the next.
    void TearDown() override { OsSyscallReset(); }

    // The type's folder as the system names it.
    fs::path Dir(uint32_t type) {
        char16_t path[MAX_PATH];
        AccountCliTemplateGetDirPath(type, 0, path);
        // Three bytes per UTF-16 unit are enough for UTF-8: a single unit takes at most 3, and a
        // surrogate pair takes 4 for two units.
        char native[MAX_PATH * 3];
        EXPECT_TRUE(OsPathToNative(path, native, sizeof(native)));
        return fs::path(native);
    }
    void WriteFile(uint32_t type, const std::string& relative, const std::string& bytes) {
        const fs::path file = Dir(type) / relative;
        // An output stream does not create folders, and relative may name some, as in
        // Pvp/Team/C.txt.
        fs::create_directories(file.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the store looks at it. Binary mode keeps them as given.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string ReadFile(uint32_t type, const std::string& relative) {
        std::ifstream in(Dir(type) / relative, std::ios::binary);
        // A missing file gives an empty string, so a comparison with expected content fails
        // instead of stopping the test.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::pair<uint32_t, uint32_t>> Heard() {
        std::vector<std::pair<uint32_t, uint32_t>> heard;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            heard.push_back({h.id, uint32_t(h.data)});
        // Emptying the sink means a later call reports just the messages sent since this one.
        sink.Clear();
        return heard;
    }
    // Names of the templates that a filter lists.
    std::vector<std::u16string> Listed(uint32_t type, const char16_t* filter) {
        std::vector<std::u16string> names;
        // Zero starts the enumeration; each successful call puts the next matching id here, from
        // which the following call goes on.
        uint32_t id = 0;
        while (AccountCliTemplateEnum(type, filter, &id))
            names.push_back(AccountCliTemplateGetName(id));
        return names;
    }
    std::vector<std::u16string> Folders(uint32_t type, const char16_t* filter) {
        std::vector<std::u16string> names;
        uint32_t id = 0;
        while (AccountCliTemplateDirEnum(type, filter, &id))
            names.push_back(AccountCliTemplateDirGetName(id));
        return names;
    }
    // Looks up an id by exact spelling. Needed after an unload and load, when a test can't assume
    // which id a name received.
    uint32_t Find(uint32_t type, const char16_t* filter, const std::u16string& name) {
        uint32_t id = 0;
        while (AccountCliTemplateEnum(type, filter, &id))
            if (AccountCliTemplateGetName(id) == name)
                return id;
        return 0;
    }

    // Declared before env, whose initializer takes this path; members are built in order and
    // destroyed in reverse, so the folder also outlives env.
    Testing::TempDir home;
    Testing::EnvScope env{"XDG_DATA_HOME", home.Path().c_str()};
    Testing::PropScope props;
    struct ContextTime {
        // Runs while the fixture is being built, so the time is set before SetUp and the test
        // body.
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
};

// Cleaning drops the leading space and dots, the colon, the question mark and the trailing space,
// which leaves MyBuild. The listed name and the file name both come from the cleaned form.
TEST_F(AccountTemplateTest, NamesAreCleanedBeforeTheyBecomeFiles) {
    uint32_t error = 9;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u" ..My:Build? ", Skill(1), &error), 1u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_OK);
    EXPECT_EQ(ReadFile(0, "MyBuild.txt"), "OQAAAAAAAAAAAAAA") << "the code alone, no terminator or line end";
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_ADDED, 1}}));
    EXPECT_EQ(AccountCliTemplateGetName(1), std::u16string(u"MyBuild"));
    EXPECT_EQ(AccountCliTemplateGetType(1), ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(AccountCliTemplateGetStore(1), ACCOUNT_TEMPLATE_STORE_LOCAL);
    for (const char16_t* bad : {u" . .  ", u"", u"...", u"?*|", u"\t.x"}) {
        // The last name loses its tab and dot and becomes x, so it can be saved; the other four
        // have nothing left and are refused with a name error.
        const bool empty = std::u16string(bad) != u"\t.x";
        EXPECT_EQ(AccountCliTemplateSaveSkill(0, bad, Skill(1), &error), empty ? 0u : 1u);
        EXPECT_EQ(error, empty ? ACCOUNT_TEMPLATE_ERROR_NAME : ACCOUNT_TEMPLATE_ERROR_OK);
    }
    EXPECT_TRUE(fs::exists(Dir(0) / "x.txt"));
}

TEST_F(AccountTemplateTest, SavingOverANameReplacesAndKeepsTheId) {
    uint32_t error;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"Build", Skill(1), &error), 1u);
    Heard();
    // Names are compared without regard to case, so this finds template 1: a change is reported
    // instead of an addition, and the id stays.
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"BUILD", Skill(4), &error), 1u);
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_CHANGED, 1}}));
    EXPECT_EQ(ReadFile(0, "Build.txt"), Narrow(SkillCodeText(Skill(4)))) << "the first spelling's file";
    EXPECT_FALSE(fs::exists(Dir(0) / "BUILD.txt"));
    AccountTemplateDataSkill data;
    ASSERT_EQ(AccountCliTemplateGetSkill(1, &data, &error), 1u);
    EXPECT_EQ(data.profPrimary, 4u);

    // Saving right after reading the file, and right after saving, reopens it for writing.
    AccountCliTemplateUnload(0);
    // The unload forgets the cached data, so the read below has to come from the file.
    AccountCliTemplateLoad(0);
    const uint32_t id = Find(0, u"", u"Build");
    ASSERT_NE(id, 0u);
    ASSERT_EQ(AccountCliTemplateGetSkill(id, &data, &error), 1u);
    EXPECT_EQ(data.profPrimary, 4u);
    // Three saves in a row, the first straight after a read, show that neither leaves the file in
    // a state that stops the next write.
    for (uint32_t primary : {5u, 6u, 7u})
        ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"Build", Skill(primary), &error), 1u) << error;
    EXPECT_EQ(ReadFile(0, "Build.txt"), Narrow(SkillCodeText(Skill(7))));
}

TEST_F(AccountTemplateTest, LoadingListsFoldersAndFilesWithoutReadingThem) {
    WriteFile(0, "A.txt", "not a code");
    WriteFile(0, "Pvp/B.txt", Narrow(SkillCodeText(Skill(2))));
    WriteFile(0, "Pvp/Team/C.txt", Narrow(SkillCodeText(Skill(3))));
    // Shares the folder name Team with Pvp/Team, so a store that matched folders by their last
    // part would mix the two.
    WriteFile(0, "Arena/Team/F.txt", Narrow(SkillCodeText(Skill(4))));
    // Not listed, as the name does not end in .txt.
    WriteFile(0, "Pvp/notes.md", "ignored");
    // Names that start with a dot are passed over, both files and whole folders.
    WriteFile(0, ".hidden.txt", "x");
    WriteFile(0, ".secret/D.txt", "x");
    WriteFile(0, "b.txt", "y");
    WriteFile(0, "B.txt", "z");
    // Belongs to the other type's folder, which stays unloaded and so lists nothing.
    WriteFile(1, "E.txt", "PkJA");
    EXPECT_EQ(AccountCliTemplateIsReady(0), 0u);
    AccountCliTemplateLoad(0);
    EXPECT_EQ(AccountCliTemplateIsReady(0), 1u);
    EXPECT_EQ(AccountCliTemplateIsReady(1), 0u);
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_STORE_READY, 0}}));
    std::vector<std::u16string> top = Folders(0, u"");
    // The order in which a directory is read is not specified, so the names are sorted before
    // comparing.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::u16string>{u"Arena", u"Pvp"}));
    EXPECT_EQ(Folders(0, u"Pvp\\"), (std::vector<std::u16string>{u"Pvp\\Team"}));
    // A folder is listed from its own path, not from another folder's of the same name.
    EXPECT_EQ(Folders(0, u"Team\\"), std::vector<std::u16string>{});
    EXPECT_EQ(Listed(0, u"Team\\"), std::vector<std::u16string>{});
    EXPECT_EQ(Listed(0, u""), (std::vector<std::u16string>{u"A", u"B"})) << "one of the two spellings of B";
    EXPECT_TRUE(log.Contains("differs only in case"));
    EXPECT_EQ(Listed(0, u"Pvp\\"), (std::vector<std::u16string>{u"B"}));
    EXPECT_EQ(Listed(0, u"Pvp\\Team\\"), (std::vector<std::u16string>{u"C"}));
    EXPECT_EQ(Listed(1, u""), std::vector<std::u16string>{});
    // Loading again changes nothing; ids start at 1.
    AccountCliTemplateLoad(0);
    // The second load sends no ready message and adds no templates.
    EXPECT_TRUE(Heard().empty());
    uint32_t first = 0;
    ASSERT_TRUE(AccountCliTemplateEnum(0, u"", &first));
    EXPECT_EQ(first, 1u);

    // An invalid code is bad data, and the next read tries the file again.
    const uint32_t bad = Find(0, u"", u"A");
    AccountTemplateDataSkill data;
    uint32_t error;
    // Loading listed A.txt without looking inside, so its bad content shows up at this first read.
    EXPECT_EQ(AccountCliTemplateGetSkill(bad, &data, &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
    // Repairs the file behind the store's back. The failed read was not cached, so the next one
    // sees the new code; the line end after it is ignored by the decoder.
    WriteFile(0, "A.txt", Narrow(SkillCodeText(Skill(9))) + "\r\n");
    EXPECT_EQ(AccountCliTemplateGetSkill(bad, &data, &error), 1u);
    EXPECT_EQ(data.profPrimary, 9u);
    // A filled cache is not read again.
    fs::remove(Dir(0) / "A.txt");
    // Succeeds although the file is gone, because the earlier read filled the cache.
    EXPECT_EQ(AccountCliTemplateGetSkill(bad, &data, &error), 1u);
    EXPECT_EQ(AccountCliTemplateGetSkill(Find(0, u"Pvp\\Team\\", u"C"), &data, &error), 1u);
    EXPECT_EQ(data.profPrimary, 3u);

    AccountCliTemplateUnload(0);
    EXPECT_EQ(AccountCliTemplateIsReady(0), 0u);
    const auto removed = Heard();
    // The five are A, one spelling of B, Pvp\B, Pvp\Team\C and Arena\Team\F.
    EXPECT_EQ(removed.size(), 5u);
    for (const auto& [id, value] : removed)
        EXPECT_EQ(id, UI_MSG_TEMPLATE_REMOVED);
    EXPECT_TRUE(Folders(0, u"").empty());
}

TEST_F(AccountTemplateTest, SubfoldersAreMadeAndListedByTheirPath) {
    uint32_t error;
    // Template paths use backslashes whatever the system; on disk they become the nested folders
    // checked below, which did not exist before.
    ASSERT_EQ(AccountCliTemplateSaveEquip(0, u"Gear\\Arena\\Heavy", Equip(2), &error), 1u) << error;
    EXPECT_TRUE(fs::is_regular_file(Dir(1) / "Gear" / "Arena" / "Heavy.txt"));
    EXPECT_EQ(Listed(1, u"Gear\\Arena\\"), (std::vector<std::u16string>{u"Heavy"}));
    // A filter lists the templates directly in its folder and not those further down, so neither
    // the top nor Gear shows Heavy.
    EXPECT_TRUE(Listed(1, u"").empty());
    EXPECT_TRUE(Listed(1, u"Gear\\").empty());
    AccountCliTemplateUnload(1);
    // Saving built the folders; this load has to find them again from the disk alone.
    AccountCliTemplateLoad(1);
    EXPECT_EQ(Folders(1, u""), (std::vector<std::u16string>{u"Gear"}));
    EXPECT_EQ(Folders(1, u"Gear\\"), (std::vector<std::u16string>{u"Gear\\Arena"}));
    AccountTemplateDataEquip data;
    ASSERT_EQ(AccountCliTemplateGetEquip(Find(1, u"Gear\\Arena\\", u"Heavy"), &data, &error), 1u);
    EXPECT_EQ(data.itemCount, 2u);
    EXPECT_EQ(data.item[1].pvpItemIndex, 11u);
}

// A record with no items is not served from the cache, unlike a filled one, so each change made to
// the file below shows in the next read: first as bad data, then as a file error.
TEST_F(AccountTemplateTest, AnEmptyEquipmentTemplateIsReadEachTime) {
    uint32_t error;
    ASSERT_EQ(AccountCliTemplateSaveEquip(0, u"Bare", Equip(0), &error), 1u);
    AccountTemplateDataEquip data;
    EXPECT_EQ(AccountCliTemplateGetEquip(1, &data, &error), 1u);
    WriteFile(1, "Bare.txt", "garbage!");
    EXPECT_EQ(AccountCliTemplateGetEquip(1, &data, &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
    fs::remove(Dir(1) / "Bare.txt");
    EXPECT_EQ(AccountCliTemplateGetEquip(1, &data, &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
}

TEST_F(AccountTemplateTest, RenameSavesUnderTheNewNameThenDeletes) {
    uint32_t error;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"One", Skill(1), &error), 1u);
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"Two", Skill(2), &error), 1u);
    Heard();
    // A name that is taken fails and changes nothing.
    EXPECT_EQ(AccountCliTemplateRename(1, u"two", &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    WriteFile(0, "Three.txt", "OQAAAAAAAAAAAAAA");
    // The store has no record of Three.txt, so the refusal has to come from the file on disk.
    EXPECT_EQ(AccountCliTemplateRename(1, u"Three", &error), 0u) << "a file not yet listed is taken too";
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    // Two dots clean to an empty name, which is a name error and not a file error.
    EXPECT_EQ(AccountCliTemplateRename(1, u"..", &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(ReadFile(0, "Two.txt"), Narrow(SkillCodeText(Skill(2))));

    // A template whose data was never read is read before it moves.
    AccountCliTemplateUnload(0);
    // Removed so that the reload does not list it as a third template.
    fs::remove(Dir(0) / "Three.txt");
    AccountCliTemplateLoad(0);
    Heard();
    const uint32_t one = Find(0, u"", u"One");
    // The reload left the data unread, so the rename must first fetch it from One.txt; it also has
    // to create the folder Sub.
    ASSERT_EQ(AccountCliTemplateRename(one, u"Sub\\Renamed", &error), 1u) << error;
    EXPECT_FALSE(fs::exists(Dir(0) / "One.txt"));
    EXPECT_EQ(ReadFile(0, "Sub/Renamed.txt"), Narrow(SkillCodeText(Skill(1))));
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 2u);
    // The addition comes before the removal: the copy under the new name exists before the old one
    // is deleted.
    EXPECT_EQ(heard[0].first, UI_MSG_TEMPLATE_ADDED);
    EXPECT_NE(heard[0].second, one) << "the template has a new id";
    EXPECT_EQ(heard[1], std::make_pair(UI_MSG_TEMPLATE_REMOVED, one));
}

TEST_F(AccountTemplateTest, DeleteKeepsTheRecordWhenTheFileIsGoneAndIdsAreReused) {
    uint32_t error;
    for (const char16_t* name : {u"A", u"B", u"C"})
        ASSERT_EQ(AccountCliTemplateSaveSkill(0, name, Skill(1), &error), 1u);
    Heard();
    fs::remove(Dir(0) / "B.txt");
    // The file was removed from outside, so the delete fails, and the record stays listed under
    // its id.
    EXPECT_EQ(AccountCliTemplateDelete(2, &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(AccountCliTemplateGetName(2), std::u16string(u"B"));
    EXPECT_EQ(AccountCliTemplateDelete(3, &error), 1u);
    EXPECT_EQ(AccountCliTemplateDelete(1, &error), 1u);
    EXPECT_FALSE(fs::exists(Dir(0) / "A.txt"));
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_REMOVED, 3},
                                                                   {UI_MSG_TEMPLATE_REMOVED, 1}}));
    // Ids 3 and then 1 were freed, so D receives 1 and E receives 3; id 2 still belongs to B.
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"D", Skill(1), &error), 1u);
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"E", Skill(1), &error), 1u);
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_ADDED, 1},
                                                                   {UI_MSG_TEMPLATE_ADDED, 3}}))
        << "the last freed id first";
}

TEST_F(AccountTemplateTest, FileErrorsLeaveTheRecordsAsTheyWere) {
    uint32_t error;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"Kept", Skill(1), &error), 1u);
    Heard();
    // Covers a folder that can't be made, and opening and writing for both an existing template
    // and a new one.
    struct Case {
        OsSyscall call;
        const char16_t* name;
    } cases[] = {{OS_SYSCALL_MKDIR, u"New\\Folder\\T"},
                 {OS_SYSCALL_OPEN, u"Kept"},
                 {OS_SYSCALL_OPEN, u"Other"},
                 {OS_SYSCALL_WRITE, u"Kept"},
                 {OS_SYSCALL_WRITE, u"Other"}};
    for (const Case& c : cases) {
        OsSyscallFailNth(c.call, 1, EIO, true);
        EXPECT_EQ(AccountCliTemplateSaveSkill(0, c.name, Skill(5), &error), 0u) << Narrow(c.name);
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        // Lifts the failure before the next row, so the rows don't add up, and before the checks
        // below read files again.
        OsSyscallReset();
    }
    EXPECT_TRUE(Heard().empty());
    // The failed saves under new names left no records behind.
    EXPECT_EQ(Listed(0, u""), (std::vector<std::u16string>{u"Kept"}));
    AccountTemplateDataSkill data;
    ASSERT_EQ(AccountCliTemplateGetSkill(1, &data, &error), 1u);
    EXPECT_EQ(data.profPrimary, 1u);
    // A failed write must leave the old file whole, not empty or half written.
    EXPECT_EQ(ReadFile(0, "Kept.txt"), "OQAAAAAAAAAAAAAA");

    // A file that cannot be opened for reading is a file error on its first read.
    WriteFile(0, "Locked.txt", "OQAAAAAAAAAAAAAA");
    AccountCliTemplateUnload(0);
    AccountCliTemplateLoad(0);
    // Set after the load, so the folder is listed normally and the failure meets the read of the
    // file. TearDown lifts it.
    OsSyscallFailNth(OS_SYSCALL_OPEN, 1, EACCES, true);
    EXPECT_EQ(AccountCliTemplateGetSkill(Find(0, u"", u"Locked"), &data, &error), 0u);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
}

TEST_F(AccountTemplateTest, TheContextsDestroyerDropsEveryTemplateOfBothTypes) {
    uint32_t error;
    ASSERT_EQ(AccountCliTemplateSaveSkill(0, u"S", Skill(1), &error), 1u);
    ASSERT_EQ(AccountCliTemplateSaveEquip(0, u"E", Equip(1), &error), 1u);
    // Makes the skill store ready, so that the check for not ready below has something to undo.
    AccountCliTemplateLoad(0);
    Heard();
    AcctCliTemplateDestroy(&AccountCliGetContext()->templates);
    // Skill and equipment templates share one series of ids: S is 1 and E is 2.
    EXPECT_EQ(Heard(), (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MSG_TEMPLATE_REMOVED, 1},
                                                                   {UI_MSG_TEMPLATE_REMOVED, 2}}));
    EXPECT_EQ(AccountCliTemplateIsReady(0), 0u);
    EXPECT_TRUE(Listed(0, u"").empty() && Listed(1, u"").empty());
    EXPECT_TRUE(fs::exists(Dir(0) / "S.txt")) << "files stay";
}

TEST_F(AccountTemplateTest, HostileFilesAreBadData) {
    // The first string is given its length because a plain literal would end at its first null.
    // The slashes are all one bits and so carry version 15. The cut code has 72 of the 94 bits
    // needed.
    const std::string cases[] = {
        std::string("\0\0\0\0", 4),
        std::string(70000, 'A'),
        "////////////////////////////////",
        "OQAAAAAAAAAA",  // cut short
        "PkJA",          // the other type's code
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        WriteFile(0, "H" + std::to_string(i) + ".txt", cases[i]);
    AccountCliTemplateLoad(0);
    uint32_t id = 0;
    uint32_t count = 0;
    while (AccountCliTemplateEnum(0, u"", &id)) {
        AccountTemplateDataSkill data;
        uint32_t error;
        EXPECT_EQ(AccountCliTemplateGetSkill(id, &data, &error), 0u) << Narrow(AccountCliTemplateGetName(id));
        EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
        // A failed read hands back a cleared record, not whatever was decoded before the error.
        EXPECT_EQ(data.profPrimary, 0u);
        ++count;
    }
    // Shows that all five files were listed: loading does not judge content, and the loop did not
    // end early.
    EXPECT_EQ(count, std::size(cases));
}

}  // namespace
