// Draw batches end to end: models rendered by the core reach the stand-in as draws of their
// buffers, passes repeat over their run, driver failures stop the batch, geosets stay on the
// device between frames until the core destroys them, and samplers change only where needed.
#include "Engine/Gr/Dx9/Tests/Dx9ShaderTestEnv.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Dx9Test::Dx9ShaderFixture;

template <class H>
void Close(H handle) {
    HandleClose(reinterpret_cast<HandleRec*>(handle));
}

// A material shader of a chosen number of passes that set nothing, drawn with the generated
// vertex shader.
class CPassShader final : public CDx9Shader {
public:
    CPassShader(Dx9Context* context, uint32_t id, uint32_t passes)
        : CDx9Shader(context, id), m_passes(passes) {}
    bool ApplyPass(uint32_t pass, Dx9PassOutputs* outputs) override {
        outputs->stageCount = 0;
        outputs->pixelConstants = pixelConstants.Count() ? &pixelConstants : nullptr;
        applied.push_back(pass);
        return true;
    }
    uint32_t GetPassCount() const override { return m_passes; }
    void GetPassInfo(uint32_t, Dx9PassInfo* info) const override {
        info->vertexShaderId = 0xFFFFFFFF;
        info->keyBits = 0;
        info->texGenCount = 0;
        info->texGen = nullptr;
    }
    bool IsValid() const override { return true; }

    std::vector<uint32_t> applied;
    TArray<uint32_t> pixelConstants;  // pairs of constant id and register word

private:
    uint32_t m_passes;
};

class Dx9Draw : public Dx9ShaderFixture {
protected:
    Dx9Draw() {
        Testing::GrTransformResetForTest();
        const Vec3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
        const GrRect farRect{-50, -50, 50, 50};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 100.0f);
        m_material = GrMaterialCreateColor(0xFF808080);
    }
    ~Dx9Draw() override {
        CloseAll();
        Close(m_material);
        Testing::GrTransformResetForTest();
    }
    // Closes every model and geoset and lets the core's destructions reach the back end.
    void CloseAll() {
        GrDeviceFlush(m_device);
        for (HGrModel model : m_models)
            Close(model);
        for (HGrGeoset geoset : m_geosets)
            Close(geoset);
        m_models.clear();
        m_geosets.clear();
        GrDeviceFlush(m_device);
    }
    HGrGeoset Triangle(float x) {
        const Vec3 positions[3] = {{x - 1, -1, 5}, {x, 1, 5}, {x + 1, -1, 5}};
        uint16_t indices[3] = {0, 1, 2};
        m_geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(positions), 3, indices, 0));
        return m_geosets.back();
    }
    HGrModel Model(HGrGeoset geoset) {
        HGrModel model = GrModelCreate(1, &geoset, &m_material, nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < Testing::GrModelTransformCountForTest(model); ++i)
            GrModelSetTransform(model, i);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        m_models.push_back(model);
        return model;
    }
    // Replaces the material's shader object by one of the given passes.
    CPassShader* Passes(HGrModel model, uint32_t passes) {
        const uint32_t id = Testing::GrSubmodelShaderIdForTest(model, 0);
        Dx9ShaderGrow(m_context, id + 1);
        Dx9ShaderDestroy(m_context, id);
        return new CPassShader(m_context, id, passes);
    }
    void Render(const std::vector<HGrModel>& models) {
        GrDeviceRender(m_device, uint32_t(models.size()), models.data(), 0);
        GrDeviceFlush(m_device);
    }
    // The model drawn in two whole frames, the lock counts started afresh.
    void TwoFrames(HGrModel model) {
        D3dGetLockStats()->discards = 0;
        for (int frame = 0; frame < 2; ++frame) {
            Render({model});
            GrDeviceEndFrame(m_device);
        }
    }
    const std::vector<D3dDrawRec>& Draws() const { return D3dGetDeviceState(m_context->device)->draws; }

    HGrMaterial m_material = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HGrGeoset> m_geosets;
};

TEST_F(Dx9Draw, ThreePassesOverFiveItemsDrawFifteenTimesFromTheRunStart) {
    std::vector<HGrModel> models;
    for (int i = 0; i < 5; ++i)
        models.push_back(Model(Triangle(float(i * 3 - 6))));
    CPassShader* shader = Passes(models[0], 3);
    const size_t before = Draws().size();
    Render(models);
    ASSERT_EQ(before + 15, Draws().size());
    for (size_t i = before; i < Draws().size(); ++i) {
        const D3dDrawRec& draw = Draws()[i];
        EXPECT_STREQ("DrawIndexedPrimitive", draw.method);
        EXPECT_EQ(nullptr, draw.refused) << draw.refused;
        EXPECT_EQ(1u, draw.primitives);
        EXPECT_EQ(3u, draw.numVertices);
        EXPECT_EQ(D3DFVF_XYZ, draw.fvf);  // position only: a plain format code
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), shader->applied);
    // The same five geosets share one vertex and one index buffer, bound once for all draws.
    EXPECT_EQ(1u, Calls("CreateVertexBuffer"));
    EXPECT_EQ(1u, Calls("CreateIndexBuffer"));
    EXPECT_FALSE(m_context->drawInBatch);
    EXPECT_EQ(nullptr, m_context->draw.vertexBuffer);  // unbound at the batch's end
}

TEST_F(Dx9Draw, TheGeneratedShaderGetsWorldViewProjectionOfTheItemsFrustum) {
    HGrModel model = Model(Triangle(0));
    Passes(model, 1);
    Render({model});
    ASSERT_EQ(1u, Draws().size());
    float view[16], projection[16], eye[3];
    IGrFrustumGetMatrices(Testing::GrModelFrustumIdForTest(model), view, projection, eye);
    // The unlit position-only shader reads the product (identity world) transposed from c0-c3.
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            double expected = 0;
            for (uint32_t k = 0; k < 4; ++k)
                expected += double(view[col * 4 + k]) * projection[k * 4 + row];
            EXPECT_NEAR(expected, Device().vsConstants[row][col], 1e-5 * std::max(1.0, std::fabs(expected)))
                << row << ", " << col;
        }
    }
}

// A pixel shader reads the named constants its vertex shader does not: the camera, a matrix in
// as many registers as it declares, the haze and the item's colour.
TEST_F(Dx9Draw, APixelShaderGetsTheNamedConstantsItReads) {
    HGrModel model = Model(Triangle(0));
    CPassShader* shader = Passes(model, 1);
    for (uint32_t word : {1u, 3u | 3u << 16,    // grView, c3-c5
                          47u, 2u | 1u << 16,   // grCameraPosition
                          48u, 7u | 1u << 16,   // grModelColor
                          51u, 6u | 1u << 16,   // grHazeHeight
                          5u, 10u | 2u << 16})  // grWorldViewProj, only its first two rows
        shader->pixelConstants.Add(word);
    const float haze[4] = {0.5f, 0.25f, 0.125f, 1};
    std::memcpy(m_context->hazeHeight, haze, sizeof(haze));
    const float junk[4] = {9, 9, 9, 9};
    DxSetPixelConstant(m_context, 12, junk);
    Render({model});
    ASSERT_EQ(1u, Draws().size());
    float view[16], projection[16], eye[3];
    IGrFrustumGetMatrices(Testing::GrModelFrustumIdForTest(model), view, projection, eye);
    const auto& ps = Device().psConstants;
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(eye[k], ps[2][k]) << k;
    EXPECT_EQ(1.0f, ps[2][3]);
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t col = 0; col < 4; ++col)
            EXPECT_EQ(view[col * 4 + row], ps[3 + row][col]) << row << ", " << col;
    EXPECT_EQ(0, std::memcmp(haze, ps[6], sizeof(haze)));
    EXPECT_EQ(1.0f, ps[7][0]);  // the model's own white
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t col = 0; col < 4; ++col) {
            double expected = 0;
            for (uint32_t k = 0; k < 4; ++k)
                expected += double(view[col * 4 + k]) * projection[k * 4 + row];
            EXPECT_NEAR(expected, ps[10 + row][col], 1e-5 * std::max(1.0, std::fabs(expected)));
        }
    }
    EXPECT_EQ(9.0f, ps[12][0]) << "past the registers the shader declares";
    EXPECT_EQ(0u, m_context->draw.pixelRegisters[47]) << "forgotten at the batch's end";
}

TEST_F(Dx9Draw, GeosetsStayOnTheDeviceAcrossFramesUntilTheCoreDestroysThem) {
    HGrGeoset geoset = Triangle(0);
    HGrModel model = Model(geoset);
    Passes(model, 1);
    TwoFrames(model);
    EXPECT_EQ(1u, Calls("CreateVertexBuffer"));
    EXPECT_EQ(2u, Draws().size());
    const uint32_t id = Testing::GrSubmodelGeosetIdForTest(model, 0);
    DxBufferAllocator* al = m_context->bufferAllocator;
    ASSERT_LT(id, al->geosetVb.size());
    DxBufferAlloc* vertices = al->geosetVb[id].vertex;
    ASSERT_NE(nullptr, vertices);
    EXPECT_EQ(BUFFER_GUARD_VALUE, vertices->guardValue);

    // Gone from the core: its entries are released with the frame.
    CloseAll();
    EXPECT_EQ(nullptr, al->geosetVb[id].vertex);
    EXPECT_EQ(nullptr, al->geosetIb[id].index);
}

TEST_F(Dx9Draw, ASortedOnlyGeosetIsStillAnnouncedSoItsDeathIsHeard) {
    HGrGeoset geoset = Triangle(0);
    HGrModel model = Model(geoset);
    Passes(model, 1);
    Testing::GrSubmodelAddMaterialFlagsForTest(model, 0,
                                               0x20000);  // drawn with its triangles sorted by depth
    Render({model});
    const uint32_t id = Testing::GrSubmodelGeosetIdForTest(model, 0);
    DxBufferAllocator* al = m_context->bufferAllocator;
    ASSERT_NE(nullptr, al->geosetVb[id].vertex);
    EXPECT_EQ(nullptr, al->geosetIb[id].index);  // sorted indices are per frame
    CloseAll();
    // Without the announcement the core would never send the destruction, and a later geoset
    // of the same id would draw these stale vertices.
    EXPECT_EQ(nullptr, al->geosetVb[id].vertex);
}

TEST_F(Dx9Draw, ADriverInternalErrorStopsTheBatchAfterThatDrawAndAsksForAReset) {
    std::vector<HGrModel> models;
    for (int i = 0; i < 4; ++i)
        models.push_back(Model(Triangle(float(i * 3 - 6))));
    Passes(models[0], 1);
    D3dFailCall("DrawIndexedPrimitive", 2, D3DERR_DRIVERINTERNALERROR);
    Render(models);
    EXPECT_EQ(2u, Calls("DrawIndexedPrimitive"));
    EXPECT_TRUE(m_context->resetPending);
    EXPECT_FALSE(m_context->drawInBatch);
}

TEST_F(Dx9Draw, ABatchWithAResetPendingFillsButDrawsNothing) {
    HGrModel model = Model(Triangle(0));
    Passes(model, 1);
    // The reset is asked for between the render call and the batch's execution.
    GrDeviceRender(m_device, 1, &model, 0);
    m_context->resetPending = true;
    GrDeviceFlush(m_device);
    EXPECT_EQ(0u, Calls("DrawIndexedPrimitive"));
    m_context->resetPending = false;
}

TEST_F(Dx9Draw, GroupsPastTheBoneLimitAreSkinnedOnTheCpuEveryFrame) {
    // 71 groups of one triangle each, all on the model's first transform; the device takes 67.
    constexpr uint32_t GROUPS = 71;
    m_geosets.push_back(Testing::GrGeosetOfGroups(GROUPS, 1, 5));
    HGrModel model = Model(m_geosets.back());
    Passes(model, 1);
    m_context->boneLimit = 67;
    TwoFrames(model);
    ASSERT_EQ(2u, Draws().size());
    for (const D3dDrawRec& draw : Draws()) {
        EXPECT_EQ(nullptr, draw.refused);
        EXPECT_EQ(D3DFVF_XYZ, draw.fvf);  // the groups were applied on the CPU
        EXPECT_EQ(GROUPS, draw.primitives);
    }
    // Nothing of the vertices is kept: they are written into a discarded buffer every frame.
    EXPECT_EQ(nullptr,
              m_context->bufferAllocator->geosetVb[Testing::GrSubmodelGeosetIdForTest(model, 0)].vertex);
    EXPECT_EQ(2u, D3dGetLockStats()->discards);
}

TEST_F(Dx9Draw, DynasetsAreWrittenIntoDynamicBuffersEveryFrame) {
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    auto* positions = static_cast<Vec3*>(GrDynasetLockVertices(dynaset, 3));
    positions[0] = {-1, -1, 5};
    positions[1] = {0, 1, 5};
    positions[2] = {1, -1, 5};
    GrDynasetUnlockVertices(dynaset, Vec3{-1, -1, 5}, Vec3{1, 1, 5});
    const uint16_t indices[3] = {0, 1, 2};
    GrDynasetSetIndices(dynaset, 3, indices);
    HGrModel model = Model(reinterpret_cast<HGrGeoset>(dynaset));
    m_geosets.push_back(reinterpret_cast<HGrGeoset>(dynaset));
    Passes(model, 1);
    TwoFrames(model);
    ASSERT_EQ(2u, Draws().size());
    for (const D3dDrawRec& draw : Draws()) {
        EXPECT_STREQ("DrawIndexedPrimitive", draw.method);
        EXPECT_EQ(nullptr, draw.refused);
        EXPECT_EQ(3u, draw.numVertices);
    }
    // One vertex and one index buffer, each discarded once a frame.
    EXPECT_EQ(4u, D3dGetLockStats()->discards);
    EXPECT_EQ(0u, D3dGetLockStats()->violations);
    EXPECT_EQ(1u, Calls("CreateVertexBuffer"));
}

class Dx9Textures : public Dx9ShaderFixture {
protected:
    ~Dx9Textures() override {
        for (HGrTexture texture : m_textures)
            Close(texture);
    }
    // A texture of the core filled with a pattern of its pixel index; its DDI id.
    uint32_t Texture(uint32_t format, uint32_t size, uint32_t flags) {
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + 1);
        uint8_t* bits[1] = {pixels.data()};
        HGrTexture texture = GrTextureCreate(bits, format, {size, size}, 1, flags);
        EXPECT_NE(nullptr, texture);
        m_textures.push_back(texture);
        m_pixels = pixels;
        return Dx9Test::TextureId(texture);
    }
    std::vector<HGrTexture> m_textures;
    std::vector<uint8_t> m_pixels;
};

TEST_F(Dx9Textures, AFirstBindMakesAndFillsTheTextureInAFormatTheDeviceTakes) {
    const uint32_t id = Texture(GR_FORMAT_ARGB_8888, 8, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t ids[1] = {id};
    DxTextureBindSamplers(m_context, 1, ids, 3.0f);
    IDirect3DTexture9* texture = DxTextureObject(m_context, id);
    ASSERT_NE(nullptr, texture);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ(8u, desc.Width);
    EXPECT_EQ(uint32_t(D3DPOOL_MANAGED), desc.Pool);
    // The core wrote the level through the locked memory, row by row at the device's pitch.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (uint32_t y = 0; y < 8; ++y)
        EXPECT_EQ(0, std::memcmp(m_pixels.data() + y * 32,
                                 static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 32))
            << "row " << y;
    texture->UnlockRect(0);
    DxTextureUnbindAll(m_context);
}

TEST_F(Dx9Textures, AFormatTheDeviceLacksTakesTheCoresNextChoice) {
    // The stand-in has no luminance formats: the core's next format for AL 8 is made instead.
    const uint32_t id = Texture(GR_FORMAT_AL_8, 16, GR_TEXTURE_NO_MIP_LEVELS);
    DxTextureGet(m_context, id);
    IDirect3DTexture9* texture = DxTextureObject(m_context, id);
    ASSERT_NE(nullptr, texture);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
    EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);  // four bits per channel keep both alpha and luminance
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(16u, desc.Height);
}

TEST_F(Dx9Textures, DxtOneIsPassedOverForTexturesThatAvoidItOnAdaptersThatAskSo) {
    struct Case {
        uint32_t textureFlags;
        uint32_t compat;
        bool dxt1;
    } cases[] = {
        {0, 0x200000, true},
        {GR_TEXTURE_AVOID_DXT1, 0, true},
        {GR_TEXTURE_AVOID_DXT1, 0x200000, false},
    };
    const uint32_t compat = m_context->adapter.compat;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.textureFlags << ", " << c.compat);
        m_context->adapter.compat = compat | c.compat;
        std::vector<uint8_t> blocks(8 * 4 * 4, 0x55);
        uint8_t* bits[1] = {blocks.data()};
        HGrTexture texture =
            GrTextureCreate(bits, GR_FORMAT_DXT1, {16, 16}, 1, c.textureFlags | GR_TEXTURE_NO_MIP_LEVELS);
        m_textures.push_back(texture);
        const uint32_t id = Dx9Test::TextureId(texture);
        DxTextureGet(m_context, id);
        ASSERT_NE(nullptr, DxTextureObject(m_context, id));
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(D3D_OK, DxTextureObject(m_context, id)->GetLevelDesc(0, &desc));
        EXPECT_EQ(c.dxt1, desc.Format == D3DFMT_DXT1) << desc.Format;
    }
    m_context->adapter.compat = compat;
}

TEST_F(Dx9Textures, AChangedRectangleIsWrittenAgainClippedToTheTexture) {
    std::vector<uint8_t> zero(8 * 8 * 4, 0);
    uint8_t* destBits[1] = {zero.data()};
    HGrTexture dest = GrTextureCreate(destBits, GR_FORMAT_ARGB_8888, {8, 8}, 1,
                                      GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION);
    m_textures.push_back(dest);
    std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    uint8_t* sourceBits[1] = {white.data()};
    HGrTexture source = GrTextureCreate(sourceBits, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    m_textures.push_back(source);
    const uint32_t id = Dx9Test::TextureId(dest);
    DxTextureGet(m_context, id);
    // Half of the source lands past the right and bottom edges.
    GrTextureBlt(dest, GrPoint{6, 6}, source, ImgRect{0, 0, 4, 4}, 0, 0);
    GrTextureFlushDirtyRects();
    GrDeviceFlush(m_device);
    IDirect3DTexture9* texture = DxTextureObject(m_context, id);
    ASSERT_NE(nullptr, texture);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            EXPECT_EQ(x >= 6 && y >= 6 ? 0xFFFFFFFFu : 0u, pixel) << x << ", " << y;
        }
    }
    texture->UnlockRect(0);
    // A record past the texture, or empty, changes nothing and does not fail.
    DxTextureUpdateRect(m_context, id, 9, 0, 12, 4);
    DxTextureUpdateRect(m_context, id, 3, 3, 3, 5);
}

TEST_F(Dx9Textures, AResetBringsTargetsBackAndKeepsManagedTextures) {
    HGrTexture target = GrTextureCreateRenderTarget({64, 64}, true);
    ASSERT_NE(nullptr, target);
    m_textures.push_back(target);
    const uint32_t targetId = Dx9Test::TextureId(target);
    const uint32_t managedId = Texture(GR_FORMAT_ARGB_8888, 8, GR_TEXTURE_NO_MIP_LEVELS);
    DxTextureGet(m_context, targetId);
    DxTextureGet(m_context, managedId);
    IDirect3DTexture9* managed = DxTextureObject(m_context, managedId);
    ASSERT_NE(nullptr, DxTextureObject(m_context, targetId));
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(D3D_OK, DxTextureObject(m_context, targetId)->GetLevelDesc(0, &desc));
    EXPECT_EQ(uint32_t(D3DPOOL_DEFAULT), desc.Pool);

    D3dLoseDevice(m_context->device);
    GrDeviceClear(m_device, 1, 0);
    GrDeviceEndFrame(m_device);
    ASSERT_TRUE(m_context->devLost);
    const uint32_t made = Calls("CreateTexture");
    GrDeviceClear(m_device, 1, 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    ASSERT_FALSE(m_context->devLost);
    EXPECT_NE(nullptr, DxTextureObject(m_context, targetId));
    EXPECT_EQ(made + 1, Calls("CreateTexture"));                // the target alone is made again
    EXPECT_EQ(managed, DxTextureObject(m_context, managedId));  // managed memory survives a reset
}

TEST_F(Dx9Textures, SixteenBitTargetsAreAvoidedOverADeepBackBufferWhereTheAdapterAsks) {
    ASSERT_EQ(D3DFMT_X8R8G8B8, m_context->backBufferDesc.Format);
    const uint32_t compat = m_context->adapter.compat;
    for (const bool asks : {false, true}) {
        SCOPED_TRACE(asks);
        m_context->adapter.compat = asks ? compat | 0x4 : compat & ~0x4u;
        HGrTexture target = GrTextureCreateRenderTargetEx({32, 32}, GR_FORMAT_RGB_565, false);
        ASSERT_NE(nullptr, target);
        m_textures.push_back(target);
        const uint32_t id = Dx9Test::TextureId(target);
        DxTextureGet(m_context, id);
        ASSERT_NE(nullptr, DxTextureObject(m_context, id));
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(D3D_OK, DxTextureObject(m_context, id)->GetLevelDesc(0, &desc));
        EXPECT_EQ(asks, desc.Format != D3DFMT_R5G6B5) << desc.Format;
        EXPECT_EQ(uint32_t(D3DPOOL_DEFAULT), desc.Pool);
    }
    m_context->adapter.compat = compat;
}

TEST_F(Dx9Textures, SamplersAreTouchedOnlyWhereTheirTextureChanges) {
    const uint32_t t5 = Texture(GR_FORMAT_ARGB_8888, 4, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t t6 = Texture(GR_FORMAT_ARGB_8888, 4, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t t7 = Texture(GR_FORMAT_ARGB_8888, 4, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t first[2] = {t5, t6};
    DxTextureBindSamplers(m_context, 2, first, 0.0f);
    EXPECT_NE(nullptr, DxTextureObject(m_context, t6));
    const uint32_t calls = Calls("SetTexture");
    const uint32_t second[3] = {t5, 0xFFFFFFFF, t7};
    DxTextureBindSamplers(m_context, 3, second, 0.0f);
    EXPECT_EQ(calls + 2, Calls("SetTexture"));  // sampler 1 emptied, sampler 2 bound
    EXPECT_EQ(0xFFFFFFFFu, m_context->draw.textureIds[1]);
    EXPECT_EQ(t7, m_context->draw.textureIds[2]);
    DxTextureBindSamplers(m_context, 1, first, 0.0f);
    EXPECT_EQ(calls + 3, Calls("SetTexture"));  // sampler 2 let go; sampler 1 already empty
    DxTextureUnbindAll(m_context);
    EXPECT_EQ(calls + 4, Calls("SetTexture"));
    // Destroyed by the core: the object goes with it.
    Close(m_textures[2]);
    m_textures.pop_back();
    GrDeviceFlush(m_device);
    EXPECT_EQ(nullptr, DxTextureObject(m_context, t7));
}

TEST_F(Dx9Textures, QualitySkipsTopLevelsButNeverShrinksASmallTexture) {
    const uint32_t big = Texture(GR_FORMAT_ARGB_8888, 64, 0);
    const uint32_t small = Texture(GR_FORMAT_ARGB_8888, 4, 0);
    DxTextureGet(m_context, big);
    DxTextureGet(m_context, small);
    DxTextureSetQuality(m_context, 2);
    EXPECT_EQ(2u, DxTextureSkipped(m_context, big));
    EXPECT_EQ(0u, DxTextureSkipped(m_context, small));
    DxTextureSetQuality(m_context, 0);
    EXPECT_EQ(0u, DxTextureSkipped(m_context, big));
}

// The level a device texture starts at, as the last SetLOD left it.
uint32_t Lod(IDirect3DBaseTexture9* texture) {
    const uint32_t lod = texture->SetLOD(0);
    texture->SetLOD(lod);
    return lod;
}

TEST_F(Dx9Textures, OverBudgetFourFarthestTexturesDropALevelAndOneComesBackLongAfter) {
    // Four 64 x 64 textures and a cube of the same size, each with its chain charged 21,845 bytes.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Texture(GR_FORMAT_ARGB_8888, 64, 0));
    uint8_t*** faces = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {64, 64}, 7);
    ASSERT_NE(nullptr, faces);
    HGrTextureCube cube =
        GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, {64, 64}, 7, GR_TEXTURE_TRANSFER_OWNERSHIP);
    ASSERT_NE(nullptr, cube);
    ids.push_back(Testing::GrTextureCubeIdForTest(cube));
    ASSERT_TRUE(m_context->adapter.caps & DX_CAPS_CUBE_MIPS);
    // The frame's own surfaces: a small display, nothing held. The budget leaves 20,000 bytes
    // for the textures, so every drop is needed and four are made a frame.
    ASSERT_EQ(uint32_t(D3DFMT_X8R8G8B8), m_context->deviceMode.Format);
    m_context->deviceMode.Width = m_context->deviceMode.Height = 16;
    const uint32_t surfaces = 16 * 16 * 4;
    m_context->videoMemory = surfaces + 20000;
    auto frame = [&]() {
        // Nearest first: the cube is the farthest.
        for (uint32_t i = 0; i < ids.size(); ++i) {
            const uint32_t one[1] = {ids[i]};
            DxTextureBindSamplers(m_context, 1, one, float(i + 1));
        }
        DxTextureUnbindAll(m_context);
        GrDeviceEndFrame(m_device);
    };
    auto skipped = [&]() {
        std::vector<uint32_t> out;
        for (uint32_t id : ids)
            out.push_back(DxTextureSkipped(m_context, id));
        return out;
    };
    frame();  // made in this frame: their bytes count from the next one
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), skipped());
    frame();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 1, 1}), skipped());
    EXPECT_EQ(1u, Lod(DxTextureCubeObject(m_context, ids[4])));
    EXPECT_EQ(1u, Lod(DxTextureObject(m_context, ids[1])));
    // Still over: the one not yet reduced goes first, then the farthest of the rest, until the
    // total fits.
    frame();
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 2, 2}), skipped());

    // Room again: nothing comes back within 600 frames of the last drop, then one a frame, the
    // nearest of the most reduced.
    m_context->videoMemory = surfaces + 8 * 0x100000;
    frame();
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 2, 2}), skipped());
    m_context->frameNumber += 600;
    frame();
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 2}), skipped());
    EXPECT_EQ(1u, Lod(DxTextureObject(m_context, ids[3])));
    // Without a budget nothing changes.
    m_context->videoMemory = 0;
    frame();
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1, 2}), skipped());
    GrTextureCubeClose(cube);
    GrDeviceFlush(m_device);
}

// Which of a list of textures hold a device texture at each CreateTexture call: the order in
// which a reset brings them back.
struct RestoreWatch {
    Dx9Context* context;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> order;
    bool Held(uint32_t id) const { return DxTextureObject(context, id) || DxTextureCubeObject(context, id); }
    void Note() {
        for (uint32_t id : ids)
            if (Held(id) && std::find(order.begin(), order.end(), id) == order.end())
                order.push_back(id);
    }
    static void Hook(const char* method, void* param) {
        if (!std::strcmp(method, "CreateTexture") || !std::strcmp(method, "CreateCubeTexture"))
            static_cast<RestoreWatch*>(param)->Note();
    }
};

TEST_F(Dx9Textures, AResetMakesTargetsFirstThenHighPriorityThenTheLargest) {
    // Two targets (lost with the device) and three managed textures the device refused at first.
    HGrTexture small = GrTextureCreateRenderTarget({32, 32}, true);
    HGrTexture large = GrTextureCreateRenderTarget({64, 64}, true);
    m_textures.push_back(small);
    m_textures.push_back(large);
    const uint32_t smallTarget = Dx9Test::TextureId(small);
    const uint32_t largeTarget = Dx9Test::TextureId(large);
    const uint32_t plain = Texture(GR_FORMAT_ARGB_8888, 8, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t bigger = Texture(GR_FORMAT_ARGB_8888, 16, GR_TEXTURE_NO_MIP_LEVELS);
    const uint32_t preload = Texture(GR_FORMAT_ARGB_8888, 8, GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_PRELOAD);
    DxTextureGet(m_context, smallTarget);
    DxTextureGet(m_context, largeTarget);
    for (uint32_t id : {plain, bigger, preload}) {
        D3dFailCall("CreateTexture", 1, E_OUTOFMEMORY);
        DxTextureGet(m_context, id);
        ASSERT_EQ(nullptr, DxTextureObject(m_context, id));  // it binds nothing until the reset
    }
    ASSERT_NE(nullptr, DxTextureObject(m_context, largeTarget));

    D3dLoseDevice(m_context->device);
    GrDeviceClear(m_device, 1, 0);
    GrDeviceEndFrame(m_device);
    ASSERT_TRUE(m_context->devLost);
    RestoreWatch watch{m_context, {smallTarget, largeTarget, plain, bigger, preload}, {}};
    D3dSetCallHook(RestoreWatch::Hook, &watch);
    GrDeviceClear(m_device, 1, 0);
    const bool flushed = GrDeviceFlush(m_device);
    D3dSetCallHook(nullptr, nullptr);
    ASSERT_TRUE(flushed);
    ASSERT_FALSE(m_context->devLost);
    watch.Note();
    EXPECT_EQ((std::vector<uint32_t>{largeTarget, smallTarget, preload, bigger, plain}), watch.order);
    // The refused textures came back with their data.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(D3D_OK, DxTextureObject(m_context, bigger)->LockRect(0, &locked, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(m_pixels.data(), locked.pBits, 16 * 4));
    DxTextureObject(m_context, bigger)->UnlockRect(0);
}

TEST_F(Dx9Textures, ARefusedTargetIsTriedOnceMoreAfterAnEvictAndOutsideABatchWithoutBuffers) {
    struct Case {
        bool inBatch;
        uint32_t failures;
        bool made;
        bool buffersKept;
    } cases[] = {{false, 1, true, false}, {true, 1, true, true}, {false, 2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inBatch << ", " << c.failures);
        ASSERT_NE(nullptr, DxBufferAllocate(DxBufferGetAllocator(m_context), m_context, true, 12, 3, false));
        HGrTexture target = GrTextureCreateRenderTarget({32, 32}, true);
        ASSERT_NE(nullptr, target);
        m_textures.push_back(target);
        const uint32_t evicts = Calls("EvictManagedResources");
        const uint32_t made = Calls("CreateTexture");
        for (uint32_t n = 1; n <= c.failures; ++n)
            D3dFailCall("CreateTexture", n, D3DERR_OUTOFVIDEOMEMORY);
        m_context->drawInBatch = c.inBatch;
        DxTextureGet(m_context, Dx9Test::TextureId(target));
        m_context->drawInBatch = false;
        EXPECT_EQ(made + 2, Calls("CreateTexture"));  // two attempts in all
        EXPECT_EQ(evicts + 1, Calls("EvictManagedResources"));
        EXPECT_EQ(c.made, DxTextureObject(m_context, Dx9Test::TextureId(target)) != nullptr);
        EXPECT_EQ(c.buffersKept, m_context->bufferAllocator != nullptr);
    }
}

// The core's preference list cut down to one format, and its level writes counted.
uint32_t s_onlyFormat = 0;
uint32_t s_blts = 0;
bool OnlyFormat(uint32_t, uint32_t n, uint32_t* format, uint32_t* bitsPerPixel) {
    *format = n ? GR_FORMATS : s_onlyFormat;
    *bitsPerPixel = 8;
    return n == 0;
}
void CountBlt(uint32_t, void*, uint32_t, uint32_t, uint32_t) {
    ++s_blts;
}

TEST_F(Dx9Textures, AFormatWithoutADeviceFormatGetsASmallPlaceholderThatIsNeverFilled) {
    const GrCoreProc getFormat = g_dx9Callbacks[GR_CORE_TEXTURE_GET_FORMAT];
    const GrCoreProc blt = g_dx9Callbacks[GR_CORE_TEXTURE_BLT];
    g_dx9Callbacks[GR_CORE_TEXTURE_GET_FORMAT] = reinterpret_cast<GrCoreProc>(&OnlyFormat);
    g_dx9Callbacks[GR_CORE_TEXTURE_BLT] = reinterpret_cast<GrCoreProc>(&CountBlt);
    s_blts = 0;
    for (const uint32_t format : {GR_FORMAT_AL_8, GR_FORMAT_P_8, GR_FORMAT_DXTA, GR_FORMAT_ABGR_8888,
                                  GR_FORMAT_BGR_888, GR_FORMAT_UV_88}) {
        SCOPED_TRACE(format);
        s_onlyFormat = format;
        const uint32_t id = Texture(GR_FORMAT_ARGB_8888, 32, 0);
        DxTextureGet(m_context, id);
        IDirect3DTexture9* texture = DxTextureObject(m_context, id);
        ASSERT_NE(nullptr, texture);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
        EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);
        EXPECT_EQ(4u, desc.Width);
        EXPECT_EQ(4u, desc.Height);
        EXPECT_EQ(1u, texture->GetLevelCount());
    }
    EXPECT_EQ(0u, s_blts);
    // A target in such a format is told of and cannot be drawn into.
    Testing::LogCapture log;
    HGrTexture target = GrTextureCreateRenderTarget({32, 32}, true);
    ASSERT_NE(nullptr, target);
    m_textures.push_back(target);
    uint32_t format = 0;
    GrDims dims{0, 0};
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(7u, DxTextureGetSurface(m_context, Dx9Test::TextureId(target), false, true, &format, &dims,
                                      &surface));
    EXPECT_EQ(nullptr, surface);
    EXPECT_TRUE(log.Contains("Format 27, BB format 22, Tex formats 0x"));
    // The same list with a format the device takes is filled level by level.
    s_onlyFormat = GR_FORMAT_ARGB_8888;
    DxTextureGet(m_context, Texture(GR_FORMAT_ARGB_8888, 32, 0));
    EXPECT_EQ(6u, s_blts);
    g_dx9Callbacks[GR_CORE_TEXTURE_GET_FORMAT] = getFormat;
    g_dx9Callbacks[GR_CORE_TEXTURE_BLT] = blt;
}

TEST_F(Dx9Textures, QualityKeepsOneLevelMoreForHighDetailAndAChangeWhileLostDropsTheTexture) {
    const uint32_t detailed = Texture(GR_FORMAT_ARGB_8888, 512, GR_TEXTURE_HIGH_DETAIL);  // 10 levels
    std::vector<uint8_t> top(8 * 8 * 4, 0), next(4 * 4 * 4, 0);
    uint8_t* bits[2] = {top.data(), next.data()};
    HGrTexture twoLevels = GrTextureCreate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 2,
                                           GR_TEXTURE_HIGH_DETAIL | GR_TEXTURE_FORCE_MIP_LEVELS);
    ASSERT_NE(nullptr, twoLevels);
    m_textures.push_back(twoLevels);
    const uint32_t two = Dx9Test::TextureId(twoLevels);
    DxTextureGet(m_context, detailed);
    DxTextureGet(m_context, two);
    ASSERT_EQ(10u, DxTextureObject(m_context, detailed)->GetLevelCount());
    ASSERT_EQ(2u, DxTextureObject(m_context, two)->GetLevelCount());
    DxTextureSetQuality(m_context, 2);
    EXPECT_EQ(1u, DxTextureSkipped(m_context, detailed));
    EXPECT_EQ(1u, DxTextureSkipped(m_context, two));
    DxTextureSetQuality(m_context, 3);
    EXPECT_EQ(2u, DxTextureSkipped(m_context, detailed));
    EXPECT_EQ(1u, DxTextureSkipped(m_context, two));  // at most its levels less one

    // A changed rectangle while the device is lost: the texture goes, to be made at its next use.
    m_context->devLost = true;
    uint8_t record[28];
    DdiWriteWord(record, 0, sizeof(record));
    DdiWriteWord(record, 4, DDI_CMD_TEXTURE_CHANGED);
    DdiWriteWord(record, 8, detailed);
    for (uint32_t at = 12; at < 28; at += 4)
        DdiWriteWord(record, at, at == 20 || at == 24 ? 4 : 0);
    EXPECT_EQ(DDI_OK, Dx9DdiExecute(m_context->index, sizeof(record), record));
    m_context->devLost = false;
    EXPECT_EQ(nullptr, DxTextureObject(m_context, detailed));
    DxTextureGet(m_context, detailed);
    EXPECT_NE(nullptr, DxTextureObject(m_context, detailed));
    EXPECT_EQ(2u, DxTextureSkipped(m_context, detailed));
}

}  // namespace
