// The stream API, frame sync and the reservoir, and what the decoder does with bad input.
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Mp3/Mp3Int.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestFrames.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Mp3Test::FrameSpec;

// A frame with a few tones in each channel; seed varies the content.
FrameSpec ToneSpec(uint32_t id, uint32_t mode, uint32_t seed, uint32_t sampleRateIndex = 0) {
    FrameSpec f;
    f.id = id;
    f.mode = mode;
    f.sampleRateIndex = sampleRateIndex;
    for (uint32_t gr = 0; gr < 2; ++gr)
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t k = 0; k < 6; ++k)
                f.gr[gr][ch].values[(7 * k + 3 * seed + 5 * gr + ch) % 90] = int32_t((k + seed) % 7) - 3;
    return f;
}

std::string Tones(uint32_t count, uint32_t id = 1, uint32_t mode = 0) {
    std::string file;
    for (uint32_t i = 0; i < count; ++i)
        file += Mp3Test::BuildFrame(ToneSpec(id, mode, i));
    return file;
}

struct Stream {
    std::unique_ptr<Mp3Stream> s = std::make_unique<Mp3Stream>();
    std::vector<uint8_t> data;  // exactly the bytes, kept alive while the stream reads them
    WAVEFORMATEX format{};

    explicit Stream(const std::string& bytes) : data(bytes.begin(), bytes.end()) {}
    int Open() {
        Mp3Startup();
        return Mp3Open(s.get(), data.data(), uint32_t(data.size()), &format);
    }
    // Decodes every frame; returns the PCM, one vector per frame.
    std::vector<std::vector<uint8_t>> All() {
        std::vector<std::vector<uint8_t>> frames;
        for (;;) {
            std::vector<uint8_t> pcm(MP3_FRAME_PCM_BYTES);
            uint8_t* dst = pcm.data();
            uint32_t room = uint32_t(pcm.size());
            if (Mp3Decode(s.get(), &dst, &room) != 1)
                return frames;
            pcm.resize(pcm.size() - room);
            frames.push_back(pcm);
        }
    }
};

TEST(Mp3Api, OpenReportsThePcmFormatAndEachDecodeDeliversOneFrame) {
    Stream st(Tones(3));
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(WAVE_FORMAT_PCM, st.format.wFormatTag);
    EXPECT_EQ(2, st.format.nChannels);
    EXPECT_EQ(44100u, st.format.nSamplesPerSec);
    EXPECT_EQ(176400u, st.format.nAvgBytesPerSec);
    EXPECT_EQ(4, st.format.nBlockAlign);
    EXPECT_EQ(16, st.format.wBitsPerSample);
    EXPECT_EQ(0, st.format.cbSize);
    std::vector<uint8_t> pcm(MP3_FRAME_PCM_BYTES);
    uint8_t* dst = pcm.data();
    uint32_t room = uint32_t(pcm.size());
    EXPECT_EQ(1, Mp3Decode(st.s.get(), &dst, &room));
    EXPECT_EQ(0u, room);
    EXPECT_EQ(pcm.data() + pcm.size(), dst);
    EXPECT_EQ(2u, st.All().size());
}

TEST(Mp3Api, LowerRatesYieldOneGranulePerFrame) {
    Stream st(Tones(2, 0, 3));
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(1, st.format.nChannels);
    EXPECT_EQ(22050u, st.format.nSamplesPerSec);
    const auto frames = st.All();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(1152u, frames[0].size());
    EXPECT_EQ(1152u, Mp3GetFrameBytes(22050, 1, 2));
    EXPECT_EQ(4608u, Mp3GetFrameBytes(44100, 2, 2));
    EXPECT_EQ(2304u, Mp3GetFrameBytes(32000, 1, 2));
}

TEST(Mp3Api, FrameThatDoesNotFitIsLostAndTheNextOneFollows) {
    Stream whole(Tones(3));
    ASSERT_EQ(1, whole.Open());
    const auto frames = whole.All();
    ASSERT_EQ(3u, frames.size());

    Stream st(Tones(3));
    ASSERT_EQ(1, st.Open());
    std::vector<uint8_t> pcm(MP3_FRAME_PCM_BYTES);
    uint8_t* dst = pcm.data();
    uint32_t room = MP3_FRAME_PCM_BYTES - 1;
    EXPECT_EQ(MP3_DECODE_NO_ROOM, Mp3Decode(st.s.get(), &dst, &room));
    EXPECT_EQ(pcm.data(), dst);
    EXPECT_EQ(MP3_FRAME_PCM_BYTES - 1, room);
    room = MP3_FRAME_PCM_BYTES;
    EXPECT_EQ(1, Mp3Decode(st.s.get(), &dst, &room));
    EXPECT_EQ(frames[1], pcm);
}

TEST(Mp3Api, OpeningAgainRestartsTheStream) {
    Stream st(Tones(2));
    ASSERT_EQ(1, st.Open());
    const auto first = st.All();
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(first, st.All());
}

TEST(Mp3Api, HeaderMustStartWithinTheScanLimit) {
    const std::string frames = Tones(1);
    Stream near(std::string(4093, '\0') + frames);
    EXPECT_EQ(1, near.Open());
    Stream far(std::string(4094, '\0') + frames);
    far.format.nChannels = 77;
    EXPECT_EQ(0, far.Open());
    EXPECT_EQ(77, far.format.nChannels);
    Stream empty("");
    EXPECT_EQ(0, empty.Open());
}

TEST(Mp3Api, MisuseAsserts) {
    Mp3Startup();
    auto s = std::make_unique<Mp3Stream>();
    uint8_t buffer[4];
    uint8_t* dst = buffer;
    uint32_t room = 4;
    EXPECT_ASSERT(Mp3Decode(nullptr, &dst, &room), "mp");
    EXPECT_ASSERT(Mp3Decode(s.get(), nullptr, &room), "dstPtr");
    EXPECT_ASSERT(Mp3Decode(s.get(), &dst, nullptr), "dstBytes");
    EXPECT_ASSERT(Mp3GetFrameBytes(44100, 3, 2), "channels==1 || channels==2");
    EXPECT_ASSERT(Mp3GetFrameBytes(44100, 2, 1), "bytesPerSample == 2");
    Mp3Shutdown();
    EXPECT_ASSERT(Mp3Decode(s.get(), &dst, &room), "s_mp3Started");
    EXPECT_ASSERT(Mp3Open(s.get(), buffer, 4, nullptr), "s_mp3Started");
    Mp3Startup();
}

TEST(Mp3Api, ReadSourceNeverPassesTheEnd) {
    Mp3Startup();
    const char bytes[] = "abcdef";
    auto s = std::make_unique<Mp3Stream>();
    s->srcData = reinterpret_cast<const uint8_t*>(bytes);
    s->srcSize = 6;
    char out[8] = {};
    EXPECT_EQ(2u, Mp3ReadSource(s.get(), out, 2, 3));
    EXPECT_EQ(std::string("de"), std::string(out, 2));
    EXPECT_EQ(1u, Mp3ReadSource(s.get(), out, 5, -1));
    EXPECT_EQ(0u, Mp3ReadSource(s.get(), out, 5, -1));
    EXPECT_EQ(0u, Mp3ReadSource(s.get(), out, 1, 99));
    EXPECT_EQ(6u, s->srcPos);
}

TEST(Mp3Frame, CrcBytesAreSkippedAndDecodingIsTheSame) {
    FrameSpec plain = ToneSpec(1, 0, 1), crc = ToneSpec(1, 0, 1);
    crc.crc = 1;
    Stream a(Mp3Test::BuildFrame(plain)), b(Mp3Test::BuildFrame(crc));
    ASSERT_EQ(1, a.Open());
    ASSERT_EQ(1, b.Open());
    EXPECT_EQ(6u, b.s->headerLen);
    EXPECT_EQ(a.All(), b.All());
}

TEST(Mp3Frame, FrameLengthFollowsBitrateRateAndPadding) {
    std::string frame = Mp3Test::BuildFrame(ToneSpec(1, 0, 0));
    frame[2] = char(0x90);  // 128 kbit/s, 44.1 kHz, no padding
    Stream st(frame);
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(417u, st.s->frameLength);
    EXPECT_EQ(381u, st.s->mainDataBytes);
    frame[2] = char(0x92);  // with padding
    Stream padded(frame);
    ASSERT_EQ(1, padded.Open());
    EXPECT_EQ(382u, padded.s->mainDataBytes);
}

// Frames of another sample rate, another version or another channel count than the first are
// not part of the stream; they are passed over like junk.
TEST(Mp3Frame, FramesThatDoNotMatchTheFirstAreSkipped) {
    struct Case {
        const char* name;
        FrameSpec odd;
    } cases[] = {
        {"rate", ToneSpec(1, 0, 5, 1)},
        {"version", ToneSpec(0, 0, 5)},
        {"channels", ToneSpec(1, 3, 5)},
    };
    Stream clean(Tones(2));
    ASSERT_EQ(1, clean.Open());
    const auto expected = clean.All();
    for (const Case& c : cases) {
        const std::string a = Mp3Test::BuildFrame(ToneSpec(1, 0, 0)),
                          b = Mp3Test::BuildFrame(ToneSpec(1, 0, 1));
        Stream st(a + Mp3Test::BuildFrame(c.odd) + b);
        ASSERT_EQ(1, st.Open()) << c.name;
        EXPECT_EQ(expected, st.All()) << c.name;
    }
}

TEST(Mp3Frame, FreeFormatFramesAreRefused) {
    std::string odd = Mp3Test::BuildFrame(ToneSpec(1, 0, 9));
    odd[2] = char(odd[2] & 0x0F);  // bitrate index 0
    Stream only(odd);
    EXPECT_EQ(0, only.Open());
    // Between two frames the free-format one is passed over: its header alone must not count.
    odd.resize(200);
    Stream clean(Tones(2));
    ASSERT_EQ(1, clean.Open());
    const auto expected = clean.All();
    const std::string frames = Tones(2);
    const size_t second = frames.size() / 2;
    Stream st(frames.substr(0, second) + odd + frames.substr(second));
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(expected, st.All());
}

TEST(Mp3Frame, FrameWhoseMainDataLiesBeforeTheKeptDataIsSkipped) {
    std::string frames = Tones(3);
    Stream clean(frames);
    ASSERT_EQ(1, clean.Open());
    const auto expected = clean.All();
    frames[4] = char(0x80);  // main_data_begin 256 in a stream that kept nothing yet
    Stream st(frames);
    ASSERT_EQ(1, st.Open());
    const auto got = st.All();
    ASSERT_EQ(2u, got.size());
    // Each frame here carries its own main data, so the frames after it decode as before except
    // for the overlap and synthesis history the skipped frame did not leave.
    EXPECT_EQ(expected[2].size(), got[1].size());
}

TEST(Mp3Frame, GarbageBetweenFramesIsPassedOver) {
    const std::string frames = Tones(3);
    const size_t size = frames.size() / 3;
    std::string junk;
    for (uint32_t i = 0; i < 700; ++i)
        junk += char(i * 37 % 0x7F);  // no 0xFF, so no false header
    Stream clean(frames), st(junk + frames.substr(0, size) + junk + frames.substr(size, size) + junk +
                             frames.substr(2 * size) + junk);
    ASSERT_EQ(1, clean.Open());
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(clean.All(), st.All());
}

TEST(Mp3Frame, FrameCutShortDecodesWithZerosThenTheStreamEnds) {
    const std::string frames = Tones(2);
    const size_t size = frames.size() / 2;
    Stream cut(frames.substr(0, size + 4 + 32 + 20));  // inside the last frame's main data
    ASSERT_EQ(1, cut.Open());
    EXPECT_EQ(2u, cut.All().size());
    uint8_t pcm[MP3_FRAME_PCM_BYTES];
    uint8_t* dst = pcm;
    uint32_t room = sizeof(pcm);
    EXPECT_EQ(0, Mp3Decode(cut.s.get(), &dst, &room));
    Stream noSide(frames.substr(0, size + 4 + 31));  // inside its side information
    ASSERT_EQ(1, noSide.Open());
    EXPECT_EQ(1u, noSide.All().size());
}

// Every cut of a stream, at the front or the back, decodes without reading outside the data
// (the data sits in a block of its exact size, so the address sanitizer sees any overrun): the
// frames wholly before a cut at the back decode as in the whole stream, and no cut yields more
// frames than the whole.
TEST(Mp3Frame, AnyTruncationIsSafe) {
    const std::string parts[] = {
        Mp3Test::BuildFrame(ToneSpec(1, 0, 0)), Mp3Test::BuildFrame(ToneSpec(1, 0, 1)),
        Mp3Test::BuildFrame(ToneSpec(1, 0, 2)), Mp3Test::BuildFrame(ToneSpec(0, 1, 2)),
        Mp3Test::BuildFrame(ToneSpec(1, 3, 0))};
    std::string frames;
    std::vector<size_t> ends;
    for (const std::string& part : parts) {
        frames += part;
        ends.push_back(frames.size());
    }
    ASSERT_EQ(Tones(3) + Mp3Test::BuildFrame(ToneSpec(0, 1, 2)) + Tones(1, 1, 3), frames);
    Stream whole(frames);
    ASSERT_EQ(1, whole.Open());
    const std::vector<std::vector<uint8_t>> all = whole.All();
    // The stream's format changes at the fourth frame, where the decode of the whole ends.
    ASSERT_EQ(3u, all.size());
    for (size_t cut = 0; cut < frames.size(); cut += 13) {
        SCOPED_TRACE(cut);
        Stream tail(frames.substr(0, cut)), head(frames.substr(cut));
        if (tail.Open()) {
            const std::vector<std::vector<uint8_t>> got = tail.All();
            const size_t complete =
                std::min(all.size(), size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin()));
            EXPECT_LE(got.size(), all.size());
            ASSERT_GE(got.size(), complete);
            for (size_t i = 0; i < complete; ++i)
                EXPECT_EQ(all[i], got[i]) << "frame " << i;
        }
        if (head.Open()) {
            EXPECT_LE(head.All().size(), all.size());
        }
    }
}

// Bit reads past the reservoir read zeros and never leave it, whatever the side information says.
TEST(Mp3Frame, ReservoirReadsStopAtItsEnd) {
    Mp3Startup();
    auto s = std::make_unique<Mp3Stream>();
    std::memset(s->reservoir, 0xFF, MP3_RESERVOIR_BYTES);
    s->reservoirBit = int32_t(MP3_RESERVOIR_BYTES * 8 - 3);
    EXPECT_EQ(0x1C0u, Mp3ReadResBits(s.get(), 9));
    EXPECT_EQ(0u, Mp3ReadResBits(s.get(), 25));
    EXPECT_EQ(int32_t(MP3_RESERVOIR_BYTES * 8 + 31), s->reservoirBit);
    EXPECT_EQ(0u, Mp3PeekResByte(s.get()));
    s->reservoirBit = -8;
    EXPECT_EQ(0u, Mp3ReadResBits(s.get(), 8));

    // Frames whose part2_3_length claims the most bits, decoded long enough for the reservoir to
    // run full and wrap.
    std::string frames;
    for (uint32_t i = 0; i < 40; ++i) {
        std::string f = Mp3Test::BuildFrame(ToneSpec(1, 0, i));
        f[4] = char(0x7F);  // main_data_begin reaches back 254 bytes
        for (uint32_t b = 6; b < 36; ++b)
            f[b] = char(0xFF);  // every length and count at its largest
        frames += f;
    }
    Stream st(frames);
    ASSERT_EQ(1, st.Open());
    EXPECT_EQ(39u, st.All().size());  // the first frame has no earlier data to reach back into
}

}  // namespace
