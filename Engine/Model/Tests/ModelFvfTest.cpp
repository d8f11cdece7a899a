/*
 * Checks the vertex format code that turns model format bits into graphics core bits, builds model
 * formats, and interleaves separate float streams into one vertex buffer. The tests chain these
 * steps: a model mask goes through ModelFvfToGr, GrFvfGetVertexSize gives the stride, and both are
 * passed to the writer or to the texture coordinate comparison. Expected offsets come from the
 * core's own size function, so the writer is held to the core's layout rather than to a second
 * table kept here.
 */
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/ModelFvf.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(ModelFvf, MapsModelBitsOntoGraphicsBits) {
    struct Case {
        // Bits 0 to 3 keep their place, 4 to 11 move up to 8 to 15, and 12 and 13 move down to 4
        // and 5. So 0x30 becomes 0x300, whose two texture sets take 8 bytes each, 16 in all.
        uint32_t model, gr, size;
    } cases[] = {
        {0x30, 0x300, 16},  {0x3FFF, 0xFF3F, 120}, {0x1, 0x1, 12},
        {0x1000, 0x10, 12}, {0x2000, 0x20, 12},    {0xC000 | 0x5, 0x5, 24},  // bits above 13 are dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelFvfToGr(c.model), c.gr) << std::hex << c.model;
        EXPECT_EQ(GrFvfGetVertexSize(ModelFvfToGr(c.model)), c.size) << std::hex << c.model;
    }
}

TEST(ModelFvf, MakeAddsGroupIndexOnlyForSeveralGroupsOrWhenForced) {
    struct Case {
        bool normal, v2, v3, force;
        // With two sets, 0x35 is 12 bytes of position, 12 of normal and 16 of texture coordinates,
        // 40 in all. The group index sets bit 0x2 and adds 4 bytes, giving 44.
        uint32_t sets, groups, fvf, size;
    } cases[] = {
        {true, false, false, false, 2, 1, 0x35, 40},  {true, false, false, false, 2, 2, 0x37, 44},
        {true, false, false, true, 2, 1, 0x37, 44},   {false, true, true, false, 0, 0, 0x3001, 36},
        {true, false, false, false, 8, 1, 0xFF5, 88},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(ModelFvfMake(c.normal, c.v2, c.v3, c.force, c.sets, c.groups, &size), c.fvf);
        EXPECT_EQ(size, c.size);
    }
}

// Every component lands where the graphics core places it: checked for all formats the writer
// can be given, against the core's sizes of the lower bits.
TEST(ModelFvf, WritesEachComponentAtTheCoresOffset) {
    for (uint32_t model = 0; model < 0x4000; model += 1) {
        // Texture sets are used from set 0 upward without gaps; bit 0x8 has no stream here.
        const uint32_t tex = (model >> 4) & 0xFF;
        // tex & (tex + 1) is zero only when the set bits form an unbroken run from bit 0: 011 &
        // 100 passes, 101 & 110 leaves 100 and is skipped.
        if ((tex & (tex + 1)) || !(model & 1) || (model & 0x8))
            continue;
        const uint32_t gr = ModelFvfToGr(model);
        const uint32_t stride = GrFvfGetVertexSize(gr);
        const uint32_t count = 3;
        std::vector<float> pos(9), nrm(9), v2(9), v3(9), texData[8];
        // Each stream gets its own value range, so a component read from the wrong stream or
        // vertex shows up as a mismatch.
        for (int i = 0; i < 9; ++i) {
            pos[i] = 1 + i;
            nrm[i] = 100 + i;
            v2[i] = 200 + i;
            v3[i] = 300 + i;
        }
        const float* texPtr[8];
        for (int s = 0; s < 8; ++s) {
            texData[s].resize(6);
            for (int i = 0; i < 6; ++i)
                texData[s][i] = 1000 * (s + 1) + i;
            texPtr[s] = texData[s].data();
        }
        // The second entry reaches past the three vertices, so vertices 0 and 1 belong to group 0
        // and vertex 2 to group 1.
        const uint32_t runs[2] = {2, 5};
        std::vector<uint8_t> out(size_t(stride) * count, 0xEE);
        ModelFvfWriteVertices(out.data(), gr, stride, count, pos.data(), nrm.data(), v2.data(), v3.data(),
                              texPtr, 2, runs);
        auto at = [&](uint32_t vertex, uint32_t offset) {
            float f;
            memcpy(&f, out.data() + vertex * stride + offset, 4);
            return f;
        };
        for (uint32_t v = 0; v < count; ++v) {
            EXPECT_EQ(at(v, 0), pos[v * 3]);
            if (gr & GR_FVF_GROUP) {
                uint32_t g;
                // Masking off a component's bit and those above it leaves what precedes it, so the
                // size of that remainder is its byte offset.
                memcpy(&g, out.data() + v * stride + GrFvfGetVertexSize(gr & 0x1), 4);
                EXPECT_EQ(g, v < 2 ? 0u : 1u);
            }
            if (gr & GR_FVF_NORMAL) {
                EXPECT_EQ(at(v, GrFvfGetVertexSize(gr & 0x3) + 4), nrm[v * 3 + 1]);
            }
            if (gr & GR_FVF_TANGENT) {
                EXPECT_EQ(at(v, GrFvfGetVertexSize(gr & 0xF) + 8), v2[v * 3 + 2]);
            }
            if (gr & GR_FVF_BITANGENT) {
                EXPECT_EQ(at(v, GrFvfGetVertexSize(gr & 0x1F)), v3[v * 3]);
            }
            for (uint32_t s = 0; s < 8 && (gr & (0x100u << s)); ++s)
                EXPECT_EQ(at(v, GrFvfGetVertexSize(gr & 0xFF) + 8 * s + 4), texData[s][v * 2 + 1])
                    << std::hex << model << " set " << s;
        }
    }
}

TEST(ModelFvf, GroupRunsStopAtTheLastVertex) {
    const uint32_t gr = ModelFvfToGr(0x3);
    const uint32_t stride = GrFvfGetVertexSize(gr);
    float pos[12] = {};
    const uint32_t runs[3] = {3, 5, 7};
    // The stride is 16, so four vertices fill 64 bytes and the last 4 act as a guard against
    // overruns.
    std::vector<uint8_t> out(stride * 4 + 4, 0xAB);
    ModelFvfWriteVertices(out.data(), gr, stride, 4, pos, nullptr, nullptr, nullptr, nullptr, 3, runs);
    uint32_t g;
    memcpy(&g, out.data() + 3 * stride + 12, 4);
    EXPECT_EQ(g, 1u);
    // Nothing past the last vertex is touched.
    for (uint32_t i = stride * 4; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xAB);
}

TEST(ModelFvf, TexCoordsEqualWithinOne256th) {
    const uint32_t gr = ModelFvfToGr(0x31);
    const uint32_t stride = GrFvfGetVertexSize(gr);
    // Three position floats, then two per texture set, match the 28-byte stride.
    float a[7] = {0, 0, 0, 0.5f, 0.25f, 2.0f, 3.0f};
    float b[7];
    memcpy(b, a, sizeof a);
    EXPECT_TRUE(ModelFvfTexCoordsEqual(gr, stride, a, b));
    // 0.00390625 is 1/256 and the sum is exact in a float, so this tests the inclusive limit; the
    // next float up must fail.
    b[3] = 0.5f + 0.00390625f;
    EXPECT_TRUE(ModelFvfTexCoordsEqual(gr, stride, a, b));
    b[3] = std::nextafter(0.5f + 0.00390625f, 1.0f);
    EXPECT_FALSE(ModelFvfTexCoordsEqual(gr, stride, a, b));
    b[3] = a[3];
    b[6] = 3.0f - 0.01f;  // the second set differs
    EXPECT_FALSE(ModelFvfTexCoordsEqual(gr, stride, a, b));
    // Format 0x5 has no texture set, which breaks the comparison's precondition.
    EXPECT_ASSERT(ModelFvfTexCoordsEqual(0x5, 24, a, b), "GR_FVF_TEXCOORDS(8) & grFvf");
}
