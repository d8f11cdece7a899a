/*
 * Drives the client's travel from one game server to another without a network, and checks what it
 * asks for, tells the interface, sends and stores. Requests go through a table of fake operations
 * that log into s_calls. The tests then play the answers: TravelReply names a server,
 * ConnectResult ends the connect and LinkClosed ends the link, while harness.Deliver brings the
 * game server's own messages. That order matters, since a connect begins only after a good reply
 * or a travel order, and a second successful connect without a close asserts. The logs are statics
 * shared by the tests, so SetUp clears them before each one.
 */
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Const/Const.h"
#include "Game/Mission/Tests/MissionTestFixture.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace MissionTravelTestLocal {

namespace missiontraveltest {

// What the travel part asked of the game client.
struct LinkCall {
    std::string op;
    // The arguments in the order the operation gets them, so the meaning of an index depends on
    // op: words[1] is the map id for both travel and connect.
    std::vector<uint32_t> words;
    // Filled in for connect only; the other operations leave it zero.
    NetAddr server;
};
// The operations are plain function pointers and their lambdas cannot capture, so what they record
// has to live in statics.
std::vector<LinkCall> s_calls;
std::vector<uint32_t> s_leaveOrder;
uint32_t s_textPref, s_audioPref;
// The proc last started, or null once it is stopped. Nothing here fires it; a test calls it by
// hand to let the time pass.
void (*s_timer)();
float s_timerSeconds;

// Filled by position, so the entries must stay in the order of the MissionLinkOps fields.
const MissionLinkOps kFakeOps = {
    [] {
        s_calls.push_back({"enter", {}, {}});
    },
    [](uint32_t gameTypeWord, uint32_t mapId, uint32_t district, uint32_t territory, const char16_t*,
       const uint8_t (&)[16], const uint8_t (&target)[16], uint32_t language) {
        // Of the target only the first byte is logged, as words[5]; that is enough to tell a join
        // from a plain travel, which has 0 there.
        s_calls.push_back({"travel", {gameTypeWord, mapId, district, territory, language, target[0]}, {}});
    },
    [](uint32_t gameTypeWord, uint32_t mapId, const NetAddr& server, uint32_t value, uint32_t guild,
       uint32_t entry) {
        s_calls.push_back({"connect", {gameTypeWord, mapId, value, guild, entry}, server});
    },
    [](uint32_t kind) {
        s_calls.push_back({"cancel", {kind}, {}});
    },
    [] {
        s_calls.push_back({"disconnect", {}, {}});
    },
    [](uint32_t territory) {
        s_calls.push_back({"territory", {territory}, {}});
    },
    [](uint8_t (&guid)[16]) {
        // A counting pattern, so that the message carrying the guid can be recognized by its first
        // byte, 0xC0.
        for (uint32_t i = 0; i < 16; ++i)
            guid[i] = uint8_t(0xC0 + i);
    },
    [](uint32_t mapId) {
        s_calls.push_back({"mapid", {mapId}, {}});
    },
    [](float seconds, void (*proc)()) {
        s_timer = proc;
        s_timerSeconds = seconds;
    },
    [](void (*)()) { s_timer = nullptr; },
    [](uint32_t* text, uint32_t* audio) {
        *text = s_textPref;
        *audio = s_audioPref;
    },
};

// Gives the lowest map id of the type. When there is none it gives MISSIONS, one past the last
// valid id, which callers can check with ASSERT_LT.
uint32_t MapOfType(uint32_t type) {
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == type)
            return id;
    return MISSIONS;
}

// Adds the fake operations, the recorded leave steps and an archive to the common fixture. The
// helpers below feed game client notices straight into the mission code.
class MissionTravelTest : public MissionTest::CFixture {
protected:
    void SetUp() override {
        s_calls.clear();
        s_leaveOrder.clear();
        s_textPref = 2;
        s_audioPref = 3;
        s_timer = nullptr;
        MissionTest::CFixture::SetUp();
        MissionCliSetLinkOps(&kFakeOps);
        // Empties each slot before the recording procs go in, so no step still holds an earlier
        // proc when its new one is set.
        for (uint32_t step = 0; step < MISSION_LEAVE_STEPS; ++step)
            MissionCliSetLeaveGameProc(MissionLeaveStep(step), nullptr);
        // Each proc records its own step number, so a complete leave reads 0 to 8 and a skipped,
        // repeated or misplaced step shows at once.
        static void (*const s_steps[MISSION_LEAVE_STEPS])() = {
            [] { s_leaveOrder.push_back(0); }, [] { s_leaveOrder.push_back(1); },
            [] { s_leaveOrder.push_back(2); }, [] { s_leaveOrder.push_back(3); },
            [] { s_leaveOrder.push_back(4); }, [] { s_leaveOrder.push_back(5); },
            [] { s_leaveOrder.push_back(6); }, [] { s_leaveOrder.push_back(7); },
            [] { s_leaveOrder.push_back(8); },
        };
        for (uint32_t step = 0; step < MISSION_LEAVE_STEPS; ++step)
            MissionCliSetLeaveGameProc(MissionLeaveStep(step), s_steps[step]);

        const uint8_t key[MISSION_PLAYER_KEY_BYTES] = {7, 7, 7};
        MissionCliSetPlayerKey(key);
    }
    void TearDown() override {
        MissionCliSetLinkOps(nullptr);
        MissionTest::CFixture::TearDown();
        for (uint32_t step = 0; step < MISSION_LEAVE_STEPS; ++step)
            MissionCliSetLeaveGameProc(MissionLeaveStep(step), nullptr);
        // Has to come after the loop, which empties this slot as well. It is the one step that
        // gets a proc of the client back.
        MissionCliSetLeaveGameProc(MISSION_LEAVE_MANIFEST, MissionCliCancelManifest);
    }

    // Notification 29's data: {error, a, b, c, territory, value, ids, server block, server value}.
    void TravelReply(uint32_t result, uint32_t gameTypeWord, uint32_t mapId, uint32_t extra) {
        // The four words fill bytes 0-15, the server block bytes 56-79 and the server value bytes
        // 80-83. What lies between stays zero.
        uint8_t data[84] = {};
        const uint32_t words[] = {result, gameTypeWord, mapId, extra};
        std::memcpy(data, words, sizeof(words));
        // Counts up from 0x10 so that a value read from the block tells its offset: the first four
        // bytes read as 0x13121110.
        for (uint32_t i = 0; i < 24; ++i)
            data[56 + i] = uint8_t(0x10 + i);
        const uint32_t value = 0xABCD;
        std::memcpy(data + 80, &value, 4);
        MissionCliOnGameNotice(GC_EVT_GAME_SERVER, data, sizeof(data));
    }
    // Notification 30's data: {error, a, b, server address, c, d, e}.
    void ConnectResult(uint32_t result) {
        // The server address lies at bytes 12-35, after the error and two words. It counts up from
        // 0x40, which keeps it apart from the block of TravelReply.
        uint8_t data[48] = {};
        std::memcpy(data, &result, 4);
        for (uint32_t i = 0; i < 24; ++i)
            data[12 + i] = uint8_t(0x40 + i);
        MissionCliOnGameNotice(GC_EVT_GAME_CONNECT, data, sizeof(data));
    }
    void LinkClosed(uint32_t endCode) { MissionCliOnGameNotice(GC_EVT_GAME_LINK_CLOSED, &endCode, 4); }
    std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const LinkCall& call : s_calls)
            ops.push_back(call.op);
        // Taking the names also empties the log, so the next call returns only what happened
        // since.
        s_calls.clear();
        return ops;
    }
    // As a member of the derived class it is built after props and destroyed before it, so the
    // context it switches back to still exists both times.
    MissionTest::CArchiveScope archive{props.Context()};
};

TEST_F(MissionTravelTest, TravelConnectsAndReportsLanguagesOnceLinkAndMapAreKnown) {
    sink.Listen(UI_MSG_GAME_CONNECTING, 3);
    sink.Listen(UI_MSG_GAME_CONNECT_RESULT, 8);
    const uint32_t outpost = MapOfType(2);
    ASSERT_LT(outpost, MISSIONS);
    // The territory comes before the district here, but the operation takes the district first,
    // which is why 4 is the third word below. The language -1 arrives as 0xFFFFFFFF.
    MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 4, -1);
    EXPECT_TRUE(MissionCliIsTravelBusy());
    ASSERT_EQ(1u, s_calls.size());
    EXPECT_EQ((std::vector<uint32_t>{1, outpost, 4, 0xFFFFFFFD, 0xFFFFFFFF, 0}), s_calls[0].words);
    s_calls.clear();

    // The reply names game type word 0x41 where 1 was asked for. The connect must use the word
    // from the reply.
    TravelReply(0, 0x41, outpost, 0);
    // Ops() would empty s_calls, and the connect entry is still needed below, so the names are
    // collected without clearing.
    ASSERT_EQ((std::vector<std::string>{"mapid", "connect"}), [&] {
        std::vector<std::string> ops;
        for (const LinkCall& call : s_calls)
            ops.push_back(call.op);
        return ops;
    }());
    const LinkCall& connect = s_calls[1];
    EXPECT_EQ((std::vector<uint32_t>{0x41, outpost, 0xABCD, 0, 0}), connect.words);
    // The 24 bytes of the block are read as a NetAddr: bytes 0-1 are the family, 2-3 the port, 4-7
    // the address, and byte 23 is 0x10 + 23 = 0x27.
    EXPECT_EQ(0x1110u, connect.server.family);
    EXPECT_EQ(0x1312u, connect.server.port);
    EXPECT_EQ(0x17161514u, connect.server.address);
    EXPECT_EQ(0x27, connect.server.zero[15]);
    EXPECT_EQ((std::vector<uint32_t>{outpost, 0, 1}), sink.Heard()[0].words);
    EXPECT_EQ(1u, MissionCliTravel().connect.arrivalFlag);

    ConnectResult(0);
    EXPECT_TRUE(MissionCliIsConnected());
    EXPECT_FALSE(MissionCliIsTravelBusy());
    // The result message starts with the error, then the server address as ConnectResult gave it,
    // here the bytes from 0x40 on.
    EXPECT_EQ(0u, sink.Heard()[1].words[0]);
    EXPECT_EQ(0x43424140u, sink.Heard()[1].words[1]);
    EXPECT_TRUE(harness.Sent().empty());  // the map is not known yet

    // With the link up, learning the map is the second half of the condition, and the report goes
    // out now: message 145 with text language 2 and audio language 3 from SetUp.
    ASSERT_TRUE(harness.Deliver({409, 5, outpost, MISSION_MAP_OUTPOST, 1, 0, 0}));
    const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(145u, sent[0].id);
    EXPECT_EQ(2, sent[0].record[4]);
    EXPECT_EQ(3, sent[0].record[8]);

    // Two successful connects without a close are a broken invariant.
    EXPECT_ASSERT(ConnectResult(0), "!(context->playerFlags & PLAYER_FLAG_CONNECTED)");
}

TEST_F(MissionTravelTest, LanguageReportFixesUnusableLanguagesAndAltSessionsSend137) {
    // Text languages 7 and 11 and audio languages 6 and 8 are replaced by 0, while text 10 and
    // audio 5 and 7 pass. The two are judged apart, as 7 with 7 shows.
    const struct {
        uint32_t text, audio, sentText, sentAudio;
    } cases[] = {{7, 7, 0, 7}, {11, 6, 0, 0}, {10, 5, 10, 5}, {0, 8, 0, 0}};
    for (const auto& c : cases) {
        s_textPref = c.text;
        s_audioPref = c.audio;
        // Sets both conditions by hand, so the report can be tested without a travel.
        MissionCliGetContext()->stateFlags |= MISSION_STATE_LINK_SETTLED | MISSION_STATE_MAP_KNOWN;
        MissionCliLanguageReport();
        const std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.sentText, sent[0].record[4]) << c.text;
        EXPECT_EQ(c.sentAudio, sent[0].record[8]) << c.audio;
    }
    // Drops the settled link set by hand above; message 393 must find it unsettled for the wait to
    // be tested.
    MissionCliReset();
    ASSERT_TRUE(harness.Deliver({393}));
    EXPECT_TRUE(SentIds().empty());  // the link has not settled
    // A failed connect settles the link too, so the waiting 137 is sent although the client is not
    // connected.
    ConnectResult(5);
    EXPECT_EQ(std::vector<uint32_t>{137}, SentIds());
    EXPECT_FALSE(MissionCliIsConnected());
}

// A game link that comes up tells the guild client, which forgets what the last game server told
// it of the player's guild; a failed connect tells it nothing.
TEST_F(MissionTravelTest, TheGuildClientHearsOfEachGameLinkThatComesUp) {
    // Static because the proc is a plain function pointer, and set to 0 on its own line because a
    // static keeps its value if the test runs again.
    static uint32_t s_linkUps;
    s_linkUps = 0;
    MissionCliSetGuildProcs(nullptr, nullptr, [] { ++s_linkUps; });
    const uint32_t outpost = MapOfType(2);
    ASSERT_LT(outpost, MISSIONS);
    MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 0, -1);
    TravelReply(0, 1, outpost, 0);
    ConnectResult(5);
    EXPECT_EQ(0u, s_linkUps) << "a failed connect";
    MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 0, -1);
    TravelReply(0, 1, outpost, 0);
    ConnectResult(0);
    EXPECT_EQ(1u, s_linkUps);
    // The close has to come before the next successful connect, which would otherwise break the
    // rule that a connected client does not connect again.
    LinkClosed(3);
    MissionCliRequestTravel(1, outpost, MISSION_TERRITORY_CURRENT, 0, -1);
    TravelReply(0, 1, outpost, 0);
    ConnectResult(0);
    EXPECT_EQ(2u, s_linkUps) << "the next game's link";
    MissionCliSetGuildProcs(nullptr, nullptr, nullptr);
}

TEST_F(MissionTravelTest, TravelRepliesThatFail) {
    sink.Listen(UI_MSG_GAME_CONNECT_RESULT, 8);
    const uint8_t target[16] = {9};
    MissionCliRequestJoin(0x22, target);
    // Retrying a join repeats it with its target.
    MissionCliRetryTravel();
    ASSERT_EQ(2u, s_calls.size());
    EXPECT_EQ(s_calls[0].words, s_calls[1].words);
    EXPECT_EQ(9u, s_calls[1].words[5]);
    s_calls.clear();
    // Result 20 for a join starts one plain travel instead: game type word 1, map 0, the current
    // territory and no target.
    TravelReply(20, 0, 0, 0);
    ASSERT_EQ(1u, s_calls.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 0xFFFFFFFD, 0xFFFFFFFF, 0}), s_calls[0].words);
    s_calls.clear();

    // The fall-back travel has no map: a second 20 goes to the interface.
    TravelReply(20, 0, 0, 9);
    EXPECT_TRUE(s_calls.empty());
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(20u, sink.Heard()[0].words[0]);
    EXPECT_EQ(0x13121110u, sink.Heard()[0].words[1]);
    // The error is word 0 and the 24 bytes of the server block are words 1 to 6, so the reply's
    // extra value lands in word 7.
    EXPECT_EQ(9u, sink.Heard()[0].words[7]);
    // Result 1 ends the request quietly: the number of messages heard stays at one.
    TravelReply(1, 0, 0, 0);
    EXPECT_EQ(1u, sink.Heard().size());

    // A reply naming no map connects nowhere.
    s_calls.clear();
    // MISSIONS is the first id that is no map. The reply reports success, yet it only leaves an
    // error in the log.
    TravelReply(0, 1, MISSIONS, 0);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(1u, Errors());
}

TEST_F(MissionTravelTest, TravelOrderWhileConnectingIsHeldAndReplayedAfterAFailure) {
    const uint32_t map = MapOfType(2);
    MissionCliRequestEnter(true);
    // Leaves a connect under way with no result, the state in which the order below must wait.
    TravelReply(0, 1, map, 0);
    EXPECT_EQ(1u, MissionCliTravel().connect.entryFlag);
    s_calls.clear();
    uint8_t block[24] = {};
    block[0] = 0x55;
    // The message carries the address of block, so block must outlive the delivery. The territory
    // byte 0xFD reaches the operation sign-extended, as 0xFFFFFFFD.
    ASSERT_TRUE(harness.Deliver({421, uintptr_t(block), 0x33, 0xFD, map, 1, 77}));
    ASSERT_EQ(1u, s_calls.size());
    EXPECT_EQ("territory", s_calls[0].op);
    EXPECT_EQ(0xFFFFFFFDu, s_calls[0].words[0]);
    s_calls.clear();
    // The failure frees the held order, and its connect starts at once with the order's own game
    // type word and server block.
    ConnectResult(9);
    EXPECT_EQ((std::vector<std::string>{"mapid", "connect"}), Ops());
    EXPECT_EQ(0x33u, MissionCliTravel().connect.gameTypeWord);
    EXPECT_EQ(0x55, MissionCliTravel().connect.serverBlock[0]);
    // The flag of the first request must not pass to the replayed order, which was no request to
    // enter.
    EXPECT_EQ(0u, MissionCliTravel().connect.entryFlag);
    // One connect has failed but the next is already running, so the link does not count as
    // settled.
    EXPECT_FALSE(MissionCliGetContext()->stateFlags & MISSION_STATE_LINK_SETTLED);

    // Cancelling: each request is cancelled once.
    MissionCliCancelTravel();
    MissionCliCancelTravel();
    EXPECT_EQ((std::vector<std::string>{"cancel"}), Ops());
    ASSERT_TRUE(harness.Deliver({421, uintptr_t(block), 0x33, 2, MISSIONS, 1, 77}));  // no such map
    EXPECT_EQ(1u, Errors());
}

TEST_F(MissionTravelTest, LeavingWithCode7AfterArrivalKeepsTheRecordAndResetsInOrder) {
    sink.Listen(UI_MSG_GAME_LINK_CLOSED, 1);
    const uint32_t map = MapOfType(2);
    MissionCliRequestTravel(1, map, 0, 0, -1);
    TravelReply(0, 1, map, 0);
    ConnectResult(0);
    ASSERT_TRUE(harness.Deliver({409, 5, map, MISSION_MAP_OUTPOST, 1, 0, 0}));
    // Message 398 marks the arrival: the reconnect record is written and the 60-second refresh
    // starts.
    ASSERT_TRUE(harness.Deliver({398}));
    EXPECT_TRUE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
    ASSERT_NE(nullptr, s_timer);
    EXPECT_EQ(60.0f, s_timerSeconds);
    // Removed first, so that finding the file after the timer call proves that the refresh wrote
    // it.
    MissionCliDeleteReconnectRecord();
    s_timer();  // the refresh writes it again and stays
    EXPECT_TRUE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
    EXPECT_NE(nullptr, s_timer);

    // Code 7 after an arrival runs the whole leave and stops the refresh, but the record stays so
    // that the client can reconnect later.
    LinkClosed(7);
    EXPECT_EQ(nullptr, s_timer);
    EXPECT_EQ(std::vector<uint32_t>{7}, sink.Heard().back().words);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), s_leaveOrder);
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(MISSIONS, MissionCliGetMapId());
    EXPECT_TRUE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));

    // A fresh context connects from the record, without announcing it.
    {
        // A new property context knows nothing of the travel above, so whatever the reconnect uses
        // must come from the file. Its clock has to be set again for the same reason.
        Testing::PropScope fresh;
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        s_calls.clear();
        sink.Listen(UI_MSG_GAME_CONNECTING, 3);
        EXPECT_TRUE(MissionCliReconnect());
        EXPECT_EQ((std::vector<std::string>{"mapid", "connect"}), Ops());
        // The last word is 0 here, where a travel by request has 1.
        EXPECT_EQ((std::vector<uint32_t>{map, 0, 0}), sink.Heard().back().words);
        // The first bytes of the block from TravelReply show that the server address went through
        // the record unchanged.
        EXPECT_EQ(0x13121110u, MissionCliTravel().connect.serverBlock[0] |
                                   MissionCliTravel().connect.serverBlock[1] << 8 |
                                   MissionCliTravel().connect.serverBlock[2] << 16 |
                                   uint32_t(MissionCliTravel().connect.serverBlock[3]) << 24);
    }
}

// A travel from one game to the next: the game in play is left as the next game's connect begins,
// before any message of the next game is taken; its link's close, which the game client tells
// later, may come after the next game's first messages (a loaded machine), and then leaves
// nothing. The next game's own close still leaves it.
TEST_F(MissionTravelTest, TheGameLeftIsLeftBeforeTheNextGamesMessagesWhenItsCloseComesLate) {
    // The next game must be on another map of the same type, so that the map id at the end tells
    // which game the client is in.
    const uint32_t first = MapOfType(2);
    uint32_t next = MISSIONS;
    for (uint32_t id = first + 1; id < MISSIONS && next == MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == 2)
            next = id;
    ASSERT_LT(next, MISSIONS);
    const std::vector<uint32_t> wholeLeave = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (const bool closeHeldBack : {false, true}) {
        SCOPED_TRACE(closeHeldBack ? "the close comes after the next game's messages"
                                   : "the close comes first");
        sink.Listen(UI_MSG_GAME_LINK_CLOSED, 1);
        MissionCliRequestTravel(1, first, 0, 0, -1);
        TravelReply(0, 1, first, 0);
        ConnectResult(0);
        ASSERT_TRUE(harness.Deliver({409, 5, first, MISSION_MAP_OUTPOST, 1, 0, 0}));
        ASSERT_TRUE(harness.Deliver({398}));
        ASSERT_NE(nullptr, s_timer);
        // Clears the log so that it holds only the leave caused by the travel order below.
        s_leaveOrder.clear();
        // Later checks count from here, so messages heard in an earlier round do not matter.
        const size_t closesHeard = sink.Heard().size();

        // The server orders the travel: the game in play is left at once, whole and in order, as
        // a close by the client leaves it (its reconnect record and refresh go).
        uint8_t block[24] = {};
        // The client is connected and no connect is running, so unlike an order that comes during
        // a connect this one is not held.
        ASSERT_TRUE(harness.Deliver({421, uintptr_t(block), 1, 0xFD, next, 1, 77}));
        EXPECT_EQ(wholeLeave, s_leaveOrder);
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_EQ(nullptr, s_timer);
        EXPECT_FALSE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
        ASSERT_EQ(closesHeard + 1, sink.Heard().size()) << "the interface hears the game left";
        // The interface is given end code 1, the same code the late close of the old link brings.
        EXPECT_EQ(std::vector<uint32_t>{1}, sink.Heard().back().words);
        EXPECT_TRUE(MissionCliIsTravelBusy());

        if (!closeHeldBack)
            LinkClosed(1);
        ConnectResult(0);
        EXPECT_TRUE(MissionCliIsConnected());
        // The next game's first messages are its own.
        ASSERT_TRUE(harness.Deliver({409, 5, next, MISSION_MAP_OUTPOST, 1, 0, 0}));
        // The old link's close arrives while the client is connected to the next game and must not
        // be taken for that game's close.
        if (closeHeldBack)
            LinkClosed(1);
        EXPECT_EQ(wholeLeave, s_leaveOrder) << "the game left is left once";
        EXPECT_TRUE(MissionCliIsConnected());
        EXPECT_EQ(next, MissionCliGetMapId());
        EXPECT_EQ(closesHeard + 1, sink.Heard().size()) << "the owed close tells the interface nothing";

        // The next game's own close leaves it.
        s_leaveOrder.clear();
        // By now the owed close has been used up in both rounds, so this one counts for the game
        // in play and runs the steps again.
        LinkClosed(6);
        EXPECT_EQ(wholeLeave, s_leaveOrder);
        EXPECT_FALSE(MissionCliIsConnected());
        EXPECT_EQ(MISSIONS, MissionCliGetMapId());
    }
}

TEST_F(MissionTravelTest, OtherEndCodesOrNoTimerDeleteTheRecord) {
    const struct {
        uint32_t endCode;
        // The record is kept only for code 7 with the refresh running, which message 398 starts.
        // Each case lacks one of the two: the first has the wrong code, the second no timer.
        bool inMap;
    } cases[] = {{6, true}, {7, false}};
    const uint32_t map = MapOfType(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endCode);
        // Writes a record by hand first; without it the second case, which never arrives, might
        // have no file whose deletion could be seen.
        MissionCliTravel().connect.arrivalFlag = 1;
        MissionCliWriteReconnectRecord();
        MissionCliRequestTravel(1, map, 0, 0, -1);
        TravelReply(0, 1, map, 0);
        ConnectResult(0);
        if (c.inMap) {
            ASSERT_TRUE(harness.Deliver({398}));
        }
        LinkClosed(c.endCode);
        EXPECT_FALSE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
        // Without a record there is nothing to connect to, and the call says so by returning
        // false.
        EXPECT_FALSE(MissionCliReconnect());
    }
}

TEST_F(MissionTravelTest, MapLoadAnswers) {
    uint32_t answer = 0;
    struct Heard {
        std::u16string path;
        uint32_t mapId, map;
        float x, y, rotation;
        uint32_t spawn;
    } heard{};
    static uint32_t* s_answer;
    s_answer = &answer;
    // When false, the listener leaves the result as it was, which stands for an interface that
    // does not answer at all.
    static bool s_answers;
    s_answers = true;
    sink.Listen(UI_MSG_MAP_LOAD, [&heard](const void* data, Testing::FrameMsgHeard*) {
        MissionMapLoad load;
        std::memcpy(&load, data, sizeof(load));
        heard = {std::u16string(load.path, 2),
                 load.mapId,
                 load.map,
                 load.x,
                 load.y,
                 load.rotation,
                 load.spawnValue};
        // The result starts with a value of its own, so that silence can be told from a refusal,
        // which is 0.
        EXPECT_EQ(MISSION_MAP_LOAD_NO_ANSWER, *load.result);
        if (s_answers)
            *load.result = *s_answer;
    });
    const uint32_t map = MapOfType(2);
    // File times count in units of 100 nanoseconds, so 36000000000 of them put the server one hour
    // ahead of the client.
    const uint64_t serverTime = Testing::FakeClock::DEFAULT_FILETIME + 36000000000ull;
    answer = 1;
    ASSERT_TRUE(harness.Deliver({420, 12, map, MISSION_MAP_GAME, 3, 2, 0, 0x1234,
                                 std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-2.0f), 0, 255, 9,
                                 uintptr_t(u"Hero"), uintptr_t(&serverTime)}));
    char16_t path[3];
    // The path of an archive file is two characters and a terminator, hence the length 2 in the
    // comparisons.
    MakeArchiveFilePath(0x1234, path);
    EXPECT_EQ(std::u16string(path, 2), heard.path);
    EXPECT_EQ(map, heard.mapId);
    EXPECT_EQ(MISSION_MAP_GAME, heard.map);
    EXPECT_EQ(1.5f, heard.x);
    EXPECT_EQ(-2.0f, heard.y);
    // The rotation comes as a byte, and 255 stands for a full turn: 510 * pi / 255 = 2 * pi.
    EXPECT_FLOAT_EQ(510.0f * 3.1415927f / 255.0f, heard.rotation);
    EXPECT_EQ(9u, heard.spawn);
    EXPECT_EQ(u"Hero", std::u16string(MissionCliGetPlayerName()));
    EXPECT_EQ(12u, MissionCliGetPlayerId());
    // The allowed difference of 1e7 units is one second.
    EXPECT_NEAR(36000000000.0, double(MissionCliGetServerTime() - TimeGetFileTime()), 1e7);
    EXPECT_TRUE(harness.Sent().empty());  // 144 follows only 405

    // The answer is still 1, loaded, so after this message the client sends 144 with the guid from
    // the fake operation, whose first byte is 0xC0.
    ASSERT_TRUE(harness.Deliver({405, 0x1234, 0, 0, 0, 0, 0, uintptr_t(&serverTime)}));
    std::vector<Testing::MsgPeerMessage> sent = harness.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(144u, sent[0].id);
    EXPECT_EQ(0xC0, sent[0].record[4]);

    // No answer: the file stays and the server hears of it. An explicit refusal deletes it.
    char16_t member[3];
    MakeArchiveFilePath(0x1234, member);
    // Puts a real file at the path, so that the checks for kept and deleted have something to look
    // at.
    ASSERT_TRUE(FileSaveAll(member, "map", 3));
    s_answers = false;
    ASSERT_TRUE(harness.Deliver({405, 0x1234, 0, 0, 0, 0, 0, uintptr_t(&serverTime)}));
    EXPECT_EQ(std::vector<uint32_t>{140}, SentIds());
    EXPECT_TRUE(ArchiveFileExists(nullptr, 0x1234, 0));
    EXPECT_EQ(1u, Errors());
    s_answers = true;
    // The answer 0 sends the same message 140 as silence does; the difference is that the file is
    // now removed.
    answer = 0;
    ASSERT_TRUE(harness.Deliver({405, 0x1234, 0, 0, 0, 0, 0, uintptr_t(&serverTime)}));
    EXPECT_EQ(std::vector<uint32_t>{140}, SentIds());
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x1234, 0));

    // Positions that are no numbers and maps that do not exist are dropped.
    log.Clear();
    // The bit pattern of a quiet NaN, sent as the first position value.
    const uint32_t nan = 0x7FC00000;
    ASSERT_TRUE(harness.Deliver({405, 0x1234, nan, 0, 0, 0, 0, uintptr_t(&serverTime)}));
    ASSERT_TRUE(harness.Deliver({405, 0, 0, 0, 0, 0, 0, uintptr_t(&serverTime)}));  // no file
    ASSERT_TRUE(harness.Deliver(
        {420, 12, MISSIONS, 1, 3, 2, 0, 1, 0, 0, 0, 0, 0, uintptr_t(u""), uintptr_t(&serverTime)}));
    // Here the map id is valid, and it is the map value 2 that gets the message dropped.
    ASSERT_TRUE(harness.Deliver(
        {420, 12, map, 2, 3, 2, 0, 1, 0, 0, 0, 0, 0, uintptr_t(u""), uintptr_t(&serverTime)}));
    // One error for each of the four messages above: the NaN position, file 0, the unknown map id
    // and the map value 2.
    EXPECT_EQ(4u, Errors());
    EXPECT_TRUE(harness.Sent().empty());
}

// A redirect to a map without a game type is logged and dropped; one with a game type travels.
TEST_F(MissionTravelTest, ErrorRedirect) {
    uint32_t none = MISSIONS, some = MISSIONS;
    for (uint32_t id = 0; id < MISSIONS; ++id) {
        const uint32_t type = ConstMissionGetClientData(id)->type;
        // The game type depends on this flag as well as on the type. It is worked out here for
        // types 2, 14 and 18 so that the search sorts the maps by the same lookup.
        const bool flag = type == 2 || type == 14 || type == 18;
        if (MsnGetGameType(flag, type) == GAME_TYPES && none == MISSIONS)
            none = id;
        if (MsnGetGameType(flag, type) != GAME_TYPES && some == MISSIONS)
            some = id;
    }
    ASSERT_LT(none, MISSIONS);
    ASSERT_LT(some, MISSIONS);
    ASSERT_TRUE(harness.Deliver({401, none}));
    // An id past the last map is dropped like a map without a game type, so the two messages leave
    // two errors and no call.
    ASSERT_TRUE(harness.Deliver({401, MISSIONS}));
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(2u, Errors());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("OnErrorRedirect"));
    ASSERT_TRUE(harness.Deliver({401, some}));
    ASSERT_EQ(1u, s_calls.size());
    // Word 1 of a travel call is the map id, so the redirect asks for the very map it named.
    EXPECT_EQ(some, s_calls[0].words[1]);
}

}  // namespace missiontraveltest

}  // namespace MissionTravelTestLocal
