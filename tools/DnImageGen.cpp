// Draws the download dialogs' four pictures (folder icon, corner logo and the two banners),
// encodes them as BC1 blocks, compresses the blocks and writes them as C++ records for
// Game/Download. Run: DnImageGen <output .inc>
#include "Base/Compress/Compress.h"
#include "Engine/Gr/Img/Img.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Picture {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint32_t (*draw)(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A manila folder with a tab; the corners outside it stay transparent.
uint32_t DrawFolder(uint32_t x, uint32_t y, uint32_t, uint32_t) {
    if (y < 2 || y > 13 || x < 1 || x > 14)
        return 0;
    if (y < 4)
        return x < 7 ? Rgb(200, 160, 60) : 0;
    return y == 4 || x == 1 || x == 14 || y == 13 ? Rgb(150, 110, 30) : Rgb(240, 200, 90);
}

// A dark disc on a transparent ground with a lighter ring.
uint32_t DrawLogo(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const int32_t dx = int32_t(x) - int32_t(w / 2), dy = int32_t(y) - int32_t(h / 2);
    const int32_t d2 = dx * dx + dy * dy;
    if (d2 > 30 * 30)
        return 0;
    if (d2 > 26 * 26)
        return Rgb(190, 190, 200);
    return Rgb(40 + uint32_t(dy + 32), 50, 90 + uint32_t(dx + 40));
}

// A dusk sky over a row of hills.
uint32_t DrawBanner(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t hill = h * 3 / 4 - (x * 37 % 101 < 50 ? (x % 64) / 4 : (63 - x % 64) / 4);
    if (y >= hill)
        return Rgb(30, 50 + y * 40 / h, 35);
    return Rgb(60 + x * 120 / w, 70 + y * 100 / h, 140 + y * 80 / h);
}

void Write(FILE* out, const Picture& p) {
    const uint32_t bx = (p.width + 3) / 4, by = (p.height + 3) / 4;
    std::vector<uint8_t> blocks(size_t(bx) * by * 8);
    for (uint32_t j = 0; j < by; ++j) {
        for (uint32_t i = 0; i < bx; ++i) {
            uint32_t pixels[16];
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t x = i * 4 + t % 4, y = j * 4 + t / 4;
                pixels[t] = x < p.width && y < p.height ? p.draw(x, y, p.width, p.height) : 0;
            }
            uint32_t words[4] = {};
            uint32_t count = 0;
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            uint8_t* dst = &blocks[(size_t(j) * bx + i) * 8];
            for (uint32_t k = 0; k < 8; ++k)
                dst[k] = uint8_t(words[k / 4] >> (8 * (k % 4)));
        }
    }
    std::vector<uint8_t> packed(blocks.size());
    uint32_t packedBytes = uint32_t(packed.size());
    CmpCompress(packed.data(), &packedBytes, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
    fprintf(out, "const uint8_t %s_DATA[%u] = {", p.name, packedBytes);
    for (uint32_t k = 0; k < packedBytes; ++k)
        fprintf(out, "%s0x%02x,", k % 16 ? "" : "\n    ", packed[k]);
    fprintf(out, "\n};\nconst DnImageRec %s = {%u, %u, %u, %s_DATA, %u};\n\n", p.name, p.width, p.height,
            packedBytes, p.name, uint32_t(blocks.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: DnImageGen <output>\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "DnImageGen: cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(out, "// Made by tools/DnImageGen; do not edit.\n\n");
    const Picture pictures[] = {
        {"DN_FOLDER_ICON", 16, 16, DrawFolder},
        {"DN_LOGO", 80, 64, DrawLogo},
        {"DN_BANNER", 460, 136, DrawBanner},
        {"DN_BANNER_WIDE", 512, 360, DrawBanner},
    };
    for (const Picture& p : pictures)
        Write(out, p);
    return fclose(out) == 0 ? 0 : 1;
}
