// Mid/side and intensity stereo, short-block reordering and alias reduction.
#include "Base/Os/Os.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float SQRT_HALF = 0.70710677f;
constexpr float PI_12 = 0.2617994f;

void SetBand(uint8_t* position, uint32_t from, uint32_t to, uint32_t value) {
    // Scale factors have at most 5 bits.
    std::memset(position + from, int(value > 31 ? 31 : value), to - from);
}

// Intensity positions of the granule's lines, in transmitted order, from channel 1's scale factors
// of the bands above the last line in which channel 1 is not zero.
void IntensityPositions(Mp3Stream* stream, uint32_t gr, const float* right) {
    uint8_t* position = stream->intensity.position;
    std::memset(position, MP3_IS_NONE, 576);
    const Mp3GranuleInfo& g0 = stream->side.gr[gr][0];
    const Mp3ScaleFactors& sf = stream->sf[gr][1];
    const uint32_t row = Mp3BandRow(stream);
    const uint16_t* longStart = MP3_SFB_LONG + row * 23;
    const uint8_t* shortStart = MP3_SFB_SHORT + row * 14;

    auto lastNonZero = [&](int32_t from, int32_t none) {
        for (int32_t j = from; j >= 0; --j)
            if (right[j] != 0.0f)
                return j;
        return none;
    };
    auto firstBandAbove = [&](int32_t line) {
        uint32_t band = 0;
        while (band < 22 && int32_t(longStart[band]) <= line)
            ++band;
        return band;
    };

    if (!Mp3IsShort(g0)) {
        // A channel of zeros counts its last line as 0, so band 0 is never intensity coded.
        const uint32_t bound = firstBandAbove(lastNonZero(575, 0));
        for (uint32_t band = bound; band < 21; ++band)
            SetBand(position, longStart[band], longStart[band + 1], sf.l[band]);
        SetBand(position, longStart[21], 576, position[longStart[20]]);
        return;
    }

    const int32_t lowest = g0.mixed_block_flag ? 3 : 0;
    uint32_t maxBound = uint32_t(lowest);
    for (uint32_t w = 0; w < 3; ++w) {
        uint32_t bound = uint32_t(lowest);
        for (int32_t band = 12; band >= lowest; --band) {
            const uint32_t s = shortStart[band], width = shortStart[band + 1] - s;
            const float* lines = right + 3 * s + w * width;
            bool any = false;
            for (uint32_t f = 0; f < width && !any; ++f)
                any = lines[f] != 0.0f;
            if (any) {
                bound = uint32_t(band) + 1;
                break;
            }
        }
        if (bound > maxBound)
            maxBound = bound;
        for (uint32_t band = bound; band < 12; ++band) {
            const uint32_t s = shortStart[band], width = shortStart[band + 1] - s;
            SetBand(position, 3 * s + w * width, 3 * s + (w + 1) * width, sf.s[w][band]);
        }
        const uint32_t s11 = shortStart[11], w11 = shortStart[12] - s11;
        const uint32_t s12 = shortStart[12], w12 = shortStart[13] - s12;
        SetBand(position, 3 * s12 + w * w12, 3 * s12 + (w + 1) * w12, position[3 * s11 + w * w11]);
    }
    if (g0.mixed_block_flag && maxBound <= 3) {
        // No short band carries channel 1, so the long bands may be coded too: those of the long
        // part (0..7 at MPEG-1 rates, 0..5 at the others, the ones the scale factors name), searched
        // from the long part's last line; the lines above it were searched as short bands.
        const uint32_t longLines = Mp3MixedLongLines(row);
        uint32_t longBands = 0;
        while (longStart[longBands + 1] <= longLines)
            ++longBands;
        const uint32_t bound = firstBandAbove(lastNonZero(int32_t(longLines) - 1, -1));
        for (uint32_t band = bound; band < longBands; ++band)
            SetBand(position, longStart[band], longStart[band + 1], sf.l[band]);
    }
}

}  // namespace

void Mp3LsfIntensityRatio(uint32_t position, float io, uint32_t line, float* kl, float* kr) {
    auto power = [io](uint32_t n) {
        if (n > 16)
            return float(std::pow(double(io), double(n)));
        float value = 1.0f;
        for (uint32_t i = 0; i < n; ++i)
            value *= io;
        return value;
    };
    kl[line] = 1.0f;
    kr[line] = 1.0f;
    if (position == 0)
        return;
    if (position & 1)
        kl[line] = power((position + 1) / 2);
    else
        kr[line] = power(position / 2);
}

int Mp3Stereo(Mp3Stream* stream, uint32_t gr, float (*in)[576], float (*out)[576]) {
    const Mp3Header& h = stream->header;
    const uint32_t channels = stream->channels;
    const bool midSide = channels == 2 && h.mode == 1 && (h.modeExtension & 2);
    const bool intensity = channels == 2 && h.mode == 1 && (h.modeExtension & 1);
    float* left = in[0];
    float* right = channels == 2 ? in[1] : nullptr;

    if (intensity) {
        IntensityPositions(stream, gr, right);
        Mp3IntensityScratch& is = stream->intensity;
        const float io = (stream->intensityScale & 1) ? 0.70710677f : 0.8408964f;
        // Factors per position value (scale factors have at most 5 bits), then per line.
        float ratioOf[32], klOf[32], krOf[32];
        uint32_t known = 0;
        for (uint32_t j = 0; j < 576; ++j) {
            const uint32_t p = is.position[j] & 31;
            if (p == MP3_IS_NONE)
                continue;
            if (!(known >> p & 1)) {
                known |= 1u << p;
                ratioOf[p] = float(std::tan(double(float(p) * PI_12)));
                Mp3LsfIntensityRatio(p, io, p, klOf, krOf);
            }
            is.ratio[j] = ratioOf[p];
            is.kl[j] = klOf[p];
            is.kr[j] = krOf[p];
        }
        for (uint32_t j = 0; j < 576; ++j) {
            const float a = left[j], b = right[j];
            const uint32_t p = is.position[j];
            if (p == MP3_IS_NONE) {
                if (midSide) {
                    left[j] = (a + b) * SQRT_HALF;
                    right[j] = (a - b) * SQRT_HALF;
                }
            } else if (h.id) {
                const float r = is.ratio[j];
                left[j] = a * r / (1.0f + r);
                right[j] = a * 1.0f / (1.0f + r);
            } else {
                left[j] = a * is.kl[j];
                right[j] = a * is.kr[j];
            }
        }
    } else if (midSide) {
        const uint32_t count = stream->decodedLines[0] > stream->decodedLines[1] ? stream->decodedLines[0]
                                                                                 : stream->decodedLines[1];
        for (uint32_t j = 0; j < count; ++j) {
            const float a = left[j], b = right[j];
            left[j] = (a + b) * SQRT_HALF;
            right[j] = (a - b) * SQRT_HALF;
        }
    }

    const uint32_t row = Mp3BandRow(stream);
    const uint16_t* map = s_mp3.reorder[row];
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const Mp3GranuleInfo& g = stream->side.gr[gr][ch];
        if (!Mp3IsShort(g)) {
            std::memcpy(out[ch], in[ch], sizeof(out[ch]));
            continue;
        }
        // The long part of a mixed block keeps its place; the map takes the short bands from band
        // 3 on, which fill the subbands above it exactly.
        uint32_t j = 0;
        if (g.mixed_block_flag) {
            j = Mp3MixedLongLines(row);
            std::memcpy(out[ch], in[ch], j * sizeof(float));
        }
        for (; j < 576; ++j)
            out[ch][map[j]] = in[ch][j];
    }
    return 1;
}

int Mp3AliasReduce(Mp3Stream* stream, uint32_t gr, uint32_t ch, float* lines) {
    if (Mp3IsShort(stream->side.gr[gr][ch]))
        return 1;
    for (uint32_t sb = 1; sb < 32; ++sb) {
        float* boundary = lines + 18 * sb;
        for (uint32_t i = 0; i < 8; ++i) {
            const float lower = boundary[-1 - int32_t(i)], upper = boundary[i];
            boundary[-1 - int32_t(i)] = lower * s_mp3.aliasCs[i] - upper * s_mp3.aliasCa[i];
            boundary[i] = upper * s_mp3.aliasCs[i] + lower * s_mp3.aliasCa[i];
        }
    }
    return 1;
}
