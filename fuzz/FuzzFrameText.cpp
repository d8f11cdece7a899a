// Text layout over server and archive texts: whatever the characters, rectangle, options, flags and
// pen, every layout ends, reads nothing past the text it was given and reports lines that lie
// within it.
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzFrameTextLocal {

namespace {

// Advances that vary by character, zero included, so breaks land anywhere.
void FuzzTextMeasure(uint32_t, const char16_t* text, uint32_t length, float maxWidth, float, uint32_t,
                     uint32_t* outChars, float* outWidth) {
    uint32_t n = 0;
    float width = 0.0f;
    while (n < length && text[n]) {
        const float advance = float(text[n] % 7) * 3.0f;
        if (width + advance > maxWidth)
            break;
        width += advance;
        ++n;
    }
    if (outChars)
        *outChars = n;
    if (outWidth)
        *outWidth = width;
}

uint32_t s_fuzzModels;
HGrModel FuzzTextModel(uint32_t, const char16_t* text, uint32_t length, float, const float*, const GrRect*,
                       const GrColor*, uint32_t) {
    volatile char16_t sink = 0;
    for (uint32_t i = 0; i < length; ++i)
        sink = sink ^ text[i];
    return reinterpret_cast<HGrModel>(uintptr_t(++s_fuzzModels));
}

const FrameTextRenderer FUZZ_RENDERER = {FuzzTextMeasure, FuzzTextModel};

uint16_t FuzzRead16(const uint8_t* data) {
    return uint16_t(data[0] | data[1] << 8);
}

}  // namespace

// Header of 16 bytes: options, flags, rectangle width and height, x0, y0, pen x and y (16 bits
// each, little-endian); the rest is UTF-16 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEADER = 16;
    if (size < HEADER || size > (1 << 16))
        return 0;
    const uint32_t options = FuzzRead16(data) & 0xFF;
    const uint32_t flags = FuzzRead16(data + 2);
    const float width = float(FuzzRead16(data + 4) % 4096);
    const float height = float(FuzzRead16(data + 6) % 4096);
    const float x0 = float(int16_t(FuzzRead16(data + 8)) % 512);
    const float y0 = float(int16_t(FuzzRead16(data + 10)) % 512);
    float pen[2] = {float(int16_t(FuzzRead16(data + 12)) % 300), float(int16_t(FuzzRead16(data + 14)) % 300)};
    const bool usePen = flags & 0x8000;

    // The text sits at the very end of its own block, with no terminator after it.
    const uint32_t count = uint32_t((size - HEADER) / 2);
    std::vector<char16_t> text(count ? count : 1);
    for (uint32_t i = 0; i < count; ++i)
        text[i] = char16_t(FuzzRead16(data + HEADER + 2 * i));

    FrameIdTableReset();
    FrameCreateRoot();
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(&FUZZ_RENDERER);
    const uint32_t white = 0xFFFFFFFFu;
    FrameTextStyleDefine(0, 0, 0, &white, nullptr);

    TArray<TextLine> lines;
    TArray<HGrModel> models;
    GrRect bounds = {};
    uint32_t chars = 0;
    TextParams params = {
        TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS | TEXT_PARAM_LINES | (usePen ? TEXT_PARAM_PEN : 0u), &bounds,
        &chars, &lines, pen};
    const GrRect rect = {x0, y0, x0 + width, y0 + height};
    FrameTextLayout(0, text.data(), int32_t(count), rect, options, 0, flags & 0x7FFF, 0, &params, &models);
    FuzzCheck(chars <= count);
    uint32_t sum = 0;
    for (const TextLine& line : lines) {
        FuzzCheck(line.start >= text.data() && line.shown <= line.consumed);
        FuzzCheck(line.start + line.consumed <= text.data() + count);
        sum += line.consumed;
    }
    FuzzCheck(sum == chars && models.Count() == lines.Count());

    // The same text terminated, with the length left to the layout.
    std::vector<char16_t> terminated(text.begin(), text.begin() + count);
    terminated.push_back(0);
    lines.Clear();
    FrameTextLayout(0, terminated.data(), -1, rect, options ^ FRAME_TEXT_SINGLE_LINE, 0, flags & 0x7FFF, 0,
                    &params, nullptr);

    FrameSetTextRenderer(nullptr);
    FrameFontsReset();
    FrameDestroyRoot();
    FrameReleaseDeadIds();
    return 0;
}

}  // namespace FuzzFrameTextLocal
