// The map API on the thread's current map, with the layers recorded: loading and falling back,
// the per-frame update, the queries, the path calls and the preferences.
#include "Engine/Map/Map.h"

#include "Base/Os/Syscall.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/MapData.h"
#include "Engine/Map/MapOverlay.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using Testing::Bytes;

class MapApiTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the map still finds its property context
    // and the recording layers while it closes. The check is needed because some tests close the
    // map themselves or end without one.
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
    }
    // Loads a map file written to a plain path.
    bool LoadFile(const Bytes& bytes, std::u16string* name = nullptr) {
        // The path is the same on each call, so a second load within one test overwrites the first
        // file.
        const std::string path = m_dir.File("fixture.map");
        Testing::WriteFileBytes(path, bytes);
        const std::u16string wide = Testing::Wide(path);
        if (name)
            *name = wide;
        return MapLoad(wide.c_str(), 0, nullptr, nullptr);
    }
    // Reads the slot of whichever property context is current, so the result changes with
    // PropContextSet. A pointer kept from here goes stale once the map is closed or replaced by
    // another load.
    CMap* Current() { return static_cast<CMap*>(PropGet(MAP_PROP_SLOT)); }

    // Members are destroyed in reverse order of declaration, so the property context, declared
    // first, outlives the layers, the log and the temporary directory.
    Testing::PropScope m_scope;
    Testing::FakeMapLayers m_layers;
    Testing::LogCapture m_log;
    Testing::TempDir m_dir;
};

TEST_F(MapApiTest, NullNameMakesTheDefaultMapWithoutReadingAFile) {
    std::vector<float> reports;
    // The lambda captures nothing and so converts to a plain function pointer; the vector reaches
    // it through the user pointer instead.
    EXPECT_TRUE(MapLoad(
        u"(null)", 0,
        [](uint32_t, void* user, float v) { static_cast<std::vector<float>*>(user)->push_back(v); },
        &reports));
    ASSERT_TRUE(MapIsCreated());
    Rect rect;
    MapGetRect(&rect);
    // The default map is a square centred on the origin, from -3072 to 3072 on both axes, 6144
    // units a side.
    EXPECT_EQ(-3072.0f, rect.x0);
    EXPECT_EQ(3072.0f, rect.y1);
    EXPECT_EQ(0x03000020u, Current()->params.flags);
    // Asking for the default map by name is not a failure, so the line that marks a fallback must
    // be absent. The fallback tests below look for that same line.
    EXPECT_FALSE(m_log.Contains("Creating default map"));
    EXPECT_EQ(19u, reports.size());  // one report per chunk of the client list
    EXPECT_EQ("MapVisReset", m_layers.calls.front());
    // The string "(null)" is a valid request, but a null pointer is a caller's error and asserts.
    EXPECT_ASSERT(MapLoad(nullptr, 0, nullptr, nullptr), "filename");
}

TEST_F(MapApiTest, NewMapExistsBeforeTheOldOneIsFreed) {
    ASSERT_TRUE(LoadFile(Testing::MapClientFixture(u"first")));
    CMap* first = Current();
    // Without this, the first load's calls would be found first and the order below would compare
    // the wrong load.
    m_layers.calls.clear();
    ASSERT_TRUE(LoadFile(Testing::MapClientFixture(u"second")));
    // Both maps are alive at the same moment, so their addresses must differ. Had the old one been
    // freed first, the allocator could have handed the same address out again.
    EXPECT_NE(first, Current());
    const Calls& calls = m_layers.calls;
    // Gives the index of the first matching call, so two indexes compare as earlier and later.
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("OccludersLoad"), at("OccludersDestroy"));
    EXPECT_LT(at("PropsImport 0"), at("PropsDestroy"));
    // The new map's material quality stands after the old map is gone.
    EXPECT_EQ(1u, m_layers.materialQuality);
    MapClose();
    EXPECT_FALSE(MapIsCreated());
    // Counts the layer objects still alive: the close must release those of the second map, and
    // the second load those of the first.
    EXPECT_EQ(0u, m_layers.livingObjects);
    EXPECT_EQ("SndStopAll 500", m_layers.CallsOf("SndStopAll").at(0));
}

TEST_F(MapApiTest, PlainFileThatFailsFallsBackWithoutRebloating) {
    Bytes broken = Testing::MapClientFixture(u"x");
    broken.resize(broken.size() - 1);  // the last chunk is cut: it goes missing, the file still opens
    // The occluder layer refuses to load, which is what turns this load into a failed one.
    m_layers.failing = {"OccludersLoad"};
    std::u16string name;
    // MapLoad returns true even though the named map failed, because the default map took its
    // place. The return value alone does not tell a caller which map it got; the log and the map's
    // rect do.
    ASSERT_TRUE(LoadFile(broken, &name));
    EXPECT_TRUE(m_log.Contains("failed to load"));
    EXPECT_TRUE(m_log.Contains("Creating default map"));
    // Bloating again needs a stripped stream to start from, and a plain file has none, so the load
    // goes straight to the default map.
    EXPECT_FALSE(m_log.Contains("Attempting to re-bloat"));
    Rect rect;
    MapGetRect(&rect);
    EXPECT_EQ(3072.0f, rect.x1);
    // CallsOf matches by prefix, so "TrnCreate" also counts the TrnCreateEmpty calls. Taking those
    // away must leave exactly one plain TrnCreate, the broken map's own terrain: with one of each,
    // 2 - 1 - 1 is 0. The counts are unsigned, so too few would wrap to a huge number and fail as
    // well.
    EXPECT_EQ(0u, m_layers.CallsOf("TrnCreate").size() - m_layers.CallsOf("TrnCreateEmpty").size() - 1);
    // Cleared so that the fallback line found below belongs to the missing file and not to the
    // broken one.
    m_log.Clear();
    const std::u16string missing = Testing::Wide(m_dir.File("absent.map"));
    EXPECT_TRUE(MapLoad(missing.c_str(), 0, nullptr, nullptr));
    EXPECT_TRUE(m_log.Contains("Creating default map"));
}

// An archive member whose bloated stream does not load is bloated again from its stripped stream,
// once.
class MapArchiveTest : public MapApiTest {
protected:
    // Opens an archive in the temporary directory for reading and writing, makes it the default
    // one and builds the name under which MapLoad finds the member FILE_ID.
    void SetUp() override {
        uint32_t error = 0;
        const std::u16string path = Testing::Wide(m_dir.File("data.dat"));
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        // The default archive is the process's, set from the default context.
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        // Back to the test's own context, so that the map loaded later lands in the slot that
        // Current reads.
        PropContextSet(m_scope.Context());
        MakeArchiveFilePath(FILE_ID, m_member);
    }
    // The I/O layer ends at process exit, after the property context's event context is gone.
    void TearDown() override {
        // The map goes first, while the archive is still open and the test's context is current.
        // The archive handle is then closed under the default context, the one it was registered
        // from.
        MapApiTest::TearDown();
        PropContextSet(nullptr);
        HandleClose(m_archive);
        PropContextSet(m_scope.Context());
    }
    // Writes one stream of the archive member: stream 0 holds the stripped map, stream 1 the
    // bloated one that is loaded at run time. The ASSERT leaves this helper alone, so the test
    // goes on after a failed open.
    void Write(uint8_t stream, const Bytes& bytes) {
        uint32_t error = 0;
        HFile file = ArchiveFileOpen(m_archive, FILE_ID, stream, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        // Closed here, so the stream is finished before a load opens it.
        HandleClose(file);
    }
    static constexpr FileId FILE_ID = 0x1234;
    HArchive m_archive = nullptr;
    char16_t m_member[3] = {};
};

TEST_F(MapArchiveTest, BrokenBloatedStreamIsRebloatedOnce) {
    Write(0, Testing::MapClientFixture(m_member, 1));
    // Five bytes are far too few for a map, so the first attempt to load stream 1 must fail and
    // send the load to stream 0.
    Write(1, Bytes{'f', 'f', 'l', 'h', 3});
    // Sets what the terrain layer produces when it bloats. The same three bytes must turn up in
    // the loaded terrain below, which shows that the load used the fresh bloat.
    m_layers.bloatOutput["TrnBloat"] = {1, 2, 3};
    ASSERT_TRUE(MapLoad(m_member, 0, nullptr, nullptr));
    EXPECT_TRUE(m_log.Contains("Map file '0x001234' failed to load.  Attempting to re-bloat."));
    EXPECT_FALSE(m_log.Contains("Creating default map"));
    EXPECT_EQ(0x11111111u, Current()->params.guid[0]);
    EXPECT_EQ((Bytes{1, 2, 3}), Testing::FakeMapLayers::Object(Current()->terrain)->bytes);

    // A map that fails again after its bloat ends in the default map, bloated only once.
    MapClose();
    // The bloated stream is broken again, so this load starts from the same state as the first one
    // and again has to bloat.
    Write(1, Bytes{'f', 'f', 'l', 'h', 3});
    // This layer fails on each attempt, before and after the bloat, so bloating cannot rescue the
    // map.
    m_layers.failing = {"OccludersLoad"};
    m_log.Clear();
    m_layers.calls.clear();
    ASSERT_TRUE(MapLoad(m_member, 0, nullptr, nullptr));
    // One call shows that the second failure does not start another round; without that limit a
    // map that cannot load would be bloated for ever.
    EXPECT_EQ(1u, m_layers.CallsOf("TrnBloat").size());
    EXPECT_TRUE(m_log.Contains("Map '0x001234' failed to load"));
    EXPECT_TRUE(m_log.Contains("Creating default map"));
}

TEST_F(MapArchiveTest, DownloadedMapIsBloatedIntoItsRunTimeStream) {
    const Bytes stripped = Testing::MapClientFixture(m_member, 1);
    // Takes the stripped bytes from memory and returns 1 on success, 0 on failure. Nothing was
    // written to the archive beforehand, so the stream read back below comes from this call.
    EXPECT_EQ(1u, MapBloat(FILE_ID, uint32_t(stripped.size()), stripped.data()));
    uint32_t error = 0;
    HFile file = ArchiveFileOpen(m_archive, FILE_ID, 1, FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    uint32_t bytes = 0;
    // The buffer belongs to the caller and goes back through FileFreeData, with the file it came
    // from, before that file is closed.
    void* data = FileReadAll(file, &bytes);
    EXPECT_EQ(3u, RiffGetType(bytes, data));
    FileFreeData(file, data);
    HandleClose(file);
    // A map whose layers cannot bloat is refused.
    m_layers.failing = {"PropsBloat"};
    EXPECT_EQ(0u, MapBloat(FILE_ID, uint32_t(stripped.size()), stripped.data()));
    // So is one whose run-time stream the disk refused, with a line that says so.
    m_layers.failing = {};
    m_log.Clear();
    // Makes the first pwrite fail with ENOSPC, as on a full disk. The layers bloat without trouble
    // this time, so the refusal can come from the write alone.
    OsSyscallFailNth(OS_SYSCALL_PWRITE, 1, ENOSPC, true);
    EXPECT_EQ(0u, MapBloat(FILE_ID, uint32_t(stripped.size()), stripped.data()));
    // Reset straight after the call, so that the injected failure does not reach later writes.
    OsSyscallReset();
    EXPECT_TRUE(m_log.Contains("Map '0x001234' could not be written"));
}

TEST_F(MapApiTest, PropOperationsByKeyReachOnlyPropsThatCarryIt) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    // One prop is known: key 77 stands for prop 4. Key 78 is left out, so looking it up finds
    // nothing.
    m_layers.propKeys = {{77, 4}};
    m_layers.calls.clear();
    MapPropResetTexture(77, 2);
    MapPropPlaySequence(77, 5, 1);
    MapPropResetTexture(78, 2);
    MapPropPlaySequence(78, 5, 1);
    MapSetPropPathEnabled(78, 1, 1);
    MapSetPropPathEnabled(77, 1, 0);  // the prop has no plane on that layer
    m_layers.planeOfProp = 3;
    MapSetPropPathEnabled(77, 1, 0);
    // Each operation looks its key up afresh. For 78 the lookup is the end of it: three lookups
    // with nothing after them. For 77 the path call also asks for the prop's plane on layer 1; the
    // first time there is none and it stops there, the second time plane 3 is found and switched
    // off.
    EXPECT_EQ((Calls{"PropsFindByKey 77", "PropsResetTexture 4 2", "PropsFindByKey 77",
                     "PropsPlaySequence 4 5 1", "PropsFindByKey 78", "PropsFindByKey 78", "PropsFindByKey 78",
                     "PropsFindByKey 77", "PathGetPlaneOfProp 4 1", "PropsFindByKey 77",
                     "PathGetPlaneOfProp 4 1", "PathSetPlaneEnabled 3 0"}),
              m_layers.calls);
    EXPECT_EQ(std::u16string(u"prop"), MapGetPropName(4));
    EXPECT_TRUE(MapPathIsValidPoint(PathPoint{0, 0, 0, nullptr}));
    EXPECT_TRUE(MapPathContainsPoint(PathPoint{0, 0, 0, nullptr}));
}

TEST_F(MapApiTest, CurrentMapBelongsToThePropertyContext) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    PropContext* other = PropContextCreate(PROP_CONTEXT_EMPTY);
    PropContextSet(other);
    EXPECT_FALSE(MapIsCreated());
    // The test's context is made current again before the other one is destroyed, so the current
    // context is not pulled away from under the thread.
    PropContextSet(m_scope.Context());
    PropContextDestroy(other);
    EXPECT_TRUE(MapIsCreated());
}

TEST_F(MapApiTest, UpdateCallsTheLayersInOrder) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    m_layers.calls.clear();
    Vec3 dir;
    // Eye and target are 1000 apart in y and in z, so the unit view direction is (0, 0.7071,
    // 0.7071). Up is negative z: heights grow downwards in number. The tolerance allows for the
    // fast square root.
    MapUpdate(0.5f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    EXPECT_NEAR(0.7071, dir.y, 0.01);
    // Copied, because one entry is replaced before the comparison and the recorded list is cleared
    // later.
    Calls first = m_layers.calls;
    ASSERT_EQ(19u, first.size());
    // The listener is 360 units back from the target along the view (within the fast root's error).
    const std::string listener = first[16];
    // The coordinates carry the fast root's rounding, so the arguments are dropped for the exact
    // comparison and checked by distance further down.
    first[16] = "SndSetListener";
    EXPECT_EQ("MapSoundUpdate 0,1000,0", first[0]);
    EXPECT_EQ("EnvUpdate", first[1].substr(0, 9));
    // The order matters because later steps use earlier results: the water level 7 read first is
    // passed to ShrUpdate, the light parameters go to the terrain textures and the shore, and the
    // listener is set before SndUpdate runs.
    EXPECT_EQ((Calls{"MapWaterGetLevel", "ShrUpdate 0.5 7", "EnvGetWaterLevel",
                     "MapVisUpdate 0,0,-1000 water -12", "MapVisSetAllVisible", "GrDevicePresent",
                     "EnvGetLightParams", "EnvGetSunDirection", "TrnTexSetLight 4 0.75 1 0.25",
                     "ShrSetLight 4 0.75 1 0.25", "TrnUpdateView 1", "EnvGetFogDistance", "PropsUpdate 5000",
                     "ZnUpdate", "SndSetListener", "SndUpdate", "MapOverlaysCameraMoved"}),
              Calls(first.begin() + 2, first.end()));
    float lx, ly, lz;
    ASSERT_EQ(3, std::sscanf(listener.c_str(), "SndSetListener %f,%f,%f", &lx, &ly, &lz));
    // Measures from the target (0, 1000, 0), not from the eye. The exact listener would be near
    // (0, 745.4, -254.6), which is 360 units away; the bounds 355 and 361 leave room for the fast
    // root.
    const float back = std::sqrt(lx * lx + (1000 - ly) * (1000 - ly) + lz * lz);
    EXPECT_LE(back, 361.0f);
    EXPECT_GE(back, 355.0f);

    // The same camera again: no overlay mark, the terrain updates in part when visibility changed.
    m_layers.calls.clear();
    m_layers.visChanged = 1;
    MapUpdate(0.5f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, -1}, &dir);
    EXPECT_TRUE(m_layers.CallsOf("MapOverlaysCameraMoved").empty());
    // Presenting the device and making everything visible belong to the new map's first update;
    // the second one must do neither.
    EXPECT_TRUE(m_layers.CallsOf("GrDevicePresent").empty());
    EXPECT_TRUE(m_layers.CallsOf("MapVisSetAllVisible").empty());
    // The argument was 1 in the first update, a full one, and is 0 here for a partial one.
    EXPECT_EQ((Calls{"TrnUpdateView 0"}), m_layers.CallsOf("TrnUpdateView"));
    // Up alone changes: the overlays are marked. Inactive: the listener sits at the eye.
    m_layers.calls.clear();
    MapDeactivate();
    MapUpdate(0.5f, Vec3{0, 0, -1000}, Vec3{0, 1000, 0}, Vec3{0, 0, 1}, &dir);
    EXPECT_EQ(1u, m_layers.CallsOf("MapOverlaysCameraMoved").size());
    // The space at the end of the filter closes the last coordinate, so the prefix cannot match a
    // longer number.
    EXPECT_EQ(1u, m_layers.CallsOf("SndSetListener 0,0,-1000 ").size());
    // These four calls come from MapDeactivate, which runs before the update in the same
    // recording.
    EXPECT_EQ((Calls{"TrnSetBudget 1", "PropsEnable 0", "ZnEnable 0", "MapSoundEnable 0,1"}),
              Calls(m_layers.calls.begin(), m_layers.calls.begin() + 4));
    EXPECT_EQ(3u, Current()->frameCount);
}

TEST_F(MapApiTest, AltitudeIsClampedOneUnitInsideAndNaNTakesABound) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    float altitude = 1.0f;
    Vec3 normal;
    EXPECT_EQ(1, MapQueryAltitude(PathPoint{100, 200, 0, nullptr}, 5.0f, &altitude, &normal));
    EXPECT_EQ(-50.0f, altitude);
    EXPECT_FALSE(m_log.Contains("MapQueryAltitude()"));
    struct Case {
        float x, y;
        const char* query;
    } cases[] = {
        {5000, 0, "TrnQueryAltitude 3071.000000,0.000000"},
        {-5000, -9000, "TrnQueryAltitude -3071.000000,-3071.000000"},
        {std::numeric_limits<float>::quiet_NaN(), 10, "TrnQueryAltitude -3071.000000,10.000000"},
        {3072, std::numeric_limits<float>::quiet_NaN(), "TrnQueryAltitude 3071.000000,-3071.000000"},
    };
    // The map ends at 3072 and the limit is one unit inside, 3071: x 5000 becomes 3071, y -9000
    // becomes -3071, and x 3072, exactly on the edge, moves in as well. NaN compares false with
    // everything, so it needs a defined result; here it becomes the lower bound.
    for (const Case& c : cases) {
        m_layers.calls.clear();
        m_log.Clear();
        MapQueryAltitude(PathPoint{c.x, c.y, 0, nullptr}, 0.0f, &altitude, nullptr);
        // A bad point is reported and then still queried at its clamped place, so the caller gets
        // a height. The null normal shows that this output may be left out.
        EXPECT_EQ((Calls{c.query}), m_layers.calls) << c.query;
        EXPECT_TRUE(m_log.Contains("MapQueryAltitude() invalid params point=(")) << c.query;
        // One line for each query, even where both coordinates are out of range.
        EXPECT_EQ(1u, m_log.Lines().size());
    }
    m_layers.terrainFound = false;
    EXPECT_EQ(0, MapQueryAltitude(PathPoint{0, 0, 0, nullptr}, 0.0f, &altitude, nullptr));
    // On failure the output is set to 0 and not left at its old value, which was -50 from the
    // queries above.
    EXPECT_EQ(0.0f, altitude);
}

TEST_F(MapApiTest, PropPlanesTakeTheHigherSurface) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    float altitude = 0.0f;
    Vec3 normal = {1, 1, 1};
    // Plane 0 is the terrain; a higher plane number stands for a surface on a prop. The terrain is
    // queried first and its height -50 is handed to the prop query. Since z points down, the
    // smaller number is the higher surface.
    EXPECT_EQ(1, MapQueryAltitude(PathPoint{0, 0, 2, nullptr}, 9.0f, &altitude, &normal));
    EXPECT_EQ(-80.0f, altitude);  // min(-50, -80)
    EXPECT_EQ(-1.0f, normal.z);
    EXPECT_EQ((Calls{"PropsQueryAltitude 3 1 -50.000000"}), m_layers.CallsOf("PropsQueryAltitude"));
    // Now the prop's surface lies below the terrain, -20 against -50, so the terrain's height
    // wins.
    m_layers.propAltitude = -20.0f;
    MapQueryAltitude(PathPoint{0, 0, 2, nullptr}, 9.0f, &altitude, nullptr);
    EXPECT_EQ(-50.0f, altitude);
    m_layers.propPlaneFound = false;
    // With a plane number that leads to no prop plane the query fails as a whole; it does not fall
    // back to the terrain height.
    EXPECT_EQ(0, MapQueryAltitude(PathPoint{0, 0, 2, nullptr}, 9.0f, &altitude, nullptr));
    m_layers.propPlaneFound = true;
    m_layers.propAltitudeFound = false;
    EXPECT_EQ(0, MapQueryAltitude(PathPoint{0, 0, 2, nullptr}, 9.0f, &altitude, nullptr));
    // MapGetAltitude has no separate result for failure: it returns 0 where the query found
    // nothing. Plane 0 does not depend on the prop settings and still gives -50.
    EXPECT_EQ(0.0f, MapGetAltitude(PathPoint{0, 0, 2, nullptr}, 9.0f));
    EXPECT_EQ(-50.0f, MapGetAltitude(PathPoint{0, 0, 0, nullptr}, 9.0f));
}

TEST_F(MapApiTest, SurfaceTypesFromPropModelsAndTerrainTiles) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    struct Case {
        uint32_t flags;
        int32_t type;
    } props[] = {{0x100 | 0x10, 28}, {0x10 | 0x80, 40}, {0x80, 12}, {0x1, 0}};
    // The flags are weighed in combination. 0x80 alone gives 12, but together with 0x10 it gives
    // 40, and 0x10 with 0x100 gives 28. A model with none of these bits has surface 0.
    for (const Case& c : props) {
        m_layers.geometryFlags = c.flags;
        EXPECT_EQ(c.type, MapGetSurfaceType(PathPoint{0, 0, 1, nullptr})) << std::hex << c.flags;
    }
    EXPECT_EQ(0u, m_layers.modelsOpen);  // every model handle was closed
    m_layers.propModel = false;
    EXPECT_EQ(0, MapGetSurfaceType(PathPoint{0, 0, 1, nullptr}));
    const Case tiles[] = {{0x00, 4}, {0x03, 4}, {0x3c, 0x3c}, {0x14 | 0x40, 0x14}};
    // Here the flags field holds the terrain's tile type. Bits 0x3c carry the surface: 0x54 & 0x3c
    // is 0x14. Where those bits are all clear, as in 0x00 and 0x03, the result is 4.
    for (const Case& c : tiles) {
        m_layers.tileType = c.flags;
        EXPECT_EQ(c.type, MapGetSurfaceType(PathPoint{0, 0, 0, nullptr})) << std::hex << c.flags;
    }
    m_layers.tileFound = false;
    // A point with no tile gives 0, which differs from the 4 of a tile without surface bits.
    EXPECT_EQ(0, MapGetSurfaceType(PathPoint{0, 0, 0, nullptr}));
}

TEST_F(MapApiTest, SegmentsLineOfSightAndElementSizes) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    Vec3 hit = {1, 1, 1};
    uint32_t plane = 9;
    // The outputs start at odd values to show that a miss clears them: plane goes from 9 to 0 and
    // hit from (1, 1, 1) to zero. The props are searched up to a distance of 25000.
    EXPECT_EQ(0, MapIntersectSegment(Vec3{0, 0, -10}, Vec3{0, 0, 1}, &hit, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_EQ(0.0f, hit.x);
    EXPECT_EQ((Calls{"PropsIntersect 25000.000000"}), m_layers.CallsOf("PropsIntersect"));
    float fraction = 0.0f;
    m_layers.calls.clear();
    // Both ends are the same point, so the answer is false without a call to any layer.
    EXPECT_FALSE(MapTestLineOfSight(Vec3{1, 2, 3}, Vec3{1, 2, 3}, 0x10, &fraction, 0.0f));
    EXPECT_TRUE(m_layers.calls.empty());
    // With one unit between the ends the layers are asked, StTestLine first and then the terrain.
    EXPECT_FALSE(MapTestLineOfSight(Vec3{1, 2, 3}, Vec3{4, 2, 3}, 0x10, &fraction, 0.0f));
    EXPECT_EQ((Calls{"StTestLine", "TrnIntersectSegmentPoints"}), m_layers.calls);
    Vec2 size;
    EXPECT_EQ(3072.0f, MapGetElementSize(&size, 0)->x);
    EXPECT_EQ(96.0f, MapGetElementSize(&size, 1)->y);
    EXPECT_ASSERT(MapGetElementSize(&size, 2), "element < MAP_ELEMENTS");
}

TEST_F(MapApiTest, PathDistanceIsSymmetricAndBounded) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    const PathPoint a = {0, 0, 0, nullptr}, near = {0.5f, 0.5f, 0, nullptr}, far = {300, 400, 0, nullptr};
    // The points are sqrt(0.25 + 0.25), about 0.707, apart. That close, the straight distance is
    // the answer and the planner is not asked.
    EXPECT_FLOAT_EQ(std::sqrt(0.5f), MapPathDistance(a, near, 100, 0));
    EXPECT_TRUE(m_layers.CallsOf("PathFind").empty());
    // A result of limit + 1 means "farther than the limit or out of reach": here 100 + 1. Callers
    // can test for a distance above their limit.
    EXPECT_EQ(101.0f, MapPathDistance(a, far, 100, 0));  // no path
    EXPECT_EQ((Calls{"PathFind 600 20"}), m_layers.CallsOf("PathFind"));
    // The last argument asks for the straight distance, which is 500 for (300, 400). It is over
    // the limit of 100 and so becomes 101 too.
    EXPECT_EQ(101.0f, MapPathDistance(a, far, 100, 1));  // straight, capped
    m_layers.pathResult = {{300, 0, 0, nullptr}};
    // The path bends at (300, 0): 300 units to the bend and 400 on to the goal make 700, not the
    // straight 500. The reverse query adds the same two legs.
    EXPECT_EQ(700.0f, MapPathDistance(a, far, 1000, 0));
    EXPECT_EQ(700.0f, MapPathDistance(far, a, 1000, 0));
    // 700 is over this limit of 600, so the result is 601.
    EXPECT_EQ(601.0f, MapPathDistance(a, far, 600, 0));
    // Equal y: ordered by x, so both directions search from the same end.
    m_layers.calls.clear();
    const PathPoint left = {-10, 5, 0, nullptr}, right = {10, 5, 0, nullptr};
    EXPECT_EQ(MapPathDistance(left, right, 1000, 0), MapPathDistance(right, left, 1000, 0));
}

TEST_F(MapApiTest, PathsOfZeroLengthAndStraightWalksToTheGoal) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    PathPoint points[8];
    uint32_t count = 0;
    const PathPoint start = {10, 20, 0, nullptr};
    // A direction of zero length gives a path of one point, the start itself, so count is 1 and
    // not 0.
    MapFindPath(start, Vec2{0, 0}, 0, 8, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(10.0f, points[0].x);
    // Start and goal share x and y but not the plane. The single point returned is the goal's,
    // with plane 3.
    MapFindPathTo(start, PathPoint{10, 20, 3, nullptr}, 100, 8, &count, points);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(3u, points[0].plane);
    EXPECT_ASSERT(MapFindPath(start, Vec2{1, 0}, 0, 0, &count, points), "maxCount");

    // A straight walk that reaches the goal ends on it, folding points already there.
    m_layers.dirResult = {{40, 20, 0, nullptr}, {50, 20, 0, nullptr}, {50.4f, 20, 0, nullptr}};
    // The walk passes (40, 20), then (50, 20) and (50.4, 20). The last two are at the goal or
    // within half a unit of it and are folded into the goal, which leaves (40, 20) and (50, 20).
    MapFindPathTo(start, PathPoint{50, 20, 0, nullptr}, 100, 8, &count, points);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(50.0f, points[1].x);
    EXPECT_TRUE(m_layers.CallsOf("PathFind").empty());
    // Stopped short: the planner takes over.
    m_layers.dirResult = {{30, 20, 0, nullptr}};
    // The straight walk stops at x 30, 20 units short of the goal, so PathFind is called, once.
    MapFindPathTo(start, PathPoint{50, 20, 0, nullptr}, 100, 8, &count, points);
    EXPECT_EQ(1u, m_layers.CallsOf("PathFind").size());
    MapFindPath(start, Vec2{3, 4}, 1, 8, &count, points);
    // The direction (3, 4) is 5 long and the walk is asked for 5.5, a little farther than the
    // request.
    EXPECT_EQ("PathDir 5.500000 1", m_layers.CallsOf("PathDir").back());
}

TEST_F(MapApiTest, HighDetailSwitchesEveryLayerOnce) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    m_layers.calls.clear();
    // Any value other than 0 counts as on: 7 is stored and returned as 1.
    EXPECT_EQ(1u, MapSetPref(MAP_PREF_HIGH_DETAIL, 7));
    EXPECT_EQ(
        (Calls{"EnvSetFogDistanceScale 1.550000", "ZnSetDetail 2", "PropsSetDetail 2", "TrnSetDetail 2",
               "TrnSetLodFactor terrain 10.000000", "ModelForceFullDetail 1", "ModelSuppressImpostors 1"}),
        m_layers.calls);
    m_layers.calls.clear();
    // 7 was already reduced to 1, so this is no change and no layer is called.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_TRUE(m_layers.calls.empty());
    MapClose();
    m_layers.calls.clear();
    // The preference outlives the map, so switching it off still reaches the layers; the terrain
    // is then passed as none. This also restores the setting for the tests that follow.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ("TrnSetLodFactor none 1.000000", m_layers.calls.at(4));
    EXPECT_EQ("ModelSuppressImpostors 0", m_layers.calls.at(6));
    EXPECT_EQ(2u, MapGetPref(MAP_PREF_REFLECTIONS));
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    EXPECT_EQ(3u, MapGetPref(MAP_PREF_REFLECTIONS));
    EXPECT_EQ("TrnSetPref 1 3", m_layers.calls.back());
    // Puts back the value read above, because reflections are a setting that later render tests
    // depend on.
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    // High detail can be set but not read back: MapGetPref has no case for it.
    EXPECT_ASSERT(MapGetPref(MAP_PREF_HIGH_DETAIL), "No valid case for switch variable 'pref'");
}

TEST(MapExpandMaskTest, BytesBecomeRedLevels) {
    const uint8_t same[] = {0, 1, 5, 0};
    uint16_t out[16];
    MapExpandMask({2, 2}, same, {2, 2}, out);
    // Any nonzero byte counts as set, so 1 and 5 both give 30720, which is 15 << 11.
    EXPECT_EQ((std::vector<uint16_t>{0, 30720, 30720, 0}), std::vector<uint16_t>(out, out + 4));
    const uint8_t row[] = {1, 0, 1};
    MapExpandMask({3, 1}, row, {4, 1}, out);
    // Each output cell averages the source it covers. Going from 3 to 4 cells, each spans 0.75 of
    // a source cell: the second covers 0.75 to 1.5, of which 0.25 is set, so 0.25 / 0.75 is a
    // third of 15, and 5 << 11 is 10240.
    EXPECT_EQ((std::vector<uint16_t>{30720, 10240, 10240, 30720}), std::vector<uint16_t>(out, out + 4));
    const uint8_t one[] = {1};
    MapExpandMask({1, 1}, one, {4, 4}, out);
    for (uint16_t v : out)
        EXPECT_EQ(30720, v);
    EXPECT_ASSERT(MapExpandMask({3, 1}, row, {3, 1}, out), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    // A width of 2 passes the power-of-two check and then fails this one: a mask can be enlarged
    // or kept, not shrunk.
    EXPECT_ASSERT(MapExpandMask({3, 1}, row, {2, 1}, out),
                  "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
}

TEST_F(MapApiTest, MissionStartsAndCamera) {
    ASSERT_TRUE(LoadFile(Testing::MapClientFixture(u"m")));
    EXPECT_EQ(1u, MapGetMissionStartCount(0));
    EXPECT_EQ(100.0f, MapGetMissionStart(0, 0)->x);
    // An index past the end gives null, while a type out of range, checked below, asserts. Callers
    // can walk the starts until they get null.
    EXPECT_EQ(nullptr, MapGetMissionStart(0, 1));
    EXPECT_EQ(1u, MapGetMissionStartCount(2));
    EXPECT_ASSERT(MapGetMissionStartCount(3), "type < MAP_MISSION_START_TYPES");
    Vec3 eye, target;
    MapGetMissionCamera(&eye, &target);
    EXPECT_EQ(-3.0f, eye.z);
    EXPECT_EQ(6.0f, target.z);
    m_layers.calls.clear();
    MapSetTerrainBudget(2);
    MapEnableTerrainUpdates(0);
    EXPECT_EQ(7.0f, MapGetWaterLevel());
    EXPECT_EQ((Calls{"TrnSetBudget 2", "TrnEnableUpdates 0", "MapWaterGetLevel"}), m_layers.calls);
    MapApplyTerrainPrefs();
    MapToggleTerrainDebug();
    MapVertexRect rect;
    EXPECT_EQ(65u, MapGetTerrainVertexRect(&rect)->x1);
    uint32_t tileCount = 0;
    EXPECT_EQ(4u, MapGetTerrainTiles(&tileCount)[1]);
    EXPECT_EQ(2u, tileCount);
    MapGetTerrainHeightCursor(nullptr, MapVertexRect{1, 2, 3, 4});
    MapGetTerrainByteCursor(nullptr, MapVertexRect{1, 2, 3, 4});
    EXPECT_EQ(nullptr, MapGetTerrainLight(MapVertexCoord{5, 6}));
    MapSetSightState(9, 1);
    MapShowOccluders();
    // The first three calls were compared above, so the check starts after them.
    EXPECT_EQ((Calls{"TrnApplyPrefs", "TrnToggleDebug", "TrnGetVertexRect", "TrnGetTiles",
                     "TrnInitHeightCursor 1,2,3,4", "TrnInitByteCursor", "TrnGetChunkLight 5,6",
                     "StSetState 9 1", "OccludersShow"}),
              Calls(m_layers.calls.begin() + 3, m_layers.calls.end()));
    // Cuts the list back to those three calls, so the same offset picks out what MapActivate does.
    m_layers.calls.resize(3);
    MapActivate();
    // Activating undoes the settings made above: the budget goes from 2 back to 0 and the terrain
    // updates are switched on again.
    EXPECT_EQ(
        (Calls{"TrnSetBudget 0", "TrnEnableUpdates 1", "PropsEnable 1", "ZnEnable 1", "MapSoundEnable 1,1"}),
        Calls(m_layers.calls.begin() + 3, m_layers.calls.end()));
    MapSetMissionId(42);
    EXPECT_EQ(42, MapGetMissionId());
    EXPECT_TRUE(MapPathChecksumOk());
}

}  // namespace

namespace {

class MapRenderTest : public MapApiTest {
protected:
    // The one update gives the map its camera, at (0, 0, -100) looking at (10, 20, 0), and sets
    // the frame count to 1; the render passes below take both from the map.
    void SetUp() override {
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        Vec3 dir;
        MapUpdate(0.1f, Vec3{0, 0, -100}, Vec3{10, 20, 0}, Vec3{0, 0, -1}, &dir);
        m_layers.calls.clear();
    }
};

TEST_F(MapRenderTest, MainPassCollectsTheLayersThenTheSkyAroundTheViewer) {
    MapModelList models, extra;
    uint32_t clear = 9, color = 0;
    MapRenderModels(0.25f, &models, &extra, &clear, &color);
    // Seven layers collect first, one model each, so the first frustum call covers 7 models and
    // the second the empty extra list. The sky and the water model follow with their own view and
    // frustum call for 2, which makes the 9 models counted below.
    EXPECT_EQ((Calls{"PropsCollectModels 0 frame 1 extra",
                     "EnvGetWindStrength",
                     "ZnCollectModels 0 wind 0.5 frame 1",
                     "MapOverlaysCollect",
                     "TrnCollectModels 0",
                     "ShrCollectModels",
                     "PathCollectModels",
                     "OccludersCollectModels",
                     "OccludersApply 0,0,-100",
                     "GrModelSetFrustum 7",
                     "GrModelSetFrustum 0",
                     "ModelViewPush",
                     "GrSetViewLookAt 0,0,-100 to 10,20,0 up 0,0,-1",
                     "EnvAddRenderModels",
                     "MapWaterAddRenderModel",
                     "GrModelSetFrustum 2",
                     "EnvSelectLightZone 2",
                     "GrModelSetCurrentLightZone 2",
                     "EnvSelectLightZone 0",
                     "ModelViewPop",
                     "EnvGetFogColor"}),
              m_layers.calls);
    EXPECT_EQ(9u, models.Count());
    // With water visible the caller is told to clear, and to the fog colour.
    EXPECT_EQ(1u, clear);
    EXPECT_EQ(0xFF102030u, color);

    // Without visible water: no shore, no water model, no clear; the debug display adds its models.
    m_layers.visAnyVisible = 0;
    Vec3 dir;
    // Another update runs so that the new visibility takes effect, which also raises the frame
    // number to 2.
    MapUpdate(0.1f, Vec3{0, 0, -100}, Vec3{10, 20, 0}, Vec3{0, 0, -1}, &dir);
    MapSetPref(MAP_PREF_DEBUG, 1);
    m_layers.calls.clear();
    models.Clear();
    MapRenderModels(0.25f, &models, nullptr, &clear, &color);
    // Switched off before the checks, since preferences outlast the map.
    MapSetPref(MAP_PREF_DEBUG, 0);
    EXPECT_EQ(0u, clear);
    EXPECT_TRUE(m_layers.CallsOf("ShrCollectModels").empty());
    EXPECT_TRUE(m_layers.CallsOf("MapWaterAddRenderModel").empty());
    EXPECT_EQ((Calls{"MapVisAddDebugModels 0", "MapVisAddDebugModels 1"}),
              m_layers.CallsOf("MapVisAddDebugModels"));
    EXPECT_EQ("PropsCollectModels 0 frame 2", m_layers.calls.front());
    // A caller that asks whether to clear must also take the colour.
    EXPECT_ASSERT(MapRenderModels(0, &models, nullptr, &clear, nullptr), "!clear || clearColor");
}

TEST_F(MapRenderTest, ReflectionPassFollowsTheLevelAndTheWaterMask) {
    HGrModel agents[2] = {reinterpret_cast<HGrModel>(uintptr_t(0x1000)),
                          reinterpret_cast<HGrModel>(uintptr_t(0x2000))};
    // The camera is mirrored in the water plane at level 7, so z becomes 2 * 7 - z: the eye goes
    // from -100 to 114 and the target from 0 to 14. Two agents and one model each from props,
    // zones and terrain make 5; the sky brings the list given to the water to 6. The occluders are
    // still applied from the unmirrored eye.
    MapBuildRenderModels(0.25f, 2, agents);
    EXPECT_EQ((Calls{"EnvGetWaterFlag", "EnvGetWaterFlags", "MapWaterGetLevel", "ModelViewPush",
                     "GrSetViewLookAt 0,0,114 to 10,20,14 up 0,0,-1",
                     "ModelSetView 0,0,114 dir 0.09759,0.19518,-0.9759", "PropsCollectModels 1 frame 1",
                     "EnvGetWindStrength", "ZnCollectModels 1 wind 0.5 frame 1", "TrnCollectModels 1",
                     "OccludersApply 0,0,-100", "GrModelSetFrustum 5",
                     "GrSetViewLookAt 0,0,114 to 10,20,14 up 0,0,-1", "EnvAddRenderModels",
                     "GrModelSetFrustum 1", "MapWaterRenderReflection 6", "ModelViewPop"}),
              m_layers.calls);
    // Reflection level 1 with the terrain bit: the terrain alone; level 0: nothing but the sky.
    struct Case {
        uint32_t level, mask;
        Calls collected;
    } cases[] = {
        {1, 0x7, {"TrnCollectModels 1"}},
        {0, 0x7, {}},
        {3,
         0x0,
         {"PropsCollectModels 1 frame 1", "ZnCollectModels 1 wind 0.5 frame 1", "TrnCollectModels 1"}},
        {2, 0x1, {}},
    };
    // Level 3 takes in the three layers even with an empty mask, while level 2 with the mask 0x1
    // takes in none of them.
    for (const Case& c : cases) {
        MapSetPref(MAP_PREF_REFLECTIONS, c.level);
        m_layers.waterFlags = c.mask;
        m_layers.calls.clear();
        MapBuildRenderModels(0.25f, 2, agents);
        Calls collected;
        for (const std::string& call : m_layers.calls)
            if (call.find("CollectModels") != std::string::npos)
                collected.push_back(call);
        EXPECT_EQ(c.collected, collected) << c.level << " " << c.mask;
    }
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    // No water flag: nothing at all.
    m_layers.waterFlag = 0;
    m_layers.calls.clear();
    MapBuildRenderModels(0.25f, 0, nullptr);
    EXPECT_EQ((Calls{"EnvGetWaterFlag"}), m_layers.calls);
}

}  // namespace

namespace {

// The program's own layers while the features are not built: a real map's first layer chunk fails
// with one line and the default map stands in.
TEST_F(MapApiTest, PropColourAndHandlerReachOnlyPropsThatCarryTheKey) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    m_layers.propKeys = {{77, 4}};
    m_layers.calls.clear();
    const PropColor color = {1.0f, 0.5f, 0.25f, 2.0f, 3.0f};
    // Stands in for a handler. It just has to be a pointer other than null, as the recorded call
    // notes its presence and nothing here reads through it.
    const PropHandler* handler = reinterpret_cast<const PropHandler*>(&color);
    MapSetPropColor(77, color);
    MapSetPropColor(78, color);
    MapSetPropHandler(77, 1, handler);
    MapSetPropHandler(77, 0, handler);  // off removes whatever handler is passed
    MapSetPropHandler(78, 1, handler);
    EXPECT_EQ((Calls{"PropsFindByKey 77", "PropsSetColor 4 1 0.5 0.25 2 3", "PropsFindByKey 78",
                     "PropsFindByKey 77", "PropsSetHandler 4 handler", "PropsFindByKey 77",
                     "PropsSetHandler 4 none", "PropsFindByKey 78"}),
              m_layers.calls);
}

TEST_F(MapApiTest, IntersectPropsKeepsTheNearestExactHit) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    const Vec3 start = {0, 0, 0}, dir = {1, 0, 0};
    struct Case {
        uint32_t count;
        std::map<uint32_t, float> coarse, exact;
        bool hit;
        uint32_t index;
        float dist;
    };
    const Case cases[] = {
        {0, {}, {}, false, 0, 100.0f},
        // Prop 1's box is hit but its shape lies beyond the distance; prop 2 is hit; prop 3 behind it is not
        // tested exactly.
        {4, {{1, 10.0f}, {2, 20.0f}, {3, 60.0f}}, {{1, 200.0f}, {2, 50.0f}, {3, 55.0f}}, true, 2, 50.0f},
        // A nearer later prop wins over an earlier one.
        {3, {{0, 5.0f}, {2, 5.0f}}, {{0, 80.0f}, {2, 40.0f}}, true, 2, 40.0f},
        {2, {{0, 5.0f}}, {}, false, 0, 100.0f},
    };
    // Each prop is tested by its box first and, if that is nearer than the best hit so far, by its
    // shape. In the second case prop 2 brings the distance down to 50, so prop 3 with its box at
    // 60 is skipped. Without a hit, dist stays at 100 and index goes from 99 to 0.
    for (const Case& c : cases) {
        m_layers.propCount = c.count;
        m_layers.propCoarse = c.coarse;
        m_layers.propExact = c.exact;
        float dist = 100.0f;
        uint32_t index = 99;
        EXPECT_EQ(c.hit, MapIntersectProps(start, dir, &dist, &index)) << c.count;
        EXPECT_EQ(c.index, index) << c.count;
        EXPECT_EQ(c.dist, dist) << c.count;
    }
    // The coarse test works on a copy: it never shortens the distance by itself.
    m_layers.propCount = 1;
    m_layers.propCoarse = {{0, 5.0f}};
    m_layers.propExact = {};
    m_layers.calls.clear();
    float dist = 100.0f;
    uint32_t index = 0;
    EXPECT_FALSE(MapIntersectProps(start, dir, &dist, &index));
    EXPECT_EQ(100.0f, dist);
    // The box was hit at 5, yet the exact test still gets the full 100. Passing it 5 would lose
    // shapes that lie deeper inside their box.
    EXPECT_EQ((Calls{"PropsGetCount", "PropsIntersectProp 0 100", "PropsIntersectPropExact 0 100"}),
              m_layers.calls);
}

TEST_F(MapApiTest, EnvironmentCubeMapVisibilityAndPathDisplayForwarders) {
    // Asked before the load on purpose: without a map the answer is null, not an assert.
    EXPECT_EQ(nullptr, MapGetCubeMap(1));  // no map
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    m_layers.calls.clear();
    EXPECT_EQ(reinterpret_cast<HGrTexture>(uintptr_t(0x100)), MapFindCubeMap(Vec3{1, 2, 3}));
    EXPECT_EQ(reinterpret_cast<HGrTexture>(uintptr_t(0x200)), MapGetCubeMap(1));
    EXPECT_EQ(nullptr, MapGetCubeMap(0));
    MapFadeEnvironment(3, 4, 1.5f);
    const char16_t* rows[4] = {u"a", u"b", u"c", u"d"};
    EXPECT_EQ(1u, MapFireworksStart(rows, u"sky", u"snd", 1));
    MapFireworksStop();
    EnvLightParams light;
    MapGetEnvironmentParams(0, &light);
    EXPECT_EQ(0.75f, light.sunIntensity);
    // Type 0 reads the current light and type 1 the base light, through two different calls; type
    // 2 asserts.
    MapGetEnvironmentParams(1, &light);
    EXPECT_EQ(8, light.sunColor[0]);
    EXPECT_ASSERT(MapGetEnvironmentParams(2, &light), "No valid case for switch variable 'type'");
    MapSelectLightZone(1);
    EXPECT_EQ(2u, MapGetWaterMode());
    const uint32_t* end = nullptr;
    const uint32_t* list = MapGetVisList(1, 4, &end);
    // The list is a pair of pointers: the start is returned, and end points one past the last
    // entry, so the difference is the count.
    EXPECT_EQ(3, end - list);
    MapToggleVisDebug();
    MapPathToggleDisplay(0x80FF0000u);
    EXPECT_EQ((Calls{"CubeMapFind 1,2,3", "CubeMapGetDefault layer 1", "CubeMapGetDefault layer 0",
                     "EnvFade 3 4 1.5", "EnvFireworksStart a b c d sky snd 1", "EnvFireworksStop",
                     "EnvGetLightParams", "EnvGetBaseLightParams", "EnvSelectLightZone 1", "EnvGetWaterMode",
                     "MapGetVisList 1 4", "MapVisToggleVisData", "PathToggleDisplay 80ff0000"}),
              m_layers.calls);
}

TEST_F(MapApiTest, PathOverlayShowsTheWalkableTilesAsRedAndTogglesOff) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    // 4 x 2 tiles fit a 4 x 2 image exactly; 3 x 5 tiles need 8 x 8 (the larger rounded side).
    m_layers.tileMapDims[0] = 4;
    m_layers.tileMapDims[1] = 2;
    m_layers.tileMap = {1, 0, 1, 1, 0, 0, 0, 7};
    m_layers.calls.clear();
    MapTogglePathOverlay();
    // The tile value 7 becomes the same level as 1; what counts is whether a tile is nonzero.
    EXPECT_EQ((std::vector<uint16_t>{30720, 0, 30720, 30720, 0, 0, 0, 30720}), m_layers.textureImage);
    MapTogglePathOverlay();
    // Switching on builds the texture, hands it to the terrain and closes the map's own handle at
    // once. Switching off just hides the overlay.
    EXPECT_EQ((Calls{"PathGetTileMap", "GrTextureCreateImage 5 4x2", "TrnSetOverlayTexture 768",
                     "GrTextureClose 768", "TrnShowOverlay 1", "TrnShowOverlay 0"}),
              m_layers.calls);

    m_layers.tileMapDims[0] = 3;
    m_layers.tileMapDims[1] = 5;
    m_layers.tileMap.assign(15, 0);
    for (uint32_t row = 0; row < 5; ++row)
        m_layers.tileMap[row * 3] = 1;  // the first column is walkable
    // The overlay is off at this point, so the next toggle builds a new image from the changed
    // tiles.
    m_layers.calls.clear();
    MapTogglePathOverlay();
    ASSERT_EQ(64u, m_layers.textureImage.size());
    EXPECT_EQ("GrTextureCreateImage 5 8x8", m_layers.calls[1]);
    // The tiles are stretched over the image: column 2 covers two thirds of the walkable column.
    for (uint32_t row = 0; row < 8; ++row) {
        // Each of the 8 columns spans 3 / 8 = 0.375 tiles. Column 2 covers 0.75 to 1.125, of which
        // 0.25 lies in the walkable column: two thirds of 15 is 10, and 10 << 11 is 20480. Column
        // 0 lies wholly inside it and column 7 wholly outside.
        EXPECT_EQ(30720, m_layers.textureImage[row * 8]) << row;
        EXPECT_EQ(20480, m_layers.textureImage[row * 8 + 2]) << row;
        EXPECT_EQ(0, m_layers.textureImage[row * 8 + 7]) << row;
    }
    // Switched off, so that the next toggle switches it on again with the empty tile map.
    MapTogglePathOverlay();

    // A path map without tiles shows a dark overlay instead of dividing by nothing.
    m_layers.tileMapDims[0] = 0;
    m_layers.tileMapDims[1] = 0;
    m_layers.tileMap.clear();
    m_layers.calls.clear();
    MapTogglePathOverlay();
    EXPECT_EQ((std::vector<uint16_t>{0}), m_layers.textureImage);
    EXPECT_EQ("TrnShowOverlay 1", m_layers.calls.back());
}

TEST_F(MapRenderTest, RenderViewDrawsFromAnotherCameraAndRestoresTheMapsOwn) {
    // The view runs two whole updates and two passes, so the comparison keeps just the calls that
    // show their order.
    const std::set<std::string> keys = {"MapVisSetAllVisible",
                                        "ModelSuppressImpostors",
                                        "ModelSetMaterialsImmediate",
                                        "MapWaterRenderReflection",
                                        "ModelSetView",
                                        "MapOverlaysCollect",
                                        "PropsCollectModels",
                                        "GrDeviceSetRenderTarget",
                                        "GrDeviceClear",
                                        "GrModelRenderList",
                                        "GrDeviceFlush",
                                        "PostProcRender",
                                        "MapOverlaysCameraMoved",
                                        "SndUpdate"};
    // Compares the name up to the first space. For a call without arguments find gives npos, and
    // substr then returns the whole text.
    const auto keyCalls = [&] {
        Calls out;
        for (const std::string& call : m_layers.calls)
            if (keys.count(call.substr(0, call.find(' '))))
                out.push_back(call);
        return out;
    };
    const HGrTexture target = reinterpret_cast<HGrTexture>(uintptr_t(0x400));
    MapRenderView(Vec3{0, 0, -50}, Vec3{0, 50, 0}, Vec3{0, 0, -1}, target);
    const Calls drawn = keyCalls();
    // Both updates make everything visible; the reflection comes before the view is set; the main
    // pass leaves the overlays out; the map's own camera is stored again before the second update,
    // which thus marks no camera move.
    EXPECT_EQ((Calls{"MapVisSetAllVisible", "SndUpdate", "MapOverlaysCameraMoved", "ModelSuppressImpostors 1",
                     "ModelSetMaterialsImmediate 1", "ModelSetView 0,0,64 dir 0,0.707107,-0.707107",
                     "PropsCollectModels 1 frame 2", "MapWaterRenderReflection 4",
                     "ModelSetView 0,0,-50 dir 0,0.705416,0.705416", "PropsCollectModels 0 frame 2",
                     "ModelSuppressImpostors 0", "ModelSetMaterialsImmediate 0",
                     "GrDeviceSetRenderTarget 1024", "GrDeviceClear ff102030", "GrModelRenderList 8",
                     "GrDeviceFlush", "GrDeviceSetRenderTarget 0", "MapVisSetAllVisible", "SndUpdate"}),
              drawn);
    CMap* map = Current();
    // These are the values from SetUp, not the -50 and 50 of the view just drawn.
    EXPECT_EQ(-100.0f, map->eye.z);
    EXPECT_EQ(20.0f, map->target.y);
    // The map's own camera is what a caller reads back, not the other view's.
    Vec3 cameraEye = {}, cameraTarget = {};
    MapGetCamera(&cameraEye, &cameraTarget);
    EXPECT_EQ(-100.0f, cameraEye.z);
    EXPECT_EQ(20.0f, cameraTarget.y);
    EXPECT_EQ(0u, map->renderModels.Count());
    EXPECT_EQ(1u, map->renderFlags & 1);  // overlays drawn again in the game's own view
    EXPECT_EQ(1u, map->stateFlags & 1);

    // Without a target the list goes through the post-processing passes with the returned clear.
    m_layers.calls.clear();
    m_layers.visAnyVisible = 0;
    MapRenderView(Vec3{0, 0, -50}, Vec3{0, 50, 0}, Vec3{0, 0, -1}, nullptr);
    // Without visible water the shore and the water model drop out, so the 8 models become 6, and
    // the clear flag is 0.
    EXPECT_EQ((Calls{"PostProcRender 6 none 0 00000000"}), m_layers.CallsOf("PostProcRender"));
    EXPECT_TRUE(m_layers.CallsOf("GrDeviceSetRenderTarget").empty());

    // The view uses the map's own model list and needs it empty at the start, so a leftover entry
    // asserts.
    map->renderModels.Add(reinterpret_cast<HGrModel>(uintptr_t(0x10)));
    EXPECT_ASSERT(MapRenderView(Vec3{0, 0, -50}, Vec3{0, 50, 0}, Vec3{0, 0, -1}, nullptr),
                  "!map->renderModels.Count()");
    // The entry is a made-up handle and is taken out before the map closes.
    map->renderModels.Clear();
}

TEST_F(MapApiTest, OverlayHandlesForwardToTheContainerAndTheLastCloseDestroys) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    m_layers.calls.clear();
    const HGrTexture textures[2] = {reinterpret_cast<HGrTexture>(uintptr_t(16)),
                                    reinterpret_cast<HGrTexture>(uintptr_t(32))};
    const uint32_t flags[2] = {1, 0x10};
    // Textures and flags run in parallel, one pair for each layer. The box below passes no flags,
    // which the record shows as a dash.
    const HMapOverlay circle = MapOverlayCreate(0.5f, 2, textures, flags);
    const HMapOverlay box = MapOverlayCreateAt(Rect{-1, -2, 3, 4}, 1, textures, nullptr);
    ASSERT_TRUE(circle && box);
    EXPECT_EQ(reinterpret_cast<HGrTexture>(uintptr_t(0x501)), MapOverlayGetLayer(circle, 1));
    MapOverlayDisable(circle);
    MapOverlayEnable(circle);
    MapOverlaySetColor(box, 0x80402010u);
    MapOverlaySetAlpha(box, 7);
    const MapOverlayParam params[2] = {{0, 2, 1.5f}, {1, 6, 0.25f}};
    MapOverlaySetParams(circle, 2, params);
    MapOverlayUpdate(box, MapOverlayPosition{10, 20, 3, 9}, Vec2{0, 1});
    // 1 is the largest scale allowed; 1.5 asserts further down.
    MapOverlaySetScale(box, 1.0f);
    MapOverlaySetRect(circle, Rect{0, 0, 2, 2});
    MapOverlaySetSize(box, 8.0f);
    MapOverlaySetLayer(box, 0, textures[1]);
    // A second handle keeps the overlay alive until both are closed.
    const HMapOverlay again =
        reinterpret_cast<HMapOverlay>(HandleDuplicate(reinterpret_cast<HandleRec*>(box)));
    MapOverlayClose(box);
    MapOverlayClose(circle);
    MapOverlayClose(again);
    MapOverlayClose(nullptr);
    // Overlay 1 is destroyed before overlay 2, although the box was closed first: its duplicate
    // held it until the third close. Closing null adds no call.
    EXPECT_EQ((Calls{"MapOverlayCreate 0.5 16/1 32/16", "MapOverlayCreateAt -1,-2,3,4 16/-",
                     "MapOverlayGetLayer overlay 1 1", "MapOverlaySetHidden overlay 1 1",
                     "MapOverlaySetHidden overlay 1 0", "MapOverlaySetColor overlay 2 80402010",
                     "MapOverlaySetAlpha overlay 2 7", "MapOverlaySetParams overlay 1 0:2=1.5 1:6=0.25",
                     "MapOverlayUpdate overlay 2 10,20,3,9 dir 0,1", "MapOverlaySetScale overlay 2 1",
                     "MapOverlaySetRect overlay 1 0,0,2,2", "MapOverlaySetSize overlay 2 8",
                     "MapOverlaySetLayer overlay 2 0 32", "MapOverlayDestroy 1", "MapOverlayDestroy 2"}),
              m_layers.calls);

    const HMapOverlay other = MapOverlayCreate(1.0f, 1, textures, nullptr);
    EXPECT_ASSERT(MapOverlaySetScale(other, 1.5f), "scale <= 1.0f");
    MapOverlayClose(other);
    // A failed create gives no handle.
    m_layers.failing.insert("MapOverlayCreateAt 0,0,1,1 16/-");
    EXPECT_EQ(nullptr, MapOverlayCreateAt(Rect{0, 0, 1, 1}, 1, textures, nullptr));
}

TEST(MapOwnLayersTest, PresentLayerChunkFailsAndTheDefaultMapStandsIn) {
    Testing::PropScope scope;
    Testing::LogCapture log;
    Testing::TempDir dir;
    const std::string path = dir.File("real.map");
    Testing::WriteFileBytes(path, Testing::MapClientFixture(u"real"));
    const std::u16string wide = Testing::Wide(path);
    ASSERT_TRUE(MapLoad(wide.c_str(), 0, nullptr, nullptr));
    // The props layer refuses the fixture's placeholder bytes with its own line.
    EXPECT_TRUE(log.Contains("Props: chunk without its magic"));
    EXPECT_TRUE(log.Contains("corrupt chunk 'Props Bloated Data'"));
    EXPECT_TRUE(log.Contains("Creating default map"));
    float altitude = 1.0f;
    // The default map's empty terrain lies flat at height -100.
    EXPECT_EQ(1, MapQueryAltitude(PathPoint{0, 0, 0, nullptr}, 0, &altitude, nullptr));
    EXPECT_EQ(-100.0f, altitude);
    // The default map has no surface under an overlay: it is a handle that draws nothing.
    const HMapOverlay overlay = MapOverlayCreate(4.0f, 1, nullptr, nullptr);
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(nullptr, MapOverlayGetLayer(overlay, 0));
    MapModelList models;
    MapOverlaysCollectAll(0.1f, &models);
    EXPECT_EQ(0u, models.Count());
    MapOverlayClose(overlay);
    // Closed by hand while the property scope still exists, after the overlay's handle has been
    // closed.
    MapClose();
}

}  // namespace
