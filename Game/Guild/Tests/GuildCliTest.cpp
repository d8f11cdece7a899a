// The guild client through a keyed loopback link: the protocol tables, guild records and their
// accessors, the alliance and the listing, the own guild, the roster with its member updates,
// invitations, events, the message of the day, the requests with their rank checks, and the
// refusal of hostile server values.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliTest.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace GuildCliTestLocal {

namespace {

// Feeds raw server messages to the guild client and checks three outcomes: what its getters then
// return, which UI messages the sink hears, and which messages go back over the link. A message is
// a list with its id first and its fields after it, strings and keys being passed as pointers
// turned into integers. The fixture hooks the client up and offers helpers for the common
// messages; order counts, since a guild must be described by 288 before 280 can make it the own
// guild. HeardAll and SentIds hand over what came since they were last asked, so successive checks
// see only new traffic, while sink.Heard leaves its list in place until it is cleared.
constexpr uint32_t PROTOCOL = 0x7C;

using Words = std::vector<uint32_t>;
using P = std::pair<uint32_t, Words>;
using V = std::vector<uintptr_t>;

// Sixteen raw bytes, the form in which messages carry a guild's key by pointer.
struct Key {
    uint8_t bytes[16];
};
// Builds a key that is distinct for each first byte. The fixed last byte keeps it from being all
// zero even for K(0), and equal arguments give equal keys, so a test can name the same guild again
// by calling K with the same number.
Key K(uint8_t first) {
    Key key = {};
    key.bytes[0] = first;
    key.bytes[15] = 0xA5;
    return key;
}

// A plain pointer at namespace scope, because the chat hook below has no captures and so cannot
// reach the fixture. It is valid only while a fixture lives.
std::vector<std::pair<uint32_t, std::u16string>>* s_chat;
// Stands in for the chat window. The text is copied into a string at once, so a later check does
// not depend on how long the client keeps its buffer.
const GuildCliHooks kHooks = {[](uint32_t channel, const char16_t* text) {
    s_chat->push_back({channel, text});
}};

// UI messages whose payload can be recorded as plain words, each with the number of words to copy.
// The count must fit what the client passes: 2 for a result means the request id and the code, 0
// means only the arrival is noted. Messages with structured payloads get their own readers in the
// fixture constructor.
const std::pair<uint32_t, uint32_t> kWordMsgs[] = {
    {UI_MSG_GUILD_ALLIANCE_REMOVED, 1}, {UI_MSG_GUILD_ALLIANCE_CLEARED, 0},
    {UI_MSG_GUILD_LISTING_DONE, 0},     {UI_MSG_GUILD_VALUE3_CHANGED, 1},
    {UI_MSG_GUILD_FACTION_CHANGED, 2},  {UI_MSG_GUILD_STATUS_CHANGED, 2},
    {UI_MSG_GUILD_HALL_MAP_CHANGED, 1}, {UI_MSG_GUILD_VALUE1_CHANGED, 1},
    {UI_MSG_GUILD_VALUE2_CHANGED, 1},   {UI_MSG_GUILD_LEFT, 0},
    {UI_MSG_GUILD_ERROR_QUERY, 0},      {UI_MSG_GUILD_RANK_CHANGED, 1},
    {UI_MSG_GUILD_INVITE_REMOVED, 1},   {UI_MSG_GUILD_MEMBER_REMOVED, 1},
    {UI_MSG_GUILD_RESULT, 2},           {UI_MSG_GUILD_CAPE_CHANGED, 0},
};

// Connects the guild client to the harness for the length of one test. The client's connection and
// hooks are global state, so the constructor sets them and the destructor takes them away again.
class GuildCliTest : public Testing::CCliTest {
protected:
    // The base class is built first, so the harness already exists when its connection is handed
    // to the client. The chat target is set before the hooks, as the hook writes through that
    // pointer without checking it.
    GuildCliTest() : CCliTest(PROTOCOL, GuildCliSendRows, GuildCliRecvRows, GuildCliCheckInvariants) {
        s_chat = &chat;
        GuildCliSetHooks(&kHooks);
        GuildCliSetConn(harness.Conn());
        // A listener must be registered for a message before a test can expect it in the sink.
        for (const auto& [id, words] : kWordMsgs)
            sink.Listen(id, words);
        // Records only the guild id, which is enough to check who was added and in what order.
        sink.Listen(UI_MSG_GUILD_ALLIANCE_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->words = {static_cast<const GuildClient::AllianceEntry*>(data)->guildId};
        });
        for (uint32_t id : {UI_MSG_GUILD_INFO, UI_MSG_GUILD_INFO_FULL})
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                // Takes the id both from the payload and from the record it points to, so a
                // payload that pointed at another slot's record would show as two different
                // numbers.
                const auto* payload = static_cast<const GuildUiGuild*>(data);
                heard->words = {payload->guildId, payload->guild->guildId};
            });
        sink.Listen(UI_MSG_GUILD_JOINED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const GuildUiJoined*>(data);
            heard->text = payload->name;
            // Copies the whole cape, so a join message can be compared with the seven values
            // delivered earlier by 288.
            heard->words.assign(payload->cape, payload->cape + GUILD_CAPE_WORDS);
        });
        sink.Listen(UI_MSG_GUILD_MEMBER_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->text = static_cast<const GuildUiMember*>(data)->name;
        });
        sink.Listen(UI_MSG_GUILD_MEMBER_UPDATED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const GuildUiMemberUpdated*>(data);
            heard->text = payload->name;
            // Keeps the presence from before the update; the new one is read from the member
            // itself.
            heard->words = {payload->oldPresence};
        });
        sink.Listen(UI_MSG_GUILD_INVITE_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->words = {static_cast<const GuildClient::Invite*>(data)->slot};
        });
        sink.Listen(UI_MSG_GUILD_EVENT_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->words = {static_cast<const GuildClient::Event*>(data)->index};
        });
        sink.Listen(UI_MSG_GUILD_MOTD, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const GuildUiMotd*>(data);
            // Joins text and author with a bar, so a single comparison covers both and would also
            // catch them being swapped.
            heard->text = std::u16string(payload->text) + u"|" + payload->author;
        });
    }
    // Runs before the chat list and the keys are destroyed and before the base class takes down
    // the harness, so the client is cut off while everything it points to still exists.
    ~GuildCliTest() override {
        GuildCliSetConn(nullptr);
        GuildCliSetHooks(nullptr);
        s_chat = nullptr;
    }

    // Delivers a message that the client must reject and checks that it changed neither the
    // player's rank nor the member count. Both are read beforehand for that comparison. values
    // must not be empty, since its first entry, the message id, labels a failure.
    void Refused(const V& values) {
        const uint32_t rank = GuildCliGetPlayerRank();
        const uint32_t members = GuildCliGetMemberCount();
        if (!ExpectRefused(values))
            return;
        EXPECT_EQ(rank, GuildCliGetPlayerRank()) << "message " << values[0];
        EXPECT_EQ(members, GuildCliGetMemberCount()) << "message " << values[0];
    }
    // Guild information 288 {id, key, name, tag, status, cape x7, faction, points, flags}.
    void Info(uint32_t guildId, const Key& key, uint32_t status, uint32_t faction = 0, uint32_t points = 0,
              uint32_t flags = 0, const char16_t* name = u"Guild") {
        // The key is stored in the fixture because the message carries only its address. The tag
        // has five characters on purpose of the cut to four. An ASSERT in a helper ends only the
        // helper, so the calling test runs on after a failure here.
        keys.push_back(key);
        ASSERT_TRUE(Deliver({288, guildId, uintptr_t(keys.back().bytes), uintptr_t(name), uintptr_t(u"TAGXY"),
                             status, 1, 2, 3, 4, 5, 600, 7, faction, points, flags}));
    }
    // Makes a described guild the player's own through 280 {id, key, rank}. Info must have been
    // called for the guild first, otherwise the message is refused; ranks run from 0 to 5.
    void Own(uint32_t guildId, const Key& key, uint32_t rank) {
        keys.push_back(key);
        ASSERT_TRUE(Deliver({280, guildId, uintptr_t(keys.back().bytes), rank}));
    }
    // Adds or replaces a guild's alliance entry through 278 {id, key, kind, value}. Without an
    // earlier Info for that guild the message is accepted but makes no entry.
    void Alliance(uint32_t guildId, const Key& key, uint32_t kind) {
        keys.push_back(key);
        ASSERT_TRUE(Deliver({278, guildId, uintptr_t(keys.back().bytes), kind, 0x10001}));
    }
    // Adds a member through 295. The second string, the display name, is left empty so that the
    // client falls back to the name, and the presence defaults to 1, which the update test later
    // expects as the old value.
    void Member(const char16_t* name, uint32_t rank, uint32_t presence = 1) {
        ASSERT_TRUE(Deliver({295, uintptr_t(name), uintptr_t(u""), uintptr_t(u"Third"), uintptr_t(u"Text"), 9,
                             30, 0x20002, presence, rank}));
    }
    // Delivers an invitation through 291. The client gives it a slot of its own, counted from 1,
    // and the invitation messages and the accept and decline requests use that slot.
    void Invite(const Key& key, uint32_t kind) {
        keys.push_back(key);
        ASSERT_TRUE(Deliver({291, uintptr_t(keys.back().bytes), uintptr_t(u"Guild"), uintptr_t(u"TG"),
                             uintptr_t(u"Inviter"), 0x30003, 12, kind}));
    }
    // Reduces the sent messages to their ids, in sending order. Taking them also uses them up: a
    // second call returns only what was sent in between.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& message : harness.Sent())
            ids.push_back(message.id);
        return ids;
    }

    std::vector<std::pair<uint32_t, std::u16string>> chat;
    // A deque, because adding at its end leaves the existing elements where they are. A vector
    // could move them and leave addresses already put into messages dangling.
    std::deque<Key> keys;
};

TEST_F(GuildCliTest, ProtocolTablesMatchTheirRowsAndFieldWords) {
    // Ids in table order, which is not numeric: 188 stands before 187, and 285 before 284. The row
    // numbers used further down depend on this order.
    const Words sendIds = {179, 180, 181, 182, 183, 184, 185, 186, 188, 187, 189, 190, 191};
    const Words recvIds = {278, 279, 282, 283, 285, 284, 287, 286, 280, 281, 288, 289, 290, 293, 294, 302,
                           304, 305, 308, 291, 292, 295, 296, 297, 298, 299, 300, 301, 303, 306, 307};
    // Checked with ASSERT, as the loops index both lists with one counter and would run past the
    // shorter one.
    ASSERT_EQ(sendIds.size(), sendCount);
    ASSERT_EQ(recvIds.size(), recvCount);
    for (uint32_t i = 0; i < sendCount; ++i)
        EXPECT_EQ(sendIds[i], sendRows[i].cmds[0]);
    for (uint32_t i = 0; i < recvCount; ++i)
        EXPECT_EQ(recvIds[i], recvRows[i].cmds[0]);
    // Turns a row into words. The count covers the message id as well as the field words, so the
    // row for 289 has 20 words for its 19 fields.
    auto row = [](const MsgRecvDef& def) { return Words(def.cmds, def.cmds + def.count); };
    EXPECT_EQ(Words({289,   0x204, 0x1005, 0x2017, 0x617, 0x104, 0x104, 0x104, 0x104, 0x104,
                     0x104, 0x104, 0x204,  0x104,  0x104, 0x404, 0x404, 0x404, 0x404, 0x104}),
              row(recvRows[11]));
    EXPECT_EQ(Words({295, 0x1417, 0x1417, 0x1417, 0x4017, 0x404, 0x404, 0x404, 0x404, 0x104}),
              row(recvRows[21]));
    EXPECT_EQ(Words({291, 0x1005, 0x2017, 0x617, 0x1417, 0x404, 0x404, 0x104}), row(recvRows[19]));
    EXPECT_EQ(Words({303, 0x10017, 0x1417}), row(recvRows[28]));
    EXPECT_EQ(Words({191, 0x404, 0x104, 0x2017}),
              Words(sendRows[12].cmds, sendRows[12].cmds + sendRows[12].count));
    EXPECT_EQ(Words({182, 0x404, 0x1005, 0x104}),
              Words(sendRows[3].cmds, sendRows[3].cmds + sendRows[3].count));
}

TEST_F(GuildCliTest, GuildRecordsKeepOrClearWhatTheirSlotHeld) {
    Info(3, K(1), 19);
    // The cape came with 288 but is withheld at status 19. Raising the status to 20 through 294 is
    // enough to make it visible, without sending it again.
    EXPECT_EQ(nullptr, GuildCliGetGuildCape(3));
    ASSERT_TRUE(Deliver({294, 3, 20}));
    ASSERT_NE(nullptr, GuildCliGetGuildCape(3));
    // 600 does not fit in a byte, so a sixth cape value cut to eight bits would show up here as
    // 88.
    EXPECT_EQ(Words({1, 2, 3, 4, 5, 600, 7}), Words(GuildCliGetGuildCape(3), GuildCliGetGuildCape(3) + 7));
    EXPECT_EQ(std::u16string(u"TAGX"), GuildCliGetGuildTag(3)) << "tags are cut to four";
    keys.push_back(K(1));
    // The full form of the guild information, with 19 fields. Near its end, value 2 (22) comes
    // before value 1 (11), the reverse of their numbering.
    ASSERT_TRUE(Deliver({289,
                         3,
                         uintptr_t(keys.back().bytes),
                         uintptr_t(u"Full"),
                         uintptr_t(u"T"),
                         45,
                         2,
                         1,
                         2,
                         3,
                         4,
                         5,
                         6,
                         7,
                         1,
                         50,
                         33,
                         22,
                         11,
                         2}));
    EXPECT_EQ(11u, GuildCliGetGuildInfoValue1(3));
    EXPECT_EQ(22u, GuildCliGetGuildInfoValue2(3));
    EXPECT_EQ(2u, GuildCliGetGuildTerritory(3));
    EXPECT_EQ(3u, GuildCliGetFlaggedGuild());
    // The same guild again keeps its values; another guild in the slot clears them.
    Info(3, K(1), 45, 0, 0, 1);
    // 288 does not carry this value, so 11 can only be left over from the 289 above.
    EXPECT_EQ(11u, GuildCliGetGuildInfoValue1(3));
    EXPECT_TRUE(GuildCliIsGuildFlag4(3));
    // The id is still 3 and only the key differs. The key therefore decides whether the slot holds
    // the same guild, and leftovers of the old one must not show through.
    Info(3, K(2), 45);
    EXPECT_EQ(0u, GuildCliGetGuildInfoValue1(3));
    EXPECT_EQ(0u, GuildCliGetGuildInfoValue2(3));
    EXPECT_EQ(GUILD_TERRITORY_NONE, GuildCliGetGuildTerritory(3));
    EXPECT_FALSE(GuildCliIsGuildFlag4(3));
    // No guild 9 was ever described; the getters answer with their none values instead of failing.
    EXPECT_EQ(GUILD_TERRITORY_NONE, GuildCliGetGuildTerritory(9));
    uint32_t faction = 0, points = 0;
    GuildCliGetGuildFaction(9, &faction, &points);
    EXPECT_EQ(Words({GUILD_FACTION_NONE, 0}), Words({faction, points}));

    // Hall map from status 40 of the own guild.
    Own(3, K(2), 5);
    ASSERT_TRUE(Deliver({302, 250}));
    EXPECT_EQ(250u, GuildCliGetHallMapId());
    // The hall map was readable at status 45. At 39, one below the limit, the getter gives none
    // although no message touched the map id itself.
    ASSERT_TRUE(Deliver({294, 3, 39}));
    EXPECT_EQ(GUILD_MAP_NONE, GuildCliGetHallMapId());
    // Guild 4 is described so that the 304 below names a known guild; for an unknown one it would
    // be refused, not merely silent.
    Info(4, K(4), 1);
    sink.Clear();
    ASSERT_TRUE(Deliver({293, 3, 8}));
    ASSERT_TRUE(Deliver({290, 3, 1, 70}));
    ASSERT_TRUE(Deliver({304, 4, 9}));  // not the own guild: no message
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_VALUE1_CHANGED, {8}}, {UI_MSG_GUILD_FACTION_CHANGED, {1, 70}}}),
              HeardAll());
    // A reset drops the guild records as well as the own guild, not just the latter.
    GuildCliReset();
    EXPECT_EQ(nullptr, GuildCliGetGuildName(3));
    EXPECT_EQ(0u, GuildCliGetOwnGuildId());
}

TEST_F(GuildCliTest, AllianceLeaderGoesFirstAndOwnRemovalClearsIt) {
    // The factions and points make the sum below tell the guilds apart: 5 has many points but
    // another faction, and 6 shares the faction but will get kind 1.
    Info(3, K(3), 20, 1, 100);
    Info(4, K(4), 20, 1, 40);
    Info(5, K(5), 20, 0, 900);
    Info(6, K(6), 20, 1, 7);
    Own(3, K(3), 5);
    sink.Clear();
    // Becoming the own guild is enough to get an alliance entry; no 278 has arrived yet.
    EXPECT_EQ(3u, GuildCliGetAllianceLeader()) << "the own entry leads alone";
    Alliance(4, K(4), 2);
    Alliance(5, K(5), 2);
    Alliance(6, K(6), 1);
    // The own guild already has an entry, so this one replaces it: a removal of 3 is heard, then
    // an addition.
    Alliance(3, K(3), GUILD_ALLIANCE_LEADER);
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_ALLIANCE_ADDED, {4}},
                              {UI_MSG_GUILD_ALLIANCE_ADDED, {5}},
                              {UI_MSG_GUILD_ALLIANCE_ADDED, {6}},
                              {UI_MSG_GUILD_ALLIANCE_REMOVED, {3}},
                              {UI_MSG_GUILD_ALLIANCE_ADDED, {3}}}),
              HeardAll());
    Words order;
    for (const GuildClient::AllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
         e = GuildCliNextAllianceEntry(e))
        order.push_back(e->guildId);
    // Guild 3 was delivered last but stands first, and the others keep their order of arrival.
    EXPECT_EQ(Words({3, 4, 5, 6}), order);
    EXPECT_TRUE(GuildCliIsAllianceLeader());
    EXPECT_TRUE(GuildCliIsGuildAllied(5));
    uint32_t faction = 0, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    // 100 from guild 3 and 40 from guild 4 make 140. Guild 5 is left out for its faction 0 and
    // guild 6 for its kind 1, so neither 900 nor 7 is added.
    EXPECT_EQ(Words({1, 140}), Words({faction, points})) << "kinds above 1 of the leader's faction";

    // The leader as leader cannot leave the alliance: nothing is sent, nothing answered.
    GuildCliLeaveAlliance(77);
    EXPECT_TRUE(SentWords().empty());
    EXPECT_TRUE(HeardAll().empty());

    keys.push_back(K(5));
    // Removal names the guild by key alone; the client finds the entry and reports its id.
    ASSERT_TRUE(Deliver({279, uintptr_t(keys.back().bytes)}));
    EXPECT_FALSE(GuildCliIsGuildAllied(5));
    keys.push_back(K(3));
    // Removing the own guild ends the whole alliance. Guilds 4 and 6 go with one cleared message
    // and no removal each, and then the own guild is added back so that it leads alone again.
    ASSERT_TRUE(Deliver({279, uintptr_t(keys.back().bytes)}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_ALLIANCE_REMOVED, {5}},
                              {UI_MSG_GUILD_ALLIANCE_CLEARED, {}},
                              {UI_MSG_GUILD_ALLIANCE_ADDED, {3}}}),
              HeardAll());
    EXPECT_EQ(3u, GuildCliGetAllianceLeader());
    // An alliance entry for an unknown guild is only logged.
    Alliance(40, K(40), 2);
    EXPECT_TRUE(HeardAll().empty());
}

TEST_F(GuildCliTest, ListingsSortByMapAndStartAnewAfterCompletion) {
    // Delivers one listing entry. Only the map and the faction vary, as the sorting, the lookup
    // and the counts depend on these.
    auto listing = [this](uint32_t mapId, uint32_t faction) {
        ASSERT_TRUE(Deliver(
            {282, mapId, 1, faction, 5, uintptr_t(u"Holder"), uintptr_t(u"HD"), 1, 2, 3, 4, 5, 6, 7}));
    };
    listing(300, 0);
    listing(100, 1);
    listing(200, 2);  // kept, counted nowhere
    // Completes the listing. Its second value becomes the listing byte, and the successful lookups
    // in this test come after it.
    ASSERT_TRUE(Deliver({283, 9, 4}));
    EXPECT_EQ(4u, GuildCliGetListingByte());
    // The entries arrived as 300, 100, 200. Finding 200, and nothing at 150 between two present
    // maps, shows that the lookup copes with unsorted arrival.
    ASSERT_NE(nullptr, GuildCliFindListing(200));
    EXPECT_EQ(2u, GuildCliFindListing(200)->faction);
    EXPECT_EQ(nullptr, GuildCliFindListing(150));
    EXPECT_EQ(Words({1, 1}), Words({GuildCliGetListingCount(0), GuildCliGetListingCount(1)}));
    listing(50, 0);
    listing(40, 0);
    // Map 300 is gone before the new listing is complete, so the old entries are dropped at its
    // first entry and not at its end.
    EXPECT_EQ(nullptr, GuildCliFindListing(300)) << "a 282 after 283 starts a new listing";
    ASSERT_TRUE(Deliver({283, 9, 4}));
    EXPECT_NE(nullptr, GuildCliFindListing(40));
    // Maps 50 and 40. A count carried over from the first listing would make it 3.
    EXPECT_EQ(2u, GuildCliGetListingCount(0));
}

TEST_F(GuildCliTest, RosterReusesSlotsAndAppliesUpdates) {
    Member(u"Ann", 5);
    Member(u"Bo", 3);
    Member(u"Cy", 1);
    // Slots start at 1, so Ann, Bo and Cy hold 1, 2 and 3. Freeing 2 and then 1 puts 1 next in
    // line: Di gets 1 and Ed gets 2.
    ASSERT_TRUE(Deliver({296, uintptr_t(u"Bo")}));
    ASSERT_TRUE(Deliver({296, uintptr_t(u"Ann")}));
    Member(u"Di", 0);
    Member(u"Ed", 0);
    EXPECT_EQ(std::u16string(u"Di"), GuildCliGetMember(1)->name);
    EXPECT_EQ(std::u16string(u"Ed"), GuildCliGetMember(2)->name);
    EXPECT_EQ(std::u16string(u"Ed"), GuildCliGetMember(2)->displayName) << "no display name: the name";
    sink.Clear();
    Member(u"Cy", 4);  // present: removed, then added
    EXPECT_EQ(UI_MSG_GUILD_MEMBER_REMOVED, sink.Heard()[0].id);
    EXPECT_EQ(Words({3}), sink.Heard()[0].words);
    EXPECT_EQ(UI_MSG_GUILD_MEMBER_ADDED, sink.Heard()[1].id);
    // Only Cy, now of rank 4, counts as an officer; Di and Ed have rank 0.
    EXPECT_EQ(1u, GuildCliGetOfficerCount());

    // A member update comes in pieces without a name: 301 brings the rank, 300 the minutes and
    // presence, and 298 then names the member they apply to.
    ASSERT_TRUE(Deliver({301, 5}));
    // An unknown name is no error and must not use up the collected rank, or the 298 for Di below
    // would change only the presence.
    ASSERT_TRUE(Deliver({298, uintptr_t(u"Nobody")}));  // the update stays pending
    ASSERT_TRUE(Deliver({300, 15, 2}));
    sink.Clear();
    ASSERT_TRUE(Deliver({298, uintptr_t(u"Di")}));
    // Rank and presence changed together, yet a single message is sent.
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(u"Di", sink.Heard()[0].text);
    EXPECT_EQ(Words({1}), sink.Heard()[0].words) << "the presence before the update";
    const GuildClient::Member* di = GuildCliGetMember(1);
    EXPECT_EQ(5u, di->rank);
    EXPECT_EQ(2u, di->presence);
    EXPECT_EQ(15u, di->presenceMinutes);
    EXPECT_EQ(2u, GuildCliGetOfficerCount());
    // Three members: Di, Ed and Cy in slots 1 to 3. Replacing Cy did not count it twice.
    EXPECT_EQ(4u - 1, GuildCliGetMemberCount());
}

TEST_F(GuildCliTest, OwnGuildInvitationsEventsAndMotd) {
    // The three invitations take slots 1, 2 and 3, one of each kind, so the slot in a later
    // message tells which kind was removed.
    Invite(K(7), GUILD_INVITE_MEMBER);
    Invite(K(8), GUILD_INVITE_GUEST);
    Invite(K(9), GUILD_INVITE_ALLIANCE);
    EXPECT_EQ(1u, GuildCliGetInviteCount(GUILD_INVITE_MEMBER));
    Info(3, K(3), 20);
    sink.Clear();
    Own(3, K(3), 4);
    EXPECT_EQ(0u, GuildCliGetInviteCount(GUILD_INVITE_MEMBER)) << "member invitations go silently";
    // Exactly one message: the join is announced, while the member invitation in slot 1 disappears
    // without a removal message.
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_GUILD_JOINED, sink.Heard()[0].id);
    EXPECT_EQ(Words({1, 2, 3, 4, 5, 600, 7}), sink.Heard()[0].words);
    sink.Clear();
    // An alliance entry of kind 2 removes the alliance invitations with notice.
    Info(4, K(4), 1);
    sink.Clear();
    Alliance(4, K(4), 2);
    // Only the first message is compared, but HeardAll empties the sink, so the next check starts
    // clean.
    EXPECT_EQ(P(UI_MSG_GUILD_INVITE_REMOVED, {3}), HeardAll()[0]);
    keys.push_back(K(8));
    ASSERT_TRUE(Deliver({292, uintptr_t(keys.back().bytes), GUILD_INVITE_GUEST}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_INVITE_REMOVED, {2}}}), HeardAll());
    Invite(K(10), GUILD_INVITE_GUEST);
    // Slots were freed in the order 1, 3, 2, so the new invitation gets 2.
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_INVITE_ADDED, {2}}}), HeardAll()) << "last freed slot first";

    ASSERT_TRUE(Deliver({287, 0x40004, uintptr_t(u"Founded")}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_EVENT_ADDED, {0}}}), HeardAll());
    EXPECT_EQ(std::u16string(u"Founded"), GuildCliGetEvent(0)->text);

    ASSERT_TRUE(Deliver({303, uintptr_t(u"Hello all"), uintptr_t(u"Ann")}));
    ASSERT_EQ(1u, chat.size());
    // Builds the expected chat line through the same text entry, 532, so the check does not depend
    // on its wording. The author is the first parameter and the text the second, the reverse of
    // their order in message 303.
    TArray<char16_t> line;
    TextEncodeToBuffer(&line, 532, TEXT_PARAM_LITERAL1, u"Ann", TEXT_PARAM_LITERAL2, u"Hello all",
                       TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(line.Ptr()), chat[0].second);
    EXPECT_EQ(GUILD_CHAT_CHANNEL, chat[0].first);
    EXPECT_EQ(u"Hello all|Ann", sink.Heard()[0].text);
    // An empty text prints no chat line, and the author is cleared too although the message names
    // Ann.
    ASSERT_TRUE(Deliver({303, uintptr_t(u""), uintptr_t(u"Ann")}));
    EXPECT_EQ(1u, chat.size());
    EXPECT_EQ(std::u16string(u""), GuildCliGetMotdAuthor());

    for (uint32_t value : {5u, 3u, 9u})
        ASSERT_TRUE(Deliver({307, value}));
    // The latest value replaces the earlier ones; adding them up would give 17.
    EXPECT_EQ(9u, GuildCliGetLinkValue());
    ASSERT_TRUE(Deliver({307, 0}));
    EXPECT_EQ(0u, GuildCliGetLinkValue());

    // Gives the roster one member, so that the count of 0 after leaving proves something.
    Member(u"Ann", 5);
    sink.Clear();
    ASSERT_TRUE(Deliver({305}));
    EXPECT_EQ(0u, GuildCliGetOwnGuildId());
    EXPECT_EQ(0u, GuildCliGetMemberCount());
    EXPECT_EQ(nullptr, GuildCliGetEvent(0));
    EXPECT_EQ(0u, GuildCliGetInviteCount(GUILD_INVITE_GUEST));
    // Leaving may announce other things first, so only the last message is compared.
    EXPECT_EQ(UI_MSG_GUILD_LEFT, sink.Heard().back().id);
}

// The own guild's texts: none without a guild, each only while it is not empty, none past kind 2.
TEST_F(GuildCliTest, OwnGuildTextsByKind) {
    Info(3, K(3), 20, 0, 0, 0, u"Wardens");
    // Guild 3 has a record by now, but a record alone does not make it the own guild. The loop
    // runs one past the last kind, 2.
    for (uint32_t kind = 0; kind < 4; ++kind)
        EXPECT_EQ(nullptr, GuildCliGetText(kind)) << "no own guild yet: " << kind;
    Own(3, K(3), 4);
    ASSERT_TRUE(Deliver({303, uintptr_t(u"Meet at noon"), uintptr_t(u"Ann")}));
    // A null text means that the getter must return null for that kind.
    const struct {
        uint32_t kind;
        const char16_t* text;
    } cases[] = {{GUILD_TEXT_NAME, u"Wardens"},
                 {GUILD_TEXT_TAG, u"TAGX"},
                 {GUILD_TEXT_MOTD, u"Meet at noon"},
                 {3, nullptr},
                 {0xFFFFFFFF, nullptr}};
    for (const auto& c : cases) {
        const char16_t* got = GuildCliGetText(c.kind);
        if (!c.text)
            EXPECT_EQ(nullptr, got) << c.kind;
        else
            EXPECT_EQ(std::u16string(c.text), std::u16string(got ? got : u"(null)")) << c.kind;
    }
    ASSERT_TRUE(Deliver({303, uintptr_t(u""), uintptr_t(u"Ann")}));
    EXPECT_EQ(nullptr, GuildCliGetText(GUILD_TEXT_MOTD)) << "an empty message of the day is none";
    ASSERT_TRUE(Deliver({305}));
    EXPECT_EQ(nullptr, GuildCliGetText(GUILD_TEXT_NAME)) << "left the guild";
}

TEST_F(GuildCliTest, RequestsCheckTheRankAndSendTheirMessages) {
    Info(3, K(3), 20);
    Own(3, K(3), 4);
    // This invitation lands in slot 1, which the accept and decline calls below use.
    Invite(K(8), GUILD_INVITE_GUEST);
    sink.Clear();
    // The last argument of each request is its id, and a refusal made by the client itself returns
    // it as the first word of the result. At rank 4 these are refused with 25; accepting slot 9,
    // which holds no invitation, gives 17.
    GuildCliRequest179(u"Ann", 1);
    GuildCliRequest180(u"Ann", 2);
    GuildCliInvite(u"Allies", GUILD_INVITE_ALLIANCE, 3);
    GuildCliRequest185(7, 4);
    GuildCliAcceptInvite(9, 5);
    EXPECT_TRUE(SentWords().empty()) << "refusals send nothing";
    EXPECT_EQ(std::vector<P>({{UI_MSG_GUILD_RESULT, {1, 25}},
                              {UI_MSG_GUILD_RESULT, {2, 25}},
                              {UI_MSG_GUILD_RESULT, {3, 25}},
                              {UI_MSG_GUILD_RESULT, {4, 25}},
                              {UI_MSG_GUILD_RESULT, {5, 17}}}),
              HeardAll());
    GuildCliInvite(u"Bo", GUILD_INVITE_MEMBER, 10);
    GuildCliInvite(u"Bo", GUILD_INVITE_GUEST, 11);
    GuildCliAcceptInvite(1, 12);
    // Declining slot 1 right after accepting it still sends its message.
    GuildCliDeclineInvite(1, 13);
    GuildCliRequest184(u"Bo", 14);
    GuildCliRequest186(u"Bo", 15);
    GuildCliRequest187(16);
    GuildCliLeaveAlliance(17);  // the own guild alone leads its alliance: nothing
    GuildCliRequest189(u"Bo", 18);
    GuildCliSetMotd(u"Motd", 19);
    GuildCliRequest191(u"Bo", 2, 20);
    // 181 appears twice, as member and guest invitations share one message, and 188 is absent
    // because leaving the alliance sent nothing.
    EXPECT_EQ(Words({181, 181, 182, 183, 184, 186, 187, 189, 190, 191}), SentIds());
    EXPECT_TRUE(HeardAll().empty());
    // Raises the own rank from 4 to 5; the three requests refused above now go out unchanged.
    ASSERT_TRUE(Deliver({285, 5}));
    GuildCliRequest179(u"Ann", 21);
    GuildCliRequest180(u"Ann", 22);
    GuildCliRequest185(7, 23);
    EXPECT_EQ(Words({179, 180, 185}), SentIds());
    // The request id comes straight after the message id and before the value, though the call
    // takes them the other way round.
    const Words sent185 = {185, 23, 7};
    GuildCliRequest185(7, 23);
    EXPECT_EQ(std::vector<Words>({sent185}), SentWords());
    // The server's answer reaches the UI in the same form as a local refusal: request id, then
    // code.
    ASSERT_TRUE(Deliver({306, 23, 4}));
    EXPECT_EQ(P(UI_MSG_GUILD_RESULT, {23, 4}), HeardAll().back());
}

TEST_F(GuildCliTest, HostileValuesAreRefused) {
    Info(3, K(3), 20);
    keys.push_back(K(3));
    const uintptr_t key = uintptr_t(keys.back().bytes);
    Refused({280, 9, key, 5});  // unknown guild
    Refused({280, 3, key, 6});  // rank past the ranks
    Refused({285, 6});
    Refused({285, 255});
    // These four all name a guild that has no record, so there is nothing to update.
    for (uint32_t id : {286u, 293u, 294u, 304u})
        Refused({id, 9, 1});
    Refused({290, 9, 1, 1});
    // The fields are in order except for guild id 0, which is also what the own guild getter
    // returns when there is no guild.
    Refused({288, 0, key, uintptr_t(u""), uintptr_t(u""), 1, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0});
    Refused({295, uintptr_t(u"Ann"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 0, 0, 0, 6});
    Refused({301, 6});
    ASSERT_TRUE(Deliver({298, uintptr_t(u"Nobody")}));  // an absent name: nothing at all
    Member(u"Ann", 1);
    // Ann exists, unlike the name before, so the missing update now counts as an error. It also
    // shows that the refused 301 left no rank pending.
    Refused({298, uintptr_t(u"Ann")});  // no update pending
    Refused({291, key, uintptr_t(u"G"), uintptr_t(u"T"), uintptr_t(u"I"), 0, 0, 3});
    Refused({292, key, 3});
}

}  // namespace

}  // namespace GuildCliTestLocal
