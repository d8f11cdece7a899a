// Dialogue bubbles in a real frame queue, with their lines decoded by the text system from string
// files and time taken from a fake clock and the frame timers: how long a bubble shows, how a line
// waiting behind it hurries it, and the chat copy each one makes when it shows.
#include "Game/Ui/Game/Npc/GmAgentDialogue.h"

#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmdialoguetest {

constexpr AgentId SPEAKER = 40;

struct ChatCopy {
    uint32_t channel;
    uint32_t agent;
    uint32_t one;
    bool hasText;
    bool hasName;
};

class AgentDialogueTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        std::vector<std::u16string> strings(16);
        strings[8] = u"%str1%";
        TextTesting::InstallEnglish(&archive, strings, 64, &paths);
        root = FrameCreate(0, 0, 77, nullptr, nullptr, nullptr);
        FrameSetRect(root, {0, 0}, {1000, 800});
        const UiFrameQueueCreate create{0, 1};
        queue =
            FrameCreate(root, 0, 105, UiFrameQueueProc, const_cast<UiFrameQueueCreate*>(&create), nullptr);
        FrameSetRect(queue, {0, 0}, {300, 100});
        sink.Listen(UI_MSG_COMM_AGENT, [this](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* chat = static_cast<const CharServerText*>(data);
            chats.push_back(
                {chat->value, chat->agentOrPlayer, chat->zero, chat->text != nullptr, chat->name != nullptr});
            heard->id = UI_MSG_COMM_AGENT;
        });
    }
    void TearDown() override {
        if (FrameIsValid(root))
            FrameDestroy(root);
        FrameReleaseDeadIds();
        FrameTextDecodesReset();
        TextTesting::s_archive = nullptr;
        CharWorld::TearDown();
    }
    // Queues a spoken line of that many characters (0 ms: the reading time decides).
    HFrame Say(uint32_t characters, uint32_t ms = 0) {
        const std::u16string text(characters, u'a');
        TArray<char16_t> line, name;
        TextEncodeToBuffer(&line, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
        TextEncodeToBuffer(&name, 8, TEXT_PARAM_LITERAL1, u"Npc", TEXT_PARAM_END);
        const CharAgentNotice notice{SPEAKER, name.Ptr(), line.Ptr(), ms, 0};
        UiPlacementItemCreate item{0, ++code, GmAgentDialogueBuilder, const_cast<CharAgentNotice*>(&notice)};
        HFrame bubble = 0;
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, &bubble);
        return bubble;
    }
    HFrame Hold() {
        UiPlacementItemCreate item{0, ++code, HoldProc, nullptr};
        HFrame holder = 0;
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, &holder);
        return holder;
    }
    static uint32_t HoldProc(const FrameMsgHdr& hdr, void* data, void* out) {
        return FrameDefProc(hdr, data, out);
    }
    void Decode() {
        TextTesting::TickUntil([] { return false; }, 6);
        FrameLayoutRun();
    }
    static GmAgentDialogueState State(HFrame bubble) {
        GmAgentDialogueState state{-1, false};
        EXPECT_TRUE(GmAgentDialogueGetState(bubble, &state));
        return state;
    }
    // The clock of the property context when it runs one, else the process's.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        TimeContextAdvance(ms);
    }
    static bool Shown(HFrame bubble) { return FrameIsValid(bubble) && State(bubble).shown; }

    Testing::FakeClock clock;
    Testing::TempArchive archive;
    std::vector<std::u16string> paths;
    std::vector<ChatCopy> chats;
    HFrame root = 0;
    HFrame queue = 0;
    uint32_t code = 0;
};

TEST_F(AgentDialogueTest, ReadingTimeAndTheLinesWaitingBehind) {
    struct ReadCase {
        uint32_t characters;
        bool othersWait;
        float seconds;
    };
    // 60 characters read in 5.5 s: 6.5 s alone, cut to 4 when a line waits; 40 read in 4 s,
    // which is not above 4: 5 s either way.
    const ReadCase cases[] = {{60, false, 6.5f}, {60, true, 4.0f}, {40, false, 5.0f}, {40, true, 5.0f}};
    for (const ReadCase& c : cases) {
        chats.clear();
        // The lines wait behind another frame of the queue until it is done.
        const HFrame holder = Hold();
        const HFrame first = Say(c.characters);
        const HFrame second = c.othersWait ? Say(10) : 0;
        Decode();
        EXPECT_FALSE(Shown(first));
        EXPECT_TRUE(chats.empty());
        FrameNotify(holder, UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
        ASSERT_TRUE(Shown(first));
        EXPECT_FLOAT_EQ(c.seconds, State(first).duration) << c.characters << " " << c.othersWait;
        ASSERT_EQ(1u, chats.size());
        EXPECT_EQ(11u, chats[0].channel);
        EXPECT_EQ(SPEAKER, chats[0].agent);
        EXPECT_EQ(1u, chats[0].one);
        EXPECT_TRUE(chats[0].hasText && chats[0].hasName);
        // Its time runs out on the frame timers; then the next line shows.
        FrameTimersRun(c.seconds - 0.1f);
        if (second) {
            EXPECT_FALSE(Shown(second));
        }
        FrameTimersRun(0.2f);
        if (second) {
            EXPECT_TRUE(Shown(second));
            EXPECT_EQ(2u, chats.size());
        }
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_DESTROY_ALL, nullptr, nullptr);
        FrameReleaseDeadIds();
    }
}

TEST_F(AgentDialogueTest, HurriedByALineThatComesLater) {
    struct HurryCase {
        uint32_t ms;       // the line's own duration
        uint32_t elapsed;  // when the next line comes
        float seconds;     // the first bubble's time after that
        bool closed;
    };
    const HurryCase cases[] = {
        {5000, 2500, 1.5f, false},  // shown 6 s: 4 - 2.5 left
        {5000, 4000, 6.0f, true},   // 4 s or more elapsed: closes at once
        {5000, 7000, 6.0f, true},
        {2000, 1000, 3.0f, false},  // 3 s, not above 4: keeps its timer
    };
    for (const HurryCase& c : cases) {
        const HFrame first = Say(0, c.ms);
        ASSERT_TRUE(Shown(first)) << "a line with its own duration shows at once";
        Advance(c.elapsed);
        const HFrame second = Say(5);
        Decode();
        EXPECT_FLOAT_EQ(c.seconds, State(first).duration) << c.ms << " " << c.elapsed;
        EXPECT_EQ(c.closed, Shown(second)) << c.ms << " " << c.elapsed;
        if (!c.closed) {
            FrameTimersRun(c.seconds + 0.05f);
            EXPECT_TRUE(Shown(second));
        }
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_DESTROY_ALL, nullptr, nullptr);
        FrameReleaseDeadIds();
    }
}

TEST_F(AgentDialogueTest, NoPortraitWithoutAModelAndADoubleClickEndsIt) {
    const HFrame bubble = Say(0, 3000);
    ASSERT_TRUE(Shown(bubble));
    EXPECT_FALSE(FrameGetChild(bubble, GM_DIALOGUE_CHILD_PORTRAIT));
    FrameMouseMsg mouse{};
    mouse.primary = 1;
    FrameSendInternal(Frame::FromId(bubble), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_TRUE(FrameIsValid(bubble)) << "a single click leaves it";
    mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
    FrameSendInternal(Frame::FromId(bubble), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_FALSE(FrameIsValid(bubble));
}

}  // namespace gmdialoguetest
