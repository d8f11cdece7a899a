// Locks of the platform layer.
#pragma once

#include <pthread.h>

// A recursive critical section, as the owning thread may enter it again.
class CCritSect {
public:
    CCritSect();
    ~CCritSect();
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();

private:
    pthread_mutex_t m_mutex;
};

// Enters a critical section for the lifetime of a scope.
class CCritSectScope {
public:
    explicit CCritSectScope(CCritSect& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CCritSectScope() { m_cs.Leave(); }
    CCritSectScope(const CCritSectScope&) = delete;
    CCritSectScope& operator=(const CCritSectScope&) = delete;

private:
    CCritSect& m_cs;
};

// The calling thread's current property context; null means the process-wide default context.
struct PropContext;
PropContext* PropContextGet();
void PropContextSet(PropContext* context);
