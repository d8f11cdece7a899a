// Footprints: the cut pieces checked with Boost.Geometry over a sloped height field and over a
// hilly terrain read from a written map file (areas add up to the quad's, every piece on one
// terrain triangle, every vertex one unit above the ground), the refusals, the per-cell ring and
// the least-recently-drawn cell list, and the visited-spot grid.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AvFootprint.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Testing/GrRecorder.h"
#include "Testing/MapWriter.h"
#include "Testing/PropScope.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <functional>

namespace AvFootprintTestLocal {

namespace {

namespace bg = boost::geometry;
using FpPoint = bg::model::d2::point_xy<double>;
using FpPolygon = bg::model::polygon<FpPoint, false, false>;

float Slope(float x, float y) {
    return 0.25f * x - 0.125f * y + 7.0f * std::sin(x * 0.05f) - 40.0f;
}

class AvFootprint : public AvTest::AvWorld {
protected:
    void SetUp() override {
        AvWorld::SetUp();
        device = GrDeviceCreate(recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(device, nullptr);
        layers.altitudeAt = Slope;
        layers.tileType = 1;  // surface 4 (the fake terrain's second surface)
        MapGetRect(&rect);
        AvFootprintInit();
    }
    void TearDown() override {
        AvFootprintSetCellLimit(0);
        AvFootprintShutdown();
        AvWorld::TearDown();
        Testing::GrTransformResetForTest();
        if (device)
            HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    static void Print(float x, float y, Vec2 facing = {0, 1}, float scale = 1, uint32_t plane = 0) {
        AvFootprintAdd(PathPoint{x, y, plane, nullptr}, Vec3{x, y, Slope(x, y)}, facing, scale, 2);
    }
    static AvFootprintCellInfo Cell(uint32_t index) {
        AvFootprintCellInfo info;
        EXPECT_TRUE(AvFootprintGetCell(index, &info));
        return info;
    }
    Testing::GrRecorder recorder;
    HGrDevice device = nullptr;
    Rect rect = {};
};

// The pieces of the last print: their areas add up to the 7 x 14 quad's at the scale as seen from
// above (the quad lies in the ground's plane at the print, whose normal has the height part
// normalZ), each lies inside one terrain triangle (its tile split by the diagonal from its top
// left corner), and every vertex is one unit above the ground.
void ExpectPiecesFollowTheGround(const std::function<float(float, float)>& ground, float scale,
                                 uint32_t minPieces, uint32_t maxPieces, float normalZ = 1.0f) {
    TArray<Vec3> points;
    TArray<uint32_t> starts;
    AvFootprintLastPieces(&points, &starts);
    EXPECT_GE(starts.Count(), minPieces);
    EXPECT_LE(starts.Count(), maxPieces);
    double total = 0;
    for (uint32_t k = 0; k < starts.Count(); ++k) {
        const uint32_t end = k + 1 < starts.Count() ? starts[k + 1] : points.Count();
        FpPolygon piece;
        double cx = 0, cy = 0;
        for (uint32_t i = starts[k]; i < end; ++i) {
            bg::append(piece.outer(), FpPoint(points[i].x, points[i].y));
            cx += points[i].x;
            cy += points[i].y;
            EXPECT_EQ(ground(points[i].x, points[i].y) - 1.0f, points[i].z);
        }
        bg::correct(piece);
        const double area = bg::area(piece);
        total += area;
        // The terrain triangle of the piece's centre: the tile split by its diagonal.
        cx /= double(end - starts[k]);
        cy /= double(end - starts[k]);
        const double tx = std::floor(cx / 96) * 96, ty = std::floor(cy / 96) * 96;
        FpPolygon triangle;
        if (cx - tx >= cy - ty)
            bg::append(triangle.outer(), std::vector<FpPoint>{{tx, ty}, {tx + 96, ty}, {tx + 96, ty + 96}});
        else
            bg::append(triangle.outer(), std::vector<FpPoint>{{tx, ty}, {tx + 96, ty + 96}, {tx, ty + 96}});
        bg::correct(triangle);
        std::vector<FpPolygon> inside;
        bg::intersection(piece, triangle, inside);
        double insideArea = 0;
        for (const FpPolygon& p : inside)
            insideArea += bg::area(p);
        EXPECT_NEAR(area, insideArea, 1e-3 * scale * scale) << "piece " << k;
    }
    EXPECT_NEAR(98.0 * scale * scale * std::fabs(normalZ), total, 1e-3 * scale * scale);
}

// Prints on a field of pieces: inside one tile, across a grid line, on a corner turned, and large.
struct FpPrintCase {
    float x, y;
    Vec2 facing;
    float scale;
    uint32_t minPieces, maxPieces;
};
constexpr FpPrintCase kFpPrintCases[] = {
    {130, 140, {0, 1}, 1, 1, 2},          // inside one tile: the diagonal at most
    {192, 150, {0, 1}, 1, 2, 6},          // across the line x = 192
    {288, 288, {0.6f, 0.8f}, 1, 4, 16},   // on a tile corner, turned
    {500, 700, {-1, 0.2f}, 3.5f, 3, 64},  // large: several tiles
    {1000, 1000, {0.3f, -0.9f}, 20, 9, 2000},
};

TEST_F(AvFootprint, PiecesCoverTheQuadOnOneTerrainTriangleEachAtGroundLessOne) {
    for (const FpPrintCase& c : kFpPrintCases) {
        SCOPED_TRACE(c.x);
        Print(c.x, c.y, c.facing, c.scale);
        ExpectPiecesFollowTheGround(Slope, c.scale, c.minPieces, c.maxPieces);
    }
}

TEST_F(AvFootprint, WaterPropsOtherPlanesAndTheMapEdgeTakeNoPrint) {
    for (const uint32_t surface : {8u, 12u, 28u, 40u}) {
        layers.tileType = surface;
        Print(300 + 10.0f * float(surface), 300);
    }
    layers.tileType = 1;
    Print(300, 300, {0, 1}, 1, 1);  // a prop's plane
    Print(rect.x1 - 6, 300);        // the print would reach past the map
    Print(rect.x0 + 6.9f, 300);
    EXPECT_EQ(0u, AvFootprintCellCount());
    Print(rect.x0 + 7, 300);
    EXPECT_EQ(1u, AvFootprintCellCount());
    layers.tileType = 44;
    Print(rect.x0 + 17, 300);
    EXPECT_EQ(2u, Cell(0).prints);
}

TEST_F(AvFootprint, OneSpacingServesEveryCharacter) {
    Print(300, 300);
    AvFootprintAdd(PathPoint{302, 301, 0, nullptr}, Vec3{302, 301, Slope(302, 300)}, {1, 0}, 1,
                   1);  // another foot
    EXPECT_EQ(1u, Cell(0).prints);
    Print(303, 300);
    EXPECT_EQ(2u, Cell(0).prints);
}

TEST_F(AvFootprint, AFullCellOverwritesItsOldestPrintsInARing) {
    uint32_t printed = 0;
    for (int i = 0; i < 400; ++i) {
        Print(100 + 4.0f * float(i % 100), 100 + 20.0f * float(i / 100));
        ++printed;
        const AvFootprintCellInfo cell = Cell(0);
        ASSERT_LE(cell.vertexCount, AV_FOOTPRINT_CELL_VERTICES);
        uint32_t held = cell.freeCount;
        for (uint32_t v : cell.printVertices)
            held += v;
        ASSERT_EQ(cell.vertexCount, held) << i;
        for (uint16_t index : cell.indices)
            ASSERT_LT(index, cell.vertexCount) << i;
    }
    const AvFootprintCellInfo cell = Cell(0);
    EXPECT_LT(cell.prints, printed);
    EXPECT_GT(cell.vertexCount, AV_FOOTPRINT_CELL_VERTICES - 40);
}

TEST_F(AvFootprint, ANewCellPastTheLimitDropsTheLeastRecentlyDrawn) {
    // The default map holds four cells: a limit of two shows what the 257th cell does.
    AvFootprintSetCellLimit(2);
    const float x0 = rect.x0 + 100, y0 = rect.y0 + 100;
    Print(x0, y0);
    Print(x0 + 3072, y0);
    EXPECT_EQ(2u, AvFootprintCellCount());
    // Drawing around the cell diagonally before the first moves only the first last.
    AvSetCamera(Vec3{x0 - 3072, y0 - 3072, 0}, Vec3{x0, y0, 0});
    TArray<HGrModel> list;
    AvFootprintCollect(&list);
    EXPECT_EQ(1u, list.Count());
    Print(x0, y0 + 3072);
    AvFootprintSetCellLimit(0);
    EXPECT_EQ(2u, AvFootprintCellCount());
    const AvFootprintCellInfo first = Cell(0), second = Cell(1);
    const int32_t kx = int32_t(std::floor(x0 / 3072)), ky = int32_t(std::floor(y0 / 3072));
    EXPECT_EQ((std::vector<int32_t>{kx, ky, kx, ky + 1}),
              (std::vector<int32_t>{first.keyX, first.keyY, second.keyX, second.keyY}));
}

// The cells drawn are those around the eye; an eye that is no number, infinite or far beyond the
// map (past what a cell index holds) draws none, while one beside the map still draws its edge.
TEST_F(AvFootprint, AnEyeFarOutsideTheMapCollectsNoCell) {
    const float x0 = rect.x0 + 100, y0 = rect.y0 + 100;
    Print(x0, y0);
    ASSERT_EQ(1u, AvFootprintCellCount());
    const float wild[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, 7e12f, -7e12f, rect.x0 - 3 * 3072.0f};
    for (const float w : wild) {
        for (const Vec3& eye : {Vec3{w, y0, -500}, Vec3{x0, w, -500}}) {
            AvSetCamera(eye, Vec3{x0, y0, 0});
            TArray<HGrModel> list;
            AvFootprintCollect(&list);
            EXPECT_EQ(0u, list.Count()) << eye.x << ", " << eye.y;
        }
    }
    AvSetCamera(Vec3{rect.x0 - 1000, y0, -500}, Vec3{x0, y0, 0});
    TArray<HGrModel> list;
    AvFootprintCollect(&list);
    EXPECT_EQ(1u, list.Count());
}

TEST_F(AvFootprint, TheTrailKeepsOneSpotASquareAndSpotsFarApart) {
    uint32_t columns = 0, rows = 0;
    const uint16_t* grid = AvGetTrailGrid(&columns, &rows);
    ASSERT_TRUE(grid);
    EXPECT_EQ(uint32_t(std::floor((rect.x1 - rect.x0) / 1152)) + 1, columns);
    EXPECT_EQ(uint32_t(std::floor((rect.y1 - rect.y0) / 1152)) + 1, rows);
    const float l = rect.x0, t = rect.y0;
    AvTrailGridMark({l + 100, t + 200});
    EXPECT_EQ(0x8000 | 10 << 6 | 5, grid[0]);
    AvTrailGridMark({l + 1000, t + 200});  // the same square
    AvTrailGridMark({l + 1200, t + 200});  // the next square, too near the spot
    EXPECT_EQ(0, grid[1]);
    AvTrailGridMark({l + 1300, t + 200});  // 1200 away
    EXPECT_EQ(0x8000 | 10 << 6 | 8, grid[1]);
    AvTrailGridMark({rect.x1, t + 200});  // the right and bottom edges are outside
    AvTrailGridMark({l + 3000, rect.y1});
    AvTrailGridMark({l - 1, t + 200});
    uint32_t spots = 0;
    for (uint32_t i = 0; i < columns * rows; ++i)
        spots += grid[i] != 0;
    EXPECT_EQ(2u, spots);
}

// ---- On a terrain read from a map file ----

constexpr uint32_t FP_TEST_MAP_ID = 0x2345;

// Prints on the map core's own terrain: a map file written with hills of height coefficients,
// loaded from the default archive and triangulated by a map update.
class AvFootprintTerrain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        device = GrDeviceCreate(recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(device, nullptr);

        // Every 4 x 4-tile block its own level and tilt.
        std::vector<int16_t> coefficients(64 * 16, 0);
        for (uint32_t block = 0; block < 64; ++block) {
            int16_t* c = &coefficients[block * 16];
            c[0] = int16_t(int32_t(block * 37 % 11) * 30 - 150);
            c[1] = int16_t(40 - int32_t(block % 5) * 20);
            c[4] = int16_t(int32_t(block % 3) * 25 - 30);
            c[5] = 15;
        }
        Testing::TerrainStrip terrain;
        terrain.coefficients = {coefficients};
        Testing::MapParamsFixture params;
        params.rect[0] = params.rect[1] = 0;
        params.rect[2] = params.rect[3] = 3072;
        char16_t member[3];
        MakeArchiveFilePath(FP_TEST_MAP_ID, member);
        Testing::MapWriter writer;
        writer.Data(0, 1, Testing::MapHeaderChunk()).Data(12, 1, Testing::MapParamsChunk(params, member));
        writer.Data(3, 1, Testing::ZnChunkWriter().SaveStripped());
        writer.Data(4, 1, Testing::PropsChunkWriter().SaveStripped());
        writer.Data(2, 1, Testing::WriteTerrainStrip(terrain));
        const Testing::Bytes bytes = writer.Save(3);
        ASSERT_EQ(1u, MapBloat(FP_TEST_MAP_ID, uint32_t(bytes.size()), bytes.data()));
        ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));
        Vec3 dir;
        MapUpdate(0.1f, Vec3{1536, 1536, -2000}, Vec3{1536, 1600, 0}, Vec3{0, 0, -1}, &dir);
        AvFootprintInit();
    }
    void TearDown() override {
        AvFootprintShutdown();
        if (MapIsCreated())
            MapClose();
        Testing::GrTransformResetForTest();
        if (device)
            HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    static float Ground(float x, float y) { return MapGetAltitude(PathPoint{x, y, 0, nullptr}, 1); }

    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::TempArchive m_archive;
    Testing::GrRecorder recorder;
    HGrDevice device = nullptr;
};

TEST_F(AvFootprintTerrain, PiecesFollowTheTerrainsTrianglesOneUnitAboveIt) {
    // The terrain is hilly where the prints fall: the ground differs at the quad's corners.
    EXPECT_NE(Ground(130, 140), Ground(500, 700));
    for (const FpPrintCase& c : kFpPrintCases) {
        SCOPED_TRACE(c.x);
        AvFootprintAdd(PathPoint{c.x, c.y, 0, nullptr}, Vec3{c.x, c.y, Ground(c.x, c.y)}, c.facing, c.scale,
                       2);
        Vec3 n = {0, 0, -1};
        MapGetSurfaceNormal(PathPoint{c.x, c.y, 0, nullptr}, 0, &n);
        EXPECT_LT(std::fabs(n.z), 0.999f) << "the ground slopes at the print";
        // A slope shortens the quad seen from above, so it may cross fewer lines than on the flat.
        ExpectPiecesFollowTheGround(Ground, c.scale, 1, c.maxPieces, n.z);
    }
    EXPECT_EQ(1u, AvFootprintCellCount());
}

}  // namespace

}  // namespace AvFootprintTestLocal
