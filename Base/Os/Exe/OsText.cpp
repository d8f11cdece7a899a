/*
 * Renders lines of text into a caller's 32-bit pixel buffer as white on black. OsTextDrawLines
 * clears the buffer, opens a font that fits the cell height, and has DrawLine blend each line in;
 * SDL_ttf is started and shut down within each call.
 */
#include "Base/Os/Exe/OsText.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>

namespace {

// The largest point size whose cell fits: a positive font height is the cell's, not the em's.
TTF_Font* OpenFitting(uint32_t cellHeight) {
    // Tries sizes downwards from the cell height, since a font's height usually exceeds its point
    // size. Size 1 is accepted even if too tall; a height of 0 gives no font.
    for (int size = int(cellHeight); size > 0; --size) {
        TTF_Font* font = TTF_OpenFont(OS_TEXT_FONT_REGULAR, size);
        if (!font) {
            LogMsg(LOG_ERROR, "TTF_OpenFont failed: %s", TTF_GetError());
            return nullptr;
        }
        if (TTF_FontHeight(font) <= int(cellHeight) || size == 1)
            return font;
        TTF_CloseFont(font);
    }
    return nullptr;
}

void DrawLine(TTF_Font* font, const char16_t* line, int32_t top, uint8_t* pixels, uint32_t width,
              uint32_t height, uint32_t pitch) {
    // An empty line draws nothing but keeps its place, since top comes from its index.
    if (!line || !*line)
        return;
    const uint32_t bytes = StrUtf8Bytes(line, 0xFFFFFFFF);
    char* text = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    StrWideToUtf8(text, line, bytes);
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
    MemFree(text);
    if (!drawn)
        return;
    // A known format puts alpha in the top byte of each texel, where the coverage is read below.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(drawn);
    if (!argb)
        return;
    SDL_LockSurface(argb);
    for (int32_t y = 0; y < argb->h; ++y) {
        // Rows outside the buffer are skipped, so text may overhang the top or bottom.
        const int32_t row = top + y;
        if (row < 0 || uint32_t(row) >= height)
            continue;
        const auto* from = static_cast<const uint8_t*>(argb->pixels) + size_t(y) * uint32_t(argb->pitch);
        uint8_t* to = pixels + size_t(row) * pitch;
        for (int32_t x = 0; x < argb->w && uint32_t(x) < width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, from + 4 * x, 4);
            // White over black: the coverage is the intensity; overlapping lines keep the brighter.
            const uint8_t coverage = uint8_t(texel >> 24);
            // Only the three colour bytes are written; the fourth stays 0 from the clearing.
            for (int k = 0; k < 3; ++k)
                if (to[4 * x + k] < coverage)
                    to[4 * x + k] = coverage;
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
}

}  // namespace

bool OsTextDrawLines(const char16_t* const* lines, uint32_t count, uint32_t cellHeight, uint8_t* pixels,
                     uint32_t width, uint32_t height, uint32_t pitch) {
    // Cleared first, so the buffer is black even when the call fails. Bytes between width * 4 and
    // pitch are left alone.
    for (uint32_t y = 0; y < height; ++y)
        std::memset(pixels + size_t(y) * pitch, 0, size_t(width) * 4);
    if (TTF_Init()) {
        LogMsg(LOG_ERROR, "TTF_Init failed: %s", TTF_GetError());
        return false;
    }
    TTF_Font* font = OpenFitting(cellHeight);
    if (font) {
        // With a cell height of 16, the third line starts at row 32.
        for (uint32_t i = 0; i < count; ++i)
            DrawLine(font, lines[i], int32_t(cellHeight * i), pixels, width, height, pitch);
        TTF_CloseFont(font);
    }
    TTF_Quit();
    // True once a font was opened, even if a single line could not be rendered.
    return font != nullptr;
}
