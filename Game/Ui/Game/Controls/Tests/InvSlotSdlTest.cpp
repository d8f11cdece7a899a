// Item slots under real pointer input: mouse events pushed through SDL2 (dummy video driver) pass
// the window-message adapter and the event loop; a press moved less than three units is a click,
// more is a drag of the frame system that drops on another slot or on the trash.
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/InvSlot.h"
#include "Game/Ui/Game/Controls/Tests/InvSdlFixture.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace InvSlotSdlTestLocal {

namespace invslotsdltest {

using InvSdlTesting::INV;
constexpr uint32_t ITEM = 40;

class InvSlotSdlTest : public InvSdlTesting::InvSdlTest {
protected:
    InvSlotSdlTest() : InvSdlTest("slots") {}
    void SetUp() override {
        InvSdlTest::SetUp();
        InEvents([&] {
            ASSERT_TRUE(m_items->Deliver({350, ITEM, 0x2F0001, 2, 0, 0, 0, 0, 0, 10}));
            ASSERT_TRUE(m_items->Deliver({352, ITEM, 5, 3, uintptr_t(m_name.c_str()), 0}));
            ASSERT_TRUE(ItemCliValidate(ITEM));
        });
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back({notify->childCode, notify->notifyId});
            return false;
        });
    }
    // A frame of the procedure at a rectangle in UI units, hit by its rectangle.
    HFrame Put(FrameProc proc, uint32_t code, Rect rect) {
        const HFrame id = FrameCreate(m_owner, 0, code, proc, nullptr, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameInputTesting::s_rects[Frame::FromId(id)] = rect;
        FrameInputTesting::s_order.push_back(id);
        return id;
    }

    struct Note {
        uint32_t child, id;
        bool operator==(const Note&) const = default;
    };
    std::vector<Note> m_notes;
};

// 320 x 240 pixels over 1000 x 500 units: a pixel across is 3.125 units, one down 2.08.
TEST_F(InvSlotSdlTest, AClickBelowThreeUnitsADragAboveThatDropsOnASlotOrTheTrash) {
    const HFrame source = Put(InvSlotProc, 1, {100, 100, 152, 164});  // pixels 32-48 across, 161-192 down
    const HFrame target = Put(InvSlotProc, 2, {300, 100, 352, 164});  // pixels 96-112 across
    const HFrame trash = Put(InvTrashProc, 3, {500, 100, 532, 132});  // pixels 160-170 across, 177-192 down
    InvSlotSetItem(source, ITEM);
    InvSlotSetFlags(target, INV_SLOT_FLAG_ACCEPT_ITEMS);

    Motion(40, 176);
    Button(true, 40, 176);
    Motion(40, 177);  // 2.08 units: still a press
    Button(false, 40, 177);
    EXPECT_FALSE(FrameDragRunning());
    EXPECT_EQ(std::vector<Note>{(Note{1, INV_SLOT_NOTIFY_CLICKED})}, m_notes);

    m_notes.clear();
    Button(true, 40, 176);
    Motion(41, 176);  // 3.125 units: a drag
    ASSERT_TRUE(FrameDragRunning());
    Motion(104, 176);
    Button(false, 104, 176);
    EXPECT_FALSE(FrameDragRunning());
    EXPECT_EQ((std::vector<Note>{{2, INV_SLOT_NOTIFY_MOVE}, {1, INV_SLOT_NOTIFY_DRAG_ENDED}}), m_notes);

    // Onto the trash: the confirmation, then the destroy request.
    Button(true, 40, 176);
    Motion(42, 176);
    ASSERT_TRUE(FrameDragRunning());
    Motion(165, 184);
    EXPECT_EQ(trash, FrameGetDragTarget());
    Button(false, 165, 184);
    const HFrame box = FrameGetChild(trash, INV_TRASH_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    std::vector<Testing::MsgPeerMessage> sent;
    InEvents([&] {
        m_items->Sent();
        FrameNotify(FrameGetChild(box, 5), 7, nullptr, nullptr);
        sent = m_items->Sent();
    });
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(105u, sent[0].id);
}

}  // namespace invslotsdltest

}  // namespace InvSlotSdlTestLocal
