// Hybrid filter bank (IMDCT with overlap-add) and polyphase synthesis into 16-bit PCM.
//
// One portable single-precision path. The matrixing and the windowing are arranged so that the
// compiler can keep 4 or 8 output lanes in vector registers: every output of a time slot is an
// independent running sum over the 16 stored slots.
#include "Base/Os/Os.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double PI = 3.14159265358979323846;

// DCT-II by Lee's recursion: X[n] = sum x[k] cos(pi n (2k + 1) / 2N). The even outputs are the
// half-size DCT of the folded sums; the odd ones come from the half-size DCT of the folded
// differences scaled by 1 / (2 cos), each added to its neighbour.
template <uint32_t N>
__attribute__((always_inline)) inline void DctII(const float* x, float* out, const float* c) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        float a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
        for (uint32_t k = 0; k < N / 2; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * c[k];
        }
        DctII<N / 2>(a, ea, c + N / 2);
        DctII<N / 2>(b, eb, c + N / 2);
        for (uint32_t n = 0; n + 1 < N / 2; ++n) {
            out[2 * n] = ea[n];
            out[2 * n + 1] = eb[n] + eb[n + 1];
        }
        out[N - 2] = ea[N / 2 - 1];
        out[N - 1] = eb[N / 2 - 1];
    }
}

// 9-point DCT-III: out[n] = sum over p of a[p] cos(pi p (2n + 1) / 18). Outputs n and 8 - n share
// the even-p and odd-p sums with opposite signs of the odd part.
inline void Dct9(const float* a, float* out) {
    const float(*c)[9] = s_mp3.dct9;
    for (uint32_t n = 0; n < 4; ++n) {
        const float even = a[0] + a[2] * c[2][n] + a[4] * c[4][n] + a[6] * c[6][n] + a[8] * c[8][n];
        const float odd = a[1] * c[1][n] + a[3] * c[3][n] + a[5] * c[5][n] + a[7] * c[7][n];
        out[n] = even + odd;
        out[8 - n] = even - odd;
    }
    out[4] = a[0] - a[2] + a[4] - a[6] + a[8];
}

// Writes the 18 outputs of a subband: time slot i of subband sb, with every odd sample of an odd
// subband negated (the frequency inversion of the polyphase bank).
inline void StoreSubband(const float* out, uint32_t sb, float (*samples)[32]) {
    if (sb & 1) {
        for (uint32_t i = 0; i < 18; i += 2) {
            samples[i][sb] = out[i];
            samples[i + 1][sb] = -out[i + 1];
        }
    } else {
        for (uint32_t i = 0; i < 18; ++i)
            samples[i][sb] = out[i];
    }
}

inline int16_t ToPcm(float v) {
    // Clamp first, so the rounding below only sees values it can represent; NaN becomes -32768.
    if (!(v >= -32768.0f))
        v = -32768.0f;
    if (v > 32767.0f)
        v = 32767.0f;
    // Adding 1.5 x 2^23 leaves the value rounded to nearest (ties to even) in the low mantissa bits.
    const float shifted = v + 12582912.0f;
    uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof(bits));
    return int16_t(int32_t(bits - 0x4B400000u));
}

}  // namespace

void Mp3BuildSynthTables() {
    uint32_t at = 0;
    for (uint32_t n = 32; n >= 2; n /= 2)
        for (uint32_t k = 0; k < n / 2; ++k)
            s_mp3.dct32[at++] = float(1.0 / (2.0 * std::cos(PI * (2 * k + 1) / (2.0 * n))));
    for (uint32_t p = 0; p < 9; ++p)
        for (uint32_t n = 0; n < 9; ++n)
            s_mp3.dct9[p][n] = float(std::cos(PI * p * (2 * n + 1) / 18.0));
    for (uint32_t n = 0; n < 9; ++n)
        s_mp3.imdctPost36[n] = float(1.0 / (2.0 * std::cos(PI * (2 * n + 1) / 36.0)));
    for (uint32_t n = 0; n < 18; ++n)
        s_mp3.imdctPost72[n] = float(1.0 / (2.0 * std::cos(PI * (2 * n + 1) / 72.0)));
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t n = 0; n < 6; ++n)
            s_mp3.dct6[k][n] = float(std::cos(PI * (2 * n + 1) * (2 * k + 1) / 24.0));
    const float pi12 = 0.2617994f;
    for (uint32_t i = 0; i < 12; ++i)
        s_mp3.shortWin[i] = float(std::sin(double((float(i) + 0.5f) * pi12)));
}

void Mp3ImdctLong(float* x, uint32_t sb, float (*samples)[32], float* overlap, const float* window,
                  uint32_t overlapStep) {
    // The 18-point DCT-IV y[n] = sum X[k] cos(pi (2n + 1)(2k + 1) / 72) that the 36 outputs are
    // made of: pre-additions turn it into a DCT-III of 18 points, split into two of 9.
    for (uint32_t i = 17; i >= 1; --i)
        x[i] += x[i - 1];
    float even[9], odd[9];
    for (uint32_t p = 0; p < 9; ++p) {
        even[p] = x[2 * p];
        odd[p] = p ? x[2 * p + 1] + x[2 * p - 1] : x[1];
    }
    float e[9], o[9];
    Dct9(even, e);
    Dct9(odd, o);
    float y[18];
    for (uint32_t n = 0; n < 9; ++n) {
        const float scaled = o[n] * s_mp3.imdctPost36[n];
        y[n] = (e[n] + scaled) * s_mp3.imdctPost72[n];
        y[17 - n] = (e[n] - scaled) * s_mp3.imdctPost72[17 - n];
    }
    // z[i] = y[i + 9] for i = 0..8, -y[26 - i] for 9..26, -y[i - 27] for 27..35.
    float out[18];
    for (uint32_t i = 0; i < 9; ++i)
        out[i] = y[i + 9] * window[i] + overlap[i * overlapStep];
    for (uint32_t i = 9; i < 18; ++i)
        out[i] = -y[26 - i] * window[i] + overlap[i * overlapStep];
    for (uint32_t i = 18; i < 27; ++i)
        overlap[(i - 18) * overlapStep] = -y[26 - i] * window[i];
    for (uint32_t i = 27; i < 36; ++i)
        overlap[(i - 18) * overlapStep] = -y[i - 27] * window[i];
    StoreSubband(out, sb, samples);
}

void Mp3ImdctShort(float* x, uint32_t sb, float (*samples)[32], float* overlap, uint32_t overlapStep) {
    float z[36] = {};
    for (uint32_t w = 0; w < 3; ++w) {
        const float* in = x + 6 * w;
        float y[6];
        for (uint32_t n = 0; n < 6; ++n) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < 6; ++k)
                sum += in[k] * s_mp3.dct6[k][n];
            y[n] = sum;
        }
        float* zw = z + 6 * w + 6;
        for (uint32_t i = 0; i < 3; ++i)
            zw[i] += y[i + 3] * s_mp3.shortWin[i];
        for (uint32_t i = 3; i < 9; ++i)
            zw[i] += -y[8 - i] * s_mp3.shortWin[i];
        for (uint32_t i = 9; i < 12; ++i)
            zw[i] += -y[i - 9] * s_mp3.shortWin[i];
    }
    float out[18];
    for (uint32_t i = 0; i < 18; ++i) {
        out[i] = z[i] + overlap[i * overlapStep];
        overlap[i * overlapStep] = z[18 + i];
    }
    StoreSubband(out, sb, samples);
}

void Mp3Dct32(const float* in, float* first, float* other) {
    // V[i] = sum S[k] cos((16 + i)(2k + 1) pi / 64) is the DCT-II X[16 + i]; the time slot keeps
    // V[0..31] for the windowing at even lags (first) and V[32..63] for odd lags (other), both
    // rebuilt from X by the symmetries X[64 - n] = -X[n] and X[64 + n] = -X[n]. The factor 2 of the
    // matrixing is carried by the window.
    float x[32];
    DctII<32>(in, x, s_mp3.dct32);
    for (uint32_t j = 0; j < 16; ++j)
        first[j] = x[16 + j];
    first[16] = 0.0f;
    for (uint32_t j = 17; j < 32; ++j)
        first[j] = -x[48 - j];
    for (uint32_t j = 0; j <= 16; ++j)
        other[j] = -x[16 - j];
    for (uint32_t j = 17; j < 32; ++j)
        other[j] = -x[j - 16];
}

void Mp3SynthWindow(const float (*half)[32], uint32_t slot, int16_t* out, uint32_t step) {
    // Slot q of the half holds the time slot of lag (q - slot) mod 16, which window row
    // 16 - slot + q weights.
    const float(*window)[32] = s_mp3.synthWin + 16 - slot;
    float sum[32];
    for (uint32_t j = 0; j < 32; ++j)
        sum[j] = window[0][j] * half[0][j];
    for (uint32_t q = 1; q < 16; ++q)
        for (uint32_t j = 0; j < 32; ++j)
            sum[j] += window[q][j] * half[q][j];
    for (uint32_t j = 0; j < 32; ++j)
        out[j * step] = ToPcm(sum[j]);
}

uint32_t Mp3SubbandLimit(const Mp3Stream* stream, uint32_t gr) {
    uint32_t limit = 1;
    for (uint32_t ch = 0; ch < stream->channels; ++ch) {
        if (Mp3IsShort(stream->side.gr[gr][ch]))
            return 32;
        // Alias reduction carries the top 8 lines of a subband into the next one, so a subband
        // whose own lines are all zero still needs its transform when the one below ends there.
        const int32_t count = int32_t(stream->decodedLines[ch]);
        const uint32_t sbs = uint32_t((count - 1 + 8) / 18 + 1);
        if (sbs > limit)
            limit = sbs;
    }
    return limit < 32 ? limit : 32;
}

namespace {

// The hybrid filter bank of one channel, subband by subband; mixedLong: the subbands of a mixed
// block's long part.
void ImdctChannel(const Mp3GranuleInfo& g, float* lines, float (*samples)[32], float (*overlaps)[32],
                  uint32_t limit, uint32_t mixedLong) {
    const bool shortBlocks = Mp3IsShort(g);
    const float* window = s_mp3.imdctWin[g.block_type];
    const uint32_t low = g.mixed_block_flag && shortBlocks ? mixedLong : 2;
    for (uint32_t sb = 0; sb < 32; ++sb) {
        float* x = lines + 18 * sb;
        float* overlap = &overlaps[0][sb];
        if (sb < low) {
            if (g.mixed_block_flag || !g.window_switching_flag)
                Mp3ImdctLong(x, sb, samples, overlap, s_mp3.imdctWin[0], 32);
            else if (g.block_type == 2)
                Mp3ImdctShort(x, sb, samples, overlap, 32);
            else
                Mp3ImdctLong(x, sb, samples, overlap, window, 32);
        } else if (sb < limit) {
            if (shortBlocks)
                Mp3ImdctShort(x, sb, samples, overlap, 32);
            else
                Mp3ImdctLong(x, sb, samples, overlap, window, 32);
        } else {
            // All lines zero: the transform would add nothing to the overlap.
            float held[18];
            for (uint32_t i = 0; i < 18; ++i) {
                held[i] = overlap[32 * i];
                overlap[32 * i] = 0.0f;
            }
            StoreSubband(held, sb, samples);
        }
    }
}

// Long blocks in every subband, one window: the lane kernels take the whole granule.
bool AllLong(const Mp3GranuleInfo& g) {
    return !g.window_switching_flag || (!g.mixed_block_flag && g.block_type != 2);
}

void HybridSynthLanes(Mp3Stream* stream, uint32_t gr, float (*lines)[576], uint32_t limit) {
    const uint32_t channels = stream->channels;
    const bool wide = s_mp3.lanes == 8;
    const uint32_t lanes = wide ? 8 : 4;
    auto imdctLong = wide ? Mp3Lanes8::ImdctLong : Mp3Lanes4::ImdctLong;
    auto overlapOut = wide ? Mp3Lanes8::OverlapOut : Mp3Lanes4::OverlapOut;
    auto window = wide ? Mp3Lanes8::Window : Mp3Lanes4::Window;
    alignas(32) float samples[2][18][32];
    const uint32_t mixedLong = Mp3MixedLongLines(Mp3BandRow(stream)) / 18;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
        Mp3AliasReduce(stream, gr, ch, lines[ch]);
        float(*overlap)[32] = stream->overlap[ch];
        if (!AllLong(g)) {
            ImdctChannel(g, lines[ch], samples[ch], overlap, limit, mixedLong);
        } else {
            // Lines as [line in subband][subband], so that a lane is a subband.
            alignas(32) float byLine[18][32];
            const uint32_t used = (limit + lanes - 1) / lanes * lanes;
            for (uint32_t sb = 0; sb < used; ++sb)
                for (uint32_t k = 0; k < 18; ++k)
                    byLine[k][sb] = lines[ch][18 * sb + k];
            const float* win = s_mp3.imdctWin[g.block_type];
            for (uint32_t sb = 0; sb < 32; sb += lanes) {
                if (sb < used)
                    imdctLong(byLine[0], 32, sb, samples[ch], overlap, win, s_mp3.dct9[0], s_mp3.imdctPost36,
                              s_mp3.imdctPost72);
                else
                    overlapOut(sb, samples[ch], overlap);
            }
        }
    }

    // Matrixing a group of time slots at once, then windowing them one by one: the transforms
    // go through a scratch of their own, since the history keeps only 16 slots.
    auto dct32 = wide ? Mp3Lanes8::Dct32 : Mp3Lanes4::Dct32;
    int16_t* pcm = stream->pcm + stream->pcmProduced / 2;
    alignas(32) int16_t rows[2][32];
    alignas(32) float matrixed[2][8][2][32];
    for (uint32_t t0 = 0; t0 < 18; t0 += lanes) {
        const uint32_t count = 18 - t0 < lanes ? 18 - t0 : lanes;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const float* in[8];
            float* first[8];
            float* other[8];
            for (uint32_t l = 0; l < lanes; ++l) {
                // Lanes past the granule's last slot repeat it; their results are not used.
                in[l] = samples[ch][l < count ? t0 + l : 17];
                first[l] = matrixed[ch][l][0];
                other[l] = matrixed[ch][l][1];
            }
            dct32(in, first, other, s_mp3.dct32);
        }
        for (uint32_t l = 0; l < count; ++l) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const uint32_t slot = stream->synthSlot[ch], half = stream->synthHalf[ch];
                std::memcpy(stream->synth[ch][half][slot], matrixed[ch][l][0], sizeof(matrixed[ch][l][0]));
                std::memcpy(stream->synth[ch][half ^ 1][slot], matrixed[ch][l][1],
                            sizeof(matrixed[ch][l][1]));
                window(s_mp3.synthWin + 16 - slot, stream->synth[ch][half], rows[ch]);
                stream->synthSlot[ch] = (slot - 1) & 15;
                stream->synthHalf[ch] = half ^ 1;
            }
            int16_t* out = pcm + 32 * channels * (t0 + l);
            if (channels == 2) {
                for (uint32_t j = 0; j < 32; ++j) {
                    out[2 * j] = rows[0][j];
                    out[2 * j + 1] = rows[1][j];
                }
            } else {
                std::memcpy(out, rows[0], sizeof(rows[0]));
            }
        }
    }
}

}  // namespace

void Mp3HybridSynth(Mp3Stream* stream, uint32_t gr, float (*lines)[576], uint32_t limit) {
    if (s_mp3.lanes) {
        HybridSynthLanes(stream, gr, lines, limit);
        return;
    }
    const uint32_t channels = stream->channels;
    const uint32_t mixedLong = Mp3MixedLongLines(Mp3BandRow(stream)) / 18;
    int16_t* pcm = stream->pcm + stream->pcmProduced / 2;
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
        Mp3AliasReduce(stream, gr, ch, lines[ch]);
        alignas(16) float samples[18][32];
        ImdctChannel(g, lines[ch], samples, stream->overlap[ch], limit, mixedLong);

        uint32_t slot = stream->synthSlot[ch], half = stream->synthHalf[ch];
        const uint32_t step = channels;
        for (uint32_t t = 0; t < 18; ++t) {
            Mp3Dct32(samples[t], stream->synth[ch][half][slot], stream->synth[ch][half ^ 1][slot]);
            Mp3SynthWindow(stream->synth[ch][half], slot, pcm + 32 * channels * t + ch, step);
            slot = (slot - 1) & 15;
            half ^= 1;
        }
        stream->synthSlot[ch] = slot;
        stream->synthHalf[ch] = half;
    }
}
