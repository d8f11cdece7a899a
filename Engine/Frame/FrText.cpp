/*
 * Breaks text into lines, places them in a rectangle and has coded texts decoded for frames.
 * FrameTextLayout resolves style, font and colour, calls FrameTextBreakLine until the text or the
 * room runs out, then walks the lines from the top down to fill bounds, line data and models. Both
 * go through the shared s_renderer, which FrameSetTextRenderer swaps. Decoding stands apart: a
 * pending request is listed in s_requests and ends either in OnDecoded, which sends the text to a
 * frame that still exists, or in CancelRequest, which sends nothing.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace FrTextDetail {

// Characters that may not begin a line, sorted for a binary search.
constexpr char16_t NO_LINE_START[] = {
    0x21,   0x22,   0x25,   0x27,   0x29,   0x2C,   0x2E,   0x3A,   0x3B,   0x3F,   0x5D,   0x7D,
    0xB0,   0xB7,   0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// This checks the count but not the order; InTable needs the entries ascending, or its binary
// search misses some.
static_assert(std::size(NO_LINE_START) == 71);

// Characters that may not end a line.
constexpr char16_t NO_LINE_END[] = {
    0x28,   0x5B,   0x5C,   0x7B,   0xA5,   0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::size(NO_LINE_END) == 23);

template <size_t N>
bool InTable(const char16_t (&table)[N], char16_t ch) {
    return std::binary_search(table, table + N, ch);
}

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The built-in font stand-in: a fixed advance of half the height per character, no models.
void BuiltinMeasure(uint32_t, const char16_t* text, uint32_t length, float maxWidth, float height, uint32_t,
                    uint32_t* outChars, float* outWidth) {
    const float advance = height * 0.5f;
    uint32_t n = 0;
    // Only whole characters that fit are counted: a height of 20 makes the advance 10, so a
    // maxWidth of 35 takes 3 characters and reports 30.
    while (n < length && text[n] && float(n + 1) * advance <= maxWidth)
        ++n;
    if (outChars)
        *outChars = n;
    if (outWidth)
        *outWidth = float(n) * advance;
}
HGrModel BuiltinTextModel(uint32_t, const char16_t*, uint32_t, float, const float*, const GrRect*,
                          const GrColor*, uint32_t) {
    // FrameTextLayout skips a null model, so text laid out with this renderer still gets lines and
    // bounds.
    return nullptr;
}
const FrameTextRenderer BUILTIN_RENDERER = {BuiltinMeasure, BuiltinTextModel};
const FrameTextRenderer* s_renderer = FrameGrTextRenderer();

// Lines of one layout: kept on the stack up to this many, on the heap beyond.
constexpr uint32_t STACK_LINES = 32;

// consumed includes the blank or newline dropped at the break, shown does not: "ab cd" broken
// after "ab" has shown 2 and consumed 3. start points into the caller's text.
struct LineRec {
    const char16_t* start;
    uint32_t shown;
    uint32_t consumed;
    float width;
};

// Where the line starting at lineStart may break when it fits nothing: the next break opportunity
// at or before end, at least one character, surrogate pairs whole.
const char16_t* NextBreak(const char16_t* lineStart, const char16_t* end) {
    // Going at least one character on guarantees progress even when the first one is too wide.
    // lineStart must lie before end.
    const char16_t* r = lineStart + 1;
    if (r < end && IsHighSurrogate(*lineStart) && IsLowSurrogate(*r))
        ++r;
    while (r < end && *r && !FrameTextCanBreak(r, lineStart))
        ++r;
    return r;
}

}  // namespace FrTextDetail

const FrameTextRenderer* FrameBuiltinTextRenderer() {
    return &FrTextDetail::BUILTIN_RENDERER;
}

void FrameSetTextRenderer(const FrameTextRenderer* renderer) {
    FrTextDetail::s_renderer = renderer ? renderer : FrameGrTextRenderer();
}

bool FrameTextIsCjk(char16_t ch) {
    return (ch >= 0x3000 && ch <= 0x9FAF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFF00 && ch <= 0xFFDC);
}

// Tells whether a line may end just before position. A blank there, or a CJK character on either
// side, allows it unless the two tables object; between two Latin letters it is refused. At the
// line start only a blank counts, and position[-1] is not read.
bool FrameTextCanBreak(const char16_t* position, const char16_t* lineStart) {
    const char16_t c = *position;
    if (position == lineStart)
        return c <= 32;
    const char16_t q = position[-1];
    if (c > 32 && !FrameTextIsCjk(c) && !FrameTextIsCjk(q))
        return false;
    return !FrTextDetail::InTable(FrTextDetail::NO_LINE_START, c) &&
           !FrTextDetail::InTable(FrTextDetail::NO_LINE_END, q);
}

uint32_t FrameTextResolveFlags(uint32_t flags) {
    constexpr uint32_t EXCLUSIVE = 0x01 | 0x08 | 0x40 | 0x10;
    const uint32_t set = flags & EXCLUSIVE;
    // set & (set - 1) clears the lowest bit, so zero means a single flag and no conflict.
    // Otherwise 0x01 wins, then 0x08, then 0x40, and 0x10 always loses: 0x18 becomes 0x08.
    if (!set || !(set & (set - 1)))
        return flags;
    for (const uint32_t winner : {0x01u, 0x08u, 0x40u}) {
        if (set & winner)
            return (flags & ~EXCLUSIVE) | winner;
    }
    return flags;  // unreachable: two bits set means one of the first three is among them
}

void FrameTextBreakLine(const char16_t** cursor, uint32_t* remaining, float width, float indent,
                        uint32_t options, uint32_t font, float fontHeight, uint32_t flags, uint32_t* shown,
                        float* lineWidth) {
    ASSERT(cursor && *cursor && remaining);
    if (!shown && !lineWidth)
        AssertFailed("chars || width", __FILE__, __LINE__);
    const FrameTextRenderer* renderer = FrTextDetail::s_renderer;
    const char16_t* start = *cursor;
    const char16_t* end = start + *remaining;
    uint32_t fit = 0;
    float fitWidth = 0.0f;
    renderer->measure(font, start, *remaining, width - indent, fontHeight, flags, &fit, &fitWidth);
    fit = std::min(fit, *remaining);  // a font never hands out more than it was given

    const char16_t* next;  // where the next line starts
    const char16_t* stop;  // just past the last character shown
    if (options & FRAME_TEXT_SINGLE_LINE) {
        next = stop = start + fit;
    } else {
        const char16_t* s = start + fit;
        for (const char16_t* p = start; p < start + fit; ++p) {
            if (*p == 10) {
                s = p;
                break;
            }
        }
        // The comparison with end comes first because *s must not be read there; the text need not
        // be terminated.
        if (s == end || !*s) {
            next = stop = s;
        } else if (*s == 10) {
            // The newline is consumed but not shown. One just past the characters that fit is
            // taken here too, so it makes no extra empty line.
            next = s + 1;
            stop = s;
        } else {
            // Walks back to the nearest break. In "hello world" with 8 characters fitting, the
            // walk stops at the space at index 5, so 5 characters are shown and the next line
            // starts at 6.
            const char16_t* r = s;
            while (r > start && !FrameTextCanBreak(r, start))
                --r;
            if (FrameTextCanBreak(r, start)) {
                next = *r <= 32 ? r + 1 : r;
                stop = r;
                while (stop > start && stop[-1] <= 32)
                    --stop;
            } else if (indent > 0.0f) {
                // Nothing is consumed, so the next call must come without the indent;
                // FrameTextLayout passes it for the first line only.
                next = stop = start;  // the whole run moves to the next line
            } else if (s > start) {
                // Cut mid-word where the measurement stopped, keeping a surrogate pair whole.
                if (s - 1 > start && FrTextDetail::IsHighSurrogate(s[-1]) && FrTextDetail::IsLowSurrogate(*s))
                    --s;
                next = stop = s;
            } else {
                // Nothing fits: the line still takes one break opportunity's worth of text.
                next = FrTextDetail::NextBreak(start, end);
                // Taking text that is too wide keeps the caller from making empty lines over and
                // over.
                stop = next;
                if (next < end && *next && *next <= 32)
                    ++next;
            }
        }
    }
    const uint32_t shownCount = uint32_t(stop - start);
    // fitWidth belongs to the first fit characters, so a line cut elsewhere is measured again. The
    // renderer must accept a null outChars for this.
    if (shownCount != fit)
        renderer->measure(font, start, shownCount, width, fontHeight, flags, nullptr, &fitWidth);
    if (shown)
        *shown = shownCount;
    if (lineWidth)
        *lineWidth = fitWidth;
    *remaining -= uint32_t(next - start);
    *cursor = next;
}

void FrameTextLayout(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                     uint32_t options, int32_t style, uint32_t flags, GrColor color, TextParams* params,
                     TArray<HGrModel>* models) {
    using FrTextDetail::LineRec;
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    if (!params && !models)
        AssertFailed("params || models", __FILE__, __LINE__);
    if (style == FRAME_TEXT_STYLE_DEFAULT) {
        style = frameId ? Frame::FromId(frameId)->textStyle : FRAME_TEXT_STYLE_DEFAULT;
        if (style == FRAME_TEXT_STYLE_DEFAULT)
            style = 0;
    }
    const FrameTextStyle* textStyle = FrameTextStyleGet(uint32_t(style));
    uint32_t font = 0;
    float h = 0.0f;
    uint32_t fontFlags = 0;
    float baseline = 0.0f;
    FrameFontGet(textStyle->font, &font, &h, &fontFlags, &baseline);
    if (!(h != 0.0f))
        AssertFailed("fontHeight", __FILE__, __LINE__);
    // Merged before resolving, since the caller's flags can conflict with those of the style or
    // font.
    flags = FrameTextResolveFlags(flags | textStyle->flags | fontFlags);
    if (!(color >> 24))
        color = textStyle->color;
    if (!(color >> 24))
        AssertFailed("color.a", __FILE__, __LINE__);
    options &= 0xFF;

    // Stands in when no params are given. Its flags are zero, so no branch below writes through
    // the cast pointer; writing to this const object would be undefined.
    const TextParams none = {};
    if (!params)
        params = const_cast<TextParams*>(&none);
    // The pen lets text continue where earlier text ended: pen[0] indents the first line and
    // pen[1] is added to the top edge. Both are updated for the next call.
    float* pen = (params->flags & TEXT_PARAM_PEN) ? params->pen : nullptr;
    const float x0 = rect.x0;
    const float y0 = rect.y0;
    const float x1 = rect.x1;
    float y1 = rect.y1;

    float width = 0.0f;
    float height = 0.0f;
    // A rectangle inverted on both axes counts as empty and still gets one line; inverted on one
    // axis only, it is an error.
    if (x0 <= x1 && y0 <= y1) {
        if (pen)
            y1 = std::max(y0, y1 + pen[1]);
        width = x1 - x0;
        height = y1 - y0;
    } else if (!(x0 >= x1 && y0 >= y1)) {
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    }

    // Lines are h high with gaps of 2, so n lines take n * (h + 2) - 2: a height of 64 at h = 20
    // gives 66 / 22 = 3. At least one line is allowed, however low the rectangle.
    uint32_t maxLines;
    if (options & FRAME_TEXT_SINGLE_LINE)
        maxLines = 1;
    else if (height > 4194303.0f)
        maxLines = 1000;
    else
        maxLines = std::max(1u, MathRoundToUnsigned((height + 2.0f) / (h + 2.0f)));

    const uint32_t count = length < 0 ? StrLen(text) : uint32_t(length);
    // No layout makes more lines than characters plus one, so the array never needs the limit.
    const uint32_t capacity = std::min(maxLines, count + 1);
    LineRec stackLines[FrTextDetail::STACK_LINES];
    TArray<LineRec> heapLines;
    LineRec* lines = stackLines;
    if (capacity > FrTextDetail::STACK_LINES) {
        heapLines.SetCount(capacity);
        lines = heapLines.Ptr();
    }

    const char16_t* cursor = text;
    uint32_t remaining = count;
    uint32_t n = 0;
    while (n < maxLines && remaining && *cursor) {
        LineRec& line = lines[n];
        line.start = cursor;
        const float indent = (pen && n == 0) ? pen[0] : 0.0f;
        FrameTextBreakLine(&cursor, &remaining, width, indent, options, font, h, flags, &line.shown,
                           &line.width);
        line.consumed = uint32_t(cursor - line.start);
        ++n;
    }

    if (params->flags & TEXT_PARAM_LINES) {
        ASSERT(params->lineData);
        params->lineData->ReserveAdd(n);
    }
    // When maxLines ended the loop this is less than the whole text and tells the caller where to
    // go on.
    if (params->flags & TEXT_PARAM_CHARS) {
        ASSERT(params->chars);
        *params->chars = uint32_t(cursor - text);
    }
    // Starts inside out so that lines within the rectangle replace its sides; with no lines it is
    // returned that way.
    GrRect bounds = {rect.x1, rect.y1, rect.x0, rect.y0};

    const float p = FramePixelUnit();
    float y;
    // y is the lower edge of the first line and grows upwards. Centred between 0 and 100, two
    // lines of 20 start at 50 + 42 / 2 - 20 = 51; with a pixel unit of 1 the block spans 29 to 71
    // before the baseline is added.
    if (options & FRAME_TEXT_TOP)
        y = y0 + float(n - 1) * (h + 2.0f);
    else if (options & FRAME_TEXT_CENTER_Y)
        y = (y0 + y1) / 2.0f + (float(n) * (h + 2.0f) - 2.0f) / 2.0f - h;
    else
        y = y1 - h;
    y += baseline;
    if (y > y1)
        y = y1;

    const bool right = options & FRAME_TEXT_RIGHT;
    const bool centred = !right && (options & FRAME_TEXT_CENTER_X);
    for (uint32_t i = 0; i < n; ++i) {
        const LineRec& line = lines[i];
        const float w = line.width;
        float x = right ? x1 - w : centred ? (x0 + x1) / 2.0f - w / 2.0f : x0;
        if (pen) {
            if (i == 0) {
                bounds.x0 = x;
                // Centring the indent and the line as one piece moves the text left by half the
                // indent and right by all of it, which leaves half.
                x += centred ? pen[0] / 2.0f : pen[0];
            } else {
                pen[1] -= h + 2.0f * p;
            }
            pen[0] = x + w - x0;
        }
        const float X = MathRound(x / p) * p;
        const float Y = MathRound(y / p) * p;
        const GrRect lineRect = {X, Y, X + w, Y + h};
        bounds.x0 = std::min(bounds.x0, lineRect.x0);
        bounds.y0 = std::min(bounds.y0, lineRect.y0);
        bounds.x1 = std::max(bounds.x1, lineRect.x1);
        bounds.y1 = std::max(bounds.y1, lineRect.y1);
        if (params->flags & TEXT_PARAM_LINES)
            params->lineData->Add({line.start, line.shown, line.consumed, lineRect});
        if (models) {
            const float pos[3] = {X, Y, 0.0f};
            const HGrModel model = FrTextDetail::s_renderer->createTextModel(font, line.start, line.shown, h,
                                                                             pos, &lineRect, &color, flags);
            if (model)
                models->Add(model);
        }
        y -= h + 2.0f * p;
    }
    if (params->flags & TEXT_PARAM_BOUNDS) {
        ASSERT(params->bounds);
        *params->bounds = bounds;
    }
    FrameFontClose(font);
}

// ---- Decoding coded texts for frames ----

namespace FrTextDetail {

// Allocated one by one because its address is the decoder's callback parameter and must hold while
// s_requests changes. Whoever takes it off the list deletes it.
struct DecodeRequest {
    HFrame frameId;
    uint32_t key;
};
TArray<DecodeRequest*> s_requests;

void CancelRequest(uint32_t index);

void OnDecoded(uintptr_t param, const char16_t* text) {
    DecodeRequest* request = reinterpret_cast<DecodeRequest*>(param);
    if (!request)
        AssertFailed("ptr", __FILE__, __LINE__);
    for (uint32_t i = 0; i < s_requests.Count(); ++i) {
        if (s_requests[i] == request) {
            s_requests.DeleteUnordered(i);
            break;
        }
    }
    // The request is off the list and its fields are copied before the message goes out, because
    // the frame's handler may start or cancel decodes and so change s_requests.
    FrameTextDecoded msg = {request->key, text};
    const HFrame frameId = request->frameId;
    delete request;
    if (FrameIsValid(frameId))
        FrameSendInternal(Frame::FromId(frameId), FRAME_MSG_TEXT_DECODED, &msg, nullptr);
}

// The decoder is told before the delete, or it could still call OnDecoded with a dead pointer. The
// callback and parameter must match those given to TextDecode.
void CancelRequest(uint32_t index) {
    DecodeRequest* request = s_requests[index];
    s_requests.DeleteUnordered(index);
    TextDecodeCancel(OnDecoded, reinterpret_cast<uintptr_t>(request));
    delete request;
}

}  // namespace FrTextDetail

void FrameTextDecode(HFrame frameId, const char16_t* codedString, uint32_t key) {
    using FrTextDetail::s_requests;
    if (!codedString)
        AssertFailed("string", __FILE__, __LINE__);
    // A pending text under the same key is dropped, so it cannot arrive late and replace the newer
    // one. Running downwards keeps the indexes still to visit valid when an entry is removed.
    for (uint32_t i = s_requests.Count(); i-- > 0;) {
        if (s_requests[i]->frameId == frameId && s_requests[i]->key == key)
            FrTextDetail::CancelRequest(i);
    }
    // Coded strings come from servers too: one that does not validate never reaches the decoder,
    // and the frame hears of an empty text so that it does not wait for ever. The empty string is
    // no fault: it is how a label without words (a quest without a location, a button the screen
    // leaves blank) is given, and it reads as the empty text.
    if (!TextValidateCoded(codedString)) {
        if (codedString[0])
            LogMsg(LOG_ERROR, "Frame: ignored invalid coded text (frame %u, key %u)", frameId, key);
        if (FrameIsValid(frameId)) {
            FrameTextDecoded msg = {key, u""};
            FrameSendInternal(Frame::FromId(frameId), FRAME_MSG_TEXT_DECODED, &msg, nullptr);
        }
        return;
    }
    // Listed before TextDecode runs, so that OnDecoded finds it even if the text arrives during
    // the call. After the call the request may already be deleted.
    auto* request = new FrTextDetail::DecodeRequest{frameId, key};
    s_requests.Add(request);
    TextDecode(codedString, FrTextDetail::OnDecoded, reinterpret_cast<uintptr_t>(request));
}

// The frame gets no FRAME_MSG_TEXT_DECODED for the requests dropped here.
void FrameTextCancelDecodes(HFrame frameId) {
    using FrTextDetail::s_requests;
    for (uint32_t i = s_requests.Count(); i-- > 0;) {
        if (s_requests[i]->frameId == frameId)
            FrTextDetail::CancelRequest(i);
    }
}

void FrameTextDecodesReset() {
    while (FrTextDetail::s_requests.Count())
        FrTextDetail::CancelRequest(FrTextDetail::s_requests.Count() - 1);
}
