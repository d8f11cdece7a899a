// The transparent-triangle depth sort beside std::sort with the same comparator on the same
// keys, in one process; the last line gives the ratio (below 1 is faster).
#include "Engine/Gr/Dx9/DxBufferSort.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t TRIANGLES = 50000;
constexpr uint32_t VERTICES = 30000;

struct SortInput {
    std::vector<float> distances;
    std::vector<uint16_t> indices;
};

const SortInput& Input() {
    static SortInput s_input = [] {
        SortInput in;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> depth(-1000, 1000);
        in.distances.resize(VERTICES);
        for (float& d : in.distances)
            d = depth(rng);
        in.indices.resize(3 * TRIANGLES);
        for (uint16_t& i : in.indices)
            i = uint16_t(rng() % VERTICES);
        return in;
    }();
    return s_input;
}

struct Tri {
    uint16_t i[3];
};

void TriangleSort_Ours(benchmark::State& state) {
    const SortInput& in = Input();
    std::vector<uint16_t> work(in.indices.size());
    for (auto _ : state) {
        std::memcpy(work.data(), in.indices.data(), work.size() * 2);
        DxBufferSortTriangles(work.data(), uint32_t(work.size()), in.distances.data(), DX_SORT_SUM);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(TriangleSort_Ours)->Unit(benchmark::kMillisecond);

void TriangleSort_Peer(benchmark::State& state) {
    const SortInput& in = Input();
    std::vector<Tri> work(TRIANGLES);
    const float* d = in.distances.data();
    for (auto _ : state) {
        std::memcpy(work.data(), in.indices.data(), work.size() * sizeof(Tri));
        std::sort(work.begin(), work.end(),
                  [d](const Tri& x, const Tri& y) { return DxBufferCompareSum(y.i, x.i, d) == 1; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(TriangleSort_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
