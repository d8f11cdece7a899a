// A recording graphics back end for tests. Bound to interface 1 or 2 through the core's funnel, it
// walks every stream with the shared validated reader, keeps each record with its device and
// queue, answers queries, mode lists, window and capture requests from a script, fails chosen
// record types with a chosen code, announces the ids it meets with IGrIdSetBit, and can run a
// test's own code for each record (for example to append records during a flush).
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrEffect.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Testing {

// The flags a texture's data was made with, as the graphics core keeps them.
uint32_t GrTextureDataFlags(HGrTexture texture);

// A geoset of `groups` one-triangle groups, all on transform 0: the triangle (-half, -half),
// (0, half), (half, -half) at depth z, once per group (positions and a group word per vertex).
HGrGeoset GrGeosetOfGroups(uint32_t groups, float half, float z);

struct GrRecorded {
    uint32_t context;  // device DDI id, 0 without a device
    uint32_t queue;    // GR_QUEUES for a direct send
    uint32_t type;
    std::vector<uint8_t> bytes;  // the whole record; a batch header without its items

    uint32_t Word(uint32_t offset) const;
    float Float(uint32_t offset) const;
};

struct GrModeAnswer {
    uint32_t width;
    uint32_t height;
    uint32_t colorBits;
    uint32_t refreshRate;
};

class GrRecorder {
public:
    explicit GrRecorder(uint32_t interfaceId = GR_INTERFACE_DX9);
    ~GrRecorder();  // binds what was bound before
    GrRecorder(const GrRecorder&) = delete;
    GrRecorder& operator=(const GrRecorder&) = delete;

    uint32_t InterfaceId() const { return m_interfaceId; }

    // The record types seen, in order (optionally only those of one device or queue).
    std::vector<uint32_t> Types() const;
    std::vector<uint32_t> TypesOfQueue(uint32_t queue) const;
    // The records of one type.
    std::vector<GrRecorded> OfType(uint32_t type) const;
    void Clear() {
        records.clear();
        streams = 0;
        malformedStreams = 0;
    }

    // What has been executed.
    std::vector<GrRecorded> records;
    uint32_t streams = 0;           // DdiExecute calls
    uint32_t malformedStreams = 0;  // streams the reader stopped

    // Script.
    uint32_t queryResult = DDI_OK;
    uint32_t caps = 0;
    uint64_t videoMemory = 256ull << 20;
    std::u16string description = u"Recording adapter";
    std::vector<GrModeAnswer> modes = {{640, 480, 32, 60}, {1024, 768, 32, 60}};
    void* window = reinterpret_cast<void*>(uintptr_t(0x1000));
    bool hasBackBuffer = true;
    uint32_t backBufferFormat = 0;  // ARGB 8888
    GrDims backBufferDims = {4, 2};
    std::vector<uint32_t> backBuffer;        // pixels; filled with a gradient at construction
    std::map<uint32_t, uint32_t> failTypes;  // record type -> result code
    bool announceIds = true;
    // Runs after each record (items of a batch included) with the device's DDI id.
    std::function<void(uint32_t context, const DdiRecord& record)> onRecord;

    // The callback table that the last create-context record carried.
    const GrCoreProc* callbacks = nullptr;

private:
    static uint32_t Execute1(uint32_t context, uint32_t bytes, const void* stream);
    static uint32_t Execute2(uint32_t context, uint32_t bytes, const void* stream);
    uint32_t Execute(uint32_t context, uint32_t bytes, const void* stream);
    uint32_t Handle(uint32_t context, const DdiRecord& record);
    void Keep(uint32_t context, const DdiRecord& record);
    void Announce(uint32_t context, uint32_t type, uint32_t id);

    uint32_t m_interfaceId;
    DdiExecuteProc m_previous;
};

// Forgets the core's cached interface choice and frame-time smoother, for back ends' own tests
// (their modules may not include the core's private header).
void GrCoreResetForTest();
// The DDI id of a device, as back ends see it.
uint32_t GrDeviceIdForTest(HGrDevice device);
// Every transform stack back to one identity slot; the frustum cache emptied.
void GrTransformResetForTest();
// The DDI id of a texture.
uint32_t GrTextureIdForTest(HGrTexture texture);
uint32_t GrTextureCubeIdForTest(HGrTextureCube texture);
// What back ends receive of a model: its transform slots, its frustum's id, and a submodel's
// geoset id, material shader id and material flags (which a test may add to).
uint32_t GrModelTransformCountForTest(HGrModel model);
uint32_t GrModelFrustumIdForTest(HGrModel model);
// The model's texture transform of an index; false when it has none there.
bool GrModelTextureTransformForTest(HGrModel model, uint32_t index, GrMatrix* out);
uint32_t GrSubmodelGeosetIdForTest(HGrModel model, uint32_t submodel);
uint32_t GrSubmodelShaderIdForTest(HGrModel model, uint32_t submodel);
void GrSubmodelAddMaterialFlagsForTest(HGrModel model, uint32_t submodel, uint32_t flags);
GrColor GrSubmodelColorForTest(HGrModel model, uint32_t submodel);
// The vertex positions of a geoset, in vertex order.
std::vector<Vec3> GrGeosetPositionsForTest(HGrGeoset geoset);
// A model's submodel count, and a submodel's geoset vertices: their count, one's position and
// each one's diffuse word (none when the geoset has no diffuse colours).
uint32_t GrModelSubmodelCountForTest(HGrModel model);
// The DDI id of a material program.
uint32_t GrProgramIdForTest(HGrMaterialProgram program);
uint32_t GrSubmodelVertexCountForTest(HGrModel model, uint32_t submodel);
Vec3 GrSubmodelPositionForTest(HGrModel model, uint32_t submodel, uint32_t vertex);
std::vector<uint32_t> GrSubmodelDiffuseForTest(HGrModel model, uint32_t submodel);
// A submodel's material constant of an id; false when it has none of that id.
bool GrSubmodelConstantForTest(HGrModel model, uint32_t submodel, uint32_t constantId, uint32_t out[4]);
// A cloud's scale over its particles' lifetime, sampled from its scale ramp (empty without one).
std::vector<float> GrCloudScaleTableForTest(HGrCloud cloud);
// A cloth's simulated positions at its current level, and its bound.
std::vector<Vec3> GrClothPositionsForTest(HGrCloth cloth, GrBound* bound);

}  // namespace Testing
