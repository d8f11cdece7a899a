// The Direct3D 9 back end's test fixture: the back end bound to interface 1 over the stand-in
// with a chosen adapter profile, and a device made through the core.
#pragma once

#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrTexture.h"
#include "Platform/D3d9/D3d9Profile.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace Dx9Test {

// Binds the back end with a profile for one scope and checks that nothing of the stand-in is
// left alive at its end.
class CProfileScope {
public:
    explicit CProfileScope(const D3dProfile* profile) {
        Testing::GrCoreResetForTest();
        Dx9BindResetForTest();
        D3dUseProfile(profile);
        D3dResetStats();
        m_previous = DdiBindBackEnd(GR_INTERFACE_DX9, Dx9DdiExecute);
    }
    ~CProfileScope() {
        Dx9BindUnload();
        DdiBindBackEnd(GR_INTERFACE_DX9, m_previous);
        D3dUseProfile(nullptr);
        EXPECT_EQ(0u, D3dLiveObjects());
    }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;

private:
    DdiExecuteProc m_previous;
};

inline void CloseDevice(HGrDevice device) {
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

inline uint32_t DeviceId(HGrDevice device) {
    return Testing::GrDeviceIdForTest(device);
}

// The DDI id of a core texture.
inline uint32_t TextureId(HGrTexture texture) {
    return Testing::GrTextureIdForTest(texture);
}

inline Dx9Context* ContextOf(HGrDevice device) {
    return Dx9GetContext(DeviceId(device));
}

// A profile copied from a built-in one, to change for one test.
inline D3dProfile ProfileLike(const char* name) {
    return *D3dFindProfile(name);
}

}  // namespace Dx9Test
