// The render call read back through the recording back end: batch layout, group order and sort
// kinds, state items, sequence numbers, depth tables, light splits and colour halving.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>

namespace {

using Testing::GrRecorded;

constexpr uint32_t PASS_LIT = 0x80000;

class GrRender : public GrTest::GrModelFixture {
protected:
    // The batches recorded since the last call, split at their headers (the light records of
    // queue 2 stay in rec).
    std::vector<std::vector<GrRecorded>> Batches() {
        GrDeviceFlush(m_device);
        std::vector<std::vector<GrRecorded>> batches;
        for (const GrRecorded& record : rec.records) {
            if (record.type == DDI_CMD_DRAW_BATCH)
                batches.emplace_back();
            if (record.type >= DDI_CMD_DRAW_BATCH && record.type <= DDI_CMD_BATCH_MATERIAL) {
                EXPECT_FALSE(batches.empty());
                batches.back().push_back(record);
            }
        }
        m_lightRecords += uint32_t(rec.OfType(DDI_CMD_SET_LIGHT).size());
        rec.Clear();
        return batches;
    }
    static std::vector<uint32_t> Types(const std::vector<GrRecorded>& batch) {
        std::vector<uint32_t> types;
        for (const GrRecorded& record : batch)
            types.push_back(record.type);
        return types;
    }
    static std::vector<GrRecorded> Draws(const std::vector<GrRecorded>& batch) {
        std::vector<GrRecorded> draws;
        for (const GrRecorded& record : batch)
            if (record.type == DDI_CMD_BATCH_DRAW_GEOSET || record.type == DDI_CMD_BATCH_DRAW_DYNASET)
                draws.push_back(record);
        return draws;
    }
    HGrModel At(float z, HGrMaterial material, float x = 0.0f) { return Model(Triangle(z, x), material); }
    static uint32_t Id(HGrModel model) { return Object(model)->m_id; }
    // Lit as a material with a lit pass would be.
    static HGrModel Lit(HGrModel model) {
        Object(model)->m_submodel[0].passFlags |= PASS_LIT;
        return model;
    }
    static const GrSubmodel& Sub(HGrModel model) { return Object(model)->m_submodel[0]; }
    uint32_t m_lightRecords = 0;
    void Render(const std::vector<HGrModel>& models, uint32_t flags = 0) {
        GrDeviceRender(m_device, uint32_t(models.size()), models.data(), flags);
    }
};

TEST_F(GrRender, NothingQueuedRecordsNothing) {
    Render({});
    HGrModel hidden = At(10, Material(2));
    GrModelSetVisible(hidden, 0);
    HGrModel behind = At(-50, Material(2));
    Render({hidden, behind});
    EXPECT_TRUE(Batches().empty());
    EXPECT_EQ(0u, Object(hidden)->m_renderRefCount);  // let go at the end of the sub-frame
}

TEST_F(GrRender, AMixedFrameGivesGroupsInOrderWithStateItemsOnChange) {
    const HGrMaterial opaqueA = Material(2), opaqueB = Material(2);
    const HGrMaterial blendC = Material(5), blendD = Material(5);
    const HGrMaterial stateE = Material(13);
    const HGrModel a = At(30, opaqueA), b = At(10, opaqueB);  // kind 1: nearest texture set first
    const HGrModel c = At(20, blendC), d = At(40, blendD);    // kind 2: far to near
    const HGrModel e = At(25, stateE);
    const uint32_t constant[4] = {1, 2, 3, 4};
    GrModelSetSubmodelConstant(b, 0, 9, constant);
    GrModelSetColor(c, 0x80112233);
    ASSERT_EQ(Sub(a).shaderId, Sub(b).shaderId);
    ASSERT_NE(Sub(a).shaderId, Sub(c).shaderId);
    // The constant list travels by address: resolve it while the batch executes.
    std::vector<uint32_t> constants;
    rec.onRecord = [&](uint32_t, const DdiRecord& record) {
        if (record.type == DDI_CMD_BATCH_DRAW_GEOSET && record.Word(DDI_DRAW_CONSTANT_COUNT_OFFSET)) {
            const uint32_t* list = DdiResolve<const uint32_t>(record.data, DDI_DRAW_CONSTANTS_OFFSET);
            constants.assign(list, list + 5 * record.Word(DDI_DRAW_CONSTANT_COUNT_OFFSET));
        }
    };
    Render({e, a, c, b, d});
    const auto batches = Batches();
    ASSERT_EQ(1u, batches.size());
    const std::vector<GrRecorded>& batch = batches[0];
    const std::vector<uint32_t> expected = {
        DDI_CMD_DRAW_BATCH,        DDI_CMD_BATCH_MATERIAL,    DDI_CMD_BATCH_TEXTURE_SET,
        DDI_CMD_BATCH_DRAW_GEOSET, DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_GEOSET,
        DDI_CMD_BATCH_MATERIAL,    DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_GEOSET,
        DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_GEOSET, DDI_CMD_BATCH_MATERIAL,
        DDI_CMD_BATCH_TEXTURE_SET, DDI_CMD_BATCH_DRAW_GEOSET};
    EXPECT_EQ(expected, Types(batch));
    EXPECT_EQ(16u, batch[0].bytes.size());
    EXPECT_EQ(0u, batch[0].Word(8));  // ambient
    EXPECT_EQ(16u + 8u * 16u + 5u * 48u, batch[0].Word(DDI_BATCH_TOTAL_OFFSET));
    EXPECT_EQ(Sub(b).shaderId, batch[1].Word(DDI_BATCH_ITEM_ID_OFFSET));
    EXPECT_EQ(Sub(b).passFlags, batch[1].Word(DDI_BATCH_ITEM_VALUE_OFFSET));
    EXPECT_EQ(Sub(b).texturesId, batch[2].Word(DDI_BATCH_ITEM_ID_OFFSET));
    EXPECT_EQ(Sub(b).depth, batch[2].Float(DDI_BATCH_ITEM_VALUE_OFFSET));

    const auto draws = Draws(batch);
    const HGrModel order[5] = {b, a, d, c, e};
    const uint32_t sequence[5] = {1, 1, 2, 3, 4};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const GrRecorded& draw = draws[i];
        EXPECT_EQ(48u, draw.bytes.size());
        EXPECT_EQ(Id(order[i]), draw.Word(DDI_DRAW_MODEL_OFFSET));
        EXPECT_EQ(0u, draw.Word(DDI_DRAW_SUBMODEL_OFFSET));
        EXPECT_EQ(Sub(order[i]).geosetId, draw.Word(DDI_DRAW_GEOMETRY_OFFSET));
        EXPECT_EQ(Object(order[i])->m_frustum->GetId(), draw.Word(DDI_DRAW_FRUSTUM_OFFSET));
        EXPECT_EQ(sequence[i], draw.Word(DDI_DRAW_SEQUENCE_OFFSET));
        EXPECT_EQ(0u, draw.Word(DDI_DRAW_LIGHT_SET_OFFSET));
    }
    EXPECT_EQ(0x80112233u, draws[3].Word(DDI_DRAW_COLOR_OFFSET));
    EXPECT_EQ(1u, draws[0].Word(DDI_DRAW_CONSTANT_COUNT_OFFSET));
    EXPECT_EQ((std::vector<uint32_t>{9, 1, 2, 3, 4}), constants);
}

TEST_F(GrRender, ShadersAndTextureSetsGoNearestFirstInTheFirstGroups) {
    // Two opaque shaders in group 2; shader X's nearest submodel is nearer than all of Y's.
    const HGrMaterial x1 = Material(2, 0, 0), x2 = Material(2, 0, 0);
    const HGrMaterial y1 = Material(2, 0, 1);
    const HGrModel far = At(70, x1), near = At(30, x2), mid = At(50, y1);
    ASSERT_NE(Sub(far).shaderId, Sub(mid).shaderId);
    ASSERT_EQ(2u, Sub(mid).sortOrder);
    Render({mid, far, near});
    const auto draws = Draws(Batches().at(0));
    ASSERT_EQ(3u, draws.size());
    // Shader X (nearest 30): texture set of x2 (30) then of x1 (70); then shader Y (50).
    EXPECT_EQ(Id(near), draws[0].Word(DDI_DRAW_MODEL_OFFSET));
    EXPECT_EQ(Id(far), draws[1].Word(DDI_DRAW_MODEL_OFFSET));
    EXPECT_EQ(Id(mid), draws[2].Word(DDI_DRAW_MODEL_OFFSET));
    EXPECT_LT(IGrRenderTestShaderDepth(Sub(near).shaderId), IGrRenderTestShaderDepth(Sub(mid).shaderId));
}

TEST_F(GrRender, EqualDepthsInAFarToNearGroupGoByFrustum) {
    const HGrMaterial material = Material(5);
    const HGrModel first = At(20, material);
    // The same view moved sideways: a second frustum with the same depths.
    Camera(Vec3{5, 0, -10}, Vec3{5, 0, 0}, Vec3{0, 1, 0}, GrRect{-50, -50, 50, 50}, 100.0f);
    const HGrModel second = At(20, material, 5.0f);
    ASSERT_NE(Object(first)->m_frustum, Object(second)->m_frustum);
    Render({first, second});
    ASSERT_EQ(Sub(first).depth, Sub(second).depth);
    const auto draws = Draws(Batches().at(0));
    const bool firstLower = Object(first)->m_frustum->GetId() < Object(second)->m_frustum->GetId();
    EXPECT_EQ(Id(firstLower ? first : second), draws[0].Word(DDI_DRAW_MODEL_OFFSET));
    EXPECT_EQ(2u, draws[1].Word(DDI_DRAW_SEQUENCE_OFFSET));  // every far-to-near draw its own
}

TEST_F(GrRender, FarToNearGroupsComeOutSortedWhateverTheInputOrder) {
    const HGrMaterial material = Material(6);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> z(0.0f, 80.0f);
    std::vector<HGrModel> models;
    for (uint32_t i = 0; i < 300; ++i)
        models.push_back(At(z(rng), material, float(i % 7)));
    Render(models);
    const auto draws = Draws(Batches().at(0));
    ASSERT_EQ(300u, draws.size());
    float previous = 2.0f;
    for (const GrRecorded& draw : draws) {
        for (HGrModel model : models) {
            if (Id(model) == draw.Word(DDI_DRAW_MODEL_OFFSET)) {
                EXPECT_LE(Sub(model).depth, previous);
                previous = Sub(model).depth;
            }
        }
    }
}

TEST_F(GrRender, InOrderDrawsTheModelsAsGivenWhateverTheirStateOrGroup) {
    // Layered 2-D pictures at one depth: what is given later lies on top, whichever shader or sort
    // group it has. Without the flag the same call goes by group, then by shader.
    const HGrMaterial x = Material(2, 0, 0), y = Material(2, 0, 1), blend = Material(5);
    HGrModel a = At(20, x), b = At(20, y);
    const HGrModel over = At(20, blend);
    ASSERT_NE(Sub(a).shaderId, Sub(b).shaderId);
    if (Sub(a).shaderId > Sub(b).shaderId)
        std::swap(a, b);  // a has the lower shader id
    const std::vector<HGrModel> given = {over, b, a};
    Render(given, GR_RENDER_IN_ORDER);
    auto draws = Draws(Batches().at(0));
    ASSERT_EQ(3u, draws.size());
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Id(given[i]), draws[i].Word(DDI_DRAW_MODEL_OFFSET)) << i;
    Render(given);
    draws = Draws(Batches().at(0));
    ASSERT_EQ(3u, draws.size());
    const HGrModel sorted[3] = {a, b, over};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Id(sorted[i]), draws[i].Word(DDI_DRAW_MODEL_OFFSET)) << i;
}

TEST_F(GrRender, KeptDepthTablesCountNewIdsAsZero) {
    const HGrModel a = At(40, Material(2));
    Render({a});
    const float first = IGrRenderTestTextureSetDepth(Sub(a).texturesId);
    EXPECT_EQ(Sub(a).depth, first);
    Batches();
    // A texture set whose id the tables have never covered (ids are reused, so look for one).
    HGrModel b = nullptr;
    for (uint32_t tries = 0; tries < 200 && !b; ++tries) {
        const HGrModel candidate = At(10, Material(2));
        if (IGrRenderTestTextureSetDepth(Sub(candidate).texturesId) < 0.0f)
            b = candidate;
    }
    ASSERT_NE(nullptr, b);
    Render({a, b}, GR_RENDER_KEEP_DEPTHS);
    EXPECT_EQ(first, IGrRenderTestTextureSetDepth(Sub(a).texturesId));
    EXPECT_EQ(0.0f, IGrRenderTestTextureSetDepth(Sub(b).texturesId));
    // Sorted by the kept tables: b's texture set counts as 0, so it goes first.
    EXPECT_EQ(Id(b), Draws(Batches().at(0))[0].Word(DDI_DRAW_MODEL_OFFSET));
    // Without the flag the tables start again from +infinity.
    Render({b});
    EXPECT_EQ(std::numeric_limits<float>::infinity(), IGrRenderTestTextureSetDepth(Sub(a).texturesId));
}

TEST_F(GrRender, HalfColourMaterialsHalveEveryChannel) {
    const HGrModel model = At(10, Material(2, 0x2000));
    GrModelSetColor(model, 0xFF808080);
    Render({model});
    EXPECT_EQ(0x7F404040u, Draws(Batches().at(0))[0].Word(DDI_DRAW_COLOR_OFFSET));
}

// In debug mode 5 each submodel is drawn with the debug material its own material's flags pick:
// an opaque one with entry 0, a translucent one with the red entry 2, one with 0x40000 in its
// public flags with entry 4, and with 0x80 (no culling) the entry after. The draws carry the
// entry's flags (0x100, or 0x180 without culling); back in mode 0 the models draw their own.
TEST_F(GrRender, DebugModeDrawsEachSubmodelWithTheDebugMaterialItsFlagsPick) {
    const HGrModel opaque = At(10, Material(2));
    const HGrModel translucent = At(20, Material(5));
    const HGrModel translucentTwoSided = At(30, Material(5, GR_MATERIAL_DISABLE_CULLING));
    const HGrModel sorted = At(40, Material(5, 0x40000));
    const HGrModel sortedTwoSided = At(50, Material(5, 0x40000 | GR_MATERIAL_DISABLE_CULLING));
    const std::vector<HGrModel> models = {opaque, translucent, translucentTwoSided, sorted, sortedTwoSided};
    struct Own {
        uint32_t shaderId, passFlags, texturesId, flags;
    };
    std::vector<Own> own;
    for (HGrModel m : models)
        own.push_back({Sub(m).shaderId, Sub(m).passFlags, Sub(m).texturesId, Sub(m).materialFlags});

    GrDeviceSetDebugMode(m_device, 5);
    CGrIdObject* debug = IGrDeviceGet(m_id)->m_debugObject;
    ASSERT_NE(nullptr, debug);
    Render(models);
    const auto batches = Batches();
    ASSERT_EQ(1u, batches.size());
    // The draw of each model and the material and texture-set items in force for it.
    std::map<uint32_t, std::array<uint32_t, 4>> drawn;
    uint32_t shader = 0, passFlags = 0, textures = 0;
    for (const GrRecorded& record : batches[0]) {
        if (record.type == DDI_CMD_BATCH_MATERIAL) {
            shader = record.Word(DDI_BATCH_ITEM_ID_OFFSET);
            passFlags = record.Word(DDI_BATCH_ITEM_VALUE_OFFSET);
        } else if (record.type == DDI_CMD_BATCH_TEXTURE_SET) {
            textures = record.Word(DDI_BATCH_ITEM_ID_OFFSET);
        } else if (record.type == DDI_CMD_BATCH_DRAW_GEOSET) {
            drawn[record.Word(DDI_DRAW_MODEL_OFFSET)] = {shader, passFlags, textures,
                                                         record.Word(DDI_DRAW_MATERIAL_FLAGS_OFFSET)};
        }
    }
    ASSERT_EQ(models.size(), drawn.size());
    const uint32_t entryFlags[5] = {0x100, 0x100, 0x180, 0x100, 0x180};
    std::set<uint32_t> entryTextures;
    for (size_t i = 0; i < models.size(); ++i) {
        const auto& d = drawn[Id(models[i])];
        uint32_t wantShader = 0, wantTextures = 0;
        uint32_t wantPass = own[i].passFlags, wantFlags = own[i].flags;
        GrDebugGetMaterial(debug, &wantShader, &wantPass, &wantTextures, &wantFlags);
        EXPECT_EQ(entryFlags[i], d[3]) << i;
        EXPECT_EQ(wantShader, d[0]) << i;
        EXPECT_EQ(wantPass, d[1]) << i;
        EXPECT_EQ(wantTextures, d[2]) << i;
        EXPECT_NE(own[i].texturesId, d[2]) << i;
        entryTextures.insert(d[2]);
    }
    EXPECT_EQ(5u, entryTextures.size());          // five different entries of the six
    for (size_t i = 0; i < models.size(); ++i) {  // the models keep their own materials
        EXPECT_EQ(own[i].shaderId, Sub(models[i]).shaderId) << i;
        EXPECT_EQ(own[i].texturesId, Sub(models[i]).texturesId) << i;
        EXPECT_EQ(own[i].flags, Sub(models[i]).materialFlags) << i;
    }

    GrDeviceSetDebugMode(m_device, 0);
    Render({opaque});
    const auto plain = Batches();
    ASSERT_EQ(1u, plain.size());
    EXPECT_EQ(own[0].shaderId, plain[0][1].Word(DDI_BATCH_ITEM_ID_OFFSET));
    EXPECT_EQ(own[0].texturesId, plain[0][2].Word(DDI_BATCH_ITEM_ID_OFFSET));
    EXPECT_EQ(own[0].flags, Draws(plain[0])[0].Word(DDI_DRAW_MATERIAL_FLAGS_OFFSET));
}

TEST_F(GrRender, DynasetsGetLightsOnlyWithNormals) {
    HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, {255, 255, 255}, 1.0f));
    std::vector<HGrModel> models;
    std::vector<uint32_t> ids;
    for (const uint32_t fvf : {uint32_t(GR_FVF_POSITION), uint32_t(GR_FVF_POSITION | GR_FVF_NORMAL)}) {
        HGrDynaset dynaset = Keep(GrDynasetCreate(fvf, 0));
        GrDynasetLockVertices(dynaset, 3);
        GrDynasetUnlockVertices(dynaset, Vec3{-1, -1, 10}, Vec3{1, 1, 10 + float(models.size())});
        ids.push_back(
            static_cast<CGrIdObject*>(IGrIdFromHandle(dynaset, GR_KEY_GEOMETRY, DDI_ID_DYNASET))->m_id);
        const HGrModel model = Lit(Model(reinterpret_cast<HGrGeoset>(dynaset), Material(2)));
        GrModelSetLightZone(1, &model, zone);
        models.push_back(model);
    }
    Render(models);
    const auto draws = Draws(Batches().at(0));
    ASSERT_EQ(2u, draws.size());
    for (const GrRecorded& draw : draws) {
        EXPECT_EQ(uint32_t(DDI_CMD_BATCH_DRAW_DYNASET), draw.type);
        const bool normals = draw.Word(DDI_DRAW_GEOMETRY_OFFSET) == ids[1];
        EXPECT_TRUE(normals || draw.Word(DDI_DRAW_GEOMETRY_OFFSET) == ids[0]);
        EXPECT_EQ(normals ? 1 : 0, __builtin_popcount(draw.Word(DDI_DRAW_LIGHT_SET_OFFSET)));
    }
}

TEST_F(GrRender, TheDefaultGroupMustStayEmpty) {
    const HGrModel model = At(10, Material(2));
    Object(model)->m_submodel[0].sortOrder = GR_SORT_DEFAULT;
    EXPECT_ASSERT(Render({model}), "!array[GR_SORT_DEFAULT].Count()");
}

TEST_F(GrRender, ABatchEndsWhereItsLightsRunOut) {
    // Five lit submodels, each in a zone of its own with eight lights: four fill the 32 slots.
    std::vector<HGrModel> models;
    std::vector<HGrLight> lights;
    for (uint32_t m = 0; m < 5; ++m) {
        HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
        for (uint32_t l = 0; l < 8; ++l)
            lights.push_back(Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, {255, 255, 255}, 1.0f)));
        const HGrModel model = Lit(At(10.0f + 10.0f * float(m), Material(2)));
        GrModelSetLightZone(1, &model, zone);
        models.push_back(model);
    }
    Render(models);
    const auto batches = Batches();
    ASSERT_EQ(2u, batches.size());
    // The second batch starts again with its material and texture-set items.
    EXPECT_EQ(4u, Draws(batches[0]).size());
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_DRAW_BATCH, DDI_CMD_BATCH_MATERIAL, DDI_CMD_BATCH_TEXTURE_SET,
                                     DDI_CMD_BATCH_DRAW_GEOSET}),
              Types(batches[1]));
    EXPECT_EQ(Id(models[4]), Draws(batches[1])[0].Word(DDI_DRAW_MODEL_OFFSET));
    uint32_t union4 = 0;
    for (const GrRecorded& draw : Draws(batches[0])) {
        EXPECT_EQ(8, __builtin_popcount(draw.Word(DDI_DRAW_LIGHT_SET_OFFSET)));
        EXPECT_EQ(0u, union4 & draw.Word(DDI_DRAW_LIGHT_SET_OFFSET));
        union4 |= draw.Word(DDI_DRAW_LIGHT_SET_OFFSET);
    }
    EXPECT_EQ(0xFFFFFFFFu, union4);
    EXPECT_EQ(40u, m_lightRecords);

    // One submodel wanting 33 lights stays in its batch: selection fails on a batch's first.
    HGrLightZone crowded = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_ALONE));
    for (uint32_t l = 0; l < 33; ++l)
        Keep(GrLightCreateInZone(crowded, GR_LIGHT_DIRECTIONAL, {255, 0, 0}, 1.0f));
    const HGrModel alone = Lit(At(10, Material(2)));
    GrModelSetLightZone(1, &alone, crowded);
    Render({alone});
    EXPECT_EQ(1u, Batches().size());
    // Models released from the queue before their zones go.
}

}  // namespace

namespace {

// The render call sorts integer keys gathered from the submodels; the order must be the one that
// comparing the submodels' own fields gives, ties included (the sort is not stable, so a tie's
// order follows from the swaps, which follow from every answer of every comparison). Few distinct
// values make many ties; depths include -0, which equals +0, and tables hold infinity for ids no
// submodel nears.
TEST(GrRenderSort, KeyedSortGivesTheOrderOfTheFieldComparisonInEveryGroup) {
    std::mt19937 random(168);
    const float depths[] = {0.0f, -0.0f, 0.5f, 1.0f, 1.0f, 7.25f, 1e30f, 3.0e-39f};
    const float tableDepths[] = {0.0f, -0.0f, 2.0f, 2.0f, 9.5f, std::numeric_limits<float>::infinity()};
    for (uint32_t round = 0; round < 400; ++round) {
        const uint32_t group = 1 + round % (GR_SORTS - 1);
        const uint32_t count =
            std::uniform_int_distribution<uint32_t>(0, round % 7 == 0 ? 3000 : 120)(random);
        const uint32_t ids = std::uniform_int_distribution<uint32_t>(1, 6)(random);
        std::vector<float> shaderDepth(ids), textureDepth(ids);
        for (float& depth : shaderDepth)
            depth = tableDepths[random() % std::size(tableDepths)];
        for (float& depth : textureDepth)
            depth = tableDepths[random() % std::size(tableDepths)];
        std::vector<GrSubmodel> submodels(count);
        for (uint32_t k = 0; k < count; ++k) {
            GrSubmodel& s = submodels[k];
            s.index = k;
            s.sortOrder = group;
            s.depth = depths[random() % std::size(depths)];
            s.shaderId = random() % ids;
            s.texturesId = random() % ids;
            s.frustumId = random() % 3 == 0 ? 0xFFFFFFFFu : random() % 3;
        }
        std::vector<GrSubmodel*> plain(count), keyed(count);
        for (uint32_t k = 0; k < count; ++k)
            plain[k] = keyed[k] = &submodels[k];
        IGrRenderTestSortGroup(plain.data(), count, group, shaderDepth.data(), textureDepth.data(), false);
        IGrRenderTestSortGroup(keyed.data(), count, group, shaderDepth.data(), textureDepth.data(), true);
        ASSERT_EQ(plain, keyed) << "round " << round << ", group " << group << ", " << count << " submodels";
    }
}

}  // namespace
