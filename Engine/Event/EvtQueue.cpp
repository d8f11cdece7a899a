/*
 * Stores events of varying size back to back in a chain of memory nodes, each entry a small header
 * followed by its payload. Writers reserve space at the tail under the queue's lock and fill it
 * before letting go. Opening a reader moves the whole chain to that reader, which then walks it
 * without the lock while writers start new nodes. Closing the reader hands used nodes back for
 * reuse and returns unread ones to the queue. A quit event closes the queue to further adds, and
 * readers must be closed before the queue is destroyed.
 */
#include "Engine/Event/EvtQueue.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Event/EvtRec.h"

#include <cstring>

namespace {

// The data starts 4 bytes past an 8-byte boundary, so that the payload of an entry written at a
// multiple of 8 (and the first entry of every node) lies on an 8-byte boundary.
constexpr uint32_t NODE_DATA_OFFSET = 36;
static_assert(sizeof(EvtQueueNode) <= NODE_DATA_OFFSET && NODE_DATA_OFFSET % 8 == 4);

// Rounds up to a multiple of 4: 10 becomes 12 and 12 stays 12. PadAt relies on positions being
// such multiples.
uint32_t Align4(uint32_t value) {
    return (value + 3) & ~3u;
}

// Takes the header and payload size together; EvtQueueNodeSize adds the header itself, so it is
// subtracted first. The node is built in raw memory, which is why NodeFree calls the destructor by
// hand.
EvtQueueNode* NodeCreate(uint32_t need) {
    const uint32_t size = EvtQueueNodeSize(need - sizeof(QueueHdr));
    auto* node = static_cast<EvtQueueNode*>(ALLOC(NODE_DATA_OFFSET + size));
    new (node) EvtQueueNode();
    node->readPos = 0;
    node->writePos = 0;
    node->dataSize = size;
    return node;
}

void NodeFree(EvtQueueNode* node) {
    node->~EvtQueueNode();
    FREE(node);
}

void FreeAll(TList<EvtQueueNode>* list) {
    while (EvtQueueNode* node = list->Head()) {
        list->Unlink(node);
        NodeFree(node);
    }
}

// Pad bytes needed before an entry at pos so that its payload starts on an 8-byte boundary.
uint32_t PadAt(uint32_t pos) {
    return (pos & 7) ? 4 : 0;
}

// Under the queue's lock: room for one entry of bytes payload; returns where the payload goes, or
// null when the queue is closed.
uint8_t* Reserve(EvtQueue* queue, uint32_t id, uint32_t bytes, bool source) {
    // The id shares its 16-bit field with the source flag, so an id that reached the flag's bit
    // would be misread.
    if (id >= SOURCE_FLAG)
        AssertFailed("hdr.id < SOURCE_FLAG", __FILE__, __LINE__);
    ASSERT(bytes <= 0xFFFF);
    if (queue->flags & EVT_QUEUE_CLOSED)
        return nullptr;
    // The quit event itself still gets its place; it is the adds after it that fail.
    if (id == EVENT_QUIT)
        queue->flags |= EVT_QUEUE_CLOSED;

    EvtQueueNode* node = queue->nodes.Tail();
    uint32_t pad = node ? PadAt(node->writePos) : 0;
    if (!node || node->dataSize - node->writePos < pad + sizeof(QueueHdr) + bytes) {
        const uint32_t need = sizeof(QueueHdr) + bytes;
        node = nullptr;
        // Takes the first free node that is large enough and allocates only if there is none.
        for (EvtQueueNode* free = queue->freeNodes.Head(); free; free = queue->freeNodes.Next(free)) {
            if (free->dataSize >= need) {
                node = free;
                break;
            }
        }
        if (node) {
            node->readPos = 0;
            node->writePos = 0;
        } else {
            node = NodeCreate(need);
        }
        queue->nodes.LinkTail(node);
        // A fresh node starts at position 0, where the payload is aligned without padding.
        pad = 0;
    }

    uint8_t* data = node->Data();
    if (pad) {
        // The gap is exactly one header long, so a header with the pad id fills it and lets the
        // reader step over it.
        const QueueHdr padHdr = {EVT_QUEUE_PAD, 0};
        memcpy(data + node->writePos, &padHdr, sizeof(padHdr));
        node->writePos += pad;
    }
    const QueueHdr hdr = {uint16_t(id | (source ? SOURCE_FLAG : 0)), uint16_t(bytes)};
    memcpy(data + node->writePos, &hdr, sizeof(hdr));
    uint8_t* payload = data + node->writePos + sizeof(hdr);
    // A 6-byte payload at position 0 ends at 4 + 6 = 10, so the next position is 12. The next
    // entry then gets 4 pad bytes, its header at 16 and its payload at 20, which is 56 bytes into
    // the node.
    node->writePos = Align4(node->writePos + sizeof(hdr) + bytes);
    return payload;
}

}  // namespace

uint8_t* EvtQueueNode::Data() {
    return reinterpret_cast<uint8_t*>(this) + NODE_DATA_OFFSET;
}

uint32_t EvtNodeDataSize(uint32_t needBytes) {
    // Rounding by mask works only while EVT_QUEUE_NODE_ROUND is a power of two.
    const uint32_t rounded = (needBytes + EVT_QUEUE_NODE_ROUND - 1) & ~(EVT_QUEUE_NODE_ROUND - 1);
    return rounded > EVT_QUEUE_NODE_MIN ? rounded : EVT_QUEUE_NODE_MIN;
}

uint32_t EvtQueueNodeSize(uint32_t payloadBytes) {
    return EvtNodeDataSize(sizeof(QueueHdr) + payloadBytes);
}

EvtQueue::~EvtQueue() {
    ASSERT(readers.Empty());
    FreeAll(&nodes);
    FreeAll(&freeNodes);
}

// Joins up to two pieces into one entry. Returns 0 when the queue is closed, in which case nothing
// is stored.
uint32_t EvtQueueAdd(EvtQueue* queue, uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2,
                     const void* data2, bool source) {
    ASSERT(queue);
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    ASSERT(bytes + uint64_t(bytes2) <= 0xFFFF);
    CCritSectScope scope(queue->cs);
    uint8_t* payload = Reserve(queue, id, bytes + bytes2, source);
    if (!payload)
        return 0;
    if (bytes)
        memcpy(payload, data, bytes);
    if (bytes2)
        memcpy(payload + bytes, data2, bytes2);
    return 1;
}

// Wraps a posted message in one EVENT_POSTED entry: an EvtPosted header, then the pieces in order.
// Its bytes field counts the pieces alone, so sizes 3 and 5 give 8.
uint32_t EvtQueuePost(EvtQueue* queue, void* target, uint32_t postedId, uint32_t pieces,
                      const uint32_t* sizes, const void* const* data) {
    ASSERT(queue);
    uint64_t total = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        ASSERT(!sizes[i] || data[i]);
        total += sizes[i];
    }
    ASSERT(sizeof(EvtPosted) + total <= 0xFFFF);
    EvtPosted hdr = {};
    hdr.postedId = postedId;
    hdr.target = target;
    hdr.bytes = uint32_t(total);

    CCritSectScope scope(queue->cs);
    uint8_t* payload =
        Reserve(queue, EVENT_POSTED, uint32_t(sizeof(hdr) + total), (queue->flags & EVT_QUEUE_SOURCE) != 0);
    if (!payload)
        return 0;
    memcpy(payload, &hdr, sizeof(hdr));
    payload += sizeof(hdr);
    for (uint32_t i = 0; i < pieces; ++i) {
        if (sizes[i])
            memcpy(payload, data[i], sizes[i]);
        payload += sizes[i];
    }
    return 1;
}

// Adds recorded events with the source flag stored in each record. On return bytes holds how much
// was consumed, which excludes a record that could not be read or was refused, so the caller can
// keep the rest.
uint32_t EvtQueueAddStream(EvtQueue* queue, const void* data, uint32_t* bytes) {
    ASSERT(bytes);
    const auto* start = static_cast<const uint8_t*>(data);
    const uint8_t* cursor = start;
    const uint8_t* end = start + *bytes;
    uint32_t result = 1;
    for (;;) {
        const uint8_t* next = cursor;
        uint32_t id;
        uint32_t size;
        bool source;
        const void* payload = EvtRecReadRecord(&next, end, &id, &size, &source);
        if (!payload)
            break;
        if (!EvtQueueAdd(queue, id, size, payload, 0, nullptr, source)) {
            result = 0;
            break;
        }
        cursor = next;
    }
    *bytes = uint32_t(cursor - start);
    return result;
}

// Takes over all nodes queued so far; later adds go to new nodes and wait for the next reader.
// Spare nodes are freed when there is something to read.
void EvtQueueOpenReader(EvtQueue* queue, EvtQueueReader* reader) {
    ASSERT(queue && reader);
    ASSERT(!reader->queue);
    CCritSectScope scope(queue->cs);
    if (!queue->nodes.Empty())
        FreeAll(&queue->freeNodes);
    reader->queue = queue;
    reader->lastNode = nullptr;
    reader->nodes.Splice(&queue->nodes, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    queue->readers.LinkTail(reader);
}

// Returns a pointer into the node, to be used before the next read, which may free that node.
// Returns null at the end.
const void* EvtQueueRead(EvtQueueReader* reader, uint32_t* id, uint32_t* bytes, bool* source) {
    for (;;) {
        EvtQueueNode* node = reader->nodes.Head();
        if (!node)
            return nullptr;
        if (node->readPos >= node->writePos) {
            reader->nodes.Unlink(node);
            if (node == reader->lastNode)
                reader->lastNode = nullptr;
            // The last node is freed at once, while earlier ones are kept in spent for reuse when
            // the reader closes.
            if (reader->nodes.Empty()) {
                NodeFree(node);
                return nullptr;
            }
            reader->spent.LinkTail(node);
            continue;
        }
        QueueHdr hdr;
        memcpy(&hdr, node->Data() + node->readPos, sizeof(hdr));
        if (hdr.id == EVT_QUEUE_PAD) {
            node->readPos += sizeof(hdr);
            continue;
        }
        reader->lastNode = node;
        reader->lastPos = node->readPos;
        const uint8_t* payload = node->Data() + node->readPos + sizeof(hdr);
        node->readPos = Align4(node->readPos + sizeof(hdr) + hdr.bytes);
        *id = hdr.id & ~SOURCE_FLAG;
        *bytes = hdr.bytes;
        *source = (hdr.id & SOURCE_FLAG) != 0;
        return payload;
    }
}

// Steps back over the event read last, so that the next read returns it again. This works once per
// read, as lastNode is cleared.
void EvtQueueUnread(EvtQueueReader* reader, uint32_t id, bool source) {
    EvtQueueNode* node = reader->lastNode;
    ASSERT(node && node == reader->nodes.Head());
    QueueHdr hdr;
    memcpy(&hdr, node->Data() + reader->lastPos, sizeof(hdr));
    if (hdr.id != (source ? (id | SOURCE_FLAG) : id))
        AssertFailed("((QueueHdr *)node->curr)->id == source ? id & SOURCE_FLAG : id", __FILE__, __LINE__);
    node->readPos = reader->lastPos;
    reader->lastNode = nullptr;
}

void EvtQueueCloseReader(EvtQueueReader* reader) {
    EvtQueue* queue = reader->queue;
    ASSERT(queue);
    CCritSectScope scope(queue->cs);
    queue->freeNodes.Splice(&reader->spent, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // Only the head can be used up here, because the reader has not reached the nodes behind it.
    EvtQueueNode* head = reader->nodes.Head();
    if (head && head->readPos >= head->writePos)
        queue->freeNodes.LinkTail(head);
    queue->nodes.Splice(&reader->nodes, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    queue->readers.Unlink(reader);
    reader->queue = nullptr;
    reader->lastNode = nullptr;
}

bool EvtQueueIsEmpty(EvtQueue* queue) {
    return EvtQueuePending(queue) == 0;
}

// Counts bytes, not events, with headers and padding included: one 6-byte event counts as 12.
// Nodes held by an open reader are left out.
uint32_t EvtQueuePending(EvtQueue* queue) {
    CCritSectScope scope(queue->cs);
    uint32_t pending = 0;
    for (EvtQueueNode* node = queue->nodes.Head(); node; node = queue->nodes.Next(node))
        pending += node->writePos - node->readPos;
    return pending;
}

void EvtQueueSetFlags(EvtQueue* queue, uint32_t set, uint32_t clear) {
    CCritSectScope scope(queue->cs);
    // Clearing is applied last, so a bit given in both masks ends up clear.
    queue->flags = (queue->flags | set) & ~clear;
}

uint32_t EvtQueueGetFlags(EvtQueue* queue) {
    CCritSectScope scope(queue->cs);
    return queue->flags;
}
