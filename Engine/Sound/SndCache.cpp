// The sound cache: every played file has an entry that loads it once, then holds its decoded
// master buffer (duplicated by each playing sound), its script, or the means to stream it. Entries
// without sounds wait in a least-recently-released list until the bytes held pass the limit.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SndInt.h"

namespace SndCacheDetail {

constexpr uint32_t MB = 0x100000;
constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t SCRIPT_CONTAINER_TYPE = 8;

THashTable<CSndCacheImp> s_entries(&CSndCacheImp::m_hashLink);
TList<CSndCacheImp> s_pending(&CSndCacheImp::m_pendingLink);
TList<CSndCacheImp> s_lru(&CSndCacheImp::m_lruLink);
CFixedAlloc s_entryPool;
// Sum of m_cacheBytes over the entries. Code that changes one must change the other by the same
// amount, or the asserts before the subtractions fire.
uint32_t s_cacheBytes;
uint32_t s_limit = 16 * MB;
uint32_t s_tasksInFlight;
uint32_t s_streamingSounds;
uint32_t s_visitPass;

void LogNotFound(const char16_t* name) {
    const FileId fileId = ExtractArchiveFileId(name);
    if (fileId)
        LogMsg(LOG_ERROR, "Sound '%#08x' not found", fileId);
    else
        LogMsg(LOG_ERROR, "Sound '%S' not found", name);
}

// Frees what the entry holds and takes its bytes off the total. The entry must have no sounds
// left. A task whose handle is closed here may still be running, but it keeps its own references
// to the file data and filter.
void DeleteEntry(CSndCacheImp* entry) {
    SND_ASSERT_TEXT(!entry->m_sounds.Head(), "!m_sounds.Head()");
    if (entry->m_master)
        SndDev().Release(entry->m_master);
    entry->m_master = nullptr;
    SND_ASSERT_TEXT(s_cacheBytes >= entry->m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    s_cacheBytes -= entry->m_cacheBytes;
    if (entry->m_fileData)
        SndFileDataRelease(entry->m_fileData);
    SndScriptCodeClose(entry->m_script);
    entry->m_script = nullptr;
    if (entry->m_file)
        HandleClose(reinterpret_cast<HFile>(entry->m_file));
    if (entry->m_task)
        SndDecodeTaskClose(entry->m_task);
    if (entry->m_filter)
        SndFilterRelease(entry->m_filter);
    s_entries.Unlink(entry);
    entry->~CSndCacheImp();
    s_entryPool.Free(entry);
}

// Reads the finished file and decides what the entry becomes.
void LoadFile(CSndCacheImp* entry) {
    HFile file = reinterpret_cast<HFile>(entry->m_file);
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    // The file data made below takes over the handle and closes it on its last release, also when
    // the read gave nothing, so DeleteEntry must not find it here.
    entry->m_file = nullptr;
    SndFileData* fileData = SndFileDataCreate(reinterpret_cast<HandleRec*>(file), data, bytes);
    if (data && RiffGetType(bytes, data) == SCRIPT_CONTAINER_TYPE) {
        if (HRiff riff = RiffOpen(0, bytes, data)) {
            entry->m_script = SndScriptCodeCreate(entry->m_name, riff);
            RiffClose(riff);
            entry->m_cacheBytes += bytes;
            s_cacheBytes += bytes;
        } else {
            entry->m_valid = false;
        }
        SndFileDataRelease(fileData);
        return;
    }
    uint32_t type = entry->m_flags & SND_TYPE_MASK;
    if (type >= SND_NUM_TYPES)
        type = 0;
    // Minor sounds are skipped when the volume of their type is under 0.01 or the decoder is busy:
    // with a maximum of 4 tasks, a fifth is not started while 4 are in flight. Other sounds load
    // regardless.
    const bool load = !SndIsMinorClass(entry->m_flags) ||
                      (SndGetTypeVolume(type) >= 0.01f && s_tasksInFlight < SndGetMaxDecodeTasks());
    if (!data || !bytes)
        entry->m_valid = false;
    if (!load || !data || !bytes) {
        SndFileDataRelease(fileData);
        return;
    }
    // The reference from creation passes to the entry. Tasks made from the data add their own.
    entry->m_fileData = fileData;
    if (entry->m_flags & SND_FLAG_LEVEL)
        entry->m_filter = SndFilterCreate(0);
    // A streamed entry keeps its compressed data and gets no shared master; CreateStreamTask opens
    // each stream from that data.
    if (SndShouldStream(data, bytes, entry->m_flags)) {
        entry->m_flags |= SND_FLAG_STREAMING;
        return;
    }
    entry->m_task = SndDecodeTaskCreate(fileData, entry->m_flags, entry->m_filter);
}

// Moves the entry as far as it can go without waiting: file read, then decode task, then master,
// script or stream, after which its waiting sounds start. An early return leaves the entry on the
// pending list, where SndCacheProcessPending tries again.
void ProcessEntry(CSndCacheImp* entry) {
    if (!entry->m_master && !entry->m_script && !(entry->m_flags & SND_FLAG_STREAMING) && entry->m_valid) {
        if (!entry->m_task) {
            if (!entry->m_file) {
                entry->m_valid = false;
            } else {
                if (!FileIsReady(reinterpret_cast<HFile>(entry->m_file)))
                    return;
                LoadFile(entry);
                if (!entry->m_fileData && !(entry->m_flags & SND_FLAG_STREAMING))
                    entry->m_file = nullptr;
            }
        }
        if (entry->m_task) {
            // Zero means the decode thread is still at work. Otherwise the call has closed the
            // handle, cleared m_task and, if a buffer was made, given the entry its own reference
            // to it.
            if (!SndDecodeTaskGetResult(&entry->m_task, &entry->m_master, &entry->m_bufferSize,
                                        &entry->m_format))
                return;
            entry->m_valid = entry->m_master != nullptr;
            entry->m_cacheBytes += entry->m_bufferSize;
            s_cacheBytes += entry->m_bufferSize;
            SndFileDataRelease(entry->m_fileData);
            entry->m_fileData = nullptr;
        }
    }

    // Playing one sound may delete others (the queue limit), so the walk starts over after each
    // one and skips what this pass has seen.
    const uint32_t pass = ++s_visitPass;
    bool pending = false;
    for (CSoundImp* sound = entry->m_sounds.Head(); sound;) {
        if (sound->m_visit == pass) {
            sound = entry->m_sounds.Next(sound);
            continue;
        }
        sound->m_visit = pass;
        if (sound->m_buffer || sound->m_context || sound->m_culled) {
            sound = entry->m_sounds.Next(sound);
            continue;
        }
        if ((entry->m_flags & SND_FLAG_STREAMING) && entry->m_valid && !sound->StartStream()) {
            pending = true;
            sound = entry->m_sounds.Next(sound);
            continue;
        }
        if (entry->m_script)
            sound->StartScript(entry->m_script);
        else if (!sound->Play())
            SndSoundDelete(sound);
        // With sounds A, B and C, playing A may delete B. The restart meets A, skips it by its
        // stamp and goes on to C, where a saved next pointer would have led to freed memory.
        sound = entry->m_sounds.Head();
    }
    if (!pending)
        entry->m_pendingLink.Unlink();
    else if (!entry->m_pendingLink.IsLinked())
        s_pending.LinkTail(entry);
}

}  // namespace SndCacheDetail

// Picks the limit from physical memory: 271 MB gives 16 MB, 272 gives 32 and 400 gives 64. OpenAL
// devices get 16 MB whatever the memory.
uint32_t SndCacheLimitFor(uint32_t physMb, int32_t deviceType) {
    using SndCacheDetail::MB;
    if (physMb < 272 || deviceType == SND_DEVICE_OPENAL)
        return 16 * MB;
    if (physMb < 400)
        return 32 * MB;
    return 64 * MB;
}

void SndCacheInit() {
    OsMemoryStatus status{};
    OsGetMemoryStatus(&status);
    SndCacheDetail::s_limit = SndCacheLimitFor(status.totalPhysMb, SndGetDeviceType());
}

void SndCacheSetLimit(uint32_t bytes) {
    SndCacheDetail::s_limit = bytes;
}

uint32_t SndCacheLimit() {
    return SndCacheDetail::s_limit;
}

void SndCacheCreateSound(const char16_t* name, CSoundHandle* handle, const SndPlayInfo* info) {
    using namespace SndCacheDetail;
    char16_t key[NAME_CHARS];
    StrCopy(key, name, NAME_CHARS);
    const uint32_t hash = StrHashI(key, uint32_t(-1));
    const uint32_t controls = info->flags & SND_FLAG_BUFFER_CONTROLS;
    // Names match without regard to case. The buffer controls must match too, because the master
    // is created once with the entry's flags and then shared, so one file can have several
    // entries.
    CSndCacheImp* entry = s_entries.FindIf(hash, [&](const CSndCacheImp* node) {
        return (node->m_flags & SND_FLAG_BUFFER_CONTROLS) == controls &&
               !StrCmpI(node->m_name, key, uint32_t(-1));
    });
    if (entry) {
        if ((info->flags & SND_FLAG_UNIQUE) && entry->m_sounds.Head())
            return;
    } else {
        entry = new (s_entryPool.Alloc(sizeof(CSndCacheImp), "CSndCacheImp")) CSndCacheImp;
        entry->m_flags = info->flags;
        StrCopy(entry->m_name, key, NAME_CHARS);
        s_entries.Add(entry, hash);
        uint32_t error = 0;
        entry->m_file = reinterpret_cast<HandleRec*>(FileOpen(key, FILE_OPEN_READ, &error));
        // The failed entry stays in the table, so later requests for the name neither open the
        // file nor log again until the entry is deleted.
        if (!entry->m_file) {
            LogNotFound(key);
            entry->m_valid = false;
        }
        // Linked before ProcessEntry, which returns early while the file or decode is unfinished
        // and relies on this link to be called again.
        s_pending.LinkTail(entry);
    }
    SndSoundCreate(entry, handle, info, info->flags);
    ProcessEntry(entry);
}

void SndCacheProcessPending() {
    using namespace SndCacheDetail;
    CSndCacheImp* next = nullptr;
    for (CSndCacheImp* entry = s_pending.Head(); entry; entry = next) {
        next = s_pending.Next(entry);
        ProcessEntry(entry);
    }
}

// Deletes entries from the one released longest ago until the total is below the limit: with 16 MB
// allowed and 20 held, an oldest entry of 5 MB is enough. Entries with sounds are not on the list,
// so the total can stay above the limit.
void SndCacheEvict() {
    using namespace SndCacheDetail;
    while (s_cacheBytes >= s_limit && s_lru.Head())
        DeleteEntry(s_lru.Head());
}

// Goes through the whole table, not the LRU list: scripts stay and the rest goes. The sounds of
// those entries must be gone first, as DeleteEntry asserts.
void SndCacheDropUnused() {
    using namespace SndCacheDetail;
    CSndCacheImp* next = nullptr;
    for (CSndCacheImp* entry = s_entries.Head(); entry; entry = next) {
        next = s_entries.Next(entry);
        if (!entry->m_script)
            DeleteEntry(entry);
    }
}

void SndCacheShutdown() {
    using namespace SndCacheDetail;
    while (CSndCacheImp* entry = s_entries.Head())
        DeleteEntry(entry);
    s_entryPool.Destroy();
    SND_ASSERT_TEXT(!s_pending.Head(), "!s_pending.Head()");
    SND_ASSERT_TEXT(!s_lru.Head(), "!s_lru.Head()");
    s_streamingSounds = 0;
}

// The walk reads the next sound after the call, so SndSoundOnTypeVolume must not delete the sound
// it is given.
void SndUpdateTypeSounds(uint32_t type) {
    using namespace SndCacheDetail;
    for (CSndCacheImp* entry = s_entries.Head(); entry; entry = s_entries.Next(entry)) {
        for (CSoundImp* sound = entry->m_sounds.Head(); sound; sound = entry->m_sounds.Next(sound))
            SndSoundOnTypeVolume(sound, type);
    }
}

uint32_t SndCacheBytes() {
    return SndCacheDetail::s_cacheBytes;
}

uint32_t SndCacheTaskCount() {
    return SndCacheDetail::s_tasksInFlight;
}

// Called by the constructor of the whole-file decode task, with SndCacheTaskEnded in its
// destructor, so a finished decode still counts until it is deleted. Streams do not count.
void SndCacheTaskStarted() {
    ++SndCacheDetail::s_tasksInFlight;
}

void SndCacheTaskEnded() {
    ASSERT(SndCacheDetail::s_tasksInFlight);
    --SndCacheDetail::s_tasksInFlight;
}

uint32_t SndGetStreamingCount() {
    return SndCacheDetail::s_streamingSounds;
}

void SndStreamingCountAdd(int32_t delta) {
    SndCacheDetail::s_streamingSounds += uint32_t(delta);
}

// ---- Entry operations ----

void CSndCacheImp::AddSound(CSoundImp* sound) {
    m_sounds.LinkTail(sound);
    // An entry with a sound must leave the LRU list, or SndCacheEvict could delete it in use.
    m_lruLink.Unlink();
}

void CSndCacheImp::RemoveSound(CSoundImp* sound) {
    sound->m_entryLink.Unlink();
    // The tail is the most recent release; SndCacheEvict takes from the head.
    if (!m_sounds.Head())
        SndCacheDetail::s_lru.LinkTail(this);
}

// Takes one ring's size off the books, where AddStreamBytes puts one on. Two streams of the same
// file charge m_bufferSize twice, so the value must not change between the paired calls.
uint32_t CSndCacheImp::ReleaseStreamBytes() {
    SND_ASSERT_TEXT(SndCacheDetail::s_cacheBytes >= m_bufferSize, "s_cacheBytes >= m_bufferSize");
    SND_ASSERT_TEXT(m_cacheBytes >= m_bufferSize, "m_cacheBytes >= m_bufferSize");
    SndCacheDetail::s_cacheBytes -= m_bufferSize;
    m_cacheBytes -= m_bufferSize;
    return m_bufferSize;
}

uint32_t CSndCacheImp::AddStreamBytes() {
    m_cacheBytes += m_bufferSize;
    SndCacheDetail::s_cacheBytes += m_bufferSize;
    return m_bufferSize;
}

SndDeviceBuffer* CSndCacheImp::DuplicateBuffer() {
    if (!m_valid)
        return nullptr;
    SND_ASSERT_TEXT(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!m_master)
        return nullptr;
    SndDeviceBuffer* copy = SndDev().Duplicate(m_master);
    if (copy)
        return copy;
    // When duplication fails, the entry gives up its master and its whole charge. m_cacheBytes
    // becomes 0 so that DeleteEntry does not subtract it again.
    SndDev().Release(m_master);
    m_master = nullptr;
    SND_ASSERT_TEXT(SndCacheDetail::s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
    SndCacheDetail::s_cacheBytes -= m_cacheBytes;
    m_cacheBytes = 0;
    return nullptr;
}

HDecodeTask CSndCacheImp::CreateStreamTask() {
    if (!m_fileData)
        return nullptr;
    return SndDecodeTaskCreate(m_fileData, m_flags, m_filter);
}

// Returns 0 while the stream is still opening. A nonzero result with a null buffer means there is
// no stream to play, and the entry's format and size are then left alone.
uint32_t CSndCacheImp::PollStreamTask(HDecodeTask* task, SndDeviceBuffer** buffer) {
    WAVEFORMATEX format{};
    uint32_t bytes = 0;
    const uint32_t done = SndDecodeTaskGetResult(task, buffer, &bytes, &format);
    if (done && *buffer) {
        m_format = format;
        m_bufferSize = bytes;
    }
    return done;
}

void CSndCacheImp::TickLevel(uint32_t ms) {
    if (!m_filter)
        return;
    SndFilterSetAdvance(m_filter, ms);
    SndFilterGetLevel(m_filter, &m_level);
}
