// The cinematic layer drawn on a GL ES device on llvmpipe at 1920 x 1080: the back buffer shows
// black bars of 67.5 rows along the bottom and top edges over the picture, and the skip button
// inside the lower bar at the right.
#include "Engine/Controls/Tests/CtlMesaProbe.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/GmCinematicEffects.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <string>
#include <vector>

namespace GmCinematicMesaTest {
namespace {

class GmCinematicMesa : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override { UiArtMesaTest::SetUp(); }
    void TearDown() override { UiArtMesaTest::TearDown(); }

    Testing::TempDir m_dir;
};

TEST_F(GmCinematicMesa, BarsAtFullHdAreBlackAndTheSkipButtonSitsInTheLowerOne) {
    ASSERT_NO_FATAL_FAILURE(Start(1920, 1080));
    Background(0xFFFFFFFFu);
    // The game's per-thread state (the mission client's answers, texts) outside the loop's frames.
    Testing::PropScope props;
    const HFrame layer = FrameCreate(0, 0x80, 1, GmCinematicEffectsProc, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    DrawFrame();
    DrawFrame();
    struct Probe {
        float x, y;
        GrColor colour;
        const char* what;
    } probes[] = {
        {100, 0.5f, 0xFF000000u, "lower bar, bottom row"},    {100, 66.5f, 0xFF000000u, "lower bar, top row"},
        {100, 68.5f, 0xFFFFFFFFu, "picture above the bar"},   {960, 540, 0xFFFFFFFFu, "picture"},
        {100, 1011.5f, 0xFFFFFFFFu, "picture below the bar"}, {100, 1013.5f, 0xFF000000u, "upper bar"},
        {1800, 1079.5f, 0xFF000000u, "upper bar, top row"},
    };
    std::vector<Vec2> points;
    for (const Probe& p : probes)
        points.push_back({p.x, p.y});
    std::string error;
    const std::vector<GrColor> read =
        CtlTesting::ReadWithImageMagick(m_pixels, m_width, m_height, points, m_dir.File("bars.bmp"), &error);
    ASSERT_EQ(read.size(), std::size(probes)) << error;
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i] | 0xFF000000u, probes[i].colour) << probes[i].what;
        EXPECT_EQ(AtPoint(probes[i].x, probes[i].y) | 0xFF000000u, probes[i].colour) << probes[i].what;
    }
    const HFrame skip = FrameGetChild(layer, GMCINE_CHILD_SKIP);
    Vec2 position = {}, size = {};
    FrameGetGeometry(skip, &position, &size, nullptr, nullptr);
    EXPECT_EQ(position.x + size.x, 1920.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    EXPECT_LE(size.y, 67.5f);
    FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
    DrawFrame();
    EXPECT_EQ(AtPoint(100, 0.5f) | 0xFF000000u, 0xFFFFFFFFu);
    FrameDestroy(layer);
}

}  // namespace
}  // namespace GmCinematicMesaTest
