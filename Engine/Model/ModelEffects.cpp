/*
 * Loads effect files into two static tables and answers which effect and material entry apply to a
 * geometry. ModelEffectsLoad empties both slots, then ModelEffectsInitialize reads the raw bytes
 * with AmetRead, has AmetParse check and unpack them, and creates the textures by walking the same
 * bytes again. A lookup starts with ModelEffectTableOf, which picks the slot from a geometry flag,
 * and goes on to ModelEffectFindEntry, which crosses an effect row with a material key column.
 * Path keys are cut off at the art root set by the last successful load, so lookups depend on that
 * shared state too.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelTex.h"

#include <cstring>

namespace ModelEffectsDetail {

// Slot 0 is filled from an archive file id and slot 1 from a plain path. Whether a table uses ids
// or paths inside is decided separately, by bit 0 of its own fileFlags.
ModelEffectTable s_tables[2];
// Texture paths are appended directly behind this root with no separator added, and lookups strip
// the same number of characters again.
char16_t s_artRoot[260] = u"C:\\art\\";

// Every read of the file goes through one cursor that refuses what lies outside it.
struct Reader {
    const uint8_t* data;
    uint32_t bytes;
    // Stays false after the first bad read, so callers may issue several reads and test once,
    // before they use any of the results.
    bool ok = true;

    uint32_t U32(uint64_t pos) {
        // pos is 64-bit, so adding 4 to a position derived from 32-bit file values cannot wrap
        // around and pass the test.
        if (pos + 4 > bytes) {
            ok = false;
            return 0;
        }
        uint32_t v;
        memcpy(&v, data + pos, 4);
        return v;
    }
    // The position an offset word at pos points to.
    uint64_t Target(uint64_t pos) {
        // Offsets are signed and count from the offset word itself: a word at 20 holding 56 points
        // to byte 76. A target equal to bytes is accepted, which lets an empty array sit at the
        // very end of the file.
        const int64_t target = int64_t(pos) + int32_t(U32(pos));
        if (!ok || target < 0 || uint64_t(target) > bytes) {
            ok = false;
            return 0;
        }
        return uint64_t(target);
    }
    // count words at the target of the offset word at pos.
    void Words(uint64_t pos, uint32_t count, TArray<uint32_t>* out) {
        // The range is checked before out is resized, so a corrupt count cannot trigger a huge
        // allocation. On failure out keeps its old contents.
        const uint64_t at = Target(pos);
        if (!ok || at + uint64_t(count) * 4 > bytes) {
            ok = false;
            return;
        }
        out->SetCount(count);
        if (count)
            memcpy(out->Ptr(), data + at, size_t(count) * 4);
    }
    // A terminated UTF-16 string at the target of the offset word at pos.
    void Wide(uint64_t pos, TArray<char16_t>* out) {
        out->Clear();
        uint64_t at = Target(pos);
        for (; ok; at += 2) {
            if (at + 2 > bytes) {
                ok = false;
                return;
            }
            char16_t c;
            memcpy(&c, data + at, 2);
            // The terminator is stored too, so an empty string gives a count of 1, and the text
            // can be used as a C string when the read succeeds.
            out->Add(c);
            if (!c)
                return;
        }
    }
    // A terminated 8-bit string at the target of the offset word at pos, appended to out; its start.
    uint32_t Narrow(uint64_t pos, TArray<char>* out) {
        // Strings are packed one after another with their terminators, and the start offset
        // identifies each: "ab" followed by "c" gives 0 and 3. An offset stays valid when the
        // array grows, where a pointer might not.
        const uint32_t start = out->Count();
        uint64_t at = Target(pos);
        for (; ok; ++at) {
            if (at >= bytes) {
                ok = false;
                break;
            }
            out->Add(char(data[at]));
            if (!data[at])
                break;
        }
        return start;
    }
};

// Unpacks one layer effect from five parallel arrays, one element per layer. Returns false on a
// bad read or index, leaving e partly filled; e must come in empty because arrays is appended to.
bool ParseLayerEffect(Reader& r, uint64_t at, uint32_t texCount, uint32_t colorCount, ModelLayerEffect* e) {
    e->flags = r.U32(at);
    const uint32_t count = r.U32(at + 4);
    TArray<uint32_t> arrays;
    r.Words(at + 8, count, &e->ops);
    r.Words(at + 12, count, &e->kinds);
    r.Words(at + 16, count, &e->indexes);
    r.Words(at + 20, count, &e->layerFlags);
    r.Words(at + 24, count, &arrays);
    if (!r.ok)
        return false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t kind = e->kinds[k], index = e->indexes[k];
        // Kind 0 indexes the colours and kind 1 the textures, so each is checked against its own
        // count. Kind 2 is accepted with whatever index it carries.
        if (kind > 2 || (kind == 0 && index >= colorCount) || (kind == 1 && index >= texCount))
            return false;
        const int32_t array = int32_t(arrays[k]);
        if (array < -3)
            return false;
        e->ops[k] = ModelConvertTexOp(e->ops[k]);
        e->layerFlags[k] = ModelConvertTexFlags(e->layerFlags[k]);
        e->arrays.Add(array);
    }
    return true;
}

// Unpacks one 32-byte entry, the cell for one effect and one material key. The first word is a
// file id or an offset to a path, depending on fileIds; the rest are two counts and the offsets of
// their arrays.
bool ParseEntry(Reader& r, uint64_t at, bool fileIds, uint64_t namesAt, uint64_t valueCount,
                uint32_t texCount, ModelMtlEntry* e) {
    if (fileIds) {
        e->fileId = r.U32(at);
    } else {
        r.Wide(at, &e->path);
        // A count of 1 is just the terminator, so an empty path is stored as an empty array.
        if (e->path.Count() <= 1)
            e->path.Clear();
    }
    const uint32_t textures = r.U32(at + 4);
    r.Words(at + 8, textures, &e->texKinds);
    r.Words(at + 12, textures, &e->texIndexes);
    const uint32_t items = r.U32(at + 16);
    TArray<uint32_t> names;
    r.Words(at + 20, items, &names);
    r.Words(at + 24, items, &e->itemKinds);
    r.Words(at + 28, items, &e->itemValues);
    if (!r.ok)
        return false;
    for (uint32_t k = 0; k < textures; ++k)
        if (e->texKinds[k] == 1 && e->texIndexes[k] >= texCount)
            return false;
    for (uint32_t k = 0; k < items; ++k) {
        uint32_t offset = 0;
        if (e->itemKinds[k] == 3) {
            if (e->itemValues[k] >= valueCount)
                return false;
            // names[k] is an index into a table of offset words, hence the factor 4; Narrow then
            // follows that word to the text. Items of other kinds keep offset 0, which is not a
            // name of their own.
            offset = r.Narrow(namesAt + uint64_t(names[k]) * 4, &e->names);
        }
        e->itemNames.Add(offset);
    }
    // Guarantees that offset 0 can be read even when no item supplied a name.
    if (!e->names.Count())
        e->names.Add(0);
    return r.ok;
}

void AddString(ModelStringList* list, const TArray<char16_t>& text) {
    // The offset must be taken before the append. No separator is added, so text has to bring its
    // own terminator.
    list->offsets.Add(list->text.Count());
    list->text.Append(text.Ptr(), text.Count());
    ++list->count;
}

void CloseHandle(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

bool SameChar(char16_t a, char16_t b) {
    if (a == '\\')
        a = '/';
    if (b == '\\')
        b = '/';
    return CharToLower(a) == CharToLower(b);
}

}  // namespace ModelEffectsDetail

using namespace ModelEffectsDetail;

// Appends the file to fileData and points effectData at the appended copy, so that pointer lasts
// only until the array is resized or released. A failure after reading leaves the bytes in
// fileData with effectData null.
bool AmetRead(const char16_t* path, TArray<uint8_t>* fileData, const uint8_t** effectData) {
    if (!path)
        AssertFailed("filename", __FILE__, __LINE__);
    if (!fileData)
        AssertFailed("dataBuffer", __FILE__, __LINE__);
    if (!effectData)
        AssertFailed("data", __FILE__, __LINE__);
    *effectData = nullptr;
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    const uint32_t start = fileData->Count();
    if (data)
        fileData->Append(static_cast<const uint8_t*>(data), bytes);
    if (data)
        FileFreeData(file, data);
    HandleClose(reinterpret_cast<HandleRec*>(file));
    if (!data || bytes <= 12)
        return false;
    // The array may have held data already, so the header is looked up at start and not at the
    // front.
    const uint8_t* p = fileData->Ptr() + start;
    uint32_t magic, type, size;
    memcpy(&magic, p, 4);
    memcpy(&type, p + 4, 4);
    memcpy(&size, p + 8, 4);
    if (magic != AMET_SIGNATURE || type != 1 || size >= bytes)
        return false;
    *effectData = p;
    return true;
}

// Checks the whole file and unpacks it into t, which must be empty since several lists are
// appended to. On false t may be half filled, and the caller has to discard it.
bool AmetParse(const uint8_t* data, uint32_t bytes, ModelEffectTable* t) {
    Reader r{data, bytes};
    // The last header word used is at 72, so 76 bytes are the least that can hold the header.
    if (bytes < 76 || r.U32(0) != AMET_SIGNATURE || r.U32(4) != 1 || r.U32(8) >= bytes)
        return false;
    t->fileFlags = r.U32(12);
    const bool fileIds = t->fileFlags & 0x1;
    const uint32_t effects = r.U32(16), keys = r.U32(32), texCount = r.U32(52), colorCount = r.U32(60);
    r.Words(20, effects, &t->ids);
    TArray<uint32_t> colors;
    // The colours are not kept here; reading them proves that colorCount fits the file before
    // layer indexes are checked against it.
    r.Words(64, colorCount, &colors);
    const uint64_t valuesAt = r.Target(72);
    const uint64_t namesAt = r.Target(48);
    if (!r.ok)
        return false;
    // No count is stored for the constants: they run to the end of the file in whole 16-byte
    // records. With 1000 bytes and valuesAt 900, 100 / 16 gives 6 records, or 24 words.
    const uint64_t valueCount = (bytes - valuesAt) / 16;
    t->constValues.SetCount(uint32_t(valueCount * 4));
    if (valueCount)
        memcpy(t->constValues.Ptr(), data + valuesAt, size_t(valueCount) * 16);
    // Texture references: ids, or paths that must end inside the file.
    const uint64_t refsAt = r.Target(56);
    if (!r.ok || refsAt + uint64_t(texCount) * 4 > bytes)
        return false;
    if (!fileIds) {
        TArray<char16_t> path;
        for (uint32_t i = 0; i < texCount && r.ok; ++i)
            r.Wide(refsAt + uint64_t(i) * 4, &path);
    } else {
        // File id 0 names no archive file.
        for (uint32_t i = 0; i < texCount; ++i)
            if (!r.U32(refsAt + uint64_t(i) * 4))
                return false;
    }
    const uint64_t layersAt = r.Target(28);
    if (!r.ok || layersAt + uint64_t(effects) * 4 > bytes)
        return false;
    t->layerEffects.SetCount(effects);
    for (uint32_t i = 0; i < effects; ++i) {
        const uint64_t at = r.Target(layersAt + uint64_t(i) * 4);
        if (!r.ok || !ParseLayerEffect(r, at, texCount, colorCount, &t->layerEffects[i]))
            return false;
    }
    const uint64_t keysAt = r.Target(36);
    if (!r.ok || keysAt + uint64_t(keys) * 4 > bytes)
        return false;
    for (uint32_t k = 0; k < keys; ++k) {
        if (fileIds) {
            t->keyIds.Add(r.U32(keysAt + uint64_t(k) * 4));
        } else {
            TArray<char16_t> key;
            r.Wide(keysAt + uint64_t(k) * 4, &key);
            AddString(&t->keyPaths, key);
        }
    }
    const uint64_t entriesAt = r.Target(40);
    if (!r.ok || entriesAt + uint64_t(effects) * 4 > bytes)
        return false;
    t->entries.SetCount(effects * keys);
    for (uint32_t i = 0; i < effects; ++i) {
        // Each effect has one offset word leading to a run of 32-byte entries, one per key in key
        // order.
        const uint64_t at = r.Target(entriesAt + uint64_t(i) * 4);
        if (!r.ok || at + uint64_t(keys) * 32 > bytes)
            return false;
        for (uint32_t k = 0; k < keys; ++k)
            if (!ParseEntry(r, at + uint64_t(k) * 32, fileIds, namesAt, valueCount, texCount,
                            &t->entries[i * keys + k]))
                return false;
    }
    return r.ok;
}

const char16_t* ModelArtRoot() {
    return s_artRoot;
}

// Closes the texture handles the table owns before resetting it, since the reset alone would lose
// them. Entry pointers handed out earlier are invalid afterwards.
void ModelEffectsFree(uint32_t table) {
    ModelEffectTable& t = s_tables[table];
    for (HGrTexture texture : t.textures)
        CloseHandle(texture);
    for (HGrTexture texture : t.colorTextures)
        CloseHandle(texture);
    t = ModelEffectTable();
}

// Expects an empty slot, because AmetRead appends while the parse starts at byte 0. On failure the
// slot is reset; no textures exist yet at that point, so there is nothing to close.
void ModelEffectsInitialize(uint32_t table, const char16_t* path) {
    ModelEffectTable& t = s_tables[table];
    const uint8_t* effectData = nullptr;
    if (!AmetRead(path, &t.fileData, &effectData) || !AmetParse(t.fileData.Ptr(), t.fileData.Count(), &t)) {
        LogMsgW(LOG_ERROR, u"ModelEffectsInitialize() failed on file '%s'", CFileDisplayName(path).Str());
        t = ModelEffectTable();
        return;
    }
    t.loaded = true;
    // The fallback is written again because an earlier load may have left another root in the
    // buffer.
    if (!PathGetEnvironment("ArtRoot", s_artRoot, 260))
        StrCopy(s_artRoot, u"C:\\art\\", 260);
    Reader r{t.fileData.Ptr(), t.fileData.Count()};
    const uint64_t refsAt = r.Target(56);
    const uint32_t texCount = r.U32(52);
    for (uint32_t i = 0; i < texCount; ++i) {
        if (t.fileFlags & 0x1) {
            char16_t path16[3];
            MakeArchiveFilePath(r.U32(refsAt + uint64_t(i) * 4), path16);
            // The result is added whatever it is, so position i in textures stays in step with the
            // texture indexes in layers and entries.
            t.textures.Add(GrTextureCreateFromFile(path16, 0));
        } else {
            TArray<char16_t> relative, full;
            r.Wide(refsAt + uint64_t(i) * 4, &relative);
            full.Append(s_artRoot, StrLen(s_artRoot));
            // relative still carries its terminator, which ends the joined path as well.
            full.Append(relative.Ptr(), relative.Count());
            t.textures.Add(GrTextureCreateFromFile(full.Ptr(), 0));
        }
    }
    TArray<uint32_t> colors;
    r.Words(64, r.U32(60), &colors);
    for (uint32_t color : colors)
        t.colorTextures.Add(GrTextureCreateColor(GrColor(color)));
}

void ModelEffectsLoad(uint32_t fileId, const char16_t* path) {
    // Both slots are emptied even when fileId is 0 or path is null, so a skipped source leaves its
    // slot unloaded and not stale.
    ModelEffectsFree(0);
    ModelEffectsFree(1);
    if (fileId) {
        char16_t archivePath[3];
        MakeArchiveFilePath(fileId, archivePath);
        ModelEffectsInitialize(0, archivePath);
    }
    if (path)
        ModelEffectsInitialize(1, path);
}

const ModelEffectTable* ModelEffectTableOf(const CModelGeometry* g) {
    const ModelEffectTable& t = s_tables[(g->m_geometryFlags & MODEL_GEOMETRY_FLAG_PLAIN_PATH) ? 1 : 0];
    return t.loaded ? &t : nullptr;
}

// Linear search returning the row of the first match, or -1 when the id is absent.
int32_t ModelEffectFind(const ModelEffectTable* t, uint32_t id) {
    for (uint32_t i = 0; i < t->ids.Count(); ++i)
        if (t->ids[i] == id)
            return int32_t(i);
    return -1;
}

const ModelMtlEntry* ModelEffectFindEntry(const CModelGeometry* g, const ModelEffectTable* t,
                                          uint32_t effectId, uint32_t binaryIndex) {
    const int32_t e = ModelEffectFind(t, effectId);
    if (e < 0) {
        LogMsg(LOG_ERROR, "no effect found for 0x%x", effectId);
        return nullptr;
    }
    const uint32_t keys = (t->fileFlags & 0x1) ? t->keyIds.Count() : t->keyPaths.count;
    const uint32_t amat = g->m_binaryMtls[binaryIndex].amatIndex;
    // An index beyond the path list falls back to an empty name instead of reading outside it.
    const char16_t* name = amat < g->m_amatPaths.count ? g->m_amatPaths.Get(amat) : u"";
    int32_t found = -1;
    if (t->fileFlags & 0x1) {
        const FileId id = ExtractArchiveFileId(name);
        for (uint32_t k = 0; k < keys && found < 0; ++k)
            if (t->keyIds[k] == id)
                found = int32_t(k);
        // A known key is not enough: the cell for this effect may be blank, and that counts as
        // missing too.
        if (found < 0 || !t->entries[uint32_t(e) * keys + uint32_t(found)].Present()) {
            LogMsg(LOG_PERF, "binary material 0x%x lacks effect entry for for 0x%x", id, effectId);
            return nullptr;
        }
    } else {
        // The key is the material's path relative to the art root, lower-cased.
        TArray<char16_t> path;
        ModelResolvePath(g->m_name, name, &path);
        const uint32_t rootChars = StrLen(s_artRoot);
        // The path must be longer than the root so that the comparison and the key pointer stay
        // inside it. With root "C:\art\" (7 characters), "c:/art/Fur/x.amat" passes and leaves
        // "Fur/x.amat".
        bool under = path.Count() > rootChars;
        for (uint32_t i = 0; i < rootChars && under; ++i)
            under = SameChar(path[i], s_artRoot[i]);
        if (!under) {
            LogMsgW(LOG_PERF, u"unable to create effect key for model %s", g->m_name);
            return nullptr;
        }
        const char16_t* key = path.Ptr() + rootChars;
        for (uint32_t k = 0; k < keys && found < 0; ++k) {
            const char16_t* candidate = t->keyPaths.Get(k);
            uint32_t i = 0;
            while (candidate[i] && key[i] && SameChar(candidate[i], key[i]))
                ++i;
            // Both strings must end together, so "fur/a" does not match "fur/ab". The first
            // matching key wins.
            if (!candidate[i] && !key[i])
                found = int32_t(k);
        }
        if (found < 0 || !t->entries[uint32_t(e) * keys + uint32_t(found)].Present()) {
            LogMsgW(LOG_PERF, u"binary material '%s' lacks effect entry for 0x%x", key, effectId);
            return nullptr;
        }
    }
    // Entries are stored row by row, one row per effect: with 5 keys, effect 2 and key 3 give
    // index 13. The pointer belongs to the table and lasts until the slot is freed.
    return &t->entries[uint32_t(e) * keys + uint32_t(found)];
}
