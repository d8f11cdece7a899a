#include "Base/Crypt/BigNum.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <x86intrin.h>
#include <bit>
#include <cstring>

using Val = CBigNum::Val;

namespace {

constexpr uint32_t VAL_BITS = 8 * sizeof(Val);

// Folded into the seed words on the first pass of Random, so that a seed of small words does not
// start the generator from a small state.
constexpr Val RANDOM_SEED_MASK = 0x6C3E91B5;

// -1, 0 or 1 over two word strings of the same length.
int CompareWords(const Val* a, const Val* b, uint32_t count) {
    for (uint32_t i = count; i--;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// The word loops run over pairs of words: on this little-endian machine two adjacent words are
// one 64-bit limb, which halves the multiplies and the carry steps.
using Limb = uint64_t;
using Wide = unsigned __int128;
static_assert(std::endian::native == std::endian::little);

inline Limb LoadLimb(const Val* p) {
    Limb v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreLimb(Val* p, Limb v) {
    memcpy(p, &v, sizeof(v));
}

// Limbs of a word string, on the stack while they fit; the top limb's upper half is zero when the
// word count is odd.
class CLimbs {
public:
    CLimbs(const Val* words, uint32_t count) : CLimbs((count + 1) / 2) {
        m_limbs[m_count - 1] = 0;
        memcpy(m_limbs, words, count * sizeof(Val));
    }
    explicit CLimbs(uint32_t limbs) : m_count(limbs ? limbs : 1) {
        m_limbs = m_count <= STACK_LIMBS
                      ? m_stack
                      : static_cast<Limb*>(MemAlloc(m_count * sizeof(Limb), 0, __FILE__, __LINE__));
    }
    ~CLimbs() {
        if (m_limbs != m_stack)
            MemFree(m_limbs);
    }
    CLimbs(const CLimbs&) = delete;
    CLimbs& operator=(const CLimbs&) = delete;

    Limb* Get() { return m_limbs; }
    uint32_t Count() const { return m_count; }

private:
    static constexpr uint32_t STACK_LIMBS = 72;
    Limb m_stack[STACK_LIMBS];
    Limb* m_limbs;
    uint32_t m_count;
};

// The limb loops take their length from N where it is given, so that the Montgomery forms for
// the key exchange's sizes unroll completely.
#define BIGNUM_LIMBS(n) (N ? N : (n))

// r[0..n) = a[0..n) * b; returns the limb carried out.
template <uint32_t N = 0>
inline Limb MulLimb(Limb* r, const Limb* a, uint32_t n, Limb b) {
    Limb carry = 0;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < BIGNUM_LIMBS(n); ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> 64);
    }
    return carry;
}

// r[0..n) += a[0..n) * b; returns the limb carried out.
template <uint32_t N = 0>
inline Limb AddMulLimb(Limb* r, const Limb* a, uint32_t n, Limb b) {
    Limb carry = 0;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < BIGNUM_LIMBS(n); ++i) {
        const Wide t = static_cast<Wide>(a[i]) * b + r[i] + carry;
        r[i] = static_cast<Limb>(t);
        carry = static_cast<Limb>(t >> 64);
    }
    return carry;
}

// r[0..an+bn) = a * b (schoolbook); r overlaps neither operand.
template <uint32_t N = 0>
void MulLimbs(Limb* r, const Limb* a, uint32_t an, const Limb* b, uint32_t bn) {
    r[BIGNUM_LIMBS(an)] = MulLimb<N>(r, a, an, b[0]);
#pragma GCC unroll 16
    for (uint32_t i = 1; i < BIGNUM_LIMBS(bn); ++i)
        r[BIGNUM_LIMBS(an) + i] = AddMulLimb<N>(r + i, a, an, b[i]);
}

// r[0..2n) = a * a; every cross product is formed once and doubled.
template <uint32_t N = 0>
void SqrLimbs(Limb* r, const Limb* a, uint32_t count) {
    const uint32_t n = BIGNUM_LIMBS(count);
    r[0] = 0;
    r[2 * n - 1] = 0;
    if (n > 1) {
        r[n] = MulLimb(r + 1, a + 1, n - 1, a[0]);
#pragma GCC unroll 16
        for (uint32_t i = 1; i + 1 < n; ++i)
            r[n + i] = AddMulLimb(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    }
    Limb top = 0;
#pragma GCC unroll 32
    for (uint32_t i = 0; i < 2 * n; ++i) {
        const Limb w = r[i];
        r[i] = (w << 1) | top;
        top = w >> 63;
    }
    Limb carry = 0;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < n; ++i) {
        const Wide sq = static_cast<Wide>(a[i]) * a[i];
        const Wide lo = static_cast<Wide>(r[2 * i]) + static_cast<Limb>(sq) + carry;
        r[2 * i] = static_cast<Limb>(lo);
        const Wide hi =
            static_cast<Wide>(r[2 * i + 1]) + static_cast<Limb>(sq >> 64) + static_cast<Limb>(lo >> 64);
        r[2 * i + 1] = static_cast<Limb>(hi);
        carry = static_cast<Limb>(hi >> 64);
    }
}

// r[0..an+bn) = a * b over words; r overlaps neither operand.
void MulWords(Val* r, const Val* a, uint32_t an, const Val* b, uint32_t bn) {
    CLimbs al(a, an), bl(b, bn), rl(al.Count() + bl.Count());
    MulLimbs(rl.Get(), al.Get(), al.Count(), bl.Get(), bl.Count());
    memcpy(r, rl.Get(), (an + bn) * sizeof(Val));
}

void SqrWords(Val* r, const Val* a, uint32_t n) {
    CLimbs al(a, n), rl(2 * al.Count());
    SqrLimbs(rl.Get(), al.Get(), al.Count());
    memcpy(r, rl.Get(), 2 * n * sizeof(Val));
}

// w[0..n) -= d * q, with d given as limbs; returns the word borrowed out of w[n - 1].
Val SubMulWords(Val* w, const Limb* d, uint32_t n, Val q) {
    Limb carry = 0;
    const uint32_t pairs = n / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        const Wide p = static_cast<Wide>(d[i]) * q;
        const Limb lo = static_cast<Limb>(p) + carry;
        const Limb hi = static_cast<Limb>(p >> 64) + (lo < carry);
        const Limb v = LoadLimb(w + 2 * i);
        StoreLimb(w + 2 * i, v - lo);
        carry = hi + (v < lo);
    }
    if (n & 1) {
        const Limb p = d[pairs] * q + carry;
        const Val lo = static_cast<Val>(p);
        const Val v = w[n - 1];
        w[n - 1] = v - lo;
        carry = (p >> 32) + (v < lo);
    }
    return static_cast<Val>(carry);
}

// w[0..n) -= d, with d given as limbs; returns the borrow.
Val SubWords(Val* w, const Limb* d, uint32_t n) {
    unsigned char borrow = 0;
    const uint32_t pairs = n / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        unsigned long long out;
        borrow = _subborrow_u64(borrow, LoadLimb(w + 2 * i), d[i], &out);
        StoreLimb(w + 2 * i, out);
    }
    if (n & 1) {
        const Limb t = static_cast<Limb>(w[n - 1]) - d[pairs] - borrow;
        w[n - 1] = static_cast<Val>(t);
        borrow = static_cast<unsigned char>(t >> 63);
    }
    return borrow;
}

// Long division of r[0..m) by d[0..n), whose top bit is set, with m >= n and r[m] == 0 as room
// for the running window. Leaves the remainder in r[0..n) (the words above it zero) and, when q
// is given, the m - n + 1 quotient words in q.
void DivWords(Val* r, uint32_t m, const Val* d, uint32_t n, Val* q) {
    CLimbs dl(d, n);
    // The estimate divides by one more than the divisor's top word, so it never exceeds the true
    // quotient word. That top word may be 0xFFFFFFFF, so the sum needs 64 bits.
    const uint64_t t = static_cast<uint64_t>(d[n - 1]) + 1;
    // top / t through a reciprocal: the product falls at most one short, which one comparison
    // makes up, so the estimate is exactly the quotient of the division it replaces.
    const uint64_t inv = ~uint64_t(0) / t;
    for (uint32_t j = m - n + 1; j--;) {
        Val* w = r + j;
        const Val high = w[n];
        ASSERT(high < t);
        const uint64_t top = (static_cast<uint64_t>(high) << 32) | w[n - 1];
        uint64_t est = static_cast<uint64_t>((static_cast<Wide>(top) * inv) >> 64);
        est += top - est * t >= t;
        Val qhat = static_cast<Val>(est);
        if (qhat) {
            const Val out = SubMulWords(w, dl.Get(), n, qhat);
            const Val borrow = w[n] < out;
            w[n] -= out;
            ASSERT(!borrow);
        }
        // The window still holding the divisor means the estimate fell short.
        while (w[n] || CompareWords(w, d, n) >= 0) {
            const Val out = SubWords(w, dl.Get(), n);
            const Val carry = w[n] < out;
            w[n] -= out;
            ASSERT(!carry);
            ++qhat;
        }
        if (q)
            q[j] = qhat;
    }
}

// Montgomery arithmetic modulo an odd m of n limbs, with R = 2^(64 n): values are carried as
// x R mod m, so that each product is reduced by n multiply-adds and one shift instead of a
// division.
template <uint32_t N>
class TMontgomery {
public:
    TMontgomery(const Val* mod, uint32_t words) : m_mod(mod, words), m_n(m_mod.Count()), m_t(2 * m_n + 1) {
        const Limb m0 = m_mod.Get()[0];
        ASSERT(m0 & 1);
        // Newton's iteration doubles the correct low bits of the inverse each step: 3, 6, ... 96.
        Limb x = m0;
        for (int i = 0; i < 5; ++i)
            x *= 2 - m0 * x;
        m_minv = Limb(0) - x;
    }

    uint32_t Limbs() const { return BIGNUM_LIMBS(m_n); }

    // r = a b / R mod m; a and b below m, r may be either of them.
    void Mul(Limb* r, const Limb* a, const Limb* b) {
        MulLimbs<N>(m_t.Get(), a, m_n, b, m_n);
        Reduce(r);
    }
    void Sqr(Limb* r, const Limb* a) {
        SqrLimbs<N>(m_t.Get(), a, m_n);
        Reduce(r);
    }
    // r = t / R mod m for the product left in m_t.
    void Reduce(Limb* r) {
        Limb* t = m_t.Get();
        const Limb* m = m_mod.Get();
        const uint32_t n = Limbs();
        Limb over = 0;
#pragma GCC unroll 16
        for (uint32_t i = 0; i < n; ++i) {
            const Limb c = AddMulLimb<N>(t + i, m, n, t[i] * m_minv);
            const Wide s = static_cast<Wide>(t[i + n]) + c + over;
            t[i + n] = static_cast<Limb>(s);
            over = static_cast<Limb>(s >> 64);
        }
        // The sum stays below 2m: one subtraction brings it under m.
        const Limb* hi = t + n;
        bool subtract = over != 0;
        if (!subtract) {
            subtract = true;
            for (uint32_t i = n; i--;) {
                if (hi[i] != m[i]) {
                    subtract = hi[i] > m[i];
                    break;
                }
            }
        }
        if (subtract) {
            unsigned char borrow = 0;
            for (uint32_t i = 0; i < n; ++i) {
                unsigned long long out;
                borrow = _subborrow_u64(borrow, hi[i], m[i], &out);
                r[i] = out;
            }
        } else {
            memmove(r, hi, n * sizeof(Limb));
        }
    }

private:
    CLimbs m_mod;
    uint32_t m_n;
    CLimbs m_t;
    Limb m_minv = 0;
};

// The widest window whose table of odd powers still pays for itself at this exponent length.
uint32_t MontWindowBits(uint32_t expBits) {
    return expBits > 768 ? 5 : expBits > 96 ? 4 : expBits > 24 ? 3 : 1;
}

// result words (n limbs) = base^exp mod m, for an odd m above 1, a base below m, a nonzero
// exponent; rr is R^2 mod m.
template <uint32_t N>
void MontModExp(Val* result, TMontgomery<N>& mont, const Val* base, uint32_t baseWords, const Val* rr,
                uint32_t rrWords, const Val* exp, uint32_t expWords) {
    const uint32_t n = mont.Limbs();
    const uint32_t expBits = 32 * (expWords - 1) + MathHighBitPos(exp[expWords - 1]) + 1;
    const uint32_t window = MontWindowBits(expBits);
    const uint32_t powers = 1u << (window - 1);
    CLimbs table((powers + 2) * n);
    Limb* pow = table.Get();  // base^1, base^3, ... in Montgomery form
    Limb* acc = pow + powers * n;
    Limb* sq = acc + n;
    {
        CLimbs b(n), r2(n);
        memset(b.Get(), 0, n * sizeof(Limb));
        memcpy(b.Get(), base, baseWords * sizeof(Val));
        memset(r2.Get(), 0, n * sizeof(Limb));
        memcpy(r2.Get(), rr, rrWords * sizeof(Val));
        mont.Mul(pow, b.Get(), r2.Get());
    }
    if (powers > 1) {
        mont.Sqr(sq, pow);
        for (uint32_t i = 1; i < powers; ++i)
            mont.Mul(pow + i * n, pow + (i - 1) * n, sq);
    }
    const auto bit = [exp](uint32_t i) { return (exp[i / 32] >> (i % 32)) & 1; };
    bool started = false;
    for (int32_t i = int32_t(expBits) - 1; i >= 0;) {
        if (!bit(uint32_t(i))) {
            mont.Sqr(acc, acc);
            --i;
            continue;
        }
        // The longest run of up to window bits from i that ends in a one.
        int32_t j = i - int32_t(window) + 1 < 0 ? 0 : i - int32_t(window) + 1;
        while (!bit(uint32_t(j)))
            ++j;
        uint32_t value = 0;
        for (int32_t k = i; k >= j; --k)
            value = (value << 1) | bit(uint32_t(k));
        if (started) {
            for (int32_t k = i; k >= j; --k)
                mont.Sqr(acc, acc);
            mont.Mul(acc, acc, pow + (value >> 1) * n);
        } else {
            memcpy(acc, pow + (value >> 1) * n, n * sizeof(Limb));
            started = true;
        }
        i = j - 1;
    }
    // Out of Montgomery form: multiply by 1.
    memset(sq, 0, n * sizeof(Limb));
    sq[0] = 1;
    mont.Mul(acc, acc, sq);
    memcpy(result, acc, 2 * n * sizeof(Val));
}

}  // namespace

void MemCopyWords(uint32_t* dst, const uint32_t* src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = src[i];
}

// A number whose words live on the stack while they fit in N words; it moves to the heap when an
// operation needs more.
template <uint32_t N>
class TBigNumStack {
public:
    TBigNumStack() : m_num(m_words, N) {}
    CBigNum& operator*() { return m_num; }
    CBigNum* operator->() { return &m_num; }

private:
    Val m_words[N];
    CBigNum m_num;
};

// Room for the products of 2048-bit numbers plus the division's extra word.
using CScratch = TBigNumStack<2 * 64 + 4>;

CBigNum::CBigNum() = default;

CBigNum::CBigNum(Val value) {
    SetValue(value);
}

CBigNum::CBigNum(uint32_t bytes, const void* data) {
    SetBytes(bytes, data);
}

CBigNum::CBigNum(Val* storage, uint32_t alloc) : m_data(storage), m_alloc(alloc), m_borrowed(true) {}

CBigNum::~CBigNum() {
    if (!m_borrowed)
        MemFree(m_data);
}

Val CBigNum::operator[](uint32_t index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

Val* CBigNum::Reserve(uint32_t words) {
    if (words <= m_alloc)
        return m_data;
    // Borrowed words move to the heap at the size asked for, as a new array would.
    const uint32_t alloc = m_borrowed ? words : ArrayCalcAlloc(words, m_alloc, &m_chunk);
    Val* data = static_cast<Val*>(MemAlloc(alloc * sizeof(Val), 0, __FILE__, __LINE__));
    if (m_count)
        memcpy(data, m_data, m_count * sizeof(Val));
    if (!m_borrowed)
        MemFree(m_data);
    m_data = data;
    m_alloc = alloc;
    m_borrowed = false;
    return data;
}

void CBigNum::Normalize() {
    while (m_count && !m_data[m_count - 1])
        --m_count;
}

void CBigNum::Copy(const CBigNum& source) {
    if (&source == this)
        return;
    Reserve(source.m_count);
    if (source.m_count)
        memcpy(m_data, source.m_data, source.m_count * sizeof(Val));
    m_count = source.m_count;
}

void CBigNum::SetValue(Val value) {
    if (!value) {
        m_count = 0;
        return;
    }
    Reserve(1)[0] = value;
    m_count = 1;
}

void CBigNum::SetBytes(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    const uint32_t words = (bytes + 3) / 4;
    Val* dst = Reserve(words);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < words; ++i) {
        Val w = 0;
        for (uint32_t b = 0; b < 4 && 4 * i + b < bytes; ++b)
            w |= static_cast<Val>(src[4 * i + b]) << (8 * b);
        dst[i] = w;
    }
    m_count = words;
    Normalize();
}

const Val* CBigNum::GetData(uint32_t* bytes) const {
    *bytes = m_count * sizeof(Val);
    return m_data;
}

void CBigNum::SetBits(uint32_t first, uint32_t count) {
    if (!count) {
        m_count = 0;
        return;
    }
    const uint32_t end = first + count;  // one past the top bit
    const uint32_t words = (end + VAL_BITS - 1) / VAL_BITS;
    Val* d = Reserve(words);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t lo = i * VAL_BITS;
        Val w = ~Val(0);
        if (first > lo)
            w = first - lo >= VAL_BITS ? 0 : w << (first - lo);
        if (end < lo + VAL_BITS)
            w &= (Val(1) << (end - lo)) - 1;
        d[i] = w;
    }
    m_count = words;
    Normalize();
}

int CBigNum::Compare(const CBigNum& other) const {
    const CBigNum& a = other;
    const uint32_t thisCount = m_count;
    const uint32_t compCount = a.m_count;
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount)
        return thisCount < compCount ? -1 : 1;
    return CompareWords(m_data, a.m_data, thisCount);
}

bool CBigNum::ShiftIsCopy(const CBigNum& source, uint32_t b) {
    ASSERT(b < 8 * sizeof(Val));
    if (b && source.m_count)
        return false;
    Copy(source);
    return true;
}

void CBigNum::ShiftLeft(const CBigNum& source, uint32_t bits) {
    if (ShiftIsCopy(source, bits))
        return;
    const uint32_t b = bits;
    const uint32_t n = source.m_count;
    // Top word first, so that shifting a number onto itself reads each word before it is written.
    Val* d = Reserve(n + 1);
    const Val* s = source.m_data;
    d[n] = s[n - 1] >> (VAL_BITS - b);
    for (uint32_t i = n - 1; i; --i)
        d[i] = (s[i] << b) | (s[i - 1] >> (VAL_BITS - b));
    d[0] = s[0] << b;
    m_count = n + 1;
    Normalize();
}

void CBigNum::ShiftRight(const CBigNum& source, uint32_t bits) {
    if (ShiftIsCopy(source, bits))
        return;
    const uint32_t b = bits;
    const uint32_t n = source.m_count;
    Val* d = Reserve(n);
    const Val* s = source.m_data;
    for (uint32_t i = 0; i + 1 < n; ++i)
        d[i] = (s[i] >> b) | (s[i + 1] << (VAL_BITS - b));
    d[n - 1] = s[n - 1] >> b;
    m_count = n;
    Normalize();
}

void CBigNum::Multiply(const CBigNum& a, const CBigNum& b) {
    if (!a.m_count || !b.m_count) {
        m_count = 0;
        return;
    }
    if (&a == this || &b == this) {
        CScratch product;
        product->Multiply(a, b);
        Copy(*product);
        return;
    }
    const uint32_t n = a.m_count + b.m_count;
    MulWords(Reserve(n), a.m_data, a.m_count, b.m_data, b.m_count);
    m_count = n;
    Normalize();
}

void CBigNum::Square(const CBigNum& a) {
    if (!a.m_count) {
        m_count = 0;
        return;
    }
    if (&a == this) {
        CScratch product;
        product->Square(a);
        Copy(*product);
        return;
    }
    const uint32_t n = 2 * a.m_count;
    SqrWords(Reserve(n), a.m_data, a.m_count);
    m_count = n;
    Normalize();
}

void CBigNum::Divide(const CBigNum& numerator, const CBigNum& denominator, CBigNum* remainder,
                     CBigNum* quotient) {
    CBigNum* const instance = quotient;
    if (instance)
        ASSERT(instance != remainder);
    const CBigNum& b = denominator;
    ASSERT(b.Count() && b[b.Count() - 1]);

    // Scale both so that the divisor's top bit is set; the quotient is unchanged and the
    // remainder comes out scaled by the same amount.
    const uint32_t k = VAL_BITS - 1 - MathHighBitPos(b[b.Count() - 1]);
    CScratch num, den;
    num->ShiftLeft(numerator, k);
    den->ShiftLeft(denominator, k);
    const uint32_t m = num->m_count;
    const uint32_t n = den->m_count;

    if (m < n || num->Compare(*den) < 0) {
        if (remainder)
            remainder->Copy(numerator);
        if (quotient)
            quotient->m_count = 0;
        return;
    }

    {
        const CBigNum& b = *den;
        ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
    }
    Val* r = num->Reserve(m + 1);
    r[m] = 0;
    CScratch quot;
    Val* q = quotient ? quot->Reserve(m - n + 1) : nullptr;
    DivWords(r, m, den->m_data, n, q);

    if (quotient) {
        quot->m_count = m - n + 1;
        quot->Normalize();
        quotient->Copy(*quot);
    }
    if (remainder) {
        num->m_count = n;
        num->Normalize();
        remainder->ShiftRight(*num, k);
    }
}

void CBigNum::Reduce(const CBigNum& value, const CBigNum& modulus) {
    const CBigNum& b = modulus;
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
    if (&modulus == this) {
        CScratch mod;
        mod->Copy(modulus);
        Reduce(value, *mod);
        return;
    }
    const uint32_t n = b.m_count;
    Copy(value);
    const uint32_t m = m_count;
    if (m < n || (m == n && CompareWords(m_data, b.m_data, n) < 0))
        return;
    Val* r = Reserve(m + 1);
    r[m] = 0;
    DivWords(r, m, b.m_data, n, nullptr);
    m_count = n;
    Normalize();
}

void CBigNum::ModExp(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    // Operands that are also the result are read after the result is first written.
    CScratch baseCopy, expCopy, modCopy;
    const CBigNum* pb = &base;
    const CBigNum* pe = &exponent;
    const CBigNum* pm = &modulus;
    if (pb == this) {
        baseCopy->Copy(base);
        pb = &*baseCopy;
    }
    if (pe == this) {
        expCopy->Copy(exponent);
        pe = &*expCopy;
    }
    if (pm == this) {
        modCopy->Copy(modulus);
        pm = &*modCopy;
    }
    const CBigNum& b = *pm;
    ASSERT(b.Count() && b[b.Count() - 1]);

    if ((b[0] & 1) && pe->Count() && (b.Count() > 1 || b[0] > 1)) {
        CScratch reduced, rr;
        if (pb->Compare(b) >= 0) {
            Divide(*pb, b, &*reduced, nullptr);
            pb = &*reduced;
        }
        const uint32_t limbs = (b.m_count + 1) / 2;
        rr->SetBits(128 * limbs, 1);
        Divide(*rr, b, &*rr, nullptr);
        Val* out = Reserve(2 * limbs);
        // The key exchange's 512 and 1024 bits get fully unrolled forms.
        if (limbs == 8) {
            TMontgomery<8> mont(b.m_data, b.m_count);
            MontModExp(out, mont, pb->m_data, pb->m_count, rr->m_data, rr->m_count, pe->m_data, pe->m_count);
        } else if (limbs == 16) {
            TMontgomery<16> mont(b.m_data, b.m_count);
            MontModExp(out, mont, pb->m_data, pb->m_count, rr->m_data, rr->m_count, pe->m_data, pe->m_count);
        } else {
            TMontgomery<0> mont(b.m_data, b.m_count);
            MontModExp(out, mont, pb->m_data, pb->m_count, rr->m_data, rr->m_count, pe->m_data, pe->m_count);
        }
        m_count = 2 * limbs;
        Normalize();
        return;
    }
    ModExpDivide(*pb, *pe, b);
}

// The form for even moduli, the modulus 1 and the zero exponent: each product reduced by a
// division.
void CBigNum::ModExpDivide(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    const CBigNum* pb = &base;
    const CBigNum* pe = &exponent;
    const CBigNum* pm = &modulus;
    const CBigNum& b = *pm;

    // base^1 .. base^3, reduced, for the 2-bit windows.
    CScratch pow1, pow2, pow3;
    const CBigNum* powers[4] = {nullptr, pb, &*pow2, &*pow3};
    if (pb->Compare(*pm) >= 0) {
        Divide(*pb, *pm, &*pow1, nullptr);
        powers[1] = &*pow1;
    }
    pow2->Square(*powers[1]);
    Divide(*pow2, *pm, &*pow2, nullptr);
    pow3->Multiply(*pow2, *powers[1]);
    Divide(*pow3, *pm, &*pow3, nullptr);

    // Work modulo the modulus shifted up to a set top bit, with every value carried times 2^k,
    // so that each reduction divides by a normalised number without shifting.
    const uint32_t k = VAL_BITS - 1 - MathHighBitPos(b[b.Count() - 1]);
    CScratch mod, acc, tmp;
    mod->ShiftLeft(*pm, k);
    acc->SetBits(k, 1);

    bool started = false;
    for (uint32_t wi = pe->m_count; wi--;) {
        const Val e = pe->m_data[wi];
        for (int shift = VAL_BITS - 2; shift >= 0; shift -= 2) {
            if (started) {
                for (int s = 0; s < 2; ++s) {
                    // (x 2^k)^2 carries 2^2k: drop one factor before reducing.
                    tmp->Square(*acc);
                    tmp->ShiftRight(*tmp, k);
                    acc->Reduce(*tmp, *mod);
                }
            }
            const Val w = (e >> shift) & 3;
            if (w) {
                tmp->Multiply(*acc, *powers[w]);
                acc->Reduce(*tmp, *mod);
                started = true;
            }
        }
    }
    ShiftRight(*acc, k);
}

void CBigNum::Random(uint32_t bitCount, CBigNum* seed) {
    ASSERT(seed != this);
    if (!seed->m_count) {
        seed->Reserve(1)[0] = 0;
        seed->m_count = 1;
    }
    const uint32_t n = (bitCount + VAL_BITS - 1) / VAL_BITS;
    const uint32_t seedCount = seed->m_count;
    Val* out = Reserve(n);
    Val* s = seed->m_data;
    uint32_t i = 0;
    for (uint32_t j = 0; j < n; ++j) {
        Val state = s[i];
        if (j == i)
            state ^= RANDOM_SEED_MASK;
        state = (state * 48271 + state / 44488) & 0x7FFFFFFF;
        const Val first = state;
        state = (state * 48271 + state / 44488) & 0x7FFFFFFF;
        out[j] = (first & 0xFFFF) | (state << 16);
        s[i] = state;
        if (++i == seedCount)
            i = 0;
    }
    if (bitCount % VAL_BITS)
        out[n - 1] &= (Val(1) << (bitCount % VAL_BITS)) - 1;
    m_count = n;
    Normalize();

    // Rotate the seed so that the next call starts with the word after the last one used.
    if (i) {
        CScratch rotated;
        Val* r = rotated->Reserve(seedCount);
        for (uint32_t w = 0; w < seedCount; ++w)
            r[w] = s[(i + w) % seedCount];
        memcpy(s, r, seedCount * sizeof(Val));
    }
    seed->Normalize();
}

void CBigNum::Trim(uint32_t count) {
    ASSERT(count <= Count());
    m_count = count;
    Normalize();
}

#undef BIGNUM_LIMBS
