// The multi-column list: rows of one item per column, an optional header row, one selected row and
// a vertical scroll bar child. Items hold a coded text decoded on the way, images, caller data and
// a caller value; the plain list measures its items by their texts, the owner-draw list asks its
// parent.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlHandler.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace CtlListDetail {

using namespace CtlIntDetail;

// The two flags age separately. CACHE_BUILT says the kept models match builtRect, CACHE_MEASURED
// says the item's size is valid. DropModels clears just the first, so a row that scrolls out of
// view need not be measured again; ClearCache clears both and is needed when the text, style or
// width behind the size has changed.
enum : uint32_t {
    CACHE_BUILT = 0x1,
    CACHE_MEASURED = 0x2,
};
// These numbers are dispatched by OnMessage and sent by the CtlList functions at the end of the
// file, so both sides must agree on the type behind the data pointer: a record, or a plain index
// cast to a pointer.
enum : uint32_t {
    MSG_INSERT = 86,
    MSG_CLEAR = 87,
    MSG_DELETE = 88,
    MSG_INVALIDATE = 89,
    MSG_FIND = 90,
    MSG_HIT_TEST = 91,
    MSG_GET_ITEM = 92,
    MSG_COUNT = 93,
    MSG_METRICS = 94,
    MSG_SCROLL_POS = 95,
    MSG_SELECTION = 96,
    MSG_ACTIVATE = 97,
    MSG_MOVE = 98,
    MSG_CONTEXT = 99,
    MSG_IMAGE_LIST = 100,
    MSG_SET_ITEM = 101,
    MSG_SCROLL_TO = 102,
    MSG_SCROLL_CLASS = 103,
    MSG_SET_SELECTION = 104,
};
// The scroll bar's messages.
enum : uint32_t {
    // 93 to 95 are also MSG_COUNT, MSG_METRICS and MSG_SCROLL_POS. The two sets do not collide
    // because these are sent to the scroll bar child, the others to the list itself.
    SCROLL_SET_PAGE = 93,
    SCROLL_SET_POS = 94,
    SCROLL_SET_RANGE = 95,
};
// Slack for rounding when row heights are added up, so that rows which fill the height exactly
// still count as fitting. Build uses its own, wider slack of 0.25.
constexpr float PAGE_TOLERANCE = 0.00001f;

// One counter serves the items of every list. An item remembers the number of its latest request,
// and OnTextDecoded takes an answer only if the numbers agree, so an answer to a superseded
// request is ignored.
uint32_t s_nextRequest = 1;

// One cell. After RowHeight, size.y holds the height of the whole row rather than the cell's own,
// and hitHeight is that height plus the row spacing, except in row 0. The models are handles that
// must be closed through DropModels; deleting the item does not do it.
struct Item {
    Vec2 pos = {0, 0};
    Vec2 size = {0, 0};
    float hitHeight = 0;
    uint32_t cache = 0;
    TArray<HGrModel> models{64};
    GrRect builtRect = {0, 0, 0, 0};  // where the cached models were drawn
    uint32_t style = 0;
    uint32_t param = 0;
    GrColor color = 0;
    uint32_t textFlags = 0;
    uint32_t fieldMask = 0;
    uint32_t request = 0;
    CCtlCodedText text;
    TArray<uint32_t> images{4};
    TArray<uint8_t> data{16};
};
struct Row {
    TArray<Item*> items{64};
};

// The state of one list; it owns its rows, their items and its copy of the image list. Mind the
// different bases: selection and hover count the header as row 0, scrollPos counts body rows
// alone, visibleRows includes a shown header and pageRows does not. With a header and scrollPos 3,
// the first body row shown is rows[4].
struct List {
    HFrame frame = 0;
    uint32_t styles = 0;
    bool ownerDraw = false;
    TArray<Row*> rows{16};
    // Each column's share of dims.x; Create makes the shares add up to 1. InsertRow creates one
    // item per entry, so this must be filled before the first row goes in.
    TArray<float> widths{64};
    uint32_t selection = CTL_LIST_INDEX_NULL;
    uint32_t scrollPos = 0;
    // 0 means that no build has happened since the last scroll or clear. HitTest then finds
    // nothing and Select does not scroll down, because the item positions are out of date.
    uint32_t visibleRows = 0;
    uint32_t pageRows = 1;
    CtlListCell hover = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // Negative at first, so the first real size differs from it and OnSize clears the caches.
    Vec2 lastSize = {-1, -1};
    Vec2 dims = {0, 0};
    float scrollBarWidth = 0;
    HFrameImageList imageList = nullptr;
    CtlWheel wheel = {};

    bool Header() const { return styles & CTL_LIST_STYLE_HEADER; }
    uint32_t FirstBody() const { return Header() ? 1 : 0; }
    uint32_t Count() const { return rows.Count(); }
    // With a single column, whatever column the caller names, the null index included, means
    // column 0.
    uint32_t Column(uint32_t column) const { return widths.Count() < 2 ? 0 : column; }
    bool IsItem(uint32_t row) const { return row < rows.Count(); }
    // Returns null for a row or column out of range, and so for the null index too. Callers rely
    // on this and look up a hover or hit cell without testing it first.
    Item* ItemAt(uint32_t row, uint32_t column) const {
        if (!IsItem(row))
            return nullptr;
        const Row* r = rows[row];
        const uint32_t c = Column(column);
        return c < r->items.Count() ? r->items[c] : nullptr;
    }
    // The first column's item decides for the whole row. A row that does not exist counts as not
    // selectable, which DeleteRow uses after removing the last row.
    bool Selectable(uint32_t row) const {
        const Item* first = ItemAt(row, 0);
        return first && !(first->style & CTL_LIST_ITEM_STYLE_UNSELECTABLE);
    }
    HFrame Scroll() const { return FrameGetChild(frame, 0); }
};

// Asks the list's own frame. OnMessage has no case for MSG_METRICS and passes it on, so the
// borders and spacings come from whichever other procedure answers; what nobody fills in stays
// zero.
CtlListMetrics Metrics(HFrame id) {
    CtlListMetrics metrics = {};
    FrameSendMsg(id, MSG_METRICS, nullptr, &metrics);
    return metrics;
}

bool SameRect(const GrRect& a, const GrRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Closes the drawn models but leaves CACHE_MEASURED alone, so the next build draws the item again
// without measuring it again.
void DropModels(Item* item) {
    for (HGrModel model : item->models)
        CtlCloseModel(model);
    item->models.Clear();
    item->cache &= ~CACHE_BUILT;
}

// For changes that can alter the size as well as the look. The old size stays in the item until
// RowHeight replaces it.
void ClearCache(Item* item) {
    DropModels(item);
    item->cache = 0;
}

// Accepts a row that does not exist, so Select and DeleteRow may pass the null index for "no
// selection".
void ClearRowCache(List* list, uint32_t row) {
    if (!list->IsItem(row))
        return;
    for (Item* item : list->rows[row]->items)
        ClearCache(item);
}

void ClearAllCaches(List* list) {
    for (uint32_t r = 0; r < list->Count(); ++r)
        ClearRowCache(list, r);
}

// The models are closed first because Item has no destructor that does it. The caller must then
// remove the pointer from list->rows.
void FreeRow(Row* row) {
    for (Item* item : row->items) {
        DropModels(item);
        DEL(item);
    }
    DEL(row);
}

// The request number is set before SetCoded because a text that is already cached arrives during
// that call, and OnTextDecoded would not recognise the item by an old number. For the same reason
// the item must already be in list->rows, which is where OnTextDecoded looks.
void StartDecode(List* list, Item* item, const char16_t* coded) {
    item->request = s_nextRequest++;
    item->text.SetCoded(list->frame, coded, item->request);
}

// The text's decoding starts once the row is in place: a cached text arrives at once.
Item* MakeItem(const CtlListItem& record) {
    if (record.imageCount && !record.images && (record.fieldMask & CtlListItem::FIELD_IMAGES))
        AssertFailed("!imageCount || images", __FILE__, __LINE__);
    if (record.dataBytes && !record.data && (record.fieldMask & CtlListItem::FIELD_DATA))
        AssertFailed("!dataBytes || data", __FILE__, __LINE__);
    Item* item = NEW(Item);
    // Only the fields named in the mask are taken over; the others keep the defaults of Item.
    // Images and data are copied into the item's own arrays. The mask itself is kept because
    // DrawItem tests its FIELD_FORMAT bit.
    item->fieldMask = record.fieldMask;
    if (record.fieldMask & CtlListItem::FIELD_IMAGES)
        item->images.Assign(record.images, record.imageCount);
    if (record.fieldMask & CtlListItem::FIELD_DATA)
        item->data.Assign(static_cast<const uint8_t*>(record.data), record.dataBytes);
    if (record.fieldMask & CtlListItem::FIELD_STYLE)
        item->style = record.style;
    if (record.fieldMask & CtlListItem::FIELD_FORMAT) {
        item->color = record.color;
        item->textFlags = record.textFlags;
    }
    if (record.fieldMask & CtlListItem::FIELD_PARAM)
        item->param = record.param;
    return item;
}

// ---- Measuring, page rows and scrolling ----

Vec2 MeasureItem(List* list, uint32_t row, uint32_t column, Item* item, Vec2 available) {
    // In an owner-draw list the parent writes the size through the out pointer. If it does not
    // answer, the size stays (0, 0).
    if (list->ownerDraw) {
        struct {
            uint32_t row;
            uint32_t column;
            Vec2 available;
            Vec2* out;
        } record;
        Vec2 size = {0, 0};
        record = {row, column, available, &size};
        FrameNotify(list->frame, CTL_LIST_NOTIFY_MEASURE, &record, nullptr);
        return size;
    }
    // A text still on its way takes 3 units of height, room for the thin line DrawItem puts there.
    // A decoded but empty text takes a full line, so the row does not collapse.
    if (!item->text.HasDecoded() || item->text.DecodedLength() == 0)
        return item->text.HasDecoded() ? Vec2{0, FrameGetFontHeight(list->frame)} : Vec2{0, 3};
    const float line = FrameGetFontHeight(list->frame);
    // Each image takes a square one line high, and the text wraps in what is left. With a line of
    // 16, two images and 100 units available, the text gets 68. The max keeps the width from going
    // negative in a narrow cell.
    const float indent = line * float(item->images.Count());
    const uint32_t options = (item->style & CTL_LIST_ITEM_STYLE_SINGLE_LINE) ? 0x10 : 0;
    Vec2 size = FrameGetTextExtent(list->frame, item->text.Decoded(), -1,
                                   {0, 0, std::max(available.x - indent, 0.0f), available.y}, options,
                                   FRAME_TEXT_STYLE_DEFAULT, item->textFlags, nullptr);
    size.x += indent;
    size.y = std::max(size.y, line);
    return size;
}

// Measures the items whose size is not cached, then gives every item the height of the tallest.
// Cells of 12 and 20 in row 3 with a spacing of 2 both end with size.y 20 and hitHeight 22; in row
// 0 hitHeight would be 20. Since hitHeight is set on each call, it stays right when rows change
// places.
float RowHeight(List* list, uint32_t row, float rowSpacing) {
    Row* r = list->rows[row];
    float height = 0;
    for (uint32_t c = 0; c < r->items.Count(); ++c) {
        Item* item = r->items[c];
        if (!(item->cache & CACHE_MEASURED)) {
            // Uses list->dims, so OnSize must set dims before this runs and must clear the caches
            // when the column widths change.
            const float width = (c < list->widths.Count() ? list->widths[c] : 0) * list->dims.x;
            item->size = MeasureItem(list, row, c, item, {width, list->dims.y});
            item->cache |= CACHE_MEASURED;
        }
        height = std::max(height, item->size.y);
    }
    for (Item* item : r->items) {
        item->size.y = height;
        item->hitHeight = height + (row ? rowSpacing : 0);
    }
    return height;
}

// Counts how many body rows fit, going up from the last one, so the result is the size of the last
// page; ScrollTo relies on this to stop with the final row in view. A header takes its height
// first. With a height of 100, ten rows of 20 and a spacing of 2, at scrollPos 0, four rows use 88
// and a fifth would need 110, so the page is 4.
void ComputePageRows(List* list) {
    const CtlListMetrics metrics = Metrics(list->frame);
    const float limit = list->dims.y + PAGE_TOLERANCE;
    float total = list->Header() && list->Count() ? RowHeight(list, 0, metrics.rowSpacing) : 0;
    uint32_t count = 0;
    // The decrement happens inside the test, so the loop starts at the last row and ends after
    // FirstBody(), with no unsigned value below zero being used as an index.
    for (uint32_t r = list->Count(); r-- > list->FirstBody();) {
        float h = RowHeight(list, r, metrics.rowSpacing);
        if (r != list->scrollPos + list->FirstBody())
            h += metrics.rowSpacing;
        if (total + h > limit)
            break;
        total += h;
        ++count;
    }
    // A page is at least one row, even if no row fits or the list is empty. The scroll bar hears
    // of the page only when it changes.
    const uint32_t page = std::max(count, 1u);
    if (page != list->pageRows) {
        list->pageRows = page;
        if (const HFrame scroll = list->Scroll())
            FrameSendMsg(scroll, SCROLL_SET_PAGE, reinterpret_cast<void*>(uintptr_t(page)), nullptr);
    }
}

void SendScrollPos(List* list) {
    const HFrame scroll = list->Scroll();
    if (!scroll)
        return;
    int32_t pos = int32_t(list->scrollPos);
    // A bottom-origin list grows upwards while the bar counts from the other end, so the position
    // is mirrored. With 10 rows, a page of 4 and scrollPos 0, the bar gets 6. Such a list has no
    // header (Create asserts it), so Count() is the number of body rows.
    if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
        pos = std::max(0, int32_t(list->Count()) - pos - int32_t(list->pageRows));
    FrameSendMsg(scroll, SCROLL_SET_POS, reinterpret_cast<void*>(intptr_t(pos)), nullptr);
}

// The one way to change scrollPos other than Clear. It takes a signed 64-bit value so callers can
// subtract freely and leave the clamping to it. With 11 rows including a header and a page of 4,
// the largest position is 6. Passing the current scrollPos clamps it again after rows were
// removed.
void ScrollTo(List* list, int64_t p) {
    const int64_t largest = int64_t(list->Count()) - list->pageRows - (list->Header() ? 1 : 0);
    p = std::clamp<int64_t>(p, 0, std::max<int64_t>(largest, 0));
    if (uint32_t(p) == list->scrollPos)
        return;
    list->scrollPos = uint32_t(p);
    // The last build no longer describes what is on screen, so hit tests and scrolling into view
    // have to wait for the next one.
    list->visibleRows = 0;
    FrameInvalidateContent(list->frame);
    SendScrollPos(list);
}

// The range runs from 0 to the last body row: 11 rows with a header give 0 to 9. An empty list
// gives 0 to 0. From a bottom origin the bar's position depends on the row count, so it has to be
// sent again as well.
void UpdateScrollRange(List* list) {
    const int32_t body = int32_t(list->Count() - list->FirstBody());
    CtlScrollRange range = {0, std::max(body - 1, 0)};
    if (const HFrame scroll = list->Scroll())
        FrameSendMsg(scroll, SCROLL_SET_RANGE, &range, nullptr);
    if (list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
        SendScrollPos(list);
}

// ---- Selection ----

void Select(List* list, uint32_t row, bool notify) {
    // With this style the call does nothing at all: the parent gets no notification even if notify
    // is set.
    if (list->styles & CTL_LIST_STYLE_NO_SELECTION)
        return;
    if (!(row == CTL_LIST_INDEX_NULL || list->IsItem(row)))
        AssertFailed("index == (unsigned)-1 || IsItem(index)", __FILE__, __LINE__);
    if (row != list->selection) {
        // The selected row is drawn with another text hook (see DrawItem) and the kept models
        // would go on showing the old look, so both the row losing the selection and the row
        // gaining it must be drawn again.
        ClearRowCache(list, list->selection);
        // Choosing a row that cannot be selected clears the selection instead of leaving the old
        // one.
        if (row != CTL_LIST_INDEX_NULL && !list->Selectable(row))
            row = CTL_LIST_INDEX_NULL;
        list->selection = row;
        if (row != CTL_LIST_INDEX_NULL) {
            // Scrolls just far enough to show the row: to the top if it lies above, to the bottom
            // if below. visibleRows includes the header, which fits row counting it too: at
            // scrollPos 0 with a header and four body rows shown, visibleRows is 5, and row 5
            // scrolls to 5 - 5 + 1 = 1, which shows rows 2 to 5.
            if (row < list->scrollPos + list->FirstBody())
                ScrollTo(list, int64_t(row) - list->FirstBody());
            else if (list->visibleRows && row >= list->scrollPos + list->visibleRows)
                ScrollTo(list, int64_t(row) - list->visibleRows + 1);
            ClearRowCache(list, row);
        }
        FrameInvalidateContent(list->frame);
    }
    // Sent even if the selection did not change. The handler may destroy the list, so a caller
    // that goes on afterwards must check the frame first, as OnMouseDown does.
    if (notify)
        FrameNotify(list->frame, CTL_LIST_NOTIFY_SELECTION,
                    reinterpret_cast<void*>(uintptr_t(list->selection)), nullptr);
}

// Moves to the nearest selectable row in the key's direction and skips the others. With nothing
// selected, down starts at the first row and up at the last. If no row is found, the selection
// stays as it is and the parent is notified all the same.
void OnKey(List* list, uint32_t key) {
    uint32_t target = list->selection;
    const uint32_t count = list->Count();
    if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
        for (uint32_t r = target == CTL_LIST_INDEX_NULL ? 0 : target + 1; r < count; ++r) {
            if (list->Selectable(r)) {
                target = r;
                break;
            }
        }
    } else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT) {
        for (uint32_t r = target == CTL_LIST_INDEX_NULL ? count : target; r-- > 0;) {
            if (list->Selectable(r)) {
                target = r;
                break;
            }
        }
    }
    Select(list, target, true);
}

// ---- Rows ----

void Relayout(List* list) {
    FrameRelayout(list->frame);
    FrameInvalidateContent(list->frame);
}

// Takes an array with one record per column; the first record alone decides the position. Without
// FIELD_INDEX, or with an index past the end, the row is appended.
void InsertRow(List* list, const CtlListItem* records) {
    uint32_t pos = (records[0].fieldMask & CtlListItem::FIELD_INDEX) ? records[0].index : list->Count();
    pos = std::min(pos, list->Count());
    if (list->Header() && pos == CTL_LIST_INDEX_HEADER && list->Count())
        AssertFailed("!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()", __FILE__,
                     __LINE__);
    Row* row = NEW(Row);
    for (uint32_t c = 0; c < list->widths.Count(); ++c)
        row->items.Add(MakeItem(records[c]));
    list->rows.Insert(pos, row);
    // A second loop, after the row is in list->rows: a cached text arrives during StartDecode, and
    // OnTextDecoded finds its item by walking the rows.
    for (uint32_t c = 0; c < row->items.Count(); ++c) {
        if ((records[c].fieldMask & CtlListItem::FIELD_TEXT) && records[c].text)
            StartDecode(list, row->items[c], records[c].text);
    }
    // The hover indices may now name other cells. They are dropped without a leave notification,
    // and the next mouse move sets them anew.
    list->hover = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // Keeps the same row selected: with row 3 selected, inserting at 3 or before makes it 4. The
    // null test keeps "no selection" from being incremented to 0.
    if (list->selection != CTL_LIST_INDEX_NULL && list->selection >= pos)
        ++list->selection;
    Relayout(list);
    UpdateScrollRange(list);
}

// Runs while the row is still in place, so the parent can read its items. The handler may change
// or destroy the list, so callers must check again afterwards.
void NotifyDeleting(List* list, uint32_t row) {
    if (list->rows[row]->items.Count())
        FrameNotify(list->frame, CTL_LIST_NOTIFY_DELETING, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
}

void DeleteRow(List* list, uint32_t row) {
    // The null index stands for the selected row. If nothing is selected either, the IsItem test
    // below ends the call.
    if (row == CTL_LIST_INDEX_NULL)
        row = list->selection;
    if (list->Header() && row == CTL_LIST_INDEX_HEADER)
        AssertFailed("!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER",
                     __FILE__, __LINE__);
    if (!list->IsItem(row))
        return;
    const HFrame id = list->frame;
    NotifyDeleting(list, row);
    // The deleting handler may have destroyed the list or removed rows, so neither list nor the
    // row index can be used until both are checked again.
    if (!FrameIsValid(id) || !list->IsItem(row))
        return;
    FreeRow(list->rows[row]);
    list->rows.DeleteOrdered(row);
    list->hover = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    // Fewer rows may mean a smaller largest position; passing the current one clamps it.
    ScrollTo(list, list->scrollPos);
    if (list->selection != CTL_LIST_INDEX_NULL && list->selection > row) {
        --list->selection;
    } else if (list->selection == row) {
        // The selected row is gone. Its successor is the row that moved into its place, else the
        // nearest selectable one above, else the nearest below. If row 4 of five is deleted, index
        // 4 no longer exists and the search goes on from row 3. The parent is told the outcome,
        // also when nothing is left to select.
        uint32_t next = CTL_LIST_INDEX_NULL;
        if (list->Selectable(row))
            next = row;
        for (uint32_t r = std::min(row, list->Count()); next == CTL_LIST_INDEX_NULL && r-- > 0;) {
            if (list->Selectable(r))
                next = r;
        }
        for (uint32_t r = row + 1; next == CTL_LIST_INDEX_NULL && r < list->Count(); ++r) {
            if (list->Selectable(r))
                next = r;
        }
        list->selection = next;
        ClearRowCache(list, next);
        FrameNotify(id, CTL_LIST_NOTIFY_SELECTION, reinterpret_cast<void*>(uintptr_t(next)), nullptr);
        if (!FrameIsValid(id))
            return;
    }
    Relayout(list);
    UpdateScrollRange(list);
}

// Removes the body rows from the end and keeps the header. The parent hears of each row before it
// goes. The selection is reset without a selection notification.
void Clear(List* list) {
    const HFrame id = list->frame;
    while (list->Count() > list->FirstBody()) {
        const uint32_t row = list->Count() - 1;
        NotifyDeleting(list, row);
        if (!FrameIsValid(id))
            return;
        // The handler may have deleted rows itself; in that case the loop starts over with the new
        // count instead of freeing a row that is no longer there.
        if (row >= list->Count())
            continue;
        FreeRow(list->rows[row]);
        list->rows.DeleteOrdered(row);
    }
    list->selection = CTL_LIST_INDEX_NULL;
    list->visibleRows = 0;
    list->scrollPos = 0;
    list->hover = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    ClearAllCaches(list);
    Relayout(list);
    UpdateScrollRange(list);
    ComputePageRows(list);
}

// dstIndex is the row's index after the move, since the row is taken out before it is inserted
// again.
void MoveRow(List* list, const CtlListMove& move) {
    if (!list->IsItem(move.srcIndex))
        AssertFailed("IsItem(msg.srcIndex)", __FILE__, __LINE__);
    if (!list->IsItem(move.dstIndex))
        AssertFailed("IsItem(msg.dstIndex)", __FILE__, __LINE__);
    if (list->Header() && move.srcIndex == CTL_LIST_INDEX_HEADER)
        AssertFailed("msg.srcIndex != CTL_LIST_INDEX_HEADER", __FILE__, __LINE__);
    if (list->Header() && move.dstIndex == CTL_LIST_INDEX_HEADER)
        AssertFailed("msg.dstIndex != CTL_LIST_INDEX_HEADER", __FILE__, __LINE__);
    Row* row = list->rows[move.srcIndex];
    list->rows.DeleteOrdered(move.srcIndex);
    list->rows.Insert(move.dstIndex, row);
    // The selection follows its row. Moving 2 to 5 turns a selected 4 into 3, moving 5 to 2 turns
    // a selected 3 into 4, and the moved row itself takes dstIndex.
    uint32_t& sel = list->selection;
    if (sel == move.srcIndex)
        sel = move.dstIndex;
    else if (sel != CTL_LIST_INDEX_NULL && move.srcIndex < sel && sel <= move.dstIndex)
        --sel;
    else if (sel != CTL_LIST_INDEX_NULL && move.dstIndex <= sel && sel < move.srcIndex)
        ++sel;
    list->hover = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    FrameInvalidateContent(list->frame);
}

// Compares only the fields named in the key's mask; an empty mask matches every item. Texts are
// compared in their coded form, not as displayed, and an item whose text is not decoded yet does
// not match.
bool Matches(const Item* item, const CtlListItem& key) {
    const uint32_t mask = key.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        const char16_t* coded = item->text.Coded();
        if (!item->text.HasDecoded() || !coded || !key.text)
            return false;
        if (std::u16string_view(coded) != std::u16string_view(key.text))
            return false;
    }
    if (mask & CtlListItem::FIELD_STYLE && item->style != key.style)
        return false;
    if (mask & CtlListItem::FIELD_PARAM && item->param != key.param)
        return false;
    if (mask & CtlListItem::FIELD_FORMAT && (item->color != key.color || item->textFlags != key.textFlags))
        return false;
    // Images and data match by their beginning: a key with the one image 7 finds an item with
    // images 7 and 9. A count of zero matches any item.
    if (mask & CtlListItem::FIELD_IMAGES) {
        if (key.imageCount > item->images.Count() ||
            (key.imageCount && memcmp(item->images.Ptr(), key.images, key.imageCount * sizeof(uint32_t))))
            return false;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (key.dataBytes > item->data.Count() ||
            (key.dataBytes && memcmp(item->data.Ptr(), key.data, key.dataBytes)))
            return false;
    }
    return true;
}

// Returns the first match from the top in the key's column. The header is skipped, and index stays
// null if nothing matches.
void Find(List* list, CtlListItem* key) {
    key->index = CTL_LIST_INDEX_NULL;
    for (uint32_t r = list->FirstBody(); r < list->Count(); ++r) {
        const Item* item = list->ItemAt(r, key->column);
        if (item && Matches(item, *key)) {
            key->index = r;
            return;
        }
    }
}

void GetItem(List* list, CtlListItem* out) {
    // The null index asks for the selected row; out->index is then left null even though an item
    // was found, so it cannot tell success from failure in that case.
    const uint32_t row = out->index == CTL_LIST_INDEX_NULL ? list->selection : out->index;
    const Item* item = list->ItemAt(row, out->column);
    if (!item) {
        out->index = CTL_LIST_INDEX_NULL;
        return;
    }
    const uint32_t mask = out->fieldMask;
    if ((mask & CtlListItem::FIELD_TEXT) && out->text && out->textChars) {
        const char16_t* text = item->text.HasDecoded() ? item->text.Decoded() : u"";
        // textChars counts characters including the terminator: a buffer of 4 receives "Hel" from
        // "Hello". A text not decoded yet gives an empty string.
        const uint32_t length =
            std::min<uint32_t>(item->text.HasDecoded() ? item->text.DecodedLength() : 0, out->textChars - 1);
        memcpy(out->text, text, length * sizeof(char16_t));
        out->text[length] = 0;
    }
    if (mask & CtlListItem::FIELD_STYLE)
        out->style = item->style;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // The count is the caller's capacity on the way in and the number of images copied on the
        // way out; dataBytes below works the same way.
        out->imageCount = std::min(out->imageCount, item->images.Count());
        if (out->imageCount)
            memcpy(out->images, item->images.Ptr(), out->imageCount * sizeof(uint32_t));
    }
    if (mask & CtlListItem::FIELD_DATA) {
        out->dataBytes = std::min(out->dataBytes, item->data.Count());
        if (out->dataBytes)
            memcpy(out->data, item->data.Ptr(), out->dataBytes);
    }
    if (mask & CtlListItem::FIELD_PARAM)
        out->param = item->param;
    if (mask & CtlListItem::FIELD_FORMAT) {
        out->color = item->color;
        out->textFlags = item->textFlags;
    }
}

void SetItem(List* list, const CtlListItem& msg) {
    if (!(msg.index < list->Count()))
        AssertFailed("msg.index < m_rowArray.Count()", __FILE__, __LINE__);
    Item* item = list->ItemAt(msg.index, msg.column);
    if (!item)
        AssertFailed("ptr", __FILE__, __LINE__);
    const uint32_t mask = msg.fieldMask;
    // An item may not get more images or data than it holds now, so the counts given at insertion
    // set the upper limit, and a smaller update lowers it for later ones.
    if ((mask & CtlListItem::FIELD_IMAGES) && msg.imageCount > item->images.Count())
        AssertFailed("!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount",
                     __FILE__, __LINE__);
    if ((mask & CtlListItem::FIELD_DATA) && msg.dataBytes > item->data.Count())
        AssertFailed("!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes",
                     __FILE__, __LINE__);
    item->fieldMask = mask;
    // A new text keeps the item's style flags (a header item stays unselectable) unless the
    // message gives a style of its own.
    if ((mask & CtlListItem::FIELD_TEXT) && msg.text) {
        StartDecode(list, item, msg.text);
        FrameRelayout(list->frame);
    }
    if (mask & CtlListItem::FIELD_STYLE)
        item->style = msg.style;
    if (mask & CtlListItem::FIELD_IMAGES) {
        if (msg.imageCount && !msg.images)
            AssertFailed("!imageCount || images", __FILE__, __LINE__);
        item->images.Assign(msg.images, msg.imageCount);
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (msg.dataBytes && !msg.data)
            AssertFailed("!dataBytes || data", __FILE__, __LINE__);
        item->data.Assign(static_cast<const uint8_t*>(msg.data), msg.dataBytes);
    }
    if (mask & CtlListItem::FIELD_PARAM)
        item->param = msg.param;
    if (mask & CtlListItem::FIELD_FORMAT) {
        item->color = msg.color;
        item->textFlags = msg.textFlags;
    }
    // Comes last on purpose: a cached text may already have been decoded and measured within
    // StartDecode, before the new style, images and format were stored.
    ClearCache(item);
    FrameInvalidateContent(list->frame);
}

// A null row or column stands for all of them, so a cell with both null clears the whole list. The
// items lose their sizes too and are measured again when next needed.
void InvalidateItems(List* list, const CtlListCell& cell) {
    for (uint32_t r = 0; r < list->Count(); ++r) {
        if (cell.row != CTL_LIST_INDEX_NULL && r != cell.row)
            continue;
        Row* row = list->rows[r];
        for (uint32_t c = 0; c < row->items.Count(); ++c) {
            if (cell.column == CTL_LIST_INDEX_NULL || c == list->Column(cell.column))
                ClearCache(row->items[c]);
        }
    }
    FrameInvalidateContent(list->frame);
}

// A null row means the selected one. A row that does not exist ends the call without a
// notification.
void NotifyRow(List* list, uint32_t notifyId, const CtlListActivate& msg) {
    const uint32_t row = msg.row == CTL_LIST_INDEX_NULL ? list->selection : msg.row;
    if (!list->IsItem(row))
        return;
    CtlListRowNotify record = {row, msg.point};
    FrameNotify(list->frame, notifyId, &record, nullptr);
}

// ---- Layout ----

void OnSize(List* list, const FrameSizeMsg& size) {
    const HFrame id = list->frame;
    const CtlListMetrics metrics = Metrics(id);
    const Vec2 wh = {size.width, size.height};
    // Column widths follow the list's width and texts wrap to them, so a new size makes the cached
    // heights invalid. An unchanged size keeps them.
    if (wh.x != list->lastSize.x || wh.y != list->lastSize.y)
        ClearAllCaches(list);
    list->lastSize = wh;
    // dims is the area left for the cells. With a width of 210, borders of 5 on each side and no
    // spacing, dims.x is 200, and columns with shares 0.25 and 0.75 get 50 and 150.
    list->dims = {
        wh.x - metrics.leftBorder - metrics.rightBorder - metrics.columnSpacing * float(list->widths.Count()),
        wh.y - metrics.bottomBorder - metrics.topBorder};
    // The rows are first counted as if there were no scroll bar, which sends the bar a changed
    // page size before CtlScrollIsNeeded asks it whether it is needed.
    ComputePageRows(list);
    const HFrame scroll = list->Scroll();
    if (scroll && ((list->styles & CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(scroll))) {
        FrameShow(scroll, true);
        list->scrollBarWidth = FrameMeasure(scroll, wh).x + FrameGetFontHeight(id) / 4;
        // The bar takes width from the columns, so texts may wrap onto more lines. Everything has
        // to be measured and the page counted a second time.
        list->dims.x -= list->scrollBarWidth;
        ClearAllCaches(list);
        ComputePageRows(list);
    } else {
        if (scroll)
            FrameShow(scroll, false);
        list->scrollBarWidth = 0;
    }
    // Clamps the position to the new page size. The bar is then updated separately because
    // ScrollTo returns early if the position did not change, although a bottom-origin position
    // also depends on the page.
    ScrollTo(list, list->scrollPos);
    SendScrollPos(list);
    FrameInvalidateContent(id);
}

// Gives the size the list would like within the space offered: rows are added from the top until
// one no longer fits. For one column, rows of 40 and 60 by 12, a spacing of 2 and borders of 3, at
// scrollPos 0 the answer is 66 by 32.
Vec2 Measure(List* list, Vec2 available) {
    const CtlListMetrics metrics = Metrics(list->frame);
    const float columns = float(list->widths.Count());
    const float wi =
        available.x - metrics.rightBorder - metrics.leftBorder - (columns - 1) * metrics.columnSpacing;
    const float hi = available.y - metrics.topBorder - metrics.bottomBorder;
    float widest = 0;
    float total = 0;
    for (uint32_t r = 0; r < list->Count(); ++r) {
        const Row* row = list->rows[r];
        float width = 0;
        float height = 0;
        for (uint32_t c = 0; c < row->items.Count(); ++c) {
            // Calls MeasureItem directly instead of RowHeight: the space offered here is only a
            // trial, and its sizes must not get into the cache that belongs to the current dims.
            const Vec2 size = MeasureItem(list, r, c, row->items[c], {list->widths[c] * wi, hi});
            width += size.x;
            height = std::max(height, size.y);
        }
        if (r != list->scrollPos + list->FirstBody())
            height += metrics.rowSpacing;
        if (total + height > hi + PAGE_TOLERANCE)
            break;
        total += height;
        widest = std::max(widest, width);
    }
    return {widest + (columns - 1) * metrics.columnSpacing + metrics.leftBorder + metrics.rightBorder,
            total + metrics.topBorder + metrics.bottomBorder};
}

// ---- Content ----

// The plain list's item: its text on the text layer (indented past its images), a one-unit black
// line while the text is on its way, then its images along the cell's top edge. The models of the
// last drawing are kept and put back while the item, its cell and its place stay the same.
void DrawItem(List* list, uint32_t row, uint32_t column, Item* item, const GrRect& rect) {
    const HFrame id = list->frame;
    // No models are kept for owner-drawn items, so the parent is asked to draw each visible cell
    // on every build.
    if (list->ownerDraw) {
        struct {
            uint32_t row;
            uint32_t column;
            GrRect rect;
        } record = {row, column, rect};
        FrameNotify(id, CTL_LIST_NOTIFY_DRAW, &record, nullptr);
        return;
    }
    // The kept models are put back without checking that they still fit; PlaceRow must have
    // dropped them beforehand if the cell moved or changed size.
    if (item->models.Count()) {
        FrameSetLayerModels(id, item->models.Count(), item->models.Ptr(), FRAME_LAYER_TEXT);
        return;
    }
    const float line = FrameGetFontHeight(id);
    // The waiting line is not added to item->models, so it is drawn afresh on each build and
    // disappears by itself once the text is there.
    if (!item->text.HasDecoded()) {
        if (item->text.HasText())
            CtlAddColorQuad(id, {rect.x0, rect.y0 + 1, rect.x1, rect.y0 + 2}, 0xff000000, FRAME_LAYER_TEXT,
                            nullptr);
    } else {
        const GrRect textRect = {rect.x0 + line * float(item->images.Count()), rect.y0, rect.x1, rect.y1};
        const uint32_t options = (item->style & CTL_LIST_ITEM_STYLE_SINGLE_LINE) ? 0x10 : 0;
        // An item with a format of its own is drawn directly in its colour and flags. The others
        // go through a hook message, 107 for the selected row, 106 for unselectable and 105 for
        // ordinary ones, which OnMessage answers with FrameSetTextEx. The choice is fixed in the
        // kept models, so a change of selection must clear the row's cache.
        if (item->fieldMask & CtlListItem::FIELD_FORMAT) {
            FrameSetText(id, item->text.Decoded(), -1, textRect, options, FRAME_TEXT_STYLE_DEFAULT,
                         item->textFlags, item->color, nullptr, &item->models, FRAME_LAYER_TEXT);
        } else {
            const uint32_t hook = row == list->selection                             ? 107
                                  : (item->style & CTL_LIST_ITEM_STYLE_UNSELECTABLE) ? 106
                                                                                     : 105;
            FrameSetTextMsg(id, hook, item->text.Decoded(), -1, textRect, options, 0, 0, nullptr,
                            &item->models);
        }
    }
    if (list->imageList) {
        // Stops before the first image that would cross the right edge: with a line of 16, a cell
        // 50 wide shows three images, as the fourth would end at 64. The text indent still counts
        // all of them.
        for (uint32_t i = 0; i < item->images.Count() && rect.x0 + float(i + 1) * line <= rect.x1; ++i) {
            const float x = rect.x0 + float(i) * line;
            HGrModel model = nullptr;
            FrameSetLayerImage(id, {x, rect.y1 - line, x + line, rect.y1}, list->imageList, item->images[i],
                               FRAME_LAYER_TEXT, &model);
            if (model)
                item->models.Add(model);
        }
    }
}

void PlaceRow(List* list, const CtlListMetrics& metrics, uint32_t row, float offset, float height) {
    float x = metrics.leftBorder + ((list->styles & CTL_LIST_STYLE_SCROLL_LEFT) ? list->scrollBarWidth : 0);
    const float y =
        ((list->styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? offset : list->dims.y - offset - height) +
        metrics.bottomBorder;
    Row* r = list->rows[row];
    for (uint32_t c = 0; c < r->items.Count(); ++c) {
        Item* item = r->items[c];
        // Only the stored position is snapped; x itself runs on unrounded, so rounding does not
        // add up from column to column. HitTest, Build and the click notifications use this
        // position as well.
        item->pos = FrameSnapToUnit({x, y});
        const float width = list->widths[c] * list->dims.x;
        x += width + metrics.columnSpacing;
        const GrRect rect = {item->pos.x, item->pos.y, item->pos.x + width, item->pos.y + height};
        // Models drawn elsewhere are drawn again: they hold their place.
        if (!(item->cache & CACHE_BUILT) || !SameRect(item->builtRect, rect))
            DropModels(item);
        DrawItem(list, row, c, item, rect);
        item->builtRect = rect;
        item->cache |= CACHE_BUILT;
    }
}

// Keeps the measured sizes, so ComputePageRows need not measure hidden rows again.
void DropRowModels(List* list, uint32_t row) {
    for (Item* item : list->rows[row]->items)
        DropModels(item);
}

// Places the header, then the body rows from scrollPos until one no longer fits, and records how
// many were placed for HitTest and Select. A header that does not fit ends the build with no rows
// shown.
void Build(List* list) {
    const CtlListMetrics metrics = Metrics(list->frame);
    const float limit = list->dims.y + 0.25f;
    const uint32_t first = list->FirstBody();
    uint32_t visible = 0;
    float total = 0;
    if (list->Header() && list->Count()) {
        const float h = RowHeight(list, 0, metrics.rowSpacing);
        if (h > limit) {
            list->visibleRows = 0;
            return;
        }
        PlaceRow(list, metrics, 0, 0, h);
        total = h;
        visible = 1;
    }
    for (uint32_t r = list->scrollPos + first; r < list->Count(); ++r) {
        const float h = RowHeight(list, r, metrics.rowSpacing);
        // The first body row gets no gap, also under a header.
        const float gap = r != list->scrollPos + first ? metrics.rowSpacing : 0;
        if (total + gap + h > limit)
            break;
        PlaceRow(list, metrics, r, total + gap, h);
        total += gap + h;
        ++visible;
    }
    list->visibleRows = visible;
    // Rows out of view give their models back.
    const uint32_t shownEnd = list->scrollPos + first + visible - (list->Header() && visible ? 1 : 0);
    for (uint32_t r = first; r < list->Count(); ++r) {
        if (r < list->scrollPos + first || r >= shownEnd)
            DropRowModels(list, r);
    }
    // Only rows placed in this build have a current position, so the selection is marked only if
    // it is the header or lies within the rows shown. The mark starts at the first cell and spans
    // dims.x.
    const uint32_t sel = list->selection;
    const bool shown =
        sel != CTL_LIST_INDEX_NULL && ((list->Header() && sel == 0 && visible) ||
                                       (sel >= list->scrollPos + first &&
                                        sel < list->scrollPos + first + visible - (list->Header() ? 1 : 0)));
    if (shown) {
        const Item* item = list->rows[sel]->items[0];
        FrameSendAddMsg(list->frame, 1, 0,
                        {item->pos.x, item->pos.y, item->pos.x + list->dims.x, item->pos.y + item->size.y}, 4,
                        nullptr);
    }
}

// The cell under a point in list coordinates among the rows the last build showed.
CtlListCell HitTest(List* list, Vec2 point) {
    CtlListCell cell = {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL};
    if (!list->visibleRows)
        return cell;
    const uint32_t first = list->FirstBody();
    const uint32_t bodyShown = list->visibleRows - (list->Header() ? 1 : 0);
    // Returns true when the search is over, which does not always mean a hit: for a row that no
    // longer exists the cell stays null.
    auto test = [&](uint32_t row) {
        // Rows removed since the last build (the pointer may rest where they stood until the next
        // render) are no longer there to be hit; the rows after them are gone too.
        if (!list->IsItem(row)) {
            char codes[256] = {};
            size_t used = 0;
            // Collects the child codes from the list up to its topmost parent for the log. One
            // entry is at most 12 characters (a comma, a sign and ten digits), so the test leaves
            // room for it and the terminator.
            for (HFrame f = list->frame; f && used + 12 < sizeof(codes); f = FrameGetParent(f))
                used += size_t(
                    snprintf(codes + used, sizeof(codes) - used, ",%d", int32_t(FrameGetChildCode(f))));
            LogMsg(LOG_ERROR, "Field out of bounds %s", codes);
            return true;
        }
        const Row* r = list->rows[row];
        for (uint32_t c = 0; c < r->items.Count(); ++c) {
            const Item* item = r->items[c];
            const float w = list->widths[c] * list->dims.x;
            // The right and upper edges are excluded, so a point on a shared edge belongs to one
            // cell. hitHeight includes the row spacing, which closes the strip between rows; the
            // space between columns belongs to no cell.
            if (point.x >= item->pos.x && point.x < item->pos.x + w && point.y >= item->pos.y &&
                point.y < item->pos.y + item->hitHeight) {
                cell = {row, c};
                return true;
            }
        }
        return false;
    };
    // The header has to be tested first: the first body row has no gap above it, but its hitHeight
    // still includes the spacing and so reaches into the header.
    if (list->Header() && test(0))
        return cell;
    for (uint32_t r = list->scrollPos + first; r < list->scrollPos + first + bodyShown; ++r) {
        if (test(r))
            return cell;
    }
    return cell;
}

void OnMouseDown(List* list, const FrameMouseMsg& mouse) {
    const CtlListCell cell = HitTest(list, {mouse.x, mouse.y});
    if (cell.row == CTL_LIST_INDEX_NULL || !list->Selectable(cell.row))
        return;
    const HFrame id = list->frame;
    Select(list, cell.row, true);
    // The selection handler may have destroyed the list or deleted the row, hence this check and
    // the new lookup of the item below.
    if (!FrameIsValid(id))
        return;
    const Item* item = list->ItemAt(cell.row, cell.column);
    if (!item)
        return;
    // A double click is reported instead of a click, not in addition to it. Both come after the
    // selection notification.
    if (mouse.button == 0 && (mouse.flags & 1)) {
        struct {
            uint32_t row;
            uint32_t column;
            Vec2 point;
        } record = {cell.row, cell.column, {mouse.x, mouse.y}};
        FrameNotify(id, CTL_LIST_NOTIFY_DOUBLE_CLICK, &record, nullptr);
    } else if (mouse.buttonState == 1) {
        struct {
            uint32_t row;
            uint32_t column;
            uint32_t param;
            Vec2 point;
            Vec2 itemPoint;
            Vec2 itemSize;
            uint32_t buttons;
            uint32_t modifiers;
        } record = {cell.row,
                    cell.column,
                    item->param,
                    {mouse.x, mouse.y},
                    {mouse.x - item->pos.x, mouse.y - item->pos.y},
                    {list->widths[cell.column] * list->dims.x, item->size.y},
                    mouse.buttonState,
                    mouse.modifiers};
        FrameNotify(id, CTL_LIST_NOTIFY_CLICK, &record, nullptr);
    }
}

// The pointer moved onto another cell (or none): the old one hears 20, the new one 19.
void SetHover(List* list, CtlListCell cell, Vec2 point) {
    const CtlListCell old = list->hover;
    if (old.row == cell.row && old.column == cell.column)
        return;
    // Stored before the notifications, so a handler that causes another hover change already meets
    // the new cell. Null cells have no item and are skipped, so entering from outside sends only
    // 19 and leaving sends only 20.
    list->hover = cell;
    const HFrame id = list->frame;
    for (const auto& [c, notifyId] : {std::pair{old, 20u}, std::pair{cell, 19u}}) {
        const Item* item = list->ItemAt(c.row, c.column);
        if (!item)
            continue;
        struct {
            uint32_t row;
            uint32_t column;
            uint32_t param;
            Vec2 point;
            Vec2 itemPoint;
        } record = {c.row, c.column, item->param, point, {point.x - item->pos.x, point.y - item->pos.y}};
        FrameNotify(id, notifyId, &record, nullptr);
        if (!FrameIsValid(id))
            return;
    }
}

// A drag message over the list: the parent hears it with the row under the pointer.
void NotifyDrag(List* list, uint32_t msgId, void* data) {
    const float* point = static_cast<const float*>(data);  // both drag records start with x and y
    const Vec2 at = {point[0], point[1]};
    const CtlListCell cell = HitTest(list, at);
    // Drags are reported by row, so the first column's item supplies the parameter and the
    // reference point whatever column is under the pointer. Outside the rows the row is null, the
    // parameter 0 and the point stays in list coordinates.
    const Item* item = list->ItemAt(cell.row, 0);
    CtlListDragNotify record = {cell.row, item ? item->param : 0u, at,
                                item ? Vec2{at.x - item->pos.x, at.y - item->pos.y} : at, data};
    const uint32_t notifyId = msgId == FRAME_MSG_DRAG_END    ? CTL_LIST_NOTIFY_DRAG_END
                              : msgId == FRAME_MSG_DRAG_MOVE ? CTL_LIST_NOTIFY_DRAG_MOVE
                              : msgId == FRAME_MSG_DROP      ? CTL_LIST_NOTIFY_DROP
                                                             : CTL_LIST_NOTIFY_DRAG_OVER;
    FrameNotify(list->frame, notifyId, &record, nullptr);
}

// Acts on the selected row, not on the one under the pointer. The messages go to the list's own
// frame, where NotifyRow turns them into notifications, the same path a caller's message takes.
void OnMouseUp(List* list, const FrameMouseMsg& mouse) {
    if (list->selection == CTL_LIST_INDEX_NULL)
        return;
    CtlListActivate msg = {list->selection, {mouse.x, mouse.y}};
    if (mouse.button == 0)
        FrameSendMsg(list->frame, MSG_ACTIVATE, &msg, nullptr);
    else if (mouse.button == 2)
        FrameSendMsg(list->frame, MSG_CONTEXT, &msg, nullptr);
}

void Create(HFrame id, List* list, uint32_t styles, const CtlListCreate* create) {
    list->frame = id;
    list->styles = styles;
    list->ownerDraw = styles & CTL_LIST_STYLE_OWNER_DRAW;
    // The two styles exclude each other: Build places the header at offset 0, which would be the
    // bottom edge, and SendScrollPos counts all rows as body rows.
    if ((styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) && (styles & CTL_LIST_STYLE_HEADER))
        AssertFailed("!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)", __FILE__, __LINE__);
    CtlWheelInit(&list->wheel, 120, CTL_WHEEL_RESET_ON_REVERSE);
    FrameSetMouseFlags(id, 0x24, 0);
    FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
    // This is child 0, the one List::Scroll() looks up.
    FrameCreate(id, 0, 0, CtlScrollProc, nullptr, nullptr);
    // The scroll bar stands against the list's right edge (left with the style), centred
    // vertically: without its anchor it took its own unbounded length from the list's corner.
    FrameAddLayoutAnchor(id, 0, (styles & CTL_LIST_STYLE_SCROLL_LEFT) ? 0x900u : 0xa00u,
                         FRAME_ANCHOR_PREVIOUS);
    if (create) {
        if (!create->columns)
            AssertFailed("create->columns", __FILE__, __LINE__);
        // The last column takes what the others leave, and its entry in create->widths is not
        // read: three columns given 0.25 and 0.5 get 0.25 for the third. The asserts demand that
        // the given shares are not negative and do not exceed what remains.
        float remaining = 1;
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            const float width = create->widths[c];
            if (!(width > -FLT_EPSILON))
                AssertFailed("colWidth > -FLT_EPSILON", __FILE__, __LINE__);
            if (!(width <= remaining))
                AssertFailed("colWidth <= remainingWidth", __FILE__, __LINE__);
            list->widths.Add(width);
            remaining -= width;
        }
        list->widths.Add(remaining);
    } else {
        list->widths.Add(1.0f);
    }
    if (styles & CTL_LIST_STYLE_HEADER) {
        if (!create || !create->headerItems)
            AssertFailed("create->headerItems", __FILE__, __LINE__);
        // Works on a copy, so the caller's records stay unchanged. The added style keeps the
        // header out of the selection, and the index puts it first, which InsertRow permits only
        // while the list is empty.
        TArray<CtlListItem> header(8);
        header.Assign(create->headerItems, create->columns);
        for (CtlListItem& item : header) {
            item.fieldMask |= CtlListItem::FIELD_INDEX | CtlListItem::FIELD_STYLE;
            item.style |= CTL_LIST_ITEM_STYLE_UNSELECTABLE;
            item.index = CTL_LIST_INDEX_HEADER;
        }
        InsertRow(list, header.Ptr());
    }
    ComputePageRows(list);
}

}  // namespace CtlListDetail

// ---- Message handlers ----

namespace CtlListDetail {

using namespace CtlIntDetail;
using M = MsgArgs<List>;

void OnCreate(const M& m) {
    if (m.self)
        AssertFailed("!obj", __FILE__, __LINE__);
    List* list = MakeInstance<List>(m.hdr);
    Create(m.Id(), list, m.hdr.styles, static_cast<const CtlListCreate*>(CreateParam(m.data)));
}

// A scroll procedure supplied with the metrics is put onto the scroll bar that Create has already
// made.
void OnCreated(const M& m) {
    const CtlListMetrics metrics = Metrics(m.Id());
    if (metrics.scrollProc && m.self->Scroll())
        FrameSubclass(m.self->Scroll(), metrics.scrollProc, 0);
}

void OnDestroy(const M& m) {
    List* list = m.self;
    if (!list)
        return;
    // Models and image list are closed while the instance still exists; FreeInstance comes last
    // because it ends the life of list.
    for (Row* row : list->rows)
        FreeRow(row);
    list->rows.Clear();
    if (list->imageList)
        FrameImageListClose(list->imageList);
    FreeInstance<List>(m.hdr);
}

void OnMouseFocus(const M& m) {
    // Null data means the pointer has left. The old cell's leave notification then carries the
    // point (0, 0), not a real position.
    if (!reinterpret_cast<uintptr_t>(m.data))
        SetHover(m.self, {CTL_LIST_INDEX_NULL, CTL_LIST_INDEX_NULL}, {0, 0});
}

void OnMouseMoveMsg(const M& m) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(m.data);
    // The hover cell does not change while a button is held down.
    if (!mouse->buttonState)
        SetHover(m.self, HitTest(m.self, {mouse->x, mouse->y}), {mouse->x, mouse->y});
}

void OnDrag(const M& m) {
    if (m.data)
        NotifyDrag(m.self, m.hdr.msgId, m.data);
}

void OnHitTest(const M& m) {
    // The sender's record must have this layout: the point goes in, and row and column come back,
    // both null if no cell was hit.
    struct HitMsg {
        Vec2 point;
        uint32_t row;
        uint32_t column;
    };
    auto* hit = static_cast<HitMsg*>(m.data);
    const CtlListCell cell = HitTest(m.self, hit->point);
    hit->row = cell.row;
    hit->column = cell.column;
}

// One row in the direction the list grows: down, or up from a bottom origin.
int64_t RowStep(const M& m) {
    return (m.hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1 : 1;
}

void OnMouseWheel(const M& m) {
    List* list = m.self;
    const float notches = CtlWheelAdd(&list->wheel, static_cast<const FrameMouseMsg*>(m.data)->wheel);
    // Only the sign counts: each message moves the list by one row, however large the value is. A
    // positive one goes towards the start of the list, or the other way from a bottom origin.
    if (notches != 0) {
        const int64_t d = RowStep(m);
        ScrollTo(list, int64_t(list->scrollPos) + (notches > 0 ? -d : d));
    }
}

void OnNotify(const M& m) {
    List* list = m.self;
    const auto* notify = static_cast<const FrameNotifyData*>(m.data);
    if (notify->childId != list->Scroll())
        return;
    const int64_t d = RowStep(m);
    const int64_t p = list->scrollPos;
    const int64_t visible = list->visibleRows;
    switch (notify->notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            ScrollTo(list, p + d);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            ScrollTo(list, p - d);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            ScrollTo(list, p + d * (visible - 1));
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            ScrollTo(list, p - d * (visible + 1));
            break;
        case CTL_SCROLL_NOTIFY_POSITION: {
            const int64_t pos = int64_t(intptr_t(notify->data));
            // Undoes the mirroring of SendScrollPos: with 10 rows and 4 visible, a bar position of
            // 6 is scrollPos 0.
            ScrollTo(list, (m.hdr.styles & CTL_LIST_STYLE_ORIGIN_BOTTOM)
                               ? int64_t(list->Count()) - visible - pos
                               : pos);
            break;
        }
        default:
            break;
    }
}

// Returns at once, whereas the other messages of OnMessage go on to PassOn after being handled.
uint32_t OnMeasure(const M& m) {
    auto* measure = static_cast<FrameMeasureMsg*>(m.data);
    *measure->result = Measure(m.self, {measure->width, measure->height});
    return 0;
}

void OnTextStyle(const M& m) {
    // The font's height goes into every text size and image, so neither sizes nor models can be
    // kept.
    ClearAllCaches(m.self);
    ComputePageRows(m.self);
    Relayout(m.self);
}

void OnTextDecoded(const M& m) {
    List* list = m.self;
    const auto* decoded = static_cast<const FrameTextDecoded*>(m.data);
    for (Row* row : list->rows) {
        for (Item* item : row->items) {
            // Skips the items that wait for another answer. An item whose text was replaced, or
            // decoded again for a new language, carries a newer number and is no longer reached by
            // the old answer.
            if (item->request != decoded->key || !item->text.HasText())
                continue;
            if (item->text.HasDecoded())
                AssertFailed("item->offsetResolved == (unsigned)-1", __FILE__, __LINE__);
            item->text.OnDecoded(decoded->text);
            ClearCache(item);
        }
    }
    // A decoded row is measured anew: the page's row count may change although the
    // list's size does not, and a relayout of an unchanged size sends no size message.
    ComputePageRows(list);
    Relayout(list);
}

void OnLanguage(const M& m) {
    for (Row* row : m.self->rows) {
        for (Item* item : row->items) {
            if (!item->text.HasText())
                continue;
            // As in StartDecode, the new number comes before the call, since the text may arrive
            // within it. Answers to earlier requests, still in the old language, are then ignored.
            // The new layout follows in OnTextDecoded.
            item->request = s_nextRequest++;
            item->text.Redecode(m.Id(), item->request);
            ClearCache(item);
        }
    }
}

void OnImageList(const M& m) {
    const auto given = static_cast<HFrameImageList>(m.data);
    // The new list is duplicated before the old one is closed, so passing the handle the list
    // already holds works. The list closes only its own duplicate; null removes the images.
    const HFrameImageList kept = given ? FrameImageListDuplicate(given) : nullptr;
    if (m.self->imageList)
        FrameImageListClose(m.self->imageList);
    m.self->imageList = kept;
    FrameInvalidateContent(m.Id());
}

void OnScrollTo(const M& m) {
    const auto row = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    if (!(row < m.self->Count()))
        AssertFailed("index < m_rowArray.Count()", __FILE__, __LINE__);
    ScrollTo(m.self, row);
}

void OnScrollClass(const M& m) {
    if (!m.self->Scroll())
        AssertFailed("scroll", __FILE__, __LINE__);
    FrameSubclass(m.self->Scroll(), reinterpret_cast<FrameProc>(m.data), 0);
}

void OnSetSelection(const M& m) {
    const auto row = uint32_t(reinterpret_cast<uintptr_t>(m.data));
    if (!(row == CTL_LIST_INDEX_NULL || row < m.self->Count()))
        AssertFailed("index == (unsigned)-1 || index < m_rowArray.Count()", __FILE__, __LINE__);
    // A selection set by message is not reported back to the parent, unlike one made by mouse or
    // keys.
    Select(m.self, row, false);
}

void Answer(const M& m, uint32_t value) {
    *static_cast<uint32_t*>(m.out) = value;
}

// The messages that need the instance, once it exists.
uint32_t OnMessage(const M& m) {
    List* list = m.self;
    void* data = m.data;
    switch (m.hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            OnKey(list, static_cast<const FrameKeyMsg*>(data)->key);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            Build(list);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(list, *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            OnMouseUp(list, *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            OnMouseFocus(m);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnMouseMoveMsg(m);
            break;
        case FRAME_MSG_DRAG_END:
        case FRAME_MSG_DRAG_MOVE:
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_OVER:
            OnDrag(m);
            break;
        case MSG_HIT_TEST:
            OnHitTest(m);
            break;
        // The text hooks sent by DrawItem. A procedure above this one can handle them to change
        // the look of the rows.
        case 105:
        case 106:
        case 107:
            FrameSetTextEx(m.Id(), *static_cast<const FrameTextMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            OnMouseWheel(m);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(m);
            break;
        case FRAME_MSG_SIZE:
            OnSize(list, *static_cast<const FrameSizeMsg*>(data));
            break;
        case FRAME_MSG_MEASURE:
            return OnMeasure(m);
        case FRAME_MSG_TEXT_STYLE:
            OnTextStyle(m);
            break;
        case FRAME_MSG_TEXT_DECODED:
            OnTextDecoded(m);
            break;
        case FRAME_MSG_LANGUAGE:
            OnLanguage(m);
            break;
        case MSG_INSERT:
            InsertRow(list, static_cast<const CtlListItem*>(data));
            break;
        case MSG_CLEAR:
            Clear(list);
            break;
        case MSG_DELETE:
            DeleteRow(list, uint32_t(reinterpret_cast<uintptr_t>(data)));
            break;
        case MSG_INVALIDATE:
            InvalidateItems(list, *static_cast<const CtlListCell*>(data));
            break;
        case MSG_FIND:
            Find(list, static_cast<CtlListItem*>(data));
            break;
        case MSG_GET_ITEM:
            GetItem(list, static_cast<CtlListItem*>(data));
            break;
        case MSG_COUNT:
            Answer(m, list->Count());
            break;
        case MSG_SCROLL_POS:
            Answer(m, list->scrollPos);
            break;
        case MSG_SELECTION:
            Answer(m, list->selection);
            break;
        case MSG_ACTIVATE:
            NotifyRow(list, CTL_LIST_NOTIFY_ACTIVATE, *static_cast<const CtlListActivate*>(data));
            break;
        case MSG_CONTEXT:
            NotifyRow(list, CTL_LIST_NOTIFY_CONTEXT, *static_cast<const CtlListActivate*>(data));
            break;
        case MSG_MOVE:
            MoveRow(list, *static_cast<const CtlListMove*>(data));
            break;
        case MSG_IMAGE_LIST:
            OnImageList(m);
            break;
        case MSG_SET_ITEM:
            SetItem(list, *static_cast<const CtlListItem*>(data));
            break;
        case MSG_SCROLL_TO:
            OnScrollTo(m);
            break;
        case MSG_SCROLL_CLASS:
            OnScrollClass(m);
            break;
        case MSG_SET_SELECTION:
            OnSetSelection(m);
            break;
        default:
            break;
    }
    return PassOn(m);
}

}  // namespace CtlListDetail

uint32_t CtlListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlListDetail;
    // The instance is null before FRAME_MSG_CREATE and after FRAME_MSG_DESTROY; messages that
    // arrive then are only passed on.
    const M m{hdr, data, out, Instance<List>(hdr)};
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CREATE:
            OnCreate(m);
            break;
        case FRAME_MSG_CREATED:
            OnCreated(m);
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

// items must hold one record for each column of the list, because InsertRow reads as many as there
// are widths.
void CtlListInsertRow(HFrame frameId, CtlListItem* items) {
    FrameSendMsg(frameId, CtlListDetail::MSG_INSERT, items, nullptr);
}
// The null index deletes the selected row.
void CtlListDeleteRow(HFrame frameId, uint32_t index) {
    FrameSendMsg(frameId, CtlListDetail::MSG_DELETE, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}
void CtlListClear(HFrame frameId) {
    FrameSendMsg(frameId, CtlListDetail::MSG_CLEAR, nullptr, nullptr);
}
// The key is changed by the call: its index is overwritten with the row found or with null.
uint32_t CtlListFindRow(HFrame frameId, CtlListItem* key) {
    FrameSendMsg(frameId, CtlListDetail::MSG_FIND, key, nullptr);
    return key->index;
}
// The caller sets index, column, fieldMask and the capacities of its buffers first. index comes
// back null if there is no such item.
void CtlListGetItem(HFrame frameId, CtlListItem* item) {
    FrameSendMsg(frameId, CtlListDetail::MSG_GET_ITEM, item, nullptr);
}
void CtlListSetItem(HFrame frameId, CtlListItem* item) {
    FrameSendMsg(frameId, CtlListDetail::MSG_SET_ITEM, item, nullptr);
}
uint32_t CtlListGetRowCount(HFrame frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, CtlListDetail::MSG_COUNT, nullptr, &value);
    return value;
}
// Counts body rows: with a header, 0 means that row 1 is at the top.
uint32_t CtlListGetScrollPos(HFrame frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, CtlListDetail::MSG_SCROLL_POS, nullptr, &value);
    return value;
}
uint32_t CtlListGetSelection(HFrame frameId) {
    // Starts as null, so a frame that does not answer reads as having no selection.
    uint32_t value = CTL_LIST_INDEX_NULL;
    FrameSendMsg(frameId, CtlListDetail::MSG_SELECTION, nullptr, &value);
    return value;
}
void CtlListMoveRow(HFrame frameId, uint32_t srcIndex, uint32_t dstIndex) {
    CtlListMove move = {srcIndex, dstIndex};
    FrameSendMsg(frameId, CtlListDetail::MSG_MOVE, &move, nullptr);
}
void CtlListScrollToRow(HFrame frameId, uint32_t row) {
    FrameSendMsg(frameId, CtlListDetail::MSG_SCROLL_TO, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
}
void CtlListSetSelection(HFrame frameId, uint32_t row) {
    FrameSendMsg(frameId, CtlListDetail::MSG_SET_SELECTION, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
}
