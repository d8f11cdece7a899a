/*
 * Takes wanted files from request to stored archive file, with one record per file id in
 * s_pending. FcStorePresent creates a record on the background queue, FcStoreFileReceived gives it
 * data, preparer threads may decode it ahead, and the timer's RunQueue drives it through Step,
 * Decompress and Store. Files that must be processed on the client's side move to a second queue,
 * which FcStoreRunClient works off. Data below the priority threshold, or still unstored at
 * shutdown, is parked as a separate stream in the primary archive and picked up later. s_lock
 * guards records and queues but is released around slow work and request layer calls. FcStoreStart
 * comes first, and FcStoreQuit must precede FcStoreStop.
 */
#include "Net/FileCli/FcStore.h"

#include "Base/Compress/Compress.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Exe/Exe.h"
#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Log.h"
#include "Net/FileCli/FcDepend.h"
#include "Net/FileCli/FcProto.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace FcStoreDetail {

constexpr uint32_t THREAD_CLIENT = 0;
constexpr uint32_t THREAD_BG = 1;
// Lies outside the two class bits below, so a test for either of them fails while the class is
// still undetermined.
constexpr uint32_t CLASS_UNKNOWN = 0x80000000;
constexpr uint32_t CLASS_CLIENT_ONLY = 1;
constexpr uint32_t CLASS_HEAVY = 2;

// Step results.
constexpr int STEP_NOTHING = 0;
// The record's work is over, by storing or by parking, and RunQueue deletes it.
constexpr int STEP_FINISHED = 1;
// The record stays at its place and needs another run, for instance while a read is in progress or
// after a rejection.
constexpr int STEP_BUSY = 2;
// RunQueue moves the record from the background to the client queue.
constexpr int STEP_CLIENT = 3;
constexpr int STEP_WAIT = 4;  // a preparer has the record's data in hand

// The preparers decode, check and compress received files ahead of the store, which then only
// writes; at most PREPARE_AHEAD_SPARE more records than there are preparers hold prepared data at
// a time. Compressing for the archive is most of a download's work, so there is a preparer for
// each processor but the one the store and the sockets share, at least two and at most
// MAX_PREPARERS.
constexpr uint32_t MIN_PREPARERS = 2;
constexpr uint32_t MAX_PREPARERS = 7;
constexpr uint32_t PREPARE_AHEAD_SPARE = 4;

// A file on its way into the archive. It is owned by s_pending and also linked in the one s_queue
// list that its queue and priority fields name, so those fields and the list must change together.
struct FcArchiveRec {
    uint32_t fileId;
    uint32_t queue;
    uint32_t priority;
    uint32_t baseId;
    // Plain id of the old version the data is a delta against, or 0 for none. The archive holds
    // that version under this id with FC_OLD_VERSION_BIT added.
    uint32_t deltaBase;
    ExeArchiveMember* deltaFile;  // the old version, open for reading
    ExeArchiveMember* savedFile;  // the parked stream, open for reading
    // Set while a parked stream stands in for data. A record with this set counts as held and is
    // not fetched from the server.
    bool savedDataOnDisk;
    // CRC over the decoded bytes followed by the four bytes of the file id, so correct content
    // under a wrong id fails too.
    uint32_t checksum;
    uint32_t outputBytes;
    // 0 once data holds decoded bytes; its length is then outputBytes.
    uint32_t compressedBytes;
    // State the bloat callback keeps between calls. Nonnull means Store has begun and has already
    // deleted the parked stream, so the record can no longer be parked and has to be finished.
    void* incrementalBloat;
    void* data;
    uint32_t bloatClass;
    // What a preparer made of data (which is still compressed): the decoded and checked bytes,
    // and their archive encoding when the store will write them as they are.
    uint32_t prepareClaim;  // nonzero while a preparer works on data
    // Made without an old version, so it is usable only while deltaBase is 0.
    void* preparedOutput;
    ExeArchiveEncoded* preparedEncoding;
};

CCritSect s_lock;
// Owns the records; an entry leaves in DeleteRec, which also unlinks it from its queue.
std::unordered_map<uint32_t, FcArchiveRec*> s_pending;
// Per queue, per priority: records in arrival order. Reading priority 2, 1, 0 gives the queue.
TArray<FcArchiveRec*> s_queue[2][FILECLI_NUM_PRIORITY];
ExeArchiveFile* s_primary;
ExeArchiveFile* s_static;
ExeTimer* s_timer;
// Lowest priority that the store and the preparers work on; data arriving for a lower one is
// parked at once.
uint32_t s_threshold;
bool s_limited;
bool s_clientActive;
bool s_started;
// Keeps the timer's run and the client's run from overlapping. s_lock cannot do this, since a run
// releases it in the middle of a record.
std::atomic<bool> s_runGuard{false};
// Remembers a Wake that comes while StoreTimerProc is running, so that its return value does not
// switch the timer off over new work.
std::atomic<bool> s_wake{false};
FileCliIsMapProc s_isMap;
FileCliBloatProc s_bloat;
HThread s_preparers[MAX_PREPARERS];
uint32_t s_preparerCount;
COsEvent* s_prepareEvent;  // manual reset: set when there may be work, or to stop
bool s_prepareStop;
// Last claim number given out. Zero is skipped on wrap because it means unclaimed in a record.
uint32_t s_prepareClaims;

void Wake() {
    s_wake = true;
    if (s_timer)
        ExeTimerSet(s_timer, 0, EXE_TIMER_SET_KEEP_EARLIER);
}

void WakePreparers() {
    if (s_prepareEvent)
        s_prepareEvent->Set();
}

// Whenever data leaves a record, what was prepared from it goes too.
void DropPrepared(FcArchiveRec* rec) {
    MemFree(rec->preparedOutput);
    rec->preparedOutput = nullptr;
    ExeArchiveEncodedFree(rec->preparedEncoding);
    rec->preparedEncoding = nullptr;
}

// Finds the record through its own queue and priority, so call this before changing either field.
// The removal keeps the arrival order of the others.
void Unqueue(FcArchiveRec* rec) {
    TArray<FcArchiveRec*>& list = s_queue[rec->queue][rec->priority];
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == rec) {
            list.DeleteOrdered(i);
            return;
        }
    }
    AssertFailed("rec->workLink.IsLinked()", __FILE__, __LINE__);
}

void Enqueue(FcArchiveRec* rec, uint32_t queue, uint32_t priority) {
    rec->queue = queue;
    rec->priority = priority;
    s_queue[queue][priority].Add(rec);
}

void CloseOld(FcArchiveRec* rec) {
    ExeArchiveFileClose(s_primary, &rec->deltaFile);
}

// The record must still be linked, and the pointer is dead afterwards. A preparer may be working
// on a copy of its data at this moment; it looks the record up again by id and claim and then
// discards its result.
void DeleteRec(FcArchiveRec* rec) {
    CloseOld(rec);
    ExeArchiveFileClose(s_primary, &rec->savedFile);
    MemFree(rec->data);
    DropPrepared(rec);
    Unqueue(rec);
    s_pending.erase(rec->fileId);
    delete rec;
}

// Calls the request layer with the storing lock released (the run that holds it entered it once).
void Reject(FcArchiveRec* rec) {
    // The ids are copied while the lock is held, so the record is not read during the call. The
    // record itself stays pending, and callers empty it beforehand so that a new delivery can fill
    // it.
    const uint32_t fileId = rec->fileId;
    const uint32_t baseId = rec->baseId;
    s_lock.Leave();
    FcReqFileRejected(fileId, baseId);
    s_lock.Enter();
}

// Moves data from memory to the archive. If a parked stream already exists, memory is just freed:
// the stream still has the bytes as they arrived, and ReadParked takes the sizes from its trailer
// even if data was decoded since.
void Park(FcArchiveRec* rec) {
    if (rec->data && !rec->savedDataOnDisk) {
        const uint32_t n = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
        ASSERT(n);
        // The trailer starts on a multiple of four: 10 data bytes are padded to 12, and the three
        // trailer words follow at offsets 12, 16 and 20. The zeroed buffer gives the padding a
        // fixed content.
        const uint32_t padded = (n + 3) & ~3u;
        const uint32_t total = padded + FC_PARKED_TRAILER_BYTES;
        uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(total, MEM_FLAG_ZERO, __FILE__, __LINE__));
        memcpy(buffer, rec->data, n);
        // FcParkedParse reads these three words in the same order from the end of the stream, so
        // both must change together.
        const uint32_t trailer[3] = {rec->checksum, rec->outputBytes, rec->compressedBytes};
        for (uint32_t i = 0; i < 3; ++i)
            memcpy(buffer + padded + 4 * i, &trailer[i], 4);
        ExeArchiveMember* member = nullptr;
        // Written uncompressed, as the data is usually the server's compressed form already.
        ExeArchiveFileWrite(s_primary, rec->fileId, FC_STREAM_PARKED, buffer, total, EXE_WRITE_UNCOMPRESSED,
                            &member);
        ExeArchiveFileClose(s_primary, &member);
        MemFree(buffer);
        rec->savedDataOnDisk = true;
    }
    MemFree(rec->data);
    rec->data = nullptr;
    DropPrepared(rec);
}

// Reads the parked stream into the record: STEP_BUSY while the read runs, STEP_NOTHING when the
// stream is gone or bad (then the file is fetched again), else -1 with the data held.
int ReadParked(FcArchiveRec* rec) {
    if (!rec->savedFile &&
        !ExeArchiveFileOpen(s_primary, rec->fileId, FC_STREAM_PARKED, FILE_OPEN_READ, &rec->savedFile)) {
        rec->savedDataOnDisk = false;
        return STEP_NOTHING;
    }
    if (!rec->savedFile) {
        rec->savedDataOnDisk = false;
        return STEP_NOTHING;
    }
    // The open file stays in savedFile, so the next run comes back here and asks again without
    // reopening it.
    if (!ExeArchiveFileIsReady(s_primary, rec->savedFile))
        return STEP_BUSY;
    uint32_t bytes = 0;
    void* stream = ExeArchiveFileRead(s_primary, rec->savedFile, &bytes);
    FcParked parked;
    // The sizes are checked before they are used for the allocation and copy below.
    const bool good = FcParkedParse(stream, bytes, &parked);
    if (good) {
        rec->data = MemAlloc(parked.dataBytes, 0, __FILE__, __LINE__);
        memcpy(rec->data, stream, parked.dataBytes);
        rec->checksum = parked.checksum;
        rec->outputBytes = parked.outputBytes;
        rec->compressedBytes = parked.compressedBytes;
    }
    ExeFileFreeBuffer(stream);
    ExeArchiveFileClose(s_primary, &rec->savedFile);
    if (good)
        return -1;
    LogMsg(LOG_ERROR, "File %#x: parked data damaged", rec->fileId);
    rec->savedDataOnDisk = false;
    // Without the deletion the damaged stream would be found again by a later FcStorePresent and
    // taken as held data.
    ExeArchiveFileDelete(s_primary, rec->fileId);
    Reject(rec);
    return STEP_NOTHING;
}

// Turns data from compressed to decoded and checked bytes. On success compressedBytes is 0, which
// keeps Step from decoding twice; on failure the record is empty and rejected, waiting for a new
// delivery.
bool Decompress(FcArchiveRec* rec) {
    if (rec->preparedOutput) {
        // Decoded and checked by a preparer from these very bytes, without an old version.
        ASSERT(!rec->deltaBase);
        CloseOld(rec);
        MemFree(rec->data);
        rec->data = rec->preparedOutput;
        // The encoding stays in the record: it was made from these bytes, and Store writes it.
        rec->preparedOutput = nullptr;
        rec->compressedBytes = 0;
        // One record fewer is now prepared ahead, so a preparer that stopped at the limit may find
        // work.
        WakePreparers();
        return true;
    }
    DropPrepared(rec);
    void* old = nullptr;
    uint32_t oldBytes = 0;
    if (rec->deltaBase) {
        ASSERT(rec->deltaFile);
        old = ExeArchiveFileRead(s_primary, rec->deltaFile, &oldBytes);
    }
    // Decoding and checking take the lock's time from the receiving side otherwise; the record
    // holds its data, so nobody else changes what is read here.
    const uint32_t fileId = rec->fileId;
    // Everything the decode needs is copied to locals before the lock is released.
    const uint32_t outputBytes = rec->outputBytes;
    const uint32_t checksum = rec->checksum;
    const void* packed = rec->data;
    const uint32_t packedBytes = rec->compressedBytes;
    void* output = MemAlloc(outputBytes, 0, __FILE__, __LINE__);
    s_lock.Leave();
    const bool decoded = CmpDecompress(output, outputBytes, packed, packedBytes, old, oldBytes);
    bool good = decoded;
    if (decoded) {
        // The file id goes into the CRC after the content, the same way as in PrepareThreadProc.
        uint8_t id[4];
        memcpy(id, &fileId, 4);
        good = Crc32(Crc32(0, output, outputBytes), id, 4) == checksum;
    }
    s_lock.Enter();
    if (decoded && !good)
        LogMsg(LOG_ERROR, "File %#x: checksum mismatch", fileId);
    // Runs when a table came as a delta, because then both the old and the new table are in
    // memory. It must come before the old buffer is freed.
    if (good && old && (rec->baseId == FC_BASE_TABLE_ALT || rec->baseId == FC_BASE_DEPEND_TABLE))
        FcStoreCompareTables(oldBytes, old, rec->outputBytes, output);
    if (old)
        ExeFileFreeBuffer(old);
    CloseOld(rec);
    rec->deltaBase = 0;
    MemFree(rec->data);
    rec->data = nullptr;
    if (good) {
        rec->data = output;
        rec->compressedBytes = 0;
        return true;
    }
    MemFree(output);
    // Otherwise Step would load the same parked stream again and fail on it again.
    rec->savedDataOnDisk = false;
    Reject(rec);
    return false;
}

bool IsTable(uint32_t baseId) {
    return baseId == FC_BASE_TABLE_ALT || baseId == FC_BASE_DEPEND_TABLE;
}

// Writes decoded data as the file's main stream and brings its names up to date. STEP_BUSY has two
// meanings: the bloat callback wants another call with the data kept, or the file was rejected and
// the record is empty again.
int Store(FcArchiveRec* rec, bool limited, bool flush) {
    // Done on the first call for a record; later calls with bloat state skip it. Deleting the id
    // removes what is left under it, including the parked stream, before the new content is
    // written.
    if (!rec->incrementalBloat) {
        ASSERT(!rec->savedFile);
        CloseOld(rec);
        rec->deltaBase = 0;
        rec->savedDataOnDisk = false;
        ExeArchiveFileDelete(s_primary, rec->fileId);
    }
    TArray<uint8_t> bloated;
    bloated.SetChunk(256);
    uint32_t failed = 0;
    // The tables are read by the client itself: they are stored as received, whatever they hold.
    if (s_bloat && !IsTable(rec->baseId)) {
        // A null cell makes the callback do its work in one call. With a cell it may leave state
        // there and continue on a later run, which is used in limited mode and for work already
        // begun that way.
        void** cell = rec->incrementalBloat || limited ? &rec->incrementalBloat : nullptr;
        for (;;) {
            s_lock.Leave();
            s_bloat(rec->fileId, rec->outputBytes, rec->data, &failed, &bloated, cell);
            s_lock.Enter();
            // A flush cannot wait for later runs, so the callback is repeated until it clears the
            // cell or fails.
            if (!flush || !cell || !*cell || failed)
                break;
        }
        if (cell && *cell && !failed)
            return STEP_BUSY;
    }
    if (failed) {
        MemFree(rec->data);
        rec->data = nullptr;
        DropPrepared(rec);
        rec->savedDataOnDisk = false;
        rec->incrementalBloat = nullptr;
        Reject(rec);
        return STEP_BUSY;
    }
    // The write compresses the file; the receiving side asks about other files meanwhile. Nobody
    // else changes a record that holds its data (a delivery needs it empty), so only the queue
    // links, which the write does not touch, may move while the lock is released.
    ExeArchiveFile* primary = s_primary;
    // An empty result means the callback made nothing to store in place of the file, so the
    // received content is written.
    const bool useBloated = bloated.Count() != 0;
    const void* content = useBloated ? bloated.Ptr() : rec->data;
    const uint32_t contentBytes = useBloated ? bloated.Count() : rec->outputBytes;
    const uint32_t storedId = rec->fileId;
    ExeArchiveEncoded* encoded = useBloated ? nullptr : rec->preparedEncoding;
    // Detached before DropPrepared, which would otherwise free the encoding about to be written.
    rec->preparedEncoding = nullptr;
    DropPrepared(rec);
    s_lock.Leave();
    ExeArchiveMember* member = nullptr;
    if (encoded)
        ExeArchiveFileWriteEncoded(primary, storedId, 0, encoded, &member);
    else
        ExeArchiveFileWrite(primary, storedId, 0, content, contentBytes, 0, &member);
    ExeArchiveFileClose(primary, &member);
    s_lock.Enter();
    uint32_t lowest;
    uint32_t highest;
    // Once the new version is written, old-version names are no longer needed as delta source.
    // They go from the highest down until the lookup finds none or gives nothing above this file
    // id.
    while (ExeArchiveFileGetIdRange(s_primary, rec->baseId | FC_OLD_VERSION_BIT, &lowest, &highest) &&
           highest > rec->fileId)
        ExeArchiveFileDelete(s_primary, highest);
    // Stored under the file id, the content also gets the base id as a name; Holds checks for
    // both. Where the two ids are equal there is nothing to link.
    if (rec->baseId != rec->fileId && !ExeArchiveFileLink(s_primary, rec->baseId, rec->fileId))
        LogMsg(LOG_ERROR, "File %#x: base id %#x not linked", rec->fileId, rec->baseId);
    if (IsTable(rec->baseId)) {
        const uint32_t fileId = rec->fileId;
        const uint32_t baseId = rec->baseId;
        // The table is handed over without the lock, because the request layer may call back into
        // the store.
        s_lock.Leave();
        const uint32_t result = FcReqDependStored(fileId, rec->outputBytes, rec->data);
        s_lock.Enter();
        if (result) {
            // A table that does not load is fetched again rather than ending the program.
            LogMsg(LOG_ERROR, "File %#x:%#x corrupt (%u)", fileId, baseId, result);
            // Both names go, so that Holds does not report the bad table as present when it is
            // requested again.
            ExeArchiveFileDelete(s_primary, fileId);
            ExeArchiveFileDelete(s_primary, baseId);
            ExeArchiveSetFlush(s_primary, 1);
            MemFree(rec->data);
            rec->data = nullptr;
            Reject(rec);
            return STEP_BUSY;
        }
    }
    MemFree(rec->data);
    rec->data = nullptr;
    return STEP_FINISHED;
}

// Takes one record as far as it can go in this run: load, decode, classify, store. It can be
// entered again at any of these points, since the record's fields tell which steps are already
// done.
int Step(FcArchiveRec* rec, bool onClient, bool limited, bool flush) {
    // At shutdown unfinished data is kept for the next start by parking it, which is quicker than
    // storing. Work begun in the bloat callback is the exception and is carried through Store.
    if (flush && !rec->incrementalBloat) {
        Park(rec);
        return STEP_FINISHED;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        const int read = ReadParked(rec);
        // Negative means the data is now in memory and work goes on below.
        if (read >= 0)
            return read;
    }
    if (rec->data && rec->compressedBytes) {
        // The store writes in its own order; the next record's preparer finishes it sooner than
        // the store could start it over.
        if (rec->prepareClaim && !onClient && !flush)
            return STEP_WAIT;
        if (rec->deltaBase && !rec->deltaFile) {
            if (!ExeArchiveFileOpen(s_primary, rec->deltaBase | FC_OLD_VERSION_BIT, 0, FILE_OPEN_READ,
                                    &rec->deltaFile) ||
                !rec->deltaFile)
                rec->deltaBase = 0;
        }
        if (rec->deltaFile && !ExeArchiveFileIsReady(s_primary, rec->deltaFile))
            return STEP_BUSY;
        // Decompress has already rejected the file, so the record now waits for data like a new
        // one.
        if (!Decompress(rec))
            return STEP_NOTHING;
    }
    if (!rec->data)
        return STEP_NOTHING;
    // The class depends on the decoded content, so it can be asked no earlier than here. The
    // answer is kept for later runs.
    if (rec->bloatClass == CLASS_UNKNOWN)
        rec->bloatClass = s_isMap ? s_isMap(rec->outputBytes, rec->data) : 0;
    if ((rec->bloatClass & CLASS_CLIENT_ONLY) && !onClient) {
        // After FcStoreQuit nobody works off the client queue for normal storing, so the file is
        // parked for the next start.
        if (!s_clientActive) {
            Park(rec);
            return STEP_FINISHED;
        }
        return STEP_CLIENT;
    }
    // The decoded data stays in memory until limited mode ends. RunQueue then sees the class and
    // stops before reaching this step again.
    if (limited && (rec->bloatClass & CLASS_HEAVY))
        return STEP_NOTHING;
    return Store(rec, limited, flush) == STEP_FINISHED ? STEP_FINISHED : STEP_BUSY;
}

// The record at position n of a queue (priority 2 first), or null.
FcArchiveRec* Nth(uint32_t queue, uint32_t n) {
    // Each list that is too short takes its count off n. With 2 records at priority 2 and 3 at
    // priority 1, position 4 skips two and gives index 2 of the second list.
    for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
        if (n < s_queue[queue][p].Count())
            return s_queue[queue][p][n];
        n -= s_queue[queue][p].Count();
    }
    return nullptr;
}

// One run over a queue; at most one record finishes. 0 when the end was reached.
int RunQueue(uint32_t queue, bool flush) {
    // Entered exactly once here: Reject, Decompress and Store leave it once to work unlocked. The
    // caller must therefore not hold it already.
    CCritSectScope scope(s_lock);
    // Records still waiting for their data are passed over: one whose file never comes (its
    // request cancelled) would otherwise hold up every record behind it.
    uint32_t passed = 0;
    for (;;) {
        FcArchiveRec* rec = Nth(queue, passed);
        if (!rec)
            return 0;
        // Records come in falling priority, so one below the threshold means those behind it are
        // below it too. A heavy file in limited mode also ends the run instead of being passed
        // over. A flush ignores both.
        if (!flush && (rec->priority < s_threshold ||
                       (s_limited && (rec->bloatClass & CLASS_HEAVY) && rec->bloatClass != CLASS_UNKNOWN)))
            return 0;
        if (!flush && !rec->data && !rec->savedDataOnDisk && !rec->incrementalBloat) {
            ++passed;
            continue;
        }
        const int result = Step(rec, queue == THREAD_CLIENT, s_limited && !flush, flush);
        // In normal running the record stays and waits. In a flush it has to go, or the loops that
        // call this until it returns 0 would not end.
        if (result == STEP_NOTHING) {
            if (!flush)
                return 0;
            DeleteRec(rec);
            return 3;
        }
        if (result == STEP_FINISHED) {
            DeleteRec(rec);
            return 3;
        }
        if (result == STEP_BUSY)
            return 2;
        if (result == STEP_WAIT)
            return 4;
        // Step asks for the client just for records on the background queue, so the move happens
        // once. The loop then continues at the same position, where the next record has moved up.
        ASSERT(queue == THREAD_BG);
        Unqueue(rec);
        Enqueue(rec, THREAD_CLIENT, rec->priority);
    }
}

// The first record in the store's order whose data a preparer can take, unless enough are ahead.
FcArchiveRec* NextToPrepare() {
    uint32_t ahead = 0;
    for (uint32_t n = 0;; ++n) {
        FcArchiveRec* rec = Nth(THREAD_BG, n);
        if (!rec || rec->priority < s_threshold)
            return nullptr;
        if (rec->prepareClaim || rec->preparedOutput) {
            // With 2 preparers the limit is 6: the search gives up at the sixth record that is
            // claimed or already prepared. This bounds the memory held in decoded files.
            if (++ahead >= s_preparerCount + PREPARE_AHEAD_SPARE)
                return nullptr;
            continue;
        }
        // Deltas are left to the store, which opens the old version. Data still parked on disk is
        // left to it as well.
        if (rec->data && rec->compressedBytes && !rec->deltaBase && !rec->incrementalBloat)
            return rec;
    }
}

// A preparer: takes a copy of a record's received bytes, decodes and checks them and, when the
// store will write them as they are, encodes them for the archive, all without the lock; the
// result goes to the record only if it still holds the very same bytes.
uint32_t PrepareThreadProc(HExeThread*) {
    for (;;) {
        s_lock.Enter();
        if (s_prepareStop) {
            s_lock.Leave();
            return 0;
        }
        FcArchiveRec* rec = NextToPrepare();
        if (!rec) {
            // Reset under the lock, the same lock under which new work is announced. A delivery
            // thus comes either before the search, which finds it, or after the reset, which
            // leaves the event set.
            s_prepareEvent->Reset();
            s_lock.Leave();
            s_prepareEvent->Wait(OS_WAIT_INFINITE);
            continue;
        }
        if (++s_prepareClaims == 0)
            ++s_prepareClaims;
        // The claim and the file id identify the record later instead of its pointer, because it
        // can be deleted, or replaced by a new one with the same id, while the lock is released.
        const uint32_t claim = rec->prepareClaim = s_prepareClaims;
        const uint32_t fileId = rec->fileId;
        const uint32_t checksum = rec->checksum;
        const uint32_t outputBytes = rec->outputBytes;
        const uint32_t packedBytes = rec->compressedBytes;
        // With a bloat callback the stored bytes may differ from the received ones, so encoding
        // them here could be wasted. Tables bypass the callback.
        const bool encode = !s_bloat || IsTable(rec->baseId);
        void* packed = MemAlloc(packedBytes, 0, __FILE__, __LINE__);
        memcpy(packed, rec->data, packedBytes);
        s_lock.Leave();

        void* output = MemAlloc(outputBytes, 0, __FILE__, __LINE__);
        bool good = CmpDecompress(output, outputBytes, packed, packedBytes, nullptr, 0);
        if (good) {
            uint8_t id[4];
            memcpy(id, &fileId, 4);
            good = Crc32(Crc32(0, output, outputBytes), id, 4) == checksum;
        }
        ExeArchiveEncoded* encoded = good && encode ? ExeArchiveEncode(output, outputBytes, 0) : nullptr;

        s_lock.Enter();
        const auto found = s_pending.find(fileId);
        FcArchiveRec* now = found == s_pending.end() ? nullptr : found->second;
        if (now && now->prepareClaim == claim) {
            now->prepareClaim = 0;
            // A bad file is left to the store, which rejects it as it would have.
            if (good && now->data && now->compressedBytes == packedBytes && now->outputBytes == outputBytes &&
                now->checksum == checksum && !now->deltaBase && !now->preparedOutput &&
                memcmp(now->data, packed, packedBytes) == 0) {
                now->preparedOutput = output;
                now->preparedEncoding = encoded;
                // Cleared to mark the handover to the record; whatever was not handed over is
                // freed below.
                output = nullptr;
                encoded = nullptr;
            }
            // Needed for bad data too: a store run that met the claim ended with STEP_WAIT, after
            // which the timer can be off.
            Wake();
        }
        s_lock.Leave();
        MemFree(packed);
        MemFree(output);
        ExeArchiveEncodedFree(encoded);
    }
}

void StartPreparers() {
    if (s_prepareEvent)
        return;
    s_prepareStop = false;
    s_prepareEvent = new COsEvent(true, false);
    const uint32_t processors = ExeIoProcessorCount();
    // Up to 3 processors give 2 preparers, 4 give 3, and 8 or more give 7. Testing the low end
    // first also keeps processors - 1 from wrapping at 0.
    const uint32_t count = processors <= MIN_PREPARERS + 1   ? MIN_PREPARERS
                           : processors - 1 >= MAX_PREPARERS ? MAX_PREPARERS
                                                             : processors - 1;
    s_preparerCount = count;
    for (uint32_t i = 0; i < count; ++i)
        s_preparers[i] = ThreadCreate(PrepareThreadProc, 0, u"FileStorePrepare");
}

// Waits for the threads with the lock released, because they need it to see the stop flag. A
// preparer finishes the record in hand first, so its claim is cleared by then.
void StopPreparers() {
    if (!s_prepareEvent)
        return;
    {
        CCritSectScope scope(s_lock);
        s_prepareStop = true;
        s_prepareEvent->Set();
    }
    for (HThread& thread : s_preparers) {
        if (thread)
            ThreadWait(thread);
        // Slots beyond the started count are empty, and clearing the others lets StartPreparers
        // run again.
        thread = HThread();
    }
    delete s_prepareEvent;
    s_prepareEvent = nullptr;
}

// One background run per call; the return value is the delay to the next call. It finishes at most
// one record so that the timer's thread is not held for a whole queue.
int32_t StoreTimerProc(uintptr_t) {
    if (s_runGuard.exchange(true))
        return 1;
    // Cleared before the run, so that a Wake during it is still visible in the test below.
    s_wake = false;
    const int result = RunQueue(THREAD_BG, false);
    s_runGuard = false;
    // Called with neither the lock nor the run guard held, so the request layer may use the store
    // from here.
    FcReqStoreRan(result == 3);
    if (result == 2 || result == 3 || s_wake)
        return s_limited ? 1 : 0;
    // Nothing can proceed now, or a preparer has the next record. A later Wake starts the timer
    // again.
    return EXE_TIMER_OFF;
}

// Lifts a pending file together with the pending files it depends on, so that they do not lag
// behind it. Priorities are raised here, not lowered, and a record keeps its queue. If the file
// already has the priority, its dependencies are not visited.
void Raise(FcArchiveRec* rec, uint32_t priority, FcDepContext** context) {
    if (rec->priority >= priority)
        return;
    TArray<FcPair> pairs;
    pairs.Add({0, rec->baseId});
    FcDepExpand(&pairs, context, false);
    pairs.Add({rec->fileId, rec->baseId});  // also when the table no longer names it
    for (uint32_t i = 0; i < pairs.Count(); ++i) {
        const auto found = s_pending.find(pairs[i].fileId);
        if (found == s_pending.end() || found->second->priority >= priority)
            continue;
        Unqueue(found->second);
        Enqueue(found->second, found->second->queue, priority);
    }
    Wake();
}

// True when the lowest name is the base id, the highest is the file id and main content exists. A
// file that has just a parked stream does not count, nor does one with an older version's names.
bool Holds(ExeArchiveFile* archive, uint32_t fileId, uint32_t baseId) {
    uint32_t lowest;
    uint32_t highest;
    return archive && ExeArchiveFileGetIdRange(archive, fileId, &lowest, &highest) && lowest == baseId &&
           highest == fileId && ExeArchiveFileFind(archive, fileId, 0);
}

void MoveToOld(uint32_t id) {
    // The new name is made before the plain one is deleted, so the content keeps a name throughout
    // and can serve as delta source.
    if (!ExeArchiveFileLink(s_primary, id | FC_OLD_VERSION_BIT, id))
        LogMsg(LOG_ERROR, "File %#x: old-version name not made", id);
    ExeArchiveFileDelete(s_primary, id);
}

// Brings the names of baseId in line with the wanted file id; the old version to offer as delta
// source, or 0.
uint32_t Tidy(uint32_t fileId, uint32_t baseId) {
    uint32_t probe = baseId;
    // Passes are limited so that an archive whose names do not change as asked cannot hold the
    // lock forever.
    for (uint32_t guard = 0; guard < 64; ++guard) {
        uint32_t lowest;
        uint32_t highest;
        if (!ExeArchiveFileGetIdRange(s_primary, probe, &lowest, &highest)) {
            if (probe == baseId) {
                probe = baseId | FC_OLD_VERSION_BIT;
                continue;
            }
            return 0;
        }
        const uint32_t lowPlain = lowest & ~FC_OLD_VERSION_BIT;
        const uint32_t highPlain = highest & ~FC_OLD_VERSION_BIT;
        // A name below the base id does not belong to this file's range.
        if (lowPlain < baseId) {
            ExeArchiveFileDelete(s_primary, lowest);
            continue;
        }
        // Versions newer than the wanted one are removed and are not offered as delta source.
        if (highPlain > fileId) {
            ExeArchiveFileDelete(s_primary, highest);
            continue;
        }
        bool moved = false;
        if (lowest != fileId && !(lowest & FC_OLD_VERSION_BIT)) {
            MoveToOld(lowest);
            moved = true;
        }
        if (highest != fileId && !(highest & FC_OLD_VERSION_BIT) && highest != lowest) {
            MoveToOld(highest);
            continue;
        }
        if (moved)
            continue;
        // The wanted version itself, also under its old-version name, is no delta source.
        if (highPlain == fileId)
            return 0;
        // An old name without main content has nothing to decode against.
        if (!ExeArchiveFileFind(s_primary, highest, 0)) {
            ExeArchiveFileDelete(s_primary, highest);
            continue;
        }
        if (highPlain < fileId)
            return highPlain;
        return lowPlain < fileId ? lowPlain : 0;
    }
    LogMsg(LOG_ERROR, "File %#x: names of base id %#x not tidied", fileId, baseId);
    return 0;
}

}  // namespace FcStoreDetail

// Checks a parked stream and splits off its trailer. The fields of parked are filled even when the
// result is false, so use them only after true.
bool FcParkedParse(const void* stream, uint32_t bytes, FcParked* parked) {
    // The length test comes first, since the subtractions below would wrap on a shorter stream.
    if (!stream || bytes < FC_PARKED_TRAILER_BYTES)
        return false;
    const uint8_t* trailer = static_cast<const uint8_t*>(stream) + bytes - FC_PARKED_TRAILER_BYTES;
    memcpy(&parked->checksum, trailer, 4);
    memcpy(&parked->outputBytes, trailer + 4, 4);
    memcpy(&parked->compressedBytes, trailer + 8, 4);
    parked->dataBytes = parked->compressedBytes ? parked->compressedBytes : parked->outputBytes;
    // dataBytes may be smaller than the space before the trailer because of the padding, but not
    // larger. An output size of 0 is refused.
    return parked->outputBytes && parked->dataBytes && parked->dataBytes <= bytes - FC_PARKED_TRAILER_BYTES &&
           parked->outputBytes <= FC_FILE_MAX_BYTES && parked->compressedBytes <= FC_FILE_MAX_BYTES;
}

void FcStoreSetBloaters(FileCliIsMapProc isMap, FileCliBloatProc bloat) {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    s_isMap = isMap;
    s_bloat = bloat;
}

// The state is set before threads and timer exist, so their first look already finds the archives.
void FcStoreStart(ExeArchiveFile* primary, ExeArchiveFile* staticArchive, PropContext* context) {
    using namespace FcStoreDetail;
    {
        CCritSectScope scope(s_lock);
        s_primary = primary;
        s_static = staticArchive;
        s_clientActive = true;
        s_started = true;
    }
    StartPreparers();
    ExeTimerCreate(&s_timer, StoreTimerProc, 0, 0, context);
}

void FcStoreQuit() {
    using namespace FcStoreDetail;
    // Empties the client queue by parking or finishing its records. From the last line on,
    // client-only files are parked by the background side and no longer moved here.
    while (s_started && RunQueue(THREAD_CLIENT, true)) {
    }
    CCritSectScope scope(s_lock);
    s_clientActive = false;
}

void FcStoreStop() {
    using namespace FcStoreDetail;
    if (!s_started)
        return;
    ASSERT(!s_clientActive);
    // Preparers and timer end before the flush, so the loops below have the records to themselves.
    StopPreparers();
    if (s_timer) {
        ExeTimerDelete(s_timer, EXE_TIMER_DELETE_WAIT);
        s_timer = nullptr;
    }
    while (RunQueue(THREAD_BG, true)) {
    }
    // Needed although FcStoreQuit emptied this queue: the background run could still move a record
    // here before s_clientActive was cleared.
    while (RunQueue(THREAD_CLIENT, true)) {
    }
    CCritSectScope scope(s_lock);
    ASSERT(s_pending.empty());
    s_primary = nullptr;
    s_static = nullptr;
    s_started = false;
}

// The client's counterpart to the timer run. False means no record finished, also when the timer's
// run was in progress; the caller can simply try again later.
bool FcStoreRunClient() {
    using namespace FcStoreDetail;
    if (!s_started || s_runGuard.exchange(true))
        return false;
    const int result = RunQueue(THREAD_CLIENT, false);
    s_runGuard = false;
    FcReqStoreRan(result == 3);
    return result == 3;
}

void FcStoreSetMode(uint32_t threshold, bool limited) {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    // Before FcStoreStart the call has no effect, and the mode is not remembered.
    if (!s_timer)
        return;
    s_threshold = threshold;
    s_limited = limited;
    // A lower threshold or the end of limited mode can free records that earlier runs stopped at.
    Wake();
    WakePreparers();
}

// Puts the lists together in reading order, so the relative order stays: A at 2, B at 1 and C at 0
// become A, B, C at 0. The priority fields are set to match, which Unqueue relies on.
void FcStoreDemoteAll() {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    for (auto& queue : s_queue) {
        TArray<FcArchiveRec*> all;
        for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            all.Append(queue[p].Ptr(), queue[p].Count());
            queue[p].Clear();
        }
        for (uint32_t i = 0; i < all.Count(); ++i)
            all[i]->priority = 0;
        queue[0] = std::move(all);
    }
}

namespace FcStoreDetail {

// FcStorePresent under the lock.
bool PresentLocked(FcDepContext** context, uint32_t priority, uint32_t fileId, uint32_t baseId,
                   uint32_t* deltaBase, uint32_t* held) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT(int32_t(fileId) > 0);
    ASSERT(int32_t(baseId) > 0);
    *deltaBase = 0;
    *held = 0;
    if (!s_primary)
        return false;
    const auto found = s_pending.find(fileId);
    if (found != s_pending.end()) {
        FcArchiveRec* rec = found->second;
        // A repeated request makes no second record; it can raise the priority of the first.
        Raise(rec, priority, context);
        *deltaBase = rec->deltaBase;
        *held = rec->data || rec->savedDataOnDisk ? 1 : 0;
        return false;
    }
    if (Holds(s_primary, fileId, baseId) || Holds(s_static, fileId, baseId))
        return true;
    // Tidy may rename or delete archive names, so it runs after the check that the wanted version
    // is not present.
    const uint32_t delta = Tidy(fileId, baseId);
    auto* rec = new FcArchiveRec{};
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->deltaBase = delta;
    rec->bloatClass = CLASS_UNKNOWN;
    // Finds data parked in an earlier run of the program, which saves fetching it.
    rec->savedDataOnDisk = ExeArchiveFileFind(s_primary, fileId, FC_STREAM_PARKED);
    Enqueue(rec, THREAD_BG, priority);
    s_pending[fileId] = rec;
    *deltaBase = delta;
    if (rec->savedDataOnDisk) {
        *held = 1;
        // No delivery will come for parked data, so the store has to be woken here.
        if (priority >= s_threshold)
            Wake();
    }
    return false;
}

}  // namespace FcStoreDetail

bool FcStorePresent(FcDepContext** context, uint32_t priority, uint32_t fileId, uint32_t baseId,
                    uint32_t* deltaBase, uint32_t* held) {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    return PresentLocked(context, priority, fileId, baseId, deltaBase, held);
}

void FcStorePresentMany(FcDepContext** context, uint32_t priority, const FcPair* pairs, uint32_t count,
                        bool* present) {
    using namespace FcStoreDetail;
    // One hold of the lock covers the whole batch. The delta source and held state are dropped
    // here; FcStorePresent gives them again from the pending record.
    CCritSectScope scope(s_lock);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t deltaBase;
        uint32_t held;
        present[i] = PresentLocked(context, priority, pairs[i].fileId, pairs[i].baseId, &deltaBase, &held);
    }
}

bool FcStoreWantsData(uint32_t fileId) {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    const auto found = s_pending.find(fileId);
    if (found == s_pending.end())
        return false;
    const FcArchiveRec* rec = found->second;
    // A record that is loading parked data or is midway in the bloat callback has its content
    // already and must not get another delivery.
    return !rec->data && !rec->savedDataOnDisk && !rec->savedFile && !rec->incrementalBloat;
}

// Takes ownership of data in every case and frees it if no record is pending. Ask FcStoreWantsData
// first, since data already in the record is replaced without a look.
void FcStoreFileReceived(uint32_t fileId, uint32_t deltaBase, uint32_t checksum, uint32_t outputBytes,
                         uint32_t compressedBytes, void* data) {
    using namespace FcStoreDetail;
    CCritSectScope scope(s_lock);
    const auto found = s_pending.find(fileId);
    if (!s_primary || found == s_pending.end()) {
        MemFree(data);
        return;
    }
    FcArchiveRec* rec = found->second;
    // The server may have used another source than the one offered, or none. An old version opened
    // for the previous choice must not be used for this data.
    if (deltaBase != rec->deltaBase) {
        CloseOld(rec);
        rec->deltaBase = deltaBase;
    }
    DropPrepared(rec);
    rec->checksum = checksum;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = data;
    if (rec->priority < s_threshold) {
        Park(rec);
    } else {
        Wake();
        WakePreparers();
    }
}

// Compares the archive with the loaded dependency table and turns superseded versions into old
// ones, so that Tidy can later offer them as delta source. If the table pairs base 100 with 180
// and the archive has 100 to 150, both names are moved.
void FcStoreReconcile() {
    using namespace FcStoreDetail;
    ExeArchiveFile* primary;
    {
        CCritSectScope scope(s_lock);
        primary = s_primary;
    }
    if (!primary)
        return;
    ExeArchiveSetFlush(primary, 0);
    TArray<FcPair> pairs;
    FcDepListAll(&pairs);
    // Both lists are ordered by base id, so a single walk with one index into pairs is enough.
    std::sort(pairs.Ptr(), pairs.Ptr() + pairs.Count(),
              [](const FcPair& a, const FcPair& b) { return a.baseId < b.baseId; });
    TArray<ArchiveFileRecord> records;
    ExeArchiveEnumFiles(primary, &records);
    std::sort(records.Ptr(), records.Ptr() + records.Count(),
              [](const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
                  return int32_t(a.lowestFileId) < int32_t(b.lowestFileId);
              });
    uint32_t at = 0;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const uint32_t baseId = records[i].lowestFileId;
        const uint32_t fileId = records[i].highestFileId;
        // Skipped are names already marked old, ids below the reconcile range, and further records
        // with the same base id.
        if ((baseId & FC_OLD_VERSION_BIT) || baseId < FC_VERSION_RECONCILE_MIN || (i && baseId == previous)) {
            previous = baseId;
            continue;
        }
        previous = baseId;
        while (at < pairs.Count() && pairs[at].baseId < baseId)
            ++at;
        if (at < pairs.Count() && pairs[at].baseId == baseId && pairs[at].fileId != fileId) {
            MoveToOld(baseId);
            if (fileId != baseId)
                MoveToOld(fileId);
        }
    }
    ExeArchiveSetFlush(primary, 1);
}

// Deletes files whose base id is in the old table but not in the new one, under plain and
// old-version names alike. A changed version of a base id is left alone; Tidy deals with it when
// the file is requested.
void FcStoreCompareTables(uint32_t oldBytes, const void* oldData, uint32_t newBytes, const void* newData) {
    using namespace FcStoreDetail;
    TArray<FcPair> before;
    TArray<FcPair> after;
    if (FcDepParsePairs(oldBytes, oldData, &before) || FcDepParsePairs(newBytes, newData, &after)) {
        LogMsg(LOG_ERROR, "Depend table comparison skipped: a table does not parse");
        return;
    }
    const auto byBase = [](const FcPair& a, const FcPair& b) { return a.baseId < b.baseId; };
    std::sort(before.Ptr(), before.Ptr() + before.Count(), byBase);
    std::sort(after.Ptr(), after.Ptr() + after.Count(), byBase);
    // End markers above the real ids: the walk ends at the one in before, and the one in after
    // keeps j in range. With bases 10, 20, 30 before and 10, 30, 40 after, just 20 is deleted.
    before.Add({0xFFFFFFFF, 0xFFFFFFFF});
    after.Add({0xFFFFFFFF, 0xFFFFFFFF});
    uint32_t i = 0;
    uint32_t j = 0;
    while (before[i].baseId != 0xFFFFFFFF) {
        if (before[i].baseId < after[j].baseId) {
            for (uint32_t id : {before[i].fileId, before[i].baseId}) {
                ExeArchiveFileDelete(s_primary, id);
                ExeArchiveFileDelete(s_primary, id | FC_OLD_VERSION_BIT);
            }
            ++i;
        } else if (after[j].baseId < before[i].baseId) {
            ++j;
        } else {
            // j stays, so a further old entry with the same base id also finds its match.
            ++i;
        }
    }
}
