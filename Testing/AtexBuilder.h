// Builds ATEX/ATTX texture files field by field for tests: the header, then levels made of an
// optional coded bit stream and raw plane dwords. It writes exactly what it is told, so tests can
// make both well-formed and damaged files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Testing {

// Writes fields most significant bit first into dwords, each filled from bit 31 down.
class CAtexBitWriter {
public:
    void Put(uint32_t value, uint32_t bitCount) {
        for (uint32_t i = bitCount; i-- > 0;) {
            if (m_bits % 32 == 0)
                m_dwords.push_back(0);
            m_dwords.back() |= ((value >> i) & 1) << (31 - m_bits % 32);
            ++m_bits;
        }
    }

    // Run codes: 1 for one block, 01 for 18, 00 and four bits v for 17 - v (2 to 17).
    void RunLength(uint32_t blocks) {
        if (blocks == 1) {
            Put(1, 1);
        } else if (blocks == 18) {
            Put(1, 2);
        } else {
            Put(0, 2);
            Put(17 - blocks, 4);
        }
    }

    uint32_t BitCount() const { return m_bits; }
    const std::vector<uint32_t>& Dwords() const { return m_dwords; }

private:
    std::vector<uint32_t> m_dwords;
    uint32_t m_bits = 0;
};

class CAtexBuilder {
public:
    CAtexBuilder(const char* signature, const char* fourCC, uint32_t width, uint32_t height) {
        m_bytes.insert(m_bytes.end(), signature, signature + 4);
        m_bytes.insert(m_bytes.end(), fourCC, fourCC + 4);
        Put16(width);
        Put16(height);
    }

    // A level: its header, the stream's dwords, then the raw dwords.
    void AddLevel(uint32_t flags, const CAtexBitWriter& stream, const std::vector<uint32_t>& raw) {
        m_lastLevel = m_bytes.size();
        Put32(uint32_t(8 + 4 * (stream.Dwords().size() + raw.size())));
        Put32(flags);
        for (uint32_t d : stream.Dwords())
            Put32(d);
        for (uint32_t d : raw)
            Put32(d);
    }

    // Bytes added to the end of the last level (counted in its size).
    void ExtendLastLevel(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        uint32_t size;
        std::memcpy(&size, &m_bytes[m_lastLevel], 4);
        size += uint32_t(bytes.size());
        std::memcpy(&m_bytes[m_lastLevel], &size, 4);
    }

    // Dwords after the last level, outside any level.
    void AppendRaw(const std::vector<uint32_t>& dwords) {
        for (uint32_t d : dwords)
            Put32(d);
    }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    void Put16(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    void Put32(uint32_t v) {
        Put16(v);
        Put16(v >> 16);
    }

    std::vector<uint8_t> m_bytes;
    size_t m_lastLevel = 0;
};

}  // namespace Testing
