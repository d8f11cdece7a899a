// The props object: creation, the prop records and their shared tables (model data, colours,
// texture callbacks, keys, footprints), and the game's operations on a prop by index.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Services/PostProc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// Read when a props object is created; objects that already exist keep the range they were given.
uint32_t s_propsDetailLevel = 1;
IPropsModels s_propsOwnModels;
// Never null, because PropsSetModels falls back to the program's own. An installed object is
// borrowed and must stay alive while it is set.
IPropsModels* s_propsModels = &s_propsOwnModels;

// The index must be in range, but the slot itself may hold null, so callers test the result before
// they use it.
PropsProp* PaPropAt(const CProps* props, uint32_t index) {
    ASSERT(props);
    ASSERT(index < props->propArray.Count());
    return props->propArray[index];
}

}  // namespace

// ---- The program's own model calls ----

HModel IPropsModels::Create(const char16_t* fileName, const Vec3& position, uint32_t flags,
                            const HGrTexture textures[6]) {
    return ModelCreate(fileName, position, flags, textures);
}
void IPropsModels::Close(HModel model) {
    ModelClose(model);
}
HModel IPropsModels::Duplicate(HModel model) {
    return reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
}
void IPropsModels::Animate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    ModelAnimate(model, seconds, list, flags);
}
void IPropsModels::PlaySequence(HModel model, uint32_t sequence, uint32_t flags) {
    ModelPlaySequence(model, sequence, flags);
}
void IPropsModels::SetPosition(HModel model, const Vec3& position, const Vec3& forward, const Vec3& up) {
    ModelSetPosition(model, position, forward, up);
}
void IPropsModels::SetScale(HModel model, float scale) {
    ModelSetScale(model, scale);
}
void IPropsModels::SetOpacity(HModel model, uint32_t alpha) {
    ModelSetOpacity(model, alpha);
}
void IPropsModels::SetRenderGroup(HModel model, uint32_t group) {
    ModelSetRenderGroup(model, group);
}
void IPropsModels::SetFadeDistance(HModel model, float distance) {
    ModelSetImpostorDistance(model, distance);
}
void IPropsModels::SetDisplayMode(HModel model, uint32_t value) {
    ModelSetEffectModel(model, value);
}
// The overlay modes the props pass (2 while the display mode shows complexity, 0 after) are the
// model's texture modes of the same numbers.
void IPropsModels::SetOverlayMode(HModel model, uint32_t mode) {
    ModelSetTextureMode(model, mode);
}
void IPropsModels::GetCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom) {
    ModelGetCylinder(model, index, radius, top, bottom);
}
uint32_t IPropsModels::GetGeometryFlags(HModel model) {
    return ModelGetGeometryFlags(model);
}
HGrTexture IPropsModels::GetBlitTexture(HModel model, uint32_t id) {
    // Starts as null so that a look-up which leaves it untouched reports no texture rather than a
    // stray pointer.
    HGrTexture texture = nullptr;
    ModelGetTexture(model, id, &texture, nullptr);
    return texture;
}
void IPropsModels::SetBlitTexture(HModel model, uint32_t id, HGrTexture texture) {
    ModelSetTexture(model, id, texture);
}
void IPropsModels::ResetBlitTexture(HModel model, uint32_t id) {
    ModelResetBlitTexture(model, id);
}
bool IPropsModels::IntersectSegment(HModel model, const Vec3& start, const Vec3& end, float* distance,
                                    uint32_t* layer) {
    return ModelCollisionTestSegment(model, start, end, 0.0f, distance, layer) != 0;
}
bool IPropsModels::QueryAltitude(HModel model, const Vec3& point, uint32_t layer, float height,
                                 float* altitude) {
    return ModelCollisionQueryHeight(model, point, layer, height, altitude) != 0;
}
bool IPropsModels::TestRay(HGrModel model, const Vec3& origin, const Vec3& direction, float* distance) {
    return GrModelTestRay(model, origin, direction, 0.0f, distance, 0) != 0;
}
HGrTexture IPropsModels::TextureFromFile(const char16_t* fileName) {
    return GrTextureCreateFromFile(fileName, 0);
}
HGrTexture IPropsModels::DuplicateTexture(HGrTexture texture) {
    return GrTextureDuplicate(texture);
}
void IPropsModels::CloseTexture(HGrTexture texture) {
    GrTextureClose(texture);
}
void IPropsModels::AdjustColor(HGrTexture texture, const PropColor& color) {
    GrTextureAdjustColor(texture, color.brightness, color.contrast, color.hue, color.saturation, color.value);
}
HGrTexture IPropsModels::ReflectionSurface() {
    return PostProcGetSurface(6);
}
HGrTexture IPropsModels::FindCubeMap(const Vec3& position) {
    return MapIsCreated() ? MapFindCubeMap(position) : nullptr;
}
const uint32_t* IPropsModels::VisList(uint32_t kind, uint32_t level, const uint32_t** end) {
    return MapLayers()->MapGetVisList(kind, level, end);
}

// Props objects keep no note of which implementation made their models. A swap while some hold
// models means that the new one is asked to close handles the old one created.
void PropsSetModels(IPropsModels* models) {
    s_propsModels = models ? models : &s_propsOwnModels;
}
IPropsModels* PropsModels() {
    return s_propsModels;
}

// ---- Footprints ----

uint32_t PropsFootprintStore::Add(uint32_t n, const Vec2* points) {
    // The source must lie outside the store's own array: growing it below may move the storage,
    // and points would then refer to freed memory.
    ASSERT(!m_points.Count() || points < m_points.Ptr() || points > m_points.Ptr() + m_points.Count());
    // Right for the case where nothing is reused: New puts the n fresh points at the old end of
    // the array.
    uint32_t start = m_points.Count();
    bool reused = false;
    // First fit: the first freed range that is large enough gives up its front. A range of 8
    // points at 10 asked for 6 returns 10 and stays listed as 2 points at 16. Neighbouring free
    // ranges are not joined, so two of 4 points do not serve a request for 6.
    for (uint32_t i = 0; i < m_free.Count(); ++i) {
        Range& range = m_free[i];
        if (range.count < n)
            continue;
        start = range.start;
        range.start += n;
        range.count -= n;
        // Deleting inside the loop is fine because the break follows at once; neither the index
        // nor the range reference is used again.
        if (!range.count)
            m_free.DeleteOrdered(i);
        reused = true;
        break;
    }
    if (!reused)
        m_points.New(n);
    for (uint32_t i = 0; i < n; ++i)
        m_points[start + i] = points[i];
    return start;
}

// The points stay where they are and their place becomes available to a later Add. Start and count
// must be those of the earlier Add, handed back once, or two footprints would share points.
void PropsFootprintStore::Release(uint32_t start, uint32_t n) {
    if (n)
        m_free.Add(Range{start, n});
}

// ---- The object ----

void PropsSetDetailLevel(uint32_t level) {
    s_propsDetailLevel = level > 1 ? level : 1;
}

CProps* PropsCreate(const Rect& mapRect) {
    CProps* props = new CProps;
    // Entry 0 of both tables is a placeholder meaning no colour or no callback. The searches in
    // PropsSetColor and PropsSetTextureCallback therefore begin at 1, and these entries must be
    // added before any other.
    props->colorTable.Add(PropsColorEntry{0, PropColor{0, 0, 0, 0, 0}});
    props->callbackTable.Add(PropsCallbackEntry{0, nullptr});
    // Level 1 gives 21504; level 2 would give 43008 and is held at 36864, as is every higher
    // level.
    props->viewRange = std::min(36864.0f, float(s_propsDetailLevel) * 21504.0f);
    // The partition keeps its bookkeeping inside each prop, in the cells member, and finds it
    // through this byte offset.
    props->partition.SetRecordOffset(int32_t(offsetof(PropsProp, cells)));
    props->partition.Create(mapRect, PROPS_CELL_TILES);
    // Rounded up so that the radius covers the whole view range: 21504 gives 14 and the upper
    // limit of 36864 gives 24.
    props->queryRadius = MathCeilToUnsigned(props->viewRange * (1.0f / 1536.0f));
    // The difference of the highest bit positions is the base-2 logarithm of the ratio when both
    // are powers of two. Cells of 32 tiles against 4 tiles per bit, for instance, would give 5 - 2
    // = 3.
    props->visLevel = MathHighBitPos(PROPS_CELL_TILES) - MathHighBitPos(MAP_VIS_TILES_PER_BIT_XY);
    props->reflectionSurface = PropsModels()->ReflectionSurface();
    return props;
}

// Gives back what the prop itself holds: its model, its place in the partition and its footprint
// range. Pointers to it in propArray and alwaysProps are left alone, so the caller has to drop
// them. The destructor is called by hand because the memory belongs to the pool.
void PropsFreeProp(CProps* props, PropsProp* prop) {
    if (prop->model)
        PropsModels()->Close(prop->model);
    prop->model = nullptr;
    if (props->partition.IsCreated())
        props->partition.Remove(prop);
    props->footprintStore.Release(prop->footprintStart, prop->footprintCount);
    prop->~PropsProp();
    props->propPool.Free(prop);
}

// The order matters. Props go first, while the partition still exists for them to leave. The
// shared model data goes after them, since props point to it without owning it; the table holds
// the one owning pointer.
void PropsDestroy(CProps* props) {
    ASSERT(props);
    props->alwaysProps.Clear();
    for (PropsProp* prop : props->propArray)
        if (prop)
            PropsFreeProp(props, prop);
    props->propArray.Clear();
    for (auto& entry : props->modelDataTable)
        delete entry.second;
    props->modelDataTable.clear();
    props->partition.Destroy();
    delete props;
}

PropsProp* PropsAddProp(CProps* props, const PropsNewProp& record) {
    void* item = props->propPool.Alloc(sizeof(PropsProp), "IProps::Prop");
    PropsProp* prop = new (item) PropsProp;
    // The slot the prop is about to get: nothing else may be added to propArray between this line
    // and the Add below.
    prop->index = props->propArray.Count();
    prop->position = record.position;
    prop->forward = record.forward;
    prop->up = record.up;
    prop->scale = record.scale;
    prop->flags = record.flags;

    // Props with the same model name share one data record. Different names can have the same
    // hash, so the full name, compared without regard to case, decides among the candidates.
    const uint32_t hash = StrHashI(record.modelName, 0xFFFFFFFFu);
    PropsModelData* data = nullptr;
    const auto range = props->modelDataTable.equal_range(hash);
    for (auto it = range.first; it != range.second && !data; ++it)
        if (!StrCmpI(it->second->name.c_str(), record.modelName, 0xFFFFFFFFu))
            data = it->second;
    if (!data) {
        data = new PropsModelData;
        data->name = record.modelName;
        props->modelDataTable.emplace(hash, data);
    }
    prop->modelData = data;
    props->propArray.Add(prop);

    // A radius of 0 means none was given. The model's radius times the prop's scale takes its
    // place, so 150 at scale 2 gives 300; if that is 0 as well, 200 is used.
    float radius = record.radius;
    if (radius == 0.0f) {
        radius = data->radius * record.scale;
        if (radius == 0.0f)
            radius = 200.0f;
    }
    // A prop goes either into the always list or into the partition, never both, so a partition
    // search does not come upon the always props.
    if (prop->flags & PROP_FLAG_ALWAYS)
        props->alwaysProps.Add(prop);
    else
        props->partition.InsertCircle(prop, prop->position.x, prop->position.y, radius);
    return prop;
}

// Keys can be found after PropsSortKeys has run, so add them all first. A bad index is logged and
// refused rather than asserted, as it may come from a file. A prop given two keys is found by
// both, but its keyRecord names the later one.
bool PropsAddKey(CProps* props, uint32_t key, uint32_t propIndex) {
    if (propIndex >= props->propArray.Count()) {
        LogMsg(LOG_ERROR, "Props: key %u names prop %u of %u", key, propIndex, props->propArray.Count());
        return false;
    }
    const uint32_t record = props->keyRecords.Add(PropsKeyRecord{key, propIndex});
    props->keyOrder.Add(record);
    PropsProp* prop = props->propArray[propIndex];
    ASSERT(prop);
    prop->keyRecord = record;
    // The keep-fade flag wins: such a prop still gets its key but is not marked as keyed.
    if (!(prop->flags & PROP_FLAG_KEEP_FADE))
        prop->flags |= PROP_FLAG_KEYED;
    return true;
}

// Sorts the list of record numbers and leaves the records in place, because each prop's keyRecord
// is a position in keyRecords that would go wrong if they moved.
void PropsSortKeys(CProps* props) {
    // Equal keys keep the order they came in, so that a look-up finds the first one added.
    std::stable_sort(props->keyOrder.begin(), props->keyOrder.end(), [props](uint32_t a, uint32_t b) {
        return props->keyRecords[a].key < props->keyRecords[b].key;
    });
}

void PropsEnable(CProps* props, bool on) {
    ASSERT(props);
    props->disabled = on ? 0 : 1;
}

uint32_t PropsGetCount(const CProps* props) {
    ASSERT(props);
    return props->propArray.Count();
}

// The name belongs to the shared model data, so the pointer is good until the props object is
// destroyed.
const char16_t* PropsGetName(const CProps* props, uint32_t index) {
    ASSERT(props);
    if (index >= props->propArray.Count())
        AssertFailed("propIndex < props->propArray.Count()", __FILE__, __LINE__);
    const PropsProp* prop = props->propArray[index];
    return prop && prop->model ? prop->modelData->name.c_str() : nullptr;
}

HModel PropsGetModel(CProps* props, uint32_t index) {
    ASSERT(props);
    if (index >= props->propArray.Count())
        AssertFailed("index < props->propArray.Count()", __FILE__, __LINE__);
    const PropsProp* prop = props->propArray[index];
    return prop && prop->model ? PropsModels()->Duplicate(prop->model) : nullptr;
}

// Appends to the list. Empty slots are skipped, so a placement's position in it can differ from
// its prop's index, which is why the index is stored with it.
void PropsGetPlacements(const CProps* props, TArray<PropsPlacement>* placements) {
    ASSERT(props);
    ASSERT(placements);
    for (const PropsProp* prop : props->propArray) {
        if (!prop)
            continue;
        const uint32_t key =
            prop->keyRecord == PROPS_NO_KEY ? 0xFFFFFFFFu : props->keyRecords[prop->keyRecord].key;
        placements->Add(PropsPlacement{prop->modelData->name.c_str(), prop->position, prop->forward, prop->up,
                                       prop->scale, key, prop->flags, prop->index});
    }
}

// A binary search that relies on the order made by PropsSortKeys. It lands on the first of equal
// keys: among 5, 7, 7, 9 a search for 7 gives the second entry, the 7 that was added first. A key
// that is not there gives -1.
int32_t PropsFindByKey(const CProps* props, uint32_t key) {
    ASSERT(props);
    const uint32_t* at =
        std::lower_bound(props->keyOrder.begin(), props->keyOrder.end(), key,
                         [props](uint32_t index, uint32_t k) { return props->keyRecords[index].key < k; });
    if (at == props->keyOrder.end() || props->keyRecords[*at].key != key)
        return -1;
    return int32_t(props->keyRecords[*at].propIndex);
}

void PropsPlaySequence(CProps* props, uint32_t index, uint32_t sequence, uint32_t flags) {
    PropsProp* prop = PaPropAt(props, index);
    if (!prop)
        return;
    // Recorded even without a model, so that a request made before the model is built is not lost.
    prop->sequence = sequence;
    prop->sequenceFlags = flags;
    if (prop->model)
        PropsModels()->PlaySequence(prop->model, sequence, flags);
}

void PropsSetColor(CProps* props, uint32_t index, const PropColor& color) {
    PropsProp* prop = PaPropAt(props, index);
    if (!prop)
        return;
    const float values[5] = {color.brightness, color.contrast, color.hue, color.saturation, color.value};
    // A quick filter over the raw bits of the five values. Exclusive or ignores their order, so
    // the same numbers in swapped fields hash alike; the field-by-field comparison below settles
    // it.
    uint32_t hash = 0;
    for (float v : values)
        hash ^= std::bit_cast<uint32_t>(v);
    uint32_t found = 0;
    // Entry 0 stands for no colour and is never matched, so the all-zero colour gets an entry.
    for (uint32_t i = 1; i < props->colorTable.Count() && !found; ++i) {
        const PropsColorEntry& e = props->colorTable[i];
        if (e.hash == hash && e.color.brightness == color.brightness && e.color.contrast == color.contrast &&
            e.color.hue == color.hue && e.color.saturation == color.saturation &&
            e.color.value == color.value)
            found = i;
    }
    if (!found)
        found = props->colorTable.Add(PropsColorEntry{hash, color});
    // Setting the colour a prop already has stops here and spares the model a needless texture
    // update.
    if (found == prop->colorIndex)
        return;
    prop->colorIndex = uint16_t(found);
    if (prop->model)
        PropsApplyTexture(props, prop, PropsTextureStep::COLOR_ONLY);
}

void PropsSetTextureCallback(CProps* props, uint32_t index, uint32_t context, PropsTextureCallback callback) {
    PropsProp* prop = PaPropAt(props, index);
    if (!prop)
        return;
    // Context 0 takes the callback off the prop by way of entry 0. Other entries are matched by
    // context alone: with a context already in the table, the stored callback stays in use and the
    // one passed in is ignored.
    uint32_t entry = 0;
    if (context) {
        for (uint32_t i = 1; i < props->callbackTable.Count() && !entry; ++i)
            if (props->callbackTable[i].context == context)
                entry = i;
        if (!entry)
            entry = props->callbackTable.Add(PropsCallbackEntry{context, callback});
    }
    prop->callbackIndex = uint16_t(entry);
    if (prop->model)
        PropsApplyTexture(props, prop, PropsTextureStep::CALLBACK_ONLY);
}

void PropsResetTexture(CProps* props, uint32_t index, uint32_t blitId) {
    PropsProp* prop = PaPropAt(props, index);
    if (prop && prop->model)
        PropsModels()->ResetBlitTexture(prop->model, blitId);
}

void PropsUpdateVisibility(CProps* props) {
    ASSERT(props);
    // Kept because the loop below needs to know which mode is being left, and visMode has changed
    // by then.
    const uint32_t previous = props->visMode;
    switch (previous) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            props->visMode = previous + 1;
            break;
        case 6:
            props->visMode = 0;
            break;
        default:
            ASSERT_NO_CASE(props->visMode);
    }
    for (PropsProp* prop : props->propArray) {
        if (!prop || !prop->model)
            continue;
        // On the step from 5 to 6 the overlay is cleared before the new display mode is applied,
        // so that it does not carry over into it.
        if (previous == 5)
            PropsModels()->SetOverlayMode(prop->model, 0);
        PropsApplyDisplayMode(props, prop);
    }
}

uint32_t PropsGetVisMode(const CProps* props) {
    return props->visMode;
}

bool PropsQueryAltitude(CProps* props, uint32_t index, uint32_t layer, const Vec3& point, float height,
                        float* altitude) {
    ASSERT(props);
    ASSERT(altitude);
    const PropsProp* prop = PaPropAt(props, index);
    if (!prop || !prop->model)
        return false;
    // Callers count layers from 0 and the model call from 1, so layer 0 is passed on as 1.
    return PropsModels()->QueryAltitude(prop->model, point, layer + 1, height, altitude);
}

void PropsGetCollisionPoints(const CProps* props, TArray<PropsCollisionPoint>* collisionPoints,
                             TArray<Vec2>* portalPoints) {
    ASSERT(props);
    ASSERT(collisionPoints);
    ASSERT(portalPoints);
    // Both lists are appended to, so whatever the caller's arrays already hold stays in front.
    collisionPoints->Append(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portalPoints->Append(props->portalPoints.Ptr(), props->portalPoints.Count());
}

const uint16_t* PropsGetObstacleOwners(const CProps* props, uint32_t* count) {
    ASSERT(props);
    ASSERT(count);
    *count = props->obstacleOwners.Count();
    return props->obstacleOwners.Ptr();
}

// Collects pointers into names without copying, so names must outlive the table. The bound is
// tested before each character is read. With "a", "bc" and the closing empty string, 6 characters
// in all, both strings are listed; with a bound of 4 the scan of "bc" meets the bound before its
// terminator and only "a" is kept.
void PropsStringTable(const char16_t* names, uint32_t nameChars, TArray<const char16_t*>* table) {
    if (!names)
        return;
    uint32_t at = 0;
    while (at < nameChars && names[at]) {
        const uint32_t start = at;
        while (at < nameChars && names[at])
            ++at;
        // A string cut off by the bound is not a string of the list.
        if (at >= nameChars)
            break;
        table->Add(names + start);
        ++at;
    }
}
