// Writes the seed inputs of the effects file fuzz target from the test effects file writer: files
// of paths and of file ids, with layers of every kind, entries, items and constants.
#include "Testing/AmetWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    FuzzCorpusSave(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeAmetCorpus <fuzz folder>\n");
        return 2;
    }
    // The argument is the parent fuzz folder, not the corpus folder itself: the seeds go into its
    // Amet subfolder.
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "Amet";
    Testing::AmetWriter paths;
    paths.effects = {{1, 0, {{0, 2, 0, 0, -1}}}, {5, 1, {{7, 0, 0, 0x10, 0}, {1, 1, 0, 0x2, -3}}}};
    paths.colors = {0xFF00FF00};
    paths.texturePaths = {u"fx\\glow.dds"};
    paths.keyPaths = {u"m\\a.amat", u"m\\b.amat"};
    paths.constNames = {"mdlGlowColor", "mdlGlowAnim"};
    paths.constValues = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    // Two groups of entries: the first holds one, the second a default entry followed by a filled
    // one, which is entries[1][1] below.
    paths.entries = {{Testing::AmetEntry{0, u"fx\\one.amat", {{1, 0}, {2, 0}}, {{0, 3, 1}, {1, 4, 2}}}},
                     {Testing::AmetEntry{}, Testing::AmetEntry{0, u"fx\\two.amat", {{2, 1}}, {{1, 3, 0}}}}};
    Save(dir, "paths", paths.Bytes());
    // Starting from a copy keeps the effects, colours and constants equal; the ids then match the
    // paths in number, two keys and one texture.
    Testing::AmetWriter ids = paths;
    ids.flags = 1;
    ids.keyIds = {0x100, 0x200};
    ids.textureIds = {0x300};
    ids.entries[0][0].fileId = 0x400;
    // The copied group already has two entries, so nothing changes here; the call guarantees that
    // index 1 exists for the next line.
    ids.entries[1].resize(2);
    ids.entries[1][1].fileId = 0x500;
    Save(dir, "ids", ids.Bytes());
    Testing::AmetWriter zeros = ids;
    // Only the first key id becomes zero, so a zero and a nonzero id stand in the same list.
    zeros.keyIds = {0, 0x200};
    zeros.textureIds = {0};
    Save(dir, "ids-zero", zeros.Bytes());
    Save(dir, "empty", Testing::AmetWriter().Bytes());
    std::vector<uint8_t> cut = paths.Bytes();
    cut.resize(cut.size() / 2);
    Save(dir, "cut", cut);
    return 0;
}
