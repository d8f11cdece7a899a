// Writes the seed inputs of the model file fuzz target from the fixture model writer: the sample
// model of both container types, with cameras, with texture modes, and cut at several sections.
#include "Testing/ModelFileWriter.h"
#include "Testing/ModelPackWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const Testing::Bytes& bytes) {
    FuzzCorpusSave(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeModelCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "ModelFile";
    Testing::ModelFileWriter sample = Testing::ModelSample();
    Save(dir, "sample", sample.Save(2));
    Save(dir, "sample5", sample.Save(5));
    Testing::ModelFileWriter modes = sample;
    modes.texModes = 1;
    modes.layered[0].layers[0].mode = 0x25;
    modes.layered[0].layers[0].file = 0x81;
    Testing::ModelCameraDesc camera;
    camera.times[0] = {0.5f};
    camera.times[1] = {1.0f};
    camera.times[2] = {2.0f};
    modes.cameras = {camera};
    Save(dir, "modes-cameras", modes.Save(2));
    const std::vector<uint32_t> starts = sample.GeometrySectionStarts();
    for (size_t i = 0; i < starts.size(); i += 3) {
        Testing::ModelFileWriter cut = sample;
        cut.cuts.push_back({4000, starts[i] + 2});
        Save(dir, "cut" + std::to_string(i), cut.Save(2));
    }
    // Effects of every kind with their optional parts: a soft-locked cloth, a flipbook, several
    // bolt sources and targets, streaks in two groups, spawn events and sounds.
    Testing::ModelFileWriter effects = sample;
    effects.clothCount = 2;
    effects.cloth = Testing::ModelClothSquare();
    const Testing::Bytes soft = Testing::ModelClothSquare(0x41);
    effects.cloth.insert(effects.cloth.end(), soft.begin(), soft.end());
    effects.emitterGroups[0].flipbook[0] = 2;
    effects.emitterGroups[0].flipbook[1] = 2;
    effects.emitterGroups[0].flipbook[3] = 4;
    effects.emitterGroups[0].fps = 10;
    effects.emitterGroups[0].kind = 2;
    effects.lightnings[0].sources = 3;
    effects.lightnings[0].targets = 2;
    effects.streakGroups = {-1, 0};
    effects.streaks = {Testing::ModelStreakDesc(), Testing::ModelStreakDesc()};
    effects.streaks[1].group = 1;
    effects.spawnPaths = {u"child.mdl"};
    effects.sounds = {{5, 0, 0, 1.5f, {1, 2, 3}}};
    Save(dir, "effects", effects.Save(2));
    Testing::ModelFileWriter skeleton = sample;
    skeleton.geometry = false;
    skeleton.cuts.push_back({4001, 120});
    Save(dir, "skeleton-cut", skeleton.Save(2));
    // Bones scaled by zero, by a negative factor, by no number and past the largest float, posed
    // as the instance steps.
    Testing::ModelFileWriter scales = sample;
    scales.bones.resize(2);
    scales.bones[0].scaleKeys = 3;
    scales.bones[0].scaleValues = {0, 1, 1, -2, 1, 1, std::nanf(""), 1, 1};
    scales.bones[1].flags = 1;
    scales.bones[1].scaleKeys = 2;
    scales.bones[1].scaleValues = {1, 1, HUGE_VALF, 3e38f, 3e38f, 1e-30f};
    Save(dir, "regress-scale-keys", scales.Save(2));
    // A cloth hung from a bone that stretches each axis by its own factor.
    Testing::ModelFileWriter stretched = sample;
    stretched.bones.resize(1);
    stretched.bones[0].scaleKeys = 2;
    stretched.bones[0].scaleValues = {1, 2, 3, 0.5f, 1, 4};
    Save(dir, "regress-cloth-stretch", stretched.Save(2));
    // Particles, from an emitter on the model's one action point, of a scale no box can be padded by.
    Testing::ModelFileWriter huge = effects;
    huge.emitterGroups[0].emitterActionPoints = {0, 1};
    huge.emitterGroups[0].scale = 3.3e35f;
    Save(dir, "regress-cloud-scale", huge.Save(2));

    // Packed files for the expansion: geometry with reduced levels and cloth, skeletons with every
    // kind of sound record, string lists, collision records and planes, a type-5 file.
    using namespace Testing;
    const std::filesystem::path packedDir = std::filesystem::path(argv[1]) / "ModelBloat";
    const std::vector<std::array<uint16_t, 3>> rotations = {{32768, 32768, 32768}, {40000, 30000, 20000}};
    const std::vector<SoundRecord> sounds = {{300, 12, 0, 1}, {7, 0xD3BDF2C9, 0, 2}, {9, 99, 0, 3}};
    const Bytes cloth = PackedCloth(3, 0, true);
    Save(packedDir, "full",
         PackContainer(2, {{3000, PackedGeometry({PackedGrid(3, 0x20, 5)}, 50.0f, 80.0f, cloth)},
                           {3001, PackedSkeleton(rotations, sounds)},
                           {3002, PackWords({2, 1, 1, 2, 3, 4})},
                           {3003, PackedTexNames()},
                           {3007, PackWords({1, 1, 3, 1, 1, 2, 3, 4})}}));
    Save(packedDir, "type5",
         PackContainer(5, {{3001, PackedSkeleton(rotations, {})}, {4003, {1, 2, 3}}, {4010, {4}}}));
    Save(packedDir, "small", PackContainer(2, {{3000, PackWords({0})}, {3001, PackWords({0})}}));
    const std::filesystem::path clothDir = std::filesystem::path(argv[1]) / "ModelCloth";
    // Cloth inputs: the record count word, then the packed records.
    for (const auto& [name, record] : {std::pair<const char*, Bytes>{"weighted", PackedCloth(3, 0, true)},
                                       {"locked", PackedCloth(2, 0, false, 9)},
                                       {"soft", PackedCloth(2, 0x40, true)},
                                       {"unlocked", PackedCloth(2, 0, false, 0)}}) {
        Bytes input = PackWords({1});
        input.insert(input.end(), record.begin(), record.end());
        Save(clothDir, name, input);
    }
    return 0;
}
