// The game messages the game view handles: agents' overlays and speech, camera effects, screen
// effects, the error popup, defeat and revival, cinematics, clicks, hints, trades and the flag
// preferences it follows.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Services/PostProc.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDistrict.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/Game/GmHint.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Game/GmLabel.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/Game/GmWalk.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/UiArt.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace GmViewDetail {
namespace {

// Each of these is the base of a range of child codes 0x1000000 wide, and an agent's overlay takes
// the base plus the agent id. Agent 5 therefore has its floating texts at 0x1000005, its speech
// bubble at 0x2000005 and its name tag at 0x3000005, so an overlay can be found again from the
// agent id alone, with no table to keep.
constexpr uint32_t OVERLAY_FLOAT = 0x1000000;
constexpr uint32_t OVERLAY_SPEECH = 0x2000000;
constexpr uint32_t OVERLAY_NAME = 0x3000000;
constexpr uint32_t CHILD_BUBBLE_OTHER = 104;
constexpr uint32_t CHILD_BUBBLE_NPC = 105;
constexpr uint32_t CHILD_HINT = 107;
constexpr uint32_t CHILD_TRADE_BUTTON = 125;
constexpr uint32_t CHILD_DISTRICT = 78;
constexpr uint32_t SHOW_TYPE_CUSTOMIZE = 3;
constexpr uint32_t SOUND_DEFEAT = 265625;
constexpr uint32_t SOUND_REVIVAL = 265626;
constexpr uint32_t SOUND_ERROR = 230194;
constexpr uint32_t SOUND_TRADE_ASKED = 134899;
constexpr uint32_t ERROR_STYLE = 0x24020;
constexpr uint32_t ERROR_COLOR = 0xFFFC423B;
constexpr uint32_t SPEECH_MS = 3000;
constexpr uint32_t MAP_FLAG_NO_SPEECH = 0x40000;
constexpr uint32_t ACCOUNT_FEATURES = 132;
constexpr TextId TEXT_UNLOCKS_LEFT = 1728;
constexpr uint32_t FRIEND_CATEGORY_TRADE = 4;
// Messages for the bubble and hint queues. CONTROL_MSG_QUEUE takes the address of a
// UiPlacementItemCreate, while the other two carry an item's id in the data pointer itself.
constexpr uint32_t CONTROL_MSG_QUEUE = 91;
constexpr uint32_t CONTROL_MSG_IS_QUEUED = 93;
constexpr uint32_t CONTROL_MSG_REMOVE = 90;

// The game messages the view registers at its creation.
constexpr uint32_t GAME_MSGS[] = {
    UI_MSG_ACCOUNT_FEATURE_CHANGED,
    UI_MSG_AGENT_VIEW_DESTROYED,
    UI_MSG_AGENT_STATUS,
    UI_MSG_AGENT_NOTICE,
    UI_MSG_AGENT_FLOAT_TEXT,
    UI_MSG_AGENT_FLOAT_TEXT_CLEAR,
    UI_MSG_AGENT_FLOAT_VALUE,
    UI_MSG_AGENT_FLOAT_VALUE_CLEAR,
    UI_MSG_AGENT_FLOAT_NOTE,
    UI_MSG_AGENT_FLOAT_NOTE_CLEAR,
    UI_MSG_AGENT_TEXT,
    UI_MSG_AGENT_TEXT_CLEAR,
    UI_MSG_AGENT_LABEL_SHOW,
    UI_MSG_AGENT_LABEL_HIDE,
    UI_MSG_AGENT_LABEL_UPDATE,
    UI_MSG_CONTROLLED_CHAR_CHANGED,
    UI_MSG_VIEW_AGENT_CHANGED,
    UI_MSG_SERVER_PROGRESS,
    UI_MSG_BUFF_ADDED,
    UI_MSG_BUFF_REMOVED,
    UI_MSG_CINEMATIC_GET_CAMERA,
    UI_MSG_CAMERA_MARKER,
    UI_MSG_CINEMATIC_EFFECT_A,
    UI_MSG_CINEMATIC_EFFECT_B,
    UI_MSG_POINT_AGENT,
    UI_MSG_POINT_POSITION,
    UI_MSG_CINEMATIC_BEGIN,
    UI_MSG_CINEMATIC_END,
    UI_MSG_COMM_MESSAGE,
    UI_MSG_COMM_AGENT,
    UI_MSG_COMM_ABOUT_PLAYER,
    UI_MSG_PLAYER_RIGHTS,
    UI_MSG_FOLLOWED_DIED,
    UI_MSG_FOLLOWED_RESURRECTED,
    UI_MSG_AGENT_CLICKED,
    UI_MSG_PLAYER_CLICKED,
    UI_MSG_VENDOR_WINDOW,
    UI_MSG_HINT,
    UI_MSG_HINT_END,
    UI_MSG_TRADE_OPENED,
    UI_MSG_PREF_FLAG_CHANGED,
    UI_MSG_PROXIMITY_SELECTED,
    UI_MSG_EXAMINE_TARGET,
    UI_MSG_EXAMINE_MODE_TOGGLE,
    UI_MSG_ACTIONS_SUPPRESSED_QUERY,
    UI_MSG_TARGET_CHANGED,
    UI_MSG_AGENT_HOVER,
    UI_MSG_GUILD_JOINED,
    UI_MSG_GUILD_LEFT,
    UI_MSG_HELP_OPEN,
    UI_MSG_ITEM_SALVAGE_CLOSE,
    UI_MSG_ITEM_UPGRADE_CLOSE,
    UI_MSG_ITEM_CHANGED,
    UI_MSG_ITEM_FILES_READY,
    UI_MSG_ITEM_REMOVED,
    UI_MSG_ITEM_DESTROYED,
    UI_MSG_ITEM_SKILL_TOME_OPEN,
    UI_MSG_STAT_CHANGED,
    UI_MSG_DISTRICT_CHANGED,
    UI_MSG_GADGET_LONG_TEXT,
    UI_MSG_SERVER_KIND_3,
    UI_MSG_SERVER_KIND_4,
    UI_MSG_ITEM_MOVE_REQUEST,
    UI_MSG_ITEM_USE_ON_AGENT,
    UI_MSG_INV_SALVAGE_STARTED,
    UI_MSG_ITEM_SALVAGE_START,
    UI_MSG_ITEM_SIGNAL_358,
    UI_MSG_ITEM_NOTICE_359,
    UI_MSG_SERVER_KIND_0,
    UI_MSG_INV_INTERACT,
};
// Broadcast frame messages the view follows.
constexpr uint32_t FRAME_MSGS[] = {68, 69, 70, 71, 75, 77, 82};

// Indexed by msgId - 0x10000023, so the order must follow the message ids, and the five entries
// must match the range 0x10000023 to 0x10000027 that OnGameMsg checks. The spaces belong to the
// texts because the line is joined from its parts without separators.
const char16_t* const SKILL_LOG_VERBS[] = {u" canceled ", u" executed ", u" used ",
                                           u" was interrupted while using ", u" is warming up "};

// Message payloads are read as a row of 32-bit words, and index counts words, not bytes. There is
// no null check: a handler may use this only for messages that come with a payload of at least
// index + 1 words.
uint32_t Word(const void* data, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, static_cast<const uint32_t*>(data) + index, 4);
    return w;
}
// Takes the word's bits as a float without converting the number: 0x3F800000 gives 1.0.
float FloatWord(const void* data, uint32_t index) {
    return std::bit_cast<float>(Word(data, index));
}
// For messages that carry a number in the data pointer itself. Here a null pointer simply means 0,
// and the pointer must not be followed. Which of Value and Word fits depends on the message, and
// mixing them up reads a wrong number or a wrong address.
uint32_t Value(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// Sounds are named by archive file id, and the id is first turned into the short path that the
// sound system takes.
void PlaySound(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    SndPlay(path, 0x41);
}

// Several children may share one code and the lookup returns one at a time, so this repeats until
// none is left. It ends only because a destroyed child is no longer found by the next lookup.
void DestroyEvery(HFrame view, uint32_t code) {
    while (const HFrame child = FrameGetChild(view, code))
        FrameDestroy(child);
}

// An overlay's code: agent ids from the server that would run into the next range make none.
bool OverlayCode(uint32_t base, uint32_t agent, uint32_t* code) {
    // OVERLAY_FLOAT serves as the limit because it equals the width of a range. Agent 0x1000001 on
    // the floating text base would give 0x2000001, which is the speech bubble of agent 1. On false
    // the code is left unset, so callers must test the result before they use it.
    if (agent >= OVERLAY_FLOAT) {
        LogMsg(LOG_ERROR, "Game view: no overlay for agent %u (out of range)", agent);
        return false;
    }
    *code = base + agent;
    return true;
}

// Removes an agent's overlays of one kind. An id outside the range leaves the view's children as
// they are, since no overlay can have been made for it.
void ClearOverlays(HFrame view, uint32_t base, uint32_t agent) {
    uint32_t code;
    if (OverlayCode(base, agent, &code))
        DestroyEvery(view, code);
}

// The agent's speech bubble, through the agent texts' module the view started; a view without one
// (an observer's replay tool, a test of the view alone) shows none.
void Speech(HFrame view, uint32_t agent, CodedString text, uint32_t milliseconds, int32_t shortText) {
    // The old bubble goes before the new text is looked at. An agent thus has one bubble at most,
    // and a null or empty text works as a way to clear it.
    uint32_t code;
    if (!OverlayCode(OVERLAY_SPEECH, agent, &code))
        return;
    DestroyEvery(view, code);
    const GmViewAgentTextOps* texts = AgentTextsInForce();
    if (texts && texts->createSpeech && text && *text)
        texts->createSpeech(view, agent, text, milliseconds, shortText);
}

// Speech is held back only when both conditions hold: the map is of the game kind and it carries
// the flag. The same flag on another kind of map changes nothing here. Only chat speech asks this;
// UI_MSG_AGENT_TEXT goes to Speech directly.
bool SpeechAllowed() {
    return !(MissionCliGetMap() == MISSION_MAP_GAME && (MissionCliGetMapFlags() & MAP_FLAG_NO_SPEECH));
}

// Null until GmViewSetDialogueBuilder installs one; DialogueLine then falls back to
// GmViewDialogueProc.
FrameProc s_gmViewDialogueBuilder;

// The dialogue line of an agent: queued in its bubble, or a chat line where no bubble shows it.
void DialogueLine(HFrame view, const CharAgentNotice& notice) {
    // A notice value of 0 picks the NPC bubble, and any other value the second one. The frame and
    // the code must be chosen by the same test, because the show mask is asked by code.
    const HFrame bubble = FrameGetChild(view, notice.value == 0 ? CHILD_BUBBLE_NPC : CHILD_BUBBLE_OTHER);
    const uint32_t code = notice.value == 0 ? CHILD_BUBBLE_NPC : CHILD_BUBBLE_OTHER;
    // An observer's view has no bubbles, but the server talks to it all the same.
    if (!bubble || (GmViewGetShowMask(code) & (1u << SHOW_TYPE_CUSTOMIZE))) {
        // The line goes out as a chat message of kind 11. The view registers UI_MSG_COMM_AGENT
        // too, and its handler accepts kind 11, so the text can still come up as speech over the
        // agent where SpeechAllowed lets it.
        const CharServerText chat{11, notice.text, notice.name, nullptr, notice.agent, 0};
        FrameBroadcastMsg(UI_MSG_COMM_AGENT, &chat, nullptr);
        return;
    }
    // The item refers to the notice by address and owns nothing. The const is cast away only
    // because the create parameter is a plain pointer.
    UiPlacementItemCreate item{notice.value == 0 ? 0x1000u : 0u, notice.agent,
                               s_gmViewDialogueBuilder ? s_gmViewDialogueBuilder : GmViewDialogueProc,
                               const_cast<CharAgentNotice*>(&notice)};
    FrameSendMsg(bubble, CONTROL_MSG_QUEUE, &item, nullptr);
}

// Shakes the camera with a strength that falls by 0.0032 for each unit between the followed agent
// and the source. An amplitude of 1.6 leaves about 0.8 at a distance of 250, and at 600 the result
// is below zero and there is no shake. Without a valid followed agent there is no distance to
// measure, so nothing happens. The flat form ignores height, for sources that come without one.
void ShakeAt(float amplitude, float seconds, const Vec3& point, bool flat) {
    const AgentId viewAgent = AvGetViewAgent();
    if (!AvValidate(viewAgent))
        return;
    Vec3 at{};
    AvGetPosition(&at, viewAgent);
    const float dz = flat ? 0.0f : at.z - point.z;
    const float distance =
        std::sqrt((at.x - point.x) * (at.x - point.x) + (at.y - point.y) * (at.y - point.y) + dz * dz);
    const float a = amplitude - 0.0032f * distance;
    if (a > 0.0f)
        GmCamShake(a, seconds);
}

// Only kinds 0 to 5 are taken, although the look table has more rows. An intensity of exactly 0 is
// the request to end the effect and fades it out. Kind 0 uses the intensity as it is, and the
// others square it, which softens the low values: 0.5 becomes 0.25, while 1 stays 1.
void ScreenEffect(uint32_t kind, float intensity) {
    if (!PostProcIsInitialized() || kind >= 6)
        return;
    if (intensity == 0.0f) {
        PostProcFadeOut(1.0f);
        return;
    }
    ApplyPostProcLook(POST_PROC_LOOK[kind], kind == 0 ? intensity : intensity * intensity);
}

// Shows one error at a time. The previous popup's timer has to go with its frame: left running, it
// would go off on the new popup before its own 1.5 seconds were over.
void ErrorPopup(HFrame view, CodedString text) {
    if (const HFrame old = FrameGetChild(view, GM_VIEW_CHILD_ERROR)) {
        FrameDestroy(old);
        FrameKillTimer(view, TIMER_ERROR_FADE);
    }
    const HFrame error = FrameCreate(view, ERROR_STYLE, GM_VIEW_CHILD_ERROR, CtlTextProc,
                                     const_cast<char16_t*>(text), u"TxtError");
    FrameSetSiblingLayer(error, 1);
    FrameSetTextStyle(error, 8);
    // The colour and the value 8 travel in the pointer argument. Messages 90 and 91 go to a text
    // control here, so they are not the queue messages CONTROL_MSG_REMOVE and CONTROL_MSG_QUEUE,
    // although the numbers are the same.
    FrameSendMsg(error, 90, reinterpret_cast<void*>(uintptr_t(ERROR_COLOR)), nullptr);
    FrameSendMsg(error, 91, reinterpret_cast<void*>(uintptr_t(8)), nullptr);
    FrameSetTimer(view, TIMER_ERROR_FADE, 1.5f);
    PlaySound(SOUND_ERROR);
    // The form belongs to the view and is applied after the popup exists, so that it can take the
    // new child into account.
    FrameApplyForm(view, u"GmView-Popup");
}

// A literal line: text 8 carries it as its one parameter.
CodedString Literal(const char16_t* text) {
    return TextEncode(8, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
}

// A skill without a row in the constants is named by text 3, the same fallback that stands in for
// an agent without a valid view entry elsewhere in these handlers.
CodedString SkillName(uint32_t skill) {
    const ConstSkill* row = ConstSkillGet(skill);
    return TextEncodeId(row ? row->name : 3);
}

// Builds one coded line from the agent's name, a verb and the skill's name, and sends it out as a
// chat message of type 5. The caller must have checked the message range, since the id picks the
// verb directly: 0x10000025 gives index 2, " used ".
void SkillLogLine(uint32_t msgId, const void* data) {
    const AgentId agent = Word(data, 0);
    TArray<char16_t> line;
    if (AvValidate(agent))
        TextAppendCodedToBuffer(&line, CharCliAgentGetName(agent));
    else
        TextEncodeIdToBuffer(&line, 3);
    const CodedString verb = Literal(SKILL_LOG_VERBS[msgId - 0x10000023]);
    TextAppendCodedToBuffer(&line, verb);
    // The executed-skill announcement carries the agent alone: its line names no skill.
    TextAppendCodedToBuffer(&line,
                            msgId == UI_MSG_AGENT_SKILL_HIT ? TextEncodeId(3) : SkillName(Word(data, 1)));
    // The message points into the local line buffer, which is gone once this function returns. A
    // receiver that wants the text for longer has to take its own copy.
    const CommUiMessage message{5, line.Ptr()};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &message, nullptr);
}

// Puts the view into cinematic state: the camera is asked for its cinematic mode, input is stilled
// and the world's overlays are hidden. CinematicEnd undoes the lasting parts, so a step added here
// that outlives the cinematic needs its opposite there.
void CinematicStart(HFrame view) {
    State& s = View();
    if (s.flags & GM_VIEW_FLAG_CINEMATIC_PENDING) {
        s.flags &= ~GM_VIEW_FLAG_CINEMATIC_PENDING;
        FrameInvalidate(view);
    }
    GmCamSetModeRequest(0, 1);
    // While a cinematic runs the view does not listen for agent texts. RegisterGameMsgs makes the
    // same exception for a view created in the middle of one, and CinematicEnd registers the
    // message again in both cases.
    FrameUnregisterMsg(view, UI_MSG_AGENT_TEXT);
    // Autorun stops; the player and the walking options stay.
    GmWalkCancelAutorun();
    // Turn and stick input keep their last value until told otherwise, so a key or stick held at
    // the start would go on moving the camera or the player through the scene.
    GmCamSetTurnInput(Vec2{0, 0});
    GmWalkSetStick(Vec2{0, 0});
    GmViewSetShowTypeRange(view, 1, false);
    AvDisable();
    GmLabelHideAll();
    UpdateProximityList(view, false);
}

// The way back from CinematicStart. The one-time panel is asked for at each end, but
// CreateOneTimePanel keeps a flag and does its work only once.
void CinematicEnd(HFrame view) {
    State& s = View();
    GmCamSetModeRequest(0, 0);
    FrameRegisterMsg(view, UI_MSG_AGENT_TEXT);
    GmViewSetShowTypeRange(view, 1, true);
    CreateOneTimePanel(view);
    AvEnable();
    // The map's name waits for two things, the end of the entry cinematic and the clearing of
    // GM_VIEW_FLAG_NO_MAP_NAME by a guild message. Each handler clears its own flag and shows the
    // name only if the other is already clear, so whichever comes last shows it.
    if (s.flags & GM_VIEW_FLAG_CINEMATIC_ENTRY) {
        s.flags &= ~GM_VIEW_FLAG_CINEMATIC_ENTRY;
        if (!(s.flags & GM_VIEW_FLAG_NO_MAP_NAME))
            GmLabelShowMapName(view);
    }
    UpdateProximityList(view, true);
}

// Opens or feeds the window of a trading agent. Word 0 is the kind of service, word 1 the agent,
// and a word 3 other than 0 starts a new visit. Kind 6 has a window of its own; the other kinds
// share the vendor window, and each further message adds to the one that is open.
void Vendor(HFrame view, const void* data) {
    State& s = View();
    const uint32_t kind = Word(data, 0);
    const uint32_t dialog = kind == 6 ? GM_DLG_MERCHANT : GM_DLG_VENDOR;
    HFrame frame = DialogGetFrame(view, dialog);
    // A new visit drops the old window and the other dialogs. Setting the frame to 0 matters: it
    // makes the code below treat the window as fresh, so that it is opened, titled and laid out
    // again.
    if (Word(data, 3)) {
        if (frame)
            FrameDestroy(frame);
        frame = 0;
        s.vendorAgent = Word(data, 1);
        GmViewCloseDialogs(view);
    }
    if (kind == 6) {
        const bool fresh = !frame;
        frame = GmViewOpenDialog(view, GM_DLG_MERCHANT, true, 0);
        if (!frame)
            return;
        // Only a fresh window gets a title; later messages for the same visit leave it alone. An
        // agent that is not valid is titled with text 3.
        if (fresh) {
            const AgentId agent = Word(data, 1);
            FrameSetTitle(frame, AvValidate(agent) ? CharCliAgentGetName(agent) : TextEncodeId(3));
        }
        FrameSendMsg(frame, FRAME_MSG_EX, const_cast<void*>(data), nullptr);
        return;
    }
    // Kinds 8 and 9 need the big layout. The choice is kept in the frame's user data, which is how
    // a later message knows whether the open window is already big.
    const bool large = kind == 8 || kind == 9;
    const bool fresh = !frame;
    if (fresh)
        frame = GmViewOpenDialog(view, GM_DLG_VENDOR, true, 0);
    if (!frame)
        return;
    // An open window only grows: once big it stays big, and a further service just adds its tab.
    if (!fresh && (FrameGetUserData(frame) || !large)) {
        FrameSendMsg(frame, FRAME_MSG_EX, const_cast<void*>(data), nullptr);
        return;
    }
    // Reached by a fresh window, or by a small open one that now gets a large service. So kind 8
    // arriving at a small window applies the big form to it, while a small kind arriving at a big
    // window has already returned above and leaves the layout as it was.
    FrameSetUserData(frame, large);
    if (large) {
        FrameApplyForm(view, u"GmView-Vendor-Big");
        FrameSetClassFlags(frame, UiCtlDlgProc, 4, 0);
    } else {
        FrameApplyForm(view, u"GmView-Vendor");
        if (!GmViewGetFeatureFlag())
            GmViewRestoreDialogPlacement(frame, true, true, 96);
    }
    if (fresh) {
        const AgentId agent = Word(data, 1);
        FrameSetTitle(frame, AvValidate(agent) ? CharCliAgentGetName(agent) : TextEncodeId(3));
    }
    // The payload goes in last, when the window has its size and title, and on every path that has
    // a window, since it is what fills it.
    FrameSendMsg(frame, FRAME_MSG_EX, const_cast<void*>(data), nullptr);
}

void TradeStart(HFrame view, const void* data) {
    // The trade client announces a start for every server offer; a second one replaces the window.
    if (const HFrame open = DialogGetFrame(view, GM_DLG_TRADE)) {
        LogMsg(LOG_ERROR, "Game view: a trade started while one was open; the new one replaces it");
        FrameDestroy(open);
    }
    // Word 0 tells a request from another player (not 0) from a trade that begins at once (0), and
    // word 1 is the other player. If that player has no agent, no window is opened.
    const uint32_t request = Word(data, 0);
    const uint32_t player = Word(data, 1);
    if (!CharCliPlayerGetAgent(player))
        return;
    if (const char16_t* name = CharCliPlayerGetCharName(player))
        FriendAdd(name, name, FRIEND_CATEGORY_TRADE);
    const char16_t* form;
    // A request only rings and shows the prompt form. A trade that begins opens the inventory
    // beside it and hides the trade button; the button's visibility is worked out again by
    // TargetChanged at the next change of target.
    if (request) {
        PlaySound(SOUND_TRADE_ASKED);
        form = u"GmView-Trade-Prompt";
    } else {
        GmViewOpenDialog(view, GM_DLG_INVENTORY, true, 0);
        GmViewSetShowType(view, CHILD_TRADE_BUTTON, false, 0);
        form = u"GmView-Trade";
    }
    GmViewOpenDialog(view, GM_DLG_TRADE, true, reinterpret_cast<uintptr_t>(data));
    // The form is chosen above but applied only now, because the trade window it arranges has to
    // exist first.
    FrameApplyForm(view, form);
}

// The trade button shows for another player's character that is no enemy, while no trade is busy.
bool TradeButtonShown(HFrame view, AgentId agent) {
    const uint32_t player = AvCharGetPlayerId(agent);
    if (!player || player == MissionCliGetPlayerId() || AvCharGetAllegiance(agent) == 3)
        return false;
    // An open trade window is asked through an out value whether it is busy. With no window, or no
    // answer from it, the value stays 0 and the button may show.
    uint32_t busy = 0;
    if (const HFrame trade = DialogGetFrame(view, GM_DLG_TRADE))
        FrameSendMsg(trade, FRAME_MSG_EX + 1, nullptr, &busy);
    return busy == 0;
}

// Word 0 is the new target. Word 1 asks for the hover to follow it, which also forgets that the
// pointer had moved, and word 5 releases the camera's own target.
void TargetChanged(HFrame view, const void* data) {
    State& s = View();
    const AgentId agent = Word(data, 0);
    if (FrameGetChild(view, CHILD_TRADE_BUTTON))
        GmViewSetShowType(view, CHILD_TRADE_BUTTON, TradeButtonShown(view, agent), 0);
    if (Word(data, 1)) {
        s.flags &= ~GM_VIEW_FLAG_POINTER_MOVED;
        AvSetHover(agent);
    }
    if (Word(data, 5))
        GmCamSetTarget(0);
    // In examine mode every change to a real target sends the command by itself. The command and
    // the prompt below use the agent view's current target and not the id in the message.
    if ((s.flags & GM_VIEW_FLAG_EXAMINE) && agent && MissionCliIsGameMaster())
        CommCliSendCommand(u"/.examine %u", AvGetTarget());
    GmViewShowActionPrompt(view, AvGetTarget(), 80, CONST_KEY_INTERACT);
}

void DestroyDialog(HFrame view, uint32_t dialog) {
    if (const HFrame frame = DialogGetFrame(view, dialog))
        FrameDestroy(frame);
}

// A tome was used: its dialog opens anew for an item the client knows, captioned with its name.
void SkillTomeOpen(HFrame view, const void* data) {
    DestroyDialog(view, GM_DLG_SKILL_TOME);
    const uint32_t item = Word(data, 0);
    if (!ItemCliValidate(item))
        return;
    // The dialog is given the address of this local copy, which is valid only until the function
    // returns, so it must read the three words while it is being opened.
    const uint32_t copy[3] = {item, Word(data, 1), Word(data, 2)};
    const HFrame dialog = GmViewOpenDialog(view, GM_DLG_SKILL_TOME, true, reinterpret_cast<uintptr_t>(copy));
    // The item's name is used only once its details are loaded; before that the dialog keeps the
    // title it came with.
    if (dialog && FrameIsValid(dialog) && ItemCliIsDetailLoaded(item))
        FrameSetTitle(dialog, ItemCliGetName(item, 0, 1));
}

// Unlock credits that came with a feature are announced with what is left of them.
void AccountFeatureChanged(uint32_t feature) {
    // The feature comes from the server: one out of range is refused, not trusted.
    if (feature >= ACCOUNT_FEATURES) {
        LogMsg(LOG_ERROR, "Game view: account feature %u is out of range", feature);
        return;
    }
    // A type at or beyond ACCOUNT_UNLOCK_TYPES means that the feature brings no unlock credits. It
    // is tested before the count is asked for, and a count of 0 is not announced either.
    const uint32_t type = UiAccountFeatureGetUnlockType(feature);
    if (type >= ACCOUNT_UNLOCK_TYPES)
        return;
    if (const uint32_t count = UiAccountFeatureCount(type))
        CommCliAddMessage(10, TextEncode(TEXT_UNLOCKS_LEFT, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1,
                                         TextEncodeId(UiAccountFeatureGetNameTextId(type)), TEXT_PARAM_END));
}

// Word 0 is the preference and word 1 its new value. Preferences 21 and 23 are stored the other
// way round, as "off" flags: turning 21 to 0 sets GM_VIEW_FLAG_PREF21_OFF. For 89 and 90 the flag
// is changed before the highlight refresh, so that the refresh can already see the new state.
void PrefFlagChanged(const void* data) {
    State& s = View();
    const uint32_t pref = Word(data, 0);
    const uint32_t value = Word(data, 1);
    auto set = [&s](uint32_t flag, bool on) { s.flags = on ? s.flags | flag : s.flags & ~flag; };
    switch (pref) {
        case 21:
            set(GM_VIEW_FLAG_PREF21_OFF, !value);
            break;
        case 22:
            GmCamSetInvertY(value);
            break;
        case 23:
            set(GM_VIEW_FLAG_PREF23_OFF, !value);
            break;
        case 59:
            GmViewTargetFilterRefresh();
            break;
        case 66:
            GmWalkEnableDoubleTap(value);
            break;
        case 89:
            set(GM_VIEW_FLAG_PREF89, value);
            GmViewHighlightRefresh();
            break;
        case 90:
            set(GM_VIEW_FLAG_PREF90, value);
            GmViewHighlightRefresh();
            break;
        default:
            // The agent view takes no display options from 17, 57, 58 and 102.
            break;
    }
}

// A dialogue of the server: each one replaces the NPC windows; one without a body ends it.
void NpcDialogue(HFrame view, const CharDialogNotice* notice) {
    if (!notice || !notice->text || !notice->text[0]) {
        GmViewOpenDialog(view, GM_DLG_NPC_INTERACT, false, 0);
        return;
    }
    // The old windows are closed first, since closing them afterwards would take the new one
    // along. The agent is stored before the window opens, so it is already there while the window
    // is built.
    GmViewCloseDialogs(view);
    View().dialogueAgent = notice->agent;
    GmViewOpenDialog(view, GM_DLG_NPC_INTERACT, true, reinterpret_cast<uintptr_t>(notice));
}

void HintAdd(HFrame view, const void* data) {
    const HFrame hint = FrameGetChild(view, CHILD_HINT);
    // An observer gets hints from the server too, and has no hint queue to show them.
    if (!hint || (GmViewGetShowMask(CHILD_HINT) & (1u << SHOW_TYPE_CUSTOMIZE)))
        return;
    const auto* notice = static_cast<const CharHintNotice*>(data);
    // Preset to "not queued", so a queue that leaves the value alone counts as not having the
    // hint. A hint goes in when the answer is that value or 0; any other answer means it is
    // waiting already, and the repeat is dropped.
    uint32_t queued = UI_FRAME_QUEUE_NOT_QUEUED;
    FrameSendMsg(hint, CONTROL_MSG_IS_QUEUED, reinterpret_cast<void*>(uintptr_t(notice->hintId)), &queued);
    if (queued != UI_FRAME_QUEUE_NOT_QUEUED && queued != 0)
        return;
    // The hint's id is also the item's code, and UI_MSG_HINT_END later removes the hint from the
    // queue by that same id.
    UiPlacementItemCreate item{0, notice->hintId, GmHintBuilder, const_cast<CharHintNotice*>(notice)};
    FrameSendMsg(hint, CONTROL_MSG_QUEUE, &item, nullptr);
}

}  // namespace

// The row number is the effect kind that ScreenEffect looks up, so rows must not be moved. A row
// holds the motion blur pair, the distortion triple, the tint strength and the tint colour as red,
// green and blue. Where the tint strength is 0, as in rows 1 and 5, the colour has no weight at
// any intensity.
const PostProcLook POST_PROC_LOOK[POST_PROC_LOOKS] = {
    {{0.6f, 1.01f}, {0.015f, 3.4f, 2.0f}, 0.75f, 0, 92, 255},
    {{0.8f, 1.02f}, {0.04f, 0.7576f, 1.0f}, 0.0f, 255, 255, 255},
    {{0.6f, 1.01f}, {0.01f, 2.5757f, 0.5f}, 1.0f, 67, 149, 0},
    {{0.6f, 1.01f}, {0.01f, 1.7575f, 0.5f}, 1.0f, 120, 120, 252},
    {{0.8f, 1.02f}, {0.04f, 1.2f, 2.0f}, 1.0f, 28, 240, 248},
    {{0.9f, 1.04f}, {0.04f, 0.7576f, 1.0f}, 0.0f, 255, 255, 255},
    {{0.7f, 1.04f}, {0.02f, 1.6f, 1.0f}, 0.75f, 18, 95, 237},
    {{0.6f, 1.01f}, {0.01f, 0.7576f, 0.5f}, 1.0f, 67, 149, 0},
    {{0.6f, 1.01f}, {0.01f, 0.7576f, 0.5f}, 1.0f, 120, 120, 252},
};

// Strength scales each effect towards "none". The second blur value is a factor around 1, so only
// its distance from 1 is scaled: 1.01 at strength 0.5 becomes 1.005, and scaling it whole would
// give 0.505. The last two distortion values are passed unscaled. The fade-in comes after all
// settings are in place.
void ApplyPostProcLook(const PostProcLook& look, float strength) {
    const GrColor colour(0xFF000000u | uint32_t(look.red) << 16 | uint32_t(look.green) << 8 | look.blue);
    PostProcSetMotionBlur(strength * look.pair[0], 1.0f + strength * (look.pair[1] - 1.0f));
    PostProcSetColor(strength * look.tint, colour, 1.0f);
    PostProcSetDistort(strength * look.triple[0], look.triple[1], look.triple[2]);
    PostProcFadeIn(1.0f);
}

// The handlers below get a message only if it is registered here or by one of the helper calls, so
// a new case needs an entry in a table as well.
void RegisterGameMsgs(HFrame frame) {
    for (uint32_t msg : GAME_MSGS)
        FrameRegisterMsg(frame, msg);
    for (uint32_t msg : FRAME_MSGS)
        FrameRegisterMsg(frame, msg);
    // An observer follows the observed party and a player the assigned one, never both.
    // View().observing therefore has to be set before this runs.
    FrameRegisterMsg(frame, View().observing ? UI_MSG_PARTY_OBSERVED : UI_MSG_PARTY_ASSIGNED);
    RegisterCommanderMsgs(frame);
    RegisterReaderMsgs(frame);
    RegisterMissionMsgs(frame);
    RegisterPartyMsgs(frame);
    RegisterRowMsgs(frame);
    // Must come after the loop, which has just registered the message with the rest.
    if (CinematicCliIsPlaying())
        FrameUnregisterMsg(frame, UI_MSG_AGENT_TEXT);
}

// An inventory window's move: the whole stack into the bag slot's slot, or with a split asked, as
// many as the quantity dialog is told.
void MoveItem(HFrame view, uint32_t item, uint32_t bagSlot, uint32_t slot, uint32_t split) {
    if (!item || !ItemCliValidate(item) || bagSlot >= ITEM_BAG_SLOTS || !ItemCliGetQuantity(item)) {
        LogMsg(LOG_ERROR, "Game view: no move of item %u into bag slot %u", item, bagSlot);
        return;
    }
    // A split needs at least two pieces. A stack of 20 with a split asked opens the quantity
    // dialog; a single item with a split asked is moved whole, without a question.
    if (split && ItemCliGetQuantity(item) >= 2) {
        SplitDialog(view, item, bagSlot, slot);
        return;
    }
    GmItemMoveToBag({item, ItemCliGetQuantity(item), bagSlot, slot});
}

// Agent texts over the world: the overlays of floating texts, speech and name tags.
bool OnAgentTextMsg(HFrame view, uint32_t msgId, void* data) {
    // Returns true for a message it has dealt with, even when there was nothing to do, and false
    // to let OnGameMsg go on to the next group. OnCameraMsg and OnWindowMsg follow the same rule.
    switch (msgId) {
        case UI_MSG_AGENT_VIEW_DESTROYED: {
            const AgentId agent = Word(data, 0);
            GmCamOnAgentRemoved(agent);
            // A removed agent keeps no overlay: nothing would ever clear it again.
            for (uint32_t base : {OVERLAY_FLOAT, OVERLAY_SPEECH, OVERLAY_NAME})
                ClearOverlays(view, base, agent);
            return true;
        }
        case UI_MSG_AGENT_STATUS: {
            uint32_t code;
            // Only a status with the top bit of word 2 set, read here as a negative number,
            // concerns the name tag. Other statuses are taken and dropped.
            if (int32_t(Word(data, 2)) < 0 && OverlayCode(OVERLAY_NAME, Word(data, 0), &code)) {
                if (const HFrame tag = FrameGetChild(view, code))
                    FrameSendMsg(tag, msgId, data, nullptr);
            }
            return true;
        }
        case UI_MSG_AGENT_NOTICE:
            DialogueLine(view, *static_cast<const CharAgentNotice*>(data));
            return true;
        case UI_MSG_AGENT_FLOAT_TEXT:
        case UI_MSG_AGENT_FLOAT_VALUE:
        case UI_MSG_AGENT_FLOAT_NOTE:
        case UI_MSG_AGENT_LABEL_SHOW:
            // The agent texts' module makes these where it runs (it saw them first).
            return true;
        case UI_MSG_AGENT_FLOAT_TEXT_CLEAR:
        case UI_MSG_AGENT_FLOAT_VALUE_CLEAR:
        case UI_MSG_AGENT_FLOAT_NOTE_CLEAR:
            // The three clear messages share one code range, so any of them removes all of the
            // agent's floating overlays, whichever kind made them. The agent id is in the pointer
            // itself.
            ClearOverlays(view, OVERLAY_FLOAT, Value(data));
            return true;
        case UI_MSG_AGENT_TEXT: {
            const auto* notice = static_cast<const CharAgentTextNotice*>(data);
            Speech(view, notice->agent, notice->text, 0, 0);
            return true;
        }
        case UI_MSG_AGENT_TEXT_CLEAR:
            ClearOverlays(view, OVERLAY_SPEECH, Value(data));
            return true;
        case UI_MSG_AGENT_LABEL_HIDE:
            ClearOverlays(view, OVERLAY_NAME, Value(data));
            return true;
        case UI_MSG_AGENT_LABEL_UPDATE: {
            uint32_t code;
            if (!OverlayCode(OVERLAY_NAME, Word(data, 0), &code))
                return true;
            if (const HFrame tag = FrameGetChild(view, code)) {
                // The tag receives the change under a different message id from the one the view
                // got.
                FrameSendMsg(tag, UI_MSG_AGENT_NAME_TAG_CHANGE, data, nullptr);
                const uint32_t kind = Word(data, 4);
                // Kinds 0, 1 and 2 go to layers -8, -7 and -6. A larger kind falls back to -8, so
                // a tag's layer stays within these three.
                FrameSetSiblingLayer(tag, -8 + int32_t(kind > 2 ? 0 : kind));
            }
            return true;
        }
        default:
            return false;
    }
}

// The camera and the screen: the followed agent, buffs, cinematics and shakes.
bool OnCameraMsg(HFrame view, uint32_t msgId, void* data) {
    State& s = View();
    switch (msgId) {
        case UI_MSG_CONTROLLED_CHAR_CHANGED:
            // An observer walks nobody, so the walking code is not given a player.
            if (!s.observing)
                GmWalkSetPlayer(Word(data, 0));
            return true;
        case UI_MSG_VIEW_AGENT_CHANGED:
            GmCamFollowAgent(Value(data));
            return true;
        case UI_MSG_SERVER_PROGRESS:
            ScreenEffect(Word(data, 0), FloatWord(data, 1));
            return true;
        case UI_MSG_BUFF_ADDED: {
            const auto* notice = static_cast<const CharAgentBuffNotice*>(data);
            // Camera buffs count only when they are on the controlled character. Removal below
            // makes no such test and passes on just the buff's id.
            if (notice->agent == CharCliAgentGetControlled())
                GmCamAddBuff(*static_cast<const CharBuffTarget*>(notice->buff));
            return true;
        }
        case UI_MSG_BUFF_REMOVED:
            GmCamRemoveBuff(Value(data));
            return true;
        case UI_MSG_CINEMATIC_GET_CAMERA: {
            // The payload is three addresses to write to, two vectors and a float, and not values
            // to read.
            auto* const* out3 = static_cast<void* const*>(data);
            GmCamGetView(static_cast<Vec3*>(out3[0]), static_cast<Vec3*>(out3[1]),
                         static_cast<float*>(out3[2]));
            return true;
        }
        case UI_MSG_CAMERA_MARKER:
            GmCamLookAtMarker(Word(data, 0));
            return true;
        case UI_MSG_CINEMATIC_EFFECT_A:
            GmCamShake(FloatWord(data, 0), FloatWord(data, 1));
            return true;
        case UI_MSG_CINEMATIC_EFFECT_B:
            GmCamShakeSmooth(FloatWord(data, 0), FloatWord(data, 1), FloatWord(data, 2));
            return true;
        case UI_MSG_POINT_AGENT: {
            // The shake starts from where the agent is now. An agent the view does not know has no
            // position, and the message is dropped.
            const AgentId agent = Word(data, 2);
            if (!AvValidate(agent))
                return true;
            Vec3 at{};
            AvGetPosition(&at, agent);
            ShakeAt(FloatWord(data, 0), FloatWord(data, 1), at, false);
            return true;
        }
        case UI_MSG_POINT_POSITION:
            // The payload has only x and y, hence the flat distance; the 0 for height is never
            // used.
            ShakeAt(FloatWord(data, 0), FloatWord(data, 1),
                    Vec3{FloatWord(data, 2), FloatWord(data, 3), 0.0f}, true);
            return true;
        case UI_MSG_CINEMATIC_BEGIN:
            CinematicStart(view);
            return true;
        case UI_MSG_CINEMATIC_END:
            CinematicEnd(view);
            return true;
        default:
            return false;
    }
}

// Windows the game view opens for items, NPCs and the party, and the item icons.
// The player's own party is another one (its id or its record): its members other than the
// player's character are met as party members, and the party window is made again for it, since
// its rows were made for the party it showed.
void PartyAssigned(HFrame view) {
    constexpr uint32_t FRIEND_CATEGORY_PARTY = 3;
    for (uint32_t i = 0; i < PartyCliGetMemberCount(0); ++i) {
        const PartyClient::Player* member = PartyCliGetMember(0, i);
        // A missing member or one without an agent gives 0 and is skipped, and so is a member
        // whose name is not known.
        const AgentId agent = member ? CharCliPlayerGetAgent(member->playerId) : 0;
        if (agent && agent != CharCliAgentGetControlled())
            if (const char16_t* name = CharCliPlayerGetCharName(member->playerId))
                FriendAdd(name, name, FRIEND_CATEGORY_PARTY);
    }
    GmViewShowPartyWindow(view, false);
    GmViewShowPartyWindow(view, true);
}

// Most payloads here are read by word, and the order differs between messages that look alike: the
// item id is in word 0 for changed and destroyed items, but in word 1 for removed ones.
bool OnWindowMsg(HFrame view, uint32_t msgId, void* data) {
    switch (msgId) {
        case UI_MSG_HELP_OPEN:
            GmViewOpenDialog(view, GM_DLG_HELP_GUIDE, true, 0);
            return true;
        case UI_MSG_ITEM_SALVAGE_CLOSE:
            DestroyDialog(view, 41);
            return true;
        case UI_MSG_SERVER_KIND_0:
            // The storage agent opens the storage window anew with its record.
            DestroyDialog(view, GM_DLG_INV_ACCOUNT);
            // The record is handed on by address as the dialog's parameter, which is why an open
            // window is destroyed first: the new one is then built from this record.
            GmViewOpenDialog(view, GM_DLG_INV_ACCOUNT, true, reinterpret_cast<uintptr_t>(data));
            return true;
        case UI_MSG_INV_SALVAGE_STARTED:
            // The target and kit of the salvage a kit drop started, for the server's answer.
            View().pickupState[0] = Word(data, 0);
            View().pickupState[1] = Word(data, 1);
            return true;
        case UI_MSG_ITEM_SALVAGE_START:
            GmViewItemDragResult(view, data);
            return true;
        case UI_MSG_ITEM_SIGNAL_358:
        case UI_MSG_ITEM_NOTICE_359:
            // The server asks for the confirmation of the salvage under way.
            ItemCliSalvageConfirm();
            return true;
        case UI_MSG_ITEM_MOVE_REQUEST:
            MoveItem(view, Word(data, 0), Word(data, 1), Word(data, 2), Word(data, 3));
            return true;
        case UI_MSG_INV_INTERACT: {
            // The mobile layout's inventory has no world to drag an item onto: its request drops it.
            if (!View().mobileHud)
                return true;
            // A missing payload is read as item 0, so it meets the same check as a wrong id before
            // the drop starts.
            const uint32_t item = data ? *static_cast<const uint32_t*>(data) : 0;
            if (!item || item == UINT32_MAX)
                AssertFailed("msg.itemId && msg.itemId != (unsigned)-1", __FILE__, __LINE__);
            GmViewStartItemDrop(view, item);
            return true;
        }
        case UI_MSG_ITEM_USE_ON_AGENT:
            // A drop can outlive its item or agent; the helper refuses those with a log line.
            if (Word(data, 0) && Word(data, 1))
                GmItemUseOnAgent(Word(data, 0), AgentId(Word(data, 1)));
            return true;
        case UI_MSG_ITEM_UPGRADE_CLOSE:
            DestroyDialog(view, 22);
            return true;
        case UI_MSG_ITEM_CHANGED:
        case UI_MSG_ITEM_FILES_READY:
            UiIconInvalidateItem(Word(data, 0));
            return true;
        case UI_MSG_ITEM_REMOVED:
            UiIconRelease(Word(data, 1));
            return true;
        case UI_MSG_ITEM_DESTROYED:
            UiIconRelease(Word(data, 0));
            return true;
        case UI_MSG_ITEM_SKILL_TOME_OPEN:
            SkillTomeOpen(view, data);
            return true;
        case UI_MSG_GADGET_LONG_TEXT:
            NpcDialogue(view, static_cast<const CharDialogNotice*>(data));
            return true;
        case UI_MSG_SERVER_KIND_3:
            GmViewOpenDialog(view, GM_DLG_HAIR_STYLE, true, 0);
            return true;
        case UI_MSG_SERVER_KIND_4:
            GmViewOpenDialog(view, GM_DLG_MERCENARY_ROSTER, true, 0);
            return true;
        case UI_MSG_PARTY_ASSIGNED:
            PartyAssigned(view);
            return true;
        case UI_MSG_PARTY_OBSERVED:
            // An observed party is only shown; unlike an assigned one it adds nobody to the friend
            // categories and does not hide the window first.
            GmViewShowPartyWindow(view, true);
            return true;
        default:
            return false;
    }
}

// The groups are asked in order and the first that returns true ends the search, so a message
// handled by two of them reaches only the earlier one. Only the query for suppressed actions
// writes to out.
bool OnGameMsg(HFrame view, uint32_t msgId, void* data, void* out) {
    State& s = View();
    if (OnCommanderMsg(view, msgId, data))
        return true;
    if (OnReaderMsg(view, msgId, data) || OnRowMsg(view, msgId, data))
        return true;
    if (OnAgentTextMsg(view, msgId, data) || OnCameraMsg(view, msgId, data) || OnWindowMsg(view, msgId, data))
        return true;
    switch (msgId) {
        case UI_MSG_ACCOUNT_FEATURE_CHANGED:
            if (data)
                AccountFeatureChanged(Word(data, 0));
            return true;
        case UI_MSG_COMM_MESSAGE: {
            const auto* message = static_cast<const CommUiMessage*>(data);
            // Other chat types pass through here without a popup.
            if (message->commType == 7)
                ErrorPopup(view, message->codedText);
            return true;
        }
        case UI_MSG_COMM_AGENT: {
            const auto* text = static_cast<const CharServerText*>(data);
            // Of the chat messages about an agent, only those of value 1 or 11 become speech. They
            // stay for 3000 ms, while the bubble for UI_MSG_AGENT_TEXT is made with a time of 0.
            if (text->zero == 0 && (text->value == 1 || text->value == 11) && SpeechAllowed())
                Speech(view, text->agentOrPlayer, text->text, SPEECH_MS, 0);
            return true;
        }
        case UI_MSG_COMM_ABOUT_PLAYER: {
            const auto* text = static_cast<const CharServerText*>(data);
            if ((text->value == 1 || text->value == 3 || text->value == 11) && SpeechAllowed()) {
                // This message names a player, and the bubble hangs on an agent. A player without
                // one gives 0 and shows no bubble. Value 3 is accepted here in addition to the two
                // above, and the last argument marks the text as the short kind.
                if (const AgentId agent = CharCliPlayerGetAgent(text->agentOrPlayer))
                    Speech(view, agent, text->text, SPEECH_MS, 1);
            }
            return true;
        }
        case UI_MSG_PLAYER_RIGHTS:
            // Keys are dropped and registered again as a whole after a change of rights, and a
            // player who is no game master loses examine mode, which the toggle would no longer
            // let him leave.
            FrameDestroyKeys(view);
            GmViewRegisterKeys(view);
            if (!MissionCliIsGameMaster())
                s.flags &= ~GM_VIEW_FLAG_EXAMINE;
            return true;
        case UI_MSG_FOLLOWED_DIED:
            // Death uses request 1 of the camera and cinematics use request 0, so each is set and
            // cleared without touching the other.
            GmCamSetModeRequest(1, 1);
            // Defeat darkens the screen and sounds only for a player; an observer gets just the
            // change of camera. Revival below follows the same split, so an observer never gets a
            // fade-out for a fade-in he did not have.
            if (!s.observing) {
                PostProcFadeIn(4.0f);
                PostProcSetColorBase(0.0f, GrColor(0xFF000000u), 0.4f);
                PlaySound(SOUND_DEFEAT);
            }
            return true;
        case UI_MSG_FOLLOWED_RESURRECTED:
            GmCamSetModeRequest(1, 0);
            GmWalkCancelAutorun();
            if (!s.observing) {
                PostProcFadeOut(1.0f);
                PlaySound(SOUND_REVIVAL);
            }
            return true;
        case UI_MSG_AGENT_CLICKED:
        case UI_MSG_PLAYER_CLICKED: {
            const auto* select = static_cast<const UiMsgGameSelect*>(data);
            const bool player = msgId == UI_MSG_PLAYER_CLICKED;
            // A click on a player carries a player id, which is turned into an agent here; a click
            // on an agent passes player 0. The handler thus gets an agent in both cases.
            OnAgentClicked(player ? CharCliPlayerGetAgent(select->id) : select->id, player ? select->id : 0,
                           select->flags);
            return true;
        }
        case UI_MSG_VENDOR_WINDOW:
            Vendor(view, data);
            return true;
        case UI_MSG_HINT:
            HintAdd(view, data);
            return true;
        case UI_MSG_HINT_END:
            if (!(GmViewGetShowMask(CHILD_HINT) & (1u << SHOW_TYPE_CUSTOMIZE))) {
                if (const HFrame hint = FrameGetChild(view, CHILD_HINT))
                    FrameSendMsg(hint, CONTROL_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(Word(data, 0))),
                                 nullptr);
            }
            return true;
        case UI_MSG_TRADE_OPENED:
            TradeStart(view, data);
            return true;
        case UI_MSG_PREF_FLAG_CHANGED:
            PrefFlagChanged(data);
            return true;
        case UI_MSG_PROXIMITY_SELECTED:
            GmViewShowActionPrompt(view, Word(data, 0), 81, CONST_KEY_PROXIMITY_USE);
            return true;
        case UI_MSG_EXAMINE_TARGET:
            if (MissionCliIsGameMaster() && AvGetTarget())
                CommCliSendCommand(u"/.examine %u", AvGetTarget());
            return true;
        case UI_MSG_EXAMINE_MODE_TOGGLE:
            if (MissionCliIsGameMaster()) {
                // The flag is switched first, so the message below tells the new state.
                s.flags ^= GM_VIEW_FLAG_EXAMINE;
                CommCliAddMessage(10, Literal(s.flags & GM_VIEW_FLAG_EXAMINE ? u"Examine mode enabled."
                                                                             : u"Examine mode disabled."));
            }
            return true;
        case UI_MSG_ACTIONS_SUPPRESSED_QUERY:
            if (!out)
                AssertFailed("suppressingActions", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = (s.flags & GM_VIEW_FLAG_ACTIONS_SUPPRESSED) ? 1 : 0;
            return true;
        case UI_MSG_TARGET_CHANGED:
            TargetChanged(view, data);
            return true;
        // The message says only which stat changed, in the pointer itself. Its value is read back
        // from the character client, so what counts is the value at this moment.
        case UI_MSG_STAT_CHANGED:
            // Stat 9 at 2 asks for the deck builder, except where the map builds no decks.
            if (!(MissionCliGetMapFlags() & 0x40000) && s.mapId != 212 && Value(data) == 9 &&
                CharCliStatGet(9) == 2)
                GmViewOpenDialog(view, GM_DLG_DECK_BUILDER, true, 0);
            return true;
        case UI_MSG_DISTRICT_CHANGED:
            if (const HFrame selector = FrameGetChild(view, CHILD_DISTRICT)) {
                // Only the district number comes from the message. Map, territory and language are
                // read from the current state to complete the record that the selector expects.
                UiDistrict district = {s.mapId, int32_t(GcGetCurrentTerritory()),
                                       MissionCliGetDistrictLanguage(), int32_t(Value(data))};
                FrameSendMsg(selector, UI_CTL_DISTRICT_MSG_SET, &district, nullptr);
            }
            return true;
        case UI_MSG_AGENT_HOVER:
            // Agent 0 means the pointer has left an overlay: the flag is cleared, but the agent
            // view's hover is not reset from here.
            if (const AgentId agent = Value(data)) {
                s.flags |= GM_VIEW_FLAG_OVERLAY_HOVER;
                AvSetHover(agent);
            } else {
                s.flags &= ~GM_VIEW_FLAG_OVERLAY_HOVER;
            }
            return true;
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
            if (s.flags & GM_VIEW_FLAG_NO_MAP_NAME) {
                s.flags &= ~GM_VIEW_FLAG_NO_MAP_NAME;
                if (!(s.flags & GM_VIEW_FLAG_CINEMATIC_ENTRY))
                    GmLabelShowMapName(view);
            }
            return true;
        default:
            // The range matches the five entries of SKILL_LOG_VERBS. With the skill log off these
            // messages are not claimed and go on to the party and mission handlers.
            if (msgId >= 0x10000023 && msgId <= 0x10000027 && (s.flags & GM_VIEW_FLAG_SKILL_LOG)) {
                SkillLogLine(msgId, data);
                return true;
            }
            if (OnPartyMsg(view, msgId, data))
                return true;
            // The mission pieces are asked last, and their answer is the view's: false means that
            // nobody took the message.
            return OnMissionMsg(view, msgId, data);
    }
}

}  // namespace GmViewDetail

// Takes effect from the next dialogue line queued in a bubble. Null goes back to
// GmViewDialogueProc.
void GmViewSetDialogueBuilder(FrameProc builder) {
    GmViewDetail::s_gmViewDialogueBuilder = builder;
}

uint32_t GmViewDialogueProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
