// CLock: a reader/writer lock whose read side guards lookup tables that many threads read at once.
// The program only reads under it; a writer side would set the writer bits and release the
// readers that queued behind it through the semaphore.
#pragma once

#include "Base/Os/Event.h"

#include <semaphore.h>
#include <atomic>
#include <cstdint>

class CLock {
public:
    CLock();
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void EnterRead();
    void LeaveRead();

    // Status word: bits 0-9 readers inside, 10-19 readers waiting, 20-29 writers waiting,
    // bit 31 a writer inside.
    static constexpr uint32_t READER = 1;
    static constexpr uint32_t READERS_INSIDE = 0x3FF;
    static constexpr uint32_t READER_WAITING = 0x400;
    static constexpr uint32_t WRITERS_WAITING = 0x3FF00000;
    static constexpr uint32_t WRITER_INSIDE = 0x80000000;

private:
    std::atomic<uint32_t> m_status;
    sem_t m_readers;         // readers waiting for a writer
    COsEvent m_writerEvent;  // a writer waiting for the readers to leave
};
