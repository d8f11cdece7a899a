// Helpers of the archive tests: the files an open archive holds, read back through the disk, and
// an editor of stored archives that rewrites the table and directory with fresh checksums, so that
// tests can build every inconsistency a damaged or hostile file may carry.
#pragma once

#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Testing/MemDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ArchiveTest {

// file id -> stream -> stored bytes
using Files = std::map<uint32_t, std::map<uint8_t, std::string>>;

inline std::string Bytes(const std::vector<uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

// Every stream of every id, read back through the read-buffer callback and checked against its
// CRC-32: a failed check is a test failure, or counted in *badCrcs when that is given.
inline Files ReadFiles(Testing::MemDisk* disk, ArchiveMgr* mgr, uint32_t* badCrcs = nullptr) {
    Files files;
    for (uint32_t slot = 0; slot < mgr->m_dir.RecordCount(); ++slot) {
        const DirectoryRecord record = mgr->m_dir.Record(slot);
        if (!record.fileId)
            continue;
        for (uint32_t index = record.mftIndex; index; index = mgr->m_entryArray[index].nextStream) {
            const MftEntry& entry = mgr->m_entryArray[index];
            std::string data(entry.size, '\0');
            uint32_t crc = 0;
            ArchiveMgrReadStream(mgr, index, data.data(), &crc);
            const bool good = crc == Crc32(0, data.data(), data.size());
            if (badCrcs)
                *badCrcs += !good;
            else
                EXPECT_TRUE(good) << "file " << record.fileId;
            files[record.fileId][entry.stream] = data;
        }
    }
    disk->Run(mgr);  // the read completions
    return files;
}

// Writes data under fileId and stream; the archive must be writable.
inline uint32_t Write(ArchiveMgr* mgr, uint32_t fileId, uint8_t stream, const std::string& data,
                      uint32_t extraBytes = 0) {
    return ArchiveMgrWriteStream(mgr, fileId, stream, data.data(), uint32_t(data.size()), extraBytes);
}

inline void CloseArchive(ArchiveMgr* mgr, Testing::MemDisk* disk) {
    disk->Run(mgr);
    uint64_t end = 0;
    ArchiveMgrClose(mgr, &end);
}

// A stored archive taken apart: header fields, table entries and directory records. Build writes
// the table and directory anew at the end of the image and points the header at them.
struct RawArchive {
    std::vector<uint8_t> image;
    uint32_t blockSize = 0;
    uint64_t mftOffset = 0;
    uint32_t mftBytes = 0;
    uint32_t flags = 0;
    uint32_t sequence = 0;
    std::vector<MftEntry> entries;
    std::vector<DirectoryRecord> dir;

    static RawArchive Parse(const std::vector<uint8_t>& image) {
        RawArchive raw;
        raw.image = image;
        raw.blockSize = ArcLoad32(&image[HEADER_BLOCK_SIZE]);
        raw.mftOffset = ArcLoad64(&image[HEADER_MFT_OFFSET]);
        raw.mftBytes = ArcLoad32(&image[HEADER_MFT_BYTES]);
        raw.flags = ArcLoad32(&image[HEADER_FLAGS]);
        const uint8_t* table = &image[raw.mftOffset];
        raw.sequence = ArcLoad32(table + DESCRIPTOR_SEQUENCE);
        raw.entries.resize(raw.mftBytes / MFT_ENTRY_BYTES);
        for (size_t i = 1; i < raw.entries.size(); ++i)
            MftEntryDecode(&raw.entries[i], table + i * MFT_ENTRY_BYTES);
        const MftEntry& dirEntry = raw.entries[INDEX_DIRECTORY];
        for (uint32_t i = 0; i < dirEntry.size / DIRECTORY_RECORD_BYTES; ++i) {
            const uint8_t* record = &image[dirEntry.offset + i * DIRECTORY_RECORD_BYTES];
            raw.dir.push_back({ArcLoad32(record), ArcLoad32(record + 4)});
        }
        return raw;
    }

    uint64_t Append(const std::vector<uint8_t>& bytes) {
        uint64_t offset = (image.size() + blockSize - 1) / blockSize * blockSize;
        image.resize(offset + bytes.size());
        if (!bytes.empty())
            std::memcpy(&image[offset], bytes.data(), bytes.size());
        return offset;
    }

    // Appends the directory and table (with the next sequence) and points the header at them.
    // wipeOld zeroes the table the image pointed at, so that no recovery scan finds it.
    std::vector<uint8_t> Build(bool wipeOld = false) {
        if (wipeOld)
            std::memset(&image[mftOffset], 0, mftBytes);
        std::vector<uint8_t> dirBytes(dir.size() * DIRECTORY_RECORD_BYTES);
        for (size_t i = 0; i < dir.size(); ++i) {
            ArcStore32(&dirBytes[i * 8], dir[i].fileId);
            ArcStore32(&dirBytes[i * 8 + 4], dir[i].mftIndex);
        }
        MftEntry& dirEntry = entries[INDEX_DIRECTORY];
        dirEntry.offset = dirBytes.empty() ? 0 : Append(dirBytes);
        dirEntry.size = uint32_t(dirBytes.size());
        dirEntry.crc = Crc32(0, dirBytes.data(), dirBytes.size());

        const uint32_t tableBytes = uint32_t(entries.size() * MFT_ENTRY_BYTES);
        std::vector<uint8_t> table(tableBytes);
        const uint64_t tableOffset = Append(table);
        entries[INDEX_MFT].offset = tableOffset;
        entries[INDEX_MFT].size = tableBytes;
        ArcStore32(&table[0], SIGNATURE);
        ArcStore32(&table[DESCRIPTOR_SEQUENCE], ++sequence);
        ArcStore32(&table[DESCRIPTOR_ENTRY_COUNT], uint32_t(entries.size()));
        for (size_t i = 1; i < entries.size(); ++i)
            MftEntryEncode(&table[i * MFT_ENTRY_BYTES], entries[i]);
        entries[INDEX_MFT].crc = ArchiveMgrTableCrc(table.data(), tableBytes);
        MftEntryEncode(&table[INDEX_MFT * MFT_ENTRY_BYTES], entries[INDEX_MFT]);
        std::memcpy(&image[tableOffset], table.data(), tableBytes);

        mftOffset = tableOffset;
        mftBytes = tableBytes;
        ArcStore64(&image[HEADER_MFT_OFFSET], mftOffset);
        ArcStore32(&image[HEADER_MFT_BYTES], mftBytes);
        ArcStore32(&image[HEADER_FLAGS], flags);
        return image;
    }
};

// Zeroes the signature of every table in the image but the one at keep, so that a recovery scan
// finds no older table to fall back on.
inline void WipeTablesExcept(std::vector<uint8_t>* image, uint64_t keep) {
    const uint32_t blockSize = ArcLoad32(&(*image)[HEADER_BLOCK_SIZE]);
    for (uint64_t at = 0; at + 4 <= image->size(); at += blockSize) {
        if (at != keep && ArcLoad32(&(*image)[at]) == SIGNATURE)
            ArcStore32(&(*image)[at], 0);
    }
}

// A header's fixed half made valid again after a test changed bytes 0-11.
inline void FixHeaderCrc(std::vector<uint8_t>* image) {
    ArcStore32(&(*image)[HEADER_CRC], Crc32(0, image->data(), HEADER_CRC));
}

}  // namespace ArchiveTest
