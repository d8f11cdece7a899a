// The book context, the page queries over the item client, and the reader window that opens a
// book item as the control of its book type and turns the controls' notifications into item
// requests.
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <bit>

namespace {

// One context serves the reader window and the page queries. It exists from CBkMain::OnCreate
// until BkMainProc handles the window's destruction, so a query made outside that span fails the
// assertion in BkContextGet.
BkContext* s_bkContext = nullptr;

void BkPlayInterfaceSound(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    UiPlaySound(path, false);
}

void BkSayAtCharacter(uint32_t agent, uint32_t fileId, uint32_t flags) {
    AvCharPlaySoundAt(agent, fileId, flags);
}

// Neither pointer is ever null: both start on a default, and BkSetSoundProcs puts the default back
// when given null. Callers therefore call through them without a check.
BkSoundProc s_bkSound = BkPlayInterfaceSound;
BkSayProc s_bkSay = BkSayAtCharacter;

// A coded text from the server is shown only when it is well formed.
const char16_t* BkServerText(const char16_t* text) {
    // Null and empty are ruled out before the validator runs, and every rejected text becomes
    // nullptr, so users of a page text have a single test for "no text".
    return text && text[0] && TextValidateCoded(text) ? text : nullptr;
}

}  // namespace

void BkSetSoundProcs(BkSoundProc sound, BkSayProc say) {
    s_bkSound = sound ? sound : BkPlayInterfaceSound;
    s_bkSay = say ? say : BkSayAtCharacter;
}

void BkPlaySound(uint32_t fileId) {
    s_bkSound(fileId);
}

// ---- Context ----

void BkContextCreate() {
    // A second context would overwrite the only pointer to the first, so creation must be paired
    // with BkContextDestroy.
    if (s_bkContext)
        AssertFailed("!s_context", __FILE__, __LINE__);
    // The allocation is raw, so the assignment below sets the whole struct. Its book starts as
    // ITEM_BOOKS, one past the table, which makes BkUtilGetPageDefs report no pages until
    // BkContextFill succeeds.
    s_bkContext = static_cast<BkContext*>(MemAlloc(sizeof(BkContext), 0, __FILE__, __LINE__));
    *s_bkContext = {0, ITEM_BOOKS, 0, 0, 0, BK_BOOK_TYPE_NONE, 0, 0};
}

void BkContextDestroy() {
    MemFree(s_bkContext);
    // Clearing the pointer makes BkContextExists report false and lets the next BkContextCreate
    // pass its assertion.
    s_bkContext = nullptr;
}

BkContext* BkContextGet() {
    if (!s_bkContext)
        AssertFailed("s_context", __FILE__, __LINE__);
    return s_bkContext;
}

bool BkContextExists() {
    return s_bkContext != nullptr;
}

// Returns a pointer into the constant table, not a copy. The count is zeroed first, so each
// failure gives both nullptr and 0.
const BkPageDef* BkUtilGetPageDefs(uint32_t book, uint32_t* count) {
    *count = 0;
    if (book >= ITEM_BOOKS)
        return nullptr;
    const ConstItemBook* row = ConstItemGetBook(book);
    if (row->bookId >= ITEM_BOOKS || !row->contentBegin || row->contentEnd < row->contentBegin)
        return nullptr;
    // The row's content is read in place as definitions of four entries each, so a range of 12
    // entries gives 3 pages. The assertion keeps BkPageDef the same size as such a group; a field
    // added to it would shift every later page.
    static_assert(sizeof(BkPageDef) == 4 * sizeof(uint32_t));
    *count = uint32_t(row->contentEnd - row->contentBegin) / 4;
    return reinterpret_cast<const BkPageDef*>(row->contentBegin);
}

// Makes the item the current book. All checks come before the first write, so a false return
// leaves the context describing the book that was open before.
bool BkContextFill(uint32_t item) {
    BkContext* context = BkContextGet();
    // The server may name an item whose details it has not sent: there is no book to read yet.
    if (!ItemCliIsDetailLoaded(item)) {
        LogMsg(1, "Book: item %u has no details yet.\n", item);
        return false;
    }
    const uint32_t book = ItemCliGetBookIndex(item);
    // The server names the book; one the table does not serve (33 and up, or a row without a
    // book) opens nothing rather than stopping the program.
    if (book >= ITEM_BOOKS) {
        LogMsg(1, "Book: item %u names book %u, outside the book table.\n", item, book);
        return false;
    }
    const ConstItemBook* row = ConstItemGetBook(book);
    // The kind later indexes the table in BkGetBookProc, so refusing a kind out of range here is
    // what guarantees Open a window procedure.
    if (row->bookId >= ITEM_BOOKS || row->kind >= BK_BOOK_TYPES) {
        LogMsg(1, "Book: item %u names book %u, which has no book type.\n", item, book);
        return false;
    }
    uint32_t defs = 0;
    BkUtilGetPageDefs(book, &defs);
    context->item = item;
    context->book = book;
    context->bookFlags = row->flag;
    context->coverFile = row->fileId;
    context->coverText = row->title;
    context->bookType = row->kind;
    // The contents page is counted too: 3 definitions give a pageCount of 4, and an index is in
    // range when it is below pageCount.
    context->pageCount = defs + 1;
    // Bits past the book's pages describe pages that do not exist: they are dropped here so that
    // every page query stays within the definitions.
    const uint32_t keep = defs >= 32 ? 0xFFFFFFFFu : (1u << defs) - 1;
    // With 3 definitions keep is 7, so a mask of 0x1B is stored as 3. Books of 32 or more
    // definitions take the full mask separately, because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t mask = ItemCliGetBookPageMask(item);
    if (mask & ~keep)
        LogMsg(1, "Book: item %u's page mask 0x%x names pages past the book's %u.\n", item, mask, defs);
    context->pageMask = mask & keep;
    return true;
}

// Counts the definitions alone, so for a filled context it is one less than context->pageCount,
// which includes the contents page.
uint32_t BkUtilGetPageCount() {
    uint32_t count = 0;
    BkUtilGetPageDefs(BkContextGet()->book, &count);
    return count;
}

static const BkPageDef* BkPageDefOf(uint32_t pageIndex) {
    uint32_t count = 0;
    const BkPageDef* defs = BkUtilGetPageDefs(BkContextGet()->book, &count);
    // Pages are numbered from 1 and definitions from 0. The subtraction is unsigned, so index 0
    // wraps to the largest value and the one comparison refuses it along with indices past the
    // end.
    if (pageIndex - 1 >= count)
        AssertFailed("pageIndexConst + bookDef.pageStart < bookDef.pageTerm", __FILE__, __LINE__);
    return &defs[pageIndex - 1];
}

static uint32_t BkFindPageItem(const BkPageDef* def) {
    if (def->pageItemModel == BK_NO_PAGE_ITEM || !ItemCliHasInventory())
        return 0;
    // Starting the search from 0 gives the first item of that definition; a result of 0 means the
    // player holds none.
    return ItemCliFindNextByDef(def->pageItemModel, 0);
}

void BkUtilGetPageInfo(uint32_t pageIndex, BkPageInfo* info) {
    const BkContext* context = BkContextGet();
    *info = {};
    info->pageIndex = pageIndex;
    if (pageIndex == BK_PAGE_INDEX_TOC) {
        // pageCount is 0 until a book has been filled in, so the contents page counts as collected
        // as soon as there is a book.
        info->collected = context->pageCount != 0;
        return;
    }
    info->def = BkPageDefOf(pageIndex);
    // Page n is bit n - 1, so a mask of 4 means page 3 is collected. The test against 32 keeps the
    // shift within the mask's width; later pages read as not collected.
    info->collected = pageIndex <= 32 && ((context->pageMask >> (pageIndex - 1)) & 1);
    info->pageItem = BkFindPageItem(info->def);
    const char16_t* texts[4] = {};
    // The item is validated again because it may have gone since the context was filled. The texts
    // then stay null, while the definition and the collected state are still reported.
    if (context->item && ItemCliValidate(context->item) &&
        ItemCliGetBookPage(context->item, pageIndex - 1, texts))
        for (uint32_t i = 0; i < 4; ++i)
            info->text[i] = BkServerText(texts[i]);
}

uint32_t BkUtilGetPageItem(uint32_t pageIndex) {
    if (pageIndex == BK_PAGE_INDEX_TOC)
        return 0;
    return BkFindPageItem(BkPageDefOf(pageIndex));
}

// The result points either into buffer or at a text held by info, so both must outlive its use. A
// page not yet collected prefers text[1] and falls back to text[0], which may be null.
const char16_t* BkUtilGetPageTitle(const BkPageInfo& info, TArray<char16_t>* buffer) {
    if (info.pageIndex == BK_PAGE_INDEX_TOC)
        return TextEncodeIdToBuffer(buffer, BK_TEXT_CONTENTS_ID);
    if (!info.collected && info.text[1])
        return info.text[1];
    return info.text[0];
}

void BkUtilGetBookName(TArray<char16_t>* name) {
    name->Clear();
    const uint32_t item = BkContextGet()->item;
    if (!item || !ItemCliValidate(item)) {
        TextEncodeIdToBuffer(name, BK_TEXT_CONTENTS_ID);
        return;
    }
    TArray<char16_t> description;
    ItemCliGetNameEx(item, 0, 1, 0, name, &description);
    // An item whose name comes back empty gets the contents title, the same fallback as having no
    // valid item.
    if (!name->Count() || !(*name)[0])
        TextEncodeIdToBuffer(name, BK_TEXT_CONTENTS_ID);
}

// Gives the page number, counted from 1, that a loose item belongs to, or -1. If two pages name
// the same item model, the lower page wins.
int32_t BkUtilFindPageOfItem(uint32_t item) {
    uint32_t value = 0;
    if (!item || !ItemCliValidate(item) || !ItemCliGetItemDef(item, &value) || !value)
        return -1;
    uint32_t count = 0;
    const BkPageDef* defs = BkUtilGetPageDefs(BkContextGet()->book, &count);
    for (uint32_t i = 0; i < count; ++i)
        if (defs[i].pageItemModel == value)
            return int32_t(i + 1);
    return -1;
}

FrameProc BkGetBookProc(uint32_t bookType) {
    // The order of the entries must match the kind values in the book table: kind 1 opens the
    // model book, kind 3 the letter.
    static const FrameProc procs[BK_BOOK_TYPES] = {BkBookProc, BkModelBookProc, BkGridBookProc, BkLetterProc};
    return bookType < BK_BOOK_TYPES ? procs[bookType] : nullptr;
}

// ---- Reader window ----

namespace {

constexpr uint32_t BK_CHILD_BOOK = 0;
constexpr uint32_t BK_BOOK_STYLE = 0x200;

// Holds at most one book control, as child BK_CHILD_BOOK, and keeps no fields of its own: what is
// open lives in the shared context. Item messages come down through Open to the control, and the
// control's notifications go up through OnNotify to the item client.
class CBkMain : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        BkContextCreate();
        for (uint32_t msg : {UI_MSG_ITEM_PLACED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_BOOK_CLOSE,
                             UI_MSG_ITEM_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
        RegisterCloseKeys();
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }

    void RegisterCloseKeys() { UiCtlDlgSetCloseKeys(m_frameId, true, true); }

    HFrame Book() const { return FrameGetChild(m_frameId, BK_CHILD_BOOK); }

    void Open(uint32_t item, bool toggle, uint32_t soundFile) {
        BkContext* context = BkContextGet();
        // Asking for the book already open closes it. A refresh passes toggle as false, otherwise
        // a change to the open book would shut the window.
        if (toggle && context->item && item == context->item) {
            FrameClose(m_frameId);
            return;
        }
        // The sound plays before the item is checked, so it is heard even when no book can be
        // opened. Closing by toggle returns earlier and stays silent.
        if (soundFile)
            s_bkSay(CharCliAgentGetControlled(), soundFile, BK_SAY_FLAGS);
        if (!item || !ItemCliValidate(item) || !BkContextFill(item))
            return;
        const FrameProc proc = BkGetBookProc(context->bookType);
        const uint32_t msg = toggle ? BK_MSG_OPEN : BK_MSG_REFRESH;
        HFrame book = Book();
        // A control of the right class is kept and only told to update, which preserves its state.
        // One of another class is destroyed first, because both would use the same child code.
        if (!book || !FrameHasClass(book, proc)) {
            if (book)
                FrameDestroy(book);
            book = FrameCreate(m_frameId, BK_BOOK_STYLE, BK_CHILD_BOOK, proc, nullptr, nullptr);
            FrameRelayout(m_frameId);
        }
        FrameSendMsg(book, msg, nullptr, nullptr);
    }

    void OnNotify(const FrameNotifyData* n) {
        const BkContext* context = BkContextGet();
        // The page number travels as the pointer value itself and must not be dereferenced.
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        switch (n->notifyId) {
            case BK_NOTIFY_CLOSE:
                FrameClose(m_frameId);
                break;
            case BK_NOTIFY_REQUEST:
                if (context->item && ItemCliValidate(context->item))
                    ItemCliSend101(context->item);
                break;
            case BK_NOTIFY_TAKE_OUT:
                if (page == BK_PAGE_INDEX_TOC)
                    AssertFailed("pageIndex != PAGE_INDEX_TOC", __FILE__, __LINE__);
                if (page >= context->pageCount)
                    AssertFailed("pageIndex < context->bookDef.pageCount", __FILE__, __LINE__);
                // The item client counts pages from 0, so page 3 is sent as 2. Nothing changes in
                // the context here; the new mask is read when UI_MSG_ITEM_CHANGED brings the item
                // back through Open.
                ItemCliMoveItemToPage(context->item, page - 1, -1, uint32_t(-1));
                break;
            case BK_NOTIFY_INSERT: {
                if (page == BK_PAGE_INDEX_TOC)
                    AssertFailed("pageIndex != PAGE_INDEX_TOC", __FILE__, __LINE__);
                if (page >= context->pageCount)
                    AssertFailed("pageIndex < context->bookDef.pageCount", __FILE__, __LINE__);
                // The item sent is the first one in the inventory that matches the page; when
                // there is none, no request goes out.
                if (const uint32_t pageItem = BkUtilGetPageItem(page))
                    ItemCliSend102(context->item, pageItem, page - 1);
                break;
            }
            default:
                break;
        }
    }

    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_KEY_DOWN: {
                const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
                if (key == BK_CLOSE_KEY || key == BK_CLOSE_KEY_ACTION) {
                    FrameClose(m_frameId);
                    return 1;
                }
                break;
            }
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                if (n->childCode == BK_CHILD_BOOK) {
                    OnNotify(n);
                    return 0;
                }
                break;
            }
            case BK_MSG_OPEN: {
                const auto* open = static_cast<const BkOpen*>(data);
                if (open)
                    Open(open->item, true, open->soundFile);
                return 0;
            }
            case UI_MSG_ITEM_PLACED:
                if (const HFrame book = Book())
                    FrameSendMsg(book, BK_MSG_INVENTORY, nullptr, nullptr);
                return 0;
            case UI_MSG_ITEM_REMOVED: {
                const auto* words = static_cast<const uint32_t*>(data);
                // The removed item is in words[1]. Testing it for zero keeps a context without a
                // book, whose item is 0, from matching.
                if (words && words[1] && words[1] == BkContextGet()->item) {
                    FrameClose(m_frameId);
                    return 0;
                }
                if (const HFrame book = Book())
                    FrameSendMsg(book, BK_MSG_INVENTORY, nullptr, nullptr);
                return 0;
            }
            case UI_MSG_ITEM_BOOK_CLOSE: {
                const auto* words = static_cast<const uint32_t*>(data);
                if (words && words[0])
                    s_bkSay(CharCliAgentGetControlled(), words[0], BK_SAY_FLAGS);
                FrameClose(m_frameId);
                return 0;
            }
            case UI_MSG_ITEM_CHANGED: {
                const auto* words = static_cast<const uint32_t*>(data);
                const uint32_t item = BkContextGet()->item;
                // Open reads the page mask again and sends BK_MSG_REFRESH, with toggle off and no
                // sound.
                if (words && item && words[0] == item)
                    Open(item, false, 0);
                return 0;
            }
            case UI_MSG_PREF_FLAG_CHANGED: {
                const auto* words = static_cast<const uint32_t*>(data);
                // The close keys depend on this preference, so they are registered again when it
                // changes.
                if (words && words[0] == BK_PREF_ESCAPE_KEEPS_OPEN)
                    RegisterCloseKeys();
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace

uint32_t BkMainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_DESTROY:
            // Art and context are released before the message goes on to BkInstance, so the
            // instance must not use the context while it is being destroyed.
            if (hdr.param && *hdr.param) {
                BkArtRelease();
                BkContextDestroy();
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame book = FrameGetChild(hdr.frameId, BK_CHILD_BOOK))
                FrameSetRect(book, {0, 0}, {size->width, size->height});
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<FrameMeasureMsg*>(data);
            // The window takes the size its book asks for; with no book open the message falls
            // through to the default handling.
            if (const HFrame book = FrameGetChild(hdr.frameId, BK_CHILD_BOOK)) {
                *measure->result = FrameMeasure(book, {measure->width, measure->height});
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return BkInstance<CBkMain>(hdr, data, out);
}
