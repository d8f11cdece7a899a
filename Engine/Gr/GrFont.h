// Fonts: character ranges of glyph records, read from font files on demand or given from memory,
// measured and laid out with the font's own proportional spacing.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

HANDLE_DECLARE(HGrFont);

// Text flags.
constexpr uint32_t GR_FONT_BOLD = 0x01;
constexpr uint32_t GR_FONT_UNDERSCORE_MARK = 0x02;
constexpr uint32_t GR_FONT_INVERSE = 0x04;
constexpr uint32_t GR_FONT_OUTLINE = 0x08;
constexpr uint32_t GR_FONT_SHADOW_DOWN_RIGHT = 0x10;
constexpr uint32_t GR_FONT_SHADOW_UP_LEFT = 0x20;
constexpr uint32_t GR_FONT_GLOW = 0x40;
constexpr uint32_t GR_FONT_STRIKE = 0x80;
constexpr uint32_t GR_FONT_UNDERLINE = 0x100;

// Idle time after which a loaded file range is unloaded.
constexpr uint32_t GR_FONT_IDLE_MS = 300000;

// desc = {widest glyph, cell height} in texels. flag 0 keeps the given levels and derives spacing
// and space width; any other flag derives everything from the glyph data.
HGrFont GrFontCreate(uint32_t flag, const uint32_t desc[2]);
// The built-in font: '!' to '~' in a 21-texel cell.
HGrFont GrFontCreateDefault();
// Codes first <= c < end come from the file, read on the first look-up.
void GrFontAddFile(HGrFont font, uint32_t first, uint32_t end, const char16_t* path);
// Records copied from memory for codes from first on; false (logged) when the data is broken.
bool GrFontAddMemory(HGrFont font, uint32_t first, const uint8_t* data, uint32_t bytes);
void GrFontGetDesc(uint32_t desc[2], HGrFont font);
// {widest glyph, line height} in texels.
void GrFontGetMetrics(uint32_t metrics[2], HGrFont font);
void GrFontMeasure(HGrFont font, const char16_t* text, uint32_t length, float maxWidth, float height,
                   uint32_t flags, uint32_t* outChars, float* outWidth);
// A ready-to-draw model of the text at pos (x, y of its lower left corner, z) with the font's
// texels scaled to height, clipped to clip, in colour with the text flags' effect.
HGrModel GrFontCreateTextModel(HGrFont font, const char16_t* text, uint32_t length, float height,
                               const float pos[3], const GrRect* clip, const GrColor* color, uint32_t flags);
void GrFontClose(HGrFont font);
void GrFontUnloadIdle();
// Releases the glyph data of every range not used in the current frame.
void GrFontTrimCache();
void GrFontEndFrame();
