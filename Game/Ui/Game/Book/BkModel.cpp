// The model book: the book as a 3-D model beside a sliding paper panel that holds either the page
// list (the pages a dropped loose page can be, with its picture in a slot) or one collected page.
// Every insertion or removal plays the model's animation and closes the panel, which reopens once
// the server's page mask agrees with what it is to show.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Text/Text.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

// Moves the panel along its spring and returns true on the one step that reopens it. A closing
// panel reopens only when it has shrunk below 0.1 and currentPage equals mask, that is, when the
// page the book expects and the server's mask agree. After a removal currentPage is false at once,
// but mask stays true until the server answers, so the panel waits shut.
bool BkPanelStep(BkPanel* panel, float seconds, bool currentPage, bool mask) {
    BkSpringStep(&panel->position, &panel->velocity, panel->target, seconds, panel->timeConstant, false);
    if (panel->open || panel->position >= 0.1f || currentPage != mask)
        return false;
    panel->target = 1;
    // The opening starts from exactly 0.1, wherever below that the spring had carried the panel.
    panel->position = 0.1f;
    panel->open = 1;
    return true;
}

namespace {

constexpr TextId BK_TEXT_CHOOSE = 72194;
constexpr TextId BK_TEXT_DROPPED = 77603;
// All ones rather than 0, because CBkCipherPage::Show treats 0 as "list every page" and this value
// as "list none".
constexpr uint32_t BK_NO_ITEM = uint32_t(-1);

enum : uint32_t {
    BK_MODEL_CLOSE = 0,
    BK_MODEL_VIEW = 1,
    BK_MODEL_LIST = 2,
    BK_MODEL_DETAIL = 3,
    BK_MODEL_SIDE = 4,
};
// The page list's own notifications to the model book.
enum : uint32_t {
    // These must stay apart from 7 and 8, which CBkModelBook::OnNotify handles from the same child
    // as a choice of page.
    BK_LIST_ASK_DROPPED = 10,
    BK_LIST_DROPPED_TAKEN = 11,
};

HFrame BkModelText(HFrame parent, uint32_t style, uint32_t code, FrameProc proc, TextId text) {
    const HFrame frame = FrameCreate(parent, style, code, proc, nullptr, nullptr);
    if (text) {
        TArray<char16_t> coded;
        BkSetText(frame, TextEncodeIdToBuffer(&coded, text));
    }
    return frame;
}

// ---- Cipher slot: the dropped page's picture, dragged back out ----

class CBkCipherSlot : public CCtlLayoutInstance {
public:
    // Where the button went down; the drag test in the mouse move handler measures from here.
    Vec2 m_press = {0, 0};
    bool m_pressed = false;
    // A member rather than a local because FrameDragStart is handed its address as the drag's
    // payload.
    uint32_t m_dragItem = 0;
    void OnCreate(void*) {
        const HFrame picture = FrameCreate(m_frameId, 0x100, 0, BkPageImageProc, nullptr, nullptr);
        // The picture's mouse flags are cleared because the slot itself handles the press, the
        // move and the drag.
        FrameSetMouseFlags(picture, 0, 0xFFFFFFFF);
    }
    // The slot keeps no copy of the dropped item. The question goes up to the page list, which
    // asks the model book, and the answer comes back through the out pointer; with no answer it
    // stays BK_NO_ITEM.
    uint32_t AskDropped() {
        uint32_t dropped = BK_NO_ITEM;
        FrameNotify(m_frameId, FRAME_NOTIFY_EX + 1, nullptr, &dropped);
        return dropped;
    }
    void Show(uint32_t page) {
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        const HFrame picture = FrameGetChild(m_frameId, 0);
        // The contents page has no definition and a page may have no picture file; in both cases
        // the picture is hidden instead of keeping the last one.
        if (!info.def || !info.def->fileId) {
            FrameShow(picture, false);
            return;
        }
        // A page that is neither collected nor lying in the slot is drawn at half opacity, as a
        // hint of what belongs there.
        const bool dim = !info.collected && AskDropped() == BK_NO_ITEM;
        const BkPicture set{(info.def->flags & BK_PAGE_FLAG_COMPOSITE) ? 0u : 1u, info.def->fileId, 0,
                            dim ? 1u : 0u};
        FrameSendMsg(picture, BK_PICTURE_MSG_SET, const_cast<BkPicture*>(&set), nullptr);
        FrameSetOpacity(picture, dim ? 0.5f : 1.0f);
        FrameShow(picture, true);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT: {
                const auto* p = static_cast<const FrameContentParams*>(data);
                if (p->layers & 1)
                    BkArtDraw(m_frameId, BK_ART_CIPHER_SLOT, p->frameRect, 0);
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MOUSE_DOWN: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                // The press is armed only when there is an item to drag, so an empty slot cannot
                // start one.
                if (m->button == 0 && AskDropped() != BK_NO_ITEM) {
                    m_press = {m->x, m->y};
                    m_pressed = true;
                }
                break;
            }
            case FRAME_MSG_MOUSE_MOVE: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                // A small movement leaves the press armed. Once it counts as a drag the flag is
                // cleared, so one press starts at most one drag.
                if (!m_pressed || !BkPressBecameDrag(m_press, *m))
                    break;
                m_pressed = false;
                // Asked again because the item may have left the inventory since the press, in
                // which case CBkModelBook has already forgotten it.
                const uint32_t item = AskDropped();
                if (item == BK_NO_ITEM)
                    break;
                GmCtlItemImageCreateParam image{10, 0, item, 0};
                // The offset of 19.5 by 24 is half of the 39 by 48 image, which puts its centre at
                // the cursor.
                FrameBeginDragFrame(0, GmCtlItemImageProc, &image, 39, 48, 19.5f, 24);
                m_dragItem = item;
                FrameDragStart(m_frameId, 0, 1, BK_DRAG_ITEM_CODE, &m_dragItem, sizeof m_dragItem);
                break;
            }
            case FRAME_MSG_MOUSE_UP:
                m_pressed = false;
                break;
            case FRAME_MSG_DRAG_MOVE: {
                const auto* drag = static_cast<const FrameDragSourceMsg*>(data);
                if (drag->type != BK_DRAG_ITEM_CODE)
                    break;
                BkDragCursor(m_frameId, drag->accept != 0);
                return 0;
            }
            case FRAME_MSG_DRAG_END: {
                const auto* drag = static_cast<const FrameDragSourceMsg*>(data);
                // Only an accepted drop reports the page as taken; a cancelled drag leaves it in
                // the slot. The drag image and the cursor are cleared either way.
                if (drag && drag->accept)
                    FrameNotify(m_frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
                FrameEndDragFrame();
                FrameClearCursor(m_frameId);
                return 0;
            }
            // The message's data word is the page number, sent by CBkCipherPage::Show when it has
            // rebuilt the list.
            case 86:
                Show(BkWordOf(data));
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                // Centres a 52 by 64 picture: in the measured size of 64 by 64 it lands at 6, 0.
                FrameSetRect(FrameGetChild(m_frameId, 0), {(size->width - 52) / 2, (size->height - 64) / 2},
                             {52, 64});
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {64, 64};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t BkCipherSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkCipherSlot>(hdr, data, out);
}

// ---- Page list ----

enum : uint32_t {
    BK_CIPHER_TEXT = 0,
    BK_CIPHER_SEPARATOR = 1,
    BK_CIPHER_SLOT = 2,
    BK_CIPHER_LIST = 3,
    BK_CIPHER_TITLE = 4,
    BK_CIPHER_DROPPED = 5,
};

// Lists the pages that the dropped item could be and shows the last of them in the slot. It owns
// no state about the item: it asks the model book for it on each rebuild, and it passes choices
// made in the list and drags out of the slot upward as notifications.
class CBkCipherPage : public CCtlLayoutInstance {
public:
    uint32_t m_side = 2;
    void OnCreate(void*) {
        BkModelText(m_frameId, 0x100, BK_CIPHER_TITLE, BkCaptionTextProc, 71972);
        FrameCreate(m_frameId, 0x1100, BK_CIPHER_SEPARATOR, UiCtlDividerProc, nullptr, nullptr);
        BkModelText(m_frameId, 0x100, BK_CIPHER_DROPPED, BkBodyTextProc, BK_TEXT_DROPPED);
        BkModelText(m_frameId, 0, BK_CIPHER_TEXT, BkBodyTextProc, BK_TEXT_CHOOSE);
        FrameCreate(m_frameId, 0x100, BK_CIPHER_SLOT, BkCipherSlotProc, nullptr, nullptr);
        BkCreateScrollView(m_frameId, BK_CIPHER_LIST, CtlFrameListProc);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t AskDropped() {
        // Starts at 0, not BK_NO_ITEM, so a parent that does not answer gets the unfiltered list.
        uint32_t dropped = 0;
        FrameNotify(m_frameId, BK_LIST_ASK_DROPPED, nullptr, &dropped);
        return dropped;
    }
    void Show(const BkTocRange& range) {
        m_side = range.side;
        const HFrame list = CtlViewGetPage(Child(BK_CIPHER_LIST));
        // The list is rebuilt from nothing each time; entries left over would appear twice.
        FrameDestroyChildren(list);
        const uint32_t dropped = AskDropped();
        if (range.min >= range.max)
            AssertFailed("tocDef.pageRange.min < tocDef.pageRange.max", __FILE__, __LINE__);
        const uint32_t count = BkContextGet()->pageCount;
        uint32_t last = range.min;
        bool any = false;
        // range.max is inclusive, and pageCount caps the end. For the range 1 to 9, a pageCount of
        // 6 lists up to page 5 and a pageCount of 12 up to page 9.
        const uint32_t end = std::min(range.max + 1, count);
        for (uint32_t a = std::min(range.min, count); a < end; ++a) {
            // There are three cases: 0 lists every page in the range, BK_NO_ITEM lists none, and
            // an actual item lists the pages whose item model it matches.
            bool listed = dropped == 0;
            if (!listed && dropped != BK_NO_ITEM) {
                BkPageInfo info;
                BkUtilGetPageInfo(a, &info);
                const uint32_t model = info.def ? info.def->pageItemModel : BK_NO_PAGE_ITEM;
                // Several items can share one definition, so the search walks through all of them;
                // the dropped item need not be the first found.
                for (uint32_t item = model == BK_NO_PAGE_ITEM ? 0 : ItemCliFindNextByDef(model, 0); item;
                     item = ItemCliFindNextByDef(model, item))
                    if (item == dropped) {
                        listed = true;
                        break;
                    }
            }
            if (!listed)
                continue;
            // The page number is also the entry's code, which is how the notify handler below
            // turns an entry back into a page.
            const HFrame entry = CtlFrameListAddItem(list, 0, a, BkTocEntryProc, nullptr);
            FrameSendMsg(entry, 86, BkWord(a), nullptr);
            last = a;
            any = true;
        }
        (void)any;
        // The slot shows the last page listed, or range.min when none was: pages 2 and 5 listed
        // show 5, an empty list shows page 1.
        FrameSendMsg(Child(BK_CIPHER_SLOT), 86, BkWord(last), nullptr);
        if (dropped == BK_NO_ITEM) {
            TArray<char16_t> coded;
            BkSetText(Child(BK_CIPHER_TEXT), TextEncodeIdToBuffer(&coded, BK_TEXT_CHOOSE));
        } else {
            BkPageInfo info;
            BkUtilGetPageInfo(last, &info);
            BkSetText(Child(BK_CIPHER_TEXT), info.text[3]);
        }
        FrameShow(Child(BK_CIPHER_DROPPED), dropped != BK_NO_ITEM);
        // OnMessage has no case for this message, so it passes through FrameDefProc to the base
        // procedure set in BkOnPageBase.
        FrameSendMsg(m_frameId, BK_PAGE_MSG_SIDE, BkWord(range.side), nullptr);
        TArray<char16_t> name;
        BkUtilGetBookName(&name);
        BkSetText(Child(BK_CIPHER_TITLE), name.Ptr());
        // The texts and the visible children have changed, so the layout is worked out again last.
        FrameRelayout(m_frameId);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case BK_PAGE_MSG_SHOW:
                if (data)
                    Show(*static_cast<const BkTocRange*>(data));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                if (n->childCode == BK_CIPHER_SLOT) {
                    // The slot sends two notifications: FRAME_NOTIFY_EX + 1 asks which item is
                    // dropped and needs an answer in n->out, while FRAME_NOTIFY_EX says the item
                    // was dragged away.
                    if (n->notifyId == FRAME_NOTIFY_EX + 1 && n->out)
                        *static_cast<uint32_t*>(n->out) = AskDropped();
                    else if (n->notifyId == FRAME_NOTIFY_EX)
                        FrameNotify(m_frameId, BK_LIST_DROPPED_TAKEN, nullptr, nullptr);
                    return 0;
                }
                if (n->childCode == BK_CIPHER_LIST && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data) {
                    const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
                    // The id is passed on unchanged with the page number as the data word;
                    // CBkModelBook::OnNotify takes it as a request to insert that page.
                    if (item->notifyId == FRAME_NOTIFY_EX || item->notifyId == FRAME_NOTIFY_EX + 1)
                        FrameNotify(m_frameId, item->notifyId, BkWord(item->childCode), nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                // m is the room still free and is handed from call to call, so the order of the
                // calls is the order of the layout. The list comes last and gets what remains.
                Rect m = {0, 0, size->width, size->height};
                const float font = FrameGetFontHeight(m_frameId);
                BkPlace(Child(BK_CIPHER_TITLE), 0x130, &m);
                BkPlace(Child(BK_CIPHER_SEPARATOR), 0x130, &m);
                FrameMarginsInset(font / 2, 0x10, &m);
                BkPlace(Child(BK_CIPHER_SLOT), 0x112, &m);
                FrameMarginsInset(font / 2, 0x10, &m);
                FrameMarginsInset(32, 0x1, &m);
                FrameMarginsInset(20, 0x4, &m);
                FrameMarginsInset(10, 0x8, &m);
                BkPlace(Child(BK_CIPHER_TEXT), 0x130, &m);
                FrameMarginsInset(font / 2, 0x10, &m);
                BkPlace(Child(BK_CIPHER_DROPPED), 0x114, &m);
                FrameMarginsInset(font / 2, 0x10, &m);
                BkPlace(Child(BK_CIPHER_LIST), 0x30, &m);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// ---- Page detail ----

enum : uint32_t {
    BK_DETAIL_BUTTON = 0,
    BK_DETAIL_SEPARATOR = 1,
    BK_DETAIL_VIEW = 2,
    BK_DETAIL_HEADING = 4,
};

// Shows one collected page: heading, scrolling text and the button that takes the page out. It
// does not remember the page; the button sends a bare notification and the model book supplies the
// number.
class CBkCipherDetail : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        BkCreateScrollView(m_frameId, BK_DETAIL_VIEW, BkBodyTextProc);
        FrameCreate(m_frameId, 0x100, BK_DETAIL_HEADING, BkHeadingTextProc, nullptr, nullptr);
        FrameCreate(m_frameId, 0x1100, BK_DETAIL_SEPARATOR, UiCtlDividerProc, nullptr, nullptr);
        const HFrame button =
            FrameCreate(m_frameId, 0x40100, BK_DETAIL_BUTTON, UiCtlBtnProc, nullptr, nullptr);
        TArray<char16_t> coded;
        CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, BK_TEXT_TAKE_OUT_ID));
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATED:
                // The side is fixed for this page, so it is set once at creation, whereas the page
                // list sends it on every rebuild.
                FrameSendMsg(m_frameId, BK_PAGE_MSG_SIDE, BkWord(1), nullptr);
                break;
            case BK_PAGE_MSG_SHOW: {
                BkPageInfo info;
                BkUtilGetPageInfo(BkWordOf(data), &info);
                const HFrame view = Child(BK_DETAIL_VIEW);
                if (info.text[2])
                    BkSetText(CtlViewGetPage(view), info.text[2]);
                // Without a text the view is hidden, so the text of the page shown before stays
                // out of sight.
                FrameShow(view, info.text[2] != nullptr);
                // The title may point into this buffer, so it has to live until BkSetText has run.
                TArray<char16_t> title;
                BkSetText(Child(BK_DETAIL_HEADING), BkUtilGetPageTitle(info, &title));
                FrameRelayout(m_frameId);
                return 0;
            }
            case 89:
                // The model book sends 0 while the panel closes and 1 when it reopens, so a second
                // removal cannot be asked for while the first is pending.
                FrameEnable(Child(BK_DETAIL_BUTTON), BkWordOf(data) != 0);
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                if (n->childCode == BK_DETAIL_BUTTON && n->notifyId == FRAME_NOTIFY_EX) {
                    FrameNotify(m_frameId, 10, nullptr, nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect m = {0, 0, size->width, size->height};
                BkPlace(Child(BK_DETAIL_HEADING), 0x130, &m);
                BkPlace(Child(BK_DETAIL_SEPARATOR), 0x130, &m);
                FrameMarginsInset(FrameGetFontHeight(m_frameId), 0x10, &m);
                BkPlace(Child(BK_DETAIL_BUTTON), 0x103, &m);
                BkPlace(Child(BK_DETAIL_VIEW), 0x30, &m);
                return FrameDefProc(hdr, data, out);
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

// Runs T on top of BkPageBaseProc. The class creation message is answered before BkInstance,
// because it sets up the window class and not an instance; what T leaves to FrameDefProc then
// reaches the base.
template <class T>
uint32_t BkOnPageBase(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = BkPageBaseProc;
        return 0;
    }
    return BkInstance<T>(hdr, data, out);
}

uint32_t BkCipherPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkOnPageBase<CBkCipherPage>(hdr, data, out);
}
uint32_t BkCipherDetailProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkOnPageBase<CBkCipherDetail>(hdr, data, out);
}

// ---- Model book ----

const BkTocRange BK_CIPHER_RANGE = {1, 9, 1};

// Ties three things together: the page the book is expected to hold, the loose item lying in the
// slot, and the sliding panel. A change closes the panel and sends the request at once, then
// Update holds the panel shut until the mask in the context agrees.
class CBkModelBook : public CCtlLayoutInstance {
public:
    BkPanel m_panel;
    // The loose item in the slot. This is local to the window: dropping it here sends no request,
    // and the item stays in the inventory until a page is chosen.
    uint32_t m_dropped = BK_NO_ITEM;
    // The page the book should hold once the server has answered, or 0 for none. It is set ahead
    // of the mask, and the gap between the two is what Update waits out.
    uint32_t m_page = 0;
    // Starts at the measured size so that Place has usable numbers before the first
    // FRAME_MSG_SIZE.
    Vec2 m_size = {512, 490};

    void OnCreate(void*) {
        // The art has to be loaded before BkArtIsLoaded is asked below; BkMainProc releases it
        // when the reader closes.
        BkArtLoad(1);
        const HFrame view = FrameCreate(m_frameId, 0x140, BK_MODEL_VIEW, Ctl3dModelProc, nullptr, nullptr);
        // The children overlap, so each gets a fixed layer: the pages 0, the side 1, the close
        // button 2 and the model 3.
        FrameSetSiblingLayer(view, 3);
        Ctl3dModelSetEye(view, {0, 39.5f, 0});
        const uint8_t white[3] = {255, 255, 255};
        Ctl3dModelSetLight(view, {1, -1, -1}, white, 0.75f, white, 0.1f);
        char16_t path[3];
        MakeArchiveFilePath(BK_MODEL_FILE, path);
        Ctl3dModelSetModel(view, path);
        const HFrame side = FrameCreate(m_frameId, 0, BK_MODEL_SIDE, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(side, 1);
        if (BkArtIsLoaded(BK_ART_SIDE_MODEL)) {
            const HGrMaterial material = BkArtGetMaterial(BK_ART_SIDE_MODEL);
            const Vec2 dims = BkArtGetDims(BK_ART_SIDE_MODEL);
            // The 128 by 450 area is passed as a fraction of the art's size, so art 256 wide gives
            // 0.5.
            CtlImgSetImage(side, material, dims, {128 / dims.x, 450 / dims.y}, {0, 0});
            // BkArtGetMaterial hands over a reference that belongs to this function, and it is
            // given back here once the control has been set.
            HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
        }
        const HFrame close =
            FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, BK_MODEL_CLOSE, BkButtonProc, nullptr, nullptr);
        FrameSetSiblingLayer(close, 2);
        const struct {
            uint32_t code;
            FrameProc proc;
        } hosts[] = {{BK_MODEL_LIST, BkCipherPageProc}, {BK_MODEL_DETAIL, BkCipherDetailProc}};
        for (const auto& [code, proc] : hosts) {
            // Both hosts start hidden; BK_MSG_OPEN decides which one is seen. Later messages and
            // notifications go through the hosts' child codes, not to the pages inside them.
            const HFrame host =
                FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, code, BkPageHostProc, nullptr, nullptr);
            FrameSetSiblingLayer(host, 0);
            BkPageHostSet set{0, proc, nullptr};
            FrameSendMsg(host, BK_PAGE_HOST_MSG_SET, &set, nullptr);
        }
        // The update message drives the panel's spring; without this registration it would neither
        // close nor reopen.
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        FrameRegisterMsg(m_frameId, UI_MSG_ITEM_REMOVED);
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_DROP, 0);
        FrameFadeOpacity(m_frameId, 0, 1, 0.5f, FRAME_FADE_FROM_SOURCE);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    uint32_t Mask() const { return BkContextGet()->pageMask; }
    void ShowList() {
        FrameSendMsg(Child(BK_MODEL_LIST), BK_PAGE_MSG_SHOW, const_cast<BkTocRange*>(&BK_CIPHER_RANGE),
                     nullptr);
    }
    void ShowDetail(uint32_t page) {
        if (page)
            FrameSendMsg(Child(BK_MODEL_DETAIL), BK_PAGE_MSG_SHOW, BkWord(page), nullptr);
        else
            ShowList();
    }
    // Shows the expected page again if the book holds one. Otherwise m_page is cleared as well, so
    // that with an empty mask the two agree and Update can reopen the panel on the list.
    void Refresh() {
        if (Mask() && m_page) {
            FrameSendMsg(Child(BK_MODEL_DETAIL), BK_PAGE_MSG_SHOW, BkWord(m_page), nullptr);
            return;
        }
        m_page = 0;
        ShowList();
    }
    // Starts every change: plays the model's sequence, lets the panel close and disables both
    // pages, so nothing more can be chosen until Update enables them again.
    void Restart() {
        const Ctl3dModelSequence sequence{BK_MODEL_SEQUENCE_FLAGS, BK_MODEL_SEQUENCE};
        FrameSendMsg(Child(BK_MODEL_VIEW), CTL3D_MSG_PLAY_SEQUENCE,
                     const_cast<Ctl3dModelSequence*>(&sequence), nullptr);
        // Only the target changes; the position follows through the spring in later updates.
        m_panel.target = 0;
        m_panel.open = 0;
        FrameSendMsg(Child(BK_MODEL_DETAIL), 89, BkWord(0), nullptr);
        FrameEnable(Child(BK_MODEL_LIST), false);
    }
    // Gives the page a dragged item belongs to. The result is 0 for another kind of drag, for the
    // item already in the slot and for an item no page names, so callers can use it as a plain yes
    // or no.
    uint32_t DroppedPage(const FrameDragTargetMsg* drag) const {
        const uint32_t item = drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
        if (drag->type != BK_DRAG_ITEM_CODE || item == m_dropped)
            return 0;
        const int32_t page = BkUtilFindPageOfItem(item);
        return page > 0 ? uint32_t(page) : 0;
    }
    void Update(float seconds) {
        // Only having a page is compared, not which one. After page 3 is inserted m_page is 3
        // while the mask is still 0, and the panel stays shut until the mask becomes nonzero.
        if (BkPanelStep(&m_panel, seconds, m_page != 0, Mask() != 0)) {
            // The pages are swapped here, while the panel is nearly closed, so the change of
            // content is not seen.
            FrameShow(Child(BK_MODEL_LIST), Mask() == 0);
            FrameShow(Child(BK_MODEL_DETAIL), Mask() != 0);
            FrameSendMsg(Child(BK_MODEL_DETAIL), 89, BkWord(1), nullptr);
            FrameEnable(Child(BK_MODEL_LIST), true);
        }
        Place();
    }
    void Place() {
        // The opening has two stages. Up to a position of 0.75 the paper widens; from there to 1
        // the side piece grows. For W = 512, p = 0.375 gives a = 0.5 and paper 192 wide with no
        // side, and p = 0.875 gives full paper and t = 0.5, a side 64 wide.
        const float W = m_size.x, H = m_size.y, p = m_panel.position;
        const float t = std::max(0.0f, (p - 0.75f) * 4);
        const HFrame side = Child(BK_MODEL_SIDE);
        const float sideWidth = t * W / 4;
        FrameSetRect(side, {W / 4, 20}, {sideWidth, H - 40});
        FrameShow(side, t >= 0.1f);
        FrameSetChildOffset(side, {-W / 4 * (1 - p), 0});
        const float a = p > 0.75f ? 1 : p * 1.3333334f;
        const HFrame panel =
            FrameIsShown(Child(BK_MODEL_LIST)) ? Child(BK_MODEL_LIST) : Child(BK_MODEL_DETAIL);
        const float x = W / 4 + sideWidth - 0.5f;
        FrameSetRect(panel, {x, 20}, {0.75f * W * a, H - 40});
        // The contents move left by the width still hidden, 192 at a = 0.5, so the paper seems to
        // slide out rather than stretch.
        FrameSetChildOffset(panel, {-(1 - a) * 0.75f * W, 0});
        // The button follows the paper's right edge, which is why it is placed again on each
        // update.
        FrameSetPos(Child(BK_MODEL_CLOSE), {x + 0.75f * W * a - 139, 400});
    }
    void OnNotify(const FrameNotifyData* n) {
        const uint32_t value = BkWordOf(n->data);
        switch (n->childCode) {
            case BK_MODEL_CLOSE:
                if (n->notifyId == FRAME_NOTIFY_EX)
                    FrameNotify(m_frameId, BK_NOTIFY_CLOSE, nullptr, nullptr);
                return;
            case BK_MODEL_LIST:
                // A page was chosen in the list. The parent receives only the page number and
                // looks up the inventory item itself. m_dropped is kept until the item's removal
                // is announced, so the slot does not empty before the item has really gone.
                if (n->notifyId == 7 || n->notifyId == 8) {
                    Restart();
                    FrameNotify(m_frameId, BK_NOTIFY_INSERT, BkWord(value), nullptr);
                    m_page = value;
                    ShowDetail(value);
                } else if (n->notifyId == BK_LIST_ASK_DROPPED && n->out) {
                    *static_cast<uint32_t*>(n->out) = m_dropped;
                } else if (n->notifyId == BK_LIST_DROPPED_TAKEN) {
                    m_dropped = BK_NO_ITEM;
                }
                return;
            case BK_MODEL_DETAIL:
                if (n->notifyId == 10) {
                    Restart();
                    // The request needs the old number, so it goes out before m_page is cleared.
                    // With no page nothing is sent, since the reader asserts on page 0.
                    if (m_page)
                        FrameNotify(m_frameId, BK_NOTIFY_TAKE_OUT, BkWord(m_page), nullptr);
                    m_dropped = BK_NO_ITEM;
                    m_page = 0;
                    ShowList();
                }
                return;
            default:
                return;
        }
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_DROP: {
                const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
                // A nonzero page implies a payload, because a missing one is looked up as item 0
                // and finds no page; the read below relies on that.
                if (DroppedPage(drag)) {
                    m_dropped = *static_cast<const uint32_t*>(drag->data);
                    ShowList();
                }
                return 0;
            }
            case FRAME_MSG_DRAG_OVER: {
                const auto* drag = static_cast<const FrameDragTargetMsg*>(data);
                if (!drag->accept)
                    return 0;
                *drag->accept = 0;
                // A loose page is accepted only while the book is empty, so the page inside must
                // be taken out first.
                const uint32_t page = Mask() == 0 ? DroppedPage(drag) : 0;
                if (page) {
                    BkPageInfo info;
                    BkUtilGetPageInfo(page, &info);
                    if (!info.collected)
                        *drag->accept = BK_DROP_ACCEPT;
                }
                return 0;
            }
            case FRAME_MSG_NOTIFY:
                OnNotify(static_cast<const FrameNotifyData*>(data));
                return 0;
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                m_size = {size->width, size->height};
                Rect m = {0, 0, size->width, size->height};
                // The model gets exactly half of the width, 256 of the usual 512.
                FrameMarginsParams params{
                    FrameMarginsParams::INPUT_WIDTH_EXACT, size->width / 2, 0, 0, 0, 0, 0};
                FramePlaceInMargins(Child(BK_MODEL_VIEW), 0xC4, &m, &params);
                FrameSetPos(Child(BK_MODEL_SIDE), {size->width / 4, 20});
                // Place works from m_size, so it has to follow the assignment above.
                Place();
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {512, 490};
                return 0;
            case FRAME_MSG_UPDATE:
                if (data)
                    Update(static_cast<const FrameUpdateMsg*>(data)->smoothed);
                return 0;
            case BK_MSG_OPEN:
                // Opens on the highest collected page: a mask of 4 has its top bit at position 2,
                // which is page 3. With an empty mask Refresh resets m_page and shows the list.
                if (Mask())
                    m_page = MathHighBitPos(Mask()) + 1;
                Refresh();
                // On opening, the right page is made visible at once, with no closing animation to
                // wait for.
                FrameShow(Child(BK_MODEL_DETAIL), Mask() != 0);
                FrameShow(Child(BK_MODEL_LIST), Mask() == 0);
                Place();
                return 0;
            // Only the contents are updated. Which page is visible is left to Update, so a reply
            // that arrives while the panel is closing does not swap the pages in view.
            case BK_MSG_REFRESH:
                Refresh();
                return 0;
            case BK_MSG_INVENTORY:
                ShowList();
                return 0;
            case UI_MSG_ITEM_REMOVED: {
                const auto* words = static_cast<const uint32_t*>(data);
                // The removed item is in words[1]. Forgetting it here empties the slot, whether
                // the item went into the book or left the inventory another way.
                if (words && words[1] == m_dropped) {
                    m_dropped = BK_NO_ITEM;
                    ShowList();
                }
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

uint32_t BkModelBookProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkModelBook>(hdr, data, out);
}
