// The options dialog: a page control with one tab per area, the tab chosen last remembered while
// the program runs, and the dialog's placement kept in its window preference.
#include "Base/Os/Assert.h"
#include "Base/Rtl/App.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTexts.h"

namespace DlgOptionsImpl {

constexpr uint32_t PAGES_STYLES = 0x20000;
constexpr uint32_t PAGE_MSG_SHOW = 93;
constexpr uint32_t PAGE_MSG_CURRENT = 89;
constexpr uint32_t TEXT_MSG_SET_FLAGS = 91;
constexpr uint32_t WINDOW_RECORD_FLAGS = 12;
constexpr uint32_t WINDOW_PLACEMENT_FLAGS = 18;
// The build label along the client's bottom left, the pages above it in the height it leaves: the
// top of the client stays clear for the window's own title.
constexpr uint32_t LABEL_AND_PAGES = FRAME_MARGIN_BOTTOM | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_V;

// scrolled tells AddTab() to put the page in a scrolling view, and DlgOptionsPage() to look for
// the page inside that view.
struct Tab {
    TextId text;
    bool scrolled;
};
// Indexed by tab number, so the order must follow the DLG_OPTIONS_TAB_ constants.
constexpr Tab TABS[DLG_OPTIONS_TABS] = {
    {38697, true}, {38700, true}, {38701, true}, {38699, false}, {38698, false}, {79605, true},
};

// Starts at zero, so the first dialog opens on tab 0 unless DlgOptionsSetLastPage() was called
// before.
uint32_t s_lastPage;

// A tab without content of its own.
uint32_t EmptyPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

// Outside the game the key bindings and the windows' places are not there to show (they come with
// the account and the game): the tab says so in one line instead of opening on nothing.
constexpr float AFTER_LOGIN_MARGIN = 16;
uint32_t AfterLoginPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // On creation, data points to the parameter given to CtlPageAddPage(). AddTab() packs
            // the text's id into that pointer value, so it is converted back and never followed as
            // an address.
            const auto text = TextId(reinterpret_cast<uintptr_t>(*static_cast<void**>(data)));
            DlgCreateText(hdr.frameId, 0, CTLTEXT_STYLE_CENTER, text);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const HFrame text = FrameGetChild(hdr.frameId, 0);
            // The margin is taken off both sides: a page 400 wide leaves 368 for the text. If
            // nothing is left, the text is not placed.
            const float width = size->width - 2 * AFTER_LOGIN_MARGIN;
            if (!text || width <= 0)
                break;
            // The height depends on the width, because the line may wrap, so the text is measured
            // before it is centred. On a page 300 high, a text 20 high starts at 140.
            const Vec2 measured = FrameMeasure(text, {width, size->height});
            FrameSetRect(text, {AFTER_LOGIN_MARGIN, size->height / 2 - measured.y / 2}, {width, measured.y});
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The dialog outside the game has a window preference of its own, so moving one does not move the
// other. Loading and storing both come through here and therefore use the same record.
uint32_t WindowPref(uint32_t styles) {
    return (styles & DLG_OPTIONS_STYLE_PREGAME) ? DLG_OPTIONS_WINDOW_PREF_PREGAME : DLG_OPTIONS_WINDOW_PREF;
}

void BroadcastLayoutPage(bool shown) {
    FrameBroadcastMsg(UI_MSG_OPTIONS_LAYOUT_PAGE, reinterpret_cast<void*>(uintptr_t(shown ? 1 : 0)), nullptr);
}

// OnCreate() builds the tabs and restores the placement, OnNotify() follows the player's choice of
// tab, and StorePlacement() is called from DlgOptionsProc() when a move or a resize ends. The
// window's styles decide whether this is the dialog outside the game and whether it was opened for
// the layout page.
class CDlgOptions : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        const uint32_t styles = Styles();
        FrameSetGamepadFlags(id, 8, 0);
        TArray<char16_t> title;
        const HFrame text =
            DlgCreateCodedText(id, DLG_OPTIONS_CHILD_TITLE, 0,
                               TextEncodeToBuffer(&title, 1346, TEXT_PARAM_NUM1, AppGetBuildId(),
                                                  TEXT_PARAM_LITERAL1, AppGetShortName(), TEXT_PARAM_END));
        FrameSendMsg(text, TEXT_MSG_SET_FLAGS, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        const HFrame pages =
            FrameCreate(id, PAGES_STYLES, DLG_OPTIONS_CHILD_PAGES, DLG_PAGE_PROC, nullptr, nullptr);
        // The pages must be added before one is shown, and the tab number becomes the page's child
        // code, which the lookup of s_lastPage below relies on.
        for (uint32_t tab = 0; tab < DLG_OPTIONS_TABS; ++tab)
            AddTab(pages, tab, styles);
        // Opened for the layout page, the dialog shows that tab whatever was remembered, and
        // s_lastPage stays as it is for the next ordinary opening.
        if (styles & DLG_OPTIONS_STYLE_LAYOUT_PAGE) {
            Show(pages, DLG_OPTIONS_TAB_LAYOUT);
            BroadcastLayoutPage(true);
        } else {
            if (FrameGetChild(pages, s_lastPage))
                Show(pages, s_lastPage);
            BroadcastLayoutPage(s_lastPage == DLG_OPTIONS_TAB_LAYOUT);
        }
        // Outside the game the screen beneath has a cancel button of its own (Log out, Back) whose
        // Escape comes first; the window above it closes first, as a player expects.
        if ((styles & DLG_OPTIONS_STYLE_PREGAME) && !PrefGetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN))
            FrameRegisterKey(id, UI_CTL_DLG_KEY_ESCAPE, FRAME_KEY_PRIORITY);
        PrefWindow window;
        PrefGetWindow(WindowPref(styles), &window);
        // A record with other flags is ignored and the dialog keeps the position it was created
        // with.
        if (window.flags == WINDOW_RECORD_FLAGS || window.flags == WINDOW_RECORD_FLAGS + 1) {
            // The record holds left, top edge, right, bottom edge with y measured down from the
            // parent's top; a top-anchored placement takes the same distances.
            const FramePlacement placement = {WINDOW_PLACEMENT_FLAGS, window.coord[0], window.coord[3],
                                              window.coord[2], window.coord[1]};
            FrameSetPosition(id, &placement);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != DLG_OPTIONS_CHILD_PAGES || n->notifyId != CTL_PAGE_NOTIFY_CHOSEN)
            return;
        const auto tab = uint32_t(reinterpret_cast<uintptr_t>(n->data));
        // In a dialog opened for the layout page the choice is not remembered, so that visit does
        // not change where the ordinary dialog opens next time.
        if (!(Styles() & DLG_OPTIONS_STYLE_LAYOUT_PAGE))
            s_lastPage = tab;
        BroadcastLayoutPage(tab == DLG_OPTIONS_TAB_LAYOUT);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        FrameMarginsParams params = {};
        // Placed first, because it takes its height out of the margins; what remains is the room
        // for the pages.
        if (const HFrame title = FrameGetChild(m_frameId, DLG_OPTIONS_CHILD_TITLE))
            FramePlaceInMargins(title, LABEL_AND_PAGES, &margins, &params);
        // Asks for exactly the remaining height, so the pages fill the space over the label. It
        // must be worked out after the label has been placed.
        FrameMarginsParams fixed = {};
        fixed.inputMask = FrameMarginsParams::INPUT_HEIGHT_EXACT;
        fixed.height = margins.y1 - margins.y0;
        if (const HFrame pages = FrameGetChild(m_frameId, DLG_OPTIONS_CHILD_PAGES))
            FramePlaceInMargins(pages, LABEL_AND_PAGES, &margins, &fixed);
    }
    // Turns heights counted from the parent's bottom into distances from its top. In a parent 1000
    // high, a window at (100, 300) sized 400 by 500 is stored as 100, 200, 500, 700. OnCreate()
    // hands these back with the two vertical values swapped, so the two functions must change
    // together.
    void StorePlacement() {
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(m_frameId, &position, &size, &parentSize, &flags);
        const uint32_t pref = WindowPref(Styles());
        PrefWindow window;
        // The visible bit and flag 40 are read from the current preference and carried over, so
        // storing a new place does not reset them.
        window.flags = WINDOW_RECORD_FLAGS | (PrefIsWindowVisible(pref) ? PREF_WINDOW_VISIBLE : 0) |
                       (PrefIsWindowFlag40(pref) ? PREF_WINDOW_FLAG40 : 0);
        window.coord[0] = position.x;
        window.coord[1] = parentSize.y - (position.y + size.y);
        window.coord[2] = position.x + size.x;
        window.coord[3] = parentSize.y - position.y;
        PrefSetWindow(pref, window);
    }

private:
    // The mask has each bit set, so the whole style word comes back and callers test the bits they
    // need.
    uint32_t Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }
    static void Show(HFrame pages, uint32_t tab) {
        FrameSendMsg(pages, PAGE_MSG_SHOW, reinterpret_cast<void*>(uintptr_t(tab)), nullptr);
    }
    // A tab becomes one of three things: a line of text for keys and layout outside the game, a
    // plain page, or a page inside a scrolling view.
    static void AddTab(HFrame pages, uint32_t tab, uint32_t styles) {
        TArray<char16_t> label;
        TextEncodeIdToBuffer(&label, TABS[tab].text);
        const FrameProc proc = DlgOptionsPageProc(tab, styles);
        if (!proc && (styles & DLG_OPTIONS_STYLE_PREGAME) &&
            (tab == DLG_OPTIONS_TAB_KEYS || tab == DLG_OPTIONS_TAB_LAYOUT)) {
            const TextId text = tab == DLG_OPTIONS_TAB_KEYS ? UI_TEXT_OPTIONS_KEYS_AFTER_LOGIN
                                                            : UI_TEXT_OPTIONS_LAYOUT_AFTER_LOGIN;
            CtlPageAddPage(pages, label.Ptr(), 0, tab, AfterLoginPageProc,
                           reinterpret_cast<void*>(uintptr_t(text)));
            return;
        }
        // A tab without a procedure is added plain even if its entry says scrolled, which is why
        // DlgOptionsPage() checks the page's class and not the table alone.
        if (!proc || !TABS[tab].scrolled) {
            CtlPageAddPage(pages, label.Ptr(), 0, tab, proc ? proc : EmptyPageProc, nullptr);
            return;
        }
        const HFrame view = CtlPageAddPage(pages, label.Ptr(), CTL_VIEW_STYLE_SCROLL_ON_RIGHT, tab,
                                           UiCtlDlgMsgViewProc, nullptr);
        // The scrolled page is the first item of a frame list, which is the view's page.
        // DlgOptionsPage() walks the same three levels to reach it.
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, proc, nullptr);
        // A page opens on its first rows: none of them cut in half by the window's edge.
        CtlViewSetWholeRows(view, true);
    }
};

}  // namespace DlgOptionsImpl

uint32_t DlgOptionsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgOptionsImpl;
    switch (hdr.msgId) {
        case FRAME_MSG_NC_MOVE_END:
        case FRAME_MSG_NC_SIZE_END:
            // Stores the place only when the instance is there to do it. The message then goes on
            // to the control below like any other.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CDlgOptions>(hdr)->StorePlacement();
            break;
        default:
            break;
    }
    return UiCtlInstance<CDlgOptions>(hdr, data, out);
}

uint32_t DlgOptionsGetLastPage() {
    return DlgOptionsImpl::s_lastPage;
}

// The value is used when the next dialog is created; a dialog already open stays on its tab. The
// number must be a valid tab, since OnCreate() looks up a page with it.
void DlgOptionsSetLastPage(uint32_t tab) {
    ASSERT(tab < DLG_OPTIONS_TABS);
    DlgOptionsImpl::s_lastPage = tab;
}

// Returns null for a tab that has no page under the given style. AddTab() relies on that to choose
// between the text line and the empty page.
FrameProc DlgOptionsPageProc(uint32_t tab, uint32_t optionsStyle) {
    switch (tab) {
        case DLG_OPTIONS_TAB_GENERAL:
            return DlgOptGeneralProc;
        case DLG_OPTIONS_TAB_GRAPHICS:
            return DlgOptGrProc;
        case DLG_OPTIONS_TAB_SOUND:
            return DlgOptSoundProc;
        case DLG_OPTIONS_TAB_KEYS:
        case DLG_OPTIONS_TAB_LAYOUT:
            // Outside the game there are no key bindings or windows to place.
            if (optionsStyle & DLG_OPTIONS_STYLE_PREGAME)
                return nullptr;
            return tab == DLG_OPTIONS_TAB_KEYS ? DlgKeyProc : DlgCustomizeProc;
        case DLG_OPTIONS_TAB_CONTROLLER:
            return DlgOptControllerProc;
        default:
            return nullptr;
    }
}

// Finds the frame of the page itself, past the view and the list that wrap a scrolled one. The
// result is 0 if the pages control, the tab or the list item is not there.
HFrame DlgOptionsPage(HFrame optionsId, uint32_t tab) {
    const HFrame pages = FrameGetChild(optionsId, DLG_OPTIONS_CHILD_PAGES);
    const HFrame page = pages ? FrameGetChild(pages, tab) : 0;
    if (!page || !DlgOptionsImpl::TABS[tab].scrolled || !FrameHasClass(page, UiCtlDlgMsgViewProc))
        return page;
    const HFrame list = CtlViewGetPage(page);
    return list ? CtlFrameListGetItemFrameId(list, 0) : 0;
}

// Asks the pages control, so the answer is the tab on show now, which can differ from
// DlgOptionsGetLastPage() in a dialog opened for the layout page. The result stays 0 if nothing
// fills it in.
uint32_t DlgOptionsCurrentTab(HFrame optionsId) {
    uint32_t tab = 0;
    FrameSendMsg(FrameGetChild(optionsId, DLG_OPTIONS_CHILD_PAGES), DlgOptionsImpl::PAGE_MSG_CURRENT, nullptr,
                 &tab);
    return tab;
}
