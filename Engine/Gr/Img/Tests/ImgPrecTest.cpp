/*
 * Checks the table that converts colour channel values between widths of 4, 5, 6 and 8 bits. One
 * flat array holds a sub-table for each ordered pair of different widths, and ImgPrecOffset gives
 * the index where a pair starts. The tests pin those offsets first, then compare widening entries
 * with an independent bit replication and narrowing entries with the widening sub-table of the
 * reverse direction. The last test damages copies of the table to see that the self-check asserts
 * on the right sub-table.
 */
#include "Base/Os/Assert.h"
#include "Engine/Gr/Img/ImgInt.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Widening by repeating the source bits until the target width is filled.
uint32_t Replicate(uint32_t value, uint32_t srcBits, uint32_t dstBits) {
    // Widening 16 from 5 to 8 bits: two rounds give the 10 bits 1000010000, and dropping the low 2
    // leaves 10000100, which is 132. The value must fit in srcBits, or its high bits would spill
    // into the previous copy.
    uint64_t bits = 0;
    uint32_t have = 0;
    while (have < dstBits) {
        bits = bits << srcBits | value;
        have += srcBits;
    }
    return uint32_t(bits >> (have - dstBits));
}

// Ascending order matters: it matches the rows and columns of the expected offsets, and it gets
// each widening sub-table checked before a narrowing one relies on it.
constexpr uint32_t s_widths[4] = {4, 5, 6, 8};

}  // namespace

TEST(ImgPrec, SubTablesLieInSourceThenTargetOrder) {
    const uint32_t expected[4][4] = {
        // target 4, 5, 6, 8 for source 4, 5, 6, 8
        {0, 0, 16, 32},
        {48, 0, 80, 112},
        {144, 208, 0, 272},
        {336, 592, 848, 0},
    };
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t d = 0; d < 4; ++d) {
            // The zeros on the diagonal are only fillers, as equal widths have no sub-table.
            if (s != d) {
                // Rows are indexed by source, but ImgPrecOffset takes the target width first. A
                // sub-table has one entry per source value, so 5 to 4 starts at 48, after three
                // tables of 16.
                EXPECT_EQ(expected[s][d], ImgPrecOffset(s_widths[d], s_widths[s]))
                    << s_widths[s] << s_widths[d];
            }
        }
    }
    EXPECT_EQ(IMG_PREC_UP_8_4, ImgPrecOffset(8, 4));
    EXPECT_EQ(IMG_PREC_UP_8_5, ImgPrecOffset(8, 5));
    EXPECT_EQ(IMG_PREC_UP_8_6, ImgPrecOffset(8, 6));
    EXPECT_EQ(IMG_PREC_DN_4_8, ImgPrecOffset(4, 8));
    EXPECT_EQ(IMG_PREC_DN_5_8, ImgPrecOffset(5, 8));
    EXPECT_EQ(IMG_PREC_DN_6_8, ImgPrecOffset(6, 8));
    EXPECT_EQ(IMG_PREC_TABLE_ENTRIES, 848u + 256u);
}

// Every one of the 1,104 entries: widening replicates bits, and narrowing rounds to the value whose
// widening lies on the same side of the half-way point, undoing widening exactly.
TEST(ImgPrec, EveryEntryWidensByReplicationOrNarrowsAsItsInverse) {
    uint32_t checked = 0;
    for (uint32_t src : s_widths) {
        for (uint32_t dst : s_widths) {
            if (src == dst)
                continue;
            const uint32_t base = ImgPrecOffset(dst, src);
            if (dst > src) {
                for (uint32_t a = 0; a < (1u << src); ++a, ++checked)
                    ASSERT_EQ(Replicate(a, src, dst), g_imgPrecTable[base + a])
                        << src << "->" << dst << " " << a;
                continue;
            }
            // The reverse sub-table, which widens a narrowed value back to the source width.
            const uint32_t up = ImgPrecOffset(src, dst);
            uint32_t previous = 0;
            for (uint32_t a = 0; a < (1u << src); ++a, ++checked) {
                const uint32_t v = g_imgPrecTable[base + a];
                ASSERT_LT(v, 1u << dst);
                ASSERT_GE(v, previous) << "narrowing is monotonic";
                previous = v;
                // Exact on widened values, and every value maps to one of its two neighbours.
                if (a == g_imgPrecTable[up + v])
                    continue;
                // Finds the pair of neighbouring widened values that encloses a. For 8 to 5 bits,
                // 4 narrows to 1, which widens to 8, so below is 0 and 0 <= 4 <= 8 holds.
                const uint32_t below = a > g_imgPrecTable[up + v] ? v : v - 1;
                ASSERT_LE(g_imgPrecTable[up + below], a);
                ASSERT_GE(g_imgPrecTable[up + below + 1], a);
            }
            for (uint32_t b = 0; b < (1u << dst); ++b)
                ASSERT_EQ(b, g_imgPrecTable[base + g_imgPrecTable[up + b]]) << src << "->" << dst << " " << b;
            EXPECT_EQ(0u, g_imgPrecTable[base]);
            EXPECT_EQ((1u << dst) - 1, g_imgPrecTable[base + (1u << src) - 1]);
        }
    }
    // Three targets for each source: 3 x (16 + 32 + 64 + 256) = 1104, so no entry was skipped.
    EXPECT_EQ(IMG_PREC_TABLE_ENTRIES, checked);
}

TEST(ImgPrec, KnownValues) {
    const uint32_t* up5 = g_imgPrecTable + IMG_PREC_UP_8_5;
    const uint32_t* up6 = g_imgPrecTable + IMG_PREC_UP_8_6;
    const uint32_t* dn5 = g_imgPrecTable + IMG_PREC_DN_5_8;
    const uint32_t* dn6 = g_imgPrecTable + IMG_PREC_DN_6_8;
    const uint32_t* dn4 = g_imgPrecTable + IMG_PREC_DN_4_8;
    EXPECT_EQ(0u, up5[0]);
    EXPECT_EQ(8u, up5[1]);
    EXPECT_EQ(132u, up5[16]);
    EXPECT_EQ(255u, up5[31]);
    EXPECT_EQ(4u, up6[1]);
    EXPECT_EQ(130u, up6[32]);
    EXPECT_EQ(255u, up6[63]);
    EXPECT_EQ(255u, g_imgPrecTable[IMG_PREC_UP_8_4 + 15]);
    for (uint32_t a = 0; a <= 3; ++a)
        EXPECT_EQ(0u, dn5[a]);
    // 4 is half way between the widened values 0 and 8, and the tie goes up.
    EXPECT_EQ(1u, dn5[4]);
    EXPECT_EQ(16u, dn5[132]);
    EXPECT_EQ(31u, dn5[255]);
    EXPECT_EQ(1u, dn6[2]);
    EXPECT_EQ(63u, dn6[255]);
    for (uint32_t a = 0; a <= 7; ++a)
        EXPECT_EQ(0u, dn4[a]);
    // 8 is one step closer to 0 than to 17, the widened 1, yet maps to 1. This is why the full
    // sweep accepts either neighbour instead of demanding the nearest.
    EXPECT_EQ(1u, dn4[8]);
    EXPECT_EQ(15u, dn4[255]);
}

TEST(ImgPrec, SelfCheckNamesTheSubTableOfTheFirstWrongEntry) {
    ImgPrecCheck();
    const char* texts[] = {
        "g_imgPrecTable[offset] == EQ_UP(5, 4, a)", "g_imgPrecTable[offset] == EQ_UP(6, 4, a)",
        "g_imgPrecTable[offset] == EQ_UP(8, 4, a)", "g_imgPrecTable[offset] == EQ_DN(4, 5, a)",
        "g_imgPrecTable[offset] == EQ_UP(6, 5, a)", "g_imgPrecTable[offset] == EQ_UP(8, 5, a)",
        "g_imgPrecTable[offset] == EQ_DN(4, 6, a)", "g_imgPrecTable[offset] == EQ_DN(5, 6, a)",
        "g_imgPrecTable[offset] == EQ_UP(8, 6, a)", "g_imgPrecTable[offset] == EQ_DN(4, 8, a)",
        "g_imgPrecTable[offset] == EQ_DN(5, 8, a)", "g_imgPrecTable[offset] == EQ_DN(6, 8, a)",
    };
    // Last index of each sub-table, parallel to texts. A check that stopped one entry short, or
    // put a boundary one off, would miss the change or name the wrong pair.
    const uint32_t lastEntry[] = {15, 31, 47, 79, 111, 143, 207, 271, 335, 591, 847, 1103};
    std::vector<uint32_t> table(g_imgPrecTable, g_imgPrecTable + IMG_PREC_TABLE_ENTRIES);
    for (uint32_t i = 0; i < arrsize(texts); ++i) {
        // A fresh copy each time keeps a single wrong entry in the table, so an earlier change
        // cannot assert first.
        std::vector<uint32_t> broken = table;
        broken[lastEntry[i]] ^= 1;
        EXPECT_ASSERT(ImgPrecCheckTable(broken.data()), texts[i]);
    }
}
