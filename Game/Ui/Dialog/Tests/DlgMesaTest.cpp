// The options dialog on a GL ES device on llvmpipe: it draws in the game's dialog frame, and a
// setting changed on its graphics pages reaches the real device.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Sound/Sound.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/Tests/UiArtFiles.h"
#include "Game/Ui/UiInput.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

namespace {

// Leaves each message to the default handling, so the dialog starts as a bare frame and its dialog
// look comes from the proc the test subclasses over it.
uint32_t DlgMesaPlainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

class DlgMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        for (const auto& [fileId, bytes] : UiTesting::ArtFiles())
            m_archive.Put(fileId, bytes);
        m_prefs.Start();
        SndLoadCategoryFile(nullptr);
        // Chosen before SndInit so that sound starts on the muted device; TearDown puts the
        // default type back after the shutdown.
        SndSetDeviceType(SND_DEVICE_MUTE);
        SndInit(1);
        DlgOptionsSetLastPage(0);
    }
    void TearDown() override {
        PostProcShutdown();
        FrameMesaTest::TearDown();
        SndShutdown();
        SndSetDeviceType(SND_DEVICE_DEFAULT);
        UiInputReleaseArt();
        m_prefs.Stop();
    }

    Testing::TempArchive m_archive;
    PrefTesting::PrefScope m_prefs;
};

TEST_F(DlgMesaTest, TheOptionsDialogDrawsAndItsGraphicsPagesSetTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
    Background(0xFF000000u);
    const HFrame dialog = FrameCreate(0, 0, 2, DlgMesaPlainProc, nullptr, nullptr);
    // Position, then size, with y running upwards: the top edge is at 100 + 560 = 660, so the
    // pixel sampled below at y = 650 lies 10 units under it, within the 20 units of the title
    // band.
    FrameSetRect(dialog, {100, 100}, {700, 560});
    const HFrame options = FrameCreate(dialog, FRAME_STYLE_FILL_PARENT, 0, DlgOptionsProc, nullptr, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, 0x9);
    DrawFrame();
    DrawFrame();
    // The title band shows over the dialog's top 20 units.
    EXPECT_EQ(UiArt::CellColor(134731, 0), AtPoint(200, 100 + 560 - 10));

    // A tab's button has the complement of the tab's index as its child code, so tab 0 is child
    // 0xFFFFFFFF.
    CtlBtnClick(
        FrameGetChild(FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES), ~uint32_t(DLG_OPTIONS_TAB_GRAPHICS)));
    DrawFrame();
    const HFrame graphics = DlgOptionsPage(options, DLG_OPTIONS_TAB_GRAPHICS);
    ASSERT_TRUE(graphics);
    const HFrame advanced = FrameGetChild(graphics, 0);
    ASSERT_TRUE(advanced);
    DlgSliderSetValue(FrameGetChild(advanced, 24), 1000);
    // The change is announced by hand, with the same 1000 the slider was just given, so the page's
    // own handler has to carry it on.
    FrameNotify(FrameGetChild(advanced, 24), CTL_SLIDER_NOTIFY_CHANGED,
                reinterpret_cast<void*>(intptr_t(1000)), nullptr);
    DrawFrame();
    // The device and preference 8 must hold the same number: the change has to be both applied and
    // stored.
    EXPECT_EQ(229376u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_GAMMA));
    EXPECT_EQ(229376u, PrefGetValue(8));

    // Every page draws on the device, the controller page last.
    for (uint32_t tab = 0; tab < DLG_OPTIONS_TABS; ++tab) {
        CtlBtnClick(FrameGetChild(FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES), ~tab));
        DrawFrame();
        EXPECT_EQ(tab, DlgOptionsCurrentTab(options));
    }
    const HFrame controller = DlgOptionsPage(options, DLG_OPTIONS_TAB_CONTROLLER);
    ASSERT_TRUE(controller);
    EXPECT_TRUE(FrameHasClass(controller, DlgOptControllerProc));
    EXPECT_GT(FrameGetFrameRect(FrameGetChild(controller, 5)).x1 -
                  FrameGetFrameRect(FrameGetChild(controller, 5)).x0,
              0.0f);
    // One more frame is drawn with the dialog gone, while the device is still up.
    FrameDestroy(dialog);
    DrawFrame();
}

}  // namespace
