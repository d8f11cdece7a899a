// The score chart window: the score kind's drop list, the history graph and the scroll bar under
// it, which follows the newest slices until the player scrolls back.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Observe/Observe.h"

#include <algorithm>

namespace ScoreChartTopDetail {

// DROPLIST_SELECT goes to the drop list and takes a row, not a score kind; the others go to the
// scroll bar.
enum : uint32_t {
    SCROLL_SET_POS = 94,
    SCROLL_SET_RANGE = 95,
    SCROLL_GET_POS = 89,
    SCROLL_SET_PAGE = 93,
    DROPLIST_SELECT = 97,
};
// Scroll distances; a page is four steps. STEP is also the margin within which OnAutoScroll treats
// the player as being at the end.
constexpr int32_t STEP = 32;
constexpr int32_t PAGE = 128;

struct Kind {
    uint32_t kind;
    TextId text;
};
// The order here is the order of the rows, so row and kind differ: row 0 holds kind 2. OnCreate
// therefore searches for the row of a kind.
constexpr Kind KINDS[] = {{2, 53736}, {0, 53227}, {1, 53228}};

// Kept outside the window so that a chart opened later starts with the kind chosen last; the first
// one starts with kind 2.
uint32_t s_lastScoreType = 2;

struct Chart {
    HFrame frame;
};

HFrame Child(HFrame window, uint32_t code) {
    return FrameGetChild(window, code);
}

int32_t ScrollPos(HFrame bar) {
    int32_t pos = 0;
    FrameSendMsg(bar, SCROLL_GET_POS, nullptr, &pos);
    return pos;
}

// The position goes through intptr_t so that a negative value, such as a step back from 0, keeps
// its sign.
void SetScrollPos(HFrame bar, int32_t pos) {
    FrameSendMsg(bar, SCROLL_SET_POS, reinterpret_cast<void*>(intptr_t(pos)), nullptr);
}

// Negative scrolls become 0 before the cast to unsigned; otherwise -32 would reach the graph as
// 4294967264.
void SendScroll(HFrame window, int32_t scroll) {
    FrameSendMsg(Child(window, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_SCROLL,
                 reinterpret_cast<void*>(uintptr_t(uint32_t(std::max(0, scroll)))), nullptr);
}

void OnCreate(HFrame window) {
    const HFrame list =
        FrameCreate(window, 0, SCORE_CHART_CHILD_DROPLIST, UiCtlDropListProc, nullptr, u"ScoreDroplist");
    for (const Kind& kind : KINDS)
        CtlDropListAddItem(list, TextEncodeId(kind.text), kind.kind);
    // The graph gets its kind as creation data. It is created before a row is selected below, so a
    // change notice caused by that selection finds it in place.
    FrameCreate(window, 0, SCORE_CHART_CHILD_HISTORY, ScoreHistoryProc,
                reinterpret_cast<void*>(uintptr_t(s_lastScoreType)), u"History");
    const HFrame bar = FrameCreate(window, CTL_SCROLL_STYLE_HORIZONTAL, SCORE_CHART_CHILD_SCROLLBAR,
                                   UiCtlScrollProc, nullptr, u"Scrollbar");
    // A page of one keeps the position inside the range, its end included.
    FrameSendMsg(bar, SCROLL_SET_PAGE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    // The range is empty until the graph reports its newest slice and OnAutoScroll extends it.
    CtlScrollRange range = {0, 0};
    FrameSendMsg(bar, SCROLL_SET_RANGE, &range, nullptr);
    SetScrollPos(bar, 0);
    for (uint32_t row = 0; row < std::size(KINDS); ++row)
        if (KINDS[row].kind == s_lastScoreType)
            FrameSendMsg(list, DROPLIST_SELECT, reinterpret_cast<void*>(uintptr_t(row)), nullptr);
    FrameApplyForm(window, u"ScoreChart");
}

void OnScrollBar(HFrame window, const FrameNotifyData& n) {
    const HFrame bar = Child(window, SCORE_CHART_CHILD_SCROLLBAR);
    const int32_t pos = ScrollPos(bar);
    switch (n.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            SetScrollPos(bar, pos + STEP);
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            SetScrollPos(bar, pos - STEP);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            SetScrollPos(bar, pos + PAGE);
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            SetScrollPos(bar, pos - PAGE);
            break;
        case CTL_SCROLL_NOTIFY_POSITION:
            SetScrollPos(bar, int32_t(reinterpret_cast<intptr_t>(n.data)));
            break;
        default:
            break;
    }
    // The position is read back from the bar, so the graph is sent what the bar really holds, not
    // the value that was asked for.
    SendScroll(window, ScrollPos(bar));
}

// The graph asks to show its newest slice at scroll v.
void OnAutoScroll(HFrame window, uint32_t v) {
    const HFrame bar = Child(window, SCORE_CHART_CHILD_SCROLLBAR);
    CtlScrollRange old = {0, 0};
    CtlScrollGetRange(&old, bar);
    // The bar's range reaches one step past the newest scroll: v of 320 gives an end of 352. An
    // unchanged end needs no work.
    const int32_t end = int32_t(v) + STEP;
    if (old.max == end)
        return;
    // The position is read before the new range is set, because the test below compares it with
    // the old end.
    const int32_t pos = ScrollPos(bar);
    CtlScrollRange range = {0, end};
    FrameSendMsg(bar, SCROLL_SET_RANGE, &range, nullptr);
    // A player who scrolled back further than a step stays where he is.
    if (pos >= old.max - STEP && end > pos + STEP) {
        // With an old end of 320 and v of 320, a position of 300 is within a step of the old end
        // (288) and more than a step short of the new end 352, so bar and graph are both sent 384.
        // At 280 neither is moved.
        const int32_t follow = int32_t(v) + 2 * STEP;
        SetScrollPos(bar, follow);
        SendScroll(window, follow);
    }
}

void OnNotify(HFrame window, const FrameNotifyData& n) {
    switch (n.childCode) {
        case SCORE_CHART_CHILD_DROPLIST:
            if (n.notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                const HFrame list = Child(window, SCORE_CHART_CHILD_DROPLIST);
                // Reads the kind stored with the item in OnCreate, because the selection itself is
                // just a row. The kind is remembered for the next window and then sent to the
                // graph.
                const uint32_t kind = CtlDropListGetItemData(list, CtlDropListGetSelection(list));
                ScoreChartSetLastKind(kind);
                FrameSendMsg(Child(window, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_KIND,
                             reinterpret_cast<void*>(uintptr_t(kind)), nullptr);
            }
            break;
        case SCORE_CHART_CHILD_SCROLLBAR:
            OnScrollBar(window, n);
            break;
        case SCORE_CHART_CHILD_HISTORY:
            if (n.notifyId == SCORE_HISTORY_NOTIFY_AUTO_SCROLL)
                OnAutoScroll(window, uint32_t(reinterpret_cast<uintptr_t>(n.data)));
            break;
        default:
            break;
    }
}

}  // namespace ScoreChartTopDetail

using namespace ScoreChartTopDetail;

uint32_t ScoreChartGetLastKind() {
    return s_lastScoreType;
}

// The kind must lie below CHAR_SCORES_TEAM, since it is passed to the next chart's graph as it
// stands.
void ScoreChartSetLastKind(uint32_t kind) {
    if (kind >= CHAR_SCORES_TEAM)
        AssertFailed("kind < CHAR_SCORES_TEAM", __FILE__, __LINE__);
    s_lastScoreType = kind;
}

uint32_t ScoreChartTopProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // The Chart belongs to the window: it is allocated into the frame's instance slot here
            // and deleted on FRAME_MSG_DESTROY, which also empties the slot. Both messages still
            // go on to FrameDefProc.
            if (hdr.param)
                *hdr.param = NEW(Chart, Chart{hdr.frameId});
            OnCreate(hdr.frameId);
            break;
        case FRAME_MSG_DESTROY:
            if (hdr.param && *hdr.param) {
                DEL(static_cast<Chart*>(*hdr.param));
                *hdr.param = nullptr;
            }
            break;
        case FRAME_MSG_NOTIFY:
            if (data)
                OnNotify(hdr.frameId, *static_cast<const FrameNotifyData*>(data));
            return 0;
        // Handed on unchanged, result pointer included, so callers can address the window without
        // knowing the graph inside it.
        case SCORE_HISTORY_MSG_ENABLE:
            FrameSendMsg(Child(hdr.frameId, SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_ENABLE, data, out);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
