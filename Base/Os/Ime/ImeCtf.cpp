// The least form of the text-services back end: no thread manager can be created on this
// machine, so set-up fails and IMM32 serves; the other calls are never reached and do nothing.
#include "Base/Os/Ime/ImeCtf.h"

bool CtfInitialize() {
    return false;
}
void CtfAttachWindow(HOsWnd) {}
void CtfDestroy() {}
void CtfEnable() {}
void CtfDisable() {}
void CtfSetFocus() {}
void CtfEndComposition() {}
void CtfSetText(const char16_t*, uint32_t) {}
void CtfSetSelection(uint32_t, uint32_t, uint32_t) {}
void CtfSetTextRect(int32_t, int32_t, int32_t, int32_t) {}
bool CtfGetMessage(OsMsg* msg) {
    return OsMsgGet(msg);
}
bool CtfPeekMessage(OsMsg* msg) {
    return OsMsgPeek(msg, false);
}
bool CtfTestKeyDown(uint32_t, uint32_t) {
    return false;
}
bool CtfTestKeyUp(uint32_t, uint32_t) {
    return false;
}
void CtfSelectCandidate(uint32_t) {}
void CtfCloseCandidates() {}
void CtfSetFullScreen(bool) {}
