// The factions tab drawn on a GL ES device on llvmpipe: the row that is always shown draws its
// faction's icon, from the icon's own texture, as one 32 x 32 square.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Attrib/AttribStats.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr uint32_t ATTRIB_MESA_FACTION_TWO_ICON = 191412;

class AttribStatsMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void TearDown() override {
        if (m_scope) {
            PropContextSet(m_scope->Context());
            if (FrameIsValid(m_tab))
                FrameDestroy(m_tab);
            m_scope.reset();
        }
        UiArtMesaTest::TearDown();
    }
    std::unique_ptr<Testing::PropScope> m_scope;
    HFrame m_tab = 0;
};

TEST_F(AttribStatsMesaTest, TheFactionRowDrawsItsIconAsOneSquare) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 512));
    Background(0xFF000000);
    // The rows ask the character client when they are made, in a property context of the test's.
    m_scope = std::make_unique<Testing::PropScope>();
    const float unit = FrameGetScreenRect().x / float(m_width);
    m_tab = FrameCreate(0, 0, 1, AttribFactionsProc, nullptr, nullptr);
    FrameSetRect(m_tab, {32 * unit, 32 * unit}, {400 * unit, 400 * unit});
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    // The icon's colour is its own among the placeholder art: its pixels make the square.
    const uint32_t icon = UiArt::CellColor(ATTRIB_MESA_FACTION_TWO_ICON, 0);
    uint32_t count = 0, x0 = m_width, x1 = 0, y0 = m_height, y1 = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x)
            if (At(x, y) == icon) {
                ++count;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    ASSERT_GT(count, 0u) << "no icon drawn";
    const float side = 32 / unit;
    EXPECT_NEAR(side, float(x1 - x0), 1.0f);
    EXPECT_NEAR(side, float(y1 - y0), 1.0f);
    EXPECT_EQ((x1 - x0) * (y1 - y0), count) << "one whole square";
}

}  // namespace
