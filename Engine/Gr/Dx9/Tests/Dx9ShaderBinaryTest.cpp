// Materials drawn with the compiled shaders of their "DX9S" chunk: technique choice, pass states,
// the anisotropic upgrade, the shared shader cache and the fallback to the material's layers.
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"
#include "Engine/Gr/Dx9/Tests/Dx9ShaderTestEnv.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Testing/LogCapture.h"
#include "tools/AmatWriter.h"

#include <string>
#include <vector>

namespace {

using Dx9Test::Dx9ShaderFixture;

// The smallest token streams of their kind, a version token and the end token 0x0000FFFF with no
// instructions between. 0xFFFF marks a pixel shader and 0xFFFE a vertex shader, and the low half
// is the version, so 0x0200 is 2.0.
const std::vector<uint32_t> PS20 = {0xFFFF0200, 0x0000FFFF};
const std::vector<uint32_t> PS30 = {0xFFFF0300, 0x0000FFFF};
const std::vector<uint32_t> VS11 = {0xFFFE0101, 0x0000FFFF};

// Both arguments are indices into the shader records of the material. 99 lies past the records
// used here, which for a vertex shader means that the pass has none of its own and is drawn with a
// generated one.
AmatPass Pass(uint32_t pixelShader = 0, uint32_t vertexShader = 99) {
    AmatPass pass;
    pass.pixelShader = pixelShader;
    pass.vertexShader = vertexShader;
    return pass;
}

// Gives the technique the wanted number of identical passes. The tests use that number to
// recognise which technique was chosen.
AmatTechnique Technique(const char* name, uint16_t pixelVersion, uint32_t passes, uint32_t pixelShader = 0) {
    AmatTechnique technique;
    technique.name = name;
    technique.pixelVersion = pixelVersion;
    technique.vertexVersion = 0x101;
    technique.passes.assign(passes, Pass(pixelShader));
    return technique;
}

// Keeps the materials and textures alive for the length of a test. Shaders are made later, from
// the id that Material returns, when Dx9ShaderGet or Dx9ShaderBeginPass asks for them.
class Dx9ShaderBinaries : public Dx9ShaderFixture {
protected:
    Dx9ShaderBinaries() {
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        for (HGrTexture& texture : m_textures)
            texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    }
    ~Dx9ShaderBinaries() override {
        // Materials are closed before the textures they were created with.
        for (HGrMaterial material : m_materials)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
    }
    // The material shader id of a material file with one fallback layer and this shader data.
    uint32_t Material(const AmatDx9& dx9, std::vector<uint32_t> transforms = {4}, uint32_t flags = 0) {
        AmatHeader header;
        header.textureCount = 2;
        header.texTransformRange = 1;
        const std::vector<uint8_t> file = AmatWriter().Header(header).Layers({AmatLayer{}}).Dx9(dx9).Bytes();
        HGrMaterial material =
            GrMaterialCreateFromData(uint32_t(file.size()), file.data(), 2, m_textures,
                                     uint32_t(transforms.size()), transforms.data(), flags);
        m_materials.push_back(material);
        // The call fills five values, and just the shader id is wanted here.
        uint32_t shaderId = 0, passFlags = 0, texturesId = 0, materialFlags = 0, sortOrder = 0;
        IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &materialFlags, &sortOrder);
        return shaderId;
    }
    // Tells the fallback, which draws the material's layers, from a shader made of compiled
    // records.
    static bool IsStage(CDx9Shader* shader) { return dynamic_cast<CDx9ShaderStage*>(shader) != nullptr; }

    HGrTexture m_textures[2] = {};
    std::vector<HGrMaterial> m_materials;
};

// A technique must fit both the device's pixel shader version and the quality setting. With "high"
// needing 3.0 and "low" needing 2.0, a 3.0 device picks "low" with its 2 passes at quality 1 and
// "high" with its 1 pass at quality 3, while a 2.0 device gets "low" even at quality 3.
TEST_F(Dx9ShaderBinaries, TechniquesAreChosenByDeviceVersionAndShaderQuality) {
    struct Case {
        const char* what;
        std::vector<AmatTechnique> techniques;
        uint32_t devicePs;
        uint32_t quality;
        uint32_t passes;  // of the chosen technique; 0: the layers are drawn instead
    } cases[] = {
        {"ps 2.0 device", {Technique("high", 0x300, 1, 1), Technique("low", 0x200, 2)}, 0x200, 3, 2},
        {"ps 3.0 at quality 1", {Technique("high", 0x300, 1, 1), Technique("low", 0x200, 2)}, 0x300, 1, 2},
        {"ps 3.0 at quality 3", {Technique("high", 0x300, 1, 1), Technique("low", 0x200, 2)}, 0x300, 3, 1},
        {"lone medium at quality 1", {Technique("medium", 0x200, 3)}, 0x300, 1, 3},
        {"unknown letter", {Technique("xtra", 0x200, 4), Technique("high", 0x200, 1)}, 0x300, 3, 4},
        {"quality 0", {Technique("low", 0x200, 2)}, 0x300, 0, 0},
        {"nothing supported", {Technique("high", 0x300, 1, 1)}, 0x200, 3, 0},
        {"no technique", {}, 0x300, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmatDx9 dx9;
        AmatShader ps20{PS20, {}};
        AmatShader ps30{PS30, {}};
        // The order matters, as the "high" techniques that need 3.0 name record 1 and the others
        // record 0.
        dx9.shaders = {ps20, ps30};
        dx9.techniques = c.techniques;
        const uint32_t id = Material(dx9);
        // Version and quality are set before Dx9ShaderGet, which makes the choice. The version has
        // the form of a shader's first token, so 0x200 becomes 0xFFFF0200.
        m_context->adapter.psVersion = 0xFFFF0000 | c.devicePs;
        m_context->shaderQuality = c.quality;
        Testing::LogCapture log;
        CDx9Shader* shader = Dx9ShaderGet(m_context, id);
        // The fallback has one pass because Material writes a single layer.
        if (!c.passes) {
            EXPECT_TRUE(IsStage(shader));
            EXPECT_EQ(1u, shader->GetPassCount());
        } else {
            EXPECT_FALSE(IsStage(shader));
            EXPECT_EQ(c.passes, shader->GetPassCount());
        }
        // Compares two truth values, so the message must appear for "xtra" and must be absent in
        // all other cases. The size is tested first because one case has no technique to look at.
        EXPECT_EQ(c.techniques.size() && c.techniques[0].name == "xtra",
                  log.Contains("Invalid shader technique name for " + std::to_string(id) + "."));
        Dx9ShaderDestroy(m_context, id);
    }
}

// The two passes share a pixel shader and differ in the rest: the first sets states, samplers and
// a vertex shader of its own, the second sets nothing. What the first leaves on the device must
// therefore be undone by the second.
TEST_F(Dx9ShaderBinaries, PassesSetTheirStatesPixelShaderAndFogColour) {
    AmatDx9 dx9;
    dx9.samplers = {{0, {}}, {1, {}}};
    // The constant's word packs the first register in the low half and the register count in the
    // high half, so this asks for one register at c3.
    dx9.shaders = {AmatShader{PS20, {{3 | (1u << 16), "grHazeColor"}}}, AmatShader{VS11, {}}};
    AmatPass pass = Pass(0, 1);
    // The first word is a bit mask of the states that are set, and the values come after the
    // second word in ascending order of state. D3DRS_SRCBLEND is 19 and D3DRS_ALPHABLENDENABLE is
    // 27, so D3DBLEND_SRCALPHA belongs to the former and 1 to the latter.
    pass.renderStates = {(1u << D3DRS_SRCBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0, D3DBLEND_SRCALPHA, 1};
    pass.samplers = {0, 1};
    pass.texCoordSource = {0, 0x101};
    // 0xFFFFFFFF means no transform and comes out as -1. In 0x100 the low part, 0, selects the
    // material's first transform, which is 6 here, and the upper bit is kept, giving 6 | 0x100 and
    // a projected stage.
    pass.texCoordTransform = {0xFFFFFFFF, 0x100};
    pass.passFlags = 0x1;
    pass.stateFlags = 0x2 | 0x100;  // cull clockwise faces; grey fog
    AmatPass generated = Pass(0, 99);
    dx9.techniques = {AmatTechnique{"high", {pass, generated}, 0x200, 0x101}};
    const uint32_t id = Material(dx9, {6});
    m_context->fogEnabled = true;
    CDx9Shader* shader = Dx9ShaderGet(m_context, id);
    ASSERT_EQ(2u, shader->GetPassCount());
    EXPECT_TRUE(shader->IsValid());
    Dx9PassOutputs out{};
    // Set to the opposite of the expected answer, so the check fails if the call leaves it alone.
    // The second pass starts from the false written here and expects true.
    bool last = true;
    ASSERT_EQ(shader, Dx9ShaderBeginPass(m_context, id, 0, &out, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(1u, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DBLEND_SRCALPHA, RenderState(D3DRS_SRCBLEND));
    EXPECT_EQ(D3DCULL_CW, RenderState(D3DRS_CULLMODE));
    EXPECT_EQ(0xFF7F7F7Fu, RenderState(D3DRS_FOGCOLOR));
    EXPECT_EQ(0u, Device().stages[0][D3DTSS_TEXTURETRANSFORMFLAGS]);
    EXPECT_EQ(D3DTTFF_PROJECTED, Device().stages[1][D3DTSS_TEXTURETRANSFORMFLAGS]);
    ASSERT_NE(nullptr, Device().pixelShader);
    uint32_t count = 0;
    // Reads the tokens back from the shader the device holds, which shows that record 0 was
    // created unaltered and is the one bound.
    const uint32_t* tokens = D3dShaderTokens(Device().pixelShader, &count);
    EXPECT_EQ(PS20, std::vector<uint32_t>(tokens, tokens + count));
    EXPECT_EQ(2u, out.stageCount);
    EXPECT_EQ(1, out.texLayers[1]);
    EXPECT_EQ(2u, out.texCoordCount);
    EXPECT_EQ(-1, out.texTransforms[0]);
    EXPECT_EQ(6 | 0x100, out.texTransforms[1]);
    ASSERT_NE(nullptr, out.pixelConstants);
    // The name "grHazeColor" has been turned into its slot number, 50, while the register word is
    // passed on as written.
    EXPECT_EQ((std::vector<uint32_t>{50, 3 | (1u << 16)}),
              std::vector<uint32_t>(out.pixelConstants->begin(), out.pixelConstants->end()));
    Dx9PassInfo info{};
    shader->GetPassInfo(0, &info);
    EXPECT_NE(0xFFFFFFFFu, info.vertexShaderId);
    EXPECT_EQ(0x1u, info.keyBits);
    shader->GetPassInfo(1, &info);
    // Index 99 names no record, so the pass reports no vertex shader id of its own.
    EXPECT_EQ(0xFFFFFFFFu, info.vertexShaderId);
    // The second pass returns the blend states and the stage state to their defaults.
    ASSERT_EQ(shader, Dx9ShaderBeginPass(m_context, id, 1, &out, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(0u, RenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(D3DCULL_NONE, RenderState(D3DRS_CULLMODE));
    EXPECT_EQ(0u, Device().stages[1][D3DTSS_TEXTURETRANSFORMFLAGS]);
    // Two materials with the same shader records share them; destroying both frees them.
    const uint32_t twin = Material(dx9, {7});
    Dx9ShaderGet(m_context, twin);
    EXPECT_EQ(2u, Dx9ShaderCacheCount(m_context->shaderCache));
    Dx9ShaderDestroy(m_context, id);
    EXPECT_EQ(2u, Dx9ShaderCacheCount(m_context->shaderCache));
    Dx9ShaderDestroy(m_context, twin);
    EXPECT_EQ(0u, Dx9ShaderCacheCount(m_context->shaderCache));
}

// Three samplers show the rule: the first leaves its minification filter open and is upgraded, the
// second asks for point filtering and keeps it, and the third says nothing but comes after the
// stop, so it has the default point filter.
TEST_F(Dx9ShaderBinaries, AnisotropicUpgradeStopsAtTheFirstSamplerKeepingPointFiltering) {
    // Both metrics have to be in place before the pass begins, as that is when the sampler states
    // are written.
    Dx9SetMetric(m_context, m_context->devMode, 12, 1, false);
    Dx9SetMetric(m_context, m_context->devMode, 19, 0x2 | 0x4, false);
    AmatDx9 dx9;
    // Sampler states use the same scheme as render states but with a single mask word, so here the
    // mask has one bit and the value follows it directly.
    dx9.samplers = {{0, {1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}},
                    {1, {1u << D3DSAMP_MINFILTER, D3DTEXF_POINT}},
                    {0, {}}};
    dx9.shaders = {AmatShader{PS20, {}}};
    AmatPass pass = Pass();
    pass.samplers = {0, 1, 2};
    dx9.techniques = {AmatTechnique{"high", {pass}, 0x200, 0x101}};
    const uint32_t id = Material(dx9);
    Dx9PassOutputs out{};
    bool last = false;
    ASSERT_NE(nullptr, Dx9ShaderBeginPass(m_context, id, 0, &out, &last));
    EXPECT_EQ(D3DTEXF_ANISOTROPIC, Device().samplers[0][D3DSAMP_MINFILTER]);
    EXPECT_EQ(D3DTEXF_LINEAR, Device().samplers[0][D3DSAMP_MIPFILTER]);
    EXPECT_EQ(8u, Device().samplers[0][D3DSAMP_MAXANISOTROPY]);
    // The upgrade leaves a magnification filter that the sampler sets itself as it is.
    EXPECT_EQ(D3DTEXF_LINEAR, Device().samplers[0][D3DSAMP_MAGFILTER]);
    EXPECT_EQ(D3DTEXF_POINT, Device().samplers[1][D3DSAMP_MINFILTER]);
    EXPECT_EQ(1u, Device().samplers[1][D3DSAMP_MAXANISOTROPY]);
    EXPECT_EQ(D3DTEXF_POINT, Device().samplers[2][D3DSAMP_MINFILTER]);
}

// Each case starts from the same valid data and breaks one thing in it, so the message and the
// fallback can be traced to that one change.
TEST_F(Dx9ShaderBinaries, InvalidShaderDataIsLoggedAndTheLayersAreDrawn) {
    struct Case {
        const char* what;
        void (*breakIt)(AmatDx9&);
    } cases[] = {
        {"a render state without default",
         [](AmatDx9& d) {
             // Mask bit 23 stands for D3DRS_ZFUNC, a state the passes have no default for. A later
             // pass could not put it back, so the data is refused.
             d.techniques[0].passes[0].renderStates = {1u << 23, 0, 4};
         }},
        {"a sampler state without default",
         [](AmatDx9& d) {
             // Bit 4 is D3DSAMP_BORDERCOLOR, which likewise has no default to return to.
             d.samplers[0].states = {1u << 4, 0};
         }},
        {"tokens without their end",
         [](AmatDx9& d) {
             // The length of a token stream is found from its end token, so a stream without one
             // must be caught before it reaches the device.
             d.shaders[0].tokens = {0xFFFF0200, 0};
         }},
        {"a pixel index past the records", [](AmatDx9& d) { d.techniques[0].passes[0].pixelShader = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmatDx9 dx9;
        dx9.samplers = {{0, {}}};
        dx9.shaders = {AmatShader{PS20, {}}};
        AmatPass pass = Pass();
        pass.samplers = {0};
        dx9.techniques = {AmatTechnique{"high", {pass}, 0x200, 0x101}};
        c.breakIt(dx9);
        const uint32_t id = Material(dx9);
        // Starts after the material was created, so the message must come from Dx9ShaderGet.
        Testing::LogCapture log;
        CDx9Shader* shader = Dx9ShaderGet(m_context, id);
        EXPECT_TRUE(log.Contains("Invalid shader data for " + std::to_string(id) + "."));
        EXPECT_TRUE(IsStage(shader));
        // Falling back is a full result and not an error state: the returned shader can be drawn
        // with.
        EXPECT_TRUE(shader->IsValid());
        Dx9ShaderDestroy(m_context, id);
    }
}

}  // namespace
