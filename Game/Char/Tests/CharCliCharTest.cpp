/*
 * Drives client characters through server records, player commands and the two clocks, then checks
 * the object's fields, the view's log and the messages sent. Paths come from a scripted map, so a
 * test decides how many waypoints a move has, or that there is no path at all. ServerTime advances
 * the server clock, which facing reports wait on, and AgentTick advances the agents; Run moves
 * both. Tests of player movement first create a character with Controlled. Taking the view's log
 * or the facing messages also empties them, so each check sees only what is new, and some calls
 * exist just to discard earlier entries.
 */
#include "Game/Char/Tests/CharTestWorld.h"

#include <numbers>
#include <string>

using CharTest::Info;

namespace {

// A path map that plans paths of a chosen number of waypoints, evenly spaced on the straight line
// to the goal with every other one a little to the side, so that each leg has its own direction.
class CPathMap final : public IAgentMap {
public:
    float TimeToObstacle(const AgentPosition&, const float[2], float, const float[4], AgentPosition*,
                         float*) override {
        // Nothing is ever in the way, so moves end at their goals and not at obstacles.
        return INFINITY;
    }
    bool PathIsValidPoint(const AgentPosition&) override { return true; }
    float PathDistance(const AgentPosition& a, const AgentPosition& b, float, bool) override {
        // Straight-line distance in x and y; planes are ignored.
        return std::hypot(a.x - b.x, a.y - b.y);
    }
    bool FindPathNext(const AgentPosition& start, const AgentPosition& goal, float, uint32_t maxPoints,
                      uint32_t* count, AgentPosition* points) override {
        // Counted before the early return, so a query that finds no path counts too.
        ++calls;
        lastMax = maxPoints;
        if (!waypoints)
            return false;
        *count = std::min(waypoints, maxPoints);
        for (uint32_t i = 0; i < *count; ++i) {
            const float t = float(i + 1) / float(*count);
            // From (100, 100) to (1000, 100) with nine waypoints and a side of 5, the first point
            // is (200, 100), the second (300, 105) and the third (400, 100).
            points[i] = AgentPosition{start.x + (goal.x - start.x) * t,
                                      start.y + (goal.y - start.y) * t + float(i % 2) * side, start.plane, 0};
        }
        // The path must end exactly on the goal. With an even count the last point has an odd
        // index and would otherwise lie off to the side.
        points[*count - 1] = goal;
        // Replaces the first waypoint instead of adding one, so the count stays the same and one
        // real leg is lost.
        if (leadingStart)
            points[0] = start;
        return true;
    }
    uint32_t TracePath(const AgentPosition&, const float[2], uint32_t, AgentPosition*) override { return 0; }

    uint32_t waypoints = 9;
    // Sideways shift of every second waypoint. A very large value pushes those points out of the
    // world while the goal stays inside.
    float side = 5;
    bool leadingStart = false;
    uint32_t calls = 0;
    uint32_t lastMax = 0;
};

class CharCliCharTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        AgentSetMap(&map);
    }
    CharCliChar* Object(AgentId agent) {
        const char* reason;
        return CharCliAgentGetChar(agent, &reason);
    }
    // Counts the unused path entries. An entry is unused when x and y are infinite and the other
    // two fields are 0; a character without a path has CHAR_PATH_LENGTH of them.
    static uint32_t EmptyEntries(const CharCliChar* object) {
        uint32_t empty = 0;
        for (const AgentPosition& point : object->m_path)
            empty += std::isinf(point.x) && std::isinf(point.y) && !point.plane && !point.reserved;
        return empty;
    }
    // Server and client clocks move on together in steps.
    void Run(uint32_t ms, uint32_t step = 50) {
        // Time passes in whole steps, so a duration that is no multiple of step is rounded up: 120
        // in steps of 50 runs 150.
        for (uint32_t t = 0; t < ms; t += step) {
            ASSERT_TRUE(ServerTime(step));
            AgentTick(step);
        }
    }

    CPathMap map;
};

float Degrees(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

}  // namespace

TEST_F(CharCliCharTest, NewObjectsStartStillAndTakeTheirPoolStatus) {
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0x10 | 0x20 | 0x1000), nullptr));
    // Agent 6 does not exist yet. The status is kept for it, shown to the view as 260, which is
    // 0x104, and taken over by the object on creation.
    ASSERT_TRUE(CharCliAgentSetStatus(6, 0x104, false));
    EXPECT_EQ(std::vector<std::string>{"effect 6 18 260"}, view.Take());
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100));
    const CharCliChar* object = Object(6);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(CHAR_HELD_KIND_NONE, object->m_heldKind);
    EXPECT_EQ(1u, object->m_moveMode);
    EXPECT_EQ(1u, object->m_lastFacingMode);
    EXPECT_EQ(1.0f, object->m_speedFactor);
    EXPECT_EQ(0u, object->m_moveSequence);
    EXPECT_EQ(CHAR_PATH_LENGTH, EmptyEntries(object));
    EXPECT_EQ(0x104u, object->m_status);
    // Object flags are not a copy of the class flags: a class with 0x10, 0x20 and 0x1000 leads to
    // 0x08, 0x10 and 0x20 here.
    EXPECT_EQ(0x08u | 0x10u | 0x20u, object->m_flags);
    EXPECT_EQ(1.0f, object->m_facingDir[0]);
    EXPECT_EQ(std::vector<std::string>{"create 6 0x20000001"}, view.Take());

    // The held kind follows the item in slot 0: a bundle gives 6, and item id 0 empties the slot
    // again.
    view.items[77] = CharItemData{500, CHAR_ITEM_KIND_BUNDLE, 0, 0, 0, 0};
    ASSERT_TRUE(CharCliRecvEquipmentSlot(6, 0, 77));
    EXPECT_EQ(6u, Object(6)->m_heldKind);
    ASSERT_TRUE(CharCliRecvEquipmentSlot(6, 0, 0));
    EXPECT_EQ(CHAR_HELD_KIND_NONE, Object(6)->m_heldKind);
}

TEST_F(CharCliCharTest, UnsentMonsterClassesShowEmptyAndClassesOfNoKindAreRefused) {
    // A monster class the server never described: an empty monster, with a log line.
    log.Clear();
    // 40 is 0x28, which is why the view is told 0x20000028 below.
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 40, 200, 600));
    EXPECT_EQ(1u, Errors());
    EXPECT_TRUE(log.Contains("monster class 40 that was never sent"));
    // Joining flags and level with a bitwise or lets one comparison prove that both are 0.
    EXPECT_EQ(0u, CharCliAgentGetCharInfo(6)->flags | CharCliAgentGetLevel(6));
    EXPECT_EQ(std::u16string(TextEncodeId(CHAR_TEXT_UNKNOWN_AGENT)), std::u16string(CharCliAgentGetName(6)));
    uint32_t index = 0, id;
    EXPECT_EQ(0u, CharCliCharacterEnumCompositeData(6, &index, &id));
    EXPECT_EQ((std::vector<std::string>{"create 6 0x20000028"}), view.Take());
    // A class of neither kind never arrives, nor may an agent change to one.
    for (const uint32_t classId : {0x50000003u, 0x00000001u, 0xF0000000u}) {
        log.Clear();
        (void)Add(7, classId, 200, 700);
        EXPECT_TRUE(log.Contains("class unknown to its kind"));
        EXPECT_EQ(0u, AgentIsValid(7));
    }
    // Refused agents leave no trace in the view, neither a create nor a destroy.
    EXPECT_TRUE(view.Take().empty());
    log.Clear();
    (void)Agent({36, 6, 0x50000003});
    EXPECT_TRUE(log.Contains("class unknown to its kind"));
}

TEST_F(CharCliCharTest, ServerEventsBindTheControlledPlayerAndResetTheReport) {
    sink.Listen(UI_MSG_CHAR_CONTROL_RESET);
    sink.Listen(UI_MSG_CONTROLLED_CHAR_CHANGED, 1);
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0), nullptr));
    // The local team token comes first; agents 5 and 6 carry the same 7, so their arrival logs
    // nothing.
    ASSERT_TRUE(CharCliRecvTeamToken(7));
    ASSERT_TRUE(Add(5, CHAR_CLASS_PLAYER_BASE | 2, 100, 100, 7));
    ASSERT_TRUE(Add(6, CHAR_CLASS_MONSTER_BASE | 1, 200, 100, 7));
    EXPECT_EQ((std::vector<std::string>{"player 5 0x30000002 2", "create 6 0x20000001"}), view.Take());
    CharCliContext* context = CharCliGetContext();
    // Any finite position will do: it makes the reset to infinity visible once control is taken.
    context->lastReport = {1, 2, 3, 4};

    log.Clear();
    ASSERT_TRUE(ServerEvent(6, 1));  // a monster cannot be controlled
    EXPECT_EQ(1u, Errors());
    EXPECT_EQ(nullptr, context->playerControlledChar);
    ASSERT_TRUE(ServerEvent(5, 3));
    EXPECT_EQ(Object(5), context->playerControlledChar);
    EXPECT_EQ(2u, context->localPlayerId);
    EXPECT_TRUE(Object(5)->m_flags & CharCliChar::FLAG_CONTROLLED);
    EXPECT_TRUE(std::isinf(context->lastReport.x));
    // The view is told to follow the monster as well, although control of it was refused.
    EXPECT_EQ((std::vector<std::string>{"follow 6", "follow 5"}), view.Take());
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_CHAR_CONTROL_RESET, sink.Heard()[0].id);
    EXPECT_EQ(UI_MSG_CONTROLLED_CHAR_CHANGED, sink.Heard()[1].id);
    // The message carries the player id 2, not the agent id 5.
    EXPECT_EQ(std::vector<uint32_t>{2}, sink.Heard()[1].words);
    EXPECT_EQ(1u, Errors());

    // A later agent of the local player is controlled from its creation; a team token of its own
    // is logged, not fatal.
    ASSERT_TRUE(Remove(5));
    // A tick of zero length processes the removal without letting time pass.
    AgentTick(0);
    EXPECT_EQ(nullptr, context->playerControlledChar);
    // The class id carries player 2, which still equals localPlayerId, so no new server event is
    // needed. Token 9 differs from the local 7 and gives the second log line.
    ASSERT_TRUE(Add(8, CHAR_CLASS_PLAYER_BASE | 2, 100, 100, 9));
    EXPECT_EQ(Object(8), context->playerControlledChar);
    EXPECT_EQ(2u, Errors());
}

TEST_F(CharCliCharTest, RemovalKeepsRecordsOfMinionsAndOfOutpostCharacters) {
    MissionMap(1, MISSION_MAP_OUTPOST);
    ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0), nullptr));
    ASSERT_TRUE(CharCliRecvMonsterClass(2, Info(0x10), nullptr));  // gives the object 0x08
    // In this outpost a record outlives its object if the agent is a minion or its object has flag
    // 0x08. Agent 6 is neither, so its record is cleared.
    const struct {
        AgentId agent;
        uint32_t classId;
        bool minion;
        bool kept;
    } rows[] = {
        {6, CHAR_CLASS_MONSTER_BASE | 1, false, false},
        {7, CHAR_CLASS_MONSTER_BASE | 1, true, true},
        {8, CHAR_CLASS_MONSTER_BASE | 2, false, true},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(Add(row.agent, row.classId, 200, float(100 * row.agent)));
        // A recognisable value in the agent's record: it is still there after removal if the
        // record was kept, and reads 0 if it was cleared.
        ASSERT_TRUE(CharCliRecvAgentColourScale(row.agent, 0x70000000));
        if (row.minion) {
            ASSERT_TRUE(CharCliRecvMinion(row.agent, 1, row.classId));
        }
    }
    view.Take();
    for (const auto& row : rows) {
        ASSERT_TRUE(Remove(row.agent));
        AgentTick(0);
        EXPECT_EQ(row.kept ? 0x70000000u : 0u, CharCliGetContext()->charAgentArray[row.agent].colourScale)
            << row.agent;
    }
    EXPECT_EQ((std::vector<std::string>{"destroy 6", "destroy 7", "destroy 8"}), view.Take());
    // Keeping a record does not keep the object: all three characters are gone from the list.
    EXPECT_EQ(nullptr, CharCliGetContext()->charList.Head());
}

TEST_F(CharCliCharTest, PointMoveWalksNineWaypoints) {
    Controlled(5, 2, 100, 100);
    const AgentPosition target{1000, 100, 0, 0};
    ASSERT_TRUE(CharCliCharMoveToPoint(target));
    // Nine points are asked for: one to walk to at once and eight to store.
    EXPECT_EQ(9u, map.lastMax);
    CharCliChar* object = Object(5);
    // The first waypoint is walked at once, the other eight fill the path.
    EXPECT_EQ(0u, EmptyEntries(object));
    EXPECT_EQ(1u, object->m_moveSequence);
    EXPECT_EQ(1000.0f, object->m_path[7].x);
    EXPECT_TRUE(std::isinf(CharCliGetContext()->lastReport.x));

    uint32_t lastEmpty = 0;
    // At most 400 steps of 20 ms, so a character that stalls fails the test instead of hanging it.
    for (uint32_t step = 0; step < 400 && object->m_moveSequence && EmptyEntries(object) < CHAR_PATH_LENGTH;
         ++step) {
        Run(20, 20);
        // The path may only drain; entries must not be refilled on the way.
        ASSERT_GE(EmptyEntries(object), lastEmpty);
        lastEmpty = EmptyEntries(object);
    }
    // Each leg takes a new sequence number, so nine waypoints end at 9. The last leg is still
    // being walked when the stored path runs empty.
    EXPECT_EQ(9u, object->m_moveSequence);
    Run(3000);
    AgentPosition pos;
    AgentGetPosition(&pos, 5);
    EXPECT_NEAR(1000.0f, pos.x, 0.01f);
    EXPECT_NEAR(100.0f, pos.y, 0.01f);
}

TEST_F(CharCliCharTest, PointMovePathRules) {
    Controlled(5, 2, 100, 100);
    CharCliChar* object = Object(5);
    // Waypoints within 1 of the start are dropped.
    map.leadingStart = true;
    ASSERT_TRUE(CharCliCharMoveToPoint({1000, 100, 0, 0}));
    // Of nine waypoints the first equals the start and is dropped. One is walked, seven are stored
    // and one entry stays empty.
    EXPECT_EQ(1u, EmptyEntries(object));
    // Already there: no path asked.
    map.leadingStart = false;
    const uint32_t calls = map.calls;
    // Half a unit away counts as arrived, and the call still reports success.
    ASSERT_TRUE(CharCliCharMoveToPoint({100.5f, 100, 0, 0}));
    EXPECT_EQ(calls, map.calls);
    // No path: the move fails and the path stays as it was.
    map.waypoints = 0;
    const uint32_t sequence = object->m_moveSequence;
    EXPECT_FALSE(CharCliCharMoveToPoint({3000, 100, 0, 0}));
    EXPECT_EQ(sequence, object->m_moveSequence);
    // An arrival of an old move resets the path.
    const AgentNotification stale{AGENT_NOTIFY_ARRIVED, 5, VH_AGENTDEF_CHAR, object, 0, 0, nullptr,
                                  sequence + 5};
    // The number is five past the current move, so it cannot belong to the leg being walked. The
    // object gives up the whole path instead of going on to the next waypoint.
    object->Notify(stale);
    EXPECT_EQ(0u, object->m_moveSequence);
    EXPECT_EQ(CHAR_PATH_LENGTH, EmptyEntries(object));
    // A locked character hands movement to the server and still counts as moved.
    ASSERT_TRUE(CharCliAgentIntUpdate(8, 5, 0, 1));
    map.waypoints = 9;
    EXPECT_TRUE(CharCliCharMoveToPoint({3000, 100, 0, 0}));
    // Success here does not mean a local move: the sequence stays 0 because none was started.
    EXPECT_EQ(0u, object->m_moveSequence);
}

TEST_F(CharCliCharTest, DirectionMoveSpeedsAndFacingChanges) {
    Controlled(5, 2, 100, 100);
    CharCliChar* object = Object(5);
    map.waypoints = 1;
    // Speed depends on the mode alone when facing and goal agree: full for 1 and 3, 0.66 for 4 and
    // 6, 0.75 for 7 to 9.
    const struct {
        uint32_t mode;
        float factor;
    } rows[] = {{1, 1.0f}, {3, 1.0f}, {4, 0.66f}, {6, 0.66f}, {7, 0.75f}, {8, 0.75f}, {9, 0.75f}};
    const float dir[2] = {1, 0};
    for (const auto& row : rows) {
        ASSERT_TRUE(CharCliCharMoveInDirection({100, 100, 0, 0}, dir, {200, 100, 0, 0}, row.mode));
        EXPECT_EQ(row.factor, object->m_speedFactor) << row.mode;
        // Direction moves set the move mode to 0, where a new object has 1. The requested mode is
        // kept as the last facing mode.
        EXPECT_EQ(0u, object->m_moveMode);
        EXPECT_EQ(row.mode, object->m_lastFacingMode);
    }
    // A direction change below the threshold keeps the facing last set.
    const float near[2] = {1, 0.01f};
    ASSERT_TRUE(CharCliCharMoveInDirection({100, 100, 0, 0}, near, {200, 100, 0, 0}, 9));
    EXPECT_EQ(0.0f, object->m_lastDir[1]);
    const float far[2] = {1, 0.02f};
    ASSERT_TRUE(CharCliCharMoveInDirection({100, 100, 0, 0}, far, {200, 100, 0, 0}, 9));
    EXPECT_EQ(0.02f, object->m_lastDir[1]);
    // Walking backward from the wanted direction is slowed to the floor.
    const float back[2] = {-1, 0};
    ASSERT_TRUE(CharCliCharMoveInDirection({100, 100, 0, 0}, back, {200, 100, 0, 0}, 4));
    float move[2];
    AgentTick(10);
    AgentGetMoveVector(move, 5);
    // The character still advances towards the goal at positive x; the opposed direction slows it
    // but neither stops nor reverses it.
    EXPECT_GT(move[0], 0.0f);
}

TEST_F(CharCliCharTest, FacingReportTurnsByTheDifferenceAfterAQuarterSecondOfServerTime) {
    // The factor grows with the turn: 30 degrees gives 0.5, and from 60 degrees on it is 1.0 in
    // either direction. A turn of 5 degrees is too small to send.
    const struct {
        float degrees;
        bool sent;
        float factor;
    } rows[] = {{5, false, 0}, {30, true, 0.5f}, {60, true, 1.0f}, {120, true, 1.0f}, {-90, true, 1.0f}};
    uint32_t player = 1;
    for (const auto& row : rows) {
        // Each row gets its own player and agent, so no facing or pending timer carries over from
        // the row before.
        const AgentId agent = 10 + player;
        Controlled(agent, player, 100, float(100 * player));
        ++player;
        CharCliSetFacingReports(true);
        const float dir[2] = {std::cos(Degrees(row.degrees)), std::sin(Degrees(row.degrees))};
        CharCliSetFacingDirection(dir);
        // 249 ms is one short of the quarter second and must send nothing; the next millisecond
        // completes it. The agent clock stands still meanwhile.
        ASSERT_TRUE(ServerTime(249));
        EXPECT_TRUE(FacingSent().empty());
        ASSERT_TRUE(ServerTime(1));
        const std::vector<std::vector<float>> sent = FacingSent();
        ASSERT_EQ(row.sent ? 1u : 0u, sent.size()) << row.degrees;
        if (!row.sent)
            continue;
        // The first value is the target angle in radians, the second the turn factor.
        EXPECT_NEAR(Degrees(row.degrees), sent[0][0], 1e-5f);
        EXPECT_NEAR(row.factor, sent[0][1], 1e-5f);
        // Sending also starts the turn locally; 1500 ms is enough for each row to finish it.
        AgentTick(1500);
        float facing[2];
        AgentGetFacing(facing, agent);
        EXPECT_NEAR(Degrees(row.degrees), std::atan2(facing[1], facing[0]), 1e-3f) << row.degrees;
    }
}

TEST_F(CharCliCharTest, FacingReportWaitsWhileTurningOrMoving) {
    Controlled(5, 2, 100, 100);
    CharCliSetFacingReports(true);
    CharCliSetTurnRate(0.5f);
    // Starting to turn sends one message of its own. Reading it here leaves the list empty for the
    // check after the wait.
    EXPECT_EQ(1u, FacingSent().size());
    const float dir[2] = {0, 1};
    CharCliSetFacingDirection(dir);
    Run(1000);
    EXPECT_TRUE(FacingSent().empty());
    // Bit 1 is the facing report's timer. It stays pending, so the report is postponed and not
    // dropped.
    EXPECT_TRUE(Object(5)->m_timerPending & 1);
    // Dead: asked again, never sent.
    CharCliSetTurnRate(0);
    // Ending the turn sends a message too, which is discarded here.
    FacingSent();
    ASSERT_TRUE(CharCliAgentSetStatus(5, CHAR_STATUS_DEAD, false));
    EXPECT_EQ(0.0f, Object(5)->m_turnRate);
    Run(1000);
    EXPECT_TRUE(FacingSent().empty());
    EXPECT_TRUE(Object(5)->m_timerPending & 1);
}

TEST_F(CharCliCharTest, TurnRateSendsOnlyChanges) {
    Controlled(5, 2, 100, 100);
    CharCliSetTurnRate(0.5f);
    // Repeating the current rate sends nothing.
    CharCliSetTurnRate(0.5f);
    std::vector<std::vector<float>> sent = FacingSent();
    ASSERT_EQ(1u, sent.size());
    // While turning there is no final angle, so the angle is sent as positive infinity and the
    // rate takes the second place.
    EXPECT_TRUE(std::isinf(sent[0][0]) && sent[0][0] > 0);
    EXPECT_EQ(0.5f, sent[0][1]);
    // Lets the character turn for a while, so the angle reported at the stop differs from the
    // starting one.
    AgentTick(300);
    CharCliSetTurnRate(0);
    CharCliSetTurnRate(0);
    sent = FacingSent();
    ASSERT_EQ(1u, sent.size());
    float facing[2];
    AgentGetFacing(facing, 5);
    // Stopping reports the facing actually reached, with factor 1.
    EXPECT_EQ(std::atan2(facing[1], facing[0]), sent[0][0]);
    EXPECT_EQ(1.0f, sent[0][1]);
    // A locked character does not turn.
    ASSERT_TRUE(CharCliAgentIntUpdate(8, 5, 0, 1));
    CharCliSetTurnRate(-1);
    EXPECT_TRUE(FacingSent().empty());
}

TEST_F(CharCliCharTest, MovementPollFollowsTheMoveAndStopsTwoSecondsAfterIt) {
    Controlled(5, 2, 100, 100);
    map.waypoints = 1;
    // The way from (100, 100) to (300, 300) is an exact diagonal, so a facing that follows it has
    // equal components.
    ASSERT_TRUE(CharCliCharMoveToPoint({300, 300, 0, 0}));
    CharCliChar* object = Object(5);
    // Bit 2 is the movement poll, started by the move itself.
    EXPECT_TRUE(object->m_timerPending & 2);
    Run(500);
    // While moving, the poll makes the move's direction the facing direction.
    EXPECT_NEAR(object->m_facingDir[0], object->m_facingDir[1], 1e-4f);
    const uint32_t lastMove = object->m_lastMovement;
    EXPECT_NE(lastMove, 0u);
    Run(1500, 100);  // arrived by now
    float move[2];
    AgentGetMoveVector(move, 5);
    EXPECT_EQ(0.0f, move[0]);
    const uint32_t stoppedAt = object->m_lastMovement;
    // Leaves enough of the two seconds for the loop to check the poll shortly before it ends.
    ASSERT_LT(AgentGetTime() - stoppedAt, 1800u);
    // Steps of 100 bring the wait to 1900 ms, where the poll must still be pending. The 200 ms
    // after that pass the two-second mark.
    while (AgentGetTime() - stoppedAt < 1900)
        Run(100, 100);
    EXPECT_TRUE(object->m_timerPending & 2);
    Run(200, 100);
    EXPECT_FALSE(object->m_timerPending & 2);
    EXPECT_LE(AgentGetTime() - stoppedAt, 2100u);
    EXPECT_FALSE(object->IsLinked());
    EXPECT_TRUE(FacingSent().empty());
}

TEST_F(CharCliCharTest, ReleaseHandsMovementBackAndAnnouncesIt) {
    sink.Listen(UI_MSG_MOVEMENT_RELEASED);
    Controlled(5, 2, 100, 100);
    ASSERT_TRUE(CharCliCharMoveToPoint({1000, 100, 0, 0}));
    // Release drops the stored waypoints as well as the current leg and sends exactly one message.
    CharCliReleaseMovement();
    EXPECT_EQ(0u, Object(5)->m_moveSequence);
    EXPECT_EQ(CHAR_PATH_LENGTH, EmptyEntries(Object(5)));
    EXPECT_EQ(1u, sink.Heard().size());
}

TEST_F(CharCliCharTest, NoFacingReportWhileReportsAreOffOrACinematicStartsThem) {
    Controlled(5, 2, 100, 100);
    const float dir[2] = {0, 1};
    // Reports are still off, so this only stores the direction and no message follows.
    CharCliSetFacingDirection(dir);
    ASSERT_TRUE(ServerTime(250));
    EXPECT_TRUE(FacingSent().empty());
    view.cinematic = true;
    // Switching reports on during a cinematic starts no timer, and the end of the cinematic does
    // not make up for it: the call must be repeated.
    CharCliSetFacingReports(true);
    EXPECT_FALSE(Object(5)->m_timerPending & 1);
    view.cinematic = false;
    CharCliSetFacingReports(true);
    ASSERT_TRUE(ServerTime(250));
    // The direction set at the start was remembered, so the report goes out without setting it
    // again.
    EXPECT_EQ(1u, FacingSent().size());
}

TEST_F(CharCliCharTest, RemovingAPlayerOfAnotherTeamResetsItsViewData) {
    ASSERT_TRUE(CharCliRecvTeamToken(1));
    ASSERT_TRUE(Add(6, CHAR_CLASS_PLAYER_BASE | 3, 200, 100, 1));
    ASSERT_TRUE(Add(7, CHAR_CLASS_PLAYER_BASE | 4, 300, 100, 2));
    view.Take();
    ASSERT_TRUE(Remove(6));
    ASSERT_TRUE(Remove(7));
    AgentTick(0);
    // Player 6 shares the local token 1 and is just destroyed. Player 7 has token 2, and its view
    // data is reset before its object goes.
    EXPECT_EQ((std::vector<std::string>{"destroy 6", "reset 7", "destroy 7"}), view.Take());
}

TEST_F(CharCliCharTest, MovesTheWorldCannotHoldFailWithALogLine) {
    Controlled(5, 2, 100, 100);
    const float dir[2] = {1, 0};
    const float nan[2] = {NAN, 0};
    const AgentPosition start{100, 100, 0, 0};
    log.Clear();
    // Five failures follow, each worth one log line: a goal outside the world, a goal that is not
    // a number, a far goal for a direction move, a direction that is not a number and mode 16.
    EXPECT_FALSE(CharCliCharMoveToPoint({-5000, 100, 0, 0}));
    EXPECT_FALSE(CharCliCharMoveToPoint({NAN, 100, 0, 0}));
    EXPECT_FALSE(CharCliCharMoveInDirection(start, dir, {100, 1e9f, 0, 0}, 1));
    EXPECT_FALSE(CharCliCharMoveInDirection(start, nan, {200, 100, 0, 0}, 1));
    EXPECT_FALSE(CharCliCharMoveInDirection(start, dir, {200, 100, 0, 0}, 16));
    EXPECT_EQ(5u, Errors());
    // A path map whose path leaves the world fails the move the same way.
    map.waypoints = 3;
    // The second of three waypoints lands at y = 50100, although start and goal are both inside.
    map.side = 50000;
    EXPECT_FALSE(CharCliCharMoveToPoint({1000, 100, 0, 0}));
    EXPECT_EQ(6u, Errors());
    // No leg was started by any of the failed moves, not even the one whose goal was reachable.
    EXPECT_EQ(0u, Object(5)->m_moveSequence);
    // A rate that is not a number is not stored; the character keeps its rate of 0.
    CharCliSetTurnRate(NAN);
    EXPECT_EQ(0.0f, Object(5)->m_turnRate);
}
