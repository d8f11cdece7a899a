// The milestone "chat": the game view in the local server's outpost over real sockets on 127.0.0.1,
// with the login link beside the game link and the player's keys typed through SDL on a virtual X
// display. Return opens the chat, "hello" goes to the server with its designator and comes back
// into the log; a whisper answered by its name on the login link waits while whispers are held and
// shows with its sound once they are delivered; the whisperer's name clicked in the log addresses
// the next line. Talked to, the storyteller plays a cut scene: the bars close in, the skip button's
// vote reaches the server, the count shows and the server's stop ends the scene.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"
#include "Testing/MarkupRuns.h"
#include "Testing/SdlInput.h"
#include "Testing/XvfbVideo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gmchatroundtriptest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::FRAME_MS;
using GmOutpostTesting::HERO;
using GmOutpostTesting::WAIT_MS;

constexpr AgentId STORYTELLER = 33;
constexpr uint32_t TEXT_VOTES = 756;
constexpr uint32_t CHAT_MSG = 100;

std::vector<std::u16string>* s_sounds;

class ChatRoundTripTest : public COutpostLinkTest {
protected:
    ChatRoundTripTest() : m_video(m_xvfb, false) {}
    void SetUp() override {
        ASSERT_TRUE(m_xvfb.Running()) << "Xvfb could not be started: " << m_xvfb.Error();
        ASSERT_TRUE(m_video.Started()) << m_video.Error();
        // The interface reads its texts from the server's English string files, which the
        // fixture's archive holds.
        COutpostLinkTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Testing::OpenSdlDeviceWindow("chat", 0, 0, &m_system, &m_id, &m_window), "");
        SDL_ShowWindow(m_system);
        // The login link to the same server: the whisper's answer comes on it.
        const std::string text = "127.0.0.1:" + std::to_string(m_peer.Port());
        const std::u16string server(text.begin(), text.end());
        s_sounds = &m_sounds;
        m_env.Run([&] {
            // Keys as the interface's start binds them.
            FrameInputStart();
            FrameSetKeyRemapTable(FRAME_KEYS, ConstKeyGetDefaultBindings());
            ChatSetSoundProc([](const char16_t* path, uint32_t) { s_sounds->push_back(path); });
            GcAuthCmdRegister();
            GcConnSetLoginServer(server.c_str());
            GcConnConnectLogin(0, GcAuthCmdGetCachedAddress());
        });
        ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO, nullptr, WAIT_MS));
    }
    void CleanUp() override {
        FrameInputStop();
        ChatSetSoundProc(nullptr);
        GcAuthCmdUnregister();
        GcConnSetLoginServer(u"");
        CinematicCliReset();
        COutpostLinkTest::CleanUp();
    }
    void TearDown() override {
        COutpostLinkTest::TearDown();
        if (m_window)
            OsMsgUnbindWindow(m_window);
        if (m_system)
            SDL_DestroyWindow(m_system);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        s_sounds = nullptr;
    }

    bool ChatReceivesNotices() const override { return true; }

    // Frames go on until cond holds: each is updated, checked, then rendered (the view's render
    // decodes texts and moves the cinematic on).
    bool Frames(const std::function<bool()>& cond) {
        return Run(0, [&] {
            const bool done = cond();
            FrameRenderMsg render = {FRAME_MS / 1000.0f, FRAME_MS / 1000.0f, 0};
            FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER, &render, nullptr);
            return done;
        });
    }
    // A key pressed and released through SDL's event queue.
    void Press(SDL_Scancode key) {
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, key));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, key));
    }
    void Type(const char* text) { ASSERT_TRUE(Testing::PushSdlTyped(m_id, text)); }

    HFrame Chat() const { return FrameGetChild(m_view, GM_VIEW_CHILD_CHAT); }
    HFrame Cinematic() const { return FrameGetChild(m_view, GM_VIEW_CHILD_CINEMATIC); }
    std::u16string Line(uint32_t code) const {
        char16_t text[200] = {};
        CtlEditGetText(FrameGetChild(Chat(), code), text, 200);
        return text;
    }
    // The log's lines as they read.
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> lines;
        TArray<HFrame> items;
        GmChatLogGetItems(FrameGetChild(Chat(), GMCHAT_CHILD_LOG), &items);
        for (HFrame item : items) {
            TArray<char16_t> text;
            CtlTextMlGetDecodedText(GmChatLogLineText(item), &text);
            lines.push_back(Testing::MarkupShownText(text.Count() ? text.Ptr() : u""));
        }
        return lines;
    }
    // A line of the log begins so (the player's own lines may carry the sender's mark after it).
    bool Shows(const std::u16string& start) const {
        for (const std::u16string& shown : Shown())
            if (shown.compare(0, start.size(), start) == 0)
                return true;
        return false;
    }
    // The next chat line the server got: its value and text.
    std::pair<uint32_t, std::u16string> SentLine() {
        Testing::MsgPeerMessage message;
        const bool got = m_env.PumpUntil(
            [&] {
                MsgQueueFlush(m_queue);
                return m_session->WaitMessage(CHAT_MSG, &message, 0);
            },
            WAIT_MS);
        EXPECT_TRUE(got) << "no chat line reached the server";
        if (!got || message.record.size() < 8)
            return {~0u, u""};
        uint32_t value = 0;
        std::memcpy(&value, message.record.data() + 4, 4);
        std::u16string text;
        for (size_t at = 8; at + 2 <= message.record.size(); at += 2) {
            char16_t c;
            std::memcpy(&c, message.record.data() + at, 2);
            if (!c)
                break;
            text += c;
        }
        return {value, text};
    }

    Testing::XvfbDisplay m_xvfb;
    Testing::XvfbVideo m_video;
    SDL_Window* m_system = nullptr;
    uint32_t m_id = 0;
    HOsWnd m_window = nullptr;
    std::vector<std::u16string> m_sounds;
};

TEST_F(ChatRoundTripTest, ChatRoundTrip) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AgentIsValid(STORYTELLER); }));
    CreateView();
    // The view was made after Hero arrived: the camera takes the agent view's character as it
    // would have on its announcement.
    m_env.Run([] {
        FrameBroadcastMsg(UI_MSG_VIEW_AGENT_CHANGED, reinterpret_cast<void*>(uintptr_t(AvGetViewAgent())),
                          nullptr);
    });
    ASSERT_TRUE(Run(100));
    ASSERT_TRUE(Chat());

    // Return opens the chat's quick line with the focus in it; "hello" typed on the first tab
    // leaves with the all-channel designator.
    Press(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Frames([&] {
        return GmChatGetState(Chat()) != 0 && FrameGetFocus() == FrameGetChild(Chat(), GMCHAT_CHILD_MESSAGE);
    }));
    EXPECT_EQ(0u, GmChatGetTab(Chat()));
    Type("hello");
    ASSERT_TRUE(Frames([&] { return Line(GMCHAT_CHILD_MESSAGE) == u"hello"; }));
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ((std::pair<uint32_t, std::u16string>{0, u"!hello"}), SentLine());
    // The server's echo shows in the log as Hero's line, without the channel's mark.
    ASSERT_TRUE(Frames([&] { return Shows(u"Hero: hello"); })) << "the echo";
    // The game server asks for the newest line of the history back (262): it goes out as the
    // client's report on the login link beside (17).
    m_env.Run([] { EXPECT_EQ(u"!hello", std::u16string(CommCliGetHistoryLine(0))); });
    ASSERT_FALSE(Logged("login: received 17"));
    m_session->Send({COMM_MSG_RESEND_COMMAND, 0});
    EXPECT_TRUE(Until([&] { return Logged("login: received 17"); }))
        << "the line goes back on the login link";

    // Whispers wait while the interface holds them (as it does until the game view draws); a
    // whisper to Ally is answered by Ally on the login link.
    m_env.Run([] { ChatLogHoldWhispers(); });
    m_env.Run([&] {
        FrameSendMsg(Chat(), GMCHAT_MSG_OPEN_QUICK, nullptr, nullptr);
        FrameSendMsg(Chat(), GMCHAT_MSG_WHISPER, const_cast<char16_t*>(u"Ally"), nullptr);
    });
    ASSERT_TRUE(Frames(
        [&] { return GmChatGetTab(Chat()) == CHAT_TAB_WHISPER && Line(GMCHAT_CHILD_NAME) == u"Ally"; }));
    m_env.Run([&] { FrameSendMsg(Chat(), GMCHAT_MSG_FOCUS, nullptr, nullptr); });
    Type("are you there?");
    ASSERT_TRUE(Frames([&] { return Line(GMCHAT_CHILD_MESSAGE) == u"are you there?"; }));
    Press(SDL_SCANCODE_RETURN);
    const auto whisper = SentLine();
    EXPECT_EQ(u"\"Ally,are you there?", whisper.second);
    ASSERT_TRUE(Until([] { return ChatLogGetHeldWhisperCount() == 1; })) << "the answer is held";
    ASSERT_TRUE(Frames([] { return true; }));
    EXPECT_FALSE(Shows(u"Ally whispers: I'm by the merchant, come and trade with me."));
    EXPECT_TRUE(m_sounds.empty());
    // Delivered, it shows with the whisper's sound.
    m_env.Run([] { ChatLogResumeWhispers(); });
    ASSERT_TRUE(
        Frames([&] { return Shows(u"Ally whispers: I'm by the merchant, come and trade with me."); }));
    ASSERT_EQ(1u, m_sounds.size());
    char16_t soundPath[3];
    MakeArchiveFilePath(CHAT_WHISPER_SOUND_FILE_ID, soundPath);
    EXPECT_EQ(std::u16string(soundPath), m_sounds[0]);

    // Ally's name clicked in the log addresses the next line to him.
    m_env.Run([&] {
        ChatEditSetWhisperNameFragment(u"", 0);
        FrameSendMsg(Chat(), GMCHAT_MSG_CLOSE_INPUT, nullptr, nullptr);
        TArray<HFrame> items;
        GmChatLogGetItems(FrameGetChild(Chat(), GMCHAT_CHILD_LOG), &items);
        ASSERT_GT(items.Count(), 0u);
        FrameNotify(GmChatLogLineText(items[items.Count() - 1]), CTL_TEXTML_NOTIFY_ANCHOR,
                    reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    });
    ASSERT_TRUE(Frames(
        [&] { return GmChatGetTab(Chat()) == CHAT_TAB_WHISPER && Line(GMCHAT_CHILD_NAME) == u"Ally"; }));
    Type("again");
    ASSERT_TRUE(Frames([&] { return Line(GMCHAT_CHILD_MESSAGE) == u"again"; }));
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(u"\"Ally,again", SentLine().second);

    // The storyteller's cut scene: bars at the top and bottom and the skip button inside the lower.
    m_env.Run([] { CharCliTalkToAgent(STORYTELLER); });
    ASSERT_TRUE(Frames(
        [&] { return CinematicCliIsPlaying() && FrameGetChild(Cinematic(), GMCINE_CHILD_SKIP) != 0; }));
    HFrame skip = 0;
    m_env.Run([&] {
        const HFrame layer = Cinematic();
        skip = FrameGetChild(layer, GMCINE_CHILD_SKIP);
        EXPECT_TRUE(FrameGetChild(layer, GMCINE_CHILD_BAR_TOP));
        EXPECT_TRUE(FrameGetChild(layer, GMCINE_CHILD_BAR_BOTTOM));
        GmInsets insets{};
        GmCinematicEffectsGetBarInsets(&insets);
        EXPECT_GT(insets.bottom, 0.0f);
        EXPECT_TRUE(FrameIsEnabled(skip));
    });
    // The skip vote leaves once; the server counts it (one of one) and stops the scene.
    m_env.Run([&] {
        Click(skip);
        if (FrameIsValid(skip))
            Click(skip);
    });
    ASSERT_TRUE(Await(99));
    std::u16string votes;
    ASSERT_TRUE(Frames([&] {
        const HFrame shown = FrameGetChild(Cinematic(), GMCINE_CHILD_VOTES);
        if (!shown || !FrameIsShown(shown))
            return !CinematicCliIsPlaying();
        TArray<char16_t> coded;
        CtlTextGetCodedText(shown, &coded);
        votes = coded.Count() ? coded.Ptr() : u"";
        return true;
    }));
    TArray<char16_t> expected;
    TextEncodeToBuffer(&expected, TEXT_VOTES, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM2, 1, 0);
    EXPECT_EQ(std::u16string(expected.Ptr()), votes);
    ASSERT_TRUE(Frames([] { return !CinematicCliIsPlaying(); })) << "the server's stop ends it";
    ASSERT_TRUE(Frames([&] { return FrameGetChild(Cinematic(), GMCINE_CHILD_SKIP) == 0; }));
    m_env.Run([&] {
        EXPECT_FALSE(FrameGetChild(Cinematic(), GMCINE_CHILD_BAR_TOP));
        EXPECT_FALSE(FrameGetChild(Cinematic(), GMCINE_CHILD_BAR_BOTTOM));
    });
    ASSERT_TRUE(Sync());
    size_t skips = 0;
    Testing::MsgPeerMessage message;
    while (m_session->WaitMessage(99, &message, 0))
        ++skips;
    EXPECT_EQ(0u, skips) << "one vote";
}

}  // namespace gmchatroundtriptest
