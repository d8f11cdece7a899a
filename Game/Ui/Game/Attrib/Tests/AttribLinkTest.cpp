// The attributes window's parts and the posse roster against a game server on 127.0.0.1 over real
// sockets: the server's title, tier, attribute and hero messages reach the windows through the
// real clients, and a plus click reaches the server, whose answer moves the row.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Attrib/Attrib.h"
#include "Game/Ui/Game/Attrib/AttribStats.h"
#include "Game/Ui/Game/Attrib/Tests/AttribTestDoll.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AttribLinkTestLocal {

namespace attriblinktest {

constexpr uint32_t PLAYER = 9;
constexpr AgentId ME = 10;
constexpr AgentId OWN_HERO = 21;
constexpr uint32_t OWN_PARTY = 5;

using Words = std::vector<uint32_t>;

using AttribTesting::DollStub;

// Each test sends server messages with Send, waits in Sync until the client has taken them, and
// touches frames only inside m_env.Run. Frame handles are therefore kept in variables outside the
// lambdas and used again in a later run.
class AttribLinkTest : public GcTesting::CGameLinkTest {
protected:
    // The windows load their art: the client's context is an interactive one.
    AttribLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        const MsgSendDef* send;
        const MsgRecvDef* recv;
        uint32_t sendCount, recvCount;
        send = PartyCliSendRows(&sendCount);
        recv = PartyCliRecvRows(&recvCount);
        // The party client's message rows are added to the character ones before the link starts,
        // so that the peer can speak both sets from the first message.
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            GmAgentDollSetDollProc(DollStub);
        });
    }
    void CleanUp() override {
        // The windows go before the clients they show are reset. Frames a test has already
        // destroyed are skipped.
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        GmAgentDollSetDollProc(nullptr);
        PartyCliReset();
        AgentClear(1);
        CharCliContextReset();
    }
    // The player's character in an outpost with 20 points and attributes 17 (3) and 18 (0).
    void Character() {
        // The ASSERT at the end of this helper returns only from the helper, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop as well.
        Send({409, PLAYER, 100, MISSION_MAP_OUTPOST, 3, 2, 0});
        Send({31, 1000});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        std::vector<uintptr_t> add;
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        // The agent record comes as 32-bit words, while the session takes pointer-sized values,
        // hence the copy.
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, ME, 1});
        // Laid out by column: both ids, then both base ranks, then both shown ranks. The 6 sent
        // with it counts words, not attributes.
        const uint32_t attribs[] = {17, 18, 3, 0, 3, 0};
        Send({55, ME, 20, 0});
        Send({183, ME, 1, 0, 0});
        Send({58, ME, 6, uintptr_t(attribs)});
        ASSERT_TRUE(Sync());
    }
    HFrame Make(FrameProc proc, void* param = nullptr) {
        // The number of frames made so far gives each new one its own child code: 40, 41 and so
        // on.
        const HFrame frame = FrameCreate(0, 0, 40 + uint32_t(frames.size()), proc, param, nullptr);
        FrameSetRect(frame, {0, 0}, {300, 400});
        frames.push_back(frame);
        return frame;
    }
    static Words Shown(HFrame list) {
        Words out;
        uint32_t code = 0;
        // Steps from item to item by code, so the result is in the list's order. It does not test
        // whether an item is hidden.
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            out.push_back(code);
        return out;
    }
    // Builds the coded string a rank label holds for n, to be compared with the label's own.
    static std::u16string Number(uint32_t n) {
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, n, TEXT_PARAM_END);
        return coded.Ptr();
    }

    std::vector<HFrame> frames;
};

TEST_F(AttribLinkTest, APlusClickReachesTheServerAndItsAnswerMovesTheRow) {
    ASSERT_NO_FATAL_FAILURE(Character());
    HFrame list = 0;
    m_env.Run([&] {
        list = Make(AttribListProc);
        FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(ME)), nullptr);
        const HFrame row = CtlFrameListGetItemFrameId(AttribListGetList(list), 17);
        ASSERT_TRUE(row);
        CtlBtnClick(FrameGetChild(FrameGetChild(row, ATTRIB_ROW_INC), 0));
    });
    const Words request = Got(15);
    // The words are the message id, the agent, a request number and the attribute. The request
    // number is sent back in the confirmation below.
    ASSERT_EQ(4u, request.size());
    EXPECT_EQ(ME, request[1]);
    EXPECT_EQ(17u, request[3]);
    // The server keeps a higher rank than the client guessed: the row shows the server's.
    Send({54, ME, request[2]});
    // The row starts at 3 and the click raises it to 4 in the client. The server then gives base 5
    // and shown rank 6, and the label must read 6.
    Send({59, ME, 17, 5, 6});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame row = CtlFrameListGetItemFrameId(AttribListGetList(list), 17);
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(row, ATTRIB_ROW_LEVEL), 0), &coded);
        EXPECT_EQ(Number(6), std::u16string(coded.Ptr()));
    });
}

TEST_F(AttribLinkTest, TitlesBeforeTheirTiersAndHeroesSentTwiceReachTheWindows) {
    ASSERT_NO_FATAL_FAILURE(Character());
    HFrame titles = 0, roster = 0;
    // A title naming tiers the server has not sent yet, and one past the client data.
    Send({246, 5, 0, 150, 2, 100, 0, 3, 200, 1, 2, uintptr_t(u"P"), uintptr_t(u"N")});
    // This id lies beyond the client's title table, so the title must get no row; the list below
    // holds title 5 alone.
    Send({246, TITLE_COUNT + 1, 0, 10, 1, 0, 0, 2, 100, 1, 1, uintptr_t(u"P"), uintptr_t(u"N")});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        titles = Make(AttribTitlesProc);
        roster = Make(GmPosseRosterProc);
    });
    // Both tiers arrive only after the titles window exists, so its row was first built without
    // them.
    Send({243, 2, 0, 2, uintptr_t(u"II")});
    Send({243, 3, 0, 3, uintptr_t(u"III")});
    // Title 5's tier runs from 100 to 200, so 190 points make the bar 190 - 100 = 90 out of 200 -
    // 100 = 100.
    Send({245, 5, 190});
    // The own party with a hero of the player's sent twice.
    Send({466, OWN_PARTY});
    Send({459, OWN_PARTY, PLAYER, 0});
    Send({467, OWN_PARTY});
    Send({434, OWN_PARTY, 1});
    Send({450, 0, PLAYER, OWN_HERO, 3, 0});
    // The same hero again must not add a second doll to the roster.
    Send({450, 0, PLAYER, OWN_HERO, 3, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{5}), Shown(CtlViewGetPage(FrameGetChild(titles, 0))));
        const HFrame row = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(titles, 0)), 5);
        uint32_t value = 0, max = 0;
        FrameSendMsg(FrameGetChild(row, 2), 86, nullptr, &value);
        FrameSendMsg(FrameGetChild(row, 2), 87, nullptr, &max);
        EXPECT_EQ((Words{90, 100}), (Words{value, max}));
        Words dolls;
        for (HFrame child = FrameGetRelative(roster, 1, 0); child; child = FrameGetRelative(roster, 5, child))
            if (FrameGetChildCode(child) >= GM_POSSE_CHILD_DOLL_FIRST)
                dolls.push_back(FrameGetChildCode(child) - GM_POSSE_CHILD_DOLL_FIRST);
        EXPECT_EQ((Words{ME, OWN_HERO}), dolls);
    });
}

}  // namespace attriblinktest

}  // namespace AttribLinkTestLocal
