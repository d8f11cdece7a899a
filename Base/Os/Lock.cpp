/*
 * Implements the read side of a reader/writer lock whose counts share one status word, changed by
 * compare-and-swap. A failed exchange reloads the word, so each loop decides again on fresh
 * counts.
 */
#include "Base/Os/Lock.h"

#include "Base/Os/Assert.h"

#include <cerrno>

CLock::CLock() : m_status(0), m_writerEvent(false, false) {
    sem_init(&m_readers, 0, 0);
}

CLock::~CLock() {
    ASSERT(!m_status);
    sem_destroy(&m_readers);
}

void CLock::EnterRead() {
    uint32_t status = m_status.load(std::memory_order_relaxed);
    for (;;) {
        if (status & (WRITERS_WAITING | WRITER_INSIDE)) {
            if (m_status.compare_exchange_weak(status, status + READER_WAITING, std::memory_order_acquire)) {
                // This reader returns without touching the status word again, so whoever posts the
                // semaphore must already have counted it as inside. A signal only restarts the
                // wait.
                int rc;
                do
                    rc = sem_wait(&m_readers);
                while (rc && errno == EINTR);
                ASSERT(!rc);
                return;
            }
        } else if (m_status.compare_exchange_weak(status, status + READER, std::memory_order_acquire)) {
            return;
        }
    }
}

void CLock::LeaveRead() {
    uint32_t status = m_status.load(std::memory_order_relaxed);
    for (;;) {
        if (!(status & READERS_INSIDE))
            AssertFailed("CLock: reader not owned", __FILE__, __LINE__);
        const uint32_t next = status - READER;
        if (m_status.compare_exchange_weak(status, next, std::memory_order_release)) {
            // Only the last reader to leave wakes a waiting writer.
            if (!(next & READERS_INSIDE) && (next & WRITERS_WAITING))
                m_writerEvent.Set();
            return;
        }
    }
}
