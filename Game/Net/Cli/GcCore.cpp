/*
 * Keeps the event context and message queue that the client's network code shares, and posts
 * events to that context: a CGcPayload is filled field by field, checked against the size
 * registered for its code, then handed to GcPost.
 */
#include "Game/Net/Cli/GcInt.h"

#include "Base/Os/Assert.h"
#include "Engine/Event/Event.h"

#include <cstring>

namespace {
CEvtContext* s_coreContext;
MsgQueue* s_msgQueue;
}  // namespace

void GcSetContext(CEvtContext* context) {
    s_coreContext = context;
}

CEvtContext* GcGetContext() {
    return s_coreContext;
}

void GcSetMsgQueue(MsgQueue* queue) {
    s_msgQueue = queue;
}

MsgQueue* GcGetMsgQueue() {
    return s_msgQueue;
}

void GcPost(uint32_t code, const void* data, uint32_t bytes) {
    EvtPost(s_coreContext, nullptr, code, data, bytes);
}

void GcPostServerMessage(uint32_t value1, uint32_t value2, const char16_t* text1, const char16_t* text2) {
    // The record is 4 + 4 + 2 * 512 + 2 * 512 = 2056 bytes, the size registered for this code.
    CGcPayload().Dword(value1).Dword(value2).Wide(text1, 512).Wide(text2, 512).Post(GC_EVT_SERVER_MESSAGE);
}

CGcPayload& CGcPayload::Widen(const char* text, uint32_t textBytes, uint32_t chars) {
    uint8_t* slot = Reserve(2 * chars);
    // Stops one character short of the slot to leave a terminator; only low bytes are written, so
    // the rest must already be zero.
    for (uint32_t i = 0; i < textBytes && i + 1 < chars && text[i]; ++i)
        slot[2 * i] = uint8_t(text[i]);
    return *this;
}

void CGcPayload::Post(uint32_t code) {
    // A friend's message carries its text's bytes beyond the fixed part.
    uint32_t bytes = 0;
    ASSERT(GcEventPayloadBytes(code, &bytes) &&
           (m_bytes == bytes || (code == GC_EVT_FRIEND_MESSAGE && m_bytes > bytes)));
    GcPost(code, m_data, m_bytes);
}
