/*
 * Merges the animation sequences of other model files into a model's own sequence and event
 * tables. MdlCombineAnimations enters the model itself as entry 0, then CCombiner follows the file
 * names, depth first, and keeps the files whose skeletons parse and match the model's. The
 * sequences are then sorted by id, the earliest entry winning, and rewritten with event ranges
 * that fit the joined event table. Rows point into bytes held by the entries or the caller, so
 * both must stay in place until the new tables are built.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelBloatInt.h"
#include "Engine/Model/ModelFile.h"

#include <algorithm>
#include <cstring>

namespace ModelBloatAnimDetail {

using namespace ModelBloatShared;
using ModelReadShared::Cursor;

// The last header byte read is at 0x57, so 88 bytes cover every offset used below.
constexpr uint32_t SKELETON_HEADER = 88;
// Rows past this limit are cut after sorting by id, so the highest ids are the ones lost.
constexpr uint32_t MAX_SEQUENCES = 65535;

// One skeleton taking part in the combination: the model's own first, then each accepted file.
struct Entry {
    // The resolved path, or the model's name for entry 0; Listed compares against it to refuse a
    // file twice.
    TArray<char16_t> name;
    TArray<uint8_t> skeleton;  // the file's run-time chunk 4001 (empty for the model's own)
    // Records of 23 bytes, inside skeleton for a file and inside the caller's array for the
    // model's own entry.
    const uint8_t* sequences;
    uint32_t sequenceCount;
    // Five bytes per event: with 3 events the times fill bytes 0 to 11 and the ids bytes 12 to 14.
    const uint8_t* events;  // times, then ids
    uint32_t eventCount;
};

// Steps over a run-time skeleton chunk section by section; false unless it ends exactly at the end.
bool WalkPartialSkeleton(const uint8_t* data, uint32_t bytes, Entry* e) {
    Cursor c{data, bytes};
    if (!c.Has(SKELETON_HEADER))
        return false;
    // Counts are widened to 64 bits so that products do not wrap: 0x10000000 cylinders of 16 bytes
    // would come to 0 in 32 bits.
    const uint64_t cylinders = c.U32(0x14), sequences = c.U32(0x18), bones = c.U32(0x2C), links = c.U32(0x34);
    const uint64_t visTracks = c.U32(0x38), events = c.U16(0x3C), paired = c.U16(0x3E);
    const uint64_t soundEvents = c.U32(0x40), soundRecords = c.U32(0x44), texTransforms = c.U32(0x48);
    const uint64_t keys1 = c.U16(0x50), records16 = c.U16(0x52);
    // Pairs of record count and key size, in the order the tables follow each other in the chunk.
    const uint64_t keyTables[5][2] = {
        {keys1, 8}, {data[0x54], 8}, {data[0x55], 8}, {data[0x56], 5}, {data[0x57], 20}};
    c.pos = SKELETON_HEADER;
    if (!c.Take(cylinders * 16 + links * 24 + bones * 16, nullptr))
        return false;
    // A bone has three 16-bit counts, the first and third for 16-byte items and the second for
    // 20-byte ones. Counts 2, 1 and 3 make 6 + 5 * 16 + 20 = 106 bytes. The counts are read only
    // after Has(6) has passed.
    for (uint64_t i = 0; i < bones; ++i) {
        if (!c.Has(6) ||
            !c.Take(6 + (uint64_t(c.U16(c.pos)) + c.U16(c.pos + 4)) * 16 + uint64_t(c.U16(c.pos + 2)) * 20,
                    nullptr))
            return false;
    }
    for (uint64_t i = 0; i < visTracks; ++i) {
        if (!c.Has(12))
            return false;
        if (c.U32(c.pos + 4) > 0xFFFF) {
            LogMsg(LOG_ERROR, "PartialSkeleton decomp error");
            return false;
        }
        if (!c.Take(12 + uint64_t(c.U32(c.pos + 4)) * 4, nullptr))
            return false;
    }
    // Events and sequences are the two sections the combination needs, so their addresses are
    // noted before the cursor moves past them.
    if (!c.Has(events * 5))
        return false;
    e->events = data + c.pos;
    e->eventCount = uint32_t(events);
    c.pos += events * 5;
    if (!c.Has(sequences * 23))
        return false;
    e->sequences = data + c.pos;
    e->sequenceCount = uint32_t(sequences);
    c.pos += sequences * 23;
    for (uint64_t i = 0; i < records16; ++i)
        if (!c.Has(16) || !c.Take(16 + uint64_t(c.U32(c.pos + 12)) * 4, nullptr))
            return false;
    // Takes the fixed 20-byte part of each texTransforms record; the parts of varying length
    // follow in the loop below.
    if (!c.Take(soundEvents * 22 + soundRecords * 12 + texTransforms * 20, nullptr))
        return false;
    for (uint64_t i = 0; i < texTransforms; ++i)
        if (!c.Has(4) || !c.Take(4 + (uint64_t(c.U16(c.pos)) + c.U16(c.pos + 2)) * 16, nullptr))
            return false;
    // Each record has an 8-byte head with its key count at offset 4: 3 keys of 20 bytes make 68
    // bytes.
    for (const auto& table : keyTables)
        for (uint64_t i = 0; i < table[0]; ++i)
            if (!c.Has(8) || !c.Take(8 + uint64_t(c.U32(c.pos + 4)) * table[1], nullptr))
                return false;
    return c.Take(paired * 12, nullptr) && c.pos == c.size;
}

// Appends a copy, so the file's own buffer can be freed here and the caller may close the file. An
// empty file counts as a failure.
bool ReadAll(HFile file, TArray<uint8_t>* out) {
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    if (data)
        out->Append(static_cast<const uint8_t*>(data), bytes);
    if (data)
        FileFreeData(file, data);
    return bytes != 0;
}

class CCombiner {
public:
    CCombiner(const char16_t* modelName, uint32_t skeletonId, uint32_t visId, uint32_t boneCount)
        : m_modelName(modelName), m_skeletonId(skeletonId), m_visId(visId), m_boneCount(boneCount) {}
    // Reads the names of a chunk 3005 and takes in every file that matches, depth first.
    // namingFile is the file whose chunk it is: plain names are relative to its directory.
    void AddNames(const uint8_t* chunk, uint32_t bytes, uint32_t depth, const char16_t* namingFile);
    // Handed out by reference so that MdlCombineAnimations can put the model's own entry first;
    // the combiner deletes that one too.
    TArray<Entry*>& Entries() { return m_entries; }
    ~CCombiner() {
        for (Entry* e : m_entries)
            delete e;
    }
    // Names are appended in the order files are accepted, so the first name belongs to entry 1,
    // the second to entry 2.
    TArray<uint8_t> m_names;  // chunk 4008 body after the count
    uint32_t m_accepted = 0;

private:
    void AddFile(const char16_t* name, uint32_t depth, const char16_t* namingFile);
    bool Listed(const char16_t* name) const;

    const char16_t* m_modelName;
    // Values from the model's skeleton header that a file must share to be accepted.
    uint32_t m_skeletonId, m_visId, m_boneCount;
    TArray<Entry*> m_entries;
};

bool CCombiner::Listed(const char16_t* name) const {
    for (const Entry* e : m_entries)
        if (!StrCmpI(e->name.Ptr(), name, UINT32_MAX))
            return true;
    return false;
}

// A missing, short or differently versioned chunk adds nothing. The count is not checked against
// the size; a name that fails to parse ends the loop, and files taken before it stay.
void CCombiner::AddNames(const uint8_t* chunk, uint32_t bytes, uint32_t depth, const char16_t* namingFile) {
    if (!chunk || bytes < 8 || Read32(chunk) != 1)
        return;
    const uint32_t count = Read32(chunk + 4);
    const uint8_t* cursor = chunk + 8;
    for (uint32_t i = 0; i < count; ++i) {
        TArray<char16_t> store;
        const char16_t* name = RiffParseString(&cursor, chunk + bytes, &store);
        if (!name)
            return;
        AddFile(name, depth, namingFile);
    }
}

// Resolves, opens, checks and records one file, then follows the names in its packed form. A
// refusal is logged and ends only this file, so the caller goes on to the next name.
void CCombiner::AddFile(const char16_t* name, uint32_t depth, const char16_t* namingFile) {
    using ModelFileDetail::IsRelative;
    CFileDisplayName display(name);
    const FileId fileId = ExtractArchiveFileId(name);
    // A plain name is relative, and has a place only beside a model that has one on disk.
    if (!fileId && (!IsRelative(name) || IsRelative(m_modelName))) {
        LogMsgW(LOG_ERROR, u"failed to combine skeleton %s", display.Str());
        return;
    }
    TArray<char16_t> path;
    // Beside an archive file a plain name finds no directory; nor does one that leads above the root.
    if (!ModelResolvePath(namingFile, name, &path) || (!fileId && IsRelative(path.Ptr()))) {
        LogMsgW(LOG_ERROR, u"failed to combine skeleton %s", display.Str());
        return;
    }
    // A file already taking part (the model itself, or files naming each other) is not taken twice.
    if (Listed(path.Ptr()) || depth > 255) {
        LogMsgW(LOG_ERROR, u"failed to combine skeleton %s", display.Str());
        return;
    }
    HFile file = nullptr;
    if (fileId) {
        // The sequences come from the bloated stream, so an archive file must have been converted
        // before a model that names it.
        if (ArchiveFileExists(nullptr, fileId, MODEL_STREAM_BLOATED))
            file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
        if (!file) {
            LogMsg(LOG_ERROR, "MdlBloat: unable to find anim file 0x%x", fileId);
            return;
        }
    } else {
        file = FileOpen(path.Ptr(), FILE_OPEN_READ, nullptr);
        if (!file) {
            LogMsgW(LOG_ERROR, u"MdlBloat: unable to find anim file %s", display.Str());
            return;
        }
    }
    Entry* e = new Entry{};
    e->name.Assign(path.Ptr(), path.Count());
    TArray<uint8_t> bytes;
    const bool read = ReadAll(file, &bytes);
    HandleClose(file);
    bool accepted = false;
    if (!read) {
        LogMsg(LOG_ERROR, "MdlBloat: unable to lock file %x", fileId);
    } else if (HRiff riff = RiffGetType(bytes.Count(), bytes.Ptr()) == 2 ||
                                    RiffGetType(bytes.Count(), bytes.Ptr()) == 5
                                ? RiffOpen(RIFF_OPEN_KEEP_DATA, bytes.Count(), bytes.Ptr())
                                : nullptr) {
        uint32_t size = 0;
        const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkRead(riff, MODEL_CHUNK_SKELETON, &size));
        // The chunk is copied into the entry before it is parsed, because the event and sequence
        // pointers must outlast the riff and the file bytes.
        if (chunk)
            e->skeleton.Append(chunk, size);
        if (chunk)
            RiffChunkRelease(riff, MODEL_CHUNK_SKELETON);
        RiffClose(riff);
        // The walk has to come first: it proves that the 88-byte header is there, which the reads
        // at 0x0C, 0x2C and 0x10 below rely on.
        if (!chunk || !WalkPartialSkeleton(e->skeleton.Ptr(), e->skeleton.Count(), e)) {
            LogMsg(LOG_ERROR, "MdlBloat: Parse error");
        } else if (Read32(e->skeleton.Ptr() + 0x0C) != m_skeletonId) {
            LogMsg(LOG_ERROR, "MdlBloat: Model signatures differ");
        } else if (Read32(e->skeleton.Ptr() + 0x2C) != m_boneCount) {
            LogMsg(LOG_ERROR, "MdlBloat: Animation counts differ");
        } else if (Read32(e->skeleton.Ptr() + 0x10) != m_visId) {
            LogMsg(LOG_ERROR, "MdlBloat: Vis signatures differ");
        } else {
            accepted = true;
        }
    } else {
        LogMsg(LOG_ERROR, "failed to create riff");
    }
    // The entry is not in m_entries yet, so the destructor would not free it.
    if (!accepted) {
        LogMsgW(LOG_ERROR, u"failed to combine skeleton %s", display.Str());
        delete e;
        return;
    }
    // Added before the nested names are followed, so a file that names itself or one above it is
    // found by Listed and the recursion ends.
    m_entries.Add(e);
    ++m_accepted;
    // The loader joins every listed name to the top model's directory, where nested names start too.
    const char16_t* listed = path.Ptr();
    // Cuts the model's directory off the stored name. The last unit of top is its terminator: if
    // top is D:/m/ its count is 6, and D:/m/anim/run is stored as anim/run. A path outside that
    // directory is stored whole.
    if (!fileId) {
        TArray<char16_t> directory, top;
        ModelFileDetail::Directory(m_modelName, &directory);
        directory.Add(0);
        // Folded as the names below it are.
        if (ModelFoldPath(directory.Ptr(), &top) && top.Count() > 1 &&
            !StrCmpI(listed, top.Ptr(), top.Count() - 1))
            listed += top.Count() - 1;
    }
    Append(&m_names, listed, uint64_t(StrLen(listed) + 1) * 2);
    // The file's own animation files come from its packed form.
    HFile packed = fileId ? ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ, nullptr)
                          : FileOpen(path.Ptr(), FILE_OPEN_READ, nullptr);
    // The file stays accepted without a packed form; it just brings in no further files.
    if (!packed)
        return;
    TArray<uint8_t> packedBytes;
    ReadAll(packed, &packedBytes);
    HandleClose(packed);
    const uint32_t type = RiffGetType(packedBytes.Count(), packedBytes.Ptr());
    HRiff riff = type == 2 || type == 5
                     ? RiffOpen(RIFF_OPEN_KEEP_DATA, packedBytes.Count(), packedBytes.Ptr())
                     : nullptr;
    if (!riff)
        return;
    uint32_t size = 0;
    // Nested plain names are resolved against this file's path. The chunk is released only after
    // the recursion returns, since the names are parsed from it.
    if (const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkRead(riff, 3005, &size))) {
        AddNames(chunk, size, depth + 1, path.Ptr());
        RiffChunkRelease(riff, 3005);
    }
    RiffClose(riff);
}

struct Row {
    uint32_t id;
    // Index into the combiner's entries; a lower one wins when two skeletons share an id.
    uint32_t entry;
    const uint8_t* sequence;
};

}  // namespace ModelBloatAnimDetail

using namespace ModelBloatAnimDetail;

// Returns true with the outputs untouched when no file was accepted. It returns false for more
// than 256 skeletons, an own sequence with id 0 or no sequences at all, in each case before an
// output is changed. eventCount holds the model's own count on entry and the joined count
// afterwards.
bool MdlCombineAnimations(const MdlAnimFileSource& anims, const uint8_t* header, TArray<uint8_t>* sequences,
                          TArray<uint8_t>* events, uint32_t* eventCount, TArray<uint8_t>* animNames) {
    CCombiner combiner(anims.modelName, Read32(header + 0x0C), Read32(header + 0x10), Read32(header + 0x2C));
    Entry* own = new Entry{};
    // A file that names the model itself is refused like any file named twice.
    own->name.Assign(anims.modelName, StrLen(anims.modelName) + 1);
    own->sequences = sequences->Ptr();
    own->sequenceCount = sequences->Count() / 23;
    own->events = events->Ptr();
    own->eventCount = *eventCount;
    combiner.Entries().Add(own);
    combiner.AddNames(anims.animChunk, anims.animChunkBytes, 0, anims.modelName);
    if (!combiner.m_accepted)
        return true;
    // The entry index is stored in one byte of each sequence, which leaves room for 0 to 255.
    if (combiner.Entries().Count() > 256)
        return false;
    // Own sequences of every skeleton by id, earlier skeletons first; an id keeps the rows of the
    // earliest skeleton that has it.
    TArray<Row> rows;
    for (uint32_t e = 0; e < combiner.Entries().Count(); ++e) {
        const Entry* entry = combiner.Entries()[e];
        for (uint32_t i = 0; i < entry->sequenceCount; ++i) {
            const uint8_t* s = entry->sequences + size_t(i) * 23;
            // Byte 0 is the source entry, as written below; nonzero marks a sequence that the
            // skeleton itself took from another file, so it is not its own.
            if (s[0])
                continue;
            const uint32_t id = Read32(s + 1);
            if (!id)
                return false;
            rows.Add({id, e, s});
        }
    }
    // The stable sort keeps rows with the same id and entry in their table order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.id != b.id ? a.id < b.id : a.entry < b.entry;
    });
    // If id 7 occurs twice in entry 0 and once in entry 2, both rows of entry 0 are kept and the
    // third is dropped.
    TArray<Row> kept;
    for (const Row& r : rows)
        if (!kept.Count() || r.id != kept.Top().id || r.entry == kept.Top().entry)
            kept.Add(r);
    if (kept.Count() > MAX_SEQUENCES) {
        LogMsg(LOG_ERROR, "skeleton exceeds maximum sequences after combination");
        kept.SetCount(MAX_SEQUENCES);
    }
    if (!kept.Count())
        return false;
    // Built apart from the caller's arrays, because rows of entry 0 still point into those.
    TArray<uint8_t> newSequences, times, ids;
    bool wrapped = false;
    for (const Row& r : kept) {
        const Entry* entry = combiner.Entries()[r.entry];
        // Bytes 13 and 14 are the first event and the one past the last. A range outside the
        // entry's table is emptied, but the sequence itself is kept.
        uint32_t first = r.sequence[13], end = r.sequence[14];
        if (end > entry->eventCount || first > end)
            first = end = 0;
        const uint32_t start = times.Count() / 4;
        // Event ranges are 8-bit: a range that would pass 255 is left empty.
        uint8_t newFirst = uint8_t(start), newEnd = uint8_t(start + end - first);
        // With 250 events so far, a range 3 to 7 becomes 250 to 254, while 3 to 10 would end at
        // 257 and is emptied. Its events are not copied, so a later, shorter range can still fit.
        if (start + end - first > 255) {
            if (!wrapped)
                LogMsgW(LOG_ERROR, u"Model (%s): sequence events past 255 after combination",
                        anims.modelName);
            wrapped = true;
            newFirst = newEnd = 0;
        } else {
            for (uint32_t k = first; k < end; ++k) {
                Append(&times, entry->events + size_t(k) * 4, 4);
                ids.Add(entry->events[size_t(entry->eventCount) * 4 + k]);
            }
        }
        // The new record is again 23 bytes: source, 12 copied bytes, the two range bytes, then the
        // last 8 copied.
        const uint8_t source = uint8_t(r.entry);
        Append(&newSequences, &source, 1);
        Append(&newSequences, r.sequence + 1, 12);
        newSequences.Add(newFirst);
        newSequences.Add(newEnd);
        Append(&newSequences, r.sequence + 15, 8);
    }
    *sequences = static_cast<TArray<uint8_t>&&>(newSequences);
    *eventCount = times.Count() / 4;
    // The model's own events were read from this array, so it is cleared only after the loop has
    // copied them.
    events->Clear();
    Append(events, times.Ptr(), times.Count());
    Append(events, ids.Ptr(), ids.Count());
    animNames->Clear();
    const uint32_t count = combiner.m_accepted;
    Append(animNames, &count, 4);
    Append(animNames, combiner.m_names.Ptr(), combiner.m_names.Count());
    return true;
}
