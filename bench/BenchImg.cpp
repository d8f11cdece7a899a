// DXT1 and DXT5 block encoding and decoding beside libsquish (range fit and cluster fit), on
// ImageMagick pictures: throughput, quality (PSNR), and the ratios printed at the end. Also whole
// 1024 x 1024 images converted to and from DXT beside libsquish's image calls, and the cubic
// scaler beside stb_image_resize (Catmull-Rom, wrapping edges), and mip generation beside its box
// filter.
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <squish.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A multiple of 4, so a picture splits evenly into 64 x 64 = 4096 blocks, and a divisor of
// LARGE_SIDE, so that LargeImage() fits four pictures across and four down.
constexpr uint32_t IMAGE_SIDE = 256;

// Ties one block layout to both libraries: alphaEnc selects it in the engine's block calls and
// squishFlags in libsquish's. blockBytes gives the distance between encoded blocks and must agree
// with both.
struct Format {
    const char* name;
    uint32_t alphaEnc;
    int squishFlags;
    uint32_t blockBytes;
};
// The order is shared with s_imageFormats. The benchmarks are handed pointers to these elements
// and tell DXT5 from DXT1 by comparing addresses, so a copy of an entry would be taken for DXT1.
const Format s_formats[2] = {
    {"DXT1", IMG_DXT_ALPHA_1BIT, squish::kDxt1, 8},
    {"DXT5", IMG_DXT_ALPHA_INTERPOLATED, squish::kDxt5, 16},
};

// The values index s_codecNames and s_squishFit, so a new codec needs an entry in both at the same
// position; CODECS is the count.
enum Codec { HERE, SQUISH_RANGE, SQUISH_CLUSTER, CODECS };
const char* s_codecNames[CODECS] = {"Ours", "PeerRange", "PeerCluster"};
// The entry for HERE only keeps the indices aligned: Encode() takes the engine's branch before it
// would read it.
const int s_squishFit[CODECS] = {0, squish::kColourRangeFit, squish::kColourClusterFit};

// Every picture's blocks, gathered once: 16 ARGB words per block.
struct Blocks {
    // A picture that could not be made is absent here, so the size can be less than the number of
    // specs, even zero.
    std::vector<Testing::TestImage> images;
    std::vector<uint32_t> argb;
    // The same pixels in the same order as argb, as R, G, B, A bytes for libsquish. Block i starts
    // at argb[16 * i] and at rgba[64 * i].
    std::vector<uint8_t> rgba;
    size_t count = 0;
};

// Builds the blocks on the first call and returns the same object afterwards, so the reference
// stays good for the whole run. When no picture could be made the result is empty with count 0,
// which main() checks before it runs a benchmark.
const Blocks& GetBlocks() {
    static Blocks blocks = [] {
        Blocks b;
        for (const auto& spec : Testing::StandardTestImageSpecs()) {
            Testing::TestImage image;
            if (!Testing::MakeTestImage(spec, IMAGE_SIDE, IMAGE_SIDE, &image)) {
                std::fprintf(stderr, "BenchImg: convert (ImageMagick) could not make '%s'\n", spec.name);
                // One missing picture only shrinks the set; the encoders still see the same blocks
                // as each other, so their comparison holds.
                continue;
            }
            for (uint32_t by = 0; by < IMAGE_SIDE / 4; ++by) {
                for (uint32_t bx = 0; bx < IMAGE_SIDE / 4; ++bx) {
                    uint32_t pixels[16];
                    // bx and by count blocks, not pixels: both run from 0 to 63.
                    Testing::GetBlock(image, bx, by, pixels);
                    for (uint32_t p : pixels) {
                        b.argb.push_back(p);
                        // Takes the channels out by shifts, so the byte order does not depend on
                        // the machine. The word 0x80FF4020 becomes FF 40 20 80.
                        const uint8_t rgba[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p),
                                                 uint8_t(p >> 24)};
                        b.rgba.insert(b.rgba.end(), rgba, rgba + 4);
                    }
                    b.count++;
                }
            }
            // Moved only after its blocks have been read, because the move gives the pixels away.
            b.images.push_back(std::move(image));
        }
        return b;
    }();
    return blocks;
}

// Encodes each block on its own into a fixed slot, so block i of the output belongs to source
// block i; Measure() and BM_Decode() rely on that. The output is resized here, and a vector passed
// in again at the same size keeps its memory.
void Encode(const Blocks& blocks, const Format& format, Codec codec, std::vector<uint8_t>* out) {
    out->resize(blocks.count * format.blockBytes);
    for (size_t i = 0; i < blocks.count; ++i) {
        uint8_t* dst = out->data() + i * format.blockBytes;
        if (codec == HERE) {
            // The encoder works on a local copy, so the shared source blocks stay unchanged for
            // the other runs. It reports its length in 32-bit words, which has to equal blockBytes
            // / 4, that is 2 for DXT1 and 4 for DXT5, to fill the slot exactly.
            uint32_t pixels[16], words[4], count;
            std::memcpy(pixels, &blocks.argb[16 * i], sizeof(pixels));
            ImgDxtEncodeBlock(words, &count, pixels, format.alphaEnc, IMG_DXT_COLOR_PLAIN);
            std::memcpy(dst, words, 4 * count);
        } else {
            squish::Compress(&blocks.rgba[64 * i], dst, format.squishFlags | s_squishFit[codec]);
        }
    }
}

// Errors of decoded blocks against the source: RGB (skipping pixels transparent in both under
// DXT1's 1-bit alpha), BT.709 luma, and alpha.
struct Quality {
    double colorPsnr, lumaPsnr, alphaPsnr;
};

// Decodes with the engine's decoder whichever codec made the blocks, so a difference between two
// results comes from the encoders alone.
Quality Measure(const Blocks& blocks, const Format& format, const std::vector<uint8_t>& encoded) {
    double color = 0, luma = 0, alpha = 0;
    uint64_t colorSamples = 0, pixelsCounted = 0;
    const bool oneBit = format.alphaEnc == IMG_DXT_ALPHA_1BIT;
    for (size_t i = 0; i < blocks.count; ++i) {
        uint32_t decoded[16];
        ImgDxtDecodeBlock(decoded, encoded.data() + i * format.blockBytes, format.alphaEnc,
                          IMG_DXT_COLOR_PLAIN);
        for (uint32_t k = 0; k < 16; ++k) {
            const uint32_t p = blocks.argb[16 * i + k], q = decoded[k];
            // Converted to double before subtracting, since an unsigned difference would wrap when
            // the decoded alpha is the larger.
            const double da = double(p >> 24) - double(q >> 24);
            alpha += da * da;
            pixelsCounted++;
            // The alpha error above is already counted at this point; only colour is skipped. A
            // pixel that is transparent on just one side still counts in full, so an encoder pays
            // for getting the transparency wrong.
            if (oneBit && (p >> 24) < 128 && (q >> 24) < 128)
                continue;
            double d[3];
            // Channel 0 is blue, 1 green and 2 red, from the lowest byte of the ARGB word up,
            // which is why the luma weights below start with the one for blue.
            for (uint32_t c = 0; c < 3; ++c) {
                d[c] = double((p >> (8 * c)) & 0xFF) - double((q >> (8 * c)) & 0xFF);
                color += d[c] * d[c];
            }
            const double dy = 0.0722 * d[0] + 0.7152 * d[1] + 0.2126 * d[2];
            luma += dy * dy;
            // Three samples for each counted pixel, so colorSamples / 3 is the pixel count that
            // the luma error is divided by.
            colorSamples += 3;
        }
    }
    // Mean squared error to decibels against a peak of 255: a mean of 65.025 gives 20 * log10(255
    // / 8.064), about 30 dB. A zero sum returns 99 instead, which avoids dividing by zero for
    // identical pixels and also covers the case where no sample was counted.
    auto psnr = [](double squares, uint64_t n) {
        return squares > 0 ? 20 * std::log10(255.0 / std::sqrt(squares / double(n))) : 99.0;
    };
    return {psnr(color, colorSamples), psnr(luma, colorSamples / 3), psnr(alpha, pixelsCounted)};
}

void BM_Encode(benchmark::State& state, const Format* format, Codec codec) {
    const Blocks& blocks = GetBlocks();
    std::vector<uint8_t> encoded;
    for (auto _ : state) {
        Encode(blocks, *format, codec, &encoded);
        benchmark::DoNotOptimize(encoded.data());
    }
    // Measured after the timed loop, on the output of the last pass, so the quality check does not
    // add to the time.
    const Quality q = Measure(blocks, *format, encoded);
    // An item is a pixel, 16 to a block, so the rates of DXT1 and DXT5 can be compared although
    // their blocks differ in bytes.
    state.SetItemsProcessed(int64_t(state.iterations() * blocks.count * 16));
    state.counters["PSNR"] = q.colorPsnr;
    state.counters["PSNR_Y"] = q.lumaPsnr;
    if (format->alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
        state.counters["PSNR_A"] = q.alphaPsnr;
}

void BM_Decode(benchmark::State& state, const Format* format, bool squishDecoder) {
    const Blocks& blocks = GetBlocks();
    std::vector<uint8_t> encoded;
    // Both decoders get the engine's blocks, encoded once before timing starts, so they do the
    // same work on the same input.
    Encode(blocks, *format, HERE, &encoded);
    std::vector<uint32_t> pixels(16 * blocks.count);
    std::vector<uint8_t> rgba(64 * blocks.count);
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.count; ++i) {
            const uint8_t* block = encoded.data() + i * format->blockBytes;
            if (squishDecoder)
                squish::Decompress(&rgba[64 * i], block, format->squishFlags);
            else
                ImgDxtDecodeBlock(&pixels[16 * i], block, format->alphaEnc, IMG_DXT_COLOR_PLAIN);
        }
        // Only one of the two buffers is written in a given run; naming both keeps the decoding
        // from being optimised away in either case.
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * blocks.count * 16));
}

// A 1024 x 1024 picture tiled from the test pictures.
constexpr uint32_t LARGE_SIDE = 1024;
const std::vector<uint32_t>& LargeImage() {
    static const std::vector<uint32_t> image = [] {
        const Blocks& blocks = GetBlocks();
        std::vector<uint32_t> argb(size_t(LARGE_SIDE) * LARGE_SIDE);
        for (uint32_t y = 0; y < LARGE_SIDE; ++y) {
            for (uint32_t x = 0; x < LARGE_SIDE; ++x) {
                // Tiles go row by row, four to a row, starting over when the pictures run out. At
                // x = 300, y = 600 the index is 2 * 4 + 1 = 9, and the pixel is (44, 88) within
                // that picture. With no pictures the remainder would divide by zero, so the count
                // check in main() has to come first.
                const Testing::TestImage& tile =
                    blocks.images[(y / IMAGE_SIDE * 4 + x / IMAGE_SIDE) % blocks.images.size()];
                argb[size_t(y) * LARGE_SIDE + x] =
                    tile.argb[size_t(y % IMAGE_SIDE) * IMAGE_SIDE + x % IMAGE_SIDE];
            }
        }
        return argb;
    }();
    return image;
}

// In the order of s_formats, as the index is the result of comparing a format pointer with
// &s_formats[1].
const uint32_t s_imageFormats[2] = {GR_FORMAT_DXT1, GR_FORMAT_DXT5};

// ImgConvert into DXT, beside libsquish's CompressImage (range fit, the nearer in speed).
void BM_ConvertEncode(benchmark::State& state, const Format* format, bool peer) {
    const std::vector<uint32_t>& argb = LargeImage();
    std::vector<uint8_t> rgba;
    // libsquish wants bytes in R, G, B, A order while ImgConvert reads the ARGB words directly;
    // the reordering is done before the loop so that it is not charged to the peer.
    for (uint32_t p : argb)
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    // 1024 * 1024 / 16 is 65536 blocks: 524288 bytes for DXT1 and 1048576 for DXT5.
    std::vector<uint8_t> blocks(size_t(LARGE_SIDE) * LARGE_SIDE / 16 * format->blockBytes);
    const uint32_t destFormat = s_imageFormats[format == &s_formats[1]];
    for (auto _ : state) {
        if (peer) {
            squish::CompressImage(rgba.data(), LARGE_SIDE, LARGE_SIDE, blocks.data(),
                                  format->squishFlags | squish::kColourRangeFit);
        } else {
            uint8_t* destBits[1] = {blocks.data()};
            const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
            ImgConvert(destBits, nullptr, destFormat, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB_8888,
                       nullptr, {LARGE_SIDE, LARGE_SIDE}, 1, 0, nullptr);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LARGE_SIDE * LARGE_SIDE);
}

// ImgConvert out of DXT, beside libsquish's DecompressImage.
void BM_ConvertDecode(benchmark::State& state, const Format* format, bool peer) {
    const std::vector<uint32_t>& argb = LargeImage();
    std::vector<uint8_t> blocks(size_t(LARGE_SIDE) * LARGE_SIDE / 16 * format->blockBytes);
    const uint32_t sourceFormat = s_imageFormats[format == &s_formats[1]];
    uint8_t* destBits[1] = {blocks.data()};
    const uint8_t* sourceBits[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
    // Prepares the compressed input once, outside the timing, and with the same encoder for both
    // decoders.
    ImgConvert(destBits, nullptr, sourceFormat, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB_8888, nullptr,
               {LARGE_SIDE, LARGE_SIDE}, 1, 0, nullptr);
    std::vector<uint32_t> pixels(argb.size());
    for (auto _ : state) {
        if (peer) {
            // libsquish leaves R, G, B, A bytes in these words, not the ARGB layout ImgConvert is
            // asked for. That is fine here because the pixels are never compared.
            squish::DecompressImage(reinterpret_cast<uint8_t*>(pixels.data()), LARGE_SIDE, LARGE_SIDE,
                                    blocks.data(), format->squishFlags);
        } else {
            uint8_t* outBits[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
            const uint8_t* blockBits[1] = {blocks.data()};
            ImgConvert(outBits, nullptr, GR_FORMAT_ARGB_8888, nullptr, blockBits, nullptr, sourceFormat,
                       nullptr, {LARGE_SIDE, LARGE_SIDE}, 1, 0, nullptr);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LARGE_SIDE * LARGE_SIDE);
}

// 512 x 512 to 1024 x 1024, sharpness 0.5 (Catmull-Rom), beside stb_image_resize.
void BM_Scale(benchmark::State& state, bool peer) {
    constexpr uint32_t FROM = 512, TO = 1024;
    const std::vector<uint32_t>& large = LargeImage();
    std::vector<uint32_t> source(size_t(FROM) * FROM);
    // Copies the top left quarter row by row, because the rows of the large image are 1024 pixels
    // apart while both scalers are given a tightly packed 512 x 512 source.
    for (uint32_t y = 0; y < FROM; ++y)
        for (uint32_t x = 0; x < FROM; ++x)
            source[size_t(y) * FROM + x] = large[size_t(y) * LARGE_SIDE + x];
    std::vector<uint32_t> dest(size_t(TO) * TO);
    for (auto _ : state) {
        // For stb a stride of 0 means packed rows. The 4, 3, 0 are four channels, alpha in the
        // fourth, and no flags, which makes it weight colour by alpha.
        if (peer)
            stbir_resize_uint8_generic(reinterpret_cast<const uint8_t*>(source.data()), FROM, FROM, 0,
                                       reinterpret_cast<uint8_t*>(dest.data()), TO, TO, 0, 4, 3, 0,
                                       STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                       nullptr);
        else
            ImgScale(dest.data(), {TO, TO}, source.data(), {FROM, FROM}, 0.5f);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * TO * TO);
}

// The full mip chain of a 1024 x 1024 ARGB 8888 image, each level from the one above, beside
// stb_image_resize's box filter at 2:1 (alpha-weighted colour too).
void BM_Mips(benchmark::State& state, bool peer) {
    const Coord2u dims = {LARGE_SIDE, LARGE_SIDE};
    const uint32_t levels = ImgCalcLevelCount(dims);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
    // Level 0 is filled once and then only read by the peer's loop, which rewrites the levels
    // below it, so each of its passes repeats the same work.
    std::memcpy(bits[0], LargeImage().data(), size_t(LARGE_SIDE) * LARGE_SIDE * 4);
    for (auto _ : state) {
        if (peer) {
            for (uint32_t level = 1; level < levels; ++level) {
                // The side of the level being read: 1024 for level 1, which writes 512, and 2 for
                // level 10, which writes 1. The max below keeps a size from reaching 0.
                const int w = int(LARGE_SIDE >> (level - 1)), h = w;
                stbir_resize_uint8_generic(bits[level - 1], w, h, 0, bits[level], std::max(1, w / 2),
                                           std::max(1, h / 2), 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                           STBIR_COLORSPACE_LINEAR, nullptr);
            }
        } else {
            ImgMipGenerate(bits, GR_FORMAT_ARGB_8888, dims, nullptr, 1, levels);
        }
        benchmark::DoNotOptimize(bits[levels - 1]);
    }
    // Counts the pixels of the top level only, not of the levels made from it; it is the same
    // figure for both sides.
    state.SetItemsProcessed(int64_t(state.iterations()) * LARGE_SIDE * LARGE_SIDE);
    MemFree(bits);
}

// The shared ratio reporter, also keeping each run's counters so that the encoders' quality can be
// set side by side.
class CQualityReporter : public CRatioReporter {
public:
    // Stores the counters under the full benchmark name before passing the runs on. Failed runs
    // are left out, so PrintDifference() finds no entry for them; a later run with the same name
    // replaces the earlier values.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            for (const auto& counter : run.counters)
                m_counters[run.benchmark_name()][counter.first] = counter.second.value;
        }
        CRatioReporter::ReportRuns(runs);
    }

    // Call this after the benchmarks have run. It rebuilds names such as BM_Encode/DXT1/PeerRange
    // by hand, so they have to match what main() registers and the texts in s_codecNames.
    void PrintComparisons() const {
        for (const Format& format : s_formats) {
            const std::string encode = std::string("BM_Encode/") + format.name + "/";
            for (const char* peer : {"PeerRange", "PeerCluster"}) {
                PrintRatio((encode + "Ours").c_str(), (encode + peer).c_str());
                PrintDifference(encode + "Ours", encode + peer, "PSNR");
                PrintDifference(encode + "Ours", encode + peer, "PSNR_Y");
            }
            const std::string decode = std::string("BM_Decode/") + format.name + "/";
            PrintRatio((decode + "Ours").c_str(), (decode + "Peer").c_str());
        }
        PrintPairs();
    }

private:
    // Prints nothing when either run or its counter is missing, as happens when a filter on the
    // command line leaves one out. A positive figure favours the subject: 36.50 against 36.10
    // prints +0.40 dB.
    void PrintDifference(const std::string& subject, const std::string& peer, const char* counter) const {
        const auto a = m_counters.find(subject);
        const auto b = m_counters.find(peer);
        if (a == m_counters.end() || b == m_counters.end() || !a->second.count(counter) ||
            !b->second.count(counter))
            return;
        std::printf("%s %s - %s = %+.2f dB\n", counter, subject.c_str(), peer.c_str(),
                    a->second.at(counter) - b->second.at(counter));
    }

    std::map<std::string, std::map<std::string, double>> m_counters;
};

}  // namespace

int main(int argc, char** argv) {
    // libsquish's image calls share blocks among OpenMP threads; the comparison is of one thread.
    omp_set_num_threads(1);
    // The loop variable must stay a reference: its address is kept by the registered benchmarks,
    // which run after the loop has ended, and it has to point into s_formats.
    for (const Format& format : s_formats) {
        for (uint32_t codec = 0; codec < CODECS; ++codec) {
            const std::string name = std::string("BM_Encode/") + format.name + "/" + s_codecNames[codec];
            benchmark::RegisterBenchmark(name.c_str(), BM_Encode, &format, Codec(codec))
                ->Unit(benchmark::kMillisecond);
        }
        for (bool squishDecoder : {false, true}) {
            const std::string name =
                std::string("BM_Decode/") + format.name + (squishDecoder ? "/Peer" : "/Ours");
            benchmark::RegisterBenchmark(name.c_str(), BM_Decode, &format, squishDecoder)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Format& format : s_formats) {
        for (bool peer : {false, true}) {
            const std::string suffix = std::string("/") + format.name + (peer ? "_Peer" : "_Ours");
            benchmark::RegisterBenchmark(("BM_ConvertEncode" + suffix).c_str(), BM_ConvertEncode, &format,
                                         peer)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_ConvertDecode" + suffix).c_str(), BM_ConvertDecode, &format,
                                         peer)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (bool peer : {false, true})
        benchmark::RegisterBenchmark(peer ? "BM_Scale_Peer" : "BM_Scale_Ours", BM_Scale, peer)
            ->Unit(benchmark::kMillisecond);
    for (bool peer : {false, true})
        benchmark::RegisterBenchmark(peer ? "BM_Mips_Peer" : "BM_Mips_Ours", BM_Mips, peer)
            ->Unit(benchmark::kMillisecond);
    // Takes the library's own flags out of argv first, so that whatever is left after it is
    // reported as unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // This first call also makes the pictures, so the slow runs of ImageMagick are over before any
    // benchmark starts.
    if (GetBlocks().count == 0) {
        std::fprintf(stderr, "BenchImg: no test pictures (is ImageMagick installed?)\n");
        return 1;
    }
    CQualityReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Needs the times and counters that the reporter gathered during the run above.
    reporter.PrintComparisons();
    benchmark::Shutdown();
    return 0;
}
