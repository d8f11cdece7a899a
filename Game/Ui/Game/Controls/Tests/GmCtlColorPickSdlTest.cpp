// The colour picker under real pointer input: mouse events pushed through SDL2 (dummy video
// driver) pass the window-message adapter and the event loop. The pointer over a swatch gives it
// the mouse focus and grows it frame by frame; a press chooses it at once and tells the parent; the
// grid's empty cell is nobody's.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Testing/SdlInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gmctlcolorpicksdltest {

constexpr uint32_t PICKER = 4;
constexpr uint32_t COLOURS = 3;

class GmCtlColorPickSdlTest : public UiTesting::UiSdlTest {
protected:
    GmCtlColorPickSdlTest() : UiSdlTest("colours") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        m_owner = Place(m_root, {0, 0, 1000, 500});
        spy.On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->childCode == PICKER && notify->notifyId == GMCTL_COLOR_PICK_NOTIFY_PICKED)
                m_picked.push_back(int32_t(intptr_t(notify->data)));
            return false;
        });
    }
    void TearDown() override {
        FrameDestroy(m_owner);
        UiSdlTest::TearDown();
    }
    // The picker at {100, 100} 200 units square, two rows of two columns: swatches 0 and 1 on top,
    // 2 below the first; each swatch is hit by the rectangle the picker gave it.
    HFrame Picker(const std::vector<uint32_t>& colours, int32_t selected) {
        GmCtlColorPickCreateParam param = {colours.data(), 0, 0, uint32_t(colours.size()), 2, selected};
        const HFrame picker = FrameCreate(m_owner, 0, PICKER, GmCtlColorPickProc, &param, nullptr);
        const Vec2 origin = {100, 100};
        FrameSetRect(picker, origin, {200, 200});
        FrameLayoutRun();
        FrameInputTesting::s_rects[Frame::FromId(picker)] = {100, 100, 300, 300};
        FrameInputTesting::s_order.push_back(picker);
        for (uint32_t k = 0; k < colours.size(); ++k) {
            const HFrame swatch = FrameGetChild(picker, k);
            Vec2 pos = {}, size = {};
            FrameGetGeometry(swatch, &pos, &size, nullptr, nullptr);
            FrameInputTesting::s_rects[Frame::FromId(swatch)] = {
                origin.x + pos.x, origin.y + pos.y, origin.x + pos.x + size.x, origin.y + pos.y + size.y};
            FrameInputTesting::s_order.push_back(swatch);
        }
        return picker;
    }
    void Motion(int32_t x, int32_t y) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, x, y));
        Pump();
    }
    void Button(bool down, int32_t x, int32_t y) {
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, down, x, y));
        Pump();
    }
    static std::vector<uint32_t> Checked(HFrame picker) {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < COLOURS; ++k)
            if (CtlBtnIsChecked(FrameGetChild(picker, k)))
                out.push_back(k);
        return out;
    }
    static std::vector<uint32_t> Hovered(HFrame picker) {
        std::vector<uint32_t> out;
        for (uint32_t k = 0; k < COLOURS; ++k)
            if (FrameHasMouseFocus(FrameGetChild(picker, k)))
                out.push_back(k);
        return out;
    }

    // One frame of the program after the input: the content built, then the update broadcast.
    static void Frame(float seconds) {
        FrameContentTick(seconds);
        FrameUpdateMsg update = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    }
    static std::vector<float> Scales(HFrame picker) {
        std::vector<float> out;
        for (uint32_t k = 0; k < COLOURS; ++k)
            out.push_back(GmCtlColorSwatchGetScale(FrameGetChild(picker, k)));
        return out;
    }

    HFrame m_owner = 0;
    std::vector<int32_t> m_picked;
};

// 320 x 240 pixels over 1000 x 500 units. Swatch 1 spans units {200, 200, 300, 300}: its middle
// is pixel (80, 120); swatch 2's is (48, 168) and the empty cell's (80, 168).
TEST_F(GmCtlColorPickSdlTest, APressOnASwatchChoosesItAndTheEmptyCellIsNobodys) {
    const std::vector<uint32_t> dyes = {ConstItemColorGetCreateDye(0), ConstItemColorGetCreateDye(1),
                                        ConstItemColorGetCreateDye(5)};
    const HFrame picker = Picker(dyes, 0);
    EXPECT_EQ(std::vector<uint32_t>{0}, Checked(picker));

    Motion(80, 120);
    EXPECT_EQ(std::vector<uint32_t>{1}, Hovered(picker));
    EXPECT_TRUE(m_picked.empty());
    // The press alone chooses; the release adds nothing.
    Button(true, 80, 120);
    EXPECT_EQ(std::vector<int32_t>{1}, m_picked);
    EXPECT_EQ(std::vector<uint32_t>{1}, Checked(picker));
    Button(false, 80, 120);
    EXPECT_EQ(std::vector<int32_t>{1}, m_picked);
    EXPECT_EQ(1, GmCtlColorPickGetSelected(picker));

    // The grid's empty fourth cell chooses nothing.
    Motion(80, 168);
    EXPECT_TRUE(Hovered(picker).empty());
    Button(true, 80, 168);
    Button(false, 80, 168);
    EXPECT_EQ(std::vector<int32_t>{1}, m_picked);
    EXPECT_EQ(std::vector<uint32_t>{1}, Checked(picker));

    Motion(48, 168);
    EXPECT_EQ(std::vector<uint32_t>{2}, Hovered(picker));
    Button(true, 48, 168);
    Button(false, 48, 168);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), m_picked);
    EXPECT_EQ(std::vector<uint32_t>{2}, Checked(picker));
    EXPECT_EQ(2, GmCtlColorPickGetSelected(picker));

    // Away from the picker no swatch keeps the pointer.
    Motion(250, 40);
    EXPECT_TRUE(Hovered(picker).empty());
    FrameDestroy(picker);
}

// The pointer over a dye swatch grows it from 0.85 to full size frame by frame, never past it, while
// the others keep their size; a frame of no time moves nothing; the pointer gone, it shrinks back.
TEST_F(GmCtlColorPickSdlTest, AHoveredSwatchGrowsAndShrinksBackWhenLeft) {
    const std::vector<uint32_t> dyes = {ConstItemColorGetCreateDye(0), ConstItemColorGetCreateDye(1),
                                        ConstItemColorGetCreateDye(5)};
    // Drawn swatches: the owner covers the screen as the window it stands for would.
    FrameSetRect(m_owner, {0, 0}, {1000, 500});
    const HFrame picker = Picker(dyes, -1);
    Frame(0.02f);
    const std::vector<float> small(COLOURS, GMCTL_COLOR_SWATCH_SMALL);
    EXPECT_EQ(small, Scales(picker));

    Motion(80, 120);
    ASSERT_EQ(std::vector<uint32_t>{1}, Hovered(picker));
    for (const float target : {GMCTL_COLOR_SWATCH_LARGE, GMCTL_COLOR_SWATCH_SMALL}) {
        SCOPED_TRACE(target);
        float last = GmCtlColorSwatchGetScale(FrameGetChild(picker, 1));
        Frame(0.0f);
        EXPECT_EQ(last, GmCtlColorSwatchGetScale(FrameGetChild(picker, 1))) << "no time, no move";
        for (int frame = 0; frame < 30; ++frame) {
            Frame(0.02f);
            const float now = GmCtlColorSwatchGetScale(FrameGetChild(picker, 1));
            EXPECT_LE(std::fabs(now - target), std::fabs(last - target) + 1e-6f) << frame;
            EXPECT_GE(now, GMCTL_COLOR_SWATCH_SMALL - 1e-6f) << frame;
            EXPECT_LE(now, GMCTL_COLOR_SWATCH_LARGE + 1e-6f) << frame;
            if (frame == 0) {
                EXPECT_NE(last, now) << "the first frame moves it";
            }
            last = now;
            EXPECT_FLOAT_EQ(GMCTL_COLOR_SWATCH_SMALL, GmCtlColorSwatchGetScale(FrameGetChild(picker, 0)));
            EXPECT_FLOAT_EQ(GMCTL_COLOR_SWATCH_SMALL, GmCtlColorSwatchGetScale(FrameGetChild(picker, 2)));
        }
        EXPECT_NEAR(target, last, 1e-3f);
        // Away from the picker: the swatch loses the pointer.
        Motion(250, 40);
        ASSERT_TRUE(Hovered(picker).empty());
    }
    FrameDestroy(picker);
}

}  // namespace gmctlcolorpicksdltest
