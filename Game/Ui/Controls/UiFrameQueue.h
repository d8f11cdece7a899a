// Two frames that arrange their children without a form of their own.
//
// The placement container fills what its parent gives it and places every child at one anchor,
// chosen by where the container itself sits in its parent: near the right edge its children are
// right-aligned, near the bottom bottom-aligned, in the middle centred.
//
// The frame queue is a placement container whose children take turns: every child is queued when
// created, and of all queue frames that share a queue object only one child is shown at a time.
// When it finishes, the oldest waiting child of the highest-priority queue frame follows. Short
// messages that must not overlap share the common queue; a frame may keep a private one.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// The create record of a container's or a queue's item.
struct UiPlacementItemCreate {
    uint32_t styles;
    uint32_t childCode;
    FrameProc proc;
    void* createParam;
};

enum : uint32_t {
    UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM = 86,   // data: UiPlacementItemCreate; out: HFrame (optional)
    UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM = 87,  // data: the child code in place of the pointer
    UI_PLACEMENT_CONTAINER_MSG_GET_ITEM = 88,      // data: the child code; out: HFrame
};
uint32_t UiPlacementContainerProc(const FrameMsgHdr& hdr, void* data, void* out);
HFrame UiPlacementContainerCreateItem(HFrame container, uint32_t styles, uint32_t childCode, FrameProc proc,
                                      void* createParam);
HFrame UiPlacementContainerGetItem(HFrame container, uint32_t childCode);

// The queue frame's create parameter.
struct UiFrameQueueCreate {
    uint32_t priority;
    uint32_t isPrivate;  // non-zero: the frame keeps a queue object of its own
};
// A queue frame's style: it destroys itself with its last child.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_END_WITH_CHILDREN = 0x1000;

enum : uint32_t {
    UI_FRAME_QUEUE_MSG_DESTROY_ALL = 89,
    UI_FRAME_QUEUE_MSG_REMOVE = 90,  // data: the child code in place of the pointer
    UI_FRAME_QUEUE_MSG_QUEUE = 91,   // data: UiPlacementItemCreate; out: HFrame (optional)
    UI_FRAME_QUEUE_MSG_GET = 93,     // data: the child code; out: HFrame
};
// What the queue sends to its children.
enum : uint32_t {
    UI_FRAME_QUEUE_CHILD_ACTIVATED = 86,
    UI_FRAME_QUEUE_CHILD_REMOVING = 87,  // out: uint32_t preset 1; set 0 to stay visible
    UI_FRAME_QUEUE_CHILD_WAITING = 88,   // another frame waits behind the active one
};
// Notifications a queued child sends its queue frame (FrameNotify).
enum : uint32_t {
    UI_FRAME_QUEUE_NOTIFY_DONE = 7,             // dequeue and hide
    UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE = 8,     // dequeue, stay shown
    UI_FRAME_QUEUE_NOTIFY_HIDE = 9,             // hide, stay queued
    UI_FRAME_QUEUE_NOTIFY_REQUEUE = 10,         // queue again
    UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 11,       // out: uint32_t
    UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED = 12,  // out: uint32_t
};
// A child's user value while it is not queued.
constexpr uint32_t UI_FRAME_QUEUE_NOT_QUEUED = 0xFFFFFFFFu;

uint32_t UiFrameQueueProc(const FrameMsgHdr& hdr, void* data, void* out);

// Sets the next serial number the shared queue hands out less one (tests of the wrap).
void UiFrameQueueSetSerialForTest(uint32_t serial);
