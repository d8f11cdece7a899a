// Lights and light zones: which lights reach a model's bound, and the 32 device light slots they
// are sent into, reused least recently used first.
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Services/Partition.h"

#include <bit>
#include <cmath>
#include <limits>

// The omni light's range that means "no attenuation".
constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

// A light is reached through one of two containers of its zone, the list or the partition; a
// disabled light is in neither. Place chooses from the type, the range and the enabled flag, and
// must run again when one of them or an omni light's position changes.
class CGrLight : public CHandleObject {
public:
    ~CGrLight() override;

    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    float GetFarDist() const { return m_far; }

    CGrLightZone* m_zone = nullptr;
    uint32_t m_type = GR_LIGHT_DIRECTIONAL;
    float m_color[3] = {};
    float m_dualColor[3] = {};
    // A position for omni lights, and a direction scaled to about unit length for directional
    // ones.
    Vec3 m_vector = {0, 0, 0};
    // Infinity here lets a light in the zone's list skip the bound test in Collect.
    float m_near = UNATTENUATING_NEAR_DIST;
    float m_far = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    // The slot last given to the light, and no more than a first guess: the light has the slot
    // only while the record's owner points back at it.
    uint32_t m_slot = 0;
    TLink<CGrLight> m_zoneLink;
    IPartition::Record m_part;
    // A copy made with its zone: the zone owns it and it holds no reference on the zone.
    bool m_zoneOwned = false;
};

class CGrLightZone : public CHandleObject {
public:
    ~CGrLightZone() override;

    TList<CGrLight> m_lights{&CGrLight::m_zoneLink};
    uint32_t m_flags = 0;
    uint32_t m_chunkTilesXy = 0;
    CPartition* m_partition = nullptr;
    GrRect m_rect = {0, 0, 0, 0};
};

namespace GrLightDetail {

struct SlotRecord {
    uint32_t index;
    CGrLight* owner;
    TLink<SlotRecord> link;
};

// From least to most recently used.
struct SlotTable {
    // Records without an owner stay ahead of the owned ones: ReleaseSlot moves a cleared record to
    // the head and GiveSlot moves a used one to the tail. IGrLightEndSubFrame depends on this
    // order.
    SlotTable() {
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i) {
            record[i].index = i;
            record[i].owner = nullptr;
            list.LinkTail(&record[i]);
        }
    }
    SlotRecord record[GR_LIGHT_SLOTS];
    TList<SlotRecord> list{&SlotRecord::link};
};

SlotTable& Slots() {
    static SlotTable s_table;
    return s_table;
}

CGrLightZone* s_default;
// Holds no reference, so the zone's destructor has to move it back to the default zone.
CGrLightZone* s_current;
uint32_t s_maxCount;
// Filled by CollectAll and overwritten by its next call, so a loop over it must not lead to
// another CollectAll.
TArray<CGrLight*> s_collected{64};

CGrLight* LightFromHandle(HGrLight light) {
    CGrLight* ptr =
        static_cast<CGrLight*>(HandleGetObject(reinterpret_cast<const HandleRec*>(light), GR_KEY_LIGHT));
    ASSERT(ptr);
    return ptr;
}

CGrLightZone* ZoneFromHandle(HGrLightZone zone) {
    return static_cast<CGrLightZone*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(zone), GR_KEY_LIGHT_ZONE));
}

// Channels go from 0..255 to 0..1 and are then scaled without a clamp, so 255 with intensity 2
// stores 2.0.
void StoreColor(float out[3], const GrLightColor& color, float intensity) {
    out[0] = float(color.r) / 255.0f * intensity;
    out[1] = float(color.g) / 255.0f * intensity;
    out[2] = float(color.b) / 255.0f * intensity;
}

// The light's data must be sent again before its next use; its slot is reused first.
void ReleaseSlot(CGrLight* light) {
    // The slot may have gone to another light since, or be the initial 0 of a light that never had
    // one, so the owner is compared before anything is cleared.
    SlotRecord& record = Slots().record[light->m_slot];
    if (record.owner != light)
        return;
    record.owner = nullptr;
    Slots().list.LinkHead(&record);
}

void Place(CGrLight* light) {
    CGrLightZone* zone = light->m_zone;
    const bool partitioned = zone->m_partition && light->IsOmni();
    if (!light->m_enabled) {
        zone->m_lights.Unlink(light);
        if (partitioned)
            zone->m_partition->Remove(light);
        return;
    }
    if (partitioned) {
        // A light without a finite range has no circle to place in cells, so it leaves the
        // partition and falls through to the list.
        if (light->m_far == UNATTENUATING_NEAR_DIST) {
            zone->m_partition->Remove(light);
        } else {
            zone->m_partition->InsertCircle(light, light->m_vector.x, light->m_vector.y, light->m_far);
            zone->m_lights.Unlink(light);
            return;
        }
    }
    // Non-omni lights go to the front, so within a zone they get their slots before the omni
    // lights when slots run short.
    if (light->IsOmni())
        zone->m_lights.LinkTail(light);
    else
        zone->m_lights.LinkHead(light);
}

// Every light of a partition once, into s_collected.
void CollectAll(CPartition* partition, const PartitionCellRect& cells) {
    s_collected.Clear();
    partition->Query(cells);
    // A light that spans several cells has a tag in each. The fresh stamp marks its record when it
    // is first met, so a light with tags in four cells is added once and skipped three times.
    const uint32_t stamp = ++partition->m_queryCounter;
    for (IPartition::Cell* cell : partition->QueryResult()) {
        for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
            IPartition::Record* record = partition->RecordOf(tag->m_object);
            if (record->m_owner[0] == stamp)
                continue;
            record->m_owner[0] = stamp;
            s_collected.Add(static_cast<CGrLight*>(tag->m_object));
        }
    }
}

PartitionCellRect AllCells(const CPartition& partition) {
    return PartitionCellRect{0, 0, partition.DimX(), partition.DimY()};
}

// Returns the light's slot, and sends the light's data to the device only when it does not own a
// slot already. A result of GR_LIGHT_SLOTS means that none could be had.
uint32_t GiveSlot(CGrLight* light, uint32_t deviceId, uint32_t batchMask) {
    SlotTable& slots = Slots();
    SlotRecord* record = &slots.record[light->m_slot];
    if (record->owner == light) {
        slots.list.LinkTail(record);
        return record->index;
    }
    // The former slot is taken again if nobody owns it. Otherwise the search starts at the least
    // recently used end and passes over slots that the batch already uses: with slots 0 and 1 at
    // the front and a mask of 3, the third record is taken.
    if (record->owner) {
        record = nullptr;
        for (SlotRecord* r = slots.list.Head(); r; r = slots.list.Next(r)) {
            if (!(batchMask & (1u << r->index))) {
                record = r;
                break;
            }
        }
        if (!record)
            return GR_LIGHT_SLOTS;
    }
    // A light that loses its slot here needs no notice: its next call finds a different owner in
    // the record and gets a slot again.
    record->owner = light;
    slots.list.LinkTail(record);
    light->m_slot = record->index;
    uint8_t* command = IGrDeviceAllocCommand(deviceId, 2, DDI_CMD_BYTES[DDI_CMD_SET_LIGHT]);
    DdiWriteWord(command, 4, DDI_CMD_SET_LIGHT);
    DdiWriteWord(command, DDI_LIGHT_SLOT_OFFSET, record->index);
    DdiWriteWord(command, DDI_LIGHT_TYPE_OFFSET, light->m_type);
    for (uint32_t i = 0; i < 3; ++i) {
        DdiWriteFloat(command, DDI_LIGHT_COLOR_OFFSET + 4 * i, light->m_color[i]);
        DdiWriteFloat(command, DDI_LIGHT_DUAL_COLOR_OFFSET + 4 * i, light->m_dualColor[i]);
    }
    DdiWriteFloat(command, DDI_LIGHT_VECTOR_OFFSET, light->m_vector.x);
    DdiWriteFloat(command, DDI_LIGHT_VECTOR_OFFSET + 4, light->m_vector.y);
    DdiWriteFloat(command, DDI_LIGHT_VECTOR_OFFSET + 8, light->m_vector.z);
    DdiWriteFloat(command, DDI_LIGHT_NEAR_OFFSET, light->m_near);
    DdiWriteFloat(command, DDI_LIGHT_FAR_OFFSET, light->m_far);
    return record->index;
}

struct Selection {
    uint32_t deviceId;
    const GrBound* bound;
    bool includeOmni;
    uint32_t* lightMask;
    uint32_t* batchMask;
};

// The batch mask keeps the slot from being given to another light later in this call.
// IGrLightSelect does not clear that mask, so the hold lasts over further calls with the same
// mask.
bool Take(const Selection& sel, CGrLight* light) {
    const uint32_t slot = GiveSlot(light, sel.deviceId, *sel.batchMask);
    if (slot >= GR_LIGHT_SLOTS)
        return false;
    *sel.lightMask |= 1u << slot;
    *sel.batchMask |= 1u << slot;
    return true;
}

bool Collect(const Selection& sel, CGrLightZone* zone) {
    for (CGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        if (zone->m_partition && !(!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST))
            AssertFailed("!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST", __FILE__,
                         __LINE__);
        bool passes = light->m_near == UNATTENUATING_NEAR_DIST;
        if (!passes) {
            const Vec3& p = light->m_vector;
            const float r = light->m_far;
            // The range is tested as a box around the light: at x 10 with a range of 4 it reaches
            // from 6 to 14.
            passes = GrBoundOverlapsBox(*sel.bound, Vec3{p.x - r, p.y - r, p.z - r},
                                        Vec3{p.x + r, p.y + r, p.z + r});
        }
        if (passes && (!light->IsOmni() || sel.includeOmni) && !Take(sel, light))
            return false;
    }
    if (zone->m_partition && sel.includeOmni) {
        const GrBound& b = *sel.bound;
        const float r = b.m_sphereRadius;
        PartitionCellRect cells;
        // The bound's sphere becomes a square in x and y: centre (100, 50) with radius 10 asks for
        // 90..110 by 40..60. Lights found in those cells are taken without a further test against
        // the bound.
        zone->m_partition->RectToCells(&cells,
                                       Rect{b.centre.x - r, b.centre.y - r, b.centre.x + r, b.centre.y + r});
        CollectAll(zone->m_partition, cells);
        for (CGrLight* light : s_collected)
            if (!Take(sel, light))
                return false;
    }
    return true;
}

CGrLightZone* NewZone(uint32_t flags) {
    CGrLightZone* zone = new CGrLightZone;
    zone->m_flags = flags;
    return zone;
}

CGrLight* NewLight(CGrLightZone* zone, uint32_t type, const GrLightColor& color, float intensity,
                   bool owned) {
    if (!(type < GR_LIGHTTYPES))
        AssertFailed("type < GR_LIGHTTYPES", __FILE__, __LINE__);
    CGrLight* light = new CGrLight;
    // Zone and type must be set before Place, which reads both. The range is still infinite at
    // this point, so a new light goes into the zone's list even when there is a partition.
    light->m_zone = zone;
    light->m_zoneOwned = owned;
    if (!owned)
        IGrLightZoneAddRef(zone);
    light->m_type = type;
    StoreColor(light->m_color, color, intensity);
    Place(light);
    return light;
}

HGrLight MakeHandle(CGrLight* light) {
    HGrLight handle =
        reinterpret_cast<HGrLight>(HandleCreate(light, "HGrLight", GR_KEY_LIGHT, nullptr, nullptr));
    ASSERT(PropIsInteractive());
    return handle;
}

void CreatePartition(CGrLightZone* zone, const GrRect& rect, uint32_t chunkTilesXy) {
    zone->m_partition = new CPartition;
    // The partition keeps its record inside each light, at this offset, so it has to be known
    // before a light is inserted.
    zone->m_partition->SetRecordOffset(LinkOffsetOf(&CGrLight::m_part));
    zone->m_partition->Create(Rect{rect.x0, rect.y0, rect.x1, rect.y1}, chunkTilesXy);
    zone->m_rect = rect;
    zone->m_chunkTilesXy = chunkTilesXy;
}

// Destroys the zone's partition; its lights go back into the list so that none is lost.
void DestroyPartition(CGrLightZone* zone) {
    CPartition* partition = zone->m_partition;
    if (!partition)
        return;
    // The lights are gathered before the first Remove, so the cells do not change while they are
    // being walked.
    CollectAll(partition, AllCells(*partition));
    for (CGrLight* light : s_collected) {
        partition->Remove(light);
        zone->m_lights.LinkTail(light);
    }
    partition->Destroy();
    delete partition;
    zone->m_partition = nullptr;
}

// Runs during static initialisation, so the device has both light steps without a set-up call.
const bool s_stepsSet = [] {
    IGrDeviceSteps()->lightEndSubFrame = IGrLightEndSubFrame;
    IGrDeviceSteps()->lightEndFrame = IGrLightEndFrame;
    return true;
}();

}  // namespace GrLightDetail

CGrLight::~CGrLight() {
    // The light leaves the list, the partition and its slot before the zone reference is dropped,
    // because that release may delete the zone.
    m_zone->m_lights.Unlink(this);
    if (m_zone->m_partition && IsOmni())
        m_zone->m_partition->Remove(this);
    // A later light at the same address must not find the slot still naming it.
    GrLightDetail::ReleaseSlot(this);
    if (!m_zoneOwned)
        IGrLightZoneRelease(m_zone);
    if (m_refCount)
        AssertFailed("!m_refCount", __FILE__, __LINE__);
}

CGrLightZone::~CGrLightZone() {
    // The default is cleared first, so that a zone which is both default and current leaves null
    // in s_current and not a pointer to itself.
    if (GrLightDetail::s_default == this)
        GrLightDetail::s_default = nullptr;
    if (GrLightDetail::s_current == this)
        GrLightDetail::s_current = GrLightDetail::s_default;
    // Copies held by the partition return to the list here, so the loop below finds them. Each
    // delete unlinks its light, which moves that loop on.
    GrLightDetail::DestroyPartition(this);
    // Only copies made with the zone can be left: every other light holds the zone.
    while (CGrLight* light = m_lights.Head()) {
        ASSERT(light->m_zoneOwned);
        delete light;
    }
    if (m_refCount)
        AssertFailed("!m_refCount", __FILE__, __LINE__);
}

// ---- Public operations ----

HGrLight GrLightCreate(uint32_t type, const GrLightColor& color, float intensity) {
    if (!(type < GR_LIGHTTYPES))
        AssertFailed("type < GR_LIGHTTYPES", __FILE__, __LINE__);
    // The default zone is made on demand, also after an earlier one was deleted. The new light
    // joins it whichever zone is current.
    if (!GrLightDetail::s_default)
        GrLightDetail::s_default = GrLightDetail::NewZone(0);
    if (!GrLightDetail::s_current)
        GrLightDetail::s_current = GrLightDetail::s_default;
    return GrLightDetail::MakeHandle(
        GrLightDetail::NewLight(GrLightDetail::s_default, type, color, intensity, false));
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const GrLightColor& color, float intensity) {
    if (!(type < GR_LIGHTTYPES))
        AssertFailed("type < GR_LIGHTTYPES", __FILE__, __LINE__);
    CGrLightZone* zonePtr = GrLightDetail::ZoneFromHandle(zone);
    if (!zonePtr)
        AssertFailed("zonePtr", __FILE__, __LINE__);
    return GrLightDetail::MakeHandle(GrLightDetail::NewLight(zonePtr, type, color, intensity, false));
}

void GrLightEnable(HGrLight light) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    if (ptr->m_enabled)
        return;
    ptr->m_enabled = 1;
    GrLightDetail::Place(ptr);
    GrLightDetail::ReleaseSlot(ptr);
}

void GrLightDisable(HGrLight light) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    if (!ptr->m_enabled)
        return;
    // With the flag at 0, Place takes the light out of both containers, so selection no longer
    // meets it.
    ptr->m_enabled = 0;
    GrLightDetail::Place(ptr);
    GrLightDetail::ReleaseSlot(ptr);
}

void GrLightSetColor(HGrLight light, const GrLightColor& color, float intensity) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    GrLightDetail::StoreColor(ptr->m_color, color, intensity);
    GrLightDetail::ReleaseSlot(ptr);
}

void GrLightSetDualColor(HGrLight light, const GrLightColor& color, float intensity) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    GrLightDetail::StoreColor(ptr->m_dualColor, color, intensity);
    GrLightDetail::ReleaseSlot(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    if (ptr->m_type == GR_LIGHT_DIRECTIONAL)
        AssertFailed("m_type != GR_LIGHT_DIRECTIONAL", __FILE__, __LINE__);
    // An unchanged range keeps the slot, which saves sending the light's data again.
    if (ptr->m_near == nearDist && ptr->m_far == farDist)
        return;
    ptr->m_near = nearDist;
    ptr->m_far = farDist;
    GrLightDetail::ReleaseSlot(ptr);
    GrLightDetail::Place(ptr);
}

void GrLightSetDirection(HGrLight light, const Vec3& direction, bool useWorldTransform) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    if (ptr->m_type != GR_LIGHT_DIRECTIONAL)
        AssertFailed("m_type == GR_LIGHT_DIRECTIONAL", __FILE__, __LINE__);
    Vec3 d = direction;
    if (useWorldTransform)
        GrMatrixTransformVector(*GrTransformGet(GR_TRANSFORM_WORLD), &d, direction);
    // Starts as the squared length, which MathFastInvSqrt turns into the inverse length: (0, 3, 4)
    // gives 25, then about 0.2, and a direction of about (0, 0.6, 0.8).
    float scale = d.x * d.x + d.y * d.y + d.z * d.z;
    MathFastInvSqrt(&scale);
    ptr->m_vector = Vec3{d.x * scale, d.y * scale, d.z * scale};
    GrLightDetail::ReleaseSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const Vec3& position, bool useWorldTransform) {
    CGrLight* ptr = GrLightDetail::LightFromHandle(light);
    if (ptr->m_type == GR_LIGHT_DIRECTIONAL)
        AssertFailed("m_type != GR_LIGHT_DIRECTIONAL", __FILE__, __LINE__);
    Vec3 p = position;
    if (useWorldTransform)
        GrMatrixTransformPoint(*GrTransformGet(GR_TRANSFORM_WORLD), &p, position);
    if (p.x == ptr->m_vector.x && p.y == ptr->m_vector.y && p.z == ptr->m_vector.z)
        return;
    // The position decides the partition cells, so a moved light has to be placed again as well as
    // sent again.
    ptr->m_vector = p;
    GrLightDetail::ReleaseSlot(ptr);
    GrLightDetail::Place(ptr);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    HGrLightZone handle = reinterpret_cast<HGrLightZone>(
        HandleCreate(GrLightDetail::NewZone(flags), "HGrLightZone", GR_KEY_LIGHT_ZONE, nullptr, nullptr));
    ASSERT(PropIsInteractive());
    return handle;
}

void GrLightZoneSetPartition(HGrLightZone zone, const GrRect& worldRect, uint32_t chunkTilesXy) {
    CGrLightZone* ptr = zone ? GrLightDetail::ZoneFromHandle(zone) : GrLightDetail::s_default;
    ASSERT(ptr);
    // Lights of an earlier partition return to the list first, so the loop below meets them too.
    GrLightDetail::DestroyPartition(ptr);
    GrLightDetail::CreatePartition(ptr, worldRect, chunkTilesXy);
    for (CGrLight* light = ptr->m_lights.Head(); light;) {
        // Read before Place, which unlinks the light. An unattenuated light given to Place would
        // move to the tail of this same list, and the loop would keep meeting it.
        CGrLight* next = ptr->m_lights.Next(light);
        // Unattenuated omni lights stay in the list (a new partition holds none of them).
        if (light->IsOmni() && light->m_far != UNATTENUATING_NEAR_DIST)
            GrLightDetail::Place(light);
        light = next;
    }
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    CGrLightZone* ptr = GrLightDetail::ZoneFromHandle(zone);
    ASSERT(ptr);
    GrLightDetail::s_current = ptr;
}

HGrLightZone GrLightZoneResetCurrent() {
    GrLightDetail::s_current = GrLightDetail::s_default;
    if (!GrLightDetail::s_default)
        return nullptr;
    // The default zone has no handle of its own; callers get one that holds a reference.
    return reinterpret_cast<HGrLightZone>(
        HandleCreate(GrLightDetail::s_default, "HGrLightZone", GR_KEY_LIGHT_ZONE, nullptr, nullptr));
}

// ---- Core side ----

CGrLightZone* IGrLightZoneGetCurrent() {
    return GrLightDetail::s_current;
}

void IGrLightZoneAddRef(CGrLightZone* zone) {
    zone->m_refCount.fetch_add(1);
}

void IGrLightZoneRelease(CGrLightZone* zone) {
    // The value is the count before the drop, so 1 means that the last reference has gone.
    const int32_t prev = zone->m_refCount.fetch_sub(1);
    ASSERT(prev > 0);
    if (prev == 1)
        delete zone;
}

// Copies the flags, the partition layout and the lights. Disabled lights are in neither container,
// so they are not copied. The new lights get no handles and live as long as the new zone.
CGrLightZone* IGrLightZoneClone(CGrLightZone* zone) {
    CGrLightZone* copy = GrLightDetail::NewZone(zone->m_flags);
    copy->m_chunkTilesXy = zone->m_chunkTilesXy;
    copy->m_rect = zone->m_rect;
    if (zone->m_partition)
        GrLightDetail::CreatePartition(copy, zone->m_rect, zone->m_chunkTilesXy);
    auto copyLight = [copy](const CGrLight* light) {
        CGrLight* dup = new CGrLight;
        dup->m_zone = copy;
        // A copy that held a reference on its zone would keep the zone alive for good, since the
        // zone deletes its copies only in its destructor.
        dup->m_zoneOwned = true;
        dup->m_type = light->m_type;
        for (uint32_t i = 0; i < 3; ++i) {
            dup->m_color[i] = light->m_color[i];
            dup->m_dualColor[i] = light->m_dualColor[i];
        }
        dup->m_vector = light->m_vector;
        dup->m_near = light->m_near;
        dup->m_far = light->m_far;
        dup->m_enabled = light->m_enabled;
        // The slot record does not name the copy as owner, so its first use still sends its own
        // data.
        dup->m_slot = light->m_slot;
        GrLightDetail::Place(dup);
    };
    for (CGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light))
        copyLight(light);
    if (zone->m_partition) {
        GrLightDetail::CollectAll(zone->m_partition, GrLightDetail::AllCells(*zone->m_partition));
        for (CGrLight* light : GrLightDetail::s_collected)
            copyLight(light);
    }
    // This reference belongs to the caller, who gives it back with IGrLightZoneRelease.
    copy->m_refCount.fetch_add(1);
    return copy;
}

// Collects from the extra zone, then the main zone, then the default zone, and stops at the first
// light that gets no slot. False means that the batch mask holds every slot; the light mask then
// covers only the lights taken so far.
bool IGrLightSelect(uint32_t deviceId, CGrLightZone* zone, CGrLightZone* extraZone, const GrBound& bound,
                    bool includeOmni, uint32_t* lightMask, uint32_t* batchMask) {
    using namespace GrLightDetail;
    *lightMask = 0;
    const Selection sel{deviceId, &bound, includeOmni, lightMask, batchMask};
    bool ok = true;
    if (extraZone)
        ok = Collect(sel, extraZone);
    CGrLightZone* main = zone ? zone : s_current;
    if (ok && main) {
        ok = Collect(sel, main);
        // The default zone's lights are added to those of another main zone unless its flags carry
        // GR_LIGHT_ZONE_ALONE. When the main zone is the default one, it has been collected
        // already.
        if (ok && main != s_default && !(main->m_flags & GR_LIGHT_ZONE_ALONE) && s_default)
            ok = Collect(sel, s_default);
    }
    const uint32_t count = uint32_t(std::popcount(*lightMask));
    if (count > s_maxCount)
        s_maxCount = count;
    return ok;
}

uint32_t IGrLightGetAmbient() {
    return 0;
}

void IGrLightEndSubFrame(uint32_t deviceId) {
    (void)deviceId;
    GrLightDetail::SlotTable& slots = GrLightDetail::Slots();
    // Owned records sit together at the tail, so the walk can stop at the first one without an
    // owner. Afterwards no light owns a slot, and each is sent again on its next use.
    for (GrLightDetail::SlotRecord* r = slots.list.Tail(); r && r->owner; r = slots.list.Prev(r))
        r->owner = nullptr;
}

void IGrLightEndFrame() {
    // The counter receives the highest count of a single selection in the frame, not a sum over
    // selections.
    IGrPerfAddCounter(GR_COUNTER_LIGHTS, GrLightDetail::s_maxCount);
    GrLightDetail::s_maxCount = 0;
}
