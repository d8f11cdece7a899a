// The skill list's groups (a heading over a selectable list of entries) and entries (one copy of a
// skill drawn as a large or small icon or as a row with its name and figures).
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmSkHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t SK_GROUP_LIST_MSG_CLEAR = 86;
constexpr uint32_t SK_GROUP_LIST_MSG_REMOVE = 88;
constexpr uint32_t SK_GROUP_LIST_MSG_SORT = 96;
constexpr uint32_t SK_GROUP_LIST_MSG_SET_LAYOUT = 98;
constexpr uint32_t SK_GROUP_LIST_MSG_SET_MEASURE = 99;
constexpr uint32_t SK_GROUP_LIST_MSG_SET_SORT = 100;
constexpr uint32_t SK_GROUP_LIST_MSG_CLEAR_SELECTION = 102;
constexpr uint32_t SK_GROUP_LIST_MSG_SELECT = 104;
// The same bit as the 0x1000 style SkGroupAdd tests on the group. An entry that has it ignores the
// select message but still obeys deselect.
constexpr uint32_t SK_STYLE_SMALL = 4096;
// A list item's code packs the copy index in the upper 16 bits and the skill id in the lower 16,
// so both must stay below this limit. The third copy (index 2) of skill 5 has the code (2 << 16) |
// 5 = 131077.
constexpr uint32_t SK_ID_LIMIT = 1u << 16;

void* SkPtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// FRAME_MSG_CREATE's data holds the create parameter.
const void* SkCreateParam(const void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}

uint32_t SkValue(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// ---- Group ----

struct SkGroup {
    HFrame frameId = 0;
    AgentId agent = 0;
    // The coded heading without its entry count; SkGroupUpdateHeading encodes it afresh with the
    // current count each time.
    TArray<char16_t> heading;
    uint32_t entryCount = 0;
    // Starts closed, matching the entry list that SkGroupCreate hides. SkGroupSetOpen skips equal
    // states, so the two must agree from the start.
    uint32_t open = 0;
    uint32_t sortCode = 0xFFFFFFFF;
    // Starts at the mode that draws nothing, so the first real view mode counts as a change and
    // installs the layout.
    uint32_t viewMode = SKILL_LIST_VIEW_MODES;
    bool headingPending = false;  // the count changed while the headings were held
};

HFrame SkGroupEntries(const SkGroup* g) {
    return FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_ENTRIES);
}

// A depth, not a flag: holds may nest, and the waiting work runs when the count returns to zero.
uint32_t s_skGroupSortHold = 0;
std::vector<HFrame> s_skGroupSortPending;

// Sorts the group's entries now, or during a hold queues the group once, however many of its names
// arrive. GmCtlSkListGroupHoldSort calls this again for the queued groups when the hold ends.
void SkGroupSortEntries(HFrame group) {
    if (s_skGroupSortHold) {
        if (std::find(s_skGroupSortPending.begin(), s_skGroupSortPending.end(), group) ==
            s_skGroupSortPending.end())
            s_skGroupSortPending.push_back(group);
        return;
    }
    FrameSendMsg(FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_ENTRIES), SK_GROUP_LIST_MSG_SORT, nullptr,
                 nullptr);
}

// Copies of a skill are numbered from 0 without gaps, so the first index with no item is the
// count: with indices 0, 1 and 2 present the result is 3. SkGroupRemove keeps this true by taking
// the highest index.
uint32_t SkGroupCopyCount(const SkGroup* g, uint32_t skill) {
    if (skill >= SK_ID_LIMIT)
        AssertFailed("skillId < (1 << 16)", __FILE__, __LINE__);
    uint32_t copy = 0;
    while (copy < SK_ID_LIMIT && CtlFrameListGetItemFrameId(SkGroupEntries(g), (copy << 16) | skill))
        ++copy;
    return copy;
}

// Frame ids rather than SkGroup pointers, since a group may be destroyed before the hold ends.
std::vector<HFrame> s_skGroupHeadingPending;

void SkGroupUpdateHeading(SkGroup* g) {
    // While held, only the last count is shown: a regroup adds entries one by one, and each
    // heading text would otherwise be encoded and decoded once per entry.
    if (s_skGroupSortHold) {
        // The flag keeps a group from being queued twice without searching the list; it is cleared
        // below when the heading is really updated.
        if (!g->headingPending) {
            g->headingPending = true;
            s_skGroupHeadingPending.push_back(g->frameId);
        }
        return;
    }
    g->headingPending = false;
    const HFrame heading = FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_HEADING);
    // A group created without a heading text has no heading frame, and its count is not shown.
    if (!heading)
        return;
    TArray<char16_t> text;
    TextEncodeToBuffer(&text, 59833, TEXT_PARAM_CODED1, g->heading.Ptr(), TEXT_PARAM_NUM1, g->entryCount,
                       TEXT_PARAM_END);
    FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_NAME, text.Ptr(), nullptr);
}

// Places the items in rows from the top, all with the size of the first one. Heights count upwards
// from the bottom edge, hence the subtraction. With width 200, height 88 and cells of 44, four fit
// in a row with a margin of 12, so item 5 is in row 1, column 1, at x = 12 + 44 = 56 and y = 88 -
// 88 = 0.
void SkGridLayout(TArray<HFrame>* items, const FrameSizeMsg* size) {
    if (!items->Count())
        return;
    const Vec2 cell = FrameMeasure((*items)[0], {size->width, 0});
    const GmCtlSkListGrid grid = GmCtlSkListGridFor(size->width, cell.x, items->Count());
    for (uint32_t i = 0; i < items->Count(); ++i) {
        const uint32_t row = i / grid.perRow, column = i % grid.perRow;
        FrameSetRect((*items)[i],
                     {grid.margin + float(column) * cell.x, size->height - float(row + 1) * cell.y},
                     {cell.x, cell.y});
    }
}

// Takes its grid from the same function as SkGridLayout, so the height asked for fits the rows
// placed later. Ten cells of 44 at width 200 make 4 per row and 3 rows, which gives 176 by 132.
void SkGridMeasure(TArray<HFrame>* items, FrameMeasureMsg* measure) {
    if (!items->Count()) {
        *measure->result = {0, 0};
        return;
    }
    const Vec2 cell = FrameMeasure((*items)[0], {measure->width, 0});
    const GmCtlSkListGrid grid = GmCtlSkListGridFor(measure->width, cell.x, items->Count());
    *measure->result = {float(grid.perRow) * cell.x, float(grid.rows) * cell.y};
}

void SkGroupCreate(const FrameMsgHdr& hdr, const GmCtlSkListGroupCreate* create) {
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    SkGroup* g = GmCtlObjNew<SkGroup>(hdr, "!obj");
    g->frameId = hdr.frameId;
    g->sortCode = create->sortCode;
    if (create->heading && *create->heading)
        TextAppendCodedToBuffer(&g->heading, create->heading);
    // The heading frame exists only for a non-empty text. The other methods look it up and do
    // without it when it is missing.
    if (g->heading.Count()) {
        TArray<char16_t> text;
        TextEncodeToBuffer(&text, 59833, TEXT_PARAM_CODED1, g->heading.Ptr(), TEXT_PARAM_NUM1, 0u,
                           TEXT_PARAM_END);
        FrameCreate(hdr.frameId, 768, GM_CTL_SK_GROUP_CHILD_HEADING, UiCtlGroupHeaderProc, text.Ptr(),
                    nullptr);
    }
    const HFrame entries = FrameCreate(hdr.frameId, 0x8300, GM_CTL_SK_GROUP_CHILD_ENTRIES,
                                       CtlFrameListSelectProc, nullptr, nullptr);
    // The order is installed before any entry can be added; it arrives as a plain function pointer
    // through the message data.
    FrameSendMsg(entries, SK_GROUP_LIST_MSG_SET_SORT, reinterpret_cast<void*>(create->entryOrder), nullptr);
    // Hidden to match the closed state a new group has; SkGroupSetOpen shows it.
    FrameShow(entries, false);
}

// Tells the owner that this group was activated (8) and then, if the entry still exists, which
// record was chosen (14).
void SkGroupActivated(SkGroup* g, uint32_t code) {
    // The id is copied because the owner's answer to a notification may destroy this group and g
    // with it; after the first one only the id is used until the frame proves valid.
    const HFrame id = g->frameId;
    FrameNotify(id, 8, nullptr, nullptr);
    if (!FrameIsValid(id))
        return;
    SkillListEntryRecord record = {0, 0};
    // The entry is looked up after the first notification, as the owner may have removed it by
    // then. The record then keeps skill id 0 and nothing more is sent.
    if (const HFrame entry = CtlFrameListGetItemFrameId(SkGroupEntries(g), code))
        FrameSendMsg(entry, GM_CTL_SK_ENTRY_MSG_GET_RECORD, nullptr, &record);
    if (record.skillId)
        FrameNotify(id, 14, &record, nullptr);
}

// Turns what the heading and the entry list report into the group's own notifications. The
// heading's 7 and 8 become 12 and 13, an entry's 9 and 10 become 10 and 11, and an entry's 11 (its
// name has arrived) is handled here by sorting.
void SkGroupOnNotify(SkGroup* g, const FrameNotifyData* n) {
    if (n->childCode == GM_CTL_SK_GROUP_CHILD_HEADING) {
        if (n->notifyId == 7) {
            // The arrow flips itself; the group's state decides, so it is put back until the
            // state comes round again.
            FrameSendMsg(n->childId, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, SkPtr(g->open), nullptr);
            FrameNotify(g->frameId, 12, nullptr, nullptr);
        } else if (n->notifyId == 8) {
            FrameNotify(g->frameId, 13, nullptr, nullptr);
        }
        return;
    }
    if (n->childCode != GM_CTL_SK_GROUP_CHILD_ENTRIES)
        return;
    switch (n->notifyId) {
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            // The entry's data and out pointers are passed on unchanged, so the owner's answer
            // lands directly in the variables SkEntryDrag is waiting on.
            if (item->notifyId == 9)
                FrameNotify(g->frameId, 10, item->data, item->out);
            else if (item->notifyId == 10)
                FrameNotify(g->frameId, 11, item->data, item->out);
            else if (item->notifyId == 11)
                // Names arrive one by one, so one entry's place among undecoded ones says little:
                // the whole list is put in order again, now or when the hold ends.
                SkGroupSortEntries(g->frameId);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_CLEARED:
            FrameNotify(g->frameId, 9, nullptr, nullptr);
            break;
        case CTL_FRAMELIST_NOTIFY_SELECTED:
            SkGroupActivated(g, SkValue(n->data));
            break;
        default:
            break;
    }
}

// The new entry gets the next free copy index, so two copies of one skill have different item
// codes. The group's agent and view mode follow by message, because the create record carries only
// the skill and its flags.
void SkGroupAdd(SkGroup* g, const SkillListEntryRecord* record) {
    if (!record || !record->skillId)
        AssertFailed("entry.skillId", __FILE__, __LINE__);
    const uint32_t copy = SkGroupCopyCount(g, record->skillId);
    if (copy >= SK_ID_LIMIT)
        AssertFailed("copyIndex < (1 << 16)", __FILE__, __LINE__);
    const uint32_t style = FrameTestStyles(g->frameId, 0x1000) ? SK_STYLE_SMALL : 0;
    const HFrame entry = CtlFrameListAddItem(SkGroupEntries(g), style, (copy << 16) | record->skillId,
                                             GmCtlSkListEntryProc, const_cast<SkillListEntryRecord*>(record));
    // Without a frame the count and the heading stay as they were.
    if (!entry)
        return;
    FrameSendMsg(entry, GM_CTL_SK_ENTRY_MSG_AGENT, SkPtr(g->agent), nullptr);
    // A new entry has no children until a view mode reaches it; this message builds them.
    FrameSendMsg(entry, GM_CTL_SK_ENTRY_MSG_VIEW_MODE, SkPtr(g->viewMode), nullptr);
    ++g->entryCount;
    SkGroupUpdateHeading(g);
    FrameSetGamepadFlags(entry, 48, 0);
}

void SkGroupRemove(SkGroup* g, uint32_t skill) {
    const uint32_t copies = SkGroupCopyCount(g, skill);
    // Removing a skill that is not in the group is a caller's error and asserts, so callers must
    // know the skill is here.
    if (!copies)
        AssertFailed("skillCopyCount", __FILE__, __LINE__);
    if (!g->entryCount)
        AssertFailed("m_entryCount", __FILE__, __LINE__);
    // The highest copy goes, which keeps the remaining indices free of gaps for SkGroupCopyCount:
    // of copies 0, 1 and 2, copy 2 is removed.
    FrameSendMsg(SkGroupEntries(g), SK_GROUP_LIST_MSG_REMOVE, SkPtr(((copies - 1) << 16) | skill), nullptr);
    --g->entryCount;
    SkGroupUpdateHeading(g);
}

// Passes the mode to the existing entries and then switches the list's layout and measure
// procedures together. Modes 0 and 1 use the grid pair; for the others both are set to null.
void SkGroupSetView(SkGroup* g, uint32_t mode) {
    if (mode == g->viewMode)
        return;
    g->viewMode = mode;
    const HFrame entries = SkGroupEntries(g);
    for (HFrame e = FrameGetRelative(entries, 1, 0); e; e = FrameGetRelative(entries, 5, e))
        FrameSendMsg(e, GM_CTL_SK_ENTRY_MSG_VIEW_MODE, SkPtr(mode), nullptr);
    const bool grid = mode == 0 || mode == 1;
    FrameSendMsg(entries, SK_GROUP_LIST_MSG_SET_LAYOUT,
                 grid ? reinterpret_cast<void*>(static_cast<CtlFrameListLayoutProc>(SkGridLayout)) : nullptr,
                 nullptr);
    FrameSendMsg(
        entries, SK_GROUP_LIST_MSG_SET_MEASURE,
        grid ? reinterpret_cast<void*>(static_cast<CtlFrameListMeasureProc>(SkGridMeasure)) : nullptr,
        nullptr);
}

void SkGroupSetOpen(SkGroup* g, uint32_t open) {
    if (open == g->open)
        return;
    g->open = open;
    if (const HFrame heading = FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_HEADING))
        FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, SkPtr(open), nullptr);
    FrameShow(SkGroupEntries(g), open != 0);
    // The measured height counts the entries only while they are shown, so opening or closing a
    // group changes its size and needs a new layout.
    FrameRelayout(g->frameId);
}

void SkGroupOnSize(const SkGroup* g, const FrameSizeMsg* size) {
    // An empty size would only give the children degenerate rectangles, so they keep their old
    // places.
    if (size->width == 0 || size->height == 0)
        return;
    Rect margins = {0, 0, size->width, size->height};
    // The heading is placed first and takes its strip out of the margins; the entries get what is
    // left.
    if (const HFrame heading = FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_HEADING)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(heading, 304, &margins, &params);
    }
    const HFrame entries = SkGroupEntries(g);
    if (FrameIsShown(entries)) {
        // SkGroupOnMeasure subtracts the same 10 from the width. Were the two to differ, the grid
        // could be measured with one number of items per row and laid out with another.
        FrameMarginsInset(10, 0x4, &margins);
        FrameMarginsParams params = {};
        FramePlaceInMargins(entries, 96, &margins, &params);
    }
}

// Adds the heading's height and, while the group is open, that of the entries. A closed group is
// therefore as tall as its heading, or 0 without one.
void SkGroupOnMeasure(const SkGroup* g, FrameMeasureMsg* measure) {
    Vec2 size = {measure->width, 0};
    if (const HFrame heading = FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_HEADING))
        size.y += FrameMeasure(heading, {measure->width, 0}).y;
    const HFrame entries = SkGroupEntries(g);
    // At width 300 the entries are measured at 290; the lower bound keeps very narrow groups from
    // asking with a negative width.
    if (FrameIsShown(entries))
        size.y += FrameMeasure(entries, {std::max(0.0f, measure->width - 10), 0}).y;
    *measure->result = size;
}

// The list's group order asks each group for these twice per comparison, many times a regroup:
// they are answered without looking up the entry list.
bool SkGroupOrderMessage(const SkGroup* g, uint32_t msgId, void* out) {
    switch (msgId) {
        case GM_CTL_SK_GROUP_MSG_GET_HEADING: {
            if (!out)
                AssertFailed("decodedText", __FILE__, __LINE__);
            auto* text = static_cast<TArray<char16_t>*>(out);
            // The buffer is emptied first, so a group without a heading answers with an empty text
            // and not with what the caller had in it.
            text->Clear();
            if (const HFrame heading = FrameGetChild(g->frameId, GM_CTL_SK_GROUP_CHILD_HEADING))
                FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, text);
            return true;
        }
        case GM_CTL_SK_GROUP_MSG_GET_SORT_CODE:
            if (!out)
                AssertFailed("sortCode", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = g->sortCode;
            return true;
        default:
            return false;
    }
}

// Returns 1 for a handled message and 0 for an unknown one, which GmCtlSkListGroupProc then hands
// to FrameDefProc.
uint32_t SkGroupMessage(SkGroup* g, uint32_t msgId, void* data, void* out) {
    if (SkGroupOrderMessage(g, msgId, out))
        return 1;
    const HFrame entries = SkGroupEntries(g);
    switch (msgId) {
        case GM_CTL_SK_GROUP_MSG_CLEAR_SELECTION:
            FrameSendMsg(entries, SK_GROUP_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
            break;
        case GM_CTL_SK_GROUP_MSG_SELECT_FIRST:
            // An existing selection is kept; the first entry is chosen only when there is none,
            // and an empty group does nothing.
            if (!CtlFrameListGetSelection(entries, nullptr))
                if (const HFrame first = FrameGetRelative(entries, 1, 0))
                    FrameSendMsg(entries, SK_GROUP_LIST_MSG_SELECT, SkPtr(FrameGetChildCode(first)), nullptr);
            break;
        case GM_CTL_SK_GROUP_MSG_ADD:
            SkGroupAdd(g, static_cast<const SkillListEntryRecord*>(data));
            break;
        case GM_CTL_SK_GROUP_MSG_REMOVE:
            SkGroupRemove(g, SkValue(data));
            break;
        case GM_CTL_SK_GROUP_MSG_IS_EMPTY:
            if (!out)
                AssertFailed("isEmpty", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = g->entryCount == 0;
            break;
        case GM_CTL_SK_GROUP_MSG_GET_SELECTION: {
            if (!out)
                AssertFailed("selection", __FILE__, __LINE__);
            auto* record = static_cast<SkillListEntryRecord*>(out);
            *record = {0, 0};
            uint32_t code = 0;
            if (CtlFrameListGetSelection(entries, &code))
                if (const HFrame entry = CtlFrameListGetItemFrameId(entries, code))
                    FrameSendMsg(entry, GM_CTL_SK_ENTRY_MSG_GET_RECORD, nullptr, record);
            break;
        }
        case GM_CTL_SK_GROUP_MSG_COPY_COUNT:
            if (!out)
                AssertFailed("copyCount", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = SkGroupCopyCount(g, SkValue(data));
            break;
        case GM_CTL_SK_GROUP_MSG_GET_ENTRIES: {
            if (!out)
                AssertFailed("skillEntries", __FILE__, __LINE__);
            auto* records = static_cast<TArray<SkillListEntryRecord>*>(out);
            // The records are added to the array without clearing it, so a caller can gather
            // several groups into one; a caller wanting this group alone must pass an empty array.
            for (HFrame e = FrameGetRelative(entries, 1, 0); e; e = FrameGetRelative(entries, 5, e)) {
                SkillListEntryRecord record = {0, 0};
                FrameSendMsg(e, GM_CTL_SK_ENTRY_MSG_GET_RECORD, nullptr, &record);
                records->Add(record);
            }
            break;
        }
        case GM_CTL_SK_GROUP_MSG_SELECT: {
            const uint32_t skill = SkValue(data);
            // A bare skill id is also the item code of copy 0, as (0 << 16) | skill = skill, so
            // the first copy is the one selected. An id of 65536 or more would be read as another
            // copy and is refused.
            if (skill < SK_ID_LIMIT && CtlFrameListGetItemFrameId(entries, skill)) {
                FrameSendMsg(entries, SK_GROUP_LIST_MSG_SELECT, SkPtr(skill), nullptr);
                // Selecting may lead the owner to destroy this group, so g is no longer touched
                // unless the frame is still valid.
                if (FrameIsValid(g->frameId))
                    FrameNotify(g->frameId, 8, nullptr, nullptr);
            }
            break;
        }
        case GM_CTL_SK_GROUP_MSG_AGENT: {
            const auto agent = AgentId(SkValue(data));
            if (agent != g->agent) {
                g->agent = agent;
                for (HFrame e = FrameGetRelative(entries, 1, 0); e; e = FrameGetRelative(entries, 5, e))
                    FrameSendMsg(e, GM_CTL_SK_ENTRY_MSG_AGENT, data, nullptr);
            }
            break;
        }
        case GM_CTL_SK_GROUP_MSG_VIEW_MODE:
            SkGroupSetView(g, SkValue(data));
            break;
        case GM_CTL_SK_GROUP_MSG_OPEN:
            // Any non-null value becomes 1, so that the comparison with the stored state in
            // SkGroupSetOpen works.
            SkGroupSetOpen(g, data ? 1 : 0);
            break;
        default:
            return 0;
    }
    return 1;
}

// ---- Entry ----

struct SkEntry {
    HFrame frameId = 0;
    uint32_t skillId = 0;
    uint32_t flags = 0;
    AgentId agent = 0;
    // Stored with its terminating zero, so a count of 0 means that no name has arrived, while even
    // an empty name counts 1.
    TArray<char16_t> name;
    // Starts at the mode that draws nothing, so an entry added in any other mode sees the first
    // view mode message as a change and builds its children.
    uint32_t viewMode = SKILL_LIST_VIEW_MODES;
};

// Called again whenever the agent changes, because the tooltip's data holds the agent. Without an
// agent the tooltip is created with the range kind of power and not the agent kind.
void SkEntrySetTooltip(const SkEntry* e) {
    const TipSkillMsgCreate tip = {e->skillId, 0,
                                   e->agent ? TipSkillMsgCreate::POWER_AGENT : TipSkillMsgCreate::POWER_RANGE,
                                   e->agent, 0};
    FrameSetTooltip(e->frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
}

// A row picks its tooltip side by where its middle lies: on a screen 1600 wide, a row from 100 to
// 500 has its middle at 300, left of 800, and uses the first placement. Icons use one fixed
// placement. The result depends on position, so the entry calls this on each move as well as on a
// change of view mode.
void SkEntryPlaceTooltip(const SkEntry* e) {
    if (e->viewMode == 2) {
        const Rect rect = FrameGetClientScreenRect(e->frameId);
        if ((rect.x0 + rect.x1) / 2 < FrameGetScreenRect().x / 2)
            FrameSetTooltipPlacement(e->frameId, 3, 12, {0, 0});
        else
            FrameSetTooltipPlacement(e->frameId, 5, 10, {0, 0});
    } else if (e->viewMode < 2) {
        FrameSetTooltipPlacement(e->frameId, 12, 3, {0, 0});
    }
}

// When both reason bits are set, 0x2 wins. Callers check flags & 0x6 first, since no bits at all
// would also give 904.
TextId SkEntryReason(uint32_t flags) {
    return (flags & 0x2) ? 903 : 904;
}

// Only rows have a name child, so the other modes return at once. The reason is joined to the name
// when the entry is not greyed: flags 0x4 shows the name with text 904, while flags 0x5 shows the
// plain name and leaves the reason to its own child.
void SkEntryUpdateName(const SkEntry* e) {
    const HFrame name = FrameGetChild(e->frameId, GM_CTL_SK_ENTRY_CHILD_NAME);
    if (!name)
        return;
    const char16_t* plain = e->name.Count() ? e->name.Ptr() : u"";
    TArray<char16_t> text;
    if ((e->flags & 0x6) && !(e->flags & 0x1)) {
        TextEncodeToBuffer(&text, 31485, TEXT_PARAM_LITERAL1, plain, TEXT_PARAM_CODED2,
                           TextEncodeId(SkEntryReason(e->flags)), TEXT_PARAM_END);
        CtlTextSetCodedText(name, text.Ptr());
    } else {
        CtlTextSetDecodedText(name, plain);
    }
}

// Builds the children for the current view mode from nothing: an image for the icon modes;
// highlight, image, name and either a reason or the figures for a row. The old children are
// destroyed first because the new ones reuse their codes.
void SkEntryBuildChildren(SkEntry* e) {
    const HFrame id = e->frameId;
    FrameDestroyChildren(id);
    // Mode 3 ends here with no children, so the code that reaches for them must accept missing
    // ones.
    if (e->viewMode == 3)
        return;
    if (e->viewMode > 3)
        AssertFailed("No valid case for switch variable 'm_viewMode'", __FILE__, __LINE__);
    if (e->viewMode == 2) {
        const HFrame highlight =
            FrameCreate(id, 0, GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetSiblingLayer(highlight, -1);
    }
    const HFrame image = FrameCreate(id, 0, GM_CTL_SK_ENTRY_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    // Hovering, pressing and dragging are handled by the entry's own procedure, so the image gives
    // up its mouse flags.
    FrameSetMouseFlags(image, 0, ~0u);
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_VEIL, SkPtr(GmSkCanUseInMap(e->skillId) ? 0 : 1), nullptr);
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_DESATURATE, SkPtr(e->flags & 0x1), nullptr);
    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SkPtr(e->skillId), nullptr);
    if (e->viewMode != 2)
        return;
    const ConstSkill* row = ConstSkillGet(e->skillId);
    const HFrame name = FrameCreate(id, 0x80100, GM_CTL_SK_ENTRY_CHILD_NAME, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(name, 0);
    GrColor colour = 0;
    // A skill with both flags gets the first colour; one with neither leaves colour at 0, and the
    // text keeps its default.
    if (row->flags & 0x2000000)
        colour = 0xFFB932E6;
    else if (row->flags & 0x4)
        colour = 0xFFE6B932;
    if (colour)
        FrameSendMsg(name, 90, SkPtr(colour), nullptr);
    // A greyed entry with a reason shows the reason where the figures would be. Flags 0x3 gives
    // the reason, while flags 0x1 alone still gives the figures.
    if ((e->flags & 0x6) && (e->flags & 0x1)) {
        const HFrame reason =
            FrameCreate(id, 0x88100, GM_CTL_SK_ENTRY_CHILD_REASON, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(reason, 2);
        TArray<char16_t> text;
        CtlTextSetCodedText(reason, TextEncodeIdToBuffer(&text, SkEntryReason(e->flags)));
    } else {
        uint32_t kinds[4];
        GmCtlSkCardFigures(e->skillId, kinds);
        for (uint32_t i = 0; i < 4; ++i) {
            // A kind at or past the limit marks an unused slot. No child is made for it, and
            // SkEntryOnSize deals with the gap.
            if (kinds[i] >= GM_CTL_SKILL_STAT_TYPES)
                continue;
            GmCtlSkStatCreate create = {e->skillId, kinds[i]};
            // The slot index is added to the cost code, so the order of the four child codes must
            // match the order in which GmCtlSkCardFigures fills its slots.
            FrameCreate(id, 0x100, GM_CTL_SK_ENTRY_CHILD_COST + i, GmCtlSkStatProc, &create, nullptr);
        }
    }
    // Fills the new name child with the name already held, which may still be empty;
    // SkEntryTakeName does it again when the name arrives.
    SkEntryUpdateName(e);
}

// Icon modes give the image the whole area less a small border. A row is cut up step by step: each
// placed child takes its part out of the margins, so the order of the steps decides the columns,
// and the name comes last to get what remains.
void SkEntryOnSize(const SkEntry* e, const FrameSizeMsg* size) {
    const HFrame id = e->frameId;
    Rect margins = {0, 0, size->width, size->height};
    FrameMarginsParams params = {};
    if (e->viewMode == 0 || e->viewMode == 1) {
        FrameMarginsInset(2, 0x1D, &margins);
        FramePlaceInMargins(FrameGetChild(id, GM_CTL_SK_ENTRY_CHILD_IMAGE), 96, &margins, &params);
        return;
    }
    if (e->viewMode != 2)
        return;
    FrameMarginsInset(1, 0x1, &margins);
    FramePlaceInMargins(FrameGetChild(id, GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT), 96, &margins, &params);
    FrameMarginsInset(1, 0x4, &margins);
    // The image is square with its side taken from the row's height; the lower bound keeps a very
    // flat row from giving a negative size.
    const float side = std::max(0.0f, margins.y1 - margins.y0 - 2);
    FrameMarginsParams square = {
        FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
        side,
        side,
        0,
        0,
        0,
        0};
    FramePlaceInMargins(FrameGetChild(id, GM_CTL_SK_ENTRY_CHILD_IMAGE), 134, &margins, &square);
    FrameMarginsInset(2, 0x8, &margins);
    if (const HFrame reason = FrameGetChild(id, GM_CTL_SK_ENTRY_CHILD_REASON)) {
        // Only the right edge is kept from placing the reason, so that the name ends where the
        // reason begins; the other three edges go back to their earlier values.
        const Rect kept = margins;
        FrameMarginsInset(8, 0x10, &margins);
        FrameMarginsParams p = {};
        FramePlaceInMargins(reason, 152, &margins, &p);
        const float right = margins.x1;
        margins = kept;
        margins.x1 = right;
    } else {
        // Works from the right edge inwards in columns of 35. With the edge at 300, recharge takes
        // 265 to 300, activation 230 to 265 and cost 195 to 230; without an activation figure its
        // column stays blank and cost does not move. The extra figure comes last, so when it is
        // missing the name may have its space.
        for (const uint32_t code : {GM_CTL_SK_ENTRY_CHILD_RECHARGE, GM_CTL_SK_ENTRY_CHILD_ACTIVATION,
                                    GM_CTL_SK_ENTRY_CHILD_COST, GM_CTL_SK_ENTRY_CHILD_EXTRA}) {
            const HFrame figure = FrameGetChild(id, code);
            if (!figure) {
                // The figures line up in columns: a missing one keeps its place.
                if (code != GM_CTL_SK_ENTRY_CHILD_EXTRA)
                    margins.x1 = std::max(margins.x1 - 35, margins.x0);
                continue;
            }
            FrameMarginsParams p = {FrameMarginsParams::INPUT_WIDTH_EXACT, 35, 0, 0, 0, 0, 0};
            FramePlaceInMargins(figure, 138, &margins, &p);
        }
    }
    FrameMarginsInset(3, 0x4, &margins);
    FrameMarginsInset(5, 0x8, &margins);
    FrameMarginsInset(8, 0x10, &margins);
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, GM_CTL_SK_ENTRY_CHILD_NAME), 148, &margins, &p);
}

// Asks the owner in steps before starting the drag: notification 8 first, then whether dragging is
// allowed, then the image size. Each answer may destroy the entry, so the frame is checked again
// after each one before e is used.
void SkEntryDrag(SkEntry* e, const FrameMouseMsg* mouse) {
    const HFrame id = e->frameId;
    FrameNotify(id, 8, nullptr, nullptr);
    if (!FrameIsValid(id))
        return;
    // Starts at 0, so a drag that nobody answers for is refused.
    uint32_t allowed = 0;
    FrameNotify(id, 10, nullptr, &allowed);
    if (!allowed || !FrameIsValid(id))
        return;
    // The size used when the owner leaves it unchanged.
    float size[2] = {56, 56};
    FrameNotify(id, 9, nullptr, size);
    if (!FrameIsValid(id))
        return;
    // Half the size is passed as the offset, so the image is held by its middle. A failure here
    // costs only the picture: the drag below starts all the same.
    if (const HFrame drag =
            FrameBeginDragFrame(0, GmCtlSkImageProc, nullptr, size[0], size[1], size[0] / 2, size[1] / 2)) {
        FrameSendMsg(drag, GM_CTL_SK_IMAGE_MSG_VEIL, SkPtr(GmSkCanUseInMap(e->skillId) ? 0 : 1), nullptr);
        FrameSendMsg(drag, GM_CTL_SK_IMAGE_MSG_DESATURATE, SkPtr(e->flags & 0x1), nullptr);
        FrameSendMsg(drag, GM_CTL_SK_IMAGE_MSG_SET_SKILL, SkPtr(e->skillId), nullptr);
    }
    const MouseOpDragSkill payload = {e->skillId, e->agent, SKILL_HOTKEYS};
    FrameDragStart(id, mouse->button, 1, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

uint32_t s_skOfferedSkill = 0;
// The pointer is kept without copying the text, so the caller's buffer must live until an entry
// has taken the name or the offer is withdrawn with null.
const char16_t* s_skOfferedName = nullptr;

// Stores the name, shows it and, for key 0, the entry's own name request, tells the group so that
// it can sort. The name must be stored before the notification, because the sort compares it. The
// owner may destroy the entry in answer, so callers must not use e afterwards without checking the
// frame.
void SkEntryTakeName(SkEntry* e, const char16_t* text, uint32_t key) {
    e->name.Clear();
    for (const char16_t* p = text; p && *p; ++p)
        e->name.Add(*p);
    // The terminator is added even for a null text, so the count is above 0 once a name has come
    // in and Ptr() can be read as a string.
    e->name.Add(0);
    SkEntryUpdateName(e);
    if (key == 0)
        FrameNotify(e->frameId, 11, nullptr, nullptr);
}

void SkEntryCreate(const FrameMsgHdr& hdr, const SkillListEntryRecord* record) {
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    SkEntry* e = GmCtlObjNew<SkEntry>(hdr, "!obj");
    e->frameId = hdr.frameId;
    e->skillId = record->skillId;
    e->flags = record->flags;
    if (!e->skillId)
        AssertFailed("m_skillId", __FILE__, __LINE__);
    if (s_skOfferedName && s_skOfferedSkill == e->skillId) {
        const char16_t* offered = s_skOfferedName;
        // The offer is cleared before the name is taken, as that sends a notification during which
        // other entries may be made; a single offer thus serves one entry.
        s_skOfferedName = nullptr;
        SkEntryTakeName(e, offered, 0);
    } else {
        TArray<char16_t> name;
        // The result comes back as FRAME_MSG_TEXT_DECODED with key 0, the same key the offered
        // path passes, so both paths end in the same notification.
        FrameTextDecode(hdr.frameId, TextEncodeIdToBuffer(&name, ConstSkillGet(e->skillId)->name), 0);
    }
    // Taking the name may have led to this frame being destroyed, and e with it.
    if (!FrameIsValid(hdr.frameId))
        return;
    SkEntrySetTooltip(e);
}

// Handles the entry's own messages and returns 0 for an unknown one, so that GmCtlSkListEntryProc
// passes it on to FrameDefProc.
uint32_t SkEntryMessage(SkEntry* e, uint32_t msgId, void* data, void* out) {
    switch (msgId) {
        case GM_CTL_SK_ENTRY_MSG_DESELECT:
        case GM_CTL_SK_ENTRY_MSG_SELECT: {
            const uintptr_t on = msgId == GM_CTL_SK_ENTRY_MSG_SELECT;
            if (on && FrameTestStyles(e->frameId, SK_STYLE_SMALL))
                break;
            // Icons show the selection as a mark on the image, rows through the highlight child.
            // An entry in mode 3 has neither and shows nothing.
            if (e->viewMode < 2) {
                if (const HFrame image = FrameGetChild(e->frameId, GM_CTL_SK_ENTRY_CHILD_IMAGE))
                    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_MARK_E, SkPtr(on), nullptr);
            } else if (e->viewMode == 2) {
                if (const HFrame highlight = FrameGetChild(e->frameId, GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT))
                    FrameSendMsg(highlight, 87, SkPtr(on), nullptr);
            }
            break;
        }
        case GM_CTL_SK_ENTRY_MSG_GET_NAME: {
            if (!out)
                AssertFailed("decodedText", __FILE__, __LINE__);
            auto* text = static_cast<TArray<char16_t>*>(out);
            text->Clear();
            // The stored terminator is copied too, so a name that has arrived gives a usable
            // string, while one still awaited gives an empty array.
            for (uint32_t i = 0; i < e->name.Count(); ++i)
                text->Add(e->name[i]);
            break;
        }
        case GM_CTL_SK_ENTRY_MSG_GET_RECORD:
            if (!out)
                AssertFailed("entry", __FILE__, __LINE__);
            *static_cast<SkillListEntryRecord*>(out) = {e->skillId, e->flags};
            break;
        case GM_CTL_SK_ENTRY_MSG_AGENT: {
            const auto agent = AgentId(SkValue(data));
            if (agent != e->agent) {
                e->agent = agent;
                SkEntrySetTooltip(e);
            }
            break;
        }
        case GM_CTL_SK_ENTRY_MSG_VIEW_MODE: {
            const uint32_t mode = SkValue(data);
            if (mode != e->viewMode) {
                // The mode is stored first because building the children and placing the tooltip
                // both read it. The layout comes last, since the new children have no places yet
                // and the entry's own size has changed.
                e->viewMode = mode;
                SkEntryBuildChildren(e);
                SkEntryPlaceTooltip(e);
                FrameRelayout(e->frameId);
            }
            break;
        }
        default:
            return 0;
    }
    return 1;
}

}  // namespace

// The grid layout and measure take their cell size from here by measuring the first entry. Only
// rows use the available width; an entry without a view mode takes no space.
Vec2 GmCtlSkListEntrySize(uint32_t viewMode, float availableWidth) {
    switch (viewMode) {
        case 0:
            return {84, 84};
        case 1:
            return {44, 44};
        case 2:
            return {availableWidth, 26};
        default:
            return {0, 0};
    }
}

// Width 500 with cells of 84 gives floor(5.95) = 5 per row and a margin of (500 - 420) / 2 = 40;
// 12 items then need (12 + 4) / 5 = 3 rows.
GmCtlSkListGrid GmCtlSkListGridFor(float width, float cellWidth, uint32_t count) {
    GmCtlSkListGrid grid = {1, 0, 0};
    if (cellWidth > 0)
        grid.perRow = std::max(uint32_t(std::floor(width / cellWidth)), 1u);
    grid.margin = std::max(0.0f, (width - float(grid.perRow) * cellWidth) / 2);
    grid.rows = (count + grid.perRow - 1) / grid.perRow;
    return grid;
}

uint32_t GmCtlSkListGroupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SkGroupCreate(hdr, static_cast<const GmCtlSkListGroupCreate*>(SkCreateParam(data)));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkGroup>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            SkGroupOnNotify(GmCtlObjOf<SkGroup>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            SkGroupOnSize(GmCtlObjOf<SkGroup>(hdr), static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            SkGroupOnMeasure(GmCtlObjOf<SkGroup>(hdr), static_cast<FrameMeasureMsg*>(data));
            return 0;
        default:
            // Only ids in the group's own range reach SkGroupMessage; the others, and those it
            // does not know, go to FrameDefProc.
            if (hdr.msgId >= GM_CTL_SK_GROUP_MSG_CLEAR_SELECTION && hdr.msgId <= GM_CTL_SK_GROUP_MSG_OPEN &&
                SkGroupMessage(GmCtlObjOf<SkGroup>(hdr), hdr.msgId, data, out))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmCtlSkListEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SkEntryCreate(hdr, static_cast<const SkillListEntryRecord*>(SkCreateParam(data)));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkEntry>(hdr);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameTextDecoded*>(data);
            SkEntryTakeName(GmCtlObjOf<SkEntry>(hdr), decoded->text, decoded->key);
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS: {
            SkEntry* e = GmCtlObjOf<SkEntry>(hdr);
            // Non-null data means that the mouse has come in, null that it has left. The hover
            // mark is separate from the selection mark, so the two can be shown at once.
            const uintptr_t on = data != nullptr;
            if (e->viewMode < 2) {
                if (const HFrame image = FrameGetChild(hdr.frameId, GM_CTL_SK_ENTRY_CHILD_IMAGE))
                    FrameSendMsg(image, GM_CTL_SK_IMAGE_MSG_MARK_C, SkPtr(on), nullptr);
            } else if (e->viewMode == 2) {
                if (const HFrame highlight = FrameGetChild(hdr.frameId, GM_CTL_SK_ENTRY_CHILD_HIGHLIGHT))
                    FrameSendMsg(highlight, 86, SkPtr(on), nullptr);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Only button 0 can start a drag, but the press counts as handled for the other
            // buttons too.
            if (mouse && mouse->button == 0)
                SkEntryDrag(GmCtlObjOf<SkEntry>(hdr), mouse);
            return 1;
        }
        case FRAME_MSG_DRAG_END:
            // Removes the image that SkEntryDrag attached to the mouse.
            FrameEndDragFrame();
            return 1;
        case FRAME_MSG_MOVE:
            SkEntryPlaceTooltip(GmCtlObjOf<SkEntry>(hdr));
            break;
        case FRAME_MSG_SIZE:
            SkEntryOnSize(GmCtlObjOf<SkEntry>(hdr), static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = GmCtlSkListEntrySize(GmCtlObjOf<SkEntry>(hdr)->viewMode, measure->width);
            return 0;
        }
        default:
            if (hdr.msgId >= GM_CTL_SK_ENTRY_MSG_DESELECT && hdr.msgId <= GM_CTL_SK_ENTRY_MSG_VIEW_MODE &&
                SkEntryMessage(GmCtlObjOf<SkEntry>(hdr), hdr.msgId, data, out))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The pointer goes straight into the entry's own buffer, so it holds only until the entry takes
// another name or is destroyed. For a frame without an entry object, or before the name arrives,
// the result is an empty string and not null.
const char16_t* GmCtlSkListEntryName(HFrame entry) {
    const auto* e = static_cast<const SkEntry*>(FrameGetClassInstance(entry, GmCtlSkListEntryProc));
    return e && e->name.Count() ? e->name.Ptr() : u"";
}

// One offer stands at a time: a new call replaces the last one, and an offer for a different skill
// stays until it is taken or replaced.
void GmCtlSkListEntryOfferName(uint32_t skillId, const char16_t* name) {
    s_skOfferedSkill = skillId;
    s_skOfferedName = name;
}

void GmCtlSkListGroupHoldSort(bool hold) {
    if (hold) {
        ++s_skGroupSortHold;
        return;
    }
    // A release without a hold is ignored. Otherwise the count drops, and only the last release
    // goes on; with the count now at 0, the calls below do their work at once instead of queueing
    // it again.
    if (!s_skGroupSortHold || --s_skGroupSortHold)
        return;
    std::vector<HFrame> headings;
    // The queue is moved into a local vector before the loop, so that messages sent from it can
    // start a new hold and queue groups without disturbing the iteration.
    headings.swap(s_skGroupHeadingPending);
    for (const HFrame group : headings)
        if (auto* g = static_cast<SkGroup*>(FrameGetClassInstance(group, GmCtlSkListGroupProc)))
            SkGroupUpdateHeading(g);
    std::vector<HFrame> pending;
    pending.swap(s_skGroupSortPending);
    for (const HFrame group : pending)
        if (FrameIsValid(group))
            SkGroupSortEntries(group);
}
