// Chunk materials on the recording back end: the choice by capabilities, quality, display mode and
// shininess; the three validated kinds asked once; the layer flags each kind keeps.
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnTex.h"
#include "Engine/Map/Terrain/TrnTexMat.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t ALL = TRN_CAP_PROGRAMS | TRN_CAP_PIXEL_SHADERS | TRN_CAP_PASSES | TRN_CAP_VERTEX_SHADERS;
// Bit 0x200 is clear in this value (its low bits are 0x1F1), so the kinds fall to the data
// materials just as they do with caps of 0.
constexpr uint32_t GL_CAPS = 0x07B3C1F1;

// Kept at file scope because the finder hook is a plain function with no object to reach the
// fixture through. SetUp fills it and TearDown closes it.
HGrTexture s_cube;
HGrTexture Cube(const Vec3&) {
    return s_cube;
}

struct Drawn {
    std::string kind;  // "shader", "data" or "layers" (passes too: told apart by their textures)
    uint32_t textures;
    uint32_t stage0Flags;  // texture flags of pass 0's first stage (not for data)
};

// Reads a material back through the id interface and keeps copies only, so the result stays valid
// once the material is closed. A null material gives the kind "none", which matches no expected
// kind.
Drawn Inspect(HGrMaterial material) {
    Drawn d{"none", 0, 0};
    if (!material)
        return d;
    uint32_t shaderId, passFlags, texturesId, flags, sort;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sort);
    const uint32_t* ids = nullptr;
    IGrMaterialTexturesGetIds(texturesId, &d.textures, &ids);
    // Binary materials are told apart first and return early, leaving stage0Flags at 0 as their
    // passes are not read here.
    if (IGrMaterialIsBinary(shaderId)) {
        d.kind = "data";
        return d;
    }
    GrMaterialStage stages[16];
    // Goes in as the room in stages and comes back as the number of stages in the pass.
    uint32_t count = 16, targets = 0;
    bool last = false;
    if (IGrMaterialGetPass(shaderId, 0, &count, stages, &passFlags, &targets, &last) && count)
        d.stage0Flags = stages[0].texFlags;
    // The pass read above has replaced passFlags with those of pass 0; this bit in them marks a
    // shader pass.
    d.kind = (passFlags & 0x10000000) ? "shader" : "layers";
    return d;
}

// Gives each test a windowed device on the recording back end, two plain textures and a cube map
// finder. The material kinds outlive a single TrnTexState, so TearDown has to reset them or one
// test's choice would carry into the next.
class TrnTexMat : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrDeviceCreate(m_recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        m_color = GrTextureCreateColor(0xFF808080);
        m_light = GrTextureCreateColor(0x80000000);
        s_cube = GrTextureCreateColor(0xFF4080C0);
        g_trnFindCubeMap = Cube;
    }
    void TearDown() override {
        // The hook goes first, so that nothing can be handed the cube texture after it is closed.
        g_trnFindCubeMap = nullptr;
        GrTextureClose(s_cube);
        GrTextureClose(m_color);
        GrTextureClose(m_light);
        HandleClose(reinterpret_cast<HandleRec*>(m_device));
        TrnTexResetMaterialKinds();
        // Puts the quality back to 2 for the next test. The fixture's own state serves as the
        // argument, since the tests have destroyed theirs by now.
        TrnTexSetQuality(&m_scratch, 2);
    }
    // The device already exists when a test picks its capabilities, so the device's metric is set
    // along with the recorder's value.
    void Caps(uint32_t caps) {
        m_recorder.caps = caps;
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
    }
    // Creates one chunk material, notes what it looks like and closes it again. What a second call
    // still remembers therefore comes from the kept kinds, not from a living material.
    Drawn Make(TrnTexState* tex, bool full, bool shiny) {
        HGrTexture cube = shiny ? Cube(Vec3{}) : nullptr;  // the finder's own
        HGrMaterial m = TrnTexCreateChunkMaterial(tex, TrnMaterialArgs{full, shiny, m_color, m_light, cube});
        const Drawn d = Inspect(m);
        if (m)
            HandleClose(reinterpret_cast<HandleRec*>(m));
        return d;
    }
    // Counts since the recorder was last cleared, so tests clear it right before the step they
    // measure.
    size_t Validations() const { return m_recorder.OfType(DDI_CMD_VALIDATE_MATERIAL).size(); }

    Testing::GrRecorder m_recorder;
    HGrDevice m_device = nullptr;
    HGrTexture m_color = nullptr, m_light = nullptr;
    TrnTexState m_scratch;
};

TEST_F(TrnTexMat, TheChoiceFollowsCapabilitiesQualityModeAndShine) {
    // The validations column counts questions put to the device. A refused H1 asks twice, for the
    // shader and then for the passes, before it settles on layers; a refused L1 asks once. The
    // shiny H2 and L2 materials, the data ones and the black layers ask nothing.
    struct Case {
        const char* what;
        uint32_t caps;
        uint32_t quality;
        uint32_t mode;
        bool full, shiny, refuse;
        const char* kind;
        uint32_t textures;
        size_t validations;
    } cases[] = {
        {"H1 shader", ALL, 2, 0, true, false, false, "shader", 4, 1},
        {"H1 shader refused, passes refused: layers", ALL, 2, 0, true, false, true, "layers", 3, 2},
        {"H1 passes without pixel shaders", TRN_CAP_PROGRAMS, 2, 0, true, false, false, "layers", 4, 1},
        {"H1 data without 0x200", 0, 2, 0, true, false, false, "data", 4, 0},
        {"H1 data on GL's caps", GL_CAPS, 2, 0, true, false, false, "data", 4, 0},
        {"L1 shader", ALL, 2, 0, false, false, false, "shader", 2, 1},
        {"L1 refused: one layer", ALL, 2, 0, false, false, true, "layers", 1, 1},
        {"L1 layers without pixel shaders", TRN_CAP_PROGRAMS, 2, 0, false, false, false, "layers", 1, 0},
        {"L1 data", GL_CAPS, 2, 0, false, false, false, "data", 2, 0},
        {"H2 with normal maps", ALL, 3, 0, true, true, false, "shader", 8, 0},
        {"H2 without normal maps", ALL, 2, 0, true, true, false, "shader", 5, 0},
        {"H2 data with normal maps", GL_CAPS, 3, 0, true, true, false, "data", 6, 0},
        {"H2 data without", GL_CAPS & ~0u, 2, 0, true, true, false, "data", 5, 0},
        {"H2 without the shader pair is H1", TRN_CAP_PROGRAMS | TRN_CAP_PASSES | TRN_CAP_PIXEL_SHADERS, 3, 0,
         true, true, false, "shader", 4, 1},
        {"L2 with normal maps", ALL, 3, 0, false, true, false, "shader", 6, 0},
        {"L2 data without", GL_CAPS, 2, 0, false, true, false, "data", 3, 0},
        {"mode 2 shiny: black", ALL, 2, 2, true, true, false, "layers", 4, 0},
        {"mode 2 plain: as 0", ALL, 2, 2, true, false, false, "shader", 4, 1},
        {"mode 3 low: black", GL_CAPS, 2, 3, false, false, false, "layers", 2, 0},
        {"mode 4 debug high", ALL, 2, 4, true, false, false, "data", 4, 0},
        {"mode 4 debug low", ALL, 2, 4, false, false, false, "data", 2, 0},
        {"mode 1 without its texture draws plainly", GL_CAPS, 2, 1, false, false, false, "data", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the answer from the previous case would stand, and the validation counts
        // would drop to 0.
        TrnTexResetMaterialKinds();
        TrnTexState tex;
        tex.m_displayMode = c.mode;
        TrnTexSetQuality(&tex, c.quality);
        Caps(c.caps);
        m_recorder.failTypes.clear();
        // Makes the back end refuse each validation during this case; the map is emptied at the
        // start of the next one.
        if (c.refuse)
            m_recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        m_recorder.Clear();
        const Drawn d = Make(&tex, c.full, c.shiny);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.textures, c.textures);
        EXPECT_EQ(Validations(), c.validations);
        // Later chunks never ask again, and take what the first one settled on.
        m_recorder.Clear();
        // For a refused case this also shows that the refusal itself is remembered: the second
        // chunk goes straight to the fallback.
        const Drawn again = Make(&tex, c.full, c.shiny);
        EXPECT_EQ(again.kind, d.kind);
        EXPECT_EQ(Validations(), 0u);
        TrnTexDestroy(&tex);
    }
}

TEST_F(TrnTexMat, OverlayAndBlackLayersTakeTheCurrentFlags) {
    Caps(ALL);
    TrnTexState tex;
    HGrTexture overlay = GrTextureCreateColor(0xFF00FF00);
    tex.m_overlayTexture = reinterpret_cast<HandleRec*>(overlay);
    // With the overlay texture present, mode 1 gives layers even though these capabilities would
    // give a shader in mode 0. The case table above covers mode 1 without that texture.
    tex.m_displayMode = 1;
    EXPECT_EQ(Make(&tex, true, false).kind, "layers");
    EXPECT_EQ(Make(&tex, true, false).textures, 4u);
    EXPECT_EQ(Make(&tex, false, false).textures, 2u);
    TrnTexDestroy(&tex);
}

TEST_F(TrnTexMat, KindsKeepTheLayerFlagsOfTheirFirstCreation) {
    Caps(ALL);
    TrnTexState tex;
    TrnTexSetQuality(&tex, 2);
    EXPECT_EQ(Make(&tex, true, false).kind, "shader");
    EXPECT_EQ(TrnTexKindLayerFlags(TRN_KIND_H1_SHADER), 0x180u);
    // Quality raised between chunks: the shader kind keeps 0x180, layer materials take 0x2180.
    TrnTexSetQuality(&tex, 3);
    // The mask 0x2180 is the 0x180 of quality 2 plus the bit 0x2000 that quality 3 adds. A result
    // of 0x180 means the new bit did not reach the kind already created.
    EXPECT_EQ(Make(&tex, true, false).stage0Flags & 0x2180, 0x180u);
    EXPECT_EQ(TrnTexKindLayerFlags(TRN_KIND_H1_SHADER), 0x180u);
    // Mode 3 builds black layers, which are not one of the kept kinds, so they pick up the flags
    // of the quality now set.
    tex.m_displayMode = 3;
    EXPECT_EQ(Make(&tex, true, false).stage0Flags & 0x2180, 0x2180u);
    TrnTexDestroy(&tex);
}

TEST_F(TrnTexMat, ShinyAndLightConstantsGoToTheDevice) {
    // Looks a constant up by name and returns its four floats. The bounds check is repeated in the
    // return because EXPECT does not stop the lambda, and ASSERT cannot be used in a function that
    // returns a value.
    const auto constant = [&](const char* name) {
        uint32_t count = 0;
        const float* values = nullptr;
        IGrDeviceGetConstants(Testing::GrDeviceIdForTest(m_device), &count, &values);
        const uint32_t id = GrMaterialConstantGetId(name);
        EXPECT_LT(id, count) << name;
        return id < count ? std::vector<float>(values + 4 * id, values + 4 * id + 4) : std::vector<float>{};
    };
    TrnTexState tex;
    // The 4.0 arrives as its reciprocal, 1 / 4 = 0.25, in all four components, while 1.5 goes
    // through unchanged into the first component of trnNScale.
    TrnTexSetShinyParams(&tex, nullptr, 0.5f, 4.0f, 1.5f, 100.0f);
    EXPECT_EQ(constant("trnShinyScale"), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(constant("trnShinyStrength"), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(constant("trnShinyHeight"), (std::vector<float>{-0.005f, 0, 0, 0}));
    EXPECT_EQ(constant("trnNScale"), (std::vector<float>{1.5f, 0, 0, 0}));
    EXPECT_EQ(constant("trnConst0"), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(constant("trnShinyStep"), (std::vector<float>{-0.472f, 17.857141f, -2.0f, 3.0f}));
    // A scale of 0 gives 0, not a division by zero.
    TrnTexSetShinyParams(&tex, nullptr, 0, 0, 1, 0);
    EXPECT_EQ(constant("trnShinyScale"), (std::vector<float>{0, 0, 0, 0}));
    const uint8_t diffuse[3] = {255, 128, 0}, ambient[3] = {51, 102, 255};
    const float down[3] = {0, 0, 0.5f};
    // Ambient red is 51 / 255 x 0.5 = 0.1. Diffuse red is 255 / 255 x 1.0, scaled by the 0.5 in
    // the direction's z, so the sum is 0.5 + 0.1 = 0.6. Diffuse blue is 0, which leaves the
    // ambient 0.5 alone.
    TrnTexSetLight(diffuse, 1.0f, ambient, 0.5f, down);
    const std::vector<float> a = constant("lightAmbient");
    // Fatal, since an unknown constant comes back as an empty vector and the indexing below would
    // run past it.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_FLOAT_EQ(a[0], 0.1f);
    EXPECT_FLOAT_EQ(a[2], 0.5f);
    EXPECT_EQ(a[3], 1.0f);
    const std::vector<float> sum = constant("lightDiffusePlusAmbient");
    ASSERT_EQ(sum.size(), 4u);
    EXPECT_FLOAT_EQ(sum[0], 0.6f);
    EXPECT_FLOAT_EQ(sum[2], 0.5f);
    TrnTexDestroy(&tex);
}

TEST_F(TrnTexMat, ProgramsCarryTheFifteenConstantNames) {
    const char* const* names = TrnTexConstantNames();
    const std::vector<std::string> expected = {
        "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
        "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
        "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};
    // The order counts as well as the names: a swapped pair fails here. The table must hold at
    // least 15 entries, as it is read by count and not up to an end mark.
    EXPECT_EQ(std::vector<std::string>(names, names + 15), expected);
    for (uint32_t p = 0; p < TRN_PROGRAMS; ++p) {
        HGrMaterialProgram program = TrnTexCreateProgram(TrnProgram(p));
        EXPECT_NE(program, nullptr) << p;
        HandleClose(reinterpret_cast<HandleRec*>(program));
    }
    // Every built-in material file reads as a material file.
    for (uint32_t b = 0; b < TRN_BUILTINS; ++b)
        for (uint32_t v = 0; v < 2; ++v) {
            uint32_t bytes = 0;
            const uint8_t* data = TrnTexBuiltinMaterial(TrnBuiltinMaterial(b), v, &bytes);
            // A null result means the header was accepted; both variants of each built-in are
            // checked.
            EXPECT_EQ(GrMaterialFileCheckHeader(data, bytes), nullptr) << b << " " << v;
        }
}

}  // namespace
