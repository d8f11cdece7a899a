/*
 * Feeds server messages to the mission client through the fixture's harness and checks what comes
 * out: getter results, interface broadcasts kept by the sink, messages sent back and logged
 * errors. A message is a list of words, first its id and then its fields in order, with strings
 * passed as pointers and floats as raw bits. Reading the sent messages also empties that list,
 * while the sink and the error count grow until cleared, so the order of reads and clears matters.
 * Time moves by explicit advances. The team and tournament fixtures build on the common one and
 * add their own message helpers and procs.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>

namespace missionpartstest {

uintptr_t FloatValue(float value) {
    return std::bit_cast<uint32_t>(value);
}

class MissionPartsTest : public MissionTest::CFixture {
protected:
    // Captions for clocks, score timers and progress bars are delivered as coded strings, so a
    // literal is wrapped as a parameter of text 77. An unwrapped caption such as u"plain" is
    // refused with one error, while u"" is accepted and means no caption.
    std::u16string Coded(const char16_t* literal) {
        return TextEncode(77, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
    }
};

// ---- The table ----

TEST_F(MissionPartsTest, TableCoversEveryIdOnceAndSimpleRowsAnswer) {
    // Sets sort the ids and drop repeats, so the size together with the smallest and largest
    // member proves that a range has no gaps.
    std::set<uint32_t> send, recv;
    for (uint32_t i = 0; i < rows.sendCount; ++i)
        send.insert(rows.send[i].cmds[0]);
    for (uint32_t i = 0; i < rows.recvCount; ++i)
        recv.insert(rows.recv[i].cmds[0]);
    // 136 to 150 is 15 ids, so 15 distinct ones with these two ends leave none out.
    ASSERT_EQ(15u, send.size());
    EXPECT_EQ(136u, *send.begin());
    EXPECT_EQ(150u, *send.rbegin());
    // 366 to 433 spans 68 ids; 67 distinct ones with 380 absent means that the rest of the range
    // is covered.
    ASSERT_EQ(67u, recv.size());
    EXPECT_EQ(366u, *recv.begin());
    EXPECT_EQ(433u, *recv.rbegin());
    EXPECT_EQ(0u, recv.count(380));
    // 146's count field holds at most 112 bytes.
    for (uint32_t i = 0; i < rows.sendCount; ++i)
        if (rows.send[i].cmds[0] == 146) {
            // The part above the low byte, 0x70, is the limit of 112 in decimal, so a larger mask
            // needs this descriptor changed as well.
            EXPECT_EQ(0x700Bu, rows.send[i].cmds[1]);
        }

    // The number given to Listen is how many 32-bit words of the broadcast are kept for
    // comparison. Without it the test relies on the id alone. Listening must start before the
    // deliveries, because the sink records as they happen.
    sink.Listen(UI_MSG_SERVER_SWITCH, 2);
    sink.Listen(UI_MSG_MAP_READY);
    sink.Listen(UI_MSG_SUMMARY_REQUEST, 3);
    ASSERT_TRUE(harness.Deliver({404, 2}));
    ASSERT_TRUE(harness.Deliver({404, 1}));
    ASSERT_TRUE(harness.Deliver({390}));
    ASSERT_TRUE(harness.Deliver({397, 5}));
    ASSERT_TRUE(harness.Deliver({433, 100, 2, 77}));
    ASSERT_TRUE(harness.Deliver({394}));
    // Six deliveries give four heard broadcasts, in delivery order. 404 with 2 and then 1 yields
    // {0, 1} and {0, 0}, and 433 hands its three words through unchanged.
    ASSERT_EQ(4u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), sink.Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), sink.Heard()[1].words);
    EXPECT_EQ((std::vector<uint32_t>{100, 2, 77}), sink.Heard()[2].words);
    EXPECT_EQ(UI_MSG_MAP_READY, sink.Heard()[3].id);
    EXPECT_EQ(std::vector<uint32_t>{138}, SentIds());
    EXPECT_EQ(0u, Errors());

    // A load figure that is not a number is dropped with a line.
    ASSERT_TRUE(harness.Deliver({410, FloatValue(std::bit_cast<float>(0x7FC00000u)), 3}));
    // The bit pattern 0x7FC00000 is a quiet NaN. Deliver still answers true for it, so a refused
    // value shows in the error count and not in the delivery result.
    EXPECT_EQ(1u, Errors());
}

// One recorded call of an effect op. The seconds carry a value for "fade" and stay 0 for the other
// ops.
struct Effect {
    std::string op;
    std::vector<uint32_t> words;
    float seconds;
};
// Kept outside the test because the ops are plain function pointers: the lambdas that fill them
// cannot capture a local list. The test clears it first, since it outlives a single run.
std::vector<Effect> s_effects;

TEST_F(MissionPartsTest, EffectRowsFadeFireworksAndMusic) {
    static const MissionEffectOps ops = {
        [](uint32_t environment, uint32_t mode, float seconds) {
            s_effects.push_back({"fade", {environment, mode}, seconds});
        },
        [](const char16_t* const(&paths)[MISSION_FIREWORK_FILES], uint32_t mode) {
            // The client passes archive paths, which are turned back into file ids so that the
            // check can compare numbers. The mode goes last, after the file ids.
            std::vector<uint32_t> ids;
            for (const char16_t* path : paths)
                ids.push_back(ExtractArchiveFileId(path));
            ids.push_back(mode);
            s_effects.push_back({"fireworks", ids, 0});
        },
        [] {
            s_effects.push_back({"stop", {}, 0});
        },
        [](uint32_t music) {
            s_effects.push_back({"music", {music}, 0});
        },
    };
    s_effects.clear();
    MissionCliSetEffectOps(&ops);
    // The last field of 399 is an unsigned count of milliseconds: 2500 becomes 2.5 seconds, and
    // 0x80000000 becomes 2147483.648 seconds. Read as signed, the second would turn into a
    // negative fade time.
    ASSERT_TRUE(harness.Deliver({399, 3, 1, 2500}));
    ASSERT_TRUE(harness.Deliver({399, 3, 1, 0x80000000u}));
    // Mode 1 starts the fireworks and 2 stops them, while 3 reaches no op.
    ASSERT_TRUE(harness.Deliver({426, 1}));
    ASSERT_TRUE(harness.Deliver({426, 2}));
    ASSERT_TRUE(harness.Deliver({426, 3}));
    ASSERT_TRUE(harness.Deliver({411, 22}));
    ASSERT_TRUE(harness.Deliver({411, 23}));
    MissionCliSetEffectOps(nullptr);
    // Seven deliveries make five calls, because 426 with 3 and 411 with 23 are ignored.
    ASSERT_EQ(5u, s_effects.size());
    EXPECT_EQ(2.5f, s_effects[0].seconds);
    EXPECT_EQ((std::vector<uint32_t>{3, 1}), s_effects[0].words);
    EXPECT_FLOAT_EQ(2147483.648f, s_effects[1].seconds);
    EXPECT_EQ((std::vector<uint32_t>{158346, 277110, 33265, 277110, 277110, 158358, 1}), s_effects[2].words);
    EXPECT_EQ("stop", s_effects[3].op);
    EXPECT_EQ((std::vector<uint32_t>{22}), s_effects[4].words);
}

// Without ops of its own the mission client fades the current map's environment and starts and
// stops its fireworks; without a map there is nothing to change.
struct FireworksLayers : CMapLayers {
    // One inner list for each start: the four row file ids, then sky, sound and palette. This is
    // the same order as in the ops test, so both can be held against the same seven numbers.
    std::vector<std::vector<uint32_t>> starts;
    uint32_t stops = 0;
    // The object registers itself for its own lifetime. The destructor must take the registration
    // back, or the map code would keep a pointer to a dead stack object after the test.
    FireworksLayers() { MapSetLayers(this); }
    ~FireworksLayers() override { MapSetLayers(nullptr); }
    uint32_t EnvFireworksStart(CEnvironment*, const char16_t* const rows[4], const char16_t* sky,
                               const char16_t* sound, uint32_t palette) override {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 4; ++i)
            ids.push_back(ExtractArchiveFileId(rows[i]));
        ids.push_back(ExtractArchiveFileId(sky));
        ids.push_back(ExtractArchiveFileId(sound));
        ids.push_back(palette);
        starts.push_back(ids);
        return 1;
    }
    void EnvFireworksStop(CEnvironment*) override { ++stops; }
    void EnvFade(CEnvironment*, uint32_t target, uint32_t source, float seconds) override {
        // The seconds are turned back into milliseconds so that the recorded fade matches the
        // message: 2500 arrives as 2.5 and is stored as 2500 again.
        fades.push_back({target, source, uint32_t(seconds * 1000)});
    }
    std::vector<std::vector<uint32_t>> fades;
};

TEST_F(MissionPartsTest, FireworksRowsReachTheCurrentMap) {
    FireworksLayers layers;
    // With no ops set the client takes its own path, which ends in the map layers. The first two
    // deliveries come before a map is loaded and must leave both lists empty.
    MissionCliSetEffectOps(nullptr);
    ASSERT_TRUE(harness.Deliver({426, 0}));  // no map yet: nothing to light
    ASSERT_TRUE(harness.Deliver({399, 3, 1, 2500}));
    EXPECT_TRUE(layers.starts.empty());
    EXPECT_TRUE(layers.fades.empty());
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    ASSERT_TRUE(harness.Deliver({426, 1}));
    ASSERT_TRUE(harness.Deliver({426, 2}));
    ASSERT_TRUE(harness.Deliver({399, 3, 1, 2500}));
    // The map is closed before the results are checked: a failing ASSERT returns from the test at
    // once and would otherwise leave the map open while the layers are destroyed.
    MapClose();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{3, 1, 2500}}), layers.fades);
    ASSERT_EQ(1u, layers.starts.size());
    EXPECT_EQ((std::vector<uint32_t>{158346, 277110, 33265, 277110, 277110, 158358, 1}), layers.starts[0]);
    EXPECT_EQ(1u, layers.stops);
}

TEST_F(MissionPartsTest, CharacterCreationRequestAndAnswers) {
    const uint8_t appearance[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MissionCliCreateCharacter(u"A name longer than nineteen", appearance, 9);
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    // The record is the 4-byte message id, 20 UTF-16 units of name (40 bytes), 8 bytes of
    // appearance and a 4-byte value, 56 bytes in all.
    ASSERT_EQ(4u + 40 + 8 + 4, sent[0].record.size());
    EXPECT_EQ(u'A', sent[0].record[4]);
    // The name given has 27 characters and its first 19 are kept. Unit 19 starts at byte 4 + 2 *
    // 19 = 42, where the terminator must stand even though the source text goes on.
    EXPECT_EQ(0, sent[0].record[4 + 38]);  // 19 characters and the terminator
    EXPECT_EQ(0, std::memcmp(appearance, sent[0].record.data() + 44, 8));

    // The strings and the key are copied while the broadcast runs, so the checks below do not
    // depend on how long the pointers inside the message stay valid.
    struct Heard {
        uint8_t key[16];
        std::u16string name;
        uint32_t value, bytes;
        std::string summary;
    } heard{};
    sink.Listen(UI_MSG_CHARACTER_CREATED, [&heard](const void* data, Testing::FrameMsgHeard*) {
        MissionCharacterCreated created;
        std::memcpy(&created, data, sizeof(created));
        std::memcpy(heard.key, created.key, 16);
        heard.name = created.name;
        heard.value = created.value;
        heard.bytes = created.summaryBytes;
        heard.summary.assign(reinterpret_cast<const char*>(created.summary), created.summaryBytes);
    });
    sink.Listen(UI_MSG_CHARACTER_CREATE_FAILED, 1);
    const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    // The length 3 comes before the summary pointer and leaves out the literal's terminating zero,
    // so the summary compares equal to "abc".
    ASSERT_TRUE(harness.Deliver({392, uintptr_t(key), uintptr_t(u"Hero"), 0x1234, 3, uintptr_t("abc")}));
    EXPECT_EQ(0, std::memcmp(key, heard.key, 16));
    EXPECT_EQ(u"Hero", heard.name);
    EXPECT_EQ(0x1234u, heard.value);
    EXPECT_EQ("abc", heard.summary);
    ASSERT_TRUE(harness.Deliver({395, 17}));
    EXPECT_EQ(std::vector<uint32_t>{17}, sink.Heard().back().words);
}

// ---- Configuration values ----

TEST_F(MissionPartsTest, ConfigValuesByCaseSensitiveNameOutliveReset) {
    // A name the server has not sent answers the default given by the caller, here 16 and then
    // false.
    EXPECT_EQ(16u, MissionCliGetConfigValue("MsgQueueFlushMs", 16));
    EXPECT_FALSE(MissionCliGetConfigFlag("MobileHUD", false));
    ASSERT_TRUE(harness.Deliver({389, uintptr_t(u"MobileHUD"), 1}));
    EXPECT_TRUE(MissionCliGetConfigFlag("MobileHUD", false));
    EXPECT_FALSE(MissionCliGetConfigFlag("mobilehud", false));
    // A stored 0 is a real answer and not a missing one: the flag reads false below although the
    // caller's default is true.
    ASSERT_TRUE(harness.Deliver({389, uintptr_t(u"MobileHUD"), 0}));
    EXPECT_FALSE(MissionCliGetConfigFlag("MobileHUD", true));

    // Numbers and texts are kept apart: they never answer the list value.
    ASSERT_TRUE(harness.Deliver({387, uintptr_t(u"MsgQueueFlushMs"), 40}));
    ASSERT_TRUE(harness.Deliver({388, uintptr_t(u"MsgQueueFlushMs"), uintptr_t(u"text")}));
    // 387 and 388 used the same name as this query, yet the answer is still the caller's 16. Only
    // the value sent with 389 is visible to this getter.
    EXPECT_EQ(16u, MissionCliGetConfigValue("MsgQueueFlushMs", 16));

    // A name outside ASCII is kept in its ANSI form.
    ASSERT_TRUE(harness.Deliver({389, uintptr_t(u"Caf\u00E9"), 5}));
    EXPECT_EQ(5u, MissionCliGetConfigValue("Caf\xE9", 0));

    // Reset clears run-time state such as score timers, feat lists and parties, but configuration
    // values have to survive it.
    MissionCliReset();
    EXPECT_EQ(5u, MissionCliGetConfigValue("Caf\xE9", 0));
    EXPECT_EQ(0u, Errors());
}

TEST_F(MissionPartsTest, ConfigNamesAreCapped) {
    // Distinct names "n0", "n1" and so on fill the table to its limit without an error. Sending
    // one name again and again would not use up the limit. The names are ASCII, so widening them
    // character by character is exact.
    for (uint32_t i = 0; i < MISSION_CONFIG_NAMES_MAX; ++i) {
        const std::string narrow = "n" + std::to_string(i);
        const std::u16string name(narrow.begin(), narrow.end());
        ASSERT_TRUE(harness.Deliver({389, uintptr_t(name.c_str()), i}));
    }
    EXPECT_EQ(0u, Errors());
    ASSERT_TRUE(harness.Deliver({389, uintptr_t(u"one more"), 1}));
    EXPECT_EQ(1u, Errors());
    // The refused name was not stored, so the lookup falls back to the default 7.
    EXPECT_EQ(7u, MissionCliGetConfigValue("one more", 7));
}

// ---- Clock and score timers ----

TEST_F(MissionPartsTest, CountDownClockRunsHoldsAndIsCorrectedOnlyBackwards) {
    sink.Listen(UI_MSG_CLOCK_CHANGED, 2);
    sink.Listen(UI_MSG_CLOCK_STOPPED);
    // Starts at 1 so that the 0 seen after the failed call proves the getter writes its output
    // even when there is no clock.
    uint32_t ms = 1;
    EXPECT_FALSE(MissionCliGetClockRemaining(&ms));
    EXPECT_EQ(0u, ms);

    const std::u16string caption = Coded(u"Time left");
    // The third field is the time already passed and the fourth the full length, so 60000 - 10000
    // leaves 50000 ms.
    ASSERT_TRUE(harness.Deliver({384, uintptr_t(caption.c_str()), 0x02, 10000, 60000}));
    ASSERT_TRUE(MissionCliGetClockRemaining(&ms));
    EXPECT_EQ(50000u, ms);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), sink.Heard().back().words);
    // 10000 ms were already gone, and 20000 more make 30000 of 60000 elapsed.
    TimeContextAdvance(20000);
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(30000u, ms);

    // The server saw the same time or more time pass: a running clock is never moved ahead and
    // nothing is told. Less time: taken.
    sink.Clear();
    // 30000 equals the client's own elapsed time and 40000 would drop the remaining time to 20000;
    // both are ignored without a broadcast. The later 25000 is less than the client has counted,
    // so it is taken and the remaining time rises to 35000.
    ASSERT_TRUE(harness.Deliver({383, 30000}));
    ASSERT_TRUE(harness.Deliver({383, 40000}));
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(30000u, ms);
    EXPECT_TRUE(sink.Heard().empty());
    ASSERT_TRUE(harness.Deliver({383, 25000}));
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(35000u, ms);
    EXPECT_EQ(std::vector<uint32_t>{UI_MSG_CLOCK_CHANGED}, HeardIds());

    // Exactly the remaining time passes, then another 5000 ms. The result has to stay at 0, since
    // an unsigned subtraction without a limit would wrap to a huge number.
    TimeContextAdvance(35000);
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(0u, ms);
    TimeContextAdvance(5000);
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(0u, ms);

    // Held: the server's elapsed time stands; corrections take any other value.
    ASSERT_TRUE(harness.Deliver({385, 12000}));
    // Message 385 stopped the clock at 12000 elapsed, so 60000 - 12000 = 48000 stays the answer
    // although 9000 ms go by.
    TimeContextAdvance(9000);
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(48000u, ms);
    // While running, a larger elapsed time was refused. On a held clock the same kind of
    // correction is taken, so the remaining time falls from 48000 to 30000.
    ASSERT_TRUE(harness.Deliver({383, 30000}));
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(30000u, ms);

    sink.Clear();
    const std::u16string second = Coded(u"Hold");
    ASSERT_TRUE(harness.Deliver({386, uintptr_t(second.c_str()), 1}));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), sink.Heard().back().words);
    ASSERT_TRUE(harness.Deliver({384, uintptr_t(u""), 0, 0, 0}));  // count-up, replaces the clock
    // 386 gives the first change. Replacing the clock then reports the old one as stopped before
    // the new one is announced, so a listener that drops its clock on the stop message does not
    // drop the new one.
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CLOCK_CHANGED, UI_MSG_CLOCK_STOPPED, UI_MSG_CLOCK_CHANGED}),
              HeardIds());
    TimeContextAdvance(700);
    // This clock has no length and counts up, so the getter returns the 700 ms that have passed
    // and not a remainder.
    MissionCliGetClockRemaining(&ms);
    EXPECT_EQ(700u, ms);
    ASSERT_TRUE(harness.Deliver({382}));
    EXPECT_FALSE(MissionCliGetClockRemaining(&ms));
    EXPECT_EQ(UI_MSG_CLOCK_STOPPED, sink.Heard().back().id);
    ASSERT_TRUE(harness.Deliver({382}));  // no clock: nothing
    // Changed, stopped, changed, stopped. The second 382 found no clock and added nothing.
    EXPECT_EQ(4u, sink.Heard().size());

    // A caption that is no coded string starts nothing.
    EXPECT_EQ(0u, Errors());
    ASSERT_TRUE(harness.Deliver({384, uintptr_t(u"plain"), 0, 0, 100}));
    EXPECT_EQ(1u, Errors());
    EXPECT_FALSE(MissionCliGetClockRemaining(&ms));
}

TEST_F(MissionPartsTest, ScoreTimersRunHoldAndEmptySlotsReadZero) {
    // A copy of one broadcast. The message holds a pointer to the values, so their fields and
    // texts are taken out inside the callback.
    struct Set {
        uint32_t index, flags, duration, value1;
        std::u16string text1, text2;
    };
    std::vector<Set> sets;
    sink.Listen(UI_MSG_SCORE_TIMER_SET, [&sets](const void* data, Testing::FrameMsgHeard*) {
        MissionScoreTimerSet set;
        std::memcpy(&set, data, sizeof(set));
        sets.push_back({set.index, set.values->flags, set.values->duration, set.values->value1,
                        set.values->text1, set.values->text2});
    });
    sink.Listen(UI_MSG_SCORE_TIMER_REMOVED, 1);
    const std::u16string red = Coded(u"Red");
    // The fields are slot, flags, duration, first text with its value, second text with its value,
    // then two more numbers. Slot 3 is a timed entry of 30000 ms, slot 1 an entry without a time.
    ASSERT_TRUE(
        harness.Deliver({422, 3, 0x02, 30000, uintptr_t(red.c_str()), 11, uintptr_t(u""), 12, 13, 14}));
    ASSERT_TRUE(harness.Deliver({422, 1, 0x00, 0, uintptr_t(u""), 0, uintptr_t(u""), 0, 0, 0}));
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(3u, sets[0].index);
    EXPECT_EQ(0x02u, sets[0].flags);
    EXPECT_EQ(red, sets[0].text1);
    EXPECT_EQ(11u, sets[0].value1);
    EXPECT_EQ(30000u, MissionCliGetScoreTime(3));
    EXPECT_EQ(0u, MissionCliGetScoreTime(1));    // not timed
    EXPECT_EQ(0u, MissionCliGetScoreTime(0));    // never set
    EXPECT_EQ(0u, MissionCliGetScoreTime(200));  // past the table

    TimeContextAdvance(5000);
    EXPECT_EQ(25000u, MissionCliGetScoreTime(3));
    // Starting a timer that already runs must not restart it: the reading stays at 25000 and does
    // not jump back to 30000.
    ASSERT_TRUE(harness.Deliver({424, 3, 0}));  // already running: nothing
    EXPECT_EQ(25000u, MissionCliGetScoreTime(3));
    // 425 holds the timer at the elapsed time it names, 30000 - 8000 = 22000. The 5000 ms that
    // follow do not count.
    ASSERT_TRUE(harness.Deliver({425, 3, 8000}));
    TimeContextAdvance(5000);
    EXPECT_EQ(22000u, MissionCliGetScoreTime(3));
    // Running again goes on from the held 22000, so 2000 ms later 20000 is left. The 0 in this
    // message does not set the elapsed time back.
    ASSERT_TRUE(harness.Deliver({424, 3, 0}));
    TimeContextAdvance(2000);
    EXPECT_EQ(20000u, MissionCliGetScoreTime(3));

    ASSERT_TRUE(harness.Deliver({423, 3}));
    EXPECT_EQ(0u, MissionCliGetScoreTime(3));
    EXPECT_EQ(std::vector<uint32_t>{3}, sink.Heard().back().words);
    // Unlike the progress bar messages, those for an empty timer slot are ignored without an
    // error.
    ASSERT_TRUE(harness.Deliver({424, 9, 0}));  // empty slots: nothing
    ASSERT_TRUE(harness.Deliver({425, 9, 0}));
    EXPECT_EQ(0u, Errors());

    MissionCliReset();
    EXPECT_EQ(0u, MissionCliGetScoreTime(1));
}

// ---- Progress bars ----

TEST_F(MissionPartsTest, ProgressBarsAdvanceWithinZeroAndOne) {
    sink.Listen(UI_MSG_PROGRESS_BAR_ADDED, 1);
    sink.Listen(UI_MSG_PROGRESS_BAR_CHANGED, 1);
    const std::u16string caption = Coded(u"Gate");
    // The two floats are the rate per second and then the starting fraction, so this bar begins at
    // 0.8 and gains 0.5 a second. The value 0xFF is read as a signed byte and comes back as -1.
    ASSERT_TRUE(harness.Deliver({416, 4, uintptr_t(caption.c_str()), uintptr_t(u""), 0xFF, FloatValue(0.5f),
                                 FloatValue(0.8f), 10, 20}));
    ASSERT_TRUE(harness.Deliver(
        {416, 31, uintptr_t(u""), uintptr_t(u""), 5, FloatValue(-2.0f), FloatValue(0.5f), 0, 0}));
    MissionProgressInfo info;
    ASSERT_TRUE(MissionCliGetProgress(4, &info));
    // An empty caption is reported as a null pointer and not as an empty string, so a reader has
    // to test for null before using the text.
    EXPECT_EQ(-1, info.value);
    EXPECT_EQ(caption, info.text1);
    EXPECT_EQ(nullptr, info.text2);
    EXPECT_EQ(10u, info.x);
    EXPECT_EQ(20u, info.y);

    // Bar 4 goes 0.8, 0.9, 1.0 and then stays at 1 through the further full second. Bar 31 starts
    // at 0.5 with rate -2, reaches 0.1 after the first step and is held at 0 from the second on.
    MissionCliAdvanceProgress(0.2f);
    MissionCliAdvanceProgress(0.2f);
    MissionCliGetProgress(4, &info);
    EXPECT_FLOAT_EQ(1.0f, info.fraction);
    MissionCliAdvanceProgress(1.0f);
    MissionCliGetProgress(4, &info);
    EXPECT_EQ(1.0f, info.fraction);
    MissionCliGetProgress(31, &info);
    EXPECT_EQ(0.0f, info.fraction);

    // 418 replaces the numbers and 419 the two texts. The rate is now 0 and the fraction 0.25, and
    // the empty first text clears the old caption.
    ASSERT_TRUE(harness.Deliver({418, 4, 3, FloatValue(0.0f), FloatValue(0.25f), 1, 2}));
    const std::u16string other = Coded(u"Keep");
    ASSERT_TRUE(harness.Deliver({419, 4, uintptr_t(u""), uintptr_t(other.c_str())}));
    MissionCliGetProgress(4, &info);
    EXPECT_EQ(3, info.value);
    EXPECT_EQ(0.25f, info.fraction);
    EXPECT_EQ(nullptr, info.text1);
    EXPECT_EQ(other, info.text2);
    // The advances in between send no broadcast. The interface has to read the moving fraction
    // itself and hears of a bar when it is added or changed by a message.
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_PROGRESS_BAR_ADDED, UI_MSG_PROGRESS_BAR_ADDED,
                                     UI_MSG_PROGRESS_BAR_CHANGED, UI_MSG_PROGRESS_BAR_CHANGED}),
              HeardIds());
    EXPECT_EQ(0u, Errors());
}

// The interface reads the bar while it hears of its removal; afterwards it reads zeros.
TEST_F(MissionPartsTest, RemovedBarIsReadableDuringTheBroadcastOnly) {
    bool readable = false;
    // The callback asks for the bar while the removal is being announced. The client therefore has
    // to broadcast first and clear the slot afterwards; the other order would leave a listener
    // with zeros.
    sink.Listen(UI_MSG_PROGRESS_BAR_REMOVED, [&readable](const void* data, Testing::FrameMsgHeard*) {
        uint32_t id;
        std::memcpy(&id, data, 4);
        MissionProgressInfo info;
        readable = MissionCliGetProgress(id, &info) && info.id == id;
    });
    ASSERT_TRUE(harness.Deliver({416, 7, uintptr_t(u""), uintptr_t(u""), 1, 0, 0, 0, 0}));
    ASSERT_TRUE(harness.Deliver({417, 7}));
    EXPECT_TRUE(readable);
    MissionProgressInfo info;
    // Filled with a pattern beforehand, so that the comparison with a zeroed record shows the
    // getter overwrites the whole output when it fails.
    std::memset(&info, 0xAB, sizeof(info));
    EXPECT_FALSE(MissionCliGetProgress(7, &info));
    const MissionProgressInfo zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &info, sizeof(info)));
}

// What the server may not do is logged and dropped: the bars stay as they were.
TEST_F(MissionPartsTest, BadProgressMessagesAreDropped) {
    // Bar 2 with value 1 is the state the cases must not disturb. Those aimed at an existing bar
    // carry the value 9, so a partly applied message would show.
    ASSERT_TRUE(harness.Deliver({416, 2, uintptr_t(u""), uintptr_t(u""), 1, FloatValue(0.5f), 0, 0, 0}));
    const float nan = std::bit_cast<float>(0x7FC00000u);
    const struct {
        const char* name;
        std::initializer_list<uintptr_t> values;
    } cases[] = {
        {"id 32", {416, 32, uintptr_t(u""), uintptr_t(u""), 1, 0, 0, 0, 0}},
        {"id in use", {416, 2, uintptr_t(u""), uintptr_t(u""), 9, 0, 0, 0, 0}},
        {"rate not finite", {416, 3, uintptr_t(u""), uintptr_t(u""), 1, FloatValue(nan), 0, 0, 0}},
        {"caption not coded", {416, 3, uintptr_t(u"plain"), uintptr_t(u""), 1, 0, 0, 0, 0}},
        {"remove absent", {417, 3}},
        {"update absent", {418, 3, 1, 0, 0, 0, 0}},
        {"update not finite", {418, 2, 9, 0, FloatValue(nan), 0, 0}},
        {"texts absent", {419, 3, uintptr_t(u""), uintptr_t(u"")}},
    };
    // The log is cleared for each case, so exactly one error belongs to exactly one message. Bar 2
    // must still read 1 and bar 3 must not have come into being.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        ASSERT_TRUE(harness.Deliver(c.values));
        EXPECT_EQ(1u, Errors());
        MissionProgressInfo info;
        ASSERT_TRUE(MissionCliGetProgress(2, &info));
        EXPECT_EQ(1, info.value);
        EXPECT_FALSE(MissionCliGetProgress(3, &info));
    }
}

// ---- Feat lists ----

TEST_F(MissionPartsTest, FeatListsKeepRecordsAndAnswerFromTheKeptListForAMinute) {
    sink.Listen(UI_MSG_FEAT_LIST_READY, 2);
    MissionCliRequestFeatList(7, 2);
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(141u, sent[0].id);

    const std::u16string title = Coded(u"Best");
    // The fields are list, value, second key, position, number, text and then a name count
    // followed by that many strings. The next message fills position 2 and leaves position 1
    // empty.
    ASSERT_TRUE(harness.Deliver({402, 7, 5, 2, 0, 1000, uintptr_t(title.c_str()), 3, uintptr_t(u"Ann"),
                                 uintptr_t(u"Bob"), uintptr_t(u"Cy")}));
    ASSERT_TRUE(harness.Deliver({402, 7, 6, 2, 2, 900, uintptr_t(title.c_str()), 0}));
    EXPECT_TRUE(sink.Heard().empty());
    // Records alone announce nothing; the interface is told when the end marker for the same pair
    // of keys, 7 and 2, arrives.
    ASSERT_TRUE(harness.Deliver({403, 7, 2}));
    EXPECT_EQ((std::vector<uint32_t>{7, 2}), sink.Heard().back().words);

    const MissionFeatRecord* first = MissionCliGetFeatRecord(7, 2, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1000u, first->number);
    EXPECT_EQ(5u, first->value);
    EXPECT_EQ(title, first->text);
    ASSERT_EQ(3u, first->nameCount);
    EXPECT_EQ(u"Bob", std::u16string(first->names[1]));
    EXPECT_EQ(u"Cy", std::u16string(first->names[2]));
    for (uint32_t name = 3; name < MISSION_FEAT_NAMES; ++name)
        EXPECT_EQ(nullptr, first->names[name]);
    // Positions are kept as the server sent them and not closed up: 1 was skipped and reads null
    // while 2 is present. A reader must not stop at the first null.
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(7, 2, 1));
    EXPECT_NE(nullptr, MissionCliGetFeatRecord(7, 2, 2));
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(7, 2, 3));
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(7, 3, 0));

    sink.Clear();
    // After 30 seconds the kept list is still fresh, so the request sends nothing and the ready
    // broadcast comes at once. After 61 seconds in all the next request goes to the server again.
    TimeContextAdvance(30000);
    MissionCliRequestFeatList(7, 2);
    EXPECT_TRUE(harness.Sent().empty());
    EXPECT_EQ(1u, sink.Heard().size());
    TimeContextAdvance(31000);
    MissionCliRequestFeatList(7, 2);
    EXPECT_EQ(std::vector<uint32_t>{141}, SentIds());

    // A second end marker: the list is complete and empty.
    ASSERT_TRUE(harness.Deliver({403, 7, 2}));
    // No record came between the two end markers, so the new list is empty and the earlier records
    // must be gone.
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(7, 2, 0));
    // An end marker of an unknown list does nothing.
    sink.Clear();
    ASSERT_TRUE(harness.Deliver({403, 8, 2}));
    EXPECT_TRUE(sink.Heard().empty());

    MissionCliReset();
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(7, 2, 2));
    EXPECT_EQ(0u, Errors());
}

TEST_F(MissionPartsTest, FeatListCountIsCapped) {
    for (uint32_t list = 0; list < MISSION_FEAT_LISTS_MAX; ++list)
        ASSERT_TRUE(harness.Deliver({402, list, 0, 0, 0, 0, uintptr_t(u""), 0}));
    EXPECT_EQ(0u, Errors());
    ASSERT_TRUE(harness.Deliver({402, 999, 0, 0, 0, 0, uintptr_t(u""), 0}));
    EXPECT_EQ(1u, Errors());
    // The list over the limit was dropped and an earlier one was not pushed out for it. The
    // records of list 0 can be read although no end marker was sent.
    EXPECT_EQ(nullptr, MissionCliGetFeatRecord(999, 0, 0));
    EXPECT_NE(nullptr, MissionCliGetFeatRecord(0, 0, 0));
}

// ---- Observer game list ----

TEST_F(MissionPartsTest, ObserveListReplacesOnBatchEndAndRequestsAreSpaced) {
    sink.Listen(UI_MSG_OBSERVE_LIST_CHANGED);
    // The request 10 seconds after the first sends nothing, so a single 143 goes out for the two.
    // At 15 seconds a request is sent again.
    MissionCliRequestObserveList();
    TimeContextAdvance(10000);
    MissionCliRequestObserveList();
    EXPECT_EQ(std::vector<uint32_t>{143}, SentIds());
    EXPECT_EQ(1u, sink.Heard().size());
    TimeContextAdvance(5000);
    MissionCliRequestObserveList();
    EXPECT_EQ(std::vector<uint32_t>{143}, SentIds());

    // After the key come five numbers and the team count, then ten values for each team. In a
    // team's first value bit 0 gives flag0 and bit 1 gives flag1: 0x03 sets both, 0x02 sets just
    // flag1.
    ASSERT_TRUE(harness.Deliver({413,  0xA1,
                                 10,   11,
                                 1,    2,
                                 3,    2,
                                 0x03, 4,
                                 5,    6,
                                 7,    8,
                                 9,    300,
                                 10,   uintptr_t(u"Red"),
                                 0x02, 0,
                                 0,    0,
                                 0,    0,
                                 0,    0,
                                 0,    uintptr_t(u"Blue")}));
    ASSERT_TRUE(
        harness.Deliver({413, 0xB2, 0, 0, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Solo")}));
    EXPECT_EQ(0u, MissionCliGetObservableGameCount());  // pending until the batch ends
    ASSERT_TRUE(harness.Deliver({414}));
    ASSERT_EQ(2u, MissionCliGetObservableGameCount());
    const MissionObservableGame* first = MissionCliGetObservableGame(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0xA1u, first->gameKey);
    EXPECT_EQ(11u, first->value2);
    EXPECT_EQ(1u, first->teams[0].flag0);
    EXPECT_EQ(1u, first->teams[0].flag1);
    EXPECT_EQ(4u, first->teams[0].byte2);
    EXPECT_EQ(300u, first->teams[0].value);
    EXPECT_EQ(10u, first->teams[0].byte9);
    EXPECT_EQ(u"Red", std::u16string(first->teams[0].name));
    EXPECT_EQ(u"Blue", std::u16string(first->teams[1].name));
    EXPECT_EQ(0u, first->teams[1].flag0);
    EXPECT_EQ(1u, first->teams[1].flag1);
    const MissionObservableGame* second = MissionCliFindObservableGame(0xB2);
    // Lookup by key and by position give the same entry, not two copies.
    ASSERT_EQ(MissionCliGetObservableGame(1), second);
    EXPECT_EQ(1u, second->teamCount);
    const MissionObserveTeam zero{};
    // The unused second team has to read as zeros, so nothing left over from a game with two teams
    // can show through.
    EXPECT_EQ(0, std::memcmp(&zero, &second->teams[1], sizeof(zero)));
    EXPECT_EQ(nullptr, MissionCliGetObservableGame(2));

    MissionCliObserveGame(0xB2);
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(142u, sent[0].id);
    // Asking to watch a game that is not in the list is a caller's error and asserts, so the key
    // has to come from the current list.
    EXPECT_ASSERT(MissionCliObserveGame(0xC3), "MissionCliFindObservableGame(gameKey)");

    // An end marker with no entries before it replaces the list with an empty one; it does not
    // keep the old games.
    ASSERT_TRUE(harness.Deliver({414}));
    EXPECT_EQ(0u, MissionCliGetObservableGameCount());
    EXPECT_EQ(nullptr, MissionCliFindObservableGame(0xA1));
    EXPECT_EQ(0u, Errors());
}

// The interface hears the end of a watch request once: from the first map change or list end
// after it, and not from later ones.
TEST_F(MissionPartsTest, ObserveRequestEndsOnceAtTheNextMapOrListEnd) {
    ASSERT_TRUE(harness.Deliver({413, 0xA1, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(harness.Deliver({414}));
    sink.Listen(UI_MSG_OBSERVE_REQUEST_ENDED);
    ASSERT_TRUE(harness.Deliver({414}));
    EXPECT_TRUE(sink.Heard().empty());  // nothing was asked
    // The request is ended once by a list end and once by a map change. The extra 414 after either
    // must not report a second end, so the count stays at 1.
    for (const bool byMap : {false, true}) {
        SCOPED_TRACE(byMap);
        ASSERT_TRUE(harness.Deliver({413, 0xA1, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(harness.Deliver({414}));
        // Cleared before the request, so whatever is counted afterwards belongs to this round.
        sink.Clear();
        MissionCliObserveGame(0xA1);
        EXPECT_TRUE(sink.Heard().empty());
        if (byMap)
            ASSERT_TRUE(harness.Deliver({409, 1, 100, MISSION_MAP_OUTPOST, 1, 0, 0}));
        else
            ASSERT_TRUE(harness.Deliver({414}));
        ASSERT_TRUE(harness.Deliver({414}));
        EXPECT_EQ(1u, sink.Heard().size());
    }
    EXPECT_EQ(0u, Errors());
}

TEST_F(MissionPartsTest, ObserveBatchIsCapped) {
    for (uint32_t i = 0; i < MISSION_OBSERVE_ENTRIES_MAX; ++i)
        ASSERT_TRUE(harness.Deliver({413, i, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(0u, Errors());
    ASSERT_TRUE(harness.Deliver({413, 5000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(1u, Errors());
    ASSERT_TRUE(harness.Deliver({414}));
    EXPECT_EQ(MISSION_OBSERVE_ENTRIES_MAX, MissionCliGetObservableGameCount());
    // The entry over the limit was already refused while the batch was pending, so the end marker
    // cannot bring it in.
    EXPECT_EQ(nullptr, MissionCliFindObservableGame(5000));
}

// ---- Teams and parties ----

uint32_t s_ownParty;

// The first map whose type fits.
uint32_t MapOfType(bool (*fits)(uint32_t type)) {
    // Map ids are looked up in the constant data by type, so the tests do not rest on fixed ids.
    // MISSIONS is returned when nothing fits; it is one past the last id and must not be used as a
    // map.
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (fits(ConstMissionGetClientData(id)->type))
            return id;
    return MISSIONS;
}

// Sets up a game map with three parties on two teams and records chat notices. The own party is 1,
// so token 100 is the own team and token 200 another one.
class MissionTeamsTest : public MissionPartsTest {
protected:
    void SetUp() override {
        MissionPartsTest::SetUp();
        s_ownParty = 1;
        MissionCliSetOwnPartyProc([] { return s_ownParty; });
        // Types 0, 3 and 16 are left out because notices there quote no number, which would change
        // the expected result of notice 16.
        const uint32_t mapId = MapOfType([](uint32_t type) { return type != 0 && type != 3 && type != 16; });
        ASSERT_TRUE(harness.Deliver({409, 1, mapId, MISSION_MAP_GAME, 1, 0, 0}));
        // Parties 1 and 2 share a team; 3 is another team without a number.
        ASSERT_TRUE(harness.Deliver({429, 1, 100, TEAM_PARTY_FLAG_ACCOUNT, 2, 0, uintptr_t(u"Ours")}));
        ASSERT_TRUE(harness.Deliver(
            {429, 2, 100, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE, 2, 0, uintptr_t(u"Allies")}));
        ASSERT_TRUE(harness.Deliver({429, 3, 200, 0, 0, 1, uintptr_t(u"Them")}));
        // Both texts are copied during the broadcast. A missing second text is stored as an empty
        // string, so the cases can expect u"" for it.
        sink.Listen(UI_MSG_CHAT_NOTICE, [this](const void* data, Testing::FrameMsgHeard*) {
            MissionChatNotice notice;
            std::memcpy(&notice, data, sizeof(notice));
            notices.push_back(
                {notice.text, notice.secondText ? std::u16string(notice.secondText) : u"", notice.color});
        });
    }
    void TearDown() override {
        // The proc is taken away before the common teardown, so a later test does not go on using
        // this fixture's own party.
        MissionCliSetOwnPartyProc(nullptr);
        MissionPartsTest::TearDown();
    }
    struct Notice {
        std::u16string text, second;
        uint32_t color;
    };
    std::vector<Notice> notices;
};

TEST_F(MissionTeamsTest, PartiesByIdAndTokenWithTheirDetails) {
    EXPECT_EQ(3u, MissionCliGetParties());
    // The second argument counts the parties of one team from 0. Team 100 has parties 1 and 2, so
    // index 1 finds party 2 and index 2 finds nothing, which reads as 0.
    EXPECT_EQ(2u, MissionCliFindPartyByKey(100, 1));
    EXPECT_EQ(0u, MissionCliFindPartyByKey(100, 2));
    EXPECT_EQ(3u, MissionCliFindPartyByKey(200, 0));
    EXPECT_TRUE(MissionCliValidateTeam(200));
    EXPECT_FALSE(MissionCliValidateTeam(300));
    TArray<uint32_t> tokens;
    MissionCliGetTeamIds(&tokens);
    // Three tokens come back for two teams, so a caller that wants distinct teams has to remove
    // repeats itself.
    ASSERT_EQ(3u, tokens.Count());
    EXPECT_EQ(200u, tokens[2]);
    EXPECT_EQ(MISSION_TEAM_NONE, MissionCliGetPartyTeam(9));
    EXPECT_EQ(1u, MissionCliGetPartyTeam(3));
    EXPECT_EQ(0u, MissionCliGetPartyNumber(9));
    EXPECT_EQ(2u, MissionCliGetPartyNumber(1));

    // Details not sent yet read as 0.
    EXPECT_EQ(0u, MissionCliGetPartyInfoFirst(1));
    EXPECT_EQ(0u, MissionCliGetPartyInfoSecond(2));
    EXPECT_EQ(nullptr, MissionCliGetPartyGuildCape(2));
    ASSERT_TRUE(harness.Deliver({428, 1, 11, 12, uintptr_t(u"Account")}));
    ASSERT_TRUE(
        harness.Deliver({430, 2, 1, 2, 3, 4, 5, 6, 7, 21, 22, uintptr_t(u"Guild"), uintptr_t(u"ABCDE")}));
    EXPECT_EQ(11u, MissionCliGetPartyInfoFirst(1));
    EXPECT_EQ(12u, MissionCliGetPartyInfoSecond(1));
    EXPECT_EQ(21u, MissionCliGetPartyInfoFirst(2));
    EXPECT_EQ(22u, MissionCliGetPartyInfoSecond(2));
    const uint32_t* cape = MissionCliGetPartyGuildCape(2);
    ASSERT_NE(nullptr, cape);
    // The seven numbers after the party id in 430 are the cape, so its last word is 7. The two
    // after them, 21 and 22, are the details read above.
    EXPECT_EQ(7u, cape[6]);

    TArray<char16_t> buffer;
    // The buffer is used again by each call, so the name is copied out before the next one
    // overwrites it.
    const auto name = [&buffer](uint32_t party) {
        return std::u16string(MissionCliGetPartyDisplayName(party, &buffer));
    };
    EXPECT_EQ(std::u16string(TextEncodeId(3)), name(9));
    // The name shown depends on the party's kind: the account name for party 1, guild name and tag
    // for party 2, and the party's own name for party 3. An unknown party reads as text 3.
    EXPECT_EQ(std::u16string(TextEncode(8, TEXT_PARAM_LITERAL1, u"Account", TEXT_PARAM_END)), name(1));
    // The tag keeps four characters.
    EXPECT_EQ(std::u16string(TextEncode(2654, TEXT_PARAM_LITERAL1, u"Guild", TEXT_PARAM_LITERAL2, u"ABCD",
                                        TEXT_PARAM_END)),
              name(2));
    EXPECT_EQ(std::u16string(TextEncode(2656, TEXT_PARAM_LITERAL1, u"Them", TEXT_PARAM_END)), name(3));
    EXPECT_EQ(0u, Errors());

    MissionCliReset();
    EXPECT_FALSE(MissionCliValidateTeam(100));
    // After the reset there is no game map and counting parties asserts, while checking a token
    // just answers false. Callers must know that they are in a game map before asking for the
    // count.
    EXPECT_ASSERT(MissionCliGetParties(), "context->map == MISSION_MAP_GAME");
}

TEST_F(MissionTeamsTest, ServerNamesLoseTheirControlCharactersOnArrival) {
    // Party 3 stands for no account or guild, so its own name is shown; a fresh party 4 for an
    // account, party 2 for a guild.
    ASSERT_TRUE(
        harness.Deliver({429, 4, 300, TEAM_PARTY_FLAG_ACCOUNT, 0, 2, uintptr_t(u"\u0001Pa\u0004rty")}));
    ASSERT_TRUE(harness.Deliver({428, 4, 1, 2, uintptr_t(u"Acc\u0001ount\u0004")}));
    ASSERT_TRUE(harness.Deliver(
        {430, 2, 0, 0, 0, 0, 0, 0, 0, 1, 2, uintptr_t(u"Gu\u0004ild"), uintptr_t(u"\u0001T\u0002G")}));
    TArray<char16_t> buffer;
    // The characters disappear wherever they stand, at the start, inside or at the end, and the
    // rest closes up: the account name arrives as "Acc", U+0001, "ount", U+0004 and is shown as
    // "Account".
    EXPECT_EQ(std::u16string(TextEncode(8, TEXT_PARAM_LITERAL1, u"Account", TEXT_PARAM_END)),
              std::u16string(MissionCliGetPartyDisplayName(4, &buffer)));
    EXPECT_EQ(std::u16string(TextEncode(2654, TEXT_PARAM_LITERAL1, u"Guild", TEXT_PARAM_LITERAL2, u"TG",
                                        TEXT_PARAM_END)),
              std::u16string(MissionCliGetPartyDisplayName(2, &buffer)));
    ASSERT_TRUE(harness.Deliver({429, 5, 400, 0, 0, 1, uintptr_t(u"\u0004\u0001Name\u0003")}));
    EXPECT_EQ(std::u16string(TextEncode(2656, TEXT_PARAM_LITERAL1, u"Name", TEXT_PARAM_END)),
              std::u16string(MissionCliGetPartyDisplayName(5, &buffer)));
    EXPECT_EQ(0u, Errors());
}

TEST_F(MissionTeamsTest, BadPartyMessagesAreDropped) {
    const struct {
        const char* name;
        std::initializer_list<uintptr_t> values;
    } cases[] = {
        {"party id in use", {429, 3, 999, 0, 0, 0, uintptr_t(u"Again")}},
        {"account of no party", {428, 9, 1, 2, uintptr_t(u"x")}},
        {"account of a guild party", {428, 2, 1, 2, uintptr_t(u"x")}},
        {"guild of no party", {430, 9, 0, 0, 0, 0, 0, 0, 0, 1, 2, uintptr_t(u"g"), uintptr_t(u"t")}},
        {"guild of an account party", {430, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, uintptr_t(u"g"), uintptr_t(u"t")}},
    };
    // Details must match the kind of party they are sent for. Each mismatch gives one error, and
    // the checks after the loop show that party 3 kept its token and that no detail was stored for
    // parties 1 and 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        ASSERT_TRUE(harness.Deliver(c.values));
        EXPECT_EQ(1u, Errors());
    }
    EXPECT_EQ(3u, MissionCliGetParties());
    EXPECT_FALSE(MissionCliValidateTeam(999));
    EXPECT_EQ(0u, MissionCliGetPartyInfoFirst(1));
    EXPECT_EQ(0u, MissionCliGetPartyInfoFirst(2));
}

TEST_F(MissionTeamsTest, NoticesByTypeViewerAndTeam) {
    uint32_t teamColor = 0;
    ConstColorGetSecondary(&teamColor, 2);
    // Parties 1 and 2 carry the number 2, which selects the team's name and colour. The team of
    // party 3 has no number, so its name falls back to text 3.
    const std::u16string teamTwo = TextEncodeId(ConstColorGetName(2));
    const std::u16string unknownTeam = TextEncodeId(3);
    const auto plain = [](uint32_t id) { return std::u16string(TextEncodeId(id)); };
    const auto named = [](uint32_t id, const std::u16string& team) {
        return std::u16string(TextEncode(id, TEXT_PARAM_CODED1, team.c_str(), TEXT_PARAM_END));
    };
    const std::u16string number = TextEncode(2652, TEXT_PARAM_NUM1, 42u, TEXT_PARAM_END);
    // Stores the number that notice 16 later quotes as its second text, so it has to arrive before
    // the cases run.
    ASSERT_TRUE(harness.Deliver({391, 42}));
    // An empty text means that no notice is expected. For a player the two main colours depend on
    // type and side: type 2 gives 0xFF00FF00 for the own team, type 11 gives it for the other. An
    // observer has no own side, so the texts name the team and the numbered team uses its own
    // colour.
    const struct {
        uint32_t type, token;
        bool observer;
        std::u16string text, second;
        uint32_t color;
    } cases[] = {
        {0, 200, false, u"", u"", 0},
        {0, 100, false, plain(2628), u"", 0xFFFF0000},
        {2, 100, false, plain(2630), u"", 0xFF00FF00},
        {2, 200, false, plain(2631), u"", 0xFFFF0000},
        {4, 200, false, named(2638, unknownTeam), u"", 0xFFFF0000},
        {6, 100, false, plain(2639), u"", 0xFFFF0000},
        {7, 0, false, plain(2641), u"", 0xFFFFFFFF},
        {11, 100, false, plain(54746), u"", 0xFFFF0000},
        {11, 200, false, plain(54745), u"", 0xFF00FF00},
        {13, 100, false, u"", u"", 0},
        {14, 200, false, plain(2646), plain(2653), 0xFFFFFFFF},
        {16, 100, false, plain(2648), number, 0xFF00FF00},
        {16, 200, false, u"", u"", 0},
        {18, 100, false, u"", u"", 0},
        {2, 300, false, u"", u"", 0},  // a token of no party
        {2, 100, true, named(2632, teamTwo), u"", teamColor},
        {4, 100, true, plain(2636), u"", teamColor},
        {4, 200, true, named(2638, unknownTeam), u"", 0xFF00FF00},
        {12, 200, true, plain(58608), u"", 0xFFFFFFFF},
        {6, 200, true, named(2640, unknownTeam), u"", 0xFF00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " token " << c.token << " observer " << c.observer);
        notices.clear();
        // The flag is set or cleared in every round, so a case never inherits the view of the one
        // before it.
        if (c.observer)
            MissionCliGetContext()->playerFlags |= PLAYER_FLAG_OBSERVER;
        else
            MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        ASSERT_TRUE(harness.Deliver({400, c.type, c.token}));
        if (c.text.empty()) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        ASSERT_EQ(1u, notices.size());
        EXPECT_EQ(c.text, notices[0].text);
        EXPECT_EQ(c.second, notices[0].second);
        EXPECT_EQ(c.color, notices[0].color);
    }
}

// In maps of types 0, 3 and 16 the own team's notices 16 and 17 quote no number.
TEST_F(MissionTeamsTest, NoticeNumberLeftOutInSomeMapTypes) {
    const uint32_t mapId = MapOfType([](uint32_t type) { return type == 0 || type == 3 || type == 16; });
    // Without this check a missing map type would pass MISSIONS on as a map id.
    ASSERT_LT(mapId, MISSIONS);
    ASSERT_TRUE(harness.Deliver({409, 1, mapId, MISSION_MAP_GAME, 1, 0, 0}));
    ASSERT_TRUE(harness.Deliver({400, 17, 100}));
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(std::u16string(TextEncodeId(2650)), notices[0].text);
    EXPECT_EQ(u"", notices[0].second);
}

// ---- Tournaments ----

class MissionTournTest : public MissionPartsTest {
protected:
    // Message 369 or 372: id, kind, name text, f4, f5 (seconds already passed), f6 to f22, state.
    bool Tourn(uint32_t msg, uint32_t id, uint32_t kind, uint32_t start, uint32_t state) {
        // The start goes into f8 as an offset in seconds from now, since f5 is 0. The name is text
        // 100, and 11 and 13 are the round numbers that the notice texts quote later.
        return harness.Deliver(
            {msg, id, kind, 100, 0, 0, 0, 0, start, 0, 0, 11, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, state});
    }
    bool Entrant(uint32_t id, uint32_t kind, uint32_t role) {
        return harness.Deliver({373, id, kind, role, uintptr_t(u"Team")});
    }
};

TEST_F(MissionTournTest, BatchesSwapTablesAndReadersSeeTheOldOneMeanwhile) {
    sink.Listen(UI_MSG_TOURNAMENTS_CHANGED);
    sink.Listen(UI_MSG_PARTY_BATTLE_LIST_CHANGED);
    // Outside a batch a tournament is stored at once and each one is announced by itself.
    ASSERT_TRUE(Tourn(369, 5, 2, 60, 1));
    ASSERT_TRUE(Tourn(369, 2, 2, 60, 1));
    EXPECT_EQ(std::vector<uint32_t>({UI_MSG_TOURNAMENTS_CHANGED, UI_MSG_TOURNAMENTS_CHANGED}), HeardIds());
    // The iterator starts at 0 and the client moves it forward. The walk goes by ascending id, 2
    // before 5, although 5 arrived first, and ends with null.
    uint32_t iterator = 0;
    EXPECT_EQ(2u, MissionCliNextTournament(&iterator)->id);
    EXPECT_EQ(5u, MissionCliNextTournament(&iterator)->id);
    EXPECT_EQ(nullptr, MissionCliNextTournament(&iterator));

    sink.Clear();
    // 367 opens a second table. Until 368 swaps it in, readers go on seeing tournaments 2 and 5,
    // the count stays 2 and nothing is announced.
    ASSERT_TRUE(harness.Deliver({367}));
    ASSERT_TRUE(Tourn(369, 9, 2, 60, 1));
    EXPECT_NE(nullptr, MissionCliGetTournament(5));
    EXPECT_EQ(nullptr, MissionCliGetTournament(9));
    EXPECT_EQ(2u, MissionCliGetTournamentCount());
    EXPECT_TRUE(sink.Heard().empty());
    ASSERT_TRUE(harness.Deliver({368}));
    EXPECT_EQ(nullptr, MissionCliGetTournament(5));
    EXPECT_NE(nullptr, MissionCliGetTournament(9));
    EXPECT_EQ(1u, MissionCliGetTournamentCount());
    EXPECT_EQ(std::vector<uint32_t>({UI_MSG_PARTY_BATTLE_LIST_CHANGED, UI_MSG_TOURNAMENTS_CHANGED}),
              HeardIds());

    // Out of order batch markers and unknown tournaments are logged and dropped.
    EXPECT_EQ(0u, Errors());
    // Five errors in all: an end without a start, a start inside an open batch, and 370, 371 and
    // 372 for the unknown tournament 77. The first start and the second end form a valid empty
    // batch, which removes tournament 9.
    ASSERT_TRUE(harness.Deliver({368}));
    ASSERT_TRUE(harness.Deliver({367}));
    ASSERT_TRUE(harness.Deliver({367}));
    ASSERT_TRUE(harness.Deliver({368}));
    ASSERT_TRUE(harness.Deliver({370, 77}));
    ASSERT_TRUE(harness.Deliver({371, 77}));
    ASSERT_TRUE(Tourn(372, 77, 2, 60, 1));
    EXPECT_EQ(5u, Errors());
    EXPECT_EQ(0u, MissionCliGetTournamentCount());  // the batch held nothing
}

TEST_F(MissionTournTest, EntrantsAndBrackets) {
    ASSERT_TRUE(Tourn(369, 4, 2, 60, 1));
    ASSERT_TRUE(Entrant(4, 3, 1));
    ASSERT_TRUE(Entrant(4, 5, 2));
    // The answer comes from the first entrant, 3, and not from the kind 2 of the tournament
    // itself. It follows the entrant messages below: 8 after 375 and 0 once 374 names 0.
    EXPECT_EQ(3u, MissionCliGetTournamentKind(4));
    ASSERT_TRUE(harness.Deliver({374, 4, 5}));
    EXPECT_EQ(3u, MissionCliGetTournamentKind(4));
    ASSERT_TRUE(harness.Deliver({375, 4, 8, 1, uintptr_t(u"New")}));
    EXPECT_EQ(8u, MissionCliGetTournamentKind(4));
    ASSERT_TRUE(harness.Deliver({374, 4, 0}));
    EXPECT_EQ(0u, MissionCliGetTournamentKind(4));

    sink.Listen(UI_MSG_TOURNAMENT_BRACKET_CHANGED, 2);
    // Entries are sent without naming a tournament. They wait until 377 assigns the whole waiting
    // group to a tournament and bracket, here 4 and 3, and they are numbered from 1 in order of
    // arrival.
    for (uint32_t f1 : {10u, 20u})
        ASSERT_TRUE(harness.Deliver({376,
                                     f1,
                                     uintptr_t(u"Party"),
                                     uintptr_t(u"TAGXY"),
                                     0xFFFF,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0}));
    ASSERT_TRUE(harness.Deliver({377, 4, 3, 6}));
    EXPECT_EQ((std::vector<uint32_t>{4, 3}), sink.Heard().back().words);
    ASSERT_EQ(2u, MissionCliGetBracketEntryCount(4, 3));
    const MissionBracketEntry* second = MissionCliGetBracketEntry(4, 3, 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(20u, second->f1);
    EXPECT_EQ(2u, second->order);
    // The field is 16 bits wide in the message and its 0xFFFF is widened to all ones, which reads
    // as -1 for an opponent.
    EXPECT_EQ(0xFFFFFFFFu, second->f4);
    EXPECT_EQ(u"TAGX", std::u16string(second->tag));
    EXPECT_EQ(0u, MissionCliGetBracketEntryCount(4, 2));

    // Pending entries for an unknown tournament go.
    ASSERT_TRUE(harness.Deliver(
        {376, 30, uintptr_t(u""), uintptr_t(u""), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The unknown tournament uses up the waiting entry. If it stayed, the next 377 would put it
    // into bracket 3; instead that message finds nothing waiting and replaces the two old entries
    // with an empty bracket.
    ASSERT_TRUE(harness.Deliver({377, 99, 0, 0}));
    ASSERT_TRUE(harness.Deliver({377, 4, 3, 6}));
    EXPECT_EQ(0u, MissionCliGetBracketEntryCount(4, 3));

    // Refreshes: too soon answers the wait; stale sends value 0.
    harness.Sent();
    // 1500 ms after the bracket arrived, the call answers that 1500 more are to be waited, which
    // makes 3000 ms between refreshes. Nothing is sent in the meantime.
    TimeContextAdvance(1500);
    EXPECT_EQ(1500u, MissionCliRefreshBracket(4, 3));
    EXPECT_TRUE(harness.Sent().empty());
    TimeContextAdvance(61000);
    EXPECT_EQ(0u, MissionCliRefreshBracket(4, 3));
    std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(150u, sent[0].id);
    EXPECT_EQ(0, sent[0].record[12]);
    // Now just the 3000 ms have passed since the last refresh, so the data is not stale and the
    // request carries 6, the last value of 377, where the stale one carried 0.
    TimeContextAdvance(3000);
    MissionCliRefreshBracket(4, 3);
    sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(6, sent[0].record[12]);
    EXPECT_EQ(0u, MissionCliRefreshBracket(99, 0));
    EXPECT_TRUE(harness.Sent().empty());
}

TEST_F(MissionTournTest, NoticeOnlyInTournamentMapsForQualifyingRolesAndWithdrawn) {
    struct Heard {
        std::u16string text;
        uint32_t kind, id, seconds;
    };
    std::vector<Heard> heard;
    sink.Listen(UI_MSG_TOURNAMENT_NOTICE, [&heard](const void* data, Testing::FrameMsgHeard*) {
        MissionTournamentNotice notice;
        std::memcpy(&notice, data, sizeof(notice));
        heard.push_back({notice.text ? std::u16string(notice.text) : u"", notice.kind, notice.tournamentId,
                         notice.seconds});
    });
    // The entrant has a role that would show a notice, but no tournament map is loaded yet, so
    // nothing may be heard.
    ASSERT_TRUE(Tourn(369, 4, 2, 600, 1));
    ASSERT_TRUE(Entrant(4, 1, 1));
    EXPECT_TRUE(heard.empty());  // no map of type 4 or 15

    uint32_t mapId = MISSIONS;
    for (uint32_t id = 0; id < MISSIONS && mapId == MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == 4)
            mapId = id;
    ASSERT_LT(mapId, MISSIONS);
    ASSERT_TRUE(harness.Deliver({409, 1, mapId, MISSION_MAP_OUTPOST, 1, 0, 0}));
    MissionCliRefreshTournamentNotice();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(4u, heard[0].kind);
    EXPECT_EQ(4u, heard[0].id);
    // The start lies 600 seconds ahead and the clock has not moved, so the notice counts from the
    // full 600.
    EXPECT_EQ(600u, heard[0].seconds);
    TArray<char16_t> name, expected;
    TextEncodeIdToBuffer(&name, 100);
    TextEncodeToBuffer(&expected, 59884, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(expected.Ptr()), heard[0].text);

    // A role outside the mask shows nothing: the notice is withdrawn with zeros.
    ASSERT_TRUE(harness.Deliver({375, 4, 1, 2, uintptr_t(u"Team")}));
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(u"", heard[1].text);
    EXPECT_EQ(0u, heard[1].kind + heard[1].id + heard[1].seconds);

    // State 2 by role and party state; its texts name the rounds, the tournament, the team and the
    // format.
    const std::u16string format = ConstTournamentFormatText({2, 11, 13});
    const auto stateTwo = [&](uint32_t textId) {
        TArray<char16_t> text;
        TextEncodeToBuffer(&text, textId, TEXT_PARAM_NUM1, 11, TEXT_PARAM_NUM2, 13, TEXT_PARAM_CODED1,
                           name.Ptr(), TEXT_PARAM_LITERAL2, u"Team", TEXT_PARAM_CODED3, format.c_str(),
                           TEXT_PARAM_END);
        return std::u16string(text.Ptr());
    };
    // With no party procs set, role 4 in state 2 gives kind 5. Once both procs answer true the
    // same role gives kind 6, and role 1 gives kind 4.
    ASSERT_TRUE(harness.Deliver({375, 4, 1, 4, uintptr_t(u"Team")}));
    ASSERT_TRUE(Tourn(372, 4, 2, 600, 2));
    EXPECT_EQ(5u, heard.back().kind);
    EXPECT_EQ(stateTwo(61782), heard.back().text);
    MissionCliSetTournamentPartyProcs([] { return true; }, [] { return true; });
    // Setting the procs does not update the notice by itself, so it is refreshed by hand here. The
    // entrant and tournament messages refresh it on their own.
    MissionCliRefreshTournamentNotice();
    EXPECT_EQ(6u, heard.back().kind);
    EXPECT_EQ(stateTwo(59885), heard.back().text);
    ASSERT_TRUE(harness.Deliver({375, 4, 1, 1, uintptr_t(u"Team")}));
    EXPECT_EQ(4u, heard.back().kind);
    EXPECT_EQ(stateTwo(63053), heard.back().text);
    MissionCliSetTournamentPartyProcs(nullptr, nullptr);

    // State 3 names the tournament, its format and rounds.
    ASSERT_TRUE(Tourn(372, 4, 2, 600, 3));
    TArray<char16_t> three;
    TextEncodeToBuffer(&three, 59901, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED3, format.c_str(),
                       TEXT_PARAM_NUM1, 11, TEXT_PARAM_NUM2, 13, TEXT_PARAM_END);
    EXPECT_EQ(4u, heard.back().kind);
    EXPECT_EQ(std::u16string(three.Ptr()), heard.back().text);

    // Removing the noticed tournament (its last one) withdraws the notice at once: the notice's
    // button would open a tournament the client no longer has.
    const size_t before = heard.size();
    ASSERT_TRUE(harness.Deliver({370, 4}));
    ASSERT_EQ(before + 1, heard.size());
    EXPECT_EQ(0u, heard.back().id);
    EXPECT_EQ(0u, Errors());
}

// The tournament window's one reading of the record's and the bracket entry's words.
TEST_F(MissionTournTest, TournamentWordsReadAsTheWindowsFields) {
    // 369: id, kind, name, f4, f5 (seconds passed), f6, f7, start offset, f9-f13, f14-f18, f19, f21,
    // f20, f22, state.
    ASSERT_TRUE(harness.Deliver(
        {369, 6, 2, 300, 400, 50, 1000, 2000, 150, 1, 3, 8, 2, 9, 4, 5, 6, 7, 0, 1, 0, 0, 0, 1}));
    ASSERT_TRUE(Entrant(6, 3, 1));
    const MissionTournamentInfo info = MissionTournamentGetInfo(*MissionCliGetTournament(6));
    EXPECT_EQ(6u, info.tournamentId);
    EXPECT_EQ(1u, info.type);
    EXPECT_EQ(300u, info.nameTextId);
    EXPECT_EQ(400u, info.descriptionTextId);
    // 50 seconds had passed when the message was made and the start offset is 150, so the start
    // lies 100 seconds ahead. The subtraction moves it from Unix time to a base 978307200 seconds
    // later; secondTime and thirdTime are passed on as sent.
    EXPECT_EQ(TimeGetUnix() - 50 + 150 - 978307200u, info.startTime);
    EXPECT_EQ(1000u, info.secondTime);
    EXPECT_EQ(2000u, info.thirdTime);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 8, 2, 9, 4, 5, 6, 7}),
              (std::vector<uint32_t>{info.stage, info.stageCount, info.figureA, info.period, info.figureB,
                                     info.instanceCount, info.figureC, info.ticketCount, info.ticketType}));
    // This is the 3 given by the entrant message. A tournament the client does not know reads as
    // 0.
    EXPECT_EQ(3u, MissionCliGetTournamentOwnInstance(6));
    EXPECT_EQ(0u, MissionCliGetTournamentOwnInstance(7));

    // 376: f1, name, tag, f4 (opponent), f5 (active), f6-f11, f12-f17 (by the entry's order of
    // fields), f18 rating, f19 seed, f20 result.
    ASSERT_TRUE(harness.Deliver({376,
                                 1,
                                 uintptr_t(u"Reds"),
                                 uintptr_t(u"RD"),
                                 0xFFFF,
                                 1,
                                 10,
                                 11,
                                 12,
                                 13,
                                 14,
                                 15,
                                 20,
                                 21,
                                 22,
                                 23,
                                 24,
                                 25,
                                 1500,
                                 3,
                                 7}));
    ASSERT_TRUE(harness.Deliver({377, 6, 2, 0}));
    const MissionTournamentParty party = MissionBracketEntryGetParty(*MissionCliGetBracketEntry(6, 2, 0));
    EXPECT_EQ(u"Reds", std::u16string(party.name));
    EXPECT_EQ(u"RD", std::u16string(party.tag));
    EXPECT_EQ(-1, party.opponent);
    EXPECT_EQ(1u, party.active);
    EXPECT_EQ(1500u, party.rating);
    EXPECT_EQ(3u, party.seed);
    EXPECT_EQ(7u, party.result);
    const MissionBracketEntry& e = *MissionCliGetBracketEntry(6, 2, 0);
    const uint32_t words[12] = {e.f6,  e.f7,  e.f8,  e.f9,  e.f10, e.f11,
                                e.f12, e.f13, e.f14, e.f15, e.f16, e.f17};
    // The twelve fields fill two rows of six: i = 7 compares f13 with stats[1][1]. The comparison
    // is against the stored entry and not the numbers sent, so it checks just the mapping from
    // entry to party.
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(words[i], party.stats[i / 6][i % 6]) << i;
    EXPECT_EQ(0u, Errors());
}

}  // namespace missionpartstest
