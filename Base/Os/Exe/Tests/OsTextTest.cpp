#include "Base/Os/Exe/OsText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 64;
constexpr uint32_t HEIGHT = 40;
constexpr uint32_t PITCH = WIDTH * 4 + 8;

uint8_t RowsInk(const std::vector<uint8_t>& pixels, uint32_t from, uint32_t to) {
    uint8_t most = 0;
    for (uint32_t y = from; y < to; ++y)
        for (uint32_t x = 0; x < WIDTH * 4; ++x)
            most = std::max(most, pixels[y * PITCH + x]);
    return most;
}

TEST(OsText, LinesAreWhiteOnBlackEachWithinItsCellAndCutAtTheEdges) {
    std::vector<uint8_t> pixels(PITCH * HEIGHT, 0x55);
    const char16_t* lines[] = {u"Hg|", u"", u"W"};
    ASSERT_TRUE(OsTextDrawLines(lines, 3, 16, pixels.data(), WIDTH, HEIGHT, PITCH));
    // Descenders and accents stay in their line's 16 rows: the empty line gets no ink at all.
    EXPECT_GE(RowsInk(pixels, 0, 16), 200);
    EXPECT_EQ(0, RowsInk(pixels, 16, 32));
    EXPECT_GE(RowsInk(pixels, 32, HEIGHT), 200);  // the third line, cut at the bottom
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const uint8_t* p = &pixels[y * PITCH + 4 * x];
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << ", " << y;  // grey: white over black
        }
        for (uint32_t x = WIDTH * 4; x < PITCH; ++x)
            ASSERT_EQ(0x55, pixels[y * PITCH + x]) << "row padding is left alone";
    }
    // Text wider than the pixels is cut at the right edge.
    std::vector<uint8_t> narrow(PITCH * HEIGHT, 0);
    const char16_t* wide[] = {u"WWWWWWWWWWWWWWWWWWWW"};
    ASSERT_TRUE(OsTextDrawLines(wide, 1, 16, narrow.data(), WIDTH, HEIGHT, PITCH));
    uint8_t edge = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = WIDTH - 8; x < WIDTH; ++x)
            edge = std::max(edge, narrow[y * PITCH + 4 * x]);
    EXPECT_GE(edge, 100);  // drawn up to the last columns
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = WIDTH * 4; x < PITCH; ++x)
            ASSERT_EQ(0, narrow[y * PITCH + x]);
}

}  // namespace
