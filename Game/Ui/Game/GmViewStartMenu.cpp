// The game view's half of the start menu: the pinned icons it holds as children 127 + item, made
// from their records when the view is made, placed, moved and removed as the button and the icons
// ask, and the items they use.
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"

namespace {

constexpr uint32_t ICON_LAST = GM_VIEW_CHILD_START_ICON_FIRST + START_MENU_ITEMS - 1;

}  // namespace

void GmViewCreateStartMenuIcons(HFrame view) {
    for (uint32_t item = START_MENU_ITEMS; item-- > 0;) {
        const uint32_t code = GM_VIEW_CHILD_START_ICON_FIRST + item;
        if (GmStartMenuIsItemAvailable(item) && GmStartMenuIsIconShown(item) && !FrameGetChild(view, code))
            GmStartMenuCreateIcon(item, view, code);
    }
}

bool GmViewOnStartMenuNotify(HFrame view, const FrameNotifyData& n) {
    if (n.childCode == GM_VIEW_CHILD_START_MENU) {
        if (n.notifyId == START_MENU_NOTIFY_USE) {
            GmViewRunStartMenuItem(view, uint32_t(reinterpret_cast<uintptr_t>(n.data)));
            return true;
        }
        if (n.notifyId == START_MENU_NOTIFY_PIN) {
            const auto& pin = *static_cast<const GmStartMenuPin*>(n.data);
            if (pin.item < START_MENU_ITEMS)
                GmStartMenuPlaceIcon(pin.item, view, GM_VIEW_CHILD_START_ICON_FIRST + pin.item,
                                     {pin.x, pin.y});
            return true;
        }
        return false;
    }
    if (n.childCode < GM_VIEW_CHILD_START_ICON_FIRST || n.childCode > ICON_LAST)
        return false;
    const uint32_t item = n.childCode - GM_VIEW_CHILD_START_ICON_FIRST;
    switch (n.notifyId) {
        case START_ICON_NOTIFY_USE:
            GmViewRunStartMenuItem(view, item);
            return true;
        case START_ICON_NOTIFY_REMOVE:
            GmStartMenuRemoveIcon(item, view, n.childCode);
            return true;
        case START_ICON_NOTIFY_MOVE:
            GmStartMenuPlaceIcon(item, view, n.childCode, *static_cast<const Vec2*>(n.data));
            return true;
        default:
            return false;
    }
}

uint32_t GmViewStartMenuDropEffect(uint32_t dragKind) {
    return dragKind == START_MENU_DRAG_ITEM || dragKind == START_MENU_DRAG_ICON ? dragKind : 0;
}
