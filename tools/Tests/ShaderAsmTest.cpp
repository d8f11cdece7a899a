// The shader-token assembler: generated shaders as their sources spell them, pixel-shader forms,
// and every kind of mistake reported with its line.
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"
#include "Testing/Vs11Interp.h"
#include "tools/ShaderAsm.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// A failed generation is recorded with EXPECT_TRUE and does not stop the caller, which goes on to
// compare whatever tokens were produced. The list of constants is thrown away, since only the
// token stream is compared.
std::vector<uint32_t> Generated(uint32_t key, uint32_t format, uint32_t bones) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    EXPECT_TRUE(Dx9ShaderGenerate(&tokens, &constants, key, format, 0, nullptr, bones));
    return std::vector<uint32_t>(tokens.begin(), tokens.end());
}

TEST(ShaderAsm, SourcesAssembleToTheGeneratedTokens) {
    // Key 0 with format 0x2 and no bones. Both comment styles, ";" and "//", must vanish without
    // leaving a token, and -r0.z must set the negate modifier, because the comparison covers the
    // whole stream.
    const ShaderAsmResult unlit = ShaderAssemble(R"(
        vs_1_1
        dcl_position v0
        m4x4 oPos, v0, c0       ; grWorldViewProj
        dp4 r0.z, v0, c7        // grWorldView row 2
        mad oFog, -r0.z, c4.z, c4.w
    )");
    ASSERT_EQ("", unlit.error);
    EXPECT_EQ(Generated(0, 0x2, 0), unlit.tokens);

    // The def comes before the declarations because token order counts in the comparison. m4x3
    // takes three consecutive constants starting at c53 + a0.x and writes only xyz, so w is filled
    // from c4.y, which is 1.0, before the m4x4 reads r0.
    const ShaderAsmResult skinned = ShaderAssemble(R"(
        vs_1_1
        def c4, 768.0, 1.0, 0, 0
        dcl_position v0
        dcl_blendindices v1
        mul r0.x, v1.z, c4.x
        mov a0.x, r0.x
        m4x3 r0.xyz, v0, c53[a0.x]
        mov r0.w, c4.y
        m4x4 oPos, r0, c0
    )");
    ASSERT_EQ("", skinned.error);
    EXPECT_EQ(Generated(2 << 6, 0x6, 4), skinned.tokens);
}

TEST(ShaderAsm, AssembledShadersRunOnTheInterpreter) {
    // Worked through for v0 = (0.25, 1, -2, 1) and v8 = (3, 5): the mad gives 0.25 * 2 - 1 = -0.5
    // and 1 * 2 - 1 = 1. The rsq of 4 is 0.5, so the swapped v8.yx becomes (2.5, 1.5). The slt
    // against 0.5 gives 1, 0, 1.
    const ShaderAsmResult r = ShaderAssemble(R"(
        vs_1_1
        def c10, 2.0, 0.5, -1.0, 4.0
        dcl_position v0
        dcl_texcoord1 v8
        mad r1, v0, c10.x, c10.z
        rsq r2.x, c10.w
        slt oD0, v0, c10.y
        mul oT1.xy, v8.yx, r2.x
        mov oPos, r1
    )");
    ASSERT_EQ("", r.error);
    Testing::Vs11Vertex vertex;
    const float position[4] = {0.25f, 1.0f, -2.0f, 1.0f};
    std::memcpy(vertex.inputs[0], position, 16);
    vertex.inputs[8][0] = 3.0f;
    vertex.inputs[8][1] = 5.0f;
    std::string error;
    ASSERT_TRUE(Testing::Vs11Run(r.tokens.data(), uint32_t(r.tokens.size()), &vertex, &error)) << error;
    EXPECT_EQ(-0.5f, vertex.oPos[0]);
    EXPECT_EQ(1.0f, vertex.oPos[1]);
    EXPECT_EQ(1.0f, vertex.oD[0][0]);
    EXPECT_EQ(0.0f, vertex.oD[0][1]);
    EXPECT_EQ(1.0f, vertex.oD[0][2]);
    EXPECT_EQ(2.5f, vertex.oT[1][0]);
    EXPECT_EQ(1.5f, vertex.oT[1][1]);
}

TEST(ShaderAsm, PixelShaderFormsUseTheirOwnRegisterTypes) {
    const ShaderAsmResult r = ShaderAssemble("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    ASSERT_EQ("", r.error);
    // A register type is split in its token: the low three bits start at bit 28 and the next ones
    // at bit 11. Sampler type 10 is therefore (2 << 28) | 0x800, output colour type 8 is 0x800
    // alone, and t0 is type 3. 0xE4 is the unchanged xyzw swizzle.
    const std::vector<uint32_t> expected = {
        0xFFFF0200,
        31,
        0x80000000,
        0x80030000 | (3u << 28),
        31,
        0x90000000,
        0x800F0000 | (2u << 28) | 0x800,
        66,
        0x800F0000,
        0x80E40000 | (3u << 28),
        0x80E40000 | (2u << 28) | 0x800,
        1,
        0x800F0000 | 0x800,
        0x80E40000,
        0x0000FFFF,
    };
    EXPECT_EQ(expected, r.tokens);
}

TEST(ShaderAsm, MistakesAreReportedWithTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"", "line 0: no version"},
        {"vs_9\n", "line 1: the first line must be a version"},
        {"vs_1_1\n\nfoo r0, r1\n", "line 3: unknown instruction 'foo'"},
        {"vs_1_1\nmov r0\n", "line 2: mov takes 2 operands"},
        {"vs_1_1\nmov q0, r1\n", "line 2: unknown register 'q0'"},
        {"vs_1_1\nmov r0.xq, r1\n", "line 2: bad write mask"},
        {"vs_1_1\nmov r0, r1.xyzwx\n", "line 2: bad swizzle"},
        {"vs_1_1\nmov r0, c1[r0.x]\n", "line 2: only [a0.x]"},
        {"vs_1_1\ndef c0, 1, 2, x, 4\n", "line 2: bad value 'x'"},
        {"vs_1_1\ndcl_sparkle v0\n", "line 2: unknown declaration"},
        {"vs_1_1\nmov r99999, r0\n", "line 2: bad register"},
    };
    for (const Case& c : cases) {
        const ShaderAsmResult r = ShaderAssemble(c.source);
        EXPECT_EQ(0u, r.error.find(c.error)) << c.source << " gave " << r.error;
        EXPECT_TRUE(r.tokens.empty());
    }
}

}  // namespace
