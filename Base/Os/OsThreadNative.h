// The system's thread behind a thread of ThreadCreate, for the few platform sources that signal or
// compare threads themselves (the crash reporter's thread snapshot).
#pragma once

#include "Base/Os/Thread.h"

#include <pthread.h>

#include <cstring>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread id fits its record's field");

inline pthread_t OsThreadNative(const HExeThread* thread) {
    pthread_t native{};
    std::memcpy(&native, &thread->nativeThread, sizeof(native));
    return native;
}

inline uint64_t OsThreadNativeValue(pthread_t native) {
    uint64_t value = 0;
    std::memcpy(&value, &native, sizeof(native));
    return value;
}
