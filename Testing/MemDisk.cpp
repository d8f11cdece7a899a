#include "Testing/MemDisk.h"

#include "Base/Os/Assert.h"

#include <algorithm>
#include <cstring>

namespace Testing {

MemDisk::MemDisk(std::vector<uint8_t> image) : m_base(image), m_image(std::move(image)) {}

ArchiveCallbacks MemDisk::Callbacks() const {
    return {OnRead, OnReadBuffer, OnWriteSync, OnWriteAsync, OnFlush, OnNotify};
}

ArchiveCallbacks MemDisk::ReadOnlyCallbacks() const {
    return {OnRead, OnReadBuffer, nullptr, nullptr, nullptr, nullptr};
}

bool MemDisk::Open(bool writable, ArchiveMgr** archive, ArchiveProgressFn progress) {
    return ArchiveMgrOpen(Size(), writable, writable ? Callbacks() : ReadOnlyCallbacks(), progress, this,
                          archive);
}

void MemDisk::Apply(std::vector<uint8_t>* image, uint64_t offset, const uint8_t* data, size_t bytes) {
    if (!bytes)
        return;
    if (offset + bytes > image->size())
        image->resize(offset + bytes);
    std::memcpy(image->data() + offset, data, bytes);
}

size_t MemDisk::Issue(EventKind kind, uint64_t offset, const void* data, uint32_t bytes) {
    if (!m_logging)
        return m_nextOp++;
    Event event{kind, offset, {}, 0};
    if (kind == EVENT_WRITE)
        event.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    m_log.push_back(std::move(event));
    return m_log.size() - 1;
}

bool MemDisk::OnRead(void* userData, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* disk = static_cast<MemDisk*>(userData);
    if (disk->m_reads++ == disk->m_failRead)
        return false;
    if (offset > disk->m_image.size() || bytes > disk->m_image.size() - offset)
        return false;
    std::memcpy(buffer, disk->m_image.data() + offset, bytes);
    return true;
}

void MemDisk::OnReadBuffer(void* userData, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* disk = static_cast<MemDisk*>(userData);
    const uint64_t size = disk->m_image.size();
    const uint64_t have = offset >= size ? 0 : std::min<uint64_t>(bytes, size - offset);
    if (have)
        std::memcpy(buffer, disk->m_image.data() + offset, have);
    if (bytes > have)
        std::memset(static_cast<uint8_t*>(buffer) + have, 0, bytes - have);
    disk->m_queue.push_back({disk->Issue(EVENT_READ, offset, nullptr, 0), NOTIFY_FILE_READ});
}

void MemDisk::OnWriteSync(void* userData, uint64_t offset, const void* data, uint32_t bytes) {
    auto* disk = static_cast<MemDisk*>(userData);
    disk->Issue(EVENT_WRITE, offset, data, bytes);
    Apply(&disk->m_image, offset, static_cast<const uint8_t*>(data), bytes);
}

void MemDisk::OnWriteAsync(void* userData, uint64_t offset, const void* data, uint32_t bytes) {
    auto* disk = static_cast<MemDisk*>(userData);
    const size_t op = disk->Issue(EVENT_WRITE, offset, data, bytes);
    Apply(&disk->m_image, offset, static_cast<const uint8_t*>(data), bytes);
    disk->m_queue.push_back({op, NOTIFY_FILE_WRITE});
}

void MemDisk::OnFlush(void* userData) {
    auto* disk = static_cast<MemDisk*>(userData);
    disk->m_queue.push_back({disk->Issue(EVENT_FLUSH, 0, nullptr, 0), NOTIFY_FILE_FLUSH});
}

void MemDisk::OnNotify(void* userData) {
    auto* disk = static_cast<MemDisk*>(userData);
    disk->m_queue.push_back({disk->Issue(EVENT_NOTIFY, 0, nullptr, 0), NOTIFY_FILE_NOTIFY});
}

size_t MemDisk::Run(ArchiveMgr* archive, size_t max) {
    size_t done = 0;
    while (done < max && !m_queue.empty()) {
        const Completion completion = m_queue.front();
        m_queue.pop_front();
        if (m_logging)
            m_log.push_back({EVENT_COMPLETE, 0, {}, completion.op});
        ArchiveMgrOnIoComplete(archive, completion.code);
        ++done;
    }
    return done;
}

void MemDisk::Settle() {
    ASSERT(m_queue.empty());
    m_base = m_image;
    m_log.clear();
}

std::vector<size_t> MemDisk::UnflushedWrites(size_t cut) const {
    // The newest flush whose completion came before the cut makes every earlier write durable.
    size_t durableBefore = 0;
    for (size_t i = 0; i < cut && i < m_log.size(); ++i) {
        const Event& event = m_log[i];
        if (event.kind == EVENT_COMPLETE && m_log[event.op].kind == EVENT_FLUSH)
            durableBefore = std::max(durableBefore, event.op);
    }
    std::vector<size_t> writes;
    for (size_t i = durableBefore; i < cut && i < m_log.size(); ++i) {
        if (m_log[i].kind == EVENT_WRITE)
            writes.push_back(i);
    }
    return writes;
}

std::vector<uint8_t> MemDisk::CrashImage(size_t cut,
                                         const std::function<WriteFate(size_t write)>& fate) const {
    const std::vector<size_t> unflushed = UnflushedWrites(cut);
    std::vector<uint8_t> image = m_base;
    for (size_t i = 0; i < cut && i < m_log.size(); ++i) {
        const Event& event = m_log[i];
        if (event.kind != EVENT_WRITE)
            continue;
        WriteFate what = FATE_WHOLE;
        if (std::find(unflushed.begin(), unflushed.end(), i) != unflushed.end())
            what = fate(i);
        if (what == FATE_LOST)
            continue;
        size_t bytes = event.data.size();
        if (what == FATE_TORN) {
            // Sectors are written whole: a write tears only at a sector boundary inside it.
            const uint64_t end = event.offset + bytes;
            const uint64_t middle = event.offset + bytes / 2;
            const uint64_t boundary = middle / SECTOR_BYTES * SECTOR_BYTES;
            bytes = boundary > event.offset && boundary < end ? size_t(boundary - event.offset) : bytes;
        }
        Apply(&image, event.offset, event.data.data(), bytes);
    }
    return image;
}

}  // namespace Testing
