// Materials: creation rules, flags, sort orders, sharing, readiness, and the passes back ends
// read through the callback table.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/Tests/GrTestEnv.h"
#include "Testing/LogCapture.h"

#include <vector>

namespace {

using GetPassProc = decltype(&IGrMaterialGetPass);

// Checks how layers, flags and an asked sort order become pass flags, a final order, shared
// objects and the stages a back end reads. Layers builds a material from ops, taking textures from
// m_shared first and making new ones for the rest, so tests about sharing fill m_shared
// beforehand. GetPass and TextureIds read through GrCoreCallbacks as a back end does, while the
// IGrMaterialTest functions ask the material directly. Handles passed through Keep or made by
// Texture are closed in TearDown, materials ahead of textures.
class GrMaterial : public GrTest::GrFixture {
protected:
    void TearDown() override {
        for (HGrMaterial material : m_materials)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        GrFixture::TearDown();
    }
    HGrTexture Texture() {
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        HGrTexture texture =
            GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
        m_textures.push_back(texture);
        return texture;
    }
    // Returns the handle it was given, so a create call can be wrapped in place. A material made
    // without it is not closed by TearDown.
    HGrMaterial Keep(HGrMaterial material) {
        m_materials.push_back(material);
        return material;
    }
    // Textures made here are appended to m_textures in layer order, which lets a test find the
    // texture of a given layer. A sortOrder of 0 leaves the choice to the material.
    HGrMaterial Layers(std::vector<uint32_t> ops, std::vector<uint32_t> flags = {}, uint32_t publicFlags = 0,
                       uint32_t sortOrder = 0) {
        std::vector<HGrTexture> textures;
        for (size_t index = 0; index < ops.size(); ++index)
            textures.push_back(index < m_shared.size() ? m_shared[index] : Texture());
        // GrMaterialCreate takes one flag word per layer, so a shorter list is padded with zeros;
        // the default {} means no flags on any layer.
        flags.resize(ops.size());
        return Keep(GrMaterialCreate(uint32_t(ops.size()), textures.data(), ops.data(), flags.data(), nullptr,
                                     nullptr, publicFlags, sortOrder));
    }
    // status[pass] holds the room in out on entry and the number of stages written on return. The
    // render target mask is dropped here; a test that needs it has to call the table entry itself.
    static bool GetPass(uint32_t shaderId, uint32_t pass, uint32_t* status, GrMaterialStage* out,
                        uint32_t* passFlags, bool* last) {
        const GetPassProc proc = reinterpret_cast<GetPassProc>(GrCoreCallbacks[GR_CORE_MATERIAL_GET_PASS]);
        uint32_t renderTargets = 0;
        return proc(shaderId, pass, status, out, passFlags, &renderTargets, last);
    }

    // The texture DDI ids of a material's set, as a back end reads them.
    static std::vector<uint32_t> TextureIds(HGrMaterial material) {
        using GetIdsProc = decltype(&IGrMaterialTexturesGetIds);
        const GetIdsProc getIds =
            reinterpret_cast<GetIdsProc>(GrCoreCallbacks[GR_CORE_MATERIAL_TEXTURES_GET_IDS]);
        uint32_t count = 0;
        const uint32_t* ids = nullptr;
        getIds(IGrMaterialTestTexturesId(material), &count, &ids);
        // Copied, so the result does not depend on how long the set's own array lives.
        return std::vector<uint32_t>(ids, ids + count);
    }

    std::vector<HGrMaterial> m_materials;
    std::vector<HGrTexture> m_textures;
    // Textures for Layers to reuse, by layer index. They come from Texture() and so are in
    // m_textures already; closing this list as well would close them twice.
    std::vector<HGrTexture> m_shared;
    Testing::LogCapture log;
};

TEST_F(GrMaterial, TranslucencyAndSortOrderFollowTheLayers) {
    // asked is the requested order, 0 for none, and sort the order expected. Op 0 alone is opaque
    // and defaults to 2; op 7 blends and defaults to 11. An order not valid for its kind is logged
    // and replaced by the default: asked at 5, an opaque material ends at 2 while a translucent
    // one keeps 5. {3, 3} is translucent because neither layer is a load. Public flags 0x100000,
    // 0x200000 and 0x400000 move the default to 12, 13 and 14.
    struct Case {
        std::vector<uint32_t> ops;
        uint32_t publicFlags;
        uint32_t asked;
        uint32_t sort;
        bool translucent;
        const char* message;
    } cases[] = {
        {{0}, 0, 0, 2, false, nullptr},
        {{7}, 0, 0, 11, true, nullptr},
        {{7}, 0, 1, 11, true, "Sort order 1 not valid for translucent material"},
        {{0}, 0, 5, 2, false, "Sort order 5 not valid for opaque material"},
        {{0}, 0, 13, 13, false, nullptr},
        {{7}, 0, 5, 5, true, nullptr},
        {{0}, 0x100000, 0, 12, false, nullptr},
        {{0}, 0x200000, 0, 13, false, nullptr},
        {{7}, 0x400000, 0, 14, true, nullptr},
        {{3, 3}, 0, 0, 11, true, nullptr},
        {{1}, 0, 0, 2, false, nullptr},  // a load op is never translucent
    };
    for (const Case& c : cases) {
        // Without this a message logged by an earlier row could satisfy a later one.
        log.Clear();
        HGrMaterial material = Layers(c.ops, {}, c.publicFlags, c.asked);
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(c.sort, IGrMaterialTestSortOrder(material)) << c.ops[0] << " asked " << c.asked;
        EXPECT_EQ(c.translucent, (IGrMaterialTestPassFlags(material) & 0x4000000) != 0) << c.ops[0];
        // A null message means only that the log is not looked at for this row.
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        }
    }
}

// Asking for sort order 1 adds pass flag 0x2000, a bit of the shader's identity mask: the same
// layers asked at order 2 (or chosen by default) have another shader without it. The bit is in
// the flags a back end reads for each pass as well as in the draw information. A translucent
// material asked at 1 is moved to 11 but keeps the bit it was asked with.
TEST_F(GrMaterial, SortOrderOneAddsPassFlag2000ToItsOwnShader) {
    // One texture for all three leaves the asked order as their only difference.
    m_shared = {Texture()};
    HGrMaterial first = Layers({0}, {}, 0, 1);
    HGrMaterial second = Layers({0}, {}, 0, 2);
    HGrMaterial chosen = Layers({0}, {}, 0, 0);
    uint32_t shaderId = 0, passFlags = 0, texturesId = 0, flags = 0, sortOrder = 0;
    IGrMaterialGetDrawInfo(first, &shaderId, &passFlags, &texturesId, &flags, &sortOrder);
    EXPECT_EQ(1u, sortOrder);
    EXPECT_EQ(0x2000u, passFlags & 0x2000);
    // Saved because the next IGrMaterialGetDrawInfo call writes over shaderId.
    const uint32_t firstShader = shaderId;
    uint32_t status[1] = {8};
    GrMaterialStage out[8];
    uint32_t backEndFlags = 0;
    bool last = false;
    ASSERT_TRUE(GetPass(firstShader, 0, status, out, &backEndFlags, &last));
    EXPECT_EQ(0x2000u, backEndFlags & 0x2000);

    IGrMaterialGetDrawInfo(second, &shaderId, &passFlags, &texturesId, &flags, &sortOrder);
    EXPECT_EQ(0u, passFlags & 0x2000);
    EXPECT_NE(firstShader, shaderId);
    EXPECT_EQ(IGrMaterialTestShaderId(chosen), shaderId);  // default order 2 shares order 2's shader
    EXPECT_EQ(2u, IGrMaterialTestSortOrder(chosen));

    HGrMaterial translucent = Layers({7}, {}, 0, 1);
    EXPECT_EQ(11u, IGrMaterialTestSortOrder(translucent));
    EXPECT_EQ(0x2000u, IGrMaterialTestPassFlags(translucent) & 0x2000);
    EXPECT_TRUE(log.Contains("Sort order 1 not valid for translucent material"));
}

TEST_F(GrMaterial, PublicFlagsMapToPassFlagsWithOneCullingFlag) {
    // Each bit in set must be present and each bit in clear absent; other bits are not looked at.
    // The culling bits are 0x4, 0x8 and 0x10, and one replaces another: plain materials have 0x4,
    // GR_MATERIAL_DISABLE_CULLING gives 0x10 and 0x200000 gives 0x8. Combined flags can change the
    // result: 0x300000 yields 0x800000 in place of the 0x1000000 that 0x200000 gives alone, and
    // 0x10000 loses its bit next to 0x400000.
    struct Case {
        uint32_t publicFlags;
        uint32_t set;
        uint32_t clear;
    } cases[] = {
        {0, 0x4, 0x18},
        {0x1 | 0x8 | 0x10 | 0x20 | 0x40, 0x2 | 0x20 | 0x40 | 0x80 | 0x100 | 0x4, 0x18},
        {GR_MATERIAL_DISABLE_CULLING, 0x10, 0xC},
        {0x200000, 0x8 | 0x1000000, 0x14 | 0x2000000},
        {0x300000, 0x8 | 0x800000, 0x1000000},
        {0x400000, 0x2000000 | 0x4, 0x18},
        {0x10000, 0x10000, 0},
        {0x10000 | 0x400000, 0, 0x10000},
        {0x400, 0x800 | 0x20000000, 0},
        {0x8000, 0x8000 | 0x20000000, 0},
        {0x2000000, 0x80000000, 0},
        {0x1000000 | 0x800000, 0, 0x80000 | 0x20000},  // outside the identity mask
    };
    for (const Case& c : cases) {
        const uint32_t flags = IGrMaterialTestPassFlags(Layers({0}, {}, c.publicFlags));
        // Compared with the whole of set, since a nonzero test would pass with just one of several
        // bits.
        EXPECT_EQ(c.set, flags & c.set) << std::hex << c.publicFlags;
        EXPECT_EQ(0u, flags & c.clear) << std::hex << c.publicFlags;
    }
}

TEST_F(GrMaterial, EqualMaterialsShareOneObjectAndShader) {
    // Both calls below must get the same textures; fresh ones would make the texture sets differ.
    m_shared = {Texture(), Texture()};
    HGrMaterial first = Layers({0, 3});
    HGrMaterial second = Layers({0, 3});
    // Each create call returns a handle of its own, even when both lead to one object, so each has
    // to be closed.
    EXPECT_NE(first, second);
    EXPECT_EQ(IGrMaterialTestObject(first), IGrMaterialTestObject(second));
    EXPECT_EQ(IGrMaterialTestShaderId(first), IGrMaterialTestShaderId(second));
    // Another sort order is another material on the same shader and texture set.
    HGrMaterial sorted = Layers({0, 3}, {}, 0, 3);
    EXPECT_NE(IGrMaterialTestObject(first), IGrMaterialTestObject(sorted));
    EXPECT_EQ(IGrMaterialTestShaderId(first), IGrMaterialTestShaderId(sorted));
    EXPECT_EQ(IGrMaterialTestTexturesId(first), IGrMaterialTestTexturesId(sorted));
    // Texture ids come back through the callback table.
    const std::vector<uint32_t> ids = TextureIds(first);
    ASSERT_EQ(2u, ids.size());
    // The ids are in layer order, so ids[1] belongs to the second layer.
    EXPECT_EQ(IGrTextureGetId(IGrTextureFromHandle(m_shared[1])), ids[1]);
}

// A back end samples a render target's layer upside down, so which layers are render targets is
// part of the shader: a material over a render target never takes the shader of an equal material
// over a picture made before it, nor the other way round.
TEST_F(GrMaterial, RenderTargetLayersKeepAShaderOfTheirOwn) {
    // Calls the table entry directly because GetPass drops the render target mask. The check
    // inside is EXPECT_TRUE, as ASSERT_TRUE returns without a value and cannot be used in a
    // function that returns one.
    const auto targetMask = [](HGrMaterial material) {
        const GetPassProc proc = reinterpret_cast<GetPassProc>(GrCoreCallbacks[GR_CORE_MATERIAL_GET_PASS]);
        uint32_t status[1] = {8}, passFlags = 0, renderTargets = 0;
        GrMaterialStage out[8];
        bool last = false;
        EXPECT_TRUE(
            proc(IGrMaterialTestShaderId(material), 0, status, out, &passFlags, &renderTargets, &last));
        return renderTargets;
    };
    const uint32_t op = 0, flags = 0x180;
    HGrTexture picture = Texture();
    HGrTexture target = GrTextureCreateRenderTarget({16, 16}, true);
    ASSERT_TRUE(target);
    // Made outside Texture(), so it has to be listed here to be closed.
    m_textures.push_back(target);
    HGrMaterial overPicture = Keep(GrMaterialCreate(1, &picture, &op, &flags, nullptr, nullptr, 0x180, 0));
    HGrMaterial overTarget = Keep(GrMaterialCreate(1, &target, &op, &flags, nullptr, nullptr, 0x180, 0));
    // Made third, when shaders of both kinds already exist to be found; it has to get the one of
    // overPicture.
    HGrMaterial overPictureAgain =
        Keep(GrMaterialCreate(1, &picture, &op, &flags, nullptr, nullptr, 0x180, 0));
    EXPECT_EQ(0u, targetMask(overPicture));
    // Bit 0 is for layer 0, the only one here.
    EXPECT_EQ(1u, targetMask(overTarget));
    EXPECT_EQ(0u, targetMask(overPictureAgain));
    EXPECT_NE(IGrMaterialTestShaderId(overPicture), IGrMaterialTestShaderId(overTarget));
    EXPECT_EQ(IGrMaterialTestShaderId(overPicture), IGrMaterialTestShaderId(overPictureAgain));
}

TEST_F(GrMaterial, LayersBelowTheHighestLoadLayerAreDropped) {
    // The highest load (op 0) is at index 2 and covers layers 0 and 1. Layers 2 and 3 remain, and
    // with the terminator the pass has 3 stages.
    HGrMaterial material = Layers({0, 3, 0, 3});
    uint32_t status[1] = {8};
    GrMaterialStage out[8];
    uint32_t passFlags = 0;
    bool last = false;
    ASSERT_TRUE(GetPass(IGrMaterialTestShaderId(material), 0, status, out, &passFlags, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(3u, status[0]);  // two layers kept
    const std::vector<uint32_t> ids = TextureIds(material);
    ASSERT_EQ(2u, ids.size());
    // m_shared is empty, so Layers made one texture per layer, and m_textures[2] is the one of the
    // kept load layer, now first in the set.
    EXPECT_EQ(IGrTextureGetId(IGrTextureFromHandle(m_textures[2])), ids[0]);
}

TEST_F(GrMaterial, LayerPassesAreCompletedForTheBackEnd) {
    HGrMaterial material = Layers({7}, {0x1 | 0x20});
    uint32_t status[1] = {8};
    GrMaterialStage out[8];
    uint32_t passFlags = 0;
    bool last = false;
    ASSERT_TRUE(GetPass(IGrMaterialTestShaderId(material), 0, status, out, &passFlags, &last));
    // One layer and the terminator.
    ASSERT_EQ(2u, status[0]);
    EXPECT_EQ(0x401u | 0x2u, out[0].argBits);
    // Layers passes null for the array and transform lists; the back end then reads 0 and -1.
    EXPECT_EQ(0, out[0].texArray);
    EXPECT_EQ(-1, out[0].texTransform);
    // The terminator repeats the pass's blend, here the 7 of the only layer, and has 0x7FFFFFFF in
    // texArray.
    EXPECT_EQ(7u, out[1].colorOp);
    EXPECT_EQ(0x7FFFFFFF, out[1].texArray);
    EXPECT_EQ(IGrMaterialTestPassFlags(material), passFlags);
}

TEST_F(GrMaterial, ExplicitPassWithoutRoomGivesTheDefaultPass) {
    // The second stage has no texture, which the back end sees as a texLayer of -1.
    HGrTexture textures[2] = {Texture(), nullptr};
    const uint32_t bufferOp[1] = {21};
    // One pass of two stages; the terminator makes it three for the back end, which decides the
    // room needed below.
    const uint32_t stageCount[1] = {2};
    const uint32_t argBits[2] = {0x3, 0x10};
    const uint32_t colorOps[2] = {0, 3};
    const uint32_t alphaOps[2] = {0, 16};
    const uint32_t flags[2] = {0x80000, 0};
    HGrMaterial material = Keep(GrMaterialCreatePasses(1, bufferOp, stageCount, 2, argBits, textures,
                                                       colorOps, alphaOps, flags, nullptr, nullptr, 0, 0));
    const uint32_t shader = IGrMaterialTestShaderId(material);
    GrMaterialStage out[4];
    uint32_t passFlags = 0;
    bool last = true;
    // Room for 1 is less than the 3 needed, so the call returns false and gives the default pass
    // instead, with its own count of 2. It writes those two stages whatever room was stated, so
    // out must always hold at least two.
    uint32_t status[1] = {1};
    EXPECT_FALSE(GetPass(shader, 0, status, out, &passFlags, &last));
    EXPECT_EQ(2u, status[0]);
    EXPECT_EQ(0, std::memcmp(out, GrMaterialDefaultPass, 72));
    // The failed call left 2 here, so the room has to be set again before the retry. 3 is exactly
    // enough: two stages and the terminator.
    status[0] = 3;
    ASSERT_TRUE(GetPass(shader, 0, status, out, &passFlags, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(3u, status[0]);
    EXPECT_EQ(-1, out[1].texLayer);
    EXPECT_EQ(0x80000u, out[1].texFlags & 0x80000);  // carried from the first stage
    EXPECT_EQ(7u, out[2].colorOp);                   // 21 draws as 7
    EXPECT_EQ(0x7FFFFFFFu, out[2].argBits);
    EXPECT_EQ(0x80000u, out[2].texFlags);
    EXPECT_EQ(0x80000u, passFlags & 0x80000);  // a diffuse argument
    EXPECT_EQ(0x8000000u, passFlags & 0x8000000);
    // Buffer op 21 draws as 7, a blend, so the material is translucent and its default order is
    // 11.
    EXPECT_EQ(0x4000000u, passFlags & 0x4000000);
    EXPECT_EQ(11u, IGrMaterialTestSortOrder(material));
}

TEST_F(GrMaterial, RangesCountArraysAndOnlyTransformedLayers) {
    HGrTexture textures[3] = {Texture(), Texture(), Texture()};
    const uint32_t ops[3] = {0, 3, 3};
    const uint32_t flags[3] = {GR_TEXFLAG_TRANSFORM, 0, 0};
    const int32_t arrays[3] = {2, -2, 0};
    const int32_t transforms[3] = {1, 5, 7};  // only the first layer has the transform flag
    HGrMaterial material = Keep(GrMaterialCreate(3, textures, ops, flags, arrays, transforms, 0, 0));
    // One more than the highest array index: 2 gives 3, and neither -2 nor 0 raises it.
    EXPECT_EQ(3u, IGrMaterialGetTexArrayRange(material));
    // Only the first layer's transform 1 counts, giving 1 + 1 = 2. Had the unflagged layers been
    // included, the 7 would have made it 8.
    EXPECT_EQ(2u, IGrMaterialGetTexTransformRange(material));
    EXPECT_EQ(0x100000u, IGrMaterialTestPassFlags(material) & 0x100000);  // generated coordinates
}

TEST_F(GrMaterial, ReadinessWaitsForTexturesOnlyWhenAsked) {
    HGrMaterial plain = Layers({0});
    EXPECT_TRUE(GrMaterialIsReady(plain));
    // Differs from the plain material by public flag 0x2.
    HGrMaterial waiting = Layers({0}, {}, 0x2);
    EXPECT_TRUE(GrMaterialIsReady(waiting));  // its texture was made from memory
}

TEST_F(GrMaterial, DeviceValidationSendsOneRecordAndReturnsTheBackEndsAnswer) {
    HGrMaterial material = Layers({0});
    for (bool refuse : {false, true}) {
        // Drops what setup, material creation or the previous round recorded, so the count below
        // covers this validation alone.
        rec.Clear();
        rec.failTypes.clear();
        // In the second round the recorder answers this command with DDI_ERR_FAILED, and the call
        // must return false; the record is expected in both rounds.
        if (refuse)
            rec.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        EXPECT_EQ(GrDeviceValidateMaterial(nullptr, material), !refuse);
        const std::vector<Testing::GrRecorded> records = rec.OfType(DDI_CMD_VALIDATE_MATERIAL);
        ASSERT_EQ(records.size(), 1u);
        // The record names the material's shader, not its handle.
        EXPECT_EQ(records[0].Word(8), IGrMaterialTestShaderId(material));
        EXPECT_EQ(records[0].queue, 2u);
    }
}

TEST_F(GrMaterial, MissingArgumentsAndBadOpsAssert) {
    HGrTexture texture = Texture();
    // The 16 is in the second slot, so the one-layer calls read only the valid op 0 and fail on
    // their own argument. Only the two-layer call at the end reaches it.
    const uint32_t ops[2] = {0, 16};
    EXPECT_ASSERT(GrMaterialCreate(1, nullptr, ops, nullptr, nullptr, nullptr, 0, 0), "texture");
    EXPECT_ASSERT(GrMaterialCreate(0, &texture, ops, nullptr, nullptr, nullptr, 0, 0), "layerCount");
    // GR_SORTS is itself the first order out of range.
    EXPECT_ASSERT(GrMaterialCreate(1, &texture, ops, nullptr, nullptr, nullptr, 0, GR_SORTS),
                  "sortOrder < GR_SORTS");
    HGrTexture two[2] = {texture, texture};
    EXPECT_ASSERT(GrMaterialCreate(2, two, ops, nullptr, nullptr, nullptr, 0, 0),
                  "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
}

}  // namespace
