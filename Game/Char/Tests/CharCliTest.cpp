/*
 * Feeds server messages straight into the client's character module and checks what its tables,
 * queries and announcements make of them. Receiver calls fill the arrays of the shared character
 * context; the queries then read those arrays back. Two recorders catch the side effects: `sink`
 * keeps the UI messages a test has asked to hear, and `view` keeps one line of text for each call
 * it records. Taking from `view` empties it, while `sink` gathers until it is cleared, so the
 * order of calls and reads matters within a test. Agents that need a live object are added to the
 * simulated world, and some changes are read after an agent tick.
 */
#include "Game/Char/Tests/CharTestWorld.h"

#include <algorithm>
#include <string>

namespace CharCliTestLocal {

using CharTest::Info;

namespace {

// Adds nothing to the shared world. The separate type gives these tests their own suite name,
// because TEST_F takes the suite from the fixture class.
class CharCliTest : public CharTest::CharWorld {};

// Building a string from a null pointer is undefined, so a missing name becomes a visible marker
// and shows up as a mismatch. Two missing names still compare equal, so comparing two lookups does
// not prove that either has a name.
std::u16string Text(CodedString coded) {
    return coded ? std::u16string(coded) : std::u16string(u"(null)");
}

}  // namespace

TEST_F(CharCliTest, ContextLivesInItsSlotAndTheControlledLookupGrowsOnlyForAPlayer) {
    CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHAR));
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(context, CharCliGetContext());
    // Infinity marks a position that has not been set: it cannot equal a finite coordinate, so no
    // real place is mistaken for the stored one.
    EXPECT_TRUE(std::isinf(context->lastReport.x) && std::isinf(context->partyTarget.y));

    // With no player known yet, the lookup answers 0 and must leave the table empty. Once the map
    // names player 40, the table holds entries 0 to 40, which makes 41, and the answer is still 0
    // because no agent is recorded for that player.
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(0u, context->playerArray.Count());
    MissionMap(40, MISSION_MAP_GAME);
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(41u, context->playerArray.Count());
}

TEST_F(CharCliTest, ResetEmptiesTheGameTablesAndKeepsTheCharacterObjects) {
    Controlled(5, 2, 100, 100);
    // Each message fills a table or word that the reset has to clear. Without them the zero checks
    // further down would pass on a context that was empty from the start.
    ASSERT_TRUE(CharCliRecvMonsterClass(3, Info(0), nullptr));
    ASSERT_TRUE(CharCliRecvAgentColourScale(9, 0x64000000));
    ASSERT_TRUE(CharCliRecvMinion(9, 77, CHAR_CLASS_MONSTER_BASE | 3));
    ASSERT_TRUE(CharCliRecvHenchman(9));
    ASSERT_TRUE(CharCliRecvLocalName(TextEncodeId(700)));
    ASSERT_TRUE(CharCliRecvTeamToken(4));
    ASSERT_TRUE(CharCliRecvClientFlags(CHAR_CLIENT_FLAG_SYNTH));
    CharCliContext* context = CharCliGetContext();
    ASSERT_NE(nullptr, context->playerControlledChar);

    CharCliContextReset();
    // The counts are unsigned and small, so their sum is zero exactly when each of them is zero.
    // The words below are joined by OR for the same reason.
    EXPECT_EQ(0u, context->playerArray.Count() + context->monsterArray.Count() +
                      context->charAgentArray.Count() + context->displayArray.Count() +
                      context->henchmanArray.Count());
    EXPECT_EQ(nullptr, context->playerControlledChar);
    EXPECT_EQ(nullptr, CharCliGetLocalName());
    EXPECT_EQ(0u, context->playerTeamToken | context->clientFlags | context->localPlayerId);
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    // The agent still lives: its object stays and goes with it.
    EXPECT_EQ(context->charList.Head(), context->charList.Tail());
    // Head and tail are also equal in an empty list. This check rules that out, so together they
    // prove that exactly one object survived the reset.
    ASSERT_NE(nullptr, context->charList.Head());
    ASSERT_TRUE(Remove(5));
    AgentTick(0);
    EXPECT_EQ(nullptr, context->charList.Head());
}

TEST_F(CharCliTest, PlayersKeepTheirNamesAcrossRemovalAndFlagsTitlesAnnounce) {
    // The number says how many words of the message are kept for comparison: three for a flags
    // message, two for a title.
    sink.Listen(UI_MSG_PLAYER_FLAGS, 3);
    sink.Listen(UI_MSG_PLAYER_TITLE, 2);
    ASSERT_TRUE(CharCliRecvPlayer(3, 7, Info(0x800), u"Mira"));
    // The info's flags are translated, not stored as they come: 0x800 there reads back as player
    // flag 0x100.
    EXPECT_EQ(0x100u, CharCliPlayerGetFlags(3));
    EXPECT_EQ(7u, CharCliPlayerGetAgent(3));
    EXPECT_EQ(std::vector<std::string>{"professions 7 1 2"}, view.Take());
    const std::u16string coded = Text(CharCliPlayerGetName(3));
    EXPECT_EQ(coded, Text(TextEncode(CHAR_TEXT_PLAYER_NAME, TEXT_PARAM_LITERAL1, u"Mira", TEXT_PARAM_END)));

    ASSERT_TRUE(CharCliRecvAgentColourScale(7, 5));
    ASSERT_TRUE(CharCliRecvPlayerGone(3));
    EXPECT_EQ(0u, CharCliPlayerGetAgent(3));
    EXPECT_EQ(0u, CharCliPlayerGetFlags(3));
    // Removal clears the agent and the flags, but the row and its name stay, so text that still
    // mentions the player can be shown after it has left.
    EXPECT_EQ(u"Mira", Text(CharCliPlayerGetCharName(3)));
    EXPECT_EQ(coded, Text(CharCliPlayerGetName(3)));
    EXPECT_EQ(std::vector<std::string>{"gone 7"}, view.Take());

    // The second argument holds bits to set and the third bits to clear. The first call gives
    // 0x14; the second sets 0x1 and clears 0x4, which leaves 0x11.
    ASSERT_TRUE(CharCliRecvPlayerFlags(3, 0x14, 0));
    ASSERT_TRUE(CharCliRecvPlayerFlags(3, 0x1, 0x4));
    // The test takes a bit number, not a mask. In 0x11 bit 4 is set and bit 2 has been cleared; 32
    // wraps round to bit 0, which is set.
    EXPECT_EQ(1u, CharCliPlayerTestFlag(3, 4));
    EXPECT_EQ(1u, CharCliPlayerTestFlag(3, 32));
    EXPECT_EQ(0u, CharCliPlayerTestFlag(3, 2));
    ASSERT_TRUE(CharCliRecvPlayerTitle(3, 12));
    EXPECT_EQ(12u, CharCliPlayerGetTitle(3));
    // Three messages for two flag changes and one title also show that the arrival and removal of
    // the player sent neither kind.
    ASSERT_EQ(3u, sink.Heard().size());
    // The words are the player, the bits cleared and the resulting flags. The second message
    // carries 0x11, the final value, and not the 0x1 that was asked to be set.
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 0x14}), sink.Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 0x11}), sink.Heard()[1].words);
    EXPECT_EQ((std::vector<uint32_t>{3, 12}), sink.Heard()[2].words);

    // Reads past the table answer their defaults.
    EXPECT_EQ(nullptr, CharCliPlayerGetName(50));
    EXPECT_EQ(nullptr, CharCliPlayerGetCharName(50));
    EXPECT_EQ(0u, CharCliPlayerGetFlags(50) | CharCliPlayerGetTitle(50));
}

TEST_F(CharCliTest, FindByNameStartsAtPlayerOne) {
    ASSERT_TRUE(CharCliRecvPlayerName(0, u"Zero"));
    ASSERT_TRUE(CharCliRecvPlayerName(4, u"Kai"));
    ASSERT_TRUE(CharCliRecvPlayerName(6, u"Kai"));
    // Player 0 does hold this name, but 0 is also the answer for no match, so the search leaves
    // that row out.
    EXPECT_EQ(0u, CharCliPlayerFindByName(u"Zero"));
    // Players 4 and 6 share the name and the lower id wins. A mere beginning of a name, as in the
    // next check, does not match.
    EXPECT_EQ(4u, CharCliPlayerFindByName(u"Kai"));
    EXPECT_EQ(0u, CharCliPlayerFindByName(u"Ka"));
    EXPECT_EQ(0u, CharCliPlayerFindByName(nullptr));
}

TEST_F(CharCliTest, LinkingMovesAPlayerBetweenGroupsAndAnnouncesOnlyChanges) {
    sink.Listen(UI_MSG_PLAYER_LINK_CHANGED, 1);
    // Naming the players gives them rows in the table; a link whose target lies past the table is
    // refused.
    for (uint32_t id : {1, 2, 3, 4})
        ASSERT_TRUE(CharCliRecvPlayerName(id, u"P"));
    ASSERT_TRUE(CharCliRecvPlayerLink(2, 1));
    ASSERT_TRUE(CharCliRecvPlayerLink(3, 1));
    ASSERT_TRUE(CharCliRecvPlayerLink(4, 1));
    // Repeating a link that already stands succeeds but announces nothing, hence three messages
    // for four calls.
    ASSERT_TRUE(CharCliRecvPlayerLink(4, 1));
    EXPECT_EQ(3u, sink.Heard().size());
    ASSERT_TRUE(CharCliRecvPlayerLink(2, 3));
    uint32_t count;
    const uint32_t* members = CharCliPlayerGetLinkMembers(1, &count);
    // The last member moves into the place of the one that left.
    ASSERT_EQ(2u, count);
    // The group was {2, 3, 4}. Player 2 leaves, 4 takes the first place and 3 keeps its own, so a
    // caller must not rely on the order of joining.
    EXPECT_EQ((std::vector<uint32_t>{4, 3}), std::vector<uint32_t>(members, members + count));
    EXPECT_EQ(4u, sink.Heard().size());

    sink.Clear();
    // The value belongs to player 1, but the players told of are the members of its group, in list
    // order: 4, then 3. Player 1 itself gets no message.
    ASSERT_TRUE(CharCliRecvPlayerLinkValue(1, 9));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(4u, sink.Heard()[0].words[0]);
    EXPECT_EQ(3u, sink.Heard()[1].words[0]);
    EXPECT_EQ(1u, CharCliPlayerGetLinkGroup(4));
    EXPECT_EQ(9u, CharCliPlayerGetLinkValue(4)) << "the value of the group it is linked to";
    EXPECT_EQ(0u, CharCliPlayerGetLinkValue(1000)) << "past the table";

    // Linking to 0 unlinks, and a player that leaves leaves its group: links made again later
    // count each player once.
    for (int round = 0; round < 3; ++round) {
        // Starting from {4, 3}, a round goes through {3}, {3, 4} and {4} back to {4, 3}. If either
        // way of leaving kept a stale entry, the repeats would add duplicates and the final list
        // would be longer than two.
        ASSERT_TRUE(CharCliRecvPlayerLink(4, 0));
        ASSERT_TRUE(CharCliRecvPlayerLink(4, 1));
        ASSERT_TRUE(CharCliRecvPlayerGone(3));
        // Player 3 has just left, yet it can be linked again because its row stays in the table.
        ASSERT_TRUE(CharCliRecvPlayerLink(3, 1));
    }
    // Unlinked players point at 0, but they are not collected as a group there.
    CharCliPlayerGetLinkMembers(0, &count);
    EXPECT_EQ(0u, count);
    members = CharCliPlayerGetLinkMembers(1, &count);
    std::vector<uint32_t> group(members, members + count);
    // Sorting leaves only membership to be compared, not the order that the moves happen to
    // produce.
    std::sort(group.begin(), group.end());
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), group);
}

TEST_F(CharCliTest, BadPlayerAndLinkMessagesFailWithOneLineAndChangeNothing) {
    // Gives the table rows 0 to 2, so the later count of 3 shows that no refused message made it
    // grow.
    ASSERT_TRUE(CharCliRecvPlayerName(2, u"P"));
    sink.Listen(UI_MSG_PLAYER_LINK_CHANGED, 1);
    log.Clear();
    // The calls run while the array is being built, in the order written, so all the errors are
    // logged before the first loop starts. AGENT_MAX_ID and CHAR_MAX_MONSTER_CLASS are themselves
    // refused, which makes both limits exclusive.
    const struct {
        const char* what;
        bool result;
    } rows[] = {
        {"link target past the table", CharCliRecvPlayerLink(2, 900)},
        {"player id past the limit", CharCliRecvPlayer(0x10000, 1, Info(0), u"X")},
        {"player id past the limit", CharCliRecvPlayerFlags(0x30000001, 1, 0)},
        {"player id past the limit", CharCliRecvPlayerLink(0x12345, 0)},
        {"agent id past the limit", CharCliRecvPlayer(2, AGENT_MAX_ID, Info(0), u"X")},
        {"class index past the limit", CharCliRecvMonsterClass(CHAR_MAX_MONSTER_CLASS, Info(0), nullptr)},
        {"bad coded name", CharCliRecvAgentName(4, u"\x0001")},
        {"bad coded name", CharCliRecvLocalName(u"Alias")},
        {"bad character in the name", CharCliRecvPlayerName(2, u"A\x0003")},
        {"class is not a monster class", CharCliRecvMinion(4, 1, CHAR_CLASS_PLAYER_BASE | 2)},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(row.result) << row.what;
    // Several rows share the same text, so finding it in the log does not prove that each of them
    // reported. The exact count does: one line for each refused message.
    EXPECT_EQ(arrsize(rows), Errors());
    for (const auto& row : rows)
        EXPECT_TRUE(log.Contains(row.what)) << row.what;
    EXPECT_EQ(3u, CharCliGetContext()->playerArray.Count());
    EXPECT_EQ(0u, CharCliGetContext()->playerArray[2].linkTarget);
    EXPECT_TRUE(sink.Heard().empty());
    EXPECT_EQ(0u, CharCliAgentIsMinion(4));
}

TEST_F(CharCliTest, NamesTakeTheFirstMatch) {
    const CodedString monsterName = TextEncodeId(555);
    // The expected text is copied into a string of its own, so nothing that later calls encode can
    // change it.
    const std::u16string monster(monsterName);
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0), monsterName));
    Controlled(5, 2, 100, 100);
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));
    ASSERT_TRUE(Add(7, CHAR_CLASS_MONSTER_BASE | 1, 300, 100));
    // Agent 8 shows the same player 2 as the controlled agent 5, so the alias set below must reach
    // it as well.
    ASSERT_TRUE(Add(8, CHAR_CLASS_PLAYER_BASE | 2, 400, 100));
    // Agent 7 serves as hero 3 of the account: it goes by the hero table's name.
    CharHeroData hero{};
    hero.hero = 3;
    hero.profession = 2;
    ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
    ASSERT_TRUE(CharCliHeroActivate(3, 7, 13, 1));

    EXPECT_EQ(Text(CharCliPlayerGetName(2)), Text(CharCliAgentGetName(5)));
    const std::u16string alias(TextEncodeId(700));
    // The local alias replaces the name of the controlled character's player, not just the
    // agent's, so both lookups change together.
    ASSERT_TRUE(CharCliRecvLocalName(alias.c_str()));
    EXPECT_EQ(alias, Text(CharCliAgentGetName(5)));
    EXPECT_EQ(alias, Text(CharCliPlayerGetName(2)));
    EXPECT_EQ(Text(CharCliPlayerGetName(2)), Text(CharCliAgentGetName(8)));
    EXPECT_EQ(monster, Text(CharCliAgentGetName(6)));
    EXPECT_EQ(Text(TextEncodeId(ConstHeroGetClientData(3)->text[0])), Text(CharCliAgentGetName(7)));
    EXPECT_EQ(Text(TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT)), Text(CharCliAgentGetName(99)));
    const CodedString own = TextEncodeId(600);
    const std::u16string ownText(own);
    // A name sent for the agent itself outranks the hero table, which had named agent 7 until now;
    // the hero table in turn had outranked the monster class.
    ASSERT_TRUE(CharCliRecvAgentName(7, own));
    EXPECT_EQ(ownText, Text(CharCliAgentGetName(7)));

    // The reset drops the alias, so once player 2 is local again agent 5 goes by the name that
    // came with the player message.
    CharCliContextReset();
    MissionMap(2, MISSION_MAP_GAME);
    ASSERT_TRUE(CharCliRecvPlayer(2, 5, Info(0), u"Hero"));
    EXPECT_EQ(Text(CharCliPlayerGetName(2)), Text(CharCliAgentGetName(5)));
}

TEST_F(CharCliTest, MonsterCompositesSkipMaskedEntries) {
    const uint32_t ids[] = {10, 11, 12, 13};
    ASSERT_TRUE(CharCliRecvMonsterClass(2, Info(0), nullptr));
    ASSERT_TRUE(CharCliRecvMonsterComposites(2, 4, ids));
    EXPECT_EQ(4u, CharCliGetContext()->monsterArray[2].composites.Count());
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 2, 200, 100));
    // Value 13 of the agent is a mask of entries to hide. 0x5 has bits 0 and 2 set, so ids 10 and
    // 12 are skipped and 11 and 13 remain.
    ASSERT_TRUE(CharCliAgentIntUpdate(13, 6, 0, 0x5));
    std::vector<uint32_t> seen;
    // The index is the caller's cursor: it has to start at 0, and each call moves it past the
    // entry it returns and past those it skips.
    uint32_t index = 0, id;
    while (CharCliCharacterEnumCompositeData(6, &index, &id))
        seen.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{11, 13}), seen);
    ASSERT_TRUE(CharCliAgentIntUpdate(13, 6, 0, 0xFFFFFFFF));
    index = 0;
    EXPECT_EQ(0u, CharCliCharacterEnumCompositeData(6, &index, &id));
    // With everything hidden the call still walks the whole list, so the cursor ends at 4, one
    // past the last entry.
    EXPECT_EQ(4u, index);
    // A new class message empties the list.
    ASSERT_TRUE(CharCliRecvMonsterClass(2, Info(0), nullptr));
    EXPECT_EQ(0u, CharCliGetContext()->monsterArray[2].composites.Count());
}

TEST_F(CharCliTest, RelationsByTeamTokenAndClassFlags) {
    Controlled(5, 2, 100, 100);
    ASSERT_TRUE(CharCliRecvTeamToken(0));
    // The first five rows share the player's own team token 0, so the class flags alone decide.
    // The last two have the same flags, 0x20, and differ only by token: the wildlife token gives
    // wildlife, the foreign token 3 gives hostile.
    const struct {
        uint32_t flags, team, relation;
    } rows[] = {
        {0x20 | 0x200, 0, CHAR_RELATION_ALLY},
        {0x10, 0, CHAR_RELATION_ALLY},
        {0x200 | 0x100, 0, CHAR_RELATION_NONCOMBATANT},
        {0x100, 0, CHAR_RELATION_ALLIED_NPC_100},
        {0, 0, CHAR_RELATION_ALLIED_NPC},
        {0x20, CHAR_TEAM_TOKEN_WILDLIFE, CHAR_RELATION_WILDLIFE},
        {0x20, 3, CHAR_RELATION_HOSTILE},
    };
    AgentId agent = 10;
    for (const auto& row : rows) {
        // The agent id doubles as the class index, so each row gets a class of its own and no
        // flags carry over to the next row.
        ASSERT_TRUE(CharCliRecvMonsterClass(agent, Info(row.flags), nullptr));
        ASSERT_TRUE(Add(agent, CHAR_CLASS_MONSTER_BASE | agent, 500, float(agent * 20), row.team));
        EXPECT_EQ(row.relation, CharCliAgentGetRelation(agent)) << row.flags << " " << row.team;
        // Friendly here means anything but hostile, so wildlife and noncombatants count as
        // friendly too.
        EXPECT_EQ(row.relation != CHAR_RELATION_HOSTILE, CharCliRelationIsFriendly(row.relation) != 0);
        ++agent;
    }
    EXPECT_EQ(CHAR_RELATION_ALLY, CharCliAgentGetRelation(5));
    // The seven rows used agents 10 to 16, so the id now stands at 17, which is also the size of a
    // table whose last index is 16.
    EXPECT_EQ(agent, CharCliGetContext()->charAgentArray.Count());
    // A team change tells the view the new relation.
    view.Take();
    // Agent 10 leaves the player's token 0 for 3. The view was emptied just before, so the list
    // can hold nothing but this change.
    ASSERT_TRUE(Agent({47, 10, 3}));
    AgentTick(0);
    EXPECT_EQ(std::vector<std::string>{"relation 10 3"}, view.Take());
}

TEST_F(CharCliTest, SkillTargetTypes) {
    Controlled(5, 2, 100, 100);
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0x200 | 0x4000 | 0x100), nullptr));
    ASSERT_TRUE(CharCliRecvMonsterClass(2, Info(0x08), nullptr));
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));     // living friend
    ASSERT_TRUE(Add(7, CHAR_CLASS_MONSTER_BASE | 2, 300, 100, 9));  // dead foe, 0x08
    ASSERT_TRUE(Add(8, CHAR_CLASS_PLAYER_BASE | 3, 400, 100));      // dead party player
    ASSERT_TRUE(CharCliAgentSetStatus(7, CHAR_STATUS_DEAD, false));
    ASSERT_TRUE(CharCliAgentSetStatus(8, CHAR_STATUS_DEAD, false));
    view.ownPartyPlayers.insert(3);
    view.ownPartyPlayers.insert(2);
    // Agent 6 is now both a living friend and the controlled character's pet, so its column does
    // not tell which of the two a type accepted.
    ASSERT_TRUE(CharCliPetAdd(6, 5, u"Pet", 0, 0, 0));

    // The four columns are the answers for agents 5 to 8. Type 11, for example, takes only the
    // dead foe, types 6 and 15 only the dead player, and type 13 none of them. Type 17 is left out
    // because it asserts.
    const struct {
        uint32_t type;
        uint32_t self, friendLiving, deadFoe, deadPlayer;
    } rows[] = {
        {0, 1, 0, 0, 0},  {1, 1, 1, 0, 0},  {2, 0, 1, 0, 0},  {3, 1, 1, 0, 0},  {4, 0, 1, 0, 0},
        {5, 0, 0, 0, 0},  {16, 0, 0, 0, 0}, {6, 0, 0, 0, 1},  {7, 0, 1, 0, 0},  {8, 0, 0, 0, 0},
        {10, 0, 0, 0, 0}, {9, 0, 1, 0, 0},  {11, 0, 0, 1, 0}, {12, 1, 0, 0, 0}, {13, 0, 0, 0, 0},
        {14, 0, 1, 0, 0}, {15, 0, 0, 0, 1}, {18, 0, 1, 0, 0}, {19, 0, 1, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.self, CharCliSkillTargetTest(row.type, 5)) << "type " << row.type;
        EXPECT_EQ(row.friendLiving, CharCliSkillTargetTest(row.type, 6)) << "type " << row.type;
        EXPECT_EQ(row.deadFoe, CharCliSkillTargetTest(row.type, 7)) << "type " << row.type;
        EXPECT_EQ(row.deadPlayer, CharCliSkillTargetTest(row.type, 8)) << "type " << row.type;
    }
    // Type 6 never names the controlled character itself, dead and in the party.
    ASSERT_TRUE(CharCliAgentSetStatus(5, CHAR_STATUS_DEAD, false));
    EXPECT_EQ(0u, CharCliSkillTargetTest(6, 5));
    // An agent that is not known is simply no target, whereas agent 0 or a type without a case is
    // a caller's mistake and asserts.
    EXPECT_EQ(0u, CharCliSkillTargetTest(1, 99));
    EXPECT_ASSERT(CharCliSkillTargetTest(17, 6), "No valid case for switch variable 'targetType'");
    EXPECT_ASSERT(CharCliSkillTargetTest(1, 0), "targetAgent");
}

TEST_F(CharCliTest, AgentNamesAndHenchmenAnnounceOnce) {
    // The notice holds a pointer to the name, so the text is copied while the message is being
    // delivered; the check does not depend on how long that pointer stays valid.
    sink.Listen(UI_MSG_AGENT_NAME_CHANGED, [](const void* data, Testing::FrameMsgHeard* heard) {
        CharAgentNameNotice notice;
        std::memcpy(&notice, data, sizeof(notice));
        heard->words.push_back(notice.agent);
        heard->text = Testing::CopyWideText(notice.name);
    });
    sink.Listen(UI_MSG_HENCHMAN_ADDED, 1);
    sink.Listen(UI_MSG_HENCHMAN_REMOVED, 1);
    const std::u16string name(TextEncodeId(901));
    ASSERT_TRUE(CharCliRecvAgentName(12, name.c_str()));  // no display record: silent
    // Creates the display record that a name change needs before it is announced.
    ASSERT_TRUE(CharCliRecvMinion(12, 4, CHAR_CLASS_MONSTER_BASE | 1));
    ASSERT_TRUE(CharCliRecvAgentName(12, name.c_str()));  // the same name: silent
    const std::u16string other(TextEncodeId(902));
    ASSERT_TRUE(CharCliRecvAgentName(12, other.c_str()));
    ASSERT_TRUE(CharCliRecvAgentName(12, other.c_str()));
    ASSERT_TRUE(CharCliRecvHenchman(30));
    ASSERT_TRUE(CharCliRecvHenchman(20));
    ASSERT_TRUE(CharCliRecvHenchman(30));
    // One name change and two new henchmen. The repeated name and the second message for henchman
    // 30 add nothing.
    ASSERT_EQ(3u, sink.Heard().size());
    EXPECT_EQ(other, sink.Heard()[0].text);
    EXPECT_EQ(12u, sink.Heard()[0].words[0]);
    uint32_t index = 0;
    // Henchmen come out in ascending id order although 30 was added before 20, and 0 ends the
    // walk.
    EXPECT_EQ(20u, CharCliHenchmanEnum(&index));
    EXPECT_EQ(30u, CharCliHenchmanEnum(&index));
    EXPECT_EQ(0u, CharCliHenchmanEnum(&index));
}

TEST_F(CharCliTest, AgentRemovalRunsItsStepsInOrder) {
    MissionMap(1, MISSION_MAP_GAME);
    // The minion's second argument is looked up here: key 4 leads to parties 21 and 22, and both
    // are told when it is added and again when it goes.
    view.partiesByKey[4] = {21, 22};
    sink.Listen(UI_MSG_HENCHMAN_REMOVED, 1);
    ASSERT_TRUE(CharCliRecvMinion(12, 4, CHAR_CLASS_MONSTER_BASE | 1));
    ASSERT_TRUE(CharCliRecvMinion(12, 5, CHAR_CLASS_MONSTER_BASE | 1));  // already shown: nothing
    EXPECT_EQ((std::vector<std::string>{"add 21 12", "add 22 12"}), view.Take());
    ASSERT_TRUE(CharCliRecvAgentName(12, std::u16string(TextEncodeId(901)).c_str()));
    ASSERT_TRUE(CharCliRecvAgentColourScale(12, 0x50000000));
    ASSERT_TRUE(CharCliRecvHenchman(12));

    ASSERT_TRUE(CharCliRecvAgentRemoved(12));
    // The parties must lose the minion before the view hears that the agent is gone.
    EXPECT_EQ((std::vector<std::string>{"remove 21 12", "remove 22 12", "gone 12"}), view.Take());
    EXPECT_EQ(0u, CharCliAgentIsMinion(12));
    // The row remains and can still be indexed; only its contents are cleared.
    EXPECT_EQ(nullptr, CharCliGetContext()->charAgentArray[12].name.Get());
    EXPECT_EQ(0u, CharCliGetContext()->charAgentArray[12].colourScale);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(12u, sink.Heard()[0].words[0]);

    // An agent without records: only the view hears of it.
    sink.Clear();
    ASSERT_TRUE(CharCliRecvAgentRemoved(40));
    EXPECT_EQ(std::vector<std::string>{"gone 40"}, view.Take());
    EXPECT_TRUE(sink.Heard().empty());
}

TEST_F(CharCliTest, AppearanceLevelAndLooksPreferThePerAgentRecord) {
    // The second argument is the level, which agent 6 takes from its class below.
    CharInfo info = Info(0, 7);
    info.colourScale = 0x64010203;
    ASSERT_TRUE(CharCliRecvMonsterClass(1, info, nullptr));
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));
    EXPECT_EQ(0x64010203u, CharCliAgentGetAppearance(6));
    EXPECT_EQ(7u, CharCliAgentGetLevel(6));
    ASSERT_TRUE(CharCliRecvAgentColourScale(6, 0x00FFFFFF));  // top byte 0: the class's word stays
    EXPECT_EQ(0x64010203u, CharCliAgentGetAppearance(6));
    ASSERT_TRUE(CharCliRecvAgentColourScale(6, 0x50000000));
    // A non-zero top byte makes the agent's own word win as a whole; the class's lower bytes
    // 0x010203 are not mixed in.
    EXPECT_EQ(0x50000000u, CharCliAgentGetAppearance(6));
    EXPECT_EQ(0u, CharCliAgentGetLook(6));
    EXPECT_ASSERT(CharCliAgentGetLookItem(6, 5), "id < 5");
    // No row exists for agent 100, and this lookup asserts on that where others answer a default.
    EXPECT_ASSERT(CharCliAgentGetLook(100), "index < m_count");
    ASSERT_TRUE(CharCliRecvMinion(6, 1, CHAR_CLASS_MONSTER_BASE | 1));
    EXPECT_EQ(7u, CharCliMinionGetClass(6)->level);
    EXPECT_ASSERT(CharCliMinionGetClass(7), "display");
}

// A monster's word is its colour and scale, which read as an appearance would name a race without a
// profession; only a player's word is an appearance to build a character of.
TEST_F(CharCliTest, OnlyAPlayersWordIsAnAppearance) {
    CharInfo monster = Info(0);
    monster.colourScale = 0x64000000;  // 100 %
    ASSERT_TRUE(CharCliRecvMonsterClass(1, monster, nullptr));
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));
    CharInfo player = Info(0);
    player.colourScale = CharCliAppearanceSet(3, 1) | 0x1234;
    ASSERT_TRUE(CharCliRecvPlayer(3, 7, player, u"Mira"));
    ASSERT_TRUE(Add(7, CHAR_CLASS_PLAYER_BASE | 3, 300, 100));
    struct Row {
        AgentId agent;
        uint32_t word, appearance;
    };
    // The monster's word is readable as such but gives no player appearance, the player's word is
    // the same either way, and an unknown agent gives 0 for both.
    const Row rows[] = {{6, 0x64000000, 0}, {7, player.colourScale, player.colourScale}, {99, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.word, CharCliAgentGetAppearance(r.agent)) << r.agent;
        EXPECT_EQ(r.appearance, CharCliAgentGetPlayerAppearance(r.agent)) << r.agent;
    }
}

}  // namespace CharCliTestLocal
