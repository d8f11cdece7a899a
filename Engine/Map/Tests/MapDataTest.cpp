// Loading, converting and freeing map files through the chunk table, with the layers recorded.
#include "Base/Services/Riff.h"
#include "Engine/Map/MapData.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

using Testing::Bytes;
using Calls = std::vector<std::string>;

// The parameters chunk in the fixtures carries this name and the loads and conversions are called
// with the same one. The expected log lines quote it in narrow characters, so changing it means
// changing those strings too.
const char16_t* const MAP_NAME = u"maps\\fixture.map";

// Shared ground for the tests: map bytes go through MapDataLoad or MapDataConvert while the fake
// layers append each call they get to one list, which is then compared with an expected sequence.
// The list, the failure setting and the captured log last for a whole test, so a test with several
// phases clears what it is about to check again. Counting the living fake objects shows whether a
// free or an aborted load released what had been made.
class MapDataTest : public ::testing::Test {
protected:
    // Returns null when the load fails. Some callers pass a temporary such as writer.Save(3),
    // whose bytes are gone by the time the returned map is examined and freed.
    CMap* Load(const Bytes& bytes, uint32_t type = MAP_TYPE_CLIENT) {
        return MapDataLoad(type, MAP_NAME, 0, uint32_t(bytes.size()), bytes.data(), &m_progress);
    }
    // Only the layers' chunk operations, without queries and settings.
    Calls Lifecycle() const {
        Calls out;
        for (const std::string& call : m_layers.calls) {
            // The words match anywhere in a recorded call, so one with an argument, such as
            // "PropsImport 0", is kept whole, while "ModelSetMaterialQuality 0" drops out.
            if (call.find("Create") != std::string::npos || call.find("Load") != std::string::npos ||
                call.find("Import") != std::string::npos || call.find("Destroy") != std::string::npos ||
                call.find("Free") != std::string::npos || call.find("Bloat") != std::string::npos ||
                call == "TrnCreate") {
                if (call.compare(0, 7, "GrLight") != 0)
                    out.push_back(call);
            }
        }
        return out;
    }
    // Tests steer the layers through failing, which names the operation to fail, and bloatOutput,
    // which sets the bytes a bloat operation writes.
    Testing::FakeMapLayers m_layers;
    Testing::LogCapture m_log;
    MsProgress m_progress;
};

TEST_F(MapDataTest, TablesHoldTheKindsAndListsInOrder) {
    EXPECT_STREQ("PathEngine", MapGetChunkInfo(22).name);
    EXPECT_STREQ("Map Parameters", MapGetChunkInfo(12).name);
    // Kinds run from 0 to 22, so 23 is the first id refused.
    EXPECT_ASSERT(MapGetChunkInfo(23), "id < MAP_CHUNK_KINDS");
    // These three arrays are indexed by map type. The count also fixes the last valid entry: 19
    // chunks for type 0 make chunks[18] the last, 21 for type 1 make it chunks[20].
    const uint32_t counts[] = {19, 21, 9, 21};
    const uint32_t stages[] = {2, 0, 2, 2};
    const uint32_t containers[] = {3, 1, 1, 1};
    for (uint32_t type = 0; type < MAP_TYPES; ++type) {
        EXPECT_EQ(counts[type], MapGetTypeChunks(type).count);
        EXPECT_EQ(stages[type], MapGetTypeChunks(type).stage);
        EXPECT_EQ(containers[type], MapGetTypeChunks(type).containerType);
        // The header (0) and the parameters (12) lead the list of each type, ahead of the layers'
        // chunks.
        EXPECT_EQ(0u, MapGetTypeChunks(type).chunks[0].id);
        EXPECT_EQ(12u, MapGetTypeChunks(type).chunks[1].id);
    }
    const MapTypeChunks& server = MapGetTypeChunks(MAP_TYPE_SERVER);
    EXPECT_EQ(1u, server.chunks[2].flags);
    EXPECT_EQ(1u, server.chunks[3].flags);
    EXPECT_EQ(22u, MapGetTypeChunks(0).chunks[18].id);
    EXPECT_EQ(13u, MapGetTypeChunks(1).chunks[20].id);
    // An id packs the stage into the top four bits, the data or dependencies kind from bit 24, and
    // the base id below that. Base 4, stage 1, kind 1 gives 0x10000000 + 0x01000000 + 4 =
    // 0x11000004.
    EXPECT_EQ(0x20000002u, MapChunkMakeId(2, 2, 0));
    EXPECT_EQ(0x11000004u, MapChunkMakeId(4, 1, 1));
    // A base id of 1 << 24 would spill into the kind bits, and a stage of 16 would not fit the
    // four bits left at the top.
    EXPECT_ASSERT(MapChunkMakeId(1u << 24, 0, 0), "baseId < (1 << MAP_CHUNK_TYPE_SHIFT)");
    EXPECT_ASSERT(MapChunkMakeId(1, 16, 0), "stage < 16");
}

TEST_F(MapDataTest, ClientMapLoadsEveryLayerInListOrderAndFreesInReverse) {
    const Bytes file = Testing::MapClientFixture(MAP_NAME);
    CMap* map = Load(file);
    ASSERT_NE(nullptr, map);
    // This order comes from the chunk table of the map type, not from the order of the chunks in
    // the file.
    EXPECT_EQ((Calls{"PropsImport 0", "ZnLoad", "CubeMapLoad", "TrnCreate", "MapWaterLoad", "PathLoad",
                     "EnvLoad", "ShrLoad", "StLoad", "MapSoundLoad", "OccludersLoad"}),
              Lifecycle());
    EXPECT_EQ(1u, m_layers.materialQuality);
    EXPECT_EQ(0x11111111u, map->params.guid[0]);
    EXPECT_EQ(1u, map->mission.starts[0].Count());
    EXPECT_EQ(1u, map->light->lights.Count());
    EXPECT_EQ(1u, map->locations->lists[0].Count());
    EXPECT_EQ(0u, map->collision->outlines.Count());  // a loaded map keeps no outlines
    EXPECT_EQ(nullptr, map->visData);
    EXPECT_FALSE(PeHasMesh(map->pathEngine));
    const Testing::FakeLayerObject* props = Testing::FakeMapLayers::Object(map->props);
    EXPECT_EQ((std::vector<std::u16string>{u"props\\tree.mdl", u"props\\rock.mdl"}), props->dependencies);
    // The fixture's layer chunks start with their own base id, 4 for props and 3 for zones, so
    // bytes handed to the wrong layer would show.
    EXPECT_EQ((Bytes{4, 0xA5, 0x5A}), props->bytes);

    m_layers.calls.clear();
    MapDataFree(map);
    // Compared with the unfiltered list, since Lifecycle() would drop the quality reset and
    // GrLightClose, which has its own place between the shore and the environment.
    EXPECT_EQ((Calls{"ModelSetMaterialQuality 0", "OccludersDestroy", "MapSoundDestroy", "StDestroy",
                     "ShrDestroy", "GrLightClose", "EnvDestroy", "PathDestroy", "MapWaterFree", "TrnDestroy",
                     "CubeMapDestroy", "ZnDestroy", "PropsDestroy"}),
              m_layers.calls);
    EXPECT_EQ(0u, m_layers.livingObjects);
}

TEST_F(MapDataTest, MissingChunksWithCreateOperationsMakeEmptyLayers) {
    Testing::MapWriter writer;
    writer.Data(0, 2, Testing::MapHeaderChunk()).Data(12, 2, Testing::MapParamsChunk({}, MAP_NAME));
    CMap* map = Load(writer.Save(3));
    ASSERT_NE(nullptr, map);
    // Same order as for a full file, but with the create operation of each layer in place of its
    // load; terrain uses TrnCreateEmpty.
    EXPECT_EQ(
        (Calls{"PropsCreate", "ZnCreate", "CubeMapCreate", "TrnCreateEmpty", "MapWaterCreate", "PathCreate",
               "EnvCreate", "ShrCreate", "StCreate", "MapSoundCreate", "OccludersCreate"}),
        Lifecycle());
    EXPECT_EQ(1u, map->mission.starts[1].Count());
    EXPECT_NE(nullptr, map->locations);
    MapDataFree(map);
    EXPECT_EQ(0u, m_layers.livingObjects);

    // A chunk present only as its dependency list is loaded with no bytes.
    writer.Dependencies(6, 2, {u"water.dds"});
    // The writer still holds the header and parameters from above, so the new file differs from
    // the first only by the water's dependency list. That alone turns MapWaterCreate into
    // MapWaterLoad.
    m_layers.calls.clear();
    map = Load(writer.Save(3));
    ASSERT_NE(nullptr, map);
    const Testing::FakeLayerObject* water = Testing::FakeMapLayers::Object(map->water);
    EXPECT_EQ(1u, m_layers.CallsOf("MapWaterLoad").size());
    EXPECT_TRUE(water->bytes.empty());
    EXPECT_EQ(std::u16string(u"water.dds"), water->dependencies.at(0));
    MapDataFree(map);
}

TEST_F(MapDataTest, AFailingKindLogsOnceAndFreesWhatWasMadeInReverse) {
    const Bytes file = Testing::MapClientFixture(MAP_NAME);
    // The logged chunk name joins the base name, the stage and the kind. Id 0x2100000C has stage
    // 2, kind 1 and base 12, hence "Map Parameters Bloated Dependencies"; its six bytes do not
    // form a dependency list.
    struct Case {
        const char* failing;
        Bytes file;
        const char* line;
    } cases[] = {
        {"ShrLoad", file, "Map 'maps\\fixture.map' corrupt chunk 'Shore Bloated Data'"},
        {"",
         Testing::MapWriter(Testing::MapWriter().Data(12, 2, Testing::MapParamsChunk({}, MAP_NAME))).Save(3),
         "Map 'maps\\fixture.map' missing chunk 'Header Bloated Data'"},
        {"", Testing::MapWriter().Data(0, 2, Testing::MapHeaderChunk(2)).Save(3),
         "Map 'maps\\fixture.map' corrupt chunk 'Header Bloated Data'"},
        {"",
         Testing::MapWriter()
             .Data(0, 2, Testing::MapHeaderChunk())
             .Chunk(0x2100000C, {1, 2, 3, 4, 5, 6})
             .Save(3),
         "Map 'maps\\fixture.map' corrupt chunk 'Map Parameters Bloated Dependencies'"},
        {"", Testing::MapWriter().Data(0, 2, Testing::MapHeaderChunk()).Save(2),
         "Map 'maps\\fixture.map' is not a valid riff type"},
    };
    for (const Case& c : cases) {
        m_layers.calls.clear();
        // Assigning replaces the previous case's failure, and clearing the log keeps an earlier
        // line from satisfying this case.
        m_layers.failing = {c.failing};
        m_log.Clear();
        EXPECT_EQ(nullptr, Load(c.file)) << c.line;
        EXPECT_TRUE(m_log.Contains(c.line)) << c.line;
        EXPECT_EQ(0u, m_layers.livingObjects) << c.line;
    }
    m_log.Clear();
    // The header with version 2 logs the version mismatch in addition to the corrupt chunk line
    // checked in the loop.
    Load(cases[2].file);
    EXPECT_TRUE(m_log.Contains("Map incorrect header version (found 2, expected 3)"));
    // What was made before the shore is freed in reverse; what follows it is never loaded.
    m_layers.calls.clear();
    m_layers.failing = {"ShrLoad"};
    Load(file);
    const Calls made = Lifecycle();
    // Seven layers precede the shore in the list, from props to environment, so the last seven
    // calls must be their releases, newest first.
    EXPECT_EQ((Calls{"EnvDestroy", "PathDestroy", "MapWaterFree", "TrnDestroy", "CubeMapDestroy", "ZnDestroy",
                     "PropsDestroy"}),
              Calls(made.end() - 7, made.end()));
    EXPECT_TRUE(m_layers.CallsOf("StLoad").empty());
}

TEST_F(MapDataTest, BytesThatAreNoContainerFailCleanly) {
    // The type check passes, the chunk list is cut: no header chunk can be found.
    const Bytes broken = {'f', 'f', 'l', 'h', 3, 0, 0, 0, 0x20, 0xFF, 0xFF, 0xFF, 0x7F, 1};
    EXPECT_EQ(nullptr, Load(broken));
    // The complaint is about the header chunk and not about the riff type, which shows how far the
    // load got.
    EXPECT_TRUE(m_log.Contains("missing chunk 'Header Bloated Data'"));
    TArray<uint8_t> out;
    // The conversion meets the same bytes and must return false with the output array empty.
    EXPECT_FALSE(MapDataConvert(MAP_NAME, uint32_t(broken.size()), broken.data(), 0, 2, &m_progress, &out,
                                nullptr, nullptr));
    EXPECT_EQ(0u, out.Count());
}

// Prefixes a dependency name, so props\tree.mdl becomes new\props\tree.mdl. The result is cut to
// chars - 1 characters to leave room for the terminator, so chars must be at least 1.
const char16_t* RenameDependency(const char16_t* name, uint32_t chars, char16_t* buffer, void*) {
    std::u16string renamed = u"new\\" + std::u16string(name);
    renamed.resize(std::min<size_t>(renamed.size(), chars - 1));
    std::copy(renamed.begin(), renamed.end(), buffer);
    buffer[renamed.size()] = 0;
    return buffer;
}

TEST_F(MapDataTest, ConversionBloatsCopiesAndFreesItsState) {
    const Bytes stripped = Testing::MapClientFixture(MAP_NAME, 1);
    // Terrain and path get bloat output of their own; zones get none, which exercises the fallback
    // of copying the source chunk.
    m_layers.bloatOutput["TrnBloat"] = {0xB1, 0xB2};
    m_layers.bloatOutput["PathBloat"] = {0xC1};
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(MAP_NAME, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, &m_progress, &out, RenameDependency, nullptr));
    // Props, zones and terrain are made into live objects during the conversion, each right after
    // its own bloat. They are released as terrain, props, zones, which is not the plain reverse of
    // their making.
    EXPECT_EQ((Calls{"PropsBloat", "PropsImport 1", "ZnBloat", "ZnLoad", "TrnBloat", "TrnCreate", "PathBloat",
                     "StBloat", "TrnDestroy", "PropsDestroy", "ZnDestroy"}),
              Lifecycle());
    EXPECT_EQ(0u, m_layers.livingObjects);
    EXPECT_EQ(0x20000u, out.Chunk());
    EXPECT_EQ(3u, RiffGetType(out.Count(), out.Ptr()));

    HRiff riff = RiffOpen(0, out.Count(), out.Ptr());
    ASSERT_NE(nullptr, riff);
    // Copies the bytes before releasing the chunk, and releases only what was actually read. An
    // absent chunk comes back as empty Bytes.
    const auto chunk = [&](uint32_t id) {
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(riff, id, &bytes));
        Bytes copy = data ? Bytes(data, data + bytes) : Bytes();
        if (data)
            RiffChunkRelease(riff, id);
        return copy;
    };
    EXPECT_EQ((Bytes{0xB1, 0xB2}), chunk(0x20000002));                    // terrain: bloated
    EXPECT_EQ((Bytes{0xC1}), chunk(0x20000008));                          // path: bloated
    EXPECT_EQ((Bytes{3, 0xA5, 0x5A}), chunk(0x20000003));                 // zones wrote nothing: copied
    EXPECT_EQ(Testing::MapHeaderChunk(), chunk(0x20000000));              // no convert: copied
    EXPECT_EQ(Testing::MapParamsChunk({}, MAP_NAME), chunk(0x2000000C));  // copied, also read
    EXPECT_TRUE(chunk(0x10000002).empty());                               // nothing of the source stage
    // Id 0x21000004 is the bloated dependency list of the props, whose names have passed through
    // RenameDependency.
    EXPECT_EQ(Testing::MapWriter::DependencyList({u"new\\props\\tree.mdl", u"new\\props\\rock.mdl"}),
              chunk(0x21000004));
    EXPECT_TRUE(chunk(0x20000014).empty());  // no VisData in the source: none written
    RiffClose(riff);

    // The converted map loads.
    m_layers.calls.clear();
    CMap* map = MapDataLoad(MAP_TYPE_CLIENT, MAP_NAME, 0, out.Count(), out.Ptr(), &m_progress);
    ASSERT_NE(nullptr, map);
    MapDataFree(map);
}

TEST_F(MapDataTest, StoppedConversionLeavesNoContainerAndFreesItsState) {
    const Bytes stripped = Testing::MapClientFixture(MAP_NAME, 1);
    // Path comes after props, zones and terrain, so live objects already exist when the conversion
    // stops and have to be released on the way out.
    m_layers.failing = {"PathBloat"};
    TArray<uint8_t> out;
    EXPECT_FALSE(MapDataConvert(MAP_NAME, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                                MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr));
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(0u, m_layers.livingObjects);
    // A failed conversion names the stage being read, here Stripped, not the Bloated stage being
    // written.
    EXPECT_TRUE(m_log.Contains("Map 'maps\\fixture.map' corrupt chunk 'Path Stripped Data'"));
    // The early exit must also unwind the progress levels it opened, since the same progress
    // object serves the next conversions.
    EXPECT_EQ(1u, m_progress.Depth());

    // The collision chunk must parse for the path build.
    m_layers.failing.clear();
    Testing::MapWriter writer;
    writer.Data(0, 1, Testing::MapHeaderChunk())
        .Data(12, 1, Testing::MapParamsChunk({}, MAP_NAME))
        .Data(14, 1, Testing::CollisionChunk({}, 0, 1));
    const Bytes badCollision = writer.Save(1);
    EXPECT_FALSE(MapDataConvert(MAP_NAME, uint32_t(badCollision.size()), badCollision.data(), MAP_TYPE_CLIENT,
                                MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr));
    // The log is not cleared between the three failures, but each expected line names a different
    // chunk, so an earlier one cannot stand in for it.
    EXPECT_TRUE(m_log.Contains("corrupt chunk 'Collision Stripped Data'"));
    // Without a header the conversion stops as missing.
    const Bytes headless = Testing::MapWriter().Data(12, 1, Testing::MapParamsChunk({}, MAP_NAME)).Save(1);
    EXPECT_FALSE(MapDataConvert(MAP_NAME, uint32_t(headless.size()), headless.data(), MAP_TYPE_CLIENT,
                                MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr));
    EXPECT_TRUE(m_log.Contains("missing chunk 'Header Stripped Data'"));
}

TEST_F(MapDataTest, ServerMapsAreNotBloatedByTheClient) {
    const Bytes stripped = Testing::MapClientFixture(MAP_NAME, 1);
    TArray<uint8_t> out;
    // The same source converts when the type is MAP_TYPE_CLIENT, so the type alone trips the
    // assertion. A wrong pairing of type and stage is a caller's error and asserts instead of
    // returning false.
    EXPECT_ASSERT(MapDataConvert(MAP_NAME, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_SERVER,
                                 MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr),
                  "Only servers can bloat server maps");
    // An edit map is accepted only with MAP_STAGE_RAW as the target stage.
    EXPECT_ASSERT(MapDataConvert(MAP_NAME, uint32_t(stripped.size()), stripped.data(), MAP_TYPE_EDIT,
                                 MAP_STAGE_BLOAT, &m_progress, &out, nullptr, nullptr),
                  "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
}

TEST_F(MapDataTest, DefaultMapIsMadeFromCreateOperations) {
    CMap* map = MapDataCreate(MAP_TYPE_CLIENT, Vec2{6144, 6144}, &m_progress);
    ASSERT_NE(nullptr, map);
    // The rectangle is centred on the origin: a size of 6144 puts x1 at 6144 / 2 = 3072.
    EXPECT_EQ(3072.0f, map->params.rect.x1);
    // Eleven is the number of layers a client load creates when the file has none of their chunks.
    EXPECT_EQ(11u, Lifecycle().size());
    EXPECT_FLOAT_EQ(1.0f, m_progress.Value());
    MapDataFree(map);
    EXPECT_EQ(0u, m_layers.livingObjects);
}

}  // namespace
