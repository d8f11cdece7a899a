// The trade cart (contiguous slots, the eighth ignored, the player's stacks asking first, the drop
// rules, locking, the summary, the partner's quantities clamped) and the trade window over the
// trade client's real protocol rows: the state after each transaction as a table, one request at a
// time with the controls locked, the revoke queue, the partner's changes, closing and completion.
#include "Engine/Controls/Ctl.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CodedTree.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gmtradetest {

using GmItemTesting::INV;
using Words = std::vector<uint32_t>;

TEST(GmTradeRulesTest, StateAfterEachTransactionAndModifyTexts) {
    // {state, transaction} -> state; transactions 4 and 5 leave it.
    const uint32_t rows[][3] = {
        {1, GM_TRADE_TRANSACT_OFFER, 2},    {2, GM_TRADE_TRANSACT_UNOFFER, 1},
        {2, GM_TRADE_TRANSACT_ACCEPT, 3},   {3, GM_TRADE_TRANSACT_UNACCEPT, 1},
        {1, GM_TRADE_TRANSACT_CANCEL, 5},   {3, GM_TRADE_TRANSACT_CANCEL, 5},
        {1, GM_TRADE_TRANSACT_ADD_ITEM, 1}, {2, GM_TRADE_TRANSACT_REMOVE_ITEM, 2},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r[2], GmTradeStateAfter(r[0], r[1])) << r[0] << " " << r[1];
    const TextId texts[] = {100298, 1107, 1102, 1102, 100298, 100298};
    for (uint32_t state = 0; state < 6; ++state)
        EXPECT_EQ(texts[state], GmTradeModifyText(state)) << state;
}

class GmTradeTest : public GmItemTesting::ItemUiTest {
protected:
    static constexpr uint32_t TRADE_PROTOCOL = 0x78;
    void SetUp() override {
        ItemUiTest::SetUp();
        m_trade = std::make_unique<Testing::CCliMsgHarness>(
            TRADE_PROTOCOL, m_tradeRows.send, m_tradeRows.sendCount, m_tradeRows.recv, m_tradeRows.recvCount);
        TradeCliSetConn(m_trade->Conn());
        GmTradeSetSoundProc([](uint32_t fileId) { s_gmTradeSounds.push_back(fileId); });
        s_gmTradeSounds.clear();
        m_sink = std::make_unique<Testing::CFrameMsgSink>();
        m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* message = static_cast<const CommUiMessage*>(data);
            heard->words = {message->commType};
            const std::string tree = Testing::CodedTree(message->codedText);
            heard->text.assign(tree.begin(), tree.end());
        });
        // A bag with items: 60 and 61 single, 62 a stack of 5, 63 untradeable, 64 a bag item.
        MakeItem(150, 0, 1);
        ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 10, 150}));
        for (uint32_t item = 60; item < 70; ++item) {
            MakeItem(item, item == 63 ? 0x100 : 0, item == 62 ? 5 : 1);
            ASSERT_TRUE(m_items->Deliver({318, INV, item, 50, item - 60}));
        }
        MakeItem(90, 0, 1);  // out of the bags
    }
    void TearDown() override {
        m_sink.reset();
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        TradeCliSetConn(nullptr);
        m_trade.reset();
        GmTradeSetSoundProc(nullptr);
        ItemUiTest::TearDown();
    }
    HFrame Cart(uint32_t style = 0) {
        const HFrame cart = Control(GmTradeCartProc, style, {0, 0, 400, 120});
        FrameLayoutRun();
        return cart;
    }
    static Words Items(HFrame cart) {
        uint32_t items[8] = {}, counts[8] = {};
        const uint32_t n = GmTradeCartGetItems(cart, items, counts, 8);
        Words out;
        for (uint32_t i = 0; i < n; ++i)
            out.insert(out.end(), {items[i], counts[i]});
        return out;
    }
    static HFrame Slot(HFrame cart, uint32_t index) {
        return CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), index);
    }
    void Drop(HFrame cart, uint32_t index, uint32_t kind, uint32_t item) {
        int32_t accept = 0;
        FrameDragTargetMsg drag = {0, 0, kind, &item, &accept, 0, 0};
        Send(Slot(cart, index), FRAME_MSG_DROP, &drag);
    }
    void AddPartner(HFrame cart, uint32_t item, uint32_t quantity) {
        const uint32_t add[2] = {item, quantity};
        Send(cart, GM_TRADE_CART_MSG_ADD, const_cast<uint32_t*>(add));
    }
    std::string Summary(HFrame cart) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(cart, GM_TRADE_CART_CHILD_SUMMARY), &coded);
        return coded.Count() ? Testing::CodedTree(coded.Ptr()) : "";
    }
    // The trade messages the window sent, by id.
    Words Sent() {
        Words ids;
        for (const Testing::MsgPeerMessage& m : m_trade->Sent())
            ids.push_back(m.id);
        return ids;
    }
    void Result(uint32_t result) { ASSERT_TRUE(m_trade->Deliver({1, result})); }
    GmTradeView View(HFrame window) {
        GmTradeView view = {};
        EXPECT_TRUE(GmTradeGetView(window, &view));
        return view;
    }
    HFrame Window(uint32_t request) {
        EXPECT_TRUE(m_trade->Deliver({5, 4242}));
        m_create = {request, 4242};
        const HFrame w = Control(DlgTradeProc, 0, {0, 0, 500, 400}, &m_create);
        FrameLayoutRun();
        m_trade->Sent();
        return w;
    }
    bool Enabled(HFrame w, uint32_t code) { return FrameIsEnabled(FrameGetChild(w, code)); }
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
            if (heard.id == UI_MSG_COMM_MESSAGE)
                out.push_back(std::string(heard.text.begin(), heard.text.end()));
        m_sink->Clear();
        return out;
    }

    Testing::CliRows<TradeCliSendRows, TradeCliRecvRows> m_tradeRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_trade;
    std::unique_ptr<Testing::CFrameMsgSink> m_sink;
    GmTradeCreate m_create = {};
    static inline std::vector<uint32_t> s_gmTradeSounds;
};

TEST_F(GmTradeTest, CartSlotsStayContiguousAndTheEighthIsIgnored) {
    const HFrame cart = Cart(GM_TRADE_CART_STYLE_DISABLED);
    for (uint32_t item = 60; item < 68; ++item)
        AddPartner(cart, item, 1);
    EXPECT_EQ(7u, Items(cart).size() / 2);
    // Removing the second of the filled slots moves the later ones down.
    ASSERT_TRUE(m_items->Deliver({333, INV, 61}));
    EXPECT_EQ((Words{60, 1, 62, 1, 63, 1, 64, 1, 65, 1, 66, 1}), Items(cart));
    // The summary: text 75295 for a single item, ". " between items.
    const std::string summary = Summary(cart);
    EXPECT_NE(std::string::npos, summary.find("75295")) << summary;
    EXPECT_NE(std::string::npos, summary.find(". ")) << summary;
    // A locked cart ignores clears; unlocked, it clears to 0 and takes new items.
    Send(cart, GM_TRADE_CART_MSG_SET_LOCKED, reinterpret_cast<void*>(1));
    Send(cart, GM_TRADE_CART_MSG_CLEAR);
    EXPECT_EQ(6u, Items(cart).size() / 2);
    Send(cart, GM_TRADE_CART_MSG_SET_LOCKED, nullptr);
    Send(cart, GM_TRADE_CART_MSG_CLEAR);
    EXPECT_TRUE(Items(cart).empty());
    AddPartner(cart, 60, 1);
    EXPECT_EQ((Words{60, 1}), Items(cart));
}

TEST_F(GmTradeTest, PartnerQuantitiesAreClampedAndNeverAsk) {
    // The partner's cart is disabled: a quantity of 0 must not ask (nor assert), 251 to 255 show 250.
    const HFrame cart = Cart(GM_TRADE_CART_STYLE_DISABLED);
    const uint32_t rows[][2] = {{0, 1}, {1, 1}, {250, 250}, {251, 250}, {255, 250}, {0xFFFFFFFFu, 250}};
    for (const auto& r : rows) {
        AddPartner(cart, 62, r[0]);
        EXPECT_FALSE(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT));
        EXPECT_EQ((Words{62, r[1]}), Items(cart)) << r[0];
        Send(cart, GM_TRADE_CART_MSG_CLEAR);
    }
}

TEST_F(GmTradeTest, CartDropRules) {
    const HFrame cart = Cart();
    const HFrame disabled = Cart(GM_TRADE_CART_STYLE_DISABLED);
    struct Row {
        HFrame cart;
        uint32_t kind, item;
        bool accepted;
    };
    const Row rows[] = {
        {cart, 5, 60, true},      {cart, 6, 60, true},  // kind 6: what holds no bag (kind data 21)
        {cart, 6, 150, false},                          // the bag in use
        {cart, 7, 60, false},     {cart, 3, 60, false},
        {disabled, 5, 60, false}, {cart, 5, 63, false},  // data flag 0x100
        {cart, 5, 90, false},                            // not in the player's bags
        {cart, 5, 0, false},      {cart, 5, 12345, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.accepted, GmTradeCartAcceptsDrop(r.cart, r.kind, r.item)) << r.kind << " " << r.item;
    Drop(cart, 0, 5, 60);
    EXPECT_EQ((Words{60, 1}), Items(cart));
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, 5, 60));  // already in the cart
    EXPECT_EQ(GM_TRADE_CART_FLAG_PLAYER_ADDED, GmTradeCartGetFlags(cart));
    // A stack asks first; cancelling adds nothing, the answer adds the chosen count.
    Drop(cart, 1, 5, 62);
    HFrame split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_TRUE(split);
    CtlBtnClick(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_CANCEL));
    EXPECT_EQ((Words{60, 1}), Items(cart));
    Drop(cart, 1, 5, 62);
    split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_TRUE(split);
    GmItemSplitChoice choice = {62, 3};
    FrameNotify(split, GM_ITEM_SPLIT_NOTIFY_COUNT, &choice, nullptr);
    EXPECT_EQ((Words{60, 1, 62, 3}), Items(cart));
    // A double click empties the slot (while the cart is enabled).
    FrameMouseMsg mouse = {};
    mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
    mouse.primary = 1;
    Send(Slot(cart, 0), FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_EQ((Words{62, 3}), Items(cart));
}

TEST_F(GmTradeTest, OneRequestAtATimeThroughTheStates) {
    const HFrame w = Window(0);
    EXPECT_EQ(GM_TRADE_STATE_EDIT, View(w).state);
    EXPECT_FALSE(Enabled(w, GM_TRADE_CHILD_ACCEPT));
    // Offer: the gold goes out; everything is locked until the answer.
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_MODIFY));
    EXPECT_EQ((Words{3}), Sent());
    EXPECT_EQ(GM_TRADE_TRANSACT_OFFER, View(w).transaction);
    for (uint32_t code :
         {GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_CANCEL, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_GOLD_PLAYER})
        EXPECT_FALSE(Enabled(w, code)) << code;
    EXPECT_TRUE(GmTradeCartIsDisabled(FrameGetChild(w, GM_TRADE_CHILD_CART_PLAYER)));
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_MODIFY));  // nothing while pending
    EXPECT_TRUE(Sent().empty());
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_EQ(GM_TRADE_STATE_OFFERED, View(w).state);
    EXPECT_FALSE(Enabled(w, GM_TRADE_CHILD_ACCEPT));  // the partner has not submitted
    // The partner submits: Accept enables; accepting sends 7.
    ASSERT_TRUE(m_trade->Deliver({4, 90, 2}));
    ASSERT_TRUE(m_trade->Deliver({3, 40}));
    EXPECT_TRUE(Enabled(w, GM_TRADE_CHILD_ACCEPT));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(w, GM_TRADE_CHILD_CART_PARTNER)));
    EXPECT_EQ((Words{90, 2}), Items(FrameGetChild(w, GM_TRADE_CHILD_CART_PARTNER)));
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_ACCEPT));
    EXPECT_EQ((Words{7}), Sent());
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_EQ(GM_TRADE_STATE_ACCEPTED, View(w).state);
    // The partner changes the offer: back to offered, with the warning while both bits are set.
    ASSERT_TRUE(m_trade->Deliver({8}));
    EXPECT_EQ(GM_TRADE_STATE_OFFERED, View(w).state);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(w, GM_TRADE_CHILD_WARN_MODIFIED)));
    ASSERT_TRUE(m_trade->Deliver({3, 40}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(w, GM_TRADE_CHILD_WARN_MODIFIED)));
    // A refused request leaves the state and unlocks.
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_ACCEPT));
    Result(TRADE_RESULT_REJECTED);
    EXPECT_EQ(GM_TRADE_STATE_OFFERED, View(w).state);
    EXPECT_TRUE(Enabled(w, GM_TRADE_CHILD_MODIFY));
    // The server locks, then completes: chat lines for both sides, the completion sound.
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_ACCEPT));
    Result(TRADE_RESULT_ACCEPTED);
    Result(TRADE_RESULT_3);
    EXPECT_EQ(GM_TRADE_STATE_FINAL, View(w).state);
    Chat();
    ASSERT_TRUE(m_trade->Deliver({9}));
    EXPECT_FALSE(FrameIsValid(w));
    const std::vector<std::string> chat = Chat();
    ASSERT_EQ(1u, chat.size());  // the own offer had neither items nor gold
    EXPECT_NE(std::string::npos, chat[0].find("1100")) << chat[0];
    EXPECT_EQ((std::vector<uint32_t>{0x10211fc}), s_gmTradeSounds);
}

TEST_F(GmTradeTest, TakingBackFromASubmittedOfferEditsFirst) {
    const HFrame w = Window(0);
    const HFrame cart = FrameGetChild(w, GM_TRADE_CHILD_CART_PLAYER);
    for (uint32_t item : {60u, 61u}) {
        Drop(cart, 0, 5, item);
        EXPECT_EQ((Words{2}), Sent());
        Result(TRADE_RESULT_ACCEPTED);
    }
    EXPECT_EQ(0u, GmTradeCartGetFlags(cart));
    CtlBtnClick(FrameGetChild(w, GM_TRADE_CHILD_MODIFY));
    Result(TRADE_RESULT_ACCEPTED);
    ASSERT_EQ(GM_TRADE_STATE_OFFERED, View(w).state);
    m_trade->Sent();
    // Two items leave the bags: one un-offer first, then the two removals one after another.
    ASSERT_TRUE(m_items->Deliver({333, INV, 60}));
    ASSERT_TRUE(m_items->Deliver({333, INV, 61}));
    EXPECT_EQ((Words{6}), Sent());
    EXPECT_EQ(2u, View(w).queued);
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_EQ((Words{5}), Sent());
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_EQ((Words{5}), Sent());
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(GM_TRADE_STATE_EDIT, View(w).state);
    EXPECT_EQ(0u, View(w).queued);
    EXPECT_TRUE(Enabled(w, GM_TRADE_CHILD_MODIFY));
}

TEST_F(GmTradeTest, ClosingIsAlwaysVetoedAndCancels) {
    const HFrame w = Window(1);
    EXPECT_EQ(GM_TRADE_STATE_NONE, View(w).state);
    uint32_t busy = 1;
    Send(w, GM_TRADE_MSG_BUSY, nullptr, &busy);
    EXPECT_EQ(0u, busy);
    FrameClose(w);
    EXPECT_TRUE(FrameIsValid(w));
    EXPECT_EQ((Words{1}), Sent());
    Result(TRADE_RESULT_ACCEPTED);
    EXPECT_FALSE(FrameIsValid(w));
    EXPECT_EQ((std::vector<uint32_t>{0x10211fa}), s_gmTradeSounds);
    const std::vector<std::string> chat = Chat();
    ASSERT_EQ(1u, chat.size());
    EXPECT_EQ("1113", chat[0]);
    // A partner past the player table has no name: text 3 stands in.
    m_create = {0, 0xFFFFFF};
    const HFrame unnamed = Control(DlgTradeProc, 0, {0, 0, 500, 400}, &m_create);
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(unnamed, GM_TRADE_CHILD_PARTNER_TEXT), &coded);
    EXPECT_NE(std::string::npos, Testing::CodedTree(coded.Ptr()).find("3"))
        << Testing::CodedTree(coded.Ptr());
    FrameDestroy(unnamed);
}

}  // namespace gmtradetest
