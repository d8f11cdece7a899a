// The shared start-up tables, the box maps with their leaf chains, and the split node pool.
#include "Engine/Map/Terrain/Terrain.h"
#include "Engine/Map/Terrain/TrnChunkBox.h"
#include "Engine/Map/Terrain/TrnSplit.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The tables are read here without being built first, so start-up must already have filled them.
TEST(TrnTable, TextureCoordinatesAndEncoderScales) {
    const std::pair<uint32_t, float> tex[] = {{0, 0.00048828125f},
                                              {1, 0.031707763671875f},
                                              {16, 0.5f},
                                              {31, 0.968292236328125f},
                                              {32, 0.99951171875f}};
    for (auto [i, v] : tex)
        EXPECT_EQ(s_chunkTexCoords[i], v) << i;
    // An entry is 1/2048 plus i steps of 1023/32768, so 0 and 32 lie equally far inside 0 and 1.
    // The numerators stay below 32768, so a float holds each one exactly and equality is a fair
    // test.
    for (uint32_t i = 0; i < 33; ++i)  // every entry exact
        EXPECT_EQ(double(s_chunkTexCoords[i]), (16.0 + 1023.0 * i) / 32768.0) << i;
    // Entry i is 7 x 65536 / i rounded down: 458752 / 255 gives 1799. Entry 0 is 0, so a block
    // without range takes level 0 and nothing is divided by zero.
    const uint32_t light[][2] = {{0, 0}, {1, 458752}, {2, 229376}, {7, 65536}, {255, 1799}};
    for (auto& e : light)
        EXPECT_EQ(s_lightLevelScale[e[0]], e[1]);
    // A block spanning lo..hi: hi gets level 7, lo level 0.
    for (uint32_t range = 1; range < 256; ++range)
        EXPECT_EQ((range * s_lightLevelScale[range] + 0x8000) >> 16, 7u) << range;
    // From 4 up the scale is 3 x 65536 / i rounded down, as in 196608 / 5 = 39321. At 3 that would
    // be 65536, one too many for 16 bits, so 1 to 3 hold 65535.
    const uint16_t scale[] = {1, 65535, 65535, 65535, 49152, 39321, 32768, 28086, 24576};
    const uint16_t bias[] = {32768, 0, 0, 0, 0, 0, 1, 1, 1};
    for (uint32_t i = 0; i < 9; ++i) {
        // The multiplier repeats a 16-bit value in all four lanes of a 64-bit word; no lane
        // carries into the next, because the value stays below 65536.
        EXPECT_EQ(s_colorLevelScale[i], scale[i] * 0x0001000100010001ull) << i;
        EXPECT_EQ(s_colorLevelBias[i], bias[i] * 0x0001000100010001ull) << i;
    }
    EXPECT_EQ(s_colorLevelScale[439], 447 * 0x0001000100010001ull);
    EXPECT_EQ(s_colorLevelBias[439], 73 * 0x0001000100010001ull);
    EXPECT_EQ(s_colorLevelBase[5], 0x0005000500050005ull);
}

TEST(TrnTable, VertexOrderIsAPermutationCoarseFirst) {
    const TrnGridPoint first[] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s_vertexOrder[i].x, first[i].x);
        EXPECT_EQ(s_vertexOrder[i].y, first[i].y);
    }
    // One position for each of the 33 x 33 grid points.
    EXPECT_EQ(TrnTableInitVertices(), 1089u);
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 1089; ++i) {
        // The slot table is the inverse of the order table, indexed row by row as y * 33 + x.
        EXPECT_EQ(s_vertexSlot[s_vertexOrder[i].y * 33 + s_vertexOrder[i].x], i);
        seen.insert(s_vertexSlot[i]);
    }
    // 1089 different values with 1088 as the largest can only be 0 to 1088, each used once.
    EXPECT_EQ(seen.size(), 1089u);
    EXPECT_EQ(*seen.rbegin(), 1088u);
    // Coarse first: the 17 x 17 points of even coordinates come before any odd one.
    for (uint32_t i = 0; i < 289; ++i)
        EXPECT_TRUE(s_vertexOrder[i].x % 2 == 0 && s_vertexOrder[i].y % 2 == 0) << i;
}

TEST(TrnTable, BintreeNodesTileTheBoxAndMeetTheirBaseNeighbours) {
    // A node lists its right-angled corner first, then the two ends of its hypotenuse. Nodes 0 and
    // 1 halve the box along the diagonal from (32, 0) to (0, 32) and name its ends in opposite
    // order.
    EXPECT_EQ(std::vector<uint16_t>(s_nodeTri[0], s_nodeTri[0] + 3), (std::vector<uint16_t>{1, 2, 0}));
    EXPECT_EQ(std::vector<uint16_t>(s_nodeTri[1], s_nodeTri[1] + 3), (std::vector<uint16_t>{3, 0, 2}));
    // Each level's triangles cover 32 x 32 exactly (doubled areas sum to 2048).
    for (uint32_t level = 0, first = 0; first < TRN_NODE_COUNT; first += 2u << level, ++level) {
        // Level L has 2 << L nodes stored after all coarser ones: 0 and 1, then 2 to 5, then 6 to
        // 13.
        int64_t area2 = 0;
        for (uint32_t n = first; n < first + (2u << level); ++n) {
            const TrnGridPoint a = s_vertexOrder[s_nodeTri[n][0]], b = s_vertexOrder[s_nodeTri[n][1]],
                               c = s_vertexOrder[s_nodeTri[n][2]];
            // The cross product is twice the area; at level 0 each of the two triangles gives 32 x
            // 32 = 1024.
            area2 += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
            // The base neighbour shares the hypotenuse, mirrored across the box edge when it lies on it.
            const uint32_t m = s_nodeBase[n];
            TrnGridPoint mb = s_vertexOrder[s_nodeTri[m][1]], mc = s_vertexOrder[s_nodeTri[m][2]];
            if (s_nodeOnEdge[n]) {
                // Equal x means the hypotenuse stands on the left or right edge, so only x is
                // mirrored: 0 becomes 32 and the reverse. Otherwise it lies on the top or bottom
                // edge and y is mirrored.
                if (b.x == c.x)
                    mb.x = mc.x = uint8_t(32 - mb.x);
                else
                    mb.y = mc.y = uint8_t(32 - mb.y);
            }
            EXPECT_TRUE((mb.x == b.x && mb.y == b.y && mc.x == c.x && mc.y == c.y) ||
                        (mb.x == c.x && mb.y == c.y && mc.x == b.x && mc.y == b.y))
                << n;
        }
        EXPECT_EQ(area2, 2048) << level;
    }
}

// Boxes form a quadtree numbered level by level, with the children of b at 4b + 1 to 4b + 4. Sizes
// 32, 16, 8, 4, 2 and 1 therefore begin at 0, 1, 5, 21, 85 and 341.
TEST(TrnTable, BoxGeometry) {
    EXPECT_EQ(s_boxInfo[0].size, 32);
    EXPECT_EQ(s_boxInfo[4].x, 16);
    EXPECT_EQ(s_boxInfo[4].y, 16);
    // Bits 1 and 3: the lower right box touches the chunk's right and bottom edges.
    EXPECT_EQ(s_boxInfo[4].edgeMask, 10);
    EXPECT_EQ(s_boxInfo[340].size, 2);
    EXPECT_EQ(s_boxInfo[341].size, 1);
    EXPECT_EQ(s_boxInfo[1364].x, 31);
    EXPECT_EQ(s_boxInfo[1364].y, 31);
    // Box 1 (upper left) has box 2 to its right and, across the chunk's left edge, box 2 again.
    EXPECT_EQ(s_boxInfo[1].adjacent[1], 2);
    EXPECT_EQ(s_boxInfo[1].adjacent[0], 2);
    EXPECT_EQ(s_boxInfo[1].adjacent[3], 3);
    // Leaf regions of the triangle bits never overlap within a filled level.
    for (uint32_t b = 341; b < 1365; ++b)
        EXPECT_LT(s_boxInfo[b].bitOffset + 2u, 4097u);
}

struct BoxMapFixture {
    TrnChainPool pool;
    TrnChunkBox map;
    BoxMapFixture() { TrnChunkBoxInit(&map, &pool); }
    ~BoxMapFixture() {
        // The map goes first, since its leaf chain may still hold nodes of the pool.
        TrnChunkBoxFree(&map);
        TrnChainPoolDestroy(&pool);
    }
    std::vector<uint16_t> Leaves() {
        std::vector<uint16_t> out;
        TrnChainWalk(&map.leaves, [&](uint16_t e) { out.push_back(e); });
        return out;
    }
};

TEST(TrnChunkBox, SplitsHashesAndLeaves) {
    BoxMapFixture f;
    TrnChunkBoxBuildLeaves(&f.map);
    EXPECT_EQ(f.Leaves(), std::vector<uint16_t>{0});
    TrnChunkBoxSplit(&f.map, 0);
    // A split trades one leaf for four, so the count grows by three: 1, 4, then 7.
    EXPECT_EQ(f.map.leafCount, 4u);
    TrnChunkBoxBuildLeaves(&f.map);
    const std::vector<uint16_t> four = f.Leaves();
    EXPECT_EQ(std::set<uint16_t>(four.begin(), four.end()), (std::set<uint16_t>{1, 2, 3, 4}));
    // Box 21 descends from 5, which descends from 1. The lookup returns the leaf that covers the
    // box, so the answer moves from 1 to 5 once 1 is split.
    EXPECT_EQ(TrnChunkBoxFindLeaf(&f.map, 21), 1u);
    EXPECT_EQ(TrnChunkBoxFindLeaf(&f.map, 4), 4u);
    TrnChunkBoxSplit(&f.map, 1);
    EXPECT_EQ(f.map.leafCount, 7u);
    EXPECT_EQ(f.map.hash, 0x1000Au);
    EXPECT_EQ(TrnChunkBoxFindLeaf(&f.map, 21), 5u);
    EXPECT_TRUE(TrnChunkBoxIsSplit(&f.map, 1));
    EXPECT_FALSE(TrnChunkBoxIsSplit(&f.map, 2));
    // Box 21 does not exist in the map until its parent 5 is split.
    EXPECT_ASSERT(TrnChunkBoxSplit(&f.map, 21), "m_boxMap[offset] & mask");

    TrnChunkBoxFill(&f.map);
    EXPECT_EQ(f.map.leafCount, 1024u);
    EXPECT_EQ(f.map.hash, 0xFFFFFFFFu);
    TrnChunkBoxBuildLeaves(&f.map);
    const std::vector<uint16_t> leaves = f.Leaves();
    ASSERT_EQ(leaves.size(), 1024u);
    EXPECT_EQ(*std::min_element(leaves.begin(), leaves.end()), 341);
    EXPECT_EQ(*std::max_element(leaves.begin(), leaves.end()), 1364);
    EXPECT_EQ(std::set<uint16_t>(leaves.begin(), leaves.end()).size(), 1024u);
    // (4^5 - 1) / 3 = 341 is the first box of size 1, which has no children.
    EXPECT_ASSERT(TrnChunkBoxSplit(&f.map, 341), "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    // The finest bintree level is never split; a filled box of size 2 has its upper nodes split.
    EXPECT_FALSE(TrnChunkBoxIsNodeSplit(&f.map, 340, 6));
    EXPECT_TRUE(TrnChunkBoxIsNodeSplit(&f.map, 340, 0));
}

TEST(TrnChunkBox, ChainsUsePoolNodesPastFourEntries) {
    BoxMapFixture f;
    std::vector<uint16_t> entries(21);
    for (uint16_t i = 0; i < 21; ++i)
        entries[i] = uint16_t(100 + i);
    // Four entries fit without a node and each node takes 16 more: 20 needs one, 21 needs two. The
    // lengths go up and down on the same chain, so nodes are also given back.
    for (auto [n, nodes] : {std::pair{4u, 0u}, {5u, 1u}, {21u, 2u}, {20u, 1u}, {0u, 0u}}) {
        TrnChainFill(&f.map.leaves, entries.data(), n);
        EXPECT_EQ(TrnChainNodeCount(&f.map.leaves), nodes) << n;
        EXPECT_EQ(f.Leaves(), std::vector<uint16_t>(entries.begin(), entries.begin() + n)) << n;
    }
    // Returned nodes are reused: the pool holds the dummy and two nodes.
    EXPECT_EQ(f.pool.m_chunkBuffer.Count(), 3u);
    TrnChainFill(&f.map.leaves, entries.data(), 21);
    TrnChunkBox other;
    TrnChunkBoxInit(&other, &f.pool);
    // Copying moves the leaf chain instead of duplicating it: the source is left with none, and
    // taking the chain back restores the entries in order.
    TrnChunkBoxCopy(&other, &f.map);
    EXPECT_EQ(f.map.leaves.count, 0u);
    EXPECT_EQ(other.leaves.count, 21u);
    TrnChunkBoxTakeChain(&f.map, &other);
    EXPECT_EQ(f.Leaves(), entries);
    EXPECT_ASSERT(TrnChunkBoxCopy(&f.map, &f.map), "rhs != this");
    TrnChunkBoxFree(&other);
    EXPECT_EQ(f.pool.m_chunkBuffer.Count(), 3u);
}

// The pool is shared by the whole process, so these counts hold only if whatever ran before has
// given back its lists and blocks.
TEST(TrnSplit, PoolUsersAndBlocks) {
    // The four held lists are users before any terrain exists.
    EXPECT_EQ(TrnSplitPoolUsers(), 4u);
    EXPECT_EQ(TrnSplitPoolBlocks(), 0u);
    EdgeSplitList list;
    TrnSplitListInit(&list);
    for (uint32_t i = 0; i < 33; ++i)
        TrnSplitListPush(&list, i);
    EXPECT_EQ(list.m_count, 33u);
    // A block holds fewer than 33 entries, so the last push needs a second one.
    EXPECT_EQ(TrnSplitPoolBlocks(), 2u);
    EXPECT_TRUE(TrnSplitListHas(&list, 32));
    TrnSplitListMove(&s_prevEdgeSplits[0], &list);
    // With a chunk's list still alive, releasing keeps the blocks.
    TrnSplitPoolReleaseIdle();
    // The held list is emptied even though the blocks stay.
    EXPECT_EQ(s_prevEdgeSplits[0].m_count, 0u);
    EXPECT_EQ(TrnSplitPoolBlocks(), 2u);
    TrnSplitListDestroy(&list);
    EXPECT_EQ(TrnSplitPoolUsers(), 4u);
    // Only the four held lists are users now, so this time the blocks go.
    TrnSplitPoolReleaseIdle();
    EXPECT_EQ(TrnSplitPoolBlocks(), 0u);
    EXPECT_EQ(TrnSplitPoolUsers(), 4u);

    // A terrain's chunk records hold lists while they live; destroying it frees the blocks.
    CTerrain* terrain = TrnCreateEmpty(Rect{0, 0, 6144, 6144}, 0);
    TrnChunk* chunk = TrnChunkGet(&terrain->chunkGrid, 1, 1);
    // Four held lists plus four in the one chunk record.
    EXPECT_EQ(TrnSplitPoolUsers(), 8u);
    TrnSplitListPush(&chunk->splitLists[2], 7);
    EXPECT_EQ(TrnSplitPoolBlocks(), 1u);
    TrnChunkRelease(&terrain->chunkGrid, 1, 1);
    EXPECT_EQ(TrnChunkGet(&terrain->chunkGrid, 0, 1), chunk);  // reused record: list emptied
    EXPECT_EQ(chunk->splitLists[2].m_count, 0u);
    // A reused record keeps its four registrations and adds none.
    EXPECT_EQ(TrnSplitPoolUsers(), 8u);
    TrnDestroy(terrain);
    EXPECT_EQ(TrnSplitPoolUsers(), 4u);
    // Destroying the terrain frees the block without a separate call to release idle ones.
    EXPECT_EQ(TrnSplitPoolBlocks(), 0u);
}

}  // namespace
