/*
 * Holds three values per thread, each set and read by its own thread only, so no lock is needed. A
 * new thread starts with no context, allowed to wait and with no block procedure.
 */
#include "Base/Os/Thread.h"

#include "Base/Os/Assert.h"

namespace {
thread_local PropContext* s_propContext = nullptr;
thread_local bool s_noWait = false;
thread_local ThreadBlockProc s_blockProc = nullptr;
}  // namespace

void ThreadSetBlockProc(ThreadBlockProc proc) {
    s_blockProc = proc;
}

void ThreadBlockBegin() {
    if (s_blockProc)
        s_blockProc(true);
}

void ThreadBlockEnd() {
    if (s_blockProc)
        s_blockProc(false);
}

void ThreadSetNoWait(bool noWait) {
    s_noWait = noWait;
}

bool ThreadIsNoWait() {
    return s_noWait;
}

void AssertCanWait() {
    if (s_noWait)
        AssertFailed("AssertCanWait", __FILE__, __LINE__);
}

PropContext* PropContextGet() {
    return s_propContext;
}

void PropContextSet(PropContext* context) {
    s_propContext = context;
}
