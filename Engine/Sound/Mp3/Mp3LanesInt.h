// The filter bank's lane kernels, written once over a vector type and compiled once per lane width:
// a source defines Mp3Vec (floats), Mp3VecI (32-bit integers of the same lane count), MP3_LANES,
// Reverse (the lanes in reverse order) and Transpose (MP3_LANES rows of MP3_LANES lanes in place:
// lane l of row k becomes lane k of row l), then includes this header inside a namespace of its
// own. No include here, so that a
// source built for wider registers compiles nothing else with them.
//
// Every lane runs exactly the scalar path's operations in the scalar path's order (lanes are
// subbands or output samples, never parts of one sum), so the samples are bit for bit the plain
// path's. Nothing here may reassociate a sum or fuse a multiply with an add.

namespace {

inline Mp3Vec LoadLanes(const float* p) {
    Mp3Vec v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreLanes(float* p, Mp3Vec v) {
    __builtin_memcpy(p, &v, sizeof(v));
}

inline Mp3Vec Splat(float f) {
    Mp3Vec v;
    for (int i = 0; i < MP3_LANES; ++i)
        v[i] = f;
    return v;
}

// Where the next run of MP3_LANES values starts in a stretch that ends at end: a last run that
// would pass the end starts MP3_LANES before it instead, overlapping the run before.
inline uint32_t NextRun(uint32_t j, uint32_t end) {
    const uint32_t next = j + uint32_t(MP3_LANES);
    return next < end && next > end - uint32_t(MP3_LANES) ? end - uint32_t(MP3_LANES) : next;
}

// out[n] = sum over p of a[p] cos(pi p (2n + 1) / 18), summed as the scalar 9-point DCT sums.
inline void Dct9Lanes(const Mp3Vec* a, Mp3Vec* out, const float* c) {
    for (int n = 0; n < 4; ++n) {
        const Mp3Vec even =
            a[0] + a[2] * c[2 * 9 + n] + a[4] * c[4 * 9 + n] + a[6] * c[6 * 9 + n] + a[8] * c[8 * 9 + n];
        const Mp3Vec odd =
            a[1] * c[1 * 9 + n] + a[3] * c[3 * 9 + n] + a[5] * c[5 * 9 + n] + a[7] * c[7 * 9 + n];
        out[n] = even + odd;
        out[8 - n] = even - odd;
    }
    out[4] = a[0] - a[2] + a[4] - a[6] + a[8];
}

// DCT-II by Lee's recursion, lane by lane exactly as the scalar transform: the even outputs are the
// half-size transform of the folded sums, the odd ones of the folded differences scaled by c.
template <uint32_t N>
inline void DctIILanes(const Mp3Vec* x, Mp3Vec* out, const float* c) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        Mp3Vec a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
        for (uint32_t k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        DctIILanes<N / 2>(a, ea, c + N / 2);
        DctIILanes<N / 2>(b, eb, c + N / 2);
        for (uint32_t n = 0; n + 1 < N / 2; ++n) {
            out[2 * n] = ea[n];
            out[2 * n + 1] = eb[n] + eb[n + 1];
        }
        out[N - 2] = ea[N / 2 - 1];
        out[N - 1] = eb[N / 2 - 1];
    }
}

}  // namespace

// The matrixing of MP3_LANES time slots at once, one lane each: in[l] is slot l's 32 subband
// samples; first[l] and other[l] receive the two halves Mp3Dct32 writes for it.
void Dct32(const float* const* in, float* const* first, float* const* other, const float* c) {
    Mp3Vec x[32];
    for (uint32_t k = 0; k < 32; k += MP3_LANES) {
        for (int l = 0; l < MP3_LANES; ++l)
            x[k + uint32_t(l)] = LoadLanes(in[l] + k);
        Transpose(x + k);
    }
    Mp3Vec v[32];
    DctIILanes<32>(x, v, c);
    for (uint32_t k = 0; k < 32; k += MP3_LANES)
        Transpose(v + k);
    // v[k + l] now holds slot l's outputs k .. k + MP3_LANES - 1 of every block k.
    constexpr uint32_t L = uint32_t(MP3_LANES);
    for (uint32_t l = 0; l < L; ++l) {
        alignas(32) float out[32];
        for (uint32_t k = 0; k < 32; k += L)
            StoreLanes(out + k, v[k + l]);
        float* f = first[l];
        float* o = other[l];
        // first[j]: out[16 + j] for j < 16, 0 at 16, -out[48 - j] above; other[j]: -out[16 - j] up
        // to 16, -out[j - 16] above. Runs that do not fill a vector overlap the run before them
        // with the same values.
        for (uint32_t j = 0; j < 16; j += L)
            StoreLanes(f + j, LoadLanes(out + 16 + j));
        for (uint32_t j = 17; j < 32; j = NextRun(j, 32))
            StoreLanes(f + j, -Reverse(LoadLanes(out + (49 - L - j))));
        f[16] = 0.0f;
        for (uint32_t j = 0; j < 17; j = NextRun(j, 17))
            StoreLanes(o + j, -Reverse(LoadLanes(out + (17 - L - j))));
        for (uint32_t j = 17; j < 32; j = NextRun(j, 32))
            StoreLanes(o + j, -LoadLanes(out + (j - 16)));
    }
}

// The 36-point IMDCT with overlap-add of MP3_LANES neighbouring subbands from sb, one lane each.
// lines is [line 0..17][subband] (row step 'step'), samples [time slot][subband], overlap
// [0..17][subband]. Odd samples of odd subbands come out negated.
void ImdctLong(const float* lines, uint32_t step, uint32_t sb, float (*samples)[32], float (*overlap)[32],
               const float* window, const float* dct9, const float* post36, const float* post72) {
    Mp3Vec x[18];
    for (uint32_t k = 0; k < 18; ++k)
        x[k] = LoadLanes(lines + k * step + sb);
    for (uint32_t i = 17; i >= 1; --i)
        x[i] += x[i - 1];
    Mp3Vec even[9], odd[9];
    for (uint32_t p = 0; p < 9; ++p) {
        even[p] = x[2 * p];
        odd[p] = p ? x[2 * p + 1] + x[2 * p - 1] : x[1];
    }
    Mp3Vec e[9], o[9];
    Dct9Lanes(even, e, dct9);
    Dct9Lanes(odd, o, dct9);
    Mp3Vec y[18];
    for (uint32_t n = 0; n < 9; ++n) {
        const Mp3Vec scaled = o[n] * post36[n];
        y[n] = (e[n] + scaled) * post72[n];
        y[17 - n] = (e[n] - scaled) * post72[17 - n];
    }
    // Lane parity is subband parity: sb is a multiple of the lane count.
    Mp3Vec flip;
    for (int i = 0; i < MP3_LANES; ++i)
        flip[i] = (i & 1) ? -1.0f : 1.0f;
    for (uint32_t i = 0; i < 18; ++i) {
        const Mp3Vec prev = LoadLanes(overlap[i] + sb);
        const Mp3Vec out = (i < 9 ? y[i + 9] * window[i] : -y[26 - i] * window[i]) + prev;
        StoreLanes(samples[i] + sb, (i & 1) ? out * flip : out);
    }
    for (uint32_t i = 18; i < 27; ++i)
        StoreLanes(overlap[i - 18] + sb, -y[26 - i] * window[i]);
    for (uint32_t i = 27; i < 36; ++i)
        StoreLanes(overlap[i - 18] + sb, -y[i - 27] * window[i]);
}

// Subbands without lines: the overlap comes out as it is and is cleared.
void OverlapOut(uint32_t sb, float (*samples)[32], float (*overlap)[32]) {
    Mp3Vec flip;
    for (int i = 0; i < MP3_LANES; ++i)
        flip[i] = (i & 1) ? -1.0f : 1.0f;
    const Mp3Vec zero = Splat(0.0f);
    for (uint32_t i = 0; i < 18; ++i) {
        const Mp3Vec prev = LoadLanes(overlap[i] + sb);
        StoreLanes(samples[i] + sb, (i & 1) ? prev * flip : prev);
        StoreLanes(overlap[i] + sb, zero);
    }
}

// The windowing of one time slot: output j is the sum over the 16 stored slots q of
// window[q][j] x half[q][j], rounded and clamped to 16 bits as the scalar path rounds.
void Window(const float (*window)[32], const float (*half)[32], int16_t* out) {
    for (uint32_t j = 0; j < 32; j += MP3_LANES) {
        Mp3Vec sum = LoadLanes(window[0] + j) * LoadLanes(half[0] + j);
        for (uint32_t q = 1; q < 16; ++q)
            sum += LoadLanes(window[q] + j) * LoadLanes(half[q] + j);
        // Clamp (a NaN lane fails the first test and becomes -32768), then round to nearest even
        // by adding 1.5 x 2^23 and reading the low mantissa bits.
        sum = sum >= -32768.0f ? sum : Splat(-32768.0f);
        sum = sum > 32767.0f ? Splat(32767.0f) : sum;
        const Mp3Vec shifted = sum + 12582912.0f;
        Mp3VecI bits;
        __builtin_memcpy(&bits, &shifted, sizeof(bits));
        bits -= 0x4B400000;
        for (int i = 0; i < MP3_LANES; ++i)
            out[j + uint32_t(i)] = int16_t(bits[i]);
    }
}
