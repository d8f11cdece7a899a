// Request objects and the state machine that drives them one at a time.
#include "Game/Net/Cli/GcInt.h"

uint32_t GcIsCharacterReady() {
    return {};
}
void GcRunRequests() {}
void GcCancelRequests(uint32_t) {}
void GcDeleteRequests() {}
bool GcTransComplete(uint32_t, uint32_t) {
    return {};
}
void GcTransRecvText(uint32_t, const char16_t*) {}
void GcTransRecvAddress(uint32_t, uint32_t, const NetAddr&, uint32_t) {}
void GcTransCompleteValues(uint32_t, uint32_t, uint32_t, uint32_t) {}
void GcPostRequestEnd() {}
void GcTransSetSequence(uint32_t) {}
