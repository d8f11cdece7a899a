// The account client's messages through a keyed loopback connection: flags, unlocked skills, PvP
// unlocks with their codes, batches and their commit, the interface messages they send, and the
// refusal of ids outside the tables.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Game/Account/AccountCliInt.h"
#include "Game/Cli/Cli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/Msg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds account messages as plain value lists into the client's real receive table and checks
// three things after each: the stored state, the interface messages sent and the error log. The
// fixture builds a harness, a message sink and a log capture for each test, while a recording name
// composer stands in for the real one and notes which code words it was given. Tests look both at
// the public getters and at the unlock state itself, where the order of entries, word offsets and
// dead words show how codes are stored.
constexpr uint32_t PROTOCOL = 0x73;

const MsgRecvDef* Rows(uint32_t* count) {
    return AccountCliRecvRows(count);
}

// One call of the name composer. The code words are copied, so a test can check them after the
// client has moved or overwritten its own.
struct NameCall {
    uint32_t unlock, flags;
    std::vector<uint32_t> codes;
};
std::vector<NameCall> s_nameCalls;

// The return value 7 is arbitrary but recognisable: seeing it come back from
// AccountCliPvpUnlockGetName proves that the composer's result is passed on. The texts are
// appended without a terminator, so their length is exactly 4.
uint32_t RecordName(uint32_t unlock, uint32_t flags, uint32_t count, const uint32_t* codes,
                    TArray<char16_t>* name, TArray<char16_t>* description) {
    s_nameCalls.push_back({unlock, flags, std::vector<uint32_t>(codes, codes + count)});
    name->Append(u"Name", 4);
    description->Append(u"Desc", 4);
    return 7;
}

class AccountCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is static and outlives a test, so it is emptied before each one.
        s_nameCalls.clear();
        AccountCliSetPvpUnlockNameProc(RecordName);
    }
    // The composer is a setting outside the fixture, so it is taken back lest it stay in place for
    // later tests.
    void TearDown() override { AccountCliSetPvpUnlockNameProc(nullptr); }

    // Message 25 or 26 with its code words.
    bool Unlock(uint32_t id, uint32_t unlock, std::vector<uint32_t> words, uint32_t silent = 0) {
        // Message 25 carries a silent value that 26 lacks, and both give the word count before the
        // words. Unlock(25, 30, {1, 2, 3}) sends 25, 30, 0, 3, 1, 2, 3, and the same call with 26
        // sends 26, 30, 3, 1, 2, 3.
        std::vector<uintptr_t> values = {id, unlock};
        if (id == 25)
            values.push_back(silent);
        values.push_back(words.size());
        values.insert(values.end(), words.begin(), words.end());
        return DeliverValues(values);
    }
    // True does not mean that the content was accepted: messages with refused ids deliver as true
    // as well. Tests of a refusal therefore check the log and the state.
    bool DeliverValues(const std::vector<uintptr_t>& values) {
        return harness.Deliver(values.data(), uint32_t(values.size()));
    }
    std::vector<uint32_t> Code(uint32_t unlock) {
        uint32_t count;
        const uint32_t* words = AccountCliPvpUnlockGetCode(unlock, &count);
        // An unlock without words and one that has no code both come out as an empty list, so
        // ownership has to be checked through the bits.
        return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>{};
    }
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            ids.push_back(heard.id);
        return ids;
    }
    AcctCliUnlock& State() { return AccountCliGetContext()->unlock; }
    // The ids come in storage order, which lets a test check that the entries are sorted.
    std::vector<uint32_t> EntryIds() {
        std::vector<uint32_t> ids;
        for (const AccountUnlockEntry& entry : State().entries)
            ids.push_back(entry.unlock);
        return ids;
    }

    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    // Members are built in the order of their declaration. rowCount must stand before rows, since
    // Rows() writes it and a later initialiser would set it back to 0, and both must be ready
    // before the harness takes them.
    uint32_t rowCount = 0;
    const MsgRecvDef* rows = Rows(&rowCount);
    Testing::CCliMsgHarness harness{PROTOCOL, nullptr, 0, rows, rowCount};
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
};

TEST_F(AccountCliTest, ContextLivesInSlotTenWithElevenReceiveRows) {
    EXPECT_EQ(PropGet(PROP_SLOT_ACCOUNT), AccountCliGetContext());
    std::vector<uint32_t> ids;
    // The first word of a row's command list is the message id, so this pins down which messages
    // are handled and in what order the rows stand.
    for (uint32_t i = 0; i < rowCount; ++i)
        ids.push_back(rows[i].cmds[0]);
    EXPECT_EQ(ids, (std::vector<uint32_t>{16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 29}));
    EXPECT_EQ(AccountCliPvpUnlocksLoaded(), 0u);
    // The counts are summed so that one check proves both sets empty.
    EXPECT_EQ(AccountCliSkillUnlockGetBits().Count() + AccountCliPvpUnlockGetBits().Count(), 0u);
    EXPECT_EQ(AccountCliFeatureGetAvailable(3), 0u);
}

TEST_F(AccountCliTest, AccountFlagsSetReplaceAndClear) {
    // The number tells the sink how many words to copy from the message's data. A message
    // registered without one is only noted by its id.
    sink.Listen(UI_MSG_ACCOUNT_FLAG_SET, 4);
    sink.Listen(UI_MSG_ACCOUNT_FLAGS_REPLACED);
    sink.Listen(UI_MSG_ACCOUNT_FLAG_CLEARED, 1);
    ASSERT_TRUE(harness.Deliver({23, 40, 9, 0x11111111, 0x22222222, 0}));
    // The last value marks the flag as silent: flag 41 is set like flag 40, but no message goes
    // out.
    ASSERT_TRUE(harness.Deliver({23, 41, 1, 2, 3, 1}));
    EXPECT_TRUE(AccountCliFlagGetBits().Test(40) && AccountCliFlagGetBits().Test(41));
    ASSERT_EQ(sink.Heard().size(), 1u) << "a silent flag says nothing";
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{40, 9, 0x11111111, 0x22222222}));

    // Bit 0 of the first word is flag 0, and the top bit of the eighth is flag 7 * 32 + 31 = 255,
    // so both ends of the range are covered.
    const uint32_t words[8] = {1, 0, 0, 0, 0, 0, 0, 0x80000000};
    ASSERT_TRUE(harness.Deliver({24, 8, uintptr_t(words)}));
    EXPECT_EQ(AccountCliFlagGetBits().Count(), 8u);
    EXPECT_TRUE(AccountCliFlagGetBits().Test(0) && AccountCliFlagGetBits().Test(255));
    EXPECT_FALSE(AccountCliFlagGetBits().Test(40));
    ASSERT_TRUE(harness.Deliver({16, 255}));
    // Count() counts words, not set flags. With flag 255 gone, words 1 to 7 are zero and only the
    // first, which holds flag 0, remains.
    EXPECT_EQ(AccountCliFlagGetBits().Count(), 1u) << "trailing zero words are dropped";
    EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{UI_MSG_ACCOUNT_FLAG_SET, UI_MSG_ACCOUNT_FLAGS_REPLACED,
                                                 UI_MSG_ACCOUNT_FLAG_CLEARED}));
    EXPECT_EQ(sink.Heard()[2].words, (std::vector<uint32_t>{255}));
    // A replacement with no words clears all flags, even though the pointer still leads to the old
    // ones.
    ASSERT_TRUE(harness.Deliver({24, 0, uintptr_t(words)}));
    EXPECT_EQ(AccountCliFlagGetBits().Count(), 0u);
}

TEST_F(AccountCliTest, UnlockedSkillsAndTheirBoundary) {
    sink.Listen(UI_MSG_SKILL_UNLOCKED, 2);
    sink.Listen(UI_MSG_SKILL_LOCKED, 1);
    sink.Listen(UI_MSG_SKILLS_UNLOCKED_REPLACED);
    // 3435 is the highest skill id accepted one at a time; 3436 below is the first to be refused.
    ASSERT_TRUE(harness.Deliver({28, 3435, 0}));
    ASSERT_TRUE(harness.Deliver({28, 12, 1}));
    EXPECT_TRUE(AccountCliSkillUnlockGetBits().Test(3435) && AccountCliSkillUnlockGetBits().Test(12));
    ASSERT_TRUE(harness.Deliver({18, 3435}));
    EXPECT_FALSE(AccountCliSkillUnlockGetBits().Test(3435));
    // Three messages were delivered but two were heard, because skill 12 came with the silent
    // value 1.
    ASSERT_EQ(sink.Heard().size(), 2u);
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{3435, 0}));
    EXPECT_EQ(sink.Heard()[1].words, (std::vector<uint32_t>{3435}));

    // Ids outside the skill table are refused with one line; the link stays and nothing changes.
    log.Clear();
    sink.Clear();
    ASSERT_TRUE(harness.Deliver({28, 3436, 0}));
    ASSERT_TRUE(harness.Deliver({18, 0xFFFF}));
    EXPECT_EQ(log.Count(LOG_ERROR), 2u);
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_FALSE(AccountCliSkillUnlockGetBits().Test(3436));
    EXPECT_FALSE(harness.Failed());

    std::vector<uint32_t> words(128, 0);
    // The top bit of word 127 is 127 * 32 + 31 = 4095. That lies beyond the last single id, yet
    // the replacement as a whole is taken over as it comes.
    words[127] = 0x80000000;
    ASSERT_TRUE(harness.Deliver({29, 128, uintptr_t(words.data())}));
    EXPECT_EQ(AccountCliSkillUnlockGetBits().Count(), 128u);
    EXPECT_TRUE(AccountCliSkillUnlockGetBits().Test(4095));
    // Skill 12 was unlocked before, so its absence shows that the words replace the old set and
    // are not merged into it.
    EXPECT_FALSE(AccountCliSkillUnlockGetBits().Test(12));
    EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{UI_MSG_SKILLS_UNLOCKED_REPLACED}));
}

TEST_F(AccountCliTest, AccountTextReachesTheInterfaceWhole) {
    // The data of this message is a pointer to text, so a reader of its own copies the characters
    // while the message is being heard.
    sink.Listen(UI_MSG_ACCOUNT_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
        heard->text = Testing::CopyWideText(static_cast<const char16_t*>(data));
    });
    const std::u16string text(121, u'x');
    ASSERT_TRUE(harness.Deliver({22, uintptr_t(text.c_str())}));
    ASSERT_EQ(sink.Heard().size(), 1u);
    EXPECT_EQ(sink.Heard()[0].text, text);
}

TEST_F(AccountCliTest, SingleUnlocksReplaceInPlaceOrMoveTheirWords) {
    // The notice holds pointers to the name and the description. Both are copied during the
    // broadcast and joined with a slash, so one comparison covers the two.
    sink.Listen(UI_MSG_PVP_UNLOCK_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* notice = static_cast<const AccountPvpUnlockNotice*>(data);
        heard->words = {notice->unlock, notice->value};
        heard->text = Testing::CopyWideText(notice->name) + u"/" + Testing::CopyWideText(notice->description);
    });
    ASSERT_TRUE(Unlock(25, 30, {1, 2, 3}));
    ASSERT_TRUE(Unlock(25, 10, {4, 5}));
    // The words stay in order of arrival while the entries are sorted: unlock 30 has offset 0 and
    // three words, unlock 10 has offset 3 and two.
    EXPECT_EQ(EntryIds(), (std::vector<uint32_t>{10, 30})) << "a new id goes to its sorted place";
    ASSERT_EQ(sink.Heard().size(), 2u);
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{30, ConstItemPvpGetUnlock(30)->id}));
    EXPECT_EQ(sink.Heard()[0].text, u"Name/Desc");
    ASSERT_EQ(s_nameCalls.size(), 2u);
    EXPECT_EQ(s_nameCalls[0].flags, 1u);
    EXPECT_EQ(s_nameCalls[0].codes, (std::vector<uint32_t>{1, 2, 3})) << "named from the account's words";

    const uint32_t offset = State().entries[1].offset;
    ASSERT_TRUE(Unlock(25, 30, {7, 8, 9}, 1));
    EXPECT_EQ(State().entries[1].offset, offset) << "the same length overwrites in place";
    EXPECT_EQ(Code(30), (std::vector<uint32_t>{7, 8, 9}));
    // The total is still 3 + 2: the silent update took no new space.
    EXPECT_EQ(State().words.Count(), 5u);
    EXPECT_EQ(sink.Heard().size(), 2u) << "silent";

    ASSERT_TRUE(Unlock(25, 10, {6, 6, 6, 6}, 1));
    // The four new words go behind the five present ones, hence offset 5. The two words that
    // unlock 10 had before are now dead.
    EXPECT_EQ(State().entries[0].offset, 5u) << "another length appends and moves the entry";
    EXPECT_EQ(Code(10), (std::vector<uint32_t>{6, 6, 6, 6}));
    EXPECT_EQ(State().deadWords, 2u);
    EXPECT_TRUE(AccountCliPvpUnlockGetBits().Test(10) && AccountCliPvpUnlockGetBits().Test(30));

    // Dead words are compacted once they outnumber the live ones.
    for (uint32_t n = 1; n <= 6; ++n)
        ASSERT_TRUE(Unlock(25, 10, std::vector<uint32_t>(n % 2 ? 1 : 2, n), 1));
    // The rounds alternate between one and two words, so each changes the length and leaves dead
    // words behind. The check is on the balance and not on an exact count, so it does not depend
    // on the round in which the words are compacted.
    EXPECT_LE(State().deadWords, State().words.Count() - State().deadWords);
    EXPECT_EQ(Code(10), (std::vector<uint32_t>{6, 6}));
    // Unlock 30 was not touched in the loop. Its words must still read the same after compaction
    // has moved them or their neighbours.
    EXPECT_EQ(Code(30), (std::vector<uint32_t>{7, 8, 9}));
}

TEST_F(AccountCliTest, RemovalOnlyOfOwnedUnlocks) {
    sink.Listen(UI_MSG_PVP_UNLOCK_REMOVED, 1);
    ASSERT_TRUE(harness.Deliver({17, 5}));
    EXPECT_TRUE(sink.Heard().empty()) << "an unlock not owned: nothing";
    ASSERT_TRUE(Unlock(25, 5, {1}, 1));
    ASSERT_TRUE(Unlock(25, 6, {2}, 1));
    ASSERT_TRUE(harness.Deliver({17, 5}));
    EXPECT_FALSE(AccountCliPvpUnlockGetBits().Test(5));
    EXPECT_EQ(EntryIds(), (std::vector<uint32_t>{6}));
    // The words of unlock 6 were stored behind those of the removed one, so this checks that its
    // entry still points to the right place.
    EXPECT_EQ(Code(6), (std::vector<uint32_t>{2}));
    ASSERT_EQ(sink.Heard().size(), 1u);
    EXPECT_EQ(sink.Heard()[0].words, (std::vector<uint32_t>{5}));
}

TEST_F(AccountCliTest, UnlockIdsOutsideTheTableAreRefused) {
    for (uint32_t id : {25u, 26u}) {
        log.Clear();
        // The count itself is the first id past the table. Single and batch messages are both
        // tried, since each must refuse it with one log line.
        ASSERT_TRUE(Unlock(id, ITEM_PVP_UNLOCK_COUNT, {1}));
        EXPECT_EQ(log.Count(LOG_ERROR), 1u) << id;
    }
    ASSERT_TRUE(harness.Deliver({17, 0xFFFF}));
    // Had the refused batch entry been kept as pending, this commit would bring it in.
    ASSERT_TRUE(harness.Deliver({27}));
    EXPECT_EQ(AccountCliPvpUnlockGetBits().Count(), 0u);
    EXPECT_TRUE(State().entries.Count() == 0 && State().words.Count() == 0);
    EXPECT_FALSE(harness.Failed());
    TArray<char16_t> name, description;
    // Asking for the name of an id outside the table gives 0 and does not reach the composer.
    EXPECT_EQ(AccountCliPvpUnlockGetName(ITEM_PVP_UNLOCK_COUNT, 0, &name, &description), 0u);
}

TEST_F(AccountCliTest, BatchesCommitWholeAndSorted) {
    sink.Listen(UI_MSG_PVP_UNLOCKS_COMMITTED);
    // An empty batch still loads and announces.
    ASSERT_TRUE(harness.Deliver({27}));
    EXPECT_EQ(AccountCliPvpUnlocksLoaded(), 1u);
    EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{UI_MSG_PVP_UNLOCKS_COMMITTED}));
    EXPECT_EQ(AccountCliPvpUnlockGetBits().Count(), 0u);

    ASSERT_TRUE(Unlock(25, 3, {3}, 1));
    ASSERT_TRUE(Unlock(26, 9, {90, 91}));
    // Unlock 3 came by message 25 and is owned at once; unlock 9 came by message 26 and only
    // waits.
    EXPECT_EQ(State().pendingEntries.Count(), 1u);
    EXPECT_FALSE(AccountCliPvpUnlockGetBits().Test(9)) << "pending until the commit";
    // Leaving a game drops the unfinished batch; the committed unlocks stay.
    AccountCliResetGame();
    EXPECT_EQ(State().pendingEntries.Count() + State().pendingWords.Count() + State().pendingBits.Count(),
              0u);
    EXPECT_TRUE(AccountCliPvpUnlockGetBits().Test(3));

    // Out of order and repeated: sorted at the commit, the last of an id kept.
    ASSERT_TRUE(Unlock(26, 200, {1}));
    ASSERT_TRUE(Unlock(26, 7, {2, 2}));
    ASSERT_TRUE(Unlock(26, 200, {3, 3, 3}));
    // An unlock may have no code words at all; the commit must still count it as owned.
    ASSERT_TRUE(Unlock(26, 0, {}));
    EXPECT_EQ(State().pendingEntries[1].unlock, 7u) << "pending entries keep their arrival order";
    ASSERT_TRUE(harness.Deliver({27}));
    EXPECT_EQ(EntryIds(), (std::vector<uint32_t>{0, 7, 200}));
    EXPECT_EQ(Code(200), (std::vector<uint32_t>{3, 3, 3}));
    EXPECT_EQ(Code(7), (std::vector<uint32_t>{2, 2}));
    EXPECT_FALSE(AccountCliPvpUnlockGetBits().Test(3)) << "a commit replaces everything";
    EXPECT_FALSE(AccountCliPvpUnlockGetBits().Test(9));
    EXPECT_TRUE(AccountCliPvpUnlockGetBits().Test(0));
    // The words are 0 for unlock 0, 2 for unlock 7 and 3 for unlock 200. The word of the first
    // message for 200 is not carried over.
    EXPECT_EQ(State().words.Count(), 5u);
    // Every owned unlock has exactly one entry: removal and naming find it.
    sink.Listen(UI_MSG_PVP_UNLOCK_REMOVED, 1);
    ASSERT_TRUE(harness.Deliver({17, 200}));
    // One removal is enough to make 200 disappear, which would fail if its repeated message had
    // left a second entry.
    EXPECT_EQ(EntryIds(), (std::vector<uint32_t>{0, 7}));
    EXPECT_EQ(State().pendingEntries.Count(), 0u);
}

TEST_F(AccountCliTest, UnlocksWonOrLostDuringABatchOutliveItsCommit) {
    // While the batch is on its way the player loses 8 (emptying the batch), wins 12 and has 4
    // replaced: the commit keeps what the player has now.
    ASSERT_TRUE(Unlock(26, 8, {80}));
    // Unlock 8 is not committed yet, so the removal has to reach into the waiting batch.
    ASSERT_TRUE(harness.Deliver({17, 8}));
    // The batch has no entries at this point but is still open. The unlock must survive the commit
    // all the same, although the batch itself never named it.
    ASSERT_TRUE(Unlock(25, 12, {120, 121}, 1));
    ASSERT_TRUE(Unlock(26, 4, {40}));
    ASSERT_TRUE(Unlock(25, 4, {41, 42}, 1));
    ASSERT_TRUE(harness.Deliver({27}));
    // Unlock 4 was in the batch and 12 came only as a single message; both are there, in sorted
    // order, and 8 has not come back.
    EXPECT_EQ(EntryIds(), (std::vector<uint32_t>{4, 12}));
    EXPECT_EQ(Code(12), (std::vector<uint32_t>{120, 121}));
    EXPECT_EQ(Code(4), (std::vector<uint32_t>{41, 42})) << "the later words win";
    EXPECT_TRUE(AccountCliPvpUnlockGetBits().Test(12));
    EXPECT_FALSE(AccountCliPvpUnlockGetBits().Test(8));
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
}

TEST_F(AccountCliTest, NamesComeFromTheAccountOrTheTable) {
    ASSERT_TRUE(Unlock(25, 4, {44, 45}, 1));
    TArray<char16_t> name, description;
    // A leftover character shows whether the outputs are cleared: without that the name would read
    // "zName".
    name.Add(u'z');
    EXPECT_EQ(AccountCliPvpUnlockGetName(4, 2, &name, &description), 7u);
    EXPECT_EQ(std::u16string(name.Ptr(), name.Count()), u"Name") << "outputs are cleared first";
    ASSERT_EQ(s_nameCalls.size(), 1u);
    EXPECT_EQ(s_nameCalls[0].codes, (std::vector<uint32_t>{44, 45}));
    // The caller's flags reach the composer unchanged.
    EXPECT_EQ(s_nameCalls[0].flags, 2u);

    uint32_t tableCount;
    const uint32_t* table = ConstItemPvpGetUnlockCode(5, &tableCount);
    // Unlock 5 is not owned, so the composer gets the words from the constant table. Unlock 4
    // above is owned and was named from the account's own words.
    EXPECT_EQ(AccountCliPvpUnlockGetName(5, 0, &name, &description), 7u);
    EXPECT_EQ(s_nameCalls[1].codes, std::vector<uint32_t>(table, table + tableCount));
    EXPECT_GT(tableCount, 0u);

    // Without the item client's composer the name is the table's name text.
    AccountCliSetPvpUnlockNameProc(nullptr);
    // The result is now 1 and not the composer's 7. The empty description also shows that the text
    // of the call before was cleared.
    EXPECT_EQ(AccountCliPvpUnlockGetName(5, 0, &name, &description), 1u);
    EXPECT_GT(name.Count(), 0u);
    EXPECT_EQ(description.Count(), 0u);
}

}  // namespace
