// Writes the seeds of FuzzTerrainBloat and FuzzTerrainImport (map rectangle, then the chunk) into
// the two folders given as arguments: stripped chunks from the terrain writer, and their bloated
// forms. Rerun it after a change of either format:
//     MakeTerrainCorpus fuzz/TerrainBloat fuzz/TerrainImport
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Testing/TerrainWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the rectangle's 16 bytes as they lie in memory, then the chunk. The folder has to exist,
// as fopen creates none.
bool WriteFile(const std::string& path, const Rect& rect, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    uint8_t head[16];
    memcpy(head, &rect, 16);
    const bool ok = fwrite(head, 1, 16, file) == 16 && fwrite(data, 1, size, file) == size;
    // Calls fclose first so that the file is closed after a short write too; its result counts
    // because buffered bytes may fail only when flushed.
    return fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: MakeTerrainCorpus <stripped folder> <bloated folder>\n");
        return 2;
    }
    struct Seed {
        const char* name;
        uint32_t chunksX, chunksY;
        bool shiny, shadows, bumps;
    } seeds[] = {{"flat", 1, 1, false, true, false},
                 {"bumps-2x1", 2, 1, true, true, true},
                 {"no-shadows-1x2", 1, 2, false, false, true}};
    // Bloats each seed before writing it, so one that does not bloat leaves neither file. The
    // first failure ends the run, and seeds written before it stay.
    for (const Seed& seed : seeds) {
        Testing::TerrainStrip strip;
        strip.chunksX = seed.chunksX;
        strip.chunksY = seed.chunksY;
        strip.withShiny = seed.shiny;
        strip.withShadows = seed.shadows;
        if (seed.bumps) {
            for (uint32_t c = 0; c < seed.chunksX * seed.chunksY; ++c) {
                std::vector<int16_t> coeffs(64 * 16);
                // Every sixteenth value is large, 300 in chunk 0 and 350 in chunk 1; the rest are
                // zero or run from -4 to 4. The chunk number also shifts where the small ones
                // fall: the first is 1 at i = 5 in chunk 0, and -2 at i = 2 in chunk 1.
                for (uint32_t i = 0; i < coeffs.size(); ++i)
                    coeffs[i] = int16_t(i % 16 == 0            ? 300 + c * 50
                                        : (i * 7 + c) % 5 == 0 ? int(i % 9) - 4
                                                               : 0);
                strip.coefficients.push_back(coeffs);
            }
        }
        const std::vector<uint8_t> stripped = Testing::WriteTerrainStrip(strip);
        // A chunk is 3072 on a side, so the 2 by 1 seed covers 6144 by 3072.
        const Rect rect{0.0f, 0.0f, seed.chunksX * 3072.0f, seed.chunksY * 3072.0f};
        MsProgress progress;
        TArray<uint8_t> bloated;
        if (!TrnDataBloat(rect, uint32_t(stripped.size()), stripped.data(), &progress, &bloated)) {
            fprintf(stderr, "seed %s does not bloat\n", seed.name);
            return 1;
        }
        if (!WriteFile(std::string(argv[1]) + "/" + seed.name, rect, stripped.data(), stripped.size()) ||
            !WriteFile(std::string(argv[2]) + "/" + seed.name, rect, bloated.Ptr(), bloated.Count())) {
            fprintf(stderr, "cannot write seed %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
