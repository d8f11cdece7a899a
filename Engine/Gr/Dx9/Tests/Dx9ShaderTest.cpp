// Material shaders on the Direct3D 9 stand-in: state blocks and their defaults, the named
// constants, and fixed-function stage shaders built from material passes.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"
#include "Engine/Gr/Dx9/Tests/Dx9ShaderTestEnv.h"
#include "Testing/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Dx9Test::Dx9ShaderFixture;

// ---- Defaults and named constants ----

TEST(Dx9ShaderDefaults, ManagedStatesHaveTheDeviceDefaultsAndOthersNone) {
    // The kind letter picks which of the three lookups a row goes to. Only the stage lookup takes
    // a stage number, since some of its defaults depend on it: COLOROP is MODULATE on stage 0 but
    // DISABLE on stage 3, and TEXCOORDINDEX is the stage's own number. For 'r' and 's' rows the
    // stage is shown in the trace and otherwise unused.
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
        // A state without a default is reported by an assertion rather than a return value, so
        // these rows must not fall through to the equality check below.
        if (c.value == SHADER_NODEF) {
            if (c.kind == 'r') {
                Testing::LogCapture log;
                EXPECT_ASSERT(Dx9ShaderRenderStateDefault(c.state), "result != NODEF");
                // The log has to name the state that was asked for, since the assertion text is
                // the same for every state.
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
    // 64, 32 and 32 are the first indices past the three tables. The bounds check has to fire
    // before the table is read, with a message distinct from the missing-default one.
    EXPECT_ASSERT(Dx9ShaderRenderStateDefault(64), "index < SHADER_RS_COUNT");
    EXPECT_ASSERT(Dx9ShaderSamplerStateDefault(32), "index < SHADER_SAMPLER_STATE_COUNT");
    EXPECT_ASSERT(Dx9ShaderStageStateDefault(0, 32), "index < SHADER_TSS_COUNT");
}

// A name that matches nothing yields 54, one past the last named constant, 53. The misses cover a
// difference in case, a missing prefix, an extra letter at the end, the bare prefix and the empty
// string, so neither a prefix match nor a case-blind one would pass.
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

// The fixture hands over a context whose states have already been reset, so the test reads the
// device without setting anything first.
TEST_F(Dx9StateBlocks, ResetSetsEveryDefaultOnSamplersAndStagesZeroToSeven) {
    const D3dShaderState& device = Device();
    for (uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(D3DTADDRESS_WRAP, device.samplers[n][D3DSAMP_ADDRESSW]);
        // Stage 0 modulates and the stages after it are disabled, so the expected value depends on
        // n.
        EXPECT_EQ(n ? D3DTOP_DISABLE : D3DTOP_MODULATE, device.stages[n][D3DTSS_COLOROP]);
        EXPECT_EQ(n, device.stages[n][D3DTSS_TEXCOORDINDEX]);
    }
    EXPECT_EQ(D3DSTENCILOP_KEEP, RenderState(D3DRS_STENCILPASS));
    // The two mask words mark the render states that are away from their defaults, one bit per
    // state. After a reset neither word may have a bit set.
    EXPECT_EQ(0u, m_context->states.renderMask[0] | m_context->states.renderMask[1]);
}

TEST_F(Dx9StateBlocks, ResetUploadsBothConstantCachesWhole) {
    Dx9StateCache& s = m_context->states;
    // Each component gets its own non-zero value: vertex register 0 holds 1 to 4 and register 52
    // holds 209 to 212. The pixel cache is filled with negative numbers, so a swapped cache, a
    // shifted register or a skipped upload shows up in the comparisons.
    for (uint32_t r = 0; r < SHADER_VS_CONSTANT_REGISTERS; ++r)
        for (uint32_t i = 0; i < 4; ++i)
            s.vsConstants[r][i] = float(r * 4 + i + 1);
    for (uint32_t r = 0; r < SHADER_PS_CONSTANT_REGISTERS; ++r)
        for (uint32_t i = 0; i < 4; ++i)
            s.psConstants[r][i] = -float(r * 4 + i + 1);
    // The counter is read after the caches are filled and just before the reset, so the difference
    // is the number of registers the reset uploads: 53 + 8 = 61.
    const uint32_t before = D3dGetDeviceState(m_context->device)->constantsSet;
    Dx9ShaderResetStates(m_context);
    // 53 vertex and 8 pixel registers, the caches' every register and no more.
    EXPECT_EQ(before + SHADER_VS_CONSTANT_REGISTERS + SHADER_PS_CONSTANT_REGISTERS,
              D3dGetDeviceState(m_context->device)->constantsSet);
    EXPECT_EQ(0, std::memcmp(s.vsConstants, Device().vsConstants, sizeof s.vsConstants));
    EXPECT_EQ(0, std::memcmp(s.psConstants, Device().psConstants, sizeof s.psConstants));
    // The register just past each cache must still be zero on the device, which catches an upload
    // that runs one register too far.
    const float untouched[4] = {};
    EXPECT_EQ(0, std::memcmp(untouched, Device().vsConstants[SHADER_VS_CONSTANT_REGISTERS], 16));
    EXPECT_EQ(0, std::memcmp(untouched, Device().psConstants[SHADER_PS_CONSTANT_REGISTERS], 16));
}

TEST_F(Dx9StateBlocks, ApplyingSetsOnlyChangesAndReturnsMissingStatesToDefaults) {
    // A render state block starts with two mask words, for states 0 to 31 and 32 to 63, followed
    // by one value for each set bit in ascending state order. SRCBLEND is 19 and ALPHABLENDENABLE
    // is 27, so SRCALPHA comes before the 1, whatever order the bits are written in.
    const uint32_t blend[] = {(1u << D3DRS_SRCBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0, D3DBLEND_SRCALPHA,
                              1};
    const uint32_t before = Calls("SetRenderState");
    // The return value points just past the words consumed, here 2 masks and 2 values, so a caller
    // can go on reading from there.
    EXPECT_EQ(blend + 4, Dx9ShaderApplyRenderStates(m_context, 4, blend));
    EXPECT_EQ(before + 2, Calls("SetRenderState"));
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE));
    // The same block again makes no call.
    Dx9ShaderApplyRenderStates(m_context, 4, blend);
    EXPECT_EQ(before + 2, Calls("SetRenderState"));
    // An empty block returns both states to their defaults.
    const uint32_t empty[] = {0, 0};
    // Leaving a state out of a block means its default, not "keep as it is". The two masks from
    // the earlier block tell the function which states it has to put back, at one device call
    // each.
    Dx9ShaderApplyRenderStates(m_context, 2, empty);
    EXPECT_EQ(before + 4, Calls("SetRenderState"));
    EXPECT_EQ(0u, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DBLEND_ONE, RenderState(D3DRS_SRCBLEND));
    // A single state set to its default value while the default is cached makes no call.
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(before + 4, Calls("SetRenderState"));
    // Leaving the default and coming back costs two calls, and the second also clears the state's
    // mask bit. If the bit stayed set, later blocks without CULLMODE would try to restore it
    // again.
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_NONE);
    Dx9ShaderSetRenderState(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(before + 6, Calls("SetRenderState"));
    EXPECT_EQ(0u, m_context->states.renderMask[0]);

    // A state of the second mask (55) with one of the first.
    const uint32_t high[] = {1u << D3DRS_FILLMODE, 1u << (D3DRS_STENCILPASS - 32), D3DFILL_WIREFRAME,
                             D3DSTENCILOP_REPLACE};
    // STENCILPASS is state 55, so it is bit 55 - 32 = 23 of the second word. Its value follows
    // that of FILLMODE, because the states of the first word come first.
    Dx9ShaderApplyRenderStates(m_context, 4, high);
    EXPECT_EQ(D3DSTENCILOP_REPLACE, RenderState(D3DRS_STENCILPASS));
    Dx9ShaderApplyRenderStates(m_context, 2, empty);
    EXPECT_EQ(D3DSTENCILOP_KEEP, RenderState(D3DRS_STENCILPASS));
    EXPECT_EQ(D3DFILL_SOLID, RenderState(D3DRS_FILLMODE));
}

TEST_F(Dx9StateBlocks, StageAndSamplerBlocksRestoreTheirOwnDefaults) {
    // Stage blocks have a single mask word, so this one is 1 + 2 = 3 words long. A coordinate
    // index of 0 is a real change on stage 2, whose default is 2.
    const uint32_t stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_TEXCOORDINDEX), D3DTOP_ADD, 0};
    EXPECT_EQ(stage + 3, Dx9ShaderApplyStageStates(m_context, 2, 3, stage));
    EXPECT_EQ(0u, Device().stages[2][D3DTSS_TEXCOORDINDEX]);
    const uint32_t only[] = {1u << D3DTSS_COLOROP, D3DTOP_ADD};
    const uint32_t before = Calls("SetTextureStageState");
    // COLOROP is already ADD in the cache and costs no call. TEXCOORDINDEX is missing from this
    // block, so it alone is sent again.
    Dx9ShaderApplyStageStates(m_context, 2, 2, only);
    // Only the coordinate index moved: back to the stage's own number.
    EXPECT_EQ(before + 1, Calls("SetTextureStageState"));
    EXPECT_EQ(2u, Device().stages[2][D3DTSS_TEXCOORDINDEX]);

    // Sampler blocks have the stage layout: one mask word, then the values by ascending state
    // number, ADDRESSW (3) before MINFILTER (6).
    const uint32_t sampler[] = {(1u << D3DSAMP_ADDRESSW) | (1u << D3DSAMP_MINFILTER), D3DTADDRESS_CLAMP,
                                D3DTEXF_LINEAR};
    Dx9ShaderApplySamplerStates(m_context, 1, 3, sampler);
    EXPECT_EQ(D3DTADDRESS_CLAMP, Device().samplers[1][D3DSAMP_ADDRESSW]);
    const uint32_t none[] = {0};
    // The shortest legal sampler block is a lone zero mask, which returns the sampler's changed
    // states to their defaults.
    Dx9ShaderApplySamplerStates(m_context, 1, 1, none);
    EXPECT_EQ(D3DTADDRESS_WRAP, Device().samplers[1][D3DSAMP_ADDRESSW]);
    EXPECT_EQ(D3DTEXF_POINT, Device().samplers[1][D3DSAMP_MINFILTER]);
}

TEST_F(Dx9StateBlocks, MalformedBlocksAndUnrestorableStatesAssert) {
    // The mask has one bit set, so the block needs 2 + 1 = 3 words but is passed as 2. The check
    // on the count keeps the value from being read past the end of the array.
    const uint32_t shortBlock[] = {1u << D3DRS_FILLMODE, 0};
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 2, shortBlock), "count == 2 + bits");
    // A render block needs at least its two mask words and a stage block at least its one, so
    // counts of 1 and 0 are refused before a mask is read.
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 1, shortBlock), "count >= 2");
    EXPECT_ASSERT(Dx9ShaderApplyStageStates(m_context, 0, 0, shortBlock), "count >= 1");
    EXPECT_ASSERT(Dx9ShaderSetRenderState(m_context, 64, 0), "renderState < SHADER_RS_COUNT");
    // ZFUNC has no default: once set, a block without it cannot put it back.
    const uint32_t zfunc[] = {1u << D3DRS_ZFUNC, 0, D3DCMP_LESS};
    // Setting ZFUNC is legal, because a default is looked up only when a state has to be restored.
    // The assertion therefore comes with the later block that omits it.
    Dx9ShaderApplyRenderStates(m_context, 3, zfunc);
    const uint32_t empty[] = {0, 0};
    Testing::LogCapture log;
    EXPECT_ASSERT(Dx9ShaderApplyRenderStates(m_context, 2, empty), "result != NODEF");
}

TEST_F(Dx9StateBlocks, OverlayStatesDropThePixelShaderAndBlendOverTheFrame) {
    // A non-null pointer makes the cache claim that a pixel shader is bound, so the overlay has
    // one to drop. The test then expects one device call and a null pointer in the cache.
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

// ---- Fixed-function stage shaders ----

GrMaterialStage Stage(uint32_t argBits, uint32_t colorOp, uint32_t alphaOp, uint32_t texFlags = 0,
                      int32_t texLayer = 0, int32_t texArray = 0, int32_t texTransform = -1) {
    // By default a stage has no texture transform, which is written as -1. The two trailing fields
    // are left all ones in every record these tests build.
    return {argBits, colorOp, alphaOp, texFlags, texLayer, texArray, texTransform, 0xFFFFFFFF, 0xFFFFFFFF};
}
// Builds the record that ends a pass. It is no texture stage: its colour operation field carries
// the blend mode of the whole pass, and its texture flags can carry settings for the pass, such as
// 0x400000 for wireframe.
GrMaterialStage Term(uint32_t blendMode, uint32_t texFlags = 0) {
    return {0x7FFFFFFF, blendMode, 24, texFlags, -1, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
}

// Material passes served in place of the core's, so that each case states its records exactly.
struct FakeMaterial {
    // One inner vector per pass, holding the stage records in order with the Term record last.
    // FakeGetPass relies on that order when it shortens a pass.
    std::vector<std::vector<GrMaterialStage>> passes;
    uint32_t passFlags = 0;
    std::vector<uint32_t> rooms;  // the room of every query
};
// The callback is a plain function without a context argument, so it finds its material through
// this pointer. The fixture sets it on construction and clears it on destruction, so FakeGetPass
// may be called only while a fixture exists.
FakeMaterial* s_fakeMaterial = nullptr;

// stageCount is an array indexed by pass and works both ways: it brings in the room for records,
// the terminator included, and takes back the number written.
bool FakeGetPass(uint32_t, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, uint32_t* passFlags,
                 uint32_t* renderTargetMask, bool* lastPass) {
    FakeMaterial& m = *s_fakeMaterial;
    // The room is noted before the range check, so queries past the last pass are recorded as
    // well.
    m.rooms.push_back(stageCount[pass]);
    *passFlags = m.passFlags;
    *renderTargetMask = 0;
    // Returning false here leaves the caller's records, count and last-pass flag as they were.
    if (pass >= m.passes.size())
        return false;
    // A copy, so that shortening it leaves the material whole for the next query.
    std::vector<GrMaterialStage> records = m.passes[pass];
    // Like the core, a pass planned for less room keeps its first stages.
    while (records.size() > stageCount[pass]) {
        // Removes the record before the last one, so the terminator with its blend mode survives.
        // With room for 2, the records stage 0, stage 1, Term become stage 0, Term. The room must
        // be at least 1, since the erase needs two records.
        records.erase(records.end() - 2);
    }
    // The loop above has made the records fit the caller's room, so this copy cannot overrun it.
    std::memcpy(out, records.data(), records.size() * sizeof(GrMaterialStage));
    stageCount[pass] = uint32_t(records.size());
    *lastPass = pass + 1 == m.passes.size();
    return true;
}

// Runs the shader code on material passes that a test writes out itself. The fixture swaps three
// entries of the global callback table, so tests in one process must not overlap, and the
// destructor has to put the entries back for whatever test comes next.
class Dx9StageShaders : public Dx9ShaderFixture {
protected:
    explicit Dx9StageShaders(const D3dProfile* profile = D3dFindProfile("modern"))
        : Dx9ShaderFixture(profile) {
        s_fakeMaterial = &m_material;
        // The old entries are saved before they are overwritten. The slot numbers in m_saved must
        // match those used in the destructor.
        m_saved[0] = g_dx9Callbacks[GR_CORE_MATERIAL_GET_PASS];
        m_saved[1] = g_dx9Callbacks[GR_CORE_ID_SET_BIT];
        m_saved[2] = g_dx9Callbacks[GR_CORE_MATERIAL_IS_BINARY];
        g_dx9Callbacks[GR_CORE_MATERIAL_GET_PASS] = reinterpret_cast<GrCoreProc>(&FakeGetPass);
        // The two other core callbacks are cleared, so that with this fixture only the pass query
        // is served.
        g_dx9Callbacks[GR_CORE_ID_SET_BIT] = nullptr;
        g_dx9Callbacks[GR_CORE_MATERIAL_IS_BINARY] = nullptr;
    }
    ~Dx9StageShaders() override {
        // Shaders go first, while the callbacks they were built under are still installed and the
        // base class still has its context. Restoring the table earlier would run their
        // destruction against other callbacks.
        Dx9ShaderDestroyAll(m_context);
        g_dx9Callbacks[GR_CORE_MATERIAL_GET_PASS] = m_saved[0];
        g_dx9Callbacks[GR_CORE_ID_SET_BIT] = m_saved[1];
        g_dx9Callbacks[GR_CORE_MATERIAL_IS_BINARY] = m_saved[2];
        s_fakeMaterial = nullptr;
    }
    // A new shader object for the material as it stands.
    CDx9Shader* Make(std::vector<std::vector<GrMaterialStage>> passes, uint32_t passFlags = 0) {
        // The material is put in place before the shader is requested, because building the shader
        // queries its passes. The rooms are cleared so that they hold the queries of this shader
        // alone.
        m_material.passes = std::move(passes);
        m_material.passFlags = passFlags;
        m_material.rooms.clear();
        // A fresh id each time, starting at 101, keeps the context from answering with a shader
        // built from an earlier material. The object is reached through the context, so the caller
        // does not delete the returned pointer.
        return Dx9ShaderGet(m_context, ++m_nextId);
    }
    // Applies a pass of a one-pass shader and answers whether it could be drawn.
    bool Draw(std::vector<GrMaterialStage> records, uint32_t passFlags = 0) {
        // Make has just advanced m_nextId, so the BeginPass call below refers to this same shader.
        CDx9Shader* shader = Make({std::move(records)}, passFlags);
        if (!shader->IsValid())
            return false;
        Dx9PassOutputs outputs{};
        bool last = false;
        // Success needs both a shader returned and the last-pass flag set, as the material has a
        // single pass. A true result also means the pass's states are now on the device for the
        // test to read.
        return Dx9ShaderBeginPass(m_context, m_nextId, 0, &outputs, &last) && last;
    }
    // Reads what reached the device, not the context's cache.
    uint32_t StageState(uint32_t stage, uint32_t state) const { return Device().stages[stage][state]; }

    FakeMaterial m_material;
    GrCoreProc m_saved[3];
    uint32_t m_nextId = 100;
};

TEST_F(Dx9StageShaders, TextureOpsMapToStageOperationsWithTheirArguments) {
    // Bit 0x40 toggles the complement of the first argument. Operation 15 complements it by
    // itself, so 15 with 0x40 ends up plain, while 13 with 0x40 ends up complemented. Operations
    // 19 and 22 take the arguments swapped: with 0x1 | 0x400, operation 13 has texture then
    // diffuse, but 19 has diffuse then texture.
    struct Case {
        uint32_t op;
        uint32_t argBits;
        uint32_t d3dOp;  // 0: the stage cannot be drawn
        uint32_t arg1;
        uint32_t arg2;
    } cases[] = {
        {0, 0x1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
        {13, 0x1 | 0x400, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {3, 0x10 | 0x100 | 0x1000, D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR | D3DTA_COMPLEMENT},
        {15, 0x1, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_CURRENT},
        {15, 0x1 | 0x40, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
        {13, 0x4 | 0x40, D3DTOP_MODULATE, D3DTA_TFACTOR | D3DTA_COMPLEMENT, D3DTA_CURRENT},
        {19, 0x1 | 0x400, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TEXTURE},
        {22, 0x1, D3DTOP_BLENDCURRENTALPHA, D3DTA_CURRENT, D3DTA_TEXTURE},
        {14, 0x1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT},
        {23, 0x1, D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT},
        {1, 0x1, 0, 0, 0},
        {2, 0x1, 0, 0, 0},
        {4, 0x1, 0, 0, 0},
        {8, 0x1, 0, 0, 0},
        {9, 0x1, 0, 0, 0},
        {10, 0x1, 0, 0, 0},
        {12, 0x1, 0, 0, 0},
        {17, 0x1, 0, 0, 0},
        {18, 0x1, 0, 0, 0},
        {20, 0x1, 0, 0, 0},
        {24, 0x1, 0, 0, 0},
        // Stage 0 has no current colour to take the first argument from.
        {13, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " bits " << c.argBits);
        // Bit 0x2 is added to each row and the alpha operation stays 0, so rows differ only in
        // their colour operation and colour arguments.
        const bool drawn = Draw({Stage(c.argBits | 0x2, c.op, 0), Term(0)});
        // A mismatch ends the test, because the device would still hold the states of an earlier
        // row and the checks below would compare against those.
        ASSERT_EQ(c.d3dOp != 0, drawn);
        if (!drawn)
            continue;
        EXPECT_EQ(c.d3dOp, StageState(0, D3DTSS_COLOROP));
        EXPECT_EQ(c.arg1, StageState(0, D3DTSS_COLORARG1));
        EXPECT_EQ(c.arg2, StageState(0, D3DTSS_COLORARG2));
        // The stage after the last one used has to be disabled, or it would go on processing the
        // colour.
        EXPECT_EQ(D3DTOP_DISABLE, StageState(1, D3DTSS_COLOROP));
    }
}

TEST_F(Dx9StageShaders, BumpMappingFailsUnderItsCompatibilityFlag) {
    // The flag is set before the shaders are made. Operation 23 is then refused in the colour slot
    // and in the alpha slot alike, while an ordinary modulate still draws. Without the flag, the
    // table of texture operations expects 23 to work.
    m_context->adapter.compat |= 0x400;
    EXPECT_FALSE(Draw({Stage(0x3, 23, 0), Term(0)}));
    EXPECT_FALSE(Draw({Stage(0x3, 0, 23), Term(0)}));
    EXPECT_TRUE(Draw({Stage(0x3, 13, 0), Term(0)}));
}

TEST_F(Dx9StageShaders, AlphaSelectSecondKeepsThePreviousAlphaAndCanRaiseTheReference) {
    // Blend mode 2 by itself tests for LESSEQUAL 127, as the blend mode table expects. Here the
    // second stage has alpha operation 16 and texture flag 0x40000, and the reference becomes 63
    // while the comparison stays the same.
    ASSERT_TRUE(Draw({Stage(0x3, 13, 13), Stage(0x3, 13, 16, 0x40000), Term(2)}));
    EXPECT_EQ(D3DTOP_SELECTARG2, StageState(1, D3DTSS_ALPHAOP));
    EXPECT_EQ(D3DTA_CURRENT, StageState(1, D3DTSS_ALPHAARG2));
    EXPECT_EQ(D3DCMP_LESSEQUAL, RenderState(D3DRS_ALPHAFUNC));
    EXPECT_EQ(63u, RenderState(D3DRS_ALPHAREF));
}

TEST_F(Dx9StageShaders, BlendModesSetBlendFactorsAndAlphaTests) {
    // The rows run one after another on one context, so they also check that a mode undoes the one
    // before: mode 3 follows mode 2 and must bring the reference from 127 back to 0.
    struct Case {
        uint32_t mode;
        uint32_t src;
        uint32_t dest;
        uint32_t alphaFunc;  // 0: no alpha test
        uint32_t alphaRef;
    } cases[] = {
        {0, D3DBLEND_ONE, D3DBLEND_ZERO, 0, 0},
        {1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_GREATEREQUAL, 128},
        {2, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_LESSEQUAL, 127},
        {3, D3DBLEND_ONE, D3DBLEND_ONE, 0, 0},
        {5, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DCMP_GREATEREQUAL, 0},
        {7, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATEREQUAL, 1},
        {8, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, D3DCMP_LESSEQUAL, 254},
        {14, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0, 0},
        {23, D3DBLEND_ZERO, D3DBLEND_ZERO, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        ASSERT_TRUE(Draw({Stage(0x3, 13, 13), Term(c.mode)}));
        // Blending is switched on for each mode but 0, even for modes 1 and 2, whose factors ONE
        // and ZERO give the same result as no blending.
        EXPECT_EQ(c.mode ? 1u : 0u, RenderState(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(c.src, RenderState(D3DRS_SRCBLEND));
        EXPECT_EQ(c.dest, RenderState(D3DRS_DESTBLEND));
        EXPECT_EQ(c.alphaFunc ? 1u : 0u, RenderState(D3DRS_ALPHATESTENABLE));
        // Without an alpha test the function has to be back at its default, ALWAYS, and not left
        // over from the previous row.
        EXPECT_EQ(c.alphaFunc ? c.alphaFunc : D3DCMP_ALWAYS, RenderState(D3DRS_ALPHAFUNC));
        EXPECT_EQ(c.alphaRef, RenderState(D3DRS_ALPHAREF));
    }
}

TEST_F(Dx9StageShaders, PassFlagsChooseCullingStencilAndFill) {
    // Flag 0x4 gives CCW culling and 0x8 gives CW, with no culling when neither is set. Of the
    // stencil flags, 0x800000 increments, 0x1000000 decrements and 0x2000000 compares with LESS
    // and keeps the value; with none of them the stencil is replaced. Wireframe comes from the
    // terminator's flags, not from the pass flags.
    struct Case {
        uint32_t passFlags;
        uint32_t termFlags;
        uint32_t cull;
        uint32_t stencilPass;
        uint32_t stencilFunc;
        uint32_t fill;
    } cases[] = {
        {0x4, 0, D3DCULL_CCW, D3DSTENCILOP_REPLACE, D3DCMP_ALWAYS, D3DFILL_SOLID},
        {0x8 | 0x800000, 0, D3DCULL_CW, D3DSTENCILOP_INCRSAT, D3DCMP_ALWAYS, D3DFILL_SOLID},
        {0x1000000, 0x400000, D3DCULL_NONE, D3DSTENCILOP_DECRSAT, D3DCMP_ALWAYS, D3DFILL_WIREFRAME},
        {0x2000000, 0, D3DCULL_NONE, D3DSTENCILOP_KEEP, D3DCMP_LESS, D3DFILL_SOLID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.passFlags);
        ASSERT_TRUE(Draw({Stage(0x3, 13, 13), Term(0, c.termFlags)}, c.passFlags));
        EXPECT_EQ(c.cull, RenderState(D3DRS_CULLMODE));
        EXPECT_EQ(c.stencilPass, RenderState(D3DRS_STENCILPASS));
        EXPECT_EQ(c.stencilFunc, RenderState(D3DRS_STENCILFUNC));
        EXPECT_EQ(c.fill, RenderState(D3DRS_FILLMODE));
    }
}

TEST_F(Dx9StageShaders, FogColourFollowsTheBlendModeAndIsSetOnlyWhenItChanges) {
    m_context->fogEnabled = true;
    m_context->fogColor = 0xFF123456;
    // Fog must suit the way a pass is blended. Mode 3 adds to the frame, so its fog fades to
    // black, which adds nothing. Mode 14 yields twice the product of source and frame, so mid grey
    // leaves the frame nearly unchanged: 2 * 127 / 255 is about 0.996. Modes 7 and 0 use the
    // context's own colour.
    struct Case {
        uint32_t mode;
        uint32_t color;
    } cases[] = {{3, 0xFF000000},  {20, 0xFF000000}, {10, 0xFFFFFFFF}, {13, 0xFFFFFFFF},
                 {14, 0xFF7F7F7F}, {7, 0xFF123456},  {0, 0xFF123456}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Draw({Stage(0x3, 13, 13), Term(c.mode)}));
        EXPECT_EQ(c.color, RenderState(D3DRS_FOGCOLOR)) << c.mode;
    }
    // The last row of the table drew with mode 0. Drawing the same states again through a new
    // shader object must reach the device with no render state call at all, fog colour included.
    const uint32_t before = Calls("SetRenderState");
    ASSERT_TRUE(Draw({Stage(0x3, 13, 13), Term(0)}));
    EXPECT_EQ(before, Calls("SetRenderState"));
}

TEST_F(Dx9StageShaders, SamplerStatesFollowTheStageFlagsAndTheDevice) {
    // The modern profile filters anisotropically up to 16.
    ASSERT_TRUE(Draw({Stage(0x3, 13, 13, 0x2000 | 0x80 | 0x8000), Stage(0x3, 23, 13), Term(0)}));
    EXPECT_EQ(D3DTEXF_ANISOTROPIC, Device().samplers[0][D3DSAMP_MINFILTER]);
    EXPECT_EQ(16u, Device().samplers[0][D3DSAMP_MAXANISOTROPY]);
    EXPECT_EQ(D3DTADDRESS_CLAMP, Device().samplers[0][D3DSAMP_ADDRESSU]);
    EXPECT_EQ(D3DTADDRESS_WRAP, Device().samplers[0][D3DSAMP_ADDRESSV]);
    // Direct3D takes the bias as a float stored bit for bit in a DWORD, so it is copied back as
    // bits. Converting the integer would give a huge number instead of -0.5.
    float bias;
    std::memcpy(&bias, &Device().samplers[0][D3DSAMP_MIPMAPLODBIAS], 4);
    EXPECT_EQ(-0.5f, bias);
    EXPECT_EQ(D3DTEXF_LINEAR, Device().samplers[1][D3DSAMP_MINFILTER]);  // bump mapping stays linear
    // Stage 1 has no mip flag and gets POINT, while flag 0x20000 in the next draw gives LINEAR.
    EXPECT_EQ(D3DTEXF_POINT, Device().samplers[1][D3DSAMP_MIPFILTER]);
    ASSERT_TRUE(Draw({Stage(0x3, 13, 13, 0x20000), Term(0)}));
    // The second draw lacks the first one's flags, so clamping and anisotropy have to go back to
    // WRAP and 1 instead of lingering on the sampler.
    EXPECT_EQ(D3DTEXF_LINEAR, Device().samplers[0][D3DSAMP_MIPFILTER]);
    EXPECT_EQ(D3DTEXF_LINEAR, Device().samplers[0][D3DSAMP_MINFILTER]);
    EXPECT_EQ(1u, Device().samplers[0][D3DSAMP_MAXANISOTROPY]);
    EXPECT_EQ(D3DTADDRESS_WRAP, Device().samplers[0][D3DSAMP_ADDRESSU]);
}

TEST_F(Dx9StageShaders, CoordinateRequestsAndTransformWords) {
    // A non-negative texArray is the coordinate set itself, and -1 to -3 ask for generated
    // coordinates. A transform adds 0x8000 to the request for a plain set, so set 1 with transform
    // 3 gives 0x8001 and word 3. Texture flag 0x800000 adds 0x100 to the word, making it 0x103.
    // Without a transform the word is all ones.
    struct Case {
        int32_t texArray;
        int32_t transform;
        uint32_t texFlags;
        uint32_t request;
        uint32_t transformWord;
    } cases[] = {
        {0, -1, 0, 0, 0xFFFFFFFF},
        {2, -1, 0, 2, 0xFFFFFFFF},
        {-1, -1, 0, 0x2C | 0x200, 0xFFFFFFFF},
        {-2, -1, 0, 0x2B | 0x200, 0xFFFFFFFF},
        {-3, -1, 0, 0x2028 | 0x200, 0xFFFFFFFF},
        {1, 3, 0, 1 | 0x8000, 3},
        {1, 3, 0x800000, 1 | 0x8000, 3 + 0x100},
        {-1, 2, 0x1000 | 0x1000000, 0x2C + 0x100 + 0x10000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texArray << " " << c.transform);
        CDx9Shader* shader = Make({{Stage(0x3, 13, 13, c.texFlags, 0, c.texArray, c.transform), Term(0)}});
        ASSERT_TRUE(shader->IsValid());
        Dx9PassInfo info{};
        shader->GetPassInfo(0, &info);
        EXPECT_EQ(0xFFFFFFFFu, info.vertexShaderId);
        EXPECT_EQ(1u, info.texGenCount);
        EXPECT_EQ(c.request, info.texGen[0]);
        // The entry after the last request is all ones, so the unused part of the array is filled
        // in and can be read.
        EXPECT_EQ(0xFFFFFFFFu, info.texGen[1]);
        Dx9PassOutputs outputs{};
        ASSERT_TRUE(shader->ApplyPass(0, &outputs));
        EXPECT_EQ(c.transformWord, uint32_t(outputs.texTransforms[0]));
        // The pass outputs repeat the stage's settings as flags: 0x800 when a transform is present
        // and 0x400 for texture flag 0x800000.
        EXPECT_EQ(c.transform >= 0 ? 0x800u : 0u, outputs.passFlags & 0x800);
        EXPECT_EQ(c.texFlags & 0x800000 ? 0x400u : 0u, outputs.passFlags & 0x400);
        const uint32_t projected = (c.texFlags & 0x1000) ? D3DTTFF_PROJECTED : 0;
        EXPECT_EQ(projected, StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS));
    }
    // Sources that cannot be generated leave the shader without passes.
    EXPECT_FALSE(Make({{Stage(0x3, 13, 13, 0, 0, -4), Term(0)}})->IsValid());
    // Source -1 works with flag 0x1000 in the last table row, which has a transform and flag
    // 0x1000000 too. With 0x1000 alone the shader is refused.
    EXPECT_FALSE(Make({{Stage(0x3, 13, 13, 0x1000, 0, -1), Term(0)}})->IsValid());
}

TEST_F(Dx9StageShaders, PassesReportVertexColourFlagsAndTheirLastPass) {
    CDx9Shader* shader =
        Make({{Stage(0x3 | 0x10, 13, 13), Term(7)}, {Stage(0x3, 13, 13), Term(3)}}, 0x4000000 | 0x40);
    ASSERT_EQ(2u, shader->GetPassCount());
    Dx9PassInfo info{};
    shader->GetPassInfo(0, &info);
    // Pass 0 takes its argument bit 0x10 from the vertex colour and sets key bit 0. Pass 1 does
    // not use it, so the vertex shader can differ from pass to pass.
    EXPECT_EQ(1u, info.keyBits);
    shader->GetPassInfo(1, &info);
    EXPECT_EQ(0u, info.keyBits);
    Dx9PassOutputs outputs{};
    // Starts as true, so the check after pass 0 proves that BeginPass writes the flag when more
    // passes follow.
    bool last = true;
    ASSERT_EQ(shader, Dx9ShaderBeginPass(m_context, m_nextId, 0, &outputs, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(0x8u, outputs.passFlags);
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE));
    ASSERT_EQ(shader, Dx9ShaderBeginPass(m_context, m_nextId, 1, &outputs, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(0x10u | 0x8u, outputs.passFlags);
    // Pass 0 switched the alpha test on with blend mode 7. Mode 3 has none, so starting pass 1 has
    // to turn it off again.
    EXPECT_EQ(0u, RenderState(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(DDI_OK, Dx9ShaderValidate(m_context, m_nextId));
    // A pass that fails leaves the whole shader invalid.
    Make({{Stage(0x3, 13, 13), Term(7)}, {Stage(0x3, 1, 13), Term(3)}});
    // Operation 1 in the second pass cannot be drawn. The first pass alone would be fine, but
    // validation answers for the shader as a whole.
    EXPECT_EQ(DDI_ERR_FAILED, Dx9ShaderValidate(m_context, m_nextId));
    Dx9ShaderDestroy(m_context, m_nextId);
    // Destroying a shader also empties its slot, so a later lookup cannot find a dangling pointer.
    EXPECT_EQ(nullptr, m_context->shaderArray[m_nextId]);
}

TEST_F(Dx9StageShaders, ValidationAndDestructionRecordsReachTheShaderObjects) {
    // Word 0 of a record is its size in bytes, so the callers leave it 0 and it is filled in here.
    // The three-word validation record gets 12 and the four-word destruction record 16.
    auto send = [this](std::vector<uint32_t> words) {
        words[0] = uint32_t(words.size() * 4);
        return Dx9DdiExecute(m_context->index, words[0], words.data());
    };
    // The passes are set directly instead of through Make, because here the validation record
    // itself has to create the shader object, under the id it names.
    m_material.passes = {{Stage(0x3, 13, 13), Term(0)}};
    EXPECT_EQ(DDI_OK, send({0, DDI_CMD_VALIDATE_MATERIAL, 40}));
    ASSERT_NE(nullptr, m_context->shaderArray[40]);
    m_material.passes = {{Stage(0x3, 9, 13), Term(0)}};
    EXPECT_EQ(DDI_ERR_FAILED, send({0, DDI_CMD_VALIDATE_MATERIAL, 41}));
    EXPECT_EQ(DDI_OK, send({0, DDI_CMD_DESTROY_OBJECT, DDI_ID_MATERIAL_SHADER, 40}));
    EXPECT_EQ(nullptr, m_context->shaderArray[40]);
    // An id never made is nothing to destroy.
    EXPECT_EQ(DDI_OK, send({0, DDI_CMD_DESTROY_OBJECT, DDI_ID_MATERIAL_SHADER, 4000}));
}

D3dProfile OneStageProfile() {
    D3dProfile profile = Dx9Test::ProfileLike("modern");
    // A limit of one blend stage forces any material with more stages through the shortening path
    // of the pass query.
    profile.adapters[0].caps.MaxTextureBlendStages = 1;
    return profile;
}
// The fixture's base is given a pointer to this profile, so it has to exist before the first test
// is built and outlive the last. A local in the constructor would do neither.
const D3dProfile s_oneStage = OneStageProfile();

class Dx9OneStageShaders : public Dx9StageShaders {
protected:
    Dx9OneStageShaders() : Dx9StageShaders(&s_oneStage) {}
};

TEST_F(Dx9OneStageShaders, TwoStagesAreAskedWithRoomForOne) {
    CDx9Shader* shader = Make({{Stage(0x3, 13, 13), Stage(0x3, 3, 13), Term(0)}});
    ASSERT_TRUE(shader->IsValid());
    // The room counts records, not stages: one stage plus the terminator makes 2. The pass has
    // three records, so FakeGetPass drops the second stage and the shader is built from the first,
    // leaving a single coordinate request.
    EXPECT_EQ(2u, m_material.rooms.at(0));
    Dx9PassInfo info{};
    shader->GetPassInfo(0, &info);
    EXPECT_EQ(1u, info.texGenCount);
}

// ---- Shader cache ----

Dx9ShaderRecord Record(std::vector<uint32_t> tokens, std::vector<std::string> names = {},
                       std::vector<uint32_t> registers = {}) {
    // names and registers run in parallel, one register word per name. The low 16 bits of a word
    // are the first register and the high 16 the number of registers, so 4 | (2 << 16) means c4
    // and c5.
    Dx9ShaderRecord r;
    r.tokens = std::move(tokens);
    r.names = std::move(names);
    r.registers = std::move(registers);
    return r;
}
// Minimal token streams: a version token (0xFFFF0200 for ps_2_0, 0xFFFE0101 for vs_1_1) and the
// end token. PS_B has one more token between them, which is enough to make it differ from PS_A.
const std::vector<uint32_t> PS_A = {0xFFFF0200, 0x0000FFFF};
const std::vector<uint32_t> PS_B = {0xFFFF0200, 0x00000000, 0x0000FFFF};
const std::vector<uint32_t> VS_A = {0xFFFE0101, 0x0000FFFF};

using Dx9ShaderCache = Dx9ShaderFixture;

TEST_F(Dx9ShaderCache, EqualRecordsShareAnIdAndFreedIdsAreGivenOutAgain) {
    Dx9ShaderCacheRec* cache = m_context->shaderCache;
    ASSERT_NE(nullptr, cache);
    // The first shader gets id 0, so 0 is a valid id here and cannot serve as "no shader".
    const uint32_t a = Dx9ShaderCacheAddShader(cache, Record(PS_A, {"grTime"}, {2 | (1u << 16)}));
    EXPECT_EQ(a, Dx9ShaderCacheAddShader(cache, Record(PS_A, {"grTime"}, {2 | (1u << 16)})));
    // Differing in a name, a register word or a token makes another shader.
    const uint32_t ids[] = {
        Dx9ShaderCacheAddShader(cache, Record(PS_A, {"grView"}, {2 | (1u << 16)})),
        Dx9ShaderCacheAddShader(cache, Record(PS_A, {"grTime"}, {3 | (1u << 16)})),
        Dx9ShaderCacheAddShader(cache, Record(PS_B)),
        Dx9ShaderCacheAddShader(cache, Record(VS_A)),
    };
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), std::vector<uint32_t>(std::begin(ids), std::end(ids)));
    // Releasing one of two references keeps the shader.
    Dx9ShaderCacheRelease(cache, a);
    EXPECT_EQ(5u, Dx9ShaderCacheCount(cache));
    // The second release matches the second Add call, so the last reference goes and the count
    // drops from 5 to 4.
    Dx9ShaderCacheRelease(cache, a);
    EXPECT_EQ(4u, Dx9ShaderCacheCount(cache));
    Dx9ShaderCacheRelease(cache, 3);
    // Ids 0 and 3 are both free now, and the one released last is handed out first.
    EXPECT_EQ(3u, Dx9ShaderCacheAddShader(cache, Record(VS_A, {"x"}, {0 | (1u << 16)})));
    // Id 0 was freed above and not given out again, so a further release finds no record.
    EXPECT_ASSERT(Dx9ShaderCacheRelease(cache, 0), "ptr");
}

TEST_F(Dx9ShaderCache, PixelShaderConstantsMapNamesAndRegisterMaterialConstants) {
    Dx9ShaderCacheRec* cache = m_context->shaderCache;
    // The record lists the material constant before the built-in one, opposite to the order
    // expected in the map, so the test would notice a map that is left unsorted.
    const uint32_t id = Dx9ShaderCacheAddShader(
        cache, Record(PS_A, {"myGlow", "grHazeColor"}, {4 | (2u << 16), 1 | (1u << 16)}));
    const Dx9ConstantMap* map = nullptr;
    IDirect3DPixelShader9* shader = Dx9ShaderCacheGetPixelShader(cache, &map, id);
    ASSERT_NE(nullptr, shader);
    uint32_t count = 0;
    const uint32_t* tokens = D3dShaderTokens(shader, &count);
    EXPECT_EQ(PS_A, std::vector<uint32_t>(tokens, tokens + count));
    // The map is a flat array of pairs, slot then register word, so two constants make four
    // entries.
    ASSERT_EQ(4u, map->Count());
    EXPECT_EQ(50u, (*map)[0]);  // sorted: the built-in name first
    EXPECT_EQ(1u | (1u << 16), (*map)[1]);
    // Slots from 54 up belong to material constants. Subtracting 54 gives the id to look the name
    // up by, so the two kinds share one number range without clashing.
    ASSERT_LE(54u, (*map)[2]);
    EXPECT_STREQ("myGlow", IGrMaterialConstantGetName((*map)[2] - 54));
    EXPECT_EQ(2u, IGrMaterialConstantGetRegisters((*map)[2] - 54));
    // The object is made once.
    const uint32_t creates = Calls("CreatePixelShader");
    EXPECT_EQ(shader, Dx9ShaderCacheGetPixelShader(cache, &map, id));
    EXPECT_EQ(creates, Calls("CreatePixelShader"));
}

TEST_F(Dx9ShaderCache, RefusedVariantsLoseLightsThenHazeAndStayUnderTheAskedKey) {
    constexpr uint32_t FORMAT = 0x12;            // position and normal
    // The key is 0x11A: bits 0 to 2 count directional lights, bits 3 to 5 point lights, bits 6 and
    // 7 select the haze and bit 8 means lit. Point lights are given up first, then directional
    // ones, then haze, one step per refusal: 3 + 2 + 1 = 6 steps. A seventh refusal finds nothing
    // left to drop.
    const uint32_t key = 0x100 | (3u << 3) | 2;  // lit, 2 directional and 3 point lights, distance haze
    struct Case {
        uint32_t refusals;
        uint32_t directional;
        uint32_t point;
        bool haze;
    } cases[] = {{0, 2, 3, true}, {1, 2, 2, true},  {3, 2, 0, true}, {4, 1, 0, true},
                 {5, 0, 0, true}, {6, 0, 0, false}, {7, 0, 0, false}};
    uint32_t texGen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refusals << " refusals");
        // The failures are lined up in advance, one for each of the next creation calls, because a
        // single request below makes the retries itself.
        for (uint32_t n = 1; n <= c.refusals; ++n)
            D3dFailCall("CreateVertexShader", n, D3DERR_INVALIDCALL);
        Testing::LogCapture log;
        // Each case asks with its own coordinate request, so that it gets a new variant.
        ++texGen;
        // 0xFFFFFFFF for the shader id means that no recorded shader is used, so the vertex shader
        // is generated from the key, the format and the coordinate requests.
        const Dx9ShaderVariant* variant =
            Dx9ShaderCacheGetVertexShader(m_context->shaderCache, 0xFFFFFFFF, key, FORMAT, 1, &texGen, 4);
        ASSERT_NE(nullptr, variant);
        uint32_t logged = 0;
        for (const Testing::LogLine& line : log.Lines())
            logged +=
                line.text.find("Failed to create vertex shader, reducing complexity.") != std::string::npos;
        // Every refusal is logged, the seventh included, although no simpler variant follows it.
        EXPECT_EQ(c.refusals, logged);
        if (c.refusals == 7) {
            // When nothing simpler is left the variant still exists, but with a null shader.
            // Callers have to check the shader and not just the variant.
            EXPECT_EQ(nullptr, variant->shader);
            continue;
        }
        ASSERT_NE(nullptr, variant->shader);
        std::vector<uint32_t> slots;
        // The constants are pairs as in the pixel shader's map, so the even entries are the slots.
        for (uint32_t i = 0; i < variant->constants.Count(); i += 2)
            slots.push_back(variant->constants[i]);
        auto has = [&](uint32_t slot) { return std::find(slots.begin(), slots.end(), slot) != slots.end(); };
        // Directions of directional lights start at slot 15 and positions of point lights at 31,
        // one slot per light. The shader has light n exactly when the count is above n, so with
        // two directional lights slot 16 is present.
        EXPECT_EQ(c.directional > 1, has(16));  // grLightDirDir1
        EXPECT_EQ(c.directional > 0, has(15));
        EXPECT_EQ(c.point > 2, has(33));  // grLightPtPos2
        EXPECT_EQ(c.point > 1, has(32));
        EXPECT_EQ(c.point > 0, has(31));
        EXPECT_EQ(c.haze, has(52));
        // Asked again under the same key: the simplified variant, made once.
        const uint32_t creates = Calls("CreateVertexShader");
        EXPECT_EQ(variant, Dx9ShaderCacheGetVertexShader(m_context->shaderCache, 0xFFFFFFFF, key, FORMAT, 1,
                                                         &texGen, 4));
        EXPECT_EQ(creates, Calls("CreateVertexShader"));
    }
}

// A shader object with one pass of fixed information, for the selection.
class CFixedShader final : public CDx9Shader {
public:
    // keyBits and vertexShaderId are what the selection reads through GetPassInfo. With the
    // default id, all ones, the pass has no recorded vertex shader.
    CFixedShader(Dx9Context* context, uint32_t id, uint32_t keyBits, uint32_t vertexShaderId = 0xFFFFFFFF)
        : CDx9Shader(context, id), m_keyBits(keyBits), m_vertexShaderId(vertexShaderId) {}
    bool ApplyPass(uint32_t, Dx9PassOutputs*) override { return true; }
    uint32_t GetPassCount() const override { return 1; }
    // texGen points into this object, so the information must not be used after the shader is
    // destroyed.
    void GetPassInfo(uint32_t, Dx9PassInfo* info) const override {
        info->vertexShaderId = m_vertexShaderId;
        info->keyBits = m_keyBits;
        info->texGenCount = 1;
        info->texGen = &m_request;
    }
    bool IsValid() const override { return true; }

private:
    uint32_t m_keyBits;
    uint32_t m_vertexShaderId;
    uint32_t m_request = 0;
};

TEST_F(Dx9ShaderCache, VertexKeysCountLightsFogAndHalfLambert) {
    // Above the light counts, bits 6 and 7 hold 2 for no fog, 0 for fog alone and 1 for fog with
    // haze. Bit 8 means lit, and item flag 0x800 adds bit 11. The third row is (37 << 6) | (3 <<
    // 3) | 2 = 0x95A. Item flag 0x100 turns fog off even when the context has both enabled.
    struct Case {
        uint32_t keyBits;
        uint32_t itemFlags;
        bool fog;
        bool haze;
        uint32_t directional;
        uint32_t omni;
        uint32_t key;
    } cases[] = {
        {0, 0, false, false, 0, 0, 2u << 6},
        {1, 0, true, false, 1, 0, (((1u << 2) | 0) << 6) | 1},
        {1, 0x800, true, true, 2, 3, ((((1u | 8) << 2) | 1) << 6) | (3 << 3) | 2},
        {1, 0x100, true, true, 0, 0, ((1u << 2 | 2) << 6)},
        // Eight lights of a kind keep seven rather than wrapping to none.
        {1, 0, false, false, 8, 8, ((1u << 2 | 2) << 6) | (7 << 3) | 7},
    };
    for (const Case& c : cases) {
        // Fog and haze are read from the context and not passed in, so they are set before each
        // key is asked for.
        m_context->fogEnabled = c.fog;
        m_context->hazeEnabled = c.haze;
        EXPECT_EQ(c.key, Dx9ShaderVertexKey(m_context, c.keyBits, c.itemFlags, c.directional, c.omni));
    }
}

TEST_F(Dx9ShaderCache, SelectionSetsTheShaderOnceAndUploadsMaterialConstants) {
    // Makes room for ids 0 to 3 before a shader object is created under id 3.
    Dx9ShaderGrow(m_context, 4);
    // A record's vertex shader reading a material constant at c10 and grTime at c11.
    const uint32_t vs = Dx9ShaderCacheAddShader(
        m_context->shaderCache, Record(VS_A, {"glowColor", "grTime"}, {10 | (1u << 16), 11 | (1u << 16)}));
    // The pointer is not kept, because the shader is reached by its id from here on and removed
    // with Dx9ShaderDestroy.
    new CFixedShader(m_context, 3, 0, vs);
    const uint32_t glow = GrMaterialConstantGetId("glowColor");
    // Two item records, each a 4-byte constant id followed by four floats, set
    // DX9_ITEM_CONSTANT_BYTES apart. The second names a constant that the shader does not read, so
    // it must cause no upload.
    uint8_t item[DX9_ITEM_CONSTANT_BYTES * 2] = {};
    // Item records name the core's ids; the map keys them past the named constants.
    const uint32_t otherId = glow + 1;
    const uint32_t glowId = glow;
    const float glowValue[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(item, &glowId, 4);
    std::memcpy(item + 4, glowValue, 16);
    std::memcpy(item + DX9_ITEM_CONSTANT_BYTES, &otherId, 4);
    // Filled by the selection with one register word for each named constant, or all ones where
    // the shader does not read it. The caller can then upload values such as grTime, which is slot
    // 49, without searching.
    uint32_t map[SHADER_NAMED_CONSTANTS];
    const uint32_t setShader = Calls("SetVertexShader");
    const uint32_t uploads = Calls("SetVertexShaderConstantF");
    const Dx9ShaderVariant* variant =
        Dx9ShaderSelectVertexShader(m_context, 3, 0, 0, 0x2, 0, 0, 2, item, map);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(setShader + 1, Calls("SetVertexShader"));
    EXPECT_EQ(variant->shader, Device().vertexShader);
    EXPECT_EQ(uploads + 1, Calls("SetVertexShaderConstantF"));
    // The value goes to c10, the register given in the record, and the upload is skipped later
    // while the cached register holds the same value.
    EXPECT_EQ(0, std::memcmp(glowValue, Device().vsConstants[10], 16));
    EXPECT_EQ(11u | (1u << 16), map[49]);
    EXPECT_EQ(0xFFFFFFFFu, map[5]);
    // The same again: no shader call and no upload.
    Dx9ShaderSelectVertexShader(m_context, 3, 0, 0, 0x2, 0, 0, 2, item, map);
    EXPECT_EQ(setShader + 1, Calls("SetVertexShader"));
    EXPECT_EQ(uploads + 1, Calls("SetVertexShaderConstantF"));

    // A register past the device's constants, from a file, is logged and left out.
    Dx9ShaderDestroy(m_context, 3);
    // Id 3 is used again with another vertex shader. Its register comes from data and not from the
    // generator, so it has to be checked against the device's limit before the constant cache is
    // indexed with it.
    const uint32_t far =
        Dx9ShaderCacheAddShader(m_context->shaderCache, Record(VS_A, {"glowColor"}, {4000 | (1u << 16)}));
    new CFixedShader(m_context, 3, 0, far);
    Testing::LogCapture log;
    Dx9ShaderSelectVertexShader(m_context, 3, 0, 0, 0x2, 0, 0, 2, item, map);
    // The total still includes the one upload from the first selection, so this shows that nothing
    // was added.
    EXPECT_EQ(uploads + 1, Calls("SetVertexShaderConstantF"));
    EXPECT_TRUE(log.Contains("Shader constant register 4000 is beyond the device's"));
}

}  // namespace

namespace {

TEST_F(Dx9ShaderCache, ARecordVertexShaderTheDeviceRefusesIsLoggedAndLeftOut) {
    // A recorded shader is fixed code, so unlike a generated one it cannot be simplified and tried
    // again. One refusal settles it, and the log names the id.
    const uint32_t id =
        Dx9ShaderCacheAddShader(m_context->shaderCache, Record(VS_A, {"grWorld"}, {4 | (3u << 16)}));
    D3dFailCall("CreateVertexShader", 1, D3DERR_INVALIDCALL);
    Testing::LogCapture log;
    const Dx9ShaderVariant* variant =
        Dx9ShaderCacheGetVertexShader(m_context->shaderCache, id, 0, 0, 0, nullptr, 4);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(nullptr, variant->shader);
    EXPECT_TRUE(log.Contains("Failed to create vertex shader " + std::to_string(id) + "."));
    // The constants are filled in even though the shader is null: slot 3, grWorld, in the three
    // registers c4 to c6.
    EXPECT_EQ((std::vector<uint32_t>{3, 4 | (3u << 16)}),
              std::vector<uint32_t>(variant->constants.begin(), variant->constants.end()));
}

TEST_F(Dx9ShaderCache, VariantsWhoseConstantsReachTheBonePaletteAreSimplifiedWithoutTheDevice) {
    // Seven lights of each kind and seven transformed coordinate sets need more than c0-c52.
    const uint32_t key = 0x100 | (7u << 3) | 7;
    const uint32_t format = 0x12 | 0x700;
    uint32_t texGen[7];
    // Bit 0x8000 asks for a transformed set, and each transform takes up constant registers of its
    // own.
    for (uint32_t i = 0; i < 7; ++i)
        texGen[i] = 0x8000 | i;
    Testing::LogCapture log;
    const uint32_t creates = Calls("CreateVertexShader");
    const Dx9ShaderVariant* variant =
        Dx9ShaderCacheGetVertexShader(m_context->shaderCache, 0xFFFFFFFF, key, format, 7, texGen, 4);
    ASSERT_NE(nullptr, variant->shader);
    // The larger variants are turned down by their register count before the device is asked, so a
    // single creation call is made although the log reports a reduction.
    EXPECT_EQ(creates + 1, Calls("CreateVertexShader"));
    EXPECT_TRUE(log.Contains("Failed to create vertex shader, reducing complexity."));
    for (uint32_t i = 0; i < variant->constants.Count(); i += 2) {
        const uint32_t word = variant->constants[i + 1];
        // First register plus count must not exceed 53, which keeps the last register at c52 or
        // below. A constant of three registers at c50 just fits, since 50 + 3 = 53.
        EXPECT_LE((word & 0xFFFF) + (word >> 16), 53u) << "slot " << variant->constants[i];
    }
}

}  // namespace
