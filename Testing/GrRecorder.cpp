/*
 * Acts as a graphics back end that draws nothing: it decodes command streams, copies their records
 * for tests to inspect and answers from values the test sets. The core enters through Execute1 or
 * Execute2, which find the recorder in a static slot for the interface and call Execute. That
 * walks the stream and passes records to Handle, which stores them, fills the caller's outputs,
 * announces used ids and chooses the result. One recorder per interface can exist at a time. The
 * free functions at the end read values inside core objects through their handles; several index
 * arrays directly, so the caller must pass valid handles and indices.
 */
#include "Testing/GrRecorder.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrEffectInt.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cstring>

namespace Testing {

namespace {
GrRecorder* s_grRecorders[2];  // by interface 1 and 2
}  // namespace

// The offset is in bytes from the start of the record, header included, so the first parameter is
// at 8.
uint32_t GrRecorded::Word(uint32_t offset) const {
    return DdiReadWord(bytes.data(), offset);
}

float GrRecorded::Float(uint32_t offset) const {
    return DdiReadFloat(bytes.data(), offset);
}

GrRecorder::GrRecorder(uint32_t interfaceId) : m_interfaceId(interfaceId) {
    ASSERT(interfaceId == GR_INTERFACE_DX9 || interfaceId == GR_INTERFACE_GL);
    // A second recorder on the same interface would take over the slot that the first one's entry
    // point uses.
    ASSERT(!s_grRecorders[interfaceId - 1]);
    s_grRecorders[interfaceId - 1] = this;
    // The slot is filled before binding because the entry point dereferences it without a check.
    // The back end bound until now is kept for the destructor.
    m_previous = DdiBindBackEnd(interfaceId, interfaceId == GR_INTERFACE_DX9 ? Execute1 : Execute2);
    // Fills the back buffer with a position-dependent pattern, so that a test can tell which pixel
    // a capture copied. Pixel 1 is 0xFF102030 and pixel 2 is 0xFF204060. The product spills into
    // the top byte from pixel 16 on, but the OR keeps alpha at 0xFF, giving 0xFF020300 there.
    backBuffer.resize(size_t(backBufferDims.cx) * backBufferDims.cy);
    for (size_t i = 0; i < backBuffer.size(); ++i)
        backBuffer[i] = 0xFF000000u | uint32_t(i * 0x00102030u);
}

GrRecorder::~GrRecorder() {
    // Unbinding comes first, so no stream can arrive through an entry point whose slot is already
    // null.
    DdiBindBackEnd(m_interfaceId, m_previous);
    s_grRecorders[m_interfaceId - 1] = nullptr;
}

std::vector<uint32_t> GrRecorder::Types() const {
    std::vector<uint32_t> types;
    for (const GrRecorded& record : records)
        types.push_back(record.type);
    return types;
}

// Keeps arrival order; batch items carry the queue that was current when they ran, like the batch
// itself.
std::vector<uint32_t> GrRecorder::TypesOfQueue(uint32_t queue) const {
    std::vector<uint32_t> types;
    for (const GrRecorded& record : records) {
        if (record.queue == queue)
            types.push_back(record.type);
    }
    return types;
}

std::vector<GrRecorded> GrRecorder::OfType(uint32_t type) const {
    std::vector<GrRecorded> found;
    for (const GrRecorded& record : records) {
        if (record.type == type)
            found.push_back(record);
    }
    return found;
}

// The bound entry point carries no object pointer, so each interface has its own function with a
// fixed slot.
uint32_t GrRecorder::Execute1(uint32_t context, uint32_t bytes, const void* stream) {
    return s_grRecorders[0]->Execute(context, bytes, stream);
}

uint32_t GrRecorder::Execute2(uint32_t context, uint32_t bytes, const void* stream) {
    return s_grRecorders[1]->Execute(context, bytes, stream);
}

// Each record's answer replaces the one before, so a stream with a type 19 record followed by a
// viewport returns DDI_OK. A malformed stream returns the reader's error instead, but the records
// read before the error stay in the log.
uint32_t GrRecorder::Execute(uint32_t context, uint32_t bytes, const void* stream) {
    ++streams;
    CDdiReader reader(stream, bytes);
    DdiRecord record;
    uint32_t result = DDI_OK;
    while (reader.Next(&record)) {
        // Batch items are known only inside a batch.
        const bool loneItem =
            record.type >= DDI_CMD_BATCH_TEXTURE_SET && record.type <= DDI_CMD_BATCH_MATERIAL;
        // A lone item is kept for inspection but does not reach Handle, so it announces no ids,
        // and neither failTypes nor onRecord applies to it.
        if (loneItem)
            Keep(context, record);
        result = loneItem ? DDI_ERR_UNKNOWN_RECORD : Handle(context, record);
        if (record.type != DDI_CMD_DRAW_BATCH)
            continue;
        // The batch record has already been handled, so it comes before its items in the log. The
        // last item then decides the result.
        CDdiReader items = CDdiReader::Items(record);
        DdiRecord item;
        while (items.Next(&item))
            result = Handle(context, item);
    }
    if (reader.Error()) {
        ++malformedStreams;
        return reader.Error();
    }
    return result;
}

void GrRecorder::Keep(uint32_t context, const DdiRecord& record) {
    GrRecorded kept;
    kept.context = context;
    kept.queue = DdiCurrentQueue();
    kept.type = record.type;
    // The bytes are copied because the stream belongs to the caller, while the log is read after
    // the call.
    kept.bytes.assign(record.data, record.data + record.bytes);
    records.push_back(std::move(kept));
}

// Reports an id as used by a context, the way a real back end would while executing. A record
// without a context or with an invalid id reports nothing, and tests can switch it off with
// announceIds.
void GrRecorder::Announce(uint32_t context, uint32_t type, uint32_t id) {
    if (!announceIds || !context || id == DDI_INVALID_ID)
        return;
    // Prefers the procedure table handed over at context creation and falls back to the core's
    // function when the table or its entry is null. The cast takes its type from that function, so
    // the two signatures must match.
    if (callbacks && callbacks[GR_CORE_ID_SET_BIT])
        reinterpret_cast<decltype(&IGrIdSetBit)>(callbacks[GR_CORE_ID_SET_BIT])(context, type, id);
    else
        IGrIdSetBit(context, type, id);
}

// Records the command, then answers it in three steps: the built-in response, an override from
// failTypes, and the onRecord hook.
uint32_t GrRecorder::Handle(uint32_t context, const DdiRecord& record) {
    Keep(context, record);
    uint32_t result = DDI_OK;
    switch (record.type) {
        case DDI_CMD_CREATE_CONTEXT:
            // Only the pointer is kept, so the table must stay valid for as long as ids are
            // announced.
            callbacks = DdiResolve<const GrCoreProc>(record.data, 12);
            break;
        case DDI_CMD_QUERY: {
            const uint32_t chars = record.Word(12);
            // The count includes the terminator: with 4 and a longer description, 3 characters are
            // copied and text[3] is set to 0. A count of 0 leaves the text pointer unresolved.
            if (chars) {
                char16_t* text = DdiResolve<char16_t>(record.data, 16);
                const size_t n = std::min<size_t>(description.size(), chars - 1);
                std::memcpy(text, description.data(), n * sizeof(char16_t));
                text[n] = 0;
            }
            *DdiResolve<uint32_t>(record.data, 20) = caps;
            *DdiResolve<uint64_t>(record.data, 24) = videoMemory;
            result = queryResult;
            break;
        }
        case DDI_CMD_ENUM_MODE: {
            const uint32_t index = record.Word(12);
            // An index past the list fails before any of the four outputs is written.
            if (index >= modes.size()) {
                result = DDI_ERR_FAILED;
                break;
            }
            *DdiResolve<uint32_t>(record.data, 16) = modes[index].width;
            *DdiResolve<uint32_t>(record.data, 20) = modes[index].height;
            *DdiResolve<uint32_t>(record.data, 24) = modes[index].colorBits;
            *DdiResolve<uint32_t>(record.data, 28) = modes[index].refreshRate;
            break;
        }
        case DDI_CMD_GET_WINDOW:
            *DdiResolve<void*>(record.data, 8) = window;
            break;
        case DDI_CMD_CAPTURE: {
            // The caller passes its own copy procedure in the record, so the recorder only
            // supplies the source: its back buffer, or null when hasBackBuffer is false. The last
            // argument is the row size in bytes, at four bytes a pixel.
            const GrCaptureCopyProc copy =
                reinterpret_cast<GrCaptureCopyProc>(DdiResolvePointer(record.Word(8)));
            const GrDims dest = {record.Word(16), record.Word(20)};
            copy(DdiResolvePointer(record.Word(24)), record.Word(12), dest,
                 hasBackBuffer ? backBuffer.data() : nullptr, backBufferFormat, backBufferDims,
                 backBufferDims.cx * 4);
            break;
        }
        case DDI_CMD_COPY_BACK_BUFFER:
        // Both commands carry their texture id in the same word.
        case DDI_CMD_SET_CURSOR:
            Announce(context, DDI_ID_TEXTURE, record.Word(8));
            break;
        case DDI_CMD_SET_RENDER_TARGET:
            Announce(context, DDI_ID_TEXTURE, record.Word(8));
            Announce(context, DDI_ID_TEXTURE, record.Word(12));
            break;
        case DDI_CMD_PERF_GRAPH:
            Announce(context, DDI_ID_PERF_GRAPH, record.Word(8));
            DdiResolvePointer(record.Word(12));
            break;
        case DDI_CMD_VALIDATE_MATERIAL:
        case DDI_CMD_BATCH_MATERIAL:
            Announce(context, DDI_ID_MATERIAL_SHADER, record.Word(8));
            break;
        case DDI_CMD_BATCH_TEXTURE_SET:
            Announce(context, DDI_ID_TEXTURE_SET, record.Word(8));
            break;
        case DDI_CMD_BATCH_DRAW_DYNASET:
        case DDI_CMD_BATCH_DRAW_GEOSET:
            Announce(context, DDI_ID_MODEL, record.Word(8));
            // The two draw commands share a layout, and the type decides which kind of id the word
            // at 16 holds.
            Announce(context, record.type == DDI_CMD_BATCH_DRAW_GEOSET ? DDI_ID_GEOSET : DDI_ID_DYNASET,
                     record.Word(16));
            Announce(context, DDI_ID_FRUSTUM, record.Word(20));
            break;
        case DDI_CMD_LOAD_TEXTURES: {
            // The record holds a word count at 8 and then a bit set of texture ids from 12. Bit 3
            // of word 1 stands for id 35.
            const uint32_t words = record.Word(8);
            for (uint32_t w = 0; w < words; ++w) {
                const uint32_t bits = record.Word(12 + 4 * w);
                for (uint32_t b = 0; b < 32; ++b) {
                    if (bits & (1u << b))
                        Announce(context, DDI_ID_TEXTURE, w * 32 + b);
                }
            }
            break;
        }
        case DDI_CMD_DESTROY_WINDOW:
        case DDI_CMD_GET_DEVICE_INFO:
        case 19:
        case 31:
            // These types are refused, though the record has already been kept.
            result = DDI_ERR_UNKNOWN_RECORD;
            break;
        default:
            // Types below the limit that have no case of their own succeed with nothing done but
            // the recording.
            if (record.type >= DDI_CMD_TYPES)
                result = DDI_ERR_UNKNOWN_RECORD;
            break;
    }
    // The override comes last, so it replaces whatever the switch decided, while outputs already
    // written and ids already announced stay.
    const auto fail = failTypes.find(record.type);
    if (fail != failTypes.end())
        result = fail->second;
    // The hook runs after the record is stored and the result chosen. The record it gets still
    // points into the caller's stream, so it must copy what it wants to keep.
    if (onRecord)
        onRecord(context, record);
    return result;
}

void GrCoreResetForTest() {
    IGrDeviceResetForTest();
}

// Reads the id stored in the device object, which need not be the current device.
uint32_t GrDeviceIdForTest(HGrDevice device) {
    return static_cast<CGrIdObject*>(HandleGetObject(reinterpret_cast<HandleRec*>(device), GR_KEY_DEVICE))
        ->m_id;
}

void GrTransformResetForTest() {
    IGrTransformResetForTest();
}

uint32_t GrTextureIdForTest(HGrTexture texture) {
    return IGrTextureGetId(
        static_cast<CIGrTexture*>(HandleGetObject(reinterpret_cast<HandleRec*>(texture), GR_KEY_TEXTURE)));
}

uint32_t GrTextureCubeIdForTest(HGrTextureCube texture) {
    return IGrTextureGetId(static_cast<CIGrTexture*>(
        HandleGetObject(reinterpret_cast<HandleRec*>(texture), GR_KEY_TEXTURE_CUBE)));
}

uint32_t GrModelTransformCountForTest(HGrModel model) {
    return IGrModelFromHandle(model)->m_combined.m_worldToCombined.Count();
}

bool GrModelTextureTransformForTest(HGrModel model, uint32_t index, GrMatrix* out) {
    const CGrModel* ptr = IGrModelFromHandle(model);
    // An index past the end returns false and leaves out unchanged.
    if (index >= ptr->m_texTransform.Count())
        return false;
    *out = ptr->m_texTransform[index];
    return true;
}

uint32_t GrModelFrustumIdForTest(HGrModel model) {
    return IGrModelFromHandle(model)->m_frustum->GetId();
}

uint32_t GrSubmodelGeosetIdForTest(HGrModel model, uint32_t submodel) {
    return IGrModelFromHandle(model)->m_submodel[submodel].geosetId;
}

// Returns a copy, so later cloth steps do not change it. The bound comes from the same object seen
// as a dynaset, and the pointer to receive it must not be null.
std::vector<Vec3> GrClothPositionsForTest(HGrCloth cloth, GrBound* bound) {
    uint32_t count = 0;
    float timer = 0;
    const Vec3* positions = IGrClothGetPositions(cloth, &count, &timer);
    *bound =
        static_cast<const CGrDynasetBase*>(IGrIdFromHandle(cloth, GR_KEY_GEOMETRY, DDI_ID_DYNASET))->m_bound;
    return std::vector<Vec3>(positions, positions + count);
}

std::vector<Vec3> GrGeosetPositionsForTest(HGrGeoset geoset) {
    const CGrGeoset* g = static_cast<const CGrGeoset*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(geoset), GR_KEY_GEOMETRY));
    std::vector<Vec3> out;
    // Positions go through the accessor, so the caller gets them whatever the vertex format.
    for (uint32_t i = 0; i < g->m_data->m_vertexCount; ++i)
        out.push_back(g->m_data->Position(i));
    return out;
}

uint32_t GrSubmodelShaderIdForTest(HGrModel model, uint32_t submodel) {
    return IGrModelFromHandle(model)->m_submodel[submodel].shaderId;
}

GrColor GrSubmodelColorForTest(HGrModel model, uint32_t submodel) {
    return IGrModelFromHandle(model)->m_submodel[submodel].color;
}

uint32_t GrProgramIdForTest(HGrMaterialProgram program) {
    return static_cast<CGrIdObject*>(
               HandleGetObject(reinterpret_cast<HandleRec*>(program), HandleKey("grmp")))
        ->m_id;
}

uint32_t GrModelSubmodelCountForTest(HGrModel model) {
    return IGrModelFromHandle(model)->m_submodel.Count();
}

uint32_t GrSubmodelVertexCountForTest(HGrModel model, uint32_t submodel) {
    return IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data->m_vertexCount;
}

Vec3 GrSubmodelPositionForTest(HGrModel model, uint32_t submodel, uint32_t vertex) {
    return IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data->Position(vertex);
}

// Returns one raw diffuse word per vertex in vertex order, or an empty vector when the format has
// no diffuse.
std::vector<uint32_t> GrSubmodelDiffuseForTest(HGrModel model, uint32_t submodel) {
    const CGrGeosetData* d = IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data;
    std::vector<uint32_t> out;
    if (!(d->m_vertexFvf & GR_FVF_DIFFUSE))
        return out;
    // Diffuse follows position, group and normal.
    const uint32_t at = GrFvfGetVertexSize(d->m_vertexFvf & (GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL));
    for (uint32_t v = 0; v < d->m_vertexCount; ++v) {
        uint32_t word;
        // Vertex v starts at v times the stride. With a stride of 20 and diffuse at 16, vertex 2
        // is read at byte 56. Copying avoids any demand on alignment.
        memcpy(&word, d->m_vertices + size_t(v) * d->m_stride + at, 4);
        out.push_back(word);
    }
    return out;
}

void GrSubmodelAddMaterialFlagsForTest(HGrModel model, uint32_t submodel, uint32_t flags) {
    // Flags are only added; those already set on the submodel stay.
    IGrModelFromHandle(model)->m_submodel[submodel].materialFlags |= flags;
}

uint32_t GrTextureDataFlags(HGrTexture texture) {
    return IGrTextureFromHandle(texture)->m_data->GetFlags();
}

// Builds one triangle per group, all in the same place at depth z, so that only the group number
// tells them apart. Indices are 16 bits wide, which limits groups to 21845.
HGrGeoset GrGeosetOfGroups(uint32_t groups, float half, float z) {
    // The member order has to match the position and group format passed below: 12 bytes of
    // position, then 4 of group.
    struct GroupVertex {
        float x, y, z;
        uint32_t group;
    };
    std::vector<GroupVertex> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t g = 0; g < groups; ++g) {
        vertices.push_back({-half, -half, z, g});
        vertices.push_back({0, half, z, g});
        vertices.push_back({half, -half, z, g});
        // Group g uses vertices 3g to 3g + 2, so group 2 gets indices 6, 7 and 8.
        for (uint16_t k = 0; k < 3; ++k)
            indices.push_back(uint16_t(3 * g + k));
    }
    // Each group lists exactly one transform, index 0, so the list of transforms is as long as the
    // list of groups.
    const std::vector<uint32_t> counts(groups, 1), transforms(groups, 0);
    return GrGeosetCreateGroups(uint32_t(vertices.size()), GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(),
                                uint32_t(indices.size()), indices.data(), groups, counts.data(), groups,
                                transforms.data(), 0);
}

// Returns false for an unknown submodel or constant id and leaves out as it was.
bool GrSubmodelConstantForTest(HGrModel model, uint32_t submodel, uint32_t constantId, uint32_t out[4]) {
    const CGrModel* ptr = IGrModelFromHandle(model);
    if (submodel >= ptr->m_submodel.Count())
        return false;
    for (const GrSubmodelConstant& c : ptr->m_submodel[submodel].constants)
        if (c.id == constantId) {
            // The first constant with the id wins. The stored value must fit the four words of
            // out.
            memcpy(out, c.value, sizeof c.value);
            return true;
        }
    return false;
}

std::vector<float> GrCloudScaleTableForTest(HGrCloud cloud) {
    return IGrCloudScaleTableForTest(cloud);
}

}  // namespace Testing
