/*
 * Checks how the frame loop turns ticks, renders, window sizes and posted events into messages for
 * frames. The tests run no event loop: Tick, Render and ClientSize hand-build an event and pass it
 * through Send straight to the matching handler. One listener frame, made afresh for each test,
 * has hooks that record what arrives, and the tests compare those records with the expected times.
 * Order matters, since a render hands on the time gathered by the ticks before it.
 */
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"

#include <cstring>
#include <vector>

namespace {

class FrameLoopTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        // The smoothing state outlives a single test, so a leftover carry or average would shift
        // the exact values expected below.
        FrameLoopReset();
        m_listener = Make(m_root);
        for (uint32_t msg : {FRAME_MSG_UPDATE, FRAME_MSG_RENDER, FRAME_MSG_PREPARE, FRAME_MSG_EVENT36})
            FrameRegisterMsg(m_listener, msg);
        spy.On(m_listener, FRAME_MSG_UPDATE, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_updates.push_back(*static_cast<FrameUpdateMsg*>(data));
            return false;
        });
        spy.On(m_listener, FRAME_MSG_PREPARE, [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
            m_prepared.push_back(*static_cast<float*>(data));
            return false;
        });
    }
    void TearDown() override {
        FrameLoopReset();
        FrameLayoutTest::TearDown();
    }
    void Tick(uint32_t ms) { Send(FrameTickHandler, EVENT_TICK, &ms, 4); }
    void Render() {
        const uint32_t param = 16;
        Send(FrameRenderHandler, EVENT_RENDER, &param, 4);
    }
    void ClientSize(uint32_t width, uint32_t height) {
        const uint32_t size[2] = {width, height};
        Send(FrameClientSizeHandler, EVENT_CLIENT_SIZE, size, 8);
    }
    static void Send(EvtHandlerProc handler, uint32_t id, const void* payload, uint32_t bytes) {
        // The header points at this local, so it is valid only until the handler returns.
        uint32_t stop = 0;
        const EvtHeader header = {0, id, bytes, &stop, nullptr};
        handler(&header, payload);
    }

    HFrame m_listener = 0;
    std::vector<FrameUpdateMsg> m_updates;
    std::vector<float> m_prepared;
};

TEST_F(FrameLoopTest, TicksAreSmoothedWithoutLosingTime) {
    // The values fit average += (raw - average) / 8, then smoothed = average + old carry / 8, with
    // the rest carried on. Second tick: 0.002 + 0.014 / 8 = 0.00375, plus 0.014 / 8 gives 0.0055,
    // leaving 0.014 + 0.016 - 0.0055 = 0.0245. The 300 ms tick skips this: it pays out 0.3 +
    // 0.032156 at once, empties the carry and leaves the average alone.
    struct {
        uint32_t ms;
        float smoothed;
        float carry;
        float average;
    } const ticks[] = {
        {16, 0.002f, 0.014f, 0.002f},          {16, 0.0055f, 0.0245f, 0.00375f},
        {16, 0.008344f, 0.032156f, 0.005281f}, {300, 0.332156f, 0.0f, 0.005281f},
        {16, 0.006621f, 0.009379f, 0.006621f},
    };
    float rawSum = 0;
    float smoothedSum = 0;
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.ms);
        Tick(t.ms);
        const FrameTickState state = FrameGetTickState();
        EXPECT_NEAR(t.smoothed, state.smoothed, 1e-6);
        EXPECT_NEAR(t.carry, state.carry, 1e-6);
        EXPECT_NEAR(t.average, state.average, 1e-6);
        rawSum += state.raw;
        smoothedSum += state.smoothed;
        EXPECT_NEAR(rawSum, smoothedSum + state.carry, 1e-6) << "the carry keeps the difference";
    }
    ASSERT_EQ(5u, m_updates.size());
    EXPECT_FLOAT_EQ(0.3f, m_updates[3].raw);
    EXPECT_FLOAT_EQ(FrameGetTickState().smoothed, m_updates[4].smoothed);
    EXPECT_ASSERT(Send(FrameTickHandler, EVENT_TICK, "12345678", 8), "hdr.bytes == sizeof(*data)");
}

TEST_F(FrameLoopTest, NothingIsDrawnBeforeTimePasses) {
    ClientSize(1280, 1024);
    Tick(0);
    EXPECT_TRUE(m_updates.empty()) << "smoothed 0: no update";
    Render();
    EXPECT_TRUE(m_prepared.empty()) << "and no drawing";
    Tick(16);
    Render();
    ASSERT_EQ(1u, m_prepared.size());
    // The frames get the smoothed 2 ms, not the 16 ms in the render event's payload.
    EXPECT_FLOAT_EQ(0.002f, m_prepared[0]);
    // A pump within the same millisecond renders nothing (the event loop can pace faster than that).
    const uint32_t zero = 0;
    Send(FrameRenderHandler, EVENT_RENDER, &zero, 4);
    EXPECT_EQ(1u, m_prepared.size());
}

TEST_F(FrameLoopTest, AMinimisedWindowPausesDrawingAndHandsOnTheTimeClamped) {
    ClientSize(1280, 1024);
    Tick(16);
    Render();
    ASSERT_EQ(1u, m_prepared.size());
    ClientSize(0, 0);
    // Five ticks of 400 ms make 2 s, well past the 1 s limit checked below.
    for (int i = 0; i < 5; ++i) {
        Tick(400);
        Render();
    }
    EXPECT_EQ(1u, m_prepared.size()) << "paused while minimised";
    ClientSize(800, 600);
    Tick(16);
    Render();
    ASSERT_EQ(2u, m_prepared.size());
    EXPECT_FLOAT_EQ(1.0f, m_prepared[1]) << "the paused time, clamped to 1 s";
    Tick(16);
    Render();
    // The time above the limit is dropped, not saved up: otherwise this draw would receive about
    // another second.
    EXPECT_LT(m_prepared[2], 0.25f);
}

TEST_F(FrameLoopTest, PostedEventsReachTheFramesWithTheirData) {
    // The data word must directly follow the posted header, because the hook reads it at
    // sizeof(EvtPosted).
    struct {
        EvtPosted posted;
        uint32_t data;
    } event = {{7, 0, nullptr, 4, 0}, 0xC0FFEEu};
    std::vector<uint32_t> seen;
    spy.On(m_listener, FRAME_MSG_EVENT36, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        EvtPosted posted;
        memcpy(&posted, data, sizeof(posted));
        uint32_t value;
        memcpy(&value, static_cast<uint8_t*>(data) + sizeof(EvtPosted), 4);
        seen.push_back(posted.postedId);
        seen.push_back(value);
        return false;
    });
    Send(FramePostedHandler, EVENT_POSTED, &event, sizeof(event));
    EXPECT_EQ((std::vector<uint32_t>{7, 0xC0FFEEu}), seen);
}

}  // namespace
