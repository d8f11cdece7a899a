// The explored map received in run-length coded bands, against an encoder written here from the
// format, and the location bit sets.
#include "Game/Char/Tests/CharRecvWorld.h"

#include <random>

namespace CharMapTest_ {

using CharTest::Rec;

// An image of x × y cells, bit (c, r) at r * x + c.
using Image = std::vector<bool>;

// One block per whole band of 16 rows: the runs alternate from unexplored; every run after the
// block's first is stored less one; a sum is 255s closed by a byte below 255.
std::vector<uint8_t> Encode(const Image& image, uint32_t x, uint32_t y) {
    std::vector<uint8_t> out;
    for (uint32_t band = 0; band < y / 16; ++band) {
        std::vector<uint8_t> codes;
        const uint32_t first = band * 16 * x;
        const uint32_t end = first + 16 * x;
        bool value = false;
        bool firstRun = true;
        for (uint32_t at = first; at < end || firstRun;) {
            uint32_t run = 0;
            while (at + run < end && image[at + run] == value)
                ++run;
            uint32_t sum = firstRun ? run : run - 1;
            while (sum >= 255) {
                codes.push_back(255);
                sum -= 255;
            }
            codes.push_back(uint8_t(sum));
            at += run;
            value = !value;
            firstRun = false;
        }
        out.push_back(uint8_t(codes.size()));
        out.push_back(uint8_t(codes.size() >> 8));
        out.insert(out.end(), codes.begin(), codes.end());
    }
    return out;
}

class CharMapTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        sink.Listen(UI_MSG_MAP_EXPLORED);
        sink.Listen(UI_MSG_LOCATION_BITS);
        sink.Listen(UI_MSG_LOCATION_BIT, 2);
        sink.Listen(UI_MSG_LOCATION_TAG, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharQuestNotice*>(data);
            heard->words = {notice->zero, notice->count};
            if (notice->entry)
                heard->words.insert(heard->words.end(), {notice->entry->four, notice->entry->values[0],
                                                         notice->entry->values[1], notice->entry->values[2]});
        });
    }
    // 139, then the bytes in chunks of at most 64 words.
    void Send(uint32_t x, uint32_t y, const std::vector<uint8_t>& bytes, uint32_t chunkWords = 64) {
        Deliver(Rec(139).D(x).D(y).D(uint32_t(bytes.size())));
        for (size_t at = 0; at < bytes.size(); at += 4 * chunkWords) {
            std::vector<uint32_t> words;
            for (size_t i = at; i < std::min(bytes.size(), at + 4 * chunkWords); i += 4) {
                uint32_t word = 0;
                for (size_t b = 0; b < 4 && i + b < bytes.size(); ++b)
                    word |= uint32_t(bytes[i + b]) << (8 * b);
                words.push_back(word);
            }
            Deliver(Rec(138).L(words, 64));
        }
    }
    static std::vector<uint32_t> Bits() {
        const TArray<uint32_t>& bits = CharCliGetMapBits();
        return std::vector<uint32_t>(bits.begin(), bits.end());
    }
    static std::vector<uint8_t> Block(const std::vector<uint8_t>& codes) {
        std::vector<uint8_t> block = {uint8_t(codes.size()), uint8_t(codes.size() >> 8)};
        block.insert(block.end(), codes.begin(), codes.end());
        return block;
    }
};

TEST_F(CharMapTest, RandomImagesDecodeAsEncoded) {
    std::mt19937 random(17);
    const uint32_t dims[][2] = {{32, 16}, {64, 48}, {96, 40}, {32, 33}, {128, 32}};
    for (const auto& dim : dims) {
        const uint32_t x = dim[0];
        const uint32_t y = dim[1];
        SCOPED_TRACE(testing::Message() << x << " x " << y);
        // Runs of random length, so that long runs (sums of 255s) occur as well as single cells.
        Image image(size_t(x) * y, false);
        bool value = random() & 1;
        for (size_t at = 0; at < image.size();) {
            const size_t run = random() % 3 ? random() % 8 + 1 : random() % 700;
            for (size_t i = at; i < std::min(image.size(), at + run); ++i)
                image[i] = value;
            at += run;
            value = !value;
        }
        Send(x, y, Encode(image, x, y), 1 + random() % 64);
        ASSERT_EQ(x * y / 32, Bits().size());
        EXPECT_EQ(x, CharCliGetMapDims().x);
        const std::vector<uint32_t> bits = Bits();
        for (uint32_t cell = 0; cell < x * y; ++cell) {
            // Rows past the last whole band stay unexplored.
            const bool expected = cell / x < y / 16 * 16 && image[cell];
            ASSERT_EQ(expected, ((bits[cell / 32] >> (cell % 32)) & 1) != 0) << cell;
        }
    }
}

TEST_F(CharMapTest, HandBlocksPinTheRunRules) {
    // An empty first run: the explored run starts at the band's first bit.
    Send(32, 16, Block({0, 9, 21}));
    EXPECT_EQ(0x3FFu, Bits()[0]);
    // 255, 255, 10 sum to 520 as the first run, 521 after it; a word not wholly produced stays 0.
    Send(64, 16, Block({255, 255, 10, 0, 22}));
    EXPECT_EQ(0x100u, Bits()[16]);
    EXPECT_EQ(0u, Bits()[15]);
    Send(64, 16, Block({0, 255, 255, 10, 30, 5}));
    EXPECT_EQ(0xFFFFFFFFu, Bits()[15]);
    EXPECT_EQ(0x1FFu, Bits()[16]);
    EXPECT_EQ(0u, Bits()[17]);
    // y = 40: two bands; a third block is not read.
    std::vector<uint8_t> bytes;
    for (int band = 0; band < 3; ++band) {
        const std::vector<uint8_t> block = Block({0, 255, 255, 1});
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    Send(32, 40, bytes);
    const std::vector<uint32_t> bits = Bits();
    ASSERT_EQ(40u, bits.size());
    for (uint32_t row = 0; row < 32; ++row)
        EXPECT_EQ(0xFFFFFFFFu, bits[row]) << row;
    for (uint32_t row = 32; row < 40; ++row)
        EXPECT_EQ(0u, bits[row]) << row;
    // A begin without bytes leaves a clear image of the new size at once.
    Deliver(Rec(139).D(64).D(32).D(0));
    EXPECT_EQ(std::vector<uint32_t>(64, 0), Bits());
}

TEST_F(CharMapTest, ExploredCellsMarkTheirNeighbourhoodClipped) {
    // Nothing to mark before an image exists.
    Deliver(Rec(140).D(0).D(0));
    EXPECT_TRUE(sink.Heard().empty());
    Deliver(Rec(139).D(32).D(16).D(0));
    Deliver(Rec(140).D(0).D(0));
    EXPECT_EQ(3u, Bits()[0]);
    EXPECT_EQ(3u, Bits()[1]);
    EXPECT_EQ(0u, Bits()[2]);
    Deliver(Rec(140).D(31).D(15));
    EXPECT_EQ(0xC0000000u, Bits()[14]);
    EXPECT_EQ(0xC0000000u, Bits()[15]);
    Deliver(Rec(140).D(5).D(7));
    for (uint32_t row : {6u, 7u, 8u})
        EXPECT_EQ(0x70u, Bits()[row]) << row;
    EXPECT_EQ(3u, sink.Heard().size());
    // A cell outside the image is refused.
    const size_t errors = Errors();
    Deliver(Rec(140).D(32).D(0));
    Deliver(Rec(140).D(0).D(16));
    EXPECT_EQ(errors + 2, Errors());
    EXPECT_EQ(3u, sink.Heard().size());
}

TEST_F(CharMapTest, BadBeginsAndChunksAreRefusedAndTheImageSurvivesTheReset) {
    Send(32, 16, Block({0, 31}));
    const std::vector<uint32_t> image = Bits();
    const size_t errors = Errors();
    // A width that is no multiple of 32, a size past the limit, a chunk without a begin.
    Deliver(Rec(139).D(33).D(16).D(4));
    Deliver(Rec(139).D(0x10000).D(0x10000).D(4));
    Deliver(Rec(139).D(32).D(16).D(CHAR_MAX_MAP_BYTES + 1));
    Deliver(Rec(138).L({1, 2}, 64));
    EXPECT_EQ(errors + 4, Errors());
    EXPECT_EQ(image, Bits());

    // A half-received image does not outlive the game; the decoded one does.
    Deliver(Rec(139).D(32).D(16).D(8));
    Deliver(Rec(138).L({0x00001F00}, 64));
    CharCliContextReset();
    Deliver(Rec(138).L({0}, 64));
    EXPECT_EQ(errors + 5, Errors());
    EXPECT_EQ(image, Bits());
}

TEST_F(CharMapTest, LocationSetsAndFlags) {
    Rec bits(148);
    for (uint32_t set = 0; set < 5; ++set)
        bits.L({1u << set}, 32);
    Deliver(bits);
    EXPECT_TRUE(CharCliGetMissionCompleteBits().Test(0));
    EXPECT_TRUE(CharCliGetMissionBonusBits().Test(1));
    EXPECT_TRUE(CharCliGetMissionCompleteBitsAlt().Test(2));
    EXPECT_TRUE(CharCliGetMissionBonusBitsAlt().Test(3));
    EXPECT_TRUE(CharCliGetLocationBits().Test(4));

    // Flags 4 picks the alternate pair; 1 sets complete, 2 bonus, each cleared when absent.
    Deliver(Rec(149).D(7).D(4 | 2));
    EXPECT_EQ(1u, CharCliLocationGetFlags(7));
    EXPECT_EQ(0u, CharCliLocationGetFlagsAlt(7));
    Deliver(Rec(149).D(7).D(1));
    EXPECT_EQ(2u, CharCliLocationGetFlagsAlt(7));
    Deliver(Rec(149).D(7).D(4 | 1));
    EXPECT_EQ(2u, CharCliLocationGetFlags(7));
    EXPECT_EQ(0u, CharCliLocationGetFlags(5000));

    Deliver(Rec(153).D(9).D(3));
    EXPECT_TRUE(CharCliGetLocationBits().Test(9));
    Deliver(Rec(250).L({0x2}, 32));
    EXPECT_TRUE(CharCliGetLocationTagBits().Test(1));
    Deliver(Rec(251).D(40).D(5).D(6));
    EXPECT_TRUE(CharCliGetLocationTagBits().Test(40));

    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    ASSERT_EQ(6u, heard.size());
    EXPECT_EQ((std::vector<uint32_t>{9, 3}), heard[4].words);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 4, 5, 0, 6}), heard[5].words);

    CharCliContextReset();
    EXPECT_TRUE(CharCliGetLocationTagBits().Test(40));
    EXPECT_TRUE(CharCliGetMissionCompleteBitsAlt().Test(7));
}

}  // namespace CharMapTest_
