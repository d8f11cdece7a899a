// A device with fresh transform stacks, and a camera built from a look-at and a far rectangle.
#pragma once

#include "Engine/Gr/GrTransformInt.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

namespace GrTest {

class GrCameraFixture : public GrFixture {
protected:
    void SetUp() override {
        GrFixture::SetUp();
        IGrTransformResetForTest();
    }
    void TearDown() override {
        IGrTransformResetForTest();
        GrFixture::TearDown();
    }
    static void Camera(const Vec3& eye, const Vec3& target, const Vec3& up, const GrRect& farRect,
                       float depth, bool ortho = false) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        if (ortho)
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, &farRect, depth);
        else
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, depth);
    }
};

}  // namespace GrTest
