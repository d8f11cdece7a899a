#include "Base/Os/SigStack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t GUARD_BYTES = 4096;

// Initial-exec so that a signal handler reads them without the dynamic loader.
__attribute__((tls_model("initial-exec"))) thread_local void* t_block;
// What the thread had before, given back on removal: a sanitizer's run time frees its own.
__attribute__((tls_model("initial-exec"))) thread_local stack_t t_previous;
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t t_stackLow;
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t t_stackHigh;

void RecordStackBounds() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr))
        return;
    void* low = nullptr;
    size_t bytes = 0;
    if (!pthread_attr_getstack(&attr, &low, &bytes)) {
        t_stackLow = reinterpret_cast<uintptr_t>(low);
        t_stackHigh = t_stackLow + bytes;
    }
    pthread_attr_destroy(&attr);
}

}  // namespace

void OsSignalStackInstall() {
    if (t_block)
        return;
    RecordStackBounds();
    // The lowest page stays inaccessible: a handler that overflows its own stack faults at once
    // instead of writing over whatever lies below.
    void* block = mmap(nullptr, OS_SIGNAL_STACK_BYTES + GUARD_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return;
    mprotect(block, GUARD_BYTES, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(block) + GUARD_BYTES;
    stack.ss_size = OS_SIGNAL_STACK_BYTES;
    if (sigaltstack(&stack, &t_previous)) {
        munmap(block, OS_SIGNAL_STACK_BYTES + GUARD_BYTES);
        return;
    }
    t_block = block;
}

void OsSignalStackRemove() {
    if (!t_block)
        return;
    if (t_previous.ss_flags & SS_DISABLE) {
        stack_t stack = {};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
    } else {
        sigaltstack(&t_previous, nullptr);
    }
    munmap(t_block, OS_SIGNAL_STACK_BYTES + GUARD_BYTES);
    t_block = nullptr;
}

bool OsThreadStackBounds(uintptr_t* low, uintptr_t* high) {
    if (!t_stackHigh)
        return false;
    *low = t_stackLow;
    *high = t_stackHigh;
    return true;
}
