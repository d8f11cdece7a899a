// The drop menu, its button and default entry, and the group header.
#include "Game/Ui/Controls/UiCtlDropMenu.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiArt.h"

#include <algorithm>

namespace UiCtlDropMenuDetail {

// The mouse part numbers its buttons from 0, the left one.
constexpr uint32_t LEFT_BUTTON = 0;
constexpr uint32_t LIST_STYLES = 0x4028;
constexpr uint32_t LIST_PLACEMENT = 18;
// Entry codes count up from 2, so an entry never shares a code with the menu's separators, which
// go in under code 1. AddEntry relies on this when it searches for a free code.
constexpr uint32_t ENTRY_CODE_FIRST = 2;
constexpr uint32_t SEPARATOR_CODE = 1;
constexpr uint32_t LIST_MSG_CLEAR = 86;

HFrame Button(HFrame menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_BUTTON);
}
HFrame List(HFrame menu) {
    return FrameGetChild(menu, UI_CTL_DROP_MENU_LIST);
}
// Closing starts here and ends in OnListGone, once the list's destroyed notification reaches
// OnNotify. With no list open the call does nothing, so callers need not test first.
void DestroyList(HFrame menu) {
    if (const HFrame list = List(menu))
        FrameDestroy(list);
}
// The flag travels as the data pointer itself: false becomes null, true a non-null value, and
// UiCtlDropMenuBtnProc turns it back with a null test. A real change of state makes the button
// notify the menu, so this call can lead back into OnNotify.
void SetButtonOpen(HFrame menu, bool open) {
    if (const HFrame button = Button(menu))
        FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, reinterpret_cast<void*>(uintptr_t(open)),
                     nullptr);
}

// The message data is the address of the create parameter pointer, so it is dereferenced once. The
// parameter is required because the button's procedure comes from it; the list is not made here
// but on each opening.
void OnCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* param =
        static_cast<const UiCtlDropMenuCreateParam*>(data ? *static_cast<void**>(data) : nullptr);
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    FrameCreate(hdr.frameId, FRAME_STYLE_FILL_PARENT, UI_CTL_DROP_MENU_BUTTON, param->buttonProc,
                param->buttonCreateParam, nullptr);
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
}

// Runs when the button reports 8. Non-zero user data on the button means that the list went away
// and the menu has not had a render message since; OnListGone sets that mark.
void OpenList(HFrame menu, HFrame button) {
    // The press that closed the list this frame would open it again at once: it is swallowed.
    if (FrameGetUserData(button)) {
        // The button set its open bit before it notified, so the bit has to be taken back. That
        // makes it report 7, and with the list already gone DestroyList has nothing left to do.
        SetButtonOpen(menu, false);
        return;
    }
    if (List(menu))
        AssertFailed("!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)", __FILE__, __LINE__);
    const HFrame list =
        FrameCreate(menu, LIST_STYLES, UI_CTL_DROP_MENU_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSubclass(list, UiCtlTipProc, 0);
    FrameSetRectEx(list, {0, 0}, {0, 0}, LIST_PLACEMENT);
    // The list starts empty, and the owner fills it in answer to this notification. It must come
    // after the list is created, because AddEntry drops entries while there is no list.
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_OPENED, nullptr, nullptr);
}

// Marks the button and asks for one render message, whose handler in UiCtlDropMenuProc clears the
// mark again. The mark therefore lasts until the next render, long enough for OpenList to
// recognise a press that belongs to the same frame as the closing.
void OnListGone(HFrame menu) {
    if (const HFrame button = Button(menu)) {
        FrameSetUserData(button, 1);
        FrameRegisterMsg(menu, FRAME_MSG_RENDER);
    }
    SetButtonOpen(menu, false);
}

// Three senders meet here: the button, whose state opens or closes the list; the list itself, when
// it is destroyed; and a list item, whose report arrives wrapped in a list notification.
void OnNotify(HFrame menu, const FrameNotifyData& n) {
    // These are the numbers CButton::SetOpen sends, 8 for opened and 7 for closed. A different
    // button procedure given in the create parameter has to send the same ones to work the list.
    if (n.childCode == UI_CTL_DROP_MENU_BUTTON) {
        if (n.notifyId == 8)
            OpenList(menu, n.childId);
        else if (n.notifyId == 7)
            DestroyList(menu);
        return;
    }
    if (n.childCode != UI_CTL_DROP_MENU_LIST)
        return;
    if (n.notifyId == FRAME_NOTIFY_DESTROYED) {
        OnListGone(menu);
        return;
    }
    if (n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.data)
        return;
    const auto* item = static_cast<const CtlFrameListNotify*>(n.data);
    // The inner 7 is what UiCtlDropMenuEntryProc sends for a click. The enabled test is repeated
    // here so that an entry with its own procedure cannot be chosen while disabled.
    if (item->notifyId != 7 || !FrameIsEnabled(item->childId))
        return;
    // The value lives in the item's user data and the item goes away with the list, so it must be
    // read before DestroyList.
    const uint32_t value = FrameGetUserData(item->childId);
    DestroyList(menu);
    FrameNotify(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// The entry structure itself is the item's create parameter, and a custom entry procedure receives
// it in the same way. A null entry or a closed list is ignored without a report to the caller.
void AddEntry(HFrame menu, const UiCtlDropMenuEntry* entry, bool enabled) {
    const HFrame list = List(menu);
    if (!list || !entry)
        return;
    // Takes the lowest free code: with items at 2 and 3 the loop stops at 4. The search begins
    // anew for each entry, so its cost grows with the number of entries.
    uint32_t code = ENTRY_CODE_FIRST;
    while (CtlFrameListGetItemFrameId(list, code))
        ++code;
    const HFrame item =
        CtlFrameListAddItem(list, 0, code, entry->entryProc ? entry->entryProc : UiCtlDropMenuEntryProc,
                            const_cast<UiCtlDropMenuEntry*>(entry));
    if (!item)
        return;
    // OnNotify reads this value back when the entry is chosen. It is set after creation, so an
    // entry procedure cannot find it there while it handles its create message.
    FrameSetUserData(item, entry->value);
    if (!enabled)
        FrameEnable(item, false);
}

}  // namespace UiCtlDropMenuDetail

// Frame messages that end in break still go on to FrameDefProc after the menu's own work, while
// the menu's own messages and the measure message are answered here with 0 and go no further.
uint32_t UiCtlDropMenuProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDropMenuDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnCreate(hdr, data);
            break;
        case FRAME_MSG_NOTIFY:
            OnNotify(id, *static_cast<const FrameNotifyData*>(data));
            break;
        // One-shot: a press from now on may open the list again, and the menu stops listening for
        // renders until OnListGone registers once more.
        case FRAME_MSG_RENDER:
            if (const HFrame button = Button(id))
                FrameSetUserData(button, 0);
            FrameUnregisterMsg(id, FRAME_MSG_RENDER);
            break;
        // Null data means the menu is being disabled. The list is closed first so that no entry
        // can be chosen from a disabled menu, then the button follows the menu's state.
        case FRAME_MSG_ENABLE:
            if (!data)
                DestroyList(id);
            if (const HFrame button = Button(id))
                FrameEnable(button, data != nullptr);
            break;
        // The menu has no size of its own; it passes the offered room to the button and reports
        // the button's answer.
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = FrameMeasure(Button(id), {msg->width, msg->height});
            return 0;
        }
        case UI_CTL_DROP_MENU_MSG_ADD:
        case UI_CTL_DROP_MENU_MSG_ADD_DISABLED:
            AddEntry(id, static_cast<const UiCtlDropMenuEntry*>(data), hdr.msgId == UI_CTL_DROP_MENU_MSG_ADD);
            return 0;
        // Separators all use the same code and get no user data, unlike entries, which each need a
        // free code. Without an open list the message has no effect.
        case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR:
            if (const HFrame list = List(id)) {
                const auto proc = reinterpret_cast<FrameProc>(data);
                CtlFrameListAddItem(list, 0, SEPARATOR_CODE, proc ? proc : UiCtlDividerProc, nullptr);
            }
            return 0;
        case UI_CTL_DROP_MENU_MSG_GET_BUTTON:
            if (!out)
                AssertFailed("buttonFrameId", __FILE__, __LINE__);
            *static_cast<HFrame*>(out) = Button(id);
            return 0;
        case UI_CTL_DROP_MENU_MSG_CLOSE:
            if (const HFrame list = List(id))
                CtlMsgSignal86(list);
            FrameNotify(id, UI_CTL_DROP_MENU_NOTIFY_OPENED, nullptr, nullptr);
            return 0;
        case UI_CTL_DROP_MENU_MSG_BUTTON_VALUE:
            FrameSendMsg(Button(id), UI_CTL_DROP_MENU_BTN_MSG_IMAGE, data, nullptr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The button ----

namespace UiCtlDropMenuDetail {

enum : uint32_t {
    STATE_OVER = 0x1,
    STATE_PRESSED = 0x2,
    STATE_OPEN = 0x4,
};
constexpr uint32_t STYLE_NO_MOUSE = 0x1000;
constexpr uint32_t MOUSE_REPEAT = 0x4;

// Keeps the mouse, press and open state as bits and redraws when one changes. SetBit is the one
// place that writes the bits; SetOpen adds the notification that makes the menu open or close its
// list. m_armed carries a postponed toggle from press to release.
class CButton : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (FrameTestStyles(m_frameId, STYLE_NO_MOUSE))
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        else
            FrameSetGamepadFlags(m_frameId, 48, 0);
        m_image = uint32_t(reinterpret_cast<uintptr_t>(createParam));
    }
    // Pressed and open look alike, and both suppress the mouse-over layer. With all three layers
    // asked for and the mouse over, a button at rest adds kinds 2, 5 and 3, an open one kinds 1
    // and 4. STYLE_NO_MOUSE leaves out the background kinds 1 and 2.
    void OnContent(void* data) override {
        const auto* params = static_cast<const FrameContentParams*>(data);
        const bool held = m_state & (STATE_PRESSED | STATE_OPEN);
        if ((params->layers & 0x1) && !FrameTestStyles(m_frameId, STYLE_NO_MOUSE))
            FrameSendAddMsg(m_frameId, held ? 1 : 2, 0, params->frameRect, 0, nullptr);
        if (params->layers & 0x2)
            FrameSendAddMsg(m_frameId, held ? 4 : 5, m_image, params->frameRect, 1, nullptr);
        if ((params->layers & 0x4) && !held && (m_state & STATE_OVER))
            FrameSendAddMsg(m_frameId, 3, 0, params->frameRect, 2, nullptr);
    }
    void OnMouseOver(void* data) override { SetBit(STATE_OVER, data != nullptr); }
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse->button != LEFT_BUTTON)
            return;
        SetBit(STATE_PRESSED, true);
        // A press without the repeat flag toggles at once. One with the flag only arms the button,
        // and OnMouseClick toggles on release.
        if (mouse->flags & MOUSE_REPEAT)
            m_armed = true;
        else
            Toggle();
    }
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse->button != LEFT_BUTTON)
            return;
        SetBit(STATE_PRESSED, false);
        // The armed flag is cleared whether or not the toggle fires, so a release without primary
        // cannot leave it behind for a later one.
        const bool fire = m_armed && mouse->primary;
        m_armed = false;
        if (fire)
            Toggle();
    }
    // The button is a square of at most 24: room of 100 by 18 gives 18 by 18, room of 100 by 40
    // gives 24 by 24.
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const float side = std::min({msg->width, msg->height, 24.0f});
        *msg->result = {side, side};
    }
    void SetBit(uint32_t bit, bool on) {
        const uint32_t state = on ? (m_state | bit) : (m_state & ~bit);
        if (state == m_state)
            return;
        m_state = state;
        FrameInvalidateContent(m_frameId);
    }
    // The early return ends the round trip between button and menu: button closes, menu destroys
    // the list, OnListGone sends closed again, and here nothing has changed, so no second
    // notification goes out.
    void SetOpen(bool open) {
        if (bool(m_state & STATE_OPEN) == open)
            return;
        SetBit(STATE_OPEN, open);
        // Notify after the bit is set. OpenList may answer at once with a request to close, which
        // would be dropped as no change if the bit were not yet on.
        FrameNotify(m_frameId, open ? 8 : 7, nullptr, nullptr);
    }
    void SetImage(uint32_t image) {
        m_image = image;
        FrameInvalidateContent(m_frameId);
    }

private:
    void Toggle() { SetOpen(!(m_state & STATE_OPEN)); }

    uint32_t m_state = 0;
    uint32_t m_image = 0;
    bool m_armed = false;
};

}  // namespace UiCtlDropMenuDetail

uint32_t UiCtlDropMenuBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDropMenuDetail;
    const bool on = data != nullptr;
    switch (hdr.msgId) {
        case UI_CTL_DROP_MENU_BTN_MSG_HOVER:
            UiCtlInstanceGet<CButton>(hdr)->SetBit(STATE_OVER, on);
            return 0;
        case UI_CTL_DROP_MENU_BTN_MSG_IMAGE:
            UiCtlInstanceGet<CButton>(hdr)->SetImage(uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case UI_CTL_DROP_MENU_BTN_MSG_OPEN:
            UiCtlInstanceGet<CButton>(hdr)->SetOpen(on);
            return 0;
        case FRAME_MSG_MEASURE:
            UiCtlInstanceGet<CButton>(hdr)->OnMeasure(data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CButton>(hdr, data, out);
}

// ---- The default entry ----

namespace UiCtlDropMenuDetail {

constexpr uint32_t ENTRY_ICON = 0;
constexpr uint32_t ENTRY_TEXT = 1;

// Brings the colours in line with the entry's current state. Disabled wins over the mouse: a
// disabled entry stays grey under the pointer, and its icon is not told of the mouse either.
void RefreshEntry(HFrame entry) {
    const bool enabled = FrameIsEnabled(entry);
    const bool over = FrameHasMouseFocus(entry) != 0;
    if (const HFrame text = FrameGetChild(entry, ENTRY_TEXT)) {
        const GrColor color = !enabled ? 0xFFA0A0A0 : over ? 0xFFFFEAB8 : 0xFFF0F0F0;
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
    }
    if (const HFrame icon = FrameGetChild(entry, ENTRY_ICON))
        FrameSendMsg(icon, 86, reinterpret_cast<void*>(uintptr_t(over && enabled)), nullptr);
    FrameInvalidateContent(entry);
}

void OnEntryCreate(HFrame entry, void* data) {
    const auto* param = static_cast<const UiCtlDropMenuEntry*>(data ? *static_cast<void**>(data) : nullptr);
    if (!param)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (param->iconProc)
        FrameCreate(entry, 0x1300, ENTRY_ICON, param->iconProc, param->iconCreateParam, nullptr);
    if (param->codedText) {
        const HFrame text = FrameCreate(entry, 0xA0200, ENTRY_TEXT, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(64)), nullptr);
        CtlTextSetCodedText(text, param->codedText);
    }
    FrameSetGamepadFlags(entry, 48, 0);
    RefreshEntry(entry);
}

// Lays the icon and text out from the left. At 200 by 20 with a 16 by 16 icon, the icon goes to
// (2, 2) and the text starts at 2 + 16 + 4 = 22 with width 200 - 2 - 22 = 176. Without an icon the
// text starts at 2.
void OnEntrySize(HFrame entry, const FrameSizeMsg& size) {
    float x = 2;
    const float height = size.height;
    if (const HFrame icon = FrameGetChild(entry, ENTRY_ICON)) {
        const Vec2 want = FrameMeasure(icon, {height, height});
        FrameSetRect(icon, {x, (height - want.y) / 2}, want);
        x += want.x + 4;
    }
    if (const HFrame text = FrameGetChild(entry, ENTRY_TEXT))
        FrameSetRect(text, {x, 0}, {std::max(0.0f, size.width - 2 - x), height});
}

}  // namespace UiCtlDropMenuDetail

uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDropMenuDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnEntryCreate(id, data);
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS: {
            // RefreshEntry asks the frame for its state instead of reading the message, so the
            // default handling has to run first.
            const uint32_t result = FrameDefProc(hdr, data, out);
            RefreshEntry(id);
            return result;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (params->layers & 0x1)
                UiArtSetHighlight(id, params->frameRect, 0, 0, FrameHasMouseFocus(id) != 0, nullptr);
            break;
        }
        // The 7 reaches the menu through the list, as an item notification that OnNotify unwraps.
        // The entry does not close the list itself.
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button == LEFT_BUTTON && mouse->primary && FrameIsEnabled(id))
                FrameNotify(id, 7, nullptr, nullptr);
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 2, 0, 2};
            return 0;
        case FRAME_MSG_SIZE:
            OnEntrySize(id, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Must agree with OnEntrySize: 4 is the margin of 2 on both sides, and an icon adds a
            // gap of 4. A 16 by 16 icon and an 80 by 14 text give 4 + 20 + 80 = 104 by 16, which
            // leaves the text exactly 80 in the layout.
            Vec2 size = {4, 0};
            for (uint32_t code : {ENTRY_ICON, ENTRY_TEXT}) {
                if (const HFrame child = FrameGetChild(id, code)) {
                    const Vec2 want = FrameMeasure(child, {msg->width, msg->height});
                    size.x += want.x + (code == ENTRY_ICON ? 4 : 0);
                    size.y = std::max(size.y, want.y);
                }
            }
            *msg->result = size;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Group header ----

namespace UiCtlDropMenuDetail {

constexpr uint32_t HEADER_STYLE_NO_ARROW = 0x1000;
constexpr uint32_t HEADER_STYLE_NAME_PASSES_MOUSE = 0x2000;

// Joins an arrow and a name into one row. The open state is held by the arrow's check alone; a
// press on the name is turned into a click on the arrow, so both ways of toggling reach the owner
// through the same notification.
class CGroupHeader : public CCtlInstance {
public:
    // The arrow, the one part a subclass reaches for.
    virtual HFrame CheckOpen() const { return FrameGetChild(m_frameId, UI_CTL_GROUP_HEADER_CHECK_OPEN); }

    void OnCreate(void* createParam) override {
        const HFrame id = m_frameId;
        FrameCreate(id, 0, UI_CTL_GROUP_HEADER_CHECK_OPEN, UiCtlBtnExpandProc, nullptr, u"CheckOpen");
        CtlTextBtnCreate create = {static_cast<const char16_t*>(createParam)};
        const HFrame name = FrameCreate(id, 0xA0000, UI_CTL_GROUP_HEADER_NAME, CtlTextBtnProc,
                                        create.codedText ? &create : nullptr, u"TxtName");
        FrameSendMsg(name, 91, reinterpret_cast<void*>(uintptr_t(0xFFFFEAB8)), nullptr);
        FrameSendMsg(name, 93, reinterpret_cast<void*>(uintptr_t(0xFFFFF5DF)), nullptr);
        FrameSendMsg(name, 92, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
        FrameSetTextStyle(name, 8);
        if (FrameTestStyles(id, HEADER_STYLE_NAME_PASSES_MOUSE))
            FrameSetMouseFlags(name, 0, ~0u);
        FrameApplyForm(id, u"UiCtlGroupHeader");
        if (!FrameTestStyles(id, HEADER_STYLE_NO_ARROW)) {
            FrameSetGamepadFlags(id, 48, 0);
        } else {
            // The arrow is hidden, not left out, because the layout, the name's press and the
            // open-state messages all go through CheckOpen.
            FrameShow(CheckOpen(), false);
            FrameEnable(name, false);
        }
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == UI_CTL_GROUP_HEADER_CHECK_OPEN) {
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotify(m_frameId, 7,
                            reinterpret_cast<void*>(uintptr_t(n->notifyId == CTL_BTN_NOTIFY_CHECKED)),
                            nullptr);
            return;
        }
        if (n->childCode != UI_CTL_GROUP_HEADER_NAME)
            return;
        if (n->notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            const auto* mouse = static_cast<const FrameMouseMsg*>(n->data);
            // The owner is not told here: the click changes the arrow's check, and the arrow's own
            // notification above reports it. A hidden arrow makes the press do nothing.
            if (mouse && mouse->button == LEFT_BUTTON && FrameIsShown(CheckOpen()))
                CtlBtnClick(CheckOpen());
        } else if (n->notifyId == 9) {
            FrameNotify(m_frameId, 8, n->data, nullptr);
        }
    }
    // The arrow is a square as high as the row, with a gap of 4 after it. At 200 by 20 the name
    // starts at 24 and is 176 wide; with the arrow hidden it takes the whole row.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        float x = 0;
        if (FrameIsShown(CheckOpen())) {
            FrameSetRect(CheckOpen(), {0, 0}, {size->height, size->height});
            x = size->height + 4;
        }
        FrameSetRect(FrameGetChild(m_frameId, UI_CTL_GROUP_HEADER_NAME), {x, 0},
                     {std::max(0.0f, size->width - x), size->height});
    }
};

}  // namespace UiCtlDropMenuDetail

uint32_t UiCtlGroupHeaderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDropMenuDetail;
    switch (hdr.msgId) {
        case UI_CTL_GROUP_HEADER_MSG_IS_OPEN:
            if (!out)
                AssertFailed("isOpen", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = CtlBtnIsChecked(UiCtlInstanceGet<CGroupHeader>(hdr)->CheckOpen());
            return 0;
        case UI_CTL_GROUP_HEADER_MSG_GET_NAME: {
            if (!out)
                AssertFailed("decodedName", __FILE__, __LINE__);
            auto* name = static_cast<TArray<char16_t>*>(out);
            char16_t buffer[256] = {};
            CtlTextBtnGetText(FrameGetChild(hdr.frameId, UI_CTL_GROUP_HEADER_NAME), buffer, 256);
            // The caller's array is replaced, not extended. The closing zero is counted, so a name
            // of 5 characters gives 6 elements and an empty name gives 1.
            name->Clear();
            for (const char16_t* p = buffer; *p; ++p)
                name->Add(*p);
            name->Add(0);
            return 0;
        }
        case UI_CTL_GROUP_HEADER_MSG_SET_OPEN:
            CtlBtnSetChecked(UiCtlInstanceGet<CGroupHeader>(hdr)->CheckOpen(), data != nullptr);
            return 0;
        case UI_CTL_GROUP_HEADER_MSG_SET_NAME:
            if (!data)
                AssertFailed("codedName", __FILE__, __LINE__);
            CtlTextBtnSetCodedText(FrameGetChild(hdr.frameId, UI_CTL_GROUP_HEADER_NAME),
                                   static_cast<const char16_t*>(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CGroupHeader>(hdr, data, out);
}
