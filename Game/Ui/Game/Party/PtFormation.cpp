// The outpost formation panel: the own party's roster with an invite control for the target or a
// typed name, the party buttons (act on the selection, disband, party search), the incoming
// invitations with accept and decline, and the mission mode buttons.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace ptformation {

// Connects the party client's state to a tree of child frames through messages going down and
// notifications coming up. A selection in the roster travels from the roster view to the bar, then
// to the panel and on to the act button, whose click runs the action. A target change reaches the
// bar, which offers the target to the invite control if it can be invited. The party button, the
// bar and the invite control each keep a small object made in FRAME_MSG_CREATE; the panel and the
// invitations part keep none and ask their children instead. Which children exist depends on map
// and styles, so most lookups have to allow for an absent frame.
constexpr uint32_t START_MENU_SEARCH = 14;
// These two bits decide a party button's face: either bit gives it a fixed height and no tooltip,
// and the image bit also selects a different base control.
constexpr uint32_t BUTTON_STYLE_BLOCK = 0x1000000;
constexpr uint32_t BUTTON_STYLE_IMAGE = 0x2000000;
constexpr TextId TEXT_NONE = 100298;
constexpr TextId TEXT_UNKNOWN_NAME = 704;
constexpr TextId TEXT_INVITE_TIP = 68602;
constexpr TextId TEXT_ACCEPT = 1219;
constexpr TextId TEXT_DECLINE = 1220;
// Notification numbers have meaning only together with the sender: 7 and 8 are used by the panel
// and the bar alike, so a receiver must test the child code first.
constexpr uint32_t FORMATION_NOTIFY_INVITES = 7;
constexpr uint32_t FORMATION_NOTIFY_SIZE = 8;
constexpr uint32_t BUTTON_NOTIFY_CLICKED = 10;
// Sent after every visibility check, even when nothing changed, so a receiver can't take it as
// proof of a change.
constexpr uint32_t BUTTON_NOTIFY_CHECKED = 11;
constexpr uint32_t BAR_NOTIFY_SELECTION = 7;
constexpr uint32_t BAR_NOTIFY_SIZE = 8;
constexpr uint32_t JOIN_NOTIFY_HAS = 7;
constexpr uint32_t EDIT_MSG_LIMIT = 90;
constexpr uint32_t EDIT_MSG_HINT = 92;

// One row per button type, indexed by PartyButton::type. The label is used by buttons without the
// image style and the image index only by those with it. Type 0 never reads its tooltip from here,
// because PtActTooltip picks one by state.
struct ButtonDef {
    TextId label;
    uint32_t image;
    TextId tooltip;
};
// The image buttons' images (style 0x2000000), shared by every party button.
HFrameImageList s_partyButtonImages;

constexpr ButtonDef kPtButtonDefs[PARTY_BUTTON_TYPES] = {
    {1209, 1, 1209}, {1212, 11, 39942}, {79358, 2, 79355}, {57810, 9, 52266}};

// Reads one 32-bit word of a message's data, with null data read as zeros. The index isn't
// checked, so the caller has to know that the message carries that many words.
uint32_t Word(const void* data, uint32_t index = 0) {
    return data ? static_cast<const uint32_t*>(data)[index] : 0;
}

HFrame Child(HFrame frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// A child that was never made counts as hidden, which lets layout and measuring treat both cases
// alike.
bool Shown(HFrame frame) {
    return frame && FrameIsShown(frame);
}

// ---- Party button ----

struct PartyButton {
    HFrame frame = 0;
    uint32_t type = 0;
    // A copy of the last selection sent by PT_BUTTON_MSG_SELECTION; only type 0 acts on it.
    PtSelection selection = {};
    // The tooltip last set, kept so that an unchanged text isn't set again. It starts as
    // TEXT_NONE, and stays so for block and image buttons.
    TextId tooltip = TEXT_NONE;
};

// Type 0 derives its text from whether the frame is enabled at this moment, so the caller has to
// set the enabled state before calling this.
void ButtonTooltip(PartyButton* button, uint32_t styles) {
    if (styles & (BUTTON_STYLE_BLOCK | BUTTON_STYLE_IMAGE))
        return;
    const TextId text = button->type == 0 ? PtActTooltip(FrameIsEnabled(button->frame), button->selection,
                                                         PartyCliIsLeaderFlag())
                                          : kPtButtonDefs[button->type].tooltip;
    if (text == button->tooltip)
        return;
    button->tooltip = text;
    PtSetTooltip(button->frame, text);
}

// Shows or hides the button and tells the parent each time. The formation panel answers by laying
// itself out again and reporting a size change, since a hidden button gives up its place in the
// stacked layout.
void ShowButton(HFrame frame, bool shown) {
    FrameShow(frame, shown);
    FrameNotify(frame, BUTTON_NOTIFY_CHECKED, nullptr, nullptr);
}

// Does nothing for types other than 0, as UpdateDisband does for types other than 1, so callers
// can run both without testing the type.
void UpdateAct(PartyButton* button, uint32_t styles) {
    if (button->type != 0)
        return;
    // While the party has a search record the button is hidden and disabled, whatever is selected.
    const bool shown = !PartyCliHasSearch();
    const bool enabled = shown && PtUtilCanAct(button->selection);
    FrameEnable(button->frame, enabled);
    // An image button that can't act turns fully transparent instead of being hidden; its cell in
    // the icon column stays reserved either way.
    if (styles & BUTTON_STYLE_IMAGE)
        FrameSetOpacity(button->frame, enabled ? 1.0f : 0.0f);
    ShowButton(button->frame, shown);
    // Has to follow FrameEnable above: with the old enabled state PtActTooltip would choose the
    // text of the previous selection.
    ButtonTooltip(button, styles);
}

void UpdateDisband(PartyButton* button, uint32_t styles) {
    if (button->type != 1)
        return;
    // Party 0 is the own party. The three counts are added, so 1 member with 1 hero and no
    // henchman gives 2 and shows the button, while a lone member gives 1 and hides it.
    const uint32_t members =
        PartyCliGetMemberCount(0) + PartyCliGetHeroCount(0) + PartyCliGetHenchmanCount(0);
    ShowButton(button->frame, members >= 2 && !PartyCliHasSearch());
    ButtonTooltip(button, styles);
}

void Act(PartyButton* button) {
    switch (button->type) {
        case 0:
            PtUtilActOn(button->selection);
            // The selection is used up by the action, so a second click before the roster reports
            // a new one works on an empty selection and not on the same member again.
            button->selection = {};
            break;
        case 1:
            PartyCliDismissAll();
            CharCliHeroKick(PARTY_HERO_ID_MAX);
            break;
        case 2:
            FrameBroadcastMsg(UI_MSG_PARTY_BUTTON_2, nullptr, nullptr);
            break;
        // Type 3, the search button, ends here; creation asserts that no larger type gets this
        // far.
        default:
            FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
            break;
    }
}

void Click(PartyButton* button, uint32_t styles) {
    // The id is copied out first because a handler of the notification may destroy the frame, and
    // FRAME_MSG_DESTROY frees the button object. After that only the local id may still be used.
    const HFrame id = button->frame;
    FrameNotify(id, BUTTON_NOTIFY_CLICKED, nullptr, nullptr);
    if (!FrameIsValid(id))
        return;
    Act(button);
    // The action can also lead to the frame's end, for example through a broadcast, so validity is
    // tested again before the object is touched.
    if (FrameIsValid(id)) {
        UpdateAct(button, styles);
        UpdateDisband(button, styles);
    }
}

// ---- Invite control ----

struct Invite {
    HFrame frame = 0;
    // 0 for no target, 1 for an agent, 2 for a player; targetId is an agent id or a player id
    // accordingly.
    uint32_t targetType = 0;
    uint32_t targetId = 0;
    // Tick of the last invite attempt, with 0 meaning that no throttle applies.
    uint32_t lastMs = 0;
    // Governs the name field and typed names only; a target keeps the button usable even when this
    // is false.
    bool enabled = true;
};

uint32_t NameLength(HFrame invite) {
    return CtlEditGetTextLength(Child(invite, PT_INVITE_CHILD_NAME));
}

void InviteRefresh(Invite* invite) {
    // Either source is enough for the button. With the field enabled but empty and no target it is
    // disabled; with the field disabled and a player target it is enabled.
    const bool enabled = (invite->enabled && NameLength(invite->frame)) || invite->targetType;
    FrameEnable(Child(invite->frame, PT_INVITE_CHILD_BUTTON), enabled);
    const HFrame name = Child(invite->frame, PT_INVITE_CHILD_NAME);
    FrameEnable(name, invite->enabled);
}

// Shows the name of the current target as the name field's hint. Without a target the hint sent is
// null.
void InviteHint(Invite* invite) {
    // Has to outlive the message below, because name may point into this buffer when the fallback
    // text is used.
    TArray<char16_t> hint;
    CodedString name = nullptr;
    if (invite->targetType == 1)
        name = CharCliAgentGetName(invite->targetId);
    else if (invite->targetType == 2)
        name = CharCliPlayerGetName(invite->targetId);
    // A target whose name the character client doesn't have still gets a hint, so that the player
    // can see that a target is set.
    if (invite->targetType && !name)
        name = TextEncodeIdToBuffer(&hint, TEXT_UNKNOWN_NAME);
    FrameSendMsg(Child(invite->frame, PT_INVITE_CHILD_NAME), EDIT_MSG_HINT, const_cast<char16_t*>(name),
                 nullptr);
}

// Sends one invite, with a typed name taking precedence over the target. The attempt is stamped
// before it is known whether there is anything to send, so an attempt with neither name nor target
// also starts the throttle.
void InviteSend(Invite* invite) {
    const uint32_t now = TimeGetMs();
    if (PtInviteThrottled(invite->lastMs, now))
        return;
    // Zero stands for "never": an invite at tick 0 counts as one at tick 1.
    invite->lastMs = now ? now : 1;
    const uint32_t length = NameLength(invite->frame);
    if (length) {
        // Room for 19 characters and the terminator. The edit control is limited by the same
        // constant when it is made, so a full name isn't cut here.
        char16_t name[PT_INVITE_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(invite->frame, PT_INVITE_CHILD_NAME), name, PT_INVITE_NAME_CHARS + 1);
        PartyCliInviteName(name);
    } else if (invite->targetType == 1) {
        // A target type must come with a nonzero id. OfferTarget keeps to this: it sends type 1
        // only with a nonzero agent and type 2 only with a nonzero player.
        if (!invite->targetId)
            AssertFailed("m_inviteAgentId", __FILE__, __LINE__);
        PartyCliInviteAgent(invite->targetId);
    } else if (invite->targetType == 2) {
        if (!invite->targetId)
            AssertFailed("m_invitePlayerId", __FILE__, __LINE__);
        PartyCliInvitePlayer(invite->targetId);
    }
}

// The name field's notifications: a blur empties it (a typed name is for one invite), Enter
// invites and, like Escape and Tab, hands the keyboard focus back.
void InviteNameNotify(Invite* invite, uint32_t notifyId) {
    const HFrame name = Child(invite->frame, PT_INVITE_CHILD_NAME);
    switch (notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED:
            InviteRefresh(invite);
            return;
        case CTL_EDIT_NOTIFY_BLUR:
            CtlEditSetText(name, u"");
            FrameSetUserData(name, 0);
            InviteRefresh(invite);
            return;
        case CTL_EDIT_NOTIFY_ENTER:
            // Goes through the button's click message, which notifies this control and so ends in
            // InviteSend. This has to happen before the focus is given up below, because the blur
            // empties the field and the typed name would be lost.
            FrameSendMsg(Child(invite->frame, PT_INVITE_CHILD_BUTTON), PT_BUTTON_MSG_CLICK, nullptr, nullptr);
            break;
        case CTL_EDIT_NOTIFY_ESCAPE:
        case CTL_EDIT_NOTIFY_TAB:
            break;
        default:
            return;
    }
    // Only a field that holds the focus gives it up, so focus that has already moved to another
    // frame stays there.
    if (FrameHasFocus(name))
        FrameSetFocus(0);
}

// ---- Formation bar ----

struct Bar {
    HFrame frame = 0;
    // The bar's own copy of the roster's selection; the notification to the panel points at this
    // copy.
    PtSelection selection = {};
};

// Decides whether the invite control is visible: never in the mobile style, and otherwise only for
// a leader whose party has no search record and still has room.
void InviteCheck(HFrame bar) {
    const HFrame invite = Child(bar, PT_BAR_CHILD_INVITE);
    bool show = !FrameTestStyles(bar, PT_STYLE_MOBILE) && PartyCliIsLeaderFlag() && !PartyCliHasSearch();
    // Map type 4 skips the size limits below; leader, search and style still count there.
    if (show && MissionCliGetMapType() != 4) {
        const uint32_t map = MissionCliGetMapId();
        // The map id is checked against the table size before the lookup, and a map without a row
        // hides the control because there are no limits to compare with.
        const ConstMission* row = map < MISSIONS ? ConstMissionGetClientData(map) : nullptr;
        // Both comparisons are strict. With value7 at 8, a party of 7 still shows the control and
        // a party of 8 hides it.
        show = row && PtUtilPartySize(0) < row->value7 && PartyCliGetMemberCount(0) < row->value9;
    }
    // Read before FrameShow, since the hint is rebuilt only on the change from hidden to shown.
    const bool was = FrameIsShown(invite);
    FrameShow(invite, show);
    if (show && !was)
        FrameSendMsg(invite, PT_INVITE_MSG_HINT, nullptr, nullptr);
}

// Turns an agent into the invite control's {type, id} pair and sends it. Agent 0, or one that
// can't be invited, sends {0, 0}, which clears an earlier target.
void OfferTarget(HFrame bar, AgentId agent) {
    uint32_t target[2] = {0, 0};
    uint32_t player = 0;
    if (agent && PtUtilCanInvite(agent, &player)) {
        // A nonzero player id from PtUtilCanInvite makes it a player target, else the agent itself
        // is the target. Player 5 gives {2, 5}; agent 40 without a player id gives {1, 40}.
        target[0] = player ? 2 : 1;
        target[1] = player ? player : agent;
    }
    FrameSendMsg(Child(bar, PT_BAR_CHILD_INVITE), PT_INVITE_MSG_TARGET, target, nullptr);
    // Follows the target message, so that a control which appears now builds its hint from the new
    // target.
    InviteCheck(bar);
}

// The agent a party message names, 0 for none: the added messages carry the member, the removed
// ones {party, agent or player, ...}.
AgentId MemberAgent(uint32_t msgId, const void* data) {
    switch (msgId) {
        case UI_MSG_PARTY_HENCHMAN_ADDED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_PLAYER_ADDED: {
            const auto* member = static_cast<const PartyUiMember*>(data);
            // An added message without a member record names nobody, so the caller only checks
            // visibility again.
            if (!member->member)
                return 0;
            if (msgId == UI_MSG_PARTY_HENCHMAN_ADDED)
                return static_cast<const PartyClient::Henchman*>(member->member)->agentId;
            if (msgId == UI_MSG_PARTY_HERO_ADDED)
                return static_cast<const PartyClient::Hero*>(member->member)->agentId;
            // A player's record gives a player id, which must be turned into an agent id before it
            // can be compared with the current target.
            return CharCliPlayerGetAgent(static_cast<const PartyClient::Player*>(member->member)->playerId);
        }
        // Here the second word is a player id; for the other removal messages it is already an
        // agent id.
        case UI_MSG_PARTY_PLAYER_REMOVED:
            return CharCliPlayerGetAgent(Word(data, 1));
        default:
            return Word(data, 1);
    }
}

// Handles members joining or leaving. The first word of the data is the party, and only party 0,
// the own one, matters to this bar.
void BarPartyMsg(HFrame bar, uint32_t msgId, const void* data) {
    if (!data || Word(data) != 0)
        return;
    const AgentId agent = MemberAgent(msgId, data);
    // If the member who came or went is the current target, whether he can be invited may have
    // changed, so the target is offered again. For anyone else only the party's room has changed.
    if (agent && agent == AvGetTarget())
        OfferTarget(bar, agent);
    else
        InviteCheck(bar);
    // The invite control may have appeared or vanished, which changes the place left for the
    // roster view.
    FrameRelayout(bar);
}

// ---- Invitations panel ----

void JoinUpdate(HFrame join) {
    // The roster reports its first selection while the panel is still making its buttons.
    if (!Child(join, PT_JOIN_CHILD_ACCEPT) || !Child(join, PT_JOIN_CHILD_DECLINE))
        return;
    const bool leader = PartyCliIsLeaderFlag();
    // The selection is asked from the roster instead of being taken from a notification, so a
    // change of leader and a change of selection can share this function. It starts empty, so a
    // view that gives no answer leaves the buttons disabled.
    PtSelection selection = {};
    FrameSendMsg(Child(join, PT_JOIN_CHILD_VIEW), PT_ROSTER_MSG_SELECTION, nullptr, &selection);
    const bool incoming = selection.valid && selection.memberType == MEMBER_TYPE_INVITE_IN && selection.id;
    for (const uint32_t code : {uint32_t(PT_JOIN_CHILD_ACCEPT), uint32_t(PT_JOIN_CHILD_DECLINE)}) {
        // Visibility depends on leadership alone, and the enabled state also on a selected
        // incoming invitation. A leader with nothing selected sees both buttons disabled.
        FrameShow(Child(join, code), leader);
        FrameEnable(Child(join, code), leader && incoming);
    }
}

// ---- Formation panel ----

void ModesCheck(HFrame panel) {
    // Makes, refreshes or removes the mode buttons to match the party ready value. They exist only
    // while that value is nonzero, and never in a panel with PT_STYLE_INCOMING_ONLY.
    HFrame modes = Child(panel, PT_FORMATION_CHILD_MODES);
    if (CharCliGetPartyReadyValue() && !FrameTestStyles(panel, PT_STYLE_INCOMING_ONLY)) {
        if (!modes)
            modes = FrameCreate(panel, 0x300, PT_FORMATION_CHILD_MODES, PtModeButtonsProc, nullptr, nullptr);
        // Other members still see the mode buttons, but only a leader without a search record can
        // use them.
        FrameEnable(modes, PartyCliIsLeaderFlag() && !PartyCliHasSearch());
        FrameSendMsg(modes, PT_MODE_MSG_REFRESH, nullptr, nullptr);
    } else if (modes) {
        FrameDestroy(modes);
    }
}

// The panel's layout unit, half its font height: a font height of 16 gives 8. Placing and
// measuring both use it, so they scale together.
float Unit(HFrame panel) {
    return FrameGetFontHeight(panel) / 2;
}

// The height of the invitations and their divider, counting only the shown ones; it is 0 while
// they are hidden or were never made.
float InvitesHeight(HFrame panel) {
    float height = 0;
    for (const uint32_t code : {uint32_t(PT_FORMATION_CHILD_JOIN), uint32_t(PT_FORMATION_CHILD_DIVIDER)})
        if (const HFrame child = Child(panel, code); Shown(child))
            height += FrameMeasure(child, {0, 0}).y;
    return height;
}

// Shows or hides the invitations together with their divider, then lays the panel out and reports
// the new height to the parent.
void ShowInvites(HFrame panel, bool show) {
    for (const uint32_t code : {uint32_t(PT_FORMATION_CHILD_JOIN), uint32_t(PT_FORMATION_CHILD_DIVIDER)})
        if (const HFrame child = Child(panel, code))
            FrameShow(child, show);
    FrameRelayout(panel);
    // The notification carries the address of this local, so a receiver has to read the height
    // during the call and can't keep the pointer.
    float height = InvitesHeight(panel);
    FrameNotify(panel, FORMATION_NOTIFY_INVITES, &height, nullptr);
}

// The panel controls this button's visibility itself, because the button's own update functions
// handle only types 0 and 1.
void SearchVisibility(HFrame panel) {
    if (const HFrame search = Child(panel, PT_FORMATION_CHILD_SEARCH))
        FrameShow(search, !PartyCliHasSearch());
}

// Compact wins if both styles are set. The first value contains BUTTON_STYLE_IMAGE and the second
// BUTTON_STYLE_BLOCK; the plain one has neither, so those buttons keep the measure of their base
// control and a tooltip.
uint32_t ButtonStyle(uint32_t styles) {
    return (styles & PT_STYLE_COMPACT) ? 0x2000300u : (styles & PT_STYLE_INCOMING_ONLY) ? 0x1000300u : 0x300u;
}

// Makes the children that the map and styles call for. The search button needs its start menu
// item, while the bar, act, disband and invitations need a map that allows parties, so a panel can
// end up with very few children.
void OnPanelCreate(HFrame id, uint32_t styles) {
    if (styles & PT_STYLE_COMPACT)
        FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
    const uint32_t buttonStyle = ButtonStyle(styles);
    if (GmStartMenuIsItemAvailable(START_MENU_SEARCH)) {
        FrameCreate(id, buttonStyle, PT_FORMATION_CHILD_SEARCH, PtPartyButtonProc, PtValue(3), nullptr);
        SearchVisibility(id);
    }
    if (PtUtilMapAllowsParty()) {
        // The value 0x1300 includes PT_STYLE_MOBILE (0x1000), and InviteCheck hides the invite
        // control in a bar of that style.
        const uint32_t barStyle =
            (styles & PT_STYLE_COMPACT) | ((styles & PT_STYLE_INCOMING_ONLY) ? 0x1300 : 0x300);
        FrameCreate(id, barStyle, PT_FORMATION_CHILD_BAR, PtFormationBarProc, nullptr, nullptr);
        FrameCreate(id, buttonStyle, PT_FORMATION_CHILD_ACT, PtPartyButtonProc, PtValue(0), nullptr);
        FrameCreate(id, buttonStyle, PT_FORMATION_CHILD_DISBAND, PtPartyButtonProc, PtValue(1), nullptr);
        // With PT_STYLE_INCOMING_ONLY there is no invitations child, so such a panel never reports
        // placement 4.
        if (!(styles & PT_STYLE_INCOMING_ONLY)) {
            const HFrame join = FrameCreate(id, 0x300, PT_FORMATION_CHILD_JOIN, PtJoinProc, nullptr, nullptr);
            FrameSubclass(join, UiCtlFrameProc, 0);
            FrameCreate(id, 0x2300, PT_FORMATION_CHILD_DIVIDER, UiCtlDividerProc, nullptr, nullptr);
        }
    }
    // The invitations begin hidden. The check of the roster's counts has to come after this loop,
    // otherwise the loop would hide invitations that were just shown.
    for (const uint32_t code : {uint32_t(PT_FORMATION_CHILD_JOIN), uint32_t(PT_FORMATION_CHILD_DIVIDER)})
        if (const HFrame child = Child(id, code))
            FrameShow(child, false);
    // Invitations that came before the panel are in its roster already: they show at once.
    if (const HFrame join = Child(id, PT_FORMATION_CHILD_JOIN)) {
        PtRosterCounts counts = {};
        if (PtRosterGetCounts(CtlViewGetPage(Child(join, PT_JOIN_CHILD_VIEW)), &counts) &&
            counts.count[MEMBER_TYPE_INVITE_IN])
            ShowInvites(id, true);
    }
    ModesCheck(id);
    for (const uint32_t msg : {UI_MSG_PARTY_READY, UI_MSG_PARTY_READY_CHANGED, UI_MSG_PARTY_LEADER_CHANGED})
        FrameRegisterMsg(id, msg);
    // Only on maps with a mission entry does the panel listen for lock changes, which make it
    // check the search button and lay itself out again.
    if (PtUtilMapHasMissionEntry())
        FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
}

void OnPanelNotify(HFrame id, const FrameNotifyData* n) {
    switch (n->childCode) {
        case PT_FORMATION_CHILD_BAR:
            if (n->notifyId == BAR_NOTIFY_SELECTION) {
                // The bar is made before the act button, so a selection reported while the bar is
                // still being created finds no button to receive it.
                if (const HFrame act = Child(id, PT_FORMATION_CHILD_ACT))
                    FrameSendMsg(act, PT_BUTTON_MSG_SELECTION, n->data, nullptr);
            } else if (n->notifyId == BAR_NOTIFY_SIZE) {
                FrameNotify(id, FORMATION_NOTIFY_SIZE, nullptr, nullptr);
            }
            break;
        case PT_FORMATION_CHILD_JOIN:
            // The data is a plain value carried in the pointer: 1 for the first row, 0 for the
            // last one gone. It must not be dereferenced.
            if (n->notifyId == JOIN_NOTIFY_HAS)
                ShowInvites(id, n->data != nullptr);
            break;
        case PT_FORMATION_CHILD_ACT:
        case PT_FORMATION_CHILD_DISBAND:
        case PT_FORMATION_CHILD_SEARCH:
            // Only the visibility notification matters here; the buttons run their own actions, so
            // their click notification is left alone.
            if (n->notifyId == BUTTON_NOTIFY_CHECKED) {
                FrameRelayout(id);
                FrameNotify(id, FORMATION_NOTIFY_SIZE, nullptr, nullptr);
            }
            break;
        default:
            break;
    }
}

// A hidden button takes nothing from the remaining rectangle, so the next one moves into its
// place.
void PlaceButton(HFrame button, Rect* m, FrameMarginsParams* p, uint32_t flags) {
    if (Shown(button))
        FramePlaceInMargins(button, flags, m, p);
}

// Hands out the panel's rectangle piece by piece. Each placement shrinks m, so the order of the
// steps sets the layout, and the bar comes after them because it takes whatever is left.
// PanelMeasure has to add up the same pieces.
void OnPanelSize(HFrame id, uint32_t styles, const FrameSizeMsg* size) {
    const float a = Unit(id);
    Rect m = {0, 0, size->width, size->height};
    FrameMarginsParams p = {};
    float column = 0;
    if (styles & PT_STYLE_COMPACT) {
        // The icon column is 32 wide, or half the panel when that is less: a width of 50 gives 25,
        // leaving 25 for the bar.
        column = std::min(size->width / 2, 32.0f);
        m.x0 += column;
    }
    if (const HFrame modes = Child(id, PT_FORMATION_CHILD_MODES); Shown(modes)) {
        FrameMarginsInset(a, FRAME_MARGIN_TOP, &m);
        FramePlaceInMargins(modes, (styles & PT_STYLE_INCOMING_ONLY) ? 0x112 : 0x114, &m, &p);
    }
    if (const HFrame join = Child(id, PT_FORMATION_CHILD_JOIN); Shown(join)) {
        // One unit goes in before the invitations and another after them, which is the 2 * a that
        // PanelMeasure adds.
        FrameMarginsInset(a, FRAME_MARGIN_BOTTOM, &m);
        FramePlaceInMargins(join, 0x105, &m, &p);
        FrameMarginsInset(a, FRAME_MARGIN_BOTTOM, &m);
        if (const HFrame divider = Child(id, PT_FORMATION_CHILD_DIVIDER))
            FramePlaceInMargins(divider, 0x121, &m, &p);
    }
    const HFrame act = Child(id, PT_FORMATION_CHILD_ACT);
    const HFrame disband = Child(id, PT_FORMATION_CHILD_DISBAND);
    const HFrame search = Child(id, PT_FORMATION_CHILD_SEARCH);
    if (!(styles & (PT_STYLE_COMPACT | PT_STYLE_INCOMING_ONLY))) {
        // The minimum width of 120 matches the width at which PanelMeasure measures these buttons.
        FrameMarginsParams b = {FrameMarginsParams::INPUT_WIDTH_MIN, 120, 0, 0, 0, 0, 0};
        for (const HFrame button : {search, disband, act})
            PlaceButton(button, &m, &b, 0x103);
    } else if (styles & PT_STYLE_INCOMING_ONLY) {
        // With a = 8 and a rectangle 200 wide starting at 0, the block is 64 high and each button
        // 88 wide. Search sits at x 8 and disband at x 104, both at y 34. Act is centred at x 56
        // in its own row, at y 34 - 4 - 22 = 8.
        const float block = PtFormationBlockHeight(a);
        const float width = std::max(0.0f, (m.x1 - m.x0 - 3 * a) / 2);
        const float upper = m.y0 + block - a - 22;
        if (Shown(search))
            FrameSetRect(search, {m.x0 + a, upper}, {width, 22});
        if (Shown(disband))
            FrameSetRect(disband, {m.x0 + 2 * a + width, upper}, {width, 22});
        if (Shown(act))
            FrameSetRect(act, {m.x0 + (m.x1 - m.x0 - width) / 2, upper - a / 2 - 22}, {width, 22});
        // The whole block is reserved even if some of its buttons are hidden, as PanelMeasure
        // counts it too, so the bar doesn't move when a button comes or goes.
        m.y0 += block;
    }
    // The size is clamped at zero, because a small panel may have nothing left after the other
    // parts.
    if (const HFrame bar = Child(id, PT_FORMATION_CHILD_BAR))
        FrameSetRect(bar, {m.x0, m.y0}, {std::max(0.0f, m.x1 - m.x0), std::max(0.0f, m.y1 - m.y0)});
    if (styles & PT_STYLE_COMPACT) {
        float top = size->height;
        for (const HFrame button : {search, disband, act}) {
            // The step is taken before the visibility test, so each button has a fixed cell and a
            // hidden one leaves a gap. At height 200 and column 32, search is at y 168, disband at
            // 136 and act at 104.
            top -= column;
            if (Shown(button))
                FrameSetRect(button, {0, top}, {column, column});
        }
    }
}

// Adds up the heights that OnPanelSize hands out; a change to the spacing in one of them has to be
// made in the other. Compact buttons add nothing, since their column stands beside the bar.
Vec2 PanelMeasure(HFrame id, uint32_t styles, float width) {
    const float a = Unit(id);
    float height = 0;
    if (const HFrame bar = Child(id, PT_FORMATION_CHILD_BAR))
        height += FrameMeasure(bar, {width, 0}).y;
    if (styles & PT_STYLE_INCOMING_ONLY) {
        height += PtFormationBlockHeight(a);
    } else if (!(styles & PT_STYLE_COMPACT)) {
        for (const uint32_t code : {uint32_t(PT_FORMATION_CHILD_SEARCH), uint32_t(PT_FORMATION_CHILD_DISBAND),
                                    uint32_t(PT_FORMATION_CHILD_ACT)})
            if (const HFrame button = Child(id, code); Shown(button))
                height += FrameMeasure(button, {std::max(width, 120.0f), 0}).y;
    }
    if (const HFrame modes = Child(id, PT_FORMATION_CHILD_MODES); Shown(modes))
        height += a + FrameMeasure(modes, {width, 0}).y;
    if (Shown(Child(id, PT_FORMATION_CHILD_JOIN)))
        height += 2 * a + InvitesHeight(id);
    return {width, height};
}

}  // namespace ptformation

// With the last invite at tick 5000, tick 5999 is refused and 6000 is allowed. The unsigned
// subtraction also holds across the wrap: from 0xFFFFFF00 to 0x100 it gives 512, which is still
// throttled.
bool PtInviteThrottled(uint32_t lastMs, uint32_t nowMs) {
    return lastMs != 0 && nowMs - lastMs < PT_INVITE_THROTTLE_MS;
}

// Chooses a text for three situations: an action is possible, nothing is selected, or the selected
// member can't be acted on.
TextId PtActTooltip(bool enabled, const PtSelection& selection, bool leader) {
    if (enabled)
        return selection.memberType == MEMBER_TYPE_INVITE_OUT ? 1211 : 1209;
    if (!selection.valid)
        return 1209;
    // Only a valid selection with the button disabled gets here, so these texts depend on the kind
    // of member. For a selected player the text also depends on whether the user is leader.
    switch (selection.memberType) {
        case MEMBER_TYPE_HERO:
            return 51805;
        case MEMBER_TYPE_HENCHMAN:
        case MEMBER_TYPE_INVITE_IN:
        case MEMBER_TYPE_INVITE_OUT:
            return 51806;
        case MEMBER_TYPE_PLAYER:
            return leader ? 1209 : 51806;
        default:
            return 1209;
    }
}

// Two button rows of 22, a unit at each end and half a unit between the rows. With a = 8 that is 4
// + 16 + 44 = 64. OnPanelSize works its rows out from this total, so the two must agree.
float PtFormationBlockHeight(float a) {
    return a / 2 + 2 * a + 44;
}

uint32_t PtPartyButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptformation;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            // An image button is the engine's button over the shared images; the others are the
            // game's buttons with their labels.
            auto* create = static_cast<FrameClassCreateData*>(data);
            // The styles pointer may be null, and the button is then treated as one without an
            // image.
            const bool image = create->styles && (*create->styles & BUTTON_STYLE_IMAGE);
            create->baseProc = image ? CtlBtnProc : UiCtlBtnProc;
            if (!image && create->styles)
                *create->styles |= UI_CTL_BTN_FRAME_BACKGROUND;
            // The button's own create parameter is a type number in place of a pointer, so the
            // base control is given null.
            create->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            // The image list belongs to the class and not to a single button, so it is made once
            // and stays until the class is unregistered.
            if (!s_partyButtonImages) {
                char16_t path[3];
                MakeArchiveFilePath(PT_ART_PARTY_BUTTONS, path);
                s_partyButtonImages = FrameImageListCreateFromArt(0, 7, 18, {64, 64}, {1024, 64}, path, 12);
            }
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            HandleCloseSafe(reinterpret_cast<HandleRec*>(s_partyButtonImages));
            // Cleared after closing, so that registering the class again makes a new list and no
            // button draws from a closed one.
            s_partyButtonImages = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            // Runs first so that the base control is set up before its text or image is set.
            const uint32_t result = FrameDefProc(hdr, data, out);
            PartyButton* button = PtObj<PartyButton>(hdr);
            button->frame = id;
            button->type = uint32_t(reinterpret_cast<uintptr_t>(PtCreateParam(data)));
            // The type indexes kPtButtonDefs just below, so it has to lie in the table's range of
            // 0 to 3.
            if (button->type >= PARTY_BUTTON_TYPES)
                AssertFailed("m_type < PARTY_BUTTON_TYPES", __FILE__, __LINE__);
            if (!(hdr.styles & BUTTON_STYLE_IMAGE)) {
                TArray<char16_t> label;
                CtlBtnSetCodedText(id, TextEncodeIdToBuffer(&label, kPtButtonDefs[button->type].label));
            } else if (s_partyButtonImages) {
                // Without the image list the button is still made, only without a picture.
                CtlBtnSetImage(id, s_partyButtonImages, kPtButtonDefs[button->type].image);
            }
            UpdateAct(button, hdr.styles);
            UpdateDisband(button, hdr.styles);
            // The two updates set the tooltip for types 0 and 1 only; this call gives the other
            // types theirs.
            ButtonTooltip(button, hdr.styles);
            for (const uint32_t msg : {UI_MSG_PARTY_SEARCH_CLOSED, UI_MSG_PARTY_SEARCH_OPENED,
                                       UI_MSG_PARTY_LEADER_CHANGED, UI_MSG_PARTY_LOCK_CHANGED})
                FrameRegisterMsg(id, msg);
            PtUtilRegisterSizeMessages(id);
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<PartyButton>(hdr);
            return FrameDefProc(hdr, data, out);
        default:
            break;
    }
    // A message that arrives before the object has been made gets the default handling.
    PartyButton* button = hdr.param && *hdr.param ? PtObj<PartyButton>(hdr) : nullptr;
    if (!button)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY_SELF:
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // The base control's click comes back as a notification whose child is this very
            // frame. Anything else goes on to the default handling.
            if (n && n->childId == id && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                Click(button, hdr.styles);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        }
        case PT_BUTTON_MSG_SELECTION:
            // Copied, because the data is the sender's; null clears the selection.
            button->selection = data ? *static_cast<const PtSelection*>(data) : PtSelection{};
            UpdateAct(button, hdr.styles);
            return 0;
        case PT_BUTTON_MSG_CLICK:
            Click(button, hdr.styles);
            return 0;
        case PT_BUTTON_MSG_TOOLTIP:
            if (out)
                *static_cast<TextId*>(out) = button->tooltip;
            return 0;
        case UI_MSG_PARTY_SEARCH_CLOSED:
        case UI_MSG_PARTY_SEARCH_OPENED:
            FrameInvalidate(id);
            return 0;
        case UI_MSG_PARTY_LEADER_CHANGED:
            UpdateAct(button, hdr.styles);
            return 0;
        case UI_MSG_PARTY_LOCK_CHANGED:
            UpdateAct(button, hdr.styles);
            UpdateDisband(button, hdr.styles);
            return 0;
        case FRAME_MSG_MEASURE:
            if (hdr.styles & (BUTTON_STYLE_BLOCK | BUTTON_STYLE_IMAGE)) {
                auto* m = static_cast<FrameMeasureMsg*>(data);
                *m->result = {m->width, (hdr.styles & BUTTON_STYLE_IMAGE) ? 32.0f : 22.0f};
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        default:
            // The party size messages are recognised by a function instead of case labels. A
            // changed size matters here to the disband button, which needs a party of two or more.
            if (PtUtilIsSizeMessage(hdr.msgId)) {
                UpdateDisband(button, hdr.styles);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
    }
}

// Draws one icon of an art sheet over the whole frame and, if lit, a highlight on a separate
// layer. Each layer is drawn only when its bit is set in the build request.
void PtIconContent(HFrame id, const FrameContentParams* build, uint32_t fileId, float artWidth,
                   float artHeight, uint32_t image, bool lit) {
    if (!build)
        return;
    if (build->layers & 0x1) {
        // Icons are numbered row by row. In a sheet of four columns image 6 lies in column 6 % 4 =
        // 2 and row 6 / 4 = 1. The sheet has to be at least one icon wide, or the division would
        // be by zero.
        const uint32_t columns = uint32_t(artWidth / PT_ICON_SIZE);
        const FrameArtDims origin = {float(image % columns) * PT_ICON_SIZE,
                                     float(image / columns) * PT_ICON_SIZE};
        UiCtlArt::Art(id, {0, 0, build->width, build->height}, fileId, artWidth, artHeight, 0, 0, 0, origin,
                      {PT_ICON_SIZE, PT_ICON_SIZE});
    }
    if ((build->layers & 0x20) && lit) {
        // The highlight keeps its size of 32 x 32 around the centre. In a 22 x 22 button it runs
        // from -5 to 27 and so reaches past the edges.
        const float cx = build->width / 2, cy = build->height / 2;
        UiCtlArt::Art(id, {cx - 16, cy - 16, cx + 16, cy + 16}, PT_ART_ICON_HIGHLIGHT, 32, 32, 0, 0, 5);
    }
}

// Needs no object: the frame's user data is the pressed flag, 1 from mouse down to mouse up.
uint32_t PtIconButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtSetTooltip(id, ptformation::TEXT_INVITE_TIP);
            return result;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            // Images 6 normal, 7 pressed, 8 disabled; the highlight under the mouse while enabled.
            const uint32_t result = FrameDefProc(hdr, data, out);
            const bool enabled = FrameIsEnabledInTree(id);
            // Disabled takes precedence over pressed, so a button disabled while held down shows
            // its disabled image.
            const uint32_t image = !enabled ? 8 : FrameGetUserData(id) ? 7 : 6;
            PtIconContent(id, static_cast<const FrameContentParams*>(data), PT_ART_INVITE_BUTTON, 256, 64,
                          image, enabled && FrameHasMouseFocus(id));
            return result;
        }
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_ENABLE:
            // The picture depends on the mouse and the enabled state, so both changes must have it
            // built again.
            FrameInvalidateContent(id);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MOUSE_DOWN:
            FrameSetUserData(id, 1);
            FrameInvalidateContent(id);
            return 0;
        case FRAME_MSG_MOUSE_UP:
            FrameSetUserData(id, 0);
            FrameInvalidateContent(id);
            // Tested on release, so a button that was disabled during the press sends no click.
            if (FrameIsEnabledInTree(id))
                FrameNotify(id, ptformation::BUTTON_NOTIFY_CLICKED, nullptr, nullptr);
            return 0;
        case PT_BUTTON_MSG_CLICK:
            // Unlike a mouse click this isn't held back by the enabled state. Enter in an empty
            // name field gets this far, and InviteSend then finds neither name nor target and
            // sends nothing.
            FrameNotify(id, ptformation::BUTTON_NOTIFY_CLICKED, nullptr, nullptr);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = {22, 22};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtInviteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptformation;
    const HFrame id = hdr.frameId;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const uint32_t result = FrameDefProc(hdr, data, out);
        Invite* invite = PtObj<Invite>(hdr);
        invite->frame = id;
        FrameCreate(id, 0x40100, PT_INVITE_CHILD_BUTTON, PtIconButtonProc, PtValue(2), nullptr);
        const HFrame name = FrameCreate(id, 0x92e100, PT_INVITE_CHILD_NAME, UiCtlEditProc, nullptr, nullptr);
        FrameSendMsg(name, EDIT_MSG_LIMIT, PtValue(PT_INVITE_NAME_CHARS), nullptr);
        // Both children have to exist by now, because the refresh reads the name's length and sets
        // the enabled state of both.
        InviteRefresh(invite);
        return result;
    }
    Invite* invite = hdr.param && *hdr.param ? PtObj<Invite>(hdr) : nullptr;
    if (!invite)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            PtObjFree<Invite>(hdr);
            return FrameDefProc(hdr, data, out);
        case PT_INVITE_MSG_ENABLED:
            if (out)
                *static_cast<uint32_t*>(out) = invite->enabled;
            return 0;
        case PT_INVITE_MSG_ENABLE: {
            const bool enabled = Word(data, 0) != 0;
            // Only a real change counts: sending the current state again leaves a typed name
            // alone, even with the clear word set.
            if (enabled != invite->enabled) {
                if (Word(data, 1))
                    CtlEditSetText(Child(id, PT_INVITE_CHILD_NAME), u"");
                invite->enabled = enabled;
                InviteRefresh(invite);
            }
            return 0;
        }
        case PT_INVITE_MSG_TARGET:
            invite->targetType = Word(data, 0);
            invite->targetId = Word(data, 1);
            // A new target lifts the throttle, so choosing someone else and inviting him works at
            // once. Clearing the target leaves the throttle running.
            if (invite->targetType == 1 || invite->targetType == 2)
                invite->lastMs = 0;
            InviteHint(invite);
            InviteRefresh(invite);
            return 0;
        case PT_INVITE_MSG_HINT:
            InviteHint(invite);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_INVITE_CHILD_BUTTON && n->notifyId == BUTTON_NOTIFY_CLICKED) {
                InviteSend(invite);
            } else if (n->childCode == PT_INVITE_CHILD_NAME) {
                InviteNameNotify(invite, n->notifyId);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame button = Child(id, PT_INVITE_CHILD_BUTTON);
            FrameSetRect(button, {0, 0}, {22, 22});
            FrameSetRect(Child(id, PT_INVITE_CHILD_NAME), {22, 0}, {std::max(0.0f, size->width - 22), 22});
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // The field is measured at the width that FRAME_MSG_SIZE gives it, the full width less
            // the 22 of the button. The result is never lower than the button.
            const float field =
                FrameMeasure(Child(id, PT_INVITE_CHILD_NAME), {std::max(0.0f, m->width - 22), 0}).y;
            *m->result = {m->width, std::max(22.0f, field)};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtFormationBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptformation;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtObj<Bar>(hdr)->frame = id;
            // The last value is the party, 0 for the own one. Of the bar's styles only the compact
            // bit is handed on to the roster.
            PtRosterViewParam param = {(hdr.styles & PT_STYLE_COMPACT) | 0x300u, PtRosterProc, 0};
            FrameCreate(id, 0x20300, PT_BAR_CHILD_VIEW, PtRosterViewProc, &param, nullptr);
            FrameCreate(id, 0x300, PT_BAR_CHILD_INVITE, PtInviteProc, nullptr, nullptr);
            InviteCheck(id);
            // A target chosen before the bar existed sends no further change message, so it is
            // offered here.
            if (const AgentId target = AvGetTarget())
                OfferTarget(id, target);
            for (const uint32_t msg :
                 {UI_MSG_TARGET_CHANGED, UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED,
                  UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED, UI_MSG_PARTY_LEADER_CHANGED,
                  UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_LOCK_CHANGED})
                FrameRegisterMsg(id, msg);
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<Bar>(hdr);
            return FrameDefProc(hdr, data, out);
        // Gives out the frame of the roster view, so that a caller can talk to it directly.
        case 86:
            if (out)
                *static_cast<HFrame*>(out) = Child(id, PT_BAR_CHILD_VIEW);
            return 0;
        case UI_MSG_TARGET_CHANGED:
            OfferTarget(id, AvGetTarget());
            return 0;
        case UI_MSG_PARTY_LEADER_CHANGED:
        case UI_MSG_PARTY_LOCK_CHANGED:
            InviteCheck(id);
            return 0;
        case UI_MSG_PARTY_HENCHMAN_ADDED:
        case UI_MSG_PARTY_HENCHMAN_REMOVED:
        case UI_MSG_PARTY_HERO_ADDED:
        case UI_MSG_PARTY_HERO_REMOVED:
        case UI_MSG_PARTY_PLAYER_ADDED:
        case UI_MSG_PARTY_PLAYER_REMOVED:
            BarPartyMsg(id, hdr.msgId, data);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_BAR_CHILD_VIEW && n->notifyId == PT_ROSTER_NOTIFY_SELECTION) {
                Bar* bar = PtObj<Bar>(hdr);
                bar->selection = n->data ? *static_cast<const PtSelection*>(n->data) : PtSelection{};
                FrameNotify(id, BAR_NOTIFY_SELECTION, &bar->selection, nullptr);
            } else if (n->childCode == PT_BAR_CHILD_VIEW && n->notifyId == PT_VIEW_NOTIFY_CONTENT) {
                uint32_t changed = 0;
                // The view passes this on to its roster, which clears its changed mark when asked.
                // One change is therefore reported to the panel once.
                FrameSendMsg(n->childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
                if (changed)
                    FrameNotify(id, BAR_NOTIFY_SIZE, nullptr, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame invite = Child(id, PT_BAR_CHILD_INVITE);
            // The roster ends above the invite control, so that its last row stays readable.
            float bottom = 2;
            if (Shown(invite)) {
                const float height = FrameMeasure(invite, {size->width, 0}).y;
                FrameSetRect(invite, {0, 0}, {size->width, height});
                bottom += height;
            }
            FrameSetRect(Child(id, PT_BAR_CHILD_VIEW), {0, bottom},
                         {size->width, std::max(0.0f, size->height - bottom)});
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            const HFrame invite = Child(id, PT_BAR_CHILD_INVITE);
            // Mirrors the size message: the invite control if shown, a gap of 2 and the roster
            // view. With 22 and 100 the bar asks for 124.
            const float inviteHeight = Shown(invite) ? FrameMeasure(invite, {m->width, 0}).y : 0;
            *m->result = {m->width,
                          inviteHeight + 2 + FrameMeasure(Child(id, PT_BAR_CHILD_VIEW), {m->width, 0}).y};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtJoinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptformation;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // Party 0 with the incoming-only style: a second roster of the own party that lists
            // nothing but invitations to it.
            PtRosterViewParam param = {PT_STYLE_INCOMING_ONLY, PtRosterProc, 0};
            FrameCreate(id, 0x20200, PT_JOIN_CHILD_VIEW, PtRosterViewProc, &param, nullptr);
            const HFrame accept = PtTextButton(id, 0x40300, PT_JOIN_CHILD_ACCEPT, TEXT_ACCEPT);
            const HFrame decline = PtTextButton(id, 0x40300, PT_JOIN_CHILD_DECLINE, TEXT_DECLINE);
            FrameEnable(accept, false);
            FrameEnable(decline, false);
            FrameRegisterMsg(id, UI_MSG_PARTY_LEADER_CHANGED);
            // Selections reported while the view was being made were dropped, as the buttons
            // didn't exist yet; this call makes up for them.
            JoinUpdate(id);
            return result;
        }
        case UI_MSG_PARTY_LEADER_CHANGED:
            JoinUpdate(id);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_JOIN_CHILD_VIEW) {
                // The value 1 or 0 is passed on as it came, and the panel shows or hides the
                // invitations by it.
                if (n->notifyId == PT_ROSTER_NOTIFY_HAS_ROWS)
                    FrameNotify(id, JOIN_NOTIFY_HAS, n->data, nullptr);
                else if (n->notifyId == PT_ROSTER_NOTIFY_SELECTION)
                    JoinUpdate(id);
                return 0;
            }
            if ((n->childCode == PT_JOIN_CHILD_ACCEPT || n->childCode == PT_JOIN_CHILD_DECLINE) &&
                n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                PtSelection selection = {};
                // The selection is read again at the moment of the click, so the answer goes to
                // the invitation selected now.
                FrameSendMsg(Child(id, PT_JOIN_CHILD_VIEW), PT_ROSTER_MSG_SELECTION, nullptr, &selection);
                // The buttons are enabled only on an incoming invitation; a stale click finds none.
                if (selection.valid && selection.memberType == MEMBER_TYPE_INVITE_IN && selection.id) {
                    if (n->childCode == PT_JOIN_CHILD_ACCEPT)
                        PartyCliAcceptInvite(selection.id);
                    else
                        PartyCliDeclineInvite(selection.id);
                }
                // Both buttons go off after either answer, so the same invitation can't be
                // answered twice by a quick second click. JoinUpdate turns them on again at the
                // next selection or leader change.
                FrameEnable(Child(id, PT_JOIN_CHILD_ACCEPT), false);
                FrameEnable(Child(id, PT_JOIN_CHILD_DECLINE), false);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Rect m = {0, 0, size->width, size->height};
            // The minimum width of 100 is also used when measuring. The buttons are placed first,
            // and the roster view then gets the rest of the rectangle.
            FrameMarginsParams p = {FrameMarginsParams::INPUT_WIDTH_MIN, 100, 0, 0, 0, 0, 0};
            for (const uint32_t code : {uint32_t(PT_JOIN_CHILD_DECLINE), uint32_t(PT_JOIN_CHILD_ACCEPT)})
                if (const HFrame button = Child(id, code); Shown(button))
                    FramePlaceInMargins(button, 0x103, &m, &p);
            FrameMarginsParams q = {};
            FramePlaceInMargins(Child(id, PT_JOIN_CHILD_VIEW), 0x60, &m, &q);
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            float height = FrameMeasure(Child(id, PT_JOIN_CHILD_VIEW), {m->width, 0}).y;
            for (const uint32_t code : {uint32_t(PT_JOIN_CHILD_DECLINE), uint32_t(PT_JOIN_CHILD_ACCEPT)})
                if (const HFrame button = Child(id, code); Shown(button))
                    height += FrameMeasure(button, {std::max(m->width, 100.0f), 0}).y;
            *m->result = {m->width, height};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtFormationProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptformation;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            OnPanelCreate(id, hdr.styles);
            return result;
        }
        case PT_FORMATION_MSG_PLACEMENT: {
            // The map is tested first, so 3 wins wherever parties aren't allowed; only then do
            // shown invitations decide between 4 and 2.
            if (!out)
                AssertFailed("placement", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = !PtUtilMapAllowsParty()                     ? 3
                                           : Shown(Child(id, PT_FORMATION_CHILD_JOIN)) ? 4
                                                                                       : 2;
            return 0;
        }
        case PT_FORMATION_MSG_FORWARD: {
            const auto* forward = static_cast<const PtForward*>(data);
            const HFrame bar = Child(id, PT_FORMATION_CHILD_BAR);
            // Without a bar nothing is forwarded and out stays as the caller left it, so the
            // caller should set it beforehand.
            if (!forward || !bar)
                return 0;
            // The window's number 90 for showing minions becomes the roster's 89; other message
            // numbers pass through unchanged.
            const uint32_t msg = forward->msgId == PT_FRAME_MSG_SHOW_MINIONS ? uint32_t(PT_ROSTER_MSG_MINIONS)
                                                                             : forward->msgId;
            return FrameSendMsg(Child(bar, PT_BAR_CHILD_VIEW), msg, forward->data, out);
        }
        case PT_FORMATION_MSG_BAR_HEIGHT:
            if (out) {
                // On a map without parties there is no bar, and the height reported is 0.
                const HFrame bar = Child(id, PT_FORMATION_CHILD_BAR);
                *static_cast<float*>(out) = bar ? FrameMeasure(bar, {0, 0}).y : 0.0f;
            }
            return 0;
        case UI_MSG_PARTY_READY:
        case UI_MSG_PARTY_READY_CHANGED:
        case UI_MSG_PARTY_LEADER_CHANGED:
            ModesCheck(id);
            return 0;
        case UI_MSG_PARTY_LOCK_CHANGED:
            // The lock message is also the cue to look at the search record again; the layout
            // follows because the search button may have come or gone.
            SearchVisibility(id);
            FrameRelayout(id);
            return 0;
        case FRAME_MSG_NOTIFY:
            OnPanelNotify(id, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            OnPanelSize(id, hdr.styles, static_cast<const FrameSizeMsg*>(data));
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = PanelMeasure(id, hdr.styles, m->width);
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}
