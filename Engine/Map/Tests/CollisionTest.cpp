// Collision outlines, their path-build points and portal pairs, and the locations lists.
#include "Engine/Map/Collision/CollApi.h"
#include "Engine/Map/Locations/LocApi.h"
#include "Testing/MapWriter.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

using Testing::Bytes;

// The smallest valid chunk has 9 bytes and yields an object with no outlines. A changed signature,
// another version or a single missing byte gives null instead.
TEST(CollisionTest, HeaderOnlyChunkGivesAnEmptyObjectAndBadHeadersFail) {
    const Bytes empty = Testing::CollisionChunk({});
    ASSERT_EQ(9u, empty.size());
    CollData* collision = CollParse(uint32_t(empty.size()), empty.data());
    ASSERT_NE(nullptr, collision);
    EXPECT_EQ(0u, collision->outlines.Count());
    CollFree(collision);
    Bytes wrongSignature = empty;
    // Flipping one bit is enough to spoil the signature.
    wrongSignature[0] ^= 1;
    EXPECT_EQ(nullptr, CollParse(uint32_t(wrongSignature.size()), wrongSignature.data()));
    const Bytes version = Testing::CollisionChunk({}, 0, 1);
    EXPECT_EQ(nullptr, CollParse(uint32_t(version.size()), version.data()));
    EXPECT_EQ(nullptr, CollParse(8, empty.data()));
}

// A chunk is accepted whole or not at all: each damaged variant returns null, never an object with
// the outlines read so far.
TEST(CollisionTest, OutlinesThatDoNotFitFailWhole) {
    const std::vector<Testing::CollOutlineFixture> outlines = {{{{0, 0, 0}, {10, 0, 0}}}, {{{5, 5, 0}}}};
    const Bytes chunk = Testing::CollisionChunk(outlines);
    CollData* collision = CollParse(uint32_t(chunk.size()), chunk.data());
    ASSERT_NE(nullptr, collision);
    ASSERT_EQ(2u, collision->outlines.Count());
    EXPECT_EQ(1u, collision->outlines[1]->index);
    // Points of all outlines lie in one array. The first outline has two, so the second begins at
    // index 2.
    EXPECT_EQ(2u, collision->outlines[1]->first);
    EXPECT_EQ(1u, collision->outlines[1]->flags);
    EXPECT_EQ(10.0f, collision->points[1].x);
    CollFree(collision);
    // More points than declared, a point cut short, a count byte past the end.
    const Bytes tooMany = Testing::CollisionChunk(outlines, 2);
    EXPECT_EQ(nullptr, CollParse(uint32_t(tooMany.size()), tooMany.data()));
    EXPECT_EQ(nullptr, CollParse(uint32_t(chunk.size() - 1), chunk.data()));
    EXPECT_EQ(nullptr, CollParse(uint32_t(chunk.size() - 10), chunk.data()));
}

TEST(CollisionTest, PortalPointsPairAcrossOutlinesAndTheLastOneStaysPlain) {
    // Outline 0 ends with a forward portal point: its pair ends at outline 1's first point.
    // Outline 1's last point, the very last of all, carries a reverse portal flag.
    const Bytes chunk =
        Testing::CollisionChunk({{{{0, 0, 0}, {10, 0, 1}}}, {{{20, 0, 0}, {30, 0, 2}, {40, 0, 2}}}});
    CollData* collision = CollParse(uint32_t(chunk.size()), chunk.data());
    ASSERT_NE(nullptr, collision);
    TArray<PathBuildPoint> points;
    TArray<Vec2> pairs;
    CollGetPathPoints(collision, &points, &pairs);
    ASSERT_EQ(5u, points.Count());
    // 0x2 marks the last point of an outline and 0x4 a portal, with 0x8 for forward or 0x10 for
    // reverse. Point 4 keeps just 0x2 despite its portal flag, because no point follows to
    // complete a pair.
    const uint32_t flags[] = {0, 0x4 | 0x8 | 0x2, 0, 0x4 | 0x10, 0x2};
    // Portal points are numbered in order from 0x8000; points without a pair have 0.
    const uint16_t ids[] = {0, 0x8000, 0, 0x8001, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(flags[i], points[i].flags) << i;
        EXPECT_EQ(ids[i], points[i].pairId) << i;
        EXPECT_EQ(0u, points[i].plane);
    }
    ASSERT_EQ(4u, pairs.Count());  // always whole pairs
    // Each pair holds the portal point and the one after it: 10 with 20, across the outlines, and
    // 30 with 40.
    const float xs[] = {10, 20, 30, 40};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(xs[i], pairs[i].x) << i;
    CollFree(collision);
    // A null object is accepted and leaves the filled arrays as they were.
    CollGetPathPoints(nullptr, &points, &pairs);
    EXPECT_EQ(5u, points.Count());
}

TEST(CollisionTest, APortalPassableBothWaysKeepsBothDirections) {
    // Bit 0 gives 0x4 and 0x8, bit 1 gives 0x4 and 0x10: a point with both carries all three.
    const Bytes chunk = Testing::CollisionChunk({{{{0, 0, 3}, {10, 0, 0}}}});
    CollData* collision = CollParse(uint32_t(chunk.size()), chunk.data());
    ASSERT_NE(nullptr, collision);
    TArray<PathBuildPoint> points;
    TArray<Vec2> pairs;
    CollGetPathPoints(collision, &points, &pairs);
    ASSERT_EQ(2u, points.Count());
    EXPECT_EQ(0x4u | 0x8u | 0x10u, points[0].flags);
    EXPECT_EQ(0x8000u, points[0].pairId);
    EXPECT_EQ(0x2u, points[1].flags);
    // Both directions share one pair, so there are two entries and not four.
    EXPECT_EQ(2u, pairs.Count());
    CollFree(collision);
}

TEST(LocationsTest, ListsReadByTagAndMalformedChunksFail) {
    // The tag selects the list, whatever the order in the chunk: tag 1 comes first here and still
    // fills lists[1].
    const Bytes chunk = Testing::LocationsChunk({{1, {{1, 2, 3, 4}, {5, 6, 7, 8}}}, {0, {{9, 10, 11, 12}}}});
    LocData* locations = LocLoad(uint32_t(chunk.size()), chunk.data());
    ASSERT_NE(nullptr, locations);
    ASSERT_EQ(1u, locations->lists[0].Count());
    ASSERT_EQ(2u, locations->lists[1].Count());
    EXPECT_EQ(5.0f, locations->lists[1][1].x);
    EXPECT_EQ(8u, locations->lists[1][1].word[1]);
    // Storage is reserved for exactly the entries read.
    EXPECT_EQ(2u, locations->lists[1].Alloc());
    LocFree(locations);

    // A chunk with no lists is valid and leaves both empty.
    const Bytes endFirst = Testing::LocationsChunk({});
    locations = LocLoad(uint32_t(endFirst.size()), endFirst.data());
    ASSERT_NE(nullptr, locations);
    EXPECT_EQ(0u, locations->lists[0].Count() + locations->lists[1].Count());
    LocFree(locations);

    const Bytes badTag = Testing::LocationsChunk({{2, {}}});
    // The false argument leaves out the end mark, which the loader requires even after a complete
    // list.
    const Bytes noEnd = Testing::LocationsChunk({{0, {{1, 2, 3, 4}}}}, false);
    Bytes badVersion = endFirst;
    badVersion[4] = 1;
    // The two cut copies end inside the list data and shortly after the start of the chunk.
    for (const Bytes& bad : {badTag, noEnd, badVersion, Bytes(chunk.begin(), chunk.end() - 6),
                             Bytes(chunk.begin(), chunk.begin() + 7)})
        EXPECT_EQ(nullptr, LocLoad(uint32_t(bad.size()), bad.data()));
    // Unlike CollGetPathPoints, LocFree does not accept null and asserts.
    EXPECT_ASSERT(LocFree(nullptr), "locations");
}

}  // namespace
