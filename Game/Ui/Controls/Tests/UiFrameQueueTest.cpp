// The placement container's anchors and the frame queue's turns, headless over the frame system.
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"

#include <map>
#include <string>
#include <vector>

namespace {

class UiFrameQueueTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        m_parent = Child(m_root, 0, 0, 1000, 800);
    }
    HFrame Queue(uint32_t priority, uint32_t styles = 0, uint32_t isPrivate = 0, HFrame parent = 0) {
        UiFrameQueueCreate param = {priority, isPrivate};
        const HFrame frame =
            FrameCreate(parent ? parent : m_parent, styles, 0, UiFrameQueueProc, &param, nullptr);
        FrameSetRect(frame, {0, 0}, {1000, 800});
        return frame;
    }
    HFrame Add(HFrame queue, uint32_t code) {
        UiPlacementItemCreate item = {0, code, Testing::CFrameSpy::Proc(0), nullptr};
        HFrame child = 0;
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_QUEUE, &item, &child);
        Wants(child, {10, 10});
        return child;
    }
    // The shown children among the given ones.
    std::vector<HFrame> Shown(const std::vector<HFrame>& frames) {
        std::vector<HFrame> shown;
        for (HFrame f : frames) {
            if (FrameIsValid(f) && FrameIsShown(f))
                shown.push_back(f);
        }
        return shown;
    }
    HFrame m_parent = 0;
};

TEST_F(UiFrameQueueTest, ContainerAnchorsChildrenByItsNearestEdgeOrCentre) {
    struct Row {
        Vec2 pos;
        Vec2 childPos;  // a 20 x 10 child in a 200 x 100 container
    };
    const Row rows[] = {
        {{0, 0}, {0, 0}},
        {{800, 700}, {180, 90}},
        {{400, 350}, {90, 45}},
        {{790, 0}, {180, 0}},
        {{10, 690}, {0, 90}},
        {{380, 20}, {90, 0}},
        {{400, 0}, {90, 0}},      // equally far from both
                                  // edges: left
        {{600, 300}, {180, 45}},  // right edge nearer than the middle
    };
    const HFrame container = FrameCreate(m_parent, 0, 0, UiPlacementContainerProc, nullptr, nullptr);
    const HFrame child =
        UiPlacementContainerCreateItem(container, 0, 5, Testing::CFrameSpy::Proc(0), nullptr);
    Wants(child, {20, 10});
    EXPECT_EQ(child, UiPlacementContainerGetItem(container, 5));
    EXPECT_EQ(0u, UiPlacementContainerGetItem(container, 6));
    for (const Row& row : rows) {
        FrameSetRect(container, row.pos, {200, 100});
        FrameLayoutRun();
        Vec2 pos = {-1, -1};
        FrameGetGeometry(child, &pos, nullptr, nullptr, nullptr);
        EXPECT_EQ(row.childPos.x, pos.x) << row.pos.x << "," << row.pos.y;
        EXPECT_EQ(row.childPos.y, pos.y) << row.pos.x << "," << row.pos.y;
    }
    FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM, reinterpret_cast<void*>(uintptr_t(5)),
                 nullptr);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_ASSERT(FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM,
                               reinterpret_cast<void*>(uintptr_t(5)), nullptr),
                  "itemFrame");
    EXPECT_ASSERT(FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_GET_ITEM, nullptr, nullptr),
                  "itemFrame");
}

// Steps over three queue frames sharing the common queue: A and B of priority 0 (B made later, so
// it sorts before A), C of priority 5. After each step, the one shown child.
TEST_F(UiFrameQueueTest, ActivationTakesTheOldestHeadOfTheHighestPriorityAndNeverPreempts) {
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_FRAME_QUEUE_SHOWN);
    const HFrame frames[3] = {Queue(0), Queue(0), Queue(5)};
    std::map<std::string, HFrame> child;
    std::vector<HFrame> all;
    enum Op { ADD, DONE, DESTROY, REQUEUE, KEEP };
    struct Row {
        Op op;
        const char* name;  // frame letter and number
        const char* shown;
    };
    const Row rows[] = {
        {ADD, "A1", "A1"},     {ADD, "C1", "A1"},     {ADD, "B1", "A1"},     {ADD, "A2", "A1"},
        {DONE, "A1", "C1"},    {DONE, "C1", "B1"},    {REQUEUE, "C1", "B1"}, {DESTROY, "B1", "C1"},
        {KEEP, "C1", "C1"},    {REQUEUE, "A2", "C1"}, {DONE, "C1", "A2"},    {DONE, "A2", ""},
        {REQUEUE, "A1", "A1"},
    };
    for (const Row& row : rows) {
        const HFrame frame = frames[row.name[0] - 'A'];
        switch (row.op) {
            case ADD:
                all.push_back(child[row.name] = Add(frame, uint32_t(row.name[1])));
                break;
            case DONE:
                FrameNotify(child[row.name], UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
                break;
            case DESTROY:
                FrameDestroy(child[row.name]);
                break;
            case REQUEUE:
                FrameNotify(child[row.name], UI_FRAME_QUEUE_NOTIFY_REQUEUE, nullptr, nullptr);
                break;
            case KEEP:
                // A2 leaves its turn while waiting: it never shows.
                FrameNotify(child["A2"], UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, nullptr);
                break;
        }
        std::string shown;
        for (HFrame f : Shown(all)) {
            for (const auto& [name, id] : child) {
                if (id == f)
                    shown += (shown.empty() ? "" : ",") + name;
            }
        }
        EXPECT_EQ(row.shown, shown) << row.name << " op " << row.op;
    }
    // Every activation says 1, every hide 0.
    std::string said;
    for (const Testing::FrameMsgHeard& heard : sink.Heard())
        said += char('0' + heard.data);
    EXPECT_EQ("10101010101", said);
}

TEST_F(UiFrameQueueTest, NotificationsAnswerAndRemovalAsksTheChild) {
    const HFrame queue = Queue(0, 0, 1);
    const HFrame a = Add(queue, 1);
    const HFrame b = Add(queue, 2);
    uint32_t answer = 9;
    FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &answer);
    EXPECT_EQ(1u, answer);
    FrameNotify(b, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &answer);
    EXPECT_EQ(0u, answer);
    FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED, nullptr, &answer);
    EXPECT_EQ(1u, answer);
    FrameNotify(b, UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED, nullptr, &answer);
    EXPECT_EQ(0u, answer);
    EXPECT_ASSERT(FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, nullptr), "isActive");
    EXPECT_ASSERT(FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED, nullptr, nullptr),
                  "isSiblingEnqueued");
    EXPECT_ASSERT(FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET, nullptr, nullptr), "childFrame");

    // The active child that answers 87 with 0 stays visible, yet the next one follows.
    spy.On(a, UI_FRAME_QUEUE_CHILD_REMOVING, [](const FrameMsgHdr&, void*, void* out, uint32_t*) {
        *static_cast<uint32_t*>(out) = 0;
        return true;
    });
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ((std::vector<HFrame>{a, b}), Shown({a, b}));
    EXPECT_EQ(UI_FRAME_QUEUE_NOT_QUEUED, FrameGetUserData(a));
    // A shown child that is no longer queued is left alone; a hidden one is destroyed.
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_TRUE(FrameIsValid(a));
    const HFrame c = Add(queue, 3);
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    EXPECT_FALSE(FrameIsValid(c));
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(7)), nullptr);
    // Hide keeps b queued; the private queue's frame still has it as its active child.
    FrameNotify(b, UI_FRAME_QUEUE_NOTIFY_HIDE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(b));
    FrameNotify(b, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, nullptr, &answer);
    EXPECT_EQ(1u, answer);
    // A queued child of another frame waits: the private queue does not share its turn.
    const HFrame shared = Queue(0);
    const HFrame d = Add(shared, 1);
    EXPECT_TRUE(FrameIsShown(d));
}

TEST_F(UiFrameQueueTest, SerialsSkipTheNotQueuedValue) {
    const HFrame queue = Queue(0);
    const HFrame a = Add(queue, 1);
    UiFrameQueueSetSerialForTest(0xFFFFFFFD);
    const HFrame b = Add(queue, 2);
    const HFrame c = Add(queue, 3);
    EXPECT_EQ(0xFFFFFFFEu, FrameGetUserData(b));
    EXPECT_EQ(0u, FrameGetUserData(c));
    // Serials compare unsigned: a later frame's child numbered after the wrap goes before b.
    const HFrame other = Queue(0);
    const HFrame d = Add(other, 1);
    EXPECT_EQ(1u, FrameGetUserData(d));
    FrameNotify(a, UI_FRAME_QUEUE_NOTIFY_DONE, nullptr, nullptr);
    EXPECT_EQ((std::vector<HFrame>{d}), Shown({b, c, d}));
}

TEST_F(UiFrameQueueTest, AQueueFrameThatEndsWithItsChildrenGoesCleanly) {
    const HFrame holder = Child(m_parent, 0, 0, 1000, 800);
    const HFrame queue = Queue(0, UI_FRAME_QUEUE_STYLE_END_WITH_CHILDREN, 0, holder);
    const HFrame a = Add(queue, 1);
    const HFrame b = Add(queue, 2);
    FrameDestroy(a);
    EXPECT_TRUE(FrameIsValid(queue));
    EXPECT_TRUE(FrameIsShown(b));
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(queue));
    // Its parent going with children still queued.
    const HFrame again = Queue(0, UI_FRAME_QUEUE_STYLE_END_WITH_CHILDREN, 0, holder);
    Add(again, 1);
    Add(again, 2);
    const HFrame other = Queue(0);
    const HFrame waiting = Add(other, 1);
    FrameDestroy(holder);
    EXPECT_FALSE(FrameIsValid(again));
    EXPECT_TRUE(FrameIsShown(waiting));
}

// A window that holds two queue frames of the common queue goes (as the whole interface does at its
// end): the active child goes with the first queue frame, and the child waiting in the second is
// never shown, whichever of the two goes first. A queue elsewhere takes its turn as before.
TEST_F(UiFrameQueueTest, QueuesInsideAWindowThatGoesShowNothingMore) {
    for (const bool activeInFirst : {true, false}) {
        SCOPED_TRACE(activeInFirst ? "the active child in the first queue" : "in the second");
        Testing::CFrameMsgSink sink;
        sink.Listen(UI_MSG_FRAME_QUEUE_SHOWN);
        const HFrame window = Child(m_parent, 0, 0, 1000, 800);
        const HFrame first = Queue(0, 0, 0, window);
        const HFrame second = Queue(0, 0, 0, window);
        const HFrame active = Add(activeInFirst ? first : second, 1);
        const HFrame waiting = Add(activeInFirst ? second : first, 1);
        ASSERT_TRUE(FrameIsShown(active));
        ASSERT_FALSE(FrameIsShown(waiting));
        const size_t before = sink.Heard().size();
        FrameDestroy(window);
        EXPECT_FALSE(FrameIsValid(waiting));
        for (size_t i = before; i < sink.Heard().size(); ++i)
            EXPECT_EQ(0u, sink.Heard()[i].data) << "a queued frame was shown while its window went";
        // The common queue lives on for the queues outside.
        const HFrame outside = Queue(0);
        EXPECT_TRUE(FrameIsShown(Add(outside, 1)));
        FrameDestroy(outside);
    }
}

}  // namespace
