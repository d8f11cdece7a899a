// Text layout of the frame system: breaking a run of UTF-16 text into lines that fit a rectangle,
// aligning them and building one text model per line; measuring without models; and turning coded
// texts into display text for a frame.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdint>

// Layout options (low byte).
enum : uint32_t {
    FRAME_TEXT_CENTER_X = 0x01,
    FRAME_TEXT_RIGHT = 0x02,
    FRAME_TEXT_CENTER_Y = 0x04,
    FRAME_TEXT_TOP = 0x08,  // against the y0 edge
    FRAME_TEXT_SINGLE_LINE = 0x10,
};

// What a layout reports besides its models.
enum : uint32_t {
    TEXT_PARAM_BOUNDS = 0x01,
    TEXT_PARAM_CHARS = 0x02,
    TEXT_PARAM_LINES = 0x04,
    TEXT_PARAM_PEN = 0x08,
};

struct TextLine {
    const char16_t* start;
    uint32_t shown;     // characters drawn on the line
    uint32_t consumed;  // characters taken off the text, a skipped break character included
    GrRect rect;
};

struct TextParams {
    uint32_t flags;
    GrRect* bounds;
    uint32_t* chars;
    TArray<TextLine>* lineData;
    // In and out: where a chained run goes on, relative to the rectangle's x0 and y1 edges.
    float* pen;
};

// The graphics core's font measuring and text models as the layout uses them (by default
// FrameGrTextRenderer(), which measures fonts the core does not hold by the built-in rule). Null
// restores the default; in FrameBuiltinTextRenderer() every character is half the height wide and
// no models are made.
struct FrameTextRenderer {
    void (*measure)(uint32_t font, const char16_t* text, uint32_t length, float maxWidth, float height,
                    uint32_t flags, uint32_t* outChars, float* outWidth);
    HGrModel (*createTextModel)(uint32_t font, const char16_t* text, uint32_t length, float height,
                                const float pos[3], const GrRect* clip, const GrColor* color, uint32_t flags);
};
void FrameSetTextRenderer(const FrameTextRenderer* renderer);
const FrameTextRenderer* FrameGrTextRenderer();
const FrameTextRenderer* FrameBuiltinTextRenderer();

// Lays out length characters (-1: up to the terminator) of text in rect with the frame's text part
// (style FRAME_TEXT_STYLE_DEFAULT: the frame's own; frameId may be 0 with an explicit style). A
// colour with alpha 0 takes the style's colour. Models, when wanted, get one model per line.
void FrameTextLayout(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                     uint32_t options, int32_t style, uint32_t flags, GrColor color, TextParams* params,
                     TArray<HGrModel>* models);
// Takes one line off the text at *cursor; see FrameTextLayout.
void FrameTextBreakLine(const char16_t** cursor, uint32_t* remaining, float width, float indent,
                        uint32_t options, uint32_t font, float fontHeight, uint32_t flags, uint32_t* shown,
                        float* lineWidth);
bool FrameTextCanBreak(const char16_t* position, const char16_t* lineStart);
bool FrameTextIsCjk(char16_t ch);
// The text flags after the exclusive bits 0x01 > 0x08 > 0x40 > 0x10 are settled.
uint32_t FrameTextResolveFlags(uint32_t flags);

// Decodes a valid coded string for the frame; the result arrives as FRAME_MSG_TEXT_DECODED with a
// FrameTextDecoded record. A newer decode for the same frame and key replaces an older one.
struct FrameTextDecoded {
    uint32_t key;
    const char16_t* text;  // valid during the message only
};
void FrameTextDecode(HFrame frameId, const char16_t* codedString, uint32_t key);
void FrameTextCancelDecodes(HFrame frameId);
// Drops every pending decode (program exit, tests).
void FrameTextDecodesReset();

// The title and hotkey text of a frame's non-client area, from coded strings (asserting
// "encodedTitle" / "encodedHotkey" on null). Reading gives the decoded text, or an empty text
// while decoding runs or when the frame has none; a finished decode invalidates the frame's
// content so that its procedures draw the text.
void FrameSetTitle(HFrame frameId, const char16_t* encodedTitle);
void FrameSetHotkeyText(HFrame frameId, const char16_t* encodedHotkey);
const char16_t* FrameGetTitle(HFrame frameId);
const char16_t* FrameGetHotkeyText(HFrame frameId);
// Decodes every title again (the interface language or scale changed).
void FrameNonclientRedecodeTitles();
