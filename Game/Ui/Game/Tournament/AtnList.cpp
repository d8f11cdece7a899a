// The tournament list (every tournament by start time, the own-instance markers, the selected
// one's detail below) and the tournament detail, a column of texts describing one tournament. The
// list follows the mission client only when told to rebuild; a rebuild keeps the frames of the
// tournaments that remain, so the selection and the scroll position survive it.
#include "Base/Os/Assert.h"
#include "Base/Os/OsTime.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/Game/Tournament/AtnInt.h"

#include <algorithm>

namespace atnlist {

constexpr TextId TEXT_NAME_AND_START = 61756;
constexpr TextId TEXT_OWN_INSTANCE = 65453;
constexpr TextId TEXT_FIGURE_C = 63452;
constexpr TextId TEXT_TICKETS = 69946;
constexpr TextId TEXT_TYPE_0 = 59856;
constexpr TextId TEXT_TYPE_1 = 61748;
constexpr TextId TEXT_PERIOD_WRAP = 62465;
constexpr TextId TEXT_PERIOD_0 = 59861;
constexpr TextId TEXT_PERIOD_1 = 59862;
constexpr TextId TEXT_PERIOD_2_3 = 73510;
constexpr TextId TEXT_PERIOD_4 = 73511;
constexpr TextId TEXT_PERIOD_5 = 59879;
constexpr TextId TEXT_DESC_TYPE_0[3] = {76871, 76873, 76875};
constexpr TextId TEXT_DESC_PAIR = 88057;
constexpr GrColor ITEM_COLOR = 0xFFF0F0F0;
constexpr GrColor ITEM_SELECTED_COLOR = 0xFFFFEAB8;
constexpr float ITEM_HEIGHT = 32;

// These go to the view frame and ITEM_MSG_ values go to an item. The receiver decides what a
// number means: 86 clears the list here but unselects an item there.
enum : uint32_t {
    LIST_MSG_CLEAR = 86,
    LIST_MSG_REMOVE = 88,
    LIST_MSG_IS_EMPTY = 93,
    LIST_MSG_SORT_ITEM = 97,
    LIST_MSG_SET_SORT = 100,
    LIST_MSG_SELECT = 104,
};
enum : uint32_t {
    ITEM_MSG_UNSELECTED = 86,
    ITEM_MSG_SELECTED = 87,
    ITEM_MSG_SET = 105,
    ITEM_MSG_MARKER = 106,
};
// An item sends this when it is double-clicked. It reaches CList::OnNotify wrapped as
// CTL_FRAMELIST_NOTIFY_ITEM and leaves the list as NOTIFY_OPEN, which carries no data.
constexpr uint32_t ITEM_NOTIFY_OPEN = 10;
constexpr uint32_t NOTIFY_OPEN = 7;
// Its data is the selected tournament's id itself, cast to a pointer, and 0 when nothing is
// selected.
constexpr uint32_t NOTIFY_SELECTION = 8;

// The row is the month minus one and the thirteenth row is the fallback. The columns are R, P, Q,
// Bt, Ct, the order in which Description picks them apart, so a column cannot move without
// changing it too.
constexpr uint32_t MONTH_ROWS[13][5] = {
    {10666, 10690, 10696, 41160, 39732}, {10696, 22078, 22072, 39738, 22084},
    {10690, 39732, 41564, 10660, 10666}, {39738, 22084, 22078, 10702, 41564},
    {10666, 10690, 22072, 39738, 22078}, {39732, 22078, 10690, 22066, 22084},
    {39738, 41564, 39732, 10660, 22078}, {41160, 10666, 22072, 10702, 10690},
    {39732, 22066, 41160, 41564, 10696}, {41564, 10702, 22084, 22072, 39732},
    {22084, 22072, 10678, 41160, 22078}, {39732, 10666, 10690, 10660, 10696},
    {10666, 10666, 10666, 10666, 10666},
};

// Like Date and Id below, this returns an owned copy. A caller can therefore prepare several
// pieces and hand them all to one TextEncode, though each piece needed an encoding of its own.
std::u16string Clock(uint32_t seconds2001, bool flag) {
    return AtnCopy(ConstTimeFormatClock(TimeSeconds2001ToFileTime(seconds2001), flag));
}

std::u16string Date(uint32_t seconds2001, uint32_t flags) {
    return AtnCopy(ConstTimeFormatDate(TimeSeconds2001ToFileTime(seconds2001), flags));
}

std::u16string Id(TextId id) {
    return AtnCopy(TextEncodeId(id));
}

std::u16string NameAndStart(const MissionTournamentInfo& info) {
    const std::u16string name = Id(info.nameTextId), clock = Clock(info.startTime, false);
    return AtnCopy(TextEncode(TEXT_NAME_AND_START, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED2,
                              clock.c_str(), TEXT_PARAM_END));
}

std::u16string FormatText(const MissionTournamentInfo& info, uint32_t formatKind) {
    return AtnCopy(ConstTournamentFormatText({formatKind, info.figureA, info.figureB}));
}

// Builds the inner text for the period, then wraps it in TEXT_PERIOD_WRAP. An unknown period
// leaves before the wrap, because a wrapped empty text would no longer be empty and SetText would
// show the line.
std::u16string PeriodText(const MissionTournamentInfo& info, uint32_t formatKind) {
    std::u16string text;
    switch (info.period) {
        case 0: {
            const std::u16string a = Date(info.startTime, 2), b = Clock(info.startTime, true),
                                 c = Date(info.secondTime, 2);
            text = AtnCopy(TextEncode(TEXT_PERIOD_0, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED2,
                                      b.c_str(), TEXT_PARAM_CODED3, c.c_str(), TEXT_PARAM_END));
            break;
        }
        // Period 1 takes both date and clock from thirdTime, while period 0 shows the start with
        // its clock and then the date of secondTime.
        case 1: {
            const std::u16string a = Date(info.thirdTime, 2), b = Clock(info.thirdTime, true);
            text = AtnCopy(TextEncode(TEXT_PERIOD_1, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED2,
                                      b.c_str(), TEXT_PARAM_END));
            break;
        }
        case 2:
        case 3:
        case 4: {
            const std::u16string format = FormatText(info, formatKind);
            text = AtnCopy(TextEncode(info.period == 4 ? TEXT_PERIOD_4 : TEXT_PERIOD_2_3, TEXT_PARAM_CODED1,
                                      format.c_str(), TEXT_PARAM_END));
            break;
        }
        case 5:
            text = Id(TEXT_PERIOD_5);
            break;
        default:
            // A period the client does not know has no line.
            return std::u16string();
    }
    return AtnCopy(TextEncode(TEXT_PERIOD_WRAP, TEXT_PARAM_CODED1, text.c_str(), TEXT_PARAM_END));
}

// Gives an empty text, and so a hidden line, for ATN_NO_TEXT and for types other than 0 and 1.
// Type 0 fills its text with three fixed pieces; type 1 picks its pieces by the month of
// secondTime.
std::u16string Description(const MissionTournamentInfo& info) {
    if (info.descriptionTextId == ATN_NO_TEXT)
        return std::u16string();
    if (info.type == 0) {
        const std::u16string a = Id(TEXT_DESC_TYPE_0[0]), b = Id(TEXT_DESC_TYPE_0[1]),
                             c = Id(TEXT_DESC_TYPE_0[2]);
        return AtnCopy(TextEncode(info.descriptionTextId, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED2,
                                  b.c_str(), TEXT_PARAM_CODED3, c.c_str(), TEXT_PARAM_END));
    }
    if (info.type != 1)
        return std::u16string();
    OsTimeDesc desc{};
    // A time that cannot be converted gives month 0, which AtnMonthRow answers with its fallback
    // row, so the text still gets all its pieces.
    const uint32_t month =
        OsTimeToDesc(TimeSeconds2001ToFileTime(info.secondTime), &desc) ? uint32_t(desc.month) : 0;
    const uint32_t(&row)[5] = AtnMonthRow(month);
    // For month 3 the row is {10690, 39732, 41564, 10660, 10666}. The pair then holds 10666,
    // 41564, 39732 (Ct, Q, P), and the whole text receives 10660 (Bt), the pair and 10690 (R).
    const std::u16string bt = Id(row[3]), ct = Id(row[4]), q = Id(row[2]), p = Id(row[1]), r = Id(row[0]);
    const std::u16string pair =
        AtnCopy(TextEncode(TEXT_DESC_PAIR, TEXT_PARAM_CODED1, ct.c_str(), TEXT_PARAM_CODED2, q.c_str(),
                           TEXT_PARAM_CODED3, p.c_str(), TEXT_PARAM_END));
    return AtnCopy(TextEncode(info.descriptionTextId, TEXT_PARAM_CODED1, bt.c_str(), TEXT_PARAM_CODED2,
                              pair.c_str(), TEXT_PARAM_CODED3, r.c_str(), TEXT_PARAM_END));
}

// Records with id 0 cannot be list items (0 is no selection): skipped, said once.
bool s_atnListZeroLogged;

// The sort handler's view of an item: its tournament, or none once the tournament is gone.
const MissionTournament* ItemTournament(HFrame item) {
    // An item's child code is its tournament id, because Rebuild adds items under that code. The
    // lookup runs anew on each comparison, so no pointer to a tournament is kept here.
    return MissionCliGetTournament(FrameGetChildCode(item));
}

// A vanished tournament sorts after every other, then by id, so the order stays total.
int32_t CompareItems(HFrame a, HFrame b) {
    const MissionTournament* ta = ItemTournament(a);
    const MissionTournament* tb = ItemTournament(b);
    if (!ta || !tb) {
        // At least one is null here, so unequal pointers mean that exactly one tournament is gone,
        // and the one still present comes first. Equal pointers mean both are gone, and the ids
        // decide.
        if (ta != tb)
            return ta ? -1 : 1;
        return FrameGetChildCode(a) > FrameGetChildCode(b) ? 1 : -1;
    }
    // The answer is 1 or -1, never 0. With equal start times, ids 7 and 9 compare as -1, so 7
    // stands above 9 whatever order they were added in.
    return AtnTournamentAfter(MissionTournamentGetInfo(*ta), MissionTournamentGetInfo(*tb)) ? 1 : -1;
}

// ---- List item ----

class CItem : public CCtlInstance {
public:
    uint32_t m_tournId;

    HFrame Highlight() const { return FrameGetChild(m_frameId, ATN_ITEM_CHILD_HIGHLIGHT); }
    HFrame Text() const { return FrameGetChild(m_frameId, ATN_ITEM_CHILD_TEXT); }
    // The marker frame exists only while the marker is shown, so a null result also means "not
    // marked". SetMarker and OnSize both rely on this.
    HFrame Marker() const { return FrameGetChild(m_frameId, ATN_ITEM_CHILD_MARKER); }

    void OnCreate(void*) override {
        const HFrame highlight =
            FrameCreate(m_frameId, 0, ATN_ITEM_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetSiblingLayer(highlight, -1);
        const HFrame text =
            FrameCreate(m_frameId, 0x20300, ATN_ITEM_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
        // Gives the text its unselected colour from the start. It must come after both children
        // are created, since it sends a message to each.
        SetSelected(false);
    }
    // The colour and the flag travel by value inside the data pointer, so neither needs storage
    // that outlives the message.
    void SetSelected(bool selected) {
        FrameSendMsg(Text(), 90,
                     reinterpret_cast<void*>(uintptr_t(selected ? ITEM_SELECTED_COLOR : ITEM_COLOR)),
                     nullptr);
        FrameSendMsg(Highlight(), 87, reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
    }
    // The record is only read during the call and no pointer to it is kept. Rebuild depends on
    // that, as it passes elements of a local vector.
    void Set(const MissionTournamentInfo* info) {
        m_tournId = info->tournamentId;
        CtlTextSetCodedText(Text(), NameAndStart(*info).c_str());
    }
    // Repeating the same state does nothing, so the list can send this to every item at any time.
    // A relayout follows only when the marker frame is made or destroyed, because the text's width
    // changes only then.
    void SetMarker(bool shown) {
        if (shown && !Marker()) {
            const HFrame marker =
                FrameCreate(m_frameId, 0x20300, ATN_ITEM_CHILD_MARKER, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(marker, 2);
            CtlTextSetCodedText(marker, TextEncodeId(TEXT_OWN_INSTANCE));
            FrameRelayout(m_frameId);
        } else if (!shown && Marker()) {
            FrameDestroy(Marker());
            FrameRelayout(m_frameId);
        }
    }
    // Only button 0 counts. A press flagged as a double click asks to open and does not ask for
    // the selection again; any other press asks for the selection, which the item leaves to the
    // list instead of marking itself.
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        FrameNotify(
            m_frameId,
            (mouse->flags & FRAME_MOUSE_EVENT_DOUBLE) ? ITEM_NOTIFY_OPEN : CTL_TEXTSEL_NOTIFY_WANTS_SELECTION,
            nullptr, nullptr);
    }
    void OnMouseOver(void* data) override { FrameSendMsg(Highlight(), 86, data, nullptr); }
    // For a 200 by 32 item the highlight gets the full width from y 2 to 30, and marker and text
    // share x 4 to 196, y 4 to 28.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        AtnInset(&margins, 2, 0x11);
        FrameMarginsParams params{};
        FramePlaceInMargins(Highlight(), 0x60, &margins, &params);
        // The margins start again from the full size, because the highlight's inset has already
        // changed them and the text's inset is counted from the item's edge.
        margins = {0, 0, size->width, size->height};
        AtnInset(&margins, 4, 0x11);
        AtnInset(&margins, 4, 0x0C);
        // The marker is placed before the text, so that the text gets the room left over. The
        // inset at x1 then keeps two units between them; without a marker the text has the whole
        // width.
        if (const HFrame marker = Marker()) {
            FrameMarginsParams m{};
            FramePlaceInMargins(marker, 0xC8, &margins, &m);
            AtnInset(&margins, 2, 0x08);
        }
        FrameMarginsParams t{};
        FramePlaceInMargins(Text(), 0x60, &margins, &t);
    }
    // The height is fixed whatever the text, and the width is the one offered, so a long name
    // cannot make an item taller than its neighbours.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {m->width, ITEM_HEIGHT};
    }
};

// ---- Detail ----

class CDetail : public CCtlInstance {
public:
    // ATN_DETAIL_MSG_SET stores this without touching the texts; they change on the next Refresh,
    // which sets it back to 0 if the tournament no longer exists.
    uint32_t m_tournId;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    void OnCreate(void*) override {
        for (uint32_t code :
             {ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_FIGURE_C, ATN_DETAIL_CHILD_TICKETS,
              ATN_DETAIL_CHILD_NAME, ATN_DETAIL_CHILD_TYPE, ATN_DETAIL_CHILD_PERIOD}) {
            // Only the name is a static text, the other five are mark-up texts. SetText chooses
            // its setter by the same test, so a child that changes its kind here must change there
            // as well.
            const HFrame text = FrameCreate(
                m_frameId, 0x300, code, code == ATN_DETAIL_CHILD_NAME ? AtnTextInsetProc : AtnMlTextInsetProc,
                nullptr, nullptr);
            if (code == ATN_DETAIL_CHILD_NAME)
                FrameSetTextStyle(text, 8);
        }
    }
    // An empty text hides its line, and Stack passes over hidden lines, so the lines below close
    // up. The empty text is still set, so the old one does not linger in the hidden frame.
    void SetText(uint32_t code, const std::u16string& text) {
        const HFrame child = Child(code);
        FrameShow(child, !text.empty());
        if (code == ATN_DETAIL_CHILD_NAME)
            CtlTextSetCodedText(child, text.c_str());
        else
            CtlTextMlSetCodedText(child, text.c_str());
    }
    void Refresh() {
        if (!m_tournId)
            return;
        // Looked up by id on each refresh, since a tournament can vanish between two refreshes and
        // a stored pointer would not show it.
        const MissionTournament* tourn = MissionCliGetTournament(m_tournId);
        if (!tourn) {
            // The tournament went away: nothing of it stays on screen, nor its id.
            m_tournId = 0;
            for (uint32_t code = 0; code < 6; ++code)
                SetText(code, std::u16string());
            FrameRelayout(m_frameId);
            return;
        }
        // The kind is a field of the tournament and is passed beside its info record. The
        // resulting lines are indexed by child code, so line and child share one number in the
        // loop below.
        const AtnDetailTexts texts = AtnTournamentDetailTexts(MissionTournamentGetInfo(*tourn), tourn->kind);
        for (uint32_t code = 0; code < 6; ++code)
            SetText(code, texts.lines[code]);
        FrameRelayout(m_frameId);
    }
    // From the upper edge down: name, description and a gap, period, type, C, tickets.
    template <class Place>
    void Stack(Place place) {
        // OnSize and OnMeasure both walk through here, which keeps the measured height in step
        // with the placement. The gap is tied to the description, so it disappears when the
        // description is hidden.
        for (const uint32_t code :
             {ATN_DETAIL_CHILD_NAME, ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_PERIOD,
              ATN_DETAIL_CHILD_TYPE, ATN_DETAIL_CHILD_FIGURE_C, ATN_DETAIL_CHILD_TICKETS})
            if (const HFrame child = Child(code); child && FrameIsShown(child))
                place(child, code == ATN_DETAIL_CHILD_DESCRIPTION);
    }
    // The y axis points up, so the stack starts at y1 and works down. The margins carry over from
    // one child to the next, and the gap after the description is therefore taken off at y1 (flag
    // 0x10).
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        const float gap = FrameGetFontHeight(m_frameId);
        Stack([&](HFrame child, bool gapAfter) {
            FrameMarginsParams params{};
            FramePlaceInMargins(child, 0x130, &margins, &params);
            if (gapAfter)
                AtnInset(&margins, gap, 0x10);
        });
    }
    // The height is the sum of the shown lines at the offered width, plus one font height after a
    // shown description. A name of 20, a description of 60, a gap of 14 and a period of 20 give
    // 114; with every line hidden it is 0.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        const float gap = FrameGetFontHeight(m_frameId);
        float height = 0;
        Stack([&](HFrame child, bool gapAfter) {
            height += FrameMeasure(child, {m->width, 0}).y + (gapAfter ? gap : 0);
        });
        *m->result = {m->width, height};
    }
};

// ---- List ----

class CList : public CCtlInstance {
public:
    // Written by Select alone, which stores only ids the mission client knows at that moment, or
    // 0.
    uint32_t m_selected;

    HFrame View() const { return FrameGetChild(m_frameId, ATN_LIST_CHILD_VIEW); }
    HFrame Detail() const { return FrameGetChild(m_frameId, ATN_LIST_CHILD_DETAIL); }
    // The items are children of this inner page. Lookups and additions go to the page, while the
    // LIST_MSG_ messages go to the view around it.
    HFrame Page() const { return CtlViewGetPage(View()); }

    void OnCreate(void*) override {
        FrameCreate(m_frameId, 0x300, ATN_LIST_CHILD_DETAIL, AtnTournamentDetailProc, nullptr, nullptr);
        const HFrame view =
            FrameCreate(m_frameId, 0x20000, ATN_LIST_CHILD_VIEW, CtlViewProc, nullptr, nullptr);
        FrameSubclass(view, UiCtlFrameProc, 0);
        CtlViewSetPage(view, 0x18000, CtlFrameListSelectProc, nullptr);
        // The comparison function travels as a plain pointer, so the compiler cannot check its
        // signature: it must stay int32_t(HFrame, HFrame).
        FrameSendMsg(view, LIST_MSG_SET_SORT, reinterpret_cast<void*>(CompareItems), nullptr);
    }
    // Works by difference: it gathers the records, removes items without a record, then updates or
    // adds one item per record. Clearing and refilling instead would lose the selection and the
    // scroll position.
    void Rebuild() {
        const HFrame view = View();
        const uint32_t n = MissionCliGetTournamentCount();
        if (!n) {
            FrameSendMsg(view, LIST_MSG_CLEAR, nullptr, nullptr);
            return;
        }
        uint32_t empty = 0;
        // Asked before anything is added, because the answer decides at the end whether to select
        // the first item. Only a list that started out empty gets that selection; otherwise the
        // player's choice stands.
        FrameSendMsg(view, LIST_MSG_IS_EMPTY, nullptr, &empty);
        std::vector<MissionTournamentInfo> records;
        uint32_t cursor = 0;
        for (const MissionTournament* t = MissionCliNextTournament(&cursor); t;
             t = MissionCliNextTournament(&cursor)) {
            if (!t->id) {
                if (!s_atnListZeroLogged)
                    LogMsg(LOG_ERROR, "Tournament list: a tournament without an id is left out\n");
                s_atnListZeroLogged = true;
                continue;
            }
            records.push_back(MissionTournamentGetInfo(*t));
        }
        // Sorted by id only for the binary search below. The order on screen comes from
        // CompareItems.
        std::sort(records.begin(), records.end(),
                  [](const MissionTournamentInfo& a, const MissionTournamentInfo& b) {
                      return a.tournamentId < b.tournamentId;
                  });
        const HFrame page = Page();
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;) {
            const uint32_t current = code;
            // The successor is fetched while the current item still exists, because the search
            // starts from the current item's code. It also overwrites code, which is why current
            // holds a copy for the rest of the pass.
            item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, current, &code);
            const auto at = std::lower_bound(
                records.begin(), records.end(), current,
                [](const MissionTournamentInfo& a, uint32_t id) { return a.tournamentId < id; });
            // lower_bound gives the first id not below the wanted one, so equality must still be
            // tested. With records 3, 7 and 9, an item 5 lands on 7 and is removed, an item 12
            // lands on the end and is removed, and an item 9 is kept.
            const bool kept = at != records.end() && at->tournamentId == current;
            if (!kept)
                FrameSendMsg(view, LIST_MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(current)), nullptr);
            // A removal can change the selection, which Select passes on to the parent, and a
            // handler there may destroy this list. Nothing of the instance may be touched after
            // that, so the rebuild stops.
            if (!FrameIsValid(m_frameId))
                return;
        }
        for (const MissionTournamentInfo& record : records) {
            HFrame item = CtlFrameListGetItemFrameId(page, record.tournamentId);
            if (!item)
                item = CtlFrameListAddItem(page, 0, record.tournamentId, AtnTournamentListItemProc, nullptr);
            // The cast only satisfies the message's non-const data pointer; the item reads the
            // record and does not change it.
            FrameSendMsg(item, ITEM_MSG_SET, const_cast<MissionTournamentInfo*>(&record), nullptr);
            // A changed start time moves the item.
            FrameSendMsg(view, LIST_MSG_SORT_ITEM, reinterpret_cast<void*>(uintptr_t(record.tournamentId)),
                         nullptr);
        }
        // Records that were all left out leave nothing to select.
        uint32_t first = 0;
        // The first item is read from the page and not from records, because records are in id
        // order and the page is in display order.
        if (empty && CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &first))
            FrameSendMsg(view, LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(first)), nullptr);
        // Sent even when the selection stayed the same, since the selected tournament's own data
        // may have changed.
        FrameSendMsg(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
    }
    void Markers() {
        const HFrame page = Page();
        uint32_t code = 0;
        // An item's code is its tournament id, so the walk needs no records. The message data is a
        // bare flag: non-null when the player has an instance in that tournament.
        for (HFrame item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(page, CTL_FRAMELIST_AFTER, code, &code))
            FrameSendMsg(item, ITEM_MSG_MARKER,
                         reinterpret_cast<void*>(uintptr_t(MissionCliGetTournamentOwnInstance(code) != 0)),
                         nullptr);
    }
    void Select(uint32_t id) {
        // An id the mission client no longer knows counts as no selection, so neither the detail
        // nor the parent is given a tournament that is gone.
        m_selected = id && MissionCliGetTournament(id) ? id : 0;
        // The detail follows the selection, also to none.
        FrameSendMsg(Detail(), ATN_DETAIL_MSG_SET, reinterpret_cast<void*>(uintptr_t(m_selected)), nullptr);
        if (m_selected)
            FrameSendMsg(Detail(), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        // The parent hears of it last, when m_selected and the detail's id already agree, so a
        // handler that asks for either gets the new value.
        FrameNotify(m_frameId, NOTIFY_SELECTION, reinterpret_cast<void*>(uintptr_t(m_selected)), nullptr);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (!n || n->childCode != ATN_LIST_CHILD_VIEW)
            return;
        switch (n->notifyId) {
            case CTL_FRAMELIST_NOTIFY_SELECTED:
                // The notification's data is the item's code, which is the tournament id, and not
                // a pointer to anything.
                Select(uint32_t(reinterpret_cast<uintptr_t>(n->data)));
                break;
            case CTL_FRAMELIST_NOTIFY_CLEARED:
                Select(0);
                break;
            // Notifications from single items arrive in a wrapper with their own code inside. Only
            // the request to open is passed on.
            case CTL_FRAMELIST_NOTIFY_ITEM: {
                const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                if (item && item->notifyId == ITEM_NOTIFY_OPEN)
                    FrameNotify(m_frameId, NOTIFY_OPEN, nullptr, nullptr);
                break;
            }
            default:
                break;
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        const HFrame detail = Detail();
        // Measured even while the detail is hidden, so that it can return once the list is tall
        // enough.
        const float wanted = FrameMeasure(detail, {size->width, 0}).y;
        // The detail may take at most half the height. At height 400 and font height 14, a detail
        // of 180 is shown and the view keeps 400 - 180 - 14 = 206; a detail of 201 is hidden and
        // the view gets all 400.
        if (wanted > size->height / 2) {
            if (FrameIsShown(detail))
                FrameShow(detail, false);
        } else {
            if (!FrameIsShown(detail))
                FrameShow(detail, true);
            FrameMarginsParams params = AtnParams(FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, wanted);
            FramePlaceInMargins(detail, 0x121, &margins, &params);
            AtnInset(&margins, FrameGetFontHeight(m_frameId), 0x01);
        }
        FrameMarginsParams rest{};
        FramePlaceInMargins(View(), 0x60, &margins, &rest);
    }
};

}  // namespace atnlist

using namespace atnlist;

// A frame's margins lose an amount at the edges of the flags, never past each other.
void AtnInset(Rect* margins, float amount, uint32_t flags) {
    // When both edges of a direction are flagged, each may lose at most half the extent. With a
    // width of 10, an amount of 8 and flags 0x0C, each side loses 5 and the edges meet. The
    // margins must not be inverted on entry, since a negative extent would widen them.
    const float w = margins->x1 - margins->x0, h = margins->y1 - margins->y0;
    const uint32_t across = ((flags & 0x04) ? 1u : 0u) + ((flags & 0x08) ? 1u : 0u);
    const uint32_t down = ((flags & 0x01) ? 1u : 0u) + ((flags & 0x10) ? 1u : 0u);
    // Without a flag in this direction the share is 0, which also avoids dividing by zero.
    const float ax = across ? std::min(amount, w / float(across)) : 0;
    const float ay = down ? std::min(amount, h / float(down)) : 0;
    if (flags & 0x04)
        margins->x0 += ax;
    if (flags & 0x08)
        margins->x1 -= ax;
    if (flags & 0x01)
        margins->y0 += ay;
    if (flags & 0x10)
        margins->y1 -= ay;
}

bool AtnButtonPressed(const FrameNotifyData& notify, uint32_t childCode) {
    return notify.childCode == childCode && notify.notifyId == CTL_BTN_NOTIFY_CLICKED;
}

// A strict order: two records with the same start and id are not after each other in either
// direction. With equal starts, id 9 is after id 7.
bool AtnTournamentAfter(const MissionTournamentInfo& a, const MissionTournamentInfo& b) {
    if (a.startTime != b.startTime)
        return a.startTime > b.startTime;
    return a.tournamentId > b.tournamentId;
}

// Returns a reference into the constant table, so the caller can keep it without a copy. Month 1
// gives the first row, 12 the twelfth, and 0 or 13 the fallback.
const uint32_t (&AtnMonthRow(uint32_t month))[5] {
    return MONTH_ROWS[month >= 1 && month <= 12 ? month - 1 : 12];
}

// Lines start out empty and are filled only where the record has something to say, so an untouched
// line is a hidden one. A type above 1, for example, gets neither a type line nor a description.
AtnDetailTexts AtnTournamentDetailTexts(const MissionTournamentInfo& info, uint32_t formatKind) {
    AtnDetailTexts texts;
    if (info.figureC)
        texts.lines[ATN_DETAIL_CHILD_FIGURE_C] =
            AtnCopy(TextEncode(TEXT_FIGURE_C, TEXT_PARAM_NUM1, info.figureC, TEXT_PARAM_END));
    // The range check comes before the name lookup, so a ticket type outside the known ones gives
    // no tickets line and is never looked up.
    if (info.ticketType < TOURNAMENT_TICKET_TYPES) {
        const std::u16string ticket = Id(ConstTournamentGetTicketName(info.ticketType));
        texts.lines[ATN_DETAIL_CHILD_TICKETS] =
            AtnCopy(TextEncode(TEXT_TICKETS, TEXT_PARAM_NUM1, info.ticketCount, TEXT_PARAM_CODED1,
                               ticket.c_str(), TEXT_PARAM_END));
    }
    texts.lines[ATN_DETAIL_CHILD_DESCRIPTION] = Description(info);
    texts.lines[ATN_DETAIL_CHILD_NAME] = NameAndStart(info);
    if (info.type <= 1)
        texts.lines[ATN_DETAIL_CHILD_TYPE] =
            AtnCopy(TextEncode(info.type == 0 ? TEXT_TYPE_0 : TEXT_TYPE_1, TEXT_PARAM_NUM1, info.figureA,
                               TEXT_PARAM_NUM2, info.figureB, TEXT_PARAM_END));
    texts.lines[ATN_DETAIL_CHILD_PERIOD] = PeriodText(info, formatKind);
    return texts;
}

std::u16string AtnFormatText(const MissionTournamentInfo& info, uint32_t formatKind) {
    return FormatText(info, formatKind);
}

// The item's own messages are answered here, and everything else goes to UiCtlInstance, which
// serves the class's overrides such as OnCreate and OnSize. The two procs below are built the same
// way.
uint32_t AtnTournamentListItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ITEM_MSG_UNSELECTED:
        case ITEM_MSG_SELECTED:
            UiCtlInstanceGet<CItem>(hdr)->SetSelected(hdr.msgId == ITEM_MSG_SELECTED);
            return 0;
        case ITEM_MSG_SET:
            if (data)
                UiCtlInstanceGet<CItem>(hdr)->Set(static_cast<const MissionTournamentInfo*>(data));
            return 0;
        case ITEM_MSG_MARKER:
            UiCtlInstanceGet<CItem>(hdr)->SetMarker(data != nullptr);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CItem>(hdr, data, out);
}

uint32_t AtnTournamentDetailProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ATN_DETAIL_MSG_REFRESH:
            UiCtlInstanceGet<CDetail>(hdr)->Refresh();
            return 0;
        case ATN_DETAIL_MSG_SET:
            // Only the id is stored. The sender follows with ATN_DETAIL_MSG_REFRESH when the texts
            // should change, in that order, because Refresh reads the stored id.
            UiCtlInstanceGet<CDetail>(hdr)->m_tournId = uint32_t(reinterpret_cast<uintptr_t>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CDetail>(hdr, data, out);
}

uint32_t AtnTournamentListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case ATN_LIST_MSG_REBUILD:
            UiCtlInstanceGet<CList>(hdr)->Rebuild();
            return 0;
        case ATN_LIST_MSG_MARKERS:
            UiCtlInstanceGet<CList>(hdr)->Markers();
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CList>(hdr, data, out);
}

// The proc serves as the key to the instance, and the pointer is cast back through CCtlInstance
// before going down to CList. A frame without such an instance answers 0, the same as no
// selection.
uint32_t AtnTournamentListGetSelection(HFrame list) {
    const auto* instance =
        static_cast<CList*>(static_cast<CCtlInstance*>(FrameGetClassInstance(list, AtnTournamentListProc)));
    return instance ? instance->m_selected : 0;
}

uint32_t AtnTournamentDetailGetId(HFrame detail) {
    const auto* instance = static_cast<CDetail*>(
        static_cast<CCtlInstance*>(FrameGetClassInstance(detail, AtnTournamentDetailProc)));
    return instance ? instance->m_tournId : 0;
}

namespace {

// Both subclasses keep two units above and below their text.
uint32_t InsetProc(const FrameMsgHdr& hdr, void* data, void* out, FrameProc base) {
    switch (hdr.msgId) {
        // Naming the base proc here makes the text control the parent class. Messages not handled
        // here go to FrameDefProc, so only the insets differ from the plain control.
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = base;
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (out)
                *static_cast<FrameInsets*>(out) = {0, 2, 0, 2};
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

}  // namespace

// The base is the mark-up text, so texts are set with CtlTextMlSetCodedText; the variant below is
// a static text and takes CtlTextSetCodedText.
uint32_t AtnMlTextInsetProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return InsetProc(hdr, data, out, CtlTextMlProc);
}

uint32_t AtnTextInsetProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return InsetProc(hdr, data, out, CtlTextProc);
}
