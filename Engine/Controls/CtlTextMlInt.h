// The mark-up tag language of the mark-up text control: the parser that walks a decoded text once,
// lays its runs out with the style its open tags make, places its images and bullets, and logs
// every malformed tag before skipping it.
#pragma once

#include "Engine/Controls/Ctl.h"

#include <cstdint>

namespace CtlTextMl {

constexpr uint32_t TEXT_CHARS = 128;  // text parameters and anchor texts, terminator included
constexpr uint32_t NAME_CHARS = 80;   // "@" and "$" names
constexpr uint32_t ANCHOR_NONE = 0xFFFFFFFFu;

enum : uint32_t {
    TAG_BRX = 1,
    TAG_BR = 0,
    TAG_IMG = 2,
    TAG_P = 3,
    TAG_QUOTE = 4,
    TAG_A = 5,
    TAG_B = 6,
    TAG_C = 7,
    TAG_FONT = 8,
    TAG_INDENT = 9,
    TAG_LI = 10,
    TAG_U = 11,
    TAG_S = 12,
    TAG_NONE = 13,
};
constexpr uint32_t TAG_OPEN = 0x40000000;
constexpr uint32_t TAG_CLOSE = 0xC0000000;
constexpr uint32_t TAG_CODE_MASK = 0x3FFFFFFF;

enum : uint32_t {
    PARAM_HALIGN = 0,
    PARAM_ART_SIZE = 1,
    PARAM_CONSUME_V = 2,
    PARAM_FILE_ID = 3,
    PARAM_COLOR = 4,
    PARAM_SIZE = 5,
    PARAM_HOVER_COLOR = 6,
    PARAM_TEXT_FLOW = 7,
    PARAM_VIEW_POS = 8,
    PARAM_VIEW_SIZE = 9,
    PARAM_VALUE = 10,
    PARAM_TEXT = 11,
    TAG_PARAMS = 12,
};
enum : uint32_t {
    HALIGN_CENTER = 1,
    HALIGN_LEFT = 2,
    HALIGN_RIGHT = 3,
};

struct TagParams {
    uint32_t specified;
    float artSize[2];
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    GrColor color;
    float size[2];
    GrColor hoverColor;
    float viewPos[2];
    float viewSize[2];
    uint32_t value;
    char16_t text[TEXT_CHARS];

    bool Has(uint32_t param) const { return specified & (1u << param); }
};

struct TextMlStyle {
    uint32_t anchorId;
    GrColor anchorColor;
    uint32_t anchorTextFlags;
    GrColor anchorHoverColor;
    GrColor textColor;  // 0: the text style's colour
    uint32_t textFlags;
    int32_t textStyle;  // FRAME_TEXT_STYLE_DEFAULT: the frame's own
    uint32_t inAnchor;
    uint32_t indent;
    char16_t anchorText[TEXT_CHARS];
};

// Lays out or measures one run at the pen (x >= 0, y <= 0 from the area's x0 and y1 edges); *count
// holds the run's characters on entry and those it consumed on return.
using RunProc = void (*)(const TextMlStyle& style, const GrRect& area, float pen[2], GrRect* bounds,
                         uint32_t* count, const char16_t* text, void* param);
using ImageProc = void (*)(const TextMlStyle& style, HGrMaterial material, const Vec2& position,
                           const Vec2& size, const Vec2& artSize, const Vec2& viewPos, const Vec2& viewSize,
                           void* param);

struct MarkupArgs {
    const TextMlStyle* baseStyle;
    float baseLineHeight;
    GrRect rect;
    GrRect* bounds;  // may be null
    const char16_t* text;
    const HGrMaterial* images;
    uint32_t imageCount;
    ImageProc imageProc;  // may be null
    RunProc runProc;
    void* param;
};
void Markup(const MarkupArgs& args);

// Parses the parameters after a tag name up to ">" or the end; returns where it stopped.
const char16_t* ConvertParamSeries(const char16_t* text, TagParams* params);
// The value syntax of unsigned and colour parameters; false (value 0xFFFFFFFF) on failure.
bool ConvertParamUnsigned(const char16_t* text, uint32_t* value, bool checkSeparators, const char16_t** end);
bool ConvertParamCoordinateFloat(const char16_t* text, float out[2], const char16_t** end);
// The named colours of "@" values (case-insensitive); false for an unknown name.
bool NamedColor(const char16_t* name, uint32_t length, GrColor* color);
// Each colour channel plus 30, at most 255; alpha kept.
GrColor HoverColor(GrColor color);
// An archive file's texture as a one-layer material (null when it cannot be made).
HGrMaterial MaterialFromFile(const char16_t* path, uint32_t texArg);

struct Bullet {
    HGrMaterial material;
    Vec2 artSize;
    Vec2 viewPos;
    Vec2 size;
    Vec2 offset;
};
const Bullet& GetBullet();

}  // namespace CtlTextMl

// Formats a mark-up diagnostic, cuts it after its first ">" and logs it at LOG_ERROR.
void CtlTextMlReport(const char16_t* format, ...);
