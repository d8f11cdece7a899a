// The game view under real input: a key, a click, a wheel turn and both sticks of a virtual game
// controller pushed through SDL2 reach the view through the window-message adapter and the event
// loop, and the view acts on them as on its own messages: the target key asks the selection for
// the nearest agent, a click on the ground picks there, the wheel zooms the camera, the first
// stick walks and the second turns the camera.
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/DistrictCounts.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/UiInput.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

bool MissionCliRecvMapInfo(const void* record, void* param);

namespace GmViewSdlTestLocal {

// What the agent view's selection was asked, one line per call.
std::vector<std::string>* s_gmViewSdlCalls;

void RecordCall(const std::string& line) {
    if (s_gmViewSdlCalls)
        s_gmViewSdlCalls->push_back(line);
}

constexpr uint32_t KEY_TAB = OS_KEY_TAB;
constexpr uint32_t ACTION_TARGET_NEAREST = 147;

class GmViewSdlTest : public UiTesting::UiSdlTest {
protected:
    GmViewSdlTest() : UiSdlTest("game view") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        s_gmViewSdlCalls = &m_calls;
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        hooks.AvCycleNearest = [](uint32_t mask) -> AgentId {
            RecordCall("nearest " + std::to_string(mask));
            return 0;
        };
        hooks.AvPickAgent = [](uint32_t mask, const Vec2&) -> AgentId {
            RecordCall("pick " + std::to_string(mask));
            return 0;
        };
        hooks.AvSelectSetStick = [](const Vec2& direction) {
            RecordCall(direction.x == 0.0f && direction.y == 0.0f ? "stick rest" : "stick walks");
        };
        AvSetHooks(&hooks);
        // The keyboard's Tab is the target key.
        FrameGetKeyRemapTable(FRAME_KEYS, m_remap);
        uint32_t remap[FRAME_KEYS];
        std::copy(m_remap, m_remap + FRAME_KEYS, remap);
        remap[KEY_TAB] = ACTION_TARGET_NEAREST;
        FrameSetKeyRemapTable(FRAME_KEYS, remap);
        // The frames hear input inside the event context, which holds its own clients.
        m_events = CatchEventContext();
        ASSERT_TRUE(m_events);
        InEvents([&] {
            // The built-in flat map: its ground is what a click lands on.
            ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
            const uint32_t record[] = {409, 7, 100, MISSION_MAP_GAME, 3, 2, 0};
            ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
            // The chat client and the district counts as the interface's start leaves them.
            DistrictCountsCreate();
            ChatLogCreate(false);
            ChatEditClear();
            ChatEditSetMessageFragment(u"", 0);
            ChatEditSetWhisperNameFragment(u"", 0);
            m_view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, nullptr, u"GameView");
            FrameLayoutRun();
            FrameInputTesting::s_rects[Frame::FromId(m_view)] = {0, 0, 1000, 500};
            FrameInputTesting::s_order.push_back(m_view);
            // No character has arrived: the camera follows nobody, as it does until one does.
            GmCamFollowAgent(0);
        });
    }
    void TearDown() override {
        m_pad.reset();
        if (m_joystick) {
            Pump();
            EvtSetGamepadSource(EvtTesting::NoPads);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
            SDL_ResetHint(SDL_HINT_JOYSTICK_HIDAPI);
        }
        InEvents([&] {
            if (m_view && FrameIsValid(m_view))
                FrameDestroy(m_view);
            FrameRunQueuedDeletes();
            IGmWalkResetForTest();
            GmCamReset();
            ChatEditClear();
            CommCliResetHistory();
            ChatLogDestroy();
            DistrictCountsDestroy();
            if (MapIsCreated())
                MapClose();
        });
        FrameSetKeyRemapTable(FRAME_KEYS, m_remap);
        AvSetHooks(&m_savedHooks);
        s_gmViewSdlCalls = nullptr;
        UiSdlTest::TearDown();
    }
    template <class F>
    void InEvents(F f) {
        PropContext* const previous = PropContextGet();
        PropContextSet(m_events);
        f();
        PropContextSet(previous);
    }
    void Frame() {
        InEvents([&] { Pump(); });
    }
    // A virtual game controller in the interface's default maps.
    void AttachPad() {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        // No window manager gives the window the focus, and SDL drops pad input without it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
        m_joystick = true;
        EvtSetGamepadSource(nullptr);
        m_pad = std::make_unique<Testing::VirtualPad>();
        ASSERT_TRUE(m_pad->Ok()) << SDL_GetError();
        FrameGamepadEnable();
        UiInputInstallDefaultMaps();
        Frame();
        InEvents([&] { FrameGamepadFocus(m_view); });
    }

    PropContext* m_events = nullptr;
    HFrame m_view = 0;
    AvHooks m_savedHooks{};
    uint32_t m_remap[FRAME_KEYS] = {};
    std::vector<std::string> m_calls;
    std::unique_ptr<Testing::VirtualPad> m_pad;
    bool m_joystick = false;
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
};

TEST_F(GmViewSdlTest, TheTargetKeyPressedThroughSdlSelectsTheNearest) {
    m_calls.clear();
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_TAB, SDLK_TAB));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_TAB, SDLK_TAB));
    Frame();
    EXPECT_EQ(std::vector<std::string>{"nearest " + std::to_string(0x2008)}, m_calls);
}

TEST_F(GmViewSdlTest, AClickOnTheGroundPicksThere) {
    // The camera looks down on the flat map's middle: what the click points at is ground.
    InEvents([&] {
        const Vec3 eye{0, -400, -300};
        const Vec3 target{0, 0, 0};
        const Vec3 up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    });
    m_calls.clear();
    ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, 160, 120));
    ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, true, 160, 120));
    ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, false, 160, 120));
    Frame();
    EXPECT_EQ(std::vector<std::string>{"pick " + std::to_string(0x60026DB)}, m_calls);
}

TEST_F(GmViewSdlTest, AClickThroughTheEmptyMissionProgressPanelPicksTheWorld) {
    // The panel lies over the whole view, as its form may stretch it across the world.
    InEvents([&] {
        const Vec3 eye{0, -400, -300};
        const Vec3 target{0, 0, 0};
        const Vec3 up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 10.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        const HFrame panel = FrameCreate(m_view, 0, 90, GmMissionProgressProc, nullptr, u"MissionProgress");
        ASSERT_TRUE(panel);
        FrameInputTesting::s_rects[Frame::FromId(panel)] = {0, 0, 1000, 500};
        FrameInputTesting::s_order.push_back(panel);
    });
    m_calls.clear();
    ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, 160, 120));
    ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, true, 160, 120));
    ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, false, 160, 120));
    Frame();
    EXPECT_EQ(std::vector<std::string>{"pick " + std::to_string(0x60026DB)}, m_calls);
}

TEST_F(GmViewSdlTest, TheWheelZoomsTheCamera) {
    float before = 0;
    InEvents([&] {
        float elapsed = 0.016f;
        Vec3 eye{}, target{};
        float angle = 0;
        GmCamUpdate(elapsed, &eye, &target, &angle);
        before = GmCamGetState()->wantDistance;
    });
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = m_id;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    wheel.wheel.mouseX = 160;
    wheel.wheel.mouseY = 120;
    ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, 160, 120));
    ASSERT_EQ(1, SDL_PushEvent(&wheel));
    Frame();
    InEvents([&] { EXPECT_NE(before, GmCamGetState()->wantDistance); });
}

TEST_F(GmViewSdlTest, TheFirstStickWalksAndTheSecondTurnsTheCamera) {
    AttachPad();
    m_calls.clear();
    m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    Frame();
    ASSERT_FALSE(m_calls.empty());
    EXPECT_EQ("stick walks", m_calls.back());
    m_pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    Frame();
    EXPECT_EQ("stick rest", m_calls.back());

    // The second stick held sideways turns the camera while it is updated; at rest it does not.
    const auto turn = [&](int16_t value) {
        m_pad->Axis(SDL_CONTROLLER_AXIS_RIGHTX, value);
        Frame();
        float turned = 0;
        InEvents([&] {
            Vec3 eye{}, target{};
            float angle = 0;
            GmCamGetState()->wantYaw = 0;
            for (int i = 0; i < 10; ++i)
                GmCamUpdate(0.05f, &eye, &target, &angle);
            turned = std::fabs(GmCamGetState()->wantYaw);
        });
        return turned;
    };
    EXPECT_LT(turn(0), 0.001f);
    EXPECT_GT(turn(32767), 0.01f);
    m_pad->Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    Frame();
}

}  // namespace GmViewSdlTestLocal
