// The decode thread "DsDecodeThread" and its tasks: whole-file MP3 decodes into static buffers,
// streams that keep a looping buffer topped up, and fade-outs of released voices.
#include "Base/Os/Assert.h"
#include "Base/Os/Event.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Sound/SndInt.h"

#include <atomic>
#include <cstring>

// Compressed bytes shared by a cache entry and its tasks, counted by refs. They come either with a
// file handle, through which they are freed, or as a block held in owned; data points at the bytes
// in both cases. The count is atomic, so the last release frees everything once, whichever thread
// makes it.
struct SndFileData {
    std::atomic<int32_t> refs{1};
    HandleRec* file = nullptr;
    void* owned = nullptr;
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
};

// Sits behind a task handle and is linked with its task both ways; whichever dies first clears the
// other's pointer. task is a plain pointer, so tasks have to be deleted on the thread that uses
// the handles.
struct DecodeTaskRecord : CHandleObject {
    ~DecodeTaskRecord() override;
    CDecodeTask* task = nullptr;
};

namespace SndDecodeDetail {

constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;
constexpr uint32_t DECODE_INTERVAL_MS = 1;
constexpr uint32_t STREAM_INTERVAL_MS = 166;
constexpr uint32_t FADE_INTERVAL_MS = 50;
constexpr uint32_t RESERVE_FACTOR = 16;
constexpr uint32_t MAX_RESERVE = 0x10000000;

const THandleKind<HDecodeTask, DecodeTaskRecord> s_taskHandles{"HDecodeTask", HandleKey("sdec")};

// Guards the two lists, not the tasks in them. Results and ownership pass between threads through
// each task's atomics.
CCritSect s_queueLock;
TList<CDecodeTask> s_active(&CDecodeTask::m_link);
TList<CDecodeTask> s_finished(&CDecodeTask::m_link);
COsEvent s_wake(false, false);
std::atomic<bool> s_running;
HThread s_thread;
uint32_t s_lastReap;
bool s_haveReaped;

bool Loops(uint32_t flags) {
    return (flags & (SND_FLAG_LOOPING | SND_FLAG_DURATION)) != 0;
}

// The MP3 data of a file, past its trim header when it has one.
void SkipTrimHeader(const uint8_t** data, uint32_t* bytes, uint32_t* leading, uint32_t* trailing) {
    if (SndReadTrimHeader(*data, *bytes, leading, trailing)) {
        *data += SND_TRIM_HEADER_BYTES;
        *bytes -= SND_TRIM_HEADER_BYTES;
    }
}

// A whole-file decode: frame by frame into one growing array, trims cut at the end.
class CWholeDecode {
public:
    void Open(const uint8_t* data, uint32_t bytes) {
        SkipTrimHeader(&data, &bytes, &m_leading, &m_trailing);
        m_opened = Mp3Open(&m_mp3, data, bytes, &m_format) != 0;
        const uint64_t reserve = uint64_t(bytes) * RESERVE_FACTOR;
        m_out.AdjustSize(uint32_t(reserve < MAX_RESERVE ? reserve : MAX_RESERVE), 0);
    }

    // One frame; false once the data has ended (the trims are then cut).
    bool Step() {
        // Grows the array by one step, lets the decoder write there and gives back what it left:
        // with a step of 5000 and 4608 bytes decoded, room is 392 and the count rises by 4608.
        const uint32_t old = m_out.Count();
        m_out.SetCount(old + SND_DECODE_STEP_BYTES);
        // Taken after SetCount, which may move the array.
        uint8_t* dst = m_out.Ptr() + old;
        uint32_t room = SND_DECODE_STEP_BYTES;
        const int result = m_opened ? Mp3Decode(&m_mp3, &dst, &room) : 0;
        m_out.SetCountFewer(old + SND_DECODE_STEP_BYTES - room);
        if (result > 0)
            return true;
        CutTrims();
        return false;
    }

    bool Opened() const { return m_opened; }
    const WAVEFORMATEX& Format() const { return m_format; }
    TArray<uint8_t>& Output() { return m_out; }

private:
    // Counts are sample frames: a whole block (every channel) per count, so stereo keeps its
    // channel order; counts past the data leave nothing.
    void CutTrims() {
        // 16-bit stereo has 4 bytes per count, so 100 leading counts cut 400 bytes. The lead is
        // limited first, then the trail to what remains: of 1000 bytes with 400 and 800 to cut,
        // nothing is kept. The products are 64-bit so that large counts cannot overflow.
        const uint64_t size = m_out.Count();
        const uint64_t align = m_format.nBlockAlign ? m_format.nBlockAlign : 1;
        uint64_t lead = uint64_t(m_leading) * align;
        if (lead > size)
            lead = size;
        uint64_t trail = uint64_t(m_trailing) * align;
        if (trail > size - lead)
            trail = size - lead;
        const uint32_t keep = uint32_t(size - lead - trail);
        if (lead && keep)
            memmove(m_out.Ptr(), m_out.Ptr() + lead, keep);
        m_out.SetCountFewer(keep);
    }

    Mp3Stream m_mp3{};
    WAVEFORMATEX m_format{};
    TArray<uint8_t> m_out;
    uint32_t m_leading = 0;
    uint32_t m_trailing = 0;
    bool m_opened = false;
};

class CDecodeMarker : public CDecodeTask {
public:
    bool Run() override { return false; }
    uint32_t GetInterval() override { return WAIT_FOREVER; }
};

// Lowers a voice to silence and then lets it go: SndFadeOut takes a reference for the task and the
// base destructor drops it. The task has no handle, so it can be reaped as soon as it ends.
class CFadeTask : public CDecodeTask {
public:
    CFadeTask(SndDeviceBuffer* buffer, uint32_t ms, int32_t baseVolume) : m_duration(ms), m_base(baseVolume) {
        m_buffer = buffer;
        m_start = SndGetTime();
    }
    bool Run() override {
        // A fade of 0 ms is silent at once.
        float level = 0.0f;
        // 250 ms into a fade of 1000 gives 0.75. The unsigned difference stays right when the
        // clock wraps.
        if (m_duration)
            level = 1.0f - float(SndGetTime() - m_start) / float(m_duration);
        if (level < 0.0f)
            level = 0.0f;
        if (level > 1.0f)
            level = 1.0f;
        SndDev().SetVolume(m_buffer, SndVolumeToDb(level) + m_base);
        return level > 0.0f;
    }
    uint32_t GetInterval() override { return FADE_INTERVAL_MS; }

private:
    uint32_t m_duration;
    uint32_t m_start = 0;
    int32_t m_base;
};

class CMp3DecodeTask : public CDecodeTask {
public:
    // Runs on the caller's thread, so the format is known before the task is queued. The task
    // takes its own references because the cache entry may let go of the file data or filter while
    // the decode runs.
    CMp3DecodeTask(SndFileData* fileData, uint32_t flags, SndFilter* filter) : m_fileData(fileData) {
        SndFileDataAddRef(fileData);
        SndCacheTaskStarted();
        m_flags = flags;
        m_decode.Open(SndFileDataBytes(fileData), SndFileDataSize(fileData));
        m_format = m_decode.Format();
        if (filter) {
            m_filter = filter;
            SndFilterAddRef(filter);
            SndFilterInit(filter, &m_format, SndFileDataSize(fileData));
        }
    }
    ~CMp3DecodeTask() override {
        SndFileDataRelease(m_fileData);
        SndCacheTaskEnded();
    }
    bool Run() override {
        // Limiting the frames per call gives other tasks their turn, so a long file does not
        // starve the streams.
        const uint32_t steps = SndGetDecodePreset();
        for (uint32_t i = 0; i < steps; ++i) {
            if (!m_decode.Step()) {
                Finish();
                return false;
            }
        }
        return true;
    }
    uint32_t GetInterval() override { return DECODE_INTERVAL_MS; }

private:
    // An empty result leaves m_buffer null, which SndDecodeTaskGetResult reports as done without a
    // buffer. The filter needs the array, so it runs before the array is freed.
    void Finish() {
        TArray<uint8_t>& out = m_decode.Output();
        m_bufferSize = out.Count();
        if (m_bufferSize) {
            m_buffer = SndDev().CreateSound(m_flags, &m_format, m_bufferSize, out.Ptr());
            if (m_filter)
                SndFilterProcess(m_filter, out.Ptr(), m_bufferSize);
        }
        out.Destroy();
        // Must come last: the release store pairs with the acquire load in SndDecodeTaskGetResult,
        // which then reads m_buffer, m_bufferSize and m_format without a lock.
        m_ready.store(true, std::memory_order_release);
    }

    SndFileData* m_fileData;
    CWholeDecode m_decode;
};

}  // namespace SndDecodeDetail

// ---- Stream source ----

bool CSndMp3Source::Open(const uint8_t* data, uint32_t bytes, uint32_t flags, WAVEFORMATEX* format) {
    // The trim counts are read only to step over the header; a stream does not cut them. The
    // pointers are kept for restarts, so the data must outlive the source.
    uint32_t leading = 0;
    uint32_t trailing = 0;
    SndDecodeDetail::SkipTrimHeader(&data, &bytes, &leading, &trailing);
    m_data = data;
    m_bytes = bytes;
    m_flags = flags;
    m_ended = false;
    return Mp3Open(&m_mp3, data, bytes, format) != 0;
}

bool CSndMp3Source::Fill(uint8_t* dest, uint32_t bytes) {
    ASSERT(dest);
    // Mp3Decode moves dest and lowers room, so what is left at the end can be filled with silence.
    // The region is always complete, and false tells that the source has ended.
    uint32_t room = bytes;
    bool reopened = false;
    while (room && !m_ended) {
        const int result = Mp3Decode(&m_mp3, &dest, &room);
        if (result > 0) {
            reopened = false;
            continue;
        }
        // The end of the data (or a frame that cannot be decoded): a loop starts over once; a
        // file that yields nothing after a restart ends, so bad data cannot spin here.
        WAVEFORMATEX format{};
        if (result == 0 && SndDecodeDetail::Loops(m_flags) && !reopened &&
            Mp3Open(&m_mp3, m_data, m_bytes, &format)) {
            reopened = true;
            continue;
        }
        m_ended = true;
    }
    if (room)
        memset(dest, 0, room);
    return !m_ended;
}

namespace SndDecodeDetail {

// A looping device buffer kept topped up from a source of PCM: an MP3 file or the music plug-in.
class CStreamTask : public CDecodeTask {
public:
    // The first run opens the ring, later ones refill it. m_ready is set after a failed open too,
    // with m_buffer null, so the poller stops waiting.
    bool Run() override {
        bool keep;
        if (!m_buffer) {
            keep = Open();
            m_ready.store(true, std::memory_order_release);
        } else {
            keep = Refill();
        }
        // A closed handle or a set callback ends the stream, whatever the source still has. The
        // callback itself runs later, from the task's destructor.
        if (!m_owner.load(std::memory_order_acquire) || m_callback.load(std::memory_order_acquire))
            return false;
        return keep;
    }
    uint32_t GetInterval() override { return STREAM_INTERVAL_MS; }

protected:
    // The source's format, its refill chunk and the ring's size; false when it cannot play.
    virtual bool OpenSource(uint32_t* chunk, uint32_t* size) = 0;
    // Fills the whole region; false once the source has ended.
    virtual bool FillSource(uint8_t* dest, uint32_t bytes) = 0;

private:
    bool Open() {
        uint32_t size = 0;
        if (!OpenSource(&m_chunk, &size) || !m_chunk || size < m_chunk)
            return false;
        m_flags |= SND_FLAG_STREAMING;
        SndDeviceBuffer* buffer = SndDev().CreateSound(m_flags, &m_format, size, nullptr);
        if (!buffer)
            return false;
        if (m_filter)
            SndFilterInit(m_filter, &m_format, size);
        void* ptr1 = nullptr;
        void* ptr2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (!SndDev().Lock(buffer, 0, size, &ptr1, &bytes1, &ptr2, &bytes2)) {
            SndDev().Release(buffer);
            return false;
        }
        FillSource(static_cast<uint8_t*>(ptr1), bytes1);
        if (m_filter)
            SndFilterProcess(m_filter, ptr1, bytes1);
        if (ptr2)
            memset(ptr2, 0, bytes2);
        SndDev().Unlock(buffer, ptr1, bytes1, ptr2, bytes2, bytes1 + bytes2);
        // The ring was filled whole, so writing goes on at its start, behind the play position.
        m_writeOffset = 0;
        m_bufferSize = size;
        m_buffer = buffer;
        return true;
    }

    bool Refill() {
        uint32_t position = 0;
        if (!SndDev().GetPosition(m_buffer, &position))
            return true;
        // Free space runs from the write offset forward to the play position. In a ring of 1000
        // bytes with the offset at 800 and the position at 300, it is 300 + 1000 - 800 = 500.
        // Equal values count as a full ring.
        uint32_t free = position - m_writeOffset;
        if (position < m_writeOffset)
            free = position + m_bufferSize - m_writeOffset;
        if (free <= m_chunk + SND_STREAM_GAP)
            return true;
        // Takes whole chunks only and keeps the gap behind the play position. With 500 free, a gap
        // of 50 and chunks of 100, 450 / 100 gives 4 chunks, 400 bytes.
        const uint32_t region = (free - SND_STREAM_GAP) / m_chunk * m_chunk;
        if (!region || region > m_bufferSize)
            return true;
        void* ptr1 = nullptr;
        void* ptr2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        if (!SndDev().Lock(m_buffer, m_writeOffset, region, &ptr1, &bytes1, &ptr2, &bytes2))
            return false;
        bool remains = FillSource(static_cast<uint8_t*>(ptr1), bytes1);
        if (m_filter)
            SndFilterProcess(m_filter, ptr1, bytes1);
        uint32_t written = bytes1;
        if (ptr2) {
            // When the region wraps, the second piece starts at the front of the ring. It gets
            // silence if the source ended in the first piece.
            if (remains) {
                remains = FillSource(static_cast<uint8_t*>(ptr2), bytes2);
                if (m_filter)
                    SndFilterProcess(m_filter, ptr2, bytes2);
            } else {
                memset(ptr2, 0, bytes2);
            }
            written += bytes2;
        }
        SndDev().Unlock(m_buffer, ptr1, bytes1, ptr2, bytes2, written);
        // After the source ends, silence is still written until a region touches the ring's end.
        // Offset 800 plus 100 in a ring of 1000 goes on; 900 plus 100 stops the looping.
        if (remains || m_writeOffset + region < m_bufferSize) {
            m_writeOffset = uint32_t((uint64_t(m_writeOffset) + written) % m_bufferSize);
            return true;
        }
        // The source has ended and silence has reached the end of the ring: the voice plays out
        // what is ahead of it and stops at the buffer's end.
        SndDev().StopLooping(m_buffer);
        return false;
    }

    uint32_t m_chunk = 0;
    uint32_t m_writeOffset = 0;
};

class CMp3StreamTask : public CStreamTask {
public:
    CMp3StreamTask(SndFileData* fileData, uint32_t flags, SndFilter* filter) : m_fileData(fileData) {
        SndFileDataAddRef(fileData);
        m_flags = flags;
        if (filter) {
            m_filter = filter;
            SndFilterAddRef(filter);
        }
    }
    ~CMp3StreamTask() override { SndFileDataRelease(m_fileData); }

protected:
    bool OpenSource(uint32_t* chunk, uint32_t* size) override {
        // Opened here on the decode thread, unlike the whole-file task. The ring is a whole number
        // of chunks, so a refill that wraps is split between chunks.
        if (!m_source.Open(SndFileDataBytes(m_fileData), SndFileDataSize(m_fileData), m_flags, &m_format))
            return false;
        *chunk = Mp3GetFrameBytes(m_format.nSamplesPerSec, m_format.nChannels, m_format.wBitsPerSample / 8);
        *size = *chunk * SND_STREAM_CHUNKS;
        return true;
    }
    bool FillSource(uint8_t* dest, uint32_t bytes) override { return m_source.Fill(dest, bytes); }

private:
    SndFileData* m_fileData;
    CSndMp3Source m_source;
};

// Music from the plug-in: four seconds of ring, refilled in hundredths of it. The track stops
// when its stream goes away.
class CPluginStreamTask : public CStreamTask {
public:
    explicit CPluginStreamTask(uintptr_t context) : m_context(context) {
        SND_ASSERT_TEXT(context, "m_context");
        m_flags = SND_FLAG_STREAMING;
    }
    ~CPluginStreamTask() override { SndPluginStop(m_context); }

protected:
    bool OpenSource(uint32_t* chunk, uint32_t* size) override {
        if (!SndPluginGetFormat(m_context, &m_format) || !m_format.nBlockAlign ||
            m_format.wFormatTag != WAVE_FORMAT_PCM)
            return false;
        // 44100 Hz 16-bit stereo is 176400 bytes per second, so the ring is 705600 bytes and a
        // chunk 7056. The 64-bit product keeps a huge rate from slipping under the limit by
        // overflow.
        const uint64_t bytes = uint64_t(m_format.nAvgBytesPerSec) * 4000 / 1000;
        if (bytes > SND_PLUGIN_RING_LIMIT)
            return false;
        *size = uint32_t(bytes) / m_format.nBlockAlign * m_format.nBlockAlign;
        *chunk = *size / 100;
        return true;
    }
    // What the plug-in gives is written and the rest of the region stays silent; nothing at all
    // ends the track.
    bool FillSource(uint8_t* dest, uint32_t bytes) override {
        ASSERT(dest);
        const uint32_t given = SndPluginGetData(m_context, dest, bytes);
        if (given < bytes)
            memset(dest + given, 0, bytes - given);
        return given != 0;
    }

private:
    uintptr_t m_context;
};

void DeleteTask(CDecodeTask* task) {
    delete task;
}

// Sleeps until a task is queued, then runs passes at the shortest interval a task asked for.
// s_running is tested after the wait and after the pass, so SndThreadStop can end it at either
// point. A failed device ends the thread as well, but s_thread stays set until SndThreadStop.
uint32_t ThreadProc(HExeThread*) {
    uint32_t timeout = WAIT_FOREVER;
    for (;;) {
        s_wake.Wait(timeout);
        if (!s_running.load())
            break;
        timeout = SndDecodePass();
        if (!s_running.load() || SndDev().HasFailed())
            break;
    }
    return 0;
}

}  // namespace SndDecodeDetail

// ---- File data ----

SndFileData* SndFileDataCreate(HandleRec* file, const void* data, uint32_t bytes) {
    // Takes over the file handle. data may be null after a failed read; the last release then just
    // closes the handle.
    auto* fileData = new SndFileData;
    fileData->file = file;
    fileData->data = static_cast<const uint8_t*>(data);
    fileData->bytes = bytes;
    return fileData;
}

SndFileData* SndFileDataCreateOwned(void* data, uint32_t bytes) {
    auto* fileData = new SndFileData;
    fileData->owned = data;
    fileData->data = static_cast<const uint8_t*>(data);
    fileData->bytes = bytes;
    return fileData;
}

void SndFileDataAddRef(SndFileData* fileData) {
    ASSERT(fileData);
    ++fileData->refs;
}

void SndFileDataRelease(SndFileData* fileData) {
    if (!fileData)
        return;
    const int32_t left = --fileData->refs;
    ASSERT(left >= 0);
    if (left)
        return;
    if (fileData->file) {
        HFile file = reinterpret_cast<HFile>(fileData->file);
        // The bytes are returned through the file, so this comes before its handle is closed.
        if (fileData->data)
            FileFreeData(file, fileData->data);
        HandleClose(file);
    }
    MemFree(fileData->owned);
    delete fileData;
}

const uint8_t* SndFileDataBytes(const SndFileData* fileData) {
    return fileData->data;
}

uint32_t SndFileDataSize(const SndFileData* fileData) {
    return fileData->bytes;
}

// ---- Tasks and handles ----

CDecodeTask::CDecodeTask() = default;

CDecodeTask::~CDecodeTask() {
    if (m_filter)
        SndFilterRelease(m_filter);
    if (m_buffer)
        SndDev().Release(m_buffer);
    // The record outlives the task when the handle is still open; with task null,
    // SndDecodeTaskGetResult closes the handle and reports the end.
    if (DecodeTaskRecord* owner = m_owner.exchange(nullptr))
        owner->task = nullptr;
    // The derived destructor has already run, so a callback on a plug-in stream comes after
    // SndPluginStop. SndThreadStop clears s_running first, which keeps callbacks from running at
    // shutdown.
    SndDecodeCallback callback = m_callback.load();
    if (SndDecodeDetail::s_running.load() && callback)
        callback(m_callbackParam);
}

DecodeTaskRecord::~DecodeTaskRecord() {
    // With no owner a stream stops at its next run, and SndThreadReap may delete the task once it
    // has finished.
    if (task)
        task->m_owner.store(nullptr, std::memory_order_release);
}

void SndDecodeQueueTask(CDecodeTask* task) {
    using namespace SndDecodeDetail;
    {
        CCritSectScope scope(s_queueLock);
        s_active.LinkTail(task);
    }
    s_wake.Set();
}

HDecodeTask SndDecodeTaskHandle(CDecodeTask* task) {
    auto* record = new DecodeTaskRecord;
    record->task = task;
    task->m_owner.store(record);
    return SndDecodeDetail::s_taskHandles.Create(record);
}

HDecodeTask SndDecodeTaskCreate(SndFileData* fileData, uint32_t flags, SndFilter* filter) {
    using namespace SndDecodeDetail;
    SND_ASSERT_TEXT(fileData && SndFileDataBytes(fileData), "fileDataPtr");
    CDecodeTask* task;
    if (flags & SND_FLAG_STREAMING)
        task = new CMp3StreamTask(fileData, flags, filter);
    else
        task = new CMp3DecodeTask(fileData, flags, filter);
    // The handle has to exist before the task is queued: a stream that finds m_owner null on its
    // first run would stop at once.
    HDecodeTask handle = SndDecodeTaskHandle(task);
    SndDecodeQueueTask(task);
    return handle;
}

HDecodeTask SndDecodeTaskCreatePlugin(uintptr_t context) {
    using namespace SndDecodeDetail;
    CDecodeTask* task = new CPluginStreamTask(context);
    HDecodeTask handle = SndDecodeTaskHandle(task);
    SndDecodeQueueTask(task);
    return handle;
}

// Returns 0 while the task is busy and 1 when its outcome is known, with a null buffer if it
// failed or is gone. Each call that gives out a buffer adds a reference the caller must release.
uint32_t SndDecodeTaskGetResult(HDecodeTask* handle, SndDeviceBuffer** buffer, uint32_t* bytes,
                                WAVEFORMATEX* format) {
    using namespace SndDecodeDetail;
    SND_ASSERT_TEXT(handle && *handle, "handle");
    *buffer = nullptr;
    *bytes = 0;
    DecodeTaskRecord* record = s_taskHandles.Get(*handle);
    SND_ASSERT_TEXT(record, "handle");
    CDecodeTask* task = record->task;
    if (!task) {
        s_taskHandles.Close(*handle);
        *handle = nullptr;
        return 1;
    }
    if (!task->m_ready.load(std::memory_order_acquire))
        return 0;
    if (task->m_buffer) {
        SND_ASSERT_TEXT(format, "wfx");
        SndDev().AddRef(task->m_buffer);
        *buffer = task->m_buffer;
        *bytes = task->m_bufferSize;
        *format = task->m_format;
    }
    // A stream with a buffer keeps its handle, since closing it would stop the refills. Other
    // results are final, so the handle is closed and cleared for the caller.
    if (!((task->m_flags & SND_FLAG_STREAMING) && task->m_buffer)) {
        s_taskHandles.Close(*handle);
        *handle = nullptr;
    }
    return 1;
}

void SndDecodeTaskSetCallback(HDecodeTask handle, SndDecodeCallback callback, void* param) {
    SND_ASSERT_TEXT(handle, "handle");
    DecodeTaskRecord* record = SndDecodeDetail::s_taskHandles.Get(handle);
    CDecodeTask* task = record->task;
    if (!task) {
        // The task has ended already: the callback is due now; clearing one needs nothing.
        if (callback)
            callback(param);
        return;
    }
    // The parameter goes first: a thread that sees the callback then sees its parameter too.
    // Setting a callback also tells a stream to stop.
    task->m_callbackParam = param;
    task->m_callback.store(callback, std::memory_order_release);
}

void SndDecodeTaskClose(HDecodeTask handle) {
    SndDecodeDetail::s_taskHandles.Close(handle);
}

void SndFadeOut(SndDeviceBuffer* buffer, uint32_t ms, int32_t baseVolume) {
    SND_ASSERT_TEXT(buffer, "buffer");
    // This reference belongs to the task, so the caller can release its own while the fade goes
    // on.
    SndDev().AddRef(buffer);
    SndDecodeQueueTask(new SndDecodeDetail::CFadeTask(buffer, ms, baseVolume));
}

bool SndReadTrimHeader(const uint8_t* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing) {
    *leading = *trailing = 0;
    // The header is the mark in bytes 0 to 2, the leading count in 3 to 6 and the trailing one in
    // 7 to 10, hence at least 11 bytes. The counts are not aligned, so they are copied out with
    // memcpy.
    if (!data || bytes <= 10 || memcmp(data, "AMP", 3) != 0)
        return false;
    memcpy(leading, data + 3, 4);
    memcpy(trailing, data + 7, 4);
    return true;
}

bool SndShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_STREAM_LIMIT)
        return false;
    uint32_t leading = 0;
    uint32_t trailing = 0;
    // A looping file with trims is decoded whole whatever its size, because a stream would play
    // the trimmed parts at each restart.
    if (SndReadTrimHeader(static_cast<const uint8_t*>(data), bytes, &leading, &trailing) &&
        (leading || trailing) && SndDecodeDetail::Loops(flags))
        return false;
    return true;
}

// Works on the caller's thread without the queue. The last Step cuts the trims, so the output is
// read only after the loop.
bool SndDecodeWhole(const void* data, uint32_t bytes, TArray<uint8_t>* pcm, WAVEFORMATEX* format) {
    Mp3Startup();
    auto* decode = new SndDecodeDetail::CWholeDecode;
    decode->Open(static_cast<const uint8_t*>(data), bytes);
    while (decode->Step()) {
    }
    *format = decode->Format();
    const bool opened = decode->Opened();
    *pcm = decode->Output();
    delete decode;
    return opened && pcm->Count();
}

// ---- The thread ----

uint32_t SndDecodePass() {
    using namespace SndDecodeDetail;
    // Tasks behind the marker have yet to run and those before it are done for this pass. With A
    // and B queued, the list goes from M A B to A M B; if B then ends, A M is left and B is on
    // s_finished. Tasks queued meanwhile land at the tail and run in the same pass.
    CDecodeMarker marker;
    uint32_t result = WAIT_FOREVER;
    s_queueLock.Enter();
    s_active.LinkHead(&marker);
    while (CDecodeTask* task = s_active.Next(&marker)) {
        // The lock is not held during Run, so other threads can queue tasks while this one
        // decodes.
        s_queueLock.Leave();
        const bool keep = task->Run();
        s_queueLock.Enter();
        task->m_link.Unlink();
        if (keep) {
            const uint32_t interval = task->GetInterval();
            if (interval < result)
                result = interval;
            s_active.Link(task, LIST_LINK_BEFORE, &marker);
        } else {
            s_finished.LinkTail(task);
        }
    }
    marker.m_link.Unlink();
    s_queueLock.Leave();
    return result;
}

bool SndThreadStart() {
    using namespace SndDecodeDetail;
    SND_ASSERT_TEXT(!s_thread, "!s_decodeThread");
    Mp3Startup();
    SndPluginLoad();
    // Set before the thread exists, since ThreadProc leaves its loop when it finds this false.
    s_running = true;
    s_thread = ThreadCreate(&ThreadProc, 0, u"DsDecodeThread");
    return s_thread != nullptr;
}

bool SndThreadRunning() {
    return SndDecodeDetail::s_thread != nullptr;
}

void SndThreadStop() {
    using namespace SndDecodeDetail;
    // The order matters: the flag, then the wake, as the thread may be waiting without a timeout,
    // then the join. After that no pass is running, so unfinished tasks can be taken off the
    // active list and deleted too.
    s_running = false;
    if (s_thread) {
        s_wake.Set();
        ThreadWait(s_thread);
        s_thread = nullptr;
    }
    SndPluginUnload();
    TList<CDecodeTask> doomed(&CDecodeTask::m_link);
    {
        CCritSectScope scope(s_queueLock);
        while (CDecodeTask* task = s_active.Head()) {
            task->m_link.Unlink();
            doomed.LinkTail(task);
        }
        while (CDecodeTask* task = s_finished.Head()) {
            task->m_link.Unlink();
            doomed.LinkTail(task);
        }
    }
    while (CDecodeTask* task = doomed.Head())
        DeleteTask(task);
    s_haveReaped = false;
}

void SndThreadReap() {
    using namespace SndDecodeDetail;
    const uint32_t now = SndGetTime();
    // The unsigned difference survives a clock wrap, and s_haveReaped lets the first call through
    // whatever the time is.
    if (s_haveReaped && now - s_lastReap < SND_REAP_INTERVAL_MS)
        return;
    s_haveReaped = true;
    s_lastReap = now;
    TList<CDecodeTask> doomed(&CDecodeTask::m_link);
    {
        CCritSectScope scope(s_queueLock);
        while (CDecodeTask* task = s_finished.Head()) {
            // A finished task with an open handle and no callback still waits to be polled. It
            // moves to the tail so the next call starts with another, and the loop ends, since
            // going on could circle forever among such tasks.
            if (task->m_owner.load() && !task->m_callback.load()) {
                task->m_link.Unlink();
                s_finished.LinkTail(task);
                break;
            }
            task->m_link.Unlink();
            doomed.LinkTail(task);
        }
    }
    // Deleted outside the lock, because destructors release buffers and run callbacks, and the
    // decode thread needs the lock between tasks.
    while (CDecodeTask* task = doomed.Head())
        DeleteTask(task);
}
