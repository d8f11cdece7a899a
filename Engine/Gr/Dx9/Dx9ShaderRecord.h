// A compiled shader as material files carry it, read out of its chunk: its tokens and named
// constants, with the hash and equality that shader caches share them by. No Direct3D types: the
// OpenGL ES 3 back end keeps its shader entries the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CGrChunkReader;

struct Dx9ShaderRecord {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> registers;  // first register | count << 16, per named constant
    std::vector<std::string> names;
};

// Reads the record at `shader` of a chunk: word 2 the token count, word 3 the tokens' offset, word 4
// the constant count, words 5 and 6 the offsets of the register words and of the name offsets,
// every offset relative to the word that holds it. False when anything lies outside the chunk.
bool Dx9ShaderRecordRead(const CGrChunkReader& chunk, int64_t shader, Dx9ShaderRecord* record);
// The table hash over the token bytes, the register words, then the characters of every name.
uint32_t Dx9ShaderRecordHash(const Dx9ShaderRecord& record);
bool Dx9ShaderRecordEqual(const Dx9ShaderRecord& a, const Dx9ShaderRecord& b);

// Named constants 0..53; any other name is a material constant, 54 + its core id.
constexpr uint32_t SHADER_NAMED_CONSTANTS = 54;
// The id of a named constant ("gr..." names of the table), else SHADER_NAMED_CONSTANTS.
uint32_t Dx9ShaderConstantId(const char* name);

// One constant of a draw item: the core's constant id (GrMaterialConstantAdd) and four floats (20
// bytes in the record); an item's records are sorted by id.
constexpr uint32_t DX9_ITEM_CONSTANT_BYTES = 20;
// The value of a constant map's key (54 + the core's id) among an item's records (binary search
// on the core's id); false when it has none, and for the named constants below 54.
bool Dx9ShaderFindItemConstant(uint32_t count, const uint8_t* constants, uint32_t key, float out[4]);
// The name of named constant id (below 54), else null.
const char* Dx9ShaderConstantName(uint32_t id);
// The name a program's constant is known by: "grCamera", which the built-in programs name the eye's
// position by, is grCameraPosition; any other name is itself.
const char* Dx9ShaderConstantAlias(const char* name);
