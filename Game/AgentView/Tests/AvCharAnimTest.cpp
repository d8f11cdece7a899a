// Animation data on written model files: ids by letter, the lookup against a plain resolver over
// random sequence sets, sharing and the idle sweep, emotes, and the character view's playback
// (flags, speed, the triggers armed when a sequence is applied) and movement and idle choice.
#include "Base/Rtl/Random.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace AvCharAnimTestLocal {

namespace {

using namespace IAgentView;
using AvTest::CTestChar;
using AvTest::SeqDesc;

// Given as a duration, infinity asks for the sequence's own speed: a 2 s sequence then keeps its 2
// s and a scale of 1, and nothing is logged.
constexpr float INF = std::numeric_limits<float>::infinity();

// The letters of the twelve stances and their letter indices, and the preference lists.
constexpr char kLetters[12] = {'u', 's', 'w', 'h', 'b', 't', 'p', 'r', 'c', 'd', 'y', 'a'};
// The index is what remains of an id by 23 once 0x30000000 is taken off, so two letters of one
// base never share an id. The letter 'e', index 4, belongs to the emotes and not to a stance,
// which is why it is checked apart from this table.
const std::map<char, uint32_t> kIndex = {{'u', 19}, {'s', 17}, {'w', 20}, {'h', 7}, {'b', 1},  {'t', 18},
                                         {'p', 14}, {'r', 16}, {'c', 2},  {'d', 3}, {'y', 22}, {'a', 0}};
// Each row opens with its own stance number, and Resolve relies on that when it takes a single
// letter. A row names eight of the twelve stances; the other four follow in ascending order, so
// stance 4 goes on with 5, 6, 10 and 11.
constexpr uint8_t kPrefs[12][8] = {
    {0, 1, 9, 5, 3, 4, 8, 7}, {1, 9, 5, 0, 3, 4, 8, 7}, {2, 1, 9, 5, 0, 3, 4, 7},  {3, 4, 2, 1, 9, 0, 8, 7},
    {4, 1, 2, 9, 0, 3, 8, 7}, {5, 1, 7, 8, 0, 4, 3, 9}, {6, 3, 4, 0, 1, 8, 7, 9},  {7, 1, 2, 8, 9, 0, 4, 3},
    {8, 7, 1, 2, 9, 0, 3, 4}, {9, 1, 2, 5, 0, 3, 8, 4}, {10, 3, 8, 2, 1, 0, 7, 9}, {11, 5, 1, 8, 2, 7, 3, 9},
};

// A base owns 23 consecutive ids, one for each letter index. For base 0x33E48DF5 and 'u',
// 0x03E48DF5 times 23 is 0x5988C103; adding 0x30000000 and 19 gives 0x8988C116. The sum is made in
// 64 bits and cut to 32 at the end.
uint32_t IdOf(uint32_t base, uint32_t stance) {
    return uint32_t(uint64_t(0x30000000u) + 23ull * uint32_t(base - 0x30000000u) +
                    kIndex.at(kLetters[stance]));
}

// Every letter of every base tried in turn, with no cache: the first id the model has.
bool Resolve(const std::set<uint32_t>& ids, uint32_t stance, int32_t animation, uint32_t* out) {
    const CharAnimRow& row = AvCharAnimRow(animation);
    // Base A is used up, with its fallbacks and their letters, before base B is looked at, so a
    // distant letter of a fallback of A beats the exact letter of B. An absent base is -1. On a
    // miss, out is left untouched.
    for (int32_t base : {row.baseA, row.baseB}) {
        if (base == -1)
            continue;
        for (uint32_t attempt = 0; attempt < 3; ++attempt) {
            // Attempt 0 is the base itself, 1 and 2 are its fallbacks. A fallback that does not
            // exist reads 0xFFFFFFFF and is skipped without ending the loop.
            const uint32_t s = attempt ? AvSeqGetFallback(uint32_t(base), attempt) : uint32_t(base);
            if (s == 0xFFFFFFFFu)
                continue;
            std::vector<uint32_t> order;
            // With ownLetterFirst the base is tried in the stance's own letter alone; the search
            // then moves to the fallbacks in the full letter order and does not come back for the
            // base's other letters. The remaining stances are therefore appended for the list of
            // eight, not for the list of one.
            const size_t n = (attempt == 0 && row.ownLetterFirst) ? 1 : 8;
            order.assign(kPrefs[stance], kPrefs[stance] + n);
            if (n == 8)
                for (uint32_t other = 0; other < 12; ++other)
                    if (std::find(order.begin(), order.end(), other) == order.end())
                        order.push_back(other);
            for (uint32_t st : order)
                if (ids.count(IdOf(s, st))) {
                    *out = IdOf(s, st);
                    return true;
                }
        }
    }
    return false;
}

class AvCharAnim : public AvTest::AvCharPlayWorld {};

TEST_F(AvCharAnim, SequenceIdsCombineTheBaseWithTheLetter) {
    for (const auto& [letter, index] : kIndex)
        EXPECT_EQ(AvCharLetterIndex(letter), index) << letter;
    EXPECT_EQ(AvCharLetterIndex('e'), 4u);
    // These expectations are written out as numbers instead of going through IdOf, so an error
    // made both there and in the tested formula would still show.
    EXPECT_EQ(AvCharSequenceId(0x33E48DF5, 'u'), 0x8988C116u);
    EXPECT_EQ(AvSeqGetFallback(0x337C96C1, 1), 0x3712868Au);
    EXPECT_EQ(std::vector<uint8_t>(AvCharStancePreferences(4), AvCharStancePreferences(4) + 8),
              (std::vector<uint8_t>{4, 1, 2, 9, 0, 3, 8, 7}));
}

// Random sets of ids drawn from every base, fallback and letter, some ids several times; every
// (stance, animation) pair resolves as the plain resolver says and points into the run.
TEST_F(AvCharAnim, LookupMatchesAPlainResolverOverRandomModels) {
    std::vector<uint32_t> pool;
    // The signed comparison with 0x30000000 drops -1 and any base too low for IdOf's subtraction.
    // Where rows share a base or a fallback, an id enters the pool more than once, which merely
    // raises its chance of being drawn.
    for (int32_t a = 0; a < CHAR_ANIMATIONS; ++a)
        for (int32_t base : {AvCharAnimRow(a).baseA, AvCharAnimRow(a).baseB})
            if (base >= 0x30000000)
                for (uint32_t attempt = 0; attempt < 3; ++attempt) {
                    const uint32_t s = attempt ? AvSeqGetFallback(uint32_t(base), attempt) : uint32_t(base);
                    if (s != 0xFFFFFFFFu)
                        for (uint32_t st = 0; st < 12; ++st)
                            pool.push_back(IdOf(s, st));
                }
    // The seed is fixed, so a failing trial number leads back to the same model.
    CRandom rng(105);
    for (uint32_t trial = 0; trial < 12; ++trial) {
        // Model files keep the sequences of one id together.
        std::vector<SeqDesc> seqs;
        std::set<uint32_t> ids;
        // Between 10 and 129 draws; repeated ids are dropped below, so a model may have fewer
        // distinct ids than draws. Sparse models leave many animations to fallback letters or to
        // no sequence at all.
        const uint32_t count = 10 + rng.Unsigned() % 120;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = pool[rng.Unsigned() % pool.size()];
            // A second draw of an id must not add sequences: they would stand apart from the first
            // ones and break the run that the lookup picks from.
            if (!ids.insert(id).second)
                continue;
            // About one id in four draws again for 0 to 2 extra copies, giving runs of one to
            // three sequences.
            const uint32_t copies = 1 + (rng.Unsigned() % 4 == 0 ? rng.Unsigned() % 3 : 0);
            for (uint32_t c = 0; c < copies; ++c)
                seqs.push_back({id});
        }
        HModel model = LoadSeqs("random" + std::to_string(trial) + ".mdl", seqs);
        CAnimData* data = AvCharAnimGet(model, false);
        ASSERT_TRUE(data);
        for (uint32_t stance = 0; stance < 12; ++stance)
            for (int32_t a = 0; a < CHAR_ANIMATIONS; ++a) {
                uint32_t expected = 0, seqId = 0;
                // The lookup has to write both outputs even when it finds nothing. Starting from
                // -5 shows that the 0 expected on a miss was really stored.
                int32_t seqIndex = -5;
                const bool found = Resolve(ids, stance, a, &expected);
                ASSERT_EQ(AvCharAnimLookup(data, stance, a, &seqId, &seqIndex), found ? 1 : 0)
                    << "trial " << trial << " stance " << stance << " animation " << a;
                if (found) {
                    EXPECT_EQ(seqId, expected);
                    // The cast turns a negative index into a huge number, so one comparison checks
                    // both ends. It has to stop the test on failure, because the next line indexes
                    // seqs with the value.
                    ASSERT_LT(uint32_t(seqIndex), seqs.size());
                    EXPECT_EQ(seqs[seqIndex].id, expected);
                } else {
                    EXPECT_EQ(seqId, 0xFFFFFFFFu);
                    EXPECT_EQ(seqIndex, 0);
                }
            }
        AvCharAnimRelease(data);
    }
}

TEST_F(AvCharAnim, StanceFourFallsBackThroughItsPreferencesThenTheRest) {
    // The row of animation 0 is looked up for stance 4, whose order is 4, 1, 2, 9, 0, 3, 8, 7 and
    // then 5, 6, 10, 11.
    const uint32_t base = AvCharAnimRow(0).baseA;
    struct Case {
        std::vector<uint32_t> stances;  // letters the model has
        uint32_t picked;
    };
    // A model with letters 5 and 8 gives 8, which is in the preference row while 5 is not,
    // although 5 comes first in the file. With 5 and 6, both outside the row, the lower number
    // wins; 11, 10, 6 shows that this is the stance order and not the file order.
    const Case cases[] = {{{5, 8}, 8}, {{5, 6}, 5}, {{11, 10, 6}, 6}, {{7, 0}, 0}, {{4, 1}, 4}};
    uint32_t n = 0;
    for (const Case& c : cases) {
        std::vector<SeqDesc> seqs;
        for (uint32_t st : c.stances)
            seqs.push_back({IdOf(base, st)});
        CAnimData* data = AvCharAnimGet(LoadSeqs("order" + std::to_string(n++) + ".mdl", seqs), false);
        uint32_t seqId = 0;
        int32_t seqIndex = 0;
        ASSERT_EQ(AvCharAnimLookup(data, 4, 0, &seqId, &seqIndex), 1);
        EXPECT_EQ(seqId, IdOf(base, c.picked));
        AvCharAnimRelease(data);
    }
}

TEST_F(AvCharAnim, TheVariantOfARunIsDrawnAtEveryLookup) {
    const uint32_t idle = IdOf(AvCharAnimRow(2).baseA, 0);
    // The run covers indices 1 to 3 and has a foreign id on either side, so a draw that reached
    // one place too far would put 0 or 4 into the set.
    CAnimData* data =
        AvCharAnimGet(LoadSeqs("variants.mdl", {{1}, {idle}, {idle}, {idle}, {0x7FFFFFFF}}), false);
    std::set<int32_t> seen;
    // If the three variants are equally likely, 64 draws miss one of them with a chance of about 2
    // in 100 billion, so the test does not fail by luck.
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t seqId = 0;
        int32_t seqIndex = 0;
        ASSERT_EQ(AvCharAnimLookup(data, 0, 2, &seqId, &seqIndex), 1);
        seen.insert(seqIndex);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
    AvCharAnimRelease(data);
}

// The 256th distinct id of a model (run 255) plays like any other.
TEST_F(AvCharAnim, ARunPastTheTwoHundredAndFiftyFifthIsFound) {
    // Ids 1 to 255 fill indices 0 to 254, the idle takes 255, and 44 more ids bring the model to
    // 300 runs. The wanted run thus sits at the largest value of a byte and is not the last one.
    std::vector<SeqDesc> seqs;
    for (uint32_t i = 1; i <= 255; ++i)
        seqs.push_back({i});
    const uint32_t idle = IdOf(AvCharAnimRow(2).baseA, 0);
    seqs.push_back({idle});
    for (uint32_t i = 0; i < 44; ++i)
        seqs.push_back({0xF0000000u + i});
    CAnimData* data = AvCharAnimGet(LoadSeqs("many.mdl", seqs), false);
    uint32_t seqId = 0;
    int32_t seqIndex = 0;
    ASSERT_EQ(AvCharAnimLookup(data, 0, 2, &seqId, &seqIndex), 1);
    EXPECT_EQ(seqId, idle);
    EXPECT_EQ(seqIndex, 255);
    AvCharAnimRelease(data);
}

TEST_F(AvCharAnim, AModelWithMoreRunsThanTheCacheNamesGetsNoData) {
    std::vector<SeqDesc> seqs;
    // 65535 distinct ids are one model's worth too many. The refusal must return null, say so in
    // the log and leave no entry in the cache, so there is nothing to release here.
    for (uint32_t i = 1; i <= 0xFFFF; ++i)
        seqs.push_back({i, 0.01f});
    HModel model = LoadSeqs("toomany.mdl", seqs);
    EXPECT_EQ(AvCharAnimGet(model, false), nullptr);
    EXPECT_TRUE(log.Contains("distinct sequences"));
    EXPECT_EQ(AvCharAnimCacheCount(), 0u);
}

// Shared by file name whatever its case; idle entries go at a sweep (at most every 15 s) once
// released more than 60 s before.
TEST_F(AvCharAnim, DataIsSharedByNameAndSweptAfterAMinuteIdle) {
    const std::u16string file = WriteModel("Shared.mdl", AvTest::CharModelWriter({{1}}));
    std::u16string upper = file;
    // "Shared.mdl" is ten characters long, so the directory part of the path keeps its case and
    // the file name alone is raised.
    std::transform(upper.end() - 10, upper.end(), upper.end() - 10,
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; });
    // The upper-case file is written as well, so that the second load finds a file even where the
    // file system tells the two names apart.
    ASSERT_TRUE(WriteModel("SHARED.MDL", AvTest::CharModelWriter({{1}})).size());
    CAnimData* a = AvCharAnimGet(Load(file), false);
    CAnimData* b = AvCharAnimGet(Load(upper), false);
    EXPECT_EQ(a, b);
    // Two holders and the cache's own reference make 3; after both releases the cache's one is
    // left, which is the idle state that the sweep looks for.
    EXPECT_EQ(AvCharAnimRefCount(a), 3u);
    AvCharAnimRelease(a);
    AvCharAnimRelease(b);  // sweeps now (first release), nothing is old
    EXPECT_EQ(AvCharAnimRefCount(a), 1u);
    struct Step {
        uint32_t ms;
        uint32_t count;
    };
    // Released now: the sweep a minute later keeps it (not more than 60 s), the next may run only
    // 15 s after that.
    uint32_t now = 0;
    // At 60000 ms a sweep runs, but the entry is exactly 60 s old and stays. At 70000 and 74999
    // the last sweep is less than 15 s ago, so none runs. At 75000 the 15 s are over and the
    // entry, now 75 s old, goes.
    for (const Step& s : {Step{60000, 1}, Step{70000, 1}, Step{74999, 1}, Step{75000, 0}}) {
        TimeContextAdvance(s.ms - now);
        now = s.ms;
        // Releasing null gives nothing back but still offers the cache its chance to sweep.
        AvCharAnimRelease(nullptr);
        EXPECT_EQ(AvCharAnimCacheCount(), s.count) << s.ms;
    }
}

TEST_F(AvCharAnim, EmotesAreTheListedIdsOfTheEmoteLetterWhenAsked) {
    // The first three ids all leave 4 when divided by 23 past 0x30000000, the index of 'e', yet
    // the third is not counted: the letter alone does not make an emote, the id must also be
    // listed. The fourth is a listed id plus one and so carries another letter.
    const std::vector<SeqDesc> seqs = {{0x3036F616}, {0x358F8A7B}, {0x30000004 + 23 * 5}, {0x3036F616 + 1}};
    HModel model = Load(WriteModel("emotes.mdl", AvTest::CharModelWriter(seqs)));
    CAnimData* with = AvCharAnimGet(model, true);
    EXPECT_EQ(AvCharAnimEmoteCount(with), 2u);
    std::set<uint32_t> drawn;
    for (uint32_t i = 0; i < 40; ++i)
        drawn.insert(AvCharAnimRandomEmote(with));
    EXPECT_EQ(drawn, (std::set<uint32_t>{0x3036F616, 0x358F8A7B}));
    AvCharAnimRelease(with);
    // A second file name is needed because data is shared by name; the same file could return the
    // entry that was built with emotes.
    HModel other = Load(WriteModel("noemotes.mdl", AvTest::CharModelWriter(seqs)));
    CAnimData* without = AvCharAnimGet(other, false);
    EXPECT_EQ(AvCharAnimRandomEmote(without), 0xFFFFFFFFu);
    AvCharAnimRelease(without);
}

// ---- Playback ----

TEST_F(AvCharAnim, PlayingAnAnimationSwapsTheRowsBits) {
    struct Case {
        int32_t from;
        uint32_t flags;
        int32_t to;
        uint32_t expected;
    };
    // Leaving an animation clears its row's bits, entering one sets the new row's. From 55 with
    // 0x414, the 0x410 of row 55 goes and the looping bit 0x4 stays, giving 0x4. With no previous
    // animation there is no row to clear, so 0x1 survives the first case.
    const Case cases[] = {
        {CHAR_ANIMATION_NONE, 0x21, 17, 0x9},  // 0x20 goes, the old row is not read
        {36, 0x21, 3, 0x20},                   // 3 keeps 0x20; 36's 0x1 goes
        {41, 0x20, 35, 0x20},                  // cleared and set again
        {CHAR_ANIMATION_NONE, 0, 55, 0x410},   // the knock-down waits the actions
        {55, 0x414, 2, 0x4},                   // the looping bit is not a row's
        {62, 0x400, 61, 0},
    };
    CTestChar* view = Char(7, 1);
    for (const Case& c : cases) {
        view->m_animation = c.from;
        view->m_animFlags = c.flags;
        view->PlayAnimation(c.to, 0xFFFFFFFFu, -1, INF);
        EXPECT_EQ(view->m_animFlags, c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(view->m_animation, c.to);
    }
}

TEST_F(AvCharAnim, TheSequenceTakesItsSpeedAndBadSpeedsAreRefused) {
    HModel model = LoadSeqs("speed.mdl", {{1, 2.0f}, {2, 2.0f}});
    CTestChar* view = CharWithModel(7, model);
    struct Case {
        int32_t index;
        float duration;
        float seqDuration;
        float scale;
        bool logged;
    };
    // The scale is the sequence's length over the wanted duration: 2 / 0.5 is 4, and 2 / 0.04 is
    // 50, the highest accepted. 2 / 0.039 is about 51.3 and is refused, like zero, negative and
    // not-a-number durations, which leaves a scale of 1. Index -1 counts as 1 s long at scale 1
    // whatever duration is asked, without a log line.
    const Case cases[] = {
        {0, INF, 2.0f, 1.0f, false},   {0, 0.5f, 2.0f, 4.0f, false},  {1, 0.04f, 2.0f, 50.0f, false},
        {1, 0.039f, 2.0f, 1.0f, true}, {0, -1.0f, 2.0f, 1.0f, true},  {0, std::nanf(""), 2.0f, 1.0f, true},
        {0, 0.0f, 2.0f, 1.0f, true},   {-1, 0.5f, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        log.Clear();
        view->SetSequence(1, c.index, c.duration);
        EXPECT_EQ(view->m_seqDuration, c.seqDuration) << c.duration;
        EXPECT_EQ(view->m_animScale, c.scale) << c.duration;
        EXPECT_EQ(log.Contains("Animation scale limit exceeded"), c.logged) << c.duration;
    }
}

TEST_F(AvCharAnim, OnlyANewOrNonLoopingSequenceRestartsOnTheModel) {
    CTestChar* view = Char(7, 1);
    struct Case {
        int32_t current;
        bool looping;
        int32_t next;
        bool restarts;
    };
    for (const Case& c : {Case{3, true, 3, false}, Case{3, false, 3, true}, Case{3, true, 4, true}}) {
        view->m_seqIndex = c.current;
        view->m_animFlags = c.looping ? CHAR_ANIM_LOOPING : 0;
        // Both flags are cleared first, so what is read below was set by this call. The restart
        // flag is expected in all three cases, while the new-sequence flag stays off when a
        // looping sequence is asked for again.
        view->m_charFlags &= ~(CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE);
        view->SetSequence(1, c.next, INF);
        EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_RESTART_SEQUENCE);
        EXPECT_EQ((view->m_charFlags & CHAR_FLAG_NEW_SEQUENCE) != 0, c.restarts);
    }
}

uint32_t CountTriggers(CChar* view, int32_t type) {
    uint32_t n = 0;
    // Fired triggers are left out, since the list may still hold them; the count is of what is yet
    // to happen.
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        n += t->m_type == type && !t->m_fired;
    return n;
}

// The own character walks on a town map: its walk loops on the model, footsteps fall at the
// sequence's events 2 and 6, the end trigger after the sequence over the speed; playing the same
// loop again re-arms them without a second set.
TEST_F(AvCharAnim, AnAppliedSequenceArmsItsEndAndFootstepTriggers) {
    Map(42, 1, 0);
    const uint32_t walk = IdOf(AvCharAnimRow(17).baseA, 0);
    HModel model = LoadSeqs("walker.mdl", {{1}, {walk, 0.8f, {{2, 0.2f}, {6, 0.6f}}}});
    CTestChar* view = CharWithModel(7, model, 42);
    // The footstep expectations are about the own character, so the test stops here if the view
    // was not set up as that.
    ASSERT_TRUE(view->m_charFlags & CHAR_FLAG_OWN);
    // A 0.8 s walk asked to last 0.4 s plays at twice its speed, which is why the end trigger is
    // due 0.4 s after the clock and not 0.8 s. PlayAnimation only marks the sequence;
    // ApplySequence arms the triggers and clears the marks.
    view->PlayAnimation(17, walk, 1, 0.4f);
    view->ApplySequence();
    EXPECT_EQ(view->m_animFlags & (CHAR_ANIM_LOOPING | 0x40 | 0x80), CHAR_ANIM_LOOPING | 0x40u | 0x80u);
    EXPECT_FALSE(view->m_charFlags & (CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE));
    ASSERT_EQ(CountTriggers(view, 3), 1u);
    const double clock = AvTriggerGetClock();
    EXPECT_FLOAT_EQ(view->FindTrigger(3)->DueTime(), float(clock + 0.4));
    EXPECT_EQ(view->FindTrigger(3)->Data(), 17u);
    ASSERT_EQ(CountTriggers(view, 10), 2u);

    // The same loop is not a new sequence, yet it is applied again. The counts must stay at one
    // end and two footsteps, or each repeat would add sounds and end notices.
    view->PlayAnimation(17, walk, 1, 0.4f);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_NEW_SEQUENCE);
    view->ApplySequence();
    EXPECT_EQ(CountTriggers(view, 3), 1u);
    EXPECT_EQ(CountTriggers(view, 10), 2u);

    // Lines logged while the sequence was being set up are thrown away, so the comparison below
    // sees just what the ticks cause.
    charLog.Take();
    AvTriggerTick(0.3f);
    AvTriggerTick(0.4f);
    const AvTest::Lines lines = charLog.Take();
    std::vector<std::string> steps;
    // Fifteen characters hold the name, the space and one digit; whatever follows in the log line
    // is not compared.
    for (const std::string& l : lines)
        if (l.rfind("FootstepSound", 0) == 0)
            steps.push_back(l.substr(0, 15));
    EXPECT_EQ(steps, (std::vector<std::string>{"FootstepSound 0", "FootstepSound 1"}));
    EXPECT_EQ(view->m_animFlags & 0x80, 0u) << "no footstep is pending";
}

TEST_F(AvCharAnim, AnAnimationWithoutASequenceEndsAfterASecond) {
    CTestChar* view = CharWithModel(7, LoadSeqs("bare.mdl", {{1}}));
    // The model has nothing for animation 33, so the view's index is -1. It still gets an end
    // trigger, due after the 1 s that a missing sequence counts as, so the animation does not last
    // for ever.
    view->PlayAnimationLookup(33);
    EXPECT_EQ(view->m_seqIndex, -1);
    view->ApplySequence();
    ASSERT_TRUE(view->FindTrigger(3));
    EXPECT_FLOAT_EQ(view->FindTrigger(3)->DueTime(), float(AvTriggerGetClock() + 1.0));
    EXPECT_EQ(CountTriggers(view, 10), 0u);
}

// ---- Choice ----

class CMover : public CChar {
public:
    using CChar::CChar;
    // The turning bits are replaced, not added to, so a turn set by one case does not leak into
    // the next.
    void Move(float vx, float vy, float fx, float fy, uint32_t turning = 0) {
        m_motion = Vec3{vx, vy, 0};
        m_facing = Vec2{fx, fy};
        m_flags = (m_flags & ~(AV_FLAG_TURNING_LEFT | AV_FLAG_TURNING_RIGHT)) | turning;
    }
};

TEST_F(AvCharAnim, MovementIsChosenBySpeedDirectionAndState) {
    ASSERT_TRUE(Add(7, 0, 0));
    auto* player = new CMover(7, AV_VIEW_CHAR, 1, 1, 9);
    AvManagerAdd(player);
    ASSERT_TRUE(Add(8, 0, 0));
    auto* monster = new CMover(8, AV_VIEW_CHAR, 1, 1, 0);
    AvManagerAdd(monster);
    struct Case {
        CMover* view;
        float vx, vy;
        uint32_t state;  // 1 alert, 2 crippled, turning bits otherwise
        int32_t expected;
    };
    // The facing is along x, so vx is forward speed and vy sideways. Running starts at 150 and the
    // player's faster 30 at 315, both limits included; the monster stays at 24 there. The crippled
    // player at 400 gets 29 although that speed is past 315, and turning animations are expected
    // with no motion.
    const Case cases[] = {
        {monster, 100, 0, 0, 17},
        {monster, 150, 0, 0, 24},
        {monster, 149.99f, 0, 0, 17},
        {player, 315, 0, 0, 30},
        {monster, 315, 0, 0, 24},
        {player, 314.9f, 0, 0, 24},
        {monster, -200, 0, 0, 18},
        {monster, 0, 200, 0, 25},
        {monster, 0, -200, 0, 26},
        {monster, 200, 200, 0, 27},
        {monster, 200, -200, 0, 28},
        {monster, -200, 200, 0, 19},
        {monster, -200, -200, 0, 20},
        {monster, 200, 0, 1, 21},
        {monster, 50, 0, 1, 17},
        {player, 400, 0, 2, 29},
        {monster, 0, 0, AV_FLAG_TURNING_LEFT, 31},
        {monster, 0, 0, AV_FLAG_TURNING_RIGHT, 32},
        {monster, 0, 0, 0, CHAR_ANIMATION_NONE},
    };
    for (const Case& c : cases) {
        // States above 2 are passed on as turning bits; 1 and 2 are codes of this table and must
        // not reach m_flags.
        c.view->Move(c.vx, c.vy, 1, 0, c.state > 2 ? c.state : 0);
        c.view->m_charFlags = (c.view->m_charFlags & ~CHAR_FLAG_ALERT) | (c.state == 1 ? CHAR_FLAG_ALERT : 0);
        c.view->m_dataVisible.status = c.state == 2 ? 0x8 : 0;
        EXPECT_EQ(c.view->ChooseMovement(), c.expected) << c.vx << "," << c.vy << " state " << c.state;
    }
}

TEST_F(AvCharAnim, TheIdleFollowsDeathStatusAndTheAlertStance) {
    CTestChar* view = Char(7, 1);
    // The states build on one another to show which wins: with both status bits set the idle is 0,
    // with 0x2000 alone it is 1, and later the dead flag gives 61 while the alert flag is still
    // set.
    view->m_dataVisible.status = 0x4000 | 0x2000;
    EXPECT_EQ(view->ChooseIdle(), 0);
    view->m_dataVisible.status = 0x2000;
    EXPECT_EQ(view->ChooseIdle(), 1);
    view->m_dataVisible.status = 0;
    EXPECT_EQ(view->ChooseIdle(), 2);
    view->m_charFlags |= CHAR_FLAG_ALERT;
    std::set<int32_t> alert;
    // The alert stance has two idles picked at random; 50 draws make it very unlikely that one of
    // them stays unseen.
    for (uint32_t i = 0; i < 50; ++i)
        alert.insert(view->ChooseIdle());
    EXPECT_EQ(alert, (std::set<int32_t>{3, 7}));
    view->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_EQ(view->ChooseIdle(), 61);
    EXPECT_EQ(view->ChooseStanding(), 61);
}

}  // namespace

namespace {

using namespace IAgentView;

// The character's movement picks its animation each update and the next drawing starts it on the
// model: standing idles, moving walks then runs, stopping idles again.
TEST_F(AvCharAnim, MovementPlaysTheWalkRunAndIdleOnTheModel) {
    const uint32_t idle = IdOf(AvCharAnimRow(2).baseA, 0), walk = IdOf(AvCharAnimRow(17).baseA, 0),
                   run = IdOf(AvCharAnimRow(24).baseA, 0);
    // An unrelated id takes index 0. A failed lookup also reports index 0, so the expected indices
    // 1 to 3 cannot come from a miss.
    HModel model = LoadSeqs("hero.mdl", {{11}, {idle, 2.0f}, {walk, 0.8f}, {run, 0.6f}});
    ASSERT_TRUE(Add(7, 0, 0));
    auto* hero = new CMover(7, AV_VIEW_CHAR, 1, 1, 9);
    AvManagerAdd(hero);
    hero->SetModel(model);
    // This view is built by hand and not through CharWithModel, so its animation data is attached
    // here, before the first lookup that needs it.
    hero->m_animData = AvCharAnimGet(hero->Model(), false);
    hero->PlayAnimationLookup(hero->ChooseIdle());
    struct Step {
        float vx;
        int32_t animation;
        uint32_t seqId;
        int32_t seqIndex;
        float endsAfter;
    };
    // Speed 100 is below the limit of 150 and walks, 250 runs. The repeated run checks that a
    // continuing loop keeps its sequence and still has an end trigger; the last step goes back
    // from motion to the idle.
    const Step steps[] = {{0, 2, idle, 1, 2.0f},
                          {100, 17, walk, 2, 0.8f},
                          {250, 24, run, 3, 0.6f},
                          {250, 24, run, 3, 0.6f},
                          {0, 2, idle, 1, 2.0f}};
    TArray<HGrModel> list;
    for (const Step& s : steps) {
        hero->Move(s.vx, 0, 1, 0);
        hero->MovementStep();
        EXPECT_EQ(hero->m_animation, s.animation) << s.vx;
        EXPECT_EQ(hero->m_seqId, s.seqId) << s.vx;
        EXPECT_EQ(hero->m_seqIndex, s.seqIndex) << s.vx;
        // MovementStep chooses and marks the sequence, and drawing applies it, so the flags are
        // clear and the end trigger is armed only after this call.
        hero->Render(0, 0.0f, &list);
        EXPECT_FALSE(hero->m_charFlags & (CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE));
        ASSERT_TRUE(hero->FindTrigger(3)) << s.vx;
        EXPECT_EQ(hero->FindTrigger(3)->Data(), uint32_t(s.animation));
        EXPECT_FLOAT_EQ(hero->FindTrigger(3)->DueTime(), float(AvTriggerGetClock()) + s.endsAfter);
        EXPECT_EQ(hero->m_animFlags & CHAR_ANIM_MOVING, s.vx ? CHAR_ANIM_MOVING : 0u);
    }
}

}  // namespace

namespace {

using namespace IAgentView;

// A character not drawn yet starts its sequence held at its first frame; the dead animation still
// holds at its end rather than looping.
TEST_F(AvCharAnim, TheDeadAnimationDoesNotLoopOnACharacterNotYetDrawn) {
    const uint32_t dead = IdOf(AvCharAnimRow(61).baseA, 0), walk = IdOf(AvCharAnimRow(17).baseA, 0);
    CTestChar* view = CharWithModel(7, LoadSeqs("dead.mdl", {{dead}, {walk}}));
    // The case depends on the model not being ready; on a view already drawn the test would pass
    // without touching it.
    ASSERT_FALSE(view->Flags() & AV_FLAG_MODEL_READY);
    view->PlayAnimationLookup(61);
    ASSERT_EQ(view->m_seqIndex, 0);
    view->ApplySequence();
    EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_LOOPING);
    // The walk on the same undrawn view does loop, which shows that the missing loop above belongs
    // to the dead animation and not to the undrawn state.
    view->PlayAnimationLookup(17);
    view->ApplySequence();
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_LOOPING);
}

}  // namespace

}  // namespace AvCharAnimTestLocal
