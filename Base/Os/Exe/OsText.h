// Text drawn off screen into a caller's 32-bit pixels, as the system's font renderer draws it
// into a device-independent bitmap: used where text becomes a texture (the Direct3D 9 back end's
// performance overlay). DejaVu Sans through SDL2_ttf stands in for the fonts a caller would name.
#pragma once

#include <cstdint>

// The regular face of the program's sans-serif font.
constexpr const char* OS_TEXT_FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Fills pixels (top-down rows of width 32-bit pixels, blue, green, red, unused; pitch bytes a row;
// height rows) with black, then draws each line in white, antialiased, from the left edge, line i
// at row cellHeight x i. The font is the largest whose cell (ascent and descent) fits cellHeight
// rows, as a positive font height asks. Glyphs past the pixels are cut. False, with the pixels
// black, when no font could be opened.
bool OsTextDrawLines(const char16_t* const* lines, uint32_t count, uint32_t cellHeight, uint8_t* pixels,
                     uint32_t width, uint32_t height, uint32_t pitch);
