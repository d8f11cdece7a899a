// The guild window over the guild client fed by server messages: its three states, the pages and
// the page it reopens on, the status line, travel; transactions with their chat lines, error
// dialogs and ids; the roster's categories, order, counts and menus; the alliance page's buttons
// and requests; the invitation lists; the message of the day; the invite editor's gold check.
#include "Game/Ui/Game/Guild/Tests/GuildWindowFixture.h"

#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlSmall.h"

namespace GuildWindowTestLocal {

namespace guildwindowtest {

using GuildTesting::OWN;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
using Strings = std::vector<std::string>;
using Words = std::vector<uint32_t>;

class GuildWindowTest : public GuildTesting::GuildWindowTest {
protected:
    // The window of an officer's guild (rank 5) open on its roster, and the row of Ola, a member.
    HFrame OpenOnOlasRow() {
        // The player holds rank 5 and Ola rank 4, one below, so her row offers the entries for
        // demoting and removing.
        Own(5);
        Member(u"Me", 5, 1);
        Member(u"Ola", 4, 1);
        Ready();
        Open();
        uint32_t it = 0, olaSlot = 0;
        // The client assigns the slots, so Ola's is found by name instead of assumed. The cursor
        // starts at 0 and a null member ends the walk.
        while (const GuildClient::Member* m = GuildCliNextMember(&it))
            if (std::u16string(m->name) == u"Ola")
                olaSlot = m->slot;
        // Gives 0 when there is no such row, which the callers assert before using it.
        return GuildCategoryFindRow(Category(4), olaSlot);
    }
};

// The window opens before any guild state exists, so the content seen later was built by the
// messages and not by Open.
TEST_F(GuildWindowTest, EmptyUntilReadyThenGuildedOrUnguildedAndReopensOnTheLastPage) {
    Open();
    EXPECT_EQ(0u, Content()) << "nothing before the guild client's first whole state";
    Own(5);
    Ready();
    ASSERT_TRUE(FrameHasClass(Content(), GuildNavProc));
    for (uint32_t page = 0; page < GUILD_PAGES; ++page)
        EXPECT_TRUE(Page(page)) << page;
    EXPECT_TRUE(FrameHasClass(Page(GUILD_PAGE_ALLIANCE), GuildAllianceProc));
    EXPECT_EQ("510('Own Guild', 'TG')", TextOf(FrameGetChild(Content(), GUILD_NAV_NAME)));
    // Standing 0 and a faction without a name both read 537.
    // Standing 0 reads 537; the team and the alliance's faction by their tables.
    EXPECT_EQ("31242(#0, #2:50, #3:0, 100298, 537, 27710)",
              TextOf(FrameGetChild(Content(), GUILD_NAV_STATUS)));
    // Changes the status line in the open window: 537 gives way to 4(#8), and the other parts stay
    // as they were.
    Deliver({293, OWN, 8});  // the standing
    EXPECT_EQ("31242(#0, #2:50, #3:0, 100298, 4(#8), 27710)",
              TextOf(FrameGetChild(Content(), GUILD_NAV_STATUS)));
    // The player picks the alliance page; the next window opens on it.
    FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(GUILD_PAGE_ALLIANCE)),
                nullptr);
    Close();
    Open();
    // 99 is no page, so a query that wrote nothing would fail the check below.
    uint32_t current = 99;
    // Message 89 asks the page control which page is current. The window was destroyed in between,
    // so the choice must have been kept in the context.
    FrameSendMsg(Pages(), 89, nullptr, &current);
    EXPECT_EQ(uint32_t(GUILD_PAGE_ALLIANCE), current);
    // Leaving the guild rebuilds the window without reopening it.
    Deliver({281});
    // The same frame now holds the invitations in place of the pages. Later tests use child 2 for
    // memberships and child 3 for guest invitations.
    ASSERT_TRUE(FrameHasClass(Content(), GuildInviteIncomingProc));
    for (uint32_t code : {0u, 1u, 2u, 3u})
        EXPECT_TRUE(FrameGetChild(Content(), code)) << code;
}

// Status and region are each tried alone: 39 fails outside region 1, 45 fails inside it, and 40
// outside it is the lowest status that passes.
TEST_F(GuildWindowTest, TravelIsOfferedFromStatus40OutsideRegion1AndClickedOnce) {
    struct Case {
        uint32_t status;
        bool region1;
        bool shown;
    };
    for (const Case c : {Case{39, false, false}, Case{40, false, true}, Case{45, true, false}}) {
        Map(MapOf(false, c.region1));
        Own(5, c.status);
        Ready();
        Open();
        EXPECT_EQ(c.shown, Shown(Content(), GUILD_NAV_TRAVEL)) << c.status << " " << c.region1;
        Close();
    }
    // The guild keeps status 45 from the last case, so changing the map is enough to bring the
    // button back.
    Map(MapOf(false, false));
    Open();
    sink->Clear();
    Click(Content(), GUILD_NAV_TRAVEL);
    EXPECT_EQ(Words{OWN}, Heard(UI_MSG_TRAVEL_TO_KEY)) << "the own guild's key";
    EXPECT_FALSE(Enabled(Content(), GUILD_NAV_TRAVEL)) << "until the window is built again";
    Close();
    // In the own hall the button leaves it.
    Map(MapOf(true, false));
    // The same button now sends the message without a destination, and the test hears it once.
    Open();
    sink->Clear();
    Click(Content(), GUILD_NAV_TRAVEL);
    EXPECT_EQ(Words{0}, Heard(UI_MSG_TRAVEL_NO_MAP));
}

// An id of 0 means the request was refused before sending. A request that was sent is matched to
// its answer by id, and its name is kept until then for the chat line or the dialog.
TEST_F(GuildWindowTest, TransactionsTellTheChatOrAnErrorDialogAndKeepTheirIdsAcrossWindows) {
    Own(4);
    Member(u"Ann", 4, 1);
    Ready();
    Open();
    // Discards what opening the window may have sent, so that the empty check below speaks of the
    // refusal alone.
    guild->Sent();
    // An officer's leader-only request: refused inside the call, nothing sent.
    EXPECT_EQ(0u, GuildTransactionStart(TRANSACTION_DEMOTE, uintptr_t(u"Ann"), u"Ann"));
    // The refusal's error dialog has no details and is not modal: neither style of the two asked.
    uint32_t dialogs = 0;
    // This walk has to come before Errors(), which destroys the dialogs it reads.
    for (HFrame f = FrameGetRelative(m_root, 1, 0); f; f = FrameGetRelative(m_root, 5, f))
        if (FrameHasClass(f, UiErrorProc)) {
            ++dialogs;
            EXPECT_FALSE(FrameTestStyles(f, 0x1000 | 0x2000));
        }
    EXPECT_EQ(1u, dialogs);
    EXPECT_EQ(Strings{"619('Ann')"}, Errors());
    EXPECT_TRUE(Sent().empty());
    // A refused request leaves no pending entry behind that would wait for an answer.
    EXPECT_EQ(0u, GuildTransactionPendingCount());
    // Two in flight, answered in the other order; a long name is cut to 31 characters.
    const uint32_t a = GuildTransactionStart(TRANSACTION_INVITE_MEMBER, uintptr_t(u"Bob"), u"Bob");
    // The second argument is what the request carries, the third the name shown in messages, so
    // the two may differ as they do here.
    const uint32_t b = GuildTransactionStart(TRANSACTION_KICK, uintptr_t(u"Ann"),
                                             u"A name far longer than thirty-one characters");
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    // The requests go out in the order of the calls, while the chat lines below follow the order
    // of the answers.
    EXPECT_EQ((Words{181, 186}), SentIds());
    sink->Clear();
    Reply(b, 0);
    Reply(a, 0);
    // "A name far longer than thirty-o" is exactly 31 characters.
    EXPECT_EQ((Strings{"10:1849('A name far longer than thirty-o')", "10:1841('Bob')"}), Chat());
    Reply(a, 0);  // answered already: ignored
    Reply(999, 0);
    // Still the two lines from before: neither a repeated answer nor an unknown id adds one, and
    // Chat() does not clear what was heard.
    EXPECT_EQ(2u, Chat().size());
    // A success with no name, and the failure texts.
    const uint32_t leave = GuildTransactionStart(TRANSACTION_LEAVE, 0, nullptr);
    // Two requests of the same type for the same name are told apart by their ids alone, as their
    // different failure codes show.
    const uint32_t c = GuildTransactionStart(TRANSACTION_PROMOTE, uintptr_t(u"Ann"), u"Ann");
    const uint32_t d = GuildTransactionStart(TRANSACTION_PROMOTE, uintptr_t(u"Ann"), u"Ann");
    sink->Clear();
    Reply(leave, 0);
    EXPECT_EQ(Strings{"10:27937"}, Chat());
    Reply(c, 11);
    Reply(d, 77);
    // The general text 617 takes the name of the transaction (606), the member and the raw code.
    // The text for code 11 takes just the member.
    EXPECT_EQ((Strings{"71292('Ann')", "617(606, 'Ann', #77)"}), Errors());
    // A late answer to a closed window's request finds nothing in the next window.
    const uint32_t late = GuildTransactionStart(TRANSACTION_INVITE_GUEST, uintptr_t(u"Cy"), u"Cy");
    Close();
    Open();
    const uint32_t next = GuildTransactionStart(TRANSACTION_INVITE_GUEST, uintptr_t(u"Dee"), u"Dee");
    // Ids go on rising from one window to the next. If they started again, the late answer could
    // match the new request and report success under the wrong name.
    EXPECT_GT(next, late);
    sink->Clear();
    Reply(late, 0);
    EXPECT_TRUE(Chat().empty());
    Reply(next, 0);
    // The ignored answer did not disturb the request in flight, which still finishes under its own
    // name.
    EXPECT_EQ(Strings{"10:1840('Dee')"}, Chat());
}

// Rank 3 mixes one online member with three offline ones at 59, 120 and 0 minutes, delivered out
// of order, so the list has to sort them itself.
TEST_F(GuildWindowTest, RosterGroupsRanksOrdersMembersAndFollowsRankChanges) {
    Own(5);
    Member(u"Me", 5, 1);
    Member(u"Zed", 3, 1);
    Member(u"Amy", 3, 0, 120);
    Member(u"Bob", 3, 0, 59);
    Member(u"Cy", 3, 0);
    Member(u"Ola", 4, 0, 10);
    Member(u"Gus", 2, 1);
    Member(u"Odd", 0, 1);  // the client's rank 0 is listed nowhere
    Ready();
    Open();
    // Leader, officers, members, invited, guests; the leader sees the empty invited category.
    std::vector<uint32_t> order;
    for (HFrame c = FrameGetRelative(CtlViewGetPage(FrameGetChild(Members(), 0)), 1, 0); c;
         c = FrameGetRelative(CtlViewGetPage(FrameGetChild(Members(), 0)), 5, c))
        order.push_back(FrameGetChildCode(c));
    EXPECT_EQ((Words{5, 4, 3, 1, 2}), order);
    // Finds a member's slot by name. An unknown name gives ~0u, so a missing member shows up as a
    // difference in the comparison.
    auto slot = [](const char16_t* name) {
        uint32_t it = 0;
        while (const GuildClient::Member* m = GuildCliNextMember(&it))
            if (std::u16string(m->name) == name)
                return m->slot;
        return ~0u;
    };
    EXPECT_EQ((Words{slot(u"Zed"), slot(u"Bob"), slot(u"Amy"), slot(u"Cy")}), Slots(3))
        << "online first, then 59 minutes before 2 hours, then no minutes";
    // Zed is the one online of four, and an open category has a row for each of the four.
    EXPECT_EQ((Words{3, 1, 4, 4}), (Words{View(3).rank, View(3).online, View(3).total, View(3).rows}));
    // The leader sees this category although nobody is invited.
    EXPECT_EQ(0u, View(1).total);
    EXPECT_TRUE(FrameGetChild(Category(1), GUILD_CATEGORY_EDITOR)) << "the leader invites members";
    EXPECT_EQ("516", TextOf(FrameGetChild(Category(1), GUILD_CATEGORY_NOTE)));
    EXPECT_EQ("515", TextOf(FrameGetChild(Category(2), GUILD_CATEGORY_NOTE)));
    // A promotion moves the row and both counts.
    Deliver({301, 4});
    // The change comes as a pair: one message carries the new rank 4, this one names the member it
    // belongs to.
    Deliver({298, uintptr_t(u"Zed")});
    // Rank 3 goes from 1 of 4 online to 0 of 3, and the line below expects rank 4 to go from 0 of
    // 1 to 1 of 2. Moving the row without both counts would fail here.
    EXPECT_EQ((Words{0, 3}), (Words{View(3).online, View(3).total}));
    EXPECT_EQ((Words{1, 2}), (Words{View(4).online, View(4).total}));
    // A member coming online moves up and counts.
    Deliver({300, 0, 1});
    // The same pairing with a presence of 1 in place of a rank.
    Deliver({298, uintptr_t(u"Cy")});
    // Cy stood last, offline without minutes, and goes to the front as the only one online in rank
    // 3.
    EXPECT_EQ(slot(u"Cy"), Slots(3).front());
    EXPECT_EQ(1u, View(3).online);
    // Leaving empties the guests' category, which stays for the leader.
    Deliver({296, uintptr_t(u"Gus")});
    EXPECT_EQ(0u, View(2).total);
    EXPECT_TRUE(Category(2));
}

// What a player sees depends on the player's rank: rank 3 gets these categories while someone is
// in them and has no editor, where the leader in the test above keeps them empty.
TEST_F(GuildWindowTest, MembersSeeTheInvitedAndGuestCategoriesOnlyWhileTheyHoldSomeone) {
    Own(3);
    Member(u"Me", 3, 1);
    Member(u"Gus", 2, 1);
    Ready();
    Open();
    EXPECT_FALSE(Category(1));
    ASSERT_TRUE(Category(2));
    // The note differs by viewer: 36694 for a member, 36695 for an officer below status 40, and
    // 515 for the leader of a guild with status 45.
    EXPECT_EQ("36694", TextOf(FrameGetChild(Category(2), GUILD_CATEGORY_NOTE)));
    EXPECT_FALSE(FrameGetChild(Category(2), GUILD_CATEGORY_EDITOR));
    Deliver({296, uintptr_t(u"Gus")});
    // With Gus, its single guest, gone, the whole category goes, not just the row.
    EXPECT_FALSE(Category(2));
    // Promoted to officer in a guild below status 40: the categories come, without a guest editor.
    Close();
    // Delivers the same guild again, now with status 39 and the player at rank 4.
    Own(4, 39);
    Ready();
    Open();
    ASSERT_TRUE(Category(2));
    EXPECT_EQ("36695", TextOf(FrameGetChild(Category(2), GUILD_CATEGORY_NOTE)));
    EXPECT_FALSE(FrameGetChild(Category(2), GUILD_CATEGORY_EDITOR));
    // The status limit holds for the guest editor alone; members can still be invited.
    EXPECT_TRUE(FrameGetChild(Category(1), GUILD_CATEGORY_EDITOR));
}

// The state lives in the context, which the fixture creates before the window and destroys after
// it, so it outlasts the window closed here.
TEST_F(GuildWindowTest, CollapsedCategoriesStayCollapsedInTheNextWindow) {
    Own(5);
    Member(u"Zed", 3, 1);
    Ready();
    Open();
    const HFrame header = FrameGetChild(Category(3), GUILD_CATEGORY_HEADER);
    // Sends what the header reports when it is toggled, with 0 for closed.
    FrameNotify(header, 7, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    // One bit per rank: rank 3 collapsed gives 1 << 3 = 8, and the other categories stay open.
    EXPECT_EQ(1u << 3, GuildContextGet()->collapsedMembers);
    EXPECT_FALSE(Shown(Category(3), GUILD_CATEGORY_LIST));
    Close();
    Open();
    EXPECT_FALSE(Shown(Category(3), GUILD_CATEGORY_LIST));
    // Starts at 1, so the 0 below must have been written by the header. This checks that the
    // header agrees with the hidden list.
    uint32_t open = 1;
    FrameSendMsg(FrameGetChild(Category(3), GUILD_CATEGORY_HEADER), UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr,
                 &open);
    EXPECT_EQ(0u, open);
}

// Choosing an entry starts nothing by itself: it opens a confirmation under the row, and the yes
// there sends the request.
TEST_F(GuildWindowTest, AMenuChoiceAsksThenStartsItsTransaction) {
    const HFrame row = OpenOnOlasRow();
    ASSERT_TRUE(row);
    const HFrame menu = FrameGetChild(row, GUILD_MEMBER_MENU);
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(TRANSACTION_DEMOTE)),
                nullptr);
    ASSERT_TRUE(FrameGetChild(row, GUILD_MEMBER_CONFIRM));
    EXPECT_EQ("608('Ola')", BoxText(FrameGetChild(row, GUILD_MEMBER_CONFIRM)));
    // Cleared just before the yes, so the one id found below belongs to this answer.
    guild->Sent();
    Confirm(row, GUILD_MEMBER_CONFIRM);
    EXPECT_EQ(Words{179}, SentIds());
    // Chatting with an online member selects the name.
    sink->Clear();
    // Chat has no confirmation text, so the choice acts at once and sends the member's name to the
    // interface.
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(GUILD_MENU_CHAT)),
                nullptr);
    // Counts what the sink heard of its four kinds of message, so a stray chat line or travel
    // message would fail here too.
    ASSERT_EQ(1u, sink->Heard().size());
    EXPECT_EQ(u"Ola", sink->Heard()[0].text);
}

// A member row's menu button wears the roster's own picture, 32 x 16, the grey one while the
// button cannot be used, whatever the button's press state.
TEST_F(GuildWindowTest, TheMemberMenuButtonIsTheRostersOwn) {
    const HFrame row = OpenOnOlasRow();
    ASSERT_TRUE(row);
    HFrame button = 0;
    // The button is asked of the menu, which creates it, and not looked up by a child code.
    FrameSendMsg(FrameGetChild(row, GUILD_MEMBER_MENU), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, GuildMemberMenuButtonProc));
}

// Needs no guild state: the button is tested on a drop menu of its own, without clients or a guild
// window.
class GuildMenuButtonTest : public UiTesting::UiTest {};

TEST_F(GuildMenuButtonTest, ShowsTheRostersPictureGreyWhileDisabled) {
    using UiTesting::Cell;
    // The first member names the button's class, which puts the roster's button into an ordinary
    // drop menu.
    UiCtlDropMenuCreateParam param = {GuildMemberMenuButtonProc, nullptr};
    const HFrame menu = Control(UiCtlDropMenuProc, 0x300, {0, 0, 60, 30}, &param);
    HFrame button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    // Offered 200 x 200, the button still asks for its own size instead of filling the space.
    const Vec2 size = FrameMeasure(button, {200, 200});
    EXPECT_EQ(32.0f, size.x);
    EXPECT_EQ(16.0f, size.y);
    // Cell 0 serves the enabled button both closed and open; being disabled selects cell 2.
    const struct {
        bool enabled, open;
        uint32_t image;
    } cases[] = {{true, false, 0}, {true, true, 0}, {false, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.open));
        FrameEnable(button, c.enabled);
        FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, reinterpret_cast<void*>(uintptr_t(c.open)),
                     nullptr);
        // The picture is read after a tick, so that the changed state has been drawn.
        Tick();
        const std::vector<UiTesting::Drawn> drawn = Layer(button, 0);
        ASSERT_EQ(1u, drawn.size());
        EXPECT_EQ(Cell(GUILD_MEMBER_MENU_ART, c.image), drawn[0].texel);
        EXPECT_TRUE(Layer(button, 1).empty()) << "no drop-menu icon over it";
        // Closes the button again so that an open state does not carry over into the next case.
        FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, nullptr, nullptr);
    }
    FrameDestroy(menu);
    // The last button gone, the picture list goes with its class; the next one makes it again.
    const HFrame again = Control(UiCtlDropMenuProc, 0x300, {0, 0, 60, 30}, &param);
    FrameSendMsg(again, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    Tick();
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(1u, Layer(button, 0).size());
    EXPECT_EQ(Cell(GUILD_MEMBER_MENU_ART, 0), Layer(button, 0)[0].texel);
}

class GuildAllianceTest : public GuildTesting::GuildWindowTest {
protected:
    // An alliance with one guild of each kind: the own one leads (3), guild 4 is a member (2) and
    // guild 6 is invited (1). The player is the leader, so the buttons for expelling and
    // withdrawing can appear.
    void SetUp() override {
        GuildWindowTest::SetUp();
        Own(5);
        Info(4, 45, u"Ally");
        Info(6, 45, u"Invited");
        Alliance(OWN, 3);
        Alliance(4, 2);
        Alliance(6, 1);
        Ready();
        Open();
    }
    HFrame AlliancePage() const { return Page(GUILD_PAGE_ALLIANCE); }
    // Each button of the page as shown and enabled: travel, hall, leave, expel, withdraw.
    std::string Buttons() const {
        // One letter per button: x for no such button, - for hidden, S for shown but disabled, E
        // for enabled. The order differs from the table in GuildRulesTest.cpp, which has expel
        // second and the hall fourth.
        std::string out;
        for (uint32_t code : {GUILD_ALLIANCE_TRAVEL, GUILD_ALLIANCE_HALL, GUILD_ALLIANCE_LEAVE,
                              GUILD_ALLIANCE_EXPEL, GUILD_ALLIANCE_WITHDRAW}) {
            const HFrame b = FrameGetChild(AlliancePage(), code);
            out += !b ? "x" : FrameIsShown(b) ? (FrameIsEnabled(b) ? "E" : "S") : "-";
        }
        return out;
    }
    // Returns the request id inside the last message, not the id of the message itself, and 0 when
    // nothing was sent. It takes the waiting messages out of the harness, so a check on them has
    // to come first.
    uint32_t LastSentId() {
        const std::vector<Testing::MsgPeerMessage> sent = guild->Sent();
        uint32_t id = 0;
        if (!sent.empty() && sent.back().record.size() >= 8)
            std::memcpy(&id, sent.back().record.data() + 4, 4);
        return id;
    }
};

// The button string is read after each step, so it follows the selection and the pending request
// as well as the guild's kind.
TEST_F(GuildAllianceTest, LeaderWithdrawsAnInvitationAndExpelsAGuildAfterConfirming) {
    // The own guild leads and is selected first: it cannot leave its own alliance.
    EXPECT_EQ("ExS--", Buttons());
    // Selects by guild id. In "Sx--E" travel is shown but disabled, leave and expel are hidden,
    // and withdraw can be used.
    GuildAllianceSelect(AlliancePage(), 6);
    EXPECT_EQ("Sx--E", Buttons()) << "an invited guild: withdraw in place of expel, no travel";
    Click(AlliancePage(), GUILD_ALLIANCE_WITHDRAW);
    EXPECT_EQ("1850('Invited')", BoxText(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_CONFIRM)));
    guild->Sent();
    Confirm(AlliancePage(), GUILD_ALLIANCE_CONFIRM);
    // The request id is needed to answer this very transaction, since an answer with another id is
    // ignored.
    const uint32_t id = LastSentId();
    EXPECT_NE(0u, id);
    EXPECT_EQ("Sx--S", Buttons()) << "disabled while pending";
    sink->Clear();
    Reply(id, 0);
    EXPECT_EQ(Strings{"10:27938('Invited')"}, Chat());
    // The answer ends the transaction but does not remove the guild from the alliance, so guild 6
    // is still selected as invited and withdraw is enabled again.
    EXPECT_EQ("Sx--E", Buttons());
    // Expelling a member guild.
    GuildAllianceSelect(AlliancePage(), 4);
    EXPECT_EQ("Ex-E-", Buttons());
    Click(AlliancePage(), GUILD_ALLIANCE_EXPEL);
    EXPECT_EQ("612('Ally')", BoxText(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_CONFIRM)));
    Confirm(AlliancePage(), GUILD_ALLIANCE_CONFIRM);
    // One message, because LastSentId already took the withdrawal out of the harness.
    const std::vector<Testing::MsgPeerMessage> sent = guild->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(185u, sent[0].id);
    uint32_t words[2] = {};
    // The first word after the message id is the request id, used for the answer below.
    std::memcpy(words, sent[0].record.data() + 4, 8);
    Reply(words[0], 13);
    // Code 13 has a text of its own for this type, the same 28239 that the rules test expects.
    EXPECT_EQ(Strings{"28239('Ally')"}, Errors());
}

TEST_F(GuildAllianceTest, CategoriesCountFromTwoGuildsAndTheInvitationListFollowsAllianceInvitations) {
    std::vector<uint32_t> kinds;
    // The categories are children of the view's page, two levels below the list frame.
    const HFrame list = CtlViewGetPage(FrameGetChild(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_LIST), 0));
    for (HFrame c = FrameGetRelative(list, 1, 0); c; c = FrameGetRelative(list, 5, c))
        kinds.push_back(FrameGetChildCode(c));
    // Child codes are the kinds, in display order: leader, members, invited.
    EXPECT_EQ((Words{3, 2, 1}), kinds);
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 1), GUILD_CATEGORY_EDITOR))
        << "the alliance leader with a cape and a faction invites guilds";
    // The list of invitations from other alliances exists just while there is one, even for a
    // guild that leads an alliance itself.
    EXPECT_FALSE(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_INVITES));
    Invite(20, u"Far", GUILD_INVITE_ALLIANCE);
    EXPECT_TRUE(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_INVITES));
    Invite(21, u"Near", GUILD_INVITE_ALLIANCE);
    // The key is a new object with the same bytes, so the invitation is found by the key's
    // content. One of the two remains, and the list has to stay.
    Deliver({292, uintptr_t(K(20).bytes), GUILD_INVITE_ALLIANCE});
    EXPECT_TRUE(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_INVITES));
    Deliver({292, uintptr_t(K(21).bytes), GUILD_INVITE_ALLIANCE});
    EXPECT_FALSE(FrameGetChild(AlliancePage(), GUILD_ALLIANCE_INVITES));
}

// No guild is delivered before Ready, so the window shows the invitation lists. Accepting as a
// guest means travelling there, while accepting a membership is a transaction.
TEST_F(GuildWindowTest, InvitationsAcceptByTravelOrTransactionAndReenableOnFailure) {
    Ready();
    Invite(10, u"Hall", GUILD_INVITE_GUEST, 370);
    Invite(11, u"Join", GUILD_INVITE_MEMBER);
    Invite(12, u"Other", GUILD_INVITE_MEMBER);
    Open();
    ASSERT_TRUE(FrameHasClass(Content(), GuildInviteIncomingProc));
    const HFrame guests = FrameGetChild(Content(), 3), members = FrameGetChild(Content(), 2);
    // A guest invitation 6 h 10 min old has 2 hours left; its list only travels.
    const HFrame guestRow = FrameGetRelative(CtlViewGetPage(FrameGetChild(guests, GUILD_INVITES_LIST)), 1, 0);
    ASSERT_TRUE(guestRow);
    // 480 - 370 = 110 minutes are left, which rounds up to 2 hours.
    EXPECT_EQ("519(#2)", TextOf(FrameGetChild(guestRow, GUILD_INVITE_ROW_TIME)));
    EXPECT_FALSE(Shown(guests, GUILD_INVITES_DECLINE));
    GuildInvitationListSelect(guests, FrameGetChildCode(guestRow));
    sink->Clear();
    guild->Sent();
    Click(guests, GUILD_INVITES_ACCEPT);
    // The word is the first byte of the invitation's key, 10, and the line below checks that the
    // server was sent nothing.
    EXPECT_EQ(Words{10}, Heard(UI_MSG_TRAVEL_TO_KEY));
    EXPECT_TRUE(Sent().empty());
    // A membership: the failed accept is offered again, the successful one closes the list.
    const HFrame list = CtlViewGetPage(FrameGetChild(members, GUILD_INVITES_LIST));
    // The first row is the invitation from Join, as the name in the error below confirms.
    const uint32_t join = FrameGetChildCode(FrameGetRelative(list, 1, 0));
    GuildInvitationListSelect(members, join);
    EXPECT_TRUE(Enabled(members, GUILD_INVITES_ACCEPT));
    EXPECT_TRUE(Enabled(members, GUILD_INVITES_DECLINE));
    Click(members, GUILD_INVITES_ACCEPT);
    EXPECT_EQ(Words{182}, SentIds());
    // The list keeps the id of its accept and disables the button while that id waits for an
    // answer.
    const uint32_t first = GuildInvitationListAcceptId(members);
    EXPECT_NE(0u, first);
    EXPECT_FALSE(Enabled(members, GUILD_INVITES_ACCEPT));
    Reply(first, 17);
    EXPECT_EQ(Strings{"1835('Join')"}, Errors());
    // A failure gives the invitation back, so the player can try again without reopening the
    // window.
    EXPECT_TRUE(Enabled(members, GUILD_INVITES_ACCEPT));
    Click(members, GUILD_INVITES_ACCEPT);
    const uint32_t second = GuildInvitationListAcceptId(members);
    sink->Clear();
    Reply(second, 0);
    EXPECT_EQ(Strings{"10:1845('Join')"}, Chat());
    // After a success the id stays, and this is what keeps the list from offering a second accept.
    EXPECT_EQ(second, GuildInvitationListAcceptId(members));
    // Selecting a row normally enables the button; here the selection must not bring it back.
    GuildInvitationListSelect(members, FrameGetChildCode(FrameGetRelative(list, 3, 0)));
    EXPECT_FALSE(Enabled(members, GUILD_INVITES_ACCEPT)) << "one accept per list until it is built again";
}

// Covers the three ways a text in progress meets the server: a new message arrives during the
// edit, the player loses the rank, and the player submits.
TEST_F(GuildWindowTest, MessageOfTheDayEditsForOfficersAndKeepsTheirText) {
    Own(4);
    Deliver({303, uintptr_t(u"Hello"), uintptr_t(u"Ann")});
    Ready();
    Open();
    const HFrame motd = FrameGetChild(Page(GUILD_PAGE_STATUS), 0);
    // Reads the edit field afresh each time, since both the player and the server change it.
    auto field = [&] {
        char16_t text[300] = {};
        CtlEditGetText(FrameGetChild(motd, GUILD_MOTD_EDIT), text, 300);
        return std::u16string(text);
    };
    EXPECT_EQ(u"Hello", field());
    EXPECT_EQ("579('Ann')", TextOf(FrameGetChild(motd, GUILD_MOTD_AUTHOR)));
    EXPECT_TRUE(Enabled(motd, GUILD_MOTD_BTN_EDIT));
    // Submit waits for an edit to begin.
    EXPECT_FALSE(Enabled(motd, GUILD_MOTD_BTN_SUBMIT));
    Click(motd, GUILD_MOTD_BTN_EDIT);
    // While editing, the author's line gives way to text 578.
    EXPECT_EQ("578", TextOf(FrameGetChild(motd, GUILD_MOTD_AUTHOR)));
    CtlEditSetText(FrameGetChild(motd, GUILD_MOTD_EDIT), u"Mine");
    Deliver({303, uintptr_t(u"Theirs"), uintptr_t(u"Bob")});
    EXPECT_EQ(u"Mine", field()) << "a new message waits while an officer edits";
    // Demoted while editing: the edit ends and the buttons go.
    Deliver({285, 3});
    // The message that waited appears when the edit ends, and the player's unsent text is dropped.
    EXPECT_EQ(u"Theirs", field());
    EXPECT_FALSE(Shown(motd, GUILD_MOTD_BTN_EDIT));
    EXPECT_FALSE(Shown(motd, GUILD_MOTD_BTN_CANCEL));
    // Being promoted again is enough to get the edit button back in the same window.
    Deliver({285, 4});
    Click(motd, GUILD_MOTD_BTN_EDIT);
    CtlEditSetText(FrameGetChild(motd, GUILD_MOTD_EDIT), u"Ours");
    guild->Sent();
    Click(motd, GUILD_MOTD_BTN_SUBMIT);
    EXPECT_EQ(Words{190}, SentIds());
    // The player is shown as the author at once, without waiting for the server to send the
    // message back.
    EXPECT_EQ("579('Me')", TextOf(FrameGetChild(motd, GUILD_MOTD_AUTHOR)));
    EXPECT_FALSE(Enabled(motd, GUILD_MOTD_BTN_CANCEL));
}

// Two events arrive before the window is built and one while it is open, so both filling the list
// and adding to it must put the newest on top.
TEST_F(GuildWindowTest, HistoryShowsTheNewestEventFirst) {
    Own(3);
    // The messages carry pointers into these buffers, so each event has one of its own that lives
    // through the test.
    TArray<char16_t> first, second, third;
    Deliver({287, 0x10001, uintptr_t(TextEncodeIdToBuffer(&first, 1001))});
    Deliver({287, 0x10002, uintptr_t(TextEncodeIdToBuffer(&second, 1002))});
    Ready();
    Open();
    Deliver({287, 0x10003, uintptr_t(TextEncodeIdToBuffer(&third, 1003))});
    const HFrame list =
        CtlViewGetPage(FrameGetChild(FrameGetChild(Page(GUILD_PAGE_STATUS), 1), GUILD_HISTORY_LIST));
    std::vector<std::string> lines;
    for (HFrame line = FrameGetRelative(list, 1, 0); line; line = FrameGetRelative(list, 5, line)) {
        const std::string tree = TextOf(line);
        // Cuts a line down to its last argument and the closing bracket, as "1003)", so the date
        // and the frame of the text play no part in the comparison.
        lines.push_back(tree.substr(tree.rfind(", ") + 2));
    }
    EXPECT_EQ((Strings{"1003)", "1002)", "1001)"}), lines);
}

TEST_F(GuildWindowTest, TheInviteEditorChecksGoldThenAsksThenSends) {
    Own(5);
    Ready();
    // The editors stand alone here, without a guild window, so the test creates the transaction
    // manager itself and destroys it after them.
    GuildTransactionMgrCreate();
    guild->Sent();
    // Sets the text and then sends the change notification by hand, which makes the editor look at
    // its field again and update the button.
    auto type = [](HFrame editor, const char16_t* name) {
        const HFrame field = FrameGetChild(editor, GUILD_INVITE_EDIT_FIELD);
        CtlEditSetText(field, name);
        FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    };
    // A guest invitation with exactly its price asks, then sends.
    Gold(100);
    // The parameter picks the kind of invitation: 1 is the guest, with a price of 100, and 0 below
    // is the alliance, with 1000.
    const HFrame guest =
        FrameCreate(m_parent, 0, 8, GuildInviteEditProc, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_FALSE(Enabled(guest, GUILD_INVITE_EDIT_BTN)) << "empty: nothing to send";
    type(guest, u"Visitor");
    EXPECT_TRUE(Enabled(guest, GUILD_INVITE_EDIT_BTN));
    Click(guest, GUILD_INVITE_EDIT_BTN);
    // The question names the price and the guest. Having exactly 100 gold is enough.
    EXPECT_EQ("524(2498(#100), 'Visitor')", BoxText(FrameGetChild(guest, GUILD_INVITE_EDIT_CONFIRM)));
    // The button asks first; sending waits for the yes.
    EXPECT_TRUE(Sent().empty());
    Confirm(guest, GUILD_INVITE_EDIT_CONFIRM);
    EXPECT_EQ(Words{181}, SentIds());
    EXPECT_FALSE(Enabled(guest, GUILD_INVITE_EDIT_BTN)) << "the field is emptied";
    // 999 gold for an alliance invitation: one missing, nothing sent.
    Gold(899);
    // 100 + 899 = 999 gold against a price of 1000 leaves 1 missing, and that is the amount the
    // error shows.
    const HFrame alliance =
        FrameCreate(m_parent, 0, 7, GuildInviteEditProc, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
    type(alliance, u"Friends");
    Click(alliance, GUILD_INVITE_EDIT_BTN);
    // This dialog is a child of the editor, so it is read from there; Errors() looks just at
    // children of the root.
    EXPECT_EQ("28231(2498(#1), 'Friends')",
              BoxText(FrameGetChild(FrameGetChild(alliance, GUILD_INVITE_EDIT_ERROR), UI_ERROR_CHILD_BOX)));
    EXPECT_FALSE(FrameTestStyles(FrameGetChild(alliance, GUILD_INVITE_EDIT_ERROR), 0x1000 | 0x2000))
        << "not modal, no details";
    // The gold is checked before the question, so a player who cannot pay is not asked to confirm.
    EXPECT_FALSE(FrameGetChild(alliance, GUILD_INVITE_EDIT_CONFIRM));
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(alliance);
    FrameDestroy(guest);
    GuildTransactionMgrDestroy();
}

}  // namespace guildwindowtest

}  // namespace GuildWindowTestLocal
