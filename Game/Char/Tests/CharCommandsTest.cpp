// Commands of the controlled character: their guards, the moves and position reports, skill use,
// and what reaches the loopback peer.
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Const/Const.h"

#include <functional>

namespace {

using CharTest::Bits;
using CharTest::FindSkill;

// Starts each test with a living controlled character and an empty outgoing queue, so whatever the
// peer has received was caused by the test's own commands.
class CharCommandsTest : public CharTest::CharWorld {
protected:
    static constexpr AgentId ME = 6;

    void SetUp() override {
        // The base class sets up the world that the controlled character is then placed in, so it
        // has to come first.
        CharWorld::SetUp();
        Controlled(ME, 2, 100, 100);
        // Reading the queue empties it. This throws away whatever was sent while the character was
        // being set up.
        Sent();
    }
    // Takes the messages off the queue as it reads them, so one batch can be examined through this
    // or through SentWords, not through both.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& message : Sent())
            ids.push_back(message.id);
        return ids;
    }
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& message : Sent()) {
            // The record is read as whole 32-bit words, and a remainder of less than four bytes
            // would be dropped. The first word is the message id.
            std::vector<uint32_t> words(message.record.size() / 4);
            std::memcpy(words.data(), message.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    // Hot keys are numbered from 0 in the order given. A failed assertion here returns from this
    // helper only, so the calling test would carry on.
    void Bar(std::vector<uint32_t> skills) {
        std::vector<uint32_t> copies(skills.size(), 0);
        ASSERT_TRUE(CharCliSkillBarSet(ME, uint32_t(skills.size()), skills.data(), copies.data(), 1));
    }
};

TEST_F(CharCommandsTest, ADeadCharacterSendsNoGuardedCommand) {
    // The skill is looked up by its type, so the test does not depend on a fixed id in the skill
    // table.
    const uint32_t special = FindSkill([](const ConstSkill& row) { return row.type == 14; });
    Bar({special});
    ASSERT_TRUE(CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, true));
    const uint32_t items[1] = {5};
    // One lambda refers to `items` by reference, so the array has to outlive the loop that runs
    // the commands.
    const std::function<void()> guarded[] = {
        [] { CharCliSend40(); },
        [] { CharCliSend51(9); },
        [] { CharCliSend52(1, 2, 0, nullptr); },
        [] { CharCliSend57(9, 1); },
        [] { CharCliDialogSend(3); },
        [] { CharCliSend60(1); },
        [] { CharCliSend63(9, 1); },
        [] { CharCliSend73(9); },
        [] { CharCliSend75(12); },
        [&] { CharCliVendorTransact(1, 10, 0, nullptr, nullptr, 0, 1, items, nullptr); },
        [] { CharCliSend78(1, u"x"); },
        [] { CharCliSend81(9, 1); },
        [] { CharCliSend82(9, 1); },
        [] { CharCliSend83(1); },
        [] { CharCliSkillUse(ME, 0, 9, 0); },
        [] {
            CharCliMoveToPoint({500, 500, 0, 0});
        },
        [] {
            CharCliMoveToMapPoint({500, 500, 0, 0});
        },
        [] { CharCliReportPosition(); },
        [] {
            const float dir[2] = {1, 0};
            CharCliMoveInDirection(dir, 10, 1, 0, 1);
        },
    };
    for (const auto& command : guarded)
        command();
    EXPECT_TRUE(SentIds().empty());
    // An empty queue is not enough: a refused skill use must not mark the hot key as pending
    // either.
    EXPECT_FALSE(CharCliSkillBarIsPending(ME, 0));
    // Commands without the guard still go, and those guarded only by a controlled character.
    CharCliSend23(9);
    CharCliSend41(4);
    EXPECT_EQ(1u, CharCliSendCharPrefs(2, "ab"));
    EXPECT_EQ((std::vector<uint32_t>{23, 41, 69}), SentIds());
}

TEST_F(CharCommandsTest, SkillUseAddsThePendingEntryAndPicksItsMessageByType) {
    const uint32_t special = FindSkill([](const ConstSkill& row) { return row.type == 14; });
    // A row that passes this filter is expected to go out as message 70. Types 0 and 17 are never
    // used, and type 14 has message 39 to itself.
    const uint32_t plain = FindSkill([](const ConstSkill& row) {
        return row.type != 0 && row.type != 17 && row.type != 14 && row.type != 3 && row.type != 15 &&
               row.type != 16 && row.type != 20 && !(row.flags & 0x800000);
    });
    const uint32_t unusable =
        FindSkill([](const ConstSkill& row) { return row.type == 17 || row.type == 0; });
    Bar({special, plain, unusable});

    // In an outpost the same call neither sends nor leaves a pending entry, although the skill is
    // on the bar.
    MissionMap(2, MISSION_MAP_OUTPOST);
    CharCliSkillUse(ME, 0, 9, 1);
    EXPECT_TRUE(SentIds().empty());
    EXPECT_FALSE(CharCliSkillBarIsPending(ME, 0));

    MissionMap(2, MISSION_MAP_GAME);
    // The last argument 0x101 reaches the peer as 1, so the bit above the low byte is dropped.
    CharCliSkillUse(ME, 0, 9, 0x101);
    CharCliSkillUse(ME, 1, 9, 2);
    CharCliSkillUse(ME, 2, 9, 2);  // a type that is never used
    CharCliSkillUse(ME, 5, 9, 2);  // an empty hot key
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{39, special, 0, 9, 1}, {70, plain, 0, 9, 2}}),
              SentWords());
    EXPECT_TRUE(CharCliSkillBarIsPending(ME, 0));
    EXPECT_TRUE(CharCliSkillBarIsPending(ME, 1));
    // A recharging skill is refused.
    ASSERT_TRUE(CharCliSkillBarStartRecharge(ME, plain, 0, 5));
    CharCliSkillUse(ME, 1, 9, 2);
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(CharCommandsTest, PositionIsReportedOncePerPlace) {
    // The first call sends message 71 with the coordinates as float bits. The second finds the
    // character where it was last reported and stays silent.
    CharCliReportPosition();
    CharCliReportPosition();
    const std::vector<std::vector<uint32_t>> sent = SentWords();
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{71, Bits(100.0f), Bits(100.0f), 0}}), sent);
    ASSERT_TRUE(Agent({44, ME, Bits(100.5f), Bits(101.5f), 0}));  // the server places it anew
    CharCliReportPosition();
    EXPECT_EQ(1u, SentIds().size());
    // The character has not moved since the last report, so it is forgetting that report which
    // lets the same place be sent again.
    CharCliInvalidateLastReport(CharCliGetContext());
    CharCliReportPosition();
    EXPECT_EQ(1u, SentIds().size());
}

TEST_F(CharCommandsTest, MovesStayInsideTheHalfOpenMapRectangle) {
    // 16384 is the first coordinate outside the map on either axis. 16383 and 0 are still inside,
    // as the next pair of moves shows.
    CharCliMoveToPoint({16384, 500, 0, 0});
    CharCliMoveToMapPoint({500, 16384, 0, 0});
    EXPECT_TRUE(SentIds().empty());
    CharCliMoveToPoint({16383, 500, 0, 0});
    CharCliMoveToMapPoint({0, 0, 0, 0});
    EXPECT_EQ((std::vector<uint32_t>{62, 72}), SentIds());
    // Without a loaded map even a point well inside the rectangle is refused.
    view.mapLoaded = false;
    CharCliMoveToMapPoint({10, 10, 0, 0});
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(CharCommandsTest, DirectionMovesTakeTheirFacingModeFromForwardAndSide) {
    // Forward gives modes 1 to 3 and backward 4 to 6, each block as straight, left of zero, right
    // of zero; pure side steps give 7 and 8. With no input on either axis the mode falls back to
    // 1, the same as straight ahead.
    const struct {
        float forward, side;
        uint32_t mode;
    } rows[] = {{1, -1, 2}, {1, 1, 3},  {1, 0, 1}, {-1, -1, 5}, {-1, 1, 6},
                {-1, 0, 4}, {0, -1, 7}, {0, 1, 8}, {0, 0, 1}};
    const float dir[2] = {0, 1};
    for (const auto& row : rows) {
        CharCliMoveInDirection(dir, 50, row.forward, row.side, 1);
        const std::vector<std::vector<uint32_t>> sent = SentWords();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(61u, sent[0][0]);
        // The direction (0, 1) times 50 gives (0, 50), and word 5 is its y part. Word 6 is the
        // facing mode.
        EXPECT_EQ(Bits(50.0f), sent[0][5]);  // the scaled direction
        EXPECT_EQ(row.mode, sent[0][6]) << row.forward << " " << row.side;
    }
    // A last argument of 0 suppresses the message even though the direction is valid.
    CharCliMoveInDirection(dir, 50, 1, 0, 0);
    EXPECT_TRUE(SentIds().empty());
}

// Walking by the direction keys is movement input: the camera's heading lock turns with it.
TEST_F(CharCommandsTest, ADirectionWalkIsARecentMovement) {
    EXPECT_EQ(0u, CharCliControlledMovedRecently());
    const float dir[2] = {0, 1};
    CharCliMoveInDirection(dir, 50, 1, 0, 1);
    EXPECT_EQ(1u, CharCliControlledMovedRecently());
    // The time is the server's clock's.
    ASSERT_TRUE(ServerTime(CHAR_MOVED_RECENTLY_MS - 1));
    EXPECT_EQ(1u, CharCliControlledMovedRecently());
    // The two advances add up to exactly CHAR_MOVED_RECENTLY_MS. At that moment the movement no
    // longer counts as recent, so the end of the window is exclusive.
    ASSERT_TRUE(ServerTime(1));
    EXPECT_EQ(0u, CharCliControlledMovedRecently());
}

// A path map on which no path is found.
class CNoPath final : public IAgentMap {
public:
    float TimeToObstacle(const AgentPosition&, const float[2], float, const float[4], AgentPosition*,
                         float*) override {
        // No obstacle is ever reached, so the walk cannot fail for being blocked.
        return INFINITY;
    }
    // Every point is valid, which leaves the path search as the part that refuses the move.
    bool PathIsValidPoint(const AgentPosition&) override { return true; }
    float PathDistance(const AgentPosition& a, const AgentPosition& b, float, bool) override {
        return std::hypot(a.x - b.x, a.y - b.y);
    }
    bool FindPathNext(const AgentPosition&, const AgentPosition&, float, uint32_t, uint32_t*,
                      AgentPosition*) override {
        return false;
    }
    uint32_t TracePath(const AgentPosition&, const float[2], uint32_t, AgentPosition*) override { return 0; }
};

// When the character's own move finds no path, movement goes back to the server and the request
// still leaves.
TEST_F(CharCommandsTest, AFailedMoveReleasesMovementAndStillSends) {
    CNoPath map;
    AgentSetMap(&map);
    sink.Listen(UI_MSG_MOVEMENT_RELEASED);
    // Marks the place where the character stands as off the path map.
    view.offPathMap.insert({100.0f, 100.0f});
    CharCliMoveToPoint({500, 500, 0, 0});
    EXPECT_EQ((std::vector<uint32_t>{62}), SentIds());
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_MOVEMENT_RELEASED, sink.Heard()[0].id);
    // A command that interrupts walking releases it too; one that does not, does not.
    CharCliSend51(9);
    CharCliDialogSend(1);
    EXPECT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{51, 59}), SentIds());
    // The map is a local of this test, so the agents must let go of it before it is destroyed.
    AgentSetMap(nullptr);
}

TEST_F(CharCommandsTest, HeroesAreAddedAndKickedInOutpostsOnly) {
    // The map is not an outpost yet, so both commands are dropped without a message.
    CharCliHeroAdd(37);
    CharCliHeroKick(38);
    EXPECT_TRUE(SentIds().empty());
    MissionMap(2, MISSION_MAP_OUTPOST);
    CharCliHeroAdd(37);
    CharCliHeroKick(38);
    // Each look change sends 31 for the hero first. The chosen look goes out one higher than
    // given, 2 as 3, because 0 in that place means a reset.
    CharCliHeroCopyLook(4, 2);
    CharCliHeroResetLook(5);
    EXPECT_EQ(
        (std::vector<std::vector<uint32_t>>{{30, 37}, {31, 38}, {31, 4}, {86, 4, 3}, {31, 5}, {86, 5, 0}}),
        SentWords());
    // The hero borrows the player's looks, or is disabled and gets its own back.
    CharHeroData data{};
    data.hero = 4;
    // The commands above went out without a record for hero 4; it is added now so that their
    // effect on local data can be read.
    ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
    view.summaryWord = 7;
    CharCliHeroCopyLook(4, 0);
    EXPECT_EQ(7u, CharCliHeroFind(4)->lookFlags);
    CharCliHeroResetLook(4);
    EXPECT_EQ(0u, CharCliHeroFind(4)->lookFlags);
    EXPECT_EQ(1u, CharCliHeroIsDisabled(4));
    Sent();
    // 37 was accepted above, so 38 is the first id too high to add. Kicking did accept 38 and
    // refuses only the unused id 0.
    EXPECT_ASSERT(CharCliHeroAdd(38), "hero < HEROES");
    EXPECT_ASSERT(CharCliHeroKick(0), "hero != HERO_UNUSED");
}

// The names other modules use reach the rows they stand for.
TEST_F(CharCommandsTest, OtherModulesNamesSendTheirRows) {
    // Pairs a message id with the call that must send exactly that one message. The calls share
    // one character with no reset in between, so a new entry must not leave it unable to send the
    // later ones.
    const std::pair<uint32_t, std::function<void()>> aliases[] = {
        {22, [] { CharCliHeroSetTarget(9, 10); }},
        {25, [] { CharCliSkillBarToggleHotKey(9, 3); }},
        {32, [] { CharCliSendObserverView(0); }},
        {33, [] { CharCliCallOutUpkeep(9, 4); }},
        {34, [] { CharCliCallOutEffect(9, 4); }},
        {38, [] { CharCliAttackAgent(9, 1); }},
        {40, [] { CharCliSendCancelAction(); }},
        {41, [] { CharCliDropUpkeep(4); }},
        {48, [] { CharCliItemToSelf(4); }},
        {49, [] { CharCliItemToHero(9, 4); }},
        {51, [] { CharCliTalkToAgent(9); }},
        {57, [] { CharCliWorldAction2(9, 1); }},
        {60, [] { CharCliSkillPlaceAnswer(2); }},
        {63, [] { CharCliPickUpItem(9, 1); }},
        {65, [] { CharCliChangeSecondaryProfession(9, 3); }},
        {66, [] { CharCliSendSelectAgent(9); }},
        {71, [] { CharCliSendCurrentPosition(); }},
        {73, [] { CharCliTradeRequest(9); }},
        {79, [] { CharCliUnequipItem(1, 2, 3); }},
        {80, [] { CharCliHeroUnequipItem(9, 1, 2, 3); }},
        {81, [] { CharCliUseGadget(9, 1); }},
        {83, [] { CharCliGadgetDialogSend(4); }},
        {85, [] { CharCliChangeAppearance(0x1234); }},
        {90, [] { CharCliSkillCaptureCancel(); }},
        {91, [] { CharCliSkillCapture(4); }},
        {96, [] { CharCliSetPreview(1, 2); }},
        {192, [] { CharCliVoteKick(u"Someone", 5); }},
    };
    for (const auto& [id, send] : aliases) {
        send();
        EXPECT_EQ((std::vector<uint32_t>{id}), SentIds()) << id;
    }
}

TEST_F(CharCommandsTest, TransactionsDropGiveQuantitiesThatAreTheItemsOwn) {
    // The view says the player owns three of item 5 and one of item 6. Giving {3, 1} is
    // everything, so the quantities can be left out and message 74 does; giving {2, 1} splits the
    // first stack and needs message 77.
    view.quantities = {{5, 3}, {6, 1}};
    const uint32_t items[2] = {5, 6};
    const uint32_t own[2] = {3, 1};
    const uint32_t part[2] = {2, 1};
    CharCliVendorTransact(CHAR_TRANSACTION_SELL, 0, 2, items, own, 40, 0, nullptr, nullptr);
    CharCliVendorTransact(CHAR_TRANSACTION_SELL, 0, 2, items, part, 40, 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{74, 77}), SentIds());
}

TEST_F(CharCommandsTest, WithoutAControlledCharacterPreferencesAreNotSent) {
    // The reset leaves no controlled character, which is the state the calls below are checked in.
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliSendCharPrefs(2, "ab"));
    CharCliSend41(1);
    CharCliDropBundle();
    EXPECT_TRUE(SentIds().empty());
    EXPECT_EQ(0u, CharCliControlledMovedRecently());
    EXPECT_EQ(0u, CharCliControlledIsLocked());
    // Starts away from zero to show that the call writes a zero facing and does not leave the
    // array untouched.
    float facing[2] = {5, 5};
    CharCliControlledGetFacing(facing);
    EXPECT_EQ(0.0f, facing[0]);
}

// The game camera's heading and inside flag live with the controlled character: none without one,
// and a locked character keeps the heading it had.
TEST_F(CharCommandsTest, CameraHeadingStaysWithTheControlledCharacter) {
    const float east[2] = {1, 0}, north[2] = {0, 1};
    float heading[2] = {5, 5};
    // The array starts at 5, so reading 0 proves that the call overwrote it although no heading
    // had been set.
    EXPECT_EQ(0.0f, CharCliGetCameraHeading(heading)[0]);
    CharCliSetCameraHeading(east);
    CharCliSetCameraInside(1);
    EXPECT_EQ(1.0f, CharCliGetCameraHeading(heading)[0]);
    EXPECT_EQ(1u, CharCliGetCameraInside());
    // The flag is set directly on the object. While it is there, the new heading is ignored and
    // the old one is kept.
    CharCliGetContext()->playerControlledChar->m_flags |= CharCliChar::FLAG_LOCKED;
    CharCliSetCameraHeading(north);
    EXPECT_EQ(1.0f, CharCliGetCameraHeading(heading)[0]);
    CharCliGetContext()->playerControlledChar->m_flags &= ~CharCliChar::FLAG_LOCKED;
    CharCliSetCameraHeading(north);
    // North lies along the second component, so that is the one to read here.
    EXPECT_EQ(1.0f, CharCliGetCameraHeading(heading)[1]);
    CharCliContextReset();
    EXPECT_EQ(0.0f, CharCliGetCameraHeading(heading)[1]);
    // With no controlled character to hold them, both values are dropped, and the inside flag
    // still reads 0.
    CharCliSetCameraHeading(east);
    CharCliSetCameraInside(1);
    EXPECT_EQ(0u, CharCliGetCameraInside());
}

}  // namespace
