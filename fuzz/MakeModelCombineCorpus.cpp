// Writes the seed inputs of the combine fuzz target: two or three parts from the fixture model
// writer, with meshes in the combined vertex layout, shared and distinct materials, seams and a
// visibility track; emitter groups and cloths.
#include "Testing/ModelFileWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Mesh copies these vertices byte for byte into the geoset, so the field order and the 36-byte
// size are the layout the file carries. Four-byte members throughout leave no padding.
struct Vertex {
    float position[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};

// Builds a 10 by 10 square at z 0 with its left edge at x. The two vertices at y 0 are in group 0,
// the two at y 10 in group 1.
Testing::ModelGeosetDesc Mesh(float x, uint16_t material, std::vector<uint32_t> seams,
                              std::vector<uint32_t> transforms) {
    const Vertex vertices[4] = {{{x, 0, 0}, 0, {0, 0, 1}, {0, 0}},
                                {{x + 10, 0, 0}, 0, {0, 0, 1}, {1, 0}},
                                {{x, 10, 0}, 1, {0, 0, 1}, {0, 1}},
                                {{x + 10, 10, 0}, 1, {0, 0, 1}, {1, 1}}};
    Testing::ModelGeosetDesc set;
    set.material = material;
    set.modelFvf = 0x17;
    set.vertices.resize(sizeof vertices);
    memcpy(set.vertices.data(), vertices, sizeof vertices);
    set.indices[0] = {0, 1, 2, 2, 1, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = {0, 1, 2};
    // Group 0 gets one transform and group 1 the rest: {0, 1, 2} gives sizes 1 and 2. An empty
    // list would wrap the subtraction, and the size has to be read before the move below.
    set.groupSizes = {1, uint32_t(transforms.size() - 1)};
    set.transforms = std::move(transforms);
    set.seams = std::move(seams);
    return set;
}

Testing::ModelFileWriter Part(float x, uint16_t material, std::u16string texture) {
    Testing::ModelFileWriter w;
    w.skeleton = false;
    Testing::ModelLayeredMtlDesc layered;
    layered.layers.push_back({});
    // Two entries, told apart by value, for the material numbers 0 and 1 that main passes in.
    w.layered = {layered, layered};
    w.layered[1].value = 3;
    w.texPaths = {std::move(texture)};
    w.geosets = {Mesh(x, material, {1, 7, 8, 3, 9, 9}, {0, 1, 2})};
    w.visLists = {{{0, 0}}};
    return w;
}

void Save(const std::filesystem::path& dir, const std::string& name,
          const std::vector<Testing::ModelFileWriter>& parts) {
    // The leading byte is 1 for three parts and 0 for other counts; each part follows behind its
    // size.
    Testing::Bytes out = {uint8_t(parts.size() == 3 ? 1 : 0)};
    for (const Testing::ModelFileWriter& part : parts) {
        const Testing::Bytes bytes = part.Save(2);
        const uint32_t size = uint32_t(bytes.size());
        // Puts the low byte first whatever the host's byte order: a size of 0x1234 becomes 34 12
        // 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(size >> shift));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    FuzzCorpusSave(dir, name, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeModelCombineCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "ModelCombine";
    // The texture names differ in case only, and the offset of 20 keeps the squares from
    // overlapping.
    Save(dir, "two", {Part(0, 0, u"a.dds"), Part(20, 0, u"A.DDS")});
    Save(dir, "three", {Part(0, 0, u"a.dds"), Part(20, 1, u"b.dds"), Part(40, 0, u"c.dds")});
    Testing::ModelFileWriter clouds = Part(20, 1, u"b.dds");
    Testing::ModelEmitterGroupDesc group;
    group.emitterActionPoints = {1, 0};
    clouds.emitterGroups = {group, group};
    clouds.emitterGroups[1].material = 1;
    // Part already made list 0 with the entry {0, 0}, so this one comes second.
    clouds.visLists[0].push_back({2, 1});
    Save(dir, "clouds", {Part(0, 0, u"a.dds"), clouds});
    Testing::ModelFileWriter cloths = Part(20, 1, u"b.dds");
    // The count has to agree with the records in cloth, here two squares laid end to end.
    cloths.clothCount = 2;
    cloths.cloth = Testing::ModelClothSquare(0, 1);
    const Testing::Bytes soft = Testing::ModelClothSquare(0x40, 0);
    cloths.cloth.insert(cloths.cloth.end(), soft.begin(), soft.end());
    cloths.visLists[0].push_back({4, 1});
    Save(dir, "cloths", {Part(0, 0, u"a.dds"), cloths});
    Testing::ModelFileWriter other = Part(0, 1, u"a.dds");
    other.skeletonIdentity = 5;
    Save(dir, "unmatched", {Part(0, 0, u"a.dds"), other});
    return 0;
}
