// The split dialogs over the item client: the OK button's state, Max, one notification then gone;
// the item count's bounds against typing, the spinner and a stack that shrinks or leaves.
#include "Engine/Controls/Ctl.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmsplittest {

using GmItemTesting::INV;
using GmItemTesting::ITEM_A;

// Runs the gold and item split dialogs as children of an owner frame whose spy records what they
// report in m_notes. The tests do not type or click for real: they raise the notifications that
// the dialogs' own child controls would send. Changes to the stack go to the item client and are
// announced by a broadcast to the interface. The notes are cleared just before the action under
// test, so comparing the whole list proves that a dialog reported once, or not at all.
class GmSplitTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        m_owner = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_owner, {0, 0}, {400, 300});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // Ordinary frame notifications and those without data are left out, since the lines
            // below read the data as words.
            if (notify->notifyId < FRAME_NOTIFY_EX || !notify->data)
                return false;
            const auto* words = static_cast<const uint32_t*>(notify->data);
            // The item dialog is created as child 1 and reports two words, the item and the count.
            // The gold dialog is child 0 and reports only an amount, so a second word must not be
            // read from it.
            m_notes.push_back({notify->notifyId, words[0], notify->childCode == 1 ? words[1] : 0});
            return false;
        });
        // The texts are members because the dialogs' parameters carry only pointers to their
        // characters.
        m_prompt = TextEncodeId(808);
        m_ok = TextEncodeId(809);
    }
    void TearDown() override {
        // The owner goes before the base fixture is torn down, because it is a child of that
        // fixture's frame. The dialogs still open go with it.
        if (FrameIsValid(m_owner))
            FrameDestroy(m_owner);
        ItemUiTest::TearDown();
    }
    void Click(HFrame dialog, uint32_t code) {
        // Raises the button's notification directly, so it works even on a disabled button. Tests
        // check OkEnabled separately.
        FrameNotify(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    bool OkEnabled(HFrame dialog, uint32_t code) { return FrameIsEnabled(FrameGetChild(dialog, code)); }
    static std::u16string Field(HFrame dialog) {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT), text, 16);
        return text;
    }
    static void Type(HFrame dialog, const char16_t* text) {
        const HFrame field = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_EDIT);
        CtlEditSetText(field, text);
        // Puts in the text and then raises the change notification itself, the way the dialog
        // learns of typing.
        FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    HFrame ItemSplit(uint32_t item) {
        // The OK text comes before the prompt here, while GmGoldSplitParam takes the prompt first.
        // Both are plain pointers to characters, so a swap would compile.
        GmItemSplitParam param = {item, m_ok.c_str(), m_prompt.c_str()};
        const HFrame dialog = FrameCreate(m_owner, 0x30, 1, GmItemSplitProc, &param, nullptr);
        FrameSetRect(dialog, {0, 0}, {300, 150});
        return dialog;
    }

    struct Note {
        uint32_t id, first, second;
        bool operator==(const Note&) const = default;
    };
    HFrame m_owner = 0;
    std::vector<Note> m_notes;
    std::u16string m_prompt, m_ok;
};

TEST_F(GmSplitTest, GoldOkFollowsTheAmountAndReportsOnce) {
    // Gives the inventory 90 gold, which becomes the edit's maximum and the amount reported at the
    // end.
    ASSERT_TRUE(m_items->Deliver({320, INV, 90}));
    GmGoldSplitParam param = {m_prompt.c_str(), m_ok.c_str()};
    const HFrame dialog = FrameCreate(m_owner, 0, 0, GmGoldSplitProc, &param, nullptr);
    FrameSetRect(dialog, {0, 0}, {300, 150});
    EXPECT_FALSE(OkEnabled(dialog, GM_GOLD_SPLIT_CHILD_OK));
    const HFrame edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
    uint32_t max = 0;
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, &max);
    EXPECT_EQ(90u, max);
    // What the player types arrives as the edit's amount notification.
    uint32_t amount = 5;
    FrameNotify(edit, GM_GOLD_EDIT_NOTIFY_VALUE, &amount, nullptr);
    EXPECT_TRUE(OkEnabled(dialog, GM_GOLD_SPLIT_CHILD_OK));
    amount = 0;
    FrameNotify(edit, GM_GOLD_EDIT_NOTIFY_VALUE, &amount, nullptr);
    EXPECT_FALSE(OkEnabled(dialog, GM_GOLD_SPLIT_CHILD_OK)) << "exactly while the amount is 0";
    // Pressed while the amount is 0 and OK is disabled, so that Max itself has to enable it again.
    Click(dialog, GM_GOLD_SPLIT_CHILD_MAX);
    EXPECT_TRUE(OkEnabled(dialog, GM_GOLD_SPLIT_CHILD_OK));
    m_notes.clear();
    Click(dialog, GM_GOLD_SPLIT_CHILD_OK);
    EXPECT_EQ(std::vector<Note>{(Note{GM_GOLD_SPLIT_NOTIFY_AMOUNT, 90, 0})}, m_notes);
    EXPECT_FALSE(FrameIsValid(dialog));

    // The edit's "maximum below the minimum" closes it; so does Cancel, without a word.
    for (const bool cancel : {true, false}) {
        // A new dialog for each way of closing, as the one before is already gone.
        const HFrame other = FrameCreate(m_owner, 0, 0, GmGoldSplitProc, &param, nullptr);
        m_notes.clear();
        if (cancel)
            Click(other, GM_GOLD_SPLIT_CHILD_CANCEL);
        else
            FrameNotify(FrameGetChild(other, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_NOTIFY_MAX_BELOW, &max,
                        nullptr);
        EXPECT_FALSE(FrameIsValid(other));
        EXPECT_TRUE(m_notes.empty());
    }
}

TEST_F(GmSplitTest, TheCountStaysWithinOneAndTheStack) {
    MakeItem(ITEM_A, 0, 20);
    const HFrame dialog = ItemSplit(ITEM_A);
    EXPECT_EQ(u"1", Field(dialog));
    EXPECT_TRUE(OkEnabled(dialog, GM_ITEM_SPLIT_CHILD_OK));
    struct Typed {
        const char16_t* text;
        uint32_t count;
        const char16_t* shown;
        bool ok;
    };
    // The order matters, as each case starts from the count the one before left: 25 falls back to
    // 20 only because 20 was typed first. 012 is read in base 8, 1 * 8 + 2 = 10. A count of 0 is
    // shown as an empty field and disables OK.
    const Typed typed[] = {
        {u"20", 20, u"20", true},   // max
        {u"25", 20, u"20", true},   // above max: the previous count comes back
        {u"012", 10, u"10", true},  // a leading 0 reads octal
        {u"0", 0, u"", false},     {u"", 0, u"", false}, {u"1", 1, u"1", true},
    };
    for (const Typed& t : typed) {
        Type(dialog, t.text);
        EXPECT_EQ(t.count, GmItemSplitGetCount(dialog)) << std::string(t.text, t.text + 0);
        EXPECT_EQ(std::u16string(t.shown), Field(dialog));
        EXPECT_EQ(t.ok, OkEnabled(dialog, GM_ITEM_SPLIT_CHILD_OK));
    }
    // The spinner never leaves 1..20.
    const HFrame spinner = FrameGetChild(dialog, GM_ITEM_SPLIT_CHILD_SPINNER);
    // The last typed case left the count at 1, so this step down meets the lower bound.
    FrameNotify(spinner, UI_CTL_SPIN_NOTIFY_DOWN, nullptr, nullptr);
    EXPECT_EQ(1u, GmItemSplitGetCount(dialog));
    Click(dialog, GM_ITEM_SPLIT_CHILD_MAX);
    EXPECT_EQ(20u, GmItemSplitGetCount(dialog));
    FrameNotify(spinner, UI_CTL_SPIN_NOTIFY_UP, nullptr, nullptr);
    EXPECT_EQ(20u, GmItemSplitGetCount(dialog));
    FrameNotify(spinner, UI_CTL_SPIN_NOTIFY_DOWN, nullptr, nullptr);
    EXPECT_EQ(19u, GmItemSplitGetCount(dialog));

    // The server shrinks the stack below the count: the count follows.
    ASSERT_TRUE(m_items->Deliver({352, ITEM_A, 5, 12, uintptr_t(m_name.c_str()), 0}));
    const uint32_t changed = ITEM_A;
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    EXPECT_EQ(12u, GmItemSplitGetCount(dialog));
    EXPECT_EQ(u"12", Field(dialog));

    m_notes.clear();
    Click(dialog, GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(std::vector<Note>{(Note{GM_ITEM_SPLIT_NOTIFY_COUNT, ITEM_A, 12})}, m_notes);
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmSplitTest, AStackThatLeavesClosesTheDialogSilently) {
    MakeItem(ITEM_A, 0, 5);
    const HFrame dialog = ItemSplit(ITEM_A);
    const uint32_t slot[2] = {3, 7};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_SET_SLOT, const_cast<uint32_t*>(slot), nullptr);
    uint32_t stored[2] = {};
    FrameSendMsg(dialog, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, stored);
    EXPECT_EQ(7u, stored[1]);
    // The removal of another item must not close the dialog; the message's second word is what
    // tells the items apart.
    const uint32_t other[4] = {INV, ITEM_A + 1, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(dialog));
    m_notes.clear();
    const uint32_t removed[4] = {INV, ITEM_A, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, removed, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(m_notes.empty());
}

}  // namespace gmsplittest
