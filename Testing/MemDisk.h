// An archive file in memory behind the archive manager's callbacks, shaped like a disk with a
// write cache: writes land in the cache at once (reads see them) but are durable only once a flush
// issued after them has completed. Completions queue in issue order and are handed to the archive
// when the test runs them. Every operation goes into a log, so a test can ask what a crash at any
// point of the log leaves on the platter: flushed writes, plus any chosen subset of the others,
// whole or torn at a sector boundary.
#pragma once

#include "Base/Rtl/Exe/ArchiveMgr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace Testing {

class MemDisk {
public:
    enum EventKind : uint8_t {
        EVENT_WRITE,
        EVENT_FLUSH,
        EVENT_NOTIFY,
        EVENT_READ,      // a stream read started into a file object's buffer
        EVENT_COMPLETE,  // the completion of the operation logged at event `op` reached the archive
    };
    struct Event {
        EventKind kind;
        uint64_t offset;
        std::vector<uint8_t> data;  // the bytes written
        size_t op;
    };
    // What a crash does to a write the disk had not been told to make durable.
    enum WriteFate { FATE_LOST, FATE_WHOLE, FATE_TORN };
    static constexpr uint32_t SECTOR_BYTES = 512;

    MemDisk() = default;
    // A disk holding image, all of it durable.
    explicit MemDisk(std::vector<uint8_t> image);

    // userData is the disk. The read-only set has no write, flush or notify.
    ArchiveCallbacks Callbacks() const;
    ArchiveCallbacks ReadOnlyCallbacks() const;
    void* UserData() { return this; }

    // Opens the archive in the disk's current image.
    bool Open(bool writable, ArchiveMgr** archive, ArchiveProgressFn progress = nullptr);

    // What reads see: every write issued so far.
    const std::vector<uint8_t>& Image() const { return m_image; }
    uint64_t Size() const { return m_image.size(); }

    // Hands queued completions to archive, oldest first (one may queue more), at most max of
    // them; returns how many.
    size_t Run(ArchiveMgr* archive, size_t max = SIZE_MAX);
    size_t Pending() const { return m_queue.size(); }

    const std::vector<Event>& Log() const { return m_log; }
    // Keeps no log (for large benchmarks).
    void SetLogging(bool on) { m_logging = on; }
    // Everything written so far is durable; the log starts again. No completion may be pending.
    void Settle();

    // The image a crash leaves when the first `cut` events of the log had happened.
    std::vector<uint8_t> CrashImage(size_t cut, const std::function<WriteFate(size_t write)>& fate) const;
    // Writes logged before cut that no flush completed before cut covers.
    std::vector<size_t> UnflushedWrites(size_t cut) const;

    // The nth synchronous read from now (0 = the next one) fails; SIZE_MAX turns that off.
    void FailRead(size_t nth) { m_failRead = nth; }
    size_t ReadCount() const { return m_reads; }

private:
    static bool OnRead(void* userData, uint64_t offset, void* buffer, uint32_t bytes);
    static void OnReadBuffer(void* userData, uint64_t offset, void* buffer, uint32_t bytes);
    static void OnWriteSync(void* userData, uint64_t offset, const void* data, uint32_t bytes);
    static void OnWriteAsync(void* userData, uint64_t offset, const void* data, uint32_t bytes);
    static void OnFlush(void* userData);
    static void OnNotify(void* userData);

    size_t Issue(EventKind kind, uint64_t offset, const void* data, uint32_t bytes);
    static void Apply(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t bytes);

    struct Completion {
        size_t op;
        uint32_t code;
    };

    std::vector<uint8_t> m_base;  // durable when the log started
    std::vector<uint8_t> m_image;
    std::vector<Event> m_log;
    std::deque<Completion> m_queue;
    bool m_logging = true;
    size_t m_nextOp = 0;  // event index of the next operation when not logging
    size_t m_failRead = SIZE_MAX;
    size_t m_reads = 0;
};

}  // namespace Testing
