// The graphics device: its back end, metrics per mode, frames and sub-frames, fog and haze, render
// targets and the settings it applies to the back end in one validate record.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/Img.h"

namespace GrDeviceDetail {

// Dirty bits of each metric when it changes in the current mode.
constexpr uint32_t s_metricDirty[GR_METRICS] = {
    0x1,    0x4,     0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,    0,     0,     0,     0,     0,      0,      0,      0,
};

// In seconds. A frame this long or longer bypasses the smoothing in FrameTime.
constexpr float FRAME_SMOOTH_LIMIT = 0.25f;
constexpr float FRAME_SMOOTH_FACTOR = 0.125f;
// File time counts units of 100 ns.
constexpr uint64_t FILETIME_PER_MS = 10000;
constexpr uint32_t FRAME_GRAPH_SERIES = 2;

uint32_t s_debugValue = 0;

// Not a counted reference; the device's destructor clears it when it points at the dying device.
CGrDevice* s_current;
uint32_t s_liveDevices;
// The highest id given to a device so far. It is not lowered when a device dies.
uint32_t s_maxDeviceId;
uint32_t s_choice;  // 0 until the automatic choice was made
// The smoothing state of FrameTime, in seconds. It is shared by all devices rather than kept per
// device.
float s_smoothed;
float s_carry;
uint32_t s_sceneGeneration;
GrDeviceModuleSteps s_steps;

constexpr THandleKind<HGrDevice, CGrDevice> s_deviceHandles{"HGrDevice", GR_KEY_DEVICE};

// A null handle stands for the current device. With neither a handle nor a current device this
// asserts, so callers may use the result unchecked.
CGrDevice* Resolve(HGrDevice device) {
    CGrDevice* ptr =
        device ? static_cast<CGrDevice*>(IGrIdFromHandle(device, GR_KEY_DEVICE, DDI_ID_DEVICE)) : s_current;
    ASSERT(ptr);
    return ptr;
}

// The texture module's own lookup goes first; the general id lookup serves when that step is not
// installed or returns null. A null handle gives null, which callers use for "no texture".
CGrIdObject* LookupTexture(HGrTexture texture) {
    if (!texture)
        return nullptr;
    if (s_steps.textureFromHandle)
        if (CGrIdObject* data = s_steps.textureFromHandle(texture))
            return data;
    return IGrIdFromHandle(texture, GR_KEY_TEXTURE, DDI_ID_TEXTURE);
}

// Replaces a counted reference. The new object is referenced before the old one is released, so
// storing the object that the slot already holds cannot destroy it on the way.
void Hold(CGrIdObject** slot, CGrIdObject* object) {
    if (object)
        object->AddRef();
    if (*slot)
        (*slot)->Release();
    *slot = object;
}

uint32_t IdOrInvalid(const CGrIdObject* object) {
    return object ? object->m_id : DDI_INVALID_ID;
}

// Appends a record and fills in its header; the caller writes the fields. The pointer goes stale
// when the queue grows or is flushed, so the fields must be written before another allocation.
uint8_t* Alloc(CGrDevice* ptr, uint32_t queue, uint32_t bytes, uint32_t type) {
    ASSERT(queue < GR_QUEUES);
    ASSERT(bytes >= DDI_HEADER_BYTES && bytes % 4 == 0);
    // A back end can cause new records while its stream executes. Appending to that same queue
    // could move the bytes being read, and Flush would then clear the record unexecuted. So during
    // queue 0 the record goes to queue 1 and still leaves in this flush; during queue 2 it goes to
    // queue 0 and waits for the next one. Outside Flush the member equals GR_QUEUES and matches no
    // queue.
    if (queue == ptr->m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    uint8_t* record = ptr->m_queue[queue].New(bytes);
    DdiWriteWord(record, 0, bytes);
    DdiWriteWord(record, 4, type);
    return record;
}

// Slot numbers mean something only in the table of the queue that holds the record. The queue is
// found by address because Alloc may have diverted the record from the queue that was asked for.
void SetPointer(CGrDevice* ptr, uint8_t* record, uint32_t offset, const void* pointer) {
    for (uint32_t q = 0; q < GR_QUEUES; ++q) {
        TArray<uint8_t>& queue = ptr->m_queue[q];
        if (record >= queue.Ptr() && record + offset + 4 <= queue.Ptr() + queue.Count()) {
            DdiWriteWord(record, offset, ptr->m_pointers[q].Add(pointer));
            return;
        }
    }
    AssertFailed("record inside a queue", __FILE__, __LINE__);
}

// Executes the queues in the order 0, 1, 2. It must not be entered again from a back-end callback,
// which the assertion catches.
bool Flush(CGrDevice* ptr) {
    ASSERT(ptr->m_queueFlushing == GR_QUEUES);
    // Wanted objects and dirty texture rectangles are dealt with before the loop, so that records
    // they add to the queues still leave in this flush.
    IGrIdQueueWanted(ptr->m_id);
    if (s_steps.textureFlushDirtyRects)
        s_steps.textureFlushDirtyRects(ptr->m_id);
    bool ok = true;
    for (uint32_t q = 0; q < GR_QUEUES; ++q) {
        ptr->m_queueFlushing = q;
        TArray<uint8_t>& queue = ptr->m_queue[q];
        if (!queue.Count())
            continue;
        const uint32_t result = DdiExecute(uint32_t(ptr->m_interfaceId), ptr->m_id, queue.Count(),
                                           queue.Ptr(), &ptr->m_pointers[q], q);
        // The stream and its pointer table are emptied together, whatever the result: slot numbers
        // index this table, and a failed stream is not sent again.
        queue.Clear();
        ptr->m_pointers[q].Clear();
        ok = result == DDI_OK;
    }
    ptr->m_queueFlushing = GR_QUEUES;
    IGrIdClearWanted(ptr->m_id);
    return ok;
}

// Sends the collected dirty bits in one validate record and flushes everything that waits with it.
// With no bits set it returns at once and flushes nothing, so a caller that needs the queues empty
// must call Flush itself.
bool ApplyDirty(CGrDevice* ptr) {
    if (!ptr->m_dirty)
        return true;
    uint8_t* record = Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_VALIDATE], DDI_CMD_VALIDATE);
    DdiWriteWord(record, 8, ptr->m_dirty);
    // On failure the bits stay set and the next call tries again.
    if (!Flush(ptr))
        return false;
    ptr->m_dirty = 0;
    return true;
}

// Can be called before every drawing request: settings are applied only when the sub-frame opens,
// and repeated calls in an open one merely set m_inFrame again.
void BeginSubFrame(CGrDevice* ptr) {
    ptr->m_inFrame = 1;
    if (!ptr->m_inSubFrame) {
        ApplyDirty(ptr);
        ptr->m_inSubFrame = 1;
    }
}

// Flushes first and lets the model and light modules drop their per-sub-frame data afterwards,
// since the flushed records may still refer to it. The frame itself stays open: m_inFrame is
// cleared only by GrDeviceEndFrame.
bool EndSubFrame(CGrDevice* ptr) {
    const bool ok = Flush(ptr);
    if (s_steps.releaseModelQueue)
        s_steps.releaseModelQueue(ptr->m_id);
    if (s_steps.lightEndSubFrame)
        s_steps.lightEndSubFrame(ptr->m_id);
    ptr->m_inSubFrame = 0;
    return ok;
}

// Stores the value for any mode, but raises dirty bits only for the current one, as switching
// modes marks everything dirty anyway. The validity bit separates a stored 0 from a metric that
// was not set.
void StoreMetric(CGrDevice* ptr, uint32_t mode, uint32_t metric, uint32_t value, bool notify) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    ptr->m_metrics[mode][metric] = value;
    ptr->m_metricValid[mode] |= 1u << metric;
    if (notify && mode == ptr->m_mode && s_metricDirty[metric]) {
        ptr->m_dirty |= s_metricDirty[metric];
        IGrSceneChanged();
    }
}

uint32_t InFrameFlag(const CGrDevice* ptr) {
    return ptr->InFrame() ? 1 : 0;
}

void QueueFog(CGrDevice* ptr, const GrFogEntry& entry, uint32_t inFrame) {
    uint8_t* record = Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_FOG], DDI_CMD_SET_FOG);
    DdiWriteWord(record, 8, entry.color);
    DdiWriteFloat(record, 12, entry.fogStart);
    DdiWriteFloat(record, 16, entry.fogEnd);
    DdiWriteWord(record, 20, inFrame);
}

void QueueHaze(CGrDevice* ptr, const GrFogEntry& entry, uint32_t inFrame) {
    uint8_t* record = Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_HAZE], DDI_CMD_SET_HAZE);
    DdiWriteFloat(record, 8, entry.hazeStart);
    DdiWriteFloat(record, 12, entry.hazeEnd);
    DdiWriteWord(record, 16, inFrame);
}

// State set outside a frame is queued with an in-frame word of 0 and also marked dirty, so that
// the next validate record covers it as well.
void MarkOutsideFrame(CGrDevice* ptr, uint32_t bit) {
    if (!ptr->InFrame())
        ptr->m_dirty |= bit;
}

// A record built on the stack and sent straight to a back end, bypassing the queues; its
// pointers go in a table of its own.
class CDirectRecord {
public:
    explicit CDirectRecord(uint32_t type) { DdiWriteWord(m_bytes, 4, type); }
    void Word(uint32_t value) {
        ASSERT(m_size < sizeof(m_bytes));
        DdiWriteWord(m_bytes, m_size, value);
        m_size += 4;
    }
    // The slot number takes the place of the pointer in the record. Send executes before it
    // returns, so pointers to the caller's locals are fine.
    void Pointer(const void* pointer) { Word(m_pointers.Add(pointer)); }
    uint32_t Send(uint32_t interfaceId, uint32_t context) {
        DdiWriteWord(m_bytes, 0, m_size);
        return DdiExecute(interfaceId, context, m_size, m_bytes, &m_pointers, GR_QUEUES);
    }

private:
    // The longest record sent this way is the mode enumeration: 8 header bytes and six words make
    // exactly 32.
    uint8_t m_bytes[32];
    uint32_t m_size = DDI_HEADER_BYTES;
    CDdiPointerTable m_pointers;
};

void CheckInterface(uint32_t interfaceId) {
    switch (interfaceId) {
        case GR_INTERFACE_DX9:
        case GR_INTERFACE_GL:
        case GR_INTERFACE_NULL:
            return;
        default:
            ASSERT_NO_CASE(interfaceId);
    }
}

// Needs no device, so the context is 0. The three pointers land at offsets 16, 20 and 24, where
// the record's layout expects its slots.
bool QueryInterface(uint32_t interfaceId, uint32_t adapter, uint32_t textChars, char16_t* text,
                    uint32_t* caps, uint64_t* videoMemory) {
    CheckInterface(interfaceId);
    CDirectRecord record(DDI_CMD_QUERY);
    record.Word(adapter);
    record.Word(textChars);
    record.Pointer(text);
    record.Pointer(caps);
    record.Pointer(videoMemory);
    return record.Send(interfaceId, 0) == DDI_OK;
}

// Measures the time since the last frame, smooths it and queues both values for the frame-time
// graph.
void FrameTime(CGrDevice* ptr) {
    const uint64_t now = TimeGetFileTime();
    // A clock set back counts as an instant frame rather than a wrapped huge one.
    const uint64_t elapsed = now > ptr->m_lastFrameTime ? now - ptr->m_lastFrameTime : 0;
    const uint64_t ms64 = elapsed / FILETIME_PER_MS;
    // Clamped, because the cast alone would wrap a very long gap into a small number.
    const uint32_t ms = ms64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms64);
    const float s = float(ms) / 1000.0f;
    float shown;
    // s_carry is real time not yet shown, and in both branches shown plus the new carry equals s
    // plus the old carry, so no time is lost. From a zero state, a 16 ms frame gives smoothed 2,
    // shown 2, carry 14; a second one gives smoothed 3.75, shown 3.75 + 1.75 = 5.5, carry 24.5.
    if (s < FRAME_SMOOTH_LIMIT) {
        s_smoothed = s_smoothed + (s - s_smoothed) * FRAME_SMOOTH_FACTOR;
        shown = s_smoothed + s_carry * FRAME_SMOOTH_FACTOR;
        s_carry = s_carry + (s - shown);
    } else {
        // A long frame is shown in full and pays out the carry: 300 ms after the example above
        // shows 324.5 ms. s_smoothed keeps its value.
        shown = s + s_carry;
        s_carry = 0;
    }
    ptr->m_lastFrameTime = now;
    const float shownMs = shown * 1000.0f;
    // The smoothed time can fall below zero when a negative carry is worked off, and converting a
    // negative float to an unsigned integer is undefined, hence the test.
    const uint32_t values[FRAME_GRAPH_SERIES] = {ms, shownMs > 0 ? uint32_t(shownMs) : 0};
    if (ptr->m_frameGraph) {
        CGrPerfGraph* graph = ptr->m_frameGraph;
        for (uint32_t i = 0; i < FRAME_GRAPH_SERIES; ++i)
            graph->m_values[i] = values[i];
        uint8_t* record = Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_PERF_GRAPH], DDI_CMD_PERF_GRAPH);
        DdiWriteWord(record, 8, graph->m_id);
        // The back end reads the values only when the queue is flushed, after this function has
        // returned. The pointer therefore names the graph's own array and not the local one.
        SetPointer(ptr, record, 12, graph->m_values.Ptr());
    }
}

void RunStep(void (*step)()) {
    if (step)
        step();
}

}  // namespace GrDeviceDetail

// ---- The object ----

CGrDevice::CGrDevice() : CGrIdObject(DDI_ID_DEVICE) {
    for (TArray<uint8_t>& queue : m_queue)
        queue.SetChunk(65536);
    // The base entry of the fog stack. GrDevicePopFog refuses to remove it, so Top() has an entry
    // for the device's whole life.
    m_fogStack.Add(GrFogEntry{});
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        // Shader quality starts as a valid 3 in every mode, the same value that
        // IGrDeviceGetShaderQuality falls back to.
        m_metrics[mode][GR_METRIC_SHADER_QUALITY] = 3;
        m_metricValid[mode] = 1u << GR_METRIC_SHADER_QUALITY;
    }
    if (m_id > GrDeviceDetail::s_maxDeviceId)
        GrDeviceDetail::s_maxDeviceId = m_id;
    ++GrDeviceDetail::s_liveDevices;
}

// The order matters: modules let go of their data, then the back end destroys its context, and
// only then are the id and the held objects given up. Flush still uses the device's id, so
// IGrIdDeviceGone has to come after it.
CGrDevice::~CGrDevice() {
    GrDeviceModuleSteps& steps = GrDeviceDetail::s_steps;
    if (steps.releaseModelQueue)
        steps.releaseModelQueue(m_id);
    GrDeviceDetail::RunStep(steps.fontEndFrame);
    // Set once a create record has been queued; without one the back end has no context to
    // destroy.
    if (m_created) {
        GrDeviceDetail::Alloc(this, 2, DDI_CMD_BYTES[DDI_CMD_DESTROY_CONTEXT], DDI_CMD_DESTROY_CONTEXT);
        GrDeviceDetail::Flush(this);
    }
    IGrIdDeviceGone(m_id);
    GrDeviceDetail::Hold(&m_debugObject, nullptr);
    GrDeviceDetail::Hold(&m_cursorTexture, nullptr);
    GrDeviceDetail::Hold(&m_colorTarget, nullptr);
    GrDeviceDetail::Hold(&m_depthTexture, nullptr);
    MemFree(m_title);
    m_title = nullptr;
    if (m_frameGraph)
        m_frameGraph->Release();
    if (GrDeviceDetail::s_current == this)
        GrDeviceDetail::s_current = nullptr;
    ASSERT(GrDeviceDetail::s_liveDevices);
    // The last device takes the shared frustums and glyph cache with it.
    if (!--GrDeviceDetail::s_liveDevices) {
        GrDeviceDetail::RunStep(steps.destroyFrustums);
        GrDeviceDetail::RunStep(steps.glyphCacheEmpty);
    }
}

uint32_t IGrDeviceGetCount() {
    return GrDeviceDetail::s_liveDevices;
}

GrDeviceModuleSteps* IGrDeviceSteps() {
    return &GrDeviceDetail::s_steps;
}

CGrDevice* IGrDeviceGet(uint32_t deviceId) {
    return IGrIdLookupAs<CGrDevice>(DDI_ID_DEVICE, deviceId);
}

CGrDevice* IGrDeviceResolve(HGrDevice device) {
    return GrDeviceDetail::Resolve(device);
}

void IGrDeviceBeginSubFrame(CGrDevice* device) {
    GrDeviceDetail::BeginSubFrame(device);
}

uint32_t IGrDeviceGetMaxId() {
    return GrDeviceDetail::s_maxDeviceId;
}

void IGrDeviceResetForTest() {
    GrDeviceDetail::s_choice = 0;
    GrDeviceDetail::s_smoothed = 0;
    GrDeviceDetail::s_carry = 0;
}

// ---- Creation and the current device ----

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t creationParam, HGrDevice templateDevice) {
    CGrDevice* templatePtr = templateDevice ? GrDeviceDetail::Resolve(templateDevice) : nullptr;
    const uint32_t chosen = interfaceId ? interfaceId : GrDeviceChooseInterface();
    GrDeviceDetail::CheckInterface(chosen);
    CGrDevice* ptr = new CGrDevice;
    ptr->AddRef();  // held while it is being built
    static const char16_t* const s_seriesNames[GrDeviceDetail::FRAME_GRAPH_SERIES] = {u"Time",
                                                                                      u"Smooth time"};
    static const GrColor s_seriesColors[GrDeviceDetail::FRAME_GRAPH_SERIES] = {0xFF4040FF, 0xFFFFFF00};
    ptr->m_frameGraph = IGrPerfGraphCreate(u"Frame Time (ms)", GrDeviceDetail::FRAME_GRAPH_SERIES,
                                           s_seriesNames, s_seriesColors, GrRange{0.0f, 100.0f}, 0, nullptr);
    ptr->m_interfaceId = int32_t(chosen);

    if (templatePtr) {
        std::memcpy(ptr->m_metrics, templatePtr->m_metrics, sizeof(ptr->m_metrics));
        std::memcpy(ptr->m_metricValid, templatePtr->m_metricValid, sizeof(ptr->m_metricValid));
        ptr->m_mode = templatePtr->m_mode;
        ASSERT(!ptr->m_title);
        if (templatePtr->m_title)
            ptr->m_title = StrDupA(templatePtr->m_title);
    }
    // The first frame is timed from the device's creation.
    ptr->m_lastFrameTime = TimeGetFileTime();

    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_CREATE_CONTEXT], DDI_CMD_CREATE_CONTEXT);
    DdiWriteWord(record, 8, creationParam);
    // Gives the back end the callback table through which it reads metrics, mode and title from
    // the core.
    GrDeviceDetail::SetPointer(ptr, record, 12, GrCoreCallbacks);
    ptr->m_created = true;
    if (!GrDeviceDetail::Flush(ptr)) {
        LogMsg(LOG_ERROR, "Graphics device creation failed on interface %u.", chosen);
        // A back end keeps the context of a failed creation until it is told to destroy it, so
        // the destruction still sends its record.
        ptr->Release();
        return nullptr;
    }
    // Only the first device becomes current by itself; later ones need GrDeviceSetCurrent.
    if (!GrDeviceDetail::s_current)
        GrDeviceDetail::s_current = ptr;
    ASSERT(PropIsInteractive());
    HGrDevice handle = GrDeviceDetail::s_deviceHandles.Create(ptr);
    // Drops the building reference. This must follow the handle's creation, or the device would
    // have no owner in between.
    ptr->Release();
    return handle;
}

bool GrDeviceIsCreated() {
    return GrDeviceDetail::s_current != nullptr;
}

// A null handle resolves to the current device and so changes nothing.
void GrDeviceSetCurrent(HGrDevice device) {
    GrDeviceDetail::s_current = GrDeviceDetail::Resolve(device);
}

uint32_t GrDeviceGetCurrentId() {
    return GrDeviceDetail::s_current ? GrDeviceDetail::s_current->m_id : DDI_INVALID_ID;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
    return uint32_t(GrDeviceDetail::Resolve(device)->m_interfaceId);
}

// The one query here that accepts a null handle without a current device, which Resolve would
// assert on. Otherwise the status is the mode, after pending settings were applied.
uint32_t GrDeviceGetStatus(HGrDevice device) {
    if (!device && !GrDeviceDetail::s_current)
        return GR_DEVICE_STATUS_NONE;
    return GrDeviceGetMode(device);
}

// ---- Queries without a device ----

bool GrDeviceQuery(uint32_t interfaceId, uint32_t adapter, uint32_t textChars, char16_t* text, uint32_t* caps,
                   uint64_t* videoMemory) {
    // The outputs are reset first, so that a failed query leaves an empty text and zeros. With
    // textChars 0 the text is not touched and may be null.
    if (textChars)
        text[0] = 0;
    *caps = 0;
    *videoMemory = 0;
    const uint32_t chosen = interfaceId ? interfaceId : GrDeviceChooseInterface();
    return GrDeviceDetail::QueryInterface(chosen, adapter, textChars, text, caps, videoMemory);
}

bool GrDeviceEnumModes(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                       uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    const uint32_t chosen = interfaceId ? interfaceId : GrDeviceChooseInterface();
    GrDeviceDetail::CheckInterface(chosen);
    GrDeviceDetail::CDirectRecord record(DDI_CMD_ENUM_MODE);
    record.Word(adapter);
    record.Word(modeIndex);
    record.Pointer(width);
    record.Pointer(height);
    record.Pointer(colorBits);
    record.Pointer(refreshRate);
    return record.Send(chosen, 0) == DDI_OK;
}

// Forces the answer of the automatic choice. Passing 0 forgets it, and the next
// GrDeviceChooseInterface asks the back ends again.
void GrDeviceSetInterfaceChoice(uint32_t interfaceId) {
    GrDeviceDetail::s_choice = interfaceId;
}

// Takes the first candidate that answers the query for adapter 0 without the capability bit that
// excludes it. DX9 is the result when none qualifies. Either way the answer is kept, so the back
// ends are asked once.
uint32_t GrDeviceChooseInterface() {
    if (GrDeviceDetail::s_choice)
        return GrDeviceDetail::s_choice;
    static constexpr uint32_t s_candidates[] = {GR_INTERFACE_NULL, GR_INTERFACE_DX9, GR_INTERFACE_GL};
    uint32_t choice = GR_INTERFACE_DX9;
    for (uint32_t candidate : s_candidates) {
        uint32_t caps = 0;
        uint64_t videoMemory = 0;
        if (GrDeviceDetail::QueryInterface(candidate, 0, 0, nullptr, &caps, &videoMemory) &&
            !(caps & DDI_CAPS_NOT_AUTOMATIC)) {
            choice = candidate;
            break;
        }
    }
    GrDeviceDetail::s_choice = choice;
    return choice;
}

// ---- Modes and metrics ----

bool GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(mode < GR_MODES);
    if (mode != ptr->m_mode) {
        ptr->m_mode = mode;
        ptr->m_dirty = GR_DIRTY_ALL;
    }
    return true;
}

uint32_t GrDeviceGetMode(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Outside a frame, pending settings are applied first. The back end may correct the mode
    // through IGrDeviceSetMode while it does so, so the mode is read afterwards.
    if (!ptr->InFrame())
        GrDeviceDetail::ApplyDirty(ptr);
    return ptr->m_mode;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // Callers may not set the two maximum texture sizes. IGrDeviceSetMetric has no such check, so
    // a back end can report them.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    GrDeviceDetail::StoreMetric(ptr, mode, metric, value, true);
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (!ptr->InFrame())
        GrDeviceDetail::ApplyDirty(ptr);
    // A metric that was not set for this mode reads as 0.
    return (ptr->m_metricValid[mode] & (1u << metric)) ? ptr->m_metrics[mode][metric] : 0;
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(metric < GR_METRICS);
    if (!ptr->InFrame())
        GrDeviceDetail::ApplyDirty(ptr);
    // Read after ApplyDirty, which can change the mode. A mode outside the table gives 0 instead
    // of an index past its end.
    const uint32_t mode = ptr->m_mode;
    if (mode >= GR_MODES)
        return 0;
    return (ptr->m_metricValid[mode] & (1u << metric)) ? ptr->m_metrics[mode][metric] : 0;
}

// Keeps a UTF-8 copy of the title. No record carries the text: the dirty bit announces the change
// and IGrDeviceGetTitle hands it out.
void GrDeviceSetTitle(HGrDevice device, const char16_t* title) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(title);
    const uint32_t bytes = StrUtf8Bytes(title, 0xFFFFFFFF);
    char* copy = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    StrWideToUtf8(copy, title, bytes);
    MemFree(ptr->m_title);
    ptr->m_title = copy;
    ptr->m_dirty |= GR_DIRTY_TITLE;
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(mode < GR_DEBUGS);
    // The step runs for every mode, even those without an object, because it also queues the
    // overlay switch. A null result makes Hold drop the object of the previous mode.
    CGrIdObject* debug =
        GrDeviceDetail::s_steps.debugCreate ? GrDeviceDetail::s_steps.debugCreate(mode) : nullptr;
    GrDeviceDetail::Hold(&ptr->m_debugObject, debug);
    if (debug)
        debug->Release();  // the creator's reference; the device now holds its own
    ptr->m_debugMode = mode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    return GrDeviceDetail::Resolve(device)->m_debugMode;
}

void GrSetDebugValue(uint32_t value) {
    GrDeviceDetail::s_debugValue = value;
}

uint32_t GrGetDebugValue() {
    return GrDeviceDetail::s_debugValue;
}

uint32_t GrDeviceGetPassMode(HGrDevice device) {
    // Called for its assertion alone; the answer is 0 for every device.
    GrDeviceDetail::Resolve(device);
    return 0;
}

// ---- Recorded state ----

void GrDeviceClear(HGrDevice device, uint32_t flags, const GrColor& color) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    GrDeviceDetail::BeginSubFrame(ptr);
    uint32_t clearFlags = flags;
    uint32_t clearColor = color;
    if (ptr->m_debugObject && GrDeviceDetail::s_steps.debugAdjustClear)
        GrDeviceDetail::s_steps.debugAdjustClear(ptr->m_debugObject, &clearFlags, &clearColor);
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_CLEAR], DDI_CMD_CLEAR);
    DdiWriteWord(record, 8, clearFlags);
    DdiWriteWord(record, 12, clearColor);
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(!count || planes);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_CLIP_PLANES] + DDI_CLIP_PLANE_BYTES * count,
                              DDI_CMD_SET_CLIP_PLANES);
    DdiWriteWord(record, 8, GrDeviceDetail::InFrameFlag(ptr));
    DdiWriteWord(record, 12, count);
    for (uint32_t i = 0; i < count; ++i) {
        // Plane i starts at 16 + 16 * i, so the third component of plane 1 lies at 16 + 16 + 8 =
        // 40. A count of 0 sends the fixed part alone.
        for (uint32_t j = 0; j < 4; ++j)
            DdiWriteFloat(record, 16 + 16 * i + 4 * j, planes[i][j]);
    }
    GrDeviceDetail::MarkOutsideFrame(ptr, GR_DIRTY_CLIP_PLANES);
}

// Constants are kept on the core side and no record is queued; a back end fetches them with
// IGrDeviceGetConstants.
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    TArray<float>& constants = ptr->m_constants;
    const uint32_t needed = (index + 1) * 4;
    // The array grows to the highest index used, with gaps zeroed. Setting index 2 when only
    // constant 0 exists grows it from 4 to 12 floats: 4 to 11 are cleared, then 8 to 11 receive
    // the value.
    if (constants.Count() < needed) {
        const uint32_t old = constants.Count();
        constants.SetCount(needed);
        for (uint32_t i = old; i < needed; ++i)
            constants[i] = 0.0f;
    }
    for (uint32_t i = 0; i < 4; ++i)
        constants[index * 4 + i] = value[i];
}

void GrDeviceSetFog(HGrDevice device, const GrColor& color, float start, float end) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Changes the top of the stack in place, so a later pop brings back the entry below.
    GrFogEntry& top = ptr->m_fogStack.Top();
    top.color = color;
    top.fogStart = start;
    top.fogEnd = end;
    GrDeviceDetail::QueueFog(ptr, top, GrDeviceDetail::InFrameFlag(ptr));
    GrDeviceDetail::MarkOutsideFrame(ptr, GR_DIRTY_FOG);
}

void GrDeviceSetHazeRange(HGrDevice device, float start, float end) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    GrFogEntry& top = ptr->m_fogStack.Top();
    top.hazeStart = start;
    top.hazeEnd = end;
    GrDeviceDetail::QueueHaze(ptr, top, GrDeviceDetail::InFrameFlag(ptr));
    // Haze has no dirty bit of its own and shares the one for fog.
    GrDeviceDetail::MarkOutsideFrame(ptr, GR_DIRTY_FOG);
}

void GrDevicePushFog(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Copied to a local first, as adding an element may move the array that Top() refers into.
    // Nothing is queued, because the values in force stay the same.
    const GrFogEntry top = ptr->m_fogStack.Top();
    ptr->m_fogStack.Add(top);
}

void GrDevicePopFog(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // One entry must remain after the pop. Fog and haze share an entry, so both are sent again for
    // the one that comes back into force.
    ASSERT(ptr->m_fogStack.Count() >= 2);
    ptr->m_fogStack.SetCountFewer(ptr->m_fogStack.Count() - 1);
    const uint32_t inFrame = GrDeviceDetail::InFrameFlag(ptr);
    GrDeviceDetail::QueueFog(ptr, ptr->m_fogStack.Top(), inFrame);
    GrDeviceDetail::QueueHaze(ptr, ptr->m_fogStack.Top(), inFrame);
    GrDeviceDetail::MarkOutsideFrame(ptr, GR_DIRTY_FOG);
}

void GrDeviceSetViewport(HGrDevice device, const GrRect& viewport) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Coordinates are fractions of the target from 0 to 1. A rectangle without width or height
    // passes.
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x1 >= viewport.x0);
    ASSERT(viewport.y1 >= viewport.y0);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_VIEWPORT], DDI_CMD_SET_VIEWPORT);
    DdiWriteFloat(record, 8, viewport.x0);
    DdiWriteFloat(record, 12, viewport.y0);
    DdiWriteFloat(record, 16, viewport.x1);
    DdiWriteFloat(record, 20, viewport.y1);
    DdiWriteWord(record, 24, GrDeviceDetail::InFrameFlag(ptr));
    GrDeviceDetail::MarkOutsideFrame(ptr, GR_DIRTY_VIEWPORT);
}

// Redirects drawing. A null texture means the back buffer, which requires useDepthBuffer; a
// texture target may only be set between sub-frames.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer,
                             HGrTexture depthTexture) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(texture || useDepthBuffer);
    ASSERT(!depthTexture || useDepthBuffer);
    CGrIdObject* texturePtr = GrDeviceDetail::LookupTexture(texture);
    CGrIdObject* depthPtr = GrDeviceDetail::LookupTexture(depthTexture);
    if (texture) {
        ASSERT(texturePtr);
        ASSERT(!ptr->InSubFrame());
    }
    if (depthTexture)
        ASSERT(depthPtr);
    // Drawing already queued belongs to the old target and must be executed before the switch. The
    // separate Flush is needed because ApplyDirty does nothing when no bit is set. Only after that
    // are the old textures released.
    GrDeviceDetail::ApplyDirty(ptr);
    GrDeviceDetail::Flush(ptr);
    GrDeviceDetail::Hold(&ptr->m_colorTarget, texturePtr);
    GrDeviceDetail::Hold(&ptr->m_depthTexture, depthPtr);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_RENDER_TARGET], DDI_CMD_SET_RENDER_TARGET);
    DdiWriteWord(record, 8, GrDeviceDetail::IdOrInvalid(texturePtr));
    DdiWriteWord(record, 12, GrDeviceDetail::IdOrInvalid(depthPtr));
    DdiWriteWord(record, 16, useDepthBuffer ? 1 : 0);
    GrDeviceDetail::BeginSubFrame(ptr);
    // The back buffer's switch must reach the back end at once; a texture target stays open for
    // the drawing into it.
    if (!texture)
        GrDeviceDetail::EndSubFrame(ptr);
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPoint& hotSpot) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    CGrIdObject* texturePtr = GrDeviceDetail::LookupTexture(texture);
    if (texture) {
        ASSERT(texturePtr);
        ASSERT(!ptr->InSubFrame());
    }
    GrDeviceDetail::ApplyDirty(ptr);
    // Waiting records go out before the old cursor texture is released. The new cursor record
    // itself is not flushed here and leaves with the next flush.
    GrDeviceDetail::Flush(ptr);
    if (texturePtr && GrDeviceDetail::s_steps.textureFinish)
        GrDeviceDetail::s_steps.textureFinish(texturePtr);
    GrDeviceDetail::Hold(&ptr->m_cursorTexture, texturePtr);
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_SET_CURSOR], DDI_CMD_SET_CURSOR);
    DdiWriteWord(record, 8, GrDeviceDetail::IdOrInvalid(texturePtr));
    DdiWriteWord(record, 12, uint32_t(hotSpot.x));
    DdiWriteWord(record, 16, uint32_t(hotSpot.y));
}

// ---- Flushed requests ----

bool GrDeviceWindowCommand(HGrDevice device, uint32_t command, uint32_t value, uint32_t value2) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(!ptr->InSubFrame());
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_WINDOW], DDI_CMD_WINDOW);
    DdiWriteWord(record, 8, command);
    DdiWriteWord(record, 12, value);
    DdiWriteWord(record, 16, value2);
    return GrDeviceDetail::Flush(ptr);
}

void* GrDeviceGetWindow(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(!ptr->InSubFrame());
    GrDeviceDetail::ApplyDirty(ptr);
    // The record points at this local, so it has to be flushed before the function returns. The
    // result stays null if the back end writes nothing.
    void* window = nullptr;
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_GET_WINDOW], DDI_CMD_GET_WINDOW);
    GrDeviceDetail::SetPointer(ptr, record, 8, &window);
    GrDeviceDetail::Flush(ptr);
    return window;
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t caps) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_DISABLE_CAPS], DDI_CMD_DISABLE_CAPS);
    DdiWriteWord(record, 8, caps);
    GrDeviceDetail::Flush(ptr);
}

bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(!ptr->InSubFrame());
    CGrIdObject* texturePtr = GrDeviceDetail::LookupTexture(texture);
    ASSERT(texturePtr);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_COPY_BACK_BUFFER], DDI_CMD_COPY_BACK_BUFFER);
    DdiWriteWord(record, 8, texturePtr->m_id);
    return GrDeviceDetail::Flush(ptr);
}

bool GrDeviceInSubFrame(HGrDevice device) {
    return GrDeviceDetail::Resolve(device)->InSubFrame();
}

bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(material);
    ASSERT(!ptr->InSubFrame());
    // A material that is not ready gives false without bothering the back end. Of the draw
    // information, only the shader id goes into the record.
    if (!GrMaterialIsReady(material))
        return false;
    uint32_t shaderId, passFlags, texturesId, flags, sortOrder;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sortOrder);
    uint8_t* record =
        GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_VALIDATE_MATERIAL], DDI_CMD_VALIDATE_MATERIAL);
    DdiWriteWord(record, 8, shaderId);
    return GrDeviceDetail::Flush(ptr);
}

void GrDeviceCapture(HGrDevice device, uint32_t format, const GrDims& dims, void* bits) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(bits);
    const uint32_t flags = ImgFmtClassify(format);
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    // An open sub-frame is closed first, so that everything drawn so far reaches the back buffer
    // before it is copied.
    if (ptr->InSubFrame())
        GrDeviceDetail::EndSubFrame(ptr);
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_CAPTURE], DDI_CMD_CAPTURE);
    GrDeviceDetail::SetPointer(ptr, record, 8, reinterpret_cast<const void*>(&GrDeviceCaptureCopy));
    DdiWriteWord(record, 12, format);
    DdiWriteWord(record, 16, dims.cx);
    DdiWriteWord(record, 20, dims.cy);
    GrDeviceDetail::SetPointer(ptr, record, 24, bits);
    // Flushed at once, as the record points at the caller's buffer.
    GrDeviceDetail::Flush(ptr);
}

// Registers the textures as wanted and flushes; Flush turns the wanted list into queued work
// through IGrIdQueueWanted. Every handle in the list must resolve.
void GrDeviceLoadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    TArray<uint32_t> ids;
    ids.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        CGrIdObject* texturePtr = GrDeviceDetail::LookupTexture(textures[i]);
        ASSERT(texturePtr);
        ids[i] = texturePtr->m_id;
    }
    IGrIdWantTextures(ptr->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0);
    GrDeviceDetail::Flush(ptr);
}

bool GrDeviceValidate(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(!ptr->InSubFrame());
    return GrDeviceDetail::ApplyDirty(ptr);
}

// ---- Frames ----

namespace GrDeviceDetail {

// The modules' work at the end of every frame, presented or not.
void RunFrameSteps() {
    const GrDeviceModuleSteps& steps = s_steps;
    RunStep(steps.fontEndFrame);
    RunStep(steps.lightEndFrame);
    GrPerfEndFrame();
    RunStep(steps.textureResetBudget);
    RunStep(steps.materialPollFiles);
    RunStep(steps.textureProcessFrame);
    RunStep(steps.cubeFrameStep);
    RunStep(steps.glyphEndFrame);
}

}  // namespace GrDeviceDetail

// Opening the sub-frame first applies pending settings ahead of the flush. Afterwards the
// sub-frame is closed, but the frame counts as open until GrDeviceEndFrame.
bool GrDeviceFlush(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    GrDeviceDetail::BeginSubFrame(ptr);
    return GrDeviceDetail::EndSubFrame(ptr);
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Even a frame in which nothing was drawn gets a sub-frame here, so its settings are applied
    // and m_inFrame is set.
    GrDeviceDetail::BeginSubFrame(ptr);
    ASSERT(ptr->InFrame());
    // Before the end record, so that the graph's values precede it in the same queue.
    GrDeviceDetail::FrameTime(ptr);
    uint8_t* record = GrDeviceDetail::Alloc(ptr, 2, DDI_CMD_BYTES[DDI_CMD_END_FRAME], DDI_CMD_END_FRAME);
    DdiWriteWord(record, 8, ptr->m_modeChanged);
    // Cleared before the flush: IGrDeviceModeChanged may set it again while the stream executes,
    // and that change must survive for the next frame's record.
    ptr->m_modeChanged = 0;
    GrDeviceDetail::EndSubFrame(ptr);
    ptr->m_inFrame = 0;

    GrDeviceDetail::RunFrameSteps();
}

// Does a frame's housekeeping without opening a sub-frame or sending an end record.
void GrDeviceSkipFrame(HGrDevice device) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    GrDeviceDetail::FrameTime(ptr);
    // What waits in the queues is not drawing (a cursor upload, objects to destroy, the frame-time
    // graph's values): it goes out as at the end of a drawn frame.
    GrDeviceDetail::Flush(ptr);
    GrDeviceDetail::RunFrameSteps();
}

// The counter may wrap, so users should compare generations for equality and not for order.
void IGrSceneChanged() {
    ++GrDeviceDetail::s_sceneGeneration;
}

uint32_t GrSceneGeneration() {
    return GrDeviceDetail::s_sceneGeneration;
}

void GrDeviceReset(HGrDevice device) {
    IGrSceneChanged();
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    // Empties the queues first, because the reset record bypasses them and would otherwise
    // overtake the records already waiting.
    GrDeviceDetail::Flush(ptr);
    GrDeviceDetail::CDirectRecord(DDI_CMD_RESET_DEVICE).Send(uint32_t(ptr->m_interfaceId), ptr->m_id);
    ++ptr->m_resetCount;
    // Resets and mode changes count as presents too, so this number can exceed the calls to
    // GrDevicePresent.
    ++ptr->m_presentCount;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    return GrDeviceDetail::Resolve(device)->m_resetCount;
}

void GrDevicePresent(HGrDevice device) {
    GrDeviceEndFrame(device);
    ++GrDeviceDetail::Resolve(device)->m_presentCount;
}

uint32_t GrDeviceGetPresentCount(HGrDevice device) {
    return GrDeviceDetail::Resolve(device)->m_presentCount;
}

// ---- Records ----

uint8_t* GrDeviceAllocCommand(HGrDevice device, uint32_t queue, uint32_t bytes) {
    CGrDevice* ptr = GrDeviceDetail::Resolve(device);
    ASSERT(queue < GR_QUEUES);
    // The type is written as 0, which is the number of the clear record, so the caller must
    // overwrite the word at offset 4 before the queue is flushed.
    return GrDeviceDetail::Alloc(ptr, queue, bytes, 0);
}

// Despite its name, the type parameter selects the queue. As in GrDeviceAllocCommand, the caller
// still has to write the record's type.
uint8_t* IGrDeviceAllocCommand(uint32_t deviceId, uint32_t type, uint32_t bytes) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    ASSERT(type < GR_QUEUES);
    return GrDeviceDetail::Alloc(ptr, type, bytes, 0);
}

uint8_t* IGrDeviceAllocCommandOn(CGrDevice* device, uint32_t queue, uint32_t bytes) {
    ASSERT(queue < GR_QUEUES);
    return GrDeviceDetail::Alloc(device, queue, bytes, 0);
}

void IGrDeviceSetCommandPointerOn(CGrDevice* device, uint8_t* record, uint32_t offset, const void* pointer) {
    GrDeviceDetail::SetPointer(device, record, offset, pointer);
}

// An offset stays usable when the queue's memory moves, unlike a record pointer;
// IGrDeviceQueueRecord turns it back. It expires when the queue is flushed. The queue must be the
// one the record really landed in, which differs from the requested one if Alloc diverted it.
uint32_t IGrDeviceQueueOffset(uint32_t deviceId, uint32_t queue, const uint8_t* record) {
    ASSERT(queue < GR_QUEUES);
    TArray<uint8_t>& bytes = IGrDeviceGet(deviceId)->m_queue[queue];
    ASSERT(record >= bytes.Ptr() && record < bytes.Ptr() + bytes.Count());
    return uint32_t(record - bytes.Ptr());
}

uint8_t* IGrDeviceQueueRecord(uint32_t deviceId, uint32_t queue, uint32_t offset) {
    ASSERT(queue < GR_QUEUES);
    TArray<uint8_t>& bytes = IGrDeviceGet(deviceId)->m_queue[queue];
    ASSERT(offset < bytes.Count());
    return bytes.Ptr() + offset;
}

void GrDeviceSetCommandPointer(HGrDevice device, uint8_t* record, uint32_t offset, const void* pointer) {
    GrDeviceDetail::SetPointer(GrDeviceDetail::Resolve(device), record, offset, pointer);
}

void IGrDeviceSetCommandPointer(uint32_t deviceId, uint8_t* record, uint32_t offset, const void* pointer) {
    GrDeviceDetail::SetPointer(IGrDeviceGet(deviceId), record, offset, pointer);
}

// Sends what is queued and nothing more: no sub-frame is opened and no dirty bits are applied.
bool GrDeviceFlushQueues(HGrDevice device) {
    return GrDeviceDetail::Flush(GrDeviceDetail::Resolve(device));
}

// ---- Back-end side ----

void IGrDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** values) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    *count = ptr->m_constants.Count() / 4;
    *values = ptr->m_constants.Ptr();
}

// Unlike GrDeviceGetMetric, this does not apply pending settings: a back end calls it while a
// flush is running, and a nested Flush would assert. For a metric not set it returns false and
// leaves the value alone.
bool IGrDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    ASSERT(ptr->m_mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (!(ptr->m_metricValid[ptr->m_mode] & (1u << metric)))
        return false;
    *value = ptr->m_metrics[ptr->m_mode][metric];
    return true;
}

bool IGrDeviceGetMode(uint32_t deviceId, uint32_t* mode) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    if (ptr->m_mode >= GR_MODES)
        return false;
    *mode = ptr->m_mode;
    return true;
}

void* IGrDeviceGetParentWindow(uint32_t deviceId) {
    return IGrDeviceGet(deviceId)->m_parentWindow;
}

const char* IGrDeviceGetTitle(uint32_t deviceId) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    return ptr->m_title ? ptr->m_title : "Untitled";
}

// Without notify the value is stored quietly, which lets a back end record what it really uses
// without causing another validation.
void IGrDeviceSetMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, bool notify) {
    GrDeviceDetail::StoreMetric(IGrDeviceGet(deviceId), mode, metric, value, notify);
}

void IGrDeviceSetMode(uint32_t deviceId, uint32_t mode, bool notify) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    ASSERT(mode < GR_MODES);
    // The comparison needs the old mode, so it comes before the assignment. Without notify the
    // mode changes and no setting is marked for sending.
    if (notify && mode != ptr->m_mode)
        ptr->m_dirty = GR_DIRTY_ALL;
    ptr->m_mode = mode;
}

// Raises both counters as GrDeviceReset does, and leaves a flag that the next GrDeviceEndFrame
// passes on and clears.
void IGrDeviceModeChanged(uint32_t deviceId) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    ++ptr->m_resetCount;
    ++ptr->m_presentCount;
    ptr->m_modeChanged = 1;
}

uint32_t IGrDeviceGetShaderQuality(uint32_t deviceId) {
    CGrDevice* ptr = IGrDeviceGet(deviceId);
    // The range test guards the table index; an unset metric or a mode outside the table gives the
    // default of 3.
    if (ptr->m_mode < GR_MODES && (ptr->m_metricValid[ptr->m_mode] & (1u << GR_METRIC_SHADER_QUALITY)))
        return ptr->m_metrics[ptr->m_mode][GR_METRIC_SHADER_QUALITY];
    return 3;
}
