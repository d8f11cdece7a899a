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

TEST_F(Dx9TexturePeer, EveryCompressedLevelDecodesAsTheCoresImage) {
    struct Format {
        uint32_t grFormat;
        int squishFlags;
        uint32_t d3dFormat;
    } formats[] = {
        {GR_FORMAT_DXT1, squish::kDxt1, D3DFMT_DXT1},
        {GR_FORMAT_DXT5, squish::kDxt5, D3DFMT_DXT5},
    };
    constexpr uint32_t SIZE = 16;
    constexpr uint32_t LEVELS = 3;  // 16, 8, 4
    for (const Format& f : formats) {
        SCOPED_TRACE(f.grFormat);
        std::vector<std::vector<uint8_t>> blocks(LEVELS);
        std::vector<std::vector<uint8_t>> expected(LEVELS);
        uint8_t* bits[LEVELS];
        for (uint32_t level = 0; level < LEVELS; ++level) {
            const int size = int(SIZE >> level);
            std::vector<uint8_t> rgba(size_t(size) * size * 4);
            for (size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = uint8_t((i * 37 + level * 91) ^ (i >> 3));
            blocks[level].resize(size_t(squish::GetStorageRequirements(size, size, f.squishFlags)));
            squish::CompressImage(rgba.data(), size, size, blocks[level].data(), f.squishFlags);
            expected[level].resize(rgba.size());
            squish::DecompressImage(expected[level].data(), size, size, blocks[level].data(), f.squishFlags);
            bits[level] = blocks[level].data();
        }
        HGrTexture handle = GrTextureCreate(bits, f.grFormat, {SIZE, SIZE}, LEVELS, 0);
        ASSERT_NE(nullptr, handle);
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
            const size_t rowBytes = size_t(size / 4) * (f.squishFlags == squish::kDxt1 ? 8 : 16);
            for (int row = 0; row < size / 4; ++row) {
                const auto* from = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch;
                packed.insert(packed.end(), from, from + rowBytes);
            }
            texture->UnlockRect(level);
            std::vector<uint8_t> decoded(expected[level].size());
            squish::DecompressImage(decoded.data(), size, size, packed.data(), f.squishFlags);
            int worst = 0;
            for (size_t i = 0; i < decoded.size(); ++i)
                worst = std::max(worst, std::abs(int(decoded[i]) - int(expected[level][i])));
            EXPECT_LE(worst, 1);
        }
        HandleClose(reinterpret_cast<HandleRec*>(handle));
        GrDeviceFlush(m_device);
        EXPECT_EQ(nullptr, DxTextureObject(m_context, id));
    }
}

}  // namespace
