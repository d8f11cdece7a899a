/*
 * Checks CBigNum arithmetic against GMP on pseudo-random operands, and its byte form, edge cases
 * and asserts against fixed values. An arithmetic test draws operands with RandomNumber, mirrors
 * them into Mpz objects, runs the same operation on both sides and compares the results as word
 * vectors through Words. Both forms list the least significant word first without leading zero
 * words, so zero is an empty vector and equal numbers give equal vectors. Several tests also write
 * a result onto one of its operands.
 */
#include "Base/Crypt/BigNum.h"
#include "Testing/Testing.h"

#include <gmp.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// GMP is the reference for every arithmetic result.
class Mpz {
public:
    Mpz() { mpz_init(m_z); }
    explicit Mpz(const CBigNum& n) : Mpz() { Set(n); }
    ~Mpz() { mpz_clear(m_z); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_ptr operator*() { return m_z; }

    void Set(const CBigNum& n) {
        uint32_t bytes;
        const uint32_t* words = n.GetData(&bytes);
        // Order -1 puts the least significant word first, 4 is the word size, and the zeros mean
        // native byte order and no unused bits. A zero number passes a count of 0, which sets m_z
        // to 0.
        mpz_import(m_z, bytes / 4, -1, 4, 0, 0, words);
    }

private:
    mpz_t m_z;
};

std::vector<uint32_t> Words(const CBigNum& n) {
    uint32_t bytes;
    const uint32_t* w = n.GetData(&bytes);
    return std::vector<uint32_t>(w, w + bytes / 4);
}

// mpz_sizeinbase reports 1 bit for zero, so one word is set aside; mpz_export then reports a count
// of 0 and the resize leaves the vector empty, matching a CBigNum of zero.
std::vector<uint32_t> Words(mpz_srcptr z) {
    std::vector<uint32_t> w((mpz_sizeinbase(z, 2) + 31) / 32);
    size_t count = 0;
    mpz_export(w.data(), &count, -1, 4, 0, 0, z);
    w.resize(count);
    return w;
}

void SetWords(CBigNum* n, const std::vector<uint32_t>& words) {
    n->SetBytes(uint32_t(words.size() * 4), words.data());
}

class BigNumTest : public ::testing::Test {
protected:
    // A number of exactly bits bits (top bit set) or, with any = true, of at most bits bits.
    void RandomNumber(CBigNum* n, uint32_t bits, bool any = false) {
        std::vector<uint32_t> w((bits + 31) / 32);
        for (auto& x : w)
            x = uint32_t(m_rng());
        // For 40 bits the second word keeps its low 8. A multiple of 32 must skip this, since the
        // mask would be 0 and clear the word.
        if (bits % 32)
            w.back() &= (1u << (bits % 32)) - 1;
        if (!any && bits)
            w.back() |= 1u << ((bits - 1) % 32);
        SetWords(n, w);
    }

    // The fixed seed repeats the same operands on each run. GoogleTest builds a new fixture per
    // test, so extra draws in one test leave the others' operands as they were.
    std::mt19937 m_rng{20240611};
};

TEST_F(BigNumTest, ByteFormIsLittleEndianAndTrimmed) {
    const uint8_t five[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    CBigNum n(5, five);
    EXPECT_EQ((std::vector<uint32_t>{0x04030201, 0x05}), Words(n));
    uint32_t bytes = 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(n.GetData(&bytes));
    ASSERT_EQ(8u, bytes);
    EXPECT_EQ(0, memcmp(five, data, 5));
    // Five bytes fill two words, so the three bytes above them must read as zero.
    EXPECT_EQ(0, data[5] | data[6] | data[7]);

    const uint8_t zeros[8] = {};
    n.SetBytes(4, zeros);
    EXPECT_EQ(0u, n.Count());
    n.GetData(&bytes);
    EXPECT_EQ(0u, bytes);

    const uint8_t highZeros[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    n.SetBytes(8, highZeros);
    EXPECT_EQ(std::vector<uint32_t>{7}, Words(n));

    n.SetBytes(0, nullptr);
    EXPECT_EQ(0u, n.Count());
    EXPECT_ASSERT(n.SetBytes(1, nullptr), "data || !bytes");
}

TEST_F(BigNumTest, ValueCopyAndSetBits) {
    CBigNum a(0u), b(0x1234u);
    EXPECT_EQ(0u, a.Count());
    EXPECT_EQ(std::vector<uint32_t>{0x1234}, Words(b));
    a.Copy(b);
    a.Copy(a);
    EXPECT_EQ(0, a.Compare(b));

    struct Case {
        uint32_t first, count;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {0, 0, {}},
        {5, 0, {}},
        {0, 1, {1}},
        {31, 1, {0x80000000}},
        {32, 1, {0, 1}},
        {4, 8, {0xFF0}},
        {30, 4, {0xC0000000, 3}},
        {0, 64, {0xFFFFFFFF, 0xFFFFFFFF}},
        {40, 40, {0, 0xFFFFFF00, 0xFFFF}},
    };
    // a is reused throughout, so each case also shows that words of the previous result are gone.
    // The last case sets bits 40 to 79: none in word 0, the upper 24 of word 1 and the lower 16 of
    // word 2.
    for (const Case& c : cases) {
        a.SetBits(c.first, c.count);
        EXPECT_EQ(c.words, Words(a)) << c.first << "+" << c.count;
    }
}

TEST_F(BigNumTest, CompareByMagnitude) {
    CBigNum a, b;
    // 2^64 against 2^64 - 1: the longer number wins although its low words are smaller.
    SetWords(&a, {0, 0, 1});
    SetWords(&b, {0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(1, a.Compare(b));
    EXPECT_EQ(-1, b.Compare(a));
    SetWords(&b, {1, 0, 1});
    EXPECT_EQ(-1, a.Compare(b));
    b.SetValue(0);
    EXPECT_EQ(1, a.Compare(b));
    a.SetValue(0);
    EXPECT_EQ(0, a.Compare(b));
}

TEST_F(BigNumTest, ShiftsMatchGmpAndRefuseWholeWords) {
    CBigNum a, r;
    Mpz za, zr;
    // Shifting 200 bits left by 31 makes 231, which takes an eighth word; shifting right by 31
    // leaves 169 and drops one of the seven.
    for (uint32_t bits : {0u, 1u, 7u, 31u}) {
        RandomNumber(&a, 200);
        za.Set(a);
        r.ShiftLeft(a, bits);
        mpz_mul_2exp(*zr, *za, bits);
        EXPECT_EQ(Words(*zr), Words(r)) << bits;
        r.ShiftRight(a, bits);
        mpz_fdiv_q_2exp(*zr, *za, bits);
        EXPECT_EQ(Words(*zr), Words(r)) << bits;
        a.ShiftLeft(a, bits);  // in place
        // za still holds the value a had before the shift.
        mpz_mul_2exp(*zr, *za, bits);
        EXPECT_EQ(Words(*zr), Words(a)) << bits;
    }
    EXPECT_ASSERT(r.ShiftLeft(a, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERT(r.ShiftRight(a, 32), "b < 8 * sizeof(Val)");
}

TEST_F(BigNumTest, MultiplyAndSquareMatchGmp) {
    CBigNum a, b, r;
    Mpz za, zb, zr;
    const uint32_t sizes[] = {1, 31, 32, 33, 64, 100, 512, 1024, 2049, 4100};
    for (uint32_t sa : sizes) {
        for (uint32_t sb : {1u, 32u, 95u, 512u, 3000u}) {
            RandomNumber(&a, sa);
            RandomNumber(&b, sb);
            za.Set(a);
            zb.Set(b);
            r.Multiply(a, b);
            mpz_mul(*zr, *za, *zb);
            EXPECT_EQ(Words(*zr), Words(r)) << sa << "x" << sb;
        }
        r.Square(a);
        mpz_mul(*zr, *za, *za);
        EXPECT_EQ(Words(*zr), Words(r)) << sa << "^2";
    }
    // All-ones words carry as far as they can.
    a.SetBits(0, 1024);
    za.Set(a);
    r.Square(a);
    mpz_mul(*zr, *za, *za);
    EXPECT_EQ(Words(*zr), Words(r));
    r.Multiply(a, a);
    EXPECT_EQ(Words(*zr), Words(r));

    // Results onto an operand.
    RandomNumber(&a, 300);
    RandomNumber(&b, 200);
    za.Set(a);
    zb.Set(b);
    a.Multiply(a, b);
    mpz_mul(*zr, *za, *zb);
    EXPECT_EQ(Words(*zr), Words(a));
    // zb still matches b, as the product above went into a.
    b.Square(b);
    mpz_mul(*zr, *zb, *zb);
    EXPECT_EQ(Words(*zr), Words(b));

    b.SetValue(0);
    r.Multiply(a, b);
    EXPECT_EQ(0u, r.Count());
    r.Square(b);
    EXPECT_EQ(0u, r.Count());
}

TEST_F(BigNumTest, DivideMatchesGmp) {
    CBigNum n, d, q, r;
    Mpz zn, zd, zq, zr;
    struct Sizes {
        uint32_t num, den;
    };
    const Sizes sizes[] = {{64, 32},     {1024, 512}, {1024, 1}, {1000, 999}, {512, 512},
                           {2048, 1024}, {4200, 700}, {33, 32},  {100, 60}};
    for (const Sizes& s : sizes) {
        for (int round = 0; round < 8; ++round) {
            RandomNumber(&n, s.num);
            // Rounds shorten the divisor by 0, 3, 6 or 9 bits to move its top bit within the word:
            // 512, 509, 506, 503. Divisors of 8 bits or fewer keep their length, as the unsigned
            // subtraction would wrap for 1.
            RandomNumber(&d, s.den - (round & 3) * (s.den > 8 ? 3 : 0));
            zn.Set(n);
            zd.Set(d);
            CBigNum::Divide(n, d, &r, &q);
            mpz_fdiv_qr(*zq, *zr, *zn, *zd);
            EXPECT_EQ(Words(*zq), Words(q)) << s.num << "/" << s.den;
            EXPECT_EQ(Words(*zr), Words(r)) << s.num << "/" << s.den;
        }
    }
}

TEST_F(BigNumTest, DivideByDivisorWithAllOnesTopWord) {
    // The quotient estimate divides by the top word plus one, which does not fit in a word here.
    CBigNum n, d, q, r;
    Mpz zn, zd, zq, zr;
    for (uint32_t words : {1u, 2u, 16u}) {
        std::vector<uint32_t> dw(words);
        for (auto& x : dw)
            x = uint32_t(m_rng());
        dw.back() = 0xFFFFFFFF;
        SetWords(&d, dw);
        // The quotient runs from 0 or 1 at equal lengths to one longer than the divisor; a
        // one-word divisor meets numerators of 32, 33, 64 and 113 bits.
        for (uint32_t bits : {32 * words, 32 * words + 1, 64 * words, 96 * words + 17}) {
            RandomNumber(&n, bits);
            zn.Set(n);
            zd.Set(d);
            CBigNum::Divide(n, d, &r, &q);
            mpz_fdiv_qr(*zq, *zr, *zn, *zd);
            EXPECT_EQ(Words(*zq), Words(q)) << bits << "/" << words;
            EXPECT_EQ(Words(*zr), Words(r)) << bits << "/" << words;
        }
    }
    // The largest remainder pattern: numerator all ones.
    n.SetBits(0, 512);
    d.SetBits(0, 256);
    // 2^512 - 1 is (2^256 - 1)(2^256 + 1), so the division is exact and the remainder must have no
    // words.
    CBigNum::Divide(n, d, &r, &q);
    zn.Set(n);
    zd.Set(d);
    mpz_fdiv_qr(*zq, *zr, *zn, *zd);
    EXPECT_EQ(Words(*zq), Words(q));
    EXPECT_EQ(Words(*zr), Words(r));
}

TEST_F(BigNumTest, DivideEdgeCases) {
    CBigNum n, d, q, r;
    // Smaller numerator: quotient 0, remainder the numerator.
    RandomNumber(&n, 100);
    // With its top bit set, a 101-bit number exceeds any 100-bit one.
    RandomNumber(&d, 101);
    CBigNum::Divide(n, d, &r, &q);
    EXPECT_EQ(0u, q.Count());
    EXPECT_EQ(0, r.Compare(n));

    // Either result may be left out; results may land on the operands.
    RandomNumber(&n, 700);
    RandomNumber(&d, 250);
    Mpz zn(n), zd(d), zq, zr;
    mpz_fdiv_qr(*zq, *zr, *zn, *zd);
    CBigNum::Divide(n, d, nullptr, &q);
    EXPECT_EQ(Words(*zq), Words(q));
    CBigNum::Divide(n, d, &r, nullptr);
    EXPECT_EQ(Words(*zr), Words(r));
    CBigNum n2, d2;
    n2.Copy(n);
    d2.Copy(d);
    // The remainder replaces the numerator and the quotient the denominator, so neither may be
    // overwritten while its old value is still needed.
    CBigNum::Divide(n2, d2, &n2, &d2);
    EXPECT_EQ(Words(*zr), Words(n2));
    EXPECT_EQ(Words(*zq), Words(d2));

    CBigNum zero;
    EXPECT_ASSERT(CBigNum::Divide(n, zero, &r, &q), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERT(CBigNum::Divide(n, d, &r, &r), "instance != remainder");
}

TEST_F(BigNumTest, ReduceNeedsANormalisedModulus) {
    CBigNum v, m, r;
    RandomNumber(&v, 1024);
    RandomNumber(&m, 512);
    Mpz zv(v), zm(m), zr;
    mpz_fdiv_r(*zr, *zv, *zm);
    r.Reduce(v, m);
    EXPECT_EQ(Words(*zr), Words(r));
    v.Reduce(v, m);
    EXPECT_EQ(Words(*zr), Words(v));

    // The top bit of a 500-bit number is bit 19 of word 15, not bit 31, so this modulus is
    // refused.
    RandomNumber(&m, 500);
    EXPECT_ASSERT(r.Reduce(v, m), "MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1");
}

TEST_F(BigNumTest, ModExpMatchesGmpPowm) {
    CBigNum base, exp, mod, r;
    Mpz zb, ze, zm, zr;
    struct Case {
        uint32_t modBits, expBits;
        int rounds;
    };
    // The key exchange's sizes first, then odd lengths and tiny moduli.
    const Case cases[] = {{512, 512, 12}, {1024, 1024, 4}, {1024, 160, 4}, {509, 512, 4},
                          {33, 64, 8},    {32, 31, 8},     {2, 40, 4},     {96, 1, 4}};
    for (const Case& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            // Odd rounds allow shorter moduli, which can come out as zero; 7 then takes its place
            // because a zero modulus asserts.
            RandomNumber(&mod, c.modBits, round & 1);
            if (!mod.Count())
                mod.SetValue(7);
            // Rounds 2, 5, 8 and 11 allow a base up to 40 bits longer than the modulus, so ModExp
            // also meets bases it has to reduce.
            RandomNumber(&base, c.modBits + (round % 3 == 2 ? 40 : 0), true);
            RandomNumber(&exp, c.expBits, true);
            zb.Set(base);
            ze.Set(exp);
            zm.Set(mod);
            r.ModExp(base, exp, mod);
            mpz_powm(*zr, *zb, *ze, *zm);
            // Exponent 0 under modulus 1 is the one pair not compared with GMP.
            if (!exp.Count() && mod.Count() == 1 && mod[0] == 1)
                continue;
            EXPECT_EQ(Words(*zr), Words(r)) << c.modBits << " bits, round " << round;
        }
    }
}

// Odd moduli take the Montgomery form (unrolled for 512 and 1024 bits): word counts around its limb pairs,
// exponents around each window width's edges, and bases at the ends of the range, against GMP.
TEST_F(BigNumTest, ModExpOddModuliAtLimbAndWindowEdges) {
    CBigNum base, exp, mod, r;
    Mpz zb, ze, zm, zr;
    for (uint32_t modBits : {3u, 32u, 33u, 64u, 65u, 96u, 480u, 512u, 544u, 1024u, 1056u}) {
        for (uint32_t expBits : {1u, 2u, 24u, 25u, 96u, 97u, 768u, 769u}) {
            RandomNumber(&mod, modBits);
            auto modWords = Words(mod);
            modWords[0] |= 1;
            SetWords(&mod, modWords);
            RandomNumber(&exp, expBits);
            for (int which = 0; which < 4; ++which) {
                if (which == 0)
                    RandomNumber(&base, modBits + 33, true);  // above the modulus
                else if (which == 1)
                    base.SetValue(1);
                else if (which == 2)
                    base.SetValue(0);
                else
                    SetWords(&base, [&] {
                        // The modulus less one is congruent to -1, so the power is 1 for an even
                        // exponent and this same number again for an odd one.
                        auto w = Words(mod);
                        w[0] -= 1;  // the modulus less one: its low bit is set, so no borrow
                        return w;
                    }());
                zb.Set(base);
                ze.Set(exp);
                zm.Set(mod);
                r.ModExp(base, exp, mod);
                mpz_powm(*zr, *zb, *ze, *zm);
                // ASSERT_EQ ends the test at the first mismatch instead of going through the rest
                // of the 352 combinations.
                ASSERT_EQ(Words(*zr), Words(r)) << modBits << " " << expBits << " " << which;
            }
        }
    }
}

TEST_F(BigNumTest, ModExpEdgeCasesAndAliasing) {
    CBigNum base, exp, mod, r;
    RandomNumber(&mod, 512);
    RandomNumber(&base, 512, true);
    r.ModExp(base, exp, mod);  // exponent zero
    EXPECT_EQ(std::vector<uint32_t>{1}, Words(r));
    exp.SetValue(5);
    CBigNum zeroBase;
    r.ModExp(zeroBase, exp, mod);
    EXPECT_EQ(0u, r.Count());

    // A generator of 2 raised to a 512-bit exponent, as the key exchange does, with every operand
    // in turn also being the result.
    base.SetValue(2);
    RandomNumber(&exp, 512);
    Mpz zb(base), ze(exp), zm(mod), zr;
    mpz_powm(*zr, *zb, *ze, *zm);
    const std::vector<uint32_t> expected = Words(*zr);
    CBigNum t;
    // t is filled again before each call, since the result replaces the operand it held.
    t.Copy(base);
    t.ModExp(t, exp, mod);
    EXPECT_EQ(expected, Words(t));
    t.Copy(exp);
    t.ModExp(base, t, mod);
    EXPECT_EQ(expected, Words(t));
    t.Copy(mod);
    t.ModExp(base, exp, t);
    EXPECT_EQ(expected, Words(t));

    CBigNum zero;
    EXPECT_ASSERT(r.ModExp(base, exp, zero), "b.Count() && b[b.Count() - 1]");
}

TEST_F(BigNumTest, RandomIsRepeatableAndAdvancesTheSeed) {
    const std::vector<uint32_t> seedWords = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    CBigNum seed1, seed2, a, b;
    SetWords(&seed1, seedWords);
    SetWords(&seed2, seedWords);
    a.Random(512, &seed1);
    b.Random(512, &seed2);
    EXPECT_LE(a.Count(), 16u);
    // 512 bits are 16 words, but a zero top word would be dropped, so 15 is accepted too.
    EXPECT_GE(a.Count(), 15u);
    EXPECT_EQ(Words(a), Words(b));
    EXPECT_EQ(Words(seed1), Words(seed2));
    EXPECT_NE(seedWords, Words(seed1));

    b.Random(512, &seed1);
    EXPECT_NE(Words(a), Words(b));

    // Three words of a five-word seed: the next call starts with the fourth, which is untouched.
    SetWords(&seed1, seedWords);
    a.Random(96, &seed1);
    std::vector<uint32_t> advanced = Words(seed1);
    ASSERT_EQ(5u, advanced.size());
    EXPECT_EQ(0x44444444u, advanced[0]);
    EXPECT_EQ(0x55555555u, advanced[1]);

    // The top word is masked to the bits asked for.
    for (uint32_t bits : {1u, 17u, 40u, 64u, 100u}) {
        a.Random(bits, &seed1);
        EXPECT_LE(a.Count(), (bits + 31) / 32);
        // The bound applies only if the top word survived trimming and is partly used: 40 bits
        // give a second word below 256, while 64 bits have no partial word.
        if (a.Count() == (bits + 31) / 32 && bits % 32) {
            EXPECT_LT(a[a.Count() - 1], 1u << (bits % 32)) << bits;
        }
    }
    a.Random(0, &seed1);
    EXPECT_EQ(0u, a.Count());

    CBigNum empty;
    // A seed with no words is accepted and must still yield the bits asked for.
    a.Random(64, &empty);
    EXPECT_EQ(2u, a.Count());
    EXPECT_ASSERT(a.Random(64, &a), "seed != this");
}

TEST_F(BigNumTest, RandomOutputIsPinned) {
    // Both sides of a key exchange draw the same exponent from the same seed, so the generator's
    // output may never change: three words from a two-word seed, wrapping onto the first word.
    CBigNum seed, r;
    SetWords(&seed, {0x12345678, 0x9ABCDEF0});
    // Three draws from two words end one word past the start, so the new seed begins with the
    // former second word, altered.
    r.Random(96, &seed);
    EXPECT_EQ((std::vector<uint32_t>{0xC728E12F, 0x836F5EAD, 0xD8FC2B74}), Words(r));
    EXPECT_EQ((std::vector<uint32_t>{0x29DA836F, 0x287CD8FC}), Words(seed));
}

TEST_F(BigNumTest, TrimDropsLeadingZeroWords) {
    CBigNum a;
    SetWords(&a, {5, 0, 0, 9});
    // Keeping three words leaves 5, 0, 0, and dropping the zeros leaves one, which is why Trim(2)
    // and a[1] are out of range afterwards.
    a.Trim(3);
    EXPECT_EQ(std::vector<uint32_t>{5}, Words(a));
    EXPECT_ASSERT(a.Trim(2), "count <= Count()");
    EXPECT_ASSERT(a[1], "index < m_count");
}

TEST(MemCopyWords, CopiesForward) {
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    // Copying from the last word down would overwrite words 2 and 3 before they are read and give
    // 5, 6, 5, 6, 5, 6.
    MemCopyWords(words, words + 2, 4);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 6, 5, 6}), std::vector<uint32_t>(words, words + 6));
}

}  // namespace
