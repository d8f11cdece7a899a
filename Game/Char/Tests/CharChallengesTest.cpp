// Challenges, objectives and map markers fed by server records through the receive rows, and the
// player's quest commands going out.
#include "Game/Char/Tests/CharRecvWorld.h"

namespace CharChallengesTest_ {

using CharTest::Bits;
using CharTest::Rec;

// Notice words are compared as raw 32-bit integers, so infinity is needed as its bit pattern. Both
// coordinates of a challenge without a position read this value.
const uint32_t INF = Bits(INFINITY);

// Each test delivers numbered records, then compares three results: what the getters return, which
// UI messages the sink heard and which messages went to the server. A message is heard only if its
// id is registered in SetUp.
class CharChallengesTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        // These five messages share one layout: id, x, y, plane, a word that stays 0, map id and
        // flags.
        for (uint32_t id : {UI_MSG_CHALLENGE_CHANGED, UI_MSG_CHALLENGE_DESC, UI_MSG_CHALLENGE_ACTIVE,
                            UI_MSG_CHALLENGE_TRACKED, UI_MSG_CHALLENGE_MARKER})
            sink.Listen(id, CHAR_CHALLENGE_NOTICE_WORDS);
        sink.Listen(UI_MSG_CHALLENGE_REMOVED, 1);
        sink.Listen(UI_MSG_CHALLENGE_CLEARED);
        sink.Listen(UI_MSG_MARKER_CHANGED);
        // The objective notice holds a pointer to its text, so this handler copies the string
        // during the call instead of keeping raw words.
        sink.Listen(UI_MSG_OBJECTIVE_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharObjectiveNotice*>(data);
            heard->words = {notice->id, notice->flags};
            heard->text = Testing::CopyWideText(notice->text);
        });
        sink.Listen(UI_MSG_OBJECTIVE_DONE, 1);
        sink.Listen(UI_MSG_OBJECTIVE_TEXT, 1);
    }
    // 73: a challenge at (x, y) on plane 2 of map mapId.
    void Challenge(uint32_t id, float x, float y, uint32_t mapId, uint32_t flags,
                   const std::u16string& name = u"N") {
        // The third string and the closing 9 are not part of the later description records; they
        // come back as third and value of CharQuestDesc.
        Deliver(Rec(73).D(id).F(x).F(y).D(2).D(mapId).D(flags).S(name, 8).S(u"T", 8).S(u"3", 8).D(9));
    }
    // Record 80 carries no coordinates, plane or map. The challenge then reads as infinity, plane
    // 0 and CHAR_CHALLENGE_NO_MAP.
    void NoPosition(uint32_t id, uint32_t flags) {
        Deliver(Rec(80).D(id).D(flags).S(u"n", 8).S(u"t", 8).S(u"", 8).D(4));
    }
    // Returns the message ids in the order heard and empties the sink, so the next call covers
    // only what came after this one.
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            ids.push_back(heard.id);
        sink.Clear();
        return ids;
    }
    static uint32_t ActiveId() {
        // Starts at an id that no test stores, so a getter that leaves the output unwritten cannot
        // be mistaken for one that answers 0.
        uint32_t id = 99;
        CharCliQuestGetActive(&id, nullptr, nullptr);
        return id;
    }
};

// A second record 73 for a stored id replaces the name but keeps the flags of the first: 0x10
// stays although 0x20 arrives. Record 80 does overwrite them.
TEST_F(CharChallengesTest, FlagsAreTakenOnInsertOnlyAndOverwrittenWithoutAPosition) {
    Challenge(5, 10, 20, 77, 0x10);
    Challenge(5, 11, 21, 78, 0x20, u"M");
    CharQuestInfo info{};
    CharCliQuestGetInfo(5, &info);
    EXPECT_EQ(0x10u, info.flags);
    EXPECT_EQ(u"M", std::u16string(info.name));
    // The notice carries the flags as received.
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{5, Bits(11), Bits(21), 2, 0, 78, 0x20}), sink.Heard()[1].words);
    // Challenge 5 became the active one by arriving; nothing here called CharCliQuestSetActive.
    EXPECT_EQ(5u, ActiveId());
    sink.Clear();

    NoPosition(5, 0x4);
    CharCliQuestGetInfo(5, &info);
    EXPECT_EQ(0x4u, info.flags);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{5, INF, INF, 0, 0, CHAR_CHALLENGE_NO_MAP, 4}), sink.Heard()[0].words);
    sink.Clear();

    // A challenge that claims its description is refused: logged, nothing changes.
    const size_t errors = Errors();
    // One refusal would update the stored challenge 5, the other would insert 6, so both ways in
    // are covered.
    NoPosition(5, CHAR_CHALLENGE_FLAG_DESC_FILLED);
    NoPosition(6, CHAR_CHALLENGE_FLAG_DESC_FILLED | 2);
    EXPECT_EQ(errors + 2, Errors());
    CharCliQuestGetInfo(5, &info);
    EXPECT_EQ(0x4u, info.flags);
    // The enumeration keeps its place in index, which must start at 0; CHAR_CHALLENGE_NONE marks
    // the end.
    uint32_t index = 0;
    EXPECT_EQ(5u, CharCliQuestEnum(&index));
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliQuestEnum(&index));
    EXPECT_TRUE(sink.Heard().empty());
}

TEST_F(CharChallengesTest, DescriptionsArriveInOrderAndUnknownChallengesAreRefused) {
    Challenge(5, 10, 20, 77, 0);
    sink.Clear();
    // The second description before the first changes nothing.
    Deliver(Rec(84).D(5).S(u"early", 128));
    EXPECT_TRUE(sink.Heard().empty());
    CharQuestDesc desc{};
    // The getter answers 0 until record 76 has filled the description. Record 84 can only replace
    // the second text after that.
    EXPECT_EQ(0u, CharCliQuestGetDesc(5, &desc));

    Deliver(Rec(76).D(5).S(u"one", 128).S(u"two", 128));
    ASSERT_EQ(1u, CharCliQuestGetDesc(5, &desc));
    EXPECT_EQ(u"one", std::u16string(desc.desc1));
    EXPECT_EQ(u"two", std::u16string(desc.desc2));
    EXPECT_EQ(u"3", std::u16string(desc.third));
    EXPECT_EQ(9u, desc.value);
    Deliver(Rec(84).D(5).S(u"late", 128));
    CharCliQuestGetDesc(5, &desc);
    EXPECT_EQ(u"late", std::u16string(desc.desc2));
    // One notice for record 76 and one for the later 84; the early 84 gave none.
    ASSERT_EQ(2u, sink.Heard().size());
    // The description notice leaves the map id unfilled.
    EXPECT_EQ((std::vector<uint32_t>{5, Bits(10), Bits(20), 2, 0, 0, CHAR_CHALLENGE_FLAG_DESC_FILLED}),
              sink.Heard()[0].words);
    sink.Clear();

    // Four records name the unknown challenge 8, namely 76, 77, 81 and 83. Each costs one log line
    // and none may create the challenge.
    const size_t errors = Errors();
    Deliver(Rec(76).D(8).S(u"a", 128).S(u"b", 128));
    for (uint32_t id : {77u, 81u, 83u})
        Deliver(Rec(id).D(8).F(1).F(2).D(0).D(3));
    EXPECT_EQ(errors + 4, Errors());
    EXPECT_TRUE(sink.Heard().empty());
    uint32_t index = 0;
    EXPECT_EQ(5u, CharCliQuestEnum(&index));
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliQuestEnum(&index));
}

TEST_F(CharChallengesTest, TrackingRemovingAndClearingTheActiveChallenge) {
    Challenge(5, 10, 20, 77, 0);
    Deliver(Rec(82).D(5));
    // All three outputs may be null; the return value alone tells whether a challenge is active.
    EXPECT_EQ(0u, CharCliQuestGetActive(nullptr, nullptr, nullptr));
    uint32_t id = 99, mapId = 0;
    AgentPosition position{};
    CharCliQuestGetActive(&id, &position, &mapId);
    EXPECT_EQ(0u, id);
    EXPECT_TRUE(std::isinf(position.x) && std::isinf(position.y));
    EXPECT_EQ(CHAR_CHALLENGE_NO_MAP, mapId);
    // Removing the active challenge sends only the removed message. The cleared message belongs to
    // CharCliQuestClearActive.
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CHALLENGE_CHANGED, UI_MSG_CHALLENGE_REMOVED}), HeardIds());
    // Drops what has been sent so far, so that the check below counts only the two
    // CharCliQuestSetActive calls.
    Sent();

    // Without a position: no notice, and the server hears 20 with 1.
    NoPosition(6, 0);
    Challenge(7, 30, 40, 12, 0);
    sink.Clear();
    CharCliQuestSetActive(6);
    EXPECT_TRUE(HeardIds().empty());
    CharCliQuestSetActive(7);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CHALLENGE_ACTIVE}), HeardIds());
    std::vector<Testing::MsgPeerMessage> sent = Sent();
    ASSERT_EQ(2u, sent.size());
    // Each pair is the challenge id and a word that is 1 when the client has no position for it
    // and 0 when it has one.
    const uint32_t expected[2][2] = {{6, 1}, {7, 0}};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(20u, sent[i].id);
        uint32_t words[2];
        // The two words begin four bytes into the record. Copying them avoids reading a byte
        // buffer through a uint32_t pointer.
        std::memcpy(words, sent[i].record.data() + 4, 8);
        EXPECT_EQ(expected[i][0], words[0]);
        EXPECT_EQ(expected[i][1], words[1]);
    }

    // A new position of the active one is announced; of another one it is not.
    Deliver(Rec(81).D(6).F(1).F(2).D(0).D(3));
    Deliver(Rec(81).D(7).F(1).F(2).D(0).D(3));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CHALLENGE_ACTIVE}), HeardIds());
    // Record 83 also makes its challenge the active one, while 81 only moves it. This is the
    // tracked message expected further down.
    Deliver(Rec(83).D(6).F(5).F(6).D(1).D(4));
    EXPECT_EQ(6u, ActiveId());
    // Every stored challenge tells the map its last place named, the active one or not; an unknown
    // one tells none.
    EXPECT_EQ(4u, CharCliQuestGetMapId(6));
    // Challenge 7 arrived on map 12 and record 81 moved it to 3; making 6 active did not touch
    // that.
    EXPECT_EQ(3u, CharCliQuestGetMapId(7));
    EXPECT_EQ(CHAR_CHALLENGE_NO_MAP, CharCliQuestGetMapId(99));
    Deliver(Rec(77).D(6).F(5).F(6).D(1).D(4));
    CharQuestInfo info{};
    CharCliQuestGetInfo(6, &info);
    EXPECT_EQ(uint32_t(CHAR_CHALLENGE_FLAG_MARKER), info.flags);
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CHALLENGE_TRACKED, UI_MSG_CHALLENGE_MARKER}), HeardIds());

    CharCliQuestClearActive();
    EXPECT_EQ(0u, CharCliQuestGetActive(nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CHALLENGE_CLEARED}), HeardIds());
    EXPECT_EQ((std::vector<uint32_t>{19}), SentIds());
    CharCliQuestAbandon(7);
    CharCliQuestRequestDesc(7);
    EXPECT_EQ((std::vector<uint32_t>{17, 18}), SentIds());
    // Abandoning an unknown challenge asserts, whereas CharCliQuestGetMapId answers the same id
    // with CHAR_CHALLENGE_NO_MAP.
    EXPECT_ASSERT(CharCliQuestAbandon(99), "context->challengeSortArray.Find(challenge)");
}

TEST_F(CharChallengesTest, CompletedChallengesSurviveTheResetAndIdsAreBounded) {
    Challenge(40, 1, 2, 3, 0);
    // Record 74 does two things: it sets the done bit and takes the challenge out of the list.
    Deliver(Rec(74).D(40));
    EXPECT_TRUE(CharCliGetChallengeDoneBits().Test(40));
    uint32_t index = 0;
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliQuestEnum(&index));
    const size_t errors = Errors();
    // The limit itself is already out of range, so the largest usable id is one below it.
    Deliver(Rec(74).D(CHAR_MAX_CHALLENGE_ID));
    EXPECT_EQ(errors + 1, Errors());

    // 75 replaces the set; the word count is a byte count.
    Deliver(Rec(75).L({0x5, 0, 0x80000000}, 64));
    const TBitArray& bits = CharCliGetChallengeDoneBits();
    // Bit n is bit n % 32 of word n / 32: 0x5 sets 0 and 2, and the top bit of the third word is
    // 64 + 31 = 95.
    EXPECT_TRUE(bits.Test(0) && bits.Test(2) && bits.Test(95));
    EXPECT_FALSE(bits.Test(40));

    // A challenge, a marker and an objective are stored first, so the empty answers after the
    // reset are its doing.
    Challenge(8, 1, 2, 3, 0);
    Deliver(Rec(141).D(3).F(1).F(2).D(0).D(1).D(2).D(3).S(u"m", 8));
    Deliver(Rec(187).D(1).D(0).S(u"o", 128));
    CharCliContextReset();
    index = 0;
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliQuestEnum(&index));
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliObjectiveEnum(&index));
    CharMarkerInfo marker{};
    EXPECT_EQ(0u, CharCliMarkerGet(3, &marker));
    EXPECT_TRUE(CharCliGetChallengeDoneBits().Test(95));
}

TEST_F(CharChallengesTest, ObjectivesAreAddedOnceCompletedAndRetexted) {
    Deliver(Rec(187).D(4).D(1).S(u"take", 128));
    Deliver(Rec(187).D(2).D(0).S(u"hold", 128));
    // A known id is ignored, not updated: no third notice comes and objective 4 keeps its first
    // values.
    Deliver(Rec(187).D(4).D(0).S(u"again", 128));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{4, 1}), sink.Heard()[0].words);
    EXPECT_EQ(u"take", sink.Heard()[0].text);
    sink.Clear();
    uint32_t index = 0;
    // Objectives come out by rising id, not in order of arrival: 2 precedes 4 although 4 was added
    // first.
    EXPECT_EQ(2u, CharCliObjectiveEnum(&index));
    EXPECT_EQ(4u, CharCliObjectiveEnum(&index));

    Deliver(Rec(188).D(4));
    Deliver(Rec(189).D(2).S(u"keep", 128));
    // Objective 9 does not exist, so neither record for it produces a message.
    Deliver(Rec(188).D(9));
    Deliver(Rec(189).D(9).S(u"x", 128));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_OBJECTIVE_DONE, UI_MSG_OBJECTIVE_TEXT}), HeardIds());
    CharObjectiveInfo info{};
    CharCliObjectiveGetInfo(4, &info);
    // Completion adds the done flag to the 1 that came with the objective instead of replacing it.
    EXPECT_EQ(1u | CHAR_OBJECTIVE_FLAG_DONE, info.flags);
    CharCliObjectiveGetInfo(2, &info);
    EXPECT_EQ(u"keep", std::u16string(info.text));

    // The instance reset takes the objectives.
    Deliver(Rec(171));
    index = 0;
    EXPECT_EQ(CHAR_CHALLENGE_NONE, CharCliObjectiveEnum(&index));
}

TEST_F(CharChallengesTest, MarkersByIdWithFreeRecordsReadingZero) {
    Deliver(Rec(141).D(3).F(1).F(2).D(4).D(5).D(6).D(7).S(u"here", 8));
    CharMarkerInfo marker{};
    ASSERT_EQ(1u, CharCliMarkerGet(3, &marker));
    // The fifth value is not in the record: plane takes 4, fourth stays 0, and 5, 6 and 7 go to
    // the three values.
    EXPECT_EQ((std::vector<uint32_t>{3, Bits(1), Bits(2), 4, 0, 5, 6, 7}),
              (std::vector<uint32_t>{marker.markerId, Bits(marker.x), Bits(marker.y), marker.plane,
                                     marker.fourth, marker.value1, marker.value2, marker.value3}));
    EXPECT_EQ(u"here", std::u16string(marker.name));
    // Free inside the table, and past it: 0 and a zeroed marker.
    for (uint32_t id : {2u, 4u, 500u}) {
        // A leftover id shows that a failed lookup clears the output as well as returning 0.
        marker.markerId = 77;
        EXPECT_EQ(0u, CharCliMarkerGet(id, &marker)) << id;
        EXPECT_EQ(0u, marker.markerId);
        EXPECT_EQ(nullptr, marker.name);
    }
    uint32_t index = 0;
    // Enumeration skips the free records below 3.
    ASSERT_EQ(1u, CharCliMarkerEnum(&index, &marker));
    EXPECT_EQ(3u, marker.markerId);
    EXPECT_EQ(0u, CharCliMarkerEnum(&index, &marker));

    Deliver(Rec(143).D(3).D(8));
    Deliver(Rec(144).D(3).D(9));
    Deliver(Rec(143).D(2).D(8));
    CharCliMarkerGet(3, &marker);
    EXPECT_EQ(8u, marker.value1);
    EXPECT_EQ(9u, marker.value3);
    Deliver(Rec(142).D(3));
    Deliver(Rec(142).D(3));
    EXPECT_EQ(0u, CharCliMarkerGet(3, &marker));
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    // Four messages: added, value1 changed, value3 changed, removed. The change to free marker 2
    // and the second removal are silent.
    ASSERT_EQ(4u, heard.size());
    for (const Testing::FrameMsgHeard& one : heard)
        EXPECT_EQ(3u, one.data);

    const size_t errors = Errors();
    Deliver(Rec(141).D(CHAR_MAX_MARKER_ID).F(1).F(2).D(0).D(0).D(0).D(0).S(u"", 8));
    EXPECT_EQ(errors + 1, Errors());
}

}  // namespace CharChallengesTest_
