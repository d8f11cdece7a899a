// The character action button and the entries of its menu.
#include "Game/Ui/Game/Friends/GmCharAction.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiArt.h"

#include <algorithm>

namespace {

// Indexed by action number, which is also the bit in the mask and the entry's child code in the
// menu. Reordering this table changes what each bit offers: action 0 shows text 443, action 1 text
// 439.
constexpr uint32_t s_charActionTexts[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
constexpr uint32_t CHAR_ACTION_ITEM_TEXT = 0;
constexpr uint32_t CHAR_ACTION_MENU_STYLE = 0x4028;
constexpr uint32_t CHAR_ACTION_HIGHLIGHT_LAYER = 0x20;

// Messages and notifications carry small integers in their pointer arguments. A value of 0 becomes
// a null pointer, which is why the highlight message can test its data for null.
void* CharActionData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// ---- An entry of the menu ----

class CGmCharActionItem : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const GmCharActionItemParam*>(createParam);
        if (!param || param->action >= CHAR_ACTIONS)
            AssertFailed("createParam.action < CHAR_ACTIONS", __FILE__, __LINE__);
        const HFrame text =
            FrameCreate(m_frameId, 0x20280, CHAR_ACTION_ITEM_TEXT, CtlTextProc, nullptr, nullptr);
        if (!text)
            AssertFailed("actionDesc", __FILE__, __LINE__);
        TArray<char16_t> coded;
        // The name goes in as the text's first literal; a null name becomes an empty one.
        CtlTextSetCodedText(text,
                            TextEncodeToBuffer(&coded, s_charActionTexts[param->action], TEXT_PARAM_LITERAL1,
                                               param->name ? param->name : u"", TEXT_PARAM_END));
        FrameSendMsg(text, 91, CharActionData(16), nullptr);
        FrameSendMsg(text, 90, CharActionData(GM_CHAR_ACTION_COLOR), nullptr);
        m_flags = 0;
        FrameInvalidateLayers(m_frameId, CHAR_ACTION_HIGHLIGHT_LAYER);
    }
    void OnContent(void* data) override {
        const auto& p = *static_cast<const FrameContentParams*>(data);
        // The highlight has a layer of its own, so Highlight() invalidates just that layer; bit 0
        // of m_flags is the state drawn.
        if (p.layers & CHAR_ACTION_HIGHLIGHT_LAYER)
            UiArtSetHighlight(m_frameId, p.clientRect, 5, m_flags & 0x1, 0, nullptr);
    }
    void OnGetClientRect(void* out) override { *static_cast<FrameInsets*>(out) = {1, 0, 1, 2}; }
    // The entry does not act itself: its notification passes through the list to the button's
    // OnNotify, which takes the action from the child code.
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (mouse && mouse->button == 0)
            FrameNotify(m_frameId, GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN, nullptr, nullptr);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        const HFrame text = FrameGetChild(m_frameId, CHAR_ACTION_ITEM_TEXT);
        if (!text)
            AssertFailed("descText", __FILE__, __LINE__);
        *msg->result = FrameMeasure(text, {msg->width, msg->height});
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, CHAR_ACTION_ITEM_TEXT), {0, 0}, {size->width, size->height});
    }
    // Changes the look of this entry alone. The button's m_highlighted is set in SetHighlighted,
    // so mouse focus on an entry does not by itself make it the one a drag release chooses.
    void Highlight(bool on) {
        m_flags = on ? (m_flags | 0x1) : (m_flags & ~0x1u);
        FrameSendMsg(FrameGetChild(m_frameId, CHAR_ACTION_ITEM_TEXT), 90,
                     CharActionData(on ? GM_CHAR_ACTION_COLOR_HIGHLIGHT : GM_CHAR_ACTION_COLOR), nullptr);
        FrameInvalidateLayers(m_frameId, CHAR_ACTION_HIGHLIGHT_LAYER);
    }

private:
    uint32_t m_flags = 0;
};

// ---- The button ----

class CGmCharAction : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const GmCharActionParam*>(createParam);
        m_highlighted = GM_CHAR_ACTION_NONE;
        m_mask = param ? param->actionMask : 0;
        // The name is copied because entries are built at a later press, when the creator's param
        // may be gone. Without a name the buffer holds an empty string.
        m_name[0] = 0;
        if (param && param->name)
            StrCopy(m_name, param->name, GM_CHAR_ACTION_NAME_CHARS);
    }
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        if (!mouse || mouse->button != 0)
            return;
        // A press toggles: an open menu is destroyed, a closed one is built. With none of the low
        // six bits set, such as mask 0x40, nothing opens, yet the press position is still
        // recorded.
        if (const HFrame menu = Menu()) {
            FrameDestroy(menu);
        } else if (m_mask & 0x3F) {
            const HFrame list = FrameCreate(m_frameId, CHAR_ACTION_MENU_STYLE, GM_CHAR_ACTION_MENU,
                                            CtlFrameListProc, nullptr, nullptr);
            FrameSubclass(list, UiCtlTipProc, 0);
            for (uint32_t n = 0; n < CHAR_ACTIONS; ++n)
                if (m_mask & (1u << n)) {
                    // This struct lasts for one iteration, so an entry has to use it while being
                    // created, as its OnCreate does. n becomes the child code that the hit test
                    // and the notifications report.
                    GmCharActionItemParam item = {n, m_name};
                    CtlFrameListAddItem(list, 0, n, GmCharActionItemProc, &item);
                }
            m_highlighted = GM_CHAR_ACTION_NONE;
            PlaceMenu();
            FrameRelayout(m_frameId);
        }
        m_press = {mouse->x, mouse->y};
        m_dragging = false;
    }
    void OnMouseMove(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        const HFrame menu = Menu();
        if (!mouse || !(mouse->buttonState & 1) || !menu)
            return;
        // The distance counts only until the drag has begun; afterwards a pointer returning to the
        // press point still updates the highlight. From (5, 5), a move to (7, 7) gives 8 and is
        // ignored, while (9, 5) gives 16 and starts the drag.
        if (!m_dragging) {
            const float dx = mouse->x - m_press.x, dy = mouse->y - m_press.y;
            if (dx * dx + dy * dy < GM_CHAR_ACTION_DRAG_SQUARED)
                return;
        }
        // Mouse positions are relative to the client's origin, while entry rectangles are in
        // screen space.
        const Rect client = FrameGetClientScreenRect(m_frameId);
        const uint32_t hit = GmCharActionHitTest(menu, {client.x0 + mouse->x, client.y0 + mouse->y});
        SetHighlighted(hit);
        m_dragging = true;
    }
    void OnMouseClick(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        // Without a drag the release does nothing, which keeps the menu open after a plain click.
        // A drag released off the entries finds GM_CHAR_ACTION_NONE and leaves the menu open too.
        if (!mouse || mouse->button != 0 || !m_dragging)
            return;
        m_dragging = false;
        if (m_highlighted < CHAR_ACTIONS)
            Choose(m_highlighted);
    }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != GM_CHAR_ACTION_MENU)
            return;
        if (n->notifyId == 3) {
            FrameSendMsg(m_frameId, GM_CHAR_ACTION_MSG_RESET, nullptr, nullptr);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->data) {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            // Choose comes last here and in OnMouseClick, since the owner may destroy this button
            // while it runs.
            if (item->notifyId == GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN && item->childCode < CHAR_ACTIONS)
                Choose(item->childCode);
        }
    }
    // After the button's own layout: the menu at its measured size directly above the button.
    void PlaceMenu() {
        const HFrame menu = Menu();
        if (!menu)
            return;
        const Vec2 wanted = FrameMeasure(menu, {0, 0});
        // From the client's origin to the frame's top edge, whatever the button's insets.
        const float top =
            std::max(0.0f, FrameGetFrameRect(m_frameId).y1 - FrameGetClientScreenRect(m_frameId).y0);
        // y grows upwards, so y1 is the top edge and the menu's y0 lands on it. With the client's
        // origin at y 102 and the frame's top at 116, the menu starts at 14.
        FrameSetRect(menu, {0, top}, wanted);
    }
    void Reset() { m_highlighted = GM_CHAR_ACTION_NONE; }
    uint32_t Highlighted() const { return m_highlighted; }

private:
    HFrame Menu() const { return FrameGetChild(m_frameId, GM_CHAR_ACTION_MENU); }
    // The old entry is cleared before the new one is lit, so when both are the same entry it ends
    // up lit. GM_CHAR_ACTION_NONE fails the range test and lights nothing.
    void SetHighlighted(uint32_t action) {
        const HFrame menu = Menu();
        if (m_highlighted < CHAR_ACTIONS)
            FrameSendMsg(CtlFrameListGetItemFrameId(menu, m_highlighted), GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT,
                         CharActionData(0), nullptr);
        if (action < CHAR_ACTIONS)
            FrameSendMsg(CtlFrameListGetItemFrameId(menu, action), GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT,
                         CharActionData(1), nullptr);
        m_highlighted = action;
    }
    // The owner hears the action before the menu goes, so that a row may replace the button.
    void Choose(uint32_t action) {
        // The handle is copied first because the notification may destroy the button and this
        // object with it. After that only the copy may be used, and FrameIsValid decides whether
        // the menu is still there to close.
        const HFrame self = m_frameId;
        FrameNotify(self, GM_CHAR_ACTION_NOTIFY_CHOSEN, CharActionData(action), nullptr);
        if (FrameIsValid(self))
            if (const HFrame menu = FrameGetChild(self, GM_CHAR_ACTION_MENU))
                FrameDestroy(menu);
    }

    uint32_t m_highlighted = GM_CHAR_ACTION_NONE;
    uint32_t m_mask = 0;
    Vec2 m_press = {0, 0};
    bool m_dragging = false;
    char16_t m_name[GM_CHAR_ACTION_NAME_CHARS] = {};
};

}  // namespace

uint32_t GmCharActionTextId(uint32_t action) {
    return action < CHAR_ACTIONS ? s_charActionTexts[action] : 0;
}

uint32_t GmCharActionHitTest(HFrame menu, const Vec2& point) {
    if (!menu)
        AssertFailed("menu", __FILE__, __LINE__);
    for (HFrame item = FrameGetRelative(menu, 1, 0); item; item = FrameGetRelative(menu, 5, item)) {
        const uint32_t code = FrameGetChildCode(item);
        // Hidden children and those with other codes are passed over, so a code below CHAR_ACTIONS
        // stands for a shown entry.
        if (code >= CHAR_ACTIONS || !FrameIsShown(item))
            continue;
        const Rect r = FrameGetFrameRect(item);
        if (point.x >= r.x0 && point.y >= r.y0 && point.x < r.x1 && point.y < r.y1)
            return code;
    }
    return GM_CHAR_ACTION_NONE;
}

uint32_t GmCharActionGetHighlighted(HFrame button) {
    void* instance = button ? FrameGetClassInstance(button, GmCharActionProc) : nullptr;
    return instance ? static_cast<CGmCharAction*>(static_cast<CCtlInstance*>(instance))->Highlighted()
                    : GM_CHAR_ACTION_NONE;
}

uint32_t GmCharActionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlBtnProc;
            create->baseCreateParam = nullptr;
            *create->styles |= 0x70000;
            if (!create->createParam)
                *create->styles |= 0x2;
            return 0;
        }
        case GM_CHAR_ACTION_MSG_RESET:
            UiCtlInstanceGet<CGmCharAction>(hdr)->Reset();
            return 0;
        case FRAME_MSG_SIZE: {
            const uint32_t result = UiCtlInstance<CGmCharAction>(hdr, data, out);
            if (hdr.param && *hdr.param && data)
                UiCtlInstanceGet<CGmCharAction>(hdr)->PlaceMenu();
            return result;
        }
    }
    return UiCtlInstance<CGmCharAction>(hdr, data, out);
}

uint32_t GmCharActionItemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // A drag lights entries through the highlight message, plain pointing through mouse focus, and
    // both set the same look. The highlight message ends here, while mouse focus goes on to the
    // usual handling.
    if (hdr.msgId == GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT || hdr.msgId == FRAME_MSG_MOUSE_FOCUS) {
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CGmCharActionItem>(hdr)->Highlight(data != nullptr);
        if (hdr.msgId == GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT)
            return 0;
    }
    return UiCtlInstance<CGmCharActionItem>(hdr, data, out);
}
