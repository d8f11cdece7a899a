// The list of child frames: a vertical list whose items are child frames of any kind, kept in
// order by an optional sort handler, with an optional single selection driven by the items' own
// notifications.
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>

namespace CtlFrameListDetail {

// The messages from MSG_CLEAR to MSG_SHOW are answered by CtlFrameListProc; the last three are
// answered only by CtlFrameListSelectProc, which also looks at clear, add, remove and show around
// the base's handling. The data pointer carries either a request structure or the bare item code
// or handler cast to a pointer.
enum : uint32_t {
    MSG_CLEAR = 86,
    MSG_ADD = 87,
    MSG_REMOVE = 88,
    MSG_RELATIVE = 89,
    MSG_RELATIVE_SHOWN = 90,
    MSG_ITEM_FRAME = 91,
    MSG_ITEM_RECT = 92,
    MSG_IS_EMPTY = 93,
    MSG_IS_SHOWN = 94,
    MSG_MOVE = 95,
    MSG_SORT = 96,
    MSG_SORT_ITEM = 97,
    MSG_SET_LAYOUT = 98,
    MSG_SET_MEASURE = 99,
    MSG_SET_SORT = 100,
    MSG_SHOW = 101,
    MSG_CLEAR_SELECTION = 102,
    MSG_GET_SELECTION = 103,
    MSG_SELECT = 104,
};
// Frame relations by child order.
enum : uint32_t {
    REL_FIRST = 1,
    REL_LAST = 3,
    REL_NEXT = 5,
    REL_PREVIOUS = 6,
};
// Child-list moves: just after a sibling (none: to the front), just before it (none: to the end).
enum : uint32_t {
    MOVE_AFTER = 0,
    MOVE_BEFORE = 1,
};

// State of one list. A null layout or measure handler selects the built-in stacking, and a null
// sort handler leaves the items in the order they were added or moved to.
struct List {
    HFrame frameId = 0;
    CtlFrameListLayoutProc layoutHandler = nullptr;
    CtlFrameListMeasureProc measureHandler = nullptr;
    CtlFrameListSortProc sortHandler = nullptr;
};

// The code means something only while has is true: 0 can be a real item code, and ClearSelection
// leaves the old code in place.
struct Selection {
    bool has = false;
    uint32_t code = 0;
};

// Used for the messages that cannot work without the instance; creation and the class messages
// come when there may be none, so they bypass this assertion.
List* Get(const FrameMsgHdr& hdr) {
    List* list = CtlIntDetail::Instance<List>(hdr);
    if (!list)
        AssertFailed("ptr", __FILE__, __LINE__);
    return list;
}

// Copies the children in list order into an array. With all false the hidden ones are skipped,
// which is how a hidden item gives up its space in layout and measuring.
void Items(HFrame frameId, bool all, TArray<HFrame>* items) {
    items->SetChunk(64);
    items->ReserveAdd(50);
    for (HFrame child = FrameGetRelative(frameId, REL_FIRST, 0); child;
         child = FrameGetRelative(frameId, REL_NEXT, child)) {
        if (all || FrameIsShown(child))
            items->Add(child);
    }
}

HFrame Item(HFrame frameId, uint32_t code) {
    return FrameGetChild(frameId, code);
}

// For requests that name an item which has to exist; lookups that may find nothing use Item and
// test for 0.
HFrame ItemChecked(HFrame frameId, uint32_t code) {
    const HFrame item = Item(frameId, code);
    if (!item)
        AssertFailed("itemFrameId", __FILE__, __LINE__);
    return item;
}

// Strict comparison: a handler result of 0 counts as not after, so equal items are not moved past
// each other by a sort. The sort handler must be set, which the callers check first.
bool After(const List* list, HFrame a, HFrame b) {
    return list->sortHandler(a, b) > 0;
}

void Move(HFrame item, uint32_t where, HFrame sibling) {
    FrameSetZOrder(item, where, sibling);
}

// Where a relation names a place among the items: after or before a sibling, or at an end (after
// no item is the first place, before no item the last).
struct ListPlace {
    uint32_t move;
    HFrame sibling;
};
// Only the before and after relations look at siblingCode, and they assert that it names an
// existing item; for first and last it is ignored.
ListPlace PlaceOf(HFrame frameId, uint32_t relation, uint32_t siblingCode) {
    switch (relation) {
        case CTL_FRAMELIST_AFTER:
        case CTL_FRAMELIST_BEFORE: {
            const HFrame sibling = Item(frameId, siblingCode);
            if (!sibling)
                AssertFailed("siblingFrameId", __FILE__, __LINE__);
            return {relation == CTL_FRAMELIST_AFTER ? MOVE_AFTER : MOVE_BEFORE, sibling};
        }
        case CTL_FRAMELIST_FIRST:
            return {MOVE_AFTER, 0};
        case CTL_FRAMELIST_LAST:
            return {MOVE_BEFORE, 0};
        default:
            AssertFailed("No valid case for switch variable 'msg.relation'", __FILE__, __LINE__);
    }
}

// The item at the place a relation names.
HFrame Relative(HFrame frameId, uint32_t relation, uint32_t siblingCode) {
    const ListPlace place = PlaceOf(frameId, relation, siblingCode);
    // With a sibling, after means the item following it and before the one preceding it. The
    // result is 0 when the sibling is already at that end.
    if (place.sibling)
        return FrameGetRelative(frameId, place.move == MOVE_AFTER ? REL_NEXT : REL_PREVIOUS, place.sibling);
    return FrameGetRelative(frameId, place.move == MOVE_AFTER ? REL_FIRST : REL_LAST, 0);
}

// Starts from the plain relation and walks on over hidden items, away from the sibling or inwards
// from the end. With items A, B (hidden) and C, after A gives C and before C gives A. The result
// is 0 if the walk runs out.
HFrame RelativeShown(HFrame frameId, uint32_t relation, uint32_t siblingCode) {
    HFrame item = Relative(frameId, relation, siblingCode);
    const uint32_t step =
        (relation == CTL_FRAMELIST_BEFORE || relation == CTL_FRAMELIST_LAST) ? REL_PREVIOUS : REL_NEXT;
    while (item && !FrameIsShown(item))
        item = FrameGetRelative(frameId, step, item);
    return item;
}

// Moves one item to its place among sorted neighbours; true when it moved.
bool PlaceOne(List* list, HFrame item) {
    // The walks below stop at the first neighbour that is in order, so the result is right only if
    // the other items are already sorted. Equal neighbours stop the walk too, which keeps the move
    // as short as possible.
    const HFrame id = list->frameId;
    HFrame next = FrameGetRelative(id, REL_NEXT, item);
    // Forward case: with 7, 1, 5, 9 and 7 the item to place, the walk passes 1 and 5, stops at 9,
    // and moves 7 just after 5.
    if (next && After(list, item, next)) {
        HFrame last = next;
        for (next = FrameGetRelative(id, REL_NEXT, next); next && After(list, item, next);
             next = FrameGetRelative(id, REL_NEXT, next))
            last = next;
        Move(item, MOVE_AFTER, last);
        return true;
    }
    // Backward case, the mirror of the one above: with 1, 5, 9, 3 and 3 the item to place, the
    // walk passes 9 and 5, stops at 1, and moves 3 just before 5.
    HFrame previous = FrameGetRelative(id, REL_PREVIOUS, item);
    if (previous && After(list, previous, item)) {
        HFrame first = previous;
        for (previous = FrameGetRelative(id, REL_PREVIOUS, previous); previous && After(list, previous, item);
             previous = FrameGetRelative(id, REL_PREVIOUS, previous))
            first = previous;
        Move(item, MOVE_BEFORE, first);
        return true;
    }
    return false;
}

// Puts a newly created item into an already sorted list. Both ends are tried first, so an item
// that belongs at an end costs at most two comparisons; otherwise PlaceOne walks from where the
// item stands.
void PlaceNew(List* list, HFrame item) {
    const HFrame id = list->frameId;
    const HFrame first = FrameGetRelative(id, REL_FIRST, 0);
    const HFrame last = FrameGetRelative(id, REL_LAST, 0);
    bool moved = true;
    // An item that compares equal to the first one goes in front of it, while one equal to the
    // last goes behind it. The tests against item itself matter because the new item may already
    // be at that end.
    if (first && first != item && !After(list, item, first))
        Move(item, MOVE_BEFORE, first);
    else if (last && last != item && !After(list, last, item))
        Move(item, MOVE_AFTER, last);
    else
        moved = PlaceOne(list, item);
    if (moved)
        FrameInvalidate(id);
}

// A stable bottom-up merge of the items: a right item goes in front of left ones only when the left
// one must come after it. The runs merge through a second array, and the child list takes the
// final order once, at the end: the same order, and the same comparisons, as moving each item in
// the list while merging.
void SortAll(List* list) {
    const HFrame id = list->frameId;
    // Hidden items are sorted too, so they are in the right place when they are shown later.
    TArray<HFrame> order;
    Items(id, true, &order);
    const uint32_t n = order.Count();
    if (n < 2)
        return;
    // Sized up front because the merge writes through raw pointers and does not add elements.
    TArray<HFrame> merged;
    merged.SetCount(n);
    HFrame* from = order.Ptr();
    HFrame* to = merged.Ptr();
    bool moved = false;
    // Runs double in each pass. With five items the passes merge runs of 1, 2 and 4; in the last,
    // start is 0, mid is 4 and end is 5, so the fifth item is merged into the first four.
    for (uint32_t run = 1; run < n; run *= 2) {
        for (uint32_t start = 0; start < n; start += 2 * run) {
            // Clamping to n handles a short or missing right run: with n 5, run 1 and start 4, mid
            // and end are both 5 and the lone item is just copied.
            const uint32_t mid = std::min(start + run, n);
            const uint32_t end = std::min(start + 2 * run, n);
            uint32_t left = start, right = mid, out = start;
            while (left < mid && right < end) {
                // A right item is taken early only when a left one must come after it, so this is
                // the one place where the order really changes. If it is never reached, the child
                // list is left alone.
                if (After(list, from[left], from[right])) {
                    to[out++] = from[right++];
                    moved = true;
                } else {
                    to[out++] = from[left++];
                }
            }
            while (left < mid)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        // After the swap, from holds the finished pass, so it is also the sorted result when the
        // loop ends, whichever array that is.
        std::swap(from, to);
    }
    if (!moved)
        return;
    // Before no sibling means to the end, so sending each item there in sorted order leaves the
    // whole child list in that order.
    for (uint32_t i = 0; i < n; ++i)
        Move(from[i], MOVE_BEFORE, 0);
    FrameInvalidate(id);
}

// Stacks the items from y = height downwards, each at the full width and its measured height. With
// height 100 and items 30 and 20 high, they get y 70 and y 50. Items that do not fit run on into
// negative y.
void DefaultLayout(HFrame frameId, const TArray<HFrame>& items, float width, float height) {
    float y = height;
    for (HFrame item : items) {
        const float h = FrameMeasure(item, {width, 0}).y;
        y -= h;
        FrameSetRect(item, {0, y}, {width, h});
    }
    (void)frameId;
}

// ---- Selection ----

Selection* GetSelection(HFrame frameId) {
    return static_cast<Selection*>(FrameGetClassInstance(frameId, CtlFrameListSelectProc));
}

// Tells the item first, then the list's own listeners through notification 8 carrying the old
// code. Does nothing when there is no selection, so no notification is repeated.
void ClearSelection(HFrame frameId, Selection* sel) {
    if (!sel->has)
        return;
    // Dropped before anyone is told, so code that runs during the signal already sees no selection
    // and a nested clear returns at once.
    sel->has = false;
    // The item may already be gone, in which case there is nobody to signal but the notification
    // is still sent.
    if (const HFrame item = Item(frameId, sel->code))
        CtlMsgSignal86(item);
    // The signalled item can run code that destroys the list, hence the check before notifying.
    if (FrameIsValid(frameId))
        FrameNotify(frameId, 8, reinterpret_cast<void*>(uintptr_t(sel->code)), nullptr);
}

// Moves the selection in a fixed order. Going from item 3 to item 7, listeners get notification 8
// with 3, then 9 with 7. Selecting the current item again does nothing.
void Select(HFrame frameId, Selection* sel, uint32_t code) {
    if (sel->has && sel->code == code)
        return;
    ClearSelection(frameId, sel);
    // The notification sent while clearing may have destroyed the list, and with it the object sel
    // points to, so nothing is touched until this is checked.
    if (!FrameIsValid(frameId))
        return;
    const HFrame item = ItemChecked(frameId, code);
    if (!FrameIsShown(item))
        AssertFailed("FrameIsShown(itemFrameId)", __FILE__, __LINE__);
    // Recorded before the item is sent message 87, so a query made from the item's handler already
    // gets the new selection.
    sel->has = true;
    sel->code = code;
    FrameSendMsg(item, 87, nullptr, nullptr);
    if (FrameIsValid(frameId))
        FrameNotify(frameId, 9, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
}

// The selected item goes away: a neighbour takes the selection, or it is cleared.
void GiveWay(HFrame frameId, uint32_t styles, Selection* sel) {
    if (!sel->has)
        return;
    HFrame neighbour = 0;
    // The nearest shown item after the selected one wins, and only if there is none is the nearest
    // shown one before it taken. With A, B, C and B selected, C takes over; if C is hidden, A
    // does. This must run while the selected item is still in the list, since the search starts
    // from it.
    if (styles & CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR) {
        const HFrame item = Item(frameId, sel->code);
        for (HFrame it = item ? FrameGetRelative(frameId, REL_NEXT, item) : 0; it && !neighbour;
             it = FrameGetRelative(frameId, REL_NEXT, it))
            neighbour = FrameIsShown(it) ? it : 0;
        for (HFrame it = item ? FrameGetRelative(frameId, REL_PREVIOUS, item) : 0; it && !neighbour;
             it = FrameGetRelative(frameId, REL_PREVIOUS, it))
            neighbour = FrameIsShown(it) ? it : 0;
    }
    if (neighbour)
        Select(frameId, sel, FrameGetChildCode(neighbour));
    else
        ClearSelection(frameId, sel);
}

}  // namespace CtlFrameListDetail

// ---- Message handlers ----

namespace CtlFrameListDetail {

using namespace CtlIntDetail;
using M = MsgArgs<List>;

// The instance slot has to be empty at creation. The frame is stored in the instance because the
// sorting helpers get only the List and need it to reach the children.
void OnCreate(const M& m) {
    if (*m.hdr.param)
        AssertFailed("!*hdr.param", __FILE__, __LINE__);
    MakeInstance<List>(m.hdr)->frameId = m.Id();
}

// Sends gamepad queries on to the first child, shown or not. An empty list lets the default
// procedure answer.
uint32_t OnGamepadQuery(const M& m) {
    const HFrame first = FrameGetRelative(m.Id(), REL_FIRST, 0);
    if (!first)
        return PassOn(m);
    if (m.out)
        static_cast<FrameGamepadQuery*>(m.out)->redirect = first;
    return 0;
}

// Items report to the list, not to its listeners, so custom notifications are wrapped with the
// item's frame and code and sent on under one id. Lower ids stop here. The record lives on the
// stack and is good only during the call.
uint32_t OnNotify(const M& m) {
    const auto* notify = static_cast<const FrameNotifyData*>(m.data);
    if (notify->notifyId >= FRAME_NOTIFY_EX) {
        CtlFrameListNotify record = {notify->childId, notify->childCode, notify->notifyId, notify->data,
                                     notify->out};
        FrameNotify(m.Id(), CTL_FRAMELIST_NOTIFY_ITEM, &record, nullptr);
    }
    return 0;
}

// Shared by OnSize and OnMeasure so that both count the same items; otherwise the measured height
// would not match the space the layout uses.
void LaidOutItems(const M& m, TArray<HFrame>* items) {
    Items(m.Id(), m.hdr.styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN, items);
}

// A layout handler replaces the default stacking entirely: it gets the items and the size and has
// to place them itself.
void OnSize(const M& m) {
    const auto* size = static_cast<const FrameSizeMsg*>(m.data);
    TArray<HFrame> items;
    LaidOutItems(m, &items);
    if (m.self->layoutHandler)
        m.self->layoutHandler(&items, size);
    else
        DefaultLayout(m.Id(), items, size->width, size->height);
}

// A measure handler has to fill in the result itself, as nothing is written after it. The default
// adds up the heights and takes the widest width.
uint32_t OnMeasure(const M& m) {
    auto* msg = static_cast<FrameMeasureMsg*>(m.data);
    TArray<HFrame> items;
    LaidOutItems(m, &items);
    if (m.self->measureHandler) {
        m.self->measureHandler(&items, msg);
        return 0;
    }
    Vec2 size = {0, 0};
    for (HFrame item : items) {
        const Vec2 want = FrameMeasure(item, {msg->width, 0});
        size.x = std::max(size.x, want.x);
        size.y += want.y;
    }
    // The offered width is reported unless the style asks for the widest item. For an offer of 200
    // and items of 80 by 20 and 120 by 30, the result is 200 by 50, or 120 by 50 with the style.
    if (!(m.hdr.styles & CTL_FRAMELIST_STYLE_MEASURE_WIDEST))
        size.x = msg->width;
    *msg->result = size;
    return 0;
}

// In a selecting list CtlFrameListSelectProc has cleared the selection before this runs, while the
// selected item could still be signalled.
uint32_t OnClear(const M& m) {
    FrameDestroyChildren(m.Id());
    return 0;
}

uint32_t OnAdd(const M& m) {
    const HFrame id = m.Id();
    const auto* add = static_cast<const CtlFrameListAdd*>(m.data);
    const HFrame item = FrameCreate(id, add->style | 0x300, add->code, add->proc, add->createParam, nullptr);
    if (m.self->sortHandler && FrameIsValid(id)) {
        if (!item || !FrameIsValid(item))
            AssertFailed("itemFrameId", __FILE__, __LINE__);
        PlaceNew(m.self, item);
    }
    if (m.out)
        *static_cast<HFrame*>(m.out) = item;
    return 0;
}

// The item whose code the message's data carries; asserts that there is one.
HFrame DataItem(const M& m) {
    return ItemChecked(m.Id(), uint32_t(reinterpret_cast<uintptr_t>(m.data)));
}

uint32_t OnRemove(const M& m) {
    FrameDestroy(DataItem(m));
    return 0;
}

uint32_t OnRelative(const M& m) {
    const HFrame id = m.Id();
    auto* rel = static_cast<CtlFrameListRelative*>(m.data);
    const HFrame item = m.hdr.msgId == MSG_RELATIVE ? Relative(id, rel->relation, rel->siblingCode)
                                                    : RelativeShown(id, rel->relation, rel->siblingCode);
    if (rel->outFrame)
        *rel->outFrame = item;
    // Code 0 is written when no item was found, which looks the same as an item whose code is 0;
    // only the frame tells them apart.
    if (rel->outCode)
        *rel->outCode = item ? FrameGetChildCode(item) : 0;
    return 0;
}

// Looks the item up without asserting, so a caller can use it to ask whether a code is in the
// list.
uint32_t OnItemFrame(const M& m) {
    *static_cast<HFrame*>(m.out) = Item(m.Id(), uint32_t(reinterpret_cast<uintptr_t>(m.data)));
    return 0;
}

uint32_t OnItemRect(const M& m) {
    if (!m.out)
        AssertFailed("itemRect", __FILE__, __LINE__);
    const HFrame item = DataItem(m);
    const Rect listRect = FrameGetFrameRect(m.Id());
    const Rect itemRect = FrameGetFrameRect(item);
    *static_cast<Rect*>(m.out) = {itemRect.x0 - listRect.x0, itemRect.y0 - listRect.y0,
                                  itemRect.x1 - listRect.x0, itemRect.y1 - listRect.y0};
    return 0;
}

// Hidden items count, so a list whose items are all hidden is not empty.
uint32_t OnIsEmpty(const M& m) {
    if (!m.out)
        AssertFailed("isEmpty", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = FrameGetRelative(m.Id(), REL_FIRST, 0) == 0;
    return 0;
}

uint32_t OnIsShown(const M& m) {
    if (!m.out)
        AssertFailed("isShown", __FILE__, __LINE__);
    *static_cast<uint32_t*>(m.out) = FrameIsShown(DataItem(m));
    return 0;
}

// Places the item exactly where asked without consulting the sort handler; in a sorted list the
// place lasts only until the next sort.
uint32_t OnMove(const M& m) {
    const HFrame id = m.Id();
    const auto* move = static_cast<const CtlFrameListMove*>(m.data);
    const HFrame item = ItemChecked(id, move->code);
    const ListPlace place = PlaceOf(id, move->relation, move->siblingCode);
    Move(item, place.move, place.sibling);
    FrameInvalidate(id);
    return 0;
}

uint32_t OnSort(const M& m) {
    if (m.self->sortHandler)
        SortAll(m.self);
    return 0;
}

// For an item whose sort key changed while the others stayed in order. PlaceOne does not
// invalidate the list itself, unlike SortAll and PlaceNew, so it is done here.
uint32_t OnSortItem(const M& m) {
    const HFrame item = DataItem(m);
    if (m.self->sortHandler && PlaceOne(m.self, item))
        FrameInvalidate(m.Id());
    return 0;
}

// The data pointer is the handler itself, and null brings back the default stacking. Setting the
// same handler again costs nothing.
uint32_t OnSetLayout(const M& m) {
    const auto handler = reinterpret_cast<CtlFrameListLayoutProc>(m.data);
    if (handler != m.self->layoutHandler) {
        m.self->layoutHandler = handler;
        FrameInvalidate(m.Id());
    }
    return 0;
}

uint32_t OnSetMeasure(const M& m) {
    const auto handler = reinterpret_cast<CtlFrameListMeasureProc>(m.data);
    if (handler != m.self->measureHandler) {
        m.self->measureHandler = handler;
        // The handler decides the size the list asks for, so a relayout is requested here rather
        // than the invalidation that is enough for a new layout handler.
        FrameRelayout(m.Id());
    }
    return 0;
}

// A new handler sorts the existing items at once, which gives PlaceNew the sorted list it relies
// on. Removing the handler keeps the current order.
uint32_t OnSetSort(const M& m) {
    const auto handler = reinterpret_cast<CtlFrameListSortProc>(m.data);
    if (handler != m.self->sortHandler) {
        m.self->sortHandler = handler;
        if (handler)
            SortAll(m.self);
    }
    return 0;
}

uint32_t OnShow(const M& m) {
    const HFrame id = m.Id();
    const auto* show = static_cast<const CtlFrameListShow*>(m.data);
    const HFrame item = ItemChecked(id, show->code);
    // Read before FrameShow changes it, so that showing a shown item or hiding a hidden one causes
    // no relayout.
    const bool was = FrameIsShown(item);
    FrameShow(item, show->shown);
    // When hidden items are laid out as well, they keep their space and the other items do not
    // move.
    if (was != show->shown && !(m.hdr.styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN)) {
        FrameRelayout(id);
        FrameInvalidate(id);
    }
    return 0;
}

// The messages that need the instance.
uint32_t OnMessage(const M& m) {
    switch (m.hdr.msgId) {
        case FRAME_MSG_GAMEPAD_QUERY:
            return OnGamepadQuery(m);
        case FRAME_MSG_NOTIFY:
            return OnNotify(m);
        case FRAME_MSG_SIZE:
            OnSize(m);
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case MSG_CLEAR:
            return OnClear(m);
        case MSG_ADD:
            return OnAdd(m);
        case MSG_REMOVE:
            return OnRemove(m);
        case MSG_RELATIVE:
        case MSG_RELATIVE_SHOWN:
            return OnRelative(m);
        case MSG_ITEM_FRAME:
            return OnItemFrame(m);
        case MSG_ITEM_RECT:
            return OnItemRect(m);
        case MSG_IS_EMPTY:
            return OnIsEmpty(m);
        case MSG_IS_SHOWN:
            return OnIsShown(m);
        case MSG_MOVE:
            return OnMove(m);
        case MSG_SORT:
            return OnSort(m);
        case MSG_SORT_ITEM:
            return OnSortItem(m);
        case MSG_SET_LAYOUT:
            return OnSetLayout(m);
        case MSG_SET_MEASURE:
            return OnSetMeasure(m);
        case MSG_SET_SORT:
            return OnSetSort(m);
        case MSG_SHOW:
            return OnShow(m);
        default:
            // Custom messages nobody here knows end at the list.
            if (m.hdr.msgId >= FRAME_MSG_EX)
                return 0;
            break;
    }
    // Reached after a size message and for framework messages without a case above. PassOn checks
    // that the frame still exists, since a layout handler may have run.
    return PassOn(m);
}

}  // namespace CtlFrameListDetail

uint32_t CtlFrameListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlFrameListDetail;
    // Fetched without asserting, because no instance exists yet when the create message arrives.
    const M m{hdr, data, out, Instance<List>(hdr)};
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<List>(hdr);
            break;
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            break;
        default:
            return OnMessage({hdr, data, out, Get(hdr)});
    }
    return PassOn(m);
}

// Adds a single selection on top of CtlFrameListProc, with its own instance beside the base's
// List. A case that breaks lets the base handle the message afterwards; one that returns 0 keeps
// it from the base.
uint32_t CtlFrameListSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlFrameListDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Naming the list as base is what makes FrameDefProc below reach CtlFrameListProc.
            NameBase(data, CtlFrameListProc);
            return 0;
        case FRAME_MSG_CREATE:
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            MakeInstance<Selection>(hdr);
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<Selection>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            Selection* sel = Instance<Selection>(hdr);
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId == CTL_TEXTSEL_NOTIFY_WANTS_SELECTION) {
                Select(id, sel, notify->childCode);
                return 0;
            }
            if (notify->notifyId == CTL_TEXTSEL_NOTIFY_DROP_SELECTION) {
                // Only the selected item can give the selection up; a drop from another item is
                // swallowed.
                if (sel->has && sel->code == notify->childCode)
                    GiveWay(id, hdr.styles, sel);
                return 0;
            }
            break;
        }
        case MSG_CLEAR:
            ClearSelection(id, Instance<Selection>(hdr));
            break;
        case MSG_ADD: {
            // The base runs first here, unlike in the other cases, because the item has to exist
            // before it can be selected.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (FrameIsValid(id) && (hdr.styles & CTL_FRAMELIST_STYLE_SELECT_FIRST)) {
                const HFrame first = FrameGetRelative(id, REL_FIRST, 0);
                // True only when the list holds exactly one item, so later additions leave the
                // selection alone.
                if (first && !FrameGetRelative(id, REL_NEXT, first))
                    Select(id, Instance<Selection>(hdr), FrameGetChildCode(first));
            }
            return result;
        }
        case MSG_REMOVE: {
            Selection* sel = Instance<Selection>(hdr);
            // Done before the base destroys the item, while its neighbours can still be found and
            // it can still be told that it lost the selection.
            if (sel->has && sel->code == uint32_t(reinterpret_cast<uintptr_t>(data)))
                GiveWay(id, hdr.styles, sel);
            break;
        }
        case MSG_SHOW: {
            Selection* sel = Instance<Selection>(hdr);
            const auto* show = static_cast<const CtlFrameListShow*>(data);
            // Only hiding matters. The selection moves while the item is still shown and in its
            // place; the base hides it afterwards.
            if (!show->shown && sel->has && sel->code == show->code)
                GiveWay(id, hdr.styles, sel);
            break;
        }
        case MSG_CLEAR_SELECTION:
            ClearSelection(id, Instance<Selection>(hdr));
            return 0;
        case MSG_GET_SELECTION: {
            if (!out)
                AssertFailed("selection", __FILE__, __LINE__);
            const Selection* sel = Instance<Selection>(hdr);
            *static_cast<CtlFrameListSelection*>(out) = {sel->has, sel->code};
            return 0;
        }
        case MSG_SELECT:
            Select(id, Instance<Selection>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        default:
            break;
    }
    // Selection changes notify listeners, which may destroy the list; the message must not then go
    // on to the base.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

HFrame CtlFrameListAddItem(HFrame frameId, uint32_t style, uint32_t code, FrameProc proc, void* createParam) {
    CtlFrameListAdd add = {style, code, proc, createParam};
    HFrame item = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_ADD, &add, &item);
    return item;
}

HFrame CtlFrameListGetRelativeItem(HFrame frameId, uint32_t relation, uint32_t siblingCode,
                                   uint32_t* outCode) {
    HFrame item = 0;
    CtlFrameListRelative rel = {relation, siblingCode, &item, outCode};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_RELATIVE, &rel, nullptr);
    return item;
}

HFrame CtlFrameListGetRelativeShownItem(HFrame frameId, uint32_t relation, uint32_t siblingCode,
                                        uint32_t* outCode) {
    HFrame item = 0;
    CtlFrameListRelative rel = {relation, siblingCode, &item, outCode};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_RELATIVE_SHOWN, &rel, nullptr);
    return item;
}

// Gives 0 when no item has the code.
HFrame CtlFrameListGetItemFrameId(HFrame frameId, uint32_t code) {
    HFrame item = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_ITEM_FRAME, reinterpret_cast<void*>(uintptr_t(code)),
                 &item);
    return item;
}

// The code must name an existing item, as the handler asserts it. The rectangle is zeroed first,
// so it is defined even if nothing answers.
void CtlFrameListGetItemRect(HFrame frameId, uint32_t code, Rect* rect) {
    *rect = {0, 0, 0, 0};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_ITEM_RECT, reinterpret_cast<void*>(uintptr_t(code)), rect);
}

bool CtlFrameListIsItemShown(HFrame frameId, uint32_t code) {
    uint32_t shown = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_IS_SHOWN, reinterpret_cast<void*>(uintptr_t(code)), &shown);
    return shown != 0;
}

// siblingCode matters only for the before and after relations.
void CtlFrameListMoveItem(HFrame frameId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    CtlFrameListMove move = {code, relation, siblingCode};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_MOVE, &move, nullptr);
}

void CtlFrameListShowItem(HFrame frameId, uint32_t code, bool shown) {
    CtlFrameListShow show = {code, shown};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SHOW, &show, nullptr);
}

// The plain list has no case for this message, so without the selecting procedure the answer stays
// false.
bool CtlFrameListGetSelection(HFrame frameId, uint32_t* code) {
    CtlFrameListSelection selection = {false, 0};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_GET_SELECTION, nullptr, &selection);
    // Written even when the result is false, and then it may be the last code selected: after
    // selecting 7 and clearing, the call returns false with 7. Callers have to test the result
    // first.
    if (code)
        *code = selection.code;
    return selection.has;
}
