#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Event/EvtQueue.h"

namespace {

#define CHECK_ID(id) \
    ((id) < EVENTS ? static_cast<void>(0) : AssertFailed("id < arrsize(m_handler)", __FILE__, __LINE__))

}  // namespace

EvtDispatchTable::EvtDispatchTable() {
    for (TList<EvtHandlerNode>& list : m_handler)
        list.SetLinkOffset(LinkOffsetOf(&EvtHandlerNode::link));
}

EvtDispatchTable::~EvtDispatchTable() {
    for (TList<EvtHandlerNode>& list : m_handler) {
        while (EvtHandlerNode* node = list.Head()) {
            // A dispatch under way keeps its cursor on its own stack.
            ASSERT(node->kind == EVT_NODE_HANDLER);
            list.Unlink(node);
            DEL(node);
        }
    }
}

void EvtDispatchAdd(EvtDispatchTable* table, uint32_t id, EvtHandlerProc proc, int32_t priority) {
    CHECK_ID(id);
    ASSERT(proc);
    EvtHandlerNode* node = NEW(EvtHandlerNode);
    node->kind = EVT_NODE_HANDLER;
    node->proc = proc;
    node->priority = priority;
    TList<EvtHandlerNode>& list = table->m_handler[id];
    // Before the first handler of lower priority: equal priorities keep their registration order.
    EvtHandlerNode* before = list.Head();
    while (before && (before->kind != EVT_NODE_HANDLER || before->priority >= priority))
        before = list.Next(before);
    list.Link(node, LIST_LINK_BEFORE, before);
}

void EvtDispatchRemove(EvtDispatchTable* table, uint32_t id, EvtHandlerProc proc) {
    CHECK_ID(id);
    TList<EvtHandlerNode>& list = table->m_handler[id];
    for (EvtHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->kind == EVT_NODE_HANDLER && node->proc == proc) {
            list.Unlink(node);
            DEL(node);
            return;
        }
    }
}

bool EvtDispatchEvent(EvtDispatchTable* table, uint32_t mode, uint32_t id, uint32_t bytes,
                      const void* payload, void* extra) {
    CHECK_ID(id);
    uint32_t stop = 0;
    const EvtHeader header = {mode, id, bytes, &stop, extra};
    TList<EvtHandlerNode>& list = table->m_handler[id];
    // The cursor walks the list ahead of each call, so a handler may unregister itself or others,
    // and a handler registered ahead of the cursor waits for the next dispatch.
    EvtHandlerNode cursor = {};
    cursor.kind = EVT_NODE_CURSOR;
    list.LinkHead(&cursor);
    for (;;) {
        EvtHandlerNode* node = list.Next(&cursor);
        if (!node)
            break;
        list.Link(&cursor, LIST_LINK_AFTER, node);
        // Another dispatch of this id is under way further down: its handlers are its own.
        if (node->kind == EVT_NODE_CURSOR)
            break;
        node->proc(&header, payload);
        if (stop)
            break;
    }
    list.Unlink(&cursor);
    return stop != 0;
}

bool EvtDispatchHasHandlers(EvtDispatchTable* table, uint32_t id) {
    CHECK_ID(id);
    for (EvtHandlerNode* node = table->m_handler[id].Head(); node; node = table->m_handler[id].Next(node)) {
        if (node->kind == EVT_NODE_HANDLER)
            return true;
    }
    return false;
}

#undef CHECK_ID
