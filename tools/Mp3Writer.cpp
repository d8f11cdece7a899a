#include "tools/Mp3Writer.h"

#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t GRANULE = 576;
constexpr uint32_t SUBBANDS = 32;
constexpr uint32_t SLOTS = 18;  // subband samples per granule
// The table slots 24..31 share one set of codewords and differ in escape width.
constexpr uint32_t FIRST_SLOT = 24;
constexpr uint32_t LAST_SLOT = 31;
// The largest value a line can carry: 15 plus the widest escape (13 bits).
constexpr uint32_t MAX_VALUE = 15 + 8191;
constexpr uint32_t SIDE_INFO_BYTES = 17;  // MPEG-1 mono
constexpr uint32_t HEADER_BYTES = 4;
// part2_3_length has 12 bits.
constexpr uint32_t MAX_GRANULE_BITS = 4095;
// Rounds a little below the nearest value, which lowers the error after the 4/3 power.
constexpr double ROUNDING = 0.4054;

class BitWriter {
public:
    explicit BitWriter(std::string* out) : m_out(out) {}
    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            m_byte = uint8_t(m_byte << 1 | ((value >> i) & 1));
            if (++m_fill == 8) {
                m_out->push_back(char(m_byte));
                m_fill = 0;
                m_byte = 0;
            }
        }
    }
    uint32_t Bits() const { return uint32_t(m_out->size()) * 8 + m_fill; }

private:
    std::string* m_out;
    uint8_t m_byte = 0;
    uint32_t m_fill = 0;
};

struct Codeword {
    uint8_t length = 0;
    uint16_t word = 0;  // bit k: the k-th of the last min(length, 16) bits in stream order
};

struct Granule {
    int32_t values[GRANULE];  // signed quantised lines
    uint32_t globalGain;
    uint32_t slot;
    uint32_t bigValues;
    uint32_t bits;
};

class Encoder {
public:
    Encoder() {
        for (uint32_t i = 0; i < 512; ++i)
            m_window[i] = double(MP3_SYNTH_WINDOW_K[i]) / 65536.0 / 32.0;
        for (uint32_t i = 0; i < SUBBANDS; ++i)
            for (uint32_t k = 0; k < 64; ++k)
                m_matrix[i][k] = std::cos(double((2 * i + 1) * (int32_t(k) - 16)) * PI / 64.0);
        for (uint32_t n = 0; n < 2 * SLOTS; ++n) {
            m_mdctWindow[n] = std::sin(PI / 36.0 * (n + 0.5));
            for (uint32_t k = 0; k < SLOTS; ++k)
                m_mdct[k][n] = std::cos(PI / 72.0 * double(2 * n + 1 + 18) * double(2 * k + 1));
        }
        static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (uint32_t i = 0; i < 8; ++i) {
            const double root = std::sqrt(1.0 + c[i] * c[i]);
            m_cs[i] = 1.0 / root;
            m_ca[i] = c[i] / root;
        }
        const uint8_t* desc = MP3_HUFF_DESC + MP3_HUFF_SLOT_DESC[FIRST_SLOT];
        for (; desc[0] != MP3_HUFF_DESC_END; desc += 5) {
            Codeword& code = m_codes[desc[0]][desc[1]];
            code.length = desc[2];
            code.word = uint16_t(desc[3] | desc[4] << 8);
        }
    }

    // Takes the next granule of input (zeros past the end) into mdct lines.
    void Analyse(const int16_t* samples, uint32_t count, uint32_t start, double* lines) {
        double subband[SLOTS][SUBBANDS];
        for (uint32_t slot = 0; slot < SLOTS; ++slot) {
            std::memmove(m_fifo + 32, m_fifo, (512 - 32) * sizeof(double));
            for (uint32_t i = 0; i < 32; ++i) {
                const uint32_t at = start + slot * 32 + i;
                m_fifo[31 - i] = at < count ? samples[at] / 32768.0 : 0.0;
            }
            double y[64];
            for (uint32_t i = 0; i < 64; ++i) {
                double sum = 0;
                for (uint32_t j = 0; j < 8; ++j)
                    sum += m_window[i + 64 * j] * m_fifo[i + 64 * j];
                y[i] = sum;
            }
            for (uint32_t i = 0; i < SUBBANDS; ++i) {
                double sum = 0;
                for (uint32_t k = 0; k < 64; ++k)
                    sum += m_matrix[i][k] * y[k];
                // The odd subbands come out frequency-inverted; the synthesis turns them back.
                subband[slot][i] = (i & 1) && (slot & 1) ? -sum : sum;
            }
        }
        for (uint32_t sb = 0; sb < SUBBANDS; ++sb) {
            double z[2 * SLOTS];
            for (uint32_t n = 0; n < SLOTS; ++n) {
                z[n] = m_mdctWindow[n] * m_previous[sb][n];
                z[n + SLOTS] = m_mdctWindow[n + SLOTS] * subband[n][sb];
                m_previous[sb][n] = subband[n][sb];
            }
            for (uint32_t k = 0; k < SLOTS; ++k) {
                double sum = 0;
                for (uint32_t n = 0; n < 2 * SLOTS; ++n)
                    sum += m_mdct[k][n] * z[n];
                // The transform pair doubles nine times over; the decoder's inverse is unscaled.
                lines[sb * SLOTS + k] = sum / 9.0;
            }
        }
        // The decoder's alias butterflies, undone.
        for (uint32_t sb = 1; sb < SUBBANDS; ++sb)
            for (uint32_t i = 0; i < 8; ++i) {
                double& up = lines[sb * SLOTS - 1 - i];
                double& down = lines[sb * SLOTS + i];
                const double u = up, d = down;
                up = u * m_cs[i] + d * m_ca[i];
                down = d * m_cs[i] - u * m_ca[i];
            }
    }

    // The finest quantiser (lowest global gain) whose coded lines fit budget bits.
    void Quantise(const double* lines, uint32_t budget, Granule* g) const {
        double scaled[GRANULE];  // |line|^(3/4), which the quantiser divides by its step
        double peak = 0;
        for (uint32_t i = 0; i < GRANULE; ++i) {
            scaled[i] = std::pow(std::fabs(lines[i]), 0.75);
            peak = std::fmax(peak, scaled[i]);
        }
        uint32_t gain = 0;
        while (gain < 255 && peak * Step34(gain) + ROUNDING > double(MAX_VALUE))
            ++gain;
        for (;; ++gain) {
            const double step = Step34(gain);
            uint32_t top = 0;
            uint32_t last = 0;
            for (uint32_t i = 0; i < GRANULE; ++i) {
                const uint32_t v = uint32_t(scaled[i] * step + ROUNDING);
                g->values[i] = lines[i] < 0 ? -int32_t(v) : int32_t(v);
                if (v) {
                    top = v > top ? v : top;
                    last = i + 1;
                }
            }
            g->globalGain = gain;
            g->bigValues = (last + 1) / 2;
            g->slot = FIRST_SLOT;
            while (g->slot < LAST_SLOT && 15u + (1u << MP3_HUFF_SLOT_LINBITS[g->slot]) - 1 < top)
                ++g->slot;
            g->bits = CountBits(*g);
            // At the coarsest quantiser every line a 16-bit input can make is 0 and takes no bits.
            if (g->bits <= budget || gain == 255)
                return;
        }
    }

    uint32_t CountBits(const Granule& g) const {
        const uint32_t linbits = MP3_HUFF_SLOT_LINBITS[g.slot];
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 2 * g.bigValues; i += 2) {
            const uint32_t x = Magnitude(g.values[i]), y = Magnitude(g.values[i + 1]);
            bits += m_codes[x < 15 ? x : 15][y < 15 ? y : 15].length;
            bits += (x >= 15 ? linbits : 0) + (y >= 15 ? linbits : 0) + (x != 0) + (y != 0);
        }
        return bits;
    }

    void WriteLines(const Granule& g, BitWriter* w) const {
        const uint32_t linbits = MP3_HUFF_SLOT_LINBITS[g.slot];
        for (uint32_t i = 0; i < 2 * g.bigValues; i += 2) {
            const uint32_t x = Magnitude(g.values[i]), y = Magnitude(g.values[i + 1]);
            const Codeword& code = m_codes[x < 15 ? x : 15][y < 15 ? y : 15];
            if (code.length > 16)
                w->Put(0, code.length - 16u);
            const uint32_t tail = code.length < 16 ? code.length : 16;
            for (uint32_t k = 0; k < tail; ++k)
                w->Put(code.word >> k & 1, 1);
            for (uint32_t i2 = 0; i2 < 2; ++i2) {
                const int32_t v = g.values[i + i2];
                const uint32_t m = Magnitude(v);
                if (m >= 15)
                    w->Put(m - 15, linbits);
                if (m)
                    w->Put(v < 0, 1);
            }
        }
    }

private:
    static uint32_t Magnitude(int32_t v) { return uint32_t(v < 0 ? -v : v); }
    // The inverse of the quantiser's step, raised to 3/4: a line of value v decodes as
    // v^(4/3) x 2^((gain - 210) / 4).
    static double Step34(uint32_t gain) { return std::pow(2.0, -(double(gain) - 210.0) * 0.1875); }

    double m_window[512];
    double m_matrix[SUBBANDS][64];
    double m_mdctWindow[2 * SLOTS];
    double m_mdct[SLOTS][2 * SLOTS];
    double m_cs[8];
    double m_ca[8];
    double m_fifo[512] = {};
    double m_previous[SUBBANDS][SLOTS] = {};
    Codeword m_codes[16][16];
};

void Fail(std::string* error, const char* text) {
    if (error)
        *error = text;
}

}  // namespace

Mp3WriteResult Mp3WriteMono(const int16_t* samples, uint32_t count, uint32_t sampleRate, uint32_t kbps,
                            std::string* out, std::string* error) {
    if (!count || !samples) {
        Fail(error, "no samples to encode");
        return MP3_WRITE_NO_SAMPLES;
    }
    if (count > MP3_WRITE_MAX_SAMPLES) {
        Fail(error, "too many samples for one sound");
        return MP3_WRITE_TOO_LONG;
    }
    uint32_t rateIndex = 3;
    for (uint32_t i = 0; i < 3; ++i)
        if (MP3_SAMPLE_RATE[i] == sampleRate)
            rateIndex = i;
    if (rateIndex == 3) {
        Fail(error, "sample rate must be 32000, 44100 or 48000 Hz");
        return MP3_WRITE_BAD_RATE;
    }
    uint32_t bitrateIndex = 0;
    for (uint32_t i = 1; i < 15; ++i)
        if (MP3_BITRATE_KBPS[15 + i] == kbps)
            bitrateIndex = i;
    if (!bitrateIndex) {
        Fail(error,
             "bit rate must be one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320");
        return MP3_WRITE_BAD_BITRATE;
    }

    // Frames never pad: every frame has the same length, a little under the nominal rate.
    const uint32_t frameBytes = 144 * kbps * 1000 / sampleRate;
    const uint32_t mainBits = (frameBytes - HEADER_BYTES - SIDE_INFO_BYTES) * 8;
    const uint32_t budget = mainBits / 2 < MAX_GRANULE_BITS ? mainBits / 2 : MAX_GRANULE_BITS;
    // Enough granules that the last input sample leaves both filter banks.
    const uint32_t granules = (count + MP3_WRITE_DELAY + GRANULE - 1) / GRANULE + 1;
    const uint32_t frames = (granules + 1) / 2;

    auto encoder = std::make_unique<Encoder>();
    std::string bytes;
    bytes.reserve(size_t(frames) * frameBytes);
    BitWriter w(&bytes);
    double lines[GRANULE];
    Granule g[2];
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (uint32_t gr = 0; gr < 2; ++gr) {
            encoder->Analyse(samples, count, (frame * 2 + gr) * GRANULE, lines);
            encoder->Quantise(lines, budget, &g[gr]);
        }
        const uint32_t start = w.Bits();
        w.Put(0xFFF, 12);  // sync
        w.Put(1, 1);       // MPEG-1
        w.Put(1, 2);       // layer III
        w.Put(1, 1);       // no CRC
        w.Put(bitrateIndex, 4);
        w.Put(rateIndex, 2);
        w.Put(0, 1);  // padding
        w.Put(0, 1);  // private
        w.Put(3, 2);  // single channel
        w.Put(0, 2);  // mode extension
        w.Put(0, 1);  // copyright
        w.Put(1, 1);  // original
        w.Put(0, 2);  // emphasis
        w.Put(0, 9);  // main data begins in this frame
        w.Put(0, 5);  // private bits
        w.Put(0, 4);  // no scale factors are shared between the granules
        for (const Granule& one : g) {
            w.Put(one.bits, 12);
            w.Put(one.bigValues, 9);
            w.Put(one.globalGain, 8);
            w.Put(0, 4);  // no scale factors
            w.Put(0, 1);  // a long block
            for (uint32_t region = 0; region < 3; ++region)
                w.Put(one.slot, 5);
            // The three regions share the table, so their bounds do not matter.
            w.Put(7, 4);
            w.Put(7, 3);
            w.Put(0, 1);  // preflag
            w.Put(0, 1);  // scalefac_scale
            w.Put(0, 1);  // count1 table (no quadruples follow)
        }
        for (const Granule& one : g)
            encoder->WriteLines(one, &w);
        // The rest of the frame is ancillary data.
        while (w.Bits() < start + frameBytes * 8)
            w.Put(0, 1);
    }
    *out += bytes;
    return MP3_WRITE_OK;
}
