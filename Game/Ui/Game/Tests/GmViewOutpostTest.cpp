// The game view in the local server's outpost over real sockets on 127.0.0.1: party markers over
// the leaders of other players' parties, the walk that leaves only with the view's own frames, and
// a frame's preparation over the outpost's agents; the view following Hero and the strolling people,
// drawn on llvmpipe. The people wear what the program builds from the served files: Hero his
// composite, the others their class's figure.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Game/Ui/Game/Tests/GmOutpostLink.h"
#include "Testing/GrRecorder.h"
#include "tools/VhServerModels.h"

#include <gtest/gtest.h>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AvChar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace gmviewoutposttest {
namespace {

using GmOutpostTesting::COutpostLinkTest;
using GmOutpostTesting::HERO;
using GmOutpostTesting::HERO_X;
using GmOutpostTesting::HERO_Y;
using GmOutpostTesting::WAIT_MS;

constexpr AgentId ALLY = 60;
constexpr uint32_t ALLY_PLAYER = 11;
constexpr uint32_t HERO_PLAYER = 9;

struct Marker {
    AgentId agent;
    uint32_t player;
    uint32_t kind;
    uint32_t colour;
    bool operator==(const Marker&) const = default;
};
// The last marker the view asked for over each agent since the list was cleared. The view makes an
// agent's marker again whenever that agent's look is refreshed, which happens when its model's
// files have loaded, at any time under load: the tests compare what stands, not how often it was
// made.
std::vector<Marker> s_markers;

// The markers the view asks for, each a plain child where the agent texts would put theirs.
const GmViewAgentTextOps kMarkerOps = {
    [] {}, [] {}, [] {}, [](HFrame, uint32_t, const void*) -> uint32_t { return 0; },
    [](HFrame view, uint32_t agent, uint32_t player, uint32_t kind, uint32_t colour) {
        std::erase_if(s_markers, [&](const Marker& m) { return m.agent == agent; });
        s_markers.push_back({agent, player, kind, colour});
        return FrameCreate(view, 0x100, GM_VIEW_PARTY_MARKER_FIRST + agent, FrameDefProc, nullptr, nullptr);
    },
    nullptr, nullptr};

// What a frame's preparation let the agent view see: the map's render phase while the agents'
// models were collected, and the render list then and when the pointer's pick ran.
struct Prepared {
    std::vector<uint32_t> collectPhases;
    uint32_t collected = 0;
    std::vector<uint32_t> pickPhases;
    std::vector<uint32_t> listAtPick;
};
Prepared s_prepared;
AvHooks s_outerHooks;

void RecordCollection(float elapsed, TArray<HGrModel>* list) {
    s_prepared.collectPhases.push_back(MapGetRenderPhase());
    s_prepared.collected = list->Count();
    if (s_outerHooks.AvProjUpdateAll)
        s_outerHooks.AvProjUpdateAll(elapsed, list);
}

AgentId RecordPick(uint32_t mask, const Vec2& point) {
    s_prepared.pickPhases.push_back(MapGetRenderPhase());
    s_prepared.listAtPick.push_back(GmViewDetail::View().renderModels.Count());
    return s_outerHooks.AvPickAgent ? s_outerHooks.AvPickAgent(mask, point) : 0;
}

class GmViewOutpostTest : public COutpostLinkTest {
protected:
    // The outpost's people in the models the program builds from the served files.
    bool ServedModels() const override { return true; }
    void CleanUp() override {
        GmViewSetAgentTextOps(nullptr);
        COutpostLinkTest::CleanUp();
    }
    // The camera behind Hero, looking along +x.
    void LookAhead() {
        m_env.Run([] {
            GmCamState* s = GmCamGetState();
            s->lookAt.current = Vec3{HERO_X, HERO_Y, 0};
            s->eye.current = Vec3{HERO_X - 400, HERO_Y, -200};
            s->viewAngle.current = 1.0f;
        });
    }
    size_t Markers(AgentId agent) {
        size_t n = 0;
        m_env.Run([&] {
            for (HFrame child = FrameGetRelative(m_view, 1, 0); child;
                 child = FrameGetRelative(m_view, 5, child))
                n += FrameGetChildCode(child) == GM_VIEW_PARTY_MARKER_FIRST + agent;
        });
        return n;
    }
};

// Ally leads a party of three and Hero one of his own: only Ally gets a marker, magenta for a party
// of more than one, white once it is one; a player who joins another's party loses the marker.
TEST_F(GmViewOutpostTest, PartyMarkersStandOverTheLeadersOfOtherPlayersParties) {
    // Everything a marker is made from has arrived: Hero controlled as the own player, and Ally's
    // view with its player.
    ASSERT_TRUE(Until([] {
        return CharCliAgentGetControlled() == HERO && MissionCliGetPlayerId() == HERO_PLAYER &&
               AvValidate(ALLY) && AvCharGetPlayerId(ALLY) == ALLY_PLAYER &&
               CharCliPlayerGetAgent(ALLY_PLAYER) == ALLY;
    }));
    // The server's session program lets go of what the client sent while it ran: the round trips
    // below start once it has run to its end, or their answers may go with the rest.
    ASSERT_TRUE(Until([&] { return m_script.Finished() > 0; }));
    m_env.Run([] { GmViewSetAgentTextOps(&kMarkerOps); });
    s_markers.clear();
    for (uint32_t player : {ALLY_PLAYER, HERO_PLAYER})
        m_session->Send({177, player, player});
    m_session->Send({176, HERO_PLAYER, 1});
    m_session->Send({176, ALLY_PLAYER, 3});
    ASSERT_TRUE(Sync());
    s_markers.clear();
    CreateView();
    EXPECT_EQ((std::vector<Marker>{{ALLY, ALLY_PLAYER, 3, 0xFF00FFFF}}), s_markers) << "made at map start";
    EXPECT_EQ(1u, Markers(ALLY));
    EXPECT_EQ(0u, Markers(HERO)) << "never over the own player";

    s_markers.clear();
    m_session->Send({176, ALLY_PLAYER, 1});
    ASSERT_TRUE(Sync());
    EXPECT_EQ((std::vector<Marker>{{ALLY, ALLY_PLAYER, 1, 0xFFFFFFFF}}), s_markers) << "replaced";
    EXPECT_EQ(1u, Markers(ALLY));

    // Ally joins Hero's party: Ally leads none, and the marker goes.
    s_markers.clear();
    m_session->Send({177, ALLY_PLAYER, HERO_PLAYER});
    m_session->Send({176, HERO_PLAYER, 2});
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(s_markers.empty());
    EXPECT_EQ(0u, Markers(ALLY));
}

// The walking message waits in the game client's queue until the view renders a frame: nothing
// else sends it.
TEST_F(GmViewOutpostTest, TheWalkLeavesWithTheViewsRenderedFrames) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
    CreateView();
    LookAhead();
    ASSERT_TRUE(Run(100));
    GcTesting::TakeRequests(
        m_session, [](uint32_t id) { return id == 61 || id == 71; }, 71);
    Key(GMWALK_KEY_FORWARD, true);

    // Frames of 16 ms on the client's clock: updates always, the view's render only when asked.
    const auto frame = [&](bool render) {
        m_env.Run([&] {
            TimeContextAdvance(16);
            AgentTick(16);
            FrameUpdateMsg update = {0.016f, 0.016f};
            FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
            if (render) {
                FrameRenderMsg rendered = {0.016f, 0.016f, 0};
                FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER, &rendered, nullptr);
            }
        });
    };
    // Updates alone walk Hero but send nothing.
    for (int i = 0; i < 60; ++i)
        frame(false);
    Testing::MsgPeerMessage message;
    EXPECT_FALSE(m_session->WaitMessage(61, &message, 0)) << "the walk waits in the queue";
    // Rendered frames flush the queue once its interval has run: the walk goes out.
    ASSERT_TRUE(m_env.PumpUntil(
        [&] {
            frame(true);
            return m_session->WaitMessage(61, &message, 0);
        },
        WAIT_MS));
    Key(GMWALK_KEY_FORWARD, false);
}

// The way Hero faces, the movement heading the camera keeps, and how far apart two yaws are.
float FacingYaw() {
    Vec2 facing{};
    AvGetFacing(&facing, HERO);
    return std::atan2(facing.y, facing.x);
}
float HeadingYaw() {
    float heading[2];
    CharCliGetCameraHeading(heading);
    return std::atan2(heading[1], heading[0]);
}
float Apart(float a, float b) {
    float d = std::fmod(a - b, 2 * GMCAM_PI);
    if (d > GMCAM_PI)
        d -= 2 * GMCAM_PI;
    if (d < -GMCAM_PI)
        d += 2 * GMCAM_PI;
    return std::fabs(d);
}

// The follow camera locks onto the heading of the character the player controls while it looks
// the way he faces: turning Hero on the spot with the turn key takes the camera's heading along
// (the camera itself stays, as he has not moved), and a move to a point at his side, a movement the
// character client counts as recent, turns the camera itself with him.
TEST_F(GmViewOutpostTest, TheFollowCameraTakesTheHeadingOfTheCharacterItLooksAlong) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
    CreateView();
    m_renderFrames = true;
    ASSERT_TRUE(Run(100));
    for (const bool moveAside : {false, true}) {
        SCOPED_TRACE(moveAside);
        float wantBefore = 0, facingBefore = 0;
        m_env.Run([&] {
            // The camera and the movement heading look the way Hero faces.
            GmCamState* s = GmCamGetState();
            s->wantYaw = s->yaw = FacingYaw();
            const float heading[2] = {std::cos(s->wantYaw), std::sin(s->wantYaw)};
            CharCliSetCameraHeading(heading);
            wantBefore = s->wantYaw;
            facingBefore = FacingYaw();
        });
        ASSERT_TRUE(Run(50));
        m_env.Run([&] {
            if (moveAside) {
                AgentPosition at{};
                AgentGetPosition(&at, HERO);
                const float left = facingBefore + GMCAM_PI / 2;
                at.x += 300 * std::cos(left);
                at.y += 300 * std::sin(left);
                CharCliMoveToPoint(at);
            }
        });
        if (!moveAside)
            Key(GMWALK_KEY_TURN_LEFT, true);
        ASSERT_TRUE(Run(0, [&] { return Apart(FacingYaw(), facingBefore) > 0.5f; }));
        if (!moveAside)
            Key(GMWALK_KEY_TURN_LEFT, false);
        ASSERT_TRUE(Run(50));
        m_env.Run([&] {
            const float facing = FacingYaw();
            const float want = GmCamGetState()->wantYaw;
            EXPECT_LT(Apart(HeadingYaw(), facing), 0.05f) << "the heading went with Hero";
            if (moveAside)
                EXPECT_LT(Apart(want, facing), 0.05f) << "the camera turned with Hero";
            else
                EXPECT_LT(Apart(want, wantBefore), 1e-3f) << "the camera stayed";
        });
    }
}

// Under free look (its key held in the game view) the camera turned by the player stays where he
// turned it while Hero turns on the spot with the turn key and after he stops: the walk's camera
// modes come and go around the turn, and none of them re-aims the view at the movement heading,
// which the turn left behind. Without free look the camera's turn re-aims the movement heading
// itself, so the two stay together.
TEST_F(GmViewOutpostTest, UnderFreeLookTheTurnedCameraStaysWhileHeroTurnsOnTheSpot) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
    CreateView();
    m_renderFrames = true;
    ASSERT_TRUE(Run(100));
    constexpr uint32_t FREE_LOOK_KEY = 176;
    for (const bool freeLook : {true, false}) {
        SCOPED_TRACE(freeLook);
        float facingBefore = 0, turned = 0;
        m_env.Run([&] {
            // The camera and the movement heading look the way Hero faces.
            GmCamState* s = GmCamGetState();
            s->wantYaw = s->yaw = FacingYaw();
            const float heading[2] = {std::cos(s->wantYaw), std::sin(s->wantYaw)};
            CharCliSetCameraHeading(heading);
            facingBefore = FacingYaw();
        });
        ASSERT_TRUE(Run(50));
        if (freeLook)
            Key(FREE_LOOK_KEY, true);
        // The player turns the camera a good way off Hero's facing.
        m_env.Run([&] {
            GmCamInput(GMCAM_INPUT_ROTATE, Vec2{-300.0f, 0.0f});
            turned = GmCamGetState()->wantYaw;
        });
        ASSERT_GT(Apart(turned, facingBefore), 0.3f);
        ASSERT_TRUE(Run(50));
        m_env.Run([&] {
            EXPECT_LT(Apart(GmCamGetState()->wantYaw, turned), 1e-3f) << "the look stays";
            EXPECT_LT(Apart(HeadingYaw(), freeLook ? facingBefore : turned), 1e-3f)
                << "the movement heading follows the camera only without free look";
        });
        // Hero turns on the spot until he faces well away, then stops.
        Key(GMWALK_KEY_TURN_LEFT, true);
        ASSERT_TRUE(Run(0, [&] { return Apart(FacingYaw(), facingBefore) > 0.5f; }));
        Key(GMWALK_KEY_TURN_LEFT, false);
        ASSERT_TRUE(Run(50));
        m_env.Run([&] {
            EXPECT_LT(Apart(GmCamGetState()->wantYaw, turned), 1e-3f)
                << "the camera keeps the player's look: wanted " << GmCamGetState()->wantYaw << ", turned "
                << turned << ", heading " << HeadingYaw() << ", facing " << FacingYaw();
        });
        if (freeLook)
            Key(FREE_LOOK_KEY, false);
        ASSERT_TRUE(Run(20));
    }
}

// A view made while Hero is already controlled, here and after it rebuilds itself in place: the
// camera takes Hero up again after its reset, so a rendered frame has a view with the look-at over
// him. Preparing a frame over the outpost's people without a graphics device collects the agents'
// models inside the map's render phase and runs the pointer's pick after them; the map, which draws
// through the device, adds nothing, and nothing asserts.
TEST_F(GmViewOutpostTest, AFramesPreparationCollectsTheAgentsThenPicksWithoutADevice) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO && AvValidate(ALLY); }));
    CreateView();
    ASSERT_TRUE(Run(100));
    const auto rendered = [&] {
        float angle = 0;
        Vec3 look{};
        m_env.Run([&] {
            FrameRenderMsg render = {0.016f, 0.016f, 0};
            FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER, &render, nullptr);
            angle = GmViewDetail::View().viewAngle;
            look = GmViewDetail::View().target;
        });
        EXPECT_NE(0.0f, angle) << "the camera has a view";
        EXPECT_NEAR(HERO_X, look.x, 1.0f);
        EXPECT_NEAR(HERO_Y, look.y, 1.0f);
    };
    rendered();
    m_env.Run([] {
        uint32_t kind = 2;
        FrameBroadcastMsg(UI_MSG_GAME_VIEW_REBUILD, &kind, nullptr);
    });
    rendered();

    s_prepared = {};
    uint32_t phaseAfter = 99, listAfter = 0;
    m_env.Run([&] {
        s_outerHooks = AvGetHooks();
        AvHooks hooks = s_outerHooks;
        hooks.AvProjUpdateAll = RecordCollection;
        hooks.AvPickAgent = RecordPick;
        AvSetHooks(&hooks);
        // A held button makes the pick look under the pointer.
        FrameMouseMsg move{};
        move.x = 500;
        move.y = 400;
        move.buttonState = 1;
        FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_MOUSE_MOVE, &move, nullptr);
        float elapsed = 0.016f;
        FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_PREPARE, &elapsed, nullptr);
        phaseAfter = MapGetRenderPhase();
        listAfter = GmViewDetail::View().renderModels.Count();
        AvSetHooks(&s_outerHooks);
    });
    EXPECT_EQ(std::vector<uint32_t>{1}, s_prepared.collectPhases);
    EXPECT_EQ(std::vector<uint32_t>{0}, s_prepared.pickPhases);
    EXPECT_EQ(std::vector<uint32_t>{s_prepared.collected}, s_prepared.listAtPick) << "nothing between";
    EXPECT_EQ(s_prepared.collected, listAfter) << "no map drawn without a device";
    EXPECT_EQ(0u, phaseAfter);
}

// The outpost on its own map: the path map that the download's bloat grows round the props.
class GmViewOutpostMapTest : public GmViewOutpostTest {
protected:
    bool OutpostMap() const override { return true; }
};

// A move to a point of the map through the world the view gives the character client at its
// start: the point lies on the path map, so Hero walks there at once and the server is told.
TEST_F(GmViewOutpostMapTest, AMapPointMoveWalksHeroAndReachesTheServer) {
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == HERO; }));
    CreateView();
    LookAhead();
    ASSERT_TRUE(Run(100));
    m_env.Run([] {
        AgentPosition at{};
        ASSERT_TRUE(AgentGetPosition(&at, HERO));
        EXPECT_TRUE(MapPathContainsPoint(PathPoint{at.x, at.y, at.plane, nullptr}));
        GmWalkMoveToPosition(AgentPosition{800, 500, at.plane, 0});
    });
    GcTesting::Words words;
    ASSERT_TRUE(Await(62, &words));
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(800.0f, std::bit_cast<float>(words[1]));
    EXPECT_EQ(500.0f, std::bit_cast<float>(words[2]));
    // Hero walks toward the point on the client's own clock.
    ASSERT_TRUE(Run(0, [] {
        AgentPosition at{};
        return AgentGetPosition(&at, HERO) && at.x > HERO_X + 100;
    }));
}

// The session's two strolling people: agents ROAMER and ROAMER + 1.
constexpr AgentId ROAMER = 1000;
// The view's size (CreateView), the device's back buffer.
constexpr uint32_t VIEW_WIDTH = 1000;
constexpr uint32_t VIEW_HEIGHT = 800;

// The agents' models of the last frame's collection, between the ghosts and the projectiles.
std::vector<HGrModel> s_collected;
uint32_t s_collectStart = 0;
AvHooks s_followOuter;
void MarkCollectionStart(float elapsed, TArray<HGrModel>* list) {
    if (s_followOuter.AvGhostUpdateAll)
        s_followOuter.AvGhostUpdateAll(elapsed, list);
    s_collectStart = list->Count();
}
void TakeCollection(float elapsed, TArray<HGrModel>* list) {
    s_collected.assign(list->Ptr() + s_collectStart, list->Ptr() + list->Count());
    if (s_followOuter.AvProjUpdateAll)
        s_followOuter.AvProjUpdateAll(elapsed, list);
}

// The people a drawn frame shows, each by the colour of the clothes the served files give him:
// Hero, a player, in the breastplate his composite wears; the strolling people in their class's.
struct Person {
    AgentId agent;
    uint32_t clothes;
};
constexpr uint32_t PEOPLE = 3;
constexpr Person kPeople[PEOPLE] = {
    {HERO, VhServerModels::ARMOUR_CHEST_COLOR},
    {ROAMER, VH_SERVER_GUIDE_CLOTHES_COLOR},
    {ROAMER + 1, VH_SERVER_GUIDE_CLOTHES_COLOR},
};

// The outpost on its own map with its people's figures, frames rendered, prepared and drawn on a GL ES
// device on llvmpipe as the frame loop runs them.
class GmViewFollowTest : public GmViewOutpostMapTest {
protected:
    void SetUp() override {
        s_collected.clear();
        // A GL ES device on llvmpipe the size of the view, there before the link and the agents'
        // views start, as the program's device is.
        Testing::GrCoreResetForTest();
        GlTest::LoadLibraries();
        ASSERT_FALSE(HasFatalFailure());
        m_previous = GlDdiBind();
        m_bound = true;
        GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
        m_device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
        ASSERT_NE(nullptr, m_device);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, VIEW_WIDTH);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, VIEW_HEIGHT);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        GmViewOutpostMapTest::SetUp();
    }
    void TearDown() override {
        GmViewOutpostMapTest::TearDown();
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        m_device = nullptr;
        if (m_bound)
            DdiBindBackEnd(GR_INTERFACE_GL, m_previous);
    }
    // The 3-D pass of each rendered frame as the frame loop runs it, then the frame's end.
    void DrawView(float seconds) override {
        FrameRender3dMsg msg = {seconds, {0, 0, 1, 1}};
        FrameSendInternal(Frame::FromId(m_view), FRAME_MSG_RENDER_3D, &msg, nullptr);
        GrDeviceFlush(m_device);
        if (m_capture) {
            // The view and projection the frame drew with: each person's feet, the top of a figure
            // 72 units tall (up is -z) and a point a head's height above it, in pixels.
            for (uint32_t i = 0; i < PEOPLE; ++i) {
                Vec3 feet{};
                AvGetPosition(&feet, kPeople[i].agent);
                const float heights[3] = {0, 72, 72 + 24};
                for (uint32_t k = 0; k < 3; ++k) {
                    const Vec3 p = {feet.x, feet.y, feet.z - heights[k]};
                    float ndc[2] = {};
                    GrTransformProjectPoint(ndc, &p);
                    m_projected[i][k] = {(ndc[0] + 1) * 0.5f * float(VIEW_WIDTH),
                                         (1 - ndc[1]) * 0.5f * float(VIEW_HEIGHT)};
                }
            }
            m_pixels.assign(size_t(VIEW_WIDTH) * VIEW_HEIGHT, 0xCDCDCDCDu);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{VIEW_WIDTH, VIEW_HEIGHT}, m_pixels.data());
        }
        GrDeviceEndFrame(m_device);
    }
    void AdjustAvHooks(AvHooks& hooks) override {
        s_followOuter = hooks;
        hooks.AvGhostUpdateAll = MarkCollectionStart;
        hooks.AvProjUpdateAll = TakeCollection;
    }

    // The agent's figure drew in the last frame's collection.
    static bool Collected(AgentId agent) {
        const IAgentView::CAgent* view = AvManagerFindChar(agent);
        const HModel figure = view ? view->Model() : nullptr;
        if (!figure || !ModelIsLoaded(figure))
            return false;
        // The frame draws duplicates of the views' handles: the same objects.
        const auto object = [](HGrModel model) {
            return HandleGetObject(reinterpret_cast<HandleRec*>(model), GR_KEY_MODEL);
        };
        TArray<HGrModel> own;
        ModelAnimate(figure, 0.0f, &own, 0);
        for (HGrModel model : own)
            if (std::none_of(s_collected.begin(), s_collected.end(),
                             [&](HGrModel drawn) { return object(drawn) == object(model); }))
                return false;
        return own.Count() > 0;
    }

    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
    GlExecuteProc m_previous = nullptr;
    bool m_bound = false;
    HGrDevice m_device = nullptr;
    // Whether DrawView keeps the back buffer (ARGB words, top row first).
    bool m_capture = false;
    std::vector<uint32_t> m_pixels;
    Vec2 m_projected[PEOPLE][3] = {};
};

// While the server walks Hero, whom the player controls, and the two people who stroll in the
// outpost, every frame collects their models and Ally's; when Hero stops, the camera's look-at
// settles over him, and a frame drawn on llvmpipe shows the people where the view projects them.
TEST_F(GmViewFollowTest, GameViewFollowsMovingAgents) {
    ASSERT_TRUE(Until(
        [] { return CharCliAgentGetControlled() == HERO && AvValidate(ROAMER) && AvValidate(ROAMER + 1); }));
    Vec3 roamersBefore[2] = {};
    m_env.Run([&] {
        for (uint32_t i = 0; i < 2; ++i)
            AvGetPosition(&roamersBefore[i], ROAMER + i);
    });
    CreateView();
    m_renderFrames = true;
    const float goal[2] = {760, 580};
    m_session->Send({41, HERO, std::bit_cast<uint32_t>(goal[0]), std::bit_cast<uint32_t>(goal[1]), 0, 0});
    bool allCollected = false;
    // Which figures the last frame held, each loaded or not, for a wait that ends unmet.
    std::string seen;
    const auto settled = [&] {
        seen.clear();
        bool all = true;
        for (AgentId who : {HERO, ALLY, ROAMER, ROAMER + 1}) {
            const IAgentView::CAgent* view = AvManagerFindChar(who);
            const bool loaded = view && view->Model() && ModelIsLoaded(view->Model());
            const bool collected = Collected(who);
            all = all && collected;
            seen += " " + std::to_string(who) + (loaded ? " loaded" : " not loaded") +
                    (collected ? " and drawn;" : ", not drawn;");
        }
        allCollected = allCollected || all;
        AgentPosition at{};
        if (!AgentGetPosition(&at, HERO) || std::hypot(at.x - goal[0], at.y - goal[1]) > 1.0f)
            return false;
        const Vec3 look = GmCamGetState()->lookAt.current;
        return allCollected && std::fabs(look.x - at.x) <= 1.0f && std::fabs(look.y - at.y) <= 1.0f;
    };
    ASSERT_TRUE(Run(0, settled))
        << "Hero stops at the goal with the look-at over him, and a frame held the four figures; the last:"
        << seen;
    // Hero and Ally, players, are each built of their own profession's parts and wear their own
    // profession's armour, every part painted whole.
    for (const char* fault : {"Substituting", "not compatible with character profession", "ProcessBlt"})
        EXPECT_FALSE(m_clientLog.Contains(fault)) << fault;
    // The server walked the people meanwhile.
    m_env.Run([&] {
        Vec3 now{};
        uint32_t moved = 0;
        for (uint32_t i = 0; i < 2; ++i)
            moved += AvGetPosition(&now, ROAMER + i)->x != roamersBefore[i].x;
        EXPECT_GT(moved, 0u);
    });
    // A frame drawn on the device shows each of the people in the clothes the served files give
    // him, within the box the view projects his figure into, and nothing of that colour a head's
    // height above him.
    m_capture = true;
    ASSERT_TRUE(Run(50));
    // The colour in the scene's light or shade: the pixel is a multiple of it between 0.4 and 1.3,
    // off by at most 15 % of the pixel's brightness (the trousers' dark blue is not the guide's
    // shaded clothes, the sky is not his lit ones).
    const auto wears = [](uint32_t pixel, uint32_t colour) {
        float p[3], c[3];
        for (uint32_t k = 0; k < 3; ++k) {
            p[k] = float(pixel >> (8 * k) & 0xFF);
            c[k] = float(colour >> (8 * k) & 0xFF);
        }
        const float scale =
            (p[0] * c[0] + p[1] * c[1] + p[2] * c[2]) / (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float residual =
            std::fabs(p[0] - scale * c[0]) + std::fabs(p[1] - scale * c[1]) + std::fabs(p[2] - scale * c[2]);
        return scale >= 0.4f && scale <= 1.3f && residual <= 0.15f * (p[0] + p[1] + p[2]);
    };
    // The pixels of the colour in the rectangle from (x0, y0) to (x1, y1), clipped to the view.
    const auto count = [&](float x0, float y0, float x1, float y1, uint32_t colour) {
        uint32_t n = 0;
        for (int32_t y = std::max(0, int32_t(y0)); y <= std::min(int32_t(VIEW_HEIGHT) - 1, int32_t(y1)); ++y)
            for (int32_t x = std::max(0, int32_t(x0)); x <= std::min(int32_t(VIEW_WIDTH) - 1, int32_t(x1));
                 ++x)
                n += wears(m_pixels[size_t(y) * VIEW_WIDTH + size_t(x)], colour);
        return n;
    };
    for (uint32_t i = 0; i < PEOPLE; ++i) {
        SCOPED_TRACE(testing::Message() << "agent " << kPeople[i].agent);
        const Vec2 feet = m_projected[i][0], top = m_projected[i][1], above = m_projected[i][2];
        ASSERT_GT(feet.x, 0.0f);
        ASSERT_LT(feet.x, float(VIEW_WIDTH));
        ASSERT_LT(top.y, feet.y) << "the head stands above the feet";
        const float half = (feet.y - top.y) / 4;
        EXPECT_GE(count(feet.x - half, top.y, feet.x + half, feet.y, kPeople[i].clothes), 20u)
            << "the figure's box from " << feet.x - half << ", " << top.y << " to " << feet.x + half << ", "
            << feet.y;
        EXPECT_EQ(0u, count(above.x - 2, above.y - 2, above.x + 2, above.y + 2, kPeople[i].clothes))
            << "above, at " << above.x << ", " << above.y;
    }
}

}  // namespace
}  // namespace gmviewoutposttest
