/*
 * Turns character codes into encoded glyph records by way of FreeType. A Renderer has to be opened
 * before it renders, since Open sets the face, cell height and baseline that Render uses to place
 * and crop each bitmap. EncodeRange takes each code through Render, quantising and encoding, and
 * RangeFile runs the whole chain for one font file.
 */
#include "tools/FontGlyphs.h"

#include "Engine/Gr/Fnt/Fnt.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace FontGlyphs {

const char* DefaultFontPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

const char* EastAsianFontPath() {
    return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

uint32_t PixelSizeForCell(uint32_t cellHeight) {
    // Cell 21 gives 17 and cell 32 gives 26 (25.9 rounded); the floor of 1 keeps a tiny cell from
    // asking for size 0.
    return std::max(1u, uint32_t(std::lround(double(cellHeight) * DEFAULT_PIXEL_SIZE / DEFAULT_CELL_HEIGHT)));
}

bool Renderer::Open(const char* fontPath, uint32_t pixelSize, uint32_t cellHeight) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return false;
    // Stored before the face is tried, so the destructor releases the library even when Open fails
    // below.
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath, 0, &face) || FT_Set_Pixel_Sizes(face, 0, pixelSize))
        return false;
    m_face = face;
    m_cellHeight = cellHeight;
    // The baseline sits where the ascender ends, with the descender below it in the cell.
    int32_t ascender = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
    // Metrics are in 1/64 pixel and the descender is negative, so it is negated, then rounded up
    // like the ascender.
    int32_t descender = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
    // When both do not fit, the descender wins: cell 21, ascender 20 and descender 4 put the
    // baseline at 17, and tall glyphs lose their top rows in Render.
    m_baseline = std::min(ascender, static_cast<int32_t>(cellHeight) - descender);
    return true;
}

Renderer::~Renderer() {
    // The face goes first, because closing the library destroys its faces too.
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool Renderer::RenderRaw(uint32_t code) {
    FT_Face face = static_cast<FT_Face>(m_face);
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 means the face has no such character. The bitmap stays in the face's glyph slot
    // until the next load.
    return index && !FT_Load_Glyph(face, index, FT_LOAD_RENDER);
}

bool Renderer::Render(uint32_t code, Glyph* glyph) {
    if (!RenderRaw(code))
        return false;
    const FT_Bitmap& bitmap = static_cast<FT_Face>(m_face)->glyph->bitmap;
    int32_t top = m_baseline - static_cast<FT_Face>(m_face)->glyph->bitmap_top;
    // Rows above the cell are dropped: baseline 16 and bitmap_top 18 give top -2, so two rows are
    // skipped and the glyph starts at row 0.
    uint32_t skip = top < 0 ? static_cast<uint32_t>(-top) : 0;
    glyph->top = top < 0 ? 0 : static_cast<uint32_t>(top);
    glyph->width = std::max(bitmap.width, 1u);
    uint32_t rows = bitmap.rows > skip ? bitmap.rows - skip : 0;
    rows = std::min(rows, m_cellHeight > glyph->top ? m_cellHeight - glyph->top : 0);
    // An empty bitmap, such as a space, becomes one texel of zero coverage; the copy below runs
    // over rows, not height, so it reads nothing then.
    glyph->height = std::max(rows, 1u);
    glyph->coverage.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < bitmap.width; ++x)
            glyph->coverage[y * glyph->width + x] = bitmap.buffer[(y + skip) * bitmap.pitch + x];
    return true;
}

bool EncodeRange(Renderer* renderer, uint32_t first, uint32_t end, std::vector<uint8_t>* records,
                 bool blankMissing) {
    bool any = false;
    for (uint32_t code = first; code < end; ++code) {
        Glyph glyph;
        if (renderer->Render(code, &glyph)) {
            any = true;
        } else if (blankMissing) {
            glyph.top = 0;
            glyph.width = 1;
            glyph.height = 1;
            glyph.coverage.assign(1, 0);
        } else {
            return false;
        }
        std::vector<uint8_t> levels(glyph.coverage.size());
        std::transform(glyph.coverage.begin(), glyph.coverage.end(), levels.begin(), FntQuantize);
        if (!FntEncodeGlyph(levels.data(), glyph.width, glyph.height, glyph.top, records))
            return false;
    }
    // Blank cells do not count, so an empty range or one with only missing characters returns
    // false.
    return any;
}

std::string RangeFile(const char* fontPath, uint32_t cellHeight, uint32_t first, uint32_t end) {
    Renderer renderer;
    std::vector<uint8_t> records;
    if (!renderer.Open(fontPath, PixelSizeForCell(cellHeight), cellHeight) ||
        !EncodeRange(&renderer, first, end, &records, true))
        return std::string();
    return std::string(records.begin(), records.end());
}

}  // namespace FontGlyphs
