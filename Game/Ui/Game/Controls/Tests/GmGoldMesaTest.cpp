// The gold display drawn on a GL ES device on llvmpipe: a right-aligned 1,234,567 puts its coins
// where its layout says, the gold coin against the right edge.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

namespace {

class GmGoldMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The first and last column of a colour along a pixel row (-1 when it is not there).
    std::pair<int32_t, int32_t> Span(uint32_t row, uint32_t colour) const {
        int32_t first = -1, last = -1;
        for (uint32_t column = 0; column < m_width; ++column) {
            if ((At(column, row) & 0xFFFFFF) != (colour & 0xFFFFFF))
                continue;
            if (first < 0)
                first = int32_t(column);
            last = int32_t(column);
        }
        return {first, last};
    }
};

TEST_F(GmGoldMesaTest, RightAlignedCoinsSitWhereTheLayoutPutsThem) {
    Start(512, 512);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    const float unit = screen.x / float(m_width);
    const HFrame gold = FrameCreate(0, 0, 1, GmGoldProc, nullptr, nullptr);
    // 32 units high: full-size coins.
    FrameSetRect(gold, {0, 16 * unit}, {512 * unit, 32.0f});
    FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, reinterpret_cast<void*>(uintptr_t(1234567)), nullptr);
    for (int i = 0; i < 4; ++i)
        DrawFrame();

    GmGoldPlace place[5];
    const float goldWidth = FrameMeasureUnbounded(FrameGetChild(gold, GM_GOLD_CHILD_GOLD_TEXT)).x;
    const float platWidth = FrameMeasureUnbounded(FrameGetChild(gold, GM_GOLD_CHILD_PLAT_TEXT)).x;
    GmGoldLayout({false, true, false, goldWidth, platWidth, 0}, 512 * unit, 32.0f, place);
    const uint32_t row = m_height - 1 - uint32_t((16 * unit + 16.0f) / unit);  // the coins' middle
    for (const auto& [child, cell] :
         {std::pair{GM_GOLD_CHILD_GOLD_COIN, 1u}, {GM_GOLD_CHILD_PLAT_COIN, 0u}}) {
        SCOPED_TRACE(child);
        const auto [first, last] = Span(row, UiArt::CellColor(GM_GOLD_ART, cell));
        ASSERT_GE(first, 0);
        EXPECT_NEAR(place[child].x / unit, float(first), 1.0f);
        EXPECT_NEAR((place[child].x + place[child].w) / unit, float(last + 1), 1.0f);
    }
    EXPECT_NEAR(512.0f, (place[GM_GOLD_CHILD_GOLD_COIN].x + 32.0f) / unit, 0.01f);
    FrameDestroy(gold);
}

}  // namespace
