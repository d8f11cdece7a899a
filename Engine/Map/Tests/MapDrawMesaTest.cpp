// The map's main pass through its own layers on the GL ES back end: what it hands the caller can
// be drawn, and the caller's view comes back unchanged.
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapMesaFixture.h"

#include <cstring>

namespace {

using namespace MapMesaTesting;

class MapDrawMesaTest : public Fixture {
protected:
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
        Fixture::TearDown();
    }
};

// Every model of the pass, the sky drawn around the viewer among them, carries the frustum of the
// view it was collected under: the device queues it (a model without one is refused with an
// assertion). The view the pass borrowed for the sky is given back.
TEST_F(MapDrawMesaTest, TheMainPassGivesEveryModelItsFrustumAndKeepsTheCallersView) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    const Vec3 eye{0, -400, -300}, target{0, 0, 0}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    const GrMatrix before = *GrTransformGet(GR_TRANSFORM_VIEW);
    Vec3 dir;
    MapUpdate(0.1f, eye, target, up, &dir);
    MapBuildRenderModels(0.1f, 0, nullptr);
    MapModelList models(64);
    uint32_t clear = 0, color = 0;
    MapRenderModels(0.1f, &models, nullptr, &clear, &color);
    ASSERT_GT(models.Count(), 0u) << "the default map draws something";
    EXPECT_EQ(0, memcmp(&before, GrTransformGet(GR_TRANSFORM_VIEW), sizeof before));
    GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
    GrDeviceEndFrame(m_device);
}

}  // namespace
