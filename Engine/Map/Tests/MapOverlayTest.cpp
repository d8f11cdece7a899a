// Ground overlays against a recorder of the graphics and surface calls they make.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Model/Model.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/GrRecorder.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The handles are plain numbers cast to pointers. They can be stored, compared and tested for
// null, but must not be dereferenced or passed to the real graphics calls.
template <class H>
H FakeHandle(uintptr_t n) {
    return reinterpret_cast<H>(n);
}

// Constructing the recorder installs it as the graphics of the overlay code and destroying it puts
// null back, so two of them must not live at once. Overlay calls then land in the overrides, which
// write geometry, material and model calls as text into one list, where a test can compare their
// order. Colors and texture transforms go to lists of their own, so setting them does not disturb
// a check that no call was made.
struct OverlayRecorder : IMapOverlayGraphics {
    std::vector<std::string> calls;
    // Materials and models draw their handles from one counter, so no two share a value. Starting
    // at 100 also keeps them apart from the fixed geoset handle 7.
    uintptr_t next = 100;
    bool surface = true;
    struct Transform {
        uint32_t index;
        float sx, sy, c, s, tx, ty;
    };
    std::vector<Transform> transforms;
    std::vector<uint32_t> colors;

    OverlayRecorder() { MapOverlaySetGraphics(this); }
    ~OverlayRecorder() override { MapOverlaySetGraphics(nullptr); }
    HGrTexture TextureDuplicate(HGrTexture t) override { return t; }
    void TextureClose(HGrTexture) override {}
    // One op/flags pair is written per layer, in decimal, so a material of two layers reads like
    // "material 7/2432 15/2458".
    HGrMaterial MaterialCreate(uint32_t layers, const HGrTexture*, const uint32_t* ops, const uint32_t* flags,
                               const int32_t*) override {
        std::string c = "material";
        for (uint32_t i = 0; i < layers; ++i)
            c += " " + std::to_string(ops[i]) + "/" + std::to_string(flags[i]);
        calls.push_back(c);
        return FakeHandle<HGrMaterial>(next++);
    }
    void MaterialClose(HGrMaterial) override {}
    HGrGeoset TerrainCircle(const Circle& c, HGrGeoset, uint32_t*) override {
        calls.push_back("circle " + std::to_string(int(c.radius)));
        return surface ? FakeHandle<HGrGeoset>(7) : nullptr;
    }
    // Corner 2 alone is recorded, which is enough to show both the move and the turn of a
    // rectangle. It is rounded because turned coordinates may come out as 94.9999, which
    // truncation would record as 94.
    HGrGeoset TerrainQuad(const Vec2 corners[4], HGrGeoset, uint32_t*) override {
        calls.push_back("quad " + std::to_string(int(lroundf(corners[2].x))) + " " +
                        std::to_string(int(lroundf(corners[2].y))));
        return surface ? FakeHandle<HGrGeoset>(7) : nullptr;
    }
    HGrGeoset PropSurface(uint32_t plane, const Vec2&, float, HGrGeoset, uint32_t*) override {
        calls.push_back("prop " + std::to_string(plane));
        return nullptr;  // the path map knows no prop of the plane
    }
    HGrModel ModelCreate(HGrGeoset, HGrMaterial, uint32_t) override {
        calls.push_back("model");
        return FakeHandle<HGrModel>(next++);
    }
    // Closing null leaves no entry, so a "close" in the list means that a model existed and was
    // released.
    void ModelClose(HGrModel model) override {
        if (model)
            calls.push_back("close");
    }
    void ModelSetColor(HGrModel, uint32_t color) override { colors.push_back(color); }
    void ModelSetTextureTransform(HGrModel, uint32_t index, float sx, float sy, float c, float s, float tx,
                                  float ty) override {
        transforms.push_back({index, sx, sy, c, s, tx, ty});
    }
};

// The recorder is a member, so it is installed before SetUp runs and stays installed until after
// TearDown has deleted the overlays. What the overlays release while they are deleted therefore
// still reaches the recorder and not real graphics.
class MapOverlayTest : public ::testing::Test {
protected:
    // With no overlays the clock returns to 0.
    void SetUp() override { Collect(0); }
    // Deleting an overlay must also take it off the global list, which the count checks. An
    // overlay that a test creates without passing it to Made would fail here and leak into the
    // next test.
    void TearDown() override {
        for (CMapOverlay* o : m_made)
            delete o;
        EXPECT_EQ(0u, MapOverlaysCount());
    }
    // Hands the overlay to TearDown for deletion and returns it as its object type, so that tests
    // can read its fields directly.
    CMapOverlayObject* Made(CMapOverlay* o) {
        m_made.push_back(o);
        return static_cast<CMapOverlayObject*>(o);
    }
    // Runs one frame: the shared clock advances by the elapsed time, overlays rebuild what is
    // marked, and the models to draw come back in the list.
    MapModelList Collect(float elapsed) {
        MapModelList models;
        MapOverlaysCollectAll(elapsed, &models);
        return models;
    }
    OverlayRecorder gr;
    std::vector<CMapOverlay*> m_made;
};

TEST_F(MapOverlayTest, CreationSetsModeSizeMaterialAndClampsSmallSizes) {
    const uint32_t flags[2] = {0, MAP_OVERLAY_LAYER_OP_ALT | MAP_OVERLAY_LAYER_FLAGS_ALT};
    // The size 0.25 is raised to 1 before the texture scale is derived from it: 1 / (2 * 1) = 0.5.
    // The unraised size would have given 2.
    CMapOverlayObject* o = Made(MapOverlayNew(0.25f, 2, nullptr, flags));
    EXPECT_EQ(1.0f, o->size);
    EXPECT_EQ(0.5f, o->textureScale.x);
    EXPECT_EQ(0xffffffffu, o->color);
    EXPECT_EQ(std::vector<std::string>{"material 7/2432 15/2458"}, gr.calls);
    // This is pi / 4, the same value that the spin test below finds as the angle after one second.
    EXPECT_EQ(0.7853982f, o->layers[1].params[6]);
    CMapOverlayObject* r = Made(MapOverlayNewAt(Rect{0, 0, 30, 0.5f}, 1, nullptr, nullptr));
    EXPECT_EQ(1.0f, r->rect.y1);  // raised to one unit
    // A rectangle's size is half its diagonal, taken after the height was raised: sides of 30 and
    // 1 give sqrt(901) / 2, about 15.
    EXPECT_FLOAT_EQ(sqrtf(901.0f) / 2, r->size);
    EXPECT_FLOAT_EQ(-1.0f, r->textureScale.y);
    // A thin rectangle is widened, but one with no width at all is refused. The refused overlay
    // must not stay on the list either, or the count in TearDown would not be 0.
    EXPECT_ASSERT(MapOverlayNewAt(Rect{0, 0, 0, 1}, 1, nullptr, nullptr),
                  "rect.x0 < rect.x1 && rect.y0 < rect.y1");
}

TEST_F(MapOverlayTest, HiddenOrClearOverlaysKeepTheirRebuildMark) {
    CMapOverlayObject* o = Made(MapOverlayNew(10, 1, nullptr, nullptr));
    MapOverlayMove(o, MapOverlayPosition{5, 6, 0, 0}, Vec2{1, 0});
    // Hiding and an alpha of 0 are tried in turn. Both keep the overlay out of the collected
    // models, and neither may use up the mark, or the overlay would later appear with no model
    // built for its new place.
    MapOverlayHide(o, 1);
    EXPECT_TRUE(Collect(0.1f).Count() == 0);
    MapOverlayHide(o, 0);
    MapOverlayAlpha(o, 0);
    EXPECT_TRUE(Collect(0.1f).Count() == 0);
    EXPECT_TRUE(o->flags & MAP_OVERLAY_FLAG_REBUILD);
    MapOverlayAlpha(o, 255);
    // Creation has already recorded a material, so the list is emptied to leave the calls of the
    // next frame alone. No "close" is expected there because the overlay had no model yet.
    gr.calls.clear();
    EXPECT_EQ(1u, Collect(0.1f).Count());
    EXPECT_EQ((std::vector<std::string>{"circle 10", "model"}), gr.calls);
    EXPECT_FALSE(o->flags & MAP_OVERLAY_FLAG_REBUILD);
    gr.calls.clear();
    Collect(0.1f);
    EXPECT_TRUE(gr.calls.empty());  // nothing moved
    MapOverlaysMarkCameraMoved();
    Collect(0.1f);
    // The surface is asked for first, and then the old model is closed before its replacement is
    // made.
    EXPECT_EQ((std::vector<std::string>{"circle 10", "close", "model"}), gr.calls);
}

TEST_F(MapOverlayTest, UpdateIgnoresTheFourthWordAndRectanglesTurnByTheDirection) {
    CMapOverlayObject* o = Made(MapOverlayNewAt(Rect{-10, -5, 10, 5}, 1, nullptr, nullptr));
    MapOverlayMove(o, MapOverlayPosition{100, 200, 0, 1}, Vec2{0, 1});
    // Cleared by hand without a rebuild, so that the checks below show what the following moves do
    // to the mark and nothing left from earlier.
    o->flags &= ~MAP_OVERLAY_FLAG_REBUILD;
    MapOverlayMove(o, MapOverlayPosition{100, 200, 0, 9}, Vec2{0, 1});
    EXPECT_FALSE(o->flags & MAP_OVERLAY_FLAG_REBUILD);
    // Place and plane are unchanged here. The new direction alone has to set the mark, since it
    // turns the corners of the rectangle.
    MapOverlayMove(o, MapOverlayPosition{100, 200, 0, 9}, Vec2{1, 0});
    EXPECT_TRUE(o->flags & MAP_OVERLAY_FLAG_REBUILD);
    // Drops the material recorded at creation, so that the first entry is the quad. Its corner is
    // 100 - 5 = 95 and 200 + 10 = 210.
    gr.calls.clear();
    Collect(0);
    // corner (x1, y1) = (10, 5) with (d1, d2) = (1, 0): (x - v, y + u)
    EXPECT_EQ("quad 95 210", gr.calls[0]);
}

TEST_F(MapOverlayTest, WithoutASurfaceThereIsNoModel) {
    CMapOverlayObject* o = Made(MapOverlayNew(10, 1, nullptr, nullptr));
    // The third number is the plane. Plane 0 takes its surface from the terrain, while plane 3
    // goes to PropSurface, which returns null in the recorder.
    MapOverlayMove(o, MapOverlayPosition{0, 0, 3, 0}, Vec2{1, 0});
    gr.calls.clear();
    EXPECT_EQ(0u, Collect(0.1f).Count());
    // No circle follows the failed prop lookup, so the overlay does not fall back to the ground,
    // and without a geoset no model is created.
    EXPECT_EQ(std::vector<std::string>{"prop 3"}, gr.calls);
    EXPECT_EQ(nullptr, o->model);
}

TEST_F(MapOverlayTest, ParamsAreValidatedAcrossPulsingLayers) {
    const uint32_t flags[2] = {MAP_OVERLAY_LAYER_PULSE_ALPHA, MAP_OVERLAY_LAYER_PULSE_ALPHA};
    CMapOverlayObject* o = Made(MapOverlayNew(10, 2, nullptr, flags));
    const MapOverlayParam same[2] = {{0, 0, 0.8f}, {1, 0, 0.8f}};
    // Pulsing layers have to agree on this parameter. Setting both to 0.8 in one call passes
    // because the check sees the result of the whole call.
    MapOverlayParams(o, 2, same);
    // Changing layer 1 alone leaves 0.8 on layer 0 against 0.3 on layer 1, which the check
    // refuses.
    const MapOverlayParam differ[1] = {{1, 0, 0.3f}};
    EXPECT_ASSERT(MapOverlayParams(o, 1, differ), "validated");
    // With two layers the valid indices are 0 and 1, so 2 is the first one out of range.
    const MapOverlayParam badLayer[1] = {{2, 0, 0.3f}};
    EXPECT_ASSERT(MapOverlayParams(o, 1, badLayer), "ptr->layer < o->layers.Count()");
}

TEST_F(MapOverlayTest, LayersPulseAndSpinOnTheContainerClock) {
    const uint32_t flags[1] = {MAP_OVERLAY_LAYER_PULSE_ALPHA | MAP_OVERLAY_LAYER_PULSE_SIZE |
                               MAP_OVERLAY_LAYER_SPIN};
    CMapOverlayObject* o = Made(MapOverlayNew(50, 1, nullptr, flags));
    MapOverlayMove(o, MapOverlayPosition{10, 20, 0, 0}, Vec2{1, 0});
    // Half the scale doubles the texture transform, because the same surface then spans twice the
    // texture range. That is the factor 2 in the expected sx below.
    MapOverlayScale(o, 0.5f);
    Collect(1.0f);  // t = 1: alpha phase cos(pi) = -1, full alpha; size phase cos(4 pi) = 1
    ASSERT_EQ(1u, gr.colors.size());
    EXPECT_EQ(0xffffffffu, gr.colors[0]);
    ASSERT_EQ(1u, gr.transforms.size());
    const OverlayRecorder::Transform& t = gr.transforms[0];
    // The size pulse is at phase 1 with an amplitude of 0.1, so g = 2 / 1.8, about 1.11. With the
    // size 50 the base scale is 1 / 100, which makes sx about 0.0222.
    const float g = 2.0f / (2.0f - 2.0f * 0.1f);
    EXPECT_FLOAT_EQ(2.0f * 0.01f * g, t.sx);
    EXPECT_FLOAT_EQ(cosf(0.7853982f), t.c);
    // The translation is the negated position, so the texture turns and scales around the
    // overlay's own center and not around the map's origin.
    EXPECT_FLOAT_EQ(-10.0f, t.tx);
    EXPECT_FLOAT_EQ(-20.0f, t.ty);
    Collect(1.0f);  // t = 2: alpha at 1 - 0.5 = 0.5 of 255
    // Half of 255 is 127.5, which rounds up to 128, or 0x80 in the top byte. The other three bytes
    // keep the overlay's white.
    EXPECT_EQ(0x80ffffffu, gr.colors[1]);
    EXPECT_DOUBLE_EQ(2.0, MapOverlaysClock());
}

TEST(MapOverlaySurface, TheCurrentMapsTerrainGivesCirclesAndQuadsTheirMesh) {
    Testing::PropScope scope;
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    CTerrain* terrain = static_cast<CMap*>(PropGet(MAP_PROP_SLOT))->terrain;
    ASSERT_NE(nullptr, terrain);
    // The chunks of the update's window: all of the default map.
    terrain->update.viewRect =
        TrnChunkRect{0, 0, uint32_t(terrain->chunkDims.x), uint32_t(terrain->chunkDims.y)};
    // The base class is the working implementation, the one the recorder overrides. It finds its
    // terrain through the current map, so a map must be loaded first.
    IMapOverlayGraphics own;
    uint32_t stamp = 0;
    HGrGeoset geoset = own.TerrainCircle(Circle{10.0f, 20.0f, 150.0f}, nullptr, &stamp);
    ASSERT_NE(nullptr, geoset);
    EXPECT_NE(0u, stamp);
    for (const Vec3& p : Testing::GrGeosetPositionsForTest(geoset))
        EXPECT_EQ(-100.0f, p.z);  // the default map's flat ground
    // Handing back the geoset together with its stamp while the terrain is unchanged returns the
    // same geoset, so callers can ask each frame without a rebuild.
    EXPECT_EQ(geoset, own.TerrainCircle(Circle{10.0f, 20.0f, 150.0f}, geoset, &stamp));
    const Vec2 corners[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    geoset = own.TerrainQuad(corners, geoset, &stamp);
    ASSERT_NE(nullptr, geoset);
    // The positions come as a plain triangle list, three to a triangle, so a remainder would mean
    // a cut triangle.
    EXPECT_EQ(Testing::GrGeosetPositionsForTest(geoset).size() % 3, 0u);
    // Off the map: no surface, the previous geoset closed.
    EXPECT_EQ(nullptr, own.TerrainCircle(Circle{1e6f, 0.0f, 10.0f}, geoset, &stamp));
    // The stamp goes back to 0 along with the null result, so the closed geoset cannot be taken
    // for a current one later.
    EXPECT_EQ(0u, stamp);
    MapClose();
    // With no map loaded the call has to return null and not reach for a terrain.
    EXPECT_EQ(nullptr, own.TerrainCircle(Circle{0.0f, 0.0f, 10.0f}, nullptr, &stamp));
}

TEST(MapOverlaySurface, TerrainVerticesAndLinesThroughTheMap) {
    Testing::PropScope scope;
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    Rect rect;
    MapGetRect(&rect);
    TArray<Vec3> vertices;
    // The upper bounds are exclusive: columns 1 and 2 by rows 2, 3 and 4 make six vertices.
    // Columns count from x0 upward and rows from y1 downward, 96 units apart, so the last vertex
    // is column 2, row 4.
    ASSERT_TRUE(MapGetTerrainVertices(MapVertexRect{1, 2, 3, 5}, &vertices));
    ASSERT_EQ(6u, vertices.Count());
    EXPECT_EQ(rect.x0 + 96.0f, vertices[0].x);
    EXPECT_EQ(rect.y1 - 2 * 96.0f, vertices[0].y);
    EXPECT_EQ(rect.x0 + 2 * 96.0f, vertices[5].x);
    EXPECT_EQ(rect.y1 - 4 * 96.0f, vertices[5].y);
    EXPECT_EQ(-100.0f, vertices[5].z);
    EXPECT_FALSE(MapGetTerrainVertices(MapVertexRect{9000, 0, 9001, 1}, &vertices));
    // No chunk is built yet: the line is its two ends.
    TArray<Vec3> line;
    EXPECT_TRUE(MapQueryTerrainLine(Vec2{0, 0}, Vec2{500, 300}, &line));
    ASSERT_EQ(2u, line.Count());
    EXPECT_EQ(500.0f, line[1].x);
    MapClose();
}

// The path map's planes lie on props of the map; a prop whose model the test writes, so that an
// overlay can find that prop's walkable floor.
struct PropModelLayers : Testing::FakeMapLayers {
    HModel model = nullptr;
    // The layers close what they were given through ModelClose below, so each request gets a
    // reference of its own. Returning the plain handle would release the reference the test still
    // holds.
    HModel PropsGetModel(CProps*, uint32_t) override {
        return reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
    }
    // The leading :: is needed, since the bare name would find this member and call itself without
    // end.
    void ModelClose(HModel m) override { ::ModelClose(m); }
};

// A prop whose walkable floor (its collision layer 2) is a 10 x 10 square at the height z.
HModel PropWithFloorAt(Testing::TempDir& dir, float z) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[2] = set.indices[0];
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    // The vertices are a byte buffer, so it is sized in bytes: nine floats take 36.
    set.vertices.resize(sizeof positions);
    memcpy(set.vertices.data(), positions, sizeof positions);
    w.geosets = {set, set};
    w.cylinders = {{0, 40, 120, 0}};
    w.sequences = {{0, 11}};
    Testing::ModelCollisionDesc roof, floor;
    roof.positions = {500, 500, 0, 510, 500, 0, 510, 510, 0};  // far from the overlay
    roof.indices = {0, 1, 2, 0, 2, 1};
    floor.positions = {0, 0, z, 10, 0, z, 10, 10, z, 0, 10, z};
    // Two triangles form the square, and both are listed again with the opposite winding, so the
    // floor can be met from either side.
    floor.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    w.collision = {roof, floor};
    // The height goes into the name, so -60 writes floor60.mdl and each pass of the test has a
    // file of its own.
    const std::string path = dir.File("floor" + std::to_string(int(-z)) + ".mdl");
    EXPECT_TRUE(w.WriteFile(path, 2));
    const std::u16string name = Testing::Wide(path);
    return ModelCreate(name.c_str(), Vec3{0, 0, 0}, 0);
}

// An overlay on a plane above the ground lies on the prop's floor at the altitude of that plane
// at its point, however high the floor is raised.
TEST(MapOverlaySurface, APropsFloorIsFoundAtItsOwnAltitudeHoweverHighItStands) {
    Testing::PropScope scope;
    TimeContextSet(TimeUnixToFileTime(1700000000), 0);  // model files are stamped with the time
    Testing::TempDir dir;
    PropModelLayers layers;
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    IMapOverlayGraphics graphics;
    // Up is -z: the ground lies at -50 and each floor above it.
    for (const float floorZ : {-60.0f, -900.0f, -11990.0f, -12500.0f, -30000.0f}) {
        layers.model = PropWithFloorAt(dir, floorZ);
        ASSERT_NE(layers.model, nullptr);
        layers.propAltitude = floorZ;
        layers.calls.clear();
        uint32_t stamp = 0;
        HGrGeoset surface = graphics.PropSurface(2, Vec2{5, 5}, 3.0f, nullptr, &stamp);
        EXPECT_NE(surface, nullptr) << "a floor at " << floorZ;
        EXPECT_NE(stamp, 0u) << floorZ;
        EXPECT_EQ(1u, layers.CallsOf("PropsQueryAltitude").size()) << "the plane's altitude at the point";
        if (surface) {
            float distance = HUGE_VALF;
            // The ray starts 10 units above the floor and points down along +z, so it must hit at
            // 10. The tolerance covers float rounding, whose step near 30000 is about 0.002.
            EXPECT_TRUE(GrGeosetTestRay(surface, Vec3{5, 5, floorZ - 10}, Vec3{0, 0, 1}, 0.0f, &distance));
            EXPECT_NEAR(10.0f, distance, 1e-2f) << "the floor's own triangles, not the far layer's";
            HandleClose(reinterpret_cast<HandleRec*>(surface));
        }
        ::ModelClose(layers.model);
    }
    MapClose();
    ModelShutdown();
}

}  // namespace
