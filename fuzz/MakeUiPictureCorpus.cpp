// Writes the seed inputs of the interface picture fuzz target: model containers of both kinds from
// the model file writer with a picture chunk around ImageMagick pictures (DDS, TGA, BMP), the
// header's edge values, and a picture that does not decode.
#include "Testing/ModelFileWriter.h"
#include "Testing/TestImages.h"

#include "fuzz/FuzzCorpusFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Goes through one temporary file with a fixed name, read back whole and then removed, so calls
// must run one after another. If the image cannot be written, the result is empty.
std::vector<uint8_t> Picture(const std::string& options, const std::string& format, uint32_t width,
                             uint32_t height) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "ui-picture-seed";
    // The temporary name has no extension, so the "dds:", "tga:" or "bmp3:" prefix is what tells
    // ImageMagick which format to write.
    if (!Testing::WriteTestImageFile(Testing::StandardTestImageSpecs()[0], width, height, options,
                                     format + ":" + path.string()))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Builds a 16-byte header of four little-endian words, the second fixed at 0, and puts the image
// right behind it. Word 3 is the image's offset from the start of the chunk, hence the 16 in the
// plain seeds.
std::vector<uint8_t> Chunk(uint32_t w0, uint32_t w2, uint32_t w3, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out;
    for (uint32_t word : {w0, 0u, w2, w3})
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(word >> (8 * b)));
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

void Save(const std::filesystem::path& dir, const std::string& name, uint8_t type,
          const std::vector<uint8_t>& chunk) {
    Testing::ModelFileWriter w;
    w.geometry = false;
    w.skeleton = false;
    w.chunks.push_back({4003, chunk});
    const auto bytes = w.Save(type);
    FuzzCorpusSave(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeUiPictureCorpus <fuzz folder>\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "UiPicture";
    const auto dds = Picture("-define dds:compression=dxt5 -define dds:mipmaps=2", "dds", 16, 16);
    const auto tga = Picture("", "tga", 8, 8);
    const auto bmp = Picture("", "bmp3", 8, 4);
    Save(dir, "dds-type2", 2, Chunk(1, 1, 16, dds));
    Save(dir, "dds-type5", 5, Chunk(1, 1, 16, dds));
    Save(dir, "tga", 2, Chunk(1, 1, 16, tga));
    Save(dir, "bmp-not-square", 2, Chunk(1, 1, 16, bmp));
    std::vector<uint8_t> padded = {'p', 'a', 'd', '.'};
    padded.insert(padded.end(), dds.begin(), dds.end());
    // Four bytes of padding sit between header and picture, so the picture starts at 16 + 4 = 20;
    // a reader that assumes 16 would land on "pad.".
    Save(dir, "image-from-word3", 2, Chunk(1, 1, 20, padded));
    // The chunk is 16 + dds.size() bytes long, so this offset lies one byte past its end.
    Save(dir, "word3-past-chunk", 2, Chunk(1, 1, uint32_t(dds.size()) + 17, dds));
    Save(dir, "word0", 2, Chunk(0, 1, 16, dds));
    Save(dir, "undecodable", 2,
         Chunk(1, 1, 16, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    // Bypasses Chunk to get ten bytes, fewer than the 16 of a header: words 0 and 1 are whole and
    // word 2 breaks off after two bytes.
    Save(dir, "short-header", 2, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    // The same chunk as "dds-type2", so only the container type differs.
    Save(dir, "wrong-type", 3, Chunk(1, 1, 16, dds));
    return 0;
}
