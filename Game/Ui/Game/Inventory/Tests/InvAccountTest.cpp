// The storage and auxiliary windows over the item client: the gold buttons by the totals, a
// single gold moved without asking, the panes as pages, a new account without storage, and the
// auxiliary window taking its items and closing when they are gone.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace invaccounttest {

using GmItemTesting::INV;

TEST(InvAccountRulesTest, GoldButtonsAndPageStyle) {
    struct Row {
        uint32_t carried, stored;
        bool deposit, withdraw;
    };
    const Row rows[] = {{0, 0, false, false},     {1, 0, true, false},    {0, 5, false, true},
                        {100000, 5, true, false}, {99999, 5, true, true}, {5, 1000000, false, true},
                        {5, 999999, true, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.deposit, InvAccountCanDeposit(r.carried, r.stored)) << r.carried << " " << r.stored;
        EXPECT_EQ(r.withdraw, InvAccountCanWithdraw(r.carried, r.stored)) << r.carried << " " << r.stored;
    }
    EXPECT_EQ(0u, InvAccountPageStyle(false, 1));
    EXPECT_EQ(4096u, InvAccountPageStyle(true, 1));
    EXPECT_EQ(4096u, InvAccountPageStyle(false, 2));
}

class InvAccountTest : public GmItemTesting::ItemUiTest {
protected:
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
};

TEST_F(InvAccountTest, NineHundredNinetyNineThousandStoredDepositsOneAtOnce) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 4, 7, 70, 20, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 4, 9, 72, 20, 0}));
    ASSERT_TRUE(m_items->Deliver({320, INV, 500}));
    ASSERT_TRUE(m_items->Deliver({321, INV, 999999}));
    const HFrame w = Control(InvAccountProc, 0, {0, 0, 400, 500});
    const HFrame pages = FrameGetChild(w, INV_ACCOUNT_CHILD_PAGES);
    EXPECT_TRUE(FrameGetChild(pages, 0));   // pane 0 is bag slot 7
    EXPECT_FALSE(FrameGetChild(pages, 1));  // no bag at slot 8
    EXPECT_TRUE(FrameGetChild(pages, 2));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(w, INV_ACCOUNT_CHILD_DEPOSIT)));
    m_items->Sent();
    FrameNotify(FrameGetChild(w, INV_ACCOUNT_CHILD_DEPOSIT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{124, 499, 1000000}), sent[0]);
    EXPECT_FALSE(FrameGetChild(w, INV_ACCOUNT_CHILD_DEPOSIT_AMOUNT));

    // Withdrawing more than one asks for the amount; its answer moves that much.
    FrameNotify(FrameGetChild(w, INV_ACCOUNT_CHILD_WITHDRAW), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const HFrame ask = FrameGetChild(w, INV_ACCOUNT_CHILD_WITHDRAW_AMOUNT);
    ASSERT_TRUE(ask);
    const uint32_t amount = 300;
    FrameNotify(ask, 7, const_cast<uint32_t*>(&amount), nullptr);
    const auto after = SentWords();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ((std::vector<uint32_t>{124, 800, 999699}), after[0]);
}

TEST_F(InvAccountTest, WithoutStorageTheWindowOpensEmpty) {
    ASSERT_TRUE(m_items->Deliver({320, INV, 100000}));
    const HFrame w = Control(InvAccountProc, 0, {0, 0, 400, 500});
    EXPECT_FALSE(FrameGetChild(FrameGetChild(w, INV_ACCOUNT_CHILD_PAGES), 0));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(w, INV_ACCOUNT_CHILD_WITHDRAW)));
}

TEST_F(InvAccountTest, AuxiliaryTakesAllAndClosesWhenEmpty) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 8, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 3, 0, 56, 8, 0}));  // the auxiliary bag
    for (const uint32_t id : {40u, 41u, 42u})
        MakeItem(id, 0, 1);
    ASSERT_TRUE(m_items->Deliver({318, INV, 40, 56, 0}));
    ASSERT_TRUE(m_items->Deliver({318, INV, 41, 56, 1}));
    const HFrame w = Control(InvAuxiliaryProc, 0, {0, 0, 200, 200});
    m_items->Sent();
    FrameNotify(FrameGetChild(w, INV_AUX_CHILD_ACCEPT), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t>{115, 56}), sent[0]);  // the request names the auxiliary bag by its id
    // An item the window never listed leaves its count alone.
    ASSERT_TRUE(m_items->Deliver({318, INV, 42, 56, 2}));
    ASSERT_TRUE(m_items->Deliver({331, INV, 42, 50, 2}));
    ASSERT_TRUE(m_items->Deliver({331, INV, 40, 50, 0}));
    EXPECT_TRUE(FrameIsValid(w));
    EXPECT_EQ(0u, GmCtlItemImageGetItem(FrameGetChild(w, INV_AUX_CHILD_FIRST_SLOT)));
    ASSERT_TRUE(m_items->Deliver({331, INV, 41, 50, 1}));
    Tick();
    EXPECT_FALSE(FrameIsValid(w));
}

TEST_F(InvAccountTest, AggregateListsTheCarriedBagsAsOneGridOnRequest) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 7, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 3, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 4, 54, 2, 0}));  // the usable-items bag is not listed
    PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, false);
    const HFrame w = Control(InvAggregateProc, 0, {0, 0, 211, 400});
    EXPECT_TRUE(FrameGetChild(w, 0) && FrameGetChild(w, 1));
    EXPECT_FALSE(FrameGetChild(w, 4));
    // Two bags of 2 and 1 rows with a gap of 4 between them.
    EXPECT_FLOAT_EQ(106 + 4 + 56, FrameMeasure(w, {211, 400}).y);
    // In one grid the second bag's three slots finish the first one's last row.
    PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, true);
    const uint32_t changed[2] = {INV_AGGREGATE_PREF_CONTINUOUS, 1};
    Send(w, UI_MSG_PREF_FLAG_CHANGED, const_cast<uint32_t*>(changed));
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(w, 1), INV_BAG_STYLE_CONTINUOUS));
    EXPECT_FLOAT_EQ(100, FrameMeasure(w, {211, 400}).y);
    PrefSetFlag(INV_AGGREGATE_PREF_CONTINUOUS, false);
}

// The tabs: an item resting over a tab opens its pane, the materials tab refuses what has no
// material, and an item dropped on a tab goes into that tab's pane.
TEST_F(InvAccountTest, PaneTabsTakeHoverAndDrops) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 4, 7, 70, 20, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 4, 9, 72, 20, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 5, 0, 55, ITEM_ELEMENTS, 0}));
    uint32_t element = 0;  // the first element the materials pane shows
    while (element < ITEM_ELEMENTS && InvElementPosition(element) == INV_ELEMENT_NONE)
        ++element;
    ASSERT_LT(element, ITEM_ELEMENTS);
    static const std::u16string name = TextEncodeId(1000);
    for (const uint32_t id : {40u, 41u}) {
        ASSERT_TRUE(m_items->Deliver({350, id, GmItemTesting::ICON_FILE, 2, 0, 0, 0, 0, 0, 10}));
        ASSERT_TRUE(m_items->Deliver({352, id, 5, 1, uintptr_t(name.c_str()), 1,
                                      id == 40 ? ItemCodeMake(592, element, 0) : ItemCodeMake(592, 41, 0)}));
    }
    PrefSetValue(INV_ACCOUNT_PREF_PANE, 0);
    static const uint32_t withMaterials[2] = {0, 1};
    const HFrame w = Control(InvAccountProc, 0, {0, 0, 400, 500}, const_cast<uint32_t*>(withMaterials));
    const HFrame pages = FrameGetChild(w, INV_ACCOUNT_CHILD_PAGES);
    const HFrame tab2 = FrameGetChild(pages, ~2u),
                 materials = FrameGetChild(pages, ~INV_ACCOUNT_PAGE_MATERIALS);
    ASSERT_TRUE(tab2 && materials);
    EXPECT_EQ(3u, InvAccountTabIcon(3));
    EXPECT_EQ(17u, InvAccountTabIcon(INV_ACCOUNT_PAGE_MATERIALS));

    int32_t accept = 0;
    const uint32_t plain = 41, material = 40;
    FrameDragTargetMsg over = {0, 0, INV_DRAG_ITEM, &plain, &accept, 0, 0};
    Send(materials, FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(0, accept);
    over.data = &material;
    Send(materials, FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(5, accept);
    accept = 0;
    over.data = &plain;
    Send(tab2, FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(5, accept);

    // Hovering: a moment is not enough, half a second opens the pane; leaving stops the clock.
    uint32_t current = 0;
    Send(materials, FRAME_MSG_DRAG_HOVER, reinterpret_cast<void*>(1));
    Send(materials, FRAME_MSG_DRAG_HOVER, nullptr);
    Tick(1.0f);
    FrameSendMsg(pages, 89, nullptr, &current);
    EXPECT_EQ(0u, current);
    Send(tab2, FRAME_MSG_DRAG_HOVER, reinterpret_cast<void*>(1));
    Tick(0.2f);
    FrameSendMsg(pages, 89, nullptr, &current);
    EXPECT_EQ(0u, current);
    Tick(0.4f);
    FrameSendMsg(pages, 89, nullptr, &current);
    EXPECT_EQ(2u, current);
    EXPECT_EQ(2u, PrefGetValue(INV_ACCOUNT_PREF_PANE));

    // Drops: into bag slot 9 (pane 2) and into the material's slot of the materials pane.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_MOVE_REQUEST, 4);
    FrameDragTargetMsg drop = {0, 0, INV_DRAG_ITEM, &plain, &accept, 0, 0};
    Send(tab2, FRAME_MSG_DROP, &drop);
    drop.data = &material;
    Send(materials, FRAME_MSG_DROP, &drop);
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{41, 9}),
              (std::vector<uint32_t>{sink.Heard()[0].words[0], sink.Heard()[0].words[1]}));
    EXPECT_EQ((std::vector<uint32_t>{40, INV_BAG_SLOT_MATERIALS, element, 0}), sink.Heard()[1].words);
    PrefSetValue(INV_ACCOUNT_PREF_PANE, 0);
}

TEST_F(InvAccountTest, UpgradeSendsExactlyOneAnswer) {
    MakeItem(40, 0, 1);
    MakeItem(41, 0, 1);
    InvUpgradeParam param = {40, 0, 40, 41};
    const HFrame apply = Control(InvUpgradeProc, 0, {0, 0, 300, 200}, &param);
    m_items->Sent();
    FrameNotify(FrameGetChild(apply, INV_UPGRADE_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    Tick();
    EXPECT_FALSE(FrameIsValid(apply));
    auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(130u, sent[0][0]);

    const HFrame cancel = Control(InvUpgradeProc, 0, {0, 0, 300, 200}, &param);
    Send(cancel, FRAME_MSG_CLOSE);
    Send(cancel, FRAME_MSG_CLOSE);
    sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(129u, sent[0][0]);
}

// The upgrade window: the explanation along the top, the cancel button in the lower right corner
// with the apply button half a text line left of it, and under the explanation, half a line in
// from the edges, the target's 52 x 64 picture with its name beside it and its description under
// the name. The words come after the window is first laid out (they are decoded later), and the
// window follows them: nothing stays where an empty explanation left it.
TEST_F(InvAccountTest, UpgradeWindowLayout) {
    MakeItem(40, 0, 1);
    MakeItem(41, 0, 1);
    InvUpgradeParam param = {40, 0, 40, 41};
    const HFrame window = Control(InvUpgradeProc, 0, {0, 0, 300, 200}, &param);
    FrameLayoutRun();
    auto rect = [window](uint32_t code) {
        Vec2 pos{0, 0}, size{0, 0};
        FrameGetGeometry(FrameGetChild(window, code), &pos, &size, nullptr, nullptr);
        return Rect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    const float h = FrameGetFontHeight(window) / 2;
    ASSERT_GT(h, 0);
    for (const char16_t* words :
         {u"", u"Apply the pommel to the sword?", u"Apply\nthe pommel\nto the sword?"}) {
        // The explanation's words as the text service hands them over, after the first layout.
        FrameTextDecoded decoded = {0, words};
        Send(FrameGetChild(window, 2), FRAME_MSG_TEXT_DECODED, &decoded);
        FrameLayoutRun();
        const Rect explanation = rect(2), cancel = rect(INV_UPGRADE_CHILD_CANCEL),
                   apply = rect(INV_UPGRADE_CHILD_APPLY), image = rect(4), name = rect(5),
                   description = rect(3);
        const std::u16string_view view(words);
        const float lines = view.empty() ? 0 : 1 + float(std::count(view.begin(), view.end(), u'\n'));
        EXPECT_FLOAT_EQ(0, explanation.x0);
        EXPECT_FLOAT_EQ(200, explanation.y1) << "the top of the window's client";
        EXPECT_NEAR(lines * 2 * h, explanation.y1 - explanation.y0, h) << "its words' lines";
        EXPECT_FLOAT_EQ(300, cancel.x1);
        EXPECT_FLOAT_EQ(0, cancel.y0);
        EXPECT_FLOAT_EQ(cancel.x0 - h, apply.x1) << "half a line left of the cancel button";
        EXPECT_FLOAT_EQ(0, apply.y0);
        EXPECT_FLOAT_EQ(h, image.x0);
        EXPECT_FLOAT_EQ(explanation.y0 - 2 * h, image.y1) << "a line under the explanation";
        EXPECT_FLOAT_EQ(52, image.x1 - image.x0);
        EXPECT_FLOAT_EQ(64, image.y1 - image.y0);
        EXPECT_FLOAT_EQ(image.x1 + h, name.x0);
        EXPECT_FLOAT_EQ(image.y1, name.y1) << "the name beside the picture, under the explanation";
        EXPECT_FLOAT_EQ(name.x0, description.x0);
        EXPECT_FLOAT_EQ(name.y0 - h, description.y1);
    }
}

}  // namespace invaccounttest
