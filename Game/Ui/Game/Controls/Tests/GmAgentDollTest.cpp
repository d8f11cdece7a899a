// The agent doll and the posse roster over the live character, party and item clients: what the
// doll is told for each kind of agent, the display flags, the drags it takes, and rosters that
// keep one doll per agent and share one selection.
#include "Game/Ui/Game/Controls/GmAgentDoll.h"

#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Item/ItemCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/GmDoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GmAgentDollTestLocal {

namespace gmagentdolltest {

constexpr uint32_t ITEM_PROTOCOL = 0x76;
constexpr uint32_t PARTY_PROTOCOL = 0x7B;
constexpr uint32_t INV = 12;
constexpr uint32_t HERO_INV = 13;
constexpr uint32_t PLAYER = 9;
constexpr AgentId ME = 20;
constexpr AgentId HERO = 21;
constexpr AgentId HERO16 = 22;
constexpr AgentId STRANGER = 23;

using Words = std::vector<uint32_t>;

// One doll message as the spy on the doll child heard it, with its words.
struct DollMsg {
    uint32_t msg;
    Words words;
    bool operator==(const DollMsg&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DollMsg& m) {
    os << m.msg << " {";
    for (uint32_t w : m.words)
        os << w << ",";
    return os << "}";
}

std::vector<DollMsg>* s_dollLog;

// Stands in for the doll (which needs a catalogue and a device) and logs its messages with their data.
uint32_t DollSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId < 86 || hdr.msgId > 99)
        return FrameDefProc(hdr, data, out);
    DollMsg m{hdr.msgId, {}};
    const auto* w = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case DOLL_MSG_SHOW_COMPOSITE:
        case DOLL_MSG_SHOW_CLOSE_UP:
            m.words = {data && *static_cast<HComposite*>(data) ? 1u : 0u};
            break;
        case DOLL_MSG_APPEARANCE:
        case DOLL_MSG_HIDE_PARTS:
            m.words = {w[0]};
            break;
        case DOLL_MSG_TEAM_COLORS:
            m.words = {data ? w[0] : 0xDEAD};
            break;
        case DOLL_MSG_BACKGROUND:
        case DOLL_MSG_DISPLAY_FLAGS:
        case DOLL_MSG_PRESET:
            m.words = {w[0], w[1]};
            break;
        default:
            m.words = {w[0], w[1], w[2]};
            break;
    }
    s_dollLog->push_back(m);
    return 0;
}

class GmAgentDollTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        s_dollLog = &dollLog;
        GmAgentDollSetDollProc(DollSpyProc);
        ItemCliSetConn(items.Conn());
        PartyCliSetConn(party.Conn());
    }
    void TearDown() override {
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        FrameReleaseDeadIds();
        PartyCliReset();
        PartyCliSetConn(nullptr);
        ItemCliReset();
        ItemCliSetConn(nullptr);
        CharCliContextReset();
        GmAgentDollSetDollProc(nullptr);
        s_dollLog = nullptr;
        CharWorld::TearDown();
    }
    void Item(const std::vector<uintptr_t>& values) {
        ASSERT_TRUE(items.Deliver(values.data(), uint32_t(values.size())));
    }
    void Party(const std::vector<uintptr_t>& values) {
        ASSERT_TRUE(party.Deliver(values.data(), uint32_t(values.size())));
    }
    void Make(uint32_t id, uint32_t type) {
        Item({350, id, 100 + id, type, 0, 0, 0, 0, 0, 10});
        Item({352, id, 5, 1, uintptr_t(TextEncodeId(1000)), 0});
    }
    void Me(uint32_t mapKind = MISSION_MAP_GAME) {
        Controlled(ME, PLAYER, 100, 100);
        MissionMap(PLAYER, mapKind);
        Item({324, INV, 0});
    }
    void Hero(uint32_t heroId, AgentId agent) {
        CharHeroData data{};
        data.hero = heroId;
        data.profession = 2;
        ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        ASSERT_TRUE(CharCliHeroActivate(heroId, agent, HERO_INV, 1));
    }
    HFrame AgentDoll(uint32_t styles = 0) {
        const HFrame frame = FrameCreate(0, styles, 77, GmAgentDollProc, nullptr, nullptr);
        frames.push_back(frame);
        dollLog.clear();
        return frame;
    }
    static void SetAgent(HFrame doll, AgentId agent) {
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
    }
    // The messages of one agent change that tell the look (the equipment's slots left out).
    std::vector<DollMsg> Look() {
        std::vector<DollMsg> out;
        for (const DollMsg& m : dollLog)
            if (m.msg != DOLL_MSG_EQUIP)
                out.push_back(m);
        dollLog.clear();
        return out;
    }
    // The frame system's own drag messages, as it hands them to the doll's class.
    static void DragMsg(HFrame doll, uint32_t msg, FrameDragTargetMsg* drag) {
        void* slot = FrameGetClassInstance(doll, GmAgentDollProc);
        const FrameMsgHdr hdr{doll, msg, &slot, 0, 0, 0};
        GmAgentDollProc(hdr, drag, nullptr);
    }
    static int32_t Drag(HFrame doll, uint32_t kind, uint32_t item) {
        int32_t accept = 0;
        FrameDragTargetMsg drag{0, 0, kind, &item, &accept, 0, 0};
        DragMsg(doll, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    }

    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    Testing::CCliMsgHarness items{ITEM_PROTOCOL, itemRows.send, itemRows.sendCount, itemRows.recv,
                                  itemRows.recvCount};
    Testing::CliRows<PartyCliSendRows, PartyCliRecvRows> partyRows;
    Testing::CCliMsgHarness party{PARTY_PROTOCOL, partyRows.send, partyRows.sendCount, partyRows.recv,
                                  partyRows.recvCount};
    std::vector<DollMsg> dollLog;
    std::vector<HFrame> frames;
};

TEST(GmAgentDollFlagsTest, MapKindCharacterFlagsAndCustomCape) {
    struct Row {
        uint32_t kind, mapFlags, charFlags;
        bool cape;
        uint32_t flags;
    };
    const Row rows[] = {
        {MISSION_MAP_OUTPOST, 0, 0, false, 0xF},
        {MISSION_MAP_OUTPOST, 0, 0x02, false, 0xE},  // the outpost's cape flag
        {MISSION_MAP_OUTPOST, 0, 0x01, false, 0xF},  // the explorable cape flag does nothing here
        {MISSION_MAP_OUTPOST, 0, 0xAA, false, 0x0},
        {MISSION_MAP_GAME, 0, 0x01, false, 0xE},
        {MISSION_MAP_GAME, 0, 0x55, false, 0x0},
        {MISSION_MAP_GAME, 0x40000, 0x55, false, 0xC},
        {MISSION_MAP_GAME, 0x40040000, 0x55, false, 0x0},
        {MISSION_MAP_OUTPOST, 0x40000, 0xAA, false, 0x0},  // the map flag counts only in explorable maps
        {MISSION_MAPS, 0, 0, false, 0x0},
        {MISSION_MAPS, 0, 0, true, 0xC},
        {MISSION_MAP_OUTPOST, 0, 0, true, 0xE},
        {MISSION_MAP_GAME, 0, 0x55, true, 0xC},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.flags, GmAgentDollDisplayFlags(r.kind, r.mapFlags, r.charFlags, r.cape))
            << r.kind << " " << std::hex << r.mapFlags << " " << r.charFlags << " " << r.cape;
}

TEST_F(GmAgentDollTest, EachKindOfAgentGetsItsLookFromItsOwnSource) {
    Me(MISSION_MAP_OUTPOST);
    Hero(3, HERO);
    Hero(16, HERO16);
    const HFrame doll = AgentDoll(GM_AGENT_DOLL_STYLE_BACKGROUND);
    const HFrame child = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_DOLL);
    EXPECT_FALSE(FrameIsShown(child)) << "no agent yet";

    struct Row {
        const char* what;
        AgentId agent;
        std::vector<DollMsg> look;
    };
    // Without a current composite the controlled character's summary is the empty word; heroes
    // without a character view show an empty composite, the close-up one for hero 16.
    const Row rows[] = {
        {"controlled", ME, {{90, {0}}, {87, {0}}, {95, {0xDEAD}}, {97, {0xFFFFFFFF, 0xF}}}},
        {"hero", HERO, {{90, {0}}, {95, {0xDEAD}}, {97, {0xFFFFFFFF, 0}}}},
        {"hero 16", HERO16, {{91, {0}}, {95, {0xDEAD}}, {97, {0xFFFFFFFF, 0}}}},
        {"nobody known", STRANGER, {{95, {0xDEAD}}, {97, {0xFFFFFFFF, 0}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetAgent(doll, r.agent);
        EXPECT_TRUE(FrameIsShown(child));
        // Every change first empties the nine slots.
        ASSERT_GE(dollLog.size(), 9u);
        for (uint32_t slot = 0; slot < 9; ++slot)
            EXPECT_EQ((DollMsg{DOLL_MSG_EQUIP, {0, slot, 0}}), dollLog[slot]);
        EXPECT_EQ(r.look, Look());
    }
    SetAgent(doll, STRANGER);
    EXPECT_TRUE(dollLog.empty()) << "the same agent again changes nothing";

    // A custom cape shows over any agent: its bit cleared, the boot slots hidden.
    const CompositeTabard cape{1, 2, 3, 4, 5, 6, 7};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_CAPE, const_cast<CompositeTabard*>(&cape), nullptr);
    EXPECT_EQ((std::vector<DollMsg>{{95, {1}}, {97, {0xFFFFFFFF, 0xC}}}), Look());
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_CAPE, nullptr, nullptr);
    EXPECT_EQ((std::vector<DollMsg>{{95, {0xDEAD}}, {97, {0xFFFFFFFF, 0}}}), Look());

    // The controlled character's flags follow the character client; others' do not.
    SetAgent(doll, ME);
    dollLog.clear();
    ASSERT_TRUE(CharCliRecvStatVisFlags(0x02, 0xFF));
    EXPECT_EQ((std::vector<DollMsg>{{97, {0xFFFFFFFF, 0xE}}}), Look());

    SetAgent(doll, 0);
    EXPECT_FALSE(FrameIsShown(child));
    EXPECT_FALSE(FrameHasTooltip(child));
    EXPECT_TRUE(dollLog.empty());
}

TEST_F(GmAgentDollTest, BackgroundPresetAndRefusedDollMessages) {
    Me();
    const HFrame doll = AgentDoll(GM_AGENT_DOLL_STYLE_BACKGROUND);
    GmDollBackground background{0xFF100060, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_BACKGROUND, &background, nullptr);
    // With no agent the empty place shows a hidden stand-in.
    EXPECT_EQ(
        (std::vector<DollMsg>{{88, {0xFF100060, 1}}, {87, {CharCliAppearanceSet(3, 1)}}, {89, {0xFFFFFFFF}}}),
        Look());
    GmDollPreset preset{3, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    EXPECT_EQ((std::vector<DollMsg>{{98, {3, 1}}, {89, {0xFFFFFF70}}}), Look());
    preset = {2, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    EXPECT_EQ((std::vector<DollMsg>{{98, {2, 1}}, {89, {0}}}), Look());

    for (uint32_t msg : {86u, 92u, 99u})
        EXPECT_ASSERT(FrameSendMsg(doll, msg, nullptr, nullptr),
                      "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
    const HFrame plain = AgentDoll(0);
    EXPECT_ASSERT(FrameSendMsg(plain, GM_AGENT_DOLL_MSG_BACKGROUND, &background, nullptr),
                  "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
    EXPECT_EQ(0u, FrameGetChild(plain, GM_AGENT_DOLL_CHILD_FRAME));
    const HFrame framed = AgentDoll(0x7300);
    EXPECT_NE(0u, FrameGetChild(framed, GM_AGENT_DOLL_CHILD_FRAME));
    EXPECT_EQ(0x1000u, FrameTestStyles(FrameGetChild(framed, GM_AGENT_DOLL_CHILD_DOLL), 0x1000));
}

TEST_F(GmAgentDollTest, DragsAcceptStorageGoldAndUsableItemsOnly) {
    Me();
    Hero(3, HERO);
    Make(70, 2);  // a weapon: usable, no armour bits
    Make(71, 4);  // armour
    Make(72, 8);  // nothing that can be used
    const HFrame mine = AgentDoll();
    SetAgent(mine, ME);
    const HFrame hero = AgentDoll();
    SetAgent(hero, HERO);
    const HFrame stranger = AgentDoll();
    SetAgent(stranger, STRANGER);

    struct Row {
        const char* what;
        HFrame doll;
        uint32_t kind, item;
        int32_t accept;
    };
    const Row rows[] = {
        {"storage gold, none stored", mine, GM_GOLD_DRAG_STORAGE, 0, 0},
        {"carried gold", mine, GM_GOLD_DRAG_CARRIED, 0, 0},
        {"weapon on me", mine, GM_AGENT_DOLL_DRAG_ITEM, 70, 6},
        {"armour on me", mine, GM_AGENT_DOLL_DRAG_ITEM, 71, 6},
        {"unusable on me", mine, GM_AGENT_DOLL_DRAG_ITEM, 72, 0},
        {"unknown item", mine, GM_AGENT_DOLL_DRAG_ITEM, 99, 0},
        {"weapon on a hero", hero, GM_AGENT_DOLL_DRAG_ITEM, 70, 6},
        {"armour on a hero", hero, GM_AGENT_DOLL_DRAG_ITEM, 71, 0},
        {"weapon on a stranger", stranger, GM_AGENT_DOLL_DRAG_ITEM, 70, 0},
        {"storage gold on a hero", hero, GM_GOLD_DRAG_STORAGE, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.accept, Drag(r.doll, r.kind, r.item)) << r.what;
    Item({321, INV, 500});
    EXPECT_EQ(5, Drag(mine, GM_GOLD_DRAG_STORAGE, 0));
    EXPECT_EQ(0, Drag(hero, GM_GOLD_DRAG_STORAGE, 0));

    sink.Listen(UI_MSG_ITEM_USE_ON_AGENT, 2);
    int32_t accept = 6;
    uint32_t item = 70;
    FrameDragTargetMsg drop{0, 0, GM_AGENT_DOLL_DRAG_ITEM, &item, &accept, 0, 0};
    DragMsg(hero, FRAME_MSG_DROP, &drop);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((Words{70, HERO}), sink.Heard()[0].words);
}

// ---- Posse roster ----

std::vector<uintptr_t> s_selections;
// A roster's parent that keeps the agents of the roster's selection notices.
uint32_t SelectionSink(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* notify = static_cast<const FrameNotifyData*>(data);
    if (hdr.msgId == FRAME_MSG_NOTIFY && notify->notifyId == GM_POSSE_NOTIFY_SELECTED)
        s_selections.push_back(reinterpret_cast<uintptr_t>(notify->data));
    return FrameDefProc(hdr, data, out);
}

class GmPosseRosterTest : public GmAgentDollTest {
protected:
    void SetUp() override {
        GmAgentDollTest::SetUp();
        Me(MISSION_MAP_OUTPOST);
        Party({466, 5});
        Party({459, 5, PLAYER, 0});
        Party({459, 5, 40, 0});
        Party({467, 5});
        Party({434, 5, 1});
    }
    HFrame Roster() {
        const HFrame roster = FrameCreate(0, 0, 88, GmPosseRosterProc, nullptr, nullptr);
        frames.push_back(roster);
        return roster;
    }
    // The roster's children in sibling order: agent ids for dolls, 100 + place for empty places.
    static Words Children(HFrame roster) {
        Words out;
        for (HFrame child = FrameGetRelative(roster, 1, 0); child;
             child = FrameGetRelative(roster, 5, child)) {
            const uint32_t code = FrameGetChildCode(child);
            out.push_back(code >= GM_POSSE_CHILD_DOLL_FIRST ? code - GM_POSSE_CHILD_DOLL_FIRST : 100 + code);
        }
        return out;
    }
    static AgentId Selected(HFrame roster) {
        AgentId agent = 0;
        FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTED, nullptr, &agent);
        return agent;
    }
    static void Click(HFrame roster, AgentId agent) {
        FrameMouseMsg mouse{};
        mouse.button = 0;
        FrameNotify(FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + agent), GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN,
                    &mouse, nullptr);
    }
    static bool Marked(HFrame roster, AgentId agent) {
        const HFrame doll = FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + agent);
        const HFrame overlay = FrameGetChild(doll, GM_AGENT_DOLL_CHILD_OVERLAY);
        return overlay &&
               (static_cast<const uint32_t*>(FrameGetClassInstance(overlay, GmAgentDollOverlayProc))[1] & 2);
    }
};

TEST_F(GmPosseRosterTest, OwnHeroesGetOneDollEachAndPlacesFillToEight) {
    Party({450, 0, PLAYER, HERO, 3, 0});
    Party({450, 0, 40, 30, 4, 0});  // another player's hero
    const HFrame roster = Roster();
    EXPECT_EQ((Words{ME, HERO, 100, 101, 102, 103, 104, 105}), Children(roster));
    EXPECT_EQ(ME, Selected(roster));
    EXPECT_TRUE(Marked(roster, ME));
    EXPECT_EQ(0x7300u, FrameTestStyles(FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + ME), ~0u));
    EXPECT_EQ(0x3300u, FrameTestStyles(FrameGetChild(roster, 0), ~0u));

    // A hero sent twice: the party client drops the repeat (one error line); one doll.
    Party({450, 0, PLAYER, HERO, 3, 0});
    Party({450, 0, PLAYER, HERO16, 16, 0});
    EXPECT_EQ((Words{ME, HERO, HERO16, 100, 101, 102, 103, 104}), Children(roster));
    Party({434, 5, 1});  // rebuilt from the party's list, duplicates and all
    EXPECT_EQ((Words{ME, HERO, HERO16, 100, 101, 102, 103, 104}), Children(roster));

    // A hero id past the dolls' codes gets no doll, and its removal only refills.
    // (The party client's records carry narrower ids; the notices are what the roster trusts.)
    const PartyClient::Hero far{GM_POSSE_CHILD_DOLL_FIRST + 5, PLAYER, 5, {0, 0}, 0};
    const PartyUiMember added{0, &far};
    for (int twice = 0; twice < 2; ++twice)
        FrameBroadcastMsg(UI_MSG_PARTY_HERO_ADDED, &added, nullptr);
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVED, Words{0, GM_POSSE_CHILD_DOLL_FIRST + 5, PLAYER, 5}.data(),
                      nullptr);
    EXPECT_EQ((Words{ME, HERO, HERO16, 100, 101, 102, 103, 104}), Children(roster));
    EXPECT_EQ(2u, log.Count(LOG_ERROR)) << "the repeated hero's line and the far id's";
    // A hero that arrived in a batch (never announced) and leaves: no doll to take, refilled.
    Party({466, 0});
    Party({467, 0});
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVED, Words{0, 55, PLAYER, 7}.data(), nullptr);
    EXPECT_EQ((Words{ME, HERO, HERO16, 100, 101, 102, 103, 104}), Children(roster));
    log.Clear();
}

// The pointer over a doll of the roster highlights it, and leaving takes the highlight away: the
// doll's hover comes as the flag itself.
TEST_F(GmPosseRosterTest, ADollUnderThePointerIsHighlightedUntilThePointerLeaves) {
    Party({450, 0, PLAYER, HERO, 3, 0});
    const HFrame roster = Roster();
    const HFrame agentDoll = FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + HERO);
    const HFrame doll = FrameGetChild(agentDoll, GM_AGENT_DOLL_CHILD_DOLL);
    ASSERT_TRUE(doll);
    const auto highlighted = [&] {
        const HFrame overlay = FrameGetChild(agentDoll, GM_AGENT_DOLL_CHILD_OVERLAY);
        return overlay &&
               (static_cast<const uint32_t*>(FrameGetClassInstance(overlay, GmAgentDollOverlayProc))[1] & 1);
    };
    // The doll tells its hover as it hears it from the frame system.
    FrameNotify(doll, DOLL_NOTIFY_MOUSE_OVER, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(highlighted());
    FrameNotify(doll, DOLL_NOTIFY_MOUSE_OVER, nullptr, nullptr);
    EXPECT_FALSE(highlighted());
}

TEST_F(GmPosseRosterTest, TwoRostersShareOneSelection) {
    Party({450, 0, PLAYER, HERO, 3, 0});
    const HFrame a = Roster();
    const HFrame b = Roster();
    sink.Listen(UI_MSG_POSSE_SELECTION);
    s_selections.clear();
    const HFrame parent = FrameCreate(0, 0, 99, SelectionSink, nullptr, nullptr);
    frames.push_back(parent);
    const HFrame c = FrameCreate(parent, 0, 1, GmPosseRosterProc, nullptr, nullptr);

    Click(a, HERO);
    EXPECT_EQ(HERO, Selected(a));
    EXPECT_EQ(HERO, Selected(b));
    EXPECT_EQ(HERO, Selected(c));
    EXPECT_TRUE(Marked(b, HERO));
    EXPECT_FALSE(Marked(b, ME));
    EXPECT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uintptr_t>{HERO}), s_selections);

    // Another button selects nothing; removing the selected hero goes back to the character.
    FrameMouseMsg right{};
    right.button = 1;
    FrameNotify(FrameGetChild(a, GM_POSSE_CHILD_DOLL_FIRST + ME), GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN, &right,
                nullptr);
    EXPECT_EQ(HERO, Selected(a));
    Party({451, 0, PLAYER, HERO});
    for (HFrame roster : {a, b, c}) {
        EXPECT_EQ(ME, Selected(roster));
        EXPECT_EQ((Words{ME, 100, 101, 102, 103, 104, 105, 106}), Children(roster));
    }
    EXPECT_EQ((std::vector<uintptr_t>{HERO, ME}), s_selections);

    // A roster made later starts with the shared selection; the last one gone clears it.
    FrameSendMsg(a, GM_POSSE_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(ME)), nullptr);
    for (HFrame frame : {a, b, parent})
        FrameDestroy(frame);
    Party({450, 0, PLAYER, HERO, 3, 0});
    const HFrame d = Roster();
    EXPECT_EQ(ME, Selected(d));
}

// A roster opened before the controlled character arrives (the deck builder's key while the map
// loads) starts with empty places and no selection, and takes the character once it is there.
TEST_F(GmAgentDollTest, ARosterWithoutAControlledCharacterWaitsForIt) {
    ASSERT_EQ(0u, CharCliAgentGetControlled());
    const HFrame roster = FrameCreate(0, 0, 88, GmPosseRosterProc, nullptr, nullptr);
    frames.push_back(roster);
    AgentId selected = 99;
    FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(0u, selected);
    EXPECT_FALSE(FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + ME));
    EXPECT_TRUE(FrameGetChild(roster, 0));

    Me(MISSION_MAP_OUTPOST);
    FrameBroadcastMsg(UI_MSG_PARTY_ASSIGNED, nullptr, nullptr);
    FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(ME, selected);
    EXPECT_TRUE(FrameGetChild(roster, GM_POSSE_CHILD_DOLL_FIRST + ME));
}

TEST(GmPosseLayoutTest, DollWidthsAcrossAndDown) {
    EXPECT_FLOAT_EQ(45.0f, GmPosseDollWidth(8, 1000, 50, false));  // capped
    EXPECT_FLOAT_EQ(25.0f, GmPosseDollWidth(8, 200, 50, false));   // shrinks to fit
    EXPECT_FLOAT_EQ(0.0f, GmPosseDollWidth(8, -10, 50, false));
    EXPECT_FLOAT_EQ(25.0f, GmPosseDollWidth(8, 10, 300, true));  // (300 / 8) / 1.5
    EXPECT_FLOAT_EQ(0.0f, GmPosseDollWidth(0, 100, 100, false));
}

}  // namespace gmagentdolltest

}  // namespace GmAgentDollTestLocal
