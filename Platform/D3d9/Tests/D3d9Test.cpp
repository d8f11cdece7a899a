#include "Platform/D3d9/Tests/D3d9TestDevice.h"

#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A device of the stand-in on a profile, made directly.
class D3dStandIn : public D3dTest::D3dDeviceTest {
protected:
    void SetUp() override { Open("modern", D3DCREATE_HARDWARE_VERTEXPROCESSING, true); }
};

TEST_F(D3dStandIn, BufferLocksCheckRangeNestingAndDiscard) {
    IDirect3DVertexBuffer9* still = nullptr;
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &still, nullptr));
    ASSERT_EQ(D3D_OK,
              m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamic, nullptr));
    struct Case {
        const char* what;
        bool isDynamic;
        uint32_t offset, size, flags;
        HRESULT hr;
    };
    // Both buffers hold 64 bytes. Size 0 with offset 0 locks the whole buffer; 60 + 4 ends exactly
    // at 64, and 60 + 8 does not fit. An offset of 65 is refused even though its size is 0.
    const Case cases[] = {
        {"whole", false, 0, 0, 0, D3D_OK},
        {"tail", false, 60, 4, 0, D3D_OK},
        {"past the end", false, 60, 8, 0, D3DERR_INVALIDCALL},
        {"offset past the end", false, 65, 0, 0, D3DERR_INVALIDCALL},
        {"discard on a static buffer", false, 0, 0, D3DLOCK_DISCARD, D3DERR_INVALIDCALL},
        {"no-overwrite on a static buffer", false, 0, 0, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},
        {"discard on a dynamic buffer", true, 0, 0, D3DLOCK_DISCARD, D3D_OK},
    };
    for (const Case& c : cases) {
        IDirect3DVertexBuffer9* buffer = c.isDynamic ? dynamic : still;
        void* data = nullptr;
        EXPECT_EQ(c.hr, buffer->Lock(c.offset, c.size, &data, c.flags)) << c.what;
        // The second lock is refused and does not disturb the first, so a single Unlock closes it
        // and each row finds its buffer unlocked.
        if (c.hr == D3D_OK) {
            EXPECT_EQ(D3DERR_INVALIDCALL, buffer->Lock(0, 0, &data, 0)) << c.what << ": locked twice";
            EXPECT_EQ(D3D_OK, buffer->Unlock());
        }
    }
    // The loop has closed every lock, so this Unlock has no partner.
    EXPECT_EQ(D3DERR_INVALIDCALL, still->Unlock());

    // What a discarding lock hands out is poisoned, not what was written before.
    uint8_t* bytes = nullptr;
    ASSERT_EQ(D3D_OK, dynamic->Lock(0, 0, reinterpret_cast<void**>(&bytes), D3DLOCK_DISCARD));
    // A known pattern, so that old contents showing through the next discard could be told from
    // the poison.
    std::memset(bytes, 0x11, 64);
    dynamic->Unlock();
    ASSERT_EQ(D3D_OK, dynamic->Lock(0, 0, reinterpret_cast<void**>(&bytes), D3DLOCK_DISCARD));
    EXPECT_EQ(D3D_POISON, bytes[0]);
    EXPECT_EQ(D3D_POISON, bytes[63]);
    dynamic->Unlock();

    // A default-pool buffer stops a reset; the managed one survives it.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    dynamic->Release();
    EXPECT_EQ(D3D_OK, m_device->Reset(&m_params));
    void* data = nullptr;
    // The same pointer is used after the reset, without creating the buffer again.
    EXPECT_EQ(D3D_OK, still->Lock(0, 0, &data, 0));
    still->Unlock();
    still->Release();
}

TEST_F(D3dStandIn, ClearsMoveRealPixelsAndNeedWhatTheyName) {
    EXPECT_EQ(D3D_OK, m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                      0xFF336699, 1.0f, 0));
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    // Adds a reference that the test has to give back before the device can be reset.
    ASSERT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    // GetRenderTargetData needs a system memory surface with the size and format of the render
    // target.
    ASSERT_EQ(D3D_OK, m_device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                            nullptr));
    ASSERT_EQ(D3D_OK, m_device->GetRenderTargetData(back, copy));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(&locked, nullptr, 0));
    // 64 pixels of 4 bytes, with no padding at the end of the row.
    EXPECT_EQ(256, locked.Pitch);
    uint32_t pixel;
    // Reads the last pixel, row 31 and column 63, at byte 7936 + 252 = 8188 of 8192, so the clear
    // must have reached the far corner.
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + 31 * 256 + 63 * 4, 4);
    EXPECT_EQ(0xFF336699u, pixel);
    copy->UnlockRect();
    copy->Release();
    // The held back buffer stops a reset.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    back->Release();

    // D16 has depth but no stencil bits, so after the reset a stencil clear names something that
    // is not there while a depth clear still works.
    m_params.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(D3D_OK, m_device->Reset(&m_params));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0));
    EXPECT_EQ(D3D_OK, m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
}

TEST_F(D3dStandIn, ScenesDoNotNestAndTheNthCallFailsOnRequest) {
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->EndScene());
    EXPECT_EQ(D3D_OK, m_device->BeginScene());
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->BeginScene());
    // Presenting is refused while a scene is open.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3D_OK, m_device->EndScene());
    // Counting starts with this request: the Present refused above does not count, the next one
    // passes and the one after it fails. The failure happens once, as the third Present shows.
    D3dFailCall("Present", 2, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(D3D_OK, m_device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, m_device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(D3D_OK, m_device->Present(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(D3dStandIn, CreationChecksFlagsAgainstTheAdapter) {
    // A local copy that stays alive until D3dUseProfile(nullptr) below has ended its use.
    D3dProfile minimal = *D3dFindProfile("minimal");
    D3dUseProfile(&minimal);
    HD3dLib lib = D3dLoadLibrary("d3d9.dll");
    auto create = reinterpret_cast<Direct3DCreate9Proc>(D3dGetProcAddress(lib, "Direct3DCreate9"));
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, d3d);
    D3DPRESENT_PARAMETERS params = m_params;
    // This adapter does not take D24S8, as the last creation below shows. D16 keeps the depth
    // format from being the reason why the flag cases fail.
    params.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice9* device = nullptr;
    struct Case {
        uint32_t flags;
        HRESULT hr;
    };
    // Two kinds of refusal: flags that are well formed but beyond this adapter give
    // D3DERR_NOTAVAILABLE, while naming both kinds of vertex processing, or neither, gives
    // D3DERR_INVALIDCALL.
    const Case cases[] = {
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DERR_NOTAVAILABLE},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {0, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hr, d3d->CreateDevice(0, D3DDEVTYPE_HAL, this, c.flags, &params, &device)) << c.flags;
    // Only the depth format is at fault now, as software vertex processing alone is a valid
    // choice.
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    EXPECT_EQ(D3DERR_NOTAVAILABLE, d3d->CreateDevice(0, D3DDEVTYPE_HAL, this,
                                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    d3d->Release();
    EXPECT_EQ(nullptr, D3dLoadLibrary("dxgi.dll"));
    // With no profile in use even d3d9.dll cannot be loaded, the same name that loaded under the
    // minimal profile above.
    D3dUseProfile(nullptr);
    EXPECT_EQ(nullptr, D3dLoadLibrary("d3d9.dll"));
}

}  // namespace

namespace {

TEST_F(D3dStandIn, ADeviceReleasedBeforeItsChildrenNamesEachOne) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK,
              m_device->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr));
    IDirect3DSurface9* surface = nullptr;
    // 4 * 2 pixels of 4 bytes make the 32 bytes named in the log.
    ASSERT_EQ(D3D_OK, m_device->CreateOffscreenPlainSurface(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                            &surface, nullptr));
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, 0, &back));  // the device's own, held
    // Has to exist before the release, which is when the messages are written.
    Testing::LogCapture log;
    m_device->Release();
    // The test has given up the fixture's reference, so the pointer must not be used again.
    m_device = nullptr;
    EXPECT_TRUE(
        log.Contains("Device released before its child IDirect3DVertexBuffer9 (default pool, 256 bytes)."));
    EXPECT_TRUE(
        log.Contains("Device released before its child IDirect3DSurface9 (system memory pool, 32 bytes)."));
    // Each match adds 1. A total of 2 shows that the back buffer, though still held, is not
    // reported as a child.
    uint32_t named = 0;
    for (const auto& line : log.Lines())
        named += line.text.find("Device released before its child") != std::string::npos;
    EXPECT_EQ(2u, named);
    // The children are released after their device, so their Release has to work without it.
    buffer->Release();
    surface->Release();
    back->Release();
}

}  // namespace
