/*
 * Checks the geometry builders against hand-computed vertices, texture coordinates and index
 * lists, then the calls that turn geometry into models. A geometry test fills a FrameModelGeometry
 * through a builder and reads it back through the helpers at the top. Several tests pass the same
 * object to one builder after another, so a builder must replace what the previous call left
 * there. The model test instead installs a creator callback that records vertex and index counts,
 * and it clears that callback and the art cache again before it ends, because both outlive a
 * single call.
 */
#include "Engine/Frame/FrameModel.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <vector>

namespace {

struct Vtx {
    float x, y, s, t;
};
// Besides copying, this checks that z is 0 on every vertex, so each comparison made through it
// also proves the geometry flat.
std::vector<Vtx> Vertices(const FrameModelGeometry& g) {
    std::vector<Vtx> out;
    for (const FrameVertex& v : g.vertices) {
        EXPECT_EQ(0.0f, v.z);
        out.push_back({v.x, v.y, v.s, v.t});
    }
    return out;
}
std::vector<uint16_t> Indices(const FrameModelGeometry& g) {
    return std::vector<uint16_t>(g.indices.begin(), g.indices.end());
}
void ExpectVertices(const std::vector<Vtx>& expected, const FrameModelGeometry& g) {
    const std::vector<Vtx> got = Vertices(g);
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the end
    // of expected. The calling test still goes on.
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(expected[i].x, got[i].x);
        EXPECT_FLOAT_EQ(expected[i].y, got[i].y);
        EXPECT_FLOAT_EQ(expected[i].s, got[i].s);
        EXPECT_FLOAT_EQ(expected[i].t, got[i].t);
    }
}

TEST(FrameModel, RectanglesAndArtCutsWithHalfTexelInsets) {
    FrameModelGeometry g;
    FrameGeometryRect({10, 20, 30, 60}, {0, 0}, {1, 1}, &g);
    // Vertices come row by row from y0, and t runs against y: the y0 row at 20 has t = 1 and the
    // y1 row at 60 has t = 0.
    ExpectVertices({{10, 20, 0, 1}, {30, 20, 1, 1}, {10, 60, 0, 0}, {30, 60, 1, 0}}, g);
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), Indices(g));

    // Image 5 of 64 x 64 in a 256 x 256 art file sits at (64, 64).
    FrameGeometryArt({0, 0, 64, 64}, {256, 256}, {64, 64}, {64, 64}, &g);
    // The cut spans 64 / 256 = 0.25 to 128 / 256 = 0.5 on both axes. Pulling each side in by half
    // a texel keeps linear filtering from blending in texels of the neighbouring images.
    const float h = 0.5f / 256;
    ExpectVertices({{0, 0, 0.25f + h, 0.5f - h},
                    {64, 0, 0.5f - h, 0.5f - h},
                    {64, 64, 0.5f - h, 0.25f + h},
                    {0, 64, 0.25f + h, 0.25f + h}},
                   g);
    // Art vertices run around the perimeter instead of row by row, so the two triangles share the
    // diagonal 0-2 and need other indices than the plain rectangle to keep the same winding.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2}), Indices(g));
}

// The four grid lines of one axis, from the vertices of the grid's first row or column.
std::vector<float> Column(const FrameModelGeometry& g, bool x, bool coord) {
    std::vector<float> out;
    for (uint32_t k = 0; k < 4; ++k) {
        // The grid is stored in rows of four: vertices 0 to 3 are the first row and give the x
        // lines, while 0, 4, 8 and 12 are the first column and give the y lines.
        const FrameVertex& v = g.vertices[x ? k : k * 4];
        out.push_back(coord ? (x ? v.s : v.t) : (x ? v.x : v.y));
    }
    return out;
}

TEST(FrameModel, ArtGridsKeepTheirBordersAndSplitOverlappingMargins) {
    // The order is x0, y0, x1, y1: a width of 100 is cut at 8 and at 100 - 12 = 88, a height of 50
    // at 4 and at 50 - 6 = 44.
    const float margins[4] = {8, 4, 12, 6};
    const FrameArtDims dims = {64, 32};
    const float hu = 0.5f / 64;
    const float hv = 0.5f / 32;
    FrameModelGeometry g;
    FrameGeometryArtGrid({0, 0, 100, 50}, margins, dims, &g);
    ASSERT_EQ(16u, g.vertices.Count());
    // Four by four lines give 16 shared vertices and nine quads of six indices each, 54 in all.
    ASSERT_EQ(54u, g.indices.Count());
    EXPECT_EQ((std::vector<float>{0, 8, 88, 100}), Column(g, true, false));
    EXPECT_EQ((std::vector<float>{0, 4, 44, 50}), Column(g, false, false));
    const std::vector<float> s = Column(g, true, true);
    EXPECT_FLOAT_EQ(hu, s[0]);
    // Inner lines are scaled into the inset range from hu to 1 - hu, not just shifted: 0.125 x
    // 0.984375 + 0.0078125 = 0.130859375.
    EXPECT_FLOAT_EQ(8.0f / 64 * (1 - 2 * hu) + hu, s[1]);
    EXPECT_FLOAT_EQ((1 - 2 * hu) * (1 - 12.0f / 64) + hu, s[2]);
    EXPECT_FLOAT_EQ(1 - hu, s[3]);
    // The y0 band (4 high) shows the image's last 6 rows; the y1 band its first 4.
    const std::vector<float> t = Column(g, false, true);
    EXPECT_FLOAT_EQ(1 - hv, t[0]);
    EXPECT_FLOAT_EQ((1 - 2 * hv) * (1 - 6.0f / 32) + hv, t[1]);
    EXPECT_FLOAT_EQ(4.0f / 32 * (1 - 2 * hv) + hv, t[2]);
    EXPECT_FLOAT_EQ(hv, t[3]);
    // Quad 0 is the corner at (x0, y0): vertices 0, 1, 4, 5.
    EXPECT_EQ((std::vector<uint16_t>{0, 4, 1, 1, 4, 5}),
              std::vector<uint16_t>(g.indices.begin(), g.indices.begin() + 6));

    // Narrower than m0 + m2: the middle column collapses at 10 x 8 / 20 = 4, no quad inverted.
    FrameGeometryArtGrid({0, 0, 10, 50}, margins, dims, &g);
    EXPECT_EQ((std::vector<float>{0, 4, 4, 10}), Column(g, true, false));
    const std::vector<float> split = Column(g, true, true);
    // When margins are squeezed, each border shows only as many texels as it has units left, 4 of
    // its 8 and 6 of its 12, instead of shrinking the whole border. These cuts take no half-texel
    // inset.
    EXPECT_FLOAT_EQ(4.0f / 64, split[1]);
    EXPECT_FLOAT_EQ(1 - 6.0f / 64, split[2]);
    FrameGeometryArtGrid({0, 0, 100, 5}, margins, dims, &g);
    EXPECT_EQ((std::vector<float>{0, 2, 2, 5}), Column(g, false, false));

    // A mirrored rectangle mirrors the borders.
    FrameGeometryArtGrid({100, 0, 0, 50}, margins, dims, &g);
    // Margins are measured from x0 towards x1 whichever is larger, so the cuts are 100 - 8 = 92
    // and 0 + 12 = 12. The texture lines stay as they were.
    EXPECT_EQ((std::vector<float>{100, 92, 12, 0}), Column(g, true, false));
    EXPECT_FLOAT_EQ(8.0f / 64 * (1 - 2 * hu) + hu, Column(g, true, true)[1]);
}

TEST(FrameModel, OutlinesRepeatTheirPatternEvery32Units) {
    uint32_t row[32];
    // Bit i of the pattern decides pixel i, lowest bit first. A set bit gives the colour and a
    // clear bit gives 0.
    FrameOutlineRow(0xFF102030u, 0x0F0F0F0Fu, row);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ((i % 8) < 4 ? 0xFF102030u : 0u, row[i]) << "4-unit dashes every 8, pixel " << i;
    FrameOutlineRow(0xFF000000u, 0xFFFFFFFFu, row);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(0xFF000000u, row[i]);

    FrameModelGeometry g;
    FrameGeometryOutline({0, 0, 64, 16}, &g);
    // The s coordinate is the distance along an edge divided by 32, so 64 units give 2 and 16
    // units give 0.5. Corners are duplicated because every edge starts again at s = 0.
    ExpectVertices({{0, 0, 0, 0},
                    {64, 0, 2, 0},
                    {0, 16, 0, 0},
                    {64, 16, 2, 0},
                    {0, 0, 0, 0},
                    {0, 16, 0.5f, 0},
                    {64, 0, 0, 0},
                    {64, 16, 0.5f, 0}},
                   g);
    // Each edge is a triangle that repeats its second vertex and so has no area: four edges of
    // three indices make 12.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}), Indices(g));
}

// The recording creator captures nothing and reaches the test's local vector through this pointer,
// which is therefore valid only while that test runs.
std::vector<std::pair<uint32_t, uint32_t>>* s_created;

TEST(FrameModel, ArtMaterialsShareOneTexturePerFileName) {
    struct {
        uint32_t in;
        // The bits 0x12 are added unless 0x100000 is set: 0x180 becomes 0x192, while 0x100001
        // passes unchanged.
        uint32_t out;
    } const args[] = {{0, 0x12}, {0x180, 0x192}, {0x100000, 0x100000}, {0x100001, 0x100001}};
    for (const auto& a : args)
        EXPECT_EQ(a.out, FrameArtArgument(a.in));

    std::vector<std::pair<uint32_t, uint32_t>> created;
    s_created = &created;
    FrameSetModelCreator([](const FrameModelGeometry& g, HGrMaterial material) {
        EXPECT_NE(nullptr, material);
        s_created->push_back({g.vertices.Count(), g.indices.Count()});
        // The count is read after the push, so the first handle is 1 and never null. A null handle
        // would count as a failed creation, as the assertion further down shows.
        return reinterpret_cast<HGrModel>(uintptr_t(s_created->size()));
    });
    // A missing file still gives a material: the core's placeholder texture.
    const float margins[4] = {4, 4, 4, 4};
    EXPECT_NE(nullptr, FrameModelArt({0, 0, 8, 8}, u"ui/Missing.tga", {64, 64}, {0, 0}, {8, 8}, 7, 0));
    EXPECT_NE(nullptr, FrameModelArtGrid({0, 0, 8, 8}, margins, u"UI/MISSING.TGA", {64, 64}, 7, 0));
    EXPECT_NE(nullptr, FrameModelOutline({0, 0, 8, 8}, 0xFFFFFFFFu, 0x0F0F0F0Fu));
    EXPECT_EQ(1u, FrameModelArtCacheCount()) << "names match in any letter case";
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{4, 6}, {16, 54}, {8, 12}}), created);
    FrameSetModelCreator([](const FrameModelGeometry&, HGrMaterial) { return HGrModel(nullptr); });
    EXPECT_ASSERT(FrameModelArt({0, 0, 8, 8}, u"ui/missing.tga", {64, 64}, {0, 0}, {8, 8}, 7, 0), "model");
    FrameSetModelCreator(nullptr);
    FrameModelFreeArtCache();
    EXPECT_EQ(0u, FrameModelArtCacheCount());
}

// A horizontal strip of art turned onto an upright rectangle covers it exactly, its texture
// running up the rectangle, and its triangles keep their winding.
TEST(FrameModel, AQuarterTurnLaysAStripUpAnUprightRectangle) {
    FrameModelGeometry g;
    FrameGeometryArt({0, 0, 40, 4}, {32, 4}, {0, 0}, {32, 1}, &g);
    // The turn rewrites the geometry in place, so the flat original has to be copied first.
    const FrameModelGeometry flat = g;
    // At 4 wide and 40 high this is the strip's 40 x 4 with the sides swapped, so the turn needs
    // no scaling.
    const GrRect upright = {10, 20, 14, 60};
    FrameGeometryQuarterTurn(upright, &g);
    // Twice the signed area of a triangle. Its sign is the winding, which a mirroring would flip
    // and a rotation keeps.
    auto area = [](const FrameModelGeometry& m, uint32_t tri) {
        const FrameVertex& a = m.vertices[m.indices[tri * 3]];
        const FrameVertex& b = m.vertices[m.indices[tri * 3 + 1]];
        const FrameVertex& c = m.vertices[m.indices[tri * 3 + 2]];
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    GrRect bounds = {1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < g.vertices.Count(); ++i) {
        const FrameVertex& v = g.vertices[i];
        bounds = {std::min(bounds.x0, v.x), std::min(bounds.y0, v.y), std::max(bounds.x1, v.x),
                  std::max(bounds.y1, v.y)};
        EXPECT_EQ(flat.vertices[i].s, v.s);
        EXPECT_EQ(flat.vertices[i].t, v.t);
        // The strip's start lies at the bottom and its top edge on the left.
        EXPECT_FLOAT_EQ(upright.y0 + flat.vertices[i].x, v.y);
        // The mapping is (x, y) to (x1 - y, y0 + x): the strip's corner (0, 0) lands on (14, 20)
        // and (40, 4) on (10, 60).
        EXPECT_FLOAT_EQ(upright.x1 - flat.vertices[i].y, v.x);
    }
    EXPECT_EQ(upright.x0, bounds.x0);
    EXPECT_EQ(upright.y0, bounds.y0);
    EXPECT_EQ(upright.x1, bounds.x1);
    EXPECT_EQ(upright.y1, bounds.y1);
    for (uint32_t tri = 0; tri < g.indices.Count() / 3; ++tri)
        EXPECT_EQ(area(flat, tri) > 0, area(g, tri) > 0) << tri;
}

}  // namespace
