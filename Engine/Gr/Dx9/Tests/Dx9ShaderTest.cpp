// Material shaders on the Direct3D 9 stand-in: state blocks and their defaults, the named
// constants, and fixed-function stage shaders built from material passes.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"
#include "Testing/LogCapture.h"

#include <cstring>
#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

// A device on a profile, with its context and the stand-in's record of its states.
class Dx9ShaderFixture : public ::testing::Test {
protected:
    explicit Dx9ShaderFixture(const D3dProfile* profile = D3dFindProfile("modern")) : m_scope(profile) {
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        EXPECT_TRUE(GrDeviceValidate(m_device));
        m_context = ContextOf(m_device);
    }
    ~Dx9ShaderFixture() override { CloseDevice(m_device); }

    const D3dShaderState& Device() const { return *D3dGetShaderState(m_context->device); }
    uint32_t RenderState(uint32_t state) const {
        return D3dGetDeviceState(m_context->device)->renderStates[state];
    }
    static uint32_t Calls(const char* method) { return D3dCallCount(method); }

    CProfileScope m_scope;
    HGrDevice m_device = nullptr;
    Dx9Context* m_context = nullptr;
};

// ---- Defaults and named constants ----

TEST(Dx9ShaderDefaults, ManagedStatesHaveTheDeviceDefaultsAndOthersNone) {
    struct Case {
        char kind;  // 'r' render, 's' sampler, 't' stage
        uint32_t stage;
        uint32_t state;
        uint32_t value;  // SHADER_NODEF: none
    } cases[] = {
        {'r', 0, D3DRS_FILLMODE, D3DFILL_SOLID},
        {'r', 0, D3DRS_SRCBLEND, D3DBLEND_ONE},
        {'r', 0, D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {'r', 0, D3DRS_CULLMODE, D3DCULL_CCW},
        {'r', 0, D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {'r', 0, D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {'r', 0, D3DRS_FOGCOLOR, 0},
        {'r', 0, D3DRS_ZFUNC, SHADER_NODEF},
        {'r', 0, D3DRS_ZENABLE, SHADER_NODEF},
        {'s', 0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
        {'s', 0, D3DSAMP_MAXANISOTROPY, 1},
        {'s', 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
        {'s', 0, 4, SHADER_NODEF},
        {'t', 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {'t', 3, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {'t', 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {'t', 5, D3DTSS_TEXCOORDINDEX, 5},
        {'t', 2, D3DTSS_BUMPENVMAT11, 0},
        {'t', 1, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
        {'t', 0, 26, SHADER_NODEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.stage << " " << c.state);
        if (c.value == SHADER_NODEF) {
            if (c.kind == 'r') {
                Testing::LogCapture log;
                EXPECT_ASSERT(Dx9ShaderRenderStateDefault(c.state), "result != NODEF");
                EXPECT_TRUE(log.Contains("index " + std::to_string(c.state)));
            } else if (c.kind == 's') {
                EXPECT_ASSERT(Dx9ShaderSamplerStateDefault(c.state), "result != NODEF");
            } else {
                EXPECT_ASSERT(Dx9ShaderStageStateDefault(c.stage, c.state), "result != NODEF");
            }
            continue;
        }
        const uint32_t value = c.kind == 'r'   ? Dx9ShaderRenderStateDefault(c.state)
                               : c.kind == 's' ? Dx9ShaderSamplerStateDefault(c.state)
                                               : Dx9ShaderStageStateDefault(c.stage, c.state);
        EXPECT_EQ(c.value, value);
    }
    EXPECT_ASSERT(Dx9ShaderRenderStateDefault(64), "index < SHADER_RS_COUNT");
    EXPECT_ASSERT(Dx9ShaderSamplerStateDefault(32), "index < SHADER_SAMPLER_STATE_COUNT");
    EXPECT_ASSERT(Dx9ShaderStageStateDefault(0, 32), "index < SHADER_TSS_COUNT");
}

TEST(Dx9ShaderDefaults, NamedConstantsAreFoundByExactName) {
    struct Case {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"grTime", 49},
        {"grtime", 54},
        {"Time", 54},
        {"grTimeX", 54},
        {"grBones", 53},
        {"grProjection", 0},
        {"grWorldViewProj", 5},
        {"grWorldView", 4},
        {"grLightDirDiffuse7", 14},
        {"grLightDirDir0", 15},
        {"grLightPtPos7", 38},
        {"grTexTrans3", 42},
        {"gr", 54},
        {"", 54},
        {"grZ", 54},
        {"grA", 54},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, Dx9ShaderConstantId(c.name)) << c.name;
}

// ---- State blocks ----

using Dx9StateBlocks = Dx9ShaderFixture;

TEST_F(Dx9StateBlocks, ResetSetsEveryDefaultOnSamplersAndStagesZeroToSeven) {
    const D3dShaderState& device = Device();
    for (uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(D3DTADDRESS_WRAP, device.samplers[n][D3DSAMP_ADDRESSW]);
        EXPECT_EQ(n ? D3DTOP_DISABLE : D3DTOP_MODULATE, device.stages[n][D3DTSS_COLOROP]);
        EXPECT_EQ(n, device.stages[n][D3DTSS_TEXCOORDINDEX]);
    }
    EXPECT_EQ(D3DSTENCILOP_KEEP, RenderState(D3DRS_STENCILPASS));
    // Both constant caches go up whole.
    EXPECT_LE(1u, Calls("SetVertexShaderConstantF"));
    EXPECT_LE(1u, Calls("SetPixelShaderConstantF"));
    EXPECT_EQ(0u, m_context->states.renderMask[0] | m_context->states.renderMask[1]);
}

TEST_F(Dx9StateBlocks, ApplyingSetsOnlyChangesAndReturnsMissingStatesToDefaults) {
    const uint32_t blend[] = {(1u << D3DRS_SRCBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0, D3DBLEND_SRCALPHA,
                              1};
    const uint32_t before = Calls("SetRenderState");
    EXPECT_EQ(blend + 4, Dx9ShaderApplyRenderStates(m_context, 4, blend));
    EXPECT_EQ(before + 2, Calls("SetRenderState"));
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE));
    // The same block again makes no call.
    Dx9ShaderApplyRenderStates(m_context, 4, blend);
    EXPECT_EQ(before + 2, Calls("SetRenderState"));
    // An empty block returns both states to their defaults.
    const uint32_t empty[] = {0, 0};
    Dx9ShaderApplyRenderStates(m_context, 2, empty);
    EXPECT_EQ(before + 4, Calls("SetRenderState"));
    EXPECT_EQ(0u, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DBLEND_ONE, RenderState(D3DRS_SRCBLEND));
    // A single state set to its default value while the default is cached makes no call.
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(before + 4, Calls("SetRenderState"));
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_NONE);
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(before + 6, Calls("SetRenderState"));
    EXPECT_EQ(0u, m_context->states.renderMask[0]);

    // A state of the second mask (55) with one of the first.
    const uint32_t high[] = {1u << D3DRS_FILLMODE, 1u << (D3DRS_STENCILPASS - 32), D3DFILL_WIREFRAME,
                             D3DSTENCILOP_REPLACE};
    Dx9ShaderApplyRenderStates(m_context, 4, high);
    EXPECT_EQ(D3DSTENCILOP_REPLACE, RenderState(D3DRS_STENCILPASS));
    Dx9ShaderApplyRenderStates(m_context, 2, empty);
    EXPECT_EQ(D3DSTENCILOP_KEEP, RenderState(D3DRS_STENCILPASS));
    EXPECT_EQ(D3DFILL_SOLID, RenderState(D3DRS_FILLMODE));
}

TEST_F(Dx9StateBlocks, StageAndSamplerBlocksRestoreTheirOwnDefaults) {
    const uint32_t stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_TEXCOORDINDEX), D3DTOP_ADD, 0};
    EXPECT_EQ(stage + 3, Dx9ShaderApplyStageStates(m_context, 2, 3, stage));
    EXPECT_EQ(0u, Device().stages[2][D3DTSS_TEXCOORDINDEX]);
    const uint32_t only[] = {1u << D3DTSS_COLOROP, D3DTOP_ADD};
    const uint32_t before = Calls("SetTextureStageState");
    Dx9ShaderApplyStageStates(m_context, 2, 2, only);
    // Only the coordinate index moved: back to the stage's own number.
    EXPECT_EQ(before + 1, Calls("SetTextureStageState"));
    EXPECT_EQ(2u, Device().stages[2][D3DTSS_TEXCOORDINDEX]);

    const uint32_t sampler[] = {(1u << D3DSAMP_ADDRESSW) | (1u << D3DSAMP_MINFILTER), D3DTADDRESS_CLAMP,
                                D3DTEXF_LINEAR};
    Dx9ShaderApplySamplerStates(m_context, 1, 3, sampler);
    EXPECT_EQ(D3DTADDRESS_CLAMP, Device().samplers[1][D3DSAMP_ADDRESSW]);
    const uint32_t none[] = {0};
    Dx9ShaderApplySamplerStates(m_context, 1, 1, none);
    EXPECT_EQ(D3DTADDRESS_WRAP, Device().samplers[1][D3DSAMP_ADDRESSW]);
    EXPECT_EQ(D3DTEXF_POINT, Device().samplers[1][D3DSAMP_MINFILTER]);
}

TEST_F(Dx9StateBlocks, MalformedBlocksAndUnrestorableStatesAssert) {
    const uint32_t shortBlock[] = {1u << D3DRS_FILLMODE, 0};
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 2, shortBlock), "count == 2 + bits");
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 1, shortBlock), "count >= 2");
    EXPECT_ASSERT(Dx9ShaderApplyStageStates(m_context, 0, 0, shortBlock), "count >= 1");
    EXPECT_ASSERT(Dx9ShaderSetRenderState(m_context, 64, 0), "renderState < SHADER_RS_COUNT");
    // ZFUNC has no default: once set, a block without it cannot put it back.
    const uint32_t zfunc[] = {1u << D3DRS_ZFUNC, 0, D3DCMP_LESS};
    Dx9ShaderApplyRenderStates(m_context, 3, zfunc);
    const uint32_t empty[] = {0, 0};
    Testing::LogCapture log;
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 2, empty), "result != NODEF");
}

TEST_F(Dx9StateBlocks, OverlayStatesDropThePixelShaderAndBlendOverTheFrame) {
    m_context->states.pixelShader = reinterpret_cast<IDirect3DPixelShader9*>(this);
    const uint32_t before = Calls("SetPixelShader");
    Dx9ShaderOverlayStates(m_context);
    EXPECT_EQ(before + 1, Calls("SetPixelShader"));
    EXPECT_EQ(nullptr, m_context->states.pixelShader);
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DBLEND_INVSRCALPHA, RenderState(D3DRS_DESTBLEND));
    EXPECT_EQ(D3DTA_DIFFUSE, Device().stages[0][D3DTSS_COLORARG2]);
    EXPECT_EQ(D3DTOP_MODULATE, Device().stages[0][D3DTSS_ALPHAOP]);
}

}  // namespace
