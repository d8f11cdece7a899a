// The contract between the graphics core and its back ends: command records, result codes, the
// core callback table, the one funnel every DdiExecute call passes through, and the validated
// record reader that every back end walks its streams with. Back ends include this header and
// nothing else of the core's internals.
//
// Addresses in records: a record field that carries an address is a 32-bit word, so it holds a
// pointer-slot number instead. Each queue keeps a table of the pointers its records name; the
// funnel makes the table of the stream being executed current, and a back end turns a slot
// number back into the pointer with DdiResolvePointer, which asserts on a slot the table lacks.
// Slot fields: 7 (8, 16), 8 (8), 12 (12: the callback table), 16 (8: the copy routine, 24: the
// destination bits), 26 (16: UTF-16 text, 20: the capability word, 24: the video memory as a
// 64-bit byte count), 27 (16, 20, 24, 28), 30 (12: the graph's values) and the draw items 23 and
// 24 (40: the constant list). A pointer is valid only during the call that carries its stream.
#pragma once

#include <cstdint>
#include <cstring>

// ---- Identifiers shared by the core and the back ends ----

constexpr uint32_t GR_INTERFACE_AUTO = 0;
constexpr uint32_t GR_INTERFACE_DX9 = 1;
constexpr uint32_t GR_INTERFACE_GL = 2;
constexpr uint32_t GR_INTERFACE_NULL = 3;

constexpr uint32_t GR_QUEUES = 3;
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

// DDI id types.
constexpr uint32_t DDI_ID_TEXTURE_SET = 0;
constexpr uint32_t DDI_ID_DEVICE = 1;
constexpr uint32_t DDI_ID_DYNASET = 2;
constexpr uint32_t DDI_ID_FRUSTUM = 3;
constexpr uint32_t DDI_ID_GEOSET = 4;
constexpr uint32_t DDI_ID_MODEL = 5;
constexpr uint32_t DDI_ID_PERF_GRAPH = 6;
constexpr uint32_t DDI_ID_MATERIAL_SHADER = 7;
constexpr uint32_t DDI_ID_VERTEX_PROGRAM = 8;
constexpr uint32_t DDI_ID_PIXEL_PROGRAM = 9;
constexpr uint32_t DDI_ID_TEXTURE = 10;
constexpr uint32_t DDI_IDS = 11;

// Result codes of DdiExecute.
constexpr uint32_t DDI_OK = 0;
constexpr uint32_t DDI_ERR_DEVICE_LOST = 2;
constexpr uint32_t DDI_ERR_NO_DEVICE = 4;
constexpr uint32_t DDI_ERR_FAILED = 7;
constexpr uint32_t DDI_ERR_UNKNOWN_RECORD = 9;

// The capability bit that keeps a back end out of the automatic choice.
constexpr uint32_t DDI_CAPS_NOT_AUTOMATIC = 0x80000;

// A shader record's texture flag: the stage's coordinates are generated (its coordinate source,
// texArray, is below 0), so their transform counts three components.
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// ---- Records ----

enum DdiCmd : uint32_t {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_SET_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_BACK_BUFFER = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_DESTROY_CONTEXT = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_DEVICE_INFO = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_SET_FOG = 9,
    DDI_CMD_SET_HAZE = 10,
    DDI_CMD_WINDOW = 11,
    DDI_CMD_CREATE_CONTEXT = 12,
    DDI_CMD_RESET_DEVICE = 13,
    DDI_CMD_DEBUG_OVERLAY = 14,
    DDI_CMD_END_FRAME = 15,
    DDI_CMD_CAPTURE = 16,
    DDI_CMD_VALIDATE = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_SET_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_BATCH_TEXTURE_SET = 22,
    DDI_CMD_BATCH_DRAW_DYNASET = 23,
    DDI_CMD_BATCH_DRAW_GEOSET = 24,
    DDI_CMD_BATCH_MATERIAL = 25,
    DDI_CMD_QUERY = 26,
    DDI_CMD_ENUM_MODE = 27,
    DDI_CMD_DESTROY_OBJECT = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_VALIDATE_MATERIAL = 32,
    DDI_CMD_LOAD_TEXTURES = 33,
    DDI_CMD_TEXTURE_CHANGED = 34,
};
constexpr uint32_t DDI_CMD_TYPES = 35;

// Every record starts with its byte count and type.
constexpr uint32_t DDI_HEADER_BYTES = 8;

// Record sizes in bytes; 0 for the two unused types. Clip planes and texture loads have a fixed
// part followed by 16 bytes per plane or 4 bytes per word.
constexpr uint32_t DDI_CMD_BYTES[DDI_CMD_TYPES] = {
    16, 16, 8,  12, 20, 8,  12, 20, 12, 24, 20, 20, 16, 8, 12, 12, 28, 12,
    20, 0,  28, 16, 16, 48, 48, 16, 28, 32, 16, 60, 16, 0, 12, 12, 28,
};
constexpr uint32_t DDI_CLIP_PLANE_BYTES = 16;

// Field offsets of the records whose layout the back ends share.
constexpr uint32_t DDI_BATCH_TOTAL_OFFSET = 12;     // draw batch: total bytes, header included
constexpr uint32_t DDI_DRAW_CONSTANTS_OFFSET = 40;  // draw items: pointer slot of the constant list
constexpr uint32_t DDI_DRAW_CONSTANT_COUNT_OFFSET = 44;
// Draw items 23 and 24.
constexpr uint32_t DDI_DRAW_MODEL_OFFSET = 8;
constexpr uint32_t DDI_DRAW_SUBMODEL_OFFSET = 12;
constexpr uint32_t DDI_DRAW_GEOMETRY_OFFSET = 16;  // dynaset (23) or geoset (24) DDI id
constexpr uint32_t DDI_DRAW_FRUSTUM_OFFSET = 20;
constexpr uint32_t DDI_DRAW_MATERIAL_FLAGS_OFFSET = 24;
constexpr uint32_t DDI_DRAW_COLOR_OFFSET = 28;
constexpr uint32_t DDI_DRAW_SEQUENCE_OFFSET = 32;
constexpr uint32_t DDI_DRAW_LIGHT_SET_OFFSET = 36;
// Batch items 25 (shader id, pass flags) and 22 (texture-set id, depth).
constexpr uint32_t DDI_BATCH_ITEM_ID_OFFSET = 8;
constexpr uint32_t DDI_BATCH_ITEM_VALUE_OFFSET = 12;
// Light to slot (29): slot, type, colour, dual colour, direction or position (three floats
// each), near, far.
constexpr uint32_t DDI_LIGHT_SLOT_OFFSET = 8;
constexpr uint32_t DDI_LIGHT_TYPE_OFFSET = 12;
constexpr uint32_t DDI_LIGHT_COLOR_OFFSET = 16;
constexpr uint32_t DDI_LIGHT_DUAL_COLOR_OFFSET = 28;
constexpr uint32_t DDI_LIGHT_VECTOR_OFFSET = 40;
constexpr uint32_t DDI_LIGHT_NEAR_OFFSET = 52;
constexpr uint32_t DDI_LIGHT_FAR_OFFSET = 56;

// Little-endian word access to record bytes.
inline uint32_t DdiReadWord(const void* record, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}
inline float DdiReadFloat(const void* record, uint32_t offset) {
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}
inline void DdiWriteWord(void* record, uint32_t offset, uint32_t value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}
inline void DdiWriteFloat(void* record, uint32_t offset, float value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}

// ---- Pointer slots ----

// The pointers that the records of one stream name. A queue owns one and empties it with the
// queue; direct sends use a local one.
class CDdiPointerTable {
public:
    CDdiPointerTable() = default;
    ~CDdiPointerTable();
    CDdiPointerTable(const CDdiPointerTable&) = delete;
    CDdiPointerTable& operator=(const CDdiPointerTable&) = delete;

    // The slot number under which the pointer is kept.
    uint32_t Add(const void* pointer);
    const void* Get(uint32_t slot) const;
    uint32_t Count() const { return m_count; }
    void Clear() { m_count = 0; }

private:
    const void** m_slots = nullptr;
    uint32_t m_count = 0;
    uint32_t m_alloc = 0;
};

// The pointer that a slot number names in the stream being executed. Asserts that a stream is
// being executed and that the slot exists: a slot number only ever comes from the core.
void* DdiResolvePointer(uint32_t slot);
template <class T>
T* DdiResolve(const void* record, uint32_t offset) {
    return static_cast<T*>(DdiResolvePointer(DdiReadWord(record, offset)));
}

// ---- The funnel ----

using DdiExecuteProc = uint32_t (*)(uint32_t context, uint32_t bytes, const void* stream);

// Executes one stream on the back end of an interface (1, 2 or 3; another value asserts "No valid
// case for switch variable 'interfaceId'") with the pointer table current. queue is the queue the
// stream came from, GR_QUEUES for a direct send.
uint32_t DdiExecute(uint32_t interfaceId, uint32_t context, uint32_t bytes, const void* stream,
                    const CDdiPointerTable* pointers, uint32_t queue);

// Binds a back end's entry to interface 1 or 2 and returns the entry bound before; null binds
// the answer "no device" (4), which both interfaces give until their back end binds. Interface 3
// is the null back end and cannot be rebound.
DdiExecuteProc DdiBindBackEnd(uint32_t interfaceId, DdiExecuteProc proc);

// The queue whose stream the funnel is executing (GR_QUEUES for a direct send or none).
uint32_t DdiCurrentQueue();

// The null back end: executes nothing and fails every stream.
uint32_t NullDdiExecute(uint32_t context, uint32_t bytes, const void* stream);

// ---- The validated reader ----

// One record of a stream as the reader hands it out.
struct DdiRecord {
    const uint8_t* data;  // the record, header included
    uint32_t bytes;
    uint32_t type;

    uint32_t Word(uint32_t offset) const { return DdiReadWord(data, offset); }
    float Float(uint32_t offset) const { return DdiReadFloat(data, offset); }
};

// A light of DDI_CMD_SET_LIGHT as both back ends keep it: the record's colours are stored blue
// first and kept red first here; the range is capped at 1e19 and its scale is 32 / range.
struct DdiLight {
    uint32_t type;
    float vector[3];  // direction or position
    float color[4];
    float ambient[4];
    float rangeScale;
    float range;
};
void DdiReadLight(const DdiRecord& record, DdiLight* light);

// Walks a stream record by record. Before a record is handed out it is checked: at least 8 bytes,
// a multiple of 4, inside the stream, not shorter than its type's size, and for a draw batch a
// total that covers the header and items (22 to 25) that tile it exactly. The first record that
// fails stops the walk with DDI_ERR_UNKNOWN_RECORD and one log line; nothing of it is handed out.
// A draw batch is handed out as its header; Items() walks its items.
class CDdiReader {
public:
    CDdiReader(const void* stream, uint32_t bytes) : CDdiReader(stream, bytes, false) {}

    // The next record, or false at the end of the stream or at a malformed record.
    bool Next(DdiRecord* record);
    // DDI_OK, or DDI_ERR_UNKNOWN_RECORD once the walk stopped at a malformed record.
    uint32_t Error() const { return m_error; }
    // The items of a draw batch that Next handed out (already checked).
    static CDdiReader Items(const DdiRecord& batch);

private:
    CDdiReader(const void* stream, uint32_t bytes, bool items)
        : m_data(static_cast<const uint8_t*>(stream)), m_bytes(bytes), m_items(items) {}
    bool Fail(const char* why, uint32_t offset, uint32_t type);
    bool CheckBatch(uint32_t offset, uint32_t total);

    const uint8_t* m_data;
    uint32_t m_bytes;
    uint32_t m_offset = 0;
    uint32_t m_error = 0;
    bool m_items;
};

// The smallest size a record of the type may have, given its count word where the size depends
// on one; 0 for the unused types (which need only a header). 64-bit, so that no count overflows.
uint64_t DdiRecordMinBytes(uint32_t type, const uint8_t* record, uint32_t bytes);

// ---- Core callbacks ----

// The table a back end receives in DDI_CMD_CREATE_CONTEXT: GR_CORE_CALLBACKS entries followed by
// a null one. An entry holds the function of its slot, cast to this type; the back end casts it
// back to the slot's own type. Slots whose module is not built yet are null.
using GrCoreProc = void (*)();
constexpr uint32_t GR_CORE_CALLBACKS = 44;

enum GrCoreSlot : uint32_t {
    GR_CORE_MATERIAL_TEXTURES_GET_IDS = 0,
    GR_CORE_EMPTY = 1,
    GR_CORE_DEVICE_GET_CONSTANTS = 2,
    GR_CORE_DEVICE_GET_METRIC = 3,
    GR_CORE_DEVICE_GET_MODE = 4,
    GR_CORE_DEVICE_GET_PARENT_WINDOW = 5,
    GR_CORE_DEVICE_GET_TITLE = 6,
    GR_CORE_DEVICE_SET_METRIC = 7,
    GR_CORE_DEVICE_SET_MODE = 8,
    GR_CORE_DEVICE_MODE_CHANGED = 9,
    GR_CORE_DYNASET_GET_FVF = 10,
    GR_CORE_DYNASET_GET_INDEX_COUNT = 11,
    GR_CORE_DYNASET_GET_VERTEX_COUNT = 12,
    GR_CORE_DYNASET_OUTPUT_VERTICES = 13,
    GR_CORE_FVF_COMPUTE_DISTANCES = 14,
    GR_CORE_FVF_CONVERT = 15,
    GR_CORE_GEOSET_GET_INDICES = 16,
    GR_CORE_GEOSET_GET_VERTICES = 17,
    GR_CORE_ID_SET_BIT = 18,
    GR_CORE_MODEL_GET_TAG = 19,
    GR_CORE_PERF_ADD_COUNTER = 20,
    GR_CORE_PERF_GRAPH_READ = 21,
    GR_CORE_PERF_GRAPH_SET_TOGGLES = 22,
    // Materials and constants (declared in GrMaterial.h).
    GR_CORE_MATERIAL_GET_PASS = 23,
    GR_CORE_MATERIAL_CONSTANT_ADD = 24,
    GR_CORE_MATERIAL_CONSTANT_GET_NAME = 25,
    GR_CORE_MATERIAL_GET_BINARY = 26,
    GR_CORE_VERTEX_PROGRAM_GET_DATA = 27,
    GR_CORE_PIXEL_PROGRAM_GET_DATA = 28,
    GR_CORE_MATERIAL_IS_BINARY = 29,
    // Textures (their functions are declared with the textures).
    GR_CORE_TEXTURE_RELEASE_BITS = 30,
    GR_CORE_TEXTURE_BLT = 31,
    GR_CORE_TEXTURE_BLT_RECT = 32,
    GR_CORE_TEXTURE_CUBE_BLT = 33,
    GR_CORE_TEXTURE_GET_INFO = 34,
    GR_CORE_TEXTURE_GET_FORMAT = 35,
    GR_CORE_TEXTURE_GET_TYPE = 36,
    GR_CORE_TEXTURE_IS_VALID = 37,
    GR_CORE_FRUSTUM_GET_MATRICES = 38,
    GR_CORE_FRUSTUM_GET_DEPTH_PLANES = 39,
    GR_CORE_MODEL_GET_MATRICES = 40,
    GR_CORE_MODEL_GET_MATRICES_4X4 = 41,
    GR_CORE_MODEL_GET_BUMP_ENV_MATRICES = 42,
    GR_CORE_MODEL_GET_TEXTURE_4X4 = 43,
};

extern const GrCoreProc GrCoreCallbacks[GR_CORE_CALLBACKS + 1];

// The callbacks built so far, by the name the back ends also call them by.
void IGrEmptyProc();
void IGrDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** values);
bool IGrDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value);
bool IGrDeviceGetMode(uint32_t deviceId, uint32_t* mode);
void* IGrDeviceGetParentWindow(uint32_t deviceId);
const char* IGrDeviceGetTitle(uint32_t deviceId);
void IGrDeviceSetMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, bool notify);
void IGrDeviceSetMode(uint32_t deviceId, uint32_t mode, bool notify);
void IGrDeviceModeChanged(uint32_t deviceId);
void IGrIdSetBit(uint32_t deviceId, uint32_t type, uint32_t id);
void GrPerfAddCounter(uint32_t counter, uint32_t value);
void GrPerfGraphRead(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                     const char16_t* const** seriesNames, const uint32_t** seriesColors, const float** range,
                     uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleState);
void GrPerfGraphSetToggles(uint32_t graphId, uint32_t toggleState);
// Geometry by DDI id. The pointers stay valid until the geoset's data is replaced (the back end
// then receives DDI_CMD_DESTROY_OBJECT for it) or the object dies.
void IGrGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* vertexCountInUse);
void IGrGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices,
                          uint32_t* vertexFvf);
uint32_t IGrDynasetGetFvf(uint32_t dynasetId);
uint32_t IGrDynasetGetIndexCount(uint32_t dynasetId);
uint32_t IGrDynasetGetVertexCount(uint32_t dynasetId);
// Writes the dynaset's vertices and indices; *transformed is 1 when they came out in world space.
// matrices: the submodel's group matrices (52-byte records).
struct GrMatrix;
void IGrDynasetOutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                              uint16_t* indices, uint32_t dynasetId, uint32_t frustumId,
                              const GrMatrix* matrices, uint32_t* transformed, uint32_t flags);
uint32_t IGrModelGetTag(uint32_t modelId);
// Transforms by DDI id (callbacks 38-43) and the direct 3x4 read.
void IGrFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3]);
void IGrFrustumGetDepthPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                              const float (**out)[4]);
void IGrModelGetMatrices(uint32_t modelId, uint32_t submodel, const GrMatrix** out);
void IGrModelGetMatrices4x4(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**out)[16]);
void IGrModelGetBumpEnvMatrices(uint32_t modelId, uint32_t count, const uint32_t* indices,
                                const float (**out)[4]);
void IGrModelGetTexture4x4(uint32_t modelId, uint32_t count, const uint32_t* indices, const uint32_t* is3d,
                           const float (**out)[16]);
void IGrModelGetMatrices3x4(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**out)[12]);

// The routine whose pointer DDI_CMD_CAPTURE carries (offset 8): the back end calls it with its
// locked back buffer, or with null bits when it has none.
struct GrDims {
    uint32_t cx;
    uint32_t cy;
};
void GrDeviceCaptureCopy(void* destBits, uint32_t destFormat, const GrDims& destDims, const void* sourceBits,
                         uint32_t sourceFormat, const GrDims& sourceDims, uint32_t sourcePitch);
using GrCaptureCopyProc = decltype(&GrDeviceCaptureCopy);
