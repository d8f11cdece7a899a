// Writes the seed inputs of the terrain tile texture fuzz target from the delivered-file writer:
// delivered files of the right and a wrong size, and a completed file.
#include "Engine/Map/Terrain/TrnTexFile.h"
#include "Testing/TrnTexFileWriter.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Save(const std::filesystem::path& dir, const std::string& name, const uint8_t* data, size_t bytes) {
    FuzzCorpusSave(dir, name, data, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeTrnTexCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "TrnTexFile";
    const std::vector<uint8_t> delivered = Testing::TrnTexDeliveredFile();
    Save(dir, "delivered", delivered.data(), delivered.size());
    const std::vector<uint8_t> small = Testing::TrnTexDeliveredFile(128, 4);
    Save(dir, "delivered-128", small.data(), small.size());
    TArray<uint8_t> completed;
    if (!TrnTexFileComplete(delivered.size(), delivered.data(), &completed))
        return 1;
    Save(dir, "completed", completed.Ptr(), completed.Count());
    return 0;
}
