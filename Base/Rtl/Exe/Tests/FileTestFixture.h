// The fixture of the file API's tests: archives and plain files in a folder of the test's own,
// written and read through the file API, and data that does or does not compress.
#pragma once

#include "Base/Rtl/Exe/File.h"

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FileTestLocal {

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Data that compresses well, distinct per seed.
inline std::vector<uint8_t> Compressible(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    // The 15-character phrase repeats, shifted by 0, 1 or 2 within each 512-byte run: with seed 0,
    // byte 0 is 'a' and byte 512 is 'c' plus 1, so 'd'.
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t("archive member "[(i + seed) % 15] + (i / 512 + seed) % 3);
    return data;
}

// Data that does not compress.
inline std::vector<uint8_t> Noise(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    // The added 1 keeps seed 0 from starting the xorshift steps below at zero, a state they never
    // leave; from 1, the first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return data;
}

class FileTest : public ::testing::Test {
protected:
    // Google Test calls this before it destroys the fixture, so the file API shuts down while
    // m_dir still exists.
    void TearDown() override { ExeIoDestroy(); }

    std::u16string Path(const std::string& name) {
        char16_t wide[MAX_PATH];
        EXPECT_TRUE(OsPathFromNative(m_dir.File(name).c_str(), wide, MAX_PATH));
        return wide;
    }
    HArchive Open(const std::string& name, uint32_t flags = FILE_OPEN_READ | FILE_OPEN_WRITE) {
        // Starts nonzero so that the check for 0 at the end proves the call stored a result.
        uint32_t error = 99;
        HArchive archive = ArchiveOpen(Path(name).c_str(), flags, &error, nullptr);
        // The platform file of a closed archive may linger on a worker for a moment, holding it
        // against a writable open.
        for (uint32_t waited = 0; !archive && error == IO_ERROR_SHARING && waited < 2000; waited += 2) {
            ExeSleep(2);
            archive = ArchiveOpen(Path(name).c_str(), flags, &error, nullptr);
        }
        EXPECT_TRUE(archive);
        EXPECT_EQ(0u, error);
        return archive;
    }
    static void Write(HArchive archive, FileId fileId, const std::vector<uint8_t>& data, uint8_t stream = 0) {
        uint32_t error = 99;
        HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        // An empty vector's data() may be null, so a zero-byte write passes a valid pointer
        // instead.
        FileWrite(file, data.empty() ? "" : static_cast<const void*>(data.data()), uint32_t(data.size()));
        HandleClose(file);
    }
    // The whole member, or "missing".
    static std::vector<uint8_t> Read(HArchive archive, FileId fileId, uint8_t stream = 0) {
        uint32_t error = 99;
        HFile file = ArchiveFileOpen(archive, fileId, stream, FILE_OPEN_READ, &error);
        if (!file)
            return Bytes("missing");
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        std::vector<uint8_t> result(data, data + bytes);
        // Looks one byte past the count: the block must carry a zero there, even for an empty
        // member.
        EXPECT_EQ(0, data[bytes]);
        FileFreeData(file, data);
        HandleClose(file);
        return result;
    }
    static ArchiveFileRecord Record(HArchive archive, FileId fileId, uint8_t stream = 0) {
        TArray<ArchiveFileRecord> records;
        ArchiveEnumFiles(archive, &records);
        // A record covers an inclusive range of ids, so 7 matches a record from 5 to 9; the first
        // match wins.
        for (uint32_t i = 0; i < records.Count(); ++i)
            if (records[i].lowestFileId <= fileId && fileId <= records[i].highestFileId &&
                records[i].stream == stream)
                return records[i];
        ADD_FAILURE() << "no record of " << fileId;
        return {};
    }
    std::string ReadPlain(const std::string& name) { return m_dir.Read(name); }
    uint64_t SizeOf(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(0, stat(m_dir.File(name).c_str(), &st));
        return uint64_t(st.st_size);
    }
    // Flips the bits of xorMask in one byte of an existing file: 0x41 with mask 0xFF becomes 0xBE,
    // and a second identical call restores it.
    void Patch(const std::string& name, uint64_t offset, uint8_t xorMask) {
        std::fstream f(m_dir.File(name), std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(offset));
        char c = 0;
        f.read(&c, 1);
        c = char(c ^ xorMask);
        // The read moved the shared file position on by one, and a stream needs a seek between
        // reading and writing.
        f.seekp(std::streamoff(offset));
        f.write(&c, 1);
    }

    Testing::TempDir m_dir;
};

}  // namespace FileTestLocal
