// The image front end: decoder order, palette expansion, writer choice by file kind, and the
// level-count rule shared by every whole-image operation.
#include "Engine/Gr/GrImage.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace GrImageDetail {

struct Decoder {
    ImgFileProbeFn probe;
    ImgFileReadFn read;
};

// Gives ImgAtexRead the bool signature that the table needs. It reports true for every input, so
// the failure branch after the read in GrImageLoad is not taken for this decoder.
bool AtexReadAdapter(const void* data, size_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                     uint8_t* const* levelTable, uint32_t* palette) {
    ImgAtexRead(data, bytes, format, dims, levels, levelTable, palette);
    return true;
}

// The first probe that accepts the data wins, so the row order decides for data that two probes
// would accept. TGA files have no signature at their start, so their probe has the least to go by
// and comes last.
const Decoder s_decoders[] = {
    {ImgAtexProbe, AtexReadAdapter}, {ImgDdsProbeLevels, ImgDdsRead}, {ImgBmpProbe, ImgBmpRead},
    {ImgDcxProbe, ImgDcxRead},       {ImgPcxProbe, ImgPcxRead},       {ImgPsdProbe, ImgPsdRead},
    {ImgTgaProbe, ImgTgaRead},
};

struct Writer {
    const char16_t* kind;
    ImgFileWriteFn write;
};

const Writer s_writers[] = {
    {u"atex", ImgAtexWrite}, {u"attx", ImgAttxWrite},  {u"bmp", ImgBmpWrite}, {u"dcx", ImgDcxWrite},
    {u"dds", ImgDdsWrite},   {u"jpg", ImgJpegWrite},   {u"pcx", ImgPcxWrite}, {u"psd", ImgPsdWrite},
    {u"raw", ImgRawWrite},   {u"rle", ImgBmpWriteRle}, {u"tga", ImgTgaWrite},
};

// Turns a caller's level count into one that the dims can hold. With a full chain of 9 levels, a
// request of 3 gives 3, while 0, 9 and 20 all give 9.
uint32_t LevelRule(Coord2u dims, uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(dims);
    return levels && levels < full ? levels : full;
}

// Outputs of a decode before anything is known: no format, no dims, no levels.
void ClearShape(uint32_t* format, Coord2u* dims, uint32_t* levels) {
    // GR_FORMATS is one past the valid formats, so it cannot be mistaken for the format of a
    // loaded image. Each output is optional and tested on its own.
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = {0, 0};
    if (levels)
        *levels = 0;
}

bool IsPaletted(uint32_t format) {
    return (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
}

// Isolates the last path element first, so a dot in a directory name is not taken for the start of
// a kind. "textures/wall.DDS" finds the dds writer; "out.v2/tga" has no dot in its last element,
// so all of it, tga, is the kind. An unlisted kind gives null.
ImgFileWriteFn FindWriter(const char16_t* name) {
    const char16_t* element = name;
    for (const char16_t* p = name; *p; ++p)
        if (*p == u'/' || *p == u'\\')
            element = p + 1;
    const char16_t* dot = StrRChr(element, u'.');
    const char16_t* kind = dot ? dot + 1 : element;
    for (const Writer& writer : s_writers)
        if (!StrCmpI(kind, writer.kind, 0xFFFFFFFF))
            return writer.write;
    return nullptr;
}

}  // namespace GrImageDetail

uint8_t** GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    return ImgMemAlloc(format, dims, levels, palette);
}

// A palette that came with the image is not freed on its own: it goes with the level table in this
// call and must not be used afterwards.
void GrImageFree(void* image) {
    MemFree(image);
}

uint32_t GrImageCalcLevels(Coord2u dims) {
    return ImgCalcLevelCount(dims);
}

void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                Coord2u dims, uint32_t levels, uint32_t bltFlags) {
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    ImgConvert(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat, nullptr,
               dims, GrImageDetail::LevelRule(dims, levels), bltFlags, nullptr);
}

void GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t bltFlags) {
    // Compressed destinations are addressed in blocks of 4 by 4 pixels, so positions and sizes
    // must be multiples of 4. For other formats block is 1, the mask below is 0 and the alignment
    // asserts pass for any value.
    const uint32_t block = (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED) ? 4 : 1;
    ASSERT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED));
    ASSERT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED));
    // Or-ing the values tests them together, because a low bit set in one of them survives.
    // Position 4 with width 6 gives 6, and 6 & 3 is 2, so the assert fires.
    ASSERT(!((destPos.x | destDims.x) & (block - 1)));
    ASSERT(!((destPos.y | destDims.y) & (block - 1)));
    ASSERT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (block - 1)));
    ASSERT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (block - 1)));
    ASSERT(std::has_single_bit(destDims.x));
    ASSERT(std::has_single_bit(destDims.y));
    ASSERT(std::has_single_bit(sourceDims.x));
    ASSERT(std::has_single_bit(sourceDims.y));
    // Both images need every level that is copied, so the shorter chain sets the limit. With
    // chains of 9 and 7 levels, a request of 0 gives 7 and a request of 3 gives 3.
    uint32_t count = ImgCalcLevelCount(destDims);
    const uint32_t sourceCount = ImgCalcLevelCount(sourceDims);
    if (sourceCount < count)
        count = sourceCount;
    if (levels && levels < count)
        count = levels;
    ImgBlt(destBits, destPalette, destFormat, destPos, destDims, nullptr, sourceBits, sourcePalette,
           sourceFormat, sourceRect, sourceDims, nullptr, count, bltFlags, nullptr);
}

void GrImageFlip(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flipFlags) {
    // Bits 0 and 1 of the flags become two separate switches: 2 sets only the second, 3 sets both.
    // Higher bits are ignored.
    ImgFlip(bits, format, dims, GrImageDetail::LevelRule(dims, levels), flipFlags & 1, (flipFlags >> 1) & 1);
}

// Builds each missing level from the one above it, working in ARGB 8888. The caller's table must
// already have memory for every level up to levelsRequested, as nothing here adds levels to it.
void GrImageGenerateMips(uint8_t* const* bits, const uint32_t* palette, uint32_t format, uint32_t width,
                         uint32_t height, uint32_t levelsProvided, uint32_t levelsRequested, float filter) {
    ASSERT(format < GR_FORMATS);
    ASSERT(levelsProvided);
    const Coord2u dims{width, height};
    const uint32_t full = ImgCalcLevelCount(dims);
    if (!levelsRequested || levelsRequested > full)
        levelsRequested = full;
    if (levelsProvided >= levelsRequested)
        return;
    // For ARGB 8888 the work table is the caller's own, so new levels are written straight into
    // the caller's memory. Other formats go through a temporary image, into which only the
    // provided levels are converted.
    uint8_t** work = const_cast<uint8_t**>(bits);
    uint8_t** temp = nullptr;
    if (format != GR_FORMAT_ARGB_8888) {
        temp = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levelsRequested, nullptr);
        ImgConvert(temp, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits, palette, format, nullptr, dims,
                   levelsProvided, 0, nullptr);
        work = temp;
    }
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        const Coord2u above{std::max(width >> (level - 1), 1u), std::max(height >> (level - 1), 1u)};
        const Coord2u below{std::max(width >> level, 1u), std::max(height >> level, 1u)};
        // Exact halves go to ImgMipGenerate, other steps to ImgScale, and only the latter use the
        // filter. From 6x6 to 3x3 both sides halve exactly; from 3x3 to 1x1 they do not, nor from
        // 4x1 to 2x1, where the height is clamped at 1.
        if (below.x * 2 == above.x && below.y * 2 == above.y)
            ImgMipGenerate(work + level - 1, GR_FORMAT_ARGB_8888, above, nullptr, 1, 2);
        else
            ImgScale(reinterpret_cast<uint32_t*>(work[level]), below,
                     reinterpret_cast<const uint32_t*>(work[level - 1]), above, filter);
    }
    if (temp) {
        // Only the new levels go back: the provided ones stay exactly as the caller made them.
        const uint32_t first = levelsProvided;
        // Both tables are advanced by first, so the dims must be those of that level: a width of
        // 64 with 2 provided levels starts at 64 >> 2 = 16.
        const Coord2u firstDims{std::max(width >> first, 1u), std::max(height >> first, 1u)};
        ImgConvert(bits + first, palette, format, nullptr, temp + first, nullptr, GR_FORMAT_ARGB_8888,
                   nullptr, firstDims, levelsRequested - first, 0, nullptr);
        MemFree(temp);
    }
}

void GrImageScale(uint8_t* destBits, const uint32_t* destPalette, uint32_t destFormat, Coord2u destDims,
                  const uint8_t* sourceBits, const uint32_t* sourcePalette, uint32_t sourceFormat,
                  Coord2u sourceDims, float filter) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    const uint8_t* source = sourceBits;
    uint8_t** sourceTemp = nullptr;
    if (sourceFormat != GR_FORMAT_ARGB_8888) {
        sourceTemp = ImgMemAlloc(GR_FORMAT_ARGB_8888, sourceDims, 1, nullptr);
        const uint8_t* table[1] = {sourceBits};
        ImgConvert(sourceTemp, nullptr, GR_FORMAT_ARGB_8888, nullptr, table, sourcePalette, sourceFormat,
                   nullptr, sourceDims, 1, 0, nullptr);
        source = sourceTemp[0];
    }
    uint8_t* dest = destBits;
    uint8_t** destTemp = nullptr;
    if (destFormat != GR_FORMAT_ARGB_8888) {
        destTemp = ImgMemAlloc(GR_FORMAT_ARGB_8888, destDims, 1, nullptr);
        dest = destTemp[0];
    }
    // Halving exactly to power-of-two dims uses the mip generator and ignores the filter: 256x128
    // to 128x64 comes here, while 12x12 to 6x6 goes to ImgScale.
    if (destDims.x * 2 == sourceDims.x && destDims.y * 2 == sourceDims.y && std::has_single_bit(destDims.x) &&
        std::has_single_bit(destDims.y)) {
        // The generator works inside one level table, so the source is copied in as level 0 and
        // the result copied out of level 1, at 4 bytes a pixel.
        uint8_t** pair = ImgMemAlloc(GR_FORMAT_ARGB_8888, sourceDims, 2, nullptr);
        std::memcpy(pair[0], source, size_t(sourceDims.x) * sourceDims.y * 4);
        ImgMipGenerate(pair, GR_FORMAT_ARGB_8888, sourceDims, nullptr, 1, 2);
        std::memcpy(dest, pair[1], size_t(destDims.x) * destDims.y * 4);
        MemFree(pair);
    } else {
        ImgScale(reinterpret_cast<uint32_t*>(dest), destDims, reinterpret_cast<const uint32_t*>(source),
                 sourceDims, filter);
    }
    if (destTemp) {
        uint8_t* table[1] = {destBits};
        ImgConvert(table, destPalette, destFormat, nullptr, destTemp, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                   destDims, 1, 0, nullptr);
        MemFree(destTemp);
    }
    // Freed only now because source may point into it. It is null when the source was ARGB 8888
    // already.
    MemFree(sourceTemp);
}

// Outputs are cleared at the start and filled in together at the end, so a failure at any step
// between leaves them empty.
bool GrImageLoad(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                 Coord2u* dims, uint32_t* levels) {
    ASSERT(bits || !palette);
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    GrImageDetail::ClearShape(format, dims, levels);
    if (!data || !bytes)
        return false;
    uint32_t fileFormat = GR_FORMATS;
    Coord2u fileDims{0, 0};
    uint32_t fileLevels = 0;
    const GrImageDetail::Decoder* decoder = nullptr;
    for (const GrImageDetail::Decoder& d : GrImageDetail::s_decoders) {
        if (d.probe(data, bytes, &fileFormat, &fileDims, &fileLevels)) {
            decoder = &d;
            break;
        }
    }
    if (!decoder || fileFormat >= GR_FORMATS)
        return false;
    const bool paletted = GrImageDetail::IsPaletted(fileFormat);
    uint8_t** image = nullptr;
    uint32_t* imagePalette = nullptr;
    uint32_t outFormat = fileFormat;
    // Even without a bits output, a paletted file is decoded when the format is asked for, because
    // only the palette's alpha tells which expanded format to report. When neither is asked for,
    // the probe alone decides the result.
    if (bits || (format && paletted)) {
        image = ImgMemAlloc(fileFormat, fileDims, 0, paletted ? &imagePalette : nullptr);
        if (!decoder->read(data, bytes, fileFormat, fileDims, fileLevels, image, imagePalette)) {
            MemFree(image);
            return false;
        }
    }
    if (paletted && !palette && image) {
        outFormat = ImgPalHasAlpha(imagePalette) ? GR_FORMAT_ARGB_8888 : GR_FORMAT_RGB_888;
        if (bits) {
            uint8_t** expanded = ImgMemAlloc(outFormat, fileDims, 0, nullptr);
            ImgConvert(expanded, nullptr, outFormat, nullptr, image, imagePalette, fileFormat, nullptr,
                       fileDims, fileLevels, 0, nullptr);
            MemFree(image);
            image = expanded;
            // The palette went with the image just freed, and the expanded image has none.
            imagePalette = nullptr;
        }
    }
    if (bits)
        *bits = image;
    else
        MemFree(image);
    if (palette)
        *palette = imagePalette;
    if (format)
        *format = outFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return true;
}

bool GrImageLoadFile(const char16_t* path, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                     Coord2u* dims, uint32_t* levels) {
    uint32_t bytes = 0;
    void* data = FileLoadAll(path, &bytes);
    // An unreadable file still goes through GrImageLoad, whose empty-input path clears the outputs
    // and returns false.
    if (!data)
        return GrImageLoad(0, nullptr, bits, palette, format, dims, levels);
    const bool result = GrImageLoad(bytes, data, bits, palette, format, dims, levels);
    FileLoadFree(data);
    return result;
}

bool GrImageLoadCube(uint32_t bytes, const void* data, uint8_t**** faces, uint32_t* format, Coord2u* dims,
                     uint32_t* levels) {
    if (faces)
        *faces = nullptr;
    GrImageDetail::ClearShape(format, dims, levels);
    if (!data || !bytes)
        return false;
    uint32_t fileFormat = GR_FORMATS;
    Coord2u fileDims{0, 0};
    uint32_t fileLevels = 0;
    uint32_t kind = IMG_DDS_KIND_PLAIN;
    // Paletted formats are refused because this call has no palette output to go with the faces.
    if (!ImgDdsProbe(data, bytes, &fileFormat, &fileDims, &fileLevels, &kind) || kind != IMG_DDS_KIND_CUBE ||
        fileFormat >= GR_FORMATS || GrImageDetail::IsPaletted(fileFormat))
        return false;
    if (faces) {
        uint8_t*** cube = ImgMemAllocCube(fileFormat, fileDims, 0);
        if (!ImgDdsReadCube(data, bytes, fileFormat, fileDims, fileLevels, cube)) {
            MemFree(cube);
            return false;
        }
        *faces = cube;
    }
    if (format)
        *format = fileFormat;
    if (dims)
        *dims = fileDims;
    if (levels)
        *levels = fileLevels;
    return true;
}

bool GrImageSave(TArray<uint8_t>* fileData, const char16_t* nameOrKind, const uint8_t* const* bits,
                 const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(fileData);
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const uint32_t count = GrImageDetail::LevelRule(dims, levels);
    // Looked up before the array is touched, so an unknown kind returns false and leaves the
    // caller's data as it was.
    const ImgFileWriteFn writer = GrImageDetail::FindWriter(nameOrKind);
    if (!writer)
        return false;
    fileData->SetCount(0);
    fileData->SetChunk(65536);
    return writer(bits, palette, format, dims, count, fileData);
}

bool GrImageSaveFile(const char16_t* path, const uint8_t* const* bits, const uint32_t* palette,
                     uint32_t format, Coord2u dims, uint32_t levels) {
    ASSERT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    TArray<uint8_t> buffer;
    // The path also serves as the kind, and the && keeps a failed encode from reaching
    // FileSaveAll.
    const bool result = GrImageSave(&buffer, path, bits, palette, format, dims, levels) &&
                        FileSaveAll(path, buffer.Ptr(), buffer.Count());
    buffer.Destroy();
    return result;
}

bool GrImageBloatAtex(uint32_t bytes, const void* data, TArray<uint8_t>* fileData, ImgAtexBloatJob** state) {
    // The length is tested first so that memcmp does not read past a buffer shorter than 4 bytes.
    if (bytes < 4 || !data || std::memcmp(data, "ATEX", 4))
        return false;
    return ImgAtexBloat(bytes, data, fileData, state);
}
