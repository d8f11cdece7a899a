#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Testing/GrContract.h"

#include <cmath>
#include <string>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;
using Dx9Test::ProfileLike;

HGrDevice OpenDevice() {
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (device)
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
    return device;
}

// ---- The whole road on every profile ----

class Dx9OnProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(Dx9OnProfile, OpensValidatesIsLostIsResetAndLeavesNothing) {
    CProfileScope scope(D3dFindProfile(GetParam()));
    HGrDevice device = OpenDevice();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(GrDeviceValidate(device));
    Dx9Context* context = ContextOf(device);
    ASSERT_NE(nullptr, context);
    ASSERT_NE(nullptr, context->device);
    // Without D24S8 the device is made with D16 and reports no stencil.
    const bool d24s8 = D3dFindProfile(GetParam())->adapters[0].d24s8;
    EXPECT_EQ(d24s8 ? D3DFMT_D24S8 : D3DFMT_D16,
              D3dGetDeviceState(context->device)->params.AutoDepthStencilFormat);
    EXPECT_EQ(d24s8, (GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_STENCIL) != 0);
    EXPECT_NE(0u, GrDeviceGetMetric(device, GR_METRIC_CAPS) & DX_CAPS_LISTED);

    GrDeviceClear(device, 1, 0xFF00FF00);
    GrDeviceEndFrame(device);
    EXPECT_EQ(1u, D3dGetDeviceState(context->device)->presents);

    // Present reports the loss; the next scene brings the device back through Reset.
    D3dLoseDevice(context->device);
    GrDeviceClear(device, 1, 0xFF000000);
    GrDeviceEndFrame(device);
    EXPECT_TRUE(context->devLost);
    GrDeviceClear(device, 1, 0xFF000000);
    EXPECT_TRUE(GrDeviceFlush(device));
    EXPECT_FALSE(context->devLost);
    EXPECT_EQ(1u, D3dGetDeviceState(context->device)->resets);

    // An injected Reset failure on both depth formats leaves the device lost, and the core's
    // next validation brings it back.
    D3dFailCall("Reset", 1, D3DERR_INVALIDCALL);
    D3dFailCall("Reset", 2, D3DERR_INVALIDCALL);
    GrDeviceReset(device);
    GrDeviceFlush(device);
    EXPECT_TRUE(context->devLost);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    EXPECT_TRUE(GrDeviceValidate(device));
    EXPECT_FALSE(context->devLost);
    CloseDevice(device);
    EXPECT_EQ(0u, Dx9BindRefCount());
}

INSTANTIATE_TEST_SUITE_P(Profiles, Dx9OnProfile, ::testing::Values("modern", "nvidia", "intel", "minimal"));

// ---- Contract suite ----

class CDx9Binding : public IGrBackEndBinding {
public:
    CDx9Binding() : m_scope(D3dFindProfile("modern")) {}
    uint32_t InterfaceId() const override { return GR_INTERFACE_DX9; }
    bool AssertsOnStrayBatchItems() const override { return true; }

private:
    CProfileScope m_scope;
};

IGrBackEndBinding* BindDx9() {
    return new CDx9Binding;
}

INSTANTIATE_TEST_SUITE_P(Dx9, GrContract, ::testing::Values(GrBackEndParam{"Dx9OnStandIn", BindDx9}),
                         GrBackEndParamName);

}  // namespace
