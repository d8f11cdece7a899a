// The agent doll's selection frame drawn on a GL ES device on llvmpipe: a selected doll shows the
// selection art's own colour along the edges of its rectangle (the art's options take nothing from
// a tint) and the doll inside the frame, and unselected shows what lies behind again; a doll with
// the framed background has the panel in front of the overlay, as its sibling layer puts it.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t DOLL_MESA_SELECTION_ART = 257163;

// The three-dimensional doll needs the composite catalogue; the test looks at what lies around it.
uint32_t DollMesaStub(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class GmAgentDollMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        GmAgentDollSetDollProc(DollMesaStub);
    }
    void TearDown() override {
        GmAgentDollSetDollProc(nullptr);
        UiArtMesaTest::TearDown();
    }
    // A 96-pixel doll with its lower-left corner at pixel (64, 64).
    HFrame Doll(uint32_t style) {
        const float unit = FrameGetScreenRect().x / float(m_width);
        const HFrame doll = FrameCreate(0, style, 1, GmAgentDollProc, nullptr, nullptr);
        FrameSetRect(doll, {64 * unit, 64 * unit}, {96 * unit, 96 * unit});
        return doll;
    }
    void Select(HFrame doll, bool on) {
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SELECTED, reinterpret_cast<void*>(uintptr_t(on)), nullptr);
        for (int i = 0; i < 3; ++i)
            DrawFrame();
    }
    // The pixels at the given depths into the doll along its middle row and column, from both ends.
    std::vector<uint32_t> Across(std::initializer_list<uint32_t> depths) const {
        std::vector<uint32_t> pixels;
        for (uint32_t d : depths) {
            pixels.push_back(At(64 + d, m_height - 1 - 112));
            pixels.push_back(At(112, m_height - 1 - (64 + d)));
        }
        return pixels;
    }
};

TEST_F(GmAgentDollMesaTest, ASelectedDollIsFramedByTheSelectionArtAndShowsInsideIt) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 256));
    Background(0xFF000000);
    const HFrame doll = Doll(GM_AGENT_DOLL_STYLE_BACKGROUND | GM_AGENT_DOLL_STYLE_NAME_TIP);
    Select(doll, true);
    const uint32_t selection = UiArt::CellColor(DOLL_MESA_SELECTION_ART, 0);
    // From each edge inward, the frame's colour within its first 8 pixels.
    const struct {
        int x, y, dx, dy;
    } edges[] = {{64, 112, 1, 0}, {159, 112, -1, 0}, {112, 64, 0, 1}, {112, 159, 0, -1}};
    for (const auto& e : edges) {
        bool framed = false;
        for (int i = 0, x = e.x, y = e.y; i < 8; ++i, x += e.dx, y += e.dy)
            framed |= At(uint32_t(x), uint32_t(m_height - 1 - y)) == selection;
        EXPECT_TRUE(framed) << "the frame along the edge at " << e.x << ", " << e.y;
    }
    EXPECT_EQ(std::vector<uint32_t>(2, 0xFF000000u), Across({48u})) << "the doll shows inside the frame";
    EXPECT_EQ(0xFF000000u, At(40, m_height - 1 - 112)) << "nothing beside the doll";
    Select(doll, false);
    EXPECT_EQ(std::vector<uint32_t>(6, 0xFF000000u), Across({1u, 48u, 94u}));
    FrameDestroy(doll);
}

TEST_F(GmAgentDollMesaTest, TheFramedBackgroundsRimLiesInFrontOfTheOverlay) {
    ASSERT_NO_FATAL_FAILURE(Start(512, 256));
    Background(0xFF000000);
    const HFrame doll =
        Doll(GM_AGENT_DOLL_STYLE_BACKGROUND | GM_AGENT_DOLL_STYLE_FRAME | GM_AGENT_DOLL_STYLE_NAME_TIP);
    Select(doll, true);
    // The panel's own art, whichever it is, rims the doll's rectangle in front of the selection,
    // which shows inside the rim.
    const uint32_t selection = UiArt::CellColor(DOLL_MESA_SELECTION_ART, 0);
    // The first lit pixel from each side toward the middle, along the middle row and column.
    const auto firstLit = [&](int x, int y, int dx, int dy) {
        for (int i = 0; i < 48; ++i, x += dx, y += dy)
            if (const uint32_t c = At(uint32_t(x), uint32_t(m_height - 1 - y)); c != 0xFF000000u)
                return c;
        return 0xFF000000u;
    };
    const uint32_t rim[4] = {firstLit(60, 112, 1, 0), firstLit(164, 112, -1, 0), firstLit(112, 60, 0, 1),
                             firstLit(112, 164, 0, -1)};
    for (uint32_t c : rim) {
        EXPECT_NE(selection, c) << std::hex << c;
        EXPECT_NE(0xFF000000u, c);
    }
    EXPECT_NE(selection, At(112, m_height - 1 - 112)) << "the doll shows inside the frames";
    FrameDestroy(doll);
}

}  // namespace
