// A device of the stand-in made directly on a profile, for the stand-in's own tests: 64 x 32,
// windowed, discarding, with the depth buffer and processing asked for. Checks at the end that
// nothing of the stand-in is left alive.
#pragma once

#include "Platform/D3d9/D3d9Profile.h"

#include <gtest/gtest.h>

namespace D3dTest {

class D3dDeviceTest : public ::testing::Test {
protected:
    void TearDown() override {
        Close();
        D3dUseProfile(nullptr);
        EXPECT_EQ(0u, D3dLiveObjects());
    }
    // Makes the device, after letting go of one made before.
    void Open(const char* profile, uint32_t behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING,
              bool depth = false) {
        Close();
        D3dUseProfile(D3dFindProfile(profile));
        auto create = reinterpret_cast<Direct3DCreate9Proc>(
            D3dGetProcAddress(D3dLoadLibrary("d3d9.dll"), "Direct3DCreate9"));
        ASSERT_NE(nullptr, create);
        m_d3d = create(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_d3d);
        m_params = D3DPRESENT_PARAMETERS{};
        m_params.BackBufferWidth = 64;
        m_params.BackBufferHeight = 32;
        m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_params.hDeviceWindow = this;
        m_params.Windowed = 1;
        m_params.EnableAutoDepthStencil = depth ? 1 : 0;
        m_params.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : 0;
        ASSERT_EQ(D3D_OK, m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, this, behaviour, &m_params, &m_device));
    }
    void Close() {
        if (m_device)
            m_device->Release();
        if (m_d3d)
            m_d3d->Release();
        m_device = nullptr;
        m_d3d = nullptr;
    }

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_params{};
};

}  // namespace D3dTest
