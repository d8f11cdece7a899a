// The party window's host on the mobile heads-up display: the compact party window filling the
// host, and beside it a side panel with the incoming invitations and the leader's mode buttons,
// placed on whichever side of the host faces the middle of the screen.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace ptframehost {

// This bit and the next live together in the host frame's user data. PT_HOST_MSG_GIVEN_HEIGHT
// masks its payload with this value, so a payload of 1 sets the bit and a payload of 2 clears it.
constexpr uint32_t HOST_BIT_GIVEN_HEIGHT = 0x1;
// Set when the host is nearer its parent's left edge, which puts the side panel on the host's
// right.
constexpr uint32_t HOST_BIT_LEFT = 0x2;
constexpr float SIDE_GAP = 32;
constexpr uint32_t SIDE_PANEL_ART = 16;
constexpr uint32_t JOIN_NOTIFY_HAS = 7;

// Reads a small number carried in a message's data pointer, the reverse of PtValue; only the low
// 32 bits survive.
uint32_t Word(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// A null handle counts as hidden, so the result of FrameGetChild can be passed in unchecked.
bool Shown(HFrame frame) {
    return frame && FrameIsShown(frame);
}

// ---- Host ----

void HostLayout(HFrame host) {
    Vec2 position, size, parent;
    uint32_t flags = 0;
    FrameGetGeometry(host, &position, &size, &parent, &flags);
    if (const HFrame window = FrameGetChild(host, PT_HOST_CHILD_WINDOW))
        FrameSetRect(window, {0, 0}, size);
    const HFrame side = FrameGetChild(host, PT_HOST_CHILD_SIDE);
    if (!Shown(side))
        return;
    const Vec2 wanted = FrameMeasure(side, {std::max(0.0f, size.x - SIDE_GAP), size.y});
    // With a host 300 x 400 and a panel measuring 200 x 150, x is 300 when the left bit is set and
    // -200 when it is not. In both cases y is 250, so the far edges of panel and host line up.
    const float x = (FrameGetUserData(host) & HOST_BIT_LEFT) ? size.x : -wanted.x;
    FrameSetRect(side, {x, size.y - wanted.y}, wanted);
}

void HostCreate(HFrame host, uint32_t styles) {
    FrameCreate(host, 0x1300, PT_HOST_CHILD_WINDOW, PtFrameProc, nullptr, nullptr);
    // Hidden until it reports content; it may do so while it is being made.
    const uint32_t sideStyle = (styles & PT_STYLE_HOST_MOBILE) ? 0x1300 : 0x300;
    // SideCreate ends by sending its first content notification, so HostNotify can run before this
    // call returns. It therefore shows the panel through the id in the notification, not through a
    // child lookup.
    FrameCreate(host, sideStyle | FRAME_STYLE_HIDDEN, PT_HOST_CHILD_SIDE, PtFrameSideProc, nullptr, nullptr);
    FrameSetMouseFlags(host, 0, 0xFFFFFFFFu);
}

void HostMoved(HFrame host) {
    const HFrame parent = FrameGetParent(host);
    if (!parent)
        return;
    const Rect self = FrameGetFrameRect(host);
    const Rect outer = FrameGetFrameRect(parent);
    // Compares the free space on the two sides: in a parent spanning 0 to 1000, a host at 100 to
    // 400 has 100 against 600 and counts as left. Equal gaps count as right.
    const bool left = self.x0 - outer.x0 < outer.x1 - self.x1;
    const uint32_t bits = FrameGetUserData(host);
    const uint32_t next = left ? bits | HOST_BIT_LEFT : bits & ~HOST_BIT_LEFT;
    // The children's rectangles depend on the host's size and this bit, not on its position, so a
    // move that keeps the side needs no new layout.
    if (next != bits) {
        FrameSetUserData(host, next);
        HostLayout(host);
    }
}

void HostMeasure(HFrame host, FrameMeasureMsg* m) {
    Vec2 def = {0, 0};
    if (const HFrame window = FrameGetChild(host, PT_HOST_CHILD_WINDOW))
        FrameSendMsg(window, PT_FRAME_MSG_DEFAULT_SIZE, nullptr, &def);
    // With a default width of 300, an offer of 500 gives 332, an offer of 310 gives 310, and no
    // offer gives 300.
    const float width = m->width > 0 ? std::min(m->width, def.x + SIDE_GAP) : def.x;
    // The offered height replaces the window's default only when the bit is set and the offer is
    // above zero.
    const bool given = (FrameGetUserData(host) & HOST_BIT_GIVEN_HEIGHT) && m->height > 0;
    *m->result = {width, given ? m->height : def.y};
}

void HostNotify(HFrame host, const FrameNotifyData* n) {
    if (n->childCode == PT_HOST_CHILD_SIDE && n->notifyId == PT_SIDE_NOTIFY_CONTENT) {
        // Visibility has to change before the layout, because HostLayout passes over a hidden
        // panel.
        FrameShow(n->childId, Word(n->data) != 0);
        HostLayout(host);
        return;
    }
    if (n->childCode != PT_HOST_CHILD_WINDOW)
        return;
    switch (n->notifyId) {
        case PT_FRAME_NOTIFY_SIZE:
            HostLayout(host);
            break;
        // These three are sent on as the host's own notifications, with the same out pointer, so
        // an answer lands where the party window reads it.
        case PT_FRAME_NOTIFY_CLOSE_QUERY:
        case PT_FRAME_NOTIFY_OBSERVE:
        case PT_FRAME_NOTIFY_CONFIRM:
            // The game view answers the party window as it would without the host.
            FrameNotify(host, n->notifyId, n->data, n->out);
            break;
        default:
            break;
    }
}

// ---- Side panel ----

void SideModes(HFrame side) {
    HFrame modes = FrameGetChild(side, PT_SIDE_CHILD_MODES);
    const HFrame join = FrameGetChild(side, PT_SIDE_CHILD_JOIN);
    // Mode buttons and invitations exclude each other: a shown join list makes this false, and the
    // buttons are destroyed below.
    const bool wanted = PtUtilMapAllowsParty() && !FrameTestStyles(side, PT_STYLE_MOBILE) &&
                        CharCliGetPartyReadyValue() && !Shown(join);
    if (wanted) {
        // An existing control is kept and only has its enabled state and content refreshed.
        if (!modes)
            modes = FrameCreate(side, 0x2300, PT_SIDE_CHILD_MODES, PtModeButtonsProc, nullptr, nullptr);
        FrameEnable(modes, PartyCliIsLeaderFlag() && !PartyCliHasSearch());
        FrameSendMsg(modes, PT_MODE_MSG_REFRESH, nullptr, nullptr);
    } else if (modes) {
        FrameDestroy(modes);
        // The handle is cleared because the content report below tests it.
        modes = 0;
    }
    FrameRelayout(side);
    // Sent on every run, changed or not; HostNotify shows or hides the panel by it and lays the
    // host out again.
    FrameNotify(side, PT_SIDE_NOTIFY_CONTENT, PtValue(modes || Shown(join) ? 1 : 0), nullptr);
}

void SideCreate(HFrame side, uint32_t styles) {
    FrameSubclass(side, UiCtlFrameProc, SIDE_PANEL_ART);
    if (PtUtilMapAllowsParty()) {
        // SideModes never makes mode buttons under the mobile style, so the ready messages would
        // change nothing there.
        if (!(styles & PT_STYLE_MOBILE))
            for (const uint32_t msg : {UI_MSG_PARTY_READY, UI_MSG_PARTY_READY_CHANGED})
                FrameRegisterMsg(side, msg);
        FrameRegisterMsg(side, UI_MSG_PARTY_LEADER_CHANGED);
        const HFrame join = FrameCreate(side, 0x300, PT_SIDE_CHILD_JOIN, PtJoinProc, nullptr, nullptr);
        FrameShow(join, false);
        // Invitations that came before the panel are in its roster already.
        PtRosterCounts counts = {};
        // The counts are read only if the roster lookup succeeds.
        if (PtRosterGetCounts(CtlViewGetPage(FrameGetChild(join, PT_JOIN_CHILD_VIEW)), &counts) &&
            counts.count[MEMBER_TYPE_INVITE_IN])
            FrameShow(join, true);
    }
    // Must come last, since it reads whether the join list is shown and sends the first content
    // report.
    SideModes(side);
}

void SideSize(HFrame side, const FrameSizeMsg* size) {
    // Both children get the full panel rectangle, which works because SideModes keeps them from
    // being shown together.
    for (const uint32_t code : {uint32_t(PT_SIDE_CHILD_MODES), uint32_t(PT_SIDE_CHILD_JOIN)})
        if (const HFrame child = FrameGetChild(side, code); Shown(child))
            FrameSetRect(child, {0, 0}, {size->width, size->height});
}

void SideMeasure(HFrame side, FrameMeasureMsg* m) {
    Vec2 result = {0, 0};
    for (const uint32_t code : {uint32_t(PT_SIDE_CHILD_MODES), uint32_t(PT_SIDE_CHILD_JOIN)})
        if (const HFrame child = FrameGetChild(side, code); Shown(child)) {
            const Vec2 one = FrameMeasure(child, {m->width, 0});
            // Takes the larger extent and not the sum, as the children share one place.
            result = {std::max(result.x, one.x), std::max(result.y, one.y)};
        }
    if (m->width > 0)
        result.x = std::min(result.x, m->width);
    *m->result = result;
}

}  // namespace ptframehost

using namespace ptframehost;

uint32_t PtFrameHostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame host = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            HostCreate(host, hdr.styles);
            return result;
        }
        case FRAME_MSG_SIZE:
            HostLayout(host);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MOVE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            HostMoved(host);
            return result;
        }
        case FRAME_MSG_MEASURE:
            HostMeasure(host, static_cast<FrameMeasureMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            HostNotify(host, static_cast<const FrameNotifyData*>(data));
            return FrameDefProc(hdr, data, out);
        case PT_HOST_MSG_GIVEN_HEIGHT: {
            // Clears just this bit before merging the new one, so the side chosen by HostMoved is
            // kept.
            const uint32_t bits = FrameGetUserData(host) & ~HOST_BIT_GIVEN_HEIGHT;
            FrameSetUserData(host, bits | (Word(data) & HOST_BIT_GIVEN_HEIGHT));
            HostLayout(host);
            return 0;
        }
        default:
            // Message ids from the first to the last of this range, both included, go straight to
            // the party window, so the host can be addressed like the window itself. Without a
            // window the answer is 0.
            if (hdr.msgId >= PT_FRAME_MSG_TARGET_ACTION && hdr.msgId <= PT_FRAME_MSG_OBSERVE) {
                const HFrame window = FrameGetChild(host, PT_HOST_CHILD_WINDOW);
                return window ? FrameSendMsg(window, hdr.msgId, data, out) : 0;
            }
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtFrameSideProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const HFrame side = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            SideCreate(side, hdr.styles);
            return result;
        }
        case UI_MSG_PARTY_READY:
        case UI_MSG_PARTY_READY_CHANGED:
        case UI_MSG_PARTY_LEADER_CHANGED:
            SideModes(side);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->childCode == PT_SIDE_CHILD_JOIN && n->notifyId == JOIN_NOTIFY_HAS) {
                FrameShow(n->childId, n->data != nullptr);
                // Runs after the join list's visibility is set: showing the list removes the mode
                // buttons, and hiding it can bring them back.
                SideModes(side);
                return 0;
            }
            return FrameDefProc(hdr, data, out);
        }
        case FRAME_MSG_SIZE:
            SideSize(side, static_cast<const FrameSizeMsg*>(data));
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MEASURE:
            SideMeasure(side, static_cast<FrameMeasureMsg*>(data));
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}
