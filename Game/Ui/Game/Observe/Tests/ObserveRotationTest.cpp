// The rotation of automatic observing under a seeded generator, and the rules that sort, name and
// mark the matches on offer.
#include "Base/Rtl/Random.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace observerotationtest {

using Keys = std::vector<uint32_t>;

Keys Of(const TArray<uint32_t>& keys) {
    return Keys(keys.begin(), keys.end());
}

void Set(TArray<uint32_t>* to, const Keys& keys) {
    to->Assign(keys.data(), uint32_t(keys.size()));
}

// The same draws shuffle the expected keys.
Keys Shuffled(Keys keys, uint32_t seed) {
    // Each call restarts the global generator with (seed, seed + 1), so a test that also needs
    // those draws for the code under test has to seed again. RandomSeed(3, 4) before Update pairs
    // with Shuffled(keys, 3).
    RandomSeed(seed, seed + 1);
    TArray<uint32_t> array;
    Set(&array, keys);
    ObserveShuffle(&array);
    return Of(array);
}

TEST(ObserveRotationTest, ShuffleSwapsEachDrawWithTheEntryCountedFromTheEnd) {
    const Keys keys = {10, 20, 30, 40, 50};
    RandomSeed(7, 8);
    std::vector<uint32_t> draws;
    for (size_t i = 0; i < keys.size(); ++i)
        draws.push_back(RandomUnsigned());
    Keys expected = keys;
    // Draw i is taken modulo 5 and swapped with index 4 - i: a draw of 12 at i = 0 swaps indices 2
    // and 4. The modulus stays at the full count on each step; it does not shrink as in a
    // Fisher-Yates shuffle.
    for (size_t i = 0; i < keys.size(); ++i)
        std::swap(expected[draws[i] % keys.size()], expected[keys.size() - 1 - i]);
    EXPECT_EQ(expected, Shuffled(keys, 7));
    EXPECT_EQ(Keys{}, Shuffled({}, 7));
    EXPECT_EQ(Keys{5}, Shuffled({5}, 7));
}

TEST(ObserveRotationTest, UpdateDropsWhatIsNoLongerOfferedAndAppendsTheRest) {
    ObserveRotation r;
    Set(&r.newKeys, {1, 2, 3, 4});
    Set(&r.cycle, {10, 11, 12, 13, 14});
    r.position = 3;
    // 2 goes (4 takes its place); 10 and 11 go below the position, 13 above it.
    const Keys offered = {1, 3, 4, 12, 14, 20, 21, 3};
    RandomSeed(3, 4);
    // Update runs right after the seeding, since its shuffle must take the first draws. The second
    // 3 in the offer is not added again, and 20 and 21 are in neither list, which gives {1, 4, 3,
    // 20, 21} before the shuffle.
    r.Update(offered.data(), uint32_t(offered.size()));
    EXPECT_EQ(Shuffled({1, 4, 3, 20, 21}, 3), Of(r.newKeys));
    // The cycle keeps its order, unlike the new keys. Position 3 less the two keys removed below
    // it gives 1.
    EXPECT_EQ((Keys{12, 14}), Of(r.cycle));
    EXPECT_EQ(1u, r.position);
}

struct PickCase {
    const char* name;
    Keys newKeys, excluded, cycle;
    uint32_t position, last;
    uint32_t picked;
    Keys newAfter, cycleAfter;
    uint32_t positionAfter;
};

TEST(ObserveRotationTest, PicksNewKeysFirstThenWalksTheCycleDownwards) {
    const PickCase cases[] = {
        {"first new key not excluded; the last takes its place",
         {5, 6, 7, 8},
         {5},
         {1},
         0,
         0,
         6,
         {5, 8, 7},
         {1, 6},
         0},
        {"nothing at all", {}, {}, {}, 0, 0, 0, {}, {}, 0},
        {"every new key excluded and no cycle", {5}, {5}, {}, 0, 0, 0, {5}, {}, 0},
        {"the walk steps down first", {}, {}, {1, 2, 3}, 2, 0, 2, {}, {1, 2, 3}, 1},
        {"the last pick and excluded keys are skipped", {}, {2}, {1, 2, 3, 4}, 3, 3, 1, {}, {1, 2, 3, 4}, 0},
        {"one key picked before: nothing", {}, {}, {9}, 0, 9, 0, {}, {9}, 0},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObserveRotation r;
        Set(&r.newKeys, c.newKeys);
        r.SetExcluded(c.excluded.data(), uint32_t(c.excluded.size()));
        Set(&r.cycle, c.cycle);
        r.position = c.position;
        r.lastPicked = c.last;
        // In the first case 5 is excluded, so 6 is taken, 8 moves into its slot and 6 joins the
        // end of the cycle while the cursor stays at 0. In the skipping case the walk leaves index
        // 3, passes 3 (the last pick) and 2 (excluded), and ends on 1 at index 0.
        const uint32_t picked = r.Pick();
        EXPECT_EQ(c.picked, picked);
        EXPECT_EQ(c.newAfter, Of(r.newKeys));
        EXPECT_EQ(c.cycleAfter, Of(r.cycle));
        EXPECT_EQ(c.positionAfter, r.position);
        if (picked) {
            EXPECT_EQ(picked, r.lastPicked);
        }
    }
}

TEST(ObserveRotationTest, AtTheBottomTheCycleIsReshuffledOncePerPick) {
    ObserveRotation r;
    Set(&r.cycle, {1, 2, 3});
    r.position = 0;
    r.lastPicked = 1;
    const Keys reshuffled = Shuffled({1, 2, 3}, 11);
    RandomSeed(11, 12);
    const uint32_t picked = r.Pick();
    EXPECT_EQ(reshuffled, Of(r.cycle));
    // From the last index down, the first key that is not the last pick.
    uint32_t expected = 0, position = 2;
    // The loop needs no lower bound: a single key equals 1, so it stops at index 2 or 1 and p
    // cannot wrap below zero.
    for (uint32_t p = 2;; --p) {
        if (reshuffled[p] != 1) {
            expected = reshuffled[p];
            position = p;
            break;
        }
    }
    EXPECT_EQ(expected, picked);
    EXPECT_EQ(position, r.position);
    // At the last index no reshuffle is allowed: the walk goes down and ends at the bottom.
    ObserveRotation top;
    Set(&top.cycle, {4, 5});
    top.position = 1;
    top.lastPicked = 4;
    const uint32_t none[] = {4};
    top.SetExcluded(none, 1);
    // The walk steps from index 1 to 0, finds the excluded 4 and gives up, although 5 at the
    // starting index would be allowed.
    EXPECT_EQ(0u, top.Pick());
    EXPECT_EQ((Keys{4, 5}), Of(top.cycle));
}

TEST(ObserveRotationTest, OneOpenMatchIsPickedOnceThenNever) {
    ObserveRotation r;
    const uint32_t offered[] = {42};
    r.Update(offered, 1);
    // The first pick moves 42 from the new keys to the cycle. Later updates find it there and do
    // not make it new again, so the last pick is the one candidate left and is refused.
    EXPECT_EQ(42u, r.Pick());
    for (int i = 0; i < 3; ++i) {
        r.Update(offered, 1);
        EXPECT_EQ(0u, r.Pick());
    }
}

// Random offers, collapses and picks: picks are offered and never excluded; a pick from the cycle
// is never the previous pick (a key offered anew is new again, whatever was picked before); new
// keys and cycle never share a key; the walk's cursor stays within the cycle.
TEST(ObserveRotationTest, PropertiesHoldOverRandomOffersCollapsesAndPicks) {
    RandomSeed(2024, 77);
    ObserveRotation r;
    uint32_t rng = 12345;
    // A generator of its own keeps the test's choices independent of how many draws the rotation
    // takes. The shift drops the low bits, which repeat quickly in a generator modulo 2^32.
    const auto next = [&rng](uint32_t below) {
        rng = rng * 1103515245u + 12345u;
        return (rng >> 8) % below;
    };
    for (int step = 0; step < 4000; ++step) {
        Keys offered;
        // Keys start at 1 because a pick of 0 means that nothing was picked.
        for (uint32_t key = 1; key <= 12; ++key)
            if (next(3))
                offered.push_back(key);
        Keys excluded;
        for (uint32_t key : offered)
            if (!next(4))
                excluded.push_back(key);
        r.SetExcluded(excluded.data(), uint32_t(excluded.size()));
        r.Update(offered.data(), uint32_t(offered.size()));
        for (uint32_t picks = next(3); picks--;) {
            const uint32_t previous = r.lastPicked;
            const bool hadNew = r.newKeys.Count() != 0;
            // Copied before Pick, which takes a new key out of newKeys; afterwards its source
            // could not be told.
            const TArray<uint32_t> newBefore = r.newKeys;
            const uint32_t key = r.Pick();
            if (!key)
                continue;
            ASSERT_NE(offered.end(), std::find(offered.begin(), offered.end(), key)) << step;
            ASSERT_EQ(excluded.end(), std::find(excluded.begin(), excluded.end(), key)) << step;
            const bool fromNew =
                hadNew && std::find(newBefore.begin(), newBefore.end(), key) != newBefore.end();
            if (!fromNew) {
                ASSERT_NE(previous, key) << step;
            }
        }
        const std::set<uint32_t> fresh(r.newKeys.begin(), r.newKeys.end());
        for (uint32_t key : r.cycle)
            ASSERT_EQ(0u, fresh.count(key)) << step;
        ASSERT_EQ(std::set<uint32_t>(r.cycle.begin(), r.cycle.end()).size(), r.cycle.Count()) << step;
        // Equality covers the empty cycle, whose cursor and count are both 0.
        ASSERT_LE(r.position, r.cycle.Count()) << step;
    }
}

}  // namespace observerotationtest
