// The colour picker: its grid, the swatches' spring and looks as tables; then the control itself
// over the generated swatch art: which swatch is chosen after creation, a click, message 87 and a
// new palette, each swatch's recoloured picture and the first-swatch option.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FrameSpy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gmctlcolorpicktest {

TEST(GmCtlColorPickRules, CellsFillRowsFromTheTopAndLeaveTheLastRowShort) {
    struct Case {
        uint32_t count, rows;
        float w, h;
        uint32_t k;
        GmCtlColorCell cell;
    } cases[] = {
        {8, 2, 100, 50, 0, {0, 25, 25}},   // four columns of 25
        {8, 2, 100, 50, 5, {25, 0, 25}},   // second row, second column
        {5, 2, 90, 60, 4, {30, 0, 30}},    // three columns: the last row holds two
        {8, 2, 200, 40, 3, {60, 20, 20}},  // the height limits the side
        {3, 1, 30, 30, 2, {20, 20, 10}},   // one row sits at the top
        {3, 0, 30, 30, 1, {10, 20, 10}},   // no rows counts as one
    };
    for (const Case& c : cases) {
        const GmCtlColorCell got = GmCtlColorPickCell(c.count, c.rows, c.w, c.h, c.k);
        EXPECT_FLOAT_EQ(c.cell.x, got.x) << c.count << " " << c.k;
        EXPECT_FLOAT_EQ(c.cell.y, got.y) << c.count << " " << c.k;
        EXPECT_FLOAT_EQ(c.cell.side, got.side) << c.count << " " << c.k;
    }
}

TEST(GmCtlColorPickRules, SwatchLooks) {
    struct Case {
        bool checked, pushed, hovered, focused;
        GmCtlColorSwatchLook look;
    } cases[] = {
        {false, false, false, false, {false, 0.85f, GMCTL_COLOR_ART_FRAME}},
        {true, false, false, false, {true, 1.0f, GMCTL_COLOR_ART_HIGHLIGHT}},
        {false, true, false, false, {true, 1.0f, GMCTL_COLOR_ART_HIGHLIGHT}},
        {false, false, true, false, {false, 1.0f, GMCTL_COLOR_ART_HIGHLIGHT}},
        {false, false, false, true, {false, 1.0f, GMCTL_COLOR_ART_HIGHLIGHT}},
    };
    for (const Case& c : cases) {
        const GmCtlColorSwatchLook got = GmCtlColorSwatchLookOf(c.checked, c.pushed, c.hovered, c.focused);
        EXPECT_EQ(c.look.ring, got.ring);
        EXPECT_FLOAT_EQ(c.look.target, got.target);
        EXPECT_EQ(c.look.artIndex, got.artIndex);
    }
}

// Hovered, then left: the swatch grows and shrinks back without overshooting either size, and a
// step of no time moves nothing.
TEST(GmCtlColorPickRules, TheSpringSettlesWithoutOvershoot) {
    GmCtlColorSpring s = {GMCTL_COLOR_SWATCH_SMALL, 0};
    const GmCtlColorSpring still = GmCtlColorSpringStep({0.9f, 0.5f}, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.9f, still.current);
    EXPECT_FLOAT_EQ(0.5f, still.velocity);
    for (float target : {GMCTL_COLOR_SWATCH_LARGE, GMCTL_COLOR_SWATCH_SMALL}) {
        const float from = s.current;
        for (int i = 0; i < 60; ++i) {
            const GmCtlColorSpring next = GmCtlColorSpringStep(s, target, 1.0f / 60);
            // Monotone towards the target, never past it.
            EXPECT_LE(std::fabs(next.current - target), std::fabs(s.current - target) + 1e-6f) << i;
            EXPECT_GE((next.current - target) * (from - target), -1e-6f) << i;
            s = next;
        }
        EXPECT_NEAR(target, s.current, 1e-3f);
    }
    // A long frame (a hitch) still lands near the target instead of flying off.
    const GmCtlColorSpring hitch = GmCtlColorSpringStep({GMCTL_COLOR_SWATCH_SMALL, 0}, 1.0f, 2.0f);
    EXPECT_NEAR(1.0f, hitch.current, 1e-2f);
}

class GmCtlColorPickTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_owner = FrameCreate(m_parent, 0, 5, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
        FrameSetRect(m_owner, {0, 0}, {400, 300});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childCode == PICKER && notify->notifyId == GMCTL_COLOR_PICK_NOTIFY_PICKED)
                m_picked.push_back(int32_t(intptr_t(notify->data)));
            return false;
        });
    }
    void TearDown() override {
        FrameDestroy(m_owner);
        UiTest::TearDown();
    }
    HFrame Picker(const std::vector<uint32_t>& colors, int32_t selected, uint32_t noFirst = 0,
                  uint32_t guild = 0) {
        GmCtlColorPickCreateParam param = {colors.data(),           guild, noFirst,
                                           uint32_t(colors.size()), 2,     selected};
        const HFrame picker = Control(GmCtlColorPickProc, 0, {0, 0, 100, 50}, &param, m_owner, PICKER);
        Tick();
        return picker;
    }
    std::vector<uint32_t> Checked(HFrame picker, uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < count; ++i)
            if (CtlBtnIsChecked(FrameGetChild(picker, i)))
                out.push_back(i);
        return out;
    }
    static constexpr uint32_t PICKER = 3;
    HFrame m_owner = 0;
    std::vector<int32_t> m_picked;
};

TEST_F(GmCtlColorPickTest, TheChosenSwatchFollowsCreationClicksAndNewColours) {
    const std::vector<uint32_t> dyes = {ConstItemColorGetCreateDye(0), ConstItemColorGetCreateDye(1),
                                        ConstItemColorGetCreateDye(2), ConstItemColorGetCreateDye(3),
                                        ConstItemColorGetCreateDye(4)};
    const HFrame none = Picker(dyes, -1);
    EXPECT_TRUE(Checked(none, 5).empty());
    EXPECT_EQ(-1, GmCtlColorPickGetSelected(none));
    EXPECT_EQ(uint32_t(-1), Send(none, GMCTL_COLOR_PICK_MSG_GET_SELECTED));
    // Three columns in two rows; the height limits the side to 25 and the last row's third cell
    // stays empty.
    Vec2 pos = {}, size = {};
    FrameGetGeometry(FrameGetChild(none, 4), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(25.0f, pos.x, 1e-3f);
    EXPECT_NEAR(50.0f - 25.0f - 25.0f, pos.y, 1e-3f);
    EXPECT_NEAR(25.0f, size.x, 1e-3f);

    const HFrame picker = Picker(dyes, 2);
    EXPECT_EQ(std::vector<uint32_t>{2}, Checked(picker, 5));
    // A click on a swatch chooses it and tells the parent; a second click keeps it chosen.
    CtlBtnClick(FrameGetChild(picker, 3));
    CtlBtnClick(FrameGetChild(picker, 3));
    EXPECT_EQ((std::vector<int32_t>{3, 3}), m_picked);
    EXPECT_EQ(std::vector<uint32_t>{3}, Checked(picker, 5));
    // 87 clicks the swatch; 88 rebuilds the pictures and chooses silently.
    SendValue(picker, GMCTL_COLOR_PICK_MSG_SELECT, 1);
    EXPECT_EQ((std::vector<int32_t>{3, 3, 1}), m_picked);
    EXPECT_EQ(1, GmCtlColorPickGetSelected(picker));
    GmCtlColorPickColors colors = {dyes.data(), 4};
    Send(picker, GMCTL_COLOR_PICK_MSG_SET_COLORS, &colors);
    EXPECT_EQ(std::vector<uint32_t>{4}, Checked(picker, 5));
    EXPECT_EQ(3u, m_picked.size());
    colors.selected = -1;
    Send(picker, GMCTL_COLOR_PICK_MSG_SET_COLORS, &colors);
    EXPECT_TRUE(Checked(picker, 5).empty());
    EXPECT_EQ(-1, GmCtlColorPickGetSelected(picker));
}

TEST_F(GmCtlColorPickTest, EachSwatchShowsItsColourButTheFirstWithTheOption) {
    // Item dyes, item dyes without the first picture, guild colours.
    const std::vector<uint32_t> itemDyes = {ConstItemColorGetCreateDye(0), ConstItemColorGetCreateDye(1),
                                            ConstItemColorGetCreateDye(5), ConstItemColorGetCreateDye(7)};
    // Guild colours as packed {colour, brightness} bytes.
    const std::vector<uint32_t> guildColors = {ConstColorPackGuild({1, 15}), ConstColorPackGuild({3, 15}),
                                               ConstColorPackGuild({5, 15}), ConstColorPackGuild({9, 15})};
    for (uint32_t run : {0u, 1u, 2u}) {
        const uint32_t noFirst = run == 1, guild = run == 2;
        const std::vector<uint32_t>& dyes = guild ? guildColors : itemDyes;
        const HFrame picker = Picker(dyes, 1, noFirst, guild);
        // Half a second of frames lets the swatches' springs settle.
        for (int i = 0; i < 30; ++i) {
            FrameUpdateMsg msg = {1.0f / 60, 1.0f / 60};
            for (uint32_t k = 0; k < dyes.size(); ++k)
                Send(FrameGetChild(picker, k), FRAME_MSG_UPDATE, &msg);
        }
        Tick();
        std::vector<GrColor> pictures;
        for (uint32_t i = 0; i < dyes.size(); ++i) {
            const HFrame swatch = FrameGetChild(picker, i);
            const auto frames = Layer(swatch, 1);
            ASSERT_EQ(1u, frames.size()) << i;
            const auto colour = Layer(swatch, 0);
            if (noFirst && i == 0) {
                EXPECT_TRUE(colour.empty());
                continue;
            }
            ASSERT_EQ(1u, colour.size()) << noFirst << " " << i;
            pictures.push_back(colour[0].texel);
            // The chosen swatch is drawn at full size, the others at 0.85 of it.
            const float side = colour[0].rect.x1 - colour[0].rect.x0;
            EXPECT_NEAR(i == 1 ? 25.0f : 25.0f * 0.85f, side, 1.0f) << i;
        }
        // Different dyes, different pictures.
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b)
                EXPECT_NE(pictures[a], pictures[b]) << noFirst << " " << a << " " << b;
        FrameDestroy(picker);
    }
}

}  // namespace gmctlcolorpicktest
