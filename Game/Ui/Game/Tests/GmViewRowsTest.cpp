// The game view's window, chat-line and notification rows on the real frame system, headless: a
// game message goes in as the client that owns it broadcasts it; the dialog it opens, the chat line
// it posts, the preference it sets or the broadcast it makes is read back.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Testing/CliHarness.h"
#include "Testing/ProgramWiring.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace GmViewRowsTest {
namespace {

using namespace GmViewTesting;

constexpr Mode OUTPOST = {MISSION_MAP_OUTPOST, 0, 1, 0, 0};
constexpr Mode GAME_MAP = {MISSION_MAP_GAME, 0, -1, 0, 0};
constexpr Mode OBSERVING = {MISSION_MAP_GAME, 1, -1, 0, 0};

struct Heard {
    uint32_t msg;
    uint32_t commType;
    std::u16string text;
    uint32_t value;
};
std::vector<Heard>* s_gmViewRowsHeard;

uint32_t ListenProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= UI_MSG_FIRST && s_gmViewRowsHeard) {
        Heard h{hdr.msgId, 0, {}, uint32_t(reinterpret_cast<uintptr_t>(data))};
        if (hdr.msgId == UI_MSG_COMM_MESSAGE) {
            const auto* line = static_cast<const CommUiMessage*>(data);
            h.commType = line->commType;
            h.text = line->codedText;
        } else if (hdr.msgId == UI_MSG_SERVER_TEXT && data) {
            h.text = static_cast<const MissionServerText*>(data)->text;
        }
        s_gmViewRowsHeard->push_back(h);
    }
    return FrameDefProc(hdr, data, out);
}

// The coded form of a text without parameters, as it appears inside a line.
std::u16string Coded(TextId id) {
    return TextEncodeId(id);
}

class GmViewRows : public GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        s_gmViewRowsHeard = &m_heard;
    }
    void TearDown() override {
        if (m_listener && FrameIsValid(m_listener))
            FrameDestroy(m_listener);
        s_gmViewRowsHeard = nullptr;
        GmViewSetStartMenuAvailability(nullptr);
        GmViewFixture::TearDown();
    }
    void Listen(std::initializer_list<uint32_t> msgs) {
        m_listener = FrameCreate(m_parent, 0, 78, ListenProc, nullptr, nullptr);
        for (uint32_t msg : msgs)
            FrameRegisterMsg(m_listener, msg);
    }
    std::vector<Heard> Lines() const {
        std::vector<Heard> lines;
        for (const Heard& h : m_heard)
            if (h.msg == UI_MSG_COMM_MESSAGE)
                lines.push_back(h);
        return lines;
    }
    bool Open(uint32_t dialog) const { return DialogGetFrame(m_view, dialog) != 0; }

    std::vector<Heard> m_heard;
    HFrame m_listener = 0;
};

struct WindowRow {
    const char* name;
    uint32_t msg;
    std::vector<uint32_t> words;  // empty: no record
    uint32_t dialog;
};

// Each row's message opens its dialog; the record travels as the dialog's create parameter.
TEST_F(GmViewRows, WindowMessagesOpenTheirDialogs) {
    const uint32_t bosses[] = {5, 6};
    const uint32_t skills[] = {100};
    const CharListsNotice capture = {0, 1, skills, 2, bosses};
    const char16_t notice[] = u"notice";
    const WindowRow rows[] = {
        {"auto tournament", UI_MSG_SERVER_KIND_1, {3}, 9},
        {"deck builder", UI_MSG_DECK_BUILDER_OPEN, {7}, 10},
        {"dye", UI_MSG_INV_DYE_EQUIPMENT, {11, 12}, GM_DLG_DYE},
        {"hair style", UI_MSG_HAIR_STYLE_SHOW, {}, GM_DLG_HAIR_STYLE},
        {"skill trainer", UI_MSG_SKILL_NOTICE, {41, 55, 1}, GM_DLG_SKILL_PLACE},
    };
    Enter(OUTPOST);
    for (const WindowRow& row : rows) {
        EXPECT_FALSE(Open(row.dialog)) << row.name;
        FrameBroadcastMsg(row.msg, row.words.empty() ? nullptr : row.words.data(), nullptr);
        EXPECT_TRUE(Open(row.dialog)) << row.name;
    }
    EXPECT_EQ(41u, GmViewDetail::View().dialogueAgent) << "the trainer is the one talked to";
    FrameBroadcastMsg(UI_MSG_LISTS_REVERSED, &capture, nullptr);
    EXPECT_TRUE(Open(GM_DLG_SKILL_CAPTURE));
    // The announcement shows one notice at a time: a second replaces the window.
    FrameBroadcastMsg(UI_MSG_SERVER_NOTICE, const_cast<char16_t*>(notice), nullptr);
    const HFrame first = DialogGetFrame(m_view, GM_DLG_ANNOUNCEMENT);
    ASSERT_TRUE(first);
    FrameBroadcastMsg(UI_MSG_SERVER_NOTICE, const_cast<char16_t*>(notice), nullptr);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(Open(GM_DLG_ANNOUNCEMENT));
}

// The toggles close what is open: the tournament window and the deck builder.
TEST_F(GmViewRows, ToggleMessagesCloseAnOpenDialog) {
    Enter(OUTPOST);
    for (uint32_t pass = 0; pass < 2; ++pass) {
        FrameBroadcastMsg(UI_MSG_AUTO_TOURN_TOGGLE, nullptr, nullptr);
        EXPECT_EQ(pass == 0, Open(9)) << pass;
        const uint32_t agent[1] = {7};
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_OPEN, agent, nullptr);
        EXPECT_EQ(pass == 0, Open(10)) << pass;
    }
}

// What the feat board is told: each feat message it receives as a frame message of its own.
constexpr uint32_t GM_DLG_FEAT_BOARD = 12;
std::vector<std::pair<uint32_t, uint32_t>>* s_gmViewRowsFeats;

uint32_t FeatBoardStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_SERVER_KIND_2 && data && s_gmViewRowsFeats) {
        const auto* words = static_cast<const uint32_t*>(data);
        s_gmViewRowsFeats->push_back({words[0], words[1]});
    }
    return FrameDefProc(hdr, data, out);
}

// A feat to show {agent, feat} opens the feat board and tells it the feat; while the board is open
// the view leaves the next feat to the board, which hears it itself, and opens no second board.
TEST_F(GmViewRows, AFeatToShowOpensTheBoardAndTellsItTheFeat) {
    std::vector<std::pair<uint32_t, uint32_t>> feats;
    s_gmViewRowsFeats = &feats;
    const FrameProc board = GmViewGetDialogProc(GM_DLG_FEAT_BOARD);
    GmViewSetDialogProc(GM_DLG_FEAT_BOARD, FeatBoardStandIn);
    Enter(OUTPOST);
    const uint32_t first[2] = {23, 4};
    FrameBroadcastMsg(UI_MSG_SERVER_KIND_2, const_cast<uint32_t*>(first), nullptr);
    const HFrame open = DialogGetFrame(m_view, GM_DLG_FEAT_BOARD);
    EXPECT_TRUE(open);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{23, 4}}), feats);
    const uint32_t second[2] = {23, 5};
    FrameBroadcastMsg(UI_MSG_SERVER_KIND_2, const_cast<uint32_t*>(second), nullptr);
    EXPECT_EQ(open, DialogGetFrame(m_view, GM_DLG_FEAT_BOARD)) << "the open board stays";
    EXPECT_EQ(1u, feats.size()) << "the open board is not told twice";
    GmViewSetDialogProc(GM_DLG_FEAT_BOARD, board);
    s_gmViewRowsFeats = nullptr;
}

struct ModeRow {
    uint32_t mode;
    TextId text;
};

// A hero's behaviour line names the hero (unknown here) and the mode's text; a mode the character
// client would have refused is a fault.
TEST_F(GmViewRows, HeroBehaviourLinesNameTheMode) {
    Enter(GAME_MAP);
    Listen({UI_MSG_COMM_MESSAGE});
    const ModeRow rows[] = {{0, 56359}, {1, 56360}, {2, 56361}};
    for (const ModeRow& row : rows) {
        m_heard.clear();
        const CharActiveHero hero = {3, 0, 0, row.mode, {}, 0};
        FrameBroadcastMsg(UI_MSG_HERO_AI_MODE, const_cast<CharActiveHero*>(&hero), nullptr);
        const std::vector<Heard> lines = Lines();
        ASSERT_EQ(1u, lines.size()) << row.mode;
        EXPECT_EQ(11u, lines[0].commType);
        EXPECT_EQ(0u, lines[0].text.find(Coded(1643).substr(0, 1))) << "the speaker's line";
        EXPECT_NE(std::u16string::npos, lines[0].text.find(Coded(row.text))) << row.mode;
        EXPECT_NE(std::u16string::npos, lines[0].text.find(Coded(3))) << "an agent out of view is unknown";
    }
    const CharActiveHero bad = {3, 0, 0, 3, {}, 0};
    EXPECT_ASSERT(FrameBroadcastMsg(UI_MSG_HERO_AI_MODE, const_cast<CharActiveHero*>(&bad), nullptr),
                  "No valid case for switch variable 'hero.aiMode'");
}

struct ReminderRow {
    int32_t points;
    int32_t second;
    bool reminded;
};

// A hero arriving with at least 10 unspent points that exceed half its second figure is reminded
// of them; a hero whose attributes the server has not told yet is not.
TEST_F(GmViewRows, HeroesArriveWithAReminderOfTheirUnspentPoints) {
    Enter(OUTPOST);
    Listen({UI_MSG_COMM_MESSAGE});
    constexpr AgentId HERO = 4321;
    const CharActiveHero hero = {3, HERO, 0, 0, {}, 0};
    FrameBroadcastMsg(UI_MSG_HERO_ACTIVATED, const_cast<CharActiveHero*>(&hero), nullptr);
    EXPECT_TRUE(Lines().empty()) << "no attributes yet";
    const ReminderRow rows[] = {{9, 0, false}, {10, 19, true}, {10, 20, false}, {30, 40, true}};
    for (const ReminderRow& row : rows) {
        m_heard.clear();
        ASSERT_TRUE(CharCliAttribCreate(HERO, row.points, row.second));
        FrameBroadcastMsg(UI_MSG_HERO_ACTIVATED, const_cast<CharActiveHero*>(&hero), nullptr);
        const std::vector<Heard> lines = Lines();
        ASSERT_EQ(row.reminded ? 1u : 0u, lines.size()) << row.points << " of " << row.second;
        if (row.reminded) {
            EXPECT_EQ(11u, lines[0].commType);
        }
        CharCliAttribRemove(HERO);
    }
}

// A map's start: in an outpost the own guild's message of the day, name and tag, each while it is
// not empty; then, for every hero, its unspent points (any map) and, on game maps, an empty skill
// bar and a missing weapon, in the hero's own name when its record has one.
TEST_F(GmViewRows, AMapStartPostsTheGuildLinesAndWhatHeroesLack) {
    constexpr uint32_t ITEM_PROTOCOL = 0x76;
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    Testing::CCliMsgHarness items{ITEM_PROTOCOL, itemRows.send, itemRows.sendCount, itemRows.recv,
                                  itemRows.recvCount};
    ItemCliSetConn(items.Conn());
    const auto item = [&](std::vector<uintptr_t> values) {
        ASSERT_TRUE(items.Deliver(values.data(), uint32_t(values.size())));
    };
    // Ria (hero 3): named, 10 points of a second figure 19, a skill and a weapon.
    // Hero 16: unnamed, no attributes, an empty bar and an empty hand.
    constexpr AgentId RIA = 4321, SIXTEEN = 4322;
    CharHeroData ria{};
    ria.hero = 3;
    ria.lookFlags = 1;
    std::u16string(u"Ria").copy(ria.name, 3);
    CharHeroData sixteen{};
    sixteen.hero = 16;
    ASSERT_TRUE(CharCliHeroDataAdd(ria, 0));
    ASSERT_TRUE(CharCliHeroDataAdd(sixteen, 0));
    ASSERT_TRUE(CharCliHeroActivate(3, RIA, 13, 0));
    ASSERT_TRUE(CharCliHeroActivate(16, SIXTEEN, 14, 0));
    ASSERT_TRUE(CharCliAttribCreate(RIA, 10, 19));
    const uint32_t skills[8] = {5}, copies[8] = {};
    ASSERT_TRUE(CharCliSkillBarSet(RIA, 8, skills, copies, 1));
    for (uint32_t inventory : {13u, 14u}) {
        item({324, inventory, 1});
        item({319, inventory, 2, 0, 50 + inventory, 9, 0});
    }
    item({350, 7, 107, 2, 0, 0, 0, 0, 0, 10});
    item({318, 13, 7, 63, 0});

    const auto lines = [&] {
        std::vector<std::pair<uint32_t, std::u16string>> out;
        for (const Heard& h : Lines())
            out.push_back({h.commType, h.text});
        return out;
    };
    const auto says = [](const std::u16string& name, CodedString body, bool literal) {
        TArray<char16_t> line;
        if (literal)
            TextEncodeToBuffer(&line, 1643, TEXT_PARAM_LITERAL1, name.c_str(), TEXT_PARAM_CODED2, body,
                               TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&line, 1643, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED2, body,
                               TEXT_PARAM_END);
        return std::u16string(line.Ptr());
    };
    const auto key = [](uint32_t action) {
        uint32_t cursor = 0, bound = 0;
        return std::u16string(ConstKeyGetName(FrameEnumKeys(action, &cursor, &bound) ? bound : action));
    };
    const std::u16string points = says(
        u"Ria", TextEncode(56362, TEXT_PARAM_NUM1, 10u, TEXT_PARAM_CODED1, key(143).c_str(), TEXT_PARAM_END),
        true);

    // An outpost without a guild: Ria's points only.
    Listen({UI_MSG_COMM_MESSAGE});
    Enter(OUTPOST);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::u16string>>{{11, points}}), lines());
    FrameDestroy(m_view);
    m_heard.clear();

    // With a guild and its message of the day, the outpost greets with the three guild lines first.
    Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> guildRows;
    Testing::CCliMsgHarness guilds{0x7C, guildRows.send, guildRows.sendCount, guildRows.recv,
                                   guildRows.recvCount};
    const uint8_t guildKey[16] = {3};
    const auto guild = [&](std::vector<uintptr_t> values) {
        ASSERT_TRUE(guilds.Deliver(values.data(), uint32_t(values.size())));
    };
    guild({288, 3, uintptr_t(guildKey), uintptr_t(u"Wardens"), uintptr_t(u"WRD"), 20, 1, 2, 3, 4, 5, 600, 7,
           0, 0, 0});
    guild({280, 3, uintptr_t(guildKey), 4});
    guild({303, uintptr_t(u"Meet at noon"), uintptr_t(u"Ann")});
    m_heard.clear();
    Enter(OUTPOST);
    const auto guildLine = [](TextId text, const char16_t* value) {
        return std::pair<uint32_t, std::u16string>{
            10, TextEncode(text, TEXT_PARAM_LITERAL1, value, TEXT_PARAM_END)};
    };
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::u16string>>{guildLine(32923, u"Meet at noon"),
                                                                guildLine(32921, u"Wardens"),
                                                                guildLine(32922, u"WRD"),
                                                                {11, points}}),
              lines());
    FrameDestroy(m_view);
    m_heard.clear();

    // A game map: the unnamed hero 16 speaks in its agent's name.
    Enter(GAME_MAP);
    const std::u16string agentName = CharCliAgentGetName(SIXTEEN);
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {
        {11, points},
        {11, says(agentName, TextEncode(56560, TEXT_PARAM_CODED1, key(143).c_str(), TEXT_PARAM_END), false)},
        {11, says(agentName, TextEncode(56561, TEXT_PARAM_CODED1, key(139).c_str(), TEXT_PARAM_END), false)},
    };
    EXPECT_EQ(expected, lines());
    FrameDestroy(m_view);
    m_heard.clear();

    CharCliAttribRemove(RIA);
    CharCliHeroDeactivate(RIA);
    CharCliHeroDeactivate(SIXTEEN);
    ItemCliReset();
    ItemCliSetConn(nullptr);
    GuildCliReset();
}

// The attribute notices keep the skill lists' group states while no list is open: a rank gained
// opens the attribute's group, the unlisted notice of a rank lost closes it; a notice without its
// entry changes nothing.
TEST_F(GmViewRows, TheAttributeNoticesOpenAndCloseTheSkillGroupsWithoutAList) {
    constexpr AgentId RIA = 4321;
    CharHeroData ria{};
    ria.hero = 3;
    ASSERT_TRUE(CharCliHeroDataAdd(ria, 0));
    ASSERT_TRUE(CharCliHeroActivate(3, RIA, 13, 0));
    ASSERT_TRUE(CharCliAttribCreate(RIA, 20, 0));
    ASSERT_TRUE(CharCliAttribSetOne(RIA, 0, 1, 1));
    ASSERT_FALSE(SkillListContext::GetState(RIA, 1, 0, 0)) << "no view, no row: nothing followed it";
    Enter(OUTPOST);
    CharAttribNotice notice{RIA, nullptr};
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &notice, nullptr);
    EXPECT_FALSE(SkillListContext::GetState(RIA, 1, 0, 0));
    notice.entry = CharCliAttribGet(RIA, 0);
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &notice, nullptr);
    EXPECT_TRUE(SkillListContext::GetState(RIA, 1, 0, 0));
    ASSERT_TRUE(CharCliAttribSetOne(RIA, 0, 0, 0));
    uint32_t unlisted[2] = {RIA, 0};
    FrameBroadcastMsg(UI_MSG_ATTRIB_UNLISTED, unlisted, nullptr);
    EXPECT_FALSE(SkillListContext::GetState(RIA, 1, 0, 0));
    SkillListContext::Clear();
    CharCliAttribRemove(RIA);
    CharCliHeroDeactivate(RIA);
}

struct InviteRow {
    uint32_t kind;
    TextId text;  // 0: no line
};

// Guild invitations of kinds 0..2 post their line; other kinds none.
TEST_F(GmViewRows, GuildInvitationsPostTheLineOfTheirKind) {
    Enter(OUTPOST);
    Listen({UI_MSG_COMM_MESSAGE});
    const InviteRow rows[] = {{0, 32919}, {1, 1844}, {2, 32920}, {3, 0}};
    for (const InviteRow& row : rows) {
        m_heard.clear();
        GuildClient::Invite invite{};
        std::u16string(u"Keepers").copy(invite.guildName, 7);
        std::u16string(u"KP").copy(invite.tag, 2);
        invite.kind = row.kind;
        FrameBroadcastMsg(UI_MSG_GUILD_INVITE_ADDED, &invite, nullptr);
        const std::vector<Heard> lines = Lines();
        if (!row.text) {
            EXPECT_TRUE(lines.empty()) << row.kind;
            continue;
        }
        ASSERT_EQ(1u, lines.size()) << row.kind;
        EXPECT_EQ(10u, lines[0].commType);
        EXPECT_NE(std::u16string::npos, lines[0].text.find(u"Keepers")) << row.kind;
        EXPECT_EQ(row.kind != 0, lines[0].text.find(u"KP") != std::u16string::npos) << row.kind;
    }
    EXPECT_ASSERT(FrameBroadcastMsg(UI_MSG_GUILD_INVITE_ADDED, nullptr, nullptr), "msg.data");
}

struct BagRow {
    uint32_t bagSlot;
    uint32_t pref;  // 0: none set
};

// A bag added to a slot remembers it in that slot's flag preference; slots past the belt pouch
// have none.
TEST_F(GmViewRows, BagsAddedSetTheirSlotsFlagPreference) {
    Enter(OUTPOST);
    const BagRow rows[] = {{0, 61}, {1, 62}, {3, 64}, {4, 79}, {5, 0}};
    for (const BagRow& row : rows) {
        for (uint32_t pref : {61u, 62u, 63u, 64u, 79u})
            PrefSetFlag(pref, false);
        const uint32_t added[3] = {1, row.bagSlot, 900};
        FrameBroadcastMsg(UI_MSG_ITEM_BAG_ADDED, added, nullptr);
        for (uint32_t pref : {61u, 62u, 63u, 64u, 79u})
            EXPECT_EQ(pref == row.pref, PrefGetFlag(pref)) << "slot " << row.bagSlot << " pref " << pref;
    }
}

// The first pickup outside the first region only clears the preference that waits for it.
TEST_F(GmViewRows, AnItemPickedUpOutsideTheFirstRegionClearsItsPreference) {
    Enter(OUTPOST);
    PrefSetFlag(48, true);
    FrameBroadcastMsg(UI_MSG_ITEM_PICKED_UP, nullptr, nullptr);
    EXPECT_TRUE(PrefGetFlag(48)) << "no item, nothing";
    FrameBroadcastMsg(UI_MSG_ITEM_PICKED_UP, reinterpret_cast<void*>(uintptr_t(77)), nullptr);
    if (MissionCliGetMapRegion() != 1) {
        EXPECT_FALSE(PrefGetFlag(48));
        EXPECT_FALSE(Open(GM_DLG_INVENTORY));
    }
}

// The customization dialog's query is answered with the view's customizable elements.
TEST_F(GmViewRows, TheLayoutQueryGetsTheCustomizableElements) {
    Enter(OUTPOST);
    GmViewCustomize table{};
    GmViewGetCustomizeTable(m_view, &table);
    DlgLayoutQuery query{};
    FrameBroadcastMsg(UI_MSG_LAYOUT_QUERY_WINDOWS, &query, nullptr);
    EXPECT_EQ(m_view, query.root);
    EXPECT_EQ(table.codeCount, query.count);
    EXPECT_EQ(table.codes, query.childCodes);
    EXPECT_EQ(148u, query.firstPlaceCode);
}

// The movement released by the server closes the NPC windows unless the target is the one talked
// to.
TEST_F(GmViewRows, ReleasedMovementClosesTheNpcWindowsOfAnotherAgent) {
    Enter(OUTPOST);
    GmViewOpenDialog(m_view, GM_DLG_NPC_INTERACT, true, 0);
    GmViewDetail::View().dialogueAgent = AvGetTarget();
    FrameBroadcastMsg(UI_MSG_MOVEMENT_RELEASED, nullptr, nullptr);
    EXPECT_TRUE(Open(GM_DLG_NPC_INTERACT));
    GmViewDetail::View().dialogueAgent = AvGetTarget() + 1;
    FrameBroadcastMsg(UI_MSG_MOVEMENT_RELEASED, nullptr, nullptr);
    EXPECT_FALSE(Open(GM_DLG_NPC_INTERACT));
}

// ---- Notifications ----

bool AnyItem(uint32_t) {
    return true;
}

struct NotifyRow {
    const char* name;
    uint32_t child;
    uint32_t notify;
    uintptr_t data;
    uint32_t heardMsg;    // a broadcast the view makes, or 0
    uint32_t openDialog;  // a dialog it opens, or GM_DIALOGS
};

// Children's notifications: each row's child code and notification make its broadcast or open its
// dialog; others are not the view's.
TEST_F(GmViewRows, ChildNotificationsActByTable) {
    GmViewSetStartMenuAvailability(AnyItem);
    Enter(OUTPOST);
    Listen({UI_MSG_TRAVEL_TO_OWN_MAP, UI_MSG_CORE_ACTION_PLAYER});
    const NotifyRow rows[] = {
        {"own map question confirmed", 97, 12, 0, UI_MSG_TRAVEL_TO_OWN_MAP, GM_DIALOGS},
        {"own map question other", 97, 7, 0, 0, GM_DIALOGS},
        {"trade button", 125, 7, 0, UI_MSG_CORE_ACTION_PLAYER, GM_DIALOGS},
        {"level progress", 85, 7, 0, 0, 10},
        {"mobile bar button 6: item 4", 95, 7, 6, 0, 13},
        {"mobile bar button 11: none", 95, 7, 11, 0, GM_DIALOGS},
        {"start menu bar item 7", 122, 11, 7, 0, GM_DLG_INVENTORY},
    };
    for (const NotifyRow& row : rows) {
        m_heard.clear();
        for (uint32_t dialog = 0; dialog < GM_DIALOGS; ++dialog)
            GmViewOpenDialog(m_view, dialog, false, 0);
        FrameNotifyData notify{0, row.child, row.notify, reinterpret_cast<void*>(row.data), nullptr, 0};
        const bool taken = GmViewChildNotify(m_view, notify);
        EXPECT_EQ(row.heardMsg != 0 || row.openDialog != GM_DIALOGS, taken) << row.name;
        EXPECT_EQ(row.heardMsg ? 1u : 0u, m_heard.size()) << row.name;
        if (row.heardMsg && !m_heard.empty()) {
            EXPECT_EQ(row.heardMsg, m_heard[0].msg) << row.name;
        }
        if (row.openDialog != GM_DIALOGS) {
            EXPECT_TRUE(Open(row.openDialog)) << row.name;
        }
    }
}

// The proximity list's activation runs the entry's world action (an agent out of view: nothing).
TEST_F(GmViewRows, TheProximityListsActivationIsTheViews) {
    Enter(OUTPOST);
    GmProximityEntry entry{0, 2};
    EXPECT_TRUE(GmViewChildNotify(m_view, {0, 103, GM_PROXIMITY_NOTIFY_ACTIVATE, &entry, nullptr, 0}));
    EXPECT_FALSE(GmViewChildNotify(m_view, {0, 103, 8, &entry, nullptr, 0}));
}

// A dialog's close request closes it; the trade window's turns stamp the trade time and bring the
// inventory.
TEST_F(GmViewRows, DialogNotificationsCloseAndFollowTheTrade) {
    Enter(OUTPOST);
    GmViewOpenDialog(m_view, 13, true, 0);
    FrameNotifyData close{0, GM_VIEW_CHILD_DIALOG_FIRST + 13, 1, nullptr, nullptr, 0};
    EXPECT_TRUE(GmViewChildNotify(m_view, close));
    EXPECT_FALSE(Open(13));
    GmViewDetail::View().waitStart = 0;
    EXPECT_TRUE(GmViewDialogNotify(m_view, GM_DLG_TRADE, {0, 0, 7, nullptr, nullptr, 0}));
    EXPECT_NE(0u, GmViewDetail::View().waitStart);
    EXPECT_TRUE(GmViewDialogNotify(m_view, GM_DLG_TRADE, {0, 0, 8, nullptr, nullptr, 0}));
    EXPECT_TRUE(Open(GM_DLG_INVENTORY));
    // The inventory asks whether the aggregate inventory is open, and closes it.
    GmViewOpenDialog(m_view, GM_DLG_INV_AGGREGATE, true, 0);
    uint32_t open = 0;
    EXPECT_TRUE(GmViewDialogNotify(m_view, GM_DLG_INVENTORY, {0, 0, 9, nullptr, &open, 0}));
    EXPECT_EQ(1u, open);
    EXPECT_TRUE(GmViewDialogNotify(m_view, GM_DLG_INVENTORY, {0, 0, 8, nullptr, nullptr, 0}));
    EXPECT_FALSE(Open(GM_DLG_INV_AGGREGATE));
    EXPECT_FALSE(GmViewDialogNotify(m_view, 13, {0, 0, 7, nullptr, nullptr, 0})) << "not the view's";
}

// Observing, the key of start-menu items 10 and 11 asks about the travel to the own map; the
// question's yes travels.
TEST_F(GmViewRows, AnObserverIsAskedAboutTheTravelToItsOwnMap) {
    GmViewSetStartMenuAvailability(AnyItem);
    Enter(OBSERVING);
    Listen({UI_MSG_TRAVEL_TO_OWN_MAP});
    FrameKeyMsg key{194, 0, 0};
    Send(m_view, FRAME_MSG_KEY_DOWN, &key);
    const HFrame question = FrameGetChild(m_view, 97);
    ASSERT_TRUE(question);
    EXPECT_TRUE(FrameHasClass(question, UiCtlDlgMsgProc));
    EXPECT_FALSE(Open(26));
    FrameNotifyData yes{question, 97, 12, nullptr, nullptr, 0};
    Send(m_view, FRAME_MSG_NOTIFY, &yes);
    ASSERT_EQ(1u, m_heard.size());
    EXPECT_EQ(UI_MSG_TRAVEL_TO_OWN_MAP, m_heard[0].msg);
}

// A pinned dialog stays when the others are asked to close.
TEST_F(GmViewRows, PinnedDialogsStayWhenTheOthersClose) {
    Enter(OUTPOST);
    const HFrame friends = GmViewOpenDialog(m_view, 13, true, 0);
    const HFrame guild = GmViewOpenDialog(m_view, 14, true, 0);
    ASSERT_TRUE(friends && guild);
    Vec2 position{}, size{};
    uint32_t flags = 0;
    FrameGetGeometry(guild, &position, &size, nullptr, &flags);
    FrameSetRectEx(guild, position, size, flags | FRAME_PLACEMENT_TOGGLED);
    EXPECT_TRUE(GmViewCloseUnpinnedDialogs(m_view, false));
    EXPECT_FALSE(Open(13));
    EXPECT_TRUE(Open(14));
    EXPECT_FALSE(GmViewCloseUnpinnedDialogs(m_view, false)) << "only the pinned one is left";
}

// The swipe zone follows only the touch that began on it: another touch's tap or release is
// ignored; the held touch's tap ends it. The joystick walks and closes the NPC windows.
TEST_F(GmViewRows, TheSwipeZoneFollowsTheTouchThatBeganOnIt) {
    Enter(OUTPOST);
    const auto swipe = [&](uint32_t notifyId, uint32_t touch) {
        GmSwipeRecord record{touch, 10.0f, 20.0f};
        FrameNotifyData notify{0, 12, notifyId, &record, nullptr, 0};
        EXPECT_TRUE(GmViewChildNotify(m_view, notify));
        return GmViewDetail::View().touchId;
    };
    EXPECT_EQ(3, swipe(GM_SWIPE_NOTIFY_DOWN, 3));
    EXPECT_EQ(3, swipe(GM_SWIPE_NOTIFY_DOWN, 4)) << "a second touch is not followed";
    EXPECT_EQ(3, swipe(GM_SWIPE_NOTIFY_TAP, 4));
    EXPECT_EQ(3, swipe(GM_SWIPE_NOTIFY_RELEASE, 4));
    EXPECT_EQ(-1, swipe(GM_SWIPE_NOTIFY_TAP, 3)) << "the held touch's tap ends it";
    EXPECT_EQ(5, swipe(GM_SWIPE_NOTIFY_DOWN, 5));
    EXPECT_EQ(-1, swipe(GM_SWIPE_NOTIFY_RELEASE, 5));
    GmViewOpenDialog(m_view, GM_DLG_NPC_INTERACT, true, 0);
    GmJoystickOutput stick{0.5f, 0.0f, 30.0f, 0.0f};
    FrameNotifyData move{0, 84, GM_JOYSTICK_NOTIFY_MOVE, &stick, nullptr, 0};
    EXPECT_TRUE(GmViewChildNotify(m_view, move));
    EXPECT_FALSE(Open(GM_DLG_NPC_INTERACT));
    FrameNotifyData gone{0, 84, GM_JOYSTICK_NOTIFY_ACTIVE, nullptr, nullptr, 0};
    EXPECT_TRUE(GmViewChildNotify(m_view, gone));
}

// An upgrade of an item the client does not know is not begun; the server's window opens only for
// the pending upgrade, anew each time.
TEST_F(GmViewRows, TheUpgradeWindowOpensForThePendingUpgradeOnly) {
    Enter(OUTPOST);
    const uint32_t unknown[4] = {0, 3, 4040, 4041};
    FrameBroadcastMsg(UI_MSG_INV_APPLY_UPGRADE, unknown, nullptr);
    EXPECT_EQ(0u, GmViewDetail::View().pendingUpgrade[1]);
    const uint32_t open[2] = {1, 77};
    FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_OPEN, open, nullptr);
    EXPECT_FALSE(Open(GM_DLG_INV_UPGRADE));
    FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_READY, nullptr, nullptr);
    uint32_t* pending = GmViewDetail::View().pendingUpgrade;
    pending[0] = 4041;
    pending[1] = 4040;
    FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_OPEN, open, nullptr);
    const HFrame first = DialogGetFrame(m_view, GM_DLG_INV_UPGRADE);
    ASSERT_TRUE(first);
    FrameBroadcastMsg(UI_MSG_ITEM_UPGRADE_OPEN, open, nullptr);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(Open(GM_DLG_INV_UPGRADE));
}

// A quest the character client takes is announced by its name in the notice queue; one without a
// name is not.
TEST_F(GmViewRows, AQuestTakenIsAnnouncedByItsName) {
    Enter(OUTPOST);
    Listen({UI_MSG_SERVER_TEXT});
    const std::u16string name = Coded(731);
    const AgentPosition at{100.0f, 200.0f, 0, 0};
    ASSERT_TRUE(CharCliRecvChallenge(41, at, 5, 0, name.c_str(), u"", u"", 0));
    ASSERT_EQ(1u, m_heard.size());
    EXPECT_NE(std::u16string::npos, m_heard[0].text.find(name));
    m_heard.clear();
    ASSERT_TRUE(CharCliRecvChallenge(42, at, 5, 0, u"", u"", u"", 0));
    EXPECT_TRUE(m_heard.empty()) << "no name, no notice";
    CharCliRecvChallengeRemove(41);
    CharCliRecvChallengeRemove(42);
}

// A party notice from the server reaches the chat once, as the program wires it: the party client
// posts the text of a code that has one on the party's channel, and the game view adds no line of
// its own; a code without a text posts none.
TEST_F(GmViewRows, APartyNoticeShowsOnceInTheChat) {
    Testing::CProgramWorldWiring wiring;
    Testing::CliRows<PartyCliSendRows, PartyCliRecvRows> rows;
    Testing::CCliMsgHarness party{0x76, rows.send, rows.sendCount, rows.recv, rows.recvCount};
    Enter(OUTPOST);
    Listen({UI_MSG_COMM_MESSAGE});
    const struct {
        uint32_t code;
        std::vector<std::u16string> lines;
    } cases[] = {
        {PARTY_CODE_NOT_ALLOWED, {Coded(2599)}},
        {PARTY_CODE_BUSY, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_heard.clear();
        ASSERT_TRUE(party.Deliver({444, c.code}));
        std::vector<std::u16string> lines;
        for (const Heard& line : Lines()) {
            EXPECT_EQ(PARTY_CHAT_CHANNEL, line.commType);
            lines.push_back(line.text);
        }
        EXPECT_EQ(c.lines, lines);
    }
}

// The server may name a party search entry the client does not list: no line, no fault.
TEST_F(GmViewRows, AJoinFromAnUnlistedSearchEntryPostsNothing) {
    Enter(OUTPOST);
    Listen({UI_MSG_COMM_MESSAGE});
    Testing::LogCapture log;
    const uint32_t link[2] = {999, 1};
    FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_LINK_IN, link, nullptr);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(log.Contains("party search entry 999 is not listed"));
}

Vec2 s_gmViewRowsCompassPoint;
uint32_t s_gmViewRowsCompassDrops;

uint32_t CompassStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_EX && data) {
        s_gmViewRowsCompassPoint = *static_cast<const Vec2*>(data);
        ++s_gmViewRowsCompassDrops;
    }
    return FrameDefProc(hdr, data, out);
}

// The compass's flag dragged over the world is taken and dropped at the pointer; other drags are
// not the world's, and nothing is taken while the world map covers the view.
TEST_F(GmViewRows, TheCompassFlagDropsWhereTheWorldTakesIt) {
    Enter(OUTPOST);
    if (const HFrame old = FrameGetChild(m_view, 14))
        FrameDestroy(old);
    FrameCreate(m_view, 0, 14, CompassStandIn, nullptr, nullptr);
    s_gmViewRowsCompassDrops = 0;
    int32_t accept = 0;
    FrameDragTargetMsg over{120.0f, 80.0f, 0, nullptr, &accept, 0, 0};
    Send(m_view, FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(1, accept);
    Send(m_view, FRAME_MSG_DROP, &over);
    ASSERT_EQ(1u, s_gmViewRowsCompassDrops);
    EXPECT_EQ(120.0f, s_gmViewRowsCompassPoint.x);
    EXPECT_EQ(80.0f, s_gmViewRowsCompassPoint.y);
    accept = 0;
    FrameDragTargetMsg item{120.0f, 80.0f, 5, nullptr, &accept, 0, 0};
    Send(m_view, FRAME_MSG_DRAG_OVER, &item);
    EXPECT_EQ(0, accept) << "items are not dropped on the world";
    GmViewToggleWorldMap(m_view);
    if (const HFrame map = FrameGetChild(m_view, GM_VIEW_CHILD_WORLD_MAP)) {
        FrameSetUserData(map, 2);
        Send(m_view, FRAME_MSG_DRAG_OVER, &over);
        EXPECT_EQ(0, accept);
    }
}

}  // namespace
}  // namespace GmViewRowsTest
