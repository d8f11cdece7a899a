// The core's side of geometry, models and lights: the objects behind the handles and what the
// render call, the back-end callbacks and the transform callbacks read of them. Only modules of
// the graphics core include this header.
#pragma once

#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransformInt.h"

#include <cstdint>

class CGrLightZone;

// ---- Geosets ----

// The vertex and index data of a geoset. Never changed once installed: a change builds a new
// data object.
class CGrGeosetData {
public:
    CGrGeosetData() = default;
    ~CGrGeosetData();
    CGrGeosetData(const CGrGeosetData&) = delete;
    CGrGeosetData& operator=(const CGrGeosetData&) = delete;

    void AddRef() { ++m_refCount; }
    void Release();
    int32_t GetRefCount() const { return m_refCount; }

    // The vertex range of a group in use: first vertex and count, capped at the vertices in use.
    uint32_t GroupFirst(uint32_t group) const;
    uint32_t GroupCount(uint32_t group, uint32_t first) const;
    const Vec3& Position(uint32_t vertex) const;

    int32_t m_refCount = 0;
    uint16_t* m_index = nullptr;  // MemAlloc block
    uint32_t m_indexAlloc = 0;
    uint32_t m_indexCount = 0;
    uint32_t m_groupCountInUse = 1;
    uint32_t m_vertexCountInUse = 0;
    uint8_t* m_vertices = nullptr;            // MemAlloc block of vertex count x stride bytes
    CGrGeosetData* m_vertexSource = nullptr;  // whose vertices these are, referenced; null: our own block
    TArray<uint32_t> m_groupVertexCount;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_groupTransforms;
    uint32_t m_vertexFvf = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_stride = 0;
    uint32_t m_transformCount = 1;
};

class CGrGeoset : public CGrIdObject {
public:
    explicit CGrGeoset(CGrGeosetData* data);
    ~CGrGeoset() override;

    CGrGeosetData* m_data;
};

// A geoset without a handle, holding one reference for the caller (combined models, text).
CGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCount,
                           uint32_t transformListLength, const uint32_t* transforms, uint32_t ownership);
// Per group in use, the bound of its vertex positions.
void IGrGeosetGetGroupBounds(const CGrGeoset* geoset, GrBound* out);
// The ray or cone test (slope 0: the ray) with one world matrix per group in use.
uint32_t IGrGeosetTestRayGroups(const CGrGeoset* geoset, const GrMatrix* groupMatrices, const Vec3& origin,
                                const Vec3& direction, float slope, float* distance);
// Appends all vertices converted to destFvf (placed by world when given, texture set 0 by
// texture) and the indices offset by the running vertex count; advances both counts.
void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                     uint32_t* vertexOffset, uint32_t* indexOffset, const GrMatrix* world,
                     const GrMatrix* texture);
// Fills texture set texCoord of this geoset's vertices in the destination from firstVertex on
// with (u, v), or zeroes it; nothing when the geoset has that set itself.
void IGrGeosetFillTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           uint32_t firstVertex, uint32_t texCoord, float u, float v);

// ---- Dynasets ----

class CGrDynasetBase : public CGrIdObject {
public:
    // One group of one transform.
    explicit CGrDynasetBase(uint32_t transformIndex);
    CGrDynasetBase(uint32_t groupCount, const uint32_t* groupTransformCount, uint32_t transformListLength,
                   const uint32_t* transforms);
    ~CGrDynasetBase() override;

    virtual uint32_t GetTag() const { return 0; }
    virtual uint32_t GetFvf() const = 0;
    virtual void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                                uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                                uint32_t* transformed, uint32_t flags) = 0;
    virtual uint32_t GetIndexCount() const { return 0; }
    virtual uint32_t GetVertexCount() const = 0;

    GrBound m_bound{};
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_groupTransforms;
    uint32_t m_transformCount = 1;
    uint32_t m_groupCount = 1;
};

// The box setter of every dynaset kind: a box reaching beyond one million units (or NaN) gives the
// all-zero bound.
void IGrDynasetSetBox(CGrDynasetBase* dynaset, const Vec3& minPoint, const Vec3& maxPoint);

class CGrDynaset : public CGrDynasetBase {
public:
    CGrDynaset(uint32_t vertexFvf, uint32_t transformIndex);

    uint32_t GetFvf() const override { return m_vertexFvf; }
    void OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                        uint32_t* transformed, uint32_t flags) override;
    uint32_t GetIndexCount() const override { return m_index.Count(); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index{128};
    TArray<uint8_t> m_vertexBytes{256};
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexFvf;
    uint32_t m_stride;
};

// ---- Models ----

struct GrSubmodelConstant {
    uint32_t id;
    uint32_t value[4];
};

struct GrSubmodel {
    uint32_t modelId = 0;
    uint32_t index = 0;
    uint32_t dynasetId = DDI_INVALID_ID;
    uint32_t geosetId = DDI_INVALID_ID;
    uint32_t sortOrder = 0;
    float depth = 0.0f;
    uint32_t shaderId = 0;
    uint32_t passFlags = 0;
    uint32_t texturesId = 0;
    uint32_t materialFlags = 0;
    uint32_t frustumId = DDI_INVALID_ID;
    GrColor color = 0xFFFFFFFF;
    CGrLightZone* lightZone = nullptr;  // copied when queued, not counted
    CGrLightZone* ownLightZone = nullptr;
    GrBound bound{};
    uint32_t lightSet = 0;
    TArray<GrSubmodelConstant> constants{12};
    CGrDynasetBase* dynaset = nullptr;
    CGrGeoset* geoset = nullptr;
    CGrGeoset* testGeoset = nullptr;
    GrMaterialObjDetail::CIGrMaterial* material = nullptr;
    uint32_t drawFlag = 1;
};

// {x, y, z, radius}; arrays of these read as float[4] rows.
struct GrSphere {
    float v[4];
};

struct GrDynasetBound {
    CGrDynasetBase* dynaset;
    uint32_t slot;
};

// The transform slots, the combiner program and the bounds of a model.
class CGrModelCombined {
public:
    TArray<GrDynasetBound> m_dynasetToBound;
    TArray<GrBound> m_combinedBound;
    uint32_t m_combinedDirty = 0;
    TArray<uint32_t> m_combinedTransformRange;
    TArray<GrMatrix> m_combinedMatrix;
    TArray<GrSphere> m_combinedTransformedBound;
    TArray<uint32_t> m_program;
    TArray<uint32_t> m_worldToCombined;
};

class CGrModel : public CGrIdObject {
public:
    CGrModel();
    ~CGrModel() override;

    uint32_t m_cachedCount = 0;
    CGrModelCombined m_combined;
    uint32_t m_tag = 0;
    GrFrustum* m_frustum = nullptr;
    CGrLightZone* m_lightZone = nullptr;
    CGrLightZone* m_ownLightZone = nullptr;
    uint32_t m_renderGroup = 0;
    TArray<GrMatrix> m_bumpEnv{4};
    uint32_t m_renderRefCount = 0;
    TArray<GrSubmodel> m_submodel;
    TArray<GrMatrix> m_texTransform{4};
};

CGrModel* IGrModelFromHandle(HGrModel model);
// A model without a handle, holding one reference for the caller.
CGrModel* IGrModelCreate(uint32_t count, CGrIdObject* const* geometry,
                         GrMaterialObjDetail::CIGrMaterial* const* material, const uint32_t* drawFlags,
                         const GrColor* colors);
// Queues the model's visible submodels into the sort arrays (GR_SORTS of them) for the device.
void IGrModelQueueRender(uint32_t deviceId, CGrModel* model, uint32_t groupMask, uint32_t flags,
                         TArray<GrSubmodel*>* sortArrays);
void IGrModelReleaseQueue(uint32_t deviceId);
// What destruction checks first: a model may be neither queued nor cached when it goes.
void IGrModelCheckClose(const CGrModel* model);

// The combiner (the transform slots of a model).
void IGrModelBuildCombiner(CGrModel* model);
void IGrModelUpdateCombined(CGrModel* model);
// Runs the program alone (the first step of an update); false when it was broken and rebuilt.
bool IGrModelRunCombiner(CGrModel* model);
// The check of a combine program over `slots` matrices before it runs: false with the position of
// the first bad record or of the missing end. The plain form walks word by word; the other gives
// the same answers and is the one the run uses.
namespace GrCombinerDetail {
bool CheckProgram(const uint32_t* program, uint32_t count, uint32_t slots, uint32_t* badPosition);
bool PlainCheckProgram(const uint32_t* program, uint32_t count, uint32_t slots, uint32_t* badPosition);
}  // namespace GrCombinerDetail
// Brings the combined part up to date the way queueing does (also when the model has dynasets).
void IGrModelUpdateForRender(CGrModel* model);
const GrMatrix* IGrModelGetGroupMatrices(CGrModel* model, uint32_t submodel, uint32_t* count);
void IGrModelResetTransform(CGrModel* model, uint32_t index);
void IGrModelSaveTransforms(CGrModel* model);
void IGrModelRestoreTransforms(CGrModel* model);
// The group count and group arrays of a submodel's geometry.
void IGrModelGeometryGroups(const GrSubmodel& submodel, uint32_t* groupCount, const uint32_t** transformCount,
                            const uint32_t** transforms, uint32_t* transformTotal);

// ---- Lights ----

// Selects the lights for a bound; false when they did not fit in the free slots of the batch.
bool IGrLightSelect(uint32_t deviceId, CGrLightZone* zone, CGrLightZone* extraZone, const GrBound& bound,
                    bool includeOmni, uint32_t* lightMask, uint32_t* batchMask);
uint32_t IGrLightGetAmbient();
CGrLightZone* IGrLightZoneGetCurrent();
CGrLightZone* IGrLightZoneClone(CGrLightZone* zone);
void IGrLightZoneAddRef(CGrLightZone* zone);
void IGrLightZoneRelease(CGrLightZone* zone);
void IGrLightEndSubFrame(uint32_t deviceId);
void IGrLightEndFrame();

// ---- Test hooks ----

// The process-wide count of bad transforms, for tests of its log limit.
void IGrModelResetBadTransformsForTest();
// The render call's depth tables; -1 for an id beyond them.
float IGrRenderTestTextureSetDepth(uint32_t texturesId);
float IGrRenderTestShaderDepth(uint32_t shaderId);
// Sorts submodels as the render call sorts one group, through the keys the render call uses, or
// (keyed false) by comparing the submodels' own fields, for tests that hold the two side by side.
void IGrRenderTestSortGroup(GrSubmodel** submodels, uint32_t count, uint32_t group, const float* shaderDepth,
                            const float* textureDepth, bool keyed);
// Sorts a queued sequence as the render call does, group by group (bounds[g]: where sort group g
// ends, GR_SORTS of them, as the queue leaves them), through the render call's own key space.
void IGrRenderTestSortQueued(GrSubmodel** sequence, const uint32_t* bounds, const float* shaderDepth,
                             const float* textureDepth);
