/*
 * Exercises four kinds of client state: the buffs on and from an agent, morale, the ranking of
 * teams around a watched point, and the score series of teams. The tests call the client functions
 * as server messages would, then compare what the enumerators return with what the sink heard and
 * what the log holds. The fixture supplies helpers that add players, advance the clocks and
 * collect results. Listeners must be set before the calls they are meant to hear, and reading the
 * rankings empties the sink, so each check covers only what came after the previous one.
 */
#include "Game/Char/Tests/CharTestWorld.h"

#include <string>

using CharTest::Bits;
using CharTest::Info;

namespace {

class CharBuffRankTest : public CharTest::CharWorld {
protected:
    // Moves the server clock and the client's ticks forward together in equal steps. Run(4750)
    // makes 19 steps of 250; a length that is not a multiple of the step is rounded up to the next
    // one.
    void Run(uint32_t ms, uint32_t step = 250) {
        for (uint32_t t = 0; t < ms; t += step) {
            ASSERT_TRUE(ServerTime(step));
            AgentTick(step);
        }
    }
    // Lists the buff ids in the order of the client's enumeration, which is ascending by id, not
    // by arrival.
    std::vector<uint32_t> Targets(AgentId agent) {
        std::vector<uint32_t> ids;
        uint32_t index = 0;
        while (const CharBuffTarget* buff = CharCliBuffEnumTarget(agent, &index))
            ids.push_back(buff->buffId);
        return ids;
    }
    std::vector<uint32_t> Sources(AgentId agent) {
        std::vector<uint32_t> ids;
        uint32_t index = 0;
        while (const CharBuffSource* buff = CharCliBuffEnumSource(agent, &index))
            ids.push_back(buff->buffId);
        return ids;
    }
    // A player of the team standing at (x, y).
    void Player(uint32_t playerId, AgentId agent, float x, float y, uint32_t team) {
        // The player record comes first; the character then refers to it through the player id in
        // its class word.
        ASSERT_TRUE(CharCliRecvPlayer(playerId, agent, Info(0), u"P"));
        ASSERT_TRUE(Add(agent, CHAR_CLASS_PLAYER_BASE | playerId, x, y, team));
    }
    void ListenRanking() {
        // A ranking has a varying number of tokens behind a pointer, so they are copied while the
        // message is being handled.
        sink.Listen(UI_MSG_OBSERVER_RANKING, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharRankingNotice*>(data);
            heard->words.assign(notice->tokens, notice->tokens + notice->count);
        });
    }
    // Returns the token lists heard since the last call, then clears the whole sink, including
    // messages of other kinds.
    std::vector<std::vector<uint32_t>> Rankings() {
        std::vector<std::vector<uint32_t>> rankings;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            if (heard.id == UI_MSG_OBSERVER_RANKING)
                rankings.push_back(heard.words);
        sink.Clear();
        return rankings;
    }
    using Ranking = std::vector<std::vector<uint32_t>>;
};

}  // namespace

TEST_F(CharBuffRankTest, BuffListsKeepTheFirstOfEachIdAndAnnounceChanges) {
    // The notice holds an untyped buff pointer, shared by both kinds of buff, so each listener
    // casts it to the type that belongs to its message.
    sink.Listen(UI_MSG_BUFF_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
        const auto* buff = static_cast<const CharBuffTarget*>(notice->buff);
        heard->words = {notice->agent, buff->skill, buff->value, buff->buffId, buff->sourceAgent};
    });
    sink.Listen(UI_MSG_BUFF_SOURCE_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
        const auto* buff = static_cast<const CharBuffSource*>(notice->buff);
        heard->words = {notice->agent, buff->skill, buff->value, buff->buffId, buff->target};
    });
    sink.Listen(UI_MSG_BUFF_EXTENDED, 3);
    // No words are asked for here: this message has no structure behind it, and its data field is
    // checked further down instead.
    sink.Listen(UI_MSG_BUFF_REMOVED);
    sink.Listen(UI_MSG_BUFF_SOURCE_REMOVED, 2);

    // The arguments are agent, source agent, skill, value and buff id. The third call has another
    // source and skill but repeats id 30, and the id alone decides.
    ASSERT_TRUE(CharCliBuffTargetAdd(5, 6, 100, 1, 30));
    ASSERT_TRUE(CharCliBuffTargetAdd(5, 6, 101, 2, 10));
    EXPECT_FALSE(CharCliBuffTargetAdd(5, 7, 102, 3, 30));
    // A source buff may share an id with a target buff of the same agent.
    ASSERT_TRUE(CharCliBuffSourceAdd(8, 5, 103, 4, 30));
    EXPECT_FALSE(CharCliBuffSourceAdd(9, 5, 104, 5, 30));
    EXPECT_EQ((std::vector<uint32_t>{10, 30}), Targets(5));
    EXPECT_EQ((std::vector<uint32_t>{30}), Sources(5));
    // Starting at 1 skips id 10 and lands on id 30, which must still hold the skill and source of
    // the first add.
    uint32_t index = 1;
    const CharBuffTarget* kept = CharCliBuffEnumTarget(5, &index);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(100u, kept->skill);
    EXPECT_EQ(6u, kept->sourceAgent);
    // A buff added without a time has both duration and start at 0.
    EXPECT_EQ(0.0f, kept->duration);
    EXPECT_EQ(0u, kept->start);

    // Timed buffs start now; an extension keeps the stored value and announces the new one.
    const uint32_t before = TimeGetMs();
    ASSERT_TRUE(CharCliBuffTargetAddTimed(5, 105, 6, 20, 8.0f));
    EXPECT_FALSE(CharCliBuffTargetExtendTimed(5, 9, 30, 4.0f));  // not timed
    ASSERT_TRUE(CharCliBuffTargetExtendTimed(5, 9, 20, 12.5f));
    // The ids are now 10, 20 and 30, so position 1 is the timed buff. Its value is still 6
    // although the extension brought 9; only the duration changed.
    index = 1;
    const CharBuffTarget* timed = CharCliBuffEnumTarget(5, &index);
    ASSERT_NE(nullptr, timed);
    EXPECT_EQ(6u, timed->value);
    EXPECT_EQ(12.5f, timed->duration);
    // The difference is unsigned, so a start earlier than the reading taken before the call would
    // wrap to a huge number and fail as well.
    EXPECT_LT(timed->start - before, 1000u);

    ASSERT_TRUE(CharCliBuffTargetRemove(5, 10));
    ASSERT_TRUE(CharCliBuffSourceRemove(5, 30));
    // Seven messages for seven accepted calls, in order; the refused ones appear nowhere. The
    // timed buff is announced with a source agent of 0, and the extension names the buff id
    // without the agent.
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {UI_MSG_BUFF_ADDED, {5, 100, 1, 30, 6}},        {UI_MSG_BUFF_ADDED, {5, 101, 2, 10, 6}},
        {UI_MSG_BUFF_SOURCE_ADDED, {5, 103, 4, 30, 8}}, {UI_MSG_BUFF_ADDED, {5, 105, 6, 20, 0}},
        {UI_MSG_BUFF_EXTENDED, {20, 9, Bits(12.5f)}},   {UI_MSG_BUFF_REMOVED, {}},
        {UI_MSG_BUFF_SOURCE_REMOVED, {5, 30}},
    };
    // Must stop the test on a mismatch, because the loop below indexes the heard messages by the
    // expected count.
    ASSERT_EQ(expected.size(), sink.Heard().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, sink.Heard()[i].id) << i;
        EXPECT_EQ(expected[i].second, sink.Heard()[i].words) << i;
    }
    // The removed id travels as the payload itself.
    EXPECT_EQ(10u, sink.Heard()[5].data);

    // An emptied state stays and is used again; the agent's removal drops it.
    ASSERT_TRUE(CharCliBuffTargetRemove(5, 20));
    ASSERT_TRUE(CharCliBuffTargetRemove(5, 30));
    EXPECT_TRUE(Targets(5).empty());
    // Both target buffs and the source buff are gone, yet the agent's state is still counted; the
    // next add must reuse it and not create a second.
    EXPECT_EQ(1u, CharCliGetContext()->buffStates.Count());
    ASSERT_TRUE(CharCliBuffTargetAdd(5, 0, 1, 1, 40));
    EXPECT_EQ(1u, CharCliGetContext()->buffStates.Count());
    CharCliBuffAgentRemove(5);
    EXPECT_TRUE(Targets(5).empty());
    EXPECT_EQ(0u, CharCliGetContext()->buffStates.Count());
}

TEST_F(CharBuffRankTest, BuffMissesLogTheirOwnLines) {
    ASSERT_TRUE(CharCliBuffTargetAdd(5, 6, 100, 1, 30));
    ASSERT_TRUE(CharCliBuffSourceAdd(8, 5, 103, 4, 31));
    // From here on the log holds only the refusals below, one line each in call order.
    log.Clear();
    // For source buffs the target comes first and the agent that owns the entry second: agent 5
    // already holds id 31.
    EXPECT_FALSE(CharCliBuffSourceAdd(9, 5, 104, 5, 31));
    EXPECT_FALSE(CharCliBuffSourceRemove(7, 1));
    EXPECT_FALSE(CharCliBuffSourceRemove(5, 2));
    EXPECT_FALSE(CharCliBuffTargetAdd(5, 6, 102, 3, 30));
    // A timed add that repeats an id logs the same words as an untimed one.
    EXPECT_FALSE(CharCliBuffTargetAddTimed(5, 107, 3, 30, 1.0f));
    // Agent 7 has no buffs at all, while agent 5 has some but not id 3; the two cases log
    // different reasons.
    EXPECT_FALSE(CharCliBuffTargetExtendTimed(7, 1, 3, 1.0f));
    EXPECT_FALSE(CharCliBuffTargetExtendTimed(5, 1, 3, 1.0f));
    EXPECT_FALSE(CharCliBuffTargetRemove(7, 4));
    EXPECT_FALSE(CharCliBuffTargetRemove(5, 4));
    std::vector<std::string> lines;
    for (const Testing::LogLine& line : log.Lines()) {
        EXPECT_EQ(LOG_ERROR, line.severity);
        lines.push_back(line.text);
    }
    EXPECT_EQ((std::vector<std::string>{
                  "BuffSourceAdd (agent 5, skill 104): BuffId exists on agent already",
                  "BuffSourceRemove (agent 7, buffId 1): No BuffState exists for agent",
                  "BuffSourceRemove (agent 5, buffId 2): BuffId is not on agent",
                  "BuffTargetAdd (agent 5, skill 102, buffId 30): BuffId exists on agent already",
                  "BuffTargetAdd (agent 5, skill 107, buffId 30): BuffId exists on agent already",
                  "BuffTargetExtendTimed (agent 7, buffId 3): No BuffState exists for agent",
                  "BuffTargetExtendTimed (agent 5, buffId 3): BuffId not found for agent",
                  "BuffTargetRemove (agent 7, buffId 4): No BuffState exists for agent",
                  "BuffTargetRemove (agent 5, buffId 4): BuffId is not on agent",
              }),
              lines);
    // The refusals left both lists as they were.
    EXPECT_EQ((std::vector<uint32_t>{30}), Targets(5));
    EXPECT_EQ((std::vector<uint32_t>{31}), Sources(5));
    // The reset frees every state.
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliGetContext()->buffStates.Count());
}

TEST_F(CharBuffRankTest, MoraleIsZeroUntilReported) {
    sink.Listen(UI_MSG_MORALE, 2);
    EXPECT_EQ(0, CharCliMoraleGet(5));
    ASSERT_TRUE(CharCliMoraleSet(5, 110));
    ASSERT_TRUE(CharCliMoraleSet(3, 90));
    // The second report for agent 5 replaces the first, and the value may be negative.
    ASSERT_TRUE(CharCliMoraleSet(5, -40));
    EXPECT_EQ(-40, CharCliMoraleGet(5));
    EXPECT_EQ(90, CharCliMoraleGet(3));
    // Agent 4 lies between the two stored ids and must not pick up a neighbour's value.
    EXPECT_EQ(0, CharCliMoraleGet(4));
    ASSERT_EQ(3u, sink.Heard().size());
    // The notice carries the signed value as a 32-bit word, so -40 arrives as 0xFFFFFFD8.
    EXPECT_EQ((std::vector<uint32_t>{5, uint32_t(-40)}), sink.Heard()[2].words);
    // The limit itself is already out of range.
    EXPECT_FALSE(CharCliMoraleSet(AGENT_MAX_ID, 1));
    CharCliContextReset();
    EXPECT_EQ(0, CharCliMoraleGet(5));
}

TEST_F(CharBuffRankTest, RankingScoresTeamsByDistanceFromTheObservedAgent) {
    ListenRanking();
    // The class has to be known before the monsters further down can refer to it.
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0x10), nullptr));
    // The observed agent stands at (4000, 4000) on team 30.
    Player(1, 10, 4000, 4000, 30);
    // Team 20: two players, one exactly 1250 away (1 each) -> 2.
    Player(2, 11, 4000 + 1250, 4000, 20);
    Player(3, 12, 4000, 4000 - 1250, 20);
    // Team 40: three players just beyond 1250 (0.5 each) -> 1.5.
    Player(4, 13, 4000 + 1251, 4000, 40);
    Player(5, 14, 4000 - 2000, 4000, 40);
    Player(6, 15, 4000, 4000 + 1300, 40);
    // Team 50: one player beyond 2000 (0.25), and monsters of the team's token count too.
    Player(7, 16, 4000 + 2001, 4000, 50);
    ASSERT_TRUE(Add(17, CHAR_CLASS_MONSTER_BASE | 1, 4000, 4001, 50));
    ASSERT_TRUE(Add(18, CHAR_CLASS_MONSTER_BASE | 1, 4000, 4002, 50));
    // Team 60 has monsters only: it is not listed.
    ASSERT_TRUE(Add(19, CHAR_CLASS_MONSTER_BASE | 1, 4000, 4003, 60));
    // Discards the view calls made during the setup, so the next check sees only those of the
    // observe call.
    view.Take();
    ASSERT_TRUE(CharCliObserveAgent(10));
    EXPECT_EQ((std::vector<std::string>{"follow 10"}), view.Take());
    // Highest score first: team 30 has 100 for the observed agent, team 50 has 0.25 + 1 + 1 =
    // 2.25, team 20 has 2 and team 40 has 1.5. Team 60 has no player and is missing.
    EXPECT_EQ((Ranking{{30, 50, 20, 40}}), Rankings());
    // The list is kept by token for lookups.
    const TArray<CharTeamScore>& teams = CharCliGetContext()->observer.teams;
    ASSERT_EQ(4u, teams.Count());
    EXPECT_EQ(20u, teams[0].token);
    EXPECT_EQ(2.0f, teams[0].score);
    EXPECT_EQ(30u, teams[1].token);
    EXPECT_EQ(100.0f, teams[1].score);
    EXPECT_EQ(40u, teams[2].token);
    // Three players at 0.5 each. One of them stands exactly 2000 away, so that distance still
    // counts in the middle band.
    EXPECT_EQ(1.5f, teams[2].score);
    EXPECT_EQ(2.25f, teams[3].score);
    // The view's manual target counts as much as the observed agent.
    view.manualTarget = 13;
    ASSERT_TRUE(CharCliObserveAgent(10));
    // Agent 13 belongs to team 40, which moves from last to first. Team 30 keeps the weight of its
    // observed agent and stays ahead of 50 and 20.
    EXPECT_EQ((Ranking{{40, 30, 50, 20}}), Rankings());
}

TEST_F(CharBuffRankTest, RankingRepeatsOnTheServerClockUntilTheWatchedPointGoes) {
    ListenRanking();
    Player(1, 10, 4000, 4000, 30);
    Player(2, 11, 8000, 4000, 20);
    ASSERT_TRUE(CharCliObserveAgent(10));
    EXPECT_EQ(1u, Rankings().size());
    // Nineteen steps of 250 ms stay just short of the 5000 ms interval; the single step after them
    // completes it.
    Run(4750);
    EXPECT_TRUE(Rankings().empty());
    Run(250);
    EXPECT_EQ(1u, Rankings().size());
    // The client's own ticks do not rank: the server's clock does.
    AgentTick(20000);
    EXPECT_TRUE(Rankings().empty());
    // A single jump of the server clock by the full interval gives one ranking.
    ASSERT_TRUE(ServerTime(5000));
    EXPECT_EQ(1u, Rankings().size());
    // A marker becomes the watched point; 173 ranks at once.
    CharCliContext* context = CharCliGetContext();
    // Markers are looked up by index, so id 2 needs a table of at least three.
    context->markerArray.SetCount(3);
    context->markerArray[2].id = 2;
    context->markerArray[2].position = CharPosition{8000, 4000, 0, 0};
    view.Take();
    ASSERT_TRUE(CharCliObserveMarker(2));
    // Agent 11 stands on the marker, which puts team 20 first. Team 30 no longer gets the 100 for
    // an observed agent.
    EXPECT_EQ((Ranking{{20, 30}}), Rankings());
    EXPECT_EQ((std::vector<std::string>{"viewMarker 0 2"}), view.Take());
    // Back to the agent; when it leaves with no marker the ranking stops without a word.
    ASSERT_TRUE(CharCliObserveAgent(10));
    // Discards the ranking made at once by observing the agent again.
    Rankings();
    ASSERT_TRUE(Remove(10));
    // A full interval has to pass, since the loss of the watched agent shows when the next ranking
    // falls due.
    Run(5000);
    EXPECT_TRUE(Rankings().empty());
    EXPECT_FALSE(context->observer.IsLinked());
    Run(10000);
    EXPECT_TRUE(Rankings().empty());
    // Observing nothing announces nothing; a marker past the table is no watched point.
    ASSERT_TRUE(CharCliObserveAgent(0));
    EXPECT_TRUE(Rankings().empty());
    EXPECT_FALSE(context->observer.IsLinked());
    log.Clear();
    // The table has three markers, so index 3 is the first one past its end.
    EXPECT_FALSE(CharCliObserveMarker(3));
    EXPECT_EQ(1u, Errors());
    EXPECT_TRUE(Rankings().empty());
    EXPECT_FALSE(context->observer.IsLinked());
    // The reset forgets what was watched.
    ASSERT_TRUE(CharCliObserveMarker(2));
    EXPECT_TRUE(context->observer.IsLinked());
    CharCliContextReset();
    EXPECT_FALSE(context->observer.IsLinked());
    EXPECT_EQ(0u, context->observer.observedMarker);
}

TEST_F(CharBuffRankTest, ScoreSetsAndSlices) {
    std::vector<uint32_t> words(24);
    for (uint32_t i = 0; i < 24; ++i)
        words[i] = i;
    // The bits of 0b1010 name teams 1 and 3. The 24 words are 4 slices times 2 teams times 3
    // columns, laid out team by team: words 0 to 11 for team 1, 12 to 23 for team 3.
    ASSERT_TRUE(CharCliScoreSetAll(4, 0b1010, 24, words.data()));
    EXPECT_EQ(4u, CharCliScoreSliceCount());
    const auto column = [](uint32_t team, uint32_t col) {
        TArray<uint32_t> out;
        CharCliScoreGetColumn(team, col, &out);
        return std::vector<uint32_t>(out.begin(), out.end());
    };
    // A column takes every third word of the team's block. Column 2 of team 3 starts at word 12 +
    // 2 = 14 and goes on with 17, 20 and 23.
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 6, 9}), column(1, 0));
    EXPECT_EQ((std::vector<uint32_t>{14, 17, 20, 23}), column(3, 2));
    EXPECT_TRUE(column(2, 0).empty());
    // Slice 4 follows; team 2, first named now, has zeros before it.
    const uint32_t slice[6] = {100, 101, 102, 200, 201, 202};
    ASSERT_TRUE(CharCliScoreAddSlice(4, 0b0110, 6, slice));
    EXPECT_EQ(5u, CharCliScoreSliceCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 6, 9, 100}), column(1, 0));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 201}), column(2, 1));
    // Team 3 is not in the slice's bits, so its series stays at four values and is not padded.
    EXPECT_EQ((std::vector<uint32_t>{14, 17, 20, 23}), column(3, 2));
    std::vector<uint32_t> teams;
    uint32_t index = 0;
    while (const uint32_t team = CharCliScoreEnumTeams(&index))
        teams.push_back(team);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), teams);

    // Messages whose words do not fit, or slices out of order, change nothing.
    log.Clear();
    // Index 5 is the next slice, so 6 would leave a gap. The call after it has the right index but
    // brings 3 words where two teams need 6.
    EXPECT_FALSE(CharCliScoreAddSlice(6, 0b0010, 3, slice));
    EXPECT_FALSE(CharCliScoreAddSlice(5, 0b0110, 3, slice));
    EXPECT_FALSE(CharCliScoreSetAll(4, 0b1010, 23, words.data()));
    // The sizes are chosen to overflow 32 bits. 0x40000000 slices times 32 teams times 3 columns
    // wraps to 0, the word count given; in the next call 0x55555556 times 3 wraps to 2, again the
    // count given. Neither may pass as a match.
    EXPECT_FALSE(CharCliScoreSetAll(0x40000000, 0xFFFFFFFF, 0, nullptr));
    EXPECT_FALSE(CharCliScoreSetAll(0x55555556, 0b111, 2, words.data()));
    EXPECT_EQ(5u, Errors());
    EXPECT_EQ(5u, CharCliScoreSliceCount());
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 6, 9, 100}), column(1, 0));

    // A new set empties every team. Team 0 never enumerates: a series of its own answers 0, which
    // ends the walk there; a walk started past it goes on.
    ASSERT_TRUE(CharCliScoreSetAll(1, 0b101, 6, words.data()));
    teams.clear();
    index = 0;
    while (const uint32_t team = CharCliScoreEnumTeams(&index))
        teams.push_back(team);
    EXPECT_TRUE(teams.empty());
    // The walk did move past team 0 before it ended, so the next call with the same cursor finds
    // team 2.
    EXPECT_EQ(1u, index);
    EXPECT_EQ(2u, CharCliScoreEnumTeams(&index));
    EXPECT_EQ((std::vector<uint32_t>{0}), column(0, 0));
    EXPECT_TRUE(column(1, 0).empty());
    EXPECT_EQ(1u, CharCliScoreSliceCount());
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliScoreSliceCount());
    index = 0;
    EXPECT_EQ(0u, CharCliScoreEnumTeams(&index));
}
