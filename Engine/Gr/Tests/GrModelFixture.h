// A device with a camera looking down +z at the origin, and small builders of materials,
// geosets and models that are closed again when the test ends.
#pragma once

#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrCameraFixture.h"

#include <vector>

namespace GrTest {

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
    // A material of one layer on its own texture (so each has its own texture set).
    HGrMaterial Material(uint32_t sortOrder, uint32_t flags = 0, uint32_t op = 0) {
        HGrTexture texture = Texture();
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, flags, sortOrder));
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
    HGrModel Model(HGrGeoset geoset, HGrMaterial material) {
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrModelSetFrustumCurrent(model);
        return model;
    }
    static CGrModel* Object(HGrModel model) { return IGrModelFromHandle(model); }

    std::vector<const void*> m_handles;
};

}  // namespace GrTest
