// Skill bars and known skills: adrenaline, recharge, pending uses, whole-bar updates, the player's
// own edits (sent to the loopback peer) and the known-skill set, with rows of the skill table picked
// by their properties.
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Const/Const.h"

#include <functional>
#include <string>

namespace {

using CharTest::Bits;
using CharTest::FindSkill;

// Used as a FindSkill predicate. Effect ids at or past EFFECT_COUNT are skipped before the lookup,
// so such an entry never reaches ConstEffectGet.
bool HasEffectModel(const ConstSkill& row) {
    for (uint32_t effect : row.effects)
        if (effect < EFFECT_COUNT && ConstEffectGet(effect)->fileId)
            return true;
    return false;
}

// Tests act on the bar of AGENT, or of character 6 once Controlled has made it the player's own.
// Notices pile up in the sink until it is cleared, while sent messages are drained by reading
// them, so the order of SentIds calls matters.
class CharSkillsTest : public CharTest::CharWorld {
protected:
    static constexpr AgentId AGENT = 40;

    void SetUp() override {
        CharWorld::SetUp();
        // Tests start in an outpost because setting and loading keys is refused in an explorable
        // map; those that need the other case switch maps themselves.
        MissionMap(2, MISSION_MAP_OUTPOST);
        costly = FindSkill([](const ConstSkill& row) { return row.adrenaline >= 30; });
        // Passing the first result makes the search give a second skill. The tests need two
        // distinct costly skills, and a cost of at least 30 leaves room for the amounts they
        // store, such as 14 or 30.
        costly2 = FindSkill([](const ConstSkill& row) { return row.adrenaline >= 30; }, costly);
        free = FindSkill([](const ConstSkill& row) { return row.adrenaline == 0; });
        // The number beside an id is how many 32-bit words of the notice are recorded, which sets
        // how far a test may index into Heard(id)[n].
        const std::pair<uint32_t, uint32_t> notices[] = {
            {UI_MSG_ADRENALINE_GAINED, 2}, {UI_MSG_ADRENALINE_SHOWN, 1},  {UI_MSG_HOTKEY_FLAG, 3},
            {UI_MSG_SKILL_PENDING, 4},     {UI_MSG_HOTKEY_ACTIVE, 4},     {UI_MSG_SKILL_RECHARGE, 5},
            {UI_MSG_SKILL_BAR_CHANGED, 1}, {UI_MSG_KNOWN_SKILL_ADDED, 3}, {UI_MSG_KNOWN_SKILL_REMOVED, 2}};
        for (const auto& [id, words] : notices)
            sink.Listen(id, words);
        sink.Listen(UI_MSG_KNOWN_SKILL_REPLACED);
    }
    // Copy numbers left out become 0, so a bar that holds one skill twice must list its copies.
    // With fresh at 0 the call updates an existing bar and creates none.
    void Bar(std::vector<uint32_t> skills, std::vector<uint32_t> copies, uint32_t fresh = 1) {
        copies.resize(skills.size());
        ASSERT_TRUE(CharCliSkillBarSet(AGENT, uint32_t(skills.size()), skills.data(), copies.data(), fresh));
    }
    // Both outputs start uninitialised, so this relies on the getter writing them even for an
    // agent without a bar, which reads as skill 0, copy 0.
    std::pair<uint32_t, uint32_t> Key(uint32_t hotKey, AgentId agent = AGENT) {
        uint32_t skill, copy;
        CharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy);
        return {skill, copy};
    }
    // Returns the recorded words of one notice, oldest first, without clearing the sink; back() is
    // therefore the latest one and sizes count from the last Clear.
    std::vector<std::vector<uint32_t>> Heard(uint32_t id) {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            if (heard.id == id)
                out.push_back(heard.words);
        return out;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& message : Sent())
            ids.push_back(message.id);
        return ids;
    }

    uint32_t costly = 0;
    uint32_t costly2 = 0;
    uint32_t free = 0;
};

TEST_F(CharSkillsTest, AdrenalineGathersOnReadyCostlyKeysAndShowsThroughTheDeferredSteps) {
    Bar({costly, costly2, free}, {});
    const uint32_t cost = ConstSkillGet(costly)->adrenaline;
    // The second costly key has to be recharging before the gain, since that is what keeps it at 0
    // while the first key fills.
    ASSERT_TRUE(CharCliSkillBarStartRecharge(AGENT, costly2, 0, 10));
    sink.Clear();
    // From here deferred steps wait for RunDeferred, which lets the test see the state between the
    // gain and its display.
    view.queueDeferred = true;
    ASSERT_TRUE(CharCliSkillBarAddAdrenaline(AGENT, 7));
    ASSERT_TRUE(CharCliSkillBarAddAdrenaline(AGENT, 7));
    // The two gains are not merged: there are two entries, two steps and two shown notices, and
    // the key reads 0 until the steps run and bring it to 14.
    EXPECT_EQ(2u, CharCliGetContext()->skillAdrenalineUpdateArray.Count());
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 0));
    ASSERT_EQ(2u, Heard(UI_MSG_ADRENALINE_GAINED).size());
    // The second word holds the bits of a float and reads 25.0 for a gain of 7, so it is not the
    // raw amount.
    EXPECT_EQ(Bits(25.0f), Heard(UI_MSG_ADRENALINE_GAINED)[0][1]);
    EXPECT_EQ(2u, view.RunDeferred());
    EXPECT_EQ(14u, CharCliSkillBarGetAdrenaline(AGENT, 0));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 1));  // recharging
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 2));  // costs none
    EXPECT_EQ(2u, Heard(UI_MSG_ADRENALINE_SHOWN).size());

    // Capped at the cost; a bar removed before its step makes the step do nothing.
    ASSERT_TRUE(CharCliSkillBarAddAdrenaline(AGENT, 0xFFFFFFFF));
    // A plain 32-bit sum of 14 and 0xFFFFFFFF would wrap to 13; reaching the full cost shows that
    // the cap is applied without wrapping.
    EXPECT_EQ(1u, view.RunDeferred());
    EXPECT_EQ(cost, CharCliSkillBarGetAdrenaline(AGENT, 0));
    ASSERT_TRUE(CharCliSkillBarAddAdrenaline(AGENT, 1));
    CharCliSkillBarRemove(AGENT);
    sink.Clear();
    // The step still runs after its bar is gone and takes its entry off the update array, but
    // announces nothing.
    EXPECT_EQ(1u, view.RunDeferred());
    EXPECT_TRUE(Heard(UI_MSG_ADRENALINE_SHOWN).empty());
    EXPECT_EQ(0u, CharCliGetContext()->skillAdrenalineUpdateArray.Count());
}

TEST_F(CharSkillsTest, SpendingZeroesTheUsedKeyAndTakesTwentyFiveFromTheOthers) {
    // The skill without a cost sits on keys 2 and 3 as copies 0 and 1, so setting copy 1 below
    // must reach key 3.
    Bar({costly, costly2, free, free}, {0, 0, 0, 1});
    ASSERT_TRUE(CharCliSkillBarSetAdrenaline(AGENT, costly, 0, 40));
    ASSERT_TRUE(CharCliSkillBarSetAdrenaline(AGENT, costly2, 0, 30));
    ASSERT_TRUE(CharCliSkillBarSetAdrenaline(AGENT, free, 1, 20));
    ASSERT_TRUE(CharCliSkillBarSpendAdrenaline(AGENT, costly, 0));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 0));
    // 30 - 25 leaves 5 here, while the 20 on key 3 stops at 0 instead of wrapping below it.
    EXPECT_EQ(5u, CharCliSkillBarGetAdrenaline(AGENT, 1));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 3));
    // Skill 0 is refused, not asserted on, and changes nothing.
    EXPECT_FALSE(CharCliSkillBarSetAdrenaline(AGENT, 0, 0, 9));
    EXPECT_FALSE(CharCliSkillBarSpendAdrenaline(AGENT, 0, 0));
    EXPECT_EQ(5u, CharCliSkillBarGetAdrenaline(AGENT, 1));
    EXPECT_EQ(2u, Errors());
}

TEST_F(CharSkillsTest, RechargeEndsAreReadAsTimeLeftOneMsOverdueOrDisabled) {
    Bar({costly, free}, {});
    ASSERT_TRUE(CharCliSkillBarSetAdrenaline(AGENT, costly, 0, 12));
    // Starting a recharge takes seconds, is read back in milliseconds, and also drops the 12
    // adrenaline stored on the key.
    ASSERT_TRUE(CharCliSkillBarStartRecharge(AGENT, costly, 0, 2));
    EXPECT_EQ(0u, CharCliSkillBarGetAdrenaline(AGENT, 0));
    EXPECT_EQ(2000u, CharCliSkillBarGetRecharge(AGENT, 0));
    TimeContextAdvance(1500);
    EXPECT_EQ(500u, CharCliSkillBarGetRecharge(AGENT, 0));
    TimeContextAdvance(4000);
    // 5500 ms have passed of 2000, yet the key reads 1 rather than 0. The recharge ends when
    // EndRecharge is called, not when the time runs out, so 0 keeps meaning ready.
    EXPECT_EQ(1u, CharCliSkillBarGetRecharge(AGENT, 0));
    ASSERT_TRUE(CharCliSkillBarEndRecharge(AGENT, costly, 0));
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(AGENT, 0));
    ASSERT_TRUE(CharCliSkillBarStartRecharge(AGENT, costly, 0, 0));
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(AGENT, 0));

    ASSERT_TRUE(CharCliSkillBarDisable(AGENT, free, 0));
    // A disabled key has no end time: it reads as the largest value, and its notice carries
    // infinity as the time.
    EXPECT_EQ(0x7FFFFFFFu, CharCliSkillBarGetRecharge(AGENT, 1));
    const std::vector<uint32_t> disabled = Heard(UI_MSG_SKILL_RECHARGE).back();
    EXPECT_EQ(Bits(INFINITY), disabled[3]);

    // The arguments are the full length, 8 s, and then the time left, 1.5 s; the notice below
    // carries them the other way round.
    ASSERT_TRUE(CharCliSkillBarSetRecharge(AGENT, free, 0, 8, 1.5f));
    EXPECT_EQ(1500u, CharCliSkillBarGetRecharge(AGENT, 1));
    EXPECT_EQ((std::vector<uint32_t>{AGENT, free, 0, Bits(1.5f), Bits(8.0f)}),
              Heard(UI_MSG_SKILL_RECHARGE).back());
    // Past 0x7FFFFFFF ms is clamped; a time that is no number or negative is refused.
    ASSERT_TRUE(CharCliSkillBarSetRecharge(AGENT, free, 0, 8, 1e12f));
    EXPECT_EQ(0x7FFFFFFFu, CharCliSkillBarGetRecharge(AGENT, 1));
    ASSERT_TRUE(CharCliSkillBarSetRecharge(AGENT, free, 0, 8, 0));
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(AGENT, 1));
    EXPECT_FALSE(CharCliSkillBarSetRecharge(AGENT, free, 0, 8, NAN));
    EXPECT_FALSE(CharCliSkillBarSetRecharge(AGENT, free, 0, 8, -1.0f));
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(AGENT, 1));
    EXPECT_EQ(2u, Errors());
}

TEST_F(CharSkillsTest, PendingUsesAreCountedAndAMissedReleaseIsLogged) {
    Bar({costly, free}, {});
    CharCliSkillBarAddPending(AGENT, costly, 0);
    // This second add raises the count to two without a second notice, so the key stays pending
    // after the first release and goes off with the last.
    ASSERT_TRUE(CharCliRecvSkillPending(AGENT, costly, 0));
    EXPECT_TRUE(CharCliSkillBarIsPending(AGENT, 0));
    EXPECT_EQ(1u, Heard(UI_MSG_SKILL_PENDING).size());
    ASSERT_TRUE(CharCliSkillBarReleasePending(AGENT, costly, 0));
    EXPECT_TRUE(CharCliSkillBarIsPending(AGENT, 0));
    ASSERT_TRUE(CharCliSkillBarReleasePending(AGENT, costly, 0));
    EXPECT_FALSE(CharCliSkillBarIsPending(AGENT, 0));
    EXPECT_EQ((std::vector<uint32_t>{AGENT, costly, 0, 0}), Heard(UI_MSG_SKILL_PENDING).back());
    // Releasing a use that was never added still returns true; the log line is the only sign of
    // it.
    ASSERT_TRUE(CharCliSkillBarReleasePending(AGENT, free, 3));
    EXPECT_EQ(1u, log.Count(LOG_ERROR));
    EXPECT_TRUE(log.Contains("Pending skill " + std::to_string(free) + " copy 3 not found"));
}

TEST_F(CharSkillsTest, TheServersPendingAddIsIgnoredForTheControlledCharacter) {
    Controlled(6, 2, 100, 100);
    uint32_t skills[1] = {free};
    uint32_t copies[1] = {0};
    ASSERT_TRUE(CharCliSkillBarSet(6, 1, skills, copies, 1));
    // The call succeeds without marking the key, unlike the same call for AGENT in the test above.
    ASSERT_TRUE(CharCliRecvSkillPending(6, free, 0));
    EXPECT_FALSE(CharCliSkillBarIsPending(6, 0));
}

TEST_F(CharSkillsTest, ActiveHotKeyIsAnnouncedOffThenOnAndAnUnheldSkillChangesNothing) {
    Bar({costly, free}, {});
    ASSERT_TRUE(CharCliSkillBarSetActive(AGENT, costly, 0));
    ASSERT_TRUE(CharCliSkillBarSetActive(AGENT, free, 0));
    EXPECT_TRUE(CharCliSkillBarIsActive(AGENT, 1));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{
                  {AGENT, costly, 0, 1}, {AGENT, costly, 0, 0}, {AGENT, free, 0, 1}}),
              Heard(UI_MSG_HOTKEY_ACTIVE));
    // A skill that is not on the bar is accepted but leaves the active key alone and sends no
    // notice, which is why the final count is 4: the three above plus the one from clearing.
    ASSERT_TRUE(CharCliSkillBarSetActive(AGENT, costly2, 0));
    EXPECT_TRUE(CharCliSkillBarIsActive(AGENT, 1));
    ASSERT_TRUE(CharCliSkillBarClearActive(AGENT));
    EXPECT_FALSE(CharCliSkillBarIsActive(AGENT, 1));
    EXPECT_EQ(4u, Heard(UI_MSG_HOTKEY_ACTIVE).size());
}

TEST_F(CharSkillsTest, AWholeBarThatMovesASkillKeepsItsRechargeAndPreloadsOnlyInExplorableMaps) {
    const uint32_t modelled = FindSkill(HasEffectModel);
    Bar({costly, modelled}, {});
    EXPECT_TRUE(view.Take().empty());  // an outpost
    ASSERT_TRUE(CharCliSkillBarStartRecharge(AGENT, costly, 0, 30));
    ASSERT_TRUE(CharCliSkillBarSetFlag(AGENT, 0, 1));
    MissionMap(2, MISSION_MAP_GAME);
    // The costly skill moves from key 0 to key 5. Its recharge is matched by skill and copy and
    // follows it, while the flag set on key 0 does not outlast the update.
    Bar({free, free, free, free, free, costly}, {0, 1, 2, 3, 4, 0}, 0);
    EXPECT_EQ(std::make_pair(costly, 0u), Key(5));
    EXPECT_EQ(30000u, CharCliSkillBarGetRecharge(AGENT, 5));
    EXPECT_EQ(0u, CharCliSkillBarGetRecharge(AGENT, 0));
    EXPECT_FALSE(CharCliSkillBarGetFlag(AGENT, 0));
    Bar({modelled}, {}, 0);
    bool preloaded = false;
    // The preload is looked for among the calls recorded since the Take in the outpost, which came
    // back empty for the same skill.
    for (const std::string& line : view.Take())
        preloaded |= line.rfind("preload ", 0) == 0;
    EXPECT_TRUE(preloaded);
    // Without a bar, only a fresh one makes one.
    uint32_t skills[1] = {free};
    uint32_t copies[1] = {0};
    ASSERT_TRUE(CharCliSkillBarSet(AGENT + 1, 1, skills, copies, 0));
    EXPECT_EQ(std::make_pair(0u, 0u), Key(0, AGENT + 1));
}

TEST_F(CharSkillsTest, PlayerEditsSendTheirMessagesOnlyWhereAllowed) {
    Bar({}, {});
    const uint32_t load[3] = {10, 20, 10};
    // Loading numbers repeated skills in key order, so the second 10 becomes copy 1.
    CharCliSkillBarLoad(AGENT, 3, load);
    EXPECT_EQ(std::make_pair(10u, 0u), Key(0));
    EXPECT_EQ(std::make_pair(20u, 0u), Key(1));
    EXPECT_EQ(std::make_pair(10u, 1u), Key(2));
    CharCliSkillBarSwap(AGENT, 0, 1);
    CharCliSkillBarSwap(AGENT, 0, 7);
    CharCliSkillBarSwap(AGENT, 5, 6);
    // Four edits give three messages: the load, the swap of two filled keys and the move to empty
    // key 7. Swapping the empty keys 5 and 6 sends nothing.
    EXPECT_EQ((std::vector<uint32_t>{93, 94, 95}), SentIds());
    EXPECT_EQ(std::make_pair(20u, 0u), Key(7));

    // Setting and loading are refused in an explorable map unless the client is synthetic.
    MissionMap(2, MISSION_MAP_GAME);
    CharCliSkillBarSetHotKey(AGENT, 3, 30, 0);
    CharCliSkillBarLoad(AGENT, 3, load);
    EXPECT_TRUE(SentIds().empty());
    // The synthetic flag lifts the map restriction, so the same edit that was just refused now
    // changes the key and sends its message.
    ASSERT_TRUE(CharCliRecvClientFlags(CHAR_CLIENT_FLAG_SYNTH));
    CharCliSkillBarSetHotKey(AGENT, 3, 30, 0);
    EXPECT_EQ(std::make_pair(30u, 0u), Key(3));
    CharCliSkillBarUse(AGENT, 3, 77);
    CharCliSkillBarCancel(AGENT, 3);
    EXPECT_EQ((std::vector<uint32_t>{92, 28, 29}), SentIds());
    CharCliSkillBarUse(AGENT + 1, 3, 77);  // no bar
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(CharSkillsTest, KnownSkillsCountCopiesAndAnnounceRemovalsDownToZero) {
    ASSERT_TRUE(CharCliKnownSkillAdd(free, 3));
    ASSERT_TRUE(CharCliKnownSkillSetCopies(costly, 1));
    EXPECT_EQ(3u, CharCliKnownSkillGetCopies(free));
    EXPECT_EQ(1u, CharCliKnownSkillGetCopies(costly));
    uint32_t position = 0, skill, copies;
    std::vector<std::pair<uint32_t, uint32_t>> known;
    // The position is a cursor that must start at 0 and is advanced by the call until it returns
    // false.
    while (CharCliKnownSkillEnum(&position, &skill, &copies))
        known.push_back({skill, copies});
    EXPECT_EQ(2u, known.size());
    // Removing without a copy count takes all three copies, with one notice per copy carrying the
    // number left.
    ASSERT_TRUE(CharCliKnownSkillRemove(free));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{free, 2}, {free, 1}, {free, 0}}),
              Heard(UI_MSG_KNOWN_SKILL_REMOVED));
    EXPECT_EQ(0u, CharCliKnownSkillGetCopies(free));

    // The second set is kept apart.
    const uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(CharCliKnownSkillSetSecond(4, bytes));
    // The four full bytes cover index 3 in the second set, yet the copy count of skill 3 stays 0.
    EXPECT_EQ(0u, CharCliKnownSkillGetCopies(3));
}

TEST_F(CharSkillsTest, ReplacingCopyZeroOfASkillHeldTwiceRenumbersTheOtherCopy) {
    Controlled(6, 2, 100, 100);
    uint32_t skills[3] = {free, costly, free};
    uint32_t copies[3] = {0, 0, 1};
    ASSERT_TRUE(CharCliSkillBarSet(6, 3, skills, copies, 1));
    ASSERT_TRUE(CharCliKnownSkillAdd(free, 2));
    // The arguments are the new skill, the old one and the old copy. Key 0 takes the new skill,
    // and key 2 drops from copy 1 to copy 0, because with one copy left the only valid number is
    // 0.
    ASSERT_TRUE(CharCliKnownSkillReplace(costly2, free, 0));
    EXPECT_EQ(std::make_pair(costly2, 0u), Key(0, 6));
    EXPECT_EQ(std::make_pair(free, 0u), Key(2, 6));
    EXPECT_EQ(1u, CharCliKnownSkillGetCopies(free));
    EXPECT_EQ(1u, CharCliKnownSkillGetCopies(costly2));
    ASSERT_EQ(1u, Heard(UI_MSG_KNOWN_SKILL_REPLACED).size());
    // Its preconditions are server data: refused with a line each, nothing changed.
    EXPECT_FALSE(CharCliKnownSkillReplace(free, free, 0));
    // One copy of the old skill remains, so copy 1 no longer exists.
    EXPECT_FALSE(CharCliKnownSkillReplace(costly, free, 1));
    ASSERT_TRUE(CharCliKnownSkillAdd(costly, 2));
    // Here the old skill and copy are valid; the refusal comes from the new skill being known
    // already.
    EXPECT_FALSE(CharCliKnownSkillReplace(costly, free, 0));
    EXPECT_EQ(1u, CharCliKnownSkillGetCopies(free));
    EXPECT_EQ(3u, Errors());
}

TEST_F(CharSkillsTest, ServerValuesThatWouldBreakTheTablesAreRefused) {
    Bar({free}, {});
    // Keys run from 0 to 7, so 8 is the first one refused; likewise SKILL_COUNT and copy 0x10000
    // are the first values past their limits.
    EXPECT_FALSE(CharCliSkillBarSetFlag(AGENT, 8, 1));
    EXPECT_FALSE(CharCliSkillBarSetHotKeyServer(AGENT, 8, free, 0));
    EXPECT_FALSE(CharCliSkillBarSetHotKeyServer(AGENT, 1, SKILL_COUNT, 0));
    EXPECT_FALSE(CharCliSkillBarSetHotKeyServer(AGENT, 1, free, 0x10000));
    uint32_t skills[1] = {SKILL_COUNT};
    uint32_t copies[1] = {0};
    EXPECT_FALSE(CharCliSkillBarSet(AGENT, 1, skills, copies, 1));
    EXPECT_FALSE(CharCliKnownSkillAdd(free, 0));
    EXPECT_FALSE(CharCliKnownSkillAdd(0, 1));
    EXPECT_FALSE(CharCliKnownSkillAdd(SKILL_COUNT, 1));
    EXPECT_FALSE(CharCliSkillBarStartRecharge(AGENT, SKILL_COUNT, 0, 1));
    EXPECT_EQ(9u, Errors());
    // The refused whole-bar update was a fresh one, so finding the old skill here shows that its
    // values are checked before the bar is touched.
    EXPECT_EQ(std::make_pair(free, 0u), Key(0));
    EXPECT_FALSE(CharCliSkillBarGetFlag(AGENT, 0));

    // Bit 0 and bits past the table are dropped with one line; the rest stands.
    std::vector<uint32_t> words(120, 0);
    // A skill's bit is at word id / 32, bit id % 32, so this sets the invalid skill 0 and the
    // valid skill 5.
    words[0] = 1 | 1u << 5;
    words[SKILL_COUNT / 32] = 1u << (SKILL_COUNT % 32);
    words[119] = 1;
    ASSERT_TRUE(CharCliKnownSkillSetAll(uint32_t(words.size()), words.data()));
    EXPECT_EQ(10u, Errors());
    uint32_t position = 0, skill, count;
    ASSERT_TRUE(CharCliKnownSkillEnum(&position, &skill, &count));
    EXPECT_EQ(5u, skill);
    EXPECT_FALSE(CharCliKnownSkillEnum(&position, &skill, &count));
}

}  // namespace
