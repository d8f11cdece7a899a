// The fixed table of pixel formats and the queries over it.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/Img.h"

namespace {

// One row per format. This table and s_flags are both indexed by the format value itself, so a new
// format needs its entry at the same position in both. An entry left off the end would still
// compile and read as zeros with a null name.
struct FormatInfo {
    // For the block-compressed formats this is the average per texel: DXT1 has 4, so a block of 16
    // texels takes 64 bits.
    uint32_t bits;
    // Cannot be derived from channelSizes: AL 8 has 8 here, although its one listed channel stands
    // in the luminance position.
    uint32_t alphaBits;
    uint32_t luminanceBits;
    uint8_t channelSizes[4];  // bit counts from the pixel's lowest bits upward
    const char16_t* name;
};

constexpr uint32_t s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104, 0x0A2, 0x078,
    0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201, 0x100, 0x8B2, 0x812, 0x400,
};

constexpr FormatInfo s_formats[GR_FORMATS] = {
    {32, 8, 0, {8, 8, 8, 8}, u"ARGB 8888"}, {32, 8, 0, {8, 8, 8, 0}, u"XRGB 8888"},
    {16, 4, 0, {4, 4, 4, 4}, u"ARGB 4444"}, {16, 1, 0, {5, 5, 5, 1}, u"ARGB 1555"},
    {24, 0, 0, {8, 8, 8, 0}, u"RGB 888"},   {16, 0, 0, {5, 6, 5, 0}, u"RGB 565"},
    {16, 0, 0, {5, 5, 5, 0}, u"RGB 555"},   {32, 0, 0, {0, 0, 32, 0}, u"R 32F"},
    {16, 8, 8, {0, 0, 8, 8}, u"AL 88"},     {8, 4, 4, {0, 0, 4, 4}, u"AL 44"},
    {8, 8, 8, {0, 0, 8, 0}, u"AL 8"},       {8, 0, 8, {0, 0, 8, 0}, u"L 8"},
    {8, 8, 0, {0, 0, 0, 8}, u"A 8"},        {8, 1, 0, {0, 0, 0, 0}, u"P 8"},
    {16, 0, 0, {0, 0, 0, 0}, u"VU 88"},     {4, 1, 0, {0, 0, 0, 0}, u"DXT1"},
    {8, 4, 0, {0, 0, 0, 0}, u"DXT2"},       {8, 4, 0, {0, 0, 0, 0}, u"DXT3"},
    {8, 4, 0, {0, 0, 0, 0}, u"DXT4"},       {8, 4, 0, {0, 0, 0, 0}, u"DXT5"},
    {4, 4, 0, {0, 0, 0, 0}, u"DXTA"},       {8, 0, 0, {0, 0, 0, 0}, u"DXTL"},
    {8, 0, 0, {0, 0, 0, 0}, u"DXTN"},       {32, 0, 0, {24, 8, 0, 0}, u"INTZ"},
    {32, 8, 0, {8, 8, 8, 8}, u"ABGR 8888"}, {24, 0, 0, {8, 8, 8, 0}, u"BGR 888"},
    {16, 0, 0, {8, 8, 0, 0}, u"UV 88"},
};

// The channel sizes by position, mirrored for the formats stored blue-green-red.
void GetPositionSizes(uint32_t format, uint32_t sizes[4]) {
    const uint8_t* s = s_formats[format].channelSizes;
    const bool bgr = (s_flags[format] & IMG_FMT_BGR) != 0;
    sizes[0] = bgr ? s[2] : s[0];
    sizes[1] = s[1];
    sizes[2] = bgr ? s[0] : s[2];
    sizes[3] = s[3];
}

// Shifts are taken modulo 32, so a 32-bit channel (R 32F) yields an empty mask.
uint32_t LowMask(uint32_t size) {
    // A size of 5 gives 0x1F. The reduction keeps the shift defined, since shifting a 32-bit value
    // by 32 is not.
    return (1u << (size & 31)) - 1;
}

// Expands a field of the given width to 0..255. A width of 0 means the format lacks the channel
// and gives 0xFF, so a source without alpha becomes opaque. For widths 4 to 6 the value is an
// index into a table row, so the caller must have masked it to its width first.
uint32_t WidenTo8(uint32_t value, uint32_t size) {
    switch (size) {
        case 0:
            return 0xFF;
        case 1:
            return value ? 0xFF : 0;
        case 8:
            return value;
        case 4:
        case 5:
        case 6:
            return g_imgPrecTable[ImgPrecOffset(8, size) + value];
        default:
            ASSERT_NO_CASE(size);
    }
}

// The reverse of WidenTo8, for a value of 0..255. A width of 0 gives 0, so a channel the
// destination lacks adds no bits to the pixel. A width of 1 keeps the top bit: 127 gives 0 and 128
// gives 1.
uint32_t NarrowFrom8(uint32_t value, uint32_t size) {
    switch (size) {
        case 0:
            return 0;
        case 1:
            return value >> 7;
        case 8:
            return value;
        case 4:
        case 5:
        case 6:
            return g_imgPrecTable[ImgPrecOffset(size, 8) + value];
        default:
            ASSERT_NO_CASE(size);
    }
}

}  // namespace

uint32_t ImgFmtClassify(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_flags[format];
}

uint32_t ImgFmtGetBits(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bits;
}

uint32_t ImgFmtGetAlphaBits(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

// Uncompressed formats report 1 x 1, so callers can use the same block arithmetic for every
// format. The result is the out pointer itself.
Coord2u* ImgFmtGetBlockDims(Coord2u* out, uint32_t format) {
    ASSERT(format < GR_FORMATS);
    if (s_flags[format] & IMG_FMT_COMPRESSED)
        *out = {DXT_BLOCK_CX, DXT_BLOCK_CY};
    else
        *out = {1, 1};
    return out;
}

const char16_t* ImgFmtGetName(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].name;
}

// Stacks the channels from bit 0 upward, each one shifted by the sum of the sizes below it. RGB
// 565, with sizes 5, 6, 5 and 0, gives blue 0x1F, green 0x7E0, red 0xF800 and alpha 0.
ImgFmtChannelMasks* ImgFmtGetMasks(ImgFmtChannelMasks* out, uint32_t format) {
    ASSERT(format < GR_FORMATS);
    // One value serves as both luminance and alpha in AL 8; VU 88 keeps U low and V high.
    if (format == GR_FORMAT_AL_8) {
        *out = {0, 0, 0xFF, 0xFF};
        return out;
    }
    if (format == GR_FORMAT_VU_88) {
        *out = {0, 0xFF00, 0xFF, 0};
        return out;
    }
    uint32_t sizes[4];
    GetPositionSizes(format, sizes);
    out->blue = LowMask(sizes[0]);
    out->green = LowMask(sizes[1]) << (sizes[0] & 31);
    out->red = LowMask(sizes[2]) << ((sizes[0] + sizes[1]) & 31);
    // In R 32F the sizes below alpha add up to 32. The shift then wraps to 0, which does no harm
    // because the alpha mask is empty.
    out->alpha = LowMask(sizes[3]) << ((sizes[0] + sizes[1] + sizes[2]) & 31);
    return out;
}

// Returns the first match in format order, or GR_FORMATS when there is none, a value the other
// queries assert against. Masks do not tell the pixel size: XRGB 8888 and RGB 888 have equal masks
// and equal flags, so a search that fits both ends at XRGB 8888.
uint32_t ImgFmtFindByMasks(const ImgFmtChannelMasks& masks, bool luminance) {
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(s_flags[format] & wanted))
            continue;
        ImgFmtChannelMasks m;
        ImgFmtGetMasks(&m, format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return format;
    }
    return GR_FORMATS;
}

uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t sourcePixel) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // Both formats must be packed ones, because the conversion relies on channel sizes, and the
    // table holds only zeros there for the DXT formats and P 8.
    ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
    ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

    // Unpack into one byte per position: blue, green, red, alpha.
    uint32_t sizes[4];
    GetPositionSizes(sourceFormat, sizes);
    uint32_t channel[4];
    // The shift must grow before pos advances, since it needs the size of the channel just read.
    for (uint32_t pos = 0, shift = 0; pos < 4; shift += sizes[pos], ++pos)
        channel[pos] = WidenTo8((sourcePixel >> (shift & 31)) & LowMask(sizes[pos]), sizes[pos]);

    const bool sourceLum = (s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    const bool destLum = (s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE) != 0;
    if (sourceLum && !destLum) {
        // Luminance sits in position 2. Positions 0 and 1 have no bits in such formats and were
        // widened to 0xFF, so they must be overwritten to get a grey.
        channel[0] = channel[1] = channel[2];
    } else if (destLum && !sourceLum) {
        // An unweighted mean, rounded down: pure red (0, 0, 255) becomes 85. Alpha is left alone.
        const uint32_t grey = (channel[0] + channel[1] + channel[2]) / 3;
        channel[0] = channel[1] = channel[2] = grey;
    }

    // The source widths are no longer needed, so the array is reused for the destination's.
    GetPositionSizes(destFormat, sizes);
    uint32_t result = 0;
    for (uint32_t pos = 0, shift = 0; pos < 4; shift += sizes[pos], ++pos)
        result |= NarrowFrom8(channel[pos], sizes[pos]) << (shift & 31);
    return result;
}
