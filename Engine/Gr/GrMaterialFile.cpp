// Reading material files: the header, the chunk walk, the material header chunk and the fallback
// layers. Every field is read from the bytes with bounds checked in 64 bits, since the data
// comes from disk.
#include "Base/Os/Assert.h"
#include "Engine/Gr/GrMaterialInt.h"

#include <cstring>

namespace GrMaterialFileDetail {

// The memcpy lets `offset` be unaligned. Nothing is bounds-checked here, so the caller must
// already have shown that four bytes from `offset` exist.
uint32_t ReadU32(const uint8_t* data, uint64_t offset) {
    uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;
}
uint16_t ReadU16(const uint8_t* data, uint64_t offset) {
    uint16_t value;
    std::memcpy(&value, data + offset, 2);
    return value;
}

// The target of the offset field at `at` (relative to the field itself) when `count` words from
// there lie inside [0, bytes); -1 otherwise.
int64_t ArrayAt(const uint8_t* data, uint32_t bytes, uint32_t at, uint64_t count) {
    if (uint64_t(at) + 4 > bytes)
        return -1;
    // The stored offset is signed, so an array may lie before its field. A field at 12 holding 20
    // gives target 32; two words from there end at 40, which fits a chunk of 48 bytes.
    const int64_t target = int64_t(at) + int32_t(ReadU32(data, at));
    // The sign test has to come first, because the cast would turn a negative target into a huge
    // unsigned number.
    if (target < 0 || uint64_t(target) + count * 4 > bytes)
        return -1;
    return target;
}

struct FlagMap {
    uint32_t file;
    uint32_t core;
};
// Apart from 0x1, 0x2 and 0x200000, a file bit moves one place up, so 0x400 becomes 0x800
// (GR_TEXFLAG_TRANSFORM). File bits without a row, such as 0x8000, are dropped.
constexpr FlagMap LAYER_FLAGS[] = {
    {0x1, 0x1},       {0x2, 0x2},         {0x200000, 0x4},    {0x4, 0x8},           {0x8, 0x10},
    {0x10, 0x20},     {0x20, 0x40},       {0x40, 0x80},       {0x80, 0x100},        {0x100, 0x200},
    {0x200, 0x400},   {0x400, 0x800},     {0x800, 0x1000},    {0x1000, 0x2000},     {0x2000, 0x4000},
    {0x4000, 0x8000}, {0x10000, 0x20000}, {0x20000, 0x40000}, {0x100000, 0x200000},
};
// File op 15 is core op 6, and file ops 6 to 14 move up by one. All values stay below
// GR_TEXOP_FIRST_EFFECT, so a file cannot name an effect op.
constexpr uint32_t FILE_OPS[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
constexpr uint32_t SORT_CODES[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};

}  // namespace GrMaterialFileDetail

const char* GrMaterialFileCheckHeader(const uint8_t* data, uint32_t bytes) {
    if (!data || bytes < AMAT_HEADER_BYTES)
        return "No or insufficient data";
    if (GrMaterialFileDetail::ReadU32(data, 0) != AMAT_SIGNATURE)
        return "Incorrect signature";
    if (GrMaterialFileDetail::ReadU32(data, 4) != AMAT_VERSION)
        return "Incorrect version";
    return nullptr;
}

// Returns the first chunk with this id, pointing at its 8-byte chunk header rather than its
// payload. `chunkBytes` includes those 8 bytes and stays unwritten when nothing is found.
const uint8_t* GrMaterialFileFindChunk(const uint8_t* data, uint32_t bytes, uint32_t chunkId,
                                       uint32_t* chunkBytes) {
    if (!data || bytes <= 15)
        return nullptr;
    uint64_t offset = AMAT_HEADER_BYTES;
    while (offset + 8 <= bytes) {
        // The stored size leaves out the chunk header. Widening before the sum keeps a size of
        // 0xFFFFFFFF from wrapping to a total of 7.
        const uint64_t total = 8 + uint64_t(GrMaterialFileDetail::ReadU32(data, offset + 4));
        // A chunk that runs past the data ends the search, because the start of the next one
        // cannot be known.
        if (offset + total > bytes)
            return nullptr;
        if (GrMaterialFileDetail::ReadU32(data, offset) == chunkId) {
            if (chunkBytes)
                *chunkBytes = uint32_t(total);
            return data + offset;
        }
        // The total is at least 8 even for an empty chunk, so the walk always moves forward and
        // ends.
        offset += total;
    }
    return nullptr;
}

// On failure `header` is left untouched, so the caller must look at the result before using it.
bool GrMaterialFileReadHeader(const uint8_t* data, uint32_t bytes, GrMaterialFileHeader* header) {
    uint32_t chunkBytes = 0;
    const uint8_t* chunk = GrMaterialFileFindChunk(data, bytes, AMAT_CHUNK_GRMT, &chunkBytes);
    if (!chunk || chunkBytes < 8 + AMAT_GRMT_BYTES)
        return false;
    const uint8_t* fields = chunk + 8;
    header->texArrayRange = fields[0];
    header->textureCount = fields[1];
    header->texTransformRange = fields[2];
    header->sortCode = fields[3];
    header->flags = GrMaterialFileDetail::ReadU16(fields, 4);
    header->textureTypes = GrMaterialFileDetail::ReadU16(fields, 6);
    // The four masks take payload bytes 8 to 23, straight after the four single bytes and the two
    // 16-bit fields.
    for (uint32_t quality = 0; quality < 4; ++quality)
        header->textureMask[quality] = GrMaterialFileDetail::ReadU32(fields, 8 + 4 * quality);
    return true;
}

// Code 0 gives order 1 and code 4 gives order 7; a code past the table falls back to 2.
uint32_t GrMaterialFileSortOrder(uint32_t sortCode) {
    return sortCode < 12 ? GrMaterialFileDetail::SORT_CODES[sortCode] : 2;
}

uint32_t GrMaterialFileHeaderPassFlags(uint32_t headerFlags) {
    uint32_t flags = 0;
    if (headerFlags & 0x1)
        flags |= 0x4000;
    if (headerFlags & 0x6)
        flags |= 0x80000;
    if (headerFlags & 0x8)
        flags |= 0x100000 | 0x200000;
    if (headerFlags & 0x10)
        flags |= 0x40000000;
    if (headerFlags & 0x20)
        flags |= 0x20000;
    if (headerFlags & 0x40)
        flags |= 0x100000;
    if (headerFlags & 0x80)
        flags |= 0x4000000;
    if (headerFlags & 0x100)
        flags |= 0x400000;
    return flags;
}

uint32_t GrMaterialFileOp(uint32_t fileOp) {
    return fileOp < 16 ? GrMaterialFileDetail::FILE_OPS[fileOp] : GR_TEXOP_LOAD;
}

// Values from -3 up pass unchanged, including -1. Anything lower, such as -7, becomes -2.
int32_t GrMaterialFileTexArray(int32_t fileTexArray) {
    return fileTexArray < -3 ? -2 : fileTexArray;
}

// Repairs flags instead of rejecting them: op-argument bits survive only as a single bit that
// comes with an argument bit. File 0x9 maps to 0x11 and is kept; file 0x3 maps to 0x3 and ends as
// 0.
uint32_t GrMaterialFileLayerFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const GrMaterialFileDetail::FlagMap& map : GrMaterialFileDetail::LAYER_FLAGS)
        if (fileFlags & map.file)
            flags |= map.core;
    // `x & (x - 1)` is non-zero when more than one bit is set. Such a request is ambiguous, so all
    // of it is dropped.
    const uint32_t opArgs = flags & GR_TEXFLAG_OP_ARG_MASK;
    if (opArgs & (opArgs - 1))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((flags & 0x28) == 0x28)
        flags &= ~0x28u;
    if ((flags & 0x50) == 0x50)
        flags &= ~0x50u;
    // 0x78 joins the colour and alpha argument bits. An op without an argument is removed, and so
    // are arguments without an op.
    if (flags & GR_TEXFLAG_OP_ARG_MASK) {
        if (!(flags & 0x78))
            flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    } else {
        flags &= ~0x7Fu;
    }
    return flags;
}

// Frees by pointer and not by `layerCount`, since a read that fails inside the layer loop leaves
// arrays allocated while the count is still 0.
GrMaterialFallback::~GrMaterialFallback() {
    delete[] texOp;
    delete[] texFlags;
    delete[] texArray;
    delete[] texTransform;
    delete[] texIndex;
}

// Returns null on success, otherwise the reason as text. `transforms` needs `transformCount`
// entries, as file transform numbers are looked up in it.
const char* GrMaterialFileReadFallback(const uint8_t* data, uint32_t bytes, uint32_t textureCount,
                                       uint32_t transformCount, const uint32_t* transforms,
                                       GrMaterialFallback* fallback) {
    ASSERT(fallback && !fallback->layerCount);
    uint32_t chunkBytes = 0;
    const uint8_t* chunk = GrMaterialFileFindChunk(data, bytes, AMAT_CHUNK_GRSN, &chunkBytes);
    if (!chunk)
        return "no fallback layers";
    // 32 bytes are the chunk header (8), the layer count (4) and five offset fields (20).
    if (chunkBytes < 32)
        return "fallback layers truncated";
    const uint32_t layerCount = GrMaterialFileDetail::ReadU32(chunk, 8);
    if (!layerCount)
        return "no fallback layers";
    int64_t arrays[5];
    for (uint32_t index = 0; index < 5; ++index) {
        // The offset fields sit at 12, 16, 20, 24 and 28, in the order op, array, transform,
        // flags, texture index.
        arrays[index] = GrMaterialFileDetail::ArrayAt(chunk, chunkBytes, 12 + 4 * index, layerCount);
        if (arrays[index] < 0)
            return "fallback layer array outside its chunk";
    }
    // The arrays lie inside the chunk, so the count is bounded by the file's size.
    fallback->texOp = new uint32_t[layerCount];
    fallback->texFlags = new uint32_t[layerCount];
    fallback->texArray = new int32_t[layerCount];
    fallback->texTransform = new int32_t[layerCount];
    fallback->texIndex = new int32_t[layerCount];
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        const uint32_t op = GrMaterialFileDetail::ReadU32(chunk, uint64_t(arrays[0]) + 4 * layer);
        const int32_t array = int32_t(GrMaterialFileDetail::ReadU32(chunk, uint64_t(arrays[1]) + 4 * layer));
        const uint32_t transform = GrMaterialFileDetail::ReadU32(chunk, uint64_t(arrays[2]) + 4 * layer);
        const uint32_t flags = GrMaterialFileDetail::ReadU32(chunk, uint64_t(arrays[3]) + 4 * layer);
        const uint32_t index = GrMaterialFileDetail::ReadU32(chunk, uint64_t(arrays[4]) + 4 * layer);
        if (index >= textureCount)
            return "fallback layer texture index out of range";
        // 0xFFFFFFFF means no transform and is stored as -1, so it must skip the range test.
        if (transform != 0xFFFFFFFF && transform >= transformCount)
            return "fallback layer texture transform out of range";
        fallback->texOp[layer] = GrMaterialFileOp(op);
        fallback->texFlags[layer] = GrMaterialFileLayerFlags(flags);
        fallback->texArray[layer] = GrMaterialFileTexArray(array);
        fallback->texTransform[layer] = transform == 0xFFFFFFFF ? -1 : int32_t(transforms[transform]);
        fallback->texIndex[layer] = int32_t(index);
    }
    // Set last, so that after a failure part way the count stays 0 and GrMaterialFallbackGetPass
    // refuses the object.
    fallback->layerCount = layerCount;
    return nullptr;
}

bool GrMaterialFallbackGetPass(const GrMaterialFallback& fallback, uint32_t pass, uint32_t* stageCount,
                               GrMaterialStage* out, bool* lastPass) {
    if (!fallback.layerCount)
        return false;
    if (!GrMaterialPlanPass(fallback.layerCount, fallback.texOp, fallback.texFlags, pass, stageCount, out,
                            lastPass, true))
        return false;
    const uint32_t count = stageCount[pass];
    // This must run before the loop below, while `texLayer` is still a layer number that can index
    // the layer arrays.
    if (!GrMaterialCompleteStages(out, count, fallback.layerCount, fallback.texArray, fallback.texTransform,
                                  true))
        return false;
    // Turns layer numbers into texture numbers: with `texIndex` {2, 0}, a record on layer 1 ends
    // with 0. Negative values mean no layer and are kept.
    for (uint32_t index = 0; index < count; ++index)
        if (out[index].texLayer >= 0)
            out[index].texLayer = fallback.texIndex[out[index].texLayer];
    return true;
}
