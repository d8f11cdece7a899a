/*
 * These tests drive the file layer from path encoding up to several threads on one archive, on
 * real files in the fixture's directory. Most write members through the fixture's helpers or
 * FileWrite, close the archive, open it again and compare what reads back, so both the live state
 * and the stored one are checked. Faults come in two ways: bytes changed in a closed archive, and
 * system calls made to fail by number, which must be reset before the next step. A null archive
 * handle stands for the default archive, so tests that use one call ArchiveSetDefault first. Data
 * from a read must be freed before its file handle is closed.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Tests/FileTestFixture.h"

#include "Base/Rtl/Exe/ExeFile.h"

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Profile.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FileTestLocal {

namespace {

// Ids 1 and 65281 are 65280 (0xFF00) apart, which is the number of values from 0x0100 to 0xFFFF.
// The first unit is therefore back at 0x0100 for the second id, and the next unit has gone up by
// one. Each id is decoded again from the path just made.
TEST(ArchivePathTest, EncodesAndDecodesIdsAndStreams) {
    char16_t path[4];
    MakeArchiveFilePath(1, path);
    EXPECT_EQ(std::u16string(u"\u0100\u0100"), path);
    EXPECT_EQ(1u, ExtractArchiveFileId(path));
    MakeArchiveFilePath(65281, path);
    EXPECT_EQ(std::u16string(u"\u0100\u0101"), path);
    EXPECT_EQ(65281u, ExtractArchiveFileId(path));
    MakeArchiveFileStreamPath(0x12345678, 7, path);
    uint8_t stream = 0;
    EXPECT_EQ(0x12345678u, ExtractArchiveFileId(path, &stream));
    EXPECT_EQ(7, stream);

    // Only the path with exactly two or three units, all of them 0x0100 or above, is an archive
    // path: the third unit 0x0105 gives stream 5. A third unit of 0x0041, a fourth unit, a single
    // unit and ordinary paths all give id 0.
    struct Case {
        const char16_t* path;
        uint32_t fileId;
        uint8_t stream;
    } cases[] = {
        {u"C:\\a", 0, 0},
        {u"\u0100\u0100\u0105", 1, 5},
        {u"\u0100\u0100\u0041", 0, 0},
        {u"\u0100\u0100\u0105\u0100", 0, 0},
        {u"\u0100", 0, 0},
        {u"/tmp/x", 0, 0},
    };
    for (const Case& c : cases) {
        // The stream is preset to 99, so a decoder that left it alone on a refused path would fail
        // the check for 0.
        stream = 99;
        EXPECT_EQ(c.fileId, ExtractArchiveFileId(c.path, &stream));
        EXPECT_EQ(c.stream, stream);
    }
    // Id 0 is the decoder's answer for a path that names no member, so it can have no path of its
    // own.
    EXPECT_ASSERT(MakeArchiveFilePath(0, path), "fileId");
}

// An id is printed with at least six hex digits, so 0x1234 becomes 0x001234, while 0xABCDEF12
// takes its full eight. The stream does not show: the first path has stream 3 and prints the id
// alone.
TEST(ArchivePathTest, DisplayNamesPrintIdsAndKeepOtherPaths) {
    char16_t path[4];
    MakeArchiveFileStreamPath(0xABCDEF12, 3, path);
    EXPECT_EQ(std::u16string(u"0xabcdef12"), CFileDisplayName(path).Str());
    MakeArchiveFilePath(0x1234, path);
    EXPECT_EQ(std::u16string(u"0x001234"), CFileDisplayName(path).Str());
    const char16_t* plain = u"Data/abc.amat";
    EXPECT_EQ(plain, CFileDisplayName(plain).Str());
}

// Each member takes a different way into the archive: packed, too random to pack, too short to
// gain, and empty. Id 10 is written twice under different streams, and the later reads show that
// stream 3 leaves stream 0 as it was.
TEST_F(FileTest, MembersRoundTripCompressedRawAndEmpty) {
    const std::vector<uint8_t> text = Compressible(20000, 1);
    const std::vector<uint8_t> noise = Noise(3000, 2);
    const std::vector<uint8_t> tiny = Bytes("abcdefghij");
    HArchive archive = Open("data.dat");
    Write(archive, 10, text);
    Write(archive, 11, noise);
    Write(archive, 12, tiny);
    Write(archive, 13, {});
    Write(archive, 10, tiny, 3);
    // Stored sizes: the compressed one with its 8-byte trailer, the others raw.
    const ArchiveFileRecord compressed = Record(archive, 10);
    EXPECT_LT(compressed.bytes, text.size() / 4);
    EXPECT_EQ(noise.size(), Record(archive, 11).bytes);
    EXPECT_EQ(tiny.size(), Record(archive, 12).bytes);
    EXPECT_EQ(text, Read(archive, 10));
    HandleClose(archive);

    archive = Open("data.dat", FILE_OPEN_READ);
    // A caller that must not block polls until the background read is in.
    HFile polled = ArchiveFileOpen(archive, 11, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(polled);
    // The wait is bounded at 5000 rounds, so a read that never completes fails the next check and
    // does not hang the test.
    for (uint32_t waited = 0; !FileIsReady(polled) && waited < 5000; ++waited)
        ExeSleep(1);
    EXPECT_TRUE(FileIsReady(polled));
    HandleClose(polled);
    EXPECT_EQ(text, Read(archive, 10));
    EXPECT_EQ(noise, Read(archive, 11));
    EXPECT_EQ(tiny, Read(archive, 12));
    EXPECT_EQ(std::vector<uint8_t>{}, Read(archive, 13));
    EXPECT_EQ(tiny, Read(archive, 10, 3));
    // Id 14 was never written. The fixture's Read answers with a marker for it, which keeps a
    // missing member apart from member 13, which exists and is empty.
    EXPECT_EQ(Bytes("missing"), Read(archive, 14));
    HandleClose(archive);
}

// Profiles and response files live in archive members as well as in ordinary files.
TEST_F(FileTest, SmallFileLoadersReachArchiveMembers) {
    HArchive archive = Open("data.dat");
    // A member path carries an id but no archive, so the loaders below can reach their members
    // only through the default archive.
    ArchiveSetDefault(archive);
    char16_t member[3];
    MakeArchiveFilePath(1, member);
    // A nonzero start shows that a failed load sets the size to 0 itself.
    uint32_t bytes = 99;
    EXPECT_EQ(nullptr, FileLoadAll(member, &bytes));
    EXPECT_EQ(0u, bytes);

    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", 80, 0);
    EXPECT_TRUE(ProfileSave(profile, member));
    ProfileClose(profile);
    EXPECT_TRUE(ArchiveFileExistsPath(nullptr, member));
    profile = ProfileCreate();
    EXPECT_TRUE(ProfileAddFile(profile, member));
    // The fallback is 6112, so reading 80 proves that the value came from the saved member.
    EXPECT_EQ(80u, ProfileGetUnsigned(profile, u"File", u"ClientPort", 6112, 0));
    ProfileClose(profile);

    // Whole bytes with the two zero bytes after them, and text made wide, as for ordinary files.
    MakeArchiveFilePath(2, member);
    EXPECT_TRUE(FileSaveAll(member, "-a -b", 5));
    void* data = FileLoadAll(member, &bytes);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(5u, bytes);
    // Seven bytes are compared although the size is 5: the last two are the zeros that the loader
    // adds and does not count.
    EXPECT_EQ(0, memcmp(data, "-a -b\0\0", 7));
    FileLoadFree(data);
    char16_t* text = FileLoadText(member, &bytes);
    ASSERT_NE(nullptr, text);
    // The size is in bytes and counts the leading mark: one mark and five characters are 6 units,
    // or 12 bytes. The text is built from that length, not from a terminator.
    EXPECT_EQ(std::u16string(u"\xFEFF-a -b"), std::u16string(text, bytes / 2));
    FileLoadFree(text);
    const std::u16string plain = Path("plain.txt");
    EXPECT_TRUE(FileSaveAll(plain.c_str(), "-a -b", 5));
    text = FileLoadText(plain.c_str(), &bytes);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"\xFEFF-a -b"), std::u16string(text, bytes / 2));
    FileLoadFree(text);
    HandleClose(archive);
}

// Member paths and ordinary paths go through the same FileOpen and share its error codes: a null
// path or id 0 is an argument error, while a well-formed name with nothing behind it is reported
// as missing.
TEST_F(FileTest, OpenErrorsAndTheDefaultArchive) {
    HArchive archive = Open("data.dat");
    ArchiveSetDefault(archive);
    char16_t path[4];
    MakeArchiveFilePath(7, path);
    uint32_t error = 99;
    EXPECT_FALSE(FileOpen(path, FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_MISSING, error);
    EXPECT_FALSE(FileOpen(nullptr, FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_ARGUMENTS, error);
    EXPECT_FALSE(FileOpenById(0, FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_ARGUMENTS, error);
    EXPECT_FALSE(FileOpen(Path("absent.txt").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_MISSING, error);

    // The same path that failed for reading is now opened for writing, which creates the member.
    // It is then found by path and by id alike.
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "seven", 5);
    HandleClose(file);
    EXPECT_TRUE(ArchiveFileExistsPath(nullptr, path));
    file = FileOpenById(7, FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    EXPECT_EQ("seven", std::string(static_cast<char*>(data), bytes));
    // Data from FileReadAll keeps the file locked, and closing it in that state asserts. The
    // handle is still good afterwards, so the data is freed first and the close then goes through.
    EXPECT_ASSERT(HandleClose(file), "!m_lockCount");
    FileFreeData(file, data);
    HandleClose(file);

    EXPECT_TRUE(FileDelete(path, &error));
    EXPECT_FALSE(FileDelete(path, &error));
    EXPECT_EQ(FILE_ERROR_MISSING, error);
    HandleClose(archive);
}

// A read-only open tells a file that is no archive from an absent file and from an empty path.
// None of these leaves a handle to close.
TEST_F(FileTest, ArchivesThatCannotBeOpenedGiveTheirErrors) {
    m_dir.Write("junk.dat", std::string(3000, 'j'));
    uint32_t error = 0;
    EXPECT_FALSE(ArchiveOpen(Path("junk.dat").c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_NO_ARCHIVE, error);
    EXPECT_FALSE(ArchiveOpen(Path("absent.dat").c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_MISSING, error);
    EXPECT_FALSE(ArchiveOpen(u"", FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_ARGUMENTS, error);
    // A writable open replaces what it cannot use with an empty archive.
    HArchive archive = Open("junk.dat");
    EXPECT_FALSE(ArchiveFileExists(archive, 1, 0));
    HandleClose(archive);
}

TEST_F(FileTest, MountedArchivesAreSearchedNewestFirstForReadsOnly) {
    HArchive local = Open("local.dat");
    HArchive a = Open("a.dat");
    HArchive b = Open("b.dat");
    Write(a, 7, Bytes("from a"));
    Write(a, 8, Bytes("from a"));
    // Flags of 0 open an existing member and create none: id 9 gives null here, and id 7 gives a
    // handle below.
    ASSERT_TRUE(ArchiveFileOpen(a, 9, 0, 0, nullptr) == nullptr);
    Write(b, 7, Bytes("from b"));
    uint32_t error = 0;
    {
        HFile link = ArchiveFileOpen(a, 7, 0, 0, &error);
        ASSERT_TRUE(link);
        HandleClose(link);
    }
    ArchiveSetDefault(local);
    ArchiveMount(a);
    ArchiveMount(b);

    // Both a and b hold id 7. The archive mounted last is searched first, so b answers. Naming an
    // archive, as with local two lines on, limits the lookup to that one.
    EXPECT_EQ(Bytes("from b"), Read(nullptr, 7));
    EXPECT_TRUE(ArchiveFileExists(nullptr, 7, 0));
    EXPECT_FALSE(ArchiveFileExists(local, 7, 0));

    // Ranges come from the first mounted archive.
    FileId lowest = 0, highest = 0;
    HFile w = ArchiveFileOpen(a, 5, 0, FILE_OPEN_WRITE, &error);
    FileWrite(w, "x", 1);
    HandleClose(w);
    // Archive a holds ids 5, 7 and 8 by now, yet the range found for 7 is just 7 to 7:
    // neighbouring ids are not joined to it.
    EXPECT_TRUE(ArchiveFileGetIdRange(nullptr, 7, &lowest, &highest));
    EXPECT_EQ(7u, lowest);
    EXPECT_EQ(7u, highest);

    // A write open never searches: it creates the member in the default archive.
    HFile file = ArchiveFileOpen(nullptr, 8, 0, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    FileWrite(file, "local", 5);
    HandleClose(file);
    // Archive a also has an id 8, so a write open that searched the mounted archives would have
    // changed that one and left local without the member.
    EXPECT_EQ(Bytes("local"), Read(local, 8));

    // Closing the mounted archives is enough to take them out of the search: the lookup of id 7
    // after it finds nothing, with no separate unmount.
    HandleClose(b);
    HandleClose(a);
    EXPECT_FALSE(ArchiveFileExists(nullptr, 7, 0));
    HandleClose(local);
}

TEST_F(FileTest, CorruptStreamsReadEmptyWithOneLogLine) {
    const std::vector<uint8_t> text = Compressible(8000, 3);
    HArchive archive = Open("data.dat");
    Write(archive, 20, text);
    Write(archive, 21, Noise(600, 4));
    // The record is taken while the archive is open because its offset says where in the file the
    // stored bytes lie, which the damage done after the close needs.
    const ArchiveFileRecord record = Record(archive, 21);
    // Storing raw bytes needs the archive's inner object, which is reached through a member's
    // handle. That handle is closed at once, and the object stays usable because the archive
    // itself is still open.
    ExeArchiveFile* exe = nullptr;
    {
        HFile f = ArchiveFileOpen(archive, 20, 0, 0, nullptr);
        exe = static_cast<ExeArchiveFile*>(FileGetExeObject(f));
        HandleClose(f);
    }
    // Trailers: an optional tag is skipped, an unknown must-understand tag or an uncompressed
    // size below the payload is corrupt.
    auto trailer = [](std::vector<uint8_t> data, uint16_t length, uint16_t tag, uint32_t value) {
        // A trailer is 8 bytes, low byte first: a 16-bit length, a 16-bit tag and a 32-bit value.
        // The length is a parameter so that a test can store a wrong one, and data is taken by
        // value so that the payload can serve again for the next case.
        data.push_back(uint8_t(length));
        data.push_back(uint8_t(length >> 8));
        data.push_back(uint8_t(tag));
        data.push_back(uint8_t(tag >> 8));
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(value >> (8 * i)));
        return data;
    };
    const std::vector<uint8_t> payload = Bytes("plain payload");
    std::vector<uint8_t> optional = trailer(payload, 8, 0x0042, 0);
    // The final 8 tells the archive how many of the stored bytes are trailer. The payload is 13
    // bytes, so 21 are stored in all, and the bytes go in as they are, without packing.
    ExeArchiveFileWriteStored(exe, 30, 0, optional.data(), uint32_t(optional.size()), 8);
    // This tag differs from the optional one only in its top bit, 0x8000, which turns a tag that
    // may be skipped into one that must be understood.
    std::vector<uint8_t> unknown = trailer(payload, 8, 0x8042, 0);
    ExeArchiveFileWriteStored(exe, 31, 0, unknown.data(), uint32_t(unknown.size()), 8);
    // The trailer claims 4 uncompressed bytes for a payload of 13.
    std::vector<uint8_t> shortSize = trailer(payload, 8, TRAILER_TAG_UNCOMPRESSED_SIZE, 4);
    ExeArchiveFileWriteStored(exe, 32, 0, shortSize.data(), uint32_t(shortSize.size()), 8);
    // A length of 3 is less than the 8 bytes the trailer itself takes up.
    std::vector<uint8_t> badLength = trailer(payload, 3, 0x0042, 0);
    ExeArchiveFileWriteStored(exe, 33, 0, badLength.data(), uint32_t(badLength.size()), 8);
    // A size no payload of this length decodes to: refused before anything is allocated for it.
    std::vector<uint8_t> hugeSize = trailer(payload, 8, TRAILER_TAG_UNCOMPRESSED_SIZE, 0xFFFFFFF0u);
    ExeArchiveFileWriteStored(exe, 34, 0, hugeSize.data(), uint32_t(hugeSize.size()), 8);
    HandleClose(archive);

    // The archive is closed at this point, so the damage is in the file before the next open reads
    // it. The offset plus 5 falls inside the 600 bytes of member 21.
    Patch("data.dat", record.offset + 5, 0x40);
    archive = Open("data.dat");
    Testing::LogCapture log;
    EXPECT_EQ(text, Read(archive, 20));
    EXPECT_EQ(payload, Read(archive, 30));
    EXPECT_FALSE(log.Contains("is corrupt"));
    struct Case {
        FileId fileId;
        const char* line;
    } cases[] = {
        {21, "File 0x15 stream 0x0 is corrupt"},
        {31, "File 0x1f stream 0x0 is corrupt"},
        {32, "File 0x20 stream 0x0 is corrupt"},
        {33, "File 0x21 stream 0x0 is corrupt"},
        {34, "File 0x22 stream 0x0: size 4294967280 does not fit its 13 stored bytes"},
    };
    for (const Case& c : cases) {
        // The log is emptied for each id, so a line left by an earlier member cannot satisfy the
        // check for this one.
        log.Clear();
        EXPECT_EQ(std::vector<uint8_t>{}, Read(archive, c.fileId));
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    HandleClose(archive);

    // The failed check marked the archive: the next open verifies it and drops the bad file.
    archive = Open("data.dat");
    // Only member 21 had its stored bytes changed after it was written, which is why it is the one
    // checked for removal.
    EXPECT_FALSE(ArchiveFileExists(archive, 21, 0));
    EXPECT_EQ(text, Read(archive, 20));
    HandleClose(archive);
}

// Members the system holds in memory are copied on the reading thread; others come through the
// I/O threads. Both give the same bytes, and both check them against the archive's CRC.
TEST_F(FileTest, MembersReadTheSameFromMemoryAndFromTheDisk) {
    const std::vector<uint8_t> text = Compressible(30000, 5);
    const std::vector<uint8_t> noise = Noise(5000, 6);
    HArchive archive = Open("data.dat");
    Write(archive, 40, text);
    Write(archive, 41, noise);
    Write(archive, 42, noise);
    const ArchiveFileRecord damaged = Record(archive, 42);
    HandleClose(archive);
    Patch("data.dat", damaged.offset + 7, 0x01);

    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from the disk" : "from memory");
        // Every cached read from the first one on now fails with EAGAIN, the answer for data that
        // is not in memory, so each member has to come through the I/O threads.
        if (fromDisk)
            OsSyscallFailNth(OS_SYSCALL_PREAD_CACHED, 1, EAGAIN, true);
        // The archive is opened for reading only, and member 42 is still there to fail its check
        // in the second pass. A writable reopen after a failed check drops the bad file, as the
        // test before this one shows.
        archive = Open("data.dat", FILE_OPEN_READ);
        // The count starts after the open, so the reads that load the archive's own tables are
        // left out of it.
        const uint32_t diskReads = OsSyscallCount(OS_SYSCALL_PREAD);
        Testing::LogCapture log;
        EXPECT_EQ(text, Read(archive, 40));
        EXPECT_EQ(noise, Read(archive, 41));
        EXPECT_EQ(std::vector<uint8_t>{}, Read(archive, 42));
        EXPECT_TRUE(log.Contains("File 0x2a stream 0x0 is corrupt"));
        // One disk read for each of the three members is expected in the second pass, and none in
        // the first. This proves that the two passes really took different ways.
        EXPECT_EQ(fromDisk ? 3u : 0u, OsSyscallCount(OS_SYSCALL_PREAD) - diskReads);
        HandleClose(archive);
        // The forced failure lasts until it is reset, and would otherwise carry over into later
        // tests.
        OsSyscallReset();
    }
}

// Deleting an archive member succeeds while a handle to it is open, unlike an ordinary file, whose
// delete is refused. The reader then gets 0 bytes and a log line, and still frees its data and
// closes as usual.
TEST_F(FileTest, ReadingAMemberDeletedMeanwhileGivesEmptyData) {
    HArchive archive = Open("data.dat");
    Write(archive, 40, Bytes("short lived"));
    HFile file = ArchiveFileOpen(archive, 40, 0, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(ArchiveFileDelete(archive, 40));
    Testing::LogCapture log;
    uint32_t bytes = 99;
    void* data = FileReadAll(file, &bytes);
    EXPECT_EQ(0u, bytes);
    EXPECT_TRUE(log.Contains("File 0x28 stream 0x0 deleted while open for reading"));
    FileFreeData(file, data);
    HandleClose(file);
    HandleClose(archive);
}

TEST_F(FileTest, ReadTextKeepsSwapsOrWidens) {
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"ab", u"\uFEFFab"},
        {std::string("\xFF\xFE\x41\x00", 4), u"\uFEFFA"},
        {std::string("\xFE\xFF\x00\x41\x20\xAC", 6), u"\uFEFFA\u20AC"},
        {std::string("\xFF\xFE\x41\x00\x42", 5), u"\uFEFFA"},
        {"\x80", u"\uFEFF\u20AC"},
        {"", u"\uFEFF"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "t" + std::to_string(n++) + ".txt";
        m_dir.Write(name, c.bytes);
        HFile file = FileOpen(Path(name).c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        char16_t* text = FileReadText(file, &bytes);
        // Building the string from the bare pointer relies on a terminating zero after the text.
        // The next check shows that the returned size leaves that zero out: "ab" gives 3 units, or
        // 6 bytes.
        EXPECT_EQ(c.text, std::u16string(text)) << name;
        EXPECT_EQ(c.text.size() * 2, bytes) << name;
        FileFreeData(file, text);
        HandleClose(file);
    }
}

// One handle takes every write, and each write replaces the whole content: the file grows,
// shrinks, is written with equal data, is emptied and grows again.
TEST_F(FileTest, StandaloneReplaceWritesGrowAndShrinkTheFile) {
    const std::u16string path = Path("plain.bin");
    const uint32_t flags = FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE;
    struct Step {
        std::string data;
    } steps[] = {{"hello"}, {"hello, wider world"}, {"bye"}, {"bye"}, {""}, {"again"}};
    HFile file = FileOpen(path.c_str(), flags, nullptr);
    ASSERT_TRUE(file);
    for (const Step& s : steps) {
        FileWrite(file, s.data.data(), uint32_t(s.data.size()));
        // The write may still be under way when FileWrite returns, so the test waits until the
        // object is idle before it looks at the file by other means.
        ExeStandaloneFileWaitIdle(static_cast<ExeStandaloneFile*>(FileGetExeObject(file)));
        EXPECT_EQ(s.data, ReadPlain("plain.bin"));
    }
    HandleClose(file);

    // Without replace the file keeps its tail.
    file = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
    // The file holds "again" from the last step. Two bytes written at its start without the
    // replace flag give "ABain".
    FileWrite(file, "AB", 2);
    HandleClose(file);
    EXPECT_EQ("ABain", ReadPlain("plain.bin"));
}

// A disk that refuses a write (full, or the file made read-only meanwhile) fails the save that
// wrote it, for ordinary files and archive members alike (the preferences are one), with a log
// line; the next write that the disk takes succeeds again.
TEST_F(FileTest, AWriteTheDiskRefusesFailsItsSave) {
    const std::u16string path = Path("plain.bin");
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_REPLACE, nullptr);
    ASSERT_TRUE(file);
    {
        Testing::LogCapture log;
        // Only the first write from here on fails, so the failure belongs to the save under test.
        OsSyscallFailNth(OS_SYSCALL_PWRITE, 1, ENOSPC);
        EXPECT_FALSE(FileWrite(file, "hello", 5));
        OsSyscallReset();
        EXPECT_TRUE(log.Contains("Disk write failed"));
    }
    EXPECT_TRUE(FileWrite(file, "again", 5));
    EXPECT_EQ("again", ReadPlain("plain.bin"));
    HandleClose(file);

    // A member saved before keeps that version through a refused save, whichever of the disk's
    // writes or flushes is refused, alone or with every one after it: the answer says which
    // version the archive keeps, and the next commit (another file's save) does not bring a
    // refused one back.
    struct Case {
        // The failing call is counted from the moment the failure is set up. With every set, all
        // later calls of that kind fail as well, as on a disk that stays full.
        OsSyscall call;
        uint32_t nth;
        bool every;
    };
    std::vector<Case> cases;
    // Seven writes and three flushes, each alone and with all that follow, make 14 + 6 = 20 cases.
    // The range covers the data as well as the commit behind it, and a case whose call is never
    // reached must simply save.
    for (uint32_t nth = 1; nth <= 7; ++nth)
        for (bool every : {false, true})
            cases.push_back({OS_SYSCALL_PWRITE, nth, every});
    for (uint32_t nth = 1; nth <= 3; ++nth)
        for (bool every : {false, true})
            cases.push_back({OS_SYSCALL_FSYNC, nth, every});
    uint32_t failedAfterTheData = 0;  // the data taken, the commit refused
    for (const Case& c : cases) {
        const bool flush = c.call == OS_SYSCALL_FSYNC;
        SCOPED_TRACE(testing::Message()
                     << (flush ? "flush " : "write ") << c.nth << (c.every ? " and later" : ""));
        // Each case has an archive of its own. The second write failing alone uses data0-20.dat,
        // and the same with all later ones data0-21.dat, so no case starts from what another left
        // behind.
        const std::string name =
            "data" + std::to_string(flush) + "-" + std::to_string(c.nth) + std::to_string(c.every) + ".dat";
        HArchive archive = Open(name);
        ArchiveSetDefault(archive);
        char16_t member[3];
        MakeArchiveFilePath(3, member);
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, u"Prefs", u"Volume", 1, 0);
        // Volume 1 is saved before any failure is set up, so there is a good version for the
        // refused save of volume 7 to fall back to.
        EXPECT_TRUE(ProfileSave(profile, member));
        ProfileSetUnsigned(profile, u"Prefs", u"Volume", 7, 0);
        const uint32_t writesBefore = OsSyscallCount(OS_SYSCALL_PWRITE);
        OsSyscallFailNth(c.call, c.nth, flush ? EIO : ENOSPC, c.every);
        const bool saved = ProfileSave(profile, member);
        OsSyscallReset();
        // The first write carries the member's data, so refusing it must fail the save. For later
        // calls either answer is accepted, as long as the archive agrees with it below.
        if (!flush && c.nth == 1) {
            EXPECT_FALSE(saved);
        }
        if (!saved && (flush || c.nth > 1) && OsSyscallCount(OS_SYSCALL_PWRITE) > writesBefore + 1)
            ++failedAfterTheData;
        ProfileClose(profile);
        // This save makes a new commit on a disk that works again, which is the moment when a
        // refused version could slip in.
        Write(archive, 4, Bytes("later"));
        HandleClose(archive);

        archive = Open(name, FILE_OPEN_READ);
        EXPECT_EQ(Bytes("later"), Read(archive, 4));
        ArchiveSetDefault(archive);
        profile = ProfileCreate();
        EXPECT_TRUE(ProfileAddFile(profile, member));
        // The answer of the save decides which value must be stored: 7 if it succeeded, 1 if it
        // failed. The fallback of 0 would show that the member was lost altogether.
        EXPECT_EQ(saved ? 7u : 1u, ProfileGetUnsigned(profile, u"Prefs", u"Volume", 0, 0));
        ProfileClose(profile);
        HandleClose(archive);
    }
    // Without this floor the test could pass with saves that failed only on their first write, and
    // the refused commits it is about would go untested.
    EXPECT_GE(failedAfterTheData, 4u);
}

TEST_F(FileTest, OpensOfOnePathShareOneObject) {
    m_dir.Write("one.txt", "1");
    const std::u16string path = Path("one.txt");
    uint32_t error = 99;
    HFile first = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    HFile second = FileOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(first && second);
    // Both handles lead to one object, so the path counts as open until the last of them is
    // closed. That is why the delete fails first and succeeds after both closes.
    EXPECT_EQ(FileGetExeObject(first), FileGetExeObject(second));
    // A path open as an ordinary file cannot be opened as an archive at the same time; the end of
    // this test checks the opposite order.
    EXPECT_FALSE(ArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(FILE_ERROR_OPEN, error);
    EXPECT_FALSE(FileDelete(path.c_str(), &error));
    EXPECT_EQ(FILE_ERROR_OPEN, error);
    HandleClose(first);
    HandleClose(second);
    EXPECT_TRUE(FileDelete(path.c_str(), &error));
    EXPECT_FALSE(FileDelete(path.c_str(), &error));
    // Deleting an absent ordinary file gives the delete error, whereas an absent archive member
    // gives the missing error.
    EXPECT_EQ(FILE_ERROR_DELETE, error);

    // Names differing by case are different files here.
    m_dir.Write("Case.txt", "upper");
    m_dir.Write("case.txt", "lower");
    HFile upper = FileOpen(Path("Case.txt").c_str(), FILE_OPEN_READ, nullptr);
    HFile lower = FileOpen(Path("case.txt").c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(FileGetExeObject(upper), FileGetExeObject(lower));
    uint32_t bytes = 0;
    void* data = FileReadAll(lower, &bytes);
    EXPECT_EQ("lower", std::string(static_cast<char*>(data), bytes));
    FileFreeData(lower, data);
    HandleClose(upper);
    HandleClose(lower);

    HArchive a1 = Open("shared.dat");
    HArchive a2 = Open("shared.dat");
    EXPECT_FALSE(FileOpen(Path("shared.dat").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_OPEN, error);
    HandleClose(a1);
    HandleClose(a2);
}

TEST_F(FileTest, StandaloneFilesOf4GiBAreRefused) {
    const std::string native = m_dir.File("huge.bin");
    m_dir.Write("huge.bin", "");
    // Truncating upwards gives the file its size without writing data. 1 << 32 is 4294967296, one
    // more than a 32-bit byte count can hold.
    ASSERT_EQ(0, truncate(native.c_str(), int64_t(1) << 32));
    Testing::LogCapture log;
    uint32_t error = 0;
    EXPECT_FALSE(FileOpen(Path("huge.bin").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(FILE_ERROR_TOO_LARGE, error);
    EXPECT_TRUE(log.Contains("too large"));
}

// Encoding a member apart from the archive (so that other threads can compress) and writing the
// encoding stores the same bytes as a plain write: member for member, the stored bytes (trailer
// included) of two archives written both ways are the same, and so is what reads back.
TEST_F(FileTest, AWriteOfAnEncodingStoresWhatAPlainWriteStores) {
    const struct {
        std::vector<uint8_t> data;
        uint32_t flags;
    } cases[] = {
        {{}, 0},
        {Bytes("x"), 0},
        {Bytes("seven"), 0},
        {Compressible(65536, 1), 0},
        {Compressible(300, 2), 0},
        {Noise(5000, 3), 0},
        {Compressible(4096, 4), EXE_WRITE_UNCOMPRESSED},
    };
    HArchive plain = Open("plain.dat");
    HArchive encoded = Open("encoded.dat");
    // Returns a member's stored bytes, still packed, with the trailer length added as a last byte.
    // Two members thus compare equal only if their trailers are of equal length too.
    const auto stored = [](HArchive archive, FileId fileId) {
        ExeArchiveMember* member = nullptr;
        EXPECT_TRUE(ExeArchiveFileOpen(ArchiveGetExe(archive), fileId, 0, FILE_OPEN_READ, &member));
        uint32_t bytes = 0, extra = 99;
        const auto* data = static_cast<const uint8_t*>(
            ExeArchiveFileReadStored(ArchiveGetExe(archive), member, &bytes, &extra));
        std::vector<uint8_t> out(data, data + bytes);
        out.push_back(uint8_t(extra));
        ExeFileFreeBuffer(const_cast<uint8_t*>(data));
        ExeArchiveFileClose(ArchiveGetExe(archive), &member);
        return out;
    };
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        // An empty vector's data pointer may or may not be null, so the empty case passes null
        // explicitly.
        const void* data = cases[i].data.empty() ? nullptr : cases[i].data.data();
        const uint32_t bytes = uint32_t(cases[i].data.size());
        ExeArchiveMember* member = nullptr;
        // The write hands back an open member, which has to be closed before the archive is.
        ExeArchiveFileWrite(ArchiveGetExe(plain), 100 + i, 0, data, bytes, cases[i].flags, &member);
        ExeArchiveFileClose(ArchiveGetExe(plain), &member);
        // The encoding is not freed here after it is written; only the one that is never written
        // is freed by hand, below.
        ExeArchiveFileWriteEncoded(ArchiveGetExe(encoded), 100 + i, 0,
                                   ExeArchiveEncode(data, bytes, cases[i].flags), &member);
        ExeArchiveFileClose(ArchiveGetExe(encoded), &member);
    }
    // An encoding dropped unwritten leaves nothing behind.
    ExeArchiveEncodedFree(ExeArchiveEncode(cases[3].data.data(), uint32_t(cases[3].data.size()), 0));
    HandleClose(plain);
    HandleClose(encoded);
    plain = Open("plain.dat", FILE_OPEN_READ);
    encoded = Open("encoded.dat", FILE_OPEN_READ);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(stored(plain, 100 + i), stored(encoded, 100 + i)) << i;
        EXPECT_EQ(cases[i].data, Read(encoded, 100 + i)) << i;
    }
    // Id 103 is the case at index 3, with 65536 compressible bytes. Storing it in under 16384
    // shows that the encoded path really packs, so the comparison is not just between two raw
    // copies.
    EXPECT_LT(stored(encoded, 103).size(), 65536u / 4);  // compressed
    HandleClose(plain);
    HandleClose(encoded);
}

TEST_F(FileTest, AModifiedArchiveIsCutAtTheEndOfUsedSpace) {
    HArchive archive = Open("data.dat");
    Write(archive, 1, Bytes("keep"));
    Write(archive, 2, Noise(200000, 5));
    HandleClose(archive);
    const uint64_t big = SizeOf("data.dat");
    // Freed space is released by the commit after the one that frees it.
    archive = Open("data.dat");
    EXPECT_TRUE(ArchiveFileDelete(archive, 2));
    HandleClose(archive);
    archive = Open("data.dat");
    // Two separate writes give two further commits, so the space freed by the delete is sure to be
    // past the commit that may release it.
    Write(archive, 3, Bytes("x"));
    Write(archive, 4, Bytes("y"));
    HandleClose(archive);
    // Member 2 took 200000 bytes of noise, which does not pack, so a cut file must be smaller by
    // well over 150000 even with the new members in it.
    EXPECT_LT(SizeOf("data.dat") + 150000, big);
    EXPECT_EQ(0u, SizeOf("data.dat") % 512);
    archive = Open("data.dat", FILE_OPEN_READ);
    EXPECT_EQ(Bytes("keep"), Read(archive, 1));
    HandleClose(archive);
}

// What the progress callback saw, and when it is to stop the copy. The default limit is too high
// to be reached, so a copy runs to its end unless a test sets cancelAfter.
struct CopyProgress {
    std::vector<uint64_t> done;
    uint64_t total = 0;
    uint64_t throttle = 0;
    uint32_t cancelAfter = UINT32_MAX;
};

uint32_t OnCopyProgress(void* param, uint32_t doneLow, uint32_t doneHigh, uint32_t totalLow,
                        uint32_t totalHigh) {
    CopyProgress* p = static_cast<CopyProgress*>(param);
    // The 64-bit counts arrive as two halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    p->done.push_back(doneLow | uint64_t(doneHigh) << 32);
    p->total = totalLow | uint64_t(totalHigh) << 32;
    // The throttle is read inside the callback because the copy sets it only while it runs; the
    // tests expect 0 again afterwards.
    p->throttle = ExeFileGetThrottle();
    // Zero stops the copy. The current call is already counted, so with cancelAfter at 1 the first
    // call gives 1 < 1 and cancels.
    return p->done.size() < p->cancelAfter;
}

TEST_F(FileTest, CopyMovesStoredStreamsAndSwitchesIds) {
    HArchive source = Open("source.dat");
    HArchive destination = Open("dest.dat");
    Write(source, 50, Compressible(9000, 6));
    Write(source, 50, Noise(700, 7), 1);
    Write(source, 51, Noise(300, 8));
    Write(source, 52, Bytes("source copy"));
    // Present with the same id and stream: neither copied nor counted.
    Write(destination, 52, Bytes("destination copy"));
    // Present under another stream only: replaced by the switch.
    Write(destination, 51, Bytes("old fifty-one"), 2);
    TArray<ArchiveFileRecord> records;
    ArchiveEnumFiles(source, &records);
    // Three streams are due: both of id 50 and the one of id 51. Id 52 is left out because the
    // destination has it. Sizes are the stored ones, as the copy moves members without unpacking
    // them.
    const uint64_t expected =
        uint64_t(Record(source, 50).bytes) + Record(source, 50, 1).bytes + Record(source, 51).bytes;

    CopyProgress progress;
    uint32_t cancelled = 99;
    ArchiveCopyFiles(source, destination, &records, OnCopyProgress, &progress, &cancelled);
    EXPECT_EQ(0u, cancelled);
    EXPECT_EQ(expected, progress.total);
    ASSERT_EQ(3u, progress.done.size());
    EXPECT_EQ(expected, progress.done.back());
    EXPECT_EQ(64ull << 20, progress.throttle);
    EXPECT_EQ(0u, ExeFileGetThrottle());

    EXPECT_EQ(Compressible(9000, 6), Read(destination, 50));
    EXPECT_EQ(Noise(700, 7), Read(destination, 50, 1));
    EXPECT_EQ(Noise(300, 8), Read(destination, 51));
    EXPECT_EQ(Bytes("destination copy"), Read(destination, 52));
    // The switch replaces the file as a whole, so stream 2 of the old id 51 goes although the
    // source has no such stream.
    EXPECT_FALSE(ArchiveFileExists(destination, 51, 2));
    // Streams are copied under their id with the top bit set and switched to the real id
    // afterwards. No such temporary may be left after a complete copy.
    EXPECT_FALSE(ArchiveFileExists(destination, 50 | 0x80000000, 0));
    EXPECT_FALSE(ArchiveFileExists(destination, 51 | 0x80000000, 0));
    HandleClose(destination);
    destination = Open("dest.dat", FILE_OPEN_READ);
    EXPECT_EQ(Compressible(9000, 6), Read(destination, 50));
    HandleClose(destination);

    // A cancel stops before the next record and still restores the throttle and the commits.
    destination = Open("dest2.dat");
    records.Clear();
    ArchiveEnumFiles(source, &records);
    CopyProgress first;
    first.cancelAfter = 1;
    ArchiveCopyFiles(source, destination, &records, OnCopyProgress, &first, &cancelled);
    EXPECT_EQ(1u, cancelled);
    EXPECT_EQ(1u, first.done.size());
    EXPECT_EQ(0u, ExeFileGetThrottle());
    HandleClose(destination);
    destination = Open("dest2.dat", FILE_OPEN_READ);
    TArray<ArchiveFileRecord> left;
    ArchiveEnumFiles(destination, &left);
    // The one stream copied before the cancel is still under its temporary id, so a half-copied
    // file never appears under its real one.
    ASSERT_EQ(1u, left.Count());
    EXPECT_NE(0u, left[0].highestFileId & 0x80000000);
    HandleClose(destination);

    // A later copy switches the file and drops the temporary left behind.
    destination = Open("dest2.dat");
    records.Clear();
    ArchiveEnumFiles(source, &records);
    CopyProgress second;
    ArchiveCopyFiles(source, destination, &records, OnCopyProgress, &second, &cancelled);
    EXPECT_EQ(0u, cancelled);
    left.Clear();
    ArchiveEnumFiles(destination, &left);
    for (uint32_t i = 0; i < left.Count(); ++i)
        EXPECT_EQ(0u, left[i].highestFileId & 0x80000000);
    EXPECT_EQ(Noise(700, 7), Read(destination, 50, 1));
    // This destination had no id 52, so here it is copied, unlike in the first archive.
    EXPECT_EQ(Bytes("source copy"), Read(destination, 52));
    HandleClose(destination);
    HandleClose(source);
}

// One worker's arguments. The failure counter is shared by all workers, hence atomic; the thread
// number selects the ids a worker owns.
struct StressShared {
    HArchive archive;
    uint32_t thread;
    std::atomic<uint32_t>* failures;
};

// Each worker writes and reads back four ids of its own, thread 2 for example 1020 to 1023. No
// other thread touches them, so each read must give exactly what was just written. Packed and raw
// data alternate by round and id, so members keep changing size and their space is reused under
// load.
uint32_t StressProc(HExeThread* thread) {
    StressShared* s = reinterpret_cast<StressShared*>(thread->param);
    for (uint32_t round = 0; round < 20; ++round) {
        for (uint32_t k = 0; k < 4; ++k) {
            const FileId fileId = 1000 + s->thread * 10 + k;
            const std::vector<uint8_t> data = (round + k) % 2 ? Compressible(3000 + 97 * k, fileId + round)
                                                              : Noise(500 + 31 * k, fileId + round);
            HFile w = ArchiveFileOpen(s->archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
            FileWrite(w, data.data(), uint32_t(data.size()));
            HandleClose(w);
            HFile r = ArchiveFileOpen(s->archive, fileId, 0, FILE_OPEN_READ, nullptr);
            if (!r) {
                ++*s->failures;
                continue;
            }
            uint32_t bytes = 0;
            const uint8_t* got = static_cast<const uint8_t*>(FileReadAll(r, &bytes));
            // The size is compared first, so memcmp never runs past the end of a shorter read.
            if (bytes != data.size() || memcmp(got, data.data(), bytes))
                ++*s->failures;
            FileFreeData(r, got);
            HandleClose(r);
        }
        // Everyone also reads one shared member.
        HFile r = ArchiveFileOpen(s->archive, 999, 0, FILE_OPEN_READ, nullptr);
        uint32_t bytes = 0;
        void* got = FileReadAll(r, &bytes);
        if (bytes != 50000)
            ++*s->failures;
        FileFreeData(r, got);
        HandleClose(r);
    }
    return 0;
}

TEST_F(FileTest, ThreadsReadingAndWritingOneArchiveLoseNothing) {
    HArchive archive = Open("stress.dat");
    Write(archive, 999, Compressible(50000, 9));
    constexpr uint32_t THREADS = 6;
    std::atomic<uint32_t> failures{0};
    StressShared shared[THREADS];
    HThread threads[THREADS];
    for (uint32_t i = 0; i < THREADS; ++i) {
        // The threads hold pointers into this array and to the counter, so all of them are waited
        // for before either goes out of scope.
        shared[i] = {archive, i, &failures};
        threads[i] = ThreadCreate(StressProc, reinterpret_cast<uintptr_t>(&shared[i]), u"FileStress");
    }
    for (HThread t : threads)
        EXPECT_TRUE(ThreadWait(t, 60000));
    EXPECT_EQ(0u, failures.load());
    HandleClose(archive);

    archive = Open("stress.dat", FILE_OPEN_READ);
    for (uint32_t t = 0; t < THREADS; ++t)
        for (uint32_t k = 0; k < 4; ++k) {
            const FileId fileId = 1000 + t * 10 + k;
            // The last round is 19, counted from 0, so the data is built again from the same
            // formula. For k = 0 the sum is odd and the data is the compressible kind; for k = 1
            // it is 20 and the data is noise.
            const uint32_t round = 19;
            const std::vector<uint8_t> data = (round + k) % 2 ? Compressible(3000 + 97 * k, fileId + round)
                                                              : Noise(500 + 31 * k, fileId + round);
            EXPECT_EQ(data, Read(archive, fileId)) << fileId;
        }
    EXPECT_EQ(Compressible(50000, 9), Read(archive, 999));
    HandleClose(archive);
}

// Two writers of one member: each write's data is packed before the file lock is taken, so the
// two packings overlap; the member must always read as one whole write, never as a mix of both,
// and keep the last one through a reopen.
constexpr uint32_t SAME_MEMBER_ROUNDS = 25;
constexpr FileId SAME_MEMBER_ID = 2000;

// Writer 1 makes noise of 7000 to 7312 bytes and writer 0 compressible data of 30000 to 35064 over
// the 25 rounds. The data depends only on the arguments, so either thread can rebuild what the
// other wrote.
std::vector<uint8_t> SameMemberData(uint32_t writer, uint32_t round) {
    // Sizes differ per writer and round, so a mix of two writes cannot pass for either.
    return writer ? Noise(7000 + 13 * round, 50 + round) : Compressible(30000 + 211 * round, 7 + round);
}

struct SameMemberShared {
    HArchive archive;
    uint32_t writer;
    std::atomic<uint32_t>* started;
    std::atomic<uint32_t>* failures;
};

// Writes the shared member and reads it back round by round. The read may find the other writer's
// data, so it is held against all 2 × 25 possible writes and need only equal one of them. The
// start loop ends only when both threads run, so both must have been created.
uint32_t SameMemberProc(HExeThread* thread) {
    SameMemberShared* s = reinterpret_cast<SameMemberShared*>(thread->param);
    // Both writers begin together, so that their writes overlap from the first round.
    s->started->fetch_add(1);
    while (s->started->load() < 2)
        ExeSleep(0);
    for (uint32_t round = 0; round < SAME_MEMBER_ROUNDS; ++round) {
        const std::vector<uint8_t> data = SameMemberData(s->writer, round);
        HFile w = ArchiveFileOpen(s->archive, SAME_MEMBER_ID, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(w, data.data(), uint32_t(data.size()));
        HandleClose(w);
        HFile r = ArchiveFileOpen(s->archive, SAME_MEMBER_ID, 0, FILE_OPEN_READ, nullptr);
        if (!r) {
            ++*s->failures;
            continue;
        }
        uint32_t bytes = 0;
        const uint8_t* got = static_cast<const uint8_t*>(FileReadAll(r, &bytes));
        // The bytes are copied out so that the file can be freed and closed before the long
        // comparison.
        const std::vector<uint8_t> read(got, got + bytes);
        FileFreeData(r, got);
        HandleClose(r);
        bool whole = false;
        for (uint32_t w = 0; w < 2 && !whole; ++w)
            for (uint32_t k = 0; k < SAME_MEMBER_ROUNDS && !whole; ++k)
                whole = read == SameMemberData(w, k);
        if (!whole)
            ++*s->failures;
    }
    return 0;
}

TEST_F(FileTest, TwoWritersOfOneMemberLeaveOneWholeWrite) {
    HArchive archive = Open("same.dat");
    std::atomic<uint32_t> started{0};
    std::atomic<uint32_t> failures{0};
    SameMemberShared shared[2] = {{archive, 0, &started, &failures}, {archive, 1, &started, &failures}};
    HThread threads[2];
    for (uint32_t i = 0; i < 2; ++i)
        threads[i] = ThreadCreate(SameMemberProc, reinterpret_cast<uintptr_t>(&shared[i]), u"FileSameMember");
    for (HThread t : threads)
        EXPECT_TRUE(ThreadWait(t));
    EXPECT_EQ(0u, failures.load());
    const std::vector<uint8_t> last = Read(archive, SAME_MEMBER_ID);
    // Each writer goes through its rounds in order, so whichever write came last must be a round
    // 24. Which of the two writers made it depends on timing, and either is right.
    const bool lastOfEither = last == SameMemberData(0, SAME_MEMBER_ROUNDS - 1) ||
                              last == SameMemberData(1, SAME_MEMBER_ROUNDS - 1);
    EXPECT_TRUE(lastOfEither) << last.size();
    HandleClose(archive);

    archive = Open("same.dat", FILE_OPEN_READ);
    EXPECT_EQ(last, Read(archive, SAME_MEMBER_ID));
    HandleClose(archive);
}

}  // namespace

}  // namespace FileTestLocal
