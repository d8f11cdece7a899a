// The chat log inside a real event context: the ring of 512 lines, the dumps written to the
// player's data folder and read back by iconv, and the game client's chat notifications posted as
// events: whispers held, filtered and delivered with their sound, request results and notices.
#include "Base/Rtl/Log.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Chat/Chat.h"
#include "Game/Chat/Tests/ChatFixture.h"
#include "Game/Comm/CommCli.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ChatLogTestLocal {

namespace chatlogtest {

// One chat line as the tests compare it: its channel and its coded text written as a tree. The
// defaulted == lets whole vectors be compared, and the << below makes a mismatch readable in the
// test output.
struct Line {
    uint32_t commType;
    std::string tree;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Line& line) {
    return os << line.commType << ":" << line.tree;
}

std::vector<std::u16string> s_sounds;

void RecordSound(const char16_t* path, uint32_t flags) {
    // The flags are kept as one digit taken from above the low four bits, so 0x40 is recorded as
    // "/4".
    s_sounds.push_back(std::u16string(path) + u"/" + char16_t(u'0' + (flags >> 4)));
}

// A notification's data, built field by field.
class Data {
public:
    // Bytes are written lowest first, whatever the host's order. Returning *this lets the fields
    // be chained in the order of the record.
    Data& Dword(uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    // Writes exactly chars units: a short text is padded with zeros, a long one is cut. No
    // terminator is added when the text fills the field, and the tests of malformed records depend
    // on that.
    Data& Wide(const std::u16string& text, uint32_t chars) {
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t c = i < text.size() ? text[i] : 0;
            m_bytes.push_back(uint8_t(c));
            m_bytes.push_back(uint8_t(c >> 8));
        }
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The layout is a number, a 20-character name and a text that ends with its zero. For "hello" that
// makes 4 + 40 + 12 = 56 bytes.
Data Whisper(const std::u16string& name, const std::u16string& text) {
    return Data().Dword(0).Wide(name, 20).Wide(text, uint32_t(text.size()) + 1);
}

// Chat runs inside the context that env holds, so the fixture enters it with env.Run. Notify posts
// a record and pumps the context, chat turns it into UI messages, the sink records them, and Lines
// hands them to the test. The sound callback and the log capture record the side effects.
class ChatLogTest : public PrefTesting::PrefFixture {
protected:
    void SetUp() override {
        PrefFixture::SetUp();
        s_sounds.clear();
        env.Run([&] {
            ChatFilterReset();
            ChatSetSoundProc(RecordSound);
            FriendTableInit();
            sink = std::make_unique<Testing::CFrameMsgSink>();
            sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* message = static_cast<const CommUiMessage*>(data);
                heard->words = {message->commType};
                const std::string tree = Testing::CodedTree(message->codedText);
                heard->text = std::u16string(tree.begin(), tree.end());
            });
            sink->Listen(UI_MSG_CHAR_NOTICE, 3);
            ChatStartup();
            // Whisper partners are kept only while names are enabled, and several tests read the
            // last partner.
            ChatEditEnableNames();
            ChatTesting::SetMs(1000);
        });
    }
    // Undoes inside the context what SetUp and the tests installed. The trade partner is cleared
    // here because a test sets one, and that name would let its whispers through the filter.
    void TearDown() override {
        env.Run([&] {
            ChatEditDisableNames();
            ChatShutdown();
            sink.reset();
            FriendTableDestroy();
            TradeCliSetPartnerName(nullptr);
            ChatSetSoundProc(nullptr);
            ChatFilterReset();
        });
        PrefFixture::TearDown();
    }

    void SetMs(uint32_t ms) {
        env.Run([ms] { ChatTesting::SetMs(ms); });
    }
    // Posts a notification as the game client does and lets the context handle it.
    void Notify(uint32_t code, const Data& data) {
        env.Run([&] { GcPost(code, data.Bytes().data(), uint32_t(data.Bytes().size())); });
        env.Pump();
    }
    // The chat lines heard since the last call.
    std::vector<Line> Lines() {
        // Returns only chat lines but clears everything heard. A test that wants to see a notice
        // has to look for it before calling this.
        std::vector<Line> lines;
        env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : sink->Heard()) {
                if (heard.id == UI_MSG_COMM_MESSAGE)
                    lines.push_back({heard.words[0], std::string(heard.text.begin(), heard.text.end())});
            }
            sink->Clear();
        });
        return lines;
    }
    void ClearHeard() {
        env.Run([&] { sink->Clear(); });
    }

    GcTesting::GcTestEnv env;
    std::unique_ptr<Testing::CFrameMsgSink> sink;
    Testing::LogCapture log;
};

TEST_F(ChatLogTest, TheRingKeepsTheLast512LinesButNeverChannelSeven) {
    env.Run([] {
        ChatLogAdd(TextEncodeId(1), COMM_TYPE_UNLOGGED);
        // 513 lines go into 512 places, so the first one, id 101, is lost and reading starts at id
        // 102. The types alternate between 1 and 2 to show that each line keeps its own.
        for (uint32_t i = 1; i <= 513; ++i)
            ChatLogAdd(TextEncodeId(100 + i), i % 7 == 0 ? 1 : 2);
        // Position 0 starts at the oldest line. ChatLogGetNext moves it on, so the same variable
        // must be passed to each call.
        uint32_t position = 0, type = 0;
        uint64_t time = 0;
        for (uint32_t i = 2; i <= 513; ++i) {
            CodedString line = ChatLogGetNext(&position, &type, &time);
            ASSERT_NE(nullptr, line);
            ASSERT_EQ(std::to_string(100 + i), Testing::CodedTree(line));
            EXPECT_EQ(i % 7 == 0 ? 1u : 2u, type);
            EXPECT_NE(0u, time);
        }
        EXPECT_EQ(nullptr, ChatLogGetNext(&position, &type, &time));
        // Past the last line the outputs are set as well: the type becomes COMM_TYPES, which is no
        // valid channel, and the time 0.
        EXPECT_EQ(COMM_TYPES, type);
        EXPECT_EQ(0u, time);
    });
}

TEST_F(ChatLogTest, ChannelsMapToTheirHidingFlags) {
    // The index is the channel. Channel 3 maps to flag 8 and channel 2 to 109, which is why
    // setting flag 8 below hides 3 and leaves 2 visible.
    const uint32_t flags[COMM_TYPES] = {4, 9, 109, 8, 109, 109, 6, 109, 109, 7, 109, 9, 10, 109, 109};
    for (uint32_t type = 0; type < COMM_TYPES; ++type)
        EXPECT_EQ(flags[type], ChatGetCommTypePrefFlag(type)) << "type " << type;
    PrefSetFlag(8, true);
    EXPECT_TRUE(ChatIsCommTypeHidden(3));
    EXPECT_FALSE(ChatIsCommTypeHidden(2));
    EXPECT_ASSERT(ChatGetCommTypePrefFlag(COMM_TYPES), "commType < COMM_TYPES");
}

TEST_F(ChatLogTest, NameSuffixesAreCut) {
    // The cut falls at a bracket that starts the text or follows a blank, and the blanks before it
    // go too. "a(b) c" has no blank before its bracket and stays whole; the double space inside
    // "Two  Words" is kept.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Name (tag)", u"Name"}, {u"Two  Words [x] y", u"Two  Words"},
        {u"(all)", u""},          {u"Plain", u"Plain"},
        {u"a(b) c", u"a(b) c"},   {u"Tab\t[x]", u"Tab"},
    };
    for (const auto& [source, expected] : cases) {
        char16_t dest[32];
        ChatStripNameSuffix(dest, 32, source.c_str());
        EXPECT_EQ(expected, std::u16string(dest)) << std::string(source.begin(), source.end());
    }
    // Four units hold three characters and the zero, so a name that is too long is cut and still
    // terminated.
    char16_t small[4];
    ChatStripNameSuffix(small, 4, u"Longer");
    EXPECT_EQ(u"Lon", std::u16string(small));
}

TEST_F(ChatLogTest, DumpNumbersFollowTheLargestOrTheLowestFree) {
    ChatTesting::CUserData user;
    const std::string folder = user.File("ChatDumps");
    struct Case {
        std::vector<int> present;
        uint32_t result;
        std::string name;
    };
    // With only 5 present the next number is 6, so gaps are not filled. Once 999 is taken there is
    // no number after the largest, and the lowest free one is used: 1 beside {5, 999}, 3 beside
    // {1, 2, 999}.
    const Case cases[] = {
        {{}, 0, "vh001.txt"},
        {{5}, 0, "vh006.txt"},
        {{5, 999}, 0, "vh001.txt"},
        {{1, 2, 999}, 0, "vh003.txt"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int number : c.present) {
            char name[16];
            std::snprintf(name, sizeof(name), "/vh%03d.txt", number);
            Testing::WriteFileBytes(folder + name, {1});
        }
        char16_t path[MAX_PATH];
        EXPECT_EQ(c.result, ChatDumpMakePath(MAX_PATH, path));
        char native[4 * MAX_PATH];
        ASSERT_TRUE(OsPathToNative(path, native, sizeof(native)));
        EXPECT_EQ(folder + "/" + c.name, native);
    }
    // With all of 1 to 999 taken, neither rule finds a number and the result is 2 instead of 0.
    // The write that follows then reports a line naming the folder.
    for (int number = 1; number <= 999; ++number) {
        char name[16];
        std::snprintf(name, sizeof(name), "/vh%03d.txt", number);
        Testing::WriteFileBytes(folder + name, {1});
    }
    char16_t path[MAX_PATH];
    EXPECT_EQ(2u, ChatDumpMakePath(MAX_PATH, path));
    env.Run([] { ChatDumpWrite(0, u"text"); });
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(10u, lines[0].commType);
    EXPECT_EQ(0u, lines[0].tree.find("37651('")) << lines[0].tree;
    EXPECT_NE(std::string::npos, lines[0].tree.find("'" + folder + "')"))
        << "the folder as the system names it";
}

TEST_F(ChatLogTest, ADumpIsUtf16WithCarriageReturnsAndOneFinalZero) {
    ChatTesting::CUserData user;
    env.Run([] { ChatDumpWrite(0, u"first \u00E9\nsecond\n"); });
    const std::string file = user.File("ChatDumps/vh001.txt");
    // The length is given because the final zero belongs to the expected text: 8 bytes for "first
    // é", 2 for the line end, 6 for "second", 2 more and the zero make 19.
    EXPECT_EQ(std::string("first \xC3\xA9\r\nsecond\r\n\0", 19), user.DecodeUtf16(file));
    const std::vector<uint8_t> bytes = Testing::ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_NE(0xFF, bytes[0]) << "no byte-order mark";
    const std::vector<Line> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(10u, lines[0].commType);
    EXPECT_NE(std::string::npos, lines[0].tree.find("37650('")) << lines[0].tree;
    EXPECT_NE(std::string::npos, lines[0].tree.find("'" + file + "')")) << "the file as the system names it";
}

// Passed to TextUpdate as its callback. The one string file the test needs is already in the
// archive, so there is nothing to fetch.
void NoDownload(uint32_t) {}

TEST_F(ChatLogTest, ADumpDecodesTheShownLinesIntoTheNextFile) {
    ChatTesting::CUserData user;
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    // English strings: a line break, a whisper line and a notice; every other id empty.
    constexpr uint32_t PER_FILE = 2048;
    // A record's index is its string id. 2048 records fill exactly one file at PER_FILE, and the
    // split is checked for that because only files[0] is put into the archive.
    std::vector<std::string> records(2048, Testing::StringRecordPlain(u""));
    records[2] = Testing::StringRecordPlain(u"\n");
    records[1645] = Testing::StringRecordPlain(u"%str1%: %str2%");
    records[1892] = Testing::StringRecordPlain(u"%num1% messages");
    const std::vector<std::string> files = Testing::StringFilesSplit(records, PER_FILE);
    ASSERT_EQ(1u, files.size());
    archive.Put(5000, files[0]);
    // Channel 3 is hidden through flag 8, so the line added to it below must be missing from the
    // dump although it is in the log.
    PrefSetFlag(8, true);  // channel 3 hidden
    env.Run([] {
        TextUpdate(NoDownload, PER_FILE);
        char16_t path[3];
        TextFileMakeArchivePath(5000, path);
        const char16_t* paths[] = {path};
        TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 1, paths);
        ChatLogAdd(TextEncode(1645, TEXT_PARAM_LITERAL1, u"Ann", TEXT_PARAM_LITERAL2, u"hi", TEXT_PARAM_END),
                   14);
        ChatLogAdd(
            TextEncode(1645, TEXT_PARAM_LITERAL1, u"Hidden", TEXT_PARAM_LITERAL2, u"x", TEXT_PARAM_END), 3);
        ChatLogAdd(TextEncode(1892, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_END), 10);
        ChatLogDump();
        // The dump is not finished when ChatLogDump returns, so the context is ticked until it is.
        // The probe asks for the next free path: as long as vh001.txt does not exist it gets
        // vh001, afterwards vh002.
        EXPECT_TRUE(TextTesting::TickUntil([] {
            char16_t probe[MAX_PATH];
            return ChatDumpMakePath(MAX_PATH, probe) == 0 &&
                   std::u16string(probe).find(u"vh002") != std::u16string::npos;
        }));
    });
    // Each shown line is followed by two line breaks: 7 + 4 bytes for the whisper, 10 + 4 for the
    // notice and one final zero make 26.
    EXPECT_EQ(std::string("Ann: hi\r\n\r\n2 messages\r\n\r\n\0", 26),
              user.DecodeUtf16(user.File("ChatDumps/vh001.txt")));
}

TEST_F(ChatLogTest, AFailedDumpWriteIsLoggedAndNotReportedAsWritten) {
    ChatTesting::CUserData user;
    // A folder stands under the name of the dump file, so no file can be created there. One error
    // must be logged, and the chat must not claim that a dump was written.
    std::filesystem::create_directories(user.File("ChatDumps/vh001.txt"));
    const size_t errors = log.Count(LOG_ERROR);
    env.Run([] { ChatDumpWrite(0, u"text"); });
    EXPECT_EQ(errors + 1, log.Count(LOG_ERROR));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ChatLogTest, WhispersWaitForTheInterfaceAndSoundForANewSender) {
    Notify(GC_EVT_FRIEND_MESSAGE, Whisper(u"Ann", u"hello"));
    Notify(GC_EVT_FRIEND_MESSAGE, Whisper(u"Ann", u"again"));
    EXPECT_TRUE(Lines().empty());
    // Nothing has been shown yet, but both whispers are kept, and resuming delivers them in the
    // order they came.
    env.Run([] { EXPECT_EQ(2u, ChatLogGetHeldWhisperCount()); });
    env.Run([] { ChatLogResumeWhispers(); });
    EXPECT_EQ(std::vector<Line>({{14, "1645('Ann', 'hello')"}, {14, "1645('Ann', 'again')"}}), Lines());
    char16_t sound[3];
    MakeArchiveFilePath(CHAT_WHISPER_SOUND_FILE_ID, sound);
    // Two whispers from the same sender give one sound.
    EXPECT_EQ(std::vector<std::u16string>({std::u16string(sound) + u"/4"}), s_sounds);
    env.Run([] { EXPECT_EQ(u"Ann", std::u16string(ChatEditGetLastWhisperName())); });
}

TEST_F(ChatLogTest, TheSoundComesBackAfterThreeQuietMinutesAcrossTheTickWrap) {
    // Resumed first, so the whispers below are delivered as they arrive and not held.
    env.Run([] { ChatLogResumeWhispers(); });
    struct Case {
        uint32_t start;
        uint32_t gap;
        size_t sounds;
    };
    // The limit is 180000 ms. A whisper after 179000 stays silent, one after 180000 sounds again.
    // The last two cases start 1001 ms before the tick count wraps, so the second whisper has a
    // smaller tick than the first (178999 after 180000 ms), and the elapsed time must still come
    // out right.
    const Case cases[] = {
        {1000, 179000, 1}, {1000, 180000, 2}, {0xFFFFFFFF - 1000, 179000, 1}, {0xFFFFFFFF - 1000, 180000, 2}};
    uint32_t n = 0;
    for (const Case& c : cases) {
        s_sounds.clear();
        // Each case uses a new sender, SenderA to SenderD, so the first whisper always sounds
        // whatever the case before it did.
        const std::u16string name = u"Sender" + std::u16string(1, char16_t(u'A' + n++));
        SetMs(c.start);
        Notify(GC_EVT_FRIEND_MESSAGE, Whisper(name, u"one"));
        SetMs(c.start + c.gap);
        Notify(GC_EVT_FRIEND_MESSAGE, Whisper(name, u"two"));
        EXPECT_EQ(c.sounds, s_sounds.size()) << "start " << c.start << " gap " << c.gap;
    }
}

TEST_F(ChatLogTest, FilteredAndUnacceptedWhispersLeaveNoTrace) {
    ChatTesting::CUserData user;
    user.WriteUtf16("ChatFilter.ini", "[ChatFilter]\nbad=Suppress\nrude=Censor\n");
    env.Run([] { ChatLogResumeWhispers(); });
    Notify(GC_EVT_FRIEND_MESSAGE, Whisper(u"Ann", u"a bad thing"));
    // Badger contains bad, so the name alone suppresses a harmless text. Rudeboy contains rude,
    // which is only censored, and the name stays as it is while the text gets dashes and loses its
    // U+0003.
    Notify(GC_EVT_FRIEND_MESSAGE, Whisper(u"Badger", u"hi"));
    Notify(GC_EVT_FRIEND_MESSAGE, Whisper(u"Rudeboy", u"a rude \u0003thing"));
    EXPECT_EQ(std::vector<Line>({{14, "1645('Rudeboy', 'a ---- thing')"}}), Lines())
        << "the name is filtered only to be suppressed";

    // With the filter flag on, Cara gets through as a friend added with 3. Dax, added with 4, does
    // not; Eve has 4 as well but is the current trade partner. Stranger is neither.
    PrefSetFlag(CHAT_PREF_FLAG_WHISPER_FILTER, true);
    env.Run([] {
        FriendAdd(u"Own", u"Cara", 3);
        FriendAdd(u"Own", u"Dax", 4);
        FriendAdd(u"Own", u"Eve", 4);
        TradeCliSetPartnerName(u"Eve");
    });
    s_sounds.clear();
    for (const char16_t* sender : {u"Stranger", u"Cara", u"Dax", u"Eve"})
        Notify(GC_EVT_FRIEND_MESSAGE, Whisper(sender, u"hi"));
    EXPECT_EQ(std::vector<Line>({{14, "1645('Cara', 'hi')"}, {14, "1645('Eve', 'hi')"}}), Lines());
    // One sound for each of the two whispers shown: the refused ones stay silent too.
    EXPECT_EQ(2u, s_sounds.size());
}

TEST_F(ChatLogTest, RequestResultsAndNoticesBecomeLines) {
    // The record is a code, a number and two fields of 512 characters each, padded with zeros.
    auto result = [](uint32_t code, uint32_t number) {
        return Data().Dword(code).Dword(number).Wide(u"Ann", 512).Wide(u"note", 512);
    };
    // Code 118 gives a line of its own before the general result, and makes Ann the last whisper
    // partner.
    Notify(GC_EVT_SERVER_MESSAGE, result(118, 4));
    EXPECT_EQ(std::vector<Line>({{10, "1917('Ann')"}, {10, "1646(#4, 'Ann', 'note')"}}), Lines());
    env.Run([] { EXPECT_EQ(u"Ann", std::u16string(ChatEditGetLastWhisperName())); });
    Notify(GC_EVT_SERVER_MESSAGE, result(231, 0));
    // The sink is searched before Lines is called, because Lines clears the notices along with the
    // chat lines.
    env.Run([&] {
        bool notice = false;
        for (const Testing::FrameMsgHeard& heard : sink->Heard())
            notice |= heard.id == UI_MSG_CHAR_NOTICE && heard.words == std::vector<uint32_t>({0, 0, 1});
        EXPECT_TRUE(notice);
    });
    EXPECT_EQ(std::vector<Line>({{10, "83574(#0, 'Ann', 'note')"}}), Lines());
    Notify(GC_EVT_SERVER_MESSAGE, result(123, 0));
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(env.WaitPosted(GC_EVT_LOGIN)) << "the portal session is resumed";
    // Of these two notifications only one leads to a line, the single 1925.
    Notify(47, Data().Dword(0));
    Notify(47, Data().Dword(1));
    Notify(49, Data().Dword(0).Wide(u"", 20).Wide(u"done", 5));
    Notify(49, Data().Dword(91).Wide(u"", 20).Wide(u"late", 5));
    // 29 and 30 lie on either side of a limit: both give 1892 with their number, but only 30 is
    // followed by 1926.
    Notify(GC_EVT_MESSAGE_LIST, Data().Dword(29));
    Notify(GC_EVT_MESSAGE_LIST, Data().Dword(30));
    uint8_t key[16] = {9};
    // The 16 key bytes are passed as eight UTF-16 units because Wide is the builder's way to write
    // a block of bytes.
    Notify(GC_EVT_MESSAGE_ADDED, Data().Wide(std::u16string(reinterpret_cast<const char16_t*>(key), 8), 8));
    EXPECT_EQ(std::vector<Line>({{13, "1925"},
                                 {10, "1890('done')"},
                                 {10, "502('late')"},
                                 {10, "1892(#29)"},
                                 {10, "1892(#30)"},
                                 {10, "1926"}}),
              Lines())
        << "an unknown message key posts nothing";
}

TEST_F(ChatLogTest, ShortOrUnterminatedNotificationsAreDroppedWithOneLine) {
    // Without this a whisper that was wrongly accepted would be held, and the check for no lines
    // at the end would miss it.
    env.Run([] { ChatLogResumeWhispers(); });
    // Whispers fail with no text, with a name that fills all 20 characters without a zero, and
    // with an unterminated text. Results fail when the second field is missing or the first has no
    // zero. The others lack their number, their terminator, or half of the four bytes they need.
    const std::vector<std::pair<uint32_t, Data>> cases = {
        {GC_EVT_FRIEND_MESSAGE, Data().Dword(0).Wide(u"Ann", 20)},
        {GC_EVT_FRIEND_MESSAGE, Data().Dword(0).Wide(u"ABCDEFGHIJKLMNOPQRST", 20).Wide(u"x", 2)},
        {GC_EVT_FRIEND_MESSAGE, Data().Dword(0).Wide(u"Ann", 20).Wide(u"xyz", 3)},
        {GC_EVT_SERVER_MESSAGE, Data().Dword(2).Dword(0).Wide(u"Ann", 512)},
        {GC_EVT_SERVER_MESSAGE, Data().Dword(2).Dword(0).Wide(std::u16string(512, u'n'), 512).Wide(u"", 512)},
        {47, Data()},
        {49, Data().Dword(0).Wide(u"", 20).Wide(u"open", 4)},
        {GC_EVT_MESSAGE_LIST, Data().Wide(u"", 1)},
    };
    for (const auto& [code, data] : cases) {
        // The count is taken anew for each case, so each bad record has to add exactly one error
        // of its own.
        const size_t errors = log.Count(LOG_ERROR);
        Notify(code, data);
        EXPECT_EQ(errors + 1, log.Count(LOG_ERROR)) << "notification " << code;
    }
    EXPECT_TRUE(Lines().empty());
}

}  // namespace chatlogtest

}  // namespace ChatLogTestLocal
