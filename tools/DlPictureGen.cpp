// Draws the large update window's three pictures (the 1280 x 800 background as JPEG, the
// 1024 x 512 product logo and the 1165 x 25 progress bar as PNG with alpha) and writes their
// encoded bytes as C++ arrays for Game/Download. Run: DlPictureGen <output .inc>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

struct Canvas {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::vector<uint8_t> pixels;
    Canvas(uint32_t w, uint32_t h, uint32_t c)
        : width(w), height(h), channels(c), pixels(size_t(w) * h * c) {}
    uint8_t* At(uint32_t x, uint32_t y) { return &pixels[(size_t(y) * width + x) * channels]; }
};

uint8_t Clamp(double v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

double Smooth(double edge0, double edge1, double x) {
    double t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// Night sky over a range of hills: a vertical gradient, a soft glow and two ridge lines.
Canvas DrawBackground() {
    Canvas c(1280, 800, 3);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            const double v = double(y) / c.height;
            double r = 18 + 30 * v, g = 24 + 26 * v, b = 48 + 20 * v;
            const double dx = (double(x) - 900) / 500, dy = (double(y) - 260) / 300;
            const double glow = std::exp(-(dx * dx + dy * dy));
            r += 70 * glow;
            g += 50 * glow;
            b += 30 * glow;
            const double far = 520 + 40 * std::sin(x / 97.0) + 25 * std::sin(x / 31.0);
            const double near = 600 + 55 * std::sin(x / 173.0 + 1.3) + 12 * std::sin(x / 19.0);
            if (y > far) {
                r = r * 0.55;
                g = g * 0.6;
                b = b * 0.7;
            }
            if (y > near) {
                r = 14;
                g = 16;
                b = 22;
            }
            uint8_t* p = c.At(x, y);
            p[0] = Clamp(r);
            p[1] = Clamp(g);
            p[2] = Clamp(b);
        }
    }
    return c;
}

// A ringed emblem at the left with three bars of a word mark beside it, on transparency.
Canvas DrawLogo() {
    Canvas c(1024, 512, 4);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            const double dx = double(x) - 220, dy = double(y) - 256;
            const double d = std::sqrt(dx * dx + dy * dy);
            double a = Smooth(152, 148, d) - Smooth(124, 120, d) + Smooth(92, 88, d);
            double r = 230, g = 190, b = 110;
            for (uint32_t bar = 0; bar < 3; ++bar) {
                const double top = 180 + bar * 60.0, left = 420, right = 960 - bar * 120.0;
                const double in = Smooth(top - 2, top + 2, y) * Smooth(top + 42, top + 38, y) *
                                  Smooth(left - 2, left + 2, x) * Smooth(right + 2, right - 2, x);
                if (in > a) {
                    a = in;
                    r = 235;
                    g = 235;
                    b = 240;
                }
            }
            uint8_t* p = c.At(x, y);
            p[0] = Clamp(r);
            p[1] = Clamp(g);
            p[2] = Clamp(b);
            p[3] = Clamp(255 * (a < 0 ? 0 : a > 1 ? 1 : a));
        }
    }
    return c;
}

// The filled part of the progress bar: a warm gradient with a light upper edge.
Canvas DrawBar() {
    Canvas c(1165, 25, 4);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            const double u = double(x) / (c.width - 1);
            const double shade = 1.0 - 0.45 * double(y) / (c.height - 1) + (y < 3 ? 0.25 : 0.0);
            uint8_t* p = c.At(x, y);
            p[0] = Clamp((200 + 40 * u) * shade);
            p[1] = Clamp((110 + 70 * u) * shade);
            p[2] = Clamp((30 + 20 * u) * shade);
            p[3] = 255;
        }
    }
    return c;
}

void Collect(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

void WriteArray(FILE* f, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(f, "\nconst uint8_t %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%s0x%02x,", i % 20 ? "" : "\n    ", bytes[i]);
    std::fprintf(f, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: DlPictureGen <output .inc>\n");
        return 2;
    }
    std::vector<uint8_t> background, logo, bar;
    const Canvas back = DrawBackground();
    const Canvas mark = DrawLogo();
    const Canvas fill = DrawBar();
    if (!stbi_write_jpg_to_func(Collect, &background, int(back.width), int(back.height), 3,
                                back.pixels.data(), 85) ||
        !stbi_write_png_to_func(Collect, &logo, int(mark.width), int(mark.height), 4, mark.pixels.data(),
                                int(mark.width * 4)) ||
        !stbi_write_png_to_func(Collect, &bar, int(fill.width), int(fill.height), 4, fill.pixels.data(),
                                int(fill.width * 4))) {
        std::fprintf(stderr, "DlPictureGen: encoding failed\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made by tools/DlPictureGen; do not edit.\n");
    WriteArray(f, "DL_PICTURE_BACKGROUND", background);
    WriteArray(f, "DL_PICTURE_LOGO", logo);
    WriteArray(f, "DL_PICTURE_BAR", bar);
    return std::fclose(f) == 0 ? 0 : 1;
}
