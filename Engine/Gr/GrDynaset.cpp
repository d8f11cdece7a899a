// Dynasets: geometry that the back end asks for every time it draws it, and the lockable kind
// that callers fill through locks.
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelInt.h"

#include <cstring>

namespace GrDynasetDetail {

// Largest distance from zero, on each axis, at which IGrDynasetSetBox still accepts a box corner;
// the value itself is accepted.
constexpr float BOX_LIMIT = 1000000.0f;

// The cast is unchecked and every CGrDynasetBase registers under the same DDI_ID_DYNASET, so pass
// only handles that came from GrDynasetCreate.
CGrDynaset* FromHandle(HGrDynaset dynaset) {
    return static_cast<CGrDynaset*>(IGrIdFromHandle(dynaset, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

}  // namespace GrDynasetDetail

// Builds one group that uses one transform. The count must cover the index, so transformIndex 3
// gives m_transformCount 4.
CGrDynasetBase::CGrDynasetBase(uint32_t transformIndex)
    : CGrIdObject(DDI_ID_DYNASET), m_transformCount(transformIndex + 1) {
    m_groupTransformCount.Add(1);
    m_groupTransforms.Add(transformIndex);
}

// Builds the group tables from optional arrays. A null groupTransformCount gives each group one
// transform, and a null transforms makes every entry refer to transform 0.
CGrDynasetBase::CGrDynasetBase(uint32_t groupCount, const uint32_t* groupTransformCount,
                               uint32_t transformListLength, const uint32_t* transforms)
    : CGrIdObject(DDI_ID_DYNASET) {
    if (!groupCount)
        groupCount = 1;
    m_groupCount = groupCount;
    m_groupTransformCount.SetCount(groupCount);
    for (uint32_t group = 0; group < groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        if (!m_groupTransformCount[group])
            AssertFailed("m_groupTransformCount[group]", __FILE__, __LINE__);
    }
    // The list gets at least one entry per group, and the loop below fills the extra ones with 0.
    // With 3 groups and a list of 1, the length is 3 and entries 1 and 2 are 0.
    const uint32_t length = groupCount > transformListLength ? groupCount : transformListLength;
    m_groupTransforms.SetCount(length);
    m_transformCount = 0;
    for (uint32_t entry = 0; entry < length; ++entry) {
        m_groupTransforms[entry] = transforms && entry < transformListLength ? transforms[entry] : 0;
        // Keeps the highest index plus one, not the number of entries: a list of 0, 4, 2 ends with
        // m_transformCount 5.
        if (m_groupTransforms[entry] + 1 > m_transformCount)
            m_transformCount = m_groupTransforms[entry] + 1;
    }
}

CGrDynasetBase::~CGrDynasetBase() = default;

// The stride is worked out once from the vertex format; locking sizes the byte buffer with it and
// OutputVertices copies with it, so both must keep using the same value.
CGrDynaset::CGrDynaset(uint32_t vertexFvf, uint32_t transformIndex)
    : CGrDynasetBase(transformIndex), m_vertexFvf(vertexFvf), m_stride(GrFvfGetVertexSize(vertexFvf)) {}

// Copies the stored vertices and indices out unchanged. The matrices are ignored, and zero is
// written to transformed because no transform is applied here. The format and both counts have to
// match the stored data, since the copy lengths are taken from the arguments.
void CGrDynaset::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                                uint16_t* indices, const GrMatrix* matrices, const GrMatrix* view,
                                uint32_t* transformed, uint32_t flags) {
    (void)matrices;
    (void)view;
    (void)flags;
    if (vertexFvf != m_vertexFvf)
        AssertFailed("vertexFvf == m_vertexFvf", __FILE__, __LINE__);
    if (indexCount != m_index.Count())
        AssertFailed("indexCount == m_index.Count()", __FILE__, __LINE__);
    if (vertexCount != m_vertexCount)
        AssertFailed("vertexCount == m_vertexCount", __FILE__, __LINE__);
    // An empty buffer may have no storage, and memcpy needs valid pointers even for zero bytes.
    // The size_t cast makes the multiplication happen at pointer width.
    if (vertexCount)
        std::memcpy(vertices, m_vertexBytes.Ptr(), size_t(vertexCount) * m_stride);
    *transformed = 0;
    if (indexCount)
        std::memcpy(indices, m_index.Ptr(), indexCount * sizeof(uint16_t));
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    CGrDynaset* dynaset = new CGrDynaset(vertexFvf, transformIndex);
    HGrDynaset handle =
        reinterpret_cast<HGrDynaset>(HandleCreate(dynaset, "HGrDynaset", GR_KEY_GEOMETRY, nullptr, nullptr));
    ASSERT(PropIsInteractive());
    return handle;
}

// Resizes the vertex storage and returns it for the caller to fill. Lock and unlock must
// alternate, and a later lock may move the storage, so the pointer should not be kept. For a
// 32-byte stride, 100 vertices take 3200 bytes.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CGrDynaset* ptr = GrDynasetDetail::FromHandle(dynaset);
    if (ptr->m_verticesLocked)
        AssertFailed("!m_verticesLocked", __FILE__, __LINE__);
    ptr->m_verticesLocked = 1;
    ptr->m_vertexCount = vertexCount;
    // SetCount keeps the storage when it is large enough and the contents up to the new size.
    ptr->m_vertexBytes.SetCount(vertexCount * ptr->m_stride);
    return ptr->m_vertexBytes.Ptr();
}

// Accepts or rejects the box as a whole: a maximum x of 2000000 clears the bound even if the other
// five values are in range. Only the minimum is tested against the lower limit and the maximum
// against the upper, so the corners must be passed in order.
void IGrDynasetSetBox(CGrDynasetBase* dynaset, const Vec3& minPoint, const Vec3& maxPoint) {
    using GrDynasetDetail::BOX_LIMIT;
    // Comparisons written so that a NaN corner also gives the zero bound.
    const bool inRange = minPoint.x >= -BOX_LIMIT && minPoint.y >= -BOX_LIMIT && minPoint.z >= -BOX_LIMIT &&
                         maxPoint.x <= BOX_LIMIT && maxPoint.y <= BOX_LIMIT && maxPoint.z <= BOX_LIMIT;
    if (inRange)
        GrBoundFromBox(&dynaset->m_bound, minPoint, maxPoint);
    else
        GrBoundClear(&dynaset->m_bound);
}

// The bound comes from the caller's corners, not from the vertices, so they must enclose what was
// written under the lock.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3& minPoint, const Vec3& maxPoint) {
    CGrDynaset* ptr = GrDynasetDetail::FromHandle(dynaset);
    if (!ptr->m_verticesLocked)
        AssertFailed("m_verticesLocked", __FILE__, __LINE__);
    ptr->m_verticesLocked = 0;
    IGrDynasetSetBox(ptr, minPoint, maxPoint);
}

// Works like the vertex lock but with its own flag, so both locks can be held together. The
// array's size serves as the index count.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CGrDynaset* ptr = GrDynasetDetail::FromHandle(dynaset);
    if (ptr->m_indicesLocked)
        AssertFailed("!m_indicesLocked", __FILE__, __LINE__);
    ptr->m_indicesLocked = 1;
    ptr->m_index.SetCount(indexCount);
    return ptr->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CGrDynaset* ptr = GrDynasetDetail::FromHandle(dynaset);
    if (!ptr->m_indicesLocked)
        AssertFailed("m_indicesLocked", __FILE__, __LINE__);
    ptr->m_indicesLocked = 0;
}

// Replaces the whole index list in one call, without using the index lock flag.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices) {
    CGrDynaset* ptr = GrDynasetDetail::FromHandle(dynaset);
    // A zero count returns before indices is read, so the pointer may then be null.
    if (!indexCount) {
        ptr->m_index.Destroy();
        return;
    }
    ptr->m_index.SetAlloc(indexCount, 0);
    ptr->m_index.Append(indices, indexCount);
}

// ---- Back-end callbacks ----

uint32_t IGrDynasetGetFvf(uint32_t dynasetId) {
    // The callbacks look up the base class, so they serve every kind of dynaset, not just the
    // lockable one.
    return IGrIdLookupAs<CGrDynasetBase>(DDI_ID_DYNASET, dynasetId)->GetFvf();
}

uint32_t IGrDynasetGetIndexCount(uint32_t dynasetId) {
    return IGrIdLookupAs<CGrDynasetBase>(DDI_ID_DYNASET, dynasetId)->GetIndexCount();
}

uint32_t IGrDynasetGetVertexCount(uint32_t dynasetId) {
    return IGrIdLookupAs<CGrDynasetBase>(DDI_ID_DYNASET, dynasetId)->GetVertexCount();
}

// Turns both ids into objects and passes the frustum's view to the dynaset, which decides whether
// to use it.
void IGrDynasetOutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf, uint32_t indexCount,
                              uint16_t* indices, uint32_t dynasetId, uint32_t frustumId,
                              const GrMatrix* matrices, uint32_t* transformed, uint32_t flags) {
    CGrDynasetBase* dynaset = IGrIdLookupAs<CGrDynasetBase>(DDI_ID_DYNASET, dynasetId);
    GrFrustum* frustum = IGrIdLookupAs<GrFrustum>(DDI_ID_FRUSTUM, frustumId);
    dynaset->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices, matrices,
                            GrFrustumGetView(frustum), transformed, flags);
}
