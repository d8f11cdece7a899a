// What the model file expansion's sources share: the decoders of the packed forms and the
// converters of the packed geometry and skeleton chunks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Model/ModelReadInt.h"

#include <cstdint>
#include <cstring>

constexpr uint32_t MDL_CHUNK_PACKED_GEOMETRY = 3000;
constexpr uint32_t MDL_CHUNK_PACKED_SKELETON = 3001;
constexpr uint32_t MDL_CHUNK_PACKED_COLLISION = 3002;
constexpr uint32_t MDL_CHUNK_PACKED_TEX_PATHS = 3003;
constexpr uint32_t MDL_CHUNK_PACKED_SOUND_PATHS = 3004;
constexpr uint32_t MDL_CHUNK_PACKED_ANIM_FILES = 3005;
constexpr uint32_t MDL_CHUNK_PACKED_CAMERAS = 3006;
constexpr uint32_t MDL_CHUNK_PACKED_PLANES = 3007;
constexpr uint32_t MDL_CHUNK_PACKED_AMAT_PATHS = 3008;
constexpr uint32_t MDL_CHUNK_PACKED_SPAWN_PATHS = 3009;
constexpr uint32_t MDL_CHUNK_EMBEDDED_IMAGE = 4003;
constexpr uint32_t MDL_CHUNK_EMBEDDED_FILE = 4010;
constexpr uint8_t MDL_STREAM_EMBEDDED_IMAGE = 1;
constexpr uint8_t MDL_STREAM_EMBEDDED_FILE = 12;

// One value of the signed delta code: previous plus or minus the decoded value, modulo 65536.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out, uint16_t previous);
// count values of the unsigned delta-delta code, each predicted from the two before it; the
// sequence never decreases. Advances *out by count.
bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t** out, const uint8_t** cursor, const uint8_t* end,
                                        uint32_t count);
// The unit vector of a packed normal {a, b}; false when its length is not near 1.
bool MdlDecodeNormal(uint16_t a, uint16_t b, float out[3]);
// The quaternion (x, y, z, w) of the rotation Rx Ry Rz of three angle words.
bool MdlDecodeRotation(const uint16_t angles[3], float out[4]);

// The diagnostic checksum of a chunk's bytes, logged with a failed conversion.
uint32_t MdlChunkChecksum(const uint8_t* data, uint32_t bytes);

// Packed geometry chunk 3000 to run-time chunk 4000; *classFlags receives the header's class flags
// as soon as they are read. An empty out with true means an empty geometry.
bool MdlBloatGeometry(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out, uint32_t* classFlags);

struct MdlSkeletonOutput {
    TArray<uint8_t> skeleton;   // chunk 4001
    TArray<uint8_t> cylinders;  // the cylinder records for chunk 4007
    uint32_t cylinderCount = 0;
    uint32_t classFlags = 0;
    TArray<uint8_t> animNames;  // chunk 4008 (empty without animation files)
};
namespace ModelFileDetail {
// The model file reader's path rules, which animation file names follow too.
bool IsRelative(const char16_t* path);
void Directory(const char16_t* name, TArray<char16_t>* out);
}  // namespace ModelFileDetail

// Reads the names of chunk 3005 (null data: none) for the skeleton's animation files.
struct MdlAnimFileSource {
    const char16_t* modelName;  // the top model's archive path or file path
    const uint8_t* animChunk;
    uint32_t animChunkBytes;
};
// Packed skeleton chunk 3001 to run-time chunk 4001 (and what the collision file takes from it).
bool MdlBloatSkeleton(const uint8_t* data, uint32_t bytes, const MdlAnimFileSource& anims,
                      MdlSkeletonOutput* out);

// Combines the model's sequences and events (23-byte rows; times then ids) with those of the
// animation files that chunk 3005 names and that match the skeleton header; animNames becomes chunk
// 4008 when any file was taken. False when the combination is impossible (the chunk fails).
bool MdlCombineAnimations(const MdlAnimFileSource& anims, const uint8_t* header, TArray<uint8_t>* sequences,
                          TArray<uint8_t>* events, uint32_t* eventCount, TArray<uint8_t>* animNames);

// Packed cloth section (header {byte size, cloth count} and the packed records) to run-time
// records appended to out; false when a record does not fit the section.
bool MdlDecompCloth(const uint8_t header[8], const uint8_t* packed, TArray<uint8_t>* out);
// True when every edge of the mesh hangs, through other edges, from a locked vertex.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount);

namespace ModelBloatShared {

inline uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Put32(TArray<uint8_t>* out, uint32_t at, uint32_t v) {
    memcpy(out->Ptr() + at, &v, 4);
}
inline void Put16(TArray<uint8_t>* out, uint32_t at, uint16_t v) {
    memcpy(out->Ptr() + at, &v, 2);
}
inline void Append(TArray<uint8_t>* out, const void* data, uint64_t bytes) {
    out->Append(static_cast<const uint8_t*>(data), uint32_t(bytes));
}
// Copies the next bytes of a chunk; false when they run past it.
inline bool Copy(ModelReadShared::Cursor& c, uint64_t bytes, TArray<uint8_t>* out) {
    if (!c.Has(bytes) || bytes > 0xFFFFFFFFu - out->Count())
        return false;
    return c.Take(bytes, out);
}

}  // namespace ModelBloatShared
