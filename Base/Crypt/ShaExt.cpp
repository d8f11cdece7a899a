// SHA-1 and SHA-256 blocks on the x86 SHA instructions. The message words sit in the registers in
// the order the instructions expect (first word highest for SHA-1), which the byte shuffles on
// load give.
#include "Base/Crypt/ShaInt.h"

#include "Base/Os/Assert.h"

#include <cpuid.h>
#include <immintrin.h>

#define SHA_EXT_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace {

// Asked of the processor directly: not every compiler's feature test knows the SHA extensions.
bool ShaExtDetect() {
    uint32_t a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

const bool s_shaExt = ShaExtDetect();

// The four-round groups of one twenty-round stage, whose round function F is fixed; group 0 is
// the caller's. m holds the last four message groups; prev is the state before the previous
// group, from which each group's E comes.
template <int F>
SHA_EXT_TARGET inline void Sha1ExtStage(__m128i m[4], __m128i& abcd, __m128i& prev) {
#pragma GCC unroll 5
    for (int g = F ? 5 * F : 1; g < 5 * F + 5; ++g) {
        if (g >= 4) {
            __m128i t = _mm_xor_si128(_mm_sha1msg1_epu32(m[g & 3], m[(g + 1) & 3]), m[(g + 2) & 3]);
            m[g & 3] = _mm_sha1msg2_epu32(t, m[(g + 3) & 3]);
        }
        const __m128i e = _mm_sha1nexte_epu32(prev, m[g & 3]);
        prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, F);
    }
}

}  // namespace

bool ShaExtAvailable() {
    return s_shaExt;
}

SHA_EXT_TARGET void Sha1BlocksExt(uint32_t state[5], const uint8_t* data, uint32_t blocks) {
    ASSERT(s_shaExt);
    const __m128i mask = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int32_t(state[4]), 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), mask);
        __m128i prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m[0]), 0);
        Sha1ExtStage<0>(m, abcd, prev);
        Sha1ExtStage<1>(m, abcd, prev);
        Sha1ExtStage<2>(m, abcd, prev);
        Sha1ExtStage<3>(m, abcd, prev);
        e0 = _mm_sha1nexte_epu32(prev, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

SHA_EXT_TARGET void Sha256BlocksExt(uint32_t state[8], const uint8_t* data, uint32_t blocks) {
    ASSERT(s_shaExt);
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    // The round instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abefSave = abef;
        const __m128i cdghSave = cdgh;
        __m128i m[4];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4) {
                m[g] =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), mask);
            } else {
                __m128i t = _mm_sha256msg1_epu32(m[g & 3], m[(g + 1) & 3]);
                t = _mm_add_epi32(t, _mm_alignr_epi8(m[(g + 3) & 3], m[(g + 2) & 3], 4));
                m[g & 3] = _mm_sha256msg2_epu32(t, m[(g + 3) & 3]);
            }
            const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(SHA256_K + 4 * g));
            const __m128i w = _mm_add_epi32(m[g & 3], k);
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, w);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(w, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#undef SHA_EXT_TARGET
