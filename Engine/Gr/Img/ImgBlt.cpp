// The blit registry, the kernel choice and the whole-image converter. Kernels are found by
// (destination format, source format, blit flags); a pair without its own kernel converts in two
// passes through ARGB 8888, and callers log that so that missing kernels show up.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/Img/ImgBltInt.h"
#include "Engine/Gr/Img/ImgLibInt.h"

#include <cmath>

// Turns mip chains from one pixel format into another by looking up conversion kernels in a table
// built on first use. ImgConvert settles palettes and pitches, has ImgBltChoose pick one or two
// kernels, then runs them level by level, halving the size each time. ImgBltCanConvert asks the
// same routing question without converting. The DXT and alpha helpers in between are shared with
// the kernel families, whose order in the list below matters: where two families register the same
// key, the earlier one is used.
const ImgBltFamily* const g_imgBltFamilies[IMG_BLT_FAMILIES] = {
    &g_imgBltUncompressed, &g_imgBltDxtDecode,    &g_imgBltDxtEncode,
    &g_imgBltBlend,        &g_imgBltDxtTranscode, &g_imgBltDxtBlend,
};

/****************************************************************************
 *  Shared tables and helpers of the kernel families
 ****************************************************************************/

namespace ImgBltDetail {

// Indexed by alpha level 0..15, then by channel value 0..255.
struct BlendTable {
    uint32_t v[16][256];
};

constexpr BlendTable MakeBlendTable() {
    BlendTable t{};
    // Only levels 0..7 are rounded; level 15 - a takes the remainder, so the two rows add up to v
    // exactly. For v = 200, level 5 gives 1008 / 15 = 67 and level 10 gives 133. Rounding both
    // rows separately would lose that guarantee, and blending a colour over itself could shift it.
    for (uint32_t a = 0; a < 8; ++a) {
        for (uint32_t v = 0; v < 256; ++v) {
            t.v[a][v] = (v * a + 8) / 15;
            t.v[15 - a][v] = v - t.v[a][v];
        }
    }
    return t;
}

constexpr BlendTable s_blendTable = MakeBlendTable();

// The registry: 256 slot lists over the kernels of every family, chained by index.
constexpr uint32_t SLOT_COUNT = 256;
// Marks both an empty slot and the end of a chain. Zero cannot serve, because 0 is the index of
// the first kernel.
constexpr uint16_t NO_KERNEL = 0xFFFF;

// kernels[i] and next[i] describe the same entry, and slots holds the index of each chain's first
// entry. The kernels themselves stay in their families' arrays; only pointers are kept here.
struct Registry {
    const ImgBltKernel* kernels[512];
    uint16_t next[512];
    uint16_t slots[SLOT_COUNT];
    uint32_t count;
};

// Built inside a function-local static, so the first caller pays for it, concurrent first calls
// wait for it, and it is constant afterwards.
const Registry& GetRegistry() {
    static const Registry s_registry = [] {
        ImgAlphaTablesCheck();
        Registry r{};
        for (uint16_t& s : r.slots)
            s = NO_KERNEL;
        for (const ImgBltFamily* family : g_imgBltFamilies) {
            for (uint32_t i = 0; i < family->count; ++i) {
                const ImgBltKernel* k = &family->kernels[i];
                // Adding kernels past 512 in total means enlarging both arrays in Registry.
                ASSERT(r.count < arrsize(r.kernels));
                // Appended at the tail of its slot list, so the first registration of a key wins.
                uint16_t* link =
                    &r.slots[ImgBltHash(k->destFormat, k->sourceFormat, k->bltFlags) % SLOT_COUNT];
                while (*link != NO_KERNEL)
                    link = &r.next[*link];
                *link = uint16_t(r.count);
                r.next[r.count] = NO_KERNEL;
                r.kernels[r.count++] = k;
            }
        }
        return r;
    }();
    return s_registry;
}

}  // namespace ImgBltDetail

// A reference to the constexpr table, not a copy, so it is usable even during static
// initialisation of other files.
const uint32_t (&g_alphaBlendTable)[16][256] = ImgBltDetail::s_blendTable.v;

// Repeats the formula of MakeBlendTable, so a change to one needs the same change in the other.
// The expand table must hold the level in both nibbles of the alpha byte: level 7 is 0x77000000
// and level 15 is 0xFF000000.
void ImgAlphaTablesCheck() {
    for (uint32_t a = 0; a < 8; ++a) {
        for (uint32_t v = 0; v < 256; ++v) {
            ASSERT(g_alphaBlendTable[a][v] == (v * a + 8) / 15);
            ASSERT(g_alphaBlendTable[15 - a][v] == v - g_alphaBlendTable[a][v]);
        }
    }
    for (uint32_t a = 0; a < 16; ++a)
        ASSERT(g_alphaExpandTable[a] == 0x11000000 * a);
}

uint32_t ImgPx::LoadR32f(const uint8_t* p) {
    float f;
    const uint32_t bits = ImgReadLe32(p);
    std::memcpy(&f, &bits, sizeof(f));
    // Defined for 0..1; anything else (NaN included) is clamped rather than wrapped.
    if (!(f > 0.0f))
        f = 0.0f;
    else if (f > 1.0f)
        f = 1.0f;
    // The range check above is written as a negated comparison because NaN fails every comparison
    // and so lands on 0. Scaling then rounds down: 0.5 becomes 127.5 and yields grey 127, and only
    // 1.0 reaches 255.
    const float scaled = f * 255.0f;
    const uint32_t grey = MathFloorToUnsigned(scaled);
    return Argb(255, grey, grey, grey);
}

// DXT2 and DXT4 share the block layout of DXT3 and DXT5 and differ only in colour mode. DXTN is
// treated as DXT5 here; its channel move happens in ImgDxtDecodeTexels.
ImgDxtParams ImgDxtGetParams(uint32_t format) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return {8, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN};
        case GR_FORMAT_DXT2:
            return {16, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PREMULTIPLIED};
        case GR_FORMAT_DXT3:
            return {16, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN};
        case GR_FORMAT_DXT4:
            return {16, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PREMULTIPLIED};
        case GR_FORMAT_DXT5:
        case GR_FORMAT_DXTN:
            return {16, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN};
        case GR_FORMAT_DXTA:
            return {8, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NONE};
        case GR_FORMAT_DXTL:
            return {16, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_SCALED};
        default:
            ASSERT_NO_CASE(format);
    }
}

// Writes all 16 texels, even for a block that overhangs the image edge. DXTA has no colour half,
// so its texels start as white with zero alpha before the alpha is decoded into them.
void ImgDxtDecodeTexels(uint32_t texels[16], const uint8_t* block, uint32_t format) {
    if (format == GR_FORMAT_DXTA) {
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = 0x00FFFFFF;
        ImgDxtDecodeAlphaInterp(texels, block);
        return;
    }
    const ImgDxtParams params = ImgDxtGetParams(format);
    ImgDxtDecodeBlock(texels, block, params.alphaEnc, params.colorMode);
    // DXTN keeps its red channel in alpha: the decoded alpha moves to red, the stored red is
    // dropped and the result is opaque. 0x80123456 becomes 0xFF803456.
    if (format == GR_FORMAT_DXTN) {
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = 0xFF000000 | (texels[i] >> 8 & 0xFF0000) | (texels[i] & 0xFFFF);
    }
}

namespace {

// Gathers bytes 2..7, after the two endpoint alphas, into 48 bits, lowest byte first. Texel i then
// has its 3-bit code at bit 3 * i.
uint64_t ImgBltAlphaCodes(const uint8_t* alphaHalf) {
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 6; ++i)
        codes |= uint64_t(alphaHalf[2 + i]) << (8 * i);
    return codes;
}

// The 3-bit code 001 repeated sixteen times, so every texel picks the second endpoint.
constexpr uint64_t ALPHA_CODES_ALL_1 = 0x249249249249;
constexpr uint64_t ALPHA_CODES_ALL_7 = 0xFFFFFFFFFFFF;

}  // namespace

// Recognises two encodings: every texel on a first endpoint of 255, or every texel on code 7,
// which means 255 only when the first endpoint is not above the second. Other opaque blocks, such
// as mixed codes with both endpoints 255, return false, which costs BlendBlocks its shortcut and
// sends it through the full blend.
bool ImgDxtAlphaInterpOpaque(const uint8_t* alphaHalf) {
    const uint64_t codes = ImgBltAlphaCodes(alphaHalf);
    return (alphaHalf[0] == 255 && codes == 0) ||
           (alphaHalf[1] >= alphaHalf[0] && codes == ALPHA_CODES_ALL_7);
}

// Like the opaque test, this may miss a block: all codes 6 in the six-value mode also decode to 0
// but are not recognised.
bool ImgDxtAlphaInterpClear(const uint8_t* alphaHalf) {
    const uint64_t codes = ImgBltAlphaCodes(alphaHalf);
    return (alphaHalf[1] == 0 && codes == ALPHA_CODES_ALL_1) || (alphaHalf[0] == 0 && codes == 0);
}

/****************************************************************************
 *  Registry and kernel choice
 ****************************************************************************/

uint32_t ImgBltHash(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags) {
    // The fields overlap once a format or flag value reaches 8: destination 8 with source 0 hashes
    // to 64, as does destination 0 with source 1. That only lengthens a chain, since ImgBltFind
    // compares the whole key.
    return ((sourceFormat << 3) | destFormat) << 3 | bltFlags;
}

uint32_t ImgBltRegistryCount() {
    return ImgBltDetail::GetRegistry().count;
}

// Returns null when no kernel has exactly these flags; a kernel with fewer or more flags is not
// offered instead.
const ImgBltKernel* ImgBltFind(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags) {
    using namespace ImgBltDetail;
    const Registry& r = GetRegistry();
    for (uint16_t i = r.slots[ImgBltHash(destFormat, sourceFormat, bltFlags) % SLOT_COUNT]; i != NO_KERNEL;
         i = r.next[i]) {
        const ImgBltKernel* k = r.kernels[i];
        if (k->destFormat == destFormat && k->sourceFormat == sourceFormat && k->bltFlags == bltFlags)
            return k;
    }
    return nullptr;
}

namespace {

// False when the pair has no route; the kernels found so far are left in the out values.
bool ImgBltTryChoose(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette,
                     const ImgBltKernel** passOne, const ImgBltKernel** passTwo) {
    *passTwo = nullptr;
    // A plain same-format kernel knows nothing of differing palettes, so that case skips it and
    // goes through ARGB 8888, where indices are resolved and looked up anew. Blending kernels
    // receive both palettes and stay eligible.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || samePalette) {
        *passOne = ImgBltFind(destFormat, sourceFormat, bltFlags);
        if (*passOne)
            return true;
    }
    // Pass one never blends; pass two carries every flag.
    *passOne = ImgBltFind(GR_FORMAT_ARGB_8888, sourceFormat, 0);
    *passTwo = ImgBltFind(destFormat, GR_FORMAT_ARGB_8888, bltFlags);
    return *passOne && *passTwo;
}

}  // namespace

void ImgBltChoose(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette,
                  const ImgBltKernel** passOne, const ImgBltKernel** passTwo) {
    // The two asserts are separate so that a failure tells which half of the route is lacking.
    if (!ImgBltTryChoose(destFormat, sourceFormat, bltFlags, samePalette, passOne, passTwo)) {
        ASSERT(*passOne);
        ASSERT(*passTwo);
    }
}

// Returns the number of passes, or 0 when there is no route or a format is out of range.
uint32_t ImgBltCanConvert(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette) {
    const ImgBltKernel *passOne, *passTwo;
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS ||
        !ImgBltTryChoose(destFormat, sourceFormat, bltFlags, samePalette, &passOne, &passTwo))
        return 0;
    return passTwo ? 2 : 1;
}

/****************************************************************************
 *  Whole-image conversion
 ****************************************************************************/

void ImgCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    const uint32_t multiple = blockDims.x;
    ASSERT(multiple);
    // The rounding below masks off low bits, which works only for powers of two.
    ASSERT(ImgMath::MathIsPow2(multiple));
    const uint64_t bits = ImgFmtGetBits(format);
    uint32_t w = width;
    for (uint32_t level = 0; level < levels; ++level) {
        // A pitch covers one row of blocks, not one row of pixels. With 4x4 blocks at 4 bits a
        // pixel, width 10 rounds to 12, and 12 * 4 * 4 bits make 24 bytes. The 64-bit product
        // keeps large widths from wrapping.
        const uint64_t rounded = (uint64_t(w) + multiple - 1) & ~uint64_t(multiple - 1);
        pitches[level] = uint32_t((rounded * blockDims.y * bits) >> 3);
        w = w > 1 ? w >> 1 : 1;
    }
}

void ImgConvert(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const uint32_t* sourcePitches, Coord2u dims, uint32_t levels,
                uint32_t bltFlags, uint32_t* passCount) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // Clearing palettes that a format does not use lets the pointer comparison passed to
    // ImgBltChoose come out equal for two unpaletted formats, whatever the caller handed in.
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)
        ASSERT(destPalette);
    else
        destPalette = nullptr;
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    ASSERT(levels < MAX_LEVEL_COUNT);
    ASSERT(dims.x <= IMG_MAX_DIM);
    ASSERT(dims.y <= IMG_MAX_DIM);
    ASSERT(!levels || (dims.x && dims.y));

    uint32_t defaultDestPitches[MAX_LEVEL_COUNT];
    uint32_t defaultSourcePitches[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcPitches(destFormat, dims.x, levels, defaultDestPitches);
        destPitches = defaultDestPitches;
    }
    if (!sourcePitches) {
        ImgCalcPitches(sourceFormat, dims.x, levels, defaultSourcePitches);
        sourcePitches = defaultSourcePitches;
    }

    const ImgBltKernel *passOne, *passTwo;
    ImgBltChoose(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    if (passCount)
        *passCount = passTwo ? 2 : 1;

    // One buffer sized for level 0 serves every level of the route through ARGB 8888.
    uint8_t* buffer = nullptr;
    // Later levels are never larger than level 0. The size is computed in 64 bits before it is
    // narrowed to size_t.
    if (passTwo && levels)
        buffer = static_cast<uint8_t*>(REALLOC(nullptr, size_t(uint64_t(dims.x) * dims.y * 4)));
    // Built once for all levels, and only for a paletted destination, then freed after the loop.
    uint8_t* inverse = destPalette && levels ? ImgPalCreateInverse(destPalette) : nullptr;

    Coord2u levelDims = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        if (!passTwo) {
            passOne->blt(destBits[level], destPalette, inverse, destPitches[level], sourceBits[level],
                         sourcePalette, sourcePitches[level], &levelDims);
        } else {
            // The buffer is packed tightly for the current level, so both passes must use the same
            // levelDims.x * 4 pitch.
            passOne->blt(buffer, nullptr, nullptr, levelDims.x * 4, sourceBits[level], sourcePalette,
                         sourcePitches[level], &levelDims);
            passTwo->blt(destBits[level], destPalette, inverse, destPitches[level], buffer, nullptr,
                         levelDims.x * 4, &levelDims);
        }
        // Each side stops at 1 on its own, so 8x2 continues as 4x1, 2x1 and 1x1.
        levelDims.x = levelDims.x > 1 ? levelDims.x >> 1 : 1;
        levelDims.y = levelDims.y > 1 ? levelDims.y >> 1 : 1;
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    MemFree(buffer);
}
