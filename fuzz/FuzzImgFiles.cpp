// Fuzzes the probes and readers of the BMP, DDS, DCX, PCX, PSD and TGA files the way the image
// loader uses them (probe, image memory for the probed format and dims, reader), then writes what
// was read with the same kind's writer and checks that the file written loads again alike.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/Img/Img.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzImgFilesLocal {

namespace {

bool DdsRead(const void* d, size_t n, uint32_t f, Coord2u dims, uint32_t l, uint8_t* const* bits, uint32_t*) {
    uint32_t kind = 0, format, levels;
    Coord2u probed;
    ImgDdsProbe(d, n, &format, &probed, &levels, &kind);
    if (kind == IMG_DDS_KIND_CUBE) {
        uint8_t*** cube = ImgMemAllocCube(f, dims, 0);
        const bool ok = ImgDdsReadCube(d, n, f, dims, l, cube);
        MemFree(cube);
        if (!ok)
            return false;
    }
    return ImgDdsRead(d, n, f, dims, l, bits, nullptr);
}

struct Kind {
    ImgFileProbeFn probe;
    ImgFileReadFn read;
    ImgFileWriteFn write;
};

// In the loader's order.
constexpr Kind s_kinds[] = {
    {ImgDdsProbeLevels, DdsRead, ImgDdsWrite}, {ImgBmpProbe, ImgBmpRead, ImgBmpWriteRle},
    {ImgDcxProbe, ImgDcxRead, ImgDcxWrite},    {ImgPcxProbe, ImgPcxRead, ImgPcxWrite},
    {ImgPsdProbe, ImgPsdRead, ImgPsdWrite},    {ImgTgaProbe, ImgTgaRead, ImgTgaWrite},
};

// Large pictures cost memory and time in proportion to their area without reaching other code.
constexpr uint64_t MAX_FUZZ_PIXELS = uint64_t(1) << 20;

uint8_t** Load(const Kind& kind, const uint8_t* data, size_t size, uint32_t* format, Coord2u* dims,
               uint32_t* levels, uint32_t* palette) {
    if (!kind.probe(data, size, format, dims, levels))
        return nullptr;
    FuzzCheck(dims->x && dims->y && dims->x <= IMG_MAX_DIM && dims->y <= IMG_MAX_DIM);
    FuzzCheck(*levels >= 1 && *levels <= ImgCalcLevelCount(*dims));
    if (uint64_t(dims->x) * dims->y > MAX_FUZZ_PIXELS)
        return nullptr;
    uint8_t** bits = ImgMemAlloc(*format, *dims, 0, nullptr);
    if (!kind.read(data, size, *format, *dims, *levels, bits, palette)) {
        MemFree(bits);
        return nullptr;
    }
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const Kind& kind : s_kinds) {
        uint32_t format = 0, levels = 0, palette[256] = {};
        Coord2u dims{};
        uint8_t** bits = Load(kind, data, size, &format, &dims, &levels, palette);
        if (!bits)
            continue;
        TArray<uint8_t> file;
        if (kind.write(bits, palette, format, dims, levels, &file)) {
            uint32_t format2 = 0, levels2 = 0, palette2[256];
            Coord2u dims2{};
            uint8_t** again = Load(kind, file.Ptr(), file.Count(), &format2, &dims2, &levels2, palette2);
            FuzzCheck(again != nullptr);
            FuzzCheck(dims2.x == dims.x && dims2.y == dims.y && levels2 == levels);
            if (format2 == format)
                FuzzCheck(!std::memcmp(bits[0], again[0], size_t(ImgFmtCalcLevelSize(format, dims, 0))));
            MemFree(again);
        }
        MemFree(bits);
    }
    return 0;
}

}  // namespace FuzzImgFilesLocal
