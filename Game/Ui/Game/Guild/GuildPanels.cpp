// The guild window's panels: the invitation lists with their rows, the history, the message of
// the day, and the invite editor through which the guild invites guilds, guests and members.
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemName.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/Guild/GuildInt.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace GuildUi;

namespace {

// Both the invitation rows and the history lines pass their packed dates through here, so the two
// read alike.
CodedString PanelsClock(uint32_t packed) {
    return ConstTimeFormatClock(OsTimeFromPacked(packed), false);
}

// ---- One invitation ----

class CGuildInvitation : public CCtlInstance {
public:
    // The create parameter is the invitation that the list's Add() hands over. With a null one the
    // row stays without children. The texts are built once here; only the time left changes later.
    void OnCreate(void* createParam) override {
        const auto* invite = static_cast<const GuildClient::Invite*>(createParam);
        if (!invite)
            return;
        // Only the slot is kept, not the pointer. RefreshTime() looks the record up again on each
        // tick and can so notice that it has gone.
        m_slot = invite->slot;
        TArray<char16_t> guild, inviter;
        const HFrame title = MakeText(m_frameId, 0x80000, GUILD_INVITE_ROW_GUILD, CtlTextProc,
                                      TextEncodeToBuffer(&guild, 510, TEXT_PARAM_LITERAL1, invite->guildName,
                                                         TEXT_PARAM_LITERAL2, invite->tag, TEXT_PARAM_END),
                                      u"TxtGuild");
        FrameSendMsg(title, 91, AsData(16), nullptr);
        SetColor(title, GUILD_COLOR_ROW);
        const HFrame by =
            MakeText(m_frameId, 0x80000, GUILD_INVITE_ROW_INVITER, CtlTextProc,
                     TextEncodeToBuffer(&inviter, 522, TEXT_PARAM_LITERAL1, invite->inviterName,
                                        TEXT_PARAM_CODED2, PanelsClock(invite->date), TEXT_PARAM_END),
                     u"TxtInviter");
        FrameSetTextStyle(by, 2);
        // Only a guest invitation gets the time child and the timer. OnSize() tells the two
        // layouts apart by whether that child exists.
        if (invite->kind == GUILD_INVITE_GUEST) {
            const HFrame time =
                MakeText(m_frameId, 0x88000, GUILD_INVITE_ROW_TIME, CtlTextProc, nullptr, u"TxtTime");
            FrameSetTextStyle(time, 2);
            // This needs m_slot and the time child, so it comes after both; it fills in the text
            // that was created empty.
            RefreshTime();
            FrameSetTimer(m_frameId, 0, GUILD_INVITE_TICK_SECONDS);
        }
        const HFrame select =
            FrameCreate(m_frameId, 0, GUILD_INVITE_ROW_SELECT, GmCtlSelectionProc, nullptr, u"Select");
        // The selection frame covers the whole row in OnSize(), so it is given a sibling layer of
        // its own, apart from the texts.
        FrameSetSiblingLayer(select, -1);
        // The form places children by their names, so it is applied once they have all been made.
        FrameApplyForm(m_frameId, u"GuildInvitation");
    }
    // Only button 0 counts. The request for selection goes out before notification 9, because a
    // double click ends in the list panel pressing Accept, and that acts on the selected row.
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
        if (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE)
            FrameNotify(m_frameId, 9, nullptr, nullptr);
    }
    void OnMouseOver(void* data) override {
        FrameSendMsg(FrameGetChild(m_frameId, GUILD_INVITE_ROW_SELECT), 86, data, nullptr);
    }
    // Each tick arms the next one; without the second line the time would be refreshed once and
    // then stand still.
    void OnTimer(void*) override {
        RefreshTime();
        FrameSetTimer(m_frameId, 0, GUILD_INVITE_TICK_SECONDS);
    }
    // The guild fills the upper half and the inviter the lower, as y counts up from the bottom.
    // The time column takes a third of the width, at most 100: a width of 240 gives it 80 and
    // leaves the texts 160, a width of 360 gives it 100 and leaves 260. Without a time child the
    // texts get the full width.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        Place(FrameGetChild(m_frameId, GUILD_INVITE_ROW_SELECT), {0, 0}, {w, h});
        const HFrame time = FrameGetChild(m_frameId, GUILD_INVITE_ROW_TIME);
        const float tw = time ? std::min(100.0f, w / 3) : 0;
        Place(FrameGetChild(m_frameId, GUILD_INVITE_ROW_GUILD), {0, h / 2}, {w - tw, h / 2});
        Place(FrameGetChild(m_frameId, GUILD_INVITE_ROW_INVITER), {0, 0}, {w - tw, h / 2});
        if (time)
            Place(time, {w - tw, 0}, {tw, h});
    }
    // The height is that of the two texts together but at least 32, so two texts of 14 still give
    // 32 and two of 20 give 40. The time and the selection frame do not count; the width is the
    // one asked for.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float h = FrameMeasureUnbounded(FrameGetChild(m_frameId, GUILD_INVITE_ROW_GUILD)).y +
                        FrameMeasureUnbounded(FrameGetChild(m_frameId, GUILD_INVITE_ROW_INVITER)).y;
        *msg->result = {msg->width, std::max(h, 32.0f)};
    }
    // Called by the list panel when its list reports a row selected or cleared. The row does not
    // change its own look on a click, so the colour follows the list's selection.
    void Selected(bool selected) {
        SetColor(FrameGetChild(m_frameId, GUILD_INVITE_ROW_GUILD),
                 selected ? GUILD_COLOR_ONLINE : GUILD_COLOR_ROW);
        FrameSendMsg(FrameGetChild(m_frameId, GUILD_INVITE_ROW_SELECT), 87, AsData(selected), nullptr);
    }

private:
    // When the record is gone the last text stays. Text id and value are both compared, since the
    // same number can appear with another unit's text; the text is encoded and set only when one
    // of them changed.
    void RefreshTime() {
        const GuildClient::Invite* invite = GuildCliGetInvite(m_slot);
        if (!invite)
            return;
        const GuildGuestTime shown =
            GuildGuestTimeText(GuildGuestMinutesLeft(invite->ageMinutes, invite->time, TimeGetMs()));
        if (shown.textId == m_shown.textId && shown.value == m_shown.value)
            return;
        m_shown = shown;
        TArray<char16_t> coded;
        SetText(FrameGetChild(m_frameId, GUILD_INVITE_ROW_TIME),
                TextEncodeToBuffer(&coded, shown.textId, TEXT_PARAM_NUM1, shown.value, TEXT_PARAM_END));
    }

    uint32_t m_slot = 0;
    // The value starts at ~0u so that the first refresh differs from it and writes the text.
    GuildGuestTime m_shown = {0, ~0u};
};

// Callers have to test for null, as looking a slot up in the list may give no row.
CGuildInvitation* PanelsInvitation(HFrame row) {
    return InstanceOf<CGuildInvitation>(row, GuildInvitationProc);
}

// ---- Invitation list ----

constexpr uint32_t s_panelsListMsgs[] = {UI_MSG_GUILD_RANK_CHANGED, UI_MSG_GUILD_INVITE_ADDED,
                                         UI_MSG_GUILD_INVITE_REMOVED, UI_MSG_GUILD_RESULT};

// One panel serves the three kinds of invitation; m_kind picks the texts, the permissions and the
// transaction types. Rows are keyed by invitation slot, and a row's user data holds the id of the
// transaction running for it, 0 when there is none. Whatever changes the selection, the rank or a
// pending id ends in Refresh(), which sets the buttons from that state.
class CGuildInvitationList : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_kind = Value(createParam);
        // An unknown kind is treated as an alliance invitation, so that the index into HEADERS
        // below stays among the known kinds.
        if (m_kind >= GUILD_INVITE_KINDS)
            m_kind = GUILD_INVITE_ALLIANCE;
        // Indexed by kind, so the order here has to follow the values of the kinds.
        static constexpr uint32_t HEADERS[] = {517, 530, 27727};
        TArray<char16_t> header;
        MakeText(m_frameId, 0xA0000, GUILD_INVITES_HEADER, UiCtlTextProc,
                 TextEncodeIdToBuffer(&header, HEADERS[m_kind]), u"TxtHeader");
        MakeListView(m_frameId, GUILD_INVITES_LIST, CtlFrameListSelectProc, 0x18000, true, u"ListInvites");
        MakeButton(m_frameId, 0x40000, GUILD_INVITES_ACCEPT, m_kind == GUILD_INVITE_GUEST ? 518 : 528,
                   u"BtnAccept");
        MakeButton(m_frameId, 0x40000, GUILD_INVITES_DECLINE, 529, u"BtnDecline");
        // GuildInvitationListProc routes by this same array, so an id added to it is both
        // registered and routed; it then needs its own case in OnMessage().
        for (uint32_t msg : s_panelsListMsgs)
            FrameRegisterMsg(m_frameId, msg);
        // Invitations that arrived before the panel was opened are taken from the client; later
        // ones come by broadcast. Add() drops those of other kinds.
        uint32_t it = 0;
        while (const GuildClient::Invite* invite = GuildCliNextInvite(&it))
            Add(invite);
        Refresh();
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_INVITES_LIST) {
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                // The notification's data is the item's code, which is the invitation's slot. The
                // row may be missing, hence the test.
                if (CGuildInvitation* row =
                        PanelsInvitation(CtlFrameListGetItemFrameId(List(), Value(n->data))))
                    row->Selected(n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED);
                Refresh();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data &&
                       static_cast<const CtlFrameListNotify*>(n->data)->notifyId == 9) {
                // A double click on a row presses the button instead of calling Accept() itself,
                // so it does nothing where the button is hidden or disabled by Refresh().
                const HFrame accept = FrameGetChild(m_frameId, GUILD_INVITES_ACCEPT);
                if (FrameIsShown(accept) && FrameIsEnabled(accept))
                    CtlBtnClick(accept);
            }
        } else if (n->childCode == GUILD_INVITES_ACCEPT && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Accept();
        } else if (n->childCode == GUILD_INVITES_DECLINE && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Decline();
        }
    }
    // The header sits at the top, the buttons at the bottom and the list takes what is left, never
    // less than 0. Shown buttons are placed from the left at half the width, at most 150: in a
    // width of 400 they stand at 0 and 150, in 200 at 0 and 100. A hidden button takes no room, so
    // the next one moves up to its place.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        const HFrame header = FrameGetChild(m_frameId, GUILD_INVITES_HEADER);
        const float hh = std::min(h, FrameMeasure(header, {w, 0}).y);
        Place(header, {0, h - hh}, {w, hh});
        float bh = 0, x = 0;
        for (uint32_t code : {GUILD_INVITES_ACCEPT, GUILD_INVITES_DECLINE}) {
            const HFrame b = FrameGetChild(m_frameId, code);
            if (!FrameIsShown(b))
                continue;
            const float bw = std::min(150.0f, w / 2);
            bh = std::max(bh, FrameMeasure(b, {bw, 0}).y);
            Place(b, {x, 0}, {bw, std::min(bh, h - hh)});
            x += bw;
        }
        Place(List(), {0, bh}, {w, std::max(0.0f, h - hh - bh)});
    }
    void OnMessage(uint32_t msgId, const void* data) {
        switch (msgId) {
            case UI_MSG_GUILD_RANK_CHANGED:
                Refresh();
                return;
            case UI_MSG_GUILD_INVITE_ADDED:
                Add(static_cast<const GuildClient::Invite*>(data));
                Refresh();
                return;
            case UI_MSG_GUILD_INVITE_REMOVED:
                // The broadcast reaches the panels of every kind, so a slot without a row here is
                // ignored.
                if (data && CtlFrameListGetItemFrameId(List(), *static_cast<const uint32_t*>(data))) {
                    FrameSendMsg(List(), 88, AsData(*static_cast<const uint32_t*>(data)), nullptr);
                    Refresh();
                }
                return;
            case UI_MSG_GUILD_RESULT: {
                const auto* reply = static_cast<const GuildTransactionReply*>(data);
                // Id 0 is left out because 0 in a row's user data means that nothing is running;
                // matching it would touch the free rows.
                if (!reply || !reply->id || reply->code == 0)
                    return;  // a success leaves the accept id set: the removal takes the row
                if (reply->id == m_acceptId)
                    m_acceptId = 0;
                // The reply names a transaction and not a slot, so the row is found by the id that
                // Accept() or Decline() stored in it. Setting it to 0 frees the row for another
                // try. A reply to some other panel's transaction matches no row.
                for (HFrame row = FrameGetRelative(List(), 1, 0); row; row = FrameGetRelative(List(), 5, row))
                    if (FrameGetUserData(row) == reply->id)
                        FrameSetUserData(row, 0);
                Refresh();
                return;
            }
        }
    }
    uint32_t AcceptId() const { return m_acceptId; }
    HFrame List() const { return ListOf(m_frameId, GUILD_INVITES_LIST); }

private:
    // A slot that already has a row is skipped, so an invitation announced twice is listed once.
    // The cast only suits the create parameter's type; the row reads the record and does not
    // change it.
    void Add(const GuildClient::Invite* invite) {
        if (!invite || invite->kind != m_kind || CtlFrameListGetItemFrameId(List(), invite->slot))
            return;
        CtlFrameListAddItem(List(), 0, invite->slot, GuildInvitationProc,
                            const_cast<GuildClient::Invite*>(invite));
    }
    // An alliance invitation is for the leader to accept, a guest one depends on whether the
    // player can travel to the hall, and a member one can always be accepted.
    bool MayAccept() const {
        return m_kind == GUILD_INVITE_ALLIANCE ? GuildCliGetPlayerRank() == GUILD_RANK_LEADER
               : m_kind == GUILD_INVITE_GUEST  ? GuildCanTravelToHall()
                                               : true;
    }
    // Guest invitations cannot be declined at all, so their panel shows no such button.
    bool MayDecline() const {
        return m_kind == GUILD_INVITE_ALLIANCE ? GuildCliGetPlayerRank() == GUILD_RANK_LEADER
                                               : m_kind == GUILD_INVITE_MEMBER;
    }
    // The slot is written even when nothing is selected, so callers must judge by the returned
    // frame and not by the slot.
    HFrame SelectedRow(uint32_t* slot) const {
        CtlFrameListSelection sel = {};
        FrameSendMsg(List(), 103, nullptr, &sel);
        *slot = sel.code;
        return sel.has ? CtlFrameListGetItemFrameId(List(), sel.code) : 0;
    }
    // A button is shown by permission and enabled by state. With a decline running on one row,
    // that row's buttons are both disabled while another selected row can still be used. A running
    // accept disables Accept for all rows, but Decline only for its own.
    void Refresh() {
        uint32_t slot = 0;
        const HFrame row = SelectedRow(&slot);
        const bool free = row && FrameGetUserData(row) == 0;
        const bool a = MayAccept(), d = MayDecline();
        ShowEnable(m_frameId, GUILD_INVITES_ACCEPT, a, a && free && m_acceptId == 0);
        ShowEnable(m_frameId, GUILD_INVITES_DECLINE, d, d && free);
        // Decline is tested first because wherever it is allowed, Accept is too: for an alliance
        // both ask for the leader, for a member both are allowed. So no form is needed for Decline
        // alone.
        FrameApplyForm(m_frameId, d   ? u"GuildInvitationList-AcceptDecline"
                                  : a ? u"GuildInvitationList-Accept"
                                      : u"GuildInvitationList");
        FrameRelayout(m_frameId);
    }
    void Accept() {
        uint32_t slot = 0;
        const HFrame row = SelectedRow(&slot);
        const GuildClient::Invite* invite = row ? GuildCliGetInvite(slot) : nullptr;
        if (!invite || m_acceptId)
            return;
        if (invite->kind == GUILD_INVITE_GUEST) {
            // A guest goes to the inviting guild's hall; there is nothing to ask the guild service.
            FrameBroadcastMsg(UI_MSG_TRAVEL_TO_KEY, invite->guildKey, nullptr);
            // No transaction id is stored on this path, so the row stays free and Accept can be
            // pressed again.
            return;
        }
        char16_t name[GUILD_NAME_CHARS];
        // The name is copied out of the record first, so the call below does not lean on the
        // record staying in place while the transaction starts.
        StrCopy(name, invite->guildName, GUILD_NAME_CHARS);
        const uint32_t type = m_kind == GUILD_INVITE_MEMBER ? TRANSACTION_JOIN : TRANSACTION_ACCEPT_INVITE;
        const uint32_t id = GuildTransactionStart(type, slot, name);
        // An id of 0 means that nothing was started, and nothing is locked then. The row was
        // looked up before the call, so it is checked again before its user data is written.
        if (id && FrameIsValid(row)) {
            m_acceptId = id;
            FrameSetUserData(row, id);
        }
        Refresh();
    }
    // Works as Accept() does but leaves m_acceptId alone, so declines may run on several rows at
    // once. A second decline of the same row is held off by the button that Refresh() disables.
    void Decline() {
        uint32_t slot = 0;
        const HFrame row = SelectedRow(&slot);
        const GuildClient::Invite* invite = row ? GuildCliGetInvite(slot) : nullptr;
        if (!invite)
            return;
        char16_t name[GUILD_NAME_CHARS];
        StrCopy(name, invite->guildName, GUILD_NAME_CHARS);
        const uint32_t type =
            m_kind == GUILD_INVITE_MEMBER ? TRANSACTION_DECLINE_MEMBER_INVITE : TRANSACTION_DECLINE_INVITE;
        const uint32_t id = GuildTransactionStart(type, slot, name);
        if (id && FrameIsValid(row))
            FrameSetUserData(row, id);
        Refresh();
    }

    uint32_t m_kind = 0;
    // The id of the accept under way, or 0. It is cleared only by a failed reply that carries the
    // same id, and is read from outside through GuildInvitationListAcceptId().
    uint32_t m_acceptId = 0;
};

// ---- History ----

class CGuildHistory : public CCtlInstance {
public:
    void OnCreate(void*) override {
        TArray<char16_t> title;
        const HFrame t = MakeText(m_frameId, 0x80000, GUILD_HISTORY_TITLE, CtlTextProc,
                                  TextEncodeIdToBuffer(&title, 577), u"TxtTitle");
        FrameSetTextStyle(t, 8);
        MakeListView(m_frameId, GUILD_HISTORY_LIST, CtlFrameListProc, 0, false, u"ListEvents");
        FrameApplyForm(m_frameId, u"GuildHistory");
        // Events are read by index until there is none. Add() puts each line in front of the
        // earlier ones, so the one with the highest index ends on top.
        for (uint32_t i = 0;; ++i) {
            const GuildClient::Event* event = GuildCliGetEvent(i);
            if (!event)
                break;
            Add(event);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_EVENT_ADDED);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // The order of the codes is the order from top to bottom.
        static constexpr uint32_t CODES[] = {GUILD_HISTORY_TITLE, GUILD_HISTORY_LIST};
        StackChildren(m_frameId, CODES, 2, size->width, size->height);
    }
    // Used for the stored events and, through GuildHistoryProc, for those broadcast later. An
    // event whose text is empty or does not validate still gets a line, showing its time alone.
    void Add(const GuildClient::Event* event) {
        if (!event)
            return;
        const HFrame list = ListOf(m_frameId, GUILD_HISTORY_LIST);
        const HFrame line = CtlFrameListAddItem(list, 0, m_next++, GuildHistoryLineProc, nullptr);
        TArray<char16_t> coded;
        // The event's text is the server's: it goes in only when it validates.
        if (event->text[0] && TextValidateCoded(event->text))
            TextEncodeToBuffer(&coded, 31279, TEXT_PARAM_CODED1, PanelsClock(event->date), TEXT_PARAM_CODED2,
                               event->text, TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&coded, 31279, TEXT_PARAM_CODED1, PanelsClock(event->date), TEXT_PARAM_END);
        SetText(line, coded.Ptr());
        // Newest first.
        FrameSetZOrder(line, 0, 0);
        FrameRelayout(list);
    }

private:
    // The code for the next line. It only counts up, so two lines of the list do not share a code.
    uint32_t m_next = 0;
};

// ---- Message of the day ----

class CGuildMotd : public CCtlInstance {
public:
    void OnCreate(void*) override {
        TArray<char16_t> title;
        const HFrame t = MakeText(m_frameId, 0x80000, GUILD_MOTD_TITLE, CtlTextProc,
                                  TextEncodeIdToBuffer(&title, 580), u"TxtTitle");
        FrameSetTextStyle(t, 8);
        MakeText(m_frameId, 0xC8000, GUILD_MOTD_AUTHOR, CtlTextProc, nullptr, u"TxtAuthor");
        const HFrame edit =
            FrameCreate(m_frameId, 0x2E0000, GUILD_MOTD_EDIT, GmCtlFocusEditProc, nullptr, u"EditMessage");
        FrameSendMsg(edit, 90, AsData(GUILD_MOTD_CHARS), nullptr);
        MakeButton(m_frameId, 0x40000, GUILD_MOTD_BTN_EDIT, 18, u"BtnEdit");
        MakeButton(m_frameId, 0x40000, GUILD_MOTD_BTN_CANCEL, 24, u"BtnCancel");
        MakeButton(m_frameId, 0x40000, GUILD_MOTD_BTN_SUBMIT, 23, u"BtnSubmit");
        FrameApplyForm(m_frameId, u"GuildMotd");
        // Viewing() works on the buttons, the field and the author text, so it has to come after
        // they are made.
        Viewing();
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_MOTD);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK_CHANGED);
    }
    // Enter and Escape reach the panel from the field and count only while editing. The buttons
    // need no such test, as Submit and Cancel are enabled only in that state.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_MOTD_BTN_EDIT && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Edit();
        else if ((n->childCode == GUILD_MOTD_BTN_CANCEL && n->notifyId == CTL_BTN_NOTIFY_CLICKED) ||
                 (n->childCode == GUILD_MOTD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_ESCAPE && Editing()))
            Cancel();
        else if ((n->childCode == GUILD_MOTD_BTN_SUBMIT && n->notifyId == CTL_BTN_NOTIFY_CLICKED) ||
                 (n->childCode == GUILD_MOTD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_ENTER && Editing()))
            Submit();
    }
    // Title and author are stacked from the top, the shown buttons stand in a row at the bottom
    // and the field takes the rest. A button gets a third of the width, at most 120: in 300 they
    // stand at 0, 100 and 200, in 600 at 0, 120 and 240.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        const HFrame title = FrameGetChild(m_frameId, GUILD_MOTD_TITLE);
        const HFrame author = FrameGetChild(m_frameId, GUILD_MOTD_AUTHOR);
        const float th = std::min(h, FrameMeasure(title, {w, 0}).y);
        const float ah = std::min(h - th, FrameMeasure(author, {w, 0}).y);
        Place(title, {0, h - th}, {w, th});
        Place(author, {0, h - th - ah}, {w, ah});
        float bh = 0, x = 0;
        for (uint32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_CANCEL, GUILD_MOTD_BTN_SUBMIT}) {
            const HFrame b = FrameGetChild(m_frameId, code);
            if (!FrameIsShown(b))
                continue;
            const float bw = std::min(120.0f, w / 3);
            bh = std::max(bh, FrameMeasure(b, {bw, 0}).y);
            Place(b, {x, 0}, {bw, bh});
            x += bw;
        }
        Place(FrameGetChild(m_frameId, GUILD_MOTD_EDIT), {0, bh}, {w, std::max(0.0f, h - th - ah - bh)});
    }
    // A message dropped here while editing is not remembered by the panel; on leaving the edit,
    // Viewing() reads the text from the client again.
    void OnMotd(const GuildUiMotd* motd) {
        // An officer's text in the making is not overwritten.
        if (Editing() || !motd)
            return;
        CtlEditSetText(Field(), motd->text ? motd->text : u"");
        Author(motd->author);
    }
    // A player who falls below rank 4 while writing loses the draft. Cancel() must run before
    // Editing() is read again for the buttons, since it is what ends that state. An officer whose
    // rank changes but stays at 4 or above goes on editing.
    void OnRank() {
        const uint32_t rank = GuildCliGetPlayerRank();
        if (rank < 4 && Editing())
            Cancel();
        const bool officer = rank >= 4, editing = Editing();
        ShowEnable(m_frameId, GUILD_MOTD_BTN_SUBMIT, officer, officer && editing);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_CANCEL, officer, officer && editing);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_EDIT, officer, officer && !editing);
        FrameRelayout(m_frameId);
    }

private:
    HFrame Field() const { return FrameGetChild(m_frameId, GUILD_MOTD_EDIT); }
    // There is no separate flag: the panel is editing exactly while its Cancel button is enabled.
    // Any code that enables or disables that button therefore switches the state.
    bool Editing() const { return FrameIsEnabled(FrameGetChild(m_frameId, GUILD_MOTD_BTN_CANCEL)); }
    // Without an author the text is still set, with id 0, so that an earlier name does not stay on
    // display.
    void Author(const char16_t* author) {
        TArray<char16_t> coded;
        if (author && *author)
            TextEncodeToBuffer(&coded, 579, TEXT_PARAM_LITERAL1, author, TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, 0);
        SetText(FrameGetChild(m_frameId, GUILD_MOTD_AUTHOR), coded.Ptr());
    }
    // Puts the panel back to showing the client's message: the field is refilled, which discards
    // anything typed, and message 91 gets 1 where Edit() sends 0. Below rank 4 all three buttons
    // are hidden. An empty message shows no author.
    void Viewing() {
        const bool officer = GuildCliGetPlayerRank() >= 4;
        ShowEnable(m_frameId, GUILD_MOTD_BTN_SUBMIT, officer, false);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_CANCEL, officer, false);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_EDIT, officer, officer);
        CtlEditSetText(Field(), GuildCliGetMotd());
        FrameSendMsg(Field(), 91, AsData(1), nullptr);
        Author(GuildCliGetMotd()[0] ? GuildCliGetMotdAuthor() : nullptr);
        FrameRelayout(m_frameId);
    }
    // The field is filled from the client again, so editing starts from the message held now. The
    // author line shows text 578 meanwhile, until Viewing() or Submit() puts a name back.
    void Edit() {
        if (GuildCliGetPlayerRank() < 4)
            return;
        ShowEnable(m_frameId, GUILD_MOTD_BTN_SUBMIT, true, true);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_CANCEL, true, true);
        ShowEnable(m_frameId, GUILD_MOTD_BTN_EDIT, true, false);
        CtlEditSetText(Field(), GuildCliGetMotd());
        FrameSendMsg(Field(), 91, AsData(0), nullptr);
        FrameSetFocus(Field());
        TArray<char16_t> coded;
        SetText(FrameGetChild(m_frameId, GUILD_MOTD_AUTHOR), TextEncodeIdToBuffer(&coded, 578));
    }
    void Cancel() {
        Viewing();
        // The focus is given up only when this field holds it, so another frame's focus is left
        // alone.
        if (FrameHasFocus(Field()))
            FrameSetFocus(0);
    }
    void Submit() {
        char16_t text[GUILD_MOTD_CHARS + 1] = {};
        CtlEditGetText(Field(), text, GUILD_MOTD_CHARS + 1);
        // The text is cut to GUILD_MOTD_CHARS - 1 characters at most, whatever the field returned.
        text[GUILD_MOTD_CHARS - 1] = 0;
        // Not a transaction: a refusal for rank comes back as a reply with id 0, which no record has.
        GuildCliSetMotd(text, 0);
        // This refills the field, so it can only come after the text has been copied out and
        // handed to the client.
        Viewing();
        const char16_t* me = GuildCliGetPlayerName();
        // Viewing() has just set the author the client holds. The player's own name replaces it at
        // once, without waiting for the broadcast; an empty message gets none.
        Author(text[0] && me && *me ? me : nullptr);
        if (FrameHasFocus(Field()))
            FrameSetFocus(0);
    }
};

// ---- Invite editor ----

class CGuildInviteEdit : public CCtlInstance {
public:
    // The kind selects a definition that holds the name's length, the hint, the price, the dialog
    // texts and the transaction. Without a definition the frame stays empty.
    void OnCreate(void* createParam) override {
        m_kind = Value(createParam);
        const GuildInviteDef* def = Def();
        if (!def)
            return;
        const HFrame button =
            FrameCreate(m_frameId, 0, GUILD_INVITE_EDIT_BTN, UiCtlAddBtnProc, nullptr, u"BtnInvite");
        // The field starts empty, so the button starts disabled; each change of the text then
        // enables or disables it by length.
        FrameEnable(button, false);
        const HFrame edit = FrameCreate(m_frameId, 0x92E000, GUILD_INVITE_EDIT_FIELD, GmCtlFocusEditProc,
                                        nullptr, u"EditInvite");
        FrameSendMsg(edit, 90, AsData(def->nameChars), nullptr);
        if (def->hintText != GUILD_TEXT_NONE) {
            TArray<char16_t> hint;
            FrameSendMsg(edit, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&hint, def->hintText)),
                         nullptr);
        }
        // An invitation without a price has no gold child, and both the form chosen below and
        // OnSize() follow from that.
        if (def->price) {
            const HFrame gold =
                FrameCreate(m_frameId, 0x21000, GUILD_INVITE_EDIT_GOLD, GmGoldProc, nullptr, u"Gold");
            FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(def->price), nullptr);
        }
        FrameApplyForm(m_frameId, def->price ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_INVITE_EDIT_FIELD && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            FrameEnable(FrameGetChild(m_frameId, GUILD_INVITE_EDIT_BTN),
                        CtlEditGetTextLength(n->childId) > 0);
        } else if (n->childCode == GUILD_INVITE_EDIT_FIELD && n->notifyId == CTL_EDIT_NOTIFY_ENTER) {
            const HFrame button = FrameGetChild(m_frameId, GUILD_INVITE_EDIT_BTN);
            // Enter obeys the button's state, so an empty field starts nothing.
            if (FrameIsEnabled(button))
                Clicked();
        } else if (n->childCode == GUILD_INVITE_EDIT_BTN && n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Clicked();
        } else if (n->childCode == GUILD_INVITE_EDIT_CONFIRM && n->notifyId == GUILD_CONFIRM_YES) {
            // The confirmation only says yes. Send() reads the name from the field again, so it is
            // the field's text at this moment that is invited.
            Send();
        }
    }
    // Button, field and price stand in a row with gaps of 4. In 300 by 24 with a price, the button
    // is 24 wide, the price takes 100 from x 200, and the field runs from 28 with a width of 168
    // to 196. Without a price it is 268 wide.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        const float bw = std::min(h, 24.0f);
        Place(FrameGetChild(m_frameId, GUILD_INVITE_EDIT_BTN), {0, 0}, {bw, h});
        const HFrame gold = FrameGetChild(m_frameId, GUILD_INVITE_EDIT_GOLD);
        const float gw = gold ? std::min(100.0f, w / 3) : 0;
        Place(FrameGetChild(m_frameId, GUILD_INVITE_EDIT_FIELD), {bw + 4, 0},
              {std::max(0.0f, w - bw - 8 - gw), h});
        if (gold)
            Place(gold, {w - gw, 0}, {gw, h});
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, 24};
    }

private:
    const GuildInviteDef* Def() const { return GuildInviteGetDef(m_kind); }
    // The caller must have checked that Def() is not null, and its buffer must hold nameChars + 1
    // characters. Both callers pass GUILD_NAME_CHARS + 1, so no definition may allow longer names
    // than that.
    void Name(char16_t* name) const {
        const GuildInviteDef* def = Def();
        CtlEditGetText(FrameGetChild(m_frameId, GUILD_INVITE_EDIT_FIELD), name, def->nameChars + 1);
        name[def->nameChars] = 0;
    }
    // Comes from the button or from Enter. It ends in one of three ways: an error when the gold is
    // short, an immediate Send(), or a confirmation whose answer returns through OnNotify().
    void Clicked() {
        const GuildInviteDef* def = Def();
        if (!def)
            return;
        // An earlier error or confirmation is removed first: the new one takes the same child
        // code, and the old one may speak of another name.
        for (uint32_t code : {GUILD_INVITE_EDIT_ERROR, GUILD_INVITE_EDIT_CONFIRM})
            if (const HFrame old = FrameGetChild(m_frameId, code))
                FrameDestroy(old);
        char16_t name[GUILD_NAME_CHARS + 1] = {};
        Name(name);
        const uint32_t gold = ItemCliGetGold();
        TArray<char16_t> coded, amount;
        // The message names the missing amount: a price of 100 with 30 held gives 70. The test
        // also keeps the unsigned subtraction from wrapping. Gold equal to the price is enough.
        if (gold < def->price) {
            amount.Clear();
            TextAppendCodedToBuffer(&amount, ItemCliFormatGold(def->price - gold, 0));
            TextEncodeToBuffer(&coded, def->shortText, TEXT_PARAM_CODED1, amount.Ptr(), TEXT_PARAM_LITERAL2,
                               name, TEXT_PARAM_END);
            UiErrorDialogCreate(m_frameId, GUILD_INVITE_EDIT_ERROR, coded.Ptr(), false, false);
            return;
        }
        // With no price, or no text to ask with, there is nothing to confirm.
        if (!def->price || def->confirmText == GUILD_TEXT_NONE) {
            Send();
            return;
        }
        TextAppendCodedToBuffer(&amount, ItemCliFormatGold(def->price, 0));
        TextEncodeToBuffer(&coded, def->confirmText, TEXT_PARAM_CODED1, amount.Ptr(), TEXT_PARAM_LITERAL2,
                           name, TEXT_PARAM_END);
        MakeConfirm(m_frameId, 0x254030, GUILD_INVITE_EDIT_CONFIRM, coded.Ptr());
    }
    // The name is copied before the field is emptied. An empty name ends it here, which matters
    // after a confirmation, as the field may have been changed meanwhile.
    void Send() {
        const GuildInviteDef* def = Def();
        if (!def)
            return;
        char16_t name[GUILD_NAME_CHARS + 1] = {};
        Name(name);
        if (!name[0])
            return;
        const HFrame field = FrameGetChild(m_frameId, GUILD_INVITE_EDIT_FIELD);
        CtlEditSetText(field, u"");
        FrameEnable(FrameGetChild(m_frameId, GUILD_INVITE_EDIT_BTN), false);
        // The name is passed twice, once as an address packed into the integer argument. It points
        // into this method's own array, so it is valid only until Send() returns.
        GuildTransactionStart(def->transaction, reinterpret_cast<uintptr_t>(name), name);
    }

    uint32_t m_kind = 0;
};

}  // namespace

// The listed broadcasts go to OnMessage(); everything else takes the usual instance path, which
// also creates the object.
uint32_t GuildInvitationListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return RouteMessages<CGuildInvitationList>(s_panelsListMsgs, hdr, data, out);
}

uint32_t GuildInvitationProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CGuildInvitation>(hdr, data, out);
}

// Does nothing when the frame is not an invitation list.
void GuildInvitationListSelect(HFrame list, uint32_t slot) {
    if (auto* invitations = InstanceOf<CGuildInvitationList>(list, GuildInvitationListProc))
        FrameSendMsg(invitations->List(), 104, AsData(slot), nullptr);
}

// Gives 0 both when no accept is under way and when the frame is not an invitation list.
uint32_t GuildInvitationListAcceptId(HFrame list) {
    auto* invitations = InstanceOf<CGuildInvitationList>(list, GuildInvitationListProc);
    return invitations ? invitations->AcceptId() : 0;
}

// The one broadcast is handled here and goes straight to Add(), so the class needs no message
// method of its own.
uint32_t GuildHistoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_GUILD_EVENT_ADDED) {
        UiCtlInstanceGet<CGuildHistory>(hdr)->Add(static_cast<const GuildClient::Event*>(data));
        return 0;
    }
    return UiCtlInstance<CGuildHistory>(hdr, data, out);
}

// A history line is a text control with some space above and below. It names CtlTextProc as its
// base and changes only two messages; the rest go to the base unchanged.
uint32_t GuildHistoryLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT: {
            // The base runs first to fill in its own insets, and the 4 above and below are added
            // to those.
            const uint32_t result = FrameDefProc(hdr, data, out);
            auto* insets = static_cast<FrameInsets*>(data);
            insets->top += 4;
            insets->bottom += 4;
            return result;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            // The text's layer is placed at the client rectangle, inside the insets; laid out over
            // the whole frame's height it would stand the insets' height above the line, past the
            // top of the list that holds it. It takes the client rectangle's size instead.
            FrameContentParams params = *static_cast<const FrameContentParams*>(data);
            params.width = params.clientRect.x1 - params.clientRect.x0;
            params.height = params.clientRect.y1 - params.clientRect.y0;
            return FrameDefProc(hdr, &params, out);
        }
    }
    return FrameDefProc(hdr, data, out);
}

// The message and rank broadcasts that CGuildMotd registered in OnCreate() are taken here; a new
// one needs a branch here as well as its registration.
uint32_t GuildMotdProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_GUILD_MOTD) {
        UiCtlInstanceGet<CGuildMotd>(hdr)->OnMotd(static_cast<const GuildUiMotd*>(data));
        return 0;
    }
    if (hdr.msgId == UI_MSG_GUILD_RANK_CHANGED) {
        UiCtlInstanceGet<CGuildMotd>(hdr)->OnRank();
        return 0;
    }
    return UiCtlInstance<CGuildMotd>(hdr, data, out);
}

uint32_t GuildInviteEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CGuildInviteEdit>(hdr, data, out);
}
