/*
 * Builds dependency tables as word lists, loads them into the registered table that all calls
 * share, and compares result codes, appended pairs and expansion order with what the table
 * implies. A table is a format word 0 followed by entries of file id, base id, dependency base ids
 * and a closing 0. Loads add to what is already registered, so the fixture clears the table after
 * each test, and loops that load several tables clear it themselves. The last test generates
 * acyclic tables from fixed seeds and checks ordering rules instead of fixed lists.
 */
#include "Net/FileCli/FcDepend.h"

#include "Base/Rtl/Random.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Copies the words in the machine's own byte order; the cases that need odd lengths write their
// bytes directly or append to this result.
std::vector<uint8_t> TableBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        memcpy(&bytes[i * 4], &words[i], 4);
    return bytes;
}

// Adds to the registered table without clearing it, so two calls in one test accumulate, and a
// base id used twice is a repeat.
uint32_t Load(const std::vector<uint32_t>& words) {
    const std::vector<uint8_t> bytes = TableBytes(words);
    return FcDepLoad(uint32_t(bytes.size()), bytes.data());
}

// Requests go in as pairs with file id 0 and only the base id set; FcDepExpand rewrites the same
// array into the files to fetch, in order. The context starts null and is freed here on each call,
// so no expansion state carries over to the next one.
std::vector<std::pair<uint32_t, uint32_t>> Expand(const std::vector<uint32_t>& baseIds, bool noDeps) {
    TArray<FcPair> pairs;
    for (uint32_t baseId : baseIds)
        pairs.Add(FcPair{0, baseId});
    FcDepContext* context = nullptr;
    FcDepExpand(&pairs, &context, noDeps);
    FcDepFreeContext(context);
    std::vector<std::pair<uint32_t, uint32_t>> result;
    for (const FcPair& pair : pairs)
        result.emplace_back(pair.fileId, pair.baseId);
    return result;
}

// Without the clear, base ids such as 1 or 70 left by one test would make the next test's load
// report FC_DEP_REPEATED.
class FcDependTest : public ::testing::Test {
protected:
    void TearDown() override { FcDepClear(); }
};

TEST_F(FcDependTest, LoadResultCodes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t code;
    };
    const std::vector<Case> cases = {
        {"empty file", {}, FC_DEP_SHORT},
        {"three bytes", {0, 0, 0}, FC_DEP_SHORT},
        {"format word only", TableBytes({0}), FC_DEP_OK},
        {"five bytes", {0, 0, 0, 0, 7}, FC_DEP_SHORT},
        {"eleven bytes", {0, 0, 0, 0, 7, 0, 0, 0, 70, 0, 0}, FC_DEP_SHORT},
        {"format word 1", TableBytes({1, 7, 70, 0}), FC_DEP_FORMAT},
        {"file id 0", TableBytes({0, 0, 70, 0}), FC_DEP_FILE_ID},
        {"old-version file id", TableBytes({0, 0x80000007, 70, 0}), FC_DEP_FILE_ID},
        {"base id 0", TableBytes({0, 7, 0, 0}), FC_DEP_BASE_ID},
        {"old-version base id", TableBytes({0, 7, 0x80000046, 0}), FC_DEP_BASE_ID},
        {"entry without terminator", TableBytes({0, 7, 70}), FC_DEP_UNTERMINATED},
        {"dependency list runs off", TableBytes({0, 7, 70, 71, 72}), FC_DEP_UNTERMINATED},
        {"no dependencies", TableBytes({0, 7, 70, 0}), FC_DEP_OK},
        {"repeated base id", TableBytes({0, 7, 70, 0, 8, 71, 0, 9, 70, 0}), FC_DEP_REPEATED},
        {"trailing half word",
         [] {
             // 16 good bytes plus 2 more: the complete entry in front does not save a table whose
             // size is not a whole number of words.
             std::vector<uint8_t> b = TableBytes({0, 7, 70, 0});
             b.push_back(1);
             b.push_back(2);
             return b;
         }(),
         FC_DEP_SHORT},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        EXPECT_EQ(c.code, FcDepLoad(uint32_t(c.bytes.size()), c.bytes.data())) << c.name;
        // The repeated-base-id case follows one that registers 70; without this clear it could
        // report a repeat against that entry instead of the one inside its own table.
        FcDepClear();
        TArray<FcPair> pairs;
        // One pair is present beforehand, so the count shows appending rather than replacing: 1
        // after a failure or a table with only the format word, 2 after one entry.
        pairs.Add(FcPair{1, 1});
        EXPECT_EQ(c.code, FcDepParsePairs(uint32_t(c.bytes.size()), c.bytes.data(), &pairs)) << c.name;
        // A failed parse appends nothing; a good one appends every entry (at most one here).
        EXPECT_EQ(c.code || c.bytes.size() <= 4 ? 1u : 2u, pairs.Count()) << c.name;
    }
}

TEST_F(FcDependTest, FailedLoadChangesNothing) {
    ASSERT_EQ(FC_DEP_OK, Load({0, 7, 70, 0}));
    Testing::LogCapture log;
    // Good entries ahead of the fault, and one that repeats a registered base id.
    EXPECT_EQ(FC_DEP_UNTERMINATED, Load({0, 8, 80, 0, 9, 90}));
    EXPECT_EQ(FC_DEP_REPEATED, Load({0, 8, 80, 0, 9, 70, 0}));
    EXPECT_EQ(1u, FcDepCount());
    // Base id 80 stood as a good entry in both failed tables; it loads now only if neither of them
    // left it registered.
    EXPECT_EQ(FC_DEP_OK, Load({0, 8, 80, 0}));
    TArray<FcPair> all;
    FcDepListAll(&all);
    ASSERT_EQ(2u, all.Count());
    EXPECT_EQ(7u, all[0].fileId);
    EXPECT_EQ(80u, all[1].baseId);
}

TEST_F(FcDependTest, ExpansionOrders) {
    // X = 10 depends on a = 1, b = 2; Y = 20 on b, c = 3; W = 30 on X.
    ASSERT_EQ(FC_DEP_OK,
              Load({0, 101, 1, 0, 102, 2, 0, 103, 3, 0, 110, 10, 1, 2, 0, 120, 20, 2, 3, 0, 130, 30, 10, 0}));
    using R = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        std::vector<uint32_t> request;
        bool noDeps;
        R expected;
    };
    // Dependencies come out last first, each before its dependent: 10 names 1 and 2, giving 2, 1,
    // 10. Then 20 names 2 and 3, where 2 is already out, giving 3, 20. File ids here are the base
    // id plus 100, and ids the table does not know, such as 999, vanish from the result.
    const std::vector<Case> cases = {
        {{10, 20}, false, R{{102, 2}, {101, 1}, {110, 10}, {103, 3}, {120, 20}}},
        {{10, 20}, true, R{{110, 10}, {120, 20}}},
        {{10, 10}, false, R{{102, 2}, {101, 1}, {110, 10}}},
        {{2, 10}, false, R{{102, 2}, {101, 1}, {110, 10}}},
        {{30}, false, R{{102, 2}, {101, 1}, {110, 10}, {130, 30}}},
        {{999, 20, 998}, false, R{{103, 3}, {102, 2}, {120, 20}}},
        {{999}, false, R{}},
        {{}, false, R{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Expand(c.request, c.noDeps)) << ::testing::PrintToString(c.request);
}

TEST_F(FcDependTest, BadEntriesLeaveTheRestUsable) {
    // 1 names the missing 99 and 2; 3 names itself; 4 and 5 name each other.
    ASSERT_EQ(FC_DEP_OK, Load({0, 101, 1, 99, 2, 0, 102, 2, 0, 103, 3, 3, 0, 104, 4, 5, 0, 105, 5, 4, 0}));
    Testing::LogCapture log;
    using R = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((R{{102, 2}, {101, 1}}), Expand({1}, false));
    // 0x63 is the missing base id 99, and 0x65:0x1 is the entry that names it, file 101 with base
    // id 1.
    EXPECT_TRUE(log.Contains("FcDep (0x63, 0x65:0x1)"));
    EXPECT_EQ((R{{103, 3}}), Expand({3}, false));
    // In a cycle the requested file comes last: asking for 4 gives 5, 4 and asking for 5 gives 4,
    // 5.
    EXPECT_EQ((R{{105, 5}, {104, 4}}), Expand({4}, false));
    EXPECT_EQ((R{{104, 4}, {105, 5}}), Expand({5}, false));
}

// Generated acyclic tables: every file once, dependencies before their dependents, requested
// files in request order.
TEST_F(FcDependTest, GeneratedTablesExpandInDependencyOrder) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Each seed numbers its base ids from 1 again, so the previous seed's table must go first.
        FcDepClear();
        CRandom random(seed);
        const uint32_t count = 1 + random.Unsigned() % 60;
        std::map<uint32_t, std::vector<uint32_t>> deps;  // base id -> dependencies (lower ids only)
        std::vector<uint32_t> words = {0};
        for (uint32_t base = 1; base <= count; ++base) {
            words.push_back(base + 1000);
            words.push_back(base);
            // Base id 1 has no lower id to depend on, and the draw below would take a remainder by
            // zero for it.
            const uint32_t n = base > 1 ? random.Unsigned() % 4 : 0;
            for (uint32_t i = 0; i < n; ++i) {
                // Drawing from 1 to base - 1 keeps the table acyclic; the same dependency may be
                // drawn twice for one entry.
                const uint32_t dep = 1 + random.Unsigned() % (base - 1);
                deps[base].push_back(dep);
                words.push_back(dep);
            }
            words.push_back(0);
        }
        ASSERT_EQ(FC_DEP_OK, Load(words));
        std::vector<uint32_t> request;
        const uint32_t requested = 1 + random.Unsigned() % 8;
        for (uint32_t i = 0; i < requested; ++i)
            request.push_back(1 + random.Unsigned() % count);

        const auto result = Expand(request, false);
        std::map<uint32_t, size_t> position;
        for (size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].first, result[i].second + 1000);
            EXPECT_TRUE(position.emplace(result[i].second, i).second) << "seed " << seed << ": twice";
        }
        // Exactly the closure of the request.
        std::set<uint32_t> closure;
        // A base id may be pushed several times, but its dependencies are followed only on its
        // first insertion, which bounds the loop.
        std::vector<uint32_t> open(request.begin(), request.end());
        while (!open.empty()) {
            const uint32_t base = open.back();
            open.pop_back();
            if (closure.insert(base).second)
                open.insert(open.end(), deps[base].begin(), deps[base].end());
        }
        // Only sizes are compared, with duplicates ruled out above; the position lookups below
        // throw if a dependency of an expanded file is absent.
        EXPECT_EQ(closure.size(), result.size()) << "seed " << seed;
        for (const auto& [base, list] : deps) {
            if (!position.count(base))
                continue;
            for (uint32_t dep : list)
                EXPECT_LT(position.at(dep), position.at(base)) << "seed " << seed;
        }
        // A requested file that no earlier request pulled in comes after every earlier request.
        std::set<uint32_t> pulled;
        for (size_t j = 0; j < request.size(); ++j) {
            // A request that an earlier one already pulled in has no place of its own: with 10
            // depending on 5, the request 10, 7, 5 puts 5 before 10 and so may put it before 7.
            if (!pulled.count(request[j])) {
                for (size_t i = 0; i < j; ++i)
                    EXPECT_LT(position.at(request[i]), position.at(request[j])) << "seed " << seed;
            }
            // The closure of this request joins the pulled set only after its own check, so a
            // request never excuses itself.
            std::vector<uint32_t> more = {request[j]};
            while (!more.empty()) {
                const uint32_t base = more.back();
                more.pop_back();
                if (pulled.insert(base).second)
                    more.insert(more.end(), deps[base].begin(), deps[base].end());
            }
        }
    }
}

}  // namespace
