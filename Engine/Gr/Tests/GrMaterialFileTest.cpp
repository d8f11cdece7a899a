// Material files: header, chunk walk, material header, fallback layers and the shader data check,
// over files made by the material file writer.
#include "Engine/Gr/GrMaterialInt.h"
#include "Testing/Testing.h"
#include "tools/AmatWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
    return bytes;
}

TEST(GrMaterialFile, HeaderIsCheckedForSizeSignatureAndVersion) {
    const std::vector<uint8_t> good = AmatWriter().Bytes();
    EXPECT_EQ(nullptr, GrMaterialFileCheckHeader(good.data(), uint32_t(good.size())));
    EXPECT_STREQ("No or insufficient data", GrMaterialFileCheckHeader(good.data(), 7));
    EXPECT_STREQ("No or insufficient data", GrMaterialFileCheckHeader(nullptr, 0));
    std::vector<uint8_t> signature = good;
    signature[0] = 'B';
    EXPECT_STREQ("Incorrect signature", GrMaterialFileCheckHeader(signature.data(), 8));
    const std::vector<uint8_t> version3 = AmatWriter().Bytes(3);
    EXPECT_STREQ("Incorrect version", GrMaterialFileCheckHeader(version3.data(), 8));
    uint32_t word;
    std::memcpy(&word, good.data(), 4);
    EXPECT_EQ(AMAT_SIGNATURE, word);
}

TEST(GrMaterialFile, ChunkWalkSkipsUnknownChunksAndStopsAtBadSizes) {
    const std::vector<uint8_t> file =
        AmatWriter().Chunk(0x12345678, {1, 2, 3}).Header(AmatHeader{}).Chunk(0x11111111, {}).Bytes();
    uint32_t chunkBytes = 0;
    const uint8_t* grmt =
        GrMaterialFileFindChunk(file.data(), uint32_t(file.size()), AMAT_CHUNK_GRMT, &chunkBytes);
    ASSERT_EQ(file.data() + 8 + 11, grmt);
    EXPECT_EQ(32u, chunkBytes);
    EXPECT_NE(nullptr, GrMaterialFileFindChunk(file.data(), uint32_t(file.size()), 0x11111111, nullptr));
    EXPECT_EQ(nullptr, GrMaterialFileFindChunk(file.data(), uint32_t(file.size()), AMAT_CHUNK_GRSN, nullptr));

    // An empty chunk makes a 16-byte file with one chunk; one byte less has none.
    const std::vector<uint8_t> small = AmatWriter().Chunk(0x11111111, {}).Bytes();
    ASSERT_EQ(16u, small.size());
    EXPECT_NE(nullptr, GrMaterialFileFindChunk(small.data(), 16, 0x11111111, nullptr));
    EXPECT_EQ(nullptr, GrMaterialFileFindChunk(small.data(), 15, 0x11111111, nullptr));

    // A size that runs past the end (0xFFFFFFFF among them) ends the walk without wrapping.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 25u}) {
        std::vector<uint8_t> bad = AmatWriter().Chunk(0x12345678, {}).Header(AmatHeader{}).Bytes();
        std::memcpy(bad.data() + 12, &size, 4);
        EXPECT_EQ(nullptr,
                  GrMaterialFileFindChunk(bad.data(), uint32_t(bad.size()), AMAT_CHUNK_GRMT, nullptr))
            << size;
    }
}

TEST(GrMaterialFile, MaterialHeaderFieldsSortCodesAndFlags) {
    AmatHeader written;
    written.texArrayRange = 3;
    written.textureCount = 2;
    written.texTransformRange = 1;
    written.sortCode = 7;
    written.flags = 0x1FF;
    written.textureTypes = 0x2;
    written.textureMask[2] = 0x80000003;
    const std::vector<uint8_t> file = AmatWriter().Header(written).Bytes();
    GrMaterialFileHeader header{};
    ASSERT_TRUE(GrMaterialFileReadHeader(file.data(), uint32_t(file.size()), &header));
    EXPECT_EQ(3u, header.texArrayRange);
    EXPECT_EQ(2u, header.textureCount);
    EXPECT_EQ(1u, header.texTransformRange);
    EXPECT_EQ(7u, header.sortCode);
    EXPECT_EQ(0x1FFu, header.flags);
    EXPECT_EQ(2u, header.textureTypes);
    EXPECT_EQ(0x80000003u, header.textureMask[2]);

    // A shorter header chunk is not read past its end.
    std::vector<uint8_t> chunk = AmatWriter::HeaderChunk(written);
    chunk.resize(8 + 20);
    const uint32_t size = 20;
    std::memcpy(chunk.data() + 4, &size, 4);
    std::vector<uint8_t> shortFile = AmatWriter().Bytes();
    shortFile.insert(shortFile.end(), chunk.begin(), chunk.end());
    EXPECT_FALSE(GrMaterialFileReadHeader(shortFile.data(), uint32_t(shortFile.size()), &header));

    const uint32_t sorts[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9, 2, 2};
    for (uint32_t code = 0; code < 14; ++code)
        EXPECT_EQ(sorts[code], GrMaterialFileSortOrder(code == 13 ? 255 : code)) << code;

    const struct {
        uint32_t header;
        uint32_t pass;
    } flagCases[] = {{0x1, 0x4000},      {0x2, 0x80000},  {0x4, 0x80000},   {0x8, 0x300000},
                     {0x10, 0x40000000}, {0x20, 0x20000}, {0x40, 0x100000}, {0x80, 0x4000000},
                     {0x100, 0x400000},  {0xFE00, 0}};
    for (const auto& c : flagCases)
        EXPECT_EQ(c.pass, GrMaterialFileHeaderPassFlags(c.header)) << c.header;
}

TEST(GrMaterialFile, FallbackOpsArraysAndLayerFlagsConvert) {
    const uint32_t ops[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6, 0, 0};
    for (uint32_t fileOp = 0; fileOp < 18; ++fileOp)
        EXPECT_EQ(ops[fileOp], GrMaterialFileOp(fileOp)) << fileOp;
    EXPECT_EQ(0u, GrMaterialFileOp(0xFFFFFFFF));
    for (int32_t array : {-1, -2, -3, 0, 5})
        EXPECT_EQ(array, GrMaterialFileTexArray(array));
    EXPECT_EQ(-2, GrMaterialFileTexArray(-4));
    EXPECT_EQ(-2, GrMaterialFileTexArray(INT32_MIN));

    const struct {
        uint32_t file;
        uint32_t core;
    } cases[] = {
        {0x1 | 0x4, 0x1 | 0x8},                  // op argument with a constant colour
        {0x200000 | 0x20, 0x4 | 0x40},           // modulate-2x argument with a diffuse alpha
        {0x2 | 0x10 | 0x20, 0x2 | 0x20 | 0x40},  // colour and alpha arguments together
        {0x1 | 0x2 | 0x4, 0},                    // two op arguments: all three cleared, then 0x7F
        {0x1 | 0x4 | 0x10, 0},                   // two colour arguments cleared, then the op bit
        {0x1 | 0x8 | 0x20, 0},                   // two alpha arguments cleared, then the op bit
        {0x1, 0},                                // an op argument without an argument
        {0x4 | 0x40 | 0x400, 0x80 | 0x800},  // arguments without an op argument cleared; 0x80 is above them
        {0x800 | 0x1000 | 0x2000 | 0x4000, 0x1000 | 0x2000 | 0x4000 | 0x8000},
        {0x10000 | 0x20000 | 0x100000, 0x20000 | 0x40000 | 0x200000},
        {0x80 | 0x100 | 0x200, 0x100 | 0x200 | 0x400},
        {0x8000 | 0x40000 | 0x80000 | 0x400000 | 0x80000000, 0},  // bits the file does not carry
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.core, GrMaterialFileLayerFlags(c.file)) << std::hex << c.file;
}

TEST(GrMaterialFile, FallbackLayersAreCheckedBeforeUse) {
    const uint32_t transforms[] = {7, 9};
    const std::vector<AmatLayer> good = {{0, 0, 1, 0, 1}, {17, -9, 0xFFFFFFFF, 0, 0}};
    {
        const std::vector<uint8_t> file = AmatWriter().Layers(good).Bytes();
        GrMaterialFallback fallback;
        ASSERT_EQ(nullptr, GrMaterialFileReadFallback(file.data(), uint32_t(file.size()), 2, 2, transforms,
                                                      &fallback));
        EXPECT_EQ(2u, fallback.layerCount);
        EXPECT_EQ(0u, fallback.texOp[1]);  // file op 17 draws as op 0
        EXPECT_EQ(-2, fallback.texArray[1]);
        EXPECT_EQ(9, fallback.texTransform[0]);
        EXPECT_EQ(-1, fallback.texTransform[1]);
    }
    struct Case {
        const char* what;
        std::vector<AmatLayer> layers;
        uint32_t textures;
        uint32_t transforms;
        const char* reason;
    } cases[] = {
        {"no layers", {}, 2, 2, "no fallback layers"},
        {"texture index", good, 1, 2, "fallback layer texture index out of range"},
        {"transform index", good, 2, 1, "fallback layer texture transform out of range"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = AmatWriter().Layers(c.layers).Bytes();
        GrMaterialFallback fallback;
        EXPECT_STREQ(c.reason, GrMaterialFileReadFallback(file.data(), uint32_t(file.size()), c.textures,
                                                          c.transforms, transforms, &fallback))
            << c.what;
    }
    // Each of the five array offsets pointing outside the chunk, and a chunk too short for them.
    for (uint32_t field = 0; field < 5; ++field) {
        std::vector<uint8_t> file = AmatWriter().Layers(good).Bytes();
        const uint32_t outside = 0x100;
        std::memcpy(file.data() + 8 + 12 + 4 * field, &outside, 4);
        GrMaterialFallback fallback;
        EXPECT_STREQ(
            "fallback layer array outside its chunk",
            GrMaterialFileReadFallback(file.data(), uint32_t(file.size()), 2, 2, transforms, &fallback))
            << field;
    }
    const std::vector<uint8_t> tiny = AmatWriter().Chunk(AMAT_CHUNK_GRSN, Le32({1, 0, 0})).Bytes();
    GrMaterialFallback fallback;
    EXPECT_STREQ("fallback layers truncated",
                 GrMaterialFileReadFallback(tiny.data(), uint32_t(tiny.size()), 2, 2, transforms, &fallback));
    GrMaterialStage out[4];
    uint32_t status[1] = {4};
    bool last = false;
    EXPECT_FALSE(GrMaterialFallbackGetPass(fallback, 0, status, out, &last));
}

TEST(GrMaterialFile, FallbackPassesCarryTextureIndicesAndMappedTransforms) {
    // File flag 0x400 is the transform flag.
    const std::vector<AmatLayer> layers = {{0, 2, 1, 0x400, 3}, {3, -2, 0xFFFFFFFF, 0, 1}};
    const std::vector<uint8_t> file = AmatWriter().Layers(layers).Bytes();
    const uint32_t transforms[] = {4, 6};
    GrMaterialFallback fallback;
    ASSERT_EQ(nullptr,
              GrMaterialFileReadFallback(file.data(), uint32_t(file.size()), 4, 2, transforms, &fallback));
    GrMaterialStage out[8];
    uint32_t status[1] = {8};
    bool last = false;
    ASSERT_TRUE(GrMaterialFallbackGetPass(fallback, 0, status, out, &last));
    EXPECT_TRUE(last);
    ASSERT_EQ(3u, status[0]);
    EXPECT_EQ(3, out[0].texLayer);
    EXPECT_EQ(2, out[0].texArray);
    EXPECT_EQ(6, out[0].texTransform);
    EXPECT_EQ(1, out[1].texLayer);
    EXPECT_EQ(-2, out[1].texArray);
    EXPECT_EQ(3u, out[1].colorOp);
    EXPECT_EQ(GR_TEXOPS, out[2].alphaOp);

    // A layer that breaks a creation rule (identity without an op argument) fails the pass.
    const std::vector<uint8_t> broken = AmatWriter().Layers({{0, 0, 0xFFFFFFFF, 0x100000, 0}}).Bytes();
    GrMaterialFallback bad;
    ASSERT_EQ(nullptr,
              GrMaterialFileReadFallback(broken.data(), uint32_t(broken.size()), 1, 0, nullptr, &bad));
    status[0] = 8;
    EXPECT_FALSE(GrMaterialFallbackGetPass(bad, 0, status, out, &last));
}

AmatDx9 ValidDx9() {
    AmatDx9 dx9;
    dx9.samplers = {{0, {0x5, 1, 2}}, {1, {}}};
    AmatShader pixel;
    pixel.tokens = {0xFFFF0200, 0x1, 0x0000FFFF};
    pixel.constants = {{0x00010000 | 2, "tint"}, {0x00040000, "world"}};
    AmatShader vertex;
    vertex.tokens = {0xFFFE0200, 0x0000FFFF};
    dx9.shaders = {pixel, vertex};
    AmatPass pass;
    pass.renderStates = {0x3, 0x1, 10, 11, 12};
    pass.samplers = {0, 1};
    pass.pixelShader = 0;
    pass.vertexShader = 1;
    pass.texCoordSource = {0, 0x101};
    pass.texCoordTransform = {0xFFFFFFFF, 0};
    AmatPass generated = pass;
    generated.vertexShader = 7;  // generated by the back end
    dx9.techniques = {{"high", {pass, generated}}, {"low", {}}};
    return dx9;
}

bool Dx9Valid(const AmatDx9& dx9) {
    const std::vector<uint8_t> chunk = AmatWriter::Dx9Chunk(dx9);
    return Dx9ShaderBinaryIsValid(chunk.data(), uint32_t(chunk.size()));
}

TEST(GrMaterialDx9s, WrittenShaderDataIsValidAndEachBrokenRuleIsNot) {
    EXPECT_TRUE(Dx9Valid(ValidDx9()));
    EXPECT_TRUE(Dx9Valid(AmatDx9{}));
    struct Case {
        const char* what;
        void (*breakIt)(AmatDx9&);
    } cases[] = {
        {"pixel shader index", [](AmatDx9& d) { d.techniques[0].passes[0].pixelShader = 2; }},
        {"pixel index names a vertex shader", [](AmatDx9& d) { d.techniques[0].passes[0].pixelShader = 1; }},
        {"vertex index names a pixel shader", [](AmatDx9& d) { d.techniques[0].passes[0].vertexShader = 0; }},
        {"eight samplers", [](AmatDx9& d) { d.techniques[0].passes[0].samplers.assign(8, 0); }},
        {"sampler block index", [](AmatDx9& d) { d.techniques[0].passes[0].samplers[1] = 2; }},
        {"eight coordinates",
         [](AmatDx9& d) {
             d.techniques[0].passes[0].texCoordSource.assign(8, 0);
             d.techniques[0].passes[0].texCoordTransform.assign(8, 0);
         }},
        {"render-state words", [](AmatDx9& d) { d.techniques[0].passes[0].renderStates.pop_back(); }},
        {"sampler-state words", [](AmatDx9& d) { d.samplers[0].states.push_back(3); }},
        {"register count 0", [](AmatDx9& d) { d.shaders[0].constants[1].registers = 0x5; }},
        {"shader without tokens", [](AmatDx9& d) { d.shaders[1].tokens.clear(); }},
    };
    for (const Case& c : cases) {
        AmatDx9 dx9 = ValidDx9();
        c.breakIt(dx9);
        EXPECT_FALSE(Dx9Valid(dx9)) << c.what;
    }
}

TEST(GrMaterialDx9s, IdsNamesAndOffsetsMustStayInsideTheChunk) {
    const std::vector<uint8_t> chunk = AmatWriter::Dx9Chunk(ValidDx9());
    const uint32_t bytes = uint32_t(chunk.size());
    auto find = [&](uint32_t id) {
        for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
            uint32_t word;
            std::memcpy(&word, chunk.data() + at, 4);
            if (word == id)
                return at;
        }
        return bytes;
    };
    for (uint32_t id : {AMAT_CHUNK_DX9S, AMAT_DATA_CHUNK_TECHNIQUE, AMAT_DATA_CHUNK_PASS}) {
        std::vector<uint8_t> broken = chunk;
        const uint32_t at = find(id);
        ASSERT_LT(at, bytes);
        broken[at] ^= 0x20;
        EXPECT_FALSE(Dx9ShaderBinaryIsValid(broken.data(), bytes)) << std::hex << id;
    }
    // Every table offset of the chunk header pointed outside, backwards and forwards.
    for (uint32_t field : {12u, 20u, 28u}) {
        for (int32_t offset : {-100, 0x10000, INT32_MIN}) {
            std::vector<uint8_t> broken = chunk;
            std::memcpy(broken.data() + field, &offset, 4);
            EXPECT_FALSE(Dx9ShaderBinaryIsValid(broken.data(), bytes)) << field << " " << offset;
        }
    }
    // A technique name cut off by the end of the chunk.
    AmatDx9 named;
    named.techniques = {{"abc", {}}};
    const std::vector<uint8_t> tail = AmatWriter::Dx9Chunk(named);
    EXPECT_TRUE(Dx9ShaderBinaryIsValid(tail.data(), uint32_t(tail.size())));
    EXPECT_FALSE(Dx9ShaderBinaryIsValid(tail.data(), uint32_t(tail.size()) - 1));
    // Any cut of a good chunk is read without stepping outside it.
    for (uint32_t cut = 0; cut < bytes; ++cut)
        Dx9ShaderBinaryIsValid(chunk.data(), cut);
    EXPECT_FALSE(Dx9ShaderBinaryIsValid(chunk.data(), bytes / 2));
}

}  // namespace
