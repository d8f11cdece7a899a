// Vertex conversion: the specialised kernels for P+G+N+1UV to P+N+1UV and P+G+N+T+B+4UV to
// P+F+4UV beside the generic field-by-field path and a plain GLM loop doing the same palette
// transform, 100,000 vertices each.
#include "BenchRatio.h"
#include "Engine/Gr/GrFvf.h"

#include <glm/glm.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Runs each vertex conversion three ways over one shared set of data, so that the timings differ
// by the code and not by the input. Make builds random vertices for a pair of formats, with the
// same matrix palette in two layouts. A function-local static keeps one such set for each pair,
// and the three benchmarks of that pair read its source and overwrite its dest. The printed ratios
// need results by name, so main runs the benchmarks through the reporter first.
constexpr uint32_t VERTEX_COUNT = 100000;
constexpr uint32_t PALETTE_SIZE = 64;

struct Data {
    uint32_t destFvf;
    uint32_t sourceFvf;
    std::vector<uint8_t> source;
    std::vector<uint8_t> dest;
    std::vector<GrMatrix> palette;
    std::vector<glm::mat4> glmPalette;
};

// The generator has a fixed seed, so each run converts the same vertices. The source is first
// filled with random floats in steps of 4 bytes, which works because the fields of both source
// formats are 4-byte words.
Data Make(uint32_t destFvf, uint32_t sourceFvf) {
    Data d{destFvf, sourceFvf, {}, {}, {}, {}};
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const uint32_t size = GrFvfGetVertexSize(sourceFvf);
    d.source.resize(size_t(size) * VERTEX_COUNT);
    for (size_t i = 0; i < d.source.size(); i += 4) {
        const float f = u(rng);
        std::memcpy(&d.source[i], &f, 4);
    }
    // Offset 12, just after the position, is the group word. It has to hold a palette index from 0
    // to 63, so this pass must come after the random fill.
    for (uint32_t v = 0; v < VERTEX_COUNT; ++v) {
        const uint32_t group = rng() % PALETTE_SIZE;
        std::memcpy(&d.source[size_t(v) * size + 12], &group, 4);
    }
    d.dest.resize(size_t(GrFvfGetVertexSize(destFvf)) * VERTEX_COUNT);
    d.palette.resize(PALETTE_SIZE);
    for (GrMatrix& m : d.palette) {
        glm::mat4 g(1.0f);
        // GrMatrix is indexed by row and then column, glm by column and then row, hence the
        // swapped indices. Only three rows are stored, and glm's fourth stays 0, 0, 0, 1 from the
        // identity.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                g[c][r] = m.m[r][c] = u(rng);
        m.flags = GR_MATRIX_ROTATION;
        d.glmPalette.push_back(g);
    }
    return d;
}

// Built on first use, which falls before the timed loop starts.
Data& Kernel7() {
    static Data d = Make(0x105, 0x107);
    return d;
}
Data& Kernel41() {
    static Data d = Make(0xF41, 0xF37);
    return d;
}

void RunKernel(benchmark::State& state, Data& d) {
    for (auto _ : state) {
        ConvertFvf(d.dest.data(), 0, d.destFvf, d.source.data(), d.sourceFvf, VERTEX_COUNT, d.palette.data(),
                   1);
        benchmark::DoNotOptimize(d.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTEX_COUNT);
}
void RunGeneric(benchmark::State& state, Data& d) {
    for (auto _ : state) {
        IGrFvfConvertGeneric(d.dest.data(), d.destFvf, d.source.data(), d.sourceFvf, VERTEX_COUNT,
                             d.palette.data(), 1);
        benchmark::DoNotOptimize(d.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTEX_COUNT);
}

glm::vec3 Load(const uint8_t* p) {
    glm::vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}
// Maps a component from -1..1 to a byte: -1 gives 0, 0 gives 128 and 1 gives 255. The factor just
// under 0.5 keeps 1 from reaching 256, which the mask would turn into 0. x lands in bits 16 to 23,
// y in 8 to 15 and z in 0 to 7.
uint32_t PlainPack(const glm::vec3& v) {
    auto b = [](float c) { return uint32_t(std::floor(256.0f * (0.5f + c * 0.4999995f))) & 0xFF; };
    return (b(v.x) << 16) | (b(v.y) << 8) | b(v.z);
}

void BM_ConvertFvf7_Kernel(benchmark::State& state) {
    RunKernel(state, Kernel7());
}
void BM_ConvertFvf7_Generic(benchmark::State& state) {
    RunGeneric(state, Kernel7());
}
void BM_ConvertFvf7_Glm(benchmark::State& state) {
    Data& d = Kernel7();
    for (auto _ : state) {
        const uint8_t* in = d.source.data();
        uint8_t* out = d.dest.data();
        // The strides are the vertex sizes: 12 + 4 + 12 + 8 = 36 bytes in, and 32 out once the
        // group is dropped.
        for (uint32_t v = 0; v < VERTEX_COUNT; ++v, in += 36, out += 32) {
            uint32_t group;
            std::memcpy(&group, in + 12, 4);
            const glm::mat4& m = d.glmPalette[group & 0xFF];
            const glm::vec3 p = glm::vec3(m * glm::vec4(Load(in), 1.0f));
            // With w at 0 the translation column adds nothing to the normal.
            const glm::vec3 n = glm::vec3(m * glm::vec4(Load(in + 16), 0.0f));
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, &n, 12);
            std::memcpy(out + 24, in + 28, 8);
        }
        benchmark::DoNotOptimize(d.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTEX_COUNT);
}

void BM_ConvertFvf41_Kernel(benchmark::State& state) {
    RunKernel(state, Kernel41());
}
void BM_ConvertFvf41_Generic(benchmark::State& state) {
    RunGeneric(state, Kernel41());
}
void BM_ConvertFvf41_Glm(benchmark::State& state) {
    Data& d = Kernel41();
    for (auto _ : state) {
        const uint8_t* in = d.source.data();
        uint8_t* out = d.dest.data();
        // 84 bytes in are the position, the group, three vectors of 12 and 32 of texture
        // coordinates. 56 out are the position, three packed words and the same 32.
        for (uint32_t v = 0; v < VERTEX_COUNT; ++v, in += 84, out += 56) {
            uint32_t group;
            std::memcpy(&group, in + 12, 4);
            const glm::mat4& m = d.glmPalette[group & 0xFF];
            const glm::vec3 p = glm::vec3(m * glm::vec4(Load(in), 1.0f));
            const uint32_t frame[3] = {PlainPack(glm::vec3(m * glm::vec4(Load(in + 16), 0.0f))),
                                       PlainPack(glm::vec3(m * glm::vec4(Load(in + 28), 0.0f))),
                                       PlainPack(glm::vec3(m * glm::vec4(Load(in + 40), 0.0f)))};
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, frame, 12);
            std::memcpy(out + 24, in + 52, 32);
        }
        benchmark::DoNotOptimize(d.dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTEX_COUNT);
}

BENCHMARK(BM_ConvertFvf7_Kernel);
BENCHMARK(BM_ConvertFvf7_Generic);
BENCHMARK(BM_ConvertFvf7_Glm);
BENCHMARK(BM_ConvertFvf41_Kernel);
BENCHMARK(BM_ConvertFvf41_Generic);
BENCHMARK(BM_ConvertFvf41_Glm);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* k : {"7", "41"}) {
        // The names must match the registered functions, as in BM_ConvertFvf7_Kernel.
        const std::string base = std::string("BM_ConvertFvf") + k;
        reporter.PrintRatio(base + "_Kernel", base + "_Generic");
        reporter.PrintRatio(base + "_Kernel", base + "_Glm");
    }
    benchmark::Shutdown();
    return 0;
}
