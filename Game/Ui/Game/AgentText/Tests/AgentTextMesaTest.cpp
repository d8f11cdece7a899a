// Agent texts drawn on a GL ES device on llvmpipe: a floating -1234 shows its digit cells left to
// right from the number sheet, and two name plates of agents at one spot do not cover each other.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "tools/UiArtGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

Vec3 s_mesaAgentPos[3];
Vec2 s_mesaScreen;

constexpr AtAgentSource MESA_SOURCE = {
    [](AgentId a) -> uint32_t { return a >= 1 && a <= 2; },
    [](AgentId a, Vec3* out) { *out = s_mesaAgentPos[a]; },
    [](AgentId) { return 0.0f; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 0; },
    [](AgentId) -> uint32_t { return 3; },
    [](Vec3* out) { *out = s_mesaAgentPos[1]; },
    [](float out[2]) {
        out[0] = s_mesaScreen.x;
        out[1] = s_mesaScreen.y;
    },
};

// The game view's part: before the texts step, the camera's transforms go in and the plates are
// pushed apart; the interface's drawing sets its own afterwards.
uint32_t MesaViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        GrMatrix view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
        GrMatrix projection = {{{1.0f / 200, 0, 0, 0}, {0, 0, -1.0f / 200, 0}, {0, 1, 0, 0}}, 0};
        GrTransformLoad(GR_TRANSFORM_VIEW, &view);
        GrTransformLoad(GR_TRANSFORM_PROJECTION, &projection);
        AgentTextUpdate();
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class AgentTextMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void Begin() {
        Start(256, 256);
        Background(0xFFFFFFFF);
        s_mesaScreen = FrameGetScreenRect();
        AtSetAgentSource(&MESA_SOURCE);
        m_view = FrameCreate(0, 0, 1, MesaViewProc, nullptr, nullptr);
        FrameSetRect(m_view, {0, 0}, s_mesaScreen);
        FrameRegisterMsg(m_view, FRAME_MSG_RENDER);
        AgentTextInit();
    }
    void End() {
        FrameDestroy(m_view);
        AgentTextDestroy();
        AtSetAgentSource(nullptr);
    }
    float Unit() const { return s_mesaScreen.x / float(m_width); }

    HFrame m_view = 0;
};

TEST_F(AgentTextMesaTest, ANegativeNumberReadsItsCellsLeftToRight) {
    Begin();
    s_mesaAgentPos[1] = {0, 1, 7};  // the body anchor (12 up) at the centre
    AgentFloatRec rec = {};
    rec.agent = 1;
    rec.value = -1234;
    AgentTextCreateFloat(m_view, AtModelNumberProc, rec);
    for (int i = 0; i < 6; ++i)
        DrawFrame();
    // Each character covers the right half of the one before: across the rows through the digits,
    // the cells' colours stand in the order of the cells (by their mean column).
    std::map<GrColor, std::pair<double, uint32_t>> where;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column)
            for (uint32_t cell : {10u, 1u, 2u, 3u, 4u}) {
                const GrColor want = UiArt::CellColor(265567, cell);
                if (UiTesting::Near(At(column, row), want)) {
                    where[want].first += column;
                    ++where[want].second;
                }
            }
    std::vector<std::pair<double, GrColor>> byColumn;
    for (const auto& [colour, sum] : where)
        byColumn.push_back({sum.first / sum.second, colour});
    std::sort(byColumn.begin(), byColumn.end());
    std::vector<GrColor> order;
    for (const auto& [column, colour] : byColumn)
        order.push_back(colour);
    std::vector<GrColor> expected;
    for (uint32_t cell : {10u, 1u, 2u, 3u, 4u})
        expected.push_back(UiArt::CellColor(265567, cell));
    EXPECT_EQ(expected, order);
    End();
}

TEST_F(AgentTextMesaTest, TwoPlatesAtOneSpotDoNotOverlap) {
    Begin();
    s_mesaAgentPos[1] = s_mesaAgentPos[2] = {0, 1, -7};
    std::vector<HFrame> plates;
    for (AgentId agent : {1u, 2u}) {
        AgentNameRec rec = {};
        rec.agent = agent;
        rec.background = 1;
        rec.name = TextEncodeId(1);
        plates.push_back(AgentTextCreateName(m_view, rec));
        // Blank names: the plates take their size without glyphs over the backgrounds.
        FrameTextDecoded decoded = {0, u"      "};
        FrameSendInternal(Frame::FromId(FrameGetChild(plates.back(), 0)), FRAME_MSG_TEXT_DECODED, &decoded,
                          nullptr);
    }
    for (int i = 0; i < 4; ++i)
        DrawFrame();
    // Each plate's quarter-black background greys the white; where two lay over each other the
    // grey would darken twice.
    uint32_t grey = 0, darker = 0;
    for (uint32_t row = 0; row < m_height; ++row)
        for (uint32_t column = 0; column < m_width; ++column) {
            const uint32_t r = (At(column, row) >> 16) & 0xFF;
            if (r < 0xF0 && r > 0xA8)
                ++grey;
            else if (r <= 0xA8)
                ++darker;
        }
    EXPECT_EQ(0u, darker);
    const Rect a = FrameGetFrameRect(plates[0]), b = FrameGetFrameRect(plates[1]);
    EXPECT_LE(a.y1, b.y0 + 0.01f);
    const float u = Unit();
    const float area = ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0)) / (u * u);
    EXPECT_NEAR(area, float(grey), area * 0.15f + 4);
    EXPECT_GT(grey, 0u);
    End();
}

}  // namespace
