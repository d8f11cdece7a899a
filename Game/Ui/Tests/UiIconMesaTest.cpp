// Map thumbnails drawn on a GL ES device on llvmpipe, over the placeholder art: the default and the
// missing map picture.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/UiInput.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <cstdlib>

namespace {

class UiIconMesaTest : public FrameMesaTesting::FrameMesaTest {
protected:
    void SetUp() override {
        FrameMesaTest::SetUp();
        for (const UiArt::Spec& spec : UiArt::Specs())
            m_archive.Put(spec.fileId, UiArt::File(spec));
        m_prefs.Start();
    }
    void TearDown() override {
        FrameMesaTest::TearDown();
        UiInputReleaseArt();
        m_prefs.Stop();
    }
    static bool Near(GrColor a, GrColor b, int32_t tolerance) {
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    }

    Testing::TempArchive m_archive;
    PrefTesting::PrefScope m_prefs;
};

TEST_F(UiIconMesaTest, AMapWithoutAPictureShowsMagentaAndMapZeroTheDefaultPicture) {
    uint32_t bare = 0;
    for (uint32_t map = 1; map < 883 && !bare; ++map) {
        if (!ConstMissionGetClientData(map)->imageFileId)
            bare = map;
    }
    ASSERT_NE(0u, bare) << "the mission table has a map without a picture";
    ASSERT_NO_FATAL_FAILURE(Start(512, 384));
    Background(0xFF000000u);
    const uint32_t styles = UI_MAP_THUMB_STYLE_NO_FRAME | UI_MAP_THUMB_STYLE_NO_CAPTION;
    const HFrame magenta =
        FrameCreate(0, styles, 1, UiMapThumbProc, reinterpret_cast<void*>(uintptr_t(bare)), nullptr);
    FrameSetRect(magenta, {100, 100}, {120, 120});
    const HFrame standard = FrameCreate(0, styles, 2, UiMapThumbProc, nullptr, nullptr);
    FrameSetRect(standard, {300, 100}, {120, 120});
    FrameSendMsg(standard, UI_MAP_THUMB_MSG_SET_MAP, nullptr, nullptr);
    DrawFrame();
    DrawFrame();
    EXPECT_TRUE(Near(UI_MAP_THUMB_NO_PICTURE, AtPoint(160, 160), 2)) << std::hex << AtPoint(160, 160);
    EXPECT_TRUE(Near(UiArt::CellColor(UI_MAP_THUMB_DEFAULT_FILE, 0), AtPoint(360, 160), 8))
        << std::hex << AtPoint(360, 160);
    EXPECT_EQ(0xFF000000u, AtPoint(250, 160) | 0xFF000000u);
}

}  // namespace
