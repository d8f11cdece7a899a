// The device: creation, interface choice, queues and flushes, metrics and dirty state, frames,
// render targets, fog and the callback table.
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestEnv.h"
#include "Testing/LogCapture.h"

namespace {

using GrTest::F;
using Testing::GrRecorded;

// ---- Creation and the interface choice ----

class GrDeviceCreation : public ::testing::Test {
protected:
    // The choice of interface is kept for the whole process, so without this reset one test's
    // choice would decide the next one's.
    void SetUp() override {
        IGrDeviceResetForTest();
        IGrPerfResetForTest();
    }
    Testing::FakeClock clock;
};

TEST_F(GrDeviceCreation, NewDeviceStartsAsTheDefaultsSay) {
    // The recorder plays the back end and must exist before the device, whose creation already
    // sends it a record.
    Testing::GrRecorder rec;
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0x1234, nullptr);
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(GrDeviceIsCreated());
    EXPECT_EQ(GrTest::DeviceId(device), GrDeviceGetCurrentId());
    ASSERT_EQ(std::vector<uint32_t>{DDI_CMD_CREATE_CONTEXT}, rec.Types());
    EXPECT_EQ(0x1234u, rec.records[0].Word(8));
    ASSERT_NE(nullptr, rec.callbacks);
    EXPECT_EQ(GrCoreCallbacks, rec.callbacks);

    CGrDevice* ptr = IGrDeviceGet(GrTest::DeviceId(device));
    EXPECT_EQ(1u, ptr->m_fogStack.Count());
    // All bits but 0x80000 start dirty. This has to be read before the metric queries below,
    // because the first of them applies the mask.
    EXPECT_EQ(0xFFF7FFFFu, ptr->m_dirty);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        for (uint32_t metric = 0; metric < GR_METRICS; ++metric)
            EXPECT_EQ(metric == GR_METRIC_SHADER_QUALITY ? 3u : 0u,
                      GrDeviceGetModeMetric(device, mode, metric));
    }
    // The first query outside a frame applies everything but 0x80000.
    ASSERT_EQ(1u, rec.OfType(DDI_CMD_VALIDATE).size());
    // The loops made GR_MODES times GR_METRICS queries, yet one record came out: once applied, the
    // mask is clear and later queries send nothing.
    EXPECT_EQ(0xFFF7FFFFu, rec.OfType(DDI_CMD_VALIDATE)[0].Word(8));
    EXPECT_EQ(GR_MODE_NONE, GrDeviceGetMode(device));
    EXPECT_EQ(GR_DEVICE_STATUS_NONE, GrDeviceGetStatus(nullptr));
    // Without a mode the answer is 0, although each mode stores 3 for this metric.
    EXPECT_EQ(0u, GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY));  // no mode chosen

    // The frame-time graph, as a back end reads it through slot 21.
    const char16_t* title;
    uint32_t series, toggles, toggleState;
    const char16_t* const* names;
    const char16_t* const* toggleNames;
    const uint32_t* colors;
    const float* range;
    GrPerfGraphRead(ptr->m_frameGraph->m_id, &title, &series, &names, &colors, &range, &toggles, &toggleNames,
                    &toggleState);
    EXPECT_EQ("Frame Time (ms)", Testing::Utf8(title));
    // ASSERT rather than EXPECT, as the lines below read the second name and colour.
    ASSERT_EQ(2u, series);
    EXPECT_EQ("Time", Testing::Utf8(names[0]));
    EXPECT_EQ("Smooth time", Testing::Utf8(names[1]));
    EXPECT_EQ(0xFF4040FFu, colors[0]);
    EXPECT_EQ(0xFFFFFF00u, colors[1]);
    EXPECT_EQ(0.0f, range[0]);
    EXPECT_EQ(100.0f, range[1]);
    EXPECT_EQ(0u, toggles);
    EXPECT_EQ(0xFFFFFFFFu, toggleState);

    // The id is read while the handle is still valid, to check after closing that it is no longer
    // live.
    const uint32_t id = GrTest::DeviceId(device);
    rec.Clear();
    GrTest::CloseDevice(device);
    EXPECT_EQ(std::vector<uint32_t>{DDI_CMD_DESTROY_CONTEXT}, rec.Types());
    EXPECT_FALSE(GrDeviceIsCreated());
    EXPECT_EQ(GR_DEVICE_STATUS_NONE, GrDeviceGetStatus(nullptr));
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_DEVICE, id));
}

TEST_F(GrDeviceCreation, FailedCreationFlushDestroysTheDevice) {
    for (uint32_t code : {DDI_ERR_DEVICE_LOST, DDI_ERR_NO_DEVICE, DDI_ERR_FAILED, DDI_ERR_UNKNOWN_RECORD}) {
        // A fresh recorder for each code, so the list of types starts empty and holds this
        // attempt's two records only.
        Testing::GrRecorder rec;
        rec.failTypes[DDI_CMD_CREATE_CONTEXT] = code;
        Testing::LogCapture log;
        EXPECT_EQ(nullptr, GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr));
        EXPECT_FALSE(GrDeviceIsCreated());
        // The back end keeps a failed context until the destruction's record frees it.
        EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_CREATE_CONTEXT, DDI_CMD_DESTROY_CONTEXT}), rec.Types());
        EXPECT_TRUE(log.Contains("creation failed"));
    }
}

TEST_F(GrDeviceCreation, TemplateGivesMetricsModeAndTitle) {
    Testing::GrRecorder rec;
    HGrDevice first = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    GrDeviceSetMode(first, GR_MODE_FULLSCREEN);
    GrDeviceSetModeMetric(first, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 800);
    // U+00E9 lies outside ASCII, so the title also shows the conversion: the back end's side reads
    // it as the UTF-8 bytes C3 A9.
    GrDeviceSetTitle(first, u"Window \u00e9");
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_DX9, 0, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(second));
    EXPECT_EQ(800u, GrDeviceGetModeMetric(second, GR_MODE_HIDDEN, GR_METRIC_WIDTH));
    EXPECT_STREQ("Window \xc3\xa9", IGrDeviceGetTitle(GrTest::DeviceId(second)));
    GrTest::CloseDevice(second);
    GrTest::CloseDevice(first);
}

TEST_F(GrDeviceCreation, AutomaticChoiceTriesNullThenDirect3dThenOpenGl) {
    struct Case {
        const char* what;
        uint32_t result1, caps1, result2, caps2;
        uint32_t expected;
    };
    const Case cases[] = {
        {"interface 1 answers", DDI_OK, 0, DDI_OK, 0, GR_INTERFACE_DX9},
        {"interface 1 excluded by its caps", DDI_OK, DDI_CAPS_NOT_AUTOMATIC, DDI_OK, 0, GR_INTERFACE_GL},
        {"interface 1 fails", DDI_ERR_FAILED, 0, DDI_OK, 0x7, GR_INTERFACE_GL},
        {"nothing qualifies", DDI_ERR_NO_DEVICE, 0, DDI_OK, DDI_CAPS_NOT_AUTOMATIC, GR_INTERFACE_DX9},
    };
    // An interface qualifies when its query succeeds and its caps lack DDI_CAPS_NOT_AUTOMATIC.
    // GR_INTERFACE_DX9 is preferred, GR_INTERFACE_GL comes next, and when neither qualifies the
    // result is GR_INTERFACE_DX9 again.
    for (const Case& c : cases) {
        // Forgets the choice kept from the previous case; without it the first case's answer would
        // come back four times.
        IGrDeviceResetForTest();
        Testing::GrRecorder rec1(GR_INTERFACE_DX9);
        Testing::GrRecorder rec2(GR_INTERFACE_GL);
        rec1.queryResult = c.result1;
        rec1.caps = c.caps1;
        rec2.queryResult = c.result2;
        rec2.caps = c.caps2;
        EXPECT_EQ(c.expected, GrDeviceChooseInterface()) << c.what;
        // Each candidate got one query for adapter 0 without text, sent with context 0.
        for (const Testing::GrRecorder* rec : {&rec1, &rec2}) {
            // GR_QUEUES is one past the last queue and marks a record sent directly, outside the
            // queues. An interface that was not asked has no query here and passes without a
            // check.
            for (const GrRecorded& query : rec->OfType(DDI_CMD_QUERY)) {
                EXPECT_EQ(0u, query.context);
                EXPECT_EQ(GR_QUEUES, query.queue);
                EXPECT_EQ(0u, query.Word(8));
                EXPECT_EQ(0u, query.Word(12));
            }
        }
        // The answer is kept for the process, whatever later queries say.
        rec1.queryResult = rec2.queryResult = DDI_ERR_FAILED;
        EXPECT_EQ(c.expected, GrDeviceChooseInterface()) << c.what;
    }
}

TEST_F(GrDeviceCreation, AutomaticDeviceUsesTheChosenInterface) {
    Testing::GrRecorder rec(GR_INTERFACE_GL);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_AUTO, 0, nullptr);
    ASSERT_NE(nullptr, device);
    // The device reports the interface that was chosen, not GR_INTERFACE_AUTO.
    EXPECT_EQ(GR_INTERFACE_GL, GrDeviceGetInterface(device));
    GrTest::CloseDevice(device);
}

TEST_F(GrDeviceCreation, UnknownInterfaceAsserts) {
    EXPECT_ASSERT(GrDeviceCreate(5, 0, nullptr), "No valid case for switch variable 'interfaceId'");
    uint32_t caps;
    uint64_t memory;
    EXPECT_ASSERT(GrDeviceQuery(4, 0, 0, nullptr, &caps, &memory),
                  "No valid case for switch variable 'interfaceId'");
    EXPECT_FALSE(GrDeviceIsCreated());
}

TEST_F(GrDeviceCreation, QueryAndModeListFillTheirOutputs) {
    Testing::GrRecorder rec;
    // Eight units filled with x: the name is cut to seven characters so that the terminator still
    // fits.
    char16_t text[8] = u"xxxxxxx";
    uint32_t caps = 0;
    uint64_t memory = 0;
    rec.caps = 0x1234;
    // The low 32 bits of this value are 0, so a size squeezed through 32 bits would come back as
    // 0.
    rec.videoMemory = 5ull << 32;  // more than 32 bits hold
    ASSERT_TRUE(GrDeviceQuery(GR_INTERFACE_DX9, 0, 8, text, &caps, &memory));
    EXPECT_EQ("Recordi", Testing::Utf8(text));
    EXPECT_EQ(0x1234u, caps);
    EXPECT_EQ(5ull << 32, memory);

    uint32_t w, h, bits, hz;
    ASSERT_TRUE(GrDeviceEnumModes(GR_INTERFACE_DX9, 0, 1, &w, &h, &bits, &hz));
    EXPECT_EQ((std::vector<uint32_t>{1024, 768, 32, 60}), (std::vector<uint32_t>{w, h, bits, hz}));
    // Index 2 is past the recorder's last mode. The call fails but still writes zeros, so callers
    // don't keep the values of the mode before.
    EXPECT_FALSE(GrDeviceEnumModes(GR_INTERFACE_DX9, 0, 2, &w, &h, &bits, &hz));
    EXPECT_EQ(0u, w + h + bits + hz);
    EXPECT_ASSERT(GrDeviceEnumModes(GR_INTERFACE_DX9, 0, 0, nullptr, &h, &bits, &hz), "width");
}

// ---- Queues and flushes ----

class GrDeviceQueues : public GrTest::GrFixture {};

TEST_F(GrDeviceQueues, RecordsGoToTheirQueuesAndQueuesRunInOrder) {
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
    // The records are made in the reverse of their running order: viewport in queue 2, texture
    // change in queue 1, destruction in queue 0. The flush goes by queue, not by the time of the
    // call.
    GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
    const uint32_t rect[4] = {0, 0, 1, 1};
    IGrIdTextureChanged(tex, rect);
    IGrIdInvalidate(DDI_ID_TEXTURE, tex);
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    const std::vector<uint32_t> types = {DDI_CMD_DESTROY_OBJECT, DDI_CMD_TEXTURE_CHANGED,
                                         DDI_CMD_SET_VIEWPORT};
    EXPECT_EQ(types, rec.Types());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}),
              (std::vector<uint32_t>{rec.records[0].queue, rec.records[1].queue, rec.records[2].queue}));
    // Each non-empty queue reaches the back end as one stream.
    EXPECT_EQ(3u, rec.streams);
    GrTest::CloseTexture(texture);
}

TEST_F(GrDeviceQueues, EmptyFlushCallsNoBackEnd) {
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ(0u, rec.streams);
}

TEST_F(GrDeviceQueues, RecordMadeDuringItsOwnQueueMovesToTheNext) {
    // Made while queue 2 runs: it waits in queue 0 for the next flush and then precedes that
    // flush's queue-1 and queue-2 records. Made while queue 0 runs: it still runs in queue 1.
    bool appended = false;
    // Runs inside the flush, while the back end is working through a stream, which is the moment
    // when new records must not go into the queue being read.
    rec.onRecord = [&](uint32_t context, const DdiRecord& record) {
        if (record.type == DDI_CMD_DISABLE_CAPS && !appended) {
            appended = true;
            // Asks for queue 2 while that queue runs. The value 7 at byte 8 identifies the record
            // when it turns up in the next flush.
            uint8_t* made = IGrDeviceAllocCommand(context, 2, 12);
            DdiWriteWord(made, 4, DDI_CMD_END_FRAME);
            DdiWriteWord(made, 8, 7);
        }
        if (record.type == DDI_CMD_DESTROY_OBJECT) {
            uint8_t* made = IGrDeviceAllocCommand(context, 0, 12);
            DdiWriteWord(made, 4, DDI_CMD_DEBUG_OVERLAY);
            DdiWriteWord(made, 8, 1);
        }
    };
    GrDeviceDisableCaps(m_device, 1);
    // GrDeviceDisableCaps flushes by itself, so its record is already here. The one made during it
    // is not: it still waits in queue 0.
    EXPECT_EQ(std::vector<uint32_t>{DDI_CMD_DISABLE_CAPS}, rec.Types());
    rec.Clear();
    HGrTexture texture = GrTest::MakeTexture();
    IGrIdSetBit(m_id, DDI_ID_TEXTURE, GrTest::TextureId(texture));
    // Queue 0 already holds the waiting end-of-frame record, so the destruction runs second. Its
    // callback then asks for queue 0, which is running, and lands in queue 1 ahead of the viewport
    // in queue 2.
    GrTest::CloseTexture(texture);  // destroy record in queue 0
    GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    const std::vector<uint32_t> types = {DDI_CMD_END_FRAME, DDI_CMD_DESTROY_OBJECT, DDI_CMD_DEBUG_OVERLAY,
                                         DDI_CMD_SET_VIEWPORT};
    EXPECT_EQ(types, rec.Types());
    EXPECT_EQ(0u, rec.records[0].queue);
    EXPECT_EQ(7u, rec.records[0].Word(8));
    EXPECT_EQ(1u, rec.records[2].queue);
}

TEST_F(GrDeviceQueues, FlushReportsTheLastNonEmptyQueueAndEmptiesFailedOnes) {
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    IGrIdSetBit(m_id, DDI_ID_TEXTURE, tex);
    const uint32_t rect[4] = {0, 0, 1, 1};

    rec.failTypes[DDI_CMD_TEXTURE_CHANGED] = DDI_ERR_DEVICE_LOST;
    IGrIdTextureChanged(tex, rect);  // queue 1 fails, queue 2 succeeds
    GrDeviceSetViewport(m_device, GrRect{0, 0, 1, 1});
    // Queue 1 failed but queue 2 came later and succeeded, and the last non-empty queue decides
    // the result. A true result therefore doesn't mean that every record went through.
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));

    IGrIdTextureChanged(tex, rect);  // queue 1 is the last non-empty one
    EXPECT_FALSE(GrDeviceFlushQueues(m_device));
    rec.Clear();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));  // the failed record is not retried
    EXPECT_EQ(0u, rec.streams);

    // A failing record followed by a succeeding one: the stream succeeds.
    rec.failTypes[DDI_CMD_SET_FOG] = DDI_ERR_FAILED;
    // Fog and haze share one stream. The same rule holds inside it: the last record's result
    // counts, so a fog failure shows only when fog comes last, as in the second flush.
    GrDeviceSetFog(m_device, 0, 0, 0);
    GrDeviceSetHazeRange(m_device, 0, 0);
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    GrDeviceSetFog(m_device, 0, 0, 0);
    EXPECT_FALSE(GrDeviceFlushQueues(m_device));
    GrTest::CloseTexture(texture);
}

TEST_F(GrDeviceQueues, PointerSlotsFollowTheQueueTheRecordLandedIn) {
    uint32_t target = 0;
    uint32_t seen = 0;
    bool once = false;
    rec.onRecord = [&](uint32_t context, const DdiRecord& record) {
        if (record.type == DDI_CMD_DISABLE_CAPS && !once) {
            once = true;
            uint8_t* made = IGrDeviceAllocCommand(context, 2, 16);  // lands in queue 0
            DdiWriteWord(made, 4, DDI_CMD_PERF_GRAPH);
            // The pointer goes into the table of the queue the record landed in, and byte 12 keeps
            // the slot. Filing it under the queue that was asked for would make the resolve look
            // in the wrong table.
            IGrDeviceSetCommandPointer(context, made, 12, &target);
        }
        if (record.type == DDI_CMD_PERF_GRAPH)
            seen = *DdiResolve<uint32_t>(record.data, 12);
    };
    GrDeviceDisableCaps(m_device, 0);
    // Set after the pointer was stored: reading 42 shows that the slot leads to the variable
    // itself and not to a copy of its earlier value 0.
    target = 42;
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ(42u, seen);
    // Slots can be resolved only while a stream runs; outside a flush there is no table to look
    // in.
    EXPECT_ASSERT(DdiResolvePointer(0), "table");
}

TEST_F(GrDeviceQueues, AllocationChecksItsQueue) {
    // Both entry points check the queue, each with its own parameter name in the text.
    EXPECT_ASSERT(IGrDeviceAllocCommand(m_id, 3, 8), "type < GR_QUEUES");
    EXPECT_ASSERT(GrDeviceAllocCommand(m_device, 3, 8), "queue < GR_QUEUES");
}

// ---- Metrics, modes and the apply step ----

class GrDeviceMetrics : public GrTest::GrFixture {};

TEST_F(GrDeviceMetrics, EachMetricMarksItsDirtyBitsOnlyInTheCurrentMode) {
    // Indexed by metric number, so a metric added in the middle shifts the rows after it. Some
    // metrics share a bit, and one sets three: 0x82400 is 0x80000, 0x2000 and 0x400 together. A 0
    // means that the change sends nothing.
    const uint32_t expected[GR_METRICS] = {
        0x1,    0x4,     0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
        0x8000, 0x20000, 0x800, 0x82400, 0,    0,     0,     0,     0,     0,      0,      0,      0};
    for (uint32_t metric = 0; metric < GR_METRICS; ++metric) {
        SCOPED_TRACE(metric);
        rec.Clear();
        // Neither call may mark anything: the first writes to a mode that isn't current, the
        // second passes false for the notification. Both still store their values, and the 5 is
        // read back at the end of the round.
        IGrDeviceSetMetric(m_id, GR_MODE_FULLSCREEN, metric, 5, true);  // not the current mode
        IGrDeviceSetMetric(m_id, GR_MODE_WINDOWED, metric, 6, false);   // no notification
        EXPECT_TRUE(GrDeviceValidate(m_device));
        EXPECT_EQ(0u, rec.streams);
        // The public setter refuses the two texture limits, so they are set through the internal
        // one, which the callback table also offers to the back end.
        if (metric == GR_METRIC_TEXTURE_MAX_CX || metric == GR_METRIC_TEXTURE_MAX_CY) {
            EXPECT_ASSERT(GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, metric, 7),
                          metric == GR_METRIC_TEXTURE_MAX_CX ? "metric != GR_METRIC_TEXTURE_MAX_CX"
                                                             : "metric != GR_METRIC_TEXTURE_MAX_CY");
            IGrDeviceSetMetric(m_id, GR_MODE_WINDOWED, metric, 7, true);
        } else {
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, metric, 7);
        }
        EXPECT_TRUE(GrDeviceValidate(m_device));
        const std::vector<GrRecorded> validates = rec.OfType(DDI_CMD_VALIDATE);
        if (expected[metric]) {
            ASSERT_EQ(1u, validates.size());
            EXPECT_EQ(expected[metric], validates[0].Word(8));
        } else {
            EXPECT_TRUE(validates.empty());
        }
        EXPECT_EQ(7u, GrDeviceGetMetric(m_device, metric));
        EXPECT_EQ(5u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, metric));
        uint32_t value = 0;
        EXPECT_TRUE(IGrDeviceGetMetric(m_id, metric, &value));
        EXPECT_EQ(7u, value);
    }
    EXPECT_ASSERT(GrDeviceSetModeMetric(m_device, GR_MODES, 0, 0), "mode < GR_MODES");
    EXPECT_ASSERT(GrDeviceSetModeMetric(m_device, 0, GR_METRICS, 0), "metric < GR_METRICS");
}

TEST_F(GrDeviceMetrics, SwitchingModeMarksAllButOneBit) {
    // The fixture's device is already windowed and fully applied, so choosing the same mode again
    // leaves nothing to send.
    EXPECT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED));  // unchanged: nothing dirty
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(0u, rec.streams);
    GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
    // Asking for the status is itself enough to apply the new mode; no explicit validate is
    // needed.
    EXPECT_EQ(GR_DEVICE_STATUS_OK, GrDeviceGetStatus(m_device));  // applies first
    ASSERT_EQ(1u, rec.OfType(DDI_CMD_VALIDATE).size());
    EXPECT_EQ(0xFFF7FFFFu, rec.OfType(DDI_CMD_VALIDATE)[0].Word(8));
    EXPECT_ASSERT(GrDeviceSetMode(m_device, 3), "mode < GR_MODES");

    // The back end's own switch marks everything only with its flag.
    rec.Clear();
    IGrDeviceSetMode(m_id, GR_MODE_HIDDEN, false);
    // 9 is no valid mode, so the check below shows that the call really wrote its output.
    uint32_t mode = 9;
    EXPECT_TRUE(IGrDeviceGetMode(m_id, &mode));
    EXPECT_EQ(GR_MODE_HIDDEN, mode);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(0u, rec.streams);
    IGrDeviceSetMode(m_id, GR_MODE_WINDOWED, true);
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(0xFFF7FFFFu, rec.OfType(DDI_CMD_VALIDATE)[0].Word(8));
}

TEST_F(GrDeviceMetrics, FailedApplyKeepsTheMaskForTheNextTry) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_GAMMA, 1);
    rec.failTypes[DDI_CMD_VALIDATE] = DDI_ERR_DEVICE_LOST;
    EXPECT_FALSE(GrDeviceValidate(m_device));
    // Adds a second dirty bit between the two tries: 0x20 from the gamma metric was kept, the
    // title brings 0x10000, and the retry carries both as 0x10020.
    GrDeviceSetTitle(m_device, u"x");
    rec.failTypes.clear();
    EXPECT_TRUE(GrDeviceValidate(m_device));
    const std::vector<GrRecorded> validates = rec.OfType(DDI_CMD_VALIDATE);
    ASSERT_EQ(2u, validates.size());
    EXPECT_EQ(0x20u, validates[0].Word(8));
    EXPECT_EQ(0x10020u, validates[1].Word(8));
    // The successful try cleared the mask, so this call adds no third record.
    EXPECT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(2u, rec.OfType(DDI_CMD_VALIDATE).size());
}

TEST_F(GrDeviceMetrics, QueriesApplyOnlyOutsideAFrame) {
    GrDeviceClear(m_device, 0, 0);  // opens the frame
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    // Inside a frame the new value is returned at once, but nothing is sent; applying state has to
    // wait until the frame is over.
    EXPECT_EQ(640u, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(m_device));
    EXPECT_TRUE(rec.OfType(DDI_CMD_VALIDATE).empty());
    GrDeviceEndFrame(m_device);
    rec.Clear();
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    EXPECT_EQ(800u, GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH));
    ASSERT_EQ(1u, rec.OfType(DDI_CMD_VALIDATE).size());
    EXPECT_EQ(0x2000u, rec.OfType(DDI_CMD_VALIDATE)[0].Word(8));
}

TEST_F(GrDeviceMetrics, BackEndSideReadsConstantsTitleAndShaderQuality) {
    const float a[4] = {1, 2, 3, 4};
    // Setting register 2 first stretches the list to three registers of four floats, with the
    // skipped ones filled with 0. values[10] is the third component of register 2, as 2 * 4 + 2 =
    // 10.
    GrDeviceSetConstant(m_device, 2, a);
    uint32_t count = 0;
    const float* values = nullptr;
    IGrDeviceGetConstants(m_id, &count, &values);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0.0f, values[0]);
    EXPECT_EQ(0.0f, values[7]);
    EXPECT_EQ(3.0f, values[10]);
    EXPECT_STREQ("Untitled", IGrDeviceGetTitle(m_id));
    EXPECT_EQ(nullptr, IGrDeviceGetParentWindow(m_id));
    EXPECT_EQ(3u, IGrDeviceGetShaderQuality(m_id));
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_SHADER_QUALITY, 1);
    EXPECT_EQ(1u, IGrDeviceGetShaderQuality(m_id));
    uint32_t value = 0;
    // The width was not set in this test and the call answers false, whereas the metrics set to 7
    // in the test above answer true.
    EXPECT_FALSE(IGrDeviceGetMetric(m_id, GR_METRIC_WIDTH, &value));
}

// ---- Frames ----

class GrDeviceFrames : public GrTest::GrFixture {};

TEST_F(GrDeviceFrames, EndFrameAloneOpensAndClosesAFrame) {
    GrDeviceEndFrame(m_device);
    const std::vector<uint32_t> types = {DDI_CMD_PERF_GRAPH, DDI_CMD_END_FRAME};
    EXPECT_EQ(types, rec.Types());
    // 0 says that no mode change happened since the previous end of a frame.
    EXPECT_EQ(0u, rec.records[1].Word(8));
    EXPECT_EQ(1u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL));
    // With the frame closed, the fog record just waits in its queue for the next flush.
    GrDeviceSetFog(m_device, 0, 0, 0);
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_SET_FOG).size());  // queued, not flushed
    EXPECT_FALSE(IGrDeviceGet(m_id)->InFrame());
}

TEST_F(GrDeviceFrames, ModeChangeIsReportedWithTheNextEndFrameOnly) {
    // The back end's notice raises the reset count and leaves a mark that the next end-of-frame
    // record carries as 1. Sending it clears the mark, so the second record says 0.
    IGrDeviceModeChanged(m_id);
    EXPECT_EQ(1u, GrDeviceGetResetCount(m_device));
    GrDeviceEndFrame(m_device);
    GrDeviceEndFrame(m_device);
    const std::vector<GrRecorded> ends = rec.OfType(DDI_CMD_END_FRAME);
    ASSERT_EQ(2u, ends.size());
    EXPECT_EQ(1u, ends[0].Word(8));
    EXPECT_EQ(0u, ends[1].Word(8));
    GrDeviceReset(m_device);
    EXPECT_EQ(2u, GrDeviceGetResetCount(m_device));
    // The reset goes to the back end directly, past the queues, which the recorder shows as
    // GR_QUEUES.
    EXPECT_EQ(GR_QUEUES, rec.OfType(DDI_CMD_RESET_DEVICE)[0].queue);
}

// The present count follows presents and resets, never plain frames.
TEST_F(GrDeviceFrames, ThePresentCountGrowsWithPresentsAndResetsOnly) {
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(0u, GrDeviceGetPresentCount(m_device));
    GrDevicePresent(m_device);
    // A null device stands for the current one.
    EXPECT_EQ(1u, GrDeviceGetPresentCount(nullptr));
    EXPECT_EQ(2u, rec.OfType(DDI_CMD_END_FRAME).size()) << "a present ends its frame";
    // The back end's notice and the reset each add one to both counts: presents go from 1 to 3,
    // resets from 0 to 2.
    IGrDeviceModeChanged(m_id);
    GrDeviceReset(m_device);
    EXPECT_EQ(3u, GrDeviceGetPresentCount(m_device));
    EXPECT_EQ(2u, GrDeviceGetResetCount(m_device));
    // Presents and resets leave every pass an ordinary one.
    EXPECT_EQ(0u, GrDeviceGetPassMode(m_device));
    EXPECT_EQ(0u, GrDeviceGetPassMode(nullptr));
}

// The frame time as the graph receives it: {ms, smoothed ms}. Fast frames are smoothed with a
// carry; a frame of 0.25 s or more is shown as it is plus the carry, which restarts at 0.
TEST_F(GrDeviceFrames, FrameTimeIsSmoothedAndSlowFramesCarry) {
    struct Step {
        uint32_t ms;
        uint32_t shown;
    };
    // smoothed 0.0125, shown 0.0125, carry 0.0875; smoothed 0.0234375, shown 0.034375, carry
    // 0.153125; slow: shown 0.4 + 0.153125, carry 0; then smoothed 0.03300781, shown 0.03300781.
    const Step steps[] = {{100, 12}, {100, 34}, {400, 553}, {100, 33}};
    // The numbers follow from three rules. Smoothed is 7/8 of the old value plus 1/8 of the new
    // frame; shown is smoothed plus 1/8 of the carry; the carry gains the frame less what was
    // shown. In the second step 0.0234375 + 0.0875 / 8 = 0.034375. The slow frame leaves the
    // smoothed value alone, and the graph drops fractions, so 12.5 ms reads 12.
    for (const Step& step : steps) {
        clock.Advance(step.ms);
        rec.Clear();
        GrDeviceEndFrame(m_device);
        const std::vector<GrRecorded> graphs = rec.OfType(DDI_CMD_PERF_GRAPH);
        ASSERT_EQ(1u, graphs.size());
        const CGrPerfGraph* graph = IGrDeviceGet(m_id)->m_frameGraph;
        EXPECT_EQ(graph->m_id, graphs[0].Word(8));
        EXPECT_EQ(step.ms, graph->m_values[0]);
        EXPECT_EQ(step.shown, graph->m_values[1]);
    }
}

TEST_F(GrDeviceFrames, ModuleStepsRunInOrderAfterTheFrame) {
    // Static because the steps are plain function pointers: a lambda can convert to one only if it
    // captures nothing.
    static std::vector<std::string> s_order;
    s_order.clear();
    // The table is shared by the whole process, so it is copied here and put back after the frame;
    // otherwise later tests would call these lambdas.
    GrDeviceModuleSteps saved = *IGrDeviceSteps();
    GrDeviceModuleSteps& steps = *IGrDeviceSteps();
    steps.releaseModelQueue = [](uint32_t) { s_order.push_back("models"); };
    steps.lightEndSubFrame = [](uint32_t) { s_order.push_back("light slots"); };
    steps.fontEndFrame = [] { s_order.push_back("font"); };
    steps.lightEndFrame = [] {
        // The frame counter splits the sequence: the light step must run before this frame is
        // counted, the texture budget after it. The names pushed change if either side moves.
        s_order.push_back(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL) ? "light late" : "light");
    };
    steps.textureResetBudget = [] {
        s_order.push_back(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL) ? "budget" : "budget early");
    };
    steps.materialPollFiles = [] { s_order.push_back("materials"); };
    steps.textureProcessFrame = [] { s_order.push_back("texture mods"); };
    steps.cubeFrameStep = [] { s_order.push_back("cubes"); };
    steps.glyphEndFrame = [] { s_order.push_back("glyphs"); };
    GrDeviceEndFrame(m_device);
    *IGrDeviceSteps() = saved;
    const std::vector<std::string> expected = {"models",    "light slots",  "font",  "light", "budget",
                                               "materials", "texture mods", "cubes", "glyphs"};
    EXPECT_EQ(expected, s_order);
}

TEST_F(GrDeviceFrames, BackBufferTargetFlushesAtOnceTextureTargetWaits) {
    HGrTexture texture = GrTest::MakeTexture();
    GrDeviceSetRenderTarget(m_device, texture, true, nullptr);
    EXPECT_TRUE(rec.OfType(DDI_CMD_SET_RENDER_TARGET).empty());
    EXPECT_TRUE(IGrDeviceGet(m_id)->InSubFrame());
    EXPECT_ASSERT(GrDeviceSetRenderTarget(m_device, texture, true, nullptr), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceSetRenderTarget(m_device, nullptr, false, nullptr), "texture || useDepthBuffer");
    // The sub-frame is still open here, yet the depth argument's text is the one expected, so that
    // check comes before the sub-frame one.
    EXPECT_ASSERT(GrDeviceSetRenderTarget(m_device, texture, false, texture),
                  "!depthTexture || useDepthBuffer");
    // Going back to the back buffer closes the sub-frame and flushes. That flush also delivers the
    // texture target's waiting record, hence two records, in the order of the calls;
    // DDI_INVALID_ID names the back buffer.
    GrDeviceSetRenderTarget(m_device, nullptr, true, nullptr);
    const std::vector<GrRecorded> targets = rec.OfType(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(2u, targets.size());
    EXPECT_EQ(GrTest::TextureId(texture), targets[0].Word(8));
    EXPECT_EQ(DDI_INVALID_ID, targets[1].Word(8));
    EXPECT_FALSE(IGrDeviceGet(m_id)->InSubFrame());
    GrTest::CloseTexture(texture);  // the device released it
}

TEST_F(GrDeviceFrames, FogOutsideAFrameCarriesInFrameZeroAndMarksDirty) {
    // Outside a frame the call does two things: it queues a record whose word at byte 20 is 0 and
    // marks the fog dirty. Inside a frame that word is 1 and the mark is left out.
    GrDeviceSetFog(m_device, 0xFF00FF00, 1, 2);
    GrDeviceSetViewport(m_device, GrRect{0, 0, 0.5f, 0.5f});
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const std::vector<GrRecorded> validates = rec.OfType(DDI_CMD_VALIDATE);
    ASSERT_EQ(1u, validates.size());
    EXPECT_EQ(GR_DIRTY_FOG | GR_DIRTY_VIEWPORT, validates[0].Word(8));
    EXPECT_EQ(0u, rec.OfType(DDI_CMD_SET_FOG)[0].Word(20));
    rec.Clear();
    GrDeviceSetFog(m_device, 0xFF00FF00, 1, 2);  // the frame is open now
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(1u, rec.OfType(DDI_CMD_SET_FOG)[0].Word(20));
    EXPECT_TRUE(rec.OfType(DDI_CMD_VALIDATE).empty());
}

TEST_F(GrDeviceFrames, PoppingFogResendsTheEntryBelow) {
    // The stack begins with one entry that has to stay, so popping needs at least two.
    EXPECT_ASSERT(GrDevicePopFog(m_device), "ptr->m_fogStack.Count() >= 2");
    GrDeviceSetFog(m_device, 0x11, 1, 2);
    GrDeviceSetHazeRange(m_device, 3, 4);
    GrDevicePushFog(m_device);
    GrDeviceSetFog(m_device, 0x22, 5, 6);
    GrDeviceSetHazeRange(m_device, 7, 8);
    GrDeviceFlushQueues(m_device);
    rec.Clear();
    // The back end is told single values and knows no stack, so popping has to send the fog and
    // the haze of the uncovered entry again.
    GrDevicePopFog(m_device);
    GrDeviceFlushQueues(m_device);
    ASSERT_EQ((std::vector<uint32_t>{DDI_CMD_SET_FOG, DDI_CMD_SET_HAZE}), rec.Types());
    // Words of a record: its size in bytes, its type, then the payload, here the colour, the two
    // distances as float bits and the in-frame flag. Six words make 24 bytes.
    EXPECT_EQ((std::vector<uint32_t>{24, DDI_CMD_SET_FOG, 0x11, F(1), F(2), 0}), Words(rec.records[0]));
    EXPECT_EQ((std::vector<uint32_t>{20, DDI_CMD_SET_HAZE, F(3), F(4), 0}), Words(rec.records[1]));
}

TEST_F(GrDeviceFrames, MisuseAssertsWithItsText) {
    EXPECT_ASSERT(GrDeviceSetViewport(m_device, GrRect{-0.1f, 0, 1, 1}), "viewport.x0 >= 0");
    EXPECT_ASSERT(GrDeviceSetViewport(m_device, GrRect{0, 0, 1.5f, 1}), "viewport.x1 <= 1");
    EXPECT_ASSERT(GrDeviceSetViewport(m_device, GrRect{0.5f, 0, 0.25f, 1}), "viewport.x1 >= viewport.x0");
    EXPECT_ASSERT(GrDeviceSetTitle(m_device, nullptr), "title");
    EXPECT_ASSERT(GrDeviceSetDebugMode(m_device, GR_DEBUGS), "mode < GR_DEBUGS");
    uint32_t pixel;
    EXPECT_ASSERT(GrDeviceCapture(m_device, GR_FORMAT_DXT1, GrDims{1, 1}, &pixel),
                  "!(flags & IMG_FMT_COMPRESSED)");
    EXPECT_ASSERT(GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{1, 1}, nullptr), "bits");
    // A clear opens the frame and its sub-frame, in which the three calls below are refused.
    // Ending the frame afterwards leaves the device closed for the fixture's teardown.
    GrDeviceClear(m_device, 0, 0);
    EXPECT_ASSERT(GrDeviceValidate(m_device), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceWindowCommand(m_device, 0, 0, 0), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceGetWindow(m_device), "!ptr->InSubFrame()");
    GrDeviceEndFrame(m_device);
}

TEST_F(GrDeviceFrames, WindowAndCaptureRequestsReadTheirAnswersAfterTheFlush) {
    EXPECT_EQ(rec.window, GrDeviceGetWindow(m_device));
    EXPECT_TRUE(GrDeviceWindowCommand(m_device, 2, 1, 0));
    // The recorder's back buffer is 4 x 2 ARGB; a 3 x 3 RGB 565 capture converts the 3 x 2 overlap.
    uint16_t pixels[9];
    // The filler shows which pixels a capture writes and which it leaves alone.
    std::fill(std::begin(pixels), std::end(pixels), 0xABCD);
    GrDeviceCapture(m_device, GR_FORMAT_RGB_565, GrDims{3, 3}, pixels);
    // The two images have different row lengths, 4 in the back buffer and 3 in the capture: x = 2,
    // y = 1 reads source pixel 6 and lands in pixel 5.
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_RGB_565, GR_FORMAT_ARGB_8888, rec.backBuffer[y * 4 + x]),
                      pixels[y * 3 + x]);
    }
    // The first pixel of the third row, which lies below the back buffer, keeps its filler.
    EXPECT_EQ(0xABCDu, pixels[6]);
    rec.hasBackBuffer = false;
    // Without a back buffer the whole target is cleared, including the row that the capture above
    // left alone.
    GrDeviceCapture(m_device, GR_FORMAT_RGB_565, GrDims{3, 3}, pixels);
    for (uint16_t pixel : pixels)
        EXPECT_EQ(0u, pixel);
}

TEST_F(GrDeviceFrames, CursorHoldsItsTextureUntilReplaced) {
    HGrTexture texture = GrTest::MakeTexture();
    const uint32_t tex = GrTest::TextureId(texture);
    GrDeviceSetCursor(m_device, texture, GrPoint{1, 1});
    // Gives up the test's own reference. The device took one of its own in GrDeviceSetCursor and
    // drops it once another cursor, or none, is set.
    GrTest::CloseTexture(texture);
    EXPECT_TRUE(IGrIdIsLive(DDI_ID_TEXTURE, tex));  // the device still holds it
    GrDeviceSetCursor(m_device, nullptr, GrPoint{0, 0});
    EXPECT_FALSE(IGrIdIsLive(DDI_ID_TEXTURE, tex));
    GrDeviceFlushQueues(m_device);
    const std::vector<GrRecorded> cursors = rec.OfType(DDI_CMD_SET_CURSOR);
    ASSERT_EQ(2u, cursors.size());
    // The record carries the id and not the handle, so it still names the texture after that
    // texture is gone.
    EXPECT_EQ(tex, cursors[0].Word(8));
    EXPECT_EQ(DDI_INVALID_ID, cursors[1].Word(8));
}

// Back ends find these functions by slot number and cast them back to their real types, which the
// compiler can't check. A function in the wrong slot would show only here or as a bad call.
TEST(GrDeviceCallbacks, TableHoldsEachSlotsFunctionThenNull) {
    struct Slot {
        uint32_t slot;
        GrCoreProc proc;
    };
    const Slot slots[] = {
        {GR_CORE_EMPTY, reinterpret_cast<GrCoreProc>(IGrEmptyProc)},
        {GR_CORE_DEVICE_GET_CONSTANTS, reinterpret_cast<GrCoreProc>(IGrDeviceGetConstants)},
        {GR_CORE_DEVICE_GET_METRIC, reinterpret_cast<GrCoreProc>(IGrDeviceGetMetric)},
        {GR_CORE_DEVICE_GET_MODE, reinterpret_cast<GrCoreProc>(IGrDeviceGetMode)},
        {GR_CORE_DEVICE_GET_PARENT_WINDOW, reinterpret_cast<GrCoreProc>(IGrDeviceGetParentWindow)},
        {GR_CORE_DEVICE_GET_TITLE, reinterpret_cast<GrCoreProc>(IGrDeviceGetTitle)},
        {GR_CORE_DEVICE_SET_METRIC, reinterpret_cast<GrCoreProc>(IGrDeviceSetMetric)},
        {GR_CORE_DEVICE_SET_MODE, reinterpret_cast<GrCoreProc>(IGrDeviceSetMode)},
        {GR_CORE_DEVICE_MODE_CHANGED, reinterpret_cast<GrCoreProc>(IGrDeviceModeChanged)},
        {GR_CORE_ID_SET_BIT, reinterpret_cast<GrCoreProc>(IGrIdSetBit)},
        {GR_CORE_PERF_ADD_COUNTER, reinterpret_cast<GrCoreProc>(GrPerfAddCounter)},
        {GR_CORE_PERF_GRAPH_READ, reinterpret_cast<GrCoreProc>(GrPerfGraphRead)},
        {GR_CORE_PERF_GRAPH_SET_TOGGLES, reinterpret_cast<GrCoreProc>(GrPerfGraphSetToggles)},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(s.proc, GrCoreCallbacks[s.slot]) << s.slot;
    // The table has one entry past the last slot, a null that ends it; a new slot must keep it
    // last.
    EXPECT_EQ(nullptr, GrCoreCallbacks[GR_CORE_CALLBACKS]);
}

}  // namespace
