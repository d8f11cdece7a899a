// Textures of the stand-in: creation rules, level sizes and pitches, lock rules, pools and reset.
#include "Platform/D3d9/Tests/D3d9TestDevice.h"

#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks texture behaviour through the Direct3D 9 interfaces: which creations are refused, how
// levels are laid out and locked, what blocks a reset, and how calls are counted and made to fail.
// The fixture supplies an open device, Make turns a list of creation arguments into a texture, and
// the tests then work on its levels directly or through level surfaces. References are counted by
// hand: whatever a test creates or fetches it must release, because the base class expects no live
// objects at teardown. The order of releases matters too, since a default-pool object that is
// still held makes Reset fail.
class D3dTexture : public D3dTest::D3dDeviceTest {
protected:
    // GoogleTest runs this before each test body, so a device is already open there. A test that
    // needs another adapter calls Open again, which closes this device first.
    void SetUp() override { Open("modern"); }
    // For creations that are expected to work. The caller owns the one reference returned and must
    // release it.
    IDirect3DTexture9* Make(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool) {
        // Starts as null so that a failed creation can be noticed by the caller's own ASSERT on
        // the pointer.
        IDirect3DTexture9* texture = nullptr;
        // EXPECT and not ASSERT: a GoogleTest ASSERT returns without a value, which does not
        // compile in a method that returns a pointer.
        EXPECT_EQ(D3D_OK,
                  m_device->CreateTexture(width, height, levels, usage, format, pool, &texture, nullptr));
        return texture;
    }
};

// Runs a table of creation arguments against the "modern" adapter, then repeats one accepted row
// on "minimal" to show that the rule about odd sizes depends on the adapter.
TEST_F(D3dTexture, CreationRefusesWhatTheDeviceCannotMake) {
    struct Case {
        // Printed when a row fails, since the loop would otherwise not tell which row it was.
        const char* what;
        uint32_t width, height, levels, usage, format, pool;
        HRESULT result;
    };
    // A level count of 0 asks for the full chain down to 1 x 1. The longer side decides its
    // length: 64 x 16 goes 64, 32, 16, 8, 4, 2, 1, which is 7 levels, so 7 is accepted and 8 is
    // refused. DXT formats store 4 x 4 blocks, so a width of 6 fails where 8 passes. 24 x 16
    // passes with one level but not with a chain.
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
        // The pointer must agree with the result: set on success and still null after a refusal.
        EXPECT_EQ(c.result == D3D_OK, texture != nullptr) << c.what;
        if (texture)
            texture->Release();
    }
    // An adapter without conditional non-power-of-2 support takes none at all.
    Open("minimal");
    // Same arguments as the accepted 24 x 16 row above, so the adapter is the one thing that
    // differs.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateTexture(24, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr));
}

// Walks three full chains of the same size side by side. All have 5 levels (16, 8, 4, 2, 1), so
// one loop index serves the three textures.
TEST_F(D3dTexture, LevelsHalveAndCompressedLevelsArePitchedInBlocks) {
    IDirect3DTexture9* dxt1 = Make(16, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    IDirect3DTexture9* dxt5 = Make(16, 8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED);
    IDirect3DTexture9* rgb = Make(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM);
    ASSERT_TRUE(dxt1 && dxt5 && rgb);
    ASSERT_EQ(5u, dxt1->GetLevelCount());
    // Each side halves on its own and stops at 1: the height reaches 1 at level 3 and stays there
    // while the width goes from 2 to 1.
    const uint32_t widths[5] = {16, 8, 4, 2, 1}, heights[5] = {8, 4, 2, 1, 1};
    // A compressed pitch is the number of blocks across times the block size, 8 bytes for DXT1 and
    // 16 for DXT5. Width 16 is 4 blocks, so 32 and 64 bytes; widths 2 and 1 still take a whole
    // block, so the pitch stops falling at 8 and 16. R5G6B5 is 2 bytes a pixel with no padding,
    // down to 2 bytes for the last level.
    const int32_t dxt1Pitch[5] = {32, 16, 8, 8, 8}, dxt5Pitch[5] = {64, 32, 16, 16, 16},
                  rgbPitch[5] = {32, 16, 8, 4, 2};
    for (uint32_t level = 0; level < 5; ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(D3D_OK, dxt1->GetLevelDesc(level, &desc));
        EXPECT_EQ(widths[level], desc.Width);
        EXPECT_EQ(heights[level], desc.Height);
        EXPECT_EQ(D3DFMT_DXT1, desc.Format);
        D3DLOCKED_RECT locked;
        // Each lock is undone before the next use of the same level, as a level that is still
        // locked refuses another lock.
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
    // Levels count from 0, so with 5 of them index 5 is the first one out of range.
    EXPECT_EQ(D3DERR_INVALIDCALL, dxt1->GetLevelDesc(5, &desc));
    // A rectangle lands where it says: on block boundaries for compressed levels.
    D3DLOCKED_RECT whole, part;
    // Locks the whole level just to learn where its memory starts. The address is compared after
    // the unlock but not read through, and the comparison relies on the next lock giving out the
    // same memory.
    ASSERT_EQ(D3D_OK, dxt5->LockRect(0, &whole, nullptr, 0));
    ASSERT_EQ(D3D_OK, dxt5->UnlockRect(0));
    // Rectangles are left, top, right, bottom. The first starts at a multiple of 4 both ways; the
    // second has its left edge at 2, inside a block.
    const D3dRect blocks{4, 4, 16, 8}, unaligned{2, 0, 8, 4};
    ASSERT_EQ(D3D_OK, dxt5->LockRect(0, &part, &blocks, 0));
    // Top 4 is one row of blocks down, 64 bytes, and left 4 is one block across, 16 bytes, so the
    // pointer is 80 bytes into the level.
    EXPECT_EQ(static_cast<uint8_t*>(whole.pBits) + 64 + 16, part.pBits);
    ASSERT_EQ(D3D_OK, dxt5->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, dxt5->LockRect(0, &part, &unaligned, 0));
    dxt1->Release();
    dxt5->Release();
    rgb->Release();
}

// Makes one texture for each combination of pool and usage that has its own lock rule, and tries
// on it the locks that must be refused as well as those that must work.
TEST_F(D3dTexture, LocksFollowThePoolAndUsage) {
    IDirect3DTexture9* managed = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* dynamic = Make(8, 8, 2, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* video = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* target = Make(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_TRUE(managed && dynamic && video && target);
    D3DLOCKED_RECT locked;
    // The level is 8 x 8: the first rectangle reaches one pixel too far to the right, the second
    // has equal left and right edges and so covers nothing.
    const D3dRect outside{0, 0, 9, 8}, empty{2, 2, 2, 4};
    // Discarding is refused here because the texture was not made with D3DUSAGE_DYNAMIC; the
    // dynamic one below accepts the same flag.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(1, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &outside, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &empty, 0));
    // A default-pool texture can be locked here when it is dynamic, but neither as a plain one nor
    // as a render target.
    EXPECT_EQ(D3DERR_INVALIDCALL, video->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));
    // Nothing is locked yet: the refused locks above must not have left the level marked as
    // locked.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->UnlockRect(0));
    ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, 0));  // not twice
    EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
    // A discarding lock hands out poisoned memory: what was written before is gone.
    ASSERT_EQ(D3D_OK, dynamic->LockRect(0, &locked, nullptr, 0));
    // One row of 8 pixels at 4 bytes each. The value differs from the poison byte expected below,
    // so old contents cannot pass for poison.
    std::memset(locked.pBits, 0x11, 8 * 4);
    ASSERT_EQ(D3D_OK, dynamic->UnlockRect(0));
    ASSERT_EQ(D3D_OK, dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD));
    // Code that discards and then reads, or fills only part of the level, meets this byte instead
    // of its old data.
    EXPECT_EQ(D3D_POISON, static_cast<uint8_t*>(locked.pBits)[0]);
    ASSERT_EQ(D3D_OK, dynamic->UnlockRect(0));
    // Managed textures keep a level of detail and a priority; others do not.
    EXPECT_EQ(0u, managed->SetLOD(3));
    EXPECT_EQ(0u, managed->SetLOD(0));  // clamped to the last level
    // The default-pool texture ignores the 1, as the second call shows by still returning 0.
    EXPECT_EQ(0u, video->SetLOD(1));
    EXPECT_EQ(0u, video->SetLOD(0));
    managed->Release();
    dynamic->Release();
    video->Release();
    target->Release();
}

// Follows the references a device holds through its stages: first as a reason for Reset to fail,
// then as what must not be mistaken for a leak when the device goes away.
TEST_F(D3dTexture, DefaultPoolTexturesBlockAResetManagedOnesSurviveIt) {
    IDirect3DTexture9* managed = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DTexture9* video = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_EQ(D3D_OK, m_device->SetTexture(0, video));
    video->Release();  // the stage still holds it
    // The test has given up its own reference, so it is the binding to stage 0 that keeps the
    // default-pool texture alive and the reset refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    // Unbinding drops the last reference and destroys the texture, which clears the way for the
    // reset.
    ASSERT_EQ(D3D_OK, m_device->SetTexture(0, nullptr));
    EXPECT_EQ(D3D_OK, m_device->Reset(&m_params));
    D3DLOCKED_RECT locked;
    // The managed texture was held across the reset and must still be usable without being made
    // again.
    EXPECT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
    // Stages count from 0, so 7 is the last one and 8 is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetTexture(8, managed));  // the adapter has 8 stages
    // A texture bound at the end is the device's own; one still held elsewhere is named.
    ASSERT_EQ(D3D_OK, m_device->SetTexture(1, managed));
    // Must exist before the device is released, as the message is written during that release.
    Testing::LogCapture log;
    m_device->Release();
    // Close, run at teardown, releases any device pointer that is not null; without this line it
    // would release the device a second time.
    m_device = nullptr;
    EXPECT_TRUE(
        log.Contains("Device released before its child IDirect3DTexture9 (managed pool, 256 bytes)."));
    // The test's own reference outlived the device, which is what the message reports; 256 bytes
    // are 8 x 8 pixels of 4 bytes. It still has to be dropped for the live object count to reach
    // zero.
    managed->Release();
}

// Takes surfaces from the levels of three textures and shows that surface and texture share
// pixels, lock state and lifetime. The colour travels from the back buffer to the target's level
// and on to the system memory copy, where it can be read.
TEST_F(D3dTexture, LevelSurfacesShareTheLevelsMemoryAndHoldTheTexture) {
    IDirect3DTexture9* target = Make(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* copy = Make(64, 32, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture9* managed = Make(16, 8, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    ASSERT_TRUE(target && copy && managed);
    IDirect3DSurface9 *back = nullptr, *targetLevel = nullptr, *copyLevel = nullptr, *level1 = nullptr;
    ASSERT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, 0, &back));
    ASSERT_EQ(D3D_OK, target->GetSurfaceLevel(0, &targetLevel));
    ASSERT_EQ(D3D_OK, copy->GetSurfaceLevel(0, &copyLevel));
    ASSERT_EQ(D3D_OK, managed->GetSurfaceLevel(1, &level1));
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, level1->GetDesc(&desc));
    // Level 1 of a 16 x 8 texture is half of each side, 8 x 4; format and pool come from the
    // texture.
    EXPECT_EQ(8u, desc.Width);
    EXPECT_EQ(4u, desc.Height);
    EXPECT_EQ(D3DFMT_R5G6B5, desc.Format);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    IDirect3DSurface9* none = nullptr;
    // 16 x 8 has 5 levels, so index 5 is refused and the pointer must stay null.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->GetSurfaceLevel(5, &none));
    EXPECT_EQ(nullptr, none);

    // Pixels drawn into the target's level surface are the texture's, and a read-back into the
    // copy's level surface lands in the copy's level.
    ASSERT_EQ(D3D_OK, m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0));
    // Clear filled the current render target, which is the back buffer; this copies it into the
    // texture, which cannot be locked itself and is therefore read back by the next call.
    ASSERT_EQ(D3D_OK, m_device->StretchRect(back, nullptr, targetLevel, nullptr, D3DTEXF_NONE));
    ASSERT_EQ(D3D_OK, m_device->GetRenderTargetData(targetLevel, copyLevel));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, copy->LockRect(0, &locked, nullptr, 0));
    uint32_t pixel = 0;
    // Reads the last pixel of the 64 x 32 level, row 31 and column 63, so a copy that stopped
    // short would show. Rows are stepped by the pitch and columns by 4 bytes.
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + 31 * locked.Pitch + 63 * 4, 4);
    EXPECT_EQ(0xFF336699u, pixel);
    // The level is locked whichever way it was reached.
    EXPECT_EQ(D3DERR_INVALIDCALL, copyLevel->LockRect(&locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->GetRenderTargetData(targetLevel, copyLevel));
    ASSERT_EQ(D3D_OK, copy->UnlockRect(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, targetLevel->LockRect(&locked, nullptr, 0));  // a render target
    ASSERT_EQ(D3D_OK, level1->LockRect(&locked, nullptr, 0));
    EXPECT_EQ(16, locked.Pitch);
    static_cast<uint8_t*>(locked.pBits)[0] = 0xA5;
    // The other way round: locked through the surface, refused through the texture. The byte
    // written under the first lock is then found again through the second.
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(1, &locked, nullptr, 0));
    ASSERT_EQ(D3D_OK, level1->UnlockRect());
    ASSERT_EQ(D3D_OK, managed->LockRect(1, &locked, nullptr, 0));
    EXPECT_EQ(0xA5, static_cast<uint8_t*>(locked.pBits)[0]);
    ASSERT_EQ(D3D_OK, managed->UnlockRect(1));

    // A held level surface keeps its default-pool texture, so the device cannot reset.
    EXPECT_EQ(1u, target->Release());
    back->Release();
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    // Lets go of the surface and with it the texture. The copy and the managed texture are still
    // held here, and neither their pools nor their surfaces stand in the way of the reset.
    targetLevel->Release();
    EXPECT_EQ(D3D_OK, m_device->Reset(&m_params));
    copyLevel->Release();
    level1->Release();
    copy->Release();
    managed->Release();
}

// Repeats the creation, lock, reset and leak checks for cubes, where a level is addressed by face
// and index together.
TEST_F(D3dTexture, CubeTexturesFollowTheRulesOfTwoDimensionalOnes) {
    struct Case {
        const char* what;
        uint32_t edge, levels, usage, format, pool;
        HRESULT result;
    };
    // An edge of 16 gives 5 levels, so 6 are refused. An edge of 24 is refused even with one
    // level, unlike the 24 x 16 two-dimensional texture, which this adapter accepts.
    const Case cases[] = {
        {"full chain", 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
        {"6 levels of 16", 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"empty", 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"edge not a power of 2", 24, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {"target", 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
        {"managed target", 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
         D3DERR_INVALIDCALL},
        {"DXT of 8", 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3D_OK},
        {"depth", 16, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(c.result,
                  m_device->CreateCubeTexture(c.edge, c.levels, c.usage, c.format, c.pool, &cube, nullptr))
            << c.what;
        EXPECT_EQ(c.result == D3D_OK, cube != nullptr) << c.what;
        if (cube)
            cube->Release();
    }

    // Every face has its own levels, reached by locks and by surfaces alike.
    IDirect3DCubeTexture9 *cube = nullptr, *video = nullptr, *dynamic = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    ASSERT_EQ(D3D_OK,
              m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr));
    ASSERT_EQ(D3D_OK, m_device->CreateCubeTexture(8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                  &dynamic, nullptr));
    // An edge of 8 gives 8, 4, 2 and 1, hence 4 levels with level 2 being 2 x 2.
    ASSERT_EQ(4u, cube->GetLevelCount());
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, cube->GetLevelDesc(2, &desc));
    EXPECT_EQ(2u, desc.Width);
    EXPECT_EQ(2u, desc.Height);
    D3DLOCKED_RECT locked;
    // All six faces are locked at the same time, which shows that a lock belongs to one face and
    // level and not to the whole cube.
    for (uint32_t face = D3DCUBEMAP_FACE_POSITIVE_X; face <= D3DCUBEMAP_FACE_NEGATIVE_Z; ++face) {
        ASSERT_EQ(D3D_OK, cube->LockRect(face, 1, &locked, nullptr, 0));
        EXPECT_EQ(16, locked.Pitch);
        // Level 1 is 4 x 4 pixels of 4 bytes, so 64 bytes fill it. The value differs by face, 0x10
        // to 0x15, so faces that shared memory would be found out below.
        std::memset(locked.pBits, int(0x10 + face), 16 * 4);
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->LockRect(0, 1, &locked, nullptr, 0));  // not twice
    for (uint32_t face = 0; face < 6; ++face)
        ASSERT_EQ(D3D_OK, cube->UnlockRect(face, 1));
    for (uint32_t face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(D3D_OK, cube->GetCubeMapSurface(face, 1, &surface));
        ASSERT_EQ(D3D_OK, surface->LockRect(&locked, nullptr, 0));
        // Byte 63 is the last of the level; for face 3 it must be 0x13. It was written through the
        // cube and is read through the surface.
        EXPECT_EQ(0x10 + face, static_cast<uint8_t*>(locked.pBits)[4 * 16 - 1]) << face;
        ASSERT_EQ(D3D_OK, surface->UnlockRect());
        surface->Release();
    }
    IDirect3DSurface9* none = nullptr;
    // Faces run from 0 to 5 and levels from 0 to 3, so face 6 and level 4 are the first values
    // refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->GetCubeMapSurface(6, 0, &none));
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->GetCubeMapSurface(0, 4, &none));
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->LockRect(6, 0, &locked, nullptr, 0));
    // Level 0 of this face was not locked; the earlier locks were on level 1.
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->UnlockRect(0, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->AddDirtyRect(6, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL, video->LockRect(0, 0, &locked, nullptr, 0));
    ASSERT_EQ(D3D_OK, dynamic->LockRect(3, 0, &locked, nullptr, D3DLOCK_DISCARD));
    EXPECT_EQ(D3D_POISON, static_cast<uint8_t*>(locked.pBits)[0]);
    ASSERT_EQ(D3D_OK, dynamic->UnlockRect(3, 0));
    EXPECT_EQ(0u, cube->SetLOD(2));
    // Returns the 2 stored by the call before it: with 4 levels, 2 is within range and is not
    // clamped.
    EXPECT_EQ(2u, cube->SetLOD(0));

    // A cube binds to a stage; default-pool cubes block a reset, managed ones survive it and are
    // named when they outlive the device: six faces of 8, 4, 2 and 1 pixels.
    ASSERT_EQ(D3D_OK, m_device->SetTexture(0, cube));
    dynamic->Release();
    // The dynamic cube is gone, but the other default-pool cube is still held and is enough to
    // refuse the reset. The managed cube stays bound to stage 0 throughout.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&m_params));
    video->Release();
    EXPECT_EQ(D3D_OK, m_device->Reset(&m_params));
    Testing::LogCapture log;
    m_device->Release();
    m_device = nullptr;
    // 2040 bytes are 64 + 16 + 4 + 1 = 85 pixels a face, times 4 bytes, times 6 faces.
    EXPECT_TRUE(
        log.Contains("Device released before its child IDirect3DCubeTexture9 (managed pool, 2040 bytes)."));
    cube->Release();

    // An adapter without cube maps makes none and says so.
    Open("minimal");
    EXPECT_EQ(D3DERR_NOTAVAILABLE, m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                            D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8));
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
}

// Asks the adapter which depth formats go with which colour formats, then checks that creating a
// texture agrees with what CheckDeviceFormat promised, and last that a depth texture cannot be
// used as a colour one.
TEST_F(D3dTexture, DepthFormatsMatchTargetsPerAdapter) {
    struct Case {
        const char* profile;
        uint32_t colour, depth;
        HRESULT result;
    };
    const Case matches[] = {
        {"modern", D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3D_OK},
        {"modern", D3DFMT_R5G6B5, D3DFMT_D24S8, D3D_OK},
        {"modern", D3DFMT_A8R8G8B8, D3DFMT_INTZ, D3D_OK},
        {"modern", D3DFMT_DXT1, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
        {"modern", D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {"nvidia", D3DFMT_X8R8G8B8, D3DFMT_INTZ, D3DERR_NOTAVAILABLE},
        {"minimal", D3DFMT_R5G6B5, D3DFMT_D16, D3D_OK},
        {"minimal", D3DFMT_X8R8G8B8, D3DFMT_D16, D3DERR_NOTAVAILABLE},
        {"minimal", D3DFMT_X8R8G8B8, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : matches) {
        // Each row opens its own device, since the answers depend on the profile chosen when the
        // device is made.
        Open(c.profile);
        EXPECT_EQ(c.result,
                  m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.colour, c.depth))
            << c.profile << " " << c.colour << " " << c.depth;
    }
    // An adapter index that does not exist is a bad call, not an unsupported format, so the result
    // differs from the table's D3DERR_NOTAVAILABLE.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_d3d->CheckDepthStencilMatch(3, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16));

    // INTZ is a depth texture: only where the adapter has it, 2-D, in video memory, as a depth
    // buffer.
    struct Format {
        const char* profile;
        uint32_t usage, type, format;
        HRESULT result;
    };
    // The first row is the one accepted combination; the next rows change the usage, the type, the
    // format or the adapter and must each lose support. The D3DRTYPE_SURFACE row without a usage
    // is refused as a bad call instead.
    const Format formats[] = {
        {"modern", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3D_OK},
        {"modern", 0, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3DERR_NOTAVAILABLE},
        {"modern", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3DERR_NOTAVAILABLE},
        {"modern", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_CUBETEXTURE, D3DFMT_INTZ, D3DERR_NOTAVAILABLE},
        {"modern", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {"modern", 0, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
        {"intel", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ, D3DERR_NOTAVAILABLE},
    };
    for (const Format& f : formats) {
        Open(f.profile);
        EXPECT_EQ(f.result,
                  m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, f.usage, f.type, f.format))
            << f.profile << " " << f.usage << " " << f.type << " " << f.format;
        IDirect3DTexture9* texture = nullptr;
        // Cube and surface rows cannot be tried with CreateTexture, so they stop at the query.
        if (f.type == D3DRTYPE_TEXTURE) {
            // The two calls word a refusal differently: the query says D3DERR_NOTAVAILABLE where
            // the creation says D3DERR_INVALIDCALL, so the expected result is translated.
            EXPECT_EQ(
                f.result == D3D_OK ? D3D_OK : D3DERR_INVALIDCALL,
                m_device->CreateTexture(8, 8, 1, f.usage, f.format, D3DPOOL_DEFAULT, &texture, nullptr));
            if (texture)
                texture->Release();
        }
    }

    // A depth texture is neither locked nor drawn into as colour.
    Open("modern");
    IDirect3DTexture9* depth = Make(64, 32, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ, D3DPOOL_DEFAULT);
    ASSERT_NE(nullptr, depth);
    IDirect3DSurface9 *back = nullptr, *level = nullptr;
    ASSERT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, 0, &back));
    ASSERT_EQ(D3D_OK, depth->GetSurfaceLevel(0, &level));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3DERR_INVALIDCALL, depth->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->StretchRect(back, nullptr, level, nullptr, D3DTEXF_NONE));
    level->Release();
    back->Release();
    depth->Release();
}

// Arms failures by call name and shows that an armed call returns the given error, leaves its
// output pointer alone and is counted like any other.
TEST_F(D3dTexture, NewCallsAreCountedAndTakeFaults) {
    IDirect3DTexture9* texture = Make(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_NE(nullptr, texture);
    IDirect3DCubeTexture9* cube = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3dFailCall("GetSurfaceLevel", 1, D3DERR_OUTOFVIDEOMEMORY);
    D3dFailCall("CreateCubeTexture", 1, D3DERR_OUTOFVIDEOMEMORY);
    // The number says which call fails, counted from here: 2 lets the next call through and fails
    // the one after it.
    D3dFailCall("CheckDepthStencilMatch", 2, D3DERR_DRIVERINTERNALERROR);
    // Kept as a starting point, so the test depends on the difference and not on calls made
    // earlier.
    const uint32_t matches = D3dCallCount("CheckDepthStencilMatch");
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, texture->GetSurfaceLevel(0, &surface));
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY,
              m_device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    EXPECT_EQ(D3D_OK, m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                                    D3DFMT_D24S8));
    EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, m_d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                        D3DFMT_X8R8G8B8, D3DFMT_D24S8));
    // Both calls count, the one that worked and the one that was made to fail.
    EXPECT_EQ(matches + 2, D3dCallCount("CheckDepthStencilMatch"));
    EXPECT_EQ(nullptr, surface);
    EXPECT_EQ(nullptr, cube);
    texture->Release();
}

}  // namespace

namespace {

// Sets render targets and depth surfaces on the device and reads its recorded state after each
// call, to show that a refused call leaves the previous surface in place.
TEST_F(D3dTexture, TargetsAndDepthSurfacesAreSetOnlyWhereTheyFit) {
    IDirect3DTexture9* colour = Make(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DTexture9* plain = Make(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_TRUE(colour && plain);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* notTarget = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(D3D_OK, colour->GetSurfaceLevel(0, &target));
    ASSERT_EQ(D3D_OK, plain->GetSurfaceLevel(0, &notTarget));
    // Refused for the format, which is a colour one; the next call is refused for its width of 0.
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateDepthStencilSurface(64, 64, D3DFMT_A8R8G8B8, 0, 0, 1, &depth, nullptr));
    EXPECT_EQ(D3DERR_INVALIDCALL,
              m_device->CreateDepthStencilSurface(0, 64, D3DFMT_D24S8, 0, 0, 1, &depth, nullptr));
    ASSERT_EQ(D3D_OK, m_device->CreateDepthStencilSurface(128, 96, D3DFMT_D24S8, 0, 0, 1, &depth, nullptr));
    // Points at the device's own state, so later reads through it show the effect of the calls
    // made in between.
    const D3dDeviceState* state = D3dGetDeviceState(m_device);
    // Borrowed: no reference is taken for this pointer, so unlike the other surfaces it is not
    // released here.
    IDirect3DSurface9* back = state->renderTarget;
    ASSERT_NE(nullptr, back);

    const struct {
        const char* what;
        uint32_t index;
        IDirect3DSurface9* surface;
        // The accepted row has to come first: it puts the texture's surface in place, and the
        // refused rows after it are checked against that surface.
        HRESULT hr;
    } targets[] = {{"texture target", 0, target, D3D_OK},
                   {"second slot", 1, target, D3DERR_INVALIDCALL},
                   {"no target", 0, nullptr, D3DERR_INVALIDCALL},
                   {"plain texture", 0, notTarget, D3DERR_INVALIDCALL},
                   {"depth surface", 0, depth, D3DERR_INVALIDCALL}};
    for (const auto& row : targets) {
        EXPECT_EQ(row.hr, m_device->SetRenderTarget(row.index, row.surface)) << row.what;
        EXPECT_EQ(target, state->renderTarget) << row.what;  // a refused call changes nothing
    }
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetDepthStencilSurface(target));
    EXPECT_EQ(D3D_OK, m_device->SetDepthStencilSurface(depth));
    EXPECT_EQ(depth, state->depthStencil);
    // Null is a valid depth surface and means none, while slot 0 of the render targets refuses
    // null. It also drops the device's hold on the surface, which matters for the reset below.
    EXPECT_EQ(D3D_OK, m_device->SetDepthStencilSurface(nullptr));
    EXPECT_EQ(nullptr, state->depthStencil);

    // Faults land on the Nth call, and every call is counted.
    const uint32_t sets = D3dCallCount("SetRenderTarget");
    D3dFailCall("SetRenderTarget", 2, D3DERR_DRIVERINTERNALERROR);
    D3dFailCall("CreateDepthStencilSurface", 1, D3DERR_OUTOFVIDEOMEMORY);
    D3dFailCall("SetDepthStencilSurface", 1, D3DERR_INVALIDCALL);
    IDirect3DSurface9* more = nullptr;
    EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY,
              m_device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, 0, 0, 1, &more, nullptr));
    EXPECT_EQ(nullptr, more);
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetDepthStencilSurface(depth));
    // First call after arming, so it passes. It also takes the texture's surface off the device,
    // which would otherwise keep that default-pool texture alive and block the reset below.
    EXPECT_EQ(D3D_OK, m_device->SetRenderTarget(0, back));
    EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, m_device->SetRenderTarget(0, target));
    EXPECT_EQ(back, state->renderTarget);
    EXPECT_EQ(sets + 2, D3dCallCount("SetRenderTarget"));

    // A depth surface is default-pool memory: it blocks a reset until released.
    target->Release();
    notTarget->Release();
    colour->Release();
    plain->Release();
    // A copy, because the state is reached through a pointer to const while Reset takes parameters
    // it may write to.
    D3DPRESENT_PARAMETERS params = state->params;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->Reset(&params));
    depth->Release();
    EXPECT_EQ(D3D_OK, m_device->Reset(&params));
    IDirect3DSurface9* newBack = nullptr;
    ASSERT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &newBack));
    // After the reset the device draws into its new back buffer again, whatever target was set
    // before.
    EXPECT_EQ(newBack, state->renderTarget);
    newBack->Release();
}

}  // namespace
