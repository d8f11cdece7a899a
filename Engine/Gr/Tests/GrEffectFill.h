// Fills an effect's dynaset the way a back end does, through core callbacks 10-13, into buffers
// of exactly the reported sizes (so that ASan sees any write past them), and checks every index.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/GrTransformInt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace GrTest {

struct EffectVertex {
    Vec3 p;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);

inline void FillThroughCallbacks(const CGrIdObject* dynaset, uint32_t flags,
                                 std::vector<EffectVertex>* vertices, std::vector<uint16_t>* indices,
                                 uint32_t expectTransformed = 0) {
    using CountProc = uint32_t (*)(uint32_t);
    using OutputProc = void (*)(uint32_t, void*, uint32_t, uint32_t, uint16_t*, uint32_t, uint32_t,
                                const GrMatrix*, uint32_t*, uint32_t);
    const auto fvfOf = reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_FVF]);
    const auto indexCountOf = reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_INDEX_COUNT]);
    const auto vertexCountOf = reinterpret_cast<CountProc>(GrCoreCallbacks[GR_CORE_DYNASET_GET_VERTEX_COUNT]);
    const auto output = reinterpret_cast<OutputProc>(GrCoreCallbacks[GR_CORE_DYNASET_OUTPUT_VERTICES]);
    const uint32_t id = dynaset->m_id;
    ASSERT_EQ(fvfOf(id), 0x109u);
    const uint32_t vertexCount = vertexCountOf(id), indexCount = indexCountOf(id);
    // Exact-size heap blocks: one byte more written is a heap overflow.
    std::vector<uint8_t> vertexBytes(size_t(vertexCount) * sizeof(EffectVertex));
    std::vector<uint16_t> indexBuffer(indexCount);
    GrFrustum* frustum = GrTransformGetFrustum();  // the current view, kept by the transforms
    GrMatrix group;
    GrMatrixSetIdentity(&group);
    uint32_t transformed = 7;
    output(vertexCount, vertexBytes.data(), 0x109, indexCount, indexBuffer.data(), id, frustum->m_id, &group,
           &transformed, flags);
    EXPECT_EQ(transformed, expectTransformed);
    EXPECT_EQ(vertexBytes.size(), size_t(vertexCount) * 24);
    for (uint16_t index : indexBuffer)
        ASSERT_LT(index, vertexCount);
    vertices->resize(vertexCount);
    if (vertexCount)
        std::memcpy(vertices->data(), vertexBytes.data(), vertexBytes.size());
    *indices = std::move(indexBuffer);
}

}  // namespace GrTest
