// The animation monitor and its rows.
#include "Game/Ui/Game/GmAnim.h"

#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t ANIM_HEADER_COLOUR = 0xFF80FFFF;
constexpr uint32_t ANIM_TEXT_COLOUR = 0xFFFFFFFF;
constexpr uint32_t ANIM_FONT = 8;
constexpr uint32_t ANIM_LIST_MSG_REMOVE = 88;
constexpr uint32_t ANIM_ROW_MSG_UPDATE = 86;
const char16_t* const ANIM_HEADERS[4] = {u"Agent", u"Name", u"Sequence", u"Animation"};

// State of one row, kept in the frame's param slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. It
// holds the greatest height measured so far.
struct AnimRow {
    float tallest;
};

// Carries a plain number in a message's pointer argument. The result is not an address, so the
// receiver must convert it back and not dereference it.
void* AnimValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

HFrame AnimText(HFrame parent, uint32_t code, FrameProc proc, uint32_t style) {
    const HFrame text = FrameCreate(parent, style, code, proc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// Writes an update into the row's four texts. A null name blanks the name, while a null sequence
// or animation leaves the earlier text standing: {7, null, null, anim} shows id 7, no name, the
// old sequence and the new animation.
void AnimRowSet(HFrame row, const GmAnimMonitorUpdate& update) {
    TArray<char16_t> id;
    CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_AGENT),
                        TextEncodeToBuffer(&id, 4, TEXT_PARAM_NUM1, update.agentId, TEXT_PARAM_END));
    CtlTextMlSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_NAME), update.name ? update.name : u"");
    if (update.sequence)
        CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_SEQUENCE), update.sequence);
    if (update.animation)
        CtlTextSetCodedText(FrameGetChild(row, GM_ANIM_ROW_CHILD_ANIMATION), update.animation);
}

void AnimRowCreate(const FrameMsgHdr& hdr, void* data) {
    *hdr.param = new (MemAlloc(sizeof(AnimRow), 0, __FILE__, __LINE__)) AnimRow{0};
    const HFrame row = hdr.frameId;
    FrameSetMouseFlags(row, 0, ~0u);
    AnimText(row, GM_ANIM_ROW_CHILD_AGENT, CtlTextProc, 0x300);
    const HFrame name = AnimText(row, GM_ANIM_ROW_CHILD_NAME, CtlTextMlProc, 0x300);
    FrameSendMsg(name, 96, AnimValue(8), nullptr);
    FrameSendMsg(name, 94, AnimValue(ANIM_TEXT_COLOUR), nullptr);
    for (uint32_t code : {uint32_t(GM_ANIM_ROW_CHILD_SEQUENCE), uint32_t(GM_ANIM_ROW_CHILD_ANIMATION)}) {
        const HFrame text = AnimText(row, code, CtlTextProc, 0x300);
        FrameSendMsg(text, 90, AnimValue(ANIM_TEXT_COLOUR), nullptr);
        FrameSendMsg(text, 91, AnimValue(ANIM_FONT), nullptr);
    }
    // The data points to the create parameter, which is itself the pointer to the update, hence
    // the double step. Without one the texts stay unset until ANIM_ROW_MSG_UPDATE.
    if (const auto* update =
            data ? static_cast<const GmAnimMonitorUpdate*>(*static_cast<void**>(data)) : nullptr)
        AnimRowSet(row, *update);
}

// Measures each text at its own column's width and keeps the tallest. At w = 400 the name gets 134
// and the sequence 64; heights 12, 24, 12 and 12 give 24, and a later pass with 12 throughout
// still returns 24.
Vec2 AnimRowMeasure(const FrameMsgHdr& hdr, float w) {
    auto* row = static_cast<AnimRow*>(*hdr.param);
    float tallest = 0;
    for (uint32_t i = 0; i < 4; ++i)
        tallest =
            std::max(tallest, FrameMeasure(FrameGetChild(hdr.frameId, i), {GM_ANIM_COLUMN_W[i] * w, 0}).y);
    // A row never shrinks, so that rows do not jump while animations change.
    row->tallest = std::max(row->tallest, tallest);
    return {w, row->tallest};
}

void AnimMonitorCreate(HFrame frame) {
    TArray<char16_t> title;
    FrameSetTitle(frame,
                  TextEncodeToBuffer(&title, 8, TEXT_PARAM_LITERAL1, u"Animation Monitor", TEXT_PARAM_END));
    for (uint32_t i = 0; i < 4; ++i) {
        const HFrame header = AnimText(frame, GM_ANIM_CHILD_HEADER_FIRST + i, CtlTextProc, 0x80300);
        TArray<char16_t> coded;
        CtlTextSetCodedText(
            header, TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, ANIM_HEADERS[i], TEXT_PARAM_END));
        FrameSendMsg(header, 90, AnimValue(ANIM_HEADER_COLOUR), nullptr);
        FrameSendMsg(header, 91, AnimValue(ANIM_FONT), nullptr);
    }
    FrameCreate(frame, 0x300, GM_ANIM_CHILD_DIVIDER, UiCtlDividerProc, nullptr, nullptr);
    const HFrame view = FrameCreate(frame, 0x20300, GM_ANIM_CHILD_ROWS, CtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlFrameProc, 0);
    // The list must be set as the page before CtlViewGetPage or GmAnimMonitorRows can find it.
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    FrameSetMouseFlags(CtlViewGetPage(view), 0, ~0u);
    FrameSubclass(frame, UiCtlDlgProc, 25);
    FrameRegisterMsg(frame, UI_MSG_ANIM_MONITOR_UPDATE);
    FrameRegisterMsg(frame, UI_MSG_AGENT_CHAR_RELEASED);
    FrameShow(frame, false);
}

bool AnimListEmpty(HFrame list) {
    return CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr) == 0;
}

// The agent id is the row's item code, so later updates for an agent find its row again. Only
// adding a row shows the window here: updates to existing rows leave a closed window closed.
void AnimMonitorUpdate(HFrame frame, const GmAnimMonitorUpdate& update) {
    const HFrame list = GmAnimMonitorRows(frame);
    HFrame row = CtlFrameListGetItemFrameId(list, update.agentId);
    if (!row) {
        row = CtlFrameListAddItem(list, 0x300, update.agentId, GmAnimMonitorRowProc,
                                  const_cast<GmAnimMonitorUpdate*>(&update));
        FrameShow(frame, true);
    }
    // A new row was already given the record at creation; this send also makes it lay itself out
    // again.
    FrameSendMsg(row, ANIM_ROW_MSG_UPDATE, const_cast<GmAnimMonitorUpdate*>(&update), nullptr);
}

void AnimMonitorRemove(HFrame frame, uint32_t agent) {
    const HFrame list = GmAnimMonitorRows(frame);
    if (!agent || !CtlFrameListGetItemFrameId(list, agent))
        return;
    FrameSendMsg(list, ANIM_LIST_MSG_REMOVE, AnimValue(agent), nullptr);
    // Asked after the removal, so that the window hides when its last row goes.
    FrameShow(frame, !AnimListEmpty(list));
}

// Headers take a strip one font height tall, and the divider and rows share the rest. With w =
// 400, h = 200 and a font height of 12, the headers start at y = 188 and x = 0, 40, 180 and 250.
void AnimMonitorLayout(HFrame frame, float w, float h) {
    const float fh = FrameGetFontHeight(FrameGetChild(frame, GM_ANIM_CHILD_HEADER_FIRST));
    for (uint32_t i = 0; i < 4; ++i) {
        const HFrame header = FrameGetChild(frame, GM_ANIM_CHILD_HEADER_FIRST + i);
        FrameSetRect(header, {GM_ANIM_COLUMN_X[i] * w, h - fh}, FrameMeasureUnbounded(header));
    }
    // A window shorter than the header line gets an empty area, not a negative one: h = 10 with a
    // font height of 12 gives 0.
    Rect margins = {0, 0, w, std::max(0.0f, h - fh)};
    FrameMarginsParams divider = {};
    FramePlaceInMargins(FrameGetChild(frame, GM_ANIM_CHILD_DIVIDER), 0x130, &margins, &divider);
    FrameMarginsParams rows = {};
    FramePlaceInMargins(FrameGetChild(frame, GM_ANIM_CHILD_ROWS), 0x60, &margins, &rows);
}

}  // namespace

HFrame GmAnimMonitorRows(HFrame monitor) {
    return CtlViewGetPage(FrameGetChild(monitor, GM_ANIM_CHILD_ROWS));
}

uint32_t GmAnimMonitorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= 0x20;
            // Breaks instead of returning, so that FrameDefProc also sees the message once the
            // style is added.
            break;
        case FRAME_MSG_CREATE:
            AnimMonitorCreate(hdr.frameId);
            return 0;
        case UI_MSG_ANIM_MONITOR_UPDATE:
            if (data)
                AnimMonitorUpdate(hdr.frameId, *static_cast<const GmAnimMonitorUpdate*>(data));
            return 0;
        case UI_MSG_AGENT_CHAR_RELEASED:
            if (data)
                AnimMonitorRemove(hdr.frameId, *static_cast<const uint32_t*>(data));
            return 0;
        case FRAME_MSG_CLOSE:
            // The rows are kept and go on taking updates while the window is hidden.
            FrameShow(hdr.frameId, false);
            if (out)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            AnimMonitorLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmAnimMonitorRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            AnimRowCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            if (auto* row = static_cast<AnimRow*>(*hdr.param)) {
                MemFree(row);
                *hdr.param = nullptr;
            }
            return 0;
        case ANIM_ROW_MSG_UPDATE:
            if (data) {
                AnimRowSet(hdr.frameId, *static_cast<const GmAnimMonitorUpdate*>(data));
                FrameRelayout(hdr.frameId);
            }
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // Uses the same x fractions as the headers, so texts and headers line up. At width 400
            // the id column is 34 wide and the name starts at 40, leaving a gap of 6.
            for (uint32_t i = 0; i < 4; ++i)
                FrameSetRect(FrameGetChild(hdr.frameId, i), {GM_ANIM_COLUMN_X[i] * size->width, 0},
                             {GM_ANIM_COLUMN_W[i] * size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = AnimRowMeasure(hdr, m->width);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
