// The game view: the frame that is the game while the player is in a map. It draws the world
// through the game camera, owns the heads-up children and the floating dialogs, and hands input
// to the walking module.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

// Child codes of the game view. Dialogs take 19 + their row; codes from 0x1000000 up are the
// per-agent overlays in three ranges of 0x1000000 each.
enum : uint32_t {
    GM_VIEW_CHILD_CINEMATIC = 1,
    GM_VIEW_CHILD_ERROR = 4,
    GM_VIEW_CHILD_CHAT = 13,
    GM_VIEW_CHILD_DIALOG_FIRST = 19,
    GM_VIEW_CHILD_VENDOR_PLACE = 96,
    GM_VIEW_CHILD_SCORE = 112,
    GM_VIEW_CHILD_WORLD_MAP = 146,
    // One byte of the show mask per code below this.
    GM_VIEW_CHILD_DIRECT_TERM = 147,
    GM_VIEW_CHILD_OVERLAY_FIRST = 0x1000000,
    GM_VIEW_PARTY_MARKER_FIRST = 0x4000000,
    GM_VIEW_PARTY_MARKER_RANGE = 0x1000000,
};

// View flags (GmViewGetFlags).
enum : uint32_t {
    GM_VIEW_FLAG_POINTER_MOVED = 0x1,
    GM_VIEW_FLAG_OVERLAY_HOVER = 0x2,
    GM_VIEW_FLAG_SKILL_LOG = 0x4,
    GM_VIEW_FLAG_EXAMINE = 0x8,
    GM_VIEW_FLAG_MISSION_PANEL = 0x10,
    GM_VIEW_FLAG_CINEMATIC_ENTRY = 0x20,
    GM_VIEW_FLAG_NO_MAP_NAME = 0x40,
    GM_VIEW_FLAG_PREF21_OFF = 0x80,
    GM_VIEW_FLAG_DRAG_A = 0x100,
    GM_VIEW_FLAG_DRAG_B = 0x200,
    GM_VIEW_FLAG_PREF23_OFF = 0x400,
    GM_VIEW_FLAG_AGENTS_TO_MAP = 0x800,
    GM_VIEW_FLAG_CLEAR = 0x1000,
    GM_VIEW_FLAG_PREF89 = 0x4000,
    GM_VIEW_FLAG_PREF90 = 0x8000,
    GM_VIEW_FLAG_ACTIONS_SUPPRESSED = 0x10000,
    GM_VIEW_FLAG_CONCISE_TOGGLE = 0x20000,
    GM_VIEW_FLAG_CINEMATIC_PENDING = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP = 0x80000,
    GM_VIEW_FLAG_HIGHLIGHTS = 0x100000,
};

// The game view's frame procedure; the create parameter is the mission connect flags as a
// pointer-sized number (bit 0: the map starts in a cinematic).
uint32_t GmViewProc(const FrameMsgHdr& hdr, void* data, void* out);
// The procedure of a heads-up child built in a library above the view (null: the placeholder); the
// full-screen world map (GM_VIEW_CHILD_WORLD_MAP) takes its procedure the same way.
void GmViewSetHudProc(uint32_t code, FrameProc proc);
// The book reader (child 10) and the credits (children 2 and 3), built in a library above the view
// (null: none is made).
void GmViewSetReaderProcs(FrameProc book, FrameProc credits);
// The party window's procedure, built in a library above the view (null: no party window).
void GmViewSetPartyProc(FrameProc proc);
// The host that stands in the party window's place on the mobile heads-up display (null: no party
// window there).
void GmViewSetPartyHostProc(FrameProc proc);
// The item quantity dialog's procedure, built in the controls' library above the view (null: a
// move of part of a stack moves nothing).
void GmViewSetItemSplitProc(FrameProc proc);
// The gold amount dialog's procedure, built in the controls' library above the view (null: gold
// is dropped only one coin at a time).
void GmViewSetGoldSplitProc(FrameProc proc);
// Drops an item of the inventory on the ground: a stack asks how many, a trade under way or one
// less than a minute ago asks to be sure, otherwise it goes at once (game maps only).
void GmViewStartItemDrop(HFrame view, uint32_t itemId);
// The server's answer to a salvage kit used on an item (UI_MSG_ITEM_SALVAGE_START {value, item,
// up to three components}): an item that yields nothing is refused with an error line, an
// expert's kit or an item without components asks first, otherwise the salvage window opens with
// the choices. The kit comes from the salvage the inventory started (UI_MSG_INV_SALVAGE_STARTED).
void GmViewItemDragResult(HFrame view, const void* record);
// Makes the party window (child 99) when the player has a party and shows it, or removes it with
// the mission panel (child 100).
void GmViewShowPartyWindow(HFrame view, bool show);
// Playing on a game map: shows or removes the party window; in an outpost raises it. Observing:
// shows or hides it with the detached party panels and remembers the choice.
void GmViewTogglePartyWindow(HFrame view);
// An observer's party window (code 99) or a detached party panel (code 147) notifies: 7, it
// closes; 8 {x0, y0, x1, y1, party}, a party is detached into a panel of its own where its row
// was. False for other notifications and while playing.
bool GmViewObservedPartyNotify(HFrame view, const FrameNotifyData& notify);
// The permanent entry a heads-up queue child gets when it is made (null: none), built in a library
// above the view.
void GmViewSetHudQueueEntry(uint32_t code, FrameProc proc);
// The unlock blurb the view queues for each unlock (null: none is shown).
void GmViewSetUnlockBlurbProc(FrameProc proc);
// The mission pieces of the view, from a library above this one: the mission status panel (the
// content of child 91), a notification of the queue child 108, the colour flash (child 9), the
// quest-complete overlay (child 8), the score summary (GM_VIEW_CHILD_SCORE) and the match overview
// made when a map starts. Null: none of them.
struct GmViewMissionOps {
    FrameProc missionStatus;
    FrameProc notifyText;
    FrameProc overlay;
    FrameProc questComplete;
    FrameProc scoreSummary;
    void (*matchShow)(HFrame view);
};
void GmViewSetMissionOps(const GmViewMissionOps* ops);

// The party windows' share of the view: the mission panel (child 100, made with the party window)
// and the redirect panel (child 101, made when the server offers a redirect).
struct GmViewPartyMissionProcs {
    FrameProc mission;
    FrameProc redirect;
};
void GmViewSetPartyMissionProcs(const GmViewPartyMissionProcs* procs);
// The record of UI_MSG_NAME_VALUE: {leech allowed, the player's name}; it opens the kick vote.
struct GmViewNameValue {
    uint32_t value;
    const char16_t* name;
};
// The party dialogs' notifications to the view; false for another.
bool GmViewOnPartyDialogNotify(HFrame view, const FrameNotifyData& notify);

// The game view while one exists, else 0.
HFrame GmViewGetFrame();
// The mobile heads-up flag read at the last map start.
uint32_t GmViewGetFeatureFlag();
// Sets it until the next map start reads it again (windows' tests lay out both ways).
void GmViewSetFeatureFlag(uint32_t flag);
// The view size of the last size message (zero once the view has gone).
void GmViewGetSize(float out[2]);
// The agent texts' module calls and their handling of the agent view's floating-text notices and
// name marks, handed in by the library that holds them (GmApiRegister); none until then.
struct GmViewAgentTextOps {
    void (*init)();
    void (*update)();
    void (*destroy)();
    uint32_t (*onViewMsg)(HFrame view, uint32_t msgId, const void* data);
    // A party marker {player, party kind, colour} above the agent, replacing its earlier one.
    HFrame (*createParty)(HFrame view, uint32_t agent, uint32_t player, uint32_t kind, uint32_t colour);
    // The agent's speech bubble, replacing its earlier one: the coded text shown for the time
    // (0: from the text's length), shortened when asked.
    HFrame (*createSpeech)(HFrame view, uint32_t agent, const char16_t* codedText, uint32_t milliseconds,
                           int32_t shortText);
    // An image over the agent that stays on the screen's edge while the agent is off screen, as the
    // view's child of that code: {image list, index, offset x, offset y, width, height}.
    HFrame (*createImage)(HFrame view, uint32_t code, uint32_t agent, HFrameImageList list, uint32_t index,
                          const float offsetAndSize[4]);
};
void GmViewSetAgentTextOps(const GmViewAgentTextOps* ops);
// The operations registered, which views entered from now on start (null without).
const GmViewAgentTextOps* GmViewGetAgentTextOps();
// The party marker above the player's character in an outpost: made again for a party's leader
// other than the own player, taken away otherwise.
void GmViewAddPartyMarker(HFrame view, uint32_t player);
uint32_t GmViewGetFlags();
// True while the view was entered or runs as an observer.
bool GmViewIsObserving();

// The show mask: a child below GM_VIEW_CHILD_DIRECT_TERM is shown exactly when no show type hides
// it (0 single children, 1 a cinematic, 2 the world map, 3 the player's customization).
void GmViewSetShowType(HFrame view, uint32_t code, bool shown, uint32_t showType);
// Show type 1: codes 10..146; show type 2: codes 11..144.
void GmViewSetShowTypeRange(HFrame view, uint32_t showType, bool shown);
uint8_t GmViewGetShowMask(uint32_t code);

// Drawing: the view transform from the camera, and the models of a frame.
void GmViewApplyCamera(HFrame view, const Vec3& eye, const Vec3& target, float viewAngle);
void GmViewPrepareFrame(HFrame view, float elapsed);
// The render model list of the last prepared frame.
const TArray<HGrModel>& GmViewGetRenderModels();

// The customizable heads-up elements for the customization dialog.
struct GmViewCustomize {
    HFrame view;
    uint32_t codeCount;
    const uint32_t* codes;
    const uint32_t* flags;
    const uint32_t* windowPrefs;
    uint32_t end;  // 148
};
void GmViewGetCustomizeTable(HFrame view, GmViewCustomize* out);
void GmViewRestoreElement(HFrame view, uint32_t index);
void GmViewRestoreElementByPref(HFrame view, uint32_t windowPref);
void GmViewShowWorldMap(HFrame view, bool show);
void GmViewToggleWorldMap(HFrame view);

// ---- Input: key commands, clicks on agents and the world ----
// Key actions the key table names.
enum : uint32_t {
    CONST_KEY_INTERACT = 128,
    CONST_KEY_ACTION_CANCEL = 175,
    CONST_KEY_COMMAND_HENCHMEN = 214,
    CONST_KEY_COMMAND_HERO1 = 215,
    CONST_KEY_COMMAND_HERO2 = 216,
    CONST_KEY_COMMAND_HERO3 = 217,
    CONST_KEY_COMMAND_PARTY_CANCEL = 219,
    CONST_KEY_COMMAND_HERO4 = 258,
    CONST_KEY_COMMAND_HERO5 = 259,
    CONST_KEY_COMMAND_HERO6 = 260,
    CONST_KEY_COMMAND_HERO7 = 261,
    CONST_KEY_BACK = 302,
    CONST_KEY_PROXIMITY_USE = 311,
    CONST_KEY_LAST = 317,
};
// Click flags of UI_MSG_AGENT_CLICKED and UI_MSG_PLAYER_CLICKED.
enum : uint32_t {
    FLAG_DBL_CLICK = 0x1,
    FLAG_DUE_TO_CLICK = 0x2,
    FLAG_NO_INTERACT = 0x4,
};
// The record of UI_MSG_AGENT_CLICKED {flags, agent} and UI_MSG_PLAYER_CLICKED {flags, player}.
struct UiMsgGameSelect {
    uint32_t flags;
    uint32_t id;
};

// A key action going down (frame message 32); answers whether it was taken.
uint32_t GmViewKeyDown(HFrame view, const FrameKeyMsg& key);
// A key action coming up (frame message 34).
uint32_t GmViewKeyUp(HFrame view, const FrameKeyMsg& key);
void GmViewRegisterKeys(HFrame view);
void GmViewRegisterGmKeys(HFrame view);
bool GmViewGmKeyDown(HFrame view, uint32_t key, uint32_t modifiers);
// Asks every unpinned dialog but the trade window (and, escaping, the one of id 29) to close;
// answers whether one was asked.
bool GmViewCloseUnpinnedDialogs(HFrame view, bool escape);
void GmViewCancelAction(HFrame view);
void GmViewHeroFlagKey(HFrame view, uint32_t key);
void GmViewHeroSkillKey(uint32_t rosterIndex, uint32_t hotKey);
void GmViewSelectPartySlot(uint32_t slot);
void GmViewCyclePartySlot(bool forward);
void GmViewWhisperTo(HFrame view, const char16_t* name);
// The question box that offers the travel to the player's own map (child 97).
void GmViewAskReturnToOwnMap(HFrame view);
// A child's notification to the view (message 49): heads-up buttons, question boxes, the
// quantity dialog, the trade button, the world map; the dialogs' go to GmViewDialogNotify. False
// when the view does not act on it.
bool GmViewChildNotify(HFrame view, const FrameNotifyData& notify);
// A floating dialog's notification: 1 closes any dialog; the inventory's, the aggregate
// inventory's, the map's and the trade window's own turns.
bool GmViewDialogNotify(HFrame view, uint32_t dialog, const FrameNotifyData& notify);
// The world map is fully shown.
bool GmViewIsWorldMapShown(HFrame view);
// The agent view's highlight classes from the view flags and the map.
void GmViewHighlightRefresh();
uint32_t GmViewGetHighlightMask();
// The agent view's target filter from the map and flag preference 59: observers see every party's
// members by name on the maps that show the parties apart.
void GmViewTargetFilterRefresh();
uint32_t GmViewGetTargetFilter();
// The debug post-processing preset in force (-1: none).
int32_t GmViewGetPostProcPreset();

// The world action a click on an agent runs (GM_WORLD_ACTIONS: none).
uint32_t GmViewGetClickAction(uint32_t agent, uint32_t doubleClick, uint32_t flags);
void GmViewClickAgent(uint32_t agent, uint32_t doubleClick, uint32_t flags);
// A left click on the world at a screen point (nothing where no ground is under it); modifier bit
// 0x1 a double click.
void GmViewWorldClick(HFrame view, const Vec2& screenPoint, uint32_t modifiers);
// The game pad's button prompt above an agent (child 80 with key 128, child 81 with key 311).
void GmViewShowActionPrompt(HFrame view, uint32_t agent, uint32_t childCode, uint32_t keyAction);
// The entry of an agent's dialogue line or a hint in its queue, until the bubbles' and hints'
// own frames exist.
uint32_t GmViewDialogueProc(const FrameMsgHdr& hdr, void* data, void* out);
// The procedure of the bubbles that the dialogue queues make for spoken lines (null: the plain
// placeholder above); the library of the bubbles registers it.
void GmViewSetDialogueBuilder(FrameProc builder);
