// Writes the seed inputs of FuzzStLoad: bloated line-of-sight chunks built from collision files of
// boxes and random convex solids placed over a small map, from one lone root to a split tree.
#include "Engine/Map/Sight/St.h"
#include "Testing/SightFixture.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Makes the parent folders first, since fopen creates none. A file that cannot be opened is
// skipped without word to the caller.
void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// Turns each byte into one UTF-16 unit, which keeps the text the same for ASCII paths only.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSightCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path root = std::filesystem::path(argv[1]) / "SightLoad";
    const std::filesystem::path models = std::filesystem::temp_directory_path() / "MakeSightCorpus";
    std::filesystem::create_directories(models);
    // The fixed seed makes the generator repeat its sequence on a rerun. The solids draw first and
    // the placements after them, so one more draw up here shifts every later position.
    std::mt19937 random(5);
    const float origin[3] = {0, 0, 0};
    const std::string box = (models / "box.col").string();
    const std::string mixed = (models / "mixed.col").string();
    // The collision files are written before the first build, as the placements refer to them by
    // path.
    Save(box, Testing::SightCollisionFile({{4, Testing::SightBox(-2, -2, -2, 2, 2, 2)}}));
    Save(mixed, Testing::SightCollisionFile({{0, Testing::SightRandomSolid(random, origin, 3.0f, 3)},
                                             {1, Testing::SightBox(-1, -1, -5, 1, 1, 5)},
                                             {2, Testing::SightRandomSolid(random, origin, 2.0f, 0)},
                                             {3, Testing::SightBox(-4, -1, -1, 4, 1, 1)}}));
    const std::u16string boxName = Wide(box), mixedName = Wide(mixed);
    const Rect rect{-1000, -1000, 1000, 1000};
    const uint8_t stripped[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
    // Bloats the same nine stripped bytes over the same rectangle each time, so the seeds differ
    // by their placements alone. A failed bloat writes no file, and the run goes on.
    auto build = [&](const std::vector<PropsPlacement>& props, const std::string& name) {
        StBuildInput input;
        input.props = props.data();
        input.propCount = uint32_t(props.size());
        TArray<uint8_t> out;
        if (StBloat(rect, sizeof stripped, stripped, input, &out))
            Save(root / name, std::vector<uint8_t>(out.begin(), out.end()));
    };
    const Vec3 forward{0, 1, 0}, up{0, 0, -1};
    build({}, "empty");
    build({{boxName.c_str(), {10, 10, 0}, forward, up, 1.0f, 1, 0, 0}}, "one-box");
    std::vector<PropsPlacement> props;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (uint32_t i = 0; i < 24; ++i) {
        const Vec3 at{unit(random) * 900, unit(random) * 900, unit(random) * 10};
        // Odd i takes the box, even i the mixed solids. Multiples of 5 get scale 60, and multiples
        // of 3 get 0xFFFFFFFF in place of i: 15 is a box with both, 16 a mixed one with neither.
        props.push_back({i % 2 ? boxName.c_str() : mixedName.c_str(), at, forward, up, i % 5 ? 1.0f : 60.0f,
                         i % 3 ? i : 0xFFFFFFFFu, 0, i});
    }
    build(props, "split-tree");
    std::filesystem::remove_all(models);
    return 0;
}
