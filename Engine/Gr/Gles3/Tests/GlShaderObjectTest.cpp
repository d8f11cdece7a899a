// Materials as shader objects on a GL device: binary techniques chosen by quality, their sampler
// upgrade and the refusal of bad data; texture-stage passes turned into state blocks, with the
// blend table, alpha tests, forced fog colours and the rebuild with fewer stages; program passes
// drawn with their own programs.
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialChunk.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/LogCapture.h"
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace GlShaderObjectTest {

using GlTest::GlDeviceTest;

// The all-ones value that the tests read as "nothing here": a pass without a vertex or pixel
// shader id, a location-table entry for a uniform the program lacks, a stage field left unset.
constexpr uint32_t NONE = 0xFFFFFFFF;
// The shortest pixel shader token list: the ps_2_0 version token followed directly by the end
// token, with no instruction between them.
const std::vector<uint32_t> PS20 = {0xFFFF0200, 0x0000FFFF};

// The passes are default ones, which a test then edits in place. Giving each technique its own
// pass count lets a test tell which of several was chosen from GetPassCount alone.
AmatTechnique Technique(const char* name, uint32_t passes) {
    AmatTechnique technique;
    technique.name = name;
    technique.passes.assign(passes, AmatPass{});
    return technique;
}

// The minimal pixel shader takes index 0 of the shader table, so the first shader a test pushes
// back afterwards has index 1, and that is the number its passes must name.
AmatDx9 Data(std::vector<AmatTechnique> techniques) {
    AmatDx9 dx9;
    dx9.shaders = {{PS20, {}}};
    dx9.techniques = std::move(techniques);
    return dx9;
}

// ---- A core that answers texture-stage passes from the test's table ----

struct FakePass {
    std::vector<GrMaterialStage> stages;  // texture stages, then the pass-level entry
    uint32_t passFlags = 0;
    uint32_t flipMask = 0;
};
// Indexed by pass number. FakeGetPass reads it when a shader object is built, not when
// StageMaterial is called, and ignores the material id. A test therefore has to build one
// material's object before it sets up the next.
std::vector<FakePass> s_fakePasses;
std::vector<uint32_t> s_fakeLimits;  // the stage limit of each request

// Entry `pass` of stageCount goes both ways: on entry it is the room in `out`, on return the
// number of entries written. A pass of stages A, B and its pass-level entry P asked with a limit
// of 2 yields A, P and a count of 2. The limit has to be at least 1, since the last slot is
// reserved for P.
bool FakeGetPass(uint32_t, uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, uint32_t* passFlags,
                 uint32_t* flipMask, bool* last) {
    // Past the table's end nothing is written and no limit is recorded. With an empty table this
    // refuses pass 0 already, which is how the validation test gets a material without passes.
    if (pass >= s_fakePasses.size())
        return false;
    const FakePass& p = s_fakePasses[pass];
    const uint32_t limit = stageCount[pass];
    // Recorded before any shortening, so the list shows what the caller asked for on each attempt,
    // not what it received.
    s_fakeLimits.push_back(limit);
    uint32_t n = uint32_t(p.stages.size());
    if (n > limit) {
        // Fewer texture stages: the first ones and the pass-level entry.
        for (uint32_t i = 0; i + 1 < limit; ++i)
            out[i] = p.stages[i];
        // The pass-level entry has to survive the shortening because it carries the blend kind;
        // the texture stages before it are the ones given up.
        out[limit - 1] = p.stages.back();
        n = limit;
    } else {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = p.stages[i];
    }
    // The caller learns the real count here. A pass of three entries asked with a limit of 7 comes
    // back as 3, and asked with a limit of 2 as 2.
    stageCount[pass] = n;
    *passFlags = p.passFlags;
    *flipMask = p.flipMask;
    *last = pass + 1 == s_fakePasses.size();
    return true;
}
// Denies binary data for every id, which sends the shader build to the texture-stage passes of
// FakeGetPass.
bool FakeNoBinary(uint32_t) {
    return false;
}
// Swallows the id marks, because the ids StageMaterial invents belong to no object of the core.
void FakeSetBit(uint32_t, uint32_t, uint32_t) {}

// A texture stage: colour op, alpha op, argument flags, layer, coordinate choice, texture flags.
GrMaterialStage Stage(uint32_t colorOp, uint32_t alphaOp = 16, uint32_t argBits = 0x1 | 0x2,
                      int32_t layer = 0, int32_t texArray = 0, uint32_t texFlags = 0,
                      int32_t transform = -1) {
    // The parameters are ordered by how often a test sets them, the structure by its own layout:
    // argBits comes third here but fills the first field. Swapping the two compiles without
    // complaint, since both are plain integers.
    return {argBits, colorOp, alphaOp, texFlags, layer, texArray, transform, NONE, NONE};
}
// The pass-level entry with its blend kind.
GrMaterialStage Entry(uint32_t blendKind, uint32_t texFlags = 0) {
    // The same structure as a texture stage, read differently: the blend kind sits where a stage
    // has its colour op, and the layer is -1 because this entry samples no texture.
    return {0, blendKind, 0, texFlags, -1, 0, -1, NONE, NONE};
}

// Fixture with two sources of materials. Material() sends a real material file through the core,
// while StageMaterial() puts three fake callbacks in the core's table and answers from
// s_fakePasses. Both hand back a material id for GlShaderGet. Whatever was replaced or created is
// undone in TearDown, so a test need not tidy up after a failed ASSERT.
class GlShaderObjects : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create();
        // One 4 x 4 level at four bytes a texel, 64 zero bytes in total. The array is static, so
        // it outlives SetUp, and a single level pointer is enough because the textures are made
        // without mip levels.
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        for (HGrTexture& texture : m_textures)
            texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
        // The tables are globals shared by every test in the process; entries left by an earlier
        // test would otherwise be handed to this one.
        s_fakePasses.clear();
        s_fakeLimits.clear();
    }
    void TearDown() override {
        // The saved pointer doubles as the sign that StageMaterial ran. Without the check, a test
        // that never replaced the callbacks would write null into the core's table. The originals
        // go back before anything is closed, so the closing below runs against the real core.
        if (m_savedGetPass) {
            g_glCoreCallbacks[GR_CORE_MATERIAL_GET_PASS] = m_savedGetPass;
            g_glCoreCallbacks[GR_CORE_MATERIAL_IS_BINARY] = m_savedGetBinary;
            g_glCoreCallbacks[GR_CORE_ID_SET_BIT] = m_savedSetBit;
        }
        // Materials are closed before the textures they were created with, and both before the
        // base class takes the device down.
        for (HGrMaterial material : m_materials)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        GlDeviceTest::TearDown();
    }
    // The material id of a material file with one fallback layer and this shader data.
    uint32_t Material(const AmatDx9& dx9, std::vector<uint32_t> transforms = {4}) {
        // The header's counts have to agree with the create call below: two textures, as in
        // m_textures, and one texture transform, as in the default list {4}.
        AmatHeader header;
        header.textureCount = 2;
        header.texTransformRange = 1;
        // The single default layer is what the material draws with when its shader data is
        // unusable; the technique and bad-data tests depend on that fallback giving a stage pass.
        const std::vector<uint8_t> file = AmatWriter().Header(header).Layers({AmatLayer{}}).Dx9(dx9).Bytes();
        HGrMaterial material = GrMaterialCreateFromData(uint32_t(file.size()), file.data(), 2, m_textures,
                                                        uint32_t(transforms.size()), transforms.data(), 0);
        m_materials.push_back(material);
        uint32_t id = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
        // Only the id is wanted here, but the call fills five values, so the others need somewhere
        // to go.
        IGrMaterialGetDrawInfo(material, &id, &passFlags, &texturesId, &flags, &sortOrder);
        return id;
    }
    // A material of texture stages answered by the fake core.
    uint32_t StageMaterial(std::vector<FakePass> passes) {
        // Replaces the whole table, so the passes of a material made earlier in the same test can
        // no longer be asked for.
        s_fakePasses = std::move(passes);
        // The fake's ids are none of the core's: its binary data and id bits stay out of the way.
        if (!m_savedGetPass) {
            // Saved on the first call only. A second save would record the fakes as the originals,
            // and TearDown would then leave them installed for the following tests.
            m_savedGetPass = g_glCoreCallbacks[GR_CORE_MATERIAL_GET_PASS];
            m_savedGetBinary = g_glCoreCallbacks[GR_CORE_MATERIAL_IS_BINARY];
            m_savedSetBit = g_glCoreCallbacks[GR_CORE_ID_SET_BIT];
        }
        g_glCoreCallbacks[GR_CORE_MATERIAL_GET_PASS] = reinterpret_cast<GrCoreProc>(&FakeGetPass);
        g_glCoreCallbacks[GR_CORE_MATERIAL_IS_BINARY] = reinterpret_cast<GrCoreProc>(&FakeNoBinary);
        g_glCoreCallbacks[GR_CORE_ID_SET_BIT] = reinterpret_cast<GrCoreProc>(&FakeSetBit);
        // The counter belongs to the fixture, so every test starts at 1001 and goes up by one. A
        // fresh id each time keeps a new material from meeting the shader object of an earlier
        // one, and the last id plus one is known to be unused.
        return ++m_nextFakeId + 1000;
    }
    // A stage pass reports NONE as its pixel shader id, while binary and program passes report a
    // real one. The shader needs at least one pass, because asking for a pass beyond the count
    // asserts.
    static bool IsStage(CGlShader* shader) {
        uint32_t id = 0, samplers = 0;
        shader->GetPassPixelShader(0, &id, &samplers);
        return id == NONE;
    }

    // Two textures, the number that Material() writes into the header and passes to the create
    // call.
    HGrTexture m_textures[2] = {};
    std::vector<HGrMaterial> m_materials;
    // Null until StageMaterial first replaces the callbacks; TearDown tests this pointer on behalf
    // of all three.
    GrCoreProc m_savedGetPass = nullptr;
    GrCoreProc m_savedGetBinary = nullptr;
    GrCoreProc m_savedSetBit = nullptr;
    uint32_t m_nextFakeId = 0;
};

// The first letter of a name places a technique: h answers quality 3, m quality 2, l quality 1.
// With only an h technique at quality 2 the search ends on that last one, and quality 0 takes
// nothing. A name with another first letter can still be chosen, but it is logged. The pass counts
// within a case differ so that the result identifies the technique.
TEST_F(GlShaderObjects, TechniquesAreChosenByShaderQuality) {
    struct Case {
        const char* what;
        std::vector<AmatTechnique> techniques;
        uint32_t quality;
        uint32_t passes;  // of the chosen technique; 0: none
        bool badName;
    } cases[] = {
        {"h, m, l at 2 takes m",
         {Technique("high", 1), Technique("mid", 2), Technique("low", 3)},
         2,
         2,
         false},
        {"h, m, l at 3 takes h",
         {Technique("high", 1), Technique("mid", 2), Technique("low", 3)},
         3,
         1,
         false},
        {"h, m, l at 1 takes l",
         {Technique("high", 1), Technique("mid", 2), Technique("low", 3)},
         1,
         3,
         false},
        {"a lone h at 2 is the last", {Technique("high", 2)}, 2, 2, false},
        {"quality 0 takes none", {Technique("high", 1), Technique("low", 2)}, 0, 0, false},
        {"another letter first is taken", {Technique("xtra", 3), Technique("high", 1)}, 1, 3, true},
        {"another letter later", {Technique("high", 1), Technique("ztra", 2)}, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before either shader object is built, since the quality decides which technique the
        // build picks.
        Context()->shaderQuality = c.quality;
        const uint32_t id = Material(Data(c.techniques));
        Testing::LogCapture log;
        // Built directly, not through GlShaderGet, so the test owns it and deletes it. A material
        // without a matching technique still yields an object, which reports itself invalid with
        // zero passes.
        CGlShader* binary = GlShaderBinaryCreate(Context(), id);
        EXPECT_EQ(binary->IsValid(), c.passes != 0);
        EXPECT_EQ(binary->GetPassCount(), c.passes);
        EXPECT_EQ(log.Contains("Invalid shader technique name for " + std::to_string(id) + "."), c.badName);
        delete binary;
        // Without a technique the material falls back to its layers.
        CGlShader* shader = GlShaderGet(Context(), id);
        // Quality 0 is the one case with no passes, so there the shader got through GlShaderGet
        // has to come from the material's layer.
        EXPECT_EQ(IsStage(shader), c.passes == 0);
        GlShaderDestroy(Context(), id);
    }
}

TEST_F(GlShaderObjects, BinaryPassesHoldTheirShaderBlocksUntilDestroyed) {
    AmatDx9 dx9 = Data({Technique("high", 2)});
    // A second minimal shader, here with the vs_1_1 version token. It becomes index 1, which pass
    // 1 names as its vertex shader, while pass 0 names none and reports NONE below.
    dx9.shaders.push_back({{0xFFFE0101, 0x0000FFFF}, {}});
    dx9.techniques[0].passes[1].vertexShader = 1;
    dx9.techniques[0].passes[1].passFlags = 0x3;
    const uint32_t id = Material(dx9);
    CGlShader* shader = GlShaderGet(Context(), id);
    ASSERT_EQ(shader->GetPassCount(), 2u);
    // The counts start at 9 so that the zero expected for the samplers must have been written by
    // the call and is not left over from the declaration.
    uint32_t pixel = 0, samplers = 9, vertex = 0, flags = 0, sources = 9;
    const uint32_t* words = nullptr;
    shader->GetPassPixelShader(0, &pixel, &samplers);
    EXPECT_EQ(samplers, 0u);
    shader->GetPassVertexInput(0, &vertex, &flags, &sources, &words);
    EXPECT_EQ(vertex, NONE);
    uint32_t vertex1 = 0;
    shader->GetPassVertexInput(1, &vertex1, &flags, &sources, &words);
    EXPECT_NE(vertex1, NONE);
    EXPECT_EQ(flags, 0x3u);
    // Both passes share one pixel block.
    EXPECT_EQ(GlShaderCacheRefCount(Context()->shaderCache, pixel), 2u);
    EXPECT_EQ(GlShaderCacheRefCount(Context()->shaderCache, vertex1), 1u);
    // Two passes have the indices 0 and 1, so 2 is the first one refused. This getter asserts on a
    // bad index, whereas ApplyPass merely returns false.
    EXPECT_ASSERT(shader->GetPassPixelShader(2, &pixel, &samplers), "pass < m_passes.Count()");

    // The core's destroy record for the material drops the object and its references.
    GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_MATERIAL_SHADER, id});
    // The pixel block falls from two references to none and the vertex block from one to none.
    // Only the ids are used from here on: `shader` points to an object the destroy record has
    // removed.
    EXPECT_EQ(GlShaderCacheRefCount(Context()->shaderCache, pixel), 0u);
    EXPECT_EQ(GlShaderCacheRefCount(Context()->shaderCache, vertex1), 0u);
}

TEST_F(GlShaderObjects, SamplersAreRaisedToAnisotropyUntilOneKeepsItsFiltering) {
    // A sampler block starts with a mask in which bit n announces state n, followed by one value
    // per set bit. State 6 is the minification filter, 7 the mip filter and 10 the maximum
    // anisotropy, the same indices that samplerValues uses below.
    constexpr uint32_t MIN = 1u << 6, MIP = 1u << 7, ANISO = 1u << 10;
    const AmatSampler plain{0, {0}};
    const AmatSampler pointMin{0, {MIN, 1}};
    const AmatSampler mipNone{0, {MIP, 0}};
    const AmatSampler moreAniso{0, {ANISO, 16}};
    struct Case {
        const char* what;
        // The highest bit set decides the level: 0x8 gives 16, 0x4 gives 8, 0x2 gives 4, and 0x1
        // alone gives no upgrade. With 0x8 and 0x4 both set the level is 16.
        uint32_t caps;  // metric 19
        // Samplers are raised in order until one has filtering of its own to keep, and those after
        // it are left alone too. In the level 4 case the first plain sampler gets 4, the second
        // stops the walk with its mip setting, and the plain third one stays as it was.
        std::vector<AmatSampler> samplers;
        std::vector<uint32_t> raised;  // the maximum anisotropy each sampler ends with; 0: its own
    } cases[] = {
        {"level 8, point first: none", 0x4, {pointMin, plain, plain}, {0, 0, 0}},
        {"level 16", 0x8 | 0x4, {plain, plain}, {16, 16}},
        {"level 4, stops at mip none", 0x2, {plain, mipNone, plain}, {4, 0, 0}},
        {"level 8, stops at more anisotropy", 0x4, {plain, moreAniso, plain}, {8, 0, 0}},
        {"no level", 0x1, {plain}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both metrics are set before GlShaderGet builds the object, as the level is looked up
        // from them. Metric 12 is put back to 0 after the loop.
        GlCoreSetMetric(Context(), Context()->devMode, 12, 1, false);
        GlCoreSetMetric(Context(), Context()->devMode, 19, c.caps, false);
        AmatDx9 dx9 = Data({Technique("high", 1)});
        dx9.samplers = c.samplers;
        // A pass lists indices into the material's sampler table, so sampler i of the pass is
        // entry i of the case.
        for (uint32_t i = 0; i < c.samplers.size(); ++i)
            dx9.techniques[0].passes[0].samplers.push_back(i);
        const uint32_t id = Material(dx9);
        CGlShader* shader = GlShaderGet(Context(), id);
        GlPassOutputs out;
        ASSERT_TRUE(shader->ApplyPass(0, &out));
        ASSERT_EQ(out.samplerCount, c.samplers.size());
        for (uint32_t i = 0; i < c.raised.size(); ++i) {
            const GlRenderStateBlock& rs = Context()->rs;
            // Bit 10 of the set mask tells whether a maximum anisotropy was given for this
            // sampler, be it by the upgrade or by the sampler's own block.
            const bool set = (rs.samplerSetMask[i] >> 10) & 1;
            if (c.raised[i]) {
                EXPECT_TRUE(set) << i;
                EXPECT_EQ(rs.samplerValues[i][10], c.raised[i]) << i;
                // A raised sampler has its filters changed along with its anisotropy: 3 for
                // minification and 2 for mips, whatever the device had before.
                EXPECT_EQ(rs.samplerValues[i][6], 3u) << i;
                EXPECT_EQ(rs.samplerValues[i][7], 2u) << i;
            } else if (set) {
                // A sampler that was not raised may still carry a maximum anisotropy, as moreAniso
                // does with its own 16. What shows that it was left alone is a minification filter
                // other than 3.
                EXPECT_NE(rs.samplerValues[i][6], 3u) << i;
            }
        }
        GlShaderDestroy(Context(), id);
    }
    GlCoreSetMetric(Context(), Context()->devMode, 12, 0, false);
}

TEST_F(GlShaderObjects, BadBinaryDataLogsAndFallsBackToStages) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas captures anything. Each
        // one damages a single item of otherwise valid data, so the refusal can be put down to
        // that item.
        void (*spoil)(AmatDx9*);
    } cases[] = {
        {"render state without a default here",
         [](AmatDx9* d) {
             // A render state block has two mask words before its values, so this is bit 7 of the
             // first word, an empty second word and the value 1. The size is right; it is the
             // state itself that is refused.
             d->techniques[0].passes[0].renderStates = {1u << 7, 0, 1};
         }},
        {"sampler state without a default here",
         [](AmatDx9* d) {
             // Sampler blocks have a single mask word, hence bit 20 followed directly by its
             // value. The pass must also list the sampler, so that the bad entry is in use.
             d->samplers = {{0, {1u << 20, 1}}};
             d->techniques[0].passes[0].samplers = {0};
         }},
        {"eight stages",
         [](AmatDx9* d) {
             // Both lists grow together, so their lengths agree and only the number of stages,
             // eight, is at fault.
             d->techniques[0].passes[0].texCoordSource.assign(8, 0);
             d->techniques[0].passes[0].texCoordTransform.assign(8, NONE);
         }},
        {"block shorter than its mask",
         [](AmatDx9* d) {
             // The mask 0x3 announces two states, yet only one value follows the two mask words.
             // Reading on would run past the end of the block.
             d->techniques[0].passes[0].renderStates = {0x3, 0, 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmatDx9 dx9 = Data({Technique("high", 1)});
        c.spoil(&dx9);
        const uint32_t id = Material(dx9);
        // The capture has to be running before GlShaderGet, because the data is read and the
        // message logged while the object is built.
        Testing::LogCapture log;
        CGlShader* shader = GlShaderGet(Context(), id);
        EXPECT_TRUE(log.Contains("Invalid shader data for " + std::to_string(id) + "."));
        // Bad shader data does not cost the material its shader: the object is built from the
        // fallback layer instead.
        EXPECT_TRUE(IsStage(shader));
        GlShaderDestroy(Context(), id);
    }
}

// Each row gives a blend kind and the states expected after ApplyPass. Texture flag 0x40000 alters
// the alpha test of the same kind: kind 7 compares with function 7 against 1 without the flag and
// against 192 with it, and kind 2 moves from 127 to 63.
TEST_F(GlShaderObjects, StagePassesSetTheBlendTableAndAlphaTests) {
    struct Case {
        uint32_t kind;
        uint32_t src, dest;  // 0: no blending
        uint32_t func, ref;  // func 0: no alpha test
        uint32_t alphaTexFlags;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},         {1, 2, 1, 7, 128, 0}, {2, 2, 1, 4, 127, 0},     {2, 2, 1, 4, 63, 0x40000},
        {3, 2, 2, 0, 0, 0},         {4, 5, 2, 7, 1, 0},   {5, 2, 5, 7, 0, 0x40000}, {7, 5, 6, 7, 1, 0},
        {7, 5, 6, 7, 192, 0x40000}, {8, 6, 5, 4, 254, 0}, {13, 9, 1, 0, 0, 0},      {14, 9, 3, 0, 0, 0},
        {16, 1, 2, 0, 0, 0},        {22, 6, 5, 7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The row's texture flag goes on the texture stage, not on the pass-level entry, which
        // carries only the blend kind.
        const uint32_t id =
            StageMaterial({{{Stage(13, 13, 0x1 | 0x2, 0, 0, c.alphaTexFlags), Entry(c.kind)}}});
        CGlShader* shader = GlShaderGet(Context(), id);
        ASSERT_EQ(shader->GetPassCount(), 1u);
        GlPassOutputs out;
        ASSERT_TRUE(shader->ApplyPass(0, &out));
        // The only pass has index 0. Asking for the next one is an ordinary refusal, so a caller
        // can step through the passes until it gets false.
        EXPECT_FALSE(shader->ApplyPass(1, &out));
        EXPECT_NE(Context()->drawSelected.fragmentShader, 0u);
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_ALPHA_BLEND_ENABLE), c.src ? 1u : 0u);
        // The factors are compared only when blending is on; with it off they have no effect and
        // the table makes no promise about them. The alpha function and reference below are
        // treated likewise.
        if (c.src) {
            EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_SRC_BLEND), c.src);
            EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_DEST_BLEND), c.dest);
        }
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_ALPHA_TEST_ENABLE), c.func ? 1u : 0u);
        if (c.func) {
            EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_ALPHA_FUNC), c.func);
            EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_ALPHA_REF), c.ref);
        }
        GlShaderDestroy(Context(), id);
    }
}

TEST_F(GlShaderObjects, StagePassesForceFogColoursCullAndStencil) {
    Context()->fogEnabled = true;
    // The device's fog colour differs from the three forced ones. Kind 3 has to give black, 10
    // white and 14 the grey 0x7F7F7F, while kinds 0, 7 and 16 must let 0x102030 through.
    Context()->fogColorWord = 0xFF102030;
    struct Case {
        uint32_t kind;
        uint32_t passFlags;
        // The pass flags act independently of the blend kind. 0x4 and 0x8 turn the cull mode from
        // 1 to 3 and 2. 0x800000 and 0x1000000 change the stencil pass operation from 3 to 4 and
        // 5, and 0x2000000 sets it to 1 and the stencil function to 2.
        uint32_t fog, cull, stencilPass, stencilFunc;
    } cases[] = {
        {0, 0, 0xFF102030, 1, 3, 8},         {3, 0x4, 0xFF000000, 3, 3, 8},
        {10, 0x8, 0xFFFFFFFF, 2, 3, 8},      {14, 0x800000, 0xFF7F7F7F, 1, 4, 8},
        {7, 0x1000000, 0xFF102030, 1, 5, 8}, {16, 0x2000000, 0xFF102030, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const uint32_t id = StageMaterial({{{Stage(13), Entry(c.kind)}, c.passFlags}});
        CGlShader* shader = GlShaderGet(Context(), id);
        GlPassOutputs out;
        ASSERT_TRUE(shader->ApplyPass(0, &out));
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_FOG_COLOR), c.fog);
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_CULL_MODE), c.cull);
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_STENCIL_PASS), c.stencilPass);
        EXPECT_EQ(GlRenderStateGet(Context(), GL_RS_STENCIL_FUNC), c.stencilFunc);
        GlShaderDestroy(Context(), id);
    }
    Context()->fogEnabled = false;
}

TEST_F(GlShaderObjects, StageSourcesLayersTransformsAndOutputFlags) {
    struct Case {
        const char* what;
        GrMaterialStage stage;
        uint32_t passFlags;
        // A base number with bits added. Coordinate choices -1, -2 and -3 give the bases 44, 43
        // and 8232, with 0x200 on top when there is no transform. The projected case keeps base 44
        // but carries 0x100 and 0x10000 in place of 0x200.
        uint32_t source;
        // The transform index, or -1 for none. The bump case marks its index with 0x100, so
        // transform 1 comes out as 0x101.
        int32_t transform;
        // Each row with a transform has 0x800 here, and the bump matrix adds 0x400, which makes
        // 0xC00. The remaining values come from the pass flags: 0x20 gives 0x4, 0x40 gives 0x8,
        // and 0x80000000 gives 0x1000.
        uint32_t outputFlags;
        uint32_t vertexFlags;
    } cases[] = {
        {"set 1", Stage(13, 16, 0x1, 0, 1), 0, 1, -1, 0, 0},
        {"view position", Stage(13, 16, 0x1, 0, -1), 0, 44 + 0x200, -1, 0, 0},
        {"view normal", Stage(13, 16, 0x1, 0, -2), 0, 43 + 0x200, -1, 0, 0},
        {"reflection", Stage(13, 16, 0x1, 0, -3), 0, 8232 + 0x200, -1, 0, 0},
        {"2-D transform", Stage(13, 16, 0x1, 0, 0, 0, 3), 0, 0x8000, 3, 0x800, 0},
        {"projected 3-D", Stage(13, 16, 0x1, 0, -1, 0x1000 | 0x1000000, 2), 0, 44 + 0x100 + 0x10000, 2, 0x800,
         0},
        {"bump matrix", Stage(13, 16, 0x1, 0, 0, 0x800000, 1), 0, 0x8000, 0x101, 0xC00, 0},
        {"vertex colour", Stage(13, 16, 0x1 | 0x10, 0, 0, 0x20), 0, 0, -1, 0, 1},
        {"no colour writes", Stage(13), 0x20, 0, -1, 0x4, 0},
        {"alpha writes only", Stage(13), 0x40, 0, -1, 0x8, 0},
        {"half texel", Stage(13), 0x80000000, 0, -1, 0x1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t id = StageMaterial({{{c.stage, Entry(0)}, c.passFlags}});
        CGlShader* shader = GlShaderGet(Context(), id);
        ASSERT_TRUE(shader->IsValid());
        GlPassOutputs out;
        ASSERT_TRUE(shader->ApplyPass(0, &out));
        // The pass has two entries but one sampler, because the pass-level entry is not a texture
        // stage.
        ASSERT_EQ(out.samplerCount, 1u);
        EXPECT_EQ(out.texSources[0], c.source);
        EXPECT_EQ(out.transforms[0], c.transform);
        EXPECT_EQ(out.samplerLayers[0], 0);
        EXPECT_EQ(out.passFlags, c.outputFlags);
        uint32_t vertex = 0, flags = 0, count = 0;
        const uint32_t* sources = nullptr;
        shader->GetPassVertexInput(0, &vertex, &flags, &count, &sources);
        // Stage passes name no vertex shader. The flags and coordinate sources returned beside
        // NONE describe what the vertices have to supply.
        EXPECT_EQ(vertex, NONE);
        EXPECT_EQ(flags, c.vertexFlags);
        EXPECT_EQ(count, 1u);
        GlShaderDestroy(Context(), id);
    }
}

TEST_F(GlShaderObjects, LaterPassesKeepTheDepthTestUnlessAStageClearsIt) {
    // Passes 0 and 1 carry the same pass flags, so the differing results come from their position:
    // the first pass yields 0 and the later one 0x10. Pass 2 comes later as well, but its stage
    // has texture flag 0x80000 and it ends with 0 again.
    const uint32_t id = StageMaterial({
        {{Stage(13), Entry(0)}, 0x4000000},
        {{Stage(13), Entry(3)}, 0x4000000},
        {{Stage(13, 16, 0x3, 0, 0, 0x80000), Entry(3)}, 0x40000000},
    });
    CGlShader* shader = GlShaderGet(Context(), id);
    ASSERT_EQ(shader->GetPassCount(), 3u);
    const uint32_t expected[3] = {0, 0x10, 0};
    for (uint32_t pass = 0; pass < 3; ++pass) {
        GlPassOutputs out;
        ASSERT_TRUE(shader->ApplyPass(pass, &out));
        EXPECT_EQ(out.passFlags, expected[pass]) << pass;
    }
}

TEST_F(GlShaderObjects, UnsupportedOperationsRebuildWithOneStageFewer) {
    for (uint32_t op : {1u, 2u, 4u, 8u, 9u, 10u, 12u, 17u, 18u, 20u}) {
        SCOPED_TRACE(op);
        // Cleared for each operation, as the limits of all attempts are appended to one list.
        s_fakeLimits.clear();
        // Stage 1 cannot be expressed: the pass is asked again with room for stage 0 only.
        const uint32_t id = StageMaterial({{{Stage(13), Stage(op, 16, 0x1, 1), Entry(0)}}});
        CGlShader* shader = GlShaderGet(Context(), id);
        ASSERT_EQ(shader->GetPassCount(), 1u);
        // The pass has three entries: stage 0, stage 1 and the pass-level entry. Limits 7 down to
        // 3 have room for all of them, so the unsupported stage 1 comes back each time. Only at 2
        // does FakeGetPass leave it out, and the build then succeeds.
        EXPECT_EQ(s_fakeLimits, (std::vector<uint32_t>{7, 6, 5, 4, 3, 2}));
        uint32_t pixel = 0, stages = 0;
        shader->GetPassPixelShader(0, &pixel, &stages);
        // This count includes the pass-level entry: stage 0 and the entry make 2. The supported
        // operations below keep both stages and so reach 3.
        EXPECT_EQ(stages, 2u);
        GlShaderDestroy(Context(), id);
    }
    // Supported operations keep both stages.
    for (uint32_t op : {0u, 3u, 5u, 6u, 7u, 11u, 13u, 14u, 15u, 16u, 19u, 21u, 22u, 23u}) {
        SCOPED_TRACE(op);
        const uint32_t id = StageMaterial({{{Stage(13), Stage(op, 16, 0x1, 1), Entry(0)}}});
        CGlShader* shader = GlShaderGet(Context(), id);
        uint32_t pixel = 0, stages = 0;
        shader->GetPassPixelShader(0, &pixel, &stages);
        EXPECT_EQ(stages, 3u);
        GlPassOutputs out;
        EXPECT_TRUE(shader->ApplyPass(0, &out));
        // Keeping the stage is not enough; a nonzero name shows that a fragment shader for the
        // operation was also compiled.
        EXPECT_NE(Context()->drawSelected.fragmentShader, 0u);
        GlShaderDestroy(Context(), id);
    }
}

TEST_F(GlShaderObjects, ValidationAnswersByContextAndPasses) {
    const uint32_t good = StageMaterial({{{Stage(13), Entry(0)}}});
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_VALIDATE_MATERIAL, {good}), DDI_OK);
    s_fakePasses.clear();  // the core has no pass for the next material
    // StageMaterial has not handed out this id, so no shader object exists for it and a build has
    // to ask the emptied table.
    const uint32_t empty = good + 1;
    EXPECT_EQ(GlTest::Send(m_id, DDI_CMD_VALIDATE_MATERIAL, {empty}), DDI_ERR_FAILED);
    // A zero-initialised context has no device. The error differs from the one for a bad material
    // although the id is good, so callers can tell the two apart.
    GlContext bare{};
    EXPECT_EQ(GlShaderValidate(&bare, good), DDI_ERR_NO_DEVICE);
}

// Needs no device, as the names are a fixed table. Ids 0 to 53 are the named uniforms, and 54,
// which equals GL_NAMED_UNIFORMS, is the answer for anything else. The match is exact: a bare
// prefix, a name without its prefix and a capital G all give 54.
TEST(GlConstants, NamesAndIdsOfTheNamedUniforms) {
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"grProjection", 0},
        {"grWorldViewProj", 5},
        {"grLightPtPos7", 38},
        {"grTexTrans0", 39},
        {"grTime", 49},
        {"grHazeParams", 52},
        {"grBones", 53},
        {"grFoo", 54},
        {"gr", 54},
        {"time", 54},
        {"", 54},
        {"GrTime", 54},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlConstantFind(c.name), c.id) << c.name;
    for (uint32_t id = 0; id < GL_NAMED_UNIFORMS; ++id) {
        // An ASSERT, because the next line passes the name on to GlConstantFind. The round trip
        // from id to name and back also shows that no two ids share a name.
        ASSERT_NE(GlConstantName(id), nullptr) << id;
        EXPECT_EQ(GlConstantFind(GlConstantName(id)), id);
    }
    EXPECT_EQ(GlConstantName(54), nullptr);
}

// GL calls counted at the seam; the uniform sends are not passed on (their locations may not exist).
struct CallCounts {
    uint32_t useProgram = 0;
    uint32_t uniform4f = 0;
    uint32_t uniform4fv = 0;
};
// Globals, because GL entry points are plain functions and cannot carry a pointer to the fixture.
CallCounts s_calls;
PFNGLUSEPROGRAMPROC s_realUseProgram;
// Counts and then passes the call on: the program really has to become current for the uniform
// work that follows.
void CountUseProgram(GLuint program) {
    ++s_calls.useProgram;
    s_realUseProgram(program);
}
void CountUniform4f(GLint, GLfloat, GLfloat, GLfloat, GLfloat) {
    ++s_calls.uniform4f;
}
void CountUniform4fv(GLint, GLsizei, const GLfloat*) {
    ++s_calls.uniform4fv;
}

// Adds to its base a GL function table whose glUseProgram counts its calls. The uniform calls join
// only when a test asks for it with CountUniforms, after its first Select.
class GlPrograms : public GlShaderObjects {
protected:
    void SetUp() override {
        GlShaderObjects::SetUp();
        // The whole table is copied before any entry changes, so a single assignment in TearDown
        // also undoes what CountUniforms replaces.
        m_saved = g_gl;
        // Taken before the entry is overwritten; the other way round, CountUseProgram would end up
        // calling itself.
        s_realUseProgram = g_gl.glUseProgram;
        g_gl.glUseProgram = &CountUseProgram;
        s_calls = {};
    }
    void TearDown() override {
        // The real functions return before the base class closes materials and the device, so that
        // work goes to GL uncounted.
        g_gl = m_saved;
        GlShaderObjects::TearDown();
    }
    // A one-stage material's first pass, begun and its programs chosen.
    uint32_t Select(uint32_t directional = 1, uint32_t point = 0) {
        // The material is created once per test. Later calls reuse it with other light counts, so
        // the programs add up in one shader object and ProgramCount can be compared across calls.
        if (!m_material)
            m_material = StageMaterial({{{Stage(13), Entry(0)}}});
        GlPassOutputs out;
        bool last = false;
        EXPECT_TRUE(GlShaderBeginPass(Context(), m_material, 0, &out, &last));
        EXPECT_TRUE(last);
        // Comes after GlShaderBeginPass, which applies the pass and with it the fragment shader.
        // No constants are passed for the item, so only the two light counts vary between calls.
        GlShaderSelectPrograms(Context(), m_material, 0, 0, GR_FVF_POSITION | GR_FVF_NORMAL | 0x100,
                               directional, point, nullptr, 0);
        return m_material;
    }
    // From here until TearDown no vec4 uniform reaches GL. The caches in front of these calls
    // still work as usual, and those are what the tests look at.
    void CountUniforms() {
        g_gl.glUniform4f = &CountUniform4f;
        g_gl.glUniform4fv = &CountUniform4fv;
    }

    GlApi m_saved{};
    uint32_t m_material = 0;
};

TEST_F(GlPrograms, OneProgramPerPairMadeCurrentOnlyOnChange) {
    const uint32_t id = Select();
    CGlShader* shader = GlShaderGet(Context(), id);
    GlProgram* program = Context()->drawSelected.program;
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->program, 0u);
    EXPECT_FALSE(program->sharedProgram);
    EXPECT_EQ(s_calls.useProgram, 1u);
    // The same lights give the same pair of shaders, so the program is found again and, being
    // current already, is not passed to glUseProgram a second time.
    Select();
    EXPECT_EQ(shader->ProgramCount(), 1u);
    EXPECT_EQ(Context()->drawSelected.program, program);
    EXPECT_EQ(s_calls.useProgram, 1u);

    // Eight lights of a kind key like seven; another count is another vertex shader and program.
    const GLuint seven = (Select(7), Context()->drawSelected.vertexShader);
    EXPECT_EQ((Select(8), Context()->drawSelected.vertexShader), seven);
    EXPECT_EQ((Select(7, 8), Context()->drawSelected.vertexShader),
              (Select(7, 7), Context()->drawSelected.vertexShader));
    // Five distinct light settings make three programs: 1 and 0, then 7 and 0 shared with 8 and 0,
    // then 7 and 7 shared with 7 and 8.
    EXPECT_EQ(shader->ProgramCount(), 3u);

    // The samplers and the depth texture read their own units; the block is bound to point 0.
    auto getUniformiv = GlTest::Fn<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    auto getActiveUniformBlockiv = GlTest::Fn<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>("glGetActiveUniformBlockiv");
    const GLuint name = program->program;
    const GLint depth = g_gl.glGetUniformLocation(name, "s_fragmentDepth");
    ASSERT_GE(depth, 0);
    GLint unit = -1;
    getUniformiv(name, depth, &unit);
    EXPECT_EQ(unit, 8);
    const GLuint block = g_gl.glGetUniformBlockIndex(name, "GlFragmentRenderState");
    ASSERT_NE(block, GL_INVALID_INDEX);
    // Starts at -1 because the expected binding is 0, and a query that wrote nothing must not
    // pass.
    GLint binding = -1;
    getActiveUniformBlockiv(name, block, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
}

TEST_F(GlPrograms, LocationTableHasTheProgramsUniformsOnly) {
    Select();
    // One entry per named uniform: the low 16 bits are its GL location, the high 16 bits the
    // number of vec4 it takes, and NONE stands for a uniform this program does not have.
    const uint32_t* locations = Context()->drawSelected.locations;
    // The generated vertex shader of a lit position transforms by grWorldViewProj and has no time.
    ASSERT_NE(locations[5], NONE);
    // Id 5 is grWorldViewProj, a matrix of four rows and therefore four vec4.
    EXPECT_EQ(locations[5] >> 16, 4u);
    EXPECT_EQ(locations[49], NONE);
    // Every entry present is checked against GL itself, so the table can neither be shifted by an
    // id nor hold the location of another program.
    for (uint32_t id = 0; id < GL_NAMED_UNIFORMS; ++id) {
        if (locations[id] == NONE)
            continue;
        EXPECT_EQ(locations[id] >> 16, GlConstantVec4Count(Context(), id)) << id;
        EXPECT_EQ(GLint(locations[id] & 0xFFFF),
                  g_gl.glGetUniformLocation(Context()->drawSelected.program->program, GlConstantName(id)));
    }
}

TEST_F(GlPrograms, UniformCachesSendOnlyChanges) {
    Select();
    CountUniforms();
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {1, 2, 3, 5};
    // The first call differs from the cached zeros and is sent; the second finds the same four
    // floats and is not. Changing one component, as b does, sends the whole vec4 again.
    GlUniformSet4(Context(), 7, a);
    GlUniformSet4(Context(), 7, a);
    EXPECT_EQ(s_calls.uniform4f, 1u);
    GlUniformSet4(Context(), 7, b);
    EXPECT_EQ(s_calls.uniform4f, 2u);
    // Above the caches every value is sent.
    GlUniformSet4(Context(), 300, a);
    GlUniformSet4(Context(), 300, a);
    // Location 256 is the first beyond the caches. The two calls at 300 and the two here are sent
    // without comparison, taking the count from 2 to 6.
    GlUniformSetList4(Context(), 256, a);
    GlUniformSetList4(Context(), 256, a);
    EXPECT_EQ(s_calls.uniform4f, 6u);

    // The table compares bit patterns, the list compares floats: -0 and 0 differ only for the table.
    s_calls = {};
    const float zero[4] = {0, 0, 0, 0};
    const float negativeZero[4] = {-0.0f, 0, 0, 0};
    GlUniformSet4(Context(), 20, zero);  // the cache starts at zero
    // Negative zero differs from the cached zero in its sign bit, so the table sends it. That is
    // the one send counted below: both plain zeros match their cache, and for the list -0 equals
    // 0.
    GlUniformSet4(Context(), 20, negativeZero);
    GlUniformSetList4(Context(), 20, zero);
    GlUniformSetList4(Context(), 20, negativeZero);
    EXPECT_EQ(s_calls.uniform4f, 1u);
    // GL reports a uniform that does not exist as location -1. The call must return before it uses
    // that as an index into the cache.
    GlUniformSetList4(Context(), -1, a);  // a missing uniform
    EXPECT_EQ(s_calls.uniform4f, 1u);

    // Arrays: one send at the first difference; arrays reaching location 256 bypass the table.
    float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The count is packed above the location: three vec4 starting at 40, hence the twelve floats.
    // The first call sends them and the second finds them unchanged.
    GlUniformSetArray(Context(), (3u << 16) | 40, values);
    GlUniformSetArray(Context(), (3u << 16) | 40, values);
    EXPECT_EQ(s_calls.uniform4fv, 1u);
    // The very last float is changed, so the comparison has to run to the end of the third vec4
    // before it finds a reason to send.
    values[11] = 0;
    GlUniformSetArray(Context(), (3u << 16) | 40, values);
    EXPECT_EQ(s_calls.uniform4fv, 2u);
    // Two vec4 from 255 would also occupy 256, which the table does not cover. The array is then
    // neither compared nor stored, so both calls send and the count goes from 2 to 4.
    GlUniformSetArray(Context(), (2u << 16) | 255, values);
    GlUniformSetArray(Context(), (2u << 16) | 255, values);
    EXPECT_EQ(s_calls.uniform4fv, 4u);
    // The single vec4 at 255 was not written by the bypassing array.
    GlUniformSet4(Context(), 255, values);
    EXPECT_EQ(s_calls.uniform4f, 2u);
}

TEST_F(GlPrograms, AFailedLinkDrawsTheDefaultProgram) {
    const uint32_t id = Select();
    static const char text[] =
        "#version 300 es\nprecision mediump float;\nin vec4 v_missing;\nout vec4 o;\n"
        "void main() { o = v_missing * 2.0; }\n";
    // The shader compiles on its own, since an input may be declared without knowing who writes
    // it. It can only fail at the link, where the vertex shader has no v_missing output. The
    // length leaves out the terminating zero.
    const GLuint fragment = GlCompileShader(GL_FRAGMENT_SHADER, uint32_t(sizeof(text) - 1), text);
    ASSERT_NE(fragment, 0u);
    // Slipped in beside the vertex shader chosen by Select, so that GetProgram meets a pair it has
    // not linked before.
    Context()->drawSelected.fragmentShader = fragment;
    CGlShader* shader = GlShaderGet(Context(), id);
    GlProgram* program = shader->GetProgram();
    const GLuint fallback = GlShaderCacheDefaultProgram(Context()->shaderCache);
    EXPECT_EQ(program->program, fallback);
    // The mark says that the program belongs to the shader cache, so the shader object must not
    // delete it along with its own programs.
    EXPECT_TRUE(program->sharedProgram);
    // Dropping the material keeps the cache's program.
    GlShaderDestroy(Context(), id);
    // The selection pointed to a program record of this shader object; it has to be reset with the
    // object, or the next draw would follow a dangling pointer.
    EXPECT_EQ(Context()->drawSelected.program, nullptr);
    auto isProgram = GlTest::Fn<PFNGLISPROGRAMPROC>("glIsProgram");
    EXPECT_TRUE(isProgram(fallback));
    // Compiled by the test itself and not by the cache, so the test has to delete it.
    g_gl.glDeleteShader(fragment);
}

TEST_F(GlPrograms, MaterialConstantsAreSentByNameFromTheItemOrTheDevice) {
    // A binary pass whose vertex program reads one material constant.
    AmatDx9 dx9 = Data({Technique("high", 1)});
    // vs_1_1: dcl_position v0; mov oPos, c0 + m4x4 is not needed: mov oPos, c0 reads the constant.
    dx9.shaders.push_back(
        {{0xFFFE0101, 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0xC00F0000, 0xA0E40000, 0x0000FFFF},
         {{0x10000, "tint"}}});
    dx9.techniques[0].passes[0].vertexShader = 1;
    const uint32_t id = Material(dx9);
    GlPassOutputs out;
    bool last = false;
    ASSERT_TRUE(GlShaderBeginPass(Context(), id, 0, &out, &last));
    // Not one of the named uniforms, so the lookup gives 54. The material constant gets its own id
    // from the core, which has to be read from the shader's map.
    const uint32_t constantId = GlConstantFind("tint");
    EXPECT_EQ(constantId, 54u);
    // The map holds the core's id for "tint": find it through the vertex shader's map.
    uint32_t vertexId = 0, flags = 0, count = 0;
    const uint32_t* sources = nullptr;
    GlShaderGet(Context(), id)->GetPassVertexInput(0, &vertexId, &flags, &count, &sources);
    const GlConstantMap* map = nullptr;
    ASSERT_NE(GlShaderCacheGetVertexShader(Context()->shaderCache, &map, vertexId, 0, GR_FVF_POSITION, 0,
                                           nullptr, Context()->maxBones),
              0u);
    ASSERT_NE(map, nullptr);
    // The map is a flat list of pairs, an id followed by a register word, so one constant already
    // makes two entries.
    ASSERT_GE(map->Count(), 2u);
    const uint32_t tint = (*map)[0];
    ASSERT_GE(tint, 54u);
    // The item's record names the core's id; the map keys it past the named constants.
    uint8_t item[GL_ITEM_CONSTANT_BYTES];
    const float value[4] = {0.25f, 0.5f, 0.75f, 1};
    // Constant ids in the map are shifted up by the 54 named uniforms so that the two ranges
    // cannot collide. The item's record holds the core's own number, so the shift is taken off
    // again.
    const uint32_t tintId = tint - GL_NAMED_UNIFORMS;
    // The record starts with a four-byte id, followed by the four floats of the value. It is a
    // byte array without any promised alignment, hence the copies instead of a cast.
    std::memcpy(item, &tintId, 4);
    std::memcpy(item + 4, value, 16);
    CountUniforms();
    // One record is passed and one vec4 is sent. The identical call after it sends nothing, since
    // the value is already in the uniform cache.
    GlShaderSelectPrograms(Context(), id, 0, 0, GR_FVF_POSITION, 0, 0, item, 1);
    EXPECT_EQ(s_calls.uniform4f, 1u);
    GlShaderSelectPrograms(Context(), id, 0, 0, GR_FVF_POSITION, 0, 0, item, 1);
    EXPECT_EQ(s_calls.uniform4f, 1u);
    // Without a value for it nothing is sent.
    s_calls = {};
    GlShaderSelectPrograms(Context(), id, 0, 0, GR_FVF_POSITION, 0, 0, nullptr, 0);
    EXPECT_EQ(s_calls.uniform4f, 0u);
}

// ---- A binary material drawn in a batch ----

struct QuadCore {
    // The callbacks hand out pointers into this object, so it is global and has to be filled
    // before a batch is sent. Four positions of three floats make 48 bytes.
    std::vector<uint8_t> vertices;
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
};
QuadCore s_quad;
void QuadIndices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = 6;
    *indices = s_quad.indices;
    *vertexCount = 4;
}
void QuadVertices(uint32_t, uint32_t* count, const void** vertices, uint32_t* fvf) {
    *count = 4;
    *vertices = s_quad.vertices.data();
    *fvf = GR_FVF_POSITION;
}
void QuadMatrices(uint32_t, float* view, float* projection, float* eye) {
    // The indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so view and projection are
    // both the identity. With the identity model matrix as well, the corner coordinates are used
    // directly as clip coordinates.
    for (uint32_t i = 0; i < 16; ++i)
        view[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    eye[0] = eye[1] = eye[2] = 0;
}
const float s_identity[1][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
void QuadModel(uint32_t, uint32_t, uint32_t* count, const float (**out)[16]) {
    *count = 1;
    *out = s_identity;
}
void QuadTextures(uint32_t, uint32_t* count, const uint32_t** ids) {
    *count = 0;
    *ids = nullptr;
}

TEST_F(GlShaderObjects, AnItemsConstantsReachItsPixelShaderElseTheDevicesDo) {
    // ps_2_0: mov oC0, c0, with c0 the material constant "tint".
    AmatDx9 dx9 = Data({Technique("high", 1)});
    // Becomes shader 1 beside the empty one at index 0. Its only output is c0, so the colour on
    // screen is the constant's value.
    dx9.shaders.push_back(
        {{0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF}, {{0x10000, "tint"}}});
    dx9.techniques[0].passes[0].pixelShader = 1;
    const uint32_t id = Material(dx9);
    GlPassOutputs out;
    bool last = false;
    ASSERT_TRUE(GlShaderBeginPass(Context(), id, 0, &out, &last));
    ASSERT_NE(out.constants, nullptr);
    ASSERT_GE(out.constants->Count(), 2u);
    // Pixel constants come in the same pairs as those of the vertex shader: the id first, then the
    // register word.
    const uint32_t tint = (*out.constants)[0];
    ASSERT_GE(tint, GL_NAMED_UNIFORMS);

    GrCoreProc saved[GR_CORE_CALLBACKS];
    // The table is shared by the whole process and is restored after the two draws. Between the
    // two copies only EXPECT is used; a failing ASSERT would leave the test with the quad's
    // callbacks still installed.
    std::memcpy(saved, g_glCoreCallbacks, sizeof(saved));
    auto set = [](uint32_t slot, auto proc) { g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc); };
    set(GR_CORE_GEOSET_GET_INDICES, &QuadIndices);
    set(GR_CORE_GEOSET_GET_VERTICES, &QuadVertices);
    set(GR_CORE_FRUSTUM_GET_MATRICES, &QuadMatrices);
    set(GR_CORE_MODEL_GET_MATRICES_4X4, &QuadModel);
    set(GR_CORE_MATERIAL_TEXTURES_GET_IDS, &QuadTextures);
    set(GR_CORE_ID_SET_BIT, &FakeSetBit);
    // The quad spans half the clip range in each direction, from a quarter to three quarters of
    // the picture, so the middle pixel is well inside it.
    const float corners[4][3] = {
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
    s_quad.vertices.resize(sizeof(corners));
    std::memcpy(s_quad.vertices.data(), corners, sizeof(corners));
    // The device's value for the constant, and the item's own.
    const float device[4] = {0, 0, 1, 1};
    // The device is given the core's id, without the shift by the named uniforms. Blue is chosen
    // because the item's own colour has none, so the two sources cannot be confused.
    GrDeviceSetConstant(m_device, tint - GL_NAMED_UNIFORMS, device);
    const float own[4] = {1, 0.5f, 0, 1};
    uint8_t item[GL_ITEM_CONSTANT_BYTES];
    const uint32_t tintId = tint - GL_NAMED_UNIFORMS;
    std::memcpy(item, &tintId, 4);
    std::memcpy(item + 4, own, 16);
    auto draw = [&](bool withOwn) {
        GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF000000});
        GlTest::CStream stream;
        // One term per record of the batch, its own included: 16 + 16 + 16 + 48 = 96. The three
        // two-word records take 16 and the ten-word draw takes 48, so the sum has to follow when a
        // record is added or changes size.
        stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16 + 48});
        stream.Add(DDI_CMD_BATCH_MATERIAL, {id, 0});
        stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
        const uint32_t slot = stream.Slot(item);
        // The last two words name the item's constants, their slot and their number. With both at
        // zero the item has none and the device's value applies.
        stream.Add(DDI_CMD_BATCH_DRAW_GEOSET,
                   {1, 0, 2, 3, 0, 0xFFFFFFFF, 0, 0, withOwn ? slot : 0, withOwn ? 1u : 0u});
        EXPECT_EQ(stream.Send(m_id), DDI_OK);
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        // Size divided by width is the height, so this reads the pixel in the middle row and
        // middle column. The mask drops the alpha byte.
        return pixels[(pixels.size() / width / 2) * width + width / 2] & 0xFFFFFF;
    };
    const uint32_t withOwn = draw(true);
    // Drawn after the item with its own value, which also shows that the item's constant does not
    // linger into the next draw.
    const uint32_t withDevice = draw(false);
    std::memcpy(g_glCoreCallbacks, saved, sizeof(saved));
    EXPECT_NEAR(int((withOwn >> 16) & 0xFF), 0xFF, 1);
    // Half intensity falls between 0x7F and 0x80, so the colours are compared with a tolerance of
    // 1. The device's blue needs none, since its channels are exactly 0 or 1.
    EXPECT_NEAR(int((withOwn >> 8) & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(withOwn & 0xFF), 0, 1);
    EXPECT_EQ(withDevice, 0x0000FFu);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Program materials: passes that name their programs ----

HGrMaterialProgram Program(uint32_t type, const char* source, std::vector<const char*> names) {
    // An assembly error is reported but does not end the function, because a gtest ASSERT cannot
    // be used where a value is returned.
    ShaderAsmResult result = ShaderAssemble(source);
    EXPECT_EQ(result.error, "");
    // From shader model 2 on, an instruction token carries the length of its instruction. It has
    // to be filled in before the tokens are handed over, or a reader could not step from one
    // instruction to the next.
    ShaderSetInstructionLengths(&result.tokens);
    // The size is in bytes, four per token. The position of a name in the list is the register it
    // stands for.
    return GrMaterialProgramCreate(type, uint32_t(result.tokens.size() * 4), result.tokens.data(),
                                   uint32_t(names.size()), names.data());
}

TEST_F(GlShaderObjects, ProgramPassesDrawWithTheirProgramsAndConstantsByRegister) {
    // Constant i lives in register i; the transposed rows of a named matrix are its registers.
    HGrMaterialProgram pixel =
        Program(GR_PROGRAM_PIXEL, "ps_2_0\nmov oC0, c1\n", {"unusedTint", "programTint"});
    // The first two names take c0 and c1, so the four matrix rows land in c2 to c5, precisely the
    // registers that m4x4 reads from c2 on.
    HGrMaterialProgram vertex = Program(GR_PROGRAM_VERTEX, "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c2\n",
                                        {"programScale", "programBias", "grWorldViewProjT0",
                                         "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3"});
    const uint32_t one = 1, opaque = 0;
    HGrMaterial material = GrMaterialCreateShader(1, &pixel, &vertex, &one, m_textures, nullptr, nullptr,
                                                  nullptr, &opaque, GR_MATERIAL_DISABLE_CULLING, 1);
    ASSERT_NE(material, nullptr);
    m_materials.push_back(material);
    uint32_t id = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(material, &id, &passFlags, &texturesId, &flags, &sortOrder);
    EXPECT_EQ(GlShaderValidate(Context(), id), DDI_OK);
    CGlShader* shader = GlShaderGet(Context(), id);
    ASSERT_EQ(shader->GetPassCount(), 1u);
    EXPECT_FALSE(IsStage(shader));
    GlPassOutputs out;
    bool last = false;
    ASSERT_TRUE(GlShaderBeginPass(Context(), id, 0, &out, &last));
    EXPECT_TRUE(last);
    ASSERT_NE(out.constants, nullptr);
    ASSERT_EQ(out.constants->Count(), 4u);
    // The order of the two pairs is not assumed. The word 1 | 1 << 16 means one register at c1,
    // the one the program reads. If the first pair has it the id is entry 0, otherwise it is entry
    // 2 of the second pair.
    const uint32_t tint = (*out.constants)[1] == (1u | 1u << 16) ? (*out.constants)[0] : (*out.constants)[2];
    EXPECT_EQ(tint - GL_NAMED_UNIFORMS, GrMaterialConstantGetId("programTint"));
    uint32_t vertexShaderId = NONE, vertexFlags = 0, sourceCount = 0;
    const uint32_t* sources = nullptr;
    shader->GetPassVertexInput(0, &vertexShaderId, &vertexFlags, &sourceCount, &sources);
    ASSERT_NE(vertexShaderId, NONE);
    const GlConstantMap* map = nullptr;
    ASSERT_NE(GlShaderCacheGetVertexShader(Context()->shaderCache, &map, vertexShaderId, 0, GR_FVF_POSITION,
                                           0, nullptr, Context()->maxBones),
              0u);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Count(), 6u);  // the matrix, then the two material constants
    EXPECT_EQ((*map)[0], 5u);     // grWorldViewProj
    // Register 2 and a count of 4: the four row names have been joined into one entry for the
    // whole matrix.
    EXPECT_EQ((*map)[1], 2u | 4u << 16);

    // Drawn: the vertex program places the quad, the pixel program paints the device's value.
    GrCoreProc saved[GR_CORE_CALLBACKS];
    // Put back straight after the capture. Up to there the checks are EXPECTs, so a failure cannot
    // skip the restoring.
    std::memcpy(saved, g_glCoreCallbacks, sizeof(saved));
    auto set = [](uint32_t slot, auto proc) { g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc); };
    set(GR_CORE_GEOSET_GET_INDICES, &QuadIndices);
    set(GR_CORE_GEOSET_GET_VERTICES, &QuadVertices);
    set(GR_CORE_FRUSTUM_GET_MATRICES, &QuadMatrices);
    set(GR_CORE_MODEL_GET_MATRICES_4X4, &QuadModel);
    set(GR_CORE_MATERIAL_TEXTURES_GET_IDS, &QuadTextures);
    const float corners[4][3] = {
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
    s_quad.vertices.resize(sizeof(corners));
    std::memcpy(s_quad.vertices.data(), corners, sizeof(corners));
    const float value[4] = {1, 0.5f, 0, 1};
    GrDeviceSetConstant(m_device, tint - GL_NAMED_UNIFORMS, value);
    // Cleared to blue, which the quad's colour does not contain. The middle pixel then shows that
    // the quad was drawn, and the one near the corner that it did not cover everything.
    GlTest::Send(m_id, DDI_CMD_CLEAR, {3, 0xFF0000FF});
    GlTest::CStream stream;
    stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16 + 48});
    stream.Add(DDI_CMD_BATCH_MATERIAL, {id, 0});
    stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
    stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, 2, 3, 0, 0xFFFFFFFF, 0, 0, 0, 0});
    EXPECT_EQ(stream.Send(m_id), DDI_OK);
    std::vector<uint32_t> pixels;
    const uint32_t width = Capture(&pixels);
    std::memcpy(g_glCoreCallbacks, saved, sizeof(saved));
    const uint32_t height = uint32_t(pixels.size()) / width;
    const uint32_t middle = pixels[height / 2 * width + width / 2] & 0xFFFFFF;
    EXPECT_NEAR(int(middle >> 16 & 0xFF), 0xFF, 1);
    EXPECT_NEAR(int(middle >> 8 & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(middle & 0xFF), 0, 1);
    EXPECT_EQ(pixels[1 * width + 1] & 0xFFFFFF, 0x0000FFu) << "outside the quad";
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    // The test holds these two handles itself; the material goes with the others in TearDown.
    for (HGrMaterialProgram program : {pixel, vertex})
        HandleClose(reinterpret_cast<HandleRec*>(program));
}

// Identity matrices as for the plain quad, so only the reported eye position differs. Its
// components lie between 0 and 1 so that they can be read off as a colour: 0.25, 0.5 and 1 become
// 0x40, 0x80 and 0xFF.
void EyeMatrices(uint32_t, float* view, float* projection, float* eye) {
    QuadMatrices(0, view, projection, eye);
    eye[0] = 0.25f;
    eye[1] = 0.5f;
    eye[2] = 1;
}

// A program material of one pass over the quad at the eye of EyeMatrices: its validated id.
uint32_t EyeMaterial(HGrMaterialProgram pixel, HGrMaterialProgram vertex, HGrTexture* textures,
                     std::vector<HGrMaterial>* materials) {
    const uint32_t one = 1, opaque = 0;
    HGrMaterial material = GrMaterialCreateShader(1, &pixel, &vertex, &one, textures, nullptr, nullptr,
                                                  nullptr, &opaque, GR_MATERIAL_DISABLE_CULLING, 1);
    // An EXPECT followed by a return, since ASSERT needs a function without a result. The caller
    // then validates id 0 under an ASSERT of its own.
    EXPECT_NE(material, nullptr);
    if (!material)
        return 0;
    // Hands the material to the fixture's list, whose TearDown closes it, so the caller must not
    // close it as well.
    materials->push_back(material);
    uint32_t id = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(material, &id, &passFlags, &texturesId, &flags, &sortOrder);
    return id;
}

// The quad drawn with a material over a black clear, seen from EyeMatrices: the middle pixel's RGB.
uint32_t DrawEyeQuad(uint32_t deviceId, uint32_t materialId,
                     const std::function<uint32_t(std::vector<uint32_t>*)>& capture) {
    // Capture is a protected member of the fixture and this is a free function, so the reading of
    // the pixels comes in as a callable. The callback table is put back before the result is
    // worked out.
    GrCoreProc saved[GR_CORE_CALLBACKS];
    std::memcpy(saved, g_glCoreCallbacks, sizeof(saved));
    auto set = [](uint32_t slot, auto proc) { g_glCoreCallbacks[slot] = reinterpret_cast<GrCoreProc>(proc); };
    set(GR_CORE_GEOSET_GET_INDICES, &QuadIndices);
    set(GR_CORE_GEOSET_GET_VERTICES, &QuadVertices);
    set(GR_CORE_FRUSTUM_GET_MATRICES, &EyeMatrices);
    set(GR_CORE_MODEL_GET_MATRICES_4X4, &QuadModel);
    set(GR_CORE_MATERIAL_TEXTURES_GET_IDS, &QuadTextures);
    const float corners[4][3] = {
        {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
    s_quad.vertices.resize(sizeof(corners));
    std::memcpy(s_quad.vertices.data(), corners, sizeof(corners));
    GlTest::Send(deviceId, DDI_CMD_CLEAR, {3, 0xFF000000});
    GlTest::CStream stream;
    stream.Add(DDI_CMD_DRAW_BATCH, {0, 16 + 16 + 16 + 48});
    stream.Add(DDI_CMD_BATCH_MATERIAL, {materialId, 0});
    stream.Add(DDI_CMD_BATCH_TEXTURE_SET, {1, 0});
    stream.Add(DDI_CMD_BATCH_DRAW_GEOSET, {1, 0, 2, 3, 0, 0xFFFFFFFF, 0, 0, 0, 0});
    EXPECT_EQ(stream.Send(deviceId), DDI_OK);
    std::vector<uint32_t> pixels;
    const uint32_t width = capture(&pixels);
    std::memcpy(g_glCoreCallbacks, saved, sizeof(saved));
    // Evaluated from left to right: with 48 pixels at a width of 8 that is 48 / 8 / 2 = 3 rows
    // down, then 3 * 8 + 4 = 28.
    return pixels[uint32_t(pixels.size()) / width / 2 * width + width / 2] & 0xFFFFFF;
}

// The built-in programs name the eye's position "grCamera": it reaches them as the camera position,
// in a program's own register and in a material file's program alike.
TEST_F(GlShaderObjects, ProgramsReadTheCameraPositionAsGrCamera) {
    // The vertex program passes the eye's position on as the colour, as the shiny programs read it.
    HGrMaterialProgram pixel = Program(GR_PROGRAM_PIXEL, "ps_2_0\ndcl v0\nmov oC0, v0\n", {});
    // grZhot is not read by the program; it fills register 4, so that grCamera falls on c5, the
    // register copied to the colour output.
    HGrMaterialProgram vertex =
        Program(GR_PROGRAM_VERTEX, "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c5\n",
                {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grZhot",
                 "grCamera"});
    const uint32_t id = EyeMaterial(pixel, vertex, m_textures, &m_materials);
    ASSERT_EQ(GlShaderValidate(Context(), id), DDI_OK);
    const uint32_t middle = DrawEyeQuad(m_id, id, [this](std::vector<uint32_t>* p) { return Capture(p); });
    EXPECT_NEAR(int(middle >> 16 & 0xFF), 0x40, 1);
    EXPECT_NEAR(int(middle >> 8 & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(middle & 0xFF), 0xFF, 1);
    for (HGrMaterialProgram program : {pixel, vertex})
        HandleClose(reinterpret_cast<HandleRec*>(program));

    // A material file's program reads its constant table through the same name.
    AmatShader shader;
    shader.tokens = {0xFFFF0200};
    // One register at c11, packed like the other constant numbers with the count in the high half.
    shader.constants = {{11 | 1u << 16, "grCamera"}};
    AmatDx9 dx9;
    dx9.shaders = {shader};
    const std::vector<uint8_t> chunk = AmatWriter::Dx9Chunk(dx9);
    Dx9ShaderRecord record;
    const CGrChunkReader reader(chunk.data(), uint32_t(chunk.size()));
    ASSERT_TRUE(Dx9ShaderRecordRead(reader, reader.Entry(reader.Target(20, 4), 0, 28), &record));
    ASSERT_EQ(record.names.size(), 1u);
    EXPECT_EQ(Dx9ShaderConstantId(record.names[0].c_str()), 47u);
}

// A pixel program reads the named constants a vertex program would: the camera and the haze,
// which its vertex program does not read, reach it with the frame's values.
TEST_F(GlShaderObjects, PixelProgramsReadNamedConstantsTheirVertexProgramLacks) {
    // Programs of equal bytes are one program: each case reads its own register.
    struct Case {
        const char* source;
        std::vector<const char*> names;
        uint32_t rgb;  // the middle pixel
    };
    // The first colour is the eye 0.25, 0.5, 1. The second comes from the haze values 1, 0.25,
    // 0.75, where 0.75 * 255 is about 191, within the tolerance of 0xC0. The unused name before
    // grHazeHeight moves it to c1, which makes the two programs' bytes differ.
    const Case cases[] = {{"ps_2_0\nmov oC0, c0\n", {"grCamera"}, 0x4080FF},
                          {"ps_2_0\nmov oC0, c1\n", {"unusedTint", "grHazeHeight"}, 0xFF40C0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.back());
        HGrMaterialProgram pixel = Program(GR_PROGRAM_PIXEL, c.source, c.names);
        HGrMaterialProgram vertex =
            Program(GR_PROGRAM_VERTEX, "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n",
                    {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3"});
        const float haze[4] = {1, 0.25f, 0.75f, 1};
        // Written straight into the context before the draw, so the value has to be picked up when
        // the batch is executed.
        std::memcpy(Context()->hazeParams, haze, sizeof(haze));
        const uint32_t id = EyeMaterial(pixel, vertex, m_textures, &m_materials);
        ASSERT_EQ(GlShaderValidate(Context(), id), DDI_OK);
        const uint32_t middle =
            DrawEyeQuad(m_id, id, [this](std::vector<uint32_t>* p) { return Capture(p); });
        for (uint32_t shift : {16u, 8u, 0u})
            EXPECT_NEAR(int(middle >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 1) << shift;
        EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
        for (HGrMaterialProgram program : {pixel, vertex})
            HandleClose(reinterpret_cast<HandleRec*>(program));
    }
}

TEST_F(GlShaderObjects, AProgramOfTheWrongKindRefusesItsPass) {
    // Started before the program is even created, so the message is caught whichever step logs it.
    Testing::LogCapture log;
    // Vertex tokens handed over as a pixel program.
    HGrMaterialProgram pixel = Program(GR_PROGRAM_PIXEL, "vs_2_0\ndcl_position v0\nmov oPos, v0\n", {});
    const uint32_t one = 1, opaque = 0;
    // Creating the material succeeds in spite of the wrong tokens, as the check right after it
    // shows. The kind is judged only when the GL side builds the pass, and the refusal arrives as
    // the validation error.
    HGrMaterial material = GrMaterialCreateShader(1, &pixel, nullptr, &one, m_textures, nullptr, nullptr,
                                                  nullptr, &opaque, GR_MATERIAL_DISABLE_CULLING, 1);
    ASSERT_NE(material, nullptr);
    m_materials.push_back(material);
    uint32_t id = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(material, &id, &passFlags, &texturesId, &flags, &sortOrder);
    EXPECT_EQ(GlShaderValidate(Context(), id), DDI_ERR_FAILED);
    EXPECT_TRUE(log.Contains("is not a pixel program."));
    HandleClose(reinterpret_cast<HandleRec*>(pixel));
}

}  // namespace GlShaderObjectTest
