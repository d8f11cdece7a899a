// Hand-built frames with intensity stereo, short and mixed blocks, decoded and checked against a
// slow double-precision decoder written from the formulas (requantisation, stereo, reordering,
// alias reduction, the IMDCT sums and the standard's synthesis filter bank).
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestFrames.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Mp3Test::FrameSpec;
using Mp3Test::GranuleSpec;

const double PI = 3.14159265358979323846;

// The block type counts only while window switching is on, so a type of 2 without the switch is
// still treated as long here.
bool IsShort(const GranuleSpec& g) {
    return g.windowSwitching && g.blockType == 2;
}

// Each granule passes through requantisation, stereo, reordering or alias reduction, IMDCT and
// synthesis. Overlap and synthesis history carry over from one granule to the next, so an instance
// serves one stream and must be given its frames in stream order.
class Reference {
public:
    // Samples of all frames so far, interleaved by channel; each granule appends 576 per channel.
    std::vector<int16_t> pcm;

    void Frame(const FrameSpec& f) {
        for (uint32_t gr = 0; gr < Mp3Test::Granules(f); ++gr)
            Granule(f, gr);
    }

private:
    // Second half of the last IMDCT output per channel and subband, waiting to be added to the
    // next granule; zero before the first one.
    double m_overlap[2][32][18] = {};
    // Synthesis history per channel: 16 blocks of 64 values, the newest at index 0.
    double m_v[2][1024] = {};

    // Maps the header fields to the row order of the band tables. MPEG-2.5 with sampling index 2
    // gives 6 + 2 = 8, the 8 kHz row; MPEG-1 with index 0 gives row 3, 44.1 kHz.
    static uint32_t Row(const FrameSpec& f) {
        return f.id ? 3 + f.sampleRateIndex : (f.mpeg25 ? 6 : 0) + f.sampleRateIndex;
    }

    // A mixed block's long part ends where its short part, short band 3 of the transmitted order,
    // starts: line 36, or 72 at 8 kHz.
    static uint32_t LongPart(const FrameSpec& f) { return 3u * MP3_SFB_SHORT[Row(f) * 14 + 3]; }

    // Builds a gain for each line first, then scales the 4/3 power of the values with it. The
    // array starts uninitialised, so the long and short loops together have to cover all 576
    // lines.
    void Requantize(const FrameSpec& f, const GranuleSpec& g, uint32_t ch, double* xr) {
        const uint16_t* ls = MP3_SFB_LONG + Row(f) * 23;
        const uint8_t* ss = MP3_SFB_SHORT + Row(f) * 14;
        uint32_t preflag = g.preflag;
        // At the lower rates the preflag comes from scalefac_compress, not from the granule's own
        // field. Channel 1 of an intensity frame reads the second half of the table, which starts
        // at entry 512.
        if (!f.id) {
            const uint32_t is = ch == 1 && f.mode == 1 && (f.modeExtension & 1);
            preflag = MP3_LSF_ROW[is * 512 + g.scalefacCompress] >> 4;
        }
        // A global gain of 210 means a factor of 1, and every 4 steps double it: 214 gives 2, 206
        // gives 0.5.
        const double global = std::pow(2.0, (double(g.globalGain) - 210.0) / 4.0);
        // One scale factor step divides the gain by the square root of 2 with scale 0, and by 2
        // with scale 1.
        const double shift = 1.0 + g.scalefacScale;
        double gain[576];
        // First line coded as short: 0 for a pure short block, the end of the long part for a
        // mixed one. 576 means none, and also switches off the short loop below.
        const uint32_t shortFrom = IsShort(g) ? (g.mixed ? LongPart(f) : 0) : 576;
        for (uint32_t b = 0; b < 22; ++b)
            for (uint32_t j = ls[b]; j < ls[b + 1] && j < shortFrom; ++j)
                gain[j] = global * std::pow(2.0, -shift * (g.sfLong[b] + preflag * MP3_PRETAB[b]) / 2.0);
        // Within a short band the three windows lie one after another, each as wide as the band,
        // so the line index is 3 * start + w * width + k. A step of subblock gain divides its
        // window by 4.
        for (uint32_t b = g.mixed ? 3 : 0; shortFrom < 576 && b < 13; ++b)
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t k = 0; k < uint32_t(ss[b + 1] - ss[b]); ++k)
                    gain[3 * ss[b] + w * (ss[b + 1] - ss[b]) + k] =
                        global * std::pow(2.0, -2.0 * g.subblockGain[w]) *
                        std::pow(2.0, -shift * g.sfShort[w][b] / 2.0);
        // The power is taken of the magnitude and the sign put back afterwards, because pow of a
        // negative base with a fractional exponent gives NaN.
        for (uint32_t j = 0; j < 576; ++j) {
            const double m = std::pow(std::fabs(double(g.values[j])), 4.0 / 3.0) * gain[j];
            xr[j] = g.values[j] < 0 ? -m : m;
        }
    }

    // Intensity positions of the lines in transmitted order; 7 = not intensity coded.
    void Positions(const FrameSpec& f, uint32_t gr, const double* right, uint32_t* pos) {
        const GranuleSpec& g0 = f.gr[gr][0];
        const GranuleSpec& g1 = f.gr[gr][1];
        const uint16_t* ls = MP3_SFB_LONG + Row(f) * 23;
        const uint8_t* ss = MP3_SFB_SHORT + Row(f) * 14;
        for (uint32_t j = 0; j < 576; ++j)
            pos[j] = 7;
        auto firstAbove = [&](int32_t line) {
            uint32_t b = 0;
            while (b < 22 && int32_t(ls[b]) <= line)
                ++b;
            return b;
        };
        // Channel 0's block type and mixed flag decide the layout for both channels, so the two
        // granules of an intensity frame must use the same ones.
        if (!IsShort(g0)) {
            int32_t last = 575;
            while (last > 0 && right[last] == 0)
                --last;
            for (uint32_t b = firstAbove(last); b < 21; ++b)
                for (uint32_t j = ls[b]; j < ls[b + 1]; ++j)
                    pos[j] = g1.sfLong[b];
            // The last long band has no scale factor of its own and repeats the position of band
            // 20. If band 20 is not intensity coded, this copies its 7.
            for (uint32_t j = ls[21]; j < 576; ++j)
                pos[j] = pos[ls[20]];
            return;
        }
        const uint32_t lowest = g0.mixed ? 3 : 0;
        // Highest bound of the three windows; it stays at 3 in a mixed block when no short band of
        // channel 1 has a nonzero line.
        uint32_t maxBound = lowest;
        for (uint32_t w = 0; w < 3; ++w) {
            uint32_t bound = lowest;
            // The decrement happens inside the test, so b runs from 12 down to lowest and the
            // unsigned counter is not used after wrapping at 0.
            for (uint32_t b = 13; b-- > lowest;) {
                const uint32_t width = ss[b + 1] - ss[b];
                bool any = false;
                for (uint32_t k = 0; k < width; ++k)
                    any |= right[3 * ss[b] + w * width + k] != 0;
                if (any) {
                    // Intensity starts in the band after the highest one with a nonzero line,
                    // separately for each window. A nonzero line in band 12 gives 13, which leaves
                    // the window without intensity.
                    bound = b + 1;
                    break;
                }
            }
            maxBound = std::max(maxBound, bound);
            // Band 12 has no transmitted factor and copies band 11 of the same window. The bands
            // must be walked upwards so that band 11 is already set; with a bound of 12 it is
            // still 7, and band 12 stays 7 too.
            for (uint32_t b = bound; b < 13; ++b) {
                const uint32_t width = ss[b + 1] - ss[b];
                for (uint32_t k = 0; k < width; ++k)
                    pos[3 * ss[b] + w * width + k] =
                        b < 12 ? g1.sfShort[w][b] : pos[3 * ss[11] + w * (ss[12] - ss[11])];
            }
        }
        // The long part is searched too when no short band carries channel 1: its last line that
        // is not zero, then its long bands above that line (the bands the scale factors name).
        if (g0.mixed && maxBound <= 3) {
            // An entirely zero long part ends the search at -1, and then all of its bands from 0
            // on are intensity coded.
            int32_t last = int32_t(LongPart(f)) - 1;
            while (last >= 0 && right[last] == 0)
                --last;
            for (uint32_t b = firstAbove(last); ls[b + 1] <= LongPart(f); ++b)
                for (uint32_t j = ls[b]; j < ls[b + 1]; ++j)
                    pos[j] = g1.sfLong[b];
        }
    }

    // Works in place on both channels. The positions have to be found before any line changes,
    // because they depend on where channel 1 is zero. A line with position 7 falls back to
    // mid/side if that is on and otherwise stays as it is; intensity lines skip mid/side.
    void Stereo(const FrameSpec& f, uint32_t gr, double (*xr)[576]) {
        const bool ms = f.mode == 1 && (f.modeExtension & 2), is = f.mode == 1 && (f.modeExtension & 1);
        uint32_t pos[576];
        for (uint32_t j = 0; j < 576; ++j)
            pos[j] = 7;
        if (is)
            Positions(f, gr, xr[1], pos);
        // Bit 0 of channel 1's scalefac_compress picks the MPEG-2 intensity step: the square root
        // of 0.5 when set, 2^-0.25 when clear. The MPEG-1 branch does not use it.
        const double io = (f.gr[gr][1].scalefacCompress & 1) ? std::sqrt(0.5) : std::pow(2.0, -0.25);
        for (uint32_t j = 0; j < 576; ++j) {
            const double a = xr[0][j], b = xr[1][j];
            const uint32_t p = pos[j];
            if (p == 7) {
                if (ms) {
                    xr[0][j] = (a + b) / std::sqrt(2.0);
                    xr[1][j] = (a - b) / std::sqrt(2.0);
                }
            } else if (f.id) {
                // Position 3 gives r = 1 and half the signal to each side; position 0 sends
                // everything right. At position 6 the tangent has its pole, so that case is
                // written out as all left.
                const double r = std::tan(p * PI / 12);
                xr[0][j] = p == 6 ? a : a * r / (1 + r);
                xr[1][j] = p == 6 ? 0 : a / (1 + r);
            } else {
                // Odd positions attenuate the left channel and even ones the right, by one more
                // power every second position. With io^2 = 0.5, position 3 gives left 0.5 and
                // right 1, position 4 left 1 and right 0.5; position 0 leaves both full.
                xr[0][j] = a * (p & 1 ? std::pow(io, (p + 1) / 2) : 1.0);
                xr[1][j] = a * (p & 1 ? 1.0 : std::pow(io, p / 2));
            }
        }
    }

    // All channels are requantised before the stereo step, which needs both at once. After that
    // each channel runs on its own through the filter banks, writing every channels-th sample of
    // the space reserved here.
    void Granule(const FrameSpec& f, uint32_t gr) {
        const uint32_t channels = Mp3Test::Channels(f);
        double xr[2][576] = {};
        for (uint32_t ch = 0; ch < channels; ++ch)
            Requantize(f, f.gr[gr][ch], ch, xr[ch]);
        if (channels == 2)
            Stereo(f, gr, xr);
        const uint8_t* ss = MP3_SFB_SHORT + Row(f) * 14;
        const size_t base = pcm.size();
        pcm.resize(base + 576 * channels);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const GranuleSpec& g = f.gr[gr][ch];
            double lines[576];
            // The reordering below reads from xr while it writes to lines; done in place it would
            // overwrite lines not yet moved.
            std::memcpy(lines, xr[ch], sizeof(lines));
            if (IsShort(g)) {
                // Lines of a mixed block's long part stay where they are.
                for (uint32_t b = g.mixed ? 3 : 0; b < 13; ++b) {
                    const uint32_t s = ss[b], width = ss[b + 1] - s;
                    for (uint32_t w = 0; w < 3; ++w)
                        for (uint32_t k = 0; k < width; ++k)
                            lines[18 * ((s + k) / 6) + 6 * w + (s + k) % 6] = xr[ch][3 * s + w * width + k];
                }
            } else {
                // Alias reduction runs only for granules without short blocks, so a mixed block's
                // long part goes without it too.
                static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
                for (uint32_t sb = 1; sb < 32; ++sb)
                    for (uint32_t i = 0; i < 8; ++i) {
                        // Each butterfly joins two lines mirrored about a subband boundary; cs and
                        // ca satisfy cs^2 + ca^2 = 1. Both old values are saved first, since each
                        // result needs both.
                        const double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] * cs;
                        double& lo = lines[18 * sb - 1 - i];
                        double& up = lines[18 * sb + i];
                        const double l = lo, u = up;
                        lo = l * cs - u * ca;
                        up = u * cs + l * ca;
                    }
            }
            double samples[18][32];
            // Number of subbands in a mixed block's long part: 36 / 18 = 2, or 72 / 18 = 4 at 8
            // kHz. For other blocks the 2 has no effect, as both sides of the tests below then
            // agree.
            const uint32_t longSubbands = IsShort(g) && g.mixed ? LongPart(f) / 18 : 2;
            for (uint32_t sb = 0; sb < 32; ++sb) {
                const bool shortSb = sb < longSubbands ? (IsShort(g) && !g.mixed) : IsShort(g);
                // The long part of a mixed block uses the normal window. Elsewhere the block type
                // is taken without checking the window switch, so a granule without switching must
                // have type 0.
                const uint32_t type = (sb < longSubbands && g.mixed) ? 0 : g.blockType;
                double z[36] = {};
                const double* x = lines + 18 * sb;
                if (shortSb) {
                    for (uint32_t w = 0; w < 3; ++w)
                        for (uint32_t i = 0; i < 12; ++i) {
                            double sum = 0;
                            for (uint32_t k = 0; k < 6; ++k)
                                sum += x[6 * w + k] * std::cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                            // The three 12-sample windows start at 6, 12 and 18 and overlap by
                            // half, hence the addition. The last index is 12 + 6 + 11 = 29, so
                            // samples 0 to 5 and 30 to 35 stay zero.
                            z[6 * w + 6 + i] += std::sin((i + 0.5) * PI / 12) * sum;
                        }
                } else {
                    for (uint32_t i = 0; i < 36; ++i) {
                        double win = std::sin((i + 0.5) * PI / 36);
                        // Type 1 leads into short blocks: long rise, flat over 18 to 23, short
                        // fall over 24 to 29, then zero. Type 3 is its mirror image.
                        if (type == 1)
                            win = i < 18 ? win : i < 24 ? 1 : i < 30 ? std::sin((i - 18 + 0.5) * PI / 12) : 0;
                        if (type == 3)
                            win = i < 6 ? 0 : i < 12 ? std::sin((i - 6 + 0.5) * PI / 12) : i < 18 ? 1 : win;
                        double sum = 0;
                        for (uint32_t k = 0; k < 18; ++k)
                            sum += x[k] * std::cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                        z[i] = win * sum;
                    }
                }
                for (uint32_t i = 0; i < 18; ++i) {
                    // The first half is completed with the half saved by the previous granule
                    // before the new second half replaces it.
                    const double out = z[i] + m_overlap[ch][sb][i];
                    m_overlap[ch][sb][i] = z[18 + i];
                    // Every odd time sample of an odd subband changes sign, which undoes the
                    // frequency inversion of the polyphase filter bank in those subbands.
                    samples[i][sb] = (sb & 1) && (i & 1) ? -out : out;
                }
            }
            for (uint32_t t = 0; t < 18; ++t) {
                double* v = m_v[ch];
                // Makes room for the 64 new values and drops the oldest 64. The regions overlap,
                // so this has to be memmove, and it must come before the new block is written.
                std::memmove(v + 64, v, 960 * sizeof(double));
                for (uint32_t i = 0; i < 64; ++i) {
                    double sum = 0;
                    for (uint32_t k = 0; k < 32; ++k)
                        sum += samples[t][k] * std::cos((16 + i) * (2 * k + 1) * PI / 64);
                    v[i] = sum;
                }
                for (uint32_t j = 0; j < 32; ++j) {
                    double sum = 0;
                    // Takes the first 32 values of every even block and the last 32 of every odd
                    // block of the history, and weights them with successive runs of 32 window
                    // coefficients, 16 terms per output sample.
                    for (uint32_t i = 0; i < 8; ++i) {
                        sum += v[128 * i + j] * MP3_SYNTH_WINDOW_K[64 * i + j] / 65536.0;
                        sum += v[128 * i + 96 + j] * MP3_SYNTH_WINDOW_K[64 * i + 32 + j] / 65536.0;
                    }
                    // Full scale is 32767. Clipping happens in double, before the cast, because
                    // converting an out-of-range value to int16_t is undefined.
                    const double s = std::nearbyint(sum * 32767);
                    pcm[base + (32 * t + j) * channels + ch] = int16_t(s > 32767    ? 32767
                                                                       : s < -32768 ? -32768
                                                                                    : s);
                }
            }
        }
    }
};

// A small linear congruential generator, so a given seed gives the same frames on every run.
struct Rng {
    uint32_t state;
    int32_t Next(int32_t lo, int32_t hi) {
        state = state * 1103515245u + 12345u;
        // The range includes both ends, and hi must not be below lo. The shift drops the lowest
        // bits, which repeat after very short periods in such a generator.
        return lo + int32_t((state >> 8) % uint32_t(hi - lo + 1));
    }
};

// Random small values on lines [from, to), about two thirds of them nonzero.
void Fill(GranuleSpec& g, Rng& rng, uint32_t from, uint32_t to, int32_t peak) {
    for (uint32_t j = from; j < to; ++j)
        g.values[j] = rng.Next(0, 2) ? rng.Next(-peak, peak) : 0;
}

// Channel 1 of an intensity frame: values only on lines [0, top), positions from the scale
// factors of the bands above (every position 0..7 turns up, 6 and 7 included).
void IntensityChannel(GranuleSpec& g, Rng& rng, uint32_t top) {
    Fill(g, rng, 0, top, 5);
    for (uint32_t b = 0; b < 21; ++b)
        g.sfLong[b] = b % 8;
    // The offset of 3 per window gives the three windows of a band different positions: band 0
    // gets 0, 3 and 6.
    for (uint32_t w = 0; w < 3; ++w)
        for (uint32_t b = 0; b < 12; ++b)
            g.sfShort[w][b] = (b + 3 * w) % 8;
}

// The subblock gains leave window 0 as it is and divide window 1 by 4 and window 2 by 16, so a
// mix-up of windows changes the output.
void MakeShort(GranuleSpec& g, uint32_t mixed) {
    g.windowSwitching = 1;
    g.blockType = 2;
    g.mixed = mixed;
    g.subblockGain[0] = 0;
    g.subblockGain[1] = 1;
    g.subblockGain[2] = 2;
}

struct HandCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // Whether libmpg123 decodes the frames the same way. It does not for mixed blocks, where it
    // also alias-reduces between the two long subbands.
    bool peerAgrees;
    std::vector<FrameSpec> frames;
};

std::vector<HandCase> HandCases() {
    std::vector<HandCase> cases;
    // One generator runs through all the cases, so an added, removed or moved draw changes the
    // values of everything built after it.
    Rng rng{7};

    {  // MPEG-1 intensity stereo on long blocks, with and without mid/side; a large escaped value.
        HandCase c{"Mpeg1IntensityLong", true, {}};
        for (uint32_t n = 0; n < 3; ++n) {
            FrameSpec f;
            // Bit 0 of the mode extension is intensity and bit 1 mid/side, so the middle frame
            // uses both.
            f.modeExtension = n == 1 ? 3 : 1;
            for (uint32_t gr = 0; gr < 2; ++gr) {
                f.gr[gr][0].scalefacCompress = 15;
                f.gr[gr][1].scalefacCompress = 15;  // slen 4 and 3: positions up to 7
                Fill(f.gr[gr][0], rng, 0, 320, 7);
                f.gr[gr][0].sfLong[3] = 5;
                // Channel 1 ends at a different line in each granule, from 20 up to 20 + 60 + 10 =
                // 90, which moves the band where intensity begins.
                IntensityChannel(f.gr[gr][1], rng, 20 + 30 * n + 10 * gr);
            }
            f.gr[1][0].values[40] = 600;  // read with linbits
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    {  // MPEG-1 intensity stereo on short blocks: each window finds its own bound.
        HandCase c{"Mpeg1IntensityShort", true, {}};
        for (uint32_t n = 0; n < 2; ++n) {
            FrameSpec f;
            f.modeExtension = 1 + 2 * n;
            for (uint32_t gr = 0; gr < 2; ++gr)
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    GranuleSpec& g = f.gr[gr][ch];
                    MakeShort(g, 0);
                    g.scalefacCompress = 15;
                    if (ch == 0) {
                        Fill(g, rng, 0, 400, 6);
                        g.sfShort[1][4] = 3;
                    } else {
                        // With a top of 0 this sets only the scale factors. Windows 0 and 1 then
                        // have nothing above band 2 and are bounded at 3 or lower, while window 2
                        // can reach a bound of 7.
                        IntensityChannel(g, rng, 0);
                        Fill(g, rng, 24, 36, 3);                                 // band 2 of every window
                        Fill(g, rng, 3 * 30 + 2 * 10, 3 * 30 + 2 * 10 + 10, 3);  // band 6, window 2
                    }
                }
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    {  // MPEG-1 mixed blocks: stereo with mid/side, then intensity searching the long part.
        HandCase c{"Mpeg1Mixed", false, {}};
        for (uint32_t n = 0; n < 3; ++n) {
            FrameSpec f;
            f.modeExtension = n == 0 ? 2 : 1;
            for (uint32_t gr = 0; gr < 2; ++gr)
                for (uint32_t ch = 0; ch < 2; ++ch) {
                    GranuleSpec& g = f.gr[gr][ch];
                    MakeShort(g, 1);
                    g.scalefacCompress = 15;
                    // The second granule uses the coarser scale factor step.
                    g.scalefacScale = gr;
                    if (ch == 0 || n == 0) {
                        Fill(g, rng, 0, 240, 6);
                        g.sfLong[2] = 2;
                        g.sfShort[0][5] = 1;
                    } else {
                        IntensityChannel(g, rng, 10 + 12 * n);
                    }
                }
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    {  // MPEG-2 intensity stereo (both intensity scales), long and short blocks.
        HandCase c{"Mpeg2Intensity", true, {}};
        for (uint32_t n = 0; n < 4; ++n) {
            FrameSpec f;
            f.id = 0;
            f.modeExtension = n == 2 ? 3 : 1;
            GranuleSpec& g0 = f.gr[0][0];
            GranuleSpec& g1 = f.gr[0][1];
            // Both channels switch together, as Positions looks only at channel 0's block type.
            if (n == 3) {
                MakeShort(g0, 0);
                MakeShort(g1, 0);
            }
            g0.scalefacCompress = 3 * 80 + 2 * 16 + 5;  // slen 3 3 1 1
            Fill(g0, rng, 0, 200, 5);
            g1.scalefacCompress = 2 * (36 * 3 + 6 * 3 + 3) + (n & 1);  // slen 3 3 3: positions 0..6
            // In the short frame channel 1 has no values at all, so every band of every window is
            // intensity coded.
            IntensityChannel(g1, rng, n == 3 ? 0 : 12 + 6 * n);
            // Replaces the factors from IntensityChannel, which run up to 7, with values up to 6;
            // 7 would mean not intensity coded.
            for (uint32_t b = 0; b < 21; ++b)
                g1.sfLong[b] = b % 7;
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t b = 0; b < 12; ++b)
                    g1.sfShort[w][b] = (b + w) % 7;
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    // Mono mixed blocks between long blocks: MPEG-2, with the preflag of scalefac_compress >= 500,
    // and MPEG-2.5 at 8 kHz, whose long part is four subbands.
    for (const bool eightKilohertz : {false, true}) {
        HandCase c{eightKilohertz ? "Mpeg25EightKilohertzMonoMixed" : "Mpeg2MonoMixed", false, {}};
        for (uint32_t n = 0; n < 3; ++n) {
            FrameSpec f;
            f.id = 0;
            f.mpeg25 = eightKilohertz;
            f.sampleRateIndex = eightKilohertz ? 2 : 0;
            f.mode = 3;
            f.crc = !eightKilohertz;
            GranuleSpec& g = f.gr[0][0];
            // Only the middle frame is mixed, so its overlap is added to a long block after it and
            // it receives one from a long block before it.
            if (n == 1)
                MakeShort(g, 1);
            // The last MPEG-2 frame gets 500 + 7 = 507, which makes Requantize add the MP3_PRETAB
            // values; the other frames get 377.
            g.scalefacCompress = n == 2 && !eightKilohertz ? 500 + 3 * 2 + 1 : 4 * 80 + 3 * 16 + 2 * 4 + 1;
            Fill(g, rng, 0, 300, 7);
            g.sfLong[eightKilohertz ? 4 : 1] = 1 + eightKilohertz;
            g.sfShort[2][7 - 2 * eightKilohertz] = 1;
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    // Mixed blocks with intensity stereo at MPEG-2 and 2.5 rates: channel 1 carries lines only in
    // the long part, so the long part's bands above its last line take positions from channel 1's
    // long scale factors (and the short bands from 3 on their own); or it carries a short band too,
    // so the long part keeps mid/side.
    for (const uint32_t mpeg25 : {0u, 1u}) {
        HandCase c{mpeg25 ? "Mpeg25EightKilohertzMixedIntensity" : "Mpeg2MixedIntensity", false, {}};
        for (uint32_t n = 0; n < 4; ++n) {
            FrameSpec f;
            f.id = 0;
            f.mpeg25 = mpeg25;
            f.sampleRateIndex = mpeg25 ? 2 : 0;
            f.modeExtension = n == 2 ? 1 : 3;
            GranuleSpec& g0 = f.gr[0][0];
            GranuleSpec& g1 = f.gr[0][1];
            MakeShort(g0, 1);
            MakeShort(g1, 1);
            g0.scalefacCompress = 3 * 80 + 2 * 16 + 5;
            Fill(g0, rng, 0, 260, 5);
            g1.scalefacCompress = 2 * (36 * 3 + 6 * 3 + 3) + (n & 1);  // slen 3 3 3: positions 0..6
            // The long part ends at line 36 or 72: channel 1 stops inside it, or reaches short band 4.
            IntensityChannel(g1, rng, mpeg25 ? 20 + 12 * n : 8 + 6 * n);
            // Puts values into short band 4 of window 0, which raises that window's bound to 5.
            // The long part is then not searched and keeps mid/side, while windows 1 and 2 still
            // use intensity from band 3 on.
            if (n == 3)
                Fill(g1, rng, 3 * MP3_SFB_SHORT[(mpeg25 ? 8 : 0) * 14 + 4],
                     3 * MP3_SFB_SHORT[(mpeg25 ? 8 : 0) * 14 + 4] + 6, 3);
            for (uint32_t b = 0; b < 21; ++b)
                g1.sfLong[b] = (b + 1) % 7;
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t b = 0; b < 12; ++b)
                    g1.sfShort[w][b] = (b + 2 * w) % 7;
            c.frames.push_back(f);
        }
        cases.push_back(c);
    }
    return cases;
}

class Mp3HandBuilt : public testing::TestWithParam<HandCase> {};

TEST_P(Mp3HandBuilt, DecodesLikeTheFormulas) {
    const HandCase& c = GetParam();
    std::string file;
    Reference reference;
    for (const FrameSpec& f : c.frames) {
        const std::string frame = Mp3Test::BuildFrame(f);
        // An empty string is how BuildFrame reports a frame it could not build; going on would
        // compare streams of different lengths.
        ASSERT_FALSE(frame.empty()) << "main data does not fit";
        file += frame;
        reference.Frame(f);
    }
    const Mp3Test::Decoded ours = Mp3Test::DecodeOurs(file);
    ASSERT_EQ(c.frames.size(), ours.frames);
    ASSERT_EQ(reference.pcm.size(), ours.pcm.size());
    // Brings the reference samples to floats with full scale at 1, undoing the factor of 32767
    // applied in Granule.
    std::vector<float> asFloat(reference.pcm.begin(), reference.pcm.end());
    for (float& v : asFloat)
        v /= 32767.0f;
    const Mp3Test::Comparison cmp = Mp3Test::Compare(ours.pcm, asFloat);
    EXPECT_LE(cmp.maxDiff, 1);
    EXPECT_GE(cmp.snrDb, 95.0);
    if (c.peerAgrees) {
        uint32_t rate = 0, channels = 0;
        const Mp3Test::Comparison peer =
            Mp3Test::Compare(ours.pcm, Mp3Test::DecodePeer(file, &rate, &channels));
        EXPECT_LE(peer.maxDiff, 1) << "libmpg123";
        EXPECT_GE(peer.snrDb, 95.0) << "libmpg123";
    }
    // Two nearly silent outputs would also agree within one step. A mean square above 1e5 asks for
    // an RMS of more than about 316.
    double energy = 0;
    for (int16_t v : ours.pcm)
        energy += double(v) * v;
    EXPECT_GT(energy / double(ours.pcm.size()), 1e5) << "the frames should carry a real signal";
}

// Mixed blocks and intensity stereo through the lane kernels: the plain path's samples, bit for bit.
TEST_P(Mp3HandBuilt, EveryLaneWidthGivesThePlainSamples) {
    std::string file;
    for (const FrameSpec& f : GetParam().frames)
        file += Mp3Test::BuildFrame(f);
    // Comparing with an empty list instead of testing a flag makes a failure print the lane widths
    // that differ.
    EXPECT_EQ(std::vector<uint32_t>{}, Mp3Test::LaneWidthsDifferingFromPlain(file));
}

INSTANTIATE_TEST_SUITE_P(Frames, Mp3HandBuilt, testing::ValuesIn(HandCases()),
                         [](const testing::TestParamInfo<HandCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
