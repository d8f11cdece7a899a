// The play-style page: the roleplaying card chosen on open, a double click confirming like "Next",
// "Back" and a new deal each time the page is shown.
#include "Game/Ui/Pregame/UiPlayStyle.h"

#include "Game/Ui/Controls/UiCardSelect.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

class UiPlayStyleTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        spy.On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId >= FRAME_NOTIFY_EX)
                m_told.push_back({notify->notifyId, uint32_t(reinterpret_cast<uintptr_t>(notify->data))});
            return true;
        });
        m_page = Control(UiPlayStyleProc, 0, {0, 0, 800, 600});
        m_cards = FrameGetChild(m_page, UI_PLAY_STYLE_CHILD_CARDS);
    }
    uint32_t Selected() {
        uint32_t index = 99;
        FrameSendMsg(m_cards, UI_CARD_SELECT_MSG_GET_SELECTED, nullptr, &index);
        return index;
    }
    void Frames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            float dt = 0.1f;
            Send(m_cards, FRAME_MSG_PREPARE, &dt);
        }
    }
    // Double clicks along the row's line: how many confirmed a card.
    size_t Confirmations() {
        m_told.clear();
        FrameMouseMsg mouse = {};
        mouse.flags = FRAME_MOUSE_EVENT_DOUBLE;
        for (float x = -0.98f; x < 1.0f; x += 0.04f) {
            mouse.x = x;
            Send(m_cards, FRAME_MSG_MOUSE_MOVE, &mouse);
            Send(m_cards, FRAME_MSG_MOUSE_DOWN, &mouse);
        }
        return m_told.size();
    }
    HFrame m_page = 0;
    HFrame m_cards = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_told;
};

TEST_F(UiPlayStyleTest, OpensOnTheRoleplayingCardAndConfirmsByNextOrDoubleClick) {
    ASSERT_TRUE(FrameHasClass(m_cards, UiCardSelectProc));
    EXPECT_EQ(0u, Selected());
    FrameNotify(FrameGetChild(m_page, UI_PLAY_STYLE_CHILD_NEXT), 7, nullptr, nullptr);
    uint32_t key = 30;
    Send(m_cards, FRAME_MSG_KEY_DOWN, &key);
    // A single click picks; a double click confirms what it picked.
    UiCardSelectPick pick = {0, 1};
    FrameNotify(m_cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    pick.activate = 1;
    FrameNotify(m_cards, UI_CARD_SELECT_NOTIFY_PICK, &pick, nullptr);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{UI_PLAY_STYLE_NOTIFY_CHOICE, 0},
                                                          {UI_PLAY_STYLE_NOTIFY_CHOICE, 1}}),
              m_told);
}

TEST_F(UiPlayStyleTest, BackDisablesThePageAndShowingItDealsAgain) {
    FrameNotify(FrameGetChild(m_page, UI_PLAY_STYLE_CHILD_BACK), 7, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(m_page));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{UI_PLAY_STYLE_NOTIFY_BACK, 0}}), m_told);
    FrameEnable(m_page, true);
    // The cards fade in over the first frames; a new deal turns them edge-on again, so a double click
    // right after showing the page finds none.
    Frames(30);
    EXPECT_LT(0u, Confirmations());
    FrameShow(m_page, false);
    FrameShow(m_page, true);
    Frames(1);
    EXPECT_EQ(0u, Confirmations());
    Frames(30);
    EXPECT_LT(0u, Confirmations());
}

}  // namespace
