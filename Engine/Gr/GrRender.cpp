// The render call: queues the models' visible submodels into sort groups, orders each group by
// its kind and records the result as draw batches, cutting a batch where the lights run out.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrModelInt.h"

#include <cstring>
#include <limits>
#include <utility>

namespace GrRenderDetail {

constexpr uint32_t KIND_NONE = 0;
constexpr uint32_t KIND_STATE_NEAREST = 1;
constexpr uint32_t KIND_FAR_TO_NEAR = 2;
constexpr uint32_t KIND_STATE = 3;
constexpr uint32_t s_sortType[GR_SORTS] = {
    KIND_NONE,        KIND_STATE_NEAREST, KIND_STATE_NEAREST, KIND_STATE_NEAREST, KIND_FAR_TO_NEAR,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,   KIND_FAR_TO_NEAR,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR,   KIND_STATE,         KIND_STATE,         KIND_STATE,
    KIND_FAR_TO_NEAR, KIND_FAR_TO_NEAR};
constexpr uint32_t PASS_LIT = 0x80000;
constexpr uint32_t FVF_LIT = 0x4;
constexpr uint32_t MATERIAL_HALF_COLOR = 0x2000;
constexpr uint32_t SORT_STACK = 32;

// A submodel's sort key gathered into one 160-bit number, so that the sort compares integers side
// by side in one array instead of following two pointers into the submodels per comparison. The
// words in order of weight:
//   kind 1: shader's nearest depth, shader, texture set's nearest depth, texture set, frustum;
//   kind 2: the depth turned so that farther is smaller, shader, texture set, frustum;
//   kind 3: shader, texture set, frustum.
// Depths are never negative or NaN, so their bits order as the values do once -0 reads as +0;
// kind 1 compares the shaders' depths only where the shaders differ, and equal shaders have
// equal depths, so comparing the whole key word by word gives the same answers.
struct SortKey {
    uint64_t high;
    uint64_t low;
    uint32_t last;
    GrSubmodel* submodel;
};

// A submodel's own draw values while a debug material stands in for its material.
struct DebugSaved {
    GrSubmodel* submodel;
    uint32_t shaderId, passFlags, texturesId, materialFlags;
};

struct Tables {
    TArray<GrSubmodel*> groups[GR_SORTS];
    TArray<float> textureDepth{64};
    TArray<float> shaderDepth{64};
    TArray<GrSubmodel*> sequence{256};
    TArray<SortKey> keys{256};
    TArray<DebugSaved> debugSaved{256};
    uint32_t bounds[GR_SORTS] = {};  // where each sort group ends in the sequence
    Tables() {
        for (TArray<GrSubmodel*>& group : groups)
            group.SetChunk(64);
    }
};

Tables& State() {
    static Tables s_tables;
    return s_tables;
}

void Cover(TArray<float>* table, uint32_t id, float fill) {
    while (table->Count() <= id)
        table->Add(fill);
}

bool ByState(const GrSubmodel* a, const GrSubmodel* b) {
    if (a->shaderId != b->shaderId)
        return a->shaderId < b->shaderId;
    if (a->texturesId != b->texturesId)
        return a->texturesId < b->texturesId;
    return a->frustumId < b->frustumId;
}

struct Before {
    uint32_t kind;
    const float* shaderDepth;
    const float* textureDepth;

    bool operator()(const GrSubmodel* a, const GrSubmodel* b) const {
        if (kind == KIND_FAR_TO_NEAR) {
            if (a->depth != b->depth)
                return a->depth > b->depth;
            return ByState(a, b);
        }
        if (kind == KIND_STATE_NEAREST) {
            if (a->shaderId != b->shaderId) {
                const float da = shaderDepth[a->shaderId];
                const float db = shaderDepth[b->shaderId];
                return da != db ? da < db : a->shaderId < b->shaderId;
            }
            if (a->texturesId != b->texturesId) {
                const float da = textureDepth[a->texturesId];
                const float db = textureDepth[b->texturesId];
                return da != db ? da < db : a->texturesId < b->texturesId;
            }
            return a->frustumId < b->frustumId;
        }
        return ByState(a, b);
    }
};

// In place, middle element as pivot, explicit stack of ranges; the larger part waits on the
// stack so that it never holds more than log2(count) ranges. Both scans stop at elements equal to
// the pivot, so that runs of equal keys (one shader, texture set and frustum for a whole forest)
// split evenly instead of costing count^2 comparisons. The sort is not stable: which of two equal
// keys comes first follows from the swaps alone, so every element type sorted here must answer
// the comparisons exactly as the submodels' own fields do.
template <typename T, typename Less>
void QuickSort(T* base, uint32_t count, const Less& before) {
    struct Range {
        uint32_t first;
        uint32_t count;
    };
    Range stack[SORT_STACK];
    uint32_t depth = 0;
    uint32_t first = 0;
    uint32_t n = count;
    for (;;) {
        while (n >= 2) {
            std::swap(base[first], base[first + n / 2]);
            const T pivot = base[first];
            const uint32_t last = first + n - 1;
            uint32_t i = first;
            uint32_t j = last + 1;
            for (;;) {
                while (before(base[++i], pivot))
                    if (i == last)
                        break;
                while (before(pivot, base[--j]))
                    if (j == first)
                        break;
                if (i >= j)
                    break;
                std::swap(base[i], base[j]);
            }
            std::swap(base[first], base[j]);
            const Range left{first, j - first};
            const Range right{j + 1, last - j};
            const Range& larger = left.count >= right.count ? left : right;
            const Range& smaller = left.count >= right.count ? right : left;
            if (larger.count >= 2) {
                ASSERT(depth < SORT_STACK);
                stack[depth++] = larger;
            }
            first = smaller.first;
            n = smaller.count;
        }
        if (!depth)
            return;
        --depth;
        first = stack[depth].first;
        n = stack[depth].count;
    }
}

struct KeyBefore {
    bool operator()(const SortKey& a, const SortKey& b) const {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return a.last < b.last;
    }
};

uint32_t DepthBits(float depth) {
    uint32_t bits;
    memcpy(&bits, &depth, sizeof(bits));
    return bits == 0x80000000u ? 0 : bits;
}

uint64_t Pair(uint32_t high, uint32_t low) {
    return uint64_t(high) << 32 | low;
}

SortKey KeyOf(GrSubmodel* s, uint32_t kind, const float* shaderDepth, const float* textureDepth) {
    if (kind == KIND_STATE_NEAREST)
        return {Pair(DepthBits(shaderDepth[s->shaderId]), s->shaderId),
                Pair(DepthBits(textureDepth[s->texturesId]), s->texturesId), s->frustumId, s};
    if (kind == KIND_FAR_TO_NEAR)
        return {Pair(~DepthBits(s->depth), s->shaderId), Pair(s->texturesId, s->frustumId), 0, s};
    return {Pair(s->shaderId, s->texturesId), Pair(s->frustumId, 0), 0, s};
}

// Sorts one group through its keys; the pointers come back in the order the keys took.
void SortGroup(TArray<SortKey>* keys, GrSubmodel** base, uint32_t count, uint32_t kind,
               const float* shaderDepth, const float* textureDepth) {
    keys->SetCount(count);
    SortKey* key = keys->Ptr();
    for (uint32_t k = 0; k < count; ++k)
        key[k] = KeyOf(base[k], kind, shaderDepth, textureDepth);
    QuickSort(key, count, KeyBefore{});
    for (uint32_t k = 0; k < count; ++k)
        base[k] = key[k].submodel;
}

uint8_t* Item(CGrDevice* device, uint32_t type) {
    uint8_t* record = IGrDeviceAllocCommandOn(device, 2, DDI_CMD_BYTES[type]);
    DdiWriteWord(record, 4, type);
    return record;
}

bool NeedsLights(const CGrDevice* device, const GrSubmodel& submodel) {
    if (!device->m_debugObject && !(submodel.passFlags & PASS_LIT))
        return false;
    return !submodel.dynaset || (IGrDynasetGetFvf(submodel.dynasetId) & FVF_LIT);
}

// Records one batch from sequence[start] on; returns where the next batch starts.
uint32_t RecordBatch(CGrDevice* device, uint32_t start) {
    Tables& t = State();
    const uint32_t deviceId = device->m_id;
    uint32_t end = t.sequence.Count();
    uint32_t batchMask = 0;
    for (uint32_t k = start; k < end; ++k) {
        GrSubmodel& submodel = *t.sequence[k];
        if (!NeedsLights(device, submodel)) {
            submodel.lightSet = 0;
            continue;
        }
        if (!IGrLightSelect(deviceId, submodel.lightZone, submodel.ownLightZone, submodel.bound, true,
                            &submodel.lightSet, &batchMask) &&
            k != start) {
            end = k;
            break;
        }
    }

    uint8_t* header = Item(device, DDI_CMD_DRAW_BATCH);
    DdiWriteWord(header, 8, IGrLightGetAmbient());
    const uint32_t headerOffset = IGrDeviceQueueOffset(deviceId, 2, header);
    uint32_t total = DDI_CMD_BYTES[DDI_CMD_DRAW_BATCH];
    bool haveShader = false;
    bool haveTextures = false;
    uint32_t shader = 0;
    uint32_t textures = 0;
    uint32_t sequence = 0;
    uint32_t previousGroup = 0;
    for (uint32_t k = start; k < end; ++k) {
        const GrSubmodel& submodel = *t.sequence[k];
        if (!haveShader || submodel.shaderId != shader) {
            uint8_t* item = Item(device, DDI_CMD_BATCH_MATERIAL);
            DdiWriteWord(item, DDI_BATCH_ITEM_ID_OFFSET, submodel.shaderId);
            DdiWriteWord(item, DDI_BATCH_ITEM_VALUE_OFFSET, submodel.passFlags);
            total += DDI_CMD_BYTES[DDI_CMD_BATCH_MATERIAL];
            haveShader = true;
            shader = submodel.shaderId;
        }
        if (!haveTextures || submodel.texturesId != textures) {
            uint8_t* item = Item(device, DDI_CMD_BATCH_TEXTURE_SET);
            DdiWriteWord(item, DDI_BATCH_ITEM_ID_OFFSET, submodel.texturesId);
            DdiWriteFloat(item, DDI_BATCH_ITEM_VALUE_OFFSET, t.textureDepth[submodel.texturesId]);
            total += DDI_CMD_BYTES[DDI_CMD_BATCH_TEXTURE_SET];
            haveTextures = true;
            textures = submodel.texturesId;
        }
        if (submodel.sortOrder != previousGroup || s_sortType[submodel.sortOrder] == KIND_FAR_TO_NEAR)
            ++sequence;
        previousGroup = submodel.sortOrder;
        const bool dynaset = submodel.dynaset != nullptr;
        uint8_t* item = Item(device, dynaset ? DDI_CMD_BATCH_DRAW_DYNASET : DDI_CMD_BATCH_DRAW_GEOSET);
        DdiWriteWord(item, DDI_DRAW_MODEL_OFFSET, submodel.modelId);
        DdiWriteWord(item, DDI_DRAW_SUBMODEL_OFFSET, submodel.index);
        DdiWriteWord(item, DDI_DRAW_GEOMETRY_OFFSET, dynaset ? submodel.dynasetId : submodel.geosetId);
        DdiWriteWord(item, DDI_DRAW_FRUSTUM_OFFSET, submodel.frustumId);
        DdiWriteWord(item, DDI_DRAW_MATERIAL_FLAGS_OFFSET, submodel.materialFlags);
        const GrColor color = (submodel.materialFlags & MATERIAL_HALF_COLOR)
                                  ? (submodel.color >> 1) & 0x7F7F7F7F
                                  : submodel.color;
        DdiWriteWord(item, DDI_DRAW_COLOR_OFFSET, color);
        DdiWriteWord(item, DDI_DRAW_SEQUENCE_OFFSET, sequence);
        DdiWriteWord(item, DDI_DRAW_LIGHT_SET_OFFSET, submodel.lightSet);
        IGrDeviceSetCommandPointerOn(device, item, DDI_DRAW_CONSTANTS_OFFSET, submodel.constants.Ptr());
        DdiWriteWord(item, DDI_DRAW_CONSTANT_COUNT_OFFSET, submodel.constants.Count());
        total += DDI_CMD_BYTES[DDI_CMD_BATCH_DRAW_GEOSET];
    }
    header = IGrDeviceQueueRecord(deviceId, 2, headerOffset);
    if (!header)
        AssertFailed("batchBytesOffset", __FILE__, __LINE__);
    DdiWriteWord(header, DDI_BATCH_TOTAL_OFFSET, total);
    return end;
}

// Moves the queued submodels to the sequence, group after group; unsorted, the group bounds are
// kept for the sort.
void TakeGroups(Tables* t, bool keepBounds) {
    if (t->groups[GR_SORT_DEFAULT].Count())
        AssertFailed("!array[GR_SORT_DEFAULT].Count()", __FILE__, __LINE__);
    t->bounds[0] = t->sequence.Count();
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        TArray<GrSubmodel*>& array = t->groups[group];
        t->sequence.Append(array.Ptr(), array.Count());
        t->bounds[group] = t->sequence.Count();
        if (!keepBounds)
            array.Clear();
    }
}

// The nearest depth of each texture set and shader among the queued submodels (all zero when the
// previous call's tables are kept, which then only grow to cover the new ids).
void SetDepths(Tables* t, bool keep) {
    const float infinity = std::numeric_limits<float>::infinity();
    if (!keep) {
        for (float& depth : t->textureDepth)
            depth = infinity;
        for (float& depth : t->shaderDepth)
            depth = infinity;
    }
    for (const GrSubmodel* submodel : t->sequence) {
        Cover(&t->textureDepth, submodel->texturesId, keep ? 0.0f : infinity);
        Cover(&t->shaderDepth, submodel->shaderId, keep ? 0.0f : infinity);
        if (keep)
            continue;
        if (submodel->depth < t->textureDepth[submodel->texturesId])
            t->textureDepth[submodel->texturesId] = submodel->depth;
        if (submodel->depth < t->shaderDepth[submodel->shaderId])
            t->shaderDepth[submodel->shaderId] = submodel->depth;
    }
}

// Orders each sort group of a sequence by its kind; bounds[g] is where group g ends.
void SortGroups(TArray<SortKey>* keys, GrSubmodel** sequence, const uint32_t* bounds,
                const float* shaderDepth, const float* textureDepth) {
    for (uint32_t group = 1; group < GR_SORTS; ++group) {
        const uint32_t first = bounds[group - 1];
        const uint32_t n = bounds[group] - first;
        if (n >= 2)
            SortGroup(keys, sequence + first, n, s_sortType[group], shaderDepth, textureDepth);
    }
}

void SortSequence(Tables* t) {
    SortGroups(&t->keys, t->sequence.Ptr(), t->bounds, t->shaderDepth.Ptr(), t->textureDepth.Ptr());
}

// In a debug mode every queued submodel is drawn with the debug material its own material's flags
// choose: depths, sorting and batches all see the debug material. The submodel belongs to its
// model, so its own values are kept and given back once the batches are recorded.
void SubstituteDebugMaterials(CGrDevice* device, Tables* t) {
    t->debugSaved.Clear();
    if (!device->m_debugObject)
        return;
    for (GrSubmodel* s : t->sequence) {
        t->debugSaved.Add(DebugSaved{s, s->shaderId, s->passFlags, s->texturesId, s->materialFlags});
        GrDebugGetMaterial(device->m_debugObject, &s->shaderId, &s->passFlags, &s->texturesId,
                           &s->materialFlags);
    }
}

void RestoreDebugMaterials(Tables* t) {
    // Backwards, so that a submodel queued twice ends with its own values.
    for (uint32_t i = t->debugSaved.Count(); i-- > 0;) {
        const DebugSaved& saved = t->debugSaved[i];
        saved.submodel->shaderId = saved.shaderId;
        saved.submodel->passFlags = saved.passFlags;
        saved.submodel->texturesId = saved.texturesId;
        saved.submodel->materialFlags = saved.materialFlags;
    }
    t->debugSaved.Clear();
}

}  // namespace GrRenderDetail

void GrDeviceRender(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags) {
    using namespace GrRenderDetail;
    CGrDevice* ptr = IGrDeviceResolve(device);
    IGrDeviceBeginSubFrame(ptr);
    IGrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAddCounter(GR_COUNTER_MODELS, count);
    Tables& t = State();
    for (TArray<GrSubmodel*>& group : t.groups)
        group.Clear();
    t.sequence.Clear();
    const bool inOrder = (flags & GR_RENDER_IN_ORDER) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        IGrModelQueueRender(ptr->m_id, IGrModelFromHandle(models[i]), 0xFFFFFFFF, flags, t.groups);
        if (inOrder)
            TakeGroups(&t, false);
    }
    if (!inOrder)
        TakeGroups(&t, true);
    SubstituteDebugMaterials(ptr, &t);
    SetDepths(&t, (flags & GR_RENDER_KEEP_DEPTHS) != 0);
    if (!inOrder)
        SortSequence(&t);
    for (uint32_t start = 0; start < t.sequence.Count();)
        start = RecordBatch(ptr, start);
    RestoreDebugMaterials(&t);
}

float IGrRenderTestTextureSetDepth(uint32_t texturesId) {
    const TArray<float>& table = GrRenderDetail::State().textureDepth;
    return texturesId < table.Count() ? table[texturesId] : -1.0f;
}

float IGrRenderTestShaderDepth(uint32_t shaderId) {
    const TArray<float>& table = GrRenderDetail::State().shaderDepth;
    return shaderId < table.Count() ? table[shaderId] : -1.0f;
}

void IGrRenderTestSortGroup(GrSubmodel** submodels, uint32_t count, uint32_t group, const float* shaderDepth,
                            const float* textureDepth, bool keyed) {
    using namespace GrRenderDetail;
    ASSERT(group < GR_SORTS);
    if (keyed) {
        TArray<SortKey> keys;
        SortGroup(&keys, submodels, count, s_sortType[group], shaderDepth, textureDepth);
    } else {
        QuickSort(submodels, count, Before{s_sortType[group], shaderDepth, textureDepth});
    }
}

void IGrRenderTestSortQueued(GrSubmodel** sequence, const uint32_t* bounds, const float* shaderDepth,
                             const float* textureDepth) {
    using namespace GrRenderDetail;
    SortGroups(&State().keys, sequence, bounds, shaderDepth, textureDepth);
}
