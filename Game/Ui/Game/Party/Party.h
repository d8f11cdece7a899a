// The party window of the heads-up display and its parts: the window itself, the party roster with
// its player, hero, henchman and team agent rows, the minion roster window and the party entry
// that stands for another party in a roster. The controls share the member types, the selection
// record and the PtUtil operations below.
//
// Other windows reach a member row through its roster: the roster's lists hold the rows by the
// member's id (player id, henchman agent id, team agent id), a player row holds its heroes as
// children PT_PLAYER_CHILD_HERO_FIRST + hero agent id, and every row answers PT_ROW_MSG_SELECT and
// notifies PT_ROW_NOTIFY_SELECT with its PtSelection, so that a window placing marks by member
// (hero flags, commander buttons) needs no more than the ids.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Frame styles of the party window family ----
enum : uint32_t {
    PT_STYLE_MOBILE = 0x1000,          // no dialog frame, compact sizes
    PT_STYLE_HOST_MOBILE = 0x2000,     // rows: the compact plate styles
    PT_STYLE_DIM_NAME = 0x4000,        // a roster's party name at opacity 0.7
    PT_STYLE_COMPACT = 0x8000,         // rows add profession icons
    PT_STYLE_INCOMING_ONLY = 0x10000,  // a roster of incoming invitations only
    PT_STYLE_NAME_LINE = 0x20000,      // a roster shows the party's name
};

// The type of a roster row and of a selection.
enum PartyMemberType : uint32_t {
    MEMBER_TYPE_NONE = 0,
    MEMBER_TYPE_HENCHMAN = 2,
    MEMBER_TYPE_HERO = 3,  // id: PtUtilPackHeroKey (owner player, hero agent)
    MEMBER_TYPE_INVITE_IN = 4,
    MEMBER_TYPE_INVITE_OUT = 5,
    MEMBER_TYPE_PLAYER = 9,
};
constexpr uint32_t PT_MEMBER_TYPES = 10;

// The selection passed between the party controls; all zero when cleared.
struct PtSelection {
    uint32_t memberType;
    uint32_t valid;
    uint32_t id;
};

// What the window asks its parent to confirm (notification PT_FRAME_NOTIFY_CONFIRM); the parent
// answers with PT_FRAME_MSG_CONFIRMED and the last three words.
struct PtConfirmRequest {
    const char16_t* question;
    const char16_t* confirmLabel;
    const char16_t* cancelLabel;
    uint32_t kind;  // PT_CONFIRM_
    uint32_t memberType;
    uint32_t id;
};
enum : uint32_t {
    PT_CONFIRM_INVITE = 1,
    PT_CONFIRM_ACT = 2,
};
struct PtConfirmed {
    uint32_t kind;
    uint32_t memberType;
    uint32_t id;
};

// ---- The party window (game view child 99, "Party") ----
enum : uint32_t {
    PT_FRAME_CHILD_ROSTER_VIEW = 0,
    PT_FRAME_CHILD_FORMATION = 1,
    PT_FRAME_CHILD_OBSERVE = 2,
};
enum : uint32_t {
    PT_FRAME_MSG_TARGET_ACTION = 86,  // act on the current target
    PT_FRAME_MSG_CONFIRMED = 87,      // data: const PtConfirmed*
    PT_FRAME_MSG_PLACEMENT = 88,      // out: uint32_t*
    PT_FRAME_MSG_DEFAULT_SIZE = 89,   // out: Vec2*
    PT_FRAME_MSG_SHOW_MINIONS = 90,   // value
    PT_FRAME_MSG_OBSERVE = 91,        // value: the observed party
};
enum : uint32_t {
    PT_FRAME_NOTIFY_CLOSE_QUERY = 7,
    PT_FRAME_NOTIFY_OBSERVE = 8,
    PT_FRAME_NOTIFY_CONFIRM = 9,  // data: const PtConfirmRequest*
    PT_FRAME_NOTIFY_SIZE = 10,    // under PT_STYLE_MOBILE
};
uint32_t PtFrameProc(const FrameMsgHdr& hdr, void* data, void* out);
// The window's default size: 200 x 50 without a formation panel or observer view, else 100 plus
// the content's height less its roster part.
Vec2 PtFrameDefaultSize(HFrame frame);

// The host the game view makes in the window's place on the mobile heads-up display (style
// 0x2020): the window (child 1, compact) fills it, and the side panel (child 0) shows beside it
// while it has content, on the side facing the screen's middle. The host forwards the window's
// messages 86-91 to it and its notifications 7-9 to its own parent. 92 {value}: bit 0 set, the
// host measures at the height it is given instead of the window's default height.
enum : uint32_t {
    PT_HOST_CHILD_SIDE = 0,
    PT_HOST_CHILD_WINDOW = 1,
};
constexpr uint32_t PT_HOST_MSG_GIVEN_HEIGHT = 92;
uint32_t PtFrameHostProc(const FrameMsgHdr& hdr, void* data, void* out);
// The side panel: the leader's mode buttons (child 0, not under PT_STYLE_MOBILE) while no
// invitation is pending, else the incoming invitations (child 1). It notifies its parent
// PT_SIDE_NOTIFY_CONTENT {value: whether it shows anything}.
enum : uint32_t {
    PT_SIDE_CHILD_MODES = 0,
    PT_SIDE_CHILD_JOIN = 1,
};
constexpr uint32_t PT_SIDE_NOTIFY_CONTENT = 7;
uint32_t PtFrameSideProc(const FrameMsgHdr& hdr, void* data, void* out);

// The outpost and observer contents belong to their own windows; they register here. Unset, the
// outpost shows PtFormationBasicProc: the own party's roster, answering the messages the window
// asks a formation panel (86 placement, 87 {message, data} to its roster, 88 roster part height).
struct PtContentProcs {
    FrameProc formation;
    FrameProc observe;
};
void PtFrameSetContentProcs(const PtContentProcs* procs);
uint32_t PtFormationBasicProc(const FrameMsgHdr& hdr, void* data, void* out);
struct PtForward {
    uint32_t msgId;
    void* data;
};

// ---- The roster view: a scrolled view over one roster ----
// Create parameter: PtRosterViewParam. It notifies its parent 0x7fffffff when its roster changed
// size and answers 88 (out: whether the roster changed) and 89 (value: roster message 89).
struct PtRosterViewParam {
    uint32_t innerStyle;
    FrameProc itemProc;
    uint32_t partyId;
};
constexpr uint32_t PT_VIEW_NOTIFY_CONTENT = 0x7fffffff;
uint32_t PtRosterViewProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- The party roster ----
// Create parameter: const uint32_t* party id (0 = own party).
enum : uint32_t {
    PT_ROSTER_CHILD_PLAYERS = 0,
    PT_ROSTER_CHILD_HENCHMEN = 1,
    PT_ROSTER_CHILD_INVITES_IN = 2,
    PT_ROSTER_CHILD_COMMANDED = 3,
    PT_ROSTER_CHILD_OTHERS = 4,
    PT_ROSTER_CHILD_INVITES_OUT = 5,
    PT_ROSTER_CHILD_OTHERS_HEADER = 7,
    PT_ROSTER_CHILD_COMMANDED_HEADER = 8,
    PT_ROSTER_CHILD_NAME = 9,
    PT_ROSTER_CHILD_MINIONS = 10,
};
enum : uint32_t {
    PT_ROSTER_MSG_PARTY = 86,      // out: uint32_t*
    PT_ROSTER_MSG_SELECTION = 87,  // out: PtSelection*
    PT_ROSTER_MSG_CHANGED = 88,    // out: uint32_t*, then cleared
    PT_ROSTER_MSG_MINIONS = 89,    // value
};
enum : uint32_t {
    PT_ROSTER_NOTIFY_HAS_ROWS = 7,   // value 1 first row, 0 last row
    PT_ROSTER_NOTIFY_SELECTION = 8,  // data: const PtSelection*
};
uint32_t PtRosterProc(const FrameMsgHdr& hdr, void* data, void* out);
// The roster's counts, for tests and the fuzz target's invariants.
struct PtRosterCounts {
    uint32_t count[PT_MEMBER_TYPES];
    uint32_t total;
};
bool PtRosterGetCounts(HFrame roster, PtRosterCounts* counts);

// ---- Member rows ----
enum : uint32_t {
    PT_ROW_MSG_SELECT = 86,     // data: const PtSelection*
    PT_HERO_MSG_SLOT = 88,      // value: slot index (the commander button shows it + 1)
    PT_HERO_MSG_GET_SLOT = 89,  // out: int32_t*, -1 before the row has one
    PT_PLAYER_MSG_HEROES = 97,  // out: uint32_t[7] hero agent ids by slot (0 free)
};
enum : uint32_t {
    PT_ROW_NOTIFY_COMMANDER = 7,  // team agent row: its commander record appeared {agent}
    PT_ROW_NOTIFY_SELECT = 8,     // data: const PtSelection*
    PT_ROW_NOTIFY_RESIZED = 9,    // a player row grew or shrank (its add-hero list came or went)
};
enum : uint32_t {
    PT_ROW_CHILD_PLATE = 0,
    PT_ROW_CHILD_PROFESSION = 1,
    PT_PLAYER_CHILD_MENU = 2,
    PT_PLAYER_CHILD_ASSIST = 3,
    PT_PLAYER_CHILD_ADD_HERO = 4,
    PT_PLAYER_CHILD_HERO_FIRST = 5,  // + hero agent id
    PT_HERO_CHILD_COMMANDER = 2,
    PT_TEAM_AGENT_CHILD_COMMANDER = 1,
};
constexpr uint32_t PT_HERO_SLOTS = 7;
uint32_t PtPlayerProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtHeroProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtHenchmanProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtTeamAgentProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtAgentPlateProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtProfessionIconProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtAssistButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtAgentCommanderBtnProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtMemberMenuEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtAddHeroProc(const FrameMsgHdr& hdr, void* data, void* out);
// The image of a profession in the profession art (p below 11).
uint32_t PtProfessionImage(uint32_t profession);
// The assist button's image for its flags (bit 0 current call, bit 1 right side).
uint32_t PtAssistImage(uint32_t flags);
// Whether the assist button draws its key's name: only on the current call, and only a name of one
// or two characters (a longer one would not fit the arrow).
constexpr uint32_t PT_ASSIST_LABEL_CHARS = 2;
bool PtAssistLabelShown(uint32_t flags, uint32_t labelLength);
// The commander button's label colour: grey while disabled, yellow under the mouse, else white.
uint32_t PtCommanderLabelColor(bool enabled, bool hover);
// The team agent's commander number: its place in the commander order after the heroes.
uint32_t PtTeamAgentCommanderNumber(AgentId agent);

// ---- Minion roster (floating dialog 29, "PartyMinions") ----
enum : uint32_t {
    PT_MINIONS_CHILD_GROUP1 = 1,
    PT_MINIONS_CHILD_GROUP2 = 2,
    PT_MINIONS_CHILD_HEADER1 = 4,
    PT_MINIONS_CHILD_HEADER2 = 5,
};
uint32_t PtMinionRosterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtMinionsProc(const FrameMsgHdr& hdr, void* data, void* out);
constexpr uint32_t PT_MINIONS_DIALOG = 29;

// ---- Party entry ----
// Create parameter: const uint32_t* party id.
enum : uint32_t {
    PT_ENTRY_CHILD_NAME_PROF = 0,
    PT_ENTRY_CHILD_SELECTION = 1,
    PT_ENTRY_CHILD_COUNT = 2,
};
uint32_t PtPartyEntry(const FrameMsgHdr& hdr, void* data, void* out);
// The entry's tooltip text: every member with his heroes, then the henchmen.
const char16_t* PtPartyEntryTooltip(uint32_t partyId, TArray<char16_t>* buffer);

// ---- PtUtil ----
bool PtUtilMapAllowsParty();
bool PtUtilMapHasMissionEntry();
bool PtUtilMissionEntryFor(uint32_t mapType, uint32_t mapFlags);
bool PtUtilIsSpecialOutpost();
bool PtUtilCanInvite(AgentId agent, uint32_t* playerId);
bool PtUtilCanAct(const PtSelection& selection);
uint32_t PtUtilActOn(const PtSelection& selection);
uint32_t PtUtilPackHeroKey(uint32_t playerId, uint32_t heroAgentId);
void PtUtilUnpackHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId);
// Whether a hero with these ids can stand in a roster (both keep to the key's 16 bits).
bool PtUtilHeroKeyFits(uint32_t playerId, uint32_t heroAgentId);
uint32_t PtUtilPartySize(uint32_t partyId);
uint32_t PtUtilPartySizeNoHenchmen(uint32_t partyId);
uint32_t PtUtilMaxPartySize();
const char16_t* PtUtilPartyDisplayName(uint32_t partyId, TArray<char16_t>* buffer);
uint32_t PtUtilCategoryAt(uint32_t index);
int32_t PtUtilCategoryIndex(uint32_t category);
TextId PtUtilCategoryText(uint32_t category);
uint32_t PtUtilRowStyles(HFrame frame);
uint32_t PtUtilRowStylesFor(uint32_t frameStyles);
bool PtUtilIsSizeMessage(uint32_t msgId);
void PtUtilRegisterSizeMessages(HFrame frame);
bool PtUtilIsHenchmanAgent(AgentId agent);

// ---- Outpost formation panel (party window child 1 in outposts) ----
enum : uint32_t {
    PT_FORMATION_CHILD_ACT = 0,
    PT_FORMATION_CHILD_DISBAND = 1,
    PT_FORMATION_CHILD_SEARCH = 3,
    PT_FORMATION_CHILD_DIVIDER = 5,
    PT_FORMATION_CHILD_MODES = 6,
    PT_FORMATION_CHILD_BAR = 7,
    PT_FORMATION_CHILD_JOIN = 8,
};
enum : uint32_t {
    PT_FORMATION_MSG_PLACEMENT = 86,   // out: uint32_t* 3 no party, 4 invitations shown, else 2
    PT_FORMATION_MSG_FORWARD = 87,     // data: const PtForward* to the bar's roster view
    PT_FORMATION_MSG_BAR_HEIGHT = 88,  // out: float*
};
enum : uint32_t {
    PT_BAR_CHILD_VIEW = 0,
    PT_BAR_CHILD_INVITE = 1,
};
enum : uint32_t {
    PT_INVITE_CHILD_BUTTON = 0,
    PT_INVITE_CHILD_NAME = 1,
};
enum : uint32_t {
    PT_INVITE_MSG_ENABLED = 86,  // out: uint32_t*
    PT_INVITE_MSG_ENABLE = 87,   // data: const uint32_t[2] {enabled, clear text}
    PT_INVITE_MSG_TARGET = 88,   // data: const uint32_t[2] {type 0 none / 1 agent / 2 player, id}
    PT_INVITE_MSG_HINT = 89,
};
enum : uint32_t {
    PT_JOIN_CHILD_VIEW = 0,
    PT_JOIN_CHILD_ACCEPT = 1,
    PT_JOIN_CHILD_DECLINE = 2,
};
enum : uint32_t {
    PT_BUTTON_MSG_SELECTION = 97,  // data: const PtSelection*
    PT_BUTTON_MSG_CLICK = 98,
    PT_BUTTON_MSG_TOOLTIP = 99,  // out: TextId* the tooltip set (100298: none)
};
constexpr uint32_t PARTY_BUTTON_TYPES = 4;
constexpr uint32_t PT_INVITE_NAME_CHARS = 19;
constexpr uint32_t PT_INVITE_THROTTLE_MS = 1000;
uint32_t PtFormationProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtFormationBarProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtInviteProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: the type in place of the pointer.
uint32_t PtPartyButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtJoinProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtIconButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
// Whether an invite at now follows the last one (0 = none) by less than the throttle; the tick
// difference is taken modulo 2^32.
bool PtInviteThrottled(uint32_t lastMs, uint32_t nowMs);
// The type-0 button's tooltip for its state.
TextId PtActTooltip(bool enabled, const PtSelection& selection, bool leader);
// The formation panel's layout unit a and the height of the 0x10000 button block.
float PtFormationBlockHeight(float a);

// ---- Observer party views ----
// The party window's observer content (child 2): the switch (child 0) over the chosen party's
// roster view (child 1). 86 out: the roster view's height (float*); 87 {value}: to the switch.
enum : uint32_t {
    PT_OBSERVE_CHILD_SWITCH = 0,
    PT_OBSERVE_CHILD_VIEW = 1,
};
constexpr uint32_t PT_OBSERVE_NOTIFY_PARTY = 7;  // data: const uint32_t* party
constexpr uint32_t PT_OBSERVE_NOTIFY_RECT = 8;   // data: const PtObserveRect*
struct PtObserveRect {
    float x0, y0, x1, y1;
    uint32_t partyId;
};
constexpr uint32_t PT_SWITCH_MSG_PARTY = 86;   // out: uint32_t*
constexpr uint32_t PT_SWITCH_MSG_SELECT = 87;  // data: const uint32_t[5], the party in the fifth
constexpr uint32_t PT_TEAM_BUTTON_MSG_PARTY = 97;
constexpr uint32_t PT_OBSERVE_BUTTON_SIDE = 24;
uint32_t PtObserveProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtObserveSwitchProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtObserveButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
// A team button's material: the team's colour over red, darkened by 0.3, and a guild party's
// emblem brightened by 0.6 as a second layer; null when the texture cannot be made.
HGrMaterial PtTeamMaterial(uint32_t party);
// The switch's measure for its buttons in child order (true: the last button, code 0) at a width.
Vec2 PtObserveSwitchMeasure(const bool* lastFlags, uint32_t count, float width);
// The position of each button (child order) in a switch of that size.
void PtObserveSwitchLayout(const bool* lastFlags, uint32_t count, Vec2 size, Vec2* positions);

// The game view's observed-parties strip (child 98, "ObservedPartiesHud") and its party list.
constexpr uint32_t PT_OBSERVED_LIST_ROSTER_FIRST = 0x1000000;  // + party id
constexpr float PT_OBSERVED_COLUMN = 220;
constexpr float PT_OBSERVED_ROSTER_WIDTH = 280;
uint32_t PtObservedPartiesHudProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtObservedPartyListProc(const FrameMsgHdr& hdr, void* data, void* out);
// The parties the list shows, in order (a test's and the fuzz target's view of it).
uint32_t PtObservedPartyListShown(HFrame list, uint32_t* parties, uint32_t max);

// ---- Mission mode buttons ----
// Style PT_STYLE_HOST_MOBILE: one toggle (child 1); else a button for mode 1 (child 0) and mode 0
// (child 1), and without PT_STYLE_MOBILE a text naming the mode (child 2). 86 refreshes.
enum : uint32_t {
    PT_MODE_CHILD_ALT = 0,
    PT_MODE_CHILD_NORMAL = 1,
    PT_MODE_CHILD_TEXT = 2,
};
constexpr uint32_t PT_MODE_MSG_REFRESH = 86;
constexpr uint32_t PT_MODE_BUTTON_MSG_IMAGE = 87;  // out: uint32_t* the image it draws
uint32_t PtModeButtonsProc(const FrameMsgHdr& hdr, void* data, void* out);
// Create parameter: the mode in place of the pointer.
uint32_t PtModeButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtModeToggleProc(const FrameMsgHdr& hdr, void* data, void* out);
// The image of a mode button: 1 for the party's mode, else 2 for a non-leader or a party with a
// search record, else 0; plus 3 for mode 1.
uint32_t PtModeButtonImage(uint32_t mode, bool ready, bool leader, bool search);
TextId PtModeText(bool ready);

// ---- Mission panel (game view child 100, "PartyMission") and mission button ----
enum : uint32_t {
    PT_MISSION_CHILD_BUTTON = 0,
    PT_MISSION_CHILD_MODES = 1,
    PT_MISSION_CHILD_NOTICE = 2,
};
enum : uint32_t {
    PT_MISSION_BUTTON_CHILD_FACE = 0,
    PT_MISSION_BUTTON_CHILD_GLOW = 1,
    PT_MISSION_BUTTON_CHILD_NOTICE = 2,
};
constexpr uint32_t PT_MISSION_MSG_CLICK = 86;
constexpr uint32_t PT_MISSION_BUTTON_MSG_FLAGS = 87;  // out: uint32_t* flags (bit 0 sent, bit 1 busy)
constexpr uint32_t PT_MISSION_FLAG_SENT = 0x1;
constexpr uint32_t PT_MISSION_FLAG_BUSY = 0x2;
constexpr uint32_t PT_NOTICE_NOTIFY_CONFIRMED = 12;
uint32_t PtMissionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtMissionButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t PtRedirectProc(const FrameMsgHdr& hdr, void* data, void* out);
// The mission action of the button's click and message 86; sets the flags' bits as it acts.
void PtMissionStart(uint32_t value, uint32_t* flags);
// The button's label for the current map and party.
TextId PtMissionButtonLabel();
// The glow: the phase after some seconds, and the opacity of a phase.
float PtMissionGlowStep(float phase, float seconds, float speed);
float PtMissionGlowOpacity(float phase, float minimum, float maximum);
constexpr float PT_GLOW_SPEED = 0.3f;
constexpr float PT_GLOW_MIN = 0.0f;
constexpr float PT_GLOW_MAX = 0.8f;
// The glow's speed, minimum and maximum from the interface's tuning; a tuning of three zeros was
// never read (no form file), and the pulse keeps the values above.
struct PtGlowTuning {
    float speed, minimum, maximum;
};
PtGlowTuning PtMissionGlowTuning(float speed, float minimum, float maximum);
// The glow child: a 3 x 3 grid of the glow art (32 x 32 corner cells) over its rectangle.
uint32_t PtMissionGlowProc(const FrameMsgHdr& hdr, void* data, void* out);
// Destroys the frame's child of the code and makes a notice with the coded text in its place (yes
// 25 / no 26); its confirmation is notification PT_NOTICE_NOTIFY_CONFIRMED.
HFrame PtUtilShowNotice(HFrame frame, uint32_t code, const char16_t* coded);

// ---- Game view dialogs of the party ----
// The kick vote (floating dialog 57, "Vote"): create parameter const GmVoteCreate*.
struct GmVoteCreate {
    uint32_t leechAllowed;
    const char16_t* name;
};
enum : uint32_t {
    GM_VOTE_CHILD_CANCEL = 6,
    GM_VOTE_CHILD_VOTE = 7,
    GM_VOTE_CHILD_ICON = 8,
    GM_VOTE_CHILD_EXPLANATION = 9,
    GM_VOTE_CHILD_QUESTION = 10,
};
constexpr uint32_t GM_VOTE_DIALOG = 57;
constexpr uint32_t GM_VOTE_PREF_REASON = 28;
constexpr uint32_t GM_VOTE_REASON_LEECH = 3;
// The reason button's child code of a reason below CHAR_VOTES.
uint32_t GmVoteReasonChild(uint32_t reason);
// The reason the window shows checked for a stored preference value: reason 2 where the stored one
// has no enabled button (the leech reason without leave, a value past the reasons).
uint32_t GmVoteShownReason(uint32_t stored, bool leechAllowed);
uint32_t VoteProc(const FrameMsgHdr& hdr, void* data, void* out);

// The party context menu (floating dialog 28): create parameter const GmPartyContextOptions*;
// accepting notifies the parent 7 with the three values (it stays open: the parent closes it).
struct GmPartyContextOptions {
    const char16_t* headerText;
    const char16_t* acceptText;
    const char16_t* cancelText;
    uint32_t values[3];
};
enum : uint32_t {
    GM_PARTY_CONTEXT_CHILD_HEADER = 0,
    GM_PARTY_CONTEXT_CHILD_ACCEPT = 1,
    GM_PARTY_CONTEXT_CHILD_CANCEL = 2,
};
constexpr uint32_t GM_PARTY_CONTEXT_DIALOG = 28;
uint32_t PartyContextMenuProc(const FrameMsgHdr& hdr, void* data, void* out);

// The mission select window (floating dialog 43): create parameter the party client's selection
// lists (const PartyUiSelectLists*: mission ids, foe options {value, name text, description text}).
// It notifies its parent 7 with GmSelectMissionChoice once and then destroys itself; lists without
// a mission or a foe option close it at creation.
struct GmSelectMissionChoice {
    uint32_t mission;
    uint32_t value;
};
enum : uint32_t {
    GM_SELECT_MISSION_CHILD_CONFIRM = 0,
    GM_SELECT_MISSION_CHILD_CANCEL = 1,
    GM_SELECT_MISSION_CHILD_LIST = 2,
    GM_SELECT_MISSION_CHILD_FOE = 3,
};
enum : uint32_t {
    GM_SELECT_FOE_CHILD_DROP_LIST = 0,
    GM_SELECT_FOE_CHILD_DESCRIPTION = 1,
    GM_SELECT_FOE_CHILD_LABEL = 2,
    GM_SELECT_FOE_CHILD_MISSION = 3,
};
constexpr uint32_t GM_SELECT_MISSION_DIALOG = 43;
uint32_t SelectMissionProc(const FrameMsgHdr& hdr, void* data, void* out);
// The list page of the window (the mission items, code = mission id, item 0 first).
HFrame GmSelectMissionList(HFrame window);

// Hands the game view the party window and the minion roster.
void PtApiRegister();
void PtApiUnregister();
