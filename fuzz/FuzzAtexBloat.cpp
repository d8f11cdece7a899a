// Fuzzes the mip completion of ATEX files step by step, as the content download runs it, and
// checks that what it writes is a whole chain that the probe accepts.
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace FuzzAtexBloatLocal {

namespace {

// Large pictures cost memory and time in proportion to their area without reaching other code.
constexpr uint64_t MAX_FUZZ_PIXELS = uint64_t(1) << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (ImgAtexProbe(data, size, &format, &dims, &levels) && uint64_t(dims.x) * dims.y > MAX_FUZZ_PIXELS)
        return 0;
    TArray<uint8_t> out;
    ImgAtexBloatJob* job = nullptr;
    bool result = ImgAtexBloat(size, data, &out, &job);
    // One call per unit of work: load, working image, two per missing level, save.
    for (uint32_t calls = 1; job; ++calls) {
        FuzzCheck(calls < 3 + 2 * MAX_LEVEL_COUNT);
        result = ImgAtexBloat(size, data, &out, &job);
    }
    if (result) {
        uint32_t format2 = 0, levels2 = 0;
        Coord2u dims2{};
        FuzzCheck(ImgAtexProbe(out.Ptr(), out.Count(), &format2, &dims2, &levels2));
        FuzzCheck(format2 == format && levels2 >= levels);
    }
    return 0;
}

}  // namespace FuzzAtexBloatLocal
