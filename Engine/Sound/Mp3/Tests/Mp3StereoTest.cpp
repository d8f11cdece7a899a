// The stereo stage on lines set by hand: the short-block reordering at every band row, and the
// intensity positions of mixed blocks, against their rules written out here.
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Mp3Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A stream whose frames have the band row row (0..2 MPEG-2, 3..5 MPEG-1, 6..8 MPEG-2.5).
std::unique_ptr<Mp3Stream> StreamOfRow(uint32_t row, uint32_t channels) {
    auto stream = std::make_unique<Mp3Stream>();
    std::memset(stream.get(), 0, sizeof(Mp3Stream));
    Mp3Header& h = stream->header;
    h.id = row >= 3 && row < 6;
    h.mpeg25 = row >= 6;
    h.sampleRateIndex = row % 3;
    h.layer = 1;
    h.mode = channels == 2 ? 1 : 3;
    stream->channels = channels;
    stream->granules = h.id ? 2 : 1;
    return stream;
}

void MakeShort(Mp3GranuleInfo* g, bool mixed) {
    g->window_switching_flag = 1;
    g->block_type = 2;
    g->mixed_block_flag = mixed;
}

// The short part of a block in transmitted order starts at short band 3 in a mixed block: its
// lines before that keep their place, and line f of window w in short band b (start s, width n)
// moves to 18 ((s + f) / 6) + 6 w + (s + f) mod 6. Every output line is named once.
std::vector<uint32_t> ReorderedFrom(uint32_t row, bool mixed) {
    const uint8_t* s = MP3_SFB_SHORT + row * 14;
    std::vector<uint32_t> from(576, UINT32_MAX);
    const uint32_t firstBand = mixed ? 3 : 0;
    for (uint32_t j = 0; j < 3u * s[firstBand]; ++j)
        from[j] = j;
    for (uint32_t b = firstBand; b < 13; ++b) {
        const uint32_t n = s[b + 1] - s[b];
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t f = 0; f < n; ++f) {
                const uint32_t j = s[b] + f;
                uint32_t& slot = from[18 * (j / 6) + 6 * w + j % 6];
                EXPECT_EQ(UINT32_MAX, slot) << "row " << row << " band " << b;
                slot = 3 * s[b] + w * n + f;
            }
    }
    return from;
}

class Mp3StereoStage : public testing::Test {
protected:
    void SetUp() override { Mp3Startup(); }
};

// Short and mixed blocks at every band row, 8 kHz among them, whose short band 1 holds line 36:
// every output line comes from its input line, none is left as it was.
TEST_F(Mp3StereoStage, ShortBlocksAreReorderedIntoEveryLineAtEveryRate) {
    for (uint32_t row = 0; row < 9; ++row) {
        for (bool mixed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "row " << row << (mixed ? " mixed" : ""));
            auto stream = StreamOfRow(row, 1);
            MakeShort(&stream->side.gr[0][0], mixed);
            float in[2][576];
            float out[2][576];
            for (uint32_t j = 0; j < 576; ++j)
                in[0][j] = float(j + 1);
            for (float& v : out[0])
                v = std::numeric_limits<float>::quiet_NaN();
            ASSERT_EQ(Mp3BandRow(stream.get()), row);
            ::Mp3Stereo(stream.get(), 0, in, out);
            const std::vector<uint32_t> from = ReorderedFrom(row, mixed);
            for (uint32_t j = 0; j < 576; ++j) {
                ASSERT_NE(UINT32_MAX, from[j]) << "line " << j << " has no source";
                ASSERT_EQ(in[0][from[j]], out[0][j]) << "line " << j;
            }
        }
    }
}

// Intensity stereo in mixed blocks, when channel 1 has lines only in the long part (one line, at
// `last`): the long bands above that line's band, up to the long part's end, take their positions
// from channel 1's long scale factors; short bands 3..11 take theirs per window, band 12 band 11's;
// the lines up to `last`'s band are not intensity coded. The long part is what the scale factors
// send as long bands: bands 0..7 (36 lines) at MPEG-1 rates, 0..5 at the others (36 lines, 72 at
// 8 kHz). Positions give MPEG-1 the ratio tan(p pi/12), MPEG-2 and 2.5 the factors of io^k.
TEST_F(Mp3StereoStage, MixedBlockIntensityPositionsComeFromTheLongPartsBandsAboveChannelOnesLastLine) {
    struct Case {
        uint32_t row;
        uint32_t last;        // channel 1's only line that is not zero
        uint32_t firstCoded;  // start of the first long band above it
        uint32_t longLines;   // where the short bands start
    } cases[] = {
        {3, 10, 12, 36},  // 44.1 kHz: long bands 0, 4, 8, 12, ..., 30, 36
        {0, 10, 12, 36},  // 22.05 kHz: long bands 0, 6, 12, ..., 30, 36
        {8, 50, 60, 72},  // 8 kHz: long bands 0, 12, 24, 36, 48, 60, 72
        {8, 20, 24, 72},
    };
    const double io = std::pow(2.0, -0.25);  // intensity scale 0
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " last line " << c.last);
        auto stream = StreamOfRow(c.row, 2);
        stream->header.modeExtension = 1;  // intensity, no mid/side
        MakeShort(&stream->side.gr[0][0], true);
        MakeShort(&stream->side.gr[0][1], true);
        Mp3ScaleFactors& sf = stream->sf[0][1];
        for (uint32_t b = 0; b < 22; ++b)
            sf.l[b] = (b + 2) % 7;
        for (uint32_t w = 0; w < 3; ++w)
            for (uint32_t b = 0; b < 13; ++b)
                sf.s[w][b] = b < 12 ? (b + 3 * w) % 7 : 0;
        float in[2][576];
        float out[2][576];
        for (uint32_t j = 0; j < 576; ++j) {
            in[0][j] = 1.0f + float(j % 5);
            in[1][j] = j == c.last ? 0.5f : 0.0f;
        }
        float given[2][576];
        std::memcpy(given, in, sizeof(given));  // the stage works in place before it reorders
        ::Mp3Stereo(stream.get(), 0, in, out);

        // The position of every transmitted line, 7 for none.
        const uint16_t* ls = MP3_SFB_LONG + c.row * 23;
        const uint8_t* ss = MP3_SFB_SHORT + c.row * 14;
        std::vector<uint32_t> position(576, 7);
        for (uint32_t b = 0; ls[b + 1] <= c.longLines; ++b)
            if (ls[b] >= c.firstCoded)
                for (uint32_t j = ls[b]; j < ls[b + 1]; ++j)
                    position[j] = sf.l[b];
        for (uint32_t b = 3; b < 13; ++b) {
            const uint32_t n = ss[b + 1] - ss[b];
            for (uint32_t w = 0; w < 3; ++w)
                for (uint32_t f = 0; f < n; ++f)
                    position[3 * ss[b] + w * n + f] = sf.s[w][b < 12 ? b : 11];
        }
        const std::vector<uint32_t> from = ReorderedFrom(c.row, true);
        for (uint32_t j = 0; j < 576; ++j) {
            const uint32_t t = from[j];
            const double a = given[0][t], b = given[1][t];
            const uint32_t p = position[t];
            double left = a, right = b;
            if (p != 7 && stream->header.id) {
                const double r = std::tan(p * 3.14159265358979323846 / 12);
                left = a * r / (1 + r);
                right = a / (1 + r);
            } else if (p != 7) {
                left = a * (p & 1 ? std::pow(io, (p + 1) / 2) : 1.0);
                right = a * (p & 1 ? 1.0 : std::pow(io, p / 2));
            }
            ASSERT_NEAR(left, out[0][j], 1e-5 * std::fabs(left) + 1e-6) << "left, transmitted line " << t;
            ASSERT_NEAR(right, out[1][j], 1e-5 * std::fabs(right) + 1e-6) << "right, transmitted line " << t;
        }
    }
}

}  // namespace
