// The game view's pointer on the world: picking the agent under the pointer and its cursor, clicks
// that select and interact with agents, clicks on the ground that walk, the wheel and the camera
// drag.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstdlib>

namespace GmViewDetail {
namespace {

constexpr uint32_t PICK_OBSERVING = 0x40026DB;
constexpr uint32_t PICK_PLAYING = 0x60026DB;
constexpr uint32_t PICK_DRAG_OBSERVING = 0x200;
constexpr uint32_t PICK_DRAG_PLAYING = 0x2000200;
constexpr uint32_t PICK_DEVELOPER = 219;
constexpr uint32_t MAP_WITHOUT_GROUND_WALK = 467;
constexpr uint32_t CURSOR_ENEMY = 9077;
constexpr uint32_t CURSOR_AGENT = 9075;
constexpr uint32_t HINT_TEXT_ATTACK = 2243;
constexpr uint32_t ATTACK_CLICKS_PER_HINT = 5;
constexpr uint32_t WORLD_MAP_COVERS = 2;

bool WorldCovered(HFrame view) {
    const HFrame map = FrameGetChild(view, GM_VIEW_CHILD_WORLD_MAP);
    return (map && FrameGetUserData(map) == WORLD_MAP_COVERS) || CinematicCliIsPlaying();
}

uint32_t PickFilter() {
    // While an agent is dragged over the world only the gadgets it could be dropped on count.
    if (View().flags & GM_VIEW_FLAG_DRAG_B)
        return View().observing ? PICK_DRAG_OBSERVING : PICK_DRAG_PLAYING;
    return View().observing ? PICK_OBSERVING : PICK_PLAYING;
}

// The hint a player who keeps attacking by clicks gets on maps of types 7 and 11.
void CountAttackClick() {
    State& s = View();
    const uint32_t type = MissionCliGetMapType();
    if ((MissionCliGetMapFlags() & 0x40000) || (type != 7 && type != 11))
        return;
    if (++s.attackClicks < ATTACK_CLICKS_PER_HINT)
        return;
    s.attackClicks = 0;
    if (s.flags & GM_VIEW_FLAG_EXAMINE)
        return;
    const CharHintNotice hint{0x10000000, TextEncodeId(HINT_TEXT_ATTACK), nullptr, nullptr, 0, 0, 0, 15000,
                              18};
    FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
}

void SetAgentCursor(HFrame view, AgentId agent) {
    State& s = View();
    const uint32_t type = agent ? AvGetType(agent) : 0;
    if (type == s.lastCursorType)
        return;
    s.lastCursorType = type;
    if (!type) {
        FrameClearCursor(view);
        return;
    }
    char16_t path[3];
    MakeArchiveFilePath(type == AV_VIEW_CHAR && AvCharGetAllegiance(agent) == 3 ? CURSOR_ENEMY : CURSOR_AGENT,
                        path);
    FrameSetCursorFile(view, path, 0, 0);
}

void OnButtonDown(HFrame view, const FrameMouseMsg& msg) {
    State& s = View();
    if (msg.button == 0) {
        if (msg.buttonState == 1) {
            GmViewWorldClick(view, Vec2{msg.x, msg.y},
                             msg.modifiers | (msg.flags & FRAME_MOUSE_EVENT_DOUBLE ? 1 : 0));
        } else if (!s.observing) {
            GmViewCloseDialogs(view);
            GmWalkBeginButtonWalk();
        }
    }
    if ((msg.button == 1 && !(msg.buttonState & 4)) || (msg.button == 2 && !(msg.buttonState & 2))) {
        GmCamSetModeRequest(5, 1);
        // The camera drag turns by the pointer's relative motion, which only a held pointer gives.
        FrameIsInputDown(msg.button);
    }
    if (!s.observing)
        GmWalkSetMouseButtons(msg.buttonState, 1);
}

void OnButtonUp(const FrameMouseMsg& msg) {
    State& s = View();
    if (msg.button == 1 || msg.button == 2)
        GmCamSetModeRequest(5, 0);
    if (msg.button == 0 && !s.observing)
        GmWalkLeftButtonUp();
    if (!s.observing)
        GmWalkSetMouseButtons(msg.buttonState, 0);
}

void OnMove(const FrameMouseMsg& msg) {
    State& s = View();
    if (msg.x != s.lastPointer.x || msg.y != s.lastPointer.y) {
        s.lastPointer = Vec2{msg.x, msg.y};
        s.flags |= GM_VIEW_FLAG_POINTER_MOVED;
    }
    s.flags = msg.buttonState ? s.flags | GM_VIEW_FLAG_DRAG_A : s.flags & ~GM_VIEW_FLAG_DRAG_A;
    s.flags &= ~GM_VIEW_FLAG_DRAG_B;
    if (!s.observing)
        GmWalkMouseMove(s.lastPointer);
}

}  // namespace

void ResetInput() {
    State& s = View();
    s.pickCounter = 0;
    s.touchId = -1;
    s.lastCursorType = 0;
    s.highlightMask = 0;
    s.pickupState[0] = s.pickupState[1] = 0;
    s.vendorAgent = 0;
    s.attackClicks = 0;
    s.lastPointer = Vec2{0, 0};
}

// The compass's flag dragged over the world is placed where it is dropped.
constexpr uint32_t DRAG_COMPASS_FLAG = 0;
constexpr uint32_t DRAG_ANSWER_PLACE = 1;
constexpr uint32_t CHILD_COMPASS_FRAME = 14;
constexpr uint32_t COMPASS_MSG_DROP_AT_SCREEN = FRAME_MSG_EX;

bool OnDragMsg(HFrame view, uint32_t msgId, const FrameDragTargetMsg& drag) {
    if (!WorldCovered(view) && OnDropDrag(view, msgId, drag))
        return true;
    if (drag.type != DRAG_COMPASS_FLAG || WorldCovered(view))
        return false;
    if (msgId == FRAME_MSG_DRAG_OVER) {
        if (drag.accept)
            *drag.accept = int32_t(DRAG_ANSWER_PLACE);
        return true;
    }
    if (const HFrame compass = FrameGetChild(view, CHILD_COMPASS_FRAME)) {
        Vec2 point{drag.x, drag.y};
        FrameSendMsg(compass, COMPASS_MSG_DROP_AT_SCREEN, &point, nullptr);
    }
    return true;
}

bool OnPointerMsg(HFrame view, uint32_t msgId, void* data) {
    if (WorldCovered(view))
        return true;
    const auto& msg = *static_cast<const FrameMouseMsg*>(data);
    switch (msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            OnButtonDown(view, msg);
            return true;
        case FRAME_MSG_MOUSE_MOVE:
            OnMove(msg);
            return true;
        case FRAME_MSG_MOUSE_DELTA:
            GmCamInput(msg.button, Vec2{msg.x, msg.y});
            return true;
        case FRAME_MSG_MOUSE_UP:
            OnButtonUp(msg);
            return true;
        case FRAME_MSG_MOUSE_WHEEL:
            // Whole notches only: a fine wheel's small steps do not zoom.
            if (std::fabs(msg.wheel) >= 120.0f)
                GmCamZoomSteps(float(int32_t(msg.wheel) / 120));
            return true;
        default:
            return false;
    }
}

void PickAndCursor(HFrame view) {
    State& s = View();
    if (CinematicCliIsPlaying()) {
        SetAgentCursor(view, 0);
        return;
    }
    if ((s.pickCounter++ & 3) != 0)
        return;
    AgentId agent = 0;
    if (!FrameIsCursorShown())
        AvClearUnderCursor();
    else if (s.flags & GM_VIEW_FLAG_DRAG_A)
        agent = AvPickAgent(PickFilter(), s.lastPointer);
    if ((s.flags & (GM_VIEW_FLAG_POINTER_MOVED | GM_VIEW_FLAG_OVERLAY_HOVER)) == GM_VIEW_FLAG_POINTER_MOVED)
        AvSetHover(agent);
    SetAgentCursor(view, agent);
}

void OnAgentClicked(uint32_t agent, uint32_t player, uint32_t flags) {
    State& s = View();
    // The pointer belongs to the cut scene while one plays: a click on a person's floating words
    // (his speech, his name) is no more the world's than a click on the ground.
    if ((flags & FLAG_DUE_TO_CLICK) && CinematicCliIsPlaying())
        return;
    if (AvValidate(agent))
        AvSetTarget(agent);
    if (!(s.flags & GM_VIEW_FLAG_ACTIONS_SUPPRESSED)) {
        if (player && GmApiIsOwnPartyPlayer(player))
            CharCliSend68(player);
        else if (GmApiCanCommandAgent(agent))
            CharCliSendSelectAgent(agent);
    }
    if (flags & FLAG_DUE_TO_CLICK)
        GmCamRestartSelectTimer();
    if (!(flags & FLAG_NO_INTERACT))
        GmViewClickAgent(agent, 0, flags);
}

}  // namespace GmViewDetail

using namespace GmViewDetail;

void GmViewWorldClick(HFrame view, const Vec2& screenPoint, uint32_t modifiers) {
    State& s = View();
    Vec3 ground{};
    // No ground under the pointer: the click is not on the world at all.
    if (!GmWalkGroundPoint(screenPoint, &ground))
        return;
    GmViewCloseDialogs(view);
    FrameSetFocus(0);
    if ((modifiers & 0x7) == 0x7 && MissionCliIsDeveloper()) {
        GmCamFollowAgent(AvPickAgent(PICK_DEVELOPER, screenPoint));
        return;
    }
    if (modifiers & 0x2)
        return;
    if (const AgentId agent = AvPickAgent(PickFilter(), screenPoint)) {
        UiMsgGameSelect select{modifiers & 0x1 ? FLAG_DUE_TO_CLICK | FLAG_DBL_CLICK : FLAG_DUE_TO_CLICK,
                               agent};
        FrameBroadcastMsg(UI_MSG_AGENT_CLICKED, &select, nullptr);
        return;
    }
    if (s.observing || (s.flags & (GM_VIEW_FLAG_ACTIONS_SUPPRESSED | GM_VIEW_FLAG_PREF23_OFF)) ||
        MissionCliGetMapId() == MAP_WITHOUT_GROUND_WALK)
        return;
    GmCamRestartActionTimer();
    GmWalkClickGround(screenPoint);
}

// While a new auto target is held (the moment after the selection chose it), an attack goes to it
// rather than to the agent clicked, as long as it too would be attacked.
static AgentId HeldAutoTargetOr(AgentId agent) {
    if (!AvSelectIsAutoTargetHeld())
        return agent;
    const AgentId autoTarget = AvGetAutoTarget();
    if (!autoTarget || autoTarget == agent || !AvValidate(autoTarget) ||
        GmCoreActionGetDefault(autoTarget) != GM_WORLD_ACTION_ATTACK)
        return agent;
    return autoTarget;
}

uint32_t GmViewGetClickAction(uint32_t agent, uint32_t doubleClick, uint32_t flags) {
    if ((flags & FLAG_NO_INTERACT) || flags == FLAG_DBL_CLICK)
        AssertFailed("!(flags & FLAG_NO_INTERACT) && flags != FLAG_DBL_CLICK", __FILE__, __LINE__);
    const State& s = View();
    const bool single = (flags & 3) == FLAG_DUE_TO_CLICK;
    const AgentId controlled = CharCliAgentGetControlled();
    if (!AvValidate(agent) || s.observing || (s.flags & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) ||
        (single && (s.flags & GM_VIEW_FLAG_PREF21_OFF)) || !controlled ||
        (AvGetStatusFlags(controlled) & 0x10) || agent == controlled)
        return GM_WORLD_ACTIONS;
    if (single && AvGetType(agent) == AV_VIEW_CHAR) {
        const uint32_t allegiance = AvCharGetAllegiance(agent);
        if (allegiance == 1 || allegiance == 2 || allegiance == 4 || allegiance == 5)
            return GM_WORLD_ACTIONS;
    }
    uint32_t action = GmCoreActionGetDefault(agent);
    if (doubleClick && (action == 0 || action == 2 || action == 3 || action == 5))
        action = GM_WORLD_ACTION_TALK;
    return action;
}

void GmViewClickAgent(uint32_t agent, uint32_t doubleClick, uint32_t flags) {
    const uint32_t action = GmViewGetClickAction(agent, doubleClick, flags);
    const bool single = (flags & 3) == FLAG_DUE_TO_CLICK;
    if (action == GM_WORLD_ACTIONS) {
        if (!single && GmChatIsCallKeyDown())
            CharCliAgentAction(AvGetType(agent) == AV_VIEW_CHAR && (AvGetStatusFlags(agent) & 0x10) ? 0 : 10,
                               agent);
        return;
    }
    if (action == GM_WORLD_ACTION_ATTACK)
        CountAttackClick();
    if (flags & FLAG_DUE_TO_CLICK)
        GmCamRestartActionTimer();
    GmCoreActionRun(action, action == GM_WORLD_ACTION_ATTACK ? HeldAutoTargetOr(agent) : agent,
                    single ? 1 : 0);
}

void GmViewShowActionPrompt(HFrame view, uint32_t agent, uint32_t childCode, uint32_t keyAction) {
    if (const HFrame prompt = FrameGetChild(view, childCode))
        FrameDestroy(prompt);
    if (!FrameIsGamepadMode() || GmViewGetClickAction(agent, 0, 0) == GM_WORLD_ACTIONS)
        return;
    if (childCode == 80 && GmProximityIsTracked(GmViewGetClickAction(agent, 0, 0)))
        return;
    // The picture of the button that runs the action, above the agent and on the screen's edge
    // while the agent is out of sight; an action bound to nothing shows no prompt.
    HFrameImageList art = nullptr;
    uint32_t image = 0;
    if (!UiInputGetActionButtonArt(keyAction, &art, &image, nullptr, nullptr, nullptr) || !art)
        return;
    // The marker's record is {agent, art, image, offset x, offset y, width, height}: the picture
    // sits at the marker's corner, 16 units square.
    static constexpr float PLACE[4] = {0.0f, 0.0f, 16.0f, 16.0f};
    if (const GmViewAgentTextOps* texts = AgentTextsInForce(); texts && texts->createImage)
        texts->createImage(view, childCode, agent, art, image, PLACE);
}
