// The archive on a disk that refuses writes, as a full one does, and cut copies of a real archive:
// every save's answer says what the archive keeps, space that a refused write took is not left
// inside the file, and a copy cut short keeps the files that lie whole before the cut.
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/FileTestFixture.h"

#include "Base/Os/Syscall.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace FileTestLocal {

namespace {

struct Rng {
    uint32_t state;
    uint32_t Next(uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    }
};

// A data archive as it lies on disk, read from its bytes: where its committed directory and table
// are, and where its last extent ends.
struct OnDisk {
    uint64_t dirOffset = 0;
    uint32_t dirBytes = 0;
    uint64_t tableOffset = 0;
    uint32_t tableBytes = 0;
    uint64_t end = 0;  // of the last extent the table names, in whole blocks

    static OnDisk Read(const std::string& image) {
        OnDisk disk;
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
        const uint32_t blockSize = ArcLoad32(bytes + HEADER_BLOCK_SIZE);
        disk.tableOffset = ArcLoad64(bytes + HEADER_MFT_OFFSET);
        disk.tableBytes = ArcLoad32(bytes + HEADER_MFT_BYTES);
        for (uint32_t index = 1; index < disk.tableBytes / MFT_ENTRY_BYTES; ++index) {
            MftEntry entry;
            MftEntryDecode(&entry, bytes + disk.tableOffset + index * MFT_ENTRY_BYTES);
            if (index == INDEX_DIRECTORY) {
                disk.dirOffset = entry.offset;
                disk.dirBytes = entry.size;
            }
            if (entry.size) {
                const uint64_t end = (entry.offset + entry.size + blockSize - 1) / blockSize * blockSize;
                disk.end = end > disk.end ? end : disk.end;
            }
        }
        return disk;
    }
};

class ArchiveDiskTest : public FileTest {
protected:
    void TearDown() override {
        OsSyscallReset();
        FileTest::TearDown();
    }

    static bool Save(HArchive archive, FileId fileId, const std::vector<uint8_t>& data) {
        HFile file = ArchiveFileOpen(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        EXPECT_TRUE(file);
        const bool saved = FileWrite(file, data.data(), uint32_t(data.size()));
        HandleClose(file);
        return saved;
    }
};

}  // namespace

// Saves of many sizes on a disk whose room comes and goes, that now and then refuses one write or
// fails a flush: after every answer, a copy of the file as it lies on disk holds for every file
// the last version its save was answered for (a refused one never comes back with a later commit),
// and the closed file ends with its last extent.
TEST_F(ArchiveDiskTest, EverySaveOnARefusingDiskIsAnsweredAsTheArchiveKeepsIt) {
    Testing::LogCapture log;
    const std::string name = "full.dat";
    HArchive archive = Open(name);
    std::map<FileId, std::vector<uint8_t>> kept;
    const auto check = [&](const std::string& copy) {
        HArchive opened = Open(copy, FILE_OPEN_READ);
        for (FileId fileId = 100; fileId < 140; ++fileId) {
            const auto found = kept.find(fileId);
            ASSERT_EQ(found == kept.end() ? Bytes("missing") : found->second, Read(opened, fileId))
                << "file " << fileId;
        }
        HandleClose(opened);
    };
    Rng rng{20261216};
    uint32_t refused = 0;
    for (uint32_t round = 0; round < 120; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const FileId fileId = 100 + rng.Next(40);
        const uint32_t bytes = rng.Next(8) ? 100 + rng.Next(40000) : 300000 + rng.Next(400000);
        const std::vector<uint8_t> data = rng.Next(3) ? Noise(bytes, round) : Compressible(bytes, round);
        // The disk holds a little more or less than the archive needs now.
        const uint64_t size = SizeOf(name);
        switch (rng.Next(4)) {
            case 0:
                OsSyscallLimitWrites(size + rng.Next(bytes + 16384));
                break;
            case 1:
                OsSyscallLimitWrites(size + bytes + rng.Next(4096));
                break;
            default:
                OsSyscallLimitWrites(0);
                break;
        }
        if (!rng.Next(8))
            OsSyscallFailNth(OS_SYSCALL_FSYNC, 1 + rng.Next(3), EIO);
        else if (!rng.Next(6))
            OsSyscallFailNth(OS_SYSCALL_PWRITE, 1 + rng.Next(6), ENOSPC);
        if (Save(archive, fileId, data))
            kept[fileId] = data;
        else
            ++refused;
        OsSyscallReset();
        m_dir.Write("copy.dat", ReadPlain(name));
        check("copy.dat");
        if (HasFatalFailure())
            break;
    }
    HandleClose(archive);
    if (HasFatalFailure())
        return;
    EXPECT_GT(refused, 10u);
    EXPECT_TRUE(log.Contains("not saved: the disk refused its data"));
    EXPECT_TRUE(log.Contains("not saved: the disk refused the archive's table"));

    const std::string image = ReadPlain(name);
    EXPECT_EQ(OnDisk::Read(image).end, image.size());
    check(name);
}

// A commit the disk refused leaves its changes for the next one: the save that follows answers for
// itself (kept, with them), whatever the refused commit left behind.
TEST_F(ArchiveDiskTest, ASaveAfterARefusedCommitAnswersForItself) {
    HArchive archive = Open("after.dat");
    EXPECT_TRUE(Save(archive, 1, Bytes("one")));
    ExeArchiveFile* exe = ArchiveGetExe(archive);
    ArchiveSetFlush(archive, 0);
    ExeArchiveMember* member = nullptr;
    ExeArchiveFileWrite(exe, 2, 0, "two", 3, 0, &member);
    ExeArchiveFileClose(exe, &member);
    ASSERT_TRUE(ArchiveFileDelete(archive, 1));
    EXPECT_TRUE(ExeFileWaitWritten(exe));  // the data of file 2 is on disk
    {
        Testing::LogCapture log;
        OsSyscallFailNth(OS_SYSCALL_PWRITE, 1, ENOSPC);
        ArchiveSetFlush(archive, 1);
        EXPECT_TRUE(Save(archive, 3, Bytes("three")));
        OsSyscallReset();
        EXPECT_TRUE(log.Contains("Archive changes not committed"));
    }
    HandleClose(archive);
    archive = Open("after.dat", FILE_OPEN_READ);
    EXPECT_EQ(Bytes("missing"), Read(archive, 1));
    EXPECT_EQ(Bytes("two"), Read(archive, 2));
    EXPECT_EQ(Bytes("three"), Read(archive, 3));
    HandleClose(archive);
}

// A save too large for the disk: the room its refused data took is not kept inside the file, which
// ends with the members it holds.
TEST_F(ArchiveDiskTest, ARefusedSaveLeavesNoRoomInsideTheFile) {
    HArchive archive = Open("room.dat");
    for (FileId fileId = 1; fileId <= 3; ++fileId)
        EXPECT_TRUE(Save(archive, fileId, Noise(22 << 10, fileId)));
    HandleClose(archive);
    const uint64_t before = SizeOf("room.dat");

    archive = Open("room.dat");
    OsSyscallLimitWrites(1 << 20);
    EXPECT_FALSE(Save(archive, 4, Noise(4 << 20, 4)));
    OsSyscallReset();
    EXPECT_TRUE(Save(archive, 5, Bytes("small")));
    HandleClose(archive);

    const std::string image = ReadPlain("room.dat");
    EXPECT_EQ(OnDisk::Read(image).end, image.size());
    EXPECT_LT(image.size(), before + (16 << 10));
    archive = Open("room.dat", FILE_OPEN_READ);
    for (FileId fileId = 1; fileId <= 3; ++fileId)
        EXPECT_EQ(Noise(22 << 10, fileId), Read(archive, fileId));
    EXPECT_EQ(Bytes("missing"), Read(archive, 4));
    EXPECT_EQ(Bytes("small"), Read(archive, 5));
    HandleClose(archive);
}

// An archive filled as the content download fills one (commits every so often, old versions
// deleted, streams added), then updated in a later session, and copies of it cut at every 64 KiB:
// each copy opens with files only in the contents they had; one cut after the committed directory
// and table keeps every file whose streams lie whole before the cut; and the directories and tables
// of earlier commits that the archive keeps on disk let a copy cut through the data keep much of
// what lies before the cut.
TEST_F(ArchiveDiskTest, ACopyCutShortKeepsTheFilesThatLieWholeBeforeTheCut) {
    const std::string name = "whole.dat";
    std::map<std::pair<FileId, uint8_t>, std::vector<uint8_t>> contents;
    Rng rng{7};
    const auto put = [&](ExeArchiveFile* exe, FileId fileId, uint8_t stream, std::vector<uint8_t> data) {
        ExeArchiveMember* member = nullptr;
        ExeArchiveFileWrite(exe, fileId, stream, data.data(), uint32_t(data.size()), 0, &member);
        ExeArchiveFileClose(exe, &member);
        contents[{fileId, stream}] = std::move(data);
    };
    const auto remove = [&](HArchive archive, FileId fileId) {
        if (ArchiveFileDelete(archive, fileId))
            contents.erase(contents.lower_bound({fileId, 0}), contents.upper_bound({fileId, 255}));
    };
    HArchive archive = Open(name);
    ExeArchiveFile* exe = ArchiveGetExe(archive);
    ArchiveSetFlush(archive, 0);
    uint32_t sinceCommit = 0;
    for (FileId fileId = 1000; fileId < 1160; ++fileId) {
        const uint32_t bytes = 300 + rng.Next(rng.Next(5) ? 30000 : 150000);
        put(exe, fileId, 0, rng.Next(3) ? Noise(bytes, fileId) : Compressible(bytes, fileId));
        if (fileId % 4 == 0)
            put(exe, fileId, 2, Noise(bytes / 3 + 1, fileId + 7));
        if (fileId % 5 == 0)
            remove(archive, fileId - 1 - rng.Next(12));  // an old version goes
        sinceCommit += bytes;
        if (sinceCommit > (600 << 10)) {
            sinceCommit = 0;
            ArchiveSetFlush(archive, 0);  // commits what is pending, as the download does now and then
            EXPECT_TRUE(ExeFileWaitWritten(exe));
        }
    }
    ArchiveSetFlush(archive, 1);
    EXPECT_TRUE(ExeFileWaitWritten(exe));
    HandleClose(archive);
    // A later session replaces files now and then. (Every commit is waited for, so that the layout
    // does not depend on how soon the disk completes.)
    archive = Open(name);
    exe = ArchiveGetExe(archive);
    EXPECT_TRUE(ExeFileWaitWritten(exe));
    ArchiveSetFlush(archive, 0);
    for (FileId fileId = 1003; fileId < 1160; fileId += 17) {
        remove(archive, fileId);
        put(exe, fileId + 1000, 0, Noise(5000 + fileId, fileId));
        ArchiveSetFlush(archive, 0);
        EXPECT_TRUE(ExeFileWaitWritten(exe));
    }
    ArchiveSetFlush(archive, 1);
    EXPECT_TRUE(ExeFileWaitWritten(exe));
    HandleClose(archive);

    const std::string image = ReadPlain(name);
    const OnDisk whole = OnDisk::Read(image);
    ASSERT_GT(image.size(), 2u << 20);
    EXPECT_EQ(whole.tableOffset, (whole.dirOffset + whole.dirBytes + 511) / 512 * 512)
        << "the directory right before the table";
    const uint64_t tableEnd = whole.tableOffset + whole.tableBytes;
    EXPECT_LT(tableEnd, image.size() - (256 << 10)) << "the table before the last data";

    // Where each file's streams end, from the archive's own listing.
    std::map<FileId, uint64_t> fileEnd;
    archive = Open(name, FILE_OPEN_READ);
    TArray<ArchiveFileRecord> records;
    ArchiveEnumFiles(archive, &records);
    HandleClose(archive);
    for (uint32_t i = 0; i < records.Count(); ++i) {
        uint64_t& end = fileEnd[records[i].highestFileId];
        const uint64_t stop = records[i].offset + records[i].bytes;
        end = stop > end ? stop : end;
    }
    ASSERT_EQ(contents.size(), records.Count());

    uint32_t cutsAfterTheTable = 0;
    for (uint64_t cut = 64 << 10; cut < image.size(); cut += 64 << 10) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << image.size());
        const std::string copy = "cut" + std::to_string(cut) + ".dat";
        m_dir.Write(copy, image.substr(0, cut));
        Testing::LogCapture log;
        archive = Open(copy);
        TArray<ArchiveFileRecord> left;
        ArchiveEnumFiles(archive, &left);
        std::map<FileId, bool> kept;
        for (uint32_t i = 0; i < left.Count(); ++i)
            kept[left[i].highestFileId] = true;
        for (const auto& [fileId, yes] : kept) {
            for (auto it = contents.lower_bound({fileId, 0}); it != contents.upper_bound({fileId, 255}); ++it)
                ASSERT_EQ(it->second, Read(archive, fileId, it->first.second)) << "file " << fileId;
        }
        uint32_t inside = 0;
        for (const auto& [fileId, end] : fileEnd)
            inside += end <= cut;
        if (cut >= tableEnd) {
            for (const auto& [fileId, end] : fileEnd)
                ASSERT_EQ(end <= cut, kept.count(fileId) != 0) << "file " << fileId;
            ++cutsAfterTheTable;
        } else if (cut >= image.size() / 8) {
            EXPECT_GE(4 * kept.size(), inside) << "a recovery point before the cut";
        }
        // The open says what it lost: files, or everything when no table was left.
        const uint32_t damage = ExeArchiveGetDamage(ArchiveGetExe(archive));
        EXPECT_EQ(kept.empty() && damage != ARCHIVE_DAMAGE_FILES_LOST ? ARCHIVE_DAMAGE_REBUILT
                                                                      : ARCHIVE_DAMAGE_FILES_LOST,
                  damage);
        HandleClose(archive);
        ExeIoDestroy();
    }
    EXPECT_GE(cutsAfterTheTable, 4u);
}

}  // namespace FileTestLocal
