// Models: submodels pairing geometry with a material, their settings, queueing for render, ray
// tests, duplication and the merging of several geosets into one model.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelInt.h"

#include <cmath>
#include <cstring>

namespace GrModelDetail {

// Creates models whose submodels pair a geoset or dynaset with a material, changes their settings,
// tests rays against them and queues them for drawing. Submodels hold counted references to
// geometry and material, which the model's destructor gives back. IGrModelQueueRender culls the
// submodels, hands the rest out to per-sort arrays and raises m_renderRefCount, which only
// IGrModelReleaseQueue lowers. Until then geometry, material, frustum and light zone must stay as
// they are, and CheckNotQueued enforces this. Changing geometry also means rebuilding the
// combiner, with the transforms saved before and restored after.
constexpr uint32_t SORT_LAST = 16;
// The same bit that GrMaterialCreateShader sets in the pass flags when a stage has
// GR_TEXFLAG_BUMP_ENV.
constexpr uint32_t PASS_BUMP_ENV = 0x4000;
// Merged indices are uint16_t and reach 0 to 65535, so 65536 vertices is the most they can
// address.
constexpr uint32_t MERGE_VERTEX_LIMIT = 65536;
// Applied to the squared length, so it accepts lengths from about 0.99 to 1.01.
constexpr float UNIT_CHECK = 0.02f;

using GrMaterialObjDetail::CIGrMaterial;

// One list of queued models per device DDI id.
TArray<TArray<CGrModel*>> s_queues{4};

// The handle takes its own reference, so a caller that holds one from creation releases it
// afterwards.
HGrModel MakeHandle(CGrModel* model) {
    HGrModel handle =
        reinterpret_cast<HGrModel>(HandleCreate(model, "HGrModel", GR_KEY_MODEL, nullptr, nullptr));
    ASSERT(PropIsInteractive());
    return handle;
}

// Accepts geosets and dynasets alike; m_type on the result tells them apart. The text in what is
// reported when the handle does not resolve.
CGrIdObject* GeometryFromHandle(HGrGeoset geometry, const char* what) {
    CGrIdObject* ptr = static_cast<CGrIdObject*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(geometry), GR_KEY_GEOMETRY));
    if (!ptr)
        AssertFailed(what, __FILE__, __LINE__);
    ASSERT(ptr->m_type == DDI_ID_GEOSET || ptr->m_type == DDI_ID_DYNASET);
    return ptr;
}

CIGrMaterial* MaterialFromHandle(HGrMaterial material, const char* what) {
    CIGrMaterial* ptr = static_cast<CIGrMaterial*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(material), GrMaterialObjDetail::GR_KEY_MATERIAL));
    if (!ptr)
        AssertFailed(what, __FILE__, __LINE__);
    return ptr;
}

// The count stays above zero while a device's queue lists the model, and queued submodels are
// reached through plain pointers.
void CheckNotQueued(const CGrModel* model) {
    if (model->m_renderRefCount != 0)
        AssertFailed("m_renderRefCount == 0", __FILE__, __LINE__);
}

// geoset and testGeoset each hold a reference even when they are the same object, so both are
// released. Pointers and ids are reset together so that neither outlives the other.
void ReleaseGeometry(GrSubmodel* submodel) {
    if (submodel->dynaset)
        submodel->dynaset->Release();
    if (submodel->geoset)
        submodel->geoset->Release();
    if (submodel->testGeoset)
        submodel->testGeoset->Release();
    submodel->dynaset = nullptr;
    submodel->geoset = submodel->testGeoset = nullptr;
    submodel->dynasetId = submodel->geosetId = DDI_INVALID_ID;
}

// One counted reference per field that names the geometry.
void SetGeometry(GrSubmodel* submodel, CGrIdObject* geometry) {
    if (geometry->m_type == DDI_ID_GEOSET) {
        CGrGeoset* geoset = static_cast<CGrGeoset*>(geometry);
        geoset->AddRef();
        geoset->AddRef();
        submodel->geoset = submodel->testGeoset = geoset;
        submodel->geosetId = geoset->m_id;
    } else {
        // A dynaset sets no testGeoset, which is why GrModelTestRay passes over such submodels.
        CGrDynasetBase* dynaset = static_cast<CGrDynasetBase*>(geometry);
        dynaset->AddRef();
        submodel->dynaset = dynaset;
        submodel->dynasetId = dynaset->m_id;
    }
}

// Only ever grows the arrays, so transforms already set survive a change to a material that uses
// fewer of them.
void GrowTransforms(CGrModel* model, uint32_t texTransforms, uint32_t bumpEnv) {
    const GrMatrix identity = [] {
        GrMatrix m;
        GrMatrixSetIdentity(&m);
        return m;
    }();
    // Entries that no caller sets draw as the identity rather than as garbage.
    while (model->m_texTransform.Count() < texTransforms)
        model->m_texTransform.Add(identity);
    while (model->m_bumpEnv.Count() < bumpEnv)
        model->m_bumpEnv.Add(identity);
}

void SetMaterial(CGrModel* model, GrSubmodel* submodel, CIGrMaterial* material) {
    // The new reference comes before the old one is dropped, so assigning the material a submodel
    // already has cannot destroy it.
    material->AddRef();
    if (submodel->material)
        submodel->material->Release();
    submodel->material = material;
    // The submodel keeps its own copy of these values for queueing and drawing, so they must be
    // fetched again with each change of material.
    IGrMaterialGetDrawInfo(material, &submodel->shaderId, &submodel->passFlags, &submodel->texturesId,
                           &submodel->materialFlags, &submodel->sortOrder);
    const uint32_t range = IGrMaterialGetTexTransformRange(material);
    GrowTransforms(model, range, (submodel->passFlags & PASS_BUMP_ENV) ? range : 0);
}

// All submodels share one pair of arrays, so the largest range wins: materials with ranges 1 and 3
// give 3 texture transforms. Bump matrices are sized only by materials with the bump bit.
void SizeTransforms(CGrModel* model) {
    uint32_t texTransforms = 0;
    uint32_t bumpEnv = 0;
    for (const GrSubmodel& submodel : model->m_submodel) {
        const uint32_t range = IGrMaterialGetTexTransformRange(submodel.material);
        if (range > texTransforms)
            texTransforms = range;
        if ((submodel.passFlags & PASS_BUMP_ENV) && range > bumpEnv)
            bumpEnv = range;
    }
    GrowTransforms(model, texTransforms, bumpEnv);
}

// Meant for a new submodel, since earlier references would be overwritten without being released.
// It leaves the transform arrays alone; IGrModelCreate sizes them once after the last submodel.
void FillSubmodel(CGrModel* model, uint32_t index, CGrIdObject* geometry, CIGrMaterial* material,
                  uint32_t drawFlag, GrColor color) {
    GrSubmodel& submodel = model->m_submodel[index];
    submodel.modelId = model->m_id;
    submodel.index = index;
    SetGeometry(&submodel, geometry);
    material->AddRef();
    submodel.material = material;
    IGrMaterialGetDrawInfo(material, &submodel.shaderId, &submodel.passFlags, &submodel.texturesId,
                           &submodel.materialFlags, &submodel.sortOrder);
    submodel.drawFlag = drawFlag;
    submodel.color = color;
    // No frustum applies until IGrModelQueueRender accepts the submodel.
    submodel.frustumId = DDI_INVALID_ID;
}

void ChangeGeometry(CGrModel* model, uint32_t index, CGrIdObject* geometry) {
    GrSubmodel& submodel = model->m_submodel[index];
    // The new references first, so that giving a submodel its own geometry keeps it alive.
    GrSubmodel fresh;
    SetGeometry(&fresh, geometry);
    ReleaseGeometry(&submodel);
    submodel.dynaset = fresh.dynaset;
    submodel.geoset = fresh.geoset;
    submodel.testGeoset = fresh.testGeoset;
    submodel.dynasetId = fresh.dynasetId;
    submodel.geosetId = fresh.geosetId;
    // The references now belong to the submodel, so fresh gives up its pointers.
    fresh.dynaset = nullptr;
    fresh.geoset = fresh.testGeoset = nullptr;
}

void ReleaseZone(CGrLightZone** zone) {
    if (*zone)
        IGrLightZoneRelease(*zone);
    *zone = nullptr;
}

// The test pre-check on a submodel's world bound.
bool BoundMayHit(const GrBound& bound, const Vec3& origin, const Vec3& direction, float slope, float best) {
    // With no slope this is a plain ray, and a bound no nearer than the best hit so far is
    // skipped. The cone test takes no distance, so best plays no part there.
    if (!slope)
        return GrBoundRayDistance(bound, origin, direction) < best;
    return GrBoundTestCone(bound, origin, direction, slope);
}

uint32_t TriangleCount(const GrSubmodel& submodel, uint32_t* vertexCount) {
    if (submodel.dynaset) {
        // A dynaset without indices draws its vertices in threes, so 36 vertices make 12
        // triangles. A geoset is counted by its indices alone.
        const uint32_t indices = submodel.dynaset->GetIndexCount();
        *vertexCount = submodel.dynaset->GetVertexCount();
        return (indices ? indices : *vertexCount) / 3;
    }
    const CGrGeosetData& data = *submodel.geoset->m_data;
    *vertexCount = data.m_vertexCountInUse;
    return data.m_indexCount / 3;
}

// Model steps for the transform callbacks and the bounds.
const GrMatrix* StepSubmodelMatrices(CGrIdObject* model, uint32_t submodel, uint32_t* count) {
    return IGrModelGetGroupMatrices(static_cast<CGrModel*>(model), submodel, count);
}
const GrMatrix* StepTextureMatrices(CGrIdObject* model, uint32_t* count) {
    CGrModel* ptr = static_cast<CGrModel*>(model);
    *count = ptr->m_texTransform.Count();
    return ptr->m_texTransform.Ptr();
}
const GrMatrix* StepBumpEnvMatrices(CGrIdObject* model, uint32_t* count) {
    CGrModel* ptr = static_cast<CGrModel*>(model);
    *count = ptr->m_bumpEnv.Count();
    return ptr->m_bumpEnv.Ptr();
}
GrSphereArray StepWorldSpheres(CGrIdObject* model, uint32_t* count) {
    CGrModel* ptr = static_cast<CGrModel*>(model);
    // The update has to come first, as the count and the pointer below are read from the bounds it
    // refreshes.
    IGrModelUpdateForRender(ptr);
    *count = ptr->m_combined.m_combinedTransformedBound.Count();
    return &ptr->m_combined.m_combinedTransformedBound.Ptr()->v;
}

// The flag exists so that its initializer runs with the program's other statics and fills in the
// callback tables. Through them other modules reach models without calling this code by name.
const bool s_stepsSet = [] {
    GrModelSteps* steps = IGrModelSteps();
    steps->submodelMatrices = StepSubmodelMatrices;
    steps->textureMatrices = StepTextureMatrices;
    steps->bumpEnvMatrices = StepBumpEnvMatrices;
    steps->worldSpheres = StepWorldSpheres;
    IGrDeviceSteps()->releaseModelQueue = IGrModelReleaseQueue;
    return true;
}();

}  // namespace GrModelDetail

// ---- Object ----

CGrModel::CGrModel() : CGrIdObject(DDI_ID_MODEL) {
    m_submodel.SetChunk(4);
}

// The queue stores plain pointers and counts them in m_renderRefCount instead of adding object
// references, so a model closed while queued would leave a dangling entry behind.
void IGrModelCheckClose(const CGrModel* model) {
    if (model->m_renderRefCount) {
        LogMsg(LOG_ERROR, "Model 0x%x closed while queued for render.\n", model->m_tag);
        AssertFailed("Model closed while in render queue", __FILE__, __LINE__);
    }
    if (model->m_cachedCount) {
        LogMsg(LOG_ERROR, "Model 0x%x closed while cached.\n", model->m_tag);
        AssertFailed("Model closed while cached", __FILE__, __LINE__);
    }
}

CGrModel::~CGrModel() {
    IGrModelCheckClose(this);
    // Materials are released without a null test because both ways of making a model, creation and
    // duplication, give every submodel one.
    for (uint32_t i = m_submodel.Count(); i-- > 0;) {
        GrModelDetail::ReleaseGeometry(&m_submodel[i]);
        m_submodel[i].material->Release();
    }
    if (m_frustum)
        GrTransformReleaseFrustum(m_frustum);
    GrModelDetail::ReleaseZone(&m_lightZone);
    GrModelDetail::ReleaseZone(&m_ownLightZone);
}

CGrModel* IGrModelFromHandle(HGrModel model) {
    return static_cast<CGrModel*>(IGrIdFromHandle(model, GR_KEY_MODEL, DDI_ID_MODEL));
}

// ---- Creation ----

CGrModel* IGrModelCreate(uint32_t count, CGrIdObject* const* geometry,
                         GrMaterialObjDetail::CIGrMaterial* const* material, const uint32_t* drawFlags,
                         const GrColor* colors) {
    CGrModel* model = new CGrModel;
    // This reference goes to the caller, who releases it once a handle holds the model.
    model->AddRef();
    model->m_submodel.SetCount(count);
    // Without flags the submodels are all visible, and without colors they are opaque white.
    for (uint32_t i = 0; i < count; ++i)
        GrModelDetail::FillSubmodel(model, i, geometry[i], material[i], drawFlags ? drawFlags[i] : 1,
                                    colors ? colors[i] : 0xFFFFFFFF);
    // Reads the material and pass flags of every submodel, so it has to follow the loop that fills
    // them.
    GrModelDetail::SizeTransforms(model);
    IGrModelBuildCombiner(model);
    return model;
}

HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geometry, const HGrMaterial* material,
                       const uint32_t* drawFlags, const GrColor* colors) {
    if (!geometry)
        AssertFailed("geoset", __FILE__, __LINE__);
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    TArray<CGrIdObject*> geometryPtr;
    TArray<GrMaterialObjDetail::CIGrMaterial*> materialPtr;
    geometryPtr.SetCount(count);
    materialPtr.SetCount(count);
    // All handles are resolved before the model exists, so IGrModelCreate deals with object
    // pointers only.
    for (uint32_t i = 0; i < count; ++i) {
        geometryPtr[i] = GrModelDetail::GeometryFromHandle(geometry[i], "result");
        materialPtr[i] = GrModelDetail::MaterialFromHandle(material[i], "result");
    }
    CGrModel* model = IGrModelCreate(count, geometryPtr.Ptr(), materialPtr.Ptr(), drawFlags, colors);
    HGrModel handle = GrModelDetail::MakeHandle(model);
    // Gives back the creation reference; from here on the handle keeps the model alive.
    model->Release();
    return handle;
}

// Bakes several geosets, each with its own world and texture transform, into one geoset drawn with
// one material. It first picks the inputs that fit, then sizes the buffers, appends and fills, and
// last wraps the result in a model with a single submodel.
HGrModel GrModelCreateCombined(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                               const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                               const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                               const float (*yTextureTransform)[3], uint32_t fillModes) {
    if (!geosets)
        AssertFailed("geoset", __FILE__, __LINE__);
    if (!xWorldTransform)
        AssertFailed("xWorldTransform", __FILE__, __LINE__);
    if (!yWorldTransform)
        AssertFailed("yWorldTransform", __FILE__, __LINE__);
    if (!zWorldTransform)
        AssertFailed("zWorldTransform", __FILE__, __LINE__);
    if (!xTextureTransform)
        AssertFailed("xTextureTransform", __FILE__, __LINE__);
    if (!yTextureTransform)
        AssertFailed("yTextureTransform", __FILE__, __LINE__);
    GrMaterialObjDetail::CIGrMaterial* materialPtr = GrModelDetail::MaterialFromHandle(material, "result");

    // Inputs are merged in order while they fit in 16-bit indices; the rest are left out.
    TArray<CGrGeoset*> inputs;
    // Leads from a merged input back to the caller's index. If geoset 1 of three is left out,
    // inputs[1] is geoset 2 and must use the transforms at index 2.
    TArray<uint32_t> inputIndex;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t leftOut = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CGrGeoset* geoset = static_cast<CGrGeoset*>(GrModelDetail::GeometryFromHandle(geosets[i], "result"));
        ASSERT(geoset->m_type == DDI_ID_GEOSET);
        // Each input is appended with a single world matrix, so a geoset with several matrix
        // groups cannot be merged.
        if (!(geoset->m_data->m_groupCountInUse <= 1))
            AssertFailed("IGrGeosetGetGroupCount(**geosetCurr) <= 1", __FILE__, __LINE__);
        // The sum is made in 64 bits so that it cannot wrap. Skipping does not end the loop, so a
        // smaller geoset may still fit: of 60000, 10000 and 5000 vertices, the first and third are
        // merged.
        if (vertexCount + uint64_t(geoset->m_data->m_vertexCount) > GrModelDetail::MERGE_VERTEX_LIMIT) {
            ++leftOut;
            continue;
        }
        vertexCount += geoset->m_data->m_vertexCount;
        indexCount += geoset->m_data->m_indexCount;
        inputs.Add(geoset);
        inputIndex.Add(i);
    }
    if (leftOut)
        LogMsg(LOG_ERROR, "GrModelCreateCombined: %u of %u geosets left out past %u merged vertices", leftOut,
               count, GrModelDetail::MERGE_VERTEX_LIMIT);

    uint32_t modes = fillModes;
    // fillModes holds four bits per texture coordinate set, with set 0 lowest. For 0x20 the
    // highest bit is at position 5, and 5 / 4 + 1 = 2 sets, where set 0 has mode 0. Zero is
    // handled apart because it has no highest bit.
    const uint32_t fillSets = modes ? MathHighBitPos(modes) / 4 + 1 : 0;
    const uint32_t arrayRange = IGrMaterialGetTexArrayRange(materialPtr);
    uint32_t fvf;
    uint32_t stride;
    // Makes room for as many coordinate sets as the material reads or the fill modes write,
    // whichever is more.
    GrFvfMake(true, arrayRange > fillSets ? arrayRange : fillSets, 0, &fvf, &stride);
    // At least one element is requested, so a merge with no inputs does not ask for zero bytes.
    void* vertices = ALLOC(size_t(vertexCount ? vertexCount : 1) * stride);
    uint16_t* indices = static_cast<uint16_t*>(ALLOC((indexCount ? indexCount : 1) * sizeof(uint16_t)));
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (uint32_t k = 0; k < inputs.Count(); ++k) {
        const uint32_t i = inputIndex[k];
        GrMatrix world;
        GrMatrix texture;
        GrMatrixFromRows(&world, xWorldTransform[i], yWorldTransform[i], zWorldTransform[i]);
        GrMatrixFromRows2d(&texture, xTextureTransform[i], yTextureTransform[i]);
        // Remembered because IGrGeosetAppend moves vertexOffset on, and the fills below start at
        // this input's first vertex.
        const uint32_t first = vertexOffset;
        IGrGeosetAppend(inputs[k], vertices, fvf, indices, &vertexOffset, &indexOffset, &world, &texture);
        // Runs after the append so that the filled coordinates replace what it wrote. Translation
        // mode gives every vertex of the input its world x and y offset; sets with other modes
        // keep the appended values.
        for (uint32_t set = 0; set < fillSets; ++set) {
            const uint32_t mode = (modes >> (4 * set)) & 0xF;
            if (mode == GR_FILL_TRANSLATION)
                IGrGeosetFillTexCoord(inputs[k], vertices, fvf, first, set, world.m[0][3], world.m[1][3]);
            else if (mode == GR_FILL_ZERO)
                IGrGeosetFillTexCoord(inputs[k], vertices, fvf, first, set, 0.0f, 0.0f);
        }
    }
    // The buffers were sized from the sums above, so a mismatch means that vertices were written
    // past the end or left unset.
    if (vertexOffset != vertexCount)
        AssertFailed("vertexOffset == vertexCount", __FILE__, __LINE__);
    if (indexOffset != indexCount)
        AssertFailed("indexOffset == indexCount", __FILE__, __LINE__);
    // The ownership flags pass both buffers to the merged geoset, so they are not freed here.
    CGrGeoset* merged = IGrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices, 1, nullptr, 0,
                                        nullptr, GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES);
    CGrIdObject* geometry = merged;
    CGrModel* model = IGrModelCreate(1, &geometry, &materialPtr, nullptr, nullptr);
    // The submodel holds its own references by now, so the one from creation is given back.
    merged->Release();
    HGrModel handle = GrModelDetail::MakeHandle(model);
    model->Release();
    return handle;
}

// Copies the arrays and the combined state as they stand, then adds a reference for each pointer
// copied. Tag, render group, cache count and queue count are not carried over.
HGrModel GrModelDuplicate(HGrModel model) {
    CGrModel* source = IGrModelFromHandle(model);
    CGrModel* copy = new CGrModel;
    copy->m_combined = source->m_combined;
    copy->m_texTransform = source->m_texTransform;
    copy->m_bumpEnv = source->m_bumpEnv;
    copy->m_submodel = source->m_submodel;
    for (GrSubmodel& submodel : copy->m_submodel) {
        // The copied submodels still name the source model, so each must be given the id of the
        // copy.
        submodel.modelId = copy->m_id;
        if (submodel.dynaset)
            submodel.dynaset->AddRef();
        if (submodel.geoset)
            submodel.geoset->AddRef();
        if (submodel.testGeoset)
            submodel.testGeoset->AddRef();
        submodel.material->AddRef();
    }
    if (source->m_frustum) {
        GrFrustumAddRef(source->m_frustum);
        copy->m_frustum = source->m_frustum;
    }
    // The assigned light zone is shared by reference, while the model's own zone below is cloned,
    // so the two models do not share that one.
    if (source->m_lightZone) {
        IGrLightZoneAddRef(source->m_lightZone);
        copy->m_lightZone = source->m_lightZone;
    }
    if (source->m_ownLightZone)
        copy->m_ownLightZone = IGrLightZoneClone(source->m_ownLightZone);
    return GrModelDetail::MakeHandle(copy);
}

// ---- Settings ----

void GrModelSetTextureTransform(HGrModel model, uint32_t index) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    while (ptr->m_texTransform.Count() <= index)
        ptr->m_texTransform.Add(GrMatrix{});
    // The current texture transform is copied by value, so changing it later does not reach the
    // model.
    ptr->m_texTransform[index] = *GrTransformGet(GR_TRANSFORM_TEXTURE);
}

void GrModelSetBumpEnvTransform(HGrModel model, uint32_t index) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    while (ptr->m_bumpEnv.Count() <= index)
        ptr->m_bumpEnv.Add(GrMatrix{});
    ptr->m_bumpEnv[index] = *GrTransformGet(GR_TRANSFORM_BUMP_ENV);
}

void GrModelSetColor(HGrModel model, const GrColor& color) {
    IGrSceneChanged();
    for (GrSubmodel& submodel : IGrModelFromHandle(model)->m_submodel)
        submodel.color = color;
}

void GrModelSetAlpha(HGrModel model, uint8_t alpha) {
    IGrSceneChanged();
    // Alpha is the top byte: color 0x80112233 with alpha 0xFF becomes 0xFF112233.
    for (GrSubmodel& submodel : IGrModelFromHandle(model)->m_submodel)
        submodel.color = (submodel.color & 0x00FFFFFF) | (uint32_t(alpha) << 24);
}

void GrModelSetVisible(HGrModel model, uint32_t visible) {
    IGrSceneChanged();
    for (GrSubmodel& submodel : IGrModelFromHandle(model)->m_submodel)
        submodel.drawFlag = visible;
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t index, const GrColor& color) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!(index < ptr->m_submodel.Count()))
        AssertFailed("index < m_submodel.Count()", __FILE__, __LINE__);
    ptr->m_submodel[index].color = color;
}

// Changes drawFlag alone; a submodel with zero there is skipped by both queueing and ray tests.
void GrModelSetSubmodelVisible(HGrModel model, uint32_t index, uint32_t visible) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!(index < ptr->m_submodel.Count()))
        AssertFailed("index < m_submodel.Count()", __FILE__, __LINE__);
    ptr->m_submodel[index].drawFlag = visible;
}

void GrModelSetSubmodelConstant(HGrModel model, uint32_t index, uint32_t constantId,
                                const uint32_t value[4]) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!(index < ptr->m_submodel.Count()))
        AssertFailed("index < m_submodel.Count()", __FILE__, __LINE__);
    TArray<GrSubmodelConstant>& constants = ptr->m_submodel[index].constants;
    uint32_t at = 0;
    // The list stays sorted by constantId with one entry per id. When the id is absent, at
    // receives the place to insert: with ids 2 and 7 present, 5 goes in at index 1. An id already
    // present only has its value overwritten.
    if (GrSubmodelConstant* found = constants.FindSorted(constantId, &at)) {
        std::memcpy(found->value, value, sizeof(found->value));
        return;
    }
    GrSubmodelConstant entry{constantId, {value[0], value[1], value[2], value[3]}};
    constants.Insert(at, entry);
}

// The scene is not marked as changed, since here the tag serves log messages and IGrModelGetTag
// rather than drawing.
void GrModelSetTag(HGrModel model, uint32_t tag) {
    IGrModelFromHandle(model)->m_tag = tag;
}

void GrModelSetRenderGroup(HGrModel model, uint32_t group) {
    IGrSceneChanged();
    IGrModelFromHandle(model)->m_renderGroup = group;
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HGrGeoset geometry) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!(index < ptr->m_submodel.Count()))
        AssertFailed("index < m_submodel.Count()", __FILE__, __LINE__);
    GrModelDetail::CheckNotQueued(ptr);
    CGrIdObject* geometryPtr = GrModelDetail::GeometryFromHandle(geometry, "geometryPtr");
    // Order matters: the transforms are saved while the old combiner still stands, then the
    // geometry is swapped, the combiner rebuilt for it and the transforms put back.
    IGrModelSaveTransforms(ptr);
    GrModelDetail::ChangeGeometry(ptr, index, geometryPtr);
    IGrModelBuildCombiner(ptr);
    IGrModelRestoreTransforms(ptr);
    IGrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

// Replaces the geometry of the first count submodels and leaves later ones as they are. The
// combiner is rebuilt once, after the last swap, rather than for each submodel.
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometry) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!count)
        AssertFailed("count", __FILE__, __LINE__);
    if (!geometry)
        AssertFailed("geoset", __FILE__, __LINE__);
    if (!(count <= ptr->m_submodel.Count()))
        AssertFailed("count <= m_submodel.Count()", __FILE__, __LINE__);
    GrModelDetail::CheckNotQueued(ptr);
    IGrModelSaveTransforms(ptr);
    for (uint32_t i = 0; i < count; ++i)
        GrModelDetail::ChangeGeometry(ptr, i, GrModelDetail::GeometryFromHandle(geometry[i], "geometryPtr"));
    IGrModelBuildCombiner(ptr);
    IGrModelRestoreTransforms(ptr);
    IGrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t index, HGrMaterial material) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    if (!(index < ptr->m_submodel.Count()))
        AssertFailed("index < m_submodel.Count()", __FILE__, __LINE__);
    GrModelDetail::CheckNotQueued(ptr);
    // Swapping a material touches no geometry, so the combiner is not rebuilt; SetMaterial extends
    // the transform arrays if the new material needs more.
    GrModelDetail::SetMaterial(ptr, &ptr->m_submodel[index],
                               GrModelDetail::MaterialFromHandle(material, "materialPtr"));
    IGrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    GrModelDetail::CheckNotQueued(ptr);
    GrMaterialObjDetail::CIGrMaterial* materialPtr =
        GrModelDetail::MaterialFromHandle(material, "materialPtr");
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;)
        GrModelDetail::SetMaterial(ptr, &ptr->m_submodel[i], materialPtr);
    IGrIdInvalidate(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetFrustum(uint32_t count, const HGrModel* models) {
    IGrSceneChanged();
    for (uint32_t i = 0; i < count; ++i)
        GrModelSetFrustumCurrent(models[i]);
}

void GrModelSetFrustumCurrent(HGrModel model) {
    IGrSceneChanged();
    CGrModel* ptr = IGrModelFromHandle(model);
    GrModelDetail::CheckNotQueued(ptr);
    GrFrustum* frustum = GrTransformGetFrustum();
    // The reference is added before the old frustum is released, because the current frustum may
    // be the one the model already holds.
    GrFrustumAddRef(frustum);
    if (ptr->m_frustum)
        GrTransformReleaseFrustum(ptr->m_frustum);
    ptr->m_frustum = frustum;
}

void GrModelResetFrustum(uint32_t count, const HGrModel* models) {
    IGrSceneChanged();
    for (uint32_t i = 0; i < count; ++i) {
        CGrModel* ptr = IGrModelFromHandle(models[i]);
        GrModelDetail::CheckNotQueued(ptr);
        if (ptr->m_frustum)
            GrTransformReleaseFrustum(ptr->m_frustum);
        // A model without a frustum must be given one again before it is queued in a visible
        // render group, as IGrModelQueueRender asserts it.
        ptr->m_frustum = nullptr;
    }
}

void GrModelSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    IGrSceneChanged();
    CGrLightZone* zonePtr = nullptr;
    // A null zone is allowed and clears the assigned zone of each model.
    if (zone) {
        zonePtr = reinterpret_cast<CGrLightZone*>(
            HandleGetObject(reinterpret_cast<const HandleRec*>(zone), GR_KEY_LIGHT_ZONE));
        if (!zonePtr)
            AssertFailed("zonePtr", __FILE__, __LINE__);
    }
    for (uint32_t i = 0; i < count; ++i) {
        CGrModel* ptr = IGrModelFromHandle(models[i]);
        GrModelDetail::CheckNotQueued(ptr);
        // Each model holds its own reference, and it is added first in case the model already uses
        // this zone.
        if (zonePtr)
            IGrLightZoneAddRef(zonePtr);
        GrModelDetail::ReleaseZone(&ptr->m_lightZone);
        ptr->m_lightZone = zonePtr;
    }
}

void GrModelSetDefaultLightZone(uint32_t count, const HGrModel* models) {
    IGrSceneChanged();
    for (uint32_t i = 0; i < count; ++i) {
        CGrModel* ptr = IGrModelFromHandle(models[i]);
        GrModelDetail::CheckNotQueued(ptr);
        // The zone current at this moment is stored, so a later change of the current zone leaves
        // the model alone.
        CGrLightZone* zone = IGrLightZoneGetCurrent();
        if (zone)
            IGrLightZoneAddRef(zone);
        GrModelDetail::ReleaseZone(&ptr->m_lightZone);
        ptr->m_lightZone = zone;
    }
}

// Calls nest: each one needs a matching GrModelUncache, and a model destroyed with the count above
// zero is reported by IGrModelCheckClose.
void GrModelCache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelUncache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CGrModel* ptr = IGrModelFromHandle(models[i]);
        if (!ptr->m_cachedCount)
            AssertFailed("m_cachedCount", __FILE__, __LINE__);
        --ptr->m_cachedCount;
    }
}

// ---- Ray test ----

uint32_t GrModelTestRay(HGrModel model, const Vec3& origin, const Vec3& direction, float slope,
                        float* distance, uint32_t flags) {
    CGrModel* ptr = IGrModelFromHandle(model);
    const float length = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // length is the squared length, which serves as well near 1. Written as a negated comparison
    // so that a NaN direction fails too.
    if (!(std::fabs(length - 1.0f) <= GrModelDetail::UNIT_CHECK)) {
        LogMsg(LOG_ERROR, "(%g, %g, %g) magnitude %g", double(direction.x), double(direction.y),
               double(direction.z), double(length));
        AssertFailed("Invalid unit vector", __FILE__, __LINE__);
    }
    // Brings the combined state up to date before the bounds and matrices are used below.
    if (ptr->m_combined.m_combinedDirty)
        IGrModelUpdateCombined(ptr);
    uint32_t hit = 0;
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;) {
        const GrSubmodel& submodel = ptr->m_submodel[i];
        if (!submodel.drawFlag || !submodel.testGeoset)
            continue;
        if ((flags & GR_MODEL_RAY_SKIP_UNPICKABLE) && (submodel.passFlags & GR_PASS_NO_RAY_TEST))
            continue;
        // *distance is read afresh for each submodel, so a nearer hit stored there by an earlier
        // geoset test narrows the check for the rest.
        if (!GrModelDetail::BoundMayHit(submodel.bound, origin, direction, slope, *distance))
            continue;
        uint32_t count = 0;
        const GrMatrix* matrices = IGrModelGetGroupMatrices(ptr, i, &count);
        hit |= IGrGeosetTestRayGroups(submodel.testGeoset, matrices, origin, direction, slope, distance);
    }
    return hit;
}

// ---- Queueing ----

void IGrModelQueueRender(uint32_t deviceId, CGrModel* model, uint32_t groupMask, uint32_t flags,
                         TArray<GrSubmodel*>* sortArrays) {
    using GrModelDetail::s_queues;
    // Counted and queued before any filter, even if nothing ends up being drawn, because
    // IGrModelReleaseQueue lowers the count once per queue entry. A model queued twice is counted
    // twice.
    ++model->m_renderRefCount;
    while (s_queues.Count() <= deviceId)
        s_queues.Add(TArray<CGrModel*>(64));
    s_queues[deviceId].Add(model);
    // The group wraps at 32 to stay within the mask, so group 33 is tested against bit 1.
    if (!(groupMask & (1u << (model->m_renderGroup & 31))))
        return;
    // The bounds have to be current before they are tested against the frustum.
    IGrModelUpdateForRender(model);
    if (!model->m_frustum)
        AssertFailed("m_frustum", __FILE__, __LINE__);
    uint32_t frustumId;
    const float(*planes)[4];
    float frustumDepth;
    uint32_t occluderCount;
    const float(*occluders)[4];
    GrFrustumGetCullData(model->m_frustum, &frustumId, &planes, &frustumDepth, &occluderCount, &occluders);
    const uint32_t quality = IGrDeviceGetShaderQuality(deviceId);
    uint32_t queued = 0;
    for (GrSubmodel& submodel : model->m_submodel) {
        // A submodel whose material is not ready is left out of this pass only; the test is made
        // again the next time the model is queued.
        if (!submodel.drawFlag || !IGrMaterialIsReady(submodel.material))
            continue;
        float depth = 0.0f;
        if (!GrBoundTestFrustum(submodel.bound, planes, frustumDepth, occluderCount, occluders, &depth))
            continue;
        if (!(depth >= 0.0f))  // negative or NaN
            depth = 0.0f;
        const uint32_t sort = submodel.sortOrder;
        // The last sort is kept strictly apart: with the flag only sort 16 passes, and without it
        // everything else does. Drawing both takes two calls.
        if ((flags & GR_RENDER_ONLY_LAST_SORT) ? sort != GrModelDetail::SORT_LAST
                                               : sort == GrModelDetail::SORT_LAST)
            continue;
        const bool firstSorts = sort >= 1 && sort <= 3;
        if ((flags & GR_RENDER_NOT_FIRST_SORTS) && firstSorts)
            continue;
        if ((flags & GR_RENDER_ONLY_FIRST_SORTS) && !firstSorts)
            continue;
        uint32_t vertexCount = 0;
        const uint32_t triangles = GrModelDetail::TriangleCount(submodel, &vertexCount);
        // Empty geometry is dropped here, before it takes up a place in a sort array.
        if (!triangles)
            continue;
        if (!vertexCount)
            AssertFailed("vertexCount", __FILE__, __LINE__);
        // These values live in the submodel itself, so queueing the model again overwrites those
        // of the call before.
        submodel.depth = depth;
        submodel.frustumId = frustumId;
        // Copied without adding references. The model's own references keep the zones alive, which
        // is why the zone setters refuse a queued model.
        submodel.lightZone = model->m_lightZone;
        submodel.ownLightZone = model->m_ownLightZone;
        if (!(submodel.sortOrder < GR_SORTS))
            AssertFailed("submodel->sortOrder < GR_SORTS", __FILE__, __LINE__);
        // Stores a pointer into m_submodel, so that array must not be resized while the sort
        // arrays are in use. The caller supplies GR_SORTS arrays, indexed by sort order.
        sortArrays[submodel.sortOrder].Add(&submodel);
        IGrMaterialMarkTextures(submodel.material, deviceId, quality, depth);
        IGrPerfAddCounter(GR_COUNTER_TRIANGLES, triangles);
        IGrPerfAddCounter(GR_COUNTER_VERTICES, vertexCount);
        ++queued;
    }
    // Counts every submodel, including those culled or hidden, so that it can be set against the
    // number actually queued.
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS, model->m_submodel.Count());
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS_QUEUED, queued);
    IGrPerfAddCounter(GR_COUNTER_MODEL_TRANSFORMS,
                      model->m_texTransform.Count() + model->m_combined.m_worldToCombined.Count());
}

// Undoes IGrModelQueueRender for one device; a model queued on other devices as well stays locked
// until those are released too.
void IGrModelReleaseQueue(uint32_t deviceId) {
    using GrModelDetail::s_queues;
    // A device that never queued a model may have no list yet, and then there is nothing to
    // release.
    if (deviceId >= s_queues.Count())
        return;
    for (CGrModel* model : s_queues[deviceId]) {
        if (!model->m_renderRefCount)
            AssertFailed("m_renderRefCount", __FILE__, __LINE__);
        --model->m_renderRefCount;
    }
    s_queues[deviceId].Clear();
}

// ---- Back-end callback ----

uint32_t IGrModelGetTag(uint32_t modelId) {
    // The id must belong to a live model, since the result of the lookup is used directly.
    return IGrIdLookupAs<CGrModel>(DDI_ID_MODEL, modelId)->m_tag;
}
