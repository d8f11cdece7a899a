// Bloating a stripped terrain chunk of 1024 x 1024 cells (height decoding, intensities, shadow
// records) beside zlib inflating the same bloated bytes; the goal is within twice zlib's time.
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Terrain/Terrain.h"
#include "Testing/TerrainWriter.h"
#include "bench/BenchRatio.h"

#include <zlib.h>

#include <vector>

namespace {

// Builds one synthetic stripped chunk, bloats it once, and deflates the result to give zlib its
// input. Both benchmarks therefore produce the same bloated bytes and report their speed by that
// size. Data() builds the set on its first call, which each benchmark makes before its timed loop.
struct BenchTerrainData {
    Rect rect{0.0f, 0.0f, 1024 * 96.0f, 1024 * 96.0f};
    std::vector<uint8_t> stripped;
    std::vector<uint8_t> deflated;
    uLongf bloatedBytes = 0;

    BenchTerrainData() {
        Testing::TerrainStrip strip;
        // 32 x 32 chunks of 32 x 32 cells give the 1024 cells a side that tileIds is sized for.
        strip.chunksX = strip.chunksY = 32;
        uint32_t seed = 17;
        for (uint32_t c = 0; c < 32 * 32; ++c) {
            std::vector<int16_t> coeffs(64 * 16);
            for (uint32_t i = 0; i < coeffs.size(); ++i) {
                // A fixed starting seed repeats the same data on every run. The upper bits are
                // used because the low bits of such a generator repeat after short periods.
                seed = seed * 1103515245 + 12345;
                const uint32_t r = (seed >> 16) % 100;
                // The first of every 16 coefficients is a level from 400 to 710, set by c % 32. Of
                // the others about 70% are 0, 15% are 1, 10% are -1 and 5% are 45 to 49; r = 97,
                // for example, gives 47.
                coeffs[i] = int16_t(i % 16 == 0 ? 400 + (c % 32) * 10
                                    : r < 70    ? 0
                                    : r < 85    ? 1
                                    : r < 95    ? -1
                                                : int(r) - 50);
            }
            strip.coefficients.push_back(coeffs);
        }
        strip.tileIds.assign(1024 * 1024, 1);
        stripped = Testing::WriteTerrainStrip(strip);
        MsProgress progress;
        TArray<uint8_t> bloated;
        TrnDataBloat(rect, uint32_t(stripped.size()), stripped.data(), &progress, &bloated);
        bloatedBytes = bloated.Count();
        // compress2 needs room for the worst case; it then stores the real length in size, and the
        // second resize trims to it.
        uLongf size = compressBound(bloated.Count());
        deflated.resize(size);
        compress2(deflated.data(), &size, bloated.Ptr(), bloated.Count(), 6);
        deflated.resize(size);
    }
};

const BenchTerrainData& Data() {
    static const BenchTerrainData s_data;
    return s_data;
}

void TerrainBloat_Ours(benchmark::State& state) {
    const BenchTerrainData& data = Data();
    for (auto _ : state) {
        MsProgress progress;
        TArray<uint8_t> out;
        const bool ok =
            TrnDataBloat(data.rect, uint32_t(data.stripped.size()), data.stripped.data(), &progress, &out);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bloatedBytes));
}

void TerrainBloat_Peer(benchmark::State& state) {
    const BenchTerrainData& data = Data();
    std::vector<uint8_t> out(data.bloatedBytes);
    for (auto _ : state) {
        // uncompress reads size as the capacity and overwrites it with the length produced, so it
        // is set again on each pass.
        uLongf size = data.bloatedBytes;
        const int result = uncompress(out.data(), &size, data.deflated.data(), data.deflated.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bloatedBytes));
}

BENCHMARK(TerrainBloat_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainBloat_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
