// The status dot row beside an agent's name: up to four dots from the character's status flags and
// the combo indicator, laid out right to left.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t DOT_ART = 143004;
constexpr uint32_t COMBO_ART = 164481;
constexpr uint32_t DOTS = 4;
// A flag's place here is also its image index and, plus one, its child code, so reordering the
// array changes both the picture and the position of a dot.
constexpr uint32_t DOT_FLAGS[DOTS] = {0x80, 0x2, 0x800, 0x8000};
// The four flags above combined: 0x80 | 0x2 | 0x800 | 0x8000 = 0x8882. Keep the two in step, or a
// status message that changes only the new flag will not update the dots.
constexpr uint32_t DOT_CHANGE_MASK = 0x8882;

HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;
// Shared by every row, so an unknown combo state is logged once, not on each message. Registering
// or unregistering the class resets it.
bool s_dotComboLogged;

struct GmAgentStatusDotObj {
    HFrame frame;
    AgentId agent;
};

void DotImageValue(HFrame child, uint32_t index) {
    FrameSendMsg(child, 88, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

void DotRelayout(HFrame frame) {
    FrameInvalidate(frame);
    FrameRelayout(frame);
}

// Each dot follows its own flag: 0x82 shows children 1 and 2 and hides 3 and 4.
void DotShowDots(HFrame frame, uint32_t flags) {
    for (uint32_t i = 0; i < DOTS; ++i)
        if (const HFrame dot = FrameGetChild(frame, 1 + i))
            FrameShow(dot, (flags & DOT_FLAGS[i]) != 0);
    // Measure and layout count only the shown children, so any change of visibility needs a new
    // layout pass.
    DotRelayout(frame);
}

void DotHideCombo(HFrame frame) {
    if (const HFrame combo = FrameGetChild(frame, GM_AGENT_STATUS_DOT_CHILD_COMBO))
        FrameShow(combo, false);
}

// State 0 hides the indicator and any other known state shows image state - 1, so state 2 shows
// image 1.
void DotCombo(HFrame frame, uint32_t state) {
    const HFrame combo = FrameGetChild(frame, GM_AGENT_STATUS_DOT_CHILD_COMBO);
    if (state >= CHAR_COMBO_STATES) {
        // The state is a byte of the server's: one it does not define hides the indicator.
        if (!s_dotComboLogged)
            LogMsg(LOG_ERROR, "GmAgentStatusDot: combo state %u is unknown: the indicator is hidden", state);
        s_dotComboLogged = true;
        state = 0;
    }
    // The child is missing when its image list was not there at creation; the row is still laid
    // out again.
    if (combo) {
        if (state)
            DotImageValue(combo, state - 1);
        FrameShow(combo, state != 0);
    }
    DotRelayout(frame);
}

// The agent is stored even when the checks below fail, so later messages about it still reach this
// row. Agent 0 clears the row.
void DotSetAgent(GmAgentStatusDotObj* obj, AgentId agent) {
    obj->agent = agent;
    const GmAgentStatusSource& source = GmAgentStatusGetSource();
    // The order matters: the view type, flags and combo state are asked for only once the id is
    // nonzero and validated.
    if (agent && source.validate(agent) && source.viewType(agent) == AV_VIEW_CHAR) {
        DotShowDots(obj->frame, source.statusFlags(agent));
        DotCombo(obj->frame, source.comboState(agent));
        return;
    }
    DotShowDots(obj->frame, 0);
    DotHideCombo(obj->frame);
    DotRelayout(obj->frame);
}

void DotCreate(const FrameMsgHdr& hdr, void* data) {
    auto* obj = GmCtlObjNew<GmAgentStatusDotObj>(hdr, "!*hdr.param");
    obj->frame = hdr.frameId;
    obj->agent = 0;
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < DOTS; ++i) {
        const CtlImageListImage image = {s_dotImageList, i};
        const HFrame dot =
            FrameCreate(hdr.frameId, 0, 1 + i, CtlImageListProc,
                        s_dotImageList ? const_cast<CtlImageListImage*>(&image) : nullptr, nullptr);
        FrameShow(dot, false);
    }
    // Unlike the dots, the indicator is not created without its images, which is why the code that
    // uses it checks for a missing child.
    if (s_comboImageList) {
        const CtlImageListImage image = {s_comboImageList, 0};
        const HFrame combo = FrameCreate(hdr.frameId, 0, GM_AGENT_STATUS_DOT_CHILD_COMBO, CtlImageListProc,
                                         const_cast<CtlImageListImage*>(&image), nullptr);
        FrameShow(combo, false);
    }
    // The create parameter carries the agent id in the pointer value itself. This comes after the
    // children are made, because DotSetAgent finds them by code.
    if (const auto agent = AgentId(uintptr_t(data ? *static_cast<void**>(data) : nullptr)))
        DotSetAgent(obj, agent);
    FrameRegisterMsg(hdr.frameId, UI_MSG_AGENT_STATUS);
    FrameRegisterMsg(hdr.frameId, UI_MSG_AGENT_MARK);
}

// The shown children in the order 0..4, right to left.
void DotLayout(HFrame frame, float w, float h) {
    // The dots are squares, at most 16 high. With w = 64 and h = 20, d is 16, the first shown
    // child sits at x = 48, y = 2 and the next at x = 32.
    const float d = std::min(16.0f, h);
    float x = w - d;
    for (uint32_t code = 0; code <= DOTS; ++code) {
        const HFrame child = FrameGetChild(frame, code);
        // A hidden child does not move x, so the shown ones close up without gaps.
        if (!child || !FrameIsShown(child))
            continue;
        FrameSetRect(child, Vec2{x, (h - d) / 2}, Vec2{d, d});
        x -= d;
    }
}

// Uses the same dot size and the same shown test as DotLayout, so the width asked for is the width
// filled: three shown children at h = 20 give 48 by 16, and none give width 0.
Vec2 DotMeasure(HFrame frame, float h) {
    const float d = std::min(16.0f, h);
    float width = 0;
    for (uint32_t code = 0; code <= DOTS; ++code)
        if (const HFrame child = FrameGetChild(frame, code); child && FrameIsShown(child))
            width += d;
    return {width, d};
}

}  // namespace

uint32_t GmAgentStatusDotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* words = static_cast<const uint32_t*>(data);
    switch (hdr.msgId) {
        // Registering expects both lists to be empty, then shares the calls below with
        // unregistering; the message id passed on is what tells the two apart.
        case FRAME_MSG_CLASS_REGISTER:
            if (s_dotImageList)
                AssertFailed("!s_dotImageList", __FILE__, __LINE__);
            if (s_comboImageList)
                AssertFailed("!s_comboImageList", __FILE__, __LINE__);
            [[fallthrough]];
        case FRAME_MSG_CLASS_UNREGISTER:
            GmCtlClassImageList(hdr.msgId, &s_dotImageList, {2, 7, 18, {16, 16}, {32, 32}, DOT_ART, DOTS});
            GmCtlClassImageList(hdr.msgId, &s_comboImageList, {15, 7, 18, {16, 16}, {32, 32}, COMBO_ART, 3});
            s_dotComboLogged = false;
            return 0;
        case FRAME_MSG_CREATE:
            DotCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjOf<GmAgentStatusDotObj>(hdr);
            GmCtlObjFree<GmAgentStatusDotObj>(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            DotLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = DotMeasure(hdr.frameId, msg->height);
            return 0;
        }
        case GM_AGENT_STATUS_DOT_MSG_SET_AGENT:
            // Here data is the agent id itself, not a pointer to it.
            DotSetAgent(GmCtlObjOf<GmAgentStatusDotObj>(hdr), AgentId(uintptr_t(data)));
            return 0;
        case UI_MSG_AGENT_STATUS: {
            const GmAgentStatusDotObj* obj = GmCtlObjOf<GmAgentStatusDotObj>(hdr);
            // The words are the agent, its full flags and the bits that changed. A change of 0x1
            // alone is ignored, while 0x802 passes the mask and all four dots are set again from
            // words[1].
            if (words && obj->agent && words[0] == obj->agent && (words[2] & DOT_CHANGE_MASK))
                DotShowDots(hdr.frameId, words[1]);
            return 0;
        }
        case UI_MSG_AGENT_MARK: {
            const GmAgentStatusDotObj* obj = GmCtlObjOf<GmAgentStatusDotObj>(hdr);
            if (!words)
                return 0;
            if (obj->agent && words[0] == obj->agent) {
                DotCombo(hdr.frameId, words[1]);
            } else {
                // A mark that names another agent takes the indicator off this row, so only rows
                // of the agent named last can keep it.
                DotHideCombo(hdr.frameId);
                DotRelayout(hdr.frameId);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
