// A window over the pre-game screen it was opened from: the screen's windows step aside while it
// stands, and exactly those come back when it closes.
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiScreenCover.h"

#include <gtest/gtest.h>

namespace {

class UiScreenCoverTest : public UiTesting::UiTest {
protected:
    HFrame Window(HFrame parent, uint32_t code) {
        const HFrame frame = Make(parent, 0, 0, code);
        FrameSubclass(frame, UiCtlDlgProc, 0);
        return frame;
    }
};

TEST_F(UiScreenCoverTest, TheScreensWindowsStepAsideWhileTheCoverStandsAndComeBackAfter) {
    const HFrame screen = Make(m_parent, 0, 0, 2);
    const HFrame login = Window(screen, 11);
    const HFrame panel = Make(screen, 0, 0, 4);
    const HFrame inner = Window(panel, 1);
    const HFrame closed = Window(screen, 13);
    FrameShow(closed, false);
    const HFrame cover = Window(m_parent, 0);

    UiScreenCoverBegin(cover, screen);
    EXPECT_FALSE(FrameIsShown(login));
    EXPECT_FALSE(FrameIsShown(inner)) << "a window inside a panel of the screen steps aside too";
    EXPECT_TRUE(FrameIsShown(panel)) << "what is no window stays";
    EXPECT_TRUE(FrameIsShown(cover));
    EXPECT_EQ(2u, UiScreenCoverHiddenCount());

    FrameDestroy(cover);
    EXPECT_TRUE(FrameIsShown(login));
    EXPECT_TRUE(FrameIsShown(inner));
    EXPECT_FALSE(FrameIsShown(closed)) << "a window that was not shown is not opened by the cover";
    EXPECT_EQ(0u, UiScreenCoverHiddenCount());
}

// The next screen replaces the one covered before the cover closes: nothing of the screen gone is
// shown again, and the new screen's windows are left as they are.
TEST_F(UiScreenCoverTest, AScreenGoneUnderTheCoverIsNotBroughtBack) {
    const HFrame screen = Make(m_parent, 0, 0, 2);
    Window(screen, 11);
    const HFrame cover = Window(m_parent, 0);
    UiScreenCoverBegin(cover, screen);
    FrameDestroy(screen);
    UiScreenCoverForget();
    const HFrame next = Make(m_parent, 0, 0, 2);
    const HFrame list = Window(next, 11);
    FrameShow(list, false);
    FrameDestroy(cover);
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_EQ(0u, UiScreenCoverHiddenCount());
}

}  // namespace
