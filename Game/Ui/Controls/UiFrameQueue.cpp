// The placement container and the frame queue.
#include "Game/Ui/Controls/UiFrameQueue.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// ---- Placement container ----

enum : uint32_t {
    ANCHOR_LEFT = FRAME_PLACE_LEFT,
    ANCHOR_BOTTOM = FRAME_PLACE_BOTTOM,
    ANCHOR_RIGHT = FRAME_PLACE_RIGHT,
    ANCHOR_TOP = FRAME_PLACE_TOP,
};
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT_PENDING | FRAME_STYLE_PARENT_LAYOUT_FIRST;

// One axis: the near edge (position 0) wins ties; the middle wins when it is nearer than both edges.
uint32_t AnchorAxis(float pos, float size, float parentSize, uint32_t nearFlag, uint32_t farFlag) {
    // For a parent of 800 and a child of 200 at 200, the distances are 200 to the near edge, 400
    // to the far edge and 100 to the middle, so the middle wins. At 150 near and middle tie at
    // 150, and the strict comparison gives it to the near edge.
    const float dNear = std::fabs(pos);
    const float dFar = std::fabs(pos + size - parentSize);
    const float dMid = std::fabs(pos + size / 2 - parentSize / 2);
    if (dMid < (dNear < dFar ? dNear : dFar))
        return 0;
    return dNear > dFar ? farFlag : nearFlag;
}

// Combines one result per axis into a single mask. An axis that contributes no bit is centred, so
// a mask of 0 means centred both ways.
uint32_t ContainerAnchors(const FrameMoveMsg& move) {
    return AnchorAxis(move.x, move.width, move.parentWidth, ANCHOR_LEFT, ANCHOR_RIGHT) |
           AnchorAxis(move.y, move.height, move.parentHeight, ANCHOR_BOTTOM, ANCHOR_TOP);
}

// Gives every child its measured size and the same anchors, so children are laid over one another
// and not side by side. In a width of 400 a child of 100 goes to x 0 when anchored left, 300 when
// anchored right and 150 when centred.
void ContainerPlaceChildren(HFrame frameId, uint32_t anchors, float width, float height) {
    for (HFrame child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        const Vec2 size = FrameMeasure(child, {width, height});
        float x = width * 0.5f - size.x * 0.5f;
        if (anchors & ANCHOR_LEFT)
            x = 0;
        else if (anchors & ANCHOR_RIGHT)
            x = width - size.x;
        float y = height * 0.5f - size.y * 0.5f;
        if (anchors & ANCHOR_BOTTOM)
            y = 0;
        else if (anchors & ANCHOR_TOP)
            y = height - size.y;
        FrameSetRect(child, {x, y}, size);
    }
}

// The two layout style bits are added to whatever the caller asks for, so items made here or
// through the queue always carry them.
HFrame ContainerCreateItem(HFrame frameId, const UiPlacementItemCreate& item) {
    return FrameCreate(frameId, item.styles | ITEM_STYLES, item.childCode, item.proc, item.createParam,
                       nullptr);
}

uint32_t CodeOf(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// ---- Frame queue ----

struct QueueFrame {
    HFrame frameId;
    uint32_t key;  // NOT priority: the array runs from the highest priority down
};

// Kept by all queue frames that share it. The frames array stays sorted by key, active is the one
// child being shown as current or 0, and serial is the last number handed out to a waiting child.
struct UiFrameQueue {
    TArray<QueueFrame> frames{32};
    HFrame active = 0;
    uint32_t serial = 0;
};

UiFrameQueue s_shared;

UiFrameQueue* QueueOf(const FrameMsgHdr& hdr) {
    return static_cast<UiFrameQueue*>(*hdr.param);
}

// A child's user data word does double duty: it holds the child's serial while queued and the
// not-queued marker otherwise. Code that stores something else there breaks the queue order.
bool IsQueued(HFrame child) {
    return FrameGetUserData(child) != UI_FRAME_QUEUE_NOT_QUEUED;
}

// Head takes the first queued child in sibling order, so a child that leaves or rejoins the queue
// has to move behind the others.
void MoveToEnd(HFrame child) {
    FrameSetZOrder(child, 1, 0);
}

// The broadcast carries 0 for hidden here and 1 for shown in Activate.
void Hide(HFrame child) {
    FrameShow(child, false);
    FrameBroadcastMsg(UI_MSG_FRAME_QUEUE_SHOWN, reinterpret_cast<void*>(uintptr_t(0)), nullptr);
}

// Changes only the queue state. Hiding the child and clearing the active slot are left to the
// caller.
void Dequeue(HFrame child) {
    FrameSetUserData(child, UI_FRAME_QUEUE_NOT_QUEUED);
    MoveToEnd(child);
}

HFrame Head(HFrame queueFrame) {
    for (HFrame child = FrameGetRelative(queueFrame, 1, 0); child;
         child = FrameGetRelative(queueFrame, 5, child)) {
        if (IsQueued(child))
            return child;
    }
    return 0;
}

void Activate(UiFrameQueue* queue, HFrame child) {
    // Recorded before the child is told, so that if it reports itself done from inside the
    // message, OnQueueNotify recognises it as active and moves on to the next one.
    queue->active = child;
    FrameShow(child, true);
    FrameSendMsg(child, UI_FRAME_QUEUE_CHILD_ACTIVATED, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_FRAME_QUEUE_SHOWN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    // The child may have ended itself when it heard it was active.
    if (!FrameIsValid(child))
        return;
    const HFrame queueFrame = FrameGetParent(child);
    FrameRelayout(queueFrame);
    FrameInvalidate(queueFrame);
}

// A queue frame goes when it or any frame above it is being destroyed: a window that closes takes its
// queues down one by one, and the interface's end takes every queue with it.
bool IsLeaving(HFrame frame) {
    for (; frame; frame = FrameGetParent(frame))
        if (FrameIsDestroying(frame))
            return true;
    return false;
}

// The oldest waiting head among the queue frames of the highest priority that has one. Frames on
// their way out are passed over: their children go with them, and one shown now would start its
// work (a dialogue's lines into the chat) in an interface that is ending.
void ActivateNext(UiFrameQueue* queue) {
    HFrame candidate = 0;
    uint32_t candidateSerial = 0;
    uint32_t candidateKey = 0;
    for (const QueueFrame& entry : queue->frames) {
        // The array is sorted by key, so once a candidate exists the first different key means a
        // lower priority and the search can stop. Say A and B share the top priority with heads of
        // serial 9 and 7, and C below has 2: B's child is chosen. C gets its turn only when A and
        // B have nothing waiting.
        if (candidate && entry.key != candidateKey)
            break;
        if (IsLeaving(entry.frameId))
            continue;
        const HFrame head = Head(entry.frameId);
        if (!head)
            continue;
        const uint32_t serial = FrameGetUserData(head);
        if (!candidate || serial < candidateSerial) {
            candidate = head;
            candidateSerial = serial;
        }
        candidateKey = entry.key;
    }
    if (candidate)
        Activate(queue, candidate);
}

uint32_t NextSerial(UiFrameQueue* queue) {
    ++queue->serial;
    // The marker value must never be handed out as a serial, or the child would read as not
    // queued. 0 is given in its place.
    if (queue->serial == UI_FRAME_QUEUE_NOT_QUEUED)
        queue->serial = 0;
    return queue->serial;
}

void OnQueueCreate(const FrameMsgHdr& hdr, void* data) {
    // The message data points at a slot that holds the create parameter, hence the extra
    // dereference.
    const auto* param = static_cast<const UiFrameQueueCreate*>(data ? *static_cast<void**>(data) : nullptr);
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    // Queue frames join the common queue unless they ask for their own. A private queue holds just
    // the frame that made it and is freed with that frame.
    UiFrameQueue* queue = &s_shared;
    if (param->isPrivate)
        queue = new (MemAlloc(sizeof(UiFrameQueue), 0, __FILE__, __LINE__)) UiFrameQueue;
    *hdr.param = queue;
    // With no frames registered no child can be waiting on an older serial, so the numbering may
    // start over.
    if (!queue->frames.Count())
        queue->serial = 0;
    // Inverting the priority lets an ascending sort put the highest first: priority 5 becomes
    // 0xFFFFFFFA and priority 0 becomes 0xFFFFFFFF. A new frame goes in front of those with an
    // equal key, which does not matter because ActivateNext compares serials among equals.
    const uint32_t key = ~param->priority;
    uint32_t index = 0;
    while (index < queue->frames.Count() && queue->frames[index].key < key)
        ++index;
    queue->frames.Insert(index, {hdr.frameId, key});
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
}

void OnQueueDestroy(const FrameMsgHdr& hdr) {
    UiFrameQueue* queue = QueueOf(hdr);
    if (!queue)
        return;
    uint32_t index = 0;
    while (index < queue->frames.Count() && queue->frames[index].frameId != hdr.frameId)
        ++index;
    if (index == queue->frames.Count())
        AssertFailed("ptr != term", __FILE__, __LINE__);
    // The removal has to keep the order, since ActivateNext relies on equal keys standing together
    // and the highest priority coming first.
    queue->frames.DeleteOrdered(index);
    // Without this the queue would go on pointing at a child of a frame that is gone, and every
    // later item would wait behind it.
    if (queue->active && FrameGetParent(queue->active) == hdr.frameId)
        queue->active = 0;
    // The private queue was built with placement new in MemAlloc memory, so it is destroyed by
    // hand and then freed. The param is cleared afterwards, which makes later child notices return
    // early in OnQueueNotify.
    if (queue != &s_shared) {
        queue->~UiFrameQueue();
        MemFree(queue);
    }
    *hdr.param = nullptr;
}

HFrame OnQueueItem(const FrameMsgHdr& hdr, const UiPlacementItemCreate& item) {
    UiFrameQueue* queue = QueueOf(hdr);
    const HFrame child = ContainerCreateItem(hdr.frameId, item);
    // A child may end itself while it is being created.
    if (!child || !FrameIsValid(child))
        return 0;
    FrameShow(child, false);
    // A child that marked itself not queued during its creation stays hidden and gets no serial.
    // It can join later through the requeue notice.
    if (!IsQueued(child))
        return child;
    FrameSetUserData(child, NextSerial(queue));
    if (queue->active) {
        // A new child never pre-empts the one shown, whatever its frame's priority.
        if (FrameGetParent(queue->active) == hdr.frameId)
            FrameSendMsg(queue->active, UI_FRAME_QUEUE_CHILD_WAITING, nullptr, nullptr);
        return child;
    }
    Activate(queue, child);
    return child;
}

// A hidden child is destroyed outright. A shown one is only taken out of the queue and perhaps
// hidden, so it keeps existing until something else destroys it.
void OnQueueRemove(const FrameMsgHdr& hdr, uint32_t childCode) {
    UiFrameQueue* queue = QueueOf(hdr);
    const HFrame child = FrameGetChild(hdr.frameId, childCode);
    if (!child)
        return;
    if (!FrameIsShown(child)) {
        FrameDestroy(child);
        return;
    }
    if (!IsQueued(child))
        return;
    // The child may write 0 here through the message's out pointer to stay visible after it has
    // left the queue.
    uint32_t hide = 1;
    FrameSendMsg(child, UI_FRAME_QUEUE_CHILD_REMOVING, nullptr, &hide);
    // Must come before ActivateNext; a child still carrying its serial could be picked as the next
    // head and activated again.
    Dequeue(child);
    if (hide)
        Hide(child);
    if (queue->active == child) {
        queue->active = 0;
        ActivateNext(queue);
    }
}

// Looks only at later siblings in the same queue frame, so children waiting in other frames of a
// shared queue do not count.
bool AnySiblingQueuedAfter(HFrame queueFrame, HFrame child) {
    for (HFrame s = FrameGetRelative(queueFrame, 5, child); s; s = FrameGetRelative(queueFrame, 5, s)) {
        if (IsQueued(s))
            return true;
    }
    return false;
}

void SetOut(void* out, uint32_t value, const char* expression) {
    if (!out)
        AssertFailed(expression, __FILE__, __LINE__);
    *static_cast<uint32_t*>(out) = value;
}

void OnQueueNotify(const FrameMsgHdr& hdr, const FrameNotifyData& n) {
    UiFrameQueue* queue = QueueOf(hdr);
    if (!queue)
        return;
    const HFrame child = n.childId;
    // Taken before the cases below change the queue, because they clear the active slot and still
    // need to know whether this child held it.
    const bool wasActive = queue->active == child;
    switch (n.notifyId) {
        case FRAME_NOTIFY_DESTROYED: {
            Dequeue(child);
            Hide(child);
            if (wasActive) {
                queue->active = 0;
                ActivateNext(queue);
            }
            // With the end-with-children style the frame goes along with its last child. The check
            // for a destruction already under way keeps it from being destroyed a second time when
            // the frame itself is what takes its children down.
            if (FrameTestStyles(hdr.frameId, UI_FRAME_QUEUE_STYLE_END_WITH_CHILDREN) &&
                !FrameIsDestroying(hdr.frameId)) {
                const HFrame first = FrameGetRelative(hdr.frameId, 1, 0);
                // The departing child is still counted among its siblings here, so it is the last
                // one when it comes first and nothing follows it.
                const bool othersLeft = first != child || FrameGetRelative(hdr.frameId, 5, child);
                if (!othersLeft)
                    FrameDestroy(hdr.frameId);
            }
            return;
        }
        case UI_FRAME_QUEUE_NOTIFY_DONE:
        case UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE:
            // A child that has already left the queue may report done again without effect.
            if (!IsQueued(child) && !wasActive)
                return;
            Dequeue(child);
            // The visible variant frees the slot for the next child but leaves this one on screen;
            // it can send the hide notice later.
            if (n.notifyId == UI_FRAME_QUEUE_NOTIFY_DONE)
                Hide(child);
            if (wasActive) {
                queue->active = 0;
                ActivateNext(queue);
            }
            return;
        case UI_FRAME_QUEUE_NOTIFY_HIDE:
            Hide(child);
            return;
        case UI_FRAME_QUEUE_NOTIFY_REQUEUE:
            // A child that is active or already waiting keeps its place. One that rejoins gets a
            // new serial and moves to the end, so it counts as the youngest both within its frame
            // and between frames.
            if (wasActive || IsQueued(child))
                return;
            FrameSetUserData(child, NextSerial(queue));
            MoveToEnd(child);
            // The child activated here need not be the one that rejoined: an older one, or one of
            // a higher priority, goes first.
            if (!queue->active)
                ActivateNext(queue);
            return;
        case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE:
            SetOut(n.out, wasActive ? 1 : 0, "isActive");
            return;
        case UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED:
            SetOut(n.out, AnySiblingQueuedAfter(hdr.frameId, child) ? 1 : 0, "isSiblingEnqueued");
            return;
    }
}

}  // namespace

// Keeps the anchor mask in the frame's param word: a move works it out, a size change applies it
// to the children. Until the first move it is 0, so children are centred.
uint32_t UiPlacementContainerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            *hdr.param = nullptr;
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            return 0;
        case FRAME_MSG_MOVE: {
            const uint32_t anchors = ContainerAnchors(*static_cast<const FrameMoveMsg*>(data));
            // Only a change of anchors asks for a redraw, so a drag that stays near the same edge
            // costs nothing here.
            if (anchors != uint32_t(reinterpret_cast<uintptr_t>(*hdr.param))) {
                *hdr.param = reinterpret_cast<void*>(uintptr_t(anchors));
                FrameInvalidate(hdr.frameId);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            ContainerPlaceChildren(hdr.frameId, uint32_t(reinterpret_cast<uintptr_t>(*hdr.param)),
                                   size->width, size->height);
            return 0;
        }
        // Claims the whole space offered, whatever its children need.
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            *measure->result = {measure->width, measure->height};
            return 0;
        }
        case UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM: {
            const HFrame item =
                ContainerCreateItem(hdr.frameId, *static_cast<const UiPlacementItemCreate*>(data));
            if (out)
                *static_cast<HFrame*>(out) = item;
            return 0;
        }
        // Asking to destroy an item that does not exist is treated as a programming error, whereas
        // the get message may hand back 0.
        case UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM: {
            const HFrame item = FrameGetChild(hdr.frameId, CodeOf(data));
            if (!item)
                AssertFailed("itemFrame", __FILE__, __LINE__);
            FrameDestroy(item);
            return 0;
        }
        case UI_PLACEMENT_CONTAINER_MSG_GET_ITEM:
            if (!out)
                AssertFailed("itemFrame", __FILE__, __LINE__);
            *static_cast<HFrame*>(out) = FrameGetChild(hdr.frameId, CodeOf(data));
            return 0;
    }
    return 0;
}

// The parameters travel as a pointer to a local, so they are valid only while the message is being
// handled. The result stays 0 if the container does not answer.
HFrame UiPlacementContainerCreateItem(HFrame container, uint32_t styles, uint32_t childCode, FrameProc proc,
                                      void* createParam) {
    UiPlacementItemCreate item = {styles, childCode, proc, createParam};
    HFrame frame = 0;
    FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM, &item, &frame);
    return frame;
}

HFrame UiPlacementContainerGetItem(HFrame container, uint32_t childCode) {
    HFrame frame = 0;
    FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_GET_ITEM,
                 reinterpret_cast<void*>(uintptr_t(childCode)), &frame);
    return frame;
}

// The placement container is named as base, and each message goes on to FrameDefProc after the
// queue's own part, so moving, sizing and measuring are left to the container while this proc only
// decides which child is shown.
uint32_t UiFrameQueueProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiPlacementContainerProc;
            break;
        case FRAME_MSG_CREATE:
            OnQueueCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            OnQueueDestroy(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            OnQueueNotify(hdr, *static_cast<const FrameNotifyData*>(data));
            break;
        // The queue state is not touched here; it is brought up to date as each child's destroyed
        // notice arrives in OnQueueNotify.
        case UI_FRAME_QUEUE_MSG_DESTROY_ALL:
            FrameDestroyChildren(hdr.frameId);
            break;
        case UI_FRAME_QUEUE_MSG_REMOVE:
            OnQueueRemove(hdr, CodeOf(data));
            break;
        case UI_FRAME_QUEUE_MSG_QUEUE: {
            const HFrame child = OnQueueItem(hdr, *static_cast<const UiPlacementItemCreate*>(data));
            if (out)
                *static_cast<HFrame*>(out) = child;
            break;
        }
        case UI_FRAME_QUEUE_MSG_GET:
            if (!out)
                AssertFailed("childFrame", __FILE__, __LINE__);
            *static_cast<HFrame*>(out) = FrameGetChild(hdr.frameId, CodeOf(data));
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Affects the shared queue only, and the next child gets the number after this one: 41 here gives
// 42. Set it after the first shared queue frame exists, because creating a frame in an empty queue
// resets the serial to 0.
void UiFrameQueueSetSerialForTest(uint32_t serial) {
    s_shared.serial = serial;
}
