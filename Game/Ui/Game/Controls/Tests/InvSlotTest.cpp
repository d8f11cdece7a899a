// The inventory slot and the trash over the item client: the image flags a slot state gives, a
// click, drag answers per kind, drops into notifications and requests, and the trash's
// confirmation ending in the destroy request. Drags under real pointer input: InvSlotSdlTest.cpp.
#include "Engine/Frame/FrameTip.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace invslottest {

using GmItemTesting::ITEM_A;
using GmItemTesting::ITEM_B;

TEST(InvSlotRulesTest, ImageFlagsAndUpgradeSounds) {
    struct Row {
        uint32_t slot;
        bool highlight, marked;
        uint32_t kind;
        bool item;
        uint32_t image;
    };
    const Row rows[] = {
        {0, false, false, INV_SLOT_KIND_PLAIN, false, 0},  // a plain empty slot keeps the image's background
        {0, false, false, 10, false, 0x1},                 // a bag-bar slot shows its own picture instead
        {0, false, false, 10, true, 0},                    // ...until it holds an item
        {0, false, false, INV_SLOT_KIND_EQUIPPED, true, 0x3},  // an equipment slot draws its own backdrop
        {0x8, false, false, 10, false, 0x6},                   // inactive
        {0x1000 | 0x8, false, false, 10, false, 0x1000},       // dragging wins over the rest
        {0, false, true, 10, true, 0x1000},                    // offered in a trade
        {0x20 | 0x40 | 0x800 | 0x80, true, false, INV_SLOT_KIND_PLAIN, true,
         0x40 | 0x80 | 0x20 | 0x800 | 0x100},
        {0x400, false, false, INV_SLOT_KIND_PLAIN, true, 0x800},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.image, InvSlotImageFlags(r.slot, r.highlight, r.marked, r.kind, r.item))
            << std::hex << r.slot;

    struct Sound {
        uint32_t modifier, flags, sound, result;
    };
    const auto file = [](uint32_t word) { return GmArtFileId(word, 0x0102); };
    const Sound sounds[] = {
        {2, 0x10000, file(0x387A), 0},   {2, 0x100000, file(0x387B), 1},  {2, 0, file(0x3879), 3},
        {2, 0x4000000, file(0x3879), 2}, {26, 0x10000, file(0x3880), 0},  {26, 0x100000, file(0x3881), 1},
        {32, 0x10000, file(0x3882), 0},  {36, 0x100000, file(0x3881), 1}, {7, 0x10000, file(0x3879), 0},
    };
    for (const Sound& s : sounds) {
        uint32_t result = 99;
        EXPECT_EQ(s.sound, InvSlotUpgradeSound(s.modifier, s.flags, &result)) << s.modifier << " " << s.flags;
        EXPECT_EQ(s.result, result) << s.modifier << " " << s.flags;
    }
}

class InvSlotTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        m_owner = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_owner, {100, 100}, {400, 300});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return false;
            uint32_t word = uint32_t(uintptr_t(notify->data));
            if (notify->notifyId == INV_SLOT_NOTIFY_MOVE)
                word = static_cast<const InvSlotMove*>(notify->data)->itemId |
                       static_cast<const InvSlotMove*>(notify->data)->split << 16;
            m_notes.push_back({notify->childCode, notify->notifyId, word});
            return false;
        });
    }
    void TearDown() override {
        FrameDestroy(m_owner);
        ItemUiTest::TearDown();
    }
    HFrame Slot(uint32_t code, uint32_t item, uint32_t flags = 0) {
        const HFrame slot = FrameCreate(m_owner, 0, code, InvSlotProc, nullptr, nullptr);
        FrameSetRect(slot, {float(code) * 60, 0}, {52, 64});
        InvSlotSetItem(slot, item);
        InvSlotSetFlags(slot, flags);
        Tick();
        return slot;
    }
    void Mouse(HFrame slot, uint32_t msg, float x, float y, uint32_t flags = 0) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        mouse.flags = flags;
        mouse.x = x;
        mouse.y = y;
        mouse.primary = 1;
        Send(slot, msg, &mouse);
    }
    int32_t Over(HFrame target, uint32_t kind, uint32_t item) {
        int32_t accept = 0;
        FrameDragTargetMsg drag = {0, 0, kind, &item, &accept, 0, 0};
        Send(target, FRAME_MSG_DRAG_OVER, &drag);
        return accept;
    }
    void Drop(HFrame target, uint32_t kind, uint32_t item, uint32_t modifiers = 0) {
        int32_t accept = Over(target, kind, item);
        FrameDragTargetMsg drag = {0, 0, kind, &item, &accept, modifiers, 0};
        if (accept)
            Send(target, FRAME_MSG_DROP, &drag);
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : m_items->Sent())
            ids.push_back(m.id);
        return ids;
    }
    // A type that has an equipment slot, and one that has none.
    static uint32_t TypeWithSlot(bool slot) {
        for (uint32_t type = 1; type < 64; ++type)
            if ((ItemCliGetSlotForType(type) != 9) == slot)
                return type;
        return 0;
    }

    struct Note {
        uint32_t child, id, word;
        bool operator==(const Note&) const = default;
    };
    HFrame m_owner = 0;
    std::vector<Note> m_notes;
};

TEST_F(InvSlotTest, APressReleasedWithinThreeUnitsIsAClick) {
    MakeItem(ITEM_A, 0, 3);
    const HFrame slot = Slot(1, ITEM_A);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_INV_ITEM_FOCUS, 2);

    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10);
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 12.9f, 10);
    EXPECT_FALSE(FrameDragRunning());
    Mouse(slot, FRAME_MSG_MOUSE_UP, 12.9f, 10);
    ASSERT_EQ(1u, m_notes.size());
    EXPECT_EQ(INV_SLOT_NOTIFY_CLICKED, m_notes[0].id);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{slot, ITEM_A}), sink.Heard()[0].words);

    // A double press with an item tells the parent.
    m_notes.clear();
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10, FRAME_MOUSE_EVENT_DOUBLE);
    ASSERT_EQ(1u, m_notes.size());
    EXPECT_EQ(INV_SLOT_NOTIFY_DOUBLE_CLICKED, m_notes[0].id);
}

// The icon cache names a changed item by its id as the message's value: slots showing any item
// take it as such (reading it as a record pointer faulted on the first change in the game).
TEST_F(InvSlotTest, AnItemsChangedIconReachesSlotsAsItsId) {
    MakeItem(ITEM_A, 0, 3);
    MakeItem(ITEM_B, 0, 1);
    const HFrame a = Slot(1, ITEM_A);
    Slot(2, ITEM_B);
    Tick();
    UiIconInvalidateItem(ITEM_A);
    UiIconInvalidateItem(ITEM_B);
    Tick();
    EXPECT_EQ(ITEM_A, InvSlotGetState(a).itemId);
}

TEST_F(InvSlotTest, DragAnswersByKind) {
    MakeItem(ITEM_A, 0, 3);
    MakeItem(ITEM_B, 0, 1);
    const HFrame empty = Slot(1, 0, INV_SLOT_FLAG_ACCEPT_ITEMS);
    const HFrame full = Slot(2, ITEM_A, INV_SLOT_FLAG_ACCEPT_ITEMS);
    const HFrame closed = Slot(3, 0);
    struct Row {
        HFrame slot;
        uint32_t kind, item;
        int32_t effect;
    };
    const Row rows[] = {
        {empty, INV_DRAG_RECORD, 0, INV_EFFECT_MOVE},
        {full, INV_DRAG_RECORD, 0, 0},
        {empty, INV_DRAG_ITEM, ITEM_A, INV_EFFECT_MOVE},
        {full, INV_DRAG_ITEM, ITEM_A, 0},  // its own item
        {full, INV_DRAG_ITEM, ITEM_B, INV_EFFECT_MOVE},
        {closed, INV_DRAG_ITEM, ITEM_B, 0},
        {full, INV_DRAG_TOOL, ITEM_B, INV_EFFECT_TOOL},
        {full, INV_DRAG_TOOL, ITEM_A, 0},
        {empty, INV_DRAG_TOOL, ITEM_B, 0},
        {empty, INV_DRAG_UPGRADE, ITEM_B, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.effect, Over(r.slot, r.kind, r.item))
            << r.slot << " kind " << r.kind << " item " << r.item;
}

TEST_F(InvSlotTest, DropsBecomeNotificationsAndRequests) {
    const uint32_t plain = TypeWithSlot(false), armour = TypeWithSlot(true);
    ASSERT_TRUE(plain && armour);
    MakeItem(ITEM_A, 0, 3, GmItemTesting::ICON_FILE, armour);
    MakeItem(ITEM_B, 0, 1, GmItemTesting::ICON_FILE, plain);
    const HFrame target = Slot(1, 0, INV_SLOT_FLAG_ACCEPT_ITEMS);
    Drop(target, INV_DRAG_ITEM, ITEM_B, INV_DROP_SPLIT_MODIFIER);
    EXPECT_EQ(std::vector<Note>{(Note{1, INV_SLOT_NOTIFY_MOVE, ITEM_B | 1u << 16})}, m_notes);

    // A tool used on another item asks the server at once.
    const HFrame holder = Slot(2, ITEM_A);
    m_items->Sent();
    Drop(holder, INV_DRAG_TOOL, ITEM_B);
    EXPECT_EQ(std::vector<uint32_t>{108}, SentIds());
}

TEST_F(InvSlotTest, TheTrashAsksAndOnlyTheDestroyAnswerDestroys) {
    MakeItem(ITEM_A, 0, 3);
    const HFrame trash = FrameCreate(m_owner, 0, 9, InvTrashProc, nullptr, nullptr);
    FrameSetRect(trash, {0, 100}, {32, 32});
    EXPECT_EQ(INV_EFFECT_TRASH, Over(trash, INV_DRAG_ITEM, ITEM_A));
    EXPECT_EQ(0, Over(trash, INV_DRAG_RECORD, ITEM_A));
    for (const uint32_t answer : {INV_TRASH_ANSWER_KEEP, INV_TRASH_ANSWER_DESTROY}) {
        SCOPED_TRACE(answer);
        m_items->Sent();
        Drop(trash, INV_DRAG_ITEM, ITEM_A);
        const HFrame box = FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrameTestStyles(box, INV_TRASH_CONFIRM_STYLE));
        // The box's button answers as its notification to the trash.
        FrameNotify(FrameGetChild(box, answer == INV_TRASH_ANSWER_KEEP ? 2 : 5), 7, nullptr, nullptr);
        EXPECT_FALSE(FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM));
        const std::vector<Testing::MsgPeerMessage> sent = m_items->Sent();
        if (answer == INV_TRASH_ANSWER_KEEP) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(105u, sent[0].id);
            uint32_t item = 0;
            std::memcpy(&item, sent[0].record.data() + 4, 4);
            EXPECT_EQ(ITEM_A, item);
        }
    }
    // The mobile layout's destroy request opens the same question.
    const uint32_t request = ITEM_A;
    FrameBroadcastMsg(UI_MSG_INV_DESTROY_ITEM, &request, nullptr);
    EXPECT_TRUE(FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM));
}

// What a dye, a salvage kit or an upgrade does once the drag is accepted (the answers themselves:
// DragAnswersByKind and the item helpers' tests). A dye on an item without an equipment slot asks
// the server at once; on equipment it asks the dye window; salvage tells the windows before the
// request leaves; an upgrade tells the windows its target, component and result.
TEST_F(InvSlotTest, DyeSalvageAndUpgradeDropsActByKind) {
    const uint32_t plain = TypeWithSlot(false), armour = TypeWithSlot(true);
    ASSERT_TRUE(plain && armour);
    constexpr uint32_t ARMOUR = 42;
    MakeItem(ITEM_A, 0, 1, GmItemTesting::ICON_FILE, plain);
    MakeItem(ITEM_B, 0, 1, GmItemTesting::ICON_FILE, plain);
    MakeItem(ARMOUR, 0, 1, GmItemTesting::ICON_FILE, armour);
    // Salvage names the target's inventory: the target lies in a carried bag (id 50).
    ASSERT_TRUE(m_items->Deliver({319, GmItemTesting::INV, 1, 0, 50, 10, 0}));
    ASSERT_TRUE(m_items->Deliver({318, GmItemTesting::INV, ITEM_A, 50, 0}));
    const HFrame plainSlot = Slot(1, ITEM_A);
    const HFrame armourSlot = Slot(2, ARMOUR);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_INV_DYE_EQUIPMENT, 2);
    sink.Listen(UI_MSG_INV_APPLY_UPGRADE, 4);
    // What had left for the server when the salvage news went out.
    sink.Listen(UI_MSG_INV_SALVAGE_STARTED, [this](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* words = static_cast<const uint32_t*>(data);
        heard->words = {words[0], words[1], uint32_t(m_items->Sent().size())};
    });
    auto dropAccepted = [this](HFrame target, uint32_t kind, uint32_t item, int32_t accept) {
        FrameDragTargetMsg drag = {0, 0, kind, &item, &accept, 0, 0};
        Send(target, FRAME_MSG_DROP, &drag);
    };
    m_items->Sent();

    dropAccepted(plainSlot, INV_DRAG_DYE, ITEM_B, INV_EFFECT_DYE);
    std::vector<Testing::MsgPeerMessage> sent = m_items->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(106u, sent[0].id);
    uint32_t words[2] = {};
    std::memcpy(words, sent[0].record.data() + 4, 8);
    EXPECT_EQ(ITEM_A, words[0]) << "the dyed item";
    EXPECT_EQ(1u, words[1]) << "one dye";
    EXPECT_TRUE(sink.Heard().empty());

    dropAccepted(armourSlot, INV_DRAG_DYE, ITEM_B, INV_EFFECT_DYE);
    EXPECT_TRUE(m_items->Sent().empty());
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_INV_DYE_EQUIPMENT, sink.Heard()[0].id);
    EXPECT_EQ((std::vector<uint32_t>{ITEM_B, ARMOUR}), sink.Heard()[0].words);

    sink.Clear();
    dropAccepted(plainSlot, INV_DRAG_SALVAGE, ITEM_B, int32_t(GM_ITEM_USE_APPLIES_KIT));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_INV_SALVAGE_STARTED, sink.Heard()[0].id);
    EXPECT_EQ((std::vector<uint32_t>{ITEM_A, ITEM_B, 0}), sink.Heard()[0].words)
        << "target, kit, nothing sent yet";
    sent = m_items->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(119u, sent[0].id);

    sink.Clear();
    dropAccepted(armourSlot, INV_DRAG_UPGRADE, ITEM_B, INV_EFFECT_UPGRADE);
    uint32_t result = 9;
    InvSlotUpgradeSound(ItemCliGetTypeModifier(ITEM_B), ItemCliGetData(ITEM_B)->flags, &result);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_INV_APPLY_UPGRADE, sink.Heard()[0].id);
    EXPECT_EQ((std::vector<uint32_t>{0, result, ARMOUR, ITEM_B}), sink.Heard()[0].words);
    EXPECT_LE(result, 3u);
    EXPECT_TRUE(m_items->Sent().empty()) << "the upgrade window asks the server";

    // A drop of an item onto its own slot does nothing.
    sink.Clear();
    for (uint32_t kind : {INV_DRAG_DYE, INV_DRAG_SALVAGE, INV_DRAG_UPGRADE})
        dropAccepted(plainSlot, kind, ITEM_A, 1);
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_TRUE(m_items->Sent().empty());
}

}  // namespace invslottest
