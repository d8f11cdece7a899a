// The trader's and the crafter's pages against a game server on 127.0.0.1 over real sockets, whose
// item side is the local server's item model: the trader quotes (76 answered with 247), sells at
// the quote (74 answered with 204), and refuses a sold-out item's quote (198 code 10, the item
// leaves the stock); it prices the player's stacks (76 price checks answered with the item values)
// and buys one back at its quote; the crafter takes the material stacks the craft gives, smallest
// first, and the client's bags agree with the model's afterwards.
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Inventory/Tests/InvModelLink.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/ItemModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace VnPagesLinkTestLocal {

// Item ids and agent ids are separate number spaces, so SMALL and TRADER can both be 43, and LARGE
// and CRAFTER both 44. INV is the inventory id that the messages placing items carry.
constexpr uint32_t PLAYER = 9, HERO = 10, TRADER = 43, CRAFTER = 44, INV = 12;
constexpr uint32_t SMALL = 43, LARGE = 44, WARE = 45, SOLD_OUT = 46, OFFER = 47;
using Values = std::vector<uintptr_t>;

// Kept at namespace scope because the view procedure is a plain function with no access to the
// fixture. CleanUp zeroes it, so the next test does not start with a handle from the last one.
HFrame s_vnPagesLinkVendor = 0;
uint32_t VnPagesLinkViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_VENDOR_WINDOW) {
        const auto* notice = static_cast<const CharVendorNotice*>(data);
        // A notice with vendorOpen set begins a new conversation, so the old window goes and the
        // block below builds a fresh one. A notice without it adds a page to the window already
        // there, which is how the trader gets a buy page 0 and a sell page 1.
        if (notice->vendorOpen && s_vnPagesLinkVendor && FrameIsValid(s_vnPagesLinkVendor))
            FrameDestroy(s_vnPagesLinkVendor);
        if (!s_vnPagesLinkVendor || !FrameIsValid(s_vnPagesLinkVendor)) {
            s_vnPagesLinkVendor = FrameCreate(hdr.frameId, 0, 1, VnFrameProc, nullptr, nullptr);
            FrameSetRect(s_vnPagesLinkVendor, {0, 0}, {600, 500});
        }
        FrameSendMsg(s_vnPagesLinkVendor, VN_FRAME_MSG_ADD, data, nullptr);
        FrameLayoutRun();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class VnPagesLinkTest : public InvTesting::CItemModelLinkTest {
protected:
    // The sound hook is installed and the list emptied before the link starts. The vendor pages
    // are registered before the view exists and can receive a notice.
    void SetUp() override {
        ServeItemModel();
        VnSetSoundProc([](const char16_t* name) { s_vnPagesLinkSounds.push_back(name); });
        s_vnPagesLinkSounds.clear();
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            m_prefs.Start();
            VnPagesRegister();
            m_view = FrameCreate(0, 0, 77, VnPagesLinkViewProc, nullptr, nullptr);
            FrameRegisterMsg(m_view, UI_MSG_VENDOR_WINDOW);
        });
    }
    // The frames are destroyed before their page classes are unregistered and the item client is
    // reset. The loop works through pointers so that both handles end up zero, whether or not the
    // frame was still valid.
    void CleanUp() override {
        for (HFrame* frame : {&s_vnPagesLinkVendor, &m_view}) {
            if (*frame && FrameIsValid(*frame))
                FrameDestroy(*frame);
            *frame = 0;
        }
        VnPagesUnregister();
        ItemCliReset();
        VnSetSoundProc(nullptr);
        m_prefs.Stop();
    }
    // The server: the trader's and the crafter's script lines when talked to, the item model for
    // the rest; every message leaves through the model.
    bool AnswerFirst(Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) override {
        uint32_t agent = 0;
        // The agent id is the second word of the record, after the message id. A shorter record
        // leaves agent at 0, which matches neither vendor, so the message falls through to the
        // item model.
        if (message.id == 51 && message.record.size() >= 8)
            std::memcpy(&agent, message.record.data() + 4, 4);
        if (message.id == 51 && agent == TRADER) {
            // The two arrays run in parallel: WARE is listed at 20, twice its item value of 10,
            // and SOLD_OUT at 0.
            const uint32_t stock[2] = {WARE, SOLD_OUT}, prices[2] = {20, 0};
            OutLocked(session, {196, TRADER});
            OutLocked(session, {205, 12, 11, 1, 0});
            OutLocked(session, {215, 2, uintptr_t(stock)});
            OutLocked(session, {249, 2, uintptr_t(prices)});
            OutLocked(session, {134, 12});
            // The trader also buys back type-11 stacks (kind 258), one unit a lot.
            OutLocked(session, {205, 13, 258, 1, 0});
            return true;
        }
        if (message.id == 51 && agent == CRAFTER) {
            const uint32_t offer[1] = {OFFER};
            OutLocked(session, {196, CRAFTER});
            OutLocked(session, {215, 1, uintptr_t(offer)});
            // Message words are integers, so the float travels as its bit pattern, 0x3F800000.
            // Converting the value instead would send 1.
            OutLocked(session, {202, 3, std::bit_cast<uint32_t>(1.0f)});
            return true;
        }
        return false;
    }
    // Describes an item in two messages, the second carrying its quantity. The formula count is 1
    // only when a formula is given, as for OFFER. Describing an item does not put it in a bag;
    // Session sends a 318 afterwards for the stacks the player carries.
    void Item(uint32_t id, uint32_t type, uint32_t quantity, uint32_t value, uint32_t formula = 0) {
        Out({350, id, 1004, type, 0, 0, formula, formula ? 1u : 0u, VN_ITEM_FLAG_STACKABLE, value});
        Out({352, id, 109, quantity, uintptr_t(m_base.c_str()), 1, ItemCodeMake(592, 2, 0)});
    }
    // Brings the client into the game: player and hero first, then the model's opening messages,
    // then the items. An ASSERT leaves only this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void Session() {
        Out({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
        Out({31, 1000});
        Out({89, PLAYER, HERO, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
        Values add;
        for (uint32_t word : Testing::AgentAddRecord(HERO, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR,
                                                     600, 500, 200, 0))
            add.push_back(word);
        Out(add);
        Out({34, HERO, 1});
        Out({91, 0});
        // The player starts with 100 gold, the base of the gold sums in both tests. Bag 50 is set
        // up here, so this must go out before the 318 messages that place stacks in it.
        for (const Testing::ItemModelMsg& message : m_model.Begin(20, 10, {{2, 1, 50, 0}}, 100, 0))
            Out(message);
        // Two stacks of element 2 in the backpack; the trader's stock and the crafter's offer.
        Item(LARGE, 11, 10, 10);
        // The larger stack gets the earlier slot on purpose for the craft check: a client that
        // took stacks in slot order would use LARGE alone and leave SMALL behind.
        Out({318, INV, LARGE, 50, 1});
        Item(SMALL, 11, 3, 10);
        Out({318, INV, SMALL, 50, 2});
        Item(WARE, 11, 1, 10);
        Item(SOLD_OUT, 11, 1, 0);
        Item(OFFER, 2, 1, 25, 2);
        ASSERT_TRUE(Sync());
    }
    // Empty slots read as 0 and are dropped. This and ModelBag both sort, so comparing them checks
    // which items are held and not where they lie.
    std::vector<uint32_t> ClientBag(int32_t bag) {
        std::vector<uint32_t> items;
        m_env.Run([&] {
            TArray<uint32_t> list;
            ItemCliGetBagItems(bag, &list);
            for (uint32_t item : list)
                if (item)
                    items.push_back(item);
        });
        std::sort(items.begin(), items.end());
        return items;
    }
    std::vector<uint32_t> ModelBag() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<uint32_t> items;
        for (uint32_t item : m_model.CarriedSlots(0))
            if (item)
                items.push_back(item);
        std::sort(items.begin(), items.end());
        return items;
    }

    // Static because the sound hook is a lambda without captures and cannot reach the fixture
    // object. It therefore outlives each test, and SetUp has to clear it.
    static inline std::vector<std::u16string> s_vnPagesLinkSounds;
};

TEST_F(VnPagesLinkTest, TraderQuoteAndCraftOnLoopbackServer) {
    ASSERT_NO_FATAL_FAILURE(Session());
    m_env.Run([] { CharCliTalkToAgent(TRADER); });
    HFrame page = 0;
    // Waits for WARE's entry as well as the page, since the stock arrives in a later message than
    // the service that opens the page.
    ASSERT_TRUE(SyncUntil([&] {
        page = VnFrameGetPage(s_vnPagesLinkVendor, 0);
        return page && FrameHasClass(page, VnTradeBuyPageProc) &&
               CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST)), WARE);
    }));
    m_env.Run([&] {
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST)), WARE);
        CtlBtnClick(FrameGetChild(page, VN_TRADE_BUY_CHILD_REQUEST));
    });
    // Buying needs the server's quote, which comes back over the socket, so the test waits for
    // that state before pressing the button.
    ASSERT_TRUE(SyncUntil([&] { return VnTradeGetState(page) == VN_TRADE_HAVE_QUOTE; }));
    m_env.Run([&] { CtlBtnClick(FrameGetChild(page, VN_TRADE_BUY_CHILD_BUY)); });
    // The sound marks the end of the deal. The list is not cleared within a test, so the craft
    // further down waits for a second entry.
    ASSERT_TRUE(SyncUntil([&] { return s_vnPagesLinkSounds.size() == 1; }));
    EXPECT_EQ(std::u16string(VN_SOUND_BUY), s_vnPagesLinkSounds[0]);
    EXPECT_EQ(80u, m_model.Gold()) << "the quote: twice the value";
    EXPECT_EQ(ModelBag(), ClientBag(0));
    // The sold-out item's quote is refused with code 10: it leaves the stock.
    m_env.Run([&] {
        CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST)), SOLD_OUT);
        CtlBtnClick(FrameGetChild(page, VN_TRADE_BUY_CHILD_REQUEST));
    });
    ASSERT_TRUE(SyncUntil([&] {
        return !CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST)),
                                           SOLD_OUT);
    }));
    m_env.Run([&] {
        EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
        EXPECT_TRUE(FrameGetChild(page, VN_TRADE_BUY_CHILD_ERROR));
    });

    // The crafter (the game's formula for its offer: 10 gold and 5 of element 2): stacks of 3 and
    // 10 are both taken, the smaller first.
    m_env.Run([] { CharCliTalkToAgent(CRAFTER); });
    // The class check matters here: until the crafter's window replaces the trader's, page 0 is
    // still the buy page.
    ASSERT_TRUE(SyncUntil([&] {
        page = VnFrameGetPage(s_vnPagesLinkVendor, 0);
        return page && FrameHasClass(page, VnCraftPageProc);
    }));
    m_env.Run([&] {
        EXPECT_EQ(13u, VnElementCacheGetTotal(2));
        CtlMsgSend104(FrameGetChild(page, VN_CRAFT_CHILD_LIST), OFFER);
        const HFrame craft = FrameGetChild(page, VN_CRAFT_CHILD_CRAFT);
        ASSERT_TRUE(FrameIsEnabled(craft));
        CtlBtnClick(craft);
    });
    ASSERT_TRUE(SyncUntil([&] { return s_vnPagesLinkSounds.size() == 2; }));
    EXPECT_EQ(std::u16string(VN_SOUND_CRAFT), s_vnPagesLinkSounds[1]);
    const std::vector<uint32_t> bag = ModelBag();
    // The formula needs 5: SMALL gives 3, and the missing 2 bring in LARGE. Had LARGE gone first,
    // its 10 would have covered everything and SMALL would still be in the bag. Both stacks leave
    // whole, so the total drops from 13 to 0, not to 8.
    EXPECT_EQ(0, std::count(bag.begin(), bag.end(), SMALL));
    EXPECT_EQ(0, std::count(bag.begin(), bag.end(), LARGE));
    EXPECT_EQ(bag, ClientBag(0));
    m_env.Run([] { EXPECT_EQ(0u, VnElementCacheGetTotal(2)); });
    EXPECT_EQ(70u, m_model.Gold()) << "80 after the purchase, 10 for the craft";
}

TEST_F(VnPagesLinkTest, TraderPricesAndBuysBackACarriedStackOnLoopbackServer) {
    ASSERT_NO_FATAL_FAILURE(Session());
    m_env.Run([] {
        // Set before the talk so that the backpack's section is already on when the sell page
        // opens and asks for prices.
        PrefSetFlag(VnBagPref(0), true);
        CharCliTalkToAgent(TRADER);
    });
    // The sell page prices the backpack's stacks as it opens: 10 units of value 10 are worth 100.
    HFrame page = 0, entry = 0;
    ASSERT_TRUE(SyncUntil([&] {
        page = VnFrameGetPage(s_vnPagesLinkVendor, 1);
        if (!page || !FrameHasClass(page, VnTradeSellPageProc))
            return false;
        // Cleared on every poll, so an entry found earlier cannot pass for a current one if the
        // search finds nothing. The entry's child 4 is shown once the price has arrived, which is
        // what ends the wait.
        entry = 0;
        FrameSendMsg(FrameGetChild(page, VN_TRADE_SELL_CHILD_INVENTORY), VN_INV_MSG_FIND,
                     reinterpret_cast<void*>(uintptr_t(LARGE)), &entry);
        const HFrame gold = entry ? FrameGetChild(entry, 4) : 0;
        return gold && FrameIsShown(gold);
    }));
    m_env.Run([&] {
        FrameNotify(entry, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
        const HFrame request = FrameGetChild(page, VN_TRADE_SELL_CHILD_REQUEST);
        ASSERT_TRUE(FrameIsEnabled(request));
        CtlBtnClick(request);
    });
    ASSERT_TRUE(SyncUntil([&] { return VnTradeGetState(page) == VN_TRADE_HAVE_QUOTE; }));
    m_env.Run([&] { CtlBtnClick(FrameGetChild(page, VN_TRADE_SELL_CHILD_SELL)); });
    ASSERT_TRUE(SyncUntil([&] { return !s_vnPagesLinkSounds.empty(); }));
    // Selling to the trader plays the same sound as buying from it.
    EXPECT_EQ(std::u16string(VN_SOUND_BUY), s_vnPagesLinkSounds[0]);
    EXPECT_EQ(200u, m_model.Gold()) << "100 carried, 100 for the stack";
    const std::vector<uint32_t> bag = ModelBag();
    EXPECT_EQ(0, std::count(bag.begin(), bag.end(), LARGE));
    EXPECT_EQ(bag, ClientBag(0));
    m_env.Run([&] { EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page)); });
}

}  // namespace VnPagesLinkTestLocal
