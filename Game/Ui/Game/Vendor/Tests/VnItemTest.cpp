// The quantity control's clamp, arrows and typed numbers as a table, the control's notifications
// (none at the limits, none for the page's own settings), and the item entry's icon and name flags.
#include "Engine/Controls/Ctl.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtlSpin.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Vendor/Vendor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vnitemtest {

TEST(VnQuantityRulesTest, ClampArrowsAndTypedNumbers) {
    struct Row {
        uint32_t value, step, maximum, clamp, up, down;
    };
    const Row rows[] = {
        {1, 1, 1, 1, 1, 1},       // the vendor pages' start: nothing to change
        {0, 1, 10, 1, 1, 1},      // "0" becomes the step
        {7, 5, 20, 5, 10, 5},     // 7 + 5 = 12 -> 10; 7 - 5 = 2 -> 5
        {25, 5, 20, 20, 20, 20},  // above the maximum: the maximum, unrounded
        {9, 1, 10, 9, 10, 8},     // ordinary steps
        {10, 1, 10, 10, 10, 9},   // up at the maximum stays
        {1, 1, 10, 1, 2, 1},      // down at the step stays
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu},  // up overflows to the maximum
        {3, 0, 10, 3, 4, 2},                                                   // a step of 0 counts as 1
        {0, 0, 10, 1, 1, 1},
        {5, 5, 3, 3, 3, 3},  // a maximum below the step keeps the value at the maximum
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.clamp, VnQuantityClamp(r.value, r.step, r.maximum))
            << r.value << " " << r.step << " " << r.maximum;
        EXPECT_EQ(r.up, VnQuantityUp(r.value, r.step, r.maximum))
            << r.value << " " << r.step << " " << r.maximum;
        EXPECT_EQ(r.down, VnQuantityDown(r.value, r.step, r.maximum))
            << r.value << " " << r.step << " " << r.maximum;
    }
    struct Typed {
        const char16_t* text;
        uint32_t value;
    };
    const Typed typed[] = {{u"", 0},
                           {u"0", 0},
                           {u"7", 7},
                           {u"012", 12},
                           {u"12x4", 12},
                           {u"4294967295", 0xFFFFFFFFu},
                           {u"4294967296", 0xFFFFFFFFu},
                           {u"99999999999999999999999", 0xFFFFFFFFu},
                           {u"-3", 0}};
    for (const Typed& t : typed)
        EXPECT_EQ(t.value, VnQuantityParse(t.text)) << std::u16string(t.text).size();
}

TEST(VnItemRulesTest, CornerMarkerOnlyForPlacedEquippedOrSetItems) {
    EXPECT_EQ(0x42u, VnItemImageFlags(true, true));
    EXPECT_EQ(2u, VnItemImageFlags(true, false));
    EXPECT_EQ(2u, VnItemImageFlags(false, true));
    EXPECT_EQ(2u, VnItemImageFlags(false, false));
}

std::vector<uint32_t> s_vnItemNotified;
uint32_t VnItemTestOwnerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->childId != hdr.frameId && notify->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            s_vnItemNotified.push_back(uint32_t(uintptr_t(notify->data)));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// An entry that records the name flags it is asked to adjust.
std::vector<uint32_t> s_vnItemNameFlags;
class CVnItemTestEntry : public CVnItem {
public:
    void AdjustNameFlags(uint32_t* flags) override { s_vnItemNameFlags.push_back(*flags); }
};
uint32_t VnItemTestEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        VnItemCreate(hdr, data,
                     new (MemAlloc(sizeof(CVnItemTestEntry), 0, __FILE__, __LINE__)) CVnItemTestEntry);
        return FrameDefProc(hdr, data, out);
    }
    return VnItemProc(hdr, data, out);
}

class VnItemTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        s_vnItemNotified.clear();
        s_vnItemNameFlags.clear();
    }
    std::u16string EditText(HFrame control) {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(control, VN_QUANTITY_CHILD_EDIT), text, 16);
        return text;
    }
    void Type(HFrame control, const char16_t* text) {
        const HFrame edit = FrameGetChild(control, VN_QUANTITY_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    void Arrow(HFrame control, uint32_t code) {
        FrameNotify(FrameGetChild(control, VN_QUANTITY_CHILD_SPINNER), code, nullptr, nullptr);
    }
};

TEST_F(VnItemTest, QuantityTellsTheOwnerOnlyOfThePlayersChanges) {
    const HFrame owner = Control(VnItemTestOwnerProc, 0, {0, 0, 200, 100});
    const HFrame q = Control(VnQuantityProc, 0, {0, 0, 80, 20}, nullptr, owner, 5);
    EXPECT_EQ(1u, VnQuantityGet(q));
    EXPECT_EQ(u"1", EditText(q));
    // The page's settings: no notification; a smaller maximum pulls the value down.
    SendValue(q, VN_QUANTITY_MSG_SET_MAX, 10);
    SendValue(q, VN_QUANTITY_MSG_SET, 8);
    EXPECT_EQ(u"8", EditText(q));
    SendValue(q, VN_QUANTITY_MSG_SET_MAX, 6);
    EXPECT_EQ(6u, VnQuantityGet(q));
    EXPECT_TRUE(s_vnItemNotified.empty());

    SendValue(q, VN_QUANTITY_MSG_SET_MAX, 10);
    Arrow(q, UI_CTL_SPIN_NOTIFY_UP);
    Arrow(q, UI_CTL_SPIN_NOTIFY_UP);
    Arrow(q, UI_CTL_SPIN_NOTIFY_UP);
    Arrow(q, UI_CTL_SPIN_NOTIFY_UP);  // at the maximum: nothing
    Arrow(q, UI_CTL_SPIN_NOTIFY_UP);
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9, 10}), s_vnItemNotified);
    EXPECT_EQ(u"10", EditText(q));

    // Typing clamps without rewriting the text while the player types; leaving the edit does.
    s_vnItemNotified.clear();
    Type(q, u"0");
    Type(q, u"25");
    EXPECT_EQ((std::vector<uint32_t>{1, 10}), s_vnItemNotified);
    EXPECT_EQ(u"25", EditText(q));
    FrameNotify(FrameGetChild(q, VN_QUANTITY_CHILD_EDIT), CTL_EDIT_NOTIFY_BLUR, nullptr, nullptr);
    EXPECT_EQ(u"10", EditText(q));
    SendValue(q, VN_QUANTITY_MSG_SET_STEP, 5);
    Type(q, u"7");
    EXPECT_EQ(5u, VnQuantityGet(q));
    s_vnItemNotified.clear();
    Arrow(q, UI_CTL_SPIN_NOTIFY_DOWN);  // at the step: nothing
    EXPECT_TRUE(s_vnItemNotified.empty());
}

TEST_F(VnItemTest, EntryNameFlagsFollowTheNameValue) {
    MakeItem(60, 0, 3);
    uint32_t item = 60;
    const HFrame entry = Control(VnItemTestEntryProc, 0, {0, 0, 300, 60}, &item);
    EXPECT_EQ(60u, VnItemGetItemId(entry));
    SendValue(entry, VN_ITEM_MSG_SET_NAME_VALUE, 5);
    SendValue(entry, VN_ITEM_MSG_SET_NAME_VALUE, 5);  // unchanged: no refresh
    SendValue(entry, VN_ITEM_MSG_SET_NAME_VALUE, 0);
    EXPECT_EQ((std::vector<uint32_t>{VN_ITEM_NAME_FLAGS, VN_ITEM_NAME_FLAGS_VALUE, VN_ITEM_NAME_FLAGS}),
              s_vnItemNameFlags);
    VnItemClear(entry);
    EXPECT_EQ(0u, VnItemGetItemId(entry));
}

// The detail form's description is a view with a multi-line text page, so a long description
// scrolls; an item without a description shows text 1 there.
TEST_F(VnItemTest, DetailDescriptionIsAScrollingViewWithText1WhenEmpty) {
    MakeItem(61, 0, 1);
    uint32_t item = 61;
    const HFrame detail = Control(VnItemProc, VN_ITEM_STYLE_DETAIL, {0, 0, 300, 200}, &item);
    const HFrame view = FrameGetChild(detail, VN_ITEM_CHILD_DESC);
    ASSERT_TRUE(view);
    EXPECT_TRUE(FrameHasClass(view, UiCtlViewProc));
    const HFrame page = VnItemDescText(detail);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, CtlTextMlProc));
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(page, &coded);
    EXPECT_EQ(std::u16string(TextEncodeId(1)), std::u16string(coded.Ptr()));
    const HFrame entry = Control(VnItemProc, 0, {0, 0, 300, 60}, &item);
    EXPECT_FALSE(FrameGetChild(entry, VN_ITEM_CHILD_DESC));
}

}  // namespace vnitemtest
