// Decoded texts from the archive and the server through the mark-up parser and its layout, with a
// measuring run callback and an image callback: whatever the tags, every walk ends, each run lies
// within the text, every image and run is placed at finite coordinates, and no malformed tag
// reaches an assertion (the sanitizers catch any read past the terminator).
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlTextMlInt.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzCtlTextMlLocal {

namespace {

struct Walk {
    HFrame frame;
    const char16_t* begin;
    const char16_t* end;
    uint32_t runs;
    uint32_t images;
};

bool Finite(const GrRect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

void Run(const CtlTextMl::TextMlStyle& style, const GrRect& area, float pen[2], GrRect* bounds,
         uint32_t* count, const char16_t* text, void* param) {
    Walk* walk = static_cast<Walk*>(param);
    FuzzCheck(text >= walk->begin && *count && text + *count <= walk->end);
    FuzzCheck(Finite(area) && area.x0 <= area.x1 && area.y0 <= area.y1 && pen[0] >= 0 && pen[1] <= 0);
    FuzzCheck(StrLen(style.anchorText) < CtlTextMl::TEXT_CHARS);
    uint32_t chars = 0;
    TextParams params = {TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS | TEXT_PARAM_PEN, bounds, &chars, nullptr, pen};
    FrameGetTextExtent(walk->frame, text, int32_t(*count), area, 0, style.textStyle, style.textFlags,
                       &params);
    FuzzCheck(chars <= *count);
    *count = chars;
    ++walk->runs;
}

void Image(const CtlTextMl::TextMlStyle&, HGrMaterial, const Vec2& position, const Vec2& size,
           const Vec2& artSize, const Vec2&, const Vec2& viewSize, void* param) {
    FuzzCheck(std::isfinite(position.x) && std::isfinite(position.y));
    FuzzCheck(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 && viewSize.y > 0);
    ++static_cast<Walk*>(param)->images;
}

uint16_t Read16(const uint8_t* data) {
    return uint16_t(data[0] | data[1] << 8);
}

}  // namespace

// Header of 6 bytes: width and height of the layout rectangle (16 bits each), the number of images
// (0 to 3) and whether the layout is single-line; the rest is UTF-16 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEADER = 6;
    if (size < HEADER || size > (1 << 16))
        return 0;
    const float width = float(Read16(data) % 2048);
    const float height = float(Read16(data + 2) % 2048);
    const uint32_t imageCount = data[4] % 4;

    // The text ends at its terminator, at the very end of its own block.
    const uint32_t count = uint32_t((size - HEADER) / 2);
    std::vector<char16_t> text(count + 1);
    for (uint32_t i = 0; i < count; ++i)
        text[i] = char16_t(Read16(data + HEADER + 2 * i));
    text[count] = 0;
    const uint32_t length = StrLen(text.data());

    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    const uint32_t white = 0xFFFFFFFFu;
    FrameTextStyleDefine(0, 0, 0, &white, nullptr);
    FrameTextStyleDefine(1, 0, 0x100, &white, u"Body");
    const HFrame frame = FrameCreate(root, 0, 0, FrameDefProc, nullptr, nullptr);

    CtlTextMl::TextMlStyle base = {};
    base.anchorColor = 0xFF64BEEB;
    base.anchorTextFlags = 0x100;
    base.anchorHoverColor = 0xFF78D2FF;
    base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    const HGrMaterial images[3] = {};
    Walk walk = {frame, text.data(), text.data() + length, 0, 0};
    GrRect bounds = {};
    const CtlTextMl::MarkupArgs args = {&base,
                                        FrameGetFontHeight(frame),
                                        {0, 0, width, height},
                                        &bounds,
                                        text.data(),
                                        images,
                                        imageCount,
                                        Image,
                                        Run,
                                        &walk};
    CtlTextMl::Markup(args);
    FuzzCheck(Finite(bounds));
    // Without an image callback (the anchor walk of the control) the same text parses alike.
    Walk plain = {frame, text.data(), text.data() + length, 0, 0};
    CtlTextMl::MarkupArgs noImages = args;
    noImages.imageProc = nullptr;
    noImages.param = &plain;
    noImages.bounds = nullptr;
    CtlTextMl::Markup(noImages);
    FuzzCheck(plain.images == 0);

    FrameDestroyRoot();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    FrameSetTextRenderer(nullptr);
    FrameFontsReset();
    return 0;
}

}  // namespace FuzzCtlTextMlLocal
