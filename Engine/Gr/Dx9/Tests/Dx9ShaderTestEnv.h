// A device on the Direct3D 9 stand-in for the material-shader tests, with its context and the
// stand-in's record of its states.
#pragma once

#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace Dx9Test {

// A device on a profile, with its context and the stand-in's record of its states.
class Dx9ShaderFixture : public ::testing::Test {
protected:
    explicit Dx9ShaderFixture(const D3dProfile* profile = D3dFindProfile("modern")) : m_scope(profile) {
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        EXPECT_TRUE(GrDeviceValidate(m_device));
        m_context = ContextOf(m_device);
    }
    ~Dx9ShaderFixture() override { CloseDevice(m_device); }

    const D3dShaderState& Device() const { return *D3dGetShaderState(m_context->device); }
    uint32_t RenderState(uint32_t state) const {
        return D3dGetDeviceState(m_context->device)->renderStates[state];
    }
    static uint32_t Calls(const char* method) { return D3dCallCount(method); }

    CProfileScope m_scope;
    HGrDevice m_device = nullptr;
    Dx9Context* m_context = nullptr;
};

}  // namespace Dx9Test
