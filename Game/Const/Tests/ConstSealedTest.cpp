// Sealed decks: the draw order on small hand pools, the decks built from the compiled lists, and
// the membership check against the built deck.
#include "Base/Rtl/Random.h"
#include "Game/Const/Const.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <vector>

namespace {

// Copies the deck into a standard vector, which the tests can compare, slice and search, and which
// the test library prints when a check fails.
std::vector<uint32_t> Skills(const TArray<uint32_t>& deck) {
    return std::vector<uint32_t>(deck.begin(), deck.end());
}

// Starts from an empty deck each time, so the result depends on the arguments alone. The count is
// signed because the draw must also accept values below zero.
std::vector<uint32_t> Draw(const ConstSealedPools& pools, uint32_t seed, int32_t count) {
    TArray<uint32_t> deck;
    SealedDeckDraw(&deck, pools, seed, count);
    return Skills(deck);
}

std::vector<uint32_t> Build(uint32_t seed, uint32_t total, uint32_t code, bool noSecond = false) {
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, seed, total, code, noSecond);
    return Skills(deck);
}

// An empty list gives false, since the search then returns the list's end at once.
bool Holds(const uint32_t* list, uint32_t count, uint32_t skill) {
    return std::find(list, list + count, skill) != list + count;
}

// The tens digit names the pool: 1 for A, 2 for B, 3 for C. A wrong pick in a failed check can be
// traced to its pool from the number.
constexpr uint32_t HAND_A[] = {10, 11, 12, 13, 14};
constexpr uint32_t HAND_B[] = {20, 21, 22};
constexpr uint32_t HAND_C[] = {30, 31};
// The counts are written by hand and must match the three arrays above.
constexpr ConstSealedPools HAND_POOLS = {HAND_A, 5, HAND_B, 3, HAND_C, 2};

TEST(SealedDeck, DrawPicksFromBAndCThenDrawsFromTheRestInOrder) {
    // The order the rule gives: one value for B, one for C, then one per pool draw over B and C
    // without their picks, followed by A.
    CRandom random(77);
    // The two picks must take their random values in this order, B before C, because every later
    // value depends on how many were used before it.
    const uint32_t kb = random.Unsigned() % 3;
    const uint32_t kc = random.Unsigned() % 2;
    std::vector<uint32_t> pool;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i != kb)
            pool.push_back(HAND_B[i]);
    }
    // Pool C has two entries, so the one that was not picked is at index 1 - kc.
    pool.push_back(HAND_C[1 - kc]);
    // A goes last. The pool now holds two of B, one of C and five of A, eight in all.
    pool.insert(pool.end(), HAND_A, HAND_A + 5);
    std::vector<uint32_t> expected = {HAND_B[kb], HAND_C[kc]};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t k = random.Unsigned() % pool.size();
        expected.push_back(pool[k]);
        // Erasing keeps the order of what remains, and the next index is counted in that order.
        // Filling the gap with the last entry would give another deck from the same seed.
        pool.erase(pool.begin() + k);
    }
    EXPECT_EQ(expected, Draw(HAND_POOLS, 77, 5));
    // A count that the picks use up draws nothing more, also below zero; held unsigned it would
    // empty the whole pool.
    for (const int32_t count : {2, 1, 0, -3})
        EXPECT_EQ(std::vector<uint32_t>(expected.begin(), expected.begin() + 2), Draw(HAND_POOLS, 77, count))
            << count;
    // A count past the pool stops when the pool is empty.
    EXPECT_EQ(10u, Draw(HAND_POOLS, 77, 40).size());
    // With all pools empty there is neither a pick nor a draw, and null lists are allowed where
    // the count is 0.
    EXPECT_EQ((std::vector<uint32_t>{}), Draw({HAND_A, 0, nullptr, 0, nullptr, 0}, 77, 3));
}

TEST(SealedDeck, DrawContainsAgreesWithTheDraw) {
    // The shapes leave out B, C or A in turn. If one function used up a random value for an empty
    // pool and the other did not, their answers would drift apart.
    const ConstSealedPools shapes[] = {HAND_POOLS,
                                       {HAND_A, 5, nullptr, 0, nullptr, 0},
                                       {HAND_A, 5, HAND_B, 3, nullptr, 0},
                                       {HAND_A, 0, nullptr, 0, HAND_C, 2}};
    for (const ConstSealedPools& pools : shapes) {
        for (uint32_t seed = 1; seed < 40; ++seed) {
            for (const int32_t count : {-2, 0, 1, 3, 6, 20}) {
                const std::vector<uint32_t> drawn = Draw(pools, seed, count);
                // Skill 99 is in none of the pools and must be refused for every seed and count.
                for (const uint32_t skill : {10u, 11u, 12u, 13u, 14u, 20u, 21u, 22u, 30u, 31u, 99u}) {
                    const bool inDraw = std::find(drawn.begin(), drawn.end(), skill) != drawn.end();
                    EXPECT_EQ(inDraw, SealedDeckDrawContains(skill, pools, seed, count))
                        << "seed " << seed << " count " << count << " skill " << skill;
                }
            }
        }
    }
}

TEST(SealedDeck, AppendListSkipsTheNoneSkill) {
    const uint32_t list[] = {5, SKILL_COUNT, 7};
    TArray<uint32_t> deck;
    // The return value is the number of skills added, 2 here, and not the length of the list.
    EXPECT_EQ(2u, SealedDeckAppendList(&deck, 3, list));
    EXPECT_EQ((std::vector<uint32_t>{5, 7}), Skills(deck));
}

TEST(SealedDeck, BuildsTheCountsOfTheTables) {
    const ConstSealedDeck* p2 = ConstSealedDeckGetProfession(2);
    const std::vector<uint32_t> deck = Build(1234, 20, 2);
    // The deck is laid out as 2 fixed skills, 17 main draws and 4 second draws. This is an ASSERT
    // because the loops below index up to 22.
    ASSERT_EQ(2u + 17 + 4, deck.size());
    EXPECT_EQ(446u, deck[0]);
    EXPECT_EQ(3068u, deck[1]);
    for (uint32_t i = 2; i < 19; ++i)
        EXPECT_TRUE(Holds(p2->poolA, p2->countA, deck[i])) << i;
    for (uint32_t i = 19; i < 23; ++i)
        EXPECT_TRUE(Holds(p2->poolD, p2->countD, deck[i])) << i;
    // Total 12: second 3, main 9: the fixed skill and 8 draws.
    const std::vector<uint32_t> deck5 = Build(1234, 12, 5);
    ASSERT_EQ(1u + 8 + 3, deck5.size());
    EXPECT_EQ(40u, deck5[0]);
    // Leaving out the second part must not change the first nine skills, so the two parts cannot
    // share one run of random values.
    EXPECT_EQ(std::vector<uint32_t>(deck5.begin(), deck5.begin() + 9), Build(1234, 12, 5, true));
    // The same seed, the same deck; seed 0 builds nothing.
    EXPECT_EQ(deck, Build(1234, 20, 2));
    EXPECT_NE(deck, Build(1235, 20, 2));
    EXPECT_TRUE(Build(0, 20, 11).empty());
    // Codes outside 0..11 add nothing; code 0 only the common skills.
    EXPECT_TRUE(Build(1234, 20, 12).empty());
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), Build(1234, 20, 0));
}

TEST(SealedDeck, EveryProfessionTakesItsOwnSeedsOfTheTwenty) {
    CRandom random(4321);
    uint32_t seeds[20];
    // All twenty values are taken up front from one generator, whichever profession is built.
    for (uint32_t& seed : seeds)
        seed = random.Unsigned();
    // A profession's place in this list chooses its seeds: place i takes seed i for the main part
    // and i + 10 for the second. Profession 7 uses seeds 0 and 10, profession 9 seeds 9 and 19.
    const uint32_t order[10] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    // Both tables are indexed by profession, with entry 0 as filler. The main count includes the
    // fixed skills, so profession 2 has 19 - 2 = 17 left to draw.
    const uint32_t mainCount[11] = {0, 17, 19, 16, 20, 20, 20, 17, 16, 17, 17};
    const uint32_t secondCount[11] = {0, 3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 10; ++i) {
        const ConstSealedDeck* row = ConstSealedDeckGetProfession(order[i]);
        TArray<uint32_t> expected;
        const uint32_t fixed = SealedDeckAppendList(&expected, row->fixedCount, row->fixed);
        SealedDeckDraw(&expected, {row->poolA, row->countA, row->poolB, row->countB, row->poolC, row->countC},
                       seeds[i], int32_t(mainCount[order[i]] - fixed));
        // Pool D is passed in the place of A with no B or C, so the second part has no picks and
        // is drawn from one list.
        SealedDeckDraw(&expected, {row->poolD, row->countD, nullptr, 0, nullptr, 0}, seeds[i + 10],
                       int32_t(secondCount[order[i]]));
        EXPECT_EQ(Skills(expected), Build(4321, 20, order[i])) << "profession " << order[i];
        all.insert(all.end(), expected.begin(), expected.end());
    }
    all.push_back(0);
    all.push_back(2);
    // Code 11 joins the ten decks in the order above and ends with the common skills, which the
    // single-profession decks do not carry.
    EXPECT_EQ(all, Build(4321, 20, 11));
}

TEST(SealedDeck, SmallTotalsDrawNothingPastTheFixedSkillsAndPicks) {
    // 9 fixed skills, the picks from pools B and C of professions 7 (two), 4 and 8, then 0 and 2.
    const std::vector<uint32_t> deck = Build(99, 0, 11);
    // Nine fixed skills, four picks and two common skills make 15. The picks stay even though the
    // count left for drawing is below zero.
    ASSERT_EQ(15u, deck.size());
    const std::vector<uint32_t> fixed = {814, 40, 115, 180, 1, 446, 3068, 1506, 1584};
    for (const uint32_t skill : fixed)
        EXPECT_NE(deck.end(), std::find(deck.begin(), deck.end(), skill)) << skill;
    EXPECT_EQ(0u, deck[13]);
    EXPECT_EQ(2u, deck[14]);
    // Total 3 for profession 2: second 0, main 3 less 2 fixed: one draw.
    EXPECT_EQ(3u, Build(99, 3, 2).size());
}

TEST(SealedDeck, CheckAnswersMembershipOfTheBuiltDeck) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The product wraps at 32 bits, so seed 2 becomes 1013904226. The multiplier is odd, which
        // keeps the result from being 0 for these seeds. Seed 0 would make the check accept
        // everything.
        const uint32_t deckSeed = seed * 2654435761u;
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            const ConstSealedDeck* row = ConstSealedDeckGetProfession(profession);
            const std::vector<uint32_t> deck = Build(deckSeed, 20, profession);
            const uint32_t second[11] = {0, 3, 4, 4, 5, 5, 5, 3, 4, 3, 3};
            // The second part is always the tail of the deck, so its length is enough to find
            // where the main part stops.
            const auto mainBegin = deck.begin(), mainStop = deck.end() - second[profession];
            // The profession's own lists are added to these, so the check is asked about skills
            // that were drawn and about skills that were passed over.
            std::vector<uint32_t> skills = {0, 2, 3435, 814, 1584};
            for (const auto& [list, count] : {std::pair{row->fixed, row->fixedCount},
                                              {row->poolA, row->countA},
                                              {row->poolB, row->countB},
                                              {row->poolC, row->countC},
                                              {row->poolD, row->countD}})
                skills.insert(skills.end(), list, list + count);
            for (const uint32_t skill : skills) {
                const bool inMain = std::find(mainBegin, mainStop, skill) != mainStop;
                const bool inSecond = std::find(mainStop, deck.end(), skill) != deck.end();
                ASSERT_EQ(inMain, ConstSealedDeckCheck(skill, deckSeed, profession, false))
                    << "seed " << deckSeed << " profession " << profession << " skill " << skill;
                ASSERT_EQ(inSecond, ConstSealedDeckCheck(skill, deckSeed, profession, true))
                    << "seed " << deckSeed << " profession " << profession << " skill " << skill;
            }
        }
        EXPECT_TRUE(ConstSealedDeckCheck(814, deckSeed, 7, false));
    }
}

TEST(SealedDeck, CheckOfSeedZeroProfessionZeroAndBadProfessions) {
    EXPECT_TRUE(ConstSealedDeckCheck(1234, 0, 5, false));
    // Code 11 is accepted here but asserts below with seed 7, so seed 0 has to be answered before
    // the profession is checked.
    EXPECT_TRUE(ConstSealedDeckCheck(1234, 0, 11, true));
    EXPECT_TRUE(ConstSealedDeckCheck(0, 7, 0, false));
    // For profession 0 the common skills count as members of either part.
    EXPECT_TRUE(ConstSealedDeckCheck(2, 7, 0, true));
    EXPECT_FALSE(ConstSealedDeckCheck(1, 7, 0, false));
    EXPECT_ASSERT(ConstSealedDeckCheck(1, 7, 11, false), "profession < CHAR_PROFESSIONS");
}

TEST(SealedDeck, SealedMaps) {
    // The range takes in the neighbours of each edge, such as 795, 797, 822 and 837, which must be
    // refused.
    for (uint32_t map = 790; map < 840; ++map)
        EXPECT_EQ(map == 796 || (map >= 823 && map <= 836), ConstSealedDeckIsMap(map)) << map;
}

}  // namespace
