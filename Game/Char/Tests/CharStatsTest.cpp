// Stats with their deferred announcement, faction values, visibility flags, titles and tiers, fed
// through the receive rows.
#include "Game/Char/Tests/CharRecvWorld.h"

#include <algorithm>

namespace CharStatsTest_ {

using CharTest::Rec;

// Server records go in through Deliver and results are read from the getters, the sink and the
// view. Both notices are registered without a word count, so their data value itself is the stat
// or title index.
class CharStatsTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        sink.Listen(UI_MSG_STAT_CHANGED);
        sink.Listen(UI_MSG_TITLE_CHANGED);
    }
    // The record carries the whole stat table, so values left out are sent as 0 and overwrite what
    // was there.
    void Stats(const std::vector<uint32_t>& values) {
        Rec rec(233);
        for (uint32_t i = 0; i < CHAR_STATS; ++i)
            rec.D(i < values.size() ? values[i] : 0);
        Deliver(rec);
    }
    // A negative amount travels as its unsigned bit pattern, so -2 is sent as 0xFFFFFFFE and
    // lowers the stat when added.
    void Gain(uint32_t stat, int32_t amount) { Deliver(Rec(238).D(stat).D(uint32_t(amount))); }
    // The stats announced, in order.
    std::vector<uintptr_t> Announced() {
        // Reading clears the whole sink, including notices of other kinds, so a second call
        // reports just what came after the first.
        std::vector<uintptr_t> stats;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            if (heard.id == UI_MSG_STAT_CHANGED)
                stats.push_back(heard.data);
        sink.Clear();
        return stats;
    }
    // Take empties the view's call list, so calls with another prefix are lost to later checks.
    std::vector<std::string> ViewCalls(const std::string& prefix) {
        std::vector<std::string> calls = view.Take();
        std::erase_if(calls, [&](const std::string& call) { return call.rfind(prefix, 0) != 0; });
        return calls;
    }
};

TEST_F(CharStatsTest, TheFirstFillIsSilentAndLaterChangesAreAnnounced) {
    Stats({1, 2, 3});
    EXPECT_TRUE(Announced().empty());
    Stats({1, 5, 3, 4});
    // Silence goes by stat, not by record: stat 1 moves from 2 to 5 and is announced, while stat 3
    // moves from 0 to 4 and is not.
    EXPECT_EQ((std::vector<uintptr_t>{1}), Announced());
    EXPECT_EQ(5u, CharCliStatGet(1));
    EXPECT_EQ(4u, CharCliStatGet(3));
    EXPECT_ASSERT(CharCliStatGet(CHAR_STATS), "stat < arrsize(context->stat)");
}

TEST_F(CharStatsTest, GainsShowAtOnceAndAreAnnouncedOnceAfterTheQueuedActions) {
    Controlled(31, 2, 100, 100);
    Stats({10, 10, 0, 10});
    view.queueDeferred = true;
    // Drops the calls made while setting up the character, so that the gains alone are compared
    // below.
    view.Take();
    Gain(0, 50);
    Gain(0, 25);
    Gain(3, 7);
    Gain(3, -2);
    // Shown on the character: the stat 0 gains and the faction 1 gain, not the negative one.
    EXPECT_EQ((std::vector<std::string>{"AvCharShowGain 31 50", "AvCharShowGain 31 25",
                                        "AvCharShowFactionGain 31 1 7"}),
              ViewCalls("AvCharShow"));
    EXPECT_EQ(10u, CharCliStatGet(0));
    // Four gains share one pending step. It applies their sums, 10 + 50 + 25 = 85 and 10 + 7 - 2 =
    // 15, and announces each changed stat once.
    EXPECT_EQ(1u, CharCliStatPending());
    EXPECT_TRUE(Announced().empty());
    ASSERT_EQ(1u, view.RunDeferred());
    EXPECT_EQ((std::vector<uintptr_t>{0, 3}), Announced());
    EXPECT_EQ(85u, CharCliStatGet(0));
    EXPECT_EQ(15u, CharCliStatGet(3));
    EXPECT_EQ(0u, CharCliStatPending());
}

TEST_F(CharStatsTest, StatNineAddsAChatLineWithItsCap) {
    struct Case {
        uint32_t value;
        uint32_t cap;
    };
    // The cap is the largest multiple of 5 strictly below the value, but at least 5: 16 gives 15,
    // while 15 itself gives 10.
    const Case cases[] = {{16, 15}, {20, 15}, {10, 5}, {0, 5}, {11, 10}, {15, 10}};
    Stats({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Stats({0, 0, 0, 0, 0, 0, 0, 0, 0, 100});
        // Cleared after the refill to 100, so that the one line counted comes from the gain. For
        // 16 the gain is -84, and the text shows the resulting value rather than the change.
        view.commTexts.clear();
        Gain(9, int32_t(c.value) - 100);
        ASSERT_EQ(1u, view.commTexts.size());
        EXPECT_EQ(std::u16string(TextEncode(CHAR_TEXT_STAT9, TEXT_PARAM_NUM1, c.value, TEXT_PARAM_NUM2, c.cap,
                                            TEXT_PARAM_END)),
                  view.commTexts[0]);
    }
}

TEST_F(CharStatsTest, AnAnnouncementAfterTheResetDoesNothing) {
    view.queueDeferred = true;
    Stats({1});
    Gain(0, 5);
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliStatPending());
    // The reset empties the pending gains but cannot recall the queued step, which still runs and
    // must cope with finding nothing.
    EXPECT_EQ(1u, view.RunDeferred());
    EXPECT_TRUE(Announced().empty());
    EXPECT_EQ(0u, CharCliStatGet(0));
    // A stat past the table is refused.
    const size_t errors = Errors();
    Gain(CHAR_STATS, 1);
    EXPECT_EQ(errors + 1, Errors());
    // The refused gain queues no step, although its record was delivered normally.
    EXPECT_EQ(0u, view.RunDeferred());
}

TEST_F(CharStatsTest, FactionsAndVisibilityFlags) {
    for (uint32_t id : {UI_MSG_FACTION_0, UI_MSG_FACTION_1, UI_MSG_FACTION_2, UI_MSG_FACTION_3})
        sink.Listen(id);
    sink.Listen(UI_MSG_STAT_VIS_FLAGS, 2);
    // Records 234 to 237 carry factions 0 to 3, and the differing values would expose a mix-up
    // between them.
    for (uint32_t faction = 0; faction < CHAR_FACTIONS; ++faction)
        Deliver(Rec(234 + faction).D(100 + faction));
    for (uint32_t faction = 0; faction < CHAR_FACTIONS; ++faction)
        EXPECT_EQ(100 + faction, CharCliGetFactionValue(faction));
    ASSERT_EQ(4u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_FACTION_3, sink.Heard()[3].id);
    sink.Clear();

    // With the stats still at 0 the result is 4, which is no faction index; the faction values
    // just delivered play no part. Below, stat 1 stands for faction 0 and stat 3 for faction 1,
    // and the larger wins.
    EXPECT_EQ(4u, CharCliFactionCompare());
    Stats({0, 5, 0, 6});
    EXPECT_EQ(1u, CharCliFactionCompare());
    Stats({0, 7, 0, 6});
    EXPECT_EQ(0u, CharCliFactionCompare());
    sink.Clear();

    Deliver(Rec(239).D(0xA0).D(0xFF));
    // The second word is a mask of the bits to replace: 0xA0 loses bit 5, gains bit 0 and keeps
    // bit 7, giving 0x81. The notice carries the mask first and then the new flags.
    Deliver(Rec(239).D(0x01).D(0x21));
    EXPECT_EQ(0x81u, CharCliGetCharFlags());
    EXPECT_EQ(1u, CharCliStatVisGet(7));
    EXPECT_EQ(0u, CharCliStatVisGet(5));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{0x21, 0x81}), sink.Heard()[1].words);
    EXPECT_ASSERT(CharCliStatVisGet(CHAR_STATS_VIS), "vis < CHAR_STATS_VIS");
}

TEST_F(CharStatsTest, TitlesTakePointsOnlyOnceFormattedAndTiersSurviveTheReset) {
    Deliver(Rec(245).D(2).D(50));
    Rec title(246);
    title.D(5);
    // Word 1 is the points field and starts at 0, so the 70 seen later can come only from the
    // points record; the other words differ to show a swapped field.
    for (uint32_t word = 0; word < 9; ++word)
        title.D(word == 1 ? 0 : 10 + word);
    Deliver(title.S(u"name", 8).S(u"fmt", 8));
    // Title 2 lies in the grown table but has no format: its points are ignored.
    Deliver(Rec(245).D(2).D(50));
    Deliver(Rec(245).D(9).D(50));
    EXPECT_EQ(0u, CharCliTitleGetPoints(2));
    uint32_t index = 0;
    // Title 5 has its format but no points yet, so the enumeration passes over it until the next
    // record gives it 70.
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliTitleEnum(&index));
    Deliver(Rec(245).D(5).D(70));
    index = 0;
    EXPECT_EQ(5u, CharCliTitleEnum(&index));
    const CharTitle record = CharCliTitleGet(5);
    EXPECT_EQ((std::vector<uint32_t>{10, 70, 12, 13, 14, 15, 16, 17, 18}),
              (std::vector<uint32_t>{record.flags, record.points, record.currentTier, record.tierStart,
                                     record.value, record.nextTier, record.nextPoints, record.scale,
                                     record.finalTier}));
    EXPECT_EQ(u"name", std::u16string(CharCliTitleGetName(5)));
    EXPECT_EQ(u"fmt", std::u16string(CharCliTitleGetFormat(5)));
    std::vector<uintptr_t> titles;
    for (const Testing::FrameMsgHeard& heard : sink.Heard())
        titles.push_back(heard.data);
    // One notice is for the format and one for the points; the ignored records for titles 2 and 9
    // announce nothing.
    EXPECT_EQ((std::vector<uintptr_t>{5, 5}), titles);
    EXPECT_ASSERT(CharCliTitleGet(6), "index < m_count");

    Deliver(Rec(243).D(3).D(1).D(47).S(std::u16string(TextEncodeId(700)), 8));
    const CharTitleTier tier = CharCliTitleTierGet(3);
    EXPECT_EQ(1u, tier.flags);
    EXPECT_EQ(47u, tier.value);
    // Flag 1 shows the value in tenths, so 47 becomes 4 and 7; without the flag it stays the whole
    // number 47.
    EXPECT_EQ(std::u16string(TextEncode(CHAR_TEXT_TITLE_DECIMAL, TEXT_PARAM_NUM1, 4u, TEXT_PARAM_NUM2, 7u,
                                        TEXT_PARAM_END)),
              std::u16string(CharCliTitleFormatValue(1, 47)));
    EXPECT_EQ(std::u16string(TextEncode(CHAR_TEXT_NUMBER, TEXT_PARAM_NUM1, 47u, TEXT_PARAM_END)),
              std::u16string(CharCliTitleFormatValue(0, 47)));
    EXPECT_EQ(std::u16string(TextEncodeId(700)), std::u16string(CharCliTitleTierGetName(3, 0, 0)));
    EXPECT_TRUE(TextValidateCoded(CharCliTitleTierGetName(3, 1, 1)));
    // A name that is no coded text (the server's to send) names nothing rather than asserting.
    Deliver(Rec(243).D(4).D(0).D(2).S(u"II", 8));
    EXPECT_EQ(std::u16string(TextEncodeId(TEXT_ID_EMPTY)), std::u16string(CharCliTitleTierGetName(4, 0, 0)));
    EXPECT_TRUE(TextValidateCoded(CharCliTitleTierGetName(4, 0, 1)));
    // Tiers named before they arrive, or never sent, read as unknown without asserting.
    CharTitleTier found{};
    EXPECT_TRUE(CharCliTitleTierFind(3, &found));
    EXPECT_EQ(47u, found.value);
    for (uint32_t unknown : {5u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(CharCliTitleTierFind(unknown, &found)) << unknown;
        // The struct still held tier 3's value of 47, so 0 here shows that a failed lookup clears
        // its output.
        EXPECT_EQ(0u, found.value);
        EXPECT_EQ(nullptr, found.name);
    }

    const size_t errors = Errors();
    Deliver(Rec(243).D(CHAR_MAX_TITLE_TIER).D(0).D(0).S(u"", 8));
    Deliver(Rec(246).D(CHAR_MAX_TITLE_ID).D(0).D(0).D(0).D(0).D(0).D(0).D(0).D(0).D(0).S(u"", 8).S(u"", 8));
    EXPECT_EQ(errors + 2, Errors());

    CharCliContextReset();
    EXPECT_EQ(0u, CharCliTitleGetPoints(5));
    // The reset wipes the title points but keeps the tier table.
    EXPECT_EQ(47u, CharCliTitleTierGet(3).value);
}

}  // namespace CharStatsTest_
