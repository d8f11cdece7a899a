// Layered paint files, read for their merged image only and written flat; and raw pixel dumps.
// Multi-byte fields of these files are big-endian.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFileInt.h"

namespace ImgPsdDetail {

// Reads the merged image of a layered paint file into one interleaved level, writes such files
// flat and uncompressed, and dumps raw levels. ParsePsd checks the layout and records where the
// palette and pixel data start; the probe reports from that record, and the reader parses again,
// compares with the caller's expectations and then relies on the recorded offsets. The file stores
// each channel as a separate plane, so reading and writing both step through pixels with a stride
// of the pixel size, from a start byte chosen per channel.
constexpr uint32_t PSD_SIGNATURE = 0x38425053;  // "8BPS"
constexpr uint32_t PSD_HEADER_BYTES = 26;
constexpr uint32_t PSD_COMP_RAW = 0;
constexpr uint32_t PSD_COMP_RLE = 1;
constexpr uint32_t MODE_GREY = 1;
constexpr uint32_t MODE_INDEXED = 2;
constexpr uint32_t MODE_RGB = 3;
constexpr uint32_t PALETTE_BYTES = 0x300;

// Where channel i of the file lands in a pixel (bytes blue, green, red, alpha).
constexpr uint32_t s_channelByte[4] = {2, 1, 0, 3};

struct PsdInfo {
    uint32_t format;
    Coord2u dims;
    uint32_t channels;      // in the file
    // Can be lower than channels, as with the masks of a grey file; the row table still covers the
    // unread ones.
    uint32_t readChannels;  // taken into the image
    uint32_t compression;
    uint64_t colorModeStart;
    uint32_t colorModeLength;
    uint64_t dataStart;  // after the compression field
};

// Every section, and the planes or row table with the rows read, must lie inside the file.
bool ParsePsd(const ImgFile::CBytes& f, PsdInfo* out) {
    if (f.bytes < PSD_HEADER_BYTES || f.Be32(0) != PSD_SIGNATURE || f.Be16(4) != 1 || f.Be16(22) != 8)
        return false;
    out->channels = f.Be16(12);
    // The file stores the height, at 14, before the width, at 18.
    out->dims = {f.Be32(18), f.Be32(14)};
    const uint32_t mode = f.Be16(24);
    if (mode == MODE_GREY && out->channels >= 1) {
        // Extra channels of a grey file are masks; the picture is channel 0.
        out->format = GR_FORMAT_L_8;
        out->readChannels = 1;
    } else if (mode == MODE_INDEXED && out->channels == 1) {
        out->format = GR_FORMAT_P_8;
        out->readChannels = 1;
    } else if (mode == MODE_RGB && out->channels >= 3) {
        // A fourth channel is taken as alpha, and further ones are not read: five channels give
        // ARGB_8888 with readChannels 4.
        out->format = out->channels == 3 ? GR_FORMAT_RGB_888 : GR_FORMAT_ARGB_8888;
        out->readChannels = out->channels == 3 ? 3 : 4;
    } else {
        return false;
    }
    if (!ImgFile::DimsAllowed(out->dims.x, out->dims.y))
        return false;
    uint64_t pos = PSD_HEADER_BYTES;
    // Three sections follow the header, each led by its 32-bit length. Only the first, the
    // colour-mode data that holds the palette, is remembered; the others are stepped over. pos is
    // 64 bits wide, so adding a length cannot wrap it.
    for (uint32_t section = 0; section < 3; ++section) {
        if (!f.Has(pos, 4))
            return false;
        const uint32_t length = f.Be32(pos);
        if (section == 0) {
            out->colorModeStart = pos + 4;
            out->colorModeLength = length;
        }
        pos += 4;
        if (!f.Has(pos, length))
            return false;
        pos += length;
    }
    if (!f.Has(pos, 2))
        return false;
    out->compression = f.Be16(pos);
    out->dataStart = pos + 2;
    const uint64_t plane = uint64_t(out->dims.x) * out->dims.y;
    if (out->compression == PSD_COMP_RAW)
        return f.Has(out->dataStart, plane * out->readChannels);
    if (out->compression != PSD_COMP_RLE)
        return false;
    // The table has a 16-bit packed length for each row of every channel, while only rows of the
    // channels read are summed. They come first, so with 5 channels of 10 rows the table takes 100
    // bytes and the first 40 entries are added up.
    const uint64_t rows = uint64_t(out->channels) * out->dims.y;
    if (!f.Has(out->dataStart, 2 * rows))
        return false;
    uint64_t rowBytes = 0;
    for (uint64_t r = 0; r < uint64_t(out->readChannels) * out->dims.y; ++r)
        rowBytes += f.Be16(out->dataStart + 2 * r);
    return f.Has(out->dataStart + 2 * rows, rowBytes);
}

// Decodes one packed row into every stride-th byte; packets that run past the row are clipped and
// pixels the row does not reach stay zero.
void DecodeRow(const uint8_t* src, uint64_t srcBytes, uint8_t* dst, uint32_t width, uint32_t stride) {
    uint64_t pos = 0;
    uint32_t x = 0;
    while (pos < srcBytes && x < width) {
        // A header below 128 is followed by h + 1 literal bytes, a higher one by a single byte to
        // repeat 257 - h times: 2 copies three bytes, 254 repeats one byte three times.
        const uint32_t h = src[pos++];
        if (h < 128) {
            // Source bytes beyond the row width are still consumed; only the store is held back.
            for (uint32_t i = 0; i <= h && pos < srcBytes; ++i, ++pos) {
                if (x < width)
                    dst[uint64_t(x++) * stride] = src[pos];
            }
        } else {
            if (pos >= srcBytes)
                break;
            const uint8_t v = src[pos++];
            for (uint32_t i = 0; i < 257 - h && x < width; ++i)
                dst[uint64_t(x++) * stride] = v;
        }
    }
}

bool PsdWritable(uint32_t format) {
    return format == GR_FORMAT_ARGB_8888 || format == GR_FORMAT_RGB_888 || format == GR_FORMAT_L_8 ||
           format == GR_FORMAT_P_8;
}

}  // namespace ImgPsdDetail

bool ImgPsdProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    ImgPsdDetail::PsdInfo info;
    if (!ImgPsdDetail::ParsePsd(ImgFile::CBytes(data, bytes), &info))
        return false;
    *format = info.format;
    *dims = info.dims;
    *levelCount = 1;
    return true;
}

bool ImgPsdRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    using namespace ImgPsdDetail;
    ASSERT(levelCount == 1);
    const ImgFile::CBytes f(data, bytes);
    PsdInfo info;
    const bool parsed = ParsePsd(f, &info);
    if (!ImgFile::MatchesProbe(parsed, info.format, info.dims, format, dims, "ImgPsdRead"))
        return false;
    if (palette) {
        // ParsePsd checks only that this section lies inside the file, so its length is tested
        // here before 768 bytes are read from it.
        if (info.colorModeLength != PALETTE_BYTES) {
            LogMsg(LOG_ERROR, "ImgPsdRead: colour-mode data of %u bytes is no palette", info.colorModeLength);
            return false;
        }
        // The palette is planar: 256 reds, then 256 greens, then 256 blues. Entry i is gathered
        // from p + i, p + 256 + i and p + 512 + i, and made opaque.
        const uint64_t p = info.colorModeStart;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000 | f.U8(p + i) << 16 | f.U8(p + 256 + i) << 8 | f.U8(p + 512 + i);
    }
    const uint32_t stride = ImgFile::PixelBytes(format);
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    uint8_t* pixels = levelTable[0];
    // DecodeRow leaves pixels that a short row does not reach untouched, so they have to be zero
    // beforehand.
    std::memset(pixels, 0, size_t(plane * stride));
    if (info.compression == PSD_COMP_RAW) {
        for (uint32_t ch = 0; ch < info.readChannels; ++ch) {
            // Raw planes follow one another without a row table, and ParsePsd has checked that all
            // the planes read fit in the file.
            const uint8_t* src = f.data + info.dataStart + ch * plane;
            uint8_t* dst = pixels + (stride == 1 ? 0 : s_channelByte[ch]);
            for (uint64_t i = 0; i < plane; ++i)
                dst[i * stride] = src[i];
        }
        return true;
    }
    // Packed rows start after the table for all channels in the file, not just those read.
    uint64_t rowStart = info.dataStart + 2 * uint64_t(info.channels) * dims.y;
    for (uint32_t ch = 0; ch < info.readChannels; ++ch) {
        for (uint32_t y = 0; y < dims.y; ++y) {
            const uint64_t count = f.Be16(info.dataStart + 2 * (uint64_t(ch) * dims.y + y));
            DecodeRow(f.data + rowStart, count,
                      pixels + uint64_t(y) * dims.x * stride + (stride == 1 ? 0 : s_channelByte[ch]), dims.x,
                      stride);
            // Moves on by the length in the table, not by what DecodeRow used, so a row with
            // surplus or missing data does not shift the rows after it.
            rowStart += count;
        }
    }
    return true;
}

bool ImgPsdWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgPsdDetail;
    if (levelCount != 1 || !PsdWritable(format) || !ImgFile::DimsAllowed(dims.x, dims.y))
        return false;
    ASSERT(format != GR_FORMAT_P_8 || palette);
    // One channel per pixel byte: 4 for ARGB_8888, 3 for RGB_888 and 1 for grey or paletted.
    const uint32_t channels = ImgFile::PixelBytes(format);
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    const bool indexed = format == GR_FORMAT_P_8;
    ImgFile::COut file;
    // The 40 bytes are the 26-byte header, three 4-byte section lengths and the 2-byte compression
    // field. With raw planes the size is exact, unlike the upper bound used for PCX.
    if (!file.Begin(out, 40 + (indexed ? PALETTE_BYTES : 0) + plane * channels))
        return false;
    file.PutBe32(PSD_SIGNATURE);
    file.PutBe16(1);
    file.PutZeros(6);
    file.PutBe16(channels);
    file.PutBe32(dims.y);
    file.PutBe32(dims.x);
    file.PutBe16(8);
    file.PutBe16(format == GR_FORMAT_L_8 ? MODE_GREY : indexed ? MODE_INDEXED : MODE_RGB);
    file.PutBe32(indexed ? PALETTE_BYTES : 0);
    if (indexed) {
        // Writes the red, green and blue planes at shifts 16, 8 and 0. The test sits at the bottom
        // because the unsigned shift would wrap below 0 and a condition of shift >= 0 would never
        // fail.
        for (uint32_t shift = 16;; shift -= 8) {
            for (uint32_t i = 0; i < 256; ++i)
                file.Put8(palette[i] >> shift);
            if (!shift)
                break;
        }
    }
    // The two remaining sections are written empty, as a length of 0 each, since a flat file has
    // no layers to store.
    file.PutBe32(0);
    file.PutBe32(0);
    file.PutBe16(PSD_COMP_RAW);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const uint8_t* src = bits[0] + (channels == 1 ? 0 : s_channelByte[ch]);
        // Fills the reserved space directly through a pointer, which does not move the write
        // position; the Seek after the loop steps over the plane.
        uint8_t* dst = file.At(file.Pos());
        for (uint64_t i = 0; i < plane; ++i)
            dst[i] = src[i * channels];
        file.Seek(file.Pos() + plane);
    }
    return file.Finish();
}

// Writes the level's bytes with no header, so format and size are not recorded in the output.
// Paletted formats are refused, as their indices would be stored without the colours they refer
// to.
bool ImgRawWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    (void)palette;
    // The range test on format comes first, so ImgFmtClassify is called only with a value below
    // GR_FORMATS.
    if (levelCount != 1 || format >= GR_FORMATS || (ImgFmtClassify(format) & IMG_FMT_PALETTED) ||
        !ImgFile::DimsAllowed(dims.x, dims.y))
        return false;
    // Whole blocks: a DXT level whose sides are not multiples of 4 still holds whole blocks.
    const uint64_t size = ImgFmtCalcLevelSize(format, dims, 0);
    ImgFile::COut file;
    if (!file.Begin(out, size))
        return false;
    file.PutBytes(bits[0], size);
    return file.Finish();
}
