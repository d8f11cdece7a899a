// The compass under whatever a game server sends and whatever the player does with it: the
// character client's receive rows (party members' lines and pings, flag confirmations for heroes
// it has or not, map markers, quests, the explored grid, far and infinite points) reach the compass
// through the message layer, and between chunks the player's side acts on it: command keys and
// their timers, flags put at world and screen points (any float, infinities included), clearing,
// and presses, drags and releases on the disc. Byte 0 gives the chunk size, byte 1 is unused by the
// one link; the rest is the deciphered stream, whose bytes also choose the player's actions.
// Nothing asserts, and the frames all go when the run ends.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/Game/Compass/Compass.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzMissionLink.h"
#include "fuzz/FuzzUiHost.h"
#include "fuzz/FuzzUiLink.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzCompassLocal {

namespace {

constexpr uint32_t kCharProtocol = 0x62;

// The run's input and the place the player's next action reads from.
const uint8_t* s_input;
size_t s_inputSize;
size_t s_cursor;
HFrame s_compass;

uint8_t NextByte() {
    const uint8_t b = s_input[s_cursor % s_inputSize];
    ++s_cursor;
    return b;
}

float NextFloat() {
    uint8_t bytes[4];
    for (uint8_t& b : bytes)
        b = NextByte();
    float f;
    std::memcpy(&f, bytes, sizeof(f));
    return f;
}

// A point near the disc (a 256-wide compass) most of the time, anywhere now and then.
Vec2 NextPoint() {
    const uint8_t kind = NextByte();
    if (kind < 32)
        return {NextFloat(), NextFloat()};
    return {float(NextByte()) + 0.5f, float(NextByte()) + 25.6f};
}

void PlayerActs() {
    CompassCanvas* canvas = CompassGetCanvas(s_compass);
    const uint8_t action = NextByte();
    switch (action % 8) {
        case 0: {
            // Keys 0-7 choose a flag, 8 cancels (the game view sends no others).
            const uintptr_t command = NextByte() % 9;
            FrameSendMsg(s_compass, COMPASS_MSG_COMMAND_KEY, reinterpret_cast<void*>(command), nullptr);
            break;
        }
        case 1: {
            Vec2 world = {NextFloat(), NextFloat()};
            FrameSendMsg(s_compass, COMPASS_MSG_PLACE_AT_WORLD, &world, nullptr);
            break;
        }
        case 2: {
            Vec2 screen = NextPoint();
            bool selected = false;
            FrameSendMsg(s_compass, COMPASS_MSG_PLACE_AT_SCREEN, &screen, &selected);
            break;
        }
        case 3:
            FrameSendMsg(s_compass, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
            break;
        case 4:
            if (canvas)
                CompassCanvasPress(canvas, NextPoint(), s_compass, NextByte() & 1);
            break;
        case 5:
            if (canvas)
                CompassCanvasMove(canvas, NextPoint());
            break;
        case 6:
            if (canvas)
                CompassCanvasRelease(canvas, NextPoint());
            break;
        default: {
            bool placed = false;
            FrameSendMsg(s_compass, COMPASS_MSG_IS_PLACED, reinterpret_cast<void*>(uintptr_t(NextByte() % 8)),
                         &placed);
            break;
        }
    }
}

void Tick(float seconds) {
    PlayerActs();
    // Some steps are quicker than the 25 ms between knots, some slower than a line's life.
    const float step = seconds * float(NextByte() % 64) / 16;
    TimeContextAdvance(uint32_t(step * 1000));
    FuzzUiTick(step);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 65536)
        return 0;
    static Testing::PropScope s_props;
    FuzzUiLoadPrefs();
    static const bool s_ready = [] {
        TimeContextSet(132223104000000000ull, 1000);
        MissionCliSetLinkOps(&FuzzMissionNoLink());
        FuzzCliRegisterRows(kCharProtocol, CharMsgRecvRows);
        // The program's own rectangles and input geometry: a chosen flag hangs on a drag.
        FrameLayoutInstallParts(true);
        FrameDrawInstallParts(true);
        return true;
    }();
    (void)s_ready;
    MissionCliReset();
    CharCliContextReset();
    // On an explorable map (map 100, kind 1), as a party's game is, so that flags go out.
    const uint32_t mapInfo[] = {409, 9, 100, MISSION_MAP_GAME, 3, 2, 0};
    FuzzCheck(MissionCliRecvMapInfo(mapInfo, nullptr));
    FrameIdTableReset();
    // The world's flag models are the agent view's to load and keep: with its views off the
    // compass's confirmations stop at the compass.
    AvDisable();
    s_input = data + 2;
    s_inputSize = size - 2;
    s_cursor = 0;
    const HFrame root = FrameCreateRoot()->msg.m_id;
    const HFrame host = FrameCreate(root, 0, 6, FrameDefProc, nullptr, u"GameView");
    FrameSetRect(host, {0, 0}, {1024, 768});
    s_compass = FrameCreate(host, 0, 14, CompassFrameProc, nullptr, nullptr);
    FrameSetRect(s_compass, {700, 0}, {256, 281.6f});
    Tick(0.016f);

    FuzzCliLink character(kCharProtocol);
    FuzzCliLink* const links[] = {&character};
    FuzzCliFeedLinks(links, 1, data, size, Tick, 0.05f);
    for (int i = 0; i < 4; ++i)
        Tick(2.0f);
    FuzzUiEndInput(host);
    AvEnable();
    s_compass = 0;
    return 0;
}

}  // namespace FuzzCompassLocal
