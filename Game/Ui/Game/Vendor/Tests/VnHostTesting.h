// The game view's part for vendors, as the programs that run vendor pages without a game view need
// it: the first notice of a conversation opens the vendor window under the host, every notice adds
// its page.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/UiMsg.h"

namespace VnTesting {

inline HFrame s_window = 0;

// A host frame's procedure; the host registers UI_MSG_VENDOR_WINDOW.
inline uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_VENDOR_WINDOW && data) {
        if (static_cast<const CharVendorNotice*>(data)->vendorOpen && FrameIsValid(s_window))
            FrameDestroy(s_window);
        if (!FrameIsValid(s_window)) {
            s_window = FrameCreate(hdr.frameId, 0, 98, VnFrameProc, nullptr, nullptr);
            FrameSetRect(s_window, {0, 0}, {640, 520});
        }
        FrameSendMsg(s_window, VN_FRAME_MSG_ADD, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// A host under the parent (0: a top frame) that hears the vendor notices.
inline HFrame MakeHost(HFrame parent, uint32_t code) {
    s_window = 0;
    const HFrame host = FrameCreate(parent, 0, code, HostProc, nullptr, u"GameView");
    FrameSetRect(host, {0, 0}, {1024, 768});
    FrameRegisterMsg(host, UI_MSG_VENDOR_WINDOW);
    return host;
}

}  // namespace VnTesting
