// A login server on 127.0.0.1 reaches the chat log through the game client's notifications: a
// whisper (reply 12) is held until the interface is ready, then shown with its sound; a request
// result (13), a new message (18) and the end of the message list (19) become notices. A line of
// the ring goes back to the login server as message 17, cut to its 255-character field.
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Net/Cli/Tests/GcLoginSession.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chatlinktest {

// The sound callback is a plain function with no object to write to, so the paths are collected
// here and cleared in each SetUp.
std::vector<std::u16string> s_sounds;

void RecordSound(const char16_t* path, uint32_t) {
    s_sounds.push_back(path);
}

// Values sent by the login session travel over the link, are posted as events in m_env and come
// out as chat lines in m_sink. Chat functions are called inside m_env.Run, and the tests wait for
// the posted event before they look at the lines.
class ChatLinkTest : public PrefTesting::PrefFixture {
protected:
    void SetUp() override {
        PrefFixture::SetUp();
        s_sounds.clear();
        ASSERT_TRUE(m_files.Archive());
        ASSERT_TRUE(m_link.Open());
        m_env.Run([&] {
            FriendTableInit();
            ChatFilterReset();
            // The sound callback and the sink are in place before ChatStartup, so nothing is
            // reported unheard.
            ChatSetSoundProc(RecordSound);
            CommCliResetHistory();
            m_sink = std::make_unique<Testing::CFrameMsgSink>();
            m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* message = static_cast<const CommUiMessage*>(data);
                const std::string tree = Testing::CodedTree(message->codedText);
                heard->words = {message->commType};
                heard->text = std::u16string(tree.begin(), tree.end());
            });
            ChatStartup();
        });
    }
    // Chat is shut down inside the context while the link is still open; the sink, the sound
    // callback and the tables follow, and the link is closed last.
    void TearDown() override {
        m_env.Run([&] {
            ChatShutdown();
            m_sink.reset();
            ChatSetSoundProc(nullptr);
            CommCliResetHistory();
            FriendTableDestroy();
        });
        m_link.Close();
        PrefFixture::TearDown();
    }
    // Gives each line as type:tree and empties the sink, so a second call returns only what came
    // later.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                lines.push_back(std::to_string(heard.words[0]) + ":" +
                                std::string(heard.text.begin(), heard.text.end()));
            m_sink->Clear();
        });
        return lines;
    }

    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_files;
    // The session is built from m_env, so m_env has to be declared before it: members are built in
    // this order and destroyed in reverse.
    GcTesting::LoginSession m_link{m_env};
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
};

TEST_F(ChatLinkTest, AWhisperIsHeldThenShownWithItsSound) {
    const uintptr_t whisper[] = {12, 0, uintptr_t(u"Ann"), uintptr_t(u"are you there?")};
    m_link.Session().SendValues(whisper, 4);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_FRIEND_MESSAGE));
    // The event has been handled, yet no line appears: the whisper is counted as held until
    // ChatLogResumeWhispers delivers it as a line of type 14.
    EXPECT_TRUE(Lines().empty());
    m_env.Run([] { EXPECT_EQ(1u, ChatLogGetHeldWhisperCount()); });
    m_env.Run([] { ChatLogResumeWhispers(); });
    EXPECT_EQ(std::vector<std::string>({"14:1645('Ann', 'are you there?')"}), Lines());
    EXPECT_EQ(1u, s_sounds.size());
}

TEST_F(ChatLinkTest, RequestResultsAndMessagesBecomeNotices) {
    const uintptr_t result[] = {13, 2, 5, uintptr_t(u"Bob"), uintptr_t(u"text")};
    m_link.Session().SendValues(result, 5);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_SERVER_MESSAGE));
    uint8_t key[16] = {7, 1};
    const uintptr_t added[] = {
        18, 1, 0x10002, uintptr_t(key), uintptr_t(u"Cara"), uintptr_t(u"Dan"), uintptr_t(u"a note")};
    m_link.Session().SendValues(added, 7);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_MESSAGE_ADDED));
    // The end message carries no count. The 1 in 1892(#1) matches the single message added before
    // it.
    const uintptr_t end[] = {19, 0};
    m_link.Session().SendValues(end, 2);
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_MESSAGE_LIST));
    EXPECT_EQ(std::vector<std::string>({"10:1646(#5, 'Bob', 'text')", "10:1891('Cara')", "10:1892(#1)"}),
              Lines());
}

TEST_F(ChatLinkTest, ARingLineGoesToTheLoginServerCutToItsField) {
    // 300 characters are longer than the 255-character field, so the cut is visible at the other
    // end.
    const std::u16string longLine(300, u'q');
    m_env.Run([&] {
        CommCliSendCommand(longLine.c_str(), 0);  // no game link: kept, not sent
        CommCliResendCommand(0);
        CommCliResendCommand(1);  // empty
    });
    Testing::MsgPeerMessage report;
    ASSERT_TRUE(m_env.PumpUntil([&] {
        // The client's queue is flushed on each round before looking, so the report does not sit
        // there unsent.
        m_env.Run([] { MsgQueueFlush(GcGetMsgQueue()); });
        return m_link.Session().WaitMessage(17, &report, 0);
    }));
    // The text starts 4 bytes into the record. It is read up to its zero, so this also shows that
    // a terminator follows the 255 characters.
    EXPECT_EQ(std::u16string(255, u'q'),
              std::u16string(reinterpret_cast<const char16_t*>(report.record.data() + 4)));
    // The loop above has already taken the report of slot 0, so another message 17 could only come
    // from the empty slot 1.
    EXPECT_FALSE(m_link.Session().WaitMessage(17, nullptr, 0)) << "an empty slot sends nothing";
}

}  // namespace chatlinktest
