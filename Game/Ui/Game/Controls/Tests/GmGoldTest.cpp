// The gold display and the gold edit: money limits, the platinum split, colours against the
// player's gold as the item client receives it, layout, and the edit's clamping, typing, spinning
// and notifications.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GmGoldTestLocal {

namespace {

// Each limit is the smaller of two figures: the gold at the source and the room left at the
// destination. The rows imply room for 100000 carried and 1000000 in storage.
TEST(GmGoldLimitsTest, WhatCanMoveStopsAtEitherLimit) {
    struct Row {
        uint32_t carried, storage, withdrawable, depositable;
    };
    // With 99950 carried and 500 stored, 100000 - 99950 leaves room for 50, so 50 of the 500 can
    // be withdrawn. With 999900 stored, room for 100 limits a deposit from 300 carried. The rows
    // with 120000 carried and 2000000 stored start past a limit: the room must come out as 0
    // there, not wrap round to a huge unsigned number.
    const Row rows[] = {
        {99950, 500, 50, 99950},   {100000, 500, 0, 100000}, {120000, 500, 0, 120000},
        {300, 999900, 99700, 100}, {300, 1000000, 99700, 0}, {0, 0, 0, 0},
        {1500, 1000, 1000, 1500},  {0, 2000000, 100000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.carried) + " " + std::to_string(r.storage));
        EXPECT_EQ(r.withdrawable, GmGoldWithdrawable(r.carried, r.storage));
        EXPECT_EQ(r.depositable, GmGoldDepositable(r.carried, r.storage));
    }
}

TEST(GmGoldEditMathTest, ClampTypingAndSpinning) {
    EXPECT_EQ(5u, GmGoldClamp(1, 5, 10));
    EXPECT_EQ(10u, GmGoldClamp(11, 5, 10));
    EXPECT_EQ(7u, GmGoldClamp(3, 7, 2));  // min above max wins
    struct Parse {
        const char16_t* text;
        uint32_t n;
    };
    // Parsing skips leading spaces and stops at the first character that is not a digit, so "
    // 34x5" gives 34. Text without a leading number gives 0, and a number too big for 32 bits
    // stays at 0xFFFFFFFF instead of wrapping to a small, acceptable amount.
    for (const Parse& p : {Parse{u"12", 12}, Parse{u"  34x5", 34}, Parse{u"", 0}, Parse{u"abc", 0},
                           Parse{u"99999999999999", 0xFFFFFFFFu}})
        EXPECT_EQ(p.n, GmGoldParse(p.text)) << std::string(p.text, p.text + 0);
    // A typed field replaces its own part of the value and keeps the other: platinum 12 over 345
    // is 12 * 1000 + 345, while gold 99 over 12345 is 12000 + 99.
    EXPECT_EQ(12345u, GmGoldTypedCandidate(345, true, 12));
    EXPECT_EQ(12099u, GmGoldTypedCandidate(12345, false, 99));
    // The candidate has to be wider than 32 bits. Cut to 32 bits, this product would wrap and
    // could pass a comparison with the max.
    EXPECT_EQ(0xFFFFFFFFull * 1000 + 1, GmGoldTypedCandidate(1, true, 0xFFFFFFFFu));

    struct Spin {
        uint32_t value, step;
        bool up;
        uint32_t min, max;
        bool acts;
        uint32_t result;
    };
    // A spin that acts may still leave the value as it was, as the second row does. Results are
    // brought into range afterwards: 1500 - 1000 = 500 rises to the min of 800, and 20 - 1 = 19
    // falls to the max of 10. In the third row a 32-bit sum would wrap to 999, which lies within
    // the range, so the wrap itself has to be noticed.
    const Spin spins[] = {
        {999, 1000, false, 0, 100000, false, 0},               // platinum down below one platinum: nothing
        {100000, 1, true, 0, 100000, true, 100000},            // up at the max stays there
        {0xFFFFFFFFu, 1000, true, 0, 5000000, true, 5000000},  // wrapping gives the max
        {1500, 1000, false, 800, 100000, true, 800},           // never below the min
        {20, 1, false, 0, 10, true, 10},                       // above the max comes back to it
    };
    for (const Spin& s : spins) {
        uint32_t result = 0;
        EXPECT_EQ(s.acts, GmGoldSpin(s.value, s.step, s.up, s.min, s.max, &result)) << s.value;
        // A spin that does not act promises nothing about its output, so the 0 in such a row is
        // only a filler.
        if (s.acts) {
            EXPECT_EQ(s.result, result) << s.value;
        }
    }
}

TEST(GmGoldLayoutTest, AmountsAndCoinsLineUpFromEitherSide) {
    // The places are indexed by the display's child codes, so one call fills the entries for both
    // coins, both amounts and the label.
    GmGoldPlace p[5];
    // Right-aligned with platinum: label-less, coins s = min(32, H) = 20.
    GmGoldLayout({false, true, false, 30, 40, 0}, 200, 20, p);
    // Right alignment works back from the width of 200: the gold coin at 200 - 20 = 180, its
    // amount at 180 - 30 = 150, the platinum coin at 150 - 4 - 20 = 126 and its amount at 126 - 40
    // = 86.
    EXPECT_FLOAT_EQ(180, p[GM_GOLD_CHILD_GOLD_COIN].x);
    EXPECT_FLOAT_EQ(150, p[GM_GOLD_CHILD_GOLD_TEXT].x);
    EXPECT_FLOAT_EQ(-1, p[GM_GOLD_CHILD_GOLD_TEXT].y);
    EXPECT_FLOAT_EQ(126, p[GM_GOLD_CHILD_PLAT_COIN].x);  // 4 units before the gold amount
    EXPECT_FLOAT_EQ(86, p[GM_GOLD_CHILD_PLAT_TEXT].x);
    EXPECT_FLOAT_EQ(20, p[GM_GOLD_CHILD_PLAT_COIN].w);
    EXPECT_FALSE(p[GM_GOLD_CHILD_LABEL].shown);
    // Left-aligned, single figure with its label: no platinum, tall rows keep 32-unit coins.
    GmGoldLayout({true, false, true, 30, 0, 50}, 200, 64, p);
    EXPECT_FALSE(p[GM_GOLD_CHILD_PLAT_TEXT].shown);
    // Left alignment adds up from 0: the amount is 30 wide, so the coin starts at 30, and the
    // label follows the 32-unit coin at 62.
    EXPECT_FLOAT_EQ(0, p[GM_GOLD_CHILD_GOLD_TEXT].x);
    EXPECT_FLOAT_EQ(30, p[GM_GOLD_CHILD_GOLD_COIN].x);
    EXPECT_FLOAT_EQ(32, p[GM_GOLD_CHILD_GOLD_COIN].h);
    EXPECT_FLOAT_EQ(62, p[GM_GOLD_CHILD_LABEL].x);
    // Left-aligned with platinum: the gold amount starts past the platinum coin and 4 units.
    GmGoldLayout({true, true, false, 30, 40, 0}, 200, 32, p);
    EXPECT_FLOAT_EQ(40, p[GM_GOLD_CHILD_PLAT_COIN].x);
    // 40 for the platinum amount, 32 for its coin and the gap of 4 give 76.
    EXPECT_FLOAT_EQ(76, p[GM_GOLD_CHILD_GOLD_TEXT].x);
}

constexpr uint32_t ITEM_PROTOCOL = 0x76;
// The gold messages have to name the same id as the 324 message delivered in SetUp.
constexpr uint32_t INV = 12;

// Gold reaches the controls only through messages delivered to the item client, so these tests
// cover the path from a received record to what a control shows. Subclasses must call this SetUp
// before they add gold or create controls.
class GmGoldTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The message layer stamps what it receives with the clock.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        m_items = std::make_unique<Testing::CCliMsgHarness>(ITEM_PROTOCOL, itemRows.send, itemRows.sendCount,
                                                            itemRows.recv, itemRows.recvCount);
        // The client needs its connection before the first message is delivered below.
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
    }
    void TearDown() override {
        // The client is reset and let go of its connection before the harness that owns the
        // connection is destroyed; the other order would leave it pointing at a dead object.
        ItemCliReset();
        ItemCliSetConn(nullptr);
        m_items.reset();
        UiTest::TearDown();
    }
    // The server adds to the player's carried and storage gold.
    void AddGold(uint32_t carried, uint32_t storage) {
        // Amounts add to what is already there: 2500 followed by 600 makes 3100. A zero sends no
        // message at all, so a test can change one side alone.
        if (carried) {
            ASSERT_TRUE(m_items->Deliver({320, INV, carried}));
        }
        if (storage) {
            ASSERT_TRUE(m_items->Deliver({321, INV, storage}));
        }
    }
    // Expected numbers are built with the text encoder and compared in coded form, so the checks
    // do not depend on how a number is finally written out.
    static std::u16string Number(uint32_t n) {
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, n, TEXT_PARAM_END);
        return coded.Ptr();
    }
    static std::u16string Coded(HFrame text) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(text, &coded);
        // An empty buffer is turned into an empty string here, because building a string from its
        // pointer could read a null or unterminated one.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static uint32_t Color(HFrame text) {
        uint32_t color = 0;
        FrameSendMsg(text, 87, nullptr, &color);
        return color;
    }
    HFrame Gold(uint32_t styles, uint32_t amount = 0) {
        const HFrame gold = Control(GmGoldProc, styles, {0, 0, 300, 24});
        // The amount travels in the pointer argument itself. With 0 nothing is sent, which leaves
        // a display that follows carried or storage gold to take its amount from the item client.
        if (amount)
            Send(gold, GM_GOLD_MSG_SET_AMOUNT, reinterpret_cast<void*>(uintptr_t(amount)));
        return gold;
    }

    // The harness is built from these tables, and being declared before it they are also destroyed
    // after it.
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
};

TEST_F(GmGoldTest, AmountsSplitIntoPlatinumAndGold) {
    struct Row {
        uint32_t amount, styles;
        bool platinum;
        uint32_t gold, plat;
    };
    // 1234567 splits into 1234 platinum and 567 gold. Platinum appears from 1000 on, even when the
    // gold part is then 0, and below that only if the style asks for it. The single style keeps
    // the whole amount in one figure.
    const Row rows[] = {
        {1234567, 0, true, 567, 1234},
        {999, 0, false, 999, 0},
        {999, GM_GOLD_STYLE_ALWAYS_PLATINUM, true, 999, 0},
        {1000, GM_GOLD_STYLE_LEFT, true, 0, 1},
        {1234567, GM_GOLD_STYLE_SINGLE, false, 1234567, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.amount) + " " + std::to_string(r.styles));
        const HFrame gold = Gold(r.styles, r.amount);
        EXPECT_EQ(r.platinum, FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_PLAT_TEXT)));
        EXPECT_EQ(r.platinum, FrameIsShown(FrameGetChild(gold, GM_GOLD_CHILD_PLAT_COIN)));
        EXPECT_EQ(Number(r.gold), Coded(FrameGetChild(gold, GM_GOLD_CHILD_GOLD_TEXT)));
        if (r.platinum) {
            EXPECT_EQ(Number(r.plat), Coded(FrameGetChild(gold, GM_GOLD_CHILD_PLAT_TEXT)));
        }
        // The label is not just hidden without the single style; the child does not exist, and the
        // lookup gives 0.
        EXPECT_EQ(bool(r.styles & GM_GOLD_STYLE_SINGLE), FrameGetChild(gold, GM_GOLD_CHILD_LABEL) != 0);
        EXPECT_EQ(GM_GOLD_COLOR_TEXT, Color(FrameGetChild(gold, GM_GOLD_CHILD_GOLD_TEXT)));
        FrameDestroy(gold);
    }
}

TEST_F(GmGoldTest, APriceTurnsRedAgainstTheGoldItCanUse) {
    AddGold(1500, 1000);
    // The price of 2000 is above the 1500 carried but within the 1500 + 1000 that counts storage
    // as well.
    const HFrame carried = Gold(GM_GOLD_STYLE_AFFORD, 2000);
    const HFrame account = Gold(GM_GOLD_STYLE_AFFORD_WITH_STORAGE, 2000);
    EXPECT_EQ(GM_GOLD_COLOR_UNAFFORDABLE, Color(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)));
    EXPECT_EQ(GM_GOLD_COLOR_UNAFFORDABLE, Color(FrameGetChild(carried, GM_GOLD_CHILD_PLAT_TEXT)));
    EXPECT_EQ(GM_GOLD_COLOR_TEXT, Color(FrameGetChild(account, GM_GOLD_CHILD_GOLD_TEXT)));
    // Picking up gold makes the price affordable without anyone setting it again.
    AddGold(500, 0);
    // 1500 + 500 equals the price exactly, and having just enough counts as affordable.
    EXPECT_EQ(GM_GOLD_COLOR_TEXT, Color(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)));
}

TEST_F(GmGoldTest, CarriedAndStorageDisplaysFollowTheItemClient) {
    AddGold(2500, 700);
    const HFrame carried = Gold(GM_GOLD_STYLE_CARRIED);
    const HFrame storage = Gold(GM_GOLD_STYLE_STORAGE);
    EXPECT_EQ(Number(500), Coded(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)));
    EXPECT_EQ(Number(2), Coded(FrameGetChild(carried, GM_GOLD_CHILD_PLAT_TEXT)));
    EXPECT_EQ(Number(700), Coded(FrameGetChild(storage, GM_GOLD_CHILD_GOLD_TEXT)));
    // Carried gold becomes 3100 and storage 1100, so the storage display also gains a platinum
    // figure it did not need at 700.
    AddGold(600, 400);
    EXPECT_EQ(Number(100), Coded(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_TEXT)));
    EXPECT_EQ(Number(3), Coded(FrameGetChild(carried, GM_GOLD_CHILD_PLAT_TEXT)));
    EXPECT_EQ(Number(100), Coded(FrameGetChild(storage, GM_GOLD_CHILD_GOLD_TEXT)));
    EXPECT_EQ(Number(1), Coded(FrameGetChild(storage, GM_GOLD_CHILD_PLAT_TEXT)));
    // The coins of a fixed price never drag; those of followed gold do.
    const HFrame price = Gold(0, 5);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(price, GM_GOLD_CHILD_GOLD_COIN)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(carried, GM_GOLD_CHILD_GOLD_COIN)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Gold(GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_NO_DRAG), 0)));
}

// The owner frame's spy records the notifications of the edits created under it, so tests can
// check their order and values as well as the edit's state.
class GmGoldEditTest : public GmGoldTest {
protected:
    void SetUp() override {
        GmGoldTest::SetUp();
        m_owner = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_owner, {0, 0}, {400, 100});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The value is copied while the message is being handled. A notification without data
            // is stored as 0xFFFFFFFF, which keeps it apart from one that carries 0.
            m_notes.push_back(
                {notify->notifyId, notify->data ? *static_cast<const uint32_t*>(notify->data) : ~0u});
            return false;
        });
    }
    HFrame Edit(uint32_t styles) {
        const HFrame edit = FrameCreate(m_owner, styles, 1, GmGoldEditProc, nullptr, nullptr);
        FrameSetRect(edit, {0, 0}, {300, 30});
        return edit;
    }
    static uint32_t Get(HFrame edit, uint32_t msg) {
        // The odd starting value makes an unanswered message fail a check instead of passing for a
        // real 0.
        uint32_t value = 0xDEAD;
        FrameSendMsg(edit, msg, nullptr, &value);
        return value;
    }
    static void Set(HFrame edit, uint32_t msg, uint32_t value) {
        FrameSendMsg(edit, msg, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
    }
    static std::u16string Field(HFrame edit, uint32_t code) {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(edit, code), text, 16);
        return text;
    }
    // What the user types into a field arrives as the edit's change notification.
    static void Type(HFrame edit, uint32_t code, const char16_t* text) {
        const HFrame field = FrameGetChild(edit, code);
        // The text goes in before the notification, since the edit has to find the new text in the
        // field when it reacts.
        CtlEditSetText(field, text);
        FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    static void Spin(HFrame edit, uint32_t code, uint32_t notify) {
        FrameNotify(FrameGetChild(edit, code), notify, nullptr, nullptr);
    }

    void TearDown() override {
        // The owner takes its edits with it, and this happens before the base class resets the
        // item client that they may be following.
        FrameDestroy(m_owner);
        GmGoldTest::TearDown();
    }

    HFrame m_owner = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_notes;
};

TEST_F(GmGoldEditTest, TypedAndSpunAmountsStayWithinTheLimits) {
    const HFrame edit = Edit(0);
    Set(edit, GM_GOLD_EDIT_MSG_SET_MAX, 100000);
    Set(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 345);
    EXPECT_EQ(u"0", Field(edit, GM_GOLD_EDIT_CHILD_PLAT));
    EXPECT_EQ(u"345", Field(edit, GM_GOLD_EDIT_CHILD_GOLD));
    // Setting up the max and value may notify too, so the log is emptied to leave only what typing
    // causes.
    m_notes.clear();
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, u"12");
    EXPECT_EQ(12345u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 12345}}), m_notes);
    // Past the max: the old number comes back into the field.
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, u"101");
    EXPECT_EQ(12345u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    EXPECT_EQ(u"12", Field(edit, GM_GOLD_EDIT_CHILD_PLAT));
    Type(edit, GM_GOLD_EDIT_CHILD_GOLD, u"9");
    EXPECT_EQ(12009u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));

    Set(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 999);
    m_notes.clear();
    Spin(edit, GM_GOLD_EDIT_CHILD_SPIN_PLAT, UI_CTL_SPIN_NOTIFY_DOWN);
    EXPECT_EQ(999u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    EXPECT_TRUE(m_notes.empty());
    Spin(edit, GM_GOLD_EDIT_CHILD_SPIN_PLAT, UI_CTL_SPIN_NOTIFY_UP);
    EXPECT_EQ(1999u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    Set(edit, GM_GOLD_EDIT_MSG_SET_TO_MAX, 0);
    m_notes.clear();
    // The value is already at the max, so the spin changes nothing and the owner must hear
    // nothing.
    Spin(edit, GM_GOLD_EDIT_CHILD_SPIN_GOLD, UI_CTL_SPIN_NOTIFY_UP);
    EXPECT_EQ(100000u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    EXPECT_TRUE(m_notes.empty());
    EXPECT_EQ(u"100", Field(edit, GM_GOLD_EDIT_CHILD_PLAT));
    EXPECT_EQ(u"0", Field(edit, GM_GOLD_EDIT_CHILD_GOLD));

    // A min above the max holds the value at the min.
    Set(edit, GM_GOLD_EDIT_MSG_SET_MIN, 200000);
    EXPECT_EQ(200000u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
}

TEST_F(GmGoldEditTest, AFollowedMaximumMovesWithTheGoldAndTellsTheOwner) {
    AddGold(99950, 500);
    const HFrame edit = Edit(GM_GOLD_EDIT_STYLE_WITHDRAW);
    // Of the 500 stored only 50 can be withdrawn, as 99950 is already carried.
    EXPECT_EQ(50u, Get(edit, GM_GOLD_EDIT_MSG_GET_MAX));
    Set(edit, GM_GOLD_EDIT_MSG_SET_TO_MAX, 0);
    Set(edit, GM_GOLD_EDIT_MSG_SET_MIN, 20);
    m_notes.clear();
    // Carried gold rises to 99990: 10 can move, below the min of 20.
    AddGold(40, 0);
    EXPECT_EQ(10u, Get(edit, GM_GOLD_EDIT_MSG_GET_MAX));
    EXPECT_EQ(20u, Get(edit, GM_GOLD_EDIT_MSG_GET_VALUE));
    // The value was 50 and the new max is 10, but the min of 20 wins, so the value ends at 20,
    // above the max. The log is compared in order: the value is reported before the max.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{7, 20}, {8, 10}, {9, 0}}), m_notes);
    // Unfollowed, the max stays put.
    Set(edit, GM_GOLD_EDIT_MSG_FOLLOW, 0);
    AddGold(0, 100);
    EXPECT_EQ(10u, Get(edit, GM_GOLD_EDIT_MSG_GET_MAX));

    const HFrame deposit = Edit(GM_GOLD_EDIT_STYLE_DEPOSIT);
    // A deposit is bounded by the 99950 + 40 carried, since storage holding 600 has far more room
    // than that.
    EXPECT_EQ(99990u, Get(deposit, GM_GOLD_EDIT_MSG_GET_MAX));
}

}  // namespace

namespace {

// Each press has a single reason to fail: the first uses the right button with no gold, the second
// has gold but the wrong button.
TEST_F(GmGoldEditTest, ACoinStartsNoDragWithoutGoldOrWithAnotherButton) {
    const HFrame carried = FrameCreate(m_owner, GM_GOLD_STYLE_CARRIED, 2, GmGoldProc, nullptr, nullptr);
    FrameSetRect(carried, {0, 0}, {300, 32});
    const HFrame coin = FrameGetChild(carried, GM_GOLD_CHILD_GOLD_COIN);
    // Zero-initialising the message leaves the button at 0, the one that can start a drag.
    FrameMouseMsg press{};
    press.x = 5;
    press.y = 6;
    Send(coin, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_FALSE(FrameDragRunning());  // no gold carried: nothing to drag
    AddGold(250, 0);
    press.button = 1;
    Send(coin, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_FALSE(FrameDragRunning());  // only the first button drags
}

}  // namespace

}  // namespace GmGoldTestLocal
