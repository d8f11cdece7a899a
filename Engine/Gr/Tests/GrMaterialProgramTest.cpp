// Material programs and the materials drawn with them.
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Tests/GrTestEnv.h"

#include <vector>

namespace {

// Checks that programs of equal type and bytes share one id, what the callback table reports for
// them, and how their ids reach the passes of materials drawn with them. Program and Texture list
// each handle they create, while a test adds its materials to m_materials itself. TearDown closes
// materials, then programs, then textures, and only then runs the base TearDown. Reads on behalf
// of a back end cast an entry of GrCoreCallbacks to the type of the matching function.
class GrMaterialProgram : public GrTest::GrFixture {
protected:
    void TearDown() override {
        for (HGrMaterial material : m_materials)
            HandleClose(reinterpret_cast<HandleRec*>(material));
        for (HGrMaterialProgram program : m_programs)
            HandleClose(reinterpret_cast<HandleRec*>(program));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        GrFixture::TearDown();
    }
    HGrMaterialProgram Program(uint32_t type, const std::vector<uint8_t>& bytes,
                               std::vector<const char*> names) {
        // With no names the count is 0, and data() of an empty vector may be null; creation
        // accepts that, as its assert is !constantCount || constants.
        HGrMaterialProgram program = GrMaterialProgramCreate(type, uint32_t(bytes.size()), bytes.data(),
                                                             uint32_t(names.size()), names.data());
        m_programs.push_back(program);
        return program;
    }
    HGrTexture Texture() {
        // Static, so the 64 bytes (4 x 4 texels of 4 bytes) stay valid after the helper returns;
        // the levels array does not.
        static uint8_t pixels[4 * 4 * 4] = {};
        uint8_t* levels[1] = {pixels};
        m_textures.push_back(
            GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {4, 4}, 1, GR_TEXTURE_NO_MIP_LEVELS));
        return m_textures.back();
    }
    static uint32_t Id(HGrMaterialProgram program) {
        // The object is dereferenced at once, so the handle must be a live program.
        return static_cast<CGrIdObject*>(
                   HandleGetObject(reinterpret_cast<HandleRec*>(program), HandleKey("grmp")))
            ->m_id;
    }

    std::vector<HGrMaterial> m_materials;
    std::vector<HGrMaterialProgram> m_programs;
    std::vector<HGrTexture> m_textures;
};

TEST_F(GrMaterialProgram, EqualBytesAndTypeAreOneProgramWithTheFirstNames) {
    HGrMaterialProgram first = Program(GR_PROGRAM_PIXEL, {1, 2, 3}, {"tint", "fade"});
    HGrMaterialProgram second = Program(GR_PROGRAM_PIXEL, {1, 2, 3}, {"other"});
    HGrMaterialProgram vertex = Program(GR_PROGRAM_VERTEX, {1, 2, 3}, {});
    EXPECT_EQ(Id(first), Id(second));
    using GetDataProc = decltype(&IGrPixelProgramGetData);
    const GetDataProc pixelData =
        reinterpret_cast<GetDataProc>(GrCoreCallbacks[GR_CORE_PIXEL_PROGRAM_GET_DATA]);
    const GetDataProc vertexData =
        reinterpret_cast<GetDataProc>(GrCoreCallbacks[GR_CORE_VERTEX_PROGRAM_GET_DATA]);
    uint32_t size = 0, count = 0;
    const void* data = nullptr;
    const char* const* names = nullptr;
    // Read through the second id, yet the names are the two given first: names are no part of a
    // program's identity.
    pixelData(Id(second), &size, &data, &count, &names);
    ASSERT_EQ(3u, size);
    EXPECT_EQ(3, static_cast<const uint8_t*>(data)[2]);
    ASSERT_EQ(2u, count);
    EXPECT_STREQ("fade", names[1]);
    vertexData(Id(vertex), &size, &data, &count, &names);
    EXPECT_EQ(0u, count);
    // A program without constants reports a null list, not an empty one.
    EXPECT_EQ(nullptr, names);
    EXPECT_ASSERT(vertexData(0, &size, &data, &count, &names), "ptr");
    // &size only serves as a non-null byte pointer: this call fails on its length of 0, the next
    // on one constant with a null list.
    EXPECT_ASSERT(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 0, &size, 0, nullptr), "size");
    EXPECT_ASSERT(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, &size, 1, nullptr),
                  "!constantCount || constants");
}

TEST_F(GrMaterialProgram, ProgramMaterialsCarryProgramIdsInTheirTerminators) {
    HGrMaterialProgram pixel = Program(GR_PROGRAM_PIXEL, {9, 9}, {});
    HGrMaterialProgram vertex = Program(GR_PROGRAM_VERTEX, {8}, {});
    const HGrMaterialProgram pixels[2] = {pixel, pixel};
    // Pass 1 has no vertex program, so its terminator ends in 0xFFFFFFFF where pass 0 has an id.
    const HGrMaterialProgram vertices[2] = {vertex, nullptr};
    const uint32_t counts[2] = {1, 1};
    const HGrTexture textures[2] = {Texture(), Texture()};
    const uint32_t blends[2] = {0, 7};  // opaque: only the first pass decides
    HGrMaterial material = GrMaterialCreateShader(2, pixels, vertices, counts, textures, nullptr, nullptr,
                                                  nullptr, blends, 0, 0);
    m_materials.push_back(material);
    const uint32_t passFlags = IGrMaterialTestPassFlags(material);
    EXPECT_EQ(0x30000000u, passFlags & 0x30000000u);
    EXPECT_EQ(0u, passFlags & 0x4000000u);
    EXPECT_EQ(2u, IGrMaterialTestSortOrder(material));

    using GetPassProc = decltype(&IGrMaterialGetPass);
    const GetPassProc getPass = reinterpret_cast<GetPassProc>(GrCoreCallbacks[GR_CORE_MATERIAL_GET_PASS]);
    GrMaterialStage out[4];
    // Indexed by pass: the room in out on entry, the stage count on return.
    uint32_t status[2] = {4, 4};
    uint32_t flags = 0, targets = 0;
    bool last = false;
    ASSERT_TRUE(getPass(IGrMaterialTestShaderId(material), 1, status, out, &flags, &targets, &last));
    EXPECT_TRUE(last);
    ASSERT_EQ(2u, status[1]);
    EXPECT_EQ(3u, out[0].argBits);
    EXPECT_EQ(1, out[0].texLayer);
    // The stage after the pass's single layer; 7 is the blend given for pass 1.
    const GrMaterialStage terminator = {0x7FFFFFFF, 7,          24,        0,         -1,
                                        0x7FFFFFFF, 0x7FFFFFFF, Id(pixel), 0xFFFFFFFF};
    EXPECT_EQ(0, std::memcmp(&terminator, &out[1], sizeof(terminator)));
    ASSERT_TRUE(getPass(IGrMaterialTestShaderId(material), 0, status, out, &flags, &targets, &last));
    EXPECT_EQ(Id(vertex), out[1].vertexProgram);
}

}  // namespace
