// The map core's own chunk readers against fixtures written from the formats' tables.
#include "Engine/Map/MapInt.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/Testing.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Testing::Bytes;

// The stored GUID is scrambled with a key made from the file name, so the same bytes are loaded
// under three names to see what the name changes.
TEST(MapParamsTest, ReadsRecordAndUnscramblesGuidForItsFileName) {
    Testing::FakeMapLayers layers;
    Testing::MapParamsFixture fixture;
    fixture.rect[0] = -6144;
    fixture.rect[2] = 9216;
    const Bytes chunk = Testing::MapParamsChunk(fixture, u"maps\\Test.map");
    MapParams params = {};
    ASSERT_TRUE(MapParamsLoad(&params, u"maps\\Test.map", uint32_t(chunk.size()), chunk.data()));
    EXPECT_EQ(-6144.0f, params.rect.x0);
    EXPECT_EQ(9216.0f, params.rect.x1);
    EXPECT_EQ(0x03000020u, params.flags);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(fixture.guid[i], params.guid[i]);
    // The key folds case: the same name in capitals gives the same GUID.
    ASSERT_TRUE(MapParamsLoad(&params, u"MAPS\\TEST.MAP", uint32_t(chunk.size()), chunk.data()));
    EXPECT_EQ(fixture.guid[0], params.guid[0]);
    // A foreign name does not make the load fail. It just yields a different GUID, so callers
    // cannot use the result to detect a renamed file.
    ASSERT_TRUE(MapParamsLoad(&params, u"other.map", uint32_t(chunk.size()), chunk.data()));
    EXPECT_NE(fixture.guid[0], params.guid[0]);
}

// The top byte of the flags is the version. Version 0 is raised to 1 and turns the material
// quality off, version 2 passes unchanged, and versions 3 and 7 gain the bit 0x20.
TEST(MapParamsTest, VersionByteUpgradesAndSetsTheV3Flag) {
    Testing::FakeMapLayers layers;
    struct Case {
        uint32_t flags, expected;
        bool qualityOff;
    } cases[] = {
        {0x00000000, 0x01000000, true},
        {0x02000001, 0x02000001, false},
        {0x03000000, 0x03000020, false},
        {0x07000000, 0x07000020, false},
    };
    for (const Case& c : cases) {
        Testing::MapParamsFixture fixture;
        fixture.flags = c.flags;
        const Bytes chunk = Testing::MapParamsChunk(fixture, u"a.map");
        // Preset to a value the loader does not write, so that "left alone" can be told from "set
        // to 0".
        layers.materialQuality = 0xFFFFFFFF;
        MapParams params = {};
        ASSERT_TRUE(MapParamsLoad(&params, u"a.map", uint32_t(chunk.size()), chunk.data()));
        EXPECT_EQ(c.expected, params.flags) << std::hex << c.flags;
        EXPECT_EQ(c.qualityOff ? 0u : 0xFFFFFFFFu, layers.materialQuality) << std::hex << c.flags;
    }
}

TEST(MapParamsTest, RefusesShortForeignAndUnusableChunks) {
    Testing::FakeMapLayers layers;
    const Bytes good = Testing::MapParamsChunk(Testing::MapParamsFixture(), u"a.map");
    Testing::LogCapture log;
    std::vector<Bytes> bad;
    // Each entry spoils a good chunk in one way, so a refusal can be traced to one check by the
    // index printed with it.
    bad.push_back(Bytes(good.begin(), good.begin() + 16));  // exactly 16 bytes
    bad.push_back(Bytes(good.begin(), good.end() - 1));     // one short
    bad.push_back(Bytes(good.begin(), good.begin() + 4));
    Testing::MapParamsFixture fixture;
    fixture.signature = 0x5943EEEE;
    bad.push_back(Testing::MapParamsChunk(fixture, u"a.map"));
    fixture = {};
    fixture.format = 3;
    bad.push_back(Testing::MapParamsChunk(fixture, u"a.map"));
    // Rectangles the layers could not hold.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In order: not a number, infinite, reversed, without width, and two that are too large.
    // 392448 is 255.5 cells of 1536 units, and the last rectangle has that same side in y, from
    // -200000 to 192448.
    const float rects[][4] = {{nan, 0, 3072, 3072}, {0, 0, inf, 3072},    {3072, 0, 0, 3072},
                              {0, 0, 0, 3072},      {0, 0, 392448, 3072}, {0, -200000, 3072, 192448}};
    for (const auto& r : rects) {
        fixture = {};
        std::copy(r, r + 4, fixture.rect);
        bad.push_back(Testing::MapParamsChunk(fixture, u"a.map"));
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        // Filled with known values, so that the check of the flags shows a refused chunk leaving
        // the caller's flags as they were.
        MapParams params = {{1, 2, 3, 4}, 5, {6, 7, 8, 9}};
        EXPECT_FALSE(MapParamsLoad(&params, u"a.map", uint32_t(bad[i].size()), bad[i].data())) << i;
        EXPECT_EQ(5u, params.flags) << i;
    }
    EXPECT_TRUE(log.Contains("MapParams: Invalid map rectangle"));
    // The largest side that still fits 255 cells of 1536 units.
    fixture = {};
    fixture.rect[0] = 0;
    fixture.rect[2] = 392447;
    const Bytes edge = Testing::MapParamsChunk(fixture, u"a.map");
    MapParams params = {};
    EXPECT_TRUE(MapParamsLoad(&params, u"a.map", uint32_t(edge.size()), edge.data()));
}

TEST(MapParamsTest, DefaultsCoverWholeChunksAroundTheOrigin) {
    Testing::FakeMapLayers layers;
    MapParams params;
    // 6144 is two chunks of 3072, one on each side of the origin.
    MapParamsCreate(&params, Vec2{6144, 6144});
    EXPECT_EQ(-3072.0f, params.rect.x0);
    EXPECT_EQ(3072.0f, params.rect.y1);
    EXPECT_EQ(0x03000020u, params.flags);
    EXPECT_EQ(0u, params.guid[0] | params.guid[3]);
    EXPECT_EQ(1u, layers.materialQuality);
    // An odd number of chunks cannot be halved, so the extra one goes to the positive side. Three
    // chunks run from -3072 to 6144 and a single one from 0 to 3072, which keeps the edges on
    // chunk borders.
    MapParamsCreate(&params, Vec2{9216, 3072});
    EXPECT_EQ(-3072.0f, params.rect.x0);
    EXPECT_EQ(6144.0f, params.rect.x1);
    EXPECT_EQ(0.0f, params.rect.y0);
    EXPECT_EQ(3072.0f, params.rect.y1);
    // 5000 is not a multiple of 3072. Such a size is a caller's error and asserts, where a bad
    // rectangle from a file is merely refused.
    EXPECT_ASSERT(MapParamsCreate(&params, Vec2{5000, 3072}), "chunkDims.x * CHUNK_DIMS == dims.x");
}

TEST(MapMissionTest, ListsReadUntilTheChunkEnds) {
    Testing::MapMissionFixture fixture;
    // A record holds x, y, a signed angle byte and a value. The angle byte maps -127..127 to
    // -pi..pi, so both ends are tested.
    fixture.lists[0] = {{100, -200, 127, 7}, {1, 2, -127, 8}};
    fixture.lists[1] = {{5, 6, 0, 9}};
    // The third list stores bare points. They are read into the same type as the other lists, with
    // the value set to 0.
    fixture.points = {{1.5f, 2.5f}, {3.5f, 4.5f}};
    const Bytes full = Testing::MapMissionChunk(fixture);
    MapMission mission;
    ASSERT_TRUE(MapMissionLoad(&mission, uint32_t(full.size()), full.data()));
    EXPECT_EQ(4.0f, mission.target.x);
    EXPECT_EQ(-3.0f, mission.eye.z);
    ASSERT_EQ(2u, mission.starts[0].Count());
    EXPECT_EQ(-200.0f, mission.starts[0][0].y);
    EXPECT_FLOAT_EQ(3.1415927f, mission.starts[0][0].angle);
    EXPECT_FLOAT_EQ(-3.1415927f, mission.starts[0][1].angle);
    EXPECT_EQ(7u, mission.starts[0][0].value);
    EXPECT_EQ(1u, mission.starts[1].Count());
    ASSERT_EQ(2u, mission.starts[2].Count());
    EXPECT_EQ(3.5f, mission.starts[2][1].x);
    EXPECT_EQ(0u, mission.starts[2][1].value);

    // Cut inside list 1's records: list 0 kept, list 1 reads none, list 2 starts after its count
    // and does not fit either. Cut inside list 0's count: nothing but the camera.
    const size_t list1Records = 5 + 24 + 2 + 2 * 13 + 2;
    struct Cut {
        size_t bytes;
        uint32_t counts[3];
        bool loads;
    } cuts[] = {
        {list1Records + 5, {2, 0, 0}, true}, {5 + 24 + 1, {0, 0, 0}, true}, {5 + 24, {0, 0, 0}, true},
        {5 + 23, {0, 0, 0}, false},          {4, {0, 0, 0}, false},
    };
    for (const Cut& cut : cuts) {
        MapMission part;
        // The camera is the part that must be there: 29 bytes load with empty lists, while 28 cut
        // into the camera and fail. A list that does not fit is left empty and is no error.
        EXPECT_EQ(cut.loads, MapMissionLoad(&part, uint32_t(cut.bytes), full.data())) << cut.bytes;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(cut.counts[i], part.starts[i].Count()) << cut.bytes << " list " << i;
    }
    // The mission made without a file has one entry in the third list, so code that needs a start
    // there finds one.
    MapMission made;
    MapMissionCreate(&made);
    EXPECT_EQ(1u, made.starts[2].Count());
    EXPECT_EQ(-7000.0f, made.eye.z);
    EXPECT_EQ(1.0f, made.target.y);
}

TEST(MapLightTest, EachLightBecomesAGraphicsLight) {
    Testing::FakeMapLayers layers;
    const Bytes chunk =
        Testing::MapLightChunk({{10, 20, -30, 100, 400, {1, 2, 3}, 128}, {0, 0, 0, 0, 1, {9, 9, 9}, 0}});
    MapLight* light = MapLightCreate();
    ASSERT_TRUE(MapLightLoad(light, uint32_t(chunk.size()), chunk.data()));
    ASSERT_EQ(2u, light->lights.Count());
    // The intensity byte 128 becomes 0 and the byte 0 becomes -30, so 0 in the file is the low end
    // and not the neutral value.
    EXPECT_EQ(0.0f, light->lights[0].intensity);
    EXPECT_EQ(-30.0f, light->lights[1].intensity);
    EXPECT_EQ(-30.0f, light->lights[0].z);
    // The order of the calls is part of the check: each light is created and then given color,
    // position and range before the next one is begun.
    EXPECT_EQ((std::vector<std::string>{"GrLightCreate 0.000000", "GrLightSetColor 1,2,3",
                                        "GrLightSetPosition 10,20,-30", "GrLightSetRange 100,400",
                                        "GrLightCreate -30.000000", "GrLightSetColor 9,9,9",
                                        "GrLightSetPosition 0,0,0", "GrLightSetRange 0,1"}),
              layers.calls);
    MapLightFree(light);
    // Freeing the light object must release the graphics lights it created, or the fake would
    // still count them as living.
    EXPECT_EQ(0u, layers.livingObjects);

    // A chunk with no records is valid. The same object is then reused for two chunks that must be
    // refused, and one free at the end is enough.
    const Bytes empty = Testing::MapLightChunk({});
    light = MapLightCreate();
    EXPECT_TRUE(MapLightLoad(light, uint32_t(empty.size()), empty.data()));
    const Bytes wrongVersion = Testing::MapLightChunk({}, 3);
    EXPECT_FALSE(MapLightLoad(light, uint32_t(wrongVersion.size()), wrongVersion.data()));
    EXPECT_FALSE(MapLightLoad(light, uint32_t(chunk.size() - 1), chunk.data()));  // a record short
    MapLightFree(light);
}

// The map is 6144 units wide and the chunks describe 2 x 2 cells. Read parses a chunk against
// these params, and the tests then decode one cell at a time into the 256 heights.
class MapVisDataTest : public ::testing::Test {
protected:
    MapVisData* Read(const Bytes& chunk) {
        return MapVisDataRead(&m_params, uint32_t(chunk.size()), chunk.data());
    }
    // Decoding keeps the lower of the old and the new height. Starting from 1000 lets ordinary
    // values show, while skipped entries stay recognizable.
    void Reset() {
        for (MapVisHeight& h : m_heights)
            h = {1000.0f, 0};
    }
    Testing::FakeMapLayers m_layers;
    MapParams m_params = {{-3072, -3072, 3072, 3072}, 0, {}};
    MapVisHeight m_heights[256];
};

// Equal neighbors are followed by a count of further repeats, so 5, 5, 3 fills entries 0 to 4 and
// 0, 0, 2 passes over 5 to 8. A height is base + code * scale: code 5 gives 2 + 5 * 10 = 52, and
// code 7 gives 72.
TEST_F(MapVisDataTest, RunsLowerEntriesAndZerosSkip) {
    Testing::MapVisCellFixture cell;
    cell.present = true;
    cell.base = 2.0f;
    cell.scale = 10.0f;
    // 5, 5, 3: five entries of code 5; then 0, 0, 2: four entries skipped.
    cell.codes = {5, 5, 3, 0, 0, 2, 7, 7, 0, 7, 200};
    const Bytes chunk = Testing::MapVisDataChunk(2, 2, {{}, {}, {}, cell}, 33.0f);
    MapVisData* vis = Read(chunk);
    ASSERT_NE(nullptr, vis);
    EXPECT_EQ(2u, vis->cellsX);
    EXPECT_EQ((std::vector<std::string>{"MapVisSetAllowance 33"}), m_layers.calls);
    Reset();
    // Entry 9 is where the first 7 lands. Set below 72 beforehand, it shows that a higher value
    // does not replace a lower one.
    m_heights[9].height = 10.0f;
    MapVisDataGetHeights(vis, 1, 1, m_heights);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(52.0f, m_heights[i].height) << i;
    for (int i = 5; i < 9; ++i)
        EXPECT_EQ(1000.0f, m_heights[i].height) << i;
    EXPECT_EQ(10.0f, m_heights[9].height);  // 72 is higher: kept
    EXPECT_EQ(72.0f, m_heights[10].height);
    // After 7, 7, 0 (a pair repeating nothing more) a third 7 starts anew; 200 lies above.
    EXPECT_EQ(72.0f, m_heights[11].height);
    // Code 200 gives 2 + 200 * 10 = 2002, above the starting 1000, so the entry looks untouched
    // although it was decoded.
    EXPECT_EQ(1000.0f, m_heights[12].height);
    // Cells without data, or outside the map, change nothing.
    Reset();
    MapVisDataGetHeights(vis, 0, 0, m_heights);
    MapVisDataGetHeights(vis, 2, 0, m_heights);
    MapVisDataGetHeights(vis, 0, 5, m_heights);
    EXPECT_EQ(1000.0f, m_heights[0].height);
    MapVisDataFree(vis);
}

TEST_F(MapVisDataTest, BrokenPayloadsStayInsideTheirBytes) {
    Testing::MapVisCellFixture cell;
    cell.present = true;
    cell.codes.assign(40, 9);  // pairs of 9 with repeat counts of 9: runs far past 256 entries
    const Bytes chunk = Testing::MapVisDataChunk(2, 2, {cell, cell, cell, cell});
    MapVisData* vis = Read(chunk);
    ASSERT_NE(nullptr, vis);
    Reset();
    MapVisDataGetHeights(vis, 1, 0, m_heights);  // writes stop at entry 255
    EXPECT_EQ(9.0f, m_heights[255].height);
    // Offsets past the payload, and a table longer than the payload.
    for (uint32_t offset :
         {uint32_t(vis->heights.Count()), uint32_t(vis->heights.Count() - 3), 0x7FFFFFFFu}) {
        // Bytes 4 to 7 are the table entry of cell (1, 0). Changing it after loading means that
        // the bounds have to be checked when a cell is decoded. Nothing is expected of the
        // heights, as the point is that the call returns.
        std::memcpy(vis->heights.Ptr() + 4, &offset, 4);
        MapVisDataGetHeights(vis, 1, 0, m_heights);
    }
    // Four cells need a table of 16 bytes. With 6 left, the entry of cell (1, 1) at byte 12 lies
    // outside the payload.
    vis->heights.SetCount(6);
    MapVisDataGetHeights(vis, 1, 1, m_heights);
    MapVisDataFree(vis);
    // Headers that do not read.
    Bytes shortPayload = chunk;
    shortPayload.pop_back();
    EXPECT_EQ(nullptr, Read(shortPayload));
    Bytes nonZero = chunk;
    nonZero[4] = 1;
    EXPECT_EQ(nullptr, Read(nonZero));
    EXPECT_EQ(nullptr, Read(Bytes(chunk.begin(), chunk.begin() + 15)));
}

TEST(MapPathTest, DependencyListsRoundTripAndBadNamesLeaveTheList) {
    TArray<uint8_t> buffer;
    // Names end with a zero and an empty name ends the list. The literal writes one zero after
    // each name, and its own hidden terminator supplies the last.
    const char16_t list[] = u"a.mdl\0dir\\b.mdl\0";
    MapPathWrite(list, &buffer);
    const Bytes expected = Testing::MapWriter::DependencyList({u"a.mdl", u"dir\\b.mdl"});
    EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.end()));

    TArray<char16_t> names;
    // A name already in the array shows that reading appends and does not replace.
    names.Add(u'x');
    names.Add(0);
    ASSERT_TRUE(MapPathRead(buffer.Count(), buffer.Ptr(), &names));
    // The length is given because the string has zeros inside and would otherwise stop after "x".
    // 2 + 6 + 10 characters make 18.
    EXPECT_EQ(std::u16string(u"x\0a.mdl\0dir\\b.mdl\0", 18), std::u16string(names.Ptr(), names.Count()));

    Testing::LogCapture log;
    // With its terminator a name may take 260 characters, so 259 is the longest that passes and
    // 260 the first that fails.
    const std::u16string longest(259, u'n'), tooLong(260, u'n');
    // Written with a second signature, which the reader accepts just like the usual one.
    const Bytes old = Testing::MapWriter::DependencyList({longest}, 0x76981124);
    names.Clear();
    EXPECT_TRUE(MapPathRead(uint32_t(old.size()), old.data(), &names));
    EXPECT_EQ(260u, names.Count());
    struct Case {
        Bytes bytes;
        const char* line;
    } cases[] = {
        {Testing::MapWriter::DependencyList({u"ok", tooLong}), "MapPath: Invalid filename"},
        {Testing::MapWriter::DependencyList({u"ok", u""}), "MapPath: Invalid filename"},
        {Testing::MapWriter::DependencyList({u"ok"}, 0x12345678),
         "MapPath: Invalid signature (expected 29939830, found 12345678)"},
        {Testing::MapWriter::DependencyList({u"ok"}, 0x29939830, 2),
         "MapPath: Invalid version (found 2, expected 1)"},
        {Bytes{0x30, 0x98, 0x93, 0x29}, "MapPath: Invalid size"},
    };
    for (const Case& c : cases) {
        log.Clear();
        // In the first two cases "ok" comes before the bad name. The count must still be
        // unchanged, so names read before the failure have to be taken back.
        const uint32_t before = names.Count();
        EXPECT_FALSE(MapPathRead(uint32_t(c.bytes.size()), c.bytes.data(), &names)) << c.line;
        EXPECT_EQ(before, names.Count()) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    const char16_t bad[] = u"ok\0";
    TArray<uint8_t> out;
    // The added zero ends the name, and the terminator that c_str() provides ends the list.
    std::u16string tooLongList = tooLong + u'\0';
    EXPECT_ASSERT(MapPathWrite(tooLongList.c_str(), &out), "pathValid");
    MapPathWrite(bad, &out);
}

}  // namespace
