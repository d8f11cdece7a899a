/*
 * Builds the control from a per-frame instance and a message procedure. Creation adds two child
 * buttons and lays them out, and a resize repeats the layout. A button's click arrives as a child
 * notification and goes on as the control's own up or down notification. The range messages are
 * answered ahead of the instance dispatch and touch neither layout nor clicks.
 */
#include "Game/Ui/Controls/UiCtlSpin.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <cstring>

namespace {

class CSpin : public CCtlInstance {
public:
    uint32_t m_range[2];

    void OnPostCreate(void*, uint32_t) override {
        FrameCreate(m_frameId, 0, UI_CTL_SPIN_CHILD_DOWN, CtlBtnProc, nullptr, u"SpinDown");
        FrameCreate(m_frameId, 0, UI_CTL_SPIN_CHILD_UP, CtlBtnProc, nullptr, u"SpinUp");
        Layout();
    }
    // Needs both children to exist, so OnPostCreate calls it last. A height of 30 gives half = 15:
    // up starts at 0, down at 15, each 15 high.
    void Layout() {
        Vec2 size{0, 0};
        FrameGetGeometry(m_frameId, nullptr, &size, nullptr, nullptr);
        const float half = size.y / 2.0f;
        FrameSetRect(FrameGetChild(m_frameId, UI_CTL_SPIN_CHILD_UP), Vec2{0, 0}, Vec2{size.x, half});
        FrameSetRect(FrameGetChild(m_frameId, UI_CTL_SPIN_CHILD_DOWN), Vec2{0, half}, Vec2{size.x, half});
    }
    void OnSize(void*) override { Layout(); }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify->childCode == UI_CTL_SPIN_CHILD_DOWN)
            FrameNotify(m_frameId, UI_CTL_SPIN_NOTIFY_DOWN, nullptr, nullptr);
        else if (notify->childCode == UI_CTL_SPIN_CHILD_UP)
            FrameNotify(m_frameId, UI_CTL_SPIN_NOTIFY_UP, nullptr, nullptr);
    }
};

}  // namespace

uint32_t UiCtlSpinProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_CTL_SPIN_MSG_RANGE:
            // Null data leaves the stored pair as it was.
            if (data)
                std::memcpy(UiCtlInstanceGet<CSpin>(hdr)->m_range, data, sizeof(uint32_t) * 2);
            return 0;
        case UI_CTL_SPIN_MSG_GET_RANGE:
            if (out)
                std::memcpy(out, UiCtlInstanceGet<CSpin>(hdr)->m_range, sizeof(uint32_t) * 2);
            return 0;
    }
    return UiCtlInstance<CSpin>(hdr, data, out);
}
