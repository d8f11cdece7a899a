// The core's side of the transforms: the frustum object, the model matrices that the transform
// callbacks read, and the matrix callbacks themselves. Only modules of the graphics core include
// this header.
#pragma once

#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrTransform.h"

// The cached view frustum: an id object of type 3 while it is built, a spare without an id after.
class GrFrustum : public CGrIdObject {
public:
    GrFrustum();
    ~GrFrustum() override;

    uint32_t GetId() const { return m_id; }
    uint32_t GetType() const { return m_type; }
    int32_t GetRefCount() const { return m_refCount.load(); }

    float m_depth = 0.0f;
    GrMatrix m_view{};
    GrMatrix m_projection{};
    float m_planes[5][4] = {};
    float m_points[5][3] = {};
    TArray<float> m_occluders{64};  // four floats per plane, five planes per quad
    GrFrustum* m_spareNext = nullptr;
};

// The general inverse through the cofactors. GrMatrixInvert leaves all twelve terms 0 for a
// determinant not above 1e-8; with allowMirror any nonzero finite determinant inverts (loaded
// projections may be small in scale or mirrored).
void IGrMatrixInvertCofactors(GrMatrix* m, bool allowMirror);

// The top of the hidden stack: the inverse of the projection's top.
const GrMatrix* IGrTransformGetHidden();

// Releases the current frustum after a change of transform 0 or 1.
void IGrTransformFrustumChanged();
// Whether a frustum is cached now (tests and the stacks' own checks).
bool IGrTransformHasFrustum();

// What the transform callbacks and the bounds read of a model (an id object of type 5). The
// model module sets these; each returns the array and writes its count.
using GrSphereArray = const float (*)[4];  // {x, y, z, radius} each
struct GrModelSteps {
    const GrMatrix* (*submodelMatrices)(CGrIdObject* model, uint32_t submodel, uint32_t* count);
    const GrMatrix* (*textureMatrices)(CGrIdObject* model, uint32_t* count);
    const GrMatrix* (*bumpEnvMatrices)(CGrIdObject* model, uint32_t* count);
    // Brings the model's combined part up to date and returns its world bound spheres.
    GrSphereArray (*worldSpheres)(CGrIdObject* model, uint32_t* count);
};
GrModelSteps* IGrModelSteps();

// Core callbacks 38-43 and the direct 3x4 read are declared with the other callbacks in GrDdi.h.

// ---- Test hooks ----

// Every stack back to one identity slot and no push; the frustum cache emptied.
void IGrTransformResetForTest();
