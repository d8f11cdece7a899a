// The three mechanisms every event context owns: the event queue that carries events between
// threads, the handler lists with their dispatch order, and the event timers on the simulated
// clock. Any thread may add to a queue; only the context's pump reads it, dispatches and runs
// timers.
#pragma once

#include "Base/Os/Thread.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Event/Event.h"

#include <cstdint>

// ---- Queue ----

// An entry: this header, then the payload; the next entry starts at a multiple of 4.
struct QueueHdr {
    uint16_t id;  // bit 15: the event carries the source mark
    uint16_t bytes;
};
constexpr uint16_t SOURCE_FLAG = 0x8000;
// Fills the 4 bytes that keep the next payload on an 8-byte boundary; readers step over it.
constexpr uint16_t EVT_QUEUE_PAD = 0x7FFF;
// A node holds at least this much data, else what must fit rounded up to EVT_QUEUE_NODE_ROUND.
constexpr uint32_t EVT_QUEUE_NODE_MIN = 8192;
constexpr uint32_t EVT_QUEUE_NODE_ROUND = 1024;

struct EvtQueueNode {
    TLink<EvtQueueNode> link;
    uint32_t readPos;
    uint32_t writePos;
    uint32_t dataSize;
    uint8_t* Data();
};

// Queue flags.
constexpr uint32_t EVT_QUEUE_CLOSED = 1;  // EVENT_QUIT was queued; later adds are refused
constexpr uint32_t EVT_QUEUE_SOURCE = 2;  // posts carry the source mark

struct EvtQueue;
struct EvtQueueReader {
    TLink<EvtQueueReader> link;
    EvtQueue* queue = nullptr;
    TList<EvtQueueNode> nodes{&EvtQueueNode::link};
    TList<EvtQueueNode> spent{&EvtQueueNode::link};  // read to their end, back to the free list at close
    EvtQueueNode* lastNode = nullptr;                // where the entry just read starts
    uint32_t lastPos = 0;
};

struct EvtQueue {
    EvtQueue() = default;
    ~EvtQueue();
    EvtQueue(const EvtQueue&) = delete;
    EvtQueue& operator=(const EvtQueue&) = delete;

    uint32_t flags = 0;
    TList<EvtQueueReader> readers{&EvtQueueReader::link};
    TList<EvtQueueNode> nodes{&EvtQueueNode::link};  // oldest first
    TList<EvtQueueNode> freeNodes{&EvtQueueNode::link};
    CCritSect cs;
};

// 1 added, 0 refused (closed). The second piece follows the first in one payload.
uint32_t EvtQueueAdd(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2,
                     const void* data2, bool source);
// One EVENT_POSTED entry: the EvtPosted header, then the pieces one after another.
uint32_t EvtQueuePost(EvtQueue* queue, void* target, uint32_t postedId, uint32_t pieces,
                      const uint32_t* sizes, const void* const* data);
// Parses recorded records and adds each (with its recorded source mark); *bytes returns what was
// consumed. An incomplete record at the end stays unconsumed. 1 when everything complete was added.
uint32_t EvtQueueAddStream(EvtQueue* queue, const void* data, uint32_t* bytes);

void EvtQueueOpenReader(EvtQueue* queue, EvtQueueReader* reader);
// The next entry's payload, or null when the reader has no more.
const void* EvtQueueRead(EvtQueueReader* reader, uint32_t* id, uint32_t* bytes, bool* source);
// Steps back over the entry just read.
void EvtQueueUnread(EvtQueueReader* reader, uint32_t id, bool source);
// What was not read goes back in front of the queue, ahead of newer entries.
void EvtQueueCloseReader(EvtQueueReader* reader);
// A reader open for the scope's life. It is closed also when a handler's assertion (a test build's
// assertions throw) leaves the scope early: what was not read stays queued and nothing is lost.
class CEvtQueueReading {
public:
    explicit CEvtQueueReading(EvtQueue* queue) { EvtQueueOpenReader(queue, &reader); }
    ~CEvtQueueReading() { EvtQueueCloseReader(&reader); }
    CEvtQueueReading(const CEvtQueueReading&) = delete;
    CEvtQueueReading& operator=(const CEvtQueueReading&) = delete;

    EvtQueueReader reader;
};
bool EvtQueueIsEmpty(EvtQueue* queue);
uint32_t EvtQueuePending(EvtQueue* queue);  // unread bytes
void EvtQueueSetFlags(EvtQueue* queue, uint32_t set, uint32_t clear);
uint32_t EvtQueueGetFlags(EvtQueue* queue);
// Data size of the node the next add of that many payload bytes would take in an empty queue.
uint32_t EvtQueueNodeSize(uint32_t payloadBytes);
// The one rule of the queue's and the record stream's nodes: at least EVT_QUEUE_NODE_MIN bytes,
// else what must fit rounded up to EVT_QUEUE_NODE_ROUND.
uint32_t EvtNodeDataSize(uint32_t needBytes);

// ---- Dispatch ----

struct EvtHandlerNode {
    uint32_t kind;  // EVT_NODE_HANDLER or EVT_NODE_CURSOR
    EvtHandlerProc proc;
    int32_t priority;
    TLink<EvtHandlerNode> link;
};
constexpr uint32_t EVT_NODE_HANDLER = 0;
constexpr uint32_t EVT_NODE_CURSOR = 1;

struct EvtDispatchTable {
    EvtDispatchTable();
    ~EvtDispatchTable();
    EvtDispatchTable(const EvtDispatchTable&) = delete;
    EvtDispatchTable& operator=(const EvtDispatchTable&) = delete;

    TList<EvtHandlerNode> m_handler[EVENTS];
};

void EvtDispatchAdd(EvtDispatchTable* table, uint32_t id, EvtHandlerProc proc, int32_t priority);
// Removes the first handler node of that procedure.
void EvtDispatchRemove(EvtDispatchTable* table, uint32_t id, EvtHandlerProc proc);
// Calls the id's handlers in order until one sets the stop word; true when one did.
bool EvtDispatchEvent(EvtDispatchTable* table, uint32_t mode, uint32_t id, uint32_t bytes,
                      const void* payload, void* extra);
bool EvtDispatchHasHandlers(EvtDispatchTable* table, uint32_t id);

// ---- Event timers ----

struct EvtTimer {
    EvtHandlerProc handler;
    uint32_t param;
    uint32_t added;  // simulated ms
    CPriorityTime due;
};

struct EvtTimerQueue {
    EvtTimerQueue() : heap(&EvtTimer::due) {}
    ~EvtTimerQueue();
    EvtTimerQueue(const EvtTimerQueue&) = delete;
    EvtTimerQueue& operator=(const EvtTimerQueue&) = delete;

    TPriQ<EvtTimer, CPriorityTime> heap;
};

void EvtTimerQueueAdd(EvtTimerQueue* queue, uint32_t nowMs, uint32_t delayMs, EvtHandlerProc handler,
                      uint32_t param);
// Calls every timer due by nowMs, earliest first; a timer added meanwhile that is due runs too.
void EvtTimerQueueRun(EvtTimerQueue* queue, uint32_t nowMs);
bool EvtTimerQueueRemove(EvtTimerQueue* queue, EvtHandlerProc handler, uint32_t param);
bool EvtTimerQueueNext(EvtTimerQueue* queue, uint32_t* dueMs);
void EvtTimerQueueClear(EvtTimerQueue* queue);
