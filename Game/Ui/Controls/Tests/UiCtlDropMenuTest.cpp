// The drop menu: opening and choosing, the press that closed the list not reopening it in the same
// frame, disabled entries and a disabled menu, the armed press; the group header without arrow.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/Testing.h"

namespace {

// Drives the menu with messages sent straight to its frames, then checks which list frame exists
// and what the parent hears. SetUp places a spy on the parent that collects notifications in
// heard; the choosing test compares that record whole, so an unexpected extra one fails it too.
// That test opens, fills and chooses in this order, since entries are added to and looked up in an
// open list. Render marks the boundary between frames that the reopening rule depends on. The
// group header test shares only the fixture's parent and makes its own frames.
class UiCtlDropMenuTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // Only child 4, the code Menu() creates under, is recorded, so the group headers made
            // as children 5 and 6 stay out. The data pointer carries a plain number: choosing the
            // entry built with 11 is heard as 11.
            if (n->childCode == 4 && n->notifyId >= FRAME_NOTIFY_EX)
                heard.push_back({n->notifyId, uint32_t(reinterpret_cast<uintptr_t>(n->data))});
            return false;
        });
    }
    HFrame Menu() {
        UiCtlDropMenuCreateParam param = {UiCtlDropMenuBtnProc, nullptr};
        const HFrame menu = FrameCreate(m_parent, 0, 4, UiCtlDropMenuProc, &param, nullptr);
        FrameSetRect(menu, {10, 10}, {24, 24});
        Tick();
        return menu;
    }
    HFrame ButtonOf(HFrame menu) {
        HFrame button = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        return button;
    }
    void Press(HFrame frame, uint32_t flags = 0) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;  // left
        mouse.flags = flags;
        mouse.primary = 1;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    void Release(HFrame frame) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;  // left
        mouse.primary = 1;
        Send(frame, FRAME_MSG_MOUSE_UP, &mouse);
    }
    void Render() {
        FrameRenderMsg msg = {0.016f, 0.016f, 0};
        FrameBroadcastInternal(FRAME_MSG_RENDER, &msg, nullptr);
    }
    HFrame List(HFrame menu) { return FrameGetChild(menu, UI_CTL_DROP_MENU_LIST); }
    // Fills the open list as an owner does when it hears that the list opened.
    void Fill(HFrame menu) {
        UiCtlDropMenuEntry a = {nullptr, 11, nullptr, nullptr, TextEncodeId(100)};
        UiCtlDropMenuEntry b = {nullptr, 22, nullptr, nullptr, TextEncodeId(101)};
        // Order matters: the choosing test finds the first entry added as item 2 and the second as
        // item 3.
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &a, nullptr);
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &b, nullptr);
    }

    struct Heard {
        uint32_t code, data;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

TEST_F(UiCtlDropMenuTest, AnEnabledEntryIsChosenAndADisabledOneCannotBe) {
    const HFrame menu = Menu();
    Press(ButtonOf(menu));
    ASSERT_TRUE(List(menu));
    // The list opens empty and is reported with data 0; entries are added only after that.
    EXPECT_EQ((std::vector<Heard>{{UI_CTL_DROP_MENU_NOTIFY_OPENED, 0}}), heard);
    Fill(menu);
    const HFrame enabled = CtlFrameListGetItemFrameId(List(menu), 2);
    const HFrame disabled = CtlFrameListGetItemFrameId(List(menu), 3);
    ASSERT_TRUE(enabled && disabled);
    EXPECT_FALSE(FrameIsEnabled(disabled));
    // A release alone is enough to choose, without a press on the entry. The disabled entry goes
    // first because the list must survive it for the enabled one to be tried.
    Release(disabled);
    EXPECT_TRUE(List(menu));
    Release(enabled);
    EXPECT_FALSE(List(menu));
    // 7 is the value of UI_CTL_DROP_MENU_NOTIFY_OPENED, heard at the opening. The disabled entry's
    // 22 must not appear, and closing after a choice adds no notification of its own.
    EXPECT_EQ((std::vector<Heard>{{7, 0}, {UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 11}}), heard);
    FrameDestroy(menu);
}

// A press outside the list ends the list first; when that press lands on the button, it does not
// open the list again in the same frame. The next frame it does.
TEST_F(UiCtlDropMenuTest, ThePressThatClosedTheListDoesNotReopenItThatFrame) {
    const HFrame menu = Menu();
    const HFrame button = ButtonOf(menu);
    Press(button);
    Release(button);
    ASSERT_TRUE(List(menu));
    // Destroying the list stands in for the outside press that ends it. No Render runs before the
    // next press, so both fall in the same frame.
    FrameDestroy(List(menu));
    Press(button);
    Release(button);
    EXPECT_FALSE(List(menu));
    // Starts a new frame; without it the next press would still not open the list.
    Render();
    Press(button);
    EXPECT_TRUE(List(menu));
    // Clicking the button while open closes it.
    Release(button);
    Press(button);
    EXPECT_FALSE(List(menu));
    FrameDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, DisablingTheMenuClosesTheListAndARepeatPressArms) {
    const HFrame menu = Menu();
    const HFrame button = ButtonOf(menu);
    Press(button);
    ASSERT_TRUE(List(menu));
    FrameEnable(menu, false);
    EXPECT_FALSE(List(menu));
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameEnable(menu, true);
    // The list was closed by the disabling, so a frame passes before the button is tried again.
    // The release that follows ends the press from the start of the test.
    Render();
    Release(button);
    // Flag 0x4 separates this press from the plain one above, which opened the list at once.
    Press(button, 0x4);  // armed: opens on the release inside
    EXPECT_FALSE(List(menu));
    Release(button);
    EXPECT_TRUE(List(menu));
    FrameDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, AGroupHeaderWithoutArrowHidesItAndDisablesTheName) {
    const HFrame plain =
        FrameCreate(m_parent, 0, 5, UiCtlGroupHeaderProc, const_cast<char16_t*>(TextEncodeId(100)), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(plain, UI_CTL_GROUP_HEADER_CHECK_OPEN)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, UI_CTL_GROUP_HEADER_NAME)));
    // The new state travels in the pointer value itself, 1 for open, while the query below writes
    // its answer through the out pointer.
    FrameSendMsg(plain, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    uint32_t open = 0;
    FrameSendMsg(plain, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(1u, open);
    const HFrame bare = FrameCreate(m_parent, 0x1000, 6, UiCtlGroupHeaderProc,
                                    const_cast<char16_t*>(TextEncodeId(100)), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(bare, UI_CTL_GROUP_HEADER_CHECK_OPEN)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(bare, UI_CTL_GROUP_HEADER_NAME)));
    // The query needs somewhere to write its answer: a null out pointer trips the assertion.
    EXPECT_ASSERT(FrameSendMsg(bare, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, nullptr), "isOpen");
    FrameDestroy(plain);
    FrameDestroy(bare);
}

}  // namespace
