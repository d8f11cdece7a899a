/*
 * A waitable flag built from a pthread mutex and condition variable that live in the object's raw
 * byte arrays. Set and Reset change the flag under the mutex; Wait sleeps until the flag is up or
 * an absolute deadline passes, and takes an auto-reset flag down before it unlocks.
 */
#include "Base/Os/Event.h"
#include "Base/Os/Thread.h"

#include <pthread.h>
#include <time.h>

namespace {

static_assert(sizeof(pthread_mutex_t) <= OS_MUTEX_BYTES && alignof(pthread_mutex_t) <= 16);
static_assert(sizeof(pthread_cond_t) <= OS_COND_BYTES && alignof(pthread_cond_t) <= 16);

pthread_mutex_t* EventMutex(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}
pthread_cond_t* EventCond(unsigned char* storage) {
    return reinterpret_cast<pthread_cond_t*>(storage);
}

}  // namespace

timespec OsMonotonicDeadline(uint32_t ms) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += (ms % 1000) * 1000000;
    // One carry is enough, as both parts are below a second: 10.7 s plus 1500 ms gives 11 s and
    // 1200000000 ns, hence 12.2 s.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

COsEvent::COsEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {
    pthread_mutex_init(EventMutex(m_mutex), nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Waits measure on the monotonic clock so that a change of the wall clock cannot stretch them.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(EventCond(m_cond), &attr);
    pthread_condattr_destroy(&attr);
}

COsEvent::~COsEvent() {
    pthread_cond_destroy(EventCond(m_cond));
    pthread_mutex_destroy(EventMutex(m_mutex));
}

void COsEvent::Set() {
    pthread_mutex_lock(EventMutex(m_mutex));
    // The flag stays up if nobody is waiting, and it is no counter: two Sets before a Wait let one
    // waiter through an auto-reset event.
    m_set = true;
    if (m_manualReset)
        pthread_cond_broadcast(EventCond(m_cond));
    else
        pthread_cond_signal(EventCond(m_cond));
    pthread_mutex_unlock(EventMutex(m_mutex));
}

void COsEvent::Reset() {
    pthread_mutex_lock(EventMutex(m_mutex));
    m_set = false;
    pthread_mutex_unlock(EventMutex(m_mutex));
}

bool COsEvent::Wait(uint32_t ms) {
    const timespec deadline = ms == OS_WAIT_INFINITE ? timespec{} : OsMonotonicDeadline(ms);
    pthread_mutex_lock(EventMutex(m_mutex));
    bool timedOut = false;
    const bool blocks = !m_set && ms;
    if (blocks)
        ThreadBlockBegin();
    // Loops because a wake-up may be spurious, or another waiter may have taken the flag first.
    while (!m_set && !timedOut) {
        if (ms == OS_WAIT_INFINITE)
            pthread_cond_wait(EventCond(m_cond), EventMutex(m_mutex));
        else
            timedOut = pthread_cond_timedwait(EventCond(m_cond), EventMutex(m_mutex), &deadline) != 0;
    }
    if (blocks)
        ThreadBlockEnd();
    // The flag decides, not the timeout, so a Set that arrives just as the time runs out still
    // counts.
    const bool wasSet = m_set;
    if (wasSet && !m_manualReset)
        m_set = false;
    pthread_mutex_unlock(EventMutex(m_mutex));
    return wasSet;
}
