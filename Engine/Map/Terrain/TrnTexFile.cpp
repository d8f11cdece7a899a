/*
 * Reads terrain texture files and completes those that hold only a plain image. A completed file
 * is the full-detail image, a RIFF with the low-resolution sub-tiles and the mean colour, and a
 * trailer giving the RIFF's offset. TrnTexFileLoad looks for the trailer; where it is absent,
 * TrnTexFileComplete builds all parts from the image's top level and the result is written back to
 * the file if possible. TrnTexFileRead then fills the tile from the bytes in memory. The sub-tiles
 * are numbered by the corner masks of s_maskQuads, which is how the low-quality composer looks
 * them up. On failure the tile gets solid white images instead.
 */
#include "Engine/Map/Terrain/TrnTexFile.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnTexBlendHi.h"

#include <cstring>

namespace {

constexpr uint32_t DXT_BLOCK_BYTES = 16;

// Opaque white: alpha all 15, colour 0 white, colour 1 black, every index 0.
constexpr uint8_t SOLID_BLOCK[DXT_BLOCK_BYTES] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Must stay equal to the flag used in the rows of s_maskQuads.
constexpr uint32_t ROTATED = 0x8000;

// A level of 2 or 1 texels still takes one whole block.
uint32_t LevelBlocks(uint32_t texels) {
    return texels >= 4 ? texels / 4 : 1;
}

void FillSolid(uint8_t* const* bits, uint32_t texels, uint32_t levels) {
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t blocks = LevelBlocks(texels >> level);
        for (uint32_t b = 0; b < blocks * blocks; ++b)
            std::memcpy(bits[level] + b * DXT_BLOCK_BYTES, SOLID_BLOCK, DXT_BLOCK_BYTES);
    }
}

// Copied rather than cast, because the offsets in a file need not be aligned.
uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A 180-degree turn of one DXT3 block: rows reversed and the texels of each row reversed.
void RotateBlock(const uint8_t* src, uint8_t* dst) {
    for (uint32_t row = 0; row < 4; ++row) {
        const uint16_t a = Read16(src + row * 2);
        uint16_t r = 0;
        // Reverses the four 4-bit alphas of a row: 0x4321 becomes 0x1234.
        for (uint32_t t = 0; t < 4; ++t)
            r |= uint16_t(((a >> (t * 4)) & 0xF) << ((3 - t) * 4));
        std::memcpy(dst + (3 - row) * 2, &r, 2);
    }
    // The endpoints stay as they are, since a turn only moves texels and the palette is unchanged.
    std::memcpy(dst + 8, src + 8, 4);
    for (uint32_t row = 0; row < 4; ++row) {
        // The same reversal with 2-bit indices: 0xE4 becomes 0x1B.
        const uint8_t ix = src[12 + row];
        uint8_t r = 0;
        for (uint32_t t = 0; t < 4; ++t)
            r |= uint8_t(((ix >> (t * 2)) & 3) << ((3 - t) * 2));
        dst[12 + 3 - row] = r;
    }
}

}  // namespace

void TrnTexTileFreeImages(TrnTexTile* tile) {
    GrImageFree(tile->loImage);
    GrImageFree(tile->hiImage);
    tile->loImage = nullptr;
    tile->hiImage = nullptr;
}

// Frees what the tile holds first, so it can also replace images left by a read that failed
// halfway. The mean colour 0xFFFF is the same white in 5:6:5.
void TrnTexFileSolid(TrnTexTile* tile) {
    TrnTexTileFreeImages(tile);
    // Every block is the same, so the sub-tile-major order of the low image needs no reordering.
    tile->loImage = GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS, nullptr);
    FillSolid(tile->loImage, LTILE_TEXEL_CX, LTILE_LEVELS);
    tile->hiImage = GrImageAlloc(GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, nullptr);
    FillSolid(tile->hiImage, HTILE_TEXEL_CX, HTILE_LEVELS);
    tile->meanColor = 0xFFFF;
}

// Each 32 x 32 quadrant is turned about its own centre and keeps its place in the level. The block
// at column 9, row 0 belongs to the quadrant starting at column 8 and moves to column 8 + 7 - 1 =
// 14, row 7. A second buffer is needed because targets overlap blocks not yet read.
void TrnTexRotateQuadrants(uint8_t* level) {
    constexpr uint32_t ROW = 16;  // blocks to a row of the 64 x 64 level
    uint8_t turned[ROW * ROW * DXT_BLOCK_BYTES];
    for (uint32_t by = 0; by < ROW; ++by) {
        for (uint32_t bx = 0; bx < ROW; ++bx) {
            const uint32_t qx = bx & ~7u, qy = by & ~7u;
            const uint32_t tx = qx + 7 - (bx - qx), ty = qy + 7 - (by - qy);
            RotateBlock(level + (by * ROW + bx) * DXT_BLOCK_BYTES,
                        turned + (ty * ROW + tx) * DXT_BLOCK_BYTES);
        }
    }
    std::memcpy(level, turned, sizeof(turned));
}

// Takes the first texel of the smallest level as the mean, so the levels must already have been
// generated down to HTILE_LEVELS - 1.
uint16_t TrnTexAverageColor(const uint8_t* const* levels) {
    const uint8_t* block = levels[HTILE_LEVELS - 1];
    const uint16_t c[2] = {Read16(block + 8), Read16(block + 10)};
    uint32_t pal[4][3];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t r = c[i] >> 11, g = (c[i] >> 5) & 63, b = c[i] & 31;
        // Repeating the top bits widens a channel to 8 bits, so that 31 becomes 255 and not 248.
        pal[i][0] = (r << 3) | (r >> 2);
        pal[i][1] = (g << 2) | (g >> 4);
        pal[i][2] = (b << 3) | (b >> 2);
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        pal[2][ch] = (2 * pal[0][ch] + pal[1][ch] + 1) / 3;
        pal[3][ch] = (pal[0][ch] + 2 * pal[1][ch] + 1) / 3;
    }
    const uint32_t* v = pal[block[12] & 3];
    // Back to 5:6:5 with rounding. The small subtraction keeps the top value in range: 255 gives
    // (255 - 7 + 4) / 8 = 31, while 259 / 8 would be 32 and overflow the five bits.
    const uint32_t r = (v[0] - v[0] / 32 + 4) / 8, g = (v[1] - v[1] / 64 + 2) / 4,
                   b = (v[2] - v[2] / 32 + 4) / 8;
    return uint16_t((r << 11) | (g << 5) | b);
}

void TrnTexWriteAverageColor(HRiff riff, const uint8_t* const* levels) {
    const uint16_t color = TrnTexAverageColor(levels);
    TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, TRN_TEX_CHUNK_MEAN_COLOR);
    // Exactly two bytes, which TrnTexFileRead insists on.
    chunk->Append(reinterpret_cast<const uint8_t*>(&color), 2);
    RiffChunkWriteEnd(riff, TRN_TEX_CHUNK_MEAN_COLOR);
}

// Draws 16 sub-tiles, one for each corner mask, into a 4 x 4 grid, then reorders the blocks and
// saves them as a chunk. Needs at least the levels down to 64 x 64, whose quadrants are 32 texels
// wide, the size of a sub-tile.
bool TrnTexWriteLowRes(HRiff riff, const uint8_t* const* levels) {
    constexpr uint32_t SUB = 32;  // texels to a sub-tile side at the top level
    const Coord2u quadDims = {64, 64};
    const uint8_t* const* plain = levels + 2;  // the 64 x 64 level and below
    uint8_t** turned = GrImageAlloc(GR_FORMAT_DXT3, quadDims, 0, nullptr);
    std::memcpy(turned[0], levels[2], 16 * 16 * DXT_BLOCK_BYTES);
    TrnTexRotateQuadrants(turned[0]);
    // Only the 64 x 64 level is turned block by block; the smaller turned levels are generated
    // from it.
    GrImageGenerateMips(turned, nullptr, GR_FORMAT_DXT3, 64, 64, 1, 0, 1.0f);

    const Coord2u loDims = {LTILE_TEXEL_CX, LTILE_TEXEL_CY};
    uint8_t** lo = GrImageAlloc(GR_FORMAT_DXT3, loDims, LTILE_LEVELS, nullptr);
    for (uint32_t m = 0; m < 16; ++m) {
        const Coord2u pos = {(m % 4) * SUB, (m / 4) * SUB};
        // Both references of a mask go to the same 32 x 32 place, in table order, with r telling
        // the blit which of the two it is.
        for (uint32_t r = 0; r < 2; ++r) {
            if (s_maskQuads[m][r] < 0)
                continue;
            const uint32_t ref = uint32_t(s_maskQuads[m][r]);
            const uint32_t q = ref & 3;
            const ImgRect rect = {(q & 1) * SUB, (q >> 1) * SUB, (q & 1) * SUB + SUB, (q >> 1) * SUB + SUB};
            GrImageBltRect(lo, nullptr, GR_FORMAT_DXT3, pos, loDims, (ref & ROTATED) ? turned : plain,
                           nullptr, GR_FORMAT_DXT3, rect, quadDims, LTILE_LEVELS, r);
        }
    }
    GrImageFree(turned);

    // Sub-tile-major: the blocks of sub-tile 0 row by row, then sub-tile 1, ..., per level.
    uint8_t** ordered = GrImageAlloc(GR_FORMAT_DXT3, loDims, LTILE_LEVELS, nullptr);
    // ComposeCell finds a sub-tile at subTile * l * l blocks, so this order has to match. On a
    // 128-texel level sub is 8: sub-tile 5 starts at block 8 * 32 + 8 = 264 in the grid and at 5 *
    // 64 = 320 in the ordered image.
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        const uint32_t row = LevelBlocks(LTILE_TEXEL_CX >> level), sub = row / 4;
        uint8_t* out = ordered[level];
        for (uint32_t m = 0; m < 16; ++m)
            for (uint32_t y = 0; y < sub; ++y)
                for (uint32_t x = 0; x < sub; ++x, out += DXT_BLOCK_BYTES)
                    std::memcpy(out,
                                lo[level] + (((m / 4) * sub + y) * row + (m % 4) * sub + x) * DXT_BLOCK_BYTES,
                                DXT_BLOCK_BYTES);
    }
    GrImageFree(lo);
    TArray<uint8_t>* chunk = RiffChunkWriteBegin(riff, TRN_TEX_CHUNK_LOW_RES);
    const bool saved = GrImageSave(chunk, u"dds", ordered, nullptr, GR_FORMAT_DXT3, loDims, LTILE_LEVELS);
    // The chunk is closed and the image freed even when saving failed; only the result tells the
    // caller.
    RiffChunkWriteEnd(riff, TRN_TEX_CHUNK_LOW_RES);
    GrImageFree(ordered);
    return saved;
}

// The trailer is three 32-bit words: the RIFF's offset, zero and the signature. The offset is not
// judged here; TrnTexFileRead checks it against the file size.
bool TrnTexFileHasTrailer(uint64_t bytes, const void* data) {
    if (bytes < TRN_TEX_FILE_TRAILER_BYTES)
        return false;
    const uint8_t* trailer = static_cast<const uint8_t*>(data) + bytes - TRN_TEX_FILE_TRAILER_BYTES;
    return Read32(trailer + 4) == 0 && Read32(trailer + 8) == TRN_TEX_FILE_SIGNATURE;
}

bool TrnTexFileComplete(uint64_t bytes, const void* data, TArray<uint8_t>* out) {
    if (bytes > UINT32_MAX)
        return false;
    uint8_t** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    if (!GrImageLoad(uint32_t(bytes), data, &bits, nullptr, &format, &dims, &levels))
        return false;
    // Only a DXT3 image of exactly the tile size can be completed; nothing is rescaled or
    // converted.
    const bool fits = format == GR_FORMAT_DXT3 && dims.x == HTILE_TEXEL_CX && dims.y == HTILE_TEXEL_CY;
    if (!fits) {
        GrImageFree(bits);
        return false;
    }
    const Coord2u hiDims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    uint8_t** full = GrImageAlloc(GR_FORMAT_DXT3, hiDims, HTILE_LEVELS, nullptr);
    // Only the top level is taken over. The rest are generated anew, so a file that came with few
    // or no smaller levels still gets all HTILE_LEVELS.
    std::memcpy(full[0], bits[0], (HTILE_TEXEL_CX / 4) * (HTILE_TEXEL_CY / 4) * DXT_BLOCK_BYTES);
    GrImageFree(bits);
    GrImageGenerateMips(full, nullptr, GR_FORMAT_DXT3, HTILE_TEXEL_CX, HTILE_TEXEL_CY, 1, HTILE_LEVELS, 1.0f);

    out->Clear();
    bool ok = GrImageSave(out, u"attx", full, nullptr, GR_FORMAT_DXT3, hiDims, HTILE_LEVELS);
    // Taken after the image is saved and before the RIFF is appended, so it is both the image's
    // length and the RIFF's start.
    const uint32_t offset = out->Count();
    HRiff riff = RiffCreate(TRN_TEX_RIFF_TYPE);
    ok = ok && TrnTexWriteLowRes(riff, full);
    TrnTexWriteAverageColor(riff, full);
    if (ok)
        RiffSave(riff, out);
    RiffClose(riff);
    GrImageFree(full);
    if (!ok)
        return false;
    const uint32_t trailer[3] = {offset, 0, TRN_TEX_FILE_SIGNATURE};
    out->Append(reinterpret_cast<const uint8_t*>(trailer), sizeof(trailer));
    return true;
}

// Each step runs only while ok holds, and all paths meet at the cleanup below, so the RIFF is
// closed and the tile filled whatever failed.
bool TrnTexFileRead(TrnTexTile* tile, uint64_t bytes, const void* data) {
    TrnTexTileFreeImages(tile);
    bool ok = bytes <= UINT32_MAX && TrnTexFileHasTrailer(bytes, data);
    const uint8_t* base = static_cast<const uint8_t*>(data);
    // The RIFF may reach at most to the trailer, so end is both the upper limit for the offset and
    // the end of the RIFF's data.
    const uint64_t end = ok ? bytes - TRN_TEX_FILE_TRAILER_BYTES : 0;
    const uint64_t offset = ok ? Read32(base + end) : 0;
    // A completed file is still outside input: the offset must lie within the file.
    ok = ok && offset <= end && RiffGetType(uint32_t(end - offset), base + offset) == TRN_TEX_RIFF_TYPE;
    HRiff riff = ok ? RiffOpen(RIFF_OPEN_KEEP_DATA, uint32_t(end - offset), base + offset) : HRiff{};
    ok = ok && riff;
    if (ok) {
        uint32_t chunkBytes = 0;
        const void* chunk = RiffChunkRead(riff, TRN_TEX_CHUNK_LOW_RES, &chunkBytes);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        // An image that loads but has the wrong format or size stays in the tile for now;
        // TrnTexFileSolid frees it at the end.
        ok = chunk && GrImageLoad(chunkBytes, chunk, &tile->loImage, nullptr, &format, &dims, &levels) &&
             format == GR_FORMAT_DXT3 && dims.x == LTILE_TEXEL_CX && dims.y == LTILE_TEXEL_CY &&
             levels >= LTILE_LEVELS;
        if (chunk)
            RiffChunkRelease(riff, TRN_TEX_CHUNK_LOW_RES);
        chunk = ok ? RiffChunkRead(riff, TRN_TEX_CHUNK_MEAN_COLOR, &chunkBytes) : nullptr;
        ok = chunk && chunkBytes == 2;
        if (ok)
            tile->meanColor = Read16(static_cast<const uint8_t*>(chunk));
        if (chunk)
            RiffChunkRelease(riff, TRN_TEX_CHUNK_MEAN_COLOR);
        // The image is everything before the RIFF, so the offset serves as its byte count.
        ok = ok && GrImageLoad(uint32_t(offset), data, &tile->hiImage, nullptr, &format, &dims, &levels) &&
             format == GR_FORMAT_DXT3 && dims.x == HTILE_TEXEL_CX && dims.y == HTILE_TEXEL_CY &&
             levels >= HTILE_LEVELS;
    }
    if (riff)
        RiffClose(riff);
    if (!ok)
        TrnTexFileSolid(tile);
    return ok;
}

// The result tells whether the tile shows its own picture; a failed write to disk does not count,
// because the tile is read from memory.
bool TrnTexFileLoad(TrnTexTile* tile, HFile file) {
    uint32_t bytes = 0;
    const void* data = FileReadAll(file, &bytes);
    if (!data) {
        TrnTexFileSolid(tile);
        return false;
    }
    const char16_t* path = tile->name.Count() ? tile->name.Ptr() : u"";
    bool ok = true;
    TArray<uint8_t> completed;
    // Points at the file's bytes or at the completed copy, so completed must outlive the read
    // below.
    const void* contents = data;
    uint64_t contentBytes = bytes;
    if (!TrnTexFileHasTrailer(bytes, data)) {
        LogMsgW(LOG_PERF, u"Bloating terrain texture: '%s'", CFileDisplayName(path).Str());
        ok = TrnTexFileComplete(bytes, data, &completed);
        if (ok) {
            uint32_t error = 0;
            // The read handle stays open; a path that cannot be written keeps its delivered file.
            if (HFile out = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error)) {
                // The open emptied the file: when the completed form is refused, the delivered
                // bytes go back, so a later start does not find a cut file.
                if (!FileWrite(out, completed.Ptr(), completed.Count())) {
                    LogMsgW(LOG_ERROR, u"Terrain texture '%s' could not be written",
                            CFileDisplayName(path).Str());
                    // The handle is closed before the same path is opened again, and out may be
                    // null afterwards, which the check before the last close allows for.
                    HandleClose(out);
                    out = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
                    if (out)
                        FileWrite(out, data, bytes);
                }
                if (out)
                    HandleClose(out);
            }
            contents = completed.Ptr();
            contentBytes = completed.Count();
        }
    }
    ok = ok && TrnTexFileRead(tile, contentBytes, contents);
    // Only after TrnTexFileRead, since contents may still point into this data.
    FileFreeData(file, data);
    // Needed for a failed completion, where TrnTexFileRead never ran; after a failed read it just
    // builds the white images again.
    if (!ok)
        TrnTexFileSolid(tile);
    return ok;
}
