// The core's own side: id objects and their tables, typed lookups, the device object and the
// steps that other core modules plug into the device. Only modules of the graphics core include
// this header.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// ---- Id tables ----

// One table of objects by small integer id. Entry 0 is null from the start, so id 0 is never
// given out; freed ids are handed out again last-freed-first. Every operation holds the table's
// lock.
template <class T>
class IdMgr {
public:
    IdMgr() { m_refArray.Add(nullptr); }

    uint32_t Add(T* object) {
        ASSERT(object);
        CCritSectScope scope(m_lock);
        if (m_freeIds.Count()) {
            const uint32_t id = m_freeIds.Pop();
            m_refArray[id] = object;
            return id;
        }
        return m_refArray.Add(object);
    }
    void Remove(uint32_t index) {
        CCritSectScope scope(m_lock);
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index]);
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }
    T* Get(uint32_t index) {
        CCritSectScope scope(m_lock);
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        return m_refArray[index];
    }
    bool IsLive(uint32_t index) {
        CCritSectScope scope(m_lock);
        return index < m_refArray.Count() && m_refArray[index];
    }
    // The number of entries, entry 0 included.
    uint32_t Count() {
        CCritSectScope scope(m_lock);
        return m_refArray.Count();
    }

private:
    CCritSect m_lock;
    TArray<T*> m_refArray{64};
    TArray<uint32_t> m_freeIds{64};
};

// The base of every object a back end knows by DDI id. It is also a handle object.
class CGrIdObject : public CHandleObject {
public:
    // Registers the object in the table of its type.
    explicit CGrIdObject(uint32_t type);
    // For objects that get their id only when a cache keeps them.
    CGrIdObject();
    ~CGrIdObject() override;

    void AssignId(uint32_t type);
    // Frees the id in its table and leaves the object without one (objects that are recycled).
    void ReleaseId();
    void AddRef() { m_refCount.fetch_add(1); }
    // Drops one reference; the last one deletes the object.
    void Release();

    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// The object of a live id, or null for id 0 (a dead id asserts).
CGrIdObject* IGrIdGetObject(uint32_t type, uint32_t id);
bool IGrIdIsLive(uint32_t type, uint32_t id);
// Typed lookups: a null result logs and asserts "ptr", another type asserts "ptr->m_type == type".
CGrIdObject* IGrIdLookup(uint32_t type, uint32_t id);
CGrIdObject* IGrIdFromHandle(const void* handle, uint32_t accessKey, uint32_t type);
template <class T>
T* IGrIdLookupAs(uint32_t type, uint32_t id) {
    return static_cast<T*>(IGrIdLookup(type, id));
}

// Per-device realised and wanted sets.
void IGrIdInvalidate(uint32_t type, uint32_t id);
void IGrIdTextureChanged(uint32_t textureId, const uint32_t rect[4]);
void IGrIdWantTextures(uint32_t deviceId, uint32_t count, const uint32_t* ids, uint32_t mask, int32_t depth);
void IGrIdQueueWanted(uint32_t deviceId);
void IGrIdClearWanted(uint32_t deviceId);
void IGrIdDeviceGone(uint32_t deviceId);
// Whether a device holds a realised bit (for tests and back-end checks).
bool IGrIdIsRealised(uint32_t deviceId, uint32_t type, uint32_t id);

constexpr uint32_t GR_KEY_DEVICE = HandleKey("grdv");
constexpr uint32_t GR_KEY_PERF_GRAPH = HandleKey("grpg");
constexpr uint32_t GR_KEY_TEXTURE = HandleKey("grtx");

// ---- Device ----

struct GrFogEntry {
    GrColor color;
    float fogStart;
    float fogEnd;
    float hazeEnd;
    float hazeStart;
};

class CGrPerfGraph;

class CGrDevice : public CGrIdObject {
public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    CGrIdObject* m_debugObject = nullptr;
    uint32_t m_debugMode = 0;
    uint32_t m_modeChanged = 0;
    TArray<GrFogEntry> m_fogStack{12};
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    int32_t m_interfaceId = -1;
    TArray<float> m_constants{16};  // four floats per constant index
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_metricValid[GR_MODES] = {};
    uint32_t m_mode = GR_MODE_NONE;
    void* m_parentWindow = nullptr;
    TArray<uint8_t> m_queue[GR_QUEUES];
    CDdiPointerTable m_pointers[GR_QUEUES];
    uint32_t m_queueFlushing = GR_QUEUES;
    CGrIdObject* m_cursorTexture = nullptr;
    CGrIdObject* m_colorTarget = nullptr;
    CGrIdObject* m_depthTexture = nullptr;
    uint32_t m_resetCount = 0;
    // Presents asked for with GrDevicePresent and resets: the pictures a caller rendered into
    // targets may need rendering again since.
    uint32_t m_presentCount = 0;
    char* m_title = nullptr;
    uint32_t m_dirty = GR_DIRTY_ALL;
    uint64_t m_lastFrameTime = 0;
    CGrPerfGraph* m_frameGraph = nullptr;
    bool m_created = false;  // a creation record went out, so the back end may hold a context
};

// The device of a DDI id (asserting typed lookup).
CGrDevice* IGrDeviceGet(uint32_t deviceId);
// The device a handle names (null: the current one); asserts "ptr" when there is none.
CGrDevice* IGrDeviceResolve(HGrDevice device);
// Something that the next render may show differently changed (GrSceneGeneration).
void IGrSceneChanged();
// Frame flag on, dirty state applied, sub-frame flag on.
void IGrDeviceBeginSubFrame(CGrDevice* device);
uint8_t* IGrDeviceAllocCommand(uint32_t deviceId, uint32_t queue, uint32_t bytes);
void IGrDeviceSetCommandPointer(uint32_t deviceId, uint8_t* record, uint32_t offset, const void* pointer);
// The same on a device already in hand: writers of many records skip the id table's lock per record.
uint8_t* IGrDeviceAllocCommandOn(CGrDevice* device, uint32_t queue, uint32_t bytes);
void IGrDeviceSetCommandPointerOn(CGrDevice* device, uint8_t* record, uint32_t offset, const void* pointer);
// A record's place in its queue survives the queue's growth; its address does not. Writers that
// come back to a record after further allocations keep its offset.
uint32_t IGrDeviceQueueOffset(uint32_t deviceId, uint32_t queue, const uint8_t* record);
uint8_t* IGrDeviceQueueRecord(uint32_t deviceId, uint32_t queue, uint32_t offset);
uint32_t IGrDeviceGetShaderQuality(uint32_t deviceId);
// The number of live devices.
uint32_t IGrDeviceGetCount();
// The highest device DDI id ever given (the per-device loops run from it down to 1).
uint32_t IGrDeviceGetMaxId();

// Steps that later core modules plug into the device. Each is null until its module sets it.
struct GrDeviceModuleSteps {
    void (*releaseModelQueue)(uint32_t deviceId);  // end of sub-frame and destruction
    void (*lightEndSubFrame)(uint32_t deviceId);
    void (*textureFinish)(CGrIdObject* texture);        // before a texture becomes the cursor
    void (*textureFlushDirtyRects)(uint32_t deviceId);  // at the start of every flush
    CGrIdObject* (*debugCreate)(uint32_t mode);         // the debug object of a mode, or null
    void (*debugAdjustClear)(CGrIdObject* debug, uint32_t* flags, uint32_t* color);  // before each clear
    // End of frame, run in this order; the counters' own step runs between lights and budget.
    void (*fontEndFrame)();
    void (*lightEndFrame)();
    void (*textureResetBudget)();
    void (*materialPollFiles)();
    void (*textureProcessFrame)();
    void (*cubeFrameStep)();
    void (*glyphEndFrame)();
    // When the last live device goes.
    void (*destroyFrustums)();
    void (*glyphCacheEmpty)();
    // The texture data behind a handle, or null when the handle's object is not a texture object.
    CGrIdObject* (*textureFromHandle)(HGrTexture texture);
};
GrDeviceModuleSteps* IGrDeviceSteps();

// ---- Performance graphs ----

class CGrPerfGraph : public CGrIdObject {
public:
    CGrPerfGraph();
    ~CGrPerfGraph() override;

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    uint32_t m_toggleState = 0xFFFFFFFF;
    TArray<uint32_t> m_values;
};

// A graph holding one reference, without a handle (the device's frame-time graph).
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                                 const char16_t* const* seriesName, const GrColor* seriesColor,
                                 const GrRange& range, uint32_t toggleCount,
                                 const char16_t* const* toggleName);
void IGrPerfGraphRender(CGrPerfGraph* graph, const uint32_t* values);
// Any counter, for the core's own modules (back ends add only theirs, through GrPerfAddCounter).
void IGrPerfAddCounter(uint32_t counter, uint32_t value);

// ---- Test hooks ----

// Forgets the cached automatic interface choice and the frame-time smoother.
void IGrDeviceResetForTest();
// Starts the counters and the frame list again, with the start-up snapshot taken now.
void IGrPerfResetForTest();
