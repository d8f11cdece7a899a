// TGA pictures: colour-mapped, true-colour and grey, plain or run-length coded, in any of the four
// pixel orders; written bottom-up, run-length coded when that is smaller.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFileInt.h"

namespace ImgTgaDetail {

constexpr uint32_t TGA_HEADER_BYTES = 18;
// Two 32-bit file offsets (8 bytes) come first, then the 18 signature bytes.
constexpr uint32_t TGA_FOOTER_BYTES = 26;
constexpr char TGA_FOOTER_SIGNATURE[] = "TRUEVISION-XFILE.";  // with its zero byte: 18 bytes
constexpr uint32_t TYPE_MAPPED = 1;
constexpr uint32_t TYPE_TRUE_COLOR = 2;
constexpr uint32_t TYPE_GREY = 3;
// A flag on top of the three base types: a true-colour picture with run-length coding has type 2 |
// 8 = 10.
constexpr uint32_t TYPE_RLE = 8;
constexpr uint32_t DESC_ALPHA_BITS = 0x0F;
constexpr uint32_t DESC_RIGHT_TO_LEFT = 0x10;
constexpr uint32_t DESC_TOP_TO_BOTTOM = 0x20;
// A packet header keeps the pixel count minus one in seven bits, so 128 is the most one packet can
// carry.
constexpr uint32_t MAX_PACKET = 128;

// What ParseTga learns from a header. The fields are filled in as parsing goes on, so they hold
// together only after it has returned true.
struct TgaInfo {
    uint32_t format;
    Coord2u dims;
    uint32_t type;
    bool rle;
    uint32_t descriptor;
    uint32_t pixelBytes;
    bool hasMap;
    uint32_t mapFirst;
    uint32_t mapLength;
    uint32_t mapEntryBits;
    // The first pixel byte, after the header, the id field and the colour map.
    uint64_t dataStart;
    // Pixel data must end here: at the end of the file, at the footer, or at the nearest area the
    // footer points to.
    uint64_t termOffset;
};

// Both probing and reading go through this function, so they judge a file by the same rules. The
// size checks run before any pixel is touched, and the reader relies on them for its offsets.
bool ParseTga(const ImgFile::CBytes& f, TgaInfo* out) {
    if (f.bytes < TGA_HEADER_BYTES)
        return false;
    const uint32_t idLength = f.U8(0);
    out->hasMap = f.U8(1) & 1;
    out->type = f.U8(2) & 7;
    out->rle = (f.U8(2) & TYPE_RLE) != 0;
    const uint32_t depth = f.U8(16);
    out->descriptor = f.U8(17);
    // Mapped pictures need a map and one-byte indices, grey ones exactly 8 bits; true colour also
    // accepts 8 bits and is then treated like grey when the format is chosen.
    if (out->type == TYPE_MAPPED) {
        if (!out->hasMap || depth != 8)
            return false;
    } else if (out->type == TYPE_TRUE_COLOR) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    } else if (out->type != TYPE_GREY || depth != 8) {
        return false;
    }
    const uint32_t alphaBits = out->descriptor & DESC_ALPHA_BITS;
    if (alphaBits > 8 || alphaBits > depth || ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1))
        return false;
    out->mapFirst = f.Le16(3);
    out->mapLength = f.Le16(5);
    out->mapEntryBits = f.U8(7);
    uint64_t mapBytes = 0;
    // A map is checked even when the pixels do not use it, because its length decides where the
    // pixels start. First entry plus length may not pass 256, the palette size: first 16 with
    // length 240 just fits.
    if (out->hasMap) {
        const uint32_t e = out->mapEntryBits;
        if (!out->mapLength || out->mapFirst + out->mapLength > 256 ||
            (e != 15 && e != 16 && e != 24 && e != 32))
            return false;
        // Entries take whole bytes, so 15 bits occupy (15 + 7) / 8 = 2.
        mapBytes = uint64_t(out->mapLength) * ((e + 7) / 8);
    }
    out->dims = {f.Le16(12), f.Le16(14)};
    if (!ImgFile::DimsAllowed(out->dims.x, out->dims.y))
        return false;
    out->pixelBytes = (depth + 7) / 8;
    // Eight-bit pixels without a map count as alpha only if the descriptor declares all 8 bits as
    // alpha, otherwise as luminance. At 16 bits the single alpha bit decides between 1555 and 555.
    if (out->type == TYPE_MAPPED)
        out->format = GR_FORMAT_P_8;
    else if (depth == 8)
        out->format = alphaBits == 8 ? GR_FORMAT_A_8 : GR_FORMAT_L_8;
    else if (depth == 15)
        out->format = GR_FORMAT_RGB_555;
    else if (depth == 16)
        out->format = alphaBits ? GR_FORMAT_ARGB_1555 : GR_FORMAT_RGB_555;
    else
        out->format = depth == 24 ? GR_FORMAT_RGB_888 : GR_FORMAT_ARGB_8888;

    out->dataStart = TGA_HEADER_BYTES + uint64_t(idLength) + mapBytes;
    // The coded length is unknown until the packets are walked, so for run-length data only the
    // start must lie within the file. Plain data must fit whole: 64 x 64 pixels of 3 bytes need
    // 12288 bytes after dataStart.
    const uint64_t minimum =
        out->dataStart + (out->rle ? 0 : uint64_t(out->dims.x) * out->dims.y * out->pixelBytes);
    if (minimum > f.bytes)
        return false;
    out->termOffset = f.bytes;
    // The footer is optional and recognised by its signature, zero byte included, at the very end.
    // The size test comes first so that the subtractions cannot go below zero.
    if (f.bytes > TGA_FOOTER_BYTES && !std::memcmp(f.data + f.bytes - sizeof(TGA_FOOTER_SIGNATURE),
                                                   TGA_FOOTER_SIGNATURE, sizeof(TGA_FOOTER_SIGNATURE))) {
        if (f.bytes < minimum + TGA_FOOTER_BYTES)
            return false;
        out->termOffset = f.bytes - TGA_FOOTER_BYTES;
        // The two offsets at the start of the footer may be zero, meaning absent. Others must lie
        // inside the file and past the smallest possible pixel data. The lowest one ends the
        // pixels: in a 1000-byte file the footer starts at 974, and an offset of 900 moves the end
        // to 900.
        for (uint32_t i = 0; i < 2; ++i) {
            const uint64_t offset = f.Le32(f.bytes - TGA_FOOTER_BYTES + 4 * i);
            if (offset >= f.bytes || (offset && offset < minimum))
                return false;
            if (offset && offset < out->termOffset)
                out->termOffset = offset;
        }
    }
    return true;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// 16 gives 128 | 4 = 132, and 0 stays 0.
uint32_t Widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

// A 16-bit entry's top bit is alpha only when the header gives the picture an alpha bit;
// otherwise it is unused and the entry opaque.
uint32_t MapEntry(const ImgFile::CBytes& f, uint64_t at, uint32_t entryBits, uint32_t alphaBits) {
    switch (entryBits) {
        case 15:
        case 16: {
            const uint32_t v = f.Le16(at);
            const uint32_t alpha = entryBits == 15 || !alphaBits || (v & 0x8000) ? 0xFF000000 : 0;
            return alpha | Widen5((v >> 10) & 0x1F) << 16 | Widen5((v >> 5) & 0x1F) << 8 | Widen5(v & 0x1F);
        }
        case 24:
            return 0xFF000000 | f.U8(at + 2) << 16 | f.U8(at + 1) << 8 | f.U8(at);
        default:
            // Four-byte entries are stored blue, green, red, alpha, which read as a little-endian
            // word is already the palette's layout.
            return f.Le32(at);
    }
}

// Places pixels in the order a file stores them: rows bottom-up unless the descriptor says top
// to bottom, each row from the right when it says right to left.
class CStoredOrder {
public:
    // The pixels stay the caller's, tightly packed with no padding between rows; the buffer must
    // hold dims.x * dims.y * pixelBytes bytes.
    CStoredOrder(uint8_t* pixels, Coord2u dims, uint32_t pixelBytes, uint32_t descriptor)
        : m_pixels(pixels),
          m_dims(dims),
          m_pb(pixelBytes),
          m_topDown((descriptor & DESC_TOP_TO_BOTTOM) != 0),
          m_rightToLeft((descriptor & DESC_RIGHT_TO_LEFT) != 0) {}

    bool Done() const { return m_row >= m_dims.y; }

    // Places up to n pixels: n of them from src, or src's one pixel n times. Returns how many were
    // placed (fewer when the picture is full).
    uint64_t Put(const uint8_t* src, uint64_t n, bool repeat) {
        // The position lives in m_row and m_x between calls, so a packet may stop in mid-row and
        // the next call goes on from there.
        uint64_t placed = 0;
        while (n && !Done()) {
            // One pass handles at most the rest of the current row. With width 10, m_x at 8 and n
            // = 5, it places 2 pixels, then 3 in the next row.
            const uint32_t span = uint32_t(n < m_dims.x - m_x ? n : m_dims.x - m_x);
            uint8_t* row = m_pixels + uint64_t(m_topDown ? m_row : m_dims.y - 1 - m_row) * m_dims.x * m_pb;
            // Whole spans can be copied only when source and row run the same way; mirrored rows
            // and repeated pixels go one at a time.
            if (!repeat && !m_rightToLeft) {
                std::memcpy(row + uint64_t(m_x) * m_pb, src, size_t(span) * m_pb);
                src += uint64_t(span) * m_pb;
            } else {
                for (uint32_t i = 0; i < span; ++i) {
                    // In a mirrored row of width 4 the first stored pixel lands at x = 3.
                    const uint32_t x = m_rightToLeft ? m_dims.x - 1 - (m_x + i) : m_x + i;
                    std::memcpy(row + uint64_t(x) * m_pb, src, m_pb);
                    if (!repeat)
                        src += m_pb;
                }
            }
            placed += span;
            n -= span;
            m_x += span;
            // Wrapping at once keeps m_x below the width, so the next span is never empty and the
            // loop moves on.
            if (m_x == m_dims.x) {
                m_x = 0;
                ++m_row;
            }
        }
        return placed;
    }

    // Zeros every pixel not placed yet.
    void Zero() {
        // Four bytes cover the largest pixel ParseTga accepts, 32 bits.
        static const uint8_t zero[4] = {};
        while (!Done())
            Put(zero, m_dims.x - m_x, true);
    }

private:
    uint8_t* m_pixels;
    Coord2u m_dims;
    uint32_t m_pb;
    bool m_topDown;
    bool m_rightToLeft;
    uint32_t m_row = 0;  // in stored order
    uint32_t m_x = 0;    // in stored order
};

// These are the same seven formats that ParseTga can report.
bool TgaWritable(uint32_t format) {
    return format == GR_FORMAT_ARGB_8888 || format == GR_FORMAT_ARGB_1555 || format == GR_FORMAT_RGB_888 ||
           format == GR_FORMAT_RGB_555 || format == GR_FORMAT_L_8 || format == GR_FORMAT_A_8 ||
           format == GR_FORMAT_P_8;
}

// Run-length codes the rows bottom-up as one pixel stream into at most room bytes; false when the
// coded form would not be smaller.
bool EncodeRle(const uint8_t* pixels, Coord2u dims, uint32_t pixelBytes, ImgFile::COut* out, uint64_t room) {
    const uint64_t count = uint64_t(dims.x) * dims.y;
    const uint64_t rowBytes = uint64_t(dims.x) * pixelBytes;
    // Maps a position in the stream to its pixel, last row first. In a picture 4 wide and 3 high,
    // i = 5 is row 3 - 1 - 1 = 1, x = 1.
    auto pixel = [&](uint64_t i) {
        const uint64_t row = dims.y - 1 - i / dims.x, x = i % dims.x;
        return pixels + row * rowBytes + x * pixelBytes;
    };
    // The limit counts from the current position, so the header and map already written do not use
    // up room.
    const uint64_t end = out->Pos() + room;
    uint64_t rawHeader = 0;
    uint32_t rawCount = 0;
    for (uint64_t i = 0; i < count;) {
        // Runs follow the stream and may therefore cross from one row into the next; the reader's
        // Put splits them again.
        uint32_t run = 1;
        while (i + run < count && run < MAX_PACKET && !std::memcmp(pixel(i + run), pixel(i), pixelBytes))
            ++run;
        // Two equal pixels already make a repeat packet: one header byte and one pixel. A run of 5
        // gets the header 0x84. Clearing rawCount closes the open raw packet, so the next single
        // pixel starts a new one.
        if (run >= 2) {
            if (out->Pos() + 1 + pixelBytes > end)
                return false;
            out->Put8(0x80 | (run - 1));
            out->PutBytes(pixel(i), pixelBytes);
            rawCount = 0;
            i += run;
            continue;
        }
        // A raw packet's length is not known in advance, so its header is written as 0 and patched
        // as pixels arrive. It holds the count minus one: 0 after the first pixel, 1 after the
        // second.
        if (!rawCount || rawCount == MAX_PACKET) {
            if (out->Pos() + 1 > end)
                return false;
            rawHeader = out->Pos();
            out->Put8(0);
            rawCount = 0;
        }
        if (out->Pos() + pixelBytes > end)
            return false;
        out->PutBytes(pixel(i), pixelBytes);
        *out->At(rawHeader) = uint8_t(rawCount++);
        ++i;
    }
    return true;
}

}  // namespace ImgTgaDetail

// The three outputs are written only on success. A TGA file has a single level.
bool ImgTgaProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    ImgTgaDetail::TgaInfo info;
    if (!ImgTgaDetail::ParseTga(ImgFile::CBytes(data, bytes), &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levelCount = 1;
    return true;
}

// Parses the file again and goes on only if the result agrees with the format and size the caller
// passes. levelTable[0] must have room for the whole picture; palette may be null and otherwise
// receives 256 entries.
bool ImgTgaRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    using namespace ImgTgaDetail;
    ASSERT(levelCount == 1);
    const ImgFile::CBytes f(data, bytes);
    TgaInfo info;
    const bool parsed = ParseTga(f, &info);
    if (!ImgFile::MatchesProbe(parsed, info.format, info.dims, format, dims, "ImgTgaRead"))
        return false;
    if (palette) {
        const uint64_t mapStart = TGA_HEADER_BYTES + f.U8(0);
        const uint32_t entryBytes = (info.mapEntryBits + 7) / 8;
        // Indices outside the map become opaque black. With mapFirst 16, palette[16] takes the
        // map's first entry and palette[0] to palette[15] are filled in.
        for (uint32_t i = 0; i < 256; ++i) {
            const bool inMap = info.hasMap && i >= info.mapFirst && i < info.mapFirst + info.mapLength;
            palette[i] = inMap ? MapEntry(f, mapStart + uint64_t(i - info.mapFirst) * entryBytes,
                                          info.mapEntryBits, info.descriptor & DESC_ALPHA_BITS)
                               : 0xFF000000;
        }
    }
    uint64_t pos = info.dataStart;
    CStoredOrder order(levelTable[0], dims, info.pixelBytes, info.descriptor);
    const uint32_t pb = info.pixelBytes;
    if (!info.rle) {
        if (pos + uint64_t(dims.x) * dims.y * pb > info.termOffset) {
            LogMsg(LOG_ERROR, "ImgTgaRead: pixel data runs into the footer");
            return false;
        }
        order.Put(f.data + pos, uint64_t(dims.x) * dims.y, false);
        return true;
    }
    // Packets are clipped to the picture and to the terminating offset; what they do not reach is
    // zero.
    while (!order.Done() && pos < info.termOffset) {
        const uint32_t h = f.data[pos++];
        // 0x84 repeats the one pixel that follows 5 times, while 0x04 announces 5 separate pixels.
        const uint32_t n = (h & 0x7F) + 1;
        if (h & 0x80) {
            if (pos + pb > info.termOffset)
                break;
            order.Put(f.data + pos, n, true);
            pos += pb;
        } else {
            // A raw packet cut short still yields its whole pixels: with 10 bytes left at 3 bytes
            // each and n = 5, three are placed and the loop ends.
            const uint64_t whole = (info.termOffset - pos) / pb;
            const uint32_t k = whole < n ? uint32_t(whole) : n;
            pos += order.Put(f.data + pos, k, false) * pb;
            if (k < n)
                break;
        }
    }
    // Does nothing when the packets filled the picture. A coded stream that ends early thus still
    // succeeds, with the rest zero.
    order.Zero();
    return true;
}

bool ImgTgaWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgTgaDetail;
    // Width and height are 16-bit fields in the header, hence the limit of 0xFFFF.
    if (levelCount != 1 || !TgaWritable(format) || !ImgFile::DimsAllowed(dims.x, dims.y) || dims.x > 0xFFFF ||
        dims.y > 0xFFFF)
        return false;
    const bool mapped = format == GR_FORMAT_P_8;
    ASSERT(!mapped || palette);
    // Map entries take a fourth byte only when the palette has alpha to keep, so the map is 768 or
    // 1024 bytes long.
    const bool mapAlpha = mapped && ImgPalHasAlpha(palette);
    const uint32_t entryBytes = mapAlpha ? 4 : 3;
    const uint32_t pb = ImgFile::PixelBytes(format);
    const uint64_t plain = uint64_t(dims.x) * dims.y * pb;
    const uint64_t dataStart = TGA_HEADER_BYTES + (mapped ? 256 * entryBytes : 0);
    ImgFile::COut file;
    // The uncompressed form is the upper bound of the file size, as the coded form is accepted
    // only when shorter.
    if (!file.Begin(out, dataStart + plain + TGA_FOOTER_BYTES))
        return false;
    const uint32_t type = mapped                                                 ? TYPE_MAPPED
                          : (format == GR_FORMAT_L_8 || format == GR_FORMAT_A_8) ? TYPE_GREY
                                                                                 : TYPE_TRUE_COLOR;
    // The 18 header bytes in file order. The last one, the descriptor, holds just the alpha bit
    // count; with both direction bits clear it declares rows bottom-up and left to right, as both
    // pixel branches below write them.
    file.Put8(0);
    file.Put8(mapped ? 1 : 0);
    file.Put8(type);
    file.PutLe16(0);
    file.PutLe16(mapped ? 256 : 0);
    file.Put8(mapped ? entryBytes * 8 : 0);
    file.PutLe16(0);
    file.PutLe16(0);
    file.PutLe16(dims.x);
    file.PutLe16(dims.y);
    file.Put8(ImgFmtGetBits(format));
    file.Put8(mapped ? 8 : ImgFmtGetAlphaBits(format));
    if (mapped) {
        for (uint32_t i = 0; i < 256; ++i) {
            file.Put8(palette[i]);
            file.Put8(palette[i] >> 8);
            file.Put8(palette[i] >> 16);
            if (mapAlpha)
                file.Put8(palette[i] >> 24);
        }
    }
    // A room of plain - 1 demands that coding saves at least one byte. The header already carries
    // the uncoded type, so only success has to patch it.
    if (EncodeRle(bits[0], dims, pb, &file, plain - 1)) {
        *file.At(2) = uint8_t(type | TYPE_RLE);
    } else {
        // A failed attempt may have left packets behind the map; going back to dataStart lets the
        // plain rows overwrite them.
        file.Seek(dataStart);
        const uint64_t rowBytes = uint64_t(dims.x) * pb;
        for (uint32_t r = 0; r < dims.y; ++r)
            file.PutBytes(bits[0] + uint64_t(dims.y - 1 - r) * rowBytes, rowBytes);
    }
    // Both footer offsets are zero, which ParseTga takes as absent. With the signature this makes
    // the 26 footer bytes.
    file.PutZeros(8);
    file.PutBytes(TGA_FOOTER_SIGNATURE, sizeof(TGA_FOOTER_SIGNATURE));
    return file.Finish();
}
