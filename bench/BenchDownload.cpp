// The download dialogs' picture painting: a 640 x 400 picture covering a 1280 x 800 window,
// beside stb_image_resize scaling the same picture to the same size.
#include "Game/Download/DnDialog.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Measures doubling a generated picture in both directions, once through a dialog's OnPaint and
// once through stb. Our side receives the picture as PNG bytes and paints into a 3-byte-per-pixel
// buffer, while the peer scales raw RGBA into a 4-byte one. Encoding and buffer allocation happen
// before the timed loops.
constexpr int PIC_W = 640, PIC_H = 400, WIN_W = 1280, WIN_H = 800;

std::vector<uint8_t> Picture() {
    std::vector<uint8_t> rgba(size_t(PIC_W) * PIC_H * 4);
    for (int y = 0; y < PIC_H; ++y)
        for (int x = 0; x < PIC_W; ++x) {
            uint8_t* p = &rgba[(size_t(y) * PIC_W + x) * 4];
            // Red rises from left to right and green from top to bottom. Integer division keeps
            // them below 255: x = 320 gives 127 and x = 639 gives 254.
            p[0] = uint8_t(x * 255 / PIC_W);
            p[1] = uint8_t(y * 255 / PIC_H);
            p[2] = uint8_t((x ^ y) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

std::vector<uint8_t> EncodedPicture() {
    std::vector<uint8_t> png;
    const std::vector<uint8_t> rgba = Picture();
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, PIC_W, PIC_H, 4, rgba.data(), PIC_W * 4);
    return png;
}

class CoverDialog : public DnDialog {
public:
    // The design size equals the window size passed to OnPaint, and the picture's rectangle covers
    // the same area.
    CoverDialog() {
        m_designWidth = WIN_W;
        m_designHeight = WIN_H;
    }
};

void BM_PictureCover_Ours(benchmark::State& state) {
    const std::vector<uint8_t> png = EncodedPicture();
    CoverDialog dlg;
    dlg.m_controls.Add(DnPicture(0, {0, 0, WIN_W, WIN_H}, png.data(), uint32_t(png.size())));
    std::vector<uint8_t> bits(size_t(WIN_W) * WIN_H * 3, 0xF0);
    for (auto _ : state) {
        dlg.OnPaint(bits.data(), {WIN_W, WIN_H});
        benchmark::DoNotOptimize(bits.data());
    }
}
BENCHMARK(BM_PictureCover_Ours)->Unit(benchmark::kMillisecond);

void BM_PictureCover_Peer(benchmark::State& state) {
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> out(size_t(WIN_W) * WIN_H * 4);
    for (auto _ : state) {
        // A stride of 0 tells stb that the rows are tightly packed.
        stbir_resize_uint8(rgba.data(), PIC_W, PIC_H, 0, out.data(), WIN_W, WIN_H, 0, 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PictureCover_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
