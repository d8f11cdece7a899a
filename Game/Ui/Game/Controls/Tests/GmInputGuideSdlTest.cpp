// The input guide under a real pad: an SDL virtual game controller puts the interface in gamepad
// mode and holds the first modifier (the left trigger under the default maps), and the guide's rows
// follow, on the task tracker and on the world map the game view's toggle opens with the program's
// own registrations; the table's lookup per context and modifier.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/UiInput.h"
#include "Testing/ProgramWiring.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <string>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}: how the test puts the player on a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace GmInputGuideSdlTestLocal {

std::string Shown(HFrame guide) {
    std::string out;
    for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i) {
        if (FrameIsShown(FrameGetChild(guide, i)))
            out += std::to_string(i) + " ";
    }
    return out;
}

std::string Entries(uint32_t context) {
    std::string out;
    for (uint32_t i = 0; const InputGuideEntry* e = GmInputGuideFindEntry(i, context); ++i)
        out += std::to_string(e->button) + ":" + std::to_string(e->textId) + " ";
    return out;
}

class GmInputGuideSdlTest : public UiTesting::UiSdlTest {
protected:
    GmInputGuideSdlTest() : UiSdlTest("input guide") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        // No window manager gives the window the focus, and SDL drops pad input without it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        EvtSetGamepadSource(nullptr);
        m_pad = std::make_unique<Testing::VirtualPad>();
        ASSERT_TRUE(m_pad->Ok()) << SDL_GetError();
        FrameGamepadEnable();
        UiInputInstallDefaultMaps();
        Pump();
    }
    void TearDown() override {
        m_pad.reset();
        Pump();
        EvtSetGamepadSource(EvtTesting::NoPads);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        SDL_ResetHint(SDL_HINT_JOYSTICK_HIDAPI);
        UiSdlTest::TearDown();
    }
    void Tap(SDL_GameControllerButton button) {
        m_pad->Button(button, true);
        Pump();
        m_pad->Button(button, false);
        Pump();
    }
    void Trigger(bool held) {
        m_pad->Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, held ? 32767 : 0);
        Pump();
    }
    std::unique_ptr<Testing::VirtualPad> m_pad;
};

TEST_F(GmInputGuideSdlTest, RowsFollowGamepadModeAndTheHeldModifier) {
    // The task tracker's guide, off the outposts (context 0), as the game view makes it.
    Testing::PropScope props;
    const HFrame tracker = FrameCreate(m_root, 0, 124, QuestTaskTrackerProc, nullptr, nullptr);
    FrameSetRect(tracker, {100, 400}, {275, 32});
    const HFrame guide = FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT);
    ASSERT_TRUE(guide);
    EXPECT_EQ(uint32_t(INPUT_GUIDE_CONTEXT_GAME), GmInputGuideGetContext(guide));
    EXPECT_EQ("", Shown(guide)) << "hidden until the pad is heard of";
    Tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(FrameIsGamepadMode());
    EXPECT_EQ("0 1 ", Shown(guide));
    Trigger(true);
    ASSERT_TRUE(FrameGamepadIsModifierHeld(1));
    EXPECT_EQ("0 1 2 3 4 ", Shown(guide));
    EXPECT_EQ("15:79580 13:79580 14:79581 16:79582 12:79584 ", Entries(0));
    Trigger(false);
    EXPECT_EQ("0 1 ", Shown(guide));

    // The measure follows the shown rows; a new context looks every row up again.
    FrameLayoutRun();
    EXPECT_FLOAT_EQ(90, FrameMeasureUnbounded(guide).y);
    FrameSendMsg(guide, INPUT_GUIDE_MSG_CONTEXT, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ("0 1 2 ", Shown(guide));
    EXPECT_EQ(175, FrameMeasureUnbounded(guide).x);

    // The mobile layout shows none.
    GmViewSetFeatureFlag(1);
    Tap(SDL_CONTROLLER_BUTTON_A);
    Trigger(true);
    Trigger(false);
    EXPECT_EQ("", Shown(guide));
    GmViewSetFeatureFlag(0);
    FrameDestroy(tracker);
}

// The game view's world map toggle (what its map key runs) opens the world map of a large world as
// the view's child, made by the procedure the program registers for it; the map carries the guide of its own
// context, whose one row shows in gamepad mode and has no list for the held modifier.
TEST_F(GmInputGuideSdlTest, TheWorldMapTheGameViewsToggleOpensCarriesItsGuide) {
    Testing::PropScope props;
    Testing::CProgramWiring wiring;
    GmMapTesting::WorldScope world;
    GmMapTagTesting::TagStateScope tags;
    GmMapWorldTesting::GameScope game;  // a world of 4096 x 3072 picture pixels: a large one
    world->observer = true;
    const uint32_t mapInfo[] = {409, 1, 100, MISSION_MAP_GAME, 3, 2, 0};
    ASSERT_TRUE(MissionCliRecvMapInfo(mapInfo, nullptr));
    // The host in the game view's place: the toggle makes its world map child.
    const HFrame view = FrameCreate(m_root, 0, 6, FrameDefProc, nullptr, nullptr);
    FrameSetRect(view, {0, 0}, {1000, 800});
    GmViewToggleWorldMap(view);
    const HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    GmMapWorldInfo info = {};
    ASSERT_TRUE(GmMapWorldGetInfo(map, &info)) << "the world map's own procedure made it";
    EXPECT_TRUE(info.large);
    const HFrame guide = FrameGetChild(map, GM_MAP_WORLD_CHILD_HINT);
    ASSERT_TRUE(guide) << "a large world's map carries the input guide";
    EXPECT_EQ(uint32_t(INPUT_GUIDE_CONTEXT_WORLD_MAP), GmInputGuideGetContext(guide));
    EXPECT_EQ("", Shown(guide)) << "hidden until the pad is heard of";
    Tap(SDL_CONTROLLER_BUTTON_X);
    ASSERT_TRUE(FrameIsGamepadMode());
    EXPECT_EQ("0 ", Shown(guide));
    Trigger(true);
    ASSERT_TRUE(FrameGamepadIsModifierHeld(1));
    EXPECT_EQ("", Shown(guide)) << "the world map's row has no modifier list";
    Trigger(false);
    EXPECT_EQ("0 ", Shown(guide));
    FrameDestroy(view);
}

TEST(GmInputGuideTable, EachContextListsItsPlainRows) {
    EXPECT_EQ("14:79590 16:79591 ", Entries(0));
    EXPECT_EQ("4:79579 14:79590 16:79591 ", Entries(1));
    EXPECT_EQ("8:79583 ", Entries(2));
    EXPECT_EQ("", Entries(3));
}

}  // namespace GmInputGuideSdlTestLocal
