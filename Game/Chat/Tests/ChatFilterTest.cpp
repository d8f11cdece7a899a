// The word filter over real "ChatFilter.ini" files in the player's data folder and the second
// list in the data archive: entry kinds and actions, the order of the lists, the user file's
// reload rule and the bad files that give no entries.
#include "Base/Rtl/Log.h"
#include "Game/Chat/Chat.h"
#include "Game/Chat/Tests/ChatFixture.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"

#include <gtest/gtest.h>

#include <string>

namespace chatfiltertest {

// The loaded lists, the time of the last check and the login server's file status outlive a test,
// so both ends reset the filter and the destructor puts the status back to pending. The clock
// starts at 1000 ms and the tests move it by hand from there.
class ChatFilterTest : public ::testing::Test {
protected:
    ChatFilterTest() {
        ChatFilterReset();
        ChatTesting::StartMs(1000);
    }
    ~ChatFilterTest() override {
        ChatFilterReset();
        GcApiSetFileStatus(NET_PENDING);
    }

    void WriteList(const std::string& lines, int64_t seconds = 0) {
        user.WriteUtf16("ChatFilter.ini", "[ChatFilter]\n" + lines);
        // Writing stamps the file with the real time, so the chosen time is set afterwards; the
        // reload rule compares these times.
        user.SetWriteTime("ChatFilter.ini", seconds);
    }
    // The filter edits its buffer in place, so it gets a copy. Going through c_str() ends the
    // result at the first zero, which turns a suppressed text into an empty one.
    static std::u16string Filter(const std::u16string& text, uint32_t level = 0) {
        std::u16string buffer = text;
        ChatFilterText(buffer.data(), level);
        return std::u16string(buffer.c_str());
    }

    Testing::PropScope props;
    ChatTesting::CUserData user;
};

TEST_F(ChatFilterTest, EntriesCensorOrSuppressTheirFirstOccurrence) {
    struct Case {
        const char* list;
        std::u16string text;
        std::u16string expected;
    };
    // A Word entry needs a whole word, so food stays. In "xfoo foo" the first match is inside a
    // word and the later one is not tried. An entry with no action censors, empty keys match
    // nothing, and Suppress wins even after a Censor entry has matched.
    const Case cases[] = {
        {"foo=Censor,Word", u"Hello foo, friend", u"Hello ---, friend"},
        {"foo=Censor,Word", u"food", u"food"},
        {"foo=Censor", u"food", u"---d"},
        {"foo=Censor", u"foo foo", u"--- foo"},
        {"foo=Censor,Word", u"xfoo foo", u"xfoo foo"},
        {"bar=Suppress", u"say BAR now", u""},
        {"foo=Ignore", u"foo", u"foo"},
        {"foo=", u"a foo", u"a ---"},
        {"foo=cEnSoR,wOrD", u"foo.", u"---."},
        {"bar baz=Suppress", u"x bar baz y", u""},
        {"=Suppress\n\"\"=Suppress", u"every text", u"every text"},
        {"foo=Censor\nbar=Suppress", u"foo bar", u""},
    };
    for (const Case& c : cases) {
        // The cases share one write time and one clock value, so without a reset the reload rule
        // would keep the first list.
        ChatFilterReset();
        WriteList(std::string(c.list) + "\n");
        EXPECT_EQ(c.expected, Filter(c.text)) << c.list;
    }
}

TEST_F(ChatFilterTest, TheUserFileIsReloadedOnlyForALaterWriteTimeAfterASecond) {
    WriteList("foo=Censor\n", 100);
    EXPECT_EQ(u"---", Filter(u"foo"));
    WriteList("bar=Censor\n", 200);
    // The first check was at 1000 ms. At 1999 the newer file is not yet looked at; at 2000 the
    // full second has passed and bar replaces foo.
    ChatTesting::SetMs(1999);
    EXPECT_EQ(u"--- bar", Filter(u"foo bar")) << "999 ms after the check the old list stands";
    ChatTesting::SetMs(2000);
    EXPECT_EQ(u"foo ---", Filter(u"foo bar"));
    // 150 is later than the first file's 100 but earlier than the 200 now loaded, and the loaded
    // one counts.
    WriteList("foo=Censor\n", 150);
    ChatTesting::SetMs(5000);
    EXPECT_EQ(u"foo ---", Filter(u"foo bar")) << "an older file is ignored";
    std::filesystem::remove(user.File("ChatFilter.ini"));
    ChatTesting::SetMs(9000);
    EXPECT_EQ(u"foo ---", Filter(u"foo bar")) << "a deleted file leaves the lists in use";
}

TEST_F(ChatFilterTest, TheSecondListWaitsForTheLoginServerAndIsSkippedAtLevelZero) {
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    static const char kList[] =
        "\xFF\xFE[\0C\0h\0a\0t\0F\0i\0l\0t\0e\0r\0]\0\n\0b\0a\0z\0=\0C\0e\0n\0s\0o\0r\0\n\0";
    // The bytes are UTF-16LE with their mark and contain zeros, so the length is given explicitly,
    // less the literal's own final zero.
    archive.Put(CHAT_FILTER_FILE_ID, std::string(kList, sizeof(kList) - 1));
    WriteList("foo=Censor\n");
    GcApiSetFileStatus(NET_PENDING);
    EXPECT_EQ(u"--- baz", Filter(u"foo baz", 1)) << "not sent yet";
    // The pending attempt was not counted as a load, so the list can still be read now. Level 0
    // leaves it out; level 1 applies it.
    GcApiSetFileStatus(0);
    EXPECT_EQ(u"--- baz", Filter(u"foo baz", 0));
    EXPECT_EQ(u"--- ---", Filter(u"foo baz", 1));
    // With the archive entry gone, baz can be censored only from the list already in memory.
    archive.Remove(CHAT_FILTER_FILE_ID);
    EXPECT_EQ(u"--- ---", Filter(u"foo baz", 2)) << "loaded once per process";
}

TEST_F(ChatFilterTest, AMissingSecondListIsLoggedOnceAndNotAskedForAgain) {
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    Testing::LogCapture log;
    GcApiSetFileStatus(0);
    EXPECT_EQ(u"text", Filter(u"text", 3));
    // The second call must add no log line, so a failed load counts as done.
    EXPECT_EQ(u"text", Filter(u"text", 3));
    EXPECT_EQ(1u, log.Count(LOG_PERF));
}

TEST_F(ChatFilterTest, BadListsGiveNoEntries) {
    TArray<char16_t> censor, suppress;
    const std::string unmarked = "[ChatFilter]\nfoo=Censor\n";
    static const char kOdd[] = "\xFF\xFE[\0C";  // an odd byte inside the section name
    // The first input has no byte-order mark, the second has one but stops after 5 bytes, in the
    // middle of a character, and the third is null with length 0.
    ChatFilterLoadBytes(unmarked.data(), uint32_t(unmarked.size()), &censor, &suppress);
    ChatFilterLoadBytes(kOdd, sizeof(kOdd) - 1, &censor, &suppress);
    ChatFilterLoadBytes(nullptr, 0, &censor, &suppress);
    EXPECT_EQ(0u, censor.Count());
    EXPECT_EQ(0u, suppress.Count());
}

TEST_F(ChatFilterTest, ControlCharactersLeaveUserText) {
    std::u16string text = u"a\u0001b\u0009c\u000Ad";
    ChatStripControlChars(text.data());
    // The text is shortened in place, so it is read up to its new zero: U+0001 and the tab go, the
    // line feed stays.
    EXPECT_EQ(u"abc\u000Ad", std::u16string(text.c_str()));
}

}  // namespace chatfiltertest
