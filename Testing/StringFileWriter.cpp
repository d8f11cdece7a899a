/*
 * Encodes strings into the records of a string file. The plain and packed forms each build a
 * payload and pass it to Record, which checks the length, enciphers on request and adds the header
 * through StringRecordRaw. The automatic form only chooses a base and a width, then calls one of
 * the other two. An empty result means the text could not be encoded; a valid empty text still
 * yields a 6-byte header.
 */
#include "Testing/StringFileWriter.h"

#include "Base/Crypt/Crypt.h"

namespace Testing {

namespace {

// The characters codes 1 to 31 stand for.
constexpr char16_t s_fixedChars[32] = {
    0,   '0', '1', '2', '3', '4', '5', '6', 's', 't',  'r', 'n', 'u', 'm', '(', ')',
    '[', ']', '<', '>', '%', '#', '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n',
};
// Codes below this are fixed characters or the end mark 0, so the base character itself gets code
// 32.
constexpr uint32_t FIXED_CODES = 32;
// The narrowest width that holds every fixed code, the highest being 31.
constexpr uint32_t MIN_PACKED_BITS = 5;
constexpr uint32_t MAX_BITS = 16;

uint32_t FixedCode(char16_t ch) {
    for (uint32_t code = 1; code < FIXED_CODES; ++code)
        if (s_fixedChars[code] == ch)
            return code;
    return 0;
}

void PutLe16(std::string* out, uint32_t value) {
    out->push_back(char(value & 0xFF));
    out->push_back(char((value >> 8) & 0xFF));
}

std::string Record(uint16_t base, uint8_t bits, const std::string& payload, uint64_t security) {
    // The size field has 16 bits and counts the header, so a payload may have at most 65529 bytes.
    // Testing before enciphering is enough, because a stream cipher keeps the length.
    if (payload.size() + STRING_RECORD_HEADER_BYTES > STRING_RECORD_MAX_BYTES)
        return std::string();
    const std::string body = security ? StringRecordEncipher(payload, security) : payload;
    return StringRecordRaw(uint16_t(body.size() + STRING_RECORD_HEADER_BYTES), base, bits, body);
}

}  // namespace

// The size is written as given and not compared with the payload, which lets a test make the two
// disagree.
std::string StringRecordRaw(uint16_t size, uint16_t base, uint8_t bits, const std::string& payload) {
    std::string record;
    PutLe16(&record, size);
    PutLe16(&record, base);
    record.push_back(char(bits));
    record.push_back(0);
    return record + payload;
}

std::string StringRecordEncipher(const std::string& payload, uint64_t security) {
    uint8_t securityBytes[8];
    for (uint32_t i = 0; i < 8; ++i)
        securityBytes[i] = uint8_t(security >> (8 * i));
    TArray<uint8_t> material;
    CryptDeriveKey(CRYPT_RC4, sizeof(securityBytes), securityBytes, &material);
    // The key is made anew for each payload, so the key stream restarts with every record and
    // records can be deciphered in any order.
    HCryptKey key = CryptKeyCreate(CRYPT_RC4, material.Count(), material.Ptr());
    TArray<uint8_t> out;
    CryptKeyProcess(key, &out, uint32_t(payload.size()), payload.data());
    CryptKeyClose(key);
    return std::string(reinterpret_cast<const char*>(out.Ptr()), out.Count());
}

std::string StringRecordPlain(const std::u16string& text, uint64_t security) {
    std::string payload;
    for (char16_t ch : text)
        PutLe16(&payload, ch);
    return Record(0, MAX_BITS, payload, security);
}

// Codes are packed from the low bits up. With 5 bits, "01" has codes 1 and 2: the window becomes 1
// + (2 << 5) = 0x41, that byte goes out, and the 2 bits left over make a final zero byte.
std::string StringRecordPacked(const std::u16string& text, uint16_t base, uint8_t bits, uint64_t security) {
    if (bits < 1 || bits > MAX_BITS)
        return std::string();
    std::string payload;
    uint32_t window = 0;
    uint32_t windowBits = 0;
    for (char16_t ch : text) {
        uint32_t code = FixedCode(ch);
        if (!code) {
            // With base 'A', 'C' becomes 67 - 65 + 32 = 34 and needs 6 bits. A character below the
            // base would wrap around, hence the comparison that follows.
            code = uint32_t(ch) - base + FIXED_CODES;
            if (ch < base || code >> bits)
                return std::string();
        } else if (code >> bits) {
            // Fixed characters can fail too when bits is below 5: the space has code 27.
            return std::string();
        }
        // At most 7 bits are left from the previous character, so with 16 new ones the window
        // never needs more than 23 of its 32 bits.
        window |= code << windowBits;
        windowBits += bits;
        while (windowBits >= 8) {
            payload.push_back(char(window & 0xFF));
            window >>= 8;
            windowBits -= 8;
        }
    }
    // The zero bits that follow end the text.
    if (windowBits)
        payload.push_back(char(window & 0xFF));
    return Record(base, bits, payload, security);
}

std::string StringRecordPackedAuto(const std::u16string& text, uint64_t security) {
    uint32_t low = 0xFFFF, high = 0;
    for (char16_t ch : text) {
        if (FixedCode(ch))
            continue;
        low = ch < low ? ch : low;
        high = ch > high ? ch : high;
    }
    // Only characters outside the fixed table set the range. For "Cab", low is 67 and high 98, so
    // the top code is 98 - 67 + 32 = 63 and 6 bits do. Text of fixed characters alone takes base 0
    // and 5 bits.
    const uint16_t base = low <= high ? uint16_t(low) : 0;
    const uint32_t topCode = low <= high ? high - low + FIXED_CODES : FIXED_CODES - 1;
    uint32_t bits = MIN_PACKED_BITS;
    while (bits <= MAX_BITS && (topCode >> bits))
        ++bits;
    // Base 0 with 16 bits is the mark of plain text, so packed codes must not be written under it.
    if (bits > MAX_BITS || (!base && bits == MAX_BITS))
        return StringRecordPlain(text, security);
    return StringRecordPacked(text, base, uint8_t(bits), security);
}

std::vector<std::string> StringFilesSplit(const std::vector<std::string>& records, uint32_t perFile) {
    std::vector<std::string> files;
    // A step of 0 would keep the loop below from advancing.
    if (!perFile)
        return files;
    for (size_t first = 0; first < records.size(); first += perFile) {
        StringFileWriter writer;
        // Five records at four per file make two files, the second padded with three empty
        // records, so each file holds the same number and a string's index still gives its file.
        for (size_t i = first; i < first + perFile; ++i)
            writer.Add(i < records.size() ? records[i] : StringRecordPlain(u""));
        files.push_back(writer.Bytes());
    }
    return files;
}

}  // namespace Testing
