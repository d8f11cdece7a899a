// Drag and drop: targets asked on every move, drops by release or by the next press, cancelling,
// the data copy, and the order of the target changes.
#include "Engine/Frame/Tests/FrameInputFixture.h"

namespace {

// Fixture with one drag source and two possible targets side by side, and spies that write the
// drag messages of all frames into one list in order of arrival. Tests compare that list, so the
// order of messages is checked as well as their content.
class FrameDragTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        m_source = Place(m_root, {0, 0, 100, 100}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
        m_a = Place(m_root, {200, 0, 300, 100}, FRAME_MOUSE_DROP | FRAME_MOUSE_HOVER);
        m_b = Place(m_root, {400, 0, 500, 100}, FRAME_MOUSE_DROP | FRAME_MOUSE_HOVER);
        for (uint32_t msg : {FRAME_MSG_DRAG_END, FRAME_MSG_DRAG_MOVE})
            spy.On(Testing::SPY_ANY_FRAME, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                const auto* m = static_cast<const FrameDragSourceMsg*>(data);
                m_events.push_back({hdr.frameId, hdr.msgId, uint32_t(m->accept)});
                // The end message's data is read as a uint32_t, so a drag in these tests must
                // carry a pointer to at least four readable bytes, even when it is started with a
                // byte count of 0.
                if (hdr.msgId == FRAME_MSG_DRAG_END)
                    m_endData = *static_cast<const uint32_t*>(m->data);
                return false;
            });
        for (uint32_t msg : {FRAME_MSG_DRAG_OVER, FRAME_MSG_DROP})
            spy.On(Testing::SPY_ANY_FRAME, msg, [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                const auto* m = static_cast<const FrameDragTargetMsg*>(data);
                // A target answers by writing through the accept pointer, and only the frame in
                // m_accepter does so. The value is logged after the write, so an accepting
                // DRAG_OVER shows 7. Nothing is written for DROP, so a 7 logged there was already
                // in the message when it arrived.
                if (hdr.msgId == FRAME_MSG_DRAG_OVER && hdr.frameId == m_accepter)
                    *m->accept = 7;
                m_events.push_back({hdr.frameId, hdr.msgId, uint32_t(*m->accept)});
                return false;
            });
        spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_DRAG_HOVER,
               [this](const FrameMsgHdr& hdr, void* data, void*, uint32_t*) {
                   // The target bit is read while the message is being delivered, which shows
                   // whether the frame's state was changed before the frame was told.
                   m_events.push_back({hdr.frameId, hdr.msgId, uint32_t(reinterpret_cast<uintptr_t>(data)),
                                       Frame::FromId(hdr.frameId)->state.Test(FRAME_STATE_DRAG_TARGET)});
                   return false;
               });
    }
    struct Event {
        HFrame frame;
        uint32_t msg;
        uint32_t value;
        // Only DRAG_HOVER entries fill this in. The defaulted comparison includes it, so the other
        // entries must leave it false to match the three-value initialisers.
        bool targetBit = false;
        bool operator==(const Event&) const = default;
    };
    // Empties the list as it returns it, so that a later check sees only what happened since;
    // tests also call it just to drop the events of their setup moves.
    std::vector<Event> TakeEvents() {
        std::vector<Event> out;
        out.swap(m_events);
        return out;
    }
    // Press on the source and start a drag with the given mode.
    void Begin(uint32_t mode, uint32_t bytes) {
        // The pointer is moved onto the source before the press, so the press lands there and the
        // drag starts with the button down.
        Mouse(EVENT_MOUSE_MOVE, 50, 50);
        Mouse(EVENT_BUTTON_DOWN, 50, 50, 0, 1);
        FrameDragStart(m_source, 0, mode, 9, &m_payload, bytes);
    }

    // While m_accepter is 0 the spies write no acceptance, and the targets' DRAG_OVER entries log
    // 0.
    HFrame m_source = 0, m_a = 0, m_b = 0, m_accepter = 0;
    uint32_t m_payload = 0x1234;
    uint32_t m_endData = 0;
    std::vector<Event> m_events;
};

TEST_F(FrameDragTest, AReleaseOverAnAcceptingTargetDropsAndTheSourceHearsTheAcceptance) {
    struct Row {
        bool accepts;
        uint32_t endValue;
    };
    for (const Row& row : {Row{true, 7}, Row{false, 0}}) {
        m_accepter = row.accepts ? m_a : 0;
        Begin(1, sizeof(m_payload));
        m_payload = 0x5678;  // the drag carries its own copy
        Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
        TakeEvents();
        Mouse(EVENT_BUTTON_UP, 250, 50, 0);
        // The release asks the target once more instead of relying on the answer to the last move.
        // A non-zero answer brings the drop, then the source hears the result, and the target is
        // left last: 7 gives four events, 0 gives three because DROP is skipped.
        std::vector<Event> expected = {{m_a, FRAME_MSG_DRAG_OVER, row.endValue}};
        if (row.accepts)
            expected.push_back({m_a, FRAME_MSG_DROP, 7});
        expected.push_back({m_source, FRAME_MSG_DRAG_END, row.endValue});
        expected.push_back({m_a, FRAME_MSG_DRAG_HOVER, 0, false});
        EXPECT_EQ(expected, TakeEvents()) << row.accepts;
        EXPECT_EQ(0x1234u, m_endData);
        EXPECT_FALSE(FrameDragRunning());
        // Restored so that the next row's drag copies 0x1234 again.
        m_payload = 0x1234;
    }
}

TEST_F(FrameDragTest, WithoutTheReleaseBitTheNextPressDrops) {
    m_accepter = m_b;
    Begin(0, 0);
    // With mode 0 letting go of the button does not end the drag, so the following move is made
    // with no button held.
    Mouse(EVENT_BUTTON_UP, 50, 50, 0);
    EXPECT_TRUE(FrameDragRunning());
    Mouse(EVENT_MOUSE_MOVE, 450, 50);
    TakeEvents();
    Mouse(EVENT_BUTTON_DOWN, 450, 50, 0, 1);
    EXPECT_FALSE(FrameDragRunning());
    const std::vector<Event> events = TakeEvents();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ((Event{m_b, FRAME_MSG_DROP, 7}), events[1]);
    EXPECT_EQ(0x1234u, m_endData) << "the caller's pointer was kept";
    EXPECT_EQ(0u, Frame::FromId(m_b)->buttonState) << "the press that dropped is not processed further";
    // Pairs the press that dropped, so the button is not left down when the test ends.
    Mouse(EVENT_BUTTON_UP, 450, 50, 0);
}

TEST_F(FrameDragTest, MovingFromATargetToAnotherLeavesTheFirstBeforeEnteringTheSecond) {
    Begin(1, 0);
    Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
    TakeEvents();
    Mouse(EVENT_MOUSE_MOVE, 450, 50, EVT_BUTTON_NONE, 1);
    // The old target's bit is already clear when it hears the leave, and the new target's is
    // already set when it hears the enter. The source comes last because its message reports the
    // answer the new target has just given, here 0 since no frame accepts.
    EXPECT_EQ((std::vector<Event>{{m_a, FRAME_MSG_DRAG_HOVER, 0, false},
                                  {m_b, FRAME_MSG_DRAG_HOVER, 1, true},
                                  {m_b, FRAME_MSG_DRAG_OVER, 0},
                                  {m_source, FRAME_MSG_DRAG_MOVE, 0}}),
              TakeEvents());
    EXPECT_EQ(m_b, FrameGetDragTarget());
    EXPECT_EQ(m_source, FrameGetMouseFocus()) << "the hover frame stays during a drag";
    Mouse(EVENT_BUTTON_UP, 450, 50, 0);
}

TEST_F(FrameDragTest, EscapeAndADisabledSourceCancelAndTheEphemeralFrameStays) {
    m_accepter = m_a;
    const HFrame menu = Place(m_source, {600, 0, 700, 100}, 0, FRAME_STYLE_EPHEMERAL);
    Begin(1, 0);
    Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
    TakeEvents();
    Down(FRAME_KEY_ESCAPE);
    Up(FRAME_KEY_ESCAPE);
    EXPECT_FALSE(FrameDragRunning());
    EXPECT_TRUE(FrameIsValid(menu));
    const std::vector<Event> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    // The target under the pointer would have accepted with 7, so an end value of 0 tells a cancel
    // from a drop.
    EXPECT_EQ((Event{m_source, FRAME_MSG_DRAG_END, 0}), events[0]);
    // The cancel came from the keyboard with the button still down; it is released here so that
    // the next Begin starts from a fresh press.
    Mouse(EVENT_BUTTON_UP, 250, 50, 0);

    Begin(1, 4);
    Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
    TakeEvents();
    FrameEnable(m_source, false);
    EXPECT_FALSE(FrameDragRunning());
    EXPECT_EQ((Event{m_source, FRAME_MSG_DRAG_END, 0}), TakeEvents().at(0));
}

// A source whose window goes while it hears the drag's end (a bag closed as its slot's drag
// ends) hears the end once, whether the drag ended by a drop or by a cancel: its going ends no drag
// again, and nothing of it is touched after.
TEST_F(FrameDragTest, ASourceGoneWhileItHearsTheEndHearsItOnce) {
    m_accepter = m_a;
    for (const bool drop : {true, false}) {
        const HFrame window = Place(m_root, {0, 200, 100, 300});
        const HFrame source = Place(window, {0, 200, 100, 300}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
        // Runs in addition to the fixture's spy for any frame, which does the counting. Destroying
        // the window takes the source, its child, away in the middle of delivery; the handle is
        // captured by value because each round makes a new window.
        spy.On(source, FRAME_MSG_DRAG_END, [window](const FrameMsgHdr&, void*, void*, uint32_t*) {
            FrameDestroy(window);
            return false;
        });
        Mouse(EVENT_MOUSE_MOVE, 50, 250);
        Mouse(EVENT_BUTTON_DOWN, 50, 250, 0, 1);
        FrameDragStart(source, 0, 1, 9, &m_payload, sizeof(m_payload));
        Mouse(EVENT_MOUSE_MOVE, 250, 50, EVT_BUTTON_NONE, 1);
        TakeEvents();
        if (drop)
            Mouse(EVENT_BUTTON_UP, 250, 50, 0);
        else
            FrameCancelDrag();
        const std::vector<Event> events = TakeEvents();
        EXPECT_EQ(1, std::count_if(events.begin(), events.end(),
                                   [](const Event& e) { return e.msg == FRAME_MSG_DRAG_END; }))
            << (drop ? "dropped" : "cancelled");
        EXPECT_FALSE(FrameIsValid(window));
        EXPECT_FALSE(FrameDragRunning());
        // In the drop round the release has already happened as the drop itself; after a cancel
        // the button is still held and must come up before the next round presses it.
        if (!drop)
            Mouse(EVENT_BUTTON_UP, 250, 50, 0);
    }
}

}  // namespace
