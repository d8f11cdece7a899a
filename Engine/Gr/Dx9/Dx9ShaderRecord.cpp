/*
 * Reads a compiled shader's tokens, register words and constant names out of a material chunk, and
 * supplies the hash and equality by which two such records are matched. Reading passes each
 * constant name through the alias function, so hashing and comparing work on one spelling. Names
 * and ids are translated through one table, sorted by name for a binary search, which is why the
 * way back from id to name scans it. The item lookup is separate and searches packed records by
 * id.
 */
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"

#include "Base/Rtl/HashBytes.h"
#include "Engine/Gr/GrMaterialChunk.h"

#include <cstring>

namespace Dx9ShaderRecordDetail {

// The id does not follow from the position: grBones stands first yet has id 53, so an entry is
// placed by its name alone.
struct NamedConstant {
    const char* name;
    uint32_t id;
};
// Sorted by name, byte by byte.
constexpr NamedConstant NAMED_CONSTANTS[SHADER_NAMED_CONSTANTS] = {
    {"grBones", 53},
    {"grCameraPosition", 47},
    {"grHazeColor", 50},
    {"grHazeHeight", 51},
    {"grHazeParams", 52},
    {"grLightAmbient", 6},
    {"grLightDirDiffuse0", 7},
    {"grLightDirDiffuse1", 8},
    {"grLightDirDiffuse2", 9},
    {"grLightDirDiffuse3", 10},
    {"grLightDirDiffuse4", 11},
    {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13},
    {"grLightDirDiffuse7", 14},
    {"grLightDirDir0", 15},
    {"grLightDirDir1", 16},
    {"grLightDirDir2", 17},
    {"grLightDirDir3", 18},
    {"grLightDirDir4", 19},
    {"grLightDirDir5", 20},
    {"grLightDirDir6", 21},
    {"grLightDirDir7", 22},
    {"grLightPtDiffuse0", 23},
    {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25},
    {"grLightPtDiffuse3", 26},
    {"grLightPtDiffuse4", 27},
    {"grLightPtDiffuse5", 28},
    {"grLightPtDiffuse6", 29},
    {"grLightPtDiffuse7", 30},
    {"grLightPtPos0", 31},
    {"grLightPtPos1", 32},
    {"grLightPtPos2", 33},
    {"grLightPtPos3", 34},
    {"grLightPtPos4", 35},
    {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},
    {"grLightPtPos7", 38},
    {"grModelColor", 48},
    {"grProjection", 0},
    {"grTexTrans0", 39},
    {"grTexTrans1", 40},
    {"grTexTrans2", 41},
    {"grTexTrans3", 42},
    {"grTexTrans4", 43},
    {"grTexTrans5", 44},
    {"grTexTrans6", 45},
    {"grTexTrans7", 46},
    {"grTime", 49},
    {"grView", 1},
    {"grViewProj", 2},
    {"grWorld", 3},
    {"grWorldView", 4},
    {"grWorldViewProj", 5},
};

}  // namespace Dx9ShaderRecordDetail

uint32_t Dx9ShaderConstantId(const char* name) {
    using namespace Dx9ShaderRecordDetail;
    if (std::strncmp(name, "gr", 2) != 0)
        return SHADER_NAMED_CONSTANTS;
    uint32_t low = 0;
    uint32_t high = SHADER_NAMED_CONSTANTS;
    while (low < high) {
        // Finds the first entry not below name. For "grView" mid runs 27, 41, 48, 51, 50, 49 and
        // low ends at 49, whose id is 1.
        const uint32_t mid = (low + high) / 2;
        if (std::strcmp(NAMED_CONSTANTS[mid].name, name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    // A name that sorts after the last entry leaves low at 54, so the bound has to be tested
    // before the table is indexed.
    if (low < SHADER_NAMED_CONSTANTS && !std::strcmp(NAMED_CONSTANTS[low].name, name))
        return NAMED_CONSTANTS[low].id;
    return SHADER_NAMED_CONSTANTS;
}

const char* Dx9ShaderConstantName(uint32_t id) {
    for (const Dx9ShaderRecordDetail::NamedConstant& c : Dx9ShaderRecordDetail::NAMED_CONSTANTS)
        if (c.id == id)
            return c.name;
    return nullptr;
}

uint32_t Dx9ShaderRecordHash(const Dx9ShaderRecord& r) {
    CHashBytes hash;
    HashBytes(&hash, r.tokens.data(), uint32_t(r.tokens.size() * 4));
    HashBytes(&hash, r.registers.data(), uint32_t(r.registers.size() * 4));
    for (const std::string& name : r.names)
        HashBytes(&hash, name.data(), uint32_t(name.size()));
    return hash.m_value;
}

bool Dx9ShaderRecordEqual(const Dx9ShaderRecord& a, const Dx9ShaderRecord& b) {
    return a.tokens == b.tokens && a.registers == b.registers && a.names == b.names;
}

// Expects a fresh record: tokens and registers are replaced, but names are appended. On false the
// record may be partly filled.
bool Dx9ShaderRecordRead(const CGrChunkReader& chunk, int64_t shader, Dx9ShaderRecord* record) {
    const uint32_t tokens = chunk.U32(shader + 8);
    // The size is widened to 64 bits first; 0x40000000 tokens times 4 would otherwise wrap to 0
    // and pass as an empty range.
    const int64_t at = chunk.Target(shader + 12, uint64_t(tokens) * 4);
    if (!tokens || at < 0)
        return false;
    record->tokens = chunk.Words(at, tokens);
    const uint32_t constants = chunk.U32(shader + 16);
    // A shader without constants is complete here, and its two offset words are not looked at.
    if (!constants)
        return true;
    const int64_t registers = chunk.Target(shader + 20, uint64_t(constants) * 4);
    const int64_t names = chunk.Target(shader + 24, uint64_t(constants) * 4);
    if (registers < 0 || names < 0)
        return false;
    record->registers = chunk.Words(registers, constants);
    for (uint32_t i = 0; i < constants; ++i) {
        const char* name = chunk.Name(names + 4 * i);
        if (!name)
            return false;
        record->names.emplace_back(Dx9ShaderConstantAlias(name));
    }
    return true;
}

const char* Dx9ShaderConstantAlias(const char* name) {
    return std::strcmp(name, "grCamera") == 0 ? "grCameraPosition" : name;
}

// Writes out only on a hit. Key 60 looks for core id 6.
bool Dx9ShaderFindItemConstant(uint32_t count, const uint8_t* constants, uint32_t key, float out[4]) {
    // Items carry the core's own constant ids; a map's key is that id past the named ones.
    if (key < SHADER_NAMED_CONSTANTS)
        return false;
    const uint32_t id = key - SHADER_NAMED_CONSTANTS;
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        uint32_t midId;
        // Records are packed 20 bytes apart in a byte array, so the id is copied out rather than
        // read through a pointer that may be misaligned.
        std::memcpy(&midId, constants + size_t(mid) * DX9_ITEM_CONSTANT_BYTES, 4);
        if (midId < id) {
            low = mid + 1;
        } else if (midId > id) {
            high = mid;
        } else {
            std::memcpy(out, constants + size_t(mid) * DX9_ITEM_CONSTANT_BYTES + 4, 16);
            return true;
        }
    }
    return false;
}
