// DirectDraw surface files: ready-made texture levels, DXT or uncompressed, copied byte for byte;
// cube maps hold six faces one after another, each with its whole chain.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/ImgFileInt.h"

#include <utility>

namespace ImgDdsDetail {

// Translates between DDS files in memory and separate per-level pixel buffers, in both directions.
// The probe and read entry points all go through Parse, which checks the header, finds the format
// and works out how many levels really lie in the data. The readers parse again and compare with
// what the caller passes, so a caller normally probes, allocates each level and then reads with
// the probed values. Sizes come from ImgFmtCalcLevelSize on both the reading and writing side,
// which keeps offsets and buffer sizes in step.
constexpr uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
constexpr uint32_t HEADER_SIZE = 124;
constexpr uint32_t OLD_HEADER_SIZE = 120;
constexpr uint32_t FILE_HEADER_BYTES = 4 + HEADER_SIZE;

constexpr uint32_t DDSD_REQUIRED = 0x1006;  // height, width, pixel format
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_UNCOMPRESSED = 0x100F;
constexpr uint32_t DDSD_COMPRESSED = 0x81007;

constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDPF_BUMPDUDV = 0x80000;

constexpr uint32_t CAPS_TEXTURE = 0x1000;
constexpr uint32_t CAPS_MIPMAP = 0x400008;
constexpr uint32_t CAPS2_CUBEMAP = 0x200;
constexpr uint32_t CAPS2_ALL_FACES = 0xFC00;
constexpr uint32_t CAPS2_VOLUME = 0x200000;

// "DXT1" .. "DXT5", "DXTA", "DXTL", "DXTN" for GR_FORMAT_DXT1 onward.
constexpr uint32_t s_fourCCs[] = {0x31545844, 0x32545844, 0x33545844, 0x34545844,
                                  0x35545844, 0x41545844, 0x4C545844, 0x4E545844};

// The masks of a format's bytes as they lie in memory: blue-first formats report the masks of
// their blue-last twins, which a file would take for the other byte order.
ImgFmtChannelMasks FileMasks(uint32_t format) {
    // Used both for matching a header's masks and for writing them, so the two directions must
    // keep sharing it.
    ImgFmtChannelMasks masks;
    ImgFmtGetMasks(&masks, format);
    if (ImgFmtClassify(format) & IMG_FMT_BGR)
        std::swap(masks.red, masks.blue);
    return masks;
}

// The masks alone do not tell 24-bit pixels from 32-bit ones with an unused byte: the bit count
// decides between them.
uint32_t FindByFileMasks(const ImgFmtChannelMasks& masks, uint32_t bitCount, bool luminance) {
    const uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    // The lowest-numbered match wins; GR_FORMATS means that none matched. Alpha takes part in the
    // comparison, so formats with and without an alpha channel stay apart.
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(ImgFmtClassify(format) & wanted) || ImgFmtGetBits(format) != bitCount)
            continue;
        const ImgFmtChannelMasks m = FileMasks(format);
        if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red && m.alpha == masks.alpha)
            return format;
    }
    return GR_FORMATS;
}

// What Parse learned from a header; complete only when Parse returned true, since it fills the
// fields as it goes.
struct Probed {
    uint32_t format;
    Coord2u dims;
    // Levels that fit in the data, which can be fewer than the header declares.
    uint32_t levels;
    uint32_t kind;
    // Offset from the start of the file, past the magic and the header.
    uint64_t dataStart;
};

// Bytes of one chain, largest level first. An 8x8 DXT1 chain of 4 levels takes 32 + 8 + 8 + 8 =
// 56, as the last two levels still fill a whole block.
uint64_t ChainBytes(uint32_t format, Coord2u dims, uint32_t levels) {
    uint64_t sum = 0;
    for (uint32_t n = 0; n < levels; ++n)
        sum += ImgFmtCalcLevelSize(format, dims, n);
    return sum;
}

bool Parse(const ImgFile::CBytes& f, Probed* out) {
    // The length check must come first: it covers every fixed header offset read below, the last
    // being the four bytes at 112.
    if (f.bytes < FILE_HEADER_BYTES || f.Le32(0) != DDS_MAGIC)
        return false;
    const uint32_t headerSize = f.Le32(4);
    // Longer headers are accepted and skipped by dataStart; among shorter ones only the 120-byte
    // form passes.
    if (headerSize < HEADER_SIZE && headerSize != OLD_HEADER_SIZE)
        return false;
    const uint32_t flags = f.Le32(8);
    const uint32_t mipCount = f.Le32(28);
    // A mip count flag with a count of zero is refused; without the flag the count is ignored and
    // one level is assumed.
    if ((flags & DDSD_REQUIRED) != DDSD_REQUIRED || ((flags & DDSD_MIPMAPCOUNT) && !mipCount))
        return false;
    const uint32_t pfFlags = f.Le32(80), fourCC = f.Le32(84);
    // The pixel format block must be 32 bytes, and the four-character code must be nonzero exactly
    // when its flag is set.
    if (f.Le32(76) != 32 || !(pfFlags & DDPF_FOURCC) != !fourCC)
        return false;
    const uint32_t caps2 = f.Le32(112);
    if (caps2 & CAPS2_CUBEMAP) {
        if ((caps2 & CAPS2_ALL_FACES) != CAPS2_ALL_FACES)
            return false;
        out->kind = IMG_DDS_KIND_CUBE;
    } else {
        out->kind = caps2 & CAPS2_VOLUME ? IMG_DDS_KIND_VOLUME : IMG_DDS_KIND_PLAIN;
    }

    if (pfFlags & DDPF_FOURCC) {
        uint32_t i = 0;
        while (i < arrsize(s_fourCCs) && s_fourCCs[i] != fourCC)
            ++i;
        if (i == arrsize(s_fourCCs))
            return false;
        // The table index is the distance from GR_FORMAT_DXT1, so "DXT5" at index 4 gives
        // GR_FORMAT_DXT1 + 4. Reordering the table or the formats breaks both reading and writing.
        out->format = GR_FORMAT_DXT1 + i;
    } else if (pfFlags & DDPF_BUMPDUDV) {
        if (f.Le32(88) != 16 || f.Le32(92) != 0xFF || f.Le32(96) != 0xFF00)
            return false;
        out->format = GR_FORMAT_VU_88;
    } else {
        const bool luminance = (pfFlags & DDPF_LUMINANCE) != 0;
        ImgFmtChannelMasks masks;
        if (pfFlags & (DDPF_ALPHA | DDPF_LUMINANCE)) {
            // Luminance has a single mask, kept in the red field, and alpha-only pixels have none;
            // the others are zeroed so that leftover header values cannot spoil the match.
            masks.blue = masks.green = 0;
            masks.red = pfFlags & DDPF_ALPHA ? 0 : f.Le32(92);
        } else {
            masks.red = f.Le32(92);
            masks.green = f.Le32(96);
            masks.blue = f.Le32(100);
        }
        // Without an alpha flag the mask counts as 0, so 32-bit pixels with an unused byte match a
        // format that has no alpha.
        masks.alpha = pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA) ? f.Le32(104) : 0;
        out->format = FindByFileMasks(masks, f.Le32(88), luminance);
        if (out->format == GR_FORMATS)
            return false;
    }

    // The file stores height before width. The size check has to precede ImgCalcLevelCount, which
    // asserts nonzero dimensions within IMG_MAX_DIM.
    out->dims = {f.Le32(16), f.Le32(12)};
    if (!ImgFile::DimsAllowed(out->dims.x, out->dims.y))
        return false;
    // A mip count beyond the full chain describes levels that cannot exist; cutting it first keeps
    // the search for the levels present short.
    const uint32_t full = ImgCalcLevelCount(out->dims);
    uint32_t levels = flags & DDSD_MIPMAPCOUNT ? mipCount : 1;
    if (levels > full)
        levels = full;
    // Widened before adding: a header size of 0xFFFFFFFF gives 0x100000003 and fails the next
    // check, where 32-bit arithmetic would wrap to 3.
    out->dataStart = uint64_t(headerSize) + 4;
    if (out->dataStart > f.bytes)
        return false;
    const uint64_t room = f.bytes - out->dataStart;
    // Every face of a cube must be there; the other kinds hold one chain.
    const uint64_t chains = out->kind == IMG_DDS_KIND_CUBE ? IMG_CUBE_FACES : 1;
    // Drops the smallest levels until the rest fit. A plain 4x4 DXT1 file declaring 3 levels needs
    // 24 bytes; with only 20 present it yields 2 levels (16 bytes). Reaching zero means that not
    // even the top level is complete.
    while (levels && ChainBytes(out->format, out->dims, levels) * chains > room)
        --levels;
    if (!levels)
        return false;
    out->levels = levels;
    return true;
}

bool CheckCall(const ImgFile::CBytes& f, uint32_t format, Coord2u dims, uint32_t levelCount, Probed* p,
               const char* name) {
    const bool parsed = Parse(f, p);
    if (!ImgFile::MatchesProbe(parsed, p->format, p->dims, format, dims, name))
        return false;
    // Asking for more levels than the probe reported is a caller error, not a file error.
    // CopyChain relies on this bound to stay inside the data.
    ASSERT(levelCount <= p->levels);
    return true;
}

// Advances *offset past the levels copied. Each levelTable entry must have room for the full
// ImgFmtCalcLevelSize of its level.
void CopyChain(const ImgFile::CBytes& f, uint64_t* offset, uint32_t format, Coord2u dims, uint32_t levelCount,
               uint8_t* const* levelTable) {
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint64_t size = ImgFmtCalcLevelSize(format, dims, n);
        ASSERT(f.Has(*offset, size));
        std::memcpy(levelTable[n], f.data + *offset, size_t(size));
        *offset += size;
    }
}

}  // namespace ImgDdsDetail

bool ImgDdsProbe(const void* data, size_t bytes, uint32_t* format, Coord2u* dims, uint32_t* levelCount,
                 uint32_t* kind) {
    // Parsing into a local keeps the caller's outputs untouched on failure.
    ImgDdsDetail::Probed p;
    if (!ImgDdsDetail::Parse(ImgFile::CBytes(data, bytes), &p))
        return false;
    *format = p.format;
    *dims = p.dims;
    *levelCount = p.levels;
    *kind = p.kind;
    return true;
}

bool ImgDdsProbeLevels(const void* data, size_t bytes, uint32_t* format, Coord2u* dims,
                       uint32_t* levelCount) {
    uint32_t kind;
    return ImgDdsProbe(data, bytes, format, dims, levelCount, &kind);
}

// The kind is not checked, so a cube map gives its first face, whose chain begins at dataStart.
bool ImgDdsRead(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                uint8_t* const* levelTable, uint32_t* palette) {
    ASSERT(!palette);
    const ImgFile::CBytes f(data, bytes);
    ImgDdsDetail::Probed p;
    if (!ImgDdsDetail::CheckCall(f, format, dims, levelCount, &p, "ImgDdsRead"))
        return false;
    uint64_t offset = p.dataStart;
    ImgDdsDetail::CopyChain(f, &offset, format, dims, levelCount, levelTable);
    return true;
}

bool ImgDdsReadCube(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levelCount,
                    uint8_t* const* const* faces) {
    const ImgFile::CBytes f(data, bytes);
    ImgDdsDetail::Probed p;
    if (!ImgDdsDetail::CheckCall(f, format, dims, levelCount, &p, "ImgDdsReadCube"))
        return false;
    // Must follow CheckCall, because kind is meaningful only after a successful parse.
    if (p.kind != IMG_DDS_KIND_CUBE) {
        LogMsg(LOG_ERROR, "ImgDdsReadCube: not a cube map");
        return false;
    }
    // Each face holds the chain the file declares; the caller may want fewer levels of each.
    const uint64_t faceBytes = ImgDdsDetail::ChainBytes(format, dims, p.levels);
    for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face) {
        // Restarts from dataStart for each face instead of continuing from the last copy. With 3
        // levels of 4x4 DXT1 per face, faces start 24 bytes apart even when only the 8-byte top
        // level is wanted.
        uint64_t offset = p.dataStart + face * faceBytes;
        ImgDdsDetail::CopyChain(f, &offset, format, dims, levelCount, faces[face]);
    }
    return true;
}

bool ImgDdsWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgDdsDetail;
    (void)palette;
    // The format is range-checked before it is classified, and all refusals on arguments come
    // before the output array is touched.
    if (format >= GR_FORMATS || !ImgFile::DimsAllowed(dims.x, dims.y) || !levelCount ||
        levelCount > ImgCalcLevelCount(dims))
        return false;
    const uint32_t cls = ImgFmtClassify(format);
    if (cls & IMG_FMT_PALETTED) {
        LogMsg(LOG_ERROR, "ImgDdsWrite: paletted images cannot be written");
        return false;
    }
    const bool compressed = (cls & IMG_FMT_COMPRESSED) != 0;
    // Keeps the index into s_fourCCs below within the table.
    if (compressed && (format < GR_FORMAT_DXT1 || format > GR_FORMAT_DXTN))
        return false;
    const uint64_t total = FILE_HEADER_BYTES + ChainBytes(format, dims, levelCount);
    ImgFile::COut file;
    if (!file.Begin(out, total))
        return false;
    // Fields not poked afterwards stay zero, among them the word at 112, so Parse takes the result
    // for a plain texture.
    file.PutZeros(FILE_HEADER_BYTES);
    const uint32_t bits0 = ImgFmtGetBits(format);
    file.PokeLe32(0, DDS_MAGIC);
    file.PokeLe32(4, HEADER_SIZE);
    file.PokeLe32(
        8, (compressed ? DDSD_COMPRESSED : DDSD_UNCOMPRESSED) | (levelCount > 1 ? DDSD_MIPMAPCOUNT : 0));
    file.PokeLe32(12, dims.y);
    file.PokeLe32(16, dims.x);
    // Compressed files store the byte size of the top level here, uncompressed ones the bytes per
    // row: 256 pixels of 32 bits give 1024. The flags at offset 8 differ to match.
    file.PokeLe32(20, compressed ? uint32_t(ImgFmtCalcLevelSize(format, dims, 0)) : bits0 * dims.x / 8);
    file.PokeLe32(28, levelCount > 1 ? levelCount : 0);
    file.PokeLe32(76, 32);
    uint32_t pfFlags;
    if (compressed) {
        pfFlags = DDPF_FOURCC;
        file.PokeLe32(84, s_fourCCs[format - GR_FORMAT_DXT1]);
    } else {
        // Signed formats are tested first and alpha-only ones second; the rest combine flags, so
        // luminance with alpha becomes 0x20001.
        if (cls & IMG_FMT_SIGNED)
            pfFlags = DDPF_BUMPDUDV;
        else if ((cls & IMG_FMT_ALPHA) && !(cls & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)))
            pfFlags = DDPF_ALPHA;
        else
            pfFlags = (cls & IMG_FMT_COLOR ? DDPF_RGB : 0) | (cls & IMG_FMT_ALPHA ? DDPF_ALPHAPIXELS : 0) |
                      (cls & IMG_FMT_LUMINANCE ? DDPF_LUMINANCE : 0);
        const ImgFmtChannelMasks masks = FileMasks(format);
        file.PokeLe32(88, bits0);
        file.PokeLe32(92, masks.red);
        file.PokeLe32(96, masks.green);
        file.PokeLe32(100, masks.blue);
        file.PokeLe32(104, masks.alpha);
    }
    file.PokeLe32(80, pfFlags);
    file.PokeLe32(108, CAPS_TEXTURE | (levelCount > 1 ? CAPS_MIPMAP : 0));
    // Levels follow the header without padding, in the order CopyChain reads them, and add up to
    // exactly the total given to Begin.
    for (uint32_t n = 0; n < levelCount; ++n) {
        const uint64_t size = ImgFmtCalcLevelSize(format, dims, n);
        ASSERT(size <= file.Room());
        file.PutBytes(bits[n], size);
    }
    return file.Finish();
}
