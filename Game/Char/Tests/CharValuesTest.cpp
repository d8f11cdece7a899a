/*
 * Checks how the server's agent values change the character client's state and what the view is
 * told about it. The tests call the receive functions directly, then compare pool records,
 * character objects and the lines the view recorder has written. Pools and operands are kept by
 * agent id and need no character object, while equipment and class overrides do, so tests of those
 * place a monster first. Recorded lines pile up until Take empties them, so each group of calls is
 * compared with what was written since the last Take. Where a result depends on time, the test
 * moves the server clock itself, together with the client's ticks when agents have to turn or
 * walk.
 */
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Const/Const.h"

#include <numbers>
#include <string>

using CharTest::Info;

namespace {

using Lines = std::vector<std::string>;

// Pools and Object give access to the live state and not to a snapshot. The tests fetch them again
// after an update, and copy the record where an old state has to be kept.
class CharValuesTest : public CharTest::CharWorld {
protected:
    // Server and client clocks move on together in steps.
    void Run(uint32_t ms, uint32_t step = 50) {
        // The time is rounded up to whole steps: 1000 ms at 50 makes 20 steps, and 120 ms would
        // make 3 steps, or 150 ms. A step of 0 would never end.
        for (uint32_t t = 0; t < ms; t += step) {
            // The server clock moves before the client ticks by the same amount, so the client
            // never runs ahead of the server. A failure here leaves only Run, not the calling
            // test.
            ASSERT_TRUE(ServerTime(step));
            AgentTick(step);
        }
    }
    const CharAgentPools& Pools(AgentId agent) {
        const CharAgentPools* pools = CharCliAgentGetPools(agent);
        EXPECT_NE(nullptr, pools);
        // After a missing record has been reported, callers still get a default one to read, so
        // the test fails instead of crashing. It is static because the function returns a
        // reference.
        static const CharAgentPools none;
        return pools ? *pools : none;
    }
    // The reason for a failed lookup is dropped. Callers use the result without a null check, so
    // the agent must already have a character, as after Monster.
    CharCliChar* Object(AgentId agent) {
        const char* reason;
        return CharCliAgentGetChar(agent, &reason);
    }
    // A monster character standing at (x, y).
    void Monster(AgentId agent, float x, float y, uint32_t team = 0) {
        // The class comes first because the agent added next refers to it by number in its class
        // id. Every monster of a test shares class 1.
        ASSERT_TRUE(CharCliRecvMonsterClass(1, Info(0), nullptr));
        ASSERT_TRUE(Add(agent, CHAR_CLASS_MONSTER_BASE | 1, x, y, team));
        // Drops the lines written while the character was made, so a test sees only those of its
        // own calls.
        view.Take();
    }
};

// The angle in radians: 0 along +x, which is how Add places an agent, and pi/2 along +y.
float Facing(AgentId agent) {
    float facing[2];
    AgentGetFacing(facing, agent);
    return std::atan2(facing[1], facing[0]);
}

}  // namespace

TEST_F(CharValuesTest, PoolRecordsStartFullAndFollowRangeAndRateUpdates) {
    // Agent 9 is touched first, which also makes records for lower ids. Agent 3, read next, was
    // never sent a value.
    ASSERT_TRUE(CharCliAgentIntUpdate(1, 9, 0, 0));
    // Records grown on the way are constructed, not zero-filled.
    const CharAgentPools& other = Pools(3);
    for (const CharPool* pool : {&other.energy, &other.energyLimit, &other.health}) {
        EXPECT_EQ(1.0f, pool->value);
        EXPECT_EQ(1.0f, pool->range);
        EXPECT_EQ(0.0f, pool->rate);
        EXPECT_EQ(0u, pool->time);
    }
    EXPECT_EQ(0u, other.status);
    const uint32_t now = AgentGetTime();
    // Types 41 and 42 set the range of energy and of health. A pool starts at 1 of 1, which is
    // full, and stays full: energy becomes 300 of 300 and its limit follows.
    ASSERT_TRUE(CharCliAgentIntUpdate(41, 9, 0, 300));
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 9, 0, 200));
    EXPECT_EQ(300.0f, Pools(9).energy.value);
    EXPECT_EQ(300.0f, Pools(9).energyLimit.value);
    EXPECT_EQ(200.0f, Pools(9).health.value);
    EXPECT_EQ(now, Pools(9).health.time);
    EXPECT_EQ((Lines{"action 9 0", "effect 9 14 0 300", "effect 9 14 1 200"}), view.Take());

    // The fractions are scaled by the pool's own range: 0.5 of 200 gives health 100, -0.1 of 200
    // gives a rate of -20 and 0.1 of 300 gives an energy rate of 30. The view gets the fractions
    // unscaled.
    ASSERT_TRUE(CharCliAgentFloatUpdate(34, 9, 0, 0.5f));
    ASSERT_TRUE(CharCliAgentFloatUpdate(44, 9, 0, -0.1f));
    ASSERT_TRUE(CharCliAgentFloatUpdate(43, 9, 0, 0.1f));
    EXPECT_EQ(100.0f, Pools(9).health.value);
    EXPECT_EQ(-20.0f, Pools(9).health.rate);
    EXPECT_EQ(30.0f, Pools(9).energy.rate);
    EXPECT_EQ((Lines{"statCurrent 9 1 0.5", "effect 9 15 1 -0.1", "effect 9 15 0 0.1"}), view.Take());
    // Type 32 fills health and stops it.
    ASSERT_TRUE(CharCliAgentIntUpdate(32, 9, 0, 0));
    EXPECT_EQ(200.0f, Pools(9).health.value);
    EXPECT_EQ(0.0f, Pools(9).health.rate);
    // The view hears the stopped rate before the full value.
    EXPECT_EQ((Lines{"effect 9 15 1 0", "statCurrent 9 1 1"}), view.Take());
}

TEST_F(CharValuesTest, ARegeneratingPoolFollowsTheServerClock) {
    Monster(5, 100, 100);
    // Health starts at 0.25 of 200, which is 50, with a rate of 0.1 of 200, which is 20 a second.
    // After ten steps of 250 ms it should read 50 + 20 * 2.5 = 100.
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 5, 0, 200));
    ASSERT_TRUE(CharCliAgentFloatUpdate(34, 5, 0, 0.25f));
    ASSERT_TRUE(CharCliAgentFloatUpdate(44, 5, 0, 0.1f));
    EXPECT_EQ((Lines{"effect 5 14 1 200", "statCurrent 5 1 0.25", "effect 5 15 1 0.1"}), view.Take());
    const uint32_t start = AgentGetTime();
    for (uint32_t step = 1; step <= 10; ++step) {
        // Only the server clock moves; no agent tick is needed for the pool to grow.
        ASSERT_TRUE(ServerTime(250));
        const uint32_t elapsed = AgentGetTime() - start;
        EXPECT_EQ(250u * step, elapsed);
        const float expected = std::min(200.0f, 50.0f + 20.0f * float(elapsed) * 0.001f);
        // Get works out the figure for the given time from value, rate and time stamp, and stores
        // nothing.
        EXPECT_FLOAT_EQ(expected, Pools(5).health.Get(AgentGetTime())) << step;
    }
    // The stored figure is still the server's; an update brings it forward.
    EXPECT_EQ(50.0f, Pools(5).health.value);
    // The pool is first brought forward to 100, then loses half of its range of 200, which leaves
    // 0.
    ASSERT_TRUE(CharCliAgentFloatUpdate(16, 5, 0, -0.5f));
    EXPECT_FLOAT_EQ(0.0f, Pools(5).health.value);
    ASSERT_TRUE(ServerTime(1000));
    // The rate survived the update and the time stamp was renewed: one second at 20 gives 20.
    // Counted from the old stamp it would be 70.
    EXPECT_FLOAT_EQ(20.0f, Pools(5).health.Get(AgentGetTime()));
}

TEST_F(CharValuesTest, FloatUpdatesMoveHealthAndEnergy) {
    ASSERT_TRUE(CharCliAgentIntUpdate(41, 4, 0, 100));
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 4, 0, 100));
    // Types 55 and 16 add a fraction of the range to health, so -0.3 of 100 leaves 70. Fractions
    // beyond 1 are accepted here, and the result is held between 0 and the range.
    ASSERT_TRUE(CharCliAgentFloatUpdate(55, 4, 7, -0.3f));
    EXPECT_FLOAT_EQ(70.0f, Pools(4).health.value);
    ASSERT_TRUE(CharCliAgentFloatUpdate(16, 4, 7, -2.0f));
    EXPECT_EQ(0.0f, Pools(4).health.value);
    ASSERT_TRUE(CharCliAgentFloatUpdate(16, 4, 7, 5.0f));
    EXPECT_EQ(100.0f, Pools(4).health.value);
    // 52 and 62 start from the smaller of energy and its limit.
    ASSERT_TRUE(CharCliAgentSetEnergyLimit(4, 0.4f, 0.0f));
    EXPECT_FLOAT_EQ(40.0f, Pools(4).energyLimit.value);
    // Energy is 100 and its limit 40, so the sum starts at 40 and 0.1 of 100 brings it to 50.
    ASSERT_TRUE(CharCliAgentFloatUpdate(52, 4, 0, 0.1f));
    EXPECT_FLOAT_EQ(50.0f, Pools(4).energy.value);
    ASSERT_TRUE(CharCliAgentFloatUpdate(33, 4, 0, 0.9f));
    // Energy was just set to 90, so starting from it would leave 40. The 0 shows that the lower
    // limit was the start and that the result stops at zero.
    ASSERT_TRUE(CharCliAgentFloatUpdate(62, 4, 0, -0.5f));
    EXPECT_FLOAT_EQ(0.0f, Pools(4).energy.value);
    // Both fractions are taken of the energy range of 100: the limit becomes 50 and its rate 25.
    ASSERT_TRUE(CharCliAgentSetEnergyLimit(4, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(50.0f, Pools(4).energyLimit.value);
    EXPECT_FLOAT_EQ(25.0f, Pools(4).energyLimit.rate);
    view.Take();
    ASSERT_TRUE(CharCliAgentSetEnergyLimit(4, 0.5f, 0.25f));
    EXPECT_EQ((Lines{"effect 4 12 0 0.5 0.25"}), view.Take());
    // Each row sends the value 1.5 from source 7. Only some types pass the source on to the view,
    // and the unknown type 99 is accepted without a line.
    const struct {
        uint32_t type;
        Lines lines;
    } rows[] = {
        {53, {"effect 4 11 7 0 1.5 0 1"}},
        {61, {"action 4 24 1.5"}},
        {62, {"effect 4 16 0 1.5"}},
        {63, {"effect 4 19 1.5"}},
        {17, {"effect 4 2 7 1.5 0 1"}},
        {56, {"effect 4 11 7 1 1.5 0 1"}},
        {99, {}},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(CharCliAgentFloatUpdate(row.type, 4, 7, 1.5f));
        EXPECT_EQ(row.lines, view.Take()) << row.type;
    }
}

TEST_F(CharValuesTest, OperandsAndPendingSourceAreUsedOnce) {
    // Type 22 takes the first of operands 26, 27, 25, then empties all five.
    ASSERT_TRUE(CharCliAgentIntUpdate(25, 3, 0, 250));
    ASSERT_TRUE(CharCliAgentIntUpdate(26, 3, 0, 260));
    ASSERT_TRUE(CharCliAgentIntUpdate(23, 3, 0, 230));
    // Operands 25, 26 and 23 are all waiting, and 26 wins: the line carries 260. The 250 and 230
    // are gone afterwards, as the next line has only 270.
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 1));
    ASSERT_TRUE(CharCliAgentIntUpdate(27, 3, 0, 270));
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 2));
    ASSERT_TRUE(CharCliAgentIntUpdate(25, 3, 0, 251));
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 3));
    ASSERT_TRUE(CharCliAgentIntUpdate(24, 3, 0, 240));
    ASSERT_TRUE(CharCliAgentIntUpdate(23, 3, 0, 231));
    // With none of 26, 27 and 25 waiting, type 22 falls back to the pair 24 and 23 and sends 240
    // and 231; the call after it finds both empty and sends zeros.
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 4));
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 5));
    ASSERT_TRUE(CharCliAgentIntUpdate(24, 3, 0, 241));
    ASSERT_TRUE(CharCliAgentIntUpdate(25, 3, 0, 252));
    // Type 28 passes on operand 24 and ignores the waiting 25. It also uses the operand up, so the
    // second call sends 0 in place of 241.
    ASSERT_TRUE(CharCliAgentIntUpdate(28, 3, 0, 6));
    ASSERT_TRUE(CharCliAgentIntUpdate(28, 3, 0, 7));
    EXPECT_EQ((Lines{"action 3 7 1 260", "action 3 8 2 270", "action 3 6 3 251", "action 3 5 4 240 231",
                     "action 3 5 5 0 0", "action 3 5 6 241 16", "action 3 5 7 0 16"}),
              view.Take());
    // Type 10's value goes with the next damage or stat change only.
    ASSERT_TRUE(CharCliAgentIntUpdate(10, 3, 0, 8));
    ASSERT_TRUE(CharCliAgentFloatUpdate(16, 3, 2, 0.25f));
    ASSERT_TRUE(CharCliAgentFloatUpdate(16, 3, 2, 0.25f));
    ASSERT_TRUE(CharCliAgentIntUpdate(10, 3, 0, 9));
    ASSERT_TRUE(CharCliAgentFloatUpdate(55, 3, 2, 0.25f));
    ASSERT_TRUE(CharCliAgentFloatUpdate(18, 3, 2, 0.25f));
    EXPECT_EQ((Lines{"effect 3 2 2 0.25 8 0", "effect 3 2 2 0.25 0 0", "effect 3 11 2 1 0.25 9 0",
                     "effect 3 2 2 0.25 0 2"}),
              view.Take());
    // Under SYNTH pools and operands change and the view hears nothing.
    ASSERT_TRUE(CharCliRecvClientFlags(CHAR_CLIENT_FLAG_SYNTH));
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 3, 0, 50));
    ASSERT_TRUE(CharCliAgentIntUpdate(26, 3, 0, 99));
    // Under the flag this call does not use up operand 26, which is why the same call after the
    // flag is cleared still finds 99.
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 1));
    ASSERT_TRUE(CharCliAgentFloatUpdate(34, 3, 0, 0.5f));
    // The range set under the flag is 50 and the fraction 0.5, so the health of 25 proves that
    // both updates were applied.
    EXPECT_EQ(25.0f, Pools(3).health.value);
    EXPECT_TRUE(view.Take().empty());
    ASSERT_TRUE(CharCliRecvClientFlags(0));
    ASSERT_TRUE(CharCliAgentIntUpdate(22, 3, 0, 1));
    EXPECT_EQ((Lines{"action 3 7 1 99"}), view.Take());
    // Types above 66 stop before the view; 64 marks the highlight agent.
    ASSERT_TRUE(CharCliAgentIntUpdate(66, 3, 0, 1));
    // Type 67 is accepted but gives no line, so the only one expected is that of 66.
    ASSERT_TRUE(CharCliAgentIntUpdate(67, 3, 0, 1));
    ASSERT_TRUE(CharCliAgentIntUpdate(64, 3, 0, 1));
    EXPECT_EQ((Lines{"op66 3 1"}), view.Take());
    EXPECT_EQ(3u, CharCliGetHighlightAgent());
}

// Every row goes to agent 3 with the value 5, and the source is 0 where it plays no part in the
// check. An empty list means the type is accepted and the view hears nothing.
TEST_F(CharValuesTest, IntegerTypesChooseTheirViewCallsAndKeepLooksAndLevels) {
    const struct {
        uint32_t type;
        AgentId source;
        Lines lines;
    } rows[] = {
        {0, 0, {"look 3 5"}},           {2, 0, {"action 3 1"}},
        {4, 6, {"action 3 3 6 5"}},     {6, 0, {"effect 3 0 5 1"}},
        {7, 0, {"effect 3 0 5 0"}},     {9, 0, {"effect 3 1"}},
        {11, 0, {"effect 3 3 5"}},      {12, 0, {"markerRemove 3"}},
        {13, 0, {"compositeMask 3 5"}}, {14, 4, {"look 3 5"}},
        {19, 0, {"op19 3 5"}},          {20, 6, {"effect 3 9 6 5"}},
        {21, 6, {"effect 3 9 3 5"}},    {30, 0, {"op30 3 5"}},
        {35, 0, {"effect 3 19 0.4"}},   {36, 0, {"level 3 5"}},
        {37, 0, {"effect 3 6 5"}},      {38, 6, {"effect 3 7 6 5"}},
        {39, 0, {"action 3 13 5"}},     {45, 0, {}},
        {47, 0, {"action 3 18"}},       {49, 0, {"action 3 19"}},
        {50, 6, {"action 3 21 6 5"}},   {54, 0, {"effect 3 13 0 5"}},
        {59, 0, {"action 3 23"}},       {60, 6, {"action 3 25 6 5"}},
        {65, 0, {"op65 3 5"}},          {40, 0, {}},
    };
    // Take empties the recorder on each pass, so a line a row did not expect cannot spill into the
    // next one.
    for (const auto& row : rows) {
        ASSERT_TRUE(CharCliAgentIntUpdate(row.type, 3, row.source, 5));
        EXPECT_EQ(row.lines, view.Take()) << row.type;
    }
    // These read back what the table's rows left behind: type 0 set the look, type 14 with source
    // 4 set look item 4, and type 36 set the level.
    EXPECT_EQ(5u, CharCliAgentGetLook(3));
    EXPECT_EQ(5u, CharCliAgentGetLookItem(3, 4));
    EXPECT_EQ(5u, CharCliAgentGetLevel(3));
    sink.Listen(UI_MSG_AGENT_VALUE_48, 2);
    // This type is told through a frame message that carries the agent and the value.
    ASSERT_TRUE(CharCliAgentIntUpdate(48, 3, 0, 77));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{3, 77}), sink.Heard()[0].words);
}

TEST_F(CharValuesTest, AttacksTurnTowardALiveSource) {
    Monster(5, 100, 100);
    // Agent 6 stands 200 units from agent 5 along +y, so facing it means an angle of pi/2. Agent 7
    // shares the place of agent 5, which gives no direction to turn to.
    Monster(6, 100, 300);
    Monster(7, 100, 100);
    ASSERT_TRUE(CharCliAgentIntUpdate(4, 5, 6, 0));
    // The turn happens over the following ticks, so the facing is read only after the clocks have
    // moved.
    Run(1000);
    EXPECT_NEAR(std::numbers::pi_v<float> / 2, Facing(5), 1e-4f);
    // Same x and y, an unknown source, or a character that does not turn: nothing.
    ASSERT_TRUE(CharCliAgentIntUpdate(50, 7, 5, 0));
    ASSERT_TRUE(CharCliAgentIntUpdate(60, 7, 99, 0));
    Run(1000);
    EXPECT_EQ(0.0f, Facing(7));
    Object(7)->m_flags |= CharCliChar::FLAG_NO_TURN;
    ASSERT_TRUE(CharCliAgentIntUpdate(60, 7, 6, 0));
    Run(1000);
    EXPECT_EQ(0.0f, Facing(7));
    Object(7)->m_flags &= ~CharCliChar::FLAG_NO_TURN;
    // The same call as under the flag now turns the agent, so it was the flag that held it back.
    ASSERT_TRUE(CharCliAgentIntUpdate(60, 7, 6, 0));
    Run(1000);
    EXPECT_NEAR(std::numbers::pi_v<float> / 2, Facing(7), 1e-4f);
}

TEST_F(CharValuesTest, ADeadStatusEmptiesThePoolsBeforeTheViewHearsIt) {
    Monster(5, 100, 100);
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 5, 0, 100));
    // Health is given a rate so that the check for a rate of 0 below has something to clear.
    ASSERT_TRUE(CharCliAgentFloatUpdate(44, 5, 0, 0.1f));
    static float s_healthHeard;
    // The hook is a lambda without captures, so what it shares with the test has to be static.
    static CharCliViewHooks hooks{};
    hooks.call = [](const char* op, AgentId agent, uint32_t, const CharViewArg*) {
        // Reads the pool from inside the view call, which is the only way to see whether it was
        // emptied before the view was told or after.
        if (std::string(op) == "effect")
            s_healthHeard = CharCliAgentGetPools(agent)->health.Get(AgentGetTime());
    };
    // Starts at a value no pool can have here, so the 0 expected below can only come from the hook
    // having run.
    s_healthHeard = -1;
    CharCliSetViewHooks(&hooks);
    ASSERT_TRUE(CharCliAgentSetStatus(5, CHAR_STATUS_DEAD | 0x100, true));
    CharCliSetViewHooks(nullptr);
    EXPECT_EQ(0.0f, s_healthHeard);
    for (const CharPool* pool : {&Pools(5).energy, &Pools(5).energyLimit, &Pools(5).health}) {
        EXPECT_EQ(0.0f, pool->value);
        EXPECT_EQ(0.0f, pool->rate);
    }
    EXPECT_EQ(CHAR_STATUS_DEAD | 0x100u, Object(5)->m_status);
    // Range changes of a dead character do not carry the value up.
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 5, 0, 150));
    EXPECT_EQ(0.0f, Pools(5).health.value);
    // Objects made later take the status from the pool record.
    ASSERT_TRUE(CharCliAgentSetStatus(8, 0x104, false));
    Monster(8, 300, 300);
    EXPECT_EQ(0x104u, Object(8)->m_status);
}

TEST_F(CharValuesTest, StatusBit0x100StopsAMovingAgent) {
    Monster(5, 100, 100);
    AgentMoveTo(5, AgentPosition{1000, 100, 0, 0}, 1.0f, 1, 1);
    Run(200);
    float move[2];
    AgentGetMoveVector(move, 5);
    // Makes sure the agent is really walking; otherwise the 0 after the stop would prove nothing.
    ASSERT_NE(0.0f, move[0]);
    ASSERT_TRUE(CharCliAgentSetStatus(5, 0x100, false));
    // No tick runs in between, so the stop must take effect within the status call.
    AgentGetMoveVector(move, 5);
    EXPECT_EQ(0.0f, move[0]);
}

TEST_F(CharValuesTest, EquipmentKeepsSlotsAndAnnouncesBundles) {
    Monster(5, 100, 100);
    // Items 70 and 71 are bundles and 72 is not, which decides the notices that a change of slot 0
    // gives.
    view.items[70] = CharItemData{1, CHAR_ITEM_KIND_BUNDLE, 0, 0, 0, 0};
    view.items[71] = CharItemData{2, CHAR_ITEM_KIND_BUNDLE, 0, 0, 0, 0};
    view.items[72] = CharItemData{3, 1, 0, 0, 0, 0};
    sink.Listen(UI_MSG_BUNDLE_TAKEN, 2);
    sink.Listen(UI_MSG_BUNDLE_DROPPED, 1);
    const uint32_t nine[CHAR_EQUIP_SLOTS] = {70, 11, 12, 13, 14, 15, 16, 0, 0};
    // The record's slot order is not the property order: slot 3 goes to property 5, 4 to 3, 5 to 6
    // and 6 to 4. Item 13 in slot 3 is therefore announced as property 5, and an empty slot as
    // unequip.
    ASSERT_TRUE(CharCliRecvEquipment(5, 0, CHAR_EQUIP_SLOTS, nine));
    EXPECT_EQ((Lines{"action 5 9 0 70", "action 5 9 1 11", "action 5 9 2 12", "action 5 9 5 13",
                     "action 5 9 3 14", "action 5 9 6 15", "action 5 9 4 16", "unequip 5 7", "unequip 5 8"}),
              view.Take());
    // The same nine items in property order: property 3 holds 14, which came in slot 4.
    const uint32_t props[CHAR_EQUIP_SLOTS] = {70, 11, 12, 14, 16, 13, 15, 0, 0};
    for (uint32_t prop = 0; prop < CHAR_EQUIP_SLOTS; ++prop)
        EXPECT_EQ(props[prop], CharCliAgentGetEquipment(5, prop)) << prop;
    EXPECT_ASSERT(CharCliAgentGetEquipment(5, 9), "No valid case for switch variable 'prop'");
    EXPECT_EQ(70u, CharCliAgentGetBundle(5));
    EXPECT_EQ(0u, CharCliAgentGetBundle(99));
    const uint32_t bundleToBundle[2] = {71, 11};
    // One bundle replaces another: only the taking of 71 is announced, without a drop of 70 before
    // it.
    ASSERT_TRUE(CharCliRecvEquipment(5, 0, 2, bundleToBundle));
    // Changing to item 72 drops the bundle. The repeat, and the empty slot after it, announce
    // nothing because no bundle is held any more.
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 0, 72));
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 0, 72));
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 0, 0));
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 0, 71));
    EXPECT_EQ(71u, CharCliAgentGetBundle(5));
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 0, 0));
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
        {UI_MSG_BUNDLE_TAKEN, {5, 70}}, {UI_MSG_BUNDLE_TAKEN, {5, 71}}, {UI_MSG_BUNDLE_DROPPED, {5}},
        {UI_MSG_BUNDLE_TAKEN, {5, 71}}, {UI_MSG_BUNDLE_DROPPED, {5}},
    };
    ASSERT_EQ(expected.size(), sink.Heard().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, sink.Heard()[i].id) << i;
        EXPECT_EQ(expected[i].second, sink.Heard()[i].words) << i;
    }
    EXPECT_EQ(0u, CharCliAgentGetBundle(5));
    EXPECT_EQ(CHAR_HELD_KIND_NONE, Object(5)->m_heldKind);
    // No character is controlled in this test, so there is no bundle to report.
    EXPECT_EQ(0u, CharCliControlledGetBundle());
}

TEST_F(CharValuesTest, CostumesSwapTheirSetsAuras) {
    Monster(5, 100, 100);
    // A body set and a hat set of the game data with an aura, and their key items.
    uint32_t bodySet = 0;
    // Takes the first set that has an aura and whose key item leads back to that same set. The
    // second lookup matters because an item that finds another set would bring that set's aura.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT && !bodySet; ++set)
        if (ConstCostumeGetBodyValue(set) != CHAR_AURA_NONE && ConstCostumeGetBodyItem(set, 3, 0) &&
            ConstCostumeFindBodySet(ConstCostumeGetBodyItem(set, 3, 0), 0) == set)
            bodySet = set;
    uint32_t hatSet = 0;
    // The hat search does not ask for an aura, so the checks on the hat further down allow for
    // both outcomes.
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT && !hatSet; ++set)
        if (ConstCostumeGetHatItem(set, 0) &&
            ConstCostumeFindHatSet(ConstCostumeGetHatItem(set, 0), 0) == set)
            hatSet = set;
    ASSERT_NE(0u, bodySet);
    ASSERT_NE(0u, hatSet);
    const uint32_t aura = ConstCostumeGetBodyValue(bodySet);
    view.items[80] = CharItemData{ConstCostumeGetBodyItem(bodySet, 3, 0), 2, 0, 0, 0, 0};
    view.items[81] = CharItemData{ConstCostumeGetHatItem(hatSet, 0), 2, 0, 0, 0, 0};
    // An item with 0 as its first value, used as a costume that belongs to no set.
    view.items[82] = CharItemData{0, 2, 0, 0, 0, 0};
    const uint32_t hatAura = ConstCostumeGetHatValue(hatSet);
    const std::string auraText = std::to_string(aura);
    const ConstAura* row = ConstAuraGet(aura);
    Lines expected;
    // A preload line is expected only when the aura has a file. The id is split after taking off
    // one: 65284 would give 65283, which is 3 and 1, written "3.1".
    if (row->fileId) {
        char path[32];
        std::snprintf(path, sizeof(path), "preload %u.%u", (row->fileId - 1) % 65280,
                      (row->fileId - 1) / 65280);
        expected.push_back(path);
    }
    expected.push_back("auraAdd 5 " + auraText);
    expected.push_back("action 5 9 7 80");
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 7, 80));
    EXPECT_EQ(expected, view.Take());
    // The old aura is removed before the new item is announced, and no aura is added for item 82.
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 7, 82));
    EXPECT_EQ((Lines{"auraRemove 5 " + auraText, "action 5 9 7 82"}), view.Take());
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 8, 81));
    Lines hat = view.Take();
    ASSERT_FALSE(hat.empty());
    EXPECT_EQ("action 5 9 8 81", hat.back());
    // The equip line comes last, so any line before it stands for the aura; without an aura it
    // must be the only one.
    EXPECT_EQ(hatAura != CHAR_AURA_NONE, hat.size() > 1);
    ASSERT_TRUE(CharCliRecvEquipmentSlot(5, 8, 0));
    hat = view.Take();
    EXPECT_EQ("unequip 5 8", hat.back());
    EXPECT_EQ(hatAura != CHAR_AURA_NONE, hat.size() > 1);
}

TEST_F(CharValuesTest, ClassOverridesAndForwards) {
    Monster(5, 100, 100);
    ASSERT_TRUE(CharCliRecvClassOverride(5, 7));
    // The class number is added to the monster base: 536870912 + 7 is the 536870919 in the view's
    // line. Number 0 clears the override.
    EXPECT_EQ(CHAR_CLASS_MONSTER_BASE + 7, Object(5)->m_classOverride);
    ASSERT_TRUE(CharCliRecvClassOverride(5, 0));
    EXPECT_EQ(0u, Object(5)->m_classOverride);
    EXPECT_EQ((Lines{"classSet 5 536870919", "classClear 5"}), view.Take());
    // 164 needs an agent the model knows; gadgets go to the gadget view; 167 ignores unknown agents.
    AgentRegisterDef(VH_AGENTDEF_GADGET, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void** data,
                                            float[3], uint32_t[2]) {
        *func = [](const AgentNotification*) {};
        *data = nullptr;
    });
    // Agent 9 is a gadget, so the same call that gives "char164" for agent 5 gives "gadget164"
    // here.
    ASSERT_TRUE(Agent(Testing::AgentAddRecord(9, 0, VH_AGENTDEF_GADGET, 500, 500, 200, 0)));
    const AgentPosition at{10, 20, 1, 0};
    ASSERT_TRUE(CharCliRecvViewEffect(5, at, 0.5f, 1, 2, 3));
    ASSERT_TRUE(CharCliRecvViewEffect(9, at, 0.5f, 1, 2, 3));
    ASSERT_TRUE(CharCliRecvViewPair(9, 4, 5));
    // Agent 77 does not exist. The call still succeeds, and the expected lines have nothing for
    // it.
    ASSERT_TRUE(CharCliRecvViewPair(77, 4, 5));
    ASSERT_TRUE(CharCliRecvProfessions(5, 3, 4));
    const uint32_t words[5] = {1, 2, 3, 4, 5};
    // The last entry of each list is wider than its element. Only the low 16 bits of 0x1000A reach
    // the view, giving 10, and only the low 8 bits of 0x10F, giving 15.
    const uint32_t halves[5] = {6, 7, 8, 9, 0x1000A};
    const uint32_t bytes[5] = {11, 12, 13, 14, 0x10F};
    const float v[3] = {1.5f, 2, 3};
    const float w[2] = {4, 5.5f};
    ASSERT_TRUE(CharCliRecvViewLists(1, 2, 3, words, halves, bytes));
    ASSERT_TRUE(CharCliRecvViewVectors(7, v, w));
    ASSERT_TRUE(CharCliRecvViewValue(5, 8));
    ASSERT_TRUE(CharCliRecvViewFloats(5, 0.5f, 2));
    ASSERT_TRUE(CharCliRecvViewByte(9));
    ASSERT_TRUE(CharCliRecvViewPoint({1, 2, 0, 0}, 5, 3, 4, 5));
    ASSERT_TRUE(CharCliRecvAgentFile(5, 65281));
    EXPECT_EQ((Lines{"char164 5 10 20 1 0.5 1 2 3", "gadget164 9 10 20 1 0.5 1 2 3", "gadget167 9 4 5",
                     "professions 5 3 4", "op135 0 1 2 3 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
                     "op137 0 7 1.5 2 3 4 5.5", "op72 5 8", "op53 5 0.5 2", "op136 0 9",
                     "op161 5 1 2 0 3 4 5", "file 5 65281 4"}),
              view.Take());
    // 92 and 190's notice are for the controlled character only.
    Controlled(6, 2, 300, 300);
    view.Take();
    sink.Listen(UI_MSG_AGENT_LOOK_REFRESHED, 1);
    // Agent 5 is not the controlled character, so the call succeeds without a line; only agent 6
    // shows the gain.
    ASSERT_TRUE(CharCliRecvFaction(5, 1, 2));
    ASSERT_TRUE(CharCliRecvFaction(6, 1, 2));
    // The view refreshes the look of both agents, but the frame notice comes for the controlled
    // agent 6 only. Agent 0 is accepted and gives neither.
    ASSERT_TRUE(CharCliRecvLookRefresh(5));
    ASSERT_TRUE(CharCliRecvLookRefresh(6));
    ASSERT_TRUE(CharCliRecvLookRefresh(0));
    EXPECT_EQ((Lines{"AvCharShowFactionGain 6 1 2", "lookRefresh 5", "lookRefresh 6"}), view.Take());
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{6}), sink.Heard()[0].words);
}

TEST_F(CharValuesTest, SoundsPlayAtTheMapAltitudeUntilTheReset) {
    // Both sounds are expected at this height, since the positions sent carry none of their own.
    view.altitude = 7;
    // The file id is 65284, and splitting it after taking off one gives 3 and 1, hence "3.1". Id 1
    // in the next call gives "0.0".
    ASSERT_TRUE(CharCliRecvSoundAt({100, 200, 0, 0}, 65281 + 3));
    ASSERT_TRUE(CharCliRecvSoundAt({300, 400, 1, 0}, 1));
    EXPECT_EQ((Lines{"sound 3.1 1 100 200 7", "sound 0.0 1 300 400 7"}), view.Take());
    EXPECT_EQ(2u, CharCliGetContext()->sounds.Count());
    // The reset stops each sound still on the list, in the order they were started, and then
    // leaves the list empty.
    CharCliContextReset();
    EXPECT_EQ((Lines{"stop 1 500", "stop 2 500"}), view.Take());
    EXPECT_EQ(0u, CharCliGetContext()->sounds.Count());
}

TEST_F(CharValuesTest, ServerValuesThatWouldBreakAnInvariantFailWithOneLine) {
    Monster(5, 100, 100);
    // Gives the agent values other than the defaults, so a refused update that changed them would
    // be noticed at the end.
    ASSERT_TRUE(CharCliAgentIntUpdate(42, 5, 0, 100));
    ASSERT_TRUE(CharCliAgentIntUpdate(14, 5, 4, 1));
    view.Take();
    // A copy and not a reference, since it must keep the old state for the comparison at the end.
    const CharAgentPools before = Pools(5);
    const uint32_t items[2] = {1, 2};
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and write the agent ids out as
        // numbers.
        bool (*send)();
    } rows[] = {
        {"look item 5", [] { return CharCliAgentIntUpdate(14, 5, 5, 9); }},
        {"look value 7", [] { return CharCliAgentIntUpdate(15, 5, 7, 9); }},
        {"energy range 0", [] { return CharCliAgentIntUpdate(41, 5, 0, 0); }},
        {"health range 0", [] { return CharCliAgentIntUpdate(42, 5, 0, 0); }},
        {"agent 0", [] { return CharCliAgentIntUpdate(1, 0, 0, 0); }},
        {"agent past the limit", [] { return CharCliAgentFloatUpdate(34, AGENT_MAX_ID, 0, 0.5f); }},
        {"fraction 1.5", [] { return CharCliAgentFloatUpdate(33, 5, 0, 1.5f); }},
        {"health fraction 2", [] { return CharCliAgentFloatUpdate(34, 5, 0, 2.0f); }},
        {"float NaN", [] { return CharCliAgentFloatUpdate(16, 5, 0, NAN); }},
        {"float infinity", [] { return CharCliAgentFloatUpdate(44, 5, 0, INFINITY); }},
        {"limit NaN", [] { return CharCliAgentSetEnergyLimit(5, NAN, 0); }},
        {"view floats", [] { return CharCliRecvViewFloats(5, INFINITY, 0); }},
        {"view point",
         [] {
             return CharCliRecvViewPoint({NAN, 0, 0, 0}, 5, 0, 0, 0);
         }},
        {"view effect",
         [] {
             return CharCliRecvViewEffect(5, {0, INFINITY, 0, 0}, 0, 0, 0, 0);
         }},
        {"view effect value",
         [] {
             return CharCliRecvViewEffect(5, {0, 0, 0, 0}, NAN, 0, 0, 0);
         }},
        {"view effect unknown",
         [] {
             return CharCliRecvViewEffect(99, {0, 0, 0, 0}, 0, 0, 0, 0);
         }},
        {"sound position",
         [] {
             return CharCliRecvSoundAt({INFINITY, 0, 0, 0}, 1);
         }},
        {"sound file 0",
         [] {
             return CharCliRecvSoundAt({0, 0, 0, 0}, 0);
         }},
        {"slot 9", [] { return CharCliRecvEquipmentSlot(5, 9, 1); }},
        {"slot past the nine", [] { return CharCliRecvEquipmentSlot(5, 0xFFFFFFFF, 1); }},
        {"equipment of no character", [] { return CharCliRecvEquipmentSlot(99, 0, 1); }},
        {"override of no character", [] { return CharCliRecvClassOverride(99, 1); }},
        {"override past the limit", [] { return CharCliRecvClassOverride(5, CHAR_MAX_MONSTER_CLASS); }},
        {"file 0", [] { return CharCliRecvAgentFile(5, 0); }},
        {"professions of agent 0", [] { return CharCliRecvProfessions(0, 1, 2); }},
        {"status of agent 0", [] { return CharCliAgentSetStatus(0, CHAR_STATUS_DEAD, true); }},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so that the count proves exactly one error line for every refusal.
        log.Clear();
        EXPECT_FALSE(row.send()) << row.what;
        EXPECT_EQ(1u, Errors()) << row.what;
    }
    EXPECT_FALSE(CharCliRecvEquipment(99, 0, 2, items));
    // Two items from slot 8 on would need slots 8 and 9, but the last slot is 8, so the whole
    // record is refused.
    EXPECT_FALSE(CharCliRecvEquipment(5, 8, 2, items));
    // Nothing was taken from the recorder during the loop, so this covers all the refused calls at
    // once.
    EXPECT_TRUE(view.Take().empty());
    EXPECT_EQ(0u, CharCliGetContext()->sounds.Count());
    EXPECT_EQ(0u, Object(5)->m_equipment[0]);
    EXPECT_EQ(1u, CharCliAgentGetLookItem(5, 4));
    // Compares every byte of the pool record, time stamps included. The clock has not moved since
    // the copy was made, so any difference comes from a refused call.
    EXPECT_EQ(0, std::memcmp(&before, &Pools(5), sizeof(before)));
}
