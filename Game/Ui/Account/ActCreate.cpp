// The account creation screen. Accounts are made on the account web portal, so the screen offers
// the portal's account page as a link and a way back to the login screen.
#include "Game/Ui/Account/ActEdit.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Account/ActInt.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"

#include <algorithm>

namespace ActCreateDetail {

// The link whose page makes accounts (its text tells the player so).
constexpr uint32_t LINK_CREATE_ACCOUNT = 0;
constexpr float BAR_HEIGHT = 64;
constexpr float MARGIN = 16;

class CActCreate : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame bar =
            FrameCreate(m_frameId, 0, ACT_CREATE_CHILD_BOTTOM_BAR, ActBottomBarProc, nullptr, u"BottomBar");
        FrameSetSiblingLayer(bar, -1);
        const HFrame link =
            ActLinkCreate(m_frameId, ACT_CREATE_CHILD_PORTAL, LINK_CREATE_ACCOUNT, u"UrlPortal");
        FrameSubclass(link, UiLinkIconProc, 0);
        const HFrame back =
            FrameCreate(m_frameId, 0, ACT_CREATE_CHILD_BACK, UiBtnBackProc, nullptr, u"BtnBack");
        FrameSetSiblingLayer(back, 1);
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        // The link's words come with a string file that may arrive after the screen was laid out:
        // it is centred again at the size they need.
        if (notify->childCode == ACT_CREATE_CHILD_PORTAL && notify->notifyId == FRAME_NOTIFY_LAYOUT) {
            FrameInvalidate(m_frameId);
            return;
        }
        if (notify->childCode == ACT_CREATE_CHILD_BACK && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(m_frameId, ACT_CREATE_NOTIFY_BACK, nullptr, nullptr);
    }
    // The link in the middle of the screen, the back button at the left of the bottom bar.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        if (const HFrame bar = FrameGetChild(m_frameId, ACT_CREATE_CHILD_BOTTOM_BAR))
            FrameSetRect(bar, {0, 0}, {w, std::min(h, BAR_HEIGHT)});
        if (const HFrame link = FrameGetChild(m_frameId, ACT_CREATE_CHILD_PORTAL)) {
            const Vec2 want = FrameMeasure(link, {w, h});
            FrameSetRect(link, {std::max(0.0f, (w - want.x) / 2), std::max(0.0f, (h - want.y) / 2)}, want);
        }
        if (const HFrame back = FrameGetChild(m_frameId, ACT_CREATE_CHILD_BACK)) {
            const Vec2 want = FrameMeasure(back, {w, h});
            FrameSetRect(back, {MARGIN, std::max(0.0f, (BAR_HEIGHT - want.y) / 2)}, want);
        }
    }
};

}  // namespace ActCreateDetail

uint32_t ActCreateProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // A screen of its own, as the account edit frame.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_FILL_PARENT;
    return UiCtlInstance<ActCreateDetail::CActCreate>(hdr, data, out);
}
