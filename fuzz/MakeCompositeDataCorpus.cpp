// Writes the seed inputs of the composite catalogue fuzz target from the test catalogue writer:
// races with lists, entries of every kind with file bits of both sexes, stray bytes, and files cut
// inside a list and inside an entry.
#include "Testing/CompositeDataWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
    FuzzCorpusSave(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeCompositeDataCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "CompositeData";
    Testing::CompositeDataWriter w;
    w.races = 2;
    w.Add(0, 0, {});
    const uint16_t skeleton = w.Add(1, 1, {0x10, 0, 0, 0, 0, 0x10});
    const uint16_t face = w.Add(11, 1, {0x20, 0, 0, 0x22, 0x24}, 0x800);
    const uint16_t item =
        w.Add(15, 3, {0x30, 0x32, 0x34, 0x36, 0x38, 0x40, 0x42, 0x44, 0x46, 0x48, 0x50}, 0x4000);
    w.Add(19, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x60}, 0x20000);
    w.lists = {{0, 1, 1, {skeleton}}, {0, 1, 11, {face, face}}, {1, 3, 15, {item}}, {1, 10, 19, {4}}};
    const std::string full = w.Save();
    Save(dir, "catalogue", full);
    Save(dir, "cut-in-list", full.substr(0, 1 + 2 * 21 + 1));
    Save(dir, "cut-in-entry", full.substr(0, full.size() - 3));
    w.trailing = "ab";
    Save(dir, "stray", w.Save());
    Testing::CompositeDataWriter empty;
    empty.races = 0;
    Save(dir, "empty", empty.Save());
    return 0;
}
