// Window messages without a video system: windows bound to threads, per-thread queues, sends and
// destruction.
#include "Base/Os/Input/OsMsg.h"

#include "Base/Os/Thread.h"
#include "Testing/Testing.h"

#include <atomic>
#include <vector>

namespace {

// Its address is handed over when a window is bound, so it has to outlive the binding. The
// messages are kept in the order of arrival.
struct Seen {
    std::vector<OsMsg> messages;
};

// Returning the message number plus one lets a test see that a result came from this procedure,
// since a send to a window that is gone gives 0.
uint32_t RecordProc(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, void* param) {
    static_cast<Seen*>(param)->messages.push_back({window, message, wParam, lParam});
    return message + 1;
}

// With no video system a handle is just a number, and each test picks its own.
HOsWnd Handle(uintptr_t value) {
    return reinterpret_cast<HOsWnd>(value);
}

// Shared by the test thread and the window's thread. The owner sets bound and received, the test
// sets release, and a received of 0 means that nothing has come yet.
struct ThreadWindow {
    std::atomic<bool> bound{false};
    std::atomic<bool> release{false};
    std::atomic<uint32_t> received{0};
    Seen seen;
};

// Binds a window on its own thread, waits for a message in its own queue, then ends.
uint32_t OwnerProc(HExeThread* thread) {
    ThreadWindow* data = reinterpret_cast<ThreadWindow*>(thread->param);
    OsMsgBindWindow(Handle(0x3000), 0, RecordProc, &data->seen);
    // Set only after the binding, because a post to an unbound window fails.
    data->bound = true;
    OsMsg msg;
    // The message is taken out but not dispatched, so RecordProc does not see it.
    if (OsMsgWait(5000) && OsMsgPeek(&msg, true))
        data->received = msg.message;
    // The thread has to stay until the test has made its checks, since its end removes the window.
    while (!data->release)
        ExeSleep(1);
    return 0;
}

TEST(OsMsg, MessagesGoToTheQueueOfTheWindowsThread) {
    ThreadWindow data;
    HThread thread = ThreadCreate(OwnerProc, reinterpret_cast<uintptr_t>(&data), u"MsgOwner");
    while (!data.bound)
        ExeSleep(1);
    EXPECT_TRUE(OsMsgPost(Handle(0x3000), WM_APP + 5, 1, 2));
    for (int i = 0; i < 5000 && !data.received; ++i)
        ExeSleep(1);
    EXPECT_EQ(WM_APP + 5, data.received.load());
    OsMsg msg;
    // False leaves a message in the queue.
    EXPECT_FALSE(OsMsgPeek(&msg, false));  // nothing reached this thread's queue
    data.release = true;
    // The wait also keeps data alive for as long as the other thread uses it.
    EXPECT_TRUE(ThreadWait(thread, 5000));
    // The thread's end took its window with it.
    EXPECT_FALSE(OsMsgIsWindow(Handle(0x3000)));
    EXPECT_FALSE(OsMsgPost(Handle(0x3000), WM_APP, 0, 0));
}

TEST(OsMsg, SendDispatchAndDestroyReachTheProcedure) {
    Seen seen;
    const HOsWnd window = Handle(0x3100);
    OsMsgBindWindow(window, 0, RecordProc, &seen);
    // This window has no SDL window, so looking up id 0 must find nothing.
    EXPECT_EQ(window, OsMsgFindWindow(0) == nullptr ? window : nullptr);
    EXPECT_EQ(WM_TIMER + 1, OsMsgSend(window, WM_TIMER, 1, 2));
    ASSERT_TRUE(OsMsgPost(window, WM_SIZE, 0, OsMsgMakeLong(3, 4)));
    // Only the posted message is queued; the send before it called the procedure directly.
    EXPECT_EQ(1u, OsMsgQueued());
    OsMsg msg;
    ASSERT_TRUE(OsMsgGet(&msg));
    EXPECT_EQ(WM_SIZE + 1, OsMsgDispatch(msg));
    EXPECT_TRUE(OsMsgDestroyWindow(window));
    EXPECT_FALSE(OsMsgDestroyWindow(window));
    EXPECT_EQ(0u, OsMsgSend(window, WM_TIMER, 0, 0));
    ASSERT_EQ(3u, seen.messages.size());
    // Destroying calls the procedure at once, after the timer and the size message. The second
    // destroy and the send after it add nothing.
    EXPECT_EQ(WM_DESTROY, seen.messages[2].message);

    // Messages for a window that went are dropped when they are dispatched.
    OsMsgBindWindow(window, 0, RecordProc, &seen);
    OsMsgPost(window, WM_TIMER, 0, 0);
    // Unbinding leaves the posted message in the queue and sends no WM_DESTROY, so the count stays
    // at three.
    OsMsgUnbindWindow(window);
    ASSERT_TRUE(OsMsgPeek(&msg, true));
    EXPECT_EQ(0u, OsMsgDispatch(msg));
    EXPECT_EQ(3u, seen.messages.size());
}

TEST(OsMsg, QuitEndsTheGetLoopAndWaitTimesOut) {
    EXPECT_FALSE(OsMsgWait(10));
    OsMsgPostQuit(3);
    // A quit counts as a waiting message, so even a wait of 0 succeeds. OsMsgGet then returns
    // false but still fills in the message, with the exit code in wParam.
    EXPECT_TRUE(OsMsgWait(0));
    OsMsg msg;
    EXPECT_FALSE(OsMsgGet(&msg));
    EXPECT_EQ(WM_QUIT, msg.message);
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_EQ(nullptr, msg.window);
}

TEST(OsMsg, DataHandlesReadBackOnlyWhileRecent) {
    Seen seen;
    const HOsWnd window = Handle(0x3200);
    OsMsgBindWindow(window, 0, RecordProc, &seen);
    ASSERT_TRUE(OsMsgPostRawMouse(window, {0, 5, -6}));
    OsMsg first;
    ASSERT_TRUE(OsMsgPeek(&first, true));
    EXPECT_EQ(WM_INPUT, first.message);
    OsRawMouse raw;
    // The message carries a handle to the movement in lParam, not the movement itself.
    ASSERT_TRUE(OsMsgGetRawMouse(first.lParam, &raw));
    EXPECT_EQ(5, raw.x);
    EXPECT_EQ(-6, raw.y);
    OsTouchInput touch[OS_TOUCH_MAX_CONTACTS];
    EXPECT_FALSE(OsMsgGetTouch(first.lParam, 1, touch));  // not touch data
    // Three hundred newer entries push the first one out, so its handle no longer reads back.
    for (int i = 0; i < 300; ++i)
        OsMsgPostRawMouse(window, {0, i, i});
    EXPECT_FALSE(OsMsgGetRawMouse(first.lParam, &raw));
    EXPECT_FALSE(OsMsgGetRawMouse(0, &raw));
    OsMsgUnbindWindow(window);
    OsMsg msg;
    // Empties this thread's queue, which the following tests on it would share.
    while (OsMsgPeek(&msg, true)) {
    }
    EXPECT_FALSE(OsMsgPostRawMouse(window, {0, 1, 1}));
}

}  // namespace
