// Gold and items dragged onto the world, on the real frame system with the item client fed by the
// server's records: what the world answers a drag over it, which question or amount dialog a drop
// raises, and what goes to the game server (44 for items, 47 for gold) once it is settled.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace GmViewDropTest {
namespace {

using namespace GmViewTesting;

constexpr Mode OUTPOST = {MISSION_MAP_OUTPOST, 0, 1, 0, 0};
constexpr Mode GAME_MAP = {MISSION_MAP_GAME, 0, -1, 0, 0};
constexpr uint32_t INV = 12;
constexpr uint32_t SINGLE = 40, STACK = 41, BOUND = 42, BAG = 50;
constexpr uint32_t NOT_DROPPABLE = 0x100;  // the item's flag that keeps it in the inventory
constexpr uint32_t DRAG_GOLD = 3, DRAG_ITEM = 5;
constexpr uint32_t CONFIRM = 102, GOLD_DIALOG = 117, QUANTITY = 118;

// The chat lines the view posts: {comm type, coded text}.
std::vector<std::pair<uint32_t, std::u16string>>* s_gmViewDropLines;
uint32_t LineListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_COMM_MESSAGE && s_gmViewDropLines) {
        const auto* line = static_cast<const CommUiMessage*>(data);
        s_gmViewDropLines->emplace_back(line->commType, line->codedText);
    }
    return FrameDefProc(hdr, data, out);
}

// The trade window as far as the drop asks it: whether a trade is under way.
uint32_t s_gmViewDropTradeBusy;
uint32_t TradeStandInProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == 87 && out) {
        *static_cast<uint32_t*>(out) = s_gmViewDropTradeBusy;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmViewDrop : public GmViewFixture {
protected:
    void SetUp() override {
        GmViewFixture::SetUp();
        m_items = std::make_unique<Testing::CCliMsgHarness>(0x76, m_itemRows.send, m_itemRows.sendCount,
                                                            m_itemRows.recv, m_itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());
        uint32_t count = 0;
        const MsgSendDef* rows = CharMsgSendRows(&count);
        m_char = std::make_unique<Testing::CCliMsgHarness>(0x72, rows, count, nullptr, 0);
        CharMsgSetConn(m_char->Conn());
        m_name = TextEncodeId(1000);
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, BAG, 20, 0}));
        MakeItem(SINGLE, 0, 1);
        ASSERT_TRUE(m_items->Deliver({318, INV, SINGLE, BAG, 0}));
        MakeItem(STACK, 0, 5);
        MakeItem(BOUND, NOT_DROPPABLE, 1);
        GmViewSetItemSplitProc(GmItemSplitProc);
        GmViewSetGoldSplitProc(GmGoldSplitProc);
        GmViewSetDialogProc(GM_DLG_TRADE, TradeStandInProc);
        s_gmViewDropTradeBusy = 0;
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        GmViewSetDialogProc(GM_DLG_TRADE, nullptr);
        GmViewSetGoldSplitProc(nullptr);
        GmViewSetItemSplitProc(nullptr);
        CharMsgSetConn(nullptr);
        m_char.reset();
        ItemCliReset();
        ItemCliSetConn(nullptr);
        m_items.reset();
        GmViewFixture::TearDown();
    }
    void MakeItem(uint32_t id, uint32_t flags, uint32_t quantity) {
        ASSERT_TRUE(m_items->Deliver({350, id, 0x2F0001, 2, 0, 0, 0, 0, flags, 10}));
        ASSERT_TRUE(m_items->Deliver({352, id, 5, quantity, uintptr_t(m_name.c_str()), 0}));
    }
    // An item with a crafting formula (0: none), flags and a use kind (code 606; 0: none).
    void MakeCrafted(uint32_t id, uint32_t formula, uint32_t flags, uint32_t useKind) {
        ASSERT_TRUE(m_items->Deliver(
            {350, id, 0x2F0001, 2, 0, 0, formula ? formula + 1 : 0, formula ? 1u : 0u, flags, 10}));
        std::vector<uintptr_t> details = {352, id, 5, 1, uintptr_t(m_name.c_str()), useKind ? 1u : 0u};
        if (useKind)
            details.push_back(ItemCodeMake(606, useKind, 0));
        ASSERT_TRUE(m_items->Deliver(details.data(), uint32_t(details.size())));
    }
    // The ids of the item messages the server got since the last call.
    std::vector<uint32_t> ItemSent() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : m_items->Sent())
            ids.push_back(m.id);
        return ids;
    }
    void Gold(uint32_t amount) { ASSERT_TRUE(m_items->Deliver({320, INV, amount})); }
    // The view's clock moves on.
    static void Advance(uint32_t ms) { TimeContextAdvance(ms); }

    int32_t Over(uint32_t kind, uint32_t item) {
        int32_t accept = -1;
        FrameDragTargetMsg drag{500, 400, kind, item ? &item : nullptr, &accept, 0, 0};
        Send(m_view, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    }
    void Drop(uint32_t kind, uint32_t item) {
        int32_t accept = 0;
        FrameDragTargetMsg drag{500, 400, kind, item ? &item : nullptr, &accept, 0, 0};
        Send(m_view, FRAME_MSG_DROP, &drag);
    }
    void Notify(uint32_t child, uint32_t id, void* data) {
        FrameNotifyData notify{FrameGetChild(m_view, child), child, id, data, nullptr, 0};
        Send(m_view, FRAME_MSG_NOTIFY, &notify);
    }
    // The drops the server got since the last call: {id, words...}.
    std::vector<std::vector<uint32_t>> Sent() { return SentBy(*m_char); }
    // What a harness's server got since the last call, each message as {id, words...}.
    static std::vector<std::vector<uint32_t>> SentBy(Testing::CCliMsgHarness& harness) {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : harness.Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            if (!words.empty())
                std::memcpy(words.data(), m.record.data(), words.size() * 4);
            if (!words.empty())
                words[0] = m.id;
            out.push_back(words);
        }
        return out;
    }

    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    std::unique_ptr<Testing::CCliMsgHarness> m_char;
    std::u16string m_name;
};

// The world takes gold and droppable items on a game map only; an item that may not leave the
// inventory is refused.
TEST_F(GmViewDrop, TheWorldTakesGoldAndDroppableItemsOnAGameMap) {
    struct Row {
        const char* name;
        Mode mode;
        uint32_t kind, item;
        int32_t answer;
    };
    const Row rows[] = {
        {"gold on a game map", GAME_MAP, DRAG_GOLD, 0, 5},
        {"an item on a game map", GAME_MAP, DRAG_ITEM, SINGLE, 5},
        {"an item that may not be dropped", GAME_MAP, DRAG_ITEM, BOUND, 0},
        {"an item no longer there", GAME_MAP, DRAG_ITEM, 99, 0},
        {"gold in an outpost", OUTPOST, DRAG_GOLD, 0, 0},
        {"an item in an outpost", OUTPOST, DRAG_ITEM, SINGLE, 0},
    };
    for (const Row& row : rows) {
        Enter(row.mode);
        EXPECT_EQ(row.answer, Over(row.kind, row.item)) << row.name;
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// The kinds the world answers without asking the item: the trade cart's items (7), a skill dragged
// from a hot key (8, in outposts only; 8 in its third word is no hot key), the start menu's rows
// and pinned icons (9, 10).
TEST_F(GmViewDrop, OtherDragsOverTheWorldGetTheirKindsAnswer) {
    struct Row {
        const char* name;
        Mode mode;
        uint32_t kind;
        uint32_t record[3];
        int32_t answer;
    };
    const Row rows[] = {
        {"a cart item on a game map", GAME_MAP, 7, {SINGLE, 0, 0}, 5},
        {"a skill from a hot key in an outpost", OUTPOST, 8, {5, 10, 2}, 5},
        {"a skill from no hot key in an outpost", OUTPOST, 8, {5, 10, 8}, 0},
        {"a skill on a game map", GAME_MAP, 8, {5, 10, 2}, 0},
        {"a start-menu row", OUTPOST, 9, {1, 0, 0}, 9},
        {"a pinned start-menu icon", GAME_MAP, 10, {1, 0, 0}, 10},
    };
    for (const Row& row : rows) {
        Enter(row.mode);
        int32_t accept = -1;
        FrameDragTargetMsg drag{500, 400, row.kind, row.record, &accept, 0, 0};
        Send(m_view, FRAME_MSG_DRAG_OVER, &drag);
        EXPECT_EQ(row.answer, accept) << row.name;
        Send(m_view, FRAME_MSG_DROP, &drag);
        EXPECT_TRUE(Sent().empty()) << row.name << ": the world itself does nothing with it";
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// An item of one goes at once when the last trade event is a minute old; under a minute, or while
// a trade is under way, a question asks first and its yes drops it.
TEST_F(GmViewDrop, AnItemDroppedSoonAfterATradeAsksFirst) {
    struct Row {
        const char* name;
        uint32_t tradeAgo;  // ms from the trade window's last event to the drop; 0: none
        uint32_t busy;
        bool asks;
    };
    const Row rows[] = {
        {"no trade since the map's start", 0, 0, false},
        {"a trade event 60 s ago", 60000, 0, false},
        {"a trade event 59 s ago", 59000, 0, true},
        {"a trade under way", 0, 1, true},
    };
    for (const Row& row : rows) {
        Enter(GAME_MAP);
        s_gmViewDropTradeBusy = row.busy;
        if (row.busy)
            GmViewOpenDialog(m_view, GM_DLG_TRADE, true, 0);
        if (row.tradeAgo) {
            Advance(1000);
            EXPECT_TRUE(GmViewDialogNotify(m_view, GM_DLG_TRADE, {0, 0, 7, nullptr, nullptr, 0})) << row.name;
            Advance(row.tradeAgo);
        }
        Sent();
        Drop(DRAG_ITEM, SINGLE);
        const HFrame box = FrameGetChild(m_view, CONFIRM);
        if (row.asks) {
            ASSERT_TRUE(box) << row.name;
            EXPECT_TRUE(FrameHasClass(box, UiCtlDlgMsgProc)) << row.name;
            EXPECT_EQ(SINGLE, FrameGetUserData(box)) << row.name;
            EXPECT_TRUE(Sent().empty()) << row.name;
            Notify(CONFIRM, 10, nullptr);  // no
            EXPECT_TRUE(Sent().empty()) << row.name;
            Notify(CONFIRM, 12, nullptr);  // yes
        } else {
            EXPECT_FALSE(box) << row.name;
        }
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{44, SINGLE, 1}}), Sent()) << row.name;
        FrameDestroy(m_view);
        m_view = 0;
        s_gmViewDropTradeBusy = 0;
    }
}

// The question's yes for an item that left the inventory meanwhile drops nothing.
TEST_F(GmViewDrop, AConfirmedDropOfAnItemGoneMeanwhileSendsNothing) {
    Enter(GAME_MAP);
    Advance(500);
    GmViewDialogNotify(m_view, GM_DLG_TRADE, {0, 0, 7, nullptr, nullptr, 0});
    Drop(DRAG_ITEM, SINGLE);
    ASSERT_TRUE(FrameGetChild(m_view, CONFIRM));
    ASSERT_TRUE(m_items->Deliver({333, INV, SINGLE}));  // the item leaves the bag
    ASSERT_TRUE(m_items->Deliver({349, 0, SINGLE}));    // and is gone
    Sent();
    Notify(CONFIRM, 12, nullptr);
    EXPECT_TRUE(Sent().empty());
}

// A stack asks how many in the quantity dialog; its choice drops that many.
TEST_F(GmViewDrop, AStackAsksHowManyAndDropsTheChoice) {
    Enter(GAME_MAP);
    Drop(DRAG_ITEM, STACK);
    const HFrame dialog = FrameGetChild(m_view, QUANTITY);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, GmItemSplitProc));
    EXPECT_TRUE(Sent().empty());
    GmItemSplitChoice choice{STACK, 3};
    Notify(QUANTITY, GM_ITEM_SPLIT_NOTIFY_COUNT, &choice);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{44, STACK, 3}}), Sent());
}

// A bag's move of a stack with a split asked opens the view's quantity dialog; the count the
// player sets there and confirms is what the item server is asked to move into the bag slot: part
// of the stack splits it, all of it moves it. Without a split the whole stack moves at once, and a
// stack gone before the choice asks nothing.
TEST_F(GmViewDrop, APartOfAStackMovesIntoABagThroughTheQuantityDialog) {
    Enter(OUTPOST);
    constexpr uint32_t MOVE_QUANTITY = 119;
    const auto ask = [&](uint32_t ups, bool all) {
        InvRequestMove(STACK, 0, 3, true);
        const HFrame dialog = FrameGetChild(m_view, MOVE_QUANTITY);
        EXPECT_TRUE(dialog && FrameHasClass(dialog, GmItemSplitProc));
        EXPECT_TRUE(ItemSent().empty()) << "nothing moves before the count is chosen";
        if (!dialog)
            return;
        for (uint32_t i = 0; i < ups; ++i)
            FrameNotify(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_SPINNER), UI_CTL_SPIN_NOTIFY_UP, nullptr,
                        nullptr);
        if (all)
            FrameNotify(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_MAX), CTL_BTN_NOTIFY_CLICKED, nullptr,
                        nullptr);
        FrameNotify(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_OK), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    };
    const auto sent = [&] { return SentBy(*m_items); };
    // The dialog starts at one: one step up is two of the five, split off into slot 3 of the bag.
    ask(1, false);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{117, STACK, 2, BAG, 3}}), sent());
    ask(0, true);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{114, STACK, BAG, 3}}), sent()) << "all five move";
    InvRequestMove(STACK, 0, 3, false);
    EXPECT_FALSE(FrameGetChild(m_view, MOVE_QUANTITY)) << "no split asked: no question";
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{114, STACK, BAG, 3}}), sent());

    // The stack leaves the inventory while the dialog is open: the choice asks for nothing.
    InvRequestMove(STACK, 0, 3, true);
    ASSERT_TRUE(FrameGetChild(m_view, MOVE_QUANTITY));
    ASSERT_TRUE(m_items->Deliver({349, 0, STACK}));
    GmItemSplitChoice choice{STACK, 2};
    Notify(MOVE_QUANTITY, GM_ITEM_SPLIT_NOTIFY_COUNT, &choice);
    EXPECT_TRUE(sent().empty());
}

// The inventory's interaction request on an item: under the mobile layout the item is dropped as
// when dragged onto the world (one at once, a stack after asking how many); in the other layout
// nothing happens; a request without a real item is the caller's fault.
TEST_F(GmViewDrop, TheInventorysInteractRequestDropsTheItemUnderTheMobileLayoutOnly) {
    Enter(GAME_MAP);
    uint32_t item = SINGLE;
    FrameBroadcastMsg(UI_MSG_INV_INTERACT, &item, nullptr);
    EXPECT_TRUE(Sent().empty());
    FrameDestroy(m_view);
    Enter(Mode{MISSION_MAP_GAME, 0, -1, 1, 0});
    FrameBroadcastMsg(UI_MSG_INV_INTERACT, &item, nullptr);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{44, SINGLE, 1}}), Sent());
    item = STACK;
    FrameBroadcastMsg(UI_MSG_INV_INTERACT, &item, nullptr);
    EXPECT_TRUE(FrameGetChild(m_view, QUANTITY));
    EXPECT_TRUE(Sent().empty());
    for (uint32_t none : {0u, UINT32_MAX}) {
        item = none;
        EXPECT_ASSERT(Send(m_view, UI_MSG_INV_INTERACT, &item), "msg.itemId && msg.itemId != (unsigned)-1");
    }
}

// Gold: a single coin goes at once; more asks for the amount, which is dropped.
TEST_F(GmViewDrop, GoldDropsOneCoinAtOnceOrAsksTheAmount) {
    Enter(GAME_MAP);
    Gold(1);
    Drop(DRAG_GOLD, 0);
    EXPECT_FALSE(FrameGetChild(m_view, GOLD_DIALOG));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{47, 1}}), Sent());
    Gold(100);
    Drop(DRAG_GOLD, 0);
    const HFrame dialog = FrameGetChild(m_view, GOLD_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, GmGoldSplitProc));
    EXPECT_TRUE(Sent().empty());
    uint32_t amount = 40;
    Notify(GOLD_DIALOG, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{47, 40}}), Sent());
}

// What the world's pick finds under the pointer, and the filters it was asked with.
AgentId s_gmViewDropUnder;
std::vector<uint32_t>* s_gmViewDropPicks;

// Agents of a kind no client claims stand for the gadgets' agents.
constexpr uint32_t PLAIN_AGENT_DEF = 8;

// An agent dragged over the world: the pick follows the drag with the drag's filter, the world
// takes the agent over a gadget whose flags take agents (answer 15) and nowhere else, and the
// drop there asks the server to use the dragged agent on that gadget (82 {gadget, dragged}).
TEST_F(GmViewDrop, AnAgentDroppedOnAGadgetThatTakesAgentsIsUsedOnIt) {
    constexpr AgentId TAKER = 30, CHEST = 31, DRAGGED = 32;
    constexpr uint32_t DRAG_AGENT = 15;
    const AvHooks saved = AvGetHooks();
    AvHooks hooks = saved;
    AvGadgetSetViewHooks(&hooks);
    hooks.AvPickAgent = [](uint32_t mask, const Vec2&) -> AgentId {
        s_gmViewDropPicks->push_back(mask);
        return s_gmViewDropUnder;
    };
    AvSetHooks(&hooks);
    std::vector<uint32_t> picks;
    s_gmViewDropPicks = &picks;
    uint32_t count = 0;
    const MsgRecvDef* rows = GadgetCliRecvRows(&count);
    Testing::CCliMsgHarness gadgets(0x7B, nullptr, 0, rows, count);
    ASSERT_TRUE(gadgets.Deliver({263, 0, 700, 4, 100, uintptr_t(u"Taker")}));
    ASSERT_TRUE(gadgets.Deliver({263, 1, 700, 2, 100, uintptr_t(u"Chest")}));
    Enter(GAME_MAP);
    // The agent views live on a map: the built-in one.
    const bool loaded = !MapIsCreated();
    if (loaded) {
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    }
    Rect world{};
    MapGetRect(&world);
    const float rect[4] = {world.x0, world.y0, world.x1, world.y1};
    AgentSetWorldRect(rect);
    const bool started = !AvManagerIsRunning();
    if (started)
        AvInit();
    AgentRegisterDef(PLAIN_AGENT_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                         uint32_t[2]) { *func = [](const AgentNotification*) {}; });
    const auto add = [](AgentId agent, uint32_t classValue, uint32_t def) {
        const std::vector<uint32_t> record =
            Testing::AgentAddRecord(agent, classValue, def, 100.0f * float(agent - TAKER), 0, 200, 0);
        return AgentRecvRecord(record.data(), uint32_t(record.size() * 4));
    };
    ASSERT_TRUE(add(TAKER, 0, PLAIN_AGENT_DEF));
    ASSERT_TRUE(add(CHEST, 0, PLAIN_AGENT_DEF));
    // The controlled character (the map's player 7), whose commands these are.
    ASSERT_TRUE(CharCliRecvPlayer(7, DRAGGED, CharInfo{0, 0, 0, 0, 0, 1, 2, 0}, u"Me"));
    ASSERT_TRUE(add(DRAGGED, CHAR_CLASS_PLAYER_BASE | 7, VH_AGENTDEF_CHAR));
    const uint32_t event[3] = {34, DRAGGED, 1};
    ASSERT_TRUE(AgentRecvRecord(event, sizeof event));
    ASSERT_EQ(DRAGGED, CharCliAgentGetControlled());
    AvGadgetCreate(TAKER, 0);
    AvGadgetCreate(CHEST, 1);
    ASSERT_EQ(AV_VIEW_GADGET, AvGetType(TAKER));

    const auto over = [&](AgentId under) {
        s_gmViewDropUnder = under;
        AvPickAgent(0, Vec2{0, 0});
        picks.clear();
        int32_t accept = -1;
        uint32_t dragged = DRAGGED;
        FrameDragTargetMsg drag{300, 200, DRAG_AGENT, &dragged, &accept, 0, 0};
        Send(m_view, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    };
    EXPECT_EQ(0, over(0)) << "nothing under the pointer";
    EXPECT_EQ(0, over(CHEST)) << "a gadget that does not take agents";
    EXPECT_EQ(15, over(TAKER));
    EXPECT_EQ(GM_VIEW_FLAG_DRAG_A | GM_VIEW_FLAG_DRAG_B,
              GmViewGetFlags() & (GM_VIEW_FLAG_DRAG_A | GM_VIEW_FLAG_DRAG_B));
    // The next pick runs with the drag's filter at the drag's point.
    FrameShowCursor(true);
    for (int frame = 0; frame < 4; ++frame) {
        float elapsed = 0.016f;
        Send(m_view, FRAME_MSG_PREPARE, &elapsed);
    }
    FrameShowCursor(false);
    EXPECT_EQ(std::vector<uint32_t>{0x2000200}, picks);

    Sent();
    uint32_t dragged = DRAGGED;
    int32_t accept = 0;
    FrameDragTargetMsg drop{300, 200, DRAG_AGENT, &dragged, &accept, 0, 0};
    Send(m_view, FRAME_MSG_DROP, &drop);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{82, TAKER, DRAGGED}}), Sent());
    // Dropped where nothing stands: nothing is asked.
    over(0);
    Send(m_view, FRAME_MSG_DROP, &drop);
    EXPECT_TRUE(Sent().empty());

    if (started)
        AvShutdown();
    AgentClear(1);
    CharCliContextReset();
    if (loaded)
        MapClose();
    AvSetHooks(&saved);
    s_gmViewDropPicks = nullptr;
    s_gmViewDropUnder = 0;
}

struct SalvageRow {
    const char* name;
    uint32_t formula;  // 0: none
    uint32_t flags;
    uint32_t kitUseKind;
    uint32_t item;                 // the item the server names
    bool refused;                  // error line 2516
    uint32_t at;                   // what opens: 0 nothing, 110 or 111 a question, 41 the salvage window
    std::vector<uint32_t> atOnce;  // sent at once
    uint32_t yes;                  // sent by the question's yes
};

// The server's answer to a kit used on an item: what the view says, asks, opens or sends back
// (120 cancel, 121 confirm, 122 take without a choice), by the item's formula and flags and the
// kit's use kind.
TEST_F(GmViewDrop, TheServersSalvageAnswerIsRefusedAskedOrOpened) {
    constexpr uint32_t TARGET = 60, KIT = 61, GONE = 99;
    const SalvageRow rows[] = {
        {"no formula and no components", 0, 0, 2, TARGET, true, 0, {120}, 0},
        {"a not plain flag and no components", 5, 0x1000, 2, TARGET, true, 0, {120}, 0},
        {"no formula but components", 0, 0x10000, 2, TARGET, false, 41, {}, 0},
        {"components", 5, 0x100000, 2, TARGET, false, 41, {}, 0},
        {"plain without components", 5, 0, 2, TARGET, false, 111, {}, 121},
        {"an expert's kit on a plain item", 5, 0, 3, TARGET, false, 0, {122}, 0},
        {"an expert's kit on an item worth a question", 5, 0x20000, 3, TARGET, false, 110, {}, 122},
        {"an item this client does not hold", 5, 0, 2, GONE, false, 0, {120}, 0},
    };
    std::vector<std::pair<uint32_t, std::u16string>> lines;
    s_gmViewDropLines = &lines;
    Enter(GAME_MAP);
    const HFrame listener = FrameCreate(m_parent, 0, 79, LineListenerProc, nullptr, nullptr);
    FrameRegisterMsg(listener, UI_MSG_COMM_MESSAGE);
    for (const SalvageRow& row : rows) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (yes ? ", yes" : ", no"));
            MakeCrafted(TARGET, row.formula, row.flags, 0);
            MakeCrafted(KIT, 0, 0, row.kitUseKind);
            const uint32_t started[2] = {TARGET, KIT};
            FrameBroadcastMsg(UI_MSG_INV_SALVAGE_STARTED, const_cast<uint32_t*>(started), nullptr);
            ItemSent();
            lines.clear();
            const uint32_t answer[5] = {row.item, row.item, 70, 71, 0};
            FrameBroadcastMsg(UI_MSG_ITEM_SALVAGE_START, const_cast<uint32_t*>(answer), nullptr);
            EXPECT_EQ(row.atOnce, ItemSent());
            if (row.refused) {
                ASSERT_EQ(1u, lines.size());
                EXPECT_EQ(7u, lines[0].first);
                EXPECT_EQ(TextEncodeId(2516), lines[0].second);
            } else {
                EXPECT_TRUE(lines.empty());
            }
            EXPECT_EQ(row.at == 41, DialogGetFrame(m_view, 41) != 0);
            for (const uint32_t child : {110u, 111u}) {
                const HFrame box = FrameGetChild(m_view, child);
                EXPECT_EQ(row.at == child, box != 0) << child;
                if (box && row.at == child) {
                    EXPECT_TRUE(FrameHasClass(box, UiCtlDlgMsgProc));
                    EXPECT_EQ(0x254030u, FrameTestStyles(box, 0x254030u));
                    Notify(child, yes ? 12 : 10, nullptr);
                    EXPECT_EQ(std::vector<uint32_t>{yes ? row.yes : 120u}, ItemSent());
                    FrameDestroy(box);
                }
            }
            if (const HFrame window = DialogGetFrame(m_view, 41))
                FrameDestroy(window);
        }
    }
    // The server's own request for the confirmation (358, 359) is answered with 121.
    FrameBroadcastMsg(UI_MSG_ITEM_SIGNAL_358, nullptr, nullptr);
    const uint32_t notice[1] = {3};
    FrameBroadcastMsg(UI_MSG_ITEM_NOTICE_359, const_cast<uint32_t*>(notice), nullptr);
    EXPECT_EQ((std::vector<uint32_t>{121, 121}), ItemSent());
    FrameDestroy(listener);
    s_gmViewDropLines = nullptr;
}

}  // namespace
}  // namespace GmViewDropTest
