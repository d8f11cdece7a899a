// The gold edit under real typing: keys and text pushed through SDL2 reach the platinum field
// through the window-message adapter and the event loop, and the edit's value follows them.
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Controls/Tests/InvSdlFixture.h"
#include "Game/Ui/Tests/UiArtFiles.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GmGoldSdlTest : public UiTesting::UiSdlTest {
protected:
    GmGoldSdlTest() : UiSdlTest("gold") {}
    void Type(const char* digit, SDL_Scancode scancode, SDL_Keycode sym) {
        ASSERT_TRUE(Testing::PushSdlKey(m_id, true, scancode, sym));
        ASSERT_TRUE(Testing::PushSdlText(m_id, digit));
        ASSERT_TRUE(Testing::PushSdlKey(m_id, false, scancode, sym));
        Pump();
    }
    static uint32_t Value(HFrame edit) {
        uint32_t value = 0;
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    static std::u16string Text(HFrame field) {
        char16_t text[16] = {};
        CtlEditGetText(field, text, 16);
        return text;
    }
};

TEST_F(GmGoldSdlTest, PlatinumTypedThroughSdlKeepsTheGoldPart) {
    const HFrame edit = FrameCreate(m_root, 0, 1, GmGoldEditProc, nullptr, nullptr);
    FrameSetRect(edit, {0, 0}, {300, 30});
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MAX, reinterpret_cast<void*>(uintptr_t(100000)), nullptr);
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t(345)), nullptr);
    const HFrame plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLAT);
    FrameSetFocus(plat);
    CtlEditSetSelection(plat, 0, 1);  // the shown 0 is replaced
    Type("1", SDL_SCANCODE_1, SDLK_1);
    Type("2", SDL_SCANCODE_2, SDLK_2);
    EXPECT_EQ(12345u, Value(edit));
    EXPECT_EQ(u"12", Text(plat));
    // A third digit would pass the max: the field shows the platinum that stays.
    Type("9", SDL_SCANCODE_9, SDLK_9);
    EXPECT_EQ(12345u, Value(edit));
    EXPECT_EQ(u"12", Text(plat));
    FrameDestroy(edit);
}

// The carried-gold coin under real pointer input: a press moved past the drag distance carries
// the coin, a second press reported while it is carried starts nothing, and the release over
// nothing ends the drag with one notification. A drag leaves nothing of itself behind: a coin art
// still referenced after it would stay in the file texture cache for the process's life.
class GmGoldSdlDragTest : public InvSdlTesting::InvSdlTest {
protected:
    GmGoldSdlDragTest() : InvSdlTest("gold drag") {}
    void SetUp() override {
        for (const auto& [fileId, bytes] : UiTesting::ArtFiles())
            m_archive.Put(fileId, bytes);
        InvSdlTest::SetUp();
        InEvents([&] { ASSERT_TRUE(m_items->Deliver({320, InvSdlTesting::INV, 1500})); });
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back({notify->childCode, notify->notifyId});
            return false;
        });
    }
    // Press on the coin, move past the drag distance, press again while carrying, release over
    // nothing.
    void DragOnce() {
        Motion(35, 185);
        Button(true, 35, 185);
        Motion(37, 185);  // 6.25 units: a drag
        ASSERT_TRUE(FrameDragRunning());
        Button(true, 37, 185);  // the held button reported again
        EXPECT_TRUE(FrameDragRunning());
        Motion(200, 60);
        Button(false, 200, 60);
        EXPECT_FALSE(FrameDragRunning());
        EXPECT_EQ(0u, FrameGetDragFrame());
    }

    Testing::TempArchive m_archive;
    std::vector<std::pair<uint32_t, uint32_t>> m_notes;
};

// 320 x 240 pixels over 1000 x 500 units: a pixel across is 3.125 units, one down 2.08.
TEST_F(GmGoldSdlDragTest, ACarriedCoinDragsOnceEndsOnReleaseAndLeavesNoReference) {
    const HFrameImageList coins =
        FrameImageListCreateFromArt(17, 7, 0, {32, 32}, {64, 32}, UiCtlArt::CPath(GM_GOLD_ART), 2);
    ASSERT_TRUE(coins);
    GmGoldIconCreate create{1, coins};  // the coin keeps its own duplicate of the list
    HFrame coin = 0;                    // the coin reads the gold of the client that input reaches
    InEvents([&] { coin = FrameCreate(m_owner, 0x1000, 5, GmGoldIconProc, &create, nullptr); });
    FrameImageListClose(coins);
    FrameSetRect(coin, {100, 100}, {32, 32});  // pixels 32-42 across, 177-192 down
    FrameInputTesting::s_rects[Frame::FromId(coin)] = {100, 100, 132, 132};
    FrameInputTesting::s_order.push_back(coin);

    DragOnce();
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{5, GM_GOLD_NOTIFY_DRAG_ENDED}}), m_notes);
    // The first drag loaded the cursors it shows; the second holds every handle it makes only
    // while it runs.
    const uint32_t handles = HandleGetAllocCount();
    DragOnce();
    EXPECT_EQ(handles, HandleGetAllocCount());
    EXPECT_EQ(2u, m_notes.size());
    InEvents([&] { FrameDestroy(coin); });
}

}  // namespace
