// The party window: one content child chosen by the map when the window is made (the roster view
// in explorable maps, the formation panel in outposts, the observer view while observing), its
// title and team colour, its size, and the target action that asks the player to confirm an
// invitation or a dismissal. Also the roster view, the outpost's basic formation content and the
// registration with the game view.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/Game/PartySearch/PartySearch.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// The game view opens the party context menu with the window's confirmation request as it comes.
static_assert(sizeof(PtConfirmRequest) == sizeof(GmPartyContextOptions));
// Equal size alone would not catch two fields swapped within the struct, so the offsets of the
// last text and of the first number after the texts are pinned as well.
static_assert(offsetof(PtConfirmRequest, cancelLabel) == offsetof(GmPartyContextOptions, cancelText));
static_assert(offsetof(PtConfirmRequest, kind) == offsetof(GmPartyContextOptions, values));

namespace ptframe {

constexpr TextId TEXT_TITLE = 1207;
constexpr TextId TEXT_TITLE_SIZE = 52068;
constexpr TextId TEXT_KICK_PLAYER = 79599;
constexpr TextId TEXT_KICK_HENCHMAN = 79600;
constexpr TextId TEXT_INVITE_PLAYER = 79597;
constexpr TextId TEXT_INVITE_HENCHMAN = 79598;
constexpr TextId TEXT_CONFIRM_ACT = 1209;
constexpr TextId TEXT_CONFIRM_INVITE = 68602;
constexpr TextId TEXT_CANCEL = 24;
constexpr uint32_t DIALOG_STYLE_GAME = 91;
constexpr uint32_t DIALOG_STYLE_OUTPOST = 88;
constexpr uint32_t DIALOG_STYLE_NO_PARTY = 64;
constexpr uint32_t TITLE_ALPHA = 190;
constexpr uint32_t KEY_ACTION_PARTY = 191;
// The two contents give the same numbers different meanings: 86 asks the formation for its
// placement but the observer view for the height of its roster part. A sender must therefore know
// which child it holds before it picks a message.
constexpr uint32_t FORMATION_MSG_PLACEMENT = 86;
constexpr uint32_t FORMATION_MSG_FORWARD = 87;
constexpr uint32_t FORMATION_MSG_ROSTER_PART = 88;
constexpr uint32_t OBSERVE_MSG_ROSTER_PART = 86;
constexpr uint32_t OBSERVE_MSG_SELECT = 87;
// These ids count only when they come from the observer child. The formation child also sends a 7,
// which OnNotify takes as a reason to resize, so the child code has to be checked first.
constexpr uint32_t NOTIFY_OBSERVED_PARTY = 7;
constexpr uint32_t NOTIFY_OBSERVE_SIZE = 9;

// Read when a window creates its content, so a later change affects new windows only. Either entry
// may be null: a null formation falls back to PtFormationBasicProc, and a null observe makes
// OnCreate choose by map even while observing.
PtContentProcs s_ptFrameContent;

FrameProc FormationProc() {
    return s_ptFrameContent.formation ? s_ptFrameContent.formation : PtFormationBasicProc;
}

// Carries a plain number in a message's pointer argument. The receiver has to read it as a value
// and must not dereference it.
void* Value(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

uint32_t Styles(HFrame frame) {
    return FrameTestStyles(frame, 0xFFFFFFFFu);
}

bool Mobile(HFrame frame) {
    return Styles(frame) & PT_STYLE_MOBILE;
}

// OnCreate makes just one of the three children, so the order of the search does not matter. The
// result is 0 until that child exists, and callers have to test for it.
HFrame Content(HFrame frame) {
    for (uint32_t code : {PT_FRAME_CHILD_ROSTER_VIEW, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVE})
        if (const HFrame child = FrameGetChild(frame, code))
            return child;
    return 0;
}

// Gives the dialog the primary colour of the party's number. Party 0, or a party without a number,
// sends colour 0 instead, which drops an earlier team colour. Without the dialog class nobody
// would understand the message, so such windows are left alone.
void PtFrameSetColor(HFrame frame, uint32_t partyId) {
    if (!FrameHasClass(frame, UiCtlDlgProc) || Mobile(frame))
        return;
    uint32_t color = 0;
    const uint32_t number = partyId ? MissionCliGetPartyNumber(partyId) : 0;
    if (number) {
        ConstColorGetPrimary(&color, number);
        // The table's own alpha byte is thrown away and the title's put in its place: 190 is 0xBE,
        // so a colour of 0xFF102030 becomes 0xBE102030.
        color = (color & 0x00FFFFFF) | TITLE_ALPHA << 24;
    }
    FrameSendMsg(frame, UI_CTL_DLG_MSG_SET_COLOR, Value(color), nullptr);
}

void RandomColor(HFrame frame) {
    if (!FrameHasClass(frame, UiCtlDlgProc))
        AssertFailed("FrameHasClass(frame, UiCtlDlgProc)", __FILE__, __LINE__);
    uint32_t color = 0;
    // The low three bits give 0 to 7 and the added one shifts that to 1 to 8, which keeps clear of
    // 0, the number PtFrameSetColor treats as having no colour.
    ConstColorGetPrimary(&color, (RandomUnsigned() & 7) + 1);
    FrameSendMsg(frame, UI_CTL_DLG_MSG_SET_COLOR, Value((color & 0x00FFFFFF) | TITLE_ALPHA << 24), nullptr);
}

// Leaves text null wherever no special title applies, so that one fallback below serves every such
// case. The text may point into the local buffer, which must stay alive until FrameSetTitle has
// run.
void PtFrameUpdateTitle(HFrame frame) {
    if (Mobile(frame))
        return;
    TArray<char16_t> title;
    const HFrame observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE);
    const char16_t* text = nullptr;
    // The observed party's id is kept in the observer child's user data, where OnNotify puts it.
    // Until a party has been reported it is 0 and the plain title is shown.
    if (observe) {
        if (const uint32_t party = FrameGetUserData(observe))
            text = PtUtilPartyDisplayName(party, &title);
    } else if (PtUtilMapAllowsParty() && FrameGetChild(frame, PT_FRAME_CHILD_FORMATION)) {
        // With three members and room for eight, the encoded title gets 3 as its first number and
        // 8 as its second.
        text = TextEncodeToBuffer(&title, TEXT_TITLE_SIZE, TEXT_PARAM_NUM1, PtUtilPartySize(0),
                                  TEXT_PARAM_NUM2, PtUtilMaxPartySize(), TEXT_PARAM_END);
    }
    if (!text)
        text = TextEncodeIdToBuffer(&title, TEXT_TITLE);
    FrameSetTitle(frame, text);
    // FrameEnumKeys is called once from a cursor of 0, so the hotkey text names the first key it
    // yields and ignores further bindings.
    uint32_t cursor = 0, key = 0;
    if (MissionCliGetMap() == MISSION_MAP_GAME && FrameEnumKeys(KEY_ACTION_PARTY, &cursor, &key))
        FrameSetHotkeyText(frame, ConstKeyGetName(key));
}

// A content change reported while the content is being laid out is measured before the rest of
// the content has taken its new state (a row grown by the add-hero list, measured beside buttons not
// yet laid out again): the window takes its size once more when that layout is done, within the
// same layout run.
void UpdateSize(HFrame frame, bool again = true) {
    // A mobile window does not set its own size; it only tells its owner that the wanted size has
    // changed.
    if (Mobile(frame)) {
        FrameNotify(frame, PT_FRAME_NOTIFY_SIZE, nullptr, nullptr);
        return;
    }
    const Vec2 def = PtFrameDefaultSize(frame);
    // The default size is stored as uint16_t, so it is rounded first, and clamped at 0 because
    // converting a negative float to an unsigned type is undefined.
    const Vec2 rounded = {std::round(def.x), std::round(def.y)};
    FrameSetDefSize(frame, uint16_t(std::max(0.0f, rounded.x)), uint16_t(std::max(0.0f, rounded.y)));
    Vec2 position, size, parent;
    uint32_t flags = 0;
    FrameGetGeometry(frame, &position, &size, &parent, &flags);
    // A window with no width yet has nothing to measure its content against, so only the default
    // size is set for it.
    if (size.x > 0) {
        // Whole units: a window half a unit taller puts its title's letters between pixel rows,
        // where they smear into the rows above them.
        const Vec2 measured = FrameMeasure(frame, {size.x, 0});
        // The default acts as a minimum on each axis. Content measured at 180.2 by 240.5 against a
        // default of 200 by 230 gives 200 by 241.
        FrameSetSize(
            frame, {std::max(std::ceil(measured.x), rounded.x), std::max(std::ceil(measured.y), rounded.y)});
        // The late pass comes back through FRAME_MSG_SIZE in PtFrameProc, which calls this with
        // again false. Asking for another pass from there would keep the layout running without
        // end.
        if (again)
            FrameRelayoutAfterQueue(frame);
    }
}

// Only raises the question; the answer returns as PT_FRAME_MSG_CONFIRMED and is carried out by
// Confirmed. The request points into buffers local to this call, so a receiver that needs the
// texts after the notification must copy them. Text 1 takes the place of a missing name.
void Confirm(HFrame frame, uint32_t kind, uint32_t type, uint32_t id, TextId question, CodedString name) {
    TArray<char16_t> questionText, confirmText, cancelText;
    PtConfirmRequest request = {
        TextEncodeToBuffer(&questionText, question, TEXT_PARAM_CODED1, name ? name : TextEncodeId(1),
                           TEXT_PARAM_END),
        TextEncodeIdToBuffer(&confirmText, kind == PT_CONFIRM_ACT ? TEXT_CONFIRM_ACT : TEXT_CONFIRM_INVITE),
        TextEncodeIdToBuffer(&cancelText, TEXT_CANCEL),
        kind,
        type,
        id,
    };
    FrameNotify(frame, PT_FRAME_NOTIFY_CONFIRM, &request, nullptr);
}

// The window does not keep the party id itself, so it asks the roster through the formation's
// forward message. The result stays 0 if there is no formation child or nobody fills in the
// answer.
uint32_t ShownParty(HFrame frame) {
    uint32_t party = 0;
    if (const HFrame formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION)) {
        PtForward forward = {PT_ROSTER_MSG_PARTY, nullptr};
        FrameSendMsg(formation, FORMATION_MSG_FORWARD, &forward, &party);
    }
    return party;
}

// Changes no party by itself: it either toggles the party search or asks for a confirmation. The
// search is toggled when there is no target, or when the target is neither a player nor a
// henchman.
void TargetAction(HFrame frame) {
    if (MissionCliGetMap() == MISSION_MAP_GAME || !PtUtilMapAllowsParty())
        return;
    const AgentId target = AvGetTarget();
    if (!target) {
        FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
        return;
    }
    const uint32_t party = ShownParty(frame);
    // Two kinds of id are in play. Membership and dismissal of a player go by player id, while an
    // invitation carries the target's agent id, because PtUtilCanInvite expects an agent both here
    // and in Confirmed.
    if (const uint32_t player = AvCharGetPlayerId(target)) {
        bool member = false;
        for (uint32_t i = 0; i < PartyCliGetMemberCount(party); ++i)
            if (const PartyClient::Player* one = PartyCliGetMember(party, i))
                member |= one->playerId == player;
        // The invitation branch hangs on membership, not on whether the member can be acted on. A
        // member who may not be dismissed therefore ends in silence rather than being invited
        // again.
        if (member) {
            if (PtUtilCanAct({MEMBER_TYPE_PLAYER, 1, player}))
                Confirm(frame, PT_CONFIRM_ACT, MEMBER_TYPE_PLAYER, player, TEXT_KICK_PLAYER,
                        CharCliPlayerGetName(player));
        } else if (PtUtilCanInvite(target, nullptr)) {
            Confirm(frame, PT_CONFIRM_INVITE, MEMBER_TYPE_PLAYER, target, TEXT_INVITE_PLAYER,
                    CharCliPlayerGetName(player));
        }
        return;
    }
    if (!PtUtilIsHenchmanAgent(target)) {
        FrameBroadcastMsg(UI_MSG_PARTY_SEARCH_TOGGLE, nullptr, nullptr);
        return;
    }
    // Henchmen are compared and dismissed by agent id, since the target has no player id at this
    // point.
    bool member = false;
    for (uint32_t i = 0; i < PartyCliGetHenchmanCount(party); ++i)
        if (const PartyClient::Henchman* one = PartyCliGetHenchman(party, i))
            member |= one->agentId == target;
    if (member) {
        if (PtUtilCanAct({MEMBER_TYPE_HENCHMAN, 1, target}))
            Confirm(frame, PT_CONFIRM_ACT, MEMBER_TYPE_HENCHMAN, target, TEXT_KICK_HENCHMAN,
                    CharCliAgentGetName(target));
    } else if (PtUtilCanInvite(target, nullptr)) {
        Confirm(frame, PT_CONFIRM_INVITE, MEMBER_TYPE_PLAYER, target, TEXT_INVITE_HENCHMAN,
                CharCliAgentGetName(target));
    }
}

// Everything is tested again here because the party or the target may have changed while the
// question was open. An answer that no longer applies is dropped without a message.
void Confirmed(const PtConfirmed* confirmed) {
    if (!confirmed || !confirmed->id)
        return;
    // An invitation reads only the id, which is an agent id; the member type matters for
    // PT_CONFIRM_ACT alone.
    if (confirmed->kind == PT_CONFIRM_INVITE) {
        uint32_t player = 0;
        if (!PtUtilCanInvite(confirmed->id, &player))
            return;
        // PtUtilCanInvite also reports the player behind the agent. A nonzero player is invited by
        // player id, and 0 means the agent itself is invited, as with a henchman.
        if (player)
            PartyCliInvitePlayer(player);
        else
            PartyCliInviteAgent(confirmed->id);
    } else if (confirmed->kind == PT_CONFIRM_ACT) {
        // Built just as in TargetAction, so the check made before the question and the one made
        // after it judge the same selection.
        const PtSelection selection = {confirmed->memberType, 1, confirmed->id};
        if (PtUtilCanAct(selection))
            PtUtilActOn(selection);
    }
}

// The order matters: the dialog class has to be in place before PtFrameSetColor, which does
// nothing without it, and the content child has to exist before the title and the measurement,
// which both look for it.
void OnCreate(HFrame frame) {
    const bool mobile = Mobile(frame);
    const uint32_t map = MissionCliGetMap();
    if (!mobile) {
        const uint32_t style = map == MISSION_MAP_GAME  ? DIALOG_STYLE_GAME
                               : PtUtilMapAllowsParty() ? DIALOG_STYLE_OUTPOST
                                                        : DIALOG_STYLE_NO_PARTY;
        FrameSubclass(frame, UiCtlDlgProc, style);
    }
    // Observing takes precedence over the map, so an observer in an explorable map gets the
    // observer view and not the roster view.
    if (MissionCliIsObserver() && s_ptFrameContent.observe) {
        FrameCreate(frame, 0x380, PT_FRAME_CHILD_OBSERVE, s_ptFrameContent.observe, nullptr, nullptr);
    } else if (map == MISSION_MAP_GAME) {
        // The parameter lives on the stack. PtRosterViewProc reads it while handling its create
        // message, within the FrameCreate call, and must not keep a pointer to it.
        PtRosterViewParam param = {mobile ? uint32_t(PT_STYLE_COMPACT) : 0, PtRosterProc, 0};
        FrameCreate(frame, 0x20380, PT_FRAME_CHILD_ROSTER_VIEW, PtRosterViewProc, &param, nullptr);
        const uint32_t own = PartyCliGetOwnPartyId();
        // An explorable map is entered with a party, so a missing id here is treated as a
        // programming error rather than as an empty roster.
        if (!own)
            AssertFailed("partyId", __FILE__, __LINE__);
        PtFrameSetColor(frame, own);
    } else {
        FrameCreate(frame, mobile ? 0x18380 : 0x380, PT_FRAME_CHILD_FORMATION, FormationProc(), nullptr,
                    nullptr);
    }
    PtFrameUpdateTitle(frame);
    FrameRegisterMsg(frame, UI_MSG_PARTY_RANDOM_COLOR);
    PtUtilRegisterSizeMessages(frame);
    // These windows start from a fixed width of 150 and take whatever height their content wants
    // at that width. The measurement comes back to PtFrameProc, which asserts that a content child
    // exists.
    if (mobile || (map == MISSION_MAP_OUTPOST && !PtUtilMapAllowsParty())) {
        FrameSetDefSize(frame, 150, 50);
        FrameSetSize(frame, FrameMeasure(frame, {150, 0}));
    }
    if (mobile)
        FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
}

void OnNotify(HFrame frame, const FrameNotifyData* n) {
    switch (n->childCode) {
        case PT_FRAME_CHILD_FORMATION:
            if (n->notifyId == 7 || n->notifyId == 8)
                UpdateSize(frame);
            break;
        case PT_FRAME_CHILD_OBSERVE:
            if (n->notifyId == NOTIFY_OBSERVED_PARTY) {
                // Missing data counts as party 0, which leads to colour 0 and the plain title.
                const uint32_t party = n->data ? *static_cast<const uint32_t*>(n->data) : 0;
                // Must be stored before the title is updated, because PtFrameUpdateTitle reads the
                // party from this user data.
                FrameSetUserData(n->childId, party);
                PtFrameSetColor(frame, party);
                PtFrameUpdateTitle(frame);
            } else if (n->notifyId == PT_FRAME_NOTIFY_OBSERVE) {
                // The out pointer is passed on too, so the owner's answer reaches the observer
                // view directly.
                FrameNotify(frame, PT_FRAME_NOTIFY_OBSERVE, n->data, n->out);
            } else if (n->notifyId == NOTIFY_OBSERVE_SIZE) {
                UpdateSize(frame);
            }
            break;
        case PT_FRAME_CHILD_ROSTER_VIEW:
            if (n->notifyId == PT_VIEW_NOTIFY_CONTENT) {
                // A content notification does not prove that anything changed, so the roster is
                // asked first. The value starts at 0 because the view leaves it untouched when it
                // has no page.
                uint32_t changed = 0;
                FrameSendMsg(n->childId, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
                if (changed)
                    UpdateSize(frame);
            }
            break;
        default:
            break;
    }
}

}  // namespace ptframe

using namespace ptframe;

// Allows the roster a fixed 100 units whatever its real height, and adds the full height of
// everything else. Content 260 high with a roster part of 180 gives 100 + 260 - 180 = 180. For the
// basic formation, which is all roster, the two measurements cancel out and leave 200 by 100. A
// window showing the roster view has neither child and gets 200 by 50.
Vec2 PtFrameDefaultSize(HFrame frame) {
    const HFrame formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION);
    const HFrame observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE);
    const HFrame content = formation ? formation : observe;
    if (!content)
        return {200, 50};
    float part = 0;
    FrameSendMsg(content, formation ? FORMATION_MSG_ROSTER_PART : OBSERVE_MSG_ROSTER_PART, nullptr, &part);
    return {200, 100 + FrameMeasure(content, {0, 0}).y - part};
}

// The struct is copied, so the caller may pass a local one. Null empties both entries and brings
// the fallbacks back for windows made later.
void PtFrameSetContentProcs(const PtContentProcs* procs) {
    s_ptFrameContent = procs ? *procs : PtContentProcs{};
}

uint32_t PtFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The default handling of creation runs first, so OnCreate can subclass the frame and
            // add children to it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            OnCreate(frame);
            return result;
        }
        // The window does not close itself. It asks its owner, who writes the verdict straight
        // into out, and the default handler is deliberately not reached.
        case FRAME_MSG_CLOSE:
            FrameNotify(frame, PT_FRAME_NOTIFY_CLOSE_QUERY, out, nullptr);
            return 0;
        case FRAME_MSG_MEASURE: {
            const HFrame content = Content(frame);
            if (!content)
                AssertFailed("childFrame", __FILE__, __LINE__);
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = FrameMeasure(content, {m->width, m->height});
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The content fills the whole client size, so the size it was measured at and the size
            // it gets come from the same numbers.
            if (const HFrame content = Content(frame))
                FrameSetRect(content, {0, 0}, {size->width, size->height});
            const uint32_t result = FrameDefProc(hdr, data, out);
            // True only in the extra pass that UpdateSize asked for. By now the content has its
            // new layout, so this measurement is the final one.
            if (FrameLayoutIsLate(frame))
                UpdateSize(frame, false);
            return result;
        }
        case FRAME_MSG_NOTIFY:
            OnNotify(frame, static_cast<const FrameNotifyData*>(data));
            return FrameDefProc(hdr, data, out);
        case PT_FRAME_MSG_TARGET_ACTION:
            TargetAction(frame);
            return 0;
        case PT_FRAME_MSG_CONFIRMED:
            Confirmed(static_cast<const PtConfirmed*>(data));
            return 0;
        // The formation knows its own placement and is asked for it. Without one the answer is
        // fixed: 1 for the observer view and 0 for the roster view.
        case PT_FRAME_MSG_PLACEMENT: {
            if (!out)
                AssertFailed("placement", __FILE__, __LINE__);
            auto* placement = static_cast<uint32_t*>(out);
            if (const HFrame formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION))
                FrameSendMsg(formation, FORMATION_MSG_PLACEMENT, nullptr, placement);
            else
                *placement = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE) ? 1 : 0;
            return 0;
        }
        case PT_FRAME_MSG_DEFAULT_SIZE:
            if (out)
                *static_cast<Vec2*>(out) = PtFrameDefaultSize(frame);
            return 0;
        case PT_FRAME_MSG_SHOW_MINIONS:
            // The roster view takes the roster's message directly. A formation has its roster one
            // level down, so the request is wrapped in a PtForward under the window's own message
            // id, which the basic formation translates.
            if (const HFrame view = FrameGetChild(frame, PT_FRAME_CHILD_ROSTER_VIEW)) {
                FrameSendMsg(view, PT_ROSTER_MSG_MINIONS, data, nullptr);
            } else if (const HFrame formation = FrameGetChild(frame, PT_FRAME_CHILD_FORMATION)) {
                PtForward forward = {PT_FRAME_MSG_SHOW_MINIONS, data};
                FrameSendMsg(formation, FORMATION_MSG_FORWARD, &forward, nullptr);
            }
            return 0;
        case PT_FRAME_MSG_OBSERVE:
            if (const HFrame observe = FrameGetChild(frame, PT_FRAME_CHILD_OBSERVE))
                FrameSendMsg(observe, OBSERVE_MSG_SELECT, data, nullptr);
            return 0;
        case UI_MSG_PARTY_RANDOM_COLOR:
            RandomColor(frame);
            return 0;
        default:
            if (PtUtilIsSizeMessage(hdr.msgId)) {
                // Every size message renews the size, but only one whose data starts with 0 renews
                // the title. Null data is accepted and just resizes.
                if (data && *static_cast<const uint32_t*>(data) == 0)
                    PtFrameUpdateTitle(frame);
                UpdateSize(frame);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
    }
}

// ---- The roster view ----

uint32_t PtRosterViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // Builds on the scrolling view's class, which supplies the page that CtlViewSetPage
            // and CtlViewGetPage work with below.
            create->baseProc = CtlViewProc;
            create->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // On creation data points to the parameter pointer, not to the parameter, hence the
            // extra dereference. Without a parameter the view stays without a page, and the cases
            // below allow for that.
            const auto* param =
                static_cast<const PtRosterViewParam*>(data ? *static_cast<void**>(data) : nullptr);
            if (param) {
                uint32_t party = param->partyId;
                CtlViewSetPage(hdr.frameId, param->innerStyle, param->itemProc, &party);
            }
            return result;
        }
        // The view holds no roster state, so these go unchanged to its page. Without a page out is
        // not written, which is why senders set their result beforehand.
        case PT_ROSTER_MSG_CHANGED:
        case PT_ROSTER_MSG_MINIONS:
        case PT_ROSTER_MSG_SELECTION:
        case PT_ROSTER_MSG_PARTY:
            if (const HFrame page = CtlViewGetPage(hdr.frameId))
                return FrameSendMsg(page, hdr.msgId, data, out);
            return 0;
        case FRAME_MSG_MEASURE: {
            // The view is as tall as its roster wants; the window decides how much of it shows.
            auto* m = static_cast<FrameMeasureMsg*>(data);
            const HFrame page = CtlViewGetPage(hdr.frameId);
            *m->result = page ? FrameMeasure(page, {m->width, 0}) : Vec2{m->width, 0};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// ---- The outpost's basic formation content ----

uint32_t PtFormationBasicProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Class messages are about the class and not about a created frame, so they leave before the
    // child lookup below.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_REGISTER ||
        hdr.msgId == FRAME_MSG_CLASS_UNREGISTER)
        return FrameDefProc(hdr, data, out);
    // While the frame is being created the roster does not exist yet. It can be missing later too,
    // so each case tests it before use.
    const HFrame roster = hdr.msgId == FRAME_MSG_CREATE ? 0 : FrameGetChild(hdr.frameId, 0);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            uint32_t party = 0;
            // Child code 0 is what the lookup above and the notification case below identify the
            // roster by, so the three must agree.
            FrameCreate(hdr.frameId, 0x300, 0, PtRosterProc, &party, nullptr);
            return result;
        }
        case FORMATION_MSG_PLACEMENT:
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            return 0;
        case FORMATION_MSG_FORWARD: {
            const auto* forward = static_cast<const PtForward*>(data);
            // Only the show-minions request has a different id at the window and at the roster.
            // Others, such as PT_ROSTER_MSG_PARTY from ShownParty, pass through as they are, and
            // the roster writes its answer into the sender's out.
            if (forward && roster)
                return FrameSendMsg(
                    roster,
                    forward->msgId == PT_FRAME_MSG_SHOW_MINIONS ? PT_ROSTER_MSG_MINIONS : forward->msgId,
                    forward->data, out);
            return 0;
        }
        case FORMATION_MSG_ROSTER_PART:
            // This content consists of nothing but the roster, so the roster part is its whole
            // height. PtFrameDefaultSize subtracts it again.
            if (out)
                *static_cast<float*>(out) = roster ? FrameMeasure(roster, {0, 0}).y : 0.0f;
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = roster ? FrameMeasure(roster, {m->width, 0}) : Vec2{m->width, 0};
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (roster)
                FrameSetRect(roster, {0, 0}, {size->width, size->height});
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // Repeated under the same id, so that the window receives them from its formation
            // child; it never hears from the roster directly.
            if (n->childCode == 0 &&
                (n->notifyId == PT_ROSTER_NOTIFY_HAS_ROWS || n->notifyId == PT_ROSTER_NOTIFY_SELECTION))
                FrameNotify(hdr.frameId, n->notifyId, n->data, n->out);
            return FrameDefProc(hdr, data, out);
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// ---- Registration ----

void PtApiRegister() {
    // From here on new windows get the full formation panel instead of the basic one, and the
    // observer view becomes available.
    const PtContentProcs content = {PtFormationProc, PtObserveProc};
    PtFrameSetContentProcs(&content);
    GmViewSetHudProc(98, PtObservedPartiesHudProc);
    GmViewSetPartyProc(PtFrameProc);
    GmViewSetPartyHostProc(PtFrameHostProc);
    GmViewSetDialogProc(PT_MINIONS_DIALOG, PtMinionsProc);
    GmViewSetDialogProc(GM_VOTE_DIALOG, VoteProc);
    GmViewSetDialogProc(GM_PARTY_CONTEXT_DIALOG, PartyContextMenuProc);
    GmViewSetDialogProc(GM_SELECT_MISSION_DIALOG, SelectMissionProc);
    const GmViewPartyMissionProcs mission = {PtMissionProc, PtRedirectProc};
    GmViewSetPartyMissionProcs(&mission);
    PtSearchApiRegister();
}

void PtApiUnregister() {
    // Undoes each registration made in PtApiRegister. Anything added there needs its counterpart
    // here, or the game view would go on holding a procedure that has been withdrawn.
    PtFrameSetContentProcs(nullptr);
    GmViewSetHudProc(98, nullptr);
    GmViewSetPartyProc(nullptr);
    GmViewSetPartyHostProc(nullptr);
    GmViewSetDialogProc(PT_MINIONS_DIALOG, nullptr);
    for (const uint32_t id : {GM_VOTE_DIALOG, GM_PARTY_CONTEXT_DIALOG, GM_SELECT_MISSION_DIALOG})
        GmViewSetDialogProc(id, nullptr);
    GmViewSetPartyMissionProcs(nullptr);
    PtSearchApiUnregister();
}
