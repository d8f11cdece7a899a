// Writes the seed archives of FuzzArchiveOpen into the folder given as the only argument: archives
// made by the archive manager itself, then a few of them damaged the ways a disk or a crash
// damages them (header pointing past the end, a bad stream with verification asked for, a torn
// tail, a smaller block size). Rerun it after a change of the archive format:
//     MakeArchiveCorpus fuzz/ArchiveOpen
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Testing/MemDisk.h"

#include <cstdio>
#include <string>
#include <vector>

using Testing::MemDisk;

namespace {

void Write(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, const std::string& data,
           uint32_t extraBytes = 0) {
    ArchiveMgrWriteStream(mgr, fileId, stream, data.data(), uint32_t(data.size()), extraBytes);
}

std::vector<uint8_t> Finish(MemDisk* disk, ArchiveMgr* mgr) {
    disk->Run(mgr);
    uint64_t end = 0;
    ArchiveMgrClose(mgr, &end);
    return disk->Image();
}

std::vector<uint8_t> Empty() {
    MemDisk disk;
    disk.SetLogging(false);
    ArchiveMgr* mgr = nullptr;
    disk.Open(true, &mgr);
    return Finish(&disk, mgr);
}

// Files with several streams, a trailer, links, a zero-length stream, and a history of commits
// (older tables still in the file).
std::vector<uint8_t> Sample(TArray<ArchiveFileRecord>* records) {
    MemDisk disk;
    disk.SetLogging(false);
    ArchiveMgr* mgr = nullptr;
    disk.Open(true, &mgr);
    Write(mgr, 100, 0, std::string(700, 'a'));
    Write(mgr, 100, 1, "beta");
    disk.Run(mgr);
    Write(mgr, 200, 0, std::string(1500, 'g') + std::string("\x08\x00\x01\x80\xDC\x05\x00\x00", 8), 8);
    ArchiveMgrLinkFile(mgr, 300, 200);
    Write(mgr, 400, 255, "");
    disk.Run(mgr);
    Write(mgr, 500, 0, std::string(3000, 'e'));
    ArchiveMgrDeleteFile(mgr, 100);
    Write(mgr, 600, 2, "six hundred");
    disk.Run(mgr);
    ArchiveMgrEnumFiles(mgr, records);
    return Finish(&disk, mgr);
}

bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& image) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeArchiveCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    TArray<ArchiveFileRecord> records;
    const std::vector<uint8_t> sample = Sample(&records);

    std::vector<uint8_t> pastEnd = sample;
    ArcStore32(&pastEnd[HEADER_MFT_OFFSET], uint32_t(sample.size() + 4096));

    std::vector<uint8_t> verify = sample;
    ArcStore32(&verify[HEADER_FLAGS], FLAG_VERIFY_FILES);
    verify[records[0].offset] ^= 0x55;

    const std::vector<uint8_t> torn(sample.begin(), sample.begin() + sample.size() * 2 / 3);

    // Every offset is a multiple of 512, so the archive is as valid with smaller blocks; pointed
    // past its end, the scan then tries every 64-byte position.
    std::vector<uint8_t> smallBlocks = pastEnd;
    ArcStore32(&smallBlocks[HEADER_BLOCK_SIZE], 64);
    ArcStore32(&smallBlocks[HEADER_CRC], Crc32(0, smallBlocks.data(), HEADER_CRC));

    const bool saved = Save(folder, "empty", Empty()) && Save(folder, "sample", sample) &&
                       Save(folder, "header-past-end", pastEnd) &&
                       Save(folder, "verify-bad-stream", verify) && Save(folder, "torn", torn) &&
                       Save(folder, "small-blocks", smallBlocks);
    if (!saved) {
        std::fprintf(stderr, "MakeArchiveCorpus: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
