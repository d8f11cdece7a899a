// The party window, its roster and rows against a game server on 127.0.0.1 over real sockets: in
// an outpost the window's requests reach the server; in a mission map the server's party changes
// reach the rows, counts and labels; the server's repeated or unknown members reach no assertion.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PtLinkTestLocal {

namespace ptlinktest {

// Party messages name a player by number (9) while the world knows him by agent id (10). Message
// 89 in Character() carries both, so a row is looked up by PLAYER but a called target is given as
// ME.
constexpr uint32_t PLAYER = 9;
constexpr uint32_t OTHER = 12;
constexpr AgentId ME = 10;
// HENCHMAN + 1 is used as well, so 40 and 41 are both taken; the heroes' agents run from 30 to 37
// and must stay clear of them.
constexpr AgentId HENCHMAN = 40;
constexpr uint32_t OWN_PARTY = 5;
constexpr uint32_t MAP = 100;

using Words = std::vector<uint32_t>;

// Each test sends the server's messages, waits on Sync(), and only then reads the frames inside
// m_env.Run(). Requests go the other way: a frame is poked inside Run() and Got() fetches the
// message of that id as it reached the server, the id being its first word.
class PtLinkTest : public GcTesting::CGameLinkTest {
protected:
    PtLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        // The peer is given the character game and then the party's message rows before
        // StartLink(), so both sets are in place when the first message passes.
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        // The world is 16384 units a side, so the agent Character() places at (600, 500) lies
        // within it.
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
        });
    }
    void CleanUp() override {
        // The frames go before the party and character state they show is reset. FrameIsValid()
        // passes over a handle whose frame has already gone.
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        PartyCliReset();
        AgentClear(1);
        CharCliContextReset();
    }
    // The player's character on the map, leading a party of one, with two heroes in his pool.
    void Character(uint32_t kind) {
        // The map kind given here decides what the window builds: a formation panel in an outpost,
        // a scrolled roster view in a mission. Character() therefore has to run before Window().
        Send({409, PLAYER, MAP, kind, 3, 2, 0});
        Send({89, PLAYER, ME, 0x00101234, 0, 0, 0, uintptr_t(u"Leader")});
        std::vector<uintptr_t> add;
        // The record's 32-bit words are widened one by one because SendValues() takes
        // pointer-sized values, the same form in which other messages carry their string pointers.
        for (uint32_t word :
             Testing::AgentAddRecord(ME, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
            add.push_back(word);
        m_session->SendValues(add.data(), uint32_t(add.size()));
        Send({34, ME, 1});
        for (uint32_t hero : {1u, 2u})
            Send({116, hero, 20, hero, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")});
        // Messages 466 and 467 bracket the building of a party. Members added between them raise
        // no row changes, so a window has to be made afterwards to show them; the last stage of
        // MissionRosterFollowsServer depends on this.
        Send({466, OWN_PARTY});
        Send({459, OWN_PARTY, PLAYER, 1});
        Send({467, OWN_PARTY});
        Send({434, OWN_PARTY, 1});
        // A failed ASSERT leaves only this helper, not the test that called it, which is why the
        // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Sync());
    }
    // Creates the party window at 240 by 400 and records it in frames, so that CleanUp() destroys
    // it even when a test stops early.
    HFrame Window() {
        HFrame frame = 0;
        m_env.Run([&] {
            frame = FrameCreate(0, 0x20, 99, PtFrameProc, nullptr, nullptr);
            FrameSetRect(frame, {0, 0}, {240, 400});
            frames.push_back(frame);
        });
        return frame;
    }
    // In a mission map the roster is the page of the scrolled view; in an outpost there is no such
    // view and the roster is child 0 of the formation panel.
    static HFrame Roster(HFrame window) {
        if (const HFrame view = FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW))
            return CtlViewGetPage(view);
        return FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), 0);
    }
    // The code is both the result of one step and the start of the next. With rows 9 and 12, FIRST
    // yields 9, AFTER 9 yields 12, and AFTER 12 yields no frame. The loop ends on the missing
    // frame, not on a code of 0.
    static Words Items(HFrame list) {
        Words out;
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            out.push_back(code);
        return out;
    }
    // The counts as the roster keeps them, checked against the rows it really has.
    static Words Counts(HFrame roster) {
        // Zeroed first, so a failed call is compared as zeros. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value. Heroes have no part in the
        // total: two players with seven heroes still give {2, 0, 2}.
        PtRosterCounts counts = {};
        EXPECT_TRUE(PtRosterGetCounts(roster, &counts));
        const uint32_t players = uint32_t(Items(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS)).size());
        const uint32_t henchmen = uint32_t(Items(FrameGetChild(roster, PT_ROSTER_CHILD_HENCHMEN)).size());
        EXPECT_EQ(players, counts.count[MEMBER_TYPE_PLAYER]);
        EXPECT_EQ(henchmen, counts.count[MEMBER_TYPE_HENCHMAN]);
        EXPECT_EQ(players + henchmen, counts.total);
        return {counts.count[MEMBER_TYPE_PLAYER], counts.count[MEMBER_TYPE_HENCHMAN], counts.total};
    }
    // The players' list is keyed by player number, not by agent id. The result is 0 for a player
    // without a row, which the tests check before they rely on it.
    static HFrame PlayerRow(HFrame roster, uint32_t player) {
        return CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS), player);
    }
    static Words Heroes(HFrame row) {
        // Empty slots are left out, so the result shows the heroes' order but not a gap between
        // them; Label() is what tells the slot a hero really has.
        uint32_t slots[PT_HERO_SLOTS] = {};
        FrameSendMsg(row, PT_PLAYER_MSG_HEROES, nullptr, slots);
        Words out;
        for (uint32_t agent : slots)
            if (agent)
                out.push_back(agent);
        return out;
    }
    // The number the hero's commander button shows (its slot + 1), 0 without a button.
    static int32_t Label(HFrame heroRow) {
        if (!FrameGetChild(heroRow, PT_HERO_CHILD_COMMANDER))
            return 0;
        // Starting at -1 makes a row that leaves the slot unwritten read as 0, the same as a row
        // without a button.
        int32_t slot = -1;
        FrameSendMsg(heroRow, PT_HERO_MSG_GET_SLOT, nullptr, &slot);
        return slot + 1;
    }
    // Delivers an already given confirmation straight to the window, with no dialog opened. The
    // id's meaning follows the type: a player number, a henchman's agent id, or for a hero the
    // packed pair of owner and agent.
    void Confirm(HFrame window, uint32_t kind, uint32_t type, uint32_t id) {
        m_env.Run([&] {
            PtConfirmed confirmed = {kind, type, id};
            FrameSendMsg(window, PT_FRAME_MSG_CONFIRMED, &confirmed, nullptr);
        });
    }

    // Every frame a test creates at the top level has to be added here, as the minions window and
    // the invitation roster are, or it outlives the test.
    std::vector<HFrame> frames;
};

// Runs from one player to a party with a hero, a henchman and a second player, then asks for each
// of them to be removed. Each step needs the members the earlier ones added.
TEST_F(PtLinkTest, OutpostRequestsReachTheServer) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_MAP_OUTPOST));
    const HFrame window = Window();
    HFrame roster = 0;
    m_env.Run([&] {
        ASSERT_TRUE(FrameGetChild(window, PT_FRAME_CHILD_FORMATION));
        roster = Roster(window);
        EXPECT_EQ((Words{1, 0, 1}), Counts(roster));
        const HFrame row = PlayerRow(roster, PLAYER);
        ASSERT_TRUE(row);
        const HFrame add = FrameGetChild(row, PT_PLAYER_CHILD_ADD_HERO);
        ASSERT_TRUE(add) << "the own row in an outpost offers the pool's heroes";
        const HFrame list = FrameGetChild(add, 0);
        // Three entries for two heroes: the first carries 0 and stands for no hero, the others
        // carry the hero numbers 1 and 2 from Character()'s pool.
        ASSERT_EQ(3u, CtlDropListGetCount(list));
        EXPECT_EQ((Words{0, 1, 2}), (Words{CtlDropListGetItemData(list, 0), CtlDropListGetItemData(list, 1),
                                           CtlDropListGetItemData(list, 2)}));
        // The list is set to 2 and the change is then notified by hand, so the row acts as it
        // would on a user's choice and asks for hero 2.
        FrameSendMsg(list, 97, reinterpret_cast<void*>(uintptr_t(2)), nullptr);
        FrameNotify(list, CTL_DROPLIST_NOTIFY_CHANGED, nullptr, nullptr);
    });
    // Here 30 is the id of the request; in the messages that follow, 30 is the agent the hero
    // appears as.
    EXPECT_EQ((Words{30, 2}), Got(30));
    // The hero joins; dismissing it asks the character client, which tells the server.
    Send({114, 2, 30, 0, 0});
    // Messages 114 and 450 both carry hero 2 and agent 30. The dismissal below names the agent,
    // but the request it causes has to name the hero.
    Send({450, OWN_PARTY, PLAYER, 30, 2, 0});
    Send({447, OWN_PARTY, HENCHMAN, uintptr_t(u"Henchman"), 0, 0});
    Send({459, OWN_PARTY, OTHER, 1});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{30}), Heroes(PlayerRow(roster, PLAYER)));
        // Two players and one henchman make 3; the hero who joined is listed in his owner's row
        // and not counted.
        EXPECT_EQ((Words{2, 1, 3}), Counts(roster));
    });
    // The key packs owner 9 with agent 30, and the request comes out as hero number 2. The
    // henchman and player requests below carry their ids unchanged.
    Confirm(window, PT_CONFIRM_ACT, MEMBER_TYPE_HERO, PtUtilPackHeroKey(PLAYER, 30));
    EXPECT_EQ((Words{31, 2}), Got(31));
    Confirm(window, PT_CONFIRM_ACT, MEMBER_TYPE_HENCHMAN, HENCHMAN);
    EXPECT_EQ((Words{168, HENCHMAN}), Got(168));
    Confirm(window, PT_CONFIRM_ACT, MEMBER_TYPE_PLAYER, OTHER);
    EXPECT_EQ((Words{169, OTHER}), Got(169));
    m_env.Run([&] {
        // Never on the own character, and a confirmation of id 0 does nothing.
        PtConfirmed own = {PT_CONFIRM_ACT, MEMBER_TYPE_PLAYER, PLAYER};
        // Neither confirmation may send anything, which can only be seen later: the menu's request
        // and Sync() come after them, so a kick they caused would have arrived by the time the
        // messages are searched.
        FrameSendMsg(window, PT_FRAME_MSG_CONFIRMED, &own, nullptr);
        PtConfirmed none = {PT_CONFIRM_ACT, MEMBER_TYPE_PLAYER, 0};
        FrameSendMsg(window, PT_FRAME_MSG_CONFIRMED, &none, nullptr);
        const HFrame menu = FrameGetChild(PlayerRow(roster, PLAYER), PT_PLAYER_CHILD_MENU);
        ASSERT_TRUE(menu) << "the own row's member menu";
        FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    });
    EXPECT_EQ((Words{175, 1}), Got(175));
    ASSERT_TRUE(Sync());
    // The search relies on Got(169) having taken the kick of OTHER out of the list, so that any
    // 169 still there was sent for the own character or for id 0.
    m_env.Run([&] {
        for (const Testing::MsgPeerMessage& message : m_session->Messages())
            EXPECT_NE(169u, message.id) << "no kick of the own character";
    });
}

// The stages share one window and one party, so each starts from the members the last one left. A
// SCOPED_TRACE lasts to the end of the test, so the newest trace names the stage that failed.
TEST_F(PtLinkTest, MissionRosterFollowsServer) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_MAP_GAME));
    const HFrame window = Window();
    HFrame roster = 0;
    m_env.Run([&] {
        ASSERT_TRUE(FrameGetChild(window, PT_FRAME_CHILD_ROSTER_VIEW));
        roster = Roster(window);
        ASSERT_TRUE(roster);
        EXPECT_EQ((Words{1, 0, 1}), Counts(roster));
        EXPECT_FALSE(FrameGetChild(PlayerRow(roster, PLAYER), PT_PLAYER_CHILD_ADD_HERO)) << "outposts only";
    });

    SCOPED_TRACE("players and heroes, an eighth and a repeated one dropped");
    // OTHER is sent twice and must still get one row, counted once.
    Send({459, OWN_PARTY, OTHER, 0});
    Send({459, OWN_PARTY, OTHER, 0});
    // Agents 30 to 37 bring heroes 1 to 8. The row holds seven, so 30 to 36 fill it and 37 is
    // dropped.
    for (uint32_t agent = 30; agent < 38; ++agent)
        Send({450, OWN_PARTY, PLAYER, agent, 1 + agent - 30, 0});
    // Agent 31 is already in the party; coming again with another hero number it must not take a
    // second place.
    Send({450, OWN_PARTY, PLAYER, 31, 9, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{2, 0, 2}), Counts(roster));
        EXPECT_EQ((Words{PLAYER, OTHER}), Items(FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS)));
        const HFrame row = PlayerRow(roster, PLAYER);
        EXPECT_EQ((Words{30, 31, 32, 33, 34, 35, 36}), Heroes(row));
        // A hero's row is found by its agent id, which stays the same when its slot changes. Agent
        // 31 is second, in slot 1, so its button shows 2.
        EXPECT_EQ(2, Label(FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + 31)));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + 31), PtHeroProc));
    });

    SCOPED_TRACE("a hero leaves slot 0: the others move up and are relabelled");
    Send({451, OWN_PARTY, PLAYER, 30});
    // No hero has agent 99, so this removal must leave the row as it is.
    Send({451, OWN_PARTY, PLAYER, 99});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame row = PlayerRow(roster, PLAYER);
        EXPECT_EQ((Words{31, 32, 33, 34, 35, 36}), Heroes(row));
        // With 30 gone, agent 31 moves to slot 0 and shows 1, and agent 36 moves to slot 5 and
        // shows 6: the label is always the agent less 30.
        for (uint32_t agent = 31; agent <= 36; ++agent)
            EXPECT_EQ(int32_t(agent - 30), Label(FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + agent)))
                << agent;
    });

    SCOPED_TRACE("henchmen come and are cleared");
    Send({447, OWN_PARTY, HENCHMAN, uintptr_t(u"One"), 0, 0});
    Send({447, OWN_PARTY, HENCHMAN + 1, uintptr_t(u"Two"), 0, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_EQ((Words{2, 2, 4}), Counts(roster)); });
    // This message names only the party and takes out all its henchmen at once, bringing the total
    // from 4 back to 2.
    Send({449, OWN_PARTY});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_EQ((Words{2, 0, 2}), Counts(roster)); });

    SCOPED_TRACE("a called target shows the caller's assist button; unready hides it");
    // OTHER calls the player's own agent. The button belongs on the row of the one who called, not
    // on the target's row, so both rows are checked.
    m_env.Run([&] { PartyCliSetPlayerTarget(OTHER, ME); });
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame assist = FrameGetChild(PlayerRow(roster, OTHER), PT_PLAYER_CHILD_ASSIST);
        EXPECT_TRUE(FrameIsShown(assist));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(PlayerRow(roster, PLAYER), PT_PLAYER_CHILD_ASSIST)));
    });
    m_env.Run([&] {
        // The key's name, as the text module hands it over, is drawn only when short enough.
        const HFrame assist = FrameGetChild(PlayerRow(roster, OTHER), PT_PLAYER_CHILD_ASSIST);
        // Marks the button as the party's current call; without that mark no name is drawn, as the
        // end of this block checks.
        FrameSendMsg(assist, 99, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        const struct {
            const char16_t* name;
            const char16_t* drawn;
        } names[] = {{u"Q", u"Q"}, {u"F5", u"F5"}, {u"Tab", nullptr}, {u"", nullptr}};
        // One and two characters are drawn; three, or none, leave the label null.
        for (const auto& name : names) {
            FrameTextDecoded decoded = {0, name.name};
            Testing::SendFrameSystemMsg(assist, FRAME_MSG_TEXT_DECODED, &decoded);
            // The preset text equals no expected result, so a message that goes unanswered fails
            // the comparison instead of passing as null.
            const char16_t* drawn = u"unset";
            FrameSendMsg(assist, 96, nullptr, &drawn);
            // Null is turned into "-" on both sides, since a string cannot be built from a null
            // pointer.
            EXPECT_EQ(name.drawn ? std::u16string(name.drawn) : u"-", drawn ? std::u16string(drawn) : u"-");
        }
        // A name short enough to be drawn is set before the mark is taken away, so the null label
        // can only come from the missing mark.
        FrameTextDecoded decoded = {0, u"Q"};
        Testing::SendFrameSystemMsg(assist, FRAME_MSG_TEXT_DECODED, &decoded);
        FrameSendMsg(assist, 99, nullptr, nullptr);
        const char16_t* drawn = u"unset";
        FrameSendMsg(assist, 96, nullptr, &drawn);
        EXPECT_EQ(nullptr, drawn) << "not the party's current call: no label";
    });
    Send({463, OWN_PARTY, OTHER});
    ASSERT_TRUE(Sync());
    m_env.Run(
        [&] { EXPECT_FALSE(FrameIsShown(FrameGetChild(PlayerRow(roster, OTHER), PT_PLAYER_CHILD_ASSIST))); });

    SCOPED_TRACE("a selected player who leaves takes the selection with him");
    m_env.Run([&] {
        const HFrame plate = FrameGetChild(PlayerRow(roster, OTHER), PT_ROW_CHILD_PLATE);
        FrameNotify(plate, 7, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        PtSelection selection = {};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ((Words{MEMBER_TYPE_PLAYER, 1, OTHER}),
                  (Words{selection.memberType, selection.valid, selection.id}));
    });
    Send({464, OWN_PARTY, OTHER});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        EXPECT_EQ((Words{1, 0, 1}), Counts(roster));
        // Filled with nines so that a valid field of 0 must have been written by the roster.
        PtSelection selection = {9, 9, 9};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ(0u, selection.valid);
    });

    SCOPED_TRACE("a party rebuilt in silence: a later removal finds no row and counts nothing");
    Send({466, OWN_PARTY});
    Send({459, OWN_PARTY, PLAYER, 1});
    // Player 77 joins inside the bracket, so the open roster never makes a row for him. His
    // removal after 467 must then not lower the count, which stays at one player.
    Send({459, OWN_PARTY, 77, 1});
    Send({467, OWN_PARTY});
    Send({464, OWN_PARTY, 77});
    Send({451, OWN_PARTY, PLAYER, 31});
    ASSERT_TRUE(Sync());
    m_env.Run([&] { EXPECT_EQ((Words{1, 0, 1}), Counts(roster)); });
}

// The window's own minion roster and a separate minions window are fed by the same client calls
// and must sort the agents alike.
TEST_F(PtLinkTest, TeamAgentsFollowTheirClassFlagsInBothRosters) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_MAP_GAME));
    // Classes: 1 listed (0x100), 2 in the second group (0x4000), 3 neither; agent 53 has no record.
    const uint32_t classFlags[] = {0, 0x100, 0x4000, 0};
    TArray<char16_t> name;
    m_env.Run([&] { TextEncodeIdToBuffer(&name, 1); });
    for (uint32_t index = 1; index <= 3; ++index)
        Send({86, index, 0, 0, 0, 0, classFlags[index], 1, 5, uintptr_t(name.Ptr())});
    // The low part of the value is the class, agent less 49: agent 50 gets class 1, 51 class 2 and
    // 52 class 3.
    for (uint32_t agent = 50; agent <= 52; ++agent)
        Send({170, agent, 0, 0x20000000u | (agent - 49)});
    ASSERT_TRUE(Sync());
    const HFrame window = Window();
    HFrame minions = 0;
    m_env.Run([&] {
        FrameSendMsg(window, PT_FRAME_MSG_SHOW_MINIONS, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        minions = FrameCreate(0, 0x20, 98, PtMinionsProc, nullptr, nullptr);
        frames.push_back(minions);
        // Agent 53 is added too, though no class was sent for it, and the exact lists below show
        // that it appears in none of them.
        for (AgentId agent = 50; agent <= 53; ++agent)
            PartyCliAddMinion(0, agent);
        const HFrame roster = Roster(window);
        EXPECT_EQ((Words{52}), Items(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS)));
        EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS_HEADER)));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_COMMANDED_HEADER)));
        EXPECT_EQ((Words{1, 0, 1}), Counts(roster)) << "team agents are not counted";
        for (const HFrame minionRoster :
             {FrameGetChild(roster, PT_ROSTER_CHILD_MINIONS), CtlViewGetPage(FrameGetChild(minions, 0))}) {
            ASSERT_TRUE(minionRoster);
            EXPECT_EQ((Words{50}), Items(FrameGetChild(minionRoster, PT_MINIONS_CHILD_GROUP1)));
            EXPECT_EQ((Words{51}), Items(FrameGetChild(minionRoster, PT_MINIONS_CHILD_GROUP2)));
            EXPECT_TRUE(FrameIsShown(FrameGetChild(minionRoster, PT_MINIONS_CHILD_HEADER2)));
        }
        EXPECT_LE(200.0f, FrameGetDefSize(minions).x);
        // Agent 50 stays while the only member of the second group and the only one of the others
        // leave; each emptied list must hide its header.
        PartyCliRemoveMinion(0, 51);
        PartyCliRemoveMinion(0, 52);
        EXPECT_TRUE(Items(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS)).empty());
        EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_CHILD_OTHERS_HEADER)));
        const HFrame minionRoster = CtlViewGetPage(FrameGetChild(minions, 0));
        EXPECT_FALSE(FrameIsShown(FrameGetChild(minionRoster, PT_MINIONS_CHILD_HEADER2)));
    });
}

TEST_F(PtLinkTest, IncomingInvitationsKeepASelectionAndShowTheirSize) {
    ASSERT_NO_FATAL_FAILURE(Character(MISSION_MAP_OUTPOST));
    // The first number is the party, the rest are its members: party 8 has one, party 9 has two.
    for (const Words& party : {Words{8, 200}, Words{9, 300, 301}}) {
        Send({466, party[0]});
        for (size_t i = 1; i < party.size(); ++i)
            Send({459, party[0], party[i], 0});
        Send({467, party[0]});
    }
    Send({453, 8});
    Send({453, 9});
    ASSERT_TRUE(Sync());
    HFrame roster = 0;
    std::vector<uintptr_t> rows;
    m_env.Run([&] {
        uint32_t own = 0;
        roster = FrameCreate(0, PT_STYLE_INCOMING_ONLY | 0x300, 97, PtRosterProc, &own, nullptr);
        frames.push_back(roster);
        const HFrame list = FrameGetChild(roster, PT_ROSTER_CHILD_INVITES_IN);
        EXPECT_EQ((Words{8, 9}), Items(list));
        // Nothing has been clicked yet, so this shows that a new roster selects its first
        // invitation by itself.
        PtSelection selection = {};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ((Words{MEMBER_TYPE_INVITE_IN, 1, 8}),
                  (Words{selection.memberType, selection.valid, selection.id}));
        // Rows are keyed by party number. Count and tooltip depend on size: party 8 with one
        // member has neither, party 9 with two has both.
        const HFrame one = CtlFrameListGetItemFrameId(list, 8), two = CtlFrameListGetItemFrameId(list, 9);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(one, PT_ENTRY_CHILD_COUNT)));
        EXPECT_FALSE(FrameHasTooltip(one)) << "a party of one";
        EXPECT_TRUE(FrameIsShown(FrameGetChild(two, PT_ENTRY_CHILD_COUNT)));
        EXPECT_TRUE(FrameHasTooltip(two));
        // A click on the second selects it.
        PtSelection click = {MEMBER_TYPE_INVITE_IN, 1, 9};
        // Sends the notification the row gives when clicked, carrying the selection it asks for;
        // the roster must then replace 8 with 9.
        FrameNotify(two, PT_ROW_NOTIFY_SELECT, &click, nullptr);
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ(9u, selection.id);
    });
    // A second member makes the first party's count and tooltip appear.
    Send({459, 8, 201, 0});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        const HFrame one = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_INVITES_IN), 8);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(one, PT_ENTRY_CHILD_COUNT)));
        EXPECT_TRUE(FrameHasTooltip(one));
    });
    // The selected invitation leaves: the one before it takes the selection; the last one leaves
    // the selection empty.
    Send({455, 9});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        PtSelection selection = {};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ((Words{MEMBER_TYPE_INVITE_IN, 1, 8}),
                  (Words{selection.memberType, selection.valid, selection.id}));
        PtRosterCounts counts = {};
        ASSERT_TRUE(PtRosterGetCounts(roster, &counts));
        EXPECT_EQ(1u, counts.count[MEMBER_TYPE_INVITE_IN]);
    });
    Send({455, 8});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        PtSelection selection = {9, 9, 9};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &selection);
        EXPECT_EQ(0u, selection.valid);
        PtRosterCounts counts = {};
        ASSERT_TRUE(PtRosterGetCounts(roster, &counts));
        EXPECT_EQ(0u, counts.total);
    });
}

}  // namespace ptlinktest

}  // namespace PtLinkTestLocal
