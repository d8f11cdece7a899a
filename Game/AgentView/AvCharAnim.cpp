// Animation data of character models and the lookup from (stance, animation) to a sequence.
#include "Game/AgentView/AvCharAnim.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Game/AgentView/AgentView.h"

#include <algorithm>
#include <cstring>

namespace IAgentView {

namespace {

// Markers that take the place of a base in s_rows. The real bases in that table stay below
// 0x80000000, so a negative value cannot be mistaken for one.
constexpr int32_t B_SCRIPTED = -2;
constexpr int32_t B_EMOTE = -3;
constexpr int32_t B_INSTANT = -4;
constexpr uint32_t CACHE_ENTRIES = CHAR_STANCES * CHAR_ANIMATIONS;
// Cache entries: 0 unresolved, CACHE_NONE no sequence, else the run index + 1. A run index that
// does not fit below CACHE_NONE cannot be cached, so such models get no animation data.
constexpr uint16_t CACHE_NONE = 0xFFFF;
// The largest run index is then 0xFFFD, stored as 0xFFFE, which stays clear of CACHE_NONE.
constexpr uint32_t MAX_RUNS = CACHE_NONE - 1;
constexpr uint32_t SWEEP_INTERVAL_MS = 15000;
constexpr uint32_t IDLE_LIFE_MS = 60000;
// The value AvCharLetterIndex gives for 'e', and so the remainder modulo 23 of a sequence id built
// with that letter.
constexpr uint32_t EMOTE_LETTER = 4;
// Complete sequence ids with the letter already folded in, unlike the bases in s_rows. AnimBuild
// compares them directly with the ids of the model.
constexpr uint32_t kEmoteIds[6] = {0x3036F616, 0x313AC9D1, 0x358F8A7B, 0x48A1B171, 0x5E4178FF, 0xBEC590C6};

#define NO ANIM_BASE_NONE
// Indexed directly by animation number, which also selects the cache slot, so moving a row changes
// what that number plays.
constexpr CharAnimRow s_rows[CHAR_ANIMATIONS] = {
    {0x33E48DF5, NO, 0x0, 0, 0, 0, 0},
    {0x33E48D3C, NO, 0x0, 0, 0, 0, 0},
    {0x33E46F23, NO, 0x0, 0, 0, 0, 0},
    {0x3712868A, NO, 0x1, 0, 0, 1, 0},
    {0x372F7BDC, NO, 0x10, 0, 0, 0, 4},
    {0x370D234D, 0x33E3FEA7, 0x10, 0, 0, 0, 4},
    {0x33E46E31, NO, 0x10, 0, 0, 0, 4},
    {0x37128598, NO, 0x11, 0, 0, 1, 4},
    {0x31B7057B, NO, 0x18, 0, 0, 0, 4},
    {0x372F7CCE, NO, 0x18, 0, 0, 0, 4},
    {0x300025FB, NO, 0x18, 0, 0, 0, 4},
    {0x370D243F, NO, 0x18, 0, 0, 0, 4},
    {B_EMOTE, NO, 0x20, 0, 0x2, 0, 4},
    {B_EMOTE, NO, 0x20, 0, 0x2, 0, 0},
    {0x3001CE8E, NO, 0x30, 0, 0, 0, 4},
    {0x30022D0D, NO, 0x30, 0, 0, 0, 4},
    {0x33BBD495, NO, 0x30, 0, 0, 0, 4},
    {0x365BE353, NO, 0x40, 0, 0x8, 0, 0},
    {0x337428C9, NO, 0x40, 0, 0x8, 0, 0},
    {0x3712C1C2, NO, 0x40, 0, 0x8, 0, 0},
    {0x372C6088, NO, 0x40, 0, 0x8, 0, 0},
    {0x365BD0E4, NO, 0x40, 0, 0x8, 0, 0},
    {0x37136D6F, NO, 0x40, 0, 0x8, 0, 0},
    {0x372D0C35, NO, 0x40, 0, 0x8, 0, 0},
    {0x365BEA51, NO, 0x40, 0, 0x8, 0, 0},
    {0x304ED229, NO, 0x40, 0, 0x8, 0, 0},
    {0x304FEF53, NO, 0x40, 0, 0x8, 0, 0},
    {0x371386DC, NO, 0x40, 0, 0x8, 0, 0},
    {0x372D25A2, NO, 0x40, 0, 0x8, 0, 0},
    {0x35A3BF31, 0x00000000, 0x40, 0, 0x8, 0, 0},
    {0x365BF223, 0x37316AC3, 0x40, 0, 0x8, 0, 0},
    {0x36FF1A97, NO, 0x40, 0, 0x8, 0, 0},
    {0x304FEF10, NO, 0x40, 0, 0x8, 0, 0},
    {0x35B1C59C, NO, 0x50, 0, 0, 0, 4},
    {0x33D7112B, 0x300F0B66, 0x50, 0, 0x400, 0, 4},
    {0x3712868A, NO, 0x110, 0, 0x20, 0, 0},
    {0x30321B82, NO, 0x110, 0, 0x1, 0, 0},
    {0x3158BD67, NO, 0x110, 0, 0x1, 0, 0},
    {0x36557AF2, NO, 0x110, 0, 0x1, 0, 0},
    {0x3719E6E0, NO, 0x110, 0, 0x1, 0, 0},
    {0x305EA15B, NO, 0x110, 0, 0, 0, 0},
    {0x337C96C1, NO, 0x120, 0, 0x20, 0, 4},
    {0x3001DCFE, NO, 0x120, 0, 0x20, 0, 4},
    {0x3011E7B1, NO, 0x120, 0, 0x20, 0, 4},
    {0x34D2901F, NO, 0x120, 1, 0x20, 0, 4},
    {B_INSTANT, NO, 0x120, 0, 0, 0, 4},
    {0x34249693, NO, 0x120, 0, 0x1, 0, 4},
    {0x35621277, NO, 0x120, 0, 0x1, 0, 4},
    {0x30398267, NO, 0x120, 0, 0x1, 0, 4},
    {0x3160244C, NO, 0x120, 0, 0x1, 0, 4},
    {0x305009BE, NO, 0x120, 0, 0x1, 0, 4},
    {0x3176ABA3, NO, 0x120, 0, 0x1, 0, 4},
    {0x37306E37, 0x30500FF1, 0x120, 0, 0x1, 0, 4},
    {0x338019B5, NO, 0x180, 0, 0, 0, 4},
    {0x36738A6D, NO, 0x180, 0, 0, 0, 4},
    {0x338019B5, 0x36D2D133, 0x200, 0, 0x410, 0, 4},
    {0x3001EFF5, NO, 0x201, 0, 0x410, 0, 4},
    {0x33E47BF0, NO, 0x200, 0, 0x410, 0, 0},
    {0x33D7112B, 0x300F0B66, 0x201, 0, 0x410, 0, 4},
    {B_SCRIPTED, NO, 0x300, 0, 0, 0, 4},
    {B_SCRIPTED, NO, 0x300, 0, 0, 0, 0},
    {0x30213BC4, NO, 0x500, 0, 0, 0, 7},
    {0x30213BC4, NO, 0x500, 0, 0x400, 0, 4},
};
#undef NO

// Indexed by stance. The position of a letter is the stance number used in s_preferences, so both
// tables must keep the same order.
constexpr char s_letters[CHAR_STANCES] = {'u', 's', 'w', 'h', 'b', 't', 'p', 'r', 'c', 'd', 'y', 'a'};
// Stances whose letters may stand in for the row's own, best match first. Each row starts with its
// own stance, which the single-letter attempt in AnimResolve and the prefs[1] and prefs[2] picks
// in AvCharAnimLookupDirect rely on. Row 2 reads w, s, d, t, u, h, b, r.
constexpr uint8_t s_preferences[CHAR_STANCES][8] = {
    {0, 1, 9, 5, 3, 4, 8, 7}, {1, 9, 5, 0, 3, 4, 8, 7}, {2, 1, 9, 5, 0, 3, 4, 7},  {3, 4, 2, 1, 9, 0, 8, 7},
    {4, 1, 2, 9, 0, 3, 8, 7}, {5, 1, 7, 8, 0, 4, 3, 9}, {6, 3, 4, 0, 1, 8, 7, 9},  {7, 1, 2, 8, 9, 0, 4, 3},
    {8, 7, 1, 2, 9, 0, 3, 4}, {9, 1, 2, 5, 0, 3, 8, 4}, {10, 3, 8, 2, 1, 0, 7, 9}, {11, 5, 1, 8, 2, 7, 3, 9},
};

}  // namespace

// Sequences of one model that share an id. first is the model's index of the earliest one, and
// count is how many there are. A variant is picked as first plus an offset, which relies on equal
// ids having consecutive indices in the model.
struct AnimRun {
    uint32_t id;
    uint32_t first;
    uint32_t count;
};

// Sequence tables of one model file, shared by every user of that file through a reference count.
// Once built, the runs stay fixed, so entries in m_cache never need to be invalidated.
class CAnimData {
public:
    char16_t m_name[260] = {};
    // Counts the callers plus one reference held by the cache itself, so 1 means that nobody
    // outside uses the entry.
    uint32_t m_refs = 0;
    // Ascending by id with no id twice, which the binary search in Find needs.
    TArray<AnimRun> m_dataArray;
    uint16_t m_cache[CACHE_ENTRIES] = {};
    TArray<uint32_t> m_emotes;
    TArray<uint32_t> m_attachKeys;
    uint32_t m_releaseTime = 0;
    // Set while the entry is parked in s_animIdle. It stays in s_animCache as well, so a later
    // request can revive it.
    bool m_idle = false;
    TLink<CAnimData> m_cacheLink;
    TLink<CAnimData> m_idleLink;

    // Lower-bound search: it narrows to the first run whose id is not below the wanted one, then
    // checks for equality. *index is written on a hit and left alone on a miss.
    const AnimRun* Find(uint32_t id, uint32_t* index) const {
        uint32_t lo = 0, hi = m_dataArray.Count();
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (m_dataArray[mid].id < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < m_dataArray.Count() && m_dataArray[lo].id == id) {
            *index = lo;
            return &m_dataArray[lo];
        }
        return nullptr;
    }
};

const CharAnimRow& AvCharAnimRow(int32_t animation) {
    // The unsigned cast turns a negative animation into a huge value, so one comparison covers
    // both ends of the range.
    if (uint32_t(animation) >= uint32_t(CHAR_ANIMATIONS))
        AssertFailed("animation < CHAR_ANIMATIONS", __FILE__, __LINE__);
    return s_rows[animation];
}

// Maps 'a' to 'z' onto 0 to 22 so that a letter fits one base-23 digit. Three letters share a
// digit with another: k with j (9), v with q (15) and z with x (21). For example 'w' is 22 - 1 - 1
// = 20. The stance letters all get different digits.
uint32_t AvCharLetterIndex(char y) {
    return uint32_t(y - 'a') - (y >= 'k') - (y >= 'v') - 4 * (y == 'v') - (y == 'z') - (y >= 'z');
}

// Packs base and letter into one id, leaving 23 consecutive ids per base. Base 0x30000001 with 'w'
// gives 0x30000000 + 23 + 20 = 0x3000002B.
uint32_t AvCharSequenceId(uint32_t base, char letter) {
    return 0x30000000u + 23u * (base - 0x30000000u) + AvCharLetterIndex(letter);
}

char AvCharStanceLetter(uint32_t stance) {
    ASSERT(stance < CHAR_STANCES);
    return s_letters[stance];
}

const uint8_t* AvCharStancePreferences(uint32_t stance) {
    ASSERT(stance < CHAR_STANCES);
    return s_preferences[stance];
}

}  // namespace IAgentView

using IAgentView::AnimRun;
using IAgentView::CAnimData;

namespace {

TList<CAnimData> s_animCache{&CAnimData::m_cacheLink};
TList<CAnimData> s_animIdle{&CAnimData::m_idleLink};
// Number of entries in s_animCache: raised when AvCharAnimGet links one and lowered in
// AnimDestroy.
uint32_t s_animCount = 0;
uint32_t s_lastSweep = 0;
bool s_swept = false;

// Expects an entry already counted in s_animCount. Both links must come out before the memory
// goes, or the lists would keep pointers into it.
void AnimDestroy(CAnimData* data) {
    data->m_cacheLink.Unlink();
    data->m_idleLink.Unlink();
    --s_animCount;
    DEL(data);
}

void AnimSweep() {
    const uint32_t now = TimeGetMs();
    // The signed difference stays correct when the millisecond counter wraps. s_swept lets the
    // first call through, when s_lastSweep holds no real time yet.
    if (s_swept && int32_t(now - s_lastSweep) < int32_t(IAgentView::SWEEP_INTERVAL_MS))
        return;
    s_swept = true;
    s_lastSweep = now;
    for (CAnimData* data = s_animIdle.Head(); data;) {
        // Fetched before the entry may be destroyed, because its link dies with it.
        CAnimData* next = s_animIdle.Next(data);
        if (int32_t(now - data->m_releaseTime) > int32_t(IAgentView::IDLE_LIFE_MS))
            AnimDestroy(data);
        data = next;
    }
}

// Groups the model's sequence ids into sorted runs and collects emotes and attach keys. The result
// is neither linked nor counted and has no references yet; AvCharAnimGet does that. Returns null
// if there are too many runs.
CAnimData* AnimBuild(HModel model, const char16_t* name, bool withEmotes) {
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    struct Entry {
        uint32_t id, index;
    };
    TArray<Entry> sorted;
    for (uint32_t i = 0; i < ids.Count(); ++i)
        sorted.Add(Entry{ids[i], i});
    // Stability keeps equal ids in model order, so the first entry of a run carries its lowest
    // index. Ids {B, A, A} at indices 0, 1, 2 become runs A (first 1, count 2) and B (first 0,
    // count 1).
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    CAnimData* data = NEW(CAnimData);
    StrCopy(data->m_name, name, 260);
    for (uint32_t i = 0; i < sorted.Count(); ++i) {
        if (data->m_dataArray.Count() && data->m_dataArray[data->m_dataArray.Count() - 1].id == sorted[i].id)
            ++data->m_dataArray[data->m_dataArray.Count() - 1].count;
        else
            data->m_dataArray.Add(AnimRun{sorted[i].id, sorted[i].index, 1});
    }
    if (data->m_dataArray.Count() > IAgentView::MAX_RUNS) {
        // The cache names a run in 16 bits; a model file with more distinct sequences than that
        // is not one the view can play.
        LogMsg(LOG_ERROR, "Model %S has %u distinct sequences, more than %u: it plays no animation", name,
               data->m_dataArray.Count(), IAgentView::MAX_RUNS);
        // Plain deletion rather than AnimDestroy, since the entry was never counted.
        DEL(data);
        return nullptr;
    }
    if (withEmotes)
        for (const AnimRun& run : data->m_dataArray)
            if ((run.id - 0x30000000u) % 23u == IAgentView::EMOTE_LETTER &&
                std::find(std::begin(IAgentView::kEmoteIds), std::end(IAgentView::kEmoteIds), run.id) !=
                    std::end(IAgentView::kEmoteIds))
                data->m_emotes.Add(run.id);
    ModelGetLinkKeys(model, &data->m_attachKeys);
    std::sort(data->m_attachKeys.begin(), data->m_attachKeys.end());
    return data;
}

// Returns the cache value for one slot: run index + 1 or CACHE_NONE. The search goes by baseA then
// baseB, within each by fallback attempt, and within each attempt by letter, so a borrowed letter
// of an earlier id beats the stance's own letter of a later one.
uint16_t AnimResolve(const CAnimData* data, uint32_t stance, int32_t animation) {
    using namespace IAgentView;
    const CharAnimRow& row = AvCharAnimRow(animation);
    const uint8_t* prefs = AvCharStancePreferences(stance);
    for (int32_t base : {row.baseA, row.baseB}) {
        if (base == ANIM_BASE_NONE)
            continue;
        for (uint32_t attempt = 0; attempt <= SEQ_FALLBACKS; ++attempt) {
            const uint32_t s = AvSeqGetFallback(uint32_t(base), attempt);
            // A gap in the fallbacks does not end the search; later attempts are still asked.
            if (s == 0xFFFFFFFFu)
                continue;
            // With ownLetterFirst, the first attempt accepts just the stance's own letter and then
            // moves on to the fallbacks, without borrowing letters for that id.
            const uint32_t n = (attempt == 0 && row.ownLetterFirst) ? 1 : 8;
            bool tried[CHAR_STANCES] = {};
            uint32_t index = 0;
            for (uint32_t i = 0; i < n; ++i) {
                tried[prefs[i]] = true;
                if (data->Find(AvCharSequenceId(s, s_letters[prefs[i]]), &index))
                    return uint16_t(index + 1);
            }
            if (n != 8)
                continue;
            // Stances missing from the preference row come last, in numeric order. For stance 2
            // these are p, c, y and a.
            for (uint32_t other = 0; other < CHAR_STANCES; ++other)
                if (!tried[other] && data->Find(AvCharSequenceId(s, s_letters[other]), &index))
                    return uint16_t(index + 1);
        }
    }
    return CACHE_NONE;
}

}  // namespace

// Returns the shared entry for the model's file name, ignoring case, and adds a reference that the
// caller must give back through AvCharAnimRelease. withEmotes matters just on the call that builds
// the entry; a hit returns it as it was first built. A failed build is not remembered, so the next
// call tries again.
CAnimData* AvCharAnimGet(HModel model, bool withEmotes) {
    if (!model)
        return nullptr;
    char16_t name[260] = {};
    ModelGetFileName(model, 260, name);
    for (CAnimData* data = s_animCache.Head(); data; data = s_animCache.Next(data))
        if (!StrCmpI(data->m_name, name, 260)) {
            // Leaving the idle list here keeps AnimSweep from destroying an entry that is in use
            // again.
            if (data->m_idle) {
                data->m_idleLink.Unlink();
                data->m_idle = false;
            }
            ++data->m_refs;
            return data;
        }
    CAnimData* data = AnimBuild(model, name, withEmotes);
    if (!data)
        return nullptr;
    // One reference for the cache and one for the caller.
    data->m_refs = 2;
    s_animCache.LinkTail(data);
    ++s_animCount;
    return data;
}

// Gives back one reference. When the cache's own is the last one left, the entry is parked with a
// timestamp instead of freed, so a model that returns soon needs no rebuild. Expiry runs from
// here, so idle entries outlive their time until some release happens; a null release still
// sweeps.
void AvCharAnimRelease(CAnimData* data) {
    AnimSweep();
    if (!data)
        return;
    ASSERT(data->m_refs);
    if (!--data->m_refs) {
        AnimDestroy(data);
        return;
    }
    if (data->m_refs == 1) {
        data->m_idleLink.Unlink();
        s_animIdle.LinkTail(data);
        data->m_idle = true;
        data->m_releaseTime = TimeGetMs();
    }
}

// Frees idle entries alone, so callers must release theirs beforehand. Clearing s_swept lets the
// next release sweep at once.
void AvCharAnimShutdown() {
    while (CAnimData* data = s_animIdle.Head()) {
        if (data->m_refs != 1)
            AssertFailed("ptr->GetRefCount() == 1", __FILE__, __LINE__);
        AnimDestroy(data);
    }
    s_swept = false;
}

uint32_t AvCharAnimCacheCount() {
    return s_animCount;
}

uint32_t AvCharAnimRefCount(const CAnimData* data) {
    return data ? data->m_refs : 0;
}

// Resolves a slot on first use and answers from m_cache afterwards. The cache holds the run, not
// the variant, so a run of several sequences gets a new random pick on each call. On failure
// *seqIndex is 0, which is also a valid index, so check the return value.
int AvCharAnimLookup(CAnimData* data, uint32_t stance, int32_t animation, uint32_t* seqId,
                     int32_t* seqIndex) {
    using namespace IAgentView;
    const uint32_t slot = stance + CHAR_STANCES * uint32_t(animation);
    // Stance needs its own check: one that is too large could still land inside the array, on a
    // slot of the next animation.
    if (slot >= CACHE_ENTRIES || stance >= CHAR_STANCES)
        AssertFailed("index < arrsize(m_cache)", __FILE__, __LINE__);
    uint16_t e = data->m_cache[slot];
    if (!e)
        e = data->m_cache[slot] = AnimResolve(data, stance, animation);
    if (e == CACHE_NONE) {
        *seqId = 0xFFFFFFFFu;
        *seqIndex = 0;
        return 0;
    }
    const AnimRun& run = data->m_dataArray[e - 1u];
    *seqId = run.id;
    *seqIndex = int32_t(run.count < 2 ? run.first : run.first + RandomUnsigned() % run.count);
    return 1;
}

// Looks up a given base without the cache, the fallback ids or a random variant: it takes the
// first sequence of the run. Letters tried are the stance's own, its two best substitutes and
// finally 'u'. On a miss both outputs keep their old values.
int AvCharAnimLookupDirect(CAnimData* data, uint32_t stance, uint32_t base, int32_t* seqIndex,
                           uint32_t* seqId) {
    using namespace IAgentView;
    const uint8_t* prefs = AvCharStancePreferences(stance);
    const char letters[4] = {s_letters[stance], s_letters[prefs[1]], s_letters[prefs[2]], 'u'};
    uint32_t index = 0;
    for (char letter : letters)
        if (const AnimRun* run = data->Find(AvCharSequenceId(base, letter), &index)) {
            *seqIndex = int32_t(run->first);
            if (seqId)
                *seqId = run->id;
            return 1;
        }
    return 0;
}

uint32_t AvCharAnimRandomEmote(CAnimData* data) {
    // The empty check also protects the modulo below from a zero divisor.
    if (!data || !data->m_emotes.Count())
        return 0xFFFFFFFFu;
    return data->m_emotes[RandomUnsigned() % data->m_emotes.Count()];
}

uint32_t AvCharAnimEmoteCount(const CAnimData* data) {
    return data ? data->m_emotes.Count() : 0;
}

// Depends on AnimBuild having sorted m_attachKeys.
bool AvCharAnimHasAttachPoint(const CAnimData* data, uint32_t key) {
    return data && std::binary_search(data->m_attachKeys.begin(), data->m_attachKeys.end(), key);
}
