// The two simplest books: the page grid, a small dialog with a slot per page (collected pages
// show their picture and can be dragged out, loose pages dropped on it go in), and the letter, one
// sheet of paper with the text of its first page.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/UiTip.h"

#include <cmath>

namespace {

constexpr uint32_t BK_GRID_TEXTURE = 332773;
constexpr uint32_t BK_GRID_SLOT_TEXTURE = 332775;
constexpr uint32_t BK_GRID_DLG_STYLE = 65;
constexpr uint32_t BK_DRAG_PAGE = 1;

// The texture must outlive BkMaterial and the material must outlive CtlImgSetImage, so each local
// handle is closed only after the call that takes it. Closing either one earlier would pass on a
// dead handle.
void BkSetImageFile(HFrame image, uint32_t file, Vec2 size, Vec2 scale) {
    char16_t path[3];
    MakeArchiveFilePath(file, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 48);
    const HGrMaterial material = BkMaterial(texture, 18);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(texture));
    CtlImgSetImage(image, material, size, scale, {0, 0});
    HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
}

// The picture of a grid slot (and of its drag frame): dim and half opaque while missing.
void BkGridSlotSetPicture(HFrame picture, uint32_t page) {
    // The result is used without a check, so the page has to be one for which BkUtilGetPageInfo
    // fills in def. A page flagged composite gets picture kind 0, any other kind 1; size mode 0
    // asks for the 64 x 64 form that fits a slot.
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    const BkPicture set{(info.def->flags & BK_PAGE_FLAG_COMPOSITE) ? 0u : 1u, info.def->fileId, 0,
                        info.collected ? 0u : 1u};
    FrameSendMsg(picture, BK_PICTURE_MSG_SET, const_cast<BkPicture*>(&set), nullptr);
    FrameSetOpacity(picture, info.collected ? 1.0f : 0.5f);
}

// ---- Grid slot ----

struct BkPageDrag {
    uint32_t bookItem;
    uint32_t page;  // page index - 1
};

// A slot learns its page from message 86, which the grid sends right after creating it. From then
// on a press arms it, a move far enough starts the drag, and the drag messages come back here to
// steer the cursor and to clean up.
class CBkGridSlot : public CCtlLayoutInstance {
public:
    // Holds a point only while m_pressed is set; otherwise it is left over from an earlier press.
    Vec2 m_press = {0, 0};
    // Set by a press of button 0 on a draggable page, cleared when the drag starts or by a
    // mouse-up of whichever button.
    bool m_pressed = false;
    // No real page until Show has run. Draggable looks this index up, so the slot must not get
    // mouse input before message 86.
    uint32_t m_page = uint32_t(-1);
    // A member rather than a local, so that the address given to FrameDragStart is still good
    // after the mouse handler has returned.
    BkPageDrag m_drag = {0, 0};
    void OnCreate(void*) {
        // The child codes 0 (background) and 3 (picture) are what Show and the size handler look
        // the children up by. Both have their mouse flags cleared, because presses are handled by
        // the slot itself.
        const HFrame back = FrameCreate(m_frameId, 0x300, 0, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(back, 0);
        FrameSetMouseFlags(back, 0, 0xFFFFFFFF);
        BkSetImageFile(back, BK_GRID_SLOT_TEXTURE, {64, 64}, {1, 1});
        const HFrame picture = FrameCreate(m_frameId, 0x300, 3, BkPageImageProc, nullptr, nullptr);
        FrameSetSiblingLayer(picture, 1);
        FrameSetMouseFlags(picture, 0, 0xFFFFFFFF);
    }
    // Looks the page up anew on each call. The press and the later move both ask, so a page that
    // stops being collected in between does not start a drag.
    bool Draggable() const {
        BkPageInfo info;
        BkUtilGetPageInfo(m_page, &info);
        return info.collected && (info.def->flags & BK_PAGE_FLAG_REMOVABLE);
    }
    void Show(uint32_t page) {
        m_page = page;
        BkGridSlotSetPicture(FrameGetChild(m_frameId, 3), page);
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        // Cleared first because neither branch below may apply: a collected page without a text,
        // or a missing one without a page item, must not keep the tip of what was shown before.
        FrameClearTooltip(m_frameId);
        if (info.collected && info.text[0]) {
            // The size is in bytes and includes the terminator: a three-letter text gives (3 + 1)
            // * 2 = 8.
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, info.text[0],
                            uint32_t(StrLen(info.text[0]) + 1) * sizeof(char16_t));
        } else if (!info.collected && info.pageItem) {
            const GmTipItemParam tip{info.pageItem, 255};
            FrameSetTooltip(m_frameId, 0, GmTipItemProc, &tip, sizeof tip);
        }
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_MOUSE_DOWN: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                if (m->button == 0 && Draggable()) {
                    m_press = {m->x, m->y};
                    m_pressed = true;
                }
                break;
            }
            case FRAME_MSG_MOUSE_MOVE: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                // With a press at (10, 10), a move to (12, 12) gives 4 + 4 = 8 and is still a
                // click, while (13, 10) gives 9 and starts the drag.
                if (!m_pressed || !Draggable() || !BkPressBecameDrag(m_press, *m))
                    break;
                // Disarmed before the drag begins, so the moves that follow cannot start a second
                // one.
                m_pressed = false;
                // The drag frame runs the same picture control as the slot, which is why
                // BkGridSlotSetPicture can fill it too. If none is made, the drag still starts,
                // just without a picture.
                const HFrame frame = FrameBeginDragFrame(0, BkPageImageProc, nullptr, 64, 64, 32, 32);
                if (frame)
                    BkGridSlotSetPicture(frame, m_page);
                // The payload counts pages from 0 while the slots start at page 1, so page 5
                // travels as 4. The subtraction cannot wrap, since the grid never gives a slot
                // page 0.
                m_drag = {BkContextGet()->item, m_page - 1};
                FrameDragStart(m_frameId, 0, 1, BK_DRAG_PAGE, &m_drag, sizeof m_drag);
                break;
            }
            case FRAME_MSG_MOUSE_UP:
                m_pressed = false;
                break;
            // Drags of another type fall through to the default handling; only this slot's own
            // kind sets the cursor.
            case FRAME_MSG_DRAG_MOVE: {
                const auto* drag = static_cast<const FrameDragSourceMsg*>(data);
                if (drag->type != BK_DRAG_PAGE)
                    break;
                BkDragCursor(m_frameId, drag->accept != 0);
                return 0;
            }
            // Undoes both things a drag leaves behind: the frame made when it started and the
            // cursor set while it moved.
            case FRAME_MSG_DRAG_END:
                FrameEndDragFrame();
                FrameClearCursor(m_frameId);
                return 0;
            // The page index is packed into the data pointer itself, so data must not be
            // dereferenced here.
            case 86:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
                // Centres the picture: in a slot 70 wide it starts at (70 - 64) / 2 = 3.
                FrameSetRect(FrameGetChild(m_frameId, 3), {(size->width - 64) / 2, (size->height - 64) / 2},
                             {64, 64});
                return FrameDefProc(hdr, data, out);
            }
            // BkGridArrange and BkGridMeasureItems measure only the first slot and use the answer
            // as the cell size for all of them, so slots have to measure alike.
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {64, 64};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t BkGridSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkGridSlot>(hdr, data, out);
}

// ---- Page grid ----

uint32_t BkGridPageCount() {
    // Answers 0 when no book context exists, so the layout callbacks can run without one. The
    // count includes page 0, which has no slot.
    return BkContextExists() ? BkContextGet()->pageCount : 0;
}

// Item k shows page k + 1, so the items must stay in the order in which the grid added them.
void BkGridArrange(TArray<HFrame>* items, const FrameSizeMsg* size) {
    if (!items->Count())
        return;
    const Vec2 cell = FrameMeasure((*items)[0], {size->width, size->height});
    // The test for zero keeps the unsigned subtraction from wrapping to a huge count.
    const uint32_t count = BkGridPageCount() ? BkGridPageCount() - 1 : 0;
    // Bounded by both numbers, because the list may hold fewer items than the book has slots.
    for (uint32_t k = 0; k < count && k < items->Count(); ++k)
        FrameSetRect((*items)[k], BkGridSlotPos(k, cell, size->height), cell);
}

// An empty list has no first item to take a cell size from, so it measures as nothing. Otherwise
// the height follows from the book's page count, not from the number of items.
void BkGridMeasureItems(TArray<HFrame>* items, FrameMeasureMsg* measure) {
    if (!items->Count()) {
        *measure->result = {0, 0};
        return;
    }
    const Vec2 cell = FrameMeasure((*items)[0], {measure->width, measure->height});
    *measure->result = BkGridMeasure(BkGridPageCount(), cell);
}

// Keeps no state of its own: the slots live in a frame list (child 0) and are rebuilt from the
// book context whenever message 86 arrives. Placing and measuring them is left to the two
// callbacks given to that list.
class CBkPageGrid : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        const HFrame list = FrameCreate(m_frameId, 0x300, 0, CtlFrameListProc, nullptr, nullptr);
        // The functions travel as untyped message data, so the compiler cannot catch a signature
        // that differs from the one the list calls. Change these two only together with the list
        // control.
        FrameSendMsg(list, 98, reinterpret_cast<void*>(&BkGridArrange), nullptr);
        FrameSendMsg(list, 99, reinterpret_cast<void*>(&BkGridMeasureItems), nullptr);
    }
    HFrame List() const { return FrameGetChild(m_frameId, 0); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case 86: {
                const HFrame list = List();
                // The old slots go first, since the new ones reuse the same child codes. This path
                // reads the book context unchecked, so message 86 may only be sent while a book is
                // open.
                FrameDestroyChildren(list);
                const uint32_t count = BkContextGet()->pageCount;
                // Starts at 1 because page 0 gets no slot: a count of 7 makes slots for pages 1 to
                // 6. The index serves as the child code and as the page the slot shows.
                for (uint32_t i = 1; i < count; ++i) {
                    const HFrame slot = CtlFrameListAddItem(list, 0x300, i, BkGridSlotProc, nullptr);
                    FrameSendMsg(slot, 86, BkWord(i), nullptr);
                }
                // Comes after the loop, as the number of rows depends on the finished set of
                // slots.
                FrameRelayout(m_frameId);
                return 0;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                FrameSetRect(List(), {0, 0}, {size->width, size->height});
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE: {
                auto* measure = static_cast<FrameMeasureMsg*>(data);
                *measure->result = FrameMeasure(List(), {measure->width, measure->height});
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t BkPageGridProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkPageGrid>(hdr, data, out);
}

// ---- Grid book ----

uint32_t BkDraggedItem(const FrameDragTargetMsg* drag) {
    // Reads the first word of the payload as an item, which only makes sense for
    // BK_DRAG_ITEM_CODE; both callers test the type before calling. A missing payload gives 0.
    return drag && drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
}

// Opening, refresh and inventory messages all end in Refresh, which has the grid rebuild its
// slots. In the other direction the book changes nothing itself: closing and inserting a page are
// only reported to its parent as notifications.
class CBkGridBook : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        FrameCreate(m_frameId, 0x300, 1, BkPageGridProc, nullptr, nullptr);
        const HFrame image = FrameCreate(m_frameId, 0x300, 0, CtlImgProc, nullptr, nullptr);
        BkSetImageFile(image, BK_GRID_TEXTURE, {256, 512}, {1, 0.5f});
        // The whole dialog is the drop target, not the single slot: the item decides which page it
        // belongs to, so it does not matter where it is let go.
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        BkArtLoad(2);
    }
    void Refresh() {
        const HFrame grid = FrameGetChild(m_frameId, 1);
        FrameEnable(grid, true);
        FrameSendMsg(grid, 86, nullptr, nullptr);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            // Only passes the wish on; the frame is not destroyed here.
            case FRAME_MSG_CLOSE:
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
                FrameNotify(m_frameId, BK_NOTIFY_CLOSE, nullptr, nullptr);
                return 0;
            case FRAME_MSG_DROP: {
                const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
                if (drag->type != BK_DRAG_ITEM_CODE)
                    return 0;
                const int32_t page = BkUtilFindPageOfItem(BkDraggedItem(drag));
                // Zero and negative results both mean there is no page to insert, and page 0 has
                // no slot in the grid.
                if (page > 0)
                    FrameNotify(m_frameId, BK_NOTIFY_INSERT, BkWord(uint32_t(page)), nullptr);
                return 0;
            }
            case FRAME_MSG_DRAG_OVER: {
                const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
                // Refusal is written first, so each early way out below leaves the drop refused.
                // Only an item whose page is still missing turns it into BK_DROP_ACCEPT.
                if (drag->accept)
                    *drag->accept = 0;
                if (drag->type != BK_DRAG_ITEM_CODE)
                    return 0;
                const int32_t page = BkUtilFindPageOfItem(BkDraggedItem(drag));
                if (page > 0) {
                    BkPageInfo info;
                    BkUtilGetPageInfo(uint32_t(page), &info);
                    if (!info.collected && drag->accept)
                        *drag->accept = BK_DROP_ACCEPT;
                }
                return 0;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect m = {0, 0, size->width, size->height};
                FrameMarginsParams params{};
                FramePlaceInMargins(FrameGetChild(m_frameId, 0), 0x60, &m, &params);
                // The first placement gets the rectangle by pointer and can shrink it. Setting it
                // back lets the grid lie over the picture instead of in the room left beside it.
                m = {0, 0, size->width, size->height};
                params = {};
                FramePlaceInMargins(FrameGetChild(m_frameId, 1), 0x02, &m, &params);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {256, 256};
                return 0;
            case BK_MSG_OPEN: {
                TArray<char16_t> name;
                BkUtilGetBookName(&name);
                FrameSetTitle(m_frameId, name.Ptr());
                Refresh();
                return 0;
            }
            case BK_MSG_REFRESH:
            // An inventory change rebuilds every slot as well, so slot frames and a press armed in
            // one of them do not survive it.
            case BK_MSG_INVENTORY:
                Refresh();
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Letter ----

class CBkLetterPage : public CCtlLayoutInstance {
public:
    uint32_t m_page = uint32_t(-1);
    void OnCreate(void*) { BkCreateScrollView(m_frameId, 1, BkBodyTextProc); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT: {
                const auto* p = static_cast<const FrameContentParams*>(data);
                // The paper is drawn only when the first layer is among those being built.
                if (p->layers & 1)
                    BkArtDraw(m_frameId, BK_ART_LETTER, p->frameRect, 0);
                return FrameDefProc(hdr, data, out);
            }
            case BK_PAGE_MSG_SHOW: {
                m_page = BkWordOf(data);
                const HFrame view = FrameGetChild(m_frameId, 1);
                const char16_t* text = nullptr;
                // An index past the end is not looked up. A book with a count of 1 has no page 1,
                // so text stays null and the view is hidden, just as for a page without a body
                // text.
                if (m_page < BkContextGet()->pageCount) {
                    BkPageInfo info;
                    BkUtilGetPageInfo(m_page, &info);
                    text = info.text[2];
                }
                // The text goes to the page inside the scroll view, while showing and hiding acts
                // on the view as a whole, scroll bar included.
                if (text)
                    BkSetText(CtlViewGetPage(view), text);
                FrameShow(view, text != nullptr);
                return 0;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect m = {0, 0, size->width, size->height};
                FrameMarginsInset(80, 0x10, &m);
                FrameMarginsInset(30, 0x4 | 0x8, &m);
                FrameMarginsInset(80, 0x1, &m);
                FrameMarginsParams params{};
                const HFrame view = FrameGetChild(m_frameId, 1);
                // A hidden view is left out and keeps the rectangle it had.
                if (FrameIsShown(view))
                    FramePlaceInMargins(view, 0x30, &m, &params);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t BkLetterPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkLetterPage>(hdr, data, out);
}

// The outer frame of the letter: it joins the close button (child 0) and the sheet (child 1),
// turns open and refresh messages into a request to show a page, and reports the close to its
// parent.
class CBkLetter : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        // The art is loaded before the sheet that draws BK_ART_LETTER is created.
        BkArtLoad(3);
        const HFrame close = FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, 0, BkButtonProc, nullptr, nullptr);
        FrameSetSiblingLayer(close, 0);
        const HFrame page = FrameCreate(m_frameId, 0, 1, BkLetterPageProc, nullptr, nullptr);
        FrameSetSiblingLayer(page, 1);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // Only this notification of the close button has an effect; the others from the
                // children end here and are not passed up.
                if (n->childCode == 0 && n->notifyId == FRAME_NOTIFY_EX)
                    FrameNotify(m_frameId, BK_NOTIFY_CLOSE, nullptr, nullptr);
                return 0;
            }
            case BK_MSG_OPEN:
            case BK_MSG_REFRESH:
                // Page 1 is the first with content to show, as in the grid, where page 0 is
                // skipped too. A refresh sends the same request, so a changed text is fetched
                // again.
                FrameSendMsg(FrameGetChild(m_frameId, 1), BK_PAGE_MSG_SHOW, BkWord(1), nullptr);
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                FrameSetRect(FrameGetChild(m_frameId, 1), {0, 0}, {size->width, size->height});
                FrameSetRect(FrameGetChild(m_frameId, 0), {391, 450}, {64, 36});
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {400, 500};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

// Three slots to a row, filled from the top: y grows upwards, so the first row has the largest y.
// With 64 x 64 cells and a height of 256, slot 0 goes to (0, 192) and slot 4, in row 1, to (64,
// 128).
Vec2 BkGridSlotPos(uint32_t k, Vec2 cell, float listHeight) {
    const uint32_t row = k / 3;
    return {float(k % 3) * cell.x, listHeight - float(row + 1) * cell.y};
}

// Rounds the rows up: 8 pages make 7 slots and (7 + 2) / 3 = 3 rows, so 64 x 64 cells need 192 x
// 192. A count of 0 or 1 keeps the width of three cells but has no height.
Vec2 BkGridMeasure(uint32_t pageCount, Vec2 cell) {
    const uint32_t slots = pageCount ? pageCount - 1 : 0;
    return {3 * cell.x, float((slots + 2) / 3) * cell.y};
}

// The two messages handled here are answered without reaching CBkGridBook; the rest go through
// BkInstance.
uint32_t BkGridBookProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        // The grid is a small dialog of its own above the reader: a pop-up, not a part of it.
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CREATED) {
        // The dialog frame goes on top once the book is made; its close asks the book. The class
        // chain moves, so nothing of this message is read afterwards.
        FrameSubclass(hdr.frameId, UiCtlDlgProc, BK_GRID_DLG_STYLE);
        return 0;
    }
    return BkInstance<CBkGridBook>(hdr, data, out);
}

// Unlike the grid book, the letter gets no pop-up style and no dialog frame here, so it brings its
// own close button.
uint32_t BkLetterProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkLetter>(hdr, data, out);
}
