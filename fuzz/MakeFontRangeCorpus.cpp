// Writes the font range fuzz corpus: ranges of two-level and grey glyphs made by the glyph encoder,
// each behind the two control bytes (first code, text flags). MakeFontRangeCorpus <folder>.
#include "Engine/Gr/Fnt/Fnt.h"

#include <cstdio>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::mt19937 rng(43);
    const uint8_t controls[][2] = {{0x00, 0x00}, {0x20, 0x02}, {0x10, 0x49}, {0x05, 0x81}, {0x30, 0x18}};
    for (uint32_t file = 0; file < 5; ++file) {
        std::vector<uint8_t> bytes(controls[file], controls[file] + 2);
        for (uint32_t glyph = 0; glyph < 3 + file * 3; ++glyph) {
            uint32_t w = 1 + rng() % 12, h = 1 + rng() % 20;
            std::vector<uint8_t> q(w * h);
            for (auto& v : q)
                v = static_cast<uint8_t>(file % 2 ? rng() % 16 : (rng() % 3 ? 0 : 15));
            if (!FntEncodeGlyph(q.data(), w, h, rng() % 6, &bytes))
                return 1;
        }
        std::string path = std::string(argv[1]) + "/range" + std::to_string(file) + ".bin";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out))
            return 1;
    }
    return 0;
}
