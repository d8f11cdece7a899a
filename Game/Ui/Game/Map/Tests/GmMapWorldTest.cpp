// The world map frame on the real frame system: opening states, zoom animations with their
// phases, fades and cursors, dragging, the tags a fixture world keeps, the info panel, the travel
// requests it broadcasts and its closing after them, quest updates and the game master's teleport.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/GmApi.h"
#include "Game/Ui/Game/Map/GmMapInfo.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/UiGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using GmMapWorldTesting::WorldMapTest;

class GmMapWorldFrame : public WorldMapTest {};

// The smooth step the zoom blend is held against: 0 at 0, 0.5 at 0.5, 1 at 1, flat at both ends. A
// quarter of the way gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. Since Ease(1 - p) = 1 - Ease(p),
// the zoom out runs back along the same curve.
float Ease(float p) {
    return 3 * p * p - 2 * p * p * p;
}

TEST_F(GmMapWorldFrame, OpeningStateFollowsTheWorldSizeAndThePlayerPoint) {
    // The game interface's own registration gives the large map its input guide.
    struct Registered {
        // Tied to the scope, so the registration is undone however the test body is left and does
        // not leak into the next test.
        Registered() { GmApiRegister(); }
        ~Registered() { GmApiUnregister(); }
    } registered;
    // The sizes sit on both sides of the limit: 2048 x 2048 still counts as small, while one side
    // of 2049 is enough for large, even with the other at 1000.
    struct Case {
        const char* what;
        uint32_t width, height;
        bool observer;
        Vec2 player;  // game units; the current map's rectangle maps them onto the picture
        int32_t state;
        uint32_t cursor;
    } cases[] = {
        {"small world, observing: zoomed in", 2048, 2048, true, {0, 0}, GM_MAP_WORLD_ZOOMED_IN, 0},
        {"large world, observing: zoomed out",
         2049,
         1000,
         true,
         {0, 0},
         GM_MAP_WORLD_ZOOMED_OUT,
         GM_MAP_WORLD_CURSOR_ZOOMED_OUT},
        {"large world, player away from 0: zoomed in",
         4096,
         3072,
         false,
         {96 * 50, -96 * 40},
         GM_MAP_WORLD_ZOOMED_IN,
         GM_MAP_WORLD_CURSOR_ZOOMED_IN},
        {"large world, player at the picture's corner: zoomed out",
         4096,
         3072,
         false,
         {0, 0},
         GM_MAP_WORLD_ZOOMED_OUT,
         GM_MAP_WORLD_CURSOR_ZOOMED_OUT},
    };
    AddMap(10, 600, 500).rect2[2] = 0;
    for (const Case& c : cases) {
        m_game->rect[2] = c.width;
        m_game->rect[3] = c.height;
        m_world->observer = c.observer;
        m_world->mapRect = {0, -96.0f * 1000, 96.0f * 1000, 0};
        m_game->currentMap = 11;
        ConstMission& current = AddMap(11, 0, 0, 2);
        current.rect[0] = current.rect[1] = 0;
        current.rect[2] = current.rect[3] = 1000;
        current.rect2[2] = current.rect2[3] = 1000;
        m_game->hasPlayer = true;
        m_game->player = {c.player.x, c.player.y + 0};
        // 96000 game units against picture edges at 1000 make 96 units to a pixel, which is why
        // the table writes its player positions as multiples of 96.
        m_world->mapRect = {0, 0, 96000, 96000};
        Open();
        const GmMapWorldInfo info = Info();
        EXPECT_EQ(info.state, c.state) << c.what;
        EXPECT_EQ(info.cursorFile, c.cursor) << c.what;
        EXPECT_EQ(info.large, c.width > 2048 || c.height > 2048) << c.what;
        // A large world has the gamepad's input guide at its left, 250 x 300 and centred in height.
        const HFrame hint = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_HINT);
        EXPECT_EQ(info.large, hint != 0) << c.what;
        if (hint) {
            EXPECT_EQ(uint32_t(INPUT_GUIDE_CONTEXT_WORLD_MAP), GmInputGuideGetContext(hint));
            // The guide's geometry is the result of a layout pass, so one is run before it is
            // read.
            FrameLayoutRun();
            Vec2 position{}, size{}, parent{};
            FrameGetGeometry(hint, &position, &size, &parent, nullptr);
            EXPECT_EQ(10.0f, position.x);
            // Taken from the parent's own height, so the check holds whatever height the map has;
            // at 800 the guide would stand at 250.
            EXPECT_EQ((parent.y - 300) / 2, position.y);
            EXPECT_EQ(250.0f, size.x);
            EXPECT_EQ(300.0f, size.y);
        }
        // Each case needs a newly opened map, because the state under test is chosen on opening.
        // Zeroing the handle keeps a destroyed frame from being used again.
        FrameDestroy(m_map);
        m_map = 0;
    }
}

TEST_F(GmMapWorldFrame, ViewRectangleBlendsBetweenTheWholeWorldAndOnePixelPerPixel) {
    m_world->observer = true;
    Open();
    GmMapWorldInfo info = Info();
    ASSERT_EQ(info.state, GM_MAP_WORLD_ZOOMED_OUT);
    // Zoomed out: the whole height (the frame is wider than tall) fits the frame.
    const float s = 3072.0f / 800.0f;
    // One frame pixel covers 3072 / 800 = 3.84 world pixels, so the 1000 wide frame shows 3840 of
    // the 4096 and the view starts at 2048 - 1920 = 128.
    EXPECT_FLOAT_EQ(info.viewRect[0], 2048 - 1000 * s / 2);
    EXPECT_FLOAT_EQ(info.viewRect[1], 0);
    EXPECT_FLOAT_EQ(info.viewRect[3], 3072);
    EXPECT_FLOAT_EQ(info.markerScale, 1.0f);
    // Zoom in at a point: it becomes the centre, clamped so the view stays inside the world.
    Mouse(FRAME_MSG_MOUSE_DOWN, {10, 790});
    info = Info();
    EXPECT_EQ(info.state, GM_MAP_WORLD_ZOOMING_IN);
    // Frame y grows upwards and world y downwards, so the press at (10, 790) is near the top left
    // corner, at about world (166, 38). A 1000 x 800 view cannot be centred there without leaving
    // the world, so the target moves to half the view, (500, 400).
    EXPECT_FLOAT_EQ(info.target.x, 500);
    EXPECT_FLOAT_EQ(info.target.y, 400);
    // Longer than the 0.4 s animation, so the state read next is the settled one.
    Run(1.0f);
    info = Info();
    EXPECT_EQ(info.state, GM_MAP_WORLD_ZOOMED_IN);
    EXPECT_FLOAT_EQ(info.viewRect[0], 0);
    EXPECT_FLOAT_EQ(info.viewRect[2], 1000);
    EXPECT_FLOAT_EQ(info.viewRect[1], 0);
    EXPECT_FLOAT_EQ(info.viewRect[3], 800);
    // The two conversions must undo each other; a point away from the view's centre would show a
    // wrong offset or a missed flip of y.
    const Vec2 back = GmMapWorldFrameToWorld(m_map, GmMapWorldWorldToFrame(m_map, {321, 123}));
    EXPECT_NEAR(back.x, 321, 1e-3);
    EXPECT_NEAR(back.y, 123, 1e-3);
}

TEST_F(GmMapWorldFrame, ZoomAnimationsStepTheirPhasesBlendsAndCursors) {
    AddMap(10, 2000, 1500);
    m_world->observer = true;
    Open();
    // Zoom in: phase 2, then 1 at 0.4, then 0 at 0.8 of 0.4 s; blend 3p^2 - 2p^3.
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    struct Step {
        float at;
        int32_t state, phase;
    };
    // The times bracket the phase changes, which fall at 0.16 s and 0.32 s: 0.17 s is progress
    // 0.425 and 0.33 s is 0.825. The last row lies just past the end, where state 4, zooming in,
    // has become 2, zoomed in.
    const Step in[] = {{0.05f, 4, 2}, {0.17f, 4, 1}, {0.33f, 4, 0}, {0.41f, 2, 0}};
    float t = 0;
    for (const Step& s : in) {
        // The table holds times since the start of the zoom, while `Run` takes a duration, so only
        // the difference to the previous row is run.
        Run(s.at - t);
        t = s.at;
        const GmMapWorldInfo info = Info();
        EXPECT_EQ(info.state, s.state) << s.at;
        EXPECT_EQ(info.phase, s.phase) << s.at;
        // The last row has already left the animation, so its blend is checked on its own after
        // the loop.
        if (info.state == GM_MAP_WORLD_ZOOMING_IN) {
            EXPECT_NEAR(info.blend, Ease(info.progress), 1e-5) << s.at;
        }
    }
    EXPECT_EQ(Info().cursorFile, GM_MAP_WORLD_CURSOR_ZOOMED_IN);
    EXPECT_EQ(Info().blend, 1.0f);
    // The tag shows its label again once zoomed in (display state 0).
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Tag(10), GM_MAP_LOCATION_CHILD_LABEL)));
    // Zoom out by key: phase 0, 1 at 0.2, 2 at 0.6; blend of q = 1 - p.
    Key(GM_MAP_WORLD_KEY_ZOOM);
    // Zooming out changes phase earlier: at 0.08 s and 0.24 s of the 0.4 s. The rows stand at
    // progress 0.125, 0.25 and 0.625, and then past the end, where state 5 has become 3.
    const Step out[] = {{0.05f, 5, 0}, {0.1f, 5, 1}, {0.25f, 5, 2}, {0.41f, 3, 2}};
    t = 0;
    for (const Step& s : out) {
        Run(s.at - t);
        t = s.at;
        const GmMapWorldInfo info = Info();
        EXPECT_EQ(info.state, s.state) << s.at;
        EXPECT_EQ(info.phase, s.phase) << s.at;
        if (info.state == GM_MAP_WORLD_ZOOMING_OUT) {
            // The blend falls from 1 to 0 here: at progress 0.25 it is Ease(0.75) = 1.6875 -
            // 0.84375 = 0.84375.
            EXPECT_NEAR(info.blend, Ease(1 - info.progress), 1e-5) << s.at;
        }
    }
    EXPECT_EQ(Info().cursorFile, GM_MAP_WORLD_CURSOR_ZOOMED_OUT);
    // Zoomed out, the tag loses only its label; the next check makes sure that it stays enabled.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Tag(10), GM_MAP_LOCATION_CHILD_LABEL)));
    EXPECT_TRUE(FrameIsEnabled(Tag(10)));
}

TEST_F(GmMapWorldFrame, ALeftPressZoomsOutUnlessItBecomesADrag) {
    m_world->observer = true;
    Open();
    // A large world seen by an observer opens zoomed out, so this press and the wait bring the map
    // to the zoomed-in state that the test starts from.
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    Run(0.5f);
    ASSERT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    // Under 3 px: the press stays a click and zooms out 0.2 s later.
    Mouse(FRAME_MSG_MOUSE_MOVE, {500, 400}, 0, 0);
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    // Two pixels on each axis are 2.83 px in a straight line, still under the limit of 3.
    Mouse(FRAME_MSG_MOUSE_MOVE, {502, 402}, 0, 1);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    Tick(0);  // timers count from the frame system's next run
    // 0.19 s and then 0.21 s in total enclose the 0.2 s delay, so a timer that fires too early
    // fails as well as one that fires too late.
    Tick(0.19f);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    Tick(0.02f);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_ZOOMING_OUT);
    // The zoom out has to finish before the next press, which then zooms in again for the second
    // half of the test.
    Run(0.5f);
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    Run(0.5f);
    ASSERT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    // 3 px: a drag, which pans the view and ends on the button's release.
    Mouse(FRAME_MSG_MOUSE_MOVE, {500, 400}, 0, 0);
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    const Vec2 before = Info().centre;
    // Exactly 3 px, the smallest move that counts as a drag.
    Mouse(FRAME_MSG_MOUSE_MOVE, {503, 400}, 0, 1);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_DRAGGING);
    EXPECT_EQ(Info().cursorFile, GM_MAP_WORLD_CURSOR_DRAG);
    Mouse(FRAME_MSG_MOUSE_MOVE, {523, 400}, 0, 1);
    // Zoomed in, one frame pixel is one world pixel, so the pointer's way from 500 to 523 moves
    // the centre 23 to the left. The 3 px that only decided on the drag are part of it.
    EXPECT_FLOAT_EQ(Info().centre.x, before.x - 23) << "the move that starts the drag pans too";
    // Longer than the 0.2 s click delay: a timer left running would zoom out in the middle of the
    // drag.
    Tick(0.3f);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_DRAGGING) << "the press timer was stopped";
    Mouse(FRAME_MSG_MOUSE_UP, {523, 400}, 0, 0);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    EXPECT_EQ(Info().cursorFile, GM_MAP_WORLD_CURSOR_ZOOMED_IN);
}

TEST_F(GmMapWorldFrame, ASmallWorldStaysZoomedIn) {
    // Both sides are within 2048, so the world counts as small and the map opens zoomed in.
    m_game->rect[2] = 1800;
    m_game->rect[3] = 1200;
    m_world->observer = true;
    Open();
    EXPECT_FLOAT_EQ(Info().centre.x, 900) << "without a usable player point, the world's centre";
    EXPECT_FLOAT_EQ(Info().centre.y, 600);
    Key(GM_MAP_WORLD_KEY_ZOOM);
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    // First past the 0.2 s click delay, then past the 0.4 s of an animation, so a zoom that had
    // been started by the key or the press would have shown itself by the time the state is read.
    Tick(0.3f);
    Run(0.5f);
    EXPECT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    EXPECT_EQ(Info().cursorFile, 0u);
}

TEST_F(GmMapWorldFrame, TagsFollowTheRemovalRules) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);                  // kept
    AddMap(11, 0, 0);                        // no point, no rectangles
    AddMap(12, 2100, 1500).flags = 0x10000;  // a passage, and no ports
    AddMap(13, 2200, 1500, 4);               // someone else's guild hall
    AddMap(14, 2300, 1500, 4);               // the own guild hall
    AddMap(15, 2400, 1500).flags = 0x20;     // hidden
    AddMap(16, 3900, 100);                   // far from a zoomed-in view
    m_world->unlocked.ClearBit(17);
    AddMap(17, 2500, 1500);  // locked
    m_world->unlocked.ClearBit(17);
    // Maps 13 and 14 have the same type and differ only in this, so it alone decides which of the
    // two halls keeps its tag.
    m_game->ownHall = 14;
    Open();
    // The ids are gathered in rising order, so the result can be compared with a plain list.
    auto kept = [&] {
        std::vector<uint32_t> ids;
        for (uint32_t id = 10; id <= 17; ++id)
            if (Tag(id))
                ids.push_back(id);
        return ids;
    };
    // Map 16 is still there because the zoomed-out view reaches from x = 128 to 3968 and its point
    // is at 3900.
    EXPECT_EQ(kept(), (std::vector<uint32_t>{10, 14, 16}));
    // Zoomed in on one pixel per pixel, tags far outside the view are culled.
    Mouse(FRAME_MSG_MOUSE_DOWN, {500, 400});
    // The press at the frame's middle centres the view on world (2048, 1536), which leaves 1548 to
    // 2548 across. Maps 10 and 14, at 2000 and 2300, are inside; map 16 at 3900 lies 1352 px
    // beyond the right edge.
    Run(0.5f);
    EXPECT_EQ(kept(), (std::vector<uint32_t>{10, 14}));
    // Tags are centred on their points.
    const Vec2 at = GmMapWorldWorldToFrame(m_map, {2000, 1500});
    const Rect r = FrameGetFrameRect(Tag(10));
    EXPECT_NEAR((r.x0 + r.x1) / 2, at.x, 0.5f);
}

TEST_F(GmMapWorldFrame, DoubleClickTravelsAndTheMapClosesHalfASecondLater) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);
    ConstMission& test = AddMap(11, 2100, 1500);
    // This flag together with a successor sends the journey to map 12 although the tag clicked is
    // that of map 11.
    test.flags = 0x8000000;
    test.successor = 12;
    AddMap(12, 2150, 1500);
    AddMap(13, 2200, 1500, 4);
    m_game->ownHall = 13;
    Open();
    ClickTag(10, true);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    EXPECT_EQ(m_sink->Heard()[0].id, UI_MSG_DISTRICT_TRAVEL);
    // The words are the map, the territory, the language and the district. The last three are the
    // values an info panel also starts with when no district has been picked.
    EXPECT_EQ(m_sink->Heard()[0].words, (std::vector<uint32_t>{10, 2, 3, 0}));
    Tick(0);
    // 0.49 s and then 0.51 s in total enclose the half second between the request and the closing.
    Tick(0.49f);
    EXPECT_EQ(GmMapWorldTesting::s_closeRequests, 0u);
    Tick(0.02f);
    EXPECT_EQ(GmMapWorldTesting::s_closeRequests, 1u);
    // The map has only asked to be closed and its frame still stands, so the further clicks go to
    // the same map; the sink is emptied so that each is counted alone.
    m_sink->Clear();
    ClickTag(11, true);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    EXPECT_EQ(m_sink->Heard()[0].words[0], 12u) << "a test map travels to its successor";
    m_sink->Clear();
    ClickTag(13, true);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    // The own guild hall goes out as a different message, whose first word is a key and not a map
    // id.
    EXPECT_EQ(m_sink->Heard()[0].id, UI_MSG_TRAVEL_TO_KEY);
    EXPECT_EQ(m_sink->Heard()[0].words[0], 0x07070707u);
}

uint32_t s_dialogRecord[4];
// Stands in for the travel dialog: it answers the request for its record and leaves the rest to
// the default procedure.
uint32_t TravelDialogProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == GM_MAP_WORLD_TRAVEL_DIALOG_MSG_GET) {
        memcpy(out, s_dialogRecord, sizeof(s_dialogRecord));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(GmMapWorldFrame, ATravelDialogsChoiceTravelsAndAnEmptyOneDoesNot) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);
    Open();
    const HFrame dialog =
        FrameCreate(m_map, 0, GM_MAP_WORLD_CHILD_TRAVEL_DIALOG, TravelDialogProc, nullptr, nullptr);
    // `MISSIONS` is one past the last map id and so means no map. The other words are filled in to
    // show that the map id alone decides.
    const uint32_t none[4] = {MISSIONS, 1, 2, 3};
    memcpy(s_dialogRecord, none, sizeof(none));
    // The notification carries no data; the map has to ask the dialog for its record, which is why
    // the record is written first.
    FrameNotify(dialog, GM_MAP_WORLD_NOTIFY_TRAVEL_DIALOG, nullptr, nullptr);
    EXPECT_TRUE(m_sink->Heard().empty());
    const uint32_t chosen[4] = {10, 1, 2, 3};
    memcpy(s_dialogRecord, chosen, sizeof(chosen));
    FrameNotify(dialog, GM_MAP_WORLD_NOTIFY_TRAVEL_DIALOG, nullptr, nullptr);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    // The four words go out as the dialog gave them, without the defaults a clicked tag would use.
    EXPECT_EQ(m_sink->Heard()[0].words, (std::vector<uint32_t>{10, 1, 2, 3}));
}

TEST_F(GmMapWorldFrame, ThePanelOfAClickedTagTravelsToItsDestination) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);
    Open();
    ClickTag(10);
    const HFrame panel = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(panel);
    GmMapInfoDestination d = {};
    // Read before anything is picked, so these are the panel's starting values: the same 2, 3, 0
    // that a double click sends.
    Send(panel, GM_MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
    EXPECT_EQ(d.mapId, 10u);
    EXPECT_EQ(d.territory, 2);
    EXPECT_EQ(d.language, 3u);
    EXPECT_EQ(d.district, 0);
    // The two loops together cover the codes 0 to 10, so a child built for the wrong kind of map
    // is noticed as well as a missing one.
    for (uint32_t code : {0, 1, 2, 3, 6, 7, 8, 10})
        EXPECT_TRUE(FrameGetChild(panel, code)) << code;
    for (uint32_t code : {4, 5, 9})
        EXPECT_FALSE(FrameGetChild(panel, code)) << code;
    // The district chooser's pick becomes the destination's district.
    UiDistrict picked = {10, 4, 5, 3};
    FrameNotify(FrameGetChild(panel, GM_MAP_INFO_CHILD_DISTRICT), UI_CTL_DISTRICT_NOTIFY_PICKED, &picked,
                nullptr);
    FrameNotify(FrameGetChild(panel, GM_MAP_INFO_CHILD_TRAVEL), FRAME_NOTIFY_EX, nullptr, nullptr);
    ASSERT_EQ(m_sink->Heard().size(), 1u);
    // Territory, language and district now come from the pick, 4, 5 and 3, in place of the
    // starting 2, 3 and 0.
    EXPECT_EQ(m_sink->Heard()[0].words, (std::vector<uint32_t>{10, 4, 5, 3}));
    EXPECT_FALSE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO)) << "the panel goes with the request";
    // Cancel destroys a panel without travelling.
    ClickTag(10);
    FrameNotify(FrameGetChild(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO), GM_MAP_INFO_CHILD_CANCEL),
                FRAME_NOTIFY_EX, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO));
    // The sink was not cleared, so the one message is still the journey from above and the cancel
    // has added none.
    EXPECT_EQ(m_sink->Heard().size(), 1u);
}

// A place's name answers the left button as its icon does: it takes the press (so that it does not
// fall through to the map, which would zoom out) and opens the place's panel; twice, it travels.
TEST_F(GmMapWorldFrame, ThePlacesNameOpensItsPanelAsItsIconDoes) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);
    Open();
    const HFrame label = FrameGetChild(Tag(10), GM_MAP_LOCATION_CHILD_LABEL);
    ASSERT_TRUE(label && FrameGetChild(Tag(10), GM_MAP_LOCATION_CHILD_ICON));
    EXPECT_TRUE(FrameGetMouseFlags(label) & 1) << "the name takes the press";
    // A press that reached the map would change this state: at once when zoomed out, after 0.2 s
    // when zoomed in. That is why time is run past the delay before the comparison.
    const int32_t state = Info().state;
    FrameMouseMsg m = {};
    Send(label, FRAME_MSG_MOUSE_DOWN, &m);
    const HFrame panel = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(panel) << "the name's click opens the place's panel";
    GmMapInfoDestination d = {};
    Send(panel, GM_MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
    EXPECT_EQ(d.mapId, 10u);
    Tick(0);
    Tick(0.3f);
    EXPECT_EQ(Info().state, state) << "the map stays as it was";
    // A right press on the name does nothing.
    m.button = 1;
    Send(label, FRAME_MSG_MOUSE_DOWN, &m);
    EXPECT_TRUE(m_sink->Heard().empty());
    // Twice: the travel, as a double click on the icon.
    m = {};
    // The record is reset first so that the button is the left one, 0, again; the flag marks the
    // press as the second of a double click.
    m.flags = 1;
    Send(label, FRAME_MSG_MOUSE_DOWN, &m);
    EXPECT_EQ(m_sink->Heard().size(), 1u) << "a double click on the name travels";
}

TEST_F(GmMapWorldFrame, PanelFormsAndPortsFollowTheMap) {
    m_world->observer = false;
    // No current map, so neither the tags nor the panels are influenced by where the player
    // stands.
    m_game->currentMap = MISSIONS;
    AddMap(10, 2000, 1500, 4);  // the own guild hall
    m_game->ownHall = 10;
    // The passage of world 0 and the ports of the chapters' first maps.
    AddMap(20, 2100, 1500).flags = 0x10000;
    // The last argument is the map's world: 21 lies in world 1, and 22 in world 0 like the
    // passage.
    AddMap(21, 0, 0, 5, 1);
    AddMap(22, 0, 0, 5, 0);
    // A passage's ports are looked up among the chapters' first maps, so the two only become
    // candidates through these entries.
    m_world->chapters[0].maps[0] = 21;
    m_world->chapters[5].maps[0] = 22;
    m_world->chapters[4].maps[0] = 21;
    AddMap(857, 0, 0, 5, 4);
    // The form's name follows from the map alone, so it can be asked for before a map frame is
    // open.
    EXPECT_EQ(std::u16string(GmMapInfoFormName(10)), u"GmMapInfo-GuildHall");
    EXPECT_EQ(std::u16string(GmMapInfoFormName(20)), u"GmMapInfo-UsingPortList");
    Open();
    ClickTag(10);
    HFrame panel = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(FrameGetChild(panel, GM_MAP_INFO_CHILD_DISTRICT)) << "a guild hall has no district";
    // Clicking another tag replaces the open panel under the same child code, so the handle has to
    // be fetched again.
    ClickTag(20);
    panel = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(panel);
    const HFrame ports = FrameGetChild(panel, GM_MAP_INFO_CHILD_PORTS);
    ASSERT_TRUE(ports);
    EXPECT_TRUE(FrameGetChild(ports, 21)) << "a port of another world";
    EXPECT_FALSE(FrameGetChild(ports, 22)) << "a port of the same world";
    GmMapInfoDestination d = {};
    Send(panel, GM_MAP_INFO_MSG_GET_DESTINATION, nullptr, &d);
    EXPECT_EQ(d.mapId, 21u) << "the destination is the selected port";
    // Double-clicking a passage's tag travels nowhere.
    m_sink->Clear();
    ClickTag(20, true);
    EXPECT_TRUE(m_sink->Heard().empty());
    // Without a port of another world there is no panel to travel from.
    m_world->unlocked.ClearBit(21);
    m_world->chapters[0].maps[0] = 22;
    ClickTag(20);
    EXPECT_FALSE(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO));
}

TEST_F(GmMapWorldFrame, AContestedMapsPanelNamesItsHolderAndFollowsFactionChanges) {
    m_world->observer = true;
    AddMap(10, 2000, 1500);
    AddMap(11, 2100, 1500).value10 = 4;  // contested
    Open();
    // A coded text begins with the number of its text, so reading the first number tells which
    // sentence the panel chose without comparing translated words. An empty page gives 0.
    auto firstText = [&] {
        const HFrame view =
            FrameGetChild(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO), GM_MAP_INFO_CHILD_DESCRIPTION);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        const char16_t* p = coded.Ptr();
        return p ? TextReadNumber(&p) : 0u;
    };
    auto tabardShown = [&] {
        return FrameIsShown(
            FrameGetChild(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_INFO), GM_MAP_INFO_CHILD_TABARD));
    };
    ClickTag(10);
    EXPECT_EQ(firstText(), 210u) << "an uncontested map: its description alone";
    EXPECT_FALSE(tabardShown());
    ClickTag(11);
    EXPECT_EQ(firstText(), 693u) << "contested, no holder";
    EXPECT_FALSE(tabardShown());
    GuildClient::Listing holder = {};
    holder.faction = 1;
    holder.number = 12;
    holder.key = 11;
    // The holder is stored before the broadcast because the message carries no data: the open
    // panel has to look its map up again by itself.
    m_tags->holders[11] = holder;
    FrameBroadcastMsg(UI_MSG_GUILD_LISTING_DONE, nullptr, nullptr);
    EXPECT_EQ(firstText(), 692u) << "the holder is named once the factions change";
    EXPECT_TRUE(tabardShown());
}

TEST_F(GmMapWorldFrame, TheHostOpensAndHidesTheWorldMapWithOneCall) {
    m_world->observer = true;
    const HFrame shown = GmMapWorldShow(m_host, true);
    ASSERT_TRUE(shown);
    EXPECT_EQ(FrameGetChild(m_host, GM_MAP_WORLD_CHILD), shown);
    // Hiding fades the frame but does not destroy it, so these pointer flags have to be set on
    // showing and taken away on hiding.
    EXPECT_EQ(FrameGetMouseFlags(shown) & 0x75u, 0x75u);
    FrameSetRect(shown, {0, 0}, {1000, 800});
    Tick(0);
    Tick(0.15f);
    // The fade takes 0.3 s, so after 0.15 s the opacity is half.
    EXPECT_NEAR(FrameGetOpacity(shown), 0.5f, 0.01f);
    Tick(0.15f);
    EXPECT_NEAR(FrameGetOpacity(shown), 1.0f, 1e-4f);
    EXPECT_EQ(GmMapWorldShow(m_host, false), shown);
    EXPECT_EQ(FrameGetMouseFlags(shown) & 0x75u, 0u);
    Tick(0.3f);
    EXPECT_NEAR(FrameGetOpacity(shown), 0.0f, 1e-4f);
    EXPECT_EQ(GmMapWorldShow(m_host, true), shown) << "made once";
    FrameDestroy(shown);
}

TEST_F(GmMapWorldFrame, QuestUpdatesForAnotherQuestAreIgnoredWhileOneIsActive) {
    m_world->observer = true;
    Open();
    // Set after the map has been opened: the active quest has to be asked for when the message
    // arrives, not remembered from the opening.
    m_game->quest = true;
    m_game->questId = 5;
    // Word 0 is the quest, words 1 and 2 are the position and word 5 is the map, here none. The
    // position is two floats, copied in as bytes because the record is an array of integers.
    uint32_t other[6] = {6, 0, 0, 0, 0, MISSIONS};
    float pos[2] = {96 * 10.0f, 0};
    memcpy(other + 1, pos, sizeof(pos));
    FrameBroadcastMsg(UI_MSG_CHALLENGE_ACTIVE, other, nullptr);
    EXPECT_EQ(Info().questId, 0u);
    // The same record with only the quest changed, so the id alone decides between ignoring and
    // accepting it.
    other[0] = 5;
    FrameBroadcastMsg(UI_MSG_CHALLENGE_ACTIVE, other, nullptr);
    EXPECT_EQ(Info().questId, 5u);
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CLEARED, nullptr, nullptr);
    EXPECT_EQ(Info().questId, 0u);
}

TEST_F(GmMapWorldFrame, AGameMasterTeleportsToThePointUnderThePointer) {
    m_world->observer = false;
    m_game->gameMaster = true;
    m_game->currentMap = 11;
    ConstMission& current = AddMap(11, 0, 0, 2);
    current.rect2[0] = 1000, current.rect2[1] = 1000, current.rect2[2] = 2000, current.rect2[3] = 2000;
    m_world->mapRect = {0, 0, 96000, 96000};
    m_game->hasPlayer = true;
    // Halfway along both axes, which is picture pixel (1500, 1500).
    m_game->player = {48000, 48000};
    Open();
    ASSERT_EQ(Info().state, GM_MAP_WORLD_ZOOMED_IN);
    // The key message has no position of its own, so the pointer has to be moved over the map
    // beforehand.
    Mouse(FRAME_MSG_MOUSE_MOVE, {600, 300});
    // 2 is one of the two modifier bits and the 6 below is 2 + 4.
    Key(GM_MAP_WORLD_KEY_TELEPORT, 2);
    EXPECT_TRUE(m_game->moves.empty()) << "both modifier bits are needed";
    Key(GM_MAP_WORLD_KEY_TELEPORT, 6);
    ASSERT_EQ(m_game->moves.size(), 1u);
    const Vec2 pixel = GmMapWorldFrameToWorld(m_map, {600, 300});
    // The way back from picture to game units, 96 to a pixel from the rectangle's corner at 1000,
    // with y turned over. Pixel (1600, 1600) would be (57600, 96000 - 57600) = (57600, 38400).
    EXPECT_NEAR(m_game->moves[0].x, (pixel.x - 1000) * 96, 0.5f);
    EXPECT_NEAR(m_game->moves[0].y, 96000 - (pixel.y - 1000) * 96, 0.5f);
}

TEST_F(GmMapWorldFrame, ThePlayerMarkerStandsOnThePlayerAndTurnsWithTheCamera) {
    m_world->observer = false;
    m_game->currentMap = 11;
    ConstMission& current = AddMap(11, 0, 0, 2);
    current.rect2[0] = 1000, current.rect2[1] = 1000, current.rect2[2] = 2000, current.rect2[3] = 2000;
    m_world->mapRect = {0, 0, 96000, 96000};
    m_game->hasPlayer = true;
    m_game->player = {96 * 300, 96000 - 96 * 200};  // picture pixel (1300, 1200)
    m_game->camera = {3, 4};
    Open();
    const GmMapWorldInfo info = Info();
    // 1000 + 28800 / 96 = 1300, and for y, which is turned over, 1000 + (96000 - 76800) / 96 =
    // 1200.
    EXPECT_FLOAT_EQ(info.playerPoint.x, 1300);
    EXPECT_FLOAT_EQ(info.playerPoint.y, 1200);
    const HFrame marker = FrameGetChild(m_map, GM_MAP_WORLD_CHILD_PLAYER);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(FrameIsShown(marker));
    const Vec2 at = GmMapWorldWorldToFrame(m_map, {1300, 1200});
    const Rect r = FrameGetFrameRect(marker);
    // The marker is 32 px square and centred on the point, so its corner lies 16 px before it on
    // both axes.
    EXPECT_NEAR(r.x0, at.x - 16, 0.01f);
    EXPECT_NEAR(r.y0, at.y - 16, 0.01f);
    EXPECT_NEAR(r.x1 - r.x0, 32, 0.01f);
    // Observing, there is no current map rectangle and no marker.
    FrameDestroy(m_map);
    m_world->observer = true;
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_map, GM_MAP_WORLD_CHILD_PLAYER)));
}

TEST_F(GmMapWorldFrame, InTheGuildWorldWithoutPortsOnlyTheOwnHallHasATag) {
    m_world->observer = true;
    for (uint32_t id : {10u, 11u, 12u})
        AddMap(id, 1000 + 100 * id, 1500, id == 10 ? 5 : 4, 3);
    // Maps 11 and 12 are both halls, so only this sets them apart; map 10 has another type.
    m_game->ownHall = 12;
    Open(3);
    EXPECT_FALSE(Tag(10)) << "not a hall";
    EXPECT_FALSE(Tag(11)) << "another guild's hall";
    EXPECT_TRUE(Tag(12));
}

}  // namespace
