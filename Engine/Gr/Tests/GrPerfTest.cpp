// Performance counters over their periods, and performance graphs as back ends read them.
#include "Engine/Gr/Tests/GrTestEnv.h"

namespace {

// Runs the performance counters through frames on a fake clock and reads them back per period,
// then creates performance graphs and reads them by id, as a back end does. The counters outlive a
// single test, so SetUp resets them each time; the clock is a member and therefore exists before
// that reset. In the counter tests, additions go to the open frame and GrPerfEndFrame closes it.
// The graph tests follow one graph through creation, reads and closing, and follow rendered values
// through a queue flush.
class GrPerfCounters : public ::testing::Test {
protected:
    void SetUp() override { IGrPerfResetForTest(); }
    Testing::FakeClock clock;
};

TEST_F(GrPerfCounters, OnlyBackEndCountersMayBeAdded) {
    const char* text =
        "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || (counter == "
        "GR_COUNTER_MATERIAL_PASSES) || (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || (counter == "
        "GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || (counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == "
        "GR_COUNTER_VIDMEM_TOTAL)";
    for (uint32_t counter = 0; counter < GR_COUNTERS + 1; ++counter) {
        // Indices 2, 6, 7 and 14 to 17 are the seven counters named in the expected text. The loop
        // also tries GR_COUNTERS itself, one past the last valid index, which must fail the same
        // assertion.
        const bool allowed = counter == 2 || counter == 6 || counter == 7 || (counter >= 14 && counter <= 17);
        if (allowed) {
            GrPerfAddCounter(counter, 3);
            EXPECT_EQ(3u, GrPerfGetCounter(counter, GR_PERIOD_CURRENT)) << counter;
        } else {
            EXPECT_ASSERT(GrPerfAddCounter(counter, 1), text);
        }
    }
    EXPECT_ASSERT(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
    EXPECT_ASSERT(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
}

TEST_F(GrPerfCounters, PeriodsReadTheSnapshots) {
    EXPECT_EQ(0u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME));  // right after start
    // No frame has ended yet, so an average would have nothing to divide by.
    EXPECT_ASSERT(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), "frames");
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 2);
    clock.Advance(16);
    GrPerfEndFrame();
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 3);
    clock.Advance(16);
    GrPerfEndFrame();
    // These 4 draws belong to a frame that never ends here: only the current period shows them,
    // while the second and the total stay at 2 + 3 = 5.
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 4);
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE));  // 5 over 2 frames, half up
    EXPECT_EQ(4u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT));
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(5u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND));
    EXPECT_EQ(5u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL));
    EXPECT_EQ(2u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL));
}

TEST_F(GrPerfCounters, FramesEvery100MsReadTenPerSecond) {
    // 35 frames of 100 ms make 3.5 seconds. A count restarted at each whole second would read 5
    // here, and one that never restarted would read 35, so 10 pins a full second's worth.
    for (uint32_t i = 0; i < 35; ++i) {
        clock.Advance(100);
        GrPerfEndFrame();
    }
    EXPECT_EQ(10u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND));
    EXPECT_EQ(35u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL));
    EXPECT_EQ(1u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_AVERAGE));
}

TEST_F(GrPerfCounters, WrappedCounterStillReadsItsDifference) {
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, 0xFFFFFFF0u);
    GrPerfEndFrame();
    // 0xFFFFFFF0 + 0x20 wraps to 0x10. The last frame still reads 0x20, because the unsigned
    // subtraction 0x10 - 0xFFFFFFF0 wraps back; the total shows the wrapped 0x10, and the average
    // halves that.
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, 0x20);
    GrPerfEndFrame();
    EXPECT_EQ(0x20u, GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(0x10u, GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_TOTAL));
    EXPECT_EQ(0x8u, GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_AVERAGE));  // over 2 frames
}

class GrPerfGraphs : public GrTest::GrFixture {};

TEST_F(GrPerfGraphs, ToggleLimitsAndState) {
    const char16_t* names[] = {u"a", u"b"};
    const GrColor colors[] = {1, 2};
    std::vector<const char16_t*> toggleNames(33, u"t");
    EXPECT_ASSERT(GrPerfGraphCreate(u"g", 2, names, colors, GrRange{0, 1}, 33, toggleNames.data()),
                  "toggleCount <= 32");
    EXPECT_ASSERT(GrPerfGraphCreate(u"g", 0, names, colors, GrRange{0, 1}, 0, nullptr), "seriesCount");
    EXPECT_ASSERT(GrPerfGraphCreate(nullptr, 2, names, colors, GrRange{0, 1}, 0, nullptr), "title");

    HGrPerfGraph graph = GrPerfGraphCreate(u"g", 2, names, colors, GrRange{0, 1}, 32, toggleNames.data());
    // Taken while the graph is open, because the reads after the close have only the id to go by.
    const uint32_t id =
        static_cast<CGrIdObject*>(IGrIdFromHandle(graph, GR_KEY_PERF_GRAPH, DDI_ID_PERF_GRAPH))->m_id;
    const char16_t* title;
    uint32_t series, toggles, state;
    const char16_t* const* seriesNames;
    const char16_t* const* toggleNamesOut;
    const uint32_t* colorsOut;
    const float* range;
    GrPerfGraphRead(id, &title, &series, &seriesNames, &colorsOut, &range, &toggles, &toggleNamesOut, &state);
    EXPECT_EQ(2u, series);
    EXPECT_EQ(32u, toggles);
    // One bit per toggle, all on at creation; this is why 32 is the limit.
    EXPECT_EQ(0xFFFFFFFFu, state);
    // Goes through the callback table handed to the back end, so the slot and the signature are
    // tested too. The value 5 replaces the whole state, leaving toggles 0 and 2 on.
    reinterpret_cast<decltype(&GrPerfGraphSetToggles)>(rec.callbacks[GR_CORE_PERF_GRAPH_SET_TOGGLES])(id, 5);
    GrPerfGraphRead(id, &title, &series, &seriesNames, &colorsOut, &range, &toggles, &toggleNamesOut, &state);
    EXPECT_EQ(5u, state);
    GrPerfGraphClose(graph);

    // A back end that still holds the id reads an empty graph, and its toggle choice is dropped.
    series = toggles = 7;
    // The outputs were preset to 7, so a 0 shows that the read wrote them rather than left them
    // alone.
    GrPerfGraphRead(id, &title, &series, &seriesNames, &colorsOut, &range, &toggles, &toggleNamesOut, &state);
    EXPECT_EQ(0u, series);
    EXPECT_EQ(0u, toggles);
    GrPerfGraphSetToggles(id, 1);
    series = 7;
    GrPerfGraphRead(1000, &title, &series, &seriesNames, &colorsOut, &range, &toggles, &toggleNamesOut,
                    &state);
    EXPECT_EQ(0u, series);
}

TEST_F(GrPerfGraphs, RenderedValuesAreReadDuringTheFlush) {
    const char16_t* names[] = {u"a", u"b"};
    const GrColor colors[] = {1, 2};
    HGrPerfGraph graph = GrPerfGraphCreate(u"g", 2, names, colors, GrRange{0, 1}, 0, nullptr);
    std::vector<uint32_t> seen;
    rec.onRecord = [&](uint32_t, const DdiRecord& record) {
        if (record.type == DDI_CMD_PERF_GRAPH) {
            // The record refers to its values by address, at byte 12, so they are copied out while
            // the flush is still running.
            const uint32_t* values = DdiResolve<const uint32_t>(record.data, 12);
            seen.assign(values, values + 2);
        }
    };
    const uint32_t values[] = {11, 22};
    GrPerfGraphRender(graph, values);
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ((std::vector<uint32_t>{11, 22}), seen);
    GrPerfGraphClose(graph);
}

}  // namespace
