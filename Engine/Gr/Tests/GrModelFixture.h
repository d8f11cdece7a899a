// A device with a camera looking down +z at the origin, and small builders of materials,
// geosets and models that are closed again when the test ends.
#pragma once

#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrCameraFixture.h"

#include <limits>
#include <vector>

namespace GrTest {

constexpr float INF_DISTANCE = std::numeric_limits<float>::infinity();

inline void CloseHandle(const void* handle) {
    HandleClose(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

class GrModelFixture : public GrCameraFixture {
protected:
    void SetUp() override {
        GrCameraFixture::SetUp();
        // Eye at z = -10 looking at the origin; the far plane 100 units away.
        Camera(Vec3{0, 0, -10}, Vec3{0, 0, 0}, Vec3{0, 1, 0}, GrRect{-50, -50, 50, 50}, 100.0f);
    }
    void TearDown() override {
        GrDeviceFlush(m_device);  // ends the sub-frame: queued models are let go
        for (size_t i = m_handles.size(); i-- > 0;)
            CloseHandle(m_handles[i]);
        m_handles.clear();
        GrCameraFixture::TearDown();
    }
    template <class H>
    H Keep(H handle) {
        m_handles.push_back(handle);
        return handle;
    }
    HGrTexture Texture() {
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS));
    }
    // A material of one layer on its own texture (so each has its own texture set). Opaque
    // materials keep sort orders 1-3 and 12-14; the others need a blending op (7).
    static constexpr uint32_t AUTO_OP = 0xFFFFFFFF;
    HGrMaterial Material(uint32_t sortOrder, uint32_t flags = 0, uint32_t op = AUTO_OP,
                         const int32_t* texTransform = nullptr, uint32_t texFlags = 0) {
        if (op == AUTO_OP) {
            const bool opaque = (sortOrder >= 1 && sortOrder <= 3) || (sortOrder >= 12 && sortOrder <= 14);
            op = opaque ? 0 : 7;
        }
        HGrTexture texture = Texture();
        return Keep(GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, texTransform, flags, sortOrder));
    }
    // Position-only triangles.
    HGrGeoset Geoset(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices) {
        return Keep(GrGeosetCreate(uint32_t(positions.size()), GR_FVF_POSITION,
                                   const_cast<Vec3*>(positions.data()), uint32_t(indices.size()),
                                   const_cast<uint16_t*>(indices.data()), 0));
    }
    // A triangle facing the camera (c <= 0 for a ray along +z) at depth z, around (x, y).
    HGrGeoset Triangle(float z, float x = 0.0f, float y = 0.0f) {
        return Geoset({{x - 1, y - 1, z}, {x, y + 1, z}, {x + 1, y - 1, z}}, {0, 1, 2});
    }
    // Every transform of the model set to the identity (unset ones are zero matrices), and the
    // current frustum.
    static HGrModel Placed(HGrModel model) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < IGrModelFromHandle(model)->m_combined.m_worldToCombined.Count(); ++i)
            GrModelSetTransform(model, i);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        return model;
    }
    HGrModel Model(HGrGeoset geoset, HGrMaterial material) {
        return Placed(Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr)));
    }
    static CGrModel* Object(HGrModel model) { return IGrModelFromHandle(model); }

    std::vector<const void*> m_handles;
};

}  // namespace GrTest
