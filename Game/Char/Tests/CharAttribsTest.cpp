// Attributes and professions: local raises and lowers under the server's figures, confirmations
// and sequence numbers, the listed attributes as professions change, and refused server values.
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Const/Const.h"

#include <string>

namespace {

// The attributes of a profession, the primary-only one first.
std::vector<uint32_t> AttribsOf(uint32_t profession) {
    std::vector<uint32_t> out;
    uint32_t cursor = 0;
    // The walk ends at the first result that is not below ATTRIB_COUNT. Flag bit 0 marks a
    // primary-only attribute: it goes to the front, the others to the back in table order, so the
    // tests can use index 0 for it and index 1 for an ordinary one.
    for (uint32_t attrib; (attrib = ConstAttribEnumByProfession(profession, &cursor)) < ATTRIB_COUNT;)
        out.insert(ConstAttribGetFlags(attrib) & 1 ? out.begin() : out.end(), attrib);
    return out;
}

// Each test starts with agent 30 holding 200 points and profession A with no secondary. The sink
// records the three attribute messages, and the helpers turn client state, heard messages and sent
// messages into plain vectors for comparison.
class CharAttribsTest : public CharTest::CharWorld {
protected:
    static constexpr AgentId AGENT = 30;
    static constexpr uint32_t A = 5;  // two professions of the table, each with a primary-only attribute
    static constexpr uint32_t B = 4;

    void SetUp() override {
        CharWorld::SetUp();
        sink.Listen(UI_MSG_ATTRIB_UNLISTED, 2);
        sink.Listen(UI_MSG_ATTRIB_POINTS, 2);
        // This notice points to its entry, so the wanted fields are copied out while the message
        // is being handled.
        sink.Listen(UI_MSG_ATTRIB_CHANGED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            heard->words = {notice->agent, notice->entry->attrib, uint32_t(notice->entry->baseValue)};
        });
        a = AttribsOf(A);
        b = AttribsOf(B);
        // Guards the indexing in the tests: a[0] must be primary-only, and a[1] must exist.
        ASSERT_GE(a.size(), 2u);
        ASSERT_TRUE(ConstAttribGetFlags(a[0]) & 1);
        ASSERT_TRUE(ConstAttribGetFlags(b[0]) & 1);
        ASSERT_TRUE(CharCliAttribCreate(AGENT, 200, 7));
        ASSERT_TRUE(CharCliProfessionSet(AGENT, A, 0, 0));
    }
    // Follows the client's own enumeration until it returns null. The result comes in ascending
    // attribute order, which is why expected lists are sorted before comparing.
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> out;
        uint32_t index = 0;
        while (const CharAttribEntry* entry = CharCliAttribEnumListed(AGENT, &index))
            out.push_back(entry->attrib);
        return out;
    }
    int32_t Base(uint32_t attrib) { return CharCliAttribGet(AGENT, attrib)->baseValue; }
    // Picks out one message id and leaves the sink as it is, so a test calls sink.Clear() when
    // earlier messages should not count.
    std::vector<std::vector<uint32_t>> Heard(uint32_t id) {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            if (heard.id == id)
                out.push_back(heard.words);
        return out;
    }
    // Sent() hands over what went out since its last call, so each use of this helper sees only
    // newer messages. The records are copied into 32-bit words to compare them by value.
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& message : Sent()) {
            std::vector<uint32_t> words(message.record.size() / 4);
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }

    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
};

TEST_F(CharAttribsTest, TheTopLevelCostsTwentyAndCannotBeRaisedFurther) {
    EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.end()).size(), Listed().size());
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 11, 11));
    EXPECT_EQ(20, CharCliAttribGet(AGENT, a[1])->costNext);
    // One point short of the cost of 20: the raise from 11 must do nothing.
    ASSERT_TRUE(CharCliAttribSetPoints(AGENT, 19));
    CharCliAttribIncrease(AGENT, a[1]);
    EXPECT_EQ(11, Base(a[1]));
    ASSERT_TRUE(CharCliAttribSetPoints(AGENT, 20));
    CharCliAttribIncrease(AGENT, a[1]);
    EXPECT_EQ(12, Base(a[1]));
    EXPECT_EQ(0, CharCliAttribGetPointsAvail(AGENT));
    // A cost of -1 means no further raise is possible; 100 more points do not change that.
    EXPECT_EQ(-1, CharCliAttribGet(AGENT, a[1])->costNext);
    ASSERT_TRUE(CharCliAttribSetPoints(AGENT, 100));
    CharCliAttribIncrease(AGENT, a[1]);
    EXPECT_EQ(12, Base(a[1]));
    // Of the three attempts only the affordable one reached the server. The third word is its
    // sequence number, 0 for the first change.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{15, AGENT, 0, a[1]}}), SentWords());

    // Lowering returns the level's cost; at 0 it does nothing.
    CharCliAttribDecrease(AGENT, a[1]);
    EXPECT_EQ(100, CharCliAttribGetPointsAvail(AGENT));  // the base rests with the server until it confirms
    CharCliAttribDecrease(AGENT, a[0]);
    // One message for two calls: lowering a[1] is sent, while a[0] is already at 0 and sends
    // nothing.
    EXPECT_EQ(1u, SentWords().size());
}

TEST_F(CharAttribsTest, TheServersBaseSitsUnderPendingRaisesUntilEachIsConfirmed) {
    CharCliAttribIncrease(AGENT, a[1]);
    CharCliAttribIncrease(AGENT, a[1]);
    // Both raises show locally at once and wait under sequence numbers 0 and 1.
    EXPECT_EQ(2, Base(a[1]));
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 1, 1));
    // The server's base of 1 plus two waiting raises reads 3. Each confirmation takes one raise
    // off the top, so the next reading is 2.
    EXPECT_EQ(3, Base(a[1]));
    ASSERT_TRUE(CharCliAttribConfirm(AGENT, 0));
    EXPECT_EQ(2, Base(a[1]));
    ASSERT_TRUE(CharCliAttribConfirm(AGENT, 1));
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 2, 2));
    EXPECT_EQ(2, Base(a[1]));
    // Returned sequences are used last returned first.
    Sent();
    CharCliAttribIncrease(AGENT, a[1]);
    CharCliAttribIncrease(AGENT, a[1]);
    const std::vector<std::vector<uint32_t>> sent = SentWords();
    ASSERT_EQ(2u, sent.size());
    // The numbers were returned as 0, then 1, so 1 is handed out first and 0 second.
    EXPECT_EQ(1u, sent[0][2]);
    EXPECT_EQ(0u, sent[1][2]);
    // Confirmations come in order: another is refused and changes nothing.
    EXPECT_FALSE(CharCliAttribConfirm(AGENT, 0));
    // The server's base of 2 plus the two raises still waiting, unaffected by the refused
    // confirmation.
    EXPECT_EQ(4, Base(a[1]));
    ASSERT_TRUE(CharCliAttribConfirm(AGENT, 1));
    ASSERT_TRUE(CharCliAttribConfirm(AGENT, 0));
    EXPECT_FALSE(CharCliAttribConfirm(AGENT, 0));
    // One error for the confirmation out of order and one for the confirmation when nothing was
    // waiting.
    EXPECT_EQ(2u, Errors());
}

TEST_F(CharAttribsTest, AFullSetRevertsAndDropsThePendingChanges) {
    CharCliAttribIncrease(AGENT, a[1]);
    const int32_t points = CharCliAttribGetPointsAvail(AGENT);
    EXPECT_LT(points, 200);
    sink.Clear();
    // The three arrays run in parallel: a[2] gets base 4 and value 5, a[1] gets 0 and 0.
    const uint32_t attribs[2] = {a[2], a[1]};
    const uint32_t bases[2] = {4, 0};
    const uint32_t values[2] = {5, 0};
    ASSERT_TRUE(CharCliAttribSetAll(AGENT, 2, attribs, bases, values));
    EXPECT_EQ(0, Base(a[1]));
    EXPECT_EQ(4, Base(a[2]));
    // The points spent on the dropped raise come back, and the base of 4 set by the server costs
    // none.
    EXPECT_EQ(200, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_EQ((std::vector<uint32_t>{AGENT, 200}), Heard(UI_MSG_ATTRIB_POINTS).at(0));
    EXPECT_FALSE(CharCliAttribConfirm(AGENT, 0));  // nothing waits any more
    EXPECT_EQ(a.size(), Listed().size());
}

TEST_F(CharAttribsTest, AProfessionChangeUnlistsTheOldAttributesAtLevelZeroOnly) {
    // Level 3 on a[1] is what sets it apart from the other attributes when the professions change
    // below.
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 3, 3));
    sink.Clear();
    ASSERT_TRUE(CharCliProfessionSet(AGENT, B, A, 1));
    std::vector<uint32_t> want(b.begin(), b.end());
    for (uint32_t attrib : a)
        if (!(ConstAttribGetFlags(attrib) & 1))
            want.push_back(attrib);  // A is the secondary now: all but its primary-only attribute
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, Listed());
    // Only a[0] is announced: it is at level 0 and, being primary-only, not available through a
    // secondary profession.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{AGENT, a[0]}}), Heard(UI_MSG_ATTRIB_UNLISTED));

    ASSERT_TRUE(CharCliProfessionSet(AGENT, B, 0, 7));
    std::vector<uint32_t> left(b.begin(), b.end());
    left.push_back(a[1]);  // levelled: stays
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, Listed());
    // An attribute that stays only because of its level can no longer be raised.
    EXPECT_EQ(-1, CharCliAttribGet(AGENT, a[1])->costNext);
    // The flag was passed as 7 and is kept as 1.
    EXPECT_EQ(1u, CharCliGetContext()->professions[0].flag);
    EXPECT_TRUE(CharCliAgentHasProfession(AGENT, B));
    EXPECT_FALSE(CharCliAgentHasProfession(AGENT, A));
}

TEST_F(CharAttribsTest, SecondaryBitsNeedAProfessionEntry) {
    EXPECT_FALSE(CharCliProfessionSetSecondaryBits(AGENT + 1, 6));
    EXPECT_TRUE(
        log.Contains("OnProfessionSecondaryBits (agent 31, secondaryBits 6): Agent not found in sort array"));
    ASSERT_TRUE(CharCliProfessionSetSecondaryBits(AGENT, 6));
    // The mask is exactly the bits that were set; nothing is added for the primary profession.
    EXPECT_EQ(6u, CharCliAgentGetProfessionMask(AGENT));
    EXPECT_EQ(0u, CharCliAgentGetProfessionMask(AGENT + 1));
    EXPECT_EQ(CHAR_PROFESSION_NONE, CharCliAgentGetProfessionPrimary(AGENT + 1));
    // Professions of an agent without attributes are kept; the listing is skipped with a line.
    ASSERT_TRUE(CharCliProfessionSet(AGENT + 1, B, 0, 0));
    EXPECT_EQ(B, CharCliAgentGetProfessionPrimary(AGENT + 1));
    // One error for the secondary bits of an unknown agent, one for the listing that was skipped.
    EXPECT_EQ(2u, Errors());
    // Removing the attributes also drops the agent's profession entry.
    CharCliAttribRemove(AGENT);
    EXPECT_FALSE(CharCliAttribHasState(AGENT));
    EXPECT_EQ(CHAR_PROFESSION_NONE, CharCliAgentGetProfessionPrimary(AGENT));
}

TEST_F(CharAttribsTest, ServerValuesThatWouldBreakTheStateAreRefused) {
    // ATTRIB_COUNT is the first index past the table, and 13 is one level above the top of 12.
    const uint32_t bad[1] = {ATTRIB_COUNT};
    const uint32_t high[1] = {13};
    const uint32_t ok[1] = {a[1]};
    const uint32_t zero[1] = {0};
    EXPECT_FALSE(CharCliAttribCreate(AGENT, 5, 0));      // twice
    EXPECT_FALSE(CharCliAttribSetPoints(AGENT + 1, 5));  // no state
    EXPECT_FALSE(CharCliAttribSetPointsSecond(AGENT + 1, 5));
    EXPECT_FALSE(CharCliAttribSetOne(AGENT + 1, a[1], 1, 1));
    EXPECT_FALSE(CharCliAttribSetAll(AGENT + 1, 1, ok, zero, zero));
    EXPECT_FALSE(CharCliAttribSetOne(AGENT, ATTRIB_COUNT, 1, 1));  // attribute past the table
    EXPECT_FALSE(CharCliAttribSetAll(AGENT, 1, bad, zero, zero));
    EXPECT_FALSE(CharCliAttribSetOne(AGENT, a[1], 13, 13));  // level past the top
    EXPECT_FALSE(CharCliAttribSetAll(AGENT, 1, ok, high, high));
    EXPECT_FALSE(CharCliAttribSetOne(AGENT, a[1], 1, 0x80000000));  // a value no level reaches
    EXPECT_FALSE(CharCliAttribSetPoints(AGENT, -1));
    EXPECT_FALSE(CharCliProfessionSet(AGENT, 11, 0, 0));
    EXPECT_FALSE(CharCliProfessionSet(AGENT, A, 11, 0));
    // One error for each of the thirteen refused calls above. The checks that follow show that
    // profession, points and base are as SetUp left them.
    EXPECT_EQ(13u, Errors());
    EXPECT_EQ(A, CharCliAgentGetProfessionPrimary(AGENT));
    EXPECT_EQ(200, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_EQ(0, Base(a[1]));
    EXPECT_TRUE(CharCliAttribConfirm(AGENT + 1, 0));  // an agent without a state: nothing

    // The server's top level under a pending raise reads as the top and cannot rise.
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 11, 11));
    CharCliAttribIncrease(AGENT, a[1]);
    ASSERT_TRUE(CharCliAttribSetOne(AGENT, a[1], 12, 12));
    // The server's 12 plus the raise still waiting gives 13, one above the top, yet the cost must
    // read -1 as it does at the top itself.
    EXPECT_EQ(13, Base(a[1]));
    EXPECT_EQ(-1, CharCliAttribGet(AGENT, a[1])->costNext);
}

}  // namespace
