// Files made at test time by lame, decoded by this decoder and by libmpg123.
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestPeer.h"

#include <gtest/gtest.h>

namespace {

using Mp3Test::Signal;

struct PeerCase {
    const char* name;
    Signal signal;
    uint32_t channels;
    const char* lameArgs;
    uint32_t rate;  // sample rate of the MP3 file
    uint32_t outChannels;
};

const PeerCase PEER_CASES[] = {
    {"Mono", Signal::Music, 1, "-m m -b 96", 44100, 1},
    {"JointStereo", Signal::Music, 2, "-m j -b 192", 44100, 2},
    {"ForcedMidSide", Signal::Music, 2, "-m f -b 160", 44100, 2},
    {"Mpeg2", Signal::Music, 2, "-m j -b 64 --resample 22.05", 22050, 2},
    {"Mpeg25", Signal::Music, 1, "-m m -b 24 --resample 8", 8000, 1},
    {"Crc", Signal::Music, 2, "-p -m s -b 128", 44100, 2},
    {"NoReservoir", Signal::Music, 2, "--nores -m j -b 128", 44100, 2},
    {"LowBitrate", Signal::Music, 2, "-m j -b 48 --resample 44.1 --lowpass 8", 44100, 2},
    {"ShortBlocks", Signal::Bursts, 2, "-m j -b 192", 44100, 2},
};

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
    printf("%s: %u frames, %zu samples, SNR %.2f dB, max diff %d, short %u mixed %u ms %u\n", c.name,
           ours.frames, cmp.samples, cmp.snrDb, cmp.maxDiff, ours.shortGranules, ours.mixedGranules,
           ours.midSideFrames);
    EXPECT_GE(cmp.snrDb, 95.0);
    EXPECT_LE(cmp.maxDiff, 1);
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3Peer, testing::ValuesIn(PEER_CASES),
                         [](const testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
