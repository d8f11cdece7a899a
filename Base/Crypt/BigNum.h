// Unsigned integers of any length for the modular-exponentiation key exchange: load and store
// little-endian byte forms, multiply, divide, reduce, raise to a power modulo a number, and draw
// pseudo-random bits from a seed number.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Copies count 32-bit words forward (dst below src may overlap).
void MemCopyWords(uint32_t* dst, const uint32_t* src, uint32_t count);

class CBigNum {
public:
    using Val = uint32_t;

    CBigNum();
    explicit CBigNum(Val value);
    CBigNum(uint32_t bytes, const void* data);
    ~CBigNum();
    CBigNum(const CBigNum&) = delete;
    CBigNum& operator=(const CBigNum&) = delete;

    uint32_t Count() const { return m_count; }
    Val operator[](uint32_t index) const;

    void Copy(const CBigNum& source);
    void SetValue(Val value);
    // Least significant byte first; leading zero words are dropped.
    void SetBytes(uint32_t bytes, const void* data);
    // The words, least significant first; *bytes receives 4 x Count().
    const Val* GetData(uint32_t* bytes) const;
    // count one-bits from bit first upwards.
    void SetBits(uint32_t first, uint32_t count);

    // 1, 0 or -1 as this is above, equal to or below other.
    int Compare(const CBigNum& other) const;
    // Shifts by 0 to 31 bits.
    void ShiftLeft(const CBigNum& source, uint32_t bits);
    void ShiftRight(const CBigNum& source, uint32_t bits);

    void Multiply(const CBigNum& a, const CBigNum& b);
    void Square(const CBigNum& a);
    // Long division; either result may be null. The denominator must not be zero.
    static void Divide(const CBigNum& numerator, const CBigNum& denominator, CBigNum* remainder,
                       CBigNum* quotient);
    // this = value mod modulus, for a modulus whose top bit is set.
    void Reduce(const CBigNum& value, const CBigNum& modulus);
    // this = base ^ exponent mod modulus.
    void ModExp(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);

    // bitCount pseudo-random bits drawn from seed, which advances so that the next call differs.
    void Random(uint32_t bitCount, CBigNum* seed);

    // Keeps the low count words, then drops leading zero words.
    void Trim(uint32_t count);

private:
    template <uint32_t>
    friend class TBigNumStack;

    // Borrowed storage: words in memory the number does not own.
    CBigNum(Val* storage, uint32_t alloc);

    // ModExp over division, for operands that are not the result.
    void ModExpDivide(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);

    Val* Reserve(uint32_t words);
    // Checks a shift count; a shift by 0 or of zero copies, and returns true.
    bool ShiftIsCopy(const CBigNum& source, uint32_t b);
    void Normalize();

    Val* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
    uint32_t m_chunk = ARRAY_DEFAULT_CHUNK;
    bool m_borrowed = false;
};
