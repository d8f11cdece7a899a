// PCX pictures (run-length coded 8-bit planes) and DCX files, whose PCX pages are the levels of
// one mip chain.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFileInt.h"

namespace ImgPcxDetail {

// Turns PCX and DCX data in memory into pixel levels and back. A parse step checks header and
// sizes and fills an info struct; the probes report from that struct, and the readers parse again,
// compare the result with what the caller expects and only then decode into the caller's level
// buffers. A DCX file is an offset table followed by whole PCX pages, so its functions run the
// single-page parser, decoder and writer once per level. The writers reserve a worst-case size
// first, because the packed size is known only after packing.
constexpr uint32_t PCX_HEADER_BYTES = 128;
constexpr uint32_t PCX_MANUFACTURER = 10;
constexpr uint32_t PCX_VERSION = 5;
constexpr uint32_t PCX_ENCODING_RLE = 1;
constexpr uint32_t FOOTER_SIGNATURE = 12;
// One marker byte and 256 entries of three bytes: 1 + 768 = 769.
constexpr uint32_t FOOTER_BYTES = 769;
constexpr uint32_t PALETTE_KIND_COLOR = 1;
constexpr uint32_t PALETTE_KIND_GREY = 2;
// A byte with both top bits set is a run header whose low six bits hold the count, which is why a
// run ends at 63.
constexpr uint32_t RUN_FLAG = 192;
constexpr uint32_t MAX_RUN = 63;
constexpr uint32_t HEADER_PALETTE_FIRST = 240;

constexpr uint32_t DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t DCX_MAX_PAGES = 1024;

struct PcxInfo {
    uint32_t format;
    Coord2u dims;
    uint32_t planes;
    // True for P_8 pages only; the decoder then ends the pixel data 769 bytes before the end of
    // the page.
    bool footer;
};

// Accepts only what DecodePcx can decode: 8 bits per plane, one or three planes, and lines without
// padding. The minimum size tested at the end is a lower bound, so a page that passes here can
// still turn out too short while decoding.
bool ParsePcx(const ImgFile::CBytes& f, PcxInfo* out) {
    if (f.bytes < PCX_HEADER_BYTES)
        return false;
    if (f.U8(0) != PCX_MANUFACTURER || f.U8(1) < PCX_VERSION || f.U8(2) != PCX_ENCODING_RLE || f.U8(3) != 8)
        return false;
    const uint32_t xMin = f.Le16(4), yMin = f.Le16(6), xMax = f.Le16(8), yMax = f.Le16(10);
    // The corners are inclusive, so 0 and 639 give a width of 640. The order test comes before the
    // subtraction, which would wrap for reversed corners.
    if (xMin > xMax || yMin > yMax || f.U8(64) != 0)
        return false;
    out->dims = {xMax - xMin + 1, yMax - yMin + 1};
    out->planes = f.U8(65);
    const uint32_t paletteKind = f.Le16(68);
    // Padded lines (bytes per line above the width) are not read.
    if ((out->planes != 1 && out->planes != 3) || f.Le16(66) != out->dims.x ||
        (paletteKind != PALETTE_KIND_COLOR && paletteKind != PALETTE_KIND_GREY))
        return false;
    if (!ImgFile::DimsAllowed(out->dims.x, out->dims.y))
        return false;
    out->footer = false;
    // Three planes settle the format whatever the palette kind; the kind only tells grey from
    // paletted among single-plane files.
    if (out->planes == 3) {
        out->format = GR_FORMAT_RGB_888;
    } else if (paletteKind == PALETTE_KIND_GREY) {
        out->format = GR_FORMAT_L_8;
    } else {
        // At least 128 + 769 = 897 bytes are needed, which keeps the marker position, counted back
        // from the end, from falling inside the header.
        if (f.bytes <= PCX_HEADER_BYTES + FOOTER_BYTES - 1 ||
            f.U8(f.bytes - FOOTER_BYTES) != FOOTER_SIGNATURE)
            return false;
        out->format = GR_FORMAT_P_8;
        out->footer = true;
    }
    // Every line takes at least one byte per plane.
    return f.bytes >=
           PCX_HEADER_BYTES + uint64_t(out->planes) * out->dims.y + (out->footer ? FOOTER_BYTES : 0);
}

// Decodes the pixel data; past the end of the data, pixels read as 0. False when the data ends
// before the picture does: a file cut short is no whole picture.
bool DecodePcx(const ImgFile::CBytes& f, const PcxInfo& info, uint8_t* pixels, uint32_t* palette) {
    // The footer must not be taken for pixel data, so a paletted page stops before its marker
    // byte.
    const uint64_t end = info.footer ? f.bytes - FOOTER_BYTES : f.bytes;
    // Keeps counting past the end instead of stopping there, so that one comparison after the
    // loops tells whether the data ran out and by how much.
    uint64_t pos = PCX_HEADER_BYTES;
    const uint32_t pixelBytes = info.planes;
    for (uint32_t y = 0; y < info.dims.y; ++y) {
        uint8_t* row = pixels + uint64_t(y) * info.dims.x * pixelBytes;
        for (uint32_t plane = 0; plane < info.planes; ++plane) {
            // Plane 0 is red, at byte 2 of a 24-bit pixel.
            const uint32_t at = info.planes == 3 ? 2 - plane : 0;
            // x moves only in the inner loop. A run of count 0 uses up two bytes and draws
            // nothing; past the end the value is 0 with count 1, so the line still fills and the
            // loop ends. Bytes 197, 7 give 197 & 63 = 5 pixels of value 7.
            for (uint32_t x = 0; x < info.dims.x;) {
                uint32_t count = 1, value = pos < end ? f.U8(pos) : 0;
                ++pos;
                if (value >= RUN_FLAG) {
                    count = value & MAX_RUN;
                    // The byte after a run header is plain data even when it is 192 or more.
                    value = pos < end ? f.U8(pos) : 0;
                    ++pos;
                }
                // What is left of a run when the line is full is dropped.
                for (; count && x < info.dims.x; --count, ++x)
                    row[uint64_t(x) * pixelBytes + at] = uint8_t(value);
            }
        }
    }
    if (palette && info.format == GR_FORMAT_P_8) {
        // The + 1 steps over the marker byte to the red of entry 0.
        const uint64_t base = f.bytes - FOOTER_BYTES + 1;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] =
                0xFF000000 | f.U8(base + 3 * i) << 16 | f.U8(base + 3 * i + 1) << 8 | f.U8(base + 3 * i + 2);
    }
    // Ending exactly at the end is fine, and bytes left over are ignored. Pixels and palette have
    // already been written by the time this returns false.
    if (pos > end) {
        LogMsg(LOG_ERROR, "ImgPcxRead: pixel data cut short (%llu of %llu bytes)",
               static_cast<unsigned long long>(end - PCX_HEADER_BYTES),
               static_cast<unsigned long long>(pos - PCX_HEADER_BYTES));
        return false;
    }
    return true;
}

uint32_t PcxPlanes(uint32_t format) {
    return format == GR_FORMAT_RGB_888 ? 3 : 1;
}

bool PcxWritable(uint32_t format) {
    return format == GR_FORMAT_RGB_888 || format == GR_FORMAT_L_8 || format == GR_FORMAT_P_8;
}

// The worst case is two bytes per pixel, when neighbours differ and each value is 192 or more.
// Grey files count the footer too, since WritePcx gives them one: a 2 x 1 grey picture needs at
// most 128 + 4 + 769 = 901 bytes.
uint64_t PcxMaxBytes(uint32_t format, Coord2u dims) {
    const uint32_t planes = PcxPlanes(format);
    return PCX_HEADER_BYTES + uint64_t(dims.x) * dims.y * planes * 2 + (planes == 1 ? FOOTER_BYTES : 0);
}

// A single value below 192 goes out as itself; a single 200 would read back as a run header, so it
// becomes 193, 200. The count must be 1 to 63, or it would spill into the flag bits.
void PutRun(ImgFile::COut* out, uint32_t count, uint32_t value) {
    if (count > 1 || value >= RUN_FLAG)
        out->Put8(RUN_FLAG | count);
    out->Put8(value);
}

// Writes one PCX file into out, which has room for PcxMaxBytes.
void WritePcx(ImgFile::COut* out, const uint8_t* pixels, const uint32_t* palette, uint32_t format,
              Coord2u dims) {
    const uint32_t planes = PcxPlanes(format);
    const uint64_t start = out->Pos();
    // Clears the whole header first and then goes back, so the fields skipped below stay 0, among
    // them byte 64, which ParsePcx requires to be 0.
    out->PutZeros(PCX_HEADER_BYTES);
    out->Seek(start);
    out->Put8(PCX_MANUFACTURER);
    out->Put8(PCX_VERSION);
    out->Put8(PCX_ENCODING_RLE);
    out->Put8(8);
    out->PutLe16(0);
    out->PutLe16(0);
    // The far corner is inclusive, hence the - 1, matching the + 1 in ParsePcx.
    out->PutLe16(dims.x - 1);
    out->PutLe16(dims.y - 1);
    out->PutLe16(72);
    out->PutLe16(72);
    out->Seek(start + 65);
    out->Put8(planes);
    // Bytes per line of one plane, equal to the width because lines are written without padding.
    out->PutLe16(dims.x);
    out->PutLe16(format == GR_FORMAT_L_8 ? PALETTE_KIND_GREY : PALETTE_KIND_COLOR);
    out->Seek(start + PCX_HEADER_BYTES);
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = pixels + uint64_t(y) * dims.x * planes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const uint32_t at = planes == 3 ? 2 - plane : 0;
            for (uint32_t x = 0; x < dims.x;) {
                const uint8_t value = row[uint64_t(x) * planes + at];
                uint32_t run = 1;
                // A run stops at the end of the line, since the decoder starts each plane line
                // with a fresh byte and drops what is left of a run.
                while (x + run < dims.x && run < MAX_RUN && row[uint64_t(x + run) * planes + at] == value)
                    ++run;
                PutRun(out, run, value);
                x += run;
            }
        }
    }
    // Grey files get a ramp as their palette, where entry 128 is 0x808080. On reading, the palette
    // kind marks them as grey and the footer is not looked at.
    if (planes == 1) {
        out->Put8(FOOTER_SIGNATURE);
        // Taken after the marker byte, so entry i starts at footer + 3 * i.
        const uint64_t footer = out->Pos();
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = format == GR_FORMAT_P_8 ? palette[i] : i * 0x010101;
            out->Put8(c >> 16);
            out->Put8(c >> 8);
            out->Put8(c);
        }
        // The 16-colour header palette repeats the last 16 entries.
        std::memcpy(out->At(start + 16), out->At(footer + 3 * HEADER_PALETTE_FIRST), 48);
    }
}

struct DcxInfo {
    PcxInfo first;
    uint32_t pages;
};

// The table is a list of page offsets ended by a 0, or by reaching 1024 pages. Each page must pass
// ParsePcx, share the first page's format and be half the size of the page before it, so that page
// n can serve as level n.
bool ParseDcx(const ImgFile::CBytes& f, DcxInfo* out) {
    if (f.bytes < 12 || f.Le32(0) != DCX_MAGIC || !f.Le32(4))
        return false;
    uint32_t pages = 0;
    uint64_t last = 0;
    while (pages < DCX_MAX_PAGES) {
        const uint32_t offset = f.Le32(4 + 4 * uint64_t(pages));
        if (!offset)
            break;
        // Offsets must rise strictly, because the start of one page also serves as the end of the
        // one before.
        if (offset <= last)
            return false;
        last = offset;
        ++pages;
    }
    const uint64_t tableEnd = 4 + 4 * uint64_t(pages);
    Coord2u dims{};
    for (uint32_t i = 0; i < pages; ++i) {
        const uint64_t begin = f.Le32(4 + 4 * uint64_t(i));
        // The next table entry, at 4 + 4 * (i + 1), ends this page; the last page runs to the end
        // of the file. The exact end matters because ParsePcx finds the palette footer by counting
        // back from it.
        const uint64_t end = i + 1 < pages ? f.Le32(8 + 4 * uint64_t(i)) : f.bytes;
        if (begin < tableEnd || begin > end || end > f.bytes)
            return false;
        PcxInfo page;
        if (!ParsePcx(ImgFile::CBytes(f.data + begin, end - begin), &page))
            return false;
        if (i == 0) {
            out->first = page;
        } else {
            // Sides halve rounding down and stop at 1: 5 x 3 is followed by 2 x 1, then 1 x 1.
            // dims still holds the previous page's size here.
            const Coord2u want{dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
            if (page.format != out->first.format || page.dims.x != want.x || page.dims.y != want.y)
                return false;
        }
        dims = page.dims;
        // Pages beyond the full chain have no level to go to.
        if (i + 1 > ImgCalcLevelCount(out->first.dims))
            return false;
    }
    out->pages = pages;
    return true;
}

}  // namespace ImgPcxDetail

bool ImgPcxProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    ImgPcxDetail::PcxInfo info;
    if (!ImgPcxDetail::ParsePcx(ImgFile::CBytes(data, bytes), &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levelCount = 1;
    return true;
}

bool ImgPcxRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    ASSERT(levelCount == 1);
    const ImgFile::CBytes f(data, bytes);
    ImgPcxDetail::PcxInfo info;
    const bool parsed = ImgPcxDetail::ParsePcx(f, &info);
    if (!ImgFile::MatchesProbe(parsed, info.format, info.dims, format, dims, "ImgPcxRead"))
        return false;
    return ImgPcxDetail::DecodePcx(f, info, levelTable[0], palette);
}

bool ImgPcxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgPcxDetail;
    // The width is also stored as bytes per line in 16 bits, so 65535 is the widest that fits; the
    // height is stored only as height - 1.
    if (levelCount != 1 || !PcxWritable(format) || !ImgFile::DimsAllowed(dims.x, dims.y) || dims.x > 0xFFFF)
        return false;
    ASSERT(format != GR_FORMAT_P_8 || palette);
    ImgFile::COut file;
    if (!file.Begin(out, PcxMaxBytes(format, dims)))
        return false;
    WritePcx(&file, bits[0], palette, format, dims);
    return file.Finish();
}

bool ImgDcxProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    ImgPcxDetail::DcxInfo info;
    if (!ImgPcxDetail::ParseDcx(ImgFile::CBytes(data, bytes), &info))
        return false;
    *format = info.first.format;
    *dims = info.first.dims;
    *levelCount = info.pages;
    return true;
}

// May read fewer levels than the file has pages. Levels decoded before a failing one stay written.
bool ImgDcxRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    const ImgFile::CBytes f(data, bytes);
    ImgPcxDetail::DcxInfo info;
    const bool parsed = ImgPcxDetail::ParseDcx(f, &info);
    if (!ImgFile::MatchesProbe(parsed, info.first.format, info.first.dims, format, dims, "ImgDcxRead"))
        return false;
    ASSERT(levelCount <= info.pages);
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint64_t begin = f.Le32(4 + 4 * uint64_t(n));
        // Compares with the page count, not levelCount: the last level wanted may be followed by
        // more pages and must end where the next begins.
        const uint64_t end = n + 1 < info.pages ? f.Le32(8 + 4 * uint64_t(n)) : f.bytes;
        const ImgFile::CBytes page(f.data + begin, end - begin);
        ImgPcxDetail::PcxInfo pageInfo;
        // The result needs no test, as ParseDcx has already accepted these same bytes.
        ImgPcxDetail::ParsePcx(page, &pageInfo);
        // Each paletted page writes the whole palette, so the one from the last level read
        // remains.
        if (!ImgPcxDetail::DecodePcx(page, pageInfo, levelTable[n], palette))
            return false;
    }
    return true;
}

bool ImgDcxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgPcxDetail;
    if (!levelCount || levelCount > DCX_MAX_PAGES || !PcxWritable(format) ||
        !ImgFile::DimsAllowed(dims.x, dims.y) || levelCount > ImgCalcLevelCount(dims))
        return false;
    ASSERT(format != GR_FORMAT_P_8 || palette);
    // Magic, one offset per level and a closing 0, which a full table of 1024 goes without. Three
    // levels take 4 + 12 + 4 = 20 bytes.
    const uint64_t table = 4 + 4 * uint64_t(levelCount) + (levelCount < DCX_MAX_PAGES ? 4 : 0);
    uint64_t total = table;
    for (uint32_t n = 0; n < levelCount; ++n)
        total += PcxMaxBytes(format, ImgFile::LevelDims(dims, n));
    ImgFile::COut file;
    if (!file.Begin(out, total))
        return false;
    file.PutLe32(DCX_MAGIC);
    // Reserves the table as zeros; the loop fills in the offsets and leaves the closing 0 in
    // place.
    file.PutZeros(table - 4);
    for (uint32_t n = 0; n < levelCount; ++n) {
        // The offset must be noted before WritePcx moves the position to the end of the page.
        file.PokeLe32(4 + 4 * uint64_t(n), uint32_t(file.Pos()));
        WritePcx(&file, bits[n], palette, format, ImgFile::LevelDims(dims, n));
    }
    return file.Finish();
}
