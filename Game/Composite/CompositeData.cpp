/*
 * Reads the composite catalogue into three tables and answers lookups on them. A race row gives,
 * per profession and kind, a stretch of the shared id pool, and each pooled id is an index into
 * the entries, which hold the file ids. Loading validates the whole catalogue and leaves either
 * complete tables or empty ones. Pointers handed out point into these tables, so they are valid
 * only until the next load or free.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"

#include <cstring>

namespace {

// One race's lists: per profession and part type a count and the pool index of the first id.
struct CompositeRaceRow {
    uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_KINDS];
    // Offsets index s_ids, which holds the lists of all races one after another.
    uint16_t offset[COMPOSITE_PROFESSIONS][COMPOSITE_KINDS];
};

TArray<CompositeRaceRow> s_type;
TArray<uint16_t> s_ids;
// A composite id is the index into this table; index 0 stands for no composite.
TArray<CompositeEntry> s_items;

// Bit 0 marks slots that hold textures, whose half-size version has the next file id. Slot 0 is
// geometry and has no such version.
constexpr uint8_t s_fileFlags[COMPOSITE_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

constexpr uint32_t FILE_ID_RESERVED_BIT = 0x80000000;
constexpr uint32_t FILE_ID_MAX_PATH = 4;

class CReader {
public:
    CReader(const uint8_t* data, uint32_t bytes) : m_data(data), m_left(bytes) {}
    bool U8(uint8_t* out) { return Take(out, 1); }
    bool U16(uint16_t* out) { return Take(out, 2); }
    bool U32(uint32_t* out) { return Take(out, 4); }
    uint32_t Left() const { return m_left; }

private:
    // A read that does not fit fails without moving the position or touching the output, so a
    // truncated image cannot cause a read past its end.
    bool Take(void* out, uint32_t size) {
        if (m_left < size)
            return false;
        memcpy(out, m_data, size);  // little-endian like the file
        m_data += size;
        m_left -= size;
        return true;
    }
    const uint8_t* m_data;
    uint32_t m_left;
};

// Besides the lengths, every value that later lookups index tables with is checked here, so that
// no catalogue can reach their assertions.
bool Parse(const uint8_t* data, uint32_t bytes) {
    CReader r(data, bytes);
    uint8_t races = 0;
    if (!r.U8(&races))
        return false;
    s_type.SetCount(races);
    for (uint32_t race = 0; race < races; ++race) {
        CompositeRaceRow& row = s_type[race];
        for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
            for (uint32_t t = 0; t < COMPOSITE_KINDS; ++t) {
                uint16_t n = 0;
                if (!r.U16(&n))
                    return false;
                // Offsets are kept in 16 bits: a list starting past them would wrap.
                if (n && s_ids.Count() > 0xFFFF)
                    return false;
                row.count[p][t] = n;
                row.offset[p][t] = uint16_t(s_ids.Count());
                // Checking the list's whole size before growing the pool keeps a corrupt count
                // from reserving space for data that is not there, and lets the reads below go
                // unchecked.
                if (uint32_t(n) * 2 > r.Left())
                    return false;
                uint16_t* ids = s_ids.New(n);
                for (uint32_t i = 0; i < n; ++i)
                    r.U16(&ids[i]);
            }
    }
    // Entries run to the end of the data with no count, and one to three leftover bytes are
    // ignored.
    while (r.Left() >= 4) {
        // Zeroed first, so a slot the file does not supply reads as 0, meaning no file.
        CompositeEntry entry{};
        r.U32(&entry.info);
        if ((entry.info >> COMPOSITE_INFO_KIND_SHIFT) >= COMPOSITE_KINDS ||
            ((entry.info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF) >= COMPOSITE_PROFESSIONS)
            return false;
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            // The low bits of info say which file ids follow, so entries vary in length: with bits
            // 0 and 2 set, an entry takes 12 bytes, and the second id goes to slot 2.
            if (!(entry.info & (1u << slot)))
                continue;
            if (!r.U32(&entry.file[slot]) || (entry.file[slot] & FILE_ID_RESERVED_BIT))
                return false;
        }
        s_items.Add(entry);
    }
    // A listed id names an entry; 0 is "none" and never listed.
    for (uint16_t id : s_ids)
        if (!id || id >= s_items.Count())
            return false;
    return true;
}

}  // namespace

void CompositeDataFree() {
    s_ids.Destroy();
    s_items.Destroy();
    s_type.Destroy();
}

// The old tables go first, and a failed parse frees what it had filled, so no partial catalogue
// stays behind.
bool CompositeDataParse(const uint8_t* data, uint32_t bytes) {
    CompositeDataFree();
    if (Parse(data, bytes))
        return true;
    CompositeDataFree();
    return false;
}

uint32_t CompositeDataRaceCount() {
    return s_type.Count();
}

uint32_t CompositeDataPoolCount() {
    return s_ids.Count();
}

bool CompositeDataLoad(uint32_t fileId) {
    CompositeDataFree();
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    uint32_t error = 0;
    HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(LOG_ERROR, "Failed to open composite data file %#x (error %u)", fileId, error);
        return false;
    }
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    const bool ok = data && CompositeDataParse(static_cast<const uint8_t*>(data), bytes);
    // The data is released before the file is closed, because releasing it needs the file handle.
    if (data)
        FileFreeData(file, data);
    HandleClose(file);
    // A failed read is reported before the parse result is looked at, so only a file that was read
    // and found corrupt gets deleted.
    if (!data) {
        LogMsg(LOG_ERROR, "Failed to read composite data file %#x", fileId);
        return false;
    }
    if (!ok) {
        // Without the file the next start fetches a fresh copy.
        ArchiveFileDelete(nullptr, fileId);
        ArchiveSetFlush(nullptr, 1);
        LogMsg(LOG_ERROR, "Failed to parse composite data file (corrupt)");
        return false;
    }
    return true;
}

// On failure the tables are empty, and the reason has been logged by this function or by the
// loader.
bool CompositeInitialize() {
    if (!CompositeDataLoad(COMPOSITE_DATA_FILE_ID))
        return false;
    // Every player is built from some complete combination; a catalogue without one would fail
    // the first player shown.
    if (!CompositeAnyPlayerAssets()) {
        LogMsg(LOG_ERROR, "The composite catalogue has no complete player model");
        CompositeDataFree();
        return false;
    }
    return true;
}

// Returns a pointer into the id pool and its length, or null with a count of 0. An empty list
// falls back to the row of the profession's chapter, so a race need not repeat lists it shares.
const uint16_t* CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    if (!(profession < COMPOSITE_PROFESSIONS))
        AssertFailed("profession < arrsize(s_type[0].count)", __FILE__, __LINE__);
    if (!(type < COMPOSITE_KINDS))
        AssertFailed("type < arrsize(s_type[0].count[0])", __FILE__, __LINE__);
    if (!count)
        AssertFailed("count", __FILE__, __LINE__);
    *count = 0;
    if (race >= s_type.Count())
        return nullptr;
    if (!s_type[race].count[profession][type]) {
        // Chapters count from 1 and rows from 0: chapter 3 uses row 2, while chapter 0 or a
        // chapter beyond the table uses row 0. Row 0 exists because the race was already checked
        // against the table.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        race = chapter ? chapter - 1 : 0;
        if (race >= s_type.Count())
            race = 0;
        if (!s_type[race].count[profession][type])
            return nullptr;
    }
    *count = s_type[race].count[profession][type];
    return s_ids.Ptr() + s_type[race].offset[profession][type];
}

const CompositeEntry* CompositeDataGetEntry(CompositeId id) {
    if (!id)
        AssertFailed("id != 0", __FILE__, __LINE__);
    if (!(id < s_items.Count()))
        AssertFailed("id < s_items.Count()", __FILE__, __LINE__);
    return &s_items[id];
}

const CompositeEntry* CompositeDataGetEntries(uint32_t* count) {
    if (!count)
        AssertFailed("count", __FILE__, __LINE__);
    *count = s_items.Count();
    return s_items.Ptr();
}

uint32_t CompositeDataIsTextureFile(uint32_t slot) {
    if (!(slot < COMPOSITE_FILE_SLOTS))
        AssertFailed("file < arrsize(s_fileFlags)", __FILE__, __LINE__);
    return s_fileFlags[slot] & 1;
}

// The buffer must hold at least four characters, even though callers of MakeArchiveFilePath in
// this module pass three.
void CompositeMakeFilePath(uint32_t fileId, char16_t* path, uint32_t pathLength) {
    if (!fileId)
        AssertFailed("fileId", __FILE__, __LINE__);
    if (fileId & FILE_ID_RESERVED_BIT)
        AssertFailed("!(fileId & FILE_ID_RESERVED_BIT)", __FILE__, __LINE__);
    if (!(pathLength >= FILE_ID_MAX_PATH))
        AssertFailed("pathLength >= FILE_ID_MAX_PATH", __FILE__, __LINE__);
    MakeArchiveFilePath(fileId, path);
}

uint32_t CompositeGetKind(CompositeId id) {
    // An unknown id yields COMPOSITE_KINDS, which no entry can have because parsing rejects it.
    if (!id || id >= s_items.Count())
        return COMPOSITE_KINDS;
    return s_items[id].info >> COMPOSITE_INFO_KIND_SHIFT;
}

uint32_t CompositeIsItem(CompositeId id) {
    // Compares only the bits from 22 up, so the lower bits of info cannot affect the result; the
    // limit equals 14 << 22. Unknown ids count as no item.
    return id && id < s_items.Count() && (s_items[id].info & 0xFFC00000) >= 0x3800000;
}

uint32_t CompositeMatches(CompositeId id, uint32_t profession, uint32_t kind) {
    if (!id || id >= s_items.Count())
        return 0;
    const uint32_t info = s_items[id].info;
    return (info >> COMPOSITE_INFO_KIND_SHIFT) == kind &&
           ((info >> COMPOSITE_INFO_PROFESSION_SHIFT) & 0xF) == profession;
}

// Appends to files without clearing it or removing duplicates, so an id given twice adds its files
// twice.
void CompositeEnumManifestFiles(uint32_t idCount, const CompositeId* ids, TArray<uint32_t>* files) {
    if (!(!idCount || ids))
        AssertFailed("!idCount || ids", __FILE__, __LINE__);
    if (!files)
        AssertFailed("files", __FILE__, __LINE__);
    for (uint32_t i = 0; i < idCount; ++i) {
        // The ids come from the server's manifest: one the catalogue does not hold names no file.
        if (!ids[i] || ids[i] >= s_items.Count()) {
            LogMsg(LOG_ERROR, "Composite %u of a manifest is not in the catalogue (%u entries): skipped",
                   ids[i], s_items.Count());
            continue;
        }
        const CompositeEntry* entry = CompositeDataGetEntry(ids[i]);
        // Only logged: the files of a non-item composite are still added.
        if ((entry->info >> COMPOSITE_INFO_KIND_SHIFT) < COMPOSITE_KIND_ITEM)
            LogMsg(LOG_PERF, "Non-item composite %u requested for manifest", ids[i]);
        if (entry->info & COMPOSITE_INFO_DEVELOPMENT)
            continue;
        for (uint32_t id : entry->file)
            if (id)
                files->Add(id);
    }
}

void CompositeEnumAllFiles(TArray<uint32_t>* files) {
    if (!files)
        AssertFailed("files", __FILE__, __LINE__);
    // Starts at 1 because entry 0 is never a usable composite.
    for (uint32_t i = 1; i < s_items.Count(); ++i) {
        const CompositeEntry& entry = s_items[i];
        if (entry.info & COMPOSITE_INFO_DEVELOPMENT)
            continue;
        // Texture slots are listed by their half-size file, other slots unchanged: 0x5000 becomes
        // 0x5001 in a texture slot and stays 0x5000 in the geometry slot.
        // CompositeEnumManifestFiles lists the ids as stored.
        for (uint32_t slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
            if (entry.file[slot])
                files->Add(entry.file[slot] + (s_fileFlags[slot] & 1));
    }
}
