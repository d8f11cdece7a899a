// The score history graph drawn on a GL ES device on llvmpipe: one team holding 200 points draws a
// band three pixels high at 12 + 244 x 200 / 255 over the graph's own background.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/Tests/FrameMesaFixture.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Observe/Observe.h"

#include <vector>

namespace scorechartmesatest {

HFrame s_scoreChartMesaGraph;

// The character client lives in the loop's context: the scores and the graph are made there, at
// the first update.
uint32_t ScoreChartMesaStarterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
    if (hdr.msgId == FRAME_MSG_UPDATE && !s_scoreChartMesaGraph) {
        std::vector<uint32_t> words;
        for (uint32_t slice = 0; slice < 100; ++slice)
            words.insert(words.end(), {200, 0, 0});
        EXPECT_TRUE(CharCliScoreSetAll(100, 0x2, uint32_t(words.size()), words.data()));
        s_scoreChartMesaGraph =
            FrameCreate(0, 0, 2, ScoreHistoryProc, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
        FrameSetRect(s_scoreChartMesaGraph, {0, 0}, {512, 256});
    }
    return FrameDefProc(hdr, data, out);
}

class ScoreChartMesaTest : public FrameMesaTesting::FrameMesaTest {};

TEST_F(ScoreChartMesaTest, OneTeamsScoreIsABandAtItsHeight) {
    // A screen of one unit a pixel; the graph sits in its lower left corner.
    Start(1280, 720);
    const Vec2 screen = FrameGetScreenRect();
    ASSERT_EQ(1280.0f, screen.x);
    ASSERT_EQ(720.0f, screen.y);
    Background(0xFF0000FF);
    s_scoreChartMesaGraph = 0;
    const HFrame starter = FrameCreate(0, 0, 1, ScoreChartMesaStarterProc, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        DrawFrame();
    ASSERT_TRUE(s_scoreChartMesaGraph);
    const auto row = [&](uint32_t fromBottom) { return At(100, m_height - 1 - fromBottom); };
    const uint32_t plain = row(150);
    EXPECT_NE(0xFF0000FFu, plain);  // the graph's dark background over the blue
    for (uint32_t r : {202u, 203u, 204u})
        EXPECT_NE(plain, row(r)) << r;
    for (uint32_t r : {201u, 205u})
        EXPECT_EQ(plain, row(r)) << r;
    FrameDestroy(s_scoreChartMesaGraph);
    FrameDestroy(starter);
    s_scoreChartMesaGraph = 0;
}

}  // namespace scorechartmesatest
