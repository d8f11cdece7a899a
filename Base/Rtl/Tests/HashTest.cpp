#include "Base/Rtl/Hash.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

// A key whose hash the test chooses, so that nodes can be steered into one slot.
struct CKey {
    uint32_t m_id = 0;
    uint32_t m_hash = 0;
    uint32_t GetHash() const { return m_hash; }
    bool operator==(const CKey& other) const { return m_id == other.m_id; }
};

struct CEntry : CKey {
    CEntry(uint32_t id, uint32_t hash) : CKey{id, hash} {}
    virtual ~CEntry() = default;
    THashLink<CEntry> m_hashLink;
};

using Table = THashTable<CEntry, CKey>;

std::vector<uint32_t> Order(const Table& table) {
    std::vector<uint32_t> ids;
    for (CEntry* e = table.Head(); e; e = table.Next(e))
        ids.push_back(e->m_id);
    return ids;
}

class HashTest : public ::testing::Test {
protected:
    CEntry* Make(uint32_t id, uint32_t hash) {
        m_entries.push_back(std::make_unique<CEntry>(id, hash));
        return m_entries.back().get();
    }
    // Declared before the table, so the table is destroyed first.
    std::vector<std::unique_ptr<CEntry>> m_entries;
};

}  // namespace

TEST_F(HashTest, InitRoundsTheSlotCountUpToAPowerOfTwoOfAtLeastEight) {
    const uint32_t cases[][2] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {12, 16}, {64, 64}, {100, 128}};
    for (const auto& c : cases) {
        Table table;
        table.Init(&CEntry::m_hashLink, c[0]);
        EXPECT_EQ(c[1], table.SlotCount()) << c[0];
    }
    Table constructed(&CEntry::m_hashLink);
    EXPECT_EQ(8u, constructed.SlotCount());
    EXPECT_ASSERT(constructed.Init(&CEntry::m_hashLink, 8), "!m_slotListArray.Count()");
}

TEST_F(HashTest, AFifthNodeInOneSlotDoublesTheSlotsFirst) {
    Table table(&CEntry::m_hashLink);
    for (uint32_t i = 0; i < 4; ++i)
        table.Add(Make(i, i * 8), i * 8);  // all in slot 0 of 8
    EXPECT_EQ(8u, table.SlotCount());
    table.Add(Make(4, 32), 32);
    EXPECT_EQ(16u, table.SlotCount());
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(i, table.Find(CKey{i, i * 8})->m_id);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4}), Order(table));
}

TEST_F(HashTest, SlotsNeverGrowPastTheMaximumOnTheirOwn) {
    Table table(&CEntry::m_hashLink);
    table.SetSlotCount(HASH_MAX_SLOTS);
    for (uint32_t i = 0; i < 50; ++i)
        table.Add(Make(i, 7), 7);  // one chain
    EXPECT_EQ(HASH_MAX_SLOTS, table.SlotCount());
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(i, table.Find(CKey{i, 7})->m_id);
}

TEST_F(HashTest, ManyNodesStayFindableThroughRepeatedGrowth) {
    Table table(&CEntry::m_hashLink);
    for (uint32_t i = 0; i < 5000; ++i)
        table.Add(Make(i, i * 2654435761u), i * 2654435761u);
    EXPECT_EQ(HASH_MAX_SLOTS, table.SlotCount());
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(m_entries[i].get(), table.Find(CKey{i, i * 2654435761u}));
    EXPECT_EQ(nullptr, table.Find(CKey{5000, 5000 * 2654435761u}));
}

TEST_F(HashTest, EqualKeysAreKeptAndTheEarlierIsFound) {
    Table table(&CEntry::m_hashLink);
    CEntry* first = Make(1, 5);
    CEntry* second = Make(1, 5);
    table.Add(first, 5);
    table.Add(second, 5);
    EXPECT_EQ(first, table.Find(CKey{1, 5}));
    table.Unlink(first);
    EXPECT_EQ(second, table.Find(CKey{1, 5}));
    EXPECT_FALSE(first->m_hashLink.IsLinked());
}

TEST_F(HashTest, FindComparesTheStoredHashBeforeTheKey) {
    Table table(&CEntry::m_hashLink);
    table.Add(Make(1, 3), 3);
    table.Add(Make(2, 11), 11);  // the same slot of 8
    int compared = 0;
    CEntry* found = table.FindIf(11, [&compared](const CEntry* e) {
        ++compared;
        return e->m_id == 2;
    });
    EXPECT_EQ(2u, found->m_id);
    EXPECT_EQ(1, compared);
}

TEST_F(HashTest, ReorderMovesWithinTheFullListOnly) {
    Table table(&CEntry::m_hashLink);
    CEntry* a = Make(1, 1);
    CEntry* b = Make(2, 2);
    CEntry* c = Make(3, 3);
    table.Add(a, 1);
    table.Add(b, 2);
    table.Add(c, 3);
    table.Reorder(a, LIST_LINK_BEFORE, nullptr);  // most recently used at the end
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 1}), Order(table));
    EXPECT_EQ(a, table.Find(CKey{1, 1}));
    CEntry* loose = Make(4, 4);
    EXPECT_ASSERT(table.Reorder(loose, LIST_LINK_BEFORE, nullptr), "link.m_linkToFull.IsLinked()");
}

TEST_F(HashTest, SetSlotCountRejectsCountsThatAreNotPowersOfTwoOfAtLeastTwo) {
    Table table(&CEntry::m_hashLink);
    EXPECT_ASSERT(table.SetSlotCount(12), "!(count & (count - 1))");
    EXPECT_ASSERT(table.SetSlotCount(1), "count >= 2");
    for (uint32_t i = 0; i < 20; ++i)
        table.Add(Make(i, i), i);
    table.SetSlotCount(2);  // shrinking on request keeps every node
    EXPECT_EQ(2u, table.SlotCount());
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(i, table.Find(CKey{i, i})->m_id);
    EXPECT_EQ(20u, Order(table).size());
}

TEST_F(HashTest, DestroyUnlinksEveryNodeAndNodesMayLeaveOnTheirOwn) {
    Table table(&CEntry::m_hashLink);
    for (uint32_t i = 0; i < 10; ++i)
        table.Add(Make(i, i), i);
    m_entries[3].reset();  // a node that dies leaves the table
    EXPECT_EQ(nullptr, table.Find(CKey{3, 3}));
    EXPECT_EQ(9u, Order(table).size());
    table.Destroy();
    EXPECT_EQ(0u, table.SlotCount());
    EXPECT_EQ(nullptr, table.Head());
    EXPECT_FALSE(m_entries[0]->m_hashLink.IsLinked());
    table.Init(&CEntry::m_hashLink, 8);  // usable again
    table.Add(m_entries[0].get(), 0);
    EXPECT_EQ(m_entries[0].get(), table.Find(CKey{0, 0}));
}

namespace {

// The table as its rules state it, in plain vectors: slot lists that double on a chain of four up
// to the maximum, then grow without limit; a rebuild in the order of all nodes.
class CPlainTable {
public:
    void Add(CEntry* node, uint32_t hash) {
        const uint32_t slot = hash & (uint32_t(m_slots.size()) - 1);
        if (2 * m_slots.size() <= HASH_MAX_SLOTS && m_slots[slot].size() >= HASH_CHAIN_GROW)
            SetSlotCount(2 * uint32_t(m_slots.size()));
        m_hash[node] = hash;
        m_all.push_back(node);
        m_slots[hash & (uint32_t(m_slots.size()) - 1)].push_back(node);
    }
    void Unlink(CEntry* node) {
        Erase(&m_all, node);
        Erase(&m_slots[m_hash[node] & (uint32_t(m_slots.size()) - 1)], node);
    }
    void MoveToEnd(CEntry* node) {
        Erase(&m_all, node);
        m_all.push_back(node);
    }
    void SetSlotCount(uint32_t count) {
        if (count == m_slots.size())
            return;
        m_slots.assign(count, {});
        for (CEntry* node : m_all)
            m_slots[m_hash[node] & (count - 1)].push_back(node);
    }
    CEntry* Find(const CKey& key) const {
        for (CEntry* node : m_slots[key.m_hash & (uint32_t(m_slots.size()) - 1)])
            if (m_hash.at(node) == key.m_hash && static_cast<const CKey&>(*node) == key)
                return node;
        return nullptr;
    }
    uint32_t SlotCount() const { return uint32_t(m_slots.size()); }
    const std::vector<CEntry*>& All() const { return m_all; }

private:
    static void Erase(std::vector<CEntry*>* list, CEntry* node) {
        list->erase(std::find(list->begin(), list->end(), node));
    }
    std::vector<std::vector<CEntry*>> m_slots = std::vector<std::vector<CEntry*>>(8);
    std::vector<CEntry*> m_all;
    std::map<CEntry*, uint32_t> m_hash;
};

}  // namespace

// Thousands of nodes, many of one key or one hash, with removals, moves in the list of all nodes
// and slot counts set by the owner (some past the maximum): every lookup, the slot count and the
// order of all nodes stay those of the plain table, through every growth.
TEST_F(HashTest, LookupsMatchThePlainTableThroughGrowthPastTheMaximum) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Table table(&CEntry::m_hashLink);
        CPlainTable plain;
        std::vector<CEntry*> live;
        std::vector<CKey> keys;
        uint32_t state = seed * 2654435761u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        auto check = [&](uint32_t step) {
            ASSERT_EQ(plain.SlotCount(), table.SlotCount()) << step;
            for (const CKey& key : keys)
                ASSERT_EQ(plain.Find(key), table.Find(key))
                    << step << " key " << key.m_id << "/" << key.m_hash;
            std::vector<CEntry*> all;
            for (CEntry* e = table.Head(); e; e = table.Next(e))
                all.push_back(e);
            ASSERT_EQ(plain.All(), all) << step;
        };
        for (uint32_t step = 0; step < 7000; ++step) {
            const uint32_t pick = next() % 100;
            if (pick < 80 || live.empty()) {
                // Ids and hashes from small ranges now and then: equal keys and equal hashes.
                const uint32_t r = next();
                const uint32_t id = r % 5 == 0 ? r % 7 : step;
                const uint32_t hash = r % 3 == 0 ? (r >> 8) % 16 * 1024 : next();
                CEntry* node = Make(id, hash);
                table.Add(node, hash);
                plain.Add(node, hash);
                live.push_back(node);
                if (keys.size() < 400 || r % 8 == 0)
                    keys.push_back(CKey{id, hash});
            } else if (pick < 90) {
                const size_t at = next() % live.size();
                table.Unlink(live[at]);
                plain.Unlink(live[at]);
                live.erase(live.begin() + std::ptrdiff_t(at));
            } else if (pick < 99) {
                CEntry* node = live[next() % live.size()];
                table.Reorder(node, LIST_LINK_BEFORE, nullptr);
                plain.MoveToEnd(node);
            } else {
                const uint32_t count = 1u << (1 + next() % 13);
                table.SetSlotCount(count);
                plain.SetSlotCount(count);
            }
            if (step % 997 == 0)
                check(step);
        }
        check(7000);
    }
}

namespace {

// A node that is never destroyed on its own: its memory goes with the block it was carved from.
struct CCarved {
    uint32_t m_id = 0;
    THashLink<CCarved> m_hashLink;
};

}  // namespace

// A forgotten table is empty at once and its end visits no node: the nodes' block is freed first,
// so any visit would read freed memory (which the sanitizer build reports).
TEST(HashForgetTest, AForgottenTableIsEmptyAndItsEndVisitsNoNode) {
    for (const uint32_t count : {0u, 5u, 3000u}) {
        auto* block = static_cast<CCarved*>(::operator new(sizeof(CCarved) * (count ? count : 1)));
        {
            THashTable<CCarved> table(&CCarved::m_hashLink);
            for (uint32_t i = 0; i < count; ++i) {
                CCarved* node = new (block + i) CCarved;
                node->m_id = i;
                table.Add(node, i * 2654435761u);
            }
            if (count) {
                EXPECT_EQ(block[count - 1].m_id,
                          table.FindIf((count - 1) * 2654435761u, [](const CCarved*) { return true; })->m_id);
            }
            table.Forget();
            EXPECT_EQ(nullptr, table.Head()) << count;
            EXPECT_EQ(nullptr, table.FindIf(0, [](const CCarved*) { return true; })) << count;
            ::operator delete(block);
        }
    }
}
