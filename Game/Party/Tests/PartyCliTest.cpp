// The party client through a keyed loopback link: the protocol tables, party building and the
// member operations with their interface messages, the roster, targets, flags, refusals and code
// texts, the membership lock, invitations, battle entries, selection lists, party search, and the
// refusal of hostile server values.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Game/Const/Const.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Msg/Msg.h"
#include "Testing/CliTest.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PartyCliTestLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x76;
// Must differ from 0, which messages and queries also take as the own party.
constexpr uint32_t OWN = 5;

using Words = std::vector<uint32_t>;
using P = std::pair<uint32_t, Words>;

// What the hooks were called with, in order. The chat text is copied, so it can be compared after
// the call has returned.
struct SeamLog {
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, std::u16string>> chat;
};
// The hook lambdas capture nothing, so they reach the running fixture's log through this pointer.
// The fixture sets it before it installs the hooks and clears it after removing them.
SeamLog* s_seams;

const PartyCliHooks kHooks = {
    [](AgentId agent) { s_seams->calls.push_back("refresh " + std::to_string(agent)); },
    [] { s_seams->calls.push_back("refresh all"); },
    [](uint32_t channel, const char16_t* text) {
        s_seams->chat.push_back({channel, text});
    },
};

// Payloads: plain words, or the first word of the record an address names, or a code and text.
const std::pair<uint32_t, uint32_t> kWordMsgs[] = {
    {UI_MSG_PARTY_ASSIGNED, 1},
    {UI_MSG_PARTY_TARGET_CHANGED, 3},
    {UI_MSG_PARTY_BATTLE_LIST_CHANGED, 0},
    {UI_MSG_PARTY_ENTERING, 1},
    {UI_MSG_PARTY_READY_CHANGED, 1},
    {UI_MSG_PARTY_HENCHMAN_REMOVED, 2},
    {UI_MSG_PARTY_HENCHMEN_CLEARED, 1},
    {UI_MSG_PARTY_HERO_REMOVED, 4},
    {UI_MSG_PARTY_INVITE_RECEIVED, 1},
    {UI_MSG_PARTY_INVITE_SENT, 1},
    {UI_MSG_PARTY_LEADER_CHANGED, 0},
    {UI_MSG_PARTY_PLAYER_REMOVED, 2},
    {UI_MSG_PARTY_LOCK_CHANGED, 1},
    {UI_MSG_PARTY_OBSERVED, 0},
    {UI_MSG_PARTY_REDIRECT_OFFERED, 0},
    {UI_MSG_PARTY_LOCK_REASON_CHANGED, 1},
    {UI_MSG_PARTY_INVITE_REMOVED, 2},
    {UI_MSG_PARTY_EXTRA_CHANGED, 2},
    {UI_MSG_PARTY_SEARCH_OWN_ID, 1},
    {UI_MSG_PARTY_SEARCH_REMOVED, 1},
    {UI_MSG_PARTY_SEARCH_LINK_IN, 2},
    {UI_MSG_PARTY_SEARCH_LINK_REMOVED, 1},
    {UI_MSG_PARTY_SEARCH_LINK_OUT, 2},
    {UI_MSG_PARTY_MINION_REMOVED, 2},
};
// These carry a pointer to a member record. The listener reads the record's first word as the
// member's id, so the id has to stay the first field of players, heroes, henchmen and minions
// alike.
const uint32_t kMemberMsgs[] = {
    UI_MSG_PARTY_HENCHMAN_ADDED,   UI_MSG_PARTY_HERO_ADDED,           UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_FLAG1_SET, UI_MSG_PARTY_PLAYER_FLAG4_CLEARED, UI_MSG_PARTY_PLAYER_FLAG1_CLEARED,
    UI_MSG_PARTY_PLAYER_FLAG4_SET, UI_MSG_PARTY_PLAYER_FLAG2_CHANGED, UI_MSG_PARTY_MINION_ADDED,
};
// These carry a code and a text; the text is copied while the payload is still there.
const uint32_t kCodeTextMsgs[] = {UI_MSG_PARTY_ENTER_RESULT, UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_LEAVE_RESULT,
                                  UI_MSG_PARTY_PROMPT};

std::u16string Coded(TextId id) {
    return std::u16string(TextEncodeId(id));
}

// Each test gets a fresh link, hook log and message sink. Server messages go in through Deliver,
// and the results are read from the sink, the sent records and the client's queries.
class PartyCliTest : public Testing::CCliTest {
protected:
    // The base receives both protocol tables and the party client's invariant check.
    PartyCliTest() : CCliTest(PROTOCOL, PartyCliSendRows, PartyCliRecvRows, PartyClient::CheckInvariants) {
        s_seams = &seams;
        PartyCliSetHooks(&kHooks);
        PartyCliSetConn(harness.Conn());
        // The number beside each id is how many payload words are kept, so 0 checks just that the
        // message was heard.
        for (const auto& [id, words] : kWordMsgs)
            sink.Listen(id, words);
        for (uint32_t id : kMemberMsgs)
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const PartyUiMember*>(data);
                heard->words = {payload->partyId, *static_cast<const uint32_t*>(payload->member)};
            });
        for (uint32_t id : kCodeTextMsgs)
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const PartyUiCodeText*>(data);
                heard->words = {payload->code};
                heard->text = payload->text;
            });
        sink.Listen(UI_MSG_PARTY_REQUEST_RESULT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const PartyUiRequestResult*>(data);
            heard->words = {payload->code, payload->kind};
            heard->text = payload->text;
        });
        sink.Listen(UI_MSG_PARTY_NOTICE_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const PartyUiNoticeText*>(data);
            heard->words = {payload->flag, payload->value};
            heard->text = payload->text;
        });
        // The listener reads through the entry pointer at once, because an entry can be deleted
        // before the test looks at what was heard.
        for (uint32_t id : {UI_MSG_PARTY_SEARCH_ADDED, UI_MSG_PARTY_SEARCH_CHANGED})
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const PartyUiSearchEntry*>(data);
                heard->data = uintptr_t(payload->entry);
                heard->words = {payload->entry->searchId, payload->mask};
            });
        sink.Listen(UI_MSG_PARTY_SELECT_LIST, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const PartyUiSelectLists*>(data);
            // The lists are flattened into one row: first the ids, then three words for each
            // record.
            heard->words.assign(payload->ids->begin(), payload->ids->end());
            for (const PartyClient::SelectRecord& record : *payload->records)
                heard->words.insert(heard->words.end(), record.word, record.word + 3);
        });
    }
    ~PartyCliTest() override {
        // The client is reset while its hooks and their log still exist, since a hook call after
        // s_seams is cleared would go through a null pointer.
        PartyCliReset();
        PartyCliSetConn(nullptr);
        PartyCliSetHooks(nullptr);
        s_seams = nullptr;
    }

    // Delivers a message that must be refused: one error line, nothing heard, nothing changed that
    // the interface could see.
    void Refused(const std::vector<uintptr_t>& values) {
        // The flags are taken before delivery, so a handler that changes state and then refuses
        // the message is caught.
        const uint32_t flags = PartyCliGetFlags();
        if (!ExpectRefused(values))
            return;
        EXPECT_EQ(flags, PartyCliGetFlags()) << "message " << values[0];
    }
    // The own party OWN with the given players, assigned with the leader byte.
    void OwnParty(const Words& players, uint32_t leader = 1) {
        // The order matters: 466 opens a build, 459 adds players to it, 467 stores the party, and
        // only a stored party can be assigned by 434. Clear then hides this setup from the test's
        // own expectations.
        ASSERT_TRUE(Deliver({466, OWN}));
        for (uint32_t player : players)
            ASSERT_TRUE(Deliver({459, OWN, player, 0}));
        ASSERT_TRUE(Deliver({467, OWN}));
        ASSERT_TRUE(Deliver({434, OWN, leader}));
        Clear();
    }
    // Another party, built and stored.
    void Other(uint32_t partyId, const Words& players = {}) {
        // The same build without the assignment, so the own party stays as it was.
        ASSERT_TRUE(Deliver({466, partyId}));
        for (uint32_t player : players)
            ASSERT_TRUE(Deliver({459, partyId, player, 0}));
        ASSERT_TRUE(Deliver({467, partyId}));
        Clear();
    }
    // Sent is called for its side effect: reading the sent messages also empties them.
    void Clear() {
        sink.Clear();
        seams.calls.clear();
        seams.chat.clear();
        harness.Sent();
    }
    // The returned string is a copy, made before the buffer that may hold the text is destroyed.
    std::u16string CodeText(uint32_t code) {
        TArray<char16_t> buffer;
        return PartyCliCodeText(code, &buffer);
    }

    SeamLog seams;
};

// ---- Tables ----

TEST_F(PartyCliTest, ProtocolTablesMatchTheirRowsAndFieldWords) {
    // Each row is a message id followed by its field words. A wrong word would make the client
    // read or write a record in another layout than the server.
    const std::vector<Words> send = {{152},
                                     {153},
                                     {154},
                                     {155, 0x104},
                                     {156, 0x204},
                                     {157, 0x204},
                                     {158, 0x204},
                                     {159, 0x204},
                                     {160, 0x204},
                                     {161, 0x1417},
                                     {162},
                                     {163},
                                     {164, 0x104, 0x4017},
                                     {165, 0x104},
                                     {166, 0x204, 0x404, 0x104},
                                     {167},
                                     {168, 0x204},
                                     {169, 0x204},
                                     {170, 0x104, 0x2017, 0x204},
                                     {171},
                                     {172, 0x204},
                                     {173, 0x204},
                                     {174, 0x104},
                                     {175, 0x104},
                                     {176, 0x1005, 0x104},
                                     {177, 0x204, 0x104, 0x204, 0x104, 0x104},
                                     {178, 0x104}};
    // 435 and 437 have the same fields, so their shared tail is written once.
    const Words battle = {0x104, 0x104, 0x2017, 0x404, 0x104, 0x404};
    // The head is taken by value, so appending to it leaves the caller's row alone.
    auto with = [](Words head, const Words& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The rows aren't in strict number order: 453 stands before 452, and 462 and 463 before 459.
    const std::vector<Words> recv = {
        {434, 0x204, 0x104},
        with({435}, battle),
        {436},
        with({437}, battle),
        {438},
        {439, 0x104},
        {440, 0x104},
        {441},
        {442},
        {443, 0x204, 0x104, 0x7a17},
        {444, 0x104},
        {445, 0x404},
        {446, 0x104},
        {447, 0x204, 0x204, 0x1417, 0x104, 0x104},
        {448, 0x204, 0x204},
        {449, 0x204},
        {450, 0x204, 0x204, 0x204, 0x104, 0x104},
        {451, 0x204, 0x204, 0x204},
        {453, 0x204},
        {452, 0x204},
        {455, 0x204},
        {454, 0x204},
        {457, 0x204},
        {456, 0x204},
        {458, 0x104},
        {462, 0x204, 0x204},
        {463, 0x204, 0x204},
        {459, 0x204, 0x204, 0x104},
        {460, 0x204, 0x204},
        {461, 0x204, 0x204},
        {464, 0x204, 0x204},
        {465, 0x204, 0x204, 0x104},
        {466, 0x204},
        {467, 0x204},
        {468, 0x7a17},
        {469},
        {472},
        {470, 0x104},
        {471, 0x101b, 0x6, 0x100c, 0x404, 0x404, 0x404},
        {473, 0x104, 0x104, 0x7a17},
        {475, 0x204, 0x104},
        {476, 0x204, 0x204},
        {477, 0x204, 0x204},
        {478, 0x204, 0x204, 0x104, 0x104, 0x104, 0x104, 0x104, 0x2017, 0x1417, 0x104, 0x104, 0x104, 0x404},
        {479, 0x204},
        {480, 0x204},
        {481, 0x204, 0x104, 0x104},
        {482, 0x204, 0x104, 0x104},
        {483, 0x104},
        {484, 0x7a17},
        {485, 0x104},
        {486, 0x104}};
    // The counts catch an added or lost row. 152 to 178 makes 27; 434 to 486 would make 53, but
    // 474 has no row, which leaves 52.
    ASSERT_EQ(27u, sendCount);
    ASSERT_EQ(52u, recvCount);
    ExpectRowWords(send, recv);
}

// ---- Records ----

TEST_F(PartyCliTest, BuildingFillsSilentlyAndRebuildingKeepsMinionsExtrasAndLinks) {
    // Until 467 arrives, everything goes into a party under construction that the queries don't
    // see.
    ASSERT_TRUE(Deliver({466, 9}));
    // The flag byte arrives as 0xFF, but only the two low bits may be kept, hence 0x3 below.
    ASSERT_TRUE(Deliver({459, 9, 100, 0xFF}));
    ASSERT_TRUE(Deliver({459, 9, 100, 0}));
    // The name is 19 characters long and has to come through whole.
    ASSERT_TRUE(Deliver({447, 9, 30, uintptr_t(u"Henchman nineteen c"), 1, 2}));
    // The same agent again is dropped, so the first name has to survive.
    ASSERT_TRUE(Deliver({447, 9, 30, uintptr_t(u"Again"), 1, 2}));
    // Hero id 38 is still accepted; the last test has 39 refused.
    ASSERT_TRUE(Deliver({450, 9, 100, 40, 38, 7}));
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_TRUE(seams.calls.empty());
    EXPECT_EQ(0u, PartyCliGetMemberCount(9)) << "not stored before the end";
    ASSERT_TRUE(Deliver({467, 9}));
    EXPECT_TRUE(sink.Heard().empty());
    // Storing the party refreshes everything once, in place of a refresh for each added agent.
    EXPECT_EQ(std::vector<std::string>{"refresh all"}, seams.calls);
    ASSERT_EQ(1u, PartyCliGetMemberCount(9)) << "a repeated player is dropped";
    EXPECT_EQ(0x3u, PartyCliGetMember(9, 0)->flags);
    // Starts at a wrong value, so the 0 expected below shows that the search wrote it.
    uint32_t index = 9;
    EXPECT_TRUE(PartyCliFindMember(9, 100, &index));
    EXPECT_EQ(0u, index);
    ASSERT_EQ(1u, PartyCliGetHenchmanCount(9));
    EXPECT_EQ(std::u16string(u"Henchman nineteen c"), PartyCliGetHenchman(9, 0)->name);

    // A minion, an extra count and a received invitation are attached to the stored party, to see
    // which of them a rebuild keeps.
    PartyCliAddMinion(9, 60);
    ASSERT_TRUE(Deliver({475, 9, 3}));
    ASSERT_TRUE(Deliver({453, 9}));
    Clear();
    // The second build names one new player and nothing else. Players, henchmen and heroes are
    // replaced by what it lists, while the three attached things stay.
    ASSERT_TRUE(Deliver({466, 9}));
    ASSERT_TRUE(Deliver({459, 9, 101, 0}));
    ASSERT_TRUE(Deliver({467, 9}));
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_EQ(1u, PartyCliGetMemberCount(9));
    EXPECT_EQ(0u, PartyCliGetHenchmanCount(9));
    EXPECT_EQ(0u, PartyCliGetHeroCount(9));
    EXPECT_EQ(1u, PartyCliGetMinionCount(9));
    EXPECT_EQ(3u, PartyCliGetExtraMembers(9));
    TArray<uint32_t> received;
    PartyCliGetInvitesReceived(&received);
    ASSERT_EQ(1u, received.Count());
    EXPECT_EQ(9u, received[0]);
}

TEST_F(PartyCliTest, MemberMessagesBroadcastWithTheOwnPartyAsZero) {
    // The messages below name the own party both as 5 and as 0. Either way the interface must hear
    // 0, while party 8 keeps its id.
    OwnParty({100});
    Other(8, {200});
    ASSERT_TRUE(Deliver({459, OWN, 101, 1}));
    ASSERT_TRUE(Deliver({447, 8, 30, uintptr_t(u"H"), 1, 2}));
    ASSERT_TRUE(Deliver({450, 0, 100, 40, 3, 7}));
    ASSERT_TRUE(Deliver({461, 8, 200}));
    ASSERT_TRUE(Deliver({465, 0, 101, 1}));
    EXPECT_TRUE(PartyCliIsPlayerFlag2(0, 101));
    // The henchman is removed twice. The second removal finds nobody, so it adds neither a message
    // nor a refresh to the lists below.
    ASSERT_TRUE(Deliver({448, 8, 30}));
    ASSERT_TRUE(Deliver({448, 8, 30}));
    ASSERT_TRUE(Deliver({464, 0, 101}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_PLAYER_ADDED, {0, 101}},
                                          {UI_MSG_PARTY_HENCHMAN_ADDED, {8, 30}},
                                          {UI_MSG_PARTY_HERO_ADDED, {0, 40}},
                                          {UI_MSG_PARTY_PLAYER_FLAG4_SET, {8, 200}},
                                          {UI_MSG_PARTY_PLAYER_FLAG2_CHANGED, {0, 101}},
                                          {UI_MSG_PARTY_HENCHMAN_REMOVED, {8, 30}},
                                          {UI_MSG_PARTY_PLAYER_REMOVED, {0, 101}}}));
    // Henchmen and heroes refresh their agent. The player added and removed in between leaves no
    // call here.
    EXPECT_EQ((std::vector<std::string>{"refresh 30", "refresh 40", "refresh 30"}), seams.calls);

    // A hero removal always marks and refreshes, but tells only of a hero with a hero id.
    ASSERT_TRUE(Deliver({450, 0, 100, 41, 0, 0}));
    Clear();
    // Agent 41 has hero id 0 and agent 99 is no hero of the party, so both only refresh. Agent 40
    // has hero id 3 and is also told of.
    ASSERT_TRUE(Deliver({451, 0, 100, 41}));
    ASSERT_TRUE(Deliver({451, 0, 100, 99}));
    ASSERT_TRUE(Deliver({451, 0, 100, 40}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_HERO_REMOVED, {0, 40, 100, 3}}}));
    EXPECT_EQ((std::vector<std::string>{"refresh 41", "refresh 99", "refresh 40"}), seams.calls);

    // Absent parties are silent for these.
    Clear();
    ASSERT_TRUE(Deliver({463, 77, 1}));
    ASSERT_TRUE(Deliver({464, 77, 1}));
    ASSERT_TRUE(Deliver({448, 77, 1}));
    ASSERT_TRUE(Deliver({451, 77, 1, 1}));
    ASSERT_TRUE(Deliver({449, 77}));
    ASSERT_TRUE(Deliver({475, 77, 2}));
    EXPECT_TRUE(sink.Heard().empty());
    // The silence covers the log as well: these messages pass for an absent party, where others
    // such as 460 are refused.
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
}

TEST_F(PartyCliTest, AMemberValueReachesTheHeroOfItsKeyAlone) {
    // One owner with two heroes, so a value that went by the owner alone would show up on the
    // wrong hero.
    ASSERT_TRUE(Deliver({466, 12}));
    ASSERT_TRUE(Deliver({459, 12, 300, 0}));
    ASSERT_TRUE(Deliver({450, 12, 300, 52, 3, 0}));
    ASSERT_TRUE(Deliver({450, 12, 300, 53, 4, 0}));
    ASSERT_TRUE(Deliver({467, 12}));
    ASSERT_EQ(2u, PartyCliGetHeroCount(12));
    // The key holds the owner in its high 16 bits and the agent in the low 16: 300 and 53 make 300
    // * 65536 + 53 = 19660853.
    EXPECT_TRUE(PartyCliSetMemberValue(300u << 16 | 53, 7));
    EXPECT_EQ(0u, PartyCliGetHero(12, 0)->value);
    EXPECT_EQ(7u, PartyCliGetHero(12, 1)->value);
    // The agent id alone, or another owner's key, names no hero.
    EXPECT_FALSE(PartyCliSetMemberValue(53, 9));
    // The right agent under owner 301 must not match, as both halves of the key count.
    EXPECT_FALSE(PartyCliSetMemberValue(301u << 16 | 53, 9));
    EXPECT_EQ(7u, PartyCliGetHero(12, 1)->value);
}

TEST_F(PartyCliTest, MinionsMakeTheirPartyAndTheRosterOrdersPlayersHeroesHenchmenMinions) {
    // Without an own party, id 0 makes the record at slot 0 (which id 0 does not read).
    PartyCliAddMinion(0, 70);
    // The repeated minion is dropped, so one is stored and one message is heard.
    PartyCliAddMinion(0, 70);
    ASSERT_EQ(1u, PartyClient::State().parties.Count());
    EXPECT_EQ(1u, PartyClient::State().parties[0]->minions.Count());
    // With no own party, id 0 resolves to nothing, even though slot 0 holds a record.
    EXPECT_EQ(0u, PartyCliGetMinionCount(0));
    // No build has made party 12 yet; adding the minion creates it.
    PartyCliAddMinion(12, 71);
    EXPECT_EQ(1u, PartyCliGetMinionCount(12));
    EXPECT_EQ(HeardAll(),
              (std::vector<P>{{UI_MSG_PARTY_MINION_ADDED, {0, 70}}, {UI_MSG_PARTY_MINION_ADDED, {12, 71}}}));

    // This build replaces the record that the minion made and has to carry minion 71 over, which
    // shows at the end of the roster.
    ASSERT_TRUE(Deliver({466, 12}));
    // Players join as 300 and then 200, so a roster sorted by id would fail below.
    for (uint32_t player : {300u, 200u})
        ASSERT_TRUE(Deliver({459, 12, player, 0}));
    // Heroes arrive in another order than their owners. The roster has to place each one behind
    // its owner, and 999 isn't a player of the party.
    ASSERT_TRUE(Deliver({450, 12, 200, 50, 1, 0}));
    ASSERT_TRUE(Deliver({450, 12, 999, 51, 2, 0}));
    ASSERT_TRUE(Deliver({450, 12, 300, 52, 3, 0}));
    ASSERT_TRUE(Deliver({447, 12, 40, uintptr_t(u"H"), 0, 0}));
    ASSERT_TRUE(Deliver({467, 12}));
    std::vector<std::pair<uint32_t, uint32_t>> roster;
    // The query returns null past the last entry, which ends the loop. Each entry must also know
    // its own position.
    for (uint32_t i = 0; const PartyClient::RosterEntry* entry = PartyCliGetRosterEntry(12, i); ++i) {
        EXPECT_EQ(i, entry->index);
        roster.push_back({entry->kind, entry->id});
    }
    // Kind 0 is a player and 1 an agent, whether hero, henchman or minion. Player 300 is followed
    // by hero 52, 200 by 50, then come henchman 40 and minion 71.
    EXPECT_EQ(roster, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {0, 300}, {1, 52}, {0, 200}, {1, 50}, {1, 40}, {1, 71}}))
        << "hero 51's owner is absent";
    ASSERT_NE(nullptr, PartyCliFindRosterAgent(12, 50));
    // Position 3 counts players and heroes together: 300, 52, 200, 50.
    EXPECT_EQ(3u, PartyCliFindRosterAgent(12, 50)->index);
    EXPECT_EQ(nullptr, PartyCliFindRosterAgent(12, 51));
    EXPECT_EQ(2u, PartyCliFindRosterPlayer(12, 200)->index);
    PartyCliRemoveMinion(12, 71);
    // The lookup must not answer from a roster made before the removal.
    EXPECT_EQ(nullptr, PartyCliFindRosterAgent(12, 71));
}

TEST_F(PartyCliTest, TargetsFollowTheLatestAndTheirPlayers) {
    OwnParty({100, 101, 102});
    PartyCliSetPlayerTarget(100, 1000);
    PartyCliSetPlayerTarget(101, 1001);
    PartyCliSetPlayerTarget(102, 1002);
    // Index 0 is the player who set a target last.
    EXPECT_EQ(102u, PartyCliGetTargetingPlayer(0)->playerId);
    sink.Clear();
    // Target 0 takes a player out of the order, so 101 moves to the front and 100 behind it.
    PartyCliSetPlayerTarget(102, 0);
    EXPECT_EQ(101u, PartyCliGetTargetingPlayer(0)->playerId);
    EXPECT_EQ(100u, PartyCliGetTargetingPlayer(1)->playerId);
    EXPECT_EQ(nullptr, PartyCliGetTargetingPlayer(2));
    // The words are the player now in front, that player's target, and the player whose change
    // caused the message.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_TARGET_CHANGED, {101, 1001, 102}}}));
    PartyCliSetPlayerTarget(999, 5);
    EXPECT_TRUE(sink.Heard().empty()) << "not a member";

    // Removing a player drops its target and moves the later indexes down.
    ASSERT_TRUE(Deliver({464, 0, 100}));
    EXPECT_EQ(101u, PartyCliGetTargetingPlayer(0)->playerId);
    EXPECT_EQ(nullptr, PartyCliGetTargetingPlayer(1));
    // A rebuilt own party keeps the targets of the players it still has.
    ASSERT_TRUE(Deliver({466, OWN}));
    // The players come back in swapped order, so 101 moves from index 0 to index 1. Its target has
    // to follow the player and not the old index.
    for (uint32_t player : {102u, 101u})
        ASSERT_TRUE(Deliver({459, OWN, player, 0}));
    ASSERT_TRUE(Deliver({467, OWN}));
    ASSERT_NE(nullptr, PartyCliGetTargetingPlayer(0));
    EXPECT_EQ(101u, PartyCliGetTargetingPlayer(0)->playerId);
    EXPECT_EQ(1001u, PartyCliGetTargetingPlayer(0)->target);
    // A new own party without the player drops it.
    Other(8, {300});
    // Party 8 has only player 300, so the target of 101 has no member left to belong to.
    ASSERT_TRUE(Deliver({434, 8, 0}));
    EXPECT_EQ(nullptr, PartyCliGetTargetingPlayer(0));
}

// ---- State, requests and refusals ----

TEST_F(PartyCliTest, AssignmentClearsBusyBitsAndTellsOfTheLeader) {
    // Built with Other, since OwnParty would also assign the party and clear the messages this
    // test looks at.
    Other(OWN, {100});
    ASSERT_TRUE(Deliver({434, OWN, 1}));
    // The assignment is told before the leadership, so a listener to the second already finds the
    // own party set.
    EXPECT_EQ(HeardAll(),
              (std::vector<P>{{UI_MSG_PARTY_ASSIGNED, {OWN}}, {UI_MSG_PARTY_LEADER_CHANGED, {}}}));
    EXPECT_EQ(OWN, PartyCliGetOwnPartyId());
    // Two requests without an answer leave two pending bits beside the leader bit.
    PartyCliEnterMission();
    PartyCliLeaveParty();
    EXPECT_EQ(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_LEAVE_PENDING | PARTY_FLAG_LEADER, PartyCliGetFlags());
    // Id 0 clears the pending bits and the leader bit and is told as an assignment alone.
    ASSERT_TRUE(Deliver({434, 0, 0}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_ASSIGNED, {0}}}));
    EXPECT_EQ(0u, PartyCliGetFlags());
    EXPECT_EQ(OWN, PartyCliGetOwnPartyId()) << "id 0 keeps the own party";
}

TEST_F(PartyCliTest, RefusalsRunInOrderAndAnswerThroughTheInterface) {
    // Assigned without leadership, so the first request is refused for that reason.
    OwnParty({100}, 0);
    // Enter: a non-leader who is busy gets 2.
    PartyCliRequestMap(PARTY_MAP_NONE, 0, 1);
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_REQUEST_RESULT, {PARTY_CODE_NOT_LEADER, 8}}}));
    // With leadership the request goes out and stays pending. Taking leadership away again then
    // leaves a client that is both busy and no leader.
    ASSERT_TRUE(Deliver({458, 1}));
    PartyCliRequestMap(PARTY_MAP_NONE, 0, 1);
    ASSERT_TRUE(Deliver({458, 0}));
    sink.Clear();
    PartyCliEnterMission();
    // Both reasons hold here, and the answer is the busy code, which shows that this check runs
    // first.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_NOTICE, {PARTY_CODE_BUSY}}}));
    EXPECT_TRUE(seams.chat.empty()) << "code 2 has no text";
    // A request-group refusal clears the pending bit even for code 2, with no chat line.
    PartyCliJoinBattle(1, u"");
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_REQUEST_RESULT, {PARTY_CODE_BUSY, 8}}}));
    // The refusal ends the request that was pending, which is why entering succeeds a few lines
    // later.
    EXPECT_EQ(0u, PartyCliGetFlags() & PARTY_FLAG_REQUEST_PENDING);
    // Leave: with only enter pending it goes out; while leave is pending it is refused with 43.
    ASSERT_TRUE(Deliver({458, 1}));
    PartyCliEnterMission();
    PartyCliLeaveParty();
    PartyCliLeaveParty();
    std::vector<Words> sent = SentWords();
    // Sent in all: the map request from the start, one enter and one leave. The second leave was
    // refused before it reached the link.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ((Words{165, 1}), sent[0]);
    EXPECT_EQ(Words{152}, sent[1]);
    EXPECT_EQ(Words{163}, sent[2]);
    const std::vector<P> heard = HeardAll();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ((P{UI_MSG_PARTY_NOTICE, {PARTY_CODE_NOT_ALLOWED}}), heard.back());
    // The refused leave also writes a chat line, unlike the busy refusal, whose code has no text.
    ASSERT_EQ(1u, seams.chat.size());
    EXPECT_EQ(PARTY_CHAT_CHANNEL, seams.chat[0].first);
    EXPECT_EQ(Coded(2599), seams.chat[0].second);
    // The server's results clear their bits.
    ASSERT_TRUE(Deliver({470, 12}));
    ASSERT_TRUE(Deliver({440, 13}));
    EXPECT_EQ(PARTY_FLAG_LEADER, PartyCliGetFlags());
}

TEST_F(PartyCliTest, CodeTextsFollowTheTable) {
    // Code 0 has a text of its own and must not fall back to the one for missing texts.
    EXPECT_EQ(Coded(59896), CodeText(0));
    // These codes have no text of their own and all give the same fallback.
    for (uint32_t code : {2u, 6u, 34u, 41u, 42u, 89u, 200u})
        EXPECT_EQ(Coded(PARTY_TEXT_NONE), CodeText(code)) << code;
    // No map: the map's numbers are 0.
    EXPECT_EQ(std::u16string(TextEncode(2602, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NUM2, 0u, TEXT_PARAM_END)),
              CodeText(48));
    EXPECT_EQ(std::u16string(TextEncode(57809, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_END)), CodeText(69))
        << "entry 69";
    // Here the parameter is itself an encoded text, so it is encoded first and then put into the
    // outer one.
    TArray<char16_t> nested;
    TextEncodeIdToBuffer(&nested, 82779);
    EXPECT_EQ(std::u16string(TextEncode(82876, TEXT_PARAM_CODED1, nested.Ptr(), TEXT_PARAM_END)),
              CodeText(71));
    // Notices: n is entry 81 + n; a notice past 7 has no text and still clears the bit.
    OwnParty({100});
    // Notice 1 reads entry 82 of the table, whose text is 2620.
    ASSERT_TRUE(Deliver({485, 1}));
    ASSERT_TRUE(Deliver({486, 200}));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(Coded(2620), sink.Heard()[0].text);
    EXPECT_EQ(Coded(PARTY_TEXT_NONE), sink.Heard()[1].text);
    PartyCliRequestMap(3, 4, 5);
    // The bit must be seen set first, or finding it clear after the notice would prove nothing.
    EXPECT_NE(0u, PartyCliGetFlags() & PARTY_FLAG_REQUEST_PENDING);
    ASSERT_TRUE(Deliver({485, 9}));
    EXPECT_EQ(0u, PartyCliGetFlags() & PARTY_FLAG_REQUEST_PENDING);
    // A request that names a map goes out as 166 with all three values. With PARTY_MAP_NONE it is
    // 165 and carries only the last one, as the refusal test shows.
    EXPECT_EQ((std::vector<Words>{{166, 3, 4, 5}}), SentWords());
}

TEST_F(PartyCliTest, MembershipLockCountsReasonsAndEntering) {
    // Entering is counted. Two starts need two ends, and only the first start and the last end
    // change the lock.
    ASSERT_TRUE(Deliver({441}));
    ASSERT_TRUE(Deliver({441}));
    ASSERT_TRUE(Deliver({442}));
    ASSERT_TRUE(Deliver({442}));
    // The lock is told before the first entering message and after the last, so a listener to
    // entering finds it already held.
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_LOCK_CHANGED, {1}},
                                          {UI_MSG_PARTY_ENTERING, {1}},
                                          {UI_MSG_PARTY_ENTERING, {1}},
                                          {UI_MSG_PARTY_ENTERING, {0}},
                                          {UI_MSG_PARTY_ENTERING, {0}},
                                          {UI_MSG_PARTY_LOCK_CHANGED, {0}}}));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    // With the count back at 0, one more end has nothing to release and is refused.
    Refused({442});
    // A nonzero reason takes one hold. Going from reason 2 to 3 takes no second one, so a single 0
    // is enough to release it.
    ASSERT_TRUE(Deliver({473, 2, 9, uintptr_t(Coded(77).c_str())}));
    ASSERT_TRUE(Deliver({473, 3, 0, uintptr_t(u"")}));
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_TRUE(PartyCliTestHold());
    ASSERT_TRUE(Deliver({473, 0, 0, uintptr_t(u"")}));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    // Five messages in all: lock on, reason set, the notice, reason cleared, lock off. The step
    // from reason 2 to 3 adds none, and its empty text brings no notice.
    ASSERT_EQ(5u, heard.size());
    EXPECT_EQ(UI_MSG_PARTY_LOCK_CHANGED, heard[0].id);
    EXPECT_EQ((Words{1}), heard[1].words);
    EXPECT_EQ(UI_MSG_PARTY_NOTICE_TEXT, heard[2].id);
    EXPECT_EQ((Words{9, 0}), heard[2].words);
    EXPECT_EQ(Coded(77), heard[2].text);
    EXPECT_EQ((P{UI_MSG_PARTY_LOCK_REASON_CHANGED, {0}}), (P{heard[3].id, heard[3].words}));
    EXPECT_EQ((P{UI_MSG_PARTY_LOCK_CHANGED, {0}}), (P{heard[4].id, heard[4].words}));
    // A reason's hold that an end of entering already released is not released again.
    ASSERT_TRUE(Deliver({473, 1, 0, uintptr_t(u"")}));
    // The end of entering uses up the hold that the reason took, so clearing the reason afterwards
    // has nothing to release.
    ASSERT_TRUE(Deliver({442}));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    // The refusal must leave the lock open as well; a count taken below 0 would upset every later
    // hold.
    Refused({473, 0, 0, uintptr_t(u"")});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
}

TEST_F(PartyCliTest, InvitationListsNeedTheNamedList) {
    // Party 8 will invite the own party and party 9 will be invited by it, so each list holds one
    // entry that the other lacks.
    OwnParty({100});
    Other(8, {200});
    Other(9);
    ASSERT_TRUE(Deliver({453, 8}));
    ASSERT_TRUE(Deliver({452, 9}));
    // Player 200 belongs to party 8, which sent its invitation to us; only parties that we invited
    // count here.
    EXPECT_FALSE(PartyCliIsPlayerInvited(200));
    // A party already in one list can't enter the other, a removal has to name the list that holds
    // the party, and party 77 doesn't exist.
    Refused({452, 8});
    Refused({454, 8});
    Refused({455, 9});
    Refused({453, 77});
    // Four messages remove an invitation: 455 and 456 from the received list, 454 and 457 from the
    // sent one. The code tells the interface which of them it was.
    const struct {
        uint32_t add, remove, code;
    } cases[] = {{453, 455, 0}, {452, 454, 1}, {453, 456, 2}, {452, 457, 3}};
    // Both lists are emptied, so party 8 can be added afresh to either one in each round.
    ASSERT_TRUE(Deliver({455, 8}));
    ASSERT_TRUE(Deliver({454, 9}));
    sink.Clear();
    for (const auto& c : cases) {
        ASSERT_TRUE(Deliver({c.add, 8}));
        ASSERT_TRUE(Deliver({c.remove, 8}));
        // Only the last message counts here, since the add before it is heard as well.
        EXPECT_EQ(HeardAll().back(), (P{UI_MSG_PARTY_INVITE_REMOVED, {8, c.code}})) << c.remove;
    }
    ASSERT_TRUE(Deliver({452, 8}));
    EXPECT_TRUE(PartyCliIsPlayerInvited(200));
    // Cancelling is sent as 157 for a party in the sent list.
    PartyCliCancelInvite(8);
    PartyCliInviteName(u"A name longer than nineteen");
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(157u, sent[0].id);
    // The name is cut to 19 characters, the last of them the space after "than", and still ends in
    // a null, or the read from behind the 4-byte id would run on.
    EXPECT_EQ(std::u16string(u"A name longer than "),
              std::u16string(reinterpret_cast<const char16_t*>(sent[1].record.data() + 4)));
}

TEST_F(PartyCliTest, RepeatedMembersEighthHeroesAndInvitationsOfTheOwnPartyAreDropped) {
    OwnParty({100});
    // Hides the fixture's own log, so only the lines from here on are counted.
    Testing::LogCapture log;
    // Player 100 is already in from the setup, so both of these are repeats.
    ASSERT_TRUE(Deliver({459, OWN, 100, 0}));
    ASSERT_TRUE(Deliver({459, OWN, 100, 0}));
    // Agents 50 to 56 take hero ids 1 to 7 and fill the seven places of owner 100.
    for (uint32_t agent = 50; agent < 57; ++agent)
        ASSERT_TRUE(Deliver({450, OWN, 100, agent, agent - 49, 0}));
    // Agent 50 is dropped as a repeat and agent 57 as an eighth hero. Both messages still pass.
    ASSERT_TRUE(Deliver({450, OWN, 100, 50, 9, 0}));
    ASSERT_TRUE(Deliver({450, OWN, 100, 57, 9, 0}));
    ASSERT_TRUE(Deliver({450, OWN, 101, 58, 9, 0})) << "another owner has slots of his own";
    // The own party can be named as 0 or by its id, and neither form may put it into one of the
    // invitation lists.
    for (uint32_t party : {0u, OWN}) {
        ASSERT_TRUE(Deliver({453, party}));
        ASSERT_TRUE(Deliver({452, party}));
    }
    EXPECT_EQ(1u, PartyCliGetMemberCount(0));
    // Seven heroes of owner 100 and one of owner 101, who needs no player entry to have a hero.
    EXPECT_EQ(8u, PartyCliGetHeroCount(0));
    std::vector<P> heard = HeardAll();
    ASSERT_EQ(8u, heard.size());
    for (const P& one : heard)
        EXPECT_EQ(UI_MSG_PARTY_HERO_ADDED, one.first);
    EXPECT_EQ((P{UI_MSG_PARTY_HERO_ADDED, {0, 58}}), heard.back());
    TArray<uint32_t> invites;
    PartyCliGetInvitesReceived(&invites);
    EXPECT_EQ(0u, invites.Count());
    // Two players, two heroes and four invitations are dropped, but a repeat of the same kind
    // writes no second line.
    EXPECT_EQ(4u, log.Count(LOG_ERROR)) << "one line for each kind of dropped add";
}

TEST_F(PartyCliTest, BattleEntriesAreCappedAndListedByTournament) {
    OwnParty({100});
    // Builds a 435 with a fixed name and values, so the cases differ in slot, type and tournament
    // only.
    auto entry = [](uint32_t slot, uint32_t type, uint32_t tournament) {
        return std::vector<uintptr_t>{435, slot, type, uintptr_t(u"Battle"), 1, 2, tournament};
    };
    // A first entry's slot is checked against the cap too: the table never grows past it.
    Refused(entry(20, 1, 0));
    // 437 has to keep to the same cap; checking only 435 would let a far slot grow the table.
    Refused({437, 1000, 0, uintptr_t(u"Far"), 1, 2, 0});
    EXPECT_EQ(nullptr, PartyCliGetBattleEntry(20));
    ASSERT_TRUE(Deliver(entry(1, 6, 0)));
    ASSERT_TRUE(Deliver({437, 2, 0, uintptr_t(u"Quiet"), 1, 2, 0}));
    // Silence is expected from both entries: the one of type 6, and the one that came by 437.
    EXPECT_TRUE(sink.Heard().empty());
    ASSERT_TRUE(Deliver(entry(3, 1, 0)));
    ASSERT_TRUE(Deliver(entry(4, 1, 77)));
    // Slot 19 is the last one allowed and brings the table to 20 slots, the empty ones between
    // included.
    ASSERT_TRUE(Deliver(entry(19, 1, 0)));
    EXPECT_EQ(3u, sink.Heard().size());
    // Slot 5 was empty, yet with the table full the message passes and the entry is dropped.
    ASSERT_TRUE(Deliver(entry(5, 1, 0)));
    EXPECT_EQ(nullptr, PartyCliGetBattleEntry(5)) << "the table already holds 20";
    Words listed;
    uint32_t iterator = 0;
    while (const PartyClient::BattleEntry* listedEntry = PartyCliNextBattleEntry(&iterator))
        listed.push_back(listedEntry->slot);
    // Slot 1 is left out for its type 6 and slot 4 for tournament 77, which isn't known.
    EXPECT_EQ((Words{2, 3, 19}), listed) << "type 6 and unknown tournaments are left out";
    Refused({439, 20});
    ASSERT_TRUE(Deliver({439, 19}));
    // Joining needs entering, the leader and a listed slot.
    PartyCliJoinBattle(3, u"go");
    // The join just before came without entering and sends nothing. Now slot 0 is turned down for
    // having no entry, and only slot 3 goes out.
    ASSERT_TRUE(Deliver({441}));
    PartyCliJoinBattle(0, u"go");
    PartyCliJoinBattle(3, u"go");
    const std::vector<Words> sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(164u, sent[0][0]);
    EXPECT_EQ(3u, sent[0][1]);
    ASSERT_TRUE(Deliver({442}));
    // The end of entering drops the battle entries.
    EXPECT_EQ(nullptr, PartyCliGetBattleEntry(3));
}

TEST_F(PartyCliTest, SelectionListsAreKeptAndReplayed) {
    // Nothing is kept yet, so the first request has to ask the server.
    PartyCliRequestSelectList();
    EXPECT_EQ((std::vector<Words>{{154}}), SentWords());
    // 0xFFFF checks that the 16-bit ids are widened without a sign: it has to arrive as 65535.
    const uint16_t ids[] = {7, 0xFFFF};
    // Each count stands before its data: two ids, then one record of three words.
    ASSERT_TRUE(Deliver({471, 2, uintptr_t(ids), 1, 10, 11, 12}));
    PartyCliRequestSelectList();
    // The second request is answered from the kept lists, so nothing is sent and the same message
    // is heard again.
    EXPECT_TRUE(SentWords().empty());
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_SELECT_LIST, {7, 0xFFFF, 10, 11, 12}},
                                          {UI_MSG_PARTY_SELECT_LIST, {7, 0xFFFF, 10, 11, 12}}}));
}

// ---- Search ----

TEST_F(PartyCliTest, SearchEntriesLinksAndTheirMessages) {
    // Builds a 478 in which only the id and the category vary, so a second one with the same id
    // can show an update.
    auto advert = [](uint32_t id, uint32_t category) {
        return std::vector<uintptr_t>{
            478, id, 3, 1, 4, 2, category, 1, uintptr_t(u"Text"), uintptr_t(u"Name"), 1, 2, 3, 0x12345678};
    };
    ASSERT_TRUE(Deliver(advert(4, 1)));
    const PartySearchEntry* first = PartyCliGetSearchEntry(4);
    ASSERT_NE(nullptr, first);
    // The same id with another category must change the existing entry; a new object would leave
    // pointers held by the interface dangling.
    ASSERT_TRUE(Deliver(advert(4, 2)));
    EXPECT_EQ(first, PartyCliGetSearchEntry(4)) << "updated in place";
    EXPECT_EQ(2u, first->category);
    EXPECT_EQ(0x12345678u, first->value4);
    EXPECT_EQ(std::u16string(u"Name"), first->name);
    ASSERT_TRUE(Deliver(advert(6, 1)));
    ASSERT_TRUE(Deliver(advert(7, 1)));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_SEARCH_ADDED, {4, 0}},
                                          {UI_MSG_PARTY_SEARCH_CHANGED, {4, 0}},
                                          {UI_MSG_PARTY_SEARCH_ADDED, {6, 0}},
                                          {UI_MSG_PARTY_SEARCH_ADDED, {7, 0}}}));
    ASSERT_TRUE(Deliver({479, 4}));
    EXPECT_TRUE(PartyCliHasSearch());
    // With own id 4 the four links are one going out, one coming in, one between strangers, and
    // one to entry 50, which doesn't exist. Only the first two are kept and told.
    ASSERT_TRUE(Deliver({476, 4, 6}));
    ASSERT_TRUE(Deliver({476, 7, 4}));
    ASSERT_TRUE(Deliver({476, 6, 7}));
    ASSERT_TRUE(Deliver({476, 4, 50}));
    EXPECT_TRUE(PartyCliIsSearchLinkOut(6));
    EXPECT_TRUE(PartyCliIsSearchLinkIn(7));
    ASSERT_TRUE(Deliver({477, 6, 7}));
    // The entry already has category 1 and flags 1, so this update is silent. The next three
    // change the category, the flags and the sizes and give masks 4, 2 and 1.
    ASSERT_TRUE(Deliver({482, 6, 1, 1}));
    ASSERT_TRUE(Deliver({482, 6, 5, 1}));
    ASSERT_TRUE(Deliver({482, 6, 5, 0}));
    ASSERT_TRUE(Deliver({481, 6, 8, 9}));
    // Entry 7 still links to the own entry, so the end of the link has to be heard before the
    // removal.
    ASSERT_TRUE(Deliver({480, 7}));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_SEARCH_OWN_ID, {4}},
                                          {UI_MSG_PARTY_SEARCH_LINK_OUT, {6, 6}},
                                          {UI_MSG_PARTY_SEARCH_LINK_IN, {7, 4}},
                                          {UI_MSG_PARTY_SEARCH_CHANGED, {6, 4}},
                                          {UI_MSG_PARTY_SEARCH_CHANGED, {6, 2}},
                                          {UI_MSG_PARTY_SEARCH_CHANGED, {6, 1}},
                                          {UI_MSG_PARTY_SEARCH_LINK_REMOVED, {7}},
                                          {UI_MSG_PARTY_SEARCH_REMOVED, {7}}}));
    // Even the same own id starts afresh, so the link to 6 is gone.
    ASSERT_TRUE(Deliver({479, 4}));
    EXPECT_FALSE(PartyCliIsSearchLinkOut(6));
    EXPECT_EQ(HeardAll(), (std::vector<P>{{UI_MSG_PARTY_SEARCH_OWN_ID, {4}}}));
    Refused({480, 7});
    Refused({480, 500});
    Refused({481, 500, 0, 0});
    Refused({482, 500, 0, 0});
    // LANGUAGES is one past the last valid language. The refusal must also come before slot 9 is
    // made.
    Refused({478, 9, 3, LANGUAGES, 4, 2, 1, 1, uintptr_t(u"Text"), uintptr_t(u"Name"), 1, 2, 3, 4});
    EXPECT_EQ(nullptr, PartyCliGetSearchEntry(9));

    // Requests: the advert names only a known entry; the reset keeps the own id and links.
    OwnParty({100});
    ASSERT_TRUE(Deliver({476, 4, 6}));
    // Entry 55 is unknown, so its id goes out as 0, while 6 goes out as it is.
    PartyCliSearchAdvertise(3, u"Come", 55);
    PartyCliSearchAdvertise(3, u"Come", 6);
    PartyCliSearchLink(55);
    PartyCliSearchLink(6);
    PartyCliSearchSetOption(2);
    const std::vector<Words> sent = SentWords();
    // Two advertisements, one link and one option. The link to 55 is not sent at all.
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(0u, sent[0].back());
    EXPECT_EQ(6u, sent[1].back());
    EXPECT_EQ((Words{172, 6}), sent[2]);
    EXPECT_EQ((Words{174, 2}), sent[3]);
    sink.Clear();
    // The reset tells the interface nothing. It drops the entries and keeps the own id, and the
    // link to 6 that was set again above.
    PartyCliReset();
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_EQ(nullptr, PartyCliGetSearchEntry(4));
    EXPECT_EQ(4u, PartyCliGetSearchOwnId());
    EXPECT_TRUE(PartyCliIsSearchLinkOut(6));
}

// ---- Hostile servers ----

TEST_F(PartyCliTest, ServerValuesThatWouldReachAssertionsAreRefused) {
    // Id 0 is accepted with leader 0, as the assignment test shows, but nobody can lead a party
    // that doesn't exist.
    Refused({434, 0, 1});
    Refused({434, 77, 0});
    // An end without a build has no party to store.
    Refused({467, 3});
    ASSERT_TRUE(Deliver({466, 3}));
    // One build is open at a time. Neither a second start nor an end for another party may disturb
    // it, so party 3 can still be finished below.
    Refused({466, 4});
    Refused({467, 4});
    ASSERT_TRUE(Deliver({467, 3}));
    // Party 77 doesn't exist. 463 and 464 are left out here, since they pass silently for an
    // absent party.
    for (uint32_t id : {460u, 461u, 462u})
        Refused({id, 77, 1});
    Refused({465, 77, 1, 1});
    // Now the party exists but has no player 1, and in that case 463 and 464 are refused too.
    for (uint32_t id : {460u, 461u, 462u, 463u, 464u})
        Refused({id, 3, 1});
    Refused({465, 3, 1, 1});
    Refused({447, 77, 1, uintptr_t(u"H"), 0, 0});
    Refused({459, 77, 1, 0});
    // Hero id 39 is one more than the highest id these tests have accepted.
    Refused({450, 3, 1, 2, 39, 0});
    Refused({450, 77, 1, 2, 3, 0});
    Refused({452, 77});
    Refused({455, 3});
    // No battle entry has been received, so even slot 0 is out of reach.
    Refused({439, 0});
    // Texts from the server must be in the encoded form. Plain characters are refused in each of
    // these four messages before they reach the interface.
    Refused({443, 0, 0, uintptr_t(u"not coded")});
    Refused({473, 1, 0, uintptr_t(u"not coded")});
    Refused({484, uintptr_t(u"not coded")});
    Refused({468, uintptr_t(u"not coded")});
}

}  // namespace

}  // namespace PartyCliTestLocal
