// Vertex formats: sizes, every kernel against the generic converter byte for byte, the generic
// converter's transform against a GLM loop, packing, plane distances and texture coordinates.
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

#include <glm/glm.hpp>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomVertices(std::mt19937& rng, uint32_t fvf, uint32_t count, uint32_t groups) {
    std::vector<uint8_t> bytes(size_t(GrFvfGetVertexSize(fvf)) * count);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const float f = u(rng) * 10;
        std::memcpy(&bytes[i], &f, 4);
    }
    if (fvf & GR_FVF_GROUP) {
        const uint32_t offset = (fvf & GR_FVF_POSITION) ? 12 : 0;
        for (uint32_t v = 0; v < count; ++v) {
            // Upper bits set too: only the low byte picks the matrix.
            const uint32_t group = (rng() % groups) | (rng() % 4) << 24;
            std::memcpy(&bytes[size_t(v) * GrFvfGetVertexSize(fvf) + offset], &group, 4);
        }
    }
    return bytes;
}

std::vector<GrMatrix> RandomPalette(std::mt19937& rng, uint32_t count) {
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<GrMatrix> palette(count);
    for (GrMatrix& m : palette) {
        for (auto& row : m.m)
            for (float& v : row)
                v = u(rng);
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return palette;
}

}  // namespace

TEST(GrFvfTest, VertexSizesFollowTheFields) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x741, 48}, {0xF37, 84},  {0x80, 0},     {0x1, 12},
                                                   {0x7F, 68},  {0xFF01, 76}, {0x10101, 20}, {0x8, 4}};
    for (const auto& [fvf, size] : cases)
        EXPECT_EQ(size, GrFvfGetVertexSize(fvf)) << std::hex << fvf;
    EXPECT_EQ(1u, GR_FVF_TEXCOORD_COUNT(0x100));
    EXPECT_EQ(4u, GR_FVF_TEXCOORD_COUNT(0xF00));
    uint32_t fvf = 0, size = 0;
    GrFvfMake(true, 2, 3, &fvf, &size);
    EXPECT_EQ(0x307u, fvf);
    EXPECT_EQ(44u, size);
    GrFvfMake(false, 1, 1, &fvf, &size);
    EXPECT_EQ(0x101u, fvf);
}

TEST(GrFvfTest, EveryKernelEqualsTheGenericPathByteForByte) {
    ASSERT_EQ(44u, IGrFvfKernelCount());
    std::mt19937 rng(173);
    const std::vector<GrMatrix> palette = RandomPalette(rng, 256);
    for (uint32_t k = 0; k < IGrFvfKernelCount(); ++k) {
        const GrFvfKernelKey key = IGrFvfKernelKey(k);
        EXPECT_TRUE(IGrFvfHasKernel(key.destFvf, key.sourceFvf, key.transform));
        const uint32_t count = 257;
        const std::vector<uint8_t> source = RandomVertices(rng, key.sourceFvf, count, 256);
        const size_t bytes = size_t(GrFvfGetVertexSize(key.destFvf)) * count;
        // Guard bytes after the end catch a kernel that writes too far.
        std::vector<uint8_t> fast(bytes + 16, 0xAB), plain(bytes + 16, 0xAB);
        ConvertFvf(fast.data(), 0, key.destFvf, source.data(), key.sourceFvf, count, palette.data(),
                   key.transform);
        IGrFvfConvertGeneric(plain.data(), key.destFvf, source.data(), key.sourceFvf, count, palette.data(),
                             key.transform);
        EXPECT_EQ(plain, fast) << "kernel " << k;
    }
}

TEST(GrFvfTest, GenericTransformMatchesAGlmLoop) {
    std::mt19937 rng(5);
    const std::vector<GrMatrix> palette = RandomPalette(rng, 8);
    const uint32_t count = 100;
    const std::vector<uint8_t> source = RandomVertices(rng, 0xF37, count, 8);
    // P+N+T+B+4UV without a kernel from P+G+N+T+B+4UV.
    const uint32_t destFvf = 0xF35;
    EXPECT_FALSE(IGrFvfHasKernel(destFvf, 0xF37, 1));
    std::vector<uint8_t> out(size_t(GrFvfGetVertexSize(destFvf)) * count);
    GrFvfConvert(out.data(), destFvf, source.data(), 0xF37, count, palette.data());
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* in = &source[size_t(v) * 84];
        const uint8_t* o = &out[size_t(v) * 80];
        uint32_t group;
        std::memcpy(&group, in + 12, 4);
        const GrMatrix& m = palette[group & 0xFF];
        glm::mat4 g(1.0f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                g[c][r] = m.m[r][c];
        const uint32_t inOffsets[4] = {0, 16, 28, 40}, outOffsets[4] = {0, 12, 24, 36};
        for (int f = 0; f < 4; ++f) {
            glm::vec3 a, b;
            std::memcpy(&a, in + inOffsets[f], 12);
            std::memcpy(&b, o + outOffsets[f], 12);
            const glm::vec3 want = glm::vec3(g * glm::vec4(a, f == 0 ? 1.0f : 0.0f));
            // Relative to the size of the terms summed, so that cancelling sums are fair.
            glm::mat4 absG;
            for (int c = 0; c < 4; ++c)
                absG[c] = glm::abs(g[c]);
            const glm::vec3 size = glm::vec3(absG * glm::vec4(glm::abs(a), f == 0 ? 1.0f : 0.0f));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(want[c], b[c], 1e-6f * size[c]) << v << " " << f;
        }
        EXPECT_EQ(0, std::memcmp(in + 52, o + 48, 32));  // the sets are copied
    }
}

TEST(GrFvfTest, ConversionRulesWithoutAKernel) {
    // Identical formats without transform: one block copy, even of bytes that are not numbers.
    std::vector<uint8_t> source(32 * 3);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + 0xF0);
    std::vector<uint8_t> out(32 * 4, 0);
    ConvertFvf(out.data(), 1, 0x105, source.data(), 0x105, 3, nullptr, 0);
    EXPECT_EQ(0, std::memcmp(out.data() + 32, source.data(), source.size()));

    // P+D to P+N+D+1UV: position and diffuse copied, normal and set zero.
    const float p[3] = {1, 2, 3};
    uint8_t pd[16];
    std::memcpy(pd, p, 12);
    const uint32_t diffuse = 0x80FF4020;
    std::memcpy(pd + 12, &diffuse, 4);
    uint8_t wide[36];
    std::memset(wide, 0xCD, sizeof(wide));
    EXPECT_FALSE(IGrFvfHasKernel(0x10D, 0x9, 0));
    GrFvfConvert(wide, 0x10D, pd, 0x9, 1, nullptr);
    EXPECT_EQ(0, std::memcmp(wide, p, 12));
    const uint8_t zero[12] = {};
    EXPECT_EQ(0, std::memcmp(wide + 12, zero, 12));
    EXPECT_EQ(0, std::memcmp(wide + 24, &diffuse, 4));
    EXPECT_EQ(0, std::memcmp(wide + 28, zero, 8));

    // Dropping the group transforms by each vertex's matrix even when not asked to.
    GrMatrix palette[2];
    GrMatrixSetIdentity(&palette[0]);
    GrMatrixSetIdentity(&palette[1]);
    palette[1].m[0][3] = 100;
    uint8_t grouped[2][16];
    for (uint32_t v = 0; v < 2; ++v) {
        std::memcpy(grouped[v], p, 12);
        const uint32_t group = v | 0x100;  // the low byte picks
        std::memcpy(grouped[v] + 12, &group, 4);
    }
    float moved[2][3];
    GrFvfConvert(moved, 0x1, grouped, 0x3, 2, palette);
    EXPECT_EQ(1.0f, moved[0][0]);
    EXPECT_EQ(101.0f, moved[1][0]);
    EXPECT_ASSERT(ConvertFvf(out.data(), 0, 0x3, grouped, 0x3, 1, palette, 1),
                  "!transform || !(destFvf & GR_FVF_GROUP)");

    // A tangent frame on both sides is copied unchanged while the normal is transformed.
    palette[0].m[0][0] = -1;
    uint8_t framed[40];  // P, N, F, 1UV
    for (size_t i = 0; i < sizeof(framed); i += 4) {
        const float f = float(i) / 40.0f;
        std::memcpy(framed + i, &f, 4);
    }
    uint8_t framedOut[40];
    ConvertFvf(framedOut, 0, 0x145, framed, 0x145, 1, palette, 1);
    EXPECT_EQ(0, std::memcmp(framed + 24, framedOut + 24, 12));
    float nx;
    std::memcpy(&nx, framedOut + 12, 4);
    EXPECT_EQ(-12.0f / 40.0f, nx);
}

TEST(GrFvfTest, PackedVectorsAndTheirKernelPacking) {
    EXPECT_EQ(0x008080FFu, GrFvfPackVector(0, 0, 1));
    EXPECT_EQ(0x00008080u, GrFvfPackVector(-1, 0, 0));
    EXPECT_EQ(0x00FF0080u, GrFvfPackVector(1, -1, 0));
    // Kernel 34: P+N+T+B+1UV to P+F+1UV packs normal, tangent, bitangent in that order.
    const float v[14] = {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, -1, 0, 0.25f, 0.75f};
    uint32_t out[8];
    ConvertFvf(out, 0, 0x141, v, 0x135, 1, nullptr, 0);
    EXPECT_EQ(0x008080FFu, out[3]);
    EXPECT_EQ(0x00FF8080u, out[4]);
    EXPECT_EQ(0x00800080u, out[5]);
    // Without all three vectors the frame is zero.
    uint32_t noFrame[6];
    std::memset(noFrame, 0xEE, sizeof(noFrame));
    GrFvfConvert(noFrame, 0x41, v, 0x15, 1, nullptr);
    EXPECT_EQ(0u, noFrame[3] | noFrame[4] | noFrame[5]);
}

// A group value picks its clip plane by its low byte, the byte that picks its matrix: the whole
// 32-bit value would index far past the caller's planes (the sanitizers catch any such read).
TEST(GrFvfTest, DistancesPickThePlaneByTheGroupsLowByteAsTheMatrixIs) {
    const float planes[2][4] = {{1, 0, 0, -1}, {0, 0, 1, 5}};
    const float p[3] = {3, 4, 5};
    const struct {
        uint32_t fvf, group;
        float distance;
    } cases[] = {
        {0x3, 0x0, 2.0f},        {0x3, 0x1, 10.0f}, {0x3, 0x100, 2.0f}, {0x3, 0xFFFFFF01, 10.0f},
        {0x3, 0x00010000, 2.0f}, {0x1, 0x1, 2.0f},  // no group: plane 0, whatever follows the position
    };
    GrMatrix palette[2];
    GrMatrixSetIdentity(&palette[0]);
    GrMatrixSetIdentity(&palette[1]);
    palette[1].m[2][3] = 100;
    for (const auto& c : cases) {
        uint8_t vertex[16];
        std::memcpy(vertex, p, 12);
        std::memcpy(vertex + 12, &c.group, 4);
        float distance = 0;
        GrFvfComputeDistances(&distance, vertex, c.fvf, 1, planes);
        EXPECT_EQ(c.distance, distance) << std::hex << c.group;
        if (!(c.fvf & 0x2))
            continue;
        float moved[3];
        GrFvfConvert(moved, 0x1, vertex, c.fvf, 1, palette);
        EXPECT_EQ(c.distance == 10.0f ? 105.0f : 5.0f, moved[2]) << "the same entry picks the matrix";
    }
}

TEST(GrFvfTest, TextureCoordinatesByFlagsWord) {
    struct Case {
        GrMatrix m;
        float u, v;
    };
    // Vertex (P, 2UV): set 1 is (0.5, 0.25).
    const Case cases[] = {
        {{{{5, 9, 0, 1}, {9, 5, 0, 2}, {0, 0, 1, 0}}, 0}, 1.5f, 2.25f},               // translation only
        {{{{2, 9, 0, 1}, {9, 4, 0, 2}, {0, 0, 1, 0}}, GR_MATRIX_SCALE}, 2.0f, 3.0f},  // diagonal only
        {{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_ROTATION}, 0.25f, -0.5f},
        {{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
         1.0f,
         0.5f},
    };
    for (const Case& c : cases) {
        float vertex[2][7] = {{9, 9, 9, 0.1f, 0.2f, 0.5f, 0.25f}, {9, 9, 9, 0.1f, 0.2f, 0.5f, 0.25f}};
        GrFvfTransformTexCoords(vertex, 1, 0x301, 1, 1, &c.m);
        EXPECT_EQ(c.u, vertex[1][5]) << c.m.flags;
        EXPECT_EQ(c.v, vertex[1][6]) << c.m.flags;
        EXPECT_EQ(0.5f, vertex[0][5]);
        EXPECT_EQ(0.1f, vertex[1][3]);
    }
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    float vertex[5] = {0, 0, 0, 0.5f, 0.5f};
    EXPECT_ASSERT(GrFvfTransformTexCoords(vertex, 0, 0x101, 1, 1, &identity),
                  "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
}
