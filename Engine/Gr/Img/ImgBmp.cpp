// Windows bitmap files: the probe, the reader (plain rows and 8-bit run-length data) and the
// writers. Rows are stored bottom-up; image memory holds them top-down without padding.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFileInt.h"

namespace ImgBmpDetail {

// Compared with a little-endian 16-bit read, so the file's first byte, 'B' (0x42), is the low one.
constexpr uint32_t BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
// Three 32-bit masks in the order red, green, blue, placed right after a 40-byte header.
constexpr uint32_t MASK_BYTES = 12;
constexpr uint32_t PALETTE_ENTRIES = 256;
constexpr uint32_t COMP_NONE = 0;
constexpr uint32_t COMP_RLE8 = 1;
constexpr uint32_t COMP_BITFIELDS = 3;
// Palette index for pixels that the data leaves out when a row or the picture ends early; skipped
// pixels get 0 instead.
constexpr uint32_t RLE_PALETTE_FILL = 255;
constexpr uint32_t RLE_MAX_RUN = 255;
// Even on purpose of the format's padding: a full literal of 254 needs no pad byte, while 255
// would.
constexpr uint32_t RLE_MAX_LITERAL = 254;

// What the probe found, so that the reader works from the same checked values.
struct Header {
    uint32_t headerSize;
    uint32_t dataOffset;
    uint32_t bpp;
    uint32_t compression;
    // Byte offset from the start of the file. It may lie past dataOffset when the format has no
    // palette, as Parse compares the two only for P 8.
    uint64_t paletteStart;
    uint64_t stride;
};

// Rounds a row up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes and take 16. The
// division is exact because the depths used here are whole bytes.
uint64_t RowStride(uint64_t width, uint32_t bpp) {
    return (width * bpp / 8 + 3) & ~uint64_t(3);
}

// Checks the headers in an order that makes each later read or subtraction valid. On failure
// *format may already have been overwritten, while *dims is set only on success.
bool Parse(const ImgFile::CBytes& f, uint32_t* format, Coord2u* dims, Header* h) {
    // The fields common to all accepted headers end with the depth at offset 28, two bytes long,
    // hence 30.
    if (f.bytes < 30)
        return false;
    h->headerSize = f.Le32(14);
    // 16 header bytes after the 14 of the file header reach just past the depth field; shorter
    // headers are refused.
    if (h->headerSize < 16 || h->headerSize > f.bytes)
        return false;
    if (f.Le16(0) != BMP_SIGNATURE || f.Le32(2) != f.bytes || f.Le32(6) != 0)
        return false;
    h->dataOffset = f.Le32(10);
    // Together these bounds prove that the whole info header lies inside the file: with a 40-byte
    // header the file has at least 54 bytes, which covers the reads at 30, 34 and 46 below.
    if (uint64_t(h->dataOffset) < uint64_t(h->headerSize) + FILE_HEADER_BYTES || h->dataOffset > f.bytes)
        return false;
    h->bpp = f.Le16(28);
    if (f.Le16(26) != 1 || (h->bpp != 8 && h->bpp != 16 && h->bpp != 24 && h->bpp != 32))
        return false;
    const bool info = h->headerSize >= INFO_HEADER_BYTES;
    h->compression = info ? f.Le32(30) : COMP_NONE;
    if (h->compression != COMP_NONE && h->compression != COMP_BITFIELDS &&
        !(h->compression == COMP_RLE8 && h->bpp == 8))
        return false;
    const uint64_t width = f.Le32(18), height = f.Le32(22);
    // Top-down files (negative heights) land above the cap with every other oversized picture.
    if (!ImgFile::DimsAllowed(width, height))
        return false;

    const uint32_t colorsUsed = info ? f.Le32(46) : 0;
    // The three colour masks occupy offsets 54 to 65, so 66 bytes are needed to read them. The
    // alpha mask at 66 exists only in headers of 56 bytes or more.
    if (info && h->compression == COMP_BITFIELDS && f.bytes >= 66) {
        const ImgFmtChannelMasks masks{f.Le32(62), f.Le32(58), f.Le32(54),
                                       h->headerSize >= 56 ? f.Le32(66) : 0};
        // An 8-bit file marked as bit fields, but with a colour count and no masks, is taken as
        // paletted.
        if (h->bpp == 8 && colorsUsed && !masks.blue && !masks.green && !masks.red && !masks.alpha) {
            *format = GR_FORMAT_P_8;
        } else {
            *format = ImgFmtFindByMasks(masks, false);
            // The rows are copied as they stand, so the format must be exactly as wide as the file.
            if (*format == GR_FORMATS || ImgFmtGetBits(*format) != h->bpp)
                return false;
        }
    } else {
        *format = h->bpp == 8 ? GR_FORMAT_P_8 : h->bpp == 16 ? GR_FORMAT_RGB_555 : GR_FORMAT_RGB_888;
    }
    // With a 40-byte header the masks follow it and push the palette back; longer headers contain
    // them already.
    h->paletteStart =
        FILE_HEADER_BYTES + uint64_t(h->headerSize) +
        (h->headerSize == INFO_HEADER_BYTES && h->compression == COMP_BITFIELDS ? MASK_BYTES : 0);
    if (*format == GR_FORMAT_P_8) {
        // The start is compared before the subtraction, which would otherwise wrap around. A
        // colour count of 0 passes here; ImgBmpRead takes the entry count from the available space
        // instead.
        if (!info || h->paletteStart > h->dataOffset ||
            uint64_t(colorsUsed) * 4 > h->dataOffset - h->paletteStart)
            return false;
    }
    const uint64_t dataSize = info ? f.Le32(34) : 0;
    if (uint64_t(h->dataOffset) + dataSize > f.bytes)
        return false;
    h->stride = RowStride(width, h->bpp);
    if (h->compression != COMP_RLE8) {
        // Whether or not the header gives a size, the rows must all be there.
        const uint64_t need = height * h->stride;
        // ImgBmpRead copies rows without further bounds checks and relies on this one. A stated
        // size of 0 counts as not given, so only the file's length limits the rows then.
        if ((dataSize && need > dataSize) || need > f.bytes - h->dataOffset)
            return false;
    } else if (*format != GR_FORMAT_P_8) {
        return false;
    }
    *dims = {uint32_t(width), uint32_t(height)};
    return true;
}

// The run-length decoder's place in the picture: file rows count from the bottom.
class CRleTarget {
public:
    CRleTarget(uint8_t* pixels, Coord2u dims) : m_pixels(pixels), m_dims(dims) {}

    bool Done() const { return m_y >= m_dims.y; }

    // Writes one pixel and moves on. Completing a row closes the target, so surplus pixels are
    // dropped until an end-of-line or delta opens it again, rather than spilling into the next
    // row.
    void Put(uint32_t value) {
        if (!m_open || Done())
            return;
        m_pixels[uint64_t(m_dims.y - 1 - m_y) * m_dims.x + m_x] = uint8_t(value);
        if (++m_x == m_dims.x) {
            m_x = 0;
            ++m_y;
            m_open = false;
        }
    }

    // After a row filled exactly, m_y has already advanced and this only reopens the target.
    // Otherwise the rest of the row is filled: at width 10 with 4 pixels written, 6 are set to
    // 255.
    void EndOfLine() {
        if (Done())
            return;
        if (m_x || m_open) {
            FillRow(RLE_PALETTE_FILL);
            ++m_y;
            m_x = 0;
        }
        m_open = true;
    }

    void EndOfBitmap() {
        while (!Done()) {
            FillRow(RLE_PALETTE_FILL);
            ++m_y;
            m_x = 0;
        }
    }

    // A delta past the picture's end fills what is left with zeros and ends decoding.
    void Delta(uint32_t dx, uint32_t dy) {
        // The move is flattened into a pixel count and zeroed row by row. At width 10 and x = 7, a
        // delta of (2, 1) skips 12 pixels: 3 finish this row and 9 go into the next, ending at x =
        // 9.
        uint64_t skip = uint64_t(dx) + uint64_t(dy) * m_dims.x;
        m_open = true;
        while (skip && !Done()) {
            const uint64_t row = m_dims.x - m_x;
            const uint64_t step = skip < row ? skip : row;
            std::memset(Row() + m_x, 0, size_t(step));
            skip -= step;
            m_x += uint32_t(step);
            if (m_x == m_dims.x) {
                m_x = 0;
                ++m_y;
            }
        }
    }

private:
    // File row 0 is the bottom one, so it maps to the last row in memory. Valid only while Done()
    // is false.
    uint8_t* Row() { return m_pixels + uint64_t(m_dims.y - 1 - m_y) * m_dims.x; }
    void FillRow(uint32_t value) { std::memset(Row() + m_x, int(value), m_dims.x - m_x); }

    uint8_t* m_pixels;
    Coord2u m_dims;
    uint32_t m_x = 0;
    uint32_t m_y = 0;
    // False between the completion of a row by Put and the next end-of-line or delta.
    bool m_open = true;
};

// Decodes from pos until the picture is full or the data ends. Each turn consumes at least 2
// bytes, so the loop ends on any input; data that stops early leaves the remaining pixels at 255.
void DecodeRle(const ImgFile::CBytes& f, uint64_t pos, uint8_t* pixels, Coord2u dims) {
    CRleTarget target(pixels, dims);
    while (!target.Done()) {
        if (pos >= f.bytes) {
            target.EndOfBitmap();
            break;
        }
        const uint32_t count = f.U8(pos), value = f.U8(pos + 1);
        pos += 2;
        if (count) {
            for (uint32_t i = 0; i < count; ++i)
                target.Put(value);
        } else if (value == 0) {
            target.EndOfLine();
        } else if (value == 1) {
            target.EndOfBitmap();
        } else if (value == 2) {
            target.Delta(f.U8(pos), f.U8(pos + 1));
            pos += 2;
        } else {
            for (uint32_t i = 0; i < value; ++i)
                target.Put(f.U8(pos + i));
            // Literals are padded to an even length: 3 pixels take up 4 bytes.
            pos += value + (value & 1);
        }
    }
}

// Encodes the rows bottom-up into out at most room bytes; false when it does not fit.
bool EncodeRle(const uint8_t* pixels, Coord2u dims, ImgFile::COut* out, uint64_t room) {
    const uint64_t end = out->Pos() + room;
    auto fits = [&](uint64_t n) { return out->Pos() + n <= end; };
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint8_t* row = pixels + uint64_t(dims.y - 1 - r) * dims.x;
        uint32_t literalStart = 0, literal = 0;
        // Writes out the pending literal pixels, if there are any, and resets the count; with none
        // pending it writes nothing and succeeds.
        auto flush = [&]() {
            // After a zero byte, the values 0, 1 and 2 are escapes, so a literal block must hold
            // at least 3 pixels. One or two go out as runs of length 1.
            if (literal >= 3) {
                if (!fits(2 + literal + (literal & 1)))
                    return false;
                out->Put8(0);
                out->Put8(literal);
                out->PutBytes(row + literalStart, literal);
                if (literal & 1)
                    out->Put8(0);
            } else {
                if (!fits(2 * literal))
                    return false;
                for (uint32_t i = 0; i < literal; ++i) {
                    out->Put8(1);
                    out->Put8(row[literalStart + i]);
                }
            }
            literal = 0;
            return true;
        };
        for (uint32_t x = 0; x < dims.x;) {
            uint32_t run = 1;
            while (x + run < dims.x && run < RLE_MAX_RUN && row[x + run] == row[x])
                ++run;
            // Shorter repeats join the literal, one pixel per turn. Pending literals must be
            // flushed before the run is written, to keep the pixels in order.
            if (run >= 4) {
                if (!flush() || !fits(2))
                    return false;
                out->Put8(run);
                out->Put8(row[x]);
                x += run;
                continue;
            }
            if (!literal)
                literalStart = x;
            ++literal;
            ++x;
            if (literal == RLE_MAX_LITERAL && !flush())
                return false;
        }
        if (!flush() || !fits(2))
            return false;
        out->Put8(0);
        // The last row ends with the end-of-bitmap code 1, the others with the end-of-line code 0.
        out->Put8(r + 1 == dims.y ? 1 : 0);
    }
    return true;
}

// Writes the headers and palette first, then run-length data if asked for and smaller, otherwise
// plain rows, and last the sizes and offsets that depend on that choice.
bool Write(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
           uint32_t levelCount, TArray<uint8_t>* out, bool tryRle) {
    if (levelCount != 1 || format >= GR_FORMATS || !ImgFile::DimsAllowed(dims.x, dims.y))
        return false;
    const uint32_t cls = ImgFmtClassify(format);
    const bool paletted = (cls & IMG_FMT_PALETTED) != 0;
    if (!paletted && (!(cls & IMG_FMT_PACKED_COLOR) || (cls & IMG_FMT_ALPHA))) {
        LogMsg(LOG_ERROR, "ImgBmpWrite: format %u cannot be written", format);
        return false;
    }
    ASSERT(!paletted || palette);
    // BGR 888 goes out as a plain 24-bit file with each pixel's bytes reversed, which every reader
    // understands; bit fields serve the other packed formats that plain files cannot express.
    const bool masks = !paletted && format != GR_FORMAT_RGB_888 && format != GR_FORMAT_RGB_555 &&
                       format != GR_FORMAT_BGR_888;
    const uint32_t bpp = ImgFmtGetBits(format);
    const uint32_t pixelBytes = bpp / 8;
    const uint64_t stride = RowStride(dims.x, bpp);
    // With a palette this is 14 + 40 + 1024 = 1078, so plain rows start at 1080; with masks it is
    // 66, and otherwise 54.
    const uint64_t headerEnd = FILE_HEADER_BYTES + INFO_HEADER_BYTES + (masks ? MASK_BYTES : 0) +
                               (paletted ? 4 * PALETTE_ENTRIES : 0);
    // A palette's rows start on a 4-byte boundary; without one they follow the headers directly,
    // where common readers insist on finding them.
    const uint64_t plainOffset = paletted ? (headerEnd + 3) & ~uint64_t(3) : headerEnd;
    const uint64_t plainSize = plainOffset + stride * dims.y;

    ImgFile::COut file;
    if (!file.Begin(out, plainSize))
        return false;
    // Zeroing everything first leaves the fields not set below at 0, including the reserved one at
    // offset 6 that Parse requires to be 0.
    file.PutZeros(headerEnd);
    file.Seek(0);
    file.PutLe16(BMP_SIGNATURE);
    file.Seek(FILE_HEADER_BYTES);
    file.PutLe32(INFO_HEADER_BYTES);
    file.PutLe32(dims.x);
    file.PutLe32(dims.y);
    file.PutLe16(1);
    file.PutLe16(bpp);
    if (paletted) {
        file.PokeLe32(46, PALETTE_ENTRIES);
        file.PokeLe32(50, PALETTE_ENTRIES);
    }
    file.Seek(FILE_HEADER_BYTES + INFO_HEADER_BYTES);
    if (masks) {
        ImgFmtChannelMasks m;
        ImgFmtGetMasks(&m, format);
        file.PutLe32(m.red);
        file.PutLe32(m.green);
        file.PutLe32(m.blue);
    }
    if (paletted) {
        for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i)
            file.PutLe32(palette[i] & 0xFFFFFF);
    }

    uint32_t compression = masks ? COMP_BITFIELDS : COMP_NONE;
    uint64_t dataOffset = plainOffset;
    bool compressed = false;
    if (tryRle && bpp == 8 && !masks) {
        file.Seek(headerEnd);
        // The limit makes the compressed file at least one byte smaller than the plain one. For
        // 100 x 10 pixels the plain size is 1080 + 1000 = 2080, so the encoder gets 2080 - 1 -
        // 1078 = 1001 bytes.
        if (EncodeRle(bits[0], dims, &file, plainSize - 1 - headerEnd)) {
            compressed = true;
            compression = COMP_RLE8;
            dataOffset = headerEnd;
        }
    }
    if (!compressed) {
        // A failed encoding may have left bytes from headerEnd on. Starting again there overwrites
        // them all, as the plain rows reach past the encoder's limit.
        file.Seek(headerEnd);
        file.PutZeros(plainOffset - headerEnd);
        const uint64_t rowBytes = uint64_t(dims.x) * pixelBytes;
        for (uint32_t r = 0; r < dims.y; ++r) {
            const uint8_t* row = bits[0] + uint64_t(dims.y - 1 - r) * rowBytes;
            if (format == GR_FORMAT_BGR_888) {
                for (uint32_t x = 0; x < dims.x; ++x) {
                    file.Put8(row[3 * x + 2]);
                    file.Put8(row[3 * x + 1]);
                    file.Put8(row[3 * x]);
                }
            } else {
                file.PutBytes(row, rowBytes);
            }
            file.PutZeros(stride - rowBytes);
        }
    }
    // Taken before the header fields are patched, while the position still marks the end of the
    // pixel data.
    const uint64_t fileSize = file.Pos();
    file.PokeLe32(2, uint32_t(fileSize));
    file.PokeLe32(10, uint32_t(dataOffset));
    file.PokeLe32(34, uint32_t(fileSize - dataOffset));
    file.PokeLe32(30, compression);
    return file.Finish();
}

}  // namespace ImgBmpDetail

bool ImgBmpProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    ImgBmpDetail::Header header;
    if (!ImgBmpDetail::Parse(ImgFile::CBytes(data, bytes), format, dims, &header))
        return false;
    *levelCount = 1;
    return true;
}

// Parses the file again and goes on only if the result matches the format and size the caller
// passes in. Pixels are written without row padding, so the level must hold width * height * pixel
// bytes.
bool ImgBmpRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    using namespace ImgBmpDetail;
    ASSERT(levelCount == 1);
    const ImgFile::CBytes f(data, bytes);
    ImgBmpDetail::Header h;
    uint32_t probedFormat;
    Coord2u probedDims;
    const bool parsed = Parse(f, &probedFormat, &probedDims, &h);
    if (!ImgFile::MatchesProbe(parsed, probedFormat, probedDims, format, dims, "ImgBmpRead"))
        return false;
    if (palette) {
        const uint64_t space = h.dataOffset >= h.paletteStart ? h.dataOffset - h.paletteStart : 0;
        // The gap before the pixel data sets the number of entries, not the header's colour count:
        // 64 bytes give 16 entries. The remaining ones become opaque black.
        const uint64_t entries = space / 4 < PALETTE_ENTRIES ? space / 4 : PALETTE_ENTRIES;
        for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i)
            palette[i] = 0xFF000000 | (i < entries ? f.Le32(h.paletteStart + 4 * i) & 0xFFFFFF : 0);
    }
    uint8_t* pixels = levelTable[0];
    if (h.compression == COMP_RLE8) {
        DecodeRle(f, h.dataOffset, pixels, dims);
        return true;
    }
    const uint32_t sourceBytes = h.bpp / 8, destBytes = ImgFile::PixelBytes(format);
    const uint64_t rowBytes = uint64_t(dims.x) * destBytes;
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint8_t* src = f.data + h.dataOffset + r * h.stride;
        uint8_t* dst = pixels + uint64_t(dims.y - 1 - r) * rowBytes;
        if (sourceBytes == destBytes) {
            std::memcpy(dst, src, size_t(rowBytes));
        } else {
            // Reached only for plain 32-bit files, which Parse reports as RGB 888: the fourth byte
            // of each pixel is dropped.
            for (uint32_t x = 0; x < dims.x; ++x)
                std::memcpy(dst + 3 * x, src + 4 * x, 3);
        }
    }
    return true;
}

bool ImgBmpWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgBmpDetail::Write(bits, palette, format, dims, levelCount, out, false);
}

// Same as ImgBmpWrite, except that 8-bit paletted images are run-length encoded when that makes
// the file smaller; otherwise the rows are written plain.
bool ImgBmpWriteRle(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                    uint32_t levelCount, TArray<uint8_t>* out) {
    return ImgBmpDetail::Write(bits, palette, format, dims, levelCount, out, true);
}
