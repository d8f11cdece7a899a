// The quest log and the task tracker against a game server on 127.0.0.1 over real sockets: the
// server's quests reach both through the real character client, the player's choices reach the
// server, and its answers move them.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/Quest/QuestInt.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QuestLinkTestLocal {

namespace questlinktest {

constexpr uint32_t PLAYER = 9;
constexpr AgentId ME = 10;
constexpr uint32_t NONE = 0xFFFFFFFF;

using Words = std::vector<uint32_t>;

std::u16string Lit(const std::u16string& text) {
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    return std::u16string(coded.Ptr());
}

// Joins a served game to real log and tracker frames. Frame work runs inside m_env.Run, messages
// go out through Send, and a test calls Sync before it looks at what they changed.
class QuestLinkTest : public GcTesting::CGameLinkTest {
protected:
    QuestLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
        });
    }
    // The frames go first, while the character client they read from still stands. A test may have
    // created neither, or one of them, hence the checks.
    void CleanUp() override {
        for (HFrame frame : {log, panel})
            if (frame && FrameIsValid(frame))
                FrameDestroy(frame);
        AgentClear(1);
        CharCliContextReset();
    }
    // The quest commands the server got since the last call.
    std::vector<Words> Requests() {
        EXPECT_TRUE(Sync());
        // Keeps commands 17 to 20 and leaves out whatever else the client sent.
        return GcTesting::TakeRequests(
            m_session, [](uint32_t id) { return id >= 17 && id <= 20; }, 20);
    }
    // Brings the player into an outpost with an agent of its own. The assertion inside leaves only
    // this helper, so a test wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Character() {
        Send({409, PLAYER, 100, MISSION_MAP_OUTPOST, 3, 2, 0});
        Send({31, 1000});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        std::vector<uintptr_t> add;
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, ME, 1});
        ASSERT_TRUE(Sync());
    }
    QuestTag Selected() {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMsg(QuestLogGetList(log), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    // The caller knows the entry's code but not its group, so the groups are tried in turn; 0
    // means that none has it. Call it inside m_env.Run.
    HFrame Entry(uint32_t code) {
        const HFrame groups = QuestListGetGroups(QuestLogGetList(log));
        for (HFrame group = FrameGetRelative(groups, 1, 0); group;
             group = FrameGetRelative(groups, 5, group)) {
            if (const HFrame entry = CtlFrameListGetItemFrameId(QuestGroupGetEntries(group), code))
                return entry;
        }
        return 0;
    }
    // Pressing the button is enough to select; no release is sent. A missing entry ends the
    // lambda, not the calling test.
    void Click(uint32_t code) {
        m_env.Run([&] {
            const HFrame entry = Entry(code);
            ASSERT_TRUE(entry);
            FrameMouseMsg mouse{};
            mouse.buttonState = 1;
            FrameSendInternal(Frame::FromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        });
    }
    QuestTrackerState Tracker() {
        QuestTrackerState state{};
        m_env.Run([&] { EXPECT_TRUE(QuestTaskTrackerGetState(panel, &state)); });
        return state;
    }

    // The texts are members because messages carry their addresses, which must stay good while a
    // message is sent.
    std::u16string category = Lit(u"C"), first = Lit(u"Aa"), second = Lit(u"Bb"), none = u"";
    std::u16string why = Lit(u"Why"), steps = Lit(u"{s}Go{s}Up");
    std::u16string go = Lit(u"Go"), up = Lit(u"Up");
    HFrame log = 0;
    HFrame panel = 0;
};

// One story, where each stage starts from the last: the player picks quest 1, the server activates
// quest 2, the player abandons it, and objectives then arrive. The order of the stages matters,
// since the picks depend on what is still active or listed.
TEST_F(QuestLinkTest, QuestLogFollowsServer) {
    ASSERT_NO_FATAL_FAILURE(Character());
    // Two quests with their steps, none active, no objectives.
    for (uint32_t id : {1u, 2u}) {
        Send({80, id, 0, uintptr_t(category.c_str()), uintptr_t((id == 1 ? first : second).c_str()),
              uintptr_t(none.c_str()), 0});
        Send({76, id, uintptr_t(why.c_str()), uintptr_t(steps.c_str())});
    }
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        log = FrameCreate(0, 0, 40, QuestLogProc, nullptr, nullptr);
        FrameSetRect(log, {0, 0}, {400, 500});
        panel = FrameCreate(0, 0x300, 41, QuestTaskTrackerPanelProc, reinterpret_cast<void*>(uintptr_t(1)),
                            nullptr);
        FrameSetRect(panel, {500, 0}, {275, 32});
        EXPECT_EQ(uint32_t(QUEST_TYPE_NONE), Selected().type);
    });
    // Quests alone give the tracker nothing to show: it needs an active one or an objective.
    EXPECT_EQ(NONE, Tracker().quest);
    // Picking a quest without a marker sends 20 with the no-marker byte.
    Click(QUEST_ITEM_CODE_CHALLENGE_FIRST + 1);
    EXPECT_EQ((std::vector<Words>{{20, 1, 1}}), Requests());
    // The server makes the other one active: the log selects it and sends nothing back.
    Send({83, 2, 0x3F800000, 0x40000000, 0, 100});
    EXPECT_TRUE(Requests().empty());
    m_env.Run([&] { EXPECT_EQ(2u, Selected().id); });
    EXPECT_EQ(2u, Tracker().quest);
    // Abandoned after the question: 17; the server's 82 takes the entry and the tracker follows.
    m_env.Run([&] {
        FrameNotify(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        const HFrame confirm = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
        ASSERT_TRUE(confirm);
        // Notification 11 is the yes. The expected 17 names quest 2, which the server's message
        // had selected, not quest 1, which the player clicked.
        FrameNotify(confirm, 11, nullptr, nullptr);
    });
    EXPECT_EQ((std::vector<Words>{{17, 2}}), Requests());
    Send({82, 2});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_FALSE(Entry(QUEST_ITEM_CODE_CHALLENGE_FIRST + 2));
        EXPECT_TRUE(Entry(QUEST_ITEM_CODE_CHALLENGE_FIRST + 1));
    });
    EXPECT_EQ(NONE, Tracker().quest);
    // Objectives take the tracker over; a completed one greys in the log and leaves the tracker.
    Send({187, 1, 1, uintptr_t(go.c_str())});
    Send({187, 2, 1, uintptr_t(up.c_str())});
    ASSERT_TRUE(Sync());
    EXPECT_EQ(1u, Tracker().objective);
    // Code 0 is the objectives' entry. No quest is active any more, so choosing it has nothing to
    // tell the server.
    Click(0);
    EXPECT_TRUE(Requests().empty());
    Send({188, 1});
    ASSERT_TRUE(Sync());
    // Message 188 completed objective 1, so the pick moves on to 2. The page must still hold a
    // line for both.
    EXPECT_EQ(2u, Tracker().objective);
    EXPECT_EQ(NONE, Tracker().quest);
    m_env.Run([&] {
        const HFrame page = QuestLogGetPage(log);
        ASSERT_TRUE(page);
        const HFrame lines = CtlViewGetPage(FrameGetChild(page, 0));
        EXPECT_TRUE(CtlFrameListGetItemFrameId(lines, 1));
        EXPECT_TRUE(CtlFrameListGetItemFrameId(lines, 2));
    });
}

}  // namespace questlinktest

}  // namespace QuestLinkTestLocal
