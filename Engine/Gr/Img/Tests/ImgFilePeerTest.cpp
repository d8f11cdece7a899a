// Image files beside ImageMagick and stb_image: files ImageMagick writes load here with the
// pixels ImageMagick reads from them, and the files written here read back in both peers with the
// pixels they were made from.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "Testing/TestImages.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image.h>

namespace {

struct Kind {
    ImgFileProbeFn probe;
    ImgFileReadFn read;
};
const Kind s_bmp{ImgBmpProbe, ImgBmpRead};
const Kind s_dds{ImgDdsProbeLevels, ImgDdsRead};
const Kind s_pcx{ImgPcxProbe, ImgPcxRead};
const Kind s_dcx{ImgDcxProbe, ImgDcxRead};
const Kind s_psd{ImgPsdProbe, ImgPsdRead};
const Kind s_tga{ImgTgaProbe, ImgTgaRead};

// Level `level` of an image as ARGB 8888 through the registered conversions.
Testing::TestImage ToArgb(const uint8_t* pixels, const uint32_t* palette, uint32_t format, Coord2u dims) {
    Testing::TestImage out;
    out.width = dims.x;
    out.height = dims.y;
    out.argb.resize(size_t(dims.x) * dims.y);
    const uint8_t* source[1] = {pixels};
    uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(out.argb.data())};
    ImgConvert(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, source, palette, format, nullptr, dims, 1, 0,
               nullptr);
    return out;
}

struct PeerLoaded {
    bool ok = false;
    uint32_t format = GR_FORMATS;
    uint32_t levels = 0;
    std::vector<Testing::TestImage> argb;  // every level
};

PeerLoaded Load(const std::vector<uint8_t>& file, const Kind& kind) {
    PeerLoaded out;
    Coord2u dims{};
    if (!kind.probe(file.data(), file.size(), &out.format, &dims, &out.levels))
        return out;
    uint32_t palette[256] = {};
    const bool paletted = out.format == GR_FORMAT_P_8;
    uint8_t** bits = ImgMemAlloc(out.format, dims, 0, nullptr);
    out.ok =
        kind.read(file.data(), file.size(), out.format, dims, out.levels, bits, paletted ? palette : nullptr);
    for (uint32_t n = 0; n < out.levels && out.ok; ++n) {
        const Coord2u ld{dims.x >> n ? dims.x >> n : 1, dims.y >> n ? dims.y >> n : 1};
        out.argb.push_back(ToArgb(bits[n], paletted ? palette : nullptr, out.format, ld));
    }
    MemFree(bits);
    return out;
}

// The largest channel difference; texels that both pictures make transparent carry no colour
// when colourless is set.
int WorstDifference(const Testing::TestImage& a, const Testing::TestImage& b, bool colorless) {
    if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        const bool clear = colorless && !(a.argb[i] >> 24) && !(b.argb[i] >> 24);
        for (uint32_t shift = clear ? 24 : 0; shift < 32; shift += 8)
            worst =
                std::max(worst, std::abs(int(a.argb[i] >> shift & 0xFF) - int(b.argb[i] >> shift & 0xFF)));
    }
    return worst;
}

const Testing::TestImageSpec& Spec(uint32_t i) {
    return Testing::StandardTestImageSpecs()[i];
}

}  // namespace

// Files of every kind that ImageMagick writes: our pixels equal ImageMagick's reading of them.
TEST(ImgFilePeer, ImageMagickFilesLoadAlike) {
    Testing::TempDir dir;
    struct Case {
        const char* name;
        uint32_t spec;
        uint32_t width, height;
        const char* options;
        const char* target;  // format prefix and file name
        const Kind* kind;
        uint32_t format;
        int tolerance;
        uint32_t theirFrame = 0;  // ImageMagick's frame that shows level 0
    } cases[] = {
        {"BMP3 24-bit, padded rows", 0, 37, 23, "", "bmp3:a.bmp", &s_bmp, GR_FORMAT_RGB_888, 0},
        {"BMP3 palette", 1, 40, 30, "-type Palette", "bmp3:b.bmp", &s_bmp, GR_FORMAT_P_8, 0},
        {"BMP3 palette, run-length", 3, 40, 30, "-type Palette -compress RLE", "bmp3:c.bmp", &s_bmp,
         GR_FORMAT_P_8, 0},
        {"BMP bit fields 565", 2, 33, 17, "-define bmp:subtype=RGB565", "bmp:d.bmp", &s_bmp,
         GR_FORMAT_RGB_565, 1},
        {"BMP with alpha", 6, 32, 16, "", "bmp:e.bmp", &s_bmp, GR_FORMAT_ARGB_8888, 0},
        {"TGA 24-bit", 0, 31, 17, "", "tga:f.tga", &s_tga, GR_FORMAT_RGB_888, 0},
        {"TGA run-length", 4, 31, 17, "-compress RLE", "tga:g.tga", &s_tga, GR_FORMAT_RGB_888, 0},
        {"TGA with alpha, run-length", 7, 20, 20, "-compress RLE", "tga:h.tga", &s_tga, GR_FORMAT_ARGB_8888,
         0},
        {"TGA palette", 1, 24, 12, "-type Palette", "tga:i.tga", &s_tga, GR_FORMAT_P_8, 0},
        {"TGA grey", 3, 24, 12, "-type Grayscale", "tga:j.tga", &s_tga, GR_FORMAT_L_8, 0},
        // Five bits a channel: a colour map of 16-bit entries and no alpha bits, so the entries'
        // top bits are no alpha.
        {"TGA palette, 16-bit colour map", 1, 24, 12, "-type Palette -depth 5", "tga:w.tga", &s_tga,
         GR_FORMAT_P_8, 2},
        {"PSD RGB, run-length", 0, 30, 20, "-compress RLE", "psd:k.psd", &s_psd, GR_FORMAT_RGB_888, 0},
        {"PSD RGB, raw", 1, 30, 20, "-compress None", "psd:l.psd", &s_psd, GR_FORMAT_RGB_888, 0},
        // ImageMagick gives the merged image of a file with a transparent layer opaque; the layer
        // (frame 1) is the picture with its alpha, which the merged data hold.
        {"PSD with alpha", 6, 30, 20, "-compress RLE", "psd:m.psd", &s_psd, GR_FORMAT_ARGB_8888, 0, 1},
        {"PSD grey", 3, 30, 20, "-type Grayscale", "psd:n.psd", &s_psd, GR_FORMAT_L_8, 0},
        {"PSD with layers", 0, 32, 32, "\\( -size 16x16 -seed 2 plasma:fractal \\) -compress RLE",
         "psd:o.psd", &s_psd, GR_FORMAT_RGB_888, 0},
        {"PCX true colour", 2, 40, 20, "-type TrueColor", "pcx:p.pcx", &s_pcx, GR_FORMAT_RGB_888, 0},
        {"PCX palette", 1, 40, 20, "-type Palette", "pcx:q.pcx", &s_pcx, GR_FORMAT_P_8, 0},
        {"DCX pages 64, 32, 16", 0, 64, 64,
         "\\( -size 32x32 -seed 2 plasma:fractal \\) \\( -size 16x16 -seed 3 plasma:fractal \\) -type "
         "TrueColor",
         "dcx:r.dcx", &s_dcx, GR_FORMAT_RGB_888, 0},
        {"DDS DXT1", 0, 32, 32, "-define dds:compression=dxt1 -define dds:mipmaps=0", "dds:s.dds", &s_dds,
         GR_FORMAT_DXT1, 1},
        {"DDS DXT5 with mips", 7, 32, 32, "-define dds:compression=dxt5 -define dds:mipmaps=5", "dds:u.dds",
         &s_dds, GR_FORMAT_DXT5, 1},
        {"DDS uncompressed", 6, 24, 16, "-define dds:compression=none -define dds:mipmaps=0", "dds:v.dds",
         &s_dds, GR_FORMAT_ARGB_8888, 0},
        {"DDS uncompressed 24-bit", 0, 24, 16, "-define dds:compression=none -define dds:mipmaps=0",
         "dds:x.dds", &s_dds, GR_FORMAT_RGB_888, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.target;
        const std::string path = dir.File(target.substr(target.find(':') + 1));
        const std::string prefix = target.substr(0, target.find(':') + 1);
        ASSERT_TRUE(Testing::WriteTestImageFile(Spec(c.spec), c.width, c.height, c.options, prefix + path))
            << "convert (ImageMagick) could not write " << target;
        const PeerLoaded ours = Load(Testing::ReadFileBytes(path), *c.kind);
        ASSERT_TRUE(ours.ok);
        EXPECT_EQ(c.format, ours.format);
        for (uint32_t n = 0; n < ours.levels; ++n) {
            // ImageMagick gives the pages of a DCX file as frames; of the other kinds it reads level 0.
            if (n && c.kind != &s_dcx)
                break;
            Testing::TestImage theirs;
            const uint32_t frame = n ? n : c.theirFrame;
            ASSERT_TRUE(Testing::ReadImageFile(prefix + path + "[" + std::to_string(frame) + "]", &theirs));
            EXPECT_LE(WorstDifference(ours.argb[n], theirs, true), c.tolerance) << "level " << n;
        }
        if (c.kind == &s_dcx) {
            EXPECT_EQ(3u, ours.levels);
        }
        if (std::string(c.name).find("mips") != std::string::npos) {
            EXPECT_EQ(6u, ours.levels);
        }
    }
}

namespace {

struct Written {
    std::vector<uint8_t> file;
    Testing::TestImage argb;  // what the file should show
};

// A picture in the writer's format: plasma (with alpha) converted, or palette indices over a
// palette of its own.
Written WriteOurs(ImgFileWriteFn write, uint32_t format, uint32_t specIndex, Coord2u dims,
                  uint32_t levels = 1) {
    Written out;
    uint8_t** bits = ImgMemAlloc(format, dims, levels, nullptr);
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | (i * 0x00010307 & 0xFFFFFF);
    for (uint32_t n = 0; n < levels; ++n) {
        const Coord2u ld{dims.x >> n ? dims.x >> n : 1, dims.y >> n ? dims.y >> n : 1};
        Testing::TestImage picture;
        EXPECT_TRUE(Testing::MakeTestImage(Spec(specIndex + n), ld.x, ld.y, &picture));
        if (format == GR_FORMAT_P_8) {
            for (size_t i = 0; i < picture.argb.size(); ++i)
                bits[n][i] = uint8_t(picture.argb[i] >> 8);
        } else if (format == GR_FORMAT_BGR_888) {
            // No kernel makes BGR 888: red, green, blue bytes in memory.
            for (size_t i = 0; i < picture.argb.size(); ++i) {
                bits[n][3 * i] = uint8_t(picture.argb[i] >> 16);
                bits[n][3 * i + 1] = uint8_t(picture.argb[i] >> 8);
                bits[n][3 * i + 2] = uint8_t(picture.argb[i]);
            }
        } else {
            const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(picture.argb.data())};
            ImgConvert(bits + n, nullptr, format, nullptr, source, nullptr, GR_FORMAT_ARGB_8888, nullptr, ld,
                       1, 0, nullptr);
        }
        if (n == 0 && format == GR_FORMAT_BGR_888) {
            out.argb = picture;
            for (uint32_t& p : out.argb.argb)
                p |= 0xFF000000;
        } else if (n == 0) {
            out.argb = ToArgb(bits[0], palette.data(), format, dims);
        }
    }
    TArray<uint8_t> file;
    EXPECT_TRUE(write(bits, palette.data(), format, dims, levels, &file));
    out.file.assign(file.Ptr(), file.Ptr() + file.Count());
    MemFree(bits);
    return out;
}

}  // namespace

// Our files of every kind: ImageMagick reads the pixels they were made from, and so does
// stb_image for plain BMP, TGA and RGB PSD.
TEST(ImgFilePeer, OurFilesReadInThePeers) {
    Testing::TempDir dir;
    struct Case {
        const char* name;
        ImgFileWriteFn write;
        uint32_t format;
        uint32_t spec;
        const char* prefix;
        bool stb;
        int tolerance;           // 5- and 6-bit channels widen by other rules
        bool theirAlpha = true;  // ImageMagick reads the file's alpha
    } cases[] = {
        {"BMP RGB 888", ImgBmpWrite, GR_FORMAT_RGB_888, 0, "bmp:", true, 0},
        {"BMP BGR 888", ImgBmpWrite, GR_FORMAT_BGR_888, 1, "bmp:", true, 0},
        {"BMP RGB 555", ImgBmpWrite, GR_FORMAT_RGB_555, 2, "bmp:", true, 1},
        {"BMP RGB 565", ImgBmpWrite, GR_FORMAT_RGB_565, 3, "bmp:", true, 1},
        {"BMP XRGB 8888", ImgBmpWrite, GR_FORMAT_XRGB_8888, 4, "bmp:", false, 0},
        {"BMP palette", ImgBmpWrite, GR_FORMAT_P_8, 0, "bmp:", true, 0},
        {"BMP palette, run-length", ImgBmpWriteRle, GR_FORMAT_P_8, 5, "bmp:", false, 0},
        {"TGA ARGB 8888", ImgTgaWrite, GR_FORMAT_ARGB_8888, 6, "tga:", true, 0},
        {"TGA ARGB 1555", ImgTgaWrite, GR_FORMAT_ARGB_1555, 8, "tga:", false, 1},
        {"TGA RGB 888", ImgTgaWrite, GR_FORMAT_RGB_888, 3, "tga:", true, 0},
        {"TGA RGB 555", ImgTgaWrite, GR_FORMAT_RGB_555, 4, "tga:", true, 1},
        {"TGA grey", ImgTgaWrite, GR_FORMAT_L_8, 4, "tga:", true, 0},
        {"TGA palette", ImgTgaWrite, GR_FORMAT_P_8, 1, "tga:", true, 0},
        // ImageMagick takes the fourth channel of a file without layers for an extra channel, not
        // for alpha; stb_image takes it for alpha over colours matted with white, which only
        // alphas 0 and 255 leave as they are.
        {"PSD ARGB 8888", ImgPsdWrite, GR_FORMAT_ARGB_8888, 8, "psd:", true, 0, false},
        {"PSD RGB 888", ImgPsdWrite, GR_FORMAT_RGB_888, 0, "psd:", true, 0},
        {"PSD grey", ImgPsdWrite, GR_FORMAT_L_8, 1, "psd:", false, 0},
        {"PCX RGB 888", ImgPcxWrite, GR_FORMAT_RGB_888, 3, "pcx:", false, 0},
        {"PCX grey", ImgPcxWrite, GR_FORMAT_L_8, 4, "pcx:", false, 0},
        {"PCX palette", ImgPcxWrite, GR_FORMAT_P_8, 5, "pcx:", false, 0},
        {"DDS DXT1", ImgDdsWrite, GR_FORMAT_DXT1, 0, "dds:", false, 1},
        {"DDS DXT3", ImgDdsWrite, GR_FORMAT_DXT3, 6, "dds:", false, 1},
        {"DDS DXT5", ImgDdsWrite, GR_FORMAT_DXT5, 7, "dds:", false, 1},
        {"DDS ARGB 8888", ImgDdsWrite, GR_FORMAT_ARGB_8888, 8, "dds:", false, 0},
    };
    const Coord2u dims{36, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written ours = WriteOurs(c.write, c.format, c.spec, dims);
        const std::string path = dir.File("ours");
        Testing::WriteFileBytes(path, ours.file);
        Testing::TestImage theirs;
        ASSERT_TRUE(Testing::ReadImageFile(c.prefix + path, &theirs))
            << "ImageMagick could not read our file";
        Testing::TestImage expected = ours.argb;
        if (!c.theirAlpha) {
            for (uint32_t& p : expected.argb)
                p |= 0xFF000000;
        }
        EXPECT_LE(WorstDifference(expected, theirs, true), c.tolerance);
        if (!c.stb)
            continue;
        int w = 0, h = 0, channels = 0;
        uint8_t* rgba = stbi_load_from_memory(ours.file.data(), int(ours.file.size()), &w, &h, &channels, 4);
        if (!rgba) {
            ADD_FAILURE() << "stb_image: " << stbi_failure_reason();
            continue;
        }
        Testing::TestImage stb;
        stb.width = uint32_t(w);
        stb.height = uint32_t(h);
        for (int i = 0; i < w * h; ++i)
            stb.argb.push_back(uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 |
                               uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2]);
        stbi_image_free(rgba);
        EXPECT_LE(WorstDifference(ours.argb, stb, false), c.tolerance) << "stb_image";
    }

    // A DCX of three levels: ImageMagick sees three pages.
    const Written dcx = WriteOurs(ImgDcxWrite, GR_FORMAT_RGB_888, 0, {64, 32}, 3);
    Testing::WriteFileBytes(dir.File("ours.dcx"), dcx.file);
    Testing::TestImage page;
    ASSERT_TRUE(Testing::ReadImageFile(dir.File("ours.dcx") + "[2]", &page));
    EXPECT_EQ(16u, page.width);
    EXPECT_EQ(8u, page.height);
    Testing::TestImage first;
    ASSERT_TRUE(Testing::ReadImageFile(dir.File("ours.dcx") + "[0]", &first));
    EXPECT_EQ(0, WorstDifference(dcx.argb, first, false));
}
