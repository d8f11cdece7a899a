// What every graphics back end owes the core, as one test suite parameterised by back end. A test
// executable includes this header in exactly one source file and instantiates the suite with its
// back ends:
//     INSTANTIATE_TEST_SUITE_P(Recorder, GrContract, ::testing::Values(GrBackEndParam{"Recorder", Bind...}),
//                              GrBackEndParamName);
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A back end bound for the length of one test.
class IGrBackEndBinding {
public:
    // The fixture owns the binding through this base type, so deleting it must reach the derived
    // destructor, where an implementation can undo its binding.
    virtual ~IGrBackEndBinding() = default;
    // The id is passed to GrDeviceCreate, GrDeviceQuery and DdiExecute, so it selects the back end
    // under test.
    virtual uint32_t InterfaceId() const = 0;
    // Draw items outside a batch are a broken invariant for some back ends, a failure for others.
    virtual bool AssertsOnStrayBatchItems() const { return false; }
};

struct GrBackEndParam {
    const char* name;
    // Returns a new object on each call; the fixture takes ownership and deletes it in TearDown.
    IGrBackEndBinding* (*bind)();
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, and names must be
// unique within one instantiation.
inline std::string GrBackEndParamName(const ::testing::TestParamInfo<GrBackEndParam>& info) {
    return info.param.name;
}

// Gives each test a freshly bound back end and a device that is created only when first asked for.
// SetUp binds, Device creates, and TearDown undoes both in reverse order.
class GrContract : public ::testing::TestWithParam<GrBackEndParam> {
protected:
    void SetUp() override {
        m_binding.reset(GetParam().bind());
        m_interface = m_binding->InterfaceId();
    }
    void TearDown() override {
        // The device is closed while its back end is still bound; only then is the binding
        // released. Tests that never called Device have nothing to close.
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        m_device = nullptr;
        m_binding.reset();
    }
    HGrDevice Device() {
        // Creation is delayed so that a test can work with the bound interface alone, as the query
        // test does.
        if (!m_device)
            m_device = GrDeviceCreate(m_interface, 0, nullptr);
        return m_device;
    }
    uint32_t DeviceId() {
        // The id read below is that of the current device, so one has to exist first.
        Device();
        return GrDeviceGetCurrentId();
    }
    // Appends a record of words (after the header) to queue 2.
    void Record(uint32_t type, const std::vector<uint32_t>& words) {
        // The header takes 8 bytes, the byte count and then the type, so two words make a 16-byte
        // record with its parameters at offsets 8 and 12. The type is written here at offset 4;
        // the size goes to the allocation.
        uint8_t* record = GrDeviceAllocCommand(Device(), 2, 8 + 4 * uint32_t(words.size()));
        DdiWriteWord(record, 4, type);
        for (size_t i = 0; i < words.size(); ++i)
            DdiWriteWord(record, 8 + 4 * uint32_t(i), words[i]);
    }

    std::unique_ptr<IGrBackEndBinding> m_binding;
    uint32_t m_interface = 0;
    HGrDevice m_device = nullptr;
};

// Device is not called here, so the back end has to answer by interface id alone. The 64 is the
// capacity of text in char16_t units.
TEST_P(GrContract, AnswersAQueryWithoutADevice) {
    char16_t text[64];
    uint32_t caps = 0xDEAD;
    uint64_t memory = 1;
    ASSERT_TRUE(GrDeviceQuery(m_interface, 0, 64, text, &caps, &memory));
    EXPECT_LT(Testing::Utf8(text).size(), 64u);
}

// Keeps one context alive through mode, state, flush, end of frame and validation. Its destruction
// follows in TearDown.
TEST_P(GrContract, KeepsAContextFromCreationToDestruction) {
    ASSERT_NE(nullptr, Device());
    GrDeviceSetMode(Device(), GR_MODE_WINDOWED);
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(Device()));
    const GrColor black = 0xFF000000;
    GrDeviceClear(Device(), 3, black);
    GrDeviceSetViewport(Device(), GrRect{0, 0, 1, 1});
    GrDeviceSetFog(Device(), 0xFF808080, 10, 100);
    GrDeviceSetHazeRange(Device(), 50, 200);
    const float plane[1][4] = {{0, 1, 0, -2}};
    GrDeviceSetClipPlanes(Device(), 1, plane);
    EXPECT_TRUE(GrDeviceFlush(Device()));
    GrDeviceEndFrame(Device());
    EXPECT_TRUE(GrDeviceValidate(Device()));
}

TEST_P(GrContract, AnswersUnknownTypesWithFailureAndGoesOn) {
    ASSERT_NE(nullptr, Device());
    // Flushes what creating the device may have queued, so the next result comes from the test's
    // own record.
    EXPECT_TRUE(GrDeviceFlush(Device()));
    Record(19, {});
    EXPECT_FALSE(GrDeviceFlushQueues(Device()));
    if (m_binding->AssertsOnStrayBatchItems()) {
        // Sent directly, so that no queue keeps the record after the assertion.
        uint32_t item[12] = {48, DDI_CMD_BATCH_DRAW_GEOSET};
        // The item is 48 bytes, 12 words with the header included, the same size as the 10
        // parameter words recorded in the other branch.
        EXPECT_ASSERT(DdiExecute(m_interface, DeviceId(), sizeof(item), item, nullptr, GR_QUEUES),
                      "Encountered draw command outside of draw batch");
    } else {
        Record(DDI_CMD_BATCH_DRAW_GEOSET, std::vector<uint32_t>(10, 0));
        EXPECT_FALSE(GrDeviceFlushQueues(Device()));
    }
    // Three records that fail come before a good one in the same flush, which shows that the back
    // end reads on past them instead of stopping.
    Record(31, {});
    Record(40, {7});
    Record(DDI_CMD_BATCH_MATERIAL, {1, 0});  // an item outside a batch
    // These are the bits of 1.0f, since Record takes raw words and the viewport holds floats.
    const uint32_t one = 0x3F800000;
    Record(DDI_CMD_SET_VIEWPORT, {0, 0, one, one, 0});  // the last record decides the stream's result
    EXPECT_TRUE(GrDeviceFlushQueues(Device()));
}

TEST_P(GrContract, StopsMalformedStreamsWithUnknownRecord) {
    const uint32_t deviceId = DeviceId();
    // The streams below need a live context id, so that a failure comes from their shape and not
    // from a missing context.
    ASSERT_NE(DDI_INVALID_ID, deviceId);
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        // Set only where the stream must end in the middle of its words.
        uint32_t bytes;  // 0: all the words
    };
    // Each record starts with its byte count and type. The cut header has a good 12-byte record
    // and then 4 bytes, too few for the next 8-byte header. The clip plane count 0x10000000 times
    // 16 bytes per plane is 2^32, which wraps to 0 in 32 bits and would pass a careless size
    // check. The overrunning batch claims 24 bytes, but its 16-byte header and 16-byte item need
    // 32. The short one claims 36 and leaves 4 bytes after its item.
    const Case cases[] = {
        {"zero byte count", {0, DDI_CMD_DISABLE_CAPS, 0}, 0},
        {"under a header", {4, DDI_CMD_DISABLE_CAPS, 0}, 0},
        {"not a multiple of 4", {13, DDI_CMD_DISABLE_CAPS, 0, 0}, 0},
        {"past the end", {16, DDI_CMD_DISABLE_CAPS, 0}, 0},
        {"header cut short", {12, DDI_CMD_VALIDATE, 0, 8}, 16},
        {"shorter than its type", {8, DDI_CMD_SET_VIEWPORT}, 0},
        {"clip planes without their planes", {16, DDI_CMD_SET_CLIP_PLANES, 0, 2}, 0},
        {"clip plane count that overflows", {16, DDI_CMD_SET_CLIP_PLANES, 0, 0x10000000}, 0},
        {"load without its words", {12, DDI_CMD_LOAD_TEXTURES, 3}, 0},
        {"batch total past the end", {16, DDI_CMD_DRAW_BATCH, 0, 64}, 0},
        {"batch total under its header", {16, DDI_CMD_DRAW_BATCH, 0, 8}, 0},
        {"batch items overrun the total",
         {16, DDI_CMD_DRAW_BATCH, 0, 24, 16, DDI_CMD_BATCH_MATERIAL, 1, 0},
         0},
        {"batch items short of the total",
         {16, DDI_CMD_DRAW_BATCH, 0, 36, 16, DDI_CMD_BATCH_MATERIAL, 1, 0, 0},
         0},
        {"batch item of zero bytes", {16, DDI_CMD_DRAW_BATCH, 0, 24, 0, DDI_CMD_BATCH_MATERIAL}, 0},
        {"foreign record inside a batch", {16, DDI_CMD_DRAW_BATCH, 0, 28, 12, DDI_CMD_DISABLE_CAPS, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream(c.words.size() * 4);
        std::memcpy(stream.data(), c.words.data(), stream.size());
        const uint32_t bytes = c.bytes ? c.bytes : uint32_t(stream.size());
        // Executing directly gives the interpreter's exact error code, where a queue flush reports
        // only success or failure.
        EXPECT_EQ(DDI_ERR_UNKNOWN_RECORD, DdiExecute(m_interface, deviceId, bytes, stream.data(), nullptr, 2))
            << c.what;
    }
}

TEST_P(GrContract, CaptureWritesTheWholeDestination) {
    ASSERT_NE(nullptr, Device());
    const GrColor red = 0xFFFF0000;
    GrDeviceClear(Device(), 1, red);
    GrDeviceEndFrame(Device());
    // The pixel starts with a filler value, so any write shows. The test asks only that it
    // changes, not that it is red, because a back end need not really draw.
    uint32_t pixel = 0xCDCDCDCD;
    GrDeviceCapture(Device(), GR_FORMAT_ARGB_8888, GrDims{1, 1}, &pixel);
    EXPECT_NE(0xCDCDCDCDu, pixel);
}

TEST_P(GrContract, ReadsPerformanceGraphsDuringTheFlush) {
    ASSERT_NE(nullptr, Device());
    const char16_t* names[] = {u"a"};
    const GrColor colors[] = {0xFFFFFFFF};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Graph", 1, names, colors, GrRange{0, 10}, 0, nullptr);
    const uint32_t values[] = {5};
    GrPerfGraphRender(graph, values);
    EXPECT_TRUE(GrDeviceFlush(Device()));
    // The graph stays open until the first flush has run; the second flush checks that the device
    // carries on after it is closed.
    GrPerfGraphClose(graph);
    EXPECT_TRUE(GrDeviceFlush(Device()));
}
