// The alliance page: the alliance's guilds in three collapsible categories (leader, members,
// invited), the leading guild's cape, the alliance leader's invite, expel and withdraw requests,
// a guild leader's leave request, travel to a selected guild's hall, and the alliance invitations
// the own guild has received.
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Guild/GuildInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

using namespace GuildUi;

namespace {

// The kind value of an invited guild. A kind is also the child code of its category frame and the
// bit position in the context's collapsedAlliance mask, so invited uses bit 1u << 1 = 2.
constexpr uint32_t ALLIANCE_INVITED = 1;

enum : uint32_t {
    ALLIANCE_ROW_SELECTION = 0,
    ALLIANCE_ROW_TABARD = 1,
    ALLIANCE_ROW_FACTION = 2,
    ALLIANCE_ROW_TITLE = 3,
    ALLIANCE_ROW_DATE = 4,
};

// Guild 0 and a guild without a cape both end with the tabard frame hidden; otherwise the cape is
// sent first and the frame shown after. The cape words are copied into a CompositeTabard rather
// than cast, so the cape array must hold at least sizeof(CompositeTabard) bytes.
void AllianceSetCape(HFrame tabard, uint32_t guildId) {
    const uint32_t* cape = guildId ? GuildCliGetGuildCape(guildId) : nullptr;
    if (cape) {
        CompositeTabard composite;
        std::memcpy(&composite, cape, sizeof(composite));
        UiTabardSet set = {0, &composite};
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, &set, nullptr);
    }
    FrameShow(tabard, cape != nullptr);
}

// A guild whose name has not arrived sorts first, as an empty name would.
int32_t AllianceRowSort(HFrame a, HFrame b) {
    // A row's child code is its guild id, because CGuildAllianceCategory::Add creates rows under
    // that code. The names can therefore be looked up without touching the row objects.
    const char16_t* x = GuildCliGetGuildName(FrameGetChildCode(a));
    const char16_t* y = GuildCliGetGuildName(FrameGetChildCode(b));
    return StrCmp(x ? x : u"", y ? y : u"", GUILD_NAME_CHARS) > 0 ? 1 : 0;
}

int32_t AllianceCategorySort(HFrame a, HFrame b) {
    // By the complement of the kind: leader, members, invited.
    return int32_t(FrameGetChildCode(b)) - int32_t(FrameGetChildCode(a));
}

// True while the invited category must stay on the page even with no guild in it, since it then
// carries the note and the invite editor. The page passes the result to
// CGuildAllianceList::KeepInvited and asks again when the rank or the own guild's entry changes.
bool AllianceKeepsInvited() {
    return GuildCliIsAllianceLeader() && !MissionCliIsObserver();
}

// ---- One guild ----

class CGuildAllianceMember : public CCtlInstance {
public:
    // The create parameter is the alliance entry, read only during creation. Update comes last
    // because it writes into the child frames made above it. The two registered messages reach
    // OnRecord through GuildAllianceMemberProc.
    void OnCreate(void* createParam) override {
        const auto* entry = static_cast<const GuildClient::AllianceEntry*>(createParam);
        const HFrame sel =
            FrameCreate(m_frameId, 0, ALLIANCE_ROW_SELECTION, GmCtlSelectionProc, nullptr, u"Selection");
        FrameSetSiblingLayer(sel, -1);
        FrameCreate(m_frameId, 0, ALLIANCE_ROW_TABARD, UiTabardProc, nullptr, u"Tabard");
        const HFrame faction =
            FrameCreate(m_frameId, 0x80000, ALLIANCE_ROW_FACTION, CtlTextProc, nullptr, u"TxtFaction");
        FrameSendMsg(faction, 91, AsData(16), nullptr);
        FrameSetTextStyle(faction, 2);
        const HFrame title =
            FrameCreate(m_frameId, 0x80000, ALLIANCE_ROW_TITLE, CtlTextProc, nullptr, u"TxtTitle");
        FrameSetTextStyle(title, 7);
        SetColor(title, GUILD_COLOR_ROW);
        const HFrame date =
            FrameCreate(m_frameId, 0x80000, ALLIANCE_ROW_DATE, CtlTextProc, nullptr, u"TxtJoinDate");
        FrameSetTextStyle(date, 2);
        FrameApplyForm(m_frameId, u"GuildAllianceMember");
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_INFO_FULL);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_INFO);
        Update(entry);
    }
    // The row does not mark itself selected: it asks the list for the selection, and the category
    // calls Selected when the list reports it. On a double click the request goes out before
    // notification 9, which climbs through the category (ACTIVATED) and the list (7) to the page's
    // Activate, so the page acts on the guild just clicked.
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
        if (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE)
            FrameNotify(m_frameId, 9, nullptr, nullptr);
    }
    void OnMouseOver(void* data) override {
        FrameSendMsg(FrameGetChild(m_frameId, ALLIANCE_ROW_SELECTION), 86, data, nullptr);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        Place(FrameGetChild(m_frameId, ALLIANCE_ROW_SELECTION), {0, 0}, {w, h});
        // With w = 400, h = 40 and faction text 120 wide: the cape gets min(20, 24) = 20, the
        // points min(200, max(80, 120)) = 120, and the name starts at 24 with 400 - 120 - 24 = 256
        // left. The max with 0 keeps a very narrow row from giving the texts a negative width.
        const float tw = std::min(h / 2, 24.0f);
        Place(FrameGetChild(m_frameId, ALLIANCE_ROW_TABARD), {0, 0}, {tw, h});
        // The faction points take the width their words need (up to half the row), so that they
        // end inside the row rather than under its edge.
        const HFrame faction = FrameGetChild(m_frameId, ALLIANCE_ROW_FACTION);
        const float fw = std::min(w / 2, std::max(std::min(80.0f, w / 4), FrameMeasureUnbounded(faction).x));
        Place(faction, {w - fw, 0}, {fw, h});
        const float x = tw + 4, tx = std::max(0.0f, w - fw - x);
        // The name's line is taller than the date's: each takes the height its own line needs,
        // the name on top, so that neither is cut at its frame.
        const HFrame title = FrameGetChild(m_frameId, ALLIANCE_ROW_TITLE);
        // With h = 40 and a name line of 24, the name takes max(20, 24) = 24 and sits at y = 16,
        // and the date gets the 16 below it. The y axis points up, so the top line has the larger
        // y.
        const float th = std::min(h, std::max(h / 2, FrameMeasureUnbounded(title).y));
        Place(title, {x, h - th}, {tx, th});
        Place(FrameGetChild(m_frameId, ALLIANCE_ROW_DATE), {x, 0}, {tx, h - th});
    }
    // The wanted height is the sum of the two text lines, but at least 32. The width is handed
    // back as offered, since OnSize divides up whatever width the row receives.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float h = FrameMeasureUnbounded(FrameGetChild(m_frameId, ALLIANCE_ROW_TITLE)).y +
                        FrameMeasureUnbounded(FrameGetChild(m_frameId, ALLIANCE_ROW_DATE)).y;
        *msg->result = {msg->width, std::max(h, 32.0f)};
    }
    void Selected(bool selected) {
        SetColor(FrameGetChild(m_frameId, ALLIANCE_ROW_TITLE),
                 selected ? GUILD_COLOR_ONLINE : GUILD_COLOR_ROW);
        FrameSendMsg(FrameGetChild(m_frameId, ALLIANCE_ROW_SELECTION), 87, AsData(selected), nullptr);
    }
    // Only the guild id is kept from the entry, so the caller's entry need not outlive the call. A
    // null entry leaves the row as it was. A join date of 0 hides the date line, and invited
    // guilds get a different date text from guilds already in the alliance.
    void Update(const GuildClient::AllianceEntry* entry) {
        if (!entry)
            return;
        m_guildId = entry->guildId;
        TArray<char16_t> title, date;
        SetText(FrameGetChild(m_frameId, ALLIANCE_ROW_TITLE), GuildTitle(&title, m_guildId));
        const HFrame dateText = FrameGetChild(m_frameId, ALLIANCE_ROW_DATE);
        FrameShow(dateText, entry->joinDate != 0);
        if (entry->joinDate)
            SetText(dateText,
                    TextEncodeToBuffer(
                        &date, entry->kind == ALLIANCE_INVITED ? 31678 : 566, TEXT_PARAM_CODED1,
                        ConstTimeFormatClock(OsTimeFromPacked(entry->joinDate), false), TEXT_PARAM_END));
        Record();
    }
    // The message reaches every row that registered for it, so the id test picks out the one row
    // concerned. The record serves only for that match: name, points and cape are read again from
    // the guild client. The date line is left alone because it comes from the alliance entry.
    void OnRecord(const GuildUiGuild* record) {
        if (record && record->guildId == m_guildId) {
            TArray<char16_t> title;
            SetText(FrameGetChild(m_frameId, ALLIANCE_ROW_TITLE), GuildTitle(&title, m_guildId));
            Record();
        }
    }

private:
    void Record() {
        // These starting values are what the row shows, 0 points, if the lookup fills in nothing.
        uint32_t faction = GUILD_FACTION_NONE, points = 0;
        GuildCliGetGuildFaction(m_guildId, &faction, &points);
        TArray<char16_t> coded;
        SetText(FrameGetChild(m_frameId, ALLIANCE_ROW_FACTION),
                TextEncodeToBuffer(&coded, 34456, TEXT_PARAM_NUM1, points, TEXT_PARAM_END));
        AllianceSetCape(FrameGetChild(m_frameId, ALLIANCE_ROW_TABARD), m_guildId);
    }

    // 0 until the first Update with an entry; afterwards the same id as the row's child code.
    uint32_t m_guildId = 0;
};

// Callers use the result without a null test, so pass only frames created with
// GuildAllianceMemberProc.
CGuildAllianceMember* AllianceRow(HFrame row) {
    return InstanceOf<CGuildAllianceMember>(row, GuildAllianceMemberProc);
}

// ---- One entry kind ----

constexpr uint32_t s_allianceInvitedMsgs[] = {UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_RANK_CHANGED,
                                              UI_MSG_GUILD_FACTION_CHANGED, UI_MSG_GUILD_STATUS_CHANGED};

// One collapsible group holding the guilds of a single kind. The kind is fixed at creation, and
// m_count follows the rows because they are added and removed only through Add and Remove. The
// note and the invite editor exist only in the invited category, where they come and go with the
// player's rights. Row selection and double clicks are passed up as CATEGORY_NOTIFY codes.
class CGuildAllianceCategory : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is the kind itself packed into the pointer, not the address of
        // something.
        m_kind = Value(createParam);
        const HFrame header =
            FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, AsData(1), nullptr);
        const HFrame list =
            FrameCreate(m_frameId, 0x200, GUILD_CATEGORY_LIST, CtlFrameListSelectProc, nullptr, nullptr);
        FrameSetMouseFlags(list, 0, ~0u);
        FrameSendMsg(list, 100, reinterpret_cast<void*>(&AllianceRowSort), nullptr);
        RefreshHeader();
        // Only the invited category listens to these messages; the other kinds have no note or
        // editor to keep current.
        if (m_kind == ALLIANCE_INVITED) {
            RefreshNoteAndEditor();
            for (uint32_t msg : s_allianceInvitedMsgs)
                FrameRegisterMsg(m_frameId, msg);
        }
        // A set bit means the player left this kind collapsed; kind 3 uses 1u << 3 = 8. This runs
        // after the header, list, note and editor exist, so that closing the body finds all of
        // them.
        if (GuildContextExists() && (GuildContextGet()->collapsedAlliance & (1u << m_kind))) {
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, AsData(0), nullptr);
            ShowBody(false);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == GUILD_CATEGORY_HEADER && n->notifyId == 7) {
            // The collapsed state lives in the guild context, which outlasts this frame. Without a
            // context a null mask is passed, and there is nowhere to remember the state.
            CategoryToggle(m_frameId, GuildContextExists() ? &GuildContextGet()->collapsedAlliance : nullptr,
                           1u << m_kind, Value(n->data) != 0);
        } else if (n->childCode == GUILD_CATEGORY_LIST) {
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED || n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The row may already be gone when its selection is cleared, so the highlight is
                // changed only if the row is found. The notification goes up in either case,
                // because the list above still has to forget the guild.
                if (const HFrame row = CtlFrameListGetItemFrameId(List(), Value(n->data)))
                    AllianceRow(row)->Selected(n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED);
                FrameNotify(m_frameId,
                            n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ? CATEGORY_NOTIFY_SELECTED
                                                                         : CATEGORY_NOTIFY_CLEARED,
                            n->data, nullptr);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data &&
                       static_cast<const CtlFrameListNotify*>(n->data)->notifyId == 9) {
                // Notification 9 is the row's double click. No guild id is passed along: the
                // selection notification sent before it has already named the guild.
                FrameNotify(m_frameId, CATEGORY_NOTIFY_ACTIVATED, nullptr, nullptr);
            }
        }
    }
    void OnSize(void* data) override { CategorySize(m_frameId, *static_cast<const FrameSizeMsg*>(data)); }
    void OnMeasure(void* data) override { CategoryMeasure(m_frameId, static_cast<FrameMeasureMsg*>(data)); }

    HFrame List() const { return FrameGetChild(m_frameId, GUILD_CATEGORY_LIST); }
    uint32_t Kind() const { return m_kind; }
    uint32_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // A guild that already has a row is refreshed in place and not counted twice. Only a new row
    // raises the count and rewrites the header.
    void Add(const GuildClient::AllianceEntry* entry) {
        if (const HFrame row = CtlFrameListGetItemFrameId(List(), entry->guildId)) {
            AllianceRow(row)->Update(entry);
            return;
        }
        CtlFrameListAddItem(List(), 0, entry->guildId, GuildAllianceMemberProc,
                            const_cast<GuildClient::AllianceEntry*>(entry));
        ++m_count;
        RefreshHeader();
    }
    // Returns false when the guild has no row here, which tells CGuildAllianceList::Remove to try
    // the next category. The test before the decrement keeps a count of 0 from wrapping round to
    // the largest uint32_t.
    bool Remove(uint32_t guildId) {
        if (!CtlFrameListGetItemFrameId(List(), guildId))
            return false;
        FrameSendMsg(List(), 88, AsData(guildId), nullptr);
        if (m_count)
            --m_count;
        RefreshHeader();
        return true;
    }
    // Unlike Add, this does not create a row. False tells CGuildAllianceList::Add that the guild
    // is new to this category and may still have a row in another one.
    bool Update(const GuildClient::AllianceEntry* entry) {
        const HFrame row = CtlFrameListGetItemFrameId(List(), entry->guildId);
        if (!row)
            return false;
        AllianceRow(row)->Update(entry);
        FrameSendMsg(List(), 97, AsData(entry->guildId), nullptr);
        return true;
    }
    void RefreshHeader() {
        const GuildHeaderText h = GuildAllianceHeader(m_kind, m_count);
        TArray<char16_t> title, coded;
        TextEncodeIdToBuffer(&title, h.title);
        // When the header text carries a number, the title is nested in it as a coded parameter;
        // otherwise the title is used alone.
        if (h.count)
            TextEncodeToBuffer(&coded, h.textId, TEXT_PARAM_CODED1, title.Ptr(), TEXT_PARAM_NUM1,
                               h.numbers[0], TEXT_PARAM_END);
        else
            coded.Assign(title.Ptr(), title.Count());
        FrameSendMsg(FrameGetChild(m_frameId, GUILD_CATEGORY_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     const_cast<char16_t*>(coded.Ptr()), nullptr);
    }
    // Brings the note and the invite editor in line with the player's present rights. It can be
    // called repeatedly: frames are created only when absent and destroyed only when no longer
    // wanted, so an editor in use survives a refresh that changes nothing for it.
    void RefreshNoteAndEditor() {
        if (m_kind != ALLIANCE_INVITED)
            return;
        const bool observer = MissionCliIsObserver();
        const bool leader = GuildCliIsAllianceLeader();
        uint32_t faction = GUILD_FACTION_NONE, points = 0;
        GuildCliGetGuildFaction(0, &faction, &points);
        const bool cape = GuildCliGetGuildStatus(0) >= GUILD_STATUS_CAPE;
        // The first unmet condition decides the text, in the order leader, cape, faction. A leader
        // whose guild has neither cape nor faction gets 33165 and sees 33162 only once the cape is
        // there. 514 appears when all three are met, which is also when the editor is offered.
        const uint32_t note = !leader ? 33164 : !cape ? 33165 : faction == GUILD_FACTION_NONE ? 33162 : 514;
        // A frame created while the category is collapsed must start hidden, or it would show
        // below a closed header. Having no guild context counts as open.
        const bool open = !GuildContextExists() || !(GuildContextGet()->collapsedAlliance & (1u << m_kind));
        HFrame noteFrame = FrameGetChild(m_frameId, GUILD_CATEGORY_NOTE);
        if (observer) {
            if (noteFrame)
                FrameDestroy(noteFrame);
        } else {
            if (!noteFrame) {
                noteFrame =
                    FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_NOTE, CtlTextMlProc, nullptr, nullptr);
                FrameShow(noteFrame, open);
            }
            TArray<char16_t> coded;
            CtlTextMlSetCodedText(noteFrame, TextEncodeIdToBuffer(&coded, note));
        }
        // An observer gets neither note nor editor, whatever the rank.
        const bool editor = !observer && leader && cape && faction != GUILD_FACTION_NONE;
        HFrame editorFrame = FrameGetChild(m_frameId, GUILD_CATEGORY_EDITOR);
        if (!editor && editorFrame) {
            FrameDestroy(editorFrame);
        } else if (editor && !editorFrame) {
            editorFrame = FrameCreate(m_frameId, 0x300, GUILD_CATEGORY_EDITOR, GuildInviteEditProc,
                                      AsData(GUILD_INVITE_ALLIANCE), u"InviteList");
            FrameShow(editorFrame, open);
        }
        // The children may have changed in number or, through a new note text, in height, so the
        // layout is redone each time.
        RelayoutChildren(m_frameId);
    }

private:
    void ShowBody(bool open) { CategoryShowBody(m_frameId, open); }

    uint32_t m_kind = 0;
    // Number of rows in the list, shown in the header and tested by Empty.
    uint32_t m_count = 0;
};

// CGuildAllianceList::Category passes frame 0 here when a kind has no category, and its callers
// take a null result to mean just that.
CGuildAllianceCategory* AllianceCategory(HFrame frame) {
    return InstanceOf<CGuildAllianceCategory>(frame, GuildAllianceCategoryProc);
}

// ---- The list of categories ----

class CGuildAllianceList : public CCtlInstance {
public:
    // Starts without categories; Category creates each one when first needed. The sort function is
    // set before any is added, so the order of the kinds does not depend on the order in which
    // entries arrive.
    void OnCreate(void*) override {
        const HFrame list = MakeListView(m_frameId, 0, CtlFrameListProc, 0, true);
        FrameSendMsg(list, 100, reinterpret_cast<void*>(&AllianceCategorySort), nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0 || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->data)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        // Each category has a selection list of its own, so the one guild selected on the whole
        // page is enforced here: every other category's list is sent message 102 before the new
        // guild is recorded.
        if (item->notifyId == CATEGORY_NOTIFY_SELECTED) {
            for (HFrame c = First(); c; c = Next(c))
                if (c != item->childId)
                    FrameSendMsg(AllianceCategory(c)->List(), 102, nullptr, nullptr);
            // The cleared branch below acts only when the cleared guild is still the recorded one.
            // When the selection goes from guild 7 to guild 9, a notification that 7 was cleared
            // arriving after this line does not match 9 and cannot wipe out the new selection.
            m_selected = Value(item->data);
            FrameNotify(m_frameId, 8, AsData(m_selected), nullptr);
        } else if (item->notifyId == CATEGORY_NOTIFY_CLEARED && m_selected == Value(item->data)) {
            m_selected = 0;
            FrameNotify(m_frameId, 8, AsData(0), nullptr);
        } else if (item->notifyId == CATEGORY_NOTIFY_ACTIVATED) {
            FrameNotify(m_frameId, 7, nullptr, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Place(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
    }

    HFrame List() const { return ListOf(m_frameId, 0); }
    HFrame First() const { return FrameGetRelative(List(), 1, 0); }
    HFrame Next(HFrame c) const { return FrameGetRelative(List(), 5, c); }
    // Looks a category up by kind. With make set, a missing one is created, the kind serving both
    // as child code and as create parameter; without it the result is null for a missing category.
    CGuildAllianceCategory* Category(uint32_t kind, bool make) {
        HFrame c = CtlFrameListGetItemFrameId(List(), kind);
        if (!c && make)
            c = CtlFrameListAddItem(List(), 0, kind, GuildAllianceCategoryProc, AsData(kind));
        return AllianceCategory(c);
    }
    void Add(const GuildClient::AllianceEntry* entry) {
        // A kind outside 1 to 3 has no category. The test also keeps odd values away from the
        // shift by kind in the category.
        if (!entry || entry->kind < 1 || entry->kind > 3)
            return;
        // An entry whose kind has not changed is refreshed in place, which leaves its row and the
        // selection alone.
        CGuildAllianceCategory* category = Category(entry->kind, false);
        if (category && category->Update(entry))
            return;
        // The guild is new or has changed kind, for example from 1 to 2 when an invited guild
        // joins. The old row must go before the new one is added: Remove takes the first row it
        // finds in display order, and members come before invited, so afterwards it would take the
        // new row.
        Remove(entry->guildId);
        Category(entry->kind, true)->Add(entry);
    }
    void Remove(uint32_t guildId) {
        for (HFrame c = First(); c; c = Next(c)) {
            CGuildAllianceCategory* category = AllianceCategory(c);
            if (!category->Remove(guildId))
                continue;
            // Tells the page that the selection is gone. If the row's removal has already led to a
            // cleared notification, m_selected is 0 by now and nothing is sent twice.
            if (m_selected == guildId) {
                m_selected = 0;
                FrameNotify(m_frameId, 8, AsData(0), nullptr);
            }
            // This may destroy the category the loop stands on, so the function returns at once
            // instead of stepping on from it. Stopping is enough, since Add keeps a guild to one
            // row.
            DropIfEmpty(category);
            return;
        }
    }
    // Sends no notification of its own to the page; the page resets its own selection before
    // calling this.
    void Clear() {
        m_selected = 0;
        FrameSendMsg(List(), 86, nullptr, nullptr);
    }
    void KeepInvited(bool keep) {
        // The flag is stored first because DropIfEmpty reads it: with the old value still in
        // place, an empty invited category would be kept.
        m_keepInvited = keep;
        if (keep)
            Category(ALLIANCE_INVITED, true);
        else if (CGuildAllianceCategory* category = Category(ALLIANCE_INVITED, false))
            DropIfEmpty(category);
    }
    // Takes the first row of the first shown category that has one, in display order, so the
    // leader comes before members and invited guilds. Returns the guild id, or 0 if there is no
    // row to select.
    uint32_t SelectFirst() {
        for (HFrame c = First(); c; c = Next(c)) {
            if (!FrameIsShown(c))
                continue;
            const HFrame list = AllianceCategory(c)->List();
            if (const HFrame row = FrameGetRelative(list, 1, 0)) {
                FrameSendMsg(list, 104, AsData(FrameGetChildCode(row)), nullptr);
                return FrameGetChildCode(row);
            }
        }
        return 0;
    }
    // Does nothing for a guild without a row. The page learns of the new selection through the
    // usual notifications, not from this call.
    void Select(uint32_t guildId) {
        for (HFrame c = First(); c; c = Next(c))
            if (CtlFrameListGetItemFrameId(AllianceCategory(c)->List(), guildId))
                FrameSendMsg(AllianceCategory(c)->List(), 104, AsData(guildId), nullptr);
    }
    uint32_t Selected() const { return m_selected; }

private:
    // Removes a category that has run empty, except the invited one while it is being kept. The
    // category object must not be used after this call.
    void DropIfEmpty(CGuildAllianceCategory* category) {
        if (!category->Empty() || (m_keepInvited && category->Kind() == ALLIANCE_INVITED))
            return;
        FrameSendMsg(List(), 88, AsData(category->Kind()), nullptr);
    }

    bool m_keepInvited = false;
    uint32_t m_selected = 0;
};

CGuildAllianceList* AllianceList(HFrame frame) {
    return InstanceOf<CGuildAllianceList>(frame, GuildAllianceListProc);
}

// ---- Page ----

constexpr uint32_t s_alliancePageMsgs[] = {
    UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_ALLIANCE_CLEARED,
    UI_MSG_GUILD_RANK_CHANGED,   UI_MSG_GUILD_INFO_FULL,        UI_MSG_GUILD_INFO,
    UI_MSG_GUILD_INVITE_ADDED,   UI_MSG_GUILD_INVITE_REMOVED,   UI_MSG_GUILD_RESULT,
};
// Buttons left to right, with their texts.
constexpr uint32_t s_allianceButtons[][2] = {
    {GUILD_ALLIANCE_TRAVEL, 508}, {GUILD_ALLIANCE_HALL, 512},     {GUILD_ALLIANCE_LEAVE, 565},
    {GUILD_ALLIANCE_EXPEL, 507},  {GUILD_ALLIANCE_WITHDRAW, 509},
};

// The page runs one request at a time: a button opens a confirmation box, Yes calls Start, and
// m_transaction blocks further requests until the reply with the same id arrives. m_selected
// mirrors the list's selection, and RefreshButtons must follow each change to either value, since
// the buttons depend on both.
class CGuildAlliance : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame frame = m_frameId;
        FrameCreate(frame, 0x100, GUILD_ALLIANCE_LIST, GuildAllianceListProc, nullptr, nullptr);
        const HFrame cape = FrameCreate(frame, 0x6100, GUILD_ALLIANCE_CAPE, UiTabardProc, nullptr, nullptr);
        FrameSetSiblingLayer(cape, -1);
        for (const auto& button : s_allianceButtons) {
            // The hall and travel buttons are decided once, when the page is created.
            // RefreshButtons later reads from the mere existence of these frames whether the two
            // actions apply.
            if (button[0] == GUILD_ALLIANCE_HALL && !GuildIsInOwnHall())
                continue;
            if (button[0] == GUILD_ALLIANCE_TRAVEL && !GuildCanTravelToHall())
                continue;
            MakeButton(frame, 0x40100, button[0], button[1]);
        }
        CGuildAllianceList* list = List();
        for (const GuildClient::AllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
             e = GuildCliNextAllianceEntry(e))
            list->Add(e);
        // Done after the entries are in, so that the category is created for its own sake only if
        // no invited guild has already brought it about.
        list->KeepInvited(AllianceKeepsInvited());
        RefreshButtons();
        InviteList();
        const uint32_t first = list->SelectFirst();
        // The list's notification normally sets m_selected during SelectFirst. This covers the
        // case where it has not, so that the buttons match the highlighted row.
        if (first != m_selected) {
            m_selected = first;
            RefreshButtons();
        }
        Cape();
        // Registered last, so that no message finds the page before its list and cape exist.
        for (uint32_t msg : s_alliancePageMsgs)
            FrameRegisterMsg(frame, msg);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        switch (n->childCode) {
            case GUILD_ALLIANCE_LIST:
                // 7 is a double click on a guild; 8 carries the selected guild id, or 0 when
                // nothing is selected any more.
                if (n->notifyId == 7)
                    Activate();
                else if (n->notifyId == 8 && Value(n->data) != m_selected) {
                    m_selected = Value(n->data);
                    RefreshButtons();
                }
                return;
            case GUILD_ALLIANCE_EXPEL:
            case GUILD_ALLIANCE_LEAVE:
            case GUILD_ALLIANCE_WITHDRAW:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Confirm(n->childCode == GUILD_ALLIANCE_EXPEL   ? TRANSACTION_EXPEL_GUILD
                            : n->childCode == GUILD_ALLIANCE_LEAVE ? TRANSACTION_LEAVE_ALLIANCE
                                                                   : TRANSACTION_CANCEL_GUILD_INVITE);
                return;
            case GUILD_ALLIANCE_HALL:
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameBroadcastMsg(UI_MSG_TRAVEL_NO_MAP, nullptr, nullptr);
                return;
            case GUILD_ALLIANCE_TRAVEL:
                // A guild without a known alliance key is skipped, and the click then has no
                // effect.
                if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_selected)
                    if (const uint8_t* key = GuildCliGetAllianceKey(m_selected))
                        FrameBroadcastMsg(UI_MSG_TRAVEL_TO_KEY, key, nullptr);
                return;
            case GUILD_ALLIANCE_CONFIRM:
                // The confirmation box carries the request type in its user data, which lets one
                // child code serve all three questions.
                if (n->notifyId == GUILD_CONFIRM_YES)
                    Start(FrameGetUserData(n->childId));
                return;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        float x = 0, bh = 0;
        // The first pass finds the tallest shown button, so that the second can give them all the
        // same height. Hidden and missing buttons take no width, so the row has no gaps.
        for (const auto& button : s_allianceButtons) {
            const HFrame b = FrameGetChild(m_frameId, button[0]);
            if (!b || !FrameIsShown(b))
                continue;
            bh = std::max(bh, FrameMeasure(b, {150, 0}).y);
        }
        for (const auto& button : s_allianceButtons) {
            const HFrame b = FrameGetChild(m_frameId, button[0]);
            if (!b || !FrameIsShown(b))
                continue;
            Place(b, {x, 0}, {150, bh});
            x += 150;
        }
        float bottom = bh + 4;
        if (const HFrame invites = FrameGetChild(m_frameId, GUILD_ALLIANCE_INVITES)) {
            // With h = 324 and buttons 20 high, bottom is 24. The invitations take (324 - 24) / 3
            // = 100, and the alliance list gets the 200 from 124 up.
            const float ih = std::max(0.0f, (h - bottom) / 3);
            Place(invites, {0, bottom}, {w, ih});
            bottom += ih;
        }
        Place(FrameGetChild(m_frameId, GUILD_ALLIANCE_LIST), {0, bottom}, {w, std::max(0.0f, h - bottom)});
        // The cape is twice as high as wide and sits in the top right corner, over the list. In
        // the same example with w = 300: cw = 75, y = max(124, 174) = 174 and height min(150, 200)
        // = 150. The limits on y and height keep it above the lower parts when the page is short.
        const float cw = std::min(96.0f, w / 4);
        Place(FrameGetChild(m_frameId, GUILD_ALLIANCE_CAPE), {w - cw, std::max(bottom, h - 2 * cw)},
              {cw, std::min(2 * cw, std::max(0.0f, h - bottom))});
    }
    void OnMessage(uint32_t msgId, const void* data) {
        switch (msgId) {
            case UI_MSG_GUILD_ALLIANCE_ADDED: {
                const auto* entry = static_cast<const GuildClient::AllianceEntry*>(data);
                if (!entry)
                    return;
                List()->Add(entry);
                // An entry for the own guild can change whether it leads the alliance, which
                // decides both the invited category and the buttons.
                if (entry->guildId == GuildCliGetOwnGuildId()) {
                    List()->KeepInvited(AllianceKeepsInvited());
                    RefreshButtons();
                }
                if (entry->kind == GUILD_ALLIANCE_LEADER)
                    Cape();
                return;
            }
            case UI_MSG_GUILD_ALLIANCE_REMOVED:
                // The data points to the id of the removed guild, not to an entry.
                if (data)
                    List()->Remove(*static_cast<const uint32_t*>(data));
                return;
            case UI_MSG_GUILD_ALLIANCE_CLEARED:
                // Reset here because CGuildAllianceList::Clear does not report the lost selection.
                m_selected = 0;
                List()->Clear();
                RefreshButtons();
                return;
            case UI_MSG_GUILD_RANK_CHANGED:
                List()->KeepInvited(AllianceKeepsInvited());
                RefreshButtons();
                return;
            case UI_MSG_GUILD_INFO_FULL:
            case UI_MSG_GUILD_INFO:
                // The leading guild's cape may arrive after the page was built, so its record
                // triggers another try.
                if (data && static_cast<const GuildUiGuild*>(data)->guildId == GuildCliGetAllianceLeader())
                    Cape();
                return;
            case UI_MSG_GUILD_INVITE_ADDED:
            case UI_MSG_GUILD_INVITE_REMOVED:
                InviteList();
                return;
            case UI_MSG_GUILD_RESULT:
                // Replies to requests started elsewhere carry other ids and are ignored. The
                // m_transaction test keeps a reply with id 0 from matching an idle page.
                if (data && m_transaction &&
                    static_cast<const GuildTransactionReply*>(data)->id == m_transaction) {
                    m_transaction = 0;
                    RefreshButtons();
                }
                return;
        }
    }
    void Select(uint32_t guildId) { List()->Select(guildId); }

private:
    CGuildAllianceList* List() const { return AllianceList(FrameGetChild(m_frameId, GUILD_ALLIANCE_LIST)); }
    void Cape() {
        AllianceSetCape(FrameGetChild(m_frameId, GUILD_ALLIANCE_CAPE), GuildCliGetAllianceLeader());
    }
    // The invitation list lives from the first alliance invitation to the last.
    void InviteList() {
        // Works from the current count rather than from the message, so added and removed
        // invitations share it. If the list already matches the count, the function returns before
        // the form and layout are redone.
        const bool want = GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE) != 0;
        const HFrame list = FrameGetChild(m_frameId, GUILD_ALLIANCE_INVITES);
        if (want && !list)
            FrameCreate(m_frameId, 0, GUILD_ALLIANCE_INVITES, GuildInvitationListProc,
                        AsData(GUILD_INVITE_ALLIANCE), u"InviteList");
        else if (!want && list)
            FrameDestroy(list);
        else
            return;
        FrameApplyForm(m_frameId, want ? u"GuildAlliance-IncomingInvites" : u"GuildAlliance");
        RelayoutChildren(m_frameId);
    }
    // Collects everything the buttons depend on and leaves the decision to GuildAllianceButtons.
    // With no guild selected, the kind and status are given as 0 without asking the guild client.
    void RefreshButtons() {
        const GuildAllianceState state = {
            GuildCliIsAllianceLeader(),
            m_selected,
            m_selected != 0 && m_selected == GuildCliGetOwnGuildId(),
            m_selected ? GuildCliGetAllianceKind(m_selected) : 0,
            m_selected ? GuildCliGetGuildStatus(m_selected) : 0,
            GuildCliGetPlayerRank(),
            m_transaction != 0,
            FrameGetChild(m_frameId, GUILD_ALLIANCE_HALL) != 0,
            FrameGetChild(m_frameId, GUILD_ALLIANCE_TRAVEL) != 0,
        };
        GuildButtonState buttons[GUILD_ALLIANCE_BTNS];
        GuildAllianceButtons(state, buttons);
        // Must keep the order in which GuildAllianceButtons fills its results, which is not the
        // left to right order of s_allianceButtons: index 1 is expel here but hall there.
        static constexpr uint32_t CODES[GUILD_ALLIANCE_BTNS] = {GUILD_ALLIANCE_TRAVEL, GUILD_ALLIANCE_EXPEL,
                                                                GUILD_ALLIANCE_LEAVE, GUILD_ALLIANCE_HALL,
                                                                GUILD_ALLIANCE_WITHDRAW};
        for (uint32_t i = 0; i < GUILD_ALLIANCE_BTNS; ++i)
            ShowEnable(m_frameId, CODES[i], buttons[i].shown, buttons[i].enabled);
        // Shown buttons are packed from the left, so a change in visibility moves the others.
        RelayoutChildren(m_frameId);
    }
    // A double click stands for the first shown button of hall, then travel. If that button is
    // disabled nothing happens; the other one is not tried in its place.
    void Activate() {
        for (uint32_t code : {GUILD_ALLIANCE_HALL, GUILD_ALLIANCE_TRAVEL}) {
            const HFrame button = FrameGetChild(m_frameId, code);
            if (button && FrameIsShown(button)) {
                if (FrameIsEnabled(button))
                    CtlBtnClick(button);
                return;
            }
        }
    }
    void Confirm(uint32_t type) {
        if (!m_selected || m_transaction)
            return;  // the buttons are disabled then
        // A question still open is replaced, since the box has a single child code and its type
        // must match the button clicked last.
        if (const HFrame old = FrameGetChild(m_frameId, GUILD_ALLIANCE_CONFIRM))
            FrameDestroy(old);
        TArray<char16_t> coded;
        const char16_t* name = GuildCliGetGuildName(m_selected);
        // The question about leaving concerns the own guild and names none; the other two include
        // the selected guild's name.
        if (type == TRANSACTION_LEAVE_ALLIANCE)
            TextEncodeIdToBuffer(&coded, 597);
        else
            TextWithName(&coded, type == TRANSACTION_EXPEL_GUILD ? 612 : 1850, name);
        const HFrame box = MakeConfirm(m_frameId, 0x254030, GUILD_ALLIANCE_CONFIRM, coded.Ptr());
        FrameSetUserData(box, type);
    }
    // Tests the same conditions as Confirm again, because the selection can vanish or a request
    // can start while the box is open.
    void Start(uint32_t type) {
        if (!m_selected || m_transaction)
            return;
        // A zeroed local copy gives the requests a buffer of full name length, empty if the name
        // has not arrived.
        char16_t name[GUILD_NAME_CHARS] = {};
        const char16_t* selectedName = GuildCliGetGuildName(m_selected);
        StrCopy(name, selectedName ? selectedName : u"", GUILD_NAME_CHARS);
        switch (type) {
            case TRANSACTION_EXPEL_GUILD:
                m_transaction = GuildTransactionStart(type, m_selected, name);
                break;
            case TRANSACTION_LEAVE_ALLIANCE: {
                // Leaving is addressed to the alliance leader by name, with 0 in place of a guild
                // id. The selected guild plays no part in the request.
                const uint32_t leader = GuildCliGetAllianceLeader();
                const char16_t* leaderName = leader ? GuildCliGetGuildName(leader) : nullptr;
                m_transaction = GuildTransactionStart(type, 0, leaderName);
                break;
            }
            case TRANSACTION_CANCEL_GUILD_INVITE:
                // Here the second argument is the address of the name buffer instead of a guild
                // id. The buffer exists only until Start returns.
                m_transaction = GuildTransactionStart(type, reinterpret_cast<uintptr_t>(name), name);
                break;
            default:
                return;
        }
        // With a transaction now pending this disables the request buttons. If the start returned
        // 0 the page stays idle and they remain usable.
        RefreshButtons();
    }

    uint32_t m_selected = 0;
    // Id of the request awaiting its reply; 0 when there is none.
    uint32_t m_transaction = 0;
};

}  // namespace

// The table given here is the one OnCreate registers from, so a message added to it also needs a
// case in CGuildAlliance::OnMessage.
uint32_t GuildAllianceProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return RouteMessages<CGuildAlliance>(s_alliancePageMsgs, hdr, data, out);
}

uint32_t GuildAllianceListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CGuildAllianceList>(hdr, data, out);
}

// The rights messages are caught before the general control handling and all lead to the same
// refresh, which reads the current state itself and needs none of their data.
uint32_t GuildAllianceCategoryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    for (uint32_t msg : s_allianceInvitedMsgs)
        if (hdr.msgId == msg) {
            UiCtlInstanceGet<CGuildAllianceCategory>(hdr)->RefreshNoteAndEditor();
            return 0;
        }
    return UiCtlInstance<CGuildAllianceCategory>(hdr, data, out);
}

// Guild info messages go straight to OnRecord; everything else takes the ordinary control path.
uint32_t GuildAllianceMemberProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_GUILD_INFO_FULL || hdr.msgId == UI_MSG_GUILD_INFO) {
        UiCtlInstanceGet<CGuildAllianceMember>(hdr)->OnRecord(static_cast<const GuildUiGuild*>(data));
        return 0;
    }
    return UiCtlInstance<CGuildAllianceMember>(hdr, data, out);
}

// Does nothing if the frame has no alliance page instance, or if the guild has no row on it.
void GuildAllianceSelect(HFrame page, uint32_t guildId) {
    if (auto* alliance = InstanceOf<CGuildAlliance>(page, GuildAllianceProc))
        alliance->Select(guildId);
}
