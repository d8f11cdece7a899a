// Test pictures made at run time by ImageMagick's convert (fixed seeds, so every run sees the same
// pixels), picture files it writes and reads for the file readers and writers, and the error figures used to
// compare image codecs. Header-only, so that benchmarks can use it without the test framework.
#pragma once

#include <sys/wait.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Testing {

// Pixels are 0xAARRGGBB words in row-major order.
struct TestImage {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
    bool hasAlpha = false;
};

struct TestImageSpec {
    const char* name;
    const char* convertArgs;  // what draws the picture, after "-size WxH"
    bool hasAlpha;
};

// Plasma fractals, smooth gradients, noise, and pictures whose alpha ramps or is cut into holes.
inline const std::vector<TestImageSpec>& StandardTestImageSpecs() {
    static const std::vector<TestImageSpec> specs = {
        {"plasma seed 1", "-seed 1 plasma:fractal", false},
        {"plasma seed 2", "-seed 2 plasma:fractal", false},
        {"plasma seed 3", "-seed 3 plasma:fractal", false},
        {"linear gradient", "gradient:red-blue", false},
        {"radial gradient", "radial-gradient:yellow-navy", false},
        {"noise", "-seed 4 xc:gray50 +noise Random", false},
        {"plasma, alpha ramp",
         "-seed 5 plasma:fractal \\( gradient:white-black \\) -alpha off -compose CopyOpacity -composite",
         true},
        {"plasma, alpha plasma",
         "-seed 8 plasma:fractal \\( -seed 9 plasma:fractal -colorspace gray \\) -alpha off -compose "
         "CopyOpacity "
         "-composite",
         true},
        {"plasma, alpha holes",
         "-seed 6 plasma:fractal \\( -seed 7 plasma:fractal -colorspace gray -threshold 50% \\) -alpha off "
         "-compose CopyOpacity -composite",
         true},
    };
    return specs;
}

// Reads width x height pixels of 8-bit RGBA from a command's output. False when the command fails
// or says less than the picture's bytes.
inline bool ReadRgbaFromCommand(const std::string& command, uint32_t width, uint32_t height,
                                TestImage* image) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    const size_t got = std::fread(rgba.data(), 1, rgba.size(), pipe);
    const int status = pclose(pipe);
    if (got != rgba.size() || status != 0)
        return false;
    image->width = width;
    image->height = height;
    image->argb.resize(size_t(width) * height);
    for (size_t i = 0; i < image->argb.size(); ++i) {
        const uint8_t* p = &rgba[4 * i];
        image->argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

// Runs convert and reads its raw RGBA output. False when convert is missing or says less than
// the picture's bytes.
inline bool MakeTestImage(const TestImageSpec& spec, uint32_t width, uint32_t height, TestImage* image) {
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " " + spec.convertArgs + " -depth 8 rgba:- 2>/dev/null";
    if (!ReadRgbaFromCommand(command, width, height, image))
        return false;
    image->name = spec.name;
    image->hasAlpha = spec.hasAlpha;
    return true;
}

// Draws the picture and writes it into a file through convert: options go before the target,
// which names the format and the file ("bmp3:/tmp/a.bmp", "dds:/tmp/b.dds").
inline bool WriteTestImageFile(const TestImageSpec& spec, uint32_t width, uint32_t height,
                               const std::string& options, const std::string& target) {
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " " + spec.convertArgs + " -depth 8 " + options + " '" + target +
                                "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Reads a picture file (or one frame of it: "file.dcx[1]"; a format prefix such as "tga:" where
// the name does not say it) back through ImageMagick as 8-bit RGBA.
inline bool ReadImageFile(const std::string& source, TestImage* image) {
    FILE* pipe = popen(("identify -format '%w %h\\n' '" + source + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    uint32_t width = 0, height = 0;
    if (!got || std::sscanf(line, "%u %u", &width, &height) != 2 || !width || !height)
        return false;
    image->name = source;
    // Pixels as the file's orientation places them (TGA files name their first row).
    return ReadRgbaFromCommand("convert '" + source + "' -auto-orient -depth 8 rgba:- 2>/dev/null", width,
                               height, image);
}

// How many pixels of two pictures of width x height (ARGB words, top row first) ImageMagick's
// compare finds to differ by more than 2 of 255 in a channel; -1 when it could not tell. The two
// pictures are written as raw RGBA files into the directory.
inline long ImageMagickPixelsOff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                 uint32_t width, uint32_t height, const std::string& directory) {
    const size_t count = size_t(width) * height;
    if (got.size() != count || want.size() != count)
        return -1;
    const std::string files[2] = {directory + "/got.rgba", directory + "/want.rgba"};
    const std::vector<uint32_t>* pictures[2] = {&got, &want};
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> rgba;
        rgba.reserve(count * 4);
        for (uint32_t pixel : *pictures[k])
            for (int shift : {16, 8, 0, 24})
                rgba.push_back(uint8_t(pixel >> shift));
        FILE* file = std::fopen(files[k].c_str(), "wb");
        if (!file)
            return -1;
        const bool written = std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
        if (std::fclose(file) != 0 || !written)
            return -1;
    }
    // A fuzz of 0.79% lets 2 of 255 pass in every channel and stops 3.
    const std::string command = "compare -metric AE -fuzz 0.79% -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " -depth 8 'rgba:" + files[0] +
                                "' 'rgba:" + files[1] + "' null: 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    const int status = pclose(pipe);
    long off = -1;
    // compare exits with 0 for equal pictures, 1 for different ones, 2 on an error.
    if (!read || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1 ||
        std::sscanf(line, "%ld", &off) != 1)
        return -1;
    return off;
}

// The 16 pixels of block (bx, by) in row-major order; dims must be multiples of 4.
inline void GetBlock(const TestImage& image, uint32_t bx, uint32_t by, uint32_t pixels[16]) {
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            pixels[4 * y + x] = image.argb[size_t(4 * by + y) * image.width + 4 * bx + x];
}

inline void PutBlock(TestImage* image, uint32_t bx, uint32_t by, const uint32_t pixels[16]) {
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            image->argb[size_t(4 * by + y) * image->width + 4 * bx + x] = pixels[4 * y + x];
}

// Squared error sums over the RGB channels (colour) and the alpha channel. Pixels transparent in
// both pictures (alpha below 128) carry no colour error when transparency is cut at 1 bit.
struct ImageError {
    double colorSquares = 0;
    uint64_t colorSamples = 0;
    double alphaSquares = 0;
    uint64_t alphaSamples = 0;

    double ColorRmse() const { return colorSamples ? std::sqrt(colorSquares / colorSamples) : 0; }
    double AlphaRmse() const { return alphaSamples ? std::sqrt(alphaSquares / alphaSamples) : 0; }
    static double Psnr(double rmse) { return rmse > 0 ? 20 * std::log10(255.0 / rmse) : 99.0; }
    double ColorPsnr() const { return Psnr(ColorRmse()); }
    double AlphaPsnr() const { return Psnr(AlphaRmse()); }
};

inline ImageError CompareImages(const TestImage& a, const TestImage& b, bool skipTransparent) {
    ImageError error;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        const uint32_t p = a.argb[i], q = b.argb[i];
        const int da = int(p >> 24) - int(q >> 24);
        error.alphaSquares += double(da * da);
        error.alphaSamples++;
        if (skipTransparent && (p >> 24) < 128 && (q >> 24) < 128)
            continue;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int d = int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF);
            error.colorSquares += double(d * d);
        }
        error.colorSamples += 3;
    }
    return error;
}

}  // namespace Testing
