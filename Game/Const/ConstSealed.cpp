// Sealed decks: every client and the server draw the same deck from the same seed, so the order in
// which generators are seeded and values are taken is part of the rule.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Random.h"
#include "ConstGen/SealedTable.h"
#include "Game/Const/Const.h"

#include <algorithm>
#include <iterator>

namespace ConstData {
// Builds skill decks from a seed and answers whether a skill belongs to such a deck without
// building it. One seed is spread into CONST_SEALED_SEEDS further seeds; each profession row uses
// its own for the main draw and the one ten places later for the second draw. SealedDeckDraw and
// SealedDeckDrawContains both start with PickAndPool and then consume random values in the same
// order, so a change to one must be matched in the other.
static_assert(arrsize(s_sealedDeck) == CHAR_PROFESSIONS - 1);
// The count tables are indexed by the profession number itself, so they hold one entry more than
// s_sealedDeck, whose rows are searched by RowOf.
static_assert(arrsize(s_sealedMainCount) == CHAR_PROFESSIONS &&
              arrsize(s_sealedSecondCount) == CHAR_PROFESSIONS);
}  // namespace ConstData

namespace ConstSealedDetail {

// r1..r20, taken before any list is touched.
void TakeSeeds(uint32_t seed, uint32_t seeds[CONST_SEALED_SEEDS]) {
    CRandom random(seed);
    for (uint32_t i = 0; i < CONST_SEALED_SEEDS; ++i)
        seeds[i] = random.Unsigned();
}

// Returns the table size when no row matches. The row position also selects the seeds, so
// reordering s_sealedDeck would change the decks drawn from a given seed.
uint32_t RowOf(uint32_t profession) {
    for (uint32_t row = 0; row < arrsize(ConstData::s_sealedDeck); ++row) {
        if (ConstData::s_sealedDeck[row].profession == profession)
            return row;
    }
    return arrsize(ConstData::s_sealedDeck);
}

ConstSealedPools MainPools(const ConstSealedDeck& row) {
    return {row.poolA, row.countA, row.poolB, row.countB, row.poolC, row.countC};
}

// Lists B and C are empty here, so PickAndPool takes no random value for them and the draw starts
// directly on list D.
ConstSealedPools SecondPools(const ConstSealedDeck& row) {
    return {row.poolD, row.countD, nullptr, 0, nullptr, 0};
}

bool IsCommon(uint32_t skill) {
    return std::find(std::begin(ConstData::s_sealedCommon), std::end(ConstData::s_sealedCommon), skill) !=
           std::end(ConstData::s_sealedCommon);
}

// Steps 1 to 4 of a draw: the picks from B and C, then the pool of what is left. The picks are
// appended to picks; returns the count left for the pool.
int32_t PickAndPool(const ConstSealedPools& pools, CRandom* random, int32_t count, TArray<uint32_t>* picks,
                    TArray<uint32_t>* pool) {
    const uint32_t* extras[2] = {pools.b, pools.c};
    const uint32_t extraCounts[2] = {pools.countB, pools.countC};
    // B must come before C, and an empty list consumes no random value; otherwise every later draw
    // would shift.
    for (uint32_t e = 0; e < 2; ++e) {
        if (!extraCounts[e])
            continue;
        // One skill is guaranteed from each non-empty list. With three entries and a random value
        // of 7, k is 1: entry 1 is picked, and entries 0 and 2 go to the pool.
        const uint32_t k = random->Unsigned() % extraCounts[e];
        picks->Add(extras[e][k]);
        --count;
        for (uint32_t i = 0; i < extraCounts[e]; ++i) {
            if (i != k)
                pool->Add(extras[e][i]);
        }
    }
    // Pool order is part of the result, because a random index selects by position: leftovers of
    // B, leftovers of C, then all of A.
    pool->Append(pools.a, pools.countA);
    return count;
}

}  // namespace ConstSealedDetail

// Appends to deck and leaves what is already there. It stops early when the pool runs out, so
// fewer than count skills may be added.
void SealedDeckDraw(TArray<uint32_t>* deck, const ConstSealedPools& pools, uint32_t seed, int32_t count) {
    CRandom random(seed);
    TArray<uint32_t> pool;
    count = ConstSealedDetail::PickAndPool(pools, &random, count, deck, &pool);
    // The count is signed: when the fixed skills and picks already fill the deck it is zero or
    // below, and nothing more is drawn.
    while (count > 0 && pool.Count()) {
        const uint32_t k = random.Unsigned() % pool.Count();
        deck->Add(pool[k]);
        // Removing the entry keeps it from being drawn twice and shrinks the range of the next
        // remainder.
        pool.DeleteRange(k, 1);
        --count;
    }
}

bool SealedDeckDrawContains(uint32_t skill, const ConstSealedPools& pools, uint32_t seed, int32_t count) {
    CRandom random(seed);
    TArray<uint32_t> picks, pool;
    count = ConstSealedDetail::PickAndPool(pools, &random, count, &picks, &pool);
    // The guaranteed picks count even when count is already zero or below, just as SealedDeckDraw
    // adds them regardless.
    if (std::find(picks.begin(), picks.end(), skill) != picks.end())
        return true;
    // A skill that is not in the pool cannot be drawn, so the loop is skipped. The generator is
    // local, so leaving early disturbs no other draw.
    if (std::find(pool.begin(), pool.end(), skill) == pool.end())
        return false;
    while (count > 0 && pool.Count()) {
        const uint32_t k = random.Unsigned() % pool.Count();
        if (pool[k] == skill)
            return true;
        pool.DeleteRange(k, 1);
        --count;
    }
    return false;
}

// SKILL_COUNT marks an unused entry and is skipped. The result counts only what was added, so a
// list of three with one such entry returns 2.
uint32_t SealedDeckAppendList(TArray<uint32_t>* deck, uint32_t count, const uint32_t* list) {
    uint32_t appended = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == SKILL_COUNT)
            continue;
        deck->Add(list[i]);
        ++appended;
    }
    return appended;
}

const ConstSealedDeck* ConstSealedDeckGetProfession(uint32_t profession) {
    const uint32_t row = ConstSealedDetail::RowOf(profession);
    return row < arrsize(ConstData::s_sealedDeck) ? &ConstData::s_sealedDeck[row] : nullptr;
}

void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t total, uint32_t code,
                          bool noSecond) {
    // Seed 0 means no sealed deck: nothing is added here, and ConstSealedDeckCheck accepts every
    // skill.
    if (!seed)
        return;
    uint32_t seeds[CONST_SEALED_SEEDS];
    ConstSealedDetail::TakeSeeds(seed, seeds);
    for (uint32_t row = 0; row < arrsize(ConstData::s_sealedDeck); ++row) {
        const ConstSealedDeck& deckRow = ConstData::s_sealedDeck[row];
        // Skipping a row does not affect the others, since each row's seeds are fixed by its
        // position. A deck for one profession therefore equals that profession's share of the full
        // one.
        if (code != CONST_SEALED_ALL_PROFESSIONS && code != deckRow.profession)
            continue;
        // A quarter, rounded down, goes to the second draw: a total of 30 gives 7 second and 23
        // main. For a total of 20 the tables decide instead, and ConstSealedDeckCheck uses those
        // same counts.
        int32_t second = int32_t(total / 4);
        int32_t main = int32_t(total) - second;
        if (total == 20) {
            main = int32_t(ConstData::s_sealedMainCount[deckRow.profession]);
            second = int32_t(ConstData::s_sealedSecondCount[deckRow.profession]);
        }
        const uint32_t fixed = SealedDeckAppendList(deck, deckRow.fixedCount, deckRow.fixed);
        // Fixed skills use up places of the main count, so the remainder may be negative.
        SealedDeckDraw(deck, ConstSealedDetail::MainPools(deckRow), seeds[row], main - int32_t(fixed));
        if (!noSecond)
            SealedDeckDraw(deck, ConstSealedDetail::SecondPools(deckRow), seeds[row + 10], second);
    }
    if (code == CONST_SEALED_ALL_PROFESSIONS || code == 0)
        deck->Append(ConstData::s_sealedCommon, arrsize(ConstData::s_sealedCommon));
}

bool ConstSealedDeckCheck(uint32_t skill, uint32_t seed, uint32_t profession, bool second) {
    if (!seed)
        return true;
    // Profession 0 stands for the common list, which involves no draw.
    if (!profession)
        return ConstSealedDetail::IsCommon(skill);
    uint32_t seeds[CONST_SEALED_SEEDS];
    ConstSealedDetail::TakeSeeds(seed, seeds);
    ASSERT(profession < CHAR_PROFESSIONS);
    const uint32_t row = ConstSealedDetail::RowOf(profession);
    const ConstSealedDeck& deckRow = ConstData::s_sealedDeck[row];
    if (second) {
        return SealedDeckDrawContains(skill, ConstSealedDetail::SecondPools(deckRow), seeds[row + 10],
                                      int32_t(ConstData::s_sealedSecondCount[profession]));
    }
    uint32_t fixedCount = 0;
    bool isFixed = false;
    // Counts the fixed skills just as SealedDeckAppendList does, skipping SKILL_COUNT, so the draw
    // below gets the same count as when the deck is built with a total of 20.
    for (uint32_t i = 0; i < deckRow.fixedCount; ++i) {
        if (deckRow.fixed[i] == SKILL_COUNT)
            continue;
        ++fixedCount;
        isFixed |= deckRow.fixed[i] == skill;
    }
    const int32_t count = int32_t(ConstData::s_sealedMainCount[profession]) - int32_t(fixedCount);
    if (SealedDeckDrawContains(skill, ConstSealedDetail::MainPools(deckRow), seeds[row], count))
        return true;
    return isFixed;
}

bool ConstSealedDeckIsMap(uint32_t mapId) {
    return std::find(std::begin(ConstData::s_sealedMaps), std::end(ConstData::s_sealedMaps), mapId) !=
           std::end(ConstData::s_sealedMaps);
}
