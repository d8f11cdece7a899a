// Copying files between archives. Stored bytes move verbatim, in the source's offset order, under a
// temporary id per file; a file's real ids are switched over only when its last stream has
// arrived, so an interrupted copy never leaves a file half-replaced under its real ids.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/ExeFile.h"

#include <algorithm>

namespace {

constexpr uint8_t COPY_STREAM = 1;
constexpr uint8_t COPY_LAST_OF_FILE = 2;
constexpr uint32_t TEMPORARY_ID_BIT = 0x80000000;
constexpr uint64_t COPY_THROTTLE_BYTES = 64ull << 20;

bool ByIdAndStream(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    if (a.lowestFileId != b.lowestFileId)
        return a.lowestFileId < b.lowestFileId;
    return a.stream < b.stream;
}

// Marks what to copy and the last record of each file; returns the bytes to copy.
uint64_t Plan(ExeArchiveFile* destination, TArray<ArchiveFileRecord>* records) {
    TArray<ArchiveFileRecord> present;
    ExeArchiveEnumFiles(destination, &present);
    std::sort(present.Ptr(), present.Ptr() + present.Count(), ByIdAndStream);
    std::sort(records->Ptr(), records->Ptr() + records->Count(), ByIdAndStream);

    uint64_t total = 0;
    uint32_t d = 0;
    ArchiveFileRecord* last = nullptr;  // the copied stream of the current file with the largest offset
    bool dropped = false;               // the destination holds a newer version: no relinking
    for (uint32_t i = 0; i < records->Count(); ++i) {
        ArchiveFileRecord& record = (*records)[i];
        if (!i || (*records)[i - 1].highestFileId != record.highestFileId) {
            if (last && !dropped)
                last->flags |= COPY_LAST_OF_FILE;
            last = nullptr;
            dropped = false;
        }
        record.flags = COPY_STREAM;
        while (d < present.Count() && ByIdAndStream(present[d], record))
            ++d;
        if (d < present.Count() && !ByIdAndStream(record, present[d])) {
            record.flags = 0;
            if (present[d].highestFileId > record.highestFileId)
                dropped = true;
        } else {
            total += record.bytes;
            if (!last || record.offset > last->offset)
                last = &record;
        }
    }
    if (last && !dropped)
        last->flags |= COPY_LAST_OF_FILE;
    std::sort(records->Ptr(), records->Ptr() + records->Count(),
              [](const ArchiveFileRecord& a, const ArchiveFileRecord& b) { return a.offset < b.offset; });
    return total;
}

void CopyStream(ExeArchiveFile* source, ExeArchiveFile* destination, const ArchiveFileRecord& record) {
    ExeArchiveMember* member = nullptr;
    if (!ExeArchiveFileOpen(source, record.highestFileId, record.stream, FILE_OPEN_READ, &member))
        return;
    uint32_t bytes = 0;
    uint32_t extraBytes = 0;
    void* data = ExeArchiveFileReadStored(source, member, &bytes, &extraBytes);
    if (bytes)
        ExeArchiveFileWriteStored(destination, record.highestFileId | TEMPORARY_ID_BIT, record.stream, data,
                                  bytes, extraBytes);
    ExeFileFreeBuffer(data);
    ExeArchiveFileClose(source, &member);
}

void SwitchIds(ExeArchiveFile* destination, const ArchiveFileRecord& record) {
    const uint32_t temporary = record.highestFileId | TEMPORARY_ID_BIT;
    for (;;) {
        uint32_t lowest = 0;
        uint32_t highest = 0;
        if (!ExeArchiveFileGetIdRange(destination, record.lowestFileId, &lowest, &highest))
            break;
        ExeArchiveFileDelete(destination, highest);
        // A temporary left by an earlier cancelled copy goes; the one just written stays.
        if ((highest | TEMPORARY_ID_BIT) != temporary)
            ExeArchiveFileDelete(destination, highest | TEMPORARY_ID_BIT);
        if (lowest == highest)
            break;
    }
    if (ExeArchiveFileLink(destination, record.highestFileId, temporary)) {
        ExeArchiveFileLink(destination, record.lowestFileId, temporary);
        ExeArchiveFileDelete(destination, temporary);
    }
}

}  // namespace

void ExeArchiveCopyFiles(ExeArchiveFile* source, ExeArchiveFile* destination,
                         TArray<ArchiveFileRecord>* records, ExeCopyProgressFn progress, void* param,
                         uint32_t* cancelled) {
    ASSERT(source);
    ASSERT(destination);
    ASSERT(records && records->Count());
    ASSERT(progress);
    ASSERT(cancelled);
    *cancelled = 0;
    const uint64_t total = Plan(destination, records);
    ExeArchiveSetFlush(destination, 0);
    ExeFileSetThrottle(COPY_THROTTLE_BYTES);
    uint64_t done = 0;
    for (uint32_t i = 0; i < records->Count(); ++i) {
        const ArchiveFileRecord& record = (*records)[i];
        ASSERT(!i || (*records)[i - 1].offset <= record.offset);
        if (!(record.flags & COPY_STREAM))
            continue;
        CopyStream(source, destination, record);
        done += record.bytes;
        if (!progress(param, uint32_t(done), uint32_t(done >> 32), uint32_t(total), uint32_t(total >> 32))) {
            *cancelled = 1;
            break;
        }
        if (record.flags & COPY_LAST_OF_FILE)
            SwitchIds(destination, record);
    }
    ExeFileSetThrottle(0);
    ExeArchiveSetFlush(destination, 1);
}
