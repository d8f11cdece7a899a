// Text rasterising: a 64-character line of the built-in font decoded from its glyph records and
// converted through a colour table, beside FreeType rendering the same glyphs at the same size.
#include "BenchRatio.h"
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrFontInt.h"
#include "tools/FontGlyphs.h"

#include <string>
#include <vector>

namespace {

// Steps through the 94 printable characters from '!' to '~' by 37, which shares no factor with 94,
// so the 64 characters are all different: '!', 'F', 'k', '2' and so on. The string is built once,
// on the first call.
const std::u16string& Line() {
    static const std::u16string line = [] {
        std::u16string text;
        for (uint32_t i = 0; i < 64; ++i)
            text.push_back(static_cast<char16_t>(u'!' + (i * 37) % 94));
        return text;
    }();
    return line;
}

void BM_Line_Ours(benchmark::State& state) {
    HGrFont font = GrFontCreateDefault();
    const uint8_t alpha[2] = {0x00, 0xFF}, color[2] = {0xFF, 0xFF};
    // Fetched before the loop, so the timing covers only rasterising and conversion.
    const uint32_t* table = FntColorGet(2, 0xFFFFFFFF, alpha, color);
    std::vector<uint8_t> coverage, texels;
    for (auto _ : state) {
        uint32_t w = 0, h = 0;
        IGrFontRasterize(font, Line().data(), static_cast<uint32_t>(Line().size()), 0, &coverage, &w, &h);
        // The size is known only after rasterising, at two bytes a texel. The destination pointer
        // is taken after the resize because growing the vector can move its storage.
        texels.resize(static_cast<size_t>(w) * h * 2);
        uint8_t* dest[] = {texels.data()};
        const uint8_t* source[] = {coverage.data()};
        FontConvert(dest, {0, 0}, w, source, {w, h}, 1, 0, table, 2);
        benchmark::DoNotOptimize(texels.data());
    }
    GrFontClose(font);
}

void BM_Line_Peer(benchmark::State& state) {
    FontGlyphs::Renderer renderer;
    if (!renderer.Open(FontGlyphs::DefaultFontPath(), FontGlyphs::DEFAULT_PIXEL_SIZE, FontGlyphs::DEFAULT_CELL_HEIGHT)) {
        state.SkipWithError("FreeType cannot open the font");
        return;
    }
    // One iteration renders all 64 characters, the same text that one iteration of the other
    // benchmark rasterises.
    for (auto _ : state)
        for (char16_t code : Line())
            benchmark::DoNotOptimize(renderer.RenderRaw(code));
}

BENCHMARK(BM_Line_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Line_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
