// Writes coded-text string files: one record per string, each a 6-byte header (record size,
// character base, bits per character code, one unused byte) and its payload, in plain UTF-16,
// packed character codes, or either enciphered with the stream cipher keyed by a security value.
// Tests, the benchmark, the fuzz corpus and the stringfile tool make every string file with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

constexpr uint32_t STRING_RECORD_HEADER_BYTES = 6;
constexpr uint32_t STRING_RECORD_MAX_BYTES = 0xFFFF;

// The text as UTF-16 (base 0, 16 bits per code). A payload of odd length cannot arise.
std::string StringRecordPlain(const std::u16string& text, uint64_t security = 0);
// Codes of bits bits: 1 to 31 stand for the fixed characters (digits 0 to 6, s t r n u m, brackets,
// punctuation, space, line feed), 32 and above for base + code - 32. Empty when a character has no
// code or the record would be too long. Base 0 with 16 bits and an even payload reads as plain.
std::string StringRecordPacked(const std::u16string& text, uint16_t base, uint8_t bits,
                               uint64_t security = 0);
// The narrowest packing of the text; plain when none fits in 16 bits.
std::string StringRecordPackedAuto(const std::u16string& text, uint64_t security = 0);
// Header fields and payload exactly as given, for damaged records.
std::string StringRecordRaw(uint16_t size, uint16_t base, uint8_t bits, const std::string& payload);
// The payload run through the stream cipher keyed by the security value, as the decoder deciphers.
std::string StringRecordEncipher(const std::string& payload, uint64_t security);

// Records one after the other, in string-index order.
class StringFileWriter {
public:
    void Add(const std::string& record) {
        m_bytes += record;
        ++m_count;
    }
    uint32_t Count() const { return m_count; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    uint32_t m_count = 0;
};

// A language's strings split into files of perFile records, the last one filled up with empty
// records.
std::vector<std::string> StringFilesSplit(const std::vector<std::string>& records, uint32_t perFile);

}  // namespace Testing
