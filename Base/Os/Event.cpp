#include "Base/Os/Event.h"

#include <time.h>

timespec OsMonotonicDeadline(uint32_t ms) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (ms % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

COsEvent::COsEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Waits measure on the monotonic clock so that a change of the wall clock cannot stretch them.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

COsEvent::~COsEvent() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void COsEvent::Set() {
    pthread_mutex_lock(&m_mutex);
    m_set = true;
    if (m_manualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

void COsEvent::Reset() {
    pthread_mutex_lock(&m_mutex);
    m_set = false;
    pthread_mutex_unlock(&m_mutex);
}

bool COsEvent::Wait(uint32_t ms) {
    const timespec deadline = ms == OS_WAIT_INFINITE ? timespec{} : OsMonotonicDeadline(ms);
    pthread_mutex_lock(&m_mutex);
    bool timedOut = false;
    while (!m_set && !timedOut) {
        if (ms == OS_WAIT_INFINITE)
            pthread_cond_wait(&m_cond, &m_mutex);
        else
            timedOut = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline) != 0;
    }
    const bool wasSet = m_set;
    if (wasSet && !m_manualReset)
        m_set = false;
    pthread_mutex_unlock(&m_mutex);
    return wasSet;
}
