// Compressed textures reach the device level by level: libsquish decodes what the core wrote into
// each locked level exactly as it decodes the blocks the texture was made from, which pins the
// pitch and the level each write goes to.
#include "Engine/Gr/Dx9/Tests/Dx9ShaderTestEnv.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <squish.h>

#include <cstdlib>
#include <vector>

namespace {

using Dx9Test::Dx9ShaderFixture;

class Dx9TexturePeer : public Dx9ShaderFixture {};

// Each level is compressed from its own picture, so one level written in another's place shows up
// as a mismatch. One pass of the outer loop creates, checks and releases the texture of one
// format, all on the same device.
TEST_F(Dx9TexturePeer, EveryCompressedLevelDecodesAsTheCoresImage) {
    struct Format {
        uint32_t grFormat;
        int squishFlags;
        uint32_t d3dFormat;
    } formats[] = {
        {GR_FORMAT_DXT1, squish::kDxt1, D3DFMT_DXT1},
        {GR_FORMAT_DXT5, squish::kDxt5, D3DFMT_DXT5},
    };
    // The smallest level, 4 by 4, is exactly one block, so size / 4 below is at least 1 and needs
    // no rounding up.
    constexpr uint32_t SIZE = 16;
    constexpr uint32_t LEVELS = 3;  // 16, 8, 4
    for (const Format& f : formats) {
        SCOPED_TRACE(f.grFormat);
        // bits holds raw pointers into these vectors. Each vector gets its size before its pointer
        // is taken and lives until the end of the pass, so the pointers outlast the texture
        // handle.
        std::vector<std::vector<uint8_t>> blocks(LEVELS);
        std::vector<std::vector<uint8_t>> expected(LEVELS);
        uint8_t* bits[LEVELS];
        for (uint32_t level = 0; level < LEVELS; ++level) {
            const int size = int(SIZE >> level);
            std::vector<uint8_t> rgba(size_t(size) * size * 4);
            // The level term keeps the pictures apart: byte 0 is 0, 91 and 182 at levels 0, 1 and
            // 2.
            for (size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = uint8_t((i * 37 + level * 91) ^ (i >> 3));
            blocks[level].resize(size_t(squish::GetStorageRequirements(size, size, f.squishFlags)));
            squish::CompressImage(rgba.data(), size, size, blocks[level].data(), f.squishFlags);
            // DXT compression is lossy, so the reference is the decoded blocks and not rgba, which
            // would differ even after a perfect upload.
            expected[level].resize(rgba.size());
            squish::DecompressImage(expected[level].data(), size, size, blocks[level].data(), f.squishFlags);
            bits[level] = blocks[level].data();
        }
        HGrTexture handle = GrTextureCreate(bits, f.grFormat, {SIZE, SIZE}, LEVELS, 0);
        ASSERT_NE(nullptr, handle);
        // Taken while the handle is open, because the last check of the pass looks the id up after
        // the handle is closed.
        const uint32_t id = Dx9Test::TextureId(handle);
        DxTextureGet(m_context, id);
        IDirect3DTexture9* texture = DxTextureObject(m_context, id);
        ASSERT_NE(nullptr, texture);
        ASSERT_LE(LEVELS, texture->GetLevelCount());  // the core may add the smaller levels
        for (uint32_t level = 0; level < LEVELS; ++level) {
            SCOPED_TRACE(level);
            const int size = int(SIZE >> level);
            D3DSURFACE_DESC desc{};
            ASSERT_EQ(D3D_OK, texture->GetLevelDesc(level, &desc));
            EXPECT_EQ(f.d3dFormat, desc.Format);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(D3D_OK, texture->LockRect(level, &locked, nullptr, 0));
            // squish reads the blocks of a level one block row after another.
            std::vector<uint8_t> packed;
            // A block covers 4 by 4 texels in 8 bytes for DXT1 and 16 for DXT5, so a 16-texel row
            // of blocks is 32 or 64 bytes.
            const size_t rowBytes = size_t(size / 4) * (f.squishFlags == squish::kDxt1 ? 8 : 16);
            for (int row = 0; row < size / 4; ++row) {
                // For compressed formats Pitch steps one row of blocks, not one row of texels. It
                // may be larger than rowBytes, so rows are copied singly to leave any padding out.
                const auto* from = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch;
                packed.insert(packed.end(), from, from + rowBytes);
            }
            texture->UnlockRect(level);
            std::vector<uint8_t> decoded(expected[level].size());
            squish::DecompressImage(decoded.data(), size, size, packed.data(), f.squishFlags);
            // The largest difference over all channel bytes: 1 passes, 2 fails.
            int worst = 0;
            for (size_t i = 0; i < decoded.size(); ++i)
                worst = std::max(worst, std::abs(int(decoded[i]) - int(expected[level][i])));
            EXPECT_LE(worst, 1);
        }
        HandleClose(reinterpret_cast<HandleRec*>(handle));
        // The device object is expected to be gone only after both the close and this flush.
        GrDeviceFlush(m_device);
        EXPECT_EQ(nullptr, DxTextureObject(m_context, id));
    }
}

// Each face of a cube texture goes to its own face: every face's blocks differ, so a face or
// level written in the wrong place decodes wrong. Without mip-mapped cubes only the top level is made.
TEST_F(Dx9TexturePeer, EveryCubeFaceDecodesAsItsOwnImage) {
    constexpr uint32_t SIZE = 8;
    constexpr uint32_t LEVELS = 2;  // 8, 4
    std::vector<uint8_t> expected[6][LEVELS];
    // Indexed by face, then level. The create call below passes the ownership flag, so the test
    // neither frees nor reads these blocks afterwards, and expected has to be filled before it.
    uint8_t*** faces = ImgMemAllocCube(GR_FORMAT_DXT5, {SIZE, SIZE}, LEVELS);
    ASSERT_NE(nullptr, faces);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < LEVELS; ++level) {
            const int size = int(SIZE >> level);
            std::vector<uint8_t> rgba(size_t(size) * size * 4);
            // Byte 0 is 53 for face 1 at level 0 and 91 for face 0 at level 1, so a swap of faces
            // or of levels changes the decoded picture.
            for (size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = uint8_t((i * 29 + face * 53 + level * 91) ^ (i >> 2));
            squish::CompressImage(rgba.data(), size, size, faces[face][level], squish::kDxt5);
            expected[face][level].resize(rgba.size());
            squish::DecompressImage(expected[face][level].data(), size, size, faces[face][level],
                                    squish::kDxt5);
        }
    }
    HGrTextureCube handle =
        GrTextureCubeCreate(faces, GR_FORMAT_DXT5, {SIZE, SIZE}, LEVELS, GR_TEXTURE_TRANSFER_OWNERSHIP);
    ASSERT_NE(nullptr, handle);
    const uint32_t id = Testing::GrTextureCubeIdForTest(handle);
    DxTextureGet(m_context, id);
    IDirect3DCubeTexture9* cube = DxTextureCubeObject(m_context, id);
    ASSERT_NE(nullptr, cube);
    // Also bounds the loop below, so level 1 is not locked on a cube that has only its top level.
    const uint32_t made = (m_context->adapter.caps & DX_CAPS_CUBE_MIPS) ? LEVELS : 1;
    if (made == 1)
        EXPECT_EQ(1u, cube->GetLevelCount());
    else
        EXPECT_LE(made, cube->GetLevelCount());
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < made; ++level) {
            SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
            const int size = int(SIZE >> level);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(D3D_OK, cube->LockRect(face, level, &locked, nullptr, 0));
            std::vector<uint8_t> packed;
            for (int row = 0; row < size / 4; ++row) {
                // Same row-by-row copy as for the flat textures, with 16 bytes per DXT5 block: 32
                // per row at size 8, 16 at size 4.
                const auto* from = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch;
                packed.insert(packed.end(), from, from + size_t(size / 4) * 16);
            }
            cube->UnlockRect(face, level);
            std::vector<uint8_t> decoded(expected[face][level].size());
            squish::DecompressImage(decoded.data(), size, size, packed.data(), squish::kDxt5);
            int worst = 0;
            for (size_t i = 0; i < decoded.size(); ++i)
                worst = std::max(worst, std::abs(int(decoded[i]) - int(expected[face][level][i])));
            EXPECT_LE(worst, 1);
        }
    }
    // Bound like any texture.
    const uint32_t ids[1] = {id};
    // A Direct3D 9 device keeps a reference to a bound texture, so the unbind comes before the
    // close and the final check that the object is gone.
    DxTextureBindSamplers(m_context, 1, ids, 1.0f);
    DxTextureUnbindAll(m_context);
    GrTextureCubeClose(handle);
    GrDeviceFlush(m_device);
    EXPECT_EQ(nullptr, DxTextureCubeObject(m_context, id));
}

}  // namespace
