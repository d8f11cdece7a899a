// The material cache against a plain sorted model, the crafter's maximum and stack picking, and
// the trader pages' quote cycle: what goes out (quote, cancel, deal), what the server's answers do.
#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Vendor/Tests/VnPagesFixture.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace VnCraftTradeTestLocal {

using VnPagesTesting::SentMsg;
using VnPagesTesting::Sounds;

// The cache's order is the model's: per element by quantity, equal quantities in arrival order.
struct ModelStack {
    // A lower serial is an earlier arrival. It breaks ties between equal quantities, and a changed
    // quantity takes a new serial, so that stack goes behind its equals.
    uint32_t item, quantity, serial;
};

// Reads one element's stacks in cache order. The cursor starts at 0 and is -1 after the last
// stack. Item 0 is the end mark, so no test may store an item with id 0.
std::vector<uint32_t> Walk(uint32_t element) {
    std::vector<uint32_t> items;
    int32_t cursor = 0;
    while (const uint32_t item = VnElementCacheNext(element, &cursor))
        items.push_back(item);
    EXPECT_EQ(-1, cursor);
    EXPECT_EQ(0u, VnElementCacheNext(element, &cursor)) << "the end stays the end";
    return items;
}

// Runs the same random adds, removals and quantity changes on the cache and on a plain map of
// vectors. The model stays unsorted and is sorted only to compare. The seed is fixed, so a failing
// step comes back on every run.
TEST(VnCraftRulesTest, CacheFollowsASortedModelThroughRandomChanges) {
    ASSERT_FALSE(VnElementCacheExists());
    VnElementCacheCreate();
    std::map<uint32_t, std::vector<ModelStack>> model;  // element -> stacks
    std::map<uint32_t, uint32_t> where;                 // item -> element
    uint32_t serial = 0;
    std::mt19937 gen(1201);
    // Both ends count: range(1, 6) is 1 + gen() % 6, so 1 to 6.
    auto range = [&](uint32_t lo, uint32_t hi) { return lo + uint32_t(gen() % (hi - lo + 1)); };
    for (uint32_t step = 0; step < 3000; ++step) {
        // Gives 1 to 60, never 0, which would end a walk early. With so few ids the steps often
        // meet an item that is already held.
        const uint32_t item = 1 + range(0, 59);
        const uint32_t element = range(0, 3);
        const uint32_t quantity = range(1, 6);  // few values: many equal quantities
        const uint32_t op = range(0, 2);
        const bool held = where.count(item) != 0;
        if (op == 0) {
            // An item can be held once only. Adding it again must return false and change nothing,
            // whatever element and quantity were drawn; a silent second entry would show in the
            // next comparison.
            EXPECT_EQ(!held, VnElementCacheAddValues(item, element, quantity));
            if (!held) {
                model[element].push_back({item, quantity, serial++});
                where[item] = element;
            }
        } else if (op == 1) {
            EXPECT_EQ(held, VnElementCacheRemoveValues(item));
            if (held) {
                auto& stacks = model[where[item]];
                stacks.erase(std::find_if(stacks.begin(), stacks.end(),
                                          [&](const ModelStack& s) { return s.item == item; }));
                where.erase(item);
            }
        } else if (held) {
            // The update names the element the item already lies in, not the one drawn for this
            // step: a change of quantity never moves a stack between elements here. For an item
            // not held this operation does nothing.
            auto& stacks = model[where[item]];
            auto it = std::find_if(stacks.begin(), stacks.end(),
                                   [&](const ModelStack& s) { return s.item == item; });
            const bool changed = it->quantity != quantity;
            // The same quantity again must report no change, and the stack keeps its place among
            // its equals. The model therefore renews the serial only when the quantity differs.
            EXPECT_EQ(changed, VnElementCacheUpdateValues(item, where[item], quantity));
            if (changed) {
                it->quantity = quantity;
                it->serial = serial++;
            }
        }
        // Compares at steps 0, 50, 100 and so on up to 2950, which leaves up to fifty changes
        // between two comparisons.
        if (step % 50 != 0)
            continue;
        for (uint32_t e = 0; e < 4; ++e) {
            auto stacks = model[e];
            // Serials are unique, so this order is total and there is just one right answer.
            // Quantities 3, 1, 3 with serials 0, 1, 2 sort to serials 1, 0, 2.
            std::stable_sort(stacks.begin(), stacks.end(), [](const ModelStack& a, const ModelStack& b) {
                return a.quantity != b.quantity ? a.quantity < b.quantity : a.serial < b.serial;
            });
            std::vector<uint32_t> want;
            uint32_t total = 0;
            for (const ModelStack& s : stacks) {
                want.push_back(s.item);
                total += s.quantity;
            }
            // Stops at the first difference, as every later step would build on a cache that has
            // already gone astray.
            ASSERT_EQ(want, Walk(e)) << "element " << e << " step " << step;
            ASSERT_EQ(total, VnElementCacheGetTotal(e));
        }
    }
    // Freed nodes come back last freed first; past the elements nothing is counted.
    for (auto& [item, element] : std::map<uint32_t, uint32_t>(where))
        VnElementCacheRemoveValues(item);
    ASSERT_TRUE(VnElementCacheAddValues(501, 0, 1));
    ASSERT_TRUE(VnElementCacheAddValues(502, 0, 1));
    // 501 is freed before 502, so the next add must get 502's node and the one after it 501's. The
    // new items go into element 1 where the old ones were in element 0: the free nodes are common
    // to all elements.
    const uint32_t a = VnElementCacheNodeOf(501), b = VnElementCacheNodeOf(502);
    VnElementCacheRemoveValues(501);
    VnElementCacheRemoveValues(502);
    ASSERT_TRUE(VnElementCacheAddValues(503, 1, 1));
    EXPECT_EQ(b, VnElementCacheNodeOf(503));
    ASSERT_TRUE(VnElementCacheAddValues(504, 1, 1));
    EXPECT_EQ(a, VnElementCacheNodeOf(504));
    // VN_ELEMENTS is the first number past the valid elements. The add is refused and the total
    // reads 0.
    EXPECT_FALSE(VnElementCacheAddValues(505, VN_ELEMENTS, 1));
    EXPECT_EQ(0u, VnElementCacheGetTotal(VN_ELEMENTS));
    // A second page shares the table; the last one frees it.
    VnElementCacheCreate();
    // Creates are counted: after two of them the first destroy must leave the table standing, and
    // only the second takes it away.
    VnElementCacheDestroy();
    EXPECT_TRUE(VnElementCacheExists());
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
}

// The maximum is the smallest of what gold, skill points and each material allow, under a cap set
// by the item's flags. Picking then walks the cache from the smallest stack until the need is met.
TEST(VnCraftRulesTest, MaximumAndStackPicking) {
    uint32_t totals[VN_ELEMENTS] = {};
    totals[2] = 100;
    totals[3] = 7;
    // One piece costs 50 gold, 2 skill points, 5 of element 2 and 1 of element 3.
    const VnCraftFormula two = {50, 2, 2, {{2, 5}, {3, 1}}};
    struct Max {
        uint64_t gold;
        uint32_t points, scale, flags, want;
    };
    // In the first row gold allows 10000 / 50 = 200, points 100 / 2 = 50, element 2 100 / 5 = 20
    // and element 3 7 / 1 = 7, so 7 wins. In the other rows one value changes, and the result
    // follows the limit it touches.
    const Max maxima[] = {
        {10000, 100, 1, 0x80000, 7},  // element 3: 7 of 1 each
        {10000, 100, 2, 0x80000, 3},  // scale 2: 7 / 2 and 100 / 10
        {120, 100, 1, 0x80000, 2},    // gold 120 / 50
        {10000, 5, 1, 0x80000, 2},    // points 5 / 2
        {10000, 100, 1, 0x2, 1},      // made one at a time
        {10000, 100, 1, 0, 7},        // not stackable: at most 10
        {10000, 100, 0, 0, 0},        // no scale: nothing
    };
    for (const Max& m : maxima)
        EXPECT_EQ(m.want, VnCraftMaxQuantity(two, m.scale, m.flags, m.gold, m.points, totals))
            << m.gold << " " << m.points << " " << m.scale << " " << m.flags;
    const VnCraftFormula free = {0, 0, 0, {}};
    // With no cost at all only the cap is left: 250 with flag 0x80000 and 10 without it.
    EXPECT_EQ(250u, VnCraftMaxQuantity(free, 1, 0x80000, 0, 0, totals));
    EXPECT_EQ(10u, VnCraftMaxQuantity(free, 1, 0, 0, 0, totals));
    // A material line that asks for 0 makes the result 0. It must neither be divided by nor count
    // as no limit.
    const VnCraftFormula zero = {0, 0, 1, {{2, 0}}};
    EXPECT_EQ(0u, VnCraftMaxQuantity(zero, 1, 0, 100, 100, totals));

    struct Pick {
        // Quantities in the order they are added. The stack at index i becomes item i + 1, because
        // item 0 would mean the end of a walk.
        std::vector<uint32_t> stacks;
        uint32_t need;
        std::vector<uint32_t> sent;
    };
    // First row: item 1 holds 10 and item 2 holds 3. The walk takes item 2, is still 2 short of 5,
    // then takes item 1, hence {2, 1}. In the third row all stacks together give 15 of the 30
    // asked, and picking still succeeds with everything there is.
    const Pick picks[] = {
        {{10, 3}, 5, {2, 1}},        // 3 first, then 10
        {{5, 5, 5}, 12, {1, 2, 3}},  // three stacks
        {{5, 5, 5}, 30, {1, 2, 3}},  // all, and the server decides
        {{5, 5, 5}, 5, {1}},         // the first covers it
    };
    for (const Pick& p : picks) {
        VnElementCacheCreate();
        for (uint32_t i = 0; i < p.stacks.size(); ++i)
            VnElementCacheAddValues(i + 1, 4, p.stacks[i]);
        const VnCraftFormula f = {0, 0, 1, {{4, p.need}}};
        uint32_t items[16], count = 0;
        ASSERT_TRUE(VnCraftPickStacks(f, 1, 1, items, 16, &count));
        EXPECT_EQ(p.sent, std::vector<uint32_t>(items, items + count)) << p.need;
        VnElementCacheDestroy();
    }
    // Twenty stacks are more than one request takes: refused, nothing past the buffer.
    VnElementCacheCreate();
    for (uint32_t i = 0; i < 20; ++i)
        VnElementCacheAddValues(i + 1, 4, 1);
    const VnCraftFormula many = {0, 0, 1, {{4, 20}}};
    uint32_t items[16], count = 0;
    // Twenty stacks of 1 are needed for 20, but the buffer holds 16. This differs from having too
    // little material, which is left to the server: here the call itself must return false.
    EXPECT_FALSE(VnCraftPickStacks(many, 1, 1, items, 16, &count));
    VnElementCacheDestroy();

    // The mapping swaps 38 and 40 and leaves 7 alone. For 41 it answers VN_ELEMENTS, the number
    // the cache refuses as an element.
    EXPECT_EQ(40u, VnCraftElementImage(38));
    EXPECT_EQ(38u, VnCraftElementImage(40));
    EXPECT_EQ(7u, VnCraftElementImage(7));
    EXPECT_EQ(VN_ELEMENTS, VnCraftElementImage(41));
}

// Stands in for the real formula data with four known recipes. Any other index returns false,
// which is how an offered item without a formula comes about.
bool VnCraftTestFormula(uint32_t index, VnCraftFormula* formula) {
    switch (index) {
        case 1:  // 5 of element 2, 10 gold
            *formula = {10, 0, 1, {{2, 5}}};
            return true;
        case 2:  // 1 of element 3
            *formula = {0, 0, 1, {{3, 1}}};
            return true;
        case 3:  // 20 of element 2 at once
            *formula = {0, 0, 1, {{2, 20}}};
            return true;
        case 4:  // 2 skill points, one of elements 38, 40 and 5
            *formula = {0, 2, 3, {{38, 1}, {40, 1}, {5, 1}}};
            return true;
        default:
            return false;
    }
}

// Fixture for the crafter and trader pages: a bag, 1000 gold and the formulas above. It adds the
// offered items, and a way to read the largest quantity an entry allows.
class VnCraftTest : public VnPagesTesting::VnPagesTest {
protected:
    void SetUp() override {
        VnPagesTest::SetUp();
        VnCraftSetFormulaSource(VnCraftTestFormula);
        Bag0();
        ASSERT_TRUE(m_items->Deliver({320, GmItemTesting::INV, 1000}));
    }
    void TearDown() override {
        // The source is a global function pointer, so it is taken out again before the base
        // fixture goes down and does not reach tests that follow.
        VnCraftSetFormulaSource(nullptr);
        VnPagesTest::TearDown();
    }
    // An offered item with formula index + 1 and scale.
    void Offer(uint32_t id, uint32_t formula, uint32_t scale) {
        // The message carries the index plus one, so formula 1 travels as 2, and the page has to
        // undo that before it asks the source.
        ASSERT_TRUE(m_items->Deliver(
            {350, id, GmItemTesting::ICON_FILE, 2, 0, 0, formula + 1, scale, VN_ITEM_FLAG_STACKABLE, 10}));
        ASSERT_TRUE(m_items->Deliver({352, id, 5, 1, uintptr_t(m_name.c_str()), 0}));
    }
    // Finds the maximum from outside: it sets a quantity far too high and reads back what the
    // control cut it to. The control is left at that maximum, so a caller that wants another
    // quantity has to set it afterwards. Without a visible control the answer is 1.
    uint32_t MaxOf(HFrame entry) {
        uint32_t q = 0;
        const HFrame control = FrameGetChild(entry, VN_CRAFT_ITEM_CHILD_QUANTITY);
        if (!control || !FrameIsShown(control))
            return 1;
        SendValue(control, VN_QUANTITY_MSG_SET, 100000);
        q = VnQuantityGet(control);
        return q;
    }
};

// Follows one page through selection, crafting and bag changes. The cache totals are checked
// beside the page, because the maximum comes from them.
TEST_F(VnCraftTest, CraftSendsTheSmallestStacksAndFollowsTheBags) {
    Material(60, 2, 3);
    Material(61, 2, 10);
    Material(62, 3, 4);
    Material(63, 7, 1, 9);  // the starting inventory's "material" is another type: not counted
    Place(60, 0);
    Place(61, 1);
    Place(62, 2);
    Place(63, 3);
    Offer(80, 1, 1);
    Offer(81, 2, 1);
    Offer(82, 3, 1);
    Offer(83, 9, 1);  // no formula: shown, never affordable
    uint32_t offered[] = {80, 81, 82, 83};
    CharVendorNotice record = {};
    record.type = VN_SERVICE_CRAFT;
    record.count = 4;
    record.values = offered;
    const HFrame page = Page(VnCraftPageProc, 0, {0, 0, 500, 500}, &record);
    FrameLayoutRun();
    // Items 60 and 61 are both of element 2: 3 + 10 = 13.
    EXPECT_EQ(13u, VnElementCacheGetTotal(2));
    EXPECT_EQ(0u, VnElementCacheGetTotal(7));
    const HFrame list = FrameGetChild(page, VN_CRAFT_CHILD_LIST);
    const HFrame detail = FrameGetChild(page, VN_CRAFT_CHILD_DETAIL);
    const HFrame craft = FrameGetChild(page, VN_CRAFT_CHILD_CRAFT);
    CtlMsgSend104(list, 80);
    EXPECT_EQ(80u, VnItemGetItemId(detail));
    EXPECT_EQ(2u, MaxOf(detail));  // 13 / 5
    // Reading the maximum left the control at 2. Back at 1 the cost is 10 gold and 5 of element 2,
    // which the stacks of 3 and 10 cover together.
    SendValue(FrameGetChild(detail, VN_CRAFT_ITEM_CHILD_QUANTITY), VN_QUANTITY_MSG_SET, 1);
    EXPECT_TRUE(FrameIsEnabled(craft));
    CtlBtnClick(craft);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // With the quantity received: {3, gold 10, 2 stacks: 3 then 10, ...}
    EXPECT_EQ(77u, sent[0].id);
    EXPECT_EQ((std::vector<uint32_t>{3, 10, 2, 60, 61}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 5));
    // A material added raises only the entries that need its element.
    Material(64, 2, 20);
    const HFrame needs2 = CtlFrameListGetItemFrameId(list, 80);
    Place(64, 4);
    EXPECT_EQ(33u, VnElementCacheGetTotal(2));
    // 33 / 5 = 6. The selected entry follows the bags without being selected again.
    EXPECT_EQ(6u, MaxOf(detail));
    (void)needs2;
    // Quantity changes update the cache in place; a removal takes the stack out.
    ASSERT_TRUE(m_items->Deliver({313, 64, 2}));
    // The stack of 20 is now 2, so the total is 3 + 10 + 2 = 15. It was the largest stack and
    // becomes the smallest, so it moves to the front of the walk.
    EXPECT_EQ(15u, VnElementCacheGetTotal(2));
    EXPECT_EQ((std::vector<uint32_t>{64, 60, 61}), Walk(2));
    ASSERT_TRUE(m_items->Deliver({333, GmItemTesting::INV, 61}));
    // The stack of 10 has gone, which leaves 2 + 3 = 5.
    EXPECT_EQ(5u, VnElementCacheGetTotal(2));
    // The item without a formula cannot be crafted.
    CtlMsgSend104(list, 83);
    EXPECT_FALSE(FrameIsEnabled(craft));
    FrameDestroy(page);
    // No other page is open, so the cache must go with this one.
    EXPECT_FALSE(VnElementCacheExists());
}

// Formula 3 needs 20 of element 2 at once and the bags hold it as twenty stacks of 1. There is
// enough material, but a request has room for 16 stacks only.
TEST_F(VnCraftTest, MoreThanSixteenStacksAreRefusedWithoutARequest) {
    for (uint32_t i = 0; i < 20; ++i) {
        Material(60 + i, 2, 1);
        Place(60 + i, i);
    }
    Offer(82, 3, 1);
    uint32_t offered[] = {82};
    CharVendorNotice record = {};
    record.type = VN_SERVICE_CRAFT;
    record.count = 1;
    record.values = offered;
    const HFrame page = Page(VnCraftPageProc, 0, {0, 0, 500, 500}, &record);
    // A second crafter page at the same time shares the cache.
    const HFrame second = Page(VnCraftPageProc, 0, {0, 0, 500, 500}, &record);
    CtlMsgSend104(FrameGetChild(page, VN_CRAFT_CHILD_LIST), 82);
    const HFrame craft = FrameGetChild(page, VN_CRAFT_CHILD_CRAFT);
    // The total of 20 pays for one piece, so the button is on. The limit on stacks shows only when
    // the click picks them.
    ASSERT_TRUE(FrameIsEnabled(craft));
    CtlBtnClick(craft);
    // The refusal happens in the page: nothing goes to the server, and an error child appears in
    // its place.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameGetChild(page, VN_CRAFT_CHILD_ERROR));
    // The page opened later goes first, and the cache must outlive it for the one still open. The
    // last destroy frees it.
    FrameDestroy(second);
    EXPECT_TRUE(VnElementCacheExists());
    FrameDestroy(page);
    EXPECT_FALSE(VnElementCacheExists());
}

// The player holds none of these materials: the pictures depend on the formula alone, not on the
// bags.
TEST_F(VnCraftTest, MaterialsShowTheirElementPicturesAndTheSkillPointIcon) {
    Offer(84, 4, 1);
    uint32_t offered[] = {84};
    CharVendorNotice record = {};
    record.type = VN_SERVICE_CRAFT;
    record.count = 1;
    record.values = offered;
    const HFrame page = Page(VnCraftPageProc, 0, {0, 0, 500, 500}, &record);
    CtlMsgSend104(FrameGetChild(page, VN_CRAFT_CHILD_LIST), 84);
    const HFrame detail = FrameGetChild(page, VN_CRAFT_CHILD_DETAIL);
    Tick();
    // Elements 38 and 40 show each other's picture; the others their own cell of the sheet.
    const uint32_t elementArt = GmArtFileId(0x31B2, 0x0102);
    const HFrame formula = FrameGetChild(detail, VN_CRAFT_ITEM_CHILD_FORMULA);
    // Cells expected for elements 38, 40 and 5, in the order the formula lists them.
    const uint32_t pictures[] = {40, 38, 5};
    for (uint32_t i = 0; i < 3; ++i) {
        const HFrame image = FrameGetChild(FrameGetChild(formula, i), 1);
        ASSERT_TRUE(image && FrameIsShown(image)) << i;
        const std::vector<UiTesting::Drawn> drawn = Layer(image, 5);
        ASSERT_EQ(1u, drawn.size()) << i;
        EXPECT_EQ(UiArt::CellColor(elementArt, pictures[i]), drawn[0].texel) << i;
    }
    // The formula has three materials, so the fourth place has to stay hidden.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(formula, 3)));
    // The skill-point cost carries its icon.
    const HFrame points = FrameGetChild(detail, VN_CRAFT_ITEM_CHILD_SKILL);
    ASSERT_TRUE(FrameIsShown(points));
    const std::vector<UiTesting::Drawn> icon = Layer(FrameGetChild(points, 1), 5);
    ASSERT_EQ(1u, icon.size());
    EXPECT_EQ(UiArt::CellColor(GmArtFileId(0x0E2D, 0x0105), 0), icon[0].texel);
}

// ---- Trader ----

TEST_F(VnCraftTest, TraderSellFilterAndUnits) {
    struct Row {
        uint32_t type, flags, kind;
        bool shown;
    };
    // For kind 11 an item of type 11 needs flag 0x20 and must not have 0x100. Kind 258 takes type
    // 11 only with neither 0x20 nor 0x20000. Kinds 14 and 31 show their own type, and kind 99
    // shows none of these.
    const Row rows[] = {
        {11, 0x20, 11, true},   {11, 0x120, 11, false},    {11, 0, 11, false}, {11, 0, 258, true},
        {11, 0x20, 258, false}, {11, 0x20000, 258, false}, {14, 0, 14, true},  {31, 0, 31, true},
        {31, 0, 14, false},     {11, 0x20, 99, false},
    };
    uint32_t id = 200;
    for (const Row& r : rows) {
        Material(id, 0, 1, r.type, r.flags);
        // The filter answers 0 for an item to show and 1 for one to hide, the reverse of a yes or
        // no.
        EXPECT_EQ(r.shown ? 0u : 1u, VnTradeSellFilter(id, r.kind))
            << r.type << " " << r.flags << " " << r.kind;
        ++id;
    }
    EXPECT_EQ(1u, VnTradeSellFilter(9999, 11)) << "an unknown item is never shown";
    // Only whole lots count: 25 / 10 = 2 and 5 / 10 = 0. A lot of 0 is taken as 1, so 5 items give
    // 5 units and nothing is divided by zero.
    EXPECT_EQ(2u, VnTradeUnits(25, 10));
    EXPECT_EQ(0u, VnTradeUnits(5, 10));
    EXPECT_EQ(5u, VnTradeUnits(5, 0));
    // Indexed by button. The order is not plain counting: button 8 is profession 10, button 9 is
    // profession 9, and the last button is profession 0.
    const uint32_t professions[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(professions[i], VnTradeProfessionOfButton(i));
}

TEST_F(VnCraftTest, TraderProfessionButtonsFilterTheStockAndShowTheirPictures) {
    // Professions 1, 0, 11 (none) and 2.
    const uint32_t items[] = {90, 91, 92, 93}, professions[] = {1, 0, 11, 2}, prices[] = {1, 1, 1, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        Material(items[i], 1, 10);
        ASSERT_TRUE(m_items->Deliver({346, items[i], professions[i]}));
    }
    CharVendorNotice record = {};
    record.type = VN_SERVICE_TRADE_BUY;
    record.words[0] = VN_TRADE_KIND_PROFESSIONS;
    const HFrame page = Page(VnTradeBuyPageProc, 0, {0, 0, 600, 500}, &record);
    // Items and prices are parallel arrays, each with its own count.
    const CharListsNotice stock = {VN_SERVICE_TRADE_BUY, 4, items, 4, prices};
    FrameBroadcastMsg(UI_MSG_LISTS_PAIRS, &stock, nullptr);
    const HFrame list = CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST));
    struct Pick {
        uint32_t button;  // profBtn0 to profBtn10
        std::vector<uint32_t> shown;
    };
    // Button 0 is profession 1, so item 90; button 1 is profession 2, so item 93. Button 10
    // collects what has no profession of its own: 0 and the unknown 11.
    const Pick picks[] = {{0, {90}}, {1, {93}}, {10, {91, 92}}};
    for (const Pick& p : picks) {
        CtlBtnClick(FrameGetChild(page, VN_TRADE_BUY_CHILD_PROF_FIRST + p.button));
        std::vector<uint32_t> shown;
        for (uint32_t item : items)
            if (CtlFrameListIsItemShown(list, item))
                shown.push_back(item);
        EXPECT_EQ(p.shown, shown) << p.button;
    }
    // Each button shows its profession's picture of the sheet, the checked one the check over it.
    Tick();
    struct Picture {
        uint32_t button, cell;
        bool checked;
    };
    // The cell does not follow from the button number by one rule: buttons 1 and 9 use twice their
    // number, button 4 uses 4. Button 10 was clicked last above, so it alone is checked.
    const Picture pictures[] = {{0, 0, false}, {1, 2, false}, {4, 4, false}, {9, 18, false}, {10, 20, true}};
    for (const Picture& p : pictures) {
        const std::vector<UiTesting::Drawn> drawn =
            Layer(FrameGetChild(page, VN_TRADE_BUY_CHILD_PROF_FIRST + p.button), 4);
        // The check is a second picture drawn after the first, so it comes at index 1 and covers
        // the profession's picture.
        ASSERT_EQ(p.checked ? 2u : 1u, drawn.size()) << p.button;
        EXPECT_EQ(UiArt::CellColor(VN_PROFESSION_BUTTON_ART, p.cell), drawn[0].texel) << p.button;
        if (p.checked) {
            EXPECT_EQ(UiArt::CellColor(VN_PROFESSION_CHECK_ART, 0), drawn[1].texel);
        }
    }
}

// The trader's buy page as the vendor window holds it: the gold row at the bottom reads "Gold:",
// then the amount with its coin, then the buttons, none over another, and the amount has the room
// it asks for ("G70" was the amount laid over the label of a page too narrow for the row).
TEST_F(VnCraftTest, TheTradersGoldRowKeepsTheAmountBesideItsLabel) {
    CharVendorNotice record = {};
    record.type = VN_SERVICE_TRADE_BUY;
    record.words[0] = 11;
    const HFrame page = Page(VnTradeBuyPageProc, 0, {0, 0, 396, 381}, &record);
    FrameLayoutRun();
    const HFrame label = FrameGetChild(page, VN_TRADE_BUY_CHILD_GOLD_LABEL);
    const HFrame gold = FrameGetChild(page, VN_TRADE_BUY_CHILD_GOLD);
    ASSERT_TRUE(label && gold);
    const Rect l = FrameGetFrameRect(label), g = FrameGetFrameRect(gold);
    EXPECT_LE(l.x1, g.x0) << "the amount right of its label";
    EXPECT_GE(g.x1 - g.x0, FrameMeasureUnbounded(gold).x) << "the amount has its room";
    // Only the place right of the amount and the common lower edge are checked. The order of the
    // buttons among themselves is left open.
    for (uint32_t code : {VN_TRADE_BUY_CHILD_EXIT, VN_TRADE_BUY_CHILD_REQUEST, VN_TRADE_BUY_CHILD_BUY}) {
        const Rect b = FrameGetFrameRect(FrameGetChild(page, code));
        EXPECT_LE(g.x1, b.x0) << "the buttons right of the amount, button " << code;
        EXPECT_FLOAT_EQ(g.y0, b.y0) << "one row";
    }
}

// Walks the states idle, requesting, quote held, transacting and back to idle. After each step it
// checks the messages sent as well as the state, since a quote that is dropped must be cancelled
// exactly once.
TEST_F(VnCraftTest, TraderBuyRunsTheQuoteCycle) {
    for (uint32_t id : {90u, 91u, 92u})
        Material(id, 1, 10);
    CharVendorNotice record = {};
    record.type = VN_SERVICE_TRADE_BUY;
    record.words[0] = 11;
    record.words[1] = 0;  // a lot of 0 counts as 1
    const HFrame page = Page(VnTradeBuyPageProc, 0, {0, 0, 500, 500}, &record);
    // No item 4242 was ever made, so the list has to leave it out though the stock names it.
    const uint32_t items[] = {90, 91, 92, 4242}, prices[] = {100, 0, 300, 5};
    const CharListsNotice stock = {VN_SERVICE_TRADE_BUY, 4, items, 4, prices};
    FrameBroadcastMsg(UI_MSG_LISTS_PAIRS, &stock, nullptr);
    const HFrame list = CtlViewGetPage(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 4242)) << "an unknown item is skipped";
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    CtlMsgSend104(list, 90);
    const HFrame request = FrameGetChild(page, VN_TRADE_BUY_CHILD_REQUEST);
    const HFrame buy = FrameGetChild(page, VN_TRADE_BUY_CHILD_BUY);
    ASSERT_TRUE(FrameIsEnabled(request));
    CtlBtnClick(request);
    std::vector<SentMsg> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(76u, sent[0].id);
    EXPECT_EQ(12u, sent[0].words[0]);
    EXPECT_EQ(0u, sent[0].words[1]) << "a quote, not a price check";
    EXPECT_EQ(VN_TRADE_REQUESTING_QUOTE, VnTradeGetState(page));
    // A quote for another item is not ours.
    const uint32_t other[] = {91, 7};
    // A quote is the item and its price. This one names 91 while the page waits for 90, so the
    // page must go on waiting.
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, other, nullptr);
    EXPECT_EQ(VN_TRADE_REQUESTING_QUOTE, VnTradeGetState(page));
    const uint32_t quote[] = {90, 1500};
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, quote, nullptr);
    EXPECT_EQ(VN_TRADE_HAVE_QUOTE, VnTradeGetState(page));
    EXPECT_FALSE(FrameIsEnabled(buy)) << "1000 gold is short of the quote";
    // Gold arriving later is enough to turn the button on; no new quote is asked for.
    ASSERT_TRUE(m_items->Deliver({320, GmItemTesting::INV, 1500}));
    EXPECT_TRUE(FrameIsEnabled(buy)) << "gold reached the quote";
    // Another selection drops the quote with one cancel.
    CtlMsgSend104(list, 92);
    EXPECT_EQ((std::vector<uint32_t>{75}), SentIds());
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    // Quote again, buy: the deal carries the quote as gold; done shows the paid price and sounds.
    CtlBtnClick(request);
    const uint32_t quote92[] = {92, 140};
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, quote92, nullptr);
    // Reading the sent messages empties the list. This drops the quote request, so the next read
    // holds the deal alone.
    Sent();
    CtlBtnClick(buy);
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(74u, sent[0].id);
    // The quoted 140 goes out as the gold paid, and the 0 after it says that no stacks are given.
    EXPECT_EQ((std::vector<uint32_t>{12, 140, 0}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 3));
    EXPECT_EQ(VN_TRADE_TRANSACTING, VnTradeGetState(page));
    // The state must not change, but the selection does move to 90. That is why the next quote
    // request below is for 90 and not for 92.
    CtlMsgSend104(list, 90);
    EXPECT_EQ(VN_TRADE_TRANSACTING, VnTradeGetState(page)) << "selection changes wait for the deal";
    // A code 10 while buying is an ordinary failure: the item stays.
    const uint32_t gone[] = {12, VN_TRADE_ERROR_GONE};
    FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, gone, nullptr);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 92));
    EXPECT_TRUE(FrameGetChild(page, VN_TRADE_BUY_CHILD_ERROR));
    EXPECT_TRUE(SentIds().empty()) << "nothing to cancel after a deal";
    // Code 10 on a quote takes the item from the stock.
    CtlBtnClick(request);
    Sent();
    FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, gone, nullptr);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 90));
    // The page sends its cancel even when the server has already answered the request with an
    // error.
    EXPECT_EQ((std::vector<uint32_t>{75}), SentIds());
    // A successful deal.
    CtlMsgSend104(list, 91);
    CtlBtnClick(request);
    const uint32_t quote91[] = {91, 20};
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, quote91, nullptr);
    CtlBtnClick(buy);
    Sent();
    const uint32_t done[] = {12};
    FrameBroadcastMsg(UI_MSG_VENDOR_KIND, done, nullptr);
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    // Reading the sounds does not empty them, so a count of 1 also shows that the failed deal
    // above was silent.
    ASSERT_EQ(1u, Sounds().size());
    EXPECT_EQ(std::u16string(VN_SOUND_BUY), Sounds()[0]);
    // Destroying the page with a quote held cancels it.
    CtlBtnClick(request);
    Sent();
    // The request has not been answered yet, and that is already enough for the cancel.
    FrameDestroy(page);
    EXPECT_EQ((std::vector<uint32_t>{75}), SentIds());
}

// On opening, the sell page asks prices for all stacks in batches. It then ties a quote to one
// stack and has to drop it when that stack can no longer fill a lot.
TEST_F(VnCraftTest, TraderSellPricesInBatchesAndFollowsTheQuotedStack) {
    Bag0();
    for (uint32_t i = 0; i < 40; ++i) {
        Material(300 + i, 1, i == 0 ? 25 : 10, 11, 0x20);
        Place(300 + i, i);
    }
    CharVendorNotice record = {};
    record.type = VN_SERVICE_TRADE_SELL;
    record.words[0] = 11;
    record.words[1] = 10;
    PrefSetFlag(VnBagPref(0), true);
    const HFrame page = Page(VnTradeSellPageProc, 0, {0, 0, 500, 500}, &record);
    std::vector<SentMsg> sent = Sent();
    std::vector<uint32_t> batches;
    for (const SentMsg& m : sent) {
        EXPECT_EQ(76u, m.id);
        EXPECT_EQ(1u, m.words[1]) << "price checks";
        // The fourth word is the number of stacks in the request, and the stacks follow it.
        batches.push_back(m.words[3]);
    }
    // 40 stacks at no more than 16 a request: 16 + 16 + 8.
    EXPECT_EQ((std::vector<uint32_t>{16, 16, 8}), batches);
    // Price checks run beside the quote cycle and must not move its state; otherwise opening the
    // page would block the first request.
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    // An item arriving later is priced at once.
    Material(400, 1, 30, 11, 0x20);
    Place(400, 45);
    ASSERT_EQ(1u, Sent().size());
    // Quote the first stack: 25 at a lot of 10.
    const HFrame browser = FrameGetChild(page, VN_TRADE_SELL_CHILD_INVENTORY);
    HFrame entry = 0;
    // Looks the entry up by item and writes its frame to the last argument, which stays 0 if there
    // is none.
    SendValue(browser, VN_INV_MSG_FIND, 300, &entry);
    ASSERT_TRUE(entry);
    FrameNotify(entry, VN_ITEM_NOTIFY_CLICK, nullptr, nullptr);
    const HFrame request = FrameGetChild(page, VN_TRADE_SELL_CHILD_REQUEST);
    ASSERT_TRUE(FrameIsEnabled(request));
    CtlBtnClick(request);
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // The second word is 0 for a quote, where the price checks above had 1. One stack follows,
    // item 300.
    EXPECT_EQ((std::vector<uint32_t>{13, 0, 0, 1, 300}),
              std::vector<uint32_t>(sent[0].words.begin(), sent[0].words.begin() + 5));
    const uint32_t quote[] = {300, 44};
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, quote, nullptr);
    ASSERT_EQ(VN_TRADE_HAVE_QUOTE, VnTradeGetState(page));
    // The stack falls below the lot: the quote is void and cancelled.
    ASSERT_TRUE(m_items->Deliver({313, 300, 5}));
    // 5 / 10 gives 0 units, so there is nothing left that the quote could pay for.
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    EXPECT_EQ((std::vector<uint32_t>{75}), SentIds());
    EXPECT_FALSE(FrameIsEnabled(request)) << "5 is below the lot";
    ASSERT_TRUE(m_items->Deliver({313, 300, 25}));
    // 25 is two lots again. The stack is still selected, so the button comes back without another
    // click on it.
    EXPECT_TRUE(FrameIsEnabled(request));
    CtlBtnClick(request);
    FrameBroadcastMsg(UI_MSG_VENDOR_QUOTE, quote, nullptr);
    CtlBtnClick(FrameGetChild(page, VN_TRADE_SELL_CHILD_SELL));
    sent = Sent();
    // The list was not read between the two clicks, so it holds the quote request first and the
    // deal second.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(74u, sent[1].id);
    // {13, no gold, one whole stack, gold received = the quote}
    EXPECT_EQ((std::vector<uint32_t>{13, 0, 1, 300}),
              std::vector<uint32_t>(sent[1].words.begin(), sent[1].words.begin() + 4));
    // The stacks have 16 fixed places after the first three words, used or not, so the gold
    // received is at 3 + 16 = 19.
    EXPECT_EQ(44u, sent[1].words[3 + 16]);
    // The sold stack leaves: the sale went through.
    ASSERT_TRUE(m_items->Deliver({333, GmItemTesting::INV, 300}));
    // No result message is sent in this test: the quoted stack leaving the bags is what ends the
    // deal. While a deal runs, that must count as success and not as a lost quote, so the sound
    // plays and no cancel goes out.
    EXPECT_EQ(VN_TRADE_IDLE, VnTradeGetState(page));
    EXPECT_EQ(1u, Sounds().size());
    EXPECT_TRUE(SentIds().empty());
}

}  // namespace VnCraftTradeTestLocal
