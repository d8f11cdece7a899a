// Fonts inside the core: layout and rasterising a text's coverage.
#pragma once

#include "Engine/Gr/GrFont.h"

#include <cstdint>
#include <vector>

// Lays out and decodes a whole text into 8-bit coverage, *width = the text's extent and *height
// the cell height, with the text flags' lines; glyph pixels outside the buffer are dropped.
void IGrFontRasterize(HGrFont font, const char16_t* text, uint32_t length, uint32_t flags,
                      std::vector<uint8_t>* coverage, uint32_t* width, uint32_t* height);
// The range's state (0 loaded, 1 failed, 2 file not loaded yet, 3 memory, 4 unloaded).
uint32_t IGrFontRangeState(HGrFont font, uint32_t rangeIndex);
// Spacing, space width and threshold after the metrics.
void IGrFontGetLayoutMetrics(HGrFont font, uint32_t* spacing, uint32_t* spaceWidth, uint32_t* threshold,
                             uint8_t levels[4]);
// Band profile of a glyph, or false when the code has no glyph.
bool IGrFontGetProfile(HGrFont font, uint32_t code, uint32_t left[4], uint32_t width[4], uint32_t* hasBands);
// The font page cache: shared by every font, its sheets freed with the last font.
void IGrFontPageCacheAddUser();
void IGrFontPageCacheRemoveUser();
uint32_t IGrFontPageSheetCount();
// Counts a text model for the frame statistics.
void IGrFontCountModel();

// The frame time that ranges are aged against (set by GrFontEndFrame).
void IGrFontSetFrameTime(uint32_t ms);
