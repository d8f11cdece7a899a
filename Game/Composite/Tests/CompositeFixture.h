// What the composite tests share: a temporary archive with a catalogue, model files and textures
// that ImageMagick writes, and the pixels of textures decoded by libsquish.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Img/Img.h"
#include "Game/Composite/CompositeInt.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/GrProbe.h"
#include "Testing/LogCapture.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <string>
#include <vector>

namespace CompositeTesting {

// Texels as {r, g, b, a} bytes, row-major.
struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> texels;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &texels[(size_t(y) * width + x) * 4]; }
};

inline Rgba Decode(const uint8_t* blocks, uint32_t format, Coord2u dims) {
    Rgba out;
    out.width = dims.x;
    out.height = dims.y;
    out.texels.resize(size_t(dims.x) * dims.y * 4);
    squish::DecompressImage(out.texels.data(), int(dims.x), int(dims.y), blocks,
                            format == GR_FORMAT_DXT1   ? squish::kDxt1
                            : format == GR_FORMAT_DXT3 ? squish::kDxt3
                                                       : squish::kDxt5);
    return out;
}

// A texture's top level after its pending changes, decoded; empty when it has no pixels.
inline Rgba Pixels(HGrTexture texture, uint32_t level = 0) {
    Coord2u dims{0, 0};
    const uint8_t* bits = Testing::TextureLevelBits(texture, level, &dims);
    if (!bits)
        return {};
    return Decode(bits, Testing::TextureFormat(texture, nullptr, nullptr), dims);
}

class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        GrTextureSetBudgetLimited(false);
    }
    void TearDown() override {
        CompositeShutdown();
        CompositeDataFree();
        ModelShutdown();
        GrTextureSetBudgetLimited(true);
    }
    void Catalogue(const Testing::CompositeDataWriter& writer) {
        const std::string bytes = writer.Save();
        ASSERT_TRUE(
            CompositeDataParse(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
    }
    // A model file as the download leaves it once expanded: stream 2 read, stream 0 present.
    void PutModel(uint32_t fileId, const Testing::ModelFileWriter& writer) {
        const std::vector<uint8_t> bytes = writer.Save(2);
        m_archive.PutExpanded(fileId, bytes.data(), uint32_t(bytes.size()));
    }
    // A DDS picture by ImageMagick: dxt1 or dxt5, with the levels asked (1 = none below the top).
    std::string Dds(uint32_t spec, uint32_t width, uint32_t height, const char* compression,
                    uint32_t levels = 1) {
        const std::string path = m_dir.File("t" + std::to_string(m_next++) + ".dds");
        EXPECT_TRUE(Testing::WriteTestImageFile(Testing::StandardTestImageSpecs()[spec], width, height,
                                                std::string("-define dds:compression=") + compression +
                                                    " -define dds:mipmaps=" + std::to_string(levels - 1),
                                                "dds:" + path));
        const std::vector<uint8_t> bytes = Testing::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The top level of a DDS file decoded (128-byte header).
    static Rgba DecodeDds(const std::string& dds, uint32_t format, Coord2u dims) {
        return Decode(reinterpret_cast<const uint8_t*>(dds.data()) + 128, format, dims);
    }
    HGrTexture Loaded(HGrTexture texture) {
        EXPECT_TRUE(Testing::TextureLoadNow(texture));
        return texture;
    }

    Testing::TempDir m_dir;
    Testing::TempArchive m_archive;
    Testing::LogCapture m_log;
    uint32_t m_next = 0;
};

}  // namespace CompositeTesting
