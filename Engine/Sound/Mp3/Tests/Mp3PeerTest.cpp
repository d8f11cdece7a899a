// Files made at test time by lame, decoded by this decoder and by libmpg123.
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"

#include <gtest/gtest.h>

namespace {

using Mp3Test::Signal;

// What a file must show for the case to test what it is named after.
enum Feature : uint32_t {
    NONE = 0,
    MID_SIDE_ALL = 1,     // every frame mid/side
    MID_SIDE_SOME = 2,    // some frames mid/side
    CRC_ALL = 4,          // every frame CRC-protected
    NO_RESERVOIR = 8,     // no frame reaches back into earlier frames
    RESERVOIR_MOST = 16,  // most frames do
    SHORT_MANY = 32,      // short blocks in at least a tenth of the granules
};

struct PeerCase {
    const char* name;
    Signal signal;
    uint32_t channels;
    const char* lameArgs;
    uint32_t rate;  // sample rate of the MP3 file
    uint32_t outChannels;
    uint32_t features;
};

const PeerCase PEER_CASES[] = {
    {"Mono", Signal::Music, 1, "-m m -b 96", 44100, 1, NONE},
    {"JointStereo", Signal::Music, 2, "-m j -b 192", 44100, 2, MID_SIDE_SOME},
    {"ForcedMidSide", Signal::Music, 2, "-m f -b 160", 44100, 2, MID_SIDE_ALL},
    {"Mpeg2", Signal::Music, 2, "-m j -b 64 --resample 22.05", 22050, 2, MID_SIDE_SOME},
    {"Mpeg25", Signal::Music, 1, "-m m -b 24 --resample 8", 8000, 1, NONE},
    {"Crc", Signal::Music, 2, "-p -m s -b 128", 44100, 2, CRC_ALL},
    {"NoReservoir", Signal::Music, 2, "--nores -m j -b 128", 44100, 2, NO_RESERVOIR},
    {"LowBitrate", Signal::Music, 2, "-m j -b 48 --resample 44.1 --lowpass 8", 44100, 2, RESERVOIR_MOST},
    {"ShortBlocks", Signal::Bursts, 2, "-m j -b 192", 44100, 2, SHORT_MANY},
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name << " (lame " << c.lameArgs << ")";
}

class Mp3Peer : public testing::TestWithParam<PeerCase> {};

TEST_P(Mp3Peer, MatchesLibmpg123WithinOneStep) {
    const PeerCase& c = GetParam();
    Testing::TempDir dir;
    const std::string mp3 = Mp3Test::Encode(dir, Mp3Test::MakeSignal(c.signal, 44100, c.channels, 2.0), 44100,
                                            c.channels, c.lameArgs);
    ASSERT_FALSE(mp3.empty()) << "lame " << c.lameArgs;
    const Mp3Test::Decoded ours = Mp3Test::DecodeOurs(mp3);
    uint32_t rate = 0, channels = 0;
    const std::vector<float> peer = Mp3Test::DecodePeer(mp3, &rate, &channels);
    EXPECT_EQ(c.rate, ours.rate);
    EXPECT_EQ(c.outChannels, ours.channels);
    EXPECT_EQ(rate, ours.rate);
    EXPECT_EQ(channels, ours.channels);
    EXPECT_EQ(peer.size(), ours.pcm.size());
    const Mp3Test::Comparison cmp = Mp3Test::Compare(ours.pcm, peer);
    printf("%s: %u frames, SNR %.2f dB, max difference %d\n", c.name, ours.frames, cmp.snrDb, cmp.maxDiff);
    if (c.features & MID_SIDE_ALL) {
        EXPECT_EQ(ours.frames, ours.midSideFrames);
    }
    if (c.features & MID_SIDE_SOME) {
        EXPECT_GT(ours.midSideFrames, 0u);
    }
    if (c.features & CRC_ALL) {
        EXPECT_EQ(ours.frames, ours.crcFrames);
    }
    if (c.features & NO_RESERVOIR) {
        EXPECT_EQ(0u, ours.reservoirFrames);
    }
    if (c.features & RESERVOIR_MOST) {
        EXPECT_GT(ours.reservoirFrames, ours.frames / 2);
    }
    if (c.features & SHORT_MANY) {
        EXPECT_GT(ours.shortGranules * 10, ours.frames * 2 * 2);
    }
    EXPECT_GE(cmp.snrDb, 95.0);
    EXPECT_LE(cmp.maxDiff, 1);
}

// The lane kernels of the filter bank give the plain path's samples bit for bit.
TEST_P(Mp3Peer, EveryLaneWidthGivesThePlainSamples) {
    const PeerCase& c = GetParam();
    Testing::TempDir dir;
    const std::string mp3 = Mp3Test::Encode(dir, Mp3Test::MakeSignal(c.signal, 44100, c.channels, 2.0), 44100,
                                            c.channels, c.lameArgs);
    ASSERT_FALSE(mp3.empty()) << "lame " << c.lameArgs;
    std::vector<uint32_t> widths;
    EXPECT_EQ(std::vector<uint32_t>{}, Mp3Test::LaneWidthsDifferingFromPlain(mp3, &widths));
    EXPECT_FALSE(widths.empty());
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3Peer, testing::ValuesIn(PEER_CASES),
                         [](const testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
