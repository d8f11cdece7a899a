// The list of child frames: a vertical list whose items are child frames of any kind, kept in
// order by an optional sort handler, with an optional single selection driven by the items' own
// notifications.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>

namespace CtlFrameListDetail {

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

struct List {
    HFrame frameId = 0;
    CtlFrameListLayoutProc layoutHandler = nullptr;
    CtlFrameListMeasureProc measureHandler = nullptr;
    CtlFrameListSortProc sortHandler = nullptr;
};

struct Selection {
    bool has = false;
    uint32_t code = 0;
};

List* Get(const FrameMsgHdr& hdr) {
    List* list = CtlIntDetail::Instance<List>(hdr);
    if (!list)
        AssertFailed("ptr", __FILE__, __LINE__);
    return list;
}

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

HFrame ItemChecked(HFrame frameId, uint32_t code) {
    const HFrame item = Item(frameId, code);
    if (!item)
        AssertFailed("itemFrameId", __FILE__, __LINE__);
    return item;
}

bool After(const List* list, HFrame a, HFrame b) {
    return list->sortHandler(a, b) > 0;
}

void Move(HFrame item, uint32_t where, HFrame sibling) {
    FrameSetZOrder(item, where, sibling);
}

HFrame Relative(HFrame frameId, uint32_t relation, uint32_t siblingCode) {
    switch (relation) {
        case CTL_FRAMELIST_AFTER:
        case CTL_FRAMELIST_BEFORE: {
            const HFrame sibling = Item(frameId, siblingCode);
            if (!sibling)
                AssertFailed("siblingFrameId", __FILE__, __LINE__);
            return FrameGetRelative(frameId, relation == CTL_FRAMELIST_AFTER ? REL_NEXT : REL_PREVIOUS,
                                    sibling);
        }
        case CTL_FRAMELIST_FIRST:
            return FrameGetRelative(frameId, REL_FIRST, 0);
        case CTL_FRAMELIST_LAST:
            return FrameGetRelative(frameId, REL_LAST, 0);
        default:
            AssertFailed("No valid case for switch variable 'msg.relation'", __FILE__, __LINE__);
    }
}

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
    const HFrame id = list->frameId;
    HFrame next = FrameGetRelative(id, REL_NEXT, item);
    if (next && After(list, item, next)) {
        HFrame last = next;
        for (next = FrameGetRelative(id, REL_NEXT, next); next && After(list, item, next);
             next = FrameGetRelative(id, REL_NEXT, next))
            last = next;
        Move(item, MOVE_AFTER, last);
        return true;
    }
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

void PlaceNew(List* list, HFrame item) {
    const HFrame id = list->frameId;
    const HFrame first = FrameGetRelative(id, REL_FIRST, 0);
    const HFrame last = FrameGetRelative(id, REL_LAST, 0);
    bool moved = true;
    if (first && first != item && !After(list, item, first))
        Move(item, MOVE_BEFORE, first);
    else if (last && last != item && !After(list, last, item))
        Move(item, MOVE_AFTER, last);
    else
        moved = PlaceOne(list, item);
    if (moved)
        FrameInvalidate(id);
}

// A stable bottom-up merge over the child list: right items move in front of left ones only when
// the left one must come after them.
void SortAll(List* list) {
    const HFrame id = list->frameId;
    TArray<HFrame> order;
    Items(id, true, &order);
    const uint32_t n = order.Count();
    bool moved = false;
    for (uint32_t run = 1; run < n; run *= 2) {
        for (uint32_t start = 0; start + run < n; start += 2 * run) {
            uint32_t left = start;
            uint32_t mid = start + run;
            const uint32_t end = std::min(start + 2 * run, n);
            while (left < mid && mid < end) {
                if (After(list, order[left], order[mid])) {
                    const HFrame item = order[mid];
                    Move(item, MOVE_BEFORE, order[left]);
                    for (uint32_t k = mid; k > left; --k)
                        order[k] = order[k - 1];
                    order[left] = item;
                    ++mid;
                    moved = true;
                }
                ++left;
            }
        }
    }
    if (moved)
        FrameInvalidate(id);
}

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

void ClearSelection(HFrame frameId, Selection* sel) {
    if (!sel->has)
        return;
    sel->has = false;
    if (const HFrame item = Item(frameId, sel->code))
        FrameSendMsg(item, 86, nullptr, nullptr);
    if (FrameIsValid(frameId))
        FrameNotify(frameId, 8, reinterpret_cast<void*>(uintptr_t(sel->code)), nullptr);
}

void Select(HFrame frameId, Selection* sel, uint32_t code) {
    if (sel->has && sel->code == code)
        return;
    ClearSelection(frameId, sel);
    if (!FrameIsValid(frameId))
        return;
    const HFrame item = ItemChecked(frameId, code);
    if (!FrameIsShown(item))
        AssertFailed("FrameIsShown(itemFrameId)", __FILE__, __LINE__);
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

uint32_t CtlFrameListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlFrameListDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            MakeInstance<List>(hdr)->frameId = id;
            break;
        }
        case FRAME_MSG_DESTROY:
            FreeInstance<List>(hdr);
            break;
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            break;
        default: {
            List* list = Get(hdr);
            switch (hdr.msgId) {
                case FRAME_MSG_GAMEPAD_QUERY:
                    if (const HFrame first = FrameGetRelative(id, REL_FIRST, 0)) {
                        if (out)
                            static_cast<FrameGamepadQuery*>(out)->redirect = first;
                        return 0;
                    }
                    break;
                case FRAME_MSG_NOTIFY: {
                    const auto* notify = static_cast<const FrameNotifyData*>(data);
                    if (notify->notifyId >= FRAME_NOTIFY_EX) {
                        CtlFrameListNotify record = {notify->childId, notify->childCode, notify->notifyId,
                                                     notify->data, notify->out};
                        FrameNotify(id, CTL_FRAMELIST_NOTIFY_ITEM, &record, nullptr);
                    }
                    return 0;
                }
                case FRAME_MSG_SIZE: {
                    const auto* size = static_cast<const FrameSizeMsg*>(data);
                    TArray<HFrame> items;
                    Items(id, hdr.styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN, &items);
                    if (list->layoutHandler)
                        list->layoutHandler(&items, size);
                    else
                        DefaultLayout(id, items, size->width, size->height);
                    break;
                }
                case FRAME_MSG_MEASURE: {
                    auto* msg = static_cast<FrameMeasureMsg*>(data);
                    TArray<HFrame> items;
                    Items(id, hdr.styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN, &items);
                    if (list->measureHandler) {
                        list->measureHandler(&items, msg);
                        return 0;
                    }
                    Vec2 size = {0, 0};
                    for (HFrame item : items) {
                        const Vec2 m = FrameMeasure(item, {msg->width, 0});
                        size.x = std::max(size.x, m.x);
                        size.y += m.y;
                    }
                    if (!(hdr.styles & CTL_FRAMELIST_STYLE_MEASURE_WIDEST))
                        size.x = msg->width;
                    *msg->result = size;
                    return 0;
                }
                case MSG_CLEAR:
                    FrameDestroyChildren(id);
                    return 0;
                case MSG_ADD: {
                    const auto* add = static_cast<const CtlFrameListAdd*>(data);
                    const HFrame item =
                        FrameCreate(id, add->style | 0x300, add->code, add->proc, add->createParam, nullptr);
                    if (list->sortHandler && FrameIsValid(id)) {
                        if (!item || !FrameIsValid(item))
                            AssertFailed("itemFrameId", __FILE__, __LINE__);
                        PlaceNew(list, item);
                    }
                    if (out)
                        *static_cast<HFrame*>(out) = item;
                    return 0;
                }
                case MSG_REMOVE:
                    FrameDestroy(ItemChecked(id, uint32_t(reinterpret_cast<uintptr_t>(data))));
                    return 0;
                case MSG_RELATIVE:
                case MSG_RELATIVE_SHOWN: {
                    auto* rel = static_cast<CtlFrameListRelative*>(data);
                    const HFrame item = hdr.msgId == MSG_RELATIVE
                                            ? Relative(id, rel->relation, rel->siblingCode)
                                            : RelativeShown(id, rel->relation, rel->siblingCode);
                    if (rel->outFrame)
                        *rel->outFrame = item;
                    if (rel->outCode)
                        *rel->outCode = item ? FrameGetChildCode(item) : 0;
                    return 0;
                }
                case MSG_ITEM_FRAME:
                    *static_cast<HFrame*>(out) = Item(id, uint32_t(reinterpret_cast<uintptr_t>(data)));
                    return 0;
                case MSG_ITEM_RECT: {
                    if (!out)
                        AssertFailed("itemRect", __FILE__, __LINE__);
                    const HFrame item = ItemChecked(id, uint32_t(reinterpret_cast<uintptr_t>(data)));
                    const Rect listRect = FrameGetFrameRect(id);
                    const Rect itemRect = FrameGetFrameRect(item);
                    *static_cast<Rect*>(out) = {itemRect.x0 - listRect.x0, itemRect.y0 - listRect.y0,
                                                itemRect.x1 - listRect.x0, itemRect.y1 - listRect.y0};
                    return 0;
                }
                case MSG_IS_EMPTY:
                    if (!out)
                        AssertFailed("isEmpty", __FILE__, __LINE__);
                    *static_cast<uint32_t*>(out) = FrameGetRelative(id, REL_FIRST, 0) == 0;
                    return 0;
                case MSG_IS_SHOWN:
                    if (!out)
                        AssertFailed("isShown", __FILE__, __LINE__);
                    *static_cast<uint32_t*>(out) =
                        FrameIsShown(ItemChecked(id, uint32_t(reinterpret_cast<uintptr_t>(data))));
                    return 0;
                case MSG_MOVE: {
                    const auto* move = static_cast<const CtlFrameListMove*>(data);
                    const HFrame item = ItemChecked(id, move->code);
                    switch (move->relation) {
                        case CTL_FRAMELIST_AFTER:
                        case CTL_FRAMELIST_BEFORE: {
                            const HFrame sibling = Item(id, move->siblingCode);
                            if (!sibling)
                                AssertFailed("siblingFrameId", __FILE__, __LINE__);
                            Move(item, move->relation == CTL_FRAMELIST_AFTER ? MOVE_AFTER : MOVE_BEFORE,
                                 sibling);
                            break;
                        }
                        case CTL_FRAMELIST_FIRST:
                            Move(item, MOVE_AFTER, 0);
                            break;
                        case CTL_FRAMELIST_LAST:
                            Move(item, MOVE_BEFORE, 0);
                            break;
                        default:
                            AssertFailed("No valid case for switch variable 'msg.relation'", __FILE__,
                                         __LINE__);
                    }
                    FrameInvalidate(id);
                    return 0;
                }
                case MSG_SORT:
                    if (list->sortHandler)
                        SortAll(list);
                    return 0;
                case MSG_SORT_ITEM: {
                    const HFrame item = ItemChecked(id, uint32_t(reinterpret_cast<uintptr_t>(data)));
                    if (list->sortHandler && PlaceOne(list, item))
                        FrameInvalidate(id);
                    return 0;
                }
                case MSG_SET_LAYOUT: {
                    const auto handler = reinterpret_cast<CtlFrameListLayoutProc>(data);
                    if (handler != list->layoutHandler) {
                        list->layoutHandler = handler;
                        FrameInvalidate(id);
                    }
                    return 0;
                }
                case MSG_SET_MEASURE: {
                    const auto handler = reinterpret_cast<CtlFrameListMeasureProc>(data);
                    if (handler != list->measureHandler) {
                        list->measureHandler = handler;
                        FrameRelayout(id);
                    }
                    return 0;
                }
                case MSG_SET_SORT: {
                    const auto handler = reinterpret_cast<CtlFrameListSortProc>(data);
                    if (handler != list->sortHandler) {
                        list->sortHandler = handler;
                        if (handler)
                            SortAll(list);
                    }
                    return 0;
                }
                case MSG_SHOW: {
                    const auto* show = static_cast<const CtlFrameListShow*>(data);
                    const HFrame item = ItemChecked(id, show->code);
                    const bool was = FrameIsShown(item);
                    FrameShow(item, show->shown);
                    if (was != show->shown && !(hdr.styles & CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN)) {
                        FrameRelayout(id);
                        FrameInvalidate(id);
                    }
                    return 0;
                }
                default:
                    if (hdr.msgId >= FRAME_MSG_EX)
                        return 0;
                    break;
            }
            break;
        }
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

uint32_t CtlFrameListSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlFrameListDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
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
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (FrameIsValid(id) && (hdr.styles & CTL_FRAMELIST_STYLE_SELECT_FIRST)) {
                const HFrame first = FrameGetRelative(id, REL_FIRST, 0);
                if (first && !FrameGetRelative(id, REL_NEXT, first))
                    Select(id, Instance<Selection>(hdr), FrameGetChildCode(first));
            }
            return result;
        }
        case MSG_REMOVE: {
            Selection* sel = Instance<Selection>(hdr);
            if (sel->has && sel->code == uint32_t(reinterpret_cast<uintptr_t>(data)))
                GiveWay(id, hdr.styles, sel);
            break;
        }
        case MSG_SHOW: {
            Selection* sel = Instance<Selection>(hdr);
            const auto* show = static_cast<const CtlFrameListShow*>(data);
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

HFrame CtlFrameListGetItemFrameId(HFrame frameId, uint32_t code) {
    HFrame item = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_ITEM_FRAME, reinterpret_cast<void*>(uintptr_t(code)),
                 &item);
    return item;
}

void CtlFrameListGetItemRect(HFrame frameId, uint32_t code, Rect* rect) {
    *rect = {0, 0, 0, 0};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_ITEM_RECT, reinterpret_cast<void*>(uintptr_t(code)), rect);
}

bool CtlFrameListIsItemShown(HFrame frameId, uint32_t code) {
    uint32_t shown = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_IS_SHOWN, reinterpret_cast<void*>(uintptr_t(code)), &shown);
    return shown != 0;
}

bool CtlFrameListIsEmpty(HFrame frameId) {
    uint32_t empty = 0;
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_IS_EMPTY, nullptr, &empty);
    return empty != 0;
}

void CtlFrameListMoveItem(HFrame frameId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    CtlFrameListMove move = {code, relation, siblingCode};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_MOVE, &move, nullptr);
}

void CtlFrameListShowItem(HFrame frameId, uint32_t code, bool shown) {
    CtlFrameListShow show = {code, shown};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SHOW, &show, nullptr);
}

void CtlFrameListClear(HFrame frameId) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_CLEAR, nullptr, nullptr);
}

void CtlFrameListRemoveItem(HFrame frameId, uint32_t code) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_REMOVE, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
}

void CtlFrameListSort(HFrame frameId) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SORT, nullptr, nullptr);
}

void CtlFrameListSortItem(HFrame frameId, uint32_t code) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SORT_ITEM, reinterpret_cast<void*>(uintptr_t(code)),
                 nullptr);
}

void CtlFrameListSetLayoutHandler(HFrame frameId, CtlFrameListLayoutProc handler) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SET_LAYOUT, reinterpret_cast<void*>(handler), nullptr);
}

void CtlFrameListSetMeasureHandler(HFrame frameId, CtlFrameListMeasureProc handler) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SET_MEASURE, reinterpret_cast<void*>(handler), nullptr);
}

void CtlFrameListSetSortHandler(HFrame frameId, CtlFrameListSortProc handler) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SET_SORT, reinterpret_cast<void*>(handler), nullptr);
}

bool CtlFrameListGetSelection(HFrame frameId, uint32_t* code) {
    CtlFrameListSelection selection = {false, 0};
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_GET_SELECTION, nullptr, &selection);
    if (code)
        *code = selection.code;
    return selection.has;
}

void CtlFrameListClearSelection(HFrame frameId) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_CLEAR_SELECTION, nullptr, nullptr);
}

void CtlFrameListSelect(HFrame frameId, uint32_t code) {
    FrameSendMsg(frameId, CtlFrameListDetail::MSG_SELECT, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
}
