// The vendor and trade windows against a game server on 127.0.0.1 over real sockets, whose item
// side is the local server's item model: the merchant's window opens when Hero talks to it, buys 3
// of a stack (the model checks 3 x the price), sells part and then the rest, shows the server's
// refusal; Ally asks to trade, a stack goes into the cart through the split dialog, gold is typed,
// the offer submitted, accepted, locked and completed; at the end the client's inventory and gold
// agree with the model's. The soak sends what a hostile server might: unknown services, factors
// that make no price, large values, an unknown partner and partner quantities of 0 and 251 to 255.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Comm/CommCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Inventory/Tests/InvModelLink.h"
#include "Game/Ui/Game/Vendor/GmTrade.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CodedTree.h"
#include "Testing/ItemModel.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace vnlinktest {

constexpr uint32_t PLAYER = 9, HERO = 10, ALLY = 11, ALLY_AGENT = 60, MERCHANT = 40;
constexpr uint32_t INV = 12;
constexpr uint32_t STOCK = 41, UNKNOWN_STOCK = 90;
using Values = std::vector<uintptr_t>;

// What the game view does with the two windows' game messages, and no more.
HFrame s_vnLinkVendor = 0, s_vnLinkTrade = 0;
uint32_t VnLinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_VENDOR_WINDOW) {
        const auto* notice = static_cast<const CharVendorNotice*>(data);
        if (notice->vendorOpen && s_vnLinkVendor && FrameIsValid(s_vnLinkVendor))
            FrameDestroy(s_vnLinkVendor);
        if (!s_vnLinkVendor || !FrameIsValid(s_vnLinkVendor)) {
            s_vnLinkVendor = FrameCreate(hdr.frameId, 0, 1, VnFrameProc, nullptr, nullptr);
            FrameSetRect(s_vnLinkVendor, {0, 0}, {600, 500});
        }
        FrameSendMsg(s_vnLinkVendor, VN_FRAME_MSG_ADD, data, nullptr);
        FrameLayoutRun();
        return 0;
    }
    if (hdr.msgId == UI_MSG_TRADE_OPENED) {
        if (s_vnLinkTrade && FrameIsValid(s_vnLinkTrade))
            FrameDestroy(s_vnLinkTrade);
        const auto* words = static_cast<const uint32_t*>(data);
        GmTradeCreate create = {words[0], words[1]};
        s_vnLinkTrade = FrameCreate(hdr.frameId, 0, 2, DlgTradeProc, &create, nullptr);
        FrameSetRect(s_vnLinkTrade, {0, 0}, {500, 400});
        FrameLayoutRun();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class VnLinkTest : public InvTesting::CItemModelLinkTest {
protected:
    void SetUp() override {
        ServeItemModel();
        uint32_t sendCount, recvCount;
        const MsgSendDef* send = TradeCliSendRows(&sendCount);
        const MsgRecvDef* recv = TradeCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        VnSetSoundProc([](const char16_t* name) { s_vnLinkSounds.push_back(name); });
        GmTradeSetSoundProc([](uint32_t) {});
        s_vnLinkSounds.clear();
        StartLink([&] {
            // The map is not loaded here; its rectangle, which agents stand in, is set as loading it
            // would.
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            m_view = FrameCreate(0, 0, 77, VnLinkViewProc, nullptr, nullptr);
            FrameRegisterMsg(m_view, UI_MSG_VENDOR_WINDOW);
            FrameRegisterMsg(m_view, UI_MSG_TRADE_OPENED);
            m_sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* message = static_cast<const CommUiMessage*>(data);
                const std::string tree = Testing::CodedTree(message->codedText);
                heard->text.assign(tree.begin(), tree.end());
            });
        });
    }
    void CleanUp() override {
        for (HFrame* frame : {&s_vnLinkVendor, &s_vnLinkTrade, &m_view}) {
            if (*frame && FrameIsValid(*frame))
                FrameDestroy(*frame);
            *frame = 0;
        }
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        ItemCliReset();
        VnSetSoundProc(nullptr);
        GmTradeSetSoundProc(nullptr);
    }
    // The server's side: the merchant and Ally answer talking, the item model the rest. Every
    // message leaves through Out, which moves the model as the local server's does.
    bool AnswerFirst(Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) override {
        uint32_t agent = 0;
        if (message.id == 51 && message.record.size() >= 8)
            std::memcpy(&agent, message.record.data() + 4, 4);
        if (message.id == 51 && agent == MERCHANT) {
            const uint32_t stock[2] = {STOCK, UNKNOWN_STOCK};
            OutLocked(session, {196, MERCHANT});
            OutLocked(session, {215, 2, uintptr_t(stock)});
            OutLocked(session, {202, 1, std::bit_cast<uint32_t>(1.5f)});
            OutLocked(session, {195, 11, 0});
            return true;
        }
        if (message.id == 51 && agent == ALLY_AGENT) {
            OutLocked(session, {0, ALLY});
            return true;
        }
        return false;
    }
    void Session() {
        Out({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
        Out({31, 1000});
        Out({89, PLAYER, HERO, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        Out({89, ALLY, ALLY_AGENT, 0x00101234, 0, 0, 0, uintptr_t(u"Ally")});
        for (const auto& [agent, cls] : {std::pair{HERO, CHAR_CLASS_PLAYER_BASE | PLAYER},
                                         {ALLY_AGENT, CHAR_CLASS_PLAYER_BASE | ALLY}}) {
            Values add;
            for (uint32_t word : Testing::AgentAddRecord(agent, cls, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
                add.push_back(word);
            Out(add);
        }
        Out({34, HERO, 1});
        Out({91, 0});
        // Hero's inventory: ten of a material (type 9) and a sword; 100 gold.
        for (const Testing::ItemModelMsg& message :
             m_model.Begin(20, 10, {{9, 10, 50, 0}, {2, 1, 50, 1}}, 100, 0))
            Out(message);
        // The merchant's stock: a stackable material of value 10; and an item the model does not
        // hold (the client knows it, so it lists it; the model refuses it).
        Out({350, STOCK, 1004, 9, 0, 0, 0, 0, VN_ITEM_FLAG_STACKABLE, 10});
        Out({352, STOCK, 109, 1, uintptr_t(m_base.c_str()), 0});
        m_session->Send({350, UNKNOWN_STOCK, 1004, 9, 0, 0, 0, 0, VN_ITEM_FLAG_STACKABLE, 10});
        m_session->Send({352, UNKNOWN_STOCK, 109, 1, uintptr_t(m_base.c_str()), 0});
        ASSERT_TRUE(Sync());
    }
    uint32_t Gold() {
        uint32_t gold = 0;
        m_env.Run([&] { gold = ItemCliGetGold(); });
        return gold;
    }
    std::vector<uint32_t> ClientBag(int32_t bag) {
        std::vector<uint32_t> items;
        m_env.Run([&] {
            TArray<uint32_t> list;
            ItemCliGetBagItems(bag, &list);
            items.assign(list.begin(), list.end());
        });
        return items;
    }
    std::vector<std::string> ErrorTexts(HFrame page, uint32_t code) {
        std::vector<std::string> out;
        m_env.Run([&] {
            if (const HFrame error = FrameGetChild(page, code)) {
                TArray<char16_t> coded;
                CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(error, 0), 1)), &coded);
                out.push_back(coded.Count() ? Testing::CodedTree(coded.Ptr()) : "");
            }
        });
        return out;
    }
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                if (heard.id == UI_MSG_COMM_MESSAGE)
                    out.push_back(std::string(heard.text.begin(), heard.text.end()));
            m_sink->Clear();
        });
        return out;
    }

    static inline std::vector<std::u16string> s_vnLinkSounds;
};

TEST_F(VnLinkTest, InventoryMerchantTrade) {
    ASSERT_NO_FATAL_FAILURE(Session());
    m_env.Run([] { CharCliTalkToAgent(MERCHANT); });
    ASSERT_TRUE(SyncUntil([] { return VnFrameGetPageCount(s_vnLinkVendor) == 2; }));
    HFrame buy = 0, sell = 0;
    m_env.Run([&] {
        buy = VnFrameGetPage(s_vnLinkVendor, 0);
        sell = VnFrameGetPage(s_vnLinkVendor, 1);
        EXPECT_TRUE(FrameHasClass(buy, VnBuyPageProc));
        EXPECT_TRUE(FrameHasClass(sell, VnSellPageProc));
        // Buy 3 of the stack at 30 a unit.
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(buy, VN_BUY_CHILD_LIST)), STOCK);
        const HFrame detail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
        ASSERT_EQ(STOCK, VnItemGetItemId(detail));
        FrameSendMsg(FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_SET,
                     reinterpret_cast<void*>(3), nullptr);
        CtlBtnClick(FrameGetChild(buy, VN_BUY_CHILD_BUY));
    });
    ASSERT_TRUE(SyncUntil([&] { return s_vnLinkSounds.size() == 1; }));
    EXPECT_EQ(std::u16string(VN_SOUND_BUY), s_vnLinkSounds[0]);
    EXPECT_EQ(10u, Gold());
    const uint32_t bought = ClientBag(0)[2];
    ASSERT_NE(0u, bought);
    m_env.Run([&] { EXPECT_EQ(3u, ItemCliGetQuantity(bought)); });

    // Sell one, then the rest.
    m_env.Run([&] {
        CtlBtnClick(FrameGetChild(FrameGetChild(s_vnLinkVendor, VN_FRAME_CHILD_PAGES), ~1u));
        const HFrame browser = FrameGetChild(sell, VN_SELL_CHILD_INVENTORY);
        HFrame entry = 0;
        FrameSendMsg(browser, VN_INV_MSG_FIND, reinterpret_cast<void*>(uintptr_t(bought)), &entry);
        ASSERT_TRUE(entry);
        FrameNotify(entry, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
        const HFrame detail = FrameGetChild(sell, VN_SELL_CHILD_DETAIL);
        FrameSendMsg(FrameGetChild(detail, VN_SELL_ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_SET,
                     reinterpret_cast<void*>(1), nullptr);
        CtlBtnClick(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    });
    ASSERT_TRUE(SyncUntil([&] { return s_vnLinkSounds.size() == 2; }));
    EXPECT_EQ(std::u16string(VN_SOUND_SELL), s_vnLinkSounds[1]);
    EXPECT_EQ(20u, Gold());
    m_env.Run([&] {
        EXPECT_EQ(2u, ItemCliGetQuantity(bought));
        // The detail follows the stack; the whole of it goes now.
        EXPECT_EQ(bought, VnPlayerInventorySelectedItem(FrameGetChild(sell, VN_SELL_CHILD_INVENTORY)));
        const HFrame detail = FrameGetChild(sell, VN_SELL_CHILD_DETAIL);
        FrameSendMsg(FrameGetChild(detail, VN_SELL_ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_SET,
                     reinterpret_cast<void*>(2), nullptr);
        CtlBtnClick(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    });
    ASSERT_TRUE(SyncUntil([&] { return s_vnLinkSounds.size() == 3; }));
    EXPECT_EQ(40u, Gold());
    m_env.Run([&] { EXPECT_FALSE(ItemCliValidate(bought)); });

    // A stock item the server no longer holds: refused with code 2, which reads 1084.
    m_env.Run([&] {
        CtlBtnClick(FrameGetChild(FrameGetChild(s_vnLinkVendor, VN_FRAME_CHILD_PAGES), ~0u));
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(buy, VN_BUY_CHILD_LIST)), UNKNOWN_STOCK);
        CtlBtnClick(FrameGetChild(buy, VN_BUY_CHILD_BUY));
    });
    ASSERT_TRUE(SyncUntil([&] { return FrameGetChild(buy, VN_BUY_CHILD_ERROR) != 0; }));
    EXPECT_EQ((std::vector<std::string>{"1084"}), ErrorTexts(buy, VN_BUY_CHILD_ERROR));
    EXPECT_EQ(40u, Gold());

    // Ally asks to trade; Hero views, puts 4 of the material in through the split dialog, types 5
    // gold and submits; Ally answers with its offer; Hero accepts; the server locks and completes.
    Chat();
    m_env.Run([] { CharCliTalkToAgent(ALLY_AGENT); });
    ASSERT_TRUE(SyncUntil([] { return s_vnLinkTrade != 0 && FrameIsValid(s_vnLinkTrade); }));
    const uint32_t material = ClientBag(0)[0];
    m_env.Run([&] {
        CtlBtnClick(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_VIEW));
        const HFrame cart = FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_CART_PLAYER);
        // What a slot tells its cart when the item is dropped on it (the drop rules themselves are
        // the cart's tests').
        ASSERT_TRUE(GmTradeCartAcceptsDrop(cart, 5, material));
        FrameNotify(CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), 0), 9,
                    reinterpret_cast<void*>(uintptr_t(material)), nullptr);
        const HFrame split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
        ASSERT_TRUE(split);
        GmItemSplitChoice choice = {material, 4};
        FrameNotify(split, GM_ITEM_SPLIT_NOTIFY_COUNT, &choice, nullptr);
    });
    ASSERT_TRUE(SyncUntil([&] {
        GmTradeView view = {};
        return GmTradeGetView(s_vnLinkTrade, &view) && view.transaction == GM_TRADE_TRANSACT_NONE;
    }));
    m_env.Run([&] {
        FrameSendMsg(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE,
                     reinterpret_cast<void*>(5), nullptr);
        CtlBtnClick(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_MODIFY));
    });
    ASSERT_TRUE(
        SyncUntil([&] { return FrameIsEnabled(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_ACCEPT)); }));
    m_env.Run([&] { CtlBtnClick(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_ACCEPT)); });
    ASSERT_TRUE(SyncUntil([] { return !FrameIsValid(s_vnLinkTrade); }));
    const std::vector<std::string> chat = Chat();
    ASSERT_EQ(2u, chat.size());
    EXPECT_NE(std::string::npos, chat[0].find("1100")) << chat[0];
    EXPECT_NE(std::string::npos, chat[1].find("1101")) << chat[1];

    // The inventory model and the client agree: bags, quantities and gold (40 - 5 + 7).
    ASSERT_TRUE(SyncUntil([&] { return ItemCliGetGold() == 42; }));
    std::vector<uint32_t> model0, model1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        model0 = m_model.CarriedSlots(0);
        model1 = m_model.CarriedSlots(1);
    }
    EXPECT_EQ(model0, ClientBag(0));
    EXPECT_EQ(model1, ClientBag(1));
    m_env.Run([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [id, item] : m_model.Items()) {
            if (ItemCliValidate(id) && ItemCliIsPlaced(id)) {
                EXPECT_EQ(item.quantity, ItemCliGetQuantity(id)) << id;
            }
        }
        EXPECT_EQ(6u, ItemCliGetQuantity(material));
    });
}

TEST_F(VnLinkTest, HostileServerValuesAreRefusedWithoutAssertions) {
    ASSERT_NO_FATAL_FAILURE(Session());
    const float inf = std::numeric_limits<float>::infinity();
    // The stock: a known item and one whose details never came.
    const uint32_t stock[2] = {STOCK, 95};
    m_session->Send({350, 95, 1004, 9, 0, 0, 0, 0, 0, 0xFFFFFFFFu});
    // Unknown services, factors that make no price, large values, then the merchant's own.
    Out({196, MERCHANT});
    for (uint32_t service : {7u, 17u, 200u, 0xFFu})
        Out({195, service, 0xFFFFFFFFu});
    for (float factor : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), -1.5f, 3e38f}) {
        Out({215, 2, uintptr_t(stock)});
        Out({202, 1, std::bit_cast<uint32_t>(factor)});
    }
    Out({198, 1, 0xFFFFFFFFu});
    Out({204, 0xFFu});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_TRUE(s_vnLinkVendor);
        EXPECT_EQ(5u, VnFrameGetPageCount(s_vnLinkVendor));  // the buy pages only
        for (uint32_t page = 0; page < 5; ++page) {
            const HFrame p = VnFrameGetPage(s_vnLinkVendor, page);
            const HFrame detail = FrameGetChild(p, VN_BUY_CHILD_DETAIL);
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(p, VN_BUY_CHILD_BUY))) << page;
            EXPECT_EQ(STOCK, VnItemGetItemId(detail)) << page;
        }
    });
    // A trade with a partner past the player table, whose quantities are 0 and 251 to 255.
    Out({0, 0xFFFFFFu});
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        ASSERT_TRUE(s_vnLinkTrade);
        CtlBtnClick(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_VIEW));
    });
    for (uint32_t quantity : {0u, 251u, 252u, 253u, 254u, 255u})
        Out({4, STOCK, quantity});
    Out({4, 95, 1});  // the item without details
    Out({3, 0xFFFFFFFFu});
    Out({2, 0, 0xFFFFFFFFu});
    Out({1, 0});  // an answer with nothing pending
    ASSERT_TRUE(Sync());
    m_env.Run([&] {
        uint32_t items[8] = {}, counts[8] = {};
        const uint32_t n =
            GmTradeCartGetItems(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_CART_PARTNER), items, counts, 8);
        ASSERT_EQ(7u, n);
        EXPECT_EQ(1u, counts[0]);
        for (uint32_t i = 1; i < 6; ++i)
            EXPECT_EQ(250u, counts[i]) << i;
        EXPECT_FALSE(FrameGetChild(FrameGetChild(s_vnLinkTrade, GM_TRADE_CHILD_CART_PARTNER),
                                   GM_TRADE_CART_CHILD_SPLIT));
    });
    Out({9});
    ASSERT_TRUE(SyncUntil([] { return !FrameIsValid(s_vnLinkTrade); }));
}

}  // namespace vnlinktest
