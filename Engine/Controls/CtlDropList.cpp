// The drop-down list: a field showing the selected item with a button area at its right end; a
// press opens a multi-column list of every item under the field (above it at the screen's bottom).
// Items are coded texts with a caller value, optionally kept sorted by a caller function.
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace CtlDropListDetail {

using namespace CtlIntDetail;

// Runs a drop-down field whose open list is a child frame that exists only while it is open, so
// the child's presence is the open state. The public functions send messages to the control
// procedure, which finds the instance and hands most of them to one handler each. The instance
// owns the items; opening copies them into list rows in item order, so a row number serves as an
// item index. Texts are decoded asynchronously and matched to their items by request number, after
// which the items are sorted and laid out again. User choices notify the parent, which may destroy
// the field, so the handlers check the frame before going on.
enum : uint32_t {
    MSG_ADD = 86,
    MSG_ADD_UNSELECTABLE = 87,
    MSG_CLEAR = 88,
    MSG_CLOSE = 89,
    MSG_COUNT = 90,
    MSG_PLACEMENT = 91,
    MSG_SELECTION = 92,
    MSG_TEXT = 93,
    MSG_DATA = 94,
    MSG_OPEN = 95,
    MSG_LIST_HEIGHT = 96,
    MSG_SELECT = 97,
    MSG_SORT = 98,
    MSG_SET_DATA = 99,
    MSG_DRAW_TEXT = 100,
    MSG_LIST_WIDTH = 101,
};
// The open list's messages.
enum : uint32_t {
    // These numbers belong to the list frame and overlap the field's own: 86 adds an item here and
    // inserts a row there, so the receiver decides the meaning.
    LIST_INSERT = 86,
    LIST_SET_SELECTION = 104,
    LIST_METRICS = 94,
};
constexpr uint32_t LIST_STYLES = 0x128;
// Width taken off the client rectangle so that text stays clear of the button. The square that
// OnAdd draws takes its width from the field's height instead.
constexpr float BUTTON_WIDTH = 16;
constexpr GrColor OPEN_COLOR = 0xff8080ff;
constexpr GrColor CLOSED_COLOR = 0xff404040;
constexpr GrColor FIELD_COLOR = 0xff202020;
constexpr uint32_t SEARCH_CHARS = 32;
// Each push leaves the smaller part to work on, at most half the range. An int32_t range can be
// halved no more than 31 times, so 32 entries are enough.
constexpr uint32_t SORT_STACK = 32;
constexpr uint32_t TOUCH_FLAG = 4;

// Shared by all drop lists. Numbering starts at 1, while a fresh Item holds 0 until AddItem gives
// it a number.
uint32_t s_nextRequest = 1;

// Allocated one by one and held by pointer, so sorting swaps pointers and an item stays at its
// address when the array grows.
struct Item {
    uint32_t request = 0;
    CCtlCodedText text;
    uint32_t data = 0;
    bool selectable = true;
};

struct DropList {
    HFrame frame = 0;
    TArray<Item*> items{8};
    char16_t search[SEARCH_CHARS] = {};
    // Number of typed characters in search, which has no terminating zero. The timer message sets
    // it back to 0.
    uint32_t searchLength = 0;
    float listHeight = 2000;
    float listWidth = 0;  // the open list's width; 0 keeps the field's
    // Index into items, or the null index when nothing is selected.
    uint32_t selection = CTL_DROPLIST_INDEX_NULL;
    CtlDropListSortProc sortFunc = nullptr;
    // Set by a touch press on the closed field; the release then decides whether the list opens.
    bool pressed = false;
};

HFrame OpenList(HFrame id) {
    return FrameGetChild(id, CTL_LIST);
}

// ---- Items ----

void AddItem(DropList* drop, const char16_t* coded, uint32_t data, bool selectable) {
    if (!coded)
        AssertFailed("text", __FILE__, __LINE__);
    Item* item = NEW(Item);
    item->data = data;
    item->selectable = selectable;
    item->request = s_nextRequest++;
    // Taken before the insertion: the first item added to an empty list becomes the selection,
    // without a notification to the parent.
    const bool first = drop->items.Count() == 0;
    drop->items.Add(item);
    if (first)
        drop->selection = 0;
    // Added before the decoding starts: a cached text arrives at once.
    item->text.SetCoded(drop->frame, coded, item->request);
}

// True when a must stand behind b. An item whose text is still pending compares as equal to
// everything, and OnTextDecoded sorts again once the text is there.
bool After(const DropList* drop, const Item* a, const Item* b) {
    if (!a->text.HasDecoded() || !b->text.HasDecoded())
        return false;
    return drop->sortFunc(a->text.Decoded(), a->data, b->text.Decoded(), b->data) != 0;
}

// Quicksort in place with an explicit stack of pending ranges; the smaller part is sorted first,
// so the stack never holds more than log2 of the count.
void Sort(DropList* drop) {
    // Without a sort function the items keep the order in which they were added.
    if (!drop->sortFunc || drop->items.Count() < 2)
        return;
    Item** items = drop->items.Ptr();
    struct Range {
        int32_t lo;
        int32_t hi;
    } stack[SORT_STACK];
    uint32_t depth = 0;
    int32_t lo = 0;
    int32_t hi = int32_t(drop->items.Count()) - 1;
    for (;;) {
        while (lo < hi) {
            // The middle item becomes the pivot and is parked at lo, so input that is already
            // sorted splits evenly. For 2 8 5 9 3 the pivot is 5 and the range becomes 5 8 2 9 3.
            std::swap(items[lo], items[lo + (hi - lo) / 2]);
            const Item* pivot = items[lo];
            int32_t i = lo + 1;
            int32_t j = hi;
            for (;;) {
                // i stops at an item that belongs behind the pivot, j at one that belongs before
                // it, and the two are swapped. In 5 8 2 9 3 they stop at 8 and 3, giving 5 3 2 9
                // 8; next i stops at 9 and j at 2, so they have crossed.
                while (i <= hi && !After(drop, items[i], pivot))
                    ++i;
                while (j > lo && !After(drop, pivot, items[j]))
                    --j;
                if (i >= j)
                    break;
                std::swap(items[i], items[j]);
            }
            // j now marks the pivot's final place: swapping 5 and 2 gives 2 3 5 9 8, leaving the
            // ranges 0 to 1 and 3 to 4. Either range may be empty, with hi below lo, and the inner
            // loop then passes over it.
            std::swap(items[lo], items[j]);
            Range left = {lo, j - 1};
            Range right = {j + 1, hi};
            // After this left is the smaller range whichever side it came from. Pushing the
            // smaller one instead would break the bound on the stack.
            if (left.hi - left.lo > right.hi - right.lo)
                std::swap(left, right);
            if (depth >= SORT_STACK)
                AssertFailed("depth < SORT_STACK", __FILE__, __LINE__);
            stack[depth++] = right;
            lo = left.lo;
            hi = left.hi;
        }
        if (!depth)
            break;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

// Leaves the selection as it was, so a caller that keeps the instance must reset it.
void FreeItems(DropList* drop) {
    for (Item* item : drop->items)
        DEL(item);
    drop->items.Clear();
}

// ---- Open and close ----

void Close(HFrame id, uint32_t styles) {
    // Does nothing when no list is open, so callers need not test first. The parent hears of the
    // closing from OnNotify, when the list reports its destruction.
    if (const HFrame list = OpenList(id)) {
        FrameDestroy(list);
        if (styles & CTL_STYLE_TAB_STOP)
            FrameUnregisterCharHook(id);
    }
}

void Open(HFrame id, DropList* drop, uint32_t styles) {
    if (OpenList(id))
        AssertFailed("!FrameGetChild(frameId, CTL_LIST)", __FILE__, __LINE__);
    // Asked through a message so that a procedure layered over this one can answer. The zeroed
    // struct is the default: no offsets and the standard popup procedure.
    CtlDropListPlacement placement = {};
    FrameSendMsg(id, MSG_PLACEMENT, nullptr, &placement);
    const HFrame list =
        FrameCreate(id, LIST_STYLES, CTL_LIST,
                    placement.popupProc ? placement.popupProc : CtlDropListPopupProc, nullptr, nullptr);
    FrameSubclass(list, CtlDropListHoverProc, 0);
    for (const Item* item : drop->items) {
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_STYLE | CtlListItem::FIELD_TEXT;
        // The row takes the coded text, which is available before decoding has finished; a null
        // text becomes an empty one.
        row.text = const_cast<char16_t*>(item->text.Coded() ? item->text.Coded() : u"");
        row.style =
            (styles & CTL_DROPLIST_STYLE_SINGLE_LINE) ? uint32_t(CTL_LIST_ITEM_STYLE_SINGLE_LINE) : 0u;
        if (!item->selectable)
            row.style |= CTL_LIST_ITEM_STYLE_UNSELECTABLE;
        FrameSendMsg(list, LIST_INSERT, &row, nullptr);
    }
    if (drop->selection != CTL_DROPLIST_INDEX_NULL)
        FrameSendMsg(list, LIST_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(drop->selection)), nullptr);
    // The list gets its place in PlaceList, which runs on the field's size message.
    FrameRelayout(id);
}

void OpenAndNotify(HFrame id, DropList* drop, uint32_t styles) {
    Open(id, drop, styles);
    FrameNotify(id, CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
}

// A selection the user made: stored, drawn, told to the parent and to an open list.
void UserSelect(HFrame id, DropList* drop, uint32_t index) {
    // Choosing the current item again sends no notification.
    if (index == drop->selection)
        return;
    drop->selection = index;
    FrameInvalidateContent(id);
    // The new selection is stored before this call, so a parent that queries the field from its
    // handler reads the new index. The handler may also destroy the field or close the list, hence
    // the frame check and the fresh lookup of the list below.
    FrameNotify(id, CTL_DROPLIST_NOTIFY_CHANGED, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
    if (!FrameIsValid(id))
        return;
    if (const HFrame list = OpenList(id))
        FrameSendMsg(list, LIST_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

// The open list's row under a pointer in the field's coordinates (the field keeps the mouse while
// its button is held), or CTL_LIST_INDEX_NULL.
uint32_t RowUnder(HFrame id, const FrameMouseMsg& mouse) {
    const HFrame list = OpenList(id);
    if (!list)
        return CTL_LIST_INDEX_NULL;
    struct {
        Vec2 point;
        uint32_t row;
        // The row starts as null, which is what the caller gets if the list does not fill it in.
        uint32_t column;
    } hit = {FrameMapPoint(id, {mouse.x, mouse.y}, list), CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // 91 is the list's own number for finding the row at a point. Sent to the field, the same
    // number would ask for the placement.
    FrameSendMsg(list, 91, &hit, nullptr);
    return hit.row;
}

void PlaceList(HFrame id, DropList* drop, const Rect& field) {
    const HFrame list = OpenList(id);
    if (!list)
        return;
    CtlDropListPlacement placement = {};
    FrameSendMsg(id, MSG_PLACEMENT, nullptr, &placement);
    float width = drop->listWidth > 0 ? drop->listWidth : field.x1 - field.x0;
    // The list is at least that wide, and wider where a row's text needs it: its rows are single
    // lines that would be cut at the edge. A list lays a spacing after every column, one more than
    // its measure counts.
    CtlListMetrics metrics = {};
    FrameSendMsg(list, LIST_METRICS, nullptr, &metrics);
    const float natural = FrameMeasure(list, {0, drop->listHeight}).x + std::max(0.0f, metrics.columnSpacing);
    // The offsets are taken out here because the size below applies them again. With a field width
    // of 100, a natural width of 150, xOffset 4 and extraWidth 10, width becomes 144 and the
    // list's final width 144 - 4 + 10 = 150.
    width = std::max(width, natural + placement.xOffset - placement.extraWidth);
    // The height is measured only after the width is settled, with listHeight as the available
    // height.
    const float h = FrameMeasure(list, {width, drop->listHeight}).y;
    const Vec2 size = {width - placement.xOffset + placement.extraWidth, h};
    // The y axis points up, so a list under the field starts at y0 - h.
    Vec2 pos = {field.x0 + placement.xOffset, field.y0 - h + placement.belowOffset};
    // Below the field would leave the screen at the bottom: above it instead. The field's
    // rectangle is relative to the drop list's own client area.
    const Rect client = FrameGetClientScreenRect(id);
    // For a field from 0 to 20 and h 150, without offsets, pos.y is -150. With the client area at
    // screen height 100 the sum is -50, under the screen's edge, so the list starts at 20 instead.
    if (client.y0 + pos.y < 0)
        pos = {field.x0 + placement.xOffset, field.y1 + placement.aboveOffset};
    FrameSetRect(list, pos, size);
}

// ---- Keys ----

bool TypeAhead(HFrame id, DropList* drop, uint32_t key) {
    // A full buffer takes no more characters; the key is then reported as unused and goes on to
    // the base.
    if (drop->searchLength >= SEARCH_CHARS)
        return false;
    drop->search[drop->searchLength++] = key == CTL_KEY_SPACE ? u' ' : char16_t(key);
    // The timer message forgets the typed characters, so a pause starts a new search word.
    FrameSetTimer(id, 0, 1.0f);
    for (uint32_t i = 0; i < drop->items.Count(); ++i) {
        char16_t buffer[SEARCH_CHARS] = {};
        CtlDropListText text = {i, SEARCH_CHARS, buffer};
        // Read through the text message, which cuts the text to the buffer and ends it with a
        // zero.
        FrameSendMsg(id, MSG_TEXT, &text, nullptr);
        uint32_t n = 0;
        while (n < drop->searchLength && buffer[n] &&
               std::towlower(buffer[n]) == std::towlower(drop->search[n]))
            ++n;
        // The first item that starts with everything typed so far wins, ignoring case. After "be",
        // Alpha matches 0 characters and Beta matches 2, so Beta is selected.
        if (n == drop->searchLength) {
            UserSelect(id, drop, i);
            return true;
        }
    }
    // Characters that match nothing stay in the buffer until the timer clears it.
    return false;
}

// True means the key is used up. On false OnKeyDown passes it to the base procedure, which is how
// Tab still reaches the navigation of CtlDefProc.
bool OnKey(HFrame id, DropList* drop, uint32_t styles, uint32_t key) {
    const bool open = OpenList(id) != 0;
    const uint32_t count = drop->items.Count();
    switch (key) {
        case CTL_KEY_ESCAPE:
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            if (!open)
                return false;
            Close(id, styles);
            return true;
        case CTL_KEY_DOWN:
        case CTL_KEY_RIGHT:
            // On a closed field this key only opens the list; the selection moves from the next
            // press on.
            if (!open) {
                OpenAndNotify(id, drop, styles);
                return true;
            }
            if (count) {
                const uint32_t sel = drop->selection;
                // Stops at the end without wrapping: with 3 items and selection 2, min(3, 2) is 2
                // and UserSelect ignores it. With nothing selected the first item is taken.
                UserSelect(id, drop, sel == CTL_DROPLIST_INDEX_NULL ? 0 : std::min(sel + 1, count - 1));
            }
            return true;
        case CTL_KEY_UP:
        case CTL_KEY_LEFT:
            if (!open)
                return false;
            if (count) {
                const uint32_t sel = drop->selection;
                // The mirror case: nothing selected takes the last item, and index 0 stays at 0.
                UserSelect(id, drop, sel == CTL_DROPLIST_INDEX_NULL ? count - 1 : (sel ? sel - 1 : 0));
            }
            return true;
        default:
            // Letters search only while the list is open and the field is a tab stop; otherwise
            // they go to the base.
            if (!open || !(styles & CTL_STYLE_TAB_STOP))
                return false;
            return TypeAhead(id, drop, key);
    }
}

void CheckIndex(const DropList* drop, uint32_t index, const char* text) {
    if (!(index == CTL_DROPLIST_INDEX_NULL || index < drop->items.Count()))
        AssertFailed(text, __FILE__, __LINE__);
}

// The null index stands for the last item, so a caller can address the item it has just added.
// With 3 items it becomes 2; with none it stays null.
uint32_t LastOr(const DropList* drop, uint32_t index) {
    return index == CTL_DROPLIST_INDEX_NULL && drop->items.Count() ? drop->items.Count() - 1 : index;
}

}  // namespace CtlDropListDetail

// ---- Message handlers ----

namespace CtlDropListDetail {

using namespace CtlIntDetail;
using M = MsgArgs<DropList>;

uint32_t OnAdd(const M& m) {
    const HFrame id = m.Id();
    auto* add = static_cast<FrameAddMsg*>(m.data);
    if (add->kind != 0)
        return PassOn(m);
    const GrRect& r = add->rect;
    const float side = r.y1 - r.y0;
    // The button is a square at the right end: in a field 100 wide and 20 high it covers 80 to
    // 100. The max keeps it inside a field that is narrower than it is high. Its colour depends on
    // the open state, so opening and closing must invalidate the content.
    CtlAddColorQuad(id, {std::max(r.x0, r.x1 - side), r.y0, r.x1, r.y1},
                    OpenList(id) ? OPEN_COLOR : CLOSED_COLOR, add->layer, add->model);
    CtlAddColorQuad(id, {r.x0, r.y0, std::max(r.x0, r.x1 - side), r.y1}, FIELD_COLOR, add->layer, nullptr);
    return 0;
}

void OnCreate(const M& m) {
    const HFrame id = m.Id();
    // The instance must exist before the first AddItem, because a cached text can come back at
    // once as a message that needs it.
    DropList* drop = MakeInstance<DropList>(m.hdr);
    drop->frame = id;
    // Items of the create list get data 0 and are selectable.
    if (const auto* texts = static_cast<const char16_t*>(CreateParam(m.data))) {
        // The create list is a run of zero-terminated texts closed by an empty one, so it cannot
        // hold an empty item.
        while (*texts) {
            AddItem(drop, texts, 0, true);
            while (*texts)
                ++texts;
            ++texts;
        }
    }
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    FrameSetGamepadFlags(id, 0x30, 0);
}

void OnDestroy(const M& m) {
    // The frame can be destroyed without an instance. The items go first, since the instance holds
    // the only pointers to them.
    if (m.self) {
        FreeItems(m.self);
        FreeInstance<DropList>(m.hdr);
    }
}

void OnBuildContent(const M& m) {
    const DropList* drop = m.self;
    const auto* params = static_cast<const FrameContentParams*>(m.data);
    // The null index is the largest unsigned value, so this test covers it too and the field stays
    // empty.
    if (drop->selection < drop->items.Count()) {
        const Item* item = drop->items[drop->selection];
        // The text layer lies in the client rectangle: the text takes the client's size, so that
        // a skin's borders and arrow keep it inside the box.
        const GrRect& client = params->clientRect;
        // A pending text draws nothing yet; OnTextDecoded invalidates the content when it arrives.
        // The text goes out as a message so that a layered procedure can draw it differently.
        if (item->text.HasDecoded())
            FrameSetTextMsg(m.Id(), MSG_DRAW_TEXT, item->text.Decoded(), -1,
                            {0, 0, client.x1 - client.x0, client.y1 - client.y0}, 0, 0, 0, nullptr, nullptr);
    }
}

uint32_t OnKeyDown(const M& m) {
    if (OnKey(m.Id(), m.self, m.hdr.styles, static_cast<const FrameKeyMsg*>(m.data)->key))
        return 0;
    return PassOn(m);
}

void OnFocus(const M& m) {
    // Null data means that the focus has left, and the list must not stay open without it.
    if (!reinterpret_cast<uintptr_t>(m.data))
        Close(m.Id(), m.hdr.styles);
    FrameInvalidateContent(m.Id());
}

void OnMouseDown(const M& m) {
    const HFrame id = m.Id();
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (mouse->button != 0)
        return;
    // A press toggles the list. Touch waits for the release before opening; other pointers open at
    // once, so one press, drag and release can pick a row.
    if (OpenList(id))
        Close(id, m.hdr.styles);
    else if (mouse->flags & TOUCH_FLAG)
        m.self->pressed = true;
    else
        OpenAndNotify(id, m.self, m.hdr.styles);
}

void OnMouseUp(const M& m) {
    const HFrame id = m.Id();
    DropList* drop = m.self;
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    if (mouse->button != 0)
        return;
    if (drop->pressed) {
        // Cleared on each release of this button, even when the list does not open, so that an old
        // press cannot open it later.
        drop->pressed = false;
        if (mouse->primary && !OpenList(id)) {
            OpenAndNotify(id, drop, m.hdr.styles);
            return;
        }
    }
    // A release over a row of the open list chooses it; elsewhere the list stays.
    const uint32_t row = RowUnder(id, *mouse);
    // Releasing over an unselectable row leaves both the selection and the list as they are.
    if (row < drop->items.Count() && drop->items[row]->selectable) {
        UserSelect(id, drop, row);
        // UserSelect notifies the parent, which may have destroyed the field by now.
        if (FrameIsValid(id))
            Close(id, m.hdr.styles);
    }
}

void OnMouseMove(const M& m) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // Follows the pointer only while the button is held; CtlDropListHoverProc covers the case with
    // no button down.
    if (!(mouse->buttonState & 1))
        return;
    const uint32_t row = RowUnder(m.Id(), *mouse);
    // Only the highlight in the list moves. The field's selection changes on release, so a drag
    // that ends elsewhere chooses nothing.
    if (row != CTL_LIST_INDEX_NULL)
        FrameSendMsg(OpenList(m.Id()), LIST_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
}

void OnNotify(const M& m) {
    const HFrame id = m.Id();
    const auto* notify = static_cast<const FrameNotifyData*>(m.data);
    // Accepts only the field's direct list child, so notifications from deeper frames with the
    // same code are ignored.
    if (notify->childCode != CTL_LIST || FrameGetParent(notify->childId) != id)
        return;
    if (notify->notifyId == FRAME_NOTIFY_CREATED) {
        FrameInvalidateContent(id);
        FrameRelayout(id);
    } else if (notify->notifyId == FRAME_NOTIFY_DESTROYED) {
        // The parent may destroy the field while it handles this, so nothing of the field is used
        // before the check.
        FrameNotify(id, CTL_DROPLIST_NOTIFY_CLOSED, nullptr, nullptr);
        if (!FrameIsValid(id))
            return;
        FrameInvalidateContent(id);
        FrameRelayout(id);
    } else if (notify->notifyId == CTL_LIST_NOTIFY_ACTIVATE || notify->notifyId == CTL_LIST_NOTIFY_CONTEXT) {
        const auto* row = static_cast<const CtlListRowNotify*>(notify->data);
        // Without row data or with a row outside the items nothing is selected, but the list still
        // closes.
        if (row && row->row < m.self->items.Count()) {
            UserSelect(id, m.self, row->row);
            if (!FrameIsValid(id))
                return;
        }
        Close(id, m.hdr.styles);
    }
}

void OnShow(const M& m) {
    // Hiding the field closes the list as well.
    if (!reinterpret_cast<uintptr_t>(m.data))
        Close(m.Id(), m.hdr.styles);
}

uint32_t OnMeasure(const M& m) {
    const HFrame id = m.Id();
    auto* measure = static_cast<FrameMeasureMsg*>(m.data);
    const float line = FrameGetFontHeight(id);
    // The width is that of the widest decoded text and at least one line height. Pending texts are
    // left out, and the field is laid out again as they arrive.
    float width = line;
    for (const Item* item : m.self->items) {
        if (item->text.HasDecoded())
            width = std::max(width, FrameGetTextExtent(id, item->text.Decoded(), -1,
                                                       {0, 0, measure->width, measure->height}, 0,
                                                       FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                        .x);
    }
    *measure->result = {width, line};
    return 0;
}

void Relayout(const M& m) {
    FrameInvalidateContent(m.Id());
    FrameRelayout(m.Id());
}

void OnTextDecoded(const M& m) {
    const auto* decoded = static_cast<const FrameTextDecoded*>(m.data);
    for (Item* item : m.self->items) {
        // Only the item's latest request number matches. If an item moved from request 5 to 9 on a
        // language change, a late answer to 5 finds no item and is dropped.
        if (item->request == decoded->key && !item->text.HasDecoded()) {
            item->text.OnDecoded(decoded->text);
            break;
        }
    }
    // The new text can be compared only now, so its item may have to move.
    Sort(m.self);
    Relayout(m);
}

void OnLanguage(const M& m) {
    for (Item* item : m.self->items) {
        if (!item->text.HasText())
            continue;
        // The new number is set before decoding starts, because the answer may arrive during the
        // call.
        item->request = s_nextRequest++;
        item->text.Redecode(m.Id(), item->request);
    }
}

void OnAddItem(const M& m) {
    const auto* add = static_cast<const CtlDropListAdd*>(m.data);
    // No layout is asked for here: the item affects the field's size only once its text is
    // decoded, and OnTextDecoded does it then.
    AddItem(m.self, add->text, add->data, m.hdr.msgId == MSG_ADD);
}

void OnClear(const M& m) {
    Close(m.Id(), m.hdr.styles);
    FreeItems(m.self);
    // With the null index in place and no items left, the next item added becomes the selection
    // again. The parent gets no change notification.
    m.self->selection = CTL_DROPLIST_INDEX_NULL;
    Relayout(m);
}

void OnText(const M& m) {
    const DropList* drop = m.self;
    auto* msg = static_cast<CtlDropListText*>(m.data);
    if (!(msg->index < drop->items.Count()))
        AssertFailed("index < m_count", __FILE__, __LINE__);
    // A size of 0 must stop here, because chars - 1 would wrap around to a huge length.
    if (!msg->chars || !msg->buffer)
        return;
    const Item* item = drop->items[msg->index];
    // The size includes the terminating zero: for 4 and the text Alpha, 3 characters are copied
    // and the buffer holds Alp.
    const uint32_t length = std::min(item->text.DecodedLength(), msg->chars - 1);
    for (uint32_t i = 0; i < length; ++i)
        msg->buffer[i] = item->text.Decoded()[i];
    msg->buffer[length] = 0;
}

void OnData(const M& m) {
    auto* msg = static_cast<CtlDropListData*>(m.data);
    // Unlike OnSetData, reading does not take the null index for the last item.
    if (!(msg->index < m.self->items.Count()))
        AssertFailed("msg->index < prop->items.Count()", __FILE__, __LINE__);
    msg->data = m.self->items[msg->index]->data;
}

void OnOpen(const M& m) {
    const HFrame id = m.Id();
    // Open asserts that there is no list yet, so a repeated request ends here. This way of opening
    // sends no opened notification.
    if (OpenList(id))
        return;
    Open(id, m.self, m.hdr.styles);
    if (m.hdr.styles & CTL_STYLE_TAB_STOP) {
        // Close removes this hook again under the same style test, so the two conditions must stay
        // alike.
        FrameRegisterCharHook(id, FRAME_KEY_PRIORITY);
        FrameSetFocus(id);
    }
}

void OnListHeight(const M& m) {
    m.self->listHeight = *static_cast<const float*>(m.data);
    // A closed field only stores the value; the next opening does its own layout.
    if (OpenList(m.Id()))
        FrameRelayout(m.Id());
}

void OnListWidth(const M& m) {
    const float width = *static_cast<const float*>(m.data);
    // A width that is not a positive number gives the field's width back.
    m.self->listWidth = width > 0 && std::isfinite(width) ? width : 0;
    if (OpenList(m.Id()))
        FrameRelayout(m.Id());
}

// Selection by the program: the field and an open list are updated, but unlike UserSelect the
// parent is not notified. As LastOr turns the null index into the last item, this clears nothing
// while there are items.
void OnSelect(const M& m) {
    DropList* drop = m.self;
    const uint32_t index = LastOr(drop, uint32_t(reinterpret_cast<uintptr_t>(m.data)));
    CheckIndex(drop, index, "selection == (unsigned)-1 || selection < prop->items.Count()");
    if (index != drop->selection) {
        drop->selection = index;
        FrameInvalidateContent(m.Id());
        if (const HFrame list = OpenList(m.Id()))
            FrameSendMsg(list, LIST_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
    }
}

void OnSort(const M& m) {
    const auto func = reinterpret_cast<CtlDropListSortProc>(m.data);
    const bool changed = func != m.self->sortFunc;
    m.self->sortFunc = func;
    // Setting the same function again does not sort again, and a null function leaves the present
    // order.
    if (changed && func)
        Sort(m.self);
}

void OnSetData(const M& m) {
    DropList* drop = m.self;
    const auto* msg = static_cast<const CtlDropListData*>(m.data);
    const uint32_t index = LastOr(drop, msg->index);
    CheckIndex(drop, index, "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
    // Still null here means that the list is empty, and the value is dropped. The items are not
    // sorted again, so a function that compares data sees the new value only at the next sort.
    if (index != CTL_DROPLIST_INDEX_NULL)
        drop->items[index]->data = msg->data;
}

// The messages that need the instance, once it exists.
uint32_t OnMessage(const M& m) {
    // A case that breaks still goes on to the base procedure; one that returns decides itself
    // whether the base sees the message.
    void* data = m.data;
    switch (m.hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            OnBuildContent(m);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, BUTTON_WIDTH, 0};
            return 0;
        case FRAME_MSG_KEY_DOWN:
            return OnKeyDown(m);
        case FRAME_MSG_FOCUS:
            OnFocus(m);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(m);
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMove(m);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(m);
            break;
        case FRAME_MSG_SHOW:
            OnShow(m);
            break;
        case FRAME_MSG_SIZE:
            PlaceList(m.Id(), m.self, static_cast<const FrameSizeMsg*>(data)->rect);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TEXT_STYLE:
            Relayout(m);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(m);
            break;
        case FRAME_MSG_TIMER:
            m.self->searchLength = 0;
            break;
        case FRAME_MSG_LANGUAGE:
            OnLanguage(m);
            break;
        case MSG_ADD:
        case MSG_ADD_UNSELECTABLE:
            OnAddItem(m);
            break;
        case MSG_CLEAR:
            OnClear(m);
            break;
        case MSG_CLOSE:
            Close(m.Id(), m.hdr.styles);
            break;
        case MSG_COUNT:
            *static_cast<uint32_t*>(data) = m.self->items.Count();
            break;
        case MSG_SELECTION:
            *static_cast<uint32_t*>(data) = m.self->selection;
            break;
        case MSG_TEXT:
            OnText(m);
            break;
        case MSG_DATA:
            OnData(m);
            break;
        case MSG_OPEN:
            OnOpen(m);
            break;
        case MSG_LIST_HEIGHT:
            OnListHeight(m);
            break;
        case MSG_LIST_WIDTH:
            OnListWidth(m);
            break;
        case MSG_SELECT:
            OnSelect(m);
            break;
        case MSG_SORT:
            OnSort(m);
            break;
        case MSG_SET_DATA:
            OnSetData(m);
            break;
        // The default drawing of the selected text. It is reached when no layered procedure has
        // answered the message first.
        case MSG_DRAW_TEXT:
            FrameSetTextEx(m.Id(), *static_cast<const FrameTextMsg*>(data));
            break;
        default:
            break;
    }
    return PassOn(m);
}

}  // namespace CtlDropListDetail

uint32_t CtlDropListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlDropListDetail;
    // The instance is null until the create message has made it, so other messages that arrive
    // earlier go straight to the base.
    const M m{hdr, data, out, Instance<DropList>(hdr)};
    switch (hdr.msgId) {
        case FRAME_MSG_ADD:
            return OnAdd(m);
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy(m);
            break;
        default:
            if (m.self)
                return OnMessage(m);
            break;
    }
    return PassOn(m);
}

// The open list's base: a multi-column list on an opaque black background.
uint32_t CtlDropListPopupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            CtlIntDetail::NameBase(data, CtlListProc);
            return 0;
        case FRAME_MSG_ADD: {
            auto* add = static_cast<FrameAddMsg*>(data);
            if (add->kind == 0) {
                // Returning after the background quad keeps the list's own procedure from handling
                // this part.
                CtlAddColorQuad(hdr.frameId, add->rect, 0xff000000, add->layer, add->model);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Above the open list: hovering with no button held selects the row under the pointer.
uint32_t CtlDropListHoverProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_MOUSE_MOVE) {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        // While a button is held the field has the mouse and OnMouseMove moves the highlight
        // instead.
        if (!mouse->buttonState) {
            struct {
                Vec2 point;
                uint32_t row;
                // The point is already in the list's coordinates, so it needs no mapping as in
                // RowUnder.
                uint32_t column;
            } hit = {{mouse->x, mouse->y}, CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
            FrameSendMsg(hdr.frameId, 91, &hit, nullptr);
            // Off the rows the last highlight stays.
            if (hit.row != CTL_LIST_INDEX_NULL)
                FrameSendMsg(hdr.frameId, 104, reinterpret_cast<void*>(uintptr_t(hit.row)), nullptr);
        }
    }
    return FrameDefProc(hdr, data, out);
}

void CtlDropListAddItem(HFrame frameId, const char16_t* text, uint32_t data) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    // The struct lives on this stack frame, so the message must be handled before the call
    // returns; the handler copies what it keeps.
    CtlDropListAdd add = {text, data};
    FrameSendMsg(frameId, CtlDropListDetail::MSG_ADD, &add, nullptr);
}
void CtlDropListAddUnselectableItem(HFrame frameId, const char16_t* text, uint32_t data) {
    // A null text is caught later, in AddItem.
    CtlDropListAdd add = {text, data};
    FrameSendMsg(frameId, CtlDropListDetail::MSG_ADD_UNSELECTABLE, &add, nullptr);
}
uint32_t CtlDropListGetCount(HFrame frameId) {
    // Stays 0 if the frame has no instance yet to fill it in.
    uint32_t count = 0;
    FrameSendMsg(frameId, CtlDropListDetail::MSG_COUNT, &count, nullptr);
    return count;
}
uint32_t CtlDropListGetSelection(HFrame frameId) {
    // The null index is the answer when nothing fills it in.
    uint32_t selection = CTL_DROPLIST_INDEX_NULL;
    FrameSendMsg(frameId, CtlDropListDetail::MSG_SELECTION, &selection, nullptr);
    return selection;
}
uint32_t CtlDropListGetItemData(HFrame frameId, uint32_t index) {
    // The handler writes the value into the second field; an index outside the items asserts
    // there.
    CtlDropListData msg = {index, 0};
    FrameSendMsg(frameId, CtlDropListDetail::MSG_DATA, &msg, nullptr);
    return msg.data;
}
bool CtlDropListIsOpen(HFrame frameId) {
    if (!frameId)
        AssertFailed("frameId", __FILE__, __LINE__);
    // The same test as OpenList, made directly on the child without a message.
    return FrameGetChild(frameId, CTL_LIST) != 0;
}
void CtlDropListSetListHeight(HFrame frameId, float height) {
    // The float travels by address, since the handler reads it through the data pointer during the
    // call.
    FrameSendMsg(frameId, CtlDropListDetail::MSG_LIST_HEIGHT, &height, nullptr);
}
// Zero, a negative number or a value that is not finite gives back the field's own width.
void CtlDropListSetListWidth(HFrame frameId, float width) {
    FrameSendMsg(frameId, CtlDropListDetail::MSG_LIST_WIDTH, &width, nullptr);
}
