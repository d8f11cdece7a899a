/*
 * Delivers server messages straight to the mission client's handlers and checks what they leave
 * behind. A message goes in through the harness, and a test then looks at the state the accessors
 * give back, the interface messages the sink heard and the errors the log captured. The state is
 * shared, so tests clear the sink or the log before counting again. Setters that no message
 * drives, such as those for the clock and the account name, are called directly.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The map state as the accessors answer it, to show that a message changed nothing.
struct MapState {
    // The braced lists that build this fill it by position, so a field added or moved here has to
    // be added or moved in ReadMapState and in the tests' expected values too. mapId is the map
    // shown now; ownMapId stays behind while the player observes another one.
    uint32_t map, mapId, ownMapId, language, playerId, flags;
    // Signed because -1 stands for no district: a message carrying 0xFFFFFFFF reads back as -1.
    int32_t district;
    // The defaulted comparison covers all the fields, so a single EXPECT_EQ against an earlier
    // reading shows that a rejected message left none of them changed.
    bool operator==(const MapState&) const = default;
};

// The flags come raw from the context rather than through MissionCliIsObserver and its like, so a
// change in any bit shows up.
MapState ReadMapState() {
    return {MissionCliGetMap(),      MissionCliGetMapId(),
            MissionCliGetOwnMapId(), MissionCliGetDistrictLanguage(),
            MissionCliGetPlayerId(), MissionCliGetContext()->playerFlags,
            MissionCliGetDistrict()};
}

// A chat notice as it was heard. The text is copied while the message is being handled, and of the
// second text only whether its pointer was null is kept.
struct Notice {
    std::u16string text;
    bool secondNull;
    uint32_t zero;
    float seconds;
    uint32_t color;
};

// These two have static storage so that the captureless lambdas in SetUp can reach them. They
// outlive a test, which is why SetUp resets both.
uint32_t s_languageReports;
bool s_pathMatches = true;

// Packs a value as two bytes, low byte first: 381 is 0x17D and becomes 7D 01. Anything above
// 0xFFFF would lose its upper bits.
std::string Packed16(uint32_t value) {
    return std::string{char(value & 0xFF), char(value >> 8)};
}

// The member order matters: members are built from top to bottom and destroyed in reverse, and the
// harness is built from the rows above it.
class MissionCliTest : public ::testing::Test {
protected:
    // Swaps the real language report for a counter and the path check for a switch the test
    // controls. A message type reaches the sink's list because it is named here, so a test for
    // another one has to add its own Listen.
    void SetUp() override {
        s_languageReports = 0;
        s_pathMatches = true;
        MissionCliSetLanguageReportProc([] { ++s_languageReports; });
        MissionCliSetPathCheckProc([] { return s_pathMatches; });
        sink.Listen(UI_MSG_PLAYER_RIGHTS);
        sink.Listen(UI_MSG_DISTRICT_CHANGED);
        sink.Listen(UI_MSG_SERVER_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
            MissionServerText text;
            std::memcpy(&text, data, sizeof(text));
            heard->text = Testing::CopyWideText(text.text);
        });
        // The sink's own record keeps the text; the remaining fields go to notices, so a test
        // about colour or duration reads that list instead of sink.Heard().
        sink.Listen(UI_MSG_CHAT_NOTICE, [this](const void* data, Testing::FrameMsgHeard* heard) {
            MissionChatNotice notice;
            std::memcpy(&notice, data, sizeof(notice));
            heard->text = Testing::CopyWideText(notice.text);
            notices.push_back(
                {heard->text, notice.secondText == nullptr, notice.zero, notice.seconds, notice.color});
        });
    }
    // Puts the real language report back and takes the path check out, so neither stays bound to
    // this file's lambdas.
    void TearDown() override {
        MissionCliSetLanguageReportProc(MissionCliLanguageReport);
        MissionCliSetPathCheckProc(nullptr);
    }

    // True means that the message layer took the message and the link is still up, not that the
    // values were accepted: an out-of-range map id also returns true. Callers have to check the
    // state or the error count as well.
    bool MapInfo(uint32_t player, uint32_t mapId, uint32_t kind, uint32_t district, uint32_t language,
                 uint32_t observe) {
        return harness.Deliver({409, player, mapId, kind, district, language, observe});
    }
    // A coded string, as the server sends them.
    std::u16string Coded(const char16_t* literal) {
        // The words go in as a literal parameter of a coded string. Sent bare, they would be
        // dropped, as InvalidTextIsDroppedWithOneError shows.
        return TextEncode(77, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
    }
    // Counts from the last log.Clear(), or from the start of the test if there was none.
    size_t Errors() { return log.Count(LOG_ERROR); }

    // Building a PropScope runs the context creators and destroying it runs the destroyers. As the
    // first member it exists before the harness and the sink, and goes after them.
    Testing::PropScope props;
    // The context's clock stands still at a known time (its event context turns time contexts on).
    struct ContextTime {
        // Being a member and not a line in SetUp, this runs after props has made the contexts and
        // before the harness is built.
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    // Has to stay above harness, whose initializer reads these pointers and counts.
    MissionTest::Rows rows = MissionTest::TableRows();
    Testing::CCliMsgHarness harness{MissionTest::PROTOCOL, rows.send, rows.sendCount, rows.recv,
                                    rows.recvCount};
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
    std::vector<Notice> notices;
};

}  // namespace

// Without a map the accessors answer with the table sizes (MISSION_MAPS, MISSIONS, LANGUAGES), one
// past the last valid index. A reset returns the current map, language and district to those
// values but keeps own map 100 and player 12.
TEST_F(MissionCliTest, FreshContextHasNoMapAndResetKeepsTheOwnMap) {
    // Two local readings bracket the server time, which shows that a fresh context adds no offset.
    const uint64_t before = TimeGetFileTime();
    const uint64_t serverTime = MissionCliGetServerTime();
    EXPECT_LE(before, serverTime);
    EXPECT_LE(serverTime, TimeGetFileTime());
    EXPECT_EQ((MapState{MISSION_MAPS, MISSIONS, MISSIONS, LANGUAGES, 0, 0, -1}), ReadMapState());
    EXPECT_FALSE(MissionCliIsConnected() || MissionCliIsObserver() || MissionCliIsTravelBusy());

    ASSERT_TRUE(MapInfo(12, 100, MISSION_MAP_GAME, 3, 2, 0));
    ASSERT_TRUE(harness.Deliver({381, uintptr_t(u"Hero")}));
    ASSERT_TRUE(harness.Deliver({427, 99}));
    // 50000000 units of 100 ns put the server five seconds ahead. Had the reset kept that offset,
    // the last check of this test would fail.
    MissionCliSetServerTime(TimeGetFileTime() + 50000000);
    MissionCliReset();
    EXPECT_EQ((MapState{MISSION_MAPS, MISSIONS, 100, LANGUAGES, 12, 0, -1}), ReadMapState());
    EXPECT_EQ(MISSION_MAP_GAME, MissionCliGetContext()->ownMap);
    EXPECT_EQ(std::u16string(), MissionCliGetPlayerName());
    EXPECT_EQ(0u, MissionCliGetSummaryValue());
    EXPECT_LE(MissionCliGetServerTime(), TimeGetFileTime());
}

// Creators run in slot order and destroyers in reverse: the item context is there when the
// mission context is made and still there when it goes.
TEST_F(MissionCliTest, ItemContextOutlivesTheMissionContext) {
    // Static so that the captureless hook lambdas can write to them; the reset on the next line
    // matters if the test runs more than once in a process.
    static bool itemAtCreate, itemAtDestroy;
    itemAtCreate = itemAtDestroy = false;
    MissionCliSetPartHooks(
        MISSION_PART_SKILL_FILES,
        {[](MissionCliContext*) { itemAtCreate = PropGet(PROP_SLOT_ITEM) != nullptr; }, nullptr,
         [](MissionCliContext*) { itemAtDestroy = PropGet(PROP_SLOT_ITEM) != nullptr; }});
    {
        // The hooks have to be in place before this line, since the create hook runs while inner
        // is being built. The destroy hook runs at the closing brace, so its result is checked
        // after the block.
        Testing::PropScope inner;
        EXPECT_TRUE(itemAtCreate);
    }
    EXPECT_TRUE(itemAtDestroy);
    // Cleared before the test ends, otherwise the destroy hook would run once more when the
    // fixture's own contexts go.
    MissionCliSetPartHooks(MISSION_PART_SKILL_FILES, {});
}

// GAME_TYPES is the answer when no row matches. The flag can decide between rows: type 12 gives 7
// without it and 8 with it, while type 2 gives 1 with it and no match without it.
TEST_F(MissionCliTest, GameTypeIsTheFirstMatchingRow) {
    const struct {
        bool flag;
        uint32_t mapType;
        uint32_t gameType;
    } cases[] = {
        {false, 13, 0},          {true, 13, GAME_TYPES}, {true, 2, 1},           {false, 1, 5},
        {false, 19, 15},         {false, 10, 3},         {false, 4, 2},          {false, 12, 7},
        {true, 20, 16},          {true, 16, 6},          {true, 11, 4},          {true, 18, 1},
        {true, 3, 10},           {true, 12, 8},          {true, 10, GAME_TYPES}, {false, 2, GAME_TYPES},
        {false, 21, GAME_TYPES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.gameType, MsnGetGameType(c.flag, c.mapType)) << c.flag << " " << c.mapType;
    // The first map, one from the middle and the last valid one: the lookup by map id must agree
    // with the lookup by that map's type.
    for (uint32_t mapId : {0u, 100u, MISSIONS - 1})
        EXPECT_EQ(MsnGetGameType(true, ConstMissionGetClientData(mapId)->type),
                  MissionCliGetMapTypeOf(mapId, true));
}

// With no map the current id is MISSIONS, which is just past the table, so the row lookup stops at
// its bounds assert.
TEST_F(MissionCliTest, MapRowAccessorsReadTheCurrentMapAndAssertWithoutOne) {
    EXPECT_ASSERT(MissionCliGetMapType(), "index < arrsize(s_missionClientData)");
    ASSERT_TRUE(MapInfo(1, 150, MISSION_MAP_OUTPOST, 0, 0, 0));
    const ConstMission* row = ConstMissionGetClientData(150);
    EXPECT_EQ(row->type, MissionCliGetMapType());
    EXPECT_EQ(row->flags, MissionCliGetMapFlags());
    EXPECT_EQ(row->group, MissionCliGetMapRegion());
    // The group 5 accessor follows value0, not the group field, which is what the region accessor
    // returns.
    EXPECT_EQ(row->value0 == 5, MissionCliIsMapGroup5());
}

// The territory's chat rules are lifted on type-4 maps, in the territory that serves every region,
// and on region 1's maps of type 6 or with flag 0x40000; never without a map.
TEST_F(MissionCliTest, ChatIsUnrestrictedWhereTheMapOrTerritoryLiftsTheRules) {
    EXPECT_FALSE(MissionCliIsChatUnrestricted());
    // -2 wraps to 0xFFFFFFFE. No map has been set yet, so the territory alone turns the answer to
    // true here.
    GcSetCurrentTerritory(uint32_t(-2));
    EXPECT_TRUE(MissionCliIsChatUnrestricted());
    // Needed before the map cases: under the previous territory the two cases that expect false
    // would fail.
    GcSetCurrentTerritory(0);
    // Gives the first map that fits, or MISSIONS if there is none, which the ASSERT_LT below
    // reports as a gap in the table. Both returns need the same type for the lambda's return type
    // to be deduced.
    const auto find = [](auto&& pick) {
        for (uint32_t mapId = 0; mapId < MISSIONS; ++mapId)
            if (pick(*ConstMissionGetClientData(mapId)))
                return mapId;
        return MISSIONS;
    };
    const struct {
        uint32_t mapId;
        bool unrestricted;
    } cases[] = {
        {find([](const ConstMission& r) { return r.type == 4; }), true},
        {find([](const ConstMission& r) { return r.group == 1 && (r.flags & 0x40000) && r.type != 4; }),
         true},
        {find([](const ConstMission& r) { return r.group != 1 && r.type == 6; }), false},
        {find([](const ConstMission& r) {
             // Shuts out each of the map conditions that could lift the rules, so the region by
             // itself is shown not to be enough.
             return r.group == 1 && r.type != 4 && r.type != 6 && !(r.flags & 0x40000);
         }),
         false},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.mapId, MISSIONS) << "the map table lacks case " << (&c - cases);
        ASSERT_TRUE(MapInfo(1, c.mapId, MISSION_MAP_GAME, 0, 0, 0));
        EXPECT_EQ(c.unrestricted, MissionCliIsChatUnrestricted()) << "map " << c.mapId;
    }
}

// Rights bits 0x01, 0x02 and 0x04 land in player flags 0x01, 0x04 and 0x08, so rights 0x06 add
// 0x0C. Bits that are absent clear their flags: 0x1F with rights 0 keeps just the connected and
// observer flags. Rights bits from 0x08 up are ignored.
TEST_F(MissionCliTest, RightsSetTheirFlagsAndLeaveTheOthers) {
    const struct {
        uint32_t before, rights, after;
    } cases[] = {
        {0, 0x01, 0x01},
        {0, 0x02, 0x04},
        {0, 0x04, 0x08},
        {PLAYER_FLAG_CONNECTED, 0x06, PLAYER_FLAG_CONNECTED | 0x04 | 0x08},
        {0x1F, 0x00, PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER},
        {0, 0xF8, 0},
    };
    for (const auto& c : cases) {
        MissionCliGetContext()->playerFlags = c.before;
        // Cleared per case so that the count below proves one interface message for one delivery.
        sink.Clear();
        ASSERT_TRUE(harness.Deliver({366, c.rights}));
        EXPECT_EQ(c.after, MissionCliGetContext()->playerFlags) << c.rights;
        ASSERT_EQ(1u, sink.Heard().size());
        EXPECT_EQ(0u, sink.Heard()[0].data);
    }
    EXPECT_EQ(0u, Errors());

    // The same message also runs the path check. A mismatch logs one error and suppresses the
    // agents' sync warnings; the cases above ran with matching paths and logged nothing.
    s_pathMatches = false;
    ASSERT_TRUE(harness.Deliver({366, 0}));
    ASSERT_EQ(1u, Errors());
    EXPECT_EQ(
        "Client pathing data out of sync with server.  You may observe your character 'warping' during "
        "movement.",
        log.Lines().back().text);
    EXPECT_TRUE(AgentSyncWarningsSuppressed());
}

TEST_F(MissionCliTest, MapInfoFollowsTheOwnMapUnlessObserving) {
    // The largest accepted values: player id 0xFFFF, the last map and the last language. The
    // observe word is 0, so the own map follows the current one.
    ASSERT_TRUE(MapInfo(0xFFFF, MISSIONS - 1, MISSION_MAP_GAME, 0xFFFFFFFF, LANGUAGES - 1, 0));
    EXPECT_EQ((MapState{MISSION_MAP_GAME, MISSIONS - 1, MISSIONS - 1, LANGUAGES - 1, 0xFFFF, 0, -1}),
              ReadMapState());
    EXPECT_EQ(MISSION_STATE_MAP_KNOWN, MissionCliGetContext()->stateFlags);
    EXPECT_EQ(1u, s_languageReports);

    // With the observe word set, the current map moves to 200 while the own map id and kind stay
    // as the first message left them.
    ASSERT_TRUE(MapInfo(5, 200, MISSION_MAP_OUTPOST, 4, 3, 1));
    EXPECT_EQ((MapState{MISSION_MAP_OUTPOST, 200, MISSIONS - 1, 3, 5, PLAYER_FLAG_OBSERVER, 4}),
              ReadMapState());
    EXPECT_EQ(MISSION_MAP_GAME, MissionCliGetContext()->ownMap);
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(2u, s_languageReports);
    EXPECT_EQ(0u, Errors());
}

// Values that the accessors and the interface would assert on fail the message, which changes
// nothing and leaves the link up.
TEST_F(MissionCliTest, MapInfoOutOfRangeIsRejected) {
    // A valid message first, so that the state to be preserved differs from that of a fresh
    // context.
    ASSERT_TRUE(MapInfo(7, 300, MISSION_MAP_OUTPOST, 2, 1, 0));
    const MapState before = ReadMapState();
    // One value is out of range in each row and the others are valid, so a rejection can be put
    // down to the named value.
    const struct {
        const char* name;
        uint32_t player, mapId, kind, language;
    } cases[] = {
        {"map id", 1, MISSIONS, 0, 0},
        {"largest map id", 1, 0xFFFF, 0, 0},
        {"kind", 1, 10, 2, 0},
        {"kind byte", 1, 10, 0xFF, 0},
        {"language", 1, 10, 0, LANGUAGES},
        {"player id", 0x10000, 10, 0, 0},
        {"player id top", 0xFFFFFFFF, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_TRUE(MapInfo(c.player, c.mapId, c.kind, 9, c.language, 0));
        EXPECT_EQ(before, ReadMapState());
        ASSERT_EQ(1u, Errors());
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find("409"));
    }
    // The single report belongs to the valid message at the top; a rejected one must not send the
    // languages.
    EXPECT_EQ(1u, s_languageReports);
}

// Message 431 adds a part to the context's text buffer. Message 378 closes the text as a chat
// notice, whose colour its word selects (0 bad, 1 good), and 379 closes it as a server text.
TEST_F(MissionCliTest, TextPartsMakeOneNoticeOrServerText) {
    const std::u16string coded = Coded(u"The gates open at dawn");
    // The cut falls inside the coded string, so the handler has to join the parts before it checks
    // or shows anything.
    const std::u16string first = coded.substr(0, 3), second = coded.substr(3);
    ASSERT_TRUE(harness.Deliver({431, uintptr_t(first.c_str())}));
    ASSERT_TRUE(harness.Deliver({431, uintptr_t(second.c_str())}));
    ASSERT_TRUE(harness.Deliver({378, 0}));
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(coded, notices[0].text);
    EXPECT_TRUE(notices[0].secondNull);
    EXPECT_EQ(0u, notices[0].zero);
    EXPECT_EQ(-1.0f, notices[0].seconds);
    EXPECT_EQ(MISSION_NOTICE_BAD_COLOR, notices[0].color);
    EXPECT_EQ(0u, MissionCliGetContext()->textBuffer.Count());
    // The buffer gives its storage back as well: Count 0 alone would also hold for a buffer that
    // was emptied but kept its memory.
    EXPECT_EQ(0u, MissionCliGetContext()->textBuffer.Alloc());

    const std::u16string other = Coded(u"Well done");
    ASSERT_TRUE(harness.Deliver({431, uintptr_t(other.c_str())}));
    ASSERT_TRUE(harness.Deliver({378, 1}));
    ASSERT_EQ(2u, notices.size());
    EXPECT_EQ(other, notices[1].text);
    EXPECT_EQ(MISSION_NOTICE_GOOD_COLOR, notices[1].color);

    sink.Clear();
    ASSERT_TRUE(harness.Deliver({431, uintptr_t(other.c_str())}));
    ASSERT_TRUE(harness.Deliver({379}));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_SERVER_TEXT, sink.Heard()[0].id);
    EXPECT_EQ(other, sink.Heard()[0].text);
    EXPECT_EQ(0u, Errors());
}

// A text that is not a valid coded string is never shown; it goes, and the next text is shown.
TEST_F(MissionCliTest, InvalidTextIsDroppedWithOneError) {
    for (uint32_t close : {378u, 379u}) {
        sink.Clear();
        log.Clear();
        ASSERT_TRUE(harness.Deliver({431, uintptr_t(u"plain words")}));
        // 378 carries a colour word and 379 carries nothing, so the two need messages of different
        // length.
        ASSERT_TRUE(close == 378 ? harness.Deliver({378, 1}) : harness.Deliver({379}));
        EXPECT_TRUE(sink.Heard().empty());
        EXPECT_EQ(1u, Errors());
        EXPECT_EQ(0u, MissionCliGetContext()->textBuffer.Count());
    }
    ASSERT_TRUE(harness.Deliver({378, 1}));  // nothing collected: an empty text is no coded string
    EXPECT_TRUE(sink.Heard().empty());
    const std::u16string coded = Coded(u"again");
    ASSERT_TRUE(harness.Deliver({431, uintptr_t(coded.c_str())}));
    ASSERT_TRUE(harness.Deliver({379}));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(coded, sink.Heard()[0].text);
}

TEST_F(MissionCliTest, CollectedTextStopsAtItsLimitWithOneLogLine) {
    const std::u16string piece(MISSION_TEXT_PART_CHARS - 1, u'x');
    // Whole pieces in the limit, plus three, so that several arrive after the buffer is full. With
    // a limit of 100 and pieces of 9 that would be 11 + 3 = 14 pieces, or 126 characters. One
    // logged error then shows that the later pieces stay silent.
    const uint32_t pieces = MISSION_TEXT_MAX_CHARS / (MISSION_TEXT_PART_CHARS - 1) + 3;
    for (uint32_t i = 0; i < pieces; ++i)
        ASSERT_TRUE(harness.Deliver({431, uintptr_t(piece.c_str())}));
    // The text is filled up to one character short of the limit: the piece that crosses it is cut,
    // not refused whole.
    EXPECT_EQ(MISSION_TEXT_MAX_CHARS - 1, MissionCliGetContext()->textBuffer.Count());
    ASSERT_EQ(1u, Errors());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("431"));
    ASSERT_TRUE(harness.Deliver({379}));  // cut text: no coded string
    EXPECT_EQ(0u, MissionCliGetContext()->textBuffer.Count());

    // The limit and its log line start afresh with the next text.
    log.Clear();
    for (uint32_t i = 0; i < pieces; ++i)
        ASSERT_TRUE(harness.Deliver({431, uintptr_t(piece.c_str())}));
    EXPECT_EQ(1u, Errors());
}

// The interface message carries the district number itself as its data, not a pointer to it. The
// accessor reads the same bits as signed, so 0xFFFFFFFF is -1 there and stays unsigned in the
// message.
TEST_F(MissionCliTest, DistrictTravelsInPlaceOfThePayload) {
    ASSERT_TRUE(harness.Deliver({432, 7}));
    EXPECT_EQ(7, MissionCliGetDistrict());
    ASSERT_TRUE(harness.Deliver({432, 0xFFFFFFFF}));
    EXPECT_EQ(-1, MissionCliGetDistrict());
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_DISTRICT_CHANGED, sink.Heard()[0].id);
    EXPECT_EQ(7u, sink.Heard()[0].data);
    EXPECT_EQ(0xFFFFFFFFu, sink.Heard()[1].data);
}

TEST_F(MissionCliTest, NamesNoticeNumberAndSummaryValue) {
    const char16_t* longest = u"ABCDEFGHIJKLMNOPQRS";  // 19 characters
    ASSERT_TRUE(harness.Deliver({381, uintptr_t(longest)}));
    EXPECT_EQ(std::u16string(longest), MissionCliGetPlayerName());
    ASSERT_TRUE(harness.Deliver({381, uintptr_t(u"")}));
    EXPECT_EQ(std::u16string(), MissionCliGetPlayerName());

    ASSERT_TRUE(harness.Deliver({391, 0xDEADBEEF}));
    EXPECT_EQ(0xDEADBEEFu, MissionCliGetNoticeNumber());

    // Checked before and after message 427, which stores the summary value and also starts the
    // item file table's tracking.
    EXPECT_FALSE(ItemCliFileTableIsTracking());
    ASSERT_TRUE(harness.Deliver({427, 1234}));
    EXPECT_TRUE(ItemCliFileTableIsTracking());
    EXPECT_EQ(1234u, MissionCliGetSummaryValue());

    // The setter cuts where message 381 would be refused: 19 characters are kept, here including
    // the space after "than". The account name is cut in the same way, from 80 characters to 63.
    MissionCliSetPlayerName(u"A name longer than nineteen");
    EXPECT_EQ(std::u16string(u"A name longer than "), MissionCliGetPlayerName());
    const std::u16string account(80, u'a');
    MissionCliSetAccountName(account.c_str());
    EXPECT_EQ(account.substr(0, 63), MissionCliGetAccountName());
    const uint8_t key[MISSION_PLAYER_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MissionCliSetPlayerKey(key);
    EXPECT_EQ(0, std::memcmp(key, MissionCliGetPlayerKey(), sizeof(key)));
}

// What the message layer itself refuses ends the link before any handler runs.
TEST_F(MissionCliTest, MalformedMessagesEndTheLinkAndChangeNothing) {
    // A known name, so that a handler that ran after all would be noticed.
    ASSERT_TRUE(harness.Deliver({381, uintptr_t(u"Hero")}));
    const struct {
        const char* name;
        // Hand-packed bytes: the message id, then a word that for 381 is the character count, then
        // two bytes per character. A name of MISSION_PLAYER_NAME_CHARS leaves no room for the
        // terminator.
        std::string packed;
    } cases[] = {
        {"unknown id", Packed16(500) + Packed16(0)},
        {"name at its capacity", Packed16(381) + Packed16(MISSION_PLAYER_NAME_CHARS) +
                                     std::string(2 * MISSION_PLAYER_NAME_CHARS, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused message ends its link, so each case gets a harness of its own. The protocol
        // number differs because the fixture's harness is still alive under the first one.
        Testing::CCliMsgHarness fresh{MissionTest::PROTOCOL + 1, rows.send, rows.sendCount, rows.recv,
                                      rows.recvCount};
        EXPECT_FALSE(fresh.DeliverPacked(c.packed));
        EXPECT_EQ(std::u16string(u"Hero"), MissionCliGetPlayerName());
    }
}

TEST_F(MissionCliTest, ServerTimeKeepsTheOffsetAcrossTheBorrow) {
    const uint64_t ahead = 36000000000ull;  // one hour in 100 ns units
    MissionCliSetServerTime(TimeGetFileTime() + ahead);
    const uint64_t local = TimeGetFileTime();
    const uint64_t server = MissionCliGetServerTime();
    // One second of slack below: the local clock can move on between reading the time for the
    // argument and storing the offset, which makes the offset slightly smaller than an hour.
    EXPECT_GE(server, local + ahead - 10000000);
    EXPECT_LE(server, TimeGetFileTime() + ahead);

    // A server clock behind the local one: a negative offset.
    MissionCliSetServerTime(1000);
    EXPECT_LT(MissionCliGetContext()->clockOffset, 0);
    // Adding the negative offset to the unsigned local time has to come back to about 1000, within
    // a second, and not wrap to a huge value.
    EXPECT_LT(MissionCliGetServerTime(), 1000u + 10000000);
}

// The cases expect effects from type 4 or territory -2 even on an outpost, but from type 6 or flag
// 0x40000 only when the map's kind is game.
TEST_F(MissionCliTest, EffectsMapsByTypeFlagKindAndTerritory) {
    // The first map of the table that fits each case.
    auto find = [](auto fits) {
        for (uint32_t id = 0; id < MISSIONS; ++id)
            if (fits(*ConstMissionGetClientData(id)))
                return id;
        return MISSIONS;
    };
    const uint32_t type4 = find([](const ConstMission& m) { return m.type == 4; });
    // The flag is excluded here, and types 4 and 6 are excluded below, so that one condition at a
    // time explains a result.
    const uint32_t type6 = find([](const ConstMission& m) { return m.type == 6 && !(m.flags & 0x40000); });
    const uint32_t flagged =
        find([](const ConstMission& m) { return m.type != 4 && m.type != 6 && (m.flags & 0x40000); });
    const uint32_t plain =
        find([](const ConstMission& m) { return m.type != 4 && m.type != 6 && !(m.flags & 0x40000); });
    const struct {
        const char* name;
        uint32_t mapId, kind, territory;
        bool effects;
    } cases[] = {
        {"type 4 outpost", type4, MISSION_MAP_OUTPOST, 0, true},
        {"type 6 game", type6, MISSION_MAP_GAME, 0, true},
        {"type 6 outpost", type6, MISSION_MAP_OUTPOST, 0, false},
        {"flagged game", flagged, MISSION_MAP_GAME, 0, true},
        {"flagged outpost", flagged, MISSION_MAP_OUTPOST, 0, false},
        {"plain game", plain, MISSION_MAP_GAME, 0, false},
        {"plain in territory -2", plain, MISSION_MAP_OUTPOST, 0xFFFFFFFE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MISSIONS, c.mapId);
        GcSetCurrentTerritory(c.territory);
        ASSERT_TRUE(MapInfo(1, c.mapId, c.kind, 0, 0, 0));
        EXPECT_EQ(c.effects, MissionCliIsEffectsMap());
    }
    // The last case leaves the territory at -2, which would turn effects on for whatever runs
    // next.
    GcSetCurrentTerritory(0);
}
