// The interface layout page: the game's customizable windows with a check each for their
// visibility, and a placement frame over each window on the game's root frame. Every change is
// stored at once; reset returns the listed windows to their defaults, undo to where they stood
// when the page opened.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlPlace.h"
#include "Game/Ui/Dialog/Dlg.h"
#include "Game/Ui/Dialog/DlgInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace DlgCustomizeImpl {

// Runs the layout page and the check list inside it, both built from one broadcast query for the
// customizable windows. Checks and buttons write straight to the window preferences, and the
// change message that follows brings the new state back to the page, which updates the matching
// check and the two buttons. The page's entries hold each placeable window's state at opening;
// they are the basis for undo and have to be filled before the page registers for change messages.
enum : uint32_t {
    BTN_RESET = 0,
    BTN_UNDO = 1,
    CHILD_VIEW = 5,
};
constexpr uint32_t CHECK_STYLES = 0x10300;

struct Entry {
    uint32_t childCode;
    uint32_t pref;
    // The whole preference record as it was when the page was created; undo writes it back and the
    // change handler compares against it.
    PrefWindow opening;
};

// What the preferences broadcast with a window change.
struct WindowChanged {
    uint32_t pref;
    uint32_t reserved;
    // May be null, which the change handler shows as an unchecked window.
    const PrefWindow* record;
};

// The check list: one check per window, stacked at the full width.
class CDlgCustomizeList : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("data.createParam", __FILE__, __LINE__);
        // The query is read during creation and no pointer to it is kept, so the page can pass a
        // local variable.
        const auto* query = static_cast<const DlgLayoutQuery*>(createParam);
        for (uint32_t i = 0; i < query->count; ++i) {
            // A window gets no check when it is flagged so, or when its frame does not currently
            // exist under the root.
            if ((query->flags[i] & DLG_LAYOUT_NO_CHECK) || !FrameGetChild(query->root, query->childCodes[i]))
                continue;
            const uint32_t pref = query->windowPrefs[i];
            // The preference number doubles as the check's child code, which is how notifications
            // and change messages find their window; two windows sharing one would collide.
            if (FrameGetChild(m_frameId, pref))
                AssertFailed("!FrameGetChild(frameId, childCode)", __FILE__, __LINE__);
            const char16_t* title = FrameGetTitle(FrameGetChild(query->root, query->childCodes[i]));
            TArray<char16_t> coded;
            if (title && *title)
                TextEncodeToBuffer(&coded, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, title, TEXT_PARAM_END);
            else
                coded.Add(0);
            // The title is wrapped as literal coded text for the button; a window without a title
            // passes a lone terminator instead.
            const HFrame check = FrameCreate(m_frameId, CHECK_STYLES | CTL_BTN_STYLE_CHECKBOX, pref,
                                             UiCtlBtnProc, coded.Ptr(), nullptr);
            CtlBtnSetChecked(check, PrefIsWindowVisible(pref));
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetWindowVisible(n->childCode, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // Rows are placed from the full height downwards: at height 100, rows of 20 and 30 get y
        // 80 and then 50.
        float top = size->height;
        for (HFrame child = FrameGetRelative(m_frameId, 1, 0); child;
             child = FrameGetRelative(m_frameId, 5, child)) {
            const float h = FrameMeasure(child, {size->width, 0}).y;
            FrameSetRect(child, {0, top - h}, {size->width, h});
            top -= h;
        }
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        Vec2 total = {0, 0};
        for (HFrame child = FrameGetRelative(m_frameId, 1, 0); child;
             child = FrameGetRelative(m_frameId, 5, child)) {
            const Vec2 s = FrameMeasure(child, {msg->width, 0});
            // The widest row and the sum of the heights: rows of 80 by 20 and 120 by 20 give 120
            // by 40.
            total = {std::max(total.x, s.x), total.y + s.y};
        }
        *msg->result = total;
    }
};

class CDlgCustomize : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame id = m_frameId;
        // Zeroed first, so that if nobody answers the broadcast the count stays 0 and no checks or
        // placement frames are made.
        DlgLayoutQuery query = {};
        FrameBroadcastMsg(UI_MSG_LAYOUT_QUERY_WINDOWS, &query, nullptr);
        DlgCreateButton(id, BTN_RESET, 0x40100, 41930);
        DlgCreateButton(id, BTN_UNDO, 0x40100 | FRAME_STYLE_DISABLED, 41982);
        DlgCreateText(id, 2, 0x100, 758);
        DlgCreateText(id, 3, 0x100, 760);
        FrameSetTextStyle(DlgCreateText(id, 4, 0x100, 38704), 8);
        const HFrame view = FrameCreate(id, 0x20000, CHILD_VIEW, UiCtlDlgMsgViewProc, nullptr, nullptr);
        FrameSubclass(view, UiCtlFrameProc, 0);
        CtlViewSetPage(view, 0, DlgCustomizeListProc, &query);
        m_entries = NEW(TArray<Entry>);
        for (uint32_t i = 0; i < query.count; ++i) {
            // Such a window can still have a check, as the list tests a different flag, but reset
            // and undo pass it over.
            if (query.flags[i] & DLG_LAYOUT_NO_PLACEMENT)
                continue;
            Entry entry = {query.childCodes[i], query.windowPrefs[i], {}};
            PrefGetWindow(entry.pref, &entry.opening);
            m_entries->Add(entry);
        }
        for (uint32_t i = 0; i < m_entries->Count(); ++i) {
            UiCtlPlaceParam param = {(*m_entries)[i].childCode, (*m_entries)[i].pref};
            // Codes follow the entry index, not the query index, so they have no gaps: with the
            // second of three windows skipped, the frames get the first free code and the one
            // after it.
            FrameCreate(query.root, FRAME_STYLE_HIDDEN, query.firstPlaceCode + i, UiCtlPlaceProc, &param,
                        nullptr);
        }
        DlgEnableChild(id, BTN_RESET, AnyNotDefault());
        // The change handler walks the entries, so registration waits until they are complete.
        FrameRegisterMsg(id, UI_MSG_PREF_WINDOW_CHANGED);
        // A placement frame the player clicked holds the keyboard focus, which would keep Escape
        // from the dialog: the page takes Escape first and closes the dialog it stands in.
        if (!PrefGetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN))
            FrameRegisterKey(id, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
    }
    void OnKey(void* data) override {
        if (static_cast<const FrameKeyMsg*>(data)->key != CTL_KEY_ESCAPE)
            return;
        // The page may sit several frames deep in its dialog, so the parents are climbed until one
        // has the dialog class; without such a parent the key does nothing.
        for (HFrame frame = FrameGetParent(m_frameId); frame; frame = FrameGetParent(frame)) {
            if (FrameHasClass(frame, UiCtlDlgProc)) {
                FrameClose(frame);
                return;
            }
        }
    }
    void OnDestroy() override {
        // The placement frames are children of the root, not of this page, so they do not go away
        // with it and are told by broadcast.
        FrameBroadcastMsg(UI_MSG_LAYOUT_PLACEMENT_END, nullptr, nullptr);
        DEL(m_entries);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->childCode == BTN_RESET) {
            for (uint32_t i = m_entries->Count(); i-- > 0;)
                PrefResetWindow((*m_entries)[i].pref);
            // Disabled after the loop, because a change message handled during it can enable the
            // button again while later windows are still off their defaults.
            DlgEnableChild(m_frameId, BTN_RESET, false);
        } else if (n->childCode == BTN_UNDO) {
            for (const Entry& entry : *m_entries)
                PrefSetWindow(entry.pref, entry.opening);
            DlgEnableChild(m_frameId, BTN_UNDO, false);
        }
    }
    void OnWindowChanged(const WindowChanged& change) {
        // The check is updated before the entries are searched, since a window without a placement
        // frame has a check but no entry.
        if (const HFrame check =
                FrameGetChild(CtlViewGetPage(FrameGetChild(m_frameId, CHILD_VIEW)), change.pref))
            CtlBtnSetChecked(check, change.record && (change.record->flags & PREF_WINDOW_VISIBLE));
        bool listed = false;
        for (const Entry& entry : *m_entries)
            listed = listed || entry.pref == change.pref;
        if (!listed)
            return;
        // This handler only enables the two buttons; a click on one of them is what disables it.
        if (AnyNotDefault())
            DlgEnableChild(m_frameId, BTN_RESET, true);
        // All entries are compared, not just the changed window, and the first difference from the
        // opening state settles it.
        for (const Entry& entry : *m_entries) {
            PrefWindow now;
            PrefGetWindow(entry.pref, &now);
            if (!PrefWindowEqual(now, entry.opening)) {
                DlgEnableChild(m_frameId, BTN_UNDO, true);
                break;
            }
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (size->width == 0 || size->height == 0)
            return;
        const HFrame id = m_frameId;
        const float fh = FrameGetFontHeight(id);
        const float h = fh / 2;
        // Each placement takes its height from the margins passed in, so the order of the calls is
        // the order from top to bottom; a missing child is skipped.
        const auto place = [id](uint32_t code, uint32_t flags, Rect* margins, uint32_t inputMask = 0,
                                float width = 0) {
            FrameMarginsParams params = {};
            params.inputMask = inputMask;
            params.width = width;
            if (const HFrame child = FrameGetChild(id, code))
                FramePlaceInMargins(child, flags, margins, &params);
        };
        constexpr uint32_t TOP_ROW = FRAME_MARGIN_TOP | FRAME_MARGIN_FILL_H | FRAME_MARGIN_CONSUME_V;
        constexpr uint32_t TOP_TEXT = FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_V;
        constexpr uint32_t TOP_BUTTON = FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_V;
        Rect margins = {0, 0, size->width, size->height};
        place(4, TOP_ROW, &margins);
        FrameMarginsInset(h, FRAME_MARGIN_TOP, &margins);
        Rect right = margins;
        // The right column is 210 wide: a width of 600 splits at 390. Below 210 the split stops at
        // the left edge, giving the right column everything and the list nothing.
        right.x0 = std::max(margins.x0, margins.x1 - 210);
        FrameMarginsInset(h, FRAME_MARGIN_LEFT, &right);
        place(2, TOP_TEXT, &right);
        FrameMarginsInset(fh, FRAME_MARGIN_TOP, &right);
        place(3, TOP_TEXT, &right);
        FrameMarginsInset(fh, FRAME_MARGIN_TOP, &right);
        place(BTN_RESET, TOP_BUTTON, &right, FrameMarginsParams::INPUT_WIDTH_MIN, 140);
        place(BTN_UNDO, TOP_BUTTON, &right, FrameMarginsParams::INPUT_WIDTH_MIN, 140);
        FrameMarginsInset(fh, FRAME_MARGIN_TOP, &right);
        Rect left = margins;
        left.x1 = std::max(margins.x0, margins.x1 - 210);
        FrameMarginsInset(h, FRAME_MARGIN_RIGHT, &left);
        place(CHILD_VIEW, FRAME_MARGIN_FILL_H | FRAME_MARGIN_FILL_V, &left);
    }

private:
    // False for an empty list, so reset starts disabled when no window can be placed.
    bool AnyNotDefault() const {
        for (const Entry& entry : *m_entries) {
            if (!PrefIsWindowDefault(entry.pref))
                return true;
        }
        return false;
    }

    TArray<Entry>* m_entries = nullptr;
};

}  // namespace DlgCustomizeImpl

uint32_t DlgCustomizeListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgCustomizeImpl;
    return UiCtlInstance<CDlgCustomizeList>(hdr, data, out);
}

uint32_t DlgCustomizeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace DlgCustomizeImpl;
    // Taken before the general dispatch, and only once the instance exists, because the handler
    // works on its entries and children.
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED && hdr.param && *hdr.param && data) {
        UiCtlInstanceGet<CDlgCustomize>(hdr)->OnWindowChanged(*static_cast<const WindowChanged*>(data));
        return 0;
    }
    return UiCtlInstance<CDlgCustomize>(hdr, data, out);
}
