// The game view's module state and the pieces its source files share.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Ui/Game/GmView.h"

#include <cstdint>

struct ConstMission;

namespace GmViewDetail {

constexpr uint32_t SHOW_TYPES = 4;
constexpr uint32_t TIMER_ERROR_FADE = 0;
constexpr uint32_t TIMER_WORLD_MAP = 1;
constexpr float FAR_PLANE = 48000.0f;
constexpr float FRUSTUM_LIMIT = 1000000.0f;
// 5 s in file-time units: a longer gap between rendered frames is a resumed suspend.
constexpr uint64_t SUSPEND_GAP = 50000000;
// The party window: the heads-up layout leaves room for it and a key toggles it.
constexpr uint32_t CHILD_PARTY = 99;
// The touch layout's action cluster and button strip.
constexpr uint32_t CHILD_ACTION_CLUSTER = 93;
constexpr uint32_t CHILD_BUTTON_STRIP = 95;

struct State {
    HFrame frame;
    uint32_t flags;
    uint8_t showMask[GM_VIEW_CHILD_DIRECT_TERM];
    uint32_t mobileHud;
    bool observing;
    uint32_t mapId;
    uint32_t mapKind;  // MISSION_MAP_OUTPOST or MISSION_MAP_GAME
    const ConstMission* row;
    Vec3 eye;
    Vec3 target;
    float viewAngle;
    Vec3 lastEye;
    Vec3 lastTarget;
    float size[2];
    Vec2 lastPointer;
    uint64_t lastRenderTime;
    uint32_t waitStart;  // ms; a minute before the map start, so a one-minute wait counts at once
    uint32_t dialogueAgent;
    bool proximityActive;
    uint32_t pendingUpgrade[4];
    float cooldown;
    TArray<HGrModel> renderModels;
    uint32_t clear;
    uint32_t clearColor;
    // Input.
    uint32_t pickCounter;
    int32_t touchId;  // the touch that began on the camera swipe zone, -1 for none
    uint32_t lastCursorType;
    uint32_t highlightMask;
    uint32_t targetFilter;
    uint32_t pickupState[2];
    uint32_t vendorAgent;
    uint32_t attackClicks;    // action-0 interactions toward the hint on maps of types 7 and 11
    uint32_t detachedPanels;  // an observer's parties shown in panels of their own (code 147)
};
State& View();
bool SameVec(const Vec3& a, const Vec3& b);

// Map start and its pieces.
void GmViewCreate(HFrame frame, uint32_t connectFlags);
void Destroy(HFrame frame);
void GmViewResetState();

// Drawing.
void ApplyCamera(HFrame frame, const Vec3& eye, const Vec3& target, float viewAngle);
void PrepareFrame(HFrame frame, float elapsed);
void Render3d();

// The chat gives the party window above it the room it grows into, its bottom staying put: the
// top it takes under a party window (its placed top when the two lie apart), and the pass each
// update makes.
float GmViewChatTopBelow(const Rect& party, const Rect& chat, float placedHeight);
void GmViewFitChatUnderParty(HFrame view);

// Heads-up children.
void CreateHud(HFrame frame);
void SetHudProc(uint32_t code, FrameProc proc);
// The registered procedure of a heads-up child, else the pending one.
FrameProc HudProcOf(uint32_t code);
void RestoreAllElements(HFrame frame);
void LayoutMobile(HFrame frame, const float size[2]);
void ShowWorldMapDone(HFrame frame);
void UpdateProximityList(HFrame frame, bool applyForm);

// The post-processing looks of the screen effects (kinds 0..5) and of the debug presets (0..8):
// motion blur pair, distortion triple, tint weight and colour.
struct PostProcLook {
    float pair[2];
    float triple[3];
    float tint;
    uint8_t red, green, blue;
};
constexpr uint32_t POST_PROC_LOOKS = 9;
extern const PostProcLook POST_PROC_LOOK[POST_PROC_LOOKS];
// Applies a look at a strength (1: as it stands) and fades the effect in.
void ApplyPostProcLook(const PostProcLook& look, float strength);

// Input and game messages.
uint32_t OnKeyDown(HFrame frame, const FrameKeyMsg& key);
uint32_t OnKeyUp(HFrame frame, const FrameKeyMsg& key);
bool OnPointerMsg(HFrame frame, uint32_t msgId, void* data);
// A drag over the world or its drop (FRAME_MSG_DRAG_OVER, FRAME_MSG_DROP); false for a drag kind
// the world does not take.
bool OnDragMsg(HFrame frame, uint32_t msgId, const FrameDragTargetMsg& drag);
void PickAndCursor(HFrame frame);
void ResetInput();
// Handles a game message the view registered; false for one it does not know.
bool OnGameMsg(HFrame frame, uint32_t msgId, void* data, void* out);
// The commanders', the person notifications' and the help guide's share of the view: messages
// registered at the map start (which also follows the party and records the mission), their
// handler (false for another message), and the per-frame step.
void RegisterCommanderMsgs(HFrame view);
bool OnCommanderMsg(HFrame view, uint32_t msgId, void* data);
// The book reader, the credits and the feat board (GmViewReader.cpp): their messages and handler.
void RegisterReaderMsgs(HFrame view);
bool OnReaderMsg(HFrame view, uint32_t msgId, void* data);
void PersonTick(float seconds);
// The outpost's guild lines and what each hero still lacks, posted to the chat at map start.
void MapStartLines();
// The mission pieces (GmViewMission.cpp): made with the heads-up children, their messages.
void CreateMissionHud(HFrame frame);
// The map's one-time panel (the match overview), at most once a map: at its start, or at the end
// of the cinematic the map starts in.
void CreateOneTimePanel(HFrame frame);
void RegisterMissionMsgs(HFrame frame);
bool OnMissionMsg(HFrame frame, uint32_t msgId, void* data);
void RegisterGameMsgs(HFrame frame);
// The party windows' share (GmViewParty.cpp): messages, their handler, the mission panel.
void RegisterPartyMsgs(HFrame view);
bool OnPartyMsg(HFrame view, uint32_t msgId, void* data);
void CreatePartyMission(HFrame view, bool mobileHud);
// Window and chat-line messages (GmViewRows.cpp): registered at the map start, their handler.
void RegisterRowMsgs(HFrame view);
bool OnRowMsg(HFrame view, uint32_t msgId, void* data);
// The quantity dialog (child 119) of a move of part of a stack to a bag slot.
void SplitDialog(HFrame view, uint32_t item, uint32_t bagSlot, uint32_t slot);
// The quantity dialog's procedure the controls registered (null: none).
FrameProc ItemSplitProc();
// Gold, items and bags dragged over the world or dropped on it (GmViewDrop.cpp); false for other
// drag kinds.
bool OnDropDrag(HFrame view, uint32_t msgId, const FrameDragTargetMsg& drag);
// The drop's question boxes and quantity dialogs (children 102, 117, 118); false for others.
bool OnDropNotify(HFrame view, const FrameNotifyData& notify);
// The touch layout's children's notifications (swipe zone, joystick, action cluster, button
// strip); false for others.
bool OnTouchNotify(HFrame view, const FrameNotifyData& notify);
// The agent a click record names (a player's character for UI_MSG_PLAYER_CLICKED).
void OnAgentClicked(uint32_t agent, uint32_t player, uint32_t flags);

// The shared procedure of the heads-up children and dialogs whose windows are still to come.
uint32_t PendingProc(const FrameMsgHdr& hdr, void* data, void* out);
// The agent texts' module this view started (null while none is): what makes the bubbles and
// markers over agents.
const GmViewAgentTextOps* AgentTextsInForce();

}  // namespace GmViewDetail
