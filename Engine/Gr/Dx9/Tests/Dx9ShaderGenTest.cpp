// The vertex-shader generator's frame: declarations, position, fog, literals, skinning and the
// registers of named constants.
#include "Engine/Gr/Dx9/Dx9ShaderGen.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"
#include "Testing/Vs11Interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Dx9ShaderGenToken;

constexpr uint32_t FORMAT_XYZ = 0x2;
constexpr uint32_t FORMAT_XYZB1 = 0x6;
// The haze mode sits in the key from bit 6 upwards: 0 is distance haze, 1 is height haze and 2 is
// none. Tests that look at something else switch it off to keep fog instructions and constants out
// of the result.
constexpr uint32_t KEY_NO_HAZE = 2 << 6;

// Copies into a std::vector, which gtest can compare and print as a whole.
std::vector<uint32_t> Tokens(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.begin(), array.end());
}

// A def instruction carries its floats as raw 32-bit tokens, so the expected streams need the bit
// pattern.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Pins the whole token stream. The dp4 takes the view depth from the third row of grWorldView, c7,
// into r0.z, and the mad then writes oFog as -depth * c4.z + c4.w.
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
    // Bit 31 marks a parameter token, 0x01000000 is the negate modifier and 0xAA is the swizzle
    // that repeats z in all four components.
    EXPECT_EQ(0x81AA0000u, Neg(Src(Reg(TEMP, 0), SWZ_Z)));
}

TEST(Dx9ShaderGen, LiteralsAreSharedAndPackedFourToADefRightAfterTheVersion) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZ, 0);
    // Asking twice for the same value must give the same operand, so the five different values
    // make five literals, not six.
    EXPECT_EQ(gen.FloatConstant(0.5f), gen.FloatConstant(0.5f));
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
        gen.FloatConstant(value);
    EXPECT_EQ(5u, gen.Literals().Count());
    // The literals were asked for first, yet their registers are given out after those of the
    // named constants, once it is known how many of these there are.
    ASSERT_TRUE(gen.Generate(0, nullptr));
    // m4x4 takes c0-c3; the literals take c4 and c5, the second padded with zeros.
    EXPECT_EQ(6u, gen.ConstRegIndex());
    const std::vector<uint32_t> t = Tokens(tokens);
    // The version token and two def instructions of six tokens each make 13, the least the slices
    // below need.
    ASSERT_GE(t.size(), 13u);
    EXPECT_EQ(VERSION_VS_1_1, t[0]);
    EXPECT_EQ((std::vector<uint32_t>{OP_DEF, Dst(Reg(CONST, 4)), FloatBits(0.5f), FloatBits(1), FloatBits(2),
                                     FloatBits(3)}),
              std::vector<uint32_t>(t.begin() + 1, t.begin() + 7));
    EXPECT_EQ((std::vector<uint32_t>{OP_DEF, Dst(Reg(CONST, 5)), FloatBits(4), 0, 0, 0}),
              std::vector<uint32_t>(t.begin() + 7, t.begin() + 13));
}

// The vertex carries its bone index in the z component of v1 as a fraction of 255. Multiplying by
// 768, which is 3 * 256, gives the offset of the bone's three rows: for bone 2, 2 / 255 * 768 =
// 6.02, and its whole part 6 goes into the address register.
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
    // Four bones of three rows take 12 registers from c53. The palette has a fixed place, so it
    // does not move the other constants, which still start at c0.
    EXPECT_EQ((std::vector<uint32_t>{53, 53 + (12u << 16), 2, 0 + (4u << 16)}), Tokens(constants));
}

// The registers below the palette, c0 to c52, have to hold both the named constants and the
// literals. Generate answers false when they do not fit, and the blocks below approach that limit
// from both sides.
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
        // Slot 2 is the matrix a skinned shader asks for itself. Taking it beforehand means that
        // Generate adds no named constant, and the sums below are exact: 4 + 33 + 15 + 1 = 53.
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
        // The named constants now end at c51, so the single literal register takes c52 and the
        // next free one is 53, right at the palette.
        EXPECT_TRUE(gen.Generate(0, nullptr));
        EXPECT_EQ(53u, gen.ConstRegIndex());
    }
    Dx9ShaderGen gen(&tokens, &constants, KEY_NO_HAZE, FORMAT_XYZ, 0);
    // Temporaries are bits in a 32-bit mask. r0 is the one in use, so freeing r1 must assert. The
    // loop then sets the other 31 bits, and a further request finds the mask full.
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
    // The max takes four tokens, the opcode, its target and two sources, and the end token
    // follows, so the opcode is the fifth from the back.
    EXPECT_EQ(OP_MAX, t[t.size() - 5]);
    EXPECT_EQ(Dst(Reg(RASTOUT, 1)), t[t.size() - 4]);
    // With the world position at hand the depth comes from grView.
    std::vector<uint32_t> slots;
    // A step of two reads the slot numbers and passes over the register words.
    for (uint32_t i = 0; i < constants.Count(); i += 2)
        slots.push_back(constants[i]);
    // Height haze needs the world position, so grWorld, slot 3, is loaded. The depth then comes
    // from slot 1 and that position, and grWorldView, slot 4, is not needed.
    EXPECT_EQ((std::vector<uint32_t>{5, 3, 52, 51, 1}), slots);
}

// ---- What generated shaders compute, on the vs_1_1 interpreter ----

namespace GenRun {

using Vec = std::array<double, 4>;

constexpr uint32_t FMT_NORMAL = 0x10;
constexpr uint32_t FMT_ONE_SET = 0x100;

// Constant values by slot: one row per register.
struct Bindings {
    std::map<uint32_t, std::vector<Vec>> slots;
};

// A world matrix with rotation, scale and translation, and the view-related matrices.
Bindings Scene() {
    Bindings b;
    const double c = std::cos(0.4), s = std::sin(0.4);
    // The scale of 1.5 makes transformed normals longer than their originals, so lighting comes
    // out right only if the shader normalises them.
    b.slots[3] = {Vec{c * 1.5, -s * 1.5, 0, 2}, Vec{s * 1.5, c * 1.5, 0, -1},
                  Vec{0, 0, 1.5, 0.5}};                                  // grWorld
    b.slots[4] = {Vec{c, 0, s, 1}, Vec{0, 1, 0, 2}, Vec{-s, 0, c, -6}};  // grWorldView
    b.slots[5] = {Vec{1, 0, 0, 0.5}, Vec{0, 1.2, 0, 0}, Vec{0, 0, 1, -1},
                  Vec{0, 0, 1, 0}};                                            // grWorldViewProj
    b.slots[52] = {Vec{0, 0, 0.01, 1.5}};                                      // grHazeParams
    b.slots[6] = {Vec{0.1, 0.15, 0.2, 0.25}};                                  // grLightAmbient
    // Both light directions have unit length, so the expected values can use them as they are.
    b.slots[15] = {Vec{0.3, -0.5, -0.812404, 0}};                              // grLightDirDir0
    b.slots[16] = {Vec{-0.6, 0.0, -0.8, 0}};                                   // grLightDirDir1
    b.slots[7] = {Vec{0.9, 0.7, 0.5, 1}};                                      // grLightDirDiffuse0
    b.slots[8] = {Vec{0.2, 0.4, 0.6, 1}};                                      // grLightDirDiffuse1
    b.slots[39] = {Vec{2, 0, 0, 0.25}, Vec{0, -1, 0, 0.75}, Vec{0, 0, 1, 0}};  // grTexTrans0
    return b;
}

// The position's w of 1 lets the translation column act, and the normal's w of 0 keeps it out.
const Vec POSITION = {0.5, -0.25, 1.0, 1.0};
const Vec NORMAL = {0.2, 0.3, 0.9, 0.0};
const Vec UV = {0.3, 0.6, 0.0, 0.0};

struct Result {
    Testing::Vs11Vertex vertex;
    std::vector<uint32_t> tokens;
};

// Generates a shader for the key, format and texture coordinate requests, loads the constants it
// lists from the bindings, and runs it on one fixed vertex. The result holds the outputs and the
// tokens.
Result RunShader(uint32_t key, uint32_t format, std::vector<uint32_t> requests, const Bindings& bindings,
                 uint32_t bones = 0) {
    TArray<uint32_t> tokens;
    TArray<uint32_t> constants;
    Result out;
    EXPECT_TRUE(Dx9ShaderGenerate(&tokens, &constants, key, format, uint32_t(requests.size()),
                                  requests.data(), bones));
    out.tokens.assign(tokens.begin(), tokens.end());
    for (uint32_t i = 0; i < constants.Count(); i += 2) {
        const uint32_t reg = constants[i + 1] & 0xFFFF;
        const uint32_t n = constants[i + 1] >> 16;
        auto found = bindings.slots.find(constants[i]);
        // A shader that asks for a slot the scene does not bind fails the test here. The loop goes
        // on to the next constant, as there are no rows to copy.
        EXPECT_NE(bindings.slots.end(), found) << "slot " << constants[i] << " bound";
        if (found == bindings.slots.end())
            continue;
        // Stops at the shorter of the two, so a shader may ask for more rows than are bound, and
        // the rest keep the vertex's initial contents.
        for (uint32_t row = 0; row < n && row < found->second.size(); ++row)
            for (uint32_t k = 0; k < 4; ++k)
                out.vertex.constants[reg + row][k] = float(found->second[row][k]);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        // The input registers are fixed by meaning: v0 is the position, v2 the normal and v7 the
        // first texture coordinate set. All three are filled whatever the format, since a shader
        // reads just the ones it declares.
        out.vertex.inputs[0][k] = float(POSITION[k]);
        out.vertex.inputs[2][k] = float(NORMAL[k]);
        out.vertex.inputs[7][k] = float(UV[k]);
    }
    std::string error;
    EXPECT_TRUE(Testing::Vs11Run(tokens.Ptr(), tokens.Count(), &out.vertex, &error)) << error;
    return out;
}

double Dot3(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Dot4(const Vec& a, const Vec& b) {
    return Dot3(a, b) + a[3] * b[3];
}
// Takes the length over x, y and z and leaves w as it was. A vector of length zero is not handled,
// so inputs must have some length.
Vec Normalized(Vec v) {
    const double length = std::sqrt(Dot3(v, v));
    for (uint32_t k = 0; k < 3; ++k)
        v[k] /= length;
    return v;
}
// Rows times v, three or four components.
Vec Times(const std::vector<Vec>& rows, const Vec& v, bool four) {
    Vec out{};
    for (uint32_t r = 0; r < rows.size(); ++r)
        out[r] = four ? Dot4(rows[r], v) : Dot3(rows[r], v);
    return out;
}
Vec Negated(Vec v) {
    for (double& x : v)
        x = -x;
    return v;
}

// The tolerance is 1e-5 up to a size of 1 and grows with the expected value above that, because
// the shader's constants and outputs are floats while the expected values are computed in double.
void ExpectNear(double expected, float actual, const char* what) {
    EXPECT_NEAR(expected, actual, 1e-5 * std::max(1.0, std::fabs(expected))) << what;
}

// max(N . -L, 0) x colour for a directional light.
Vec Directional(const Bindings& b, uint32_t light) {
    const Vec n = Normalized(Times(b.slots.at(3), NORMAL, false));
    const double lambert = std::max(Dot3(n, Negated(b.slots.at(15 + light)[0])), 0.0);
    Vec out{};
    for (uint32_t k = 0; k < 4; ++k)
        out[k] = lambert * b.slots.at(7 + light)[0][k];
    return out;
}

}  // namespace GenRun

TEST(Dx9ShaderGenRun, PositionAndDistanceHaze) {
    using namespace GenRun;
    const Bindings b = Scene();
    const Result r = RunShader(0, FORMAT_XYZ, {}, b);
    const Vec clip = Times(b.slots.at(5), POSITION, true);
    for (uint32_t k = 0; k < 4; ++k)
        ExpectNear(clip[k], r.vertex.oPos[k], "oPos");
    // The third row of grWorldView gives a depth of about -5.27 here, so the fog is about 0.0527 +
    // 1.5 = 1.553. It is expected unclamped, above 1.
    const double depth = Dot4(b.slots.at(4)[2], POSITION);
    ExpectNear(-depth * 0.01 + 1.5, r.vertex.oFog[0], "oFog");
}

TEST(Dx9ShaderGenRun, SkinnedVerticesTakeTheirBoneFromTheBlendIndex) {
    using namespace GenRun;
    Bindings b = Scene();
    // Skinned shaders work from world space and ask for slots 2 and 1, so the scene's matrices are
    // copied there. Any fixed matrices would do, since the expected values read the same slots.
    b.slots[2] = b.slots.at(5);  // grViewProj
    b.slots[1] = b.slots.at(4);  // grView
    // Three bones, three rows each; the vertex names bone 2 through its index byte.
    std::vector<Vec>& bones = b.slots[53];
    for (uint32_t bone = 0; bone < 3; ++bone) {
        bones.push_back(Vec{1, 0, 0, double(bone)});
        bones.push_back(Vec{0, 0.5 * (bone + 1), 0, -1});
        bones.push_back(Vec{0, 0, 2, 0.25 * bone});
    }
    // The constants are loaded by hand because RunShader does not fill v1, which carries the bone
    // index.
    for (uint32_t group = 0; group < 3; ++group) {
        SCOPED_TRACE(group);
        TArray<uint32_t> tokens;
        TArray<uint32_t> constants;
        ASSERT_TRUE(Dx9ShaderGenerate(&tokens, &constants, 0, FORMAT_XYZB1, 0, nullptr, 3));
        Testing::Vs11Vertex vertex;
        for (uint32_t i = 0; i < constants.Count(); i += 2) {
            const uint32_t reg = constants[i + 1] & 0xFFFF;
            const std::vector<Vec>& rows = b.slots.at(constants[i]);
            for (uint32_t row = 0; row < (constants[i + 1] >> 16) && row < rows.size(); ++row)
                for (uint32_t k = 0; k < 4; ++k)
                    vertex.constants[reg + row][k] = float(rows[row][k]);
        }
        for (uint32_t k = 0; k < 4; ++k)
            vertex.inputs[0][k] = float(POSITION[k]);
        // For group 2 the shader gets 2 / 255 and computes 6.02, so it reads the rows 6, 7 and 8
        // of the palette, the same ones the slice below takes.
        vertex.inputs[1][2] = float(group) / 255.0f;  // a colour byte, as the declaration delivers it
        std::string error;
        ASSERT_TRUE(Testing::Vs11Run(tokens.Ptr(), tokens.Count(), &vertex, &error)) << error;
        const std::vector<Vec> bone(bones.begin() + 3 * group, bones.begin() + 3 * group + 3);
        Vec world = Times(bone, POSITION, true);
        // Three rows leave w at 0, while the shader sets it to 1 from its literal. Without this
        // the translation of the next matrix would be lost.
        world[3] = 1;
        const Vec clip = Times(b.slots.at(2), world, true);
        for (uint32_t k = 0; k < 4; ++k)
            ExpectNear(clip[k], vertex.oPos[k], "oPos");
    }
}

// The low bits of the key give the number of directional lights, and 0x100 and 0x200 enable the
// outputs oD0 and oD1. With 0x100 alone oD0 takes everything. With 0x200 as well, light 0 stays in
// oD0 while the ambient term and light 1 go to oD1, and with 0x200 alone light 0 appears in
// neither.
TEST(Dx9ShaderGenRun, DirectionalLightingAndTheDualAccumulator) {
    using namespace GenRun;
    const Bindings b = Scene();
    const Vec ambient = b.slots.at(6)[0];
    struct Case {
        uint32_t key;
        // Which terms each output holds: ambient, light 0, light 1.
        bool d0[3];
        bool d1[3];
    } cases[] = {
        {0x100 | 1, {true, true, false}, {false, false, false}},
        {0x100 | 2, {true, true, true}, {false, false, false}},
        {0x200 | 2, {false, false, false}, {true, false, true}},
        {0x300 | 1, {false, true, false}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        const Result r = RunShader(c.key | KEY_NO_HAZE, FORMAT_XYZ | FMT_NORMAL, {}, b);
        const Vec terms[3] = {ambient, Directional(b, 0), Directional(b, 1)};
        for (uint32_t out = 0; out < 2; ++out) {
            const bool* use = out ? c.d1 : c.d0;
            // An output that should hold no term is passed over, so nothing is claimed about what
            // it contains.
            if (!use[0] && !use[1] && !use[2])
                continue;
            for (uint32_t k = 0; k < 3; ++k) {
                double expected = 0;
                for (uint32_t t = 0; t < 3; ++t)
                    expected += use[t] ? terms[t][k] : 0.0;
                ExpectNear(expected, r.vertex.oD[out][k], out ? "oD1" : "oD0");
            }
            // Alpha must be 1 except in oD0 when the key has 0x200, where it is left unchecked.
            if (!(out == 0 && (c.key & 0x200)))
                ExpectNear(1.0, r.vertex.oD[out][3], "alpha");
        }
    }
}

// The light is 4 units away. A range of 4.0 must leave it out and 4.001 must let it in, so the
// distance has to be strictly less than the range.
TEST(Dx9ShaderGenRun, PointLightsFallOffWithDistanceAndStopAtTheirRange) {
    using namespace GenRun;
    for (double range : {4.0, 4.001}) {
        Bindings b = Scene();
        const Vec world = Times(b.slots.at(3), POSITION, true);
        // Four units straight along the world normal's neighbourhood: (0, 0, 4) from the vertex.
        b.slots[31] = {Vec{world[0], world[1], world[2] + 4.0, 8.0}};  // grLightPtPos0, w: scale
        b.slots[23] = {Vec{0.5, 0.25, 1.0, range}};                    // grLightPtDiffuse0, w: range
        const Result r = RunShader(0x100 | (1 << 3) | KEY_NO_HAZE, FORMAT_XYZ | FMT_NORMAL, {}, b);
        const Vec n = Normalized(Times(b.slots.at(3), NORMAL, false));
        const double lambert = std::max(n[2], 0.0);
        const double inside = range > 4.0 ? 1.0 : 0.0;
        for (uint32_t k = 0; k < 3; ++k)
            ExpectNear(b.slots.at(6)[0][k] + inside * lambert / 4.0 * 8.0 * b.slots.at(23)[0][k],
                       r.vertex.oD[0][k], "oD0");
    }
}

TEST(Dx9ShaderGenRun, TextureCoordinatesFromSetsTransformsAndReflections) {
    using namespace GenRun;
    const Bindings b = Scene();
    {
        // The view-space reflection vector.
        const Result r = RunShader(KEY_NO_HAZE, FORMAT_XYZ | FMT_NORMAL, {0x2228}, b);
        // In view space the eye is at the origin, so the negated position points from the vertex
        // to the eye. Reflecting its opposite about the normal follows i - 2 * (i . n) * n.
        const Vec q = Times(b.slots.at(4), POSITION, true);
        const Vec e = Normalized(Negated(q));
        const Vec n = Normalized(Times(b.slots.at(4), NORMAL, false));
        const double d = Dot3(Negated(e), n);
        for (uint32_t k = 0; k < 3; ++k)
            ExpectNear(-e[k] - 2 * d * n[k], r.vertex.oT[0][k], "oT0");
    }
    {
        // (u, v, 1, 1) by the first two rows of the texture transform.
        const Result r = RunShader(KEY_NO_HAZE, FORMAT_XYZ | FMT_ONE_SET, {0x8000}, b);
        // The ones in z and w let the transform's last two columns act as offsets: u is 2 * 0.3 +
        // 0.25 = 0.85 and v is -0.6 + 0.75 = 0.15.
        const Vec uv11 = {UV[0], UV[1], 1, 1};
        ExpectNear(Dot4(b.slots.at(39)[0], uv11), r.vertex.oT[0][0], "u");
        ExpectNear(Dot4(b.slots.at(39)[1], uv11), r.vertex.oT[0][1], "v");
    }
    {
        // A set the vertex lacks gives 0; the set it has passes through.
        const Result r = RunShader(KEY_NO_HAZE, FORMAT_XYZ | FMT_ONE_SET, {1, 0}, b);
        EXPECT_EQ(0.0f, r.vertex.oT[0][0]);
        EXPECT_EQ(0.0f, r.vertex.oT[0][1]);
        EXPECT_EQ(float(UV[0]), r.vertex.oT[1][0]);
        EXPECT_EQ(float(UV[1]), r.vertex.oT[1][1]);
    }
}

// Asking twice for the same vector must reuse the register that already holds it. Equal counts of
// rsq show that the normalising was not repeated.
TEST(Dx9ShaderGenRun, DerivedVectorsAreComputedOnceAndUnknownOnesAreZero) {
    using namespace GenRun;
    const Bindings b = Scene();
    const uint32_t format = FORMAT_XYZ | FMT_NORMAL | 0x10000 | 0x20000;
    const uint32_t eyeTangent = 0x18;
    TArray<uint32_t> one;
    TArray<uint32_t> two;
    TArray<uint32_t> constants;
    const uint32_t requests[2] = {eyeTangent, eyeTangent};
    ASSERT_TRUE(Dx9ShaderGenerate(&one, &constants, KEY_NO_HAZE, format, 1, requests, 0));
    ASSERT_TRUE(Dx9ShaderGenerate(&two, &constants, KEY_NO_HAZE, format, 2, requests, 0));
    EXPECT_EQ(Testing::Vs11CountOpcode(one.Ptr(), one.Count(), OP_RSQ),
              Testing::Vs11CountOpcode(two.Ptr(), two.Count(), OP_RSQ));
    // A mov is three tokens, the opcode, its target and its source, so the second request costs no
    // more than the copy.
    EXPECT_EQ(one.Count() + 3, two.Count());  // one more mov to oT1

    Testing::LogCapture log;
    // The request is answered with zeros and a log line, not with a failure: RunShader still
    // expects the shader to be generated and to run.
    const Result r = RunShader(KEY_NO_HAZE, FORMAT_XYZ | FMT_NORMAL, {0x08}, b);
    EXPECT_TRUE(log.Contains("Unhandled vector / space combination 8, 0."));
    EXPECT_EQ(0.0f, r.vertex.oT[0][0]);
    EXPECT_EQ(0.0f, r.vertex.oT[0][2]);
}

}  // namespace
