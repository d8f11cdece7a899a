/*
 * Shares compiled shaders between passes and makes vertex shaders on demand for passes that bring
 * none. Records from files are found by hash and then by full comparison, and equal ones share a
 * reference-counted entry; the last release frees it and puts its id up for reuse. Direct3D
 * objects are created on first use, not when a record is added. Generated vertex shaders live in a
 * table of their own and stay until the cache is destroyed.
 */
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"
#include "Engine/Gr/GrMaterial.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace Dx9ShaderCacheDetail {

struct Entry {
    Dx9ShaderRecord record;
    uint32_t id = 0;
    // Kept so that a release can find the table bucket without hashing the record again.
    uint32_t hash = 0;
    uint32_t refs = 0;
    bool isPixelShader = false;
    // Pixel shaders.
    Dx9ConstantMap constants{64};
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Vertex shaders: their variants, owned.
    std::vector<Dx9ShaderVariant*> variants;
};

// XOR ignores order, so sources 1, 2 and 2, 1 hash alike; the lookup compares keys to tell them
// apart.
uint32_t VariantHash(const uint32_t* key) {
    uint32_t hash = key[0] ^ key[1] ^ key[2];
    for (uint32_t i = 0; i < key[3]; ++i)
        hash ^= key[4 + i];
    return hash;
}

// The constant map of a record: keys by name, sorted by key.
void BuildConstantMap(const Dx9ShaderRecord& record, Dx9ConstantMap* map) {
    // Cleared first because a pixel shader the device refused comes through here again on its next
    // use.
    map->Clear();
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < record.names.size(); ++i) {
        uint32_t key = Dx9ShaderConstantId(record.names[i].c_str());
        // This value means the name is not a built-in one, so the core is asked for an id: id 3
        // gives key 54 + 3 = 57.
        if (key == SHADER_NAMED_CONSTANTS) {
            auto add = Dx9Callback<decltype(&GrMaterialConstantAdd)>(GR_CORE_MATERIAL_CONSTANT_ADD);
            key = add ? SHADER_NAMED_CONSTANTS + add(record.names[i].c_str(), record.registers[i] >> 16)
                      : SHADER_NAMED_CONSTANTS;
        }
        pairs.emplace_back(key, record.registers[i]);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& pair : pairs) {
        map->Add(pair.first);
        map->Add(pair.second);
    }
}

}  // namespace Dx9ShaderCacheDetail

struct Dx9ShaderCacheRec {
    Dx9Context* context;
    TArray<uint32_t> tokens{64};
    std::unordered_multimap<uint32_t, Dx9ShaderVariant*> variants;  // generated ones, by key hash
    // Indexed by id, with null in released slots. It owns the entries; the two tables only point
    // at them.
    TArray<Dx9ShaderCacheDetail::Entry*> shaderData{64};
    TArray<uint32_t> freeIds{64};
    std::unordered_multimap<uint32_t, Dx9ShaderCacheDetail::Entry*> pixelTable;
    std::unordered_multimap<uint32_t, Dx9ShaderCacheDetail::Entry*> vertexTable;
};

Dx9ShaderCacheRec* Dx9ShaderCacheCreate(Dx9Context* context) {
    auto* cache = new Dx9ShaderCacheRec;
    cache->context = context;
    return cache;
}

namespace Dx9ShaderCacheDetail {

void FreeVariant(Dx9ShaderVariant* variant) {
    if (variant->shader)
        variant->shader->Release();
    delete variant;
}

void FreeEntry(Entry* entry) {
    for (Dx9ShaderVariant* variant : entry->variants)
        FreeVariant(variant);
    if (entry->pixelShader)
        entry->pixelShader->Release();
    delete entry;
}

}  // namespace Dx9ShaderCacheDetail

// Frees entries whatever their reference count, so no id may be used or released afterwards.
void Dx9ShaderCacheDestroy(Dx9ShaderCacheRec* cache) {
    if (!cache)
        return;
    for (auto& pair : cache->variants)
        Dx9ShaderCacheDetail::FreeVariant(pair.second);
    for (Dx9ShaderCacheDetail::Entry* entry : cache->shaderData)
        if (entry)
            Dx9ShaderCacheDetail::FreeEntry(entry);
    delete cache;
}

// Pixel and vertex shaders share one range of ids but have a table each. Direct3D marks a pixel
// shader with 0xFFFF in the high half of its version token.
uint32_t Dx9ShaderCacheAddShader(Dx9ShaderCacheRec* cache, const Dx9ShaderRecord& record) {
    using namespace Dx9ShaderCacheDetail;
    ASSERT(!record.tokens.empty());
    const bool pixel = (record.tokens[0] >> 16) == 0xFFFF;
    auto& table = pixel ? cache->pixelTable : cache->vertexTable;
    const uint32_t hash = Dx9ShaderRecordHash(record);
    Entry* found = nullptr;
    for (auto [it, end] = table.equal_range(hash); it != end; ++it) {
        if (Dx9ShaderRecordEqual(it->second->record, record)) {
            found = it->second;
            break;
        }
    }
    if (!found) {
        found = new Entry;
        found->record = record;
        found->hash = hash;
        found->isPixelShader = pixel;
        // The id released last is reused first: with 0 to 2 in use, releasing 1 makes the next new
        // shader 1 and the one after it 3.
        if (cache->freeIds.Count()) {
            found->id = cache->freeIds.Top();
            cache->freeIds.SetCount(cache->freeIds.Count() - 1);
        } else {
            found->id = cache->shaderData.Count();
            cache->shaderData.Add(nullptr);
        }
        cache->shaderData[found->id] = found;
        table.emplace(hash, found);
    }
    ++found->refs;
    return found->id;
}

void Dx9ShaderCacheRelease(Dx9ShaderCacheRec* cache, uint32_t shaderId) {
    using namespace Dx9ShaderCacheDetail;
    ASSERT(shaderId < cache->shaderData.Count());
    Entry* ptr = cache->shaderData[shaderId];
    ASSERT(ptr);
    if (--ptr->refs)
        return;
    cache->shaderData[shaderId] = nullptr;
    cache->freeIds.Add(shaderId);
    auto& table = ptr->isPixelShader ? cache->pixelTable : cache->vertexTable;
    // Erases by iterator, since other entries may share the hash and erasing by key would lose
    // them. The loop must end there, as the iterator is no longer valid.
    for (auto [it, end] = table.equal_range(ptr->hash); it != end; ++it) {
        if (it->second == ptr) {
            table.erase(it);
            break;
        }
    }
    FreeEntry(ptr);
}

// The map is filled even when creation failed, so the caller gets one beside a null shader. It
// lasts until the last reference to the entry is released.
IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCacheRec* cache,
                                                    const Dx9ConstantMap** constants,
                                                    uint32_t pixelShaderId) {
    using namespace Dx9ShaderCacheDetail;
    ASSERT(pixelShaderId < cache->shaderData.Count());
    Entry* ptr = cache->shaderData[pixelShaderId];
    ASSERT(ptr && ptr->id == pixelShaderId);
    ASSERT(ptr->isPixelShader);
    if (!ptr->pixelShader) {
        if (FAILED(cache->context->device->CreatePixelShader(ptr->record.tokens.data(), &ptr->pixelShader))) {
            LogMsg(LOG_ERROR, "Failed to create pixel shader %u.", pixelShaderId);
            ptr->pixelShader = nullptr;
        }
        BuildConstantMap(ptr->record, &ptr->constants);
    }
    *constants = &ptr->constants;
    return ptr->pixelShader;
}

// Returns the one variant of a file shader, for which the other arguments do not matter, or looks
// up a generated one by its key. A failure is not tried again: the variant stays stored with a
// null shader, and later calls return it.
const Dx9ShaderVariant* Dx9ShaderCacheGetVertexShader(Dx9ShaderCacheRec* cache, uint32_t vertexShaderId,
                                                      uint32_t keyA, uint32_t keyB, uint32_t texGenCount,
                                                      const uint32_t* texGen, uint32_t boneLimit) {
    using namespace Dx9ShaderCacheDetail;
    uint32_t key[12] = {};
    if (vertexShaderId == 0xFFFFFFFF) {
        ASSERT(texGenCount < 8);
        key[0] = keyA;
        key[1] = keyB;
        key[2] = vertexShaderId;
        key[3] = texGenCount;
        for (uint32_t i = 0; i < texGenCount; ++i)
            key[4 + i] = texGen[i];
    } else {
        key[2] = vertexShaderId;
    }
    if (vertexShaderId != 0xFFFFFFFF) {
        ASSERT(vertexShaderId < cache->shaderData.Count());
        Entry* data = cache->shaderData[vertexShaderId];
        ASSERT(data && data->id == vertexShaderId);
        ASSERT(!data->isPixelShader);
        if (!data->variants.empty())
            return data->variants.front();
        auto* variant = new Dx9ShaderVariant;
        std::memcpy(variant->key, key, sizeof(key));
        data->variants.push_back(variant);
        BuildConstantMap(data->record, &variant->constants);
        // A record the device refuses draws without a vertex shader of its own; it is logged
        // like a generated one, since it comes from a file.
        if (FAILED(
                cache->context->device->CreateVertexShader(data->record.tokens.data(), &variant->shader))) {
            LogMsg(LOG_ERROR, "Failed to create vertex shader %u.", vertexShaderId);
            variant->shader = nullptr;
        }
        return variant;
    }
    const uint32_t hash = VariantHash(key);
    // The source count is part of the compared words, so keys with different counts cannot match.
    for (auto [it, end] = cache->variants.equal_range(hash); it != end; ++it)
        if (!std::memcmp(it->second->key, key, 4 * (4 + texGenCount)))
            return it->second;
    auto* variant = new Dx9ShaderVariant;
    std::memcpy(variant->key, key, sizeof(key));
    cache->variants.emplace(hash, variant);
    // Only this working copy is cut down. The stored key stays whole, so the next equal request
    // finds the simplified shader at once.
    uint32_t a = keyA;
    for (;;) {
        TArray<uint32_t> constants;
        if (Dx9ShaderGenerate(&cache->tokens, &constants, a, keyB, texGenCount, texGen, boneLimit) &&
            !FAILED(cache->context->device->CreateVertexShader(cache->tokens.Ptr(), &variant->shader))) {
            variant->constants = constants;
            break;
        }
        variant->shader = nullptr;
        LogMsg(LOG_ERROR, "Failed to create vertex shader, reducing complexity.\n");
        // Point lights go first, one by one, then directional lights, then haze. Key 0x0A, with
        // one point and two directional lights, runs through 0x02, 0x01, 0x00 and 0x80 before the
        // loop gives up.
        if (a & 0x38)
            a -= 0x8;
        else if (a & 0x7)
            a -= 0x1;
        else if (((a >> 6) & 3) != 2)
            a = (a & ~0xC0u) | 0x80;
        else
            break;
    }
    return variant;
}

uint32_t Dx9ShaderCacheCount(const Dx9ShaderCacheRec* cache) {
    uint32_t count = 0;
    for (auto* entry : cache->shaderData)
        count += entry ? 1 : 0;
    return count;
}
