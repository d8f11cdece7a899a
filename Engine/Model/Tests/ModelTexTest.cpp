// Model materials: effect id lists and keys, set flags, the set cache with its timed release,
// the effects file and the layers and entries it adds.
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Model/Tests/ModelInstFixture.h"
#include "Platform/D3d9/D3d9TokenCheck.h"
#include "Testing/AmetWriter.h"
#include "Testing/TestImages.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace ModelTexTestLocal {

using ModelTesting::Drawable;
using ModelTesting::ModelInstTest;
using Testing::AmetWriter;
using Testing::ModelFileWriter;

namespace {

// A drawable model whose material has one texture layer.
ModelFileWriter Textured() {
    ModelFileWriter w = Drawable();
    w.texPaths = {u"skin.tga", u"skin2.tga"};
    w.layered[0].layers = {Testing::ModelTexLayer{}};
    return w;
}

// Effect 5 tints and adds a colour layer; effect 9 adds a texture layer with the effect transform.
AmetWriter TwoEffects() {
    AmetWriter a;
    a.effects = {{5, 0x1, {{0, 0, 0, 0, 0}}}, {9, 0x2, {{0, 1, 0, 0, 0}}}};
    a.colors = {0xFF00FF00};
    a.texturePaths = {u"fx.tga"};
    return a;
}

class ModelTexTest : public ModelInstTest {
protected:
    void TearDown() override {
        ModelInstTest::TearDown();
        EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    }
    std::u16string WriteEffects(const AmetWriter& a, const std::string& name = "fx.amet") {
        Testing::WriteFileBytes(m_dir.File(name), a.Bytes());
        return Testing::Wide(m_dir.File(name));
    }
};

}  // namespace

TEST(ModelEffectIds, AddAndRemoveKeepFourIdsDescending) {
    uint8_t ids[4] = {9, 5, 3, 0};
    EXPECT_TRUE(ModelEffectIdsAdd(ids, 7));
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{9, 7, 5, 3}));
    uint32_t key;
    memcpy(&key, ids, 4);
    EXPECT_EQ(key, 0x03050709u);
    EXPECT_FALSE(ModelEffectIdsAdd(ids, 1));  // smaller than all four: nothing changes
    EXPECT_FALSE(ModelEffectIdsAdd(ids, 7));  // present already
    EXPECT_TRUE(ModelEffectIdsAdd(ids, 10));  // the smallest falls off
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{10, 9, 7, 5}));
    EXPECT_FALSE(ModelEffectIdsRemove(ids, 3));
    EXPECT_TRUE(ModelEffectIdsRemove(ids, 9));
    EXPECT_EQ(std::vector<uint8_t>(ids, ids + 4), (std::vector<uint8_t>{10, 7, 5, 0}));
}

TEST(ModelSetFlags, FollowTheInstanceFlagsAndTheImmediateCounter) {
    struct Case {
        uint32_t instance, flags;
    };
    for (const Case& c : {Case{0, 2}, Case{0x20, 0}, Case{0x40, 0x1002}, Case{0x80, 0x102},
                          Case{0x100, 0x802}, Case{0x1E0, 0x1900}})
        EXPECT_EQ(ModelSetFlags(c.instance), c.flags) << std::hex << c.instance;
    ModelSetMaterialsImmediate(true);
    EXPECT_EQ(ModelSetFlags(0x40), 0x1000u);
    ModelSetMaterialsImmediate(false);
    EXPECT_EQ(ModelSetFlags(0), 2u);
}

TEST_F(ModelTexTest, InstancesShareSetsThatGoTenSecondsAfterTheirLastRelease) {
    const std::u16string name = Write(Textured());
    HModel a = ModelCreate(name.c_str(), Vec3{});
    HModel b = ModelCreate(name.c_str(), Vec3{});
    CModel* ma = ModelFromHandle(a);
    CModel* mb = ModelFromHandle(b);
    ASSERT_TRUE(ma->m_iOpaqueMtls && ma->m_iTranslucentMtls);
    EXPECT_EQ(ma->m_iOpaqueMtls, mb->m_iOpaqueMtls);
    EXPECT_EQ(ma->m_iOpaqueMtls->refCount, 2u);
    EXPECT_NE(ma->m_iOpaqueMtls, ma->m_iTranslucentMtls);
    EXPECT_EQ(ma->m_iTranslucentMtls->type, MODEL_MTLS_TRANSLUCENT);
    EXPECT_EQ(ma->m_iTranslucentMtls->modelFlags & 0x20000000u, 0x20000000u);
    // The translucent set's bits never reach the instance.
    EXPECT_EQ(ma->m_flags & 0x20000000u, 0u);
    ModelClose(a);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    ModelClose(b);
    EXPECT_EQ(ModelMtlsIdleCount(), 2u);
    ModelMtlsPurge(999999);
    EXPECT_EQ(ModelMtlsIdleCount(), 2u);
    // A new instance takes the idle sets back.
    HModel c = ModelCreate(name.c_str(), Vec3{});
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    ModelClose(c);
    ModelMtlsPurge(999999);
    EXPECT_EQ(ModelMtlsIdleCount(), 2u);
    ModelMtlsPurge(1);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);

    // A clock sum past the signed range frees every idle set at once.
    ModelClose(ModelCreate(name.c_str(), Vec3{}));
    EXPECT_EQ(ModelMtlsIdleCount(), 2u);
    ModelMtlsPurge(INT32_MAX);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);

    // The quality switch frees idle sets when it changes, so only once when turned on twice.
    ModelClose(ModelCreate(name.c_str(), Vec3{}));
    ModelSetMaterialQuality(true);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
    ModelClose(ModelCreate(name.c_str(), Vec3{}));
    ModelSetMaterialQuality(true);
    EXPECT_EQ(ModelMtlsIdleCount(), 2u);
    EXPECT_TRUE(ModelGetMaterialQuality());
    ModelSetMaterialQuality(false);
    EXPECT_EQ(ModelMtlsIdleCount(), 0u);
}

TEST_F(ModelTexTest, EffectsAddLayersAndSetBitsThatACachedSetSwapsBack) {
    // Models named by path take their effects from table 1, their textures from the art root.
    Testing::EnvScope root("ArtRoot", (m_dir.Path() + "/").c_str());
    WriteTexture("fx.tga", 0xFFFF0000);
    ModelEffectsLoad(0, WriteEffects(TwoEffects()).c_str());
    HModel model = Create(Write(Textured()));
    CModel* m = ModelFromHandle(model);
    CModelMtls* plain = m->m_iOpaqueMtls;
    ModelEffectAdd(model, 5);
    EXPECT_EQ(ModelGetEffectKey(model), 5u);
    EXPECT_NE(m->m_iOpaqueMtls, plain);
    EXPECT_EQ(m->m_iOpaqueMtls->type, 5);
    EXPECT_EQ(m->m_flags & 0x1000u, 0x1000u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u) << (m_log.Lines().empty() ? "" : m_log.Lines()[0].text);
    ModelEffectAdd(model, 9);
    EXPECT_EQ(ModelGetEffectKey(model), 0x0509u);
    // No effect has the key 0x0509: the fallback material, with its log line.
    EXPECT_EQ(m_log.Count(LOG_PERF), 1u);
    EXPECT_EQ(m->m_flags & 0x1800u, 0u);
    ModelEffectRemove(model, 5);
    EXPECT_EQ(m->m_flags & 0x800u, 0x800u);
    ModelEffectRemove(model, 9);
    // The set without effects comes back from the cache, and with it no effect bits.
    EXPECT_EQ(m->m_iOpaqueMtls, plain);
    EXPECT_EQ(m->m_flags & 0x1800u, 0u);
    EXPECT_ASSERT(ModelEffectAdd(model, 256), "id<=255");
    ModelEffectsLoad(0, nullptr);
}

TEST_F(ModelTexTest, ATextureIndexPastThePathsDrawsTheMissingColour) {
    ModelFileWriter w = Textured();
    // Layer flag 0x10 (a texture-less layer) lets the reader take an index past the paths.
    w.layered[0].layers[0].flags = 0x10;
    w.layered[0].layers[0].file = 9;
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_EQ(ModelLayerTexture(m->m_geom, 6, 9, m->m_blitTextures), ModelColorTexture(0xff300000));
    EXPECT_EQ(m->m_geom->m_baseTexs.Count(), 0u);
    // Flag 0x10 alone is a layer the graphics core refuses: the fallback draws it, logged once by
    // the opaque set and once by the translucent one (no device takes its pass form).
    EXPECT_EQ(m_log.Count(LOG_ERROR), 2u);
    EXPECT_TRUE(m_log.Contains("layers are not valid"));
}

TEST_F(ModelTexTest, SlotLayersLoadTheirDefaultAndSecondaryAndCopyIt) {
    ModelFileWriter w = Textured();
    w.texModes = 1;
    w.layered[0].layers[0].mode = 3 | 0x20;  // slot 2 with a secondary texture
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    EXPECT_NE(m->m_geom->m_blitSources[2], nullptr);
    EXPECT_NE(m->m_geom->m_blitTextures[2], nullptr);
    ASSERT_NE(m->m_blitTextures[2], nullptr);
    EXPECT_NE(m->m_blitTextures[2], m->m_geom->m_blitSources[2]);
    EXPECT_EQ(ModelLayerTexture(m->m_geom, 2, 0, m->m_blitTextures), m->m_blitTextures[2]);
    // Replacing the slot's texture rebuilds both sets under a new key.
    CModelMtls* before = m->m_iOpaqueMtls;
    HGrTexture other = GrTextureCreateColor(GrColor(0xFF0000FF));
    ModelSetTexture(model, 2, other);
    EXPECT_NE(m->m_iOpaqueMtls, before);
    EXPECT_EQ(m->m_iOpaqueMtls->blits[2], m->m_blitTextures[2]);
    HandleClose(reinterpret_cast<HandleRec*>(other));

    // An instance of flag 0x1 takes no slot default: its layer draws the base texture, loaded.
    HModel plain = Create(Write(w), 0x1);
    CModel* p = ModelFromHandle(plain);
    EXPECT_EQ(p->m_blitTextures[2], nullptr);
    ASSERT_EQ(p->m_geom->m_baseTexs.Count(), 2u);
    EXPECT_NE(p->m_geom->m_baseTexs[0], nullptr);
}

// ---- The effects file ----

TEST(ModelEffectsFile, TheWriterFileParsesIntoItsTables) {
    AmetWriter a = TwoEffects();
    a.effects[0].layers[0].op = 7;        // the file's numbering: 14 here
    a.effects[0].layers[0].flags = 0x10;  // 0x200000 here
    a.effects[0].layers[0].array = -2;
    a.keyPaths = {u"a/b.amat", u"c.amat"};
    a.constNames = {"mdlGlowColor", "other"};
    a.constValues = {{1, 2, 3, 4}};
    a.entries = {
        {Testing::AmetEntry{0, u"fx/one.amat", {{1, 0}, {2, 3}}, {{1, 3, 0}, {0, 4, 2}, {5, 9, 0}}}}};
    const std::vector<uint8_t> bytes = a.Bytes();
    ModelEffectTable t;
    ASSERT_TRUE(AmetParse(bytes.data(), uint32_t(bytes.size()), &t));
    EXPECT_EQ(t.ids.Count(), 2u);
    EXPECT_EQ(ModelEffectFind(&t, 9), 1);
    EXPECT_EQ(ModelEffectFind(&t, 6), -1);
    EXPECT_EQ(t.layerEffects[0].ops[0], 14u);
    EXPECT_EQ(t.layerEffects[0].layerFlags[0], 0x200000u);
    EXPECT_EQ(t.layerEffects[0].arrays[0], -2);
    EXPECT_EQ(t.keyPaths.count, 2u);
    ASSERT_EQ(t.entries.Count(), 4u);
    const ModelMtlEntry& e = t.entries[0];
    EXPECT_TRUE(e.Present());
    EXPECT_FALSE(t.entries[1].Present());
    EXPECT_EQ(e.texKinds.Count(), 2u);
    EXPECT_STREQ(e.Name(0), "other");
    EXPECT_EQ(t.constValues.Count(), 4u);
    EXPECT_EQ(t.constValues[3], 4.0f);
}

TEST(ModelEffectsFile, EveryDamageIsRefused) {
    const auto base = [] {
        AmetWriter a = TwoEffects();
        a.keyIds = {0x1234};
        a.flags = 1;
        a.textureIds = {77};
        a.constNames = {"c"};
        a.constValues = {{0, 0, 0, 0}};
        a.entries = {{Testing::AmetEntry{99, u"", {{1, 0}}, {{0, 3, 0}}}}};
        return a;
    };
    const auto parses = [](const std::vector<uint8_t>& bytes) {
        ModelEffectTable t;
        return AmetParse(bytes.data(), uint32_t(bytes.size()), &t);
    };
    EXPECT_TRUE(parses(base().Bytes()));
    struct Case {
        const char* what;
        void (*change)(AmetWriter*);
    };
    const Case cases[] = {
        {"type 2", [](AmetWriter* a) { a->type = 2; }},
        {"a layer kind 3", [](AmetWriter* a) { a->effects[0].layers[0].kind = 3; }},
        {"a colour past the colours", [](AmetWriter* a) { a->effects[0].layers[0].index = 1; }},
        {"a texture past the textures", [](AmetWriter* a) { a->effects[1].layers[0].index = 1; }},
        {"an array code below -3", [](AmetWriter* a) { a->effects[0].layers[0].array = -4; }},
        {"an entry's effect texture past the textures",
         [](AmetWriter* a) { a->entries[0][0].textures[0].second = 1; }},
        {"a constant name past the names", [](AmetWriter* a) { a->entries[0][0].items[0].name = 5000; }},
        {"a constant value past the values", [](AmetWriter* a) { a->entries[0][0].items[0].value = 1; }},
        {"a texture of file id 0", [](AmetWriter* a) { a->textureIds[0] = 0; }},
    };
    for (const Case& c : cases) {
        AmetWriter a = base();
        c.change(&a);
        EXPECT_FALSE(parses(a.Bytes())) << c.what;
    }
    // Cut short anywhere, or an offset pointing outside: refused, never read past the end.
    const std::vector<uint8_t> whole = base().Bytes();
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(parses(std::vector<uint8_t>(whole.begin(), whole.begin() + cut))) << cut;
    for (uint32_t field : {20u, 28u, 36u, 40u, 48u, 56u, 64u, 72u}) {
        std::vector<uint8_t> bytes = whole;
        const int32_t away = int32_t(bytes.size());
        memcpy(bytes.data() + field, &away, 4);
        EXPECT_FALSE(parses(bytes)) << field;
    }
}

TEST_F(ModelTexTest, AShortOrForeignFileLeavesTheTableEmptyWithItsLogLine) {
    AmetWriter twelve;
    std::vector<uint8_t> bytes = twelve.Bytes();
    bytes.resize(12);
    Testing::WriteFileBytes(m_dir.File("twelve.amet"), bytes);
    AmetWriter sized = TwoEffects();
    sized.sizeWord = int32_t(sized.Bytes().size());
    const std::u16string paths[] = {Testing::Wide(m_dir.File("twelve.amet")),
                                    WriteEffects(sized, "sized.amet"),
                                    Testing::Wide(m_dir.File("none.amet"))};
    for (const std::u16string& path : paths) {
        m_log.Clear();
        ModelEffectsInitialize(0, path.c_str());
        EXPECT_EQ(m_log.Count(LOG_ERROR), 1u);
        EXPECT_NE(m_log.Lines().at(0).text.find("ModelEffectsInitialize() failed on file"),
                  std::string::npos);
        CModelGeometry g;
        EXPECT_EQ(ModelEffectTableOf(&g), nullptr);
    }
    TArray<uint8_t> data;
    const uint8_t* effectData = nullptr;
    sized.sizeWord = int32_t(sized.Bytes().size()) - 1;
    EXPECT_TRUE(AmetRead(WriteEffects(sized, "ok.amet").c_str(), &data, &effectData));
    EXPECT_EQ(effectData, data.Ptr());
}

// ---- Texture modes ----

TEST(ModelTextureModes, ComplexityColoursRunFromWhiteOverGreenAndYellowToRed) {
    struct Case {
        uint32_t submodels, color;
    };
    for (const Case& c : {Case{0, 0xFFFFFFFF}, Case{5, 0xFF00FF00}, Case{6, 0xFF33FF00}, Case{10, 0xFFFFFF00},
                          Case{11, 0xFFFFCC00}, Case{15, 0xFFFF0000}, Case{400, 0xFFFF0000}})
        EXPECT_EQ(uint32_t(ModelComplexityColor(c.submodels)), c.color) << c.submodels;
}

TEST_F(ModelTexTest, TintsColourMeshesAndTheEffectsPastTheCloudsAndModeTwoMeshesAndClouds) {
    ModelFileWriter w = Testing::ModelSample();
    w.spawns.clear();
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const uint32_t geosets = m->m_geom->m_geosets.Count(), clouds = m->m_clouds.Count();
    ASSERT_GT(clouds, 0u);
    ASSERT_GT(m->m_submodelCount, geosets + clouds);  // cloths, lightnings or streaks follow
    auto colors = [&] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < m->m_submodelCount; ++i)
            out.push_back(uint32_t(Testing::GrSubmodelColorForTest(m->m_grModel, i)));
        return out;
    };
    const std::vector<uint32_t> before = colors();
    m->m_flags |= 0x1000;
    const float red[4] = {1, 0, 0, 0};
    ModelSetMaterialParam(model, 0, red);
    std::vector<uint32_t> after = colors();
    for (uint32_t i = 0; i < m->m_submodelCount; ++i) {
        const bool cloud = i >= geosets && i < geosets + clouds;
        EXPECT_EQ(after[i], cloud ? before[i] : 0xFFFF0000u) << i;
    }
    ModelSetTextureMode(model, 2);
    const uint32_t complexity = uint32_t(ModelComplexityColor(m->m_submodelCount));
    after = colors();
    for (uint32_t i = 0; i < m->m_submodelCount; ++i)
        EXPECT_EQ(after[i] == complexity, i < geosets + clouds) << i;
}

TEST(ModelTextureModes, MipTintWritesEndPointsThatKeepADxt1BlocksMode) {
    // Two DXT1 blocks (four-colour, then three-colour mode) and one DXT5 block.
    uint8_t dxt1[16] = {0x00, 0x10, 0x00, 0x01, 0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x01, 0x00, 0x10, 0, 0, 0, 0};
    ModelTintDxtLevel(dxt1, GR_FORMAT_DXT1, 2, 1);
    const auto word = [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); };
    EXPECT_EQ(word(dxt1), 0xf800u);
    EXPECT_EQ(word(dxt1 + 2), 0xf000u);
    EXPECT_EQ(word(dxt1 + 4), 0xAAAAu);  // indices untouched
    EXPECT_EQ(word(dxt1 + 8), 0xf000u);
    EXPECT_EQ(word(dxt1 + 10), 0xf800u);
    uint8_t dxt5[16] = {0x11, 0x22, 3, 4, 5, 6, 7, 8, 0x00, 0x01, 0x00, 0x10, 0, 0, 0, 0};
    ModelTintDxtLevel(dxt5, GR_FORMAT_DXT5, 1, 4);
    EXPECT_EQ(word(dxt5), 0x2211u);  // the alpha block stays
    EXPECT_EQ(word(dxt5 + 8), 0x001fu);
    EXPECT_EQ(word(dxt5 + 10), 0x001eu);
    ModelTintDxtLevel(dxt5, GR_FORMAT_DXT3, 1, 2);
    EXPECT_EQ(word(dxt5 + 8), 0x07e0u);
    EXPECT_EQ(word(dxt5 + 10), 0x07d0u);
}

TEST_F(ModelTexTest, ModesRebuildTheOpaqueSetAndModeTwoTints) {
    HModel model = Create(Write(Textured()));
    CModel* m = ModelFromHandle(model);
    EXPECT_EQ(ModelSetTextureMode(model, 3), 0u);
    EXPECT_EQ(ModelSetTextureMode(model, 2), 1u);
    EXPECT_EQ(m->m_iOpaqueMtls->type, MODEL_MTLS_COMPLEXITY);
    EXPECT_EQ(m->m_flags & MODEL_FLAG_TEXTURE_MODE_2, MODEL_FLAG_TEXTURE_MODE_2);
    // A picture that is not DXT draws white in the mip-tinted mode, without a log line.
    EXPECT_EQ(ModelSetTextureMode(model, 1), 1u);
    EXPECT_EQ(m->m_iOpaqueMtls->type, MODEL_MTLS_MIP_TINT);
    EXPECT_EQ(m->m_geom->m_plainTexs.Count(), 2u);
    EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
    EXPECT_EQ(ModelSetTextureMode(model, 0), 1u);
    EXPECT_EQ(m->m_iOpaqueMtls->type, 0);
}

TEST_F(ModelTexTest, MipTintLoaderFallsBackToWhiteWithItsLogLines) {
    HModel model = Create(Write(Drawable()));  // makes the built-in textures
    (void)model;
    Testing::DdsFields odd;
    odd.width = 12;
    odd.height = 8;
    Testing::WriteFileBytes(m_dir.File("odd.dds"), Testing::DdsFile(odd, 3 * 2 * 8));
    Testing::DdsFields good;
    good.width = 16;
    good.height = 16;
    good.flags |= 0x20000;
    good.mipCount = 5;
    Testing::WriteFileBytes(m_dir.File("good.dds"), Testing::DdsFile(good, (16 + 4 + 1 + 1 + 1) * 8));
    const std::u16string base = Testing::Wide(m_dir.File("m.mdl"));
    struct Case {
        const char16_t* name;
        const char* log;
    };
    for (const Case& c : {Case{u"", nullptr}, Case{u"none.dds", "can't load texture"},
                          Case{u"odd.dds", "Invalid texture dimensions"}, Case{u"good.dds", nullptr}}) {
        m_log.Clear();
        HGrTexture t = ModelTexLoadMipTinted(base.c_str(), c.name);
        ASSERT_NE(t, nullptr);
        if (c.log)
            EXPECT_TRUE(m_log.Contains(c.log)) << c.log;
        else
            EXPECT_EQ(m_log.Count(LOG_ERROR), 0u);
        HandleClose(reinterpret_cast<HandleRec*>(t));
    }
}

// ---- The effect model ----

TEST(ModelEffectModel, CollisionColoursTestTheirFlagsInOrder) {
    struct Case {
        uint32_t flags, color;
    };
    for (const Case& c :
         {Case{0, 0xFF000000}, Case{1, 0x6000FF00}, Case{3, 0x6000FF00}, Case{2, 0x600000FF},
          Case{12, 0x60CF6060}, Case{4, 0x60FFFF00}, Case{8, 0x6000FFFF}, Case{0x10, 0x60000000}})
        EXPECT_EQ(uint32_t(ModelCollisionColor(c.flags)), c.color) << c.flags;
}

namespace {

// Collision solids: {kind, planes {a, b, c, d}} as chunk 4011 holds them.
Testing::Bytes SolidsChunk(
    const std::vector<std::pair<uint32_t, std::vector<std::array<float, 4>>>>& solids) {
    Testing::Bytes b;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    word(1);
    word(uint32_t(solids.size()));
    for (const auto& [kind, planes] : solids) {
        word(kind);
        word(uint32_t(planes.size()));
        for (const auto& plane : planes)
            for (float f : plane) {
                uint32_t v;
                memcpy(&v, &f, 4);
                word(v);
            }
    }
    return b;
}

// A box of half-size h around (cx, 0, 0), outward normals (some not of unit length).
std::vector<std::array<float, 4>> Box(float h, float cx = 0) {
    return {{1, 0, 0, -h - cx}, {-2, 0, 0, 2 * (cx - h)}, {0, 1, 0, -h},
            {0, -1, 0, -h},     {0, 0, 3, -3 * h},        {0, 0, -1, -h}};
}

}  // namespace

TEST_F(ModelTexTest, EffectModelsAreTaggedAndReplaceEachOther) {
    ModelFileWriter w = Textured();
    w.collision.push_back({{0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    w.chunks.push_back({MODEL_CHUNK_COLLISION_PLANES, SolidsChunk({{0, Box(10)}})});
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    struct Case {
        uint32_t type;
        bool made;
        uint32_t flag400;
    };
    for (const Case& c : {Case{1, true, 0}, Case{2, true, 0}, Case{3, true, 0}, Case{4, false, 0},
                          Case{5, true, 0x400}, Case{6, true, 0x400}, Case{7, true, 0}, Case{8, true, 0},
                          Case{9, false, 0}, Case{10, false, 0}, Case{0, false, 0}}) {
        m->m_flags &= ~MODEL_FLAG_TRANSFORM_DIRTY;
        ModelSetEffectModel(model, c.type);
        EXPECT_EQ(m->m_grEffectModel != nullptr, c.made) << c.type;
        EXPECT_EQ(m->m_flags & 0x400u, c.flag400) << c.type;
        EXPECT_EQ(m->m_effectModelType, c.type);
        if (c.made) {
            EXPECT_EQ(m->m_flags & MODEL_FLAG_TRANSFORM_DIRTY, MODEL_FLAG_TRANSFORM_DIRTY);
            // A model is drawn once its materials are ready: here at once.
            ModelSetMaterialsImmediate(true);
            TArray<HGrModel> list;
            ModelAnimate(model, 0, &list, 0);
            ModelSetMaterialsImmediate(false);
            EXPECT_EQ(list.Count(), 2u);
        }
    }
}

namespace {

// The submodels of an effect model: vertex count, material and the vertices' diffuse words.
struct Submodel {
    uint32_t vertices;
    uint32_t shaderId;
    std::vector<uint32_t> diffuse;
};

std::vector<Submodel> Submodels(HGrModel model) {
    std::vector<Submodel> out;
    for (uint32_t i = 0; i < Testing::GrModelSubmodelCountForTest(model); ++i)
        out.push_back({Testing::GrSubmodelVertexCountForTest(model, i),
                       Testing::GrSubmodelShaderIdForTest(model, i),
                       Testing::GrSubmodelDiffuseForTest(model, i)});
    return out;
}

uint32_t ShaderOf(HGrMaterial material) {
    uint32_t shaderId, passFlags, texturesId, flags, sort;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sort);
    return shaderId;
}

// Collision outline records: {obstacle, flags, portal, far side} bytes, then x, y, z.
Testing::Bytes PathChunk(const std::vector<std::pair<std::array<uint8_t, 4>, Vec3>>& points) {
    Testing::Bytes b;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    word(2);
    word(uint32_t(points.size()));
    for (const auto& p : points) {
        b.insert(b.end(), p.first.begin(), p.first.end());
        for (float f : {p.second.x, p.second.y, p.second.z}) {
            uint32_t v;
            memcpy(&v, &f, 4);
            word(v);
        }
    }
    return b;
}

}  // namespace

// The collision view draws each solid of the collision data as its faces, in the colour of its
// flags; a solid whose planes enclose nothing, and planes without a normal, draw nothing.
TEST_F(ModelTexTest, CollisionSolidsAreDrawnAsFacesInTheColourOfTheirFlags) {
    ModelFileWriter w = Textured();
    std::vector<std::array<float, 4>> withBadPlane = Box(2, -100);
    withBadPlane.push_back({0, 0, 0, 5});
    std::vector<std::array<float, 4>> empty = {{1, 0, 0, 1}, {-1, 0, 0, 1}};  // x <= -1 and x >= 1
    w.chunks.push_back({MODEL_CHUNK_COLLISION_PLANES,
                        SolidsChunk({{0, Box(10)}, {1, Box(5, 100)}, {3, empty}, {4, withBadPlane}})});
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const uint32_t white = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_PLAIN_WHITE));
    struct Expect {
        uint32_t color;  // kinds 0, 1, 4: flag values 12, 13, 8
        float centre, half;
    };
    const Expect expected[] = {{0x60CF6060, 0, 10}, {0x6000FF00, 100, 5}, {0x6000FFFF, -100, 2}};
    for (uint32_t type : {3u, 1u}) {
        ModelSetEffectModel(model, type);
        ASSERT_NE(m->m_grEffectModel, nullptr);
        const std::vector<Submodel> subs = Submodels(m->m_grEffectModel);
        // Type 1 draws the two meshes first; its paths are empty here.
        const size_t first = type == 1 ? 2 : 0;
        ASSERT_EQ(subs.size(), first + 3) << type;
        for (size_t i = 0; i < 3; ++i) {
            const Submodel& sub = subs[first + i];
            const Expect& e = expected[i];
            EXPECT_EQ(sub.shaderId, white);
            ASSERT_EQ(sub.vertices, 24u) << i;  // six squares
            EXPECT_EQ(uint32_t(Testing::GrSubmodelColorForTest(m->m_grEffectModel, uint32_t(first + i))),
                      e.color)
                << i;
            for (uint32_t v = 0; v < sub.vertices; ++v) {
                const Vec3 p = Testing::GrSubmodelPositionForTest(m->m_grEffectModel, uint32_t(first + i), v);
                EXPECT_NEAR(std::fabs(p.x - e.centre), e.half, 1e-3) << i << " " << v;
                EXPECT_NEAR(std::fabs(p.y), e.half, 1e-3) << i << " " << v;
                EXPECT_NEAR(std::fabs(p.z), e.half, 1e-3) << i << " " << v;
            }
        }
    }
}

TEST_F(ModelTexTest, PathViewsDrawWallsPortalsAndPointsAndTypeSixColoursTheGroups) {
    ModelFileWriter w = Textured();
    // A path of three points (the first flagged 0x1, the second's edge a portal) ending at the
    // third, then a path of a lone point: one wall, one portal, one square.
    w.chunks.push_back({MODEL_CHUNK_COLLISION_RECORDS, PathChunk({{{0, 0x1, 0, 0}, {0, 0, 5}},
                                                                  {{0, 0, 1, 0}, {100, 0, 5}},
                                                                  {{0, 0x2, 0, 0}, {100, 100, 5}},
                                                                  {{0, 0x2, 0, 0}, {500, 500, 5}}})});
    // The second mesh's vertices are in groups of 1, 2 and 4 transforms.
    std::vector<ModelTesting::SkinnedVertex> triangle = ModelTesting::Triangle(0, 0);
    for (uint32_t i = 0; i < 3; ++i)
        triangle[i].group = i;
    w.geosets[1] = ModelTesting::SkinnedMesh(triangle, 0, {1, 2, 4}, {0, 0, 0, 0, 0, 0, 0});
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    const uint32_t tred = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_TRED)),
                   tgreen = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_TGREEN)),
                   tblue = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_TBLUE)),
                   red = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_RED)),
                   green = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_GREEN)),
                   white = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_WHITE)),
                   fallback = ShaderOf(ModelBuiltinMaterial(MODEL_MTL_FALLBACK));
    struct Case {
        uint32_t type;
        std::vector<std::pair<uint32_t, uint32_t>> submodels;  // {vertices, shader}
    };
    // Quads of four vertices: the wall and the square share the red path geoset.
    const Case cases[] = {
        {2, {{3, tblue}, {3, tblue}, {8, tred}, {4, tgreen}}},
        {4, {{4, red}, {4, green}, {4, white}}},
    };
    for (const Case& c : cases) {
        ModelSetEffectModel(model, c.type);
        ASSERT_NE(m->m_grEffectModel, nullptr) << c.type;
        const std::vector<Submodel> subs = Submodels(m->m_grEffectModel);
        ASSERT_EQ(subs.size(), c.submodels.size()) << c.type;
        for (size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(subs[i].vertices, c.submodels[i].first) << c.type << " " << i;
            EXPECT_EQ(subs[i].shaderId, c.submodels[i].second) << c.type << " " << i;
        }
    }
    // Flat views lie at height 0; the others at the points' own.
    const Vec3 flat = Testing::GrSubmodelPositionForTest(m->m_grEffectModel, 0, 0);
    EXPECT_EQ(flat.z, 0.0f);
    EXPECT_FLOAT_EQ(flat.y, 5.0f);  // half-width 5 across the wall
    ModelSetEffectModel(model, 6);
    const std::vector<Submodel> own = Submodels(m->m_grEffectModel);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].shaderId, ShaderOf(m->m_iOpaqueMtls->mtls[0]));
    EXPECT_EQ(own[1].shaderId, fallback);
    EXPECT_EQ(own[1].diffuse, (std::vector<uint32_t>{0xffffffff, 0xffff0000, 0xff0000ff}));
    EXPECT_EQ(m->m_flags & 0x400u, 0x400u);
}

// ---- Builders ----

namespace {

struct Built {
    bool binary;
    uint32_t sort, flags, passFlags;
    std::vector<GrMaterialStage> stages;  // pass 0, its terminator last
};

Built Inspect(HGrMaterial material) {
    Built b{};
    uint32_t shaderId, passFlags, texturesId;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &b.flags, &b.sort);
    b.passFlags = passFlags;
    b.binary = IGrMaterialIsBinary(shaderId);
    if (!b.binary) {
        GrMaterialStage stages[16];
        uint32_t count = 16, rtMask = 0;
        bool last = false;
        if (IGrMaterialGetPass(shaderId, 0, &count, stages, &passFlags, &rtMask, &last))
            b.stages.assign(stages, stages + count);
    }
    return b;
}

// A model of one material: pixel shader 1, sort 2 (file blend 2), with the layers' file ops.
ModelFileWriter ProgramMaterial(std::vector<uint8_t> ops) {
    ModelFileWriter w = Drawable();
    w.texPaths = {u"a.tga", u"b.tga", u"c.tga"};
    w.layered[0].pixelShader = 1;
    w.layered[0].blend = 2;
    w.layered[0].layers.clear();
    for (uint8_t i = 0; i < ops.size(); ++i) {
        Testing::ModelTexLayer layer;
        layer.op = ops[i];
        layer.file = i;
        w.layered[0].layers.push_back(layer);
    }
    return w;
}

}  // namespace

TEST_F(ModelTexTest, ProgramMaterialsFollowTheDeviceCapabilities) {
    enum Kind { LAYERS, PASSES, IMAGE, GLOW };
    struct Case {
        uint32_t caps;
        std::vector<uint8_t> ops;
        bool quality;
        Kind kind;
        bool refused = false;  // the device refuses pass and program materials
    };
    // File op 7 is the graphics core's op 14.
    const Case cases[] = {
        {0, {0, 7}, false, PASSES},         {0, {0, 7}, false, LAYERS, true},
        {0x8000, {0, 7}, false, IMAGE},     {0x07B3C1F1, {0, 7}, false, IMAGE},
        {0x8200, {0, 7}, true, GLOW},       {0x8200, {0, 7}, true, IMAGE, true},
        {0x8200, {0, 7, 7}, true, IMAGE},   {0x8000, {0, 7, 7}, true, IMAGE},
        {0x8000, {0, 7, 7}, false, PASSES}, {0x8000, {0, 7, 0}, true, PASSES},
        {0x8000, {0}, false, LAYERS},
    };
    for (const Case& c : cases) {
        Testing::GrRecorder recorder;
        recorder.caps = c.caps;
        HGrDevice device = ModelTesting::RecordingDevice(recorder);
        ASSERT_NE(device, nullptr);
        if (c.refused)
            recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        ModelSetMaterialQuality(c.quality);
        // The capability word as the device's mode reports it.
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        ASSERT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS), c.caps);
        HModel model = ModelCreate(Write(ProgramMaterial(c.ops)).c_str(), Vec3{});
        const Built b = Inspect(ModelFromHandle(model)->m_iOpaqueMtls->mtls[0]);
        const std::string what = std::to_string(c.caps) + " " + std::to_string(c.ops.size()) + " " +
                                 std::to_string(c.quality) + " " + std::to_string(c.refused);
        EXPECT_EQ(b.binary, c.kind == IMAGE) << what;
        EXPECT_EQ(b.passFlags & 0x30000000u, c.kind == GLOW ? 0x30000000u : 0u) << what;
        if (c.kind == LAYERS) {
            ASSERT_FALSE(b.stages.empty()) << what;
            EXPECT_NE(b.stages[0].argBits, 0x603u) << what;
        } else if (c.kind == PASSES && c.ops.size() == 2) {
            // The second layer in one stage over the first, opaque for sort 2.
            ASSERT_EQ(b.stages.size(), 2u);
            EXPECT_EQ(b.stages[0].colorOp, 14u);
            EXPECT_EQ(b.stages[0].argBits, 0x603u);
            EXPECT_EQ(b.stages[1].colorOp, 0u);
            EXPECT_EQ(b.sort, 2u);
        } else if (c.kind == GLOW) {
            // Both textures in one pass whose terminator names the glow programs, opaque for sort 2.
            ASSERT_EQ(b.stages.size(), 3u);
            EXPECT_EQ(b.stages[2].colorOp, 0u);
            EXPECT_NE(b.stages[2].pixelProgram, 0xFFFFFFFFu);
            EXPECT_NE(b.stages[2].vertexProgram, 0xFFFFFFFFu);
            EXPECT_EQ(b.flags & 0x1800000u, 0x1800000u);
        }
        ModelClose(model);
        ModelMtlsPurgeAll();
        HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    ModelSetMaterialQuality(false);
}

TEST_F(ModelTexTest, BuildsDuringAFramesDrawingKeepThePassesUnasked) {
    Testing::GrRecorder recorder;
    HGrDevice device = ModelTesting::RecordingDevice(recorder);
    ASSERT_NE(device, nullptr);
    GrDeviceClear(nullptr, 2, GrColor(0));
    ASSERT_TRUE(GrDeviceInSubFrame(nullptr));
    HModel model = ModelCreate(Write(ProgramMaterial({0, 7})).c_str(), Vec3{});
    const Built b = Inspect(ModelFromHandle(model)->m_iOpaqueMtls->mtls[0]);
    ASSERT_FALSE(b.stages.empty());
    EXPECT_EQ(b.stages[0].argBits, 0x603u);
    EXPECT_TRUE(recorder.OfType(DDI_CMD_VALIDATE_MATERIAL).empty());
    ModelClose(model);
    ModelMtlsPurgeAll();
    HandleClose(reinterpret_cast<HandleRec*>(device));
}

TEST(ModelGlowPrograms, PassTheDeviceChecksOfTheirKinds) {
    ModelTexInitialize();
    for (uint32_t type : {GR_PROGRAM_VERTEX, GR_PROGRAM_PIXEL}) {
        uint32_t size = 0, count = 0;
        const void* data = nullptr;
        const char* const* names = nullptr;
        const uint32_t id = Testing::GrProgramIdForTest(ModelGlowProgram(type));
        (type == GR_PROGRAM_VERTEX ? IGrVertexProgramGetData : IGrPixelProgramGetData)(id, &size, &data,
                                                                                       &count, &names);
        const char* reason = nullptr;
        EXPECT_EQ(D3dCheckShaderTokens(static_cast<const uint32_t*>(data), size / 4, type == GR_PROGRAM_PIXEL,
                                       nullptr, &reason),
                  D3D_OK)
            << type << " " << (reason ? reason : "");
        EXPECT_EQ(count, type == GR_PROGRAM_VERTEX ? 12u : 0u);
    }
    ModelTexShutdown();
}

TEST_F(ModelTexTest, LayersReadTheTextureTransformOfTheirAnimationOrAReservedOne) {
    struct Case {
        const char* what;
        uint16_t fileFlags;
        int8_t array;
        uint32_t hash;
        int32_t transform;
    };
    // Two texture animations, of hashes 0xA and 0xB; nothing reserves the identity.
    const Case cases[] = {
        {"second animation", 0x40, 0, 0xB, 1},
        {"first animation", 0x40, 0, 0xA, 0},
        {"generated coordinates", 0x40, -1, 0xB, 1},
        {"hash without a track", 0x40, 0, 0xC, 0},
    };
    ModelFileWriter w = Textured();
    w.texTransforms = {{1, 1}, {1, 1}};
    w.texTransformHashes = {0xA, 0xB};
    w.layered.clear();
    for (const Case& c : cases) {
        Testing::ModelLayeredMtlDesc row;
        Testing::ModelTexLayer layer;
        layer.flags = c.fileFlags;
        layer.array = c.array;
        layer.transformHash = c.hash;
        row.layers = {layer};
        w.layered.push_back(row);
    }
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Built b = Inspect(m->m_iOpaqueMtls->mtls[i]);
        ASSERT_FALSE(b.stages.empty()) << cases[i].what;
        EXPECT_EQ(b.stages[0].texTransform, cases[i].transform) << cases[i].what;
    }
}

TEST_F(ModelTexTest, TheQualitySwitchTurnsLayerFlags22Into24) {
    HModel model = Create(Write(Drawable()));  // makes the built-in textures
    (void)model;
    HGrTexture white = ModelColorTexture(0xffffffff);
    const uint32_t op = 0, flags = 0x22;
    for (bool on : {false, true}) {
        ModelSetMaterialQuality(on);
        HGrMaterial m = ModelQualityCreate(1, &white, &op, &flags, nullptr, nullptr, 0, 0);
        const Built b = Inspect(m);
        EXPECT_EQ(b.flags & 0x2000u, on ? 0x2000u : 0u);
        HandleClose(reinterpret_cast<HandleRec*>(m));
    }
    ModelSetMaterialQuality(false);
}

namespace {

// A model of one fixed-function material of the layers {file op, file flags}, file blend 0.
ModelFileWriter Layered(std::vector<std::pair<uint8_t, uint16_t>> layers) {
    ModelFileWriter w = ProgramMaterial({});
    w.layered[0].pixelShader = 0;
    w.layered[0].blend = 0;
    for (uint8_t i = 0; i < layers.size(); ++i) {
        Testing::ModelTexLayer layer;
        layer.op = layers[i].first;
        layer.flags = layers[i].second;
        layer.file = i;
        w.layered[0].layers.push_back(layer);
    }
    return w;
}

}  // namespace

// File ops: 0 load (0), 1 is the core's 3, 3 its 5, 6 its 13, 7 its 14, 9 its 2. File flags 0xA are
// the core's 0x22.
TEST_F(ModelTexTest, TranslucentBuildsTakeTheFirstStepThatYieldsAMaterial) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint16_t>> layers;
        bool refused;     // the device refuses pass materials
        uint32_t stages;  // stages of pass 0 besides its terminator; 0 for a layer material
        uint32_t sort;
        uint32_t word;
    };
    const Case cases[] = {
        {"blend ops", {{9, 0}, {6, 0}, {7, 0}}, false, 3, 15, 0x203},
        {"load then blend", {{0, 0}, {7, 0}}, false, 2, 11, 0x221},
        {"op 5 over the two-sided", {{0, 0}, {3, 0xA}}, false, 2, 11, 0x201},
        {"all op 3", {{1, 0}, {1, 0}}, false, 0, 11, 0},
        // A refused pass material is closed and the normal build draws (file blend 0 is sort 2).
        {"blend ops refused", {{9, 0}, {6, 0}, {7, 0}}, true, 0, 2, 0},
        {"op 5 refused", {{0, 0}, {3, 0xA}}, true, 0, 2, 0},
    };
    for (const Case& c : cases) {
        Testing::GrRecorder recorder;
        HGrDevice device = ModelTesting::RecordingDevice(recorder);
        ASSERT_NE(device, nullptr);
        if (c.refused)
            recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        HModel model = ModelCreate(Write(Layered(c.layers)).c_str(), Vec3{});
        const Built b = Inspect(ModelFromHandle(model)->m_iTranslucentMtls->mtls[0]);
        EXPECT_EQ(b.sort, c.sort) << c.what;
        EXPECT_EQ(recorder.OfType(DDI_CMD_VALIDATE_MATERIAL).empty(), !c.stages && !c.refused) << c.what;
        if (c.stages) {
            ASSERT_EQ(b.stages.size(), c.stages + 1) << c.what;
            EXPECT_EQ(b.stages[0].argBits, c.word) << c.what;
            EXPECT_EQ(b.stages.back().colorOp, 7u) << c.what;  // blended over the frame
        }
        ModelClose(model);
        ModelMtlsPurgeAll();
        HandleClose(reinterpret_cast<HandleRec*>(device));
    }
}

TEST_F(ModelTexTest, OverlaysAddALayerOrDrawWhite) {
    for (uint8_t firstOp : {uint8_t(0), uint8_t(1)}) {
        HModel model = Create(Write(Layered({{firstOp, 0}, {7, 0}})));
        ModelEffectAdd(model, 2);
        const Built b = Inspect(ModelFromHandle(model)->m_iOpaqueMtls->mtls[0]);
        EXPECT_EQ(b.flags & 0x10u, 0x10u);
        EXPECT_EQ(ModelFromHandle(model)->m_iOpaqueMtls->type, MODEL_MTLS_OVERLAY);
    }
}

TEST_F(ModelTexTest, BinaryMaterialsTakeTheirEffectEntries) {
    Testing::EnvScope root("ArtRoot", (m_dir.Path() + "/").c_str());
    Testing::WriteFileBytes(m_dir.File("fx.amat"), AmatWriter().Header({}).Layers({AmatLayer{}}).Bytes());
    Testing::AmetWriter a;
    a.effects = {{1, 0, {}}, {5, 0, {}}, {6, 0, {}}};
    a.keyPaths = {u"one.amat"};
    a.constNames = {"mdlGlowColor"};
    a.constValues = {{1, 0.5f, 0.25f, 1}};
    a.entries = {{Testing::AmetEntry{0, u"fx.amat", {{2, 0}}, {{0, 4, 99}}}},
                 {Testing::AmetEntry{0, u"fx.amat", {{2, 0}}, {{0, 3, 0}, {0, 4, 0}}}},
                 {Testing::AmetEntry{0, u"fx.amat", {{2, 3}}, {}}}};
    ModelEffectsLoad(0, WriteEffects(a).c_str());

    ModelFileWriter w = Textured();
    w.amatPaths = {u"one.amat"};
    Testing::ModelBinaryMtlDesc binary;
    binary.textures = {{0, 0, 0}};
    binary.constants = {{0, 0, "mdlGlowAnim"}};
    w.binary = {binary};
    w.geosets[0].material = 1;
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    // The translucent set: effect 1's entry, its animated constant past the material's: skipped.
    const CModelMtls* translucent = m->m_iTranslucentMtls;
    ASSERT_NE(translucent->entries[1], nullptr);
    EXPECT_EQ(translucent->animConsts.Count(), 0u);
    // Without an effect the material's own constant range animates.
    EXPECT_EQ(m->m_iOpaqueMtls->animConsts.Count(), 1u);
    EXPECT_EQ(m->m_iOpaqueMtls->entries[1], nullptr);

    ModelEffectAdd(model, 5);
    ASSERT_NE(m->m_iOpaqueMtls->entries[1], nullptr);
    EXPECT_EQ(m->m_iOpaqueMtls->animConsts.Count(), 1u);
    EXPECT_EQ(m_log.Count(LOG_ERROR) + m_log.Count(LOG_PERF), 0u) << m_log.Lines().at(0).text;
    // An entry naming a texture row the material lacks: the fallback, no entry.
    ModelEffectRemove(model, 5);
    ModelEffectAdd(model, 6);
    EXPECT_EQ(m->m_iOpaqueMtls->entries[1], nullptr);
    // An effect the file lacks: logged, the fallback.
    ModelEffectRemove(model, 6);
    ModelEffectAdd(model, 7);
    EXPECT_TRUE(m_log.Contains("no effect found for 0x7"));
    ModelEffectsLoad(0, nullptr);
}

// DXT1 and DXT5 from ImageMagick, DXT3 from libsquish (ImageMagick writes none), each 16 x 16 with
// its mips; the tinted levels decoded by libsquish: level 1 red, level 2 green, the rest as read.
TEST_F(ModelTexTest, MipTintColoursTheLevelsOfRealDdsFiles) {
    const Testing::TestImageSpec& spec = Testing::StandardTestImageSpecs()[6];
    Testing::TestImage picture;
    ASSERT_TRUE(Testing::MakeTestImage(spec, 16, 16, &picture));
    for (const char* kind : {"dxt1", "dxt3", "dxt5"}) {
        SCOPED_TRACE(kind);
        const std::string name = m_dir.File(std::string("t_") + kind + ".dds");
        const int flags = kind[3] == '1' ? squish::kDxt1 : kind[3] == '3' ? squish::kDxt3 : squish::kDxt5;
        if (flags == squish::kDxt3) {
            Testing::DdsFields f;
            f.width = f.height = 16;
            f.fourCC = "DXT3";
            f.flags |= 0x20000;
            f.mipCount = 5;
            std::vector<uint8_t> bytes = Testing::DdsFile(f, 0);
            std::vector<uint8_t> rgba;
            for (uint32_t argb : picture.argb)
                rgba.insert(rgba.end(),
                            {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)});
            for (uint32_t side = 16; side; side /= 2) {
                std::vector<uint8_t> blocks(
                    size_t(squish::GetStorageRequirements(int(side), int(side), flags)));
                std::vector<uint8_t> level(size_t(side) * side * 4, 0x80);  // the smaller levels grey
                if (side == 16)
                    level = rgba;
                squish::CompressImage(level.data(), int(side), int(side), blocks.data(), flags);
                bytes.insert(bytes.end(), blocks.begin(), blocks.end());
            }
            Testing::WriteFileBytes(name, bytes);
        } else {
            ASSERT_TRUE(Testing::WriteTestImageFile(
                spec, 16, 16, std::string("-define dds:compression=") + kind + " -define dds:mipmaps=4",
                "dds:" + name));
        }
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims{};
        ASSERT_TRUE(ModelMipTintLoad(Testing::Wide(name).c_str(), &bits, &format, &dims, &levels));
        ASSERT_EQ(levels, 5u);
        // Level 0 stays as the file has it.
        const std::vector<uint8_t> file = Testing::ReadFileBytes(name);
        EXPECT_EQ(memcmp(bits[0], file.data() + 128, size_t(squish::GetStorageRequirements(16, 16, flags))),
                  0);
        struct Level {
            uint32_t level, side;
            int channel;  // the one lit: 0 red, 1 green; -1 untouched
        };
        for (const Level& l : {Level{1, 8, 0}, Level{2, 4, 1}}) {
            std::vector<uint8_t> rgba(size_t(l.side) * l.side * 4);
            squish::DecompressImage(rgba.data(), int(l.side), int(l.side), bits[l.level], flags);
            for (size_t p = 0; p < rgba.size(); p += 4) {
                EXPECT_GE(rgba[p + l.channel], 230) << l.level;
                EXPECT_EQ(rgba[p + (l.channel ? 0 : 1)], 0) << l.level;
                if (!l.channel) {
                    EXPECT_EQ(rgba[p + 2], 0);  // green's second end point, 0x07d0, carries some blue
                }
            }
        }
        GrImageFree(bits);
    }
}

TEST_F(ModelTexTest, TheWhitePlaceholderHasThreeLevelsOfOneWhiteBlock) {
    HGrTexture white = ModelTexCreateWhite(0);
    const std::string path = m_dir.File("white.dds");
    ASSERT_TRUE(GrTextureSaveFile(white, Testing::Wide(path).c_str()));
    const std::vector<uint8_t> file = Testing::ReadFileBytes(path);
    ASSERT_EQ(file.size(), 128u + 3 * 8);
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    for (uint32_t level = 0; level < 3; ++level)
        EXPECT_EQ(memcmp(file.data() + 128 + level * 8, block, 8), 0) << level;
    uint8_t rgba[64];
    squish::Decompress(rgba, file.data() + 128, squish::kDxt1);
    for (uint8_t v : rgba)
        EXPECT_EQ(v, 255);
    HandleClose(reinterpret_cast<HandleRec*>(white));
}

// The flags each texture is loaded with, compared with the same file opened with the flags
// expected: 0x20 for a row with texture flag 0x8, slot defaults also 0x40 (not a cube) and 0x80
// for instance flag 0x80, secondaries 0.
TEST_F(ModelTexTest, TexturesLoadWithTheFlagsOfTheirRowSlotAndInstance) {
    ModelFileWriter w = Textured();
    w.texModes = 1;
    w.layered[0].flags = 0x20;  // texture flag 0x8
    w.layered[0].layers[0].mode = 3 | 0x20;
    const std::u16string name = Write(w);
    HModel model = Create(name, 0x80);
    CModel* m = ModelFromHandle(model);
    const auto flagsOf = [](HGrTexture t) { return Testing::GrTextureDataFlags(t); };
    const auto flagsFor = [&](const char* file, uint32_t flags) {
        HGrTexture t = GrTextureCreateFromFile(Testing::Wide(m_dir.File(file)).c_str(), flags);
        const uint32_t f = flagsOf(t);
        HandleClose(reinterpret_cast<HandleRec*>(t));
        return f;
    };
    ASSERT_NE(m->m_geom->m_blitSources[2], nullptr);
    EXPECT_EQ(flagsOf(m->m_geom->m_blitSources[2]), flagsFor("skin.tga", 0x20 | 0x40 | 0x80));
    EXPECT_NE(flagsOf(m->m_geom->m_blitSources[2]), flagsFor("skin.tga", 0));
    EXPECT_EQ(flagsOf(m->m_geom->m_blitTextures[2]), flagsFor("skin2.tga", 0));
}

namespace {

// The keys of track index (0-based) of a key table of the skeleton: its times, then its values.
uint8_t* KeyTrack(CModelSkeleton* s, uint32_t table, uint32_t index) {
    static constexpr uint32_t s_keyBytes[5] = {8, 8, 8, 5, 20};
    uint8_t* p = s->m_keyTracks.Ptr();
    for (uint32_t t = 0; t <= table; ++t)
        for (uint32_t i = 0; i < s->m_keyTableCounts[t]; ++i) {
            if (t == table && i == index)
                return p + 8;
            uint32_t n;
            memcpy(&n, p + 4, 4);
            p += 8 + size_t(n) * s_keyBytes[t];
        }
    return nullptr;
}

// Two keys at 0 and 100000 with the values given.
void SetKeys(uint8_t* keys, const void* values, size_t valueBytes) {
    const int32_t times[2] = {0, 100000};
    memcpy(keys, times, 8);
    memcpy(keys + 8, values, 2 * valueBytes);
}

}  // namespace

// A binary material's constants follow their key tracks at the sequence time, each kind by its
// flags: 0x2 a scalar (with 0x4 a byte over 255), 0x4 a colour over 255, neither four floats.
TEST_F(ModelTexTest, MaterialConstantTracksSetTheSubmodelsConstants) {
    struct Case {
        const char* name;
        uint32_t flags;
        float expected[4];
    } cases[] = {
        {"mdlAnimScalar", 0x3, {3, 3, 3, 3}},
        {"mdlAnimByte", 0x7, {50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 50 / 255.0f}},
        {"mdlAnimColor", 0x5, {25 / 255.0f, 125 / 255.0f, 150 / 255.0f, 205 / 255.0f}},
        {"mdlAnimVector", 0x1, {2, 3, 4, 5}},
    };
    ModelFileWriter w = Textured();
    w.amatPaths = {u"one.amat"};
    Testing::ModelBinaryMtlDesc binary;
    binary.textures = {{0, 0, 0}};
    for (const Case& c : cases)
        binary.constants.push_back({c.flags, 1, c.name});
    w.binary = {binary};
    w.geosets[0].material = 1;
    for (uint32_t table : {0u, 1u, 3u, 4u})
        w.keyTracks[table] = {2};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_BINARY_MATERIALS);
    const float scalars[2] = {2, 6};
    const uint8_t bytes[2] = {0, 200}, colours[8] = {0, 100, 200, 255, 100, 200, 0, 55};
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetKeys(KeyTrack(m->m_skel, 0, 0), scalars, 4);
    SetKeys(KeyTrack(m->m_skel, 1, 0), colours, 4);
    SetKeys(KeyTrack(m->m_skel, 3, 0), bytes, 1);
    SetKeys(KeyTrack(m->m_skel, 4, 0), vectors, 16);
    m->m_seqTime = 25000;
    ModelStepMaterialConstants(m);
    for (const Case& c : cases) {
        uint32_t bits[4];
        ASSERT_TRUE(
            Testing::GrSubmodelConstantForTest(m->m_grModel, 0, GrMaterialConstantGetId(c.name), bits))
            << c.name;
        float value[4];
        memcpy(value, bits, sizeof value);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(value[k], c.expected[k]) << c.name << " " << k;
    }
    // The second mesh's material has no constants.
    uint32_t bits[4];
    EXPECT_FALSE(
        Testing::GrSubmodelConstantForTest(m->m_grModel, 1, GrMaterialConstantGetId("mdlAnimScalar"), bits));
}

// The constants a step animates are the rows the material set in use lists: the material's own
// under no effect; under an effect, the rows its entry names (an item of kind 4, counted from the
// material's first); while the model fades, the translucent set's (none without an entry).
TEST_F(ModelTexTest, MaterialConstantsAnimateAsTheSetInUseListsThem) {
    Testing::EnvScope root("ArtRoot", (m_dir.Path() + "/").c_str());
    Testing::WriteFileBytes(m_dir.File("fx.amat"), AmatWriter().Header({}).Layers({AmatLayer{}}).Bytes());
    Testing::AmetWriter a;
    a.effects = {{5, 0, {}}};
    a.keyPaths = {u"one.amat"};
    a.entries = {{Testing::AmetEntry{0, u"fx.amat", {{2, 0}}, {{0, 4, 1}}}}};
    ModelEffectsLoad(0, WriteEffects(a).c_str());

    ModelFileWriter w = Textured();
    w.amatPaths = {u"one.amat"};
    Testing::ModelBinaryMtlDesc binary;
    binary.textures = {{0, 0, 0}};
    binary.constants = {{0x3, 1, "mdlAnimScalar"}, {0x1, 1, "mdlAnimVector"}};
    w.binary = {binary};
    w.geosets[0].material = 1;
    for (uint32_t table : {0u, 4u})
        w.keyTracks[table] = {2};
    HModel model = Create(Write(w));
    CModel* m = ModelFromHandle(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    m->m_seqTime = 0;
    // Each step's keys: the scalar and the vector start at the value given.
    auto step = [&](float scalar, float vector) {
        const float scalars[2] = {scalar, scalar};
        const float vectors[8] = {vector, vector, vector, vector, vector, vector, vector, vector};
        SetKeys(KeyTrack(m->m_skel, 0, 0), scalars, 4);
        SetKeys(KeyTrack(m->m_skel, 4, 0), vectors, 16);
        ModelStepMaterialConstants(m);
    };
    auto value = [&](const char* name) {
        uint32_t bits[4] = {};
        EXPECT_TRUE(Testing::GrSubmodelConstantForTest(m->m_grModel, 0, GrMaterialConstantGetId(name), bits))
            << name;
        float v;
        memcpy(&v, bits, 4);
        return v;
    };
    step(1, 2);
    EXPECT_FLOAT_EQ(value("mdlAnimScalar"), 1);
    EXPECT_FLOAT_EQ(value("mdlAnimVector"), 2);
    ModelEffectAdd(model, 5);
    step(3, 4);
    EXPECT_FLOAT_EQ(value("mdlAnimScalar"), 1) << "the entry does not name the first row";
    EXPECT_FLOAT_EQ(value("mdlAnimVector"), 4);
    ModelEffectRemove(model, 5);
    m->m_effectiveOpacity = 128;
    step(5, 6);
    EXPECT_FLOAT_EQ(value("mdlAnimScalar"), 1) << "fading without an entry";
    EXPECT_FLOAT_EQ(value("mdlAnimVector"), 4);
    m->m_effectiveOpacity = 255;
    step(7, 8);
    EXPECT_FLOAT_EQ(value("mdlAnimScalar"), 7);
    EXPECT_FLOAT_EQ(value("mdlAnimVector"), 8);
    ModelEffectsLoad(0, nullptr);
}

// A texture transform poses as offset plus translation key, then scale key, about the texture's
// centre; flag 0x20000000 maps clip space onto the texture on top.
TEST_F(ModelTexTest, TextureTransformsPoseAboutTheCentre) {
    struct Case {
        uint32_t flags;
        float diagonal[3], translation[3];
    } cases[] = {
        {0, {2, 3, 1}, {0.2f - 1.0f, 0.4f - 1.5f, 0}},
        {0x20000000, {1, -1.5f, 1}, {0.2f, 0.4f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ModelFileWriter w = Textured();
        w.bones.resize(1);
        w.texTransforms = {{2, 2}};
        CModel* m = ModelFromHandle(Create(Write(w)));
        uint8_t* record = m->m_skel->m_texTransforms.Ptr();
        const float offset[3] = {0.1f, 0.2f, 0};
        memcpy(record, offset, 12);
        memcpy(record + 12, &c.flags, 4);
        // Translations from (0, 0, 0) to (0.4, 0.8, 0), scales from (1, 1, 1) to (5, 9, 1); at a
        // quarter, (0.1, 0.2, 0) and (2, 3, 1).
        uint8_t* keys = record + 20 + 4;
        const float moves[6] = {0, 0, 0, 0.4f, 0.8f, 0}, scales[6] = {1, 1, 1, 5, 9, 1};
        SetKeys(keys, moves, 12);
        SetKeys(keys + 32, scales, 12);
        m->m_seqTime = 25000;
        ASSERT_TRUE(ModelPoseSkeleton(m, 0));
        GrMatrix t;
        ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m->m_grModel, 0, &t));
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(t.m[r][r], c.diagonal[r], 1e-6) << r;
            EXPECT_NEAR(t.m[r][3], c.translation[r], 1e-6) << r;
            for (int k = 0; k < 3; ++k)
                if (k != r) {
                    EXPECT_EQ(t.m[r][k], 0.0f) << r << "," << k;
                }
        }
    }
}

}  // namespace ModelTexTestLocal
