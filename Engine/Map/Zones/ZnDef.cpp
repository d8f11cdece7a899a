// Zone definitions (layers of interchangeable model variants with their derived level and fade
// start) and the model table: what each model file above level 0 says of its size and fade
// distance, and the cluster texture entries of level-0 variants.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Engine/Model/ModelCollision.h"

#include <cmath>
#include <cstring>
#include <new>

// Three tables indexed by level. The base is the reach at detail 1, the divisor turns a reach into
// a number of cells and doubles with each level, and the extra is a margin of cells added to that
// number.
const uint32_t g_znLevelBase[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
const uint32_t g_znLevelDivisor[ZONE_LEVEL_COUNT] = {96, 192, 384, 768, 1536};
const uint32_t g_znLevelExtra[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};

// Level 0 doubles its base once detail is 2 or more: it reaches 1920 at detail 1 but 7680 at
// detail 2. The other levels grow in plain proportion, so level 1 goes from 4416 to 8832.
uint32_t ZnLevelReach(uint32_t level, uint32_t detail) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    if (level == 0 && detail >= 2)
        return 3840 * detail;
    return g_znLevelBase[level] * detail;
}

// At detail 1, level 0 gives 1920 / 96 + 4 = 24 and level 4 gives 15360 / 1536 + 1 = 11. The
// division rounds down before the extra is added.
uint32_t ZnLevelHalfWidth(uint32_t level, uint32_t detail) {
    return ZnLevelReach(level, detail) / g_znLevelDivisor[level] + g_znLevelExtra[level];
}

// The limits are a tenth of 96 doubled per level: about 9.6, 19.2, 38.4, 76.8 and 153.6. A radius
// of 10 lands on level 1. Larger radii than the last limit, and a NaN, which fails every
// comparison, get the last level.
uint32_t ZnLayerMipLevel(float radius) {
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        const float limit = 96.0f * float(1u << level) * float(0.1);
        if (radius < limit)
            return level;
    }
    return ZONE_LEVEL_COUNT - 1;
}

// Fading starts a fixed distance before the reach, but never before half of it. At level 0 and
// detail 1, class 0 starts at 1920 - 500 = 1420. Class 2 would start at -80 and gets 960 instead,
// which is why the arithmetic is signed.
float ZnLayerFadeStart(uint32_t mipLevel, uint32_t fadeClass, uint32_t detail) {
    static const int32_t s_reduction[3] = {500, 1000, 2000};
    // Classes of 3 and above are accepted and treated like class 1.
    const int32_t reduction = fadeClass < 3 ? s_reduction[fadeClass] : 1000;
    const int32_t reach = int32_t(ZnLevelReach(mipLevel, detail));
    const int32_t start = reach - reduction;
    const int32_t half = reach / 2;
    return float(start > half ? start : half);
}

namespace {

// Rounds up to a multiple of eight: 13 becomes 16, and 16 stays.
size_t ZnDefAlign8(size_t bytes) {
    return (bytes + 7) & ~size_t(7);
}

// The length of a run of count zero-terminated names, in characters with their terminators.
size_t ZnDefNamesChars(const char16_t* names, uint32_t count) {
    size_t chars = 0;
    for (uint32_t i = 0; i < count; ++i)
        chars += StrLen(names + chars) + 1;
    return chars;
}

// The 32-bit sum does not detect overflow, so the caller must pass counts whose total fits.
uint32_t ZnDefVariantSum(const ZnDefInput& input) {
    uint32_t sum = 0;
    for (uint32_t k = 0; k < input.layerCount; ++k)
        sum += input.variantCount[k];
    return sum;
}

}  // namespace

// Turns into logged failures the conditions that ZnDefCreate only asserts, and so has to be called
// first with the same input. It changes nothing in the tables.
bool ZnDefCheck(CZones* zones, const ZnDefInput& input) {
    if (input.id > ZN_MAX_DEF_ID) {
        LogMsg(LOG_ERROR, "Zones: definition id %u above the limit %u", input.id, ZN_MAX_DEF_ID);
        return false;
    }
    if (input.id && ZnDefFind(zones, input.id)) {
        LogMsg(LOG_ERROR, "Zones: definition id %u is taken", input.id);
        return false;
    }
    // Id 0 asks for an id to be chosen. That is possible while a purged id waits for reuse or the
    // table can still grow by one without passing the limit.
    if (!input.id && zones->defs.freeIds.Count() == 0 && zones->defs.defArray.Count() > ZN_MAX_DEF_ID) {
        LogMsg(LOG_ERROR, "Zones: no definition id left");
        return false;
    }
    for (uint32_t k = 0; k < input.layerCount; ++k) {
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!(input.scale[k] >= 0.0f && input.scale[k] <= 0.5f)) {
            LogMsg(LOG_ERROR, "Zones: definition %u layer %u scale %g outside 0..0.5", input.id, k,
                   double(input.scale[k]));
            return false;
        }
    }
    return true;
}

// Id 0, an id past the table and a purged id all give null.
ZnDef* ZnDefFind(CZones* zones, uint32_t id) {
    TArray<ZnDef*>& table = zones->defs.defArray;
    return id && id < table.Count() ? table[id] : nullptr;
}

// Copies everything it needs from the input, so the caller may reuse its arrays afterwards. The
// new definition has no references, and a purge before the first ZnDefAddRef would free it.
ZnDef* ZnDefCreate(CZones* zones, const ZnDefInput& input) {
    ZnDefTable& t = zones->defs;
    const uint32_t layerCount = input.layerCount;
    const uint32_t variants = ZnDefVariantSum(input);
    uint32_t id = input.id;
    if (!id) {
        if (t.freeIds.Count())
            id = t.freeIds.Pop();
        else
            id = t.defArray.Count();
    }
    if (!variants)
        LogMsgW(LOG_PERF, u"Zones: Zone id #%d has zero models", int32_t(id));

    // One block: header, layers, name pointers, resolved entries, then the f32 and u32 arrays and
    // the names.
    const size_t nameChars = ZnDefNamesChars(input.names, variants);
    size_t bytes = ZnDefAlign8(sizeof(ZnDef));
    const size_t layersAt = bytes;
    bytes = ZnDefAlign8(bytes + sizeof(ZnLayer) * layerCount);
    const size_t namePtrAt = bytes;
    bytes += sizeof(const char16_t*) * variants;
    const size_t resolvedAt = bytes;
    bytes += sizeof(ZnVariantRef) * variants;
    const size_t cumulativeAt = bytes;
    bytes += sizeof(float) * variants;
    const size_t flagsAt = bytes;
    bytes += sizeof(uint32_t) * variants;
    const size_t fadeAt = bytes;
    bytes += sizeof(float) * variants;
    // The names come last because their total length in characters can be odd, which would
    // misalign a four-byte array placed after them.
    const size_t charsAt = bytes;
    bytes += sizeof(char16_t) * nameChars;

    // The zero fill matters: the resolved entries and the variant fades are not written here and
    // start out as zero bytes. As the parts share one allocation, freeing the definition frees
    // them all.
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(bytes, MEM_FLAG_ZERO, __FILE__, __LINE__));
    ZnDef* def = reinterpret_cast<ZnDef*>(block);
    def->id = id;
    def->refCount = 0;
    def->layerCount = layerCount;
    def->layers = reinterpret_cast<ZnLayer*>(block + layersAt);
    const char16_t** names = reinterpret_cast<const char16_t**>(block + namePtrAt);
    ZnVariantRef* resolved = reinterpret_cast<ZnVariantRef*>(block + resolvedAt);
    float* cumulative = reinterpret_cast<float*>(block + cumulativeAt);
    uint32_t* flags = reinterpret_cast<uint32_t*>(block + flagsAt);
    float* fade = reinterpret_cast<float*>(block + fadeAt);
    char16_t* chars = reinterpret_cast<char16_t*>(block + charsAt);
    if (variants) {
        memcpy(cumulative, input.cumulative, sizeof(float) * variants);
        memcpy(flags, input.flags, sizeof(uint32_t) * variants);
    }
    if (nameChars)
        memcpy(chars, input.names, sizeof(char16_t) * nameChars);
    // The pointers are rebuilt to lead into the block's own characters, so they do not depend on
    // the caller's name list.
    for (uint32_t v = 0, at = 0; v < variants; ++v) {
        names[v] = chars + at;
        at += StrLen(chars + at) + 1;
    }

    const uint32_t detail = zones->map.detail;
    // The layers share the variant arrays, each taking the run after the previous layer's. With
    // variant counts 2 and 3 the runs begin at 0 and 2.
    for (uint32_t k = 0, first = 0; k < layerCount; ++k) {
        ZnLayer* layer = &def->layers[k];
        layer->radius = input.radius[k];
        layer->clearance = input.clearance[k];
        layer->density = input.density[k];
        layer->scale = input.scale[k];
        ASSERT(layer->scale >= 0 && layer->scale <= 0.5f);
        layer->pattern = input.pattern[k];
        layer->fadeClass = input.fadeClass[k];
        layer->mipLevel = ZnLayerMipLevel(layer->radius);
        // The fade start is fixed for the map's detail at the time of creation.
        layer->fadeStart = ZnLayerFadeStart(layer->mipLevel, layer->fadeClass, detail);
        layer->variantCount = input.variantCount[k];
        layer->cumulative = cumulative + first;
        layer->flags = flags + first;
        layer->names = names + first;
        layer->resolved = resolved + first;
        layer->variantFade = fade + first;
        first += layer->variantCount;
    }

    // Slots skipped by an explicit id are set to null, since lookups test them. With four slots
    // and id 9 the table grows to ten, and slots 4 to 9 are cleared before the last is filled.
    if (id >= t.defArray.Count()) {
        const uint32_t old = t.defArray.Count();
        t.defArray.SetCount(id + 1);
        for (uint32_t i = old; i <= id; ++i)
            t.defArray[i] = nullptr;
    }
    ASSERT(!t.defArray[id]);
    t.defArray[id] = def;
    return def;
}

void ZnDefAddRef(ZnDef* def) {
    ++def->refCount;
}

// Never frees. A definition whose count drops to zero keeps its id and memory until ZnDefPurge, so
// it can be referenced again before then.
void ZnDefRelease(ZnDef* def) {
    ASSERT(def->refCount);
    --def->refCount;
}

// Frees the definitions without references and queues their ids for reuse. The slots are emptied
// and not removed, because an id is an index and the others must not move.
void ZnDefPurge(CZones* zones) {
    ZnDefTable& t = zones->defs;
    ASSERT(t.defArray.Count());
    for (uint32_t id = 1; id < t.defArray.Count(); ++id) {
        ZnDef* def = t.defArray[id];
        if (!def || def->refCount)
            continue;
        MemFree(def);
        t.defArray[id] = nullptr;
        t.freeIds.Add(id);
        ++t.purgedCount;
    }
}

// All references must be released before this. A definition still in use survives the purge and
// trips the assertion below.
void ZnDefTableDestroy(CZones* zones) {
    ZnDefTable& t = zones->defs;
    ZnDefPurge(zones);
    for (ZnDef* def : t.defArray)
        ASSERT(!def);
    t.defArray.Destroy();
    t.freeIds.Destroy();
}

// Gathers the distinct model names of level-0 layers, ignoring case. Names already in out count as
// seen, so repeated calls can add to one list. The pointers lead into the definitions' blocks and
// are valid only until those are purged.
void ZnDefCollectClusterNames(CZones* zones, bool onlyUsed, TArray<const char16_t*>* out) {
    for (ZnDef* def : zones->defs.defArray) {
        if (!def || (onlyUsed && !def->refCount))
            continue;
        for (uint32_t k = 0; k < def->layerCount; ++k) {
            const ZnLayer& layer = def->layers[k];
            if (layer.mipLevel != 0)
                continue;
            for (uint32_t v = 0; v < layer.variantCount; ++v) {
                bool seen = false;
                for (const char16_t* name : *out)
                    seen = seen || !StrCmpI(name, layer.names[v], 0xFFFFFFFFu);
                if (!seen)
                    out->Add(layer.names[v]);
            }
        }
    }
}

// ---- Model table ----

namespace {

template <class T>
T* ZnTableFind(const THashTable<T>& table, const char16_t* name) {
    // Hash and comparison must agree on case, so nodes have to be added under StrHashI of their
    // name, as ZnModelGet and ZnModelAddTextures do.
    return table.FindIf(StrHashI(name, 0xFFFFFFFFu),
                        [name](const T* node) { return !StrCmpI(node->name, name, 0xFFFFFFFFu); });
}

template <class T>
void ZnTableDestroyAll(THashTable<T>* table) {
    // Each node is unlinked before its memory goes, and its name is freed while the node can still
    // be read. The destructor is called by hand because nodes are built with placement new in
    // memory from MemAlloc.
    while (T* node = table->Head()) {
        table->Unlink(node);
        MemFree(node->name);
        node->~T();
        MemFree(node);
    }
}

}  // namespace

// Width and height double in turn: class 0 is 8 x 8, class 1 is 16 x 8, class 2 is 16 x 16, and
// class 15 is 2048 x 1024.
ZnSize ZnTextureClassSize(uint32_t sizeClass) {
    return ZnSize{8u << ((sizeClass + 1) / 2), 8u << (sizeClass / 2)};
}

// The larger of b and twice a is scaled by about 6.79 and held between 3000 and 16000. With a =
// 300 and b = 500 it is 600 that counts, giving about 4073; with a = 100 and b = 300 the result of
// about 2036 is raised to 3000.
float ZnModelFadeFromCylinder(float a, float b) {
    const double reach = double(b > 2.0f * a ? b : 2.0f * a) * 5.208333492279053 / 0.7673270106315613;
    return float(reach < 3000.0 ? 3000.0 : reach > 16000.0 ? 16000.0 : reach);
}

void ZnModelTableDestroy(CZones* zones) {
    ZnTableDestroyAll(&zones->models.models);
    ZnTableDestroyAll(&zones->models.textures);
}

// Replaces the whole table, so entries found earlier become invalid. Indices start at 1 and skip
// repeated names: A, B, A, C get 1, 2 and 3, and A keeps the size of its first entry.
void ZnModelAddTextures(CZones* zones, uint32_t count, const char16_t* const* names, const ZnSize* sizes) {
    THashTable<ZnClusterTexture>& table = zones->models.textures;
    ZnTableDestroyAll(&table);
    uint32_t index = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ZnTableFind(table, names[i]))
            continue;
        void* memory = MemAlloc(sizeof(ZnClusterTexture), 0, __FILE__, __LINE__);
        ZnClusterTexture* entry = new (memory) ZnClusterTexture();
        entry->name = StrDup(names[i]);
        entry->index = ++index;
        entry->width = sizes[i].width;
        entry->height = sizes[i].height;
        table.Add(entry, StrHashI(names[i], 0xFFFFFFFFu));
    }
}

ZnClusterTexture* ZnModelFindTexture(CZones* zones, const char16_t* name) {
    return ZnTableFind(zones->models.textures, name);
}

// Always fills count sizes, falling back to a default for a name without an entry.
void ZnModelGetTextureSizes(CZones* zones, uint32_t count, const char16_t* const* names, ZnSize* out) {
    for (uint32_t i = 0; i < count; ++i) {
        if (const ZnClusterTexture* entry = ZnModelFindTexture(zones, names[i])) {
            out[i] = ZnSize{entry->width, entry->height};
        } else {
            // The chunk's texture table lacks a level-0 variant: a smallest texture keeps it drawable.
            LogMsgW(LOG_ERROR, u"Zones: no cluster texture entry for %s, taking 8 x 8", names[i]);
            out[i] = ZnSize{8, 8};
        }
    }
}

// Loads a model's data on the first request and answers later ones from the table. The returned
// entry belongs to the table and must not be freed by the caller.
ZnModel* ZnModelGet(CZones* zones, const char16_t* name) {
    THashTable<ZnModel>& table = zones->models.models;
    if (ZnModel* found = ZnTableFind(table, name))
        return found;
    void* memory = MemAlloc(sizeof(ZnModel), 0, __FILE__, __LINE__);
    ZnModel* entry = new (memory) ZnModel();
    entry->name = StrDup(name);
    table.Add(entry, StrHashI(name, 0xFFFFFFFFu));

    uint32_t error = 0;
    HFile file = ModelLoadCollision(name, &error);
    // The entry is already in the table, so a model whose file fails to load keeps its default
    // values and is not tried again on the next call.
    if (!file)
        return entry;
    uint32_t classFlags = 0;
    TArray<ModelCollisionRecord> records(3);
    ModelCollisionReadInfo(file, &classFlags, nullptr, nullptr, &records);
    for (const ModelCollisionRecord& r : records) {
        uint32_t kind;
        float a, b;
        memcpy(&kind, r.bytes, 4);
        memcpy(&a, r.bytes + 4, 4);
        memcpy(&b, r.bytes + 8, 4);
        // Kind 0 sets the fade distance but gives its height only if none is set, while kind 1
        // overwrites the height. A nonzero height from kind 1 therefore wins whichever record
        // comes first.
        if (kind == 0) {
            if (entry->height == 0.0f)
                entry->height = b;
            entry->fadeDistance = ZnModelFadeFromCylinder(a, b);
        } else if (kind == 1) {
            entry->radius = a;
            entry->height = b;
        }
    }
    entry->collisionFlag = classFlags & 0x40;
    HandleClose(file);
    return entry;
}
