// The party roster: one party's players (each with his heroes), henchmen, team agents and, in
// outposts, the own party's invitations, each a row in a list; one selection reported to the
// parent.
//
// The counts follow the rows that really exist: the party client may replace a party's members
// without telling (a party rebuilt on the server), so a removal that finds no row counts nothing,
// and an add for a row that is already there adds nothing.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace ptroster {

constexpr TextId TEXT_COMMANDED = 51862;
constexpr TextId TEXT_OTHERS = 56559;
constexpr uint32_t LIST_STYLE = 0x300;
constexpr uint32_t LIST_MSG_CLEAR = 86;
constexpr uint32_t LIST_MSG_REMOVE = 88;
constexpr uint32_t INFO_FLAG_MOBILE = 0x400;
constexpr uint32_t INFO_FLAGS_HIDDEN = 0x4100;
constexpr uint32_t ITEM_STYLE_INCOMING = 0x10000;
constexpr float NAME_INSET = 8.0f;
constexpr float GAP = 2.0f;

// Party messages and notifications from the rows end in the same few helpers: AddRow and RemoveRow
// say whether a row really came or went, Counted and Uncounted keep the counts in step with that,
// and Select and ClearSelection move the selection. The parent hears of a new selection, and of
// the first and the last counted row, by notification; the rest it asks for with the PT_ROSTER_MSG
// messages.
class CRoster : public CCtlInstance {
public:
    uint32_t m_partyId;
    // Set when rows come, go, fold or resize. AnswerChanged reads and clears it, so it means
    // changed since the last question.
    uint32_t m_changed;
    PtSelection m_selection;
    // Indexed by member type; the entries add up to m_totalCount. Team agents are in neither, as
    // AddTeamAgent does not call Counted.
    uint32_t m_count[PT_MEMBER_TYPES];
    uint32_t m_totalCount;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }
    // Such a roster creates no lists for players, henchmen or team agents, so AddRow and RemoveRow
    // find no list for them and do nothing.
    bool IncomingOnly() const { return Styles() & PT_STYLE_INCOMING_ONLY; }
    bool Mine(const void* data) const { return data && *static_cast<const uint32_t*>(data) == m_partyId; }

    void OnCreate(void* createParam) override {
        // Without a parameter the roster shows party 0, the own party, which is also the one that
        // can list invitations and minions.
        m_partyId = createParam ? *static_cast<const uint32_t*>(createParam) : 0;
        m_changed = 0;
        m_selection = {};
        std::fill(std::begin(m_count), std::end(m_count), 0);
        m_totalCount = 0;
        const uint32_t styles = Styles();
        if (!IncomingOnly()) {
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_CHILD_PLAYERS, CtlFrameListProc, nullptr, nullptr);
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_CHILD_HENCHMEN, CtlFrameListProc, nullptr, nullptr);
            PtCreateGroupHeader(m_frameId, PT_ROSTER_CHILD_COMMANDED_HEADER, TEXT_COMMANDED);
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_CHILD_COMMANDED, CtlFrameListProc, nullptr, nullptr);
            PtCreateGroupHeader(m_frameId, PT_ROSTER_CHILD_OTHERS_HEADER, TEXT_OTHERS);
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_CHILD_OTHERS, CtlFrameListProc, nullptr, nullptr);
        }
        if (styles & PT_STYLE_NAME_LINE) {
            const HFrame name =
                FrameCreate(m_frameId, 0x2300, PT_ROSTER_CHILD_NAME, CtlTextMlProc, nullptr, nullptr);
            TArray<char16_t> text;
            if (const char16_t* display = PtUtilPartyDisplayName(m_partyId, &text))
                CtlTextMlSetCodedText(name, display);
            if (styles & PT_STYLE_DIM_NAME)
                FrameSetOpacity(name, 0.7f);
        }
        // One roster lists one direction: received invitations with the incoming-only style, sent
        // ones otherwise, and it registers for that direction's add message alone. The removal
        // message is shared by both directions, and RemoveInvite tells them apart.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST && m_partyId == 0) {
            const bool incoming = IncomingOnly();
            FrameCreate(m_frameId, LIST_STYLE,
                        incoming ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT, CtlFrameListProc,
                        nullptr, nullptr);
            TArray<uint32_t> parties;
            if (incoming)
                PartyCliGetInvitesReceived(&parties);
            else
                PartyCliGetInvitesSent(&parties);
            for (uint32_t party : parties)
                AddInvite(party, incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT);
            FrameRegisterMsg(m_frameId, incoming ? UI_MSG_PARTY_INVITE_RECEIVED : UI_MSG_PARTY_INVITE_SENT);
            FrameRegisterMsg(m_frameId, UI_MSG_PARTY_INVITE_REMOVED);
            if (incoming) {
                // AddInvite has already selected the first invitation added; this settles on the
                // one the list itself holds first. With no invitations it does nothing.
                SelectNextInvite(0, false);
                return;
            }
        }
        if (IncomingOnly())
            return;
        for (uint32_t i = 0; i < PartyCliGetMemberCount(m_partyId); ++i) {
            const PartyClient::Player* player = PartyCliGetMember(m_partyId, i);
            if (!player)
                AssertFailed("addMsg.member", __FILE__, __LINE__);
            const PartyUiMember add = {m_partyId, player};
            AddPlayer(&add);
        }
        for (uint32_t i = 0; i < PartyCliGetHenchmanCount(m_partyId); ++i) {
            const PartyClient::Henchman* henchman = PartyCliGetHenchman(m_partyId, i);
            if (!henchman)
                AssertFailed("addMsg.henchman", __FILE__, __LINE__);
            const PartyUiMember add = {m_partyId, henchman};
            AddHenchman(&add);
        }
        for (uint32_t i = 0; i < PartyCliGetMinionCount(m_partyId); ++i) {
            const uint32_t* agent = PartyCliGetMinion(m_partyId, i);
            if (!agent)
                AssertFailed("addMsg.teamAgent", __FILE__, __LINE__);
            const PartyUiMember add = {m_partyId, agent};
            AddTeamAgent(&add);
        }
        // Heroes have no message here: they belong to their player's row, and a row's change of
        // size comes in through PT_ROW_NOTIFY_RESIZED.
        for (uint32_t id :
             {UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
              UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_MINION_ADDED,
              UI_MSG_PARTY_MINION_REMOVED})
            FrameRegisterMsg(m_frameId, id);
    }

    // ---- Counting ----
    void Counted(uint32_t type) {
        ++m_count[type];
        m_changed = 1;
        // The test sees the total before this row is added, so the parent is told once, on the
        // step from 0 to 1.
        if (m_totalCount++ == 0)
            FrameNotify(m_frameId, PT_ROSTER_NOTIFY_HAS_ROWS, PtValue(1), nullptr);
    }
    void Uncounted(uint32_t type, uint32_t count) {
        if (type >= PT_MEMBER_TYPES)
            AssertFailed("memberType < arrsize(m_count)", __FILE__, __LINE__);
        // The counts are unsigned, so taking away more than was counted would wrap to a huge
        // number; both checks come before either count is changed.
        if (m_count[type] < count)
            AssertFailed("m_count[memberType] >= count", __FILE__, __LINE__);
        if (m_totalCount < count)
            AssertFailed("m_totalCount >= count", __FILE__, __LINE__);
        m_count[type] -= count;
        m_totalCount -= count;
        m_changed = 1;
        // A count of 0 is allowed (ClearHenchmen in a party without any) and must not report an
        // emptying. When 3 of 5 rows go, the total is 2 and nothing is sent; when the last 2 go,
        // it is 0 and the parent is told.
        if (count && m_totalCount == 0)
            FrameNotify(m_frameId, PT_ROSTER_NOTIFY_HAS_ROWS, PtValue(0), nullptr);
    }
    // Returns the new row, or 0 when this roster has no such list, the code is already in it, or
    // the list gives no row. Callers count a row just when they get one, which keeps duplicates
    // out of the counts.
    HFrame AddRow(uint32_t listCode, uint32_t style, uint32_t code, FrameProc proc, void* param) {
        const HFrame list = Child(listCode);
        if (!list || CtlFrameListGetItemFrameId(list, code))
            return 0;
        const HFrame row = CtlFrameListAddItem(list, style, code, proc, param);
        // A row added while the roster is disabled must start disabled too, since OnEnable reaches
        // just the rows that exist at that moment.
        if (row)
            FrameEnable(row, FrameIsEnabled(m_frameId));
        return row;
    }
    // True when there was a row to remove; callers lower the counts on that alone.
    bool RemoveRow(uint32_t listCode, uint32_t code) {
        const HFrame list = Child(listCode);
        if (!list || !CtlFrameListGetItemFrameId(list, code))
            return false;
        FrameSendMsg(list, LIST_MSG_REMOVE, PtValue(code), nullptr);
        return true;
    }
    // Rows inherit the lower 16 style bits: 0x10300 is passed on as 0x0300. Higher bits stay
    // behind, among them the one that marks a party entry as incoming.
    uint32_t RowStyle() const { return Styles() & 0xFFFF; }

    // ---- Adding ----
    void AddPlayer(const PartyUiMember* msg) {
        if (!msg || msg->partyId != m_partyId)
            return;
        if (!msg->member)
            AssertFailed("msg.member", __FILE__, __LINE__);
        // The player id becomes the row's code, the value RemovePlayer and RowOf later find it by;
        // henchmen and team agents use the agent id, invitations the party id.
        const uint32_t player = static_cast<const PartyClient::Player*>(msg->member)->playerId;
        PartyUiMember param = *msg;
        if (AddRow(PT_ROSTER_CHILD_PLAYERS, RowStyle(), player, PtPlayerProc, &param))
            Counted(MEMBER_TYPE_PLAYER);
        FrameRelayout(m_frameId);
    }
    void AddHenchman(const PartyUiMember* msg) {
        if (!msg || msg->partyId != m_partyId || !msg->member)
            return;
        const AgentId agent = static_cast<const PartyClient::Henchman*>(msg->member)->agentId;
        PartyUiMember param = *msg;
        if (AddRow(PT_ROSTER_CHILD_HENCHMEN, RowStyle(), agent, PtHenchmanProc, &param))
            Counted(MEMBER_TYPE_HENCHMAN);
        FrameRelayout(m_frameId);
    }
    void AddInvite(uint32_t party, uint32_t type) {
        if (!party)
            AssertFailed("msg.partyId", __FILE__, __LINE__);
        const uint32_t listCode =
            type == MEMBER_TYPE_INVITE_IN ? PT_ROSTER_CHILD_INVITES_IN : PT_ROSTER_CHILD_INVITES_OUT;
        if (!Child(listCode))
            AssertFailed("listFrame", __FILE__, __LINE__);
        uint32_t param = party;
        const uint32_t style = type == MEMBER_TYPE_INVITE_IN ? ITEM_STYLE_INCOMING : 0;
        if (!AddRow(listCode, style, party, PtPartyEntry, &param))
            return;
        Counted(type);
        // The first incoming invitation is selected on arrival, also after the list had run empty:
        // when the count goes 1, 0, 1, the second 1 selects again.
        if (type == MEMBER_TYPE_INVITE_IN && m_count[MEMBER_TYPE_INVITE_IN] == 1)
            Select({MEMBER_TYPE_INVITE_IN, 1, party});
        FrameRelayout(m_frameId);
    }
    void AddTeamAgent(const PartyUiMember* msg) {
        if (!msg || msg->partyId != m_partyId || !msg->member)
            return;
        const AgentId agent = *static_cast<const uint32_t*>(msg->member);
        uint32_t flags = 0;
        if (!PtTeamAgentFlags(agent, &flags))
            return;
        // This filter comes before the choice of list, so it holds for commanded agents as well.
        if ((Styles() & PT_STYLE_MOBILE) && !(flags & INFO_FLAG_MOBILE))
            return;
        CharPetInfo pet = {};
        uint32_t listCode, headerCode;
        // The commander test comes before the flag test, so a commanded agent gets a row even when
        // a hidden bit is set. For the others one bit of the mask is enough: flags of 0x4000
        // against 0x4100 keep the agent out.
        if (CharCliCommanderGet(agent, &pet)) {
            listCode = PT_ROSTER_CHILD_COMMANDED;
            headerCode = PT_ROSTER_CHILD_COMMANDED_HEADER;
        } else if (flags & INFO_FLAGS_HIDDEN) {
            return;
        } else {
            listCode = PT_ROSTER_CHILD_OTHERS;
            headerCode = PT_ROSTER_CHILD_OTHERS_HEADER;
        }
        PartyUiMember param = *msg;
        if (!AddRow(listCode, RowStyle(), agent, PtTeamAgentProc, &param))
            return;
        // Team agents are left out of the counts, so m_changed is set by hand here and the parent
        // gets no word of a first row.
        FrameShow(Child(headerCode), true);
        m_changed = 1;
        FrameRelayout(m_frameId);
    }
    // Runs when a row in the others list reports a commander. The row is not moved but removed
    // there and created anew in the commanded list; an agent already listed as commanded, or
    // missing from the others, changes nothing.
    void MoveToCommanded(AgentId agent) {
        if (CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_COMMANDED), agent))
            return;
        if (!RemoveRow(PT_ROSTER_CHILD_OTHERS, agent))
            return;
        HideEmptyHeader(PT_ROSTER_CHILD_OTHERS, PT_ROSTER_CHILD_OTHERS_HEADER);
        const uint32_t record = agent;
        PartyUiMember param = {m_partyId, &record};
        if (AddRow(PT_ROSTER_CHILD_COMMANDED, RowStyle(), agent, PtTeamAgentProc, &param))
            FrameShow(Child(PT_ROSTER_CHILD_COMMANDED_HEADER), true);
        m_changed = 1;
        FrameRelayout(m_frameId);
    }
    // Called after a removal, when the list may have lost its last row; a new row shows the header
    // again.
    void HideEmptyHeader(uint32_t listCode, uint32_t headerCode) {
        if (PtListIsEmpty(Child(listCode)))
            FrameShow(Child(headerCode), false);
    }

    // ---- Removing ----
    void ClearSelectionIf(uint32_t type, uint32_t id) {
        // Ids of different member types can be equal, so both must match: henchman 7 leaving does
        // not touch a selection of player 7.
        if (!m_selection.valid || m_selection.memberType != type || m_selection.id != id)
            return;
        ClearSelection();
    }
    void RemovePlayer(const uint32_t* words) {
        if (!words || words[0] != m_partyId)
            return;
        const uint32_t player = words[1];
        ClearSelectionIf(MEMBER_TYPE_PLAYER, player);
        // A hero's selection id carries his owner in the upper 16 bits, so his selection goes with
        // the player: id 0x00050002 gives 5, and removing player 5 clears it.
        if (m_selection.valid && m_selection.memberType == MEMBER_TYPE_HERO &&
            (m_selection.id >> 16) == player)
            ClearSelection();
        if (RemoveRow(PT_ROSTER_CHILD_PLAYERS, player))
            Uncounted(MEMBER_TYPE_PLAYER, 1);
        FrameRelayout(m_frameId);
    }
    void RemoveHenchman(const uint32_t* words) {
        if (!words || words[0] != m_partyId)
            return;
        ClearSelectionIf(MEMBER_TYPE_HENCHMAN, words[1]);
        if (RemoveRow(PT_ROSTER_CHILD_HENCHMEN, words[1]))
            Uncounted(MEMBER_TYPE_HENCHMAN, 1);
        FrameRelayout(m_frameId);
    }
    void ClearHenchmen(const uint32_t* words) {
        if (!words || words[0] != m_partyId)
            return;
        CtlMsgSignal86(Child(PT_ROSTER_CHILD_HENCHMEN));
        // The emptied selection goes straight to the parent instead of through ClearSelection, so
        // no henchman row is told.
        if (m_selection.memberType == MEMBER_TYPE_HENCHMAN && m_selection.valid) {
            m_selection = {};
            FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION, &m_selection, nullptr);
        }
        Uncounted(MEMBER_TYPE_HENCHMAN, m_count[MEMBER_TYPE_HENCHMAN]);
        FrameRelayout(m_frameId);
    }
    void RemoveInvite(const uint32_t* words) {
        if (!words)
            return;
        // The second word gives the direction: 1 and 3 stand for an invitation sent, other values
        // for one received.
        const bool outgoing = words[1] == 1 || words[1] == 3;
        const uint32_t type = outgoing ? MEMBER_TYPE_INVITE_OUT : MEMBER_TYPE_INVITE_IN;
        const uint32_t listCode = outgoing ? PT_ROSTER_CHILD_INVITES_OUT : PT_ROSTER_CHILD_INVITES_IN;
        // A roster without that list (the formation bar's lists no incoming invitations) has no row.
        const HFrame list = Child(listCode);
        if (!list || !CtlFrameListGetItemFrameId(list, words[0]))
            return;
        // Must come before RemoveRow: for a received invitation SelectNextInvite finds the
        // neighbour from this row's place in the list, which is lost once the row is gone.
        ClearSelectionIf(type, words[0]);
        if (RemoveRow(listCode, words[0]))
            Uncounted(type, 1);
        FrameRelayout(m_frameId);
    }
    void RemoveTeamAgent(const uint32_t* words) {
        if (!words || words[0] != m_partyId)
            return;
        // The message does not say which list holds the agent, so the others are tried first and
        // the commanded list when no row was found there.
        if (RemoveRow(PT_ROSTER_CHILD_OTHERS, words[1]))
            HideEmptyHeader(PT_ROSTER_CHILD_OTHERS, PT_ROSTER_CHILD_OTHERS_HEADER);
        else if (RemoveRow(PT_ROSTER_CHILD_COMMANDED, words[1]))
            HideEmptyHeader(PT_ROSTER_CHILD_COMMANDED, PT_ROSTER_CHILD_COMMANDED_HEADER);
        m_changed = 1;
        FrameRelayout(m_frameId);
    }

    // ---- Selection ----
    HFrame RowOf(const PtSelection& selection) const {
        switch (selection.memberType) {
            case MEMBER_TYPE_HENCHMAN:
                return CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_HENCHMEN), selection.id);
            case MEMBER_TYPE_HERO:
                // A hero has no row of his own in these lists: his selection goes to his owner's
                // row, whose code is the upper half of the id.
                return CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_PLAYERS), selection.id >> 16);
            case MEMBER_TYPE_INVITE_IN:
                return CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_INVITES_IN), selection.id);
            case MEMBER_TYPE_INVITE_OUT:
                return CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_INVITES_OUT), selection.id);
            case MEMBER_TYPE_PLAYER:
                return CtlFrameListGetItemFrameId(Child(PT_ROSTER_CHILD_PLAYERS), selection.id);
            default:
                AssertFailed("No valid case for switch variable 'selection.memberType'", __FILE__, __LINE__);
        }
    }
    // A row that left with its selection has nothing to be told.
    void Tell(const PtSelection& selection) {
        if (const HFrame row = RowOf(selection))
            FrameSendMsg(row, PT_ROW_MSG_SELECT, const_cast<PtSelection*>(&selection), nullptr);
    }
    // The old row is released first, through a copy with valid set to 0, and then the new one is
    // told. The parent is notified last, when m_selection already holds the new value that a
    // question from it would read.
    void Select(const PtSelection& selection) {
        if (m_selection.valid) {
            PtSelection old = m_selection;
            old.valid = 0;
            Tell(old);
        }
        m_selection = selection;
        Tell(m_selection);
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION, &m_selection, nullptr);
    }
    void ClearSelection() {
        // While another incoming invitation is left, clearing moves the selection to it instead of
        // emptying it. Select then releases the old row and notifies the parent, so nothing
        // remains to be done here.
        if (m_selection.memberType == MEMBER_TYPE_INVITE_IN && m_selection.valid) {
            if (!IncomingOnly())
                AssertFailed("ROSTER_STYLE_INCOMING_INVITES_ONLY", __FILE__, __LINE__);
            if (SelectNextInvite(m_selection.id, true))
                return;
        }
        if (m_selection.valid) {
            PtSelection old = m_selection;
            old.valid = 0;
            Tell(old);
        }
        m_selection = {};
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION, &m_selection, nullptr);
    }
    // Selects the incoming invitation after current, else the one before it; without a current
    // one the first. False when there is none to select.
    bool SelectNextInvite(uint32_t current, bool hasCurrent) {
        const HFrame list = Child(PT_ROSTER_CHILD_INVITES_IN);
        if (!list)
            return false;
        uint32_t code = 0;
        HFrame next = 0;
        if (hasCurrent) {
            // With invitations 4, 7 and 9 in the list and 7 current this gives 9; with 9 current
            // nothing follows, so the one before, 7, is taken. With a single one both lookups fail
            // and ClearSelection empties the selection.
            next = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, current, &code);
            if (!next)
                next = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_BEFORE, current, &code);
        } else {
            next = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code);
        }
        if (!next)
            return false;
        Select({MEMBER_TYPE_INVITE_IN, 1, code});
        return true;
    }
    void OnRowSelect(const PtSelection* report) {
        if (!report)
            return;
        // A release counts just when it names the current selection, so a row that was replaced
        // cannot clear its successor. A report with valid set is taken in any case, even for the
        // row already selected.
        const bool names = report->memberType == m_selection.memberType && report->id == m_selection.id;
        if (!report->valid && !names)
            return;
        if (report->valid)
            Select(*report);
        else
            ClearSelection();
    }

    // ---- Notifications ----
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        const uint32_t code = n->childCode;
        if (code == PT_ROSTER_CHILD_OTHERS_HEADER || code == PT_ROSTER_CHILD_COMMANDED_HEADER) {
            // The header folds its list by visibility, shown when data is set. Height gives -1 for
            // a hidden list, so the new layout closes the space it took.
            if (n->notifyId == 7) {
                FrameShow(Child(code == PT_ROSTER_CHILD_OTHERS_HEADER ? PT_ROSTER_CHILD_OTHERS
                                                                      : PT_ROSTER_CHILD_COMMANDED),
                          n->data != nullptr);
                m_changed = 1;
                FrameRelayout(m_frameId);
            }
            return;
        }
        if (code == PT_ROSTER_CHILD_MINIONS) {
            if (n->notifyId == 7 || n->notifyId == 8)
                FrameNotify(m_frameId, n->notifyId, n->data, n->out);
            return;
        }
        if (code > PT_ROSTER_CHILD_INVITES_OUT || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        // What is left is a list passing on a notification from one of its rows: n->childCode
        // names the list, item->childCode the row, which for a team agent is the agent id.
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item->notifyId == PT_ROW_NOTIFY_SELECT)
            OnRowSelect(static_cast<const PtSelection*>(item->data));
        else if (item->notifyId == PT_ROW_NOTIFY_COMMANDER && code == PT_ROSTER_CHILD_OTHERS)
            MoveToCommanded(item->childCode);
        else if (item->notifyId == PT_ROW_NOTIFY_RESIZED) {
            m_changed = 1;
            FrameRelayout(n->childId);
            FrameRelayout(m_frameId);
            // A row that grows on its own (no party message with it) tells no window to resize:
            // the view around the roster measures it again and tells its window the content changed.
            for (HFrame around = FrameGetParent(m_frameId); around; around = FrameGetParent(around))
                if (FrameHasClass(around, CtlViewProc)) {
                    FrameRelayout(around);
                    break;
                }
        }
    }
    void OnEnable(void* data) override {
        const bool enabled = data != nullptr;
        if (enabled)
            FrameSetMouseFlags(m_frameId, 0x11, 0);
        else
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        for (uint32_t code = PT_ROSTER_CHILD_PLAYERS; code <= PT_ROSTER_CHILD_INVITES_OUT; ++code) {
            const HFrame list = Child(code);
            if (!list)
                continue;
            for (HFrame row = FrameGetRelative(list, 1, 0); row; row = FrameGetRelative(list, 5, row))
                FrameEnable(row, enabled);
        }
        if (const HFrame name = Child(PT_ROSTER_CHILD_NAME))
            FrameEnable(name, enabled);
    }

    // ---- Layout ----
    static constexpr uint32_t ORDER[] = {PT_ROSTER_CHILD_PLAYERS,    PT_ROSTER_CHILD_HENCHMEN,
                                         PT_ROSTER_CHILD_INVITES_IN, PT_ROSTER_CHILD_COMMANDED_HEADER,
                                         PT_ROSTER_CHILD_COMMANDED,  PT_ROSTER_CHILD_OTHERS_HEADER,
                                         PT_ROSTER_CHILD_OTHERS,     PT_ROSTER_CHILD_INVITES_OUT};
    float Height(HFrame child, float width) const {
        // -1 marks a child that is missing or hidden, as opposed to one shown with height 0, so
        // callers can leave out its gap as well.
        return child && FrameIsShown(child) ? FrameMeasure(child, {width, 0}).y : -1.0f;
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float width = size->width;
        // y grows upwards, so the children are stacked from the top edge down. At height 200 a
        // name 20 high goes to y 180 and top becomes 178; a first list 50 high then sits at 128.
        // The minions come last, below another gap.
        float top = size->height;
        const HFrame name = Child(PT_ROSTER_CHILD_NAME);
        const float nameHeight = Height(name, width - NAME_INSET);
        if (nameHeight >= 0) {
            FrameSetRect(name, {0, top - nameHeight}, {width - NAME_INSET, nameHeight});
            top -= nameHeight + GAP;
        }
        for (uint32_t code : ORDER) {
            const HFrame child = Child(code);
            const float height = Height(child, width);
            if (height < 0)
                continue;
            FrameSetRect(child, {0, top - height}, {width, height});
            top -= height;
        }
        const HFrame minions = Child(PT_ROSTER_CHILD_MINIONS);
        const float minionHeight = Height(minions, width);
        if (minionHeight >= 0)
            FrameSetRect(minions, {0, top - GAP - minionHeight}, {width, minionHeight});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // Adds up the same parts, widths and gaps as OnSize and must change together with it, or
        // the rows would not fit the height asked for. A name of 20, one list of 50 and minions of
        // 30 give 22 + 50 + 32 = 104.
        float height = 0;
        const float nameHeight = Height(Child(PT_ROSTER_CHILD_NAME), m->width - NAME_INSET);
        if (nameHeight >= 0)
            height += nameHeight + GAP;
        for (uint32_t code : ORDER)
            height += std::max(0.0f, Height(Child(code), m->width));
        const float minionHeight = Height(Child(PT_ROSTER_CHILD_MINIONS), m->width);
        if (minionHeight >= 0)
            height += GAP + minionHeight;
        *m->result = {m->width, height};
    }

    // ---- Messages ----
    void ShowMinions(bool on) {
        if (MissionCliGetMap() != MISSION_MAP_GAME || m_partyId != 0)
            return;
        const HFrame minions = Child(PT_ROSTER_CHILD_MINIONS);
        // Asking twice for the same state creates or destroys nothing, but still marks a change
        // and lays the roster out again.
        if (on && !minions) {
            uint32_t party = m_partyId;
            FrameCreate(m_frameId, 0x300, PT_ROSTER_CHILD_MINIONS, PtMinionRosterProc, &party, nullptr);
        } else if (!on && minions) {
            FrameDestroy(minions);
        }
        m_changed = 1;
        FrameRelayout(m_frameId);
    }
    void AnswerSelection(PtSelection* out) const {
        if (!out)
            AssertFailed("selection", __FILE__, __LINE__);
        // The minion roster keeps a selection of its own; a valid one there is answered in place
        // of m_selection, which stays as it is.
        if (const HFrame minions = Child(PT_ROSTER_CHILD_MINIONS)) {
            PtSelection theirs = {};
            FrameSendMsg(minions, PT_ROSTER_MSG_SELECTION, nullptr, &theirs);
            if (theirs.valid) {
                *out = theirs;
                return;
            }
        }
        *out = m_selection;
    }
    void AnswerChanged(uint32_t* out) {
        uint32_t changed = m_changed;
        if (const HFrame minions = Child(PT_ROSTER_CHILD_MINIONS)) {
            uint32_t theirs = 0;
            FrameSendMsg(minions, PT_ROSTER_MSG_CHANGED, nullptr, &theirs);
            changed |= theirs;
        }
        // Asking clears the mark, also when out is null, so a second question with no change in
        // between gets no mark from this roster's own rows.
        m_changed = 0;
        if (out)
            *out = changed;
    }
};

uint32_t RosterMsg(const FrameMsgHdr& hdr, CRoster* self, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        case PT_ROSTER_MSG_PARTY:
            if (out)
                *static_cast<uint32_t*>(out) = self->m_partyId;
            return 0;
        case PT_ROSTER_MSG_SELECTION:
            self->AnswerSelection(static_cast<PtSelection*>(out));
            return 0;
        case PT_ROSTER_MSG_CHANGED:
            self->AnswerChanged(static_cast<uint32_t*>(out));
            return 0;
        case PT_ROSTER_MSG_MINIONS:
            self->ShowMinions(data != nullptr);
            return 0;
        case UI_MSG_PARTY_PLAYER_ADDED:
            self->AddPlayer(static_cast<const PartyUiMember*>(data));
            return 0;
        case UI_MSG_PARTY_HENCHMAN_ADDED:
            self->AddHenchman(static_cast<const PartyUiMember*>(data));
            return 0;
        case UI_MSG_PARTY_MINION_ADDED:
            self->AddTeamAgent(static_cast<const PartyUiMember*>(data));
            return 0;
        case UI_MSG_PARTY_INVITE_RECEIVED:
        case UI_MSG_PARTY_INVITE_SENT:
            // An invitation of the own party itself has no row to stand for it.
            if (words && words[0])
                self->AddInvite(words[0], hdr.msgId == UI_MSG_PARTY_INVITE_RECEIVED ? MEMBER_TYPE_INVITE_IN
                                                                                    : MEMBER_TYPE_INVITE_OUT);
            return 0;
        case UI_MSG_PARTY_PLAYER_REMOVED:
            self->RemovePlayer(words);
            return 0;
        case UI_MSG_PARTY_HENCHMAN_REMOVED:
            self->RemoveHenchman(words);
            return 0;
        case UI_MSG_PARTY_HENCHMEN_CLEARED:
            self->ClearHenchmen(words);
            return 0;
        case UI_MSG_PARTY_INVITE_REMOVED:
            self->RemoveInvite(words);
            return 0;
        case UI_MSG_PARTY_MINION_REMOVED:
            self->RemoveTeamAgent(words);
            return 0;
        default:
            return UiCtlInstance<CRoster>(hdr, data, out);
    }
}

}  // namespace ptroster

uint32_t PtRosterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The create message, and those that come while the instance slot is empty, go to
    // UiCtlInstance, because RosterMsg uses self without a check.
    if (hdr.param && *hdr.param && hdr.msgId != FRAME_MSG_CREATE)
        return ptroster::RosterMsg(hdr, UiCtlInstanceGet<ptroster::CRoster>(hdr), data, out);
    return UiCtlInstance<ptroster::CRoster>(hdr, data, out);
}

bool PtRosterGetCounts(HFrame roster, PtRosterCounts* counts) {
    // The cast below is unchecked, so the frame must first be known to be a roster. When the
    // answer is false, counts is left untouched.
    if (!roster || !FrameHasClass(roster, PtRosterProc))
        return false;
    auto* self = static_cast<ptroster::CRoster*>(FrameGetClassInstance(roster, PtRosterProc));
    if (!self)
        return false;
    // The target array needs room for PT_MEMBER_TYPES values. Team agents are in neither figure,
    // so a total of 0 does not mean that the roster shows no rows.
    std::copy(std::begin(self->m_count), std::end(self->m_count), counts->count);
    counts->total = self->m_totalCount;
    return true;
}
