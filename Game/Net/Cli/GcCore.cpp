#include "Game/Net/Cli/GcInt.h"

#include "Engine/Event/Event.h"

namespace {
CEvtContext* s_context;
MsgQueue* s_msgQueue;
}  // namespace

void GcSetContext(CEvtContext* context) {
    s_context = context;
}

CEvtContext* GcGetContext() {
    return s_context;
}

void GcSetMsgQueue(MsgQueue* queue) {
    s_msgQueue = queue;
}

MsgQueue* GcGetMsgQueue() {
    return s_msgQueue;
}

void GcPost(uint32_t code, const void* data, uint32_t bytes) {
    EvtPost(s_context, nullptr, code, data, bytes);
}
