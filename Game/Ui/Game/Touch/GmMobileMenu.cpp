// The touch layout's button strip (a main button that unfolds a row of image buttons) with the
// engine button's two looks, and the mobile menu: a tabbed window whose pages are the game's
// windows, one at a time.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Touch/GmMobile.h"

namespace {

// ---- Button looks ----

constexpr uint32_t BTN_MSG_METRICS = 96;
// Used by both button looks; only the outset look also changes the margins.
constexpr uint32_t BTN_FIT_CONTAIN = 3;
constexpr float BTN_OUTSET = -8.0f;

// Shared body of the two button procs. It derives from the engine button at class creation, then
// answers only what differs, and whatever it leaves alone reaches the engine button through
// FrameDefProc. The metrics message is answered here with 1 and is not passed on, even when no
// record was given to fill.
uint32_t ButtonLook(const FrameMsgHdr& hdr, void* data, void* out, bool outset) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case BTN_MSG_METRICS:
            if (auto* metrics = static_cast<CtlBtnMetrics*>(out)) {
                metrics->fitMode = BTN_FIT_CONTAIN;
                if (outset)
                    for (float& margin : metrics->margins)
                        margin = BTN_OUTSET;
            }
            return 1;
        // Returning 0 without calling the base is what keeps the engine button's own content away.
        // An add that does carry data still goes to the base.
        case FRAME_MSG_ADD:
            // The bare image: no content of the engine button's own.
            if (!data)
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Button strip ----

struct Strip {
    // State of one strip. Child 0 is the main button and child i + 1 is the item whose value is
    // values[i], so the order of values and the child codes must stay in step.
    HFrame frameId = 0;
    // Heap block owned by the strip. It grows in StripAppend and is freed in the strip's destroy
    // case, since freeing the object alone would not release it.
    uint32_t* values = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool expanded = false;
};
constexpr uint32_t STRIP_GROWTH = 64;
constexpr uint32_t STRIP_CHILD_MAIN = 0;

// Count and capacity both start at 0, so the first append already allocates, from a null block.
// Growth is by a fixed 64 entries, so the 65th value moves the block and earlier pointers into it
// go stale.
void StripAppend(Strip* strip, uint32_t value) {
    if (strip->count == strip->capacity) {
        strip->capacity += STRIP_GROWTH;
        strip->values = static_cast<uint32_t*>(
            MemRealloc(strip->values, strip->capacity * sizeof(uint32_t), 0, __FILE__, __LINE__));
    }
    strip->values[strip->count++] = value;
}

// Builds the main button and one hidden button per item. Without a create record the strip stays
// childless, which is why the other methods check what FrameGetChild returns.
void StripOnCreate(const FrameMsgHdr& hdr, void* data) {
    Strip* strip = GmCtlObjNew<Strip>(hdr, "!*hdr.param");
    strip->frameId = hdr.frameId;
    // The create message's data points to a word that holds the caller's parameter, hence the
    // extra dereference.
    const void* param = data ? *static_cast<void**>(data) : nullptr;
    if (!param)
        return;
    const auto& create = *static_cast<const GmMobileStripCreate*>(param);
    const HFrame main =
        FrameCreate(hdr.frameId, 0, STRIP_CHILD_MAIN, GmMobileButtonPlainProc, nullptr, nullptr);
    CtlBtnSetImage(main, create.imageList, create.image);
    for (uint32_t i = 0; i < create.count; ++i) {
        const GmMobileStripItem& item = create.items[i];
        if (!item.imageList)
            AssertFailed("button.imageList", __FILE__, __LINE__);
        // Only the value is kept from the item. The caller's array is read during creation and not
        // afterwards.
        StripAppend(strip, item.value);
        const HFrame button = FrameCreate(hdr.frameId, 0, i + 1, GmMobileButtonPlainProc, nullptr, nullptr);
        CtlBtnSetImage(button, item.imageList, item.image);
        // Items start hidden to match expanded being false. StripToggle flips both together.
        FrameShow(button, false);
    }
}

// Reached from a click on the main button and from the toggle message, so both keep the flag, the
// shown items and the gamepad state in agreement.
void StripToggle(Strip* strip) {
    strip->expanded = !strip->expanded;
    for (uint32_t i = 0; i < strip->count; ++i)
        if (const HFrame button = FrameGetChild(strip->frameId, i + 1))
            FrameShow(button, strip->expanded);
    // The measured width depends on expanded, so the strip is invalidated after the flag has
    // changed.
    FrameInvalidate(strip->frameId);
    if (strip->expanded)
        FrameGamepadActivate(strip->frameId);
    else
        FrameGamepadDeactivate(strip->frameId);
}

// Returns true when the click was used up; any other notification goes on to the base proc. A main
// button click folds or unfolds and is not reported to the parent.
bool StripOnNotify(Strip* strip, const FrameNotifyData& notify) {
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return false;
    if (notify.childCode == STRIP_CHILD_MAIN) {
        StripToggle(strip);
        return true;
    }
    // Code 0 was handled above, so this leaves 1 to count and keeps the index below in range.
    if (notify.childCode > strip->count)
        return false;
    // The value travels in the data word itself, not behind a pointer. With values 40, 41 and 42,
    // a click on child 2 reads values[1] and the parent gets 41.
    FrameNotify(strip->frameId, GM_MOBILE_STRIP_NOTIFY_ITEM,
                reinterpret_cast<void*>(uintptr_t(strip->values[notify.childCode - 1])), nullptr);
    return true;
}

// The main button is a square of the strip's height, and the smaller items follow it, centred
// vertically. At height 50 with items of 45, the second item starts at x = 50 + 45 = 95 and y =
// 2.5. Hidden items are placed too, so they have their rectangles before they are unfolded.
void StripLayout(const Strip* strip, float h) {
    if (const HFrame main = FrameGetChild(strip->frameId, STRIP_CHILD_MAIN))
        FrameSetRect(main, {0, 0}, {h, h});
    const float s = GM_MOBILE_STRIP_ITEM_SCALE * h;
    for (uint32_t i = 0; i < strip->count; ++i)
        if (const HFrame button = FrameGetChild(strip->frameId, i + 1))
            FrameSetRect(button, {h + float(i) * s, (h - s) / 2}, {s, s});
}

// Unfolded, the gamepad is sent on to the first item. Folded, it gets the centre of the main
// button, which is (25, 25) at height 50.
void StripGamepadQuery(const Strip* strip, float h, FrameGamepadQuery* query) {
    if (!query)
        return;
    if (strip->expanded) {
        query->redirect = FrameGetChild(strip->frameId, 1);
    } else {
        query->x = h / 2;
        query->y = h / 2;
    }
}

// ---- Menu ----

constexpr uint32_t MENU_NO_PAGE = MOBILE_MENU_PAGES;
constexpr uint32_t MENU_CLASS_FLAGS = 0x41;
constexpr uint32_t MENU_TITLE_TEXT = 8;

// Each row holds the page number, the dialog and the title text. Row order is tab order and is
// independent of the page numbers: page 8 sits in row 2. Callers and tabs identify a page by its
// number, not by its row.
constexpr GmMobileMenuPage MENU_PAGES[GM_MOBILE_MENU_TABS] = {
    {5, GM_DLG_INVENTORY, 849},
    {15, GM_DLG_ATTRIBUTES, 706},
    {8, 23, 699},  // the map window
    {13, GM_DLG_QUEST, 1116},
    {11, 30, 52266},  // party search
    {1, 13, 1343},    // friends
    {2, 14, 1344},    // guild
    {9, 26, 827},     // observing: the match to watch
    {14, 42, 1151},   // the score chart
    {10, GM_MOBILE_MENU_OPTIONS, 854},
    {3, GM_DLG_HELP_GUIDE, 69097},
};

// The menu holds at most one page window. An empty menu has page MENU_NO_PAGE and pageFrame 0.
struct Menu {
    HFrame frameId = 0;
    uint32_t page = MENU_NO_PAGE;
    HFrame pageFrame = 0;
};

// The options window is named by a marker value instead of a view dialog number, so it must not be
// looked up in the view's table.
FrameProc MenuPageProc(const GmMobileMenuPage& row) {
    return row.dialog == GM_MOBILE_MENU_OPTIONS ? DlgOptionsProc : GmViewGetDialogProc(row.dialog);
}

// The one place that changes the page, used by creation, by a chosen tab and by outside callers.
// Asking for the page already on show returns early, so its window and state survive. A valid
// number that has no table row leaves the menu without a page window.
void MenuSetPage(Menu* menu, uint32_t page) {
    if (page >= MOBILE_MENU_PAGES)
        AssertFailed("page < MOBILE_MENU_PAGES", __FILE__, __LINE__);
    if (page == menu->page)
        return;
    // The old page goes before the new one is made: two windows of one kind never live together.
    if (menu->pageFrame) {
        const HFrame old = menu->pageFrame;
        // Cleared before the destroy, so code that runs while the old window goes down finds no
        // page frame instead of a dying one.
        menu->pageFrame = 0;
        FrameDestroy(old);
    }
    menu->page = page;
    // All the tabs are sent again on each switch, because the selected flag changes on two of
    // them. The tabbed frame still ends up with one record per tab.
    for (uint32_t r = 0; r < GM_MOBILE_MENU_TABS; ++r) {
        const GmMobileMenuPage& row = MENU_PAGES[r];
        const bool selected = row.page == page;
        if (selected)
            menu->pageFrame = FrameCreate(menu->frameId, 0x80, GM_MOBILE_MENU_CHILD_PAGE + row.page,
                                          MenuPageProc(row), nullptr, nullptr);
        UiCtlDlgTab tab = {row.titleText, row.page, r, selected ? 1u : 0u};
        FrameSendMsg(menu->frameId, UI_CTL_DLG_TABBED_MSG_ADD_TAB, &tab, nullptr);
    }
    FrameInvalidate(menu->frameId);
}

void MenuOnCreate(const FrameMsgHdr& hdr, void* data) {
    Menu* menu = GmCtlObjNew<Menu>(hdr, "!*hdr.param");
    menu->frameId = hdr.frameId;
    FrameSetTitle(hdr.frameId, TextEncode(MENU_TITLE_TEXT, TEXT_PARAM_LITERAL1,
                                          u"Test Title for Combined Status", TEXT_PARAM_END));
    // The parameter is the page number itself stored in the pointer word, so 5 means page 5 and
    // null reads as 0.
    const auto page = uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
    // Without a page the menu opens empty; the view always names one.
    if (page)
        MenuSetPage(menu, page);
}

}  // namespace

uint32_t GmMobileButtonPlainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return ButtonLook(hdr, data, out, false);
}

uint32_t GmMobileButtonOutsetProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return ButtonLook(hdr, data, out, true);
}

uint32_t GmMobileButtonStripProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            StripOnCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            // The value block goes first, since the object that holds its pointer is freed next.
            if (Strip* strip = static_cast<Strip*>(*hdr.param))
                MemFree(strip->values);
            GmCtlObjFree<Strip>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (StripOnNotify(GmCtlObjOf<Strip>(hdr), *static_cast<const FrameNotifyData*>(data)))
                return 1;
            break;
        case GM_MOBILE_STRIP_MSG_TOGGLE:
            StripToggle(GmCtlObjOf<Strip>(hdr));
            return 1;
        case FRAME_MSG_SIZE:
            StripLayout(GmCtlObjOf<Strip>(hdr), static_cast<const FrameSizeMsg*>(data)->height);
            break;
        // Folded, the strip is one square wide. Unfolded, it asks for a full height per item on
        // top of that: height 50 with three items gives 200.
        case FRAME_MSG_MEASURE: {
            const Strip* strip = GmCtlObjOf<Strip>(hdr);
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const float h = msg->height;
            *msg->result = {strip->expanded ? h + h * float(strip->count) : h, h};
            return 1;
        }
        case FRAME_MSG_GAMEPAD_QUERY: {
            Vec2 position = {}, size = {}, parentSize = {};
            uint32_t flags = 0;
            FrameGetGeometry(hdr.frameId, &position, &size, &parentSize, &flags);
            StripGamepadQuery(GmCtlObjOf<Strip>(hdr), size.y, static_cast<FrameGamepadQuery*>(out));
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

const GmMobileMenuPage* GmMobileMenuGetPages() {
    return MENU_PAGES;
}

// A frame that is not a mobile menu gives the same answer as an empty menu, MENU_NO_PAGE.
uint32_t GmMobileMenuGetPage(HFrame menu) {
    const auto* obj = static_cast<const Menu*>(FrameGetClassInstance(menu, GmMobileMenuProc));
    return obj ? obj->page : MENU_NO_PAGE;
}

HFrame GmMobileMenuGetPageFrame(HFrame menu) {
    const auto* obj = static_cast<const Menu*>(FrameGetClassInstance(menu, GmMobileMenuProc));
    return obj ? obj->pageFrame : 0;
}

// Does nothing for a frame that is not a mobile menu. For a real menu the page must be below
// MOBILE_MENU_PAGES, or the assertion fires.
void GmMobileMenuSetPage(HFrame menu, uint32_t page) {
    if (auto* obj = static_cast<Menu*>(FrameGetClassInstance(menu, GmMobileMenuProc)))
        MenuSetPage(obj, page);
}

uint32_t GmMobileMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlDlgTabbedProc;
            create->baseFlags = MENU_CLASS_FLAGS;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The tabbed frame below takes the tabs, so it is made first.
            const uint32_t result = FrameDefProc(hdr, data, out);
            MenuOnCreate(hdr, data);
            return result;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<Menu>(hdr);
            break;
        case UI_CTL_DLG_TABBED_MSG_CHOSEN:
            // The range is checked here, so a tab with a foreign value is ignored instead of
            // tripping the assertion in MenuSetPage.
            if (const auto* tab = static_cast<const UiCtlDlgTab*>(data);
                tab && tab->value0 < MOBILE_MENU_PAGES)
                MenuSetPage(GmCtlObjOf<Menu>(hdr), tab->value0);
            return 1;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The page covers the menu's full size from its origin. The message then continues to
            // the tabbed base.
            if (const HFrame page = GmCtlObjOf<Menu>(hdr)->pageFrame)
                FrameSetRect(page, {0, 0}, {size->width, size->height});
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
