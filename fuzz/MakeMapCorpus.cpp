// Writes the seed inputs of the map fuzz targets from the fixture map writer: bloated and stripped
// client maps with and without chunks, and visibility chunks of several shapes.
#include "Engine/Map/Zones/Zn.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/FeatureChunkWriter.h"
#include "Testing/ImageFiles.h"
#include "Testing/MapWriter.h"
#include "Testing/PathWriter.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/ShrChunkWriter.h"
#include "Testing/ZnChunkWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const Testing::Bytes& bytes) {
    FuzzCorpusSave(dir, name, bytes.data(), bytes.size());
}

// Inputs behind a name list: {u16 name characters, names, chunk}.
Testing::Bytes NamedInput(const std::u16string& names, const Testing::Bytes& chunk) {
    Testing::Bytes out;
    Testing::PutU16(&out, uint16_t(names.size()));
    for (char16_t c : names)
        Testing::PutU16(&out, uint16_t(c));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// Client maps, bloated and stripped, with and without chunks.
void SaveMapData(const std::filesystem::path& root) {
    const std::u16string name = u"fuzz.map";
    Save(root / "MapData", "client", Testing::MapClientFixture(name, 2));
    Save(root / "MapData", "stripped", Testing::MapClientFixture(name, 1));
    Testing::MapWriter small;
    small.Data(0, 2, Testing::MapHeaderChunk()).Data(12, 2, Testing::MapParamsChunk({}, name));
    Save(root / "MapData", "small", small.Save(3));
    small.Data(20, 2, Testing::MapVisDataChunk(2, 2, {{true, 1, 2, {5, 5, 3, 0, 0, 9}}}));
    small.Dependencies(6, 2, {u"water.dds"});
    Save(root / "MapData", "visdata", small.Save(3));
    Testing::MapWriter stripped;
    stripped.Data(0, 1, Testing::MapHeaderChunk())
        .Data(12, 1, Testing::MapParamsChunk({}, name))
        .Data(14, 1, Testing::CollisionChunk({{{{0, 0, 1}, {50, 0, 0}, {50, 50, 2}}}}))
        .Data(10, 1, Testing::LocationsChunk({{0, {{1, 2, 3, 4}}}}));
    Save(root / "MapData", "stripped-small", stripped.Save(1));
}

// Visibility chunks of several shapes.
void SaveVisData(const std::filesystem::path& root) {
    Testing::MapVisCellFixture cell;
    cell.present = true;
    cell.base = 10;
    cell.scale = 4;
    cell.codes = {5, 5, 3, 0, 0, 200, 7, 7, 250, 1};
    Save(root / "MapVisData", "grid", Testing::MapVisDataChunk(4, 3, {cell, {}, cell, cell}));
    Save(root / "MapVisData", "empty", Testing::MapVisDataChunk(4, 3, {}));
    Save(root / "MapVisData", "short-table", Testing::MapVisDataChunk(1, 1, {cell}));
}

// Path chunks: a room around a box with obstacles, and two planes joined by portals.
void SavePathChunks(const std::filesystem::path& root) {
    Testing::PathMapFixture room;
    const Testing::PathPlaneFixture ground = Testing::PathRoomWithBox();
    room.planes = {ground};
    room.gridWidth = room.gridHeight = 6;
    room.cells.resize(36);
    room.cells[2 * 6 + 3] = {{300, 300, 40}, {50, 250, 20}};
    Save(root / "PathLoad", "room", Testing::PathChunk(room));
    Testing::PathMapFixture bridge;
    Testing::PathPlaneFixture left, deck;
    left.trapezoids = {Testing::PathBox(0, 0, 500, 200), Testing::PathBox(600, 0, 1000, 200)};
    left.trapezoids[0].portalRight = 0;
    left.trapezoids[1].portalLeft = 1;
    left.portals = {{{0}, 1, 7, 0}, {{1}, 1, 8, 0}};
    deck.prop = 5;
    deck.trapezoids = {Testing::PathBox(500, 0, 600, 200)};
    deck.trapezoids[0].portalLeft = 0;
    deck.trapezoids[0].portalRight = 1;
    deck.portals = {{{0}, 0, 7, 0}, {{0}, 0, 8, 4}};
    bridge.planes = {left, deck};
    Save(root / "PathLoad", "bridge", Testing::PathChunk(bridge));
    Save(root / "PathLoad", "empty", Testing::PathChunk({}));
}

// Builder inputs: heights, a header {map type, record count, placement count}, records, placements,
// then a stripped path chunk with one start point.
void SavePathBloat(const std::filesystem::path& root) {
    auto bloatInput = [](const std::vector<uint8_t>& heights, uint8_t type,
                         const std::vector<std::vector<float>>& points,
                         const std::vector<uint8_t>& pointBytes, const std::vector<float>& placements) {
        Testing::Bytes out(heights);
        out.resize(25, 0);
        out.push_back(type);
        out.push_back(uint8_t(points.size()));
        out.push_back(uint8_t(placements.size() / 3));
        for (size_t i = 0; i < points.size(); ++i) {
            Testing::PutF32(&out, points[i][0]);
            Testing::PutF32(&out, points[i][1]);
            out.insert(out.end(), pointBytes.begin() + 4 * i, pointBytes.begin() + 4 * i + 4);
        }
        for (float f : placements)
            Testing::PutF32(&out, f);
        const Testing::Bytes path = Testing::PathStrippedChunk({{-100.0f, -100.0f}}, 0, 0xEEFE704C, 1);
        out.insert(out.end(), path.begin(), path.end());
        return out;
    };
    Save(root / "PathBloat", "flat", bloatInput({}, 0, {}, {}, {}));
    std::vector<uint8_t> hill(25, 0);
    hill[12] = 60;
    Save(root / "PathBloat", "hill", bloatInput(hill, 2, {}, {}, {0, 0, 20}));
    // A deck on plane 1 joined to the ground by a one-sided portal, with a seed.
    Save(root / "PathBloat", "deck",
         bloatInput({}, 0,
                    {{50, 50}, {100, 50}, {100, 100}, {50, 100}, {50, 50}, {75, 75}, {-50, -50}, {-40, -50}},
                    {1, 4 | 8, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                     1, 2,     0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0},
                    {}));
}

// Environment chunks behind their name lists: {u16 name characters, names, chunk}.
void SaveEnvironment(const std::filesystem::path& root) {
    Save(root / "EnvImport", "plain", NamedInput({}, Testing::EnvChunkWriter::OneRowEach().Save()));
    Testing::EnvChunkWriter env = Testing::EnvChunkWriter::OneRowEach(1);
    env.tables[0].push_back(Testing::EnvCloudRow(128, 64, 2000, 128, 32, 0));
    env.tables[2].push_back(Testing::EnvFogRow({0x10, 0x20, 0x30}, 100, 1000, 50, 500));
    env.tables[6].push_back(Testing::EnvWaterRow(3, 7, -10, {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f}, 1, 2, 1, 0));
    env.tables[7].push_back(Testing::EnvWindRow(64, 192, 128, 128));
    env.locals = {{{1, 0, 1, 0, 0, 0, 1, 1}, 0, 0, 500, 2000}, {{0, 0, 1, 0, 0, 0, 0, 0}, 1000, -500, 0, 0}};
    env.tags = {{1, 0, 0}, {2, 1, 1}, {3, 0xffff, 0}};
    env.writePolygons = true;
    env.polygons = {{1, {{800, -700}, {1200, -700}, {1000, -300}}}};
    Save(root / "EnvImport", "locals",
         NamedInput(Testing::EnvNameList({u"clouds.dds", u"water.dds"}), env.Save()));
}

// Water chunks behind their noise names: none and empty (high quality), version 1 low and
// high, another version, a short chunk; names whole, ended early, or cut at the bound.
void SaveWater(const std::filesystem::path& root) {
    auto waterChunk = [](uint32_t version, int quality) {
        Testing::Bytes out;
        Testing::PutU32(&out, version);
        if (quality >= 0)
            out.push_back(uint8_t(quality));
        return out;
    };
    std::vector<std::u16string> noise;
    for (int i = 0; i < 32; ++i)
        noise.push_back(u"noise" + std::u16string(1, char16_t(u'a' + i % 26)) + u".dds");
    Save(root / "MapWaterLoad", "empty", NamedInput({}, {}));
    Save(root / "MapWaterLoad", "low", NamedInput(Testing::EnvNameList(noise), waterChunk(1, 0)));
    Save(root / "MapWaterLoad", "high", NamedInput(Testing::EnvNameList(noise), waterChunk(1, 7)));
    Save(root / "MapWaterLoad", "version2", NamedInput(Testing::EnvNameList({u"a.dds"}), waterChunk(2, 1)));
    Save(root / "MapWaterLoad", "short",
         NamedInput(Testing::EnvNameList({u"a.dds", u"b.dds"}), waterChunk(1, -1)));
    Save(root / "MapWaterLoad", "open-name", NamedInput(u"noise", waterChunk(1, 1)));
}

// Shore chunks: none, and chains of every form over a 12 x 12 cell map around the origin (open,
// looped, along an axis, across cells, with waves), on name 0 or 1 of the target's two names.
void SaveShore(const std::filesystem::path& root) {
    Save(root / "ShrLoad", "empty", Testing::ShrChunkWriter{}.Save());
    Testing::ShrChunkWriter shore;
    Testing::ShrChainFixture open;
    open.height = 4;
    open.opacity = 0.5f;
    open.waveRate = 0.5f;
    open.points = {{-500, -500}, {-200, -450}, {100, -300}, {3500, -100}, {3600, 200}};
    Testing::ShrChainFixture loop;
    loop.flags = 1;
    loop.height = 2;
    loop.waveRate = 1.0f;
    loop.texture = 1;
    loop.points = {{14000, -12500}, {14400, -12500}, {14400, -12100}, {14000, -12100}};
    Testing::ShrChainFixture axis;
    axis.points = {{-3072, 0}, {0, 0}, {3072, 0}};
    shore.chains = {open, loop, axis};
    Save(root / "ShrLoad", "chains", shore.Save());
}

// Props chunks behind their name lists, in the same shape; the import's last byte picks the path
// data.
void SaveProps(const std::filesystem::path& root) {
    const std::u16string propNames = Testing::EnvNameList({u"tree.mdl", u"rock.mdl", u"moss.dds"});
    Testing::PropsChunkWriter props;
    Testing::PropsBloatedProp tree;
    tree.position = {100, -200, 0};
    tree.footprint = {{90, -210}, {110, -190}};
    Testing::PropsBloatedProp rock = tree;
    rock.name = 1;
    rock.flags = 0x2 | 0x40;
    rock.scale = 2;
    rock.radius = 300;
    Testing::PropsBloatedProp keyed = tree;
    keyed.position = {-5000, 4000, -20};
    keyed.flags = 0x4 | 0x20;
    props.props = {tree, rock, keyed};
    props.points = {{90, -210, 0, 0, 0, 0, 0}, {110, -190, 0, 0, 2, 0, 0}, {0, 0, 0, 1, 4, 1, 2}};
    props.owners = {0, 1};
    props.portals = {{0, 0}, {5, 5}};
    props.keys = {{7, 0}, {8, 2}, {7, 1}};
    props.writeTextures = true;
    props.textures = {{0, 2}, {1, 9}};
    Save(root / "PropsImport", "three", NamedInput(propNames, props.SaveBloated()));
    props.version = 18;
    Testing::Bytes kept = NamedInput(propNames, props.SaveBloated());
    kept.push_back(1);
    Save(root / "PropsImport", "kept", kept);
    Save(root / "PropsImport", "empty", NamedInput({}, Testing::PropsChunkWriter().SaveBloated()));
    Testing::PropsChunkWriter strippedProps;
    Testing::PropsStrippedProp a;
    a.position = {100, -200, 0};
    a.g = 64;
    a.footprint = {{-10, -10}, {10, 10}};
    Testing::PropsStrippedProp b = a;
    b.name = 1;
    b.scale = 255;
    b.flags = 0x1;
    strippedProps.stripped = {a, b};
    strippedProps.keys = {{3, 1}};
    strippedProps.writeTextures = true;
    strippedProps.textures = {{1, 2}};
    Save(root / "PropsBloat", "two", NamedInput(propNames, strippedProps.SaveStripped()));
    Save(root / "PropsBloat", "empty", NamedInput({}, Testing::PropsChunkWriter().SaveStripped()));
}

// Zones chunks: stripped for the bloat; bloated through it, behind their dependency lists
// {u16 name characters, names, chunk}, for the import.
void SaveZones(const std::filesystem::path& root) {
    auto zoneInput = [](const Testing::ZnChunkWriter& w) {
        const Testing::Bytes stripped = w.SaveStripped();
        TArray<uint8_t> bloated;
        ZnBloat(Rect{-6144, -6144, 6144, 6144}, 0, uint32_t(stripped.size()), stripped.data(), &bloated);
        return NamedInput(w.Dependencies(), Testing::Bytes(bloated.begin(), bloated.end()));
    };
    Testing::ZnChunkWriter woods;
    Testing::ZnChunkWriter::Def def;
    def.id = 1;
    const float radii[] = {5, 15, 30, 60, 100};
    for (uint32_t l = 0; l < 5; ++l)
        def.layers.push_back(Testing::ZnChunkWriter::MakeLayer(radii[l], l % 3 + 1,
                                                               u"v" + std::u16string(1, char16_t(u'0' + l))));
    def.layers[2].scale = 0.5f;
    def.layers[3].pattern = 4;
    woods.defs = {def};
    woods.textures = {{0, 0}, {1, 5}, {2, 15}};
    auto zone = [](uint32_t defId, std::vector<std::array<float, 2>> v) {
        Testing::ZnChunkWriter::Zone z;
        z.defId = defId;
        z.seed = 7;
        z.altitudeCode = 30000;
        z.vertices = std::move(v);
        return z;
    };
    woods.zones = {zone(1, {{-5000, -4000}, {-4000, 3000}, {2000, 2500}, {1500, -3500}}),
                   zone(1, {{3000, 3000}, {3500, 5800}, {5900, 4000}}),
                   zone(0, {{-100, -100}, {-100, 100}, {100, 0}})};
    Save(root / "ZnBloatRun", "woods", woods.SaveStripped());
    Save(root / "ZnImport", "woods", zoneInput(woods));
    Testing::ZnChunkWriter empty;
    Save(root / "ZnBloatRun", "empty", empty.SaveStripped());
    Save(root / "ZnImport", "empty", zoneInput(empty));
    Testing::ZnChunkWriter skipped = woods;
    skipped.zones.insert(skipped.zones.begin(), zone(1, std::vector<std::array<float, 2>>(101, {10, 10})));
    skipped.zones.push_back(zone(1, {{0, 0}, {5, 5}}));
    Save(root / "ZnBloatRun", "skipped", skipped.SaveStripped());
    Save(root / "ZnImport", "skipped", zoneInput(skipped));

    // Layers the population must survive: unknown patterns, no variants or more than a byte
    // holds, radii that are not numbers, and a level-0 variant without texture entry.
    Testing::ZnChunkWriter odd = woods;
    Testing::ZnChunkWriter::Def& oddDef = odd.defs[0];
    oddDef.layers[1].pattern = 5;
    oddDef.layers[4].pattern = 255;
    oddDef.layers.push_back(Testing::ZnChunkWriter::MakeLayer(40, 0, u"none"));
    oddDef.layers.push_back(Testing::ZnChunkWriter::MakeLayer(20, 300, u"many"));
    oddDef.layers.back().cumulative.assign(300, -1.0f);
    oddDef.layers.back().cumulative.back() = 2.0f;
    oddDef.layers.push_back(Testing::ZnChunkWriter::MakeLayer(std::nanf(""), 1, u"nan"));
    oddDef.layers.push_back(Testing::ZnChunkWriter::MakeLayer(6, 2, u"untextured"));
    Save(root / "ZnImport", "odd", zoneInput(odd));
}

// Cube-map chunks: none, two samples (one marked global, one whose image does not decode),
// and a sample whose image runs past the end.
void SaveCubeMaps(const std::filesystem::path& root) {
    Save(root / "CubeMapLoad", "empty", Testing::CubeMapChunkWriter{}.Save());
    Testing::CubeMapChunkWriter cube;
    Testing::CubeMapSampleFixture globalSample;
    globalSample.flags = 1;
    globalSample.image = Testing::DdsCube(8, 8, 4);
    Testing::CubeMapSampleFixture badSample;
    badSample.x = 100;
    badSample.image = {'D', 'D', 'S', ' ', 1, 2, 3};
    cube.samples = {globalSample, badSample};
    Save(root / "CubeMapLoad", "samples", cube.Save());
    cube.samples[1].dataBytes = 4096;
    Save(root / "CubeMapLoad", "past-end", cube.Save());
}

// Occluder chunks: none, quads and other polygons, and a count past the end.
void SaveOccluders(const std::filesystem::path& root) {
    Save(root / "OccludersLoad", "empty", Testing::OccludersChunkWriter{}.Save());
    Testing::OccludersChunkWriter occluders;
    occluders.occluders = {Testing::OccluderQuad(0, 0, 50, 1), Testing::OccluderQuad(100, 0, 50, 2),
                           Testing::OccluderQuad(19000, 0, 50, 3), Testing::OccluderFixture{}};
    Testing::OccluderFixture triangle;
    triangle.points = {{0, 0, 0}, {10, 0, 0}, {0, 10, -5}};
    occluders.occluders.push_back(triangle);
    Save(root / "OccludersLoad", "polygons", occluders.Save());
    occluders.occluderCount = 9;
    Save(root / "OccludersLoad", "count-past-end", occluders.Save());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeMapCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    SaveMapData(root);
    SaveVisData(root);
    SavePathChunks(root);
    SavePathBloat(root);
    SaveEnvironment(root);
    SaveWater(root);
    SaveShore(root);
    SaveProps(root);
    SaveZones(root);
    SaveCubeMaps(root);
    SaveOccluders(root);
    return 0;
}
