// The mission pieces' pictures on llvmpipe: the quest-complete overlay's model lit at the centre of
// the screen over a cleared background, and two score boxes whose icons stand at their cells, the
// one tinted by its team colour unlike the one without.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/Model.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/ModelFileWriter.h"
#include "tools/UiArtGen.h"

#include <cstring>

namespace {

// A square of side 2s in the plane y = 0, both windings, one plain material, playing the banner's
// sequence for ten seconds.
Testing::ModelFileWriter MissionHudSquare(float s, uint32_t sequence) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    const float vertices[24] = {-s, 0, -s, 0, 1, 0, s, 0, -s, 0, 1, 0, -s, 0, s, 0, 1, 0, s, 0, s, 0, 1, 0};
    set.modelFvf = 0x1 | 0x4;
    set.vertices.resize(sizeof vertices);
    std::memcpy(set.vertices.data(), vertices, sizeof vertices);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    w.geosets = {set, set};
    w.sequences = {{0, sequence, 0, 10000}};
    return w;
}

// Clears the colour (blue) under the overlay's own depth-only clear.
uint32_t MissionHudClearFirst(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_RENDER_3D)
        GrDeviceClear(nullptr, 1, GrColor(0xFF0000FFu));
    return FrameDefProc(hdr, data, out);
}

class MissionHudMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void PutModel(uint32_t fileId, const Testing::ModelFileWriter& writer) {
        const std::vector<uint8_t> bytes = writer.Save(2);
        m_archive.PutExpanded(fileId, bytes.data(), uint32_t(bytes.size()));
    }
    static uint32_t Red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }
    uint32_t Red(float x, float y) const { return m_pixels.empty() ? 0 : Red(AtPoint(x, y)); }
};

TEST_F(MissionHudMesaTest, QuestOverlayLightsItsModelAtTheCentre) {
    ASSERT_NO_FATAL_FAILURE(Start(160, 120));
    ModelSetKeepUnused(1);
    PutModel(301094, MissionHudSquare(40, 0x35E6AE29));
    const Vec2 screen = FrameGetScreenRect();
    const HFrame overlay = FrameCreate(0, 0x80, 8, GmQuestCompleteProc, nullptr, nullptr);
    FrameSetRect(overlay, {0, 0}, screen);
    FrameSubclass(overlay, MissionHudClearFirst, 0);
    const CharQuestNotice quest = {0, 0, nullptr, {0, 0}};
    FrameSendMsg(overlay, UI_MSG_QUEST_NOTICE_A, const_cast<CharQuestNotice*>(&quest), nullptr);
    // The model's file loads beside the loop's frames; one of them sees it drawn.
    EXPECT_TRUE(DrawUntil([&] { return Red(screen.x / 2, screen.y / 2) > 40; }));
    // The square of 80 units seen from 252 units away across a 75-degree view covers the middle.
    const uint32_t centre = AtPoint(screen.x / 2, screen.y / 2);
    EXPECT_NE(0xFF0000FFu, centre) << "the model covers the centre";
    EXPECT_GT(Red(centre), 40u) << "lit at the centre";
    EXPECT_EQ(0xFF0000FFu, AtPoint(2, 2)) << "the corner keeps the cleared blue";
    FrameDestroy(overlay);
    ModelShutdown();
}

TEST_F(MissionHudMesaTest, ScoreIconsStandAtTheirCellsTintedByTeamColour) {
    ASSERT_NO_FATAL_FAILURE(Start(320, 240));
    const Vec2 screen = FrameGetScreenRect();
    // A list 400 x 100 units at the top of the screen, centred.
    const HFrame list = FrameCreate(0, 0x300, 0, ScoreBoxListProc, nullptr, nullptr);
    const Vec2 at = {(screen.x - 400) / 2, screen.y - 100};
    FrameSetRect(list, at, {400, 100});
    const MissionScoreTimerValues plain = {0, 0, nullptr, 0, nullptr, 0, 14, 0};
    const MissionScoreTimerValues tinted = {0, 0, nullptr, 0, nullptr, 0, 14, 2};
    MissionScoreTimerSet set = {0, &plain};
    FrameSendMsg(list, UI_MSG_SCORE_TIMER_SET, &set, nullptr);
    set = {1, &tinted};
    FrameSendMsg(list, UI_MSG_SCORE_TIMER_SET, &set, nullptr);
    // The icons' art loads on the loop's frames; the boxes' copies fill once it has.
    for (int i = 0; i < 30; ++i)
        DrawFrame();
    // Icons alone stand top-centred in their 150-wide cells: box 0 from x = 125, box 1 from -33.
    const float iconY = at.y + 100 - 26;
    const uint32_t own = AtPoint(at.x + 125 + 75, iconY);
    const uint32_t team = AtPoint(at.x - 33 + 75, iconY);
    EXPECT_EQ(UiArt::CellColor(SCORE_BOX_ICON_ART, 14) & 0xFFFFFF, own & 0xFFFFFF) << std::hex << own;
    EXPECT_NE(own & 0xFFFFFF, team & 0xFFFFFF) << "team colour 2 tints the icon";
    EXPECT_NE(0u, team & 0xFFFFFF);
    FrameDestroy(list);
}

}  // namespace
