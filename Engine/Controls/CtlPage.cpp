// The paged control: pages of any kind, each with a tab button that shows it. Pages carry their
// own child codes, tabs the complement; the tabs sit in a row along the top, shrinking to fit or
// wrapping into more rows, and the pages take the room below.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace CtlPageDetail {

// Private messages of the control. Page codes travel in the data pointer itself, and MSG_METRICS
// is sent by the control to itself, CtlPageProc's own answer being DEFAULT_METRICS.
enum : uint32_t {
    MSG_ADD_PAGE = 86,
    MSG_DISABLE_PAGE = 87,
    MSG_ENABLE_PAGE = 88,
    MSG_CURRENT = 89,
    MSG_PAGE_FRAME = 90,
    MSG_PAGE_OF_TAB = 91,
    MSG_IS_ENABLED = 92,
    MSG_SHOW_PAGE = 93,
    MSG_METRICS = 94,
};
enum : uint32_t {
    // Sent to a tab button, not to this control, so sharing the value 87 with MSG_DISABLE_PAGE
    // causes no clash.
    BTN_SET_CHECKED = 87,
};
constexpr uint32_t PAGE_STYLE = 0x200;
constexpr uint32_t TAB_STYLE = 0x20100;
// Has the top bit set, so it cannot equal a code that passes CheckPageCode.
constexpr uint32_t NONE = 0xFFFFFFFFu;
// Metrics fills its struct with these before asking, so a handler that leaves the struct alone
// still yields them.
constexpr CtlPageMetrics DEFAULT_METRICS = {nullptr, nullptr, 0, 1, 0, 20, 0};

struct Pages {
    uint32_t current = NONE;
    // Written by Layout and read by Measure, so the measured height follows the row count one
    // layout later.
    uint32_t rows = 1;  // tab rows of the last layout
};

// The top bit tells tabs from pages. Page 3 has the tab ~3 = 0xFFFFFFFC, which is negative as a
// signed number; complementing again gives 3 back.
bool IsBtnCode(uint32_t code) {
    return int32_t(code) < 0;
}
// A page code with the top bit set would be taken for a tab, and its complement would land among
// the page codes.
void CheckPageCode(uint32_t code) {
    if (IsBtnCode(code))
        AssertFailed("!IsBtnCode(pageCode)", __FILE__, __LINE__);
}

// Sorts the children by code alone, hidden ones included. Either list may be null when the caller
// needs only the other. The order of the walk becomes the order of the tabs in the row.
void Children(HFrame frameId, std::vector<HFrame>* pages, std::vector<HFrame>* tabs) {
    for (HFrame child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child)) {
        const bool tab = IsBtnCode(FrameGetChildCode(child));
        if (tab && tabs)
            tabs->push_back(child);
        else if (!tab && pages)
            pages->push_back(child);
    }
}

// Hidden tabs count too, so the answer depends on how many tabs exist and not on how many are
// visible.
bool OneTab(HFrame frameId) {
    if (!FrameTestStyles(frameId, CTL_PAGE_STYLE_ONE_TAB))
        return false;
    std::vector<HFrame> tabs;
    Children(frameId, nullptr, &tabs);
    return tabs.size() <= 1;
}

CtlPageMetrics Metrics(HFrame frameId, bool oneTab) {
    CtlPageMetrics metrics = DEFAULT_METRICS;
    // The one-tab flag goes along as the data, so the answer can differ between a lone page and a
    // tabbed control.
    FrameSendMsg(frameId, MSG_METRICS, reinterpret_cast<void*>(uintptr_t(oneTab)), &metrics);
    return metrics;
}

// A frame's skin class of the metrics; its index is kept in the user value, plus one.
void SetSkin(HFrame frameId, FrameProc proc) {
    // Zero means no skin has been added yet, which is why the index is stored plus one: index 0
    // would look the same. A null proc leaves the frame as it is, with any earlier skin still in
    // place.
    const uint32_t kept = FrameGetUserData(frameId);
    if (kept) {
        if (proc)
            FrameSetClass(frameId, kept - 1, proc, 0);
    } else if (proc) {
        FrameSetUserData(frameId, FrameSubclass(frameId, proc, 0) + 1);
    }
}

// Swaps the visible page and the checked tab, then records the new code. The notify flag separates
// a click on a tab, which tells the parent, from a change made by the program, which does not.
void ShowPage(HFrame frameId, Pages* pages, uint32_t code, bool notify) {
    CheckPageCode(code);
    // Clicking the tab of the current page ends here, without a redraw or a notification.
    if (code == pages->current)
        return;
    if (pages->current != NONE) {
        // The old page or its tab may no longer exist, so each is looked up by code and skipped
        // when absent.
        if (const HFrame old = FrameGetChild(frameId, pages->current))
            FrameShow(old, false);
        if (const HFrame oldTab = FrameGetChild(frameId, ~pages->current)) {
            FrameSendMsg(oldTab, BTN_SET_CHECKED, nullptr, nullptr);
            // Layer -1 is also what AddPage gives a new tab; only the current tab is raised to 1.
            FrameSetSiblingLayer(oldTab, -1);
        }
    }
    const HFrame page = FrameGetChild(frameId, code);
    if (page)
        FrameShow(page, true);
    if (const HFrame tab = FrameGetChild(frameId, ~code)) {
        FrameSendMsg(tab, BTN_SET_CHECKED, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        FrameSetSiblingLayer(tab, 1);
    }
    FrameInvalidateContent(frameId);
    FrameInvalidate(frameId);
    // Only a control measured by its current page changes size with it.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_PAGE_HEIGHT | CTL_PAGE_STYLE_PAGE_WIDTH))
        FrameRelayout(frameId);
    pages->current = code;
    if (page)
        FrameActivatePopup(page);
    // Showing or activating the page can run other code that destroys this control, so the frame
    // is tested before the parent is told. Nothing reads the instance after this point.
    if (notify && FrameIsValid(frameId))
        FrameNotify(frameId, CTL_PAGE_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
}

// Creates the page and its tab as a pair, skins both, and makes the first page current. If the
// page can't be created the result is 0 and no tab is made.
HFrame AddPage(HFrame frameId, Pages* pages, const CtlPageAdd& add) {
    CheckPageCode(add.code);
    const HFrame page =
        FrameCreate(frameId, add.style | PAGE_STYLE, add.code, add.proc, add.createParam, nullptr);
    if (!page)
        return 0;
    // A new page stays hidden until ShowPage picks it; otherwise it would show together with the
    // current one.
    FrameShow(page, false);
    const HFrame tab =
        FrameCreate(frameId, TAB_STYLE, ~add.code, CtlBtnProc, const_cast<char16_t*>(add.label), nullptr);
    FrameSetSiblingLayer(tab, -1);
    const bool oneTabStyle = FrameTestStyles(frameId, CTL_PAGE_STYLE_ONE_TAB);
    // Must come after the tab is created, since OneTab counts tabs: in the one-tab style the first
    // page gets true and the second false.
    const CtlPageMetrics metrics = Metrics(frameId, OneTab(frameId));
    SetSkin(tab, metrics.tabProc);
    SetSkin(page, metrics.pageProc);
    if (pages->current == NONE) {
        // Adding the first page selects it without a CTL_PAGE_NOTIFY_CHOSEN, as nobody chose it.
        ShowPage(frameId, pages, add.code, false);
        if (oneTabStyle)
            FrameShow(tab, false);
    } else if (oneTabStyle) {
        // The one-tab flag has just changed: every page and tab takes the new skin and shows.
        std::vector<HFrame> all;
        // This branch runs for later pages as well as the second one; SetSkin then replaces the
        // class at the kept index instead of stacking another.
        std::vector<HFrame> tabs;
        Children(frameId, &all, &tabs);
        for (HFrame p : all)
            SetSkin(p, metrics.pageProc);
        for (HFrame t : tabs) {
            SetSkin(t, metrics.tabProc);
            FrameShow(t, true);
        }
    }
    FrameInvalidateContent(frameId);
    FrameRelayout(frameId);
    return page;
}

// Places the tabs from the top edge down and gives the pages what is left. Coordinates grow
// upwards: the pages start at y 0 and the first tab row sits at H - rowHeight.
void Layout(HFrame frameId, Pages* pages, float W, float H) {
    const bool oneTab = OneTab(frameId);
    const CtlPageMetrics m = Metrics(frameId, oneTab);
    std::vector<HFrame> all;
    std::vector<HFrame> tabs;
    Children(frameId, &all, &tabs);
    // With a lone tab no row is laid out, so this value stands and the page takes the full height.
    float pagesTop = H;
    pages->rows = 1;
    if (!oneTab) {
        std::vector<HFrame> shown;
        std::vector<float> widths;
        for (HFrame tab : tabs) {
            if (FrameIsShown(tab)) {
                shown.push_back(tab);
                widths.push_back(FrameMeasure(tab, {0, 0}).x);
            }
        }
        const bool wrap = FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP);
        // An infinite cap leaves the measured widths alone, which is what the wrapping style uses.
        float cap = std::numeric_limits<float>::infinity();
        const float room = W - m.leftMargin;
        // The search below ends because share is above zero once no narrower width is left, so a
        // room of zero or less has to be handled here.
        if (!wrap && !shown.empty() && !(room > 0)) {
            // No room at all (a control sized to its margin or less): every tab at its least width.
            cap = 0;
        } else if (!wrap && !shown.empty()) {
            // Each pass lowers the cap to a smaller measured width, so the search ends within one
            // pass per tab.
            for (;;) {
                // Example without spacing: widths 100, 50 and 20 in a room of 120. The sum is 170,
                // so the cap drops to 100 and then to 50, where 50 + 50 + 20 fits and the narrow
                // tab keeps its width.
                float sum = 0;
                for (float w : widths)
                    sum += std::min(w, cap) + m.spacing;
                if (sum <= room)
                    break;
                const float share = room / float(shown.size());
                float below = 0;
                for (float w : widths) {
                    if (w < cap)
                        below = std::max(below, w);
                }
                // An equal share above the next smaller width means lowering the cap that far
                // would waste room. With widths 100, 50 and 20 in a room of 100, the cap reaches
                // 50, the sum is 120, and the share of 33.3 beats 20 and becomes the cap.
                if (share > below) {
                    cap = share;
                    break;
                }
                cap = below;
            }
        }
        float x = m.leftMargin;
        float y = H - m.rowHeight;
        for (size_t i = 0; i < shown.size(); ++i) {
            // The least width wins over the cap, so with many tabs the row may run past the right
            // edge.
            const float w = std::max(std::min(widths[i], cap), m.minTabWidth);
            // The test against leftMargin keeps a tab wider than the whole row from wrapping when
            // it is already first, which would leave an empty row.
            if (wrap && x > m.leftMargin && x + w > W - m.spacing) {
                x = m.leftMargin;
                y -= m.rowHeight;
                ++pages->rows;
            }
            FrameSetRect(shown[i], {x, y}, {w, m.rowHeight});
            x += w + m.spacing;
        }
        // Here y is the bottom of the lowest row. With H 200, rows of 20, two rows and no gap, y
        // is 160 and so is the pages' height.
        pagesTop = y - m.gap;
    }
    // Hidden pages get the same rectangle, so ShowPage can switch to one without placing it. The
    // height stops at 0 when the tab rows use up the control.
    for (HFrame page : all)
        FrameSetRect(page, {0, 0}, {W, std::max(pagesTop, 0.0f)});
    // The row count may have changed, and with it the height the control measures.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP))
        FrameRelayout(frameId);
}

// Takes the largest width and height over all pages, hidden ones too, so switching pages doesn't
// change the size unless a style ties it to the current page.
Vec2 Measure(HFrame frameId, const Pages& pages, float availW, float availH) {
    std::vector<HFrame> all;
    Children(frameId, &all, nullptr);
    Vec2 size = {0, 0};
    // Stays zero when no page is current.
    Vec2 current = {0, 0};
    for (HFrame page : all) {
        const Vec2 s = FrameMeasure(page, {availW, availH});
        size.x = std::max(size.x, s.x);
        size.y = std::max(size.y, s.y);
        if (FrameGetChildCode(page) == pages.current)
            current = s;
    }
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_PAGE_HEIGHT))
        size.y = current.y;
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_PAGE_WIDTH))
        size.x = current.x;
    const bool oneTab = OneTab(frameId);
    const CtlPageMetrics m = Metrics(frameId, oneTab);
    // Adds the rows beyond the first; the first is added below. A page 100 high under three rows
    // of 20 measures 100 + 40 + 20 = 160. Layout keeps rows at 1 or more, so the subtraction can't
    // wrap.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP))
        size.y += m.rowHeight * float(pages.rows - 1);
    if (!oneTab)
        size.y += m.rowHeight;
    return size;
}

HFrame TabOf(HFrame frameId, uint32_t pageCode) {
    CheckPageCode(pageCode);
    return FrameGetChild(frameId, ~pageCode);
}

}  // namespace CtlPageDetail

uint32_t CtlPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlPageDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Pages* pages = Instance<Pages>(hdr);
    // Only meaningful for messages that carry a code in the pointer; the other cases read data as
    // a struct.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(data));
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_CREATE:
            if (*hdr.param)
                AssertFailed("!obj", __FILE__, __LINE__);
            MakeInstance<Pages>(hdr);
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<Pages>(hdr);
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (!IsBtnCode(notify->childCode)) {
                // Every notification of a page reaches the parent, the frame system's (created,
                // destroyed, layout, mouse-down) too; but a tree is torn down from the top, so
                // while this control is being destroyed its parent is going as well and hears
                // nothing more.
                if (!FrameIsDestroying(id)) {
                    // Lives on the stack, so a receiver has to copy what it wants to keep beyond
                    // the notification.
                    CtlPageNotify forwarded = {notify->childCode, notify->notifyId, notify->data};
                    FrameNotify(id, CTL_PAGE_NOTIFY_PAGE, &forwarded, nullptr);
                }
            } else if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The button's code is complemented back into the page code.
                ShowPage(id, pages, ~notify->childCode, true);
            }
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Layout(id, pages, size->width, size->height);
            break;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = Measure(id, *pages, msg->width, msg->height);
            return 0;
        }
        case MSG_ADD_PAGE: {
            const HFrame page = AddPage(id, pages, *static_cast<const CtlPageAdd*>(data));
            if (out)
                *static_cast<HFrame*>(out) = page;
            break;
        }
        // Acts on the tab alone: the page frame isn't touched, and a current page stays visible. A
        // code without a tab is ignored, whereas MSG_IS_ENABLED asserts.
        case MSG_DISABLE_PAGE:
        case MSG_ENABLE_PAGE:
            if (const HFrame tab = TabOf(id, value))
                FrameEnable(tab, hdr.msgId == MSG_ENABLE_PAGE);
            break;
        // Answers NONE until a first page has been added.
        case MSG_CURRENT:
            if (!out)
                AssertFailed("code", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = pages->current;
            break;
        case MSG_PAGE_FRAME:
            if (IsBtnCode(value))
                AssertFailed("!IsBtnCode(code)", __FILE__, __LINE__);
            if (!out)
                AssertFailed("itemFrame", __FILE__, __LINE__);
            *static_cast<HFrame*>(out) = FrameGetChild(id, value);
            break;
        // Plain arithmetic on the code; it doesn't check that such a tab exists.
        case MSG_PAGE_OF_TAB:
            if (!IsBtnCode(value))
                AssertFailed("IsBtnCode(btnCode)", __FILE__, __LINE__);
            if (!out)
                AssertFailed("pageCode", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = ~value;
            break;
        case MSG_IS_ENABLED: {
            if (!out)
                AssertFailed("isEnabled", __FILE__, __LINE__);
            const HFrame tab = TabOf(id, value);
            if (!tab)
                AssertFailed("btnFrame", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = FrameIsEnabled(tab) ? 1 : 0;
            break;
        }
        case MSG_SHOW_PAGE:
            ShowPage(id, pages, value, false);
            break;
        case MSG_METRICS:
            *static_cast<CtlPageMetrics*>(out) = DEFAULT_METRICS;
            return 0;
        default:
            break;
    }
    // A handler above may have led to this frame's destruction, for instance through a
    // notification, and the default procedure must not run on a dead frame.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

// Packs the arguments on the stack for MSG_ADD_PAGE and returns the frame written back through
// out, or 0 if the page could not be created.
HFrame CtlPageAddPage(HFrame frameId, const char16_t* label, uint32_t style, uint32_t pageCode,
                      FrameProc proc, void* createParam) {
    CtlPageAdd add = {label, style, pageCode, proc, createParam};
    HFrame page = 0;
    FrameSendMsg(frameId, CtlPageDetail::MSG_ADD_PAGE, &add, &page);
    return page;
}
