// The back-end contract's shared code: pointer slots, the one funnel into every back end, the
// null back end, the validated record reader, the core callback table and the capture copy.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransformInt.h"
#include "Engine/Gr/Img/Img.h"

namespace GrDdiDetail {

// Fills each slot that has no back end bound, so DdiExecute can call through the table without a
// null test and the caller gets DDI_ERR_NO_DEVICE.
uint32_t NoDeviceExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_NO_DEVICE;
}

DdiExecuteProc s_backEnds[2] = {NoDeviceExecute, NoDeviceExecute};  // interfaces 1 and 2
// Set only for the duration of a DdiExecute call and borrowed from its caller; null before the
// first call and again after the outermost one returns.
const CDdiPointerTable* s_currentPointers;
uint32_t s_currentQueue = GR_QUEUES;

}  // namespace GrDdiDetail

// ---- Pointer slots ----

CDdiPointerTable::~CDdiPointerTable() {
    // The table owns the slot array alone; the objects its entries point at are left untouched.
    MemFree(m_slots);
}

// Returns the index that DdiResolvePointer later turns back into the pointer. Equal pointers are
// not merged, so adding one twice gives two slots. Capacity runs 16, 32, 64: the 17th entry makes
// the array grow to 32.
uint32_t CDdiPointerTable::Add(const void* pointer) {
    if (m_count == m_alloc) {
        const uint32_t alloc = m_alloc ? m_alloc * 2 : 16;
        m_slots =
            static_cast<const void**>(MemRealloc(m_slots, alloc * sizeof(void*), 0, __FILE__, __LINE__));
        m_alloc = alloc;
    }
    m_slots[m_count] = pointer;
    return m_count++;
}

const void* CDdiPointerTable::Get(uint32_t slot) const {
    ASSERT(slot < m_count);
    return m_slots[slot];
}

// Works only while DdiExecute is running with a non-null table, because a slot number has meaning
// only in the table passed with its stream. Add took the pointer as const and that is cast away
// here, so the caller must know whether the object may be written.
void* DdiResolvePointer(uint32_t slot) {
    const CDdiPointerTable* table = GrDdiDetail::s_currentPointers;
    ASSERT(table);
    ASSERT(slot < table->Count());
    return const_cast<void*>(table->Get(slot));
}

// ---- The funnel ----

uint32_t DdiExecute(uint32_t interfaceId, uint32_t context, uint32_t bytes, const void* stream,
                    const CDdiPointerTable* pointers, uint32_t queue) {
    DdiExecuteProc proc;
    switch (interfaceId) {
        case GR_INTERFACE_DX9:
        case GR_INTERFACE_GL:
            proc = GrDdiDetail::s_backEnds[interfaceId - 1];
            break;
        case GR_INTERFACE_NULL:
            proc = NullDdiExecute;
            break;
        default:
            ASSERT_NO_CASE(interfaceId);
    }
    // A back end's callbacks may flush another device from inside this call.
    const CDdiPointerTable* const outerPointers = GrDdiDetail::s_currentPointers;
    const uint32_t outerQueue = GrDdiDetail::s_currentQueue;
    GrDdiDetail::s_currentPointers = pointers;
    GrDdiDetail::s_currentQueue = queue;
    const uint32_t result = proc(context, bytes, stream);
    // Put back before returning, so that an outer call still in progress goes on resolving slots
    // against its own table and queue.
    GrDdiDetail::s_currentPointers = outerPointers;
    GrDdiDetail::s_currentQueue = outerQueue;
    return result;
}

// A null proc unbinds the interface. The result is the previous binding, or null if there was
// none, so passing it back in restores the earlier state. GR_INTERFACE_NULL has no slot and cannot
// be rebound.
DdiExecuteProc DdiBindBackEnd(uint32_t interfaceId, DdiExecuteProc proc) {
    ASSERT(interfaceId == GR_INTERFACE_DX9 || interfaceId == GR_INTERFACE_GL);
    DdiExecuteProc& slot = GrDdiDetail::s_backEnds[interfaceId - 1];
    const DdiExecuteProc old = slot;
    slot = proc ? proc : GrDdiDetail::NoDeviceExecute;
    return old == GrDdiDetail::NoDeviceExecute ? nullptr : old;
}

uint32_t DdiCurrentQueue() {
    return GrDdiDetail::s_currentQueue;
}

// Fails without reading the stream, so on this interface no record is validated or run.
uint32_t NullDdiExecute(uint32_t, uint32_t, const void*) {
    return DDI_ERR_FAILED;
}

// ---- The validated reader ----

uint64_t DdiRecordMinBytes(uint32_t type, const uint8_t* record, uint32_t bytes) {
    // An unknown type needs only its header, which lets Next hand it out or step over it by its
    // stated size.
    if (type >= DDI_CMD_TYPES)
        return DDI_HEADER_BYTES;
    const uint32_t fixed = DDI_CMD_BYTES[type];
    if (!fixed)
        return DDI_HEADER_BYTES;
    // The count word sits at offset 12 (clip planes) or 8 (texture loads); a record too short to
    // hold it is caught by its fixed size first.
    if (type == DDI_CMD_SET_CLIP_PLANES && bytes >= fixed)
        return fixed + uint64_t(DdiReadWord(record, 12)) * DDI_CLIP_PLANE_BYTES;
    // The 64-bit product matters: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass as a short record, while here it stays 2^32 and Next rejects it.
    if (type == DDI_CMD_LOAD_TEXTURES && bytes >= fixed)
        return fixed + uint64_t(DdiReadWord(record, 8)) * 4;
    return fixed;
}

// Moving the offset to the end and setting m_error both stop Next for good. Next returns false at
// a normal end too, so m_error is what tells the two apart. The constant false result lets callers
// fail in one return statement.
bool CDdiReader::Fail(const char* why, uint32_t offset, uint32_t type) {
    LogMsg(LOG_ERROR, "Malformed command stream: %s (record type %u at byte %u of %u); the rest is skipped.",
           why, type, offset, m_bytes);
    m_error = DDI_ERR_UNKNOWN_RECORD;
    m_offset = m_bytes;
    return false;
}

// Walks the items before Next hands out the batch, so a bad item late in the list rejects the
// whole batch instead of leaving it half processed.
bool CDdiReader::CheckBatch(uint32_t offset, uint32_t total) {
    uint32_t at = offset + DDI_CMD_BYTES[DDI_CMD_DRAW_BATCH];
    const uint32_t end = offset + total;
    while (at < end) {
        const uint32_t left = end - at;
        if (left < DDI_HEADER_BYTES)
            return Fail("a batch item is cut short", at, DDI_CMD_DRAW_BATCH);
        const uint32_t bytes = DdiReadWord(m_data + at, 0);
        const uint32_t type = DdiReadWord(m_data + at, 4);
        // Relies on the batch item types being numbered without foreign types between these two
        // ends.
        if (type < DDI_CMD_BATCH_TEXTURE_SET || type > DDI_CMD_BATCH_MATERIAL)
            return Fail("a record that is no batch item inside a batch", at, type);
        if (bytes < DDI_CMD_BYTES[type] || bytes % 4)
            return Fail("a batch item of a wrong size", at, type);
        if (bytes > left)
            return Fail("batch items do not tile the batch", at, type);
        // As bytes never exceeds left, the position can reach the end but not pass it. With 24
        // bytes left, items of 8 and 16 fit exactly; 8 and then 20 fail, since only 16 remain.
        at += bytes;
    }
    return true;
}

// Fills the record only when it returns true. The record points into the stream, so the stream
// must outlive it.
bool CDdiReader::Next(DdiRecord* record) {
    if (m_offset >= m_bytes || m_error)
        return false;
    const uint32_t offset = m_offset;
    const uint32_t left = m_bytes - offset;
    // The type word may lie past the end here, so DDI_CMD_TYPES, which is no valid type, is logged
    // instead.
    if (left < DDI_HEADER_BYTES)
        return Fail("a record header is cut short", offset, DDI_CMD_TYPES);
    const uint8_t* data = m_data + offset;
    const uint32_t bytes = DdiReadWord(data, 0);
    const uint32_t type = DdiReadWord(data, 4);
    if (bytes < DDI_HEADER_BYTES)
        return Fail("a record under 8 bytes", offset, type);
    if (bytes % 4)
        return Fail("a record size that is not a multiple of 4", offset, type);
    if (bytes > left)
        return Fail("a record past the end", offset, type);
    // Must follow the check against left: the count words are read on the strength of bytes alone,
    // so bytes has to be known to lie inside the stream.
    if (bytes < DdiRecordMinBytes(type, data, bytes))
        return Fail("a record shorter than its type", offset, type);
    uint32_t step = bytes;
    // The batch total covers the batch record and its items, and one call steps over them all.
    // With a 24-byte record and a total of 64, the offset moves by 64 while record->bytes stays
    // 24.
    if (type == DDI_CMD_DRAW_BATCH && !m_items) {
        const uint32_t total = DdiReadWord(data, DDI_BATCH_TOTAL_OFFSET);
        if (total < bytes || total % 4 || total > left)
            return Fail("a batch total outside the stream", offset, type);
        if (!CheckBatch(offset, total))
            return false;
        step = total;
    }
    m_offset = offset + step;
    record->data = data;
    record->bytes = bytes;
    record->type = type;
    return true;
}

// The batch must come from Next, which has checked the total; a total below the header size would
// wrap in the subtraction. The items are read in place from the same stream memory.
CDdiReader CDdiReader::Items(const DdiRecord& batch) {
    ASSERT(batch.type == DDI_CMD_DRAW_BATCH);
    const uint32_t header = DDI_CMD_BYTES[DDI_CMD_DRAW_BATCH];
    return CDdiReader(batch.data + header, batch.Word(DDI_BATCH_TOTAL_OFFSET) - header, true);
}

// ---- Core callbacks ----

void IGrEmptyProc() {}

namespace GrDdiDetail {

// The cast erases the signature, so whoever calls an entry must first cast it back to its exact
// type.
template <class F>
GrCoreProc Entry(F* proc) {
    return reinterpret_cast<GrCoreProc>(proc);
}

}  // namespace GrDdiDetail

// An entry's position is its number, so inserting or removing one in the middle renumbers all that
// follow. The extra element holds the closing null.
const GrCoreProc GrCoreCallbacks[GR_CORE_CALLBACKS + 1] = {
    GrDdiDetail::Entry(IGrMaterialTexturesGetIds),  // 0: material texture sets
    GrDdiDetail::Entry(IGrEmptyProc),
    GrDdiDetail::Entry(IGrDeviceGetConstants),
    GrDdiDetail::Entry(IGrDeviceGetMetric),
    GrDdiDetail::Entry(IGrDeviceGetMode),
    GrDdiDetail::Entry(IGrDeviceGetParentWindow),
    GrDdiDetail::Entry(IGrDeviceGetTitle),
    GrDdiDetail::Entry(IGrDeviceSetMetric),
    GrDdiDetail::Entry(IGrDeviceSetMode),
    GrDdiDetail::Entry(IGrDeviceModeChanged),
    GrDdiDetail::Entry(IGrDynasetGetFvf),  // 10-13: dynasets
    GrDdiDetail::Entry(IGrDynasetGetIndexCount),
    GrDdiDetail::Entry(IGrDynasetGetVertexCount),
    GrDdiDetail::Entry(IGrDynasetOutputVertices),
    GrDdiDetail::Entry(GrFvfComputeDistances),
    GrDdiDetail::Entry(GrFvfConvert),
    GrDdiDetail::Entry(IGrGeosetGetIndices),  // 16, 17: geosets
    GrDdiDetail::Entry(IGrGeosetGetVertices),
    GrDdiDetail::Entry(IGrIdSetBit),
    GrDdiDetail::Entry(IGrModelGetTag),
    GrDdiDetail::Entry(GrPerfAddCounter),
    GrDdiDetail::Entry(GrPerfGraphRead),
    GrDdiDetail::Entry(GrPerfGraphSetToggles),
    GrDdiDetail::Entry(IGrMaterialGetPass),  // 23-26: materials and constants
    GrDdiDetail::Entry(GrMaterialConstantAdd),
    GrDdiDetail::Entry(IGrMaterialConstantGetName),
    GrDdiDetail::Entry(IGrMaterialGetBinary),
    GrDdiDetail::Entry(IGrVertexProgramGetData),  // 27-29: programs
    GrDdiDetail::Entry(IGrPixelProgramGetData),
    GrDdiDetail::Entry(IGrMaterialIsBinary),
    GrDdiDetail::Entry(DdiTextureReleaseBits),  // 30-33: texture blits
    GrDdiDetail::Entry(DdiTextureBlt),
    GrDdiDetail::Entry(DdiTextureBltRect),
    GrDdiDetail::Entry(DdiTextureCubeBlt),
    GrDdiDetail::Entry(DdiTextureGetInfo),  // 34-37: texture information
    GrDdiDetail::Entry(DdiTextureGetFormat),
    GrDdiDetail::Entry(DdiTextureGetType),
    GrDdiDetail::Entry(DdiTextureIsValid),
    GrDdiDetail::Entry(IGrFrustumGetMatrices),
    GrDdiDetail::Entry(IGrFrustumGetDepthPlanes),
    GrDdiDetail::Entry(IGrModelGetMatrices),
    GrDdiDetail::Entry(IGrModelGetMatrices4x4),
    GrDdiDetail::Entry(IGrModelGetBumpEnvMatrices),
    GrDdiDetail::Entry(IGrModelGetTexture4x4),
    nullptr,
};

// ---- Capture ----

void GrDeviceCaptureCopy(void* destBits, uint32_t destFormat, const GrDims& destDims, const void* sourceBits,
                         uint32_t sourceFormat, const GrDims& sourceDims, uint32_t sourcePitch) {
    const uint32_t destPixelBytes = ImgFmtGetBits(destFormat) / 8;
    // The destination is tightly packed, with no padding between rows, whereas the source has its
    // own pitch.
    const uint32_t destPitch = destDims.cx * destPixelBytes;
    uint8_t* dest = static_cast<uint8_t*>(destBits);
    if (!sourceBits) {
        std::memset(dest, 0, size_t(destPitch) * destDims.cy);
        return;
    }
    const uint32_t sourcePixelBytes = ImgFmtGetBits(sourceFormat) / 8;
    // Only the top left overlap is copied: an 800x600 source and a 640x700 destination give
    // 640x600. Destination pixels outside it keep their contents.
    const uint32_t cx = destDims.cx < sourceDims.cx ? destDims.cx : sourceDims.cx;
    const uint32_t cy = destDims.cy < sourceDims.cy ? destDims.cy : sourceDims.cy;
    const uint8_t* source = static_cast<const uint8_t*>(sourceBits);
    for (uint32_t y = 0; y < cy; ++y) {
        uint8_t* destRow = dest + size_t(y) * destPitch;
        const uint8_t* sourceRow = source + size_t(y) * sourcePitch;
        if (destFormat == sourceFormat) {
            std::memcpy(destRow, sourceRow, size_t(cx) * destPixelBytes);
            continue;
        }
        for (uint32_t x = 0; x < cx; ++x) {
            // Cleared for each pixel because a source format under 4 bytes fills only part of it.
            // Neither format may exceed 4 bytes per pixel.
            uint32_t pixel = 0;
            std::memcpy(&pixel, sourceRow + size_t(x) * sourcePixelBytes, sourcePixelBytes);
            pixel = ImgFmtConvertPixel(destFormat, sourceFormat, pixel);
            std::memcpy(destRow + size_t(x) * destPixelBytes, &pixel, destPixelBytes);
        }
    }
}

void DdiReadLight(const DdiRecord& record, DdiLight* light) {
    light->type = record.Word(DDI_LIGHT_TYPE_OFFSET);
    for (uint32_t i = 0; i < 3; ++i) {
        light->vector[i] = record.Float(DDI_LIGHT_VECTOR_OFFSET + 4 * i);
        // The stream stores the colour components in reverse: color[0] comes from 8 bytes past the
        // offset and color[2] from the offset itself. The ambient colour is read the same way.
        light->color[i] = record.Float(DDI_LIGHT_COLOR_OFFSET + 8 - 4 * i);
        light->ambient[i] = record.Float(DDI_LIGHT_DUAL_COLOR_OFFSET + 8 - 4 * i);
    }
    light->color[3] = 0;
    light->ambient[3] = 0;
    const float range = record.Float(DDI_LIGHT_FAR_OFFSET);
    // Uses the range before the cap below: 64 gives 0.5, and an infinite range gives 0.
    light->rangeScale = 32.0f / range;
    // The cap keeps the squared range, 1e38, within what a float can hold. A NaN fails the
    // comparison and becomes 1e19 as well.
    light->range = range < 1e19f ? range : 1e19f;
}
