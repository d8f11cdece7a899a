// Map manifests and the mission cache: the lists of files a map needs, handed to the content
// download by priority, and per mission the manifest version last completed, kept for a day in
// archive file 5 so that the server and client walk only the missions that changed.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/IdCache.h"
#include "Base/Services/Riff.h"
#include "Engine/Frame/Frame.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionManifestDetail {

// Turns manifest messages into file downloads and remembers which mission versions have been
// completed. A phase message picks one of two buffers, data messages fill it, and the download
// message decodes both, weighs the request against the running one and hands the files to the
// download callbacks. When these report completion, the version is confirmed in the cache, and for
// type 3 the next queued mission is queried. The cache must be loaded before it is read or saved,
// and its two flags decide whether a save writes anything.
constexpr uint32_t FLAG_DIRTY = 0x02;
constexpr uint32_t FLAG_LOADED = 0x04;
constexpr uint32_t DOWNLOAD_LOW_PRIORITY = 0x08;
constexpr uint32_t CHUNK_HEADER = 0, CHUNK_MASK = 1, CHUNK_VERSIONS = 2;
constexpr uint32_t HEADER_BYTES = 12;
constexpr uint32_t VERSIONS_BYTES = MISSIONS * 4;
constexpr uint32_t SEND_MANIFEST_DONE = 136;
constexpr uint32_t SEND_MASK = 146;
constexpr uint32_t SEND_QUERY = 147;
constexpr uint32_t DATA_OFFSET = 8;  // after the id and the count

// One row per manifest type, indexed by the type in the download message. A larger priority number
// wins: type 0 with 3 stops a running type 3 with 1, while type 3 is dropped when type 1 with 2 is
// running.
struct ManifestType {
    uint32_t downloadFlags;
    uint32_t priority;
    bool callWhenDone;
    bool listFlag;
};
constexpr ManifestType kTypes[MANIFEST_TYPES] = {
    {0x03, 3, true, true},
    {0x11, 2, true, true},
    {0x01, 3, false, true},
    {0x09, 1, true, false},
};

// The versions outlast the period, while the mask holds one bit per mission confirmed within it.
// Emptying the mask therefore makes the missions unconfirmed without forgetting their versions.
struct Cache {
    uint32_t versions[MISSIONS];
    uint32_t flags;
    uint64_t time;
    uint8_t mask[MISSION_MASK_BYTES];
};

struct Manifest {
    TArray<uint8_t> phaseData[2];
    // The version from the download message; it is written to the cache when the manifest is done.
    uint32_t value = 0;
    // MISSIONS is one past the last valid id and stands for no map, just as MANIFEST_TYPES in type
    // stands for no running download.
    uint32_t mapId = MISSIONS;
    uint32_t phase = MANIFEST_PHASE_NONE;
    TArray<uint32_t> queryQueue;
    // Index of the next mission to query; entries before it have been sent. The queue is emptied
    // only once the head reaches its end.
    uint32_t queryHead = 0;
    uint32_t type = MANIFEST_TYPES;
    Cache cache = {};
    // Built once per context; the pending files wait for the map's type 0 manifest.
    CIdCache skillFiles;
    bool skillFilesBuilt = false;
    TArray<uint32_t> skillFilesPending;

    // A download request ends the phases, whatever becomes of it.
    void FreePhases() {
        phaseData[0].Destroy();
        phaseData[1].Destroy();
        phase = MANIFEST_PHASE_NONE;
    }
    void Reset() {
        mapId = MISSIONS;
        phase = MANIFEST_PHASE_NONE;
        type = MANIFEST_TYPES;
    }
};

[[maybe_unused]] const unsigned s_manifestPart = MissionCliAddPart<Manifest, MISSION_PART_MANIFEST>();

const MissionDownloadOps kNoDownload = {};
// Never null, so callers test only the single callbacks, each of which may be missing.
const MissionDownloadOps* s_ops = &kNoDownload;

Manifest& Get() {
    return MissionCliPart<Manifest, MISSION_PART_MANIFEST>();
}

void EmptyCache(Cache& cache, uint32_t flags) {
    std::memset(cache.versions, 0, sizeof(cache.versions));
    std::memset(cache.mask, 0, sizeof(cache.mask));
    cache.time = 0;
    cache.flags = flags;
}

// Copies the three chunks when the file is a mission cache of this size.
bool ReadCacheFile(const void* data, uint32_t bytes, Cache& cache) {
    if (RiffGetType(bytes, data) != MISSION_CACHE_RIFF_TYPE)
        return false;
    HRiff riff = RiffOpen(0, bytes, data);
    if (!riff)
        return false;
    uint32_t headerBytes = 0, maskBytes = 0, versionBytes = 0;
    const auto* header = static_cast<const uint8_t*>(RiffChunkRead(riff, CHUNK_HEADER, &headerBytes));
    const void* mask = RiffChunkRead(riff, CHUNK_MASK, &maskBytes);
    const void* versions = RiffChunkRead(riff, CHUNK_VERSIONS, &versionBytes);
    uint32_t count = 0;
    // A missing header, or one of another size, leaves the count at 0, which cannot equal
    // MISSIONS, so the file is refused.
    if (header && headerBytes == HEADER_BYTES)
        std::memcpy(&count, header + 8, 4);
    const bool ok = count == MISSIONS && maskBytes == MISSION_MASK_BYTES && versionBytes == VERSIONS_BYTES;
    // The cache is written only after all three chunks have passed, so a refused file leaves it
    // untouched.
    if (ok) {
        std::memcpy(&cache.time, header, 8);
        std::memcpy(cache.mask, mask, MISSION_MASK_BYTES);
        std::memcpy(cache.versions, versions, VERSIONS_BYTES);
    }
    if (header)
        RiffChunkRelease(riff, CHUNK_HEADER);
    if (mask)
        RiffChunkRelease(riff, CHUNK_MASK);
    if (versions)
        RiffChunkRelease(riff, CHUNK_VERSIONS);
    RiffClose(riff);
    return ok;
}

void LoadCache() {
    Cache& cache = Get().cache;
    if (cache.flags & FLAG_LOADED)
        return;
    char16_t path[3];
    MakeArchiveFilePath(MISSION_CACHE_FILE_ID, path);
    uint32_t bytes = 0;
    void* data = FileLoadAll(path, &bytes);
    const bool read = data && ReadCacheFile(data, bytes, cache);
    if (data)
        FileLoadFree(data);
    if (!read) {
        // Without a usable file the cache starts empty but counts as loaded, so the file is not
        // tried again, and dirty, so the next save writes one.
        EmptyCache(cache, FLAG_LOADED | FLAG_DIRTY);
        return;
    }
    const uint64_t now = TimeGetFileTime();
    // The first test guards the unsigned subtraction: a stored time ahead of the clock would
    // otherwise wrap. Such a cache is treated as expired.
    if (now >= cache.time && now - cache.time <= MISSION_CACHE_PERIOD) {
        cache.flags = FLAG_LOADED;
    } else {
        // Expiry clears the confirmations and starts a new period, but the versions stay for
        // comparison with those the server sends.
        std::memset(cache.mask, 0, sizeof(cache.mask));
        cache.time = now;
        cache.flags = FLAG_LOADED | FLAG_DIRTY;
    }
}

void SaveCache() {
    Cache& cache = Get().cache;
    // Both flags are needed. A cache that is dirty but not loaded, as MissionCliCancelManifest
    // leaves it, must not overwrite the file with zeros.
    if ((cache.flags & (FLAG_LOADED | FLAG_DIRTY)) != (FLAG_LOADED | FLAG_DIRTY))
        return;
    cache.flags &= ~FLAG_DIRTY;
    HRiff riff = RiffCreate(MISSION_CACHE_RIFF_TYPE);
    TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, CHUNK_HEADER);
    chunk->SetCount(HEADER_BYTES);
    const uint32_t count = MISSIONS;
    // The header is 8 bytes of time and then 4 bytes of mission count, the layout ReadCacheFile
    // expects.
    std::memcpy(chunk->Ptr(), &cache.time, 8);
    std::memcpy(chunk->Ptr() + 8, &count, 4);
    RiffChunkWriteEnd(riff, CHUNK_HEADER);
    chunk = RiffChunkWriteBegin(riff, CHUNK_MASK);
    chunk->SetCount(MISSION_MASK_BYTES);
    std::memcpy(chunk->Ptr(), cache.mask, MISSION_MASK_BYTES);
    RiffChunkWriteEnd(riff, CHUNK_MASK);
    chunk = RiffChunkWriteBegin(riff, CHUNK_VERSIONS);
    chunk->SetCount(VERSIONS_BYTES);
    std::memcpy(chunk->Ptr(), cache.versions, VERSIONS_BYTES);
    RiffChunkWriteEnd(riff, CHUNK_VERSIONS);
    TArray<uint8_t> out(256);
    RiffSave(riff, &out);
    RiffClose(riff);
    char16_t path[3];
    MakeArchiveFilePath(MISSION_CACHE_FILE_ID, path);
    if (!FileSaveAll(path, out.Ptr(), out.Count()))
        LogMsg(LOG_ERROR, "Mission cache not written");
}

void MarkConfirmed(uint32_t mission, uint32_t version) {
    LoadCache();
    Cache& cache = Get().cache;
    // Mission 19 is bit 3 of byte 2, so the value is 0x08. The caller must have checked that the
    // mission is below MISSIONS.
    const uint8_t bit = uint8_t(1u << (mission % 8));
    // An entry that is already confirmed at this version does not make the cache dirty, which
    // spares SaveCache a write.
    if ((cache.mask[mission / 8] & bit) && cache.versions[mission] == version)
        return;
    cache.mask[mission / 8] |= bit;
    cache.versions[mission] = version;
    cache.flags |= FLAG_DIRTY;
}

void QueryNext() {
    Manifest& m = Get();
    // One query goes out per call. With missions 7 and 12 queued, the first call sends 7, the
    // second 12, and the third finds the queue used up and sends the mask of confirmed missions
    // instead.
    if (m.queryHead >= m.queryQueue.Count()) {
        m.queryQueue.Destroy();
        m.queryHead = 0;
        CCliRecord message(SEND_MASK);
        message.Dword(MISSION_MASK_BYTES);
        message.Bytes(m.cache.mask, MISSION_MASK_BYTES);
        MissionCliSend(message);
        return;
    }
    CCliRecord message(SEND_QUERY);
    message.Dword(m.queryQueue[m.queryHead++]);
    MissionCliSend(message);
}

// Stops a running download without saving the cache.
void StopDownload() {
    Manifest& m = Get();
    if (m.type == MANIFEST_TYPES)
        return;
    // The completion callback is withdrawn before the files are cancelled, so that the cancelling
    // cannot confirm a manifest that was stopped halfway.
    if (s_ops->callWhenDoneCancel)
        s_ops->callWhenDoneCancel(MissionCliOnManifestDone);
    if (s_ops->cancelAll)
        s_ops->cancelAll();
    m.type = MANIFEST_TYPES;
    m.mapId = MISSIONS;
    m.value = 0;
}

}  // namespace MissionManifestDetail

bool MissionCliDecodeManifest(const uint8_t* data, uint32_t bytes, TArray<uint32_t>* ids) {
    ASSERT(ids);
    ids->Destroy();
    if (!bytes)
        return true;
    // A list that is not empty needs at least the 2-byte count and the 4-byte first id.
    if (bytes < 6)
        return false;
    uint16_t count;
    uint32_t id;
    std::memcpy(&count, data, 2);
    std::memcpy(&id, data + 2, 4);
    // The count is used only to recognise an empty list; otherwise the ids run to the end of the
    // data.
    if (!count)
        return true;
    ids->Add(id);
    for (uint32_t at = 6; at < bytes;) {
        const uint8_t step = data[at++];
        // Ids are stored as steps from the one before. After a first id of 10, the byte 4 gives
        // 15. One byte covers steps of 1 to 254; the marker 254 adds 255 to a 2-byte number, so a
        // stored 1 means a step of 256; the marker 255 adds a 4-byte number as it is.
        if (step < 254) {
            id += step + 1u;
        } else {
            const uint32_t size = step == 254 ? 2 : 4;
            // The position never passes the end, so the subtraction cannot wrap, and a number cut
            // off by the end is refused before it is read.
            if (bytes - at < size || ids->Count() >= MISSION_MANIFEST_IDS_MAX) {
                ids->Destroy();
                return false;
            }
            uint32_t v = 0;
            std::memcpy(&v, data + at, size);
            at += size;
            id += step == 254 ? v + 255u : v;
        }
        if (ids->Count() >= MISSION_MANIFEST_IDS_MAX) {
            ids->Destroy();
            return false;
        }
        ids->Add(id);
    }
    return true;
}

void MissionCliSetDownloadOps(const MissionDownloadOps* ops) {
    // The table is kept by address, so it must live as long as it is set. Null brings back the
    // empty table.
    MissionManifestDetail::s_ops = ops ? ops : &MissionManifestDetail::kNoDownload;
}

bool MissionCliRecvManifestPhase(const void* record, void*) {
    const uint32_t phase = CliMsgDword(record, 4);
    if (phase > 1)
        return CliMsgBad(record, "Invalid manifest phase");
    MissionManifestDetail::Manifest& m = MissionManifestDetail::Get();
    // Only the chosen phase is emptied; data already collected for the other one stays for the
    // download message.
    m.phaseData[phase].Destroy();
    m.phase = phase;
    return true;
}

bool MissionCliRecvManifestData(const void* record, void*) {
    MissionManifestDetail::Manifest& m = MissionManifestDetail::Get();
    if (m.phase == MANIFEST_PHASE_NONE)
        return CliMsgBad(record, "manifest data without a phase");
    const uint32_t bytes = CliMsgDword(record, 4);
    TArray<uint8_t>& data = m.phaseData[m.phase];
    // A phase may arrive in several pieces. Comparing with the space left avoids a sum that could
    // overflow on a huge byte count.
    if (bytes > MISSION_MANIFEST_BYTES_MAX - data.Count()) {
        data.Destroy();
        return CliMsgBad(record, "manifest longer than its bound");
    }
    data.Append(static_cast<const uint8_t*>(record) + MissionManifestDetail::DATA_OFFSET, bytes);
    return true;
}

bool MissionCliRecvManifestDownload(const void* record, void*) {
    using namespace MissionManifestDetail;
    Manifest& m = Get();
    const uint32_t type = CliMsgDword(record, 4);
    const uint32_t mapId = CliMsgDword(record, 8);
    const uint32_t value = CliMsgDword(record, 12);
    // The type and map id are checked before they serve as indexes, here into kTypes and later
    // into the cache.
    if (MissionCliGetMap() == MISSION_MAPS || type >= MANIFEST_TYPES || mapId >= MISSIONS) {
        m.FreePhases();
        return CliMsgBad(record, "manifest without a map, of an unknown type or map");
    }
    const ManifestType& row = kTypes[type];
    // Of the current rows only type 3 carries this flag, so only that type is dropped while a
    // loading screen is active.
    if ((row.downloadFlags & DOWNLOAD_LOW_PRIORITY) && s_ops->isLoadingScreenActive &&
        s_ops->isLoadingScreenActive()) {
        m.FreePhases();
        return true;
    }
    if (m.type != MANIFEST_TYPES) {
        const uint32_t running = kTypes[m.type].priority;
        if (row.priority > running) {
            StopDownload();
        } else if (row.priority < running) {
            m.FreePhases();
            return true;
        }
    }
    TArray<uint32_t> files, composites;
    if (!MissionCliDecodeManifest(m.phaseData[0].Ptr(), m.phaseData[0].Count(), &files) ||
        !MissionCliDecodeManifest(m.phaseData[1].Ptr(), m.phaseData[1].Count(), &composites)) {
        m.FreePhases();
        return CliMsgBad(record, "manifest list is corrupt");
    }
    // Both composite callbacks receive the file list itself and may change it, so they come before
    // the skill scan and the handover.
    if (type == 0 && MissionCliGetMap() == MISSION_MAP_OUTPOST && s_ops->compositeAllFiles)
        s_ops->compositeAllFiles(&files);
    if (s_ops->compositeManifestFiles)
        s_ops->compositeManifestFiles(composites.Ptr(), composites.Count(), &files);
    if (type != 2 && MissionCliGetMap() == MISSION_MAP_GAME) {
        for (uint32_t id : files) {
            // The set is empty until MissionCliBuildSkillFiles has run, and until then nothing
            // becomes pending.
            if (!id || !m.skillFiles.Contains(id))
                continue;
            if (m.skillFilesPending.Count() >= MISSION_SKILL_FILES_PENDING_MAX) {
                LogMsg(LOG_ERROR, "MissionCli: more than %u skill files pending; the rest is not preloaded",
                       MISSION_SKILL_FILES_PENDING_MAX);
                break;
            }
            m.skillFilesPending.Add(id);
        }
    }
    // The state is set before the callbacks run, because MissionCliOnManifestDone reads type, map
    // and version, and may be called as soon as it is registered.
    m.value = value;
    m.mapId = mapId;
    m.phase = MANIFEST_PHASE_NONE;
    m.type = type;
    if (s_ops->files)
        s_ops->files(files.Count(), files.Ptr(), row.downloadFlags);
    if (row.callWhenDone && s_ops->callWhenDone)
        s_ops->callWhenDone(MissionCliOnManifestDone, row.listFlag);
    m.FreePhases();
    return true;
}

void MissionCliOnManifestDone() {
    using namespace MissionManifestDetail;
    Manifest& m = Get();
    if (m.type == 3) {
        // The confirmation comes before QueryNext, so a mask sent at the end of the walk already
        // includes this mission.
        MarkConfirmed(m.mapId, m.value);
        SaveCache();
        QueryNext();
    } else if (m.type == 0) {
        if (MissionCliGetMap() == MISSION_MAP_GAME) {
            MarkConfirmed(m.mapId, m.value);
            SaveCache();
            if (m.skillFilesPending.Count()) {
                const MissionSkillIconsPreload preload = {m.skillFilesPending.Count(),
                                                          m.skillFilesPending.Ptr()};
                FrameBroadcastMsg(UI_MSG_SKILL_ICONS_PRELOAD, &preload, nullptr);
                // The broadcast payload points into this array, so it is freed only afterwards.
                m.skillFilesPending.Destroy();
            }
        }
        MissionCliSend(CCliRecord(SEND_MANIFEST_DONE));
    }
    m.type = MANIFEST_TYPES;
    m.mapId = MISSIONS;
    m.value = 0;
}

bool MissionCliRecvManifestVersions(const void* record, void*) {
    using namespace MissionManifestDetail;
    Manifest& m = Get();
    const uint32_t count = CliMsgDword(record, 4);
    // A record holds at most 16 pairs of 8 bytes from offset 8; pair 2 has its mission at 24 and
    // its version at 28.
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        const uint32_t mission = CliMsgDword(record, 8 + i * 8);
        const uint32_t version = CliMsgDword(record, 12 + i * 8);
        if (mission >= MISSIONS)
            return CliMsgBad(record, "mission id out of range");
        LoadCache();
        // An equal version only needs its bit set in the mask. A different one is queued, and the
        // cache takes the new version once that mission's manifest is done.
        if (version == m.cache.versions[mission]) {
            MarkConfirmed(mission, version);
        } else {
            // Only the missions still waiting count against the limit, not those already sent.
            if (m.queryQueue.Count() - m.queryHead >= MISSION_QUERY_QUEUE_MAX)
                return CliMsgBad(record, "too many missions to query");
            m.queryQueue.Add(mission);
        }
    }
    SaveCache();
    QueryNext();
    return true;
}

void MissionCliBuildSkillFiles() {
    MissionManifestDetail::Manifest& m = MissionManifestDetail::Get();
    if (m.skillFilesBuilt)
        return;
    // Set before the loop, so later calls return at once and the skill table is walked a single
    // time.
    m.skillFilesBuilt = true;
    for (uint32_t id = 0; id < SKILL_COUNT; ++id) {
        const ConstSkill* row = ConstSkillGet(id);
        for (uint32_t file : {row->images[0], row->images[1], row->fileId})
            if (file)
                m.skillFiles.Insert(file);
    }
}

bool MissionCliIsSkillFile(uint32_t fileId) {
    return fileId && MissionManifestDetail::Get().skillFiles.Contains(fileId);
}

void MissionCliStartQueryWalk() {
    MissionManifestDetail::LoadCache();
    MissionManifestDetail::QueryNext();
}

void MissionCliCancelManifest() {
    using namespace MissionManifestDetail;
    StopDownload();
    // Saving has to come before emptying, or confirmations not yet written would be lost. The
    // loaded flag is then clear, so the next LoadCache reads the file again.
    SaveCache();
    EmptyCache(Get().cache, FLAG_DIRTY);
}

void MissionCliRestartCache() {
    using namespace MissionManifestDetail;
    // Loading first keeps the known versions and sets the loaded flag, without which SaveCache
    // would write nothing.
    LoadCache();
    Cache& cache = Get().cache;
    std::memset(cache.mask, 0, sizeof(cache.mask));
    cache.time = TimeGetFileTime();
    cache.flags |= FLAG_DIRTY;
    SaveCache();
}
