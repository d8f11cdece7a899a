/*
 * Keeps one shared object per model name and kind in a cache, fills it from a RIFF model file and
 * frees it some time after its last user goes. A load first enters an empty object in the cache,
 * then opens the file, expanding an archive model's packed stream if its run-time stream is
 * missing, and parses the skeleton before the geometry. Skeletons load and reference the skeletons
 * they name as sources. Reference counts decide lifetime: at zero, an object joins the unused list
 * until it is taken up again or destroyed. Derived skeletons are private copies outside the cache
 * that hold a reference to their parent.
 */
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelTex.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/Model.h"

#include <cstring>

namespace ModelFileDetail {

// Allocated singly and held by pointer, because the object's m_name points into name: the entry
// must stay alive for as long as its object does.
struct CacheEntry {
    uint32_t kind;
    uint32_t hash;
    TArray<char16_t> name;
    CModelData* object;
};

TArray<CacheEntry*> s_cache;
// Objects whose last user went, oldest first.
TArray<CModelData*> s_unused;

// Takes the object off the unused list and out of the cache, then frees it and its entry. An
// object without a cache entry is only unlinked, not freed.
void Destroy(CModelData* data) {
    if (data->m_unusedLinked) {
        for (uint32_t i = 0; i < s_unused.Count(); ++i)
            if (s_unused[i] == data) {
                // The ordered delete keeps the oldest object at the front, which ModelExpireUnused
                // depends on.
                s_unused.DeleteOrdered(i);
                break;
            }
        data->m_unusedLinked = false;
    }
    for (uint32_t i = 0; i < s_cache.Count(); ++i) {
        if (s_cache[i]->object != data)
            continue;
        CacheEntry* e = s_cache[i];
        // The entry leaves the cache before the object is emptied, so no lookup can return a
        // half-destroyed object.
        s_cache.DeleteOrdered(i);
        if (e->kind == MODEL_KIND_GEOMETRY) {
            // CModelData has no virtual destructor, so the object must be deleted through its real
            // type, chosen by kind.
            auto* g = static_cast<CModelGeometry*>(data);
            g->Empty();
            delete g;
        } else {
            auto* sk = static_cast<CModelSkeleton*>(data);
            sk->Empty();
            delete sk;
        }
        // Goes last, since the object's m_name points into this entry.
        delete e;
        return;
    }
}

// A linear search. The kind and hash are compared first, so names are compared only when both
// match. The hash must come from StrHashI over the whole name, as in Lookup.
CacheEntry* Find(uint32_t kind, const char16_t* name, uint32_t hash) {
    for (CacheEntry* e : s_cache)
        if (e->kind == kind && e->hash == hash && !StrCmpI(e->name.Ptr(), name, UINT32_MAX))
            return e;
    return nullptr;
}

// The object of that kind and name, made empty and entered when new.
void* Lookup(uint32_t kind, const char16_t* name, bool* isNew) {
    const uint32_t hash = StrHashI(name, UINT32_MAX);
    if (CacheEntry* e = Find(kind, name, hash)) {
        *isNew = false;
        return e->object;
    }
    CacheEntry* e = new CacheEntry{kind, hash, {}, nullptr};
    // The count includes the terminator, so the array can be used as a plain string.
    e->name.Assign(name, StrLen(name) + 1);
    if (kind == MODEL_KIND_GEOMETRY)
        e->object = new CModelGeometry;
    else
        e->object = new CModelSkeleton;
    e->object->m_kind = kind;
    e->object->m_name = e->name.Ptr();
    // Entered while still empty. When sources name each other in a cycle, the inner load finds
    // this entry and returns instead of recursing forever.
    s_cache.Add(e);
    *isNew = true;
    return e->object;
}

// An empty path counts as not relative. Testing path[0] first also keeps path[1] within the
// string: for "a" it is the terminator. "C:x" is not relative, because of its drive.
bool IsRelative(const char16_t* path) {
    return path[0] && path[0] != u'/' && path[0] != u'\\' && !(path[1] == u':');
}

// The directory part of name, with its last separator; empty without one.
void Directory(const char16_t* name, TArray<char16_t>* out) {
    // end is one past the last separator seen: "a/b/c" gives 4, so out holds "a/b/". No terminator
    // is added, so the caller has to append one with the rest of the path.
    uint32_t end = 0;
    for (uint32_t i = 0; name[i]; ++i)
        if (name[i] == u'/' || name[i] == u'\\')
            end = i + 1;
    out->Assign(name, end);
}

void* ReadAll(HFile file, uint32_t* bytes) {
    *bytes = 0;
    return FileReadAll(file, bytes);
}

void LogFailed(const char16_t* name, uint32_t code) {
    CFileDisplayName display(name);
    LogMsgW(LOG_ERROR, u"Model: load failed on '%s' (%u)", display.Str(), code);
}

// Returns 0 on success, and also when the file has no skeleton chunk. Any other value means that
// the skeleton was emptied again, and makes ModelLoadFile expand and read the file once more.
uint32_t LoadSkeleton(CModelSkeleton* s, HRiff riff, const char16_t* name) {
    ModelReadStringList(riff, MODEL_CHUNK_SOUND_PATHS, &s->m_soundPaths);
    ModelReadStringList(riff, MODEL_CHUNK_ANIM_SOURCES, &s->m_sourcePaths);
    ModelReadStringList(riff, MODEL_CHUNK_SPAWN_PATHS, &s->m_spawnPaths);
    // The slots start null because a failure part way through calls Empty, which releases the
    // filled slots and skips the null ones.
    s->m_sources.SetCount(s->m_sourcePaths.count);
    for (CModelSkeleton*& source : s->m_sources)
        source = nullptr;
    uint32_t bytes = 0;
    const void* data = RiffChunkRead(riff, MODEL_CHUNK_SKELETON, &bytes);
    if (!data)
        return 0;
    // Stays 6 when the chunk is too short to hold a version or has a different version; otherwise
    // the parser's result replaces it.
    uint32_t err = 6;
    ModelScaleKeyFix fixed;
    if (bytes >= 4) {
        uint32_t version;
        memcpy(&version, data, 4);
        if (version == MODEL_FILE_VERSION)
            err = ModelReadSkeleton(s, static_cast<const uint8_t*>(data), bytes, &fixed);
    }
    RiffChunkRelease(riff, MODEL_CHUNK_SKELETON);
    if (err) {
        LogFailed(name, err);
        s->Empty();
        return err;
    }
    if (fixed.count)
        LogMsgW(LOG_ERROR,
                u"Model: '%s' bone %u scale key %u is not a positive number; %u such keys read as 1",
                CFileDisplayName(name).Str(), fixed.bone, fixed.key, fixed.count);
    // The skeleton's own chunk is parsed before its sources are loaded, so in a cycle the inner
    // skeleton sees this one already read when it checks m_seqCount.
    for (uint32_t i = 0; i < s->m_sourcePaths.count; ++i) {
        const char16_t* sourceName = s->m_sourcePaths.Get(i);
        TArray<char16_t> path;
        bool valid = true;
        if (ExtractArchiveFileId(sourceName)) {
            path.Assign(sourceName, StrLen(sourceName) + 1);
        } else if (!IsRelative(sourceName)) {
            // An absolute source would reach outside the model's own folder.
            valid = false;
        } else {
            valid = ModelResolvePath(name, sourceName, &path);
        }
        CModelSkeleton* source = nullptr;
        if (valid)
            ModelLoadFile(path.Ptr(), nullptr, &source, nullptr);
        // ModelLoadFile gives a non-null object even for a file that did not open, so the sequence
        // count is what shows that the source was really read. A null source means that the path
        // was rejected.
        if (!source || !source->m_seqCount) {
            LogFailed(name, 2);
            // Also releases the sources already referenced by earlier turns of this loop.
            s->Empty();
            return 4;
        }
        // The load itself adds no reference; this one keeps the source alive until Empty releases
        // it.
        ModelDataAddRef(source);
        s->m_sources[i] = source;
    }
    return 0;
}

// Unlike LoadSkeleton this reports nothing back: on a parse error the geometry is logged and left
// empty, with its path lists gone too, and no second read follows.
void LoadGeometry(CModelGeometry* g, HRiff riff, const char16_t* name, bool plainPath) {
    ModelReadStringList(riff, MODEL_CHUNK_TEX_PATHS, &g->m_texPaths);
    ModelReadStringList(riff, MODEL_CHUNK_AMAT_PATHS, &g->m_amatPaths);
    uint32_t bytes = 0;
    const void* data = RiffChunkRead(riff, MODEL_CHUNK_GEOMETRY, &bytes);
    if (data) {
        uint32_t err = 6;
        if (bytes >= 4) {
            uint32_t version;
            memcpy(&version, data, 4);
            if (version == MODEL_FILE_VERSION)
                err = ModelReadGeometry(g, static_cast<const uint8_t*>(data), bytes);
        }
        RiffChunkRelease(riff, MODEL_CHUNK_GEOMETRY);
        if (err) {
            LogFailed(name, err);
            g->Empty();
        }
    }
    // Set after the parse and a possible Empty, which would reset the flags.
    if (plainPath)
        g->m_geometryFlags |= MODEL_GEOMETRY_FLAG_PLAIN_PATH;
}

// Expands stream 0 of an archive model into its run-time streams.
void Expand(FileId fileId) {
    // A missing packed stream or a failed read ends quietly; callers learn the outcome by opening
    // the run-time stream afterwards.
    HFile packed = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ, nullptr);
    if (!packed)
        return;
    uint32_t bytes = 0;
    void* data = ReadAll(packed, &bytes);
    if (data) {
        MdlBloat(fileId, bytes, data, nullptr);
        FileFreeData(packed, data);
    }
    HandleClose(packed);
}

}  // namespace ModelFileDetail

namespace ModelFileDetail {

// The parent's settings and tables, under the derived object's own identity; no sources of its
// own, so that the parent's references are not counted twice. Only the top skeleton derives its
// lineage: sources may name each other in a cycle.
void CopyFrom(CModelSkeleton* derived, CModelSkeleton* parent, bool lineage) {
    if (parent->m_parent)
        AssertFailed("!m_parent", __FILE__, __LINE__);
    // The whole-object assignment also overwrites the kind, name, reference count and private
    // flag, so the derived object's own are saved here and put back after it.
    const CModelData base = *derived;
    *derived = *parent;
    static_cast<CModelData&>(*derived) = base;
    // The assignment copied the parent's source pointers without adding references. Left in place,
    // they would be released once too often by Empty.
    derived->m_sources.Clear();
    derived->m_lineage.Clear();
    derived->m_parent = parent;
    // Besides keeping the parent alive, this keeps m_name valid, as it is borrowed from the
    // parent's cache entry.
    ModelDataAddRef(parent);
    for (CModelSkeleton* source : parent->m_sources) {
        if (!lineage)
            break;
        if (!source)
            AssertFailed("m_lineage[i]", __FILE__, __LINE__);
        if (source->m_parent)
            AssertFailed("!m_lineage[i]->m_parent", __FILE__, __LINE__);
        auto* copy = new CModelSkeleton;
        copy->m_kind = MODEL_KIND_SKELETON;
        copy->m_name = source->m_name;
        copy->m_private = true;
        // Passing false stops the copying at one level. The copy takes a reference to its source,
        // which becomes its m_parent.
        CopyFrom(copy, source, false);
        ModelDataAddRef(copy);
        // Each source adds one copy, so m_lineage[i] belongs to the parent's m_sources[i].
        derived->m_lineage.Add(copy);
    }
}

}  // namespace ModelFileDetail

// The result starts with a count of 0. The caller takes it with ModelDataAddRef, and the matching
// last release deletes it.
CModelSkeleton* ModelDeriveSkeleton(CModelSkeleton* source) {
    auto* derived = new CModelSkeleton;
    derived->m_kind = MODEL_KIND_SKELETON;
    derived->m_name = source->m_name;
    derived->m_private = true;
    ModelFileDetail::CopyFrom(derived, source, true);
    return derived;
}

// The object keeps its address, identity and reference count, but its old lineage copies are
// destroyed, so pointers to them must not be kept across this call.
void ModelRederiveSkeleton(CModelSkeleton* derived) {
    CModelSkeleton* parent = derived->m_parent;
    if (!parent)
        AssertFailed("m_parent", __FILE__, __LINE__);
    // Keep the parent alive while the copy lets go of it.
    ModelDataAddRef(parent);
    derived->Empty();
    ModelFileDetail::CopyFrom(derived, parent, true);
    // Drops only the temporary reference; CopyFrom has already taken a lasting one.
    ModelDataRelease(parent, false);
}

namespace {

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

}  // namespace

// Works in one pass, treating out as a stack of segments. For "a/./b//../c.mdl" it writes "a/",
// skips ".", writes "b/" from position 2, skips the empty segment, cuts back to 2 at ".." and ends
// with "a/c.mdl". Separators are kept as written, so "/" and "\" are not made alike.
bool ModelFoldPath(const char16_t* path, TArray<char16_t>* out) {
    out->Clear();
    // The root stays as it is: leading separators, or a drive and the separator after it.
    uint32_t at = 0;
    if (path[0] && path[1] == u':')
        at = 2;
    while (IsSeparator(path[at]))
        ++at;
    // The root is not entered in starts, so no ".." can remove it.
    out->Append(path, at);
    TArray<uint32_t> starts;  // where each kept segment begins in out
    while (path[at]) {
        uint32_t end = at;
        while (path[end] && !IsSeparator(path[end]))
            ++end;
        const uint32_t length = end - at;
        const bool separated = IsSeparator(path[end]);
        if (length == 2 && path[at] == u'.' && path[at + 1] == u'.') {
            // No kept segment is left to remove, as at the second ".." of "a/../../b". out becomes
            // a lone terminator, so it still reads as an empty string.
            if (!starts.Count()) {
                out->Clear();
                out->Add(0);
                return false;
            }
            // Cutting back to where the last segment began removes both its text and its
            // separator.
            out->SetCount(starts.Pop());
        } else if (length && !(length == 1 && path[at] == u'.')) {
            starts.Add(out->Count());
            out->Append(path + at, length + (separated ? 1 : 0));
        }
        // Steps over a separator but never over the terminator, which ends the loop.
        at = separated ? end + 1 : end;
    }
    out->Add(0);
    return true;
}

// For model "art/npc/a.mdl" and path "../snd/x.wav", the joined "art/npc/../snd/x.wav" folds to
// "art/snd/x.wav". An empty path is not relative, so it comes back unchanged, as a success.
bool ModelResolvePath(const char16_t* modelName, const char16_t* path, TArray<char16_t>* out) {
    out->Clear();
    if (ExtractArchiveFileId(path) || !ModelFileDetail::IsRelative(path)) {
        out->Append(path, StrLen(path) + 1);
        return true;
    }
    TArray<char16_t> joined;
    ModelFileDetail::Directory(modelName, &joined);
    joined.Append(path, StrLen(path) + 1);
    if (ModelFoldPath(joined.Ptr(), out))
        return true;
    LogMsgW(LOG_ERROR, u"Model: '%s' beside '%s' leads above the root", CFileDisplayName(path).Str(),
            CFileDisplayName(modelName).Str());
    return false;
}

// Only the held resources are released by hand; the arrays go with the assignment.
void CModelGeometry::Empty() {
    ModelMtlsDestroyGeometry(this);
    for (HGrGeoset layer : m_collision)
        HandleClose(reinterpret_cast<HandleRec*>(layer));
    for (HGrGeoset set : m_drawGeosets)
        HandleClose(reinterpret_cast<HandleRec*>(set));
    for (HGrGeoset set : m_lodGeosets)
        HandleClose(reinterpret_cast<HandleRec*>(set));
    // These slots start null and are filled only as needed, so some may still be null here, hence
    // the other close call.
    for (uint32_t i = 0; i < 6; ++i) {
        HandleCloseSafe(reinterpret_cast<HandleRec*>(m_blitSources[i]));
        HandleCloseSafe(reinterpret_cast<HandleRec*>(m_blitTextures[i]));
    }
    m_collision.Clear();
    m_drawGeosets.Clear();
    // The base part outlives the reset, as the cache, the users' count and the unused list still
    // refer to this object.
    const CModelData base = *this;
    *this = CModelGeometry();
    static_cast<CModelData&>(*this) = base;
}

// Gives up the references to sources, lineage copies and parent, then resets all but the base part
// to defaults. A second call in a row finds nothing left to release, which the failed load path
// relies on.
void CModelSkeleton::Empty() {
    for (CModelSkeleton* source : m_sources)
        if (source)
            ModelDataRelease(source, false);
    m_sources.Clear();
    // The copies are private and hold just the reference from CopyFrom, so this release deletes
    // them.
    for (CModelSkeleton* copy : m_lineage)
        ModelDataRelease(copy, true);
    m_lineage.Clear();
    if (m_parent)
        ModelDataRelease(m_parent, false);
    m_parent = nullptr;
    const CModelData base = *this;
    *this = CModelSkeleton();
    static_cast<CModelData&>(*this) = base;
}

// The chunk holds a 4-byte count followed by the strings. The list's count is set only once every
// string has been read, so an index below it has an offset.
bool ModelReadStringList(HRiff riff, uint32_t chunkId, ModelStringList* list) {
    list->Clear();
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(riff, chunkId, &bytes));
    if (!data)
        return false;
    bool ok = bytes >= 4;
    if (ok) {
        uint32_t count;
        memcpy(&count, data, 4);
        const uint8_t* cursor = data + 4;
        const uint8_t* end = data + bytes;
        TArray<char16_t> store;
        // Each string takes at least its terminator, so a count above that cannot be met.
        ok = count <= (bytes - 4) / 2;
        for (uint32_t i = 0; ok && i < count; ++i) {
            const char16_t* text = RiffParseString(&cursor, end, &store);
            if (!text) {
                ok = false;
                break;
            }
            // Taken before the append, so it marks the string's first character: "ab" and "c" get
            // offsets 0 and 3, the terminator included.
            list->offsets.Add(list->text.Count());
            list->text.Append(text, StrLen(text) + 1);
        }
        if (ok)
            list->count = count;
    }
    RiffChunkRelease(riff, chunkId);
    if (!ok)
        list->Clear();
    return ok;
}

// For an archive model opened for reading, a missing run-time stream is made by Expand and the
// open is tried once more. Null means that it still could not be opened.
HFile ModelOpenFile(const char16_t* name, uint32_t flags) {
    const FileId fileId = ExtractArchiveFileId(name);
    if (!fileId)
        return FileOpen(name, flags, nullptr);
    // Writing never creates a run-time stream that the expansion has not made.
    if ((flags & FILE_OPEN_WRITE) && !ArchiveFileExists(nullptr, fileId, MODEL_STREAM_BLOATED))
        return nullptr;
    HFile file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, flags, nullptr);
    if (file || (flags & FILE_OPEN_WRITE))
        return file;
    ModelFileDetail::Expand(fileId);
    return ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, flags, nullptr);
}

// Each requested object comes back non-null, even when the file is missing or invalid: it is then
// empty, and stays cached that way until destroyed. No reference is added, so the caller adds its
// own. fileOut gets an open handle, for the caller to close, only when something new was read; a
// full cache hit leaves it null.
void ModelLoadFile(const char16_t* name, CModelGeometry** geometry, CModelSkeleton** skeleton,
                   HFile* fileOut) {
    if (fileOut)
        *fileOut = nullptr;
    bool newGeometry = false, newSkeleton = false;
    if (geometry)
        *geometry =
            static_cast<CModelGeometry*>(ModelFileDetail::Lookup(MODEL_KIND_GEOMETRY, name, &newGeometry));
    if (skeleton)
        *skeleton =
            static_cast<CModelSkeleton*>(ModelFileDetail::Lookup(MODEL_KIND_SKELETON, name, &newSkeleton));
    if (!newGeometry && !newSkeleton)
        return;
    const FileId fileId = ExtractArchiveFileId(name);
    HFile file = ModelOpenFile(name, FILE_OPEN_READ);
    if (!file)
        return;
    uint32_t bytes = 0;
    void* data = ModelFileDetail::ReadAll(file, &bytes);
    const uint32_t type = RiffGetType(bytes, data);
    // The RIFF reader works over data without owning it, so data is freed here by hand, after the
    // reader is closed.
    HRiff riff = type == 2 || type == 5 ? RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data) : nullptr;
    if (!riff) {
        CFileDisplayName display(name);
        LogMsgW(LOG_ERROR, u"Model: invalid model file '%s'", display.Str());
        if (data)
            FileFreeData(file, data);
        HandleClose(file);
        return;
    }
    // The skeleton comes first because a retry replaces file, data and riff; the geometry below is
    // then read from the fresh contents.
    if (newSkeleton && ModelFileDetail::LoadSkeleton(*skeleton, riff, name)) {
        CFileDisplayName display(name);
        LogMsgW(LOG_PERF, u"Model: rebloating '%s'", display.Str());
        (*skeleton)->Empty();
        // Reader, data and file handle are all let go before the model is expanded and opened
        // again.
        RiffClose(riff);
        riff = nullptr;
        FileFreeData(file, data);
        data = nullptr;
        // Only an archive model has a packed stream to expand; a plain file is just read again.
        if (fileId) {
            HandleClose(file);
            ModelFileDetail::Expand(fileId);
            file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, FILE_OPEN_READ, nullptr);
        } else {
            HandleClose(file);
            file = FileOpen(name, FILE_OPEN_READ, nullptr);
        }
        if (file) {
            data = ModelFileDetail::ReadAll(file, &bytes);
            const uint32_t again = RiffGetType(bytes, data);
            if (again == 2 || again == 5)
                riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
            // The result is not needed: a second failure has been logged and leaves the skeleton
            // empty, and there is no third try.
            if (riff)
                ModelFileDetail::LoadSkeleton(*skeleton, riff, name);
        }
    }
    if (newGeometry && riff)
        ModelFileDetail::LoadGeometry(*geometry, riff, name, !fileId);
    if (newSkeleton && newGeometry && riff) {
        CModelGeometry* g = *geometry;
        CModelSkeleton* s = *skeleton;
        // Turns impostors off for models too simple or too flat for them. It needs both halves, so
        // it runs only when both were newly read. One geoset with 240 level 2 indices and nothing
        // else clears the flag; with a second part the flag stays, unless the height is below 2
        // either way. The default cylinder gives 72 - 0 = 72.
        if (g->m_geosets.Count() && (s->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTORS)) {
            uint64_t level2 = 0;
            for (const ModelGeoset& set : g->m_geosets)
                level2 += set.indexCount[2];
            const uint32_t parts = g->m_geosets.Count() + g->m_streakGroupCount + g->m_lightningCount +
                                   g->m_clothCount + g->m_emitterGroupCount;
            const float height = s->m_cylinders[0][1] - s->m_cylinders[0][2];
            if ((level2 < 300 && parts < 2) || (height > -2.0f && height < 2.0f))
                s->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTORS;
        }
    }
    if (riff)
        RiffClose(riff);
    if (file) {
        if (data)
            FileFreeData(file, data);
        if (fileOut)
            *fileOut = file;
        else
            HandleClose(file);
    }
}

// The first pass opens every file before any is parsed; the second loads them one by one.
// ModelLoadFile opens its own handle, so those of the first pass are only held until their model
// is loaded. A name given twice yields the same object in both slots, with two references.
void ModelLoadGeometries(uint32_t count, const char16_t* const* names, CModelGeometry** geometries) {
    TArray<HFile> files;
    for (uint32_t i = 0; i < count; ++i)
        files.Add(ModelOpenFile(names[i], FILE_OPEN_READ));
    for (uint32_t i = 0; i < count; ++i) {
        geometries[i] = nullptr;
        if (!files[i])
            continue;
        CModelGeometry* g = nullptr;
        ModelLoadFile(names[i], &g, nullptr, nullptr);
        HandleClose(files[i]);
        // Counted before the check so that the release of an empty geometry puts it on the unused
        // list to expire. An object that never had a user is not on that list.
        ModelDataAddRef(g);
        if (!g->HasParts()) {
            ModelDataRelease(g, false);
            continue;
        }
        geometries[i] = g;
    }
}

// Looks without adding an entry, as Lookup would do for an unknown name.
bool ModelIsGeometryLoaded(const char16_t* name) {
    return ModelFileDetail::Find(MODEL_KIND_GEOMETRY, name, StrHashI(name, UINT32_MAX)) != nullptr;
}

// An object on the unused list is revived here; without the unlinking, ModelExpireUnused would
// destroy it while in use.
void ModelDataAddRef(CModelData* data) {
    if (data->m_unusedLinked) {
        TArray<CModelData*>& unused = ModelFileDetail::s_unused;
        for (uint32_t i = 0; i < unused.Count(); ++i)
            if (unused[i] == data) {
                unused.DeleteOrdered(i);
                break;
            }
        data->m_unusedLinked = false;
    }
    ++data->m_instanceCount;
}

// A private object is deleted at zero whatever destroyNow says. The pointer must not be used after
// a release that may have been the last.
void ModelDataRelease(CModelData* data, bool destroyNow) {
    ASSERT(data->m_instanceCount);
    if (--data->m_instanceCount)
        return;
    if (data->m_private) {
        if (data->m_kind == MODEL_KIND_GEOMETRY) {
            static_cast<CModelGeometry*>(data)->Empty();
            delete static_cast<CModelGeometry*>(data);
        } else {
            static_cast<CModelSkeleton*>(data)->Empty();
            delete static_cast<CModelSkeleton*>(data);
        }
        return;
    }
    if (destroyNow) {
        ModelFileDetail::Destroy(data);
        return;
    }
    ASSERT(!data->m_unusedLinked);
    // Every object waits the same time and joins at the end, so the list stays sorted by expiry.
    data->m_expiry = TimeGetMs() + 1000;
    data->m_unusedLinked = true;
    ModelFileDetail::s_unused.Add(data);
}

// Only the front needs testing. With an expiry of 0x10 and a tick of 0xFFFFFFF0 the difference is
// -32, so the object stays. Sources released by a destroyed skeleton join the end with a new wait
// of their own.
void ModelExpireUnused() {
    TArray<CModelData*>& unused = ModelFileDetail::s_unused;
    // A signed difference keeps the order right across the wrap of the millisecond tick.
    while (unused.Count() && int32_t(TimeGetMs() - unused[0]->m_expiry) > 0)
        ModelFileDetail::Destroy(unused[0]);
}

// Walks the cache rather than the unused list, so it also finds objects that were loaded but never
// referenced. Skeletons that name each other in a ring keep each other's counts above zero and
// stay until ModelDestroyAll.
void ModelDestroyUnused() {
    // Destroying a skeleton releases its sources, which may leave them unused in turn.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < ModelFileDetail::s_cache.Count(); ++i) {
            CModelData* data = ModelFileDetail::s_cache[i]->object;
            if (!data->m_instanceCount) {
                ModelFileDetail::Destroy(data);
                changed = true;
                // The cache has changed under the index, so the scan starts again from the
                // beginning.
                break;
            }
        }
    }
}

void ModelDestroyAll() {
    // Sources may name each other in a ring; their references go with the objects.
    for (ModelFileDetail::CacheEntry* e : ModelFileDetail::s_cache)
        if (e->kind == MODEL_KIND_SKELETON)
            static_cast<CModelSkeleton*>(e->object)->m_sources.Clear();
    // The source lists were cleared without releasing anything, so Empty cannot touch a source
    // destroyed earlier in this loop. Each Destroy removes the top entry, which ends the loop.
    while (ModelFileDetail::s_cache.Count()) {
        CModelData* data = ModelFileDetail::s_cache.Top()->object;
        data->m_instanceCount = 0;
        ModelFileDetail::Destroy(data);
    }
    ModelFileDetail::s_cache.Destroy();
    ModelFileDetail::s_unused.Destroy();
}

uint32_t ModelCacheCount() {
    return ModelFileDetail::s_cache.Count();
}

uint32_t ModelUnusedCount() {
    return ModelFileDetail::s_unused.Count();
}
