// Image files: loading 1024 x 1024 BMP, TGA and PSD files (probe and reader into image memory)
// beside stb_image's decoder of the same bytes, with the ratios printed at the end; and ATEX
// writing and mip completion of a DXT5 picture, which have no peer.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SIDE = 1024;
constexpr Coord2u DIMS{SIDE, SIDE};

// A plasma picture with an alpha ramp, tiled from 256 x 256 so that convert stays quick.
const std::vector<uint32_t>& Picture() {
    static const std::vector<uint32_t> picture = [] {
        Testing::TestImage tile;
        if (!Testing::MakeTestImage(Testing::StandardTestImageSpecs()[6], 256, 256, &tile))
            std::fprintf(stderr, "BenchImgFiles: convert (ImageMagick) could not make the picture\n");
        std::vector<uint32_t> argb(size_t(SIDE) * SIDE);
        for (uint32_t y = 0; y < SIDE && !tile.argb.empty(); ++y)
            for (uint32_t x = 0; x < SIDE; ++x)
                argb[size_t(y) * SIDE + x] = tile.argb[size_t(y % 256) * 256 + x % 256];
        return argb;
    }();
    return picture;
}

// The picture in a format, as image memory of one level (or the full chain).
uint8_t** MakeImage(uint32_t format, uint32_t levels) {
    uint8_t** bits = ImgMemAlloc(format, DIMS, levels, nullptr);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(Picture().data())};
    ImgConvert(bits, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, DIMS, 1, 0,
               nullptr);
    return bits;
}

std::vector<uint8_t> MakeFile(ImgFileWriteFn write, uint32_t format) {
    uint8_t** bits = MakeImage(format, 1);
    TArray<uint8_t> out;
    if (!write(bits, nullptr, format, DIMS, 1, &out))
        std::fprintf(stderr, "BenchImgFiles: writing format %u failed\n", format);
    MemFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

struct FileKind {
    const char* name;
    ImgFileWriteFn write;
    ImgFileProbeFn probe;
    ImgFileReadFn read;
    uint32_t format;
};
const FileKind s_kinds[] = {
    {"Bmp24", ImgBmpWrite, ImgBmpProbe, ImgBmpRead, GR_FORMAT_RGB_888},
    {"Tga32", ImgTgaWrite, ImgTgaProbe, ImgTgaRead, GR_FORMAT_ARGB_8888},
    {"Psd32", ImgPsdWrite, ImgPsdProbe, ImgPsdRead, GR_FORMAT_ARGB_8888},
};

void BM_Load(benchmark::State& state, const FileKind* kind, bool peer) {
    const std::vector<uint8_t> file = MakeFile(kind->write, kind->format);
    for (auto _ : state) {
        if (peer) {
            int w, h, channels;
            uint8_t* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 0);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        } else {
            uint32_t format, levels;
            Coord2u dims;
            if (!kind->probe(file.data(), file.size(), &format, &dims, &levels)) {
                state.SkipWithError("probe refused the file");
                break;
            }
            uint8_t** bits = ImgMemAlloc(format, dims, 0, nullptr);
            kind->read(file.data(), file.size(), format, dims, levels, bits, nullptr);
            benchmark::DoNotOptimize(bits[0]);
            MemFree(bits);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Writing all eleven levels of a DXT5 picture as ATEX, and reading them back.
void BM_AtexWrite(benchmark::State& state) {
    uint8_t** bits = MakeImage(GR_FORMAT_DXT5, 0);
    const uint32_t levels = ImgCalcLevelCount(DIMS);
    for (uint32_t n = 1; n < levels; ++n)
        std::memset(bits[n], 0, size_t(ImgFmtCalcLevelSize(GR_FORMAT_DXT5, DIMS, n)));
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.Clear();
        ImgAtexWrite(bits, nullptr, GR_FORMAT_DXT5, DIMS, levels, &out);
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.counters["FileBytes"] = double(out.Count());
    MemFree(bits);
}

// The whole mip completion of a top-level DXT5 file.
void BM_AtexBloat(benchmark::State& state) {
    uint8_t** bits = MakeImage(GR_FORMAT_DXT5, 1);
    TArray<uint8_t> source, out;
    ImgAtexWrite(bits, nullptr, GR_FORMAT_DXT5, DIMS, 1, &source);
    MemFree(bits);
    for (auto _ : state) {
        ImgAtexBloat(source.Count(), source.Ptr(), &out, nullptr);
        benchmark::DoNotOptimize(out.Ptr());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (const FileKind& kind : s_kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Load/") + kind.name + "_Ours").c_str(), BM_Load, &kind,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Load/") + kind.name + "_Peer").c_str(), BM_Load, &kind,
                                     true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_AtexWrite", BM_AtexWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_AtexBloat", BM_AtexBloat)->Unit(benchmark::kMillisecond);
    return BenchRunWithRatios(argc, argv);
}
