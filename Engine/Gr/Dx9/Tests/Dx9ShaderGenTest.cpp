// The vertex-shader generator's frame: declarations, position, fog, literals, skinning and the
// registers of named constants.
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Dx9ShaderGenToken;

constexpr uint32_t FORMAT_XYZ = 0x2;
constexpr uint32_t FORMAT_XYZB1 = 0x6;
constexpr uint32_t KEY_NO_HAZE = 2 << 6;

std::vector<uint32_t> Tokens(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.begin(), array.end());
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(Dx9ShaderGen, UnlitPositionOnlyShaderWithDistanceHaze) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    ASSERT_TRUE(Dx9ShaderGenerate(&tokens, &constants, 0, FORMAT_XYZ, 0, nullptr, 0));
    const uint32_t v0 = Reg(INPUT, 0);
    const std::vector<uint32_t> expected = {
        VERSION_VS_1_1,
        OP_DCL,
        PARAM | 0,
        Dst(v0),
        OP_M4X4,
        Dst(Reg(RASTOUT, 0)),
        Src(v0),
        Src(Reg(CONST, 0)),
        OP_DP4,
        Dst(Reg(TEMP, 0), Z),
        Src(v0),
        Src(Reg(CONST, 7)),
        OP_MAD,
        Dst(Reg(RASTOUT, 1)),
        Neg(Src(Reg(TEMP, 0), SWZ_Z)),
        Src(Reg(CONST, 4), SWZ_Z),
        Src(Reg(CONST, 4), SWZ_W),
        END,
    };
    EXPECT_EQ(expected, Tokens(tokens));
    // grWorldViewProj c0-c3, grHazeParams c4, grWorldView c5-c7, in order of first use.
    EXPECT_EQ((std::vector<uint32_t>{5, 0 + (4u << 16), 52, 4 + (1u << 16), 4, 5 + (3u << 16)}),
              Tokens(constants));
    EXPECT_EQ(0xC00F0000u, Dst(Reg(RASTOUT, 0)));  // oPos as the token format spells it
    EXPECT_EQ(0x81AA0000u, Neg(Src(Reg(TEMP, 0), SWZ_Z)));
}

TEST(Dx9ShaderGen, LiteralsAreSharedAndPackedFourToADefRightAfterTheVersion) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZ, 0);
    EXPECT_EQ(gen.FloatConstant(0.5f), gen.FloatConstant(0.5f));
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
        gen.FloatConstant(value);
    EXPECT_EQ(5u, gen.Literals().Count());
    ASSERT_TRUE(gen.Generate(0, nullptr));
    // m4x4 takes c0-c3; the literals take c4 and c5, the second padded with zeros.
    EXPECT_EQ(6u, gen.ConstRegIndex());
    const std::vector<uint32_t> t = Tokens(tokens);
    ASSERT_GE(t.size(), 13u);
    EXPECT_EQ(VERSION_VS_1_1, t[0]);
    EXPECT_EQ((std::vector<uint32_t>{OP_DEF, Dst(Reg(CONST, 4)), FloatBits(0.5f), FloatBits(1), FloatBits(2),
                                     FloatBits(3)}),
              std::vector<uint32_t>(t.begin() + 1, t.begin() + 7));
    EXPECT_EQ((std::vector<uint32_t>{OP_DEF, Dst(Reg(CONST, 5)), FloatBits(4), 0, 0, 0}),
              std::vector<uint32_t>(t.begin() + 7, t.begin() + 13));
}

TEST(Dx9ShaderGen, SkinnedShaderAddressesTheBonePaletteFromRegister53) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    ASSERT_TRUE(Dx9ShaderGenerate(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZB1, 0, nullptr, 4));
    const std::vector<uint32_t> t = Tokens(tokens);
    // One literal register (768.0 and 1.0) follows the named constants below the palette.
    const uint32_t v0 = Reg(INPUT, 0);
    const uint32_t v1 = Reg(INPUT, 1);
    const uint32_t r0 = Reg(TEMP, 0);
    const std::vector<uint32_t> expected = {
        VERSION_VS_1_1,
        OP_DEF,
        Dst(Reg(CONST, 4)),
        FloatBits(768.0f),
        FloatBits(1.0f),
        0,
        0,
        OP_DCL,
        PARAM | 0,
        Dst(v0),
        OP_DCL,
        PARAM | 2,
        Dst(v1),
        OP_MUL,
        Dst(r0, X),
        Src(v1, SWZ_Z),
        Src(Reg(CONST, 4), SWZ_X),
        OP_MOV,
        Dst(Reg(ADDR, 0), X),
        Src(r0, SWZ_X),
        OP_M4X3,
        Dst(r0, XYZ),
        Src(v0),
        Src(Reg(CONST, 53)) | RELATIVE,
        OP_MOV,
        Dst(r0, W),
        Src(Reg(CONST, 4), SWZ_Y),
        OP_M4X4,
        Dst(Reg(RASTOUT, 0)),
        Src(r0),
        Src(Reg(CONST, 0)),
        END,
    };
    EXPECT_EQ(expected, t);
    EXPECT_EQ((std::vector<uint32_t>{53, 53 + (12u << 16), 2, 0 + (4u << 16)}), Tokens(constants));
}

TEST(Dx9ShaderGen, ConstantsThatWouldReachTheBonePaletteRefuseTheShader) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    {
        Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZ, 0);
        for (uint32_t slot = 39; slot < 47; ++slot)
            gen.NamedConstant(slot, 3);  // 24 registers
        for (uint32_t slot = 7; slot < 38; ++slot)
            gen.NamedConstant(slot, 1);  // 31 more: past register 53
        EXPECT_FALSE(gen.Generate(0, nullptr));
    }
    {
        // A skinned shader whose named constants fill c0-c52 exactly: its literals (768.0, 1.0)
        // would land on the palette at c53.
        Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZB1, 4);
        gen.NamedConstant(2, 4);
        for (uint32_t slot = 6; slot < 39; ++slot)
            gen.NamedConstant(slot, 1);  // 33 registers
        for (uint32_t slot = 39; slot < 44; ++slot)
            gen.NamedConstant(slot, 3);  // 15 registers
        gen.NamedConstant(47, 1);        // ends at c52
        EXPECT_EQ(53u, gen.ConstRegIndex());
        EXPECT_FALSE(gen.Generate(0, nullptr));
    }
    {
        // The same without the last constant fits.
        Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZB1, 4);
        gen.NamedConstant(2, 4);
        for (uint32_t slot = 6; slot < 39; ++slot)
            gen.NamedConstant(slot, 1);
        for (uint32_t slot = 39; slot < 44; ++slot)
            gen.NamedConstant(slot, 3);
        EXPECT_TRUE(gen.Generate(0, nullptr));
        EXPECT_EQ(53u, gen.ConstRegIndex());
    }
    Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZ, 0);
    gen.AllocTemp();
    EXPECT_ASSERT(gen.FreeTemp(Reg(TEMP, 1)), "bit & m_tempRegisters");
    for (uint32_t i = 1; i < 32; ++i)
        gen.AllocTemp();
    EXPECT_ASSERT(gen.AllocTemp(), "m_tempRegisters != (unsigned)-1");
}

TEST(Dx9ShaderGen, HeightHazeTakesTheNearerOfDistanceAndHeightFog) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    ASSERT_TRUE(Dx9ShaderGenerate(&tokens, &constants, 1 << 6, FORMAT_XYZ, 0, nullptr, 0));
    const std::vector<uint32_t> t = Tokens(tokens);
    // The last instruction writes oFog from the max of two temporaries' components.
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(OP_MAX, t[t.size() - 5]);
    EXPECT_EQ(Dst(Reg(RASTOUT, 1)), t[t.size() - 4]);
    // With the world position at hand the depth comes from grView.
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < constants.Count(); i += 2)
        slots.push_back(constants[i]);
    EXPECT_EQ((std::vector<uint32_t>{5, 3, 52, 51, 1}), slots);
}

}  // namespace
