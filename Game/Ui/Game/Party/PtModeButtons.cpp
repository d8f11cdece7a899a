// The mission mode buttons: the party's mode (normal or alternate) shown and chosen by the leader;
// on the mobile host one toggle in their place.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"
#include "Game/Ui/UiMsg.h"

namespace ptmodebuttons {

// The alternate mode is the one in force while PartyCliIsReady answers true; the normal mode goes
// with false. PtModeText makes that choice for the caption and the tooltips alike.
constexpr TextId TEXT_MODE_ALT = 61769;
constexpr TextId TEXT_MODE_NORMAL = 64897;

// The extra bit 0x1000 depends on the group's mobile style, not on anything of the button being
// made.
uint32_t ChildStyle(HFrame group) {
    return FrameTestStyles(group, PT_STYLE_MOBILE) ? 0x1300 : 0x300;
}

// Brings the children in line with the client's present mode. A lookup may fail without harm: a
// mobile group has no text, and on the mobile host one toggle sits under the normal button's code.
// The toggle has no case for PT_MODE_MSG_REFRESH; it follows the mode through its own
// registrations.
void Refresh(HFrame id) {
    if (const HFrame text = FrameGetChild(id, PT_MODE_CHILD_TEXT))
        PtSetText(text, PtModeText(PartyCliIsReady()), false);
    for (const uint32_t code : {uint32_t(PT_MODE_CHILD_ALT), uint32_t(PT_MODE_CHILD_NORMAL)})
        if (const HFrame button = FrameGetChild(id, code))
            FrameSendMsg(button, PT_MODE_MSG_REFRESH, nullptr, nullptr);
    // The caption for the other mode may have another width, so the row is placed anew.
    FrameRelayout(id);
}

// The toggle's two pictures: image 0 for the normal mode, image 1 for the alternate one.
HFrameImageList s_toggleImages;

// Sets the checked state and the picture from the client, so the toggle shows the mode the party
// is in rather than the last press. Without the image list the checked state is still set.
void ShowToggleMode(HFrame toggle) {
    const HFrame button = FrameGetChild(toggle, 0);
    if (!button)
        return;
    const bool ready = PartyCliIsReady();
    CtlBtnSetChecked(button, ready);
    if (s_toggleImages)
        CtlBtnSetImage(button, s_toggleImages, ready ? 1 : 0);
}

// A mode button's user data: its mode in the low byte and the image it shows above it. The image is
// chosen where the party's state changes, so drawing reads no client.
void KeepImage(HFrame button) {
    // The mode must already be in the user data, which is why creation stores it before calling
    // here.
    const uint32_t mode = FrameGetUserData(button) & 0xFF;
    const uint32_t image =
        PtModeButtonImage(mode, PartyCliIsReady(), PartyCliIsLeaderFlag(), PartyCliHasSearch());
    // Mode 1 with image 4 is kept as 0x401. An unchanged value returns early and saves rebuilding
    // the content.
    const uint32_t kept = mode | image << 8;
    if (kept == FrameGetUserData(button))
        return;
    FrameSetUserData(button, kept);
    FrameInvalidateContent(button);
}

}  // namespace ptmodebuttons

// Images 0 to 2 belong to mode 0 and 3 to 5 to mode 1. With ready false, a leader with no search
// gets 1 for mode 0, the current one, and 0 + 3 = 3 for mode 1; another member gets 2 + 3 = 5 for
// mode 1. The current mode is tested first, so leadership and search do not alter its picture.
uint32_t PtModeButtonImage(uint32_t mode, bool ready, bool leader, bool search) {
    const uint32_t current = (mode == 1) == ready ? 1 : (!leader || search) ? 2 : 0;
    return current + (mode == 1 ? 3 : 0);
}

TextId PtModeText(bool ready) {
    return ready ? ptmodebuttons::TEXT_MODE_ALT : ptmodebuttons::TEXT_MODE_NORMAL;
}

uint32_t PtModeButtonsProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmodebuttons;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The base handler runs first, then the children are made, then Refresh, which has to
            // find them.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (hdr.styles & PT_STYLE_HOST_MOBILE) {
                // The toggle takes the normal button's code, so the loops for sizing and measuring
                // find it without a case of its own.
                FrameCreate(id, 0x1000300, PT_MODE_CHILD_NORMAL, PtModeToggleProc, nullptr, nullptr);
            } else {
                FrameCreate(id, ChildStyle(id), PT_MODE_CHILD_ALT, PtModeButtonProc, PtValue(1), nullptr);
                FrameCreate(id, ChildStyle(id), PT_MODE_CHILD_NORMAL, PtModeButtonProc, PtValue(0), nullptr);
                if (!(hdr.styles & PT_STYLE_MOBILE))
                    FrameCreate(id, 0x80000, PT_MODE_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
            }
            // The group hears of mode changes and passes them to the buttons through Refresh; the
            // buttons register for the lock message alone.
            FrameRegisterMsg(id, UI_MSG_PARTY_READY_CHANGED);
            Refresh(id);
            return result;
        }
        case PT_MODE_MSG_REFRESH:
        case UI_MSG_PARTY_READY_CHANGED:
            Refresh(id);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            Rect m = {0, 0, size->width, size->height};
            FrameMarginsParams p = {};
            // One rectangle and one parameter block are handed from child to child, so the order
            // of the codes is the order of placing.
            for (const uint32_t code :
                 {uint32_t(PT_MODE_CHILD_ALT), uint32_t(PT_MODE_CHILD_NORMAL), uint32_t(PT_MODE_CHILD_TEXT)})
                if (const HFrame child = FrameGetChild(id, code))
                    FramePlaceInMargins(child, 0x94, &m, &p);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            // The row is as wide as its children together and as high as the highest: two buttons
            // of 24 and a text of 60 by 14 make 108 by 24.
            Vec2 total = {0, 0};
            for (const uint32_t code :
                 {uint32_t(PT_MODE_CHILD_ALT), uint32_t(PT_MODE_CHILD_NORMAL), uint32_t(PT_MODE_CHILD_TEXT)})
                if (const HFrame child = FrameGetChild(id, code)) {
                    const Vec2 one = FrameMeasureUnbounded(child);
                    total = {total.x + one.x, std::max(total.y, one.y)};
                }
            *m->result = total;
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtModeButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmodebuttons;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const uint32_t mode = uint32_t(reinterpret_cast<uintptr_t>(PtCreateParam(data)));
            FrameSetUserData(id, mode);
            KeepImage(id);
            // The tooltip names the mode this button sets, not the mode the party is in.
            if (!(hdr.styles & PT_STYLE_MOBILE))
                PtSetTooltip(id, PtModeText(mode == 1));
            FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
            return result;
        }
        // Works the image out afresh from the client instead of reading the kept one.
        case PT_MODE_BUTTON_MSG_IMAGE:
            if (out)
                *static_cast<uint32_t*>(out) =
                    PtModeButtonImage(FrameGetUserData(id) & 0xFF, PartyCliIsReady(), PartyCliIsLeaderFlag(),
                                      PartyCliHasSearch());
            return 0;
        case PT_MODE_MSG_REFRESH:
        case UI_MSG_PARTY_LOCK_CHANGED:
            KeepImage(id);
            FrameInvalidate(id);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            PtIconContent(id, static_cast<const FrameContentParams*>(data), PT_ART_MODE_BUTTONS, 128, 64,
                          FrameGetUserData(id) >> 8, FrameHasMouseFocus(id) != 0);
            return result;
        }
        // Hover is part of the drawn picture, so a change of mouse focus has to rebuild the
        // content.
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(id);
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_MOUSE_DOWN:
            // The press hands the client this button's mode and leaves the picture alone;
            // KeepImage changes it when the refresh or lock message arrives.
            if (FrameIsEnabledInTree(id))
                PartyCliSetReady(FrameGetUserData(id) & 0xFF);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            const float side = (hdr.styles & PT_STYLE_MOBILE) ? 36.0f : 24.0f;
            *m->result = {side, side};
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}

uint32_t PtModeToggleProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace ptmodebuttons;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // The image list is shared by the toggles and lasts as long as the class registration.
            // The null test prevents a second list, and clearing the handle on unregistering lets
            // a later registration make a new one.
            if (!s_toggleImages)
                s_toggleImages = FrameImageListCreateFromArt(0, 7, 18, {128, 64}, {256, 64},
                                                             UiCtlArt::CPath(PT_ART_MODE_TOGGLE), 2);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_toggleImages)
                FrameImageListClose(s_toggleImages);
            s_toggleImages = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameCreate(id, 0x1000300 | CTL_BTN_STYLE_CHECKBOX, 0, UiCtlBtnProc, nullptr, nullptr);
            ShowToggleMode(id);
            FrameRegisterMsg(id, UI_MSG_PARTY_READY_CHANGED);
            FrameRegisterMsg(id, UI_MSG_PARTY_LOCK_CHANGED);
            return result;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                // Checked means the alternate mode. The button is then set again from the client,
                // so if the client has not taken the change the toggle goes back to the mode in
                // force.
                PartyCliSetReady(n->notifyId == CTL_BTN_NOTIFY_CHECKED);
                ShowToggleMode(id);
            }
            return 0;
        }
        case UI_MSG_PARTY_READY_CHANGED:
        case UI_MSG_PARTY_LOCK_CHANGED:
            ShowToggleMode(id);
            return 0;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The toggle is a bare holder: its button fills it here and gives it its size when
            // measured.
            FrameSetRect(FrameGetChild(id, 0), {0, 0}, {size->width, size->height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* m = static_cast<FrameMeasureMsg*>(data);
            *m->result = FrameMeasureUnbounded(FrameGetChild(id, 0));
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, out);
    }
}
