#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Engine/Gr/Gr.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

uint32_t Switch(Dx9Context* c, bool on) {
    uint8_t record[12];
    DdiWriteWord(record, 0, 12);
    DdiWriteWord(record, 4, DDI_CMD_DEBUG_OVERLAY);
    DdiWriteWord(record, 8, on ? 1 : 0);
    return Dx9OverlayRecord(c, DdiRecord{record, 12, DDI_CMD_DEBUG_OVERLAY});
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class OverlayDevice {
public:
    OverlayDevice() : m_scope(D3dFindProfile("modern")) {
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        EXPECT_NE(nullptr, device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
        EXPECT_TRUE(GrDeviceValidate(device));
        GrDeviceSetCurrent(device);
        context = ContextOf(device);
    }
    ~OverlayDevice() {
        for (HGrPerfGraph g : graphs)
            GrPerfGraphClose(g);
        CloseDevice(device);
    }
    HGrPerfGraph Graph(const GrRange& range, uint32_t toggles = 0) {
        static const char16_t* const names[] = {u"a", u"b"};
        static const GrColor colors[] = {0xFFFF0000, 0xFF00FF00};
        static const char16_t* const toggleNames[] = {u"t0", u"t1", u"t2"};
        graphs.push_back(GrPerfGraphCreate(u"Frame", 2, names, colors, range, toggles, toggleNames));
        return graphs.back();
    }
    void Send(HGrPerfGraph g, float a, float b) {
        const uint32_t values[2] = {Bits(a), Bits(b)};
        GrPerfGraphRender(g, values);
        GrDeviceFlush(device);
    }

    HGrDevice device = nullptr;
    Dx9Context* context = nullptr;
    std::vector<HGrPerfGraph> graphs;

private:
    CProfileScope m_scope;
};

TEST(Dx9Overlay, SwitchingMakesItOnceAndALostDeviceAnswersTwo) {
    OverlayDevice d;
    EXPECT_EQ(0u, Switch(d.context, false));
    EXPECT_EQ(nullptr, d.context->overlay);  // off before any on does nothing
    EXPECT_EQ(0u, Switch(d.context, true));
    Dx9PerfOverlay* made = d.context->overlay;
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0u, Switch(d.context, false));
    EXPECT_FALSE(made->visible);
    EXPECT_EQ(nullptr, Dx9OverlayPrepare(d.context, 800, 600));
    EXPECT_EQ(0u, Switch(d.context, true));
    EXPECT_EQ(made, d.context->overlay);
    d.context->devLost = true;
    EXPECT_EQ(DDI_ERR_DEVICE_LOST, Switch(d.context, false));
    d.context->devLost = false;
}

TEST(Dx9Overlay, LayoutPlotsGridLabelsAndClampedValues) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph percent = d.Graph(GrRange{0, 100});
    d.Send(percent, 50, 50);  // before the first layout: dropped
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(0u, g->writePos);
    EXPECT_EQ(4, g->left);
    EXPECT_EQ(612, g->right);
    EXPECT_EQ(120, g->top);
    EXPECT_EQ(480, g->bottom);
    ASSERT_EQ(304u, g->historyPoints);
    EXPECT_EQ(4.0f, g->histories[0].x);
    EXPECT_EQ(6.0f, g->histories[1].x);
    EXPECT_EQ(480.0f, g->histories[303].y);
    EXPECT_EQ(0xFF00FF00u, g->histories[304].color);
    uint32_t grid = 0;
    for (uint32_t i = 0; i < g->lineCount; i += 2)
        if (g->lines[i].color == 0xFF7F7F7F) {
            EXPECT_EQ(5.0f, g->lines[i].x);
            EXPECT_EQ(float(120 + 36 * (grid + 1)), g->lines[i].y);
            ++grid;
        }
    EXPECT_EQ(9u, grid);
    const char* whole[] = {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(whole[i], g->labels[i]);

    // Drawn at the end of the frame: the grid and outline as lines, each history as a strip.
    const D3dDeviceState* state = D3dGetDeviceState(d.context->device);
    const uint32_t drawn = state->primitives;
    GrDeviceEndFrame(d.device);
    EXPECT_EQ(drawn + g->lineCount / 2 + 2 * 303, state->primitives);
    EXPECT_EQ(D3DFVF_XYZRHW | D3DFVF_DIFFUSE, state->fvf);

    d.Send(percent, 150, -20);  // above the top, below the bottom
    d.Send(percent, 25, NAN);
    EXPECT_EQ(120.0f, g->histories[0].y);
    EXPECT_EQ(480.0f, g->histories[304].y);
    EXPECT_EQ(390.0f, g->histories[1].y);
    EXPECT_EQ(480.0f, g->histories[305].y);
    EXPECT_EQ(2u, g->writePos);
}

TEST(Dx9Overlay, FractionRangesGetDecimalsAndAnEmptyRangePlotsAtTheBottom) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph unit = d.Graph(GrRange{0, 1});
    d.Send(unit, 0, 0);  // makes the graph object
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    EXPECT_STREQ("1.00", g->labels[0]);
    EXPECT_STREQ("0.10", g->labels[9]);
    g->maximum = g->minimum = 5;
    d.Send(unit, 5, 7);
    EXPECT_EQ(480.0f, g->histories[0].y);
    EXPECT_EQ(480.0f, g->histories[304].y);
    EXPECT_FALSE(std::isnan(g->histories[0].y));
}

TEST(Dx9Overlay, TabPagesAndAltLettersFlipTogglesKeepingTheHistoryUntilAResize) {
    OverlayDevice d;
    Switch(d.context, true);
    HGrPerfGraph first = d.Graph(GrRange{0, 100}, 3);
    d.Send(first, 1, 1);
    Dx9PerfGraph* g = Dx9OverlayPrepare(d.context, 800, 600);
    ASSERT_NE(nullptr, g);
    const uint32_t firstSlot = d.context->overlay->current;
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 0);
    EXPECT_EQ(firstSlot, d.context->overlay->current);  // one graph stays current

    d.Send(first, 1, 1);
    const uint32_t before = g->toggleWord;
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, 'x');
    EXPECT_EQ(before ^ 2u, g->toggleWord);
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '1');
    EXPECT_EQ(before, g->toggleWord);
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '!');
    EXPECT_EQ(before, g->toggleWord);
    Dx9OverlayKey(d.context, GR_WINDOW_SYSCHAR, '0');
    EXPECT_TRUE(g->changed);
    EXPECT_EQ(g, Dx9OverlayPrepare(d.context, 800, 600));
    EXPECT_FALSE(g->changed);
    EXPECT_EQ(1u, g->writePos);  // a toggle keeps the history
    EXPECT_EQ(g, Dx9OverlayPrepare(d.context, 640, 480));
    EXPECT_EQ(0u, g->writePos);  // a resize clears it
    EXPECT_EQ(224u, g->historyPoints);

    HGrPerfGraph second = d.Graph(GrRange{0, 10});
    d.Send(second, 1, 1);
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 1);  // back from the first wraps to the last graph
    EXPECT_NE(firstSlot, d.context->overlay->current);
    EXPECT_NE(nullptr, d.context->overlay->graphs[d.context->overlay->current]);
    Dx9OverlayKey(d.context, GR_WINDOW_TAB, 0);
    EXPECT_EQ(firstSlot, d.context->overlay->current);
}

}  // namespace
