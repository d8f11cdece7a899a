// Render and sampler state on llvmpipe: every row of the translation tables read back from
// Mesa's own state, the uniform block's bytes and its members in pixels, culling, blocks and
// their defaults, and the calls a repeated block does not make.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Base/Rtl/Str.h"
#include "Testing/LogCapture.h"

#include <cmath>

namespace {

// A state set to a value, and what Mesa reports for it.
struct GlStateCase {
    // In the render-state test this is the number given to GlRenderStateSet. In the sampler test
    // it is the bit that selects the state in a block's mask word.
    uint32_t state;
    uint32_t value;
    GLenum query;
    GLint expected;
};

// The helpers ask GL itself for a state instead of reading the module's own copy, so a value that
// was recorded but not sent to GL makes the test fail.
class GlRenderState : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlTest::GlDeviceTest::SetUp();
        Create(8, 8);
    }
    // GL leaves the output untouched when it rejects a name, so a failed query returns -1, which
    // is none of the values the tests expect.
    GLint Integer(GLenum name) {
        GLint value = -1;
        g_gl.glGetIntegerv(name, &value);
        return value;
    }
    bool Enabled(GLenum cap) { return GlTest::Fn<PFNGLISENABLEDPROC>("glIsEnabled")(cap) == GL_TRUE; }
    // The query goes by the sampler object's name and not by the active texture unit, so it works
    // whatever unit is active.
    GLint SamplerInteger(uint32_t unit, GLenum name) {
        GLint value = -1;
        GlTest::Fn<PFNGLGETSAMPLERPARAMETERIVPROC>("glGetSamplerParameteriv")(Context()->rs.samplers[unit],
                                                                              name, &value);
        return value;
    }
    // The uniform block as the GL buffer holds it.
    std::vector<float> BlockInBuffer() {
        // The 208 bytes are 13 vec4s or 52 floats. textureFactor starts at float 0, fogColor at 4,
        // the two samplerBiases at 8, the eight bumpEnvMat at 16 and discardSettings at 48.
        std::vector<float> floats(208 / 4);
        // Mapping works on whatever buffer the target holds, so the bind has to come first. The
        // buffer stays bound to the target afterwards.
        g_gl.glBindBuffer(GL_UNIFORM_BUFFER, Context()->rs.uniformBuffer);
        auto map = GlTest::Fn<PFNGLMAPBUFFERRANGEPROC>("glMapBufferRange");
        auto unmap = GlTest::Fn<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer");
        const void* bytes = map(GL_UNIFORM_BUFFER, 0, 208, GL_MAP_READ_BIT);
        EXPECT_NE(nullptr, bytes);
        // If the map fails, the expectation above is recorded and the caller gets 52 zeros instead
        // of a copy from a null pointer.
        if (bytes)
            std::memcpy(floats.data(), bytes, 208);
        unmap(GL_UNIFORM_BUFFER);
        return floats;
    }
    // A block {mask 0-31, mask 32-63, values in state order}.
    static std::vector<uint32_t> Block(const std::vector<std::pair<uint32_t, uint32_t>>& states) {
        // States must be listed in rising order without duplicates and lie below 64, because
        // values are appended as given and there are two mask words. For example, {15, 1}, {24,
        // 0x1FF}, {25, 7} becomes {0x03008000, 0, 1, 0x1FF, 7}.
        std::vector<uint32_t> block(2, 0);
        for (const auto& [state, value] : states) {
            // The upper bits pick the mask word and the low five the bit: state 55 sets bit 23 of
            // word 1.
            block[state >> 5] |= 1u << (state & 31);
            block.push_back(value);
        }
        return block;
    }
    void Apply(const std::vector<std::pair<uint32_t, uint32_t>>& states) {
        const std::vector<uint32_t> block = Block(states);
        GlRenderStateApplyBlock(Context(), uint32_t(block.size()), block.data());
    }
};

TEST_F(GlRenderState, BlendStencilAndCullStatesReachMesa) {
    // Besides the plain translations, the rows cover values outside the tables, such as 12 and 0
    // for blending or 9 for the stencil operation, which must give the fallback value.
    const GlStateCase cases[] = {
        {19, 1, GL_BLEND_SRC_RGB, GL_ZERO},
        {19, 2, GL_BLEND_SRC_RGB, GL_ONE},
        {19, 3, GL_BLEND_SRC_RGB, GL_SRC_COLOR},
        {19, 4, GL_BLEND_SRC_RGB, GL_ONE_MINUS_SRC_COLOR},
        {19, 5, GL_BLEND_SRC_RGB, GL_SRC_ALPHA},
        {19, 6, GL_BLEND_SRC_RGB, GL_ONE_MINUS_SRC_ALPHA},
        {19, 7, GL_BLEND_SRC_RGB, GL_DST_ALPHA},
        {19, 8, GL_BLEND_SRC_RGB, GL_ONE_MINUS_DST_ALPHA},
        {19, 9, GL_BLEND_SRC_RGB, GL_DST_COLOR},
        {19, 10, GL_BLEND_SRC_RGB, GL_ONE_MINUS_DST_COLOR},
        {19, 11, GL_BLEND_SRC_RGB, GL_SRC_ALPHA_SATURATE},
        {19, 12, GL_BLEND_SRC_RGB, GL_ONE},
        {20, 6, GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
        {20, 0, GL_BLEND_DST_RGB, GL_ONE},
        {55, 1, GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP},
        {55, 2, GL_STENCIL_PASS_DEPTH_PASS, GL_ZERO},
        {55, 3, GL_STENCIL_PASS_DEPTH_PASS, GL_REPLACE},
        {55, 4, GL_STENCIL_PASS_DEPTH_PASS, GL_INCR},
        {55, 5, GL_STENCIL_PASS_DEPTH_PASS, GL_DECR},
        {55, 6, GL_STENCIL_PASS_DEPTH_PASS, GL_INVERT},
        {55, 7, GL_STENCIL_PASS_DEPTH_PASS, GL_INCR_WRAP},
        {55, 8, GL_STENCIL_PASS_DEPTH_PASS, GL_DECR_WRAP},
        {55, 9, GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP},
        {56, 1, GL_STENCIL_FUNC, GL_NEVER},
        {56, 2, GL_STENCIL_FUNC, GL_LESS},
        {56, 3, GL_STENCIL_FUNC, GL_EQUAL},
        {56, 4, GL_STENCIL_FUNC, GL_LEQUAL},
        {56, 5, GL_STENCIL_FUNC, GL_GREATER},
        {56, 6, GL_STENCIL_FUNC, GL_NOTEQUAL},
        {56, 7, GL_STENCIL_FUNC, GL_GEQUAL},
        {56, 8, GL_STENCIL_FUNC, GL_ALWAYS},
        {56, 0, GL_STENCIL_FUNC, GL_ALWAYS},
        {22, 2, GL_CULL_FACE_MODE, GL_BACK},
        {22, 3, GL_CULL_FACE_MODE, GL_FRONT},
        {22, 4, GL_CULL_FACE_MODE, GL_FRONT},
    };
    for (const GlStateCase& c : cases) {
        // Start from another value so that every row makes its call.
        GlRenderStateSet(Context(), c.state, c.value == 2 ? 3 : 2);
        // The capture starts after the priming call, so only messages from the row's own call are
        // in it.
        Testing::LogCapture log;
        GlRenderStateSet(Context(), c.state, c.value);
        EXPECT_EQ(c.expected, Integer(c.query)) << c.state << " = " << c.value;
        // Blend modes are valid from 1 to 11, stencil operations and comparison functions from 1
        // to 8. {19, 12} is therefore a fallback and must log "unsupported DX blend mode 0xc,
        // using GL_ONE".
        const bool fallback =
            (c.state == 19 || c.state == 20) ? c.value == 0 || c.value > 11 : c.value == 0 || c.value > 8;
        if (fallback && c.state != 22) {
            const char* texts[] = {"unsupported DX blend mode 0x%x, using GL_ONE",
                                   "unsupported DX stencil operation 0x%x, using GL_KEEP",
                                   "unsupported DX comparison function 0x%x, using GL_ALWAYS"};
            // States 19 and 20 share the blend text, 55 takes the stencil operation's and 56 the
            // comparison's. State 22 has no text here, so the condition above keeps it out.
            const char* text = c.state < 55 ? texts[0] : c.state == 55 ? texts[1] : texts[2];
            char line[96];
            StrPrintfA(line, sizeof(line), text, c.value);
            EXPECT_TRUE(log.Contains(line)) << line;
        }
    }
    EXPECT_EQ(0, Integer(GL_STENCIL_REF));
    // The winding of a front face stays counter-clockwise through all the cull rows. The cull
    // direction is expressed by GL_CULL_FACE_MODE alone: 2 culls back faces, 3 and 4 front faces.
    EXPECT_EQ(GL_CCW, Integer(GL_FRONT_FACE));
    // Value 1 switches culling off as a capability and has no face mode to read back, so it is
    // tested here and not as a row.
    GlRenderStateSet(Context(), 22, 1);
    EXPECT_FALSE(Enabled(GL_CULL_FACE));
    GlRenderStateSet(Context(), 22, 2);
    EXPECT_TRUE(Enabled(GL_CULL_FACE));
    GlRenderStateSet(Context(), 27, 1);
    EXPECT_TRUE(Enabled(GL_BLEND));
    EXPECT_FALSE(Enabled(GL_STENCIL_TEST));  // never enabled by this back end
    // A block without state 27 returns blending to its default, off.
    Apply({{19, 5}});
    EXPECT_FALSE(Enabled(GL_BLEND));
}

TEST_F(GlRenderState, SamplerStatesReachMesasSamplerObjects) {
    const GlStateCase cases[] = {
        {1, 1, GL_TEXTURE_WRAP_S, GL_REPEAT},          {1, 2, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT},
        {1, 3, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},   {2, 4, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {2, 5, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT}, {3, 9, GL_TEXTURE_WRAP_R, GL_REPEAT},
        {3, 3, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE},   {5, 1, GL_TEXTURE_MAG_FILTER, GL_NEAREST},
        {5, 2, GL_TEXTURE_MAG_FILTER, GL_LINEAR},      {5, 3, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        {5, 7, GL_TEXTURE_MAG_FILTER, GL_NEAREST},
    };
    // Two stages show that the stage argument chooses the sampler object. With stage 0 alone, code
    // that ignored the argument would pass as well.
    for (uint32_t stage : {0u, 6u}) {
        for (const GlStateCase& c : cases) {
            // A sampler block has one mask word, not two, followed by its values: filter state 5
            // set to 2 is {0x20, 2} with a count of 2.
            const uint32_t block[2] = {1u << c.state, c.value};
            GlSamplerStateApplyBlock(Context(), stage, 2, block);
            EXPECT_EQ(c.expected, SamplerInteger(stage, c.query)) << c.state << " = " << c.value;
        }
    }
    // Minification with mip filters: {min, mip} -> GL.
    const uint32_t pairs[][3] = {
        {1, 0, GL_NEAREST}, {1, 1, GL_NEAREST_MIPMAP_NEAREST}, {1, 2, GL_NEAREST_MIPMAP_LINEAR},
        {2, 0, GL_LINEAR},  {2, 1, GL_LINEAR_MIPMAP_NEAREST},  {3, 2, GL_LINEAR_MIPMAP_LINEAR},
        {9, 2, GL_NEAREST},
    };
    // GL has one minification enum for what are two states here, so each pair goes in as one
    // block. {2, 1} gives GL_LINEAR_MIPMAP_NEAREST, while a mip value of 0 leaves plain GL_LINEAR
    // or GL_NEAREST.
    for (const auto& p : pairs) {
        const uint32_t block[3] = {(1u << 6) | (1u << 7), p[0], p[1]};
        GlSamplerStateApplyBlock(Context(), 1, 3, block);
        EXPECT_EQ(GLint(p[2]), SamplerInteger(1, GL_TEXTURE_MIN_FILTER)) << p[0] << ", " << p[1];
    }
    // A block that drops the mip filter goes back to none with the block's minification.
    const uint32_t linear[2] = {1u << 6, 2};
    // The last pair left a mip filter of 2 behind. If that survived this block, the result would
    // be GL_LINEAR_MIPMAP_LINEAR and not GL_LINEAR.
    GlSamplerStateApplyBlock(Context(), 1, 2, linear);
    EXPECT_EQ(GL_LINEAR, SamplerInteger(1, GL_TEXTURE_MIN_FILTER));
}

TEST_F(GlRenderState, AddressWHasADefaultToReturnTo) {
    const uint32_t withW[2] = {1u << 3, 3};
    GlSamplerStateApplyBlock(Context(), 2, 2, withW);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, SamplerInteger(2, GL_TEXTURE_WRAP_R));
    // This block holds state 1 but not state 3, so the wrap mode of the third coordinate has to
    // come back from the default and not from a value in the block.
    const uint32_t withoutW[2] = {1u << 1, 2};
    GlSamplerStateApplyBlock(Context(), 2, 2, withoutW);
    EXPECT_EQ(GL_REPEAT, SamplerInteger(2, GL_TEXTURE_WRAP_R));
    // The default is 1, the value that the address rows above translate to GL_REPEAT.
    EXPECT_EQ(1u, GlSamplerStateDefault(3));
}

TEST_F(GlRenderState, AnisotropyIsClampedToTheDriversLimitAndLeftAloneWithoutIt) {
    // The limit is kept so that it can be put back at the end, since the test overwrites the
    // context's field to play drivers with other limits.
    const float limit = Context()->maxAnisotropy;
    ASSERT_GT(limit, 1.0f) << "llvmpipe offers anisotropic filtering";
    GLfloat value = 0;
    auto get = GlTest::Fn<PFNGLGETSAMPLERPARAMETERFVPROC>("glGetSamplerParameterfv");
    // With a limit of 8, the request for 16 must arrive in the sampler as 8.
    Context()->maxAnisotropy = 8.0f;
    const uint32_t sixteen[2] = {1u << 10, 16};
    GlSamplerStateApplyBlock(Context(), 0, 2, sixteen);
    get(Context()->rs.samplers[0], 0x84FE, &value);
    EXPECT_EQ(8.0f, value);
    // A limit of 1 stands for a driver without the feature. The request for 4 must then make no
    // change, so the sampler still reports the 8 from the step before.
    Context()->maxAnisotropy = 1.0f;
    const uint32_t four[2] = {1u << 10, 4};
    GlSamplerStateApplyBlock(Context(), 0, 2, four);
    get(Context()->rs.samplers[0], 0x84FE, &value);
    EXPECT_EQ(8.0f, value);
    Context()->maxAnisotropy = limit;
}

TEST_F(GlRenderState, TheResetMakesEightSamplersAndACompareSamplerForUnitEight) {
    for (uint32_t unit = 0; unit < 8; ++unit) {
        // GL_SAMPLER_BINDING answers for the active texture unit only, so each unit is made active
        // before it is asked.
        g_gl.glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(GLint(Context()->rs.samplers[unit]), Integer(GL_SAMPLER_BINDING)) << unit;
        EXPECT_NE(0u, Context()->rs.samplers[unit]);
        EXPECT_EQ(GL_REPEAT, SamplerInteger(unit, GL_TEXTURE_WRAP_R)) << unit;
        EXPECT_EQ(GL_NEAREST, SamplerInteger(unit, GL_TEXTURE_MIN_FILTER)) << unit;
    }
    // Unit 8 lies past the eight stage samplers and holds a separate object. It compares the
    // reference with the texel by GL_LEQUAL, as a shadow sampler in a shader needs.
    g_gl.glActiveTexture(GL_TEXTURE0 + 8);
    const GLint depth = Integer(GL_SAMPLER_BINDING);
    EXPECT_EQ(GLint(Context()->rs.depthSampler), depth);
    GLint mode = 0, func = 0;
    auto get = GlTest::Fn<PFNGLGETSAMPLERPARAMETERIVPROC>("glGetSamplerParameteriv");
    get(GLuint(depth), GL_TEXTURE_COMPARE_MODE, &mode);
    get(GLuint(depth), GL_TEXTURE_COMPARE_FUNC, &func);
    EXPECT_EQ(GL_COMPARE_REF_TO_TEXTURE, mode);
    EXPECT_EQ(GL_LEQUAL, func);
    // Unit 0 is made active again so that later calls in the test do not work on unit 8.
    g_gl.glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(0xFFFFFFFFu, GlRenderStateGet(Context(), 60));
    EXPECT_EQ(GLint(Context()->rs.uniformBuffer), Integer(GL_UNIFORM_BUFFER_BINDING));
}

TEST_F(GlRenderState, TheBlockLiesInTheBufferAtItsStd140Offsets) {
    std::vector<float> block = BlockInBuffer();
    // After the reset the texture factor is white and the fog colour is four times -1. The discard
    // pair checked below is {0, -1}, the same as with the alpha test disabled.
    const float reset[] = {1, 1, 1, 1, -1, -1, -1, -1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(reset[i], block[i]) << i;
    EXPECT_EQ(0.0f, block[48]);
    EXPECT_EQ(-1.0f, block[49]);

    // The colour words are alpha, red, green, blue from the top byte down. 0x80FF0000 therefore
    // puts 1.0 in float 0 for red and 128/255 in float 3 for alpha.
    GlRenderStateSet(Context(), 60, 0x80FF0000);
    GlRenderStateSet(Context(), 34, 0xFF0000FF);
    GlRenderStateSet(Context(), 28, 1);
    const float bias = 0.5f;
    const uint32_t biasBlock[2] = {1u << 8, GlTest::Bits(bias)};
    // The biases are packed four to a vec4, so stage 5 lands at float 8 + 5 = 13, which is the y
    // component of the second bias vector.
    GlSamplerStateApplyBlock(Context(), 5, 2, biasBlock);
    // The block names none of 60, 34 and 28, yet the checks below expect their values to be still
    // there. The reference 0x1FF has more than eight bits, to show that only the low byte counts.
    Apply({{15, 1}, {24, 0x1FF}, {25, 7}});
    block = BlockInBuffer();
    EXPECT_FLOAT_EQ(1.0f, block[0]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, block[3]);
    EXPECT_FLOAT_EQ(1.0f, block[6]);
    EXPECT_FLOAT_EQ(1.0f, block[7]);
    EXPECT_FLOAT_EQ(0.5f, block[8 + 5]);
    EXPECT_EQ(1.0f, block[48]);
    EXPECT_EQ(1.0f, block[49]);  // the reference's low byte: 0xFF
    // A block that no longer holds fog leaves it on: fog is the back end's own.
    Apply({{19, 2}});
    EXPECT_FLOAT_EQ(1.0f, BlockInBuffer()[6]);
}

TEST_F(GlRenderState, AlphaFunctionsSetTheDiscardComparison) {
    // x and y are the first two discardSettings: the direction of the comparison, or 0 when
    // nothing is compared, and the reference scaled from 0-255 to 0-1.
    struct Case {
        uint32_t enable, reference, function;
        float x, y;
        bool logged;
    };
    // Functions 7 and 5 give direction 1, 4 and 2 give -1, and 8 gives the same {0, -1} as a
    // disabled test. Function 3 falls back to direction 1. The message is expected for 5 and 3
    // only.
    const Case cases[] = {
        {1, 0x40, 7, 1, 0x40 / 255.0f, false},
        {1, 0x40, 5, 1, 0x40 / 255.0f, true},
        {1, 0x40, 4, -1, 0x40 / 255.0f, false},
        {1, 0x40, 2, -1, 0x40 / 255.0f, false},
        {1, 0x40, 8, 0, -1, false},
        {0, 0x40, 7, 0, -1, false},
        {1, 0x40, 3, 1, 0x40 / 255.0f, true},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps an earlier row's message from counting for this one.
        Testing::LogCapture log;
        Apply({{15, c.enable}, {24, c.reference}, {25, c.function}});
        EXPECT_EQ(c.x, Context()->rs.fragment.discardSettings[0]) << c.function;
        EXPECT_FLOAT_EQ(c.y, Context()->rs.fragment.discardSettings[1]) << c.function;
        char line[64];
        StrPrintfA(line, sizeof(line), "Alpha function 0x%x not implemented", c.function);
        // Comparing with the flag checks both ways: the message must be there for the rows marked
        // true and absent for the others.
        EXPECT_EQ(c.logged, log.Contains(line)) << c.function;
    }
}

TEST_F(GlRenderState, FillModeStaysReadableThoughOnlySolidIsDrawn) {
    Testing::LogCapture log;
    GlRenderStateSet(Context(), 8, 2);
    EXPECT_TRUE(log.Contains("DRS_FILLMODE 0x2 not supported"));
    EXPECT_EQ(2u, GlRenderStateGet(Context(), 8));
    // An empty list still makes the two zero mask words, the shortest legal block. It names no
    // state, so state 8 goes back to its default of 3.
    Apply({});
    EXPECT_EQ(3u, GlRenderStateGet(Context(), 8));
}

TEST_F(GlRenderState, BrokenBlocksAndStatesWithoutDefaultsAreBrokenInvariants) {
    const uint32_t shortBlock[1] = {0};
    EXPECT_ASSERT(GlRenderStateApplyBlock(Context(), 1, shortBlock), "count >= 2");
    // One mask bit calls for three words. The array does hold three and only the count passed is
    // short, so the assertion is about the count.
    const uint32_t miscounted[3] = {1u << 19, 0, 2};
    EXPECT_ASSERT(GlRenderStateApplyBlock(Context(), 2, miscounted), "count == 2 + bits");
    const uint32_t untranslated[3] = {1u << 9, 0, 2};
    EXPECT_ASSERT(GlRenderStateApplyBlock(Context(), 3, untranslated),
                  "No valid case for switch variable 'type'");
    const uint32_t samplerMiscounted[2] = {(1u << 5) | (1u << 6), 2};
    EXPECT_ASSERT(GlSamplerStateApplyBlock(Context(), 0, 2, samplerMiscounted), "count == 1 + bits");
    EXPECT_ASSERT(GlSamplerStateApplyBlock(Context(), 0, 0, samplerMiscounted), "count >= 1");
    // Defaults exist for indices 0 to 63, and 64 is the first one outside.
    EXPECT_ASSERT(GlRenderStateDefault(64), "index < SHADER_RS_COUNT");
    Testing::LogCapture log;
    EXPECT_ASSERT(GlRenderStateDefault(9), "result != NODEF");
    EXPECT_TRUE(log.Contains("index 9"));
    EXPECT_ASSERT(GlSamplerStateDefault(4), "result != NODEF");
    // The default can depend on the first argument: with 1 as the second argument, 0 gives 4 while
    // 3 gives 1.
    EXPECT_EQ(6u, GlTssDefault(6, 11));
    EXPECT_EQ(4u, GlTssDefault(0, 1));
    EXPECT_EQ(1u, GlTssDefault(3, 1));
}

// Counting wrappers around entries of the binding table.
uint32_t s_rsCalls;
// N gives each wrapped entry its own type and so its own stored pointer. glEnable and glDisable
// have the same signature; without N they would share one pointer, and both wrappers would call
// whichever was stored last.
template <int N, class R, class... A>
struct Counted {
    // The pointer is static because Call has to be a plain function to fit in the binding table,
    // so it has no object to find the real entry in.
    static inline R (*real)(A...);
    static R Call(A... args) {
        ++s_rsCalls;
        return real(args...);
    }
};
template <int N, class R, class... A>
void Wrap(R (*&entry)(A...)) {
    // The real entry must be stored before the slot is overwritten. Wrapping the same slot twice
    // with the same N would store Call as its own target, and it would recurse without end.
    Counted<N, R, A...>::real = entry;
    entry = &Counted<N, R, A...>::Call;
}

TEST_F(GlRenderState, ABlockAppliedTwiceMakesNoGlCallTheSecondTime) {
    // The whole table is copied and put back at the end, as the wrappers sit in a global that
    // later tests use too.
    const GlApi saved = g_gl;
    Wrap<0>(g_gl.glBlendFunc);
    Wrap<1>(g_gl.glEnable);
    Wrap<2>(g_gl.glDisable);
    Wrap<3>(g_gl.glCullFace);
    Wrap<4>(g_gl.glStencilOp);
    Wrap<5>(g_gl.glStencilFunc);
    Wrap<6>(g_gl.glBufferData);
    Wrap<7>(g_gl.glBindBuffer);
    Wrap<8>(g_gl.glSamplerParameteri);
    Wrap<9>(g_gl.glSamplerParameterf);
    const std::vector<uint32_t> block =
        Block({{15, 1}, {19, 5}, {20, 6}, {22, 2}, {24, 0x80}, {27, 1}, {55, 3}, {56, 4}});
    // The mask is 0x122 for states 1, 5 and 8, followed by their values in that order.
    const uint32_t samplers[4] = {(1u << 1) | (1u << 5) | (1u << 8), 3, 2, GlTest::Bits(0.25f)};
    s_rsCalls = 0;
    GlRenderStateApplyBlock(Context(), uint32_t(block.size()), block.data());
    GlSamplerStateApplyBlock(Context(), 0, 4, samplers);
    // The first pass has to count something. Otherwise the zero of the second pass could just mean
    // that the wrappers are not being called.
    EXPECT_LT(0u, s_rsCalls);
    s_rsCalls = 0;
    GlRenderStateApplyBlock(Context(), uint32_t(block.size()), block.data());
    GlSamplerStateApplyBlock(Context(), 0, 4, samplers);
    // Setting a single state to the value it already has must be as silent as the repeated block.
    GlRenderStateSet(Context(), 60, GlRenderStateGet(Context(), 60));
    EXPECT_EQ(0u, s_rsCalls);
    g_gl = saved;
}

const char* const GL_RS_VERTEX =
    "#version 300 es\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";

TEST_F(GlRenderState, AShaderDeclaringTheBlockSeesItsMembers) {
    const char* fragment =
        "#version 300 es\nprecision mediump float;\n"
        "layout(std140) uniform GlFragmentRenderState {\n"
        "  vec4 textureFactor; vec4 fogColor; vec4 samplerBiases[2]; vec4 bumpEnvMat[8]; vec4 "
        "discardSettings;\n"
        "} gr_fragmentRenderState;\n"
        "uniform int which;\nout vec4 c;\n"
        "void main() {\n"
        "  if (which == 0) c = gr_fragmentRenderState.textureFactor;\n"
        "  else if (which == 1) c = gr_fragmentRenderState.fogColor;\n"
        "  else if (which == 2) c = vec4(gr_fragmentRenderState.samplerBiases[0].y, "
        "gr_fragmentRenderState.samplerBiases[1].z, 0.0, 1.0);\n"
        "  else if (which == 3) c = gr_fragmentRenderState.bumpEnvMat[7];\n"
        "  else c = vec4(gr_fragmentRenderState.discardSettings.xy, 0.0, 1.0);\n"
        "}\n";
    const GLuint program = GlTest::Program(GL_RS_VERTEX, fragment);
    ASSERT_NE(0u, program);
    // GL reports GL_INVALID_INDEX for a block that is not active in the program. The branches on
    // "which" read every member, which keeps the block active.
    const GLuint index = g_gl.glGetUniformBlockIndex(program, "GlFragmentRenderState");
    ASSERT_NE(GL_INVALID_INDEX, index);
    g_gl.glUniformBlockBinding(program, index, 0);

    GlRenderStateSet(Context(), 60, 0xFF336699);
    GlRenderStateSet(Context(), 34, 0x80112233);
    GlRenderStateSet(Context(), 28, 1);
    const uint32_t bias1[2] = {1u << 8, GlTest::Bits(0.2f)};
    // Stage 1 must show up as samplerBiases[0].y and stage 6 as samplerBiases[1].z, the two
    // components that the shader returns for "which" 2.
    GlSamplerStateApplyBlock(Context(), 1, 2, bias1);
    const uint32_t bias6[2] = {1u << 8, GlTest::Bits(0.6f)};
    GlSamplerStateApplyBlock(Context(), 6, 2, bias6);
    const float bump[4] = {0.1f, 0.3f, 0.7f, 0.9f};
    // The matrix is written straight into the module's copy of the block and no call announces it,
    // so this has to happen before the Apply below, which uploads it with the rest.
    std::memcpy(Context()->rs.fragment.bumpEnvMat[7], bump, sizeof(bump));
    Apply({{15, 1}, {24, 0x80}, {25, 7}});  // uploads the whole block
    const float expected[5][4] = {{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f},
                                  {0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x80 / 255.0f},
                                  {0.2f, 0.6f, 0.0f, 1.0f},
                                  {0.1f, 0.3f, 0.7f, 0.9f},
                                  {1.0f, 0x80 / 255.0f, 0.0f, 1.0f}};
    // Culling is switched off so that the winding of the triangle does not matter. It comes after
    // Apply, because a block that lacks a state can return it to its default.
    GlRenderStateSet(Context(), 22, 1);
    for (int which = 0; which < 5; ++which) {
        g_gl.glUseProgram(program);
        g_gl.glUniform1i(g_gl.glGetUniformLocation(program, "which"), which);
        // The triangle's long edge runs through the corner (1, 1), so this one triangle covers the
        // whole viewport.
        GlTest::DrawTriangles(program, {-1, -1, 3, -1, -1, 3});
        uint8_t rgba[4] = {};
        g_gl.glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The target holds 8 bits a channel, and the tolerance of 1.5 steps absorbs rounding: 0.1
        // is 25.5 steps and may be read as 25 or 26.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(expected[which][k] * 255.0f, float(rgba[k]), 1.5f)
                << "member " << which << " channel " << k;
    }
    g_gl.glDeleteProgram(program);
}

TEST_F(GlRenderState, AClockwiseTriangleIsDrawnUnderCounterClockwiseCullingAndCulledUnderClockwise) {
    const GLuint program = GlTest::Program(
        GL_RS_VERTEX,
        "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // Clockwise as seen on the screen: y runs upward in clip space.
    const std::vector<float> clockwise = {-1, -1, -1, 3, 3, -1};
    // Front faces are counter-clockwise, so the clockwise triangle is a back face. Mode 3 culls
    // front faces and leaves it, mode 2 culls back faces and removes it.
    for (const auto& [mode, drawn] : {std::pair{3u, true}, std::pair{2u, false}}) {
        // Without the clear, the white pixel from the drawn pass would still be there when the
        // culled pass is read.
        g_gl.glClearColor(0, 0, 0, 0);
        g_gl.glClear(GL_COLOR_BUFFER_BIT);
        GlRenderStateSet(Context(), 22, mode);
        GlTest::DrawTriangles(program, clockwise);
        uint8_t rgba[4] = {};
        g_gl.glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(drawn ? 255 : 0, rgba[0]) << "cull mode " << mode;
    }
    g_gl.glDeleteProgram(program);
}

}  // namespace
