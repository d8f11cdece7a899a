// The roster page: the guild's tabard and one collapsible category per rank, each member a row
// with its presence, a tooltip and a menu of what the player's rank allows on that member.
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Guild/GuildInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

using namespace GuildUi;

namespace {

// Builds the roster as three nested layers of controls: a page, a list of rank categories, and
// member rows with a tooltip and a drop menu. Guild notifications reach the page, which resolves
// them to a member record or a slot and sends private messages down to the list; the list picks
// the category, and the category adds, updates or deletes the row. Rows and tips keep a slot
// number and look the record up again at each use, so a vanished record has to be tolerated
// everywhere. Selection travels the other way, from row to category to list. Timers refresh the
// elapsed times.
constexpr uint32_t s_rosterCategoryMsgs[] = {UI_MSG_GUILD_RANK_CHANGED, UI_MSG_GUILD_STATUS_CHANGED};

// Linear search over the client's members by the record's name field, which can differ from the
// displayName shown in the rows. A null or unknown name gives nullptr, and the page then drops the
// notification.
const GuildClient::Member* RosterMemberByName(const char16_t* name) {
    if (!name)
        return nullptr;
    uint32_t it = 0;
    while (const GuildClient::Member* member = GuildCliNextMember(&it))
        if (StrCmp(member->name, name, GUILD_MEMBER_NAME_CHARS) == 0)
            return member;
    return nullptr;
}

// Compares displayName, not name, with the player's name. While the client has no player name, or
// an empty one, no row counts as the player's own.
bool RosterIsOwn(const GuildClient::Member* member) {
    const char16_t* me = GuildCliGetPlayerName();
    return member && me && *me && StrCmp(member->displayName, me, GUILD_MEMBER_NAME_CHARS) == 0;
}

// Decides whether the invited and guest categories are kept on show even when they have no rows.
// An observer gets false at any rank.
bool RosterCanInvite() {
    return !MissionCliIsObserver() && GuildCliGetPlayerRank() >= 4;
}

// The date of a member or invitation as the clock text of its packed day and minute.
CodedString RosterDate(uint32_t packed) {
    return ConstTimeFormatClock(OsTimeFromPacked(packed), false);
}

// Orders categories by GuildCategoryOrder of their rank, which is the child code. Both orders
// become signed before the subtraction, so orders 2 and 5 give -3 instead of a huge unsigned
// value.
int32_t RosterCategorySort(HFrame a, HFrame b) {
    return int32_t(GuildCategoryOrder(FrameGetChildCode(a))) -
           int32_t(GuildCategoryOrder(FrameGetChildCode(b)));
}

// A row's child code is its slot, so the records are looked up afresh and the order follows their
// present state. The result is 1 when a belongs after b and 0 otherwise; a row without a record
// compares as 0 with everything.
int32_t RosterMemberSort(HFrame a, HFrame b) {
    const GuildClient::Member* x = GuildCliGetMember(FrameGetChildCode(a));
    const GuildClient::Member* y = GuildCliGetMember(FrameGetChildCode(b));
    if (!x || !y)
        return 0;
    const GuildMemberOrderKey kx = {x->displayName, x->presence, x->presenceMinutes, x->time};
    const GuildMemberOrderKey ky = {y->displayName, y->presence, y->presenceMinutes, y->time};
    return GuildMemberGoesAfter(kx, ky, TimeGetMs()) ? 1 : 0;
}

// ---- Member tooltip ----

class CGuildMemberTip : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The parameter points to a slot number, not to a record. Without it the tip falls back to
        // slot 0.
        m_slot = createParam ? *static_cast<const uint32_t*>(createParam) : 0;
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_MEMBER_UPDATED);
        Refresh();
        FrameSetTimer(m_frameId, 0, GUILD_TIP_TICK_SECONDS);
    }
    void OnTimer(void*) override {
        Refresh();
        FrameSetTimer(m_frameId, 0, GUILD_TIP_TICK_SECONDS);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        static constexpr uint32_t CODES[] = {0, 1, 2, 3, 4, 5};
        float top = size->height;
        for (uint32_t code : CODES) {
            const HFrame line = FrameGetChild(m_frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            const float h = FrameMeasure(line, {size->width, 0}).y + (code == 1 ? 8 : 0);
            top -= h;
            Place(line, {0, top}, {size->width, h});
        }
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        Vec2 size = {0, 0};
        for (uint32_t code = 0; code < 6; ++code) {
            const HFrame line = FrameGetChild(m_frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            const Vec2 want = FrameMeasureUnbounded(line);
            size.x = std::max(size.x, want.x);
            size.y += want.y + (code == 1 ? 8 : 0);
        }
        *msg->result = size;
    }
    // The message names a member while the tip holds a slot, so the names are compared through the
    // slot's current record. Updates of other members are ignored.
    void OnMemberUpdated(const GuildUiMemberUpdated* payload) {
        const GuildClient::Member* member = GuildCliGetMember(m_slot);
        if (member && payload && payload->name &&
            StrCmp(member->name, payload->name, GUILD_MEMBER_NAME_CHARS) == 0) {
            Refresh();
            FrameSetTimer(m_frameId, 0, GUILD_TIP_TICK_SECONDS);
        }
    }

private:
    // Returns the line's frame, creating it when missing. Code 0, the name line, gets its own
    // flags and text procedure.
    HFrame Line(uint32_t code) {
        HFrame line = FrameGetChild(m_frameId, code);
        if (!line)
            line = FrameCreate(m_frameId, code == 0 ? 0x300 : 0, code,
                               code == 0 ? UiCtlTextProc : CtlTextProc, nullptr, nullptr);
        return line;
    }
    // A null text hides the line but keeps its frame, so a later refresh can show it again.
    void Show(uint32_t code, const char16_t* coded) {
        const HFrame line = Line(code);
        FrameShow(line, coded != nullptr);
        if (coded)
            SetText(line, coded);
    }
    // Rebuilds the lines from the current record and then asks for a new layout, since lines may
    // have appeared, vanished or changed width. If the record is gone, the last text stays as it
    // was.
    void Refresh() {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (!m)
            return;
        TArray<char16_t> t0, t1, t2, t3, t4, t5, presence;
        Show(0, TextWithName(&t0, 8, m->displayName));
        // The second name is shown just when it differs from displayName; otherwise the line would
        // repeat the one above it.
        Show(1, StrCmp(m->name, m->displayName, GUILD_MEMBER_NAME_CHARS) ? TextWithName(&t1, 559, m->name)
                                                                         : nullptr);
        Show(2, TextEncodeToBuffer(&t2, m->rank <= 2 ? 553 : 554, TEXT_PARAM_CODED1, RosterDate(m->joinDate),
                                   TEXT_PARAM_END));
        Show(3, TextWithName(&t3, 555, m->name3));
        const bool full = m->rank >= 3;
        // The status message is the server's coded text: shown only when it validates.
        if (full && m->text[0] && TextValidateCoded(m->text)) {
            t4.Clear();
            Show(4, TextAppendCodedToBuffer(&t4, m->text));
        } else {
            Show(4, nullptr);
        }
        if (full) {
            TextEncodeIdToBuffer(&presence, GuildMemberPresenceText(m->presence));
            // With recorded minutes the line combines the presence text with the elapsed time,
            // recomputed from the current clock. With zero minutes it carries the presence text
            // alone.
            if (m->presenceMinutes)
                TextEncodeToBuffer(&t5, 38395, TEXT_PARAM_CODED1, presence.Ptr(), TEXT_PARAM_CODED2,
                                   ConstTimeFormatElapsed(
                                       GuildMemberElapsedSeconds(m->presenceMinutes, m->time, TimeGetMs())),
                                   TEXT_PARAM_END);
            else
                TextEncodeToBuffer(&t5, 557, TEXT_PARAM_CODED1, presence.Ptr(), TEXT_PARAM_END);
            Show(5, t5.Ptr());
        } else {
            Show(5, nullptr);
        }
        FrameRelayout(m_frameId);
    }

    uint32_t m_slot = 0;
};

// ---- Member row ----

class CGuildMember : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* member = static_cast<const GuildClient::Member*>(createParam);
        m_slot = member ? member->slot : 0;
        UiCtlDropMenuCreateParam menu = {GuildMemberMenuButtonProc, nullptr};
        FrameCreate(m_frameId, 0x300, GUILD_MEMBER_MENU, UiCtlDropMenuProc, &menu, nullptr);
        FrameCreate(m_frameId, 0x80300, GUILD_MEMBER_NAME, CtlTextProc, nullptr, nullptr);
        // Invited members get no status child, so OnSize and Status both have to cope with its
        // absence.
        if (member && member->rank != GUILD_RANK_INVITED)
            FrameCreate(m_frameId, 0x80300, GUILD_MEMBER_STATUS, CtlTextProc, nullptr, nullptr);
        // The tooltip receives the slot by address and size, in the form CGuildMemberTip::OnCreate
        // reads it.
        const uint32_t slot = m_slot;
        FrameSetTooltip(m_frameId, 0, GuildMemberTipProc, &slot, sizeof(slot));
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK_CHANGED);
        Set(member);
    }
    void OnGetClientRect(void* data) override { *static_cast<FrameInsets*>(data) = {0, 1, 0, 1}; }
    // Reacts to button 0. Each such click asks the list for selection, and a double click on an
    // online member also broadcasts the name through SelectPlayer.
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
        if ((mouse->flags & FRAME_MOUSE_EVENT_DOUBLE) && Online())
            SelectPlayer();
    }
    // Picks the tooltip's placement anew whenever the row moves, depending on the half of the
    // screen its centre lies in. A row from x 900 to 1100 on a screen 1600 wide has its centre at
    // 1000, beyond 800, and so counts as right.
    void OnMove(void* data) override {
        (void)data;
        const Rect rect = FrameGetFrameRect(m_frameId);
        const bool right = (rect.x0 + rect.x1) / 2 > FrameGetScreenRect().x / 2;
        FrameSetTooltipPlacement(m_frameId, right ? 3 : 5, right ? 12 : 10, {0, 0});
    }
    // Connects the menu and the confirmation to their steps: opening fills the menu, choosing sets
    // m_pending and asks, yes carries the pending action out, and no forgets it. An opened notice
    // that carries data does not fill the menu.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_MEMBER_MENU && n->notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED && !n->data)
            FillMenu(n->childId);
        else if (n->childCode == GUILD_MEMBER_MENU && n->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Choose(Value(n->data));
        else if (n->childCode == GUILD_MEMBER_CONFIRM && n->notifyId == GUILD_CONFIRM_YES)
            Confirmed();
        else if (n->childCode == GUILD_MEMBER_CONFIRM && n->notifyId == GUILD_CONFIRM_NO)
            m_pending = 0;
    }
    // The button keeps a fixed width of 32, the status takes up to 100 and the name gets the rest.
    // For a row of 300 by 20 the button sits at y 2, the name runs from 34 to 192 and the status
    // from 200 to 300. In a row 80 wide the status shrinks to 38 and the name to 0; the clamps
    // keep widths from going negative.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const HFrame menu = FrameGetChild(m_frameId, GUILD_MEMBER_MENU);
        const Vec2 mb = {32, std::min(16.0f, size->height)};
        Place(menu, {0, (size->height - mb.y) / 2}, mb);
        const HFrame status = FrameGetChild(m_frameId, GUILD_MEMBER_STATUS);
        const float sw = status ? std::min(100.0f, std::max(0.0f, size->width - mb.x - 10)) : 0;
        const float nx = mb.x + 2;
        Place(FrameGetChild(m_frameId, GUILD_MEMBER_NAME), {nx, 0},
              {std::max(0.0f, size->width - nx - sw - (status ? 8 : 0)), size->height});
        if (status)
            Place(status, {size->width - sw, 0}, {sw, size->height});
    }
    // The height follows the name's text but never falls below 16, the full height of the menu
    // button.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float h = FrameMeasureUnbounded(FrameGetChild(m_frameId, GUILD_MEMBER_NAME)).y;
        *msg->result = {msg->width, std::max(h, 16.0f)};
    }

    // Takes the record, names the row and refreshes everything that follows from it.
    void Set(const GuildClient::Member* member) {
        if (!member)
            return;
        m_slot = member->slot;
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, member->displayName, TEXT_PARAM_END);
        SetText(FrameGetChild(m_frameId, GUILD_MEMBER_NAME), coded.Ptr());
        // Both calls read the record through m_slot, so m_slot has to be set before them. The
        // status is forced because the record may have changed in ways the change test does not
        // look at.
        UpdateMenuEnabled();
        Status(true);
    }
    // Redraws name colour and status when forced or when the visible state has changed. The tick
    // calls it unforced.
    void Status(bool force) {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (!m)
            return;
        const TimeSplit split = GuildMemberElapsed(m->presenceMinutes, m->time, TimeGetMs());
        // For an offline member the elapsed time counts as changed when its displayed unit or
        // count differs, so a tick within the same minute, hour or other unit step costs no text
        // update. For an online member just a different presence matters.
        const bool changed =
            m->presence != m_presence ||
            (m->presence == 0 && (split.unit != m_elapsed.unit || split.count != m_elapsed.count));
        if (!force && !changed)
            return;
        m_presence = m->presence;
        m_elapsed = split;
        const HFrame status = FrameGetChild(m_frameId, GUILD_MEMBER_STATUS);
        const uint32_t color = m->presence ? GUILD_COLOR_ONLINE : GUILD_COLOR_OFFLINE;
        SetColor(FrameGetChild(m_frameId, GUILD_MEMBER_NAME), color);
        // The name's colour is already set here, so a row without a status child still shows
        // whether the member is online.
        if (!status)
            return;
        SetColor(status, color);
        TArray<char16_t> coded;
        // Three cases: a present member shows the presence text, an absent one with recorded
        // minutes shows the elapsed time, and an absent one with zero minutes shows text 493.
        if (m->presence || !m->presenceMinutes)
            SetText(status,
                    TextEncodeIdToBuffer(&coded, m->presence ? GuildMemberPresenceText(m->presence) : 493));
        else
            SetText(status, ConstTimeFormatElapsedDesc(split));
    }
    // The result depends on the player's rank as well as on the member, so it is recomputed both
    // when the record is set and when the rank-changed message arrives. A missing record disables
    // the menu.
    void UpdateMenuEnabled() {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (const HFrame menu = FrameGetChild(m_frameId, GUILD_MEMBER_MENU))
            FrameEnable(menu, m && GuildMemberMenuEnabled(m->presence != 0, GuildCliGetPlayerRank(), m->rank,
                                                          RosterIsOwn(m)));
    }
    uint32_t Presence() const { return m_presence; }
    uint32_t Slot() const { return m_slot; }
    uint32_t Pending() const { return m_pending; }

private:
    bool Online() const {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        return m && m->presence != 0;
    }
    void SelectPlayer() {
        if (const GuildClient::Member* m = GuildCliGetMember(m_slot))
            FrameBroadcastMsg(UI_MSG_PLAYER_NAME_SELECT, m->displayName, nullptr);
    }
    // Builds the entries when the menu opens, so they reflect ranks, presence and alliance at that
    // moment. GuildMemberMenu decides what is offered; this method turns its entries into menu
    // messages.
    void FillMenu(HFrame menu) {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (!m)
            return;
        // Counts alliance entries other than the player's own guild. The alliance flag below needs
        // both that guild as leader and at least one other guild, so leading an alliance with no
        // other entry leaves it false.
        uint32_t others = 0;
        for (const GuildClient::AllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
             e = GuildCliNextAllianceEntry(e))
            others += e->guildId != GuildCliGetOwnGuildId();
        const GuildMenuInput in = {RosterIsOwn(m),
                                   GuildCliGetPlayerRank(),
                                   m->rank,
                                   m->presence != 0,
                                   GuildCliGetAllianceLeader() == GuildCliGetOwnGuildId() && others > 0,
                                   GuildCliGetOfficerCount()};
        GuildMenuEntry entries[GUILD_MENU_ENTRIES_MAX];
        const uint32_t count = GuildMemberMenu(in, entries);
        const char16_t* own = GuildCliGetGuildName(0);
        for (uint32_t i = 0; i < count; ++i) {
            // A separator goes between two neighbours of different sections and never before the
            // first entry. Sections 1, 1, 2 give one separator, ahead of the third entry.
            if (i && entries[i].section != entries[i - 1].section)
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
            TArray<char16_t> coded;
            // On the player's own row the texts that take a name are given the guild's name; on
            // other rows they get the member's display name.
            const char16_t* name = in.ownRow ? own : m->displayName;
            if (entries[i].nameParam)
                TextEncodeToBuffer(&coded, entries[i].textId, TEXT_PARAM_LITERAL1, name ? name : u"",
                                   TEXT_PARAM_END);
            else
                TextEncodeIdToBuffer(&coded, entries[i].textId);
            // The entry carries the code that comes back in the chosen notification and reaches
            // Choose.
            UiCtlDropMenuEntry entry = {nullptr, entries[i].code, nullptr, nullptr, coded.Ptr()};
            FrameSendMsg(menu,
                         entries[i].enabled ? UI_CTL_DROP_MENU_MSG_ADD : UI_CTL_DROP_MENU_MSG_ADD_DISABLED,
                         &entry, nullptr);
        }
    }
    // Chat acts at once and needs no confirmation. Other codes that have a confirmation text
    // become pending and open the question; a code without one does nothing.
    void Choose(uint32_t code) {
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (!m)
            return;
        if (code == GUILD_MENU_CHAT) {
            // Presence is tested again because the member may have gone offline while the menu was
            // open.
            if (m->presence)
                SelectPlayer();
            return;
        }
        bool nameParam = false;
        const uint32_t text = GuildMenuConfirmText(code, &nameParam);
        if (text == GUILD_TEXT_NONE)
            return;
        m_pending = code;
        // A second confirmation replaces the open one.
        if (const HFrame old = FrameGetChild(m_frameId, GUILD_MEMBER_CONFIRM))
            FrameDestroy(old);
        TArray<char16_t> coded;
        MakeConfirm(
            m_frameId, 0x294030, GUILD_MEMBER_CONFIRM,
            nameParam ? TextWithName(&coded, text, m->displayName) : TextEncodeIdToBuffer(&coded, text));
    }
    // Starts the pending transaction. The code is taken and cleared first, so a second yes finds 0
    // and starts nothing. The record is looked up again, since the member can vanish while the
    // question is open.
    void Confirmed() {
        const uint32_t code = m_pending;
        m_pending = 0;
        const GuildClient::Member* m = GuildCliGetMember(m_slot);
        if (!code || !m)
            return;
        char16_t name[GUILD_MEMBER_NAME_CHARS];
        // The transaction gets name, the field used for lookups, rather than the displayName seen
        // in the row. It works on a local copy instead of pointing into the client's record.
        StrCopy(name, m->name, GUILD_MEMBER_NAME_CHARS);
        // Disbanding and leaving concern the player's guild as a whole, so they pass the guild's
        // name and no member.
        if (code == TRANSACTION_DISBAND || code == TRANSACTION_LEAVE)
            GuildTransactionStart(code, 0, GuildCliGetGuildName(0));
        else
            GuildTransactionStart(code, reinterpret_cast<uintptr_t>(name), name);
    }

    // Key of the member record, used for each lookup; the record pointer itself is not kept.
    uint32_t m_slot = 0;
    // Presence last displayed, with ~0 meaning that nothing has been displayed yet. The category
    // treats ~0 as not online.
    uint32_t m_presence = ~0u;
    // Elapsed time last displayed for an offline member, kept in the split form so that it can be
    // compared as shown.
    TimeSplit m_elapsed = {~0u, ~0u};
    // Action waiting for its confirmation, 0 when there is none.
    uint32_t m_pending = 0;
};

// Gives the row's instance, through which the category reaches methods that have no message of
// their own.
CGuildMember* RosterRow(HFrame row) {
    return InstanceOf<CGuildMember>(row, GuildMemberProc);
}

// ---- Category of one rank ----

class CGuildMemberCategory : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_rank = Value(createParam);
        TArray<char16_t> title;
        TextEncodeIdToBuffer(&title, GuildRankTitle(m_rank));
        const HFrame header = FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                                          const_cast<char16_t*>(title.Ptr()), nullptr);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, AsData(1), nullptr);
        const HFrame list =
            FrameCreate(m_frameId, 0x200, GUILD_CATEGORY_LIST, CtlFrameListSelectProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, ~0u);
        // Message 100 gives the list its comparison function, here before any row is added.
        FrameSendMsg(list, 100, reinterpret_cast<void*>(&RosterMemberSort), nullptr);
        RefreshHeader();
        RefreshNoteAndEditor();
        // Just these two categories have a note or editor that depends on rank and guild status.
        // Member rows register for rank changes themselves.
        if (m_rank == GUILD_RANK_INVITED || m_rank == GUILD_RANK_GUEST)
            for (uint32_t msg : s_rosterCategoryMsgs)
                FrameRegisterMsg(m_frameId, msg);
        // The collapsed state is one bit per rank in the guild context, so rank 3 is bit value 8.
        // It is applied last, when the note and editor already exist and can be hidden with the
        // list.
        if (GuildContextExists() && (GuildContextGet()->collapsedMembers & (1u << m_rank))) {
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, AsData(0), nullptr);
            ShowBody(false);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_CATEGORY_HEADER && n->notifyId == 7) {
            // Without a guild context a null mask is passed, as there is nowhere to remember the
            // state.
            CategoryToggle(m_frameId, GuildContextExists() ? &GuildContextGet()->collapsedMembers : nullptr,
                           1u << m_rank, Value(n->data) != 0);
        } else if (n->childCode == GUILD_CATEGORY_LIST && (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED ||
                                                           n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)) {
            // Passes the list's selection changes on under the category's own codes, with the
            // row's slot as data, so that the outer list can keep one selection across categories.
            FrameNotify(m_frameId,
                        n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ? CATEGORY_NOTIFY_SELECTED
                                                                     : CATEGORY_NOTIFY_CLEARED,
                        n->data, nullptr);
        }
    }
    void OnSize(void* data) override { CategorySize(m_frameId, *static_cast<const FrameSizeMsg*>(data)); }
    void OnMeasure(void* data) override { CategoryMeasure(m_frameId, static_cast<FrameMeasureMsg*>(data)); }

    HFrame List() const { return FrameGetChild(m_frameId, GUILD_CATEGORY_LIST); }
    HFrame Row(uint32_t slot) const { return CtlFrameListGetItemFrameId(List(), slot); }
    // A slot that already has a row is ignored, which keeps the totals from counting it twice.
    // During the bulk fill header is false, and one later Headers call refreshes the texts.
    void AddRow(const GuildClient::Member* member, bool header) {
        if (Row(member->slot))
            return;
        CtlFrameListAddItem(List(), 0, member->slot, GuildMemberProc,
                            const_cast<GuildClient::Member*>(member));
        ++m_total;
        m_online += member->presence != 0;
        if (header)
            RefreshHeader();
    }
    // Returns false when the slot is not in this category, which the outer list uses to go on
    // searching.
    bool RemoveRow(uint32_t slot) {
        const HFrame row = Row(slot);
        if (!row)
            return false;
        // Read before the row is deleted, because the instance goes with it. The remembered
        // presence is used instead of the record, which may already be gone when a removal
        // arrives.
        const uint32_t presence = RosterRow(row)->Presence();
        FrameSendMsg(List(), 88, AsData(slot), nullptr);
        // The guards keep the unsigned counters from wrapping below zero.
        if (m_total)
            --m_total;
        if (presence && presence != ~0u && m_online)
            --m_online;
        RefreshHeader();
        return true;
    }
    // Updates a row in place and returns false when this category does not hold the slot. The old
    // presence is read before Set overwrites it; a member coming online turns 4 of 10 into 5 of
    // 10, and one whose presence stays nonzero leaves the count alone.
    bool UpdateRow(const GuildClient::Member* member) {
        const HFrame row = Row(member->slot);
        if (!row)
            return false;
        auto* instance = RosterRow(row);
        const bool wasOnline = instance->Presence() != 0 && instance->Presence() != ~0u;
        instance->Set(member);
        FrameSendMsg(List(), 97, AsData(member->slot), nullptr);
        const bool online = member->presence != 0;
        if (online && !wasOnline)
            ++m_online;
        else if (!online && wasOnline && m_online)
            --m_online;
        m_online = std::min(m_online, m_total);
        RefreshHeader();
        return true;
    }
    // Lets each row bring its elapsed time up to date; rows whose visible state is the same do
    // nothing.
    void Tick() {
        for (HFrame row = FrameGetRelative(List(), 1, 0); row; row = FrameGetRelative(List(), 5, row))
            RosterRow(row)->Status(false);
        FrameSendMsg(List(), 96, nullptr, nullptr);
    }
    void RefreshRowsMenus() {
        for (HFrame row = FrameGetRelative(List(), 1, 0); row; row = FrameGetRelative(List(), 5, row))
            RosterRow(row)->UpdateMenuEnabled();
    }
    bool Empty() const { return FrameGetRelative(List(), 1, 0) == 0; }
    void RefreshHeader() {
        // GuildMemberHeader decides how many numbers this rank's header carries: with 0 the plain
        // title is used, with 1 a text with one number, and otherwise one with two.
        const GuildHeaderText h = GuildMemberHeader(m_rank, m_online, m_total);
        TArray<char16_t> title, coded;
        TextEncodeIdToBuffer(&title, h.title);
        if (h.count == 0)
            coded.Assign(title.Ptr(), title.Count());
        else if (h.count == 1)
            TextEncodeToBuffer(&coded, h.textId, TEXT_PARAM_CODED1, title.Ptr(), TEXT_PARAM_NUM1,
                               h.numbers[0], TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&coded, h.textId, TEXT_PARAM_CODED1, title.Ptr(), TEXT_PARAM_NUM1,
                               h.numbers[0], TEXT_PARAM_NUM2, h.numbers[1], TEXT_PARAM_END);
        FrameSendMsg(FrameGetChild(m_frameId, GUILD_CATEGORY_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     const_cast<char16_t*>(coded.Ptr()), nullptr);
    }
    // Derives note and editor from the player's rank, the guild status and observer mode, and
    // creates or destroys the two frames to match. It can run any number of times, as it starts
    // from the children that exist. Ranks other than invited and guest end with neither.
    void RefreshNoteAndEditor() {
        const uint32_t rank = GuildCliGetPlayerRank();
        const uint32_t status = GuildCliGetGuildStatus(0);
        const bool observer = MissionCliIsObserver();
        uint32_t note = 0, editorKind = ~0u;
        if (m_rank == GUILD_RANK_INVITED) {
            note = rank < 4 ? 36693 : 516;
            if (rank > 3)
                editorKind = GUILD_INVITE_MEMBER;
        } else if (m_rank == GUILD_RANK_GUEST) {
            // Guests need rank 4 or higher and a status of at least 40. Rank 3 gives note 36694,
            // rank 4 at status 39 gives 36695, both without an editor; rank 4 at status 40 gives
            // 515 with the editor.
            note = rank <= 3 ? 36694 : status < 40 ? 36695 : 515;
            if (rank >= 4 && status > 39)
                editorKind = GUILD_INVITE_GUEST;
        }
        // New frames have to follow the collapsed bit, or they would appear under a closed header.
        const bool open = !GuildContextExists() || !(GuildContextGet()->collapsedMembers & (1u << m_rank));
        HFrame noteFrame = FrameGetChild(m_frameId, GUILD_CATEGORY_NOTE);
        if (!note || observer) {
            if (noteFrame)
                FrameDestroy(noteFrame);
        } else {
            // An existing note is kept and just gets the new text.
            if (!noteFrame) {
                noteFrame =
                    FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_NOTE, CtlTextMlProc, nullptr, nullptr);
                FrameShow(noteFrame, open);
            }
            TArray<char16_t> coded;
            CtlTextMlSetCodedText(noteFrame, TextEncodeIdToBuffer(&coded, note));
        }
        HFrame editor = FrameGetChild(m_frameId, GUILD_CATEGORY_EDITOR);
        if (editorKind == ~0u || observer) {
            if (editor)
                FrameDestroy(editor);
        } else if (!editor) {
            editor = FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_EDITOR, GuildInviteEditProc,
                                 AsData(editorKind), nullptr);
            FrameShow(editor, open);
        }
        RelayoutChildren(m_frameId);
    }
    // Counts the rows by walking the list and reports them beside the stored totals, so a caller
    // can compare the two.
    void View(GuildCategoryView* view) const {
        uint32_t rows = 0;
        for (HFrame row = FrameGetRelative(List(), 1, 0); row; row = FrameGetRelative(List(), 5, row))
            ++rows;
        *view = {m_rank, m_total, m_online, rows};
    }
    uint32_t Rank() const { return m_rank; }

private:
    void ShowBody(bool open) { CategoryShowBody(m_frameId, open); }

    uint32_t m_rank = 0;
    // Number of rows added and not yet removed, kept by AddRow and RemoveRow.
    uint32_t m_total = 0;
    // How many of those rows are online, as far as the add, remove and update calls have reported
    // it.
    uint32_t m_online = 0;
};

CGuildMemberCategory* RosterCategory(HFrame category) {
    return InstanceOf<CGuildMemberCategory>(category, GuildMemberCategoryProc);
}

// ---- Category list ----

class CGuildCategoryList : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame list = MakeListView(m_frameId, 0, CtlFrameListProc, 0, true);
        FrameSendMsg(list, 100, reinterpret_cast<void*>(&RosterCategorySort), nullptr);
    }
    // Handles selection notices that the list passes up from its categories. A cleared notice
    // counts just when it names the slot held in m_selected, so clearing a row in another category
    // cannot wipe out a newer selection.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0 || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (item->notifyId == CATEGORY_NOTIFY_SELECTED) {
            // One selected member across all categories.
            for (HFrame c = FrameGetRelative(List(), 1, 0); c; c = FrameGetRelative(List(), 5, c))
                if (c != item->childId)
                    FrameSendMsg(RosterCategory(c)->List(), 102, nullptr, nullptr);
            // Set after the other lists have been cleared, so notices that arrive during the loop
            // cannot undo it.
            m_selected = Value(item->data);
            FrameNotify(m_frameId, 8, item->data, nullptr);
        } else if (item->notifyId == CATEGORY_NOTIFY_CLEARED && m_selected == Value(item->data)) {
            m_selected = ~0u;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Place(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }

    HFrame List() const { return ListOf(m_frameId, 0); }
    // Finds a category by rank and, when make is set, creates a missing one. With make false the
    // result can be null, and callers have to test it.
    CGuildMemberCategory* Category(uint32_t rank, bool make) {
        HFrame c = CtlFrameListGetItemFrameId(List(), rank);
        if (!c && make)
            c = CtlFrameListAddItem(List(), 0, rank, GuildMemberCategoryProc, AsData(rank));
        return RosterCategory(c);
    }
    void Add(const GuildClient::Member* member, bool header) {
        if (!member || member->rank == 0 || member->rank >= GUILD_RANKS)
            return;  // the client's rank 0 has no category
        Category(member->rank, true)->AddRow(member, header);
    }
    // Searches every category, because a removal brings just the slot and a moved member's record
    // already holds the new rank. It returns after the first hit: dropping the empty category may
    // destroy the frame the loop stands on.
    void Remove(uint32_t slot) {
        for (HFrame c = FrameGetRelative(List(), 1, 0); c; c = FrameGetRelative(List(), 5, c)) {
            CGuildMemberCategory* category = RosterCategory(c);
            if (!category->RemoveRow(slot))
                continue;
            if (m_selected == slot) {
                m_selected = ~0u;
                FrameNotify(m_frameId, 8, nullptr, nullptr);
            }
            DropIfEmpty(category);
            return;
        }
    }
    // Tries the category of the record's current rank first. A member going from rank 3 to 4 has
    // no row there, so the row is taken from category 3, which is dropped if now empty, and added
    // to 4. At rank 0 the row is removed and not added again. A member without a row is simply
    // added.
    void Update(const GuildClient::Member* member) {
        if (!member)
            return;
        CGuildMemberCategory* category =
            member->rank && member->rank < GUILD_RANKS ? Category(member->rank, false) : nullptr;
        if (category && category->UpdateRow(member))
            return;
        // The rank changed: the row moves to its new category, made when missing.
        Remove(member->slot);
        Add(member, true);
    }
    void Clear() {
        m_selected = ~0u;
        FrameSendMsg(List(), 86, nullptr, nullptr);
    }
    // The flag is stored first because DropIfEmpty reads it. True creates both categories even
    // without rows; false removes them just if they are empty, so existing invitations and guests
    // stay listed.
    void CanInvite(bool flag) {
        m_showInvited = flag;
        for (uint32_t rank : {GUILD_RANK_INVITED, GUILD_RANK_GUEST}) {
            if (flag)
                Category(rank, true);
            else if (CGuildMemberCategory* category = Category(rank, false))
                DropIfEmpty(category);
        }
    }
    void Tick() {
        for (HFrame c = FrameGetRelative(List(), 1, 0); c; c = FrameGetRelative(List(), 5, c))
            RosterCategory(c)->Tick();
    }
    void Headers() {
        for (HFrame c = FrameGetRelative(List(), 1, 0); c; c = FrameGetRelative(List(), 5, c))
            RosterCategory(c)->RefreshHeader();
    }
    uint32_t Selected() const { return m_selected; }

private:
    // Deletes a category without rows, unless inviting is allowed and it is one of the two that
    // carry the invite editors. The category pointer must not be used after this call.
    void DropIfEmpty(CGuildMemberCategory* category) {
        const uint32_t rank = category->Rank();
        if (!category->Empty() || (m_showInvited && (rank == GUILD_RANK_INVITED || rank == GUILD_RANK_GUEST)))
            return;
        FrameSendMsg(List(), 88, AsData(rank), nullptr);
    }

    // Last value given to CanInvite; while true it protects the empty invited and guest
    // categories.
    bool m_showInvited = false;
    // Slot of the selected member across the categories, ~0 for none. Zero cannot mean none, as it
    // is a possible slot value.
    uint32_t m_selected = ~0u;
};

// ---- Page ----

constexpr uint32_t s_rosterMsgs[] = {UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_MEMBER_REMOVED,
                                     UI_MSG_GUILD_MEMBER_UPDATED, UI_MSG_GUILD_RANK_CHANGED,
                                     UI_MSG_GUILD_INFO_FULL};

// The page itself: it turns guild notifications into messages for the member list and keeps the
// tabard current. It holds no member state of its own.
class CGuildRoster : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame members =
            FrameCreate(m_frameId, 0, GUILD_ROSTER_MEMBERS, GuildMemberListProc, nullptr, u"Members");
        const HFrame tabard =
            FrameCreate(m_frameId, 0x6000, GUILD_ROSTER_TABARD, UiTabardProc, nullptr, u"Tabard");
        FrameSetSiblingLayer(tabard, -1);
        FrameApplyForm(m_frameId, u"GuildRoster");
        // Fill messages add rows without touching the headers, which so far show the counts from
        // their creation. The headers message after the loop brings each of them up to date once
        // instead of once per member.
        uint32_t it = 0;
        while (const GuildClient::Member* member = GuildCliNextMember(&it))
            FrameSendMsg(members, GUILD_MEMBERS_MSG_FILL, const_cast<GuildClient::Member*>(member), nullptr);
        FrameSendMsg(members, GUILD_MEMBERS_MSG_HEADERS, nullptr, nullptr);
        // Sent after the fill, this adds the invited and guest categories where no member has
        // created them yet.
        FrameSendMsg(members, GUILD_MEMBERS_MSG_CAN_INVITE, AsData(RosterCanInvite()), nullptr);
        Tabard();
        for (uint32_t msg : s_rosterMsgs)
            FrameRegisterMsg(m_frameId, msg);
        FrameSetTimer(m_frameId, 0, GUILD_ROSTER_TICK_SECONDS);
    }
    // Drives the elapsed times of the rows and then arms the timer for the next tick.
    void OnTimer(void*) override {
        FrameSendMsg(FrameGetChild(m_frameId, GUILD_ROSTER_MEMBERS), GUILD_MEMBERS_MSG_TICK, nullptr,
                     nullptr);
        FrameSetTimer(m_frameId, 0, GUILD_ROSTER_TICK_SECONDS);
    }
    // The list takes the whole page and the tabard lies over its right side, a quarter of the
    // width up to 96 and twice as high as wide. A page 300 wide gives a tabard of 75 by 150 at x
    // 225.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Place(FrameGetChild(m_frameId, GUILD_ROSTER_MEMBERS), {0, 0}, {size->width, size->height});
        const float tw = std::min(96.0f, size->width / 4);
        Place(FrameGetChild(m_frameId, GUILD_ROSTER_TABARD), {size->width - tw, size->height - tw * 2},
              {tw, tw * 2});
    }
    // Translates each registered message for the list. Added and updated members arrive by name
    // and are resolved to records, and unknown names are dropped; a removal carries the slot
    // directly and needs no record.
    void OnMessage(uint32_t msgId, const void* data) {
        const HFrame members = FrameGetChild(m_frameId, GUILD_ROSTER_MEMBERS);
        switch (msgId) {
            case UI_MSG_GUILD_RANK_CHANGED:
                FrameSendMsg(members, GUILD_MEMBERS_MSG_CAN_INVITE, AsData(RosterCanInvite()), nullptr);
                break;
            case UI_MSG_GUILD_INFO_FULL:
                // Information about other guilds arrives under the same message, so just the
                // player's own guild redraws the tabard.
                if (data && static_cast<const GuildUiGuild*>(data)->guildId == GuildCliGetOwnGuildId())
                    Tabard();
                break;
            case UI_MSG_GUILD_MEMBER_ADDED:
                if (const GuildClient::Member* m =
                        data ? RosterMemberByName(static_cast<const GuildUiMember*>(data)->name) : nullptr)
                    FrameSendMsg(members, GUILD_MEMBERS_MSG_ADD, const_cast<GuildClient::Member*>(m),
                                 nullptr);
                break;
            case UI_MSG_GUILD_MEMBER_REMOVED:
                if (data)
                    FrameSendMsg(members, GUILD_MEMBERS_MSG_REMOVE,
                                 AsData(*static_cast<const uint32_t*>(data)), nullptr);
                break;
            case UI_MSG_GUILD_MEMBER_UPDATED:
                if (const GuildClient::Member* m =
                        data ? RosterMemberByName(static_cast<const GuildUiMemberUpdated*>(data)->name)
                             : nullptr)
                    FrameSendMsg(members, GUILD_MEMBERS_MSG_UPDATE, const_cast<GuildClient::Member*>(m),
                                 nullptr);
                break;
        }
    }

private:
    // Shows the cape of guild 0, the index also used for the player's guild name, and hides the
    // tabard while no cape is available.
    void Tabard() {
        const HFrame tabard = FrameGetChild(m_frameId, GUILD_ROSTER_TABARD);
        const uint32_t* cape = GuildCliGetGuildCape(0);
        if (cape) {
            CompositeTabard composite;
            // The cape comes as raw words and is copied over the structure byte for byte, so a
            // change in either size has to stop the build.
            static_assert(sizeof(composite) == GUILD_CAPE_WORDS * 4);
            std::memcpy(&composite, cape, sizeof(composite));
            UiTabardSet set = {0, &composite};
            FrameSendMsg(tabard, UI_TABARD_MSG_SET, &set, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
    }
};

}  // namespace

// Uses the same message table that OnCreate registers from, so a new entry there is both
// registered and routed; it still needs a case in OnMessage.
uint32_t GuildRosterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return RouteMessages<CGuildRoster>(s_rosterMsgs, hdr, data, out);
}

// Entry point of the category list. The page's private messages become method calls, and the rest
// goes to the common instance handling. Add and fill share one path and differ in whether the
// header is refreshed at once.
uint32_t GuildMemberListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case GUILD_MEMBERS_MSG_ADD:
        case GUILD_MEMBERS_MSG_FILL:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Add(static_cast<const GuildClient::Member*>(data),
                                                           hdr.msgId == GUILD_MEMBERS_MSG_ADD);
            return 0;
        case GUILD_MEMBERS_MSG_HEADERS:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Headers();
            return 0;
        case GUILD_MEMBERS_MSG_REMOVE:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Remove(Value(data));
            return 0;
        case GUILD_MEMBERS_MSG_UPDATE:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Update(static_cast<const GuildClient::Member*>(data));
            return 0;
        case GUILD_MEMBERS_MSG_CLEAR:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Clear();
            return 0;
        case GUILD_MEMBERS_MSG_CAN_INVITE:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->CanInvite(Value(data) != 0);
            return 0;
        case GUILD_MEMBERS_MSG_SELECTED:
            // The answer goes out through the result pointer, and a caller that gives none gets
            // nothing written.
            if (out)
                *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CGuildCategoryList>(hdr)->Selected();
            return 0;
        case GUILD_MEMBERS_MSG_TICK:
            UiCtlInstanceGet<CGuildCategoryList>(hdr)->Tick();
            return 0;
    }
    return UiCtlInstance<CGuildCategoryList>(hdr, data, out);
}

// Both registered messages can change the note and editor, but a status change leaves the row
// menus alone, as they depend on the player's rank and not on the status.
uint32_t GuildMemberCategoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    for (uint32_t msg : s_rosterCategoryMsgs)
        if (hdr.msgId == msg) {
            auto* category = UiCtlInstanceGet<CGuildMemberCategory>(hdr);
            category->RefreshNoteAndEditor();
            if (msg == UI_MSG_GUILD_RANK_CHANGED)
                category->RefreshRowsMenus();
            return 0;
        }
    return UiCtlInstance<CGuildMemberCategory>(hdr, data, out);
}

// Catches the rank change before the common handling, because what the menu allows depends on the
// player's rank even when the member's record is unchanged.
uint32_t GuildMemberProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_GUILD_RANK_CHANGED) {
        UiCtlInstanceGet<CGuildMember>(hdr)->UpdateMenuEnabled();
        return 0;
    }
    return UiCtlInstance<CGuildMember>(hdr, data, out);
}

// ---- The member row's menu button ----

namespace {

// One picture list serves every row's button while any row is open.
HFrameImageList s_memberMenuImages;
static_assert(GUILD_MEMBER_MENU_ART == GmArtFileId(0x5229, 0x0102));

void MemberMenuButtonDraw(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    // The background request of either state carries the button's one picture; the drop-menu's
    // icon and highlight requests have none of their own here.
    // The roster disables the row's drop menu, the button's parent, so either one greys it.
    if ((add.kind != 1 && add.kind != 2) || !s_memberMenuImages)
        return;
    const bool enabled = FrameIsEnabled(hdr.frameId) && FrameIsEnabled(FrameGetParent(hdr.frameId));
    FrameSetLayerImage(hdr.frameId, add.rect, s_memberMenuImages,
                       enabled ? GUILD_MEMBER_MENU_IMAGE : GUILD_MEMBER_MENU_IMAGE_DISABLED, add.layer, add.model);
}

}  // namespace

// Draws and measures the button itself and leaves its other behaviour to the drop-menu button set
// as base class. The picture list lives from class registration to unregistration, not per button.
uint32_t GuildMemberMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDropMenuBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The list has to be empty here; a second registration without an unregistration
            // between them would overwrite the handle still in use.
            if (s_memberMenuImages)
                AssertFailed("!s_backgroundImageList", __FILE__, __LINE__);
            s_memberMenuImages = FrameImageListCreateFromArt(19, 7, 18, {32, 16}, {64, 32},
                                                             UiCtlArt::CPath(GUILD_MEMBER_MENU_ART), 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_memberMenuImages)
                FrameImageListClose(s_memberMenuImages);
            // Cleared so that the next registration passes its check and a late draw request finds
            // no list and returns.
            s_memberMenuImages = nullptr;
            return 0;
        case FRAME_MSG_ADD:
            MemberMenuButtonDraw(hdr, *static_cast<const FrameAddMsg*>(data));
            return 0;
        // The same 32 by 16 that the row's OnSize reserves for the button.
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {32, 16};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The update message goes straight to the open tip, which checks for itself whether it concerns
// its member.
uint32_t GuildMemberTipProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_GUILD_MEMBER_UPDATED) {
        UiCtlInstanceGet<CGuildMemberTip>(hdr)->OnMemberUpdated(
            static_cast<const GuildUiMemberUpdated*>(data));
        return 0;
    }
    return UiCtlInstance<CGuildMemberTip>(hdr, data, out);
}

// Gives 0 both when members is not a member list and when the rank has no category at the moment;
// it never creates one.
HFrame GuildMembersFindCategory(HFrame members, uint32_t rank) {
    auto* list = InstanceOf<CGuildCategoryList>(members, GuildMemberListProc);
    return list ? CtlFrameListGetItemFrameId(list->List(), rank) : 0;
}

// On false the view is left untouched.
bool GuildCategoryGetView(HFrame category, GuildCategoryView* view) {
    const CGuildMemberCategory* c = RosterCategory(category);
    if (!c)
        return false;
    c->View(view);
    return true;
}

// Writes at most max slots in display order but returns the full number of rows, so a result above
// max tells the caller the array was too short. Seven rows with max 4 write four slots and return
// 7; with max 0 the array is not touched.
uint32_t GuildCategoryGetSlots(HFrame category, uint32_t* slots, uint32_t max) {
    const CGuildMemberCategory* c = RosterCategory(category);
    uint32_t n = 0;
    if (!c)
        return 0;
    for (HFrame row = FrameGetRelative(c->List(), 1, 0); row; row = FrameGetRelative(c->List(), 5, row)) {
        if (n < max)
            slots[n] = FrameGetChildCode(row);
        ++n;
    }
    return n;
}

// Gives 0 for a frame that is not a category as well as for a slot without a row in it.
HFrame GuildCategoryFindRow(HFrame category, uint32_t slot) {
    const CGuildMemberCategory* c = RosterCategory(category);
    return c ? c->Row(slot) : 0;
}
