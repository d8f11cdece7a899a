#include "Base/Rtl/Exe/ArchiveInt.h"
#include "Testing/Testing.h"

#include <map>
#include <random>
#include <vector>

namespace {

std::vector<std::pair<uint64_t, uint64_t>> FreeList(const CArchiveSpace& space) {
    TArray<SpaceExtent> extents;
    EXPECT_TRUE(space.GetFree(&extents));
    std::vector<std::pair<uint64_t, uint64_t>> list;
    for (const SpaceExtent& extent : extents)
        list.push_back({extent.offset, extent.size});
    return list;
}

void Commit(CArchiveSpace* space) {
    space->StartCommit();
    space->EndCommit();
}

// Used extents at 0..9 blocks of 512; the ones in `freed` are given back and committed.
void Layout(CArchiveSpace* space, const std::vector<uint32_t>& blocks, const std::vector<size_t>& freed) {
    std::vector<uint64_t> offsets;
    for (uint32_t count : blocks)
        offsets.push_back(space->Alloc(count * 512));
    for (size_t i : freed)
        space->Free(offsets[i], blocks[i] * 512);
    Commit(space);
}

}  // namespace

TEST(ArchiveSpace, BestFitTakesTheSmallestExtentThatHoldsTheRequestAndKeepsTheRest) {
    CArchiveSpace space;
    space.Reset(512);
    // Free holes of 3, 1 and 2 blocks between used ones.
    Layout(&space, {1, 3, 1, 1, 1, 2, 1}, {1, 3, 5});
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, 1536}, {2560, 512}, {3584, 1024}}),
              FreeList(space));

    EXPECT_EQ(3584u, space.Alloc(600));  // two blocks: the 2-block hole, not the 3-block one
    EXPECT_EQ(2560u, space.Alloc(1));    // one block: the 1-block hole
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, 1536}}), FreeList(space));
    EXPECT_EQ(512u, space.Alloc(512));
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{1024, 1024}}), FreeList(space));
}

TEST(ArchiveSpace, AnExactFitTakesTheLowestOffsetAndALargerFitIsSplit) {
    CArchiveSpace space;
    space.Reset(512);
    Layout(&space, {1, 2, 1, 2, 1, 2, 1, 4, 1}, {5, 1, 3, 7});
    EXPECT_EQ(512u, space.Alloc(1024));   // three 2-block holes: the lowest
    EXPECT_EQ(2048u, space.Alloc(1000));  // then the next lowest
    EXPECT_EQ(3584u, space.Alloc(513));
    EXPECT_EQ(5120u, space.Alloc(512));  // the 4-block hole, split
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{5632, 1536}}), FreeList(space));
    EXPECT_EQ(5632u, space.Alloc(1536));
    EXPECT_EQ(7680u, space.Alloc(1));  // nothing free: at the end
    EXPECT_EQ(8192u, space.EndOfUsed());
}

// The directory and table of a commit go together to the lowest hole that holds them, so that a
// file cut after them keeps them; the end grows only when no hole does.
TEST(ArchiveSpace, FirstFitTakesTheLowestExtentThatHoldsTheRequest) {
    CArchiveSpace space;
    space.Reset(512);
    // Free holes of 1, 3 and 2 blocks.
    Layout(&space, {1, 1, 1, 3, 1, 2, 1}, {1, 3, 5});
    EXPECT_EQ(1536u, space.AllocLowest(1100));  // three blocks: the 3-block hole, below the others
    EXPECT_EQ(512u, space.AllocLowest(512));
    EXPECT_EQ(3584u, space.AllocLowest(600));
    EXPECT_EQ(5120u, space.AllocLowest(512));  // none left: the end
    EXPECT_EQ(5632u, space.EndOfUsed());
}

// Space no table ever referenced (a staged write the disk refused, the table of a commit it
// refused) is free at once; an extent a table names again is taken back from the extents waiting
// to be freed.
TEST(ArchiveSpace, FreeNowFreesAtOnceAndReclaimTakesBackWhatWaits) {
    CArchiveSpace space;
    space.Reset(512);
    const uint64_t a = space.Alloc(512);
    const uint64_t b = space.Alloc(1024);
    const uint64_t c = space.Alloc(512);
    space.FreeNow(b, 1000);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{b, 1024}}), FreeList(space));
    space.FreeNow(c, 512);  // the last one: the end moves down across the free hole
    EXPECT_EQ(a + 512, space.EndOfUsed());
    EXPECT_TRUE(FreeList(space).empty());

    const uint64_t d = space.Alloc(512);
    space.Free(a, 512);
    space.Free(d, 512);
    space.StartCommit();  // a waits for this commit, d too
    EXPECT_TRUE(space.Reclaim(d, 512));
    EXPECT_FALSE(space.Reclaim(d, 512));
    EXPECT_FALSE(space.Reclaim(a, 1024));  // not an extent that waits
    space.EndCommit();
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{a, 512}}), FreeList(space));
    EXPECT_EQ(d + 512, space.EndOfUsed());
}

TEST(ArchiveSpace, FreedSpaceIsReusedOnlyAfterTheCommitThatFollowsIsComplete) {
    CArchiveSpace space;
    space.Reset(512);
    const uint64_t a = space.Alloc(512);
    space.Alloc(512);
    space.Free(a, 512);
    EXPECT_EQ(1024u, space.Alloc(512));  // pending: still referenced by the committed table
    space.StartCommit();
    EXPECT_EQ(1u, space.ReleaseCount());
    EXPECT_EQ(0u, space.PendingCount());
    EXPECT_EQ(1536u, space.Alloc(512));  // the commit is not durable yet
    space.EndCommit();
    EXPECT_EQ(0u, space.Alloc(512));
}

TEST(ArchiveSpace, FreeingTheLastExtentMovesTheEndDownAcrossAdjacentFreeSpace) {
    CArchiveSpace space;
    space.Reset(512);
    Layout(&space, {1, 2, 3, 1}, {2});
    EXPECT_EQ(3584u, space.EndOfUsed());
    space.Free(3072, 512);
    Commit(&space);
    EXPECT_EQ(1536u, space.EndOfUsed());  // over the freed 3-block extent too
    EXPECT_TRUE(FreeList(space).empty());

    // Order within one release does not matter.
    CArchiveSpace other;
    other.Reset(512);
    Layout(&other, {1, 1, 1}, {});
    other.Free(1024, 512);
    other.Free(512, 512);
    Commit(&other);
    EXPECT_EQ(512u, other.EndOfUsed());
}

TEST(ArchiveSpace, ReleasedExtentsMergeWithBothNeighbours) {
    CArchiveSpace space;
    space.Reset(512);
    Layout(&space, {1, 1, 1, 1, 1}, {1, 3});
    space.Free(1024, 512);
    Commit(&space);
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, 1536}}), FreeList(space));
}

TEST(ArchiveSpace, AtMostSixteenSpareNodesAreKept) {
    CArchiveSpace space;
    space.Reset(512);
    std::vector<uint64_t> offsets;
    for (int i = 0; i < 40; ++i)
        offsets.push_back(space.Alloc(512));
    for (int i = 0; i < 40; i += 2)
        space.Free(offsets[i], 512);
    Commit(&space);
    EXPECT_EQ(SPACE_MAX_SPARE_NODES, space.SpareCount());
    space.Free(offsets[1], 512);
    EXPECT_EQ(SPACE_MAX_SPARE_NODES - 1, space.SpareCount());
}

TEST(ArchiveSpace, RebuildTurnsGapsIntoFreeSpaceAndRejectsOverlapsAndExtentsPastTheLimit) {
    CArchiveSpace space;
    const SpaceExtent good[] = {{0, 32}, {1024, 100}, {1536, 0}, {4096, 513}};
    ASSERT_TRUE(space.Rebuild(512, good, 4, 5000));
    EXPECT_EQ(5120u, space.EndOfUsed());
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, 512}, {1536, 2560}}), FreeList(space));

    struct Case {
        const char* what;
        std::vector<SpaceExtent> extents;
        uint64_t limit;
    };
    const Case bad[] = {
        {"overlap within a block", {{0, 32}, {0, 512}}, 10000},
        {"overlap of a rounded end", {{0, 600}, {512, 10}}, 10000},
        {"past the limit", {{0, 32}, {512, 1000}}, 1511},
        {"offset past the limit", {{0, 32}, {0xFFFFFFFFFFFFFE00ull, 512}}, 10000},
        {"offset near the top of 64 bits", {{0xFFFFFFFFFFFFFE00ull, 511}}, UINT64_MAX},
        {"unaligned", {{0, 32}, {700, 10}}, 10000},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(space.Rebuild(512, c.extents.data(), uint32_t(c.extents.size()), c.limit)) << c.what;
}

TEST(ArchiveSpace, AFreeGapOfFourGibibytesOrMoreStaysOneExtent) {
    CArchiveSpace space;
    const uint64_t gap = 5ull << 30;
    const SpaceExtent extents[] = {{0, 32}, {512 + gap, 512}};
    ASSERT_TRUE(space.Rebuild(512, extents, 2, 1ull << 40));
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512, gap}}), FreeList(space));
    EXPECT_EQ(512u, space.Alloc(0xFFFFFFFF));  // rounds up to 4 GiB exactly
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{512 + (4ull << 30), 1ull << 30}}),
              FreeList(space));
}

// Random allocations and frees with commits in between: every allocation is the best fit of the
// free space before it, never overlaps live or not-yet-released space, and the free extents,
// live extents and extents waiting for a commit always tile the used space exactly.
TEST(ArchiveSpace, RandomChurnKeepsBestFitAndNeverReusesUncommittedSpace) {
    CArchiveSpace space;
    space.Reset(512);
    std::mt19937 random(7);
    std::map<uint64_t, uint64_t> live;  // offset -> rounded size
    std::map<uint64_t, uint64_t> pending;
    for (int step = 0; step < 4000; ++step) {
        const uint32_t action = random() % 10;
        if (action < 5 || live.empty()) {
            const uint32_t bytes = 1 + random() % (8 * 512);
            const uint64_t need = (bytes + 511) / 512 * 512;
            TArray<SpaceExtent> before;
            ASSERT_TRUE(space.GetFree(&before));
            uint64_t expected = space.EndOfUsed();
            uint64_t bestSize = UINT64_MAX;
            for (const SpaceExtent& extent : before) {
                if (extent.size >= need && extent.size < bestSize) {
                    bestSize = extent.size;
                    expected = extent.offset;
                }
            }
            const uint64_t offset = space.Alloc(bytes);
            ASSERT_EQ(expected, offset) << "step " << step;
            live[offset] = need;
        } else if (action < 9) {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            space.Free(it->first, uint32_t(it->second));
            pending.insert(*it);
            live.erase(it);
        } else {
            space.StartCommit();
            space.EndCommit();
            pending.clear();
        }
        // Tiling check.
        TArray<SpaceExtent> free;
        ASSERT_TRUE(space.GetFree(&free));
        std::map<uint64_t, uint64_t> all(live.begin(), live.end());
        all.insert(pending.begin(), pending.end());
        for (const SpaceExtent& extent : free)
            ASSERT_TRUE(all.insert({extent.offset, extent.size}).second);
        uint64_t at = 0;
        for (const auto& [offset, size] : all) {
            ASSERT_EQ(at, offset) << "step " << step;
            at = offset + size;
        }
        ASSERT_EQ(at, space.EndOfUsed());
    }
}
