// Archive files as found on disk, whatever their bytes: a read-only open either fails or gives an
// archive whose streams can all be listed and read; a writable open always ends with an archive
// (repaired or laid out anew) that takes a write, and whose file then reopens without repair
// holding exactly the same streams.
#include "Base/Rtl/Exe/ArchiveMgr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Testing/MemDisk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace FuzzArchiveOpenLocal {

using Testing::MemDisk;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Every stream of every listed data, read through the archive as a file object would.
std::vector<ArchiveFileRecord> ReadAll(MemDisk* disk, ArchiveMgr* mgr) {
    TArray<ArchiveFileRecord> records;
    ArchiveMgrEnumFiles(mgr, &records);
    std::vector<uint8_t> buffer;
    for (const ArchiveFileRecord& record : records) {
        uint32_t index = 0;
        uint32_t stored = 0;
        uint32_t extra = 0;
        Check(ArchiveMgrGetStreamInfo(mgr, record.highestFileId, record.stream, &index, &stored, &extra));
        Check(extra <= stored);
        uint32_t lowest = 0;
        uint32_t highest = 0;
        Check(ArchiveMgrGetIdRange(mgr, record.lowestFileId, &lowest, &highest));
        Check(lowest == record.lowestFileId && highest == record.highestFileId);
        buffer.resize(stored);
        uint32_t crc = 0;
        ArchiveMgrReadStream(mgr, index, buffer.data(), &crc);
    }
    disk->Run(mgr);
    return std::vector<ArchiveFileRecord>(records.begin(), records.end());
}

bool Same(const std::vector<ArchiveFileRecord>& a, const std::vector<ArchiveFileRecord>& b) {
    return a.size() == b.size() && (a.empty() || !std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])));
}

void Close(MemDisk* disk, ArchiveMgr* mgr) {
    disk->Run(mgr);
    uint64_t end = 0;
    ArchiveMgrClose(mgr, &end);
    Check(end <= disk->Size() + ARCHIVE_MAX_BLOCK_SIZE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18))
        return 0;
    const std::vector<uint8_t> image(data, data + size);
    {
        MemDisk disk(image);
        disk.SetLogging(false);
        ArchiveMgr* mgr = nullptr;
        if (disk.Open(false, &mgr)) {
            ReadAll(&disk, mgr);
            Close(&disk, mgr);
        }
    }

    MemDisk disk(image);
    disk.SetLogging(false);
    ArchiveMgr* mgr = nullptr;
    Check(disk.Open(true, &mgr));
    disk.Run(mgr);
    const char note[] = "written after the open";
    ArchiveMgrWriteStream(mgr, 0x7E57, 1, note, sizeof(note), 0);
    Check(ArchiveMgrLinkFile(mgr, 0x7E58, 0x7E57));
    disk.Run(mgr);
    const std::vector<ArchiveFileRecord> written = ReadAll(&disk, mgr);
    Close(&disk, mgr);

    LogQueue* log = LogQueueCreate(0);
    MemDisk reopened(disk.Image());
    reopened.SetLogging(false);
    Check(reopened.Open(false, &mgr));
    Check(Same(written, ReadAll(&reopened, mgr)));
    Close(&reopened, mgr);
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
        Check(StrCmp(line, u"Repairing", 9) != 0);
    LogQueueDestroy(log);
    return 0;
}

}  // namespace FuzzArchiveOpenLocal
