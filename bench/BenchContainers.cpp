// The runtime containers against their standard-library peers, in one process. After the usual
// table, one line per pair gives the container's time divided by its peer's (below 1 is faster).
#include "Base/Rtl/Array.h"
#include "Base/Rtl/BTree.h"
#include "Base/Rtl/Hash.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Runs the same work on a runtime container and on its standard counterpart, then prints the
// quotients. The hash and ordered tests share one fixed key list, and both hash sides use the same
// hash function, so differences come from the containers. Containers are created inside the timed
// loops, so construction, growth and destruction count. Results are summed and passed to
// DoNotOptimize so the lookups cannot be discarded.
constexpr uint32_t ENTRIES = 100000;

// The product wraps modulo 2^32, so key 2 gives 1013904226. As the multiplier is odd, different
// keys keep different hashes.
uint32_t KeyHash(uint32_t key) {
    return key * 2654435761u;
}

struct CKey {
    uint32_t m_key;
    uint32_t GetHash() const { return KeyHash(m_key); }
    bool operator==(const CKey& other) const { return m_key == other.m_key; }
};

// The entry carries its own link, so the table stores pointers to entries and these must stay at
// the same address while they are in it. Deriving from CKey lets a lookup work with a bare key.
struct CEntry : CKey {
    THashLink<CEntry> m_hashLink;
    uint32_t m_value;
};

struct StdKeyHash {
    size_t operator()(uint32_t key) const { return KeyHash(key); }
};

// The seed is fixed, so the list is the same in every run. Repeated values are not filtered out.
std::vector<uint32_t> RandomKeys(uint32_t count) {
    std::mt19937 random(1234);
    std::vector<uint32_t> keys(count);
    for (uint32_t& key : keys)
        key = random();
    return keys;
}

const std::vector<uint32_t>& Keys() {
    static const std::vector<uint32_t> keys = RandomKeys(ENTRIES);
    return keys;
}

// Adds every entry, then finds every key once. The intrusive table's nodes live in one array, as
// its owners keep them; the map allocates a node per entry.
void HashTableRun(benchmark::State& state, uint32_t initialSlots) {
    const std::vector<uint32_t>& keys = Keys();
    // Sized once and declared outside the loop, so the nodes outlive the table of each iteration
    // and allocating them is not timed.
    std::vector<CEntry> entries(keys.size());
    for (auto _ : state) {
        THashTable<CEntry, CKey> table;
        table.Init(&CEntry::m_hashLink, initialSlots);
        for (uint32_t i = 0; i < keys.size(); ++i) {
            entries[i].m_key = keys[i];
            entries[i].m_value = i;
            table.Add(&entries[i], KeyHash(keys[i]));
        }
        uint64_t sum = 0;
        // The result is dereferenced without a null check, which relies on the loop above having
        // added every key.
        for (uint32_t key : keys)
            sum += table.Find(CKey{key})->m_value;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Hash_THashTable(benchmark::State& state) {
    HashTableRun(state, 8);  // grows on its own, to at most 1024 slots
}
BENCHMARK(BM_Hash_THashTable)->Unit(benchmark::kMillisecond);

void BM_Hash_THashTablePresized(benchmark::State& state) {
    HashTableRun(state, ENTRIES);
}
BENCHMARK(BM_Hash_THashTablePresized)->Unit(benchmark::kMillisecond);

void BM_Hash_unordered_map(benchmark::State& state) {
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t, StdKeyHash> map;
        for (uint32_t i = 0; i < keys.size(); ++i)
            map.emplace(keys[i], i);
        uint64_t sum = 0;
        for (uint32_t key : keys)
            sum += map.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Hash_unordered_map)->Unit(benchmark::kMillisecond);

void BM_Add_TArray(benchmark::State& state) {
    for (auto _ : state) {
        // Starts empty, so the cost of growing to 100000 elements is part of the result, as it is
        // for the vector.
        TArray<uint32_t> array;
        for (uint32_t i = 0; i < ENTRIES; ++i)
            array.Add(i);
        benchmark::DoNotOptimize(array.Ptr());
    }
}
BENCHMARK(BM_Add_TArray)->Unit(benchmark::kMicrosecond);

void BM_Add_vector(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint32_t> vector;
        for (uint32_t i = 0; i < ENTRIES; ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
}
BENCHMARK(BM_Add_vector)->Unit(benchmark::kMicrosecond);

// Compares instead of subtracting because an unsigned difference wraps: 0 minus 3000000000 becomes
// 1294967296, which would wrongly report 0 as the larger key.
int CompareU32(const void* a, const void* b, void*) {
    const uint32_t x = *static_cast<const uint32_t*>(a);
    const uint32_t y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Inserts every key, finds every key, then removes every key.
void BM_Ordered_CBTree(benchmark::State& state) {
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        CBTree tree(CompareU32, sizeof(uint32_t));
        for (uint32_t key : keys)
            tree.Insert(&key);
        uint64_t found = 0;
        for (uint32_t key : keys)
            found += tree.Find(&key) != nullptr;
        for (uint32_t key : keys)
            tree.Remove(&key);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Ordered_CBTree)->Unit(benchmark::kMillisecond);

void BM_Ordered_set(benchmark::State& state) {
    const std::vector<uint32_t>& keys = Keys();
    for (auto _ : state) {
        std::multiset<uint32_t> set;
        for (uint32_t key : keys)
            set.insert(key);
        uint64_t found = 0;
        for (uint32_t key : keys)
            found += set.find(key) != set.end();
        // Erasing through the iterator removes a single element. Erasing by value would drop all
        // copies of a repeated key, and its second find would then return end(), which must not be
        // erased.
        for (uint32_t key : keys)
            set.erase(set.find(key));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Ordered_set)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings have to equal the registered function names. The single unordered_map result
    // serves as the peer for both the growing and the presized table.
    reporter.PrintRatio("BM_Hash_THashTable", "BM_Hash_unordered_map");
    reporter.PrintRatio("BM_Hash_THashTablePresized", "BM_Hash_unordered_map");
    reporter.PrintRatio("BM_Add_TArray", "BM_Add_vector");
    reporter.PrintRatio("BM_Ordered_CBTree", "BM_Ordered_set");
    benchmark::Shutdown();
    return 0;
}
