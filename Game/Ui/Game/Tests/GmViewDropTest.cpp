// Gold and items dragged onto the world, on the real frame system with the item client fed by the
// server's records: what the world answers a drag over it, which question or amount dialog a drop
// raises, and what goes to the game server (44 for items, 47 for gold) once it is settled.
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Tests/GmViewFixture.h"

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
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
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

}  // namespace
}  // namespace GmViewDropTest
