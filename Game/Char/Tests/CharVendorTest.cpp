// Vendor windows, the accumulated lists and the small values the server sets, through the
// receive rows.
#include "Game/Char/Tests/CharRecvWorld.h"

namespace CharVendorTest_ {

using CharTest::Bits;
using CharTest::Rec;

// Feeds hand-built server messages to the character client and checks what it tells the interface.
// SetUp registers listeners that flatten each notice into a vector of words, so a test can compare
// a whole notice with one literal. A test delivers records, some of which only fill lists that a
// later message hands over, then reads the result through Only() or the getters. Because client
// state carries over from one delivery to the next, the order of deliveries within a test matters.
class CharVendorTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        sink.Listen(UI_MSG_VENDOR_WINDOW, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* n = static_cast<const CharVendorNotice*>(data);
            // Fixes the layout the expected vectors rely on: nine leading words, with the float as
            // its bit pattern at index 7 and the count at index 8, then the values, then `last`. A
            // notice without values therefore flattens to ten words.
            heard->words = {n->type,     n->vendorAgent, n->third,   n->vendorOpen, n->words[0],
                            n->words[1], n->words[2],    Bits(n->f), n->count};
            // 203 hands pairs, the others single values.
            const uint32_t values = n->type == 10 ? 2 * n->count : n->count;
            // For type 10 the count is a number of pairs, so a count of 2 reads four values.
            for (uint32_t i = 0; i < values; ++i)
                heard->words.push_back(n->values[i]);
            heard->words.push_back(n->last);
            // A null text is recorded as an empty string, so the two cannot be told apart in the
            // tests.
            heard->text = n->text ? Testing::CopyWideText(n->text) : u"";
        });
        // Each list is written after its own length, which keeps the boundary visible: {5, 4, 1,
        // 2, 3, 4, 0} is kind 5, four values, then an empty second list.
        const auto lists = [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* n = static_cast<const CharListsNotice*>(data);
            heard->words = {n->kind, n->count0};
            heard->words.insert(heard->words.end(), n->values0, n->values0 + n->count0);
            heard->words.push_back(n->count1);
            heard->words.insert(heard->words.end(), n->values1, n->values1 + n->count1);
        };
        for (uint32_t id : {UI_MSG_LISTS_ONE, UI_MSG_LISTS_PAIRS, UI_MSG_LISTS_REVERSED, UI_MSG_LISTS_BOTH})
            sink.Listen(id, lists);
    }
    void List0(const std::vector<uint32_t>& values) { Deliver(Rec(215).L(values, 8)); }
    // Expects exactly one message since the last clear, copies its words and empties the sink, so
    // each step starts from silence. It uses EXPECT because gtest's ASSERT macros need a function
    // returning void, hence the fallback to an empty vector. Anything else wanted from the
    // message, such as its text, must be read before this call.
    std::vector<uint32_t> Only() {
        EXPECT_EQ(1u, sink.Heard().size());
        std::vector<uint32_t> words = sink.Heard().empty() ? std::vector<uint32_t>{} : sink.Heard()[0].words;
        sink.Clear();
        return words;
    }
};

TEST_F(CharVendorTest, AVendorNoticeCarriesTheOpeningOnceThenClearsIt) {
    Controlled(31, 2, 100, 100);
    ASSERT_TRUE(Add(40, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));
    Deliver(Rec(196).D(40));
    EXPECT_EQ(40u, CharCliGetVendorAgent());
    EXPECT_EQ(1u, CharCliGetVendorOpen());
    // Types 205 and 203 do not know leave the opening for the next notice.
    Deliver(Rec(205).D(11).D(1).D(2).D(3));
    // Gives the refused 203 a value it could have carried. The 5 does not leak into later notices:
    // the 202 below lists only 4 and 5 from its own fill.
    List0({5});
    Deliver(Rec(203).D(4));
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_EQ(1u, CharCliGetVendorOpen());

    Deliver(Rec(195).D(7).D(8));
    EXPECT_EQ((std::vector<uint32_t>{7, 40, 8, 1, 0, 0, 0, 0, 0, 0}), Only());
    // The opening word at index 3 is now 0, because the notice before this one used it up.
    Deliver(Rec(200).D(7).D(8).D(9));
    EXPECT_EQ((std::vector<uint32_t>{7, 40, 0, 0, 8, 9, 0, 0, 0, 0}), Only());
    Deliver(Rec(201).D(7).D(3));
    EXPECT_EQ((std::vector<uint32_t>{7, 40, 0, 0, 3, 0, 0, 0, 0, 0}), Only());
    Deliver(Rec(205).D(12).D(1).D(2).D(3));
    EXPECT_EQ((std::vector<uint32_t>{12, 40, 0, 0, 1, 2, 3, 0, 0, 0}), Only());
    // Same input as type 12, but type 13 passes on only the first two words and leaves the third
    // 0.
    Deliver(Rec(205).D(13).D(1).D(2).D(3));
    EXPECT_EQ((std::vector<uint32_t>{13, 40, 0, 0, 1, 2, 0, 0, 0, 0}), Only());
    Deliver(Rec(199).D(7).D(8).L({4, 5}, 16));
    EXPECT_EQ((std::vector<uint32_t>{7, 40, 8, 0, 0, 0, 0, 0, 2, 4, 5, 0}), Only());
    List0({4, 5});
    Deliver(Rec(202).D(7).F(2.5f));
    EXPECT_EQ((std::vector<uint32_t>{7, 40, 0, 0, 0, 0, 0, Bits(2.5f), 2, 4, 5, 0}), Only());
    // 203 splits each value into its low 31 bits and its top bit.
    List0({0x80000005, 7});
    Deliver(Rec(203).D(10));
    EXPECT_EQ((std::vector<uint32_t>{10, 40, 0, 0, 0, 0, 0, 0, 2, 5, 1, 7, 0, 0}), Only());

    // The vendor outlives the game.
    CharCliContextReset();
    EXPECT_EQ(40u, CharCliGetVendorAgent());
}

TEST_F(CharVendorTest, VendorTextHandsTheFirstValueLastAndNeedsOne) {
    // Agent 0 still counts as an opening: the first notice below has 0 for the agent and 1 for the
    // opening.
    Deliver(Rec(196).D(0));
    List0({9});
    Deliver(Rec(197).D(3).S(u"offer", 122));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(u"offer", sink.Heard()[0].text);
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0, 1, 0, 0, 0, Bits(1.0f), 0, 9}), Only());
    // The first value, 9, moves to the last word, so the count is 2 and covers only 10 and 11.
    List0({9, 10, 11});
    Deliver(Rec(197).D(3).S(u"", 122));
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0, 0, 0, 0, 0, Bits(1.0f), 2, 10, 11, 9}), Only());
    // With an empty list the message is refused.
    const size_t errors = Errors();
    Deliver(Rec(197).D(3).S(u"", 122));
    EXPECT_EQ(errors + 1, Errors());
    EXPECT_TRUE(sink.Heard().empty());
}

TEST_F(CharVendorTest, AccumulatedListsAreHandedOverAndEmptied) {
    // Three different messages add to one list in order of arrival; 133 hands over all four
    // values, and the repeat finds nothing left.
    Deliver(Rec(132).L({1, 2}, 16));
    Deliver(Rec(215).L({3}, 8));
    Deliver(Rec(224).D(1).L({4}, 16));
    Deliver(Rec(133).D(5));
    EXPECT_EQ((std::vector<uint32_t>{5, 4, 1, 2, 3, 4, 0}), Only());
    Deliver(Rec(133).D(5));
    EXPECT_EQ((std::vector<uint32_t>{5, 0, 0}), Only());

    // Unequal lists are refused and kept.
    Deliver(Rec(216).L({6}, 4));
    const size_t errors = Errors();
    Deliver(Rec(134).D(2));
    EXPECT_EQ(errors + 1, Errors());
    EXPECT_TRUE(sink.Heard().empty());
    Deliver(Rec(224).D(0).L({7}, 16));
    Deliver(Rec(134).D(2));
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 7, 1, 6}), Only());

    // 249 and 224 with a leading 2 both end up in the notice's second list, whereas 215 fills the
    // first.
    Deliver(Rec(249).L({8, 9}, 16));
    Deliver(Rec(224).D(2).L({10}, 16));
    Deliver(Rec(215).L({11}, 8));
    Deliver(Rec(212));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 11, 3, 8, 9, 10}), Only());
    Deliver(Rec(215).L({12}, 8));
    Deliver(Rec(225).D(4));
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 12, 0}), Only());
}

TEST_F(CharVendorTest, EffectValuesKeepOneEntryPerIdAndGoWithTheAgent) {
    sink.Listen(UI_MSG_EFFECT_VALUE, 2);
    Deliver(Rec(147).D(5).D(1));
    Deliver(Rec(147).D(6).D(2));
    Deliver(Rec(147).D(5).D(3));
    EXPECT_EQ(3u, CharCliEffectValueGet(5));
    EXPECT_EQ(2u, CharCliEffectValueGet(6));
    Deliver(Rec(248).D(5));
    EXPECT_EQ(0u, CharCliEffectValueGet(5));
    EXPECT_EQ(2u, CharCliEffectValueGet(6));
    // Three messages for two ids: replacing the value of id 5 is announced like a new one, while
    // the removal by 248 adds nothing here.
    ASSERT_EQ(3u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{5, 3}), sink.Heard()[2].words);

    Deliver(Rec(252).D(7).D(8));
    EXPECT_EQ(7u, CharCliEffectPairGetA());
    EXPECT_EQ(8u, CharCliEffectPairGetValue());
    // Unlike the vendor agent, the effect values and the pair do not survive a context reset.
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliEffectValueGet(6));
    EXPECT_EQ(0u, CharCliEffectPairGetA());
}

TEST_F(CharVendorTest, SmallValuesAndAFileRequestedOnce) {
    sink.Listen(UI_MSG_PARTY_TARGET, 4);
    sink.Listen(UI_MSG_PARTY_READY, 1);
    Deliver(Rec(103).F(3).F(4).D(2));
    uint32_t target[4];
    CharCliGetPartyTarget(target);
    EXPECT_EQ((std::vector<uint32_t>{Bits(3), Bits(4), 2, 0}), std::vector<uint32_t>(target, target + 4));
    Deliver(Rec(112).D(6));
    Deliver(Rec(124).D(9));
    EXPECT_EQ(6u, CharCliGetPartyReadyValue());
    EXPECT_EQ(9u, CharCliGetSummaryValue());
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{Bits(3), Bits(4), 2, 0}), sink.Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{6}), sink.Heard()[1].words);

    // Drops the view calls recorded so far, so that only the downloads are compared.
    view.Take();
    Deliver(Rec(106).D(700));
    Deliver(Rec(106).D(600));
    // Another id was requested in between, so this shows that earlier requests are remembered, not
    // just the latest one.
    Deliver(Rec(106).D(700));
    EXPECT_EQ((std::vector<std::string>{"download 700 20", "download 600 20"}), view.Take());
}

TEST_F(CharVendorTest, RewardsScoresAnimationsAndHeroUnlocks) {
    sink.Listen(UI_MSG_QUEST_COMPLETE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharRewardNotice*>(data);
        heard->words = {n->count, n->a};
        for (uint32_t i = 0; i < n->count; ++i)
            heard->words.insert(heard->words.end(), n->entries[i].words, n->entries[i].words + 8);
        heard->text = Testing::CopyWideText(n->text);
    });
    Deliver(Rec(152).D(1).D(2).D(3).D(4));
    Deliver(Rec(151).D(9).S(u"done", 128));
    // The first 151 took the reward entry with it, so this one reports a count of 0.
    Deliver(Rec(151).D(9).S(u"", 128));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{1, 9, 1, 2, 3, 4, 0, 0, 0, 0}), sink.Heard()[0].words);
    EXPECT_EQ(u"done", sink.Heard()[0].text);
    EXPECT_EQ((std::vector<uint32_t>{0, 9}), sink.Heard()[1].words);
    sink.Clear();

    // Score values go to the score module whole, then slice by slice.
    sink.Listen(UI_MSG_SCORE_SET);
    sink.Listen(UI_MSG_SCORE_SLICE, 1);
    // The two deliveries add up to six words, which 193 sets as two slices. 194 then appends three
    // more words at index 2, the next free one, giving three slices.
    Deliver(Rec(191).L({1, 2, 3}, 64));
    Deliver(Rec(191).L({4, 5, 6}, 64));
    Deliver(Rec(193).D(2).D(1));
    EXPECT_EQ(2u, CharCliScoreSliceCount());
    Deliver(Rec(191).L({7, 8, 9}, 64));
    Deliver(Rec(194).D(2).D(1));
    EXPECT_EQ(3u, CharCliScoreSliceCount());
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{3}), sink.Heard()[1].words);
    sink.Clear();
    // Refused messages (a slice out of order, words that do not fit) change nothing and tell nobody.
    Deliver(Rec(191).L({7, 8, 9}, 64));
    // With three slices held, the next index would be 3, so 5 is refused.
    Deliver(Rec(194).D(5).D(1));
    Deliver(Rec(191).L({7, 8}, 64));
    Deliver(Rec(193).D(1).D(1));
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_EQ(3u, CharCliScoreSliceCount());

    sink.Listen(UI_MSG_ANIM_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharAnimInfo*>(data);
        heard->words = {n->value};
        heard->text = Testing::CopyWideText(n->name);
    });
    sink.Listen(UI_MSG_ANIMS_CLEARED);
    sink.Listen(UI_MSG_CHAR_CONTROL_RESET);
    Deliver(Rec(185).S(u"dance", 128).D(3));
    Deliver(Rec(185).S(u"wave", 128).D(4));
    // The index is the enumeration's cursor: each successful call moves it on, and the call past
    // the end returns 0 and nulls the name. It must be set back to 0 before walking the list
    // again.
    uint32_t index = 0;
    CharAnimInfo anim{};
    ASSERT_EQ(1u, CharCliAnimEnum(&index, &anim));
    EXPECT_EQ(u"dance", std::u16string(anim.name));
    ASSERT_EQ(1u, CharCliAnimEnum(&index, &anim));
    EXPECT_EQ(4u, anim.value);
    EXPECT_EQ(0u, CharCliAnimEnum(&index, &anim));
    EXPECT_EQ(nullptr, anim.name);
    Deliver(Rec(186));
    Deliver(Rec(185).S(u"sit", 128).D(5));
    // 171 also empties the animation list, but the ids below show it announced as a control reset
    // and not as a second clearing.
    Deliver(Rec(171));
    index = 0;
    EXPECT_EQ(0u, CharCliAnimEnum(&index, &anim));
    std::vector<uint32_t> ids;
    for (const Testing::FrameMsgHeard& heard : sink.Heard())
        ids.push_back(heard.id);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_ANIM_ADDED, UI_MSG_ANIM_ADDED, UI_MSG_ANIMS_CLEARED,
                                     UI_MSG_ANIM_ADDED, UI_MSG_CHAR_CONTROL_RESET}),
              ids);
    sink.Clear();

    // 120: each group becomes 39 words: 0 = a, 2 = 20, 3 = b, 5 = c, 6 = d, 17 = 2 when e is set.
    sink.Listen(UI_MSG_HERO_UNLOCKS, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharUnlockNotice*>(data);
        heard->words = {n->a, n->count};
        heard->words.insert(heard->words.end(), n->entries, n->entries + n->count * CHAR_HERO_UNLOCK_WORDS);
    });
    // The padding figure is 4 * (3 + 32 * 5) = 652 bytes, room for three words and 32 groups of
    // five, although only two groups are filled.
    Deliver(
        Rec(120).D(7).D(2).D(11).D(12).D(13).D(14).D(5).D(21).D(22).D(23).D(24).D(0).Pad(4 * (3 + 32 * 5)));
    std::vector<uint32_t> expected = {7, 2};
    // The fifth number is already the translated one: the 5 sent for the first group becomes 2,
    // and the 0 of the second stays 0.
    for (const auto& group :
         {std::vector<uint32_t>{11, 12, 13, 14, 2}, std::vector<uint32_t>{21, 22, 23, 24, 0}}) {
        std::vector<uint32_t> entry(CHAR_HERO_UNLOCK_WORDS, 0);
        entry[0] = group[0];
        entry[2] = 20;
        entry[3] = group[1];
        entry[5] = group[2];
        entry[6] = group[3];
        entry[17] = group[4];
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(expected, Only());
}

}  // namespace CharVendorTest_
