// One input of the decompressor's fuzz target, shared with the generator of its seed corpus:
//   byte 0      bit 0 set: the stream is decoded against old data
//   bytes 1-3   output bytes, little-endian (at most FUZZ_MAX_OUTPUT)
//   bytes 4-5   old data bytes, little-endian: a prefix of FuzzOldData()
//   then        the compressed stream
#pragma once

#include "Testing/SampleData.h"

#include <algorithm>
#include <cstdint>
#include <vector>

constexpr uint32_t FUZZ_HEADER_BYTES = 6;
constexpr uint32_t FUZZ_MAX_OUTPUT = 1 << 17;
constexpr uint32_t FUZZ_MAX_OLD = 0xFFFF;

// The old version every delta input refers to.
inline const std::vector<uint8_t>& FuzzOldData() {
    static const std::vector<uint8_t> s_old = Testing::SampleText(FUZZ_MAX_OLD, 0x01D);
    return s_old;
}

inline std::vector<uint8_t> FuzzMakeInput(bool withOld, uint32_t outputBytes, uint32_t oldBytes,
                                          const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> input(FUZZ_HEADER_BYTES + stream.size());
    input[0] = withOld ? 1 : 0;
    for (uint32_t i = 0; i < 3; ++i)
        input[1 + i] = uint8_t(outputBytes >> (8 * i));
    input[4] = uint8_t(oldBytes);
    input[5] = uint8_t(oldBytes >> 8);
    std::copy(stream.begin(), stream.end(), input.begin() + FUZZ_HEADER_BYTES);
    return input;
}
