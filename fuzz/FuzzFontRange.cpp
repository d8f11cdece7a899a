// Fuzzes font range data from the archive: indexing, the level histogram, the derived metrics, and
// rasterising and measuring a text that spans the range. The first two bytes pick the range's first
// code and the text flags; the rest is the range's data.
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrFontInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzFontRangeLocal {

namespace {

constexpr uint32_t MAX_FUZZ_BYTES = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > MAX_FUZZ_BYTES)
        return 0;
    const uint32_t first = 0x21 + data[0];
    const uint32_t flags = data[1] | (data[1] & 0x80 ? 0x100 : 0);
    const uint8_t* records = data + 2;
    const uint32_t bytes = static_cast<uint32_t>(size - 2);

    FntHash hash;
    uint32_t next = 0;
    const bool indexed = FntIndexRange(records, bytes, first, 0x10000, 0, &hash, &next);
    FntHist hist;
    FuzzCheck(hist.Add(records, bytes) == indexed || bytes == 0);

    const uint32_t desc[2] = {18, 1 + data[0] % 40u};
    HGrFont font = GrFontCreate(data[1] & 1, desc);
    const bool added = GrFontAddMemory(font, first, records, bytes);
    FuzzCheck(added == indexed);
    std::vector<char16_t> text;
    for (uint32_t code = first; code < next && text.size() < 300; ++code)
        text.push_back(static_cast<char16_t>(code));
    text.push_back(u' ');
    std::vector<uint8_t> coverage;
    uint32_t w = 0, h = 0;
    IGrFontRasterize(font, text.data(), static_cast<uint32_t>(text.size()), flags, &coverage, &w, &h);
    FuzzCheck(coverage.size() == static_cast<size_t>(w) * h);
    uint32_t chars = 0;
    float width = 0;
    GrFontMeasure(font, text.data(), static_cast<uint32_t>(text.size()), 100, 21, flags, &chars, &width);
    FuzzCheck(chars <= text.size());
    GrFontClose(font);
    return 0;
}

}  // namespace FuzzFontRangeLocal
