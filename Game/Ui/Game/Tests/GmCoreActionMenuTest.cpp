// The core-action menu's button headless: one flat quad of its state's colour at rest, under the
// mouse and open.
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Tests/UiFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CoreActionMenuLooks : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_menu = Control(CoreActionMenuProc, 0, {10, 10, 34, 34});
        Tick();
        SendValue(FrameGetChild(m_menu, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, 0, &m_button);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        UiTest::TearDown();
    }
    // The colours of the button's layers 0, 1 and 2, one per model.
    std::vector<std::vector<GrColor>> Looks() {
        Tick();
        std::vector<std::vector<GrColor>> looks;
        for (uint32_t layer = 0; layer < 3; ++layer) {
            looks.emplace_back();
            for (const UiTesting::Drawn& d : Layer(m_button, layer))
                looks.back().push_back(d.texel);
        }
        return looks;
    }

    // The looks match within the steps of the colour's texture.
    static bool Same(const std::vector<std::vector<GrColor>>& want,
                     const std::vector<std::vector<GrColor>>& got) {
        if (want.size() != got.size())
            return false;
        for (size_t layer = 0; layer < want.size(); ++layer) {
            if (want[layer].size() != got[layer].size())
                return false;
            for (size_t i = 0; i < want[layer].size(); ++i)
                if (!UiTesting::Near(want[layer][i], got[layer][i]))
                    return false;
        }
        return true;
    }

    HFrame m_menu = 0;
    HFrame m_button = 0;
};

TEST_F(CoreActionMenuLooks, ColoursByState) {
    ASSERT_TRUE(m_button);
    using Colours = std::vector<std::vector<GrColor>>;
    EXPECT_TRUE(Same(Colours{{0xFF808080}, {0x8080FF80}, {}}, Looks()));
    SendValue(m_button, UI_CTL_DROP_MENU_BTN_MSG_HOVER, 1);
    EXPECT_TRUE(Same(Colours{{0xFF808080}, {0x8080FF80}, {0x80FFFFFF}}, Looks()));
    SendValue(m_button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, 1);
    EXPECT_TRUE(Same(Colours{{0xFF404040}, {0x808080FF}, {}}, Looks()));
    // The button fills the menu, whose size is the button's.
    EXPECT_EQ((Vec2{24, 24}), FrameMeasure(m_menu, {100, 100}));
}

}  // namespace
