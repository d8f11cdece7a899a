// The compass: its layout and coordinates, the command ring's band and sectors, the command
// selection by keys, clicks and drops, and the canvas's lines, pings and flags, over the real
// character client fed through its receivers and the recording back end.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvItem.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Game/Compass/Tests/CompassMapFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/GrProbe.h"
#include "Testing/TempArchive.h"

#include <squish.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace CompassTestLocal {

namespace {

// ---- Layout and coordinates ----

TEST(CompassGeometryTest, LayoutKeepsTheDiscAtTheTopAndTheMeasureAtOneToOnePointOne) {
    struct Row {
        float w, h;
        GrRect disc;
        float a;
    };
    const Row rows[] = {
        {200, 220, {0, 20, 200, 220}, 200},   // measured proportions: a square of side W
        {100, 220, {0, 120, 200, 220}, 100},  // narrower: H / 1.1 wide, W high
        {300, 220, {0, 20, 200, 220}, 200},   // wider: the height decides
    };
    for (const Row& r : rows) {
        const CompassLayout l = CompassGetLayout(r.w, r.h);
        EXPECT_FLOAT_EQ(r.disc.x0, l.disc.x0);
        EXPECT_FLOAT_EQ(r.disc.y0, l.disc.y0);
        EXPECT_FLOAT_EQ(r.disc.x1, l.disc.x1);
        EXPECT_FLOAT_EQ(r.disc.y1, l.disc.y1);
        EXPECT_FLOAT_EQ(r.a, l.discSize.x);
    }
    struct Measure {
        float w, h, ow, oh;
    };
    const Measure measures[] = {{200, 110, 100, 110}, {100, 330, 100, 110}, {100, 110, 100, 110}};
    for (const Measure& m : measures) {
        const Vec2 out = CompassMeasure(m.w, m.h);
        EXPECT_NEAR(m.ow, out.x, 1e-4) << m.w << " x " << m.h;
        EXPECT_NEAR(m.oh, out.y, 1e-4) << m.w << " x " << m.h;
    }
}

TEST(CompassGeometryTest, ProjectionAndItsInverseAgreeTurnedAndNorthUp) {
    const Vec2 c = {1000, -500};
    for (const Vec2 u : {Vec2{0, 1}, Vec2{1, 0}, Vec2{0.6f, -0.8f}}) {
        for (const Vec2 p : {Vec2{1000, -500}, Vec2{3000, 1000}, Vec2{-2000, -4000}}) {
            Vec2 disc;
            CompassProject(p, c, u, COMPASS_RIM, 256, 256, false, &disc);
            const Vec2 back = CompassDiscToWorld(disc, 256, 256, c, u);
            EXPECT_NEAR(p.x, back.x, 0.05f);
            EXPECT_NEAR(p.y, back.y, 0.05f);
        }
    }
    // North up: the world's +x is the compass's right, +y its top; 4500 units reach the rim.
    Vec2 disc;
    EXPECT_TRUE(CompassProject({4500, 0}, {0, 0}, {0, 1}, COMPASS_RIM, 256, 256, false, &disc));
    EXPECT_FLOAT_EQ(256 * (0.5f + COMPASS_RIM), disc.x);
    EXPECT_FLOAT_EQ(128, disc.y);
    // Looking along +x puts +x at the top.
    CompassProject({4500, 0}, {0, 0}, {1, 0}, COMPASS_RIM, 256, 256, false, &disc);
    EXPECT_NEAR(128, disc.x, 1e-3);
    EXPECT_FLOAT_EQ(256 * (0.5f + COMPASS_RIM), disc.y);
    // Outside points clamp onto the circle of the radius (by the fast inverse square root).
    EXPECT_FALSE(CompassProject({9000, 0}, {0, 0}, {0, 1}, COMPASS_INNER, 256, 256, true, &disc));
    EXPECT_NEAR(256 * (0.5f + COMPASS_INNER), disc.x, 0.5f);
    EXPECT_FLOAT_EQ(128, disc.y);
}

TEST(CompassGeometryTest, KnotsQuantiseBy96HalfAwayFromZero) {
    const struct {
        float x;
        int32_t q;
    } rows[] = {{0, 0}, {47.9f, 0}, {48, 1}, {-48, -1}, {-47.9f, 0}, {144, 2}, {-144, -2}, {96 * 300, 300}};
    for (const auto& r : rows)
        EXPECT_EQ(r.q, CompassQuantise({r.x, -r.x}).x) << r.x;
}

// ---- The ring's band and sectors ----

// A point of the 256-wide square at radius r (disc units) and cosine c, lower half.
Vec2 BandPoint(float r, float c) {
    const float s = -std::sqrt(std::max(0.0f, 1 - c * c));
    return {(0.5f + r * c) * 256, (0.5f + r * s) * 256};
}

TEST(CompassControlGeometryTest, BandAndSectorsHitOnlyInsideTheirOpenBounds) {
    const float mid = 27.0f / 64;
    const struct {
        Vec2 p;
        uint32_t sector;
    } rows[] = {
        {BandPoint(mid, -0.4f), 0},
        {BandPoint(mid, -0.1f), 1},
        {BandPoint(mid, 0.2f), 2},
        {BandPoint(mid, 0.5f), 3},
        {BandPoint(mid, 0.75f), 4},
        {BandPoint(mid, -0.6f), COMPASS_NO_COMMAND},         // left of the party button
        {BandPoint(mid, 0.95f), COMPASS_NO_COMMAND},         // right of the clear button
        {BandPoint(22.5f / 64, -0.1f), COMPASS_NO_COMMAND},  // inside the band's inner radius
        {BandPoint(31.5f / 64, -0.1f), COMPASS_NO_COMMAND},  // outside its outer radius
        {{128 - 0.1f * 256 * mid, 128 + 0.99f * 256 * mid}, COMPASS_NO_COMMAND},  // the upper half
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.sector, CompassBandSector(r.p, 256, 256)) << r.p.x << ", " << r.p.y;
    // The band's own radii are open: exactly 23/64 and 31/64 are outside.
    EXPECT_FALSE(CompassInBand({128, 128 - 23 * 4}, 256, 256));
    EXPECT_TRUE(CompassInBand({128, 128 - 23 * 4 - 0.5f}, 256, 256));
    EXPECT_FALSE(CompassInBand({128, 128 - 31 * 4}, 256, 256));
    EXPECT_TRUE(CompassInBand({128, 128 - 31 * 4 + 0.5f}, 256, 256));
    // A sector bound itself hits nothing (the cosine -0.251113 straight down the band's middle).
    const float c = -0.251113f, r = 27.0f / 64;
    const Vec2 onBound = {128 + 256 * r * c, 128 - 256 * r * std::sqrt(1 - c * c)};
    const float nx = onBound.x / 256 - 0.5f, ny = onBound.y / 256 - 0.5f;
    if (nx / std::sqrt(nx * nx + ny * ny) == c) {
        EXPECT_EQ(COMPASS_NO_COMMAND, CompassBandSector(onBound, 256, 256));
    }
}

TEST(CompassControlGeometryTest, ButtonRectanglesScaleWithTheWidth) {
    const GrRect slot2 = CompassButtonRect(2, 512);
    EXPECT_FLOAT_EQ(2 * (53 + 64), slot2.x0);
    EXPECT_FLOAT_EQ(-2, slot2.y0);
    EXPECT_FLOAT_EQ(2 * (117 + 64), slot2.x1);
    EXPECT_FLOAT_EQ(126, slot2.y1);
    const GrRect clear = CompassButtonRect(4, 256);
    EXPECT_FLOAT_EQ(165, clear.x0);
    EXPECT_FLOAT_EQ(78, clear.y1);
}

// ---- The frame over the character client ----

struct CharState : CharTest::CharWorld {
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using CharWorld::Controlled;
    using CharWorld::log;
    using CharWorld::MissionMap;
    using CharWorld::Sent;
};

constexpr AgentId COMPASS_ME = 40;
constexpr uint32_t PLAYER = 7;
constexpr AgentId HERO_AGENT = 60;  // heroes 1.. are agents 60, 61, ...

CharHeroData HeroData(uint32_t hero) {
    CharHeroData data{};
    data.hero = hero;
    data.level = 10;
    data.profession = 2;
    return data;
}

class CompassTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_char = std::make_unique<CharState>();
        m_char->Start();
        m_char->Controlled(COMPASS_ME, PLAYER, 1000, 1000);
    }
    void TearDown() override {
        if (m_compass)
            FrameDestroy(m_compass);
        // The world's flags outlive the compass that confirmed them.
        for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
            AvFlagClear(flag);
        m_char->Stop();
        m_char.reset();
        UiTest::TearDown();
    }
    void Heroes(uint32_t count) {
        for (uint32_t h = 1; h <= count; ++h) {
            ASSERT_TRUE(CharCliHeroDataAdd(HeroData(h), 0));
            ASSERT_TRUE(CharCliHeroActivate(h, HERO_AGENT + h - 1, 0, 0));
        }
    }
    // A compass 256 wide: the disc {0, 25.6, 256, 281.6}, the buttons' square {0, 0, 256, 256}.
    HFrame Make() {
        m_compass = Control(CompassFrameProc, 0, {0, 0, 256, 281.6f});
        Tick();
        return m_compass;
    }
    void Prepare(uint32_t ms) {
        TimeContextAdvance(ms);
        float seconds = float(ms) / 1000;
        Send(m_compass, FRAME_MSG_PREPARE, &seconds);
    }
    void Mouse(uint32_t msg, const Vec2& p) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        mouse.x = p.x;
        mouse.y = p.y;
        Send(m_compass, msg, &mouse);
    }
    void Drop(const Vec2& p, uint32_t doubleClick = 0) {
        int32_t accept = 0;
        FrameDragTargetMsg msg = {p.x, p.y, 0, nullptr, &accept, 0, doubleClick};
        Send(m_compass, FRAME_MSG_DROP, &msg);
    }
    void Key(uint32_t command) { SendValue(m_compass, COMPASS_MSG_COMMAND_KEY, command); }
    void Timer() {
        FrameTimerMsg timer = {0, 0.2f};
        Send(m_compass, FRAME_MSG_TIMER, &timer);
    }
    // The messages sent since the last call: {id, words after the id}.
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& words : SentWords())
            ids.push_back(words[0]);
        return ids;
    }
    void HeroFlag(uint32_t hero, float x, float y) {
        ASSERT_TRUE(CharCliHeroCommandMoveToPoint(HERO_AGENT + hero - 1, {x, y, 0, 0}));
    }
    // A point of the disc in frame pixels from disc units (north up, centre at the controlled agent).
    static Vec2 DiscPoint(float nx, float ny) { return {(nx + 0.5f) * 256, 25.6f + (ny + 0.5f) * 256}; }
    static Vec2 Button(float c) { return BandPoint(27.0f / 64, c); }

    std::unique_ptr<CharState> m_char;
    HFrame m_compass = 0;
};

TEST_F(CompassTest, ControlsOnlyOutsideOutpostsForAPartyToCommand) {
    Make();
    EXPECT_EQ(nullptr, CompassGetControls(m_compass)) << "no heroes, not a leader";
    EXPECT_NE(nullptr, CompassGetCanvas(m_compass));
    Heroes(2);
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_ADDED, nullptr, nullptr);
    Tick();
    ASSERT_NE(nullptr, CompassGetControls(m_compass));
    // Two heroes: the hero 3 button is unusable (image 23) and resolves as unavailable.
    CompassAIControl* controls = CompassGetControls(m_compass);
    EXPECT_EQ(23u, CompassAIControlSlotImage(controls, m_compass, 3));
    EXPECT_EQ(0u, CompassAIControlSlotImage(controls, m_compass, 0));
    bool unavailable = false, clear = false;
    EXPECT_EQ(3u, CompassAIControlResolve(controls, m_compass, Button(0.5f), &unavailable, &clear));
    EXPECT_TRUE(unavailable);
    EXPECT_EQ(26u, CompassAIControlClearImage(controls, m_compass)) << "nothing placed";
    // Moving from an available button onto an unavailable one keeps the first highlighted.
    CompassAIControlHover(controls, m_compass, Button(-0.1f));
    CompassAIControlHover(controls, m_compass, Button(0.5f));
    EXPECT_EQ(1u, CompassAIControlHoveredSlot(controls));
    EXPECT_EQ(5u, CompassAIControlSlotImage(controls, m_compass, 1));
    // The clear sector hits only with a placed flag.
    CompassAIControlHitSlot(controls, m_compass, Button(0.75f), &clear);
    EXPECT_FALSE(clear);
    HeroFlag(1, 1500, 1500);
    CompassAIControlHitSlot(controls, m_compass, Button(0.75f), &clear);
    EXPECT_TRUE(clear);
    EXPECT_EQ(13u, CompassAIControlSlotImage(controls, m_compass, 1)) << "hovered and placed";
    EXPECT_EQ(24u, CompassAIControlClearImage(controls, m_compass));
    // In an outpost nothing is available.
    CharState::MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    EXPECT_FALSE(CompassCommandAvailable(0));
    EXPECT_EQ(20u, CompassAIControlSlotImage(controls, m_compass, 0));
}

TEST_F(CompassTest, TooltipsNameTheButtonsAndForgetAHeroThatLeft) {
    Heroes(2);
    Make();
    CompassAIControl* controls = CompassGetControls(m_compass);
    ASSERT_NE(nullptr, controls);
    const struct {
        float c;
        uint32_t kind;
    } rows[] = {{-0.4f, 2}, {-0.1f, 4}, {0.2f, 5}};
    for (const auto& r : rows) {
        CompassAIControlHover(controls, m_compass, Button(r.c));
        CompassAIControlTooltip(controls, m_compass);
        EXPECT_EQ(r.kind, CompassAIControlTooltipKind(controls)) << r.c;
        EXPECT_TRUE(FrameHasTooltip(m_compass));
    }
    HeroFlag(2, 0, 0);
    CompassAIControlTooltip(controls, m_compass);
    EXPECT_EQ(1u, CompassAIControlTooltipKind(controls)) << "placed";
    // Hero 2 leaves while hovered: no name to show, the hover goes.
    ASSERT_TRUE(CharCliHeroDeactivate(HERO_AGENT + 1));
    CharCliHeroCommandMoveToPoint(HERO_AGENT, {INFINITY, INFINITY, 0, 0});
    CompassAIControlTooltip(controls, m_compass);
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassAIControlHoveredSlot(controls));
    EXPECT_FALSE(FrameHasTooltip(m_compass));
    EXPECT_EQ(0u, CompassCommandGetHeroAgent(2));
}

TEST_F(CompassTest, CommandKeysSelectOnTheTimerAndClearOnADoublePress) {
    Heroes(3);
    Make();
    // Once: armed, selected when timer 0 fires; the flag hangs on the cursor at the next update.
    Key(2);
    EXPECT_EQ(2u, CompassGetArmed(m_compass));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    Timer();
    EXPECT_EQ(2u, CompassGetSelected(m_compass));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetArmed(m_compass));
    // The selected key again (after its timer): deselected.
    Key(2);
    Timer();
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    // Twice within the timer on a placed flag: cleared, nothing selected.
    HeroFlag(3, 100, 200);
    m_char->Sent();
    Key(3);
    Key(3);
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetArmed(m_compass));
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(26u, sent[0][0]);
    EXPECT_EQ(HERO_AGENT + 2, sent[0][1]);
    EXPECT_TRUE(std::isinf(std::bit_cast<float>(sent[0][2])));
    // 8 cancels a selection; an unavailable command (hero 4) does nothing.
    Key(1);
    Timer();
    EXPECT_EQ(1u, CompassGetSelected(m_compass));
    Key(8);
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    Key(4);
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetArmed(m_compass));
}

TEST_F(CompassTest, DropsFollowTheRulesInOrder) {
    Heroes(2);
    Make();
    HeroFlag(1, 500, 500);
    m_char->Sent();
    // A button drop selects, the same button again deselects.
    Drop(Button(0.2f));
    EXPECT_EQ(2u, CompassGetSelected(m_compass));
    Drop(Button(0.2f));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    // Dropping the selected flag on the disc sends it at the world point under it.
    Drop(Button(-0.1f));
    ASSERT_EQ(1u, CompassGetSelected(m_compass));
    Drop(DiscPoint(0.1f, 0.2f));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(26u, sent[0][0]);
    EXPECT_EQ(HERO_AGENT, sent[0][1]);
    // Without a view agent the canvas reads points about (0, 0) with up (1, 0).
    EXPECT_NEAR(0.2f * COMPASS_WORLD_PER_DISC, std::bit_cast<float>(sent[0][2]), 0.5f);
    EXPECT_NEAR(-0.1f * COMPASS_WORLD_PER_DISC, std::bit_cast<float>(sent[0][3]), 0.5f);
    // A double click while a flag hangs on the cursor clears every placed flag (only those).
    Drop(Button(-0.4f));
    ASSERT_EQ(0u, CompassGetSelected(m_compass));
    Drop(DiscPoint(0, 0), 1);
    sent = SentWords();
    ASSERT_EQ(1u, sent.size()) << "only hero 1's flag is placed";
    EXPECT_EQ(HERO_AGENT, sent[0][1]);
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
    // An unavailable button drops the selection.
    Drop(Button(-0.4f));
    Drop(Button(0.5f));
    EXPECT_EQ(COMPASS_NO_COMMAND, CompassGetSelected(m_compass));
}

TEST_F(CompassTest, ClearAllSendsRemovalsOnlyForPlacedFlagsAndOnlyOnExplorableMaps) {
    Heroes(3);
    Make();
    HeroFlag(2, 10, 10);
    ASSERT_TRUE(CharCliRecvPartyTarget({20, 20, 0, 0}));
    m_char->Sent();
    SendValue(m_compass, COMPASS_MSG_CLEAR_ALL, 0);
    const auto sent = SentWords();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(27u, sent[0][0]);
    EXPECT_EQ(26u, sent[1][0]);
    EXPECT_EQ(HERO_AGENT + 1, sent[1][1]);
    // World point placing: nothing without a selection; on an outpost nothing is sent.
    Vec2 world = {300, 400};
    Send(m_compass, COMPASS_MSG_PLACE_AT_WORLD, &world);
    EXPECT_TRUE(SentIds().empty());
    Drop(Button(-0.4f));
    CharState::MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    Send(m_compass, COMPASS_MSG_PLACE_AT_WORLD, &world);
    EXPECT_TRUE(SentIds().empty());
}

TEST_F(CompassTest, FlagMessagesShowIconsOfTheFirstSevenHeroesOnly) {
    Heroes(2);
    HeroFlag(2, 700, 700);  // placed before the compass: shown at creation
    Make();
    CompassCanvas* canvas = CompassGetCanvas(m_compass);
    EXPECT_EQ(2, CompassCanvasFlagIconImage(canvas, 2));
    EXPECT_EQ(-1, CompassCanvasFlagIconImage(canvas, 1));
    CompassCanvasOnFlagChanged(canvas, HERO_AGENT, {100, 100, 0, 0}, true);
    EXPECT_EQ(5, CompassCanvasFlagIconImage(canvas, 1)) << "highlighted hero 1";
    CompassCanvasOnFlagChanged(canvas, HERO_AGENT, {200, 100, 0, 0}, false);
    EXPECT_EQ(5, CompassCanvasFlagIconImage(canvas, 1)) << "an icon keeps its image";
    // A half-infinite point is ignored, (inf, inf, 0) removes, an unknown hero is ignored.
    CompassCanvasOnFlagChanged(canvas, HERO_AGENT, {INFINITY, 5, 0, 0}, false);
    EXPECT_EQ(5, CompassCanvasFlagIconImage(canvas, 1));
    CompassCanvasOnFlagChanged(canvas, HERO_AGENT, {INFINITY, INFINITY, 0, 0}, false);
    EXPECT_EQ(-1, CompassCanvasFlagIconImage(canvas, 1));
    CompassCanvasOnFlagChanged(canvas, 999, {1, 1, 0, 0}, false);
    EXPECT_EQ(2u, CompassCanvasGetState(canvas).flagIcons + 1) << "only hero 2's icon";
    // The party flag through the client's message.
    ASSERT_TRUE(CharCliRecvPartyTarget({20, 20, 0, 0}));
    EXPECT_EQ(0, CompassCanvasFlagIconImage(canvas, 0));
}

// The server's confirmations stand the flags in the world too (the hero's flag number is its place
// among the heroes), removals take them away; flags already placed when the compass is made only
// get their icons.
TEST_F(CompassTest, ConfirmedFlagsStandInTheWorldAndRemovalsTakeThemAway) {
    Heroes(2);
    HeroFlag(2, 700, 700);
    Make();
    EXPECT_FALSE(AvFlagIsPlaced(2)) << "shown at creation without a world flag";
    ASSERT_TRUE(CharCliRecvPartyTarget({20, 20, 0, 0}));
    HeroFlag(2, 710, 700);
    EXPECT_TRUE(AvFlagIsPlaced(0));
    EXPECT_TRUE(AvFlagIsPlaced(2));
    EXPECT_FALSE(AvFlagIsPlaced(1));
    // Half a removal changes nothing; a whole one takes only its own flag.
    HeroFlag(2, INFINITY, 5);
    EXPECT_TRUE(AvFlagIsPlaced(2));
    HeroFlag(2, INFINITY, INFINITY);
    EXPECT_FALSE(AvFlagIsPlaced(2));
    EXPECT_EQ(-1, CompassCanvasFlagIconImage(CompassGetCanvas(m_compass), 2));
    EXPECT_TRUE(AvFlagIsPlaced(0));
    ASSERT_TRUE(CharCliRecvPartyTarget({INFINITY, INFINITY, 0, 0}));
    EXPECT_FALSE(AvFlagIsPlaced(0));
}

TEST_F(CompassTest, ADrawnLineGoesOutQuantisedEvery250MsAndAClickPings) {
    Make();
    Prepare(0);
    m_char->Sent();
    CompassCanvas* canvas = CompassGetCanvas(m_compass);
    // A click without moving: one knot goes, and a red ping shows instead of a line.
    Mouse(FRAME_MSG_MOUSE_DOWN, DiscPoint(0.1f, 0));
    Mouse(FRAME_MSG_MOUSE_UP, DiscPoint(0.1f, 0));
    EXPECT_EQ(1u, CompassCanvasGetState(canvas).pings);
    EXPECT_EQ(0u, CompassCanvasGetState(canvas).strokes);
    Prepare(250);
    auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(43u, sent[0][0]);
    EXPECT_EQ(7u, sent[0][1]) << "own stroke ids start at 7";
    EXPECT_EQ(1u, sent[0][2]);
    // Without a view agent: about (0, 0) with up (1, 0), so the disc's right is the world's -y.
    const CharDrawKnot knot = CompassQuantise({0, -0.1f * COMPASS_WORLD_PER_DISC});
    EXPECT_EQ(-12, knot.y);
    EXPECT_EQ((uint32_t(knot.y) << 16) | (uint32_t(knot.x) & 0xFFFF), sent[0][3]);
    // A line: moves faster than 25 ms move the last knot; slower ones add knots.
    Mouse(FRAME_MSG_MOUSE_DOWN, DiscPoint(0, 0));
    TimeContextAdvance(10);
    Mouse(FRAME_MSG_MOUSE_MOVE, DiscPoint(0.05f, 0));
    TArray<Vec4> knots;
    ASSERT_TRUE(CompassCanvasGetStroke(canvas, 0, 6, &knots));
    EXPECT_EQ(2u, knots.Count());
    for (uint32_t i = 1; i <= 20; ++i) {
        TimeContextAdvance(30);
        Mouse(FRAME_MSG_MOUSE_MOVE, DiscPoint(0.05f + 0.01f * float(i), -0.01f * float(i)));
    }
    // No new line while knots wait.
    Mouse(FRAME_MSG_MOUSE_UP, DiscPoint(0.25f, -0.2f));
    Mouse(FRAME_MSG_MOUSE_DOWN, DiscPoint(-0.1f, 0));
    EXPECT_FALSE(CompassCanvasGetState(canvas).drawing);
    ASSERT_TRUE(CompassCanvasGetStroke(canvas, 0, 6, &knots));
    EXPECT_EQ(22u, knots.Count());
    Prepare(250);
    sent = SentWords();
    // 22 pending knots (the first, 20 moves, the release) go in order, 16 a message.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(16u, sent[0][2]);
    EXPECT_EQ(6u, sent[1][2]);
    EXPECT_EQ(6u, sent[0][1]);
    for (const auto& words : sent)
        EXPECT_EQ(19u, words.size()) << "76 bytes whatever the count";
    // The line draws as one stroke: 2 (4P - 3) vertices and 24 (P - 1) indices.
    Prepare(16);
    const CompassCanvasState state = CompassCanvasGetState(canvas);
    EXPECT_EQ(1u, state.drawnStrokes);
    EXPECT_EQ(22u, state.points);
    EXPECT_EQ(2u * (4 * 22 - 3), CompassCanvasRibbonVertices(canvas).Count());
    EXPECT_EQ(24u * 21, CompassCanvasRibbonIndices(canvas).Count());
    // Knots expire after 5 s; the stroke then goes and its id returns to the free ids.
    Prepare(5100);
    EXPECT_EQ(0u, CompassCanvasGetState(canvas).strokes);
}

TEST_F(CompassTest, RemoteLinesAppearKnotByKnotAndSenderZeroIsIgnored) {
    Make();
    Prepare(0);
    CompassCanvas* canvas = CompassGetCanvas(m_compass);
    const CharDrawKnot knots[3] = {{10, 10}, {12, 11}, {14, 10}};
    const CharDrawNotice notice = {2, 5, 3, knots};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &notice, nullptr);
    TArray<Vec4> got;
    ASSERT_TRUE(CompassCanvasGetStroke(canvas, 2, 5, &got));
    ASSERT_EQ(3u, got.Count());
    const uint32_t now = TimeGetMs();
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(float(now + 25 * (i + 1)), got[i].x);
        EXPECT_EQ(96.0f * float(knots[i].x), got[i].z);
    }
    // Sender 0 names own lines: ignored. A one-knot new line pings.
    const CharDrawNotice own = {0, 7, 3, knots};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &own, nullptr);
    EXPECT_FALSE(CompassCanvasGetStroke(canvas, 0, 7, &got));
    const CharDrawNotice one = {3, 1, 1, knots};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &one, nullptr);
    EXPECT_EQ(1u, CompassCanvasGetState(canvas).pings);
    // 10 ms later the first knot is 40% in (intensity 1 - 15/25); the others still wait.
    Prepare(10);
    const auto& ribbon = CompassCanvasRibbonVertices(canvas);
    ASSERT_EQ(2u * (4 * 3 - 3), ribbon.Count());
    EXPECT_EQ(uint32_t(std::floor(255 * (1 - 15.0f / 25))), ribbon[0].color >> 24);
    EXPECT_EQ(0u, ribbon[ribbon.Count() - 1].color >> 24);
}

TEST_F(CompassTest, TheServersEchoOfAnOwnLineShowsNoSecondLine) {
    Make();
    Prepare(0);
    m_char->Sent();
    CompassCanvas* canvas = CompassGetCanvas(m_compass);
    Mouse(FRAME_MSG_MOUSE_DOWN, DiscPoint(0, 0));
    for (uint32_t i = 1; i <= 4; ++i) {
        TimeContextAdvance(30);
        Mouse(FRAME_MSG_MOUSE_MOVE, DiscPoint(0.05f * float(i), 0));
    }
    Mouse(FRAME_MSG_MOUSE_UP, DiscPoint(0.2f, 0));
    Prepare(250);
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    // The server hands the line back under the drawer's key in the party (a party of one).
    const uint32_t stroke = sent[0][1], count = sent[0][2];
    std::vector<CharDrawKnot> knots;
    for (uint32_t i = 0; i < count; ++i)
        knots.push_back({int32_t(int16_t(sent[0][3 + i] & 0xFFFF)), int32_t(int16_t(sent[0][3 + i] >> 16))});
    const CharDrawNotice echo = {1, stroke, count, knots.data()};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &echo, nullptr);
    TArray<Vec4> got;
    EXPECT_FALSE(CompassCanvasGetStroke(canvas, 1, stroke, &got));
    EXPECT_EQ(1u, CompassCanvasGetState(canvas).strokes);
    // Another member's line with the same stroke id still shows.
    knots[0].x += 1;
    const CharDrawNotice other = {2, stroke, count, knots.data()};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &other, nullptr);
    EXPECT_TRUE(CompassCanvasGetStroke(canvas, 2, stroke, &got));
}

TEST_F(CompassTest, PingsCapAtEightAndLastThreeSeconds) {
    Make();
    Prepare(0);
    CompassCanvas* canvas = CompassGetCanvas(m_compass);
    for (int i = 0; i < 10; ++i) {
        const uint32_t words[3] = {uint32_t(i), 0, 0xFF00FF00};
        FrameBroadcastMsg(UI_MSG_COMPASS_POINT, words, nullptr);
    }
    EXPECT_EQ(8u, CompassCanvasGetState(canvas).pings);
    Prepare(2900);
    EXPECT_EQ(8u, CompassCanvasGetState(canvas).pings);
    Prepare(200);
    EXPECT_EQ(0u, CompassCanvasGetState(canvas).pings);
}

// The ribbon against a plain double-precision Catmull-Rom of the same three points.
TEST(CompassRibbonTest, ThreeKnotRibbonMatchesAPlainCatmullRom) {
    const Vec2 p[3] = {{60, 100}, {128, 140}, {190, 90}};
    const float intensity[3] = {1, 0.5f, 0.25f};
    TArray<CompassRibbonVertex> vertices;
    TArray<uint16_t> indices;
    CompassBuildRibbon(p, intensity, 3, 0xFFFFFFFF, 256, 256, &vertices, &indices);
    ASSERT_EQ(2u * (4 * 3 - 3), vertices.Count());
    ASSERT_EQ(24u * 2, indices.Count());
    struct D {
        double x, y;
    };
    uint32_t pair = 0;
    D previous = {0, 0};
    auto check = [&](D at, D t, double v, uint32_t alpha) {
        const double len = std::sqrt(t.x * t.x + t.y * t.y);
        t = {t.x / len, t.y / len};
        if (t.x * previous.x + t.y * previous.y < 0)
            t = {-t.x, -t.y};
        previous = t;
        const CompassRibbonVertex& a = vertices[2 * pair];
        const CompassRibbonVertex& b = vertices[2 * pair + 1];
        EXPECT_NEAR(at.x + 1.92 * t.y, a.x, 1e-3) << pair;
        EXPECT_NEAR(at.y - 1.92 * t.x, a.y, 1e-3) << pair;
        EXPECT_NEAR(at.x - 1.92 * t.y, b.x, 1e-3) << pair;
        EXPECT_NEAR(at.y + 1.92 * t.x, b.y, 1e-3) << pair;
        EXPECT_EQ(0.0f, a.u);
        EXPECT_EQ(0.5f, b.u);
        EXPECT_EQ(float(v), a.v) << pair;
        EXPECT_EQ(alpha, a.color >> 24) << pair;
        ++pair;
    };
    for (int i = 0; i < 3; ++i) {
        const D P0 = {p[i ? i - 1 : 0].x, p[i ? i - 1 : 0].y}, P1 = {p[i].x, p[i].y};
        const D P2 = {p[i < 2 ? i + 1 : i].x, p[i < 2 ? i + 1 : i].y};
        const D P3 = i + 2 < 3 ? D{p[i + 2].x, p[i + 2].y} : P2;
        const D a = {0.5 * (-P0.x + 3 * P1.x - 3 * P2.x + P3.x), 0.5 * (-P0.y + 3 * P1.y - 3 * P2.y + P3.y)};
        const D b = {P0.x - 2.5 * P1.x + 2 * P2.x - 0.5 * P3.x, P0.y - 2.5 * P1.y + 2 * P2.y - 0.5 * P3.y};
        const D c = {0.5 * (P2.x - P0.x), 0.5 * (P2.y - P0.y)};
        const uint32_t alpha = uint32_t(std::floor(255 * intensity[i]));
        check(P1, c, i == 0 ? 0 : i == 2 ? 0.5 : 0.25, alpha);
        if (i == 2)
            break;
        for (double t : {0.25, 0.5, 0.75}) {
            const D at = {((a.x * t + b.x) * t + c.x) * t + P1.x, ((a.y * t + b.y) * t + c.y) * t + P1.y};
            const D tan = {(3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y};
            check(at, tan, 0.25, alpha);
        }
    }
    // Each pair after the first joins the previous one by two triangles.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}),
              std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
}

// ---- Markers, dots and the quest target ----

TEST(CompassMarkerRulesTest, AlphaFadesTowardsTheCentreAndBrightensTowardsTheRim) {
    const struct {
        float g;
        bool hovered;
        uint32_t alpha;
    } rows[] = {
        {0, false, 0},           {0.05f, false, 77},  {0.1015625f, false, 158}, {0.2f, false, 158},
        {0.328125f, false, 158}, {0.35f, false, 167}, {0.40625f, false, 191},   {0.5f, false, 191},
        {0, true, 255},          {0.5f, true, 255},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.alpha, CompassMarkerAlpha(r.g, r.hovered)) << r.g;
}

TEST(CompassDotTest, AgentsAtTheRangeGetADotAndOnlyADotCarriesTheHighlight) {
    // Group 1 halves the colour, group 4 takes the right half of the texture.
    TArray<AgentId> groups[COMPASS_DOT_GROUPS];
    std::vector<Vec2> positions[COMPASS_DOT_GROUPS];
    const float edge = std::sqrt(0.1650390625f) / 0.000090277776f;
    groups[0].Add(11), positions[0].push_back({edge, 0});
    groups[0].Add(12), positions[0].push_back({edge * 1.001f, 0});
    groups[3].Add(13), positions[3].push_back({0, -100});
    const Vec2* ptrs[COMPASS_DOT_GROUPS];
    for (uint32_t g = 0; g < COMPASS_DOT_GROUPS; ++g)
        ptrs[g] = positions[g].data();
    const uint32_t colors[3] = {0xFF80C040, 0xFF80C040, 0xFF204060};
    TArray<AgentId> agents;
    TArray<CompassRibbonVertex> vertices;
    Vec2 highlight;
    CompassBuildDots(groups, ptrs, {0, 0}, {0, 1}, {0, 25.6f, 256, 281.6f}, 12, &agents, &vertices, colors,
                     &highlight);
    ASSERT_EQ((std::vector<AgentId>{11, 13}), std::vector<AgentId>(agents.begin(), agents.end()));
    ASSERT_EQ(8u, vertices.Count());
    EXPECT_EQ(0xFF406020u, vertices[0].color) << "halved";
    EXPECT_EQ(0.0f, vertices[0].u);
    EXPECT_EQ(0.5f, vertices[4].u) << "the right half";
    EXPECT_TRUE(std::isinf(highlight.x)) << "the target beyond the range has no dot, so no highlight";
    float u0 = -1;
    CompassBuildDots(groups, ptrs, {0, 0}, {0, 1}, {0, 25.6f, 256, 281.6f}, 13, &agents, &vertices, colors,
                     &highlight, &u0);
    EXPECT_NEAR(128, highlight.x, 1e-3);
    EXPECT_NEAR(25.6f + 128 - 100 * 0.000090277776f * 256, highlight.y, 1e-3);
    EXPECT_EQ(0.5f, u0) << "the highlight takes the right half, as its dot does";
    CompassBuildDots(groups, ptrs, {0, 0}, {0, 1}, {0, 25.6f, 256, 281.6f}, 11, &agents, &vertices, colors,
                     &highlight, &u0);
    EXPECT_EQ(0.0f, u0) << "and the left half for a dot of the left";
}

TEST_F(CompassTest, MarkersArePickedByTheirRulesAndADropPutsTheFlagOnOne) {
    Heroes(1);
    // Markers 5 and 6 at one place, 7 beside them but not for the compass (flags bit 1 clear).
    ASSERT_TRUE(CharCliRecvMarker(5, {900, 300, 2, 0}, 0, 2, 0, u"Well"));
    ASSERT_TRUE(CharCliRecvMarker(6, {900, 300, 2, 0}, 0, 2, 0, u"Shrine"));
    ASSERT_TRUE(CharCliRecvMarker(7, {905, 300, 0, 0}, 0, 0, 0, u"Hidden"));
    Make();
    Prepare(16);
    CompassMarker* markers = CompassGetMarkers(m_compass);
    ASSERT_NE(nullptr, markers);
    EXPECT_FALSE(CompassMarkerIsVisible(markers, 7));
    // The compass centre is (0, 0) here (no followed agent) and north is up.
    Vec2 at;
    ASSERT_TRUE(
        CompassProject({900, 300}, {0, 0}, CompassGetUp(m_compass), COMPASS_RIM, 256, 256, false, &at));
    const Vec2 frame = {at.x, at.y + 25.6f};
    Vec2 pixel;
    EXPECT_EQ(5u, CompassMarkerHitTest(markers, {frame.x + 3, frame.y}, &pixel)) << "ties keep the lower id";
    EXPECT_NEAR(frame.x, pixel.x, 1e-3);
    EXPECT_EQ(6u, CompassMarkerFindAt(markers, {900, 300})) << "ties take the higher id";
    EXPECT_EQ(0u, CompassMarkerHitTest(markers, {frame.x + 256 * 0.05f, frame.y}, &pixel)) << "past 3/64";
    // The dragged flag dropped on the marker goes exactly to it, plane included.
    Drop(Button(-0.1f));
    ASSERT_EQ(1u, CompassGetSelected(m_compass));
    m_char->Sent();
    Drop(frame);
    const auto sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(26u, sent[0][0]);
    EXPECT_EQ(900.0f, std::bit_cast<float>(sent[0][2]));
    EXPECT_EQ(300.0f, std::bit_cast<float>(sent[0][3]));
    EXPECT_EQ(2u, sent[0][4]);
    // The server's answer shows the flag highlighted: it lies on a visible marker.
    ASSERT_TRUE(CharCliHeroCommandMoveToPoint(HERO_AGENT, {900, 300, 2, 0}));
    EXPECT_EQ(5, CompassCanvasFlagIconImage(CompassGetCanvas(m_compass), 1));
}

TEST_F(CompassTest, QuestTargetFollowsTheActiveQuestWithABurstThatEnds) {
    Make();
    CompassTarget* targets = CompassGetTargets(m_compass);
    ASSERT_NE(nullptr, targets);
    ASSERT_TRUE(CharCliRecvChallenge(31, {2000, 0, 0, 0}, 0, 0, u"Quest", u"", u"", 0));
    CharCliQuestSetActive(31);
    EXPECT_EQ(31u, CompassTargetGetQuestId(targets));
    const HFrame burst = FrameGetChild(m_compass, 0);
    ASSERT_NE(0u, burst);
    // Inside the range the mark spins and pulses between 0.8 and 1.2.
    Prepare(1000);
    CompassTargetState state = CompassTargetGetState(targets);
    EXPECT_TRUE(state.quest);
    EXPECT_FALSE(state.questOutside);
    EXPECT_NEAR(6.2831853f - 6.2831853f / 16, state.spin, 1e-4);
    EXPECT_NEAR(1 + 0.2f * std::sin(8 * state.spin), state.questPulse, 1e-5);
    // The burst lives one second.
    float seconds = 0.6f;
    Send(burst, FRAME_MSG_PREPARE, &seconds);
    EXPECT_TRUE(FrameIsValid(burst));
    Send(burst, FRAME_MSG_PREPARE, &seconds);
    FrameRunQueuedDeletes();
    EXPECT_FALSE(FrameIsValid(burst) && !FrameIsDestroying(burst));
    // Another quest's update is ignored while this one is active.
    const uint32_t other[7] = {32, std::bit_cast<uint32_t>(100.0f), std::bit_cast<uint32_t>(100.0f), 0, 0, 0,
                               0};
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CHANGED, other, nullptr);
    EXPECT_EQ(31u, CompassTargetGetQuestId(targets));
    // Moved beyond the range: the arrow on the rim, pulsing between 1.4 and 1.6.
    const uint32_t far[7] = {31, std::bit_cast<uint32_t>(9000.0f), std::bit_cast<uint32_t>(0.0f), 0, 0, 0, 0};
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CHANGED, far, nullptr);
    Prepare(16);
    state = CompassTargetGetState(targets);
    EXPECT_TRUE(state.questOutside);
    EXPECT_NEAR(1.5f + 0.1f * std::sin(12 * state.spin), state.questPulse, 1e-5);
    // Cleared.
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CLEARED, nullptr, nullptr);
    EXPECT_FALSE(CompassTargetGetState(targets).quest);
}

// The burst's two groups sit on transforms of their own about the burst's centre: the inner one
// turns one way, the outer one the other way and 1.65 times as large; both swell, then shrink.
TEST_F(CompassTest, QuestBurstTurnsItsTwoGroupsApartAboutItsCentre) {
    Make();
    ASSERT_TRUE(CharCliRecvChallenge(31, {2000, 0, 0, 0}, 0, 0, u"Quest", u"", u"", 0));
    CharCliQuestSetActive(31);
    const HFrame burst = FrameGetChild(m_compass, 0);
    ASSERT_NE(0u, burst);
    const HGrModel model = CompassQuestEffectGetModel(burst);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(nullptr, CompassQuestEffectGetModel(m_compass));
    Prepare(16);
    FrameLayoutRun();
    // Where a group's transform puts the burst's centre and the quad's corner (1, 0).
    struct Placed {
        Vec3 centre;
        float extent, angle;
    };
    auto placed = [&](uint32_t group) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelGetTransform(model, 1 + group);
        const GrMatrix m = *GrTransformGet(GR_TRANSFORM_WORLD);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        Vec3 centre, corner;
        GrMatrixTransformPoint(m, &centre, {0, 0, 0});
        GrMatrixTransformPoint(m, &corner, {1, 0, 0});
        const float dx = corner.x - centre.x, dy = corner.y - centre.y;
        return Placed{centre, std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx)};
    };
    const float pi = 3.14159265f;
    float extent[2] = {}, t = 0;
    for (float seconds : {0.25f, 0.25f, 0.25f}) {
        Send(burst, FRAME_MSG_PREPARE, &seconds);
        t += seconds;
        ASSERT_TRUE(FrameIsValid(burst));
        const Rect screen = FrameGetClientScreenRect(burst);
        const Placed inner = placed(0), outer = placed(1);
        for (const Placed& p : {inner, outer}) {
            EXPECT_NEAR(screen.x0 + 32.5f, p.centre.x, 1e-3);
            EXPECT_NEAR(screen.y0 + 32.5f, p.centre.y, 1e-3);
        }
        EXPECT_NEAR(1.65f * inner.extent, outer.extent, 1e-3);
        EXPECT_NEAR(std::remainder(-0.9f * pi * t - inner.angle, 2 * pi), 0, 1e-4) << t;
        EXPECT_NEAR(std::remainder(1.5f * pi * t - outer.angle, 2 * pi), 0, 1e-4) << t;
        if (t == 0.25f)
            extent[0] = inner.extent;
        if (t == 0.75f)
            extent[1] = inner.extent;
    }
    EXPECT_GT(extent[0], 65 * 0.1f) << "swollen from almost nothing by a quarter second";
    EXPECT_LT(extent[1], extent[0]) << "shrinking again after half a second";
}

// ---- The minimap ----

using CompassTesting::MAP_CELLS_X;
using CompassTesting::MAP_CELLS_Y;
using CompassTesting::MAP_WORLD;

// Quoted for the shell.
std::string MapHex(uint32_t rgb) {
    char text[16];
    snprintf(text, sizeof(text), "'#%06X'", rgb & 0xFFFFFF);
    return text;
}

class CompassMapTest : public CompassTest {
protected:
    void SetUp() override {
        CompassTest::SetUp();
        m_map = std::make_unique<CompassTesting::MapScope>(Vec2{0, 0});
        // Chunks (0, 0), (1, 0) and (0, 1) as DDS DXT1 with a coloured quadrant and a diagonal;
        // (1, 1) has no file and shows the fill.
        const Coord2u keys[3] = {{0, 0}, {1, 0}, {0, 1}};
        for (uint32_t i = 0; i < 3; ++i) {
            const std::string dds = GmMapViewTesting::MakePicture(
                "-size 512x512 xc:" + MapHex(0x305070 + 0x402000 * i) + " -fill " +
                    MapHex(0xE0C040 - 0x203000 * i) +
                    " -draw 'rectangle 0,0 255,255' -fill '#20E0E0' -draw 'line 0,511 511,0'" +
                    " -define dds:compression=dxt1 -define dds:mipmaps=0",
                "dds");
            ASSERT_EQ(128u + 128 * 128 * 8, dds.size()) << "ImageMagick's convert is needed";
            const ConstFileName name = ConstWorldMapGetChunkFile(MAP_WORLD, keys[i]);
            ASSERT_NE(nullptr, name);
            m_archive.Put(ExtractArchiveFileId(name), dds);
            std::vector<uint8_t> rgba(512 * 512 * 4);
            squish::DecompressImage(rgba.data(), 512, 512, dds.data() + 128, squish::kDxt1);
            m_chunks[keys[i].y * 2 + keys[i].x] = rgba;
        }
    }
    void TearDown() override {
        m_map.reset();
        CompassTest::TearDown();
    }
    static Vec2 CellCentre(float x, float y) { return {x * 96 + 48, MAP_CELLS_Y * 96 - y * 96 - 48}; }
    // Every cell of the window decodes as the chunk pixel it stands for (or the transparent fill).
    void ExpectWindowMatchesChunks(const CompassMap* map) {
        uint32_t size;
        const uint8_t* blocks = CompassMapBlocks(map, &size);
        std::vector<uint8_t> texture(size_t(size) * size * 4);
        squish::DecompressImage(texture.data(), int(size), int(size), blocks, squish::kDxt1);
        const CompassMapStats stats = CompassMapGetStats(map);
        uint32_t wrong = 0, fromChunks = 0;
        for (int32_t y = stats.window[1]; y < stats.window[3]; ++y) {
            for (int32_t x = stats.window[0]; x < stats.window[2]; ++x) {
                const uint32_t tx = uint32_t(((x % int32_t(size)) + int32_t(size)) % int32_t(size));
                const uint32_t ty = uint32_t(((y % int32_t(size)) + int32_t(size)) % int32_t(size));
                const uint8_t* got = &texture[(size_t(ty) * size + tx) * 4];
                uint8_t want[4] = {0, 0, 0, 0};
                if (x >= 0 && y >= 0 && x < int32_t(MAP_CELLS_X) && y < int32_t(MAP_CELLS_Y)) {
                    const uint32_t px = 400 + uint32_t(x), py = 400 + uint32_t(y);
                    const uint32_t key = (py / 512) * 2 + px / 512;
                    if (m_chunks.count(key)) {
                        std::memcpy(want, &m_chunks[key][(size_t(py % 512) * 512 + px % 512) * 4], 4);
                        ++fromChunks;
                    }
                }
                wrong += std::memcmp(got, want, 4) != 0 && !(got[3] == 0 && want[3] == 0);
            }
        }
        EXPECT_EQ(0u, wrong);
        EXPECT_GT(fromChunks, 0u);
    }

    std::unique_ptr<CompassTesting::MapScope> m_map;
    Testing::TempArchive m_archive;
    std::map<uint32_t, std::vector<uint8_t>> m_chunks;
};

TEST_F(CompassMapTest, TextureHoldsTheChunksCellsAfterMovesAndAJump) {
    ASSERT_TRUE(m_archive.Ok());
    CompassMap* map = CompassMapCreate({0, 0, 256, 256});
    CompassMapUpdate(map, CellCentre(60, 60), {0, 1});
    CompassMapStats stats = CompassMapGetStats(map);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 128, 128}), std::vector<int32_t>(stats.window, stats.window + 4));
    EXPECT_EQ(1u, stats.textures);
    ExpectWindowMatchesChunks(map);
    // Within the margin nothing changes and no texture is made.
    CompassMapUpdate(map, CellCentre(62, 61), {0.6f, 0.8f});
    EXPECT_EQ(1u, CompassMapGetStats(map).textures);
    // A step across a boundary refills one 32-cell strip, wrapping round the texture.
    CompassMapUpdate(map, CellCentre(100, 60), {0, 1});
    stats = CompassMapGetStats(map);
    EXPECT_EQ((std::vector<int32_t>{32, 0, 160, 128}), std::vector<int32_t>(stats.window, stats.window + 4));
    EXPECT_EQ(2u, stats.textures);
    ExpectWindowMatchesChunks(map);
    // A jump past the old window fills the whole new one; past the map's corner the fill shows.
    CompassMapUpdate(map, CellCentre(190, 170), {0, 1});
    stats = CompassMapGetStats(map);
    EXPECT_EQ((std::vector<int32_t>{128, 96, 256, 224}),
              std::vector<int32_t>(stats.window, stats.window + 4));
    ExpectWindowMatchesChunks(map);
    // Back again: the four cached chunks answer without loading (three files and the missing one).
    const uint32_t loads = stats.chunkLoads;
    EXPECT_LE(loads, 4u);
    CompassMapUpdate(map, CellCentre(20, 20), {0, 1});
    EXPECT_EQ(loads, CompassMapGetStats(map).chunkLoads);
    ExpectWindowMatchesChunks(map);
    CompassMapFree(map);
}

TEST_F(CompassMapTest, ChunksOfAnotherFormatAreConvertedAndOfAnotherSizeShowTheFill) {
    ASSERT_TRUE(m_archive.Ok());
    const ConstFileName bmp = ConstWorldMapGetChunkFile(MAP_WORLD, {0, 0});
    m_archive.Put(ExtractArchiveFileId(bmp),
                  GmMapViewTesting::MakePicture("-size 512x512 xc:" + MapHex(0xC08040)));
    const ConstFileName small = ConstWorldMapGetChunkFile(MAP_WORLD, {1, 0});
    m_archive.Put(ExtractArchiveFileId(small),
                  GmMapViewTesting::MakePicture("-size 256x256 xc:" + MapHex(0x40C080)));
    m_char->log.Clear();
    CompassMap* map = CompassMapCreate({0, 0, 256, 256});
    CompassMapUpdate(map, CellCentre(60, 60), {0, 1});
    EXPECT_TRUE(m_char->log.Contains("Converting world minimap texture to DXT1."));
    EXPECT_TRUE(m_char->log.Contains("not 512 x 512"));
    uint32_t size;
    const uint8_t* blocks = CompassMapBlocks(map, &size);
    std::vector<uint8_t> texture(size_t(size) * size * 4);
    squish::DecompressImage(texture.data(), int(size), int(size), blocks, squish::kDxt1);
    // Cell (0, 0) is pixel (400, 400) of the converted chunk: #C08040 within DXT1's steps.
    const uint8_t* converted = &texture[0];
    EXPECT_NEAR(0xC0, converted[0], 8);
    EXPECT_NEAR(0x80, converted[1], 8);
    EXPECT_NEAR(0x40, converted[2], 8);
    // Cell (112, 0) is pixel (512, 400): the wrong-sized chunk, so the transparent fill.
    EXPECT_EQ(0, texture[(112) * 4 + 3]);
    CompassMapFree(map);
}

// Markers on the explored grid: one on an unexplored block is hidden but keeps its slot and icon
// (only the icon's 32 x 32 cell is copied, its neighbours' cells stay empty) and shows once its
// block is reported explored; one always shown shows regardless; blocks beyond the grid's either
// edge count as unexplored.
TEST_F(CompassMapTest, MarkersShowAsTheirBlocksAreExploredAndKeepTheirIconCells) {
    ASSERT_TRUE(m_archive.Ok());
    const uint32_t icon = 70001;
    m_archive.Put(icon, GmMapViewTesting::MakePicture("-size 64x64 xc:" + MapHex(0xC02020)));
    // Cell (410.5, 410.5) of the world map: block (12, 12) of a grid of 32 x 32 blocks.
    const float x = 10 * 96 + 48, y = MAP_CELLS_Y * 96 - 10 * 96 - 48;
    ASSERT_TRUE(CharCliRecvMapBegin({32, 32}, 0));
    ASSERT_TRUE(CharCliRecvMarker(5, {x, y, 0, 0}, 0, 2, icon, u"Unexplored"));
    ASSERT_TRUE(CharCliRecvMarker(6, {x, y, 0, 0}, 0, 3, 0, u"Always"));
    ASSERT_TRUE(CharCliRecvMarker(7, {70000, y, 0, 0}, 0, 2, 0, u"Past the grid's right"));
    ASSERT_TRUE(CharCliRecvMarker(8, {-50000, y, 0, 0}, 0, 2, 0, u"Left of the grid"));
    Make();
    Prepare(16);
    CompassMarker* markers = CompassGetMarkers(m_compass);
    ASSERT_NE(nullptr, markers);
    const struct {
        uint32_t marker;
        bool before, after;
    } rows[] = {{5, false, true}, {6, true, true}, {7, false, false}, {8, false, false}};
    for (const auto& r : rows)
        EXPECT_EQ(r.before, CompassMarkerIsVisible(markers, r.marker)) << r.marker;
    const HGrTexture page = CompassMarkerPageTexture(markers, 0);
    ASSERT_NE(nullptr, page);
    Coord2u dims{};
    const uint8_t* pixels = Testing::TextureLevelBits(page, 0, &dims);
    ASSERT_NE(nullptr, pixels);
    ASSERT_EQ(128u, dims.x);
    // ARGB words: the alpha byte last; cells are 32 x 32 pixels, four to a row.
    auto alpha = [&](uint32_t x, uint32_t y) { return pixels[(size_t(y) * dims.x + x) * 4 + 3]; };
    EXPECT_EQ(255, alpha(16, 16)) << "marker 5's cell (slot 0)";
    EXPECT_EQ(255, alpha(31, 31));
    EXPECT_EQ(0, alpha(48, 16)) << "slot 1's cell, beside it";
    EXPECT_EQ(0, alpha(16, 48)) << "slot 4's cell, below it";
    EXPECT_EQ(nullptr, CompassMarkerPageTexture(markers, 1));
    // The server reports cell (12, 12) explored: its block and the ones around it.
    ASSERT_TRUE(CharCliRecvMapCell({12, 12}));
    for (const auto& r : rows)
        EXPECT_EQ(r.after, CompassMarkerIsVisible(markers, r.marker)) << r.marker;
}

// A map with a picture of its own shows it over the map's cells; the cells of the window that lie
// past the map's edge show the fill, not the picture again.
TEST_F(CompassMapTest, AMapsOwnPictureStopsAtTheMapsEdge) {
    ASSERT_TRUE(m_archive.Ok());
    constexpr uint32_t PICTURE = 0x7FFE0A11;
    m_archive.Put(PICTURE,
                  GmMapViewTesting::MakePicture("-size 64x64 xc:" + MapHex(0xC02020) +
                                                    " -define dds:compression=dxt1 -define dds:mipmaps=0",
                                                "dds"));
    m_archive.Remove(9153);
    m_map.reset();
    m_map = std::make_unique<CompassTesting::MapScope>(Vec2{0, 0}, PICTURE);
    CompassMap* map = CompassMapCreate({0, 0, 256, 256});
    CompassMapUpdate(map, CellCentre(20, 20), {0, 1});
    const CompassMapStats stats = CompassMapGetStats(map);
    ASSERT_LT(stats.window[0], 0) << "the window reaches past the map's left edge";
    uint32_t size;
    const uint8_t* blocks = CompassMapBlocks(map, &size);
    std::vector<uint8_t> texture(size_t(size) * size * 4);
    squish::DecompressImage(texture.data(), int(size), int(size), blocks, squish::kDxt1);
    auto cell = [&](int32_t x, int32_t y) {
        const uint32_t tx = uint32_t(((x % int32_t(size)) + int32_t(size)) % int32_t(size));
        const uint32_t ty = uint32_t(((y % int32_t(size)) + int32_t(size)) % int32_t(size));
        return &texture[(size_t(ty) * size + tx) * 4];
    };
    EXPECT_NEAR(0xC0, cell(10, 10)[0], 8);
    EXPECT_EQ(255, cell(10, 10)[3]) << "inside the map: the picture";
    EXPECT_EQ(0, cell(-10, 10)[3]) << "left of the map: the fill";
    EXPECT_EQ(0, cell(10, -10)[3]) << "above the map: the fill";
    CompassMapFree(map);
}

// The fill picture serves only with power-of-two sides of at least 4; anything else, and a missing
// file, leaves the one transparent block. Chunk (1, 1) has no file, so cell (150, 150) shows the fill.
TEST_F(CompassMapTest, TheFillPictureServesOnlyWithPowerOfTwoSidesOfAtLeastFour) {
    ASSERT_TRUE(m_archive.Ok());
    const struct {
        const char* size;
        bool shows;
    } rows[] = {{"8x8", true},  {"4x16", true},   {"2x2", false},
                {"4x2", false}, {"12x12", false}, {nullptr, false}};
    for (const auto& r : rows) {
        const char* name = r.size ? r.size : "none";
        if (r.size)
            m_archive.Put(9153, GmMapViewTesting::MakePicture(std::string("-size ") + r.size +
                                                              " xc:" + MapHex(0x2080E0)));
        else
            m_archive.Remove(9153);
        CompassMap* map = CompassMapCreate({0, 0, 256, 256});
        CompassMapUpdate(map, CellCentre(150, 150), {0, 1});
        uint32_t size;
        const uint8_t* blocks = CompassMapBlocks(map, &size);
        std::vector<uint8_t> texture(size_t(size) * size * 4);
        squish::DecompressImage(texture.data(), int(size), int(size), blocks, squish::kDxt1);
        const uint8_t* cell = &texture[(size_t(150 % size) * size + 150 % size) * 4];
        if (r.shows) {
            EXPECT_NEAR(0x20, cell[0], 8) << name;
            EXPECT_NEAR(0x80, cell[1], 8) << name;
            EXPECT_NEAR(0xE0, cell[2], 8) << name;
            EXPECT_EQ(255, cell[3]) << name;
        } else {
            EXPECT_EQ(0, cell[3]) << name;
        }
        CompassMapFree(map);
    }
}

}  // namespace

}  // namespace CompassTestLocal
