// Image memory: a mip chain (or six) in one heap block. The smallest level comes first, so an image
// gains or loses its largest levels by resizing the block's end while every other level stays put.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/ImgInt.h"

#include <cstring>

using ImgMath::MathIsPow2;

namespace {

// A table never has fewer slots than this, so a short chain can gain several levels without its
// table having to grow.
constexpr uint32_t MIN_LEVEL_SLOTS = 12;
constexpr uint32_t SPARE_LEVEL_SLOTS = 5;
// The heap may hand out a block this much larger than asked for and it still counts as exact.
constexpr uint64_t HEAP_SLACK_BYTES = 4096;

// Keeps each level on a 4-byte step from the first one: a single RGB 888 texel of 3 bytes takes 4.
uint64_t RoundUp4(uint64_t bytes) {
    return (bytes + 3) & ~uint64_t(3);
}

// A request for 0 levels, or for more than the dimensions allow, means the full chain.
uint32_t ClampLevels(Coord2u dims, uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

// Three levels get the minimum of 12 slots, nine levels get 14. There must be more slots than
// levels, because ImgMemReallocLevelsEx finds the level count by scanning for the first null slot.
uint32_t CalcLevelSlots(uint32_t levels) {
    const uint32_t levelSlots =
        levels + SPARE_LEVEL_SLOTS > MIN_LEVEL_SLOTS ? levels + SPARE_LEVEL_SLOTS : MIN_LEVEL_SLOTS;
    ASSERT(levelSlots > levels);
    return levelSlots;
}

void CheckBlockSize(Coord2u blockSize) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

// Points the table of the image at start to its levels, smallest first from dataOffset, and nulls
// the spare slots.
void FillLevelTable(uint8_t* start, uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                    uint32_t levelSlots, uint64_t dataOffset) {
    uint8_t** slots = reinterpret_cast<uint8_t**>(start);
    uint64_t offset = dataOffset;
    // Slots are numbered from the largest level, but memory is filled from the smallest. A 4 x 4
    // image of 32-bit pixels with 3 levels puts level 2 at dataOffset, level 1 at dataOffset + 4
    // and level 0 at dataOffset + 20.
    for (uint32_t i = levels; i-- > 0;) {
        slots[i] = start + offset;
        offset += RoundUp4(ImgCalcLevelSize(bitCount, blockDims, dims, i));
    }
    for (uint32_t i = levels; i < levelSlots; ++i)
        slots[i] = nullptr;
}

// True when the table of the image at start points exactly where FillLevelTable would.
bool CheckLevelTable(const uint8_t* start, uint32_t bitCount, Coord2u blockDims, Coord2u dims,
                     uint32_t levels, uint32_t levelSlots, uint64_t dataOffset) {
    const uint8_t* const* slots = reinterpret_cast<const uint8_t* const*>(start);
    uint64_t offset = dataOffset;
    // This walk must stay in step with the one in FillLevelTable, rounding included, or sound
    // images would be rejected.
    for (uint32_t i = levels; i-- > 0;) {
        if (slots[i] != start + offset)
            return false;
        offset += RoundUp4(ImgCalcLevelSize(bitCount, blockDims, dims, i));
    }
    for (uint32_t i = levels; i < levelSlots; ++i) {
        if (slots[i])
            return false;
    }
    return true;
}

// No block has more slots than one made for the longest chain: a table that seems longer is some
// other layout (a palette read as spare slots, say), whatever bytes the allocator left in it.
uint64_t MaxLevelSlots() {
    return CalcLevelSlots(ImgCalcLevelCount({IMG_MAX_DIM, IMG_MAX_DIM}));
}

// The slot count that a table implies: its smallest level follows the table (and palette) directly.
// Zero when the pointer lies before the start or beyond limit bytes.
uint64_t ReadSlotCount(const uint8_t* start, const uint8_t* smallestLevel, uint64_t paletteBytes,
                       uint64_t limit) {
    // Compared as integers, because the slot may hold any bytes and need not point into this
    // block.
    const uintptr_t base = reinterpret_cast<uintptr_t>(start);
    const uintptr_t level = reinterpret_cast<uintptr_t>(smallestLevel);
    // The first test also keeps the unsigned subtraction in the return from wrapping.
    if (level < base + paletteBytes || level - base > limit)
        return 0;
    // The division drops a remainder, so a misaligned pointer still yields a count here;
    // CheckLevelTable then refuses it because the address does not match.
    return (level - base - paletteBytes) / IMG_LEVEL_SLOT_BYTES;
}

// Faces start on a slot boundary so that every face's table is aligned like the block's.
uint64_t FaceBytes(const ImgMemLayout& layout) {
    // The masking needs a slot size that is a power of two. With 8-byte slots, 116 bytes become
    // 120.
    return (layout.tableBytes + layout.dataBytes + IMG_LEVEL_SLOT_BYTES - 1) &
           ~uint64_t(IMG_LEVEL_SLOT_BYTES - 1);
}

constexpr uint64_t FACE_TABLE_BYTES = uint64_t(IMG_CUBE_FACES) * IMG_LEVEL_SLOT_BYTES;

// Cube maps and level reallocation lay out their blocks without room for a palette, so paletted
// formats are refused.
void CheckNotPaletted(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
}

}  // namespace

// Gives the sizes of the three parts in their block order: table, palette, level data. The sums
// are 64-bit, so callers can compare the total with MAX_ALLOC before narrowing it. The level count
// is used as given and must already be clamped.
void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockDims, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool withPalette, ImgMemLayout* layout) {
    layout->tableBytes = uint64_t(levelSlots) * IMG_LEVEL_SLOT_BYTES;
    layout->paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    layout->dataBytes = 0;
    for (uint32_t i = 0; i < levels; ++i)
        layout->dataBytes += RoundUp4(ImgCalcLevelSize(bitCount, blockDims, dims, i));
}

// The returned table is also the start of the block, so freeing it releases the palette and all
// levels too. A non-null palette argument both asks for palette room and receives its address.
// Neither palette nor pixels are filled in here.
uint8_t** ImgMemAllocEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                        uint32_t** palette) {
    CheckBlockSize(blockSize);
    levels = ClampLevels(dims, levels);
    const uint32_t levelSlots = CalcLevelSlots(levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, palette != nullptr, &layout);
    const uint64_t bytes = layout.tableBytes + layout.paletteBytes + layout.dataBytes;
    ASSERT(bytes < MAX_ALLOC);
    uint8_t* start = static_cast<uint8_t*>(ALLOC(size_t(bytes)));
    FillLevelTable(start, bitCount, blockSize, dims, levels, levelSlots,
                   layout.tableBytes + layout.paletteBytes);
    if (palette)
        *palette = reinterpret_cast<uint32_t*>(start + layout.tableBytes);
    return reinterpret_cast<uint8_t**>(start);
}

uint8_t** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    // For a format without a palette the caller's pointer is nulled, and the local argument with
    // it, so that ImgMemAllocEx reserves no palette room.
    if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        *palette = nullptr;
        palette = nullptr;
    }
    return ImgMemAllocEx(ImgFmtGetBits(format), blockDims, dims, levels, palette);
}

// The block holds the face pointers, then the faces at equal distances, each with its own level
// table followed by its levels. Freeing the returned pointer releases all of them.
uint8_t*** ImgMemAllocCubeEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
    CheckBlockSize(blockSize);
    levels = ClampLevels(dims, levels);
    const uint32_t levelSlots = CalcLevelSlots(levels);
    ImgMemLayout layout;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, false, &layout);
    ASSERT(!layout.paletteBytes);
    const uint64_t faceBytes = FaceBytes(layout);
    const uint64_t bytes = FACE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes;
    ASSERT(bytes < MAX_ALLOC);
    uint8_t* start = static_cast<uint8_t*>(ALLOC(size_t(bytes)));
    uint8_t*** faces = reinterpret_cast<uint8_t***>(start);
    for (uint32_t k = 0; k < IMG_CUBE_FACES; ++k) {
        uint8_t* face = start + FACE_TABLE_BYTES + k * faceBytes;
        faces[k] = reinterpret_cast<uint8_t**>(face);
        // The offset counts from the face, not from the block, so each face is laid out like a
        // separate image without a palette.
        FillLevelTable(face, bitCount, blockSize, dims, levels, levelSlots, layout.tableBytes);
    }
    return faces;
}

uint8_t*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels) {
    CheckNotPaletted(format);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    return ImgMemAllocCubeEx(ImgFmtGetBits(format), blockDims, dims, levels);
}

// Adds or drops levels at the large end; newDims are the dimensions of the new level 0. The caller
// must go on with the returned pointer, since the old block may have been freed. Added levels hold
// no defined pixels. When the count is unchanged, newDims is not looked at.
uint8_t** ImgMemReallocLevelsEx(uint8_t** bits, uint32_t bitCount, Coord2u blockSize, Coord2u newDims,
                                uint32_t newLevels) {
    CheckBlockSize(blockSize);
    newLevels = ClampLevels(newDims, newLevels);
    uint32_t prevLevels = 0;
    while (bits[prevLevels])
        ++prevLevels;
    ASSERT(prevLevels);
    if (newLevels == prevLevels)
        return bits;

    uint8_t* start = reinterpret_cast<uint8_t*>(bits);
    // The smallest level directly follows the table, so its distance from the start gives the slot
    // count the block was made with. This holds only without a palette in between.
    const uint64_t slotCount = uint64_t(bits[prevLevels - 1] - start) / IMG_LEVEL_SLOT_BYTES;
    // One slot must stay free for the null that ends the table.
    if (slotCount > newLevels) {
        ImgMemLayout layout;
        ImgMemCalcLayout(bitCount, blockSize, newDims, newLevels, uint32_t(slotCount), false, &layout);
        const uint64_t bytes = layout.tableBytes + layout.dataBytes;
        ASSERT(bytes < MAX_ALLOC);
        // Keeping the old slot count leaves the data offset unchanged, so the retained levels are
        // already in place and only the table is rewritten. Growing 4 x 4 with 3 levels to 8 x 8
        // with 4, at 32 bits, leaves the old levels alone and puts the new one 84 bytes into the
        // data.
        if (MemRealloc(start, size_t(bytes), MEM_FLAG_IN_PLACE, __FILE__, __LINE__)) {
            FillLevelTable(start, bitCount, blockSize, newDims, newLevels, uint32_t(slotCount),
                           layout.tableBytes);
            return bits;
        }
    }

    uint8_t** newBits = ImgMemAllocEx(bitCount, blockSize, newDims, newLevels, nullptr);
    // Needed as the end of old level 0, which has no larger level after it.
    const size_t oldBytes = MemSize(start);
    // Old level k takes the bytes up to the next larger level (level 0: to the block's end).
    auto copyLevel = [&](uint32_t newLevel, uint32_t oldLevel) {
        const uint8_t* oldEnd = oldLevel ? bits[oldLevel - 1] : start + oldBytes;
        const uint64_t have = uint64_t(oldEnd - bits[oldLevel]);
        const uint64_t want = ImgCalcLevelSize(bitCount, blockSize, newDims, newLevel);
        // The old span can include rounding or spare heap bytes, and the new level may be smaller
        // than it, so the lesser size bounds both the read and the write.
        std::memcpy(newBits[newLevel], bits[oldLevel], size_t(want < have ? want : have));
    };
    // Levels are matched from the small end. Going from 3 levels to 5, old 0..2 become new 2..4;
    // going from 5 to 3, new 0..2 come from old 2..4.
    if (newLevels > prevLevels) {
        for (uint32_t k = 0; k < prevLevels; ++k)
            copyLevel(newLevels - prevLevels + k, k);
    } else {
        for (uint32_t i = 0; i < newLevels; ++i)
            copyLevel(i, prevLevels - newLevels + i);
    }
    MemFree(start);
    return newBits;
}

uint8_t** ImgMemReallocLevels(uint8_t** bits, uint32_t format, Coord2u newDims, uint32_t newLevels) {
    CheckNotPaletted(format);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    return ImgMemReallocLevelsEx(bits, ImgFmtGetBits(format), blockDims, newDims, newLevels);
}

// Compares the block with the layout that the arguments imply. The order of the tests matters:
// each one makes sure that what the next reads lies inside the block.
bool ImgMemValidateEx(const uint8_t* const* bits, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                      uint32_t levels, bool withPalette) {
    CheckBlockSize(blockSize);
    if (!bits)
        return false;
    levels = ClampLevels(dims, levels);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(bits);
    const uint64_t size = MemSize(start);
    // Guarantees that slot levels - 1, read below, is within the block.
    if (size <= uint64_t(levels + 1) * IMG_LEVEL_SLOT_BYTES)
        return false;
    const uint64_t paletteBytes = withPalette ? IMG_PALETTE_BYTES : 0;
    const uint64_t slotCount = ReadSlotCount(start, bits[levels - 1], paletteBytes, size);
    // A count no greater than levels leaves no null slot. The upper bound also makes the narrowing
    // casts below lossless.
    if (slotCount <= levels || slotCount > MaxLevelSlots())
        return false;
    ImgMemLayout layout;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, uint32_t(slotCount), withPalette, &layout);
    const uint64_t need = layout.tableBytes + layout.paletteBytes + layout.dataBytes;
    if (size < need || size > need + HEAP_SLACK_BYTES)
        return false;
    return CheckLevelTable(start, bitCount, blockSize, dims, levels, uint32_t(slotCount),
                           layout.tableBytes + layout.paletteBytes);
}

bool ImgMemValidate(const uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    bool withPalette) {
    ASSERT(format < GR_FORMATS);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    // Palette room is expected only where ImgMemAlloc would have reserved it.
    withPalette = withPalette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    return ImgMemValidateEx(bits, ImgFmtGetBits(format), blockDims, dims, levels, withPalette);
}

bool ImgMemValidateCubeEx(const uint8_t* const* const* cube, uint32_t bitCount, Coord2u blockSize,
                          Coord2u dims, uint32_t levels) {
    CheckBlockSize(blockSize);
    if (!cube)
        return false;
    levels = ClampLevels(dims, levels);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(cube);
    const uint64_t size = MemSize(start);
    // Covers the face pointers and the part of face 0's table that is read next, and keeps size -
    // FACE_TABLE_BYTES from wrapping.
    if (size <= uint64_t(levels + 1 + IMG_CUBE_FACES) * IMG_LEVEL_SLOT_BYTES)
        return false;
    // Face 0 must start right after the face pointers; its table gives the slot count.
    const uint8_t* face0 = start + FACE_TABLE_BYTES;
    const uint8_t* const* face0Slots = reinterpret_cast<const uint8_t* const*>(face0);
    const uint64_t slotCount = ReadSlotCount(face0, face0Slots[levels - 1], 0, size - FACE_TABLE_BYTES);
    if (slotCount <= levels || slotCount > MaxLevelSlots())
        return false;
    ImgMemLayout layout;
    ImgMemCalcLayout(bitCount, blockSize, dims, levels, uint32_t(slotCount), false, &layout);
    const uint64_t faceBytes = FaceBytes(layout);
    const uint64_t need = FACE_TABLE_BYTES + IMG_CUBE_FACES * faceBytes;
    if (size < need || size > need + HEAP_SLACK_BYTES)
        return false;
    // Face 0's slot count is applied to all faces, as one allocation gives them all the same
    // layout. The size test above has already shown that every face's table can be read.
    for (uint32_t k = 0; k < IMG_CUBE_FACES; ++k) {
        const uint8_t* face = face0 + k * faceBytes;
        if (reinterpret_cast<const uint8_t*>(cube[k]) != face)
            return false;
        if (!CheckLevelTable(face, bitCount, blockSize, dims, levels, uint32_t(slotCount), layout.tableBytes))
            return false;
    }
    return true;
}

bool ImgMemValidateCube(const uint8_t* const* const* cube, uint32_t format, Coord2u dims, uint32_t levels) {
    CheckNotPaletted(format);
    Coord2u blockDims;
    ImgFmtGetBlockDims(&blockDims, format);
    return ImgMemValidateCubeEx(cube, ImgFmtGetBits(format), blockDims, dims, levels);
}
