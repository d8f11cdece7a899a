// Walk, target, talk: the game view in the local server's outpost over real sockets on 127.0.0.1.
// The server's default session puts Hero in the outpost with its people; the test holds the
// forward key for a second of the agents' clock (the server gets the walk, the character moves
// toward the guide), targets the guide as the world's pick names it and talks to it with the
// interact key. The guide answers with its line, which waits in the NPC bubble and is copied to
// the chat, and opens a dialogue window: its bottom button and options stand where the window
// lays them out, two quick clicks answer once, and the second dialogue's web page is answered only
// after the page was opened. The server's string files are read as the program reads them, so the
// coded texts decode: the line gets its reading time and the body's link its option.
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gmwalktargettalktest {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;
using GmOutpostTesting::HERO_X;
using GmOutpostTesting::HERO_Y;

constexpr AgentId GUIDE = 30;
constexpr float GUIDE_X = 750, GUIDE_Y = 650;
constexpr uint32_t KEY_INTERACT = 128;
constexpr uint32_t NPC_BUBBLE = 105;

class WalkTargetTalkTest : public COutpostLinkTest {
protected:
    // The camera behind Hero, looking along (x, y).
    static void LookAlong(float x, float y) {
        GmCamState* s = GmCamGetState();
        s->lookAt.current = Vec3{HERO_X, HERO_Y, 0};
        s->eye.current = Vec3{HERO_X - 400 * x, HERO_Y - 400 * y, -200};
        s->viewAngle.current = 1.0f;
    }
    HFrame Window() const { return DialogGetFrame(m_view, GM_DLG_NPC_INTERACT); }
    static HFrame Page(HFrame window) { return CtlViewGetPage(FrameGetChild(window, NPC_CHILD_VIEW)); }
    static std::vector<HFrame> Kids(HFrame parent, uint32_t code) {
        std::vector<HFrame> found;
        for (HFrame child = FrameGetRelative(parent, 1, 0); child; child = FrameGetRelative(parent, 5, child))
            if (FrameGetChildCode(child) == code)
                found.push_back(child);
        return found;
    }
    // The dialogue answers (59) the server got since the last call: their choices.
    std::vector<uint32_t> Answers() {
        std::vector<uint32_t> choices;
        for (const GcTesting::Words& words : GcTesting::TakeRequests(
                 m_session, [](uint32_t id) { return id == 59; }, 59))
            choices.push_back(words.size() > 1 ? words[1] : 0);
        return choices;
    }
};

TEST_F(WalkTargetTalkTest, WalkToTheGuideTargetItAndTalk) {
    // Hero arrives in the outpost, controlled, with the guide standing ahead.
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AgentIsValid(GUIDE); }));
    ASSERT_TRUE(Logged("game: expected 145 arrived"));
    // The server's session sends the rest of the outpost after the arrival and, once nothing of it
    // waits for a message any more, lets go of what the client sent until then; the walk's messages
    // are counted only once that has happened, or the server may take them with the rest.
    ASSERT_TRUE(Until([&] { return m_script.Finished() > 0; }));
    CreateView();
    m_env.Run([&] {
        const float d = std::hypot(GUIDE_X - HERO_X, GUIDE_Y - HERO_Y);
        LookAlong((GUIDE_X - HERO_X) / d, (GUIDE_Y - HERO_Y) / d);
    });
    ASSERT_TRUE(Run(100));
    // Each drain of the moves follows a round trip to the server, so that a move the client sent
    // before is in and counted where it belongs, not in the next drain.
    ASSERT_TRUE(Sync());
    GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);

    // Walk: the forward key held for a second of the agents' clock.
    Key(GMWALK_KEY_FORWARD, true);
    ASSERT_TRUE(Run(500));
    ASSERT_TRUE(Run(500));
    Key(GMWALK_KEY_FORWARD, false);
    ASSERT_TRUE(Run(100));
    ASSERT_TRUE(Sync());
    const std::vector<GcTesting::Words> moves = GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(61u, moves.front()[0]) << "the walk goes out first";
    EXPECT_EQ(71u, moves.back()[0]) << "the release reports where Hero stopped";
    AgentPosition at{};
    m_env.Run([&] { AgentGetPosition(&at, HERO); });
    const float walked = std::hypot(at.x - HERO_X, at.y - HERO_Y);
    EXPECT_GT(walked, 100.0f) << at.x << ", " << at.y;
    EXPECT_LT(std::hypot(at.x - GUIDE_X, at.y - GUIDE_Y), std::hypot(HERO_X - GUIDE_X, HERO_Y - GUIDE_Y))
        << "toward the guide";

    // Target: the guide as the world's pick names an agent (clicked, without interacting); the
    // interact key asks the server for the guide's interaction, which it answers as talk.
    m_env.Run([&] {
        UiMsgGameSelect select{FLAG_NO_INTERACT, GUIDE};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
    });
    AgentId target = 0;
    m_env.Run([&] { target = AvGetTarget(); });
    ASSERT_EQ(GUIDE, target);
    Key(KEY_INTERACT, true);
    Key(KEY_INTERACT, false);
    GcTesting::Words talk;
    ASSERT_TRUE(Await(57, &talk));
    EXPECT_EQ((GcTesting::Words{57, GUIDE, 0}), talk);

    // The guide's line waits in the NPC bubble; once it shows it is copied to the chat as the
    // guide's.
    ASSERT_TRUE(Until([&] { return FrameGetChild(m_view, NPC_BUBBLE) != 0 && Window() != 0; }));
    m_env.Run([&] {
        HFrame queued = 0;
        FrameSendMsg(FrameGetChild(m_view, NPC_BUBBLE), UI_FRAME_QUEUE_MSG_GET,
                     reinterpret_cast<void*>(uintptr_t(GUIDE)), &queued);
        EXPECT_TRUE(queued) << "the guide's line in the NPC bubble";
    });
    ASSERT_TRUE(Run(0, [&] {
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            if (h.id == UI_MSG_COMM_AGENT && h.words == std::vector<uint32_t>{11, GUIDE})
                return true;
        return false;
    })) << "the line's chat copy";
    // The line decodes to the guide's greeting, "Welcome to the outpost, traveller.": 34 characters
    // read in 3.55 s, and a bubble that shows alone keeps a second more.
    ASSERT_TRUE(Until([&] {
        const HFrame queue = FrameGetChild(m_view, NPC_BUBBLE);
        HFrame bubble = 0;
        if (queue)
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET, reinterpret_cast<void*>(uintptr_t(GUIDE)), &bubble);
        GmAgentDialogueState state{};
        return bubble && GmAgentDialogueGetState(bubble, &state) && state.shown;
    }));
    m_env.Run([&] {
        HFrame bubble = 0;
        FrameSendMsg(FrameGetChild(m_view, NPC_BUBBLE), UI_FRAME_QUEUE_MSG_GET,
                     reinterpret_cast<void*>(uintptr_t(GUIDE)), &bubble);
        GmAgentDialogueState state{};
        ASSERT_TRUE(GmAgentDialogueGetState(bubble, &state));
        EXPECT_FLOAT_EQ(34 * 0.075f + 1.0f + 1.0f, state.duration);
    });

    // The dialogue: the window for the guide with its two bottom buttons ("Carry on", then "Any
    // news?") and its two options in one centred column.
    ASSERT_TRUE(Until([&] { return Window() && Kids(Page(Window()), NPC_PAGE_CHILD_OPTION).size() == 2; }));
    HFrame carryOn = 0;
    m_env.Run([&] {
        const HFrame window = Window();
        EXPECT_TRUE(FrameHasClass(window, NpcInteractProc));
        const std::vector<HFrame> buttons = Kids(window, NPC_CHILD_BUTTON);
        ASSERT_EQ(2u, buttons.size()) << "the bottom-row options";
        for (HFrame button : buttons)
            if (FrameGetUserData(button) == 7)
                carryOn = button;
        ASSERT_TRUE(carryOn) << "\"Carry on\", choice 7";
        const HFrame page = Page(window);
        const std::vector<HFrame> options = Kids(page, NPC_PAGE_CHILD_OPTION);
        Vec2 pagePos{}, pageSize{};
        FrameGetGeometry(page, &pagePos, &pageSize, nullptr, nullptr);
        const float column = std::min(pageSize.x, NPC_COLUMN_MAX);
        for (HFrame option : options) {
            Vec2 p{}, s{};
            FrameGetGeometry(option, &p, &s, nullptr, nullptr);
            EXPECT_EQ(column, s.x);
            EXPECT_EQ((pageSize.x - column) / 2, p.x);
        }
        Vec2 windowPos{}, windowSize{};
        FrameGetGeometry(window, &windowPos, &windowSize, nullptr, nullptr);
        EXPECT_GE(windowSize.x, NPC_WINDOW_MIN);
    });

    // The body's link becomes an option of its own: choice 128, which closes the window.
    ASSERT_TRUE(Until([&] { return Window() && Kids(Page(Window()), NPC_PAGE_CHILD_LINK).size() == 1; }));
    m_env.Run([&] {
        const HFrame link = Kids(Page(Window()), NPC_PAGE_CHILD_LINK).at(0);
        EXPECT_EQ(128u, FrameGetUserData(link));
    });

    // Two quick clicks on the bottom button answer once; the answer leads to the second dialogue.
    Answers();
    m_env.Run([&] {
        Click(carryOn);
        if (FrameIsValid(carryOn))
            Click(carryOn);
    });
    ASSERT_TRUE(Until([&] { return Logged("game: received 59"); }));
    ASSERT_TRUE(Until([&] {
        const HFrame window = Window();
        return window && FrameGetChild(window, NPC_CHILD_BUTTON) == 0 &&
               Kids(Page(window), NPC_PAGE_CHILD_OPTION).size() == 1;
    }));
    EXPECT_EQ(std::vector<uint32_t>{7}, Answers());

    // The second dialogue's web page: opened first, answered once the page is open.
    m_env.Run([&] { m_sink->Clear(); });
    m_env.Run([&] { Click(Kids(Page(Window()), NPC_PAGE_CHILD_OPTION).at(0)); });
    EXPECT_EQ(1u, Heard(UI_MSG_OPEN_URL));
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Answers().empty()) << "no answer before the page opened";
    m_env.Run([] { FrameBroadcastMsg(UI_MSG_URL_OPENED, nullptr, nullptr); });
    ASSERT_TRUE(Sync());
    EXPECT_EQ(std::vector<uint32_t>{9}, Answers());
    // The server ends the dialogue with a window without a body.
    ASSERT_TRUE(Until([&] { return Window() == 0; }));
}

// The outpost's people do not fight: in an outpost the nearest-person key (188) targets the one
// nearest to Hero, the merchant, whom the target keys of allies (147, 149) pass over for Ally; the
// interact key then asks the server for the merchant's interaction and his window's services come.
TEST_F(WalkTargetTalkTest, TheNearestPersonKeyTargetsTheMerchantAndTheInteractKeyOpensHisWindow) {
    constexpr AgentId MERCHANT = 40, ALLY = 60;
    constexpr uint32_t KEY_NEAREST_ALLY = 147, KEY_NEAREST_PERSON = 188;
    ASSERT_TRUE(Until([] {
        return CharCliAgentGetControlled() == HERO && AgentIsValid(MERCHANT) && AgentIsValid(ALLY) &&
               AvManagerFindChar(MERCHANT) && AvManagerFindChar(ALLY);
    }));
    CreateView();
    ASSERT_TRUE(Run(100));
    AgentId target = 0;
    Key(KEY_NEAREST_ALLY, true);
    Key(KEY_NEAREST_ALLY, false);
    m_env.Run([&] { target = AvGetTarget(); });
    EXPECT_EQ(ALLY, target) << "the allies' key reaches the fellow player only";
    Key(KEY_NEAREST_PERSON, true);
    Key(KEY_NEAREST_PERSON, false);
    m_env.Run([&] { target = AvGetTarget(); });
    ASSERT_EQ(MERCHANT, target);
    m_env.Run([&] { m_sink->Listen(UI_MSG_VENDOR_WINDOW, 2); });
    Key(KEY_INTERACT, true);
    Key(KEY_INTERACT, false);
    GcTesting::Words interact;
    ASSERT_TRUE(Await(57, &interact));
    EXPECT_EQ((GcTesting::Words{57, MERCHANT, 0}), interact);
    ASSERT_TRUE(Until([&] {
        size_t services = 0;
        for (const Testing::FrameMsgHeard& h : m_sink->Heard())
            services += h.id == UI_MSG_VENDOR_WINDOW && h.words.size() == 2 && h.words[1] == MERCHANT;
        return services == 2;
    })) << "buying and selling";
}

// The henchmen waiting in the outpost are Hero's allies: the target key steps through them as
// through the fellow player, and the nearest-person key reaches one standing nearest.
TEST_F(WalkTargetTalkTest, TheTargetKeysReachTheHenchmen) {
    constexpr AgentId ALLY = 60, HENCHMAN = 80, SECOND_HENCHMAN = 81;
    constexpr uint32_t KEY_NEXT_TARGET = 300;
    ASSERT_TRUE(Until([] {
        return CharCliAgentGetControlled() == HERO && AvManagerFindChar(ALLY) && AvManagerFindChar(HENCHMAN) &&
               AvManagerFindChar(SECOND_HENCHMAN);
    }));
    CreateView();
    ASSERT_TRUE(Run(100));
    std::vector<AgentId> reached;
    for (int i = 0; i < 6; ++i) {
        Key(KEY_NEXT_TARGET, true);
        Key(KEY_NEXT_TARGET, false);
        m_env.Run([&] { reached.push_back(AvGetTarget()); });
    }
    for (const AgentId agent : {ALLY, HENCHMAN, SECOND_HENCHMAN})
        EXPECT_NE(reached.end(), std::find(reached.begin(), reached.end(), agent)) << agent;
}

}  // namespace gmwalktargettalktest
