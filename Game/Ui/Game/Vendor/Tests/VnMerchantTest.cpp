// The merchant's prices and maxima as tables (with the server's factors that make no price), the
// inventory browser's selection walk as items leave, the sell page's confirmation rule, and the
// reward points control and price text.
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnPages.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CodedTree.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vnmerchanttest {

using GmItemTesting::INV;

// The character's stats as the server sends them: all others 0.
void VnMerchantSetStat(uint32_t stat, uint32_t value) {
    uint32_t values[CHAR_STATS] = {};
    values[stat] = value;
    CharCliRecvStats(values);
}

TEST(VnMerchantRulesTest, PricesAndMaxima) {
    struct Price {
        uint32_t value;
        float factor;
        bool buyable;
        uint32_t price;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Price prices[] = {
        {10, 1.5f, true, 30},
        {10, 1.0f, true, 20},
        {0, 1.0f, true, 0},
        {7, 0.25f, true, 4},
        {3, 0.1f, true, 1},
        {10, -1.0f, false, 0},
        {10, inf, false, 0},
        {10, -inf, false, 0},
        {10, std::nanf(""), false, 0},
        {0xFFFFFFFFu, 2.0f, false, 0},
        {0x7FFFFF80u, 1.0f, false, 0},
        {1000000, 100.0f, true, 200000000},
    };
    for (const Price& p : prices) {
        uint32_t price = 99;
        EXPECT_EQ(p.buyable, VnBuyUnitPrice(p.value, p.factor, &price)) << p.value << " " << p.factor;
        EXPECT_EQ(p.price, price) << p.value << " " << p.factor;
    }
    struct Max {
        uint64_t gold;
        uint32_t price;
        bool stackable;
        uint32_t maximum;
    };
    const Max maxima[] = {
        {1000, 1, true, 250}, {1000, 1, false, 10}, {5, 10, true, 1},    {30, 10, true, 3},
        {0, 0, true, 250},    {0, 0, false, 10},    {99, 100, false, 1}, {100000, 0xFFFFFFFFu, true, 1},
    };
    for (const Max& m : maxima)
        EXPECT_EQ(m.maximum, VnBuyMaxQuantity(m.gold, m.price, m.stackable)) << m.gold << " " << m.price;
    // Products are counted in 64 bits: a wrapped price never passes for an affordable one.
    EXPECT_FALSE(VnCanAfford(1000, 0x80000000u, 2));
    EXPECT_TRUE(VnCanAfford(30, 10, 3));
    EXPECT_FALSE(VnCanAfford(29, 10, 3));
    uint32_t sell = 0;
    EXPECT_FALSE(VnSellUnitPrice(0, &sell));
    EXPECT_TRUE(VnSellUnitPrice(12, &sell));
    EXPECT_EQ(12u, sell);
}

TEST(VnMerchantRulesTest, RewardPointsTexts) {
    struct Row {
        bool available;
        uint32_t kind;
        TextId text;
    };
    const Row rows[] = {{true, 0, 1070},  {true, 4, 1070},  {false, 4, 3},   {false, 0, 1075},
                        {false, 1, 1075}, {false, 2, 1081}, {false, 3, 1081}};
    for (const Row& r : rows)
        EXPECT_EQ(r.text, VnRewardPointsTextId(r.available, r.kind)) << r.available << " " << r.kind;
    EXPECT_FALSE(VnRewardPointsAffordable(VN_REWARD_KIND_NONE, 0, 1000));
    EXPECT_FALSE(VnRewardPointsAffordable(1, 500, 499));
    EXPECT_TRUE(VnRewardPointsAffordable(1, 500, 500));
}

class VnMerchantTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        // Bags 0 to 2 with their bag items (a slot whose bag has no item counts as empty).
        for (uint32_t bag = 0; bag < 3; ++bag) {
            MakeItem(150 + bag, 0, 1);
            ASSERT_TRUE(m_items->Deliver({319, INV, 1, bag, 50 + bag, 5, 150 + bag}));
            PrefSetFlag(VnBagPref(bag), true);
        }
        ASSERT_TRUE(m_items->Deliver({320, INV, 100}));
    }
    void Place(uint32_t item, uint32_t bag, uint32_t slot, uint32_t flags = 0, uint32_t quantity = 1) {
        MakeItem(item, flags, quantity);
        ASSERT_TRUE(m_items->Deliver({318, INV, item, 50 + bag, slot}));
    }
    HFrame Browser() {
        m_param = {0, nullptr, 0, VnSellItemProc};
        const HFrame browser = Control(VnPlayerInventoryProc, 0, {0, 0, 400, 400}, &m_param);
        FrameLayoutRun();
        return browser;
    }
    void Click(HFrame browser, uint32_t item) {
        HFrame entry = 0;
        SendValue(browser, VN_INV_MSG_FIND, item, &entry);
        ASSERT_TRUE(entry) << item;
        FrameNotify(entry, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
    }
    VnPlayerInventoryParam m_param = {};
};

// The server may open a vendor before it sends the player's inventory: the pages open empty and
// fill as the inventory arrives.
TEST_F(VnMerchantTest, PagesOpenedBeforeTheInventoryFillAsItArrives) {
    ItemCliReset();
    ASSERT_FALSE(ItemCliHasInventory());
    EXPECT_EQ(0u, ItemCliGetGold());
    EXPECT_EQ(0u, ItemCliGetInventoryId());
    EXPECT_EQ(0u, ItemCliGetBagItemId(0));
    EXPECT_EQ(0u, ItemCliFindNextByDef(5, 0));
    const struct {
        uint32_t service;
        FrameProc proc;
    } pages[] = {
        {VN_SERVICE_SELL, VnSellPageProc},           {VN_SERVICE_BUY, VnBuyPageProc},
        {VN_SERVICE_CUSTOMIZE, VnCustomizePageProc}, {VN_SERVICE_TRADE_SELL, VnTradeSellPageProc},
        {VN_SERVICE_TRADE_BUY, VnTradeBuyPageProc},  {VN_SERVICE_CRAFT, VnCraftPageProc},
        {VN_SERVICE_COLLECT, VnCollectPageProc},
    };
    std::vector<HFrame> made;
    for (const auto& page : pages) {
        CharVendorNotice record = {};
        record.type = page.service;
        made.push_back(Control(page.proc, 0, {0, 0, 500, 500}, &record));
        FrameLayoutRun();
    }
    const HFrame browser = FrameGetChild(made[0], VN_SELL_CHILD_INVENTORY);
    ASSERT_TRUE(browser);
    ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
    MakeItem(150, 0, 1);
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 5, 150}));
    Place(60, 0, 0);
    FrameLayoutRun();
    HFrame entry = 0;
    SendValue(browser, VN_INV_MSG_FIND, 60, &entry);
    EXPECT_TRUE(entry) << "the browser follows the inventory that came after it";
}

TEST_F(VnMerchantTest, SelectionWalksToTheNearestShownItem) {
    // Bag 0: 60, 61; bag 1 empty; bag 2: 62, 63. The walk goes forward to bag 4, then backward.
    Place(60, 0, 0);
    Place(61, 0, 1);
    Place(62, 2, 0);
    Place(63, 2, 1);
    struct Row {
        uint32_t selected, removed;
        int32_t bag;
        uint32_t next;
    };
    const Row rows[] = {
        {60, 60, 0, 61},  // the next in the same bag
        {61, 61, 2, 62},  // the first of a later bag, past the empty one
        {63, 63, 2, 62},  // the last of all: backward in the same bag
        {61, 62, 0, 61},  // another item leaving keeps the selection
    };
    for (const Row& r : rows) {
        const HFrame browser = Browser();
        EXPECT_EQ(60u, VnPlayerInventorySelectedItem(browser)) << "the first item starts selected";
        Click(browser, r.selected);
        ASSERT_EQ(r.selected, VnPlayerInventorySelectedItem(browser));
        ASSERT_TRUE(m_items->Deliver({333, INV, r.removed}));
        EXPECT_EQ(r.bag, VnPlayerInventorySelectedBag(browser)) << r.selected << " " << r.removed;
        EXPECT_EQ(r.next, VnPlayerInventorySelectedItem(browser)) << r.selected << " " << r.removed;
        FrameDestroy(browser);
        ASSERT_TRUE(m_items->Deliver({318, INV, r.removed, r.removed < 62 ? 50u : 52u, r.removed % 2}));
    }
    // The last item of a bag behind the selection, going round; then nothing.
    ASSERT_TRUE(m_items->Deliver({333, INV, 61}));
    ASSERT_TRUE(m_items->Deliver({333, INV, 62}));
    ASSERT_TRUE(m_items->Deliver({333, INV, 63}));
    const HFrame browser = Browser();
    EXPECT_EQ(60u, VnPlayerInventorySelectedItem(browser));
    Place(70, 2, 3);  // a newly added item is not selected while one is
    EXPECT_EQ(60u, VnPlayerInventorySelectedItem(browser));
    uint32_t shown[4] = {};
    EXPECT_EQ(1u, VnPlayerInventoryShownItems(browser, 2, shown, 4));
    Click(browser, 70);
    ASSERT_TRUE(m_items->Deliver({333, INV, 70}));
    EXPECT_EQ(60u, VnPlayerInventorySelectedItem(browser));
    ASSERT_TRUE(m_items->Deliver({333, INV, 60}));
    EXPECT_EQ(-1, VnPlayerInventorySelectedBag(browser));
    EXPECT_EQ(0u, VnPlayerInventorySelectedItem(browser));
}

TEST_F(VnMerchantTest, HiddenBagsAndTheirButtonsRememberThePlayersChoice) {
    Place(60, 0, 0);
    Place(62, 2, 0);
    PrefSetFlag(VnBagPref(0), false);
    const HFrame browser = Browser();
    // Bag 0 is hidden: the first shown item is in bag 2; the equipped section starts hidden.
    EXPECT_EQ(62u, VnPlayerInventorySelectedItem(browser));
    uint32_t shown = 1;
    SendValue(FrameGetChild(browser, VN_INV_CHILD_BAG_SELECT), 86, VN_BAG_EQUIPPED, &shown);
    EXPECT_EQ(0u, shown);
    // A bag slot without a bag has a disabled button.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(FrameGetChild(browser, VN_INV_CHILD_BAG_SELECT), 3)));
    // Hiding bag 2 by its button stores the flag and moves the selection away (nothing is left).
    const HFrame button = FrameGetChild(FrameGetChild(browser, VN_INV_CHILD_BAG_SELECT), 2);
    CtlBtnSetChecked(button, false);
    FrameNotify(button, CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    EXPECT_FALSE(PrefGetFlag(VnBagPref(2)));
    EXPECT_EQ(0u, VnPlayerInventorySelectedItem(browser));
    EXPECT_EQ((std::vector<uint32_t>{61, 62, 63, 64, 79, 109}),
              (std::vector<uint32_t>{VnBagPref(0), VnBagPref(1), VnBagPref(2), VnBagPref(3), VnBagPref(4),
                                     VnBagPref(VN_BAG_EQUIPPED)}));
}

TEST_F(VnMerchantTest, BagButtonsDrawTheirBagsStateFromTheArt) {
    struct Case {
        uint32_t key;
        bool enabled, pushed, checked;
        int32_t image;
    };
    const Case cases[] = {
        {0, true, false, false, 0},
        {4, true, false, true, 2},
        {1, true, true, false, 5},
        {2, true, true, true, 11},
        {3, false, true, true, 13},
        {VN_BAG_EQUIPPED, true, false, true, 18},
        {VN_BAG_EQUIPPED, false, false, false, 17},
        {5, true, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.image, VnBagButtonImage(c.key, c.enabled, c.pushed, c.checked)) << c.key;
    // The recorded picture: a shown bag's checked button and the missing bag's disabled one.
    Place(60, 0, 0);
    const HFrame select = FrameGetChild(Browser(), VN_INV_CHILD_BAG_SELECT);
    Tick();
    for (const auto& [key, image] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {3, 13}}) {
        const std::vector<UiTesting::Drawn> drawn = Layer(FrameGetChild(select, key), 4);
        ASSERT_FALSE(drawn.empty()) << key;
        EXPECT_EQ(UiArt::CellColor(VN_BAG_BUTTON_ART, image), drawn.back().texel) << key;
    }
}

TEST_F(VnMerchantTest, SellPageAsksFirstForSpecialItemsAndNeverSellsWorthlessOnes) {
    Place(60, 0, 0);
    Place(61, 0, 1, VN_SELL_ITEM_FLAGS_CONFIRM & 0x10);
    Place(62, 0, 2, 0, 5);
    // Worth nothing: value 0 (record 350's last word).
    ASSERT_TRUE(m_items->Deliver({350, 63, GmItemTesting::ICON_FILE, 2, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(m_items->Deliver({352, 63, 5, 1, uintptr_t(m_name.c_str()), 0}));
    ASSERT_TRUE(m_items->Deliver({318, INV, 63, 50, 3}));
    EXPECT_FALSE(VnSellNeedsConfirm(60));
    EXPECT_TRUE(VnSellNeedsConfirm(61));
    CharVendorNotice record = {};
    record.type = VN_SERVICE_SELL;
    const HFrame page = Control(VnSellPageProc, 0, {0, 0, 500, 500}, &record);
    FrameLayoutRun();
    const HFrame browser = FrameGetChild(page, VN_SELL_CHILD_INVENTORY);
    const HFrame sell = FrameGetChild(page, VN_SELL_CHILD_SELL);
    EXPECT_TRUE(FrameIsEnabled(sell));
    Click(browser, 63);
    EXPECT_FALSE(FrameIsEnabled(sell));
    // The stack's detail starts at the whole stack and shows the quantity.
    Click(browser, 62);
    const HFrame detail = FrameGetChild(page, VN_SELL_CHILD_DETAIL);
    uint32_t quantity = 0;
    Send(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    EXPECT_EQ(5u, quantity);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, VN_SELL_ITEM_CHILD_QUANTITY)));
    // Beside the icon, under the name, the description has room for two lines of its text, and no
    // other child of the detail lies over it.
    FrameLayoutRun();
    const HFrame description = FrameGetChild(detail, VN_ITEM_CHILD_DESC);
    const Rect room = FrameGetFrameRect(description);
    EXPECT_GE(room.y1 - room.y0, 2 * FrameGetFontHeight(CtlViewGetPage(description)));
    EXPECT_GE(room.x1 - room.x0, 200.0f);
    for (HFrame child = FrameGetRelative(detail, 1, 0); child; child = FrameGetRelative(detail, 5, child)) {
        const Rect r = FrameGetFrameRect(child);
        if (child == description || !FrameIsShown(child) ||
            FrameGetChildCode(child) == VN_ITEM_CHILD_SELECTION)
            continue;
        EXPECT_FALSE(r.x0 < room.x1 && room.x0 < r.x1 && r.y0 < room.y1 && room.y0 < r.y1)
            << "child " << FrameGetChildCode(child) << " over the description";
    }
    Click(browser, 61);
    CtlBtnClick(sell);
    const HFrame confirm = FrameGetChild(page, VN_SELL_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    // Another selection drops the question.
    Click(browser, 60);
    EXPECT_FALSE(FrameIsValid(confirm));
    CtlBtnClick(sell);
    EXPECT_FALSE(FrameGetChild(page, VN_SELL_CHILD_CONFIRM));
}

TEST_F(VnMerchantTest, BuyDetailFollowsGoldAndTheFactor) {
    MakeItem(80, VN_ITEM_FLAG_STACKABLE, 1);  // value 10
    MakeItem(81, 0, 1);
    uint32_t stock[2] = {80, 81};
    CharVendorNotice record = {};
    record.type = VN_SERVICE_BUY;
    record.f = 1.5f;
    record.count = 2;
    record.values = stock;
    const HFrame page = Control(VnBuyPageProc, 0, {0, 0, 500, 500}, &record);
    FrameLayoutRun();
    const HFrame buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    const HFrame detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    // The stock's first item starts selected.
    EXPECT_EQ(80u, VnItemGetItemId(detail));
    CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), 81);
    EXPECT_EQ(81u, VnItemGetItemId(detail));
    CtlMsgSend104(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), 80);
    // 100 gold at 30 a unit: three units; the control shows and the button enables.
    const HFrame quantity = FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY);
    EXPECT_TRUE(FrameIsShown(quantity));
    SendValue(quantity, VN_QUANTITY_MSG_SET, 99);
    EXPECT_EQ(3u, VnQuantityGet(quantity));
    EXPECT_TRUE(FrameIsEnabled(buy));
    // Gold falls below one unit: the maximum is 1, the control hides, the button disables.
    ASSERT_TRUE(m_items->Deliver({335, INV, 80}));
    EXPECT_EQ(1u, VnQuantityGet(quantity));
    EXPECT_FALSE(FrameIsShown(quantity));
    EXPECT_FALSE(FrameIsEnabled(buy));
}

// The detail of the chosen stock or bag item: its price, the quantity and (selling) the stack's
// count at its right, one under the other, and the description below them and the icon; none
// lies over another, and all lie inside the detail.
TEST_F(VnMerchantTest, ADetailsPriceQuantityAndDescriptionStandApart) {
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    const auto expectApart = [&](HFrame detail, std::vector<uint32_t> codes) {
        codes.push_back(VN_ITEM_CHILD_DESC);
        codes.push_back(VN_ITEM_CHILD_IMAGE);
        const Rect whole = FrameGetFrameRect(detail);
        for (size_t i = 0; i < codes.size(); ++i) {
            const HFrame a = FrameGetChild(detail, codes[i]);
            ASSERT_TRUE(a && FrameIsShown(a)) << codes[i];
            const Rect ra = FrameGetFrameRect(a);
            EXPECT_GT(ra.y1 - ra.y0, 0.0f) << codes[i];
            EXPECT_TRUE(ra.x0 >= whole.x0 && ra.x1 <= whole.x1 && ra.y0 >= whole.y0 && ra.y1 <= whole.y1)
                << codes[i];
            for (size_t j = i + 1; j < codes.size(); ++j)
                EXPECT_FALSE(overlap(ra, FrameGetFrameRect(FrameGetChild(detail, codes[j]))))
                    << codes[i] << " over " << codes[j];
        }
    };
    // Buying: 100 gold at 30 a unit of a stackable item shows the price and a quantity of three.
    MakeItem(80, VN_ITEM_FLAG_STACKABLE, 1);
    uint32_t stock[1] = {80};
    CharVendorNotice record = {};
    record.type = VN_SERVICE_BUY;
    record.f = 1.5f;
    record.count = 1;
    record.values = stock;
    const HFrame buy = Control(VnBuyPageProc, 0, {0, 0, 420, 460}, &record);
    FrameLayoutRun();
    const HFrame buyDetail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(buyDetail && FrameGetChild(buyDetail, VN_BUY_ITEM_CHILD_QUANTITY));
    SendValue(FrameGetChild(buyDetail, VN_BUY_ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_SET, 3);
    FrameLayoutRun();
    expectApart(buyDetail, {VN_BUY_ITEM_CHILD_GOLD, VN_BUY_ITEM_CHILD_QUANTITY});
    // Selling a stack of five: its price, its count and the quantity.
    Place(62, 0, 2, 0, 5);
    CharVendorNotice sellRecord = {};
    sellRecord.type = VN_SERVICE_SELL;
    const HFrame sell = Control(VnSellPageProc, 0, {0, 0, 420, 460}, &sellRecord);
    FrameLayoutRun();
    Click(FrameGetChild(sell, VN_SELL_CHILD_INVENTORY), 62);
    FrameLayoutRun();
    const HFrame sellDetail = FrameGetChild(sell, VN_SELL_CHILD_DETAIL);
    ASSERT_TRUE(sellDetail);
    std::vector<uint32_t> shown;
    for (uint32_t code :
         {VN_SELL_ITEM_CHILD_GOLD, VN_SELL_ITEM_CHILD_QUANTITY_TEXT, VN_SELL_ITEM_CHILD_QUANTITY})
        if (const HFrame child = FrameGetChild(sellDetail, code); child && FrameIsShown(child))
            shown.push_back(code);
    EXPECT_GE(shown.size(), 2u);
    expectApart(sellDetail, shown);
}

TEST_F(VnMerchantTest, RewardPointsWarnUntilThePointsSuffice) {
    VnMerchantSetStat(VN_REWARD_STAT, 499);
    const HFrame control = Control(VnRewardPointsProc, VN_REWARD_STYLE_AFFORD_COLOR, {0, 0, 200, 20});
    uint32_t affordable = 1;
    Send(control, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(0u, affordable);  // kind 4: never
    SendValue(control, VN_REWARD_MSG_SET_KIND, 1);
    SendValue(control, VN_REWARD_MSG_SET_PRICE, 500);
    Send(control, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(0u, affordable);
    VnMerchantSetStat(VN_REWARD_STAT, 500);
    Send(control, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(1u, affordable);
    VnMerchantSetStat(VN_REWARD_STAT, 0);
}

TEST_F(VnMerchantTest, PriceTextMarksWhatThePlayerCannotPay) {
    VnMerchantSetStat(VN_PRICE_STAT, 3);
    struct Row {
        uint32_t gold, stat;
        bool warn, result;
        bool warned;
    };
    const Row rows[] = {{50, 0, true, true, false},    {150, 0, true, false, true},
                        {150, 0, false, false, false}, {50, 3, true, true, false},
                        {50, 4, true, false, true},    {50, 4, false, false, false}};
    for (const Row& r : rows) {
        TArray<char16_t> coded;
        EXPECT_EQ(r.result, VnAppendPriceText(&coded, r.gold, r.stat, r.warn)) << r.gold << " " << r.stat;
        const std::string tree = Testing::CodedTree(coded.Ptr());
        EXPECT_EQ(r.warned, tree.find("<c=@Warning>") != std::string::npos) << tree;
        EXPECT_EQ(r.stat != 0, tree.find("2507") != std::string::npos) << tree;
    }
    VnMerchantSetStat(VN_PRICE_STAT, 0);
}

}  // namespace vnmerchanttest
