// The frame system's fonts as graphics-core fonts: numbered handles over HGrFont, each number one
// handle of its own, so that duplicating and closing follow the handles' references.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrFont.h"

#include <vector>

namespace FrGrFontDetail {

// A closed font leaves a null entry behind, so the numbers after it stay valid.
std::vector<HGrFont> s_fonts{nullptr};  // number 0 is no font

// Takes over the handle and returns its number, or 0 for a null handle. The search starts at 1 to
// keep number 0 reserved and fills the first gap: with 1, 2 and 3 in use, closing 2 makes the next
// font number 2 again.
uint32_t Add(HGrFont font) {
    if (!font)
        return 0;
    for (uint32_t i = 1; i < s_fonts.size(); ++i) {
        if (!s_fonts[i]) {
            s_fonts[i] = font;
            return i;
        }
    }
    s_fonts.push_back(font);
    return static_cast<uint32_t>(s_fonts.size() - 1);
}

// Number 0, a closed number and one past the table all give null.
HGrFont Get(uint32_t font) {
    return font < s_fonts.size() ? s_fonts[font] : nullptr;
}

uint32_t CreateDefault() {
    return Add(GrFontCreateDefault());
}

uint32_t Create(int32_t extentX, int32_t extentY) {
    const uint32_t desc[2] = {static_cast<uint32_t>(extentX), static_cast<uint32_t>(extentY)};
    return Add(GrFontCreate(0, desc));
}

void AddFile(uint32_t font, uint32_t first, uint32_t last, const char16_t* filename) {
    if (HGrFont handle = Get(font))
        GrFontAddFile(handle, first, last, filename);
}

float LineHeight(uint32_t font) {
    HGrFont handle = Get(font);
    if (!handle)
        return 0;
    uint32_t metrics[2];
    GrFontGetMetrics(metrics, handle);
    return static_cast<float>(metrics[1]);
}

// The copy has a number of its own, so both numbers need their own Close.
uint32_t Duplicate(uint32_t font) {
    HGrFont handle = Get(font);
    return handle ? Add(reinterpret_cast<HGrFont>(HandleDuplicate(reinterpret_cast<HandleRec*>(handle)))) : 0;
}

void Close(uint32_t font) {
    if (HGrFont handle = Get(font)) {
        GrFontClose(handle);
        // Clearing the entry frees the number for Add and makes a second Close do nothing.
        s_fonts[font] = nullptr;
    }
}

constexpr FrameFontProvider GR_FONT_PROVIDER = {CreateDefault, Create, AddFile, LineHeight, Duplicate, Close};

}  // namespace FrGrFontDetail

const FrameFontProvider* FrameGrFontProvider() {
    return &FrGrFontDetail::GR_FONT_PROVIDER;
}

HGrFont FrameGrFontGet(uint32_t font) {
    return FrGrFontDetail::Get(font);
}
