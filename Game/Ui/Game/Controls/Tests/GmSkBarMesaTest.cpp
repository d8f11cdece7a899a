// The skill bar's frame art drawn on a GL ES device on llvmpipe: for each mode edge the art's
// thick side (11 units) lies toward the screen edge the bar is nearest and shows the same side of
// the art, mirrored across the bar for the edges on the far halves; the thin side (7 units) faces
// the screen's centre. The weapon bar's slots: the key's digit and the active and resting pictures.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/PropScope.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

class GmSkBarMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // A 512 x 512 black screen; the bars ask the mission and item clients when they are made, and
    // every loop frame leaves the test's thread without a property context, so Props() sets one
    // again before each frame is made.
    void Begin() {
        Start(512, 512);
        m_scope = std::make_unique<Testing::PropScope>();
        Background(0xFF000000);
        screen = FrameGetScreenRect();
        unit = screen.x / float(m_width);
    }
    void Props() { PropContextSet(m_scope->Context()); }
    void TearDown() override {
        if (m_scope) {
            Props();
            m_scope.reset();
        }
        UiArtMesaTest::TearDown();
    }
    Vec2 screen = {};
    float unit = 1;
    std::unique_ptr<Testing::PropScope> m_scope;
};

TEST_F(GmSkBarMesaTest, TheThickSideFacesTheNearEdgeForEveryModeEdge) {
    Begin();
    struct Row {
        uint32_t edge;
        float x, y, w, h;  // the slots' rectangle
        float nx, ny;      // the unit step from the bar's middle toward the near edge
    };
    const float s = screen.y / unit;
    const float sx = screen.x / unit;
    const Row rows[] = {
        {0, 156, 60, 200, 25, 0, -1},
        {3, 156, s - 85, 200, 25, 0, 1},
        {1, 60, 156, 25, 200, -1, 0},
        {2, sx - 85, 156, 25, 200, 1, 0},
    };
    uint32_t nearColour[4] = {};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edge);
        const float* in = GmSkBarGetModeDef(0, r.edge).insets;
        Props();
        const HFrame bar = FrameCreate(0, SKILL_BAR_STYLE_FRAME_ART, 1, GmSkBarProc, nullptr, nullptr);
        FrameSetRect(bar, {(r.x - in[0]) * unit, (r.y - in[1]) * unit},
                     {(r.w + in[0] + in[2]) * unit, (r.h + in[1] + in[3]) * unit});
        for (int i = 0; i < 4; ++i)
            DrawFrame();
        // The pixel d units beyond the slots' side toward (dx, dy), at the side's middle.
        auto beyond = [&](float dx, float dy, float d) {
            const float cx = r.x + r.w / 2 + dx * (r.w / 2 + d);
            const float cy = r.y + r.h / 2 + dy * (r.h / 2 + d);
            return At(uint32_t(cx), m_height - 1 - uint32_t(cy)) & 0xFFFFFF;
        };
        nearColour[r.edge] = beyond(r.nx, r.ny, 5);
        EXPECT_NE(0u, nearColour[r.edge]) << "the art reaches 11 units toward the near edge";
        EXPECT_NE(0u, beyond(r.nx, r.ny, 9));
        EXPECT_EQ(0u, beyond(r.nx, r.ny, 14));
        EXPECT_NE(0u, beyond(-r.nx, -r.ny, 4)) << "and 7 toward the centre";
        EXPECT_EQ(0u, beyond(-r.nx, -r.ny, 10));
        EXPECT_NE(nearColour[r.edge], beyond(-r.nx, -r.ny, 4)) << "the two sides show different cells";
        FrameDestroy(bar);
    }
    // The near side shows the same cells of the art whichever half the bar is in.
    EXPECT_EQ(nearColour[0], nearColour[3]);
    EXPECT_EQ(nearColour[1], nearColour[2]);
    bool isCell = false;
    for (uint32_t cell = 0; cell < 9; ++cell)
        isCell |= (UiArt::CellColor(16921004, cell) & 0xFFFFFF) == nearColour[0];
    EXPECT_TRUE(isCell);
}

// The active weapon slot's digit square samples the atlas cell of the set's key: '8' is cell 7.
TEST_F(GmSkBarMesaTest, TheDigitOfTheSetsKeyShowsItsAtlasCell) {
    Begin();
    uint32_t saved[GM_WEAPON_SLOT_KEY_NONE], keys[GM_WEAPON_SLOT_KEY_NONE] = {};
    FrameGetKeyRemapTable(GM_WEAPON_SLOT_KEY_NONE, saved);
    keys[56] = GM_WEAPON_BAR_KEY_ACTION_FIRST;  // '8' selects set 1
    FrameSetKeyRemapTable(GM_WEAPON_SLOT_KEY_NONE, keys);
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST, true);
    Props();
    const HFrame bar = FrameCreate(0, 0, 1, GmWeaponBarProc, nullptr, nullptr);
    // Four slots in a row at height 52: each 52 units, the first at the bar's lower-left corner.
    FrameSetRect(bar, {100 * unit, 100 * unit}, {200 * unit, 52 * unit});
    for (int i = 0; i < 6; ++i)
        DrawFrame();
    // The digit square: 24 units at the slot's upper-left corner.
    const uint32_t pixel = At(uint32_t(100 + 12), m_height - 1 - uint32_t(100 + 52 - 12)) & 0xFFFFFF;
    EXPECT_EQ(UiArt::CellColor(GM_WEAPON_SLOT_DIGITS, 7) & 0xFFFFFF, pixel);
    Props();
    FrameDestroy(bar);
    FrameSetKeyRemapTable(GM_WEAPON_SLOT_KEY_NONE, saved);
}

}  // namespace

// The weapon slots' one-model pictures: the active set full size over the background's lit half,
// a resting set at 0.75 of its side over the unlit half, centred, with nothing around it.
TEST_F(GmSkBarMesaTest, TheActiveSetIsDrawnFullSizeAndLitTheOthersSmallerAndUnlit) {
    Begin();
    for (uint32_t set = 0; set < 4; ++set)
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, set < 2);
    Props();
    const HFrame bar = FrameCreate(0, 0, 1, GmWeaponBarProc, nullptr, nullptr);
    // Four slots in a row at height 52: 52 units each, 39 apart; only sets 1 and 2 shown.
    FrameSetRect(bar, {100 * unit, 100 * unit}, {200 * unit, 52 * unit});
    for (int i = 0; i < 6; ++i)
        DrawFrame();
    auto pixel = [&](float x, float y) {
        return At(uint32_t(100 + x), m_height - 1 - uint32_t(100 + y)) & 0xFFFFFF;
    };
    const uint32_t unlit = UiArt::CellColor(GM_WEAPON_SLOT_BG_TEXTURE, 0) & 0xFFFFFF;
    const uint32_t lit = UiArt::CellColor(GM_WEAPON_SLOT_BG_TEXTURE, 1) & 0xFFFFFF;
    EXPECT_EQ(lit, pixel(26, 26)) << "set 1, active";
    EXPECT_EQ(lit, pixel(2, 2)) << "full size";
    EXPECT_NE(lit, unlit);
    // Set 2's square: 39 units (0.75 x 52) from 45.5 to 84.5 across and 6.5 to 45.5 up.
    for (const auto& [x, y] : {std::pair{65.0f, 26.0f}, {83.0f, 26.0f}, {65.0f, 8.0f}, {65.0f, 44.0f}})
        EXPECT_EQ(unlit, pixel(x, y)) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{86.0f, 26.0f}, {65.0f, 4.0f}, {65.0f, 48.0f}})
        EXPECT_EQ(0u, pixel(x, y)) << x << ", " << y;
    Props();
    FrameDestroy(bar);
}
