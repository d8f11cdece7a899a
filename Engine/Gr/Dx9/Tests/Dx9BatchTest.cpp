// Draw-batch pieces of the Direct3D 9 back end: matrix paths beside Eigen, light slots and the
// lights an item gets, constants uploaded through the caches, depth and time rules, draw order.
#include "Engine/Gr/Dx9/Dx9Batch.h"
#include "Engine/Gr/Dx9/Tests/Dx9ShaderTestEnv.h"
#include "Engine/Gr/GrMaterial.h"
#include "Testing/LogCapture.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using Dx9Test::Dx9ShaderFixture;
using RowMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

// Element i goes to row i / 4, column i % 4, so m[6] lands at (1, 2). Widening to double keeps the
// reference's own rounding far below the tolerance of the checks.
RowMatrix ToEigen(const float m[16]) {
    RowMatrix e;
    for (int i = 0; i < 16; ++i)
        e(i / 4, i % 4) = m[i];
    return e;
}

// Callers seed the generator with a constant, so a failing matrix comes back on the next run.
void RandomMatrix(std::mt19937& rng, float m[16]) {
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int i = 0; i < 16; ++i)
        m[i] = value(rng);
}

// The tolerance is relative for entries above 1 in size and absolute below: an expected 50 allows
// 5e-4, an expected 0.01 allows 1e-5.
void ExpectMatrixNear(const RowMatrix& expected, const float actual[16], const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected(i / 4, i % 4), actual[i],
                    1e-5 * std::max(1.0, std::fabs(expected(i / 4, i % 4))))
            << what << " [" << i << "]";
}

TEST(Dx9Matrices, ProductsTransposesAndInversesAgreeWithEigen) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        float a[16], b[16], out[16];
        RandomMatrix(rng, a);
        RandomMatrix(rng, b);
        DxMatrixMultiply(out, a, b);
        ExpectMatrixNear(ToEigen(a) * ToEigen(b), out, "a x b");
        DxMatrixTranspose(out, a);
        ExpectMatrixNear(ToEigen(a).transpose(), out, "transpose");
        // The fused form is the plain product transposed, bit for bit.
        float plain[16], fused[16];
        DxMatrixMultiply(plain, a, b);
        // Source and destination are the same array here, so DxMatrixTranspose has to work in
        // place.
        DxMatrixTranspose(plain, plain);
        DxMatrixMultiplyTransposed(fused, a, b);
        // Comparing bytes also tells 0.0 from -0.0, which a float comparison would take as equal.
        EXPECT_EQ(0, std::memcmp(plain, fused, sizeof(plain)));
        // Near-singular matrices are skipped because their inverse magnifies float rounding past
        // the tolerance.
        if (std::fabs(ToEigen(a).determinant()) > 1e-3) {
            DxMatrixInverseTranspose(out, a);
            ExpectMatrixNear(ToEigen(a).inverse().transpose(), out, "inverse transpose");
        }
    }
    // Singular: zero.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    // The second row is twice the first, so the determinant is zero and no inverse exists; the
    // result is a defined zero matrix rather than infinities or NaN.
    DxMatrixInverseTranspose(out, singular);
    for (float v : out)
        EXPECT_EQ(0.0f, v);
}

TEST(Dx9Matrices, MirroredViewsGetTheirObliqueNearPlane) {
    // A view mirrored in x has a negative determinant; its clip plane must still reach clip space.
    const float view[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -1, 4, 1};
    const float projection[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1f, 0};
    const float plane[4] = {0, 0.6f, 0.8f, -2};
    ASSERT_LT(ToEigen(view).determinant(), 0);
    float out[16];
    DxObliqueProjection(out, view, projection, plane);
    // With row vectors, points go through view x projection and planes through its inverse
    // transpose; q is the clip plane carried to clip space that way.
    const RowMatrix t = (ToEigen(view) * ToEigen(projection)).inverse().transpose();
    const Eigen::RowVector4d q = Eigen::RowVector4d(plane[0], plane[1], plane[2], plane[3]) * t;
    // Identity with q in column 2: multiplied on the right of the projection, it makes the new
    // clip z the dot product of the old clip position with the plane and leaves x, y and w alone.
    RowMatrix d = RowMatrix::Identity();
    d.col(2) = q.transpose();
    ExpectMatrixNear(ToEigen(projection) * d, out, "oblique");
    // Were the negative determinant mistaken for a singular matrix, the plane would turn to zero
    // and this entry with it.
    EXPECT_NE(0.0f, out[2 * 4 + 2]);
}

TEST(Dx9Matrices, BumpEnvironmentEntriesAreClamped) {
    // NaN compares false with both bounds, so it needs an answer of its own beside the clamp.
    EXPECT_EQ(0.0f, DxBumpEnvEntry(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(1.0f, DxBumpEnvEntry(2.5f));
    EXPECT_EQ(-1.0f, DxBumpEnvEntry(-7.0f));
    EXPECT_EQ(-1.0f, DxBumpEnvEntry(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0.25f, DxBumpEnvEntry(0.25f));
}

// Later passes compare for equality, since the literal 3 is D3DCMP_EQUAL: they draw only where an
// earlier pass laid the same depth. Applied flag 0x10 or item flag 0x40 sends a later pass back to
// less-or-equal.
TEST(Dx9BatchRules, DepthStatesFollowPassesAndFlags) {
    // Rows read disabled, pass, applied, shader, item. Shader flag 0x4000000 alone turns the
    // second expected value to 0, 0x400000 beside it restores 1, and item flag 0x20000 takes it
    // away again. Shader flag 0x40000000 biases by -pass / 65535, one step of a 16-bit depth
    // buffer per pass, so pass 2 gets -2 / 65535.
    struct Case {
        bool disabled;
        uint32_t pass;
        uint32_t applied;
        uint32_t shader;
        uint32_t item;
        Dx9DepthStates expected;
    } cases[] = {
        {false, 0, 0, 0, 0, {D3DCMP_LESSEQUAL, 1, 1, 0.0f}},
        {false, 1, 0, 0, 0, {3, 1, 1, 0.0f}},
        {false, 1, 0x10, 0, 0, {D3DCMP_LESSEQUAL, 1, 1, 0.0f}},
        {false, 1, 0, 0, 0x40, {D3DCMP_LESSEQUAL, 1, 1, 0.0f}},
        {false, 0, 0, 0x800000, 0, {D3DCMP_LESSEQUAL, 0, 1, 0.0f}},
        {false, 0, 0, 0x4000000, 0, {D3DCMP_LESSEQUAL, 0, 1, 0.0f}},
        {false, 0, 0, 0x4000000 | 0x400000, 0, {D3DCMP_LESSEQUAL, 1, 1, 0.0f}},
        {false, 0, 0, 0x4000000 | 0x400000, 0x20000, {D3DCMP_LESSEQUAL, 0, 1, 0.0f}},
        {false, 0, 0x40, 0, 0x4, {3, 0, 1, 0.0f}},
        {false, 0, 0x20, 0x80, 0, {D3DCMP_LESSEQUAL, 1, 0, 0.0f}},
        {false, 1, 0, 0x40000000, 0, {3, 1, 1, -1.0f / 65535.0f}},
        {false, 2, 0, 0x40000000, 0, {3, 1, 1, -2.0f / 65535.0f}},
        {true, 1, 0, 0, 0, {D3DCMP_ALWAYS, 0, 1, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pass << " " << std::hex << c.applied << " " << c.shader << " " << c.item);
        const Dx9DepthStates s = Dx9BatchDepthStates(c.disabled, c.pass, c.applied, c.shader, c.item);
        EXPECT_EQ(c.expected.zfunc, s.zfunc);
        EXPECT_EQ(c.expected.zwrite, s.zwrite);
        EXPECT_EQ(c.expected.zenable, s.zenable);
        EXPECT_EQ(c.expected.depthBias, s.depthBias);
    }
}

// The shader's lit flag is not enough by itself: a diffuse colour in the vertex format wins over
// it even when normals are there.
TEST(Dx9BatchRules, VertexColoursStayUnlit) {
    EXPECT_TRUE(Dx9BatchItemIsLit(DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_FALSE(Dx9BatchItemIsLit(DX_SHADER_LIT, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE));
    EXPECT_FALSE(Dx9BatchItemIsLit(0, D3DFVF_XYZ | D3DFVF_NORMAL));
}

TEST(Dx9BatchRules, TimeRepeatsEveryEightHours) {
    // Ticks are 100 nanoseconds. Eight hours are 28800 seconds, so 28802 comes back as 2. The wrap
    // bounds the loss of precision: just below 28800 a float still moves in steps of 1/512 second.
    constexpr uint64_t SECOND = 10000000;
    EXPECT_EQ(0.0f, Dx9BatchTime(0));
    EXPECT_EQ(1.5f, Dx9BatchTime(SECOND * 3 / 2));
    EXPECT_EQ(0.0f, Dx9BatchTime(28800 * SECOND));
    EXPECT_EQ(2.0f, Dx9BatchTime(28802 * SECOND));
    EXPECT_FLOAT_EQ(28799.5f, Dx9BatchTime(28799 * SECOND + SECOND / 2));
}

TEST(Dx9BatchRules, ItemsKeepTheirOrderPerFormatWithinARun) {
    struct Case {
        // Grouping by format never crosses a change of sequence. In the first row, format 0xB of
        // run 1 (item 1) and of run 2 (item 3) stay apart, while item 2 moves up to join item 0.
        // In the second row item 6 has the format of item 3 but stays behind item 4, because both
        // formats sit in the shared chain.
        std::vector<std::pair<uint32_t, uint32_t>> items;  // sequence, format
        std::vector<uint32_t> order;
    } cases[] = {
        // Runs A, B, A then B, C.
        {{{1, 0xA}, {1, 0xB}, {1, 0xA}, {2, 0xB}, {2, 0xC}}, {0, 2, 1, 3, 4}},
        // Five formats: the fourth and fifth share the last chain in arrival order.
        {{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 1}, {1, 4}}, {0, 5, 1, 2, 3, 4, 6}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CDx9DrawOrder order;
        for (const auto& [sequence, format] : c.items)
            order.Add(sequence, format);
        // Order is read only after Finish; the empty row shows that Finish may come without an Add
        // before it.
        order.Finish();
        EXPECT_EQ(c.order, order.Order());
    }
}

// ---- On the stand-in ----

class Dx9BatchLights : public Dx9ShaderFixture {
protected:
    // DDI_CMD_SET_LIGHT for a slot: colour (r, g, b), ambient (r, g, b) and vector as the core sends them.
    void SetLight(uint32_t slot, uint32_t type, const float color[3], const float ambient[3],
                  const float vector[3], float range) {
        // Layout by byte offset: size at 0, command at 4, slot at 8, type at 12, colour from 16,
        // ambient from 28, vector from 40, range at 56. Bytes 52 to 55 stay zero.
        uint8_t bytes[60] = {};
        // Copying with memcpy writes words and floats into the byte array without aliasing
        // trouble.
        auto put = [&bytes](uint32_t offset, uint32_t word) { std::memcpy(bytes + offset, &word, 4); };
        auto putFloat = [&bytes](uint32_t offset, float value) { std::memcpy(bytes + offset, &value, 4); };
        put(0, 60);
        put(4, DDI_CMD_SET_LIGHT);
        put(8, slot);
        put(12, type);
        for (uint32_t k = 0; k < 3; ++k) {
            // Colours travel blue first: for (0.5, 0.25, 1) offset 16 holds 1 and offset 24 holds
            // 0.5. The vector keeps its order.
            putFloat(16 + 4 * k, color[2 - k]);
            putFloat(28 + 4 * k, ambient[2 - k]);
            putFloat(40 + 4 * k, vector[k]);
        }
        putFloat(56, range);
        EXPECT_EQ(DDI_OK, Dx9DdiExecute(m_context->index, sizeof(bytes), bytes));
    }
};

TEST_F(Dx9BatchLights, ItemsTakeTheEightHighestLightsOfAKindAndEveryAmbient) {
    const float color[3] = {0.5f, 0.25f, 1.0f};
    const float ambient[3] = {0.01f, 0.02f, 0.03f};
    const float direction[3] = {0, 0, -1};
    for (uint32_t slot = 0; slot < 10; ++slot)
        SetLight(slot, GR_LIGHT_DIRECTIONAL, color, ambient, direction, 100.0f);
    const float position[3] = {1, 2, 3};
    SetLight(12, GR_LIGHT_OMNI, color, ambient, position, 64.0f);
    const Dx9Light& light = m_context->lights[12];
    // Red is back at index 0, so the handler has undone the blue-first order of the record. The
    // rangeScale of 0.5 below matches 32 / 64.
    EXPECT_EQ(0.5f, light.color[0]);
    EXPECT_EQ(0.03f, light.ambient[2]);
    EXPECT_EQ(0.5f, light.rangeScale);

    Dx9ItemLights lights;
    // 0x13FF selects slots 0 to 9 and 12. Directional lights are taken from the highest slot down,
    // 9 to 2, so slots 0 and 1 drop out. Their ambient still counts: ten directional lights and
    // one omni make 11 x 0.01.
    ASSERT_TRUE(Dx9BatchGatherLights(m_context, 0x13FF, 0, &lights));
    ASSERT_EQ(8u, lights.directionalCount);
    EXPECT_EQ(9u, lights.directional[0]);
    EXPECT_EQ(2u, lights.directional[7]);
    ASSERT_EQ(1u, lights.omniCount);
    EXPECT_FLOAT_EQ(11 * 0.01f, lights.ambient[0]);
    // Flag 0x1000 refuses directional lights though the mask still names them. The same struct is
    // passed again, so the count of 8 from the first call has to be reset.
    ASSERT_TRUE(Dx9BatchGatherLights(m_context, 0x13FF, 0x1000, &lights));
    EXPECT_EQ(0u, lights.directionalCount);
    EXPECT_EQ(1u, lights.omniCount);

    // Point lights: position with range / 32, colour with the range.
    uint32_t map[SHADER_NAMED_CONSTANTS];
    // 0xFFFFFFFF marks a constant the shader does not use. Every entry needs it first, because the
    // upload looks constants up by their index in this map.
    for (uint32_t& word : map)
        word = 0xFFFFFFFF;
    // An entry packs the first register in the low 16 bits and the number of registers above them:
    // 20 | (1 << 16) is one register at c20.
    map[31] = 20 | (1u << 16);
    map[23] = 21 | (1u << 16);
    map[6] = 22 | (1u << 16);
    map[15] = 23 | (1u << 16);
    Dx9BatchUploadLights(m_context, lights, map);
    EXPECT_EQ(2.0f, Device().vsConstants[20][3]);
    EXPECT_EQ(3.0f, Device().vsConstants[20][2]);
    EXPECT_EQ(64.0f, Device().vsConstants[21][3]);
    EXPECT_EQ(0.0f, Device().vsConstants[22][3]);
    EXPECT_EQ(0.0f, Device().vsConstants[23][2]);  // no directional light: zero
    // Same lights, same map: the cache must swallow the second upload whole, so the call count may
    // not move.
    const uint32_t uploads = Calls("SetVertexShaderConstantF");
    Dx9BatchUploadLights(m_context, lights, map);
    EXPECT_EQ(uploads, Calls("SetVertexShaderConstantF"));
}

TEST_F(Dx9BatchLights, BumpEnvironmentMatricesFromModelsAreClampedOnTheirStage) {
    const float matrix[4] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 3.0f, -2.0f};
    Dx9BatchSetBumpEnv(m_context, 1, matrix);
    const float expected[4] = {0.5f, 0.0f, 1.0f, -1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        float value;
        // Direct3D takes these float states as the bits of a DWORD, hence the copy back. The four
        // matrix states have consecutive numbers, which lets the loop index them from
        // D3DTSS_BUMPENVMAT00.
        std::memcpy(&value, &Device().stages[1][D3DTSS_BUMPENVMAT00 + i], 4);
        EXPECT_EQ(expected[i], value) << i;
    }
}

TEST_F(Dx9BatchLights, PixelShaderConstantsComeFromTheItemItsLightsAndTheFrame) {
    const float color[3] = {0.5f, 0.25f, 1.0f};
    const float ambient[3] = {0.125f, 0.25f, 0.5f};
    const float direction[3] = {0, 0.6f, -0.8f};
    SetLight(3, GR_LIGHT_DIRECTIONAL, color, ambient, direction, 100.0f);
    Dx9ItemLights lights;
    ASSERT_TRUE(Dx9BatchGatherLights(m_context, 1u << 3, 0, &lights));
    m_context->hazeColor[0] = 0.75f;
    // Keys 0 to 53 belong to the named constants, so a material constant's key is its id plus 54.
    const uint32_t glow = 54 + GrMaterialConstantGetId("pixelGlow");
    const uint32_t unset = 54 + GrMaterialConstantGetId("pixelUnset");
    // The item's record names the core's id; the map keys it past the named constants.
    uint8_t item[DX9_ITEM_CONSTANT_BYTES] = {};
    const float glowValue[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The record is the id in bytes 0 to 3 followed by four floats, and the id goes in without the
    // 54.
    const uint32_t glowId = glow - 54;
    std::memcpy(item, &glowId, 4);
    std::memcpy(item + 4, glowValue, 16);
    TArray<uint32_t> map;
    // The map is a flat list of key and register pairs: key 6 goes to c0, 7 to c1, 15 to c2, 48 to
    // c3, 50 to c4 and 20 to c5. The glow and unset keys follow with c6 and c7.
    for (uint32_t pair : {6u, 0u, 7u, 1u, 15u, 2u, 48u, 3u, 50u, 4u, 20u, 5u})
        map.Add(pair);
    map.Add(glow);
    map.Add(6);
    map.Add(unset);
    map.Add(7);
    float junk[4] = {9, 9, 9, 9};
    // Filling c7 and c5 with 9 beforehand tells a register set to zero from one left alone: c7
    // must turn to 0, c5 must stay 9.
    DxSetPixelConstant(m_context, 7, junk);
    DxSetPixelConstant(m_context, 5, junk);
    // The item colour is ARGB: 0x80FF4000 has alpha 128, red 255, green 64 and blue 0, each
    // divided by 255 on its way to the shader.
    Dx9BatchUploadPixelConstants(m_context, map, 1, item, lights, 0x80FF4000, 0);
    const auto& ps = Device().psConstants;
    EXPECT_EQ(0.5f, ps[0][2]);             // ambient sum
    EXPECT_EQ(0.5f, ps[1][0]);             // first directional colour
    EXPECT_EQ(-0.8f, ps[2][2]);            // its direction
    EXPECT_EQ(1.0f, ps[3][0]);             // item colour red
    EXPECT_EQ(64.0f / 255.0f, ps[3][1]);   // green
    EXPECT_EQ(128.0f / 255.0f, ps[3][3]);  // alpha
    EXPECT_EQ(0.75f, ps[4][0]);            // haze colour
    EXPECT_EQ(9.0f, ps[5][0]);             // an id the pass does not know: left as it was
    EXPECT_EQ(0, std::memcmp(glowValue, ps[6], 16));
    EXPECT_EQ(0.0f, ps[7][0]);  // set nowhere: zero
    // No directional colour for items that refuse directional lights.
    Dx9BatchUploadPixelConstants(m_context, map, 1, item, lights, 0x80FF4000, 0x1000);
    // The lights passed are still the ones gathered without the flag, so the refusal happens in
    // the upload itself. Only the colour goes to zero; the direction register still reads -0.8.
    EXPECT_EQ(0.0f, ps[1][0]);
    EXPECT_EQ(-0.8f, ps[2][2]);
}

TEST_F(Dx9BatchLights, PixelConstantsGoThroughTheirCacheAndStayWithinTheModel) {
    const float value[4] = {1, 2, 3, 4};
    // Calls are counted from here, so whatever the fixture uploaded before does not matter.
    const uint32_t before = Calls("SetPixelShaderConstantF");
    DxSetPixelConstant(m_context, 3, value);
    DxSetPixelConstant(m_context, 3, value);
    EXPECT_EQ(before + 1, Calls("SetPixelShaderConstantF"));
    EXPECT_EQ(4.0f, Device().psConstants[3][3]);
    DxSetPixelConstant(m_context, 20, value);  // past the cached registers, uploaded as asked
    EXPECT_EQ(before + 2, Calls("SetPixelShaderConstantF"));
    Testing::LogCapture log;
    // With 224 registers the last is 223. A register past it is logged and dropped before the
    // device sees it, so the call count stays where it was.
    DxSetPixelConstant(m_context, 4000, value);
    EXPECT_EQ(before + 2, Calls("SetPixelShaderConstantF"));
    EXPECT_TRUE(log.Contains("Shader constant register 4000 is beyond the device's 224."));
}

TEST_F(Dx9BatchLights, TransformsGoUpTransposedAndOnlyWhenTheyChange) {
    std::mt19937 rng(5);
    float view[16], projection[16], world[16];
    RandomMatrix(rng, view);
    RandomMatrix(rng, projection);
    RandomMatrix(rng, world);
    const float eye[3] = {1, 2, 3};
    uint32_t map[SHADER_NAMED_CONSTANTS];
    for (uint32_t& word : map)
        word = 0xFFFFFFFF;
    // Low half the first register, high half the count. The three ranges adjoin, so a range
    // written one register too long would spill into its neighbour.
    map[5] = 0 | (4u << 16);   // grWorldViewProj c0-c3
    map[4] = 4 | (3u << 16);   // grWorldView c4-c6
    map[47] = 7 | (1u << 16);  // grCameraPosition
    Dx9BatchUploadTransforms(m_context, view, projection, eye, world, map);
    // The product runs world, view, projection for row vectors. Transposed, each register holds
    // one column of it, so a shader gets each output component with a single dot product.
    const RowMatrix wvp = (ToEigen(world) * ToEigen(view) * ToEigen(projection)).transpose();
    const RowMatrix wv = (ToEigen(world) * ToEigen(view)).transpose();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(wvp(r, k), Device().vsConstants[r][k], 1e-5 * std::max(1.0, std::fabs(wvp(r, k))));
            // World-view has three registers, c4 to c6. Its fourth row is not uploaded and c7
            // belongs to the camera position, so r = 3 compares zero with zero.
            const double expected = r < 3 ? wv(r, k) : 0.0;
            const float actual = r < 3 ? Device().vsConstants[4 + r][k] : 0.0f;
            EXPECT_NEAR(expected, actual, 1e-5 * std::max(1.0, std::fabs(expected)));
        }
    // The eye has three components; the upload fills w with 1, as for a point.
    EXPECT_EQ(1.0f, Device().vsConstants[7][3]);
    const uint32_t uploads = Calls("SetVertexShaderConstantF");
    // Unchanged matrices must cost no device call, so the count taken above has to hold.
    Dx9BatchUploadTransforms(m_context, view, projection, eye, world, map);
    EXPECT_EQ(uploads, Calls("SetVertexShaderConstantF"));
}

}  // namespace
