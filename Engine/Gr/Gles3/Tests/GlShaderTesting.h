// Token words for the shader tests: registers, declarations and versions written by hand, and the
// translation of a stream to its text.
#pragma once

#include "Engine/Gr/Gles3/GlShaderInt.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A declaration of usage u, index i: the instruction and its usage word (the register follows).
#define GL_SHADER_DCL(u, i) 31u, (0x80000000u | uint32_t(u) | (uint32_t(i) << 16))

namespace GlShaderTesting {

// The high half tells pixel (0xFFFF) from vertex (0xFFFE) words; the low half holds major and
// minor version, so 0x0104 is 1.4.
constexpr uint32_t PS_1_1 = 0xFFFF0101;
constexpr uint32_t PS_1_4 = 0xFFFF0104;
constexpr uint32_t PS_2_0 = 0xFFFF0200;
constexpr uint32_t PS_3_0 = 0xFFFF0300;
constexpr uint32_t VS_1_1 = 0xFFFE0101;
constexpr uint32_t VS_2_0 = 0xFFFE0200;
constexpr uint32_t VS_3_0 = 0xFFFE0300;
constexpr uint32_t END = 0x0000FFFF;
// Sits just above the four write mask bits, so it goes in through the extra argument of D.
constexpr uint32_t SAT = 1u << 20;

constexpr uint32_t T_TEMP = 0, T_INPUT = 1, T_CONST = 2, T_TEX = 3, T_RAST = 4, T_ATTR = 5, T_TEXOUT = 6,
                   T_INT = 7, T_COLOR = 8, T_SAMPLER = 10, T_MISC = 17;

// The type is split: its low three bits go to bits 28 to 30 and the next two to bits 11 and 12.
// R(T_SAMPLER, 0) gives 0xA0000800, since 10 is 2 plus 8. The number n is not masked, so it must
// stay below 0x800 to leave the type bits alone.
constexpr uint32_t R(uint32_t type, uint32_t n) {
    return 0x80000000u | ((type & 7) << 28) | ((type & 0x18) << 8) | n;
}
// A destination register; mask bit 0 is x and bit 3 is w, so the default writes all four.
constexpr uint32_t D(uint32_t type, uint32_t n, uint32_t mask = 0xF, uint32_t extra = 0) {
    return R(type, n) | (mask << 16) | extra;
}
// A source register. The swizzle takes two bits per component from x up, so 0xE4 (3, 2, 1, 0 from
// the top) leaves the order unchanged. A mod above 15 would run into the type bits.
constexpr uint32_t S(uint32_t type, uint32_t n, uint32_t swizzle = 0xE4, uint32_t mod = 0) {
    return R(type, n) | (swizzle << 16) | (mod << 24);
}
inline uint32_t Bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

using Named = std::vector<std::pair<const char*, uint32_t>>;

// The result points into tokens, names and registers and owns nothing, so all three must outlive
// it. Both vectors are filled before their data pointers are taken, because a push_back may move
// the storage.
inline GlShaderSource Source(const std::vector<uint32_t>& tokens, uint32_t fvf, const Named& named,
                             std::vector<const char*>* names, std::vector<uint32_t>* registers) {
    for (const auto& [name, reg] : named) {
        names->push_back(name);
        registers->push_back(reg);
    }
    GlShaderSource source;
    source.tokens = tokens.data();
    source.tokenCount = uint32_t(tokens.size());
    source.constantCount = uint32_t(named.size());
    source.names = names->data();
    source.registers = registers->data();
    source.vertexFormat = fvf;
    return source;
}

// The text of a stream that must translate.
inline std::string Text(const std::vector<uint32_t>& tokens, uint32_t fvf = GR_FVF_POSITION,
                        const Named& named = {}) {
    std::vector<const char*> names;
    std::vector<uint32_t> registers;
    std::string text;
    if (!GlShaderGlslText(Source(tokens, fvf, named, &names, &registers), &text))
        return "(translation failed)";
    return text;
}

// A material shader record: header words, tokens, register words, name offsets and names.
inline std::vector<uint8_t> ShaderRecordBytes(const std::vector<uint32_t>& tokens, const Named& named = {}) {
    // Word 0 stays zero. Offsets count from the byte position of the word that holds them: word 3
    // lies at byte 12 and the tokens start at byte 28, so it holds 16.
    std::vector<uint32_t> words(7, 0);
    words[2] = uint32_t(tokens.size());
    words[3] = uint32_t(words.size() * 4 - 12);
    words.insert(words.end(), tokens.begin(), tokens.end());
    words[4] = uint32_t(named.size());
    words[5] = uint32_t(words.size() * 4 - 20);
    for (const auto& n : named)
        words.push_back(n.second);
    const uint32_t table = uint32_t(words.size());
    words[6] = table * 4 - 24;
    // Room for the name offsets, which are known once the names are appended below.
    words.resize(words.size() + named.size());
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < named.size(); ++i) {
        const uint32_t at = uint32_t(bytes.size());
        // Measured from this table entry, not from the start of the record.
        words[table + i] = at - (table + uint32_t(i)) * 4;
        bytes.insert(bytes.end(), named[i].first, named[i].first + std::strlen(named[i].first) + 1);
    }
    while (bytes.size() % 4)
        bytes.push_back(0);
    // The size leaves out the first two words. The words are copied in last, when the offsets are
    // final; they end where the names begin.
    words[1] = uint32_t(bytes.size() - 8);
    std::memcpy(bytes.data(), words.data(), words.size() * 4);
    return bytes;
}

}  // namespace GlShaderTesting
