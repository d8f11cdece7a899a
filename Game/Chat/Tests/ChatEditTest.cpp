// The chat edit line's state: the history's recall cursor, its 50 lines, the recent whisper
// partners, the unfinished texts and the completion names built from partners and friends.
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Chat/Tests/ChatFixture.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace chatedittest {

// Turns a null pointer into the text <null>. A history step may return null, and building a
// std::u16string from null is undefined, so the results go through here before they are compared.
std::u16string Str(const char16_t* text) {
    return text ? std::u16string(text) : u"<null>";
}

// The edit line's state is reached through free functions and outlives a test, so names are
// disabled, the state cleared and the friend table destroyed on the way out as well. Without that,
// one test's history or partners would show up in the next.
class ChatEditTest : public ::testing::Test {
protected:
    ChatEditTest() : props() {
        ChatEditDisableNames();
        ChatEditClear();
        FriendTableInit();
        // Listening starts last, so whatever the cleanup above broadcasts is not counted by
        // NameSetBroadcasts.
        sink.Listen(UI_MSG_CHAT_NAME_SET);
    }
    ~ChatEditTest() override {
        ChatEditDisableNames();
        ChatEditClear();
        FriendTableDestroy();
    }
    // The name set as one tree per name.
    static std::vector<std::string> NameSet() {
        TArray<char16_t> set;
        ChatEditGetNameSet(&set);
        std::vector<std::string> names;
        // The set is one flat array of zero-terminated coded strings laid end to end. Each step
        // passes the string and its zero: a string of 3 units at index 0 puts the next one at
        // index 4.
        for (uint32_t i = 0; i < set.Count(); i += StrLenOf(set.Ptr() + i) + 1)
            names.push_back(Testing::CodedTree(set.Ptr() + i));
        return names;
    }
    static uint32_t StrLenOf(const char16_t* text) { return uint32_t(std::u16string(text).size()); }
    // Returns the broadcasts heard since the last call and forgets them, so each check covers just
    // the steps before it.
    size_t NameSetBroadcasts() {
        const size_t count = sink.Heard().size();
        sink.Clear();
        return count;
    }

    Testing::PropScope props;
    Testing::CFrameMsgSink sink;
};

TEST_F(ChatEditTest, TheHistoryWalksOlderAndNewerAroundTheRememberedLine) {
    for (const char16_t* line : {u"a", u"b", u"c"})
        ChatEditAddHistory(line);
    EXPECT_EQ(u"c", Str(ChatEditHistoryOlder()));
    EXPECT_EQ(u"b", Str(ChatEditHistoryOlder()));
    // Older steps run c, b, a. At the old end the cursor stays put, so the fourth step gives a
    // again and one newer step is enough to reach b.
    EXPECT_EQ(u"a", Str(ChatEditHistoryOlder()));
    EXPECT_EQ(u"a", Str(ChatEditHistoryOlder()));
    EXPECT_EQ(u"b", Str(ChatEditHistoryNewer()));

    // Here the reset comes before the add, and a newer step returns null before the older step
    // gives c, passing over d. In the next test the reset follows the add, and the first older
    // step gives the newest line.
    ChatEditHistoryReset();
    ChatEditAddHistory(u"d");
    EXPECT_EQ(u"<null>", Str(ChatEditHistoryNewer())) << "the cursor stands after the newest";
    EXPECT_EQ(u"c", Str(ChatEditHistoryOlder())) << "then the second newest";
}

TEST_F(ChatEditTest, ResendingTheRecalledLineAddsNothing) {
    for (const char16_t* line : {u"a", u"b", u"c"})
        ChatEditAddHistory(line);
    // Two older steps, c then b, leave the cursor on b. Sending b again keeps the count at 3.
    // Sending a raises it to 4 although a is already stored, so the new line is not checked
    // against the whole history.
    ChatEditHistoryOlder();
    EXPECT_EQ(u"b", Str(ChatEditHistoryOlder()));
    ChatEditAddHistory(u"b");
    EXPECT_EQ(3u, ChatEditGetHistoryCount());
    ChatEditAddHistory(u"a");
    EXPECT_EQ(4u, ChatEditGetHistoryCount());
    ChatEditHistoryReset();
    EXPECT_EQ(u"a", Str(ChatEditHistoryOlder()));
    // An empty line is a caller's error: it asserts on the length instead of being skipped.
    EXPECT_ASSERT(ChatEditAddHistory(u""), "length");
}

TEST_F(ChatEditTest, FiftyLinesAreKept) {
    // 51 different one-character lines are one more than the history holds, so the first, A, must
    // give way and B becomes the oldest.
    for (uint32_t i = 0; i < 51; ++i)
        ChatEditAddHistory(std::u16string(1, char16_t(u'A' + i)).c_str());
    EXPECT_EQ(CHAT_HISTORY_LINES, ChatEditGetHistoryCount());
    const char16_t* oldest = nullptr;
    // 60 steps are more than the lines kept, so the walk is certain to have stopped at the old
    // end.
    for (uint32_t i = 0; i < 60; ++i)
        oldest = ChatEditHistoryOlder();
    EXPECT_EQ(std::u16string(1, char16_t(u'A' + 1)), Str(oldest));
}

TEST_F(ChatEditTest, PartnersAreEightMostRecentComparedOnTwentyCharacters) {
    ChatEditAddWhisperName(u"Ignored");
    EXPECT_EQ(nullptr, ChatEditGetLastWhisperName()) << "kept only while the chat window exists";
    ChatEditEnableNames();
    ChatEditAddWhisperName(u"Ann");
    for (const char16_t* name : {u"B1", u"B2", u"B3", u"B4", u"B5", u"B6", u"B7"})
        ChatEditAddWhisperName(name);
    // Ann and B1 to B7 already fill the eight places, so B8 has to reuse the oldest one, Ann's.
    // The list checked below has nine strings because the own name, empty here, comes before the
    // eight partners.
    ChatEditAddWhisperName(u"B8");
    // Ann's entry took B8 and the set was built before it moved to the front.
    EXPECT_EQ(std::vector<std::string>({"8('')", "8('B7')", "8('B6')", "8('B5')", "8('B4')", "8('B3')",
                                        "8('B2')", "8('B1')", "8('B8')"}),
              NameSet());
    EXPECT_EQ(u"B8", Str(ChatEditGetLastWhisperName()));
    ChatEditAddWhisperName(u"Ann");
    EXPECT_EQ(u"Ann", Str(ChatEditGetLastWhisperName()));
    // These are exactly 20 characters, so the appended 1 and 2 are the 21st and play no part in
    // the comparison. Adding B8 in between takes the front place away, which shows that the second
    // long name moves the stored entry back and keeps its first spelling.
    const std::u16string longName = u"ABCDEFGHIJKLMNOPQRST";
    ChatEditAddWhisperName((longName + u"1").c_str());
    ChatEditAddWhisperName(u"B8");
    ChatEditAddWhisperName((longName + u"2").c_str());
    EXPECT_EQ(longName + u"1", Str(ChatEditGetLastWhisperName())) << "the same partner, moved to the front";
}

TEST_F(ChatEditTest, TheNameSetHoldsPartnersAndListedFriendsAndIsToldOnlyWhenItChanges) {
    ChatEditEnableNames();
    EXPECT_EQ(1u, NameSetBroadcasts()) << "the own (empty) name";
    FriendAdd(u"Own", u"Cara", 3);
    FriendAdd(u"Own", u"Dax", 4);
    // Cara is now partner and friend, and is listed once for each, partners before friends. The
    // two friends added and this whisper lead to a single broadcast together.
    ChatEditAddWhisperName(u"Cara");
    EXPECT_EQ(std::vector<std::string>({"8('')", "8('Cara')", "8('Cara')", "8('Dax')"}), NameSet())
        << "duplicates are kept";
    EXPECT_EQ(1u, NameSetBroadcasts());
    ChatEditRefreshNames();
    EXPECT_EQ(0u, NameSetBroadcasts()) << "the same words";
    // Index 0 is the own name, so index 1 is the newest partner. U+0001 is gone from it.
    ChatEditAddWhisperName(u"Ev\u0001il");
    EXPECT_EQ("8('Evil')", NameSet()[1]) << "control characters never reach the builder";
    ChatEditDisableNames();
    ChatEditClear();
    // The five are the empty own name, Evil, Cara as partner, Cara as friend and Dax. Clearing
    // after disabling does not rebuild the set.
    EXPECT_EQ(5u, NameSet().size()) << "a disabled set keeps its contents";
}

TEST_F(ChatEditTest, TheOwnNameLeadsTheSetAndFriendsOrPartnersOfThatNameAreLeftOut) {
    // The guild client takes the own name from the mission client when the guild is left.
    ChatTesting::StartMs(1000);
    uint32_t sendCount = 0, recvCount = 0;
    const MsgSendDef* send = GuildCliSendRows(&sendCount);
    const MsgRecvDef* recv = GuildCliRecvRows(&recvCount);
    Testing::CCliMsgHarness guild(71, send, sendCount, recv, recvCount);
    MissionCliSetPlayerName(u"Own");
    ASSERT_TRUE(guild.Deliver({281}));
    FriendAdd(u"Own", u"Own", 3);
    FriendAdd(u"Own", u"Pal", 3);
    ChatEditEnableNames();
    // Own is now the player, a friend and a partner, but appears once, at the head. Kit follows as
    // partner and Pal as friend.
    ChatEditAddWhisperName(u"Own");
    ChatEditAddWhisperName(u"Kit");
    EXPECT_EQ(std::vector<std::string>({"8('Own')", "8('Kit')", "8('Pal')"}), NameSet());
    // The guild client must take over the empty name too, so 281 is delivered again. Otherwise the
    // tests that expect an empty first name would find Own.
    MissionCliSetPlayerName(u"");
    guild.Deliver({281});
}

// The own party's listed members (not the player, their names cut before a suffix) and the guild's
// members who are present join the names: party first, then friends, then the guild.
TEST_F(ChatEditTest, TheNameSetOffersListedPartyMembersAndPresentGuildMembers) {
    ChatTesting::StartMs(1000);
    uint32_t sendCount = 0, recvCount = 0;
    const MsgSendDef* guildSend = GuildCliSendRows(&sendCount);
    const MsgRecvDef* guildRecv = GuildCliRecvRows(&recvCount);
    Testing::CCliMsgHarness guild(71, guildSend, sendCount, guildRecv, recvCount);
    const MsgSendDef* partySend = PartyCliSendRows(&sendCount);
    const MsgRecvDef* partyRecv = PartyCliRecvRows(&recvCount);
    Testing::CCliMsgHarness party(0x76, partySend, sendCount, partyRecv, recvCount);
    PartyCliSetConn(party.Conn());
    MissionCliSetPlayerName(u"Own");
    ASSERT_TRUE(guild.Deliver({281}));
    const uint32_t map[] = {409, 11, 1, 0, 3, 2, 0};  // the player is player 11
    ASSERT_TRUE(MissionCliRecvMapInfo(map, nullptr));
    ASSERT_TRUE(CharCliRecvPlayerName(11, u"Own"));
    ASSERT_TRUE(CharCliRecvPlayerName(12, u"Ria (Suffix)"));
    ASSERT_TRUE(CharCliRecvPlayerName(13, u"Unlisted"));
    ASSERT_TRUE(party.Deliver({466, 5}));
    // The last value decides who is listed: 11 and 12 have 1, 13 has 0. Player 11 is the player,
    // so only 12 can come from the party.
    for (const auto& [player, flags] : {std::pair{11u, 1u}, {12u, 1u}, {13u, 0u}})
        ASSERT_TRUE(party.Deliver({459, 5, player, flags}));
    ASSERT_TRUE(party.Deliver({467, 5}));
    ASSERT_TRUE(party.Deliver({434, 5, 1}));
    // 295 {name, shown name, third name, text, -, minutes offline, date, presence, rank}.
    for (const auto& [name, presence] : {std::pair{u"Gil", 1u}, {u"Away", 0u}})
        ASSERT_TRUE(guild.Deliver({295, uintptr_t(name), uintptr_t(u""), uintptr_t(u"Third"), uintptr_t(u""),
                                   0, 0, 0x20002, presence, 4}));
    FriendAdd(u"Own", u"Pal", 3);
    ChatEditEnableNames();
    // Own leads, Ria is player 12 without the suffix, Pal is the friend and Gil the guild member
    // with presence 1. Unlisted (flags 0) and Away (presence 0) are missing.
    EXPECT_EQ(std::vector<std::string>({"8('Own')", "8('Ria')", "8('Pal')", "8('Gil')"}), NameSet());
    ChatEditDisableNames();
    PartyCliReset();
    // The connection came from the local party harness, so it is detached before that harness goes
    // out of scope.
    PartyCliSetConn(nullptr);
    GuildCliReset();
    CharCliContextReset();
    MissionCliReset();
    MissionCliSetPlayerName(u"");
    guild.Deliver({281});
}

TEST_F(ChatEditTest, FragmentsAreStoredUntilCleared) {
    ChatEditSetMessageFragment(u"half a li\u0002ne", 1);
    ChatEditSetWhisperNameFragment(u"Ann", 0);
    TArray<char16_t> text;
    // 7 is neither of the stored values 1 and 0, so the checks pass only if the getter writes the
    // flag.
    uint32_t hadFocus = 7;
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(u"half a line", std::u16string(text.Ptr()));
    // Eleven characters are left once U+0002 is dropped, and the count includes the final zero.
    EXPECT_EQ(12u, text.Count());
    EXPECT_EQ(1u, hadFocus);
    ChatEditGetWhisperNameFragment(&text, &hadFocus);
    EXPECT_EQ(u"Ann", std::u16string(text.Ptr()));
    EXPECT_EQ(0u, hadFocus);
    // Reading a fragment requires one to be stored. After the clear the getter asserts instead of
    // giving back an empty text.
    ChatEditClear();
    EXPECT_ASSERT(ChatEditGetMessageFragment(&text, &hadFocus), "s_fragmentMessage.Count()");
}

}  // namespace chatedittest
