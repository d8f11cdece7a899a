// Binary materials made from material-file data: sharing, binding to the header, fallback passes
// and the file chunks back ends read.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/Tests/GrTestEnv.h"
#include "Testing/LogCapture.h"
#include "tools/AmatWriter.h"

#include <vector>

namespace {

// The object form of readiness, which the handle form must agree with.
bool ObjectIsReady(HGrMaterial material) {
    return IGrMaterialIsReady(GrMaterialObjDetail::FromHandle(material));
}

// Keeps two small textures and every material a test makes, so tests can create materials freely,
// including invalid ones, and leave the closing to TearDown.
class GrMaterialBinary : public GrTest::GrFixture {
protected:
    void SetUp() override {
        GrFixture::SetUp();
        // One level of 4 by 4 texels at 4 bytes each, 64 bytes in all. Being static, the pixels
        // outlive SetUp.
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        for (HGrTexture& texture : m_textures)
            texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS);
    }
    void TearDown() override {
        // Closes in the reverse order of creation: materials, then the textures they were made
        // with, then what the base fixture set up.
        for (HGrMaterial material : m_materials)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        GrFixture::TearDown();
    }
    // The defaults satisfy Header(): two textures and one transform index. The textures argument
    // must not exceed 2, the size of m_textures. The handle is recorded whether or not the
    // material turns out valid.
    HGrMaterial Make(const std::vector<uint8_t>& file, uint32_t textures = 2,
                     std::vector<uint32_t> transforms = {4}, uint32_t flags = 0) {
        HGrMaterial material =
            GrMaterialCreateFromData(uint32_t(file.size()), file.data(), textures, m_textures,
                                     uint32_t(transforms.size()), transforms.data(), flags);
        m_materials.push_back(material);
        return material;
    }
    static AmatHeader Header() {
        AmatHeader header;
        header.textureCount = 2;
        header.texTransformRange = 1;
        header.sortCode = 4;  // sort order 7
        return header;
    }
    // Asks for a pass the way a back end does, through the callback table and by shader id.
    // status[0] goes in as the number of stages that out can hold and comes back as the number of
    // the pass: 8 in and 3 out for two good layers. The pass flags and render targets are dropped.
    // False means that the default pass was given.
    static bool GetPass(HGrMaterial material, uint32_t pass, uint32_t* status, GrMaterialStage* out,
                        bool* last) {
        using GetPassProc = decltype(&IGrMaterialGetPass);
        // The table entry has to be cast back to its real signature. Taking the type from the
        // function itself keeps the cast right when the parameters change.
        const GetPassProc proc = reinterpret_cast<GetPassProc>(GrCoreCallbacks[GR_CORE_MATERIAL_GET_PASS]);
        uint32_t passFlags = 0;
        uint32_t renderTargets = 0;
        return proc(IGrMaterialTestShaderId(material), pass, status, out, &passFlags, &renderTargets, last);
    }

    HGrTexture m_textures[2] = {};
    std::vector<HGrMaterial> m_materials;
    Testing::LogCapture log;
};

TEST_F(GrMaterialBinary, EqualBytesShareOneFileShaderAndMaterial) {
    const std::vector<uint8_t> file = AmatWriter().Header(Header()).Bytes();
    HGrMaterial first = Make(file);
    HGrMaterial second = Make(file);
    // The handles may differ, so the test compares the objects behind them.
    EXPECT_EQ(IGrMaterialTestObject(first), IGrMaterialTestObject(second));
    EXPECT_EQ(IGrMaterialTestShaderId(first), IGrMaterialTestShaderId(second));
    EXPECT_EQ(7u, IGrMaterialTestSortOrder(first));
    EXPECT_TRUE(IGrMaterialIsValid(first));
    EXPECT_TRUE(GrMaterialIsReady(first));
    // The same bytes with another flag must not share a shader, since the flag alters the pass
    // flags that belong to it.
    HGrMaterial culled = Make(file, 2, {4}, GR_MATERIAL_DISABLE_CULLING);
    EXPECT_NE(IGrMaterialTestShaderId(first), IGrMaterialTestShaderId(culled));
    EXPECT_EQ(0x10u, IGrMaterialTestPassFlags(culled) & 0x10);
    using IsBinaryProc = decltype(&IGrMaterialIsBinary);
    EXPECT_TRUE(reinterpret_cast<IsBinaryProc>(GrCoreCallbacks[GR_CORE_MATERIAL_IS_BINARY])(
        IGrMaterialTestShaderId(first)));
}

TEST_F(GrMaterialBinary, HeaderRulesDecideValidity) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t textures;
        std::vector<uint32_t> transforms;
        bool valid;
        const char* message;
    };
    // Each header departs from the good one in a single field, so a case can fail only for the
    // reason it names.
    AmatHeader wideArrays = Header();
    wideArrays.texArrayRange = 9;
    AmatHeader wideTransforms = Header();
    wideTransforms.texTransformRange = 9;
    AmatHeader cube = Header();
    cube.textureTypes = 0x1;
    // Missing textures or transforms make a material invalid. A surplus transform or differing
    // texture types are only reported, and the material stays usable. A null message means that
    // the log is not checked.
    const Case cases[] = {
        {"no header", AmatWriter().Bytes(), 2, {4}, false, nullptr},
        {"array range",
         AmatWriter().Header(wideArrays).Bytes(),
         2,
         {4},
         false,
         "Material texArrayRange 9 invalid."},
        {"transform range",
         AmatWriter().Header(wideTransforms).Bytes(),
         2,
         {4},
         false,
         "Material texTransformRange 9 invalid."},
        {"too few textures",
         AmatWriter().Header(Header()).Bytes(),
         1,
         {4},
         false,
         "Material expected 2 textures but got 1."},
        {"too few transforms",
         AmatWriter().Header(Header()).Bytes(),
         2,
         {},
         false,
         "expected 1 texture transform indices but got 0."},
        {"more transforms",
         AmatWriter().Header(Header()).Bytes(),
         2,
         {4, 5},
         true,
         "expected 1 texture transform indices but got 2."},
        {"texture types",
         AmatWriter().Header(cube).Bytes(),
         2,
         {4},
         true,
         "Embedded material texture types 0x1 don't match collage 0x0!"},
    };
    for (const Case& c : cases) {
        // Without this, a message logged by an earlier case could satisfy the check of a later
        // one.
        log.Clear();
        HGrMaterial material = Make(c.file, c.textures, c.transforms);
        EXPECT_EQ(c.valid, IGrMaterialIsValid(material)) << c.what;
        EXPECT_EQ(c.valid, GrMaterialIsReady(material)) << c.what;
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        }
    }
}

TEST_F(GrMaterialBinary, HeaderFlagsJoinTheShaderFlags) {
    AmatHeader header = Header();
    header.flags = 0x80 | 0x1;
    HGrMaterial material = Make(AmatWriter().Header(header).Bytes());
    // The two header bits come out at other positions in the pass flags. The mask leaves out all
    // other bits, which this test does not care about.
    EXPECT_EQ(0x4000000u | 0x4000u, IGrMaterialTestPassFlags(material) & (0x4000000u | 0x4000u));
    // A caller may not pass 0x8 itself; it is refused by an assertion instead of being masked off.
    EXPECT_ASSERT(Make(AmatWriter().Header(header).Bytes(), 2, {4}, 0x8), "!(materialFlags & invalidFlags)");
}

TEST_F(GrMaterialBinary, FallbackLayersDrawOrFallBackToTheDefaultPass) {
    // The last value of a layer picks its texture: 1 for the first layer and 0 for the second, as
    // the stages below show.
    const std::vector<AmatLayer> layers = {{0, 1, 0, 0x400, 1}, {3, 0, 0xFFFFFFFF, 0, 0}};
    HGrMaterial good = Make(AmatWriter().Header(Header()).Layers(layers).Bytes());
    GrMaterialStage out[8];
    uint32_t status[1] = {8};
    bool last = false;
    ASSERT_TRUE(GetPass(good, 0, status, out, &last));
    EXPECT_TRUE(last);
    ASSERT_EQ(3u, status[0]);
    EXPECT_EQ(1, out[0].texLayer);
    // The layer holds index 0, not the transform itself. Index 0 of the list given to Make, {4},
    // yields 4.
    EXPECT_EQ(4, out[0].texTransform);
    EXPECT_EQ(0, out[1].texLayer);

    // Texture 2 is one past the two textures, 0 and 1, so this layer cannot be drawn.
    const std::vector<AmatLayer> outOfRange = {{0, 0, 0xFFFFFFFF, 0, 2}};
    const std::vector<uint8_t> files[] = {
        AmatWriter().Header(Header()).Bytes(),
        AmatWriter().Header(Header()).Layers(outOfRange).Bytes(),
    };
    for (const std::vector<uint8_t>& file : files) {
        HGrMaterial material = Make(file);
        // Must be set again for each call, because the call before left its stage count here and
        // it would be read as the room in out.
        status[0] = 8;
        EXPECT_FALSE(GetPass(material, 0, status, out, &last));
        EXPECT_EQ(2u, status[0]);
        // out still holds stages from the good material at first, so a match shows that the
        // default pass was really written.
        EXPECT_EQ(0, std::memcmp(out, GrMaterialDefaultPass, 72));
    }
}

TEST_F(GrMaterialBinary, OnlyTheTexturesOfTheShaderQualityAreWanted) {
    AmatHeader header = Header();
    // One mask for each quality, one bit for each texture: 0x3 wants both, 0x2 only the second.
    // The test marks with quality 1, so the first texture must stay out.
    header.textureMask[0] = 0x3;
    header.textureMask[1] = 0x2;
    HGrMaterial material = Make(AmatWriter().Header(header).Bytes());
    const uint32_t second = IGrTextureGetId(IGrTextureFromHandle(m_textures[1]));
    // Starts from an empty wanted set, so that the bits checked below come from this material
    // alone.
    IGrIdClearWanted(m_id);
    IGrMaterialMarkTextures(material, m_id, 1, 0.0f);
    // Drops what was recorded while the material was made, leaving the load command as the one to
    // look at.
    rec.Clear();
    IGrIdQueueWanted(m_id);
    ASSERT_TRUE(GrDeviceFlushQueues(m_device));
    const auto loads = rec.OfType(DDI_CMD_LOAD_TEXTURES);
    ASSERT_FALSE(loads.empty());
    const uint32_t words = loads[0].Word(8);
    for (uint32_t word = 0; word < words; ++word) {
        // The command carries a bit set indexed by texture id: id 37 would be bit 5 of word 1.
        // Every other word must be zero, which proves that nothing else was asked for.
        const uint32_t expected = word == second / 32 ? 1u << (second % 32) : 0u;
        EXPECT_EQ(expected, loads[0].Word(12 + 4 * word)) << word;
    }
    // Leaves no wanted texture behind in the shared id state.
    IGrIdClearWanted(m_id);
}

TEST_F(GrMaterialBinary, BackEndsReadChunksAndTransforms) {
    AmatDx9 dx9;
    AmatShader pixel;
    pixel.tokens = {0xFFFF0200, 0x0000FFFF};
    dx9.shaders = {pixel};
    AmatPass pass;
    dx9.techniques = {{"high", {pass}}};
    // The file has a header and one shader chunk, so one lookup can succeed and another can find
    // nothing.
    HGrMaterial material = Make(AmatWriter().Header(Header()).Dx9(dx9).Bytes());
    using GetBinaryProc = decltype(&IGrMaterialGetBinary);
    const GetBinaryProc getBinary =
        reinterpret_cast<GetBinaryProc>(GrCoreCallbacks[GR_CORE_MATERIAL_GET_BINARY]);
    uint32_t passFlags = 0, renderTargets = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* chunk = getBinary(IGrMaterialTestShaderId(material), AMAT_CHUNK_DX9S, &passFlags,
                                     &renderTargets, &transformCount, &transforms);
    ASSERT_NE(nullptr, chunk);
    uint32_t size = 0;
    std::memcpy(&size, chunk + 4, 4);
    // The size at byte 4 leaves out the chunk's first 8 bytes, so they are added back: a stored
    // size of 100 means 108 bytes to check.
    EXPECT_TRUE(Dx9ShaderBinaryIsValid(chunk, size + 8));
    ASSERT_EQ(1u, transformCount);
    EXPECT_EQ(4u, transforms[0]);
    // Asking for a chunk the file does not hold gives null, not an error.
    EXPECT_EQ(nullptr, getBinary(IGrMaterialTestShaderId(material), AMAT_CHUNK_GRSN, &passFlags,
                                 &renderTargets, &transformCount, &transforms));
}

}  // namespace

namespace {

// Adds materials opened by file name to the fixture above, which still supplies the textures, the
// log and the closing.
class GrMaterialFromFile : public GrMaterialBinary {
protected:
    // Widens the path one byte at a time, which holds for ASCII names like the ones used here.
    std::u16string Path(const std::string& name) {
        const std::string path = m_dir.File(name);
        return std::u16string(path.begin(), path.end());
    }
    // Builds the string from a range, so zero bytes in the file data do not cut it short. The
    // returned path can go straight to Open.
    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
        return Path(name);
    }
    HGrMaterial Open(const std::u16string& path, uint32_t flags = 0) {
        const uint32_t transforms[1] = {4};
        HGrMaterial material = GrMaterialCreateFromFile(path.c_str(), 2, m_textures, 1, transforms, flags);
        m_materials.push_back(material);
        return material;
    }

    // Destroyed with the fixture object, after TearDown has run, so the files exist for as long as
    // the materials are open.
    Testing::TempDir m_dir;
};

TEST_F(GrMaterialFromFile, FilesLoadByExactNameAndBindOnFirstUse) {
    const std::u16string path = Write("wall.amat", AmatWriter().Header(Header()).Bytes());
    // Flag 0x2 puts off binding until the material is first used. The second one, opened without
    // it, is ready at once, and that must not make this one ready as well.
    HGrMaterial waiting = Open(path, 0x2);
    HGrMaterial plain = Open(path);
    EXPECT_FALSE(ObjectIsReady(waiting));  // not bound yet; asking does not bind it
    EXPECT_FALSE(GrMaterialIsReady(waiting));
    EXPECT_TRUE(ObjectIsReady(plain));
    EXPECT_TRUE(GrMaterialIsReady(plain));
    GrMaterialPollFiles();
    // The order matters: the readiness checks above leave the material unbound, and this validity
    // check is the first use that binds it. Only then do both forms of readiness turn true.
    EXPECT_TRUE(IGrMaterialIsValid(waiting));  // binds, waiting for the read when needed
    EXPECT_TRUE(ObjectIsReady(waiting));
    EXPECT_TRUE(GrMaterialIsReady(waiting));
    EXPECT_EQ(7u, IGrMaterialTestSortOrder(waiting));
    // Two materials from one name share the file and, with equal flags, one shader.
    HGrMaterial again = Open(path);
    // Compared with plain and not with waiting, whose flags differ.
    EXPECT_EQ(IGrMaterialTestShaderId(plain), IGrMaterialTestShaderId(again));
}

TEST_F(GrMaterialFromFile, UnreadableFilesEndInvalidWithTheDefaultPass) {
    // Each file gets one step further than the last: seven bytes are too few to examine, eight
    // pass the length check but start with the wrong letter, and the third is whole except for its
    // version number.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"short.amat", {'A', 'M', 'A', 'T', 4, 0, 0}, "': No or insufficient data"},
        {"sig.amat", {'X', 'M', 'A', 'T', 4, 0, 0, 0}, "': Incorrect signature"},
        {"v3.amat", AmatWriter().Header(Header()).Bytes(3), "': Incorrect version"},
    };
    for (const Case& c : cases) {
        log.Clear();
        HGrMaterial material = Open(Write(c.name, c.bytes));
        EXPECT_FALSE(IGrMaterialIsValid(material)) << c.name;
        EXPECT_TRUE(log.Contains("Failed to load material from '")) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        GrMaterialStage out[4];
        uint32_t status[1] = {4};
        bool last = false;
        // A material that failed to load can still be asked for a pass. It gets the two default
        // stages, so drawing does not need a special case.
        EXPECT_FALSE(GetPass(material, 0, status, out, &last));
        EXPECT_EQ(2u, status[0]);
    }
    log.Clear();
    HGrMaterial missing = Open(Path("absent.amat"));
    // Checked in two parts because the temporary directory's path stands between them. The message
    // is already there after Open, before anything uses the material.
    EXPECT_TRUE(log.Contains("Material '"));
    EXPECT_TRUE(log.Contains("absent.amat' file not found"));
    EXPECT_FALSE(IGrMaterialIsValid(missing));
    EXPECT_FALSE(GrMaterialIsReady(missing));
    EXPECT_FALSE(ObjectIsReady(missing));
    // A name that was not found is looked for again: a file written since then loads.
    Write("absent.amat", AmatWriter().Header(Header()).Bytes());
    // The earlier material is still open here, so its failure must not be remembered under the
    // name.
    EXPECT_TRUE(IGrMaterialIsValid(Open(Path("absent.amat"))));
}

}  // namespace
