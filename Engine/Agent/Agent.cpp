#include "Engine/Agent/Agent.h"

#include "Base/Os/Assert.h"

namespace {
uint64_t s_elapsedMs;
CMsgConn* s_gameConn;
bool s_syncWarningsOff;
}  // namespace

// No agent exists yet; the model's clock runs on.
void AgentTick(uint32_t elapsedMs) {
    if (int32_t(elapsedMs) < 0)
        AssertFailed("(int)elapsedMs >= 0", __FILE__, __LINE__);
    s_elapsedMs += elapsedMs;
}

void AgentShutdown(uint32_t) {
    s_elapsedMs = 0;
    s_syncWarningsOff = false;
}

// Kept for the agent code to come; nothing sends through it yet.
void AgSetGameConn(CMsgConn* conn) {
    s_gameConn = conn;
}

CMsgConn* AgGetGameConn() {
    return s_gameConn;
}

void AgentSuppressSyncWarnings() {
    s_syncWarningsOff = true;
}

bool AgentSyncWarningsSuppressed() {
    return s_syncWarningsOff;
}
