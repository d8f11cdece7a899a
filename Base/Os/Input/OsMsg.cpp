/*
 * Binds window handles to procedures and carries messages to them, either through a queue per
 * thread or by a direct call. A post looks up the window's record, appends to the queue of the
 * thread that bound it and sets that queue's signal; that thread then peeks or waits, and
 * dispatching looks the window up again and runs its procedure. Mouse, touch and DPI data too
 * large for a message go into a shared ring, and the message carries a handle to them. The window
 * table, the queues and the ring are touched under one lock, which is released before a procedure
 * runs.
 */
#include "Base/Os/Input/OsMsg.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Input/OsMsgInt.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"

#include <new>

namespace {

// Taken messages stay in the array in front of head until the last one is taken; the queue is
// empty when head equals the count.
struct ThreadQueue {
    TArray<OsMsg> messages;  // waiting from index head on
    uint32_t head = 0;
    COsEvent signal;
};

struct WindowRec {
    HOsWnd window;
    uint32_t systemId;
    OsWndProc proc;
    void* param;
    // Not owned: the binding thread's QueueOwner frees it, after removing the records that point
    // to it.
    ThreadQueue* queue;
    bool trackLeave;
};

// One lock over the window table and every thread's queue: traffic is a few messages per frame.
CCritSect& Lock() {
    static CCritSect s_lock;
    return s_lock;
}
TArray<WindowRec>& Windows() {
    static TArray<WindowRec> s_windows;
    return s_windows;
}

// The caller must hold the lock, and the result points into the table, so it is good only until
// the lock is released or a record is added or deleted.
WindowRec* FindLocked(HOsWnd window) {
    if (!window)
        return nullptr;
    for (WindowRec& rec : Windows()) {
        if (rec.window == window)
            return &rec;
    }
    return nullptr;
}

WindowRec* FindSystemLocked(uint32_t systemId) {
    // Windows without a system window all store 0, so a search for 0 would otherwise hit an
    // arbitrary one of them.
    if (!systemId)
        return nullptr;
    for (WindowRec& rec : Windows()) {
        if (rec.systemId == systemId)
            return &rec;
    }
    return nullptr;
}

// The caller holds the lock from the window lookup to here, so the owning thread cannot free the
// queue in between.
void PostLocked(ThreadQueue* queue, const OsMsg& msg) {
    queue->messages.Add(msg);
    queue->signal.Set();
}

// The calling thread's queue, made on first use. When the thread ends its windows are forgotten,
// since nothing could ever take their messages.
class QueueOwner {
public:
    ~QueueOwner() {
        if (!m_queue)
            return;
        CCritSectScope scope(Lock());
        TArray<WindowRec>& windows = Windows();
        // Counting down suits a deletion that fills the gap from the end: the record moved into
        // place has already been checked.
        for (uint32_t i = windows.Count(); i--;) {
            if (windows[i].queue == m_queue)
                windows.DeleteUnordered(i);
        }
        m_queue->~ThreadQueue();
        MemFree(m_queue);
    }
    ThreadQueue* Get() {
        if (!m_queue)
            m_queue = new (ALLOC(sizeof(ThreadQueue))) ThreadQueue;
        return m_queue;
    }

private:
    ThreadQueue* m_queue = nullptr;
};
thread_local QueueOwner s_owner;
// The message whose procedure runs now on this thread.
thread_local const OsMsg* s_current;

// Raw and touch data by handle: a ring of the last posted blocks.
struct DataRec {
    uint32_t handle;
    uint32_t count;  // touch contacts; 0 for raw mouse data
    OsRawMouse raw;
    OsTouchInput touch[OS_TOUCH_MAX_CONTACTS];
    int32_t rect[4];  // a suggested window rectangle
};
constexpr uint32_t DATA_RING = 256;
DataRec s_data[DATA_RING];
uint32_t s_lastHandle;

uint32_t StoreDataLocked(const OsRawMouse* raw, const OsTouchInput* touch, uint32_t count) {
    // Handle 0 means no data, so the counter steps over it when it wraps.
    if (!++s_lastHandle)
        ++s_lastHandle;
    // Handles 1 and 257 both fall in slot 1, so the later one overwrites the earlier.
    DataRec& rec = s_data[s_lastHandle % DATA_RING];
    rec.handle = s_lastHandle;
    rec.count = count;
    if (raw)
        rec.raw = *raw;
    for (uint32_t i = 0; i < count; ++i)
        rec.touch[i] = touch[i];
    return s_lastHandle;
}

const DataRec* FindDataLocked(uint32_t handle) {
    const DataRec& rec = s_data[handle % DATA_RING];
    // The stored handle tells whether the slot still holds this block: once 257 has been stored,
    // asking for 1 fails. The test for 0 is needed because unused and closed slots hold 0
    // themselves.
    return handle && rec.handle == handle ? &rec : nullptr;
}

}  // namespace

void OsMsgBindWindow(HOsWnd window, uint32_t systemId, OsWndProc proc, void* param) {
    ASSERT(window);
    ASSERT(proc);
    ThreadQueue* queue = s_owner.Get();
    CCritSectScope scope(Lock());
    // Binding a known window again reuses its record and moves it to the calling thread's queue;
    // messages already queued stay where they were, and trackLeave is kept.
    WindowRec* rec = FindLocked(window);
    if (!rec)
        rec = &Windows()[Windows().Add(WindowRec{window, 0, nullptr, nullptr, nullptr, false})];
    rec->systemId = systemId;
    rec->proc = proc;
    rec->param = param;
    rec->queue = queue;
}

void OsMsgUnbindWindow(HOsWnd window) {
    CCritSectScope scope(Lock());
    if (WindowRec* rec = FindLocked(window))
        Windows().DeleteUnordered(uint32_t(rec - Windows().Ptr()));
}

bool OsMsgIsWindow(HOsWnd window) {
    CCritSectScope scope(Lock());
    return FindLocked(window) != nullptr;
}

HOsWnd OsMsgFindWindow(uint32_t systemId) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindSystemLocked(systemId);
    return rec ? rec->window : nullptr;
}

uint32_t OsMsgGetSystemId(HOsWnd window) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindLocked(window);
    return rec ? rec->systemId : 0;
}

bool OsMsgDestroyWindow(HOsWnd window) {
    if (!OsMsgIsWindow(window))
        return false;
    // Sent without the lock, while the window is still bound, so the procedure can look it up or
    // even unbind it; the unbind below does nothing if the record is already gone.
    OsMsgSend(window, WM_DESTROY, 0, 0);
    OsMsgUnbindWindow(window);
    return true;
}

bool OsMsgPost(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindLocked(window);
    if (!rec)
        return false;
    PostLocked(rec->queue, {window, message, wParam, lParam});
    return true;
}

bool OsMsgRoute(uint32_t systemId, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t extraInfo) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindSystemLocked(systemId);
    if (!rec)
        return false;
    PostLocked(rec->queue, {rec->window, message, wParam, lParam, extraInfo});
    return true;
}

void OsMsgPostQuit(uint32_t exitCode) {
    ThreadQueue* queue = s_owner.Get();
    CCritSectScope scope(Lock());
    // Queued behind the messages already waiting, so those are taken before the quit.
    PostLocked(queue, {nullptr, WM_QUIT, exitCode, 0});
}

namespace {

// The system's events are taken in only by a thread that owns a system window: the video system
// wants its events pumped on the thread that made the windows.
void PumpSystemFor(ThreadQueue* queue) {
    bool owner = false;
    {
        CCritSectScope scope(Lock());
        for (const WindowRec& rec : Windows())
            owner |= rec.queue == queue && rec.systemId;
    }
    // The lock is released by now, so other threads can post while system events are taken in.
    if (owner)
        OsMsgPumpSystem();
}

}  // namespace

bool OsMsgPeek(OsMsg* msg, bool remove) {
    ASSERT(msg);
    ThreadQueue* queue = s_owner.Get();
    PumpSystemFor(queue);
    CCritSectScope scope(Lock());
    if (queue->head == queue->messages.Count())
        return false;
    *msg = queue->messages[queue->head];
    // Head moves only when removing. With three messages it goes 1, 2, 3; at 3 it meets the count,
    // and the array is emptied and head starts again at 0.
    if (remove && ++queue->head == queue->messages.Count()) {
        queue->messages.Clear();
        queue->head = 0;
    }
    return true;
}

bool OsMsgWait(uint32_t ms) {
    // The system's events are polled, so the wait goes in short slices; a post from another
    // thread ends a slice at once.
    constexpr uint32_t SLICE_MS = 5;
    ThreadQueue* queue = s_owner.Get();
    for (;;) {
        PumpSystemFor(queue);
        {
            CCritSectScope scope(Lock());
            if (queue->head != queue->messages.Count())
                return true;
        }
        // Tested after the queue, so a wait of 0 still pumps and looks once, and a message
        // arriving in the last slice is found. A wait of 12 ms with no posts runs slices of 5, 5
        // and 2.
        if (!ms)
            return false;
        const uint32_t slice = ms < SLICE_MS ? ms : SLICE_MS;
        queue->signal.Wait(slice);
        if (ms != OS_WAIT_INFINITE)
            ms -= slice;
    }
}

bool OsMsgGet(OsMsg* msg) {
    ASSERT(msg);
    while (!OsMsgPeek(msg, true))
        OsMsgWait(OS_WAIT_INFINITE);
    // On false, msg still holds the WM_QUIT, with the exit code in wParam.
    return msg->message != WM_QUIT;
}

uint32_t OsMsgDispatch(const OsMsg& msg) {
    return OsMsgSend(msg.window, msg.message, msg.wParam, msg.lParam, msg.extraInfo);
}

// Runs the procedure on the calling thread, whichever thread bound the window, and bypasses the
// queue. The procedure and its parameter are copied out under the lock, since the record may move
// or vanish once it is released.
uint32_t OsMsgSend(HOsWnd window, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t extraInfo) {
    OsWndProc proc;
    void* param;
    {
        CCritSectScope scope(Lock());
        const WindowRec* rec = FindLocked(window);
        if (!rec)
            return 0;
        proc = rec->proc;
        param = rec->param;
    }
    // Sends nest: when a procedure handling WM_CLOSE sends WM_DESTROY, the inner message is
    // current until it returns, then WM_CLOSE is again.
    const OsMsg* outer = s_current;
    const OsMsg current = {window, message, wParam, lParam, extraInfo};
    s_current = &current;
    const uint32_t result = proc(window, message, wParam, lParam, param);
    s_current = outer;
    return result;
}

uint32_t OsMsgGetMessageExtraInfo() {
    return s_current ? s_current->extraInfo : 0;
}

bool OsMsgGetCurrent(OsMsg* msg) {
    if (!s_current)
        return false;
    *msg = *s_current;
    return true;
}

uint32_t OsMsgQueued() {
    ThreadQueue* queue = s_owner.Get();
    CCritSectScope scope(Lock());
    return queue->messages.Count() - queue->head;
}

void OsMsgTrackMouseLeave(HOsWnd window) {
    CCritSectScope scope(Lock());
    if (WindowRec* rec = FindLocked(window))
        rec->trackLeave = true;
}

bool OsMsgTakeLeaveTracking(uint32_t systemId) {
    CCritSectScope scope(Lock());
    WindowRec* rec = FindSystemLocked(systemId);
    if (!rec || !rec->trackLeave)
        return false;
    // Each arming yields true once; the window must be armed again for the next leave.
    rec->trackLeave = false;
    return true;
}

// Returns the number of windows with a system window, not the number written: with five of them
// and max 3, three are filled in and 5 comes back, so the caller must limit its loop to max.
uint32_t OsMsgTopWindows(HOsWnd* windows, uint32_t max) {
    CCritSectScope scope(Lock());
    uint32_t count = 0;
    for (const WindowRec& rec : Windows()) {
        if (rec.systemId) {
            if (count < max)
                windows[count] = rec.window;
            ++count;
        }
    }
    return count;
}

bool OsMsgPostRawMouse(HOsWnd window, const OsRawMouse& raw) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindLocked(window);
    if (!rec)
        return false;
    // The block is stored under the same lock as the post, so the receiver finds it complete.
    PostLocked(rec->queue, {window, WM_INPUT, 0, StoreDataLocked(&raw, nullptr, 0)});
    return true;
}

bool OsMsgGetRawMouse(uint32_t handle, OsRawMouse* raw) {
    ASSERT(raw);
    CCritSectScope scope(Lock());
    const DataRec* rec = FindDataLocked(handle);
    // A nonzero count marks a touch block, which has no mouse data to give.
    if (!rec || rec->count)
        return false;
    *raw = rec->raw;
    return true;
}

bool OsMsgPostTouch(HOsWnd window, const OsTouchInput* inputs, uint32_t count) {
    ASSERT(inputs);
    ASSERT(count && count <= OS_TOUCH_MAX_CONTACTS);
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindLocked(window);
    if (!rec)
        return false;
    PostLocked(rec->queue, {window, WM_TOUCH, count, StoreDataLocked(nullptr, inputs, count)});
    return true;
}

bool OsMsgGetTouch(uint32_t handle, uint32_t count, OsTouchInput* inputs) {
    ASSERT(inputs);
    CCritSectScope scope(Lock());
    const DataRec* rec = FindDataLocked(handle);
    // Fewer contacts than stored may be asked for: of three, a count of 2 gives the first two,
    // while 4 fails and writes nothing.
    if (!rec || !count || count > rec->count)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        inputs[i] = rec->touch[i];
    return true;
}

bool OsMsgPostDpiChanged(HOsWnd window, uint32_t dpi, const int32_t rect[4]) {
    CCritSectScope scope(Lock());
    const WindowRec* rec = FindLocked(window);
    if (!rec)
        return false;
    // Only claims a slot and a handle here; the rectangle is filled in below before the lock is
    // released.
    const uint32_t handle = StoreDataLocked(nullptr, nullptr, 0);
    for (uint32_t i = 0; i < 4; ++i)
        s_data[handle % DATA_RING].rect[i] = rect[i];
    // The dpi value goes into wParam unchanged, so the caller passes both halves already packed,
    // 0x00600060 for 96.
    PostLocked(rec->queue, {window, WM_DPICHANGED, dpi, handle});
    return true;
}

bool OsMsgGetDpiRect(uint32_t handle, int32_t rect[4]) {
    CCritSectScope scope(Lock());
    const DataRec* rec = FindDataLocked(handle);
    if (!rec)
        return false;
    for (uint32_t i = 0; i < 4; ++i)
        rect[i] = rec->rect[i];
    return true;
}

void OsMsgCloseTouch(uint32_t handle) {
    CCritSectScope scope(Lock());
    // A handle whose slot has since been reused is ignored, so a late close cannot drop a newer
    // block.
    if (FindDataLocked(handle))
        s_data[handle % DATA_RING].handle = 0;
}
