// Glyph coverage rendered with FreeType, quantised to the font levels and written as glyph records
// (the built-in font's generator, and the reference that tests and benchmarks compare with).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FontGlyphs {

// The built-in font: DejaVu Sans, 21-texel cell.
constexpr uint32_t DEFAULT_CELL_HEIGHT = 21;
constexpr uint32_t DEFAULT_PIXEL_SIZE = 17;
constexpr uint32_t DEFAULT_FIRST = 0x21;
constexpr uint32_t DEFAULT_END = 0x7F;
const char* DefaultFontPath();
// The face of the East Asian ranges (kana, bopomofo, Hangul, the unified ideographs, the full-width
// forms), which DejaVu Sans does not draw: WenQuanYi Micro Hei.
const char* EastAsianFontPath();
// The face's pixel size for a cell height: the built-in font's proportion of size to cell.
uint32_t PixelSizeForCell(uint32_t cellHeight);

struct Glyph {
    uint32_t top;  // first row within the cell
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> coverage;  // FreeType's 8-bit coverage, row after row
};

class Renderer {
public:
    // False when the face cannot be opened.
    bool Open(const char* fontPath, uint32_t pixelSize, uint32_t cellHeight);
    ~Renderer();
    // Renders one code cropped to the cell; false when the face has no glyph for it.
    bool Render(uint32_t code, Glyph* glyph);
    // Renders without cropping or placement (the benchmark's FreeType side).
    bool RenderRaw(uint32_t code);

private:
    void* m_library = nullptr;
    void* m_face = nullptr;
    uint32_t m_cellHeight = 0;
    int32_t m_baseline = 0;
};

// Appends the records of codes first <= c < end; false when a glyph is missing (unless it may be
// blank) or the face draws none of them.
// blankMissing: a character the face lacks is a blank cell rather than a failure.
bool EncodeRange(Renderer* renderer, uint32_t first, uint32_t end, std::vector<uint8_t>* records,
                 bool blankMissing = false);
// A glyph file of the characters first <= c < end in a cell of cellHeight, drawn from the face at
// fontPath (characters it lacks are blank cells); empty when the face cannot be opened or draws
// none of them.
std::string RangeFile(const char* fontPath, uint32_t cellHeight, uint32_t first, uint32_t end);

}  // namespace FontGlyphs
