/*
 * Runs the layer's file calls against real files in a temporary directory, covering opening and
 * sharing, the kinds of transfer, retries, flush order and closing. RecordNote is the notification
 * procedure of the opens here; it copies a record into a Note and appends it to the current
 * fixture's log through the global s_notes. A test starts operations, waits for an id with
 * IoFileWait or for the log with WaitNotes, and only then compares data. Refusals come from
 * OsSyscallFailNth and stalls from NtFileHoldDisk. Buffers must outlive their transfers, which is
 * why many tests end in CloseAndSettle.
 */
#include "Base/Os/Exe/Nt/Tests/IoTest.h"

#include "Base/Os/IoPerf.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/OsStr.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Str.h"
#include "Testing/LogCapture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace NtFileTestLocal {

namespace {

using namespace IoTest;

// One notification, copied out of its record so that nothing keeps a pointer to it. What a code
// does not carry stays zero: bytes is set only for reads and writes, error only for flushes.
struct Note {
    uint32_t code;
    uintptr_t context;
    uint32_t ioId;
    uint32_t bytes;
    uint32_t error;
};

// Filled by the notification procedure while the test's own thread waits, hence the lock. Tests
// index notes without it, which is sound only once the expected count has arrived and no further
// notification is due.
struct NoteLog {
    std::mutex lock;
    std::vector<Note> notes;

    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return notes.size();
    }
};
// Gives the free function RecordNote its way to the fixture. SetUp aims it at the new fixture's
// log, so no notification may be requested before that.
NoteLog* s_notes;

// The code alone decides which type the record pointer is cast to, so a new code with another
// record type needs its own case. The note is built first and the lock held just for the append.
void RecordNote(HIoFile, uint32_t code, const void* record, uintptr_t*) {
    Note note = {code, 0, 0, 0, 0};
    switch (code) {
        case IO_FILE_NOTIFY_FLUSH: {
            const auto* flush = static_cast<const IoFileFlushRecord*>(record);
            note.context = flush->context;
            note.ioId = flush->ioId;
            note.error = flush->error;
            break;
        }
        case IO_FILE_NOTIFY_READ:
        case IO_FILE_NOTIFY_WRITE: {
            const auto* rw = static_cast<const IoFileRwRecord*>(record);
            note.context = rw->context;
            note.ioId = rw->ioId;
            note.bytes = rw->bytes;
            break;
        }
        // IO_FILE_NOTIFY_NOTIFY lands here along with any code not listed above, and is read as an
        // IoFileNotifyRecord.
        default: {
            const auto* notify = static_cast<const IoFileNotifyRecord*>(record);
            note.context = notify->context;
            note.ioId = notify->ioId;
        }
    }
    std::lock_guard<std::mutex> guard(s_notes->lock);
    s_notes->notes.push_back(note);
}

// IoFixture::TearDown stops the layer before the members below are destroyed, so a late
// notification still finds its log.
class NtFileTest : public IoFixture {
protected:
    void SetUp() override { s_notes = &m_notes; }

    // Turns a name in the test's directory into the UTF-16 path the layer takes. Returning a
    // string keeps the text alive for callers that use c_str() within the same expression.
    std::u16string Path(const std::string& name) {
        char16_t wide[MAX_PATH];
        EXPECT_TRUE(OsPathFromNative(m_dir.File(name).c_str(), wide, MAX_PATH));
        return wide;
    }
    // Leaves judging the result to the caller, because handle and error are independent: a file
    // can open and still report why it is not writable.
    HIoFile Open(const std::string& name, uint32_t flags, uint32_t* error, uint64_t* size = nullptr) {
        return IoFileOpen(Path(name).c_str(), RecordNote, error, flags, 0, size, nullptr);
    }
    // The error starts at 99 so that a zero afterwards proves the open wrote it. Both checks are
    // needed, since a valid handle may come with a nonzero error.
    HIoFile OpenOk(const std::string& name, uint32_t flags) {
        uint32_t error = 99;
        HIoFile file = Open(name, flags, &error);
        EXPECT_TRUE(file);
        EXPECT_EQ(0u, error);
        return file;
    }
    // Waits for at least count notes; a test that allows no extra ones must check the exact number
    // itself.
    void WaitNotes(size_t count) {
        EXPECT_TRUE(WaitFor([&] { return m_notes.Count() >= count; }));
    }
    // Closes and waits until the layer has no file work left.
    void CloseAndSettle(HIoFile file) {
        IoFileClose(file, IO_FILE_DONT_TRUNCATE);
        // These counters cover the whole layer, not just this file. Another file left open would
        // keep the condition false until WAIT_MS runs out, so close the others first.
        EXPECT_TRUE(WaitFor([] {
            return !IoPerfGet(IOPERF_FILE_BYTES_READING) && !IoPerfGet(IOPERF_FILE_BYTES_WRITING) &&
                   !IoPerfGet(IOPERF_FILES_OPEN);
        }));
    }

    Testing::TempDir m_dir;
    NoteLog m_notes;
};

// Repeatable pseudo-random bytes: the same seed gives the same data, and the unsigned
// multiplication simply wraps. Bits 16 to 23 are used because the low bits of such a generator
// repeat quickly. With seed 1 the first state is 0x41C67EA6, so the first byte is 0xC6.
std::string Pattern(size_t bytes, uint32_t seed) {
    std::string data(bytes, 0);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245 + 12345;
        data[i] = char(seed >> 16);
    }
    return data;
}

TEST_F(NtFileTest, OpenReportsTheReasonAFileIsMissingOrReadOnly) {
    m_dir.Write("plain", "0123456789");
    m_dir.Write("locked", "abc");
    chmod(m_dir.File("locked").c_str(), 0444);
    mkdir(m_dir.File("folder").c_str(), 0755);
    struct Case {
        const char* name;
        uint32_t flags;
        bool opened;
        uint32_t error;
    };
    // An error next to a successful open tells why the file is read-only: the file's mode for
    // "locked", the caller's own flag for "plain". With IO_FILE_OPEN_CREATE the open of "locked"
    // fails instead of falling back to reading. IO_FILE_OPEN_NO_CREATE overrides
    // IO_FILE_OPEN_CREATE, creating a file does not create its folder, and a folder counts as not
    // found.
    const Case cases[] = {
        {"plain", 0, true, 0},
        {"missing", 0, false, IO_ERROR_NOT_FOUND},
        {"nofolder/missing", IO_FILE_OPEN_CREATE, false, IO_ERROR_PATH_NOT_FOUND},
        {"created", IO_FILE_OPEN_CREATE, true, 0},
        {"notcreated", IO_FILE_OPEN_CREATE | IO_FILE_OPEN_NO_CREATE, false, IO_ERROR_NOT_FOUND},
        // The read-only attribute holds as well for an administrator, who could write anyway.
        {"locked", 0, true, IO_ERROR_ACCESS_DENIED},
        {"locked", IO_FILE_OPEN_CREATE, false, IO_ERROR_ACCESS_DENIED},
        {"plain", IO_FILE_OPEN_READ_ONLY, true, IO_ERROR_SHARING},
        {"folder", 0, false, IO_ERROR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither 99 is an expected result, so an output the open fails to write shows up.
        uint32_t error = 99;
        uint64_t size = 99;
        HIoFile file = Open(c.name, c.flags, &error, &size);
        EXPECT_EQ(c.opened, file != nullptr);
        EXPECT_EQ(c.error, error);
        if (file) {
            EXPECT_EQ(std::string(c.name) == "created"  ? 0u
                      : std::string(c.name) == "locked" ? 3u
                                                        : 10u,
                      size);
            IoFileClose(file, IO_FILE_DONT_TRUNCATE);
        }
    }
    // Checked without waiting: with no transfer in flight, the count has dropped by the time
    // IoFileClose returns.
    EXPECT_EQ(0, IoPerfGet(IOPERF_FILES_OPEN));
}

TEST_F(NtFileTest, AWriterHoldsTheFileAgainstOtherOpensAndOtherProcesses) {
    m_dir.Write("shared", "data");
    // The flock tool asks for an exclusive lock from another process. With -n it does not wait: it
    // exits with 1 if the lock is taken, otherwise with the 0 of true.
    const std::string command = "flock -n " + m_dir.File("shared") + " true";
    HIoFile writer = OpenOk("shared", 0);
    uint32_t error = 0;
    EXPECT_FALSE(Open("shared", 0, &error));
    EXPECT_EQ(IO_ERROR_SHARING, error);
    EXPECT_FALSE(Open("shared", IO_FILE_OPEN_READ_ONLY, &error));
    EXPECT_EQ(IO_ERROR_SHARING, error);
    EXPECT_EQ(1, WEXITSTATUS(system(command.c_str())));
    IoFileClose(writer, IO_FILE_DONT_TRUNCATE);
    // The lock must be gone as soon as the close returns, so there is no polling here.
    EXPECT_EQ(0, WEXITSTATUS(system(command.c_str())));

    // Readers share the file with each other, not with a writer.
    HIoFile reader1 = Open("shared", IO_FILE_OPEN_READ_ONLY, &error);
    HIoFile reader2 = Open("shared", IO_FILE_OPEN_READ_ONLY, &error);
    EXPECT_TRUE(reader1 && reader2);
    // IO_FILE_OPEN_CREATE asks for write access, so two readers are enough to refuse it.
    EXPECT_FALSE(Open("shared", IO_FILE_OPEN_CREATE, &error));
    EXPECT_EQ(IO_ERROR_SHARING, error);
    IoFileClose(reader1, IO_FILE_DONT_TRUNCATE);
    IoFileClose(reader2, IO_FILE_DONT_TRUNCATE);
}

TEST_F(NtFileTest, AReopenRightAfterTheCloseFindsTheFileFree) {
    const std::string data = Pattern(1 << 20, 3);
    // Whether a transfer is still running at the close depends on timing, hence the many rounds.
    // The writes may read data after IoFileClose has returned, so it is declared outside the loop
    // and outlives them all.
    for (uint32_t round = 0; round < 20; ++round) {
        HIoFile writer = OpenOk("reopen", IO_FILE_OPEN_CREATE);
        // Transfers still in flight at the close retire later on the workers.
        IoFileWrite(writer, 0, data.data(), uint32_t(data.size()), 0, 0);
        IoFileWrite(writer, data.size(), data.data(), uint32_t(data.size()), 0, 0);
        IoFileClose(writer, IO_FILE_DONT_TRUNCATE);
        uint32_t error = 99;
        HIoFile again = Open("reopen", 0, &error);
        EXPECT_EQ(0u, error) << "round " << round;
        if (again)
            IoFileClose(again, IO_FILE_DONT_TRUNCATE);
    }
    // Another holder still keeps it.
    HIoFile writer = OpenOk("reopen", 0);
    uint32_t error = 0;
    EXPECT_FALSE(Open("reopen", 0, &error));
    EXPECT_EQ(IO_ERROR_SHARING, error);
    // Also waits for writes left over from the rounds, before data is destroyed.
    CloseAndSettle(writer);
}

TEST_F(NtFileTest, ExplicitAccessOpensShareAsAsked) {
    m_dir.Write("explicit", "abc");
    const std::u16string path = Path("explicit");
    uint32_t error = 99;
    // The file exists, so IO_CREATE_NEW must refuse it, and the refusal is reported as access
    // denied.
    EXPECT_FALSE(IoFileOpenAccess(path.c_str(), RecordNote, &error, IO_ACCESS_READ | IO_ACCESS_WRITE,
                                  IO_CREATE_NEW, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(IO_ERROR_ACCESS_DENIED, error);
    // Both opens pass both share bits: the first has to tolerate a reader, the second has to
    // tolerate the writer already there. Through IoFileOpen the same pair would exclude each
    // other.
    const uint32_t share = IO_SHARE_READ | IO_SHARE_WRITE;
    uint64_t size = 99;
    HIoFile first = IoFileOpenAccess(path.c_str(), RecordNote, &error, IO_ACCESS_READ | IO_ACCESS_WRITE,
                                     IO_TRUNCATE_EXISTING, share, 0, 0, &size, nullptr);
    ASSERT_TRUE(first);
    // The reported size is the one after truncation, 0 and not the 3 bytes written above.
    EXPECT_EQ(0u, size);
    HIoFile second = IoFileOpenAccess(path.c_str(), RecordNote, &error, IO_ACCESS_READ, IO_OPEN_EXISTING,
                                      share, IO_ATTR_UNBUFFERED, 0, nullptr, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ(0u, error);
    IoFileClose(first, IO_FILE_DONT_TRUNCATE);
    IoFileClose(second, IO_FILE_DONT_TRUNCATE);
}

TEST_F(NtFileTest, TransfersAtLargeOffsetsNotifyWithTheirRecords) {
    HIoFile file = OpenOk("big", IO_FILE_OPEN_CREATE);
    const std::string data = Pattern(3000, 1);
    // 5 GiB does not fit in 32 bits. An offset cut to 32 bits would become 1 GiB, and the file
    // size checked at the end would come out wrong.
    const uint64_t far = 5ull << 30;
    const uint32_t write1 = IoFileWrite(file, far, data.data(), 1000, IO_FILE_RW_NOTIFY, 11);
    const uint32_t write2 = IoFileWrite(file, far + 1000, data.data() + 1000, 2000, IO_FILE_RW_NOTIFY, 12);
    // Ids on a file go up by one in the order of the calls.
    EXPECT_EQ(write1 + 1, write2);
    EXPECT_EQ(1u, IoFileWait(file, write2, WAIT_MS));

    std::string back(3000, 0);
    const uint32_t read = IoFileRead(file, far, back.data(), 3000, IO_FILE_RW_NOTIFY, 13);
    EXPECT_EQ(1u, IoFileWait(file, read, WAIT_MS));
    WaitNotes(3);
    EXPECT_EQ(data, back);
    std::vector<Note> notes = m_notes.notes;
    ASSERT_EQ(3u, notes.size());
    const Note& last = notes[2].code == IO_FILE_NOTIFY_READ ? notes[2] : notes[0];
    EXPECT_EQ(IO_FILE_NOTIFY_READ, last.code);
    // The context is the caller's own value, handed back unchanged to tell operations apart.
    EXPECT_EQ(13u, last.context);
    EXPECT_EQ(read, last.ioId);
    EXPECT_EQ(3000u, last.bytes);

    struct stat info;
    stat(m_dir.File("big").c_str(), &info);
    EXPECT_EQ(off_t(far + 3000), info.st_size);
    CloseAndSettle(file);
}

TEST_F(NtFileTest, ASynchronousTransferIsDoneWhenItReturns) {
    HIoFile file = OpenOk("sync", IO_FILE_OPEN_CREATE);
    const std::string data = Pattern(100000, 2);
    const uint32_t id = IoFileWrite(file, 0, data.data(), uint32_t(data.size()), IO_FILE_RW_SYNC, 0);
    // Read back through the directory helper with no wait before it, so the bytes must have
    // reached the system when IoFileWrite returned.
    EXPECT_EQ(data, m_dir.Read("sync"));
    std::string back(data.size(), 0);
    IoFileRead(file, 0, back.data(), uint32_t(back.size()), IO_FILE_RW_SYNC, 0);
    EXPECT_EQ(data, back);
    // A synchronous transfer gets an id as well, and a wait with no timeout finds it finished.
    EXPECT_EQ(1u, IoFileWait(file, id, 0));
    CloseAndSettle(file);
    // Neither transfer passed IO_FILE_RW_NOTIFY, so the log stays empty even after everything has
    // settled.
    EXPECT_EQ(0u, m_notes.Count());
}

TEST_F(NtFileTest, ACachedReadCopiesAtOnceOnlyWhatTheSystemHoldsInMemory) {
    const std::string data = Pattern(300000, 9);
    // The cases that expect a copy rely on this write having just left the data in the system's
    // page cache.
    m_dir.Write("cached", data);
    m_dir.Write("unbuffered", data);
    HIoFile file = OpenOk("cached", 0);
    HIoFile unbuffered = OpenOk("unbuffered", IO_FILE_OPEN_UNBUFFERED);
    struct Case {
        const char* what;
        HIoFile file;
        uint64_t offset;
        uint32_t bytes;
        int fault;  // of the cached read, 0 for none
        bool hold;
        // Whether the copy is expected to succeed; on false the caller has to go through
        // IoFileRead.
        bool read;
    };
    // A request is served whole or not at all: 20 bytes at offset 299990 would pass the end at
    // 300000 by 10, so even the 10 existing bytes are refused. Cases that expect true must stay
    // above the EOPNOTSUPP one, because after that answer the layer stops trying cached reads.
    const Case cases[] = {
        {"a piece in memory", file, 1000, 5000, 0, false, true},
        {"the last byte", file, data.size() - 1, 1, 0, false, true},
        {"past the end", file, data.size() - 10, 20, 0, false, false},
        {"larger than a quick copy", file, 0, uint32_t(data.size()), 0, false, false},
        {"bytes still on the disk", file, 0, 4096, EAGAIN, false, false},
        {"a system that cannot tell", file, 0, 4096, EOPNOTSUPP, false, false},
        {"the disk held", file, 0, 4096, 0, true, false},
        {"an unbuffered file", unbuffered, 0, 4096, 0, false, false},
    };
    const uint32_t preads = OsSyscallCount(OS_SYSCALL_PREAD);
    for (const Case& c : cases) {
        std::string back(c.bytes, 0);
        if (c.fault)
            OsSyscallFailNth(OS_SYSCALL_PREAD_CACHED, 1, c.fault);
        NtFileHoldDisk(c.hold);
        EXPECT_EQ(c.read, IoFileReadCached(c.file, c.offset, back.data(), c.bytes)) << c.what;
        NtFileHoldDisk(false);
        if (c.read) {
            EXPECT_TRUE(data.compare(size_t(c.offset), c.bytes, back) == 0) << c.what;
        }
    }
    // No operation was made: no disk thread read, nothing notified, nothing in flight.
    EXPECT_EQ(preads, OsSyscallCount(OS_SYSCALL_PREAD));
    EXPECT_EQ(0u, m_notes.Count());
    EXPECT_EQ(0u, uint32_t(IoPerfGet(IOPERF_FILE_BYTES_READING)));
    // A system that could not tell once is not asked again; reads still work the usual way.
    const uint32_t asked = OsSyscallCount(OS_SYSCALL_PREAD_CACHED);
    std::string back(4096, 0);
    EXPECT_FALSE(IoFileReadCached(file, 0, back.data(), 4096));
    EXPECT_EQ(asked, OsSyscallCount(OS_SYSCALL_PREAD_CACHED));
    const uint32_t id = IoFileRead(file, 0, back.data(), 4096, IO_FILE_RW_NOTIFY, 3);
    EXPECT_EQ(1u, IoFileWait(file, id, WAIT_MS));
    EXPECT_TRUE(data.compare(0, 4096, back) == 0);
    WaitNotes(1);
    // Closed first, because CloseAndSettle waits until no file at all is open.
    IoFileClose(unbuffered, IO_FILE_DONT_TRUNCATE);
    CloseAndSettle(file);
}

TEST_F(NtFileTest, ARefusedLargeReadIsSplitIntoPiecesAndNotifiedOnce) {
    const std::string data = Pattern(10 << 20, 3);
    m_dir.Write("large", data);
    HIoFile file = OpenOk("large", 0);
    std::string back(data.size(), 0);
    const uint32_t before = OsSyscallCount(OS_SYSCALL_PREAD);
    OsSyscallFailNth(OS_SYSCALL_PREAD, 1, ENOMEM);
    const uint32_t id = IoFileRead(file, 0, back.data(), uint32_t(back.size()), IO_FILE_RW_NOTIFY, 7);
    EXPECT_EQ(1u, IoFileWait(file, id, WAIT_MS));
    WaitNotes(1);
    EXPECT_EQ(4u, OsSyscallCount(OS_SYSCALL_PREAD) - before);  // the refusal, then 4, 4 and 2 MiB
    // Gives a surplus notification, such as one for each piece, time to arrive before the count is
    // checked.
    ExeSleep(10);
    ASSERT_EQ(1u, m_notes.Count());
    // The note reports the whole request, 10485760 bytes, not the size of the last piece.
    EXPECT_EQ(uint32_t(10 << 20), m_notes.notes[0].bytes);
    EXPECT_EQ(id, m_notes.notes[0].ioId);
    EXPECT_TRUE(data == back);
    CloseAndSettle(file);
}

TEST_F(NtFileTest, ARefusedTransferWaitsForTheRetryTimer) {
    const std::string data = Pattern(5000, 4);
    m_dir.Write("retry", data);
    HIoFile file = OpenOk("retry", 0);
    std::string back(5000, 0);
    std::string sync(5000, 0);
    // Only the next pread is refused, so the first retry succeeds.
    OsSyscallFailNth(OS_SYSCALL_PREAD, 1, ENOBUFS);
    const uint32_t id = IoFileRead(file, 0, back.data(), 5000, 0, 0);
    // The refused read is still pending rather than failed. The second wait sees it complete once
    // it has been tried again.
    EXPECT_EQ(0u, IoFileWait(file, id, 0));
    EXPECT_EQ(1u, IoFileWait(file, id, WAIT_MS));
    EXPECT_EQ(data, back);
    // A synchronous transfer retries by itself.
    OsSyscallFailNth(OS_SYSCALL_PREAD, 1, EAGAIN);
    // The buffer can be compared at once, because the call returns only after its own retry has
    // succeeded.
    IoFileRead(file, 0, sync.data(), 5000, IO_FILE_RW_SYNC, 0);
    EXPECT_EQ(data, sync);
    CloseAndSettle(file);
}

TEST_F(NtFileTest, ReadsPastTheEndZeroFillAndOnlyABufferedOneIsLogged) {
    const std::string data = Pattern(1000, 5);
    m_dir.Write("short", data);
    Testing::LogCapture log;

    HIoFile unbuffered = OpenOk("short", IO_FILE_OPEN_UNBUFFERED);
    const uint32_t sector = IoFileSectorSize(unbuffered);
    // A power of two shares no bit with the number below it: 512 & 511 is 0, while 1000 & 999 is
    // 992. aligned_alloc depends on this for its alignment.
    ASSERT_EQ(0u, sector & (sector - 1));
    uint8_t* buffer = static_cast<uint8_t*>(aligned_alloc(sector, 4096));
    // Filled with a nonzero byte so that the 3096 zeros behind the 1000 bytes of data can only
    // come from the read.
    memset(buffer, 0xAA, 4096);
    uint32_t id = IoFileRead(unbuffered, 0, buffer, 4096, IO_FILE_RW_NOTIFY, 0);
    EXPECT_EQ(1u, IoFileWait(unbuffered, id, WAIT_MS));
    EXPECT_EQ(0, memcmp(data.data(), buffer, 1000));
    EXPECT_EQ(std::string(3096, 0), std::string(reinterpret_cast<char*>(buffer) + 1000, 3096));
    // Has to be checked before the buffered read below, which puts this very line into the same
    // capture.
    EXPECT_FALSE(log.Contains("Disk read short"));
    CloseAndSettle(unbuffered);

    // A buffered read past the end means a truncated file: zeros and a log line, no fatal end.
    HIoFile buffered = OpenOk("short", 0);
    // A buffered file has no sector size, and asking for one asserts.
    EXPECT_ASSERT(IoFileSectorSize(buffered), "file->sectorSizeMask");
    memset(buffer, 0xAA, 4096);
    id = IoFileRead(buffered, 0, buffer, 4096, 0, 0);
    EXPECT_EQ(1u, IoFileWait(buffered, id, WAIT_MS));
    EXPECT_EQ(0, memcmp(data.data(), buffer, 1000));
    EXPECT_EQ(std::string(3096, 0), std::string(reinterpret_cast<char*>(buffer) + 1000, 3096));
    EXPECT_TRUE(log.Contains("Disk read short"));
    CloseAndSettle(buffered);
    // Freed only after both files have settled, when no transfer can still write into it.
    free(buffer);
}

TEST_F(NtFileTest, WritesBehindAFlushWaitForItAndNotifyAfterIt) {
    HIoFile file = OpenOk("flushed", IO_FILE_OPEN_CREATE);
    const std::string data = Pattern(8192, 6);
    IoFileWrite(file, 0, data.data(), 4096, IO_FILE_RW_NOTIFY, 1);
    // IO_FILE_DONT_TRUNCATE takes the place of a new length, so this flush leaves the file's size
    // alone.
    const uint32_t flush = IoFileFlush(file, IO_FILE_DONT_TRUNCATE, true, 2);
    const uint32_t write = IoFileWrite(file, 4096, data.data() + 4096, 4096, IO_FILE_RW_NOTIFY, 3);
    // Completes only after the operations queued before it, so waiting for this one id covers all
    // four.
    const uint32_t notify = IoFileNotify(file, true, 4);
    EXPECT_EQ(1u, IoFileWait(file, notify, WAIT_MS));
    WaitNotes(4);
    ASSERT_EQ(4u, m_notes.Count());
    EXPECT_EQ(IO_FILE_NOTIFY_WRITE, m_notes.notes[0].code);
    EXPECT_EQ(IO_FILE_NOTIFY_FLUSH, m_notes.notes[1].code);
    EXPECT_EQ(flush, m_notes.notes[1].ioId);
    EXPECT_EQ(0u, m_notes.notes[1].error);
    EXPECT_EQ(IO_FILE_NOTIFY_WRITE, m_notes.notes[2].code);
    EXPECT_EQ(write, m_notes.notes[2].ioId);
    EXPECT_EQ(IO_FILE_NOTIFY_NOTIFY, m_notes.notes[3].code);
    EXPECT_EQ(4u, m_notes.notes[3].context);
    EXPECT_EQ(data, m_dir.Read("flushed"));

    // A flush truncates; a failing one reports the mapped error.
    Testing::LogCapture log;
    // Hits the first of the two flushes below; the second one goes through and shows that the file
    // is still usable.
    OsSyscallFailNth(OS_SYSCALL_FSYNC, 1, EIO);
    IoFileFlush(file, 100, true, 5);
    const uint32_t last = IoFileFlush(file, 100, true, 6);
    EXPECT_EQ(1u, IoFileWait(file, last, WAIT_MS));
    WaitNotes(6);
    // The notification carries the layer's own code, while the log line shows 5, the value of EIO
    // on Linux.
    EXPECT_EQ(IO_ERROR_PATH_NOT_FOUND, m_notes.notes[4].error);
    EXPECT_EQ(0u, m_notes.notes[5].error);
    EXPECT_TRUE(log.Contains("Unexpected Win32 error [0x5]"));
    // Both flushes asked for a length of 100, which cuts the 8192 bytes written above.
    EXPECT_EQ(100u, m_dir.Read("flushed").size());
    CloseAndSettle(file);
}

TEST_F(NtFileTest, ClosingWithANotificationPendingOrExitingWithAFileOpenIsFatal) {
    m_dir.Write("open", Pattern(100, 7));
    HIoFile file = OpenOk("open", 0);
    char buffer[100];
    // With the disk held the read cannot finish, so the results below do not depend on how fast
    // the disk is.
    NtFileHoldDisk(true);
    const uint32_t read = IoFileRead(file, 0, buffer, 100, 0, 0);
    const uint32_t notify = IoFileNotify(file, true, 0);
    EXPECT_EQ(0u, IoFileWait(file, read, 0));
    // The notification stays behind the unfinished read, even when given some time.
    EXPECT_EQ(0u, IoFileWait(file, notify, 20));
    // The refused close must leave the file open, because the same handle is waited on and closed
    // again below.
    EXPECT_ASSERT(IoFileClose(file, IO_FILE_DONT_TRUNCATE), "IoFileClose");
    NtFileHoldDisk(false);
    EXPECT_EQ(1u, IoFileWait(file, notify, WAIT_MS));
    // The notification came after the read, so once it is done the read must be done too, without
    // waiting.
    EXPECT_EQ(1u, IoFileWait(file, read, 0));

    // The file as the system names it.
    EXPECT_ASSERT(ExeIoDestroy(), ("Error: file '" + m_dir.File("open") + "' still open").c_str());
    // The file survived the failed ExeIoDestroy; it has to be closed here for the one in TearDown
    // to succeed.
    CloseAndSettle(file);
}

TEST_F(NtFileTest, SetTimeChangesTheLastWriteTime) {
    HIoFile file = OpenOk("timed", IO_FILE_OPEN_CREATE);
    // Counted in units of 100 ns since 1601, so the added 12345670 units are 1.234567 seconds.
    const uint64_t writeTime = 132223104000000000ull + 12345670;  // 2020-01-01 00:00:01.234567
    IoFileSetTime(file, writeTime);
    CloseAndSettle(file);
    uint64_t readBack = 0;
    uint32_t error;
    file = IoFileOpen(Path("timed").c_str(), RecordNote, &error, 0, 0, nullptr, &readBack);
    EXPECT_EQ(writeTime, readBack);
    CloseAndSettle(file);
}

// Uses no fixture, so s_notes is not set up for it; its read therefore requests no notification.
TEST(NtFileDeathTest, ADiskErrorEndsTheProgram) {
    Testing::TempDir dir;
    dir.Write("bad", "data");
    char16_t path[MAX_PATH];
    ASSERT_TRUE(OsPathFromNative(dir.File("bad").c_str(), path, MAX_PATH));
    // The block runs in a child process, so the parent's layer is not affected. Clearing the hook
    // lets the assertion end that process. The read fails on another thread, and the sleep keeps
    // the child alive until then; if it outlasts the sleep, the test fails. The 5 in the message
    // is EIO.
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            uint32_t error;
            HIoFile file = IoFileOpen(path, RecordNote, &error, 0, 0, nullptr, nullptr);
            char buffer[4];
            OsSyscallFailNth(OS_SYSCALL_PREAD, 1, EIO);
            IoFileRead(file, 0, buffer, 4, 0, 0);
            ExeSleep(WAIT_MS);
        },
        ::testing::ExitedWithCode(1), "Assertion: Disk read failed 5");
}

}  // namespace

}  // namespace NtFileTestLocal
