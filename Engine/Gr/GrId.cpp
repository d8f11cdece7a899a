// Graphics ids: the eleven id tables, typed lookups, and the per-device sets through which the
// core learns which objects a back end built resources for and asks it to load textures.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrInt.h"

namespace GrIdDetail {

IdMgr<CGrIdObject> s_tables[DDI_IDS];

// Both members are bitsets packed 32 ids to a word: id 70 is bit 6 of word 2. They grow on demand,
// so an id past the end of a set simply counts as not in it.
struct DeviceIds {
    TArray<uint32_t> realised[DDI_IDS];
    TArray<uint32_t> wanted;
};

TArray<DeviceIds> s_devices;
// Set the first time any device realises an object of the type and not reset here, even when a
// device goes. While false, invalidation and change notices can skip the walk over the devices.
bool s_typeInUse[DDI_IDS];

// Grows the device array on first use of an id, so every lower id gets an element too. A later
// call with a higher id resizes the array, so don't hold the reference across one.
DeviceIds& DeviceElement(uint32_t deviceId) {
    if (deviceId >= s_devices.Count()) {
        const uint32_t old = s_devices.Count();
        s_devices.SetCount(deviceId + 1);
        for (uint32_t i = old; i <= deviceId; ++i) {
            for (TArray<uint32_t>& set : s_devices[i].realised)
                set.SetChunk(64);
            s_devices[i].wanted.SetChunk(64);
        }
    }
    return s_devices[deviceId];
}

// Only ever grows. The new words are zeroed because callers set single bits with |= and would
// otherwise pick up stray ids.
void GrowZero(TArray<uint32_t>& words, uint32_t count) {
    const uint32_t old = words.Count();
    if (count <= old)
        return;
    words.SetCount(count);
    for (uint32_t i = old; i < count; ++i)
        words[i] = 0;
}

bool TestBit(const TArray<uint32_t>& words, uint32_t bit) {
    return bit / 32 < words.Count() && (words[bit / 32] & (1u << (bit % 32)));
}

// Appends a record of words (after the header) to one queue of a device.
void QueueRecord(uint32_t deviceId, uint32_t queue, uint32_t type, const uint32_t* words, uint32_t count) {
    // The type goes at byte 4 and the payload starts after the header; the first four bytes are
    // left as the allocator returned them.
    uint8_t* record = IGrDeviceAllocCommand(deviceId, queue, DDI_HEADER_BYTES + 4 * count);
    DdiWriteWord(record, 4, type);
    for (uint32_t i = 0; i < count; ++i)
        DdiWriteWord(record, DDI_HEADER_BYTES + 4 * i, words[i]);
}

// The devices, highest id first, that hold the realised bit; each loses it.
template <class F>
void ForEachHolder(uint32_t type, uint32_t id, bool clear, F&& proc) {
    // The test runs before the decrement, so with three devices this visits 2 then 1. Device 0 is
    // never visited, and an empty array ends the loop at once.
    for (uint32_t deviceId = s_devices.Count(); deviceId-- > 1;) {
        TArray<uint32_t>& set = s_devices[deviceId].realised[type];
        if (!TestBit(set, id))
            continue;
        // The bit goes before the callback runs, so a second invalidation of the same id finds no
        // holder and queues nothing.
        if (clear)
            set[id / 32] &= ~(1u << (id % 32));
        proc(deviceId);
    }
}

}  // namespace GrIdDetail

// ---- Id objects ----

CGrIdObject::CGrIdObject(uint32_t type) {
    AssignId(type);
}

CGrIdObject::CGrIdObject() = default;

CGrIdObject::~CGrIdObject() {
    if (m_id != DDI_INVALID_ID)
        ReleaseId();
    ASSERT(!m_refCount);
}

void CGrIdObject::ReleaseId() {
    ASSERT(m_id != DDI_INVALID_ID);
    ASSERT(m_type < DDI_IDS);
    // Must come first: it needs the type and id still set, and it clears the devices' bits before
    // the table gives up the id. Otherwise a new object given the same id would appear already
    // realised.
    IGrIdInvalidate(m_type, m_id);
    GrIdDetail::s_tables[m_type].Remove(m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

void CGrIdObject::AssignId(uint32_t type) {
    ASSERT(m_id == DDI_INVALID_ID);
    ASSERT(m_type == DDI_IDS);
    ASSERT(type < DDI_IDS);
    m_id = GrIdDetail::s_tables[type].Add(this);
    m_type = type;
}

// fetch_sub returns the count before the decrement, so the caller that sees 1 dropped the last
// reference and deletes the object.
void CGrIdObject::Release() {
    const int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

// ---- Lookups ----

CGrIdObject* IGrIdGetObject(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return GrIdDetail::s_tables[type].Get(id);
}

bool IGrIdIsLive(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return GrIdDetail::s_tables[type].IsLive(id);
}

// For callers that require the object to exist: a null entry is logged and asserted. Use
// IGrIdGetObject where null is an acceptable answer.
CGrIdObject* IGrIdLookup(uint32_t type, uint32_t id) {
    CGrIdObject* ptr = IGrIdGetObject(type, id);
    if (!ptr)
        LogMsg(LOG_ERROR, "Dereferenced id object of type %u is null.", type);
    ASSERT(ptr);
    ASSERT(ptr->m_type == type);
    return ptr;
}

CGrIdObject* IGrIdFromHandle(const void* handle, uint32_t accessKey, uint32_t type) {
    CGrIdObject* ptr =
        static_cast<CGrIdObject*>(HandleGetObject(static_cast<const HandleRec*>(handle), accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type)
        LogMsg(LOG_ERROR, "Unexpected type on id object.  Expected %u, got %u.", type, ptr->m_type);
    ASSERT(ptr->m_type == type);
    return ptr;
}

// ---- Per-device sets ----

void IGrIdSetBit(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    GrIdDetail::DeviceIds& device = GrIdDetail::DeviceElement(deviceId);
    // Id 70 needs word 2, so the set grows to at least three words before the bit is set.
    GrIdDetail::GrowZero(device.realised[type], id / 32 + 1);
    GrIdDetail::s_typeInUse[type] = true;
    device.realised[type][id / 32] |= 1u << (id % 32);
}

bool IGrIdIsRealised(uint32_t deviceId, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return deviceId < GrIdDetail::s_devices.Count() &&
           GrIdDetail::TestBit(GrIdDetail::s_devices[deviceId].realised[type], id);
}

void IGrIdInvalidate(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    if (!GrIdDetail::s_typeInUse[type])
        return;
    const uint32_t words[2] = {type, id};
    GrIdDetail::ForEachHolder(type, id, true, [&](uint32_t deviceId) {
        GrIdDetail::QueueRecord(deviceId, 0, DDI_CMD_DESTROY_OBJECT, words, 2);
    });
}

// Holders keep their realised bit, unlike in IGrIdInvalidate, so later changes to the same texture
// are reported to them again.
void IGrIdTextureChanged(uint32_t textureId, const uint32_t rect[4]) {
    if (!GrIdDetail::s_typeInUse[DDI_ID_TEXTURE])
        return;
    const uint32_t words[5] = {textureId, rect[0], rect[1], rect[2], rect[3]};
    GrIdDetail::ForEachHolder(DDI_ID_TEXTURE, textureId, false, [&](uint32_t deviceId) {
        GrIdDetail::QueueRecord(deviceId, 1, DDI_CMD_TEXTURE_CHANGED, words, 5);
    });
}

void IGrIdWantTextures(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, int32_t depth) {
    ASSERT(depth >= 0);
    GrIdDetail::DeviceIds& device = GrIdDetail::DeviceElement(deviceId);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = ids[i];
        if (id == DDI_INVALID_ID)
            continue;
        // The mask selects list positions, not ids: with three ids and mask 5, the first and third
        // are wanted. Lists of 32 or more entries ignore the mask.
        if (count <= 31 && !(mask & (1u << (i % 32))))
            continue;
        GrIdDetail::GrowZero(device.wanted, id / 32 + 1);
        device.wanted[id / 32] |= 1u << (id % 32);
    }
}

void IGrIdQueueWanted(uint32_t deviceId) {
    if (deviceId >= GrIdDetail::s_devices.Count())
        return;
    const TArray<uint32_t>& wanted = GrIdDetail::s_devices[deviceId].wanted;
    if (!wanted.Count())
        return;
    // Sends the whole bitset, not a list of ids: three words make a 24-byte record. The set is
    // left as it was, so ids stay wanted until IGrIdClearWanted.
    uint8_t* record = IGrDeviceAllocCommand(deviceId, 1, 12 + 4 * wanted.Count());
    DdiWriteWord(record, 4, DDI_CMD_LOAD_TEXTURES);
    DdiWriteWord(record, 8, wanted.Count());
    std::memcpy(record + 12, wanted.Ptr(), wanted.Bytes());
}

void IGrIdClearWanted(uint32_t deviceId) {
    if (deviceId >= GrIdDetail::s_devices.Count())
        return;
    // Zeroes the words but keeps the count, so a later IGrIdQueueWanted still queues a record,
    // with no bits set.
    for (uint32_t& word : GrIdDetail::s_devices[deviceId].wanted)
        word = 0;
}

void IGrIdDeviceGone(uint32_t deviceId) {
    if (deviceId >= GrIdDetail::s_devices.Count())
        return;
    // The element stays in place because devices are indexed by id. With its sets emptied, the
    // device no longer counts as a holder and gets no further destroy or change records.
    GrIdDetail::DeviceIds& device = GrIdDetail::s_devices[deviceId];
    for (TArray<uint32_t>& set : device.realised)
        set.Destroy();
    device.wanted.Destroy();
}
