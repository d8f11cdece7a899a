// The skill list regrouping 1,500 entries as the sort-method preference steps through the eight
// methods, beside std::stable_sort ordering the same entries by the same group keys and sort codes.
// The goal: one regroup within a 16 ms frame in a release build. Beside the time, the frames the
// list holds and the allocations one regroup makes (the frames are torn down and made anew).
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "BenchRatio.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/UiMsg.h"
#include "fuzz/FuzzUiHost.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t BENCH_SK_ENTRIES = 1500;

// The list's progress panel refuses a skill with both an energy upkeep and a health sacrifice (no
// real skill has both); the placeholder skill table has a few, which the list is not given.
bool ListableSkill(uint32_t skill) {
    const ConstSkill* s = ConstSkillGet(skill);
    return s && !(s->param3[0] == 0x20000 && s->healthSacrifice);
}

const std::vector<uint32_t>& ListedSkills() {
    static const std::vector<uint32_t> skills = [] {
        std::vector<uint32_t> listed;
        for (uint32_t skill = 1; listed.size() < BENCH_SK_ENTRIES; ++skill)
            if (ListableSkill(skill))
                listed.push_back(skill);
        return listed;
    }();
    return skills;
}

struct BenchSkWorld {
    BenchSkWorld() {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeContextSet(132223104000000000ull, 1000);
        FuzzUiLoadPrefs();
        CharCliContextReset();
        root = FrameCreateRoot()->msg.m_id;
        FrameComputeUiScale(1280, 1024, 1.0f);
        FrameSetTextRenderer(FrameBuiltinTextRenderer());
        list = FrameCreate(root, 0, 1, GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, {0, 0}, {400, 800});
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, reinterpret_cast<void*>(uintptr_t(5)), nullptr);
        for (uint32_t skill : ListedSkills()) {
            SkillListEntryRecord entry = {skill, 0};
            FrameSendMsg(list, GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
        }
        FrameLayoutRun();
    }
    ~BenchSkWorld() {
        FrameDestroyRoot();
        FrameRunQueuedDeletes();
        FrameReleaseDeadIds();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
    HFrame root;
    HFrame list;
};

BenchSkWorld* s_benchSk = nullptr;

BenchSkWorld& BenchSk() {
    if (!s_benchSk)
        s_benchSk = new BenchSkWorld;
    return *s_benchSk;
}

void BM_SkillListRegroup_Ours(benchmark::State& state) {
    BenchSkWorld& world = BenchSk();
    uint32_t method = 0;
    const uint64_t allocsBefore = MemGetThreadAllocCount();
    for (auto _ : state) {
        method = (method + 1) % SKILL_LIST_SORT_METHODS;
        PrefSetValue(GM_CTL_SK_LIST_PREF_SORT, method);
        const uint32_t words[2] = {GM_CTL_SK_LIST_PREF_SORT, method};
        FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, const_cast<uint32_t*>(words), nullptr);
        FrameLayoutRun();
    }
    benchmark::DoNotOptimize(world.list);
    state.counters["frames"] = double(FrameLiveCount());
    state.counters["allocs"] = double(MemGetThreadAllocCount() - allocsBefore) / double(state.iterations());
}

// The same keys, each method's entries ordered by sort code and group key, keeping insertion order.
void BM_SkillListRegroup_Peer(benchmark::State& state) {
    struct Key {
        uint32_t sortCode;
        uint32_t key;
        uint32_t skill;
    };
    BenchSk();  // the character client's state that the keys read
    std::vector<Key> keys(BENCH_SK_ENTRIES);
    uint32_t method = 0;
    for (auto _ : state) {
        method = (method + 1) % SKILL_LIST_SORT_METHODS;
        for (uint32_t i = 0; i < BENCH_SK_ENTRIES; ++i) {
            const uint32_t skill = ListedSkills()[i];
            const GmCtlSkListGroupOf group = GmCtlSkListGroupFor(method, skill, 0);
            keys[i] = {group.sortCode, group.key, skill};
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.sortCode != b.sortCode ? a.sortCode < b.sortCode : a.key < b.key;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}

BENCHMARK(BM_SkillListRegroup_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkillListRegroup_Peer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The frames go before the program ends, as the frame system requires.
    return BenchRunWithRatios(argc, argv, [] { delete s_benchSk; });
}
