// Test helpers of the compressor tests: hand-built compressed streams and the captured log.
#pragma once

#include "Testing/LogCapture.h"

#include "Base/Compress/CmpFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Streams assembled bit by bit outside this code base, and what the encoder makes of their data.
// 64 bytes 'a': a literal and a window match of 63 bytes at distance value 0.
inline const std::vector<uint8_t> g_cmpSixtyFourA = {
    0x06, 0x14, 0x01, 0x02, 0x08, 0x21, 0x84, 0xD0, 0x21, 0x84, 0x10, 0x42, 0x84, 0x10, 0x42, 0x08,
    0x6D, 0x90, 0x08, 0x21, 0x84, 0x10, 0x42, 0x08, 0x24, 0x42, 0x08, 0x21, 0x80, 0x42, 0x06, 0x00};
// 64 distinct bytes (i * 37 + 11) against the same 64 as old data: one delta match of 64 bytes at
// offset 0, which counts as not positive.
inline const std::vector<uint8_t> g_cmpSameAsOld = {0x14, 0x13, 0x50, 0x12, 0x10, 0x42, 0x08, 0x21, 0x42,
                                                    0x08, 0x21, 0x84, 0x08, 0x21, 0x84, 0x10, 0x21, 0x84,
                                                    0x10, 0x42, 0x84, 0x10, 0x42, 0x08, 0x24, 0x42, 0x08,
                                                    0x21, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xD0};

// Builds a stream symbol by symbol, with tables of chosen code lengths. Table slots: 0 literals
// and lengths, 1 window distances, 2 delta offsets.
class CmpTestStream {
public:
    enum { LIT = 0, DIST = 1, DELTA = 2 };

    CmpTestStream() : m_bytes(1 << 16), m_writer(m_bytes.data(), uint32_t(m_bytes.size() / 4)) {}

    void Bits(uint32_t value, uint32_t bits) { m_writer.Write(value, bits); }
    void Header(uint32_t method, uint32_t windowAdjust = CMP_WINDOW_ADJUST,
                uint32_t deltaAdjust = CMP_DELTA_ADJUST) {
        Bits(method, 4);
        Bits(windowAdjust, 4);
        if (method == CMP_METHOD_DELTA)
            Bits(deltaAdjust, 4);
    }
    // Sends the table; its codes are kept for Symbol unless the lengths over-subscribe.
    void Table(int slot, const std::vector<uint8_t>& lengths) {
        CmpWriteTable(&m_writer, lengths.data(), uint32_t(lengths.size()));
        SetCodes(slot, lengths);
    }
    // A table of count symbols where the listed ones share the code space equally (their number
    // a power of two; a single symbol gets length 0).
    void EvenTable(int slot, uint32_t count, const std::vector<uint32_t>& symbols) {
        uint8_t len = 0;
        while ((1u << len) < symbols.size())
            ++len;
        std::vector<uint8_t> lengths(count);
        for (uint32_t s : symbols)
            lengths.at(s) = len;
        Table(slot, lengths);
    }
    void Run(uint32_t runByte) { CmpWriteRun(&m_writer, runByte); }
    void BlockUnits(uint32_t units) { Bits(units - 1, 4); }
    void Symbol(int slot, uint32_t symbol) { Bits(m_codes[slot].at(symbol), m_lengths[slot].at(symbol)); }
    // A window match with the given length and distance value (0 = previous byte).
    void WindowMatch(uint32_t length, uint32_t distanceValue, uint32_t windowAdjust = CMP_WINDOW_ADJUST) {
        LengthCode(CMP_LITERALS, length - windowAdjust - 1);
        uint32_t k = DistanceCode(distanceValue);
        Symbol(DIST, k);
        Bits(distanceValue - CmpDistBase(k), CmpDistExtraBits(k));
    }
    // A delta match with the given length and signed offset from the delta position.
    void DeltaMatch(uint32_t length, int64_t offset, uint32_t deltaAdjust = CMP_DELTA_ADJUST) {
        LengthCode(CMP_WINDOW_SYMBOLS, length - deltaAdjust - 1);
        uint32_t magnitude = uint32_t(offset < 0 ? -offset : offset);
        uint32_t k = DistanceCode(magnitude);
        Symbol(DELTA, 2 * k + (offset <= 0));
        Bits(magnitude - CmpDistBase(k), CmpDistExtraBits(k));
    }
    std::vector<uint8_t> Finish() {
        m_writer.Flush();
        return std::vector<uint8_t>(m_bytes.begin(), m_bytes.begin() + m_writer.BytesStored());
    }

    static uint32_t DistanceCode(uint32_t value) {
        for (uint32_t k = CMP_MAGNITUDE_CODES; k-- > 0;)
            if (CmpDistBase(k) <= value)
                return k;
        return 0;
    }

private:
    void LengthCode(uint32_t firstSymbol, uint32_t value) {
        uint32_t i = CMP_LENGTH_CODES;
        while (CmpLengthBase(--i) > value) {
        }
        Symbol(LIT, firstSymbol + i);
        Bits(value - CmpLengthBase(i), CmpLengthExtraBits(i));
    }
    void SetCodes(int slot, const std::vector<uint8_t>& lengths) {
        uint32_t counts[CMP_MAX_CODE_BITS + 1] = {};
        for (uint8_t len : lengths)
            ++counts[len];
        m_lengths[slot] = lengths;
        m_codes[slot].assign(lengths.size(), 0);
        if (CmpCheckCodeShape(counts) != CMP_CODE_OVERSUBSCRIBED)
            CmpAssignCodes(lengths.data(), uint32_t(lengths.size()), m_codes[slot].data());
    }

    std::vector<uint8_t> m_bytes;
    CCmpBitWriter m_writer;
    std::vector<uint8_t> m_lengths[3];
    std::vector<uint32_t> m_codes[3];
};

// Collects what the log prints while it lives.
// Collects the log lines written while it exists, one per line.
class CmpLogCapture {
public:
    std::string Text() {
        std::string text;
        for (const Testing::LogLine& line : m_capture.Lines())
            text += line.text + "\n";
        return text;
    }

private:
    Testing::LogCapture m_capture;
};

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
