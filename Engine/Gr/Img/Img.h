// The image library: pixel formats, the channel precision table, image memory (mip chains in one
// block), the DXT block codec, format conversion through registered blit kernels, palette helpers,
// the cubic scaler, the ATEX/ATTX texture files and the JPEG writer.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T>
class TArray;

// Image dimensions, block sizes and positions.
struct Coord2u {
    uint32_t x;
    uint32_t y;
};

/****************************************************************************
 *  Pixel formats
 ****************************************************************************/

constexpr uint32_t GR_FORMAT_ARGB_8888 = 0;
constexpr uint32_t GR_FORMAT_XRGB_8888 = 1;
constexpr uint32_t GR_FORMAT_ARGB_4444 = 2;
constexpr uint32_t GR_FORMAT_ARGB_1555 = 3;
constexpr uint32_t GR_FORMAT_RGB_888 = 4;
constexpr uint32_t GR_FORMAT_RGB_565 = 5;
constexpr uint32_t GR_FORMAT_RGB_555 = 6;
constexpr uint32_t GR_FORMAT_R_32F = 7;
constexpr uint32_t GR_FORMAT_AL_88 = 8;
constexpr uint32_t GR_FORMAT_AL_44 = 9;
constexpr uint32_t GR_FORMAT_AL_8 = 10;
constexpr uint32_t GR_FORMAT_L_8 = 11;
constexpr uint32_t GR_FORMAT_A_8 = 12;
constexpr uint32_t GR_FORMAT_P_8 = 13;
constexpr uint32_t GR_FORMAT_VU_88 = 14;
constexpr uint32_t GR_FORMAT_DXT1 = 15;
constexpr uint32_t GR_FORMAT_DXT2 = 16;
constexpr uint32_t GR_FORMAT_DXT3 = 17;
constexpr uint32_t GR_FORMAT_DXT4 = 18;
constexpr uint32_t GR_FORMAT_DXT5 = 19;
constexpr uint32_t GR_FORMAT_DXTA = 20;
constexpr uint32_t GR_FORMAT_DXTL = 21;
constexpr uint32_t GR_FORMAT_DXTN = 22;
constexpr uint32_t GR_FORMAT_INTZ = 23;
constexpr uint32_t GR_FORMAT_ABGR_8888 = 24;
constexpr uint32_t GR_FORMAT_BGR_888 = 25;
constexpr uint32_t GR_FORMAT_UV_88 = 26;
constexpr uint32_t GR_FORMATS = 27;  // the number of formats; as a value, "no format"

// Class bits of a format.
constexpr uint32_t IMG_FMT_COMPRESSED = 0x001;
constexpr uint32_t IMG_FMT_PACKED_COLOR = 0x002;
constexpr uint32_t IMG_FMT_PACKED_LUMINANCE = 0x004;
constexpr uint32_t IMG_FMT_PALETTED = 0x008;
constexpr uint32_t IMG_FMT_COLOR = 0x010;
constexpr uint32_t IMG_FMT_ALPHA = 0x020;
constexpr uint32_t IMG_FMT_ALPHA_1BIT = 0x040;
constexpr uint32_t IMG_FMT_ALPHA_FULL = 0x080;
constexpr uint32_t IMG_FMT_LUMINANCE = 0x100;
constexpr uint32_t IMG_FMT_DXTN = 0x200;
constexpr uint32_t IMG_FMT_SIGNED = 0x400;
constexpr uint32_t IMG_FMT_BGR = 0x800;

constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;

// Bit masks of the channels of a packed pixel; luminance stands in the red mask.
struct ImgFmtChannelMasks {
    uint32_t blue;
    uint32_t green;
    uint32_t red;
    uint32_t alpha;
};

uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtGetBits(uint32_t format);
uint32_t ImgFmtGetAlphaBits(uint32_t format);
Coord2u* ImgFmtGetBlockDims(Coord2u* out, uint32_t format);
const char16_t* ImgFmtGetName(uint32_t format);
ImgFmtChannelMasks* ImgFmtGetMasks(ImgFmtChannelMasks* out, uint32_t format);
// The first packed format (packed luminance when luminance is set) with exactly these masks, or
// GR_FORMATS.
uint32_t ImgFmtFindByMasks(const ImgFmtChannelMasks& masks, bool luminance);
// One colour value from one packed format to another (for single colours, not for images).
uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t sourcePixel);

/****************************************************************************
 *  Precision table: channel widening and narrowing between 4, 5, 6 and 8 bits
 ****************************************************************************/

constexpr uint32_t IMG_PREC_TABLE_ENTRIES = 1104;
extern const uint32_t g_imgPrecTable[IMG_PREC_TABLE_ENTRIES];

// First entry of the sub-table that converts srcBits-wide values to dstBits (both 4, 5, 6 or 8,
// and different).
uint32_t ImgPrecOffset(uint32_t dstBits, uint32_t srcBits);

// The sub-tables that the kernels read.
constexpr uint32_t IMG_PREC_UP_8_4 = 32;
constexpr uint32_t IMG_PREC_UP_8_5 = 112;
constexpr uint32_t IMG_PREC_UP_8_6 = 272;
constexpr uint32_t IMG_PREC_DN_4_8 = 336;
constexpr uint32_t IMG_PREC_DN_5_8 = 592;
constexpr uint32_t IMG_PREC_DN_6_8 = 848;

// Proves the table against its two rules; a wrong entry ends the program. Runs at start-up.
void ImgPrecCheck();

/****************************************************************************
 *  Image levels and image memory
 *
 *  An image is one MemAlloc block: a table of level pointers (at least 12 slots, and 5 more than
 *  the levels), an optional 1024-byte palette, then the levels smallest first, each on a 4-byte
 *  boundary. The block's address is the table's: bits[i] is level i. MemFree releases it.
 *  A cube block holds six face pointers followed by six such images without a palette.
 ****************************************************************************/

// The largest width or height of an image. It keeps every full chain of every format below
// MAX_ALLOC, so no size computed from capped dimensions can overflow.
constexpr uint32_t IMG_MAX_DIM = 16384;
constexpr uint32_t IMG_PALETTE_BYTES = 1024;
constexpr uint32_t IMG_LEVEL_SLOT_BYTES = sizeof(uint8_t*);
constexpr uint32_t IMG_CUBE_FACES = 6;

uint32_t ImgCalcLevelCount(Coord2u dims);
uint64_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t level);
uint64_t ImgFmtCalcLevelSize(uint32_t format, Coord2u dims, uint32_t level);

struct ImgMemLayout {
    uint64_t tableBytes;
    uint64_t paletteBytes;
    uint64_t dataBytes;
};
void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool withPalette, ImgMemLayout* layout);

// levels 0 (or more than the full chain) means the full chain.
uint8_t** ImgMemAllocEx(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                        uint32_t** palette);
uint8_t** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette);
uint8_t*** ImgMemAllocCubeEx(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels);
uint8_t*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels);

// Gives the image newDims and newLevels, keeping every level both chains share; the block may move.
uint8_t** ImgMemReallocLevelsEx(uint8_t** bits, uint32_t bitCount, Coord2u blockDims, Coord2u newDims,
                                uint32_t newLevels);
uint8_t** ImgMemReallocLevels(uint8_t** bits, uint32_t format, Coord2u newDims, uint32_t newLevels);

// True when the block is exactly what the allocation makes for these arguments (up to 4096 bytes of
// heap slack). Never asserts on the block's contents.
bool ImgMemValidateEx(const uint8_t* const* bits, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                      uint32_t levels, bool withPalette);
bool ImgMemValidate(const uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    bool withPalette);
bool ImgMemValidateCubeEx(const uint8_t* const* const* cube, uint32_t bitCount, Coord2u blockDims,
                          Coord2u dims, uint32_t levels);
bool ImgMemValidateCube(const uint8_t* const* const* cube, uint32_t format, Coord2u dims, uint32_t levels);

/****************************************************************************
 *  DXT block codec
 *
 *  A block is 16 pixels 0xAARRGGBB in row-major order. Encoded blocks are little-endian 32-bit
 *  words: an optional 8-byte alpha block, then an 8-byte colour block.
 ****************************************************************************/

// Alpha encodings.
constexpr uint32_t IMG_DXT_ALPHA_NONE = 0;
constexpr uint32_t IMG_DXT_ALPHA_1BIT = 1;
constexpr uint32_t IMG_DXT_ALPHA_EXPLICIT = 2;
constexpr uint32_t IMG_DXT_ALPHA_INTERPOLATED = 3;

// Colour modes.
constexpr uint32_t IMG_DXT_COLOR_PLAIN = 0;
constexpr uint32_t IMG_DXT_COLOR_PREMULTIPLIED = 1;
constexpr uint32_t IMG_DXT_COLOR_SCALED = 2;
constexpr uint32_t IMG_DXT_COLOR_NONE = 3;

// Encodes 16 pixels (overwritten as working storage); *wordCount becomes 2 or 4.
void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* wordCount, uint32_t pixels[16], uint32_t alphaEnc,
                       uint32_t colorMode);
void ImgDxtDecodeBlock(uint32_t pixels[16], const void* block, uint32_t alphaEnc, uint32_t colorMode);

void ImgDxtEncodeAlphaExplicit(uint8_t out[8], const uint32_t pixels[16]);
void ImgDxtEncodeAlphaInterp(uint8_t out[8], const uint32_t pixels[16]);
// Replace the alpha byte of each pixel with the block's alpha; RGB stays.
void ImgDxtDecodeAlphaExplicit(uint32_t pixels[16], const uint8_t block[8]);
void ImgDxtDecodeAlphaInterp(uint32_t pixels[16], const uint8_t block[8]);

// Colour block fields: two RGB 565 endpoints and the 2-bit index word. Pixels whose alpha is below
// alphaThreshold are transparent (threshold 0: all opaque).
void ImgDxtEncodeColor(uint32_t endpoints[2], uint32_t* indices, const uint32_t pixels[16],
                       uint32_t alphaThreshold);

void ImgDxtSolidAlphaBlock(uint8_t out[8], uint32_t alpha);
// Colour block of one colour (alpha ignored); three-colour mode only when allowed (DXT1).
void ImgDxtSolidColorBlock(uint8_t out[8], uint32_t color, bool allowThreeColor);

/****************************************************************************
 *  ATEX and ATTX texture files
 ****************************************************************************/

// Level flags.
constexpr uint32_t ATEX_LEVEL_CLEAR = 0x01;
constexpr uint32_t ATEX_LEVEL_ALPHA4 = 0x02;
constexpr uint32_t ATEX_LEVEL_ALPHA8 = 0x04;
constexpr uint32_t ATEX_LEVEL_COLOR = 0x08;
constexpr uint32_t ATEX_LEVEL_TERRAIN = 0x10;

// Recognises an ATEX or ATTX file: its pixel format (DXT1 to DXTN), the dims of level 0 and the
// number of levels it holds. Format and dims are written once signature and FourCC match.
bool ImgAtexProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
// Decodes the first levelCount levels of a file the probe accepted (with the probe's format and
// dims) into the level buffers of an image (bits[i], each at least the level's size).
void ImgAtexRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                 uint8_t* const* levelTable, const uint32_t* palette);

/****************************************************************************
 *  Format conversion
 *
 *  Every conversion runs a blit kernel found by (destination format, source format, blit flags).
 *  A pair without a kernel of its own converts in two passes through ARGB 8888.
 ****************************************************************************/

// Blit flags. PRESERVE_DEST_ALPHA and PRESERVE_DEST_RGB are never given together.
constexpr uint32_t GR_BLT_BLEND = 0x1;
constexpr uint32_t GR_BLT_PRESERVE_DEST_ALPHA = 0x2;
constexpr uint32_t GR_BLT_PRESERVE_DEST_RGB = 0x4;

// The longest mip chain image memory allows (IMG_MAX_DIM 16384 gives 15 levels) fits below this;
// pitch tables of this many entries live on the stack of the drivers.
constexpr uint32_t MAX_LEVEL_COUNT = 16;

// Default pitch of each level: one row of pixels, or one row of blocks for DXT formats.
void ImgCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches);

// Converts the first `levels` levels of a whole image. Palettes are required for P 8 and ignored
// otherwise; null pitch tables mean the default pitches. *passCount (when given) becomes 1 for one
// kernel and 2 for the route through ARGB 8888, even with levels 0. A pair without any route is a
// caller error (assertion "*passOne" or "*passTwo"); ImgBltCanConvert tells beforehand.
void ImgConvert(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const uint32_t* sourcePitches, Coord2u dims, uint32_t levels,
                uint32_t bltFlags, uint32_t* passCount);

// 0 when no route exists, else the number of passes a conversion takes (samePalette: both images
// share one palette; always true between non-paletted formats).
uint32_t ImgBltCanConvert(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette);

/****************************************************************************
 *  Palettes and scaling
 ****************************************************************************/

// Inverse palette: byte i (i < 65536) is the palette index nearest to RGB 565 colour i; byte 65536
// is the index that stands for colours with alpha below 128.
constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;
constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;

bool ImgPalHasAlpha(const uint32_t palette[256]);
uint8_t* ImgPalCreateInverse(const uint32_t palette[256]);
void ImgPalFreeInverse(uint8_t* inverse);

// Cubic (Keys, a = -sharpness) resampling of tightly packed ARGB 8888 pixels; taps wrap around.
void ImgScale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims, float sharpness);

/****************************************************************************
 *  JPEG files (written only)
 ****************************************************************************/

// Writes level 0 of an XRGB 8888 image as a JPEG file of quality 95, appending its bytes to out.
// False for any other format, a zero dimension, a level count other than 1 or an encoder failure.
bool ImgJpegWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out);

/****************************************************************************
 *  Mip generation, rectangle blits, flips, colour adjustment and alpha services
 ****************************************************************************/

struct Vec2;

// Fills levels levelsProvided .. levelsRequested - 1 by box-filtering each from the one above.
// Pitches: one row pitch per level, 0 or a null table for packed rows (rows of blocks for DXT).
void ImgMipGenerate(uint8_t* const* bits, uint32_t format, Coord2u dims, const uint32_t* pitches,
                    uint32_t levelsProvided, uint32_t levelsRequested);

// A rectangle of pixels (or blocks); x1 and y1 are exclusive.
struct ImgRect {
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

// Copies sourceRect of the source to destPos of the destination in `levels` levels, converting
// the format; lower levels are copied where the rectangle maps onto whole blocks of both images
// and rebuilt from the level above elsewhere, so the destination chain stays consistent.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
            Coord2u sourceDims, const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
            uint32_t* passCount);
// Rebuilds the part of level `level` (>= 1) under rect (in destination blocks of that level) from
// the level above.
void ImgBltRebuildMipRect(uint8_t* const* destBits, uint32_t destFormat, Coord2u destDims,
                          const uint32_t* destPitches, Coord2u destBlockDims, uint32_t destBlockBytes,
                          const ImgRect& rect, uint32_t level);

// Mirrors every level in place; horizontal and vertical are 0 or 1.
void ImgFlip(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t horizontal,
             uint32_t vertical);

// Affine colour transform in 8-bit channel units: rows give the new blue, green and red; columns
// weigh the old blue, green and red, the last is an offset.
struct ImgAdjMatrix {
    float m[3][4];
};
void ImgAdjIdentity(ImgAdjMatrix* matrix);
// matrix := step x matrix (the step applies after what the matrix already does).
void ImgAdjConcat(const ImgAdjMatrix& step, ImgAdjMatrix* matrix);
void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* matrix);
void ImgAdjBrightnessContrastRgb(float blueBrightness, float greenBrightness, float redBrightness,
                                 float contrast, ImgAdjMatrix* matrix);
void ImgAdjScale(float blueScale, float greenScale, float redScale, ImgAdjMatrix* matrix);
void ImgAdjHueSaturationValue(float angle, float saturation, float value, ImgAdjMatrix* matrix);
// Applies the matrix in place to levels 0 .. levels - 1; alpha never changes.
void ImgAdjust(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
               const ImgAdjMatrix* matrix);

// The alpha of the DXT5 texel at (u, v), both 0 to 1.
uint32_t ImgSample(const uint8_t* bits, uint32_t format, Coord2u dims, const Vec2& uv);
// Stretches the lower (flag 1) or upper (flag 0) half of the alpha range of an ARGB 8888 or DXT5
// image over the whole range, in place.
void ImgUnpack(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flag);

// Builds every lookup of the library and proves its constant tables; a broken table ends the
// program. Each lookup also builds itself when first read.
void ImgLibStartup();

/****************************************************************************
 *  Image files: ATEX writing and mip completion, BMP, DDS, PCX and DCX, PSD, raw, TGA
 *
 *  Each format has a probe (file bytes -> pixel format, dims of level 0, level count), a reader
 *  into image memory allocated for the probed format and dims, and writers that append one whole
 *  file to a byte array (left as it was when they refuse). Probes never read past the bytes they
 *  are given and refuse dims of 0 or above IMG_MAX_DIM; readers take only what their probe
 *  accepted, with at most the probed number of levels, and return false (with a log line) for
 *  data the probe could not see to be broken.
 ****************************************************************************/

// The shapes of a format's probe, reader and writer, for tables of them (the image loader tries
// the probes in a fixed order; the saver picks a writer by file kind).
using ImgFileProbeFn = bool (*)(const void* data, size_t bytes, uint32_t* format, Coord2u* dims,
                                uint32_t* levelCount);
using ImgFileReadFn = bool (*)(const void* data, size_t bytes, uint32_t format, Coord2u dims,
                               uint32_t levelCount, uint8_t* const* levelTable, uint32_t* palette);
using ImgFileWriteFn = bool (*)(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                                Coord2u dims, uint32_t levelCount, TArray<uint8_t>* out);

// DXT1 to DXTN images with dims below 65536 and at least one level; false (array untouched)
// otherwise. ATTX stores the tile borders of a 256 x 256 DXT2/DXT3 top level by mirroring.
bool ImgAtexWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out);
bool ImgAttxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out);
// The colour (0xAARRGGBB) of texel 0 of a DXT colour half, and the colour that a solid block of
// color keeps when made again from its own texel 0.
uint32_t ImgAtexTexel0Color(const uint8_t colorHalf[8]);
uint32_t ImgAtexStableColor(uint32_t color, bool allowThreeColor);

// Completes the mip chain of an ATEX file holding its top level (or a whole DXTN chain) and writes
// the full chain as ATEX into out (emptied first). With a state pointer each call does one unit
// (load, working image, one level's scaling, one level's conversion, save) and returns true while
// work remains; the last call frees the job, nulls the pointer and returns the save's result. A
// file that cannot be completed returns false with the pointer null.
struct ImgAtexBloatJob;
bool ImgAtexBloat(size_t bytes, const void* data, TArray<uint8_t>* out, ImgAtexBloatJob** state);
// Frees a job whose caller stops before the end.
void ImgAtexBloatCancel(ImgAtexBloatJob** state);

// Windows bitmaps: 8-bit paletted (plain or run-length), 16, 24 and 32 bits, bit fields.
bool ImgBmpProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
bool ImgBmpRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgBmpWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);
bool ImgBmpWriteRle(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                    uint32_t levelCount, TArray<uint8_t>* out);

// DirectDraw surfaces: DXT and uncompressed levels copied as they are; cube maps of six faces.
constexpr uint32_t IMG_DDS_KIND_PLAIN = 0;
constexpr uint32_t IMG_DDS_KIND_VOLUME = 1;
constexpr uint32_t IMG_DDS_KIND_CUBE = 2;
bool ImgDdsProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount,
                 uint32_t* kind);
// The probe in the shape of the others; the image kind is left out.
bool ImgDdsProbeLevels(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
// Plain images and the first face of a cube (palette must be null).
bool ImgDdsRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgDdsReadCube(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                    uint8_t* const* const* faces);
bool ImgDdsWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);

// PCX pictures (8-bit paletted or grey, 24-bit in three planes); DCX holds one PCX page per level.
bool ImgPcxProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
bool ImgPcxRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgPcxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);
bool ImgDcxProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
bool ImgDcxRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgDcxWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);

// Layered paint files, read for their merged image and written flat; raw pixel dumps.
bool ImgPsdProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
bool ImgPsdRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgPsdWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);
bool ImgRawWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);

// TGA pictures: colour-mapped, true colour and grey, plain or run-length, any pixel order.
bool ImgTgaProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount);
bool ImgTgaRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette);
bool ImgTgaWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out);
