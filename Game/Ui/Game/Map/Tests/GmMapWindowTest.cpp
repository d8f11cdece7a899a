// The map window on the real frame system: its camera built from the map rows, the shared zoom,
// the follow rule on a fake clock, drops, the developer's click, dragging, and the layers: markers
// in pages, the party flags, the observer's dots and the map's own picture.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Map/GmMapCamera.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"
#include "Game/Ui/Game/Map/Tests/GmMapViewFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWindowFixture.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/GrRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace GmMapWindowFrameTesting {

constexpr uint32_t MAP = 30;
constexpr uint32_t MAP_WITHOUT_RECT = 31;
constexpr uint32_t MISSION_MAP = 32;
constexpr uint32_t PICTURE_FILE = 0x1F001;
constexpr uint32_t FLAT_PICTURE_FILE = 0x1F002;

class GmMapWindowFrame : public GmMapWorldTesting::WorldMapTest {
protected:
    void SetUp() override {
        WorldMapTest::SetUp();
        // The zoom is shared by the free windows and outlives each of them, so it is put back to 1
        // both here and in TearDown; otherwise one test's zoom would be the next one's starting
        // value.
        GmMapZoomSet(1.0f);
        // Map 30 of world 0: a 400 x 300 pixel rectangle inside the 4096 x 3072 world picture; the
        // map's bounds (0, 0)-(38400, 28800) in game units, 96 units a pixel.
        ConstMission& row = AddMap(MAP, 1000, 800);
        const uint32_t rect[4] = {1000, 800, 1400, 1100};
        std::copy(rect, rect + 4, row.rect);
        AddMap(MAP_WITHOUT_RECT, 700, 650);
        ConstMission& mission = AddMap(MISSION_MAP, 500, 500);
        mission.fileId = PICTURE_FILE;
        m_world->mapRect = {0, 0, 400 * 96.0f, 300 * 96.0f};
        m_game->currentMap = MAP;
        // Kind 1 lets the party flags layer appear when the party has flags; the flags test
        // switches to kind 0 to show that an outpost has none.
        m_world->mapKind = 1;
        m_explored.Set(0, 0);  // no explored-area data: everything counts as explored
    }
    void TearDown() override {
        // Several tests destroy the window themselves and leave the old handle in m_window, so the
        // handle is checked for validity as well as for null before it is destroyed. This happens
        // before the base class takes its own frames and world down.
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = 0;
        GmMapZoomSet(1.0f);
        WorldMapTest::TearDown();
    }
    // Opens the window at (100, 100) in a 1000 x 800 parent that is made on the first call and
    // reused afterwards, which lets a test spy on the parent's messages. At the default size and
    // zoom 1 the view is 400 x 300 map pixels, exactly map 30's rectangle. Only the latest handle
    // is kept, so a test that opens a second window destroys the first one beforehand.
    HFrame OpenWindow(uint32_t style = 0, Vec2 size = {400, 300}) {
        if (!m_spyHost) {
            m_spyHost = Make(m_host);
            FrameSetRect(m_spyHost, {0, 0}, {1000, 800});
        }
        m_window = FrameCreate(m_spyHost, style, 50, GmMapWindowProc, nullptr, nullptr);
        FrameSetRect(m_window, {100, 100}, size);
        Tick(0);
        return m_window;
    }
    void Prepare(float seconds) { Send(m_window, FRAME_MSG_PREPARE, &seconds); }
    // Feeds the time in steps of 0.05 s, as a run of frames would, because the camera's glide and
    // hold advance with each prepare message. Run(3) is about 60 steps; the small tolerance
    // absorbs a rounding shortfall below it that would otherwise add a step.
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-6f; t += 0.05f)
            Prepare(0.05f);
    }
    GmMapWindowInfo Info() {
        GmMapWindowInfo info = {};
        EXPECT_TRUE(GmMapWindowGetInfo(m_window, &info));
        return info;
    }
    // A mouse message at a map pixel of the window.
    void MouseAt(uint32_t msg, Vec2 pixel, uint32_t held = 0, uint32_t modifiers = 0, uint32_t flags = 0) {
        // The conversion uses the camera as it stands now, so the same map pixel gives another
        // frame point after a pan or zoom. Frame points run from -1 to 1 with y upwards, while map
        // pixels count y downwards.
        const Vec2 p = GmMapWindowMapToFrame(m_window, pixel);
        FrameMouseMsg m = {};
        m.flags = flags;
        m.x = p.x, m.y = p.y;
        m.buttonState = held;
        m.modifiers = modifiers;
        Send(m_window, msg, &m);
    }
    void Key(uint32_t key) {
        FrameKeyMsg k = {key, 0, 0};
        Send(m_window, FRAME_MSG_KEY_DOWN, &k);
    }
    // The position stays at (0, 0), the middle of the frame. With flags 0 the wheel zooms, 240 to
    // a whole zoom step of 1; the tests pass flags 2 to pan instead.
    void Wheel(float delta, uint32_t flags = 0, uint32_t msg = FRAME_MSG_MOUSE_WHEEL) {
        FrameMouseMsg m = {};
        m.wheel = delta;
        m.flags = flags;
        Send(m_window, msg, &m);
    }
    // Changes only the fixture's list; a window that is already open learns of it when the test
    // sends UI_MSG_MARKER_CHANGED. Slots skipped by the resize keep markerId 0, which the marker
    // source treats as absent, so ids start at 1.
    void AddMarker(uint32_t id, Vec2 game, uint32_t flags = 0, uint32_t image = 0) {
        if (m_state.markers.size() <= id)
            m_state.markers.resize(id + 1);
        CharMarkerInfo& m = m_state.markers[id];
        m = {};
        m.markerId = id, m.x = game.x, m.y = game.y, m.value2 = flags, m.value3 = image;
    }
    // The game position of a map pixel of map 30.
    static Vec2 GamePos(Vec2 pixel) { return {(pixel.x - 1000) * 96, 28800 - (pixel.y - 800) * 96}; }

    // Must stay declared before m_state, which binds to the game inside it; members are
    // initialised in the order of their declaration. As a member it also outlives TearDown, so the
    // window can still read its state while it is being destroyed.
    GmMapWindowTesting::WindowScope m_scope;
    GmMapWindowTesting::WindowGame& m_state = *m_scope;
    GmMapViewTesting::ExploredScope m_explored;
    HFrame m_window = 0;
    HFrame m_spyHost = 0;
};

// With no agent or marker followed, the camera follows the middle of the map's rectangle: (1000 +
// 1400) / 2 = 1200 and (800 + 1100) / 2 = 950. A map without a rectangle gets one of zero size at
// its icon point, and there the bounds shrink to the same point. No party flags and no observer
// leave just the two layers.
TEST_F(GmMapWindowFrame, TheCameraTakesTheMapsRectangleOrItsIconPointAndTheWorldAsBounds) {
    struct Case {
        const char* what;
        uint32_t map;
        uint32_t rect[4];
        uint32_t bounds[4];
        Vec2 follow;
    } cases[] = {
        {"rectangle inside the world", MAP, {1000, 800, 1400, 1100}, {0, 0, 4096, 3072}, {1200, 950}},
        {"no rectangle: its icon point, bounds itself",
         MAP_WITHOUT_RECT,
         {700, 650, 700, 650},
         {700, 650, 700, 650},
         {700, 650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_game->currentMap = c.map;
        OpenWindow();
        const GmMapWindowInfo info = Info();
        EXPECT_EQ(0, memcmp(c.rect, info.mapRect, sizeof(c.rect)));
        EXPECT_EQ(0, memcmp(c.bounds, info.bounds, sizeof(c.bounds)));
        EXPECT_FLOAT_EQ(c.follow.x, info.followPoint.x);
        EXPECT_FLOAT_EQ(c.follow.y, info.followPoint.y);
        ASSERT_EQ(2u, info.layerCount);
        EXPECT_EQ(GM_MAP_LAYER_WORLD, info.layers[0]);
        EXPECT_EQ(GM_MAP_LAYER_MARKERS, info.layers[1]);
        FrameDestroy(m_window);
    }
}

TEST_F(GmMapWindowFrame, ZoomStaysBetweenOneAndThreeAndAHalfWhateverTheInput) {
    OpenWindow();
    struct Step {
        const char* what;
        std::function<void()> act;
        float zoom;
    } steps[] = {
        {"key 313 once", [&] { Key(313); }, 1.5f},
        {"key 313 nine more",
         [&] {
             for (int i = 0; i < 9; ++i)
                 Key(313);
         },
         3.5f},
        {"wheel down 240: -1", [&] { Wheel(-240); }, 2.5f},
        {"wheel down far", [&] { Wheel(-24000); }, 1.0f},
        {"right drag up the frame by 0.5",
         [&] {
             // The press lands on the map's middle, which is the frame's (0, 0) here, so y = 0.5
             // in the move below is the whole rise. The press carries no held buttons; the 2 in
             // the move's button state is what makes this a zoom and not a pan.
             MouseAt(FRAME_MSG_MOUSE_DOWN, {1200, 950});
             FrameMouseMsg m = {};
             m.buttonState = 2;
             m.y = 0.5f;
             Send(m_window, FRAME_MSG_MOUSE_MOVE, &m);
         },
         1.125f},
        {"key 314 many",
         [&] {
             for (int i = 0; i < 5; ++i)
                 Key(314);
         },
         1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_FLOAT_EQ(s.zoom, Info().zoom);
        EXPECT_FLOAT_EQ(s.zoom, GmMapZoomGet());
    }
}

TEST_F(GmMapWindowFrame, TheFixedCameraShowsTheWholeMapAtZoomOneAndIgnoresPanning) {
    // Set away from 1 before the window opens, to show that a fixed window neither takes the
    // shared zoom nor writes its own 1 back to it. The vertical wheel, the horizontal wheel and a
    // left drag are then each tried as ways to pan.
    GmMapZoomSet(3.0f);
    OpenWindow(GM_MAP_WINDOW_STYLE_FIXED);
    GmMapWindowInfo info = Info();
    EXPECT_TRUE(info.fixed);
    EXPECT_FLOAT_EQ(1.0f, info.zoom);
    EXPECT_FLOAT_EQ(1200, info.centre.x);
    EXPECT_FLOAT_EQ(950, info.centre.y);
    Wheel(500, 2);
    Wheel(-300, 2, FRAME_MSG_MOUSE_HWHEEL);
    MouseAt(FRAME_MSG_MOUSE_DOWN, {1200, 950});
    MouseAt(FRAME_MSG_MOUSE_MOVE, {1100, 900}, 1);
    info = Info();
    EXPECT_FLOAT_EQ(1200, info.centre.x);
    EXPECT_FLOAT_EQ(950, info.centre.y);
    EXPECT_FLOAT_EQ(3.0f, GmMapZoomGet()) << "the shared zoom is the free windows'";
}

TEST_F(GmMapWindowFrame, TheFreeCameraFollowsTheAgentButHoldsStillAfterADrag) {
    m_state.hasViewAgent = true;
    // GamePos turns pixel (1200, 950) into (200 * 96, 28800 - 150 * 96) = (19200, 14400). The
    // window has to turn it back into the same pixel for the centre to match.
    m_state.viewAgent = GamePos({1200, 950});
    OpenWindow();
    Prepare(0.016f);
    EXPECT_FLOAT_EQ(1200, Info().centre.x);

    // The agent walks: the camera's target follows at once, the centre glides.
    m_state.viewAgent = GamePos({1250, 950});
    Prepare(0.016f);
    GmMapWindowInfo info = Info();
    EXPECT_FLOAT_EQ(1250, info.target.x);
    EXPECT_LT(info.centre.x, 1250);

    // A drag pans the map and holds the camera; the agent moving during it restarts the hold.
    Run(3.0f);  // the spring nears the agent
    // Taken once the glide has brought the centre close to the agent, because the drag is measured
    // from the centre. Moving the cursor from pixel 1250 to 1200 pushes the target 50 pixels the
    // other way, to about 1300.
    const float before = Info().centre.x;
    MouseAt(FRAME_MSG_MOUSE_DOWN, {1250, 950});
    EXPECT_TRUE(Info().dragging);
    MouseAt(FRAME_MSG_MOUSE_MOVE, {1200, 950}, 1);
    m_state.viewAgent = GamePos({1260, 950});
    Prepare(0.05f);
    // A full second is left although 0.05 s has just passed: an agent moving while the button is
    // down sets the hold back to 1 and does not let it run down.
    EXPECT_FLOAT_EQ(1.0f, Info().hold);
    const float panned = Info().target.x;
    EXPECT_NEAR(before + 50, panned, 0.01f) << "the map pixel under the cursor stays under it";
    MouseAt(FRAME_MSG_MOUSE_UP, {1200, 950});
    EXPECT_FALSE(Info().dragging);
    // The agent keeps walking: the camera stays until one second after its last move in the drag.
    int frames = 0;
    // Each turn walks the agent one map pixel and spends 0.05 s, so a hold of 1 s ends on the 20th
    // turn, when frames is 19; the room up to 24 allows for rounding. The agent is then near 1280
    // and the panned target near 1300, far enough apart for the last check to tell a recentring
    // from a camera that never moved.
    for (; frames < 25; ++frames) {
        m_state.viewAgent.x += 96;
        Prepare(0.05f);
        if (Info().hold == 0)
            break;
        ASSERT_FLOAT_EQ(panned, Info().target.x) << frames;
    }
    EXPECT_GE(frames, 19);
    EXPECT_LT(frames, 25);
    EXPECT_NE(panned, Info().target.x) << "recentres once the hold is exactly 0";
}

TEST_F(GmMapWindowFrame, AnObserversCameraKeepsStillInsideTheInnerBox) {
    m_world->observer = true;
    // The map's own picture starts at pixel (0, 0), not at the rectangle's corner in the world, so
    // GamePos does not fit here and the positions are worked out by hand. The agent below stands
    // at pixel (2000, 1500) of a 4000 x 3000 map.
    m_world->mapRect = {0, 0, 4000 * 96.0f, 3000 * 96.0f};
    m_state.hasViewAgent = true;
    m_state.viewAgent = {2000 * 96.0f, 3000 * 96.0f - 1500 * 96.0f};
    OpenWindow();
    GmMapWindowInfo info = Info();
    ASSERT_EQ(GM_MAP_LAYER_MISSION_IMAGE, info.layers[0]);
    ASSERT_EQ(GM_MAP_LAYER_AGENTS, info.layers[info.layerCount - 1]);
    EXPECT_FLOAT_EQ(2.5f, info.zoom) << "the map's own picture opens at 2.5";
    Prepare(0.016f);
    // Lets the glide settle, so that the centre read next is at rest and can serve as the fixed
    // reference for all the cases.
    Run(5);
    const Vec2 c = Info().centre;
    // Visible 160 x 120 map pixels; margin 15: the box reaches 65 and 45 from the centre.
    struct Case {
        float dx, dy;
        bool recentres;
    } cases[] = {{64, 0, false}, {0, -44, false}, {66, 0, true}};
    // The case that recentres has to come last: it moves the camera, after which c would no longer
    // be the middle of the inner box. At zoom 2.5 the half view is 80 x 60 pixels, and taking off
    // the margin of 15 gives the 65 and 45 that the offsets 64, 44 and 66 lie around.
    for (const Case& k : cases) {
        m_state.viewAgent = {(c.x + k.dx) * 96.0f, 3000 * 96.0f - (c.y + k.dy) * 96.0f};
        Prepare(0.016f);
        const Vec2 t = Info().target;
        EXPECT_EQ(k.recentres, std::fabs(t.x - c.x) > 1 || std::fabs(t.y - c.y) > 1) << k.dx << ", " << k.dy;
    }
}

TEST_F(GmMapWindowFrame, DropsAndDragsAreTakenOnlyInsideTheCurrentMap) {
    OpenWindow();
    std::vector<std::vector<float>> drops;
    struct Case {
        Vec2 pixel;
        bool inside;
    } cases[] = {{{1200, 950}, true}, {{1000.5f, 1099.5f}, true}, {{999, 950}, false}, {{1200, 1101}, false}};
    for (const Case& c : cases) {
        const Vec2 p = GmMapWindowMapToFrame(m_window, c.pixel);
        // Starts at -1 so that a refusal, which writes 0, can be told from a message that is not
        // answered at all, as happens with the drag of kind 3 below.
        int32_t accept = -1;
        FrameDragTargetMsg over = {p.x, p.y, 0, nullptr, &accept, 0, 0};
        Send(m_window, FRAME_MSG_DRAG_OVER, &over);
        EXPECT_EQ(c.inside ? 1 : 0, accept) << c.pixel.x << ", " << c.pixel.y;
        int32_t typed = -1;
        FrameDragTargetMsg other = {p.x, p.y, 3, nullptr, &typed, 0, 0};
        Send(m_window, FRAME_MSG_DRAG_OVER, &other);
        EXPECT_EQ(-1, typed) << "only drags of kind 0 are answered";
    }
    // The parent hears code 7 with the game position of a drop inside.
    const Vec2 p = GmMapWindowMapToFrame(m_window, {1100, 900});
    FrameDragTargetMsg drop = {p.x, p.y, 0, nullptr, nullptr, 0, 0};
    uint32_t notified = 0;
    float words[2] = {0, 0};
    // Other notifications may reach the parent too, so only the drop code is counted. The second
    // drop, at pixel 990 and so left of the map's edge at 1000, must leave the count at 1.
    spy.On(m_spyHost, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId == GM_MAP_WINDOW_NOTIFY_DROP) {
            ++notified;
            memcpy(words, n->data, sizeof(words));
        }
        return false;
    });
    Send(m_window, FRAME_MSG_DROP, &drop);
    const Vec2 outside = GmMapWindowMapToFrame(m_window, {990, 900});
    FrameDragTargetMsg dropOut = {outside.x, outside.y, 0, nullptr, nullptr, 0, 0};
    Send(m_window, FRAME_MSG_DROP, &dropOut);
    EXPECT_EQ(1u, notified);
    // Pixel (1100, 900) is game position (9600, 19200). The half unit of tolerance covers the trip
    // through frame coordinates and back.
    EXPECT_NEAR(GamePos({1100, 900}).x, words[0], 0.5f);
    EXPECT_NEAR(GamePos({1100, 900}).y, words[1], 0.5f);
}

TEST_F(GmMapWindowFrame, TheDevelopersClickMovesThePlayerAndStartsNoDrag) {
    OpenWindow();
    struct Case {
        bool developer;
        uint32_t modifiers;
        bool moves;
    } cases[] = {{true, 6, true}, {true, 2, false}, {false, 6, false}};
    // The move needs both the developer state and modifiers 6; modifiers 2 alone fall through to
    // an ordinary drag. The requests are emptied before each press and the button is released
    // after it, so no case sees the request or the drag of the one before.
    for (const Case& c : cases) {
        m_state.developer = c.developer;
        m_state.requests.clear();
        MouseAt(FRAME_MSG_MOUSE_DOWN, {1100, 1000}, 0, c.modifiers);
        EXPECT_EQ(c.moves ? 1u : 0u, m_state.requests.size());
        EXPECT_EQ(!c.moves, Info().dragging);
        if (c.moves) {
            EXPECT_NEAR(GamePos({1100, 1000}).x, m_state.requests[0].x, 0.5f);
            EXPECT_NEAR(GamePos({1100, 1000}).y, m_state.requests[0].y, 0.5f);
        }
        MouseAt(FRAME_MSG_MOUSE_UP, {1100, 1000});
    }
}

TEST_F(GmMapWindowFrame, SeventeenMarkersMakeTwoPagesAndAModelOfTwoParts) {
    // Sixteen markers fill one page exactly, at x from 1030 to 1330 and so inside the map. The
    // 17th starts a second page, and with it a second part of the model.
    for (uint32_t id = 1; id <= 16; ++id)
        AddMarker(id, GamePos({1010.0f + float(id) * 20, 900}));
    OpenWindow();
    Prepare(0.016f);
    GmMapWindowInfo info = Info();
    EXPECT_EQ(1u, info.markerPages);
    EXPECT_EQ(1u, info.markerModelParts);
    AddMarker(17, GamePos({1300, 1000}));
    uint32_t id = 17;
    // The window is told which marker changed, and the pages are read only after the next prepare,
    // when the new marker has been taken in.
    SendValue(m_window, UI_MSG_MARKER_CHANGED, id);
    Prepare(0.016f);
    info = Info();
    EXPECT_EQ(2u, info.markerPages);
    EXPECT_EQ(2u, info.markerModelParts);
}

TEST_F(GmMapWindowFrame, AMarkerInUnexploredLandCannotBePickedUntilExplored) {
    // The explored grid has blocks of 32 pixels, so 64 x 64 of them cover 2048 x 2048 pixels and
    // with that the whole map. The marker at (1300, 1000) falls in block (40, 31), the one cleared
    // here.
    m_explored.Set(64, 64);
    m_explored.Clear(1300 / 32, 1000 / 32);
    AddMarker(5, GamePos({1300, 1000}));
    OpenWindow();
    Prepare(0.016f);
    MouseAt(FRAME_MSG_MOUSE_DOWN, {1300, 1000});
    EXPECT_TRUE(Info().dragging) << "an unexplored marker takes no click";
    MouseAt(FRAME_MSG_MOUSE_UP, {1300, 1000});

    m_explored.Set(64, 64);
    uint32_t id = 5;
    SendValue(m_window, UI_MSG_MARKER_CHANGED, id);
    Prepare(0.016f);
    // Not observing: the click only swallows; observing: it also follows the marker.
    MouseAt(FRAME_MSG_MOUSE_DOWN, {1303, 1004});
    EXPECT_FALSE(Info().dragging);
    EXPECT_TRUE(m_state.observed.empty());
    // Switched on while the window is open: the click itself looks at the observer state, so the
    // window need not be opened again.
    m_world->observer = true;
    MouseAt(FRAME_MSG_MOUSE_DOWN, {1303, 1004});
    EXPECT_EQ(std::vector<uint32_t>{5}, m_state.observed);
}

// The marker the game view follows (the agent view's) gets the highlight, and the camera follows
// it while no agent is followed; the markers are the character client's, as the program reads them,
// and one the server removes loses the highlight.
TEST_F(GmMapWindowFrame, AFollowedMarkerThatIsGoneGetsNoHighlight) {
    // Takes the fixture's marker list out, so that the window reads the markers received through
    // CharCliRecvMarker. The scope's destructor sets the source to null once more, which changes
    // nothing.
    GmMapMarkerSetSource(nullptr);
    const Vec2 game = GamePos({1100, 900});
    // The agent view stands the followed marker on the ground: the built-in flat map serves.
    const bool ownMap = !MapIsCreated();
    if (ownMap)
        MapLoad(u"(null)", 0, nullptr, nullptr);
    ASSERT_TRUE(CharCliRecvMarker(3, AgentPosition{game.x, game.y, 0, 0}, 0, 0, 0, u"Flag"));
    AvManagerSetViewMarker(3);
    // A guard, because a failed ASSERT leaves the test at once. It stops following, removes the
    // marker, and closes the map last, and only if this test loaded it; otherwise the followed
    // marker would leak into later tests.
    struct Unfollow {
        bool ownMap;
        ~Unfollow() {
            AvManagerSetViewAgent(0);
            CharCliRecvMarkerRemove(3);
            if (ownMap)
                MapClose();
        }
    } unfollow{ownMap};
    ASSERT_EQ(3u, AvGetViewMarker());
    OpenWindow();
    Prepare(0.016f);
    EXPECT_TRUE(Info().highlightShown);
    EXPECT_FLOAT_EQ(1100, Info().followPoint.x);
    EXPECT_FLOAT_EQ(900, Info().followPoint.y);
    // The highlight needs a marker that is both followed and present. Here it is followed but
    // gone; further down it is received again but no longer followed, and neither case may show
    // the highlight.
    CharCliRecvMarkerRemove(3);
    Prepare(0.016f);
    EXPECT_FALSE(Info().highlightShown);
    // No followed marker: none.
    AvManagerSetViewAgent(0);
    ASSERT_TRUE(CharCliRecvMarker(3, AgentPosition{game.x, game.y, 0, 0}, 0, 0, 0, u"Flag"));
    Prepare(0.016f);
    EXPECT_FALSE(Info().highlightShown);
}

TEST_F(GmMapWindowFrame, PartyFlagsShowNearAMarkerAndOnlyForTheFirstThreeHeroes) {
    m_state.partyHasFlags = true;
    AddMarker(1, {5000, 5000});
    // Near means less than 384 units from a marker. The party flag is 383 away along x, and hero
    // 11's flag exactly 384 along y, one on each side of the limit.
    m_state.partyFlag = {5000 + 383, 5000};
    m_state.heroes = {
        {11, {5000, 5000 + 384}}, {12, {INFINITY, INFINITY}}, {13, {100, 100}}, {14, {200, 200}}};
    OpenWindow();
    // Entry 0 of the flags is the party's and entries 1 to 3 are the first three heroes in list
    // order, so agent 12 is entry 2 and agent 14 has no entry.
    GmMapWindowInfo info = Info();
    ASSERT_EQ(GM_MAP_LAYER_FLAGS, info.layers[1]);
    EXPECT_TRUE(info.flagNear[0]) << "383 units: near";
    EXPECT_FALSE(info.flagNear[1]) << "384 units exactly: not near";
    EXPECT_TRUE(std::isinf(info.flags[2].x)) << "a hero without a flag";

    struct Case {
        const char* what;
        uint32_t msg;
        std::vector<uint32_t> words;
        uint32_t entry;
        float x;
    } cases[] = {
        {"party flag",
         UI_MSG_PARTY_TARGET,
         {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f), 0, 0},
         0,
         1},
        {"second hero",
         UI_MSG_HERO_MOVE_TO_POINT,
         {12, std::bit_cast<uint32_t>(7.0f), std::bit_cast<uint32_t>(8.0f), 0, 0},
         2,
         7},
        {"fourth hero: not shown",
         UI_MSG_HERO_MOVE_TO_POINT,
         {14, std::bit_cast<uint32_t>(9.0f), std::bit_cast<uint32_t>(9.0f), 0, 0},
         3,
         100},
        {"no hero's agent: ignored",
         UI_MSG_HERO_MOVE_TO_POINT,
         {77, std::bit_cast<uint32_t>(9.0f), std::bit_cast<uint32_t>(9.0f), 0, 0},
         3,
         100},
    };
    // The party message starts with the position, the hero message with the agent id and then the
    // position, both as float bits. The cases build on one another: the two ignored messages check
    // entry 3, which must still hold agent 13's x of 100 and not the 9 that was sent.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Send(m_window, c.msg, c.words.data());
        EXPECT_FLOAT_EQ(c.x, Info().flags[c.entry].x);
    }

    m_world->mapKind = 0;  // an outpost shows no flags
    FrameDestroy(m_window);
    OpenWindow();
    EXPECT_NE(GM_MAP_LAYER_FLAGS, Info().layers[1]);
}

TEST_F(GmMapWindowFrame, ClickingAnObservedAgentBroadcastsAndSkipsOneRecentre) {
    m_world->observer = true;
    m_state.hasViewAgent = true;
    m_state.viewAgent = {100 * 96.0f, 28800 - 100 * 96.0f};
    m_state.viewAgentId = 8;
    // Agents 8 and 9 come with the first group and 9 again with the second, which makes 2 + 1 = 3
    // dots. Masks not listed here give no agents.
    m_state.agentsByMask[0xFC0008] = {8, 9};
    m_state.agentsByMask[0x801] = {9};
    m_state.agentPos[8] = m_state.viewAgent;
    m_state.agentPos[9] = {120 * 96.0f, 28800 - 110 * 96.0f};
    OpenWindow();
    Prepare(0.016f);
    GmMapWindowInfo info = Info();
    EXPECT_EQ(3u, info.dotCount) << "an agent in two groups is drawn twice";
    EXPECT_TRUE(info.highlightShown);

    m_sink->Listen(UI_MSG_AGENT_CLICKED, 2);
    // Both presses pick agent 9, who stands at pixel (120, 110); the second is a pixel off. The
    // press with flags 1 is broadcast as kind 3, the one with flags 0 as kind 6, each followed by
    // the agent's id.
    MouseAt(FRAME_MSG_MOUSE_DOWN, {120, 110}, 0, 0, 1);
    MouseAt(FRAME_MSG_MOUSE_DOWN, {121, 110}, 0, 0, 0);
    ASSERT_EQ(2u, m_sink->Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{3, 9}), m_sink->Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{6, 9}), m_sink->Heard()[1].words);
    EXPECT_FALSE(Info().dragging);

    // The view agent changes: the first change after a click keeps the camera, the next retargets.
    Wheel(200, 2);  // pans away
    const Vec2 before = Info().target;
    // There have been two clicks, yet only the first of these broadcasts leaves the target alone.
    // The skip is therefore a single pending mark and not a count of clicks. The pan before it
    // matters, since otherwise a retarget could end on the same y.
    FrameBroadcastMsg(UI_MSG_VIEW_AGENT_CHANGED, nullptr, nullptr);
    EXPECT_FLOAT_EQ(before.y, Info().target.y);
    FrameBroadcastMsg(UI_MSG_VIEW_AGENT_CHANGED, nullptr, nullptr);
    EXPECT_NE(before.y, Info().target.y);
}

TEST_F(GmMapWindowFrame, TheMapsOwnPictureIsCutIntoTilesOnlyWhenItIsDxt1) {
    const std::string dxt1 = GmMapViewTesting::MakePicture(
        "-size 300x520 xc:#336699 -define dds:compression=dxt1 -define dds:mipmaps=0", "dds");
    const std::string flat = GmMapViewTesting::MakePicture("-size 300x520 xc:#336699");
    ASSERT_FALSE(dxt1.empty() || flat.empty()) << "ImageMagick's convert is needed";
    s_archive->Put(PICTURE_FILE, dxt1);
    s_archive->Put(FLAT_PICTURE_FILE, flat);
    // Map flag 0x40000 brings up the map's own picture without an observer. It is set before the
    // window opens, as is the row's file in each case.
    m_game->currentMap = MISSION_MAP;
    m_state.mapFlags = 0x40000;
    struct Case {
        const char* what;
        uint32_t file;
        bool shown;
        uint32_t tiles;
    } cases[] = {{"DXT1, 300 x 520: 2 x 3 tiles", PICTURE_FILE, true, 6},
                 {"not DXT1: no picture", FLAT_PICTURE_FILE, false, 0}};
    // A picture of 300 x 520 in 2 columns and 3 rows fits tiles of 256 texels, the last row
    // holding just 8. The layer, the opening zoom of 2.5 and the 400 x 300 rectangle stay the same
    // when the picture is refused, so none of them comes from the picture's own size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_world->Row(MISSION_MAP).fileId = c.file;
        // Each case opens with the shared zoom at 1, so that the 2.5 checked below is the
        // opening's doing and not left over from the case before.
        GmMapZoomSet(1.0f);
        OpenWindow();
        const GmMapWindowInfo info = Info();
        ASSERT_EQ(GM_MAP_LAYER_MISSION_IMAGE, info.layers[0]);
        EXPECT_EQ(c.shown, info.pictureShown);
        EXPECT_EQ(c.tiles, info.pictureTiles);
        EXPECT_FLOAT_EQ(2.5f, info.zoom);
        const uint32_t whole[4] = {0, 0, 400, 300};  // the map's bounds in pixels of its picture
        EXPECT_EQ(0, memcmp(whole, info.mapRect, sizeof(whole)));
        FrameDestroy(m_window);
    }
    // The edge fade is made again only when the view leaves the rectangle it last covered.
    m_world->Row(MISSION_MAP).fileId = PICTURE_FILE;
    OpenWindow();
    Prepare(0.016f);  // the first frame at the window's size
    // The count is taken as a baseline after the first frame; the checks that follow look at the
    // change from it and not at how many builds the opening took.
    const uint32_t builds = Info().edgeFadeBuilds;
    Prepare(0.016f);
    EXPECT_EQ(builds, Info().edgeFadeBuilds) << "the view stays where it was";
    // Zoom goes from 2.5 to 3, so the view shrinks from 160 x 120 to about 133 x 100 map pixels.
    Key(313);  // zoomed in: the view shrinks inside what was covered
    Prepare(0.016f);
    EXPECT_EQ(builds, Info().edgeFadeBuilds);
    Wheel(-40, 2);  // pans 40 pixels down the map, past the covered rectangle
    Prepare(0.016f);
    EXPECT_EQ(builds + 1, Info().edgeFadeBuilds);
    FrameDestroy(m_window);
    // Without the map flag the world picture stays.
    m_state.mapFlags = 0;
    OpenWindow();
    EXPECT_EQ(GM_MAP_LAYER_WORLD, Info().layers[0]);
}

TEST_F(GmMapWindowFrame, TheEmbeddedWindowsCalloutPointsFromTheAnchorToTheNearCorners) {
    // The window covers (100, 100) to (500, 400) of its parent, with y upwards. The first anchor
    // is left of it at x = 50, the second above it at y = 700, and the third inside, where there
    // is nothing to point at.
    OpenWindow(GM_MAP_WINDOW_STYLE_FIXED);
    struct Case {
        const char* what;
        Vec2 anchor;  // the parent's coordinates
        bool drawn;
    } cases[] = {{"left of the window", {50, 250}, true},
                 {"above the window", {250, 700}, true},
                 {"inside: no callout", {300, 250}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float words[2] = {c.anchor.x, c.anchor.y};
        Send(m_window, GM_MAP_WINDOW_MSG_CALLOUT_ANCHOR, words);
        EXPECT_FLOAT_EQ(c.anchor.x, Info().calloutAnchor.x);
        // The content is marked stale and a tick is run before the models are collected, so that
        // they belong to the anchor just sent.
        FrameInvalidateContent(m_window);
        Tick(0);
        TArray<HGrModel> models;
        FrameContentCollect(m_window, 0, &models);
        ASSERT_EQ(c.drawn ? 1u : 0u, models.Count());
        if (!c.drawn)
            continue;
        ASSERT_EQ(4u, Testing::GrSubmodelVertexCountForTest(models[0], 0));
        // The anchor was given in the parent's coordinates but the vertices are in the window's,
        // so it is converted before the comparison.
        const Vec2 a = FrameMapPoint(m_spyHost, c.anchor, m_window);
        const Vec3 v0 = Testing::GrSubmodelPositionForTest(models[0], 0, 0);
        EXPECT_NEAR(a.x, v0.x, 0.01f);
        EXPECT_NEAR(a.y, v0.y, 0.01f);
        // N, H and V: the inner rectangle's corners nearest to the anchor and across from it.
        const Vec3 n = Testing::GrSubmodelPositionForTest(models[0], 0, 1);
        const Vec3 h = Testing::GrSubmodelPositionForTest(models[0], 0, 2);
        const Vec3 v = Testing::GrSubmodelPositionForTest(models[0], 0, 3);
        // N shares its y with H and its x with V. For the anchor above the window at x = 250, left
        // of the middle at 300, N must be a left corner, which is why its distance in x is the
        // smaller one.
        EXPECT_FLOAT_EQ(n.y, h.y);
        EXPECT_FLOAT_EQ(n.x, v.x);
        EXPECT_LT(std::fabs(n.x - a.x), std::fabs(h.x - a.x));
    }
}

TEST_F(GmMapWindowFrame, TheWorldMapEmbedsTheWindowBesideAMapOutsideItsPicture) {
    // Map 30's rectangle lies below the 4096 x 3072 picture; its icon inside, near the bottom.
    ConstMission& row = m_world->Row(MAP);
    const uint32_t below[4] = {1000, 3200, 1400, 3500};
    std::copy(below, below + 4, row.rect);
    row.mapX = 1100, row.mapY = 3000;
    m_world->mapRect = {0, 0, 200 * 96.0f, 150 * 96.0f};
    // The embedded window's open state is kept in preference flag 70, which outlives the frames.
    // It is cleared here for a known start and again at the end for the tests that follow.
    PrefSetFlag(70, false);
    Open();
    ASSERT_TRUE(WorldMapTest::Info().outside);
    EXPECT_FALSE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW));
    // Beside the icon: right of it (left half of the world), above it (lower half), the map's size.
    float r[4];
    // The rectangle is available while the window is still closed. The icon at (1100, 3000) gives
    // x from 1128 to 1328 and y from 2822 to 2972: a gap of 28 and the map's 200 x 150 pixels,
    // from 19200 / 96 and 14400 / 96.
    ASSERT_TRUE(GmMapWorldGetMapWindowRect(m_map, r));
    EXPECT_FLOAT_EQ(1100 + 28, r[0]);
    EXPECT_FLOAT_EQ(3000 - 150 - 28, r[1]);
    EXPECT_FLOAT_EQ(1100 + 28 + 200, r[2]);
    EXPECT_FLOAT_EQ(3000 - 28, r[3]);

    // The key switches three things together: the embedded window, the preference, and the
    // player's frame, which is hidden while the window is open. The second press has to undo the
    // first two.
    WorldMapTest::Key(182);
    const HFrame window = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW);
    ASSERT_TRUE(window);
    EXPECT_TRUE(PrefGetFlag(70));
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_PLAYER)));
    GmMapWindowInfo info = {};
    ASSERT_TRUE(GmMapWindowGetInfo(window, &info));
    EXPECT_TRUE(info.fixed);
    WorldMapTest::Key(182);
    EXPECT_FALSE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW));
    EXPECT_FALSE(PrefGetFlag(70));

    // The button toggles it too, and a world map opened while the preference is set opens it.
    FrameNotify(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW_BUTTON), FRAME_NOTIFY_EX, nullptr,
                nullptr);
    EXPECT_TRUE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW));
    // Destroying the world map takes the embedded window with it but leaves the preference set, so
    // the next world map opens with the window already there.
    FrameDestroy(m_map);
    Open();
    EXPECT_TRUE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_MAP_WINDOW));
    PrefSetFlag(70, false);
}

// The mobile menu's map page: registering gives the game view's map-window row the window's
// procedure, so the page the menu makes for it is a working map window of the current map, whose
// keys move the shared zoom.
TEST_F(GmMapWindowFrame, TheMobileMenusMapPageIsTheMapWindow) {
    // Declared before the registration so that every way out of the test, a failed ASSERT
    // included, gives the row back.
    struct Unregister {
        ~Unregister() { GmMapWindowUnregister(); }
    } unregister;
    GmMapWindowRegister();
    const HFrame menu =
        FrameCreate(m_host, 0, 60, GmMobileMenuProc, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    FrameSetRect(menu, {0, 0}, {600, 400});
    Tick(0);
    ASSERT_EQ(8u, GmMobileMenuGetPage(menu));
    const HFrame page = GmMobileMenuGetPageFrame(menu);
    ASSERT_TRUE(page);
    EXPECT_EQ(page, FrameGetChild(menu, GM_MOBILE_MENU_CHILD_PAGE + 8));
    EXPECT_TRUE(FrameHasClass(page, GmMapWindowProc));
    GmMapWindowInfo info = {};
    ASSERT_TRUE(GmMapWindowGetInfo(page, &info));
    EXPECT_FALSE(info.fixed);
    EXPECT_FLOAT_EQ(1.0f, info.zoom);
    FrameKeyMsg key = {313, 0, 0};
    // Sent straight to the page: its own zoom and the shared one must both go from 1 to 1.5, which
    // shows that the page is a free window and not a fixed one.
    Send(page, FRAME_MSG_KEY_DOWN, &key);
    EXPECT_FLOAT_EQ(1.5f, GmMapZoomGet());
    ASSERT_TRUE(GmMapWindowGetInfo(page, &info));
    EXPECT_FLOAT_EQ(1.5f, info.zoom);
    FrameDestroy(menu);
}

}  // namespace GmMapWindowFrameTesting
