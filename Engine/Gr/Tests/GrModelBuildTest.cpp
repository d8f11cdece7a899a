// Ready-made geometry down to its texture coordinates, and single-colour textures and materials
// (their blocks read back by libsquish).
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/Tests/GrModelFixture.h"

#include <squish.h>

#include <cmath>
#include <cstring>

namespace {

// Checks the vertices, indices and texture coordinates of built boxes, discs, cylinders, rings and
// rectangles, then the DXT blocks of single-colour textures and the sort orders of single-colour
// materials. Data finds the mesh behind a geoset handle, or behind the first submodel of a model,
// and Vertices and Indices copy it out for comparison. BuiltVertex has to match the memory layout
// of GR_BUILDER_FVF, eight floats with no gaps, because vertices are copied and compared as bytes.
// Many comparisons are exact, so expected values are computed in single precision too.
struct BuiltVertex {
    float x, y, z, nx, ny, nz, u, v;
};

class GrModelBuild : public GrTest::GrModelFixture {
protected:
    // The reference leads into the geoset, so it is good only while the handle is open; creating
    // through Keep holds it until TearDown.
    static const CGrGeosetData& Data(HGrGeoset geoset) {
        return *static_cast<CGrGeoset*>(IGrIdFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET))->m_data;
    }
    static const CGrGeosetData& Data(HGrModel model) { return *Object(model)->m_submodel[0].geoset->m_data; }
    static std::vector<BuiltVertex> Vertices(const CGrGeosetData& data) {
        // The copy below assumes this format, at 32 bytes a vertex. EXPECT_EQ is used because
        // ASSERT_EQ cannot return from a function that has a result.
        EXPECT_EQ(GR_BUILDER_FVF, data.m_vertexFvf);
        std::vector<BuiltVertex> v(data.m_vertexCount);
        std::memcpy(v.data(), data.m_vertices, v.size() * sizeof(BuiltVertex));
        return v;
    }
    static std::vector<uint16_t> Indices(const CGrGeosetData& data) {
        return std::vector<uint16_t>(data.m_index, data.m_index + data.m_indexCount);
    }
};

TEST_F(GrModelBuild, BoxesFollowTheirTable) {
    // Three different side lengths, so that swapped axes show. The two z faces have a centre and
    // four corners each, the four sides four corners each: 2 * 5 + 4 * 4 = 26 vertices. The
    // indices are 2 * 4 * 3 for the fans and 4 * 2 * 3 for the sides, 48 in all.
    const CGrGeosetData& data = Data(Keep(GrGeosetCreateBox(Vec3{0, 0, 0}, Vec3{2, 4, 6})));
    const std::vector<BuiltVertex> v = Vertices(data);
    ASSERT_EQ(26u, v.size());
    ASSERT_EQ(48u, data.m_indexCount);
    const struct {
        uint32_t vertex;
        BuiltVertex expected;
    } rows[] = {
        {0, {1, 2, 0, 0, 0, -1, 0, 0}},         {3, {2, 4, 0, 0, 0, -1, 0.5f, 0.25f}},
        {5, {1, 2, 6, 0, 0, 1, 0, 1}},          {9, {0, 4, 6, 0, 0, 1, 0.75f, 0.75f}},
        {12, {0, 0, 6, 0, -1, 0, 0, 0.75f}},    {15, {2, 4, 0, 1, 0, 0, 0.5f, 0.25f}},
        {19, {0, 4, 0, 0, 1, 0, 0.75f, 0.25f}}, {23, {0, 0, 0, -1, 0, 0, 1, 0.25f}},
        {25, {0, 0, 6, -1, 0, 0, 1, 0.75f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.vertex);
        // Compares bits, so a -0 where the table has 0 would fail.
        EXPECT_EQ(0, std::memcmp(&row.expected, &v[row.vertex], sizeof(BuiltVertex)));
    }
    const std::vector<uint16_t> indices = Indices(data);
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2}),
              std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
    EXPECT_EQ((std::vector<uint16_t>{22, 23, 24, 24, 23, 25}),
              std::vector<uint16_t>(indices.end() - 6, indices.end()));
    // A box of one point is 26 vertices at that point; an inverted one asserts.
    const std::vector<BuiltVertex> point =
        Vertices(Data(Keep(GrGeosetCreateBox(Vec3{1, 1, 1}, Vec3{1, 1, 1}))));
    for (const BuiltVertex& p : point)
        EXPECT_TRUE(p.x == 1 && p.y == 1 && p.z == 1);
    EXPECT_ASSERT(GrGeosetCreateBox(Vec3{1, 0, 0}, Vec3{0, 1, 1}), "maxPoint.x >= minPoint.x");
}

TEST_F(GrModelBuild, DiscsFanAroundTheirCentre) {
    HGrModel disc = Keep(GrModelCreateDisc(Vec3{1, 2, 3}, 2.0f, 3, 1, Material(2)));
    const CGrGeosetData& data = Data(disc);
    // Three triangles around vertex 0. The last, {0, 1, 3}, goes back to vertex 1, so the rim
    // needs no second vertex at the seam and there are 1 + 3 vertices.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}), Indices(data));
    const std::vector<BuiltVertex> v = Vertices(data);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(0.5f, v[0].u);
    // The angle advances by 6.2831855 / 3 in single precision.
    const float step = 6.2831855f / 3.0f;
    // v[1] is at angle 0, so v[3], the third on the rim, is two steps on.
    const float a = step + step;
    EXPECT_EQ(1.0f + 2.0f * std::cos(a), v[3].x);
    EXPECT_EQ(2.0f + 2.0f * std::sin(a), v[3].y);
    EXPECT_EQ(0.5f - 0.5f * std::sin(a), v[3].v);
    // Mode 0 uses the bare cosine and sine as coordinates, which puts the centre at 0; mode 1
    // above puts it at 0.5.
    HGrModel plain = Keep(GrModelCreateDisc(Vec3{0, 0, 0}, 1.0f, 4, 0, Material(2)));
    EXPECT_EQ(0.0f, Vertices(Data(plain))[0].u);
    EXPECT_EQ(1.0f, Vertices(Data(plain))[1].u);  // (cos 0, sin 0)
    EXPECT_ASSERT(GrModelCreateDisc(Vec3{}, 1.0f, 2, 0, Material(2)), "rings >= 3");
}

TEST_F(GrModelBuild, CylindersCloseTheirSeam) {
    // Each rim has 4 + 1 vertices, the last at the place of the first but with u at 1. The top is
    // 0 to 5, the bottom 6 to 11 and the side 12 to 21, 22 in all. The indices are 12 for the top,
    // 12 for the bottom and 24 for the side, which gives the offsets used below.
    HGrModel model = Keep(GrModelCreateCylinder(Vec3{0, 0, 0}, 1.0f, GrRange{0, 2}, 4, Material(2)));
    const CGrGeosetData& data = Data(model);
    const std::vector<BuiltVertex> v = Vertices(data);
    ASSERT_EQ(22u, v.size());
    ASSERT_EQ(48u, data.m_indexCount);
    // Three floats, so positions only: the texture coordinates differ across the seam.
    EXPECT_EQ(0, std::memcmp(&v[1], &v[5], 3 * sizeof(float)));  // a_n is exactly 0 again
    EXPECT_EQ(0.75f, v[1].v);                                    // v_top at height 2, radius 1
    EXPECT_EQ(0.25f, v[7].v);                                    // v_bottom
    EXPECT_EQ(1.0f, v[5].u);
    EXPECT_EQ(0.0f, v[6].z);    // the bottom centre
    EXPECT_EQ(1.0f, v[12].nx);  // side normals point out
    const std::vector<uint16_t> indices = Indices(data);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), std::vector<uint16_t>(indices.begin(), indices.begin() + 3));
    // Wound the other way from the top's {0, 1, 2}, since the bottom faces the opposite direction.
    EXPECT_EQ((std::vector<uint16_t>{6, 8, 7}),
              std::vector<uint16_t>(indices.begin() + 12, indices.begin() + 15));
    EXPECT_EQ((std::vector<uint16_t>{12, 13, 14, 14, 13, 15}),
              std::vector<uint16_t>(indices.begin() + 24, indices.begin() + 30));
    EXPECT_ASSERT(GrGeosetCreateCylinder(Vec3{}, 1.0f, GrRange{0, 1}, 2), "rings >= 3");
}

TEST_F(GrModelBuild, RingsCloseAnEllipsoidSeenFromInside) {
    // Five rows of five vertices, 25 in all, and 4 * 4 * 6 = 96 indices. Row 0 is the top pole,
    // v[5] to v[9] the first ring, v[10] to v[14] the equator and v[24] the end of the far pole.
    HGrModel model = Keep(GrModelCreateRings(GR_RINGS_ELLIPSOID, 10.0f, 4.0f, 4, Material(2)));
    const CGrGeosetData& data = Data(model);
    const std::vector<BuiltVertex> v = Vertices(data);
    ASSERT_EQ(25u, v.size());
    EXPECT_EQ(96u, data.m_indexCount);
    EXPECT_EQ(-4.0f, v[0].z);  // the top pole
    EXPECT_EQ(1.0f, v[0].nz);  // normals point inward
    EXPECT_NEAR(4.0f, v[24].z, 1e-5f);
    EXPECT_EQ(0, std::memcmp(&v[5], &v[9], 3 * sizeof(float)));  // the seam closes exactly
    EXPECT_NEAR(10.0f, v[10].x, 1e-5f);                          // the equator, angle 0
    EXPECT_EQ(-1.0f, v[10].nx);
    EXPECT_EQ(0.5f, v[10].v);
    EXPECT_EQ(1.0f, v[14].u);
    EXPECT_ASSERT(GrModelCreateRings(GR_RINGS_ELLIPSOID, 1, 1, 2, Material(2)), "rings >= 3");
    // The largest value allowed, 254, gives 255 * 255 = 65025 vertices, within reach of 16-bit
    // indices. 255 would give 65536, a count that no longer fits in 16 bits.
    EXPECT_ASSERT(GrModelCreateRings(GR_RINGS_ELLIPSOID, 1, 1, 255, Material(2)), "rings < 255");
    EXPECT_ASSERT(GrModelCreateRings(1, 1, 1, 8, Material(2)), "shape == GR_RINGS_ELLIPSOID");
}

TEST_F(GrModelBuild, QuadsMapTheirTextureModes) {
    const struct {
        uint32_t mode;
        // Four u, v pairs in vertex order. Mode 1 runs from 0 to 1 with v falling as y grows; mode
        // 0 runs from -1 to 1 with both rising.
        float uv[8];
    } cases[] = {{1, {0, 1, 0, 0, 1, 1, 1, 0}}, {0, {-1, -1, -1, 1, 1, -1, 1, 1}}};
    for (const auto& c : cases) {
        const CGrGeosetData& data = Data(Keep(GrGeosetCreateRect(GrRect{1, 2, 3, 4}, 7.0f, c.mode)));
        const std::vector<BuiltVertex> v = Vertices(data);
        ASSERT_EQ(4u, v.size());
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(c.uv[2 * i], v[i].u) << c.mode << " " << i;
            EXPECT_EQ(c.uv[2 * i + 1], v[i].v) << c.mode << " " << i;
            EXPECT_EQ(7.0f, v[i].z);
        }
        EXPECT_EQ(3.0f, v[2].x);
        EXPECT_EQ(4.0f, v[1].y);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), Indices(data));
    }
}

// The colour texture's three levels name one block; libsquish decodes it to 16 equal texels, no
// further from the colour than libsquish's own fit of it.
TEST_F(GrModelBuild, ColourTexturesAreOneBlockThatLibsquishReadsBack) {
    const GrColor colors[] = {0x00123456, 0xFF123456, 0xFFFFFFFF, 0xFF000000,
                              0x80FF8000, 0x01ABCDEF, 0xFE7F7F7F};
    for (GrColor color : colors) {
        SCOPED_TRACE(testing::Message() << std::hex << color);
        HGrTexture texture = Keep(GrTextureCreateColor(color));
        const CIGrTexture2dData* data = static_cast<const CIGrTexture2dData*>(IGrTextureDataOf(texture));
        const uint32_t alpha = color >> 24;
        // DXT1 can hold fully opaque or fully transparent texels; alphas in between need the alpha
        // block of DXT5.
        ASSERT_EQ(alpha == 0 || alpha == 255 ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5, data->m_format);
        ASSERT_EQ(3u, data->m_levels);
        const int flags = data->m_format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5;
        const uint32_t blockBytes = data->m_format == GR_FORMAT_DXT1 ? 8 : 16;
        // A level of 4 x 4 texels or smaller still takes one whole block, so the same block can
        // serve every level.
        for (uint32_t level = 1; level < 3; ++level)
            EXPECT_EQ(0, std::memcmp(data->m_bits[0], data->m_bits[level], blockBytes));
        uint8_t rgba[64];
        squish::Decompress(rgba, data->m_bits[0], flags);
        if (alpha == 0) {
            // Equal endpoints select DXT1's three-colour mode, where index 3 is transparent black.
            // A block of all ones has index 3 in every texel and decodes to zeros.
            const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            EXPECT_EQ(0, std::memcmp(ones, data->m_bits[0], 8));
            for (uint8_t value : rgba)
                EXPECT_EQ(0, value);
            // The colour under a zero alpha is not kept (0x00123456 reads back as 0), so there is
            // no error to compare.
            continue;
        }
        // libsquish's fit of the same 16 texels, for the error to compare with.
        uint8_t source[64];
        for (uint32_t i = 0; i < 16; ++i) {
            // GrColor holds alpha in its top byte, then red, green and blue; libsquish takes bytes
            // in the order red, green, blue, alpha.
            source[4 * i] = uint8_t(color >> 16);
            source[4 * i + 1] = uint8_t(color >> 8);
            source[4 * i + 2] = uint8_t(color);
            source[4 * i + 3] = uint8_t(alpha);
        }
        // Sized for a DXT5 block; DXT1 fills only the first 8 bytes.
        uint8_t theirs[16];
        squish::Compress(source, theirs, flags | squish::kColourClusterFit);
        uint8_t theirRgba[64];
        squish::Decompress(theirRgba, theirs, flags);
        int ourError = 0, theirError = 0;
        for (uint32_t i = 0; i < 64; ++i) {
            // rgba[i % 4] is the same channel of the first texel, so all 16 texels must be equal.
            EXPECT_EQ(rgba[i % 4], rgba[i]) << "texel " << i / 4;
            ourError += std::abs(int(rgba[i]) - int(source[i]));
            theirError += std::abs(int(theirRgba[i]) - int(source[i]));
        }
        EXPECT_LE(ourError, theirError);
    }
}

TEST_F(GrModelBuild, ColourMaterialsLoadOpaqueColoursAndBlendTheRest) {
    // Only a full alpha loads, at order 2. Alpha 0 blends like 0x80 does and sorts at 11.
    const struct {
        GrColor color;
        uint32_t sortOrder;
        bool translucent;
    } cases[] = {{0xFF808080, 2, false}, {0x80808080, 11, true}, {0x00000000, 11, true}};
    for (const auto& c : cases) {
        HGrMaterial material = Keep(GrMaterialCreateColor(c.color));
        EXPECT_EQ(c.sortOrder, IGrMaterialTestSortOrder(material)) << std::hex << c.color;
    }
    // Texture flags reach the texture; a transfer flag is never taken for the aliased levels.
    HGrTexture texture = Keep(GrTextureCreateColorEx(0xFF00FF00, GR_TEXTURE_TRANSFER_OWNERSHIP | 0x8));
    EXPECT_EQ(0x8u, static_cast<const CIGrTexture2dData*>(IGrTextureDataOf(texture))->m_flags & 0x8u);
    HGrTextureCube cube = Keep(GrTextureCubeCreateColor(0x80FF0000, 0));
    EXPECT_NE(nullptr, cube);
}

}  // namespace
