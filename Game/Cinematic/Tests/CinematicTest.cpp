// The cinematic client through a keyed loopback harness: scripts decoded from writer-made bytes,
// the camera moved along their events, the actions' calls and interface messages, and the client's
// streaming, start and end. The other modules' calls are recorded through the client's call table.
#include "Game/Cinematic/Cinematic.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CinematicWriter.h"
#include "Testing/CliTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace CinematicTestLocal {

namespace {

using Testing::CCinematicWriter;
using Lines = std::vector<std::string>;

constexpr uint32_t PROTOCOL = 0x7C;
constexpr float PI = 3.14159265358979f;

// Null outside a fixture's lifetime. The ops are captureless lambdas held as function pointers, so
// this is their only way to the running test's list.
Lines* s_calls;
float s_height = 100;
bool s_valid = true;
const float s_agentPosition[3] = {10, 20, 30};

// The check for null lets an op be called when no fixture is alive, in which case the line is
// dropped.
void Call(const std::string& line) {
    if (s_calls)
        s_calls->push_back(line);
}
std::string N(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Turns each call into one text line, so a test can compare both the calls and their order with a
// list. Entries not assigned stay null. A call that only asks for a value returns a fixed answer
// and records nothing, which keeps the lists free of queries.
CinematicCliOps MakeOps() {
    CinematicCliOps ops = {};
    ops.avValidate = [](AgentId) { return s_valid; };
    ops.avGetPosition = [](AgentId, float position[3]) {
        memcpy(position, s_agentPosition, sizeof(s_agentPosition));
        return true;
    };
    ops.avGetHeight = [](AgentId) { return s_height; };
    ops.avCinematicBegin = [] { Call("av begin"); };
    ops.avCinematicEnd = [] { Call("av end"); };
    ops.avCharFadeTo = [](AgentId a, float alpha, uint32_t ms) {
        Call("fade " + N(a) + " " + N(alpha) + " " + N(ms));
    };
    ops.avCharStartLipSync = [](AgentId a, HSound) { Call("lipsync " + N(a)); };
    ops.avCharStopLipSync = [](AgentId a) { Call("lipsync off " + N(a)); };
    ops.avCharScriptedSequence = [](AgentId a, uint32_t anim, uint32_t loop, uint32_t variant) {
        Call("animate " + N(a) + " " + N(anim) + " " + N(loop) + " " + N(variant));
    };
    ops.avCharEndScriptedSequence = [](AgentId a) { Call("animate end " + N(a)); };
    ops.avCharOverlayStart = [](AgentId a, uint32_t s, uint32_t loop) {
        Call("overlay " + N(a) + " " + N(s) + " " + N(loop));
    };
    ops.avCharOverlayStop = [](AgentId a, uint32_t s) { Call("overlay stop " + N(a) + " " + N(s)); };
    ops.avCharOverlayWeight = [](AgentId a, uint32_t s, float w) {
        Call("overlay weight " + N(a) + " " + N(s) + " " + N(w));
    };
    ops.avCharHideWeapons = [](AgentId a, uint32_t hide) { Call("hands " + N(a) + " " + N(hide)); };
    // The sum makes the altitude depend on both coordinates, so a swapped or stale point shows:
    // (7, 8) gives 15.
    ops.mapTerrainAltitude = [](float x, float y) { return x + y; };
    ops.mapFadeEnvironment = [](uint32_t t, uint32_t s, float sec) {
        Call("environment " + N(t) + " " + N(s) + " " + N(sec));
    };
    ops.mapActivate = [] { Call("map on"); };
    ops.mapDeactivate = [] { Call("map off"); };
    ops.mapEnableTerrainUpdates = [](uint32_t on) { Call("terrain " + N(on)); };
    // This number turns up in the client's log lines, where tests look for mission=42 and map #42.
    ops.mapGetMissionId = [] { return int32_t(42); };
    ops.postFadeIn = [](float s) { Call("post in " + N(s)); };
    ops.postFadeOut = [](float s) { Call("post out " + N(s)); };
    ops.postSetBloom = [](float a) { Call("bloom " + N(a)); };
    ops.postSetMotionBlur = [](float a, float b) { Call("blur " + N(a) + " " + N(b)); };
    // The colour is padded to six hex digits, so black reads 000000.
    ops.postSetColor = [](float t, GrColor c, float s) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%06X", c);
        Call("color " + N(t) + " " + hex + " " + N(s));
    };
    // The flags go into the line but the file name doesn't. The handle 0x100 differs from the 3D
    // one, so a later stop or close tells which sound it meant.
    ops.sndPlay = [](const char16_t*, uint32_t flags) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", flags);
        Call(std::string("play ") + hex);
        return reinterpret_cast<HSound>(uintptr_t(0x100));
    };
    // The handle 0x200 appears as 512 in the stop and close lines, since those print it in
    // decimal.
    ops.sndPlay3d = [](const char16_t*, uint32_t flags, const SndVec3& p, float) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", flags);
        Call(std::string("play3d ") + hex + " " + N(p.x) + " " + N(p.y) + " " + N(p.z));
        return reinterpret_cast<HSound>(uintptr_t(0x200));
    };
    ops.sndSetVolume = [](HSound, float v) { Call("volume " + N(v)); };
    ops.sndStop = [](HSound s, uint32_t ms) { Call("stop " + N(double(uintptr_t(s))) + " " + N(ms)); };
    ops.sndCloseHandle = [](HSound s) { Call("close " + N(double(uintptr_t(s)))); };
    // Each type has its own volume, so restoring the wrong type's value would show: type 3 answers
    // 0.8.
    ops.sndGetTypeVolume = [](uint32_t type) { return 0.5f + 0.1f * float(type); };
    ops.sndSetTypeVolume = [](uint32_t type, float v) { Call("type volume " + N(type) + " " + N(v)); };
    ops.sndSetTypeScale = [](uint32_t type, float s, uint32_t ms) {
        Call("scale " + N(type) + " " + N(s) + " " + N(ms));
    };
    ops.sndSetValue = [](uint32_t key, int32_t v) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", key);
        Call(std::string("value ") + hex + " " + N(v));
    };
    ops.sndAddScriptHandler = [](SndScriptHandlerProc, uint32_t key, void*) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", key);
        Call(std::string("handler ") + hex);
    };
    ops.sndRemoveScriptHandler = [](uint32_t key) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%X", key);
        Call(std::string("handler off ") + hex);
    };
    // The flag means suspended, so true is recorded as "downloads off".
    ops.downloadSetSuspended = [](bool on) { Call(on ? "downloads off" : "downloads on"); };
    return ops;
}
// The client is given the address of this table, so it has to outlive every fixture that installs
// it.
const CinematicCliOps s_ops = MakeOps();

// The harness takes one function per direction while the client hands out both tables in one call,
// so this one and its twin below each drop the half they don't need.
const MsgSendDef* SendRows(uint32_t* count) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t recvCount;
    CinematicCliGetTables(&send, count, &recv, &recvCount);
    return send;
}
const MsgRecvDef* RecvRows(uint32_t* count) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount;
    CinematicCliGetTables(&send, &sendCount, &recv, count);
    return recv;
}
// The harness wants a check of the module's own state; there is none to make here, so it passes
// each time.
bool Invariants(const char**) {
    return true;
}

// The game view's camera that the cinematic captures.
float s_camPosition[3] = {100, 0, 0};
// Together with the position above this puts the view 100 units from its target, so scripts that
// set no distance still have one to work with.
float s_camLookAt[3] = {0, 0, 0};

// Joins the client to the keyed harness, the recording call table and a message sink. Tests drive
// it in two ways: Deliver sends protocol messages to the client, while Play builds a script
// directly and leaves the client's own state out of it.
class CinematicTest : public Testing::CCliTest {
protected:
    // The file-level values outlive a fixture, so each construction puts them back before the
    // client can use them. The list pointer is set first, because the table installed next writes
    // through it.
    CinematicTest() : CCliTest(PROTOCOL, SendRows, RecvRows, Invariants) {
        s_calls = &calls;
        s_height = 100;
        s_valid = true;
        s_camPosition[0] = 100, s_camPosition[1] = 0, s_camPosition[2] = 0;
        s_camLookAt[0] = s_camLookAt[1] = s_camLookAt[2] = 0;
        CinematicCliSetOps(&s_ops);
        CinematicCliSetConn(harness.Conn());
        // The answer goes back through the pointers in the message, so this listener must write
        // during the call and can't just record it.
        sink.Listen(UI_MSG_CINEMATIC_GET_CAMERA, [](const void* data, Testing::FrameMsgHeard*) {
            const auto* camera = static_cast<const CinematicUiCamera*>(data);
            memcpy(camera->position, s_camPosition, sizeof(s_camPosition));
            memcpy(camera->lookAt, s_camLookAt, sizeof(s_camLookAt));
            *camera->fov = 1.0f;
        });
        for (uint32_t id : {UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_NO_SKIP})
            sink.Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                // For these three ids the data pointer is itself the value, not an address, and
                // must not be read through.
                heard->words = {uint32_t(uintptr_t(data))};
            });
        // The number is how many 32-bit words to copy from the message data; tests compare these
        // raw words.
        sink.Listen(UI_MSG_CINEMATIC_SKIP_COUNT, 2);
        sink.Listen(UI_MSG_CINEMATIC_FADE_IN, 1);
        sink.Listen(UI_MSG_CINEMATIC_FADE, 3);
        sink.Listen(UI_MSG_CINEMATIC_EFFECT_A, 2);
        sink.Listen(UI_MSG_CINEMATIC_EFFECT_B, 3);
        sink.Listen(UI_MSG_CINEMATIC_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* text = static_cast<const CinematicUiText*>(data);
            heard->words = {text->ms};
            // The text is copied while the message is being handled, so the check doesn't depend
            // on how long the sender keeps its string.
            heard->text = Testing::CopyWideText(text->text);
        });
        sink.Listen(UI_MSG_CINEMATIC_TITLE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* title = static_cast<const CinematicUiTitle*>(data);
            heard->words = {title->ms};
            // Title and subtitle are joined with a bar, which lets one string show both and their
            // order.
            heard->text = Testing::CopyWideText(title->title) + u"|" + Testing::CopyWideText(title->subtitle);
        });
    }
    ~CinematicTest() override {
        // The reset comes first, while connection, table and list are still in place for whatever
        // it calls. The list pointer goes last, because the table writes through it.
        CinematicCliReset();
        CinematicCliSetConn(nullptr);
        CinematicCliSetOps(nullptr);
        s_calls = nullptr;
    }

    // Streams a script in chunks and closes it.
    void Stream(const CCinematicWriter& writer) {
        for (const std::string& chunk : writer.Chunks())
            ASSERT_TRUE(Deliver({260, chunk.size(), uintptr_t(chunk.data())}));
        // An empty chunk ends the stream, and at this point the client makes the script from the
        // gathered bytes.
        ASSERT_TRUE(Deliver({260, 0, uintptr_t("")}));
    }
    // Hands over the lines recorded so far and leaves the list empty, so the next check sees only
    // newer calls. Tests also call it just to discard setup noise.
    Lines Take() { return std::exchange(calls, {}); }
    // Leaves out the camera queries, which the sink hears as well but which are requests to the
    // view and not news for the interface.
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const auto& heard : HeardAll())
            if (heard.first != UI_MSG_CINEMATIC_GET_CAMERA)
                ids.push_back(heard.first);
        return ids;
    }
    // A script made and started outside the client.
    CinematicScript* Play(const CCinematicWriter& writer, uint32_t track = 1) {
        CinematicScript* script =
            CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
        // Start comes before the track is played. The caller owns the script returned and has to
        // destroy it; characters may still be bound afterwards, as long as that happens before the
        // action that needs them.
        CinematicScriptStart(script);
        CinematicScriptPlayTrack(script, track);
        return script;
    }

    Lines calls;
};

// A valid coded text: a value word and its terminator.
const std::u16string kText = u"\x0105";

// ---- Decoding ----

TEST_F(CinematicTest, StatementFieldsDecodeByTheirDefinitions) {
    // One statement as bytes with the fields expected from it. Only the argument at index arg is
    // compared, so the same bytes can appear twice to check two arguments.
    struct Case {
        std::string bytes;
        uint32_t kind, key, track;
        float time;
        uint32_t arg;
        float value;  // the argument as a float
    };
    const float deg = PI / 180;
    // The expected values show the conversions: times become seconds and angles become radians
    // within half a turn. The row expecting -76 degrees shows a signed field of view, and the one
    // expecting 65236 an unsigned distance. The explicit lengths are needed because the literals
    // contain zero bytes.
    const Case cases[] = {
        {std::string("\x00\x1C\x00\xDC\x05\x00\x00", 7), 28, 0, 0, 1.5f, 0, 0},
        {std::string("\x01\x1C\x07\x00\xDC\x05\x00\x00", 8), 28, 7, 0, 1.5f, 0, 0},
        {std::string("\x00\x19\x02\x00\x00\x00\x00\x3C\x00", 9), 25, 0, 2, 0, 0, 60 * deg},
        {std::string("\x00\x19\x02\x00\x00\x00\x00\xB4\x00", 9), 25, 0, 2, 0, 0, -76 * deg},
        {std::string("\x00\x17\x00\x01\x00\x00\x00\x2C\x01\x0E\x01\x00\x00", 13), 23, 0, 0, 0.001f, 1,
         -PI / 2},
        {std::string("\x00\x17\x00\x01\x00\x00\x00\x2C\x01\x0E\x01\x00\x00", 13), 23, 0, 0, 0.001f, 0, 300},
        {std::string("\x00\x17\x00\x01\x00\x00\x00\xD4\xFE\x0E\x01\x00\x00", 13), 23, 0, 0, 0.001f, 0, 65236},
    };
    for (const Case& c : cases) {
        CinematicScript* script = CinematicScriptCreate(c.bytes.data(), uint32_t(c.bytes.size()));
        uint32_t count = 0;
        const CinematicStatement* s = CinematicScriptGetTrack(script, c.track, &count);
        ASSERT_EQ(1u, count) << c.kind;
        EXPECT_EQ(c.kind, s->kind);
        EXPECT_EQ(c.key, s->key);
        EXPECT_EQ(c.time, s->time);
        float value;
        // Arguments are stored as plain words, with floats kept as their bit patterns, so copying
        // the bits is the way to read one; a cast would convert the number instead.
        memcpy(&value, &s->a[c.arg], 4);
        EXPECT_NEAR(c.value, value, 1e-4) << c.kind << " arg " << c.arg;
        CinematicScriptDestroy(script);
    }
    // Well-formed bytes must decode without a complaint, even where a row's value is converted.
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
}

TEST_F(CinematicTest, TracksKeepTheirLastRunAndPositionTokensJoinNone) {
    CCinematicWriter writer(false);
    // Track 0 comes in two runs. The later run of one statement replaces the earlier run of two,
    // while track 1 keeps its run of two.
    for (uint32_t track : {0, 0, 1, 1, 0})
        ASSERT_TRUE(writer.Statement(28, 0, track, track * 100, {}));
    // These carry track 0 in their header but define position tokens, so they must not lengthen
    // that track. Token 3 is defined twice, and the later definition wins.
    ASSERT_TRUE(writer.Statement(9, 0, 0, 0, {3, 5, 6}));
    ASSERT_TRUE(writer.Statement(8, 0, 0, 0, {4, 1, 2, -3}));
    ASSERT_TRUE(writer.Statement(9, 0, 0, 0, {3, 7, 8}));
    CinematicScript* script = CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
    uint32_t count = 0;
    const CinematicStatement* track0 = CinematicScriptGetTrack(script, 0, &count);
    EXPECT_EQ(1u, count);
    // Both tracks point into one array in script order: track 1's two statements are followed
    // directly by track 0's last one. This call also sets the count that the next line checks.
    EXPECT_EQ(track0, CinematicScriptGetTrack(script, 1, &count) + 2);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(2u, CinematicScriptGetTrackCount(script));
    float point[3];
    // Kind 9 gives only x and y, so z is asked from the terrain: 7 + 8 = 15. Kind 8 brings its own
    // z.
    ASSERT_TRUE(CinematicScriptGetPosition(script, 3, point));
    EXPECT_EQ((std::vector<float>{7, 8, 15}), std::vector<float>(point, point + 3));  // z from the terrain
    ASSERT_TRUE(CinematicScriptGetPosition(script, 4, point));
    EXPECT_EQ((std::vector<float>{1, 2, -3}), std::vector<float>(point, point + 3));
    CinematicScriptDestroy(script);
}

TEST_F(CinematicTest, BadScriptsStopWithOneLineAndKeepEarlierStatements) {
    // The length is passed because the bytes contain zeros, which would otherwise end the string
    // early.
    const std::string good("\x1C\x00\xDC\x05\x00\x00", 6);
    const std::string badText = std::string("\x22\x00\x00\x00\x00\x00", 6) + std::string("a\0\0\0\x01", 5);
    const std::string cases[] = {
        std::string("\x1C\x00\xDC\x05", 4),                  // time cut off
        std::string("\x02\x00", 2),                          // a kind without a definition
        std::string("\xFF\x00", 2),                          // a kind past the table
        badText,                                             // a string that is not a coded text
        std::string("\x22\x00\x00\x00\x00\x00\x05\x01", 8),  // a string without its terminator
    };
    for (const std::string& tail : cases) {
        // Whatever follows a bad statement is not read.
        const std::string bytes = std::string(1, '\0') + good + tail;
        // The count is taken per case, as the log keeps the errors of the cases before it.
        const size_t before = log.Count(LOG_ERROR);
        CinematicScript* script = CinematicScriptCreate(bytes.data(), uint32_t(bytes.size()));
        uint32_t count = 0;
        CinematicScriptGetTrack(script, 0, &count);
        // The statement ahead of the bad one stays usable, so a damaged tail costs only itself and
        // what follows it.
        EXPECT_EQ(1u, count) << tail.size();
        // Exactly one error for each script, however the tail is broken.
        EXPECT_EQ(before + 1, log.Count(LOG_ERROR)) << tail.size();
        CinematicScriptDestroy(script);
    }
    EXPECT_TRUE(log.Contains("Invalid cinematic script received"));
}

TEST_F(CinematicTest, CreationRegistersTheCueHandlerAndDestructionUndoesInOrder) {
    CCinematicWriter writer(false);
    // A voiced cue on token 5 and a fade of token 9 to 20 percent over 300 ms; both leave
    // something behind that the end has to undo.
    ASSERT_TRUE(writer.Statement(19, 0, 1, 0, {5, 77, 100}));
    ASSERT_TRUE(writer.Statement(37, 0, 1, 0, {9, 20, 300}));
    CinematicScript* script = CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
    // Registration happens when the script is made, before it is started or played.
    EXPECT_EQ((Lines{"handler 9F04894D", "value 302FD00D 1"}), Take());
    // Tokens numbered from 5 and sparsely: every bound character is restored.
    CinematicScriptBindCharacter(script, 5, 50, u"");
    CinematicScriptBindCharacter(script, 9, 90, u"");
    CinematicScriptStart(script);
    CinematicScriptPlayTrack(script, 1);
    // Drops the calls made by starting, so that the next list holds only the two cues.
    Take();
    CinematicScriptAdvance(script, 0.1f);
    // The lines name agents 50 and 90, not tokens 5 and 9: the binding is resolved when the action
    // runs. The sound plays at the agent's position.
    EXPECT_EQ((Lines{"play3d 12004 10 20 30", "lipsync 50", "fade 90 0.2 300"}), Take());
    CinematicScriptDestroy(script);
    // Lip sync ends first, then the sound is stopped over 500 ms, and only then is its handle
    // closed, since closing first would leave nothing to stop. Handle 512 is the 0x200 given by
    // the 3D op. Both characters fade back to full at once, and all five sound types return to
    // scale 1.
    EXPECT_EQ((Lines{"lipsync off 50", "stop 512 500", "close 512", "value 302FD00D 0",
                     "handler off 9F04894D", "fade 50 1 0", "fade 90 1 0", "post out 0", "scale 0 1 250",
                     "scale 1 1 250", "scale 2 1 250", "scale 3 1 250", "scale 4 1 250"}),
              Take());
}

// ---- Camera ----

// Two angle events on track 1: from the statement at 0 s to the one at 2 s.
CCinematicWriter AngleMove(int yaw1, int yaw2, uint32_t a3, uint32_t distance2 = 200) {
    // Arguments of kind 23 are distance, yaw and pitch in degrees, and flags. The flags sit on the
    // second statement because the event moved towards decides how the move is made.
    CCinematicWriter writer(false);
    writer.Statement(23, 0, 1, 0, {100, yaw1, 0, 0});
    writer.Statement(23, 0, 1, 2000, {distance2, yaw2, 0, a3});
    return writer;
}

TEST_F(CinematicTest, AngleMovesEaseAndTurnTheShortWayUnlessForced) {
    struct Case {
        CCinematicWriter writer;
        float distance, yaw;
    };
    const float deg = PI / 180;
    // Each case is read at 1 s of 2 s, so the fraction is 0.5. Linear gives 100 + 0.5 * 100 = 150,
    // cubing for ease in gives 112.5, and the 0.333 power for ease out about 179.4. From 170 to
    // -170 the short way is 20 degrees, with its middle at 180; the extra bit 0x02 forces the 340
    // degree way, with its middle at 0.
    const Case cases[] = {
        {AngleMove(0, 0, 0x20), 150, 0},
        {AngleMove(0, 0, 0x08), 112.5f, 0},                          // ease in: 1/8
        {AngleMove(0, 0, 0x10), 100 + 100 * powf(0.5f, 0.333f), 0},  // ease out
        {AngleMove(170, -170, 0x20, 100), 100, 180 * deg},           // through 180
        {AngleMove(170, -170, 0x22, 100), 100, 0},                   // forced the long way
        {AngleMove(0, 0, 0), 100, 0},                                // no interpolation: holds
    };
    for (const Case& c : cases) {
        CinematicScript* script = Play(c.writer);
        CinematicScriptAdvance(script, 1.0f);
        // Reads the interpolated angle itself, before a look-at point or the captured view enters
        // into it.
        const CinematicAngle angle = CinematicScriptGetAngle(script);
        EXPECT_NEAR(c.distance, angle.distance, 1e-3);
        EXPECT_NEAR(c.yaw, angle.yaw, 1e-4);
        CinematicScriptDestroy(script);
    }
}

TEST_F(CinematicTest, FieldOfViewOutsideItsRangeIsTheDefault) {
    struct Case {
        int degrees;
        float fov;
    };
    // 60 degrees is accepted and only converted to radians. 20 is too narrow, and -100 fits the
    // signed field but not the range, so both give the default.
    for (const Case& c :
         {Case{20, CINE_DEFAULT_FOV}, Case{60, 60 * PI / 180}, Case{-100, CINE_DEFAULT_FOV}}) {
        CCinematicWriter writer(false);
        ASSERT_TRUE(writer.Statement(25, 0, 1, 0, {c.degrees, 0}));
        CinematicScript* script = Play(writer);
        CinematicScriptAdvance(script, 0.5f);
        EXPECT_NEAR(c.fov, CinematicScriptGetFov(script), 1e-5) << c.degrees;
        float position[3], lookAt[3], fov = 0;
        uint32_t flags = 0;
        // The camera has to report the same field of view as the direct query, so the range check
        // can't be bypassed on this path.
        ASSERT_TRUE(CinematicScriptGetCamera(script, position, lookAt, &fov, &flags));
        EXPECT_NEAR(c.fov, fov, 1e-5);
        CinematicScriptDestroy(script);
    }
}

TEST_F(CinematicTest, CameraPositionMatchesADoublePrecisionOracle) {
    // The fixed seed makes each run use the same 200 moves, so a failure's index leads back to the
    // same case.
    std::mt19937 random(95);
    for (int i = 0; i < 200; ++i) {
        // Distances start at 1, as the check below divides by the distance.
        const int d1 = 1 + int(random() % 2000), d2 = 1 + int(random() % 2000);
        const int y1 = int(random() % 360) - 180, y2 = int(random() % 360) - 180;
        const int p1 = int(random() % 180) - 90, p2 = int(random() % 180) - 90;
        // At least 1 ms, because the fraction divides by the duration.
        const uint32_t ms = 1 + random() % 5000;
        // At most 0.999 of the duration, so the second event is not reached and the move is still
        // under way.
        const float at = float(random() % 1000) / 1000.0f * float(ms) / 1000.0f;
        CCinematicWriter writer(false);
        // Pitch travels as one byte, so a negative angle is written as its two's complement: -30
        // becomes 226.
        writer.Statement(23, 0, 1, 0, {d1, y1, p1 < 0 ? p1 + 256 : p1, 0});
        writer.Statement(23, 0, 1, ms, {d2, y2, p2 < 0 ? p2 + 256 : p2, 0x20});
        // Refers to position token 1 although the next statement defines it; tokens are looked up
        // when the camera is worked out, so the order in the script doesn't matter.
        writer.Statement(30, 0, 1, 0, {1, 0});
        writer.Statement(8, 0, 0, 0, {1, 10, -20, 30});
        CinematicScript* script = Play(writer);
        CinematicScriptAdvance(script, at);
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        ASSERT_TRUE(CinematicScriptGetCamera(script, position, lookAt, &fov, &flags));

        // The oracle: the short way round in double precision.
        const double r = 3.14159265358979323846 / 180;
        // Brings the second yaw within half a turn of the first. From 170 to -170 the difference
        // is 340, so -170 becomes 190 and the move covers 20 degrees. Pitch is interpolated as it
        // is, with no wrapping.
        double a = y1 * r, b = y2 * r;
        if (b - a > 3.14159265358979323846)
            b -= 2 * 3.14159265358979323846;
        else if (a - b > 3.14159265358979323846)
            b += 2 * 3.14159265358979323846;
        const double u = double(at) / (double(ms) / 1000);
        const double yaw = a + u * (b - a), pitch = (p1 + u * (p2 - p1)) * r, dist = d1 + u * (d2 - d1);
        // A positive pitch raises the camera, which lowers z because up is negative.
        const double expect[3] = {10 + cos(yaw) * cos(pitch) * dist, -20 + sin(yaw) * cos(pitch) * dist,
                                  30 - dist * sin(pitch)};
        // The error is judged relative to the distance, since float error grows with it: at 2000
        // units, 1e-5 allows 0.02.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expect[k] / dist, position[k] / dist, 1e-5) << i << " axis " << k;
        CinematicScriptDestroy(script);
    }
}

TEST_F(CinematicTest, LookAtFollowsTokensByKind) {
    struct Case {
        uint32_t kind;
        std::initializer_list<Testing::CineArg> args;
        float point[3];
        const char* line;  // logged instead, for an unbound token
    };
    // Token 4 is bound to agent 40 and token 2 is the point (1, 2, 3); token 6 is never defined. A
    // missing main token gives the origin, while a missing relative token still gives the point,
    // just not lowered.
    const Case cases[] = {
        {29, {4, 0}, {10, 20, 30 - 75}, nullptr},  // eye at 0.75 of the height
        {33, {4}, {10, 20, 30 - 75}, nullptr},
        {30, {2, 0}, {1, 2, 3}, nullptr},
        {31, {2, 0, 4}, {1, 2, 3 - 100}, nullptr},  // lowered by the full height
        {32, {0}, {0, 0, 0}, nullptr},
        {29, {6, 0}, {0, 0, 0}, "Character token 6 unavailable for resolution"},
        {30, {6, 0}, {0, 0, 0}, "Position token 6 unavailable for resolution"},
        {31, {2, 0, 6}, {1, 2, 3}, "Relative token 6 unavailable for resolution"},
    };
    for (const Case& c : cases) {
        CCinematicWriter writer(false);
        ASSERT_TRUE(writer.Statement(8, 0, 0, 0, {2, 1, 2, 3}));
        ASSERT_TRUE(writer.Statement(c.kind, 0, 1, 0, c.args));
        CinematicScript* script =
            CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
        // Bound before the track plays, so the statement at 0 s finds its character at the first
        // advance.
        CinematicScriptBindCharacter(script, 4, 40, u"");
        CinematicScriptStart(script);
        CinematicScriptPlayTrack(script, 1);
        CinematicScriptAdvance(script, 0.5f);
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        // An unresolved token is not a failure of the camera: the call succeeds and the problem
        // only goes to the log.
        ASSERT_TRUE(CinematicScriptGetCamera(script, position, lookAt, &fov, &flags));
        EXPECT_EQ(std::vector<float>(c.point, c.point + 3), std::vector<float>(lookAt, lookAt + 3)) << c.kind;
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        CinematicScriptDestroy(script);
    }
}

TEST_F(CinematicTest, NoGameViewOrNoDistanceKeepsTheCameraAndLogsOnce) {
    // Takes away the listener set in the constructor, so the capture at the script's start gets no
    // answer and no distance is known.
    sink.Forget(UI_MSG_CINEMATIC_GET_CAMERA);
    CCinematicWriter writer(false);
    ASSERT_TRUE(writer.Statement(28, 0, 1, 0, {}));
    CinematicScript* script = Play(writer);
    EXPECT_TRUE(log.Contains("no game view answered"));
    // The sevens are markers: a refused call must leave the caller's position as it was.
    float position[3] = {7, 7, 7}, lookAt[3], fov = 0;
    uint32_t flags = 0;
    // Counted after the start, which has already logged that no view answered. The camera is asked
    // on each frame, so two calls may add only one error.
    const size_t before = log.Count(LOG_ERROR);
    EXPECT_FALSE(CinematicScriptGetCamera(script, position, lookAt, &fov, &flags));
    EXPECT_FALSE(CinematicScriptGetCamera(script, position, lookAt, &fov, &flags));
    EXPECT_EQ(before + 1, log.Count(LOG_ERROR));
    EXPECT_TRUE(log.Contains("Cinematic Camera: mission=42"));
    EXPECT_EQ(7, position[0]);
    CinematicScriptDestroy(script);
}

// ---- Actions ----

TEST_F(CinematicTest, ActionsCallTheirModulesWithScaledArguments) {
    // One action with the calls and the message it must cause. A heardId of 0 means that no
    // message may be sent.
    struct Case {
        uint32_t kind;
        std::initializer_list<Testing::CineArg> args;
        Lines calls;
        uint32_t heardId;
        std::vector<uint32_t> heardWords;
    };
    // Messages are recorded as raw words, so an expected float is turned into its bit pattern for
    // an exact comparison.
    auto f = [](float value) {
        uint32_t word;
        memcpy(&word, &value, 4);
        return word;
    };
    // Times in ms reach the modules in seconds, except where the op takes ms itself, and
    // percentages are divided by 100, so 50 becomes 0.5. A colour index past the table, such as
    // 12, falls back to black. Actions on unbound token 6 are skipped, except that a sound loses
    // its place and plays plainly. A sound at 100 percent needs no volume call, while one at 50
    // does.
    const Case cases[] = {
        {10, {1500}, {}, UI_MSG_CINEMATIC_FADE_IN, {f(1.5f)}},
        {11, {500}, {}, UI_MSG_CINEMATIC_FADE, {f(0.5f), 0xFF000000, 7}},
        {12, {500, 3}, {}, UI_MSG_CINEMATIC_FADE, {f(0.5f), 0x23288CFF, 4}},
        {12, {500, 12}, {}, UI_MSG_CINEMATIC_FADE, {f(0.5f), 0xFF000000, 7}},
        {13, {2, 50, 100}, {"scale 3 0.5 100"}, 0, {}},
        {13, {4, 50, 100}, {}, 0, {}},   // no such category: skipped
        {13, {0, 101, 100}, {}, 0, {}},  // past full volume: skipped
        {14, {77, 100}, {"play 2001"}, 0, {}},
        {14, {0, 100}, {}, 0, {}},  // file 0 plays nothing
        {16, {77, 50}, {"play 2003", "volume 0.5"}, 0, {}},
        {15, {4, 77, 100}, {"play3d 2001 10 20 30"}, 0, {}},
        {18, {77, 100}, {"play 2004"}, 0, {}},
        {15, {6, 77, 100}, {"play 2001"}, 0, {}},  // unbound: plain
        {17, {2, 77, 100}, {"play3d 2001 1 2 3"}, 0, {}},
        {20, {1, 2, 500}, {"environment 1 2 0.5"}, 0, {}},
        {21, {10, 500}, {}, UI_MSG_CINEMATIC_EFFECT_A, {f(10 * 0.32f), f(0.5f)}},
        {22, {1, 50, 500}, {}, UI_MSG_CINEMATIC_EFFECT_B, {f(1), f(0.5f), f(0.5f)}},
        {37, {4, 50, 200}, {"fade 40 0.5 200"}, 0, {}},
        {37, {6, 50, 200}, {}, 0, {}},
        {44, {4, 1}, {"hands 40 1"}, 0, {}},
        {50, {4, 9}, {"animate 40 9 0 0"}, 0, {}},
        {53, {4, 9, 3}, {"animate 40 9 1 3"}, 0, {}},
        {54, {4}, {"animate end 40"}, 0, {}},
        {58, {4, 9}, {"overlay 40 9 1"}, 0, {}},
        {56, {4, 9}, {"overlay stop 40 9"}, 0, {}},
        {57, {4, 9, 25}, {"overlay weight 40 9 0.25"}, 0, {}},
        {82, {250}, {"post in 0.25"}, 0, {}},
        {83, {30}, {"bloom 0.3"}, 0, {}},
        {84, {30, 40}, {"blur 0.3 0.4"}, 0, {}},
        {85, {250}, {"post out 0.25"}, 0, {}},
        {86, {50, 20, 3}, {"color 0.5 288CFF 0.2"}, 0, {}},
        {86, {50, 20, 12}, {"color 0.5 000000 0.2"}, 0, {}},
        {89, {1}, {"terrain 1"}, 0, {}},
    };
    for (const Case& c : cases) {
        CCinematicWriter writer(false);
        ASSERT_TRUE(writer.Statement(8, 0, 0, 0, {2, 1, 2, 3}));
        ASSERT_TRUE(writer.Statement(c.kind, 0, 1, 100, c.args)) << c.kind;
        CinematicScript* script =
            CinematicScriptCreate(writer.Bytes().data(), uint32_t(writer.Bytes().size()));
        CinematicScriptBindCharacter(script, 4, 40, u"");
        CinematicScriptStart(script);
        CinematicScriptPlayTrack(script, 1);
        // Stops at 0.05 s, halfway to the action, so that whatever the start causes is recorded
        // now and thrown away by the next two lines. The second advance then reaches 0.1 s and
        // runs the action alone.
        CinematicScriptAdvance(script, 0.05f);
        Take();
        HeardAll();
        CinematicScriptAdvance(script, 0.05f);
        EXPECT_EQ(c.calls, Take()) << "kind " << c.kind;
        // Built as a full list and compared as a whole, so an unexpected message fails the case as
        // much as a missing one.
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> heard;
        if (c.heardId)
            heard.push_back({c.heardId, c.heardWords});
        EXPECT_EQ(heard, HeardAll()) << "kind " << c.kind;
        CinematicScriptDestroy(script);
    }
}

TEST_F(CinematicTest, SoundScaleIsUndoneAtTheEnd) {
    CCinematicWriter writer(false);
    // The last argument is a fade of 0 ms, so the scale takes effect at once.
    ASSERT_TRUE(writer.Statement(13, 0, 1, 0, {2, 50, 0}));
    CinematicScript* script = Play(writer);
    CinematicScriptAdvance(script, 0.1f);
    // Drops the line that set the scale, leaving only the restoring calls for the check.
    Take();
    CinematicScriptRestoreSound(script);
    const Lines restored = Take();
    // Ten lines are two for each of types 0 to 4, which puts type 3 at index 6. Its volume is the
    // 0.8 the table reported, not a value reduced by the 50 percent scale.
    ASSERT_EQ(10u, restored.size());
    EXPECT_EQ("type volume 3 0.8", restored[6]);
    CinematicScriptDestroy(script);
}

TEST_F(CinematicTest, TextsComeFromThePoolAndTheCueWaitsForTheNextCue) {
    CCinematicWriter writer(false);
    // The second argument is in whole seconds, so 3 is reported as 3000 ms, while the title below
    // gives its time in ms.
    ASSERT_TRUE(writer.Statement(34, 0, 1, 0, {kText, 3}));
    ASSERT_TRUE(writer.Statement(76, 0, 1, 0, {kText, u"\x0106", 2500}));
    // Carries two texts for one character: the first is shown at once and the second is held back
    // until the sound reaches its cue.
    ASSERT_TRUE(writer.Statement(41, 0, 1, 0, {4, kText, u"\x0107"}));
    CinematicScript* script = Play(writer);
    // The character's name is bound after the track is set playing but before the first advance;
    // it appears in the text because it is looked up when the line is shown.
    CinematicScriptBindCharacter(script, 4, 40, u"\x0108");
    HeardAll();
    CinematicScriptAdvance(script, 0.1f);
    // A copy, since the sink is cleared further down while these entries are still the record of
    // the first round.
    const std::vector<Testing::FrameMsgHeard> heard = sink.Heard();
    ASSERT_EQ(3u, heard.size());
    EXPECT_EQ(kText, heard[0].text);
    EXPECT_EQ(3000u, heard[0].words[0]);
    EXPECT_EQ(u"\x0105|\x0106", heard[1].text);
    EXPECT_EQ(10000u, heard[2].words[0]);
    EXPECT_NE(std::u16string::npos, heard[2].text.find(u"\x0108"));
    sink.Clear();
    // Stands in for the sound system reaching a cue in the voice file. Only now may the second
    // text appear, with a full 10000 ms of its own.
    CinematicScriptOnSoundCue(nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_NE(std::u16string::npos, sink.Heard()[0].text.find(u"\x0107"));
    EXPECT_EQ(10000u, sink.Heard()[0].words[0]);
    CinematicScriptDestroy(script);
}

TEST_F(CinematicTest, KeyGroupsRepeatInTimeOrderAndAreCapped) {
    // The writer is made with true, so that statements carry keys; without keys no group could be
    // named.
    CCinematicWriter writer(true);
    ASSERT_TRUE(writer.Statement(10, 5, 1, 100, {1000}));
    // Repeats everything under key 5 three times, and each round counts from the moment the repeat
    // runs, which gives the 0.2 s spacing.
    ASSERT_TRUE(writer.Statement(90, 5, 1, 200, {3}));
    ASSERT_TRUE(writer.Statement(1, 0, 1, 250, {0}));
    CinematicScript* script = Play(writer);
    HeardAll();
    // Played at 0.1 s, then the group again at 0.2 + 0.1, 0.4 + 0.1 and 0.6 + 0.1 s.
    for (int step = 0; step < 10; ++step)
        CinematicScriptAdvance(script, 0.1f);
    // One original and three repeats make four, the last at 0.7 s, well inside the 1 s that is
    // played.
    uint32_t fades = 0;
    for (const auto& heard : HeardAll())
        fades += heard.first == UI_MSG_CINEMATIC_FADE_IN;
    EXPECT_EQ(4u, fades);
    // The schedule must run dry, because an end that waits for pending actions would otherwise
    // never come.
    EXPECT_EQ(0u, CinematicScriptGetPendingCount(script));
    CinematicScriptDestroy(script);

    // Two repeats in one group double at every level: the schedule stops at its cap.
    CCinematicWriter doubling(true);
    // Each of the two runs the other again along with itself, so without a cap the count would
    // grow past any limit within one advance.
    ASSERT_TRUE(doubling.Statement(90, 5, 1, 0, {255}));
    ASSERT_TRUE(doubling.Statement(90, 5, 1, 0, {255}));
    script = Play(doubling);
    CinematicScriptAdvance(script, 1.0f);
    // Dropped repeats are gone for good and don't stay counted as pending.
    EXPECT_EQ(0u, CinematicScriptGetPendingCount(script));
    EXPECT_TRUE(log.Contains("repeated actions; the rest are dropped"));
    CinematicScriptDestroy(script);
}

// ---- Client ----

TEST_F(CinematicTest, ChunksBuildOneScriptThatStartsOnlyWhenTold) {
    CCinematicWriter writer(false);
    // Only its size is used, as the bound of the loop below, which writes 335 statements.
    std::string bytes(2347, '\0');
    for (size_t i = 0; i + 7 <= bytes.size(); i += 7)
        writer.Statement(28, 0, 1, 0, {});
    // Fills up to exactly 2348 bytes; the padding is cut to what is still needed, so the last
    // round can't overshoot.
    while (writer.Bytes().size() < 2348)
        writer.Raw(std::string("\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10)
                       .substr(0, 2348 - writer.Bytes().size()));
    ASSERT_EQ(2348u, writer.Bytes().size());
    const std::vector<std::string> chunks = writer.Chunks();
    // 2348 = 1024 + 1024 + 300, so two chunks are full and the last is a partial one.
    ASSERT_EQ((std::vector<size_t>{1024, 1024, 300}),
              (std::vector<size_t>{chunks[0].size(), chunks[1].size(), chunks[2].size()}));
    for (const std::string& chunk : chunks)
        ASSERT_TRUE(Deliver({260, chunk.size(), uintptr_t(chunk.data())}));
    // The bytes stay buffered until the empty chunk arrives; after it the count is back to 0
    // because the script has taken over.
    EXPECT_EQ(2348u, CinematicCliGetDataBytes());
    ASSERT_TRUE(Deliver({260, 0, uintptr_t("")}));
    // A loaded script counts as playing even before its start message, which is why the skip count
    // is tried next.
    EXPECT_TRUE(CinematicCliIsPlaying());
    EXPECT_EQ(0u, CinematicCliGetDataBytes());
    ASSERT_TRUE(Deliver({255, 1, 3}));  // not started: no count
    EXPECT_TRUE(HeardIds().empty());
    Take();
    ASSERT_TRUE(Deliver({259}));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_BEGIN}), HeardIds());
    const Lines started = Take();
    ASSERT_GE(started.size(), 3u);
    // Only the last three lines are compared, as making and starting the script records its own
    // calls ahead of them.
    EXPECT_EQ((Lines{"map off", "av begin", "downloads off"}), Lines(started.end() - 3, started.end()));
    // The same message as before the start is now passed on to the interface, with its two numbers
    // unchanged.
    ASSERT_TRUE(Deliver({255, 1, 3}));
    EXPECT_EQ((std::vector<Words>{{1, 3}}), [&] {
        std::vector<Words> words;
        for (const auto& heard : HeardAll())
            words.push_back(heard.second);
        return words;
    }());
}

TEST_F(CinematicTest, BeginEmptyWithNoSkipAndReplacement) {
    // Begins a scene with no streamed script, and the argument 1 also tells the interface that it
    // can't be skipped. No separate start message is needed.
    ASSERT_TRUE(Deliver({257, 1}));
    EXPECT_EQ((std::vector<HeardWords>{{UI_MSG_CINEMATIC_BEGIN, {0}}, {UI_MSG_CINEMATIC_NO_SKIP, {0}}}), [&] {
        std::vector<HeardWords> all;
        for (const auto& heard : HeardAll())
            if (heard.first != UI_MSG_CINEMATIC_GET_CAMERA)
                all.push_back(heard);
        return all;
    }());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "downloads off"));
    Take();
    // A new script replaces the running one: logged, ended with its message.
    CCinematicWriter writer(false);
    writer.Statement(28, 0, 1, 0, {});
    // Closing the new stream is what ends the running scene, so END is heard, but no BEGIN yet:
    // the new script still waits for its start.
    Stream(writer);
    EXPECT_TRUE(log.Contains("Cinematic already running (map #42)"));
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_END}), HeardIds());
    EXPECT_TRUE(CinematicCliIsPlaying());
}

TEST_F(CinematicTest, EndWhenDoneWaitsForTheLastPendingAction) {
    CCinematicWriter writer(false);
    // The action at 12 s is what keeps the scene alive after the server asks for an end. It is
    // written before the earlier camera statement, so the time and not the place in the script
    // decides.
    ASSERT_TRUE(writer.Statement(1, 0, 1, 12000, {0}));
    ASSERT_TRUE(writer.Statement(23, 0, 1, 0, {100, 0, 0, 0}));
    Stream(writer);
    ASSERT_TRUE(Deliver({259}));
    ASSERT_TRUE(Deliver({256, 1}));
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    CinematicCliUpdate(3.0f, position, lookAt, &fov, &flags);
    EXPECT_NEAR(100, position[0], 1e-3);
    // Asks the client to end when nothing is pending, unlike message 254, which doesn't wait.
    ASSERT_TRUE(Deliver({261}));
    HeardAll();
    Take();
    // 3 + 8 = 11 s, still short of the action at 12 s, so the scene must go on; the next second
    // reaches it and ends the scene in the same update.
    CinematicCliUpdate(8.0f, position, lookAt, &fov, &flags);
    EXPECT_EQ(0u, flags & 1);
    EXPECT_TRUE(CinematicCliIsPlaying());
    CinematicCliUpdate(1.0f, position, lookAt, &fov, &flags);
    EXPECT_EQ(1u, flags & 1);
    EXPECT_FALSE(CinematicCliIsPlaying());
    EXPECT_EQ((std::vector<uint32_t>{UI_MSG_CINEMATIC_END}), HeardIds());
    const Lines ended = Take();
    ASSERT_FALSE(ended.empty());
    // The map comes back first and downloads resume last, after the rest of the scene is undone.
    EXPECT_EQ("map on", ended.front());
    EXPECT_EQ("downloads on", ended.back());
    // Reset with nothing playing, and after a fresh start: no end message.
    ASSERT_TRUE(Deliver({257, 0}));
    HeardAll();
    // A reset drops the scene silently, unlike a normal end, which tells the interface.
    CinematicCliReset();
    EXPECT_FALSE(CinematicCliIsPlaying());
    EXPECT_TRUE(HeardIds().empty());
}

TEST_F(CinematicTest, SkipVoteOnlyWithAScriptAndMessagesWithoutOneAreRefused) {
    // With no script there is nothing to vote on, so no message goes out.
    CinematicCliRequestSkip();
    EXPECT_TRUE(SentWords().empty());
    // Playing a track, binding a character, starting and ending when done each need a script;
    // without one the client refuses the message.
    for (const std::vector<uintptr_t>& message :
         std::vector<std::vector<uintptr_t>>{{256, 1}, {258, 1, 2, uintptr_t(u"")}, {259}, {261}})
        ExpectRefused(message);
    // A stop with nothing playing is accepted, in contrast to the messages above.
    ASSERT_TRUE(Deliver({254}));
    // An empty scene is enough to make the vote and the binding valid.
    ASSERT_TRUE(Deliver({257, 0}));
    ExpectRefused({258, 1, 2, uintptr_t(u"a")});  // not a coded text
    CinematicCliRequestSkip();
    EXPECT_EQ((std::vector<Words>{{99}}), SentWords());
    // The same kind of message as the refused one, now with a well-formed coded name, goes
    // through.
    ASSERT_TRUE(Deliver({258, 4, 40, uintptr_t(u"\x0105")}));
}

}  // namespace

}  // namespace CinematicTestLocal
