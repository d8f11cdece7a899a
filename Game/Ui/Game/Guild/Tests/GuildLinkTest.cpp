// The guild window against a game server on 127.0.0.1 over real sockets: the server sends a guild
// session (the own guild, its roster with presence and minutes, history, message of the day, an
// alliance and invitations), the window shows it, and every request the window makes reaches the
// server as messages 179 to 191, whose answers come back as chat lines and error dialogs.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CodedTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace GuildLinkTestLocal {

namespace guildlinktest {

using Words = std::vector<uint32_t>;
using Strings = std::vector<std::string>;

constexpr uint32_t PLAYER = 9;
// Guild ids that also serve as the first byte of each guild's key, so they must fit in a byte,
// differ from one another and stay clear of 20 and 21, which the two inviting guilds' keys use.
constexpr uint32_t OWN = 3, LEADER = 4, OTHER = 6;

struct Key {
    uint8_t bytes[16];
};
// Only the first byte tells two keys apart. The last one is a fixed mark, so both ends of the 16
// bytes hold something to carry across the link.
Key K(uint8_t first) {
    Key key = {};
    key.bytes[0] = first;
    key.bytes[15] = 0xA5;
    return key;
}
// The keys live for the whole program because KeyOf hands out pointers into this table, and Send
// takes those pointers as plain words.
const Key s_keys[] = {K(OWN), K(LEADER), K(OTHER), K(20), K(21)};
// Returns null for a byte with no key in the table, so a new guild or invitation in the session
// needs its entry there first.
const uint8_t* KeyOf(uint8_t first) {
    for (const Key& key : s_keys)
        if (key.bytes[0] == first)
            return key.bytes;
    return nullptr;
}

class GuildLinkTest : public GcTesting::CGameLinkTest {
protected:
    GuildLinkTest() : CGameLinkTest(EVT_CONTEXT_INTERACTIVE) {}
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        uint32_t sendCount, recvCount;
        // The peer is given the client's own send and receive tables, so it speaks the guild and
        // item messages in the client's layout. This is done before StartLink.
        const MsgSendDef* send = GuildCliSendRows(&sendCount);
        const MsgRecvDef* recv = GuildCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = ItemCliSendRows(&sendCount);
        recv = ItemCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            GuildContextCreate();
            // The coded text is turned into a readable tree while the broadcast is being handled,
            // so the record keeps its own copy. The channel goes into word 0, which Chat filters
            // on.
            m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* message = static_cast<const CommUiMessage*>(data);
                heard->words = {message->commType};
                const std::string tree = Testing::CodedTree(message->codedText);
                heard->text.assign(tree.begin(), tree.end());
            });
        });
    }
    void CleanUp() override {
        // The window goes first, while the guild client it reads and the context it leaves its
        // state in still exist. The handle is still 0 when a test stopped before creating the
        // window.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        // Called only for its side effect: it closes the error dialogs a failed test left open.
        ErrorsHere();
        GuildCliReset();
        ItemCliReset();
        GuildContextDestroy();
    }
    // A map outside region 1 that is no guild hall.
    static uint32_t OrdinaryMap() {
        // Searches the constant data instead of fixing an id. Ids without a row are skipped, and 0
        // comes back if no map fits.
        for (uint32_t id = 1; id < MISSIONS; ++id)
            if (const ConstMission* row = ConstMissionGetClientData(id);
                row && row->type != 4 && row->group != 1)
                return id;
        return 0;
    }
    // Plays the server's side of a login. The guilds' infos (288) go ahead of the messages that
    // refer to them by id (280 and 278), and Sync at the end lets the client take everything in.
    // The test wraps the call in ASSERT_NO_FATAL_FAILURE because a failed assertion here leaves
    // only this method.
    void Session() {
        Send({409, PLAYER, OrdinaryMap(), MISSION_MAP_OUTPOST, 3, 2, 0});
        Send({324, 12, 0});  // the player's inventory
        // After the id, key, name and tag come the status 45, seven cape values, the faction 1,
        // the points 50 and the flags 0.
        Send({288, OWN, uintptr_t(KeyOf(OWN)), uintptr_t(u"Own Guild"), uintptr_t(u"OWN"), 45, 1, 2, 3, 4, 5,
              6, 7, 1, 50, 0});
        Send({288, LEADER, uintptr_t(KeyOf(LEADER)), uintptr_t(u"Leaders"), uintptr_t(u"LD"), 45, 1, 2, 3, 4,
              5, 6, 7, 1, 70, 0});
        Send({288, OTHER, uintptr_t(KeyOf(OTHER)), uintptr_t(u"Others"), uintptr_t(u"OT"), 45, 1, 2, 3, 4, 5,
              6, 7, 1, 20, 0});
        Send({280, OWN, uintptr_t(KeyOf(OWN)), 5});
        Send({285, 5});
        // The last four words are minutes offline, date, presence and rank. Me is thus present
        // with rank 5, while Ann below is 59 minutes offline, with presence 0 and rank 4.
        Send({295, uintptr_t(u"Me"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 0, 0x20002, 1, 5});
        Send({295, uintptr_t(u"Ann"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 59, 0x20002, 0, 4});
        Send({295, uintptr_t(u"Bo"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 0, 0x20002, 1, 3});
        Send({295, uintptr_t(u"Gus"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 0, 0x20002, 2, 2});
        // The message word is a pointer into this buffer, so the buffer has to outlive the Send
        // below.
        TArray<char16_t> event;
        Send({287, 0x40004, uintptr_t(TextEncodeIdToBuffer(&event, 1001))});
        Send({303, uintptr_t(u"Welcome"), uintptr_t(u"Ann")});
        // The third word is the entry kind: 3 for the leading guild, 2 for a member. The own guild
        // is therefore a member here, which is why the test leaves the alliance under the name
        // Leaders.
        Send({278, LEADER, uintptr_t(KeyOf(LEADER)), 3, 0x10001});
        Send({278, OWN, uintptr_t(KeyOf(OWN)), 2, 0x10002});
        Send({291, uintptr_t(KeyOf(20)), uintptr_t(u"Far Guild"), uintptr_t(u"FG"), uintptr_t(u"Inviter"),
              0x30003, 12, GUILD_INVITE_ALLIANCE});
        Send({291, uintptr_t(KeyOf(21)), uintptr_t(u"Hall Guild"), uintptr_t(u"HG"), uintptr_t(u"Host"),
              0x30003, 370, GUILD_INVITE_GUEST});
        Send({284});
        ASSERT_TRUE(Sync());
    }
    // Works only for a player with a guild: without one, child 0 of the window is the invitations
    // page and has no pages below it. The test checks for GuildNavProc before its first use.
    HFrame Page(uint32_t page) const {
        return FrameGetChild(FrameGetChild(FrameGetChild(window, 0), GUILD_NAV_PAGES), page);
    }
    Strings Errors() {
        Strings out;
        m_env.Run([&] { out = ErrorsHere(); });
        return out;
    }
    // The error dialogs' texts, which are then closed; on the event loop's thread.
    Strings ErrorsHere() {
        Strings out;
        std::vector<HFrame> dead;
        // Error dialogs are siblings of the sink's frame, so the walk covers the children of its
        // parent.
        const HFrame root = FrameGetParent(m_sink->Frame());
        for (HFrame f = FrameGetRelative(root, 1, 0); f; f = FrameGetRelative(root, 5, f))
            if (FrameHasClass(f, UiErrorProc)) {
                TArray<char16_t> coded;
                CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(f, 0), 1)), &coded);
                out.push_back(coded.Count() ? Testing::CodedTree(coded.Ptr()) : "");
                dead.push_back(f);
            }
        // Destroyed only after the walk, since each step asks for the sibling after f and needs f
        // alive.
        for (HFrame f : dead)
            FrameDestroy(f);
        return out;
    }
    Strings Chat() {
        Strings out;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                if (heard.id == UI_MSG_COMM_MESSAGE && heard.words[0] == GUILD_CHAT_SUCCESS_CHANNEL)
                    out.push_back(std::string(heard.text.begin(), heard.text.end()));
            // Drops everything heard, not just the chat lines, so the next call returns only what
            // arrived after this one.
            m_sink->Clear();
        });
        return out;
    }
    // Reads the guild client directly, so it is called on the event loop's thread, as Choose does.
    // An unknown name gives ~0u, for which Choose then finds no row.
    uint32_t SlotOf(const char16_t* name) {
        uint32_t it = 0;
        while (const GuildClient::Member* m = GuildCliNextMember(&it))
            if (std::u16string(m->name) == name)
                return m->slot;
        return ~0u;
    }
    // Picks a roster row's menu entry and confirms it.
    void Choose(uint32_t rank, const char16_t* name, uint32_t code) {
        // A failed assertion inside leaves only this lambda. The test itself goes on to wait for
        // the request.
        m_env.Run([&] {
            const HFrame members = FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS);
            const HFrame row = GuildCategoryFindRow(GuildMembersFindCategory(members, rank), SlotOf(name));
            ASSERT_TRUE(row);
            FrameNotify(FrameGetChild(row, GUILD_MEMBER_MENU), UI_CTL_DROP_MENU_NOTIFY_CHOSEN,
                        reinterpret_cast<void*>(uintptr_t(code)), nullptr);
            // The menu choice alone sends nothing to the server: the row puts up a confirmation
            // box as its own child, which must be there once the notification returns, and its yes
            // starts the transaction.
            const HFrame box = FrameGetChild(row, GUILD_MEMBER_CONFIRM);
            ASSERT_TRUE(box);
            FrameNotify(box, GUILD_CONFIRM_YES, nullptr, nullptr);
        });
    }

    HFrame window = 0;
};

TEST_F(GuildLinkTest, GuildWindowFollowsServer) {
    ASSERT_NO_FATAL_FAILURE(Session());
    m_env.Run([&] {
        // Created after the session has arrived, so what is checked next is the window's first
        // reading of the guild client, not its handling of broadcasts.
        window = FrameCreate(0, 0, 33, GuildWindowProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {640, 480});
        FrameLayoutRun();
        ASSERT_TRUE(FrameHasClass(FrameGetChild(window, 0), GuildNavProc));
        const HFrame members = FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS);
        for (uint32_t rank : {5u, 4u, 3u, 2u, 1u}) {
            GuildCategoryView view = {};
            ASSERT_TRUE(GuildCategoryGetView(GuildMembersFindCategory(members, rank), &view)) << rank;
            // Rank 1 has a category though nobody holds it, so both its counts are 0. Rank 4 holds
            // only Ann, giving a total of 1 and 0 online. Gus in rank 2 has presence 2 and still
            // counts as online.
            EXPECT_EQ(rank == 1 ? 0u : 1u, view.total) << rank;
            EXPECT_EQ(rank == 1 || rank == 4 ? 0u : 1u, view.online) << rank;
        }
        const HFrame history =
            CtlViewGetPage(FrameGetChild(FrameGetChild(Page(GUILD_PAGE_STATUS), 1), GUILD_HISTORY_LIST));
        EXPECT_TRUE(FrameGetRelative(history, 1, 0));
        EXPECT_TRUE(FrameGetChild(Page(GUILD_PAGE_ALLIANCE), GUILD_ALLIANCE_INVITES))
            << "an alliance invitation";
    });
    // Forgets what was broadcast while the session loaded, so the first Chat below holds the
    // kick's line alone.
    m_sink->Clear();

    // Kicking an officer: confirmed in the window, answered with success.
    Choose(4, u"Ann", TRANSACTION_KICK);
    Words request = Got(186);
    ASSERT_GE(request.size(), 2u);
    // Word 1 of a request is its transaction id. The answer 306 carries it back with a result
    // code, 0 meaning success, and that id is how the client finds the pending record.
    Send({306, request[1], 0});
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Strings{"1849('Ann')"}, Chat());
    // Demoting her: the server refuses with 26.
    Choose(4, u"Ann", TRANSACTION_DEMOTE);
    // Ann's row could be chosen again because the kick's answer only reports the outcome. No
    // message has taken her off the roster.
    request = Got(179);
    Send({306, request[1], 26});
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Strings{"620('Ann')"}, Errors());

    // Every other request of the window reaches the server; each answer finds its own record.
    struct Case {
        uint32_t type;
        // A name pointer, an invitation slot, a guild id or 0, depending on the type. The separate
        // name is the one quoted in the expected text.
        uintptr_t operand;
        const char16_t* name;
        uint32_t msgId;
        uint32_t code;
        const char* said;
    };
    // The client assigns the slots, so they are looked up by kind before the table of cases is
    // built.
    uint32_t allianceInvite = 0, guestInvite = 0;
    m_env.Run([&] {
        uint32_t it = 0;
        while (const GuildClient::Invite* invite = GuildCliNextInvite(&it))
            (invite->kind == GUILD_INVITE_ALLIANCE ? allianceInvite : guestInvite) = invite->slot;
    });
    const Case cases[] = {
        {TRANSACTION_MAKE_LEADER, uintptr_t(u"Bo"), u"Bo", 180, 0, "1837('Bo')"},
        {TRANSACTION_INVITE_MEMBER, uintptr_t(u"Newbie"), u"Newbie", 181, 14, "625('Newbie')"},
        {TRANSACTION_ACCEPT_INVITE, allianceInvite, u"Far Guild", 182, 3, "34372('Far Guild')"},
        {TRANSACTION_DECLINE_INVITE, allianceInvite, u"Far Guild", 183, 0, "27932('Far Guild')"},
        {TRANSACTION_REMOVE_GUEST, uintptr_t(u"Gus"), u"Gus", 184, 0, "1847('Gus')"},
        {TRANSACTION_EXPEL_GUILD, OTHER, u"Others", 185, 13, "28239('Others')"},
        {TRANSACTION_LEAVE, 0, u"Own Guild", 187, 20, "28241('Own Guild')"},
        {TRANSACTION_LEAVE_ALLIANCE, 0, u"Leaders", 188, 0, "27936('Leaders')"},
        {TRANSACTION_PROMOTE, uintptr_t(u"Bo"), u"Bo", 189, 0, "1851('Bo')"},
        {TRANSACTION_CANCEL_MEMBER_INVITE, uintptr_t(u"Newbie"), u"Newbie", 191, 17, "27928('Newbie')"},
    };
    // For example, expelling guild 6 goes out as message 185, is answered with 13 and must open
    // one dialog reading 28239 with the name Others. Chat and Errors both empty what they read, so
    // each case sees only its own outcome.
    for (const Case& c : cases) {
        uint32_t id = 0;
        m_env.Run([&] { id = GuildTransactionStart(c.type, c.operand, c.name); });
        // An id of 0 would mean that the guild client answered inside the call, and then no
        // request would reach the server to be checked.
        ASSERT_NE(0u, id) << c.msgId;
        request = Got(c.msgId);
        ASSERT_GE(request.size(), 2u);
        EXPECT_EQ(id, request[1]) << c.msgId;
        Send({306, id, c.code});
        ASSERT_TRUE(Sync());
        if (c.code == 0)
            EXPECT_EQ(Strings{c.said}, Chat()) << c.msgId;
        else
            EXPECT_EQ(Strings{c.said}, Errors()) << c.msgId;
    }
    // The message of the day goes out from its panel, as no transaction.
    m_env.Run([&] {
        const HFrame motd = FrameGetChild(Page(GUILD_PAGE_STATUS), 0);
        CtlBtnClick(FrameGetChild(motd, GUILD_MOTD_BTN_EDIT));
        FrameNotify(FrameGetChild(motd, GUILD_MOTD_BTN_EDIT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        CtlEditSetText(FrameGetChild(motd, GUILD_MOTD_EDIT), u"Train tonight");
        FrameNotify(FrameGetChild(motd, GUILD_MOTD_BTN_SUBMIT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    });
    request = Got(190);
    ASSERT_GE(request.size(), 2u);
    // The word that holds the id in a transaction is 0 here, so there is no pending record and the
    // test sends no 306 in reply.
    EXPECT_EQ(0u, request[1]);
    EXPECT_FALSE(m_session->Failed());
}

}  // namespace guildlinktest

}  // namespace GuildLinkTestLocal
