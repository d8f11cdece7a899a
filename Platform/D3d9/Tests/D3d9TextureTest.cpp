// Textures of the stand-in: creation rules, level sizes and pitches, lock rules, pools and reset.
#include "Platform/D3d9/Tests/D3d9TestDevice.h"

#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class D3dTexture : public D3dTest::D3dDeviceTest {
protected:
    void SetUp() override { Open("modern"); }
    IDirect3DTexture9* Make(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK,
                  m_device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr));
        return texture;
    }
};

TEST_F(D3dTexture, CreationRefusesWhatTheDeviceCannotMake) {
    struct Case {
        const char* what;
        uint32_t width, height, levels, usage, format, pool;
        HRESULT result;
    };
    const Case cases[] = {
        {"full chain", 64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"7 levels of 64", 64, 16, 7, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"8 levels of 64", 64, 16, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"empty", 0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"unknown format", 16, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"dynamic managed", 16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"managed target", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"compressed target", 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT,
         D3DERR_INVALIDCALL},
        {"DXT of 6", 6, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"DXT of 8", 8, 8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3D_OK},
        {"non-power of 2, one level", 24, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3D_OK},
        {"non-power of 2, a chain", 24, 16, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(c.result, m_device->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool,
                                                    &texture, nullptr))
            << c.what;
        EXPECT_EQ(c.result == D3D_OK, texture != nullptr) << c.what;
        if (texture)
            texture->Release();
    }
    // An adapter without conditional non-power-of-2 support takes none at all.
    Open("minimal");
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateTexture(24, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr));
}

TEST_F(D3dTexture, LevelsHalveAndCompressedLevelsArePitchedInBlocks) {
    IDirect3DTexture9* dxt1 = Make(16, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    IDirect3DTexture9* dxt5 = Make(16, 8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED);
    IDirect3DTexture9* rgb = Make(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
    ASSERT_TRUE(dxt1 && dxt5 && rgb);
    ASSERT_EQ(5u, dxt1->GetLevelCount());
    const uint32_t widths[5] = {16, 8, 4, 2, 1}, heights[5] = {8, 4, 2, 1, 1};
    const int32_t dxt1Pitch[5] = {32, 16, 8, 8, 8}, dxt5Pitch[5] = {64, 32, 16, 16, 16},
                  rgbPitch[5] = {32, 16, 8, 4, 2};
    for (uint32_t level = 0; level < 5; ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(D3D_OK, dxt1->GetLevelDesc(level, &desc));
        EXPECT_EQ(widths[level], desc.Width);
        EXPECT_EQ(heights[level], desc.Height);
        EXPECT_EQ(D3DFMT_DXT1, desc.Format);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, dxt1->LockRect(level, &locked, nullptr, 0));
        EXPECT_EQ(dxt1Pitch[level], locked.Pitch) << level;
        std::memset(locked.pBits, 0x5A, size_t(locked.Pitch));  // one row of blocks is writable
        ASSERT_EQ(D3D_OK, dxt1->UnlockRect(level));
        ASSERT_EQ(D3D_OK, dxt5->LockRect(level, &locked, nullptr, 0));
        EXPECT_EQ(dxt5Pitch[level], locked.Pitch) << level;
        ASSERT_EQ(D3D_OK, dxt5->UnlockRect(level));
        ASSERT_EQ(D3D_OK, rgb->LockRect(level, &locked, nullptr, 0));
        EXPECT_EQ(rgbPitch[level], locked.Pitch) << level;
        ASSERT_EQ(D3D_OK, rgb->UnlockRect(level));
    }
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3DERR_INVALIDCALL, dxt1->GetLevelDesc(5, &desc));
    // A rectangle lands where it says: on block boundaries for compressed levels.
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(D3D_OK, dxt5->LockRect(0, &whole, nullptr, 0));
    ASSERT_EQ(D3D_OK, dxt5->UnlockRect(0));
    const D3dRect blocks{4, 4, 16, 8}, unaligned{2, 0, 8, 4};
    ASSERT_EQ(D3D_OK, dxt5->LockRect(0, &part, &blocks, 0));
    EXPECT_EQ(static_cast<uint8_t*>(whole.pBits) + 64 + 16, part.pBits);
    ASSERT_EQ(D3D_OK, dxt5->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, dxt5->LockRect(0, &part, &unaligned, 0));
    dxt1->Release();
    dxt5->Release();
    rgb->Release();
}

TEST_F(D3dTexture, LocksFollowThePoolAndUsage) {
    IDirect3DTexture9* managed = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* dynamic = Make(8, 8, 2, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* video = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* target = Make(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_TRUE(managed && dynamic && video && target);
    D3DLOCKED_RECT locked;
    const D3dRect outside{0, 0, 9, 8}, empty{2, 2, 2, 4};
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(1, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &outside, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &empty, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, video->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->UnlockRect(0));
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, 0));  // not twice
    EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
    // A discarding lock hands out poisoned memory: what was written before is gone.
    ASSERT_EQ(D3D_OK, dynamic->LockRect(0, &locked, nullptr, 0));
    std::memset(locked.pBits, 0x11, 8 * 4);
    ASSERT_EQ(D3D_OK, dynamic->UnlockRect(0));
    ASSERT_EQ(D3D_OK, dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
    EXPECT_EQ(D3D_POISON, static_cast<uint8_t*>(locked.pBits)[0]);
    ASSERT_EQ(D3D_OK, dynamic->UnlockRect(0));
    // Managed textures keep a level of detail and a priority; others do not.
    EXPECT_EQ(0u, managed->SetLOD(3));
    EXPECT_EQ(0u, managed->SetLOD(0));  // clamped to the last level
    EXPECT_EQ(0u, video->SetLOD(1));
    EXPECT_EQ(0u, video->SetLOD(0));
    managed->Release();
    dynamic->Release();
    video->Release();
    target->Release();
}

TEST_F(D3dTexture, DefaultPoolTexturesBlockAResetManagedOnesSurviveIt) {
    IDirect3DTexture9* managed = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* video = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_EQ(D3D_OK, m_device->SetTexture(0, video));
    video->Release();  // the stage still holds it
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    ASSERT_EQ(D3D_OK, m_device->SetTexture(0, nullptr));
    EXPECT_EQ(D3D_OK, m_device->Reset(&m_params));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetTexture(8, managed));  // the adapter has 8 stages
    // A texture bound at the end is the device's own; one still held elsewhere is named.
    ASSERT_EQ(D3D_OK, m_device->SetTexture(1, managed));
    Testing::LogCapture log;
    m_device->Release();
    m_device = nullptr;
    EXPECT_TRUE(
        log.Contains("Device released before its child IDirect3DTexture9 (managed pool, 256 bytes)."));
    managed->Release();
}

}  // namespace
