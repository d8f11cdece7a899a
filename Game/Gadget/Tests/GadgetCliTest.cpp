// The gadget client through keyed loopback links: the receive table, definitions and the agents the
// agent model makes from them, the gadget views' calls, the props' sequence, colour, passability,
// sight and texture source, the gadget texts, and the refusal of hostile server values.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Engine/Map/Map.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/ProgramWiring.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The mission client's row handlers that give the tests a game map and a team's party.
bool MissionCliRecvMapInfo(const void* record, void* param);
// Called directly with word arrays, these handlers need no mission link, so the fixture opens
// links for agents and gadgets alone.
bool MissionCliRecvPartyAdd(const void* record, void* param);

namespace GadgetCliTestLocal {

namespace {

constexpr uint32_t AGENT_PROTOCOL = 0x79;
constexpr uint32_t GADGET_PROTOCOL = 0x7A;
// Decimal 81, which is how the token reads in the recorded "texture 5 81 source" line.
constexpr uint32_t TEAM = 0x51;

using Lines = std::vector<std::string>;
// The hook tables below hold captureless lambdas, which cannot carry a fixture pointer, so they
// record through this global. The fixture constructor points it at its own calls list and the
// destructor clears it; Log does not test it for null.
Lines* s_calls;

void Log(const std::string& line) {
    s_calls->push_back(line);
}
std::string N(uint32_t value) {
    return std::to_string(value);
}

// The entries follow the member order of GadgetCliHooks. Several neighbours share a signature,
// such as setTeam, setState and clearState, so a reordered struct would still compile here and
// record calls under the wrong words.
const GadgetCliHooks kHooks = {
    [](AgentId a, uint32_t def) { Log("create " + N(a) + " " + N(def)); },
    [](AgentId a) { Log("destroy " + N(a)); },
    [](AgentId a) { Log("activate " + N(a)); },
    [](AgentId a, uint32_t v) { Log("value " + N(a) + " " + N(v)); },
    [](AgentId a, uint32_t t) { Log("team " + N(a) + " " + N(t)); },
    [](AgentId a, uint32_t s) { Log("set " + N(a) + " " + N(s)); },
    [](AgentId a, uint32_t s) { Log("clear " + N(a) + " " + N(s)); },
    [](AgentId a, uint32_t on) { Log("flag " + N(a) + " " + N(on)); },
    [](uint32_t key, uint32_t token, GadgetTextureProc proc) {
        // Any callback other than GadgetCliTextureSource is written as "none", so the line shows
        // whether the gadget client's own source was passed, not merely whether a pointer was.
        Log("texture " + N(key) + " " + N(token) + (proc == GadgetCliTextureSource ? " source" : " none"));
    },
    [](HGrTexture, uint32_t layer, const uint32_t* cape, uint32_t number) {
        Log("cape " + N(layer) + " " + N(cape[0]) + " " + N(number));
    },
};

// Replaces the current map's operations, so prop messages can be tested with no map loaded. The
// two map tests below pass null instead to reach the real path.
const GadgetMapOps kMapOps = {
    [](uint32_t key, uint32_t sequence, uint32_t flags) {
        char hex[16];
        // Eight fixed hex digits, so ids compare as written in the sequence table; the map tests
        // see the same id in decimal, through N.
        snprintf(hex, sizeof(hex), "%08X", sequence);
        Log("sequence " + N(key) + " " + hex + " " + N(flags));
    },
    [](uint32_t key, uint32_t layer) { Log("reset " + N(key) + " " + N(layer)); },
    [](uint32_t key, const PropColor& c) {
        Log("color " + N(key) + " " + std::to_string(c.brightness) + " " + std::to_string(c.value));
    },
    [](uint32_t key, uint32_t piece, uint32_t passable) {
        Log("passable " + N(key) + " " + N(piece) + " " + N(passable));
    },
    [](uint32_t key, uint32_t state) { Log("sight " + N(key) + " " + N(state)); },
};

// Members are built in declaration order before the constructor body runs: the context time is set
// first, then the row tables are fetched, then the links that use those rows are made. Moving a
// member can hand a link an unset table.
class GadgetCliTest : public ::testing::Test {
protected:
    GadgetCliTest() {
        s_calls = &calls;
        GadgetCliSetHooks(&kHooks);
        GadgetCliSetMapOps(&kMapOps);
        const float rect[4] = {0, 0, 16384, 16384};
        AgentSetWorldRect(rect);
        EXPECT_TRUE(Agent({31, 1000}));
        for (uint32_t id : {UI_MSG_GADGET_TEXT, UI_MSG_GADGET_LONG_TEXT})
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const GadgetUiText*>(data);
                // The payload is turned into words while the message is being handled. The second
                // word is 1 when a text is present and 0 for a null text, which the text field
                // alone could not tell from an empty one.
                heard->words = {payload->value, payload->text ? 1u : 0u};
                if (payload->text)
                    heard->text = payload->text;
            });
        sink.Listen(UI_MSG_GADGET_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const CharGadgetNotice*>(data);
            heard->words = {payload->kind, payload->value, payload->value2};
            heard->text = payload->text;
        });
    }
    // The hooks come off before s_calls is cleared. Members are destroyed after this body, so an
    // agent torn down with its link finds no recording hook and cannot write through the null
    // pointer.
    ~GadgetCliTest() override {
        AgentSetMap(nullptr);
        GadgetCliSetMapOps(nullptr);
        GadgetCliSetHooks(nullptr);
        s_calls = nullptr;
    }

    // The harness takes a byte length, so a record of two words such as {31, 1000} is sent as 8
    // bytes.
    bool Agent(const std::vector<uint32_t>& record) {
        return agents.DeliverRecord(record.data(), uint32_t(record.size() * 4));
    }
    // The tick after an add or a remove lets the agent model carry the change through before a
    // test reads the recorded calls. The returned value is that of the delivery, not of the tick.
    bool AddGadget(AgentId id, uint32_t classValue) {
        const bool ok = Agent(Testing::AgentAddRecord(id, classValue, VH_AGENTDEF_GADGET, 500, 500, 200, 0));
        AgentTick(0);
        return ok;
    }
    bool Remove(AgentId id) {
        const bool ok = Agent({33, id});
        AgentTick(0);
        return ok;
    }
    // Tests send gadget messages through here rather than straight to the harness, so the
    // context's invariants are checked after each one and a failure names the message that broke
    // them.
    bool Deliver(std::initializer_list<uintptr_t> values) {
        const bool ok = gadgets.Deliver(values);
        const char* reason = nullptr;
        EXPECT_TRUE(GadgetCliCheckInvariants(&reason)) << reason << " after message " << *values.begin();
        return ok;
    }
    // A refusal is not a link failure: the delivery must still return true. What must differ is
    // the log, by exactly one error line, while the interface hears nothing, no hook or map
    // operation runs and the definition count stays put. Clearing the sink and the calls first
    // keeps earlier traffic out of the check.
    void Refused(std::initializer_list<uintptr_t> values) {
        const size_t errors = log.Count(LOG_ERROR);
        sink.Clear();
        calls.clear();
        const uint32_t count = GadgetCliGetCount();
        ASSERT_TRUE(Deliver(values));
        EXPECT_EQ(errors + 1, log.Count(LOG_ERROR)) << "message " << *values.begin();
        EXPECT_TRUE(sink.Heard().empty()) << "message " << *values.begin();
        EXPECT_TRUE(calls.empty()) << "message " << *values.begin();
        EXPECT_EQ(count, GadgetCliGetCount()) << "message " << *values.begin();
    }
    // Leaves the list empty, so an expectation covers the calls made since the previous Take and
    // no others.
    Lines Take() { return std::exchange(calls, {}); }
    void GameMapWithTeam() {
        const uint32_t info[] = {409, 1, 100, MISSION_MAP_GAME, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(info, nullptr));
        // The words past the initialisers are zero, so the handler reads zeros there rather than
        // stack contents.
        uint32_t party[64] = {429, 8, TEAM, 0, 0, 1};  // no party number
        ASSERT_TRUE(MissionCliRecvPartyAdd(party, nullptr));
    }

    Lines calls;
    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    // AgentGetTables hands out the send and receive tables together. The receive half is kept for
    // the agent link, which is given no send rows.
    struct AgentRows {
        AgentRows() {
            const MsgSendDef* send;
            uint32_t sendCount;
            AgentGetTables(&send, &sendCount, &rows, &count);
        }
        const MsgRecvDef* rows;
        uint32_t count;
    } agentRows;
    Testing::CCliMsgHarness agents{AGENT_PROTOCOL, nullptr, 0, agentRows.rows, agentRows.count};
    // Must stay above recvRows: that member's initialiser fills this count through the pointer,
    // and the gadget link then reads both. Declared later, its own "= 0" would wipe the count.
    uint32_t recvCount = 0;
    const MsgRecvDef* recvRows = GadgetCliRecvRows(&recvCount);
    Testing::CCliMsgHarness gadgets{GADGET_PROTOCOL, nullptr, 0, recvRows, recvCount};
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
};

// Pins both the field words and the order of the rows; 269 stands last, after 277.
TEST_F(GadgetCliTest, ReceiveTableMatchesItsRowsAndFieldWords) {
    const std::vector<std::vector<uint32_t>> recv = {
        {263, 0x10, 0x404, 0x404, 0x104, 0x2017},
        {264, 0x10},
        {265, 0x404, 0x7A17},
        {266, 0x104, 0x7A17, 0x404, 0x204},
        {267, 0x7A17},
        {268, 0x404},
        {270, 0x204, 0x104, 0x404},
        {271, 0x204, 0x104},
        {272, 0x204, 0x404},
        {273, 0x204, 0x404, 0x404},
        {274, 0x404, 0x104},
        {275, 0x404, 0x2017},
        {276, 0x404, 0x404},
        {277, 0x404, 0x404},
        {269, 0x404},
    };
    // Stops the test on a different count, since the loop below indexes recv by the table's own
    // count.
    ASSERT_EQ(recv.size(), recvCount);
    for (uint32_t i = 0; i < recvCount; ++i)
        EXPECT_EQ(recv[i], std::vector<uint32_t>(recvRows[i].cmds, recvRows[i].cmds + recvRows[i].count))
            << "row " << i;
    EXPECT_EQ(0u, GadgetCliGetSequence(0));
    EXPECT_EQ(0x36F05E31u, GadgetCliGetSequence(9));
    // Indexes 14 and 15 share one sequence id, and 25 is the last index below GADGET_SEQUENCES.
    EXPECT_EQ(0x3036B0ECu, GadgetCliGetSequence(14));
    EXPECT_EQ(0x3036B0ECu, GadgetCliGetSequence(15));
    EXPECT_EQ(0x4312F307u, GadgetCliGetSequence(25));
}

TEST_F(GadgetCliTest, DefinitionsKeepTheirNamesAndLaterAgentsFollowNoView) {
    // Naming index 2 first grows the empty table to three entries; entries 0 and 1 exist but are
    // zeroed.
    ASSERT_TRUE(Deliver({263, 2, 700, 0, 150, uintptr_t(u"Lever")}));
    EXPECT_EQ(3u, GadgetCliGetCount());
    EXPECT_EQ(0u, GadgetCliGetRec(0)->modelFileId);
    // An empty name keeps the stored one while the model, flags and scale are replaced, so "Lever"
    // survives the second definition.
    ASSERT_TRUE(Deliver({263, 2, 701, 4, 100, uintptr_t(u"")}));
    const GadgetRec* rec = GadgetCliGetRec(2);
    EXPECT_EQ(701u, rec->modelFileId);
    EXPECT_EQ(4u, rec->flags);
    EXPECT_EQ(100u, rec->scalePercent);
    EXPECT_EQ(std::u16string(u"Lever"), rec->name);

    ASSERT_TRUE(AddGadget(10, 2));
    EXPECT_EQ(Lines({"create 10 2"}), Take());
    EXPECT_EQ(std::u16string(u"Lever"), GadgetCliGetName(10));
    ASSERT_TRUE(Deliver({275, 10, uintptr_t(u"Gate")}));
    // The agent's override follows the same rule: an empty text leaves "Gate" in place.
    ASSERT_TRUE(Deliver({275, 10, uintptr_t(u"")}));
    EXPECT_EQ(std::u16string(u"Gate"), GadgetCliGetName(10));

    // 264 affects only agents made afterwards.
    ASSERT_TRUE(Deliver({264, 2}));
    // Agent 11 copies the definition's flags after 264 set the no-view flag, while agent 10 holds
    // the copy made earlier. That is why the calls below name agent 10 alone, including its
    // removal.
    ASSERT_TRUE(AddGadget(11, 2));
    ASSERT_TRUE(Deliver({269, 10}));
    ASSERT_TRUE(Deliver({269, 11}));
    ASSERT_TRUE(Deliver({274, 10, 9}));
    ASSERT_TRUE(Deliver({274, 11, 9}));
    ASSERT_TRUE(Remove(10));
    ASSERT_TRUE(Remove(11));
    EXPECT_EQ(Lines({"activate 10", "value 10 9", "destroy 10"}), Take());
    // Agents of kind 3 are made with nothing to do.
    ASSERT_TRUE(Agent(Testing::AgentAddRecord(12, 0, GADGET_AGENTDEF_EMPTY, 500, 500, 200, 0)));
    AgentTick(0);
    // Even bit 5, which reaches agents without a view in the next test, goes nowhere for an agent
    // that has no gadget data.
    ASSERT_TRUE(Deliver({277, 12, 0x21}));
    ASSERT_TRUE(Remove(12));
    EXPECT_TRUE(Take().empty());
}

TEST_F(GadgetCliTest, StateChangesReachTheViewAndBitFiveAlways) {
    ASSERT_TRUE(Deliver({264, 1}));
    ASSERT_TRUE(Deliver({263, 0, 700, 0, 100, uintptr_t(u"")}));
    ASSERT_TRUE(AddGadget(10, 0));
    ASSERT_TRUE(AddGadget(11, 1));  // no view
    Take();
    // Traced for agent 10: 0 to 0x01 gives "set 10 1"; 0x01 to 0x21 gives "set 10 33" and, as bit
    // 5 came on, "flag 10 1"; 0x21 to 0x20 loses bit 0 and gives "clear 10 32" with no flag call,
    // since bit 5 did not change. The number passed is the whole new state, not the changed bits.
    ASSERT_TRUE(Deliver({277, 10, 0x01}));
    ASSERT_TRUE(Deliver({277, 10, 0x21}));  // only bit 5 changes
    ASSERT_TRUE(Deliver({277, 10, 0x20}));
    ASSERT_TRUE(Deliver({277, 11, 0x20}));  // no view: the flag still goes out
    ASSERT_TRUE(Deliver({269, 10}));
    ASSERT_TRUE(Deliver({277, 99, 0x20}));  // unknown agent: ignored
    EXPECT_EQ(Lines({"set 10 1", "set 10 33", "flag 10 1", "clear 10 32", "flag 11 1", "activate 10"}),
              Take());
}

TEST_F(GadgetCliTest, PropsPlayColourSwitchAndTakeTextureSources) {
    // The message's last field is not passed on as it stands: 0, 1 and 3 arrive at the map as
    // flags 0, 3 and 7.
    ASSERT_TRUE(Deliver({270, 5, 9, 0}));
    ASSERT_TRUE(Deliver({270, 5, 14, 1}));
    ASSERT_TRUE(Deliver({270, 5, 15, 3}));
    // Colour 0 resets texture layers 1 and 2; another index looks up a constant colour and sets it
    // without a reset.
    ASSERT_TRUE(Deliver({271, 5, 0}));
    ASSERT_TRUE(Deliver({271, 5, 2}));
    const ConstColor* color = ConstColorGetInfo(2);
    // The last field picks the pieces and the one before it gives their state. Mask 0x5 picks
    // pieces 0 and 2; in 0x4 bit 0 is clear, so piece 0 becomes passable with sight state 1, and
    // bit 2 is set, so piece 2 is blocked with sight state 2. Piece 1 is left alone.
    ASSERT_TRUE(Deliver({273, 5, 0x4, 0x5}));
    // Token 0 takes the source away and needs no team on the map, so it works before
    // GameMapWithTeam.
    ASSERT_TRUE(Deliver({272, 5, 0}));
    EXPECT_EQ(Lines({"sequence 5 36F05E31 0", "sequence 5 3036B0EC 3", "sequence 5 3036B0EC 7", "reset 5 1",
                     "reset 5 2", "color 5 " + std::to_string(color->f0) + " " + std::to_string(color->f4),
                     "passable 5 0 1", "sight 5 1", "passable 5 2 0", "sight 5 2", "texture 5 0 none"}),
              Take());
    GameMapWithTeam();
    ASSERT_TRUE(Deliver({272, 5, TEAM}));
    EXPECT_EQ(Lines({"texture 5 81 source"}), Take());
    // The source asked for a cape of a party that shows none leaves the texture alone when the
    // party has no number, and a team that left the map is refused with a line.
    const size_t errors = log.Count(LOG_ERROR);
    GadgetCliTextureSource(HGrTexture(), 1, TEAM);
    GadgetCliTextureSource(HGrTexture(), 1, 77);
    EXPECT_EQ(errors + 1, log.Count(LOG_ERROR));
    EXPECT_TRUE(Take().empty());
}

// The program hands a team's prop to the map with the team token as the texture's context; the map's
// callback reaches the gadget client's source, which checks the token against the map's teams.
TEST_F(GadgetCliTest, TheProgramGivesATeamsPropItsTextureSourceThroughTheMap) {
    Testing::FakeMapLayers layers;
    GadgetCliSetMapOps(nullptr);
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    // Key 5 belongs to prop 4. The message carries the key, and the layer calls below carry the
    // prop.
    layers.propKeys = {{5, 4}};
    {
        // The inner block ends the wiring before MapClose.
        Testing::CProgramWorldWiring wiring;
        GameMapWithTeam();
        layers.calls.clear();
        ASSERT_TRUE(Deliver({272, 5, TEAM}));
        ASSERT_TRUE(Deliver({272, 6, TEAM}));  // no prop carries key 6
        EXPECT_EQ(Lines({"PropsFindByKey 5", "PropsSetHandler 4 handler", "PropsFindByKey 6"}), layers.calls);
        ASSERT_TRUE(layers.propHandler.callback);
        EXPECT_EQ(TEAM, layers.propHandler.context);
        const size_t errors = log.Count(LOG_ERROR);
        // The map's callback takes the context token second and the cape switch third, the reverse
        // of GadgetCliTextureSource. Swapped arguments would look up team 1 and log an error here.
        layers.propHandler.callback(HGrTexture(), TEAM, 1);
        EXPECT_EQ(errors, log.Count(LOG_ERROR)) << "the team is on the map";
        layers.propHandler.callback(HGrTexture(), 77, 0);
        EXPECT_EQ(errors + 1, log.Count(LOG_ERROR)) << "a team the map lacks";
        layers.calls.clear();
        ASSERT_TRUE(Deliver({272, 5, 0}));
        EXPECT_EQ(Lines({"PropsFindByKey 5", "PropsSetHandler 4 none"}), layers.calls);
    }
    MapClose();
}

TEST_F(GadgetCliTest, PropMessagesReachTheCurrentMapsPropsByKey) {
    Testing::FakeMapLayers layers;
    GadgetCliSetMapOps(nullptr);
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    layers.propKeys = {{5, 4}};
    // The plane the fake reports for the prop's pieces, hence the 3 in both PathSetPlaneEnabled
    // lines.
    layers.planeOfProp = 3;
    layers.calls.clear();
    ASSERT_TRUE(Deliver({270, 5, 9, 1}));
    ASSERT_TRUE(Deliver({270, 6, 9, 1}));  // no prop carries key 6
    ASSERT_TRUE(Deliver({271, 5, 0}));
    ASSERT_TRUE(Deliver({273, 5, 0x4, 0x5}));
    // The key is looked up again for each operation, so one colour reset or passability message
    // causes two lookups. Sight states are set by key 5 directly and need no lookup. Key 6 ends
    // after its lookup.
    const std::vector<std::string> expected = {
        "PropsFindByKey 5",       "PropsPlaySequence 4 " + N(0x36F05E31) + " 3",
        "PropsFindByKey 6",       "PropsFindByKey 5",
        "PropsResetTexture 4 1",  "PropsFindByKey 5",
        "PropsResetTexture 4 2",  "PropsFindByKey 5",
        "PathGetPlaneOfProp 4 0", "PathSetPlaneEnabled 3 1",
        "StSetState 5 1",         "PropsFindByKey 5",
        "PathGetPlaneOfProp 4 2", "PathSetPlaneEnabled 3 0",
        "StSetState 5 2"};
    EXPECT_EQ(expected, layers.calls);
    MapClose();
}

TEST_F(GadgetCliTest, TextsAreRelayedAndLongTextsCollected) {
    const std::u16string coded(TextEncodeId(2563));
    ASSERT_TRUE(Deliver({265, 7, uintptr_t(coded.c_str())}));
    // Message 268 sends what the 267 pieces have collected. With none collected its text is null;
    // 267 itself tells the interface nothing, so five messages give four heard.
    ASSERT_TRUE(Deliver({268, 8}));
    ASSERT_TRUE(Deliver({267, uintptr_t(coded.c_str())}));
    ASSERT_TRUE(Deliver({268, 9}));
    ASSERT_TRUE(Deliver({266, 3, uintptr_t(coded.c_str()), 44, 0x1234}));
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ(std::vector<uint32_t>({7, 1}), heard[0].words);
    EXPECT_EQ(coded, heard[0].text);
    EXPECT_EQ(std::vector<uint32_t>({8, 0}), heard[1].words) << "nothing collected: a null text";
    EXPECT_EQ(std::vector<uint32_t>({9, 1}), heard[2].words);
    EXPECT_EQ(coded, heard[2].text);
    EXPECT_EQ(UI_MSG_GADGET_NOTICE, heard[3].id);
    EXPECT_EQ(std::vector<uint32_t>({3, 44, 0x1234}), heard[3].words);
}

TEST_F(GadgetCliTest, HostileValuesAreRefused) {
    // GADGET_DEFS_MAX is the first index refused; 4095 would still be accepted.
    Refused({263, GADGET_DEFS_MAX, 1, 0, 100, uintptr_t(u"")});
    // Adding one to this index wraps to 0, so a check made on the grown size would let it through.
    Refused({264, 0xFFFFFFFF});
    Refused({270, 5, 26, 1});
    Refused({270, 5, 255, 1});
    Refused({265, 1, uintptr_t(u"plain")});
    Refused({266, 1, uintptr_t(u"plain"), 0, 0});
    Refused({272, 5, 77});  // a team the map lacks
    ASSERT_TRUE(Deliver({263, 0, 1, 0, 100, uintptr_t(u"")}));
    ASSERT_TRUE(AddGadget(10, 0));
    Take();
    Refused({276, 10, 77});
    // A class value past the table gets no data and no view.
    ASSERT_TRUE(AddGadget(12, 40));
    EXPECT_EQ(nullptr, GadgetCliGetName(12));
    ASSERT_TRUE(Deliver({277, 12, 0x21}));
    EXPECT_TRUE(Take().empty());
    // Long texts stop growing at their limit; a piece that would pass it is refused.
    const std::u16string piece(GADGET_TEXT_CHARS - 1, u'x');
    for (uint32_t held = 0; held + piece.size() <= GADGET_LONG_TEXT_MAX_CHARS; held += uint32_t(piece.size()))
        ASSERT_TRUE(Deliver({267, uintptr_t(piece.c_str())}));
    Refused({267, uintptr_t(piece.c_str())});
    Refused({268, 1});  // not a coded string
    // Without a map the props are left alone.
    GadgetCliSetMapOps(nullptr);
    Refused({270, 5, 1, 0});
    Refused({273, 5, 1, 1});
}

}  // namespace

}  // namespace GadgetCliTestLocal
