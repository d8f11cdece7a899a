// The start menu button, its menu and the menu's rows. A press opens the menu; a drag onto a row and
// a release chooses it, as does a click on a row; with dragging allowed a row's item can be dragged
// out onto the game view to be pinned there.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/StartMenu/GmStartMenuInt.h"
#include "Game/Ui/UiInput.h"

#include <algorithm>

namespace {

constexpr uint32_t BUTTON_ART = 16921763;
constexpr uint32_t MENU_ART = 16921761;
constexpr uint32_t BUTTON_LABEL = 0x34A;
constexpr uint32_t MENU_CHILD = 0;
// Compared with squared distances, so no root is needed: 16 means 4 units. A move of (3, 2) gives
// 13 and is still a click, while (4, 0) gives 16 and starts the drag. ROW_DRAG_SQ works the same
// way.
constexpr float PRESS_DRAG_SQ = 16.0f;
constexpr float ROW_DRAG_SQ = 16.0f;
constexpr float MENU_OVERLAP = 15.0f;
constexpr GrColor NAME_COLOR = 0xFFFFEAB8;
constexpr GrColor ROW_GREY = 0xFFA0A0A0;
constexpr uint32_t PAD_BUTTON_ACTION = 303;

enum : uint32_t {
    // The number 86 means one thing to the menu and another to a row. The menu reads its data as a
    // pointer to a Vec2, the row reads the data word as the value itself, so each message must go
    // to the right kind of frame.
    MENU_MSG_CHOOSE_AT = 86,     // Vec2: choose the item under the point
    MENU_MSG_HIGHLIGHT_AT = 87,  // Vec2: highlight the item under the point
    ROW_MSG_HIGHLIGHT = 86,      // the value in the data word
    MENU_NOTIFY_OUT = 7,         // GmStartMenuPin {item, point}
    MENU_NOTIFY_CHOOSE = 8,      // the item in the data word
    MENU_NOTIFY_CLOSE = 9,
};
enum : uint32_t {
    ROW_ICON = 0,
    ROW_SELECTION = 1,
    ROW_NAME = 2,
    ROW_KEY = 3,
};

// Shared by all the buttons. It is filled when sm_classRefCount leaves 0 and closed when the count
// comes back to 0.
HFrameImageList sm_imageList;
uint32_t sm_classRefCount;

// Small values travel in the data pointer itself and are not addresses. This reads them back as 32
// bits and must be paired with StartMenuData.
uint32_t StartMenuWord(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
void* StartMenuData(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// ---- StartButton ----

struct StartButton {
    HFrame menu = 0;
    // Where the last left press fell, in the button's own coordinates. Drag distance is measured
    // from here.
    Vec2 press = {};
    bool dragging = false;
    // True when the button's left edge is in the left half of its parent. The picture, the label
    // and the pad art then swap sides. This is not the menu's mirrorX, which tests the button's
    // centre and is true on the right half.
    bool mirrored = false;
    // True when a mouse press or the toggle message opened the menu, false after a gamepad press.
    // While it is false, the first release that ends a drag chooses nothing.
    bool pressOpened = false;
};

bool StartMenuCentre(HFrame frame, Vec2* centre, Vec2* size, Vec2* parentSize) {
    Vec2 pos;
    FrameGetGeometry(frame, &pos, size, parentSize, nullptr);
    *centre = {pos.x + size->x / 2, pos.y + size->y / 2};
    return true;
}

// The menu is a child of the button, so its rectangle is in the button's coordinates. Its rows are
// made while it is being created, which lets it be measured straight after. The size has to be
// known before the place, because a mirrored place is counted back from the menu's far edge.
void OpenMenu(HFrame button, StartButton& b, bool pressOpened) {
    b.pressOpened = pressOpened;
    // A menu like any other: Escape or a press anywhere but on it or its button closes it.
    b.menu = FrameCreate(button, 0x300 | FRAME_STYLE_EPHEMERAL, MENU_CHILD, GmStartMenuPopupProc, nullptr,
                         nullptr);
    // The button shows itself held down while its menu is open, however the menu was opened; the
    // menu's end releases it.
    CtlBtnSetChecked(button, true);
    Vec2 pos, size, parentSize;
    FrameGetGeometry(button, &pos, &size, &parentSize, nullptr);
    const Vec2 menuSize = FrameMeasure(b.menu, parentSize);
    const GmStartMenuPlace place = GmStartMenuPlaceMenu(pos, size, parentSize, menuSize);
    FrameSetRect(b.menu, {place.x, place.y}, menuSize);
    FrameGamepadActivate(b.menu);
}

void CloseMenu(StartButton& b) {
    // The menu may be in the middle of telling the button about itself: it goes at the next safe
    // point, and the button forgets it at once.
    if (b.menu && FrameIsValid(b.menu))
        FrameDeleteQueued(b.menu);
    b.menu = 0;
}

// A menu that is being destroyed may still be a valid frame. It counts as closed here, so a press
// or a toggle at that moment opens a new one.
bool MenuOpen(const StartButton& b) {
    return b.menu && FrameIsValid(b.menu) && !FrameIsDestroying(b.menu);
}

void OnButtonPicture(const FrameMsgHdr& hdr, const StartButton& b, const FrameAddMsg& add) {
    if (add.kind != 0)
        return;
    const float h = add.rect.y1 - add.rect.y0;
    // The art is drawn for a button 21 units high and scales with the height. At 21 the picture is
    // 128 by 27, the size of one image in the list, and reaches 3 units past the button above and
    // below. At 42 it is 256 by 54.
    const float s = h / 21;
    const bool pressed = CtlBtnIsPushed(hdr.frameId) || CtlBtnIsChecked(hdr.frameId);
    const bool hot = FrameHasMouseFocus(hdr.frameId) || FrameHasFocus(hdr.frameId);
    // Picks one of four images: 0 plain, 1 hot, 2 pressed, 3 both. An open menu keeps the button
    // checked, so it shows as pressed for as long as the menu is up.
    const uint32_t image = (pressed ? 2 : 0) + (hot ? 1 : 0);
    const float width = 128 * s;
    // The picture is wider than the button's usual 84 units. It is lined up with the right edge,
    // or with the left when mirrored, and the excess runs out on the other side.
    const float x0 = b.mirrored ? add.rect.x0 : add.rect.x1 - width;
    const GrRect rect = {x0, add.rect.y0 - 3 * s, x0 + width, add.rect.y1 + 3 * s};
    FrameSetLayerImage(hdr.frameId, rect, sm_imageList, image, add.layer, nullptr);
}

void OnButtonLabel(const FrameMsgHdr& hdr, const StartButton& b, const FrameTextMsg& msg) {
    const float w = msg.rect.x1 - msg.rect.x0;
    const Vec2 extent = FrameGetTextExtent(hdr.frameId, msg.text, msg.length, msg.rect, msg.options, 7,
                                           msg.flags | 0x40, msg.params);
    // Room kept free on the pad art's side, at most 22 units, and less when the text needs the
    // space. With a width of 84 and text 60 wide, 84 - 9 - 60 = 15 is kept and the text gets 9 to
    // 69. With text 40 wide the full 22 is kept. Text wider than 75 makes this negative, and the
    // rectangle then grows past the edge.
    const float v = std::min(w - 9 - extent.x, 22.0f);
    GrRect rect = msg.rect;
    if (b.mirrored) {
        rect.x0 += v;
        rect.x1 -= 9;
    } else {
        rect.x0 += 9;
        rect.x1 -= v;
    }
    FrameSetText(hdr.frameId, msg.text, msg.length, rect, msg.options, 7, msg.flags | 0x40, 0xFFF0F0F0,
                 msg.params, msg.models, 6);
}

// Draws the gamepad button's picture, 17 units square, on the side where the label leaves room: 4
// of margin and 17 of picture fit in the 22. Nothing is drawn outside gamepad mode, or when the
// action has no art.
void OnButtonPadArt(const FrameMsgHdr& hdr, const StartButton& b, const FrameContentParams& params) {
    if (!FrameIsGamepadMode() || !(params.layers & (1u << 9)))
        return;
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    if (!UiInputGetActionButtonArt(PAD_BUTTON_ACTION, &list, &index, nullptr, nullptr, nullptr) || !list)
        return;
    const float x0 = b.mirrored ? 4.0f : params.width - 4 - 17;
    const float y0 = 2.0f;
    FrameSetLayerImage(hdr.frameId, {x0, y0, x0 + 17, y0 + 17}, list, index, 9, nullptr);
}

void OnButtonPress(const FrameMsgHdr& hdr, StartButton& b, const FrameMouseMsg& press) {
    if (press.button != 0)
        return;
    // A press while the menu is open closes it. The moves and the release that follow then find no
    // open menu and do nothing.
    if (MenuOpen(b))
        CloseMenu(b);
    else
        OpenMenu(hdr.frameId, b, !(press.flags & FRAME_MOUSE_EVENT_GAMEPAD));
    b.press = {press.x, press.y};
    b.dragging = false;
}

void OnButtonMove(const FrameMsgHdr& hdr, StartButton& b, const FrameMouseMsg& move) {
    if (!(move.buttonState & 1) || !MenuOpen(b))
        return;
    const float dx = move.x - b.press.x;
    const float dy = move.y - b.press.y;
    // The distance counts only until the drag has begun. After that each move updates the
    // highlight, even if the pointer comes back to where it was pressed.
    if (!b.dragging && dx * dx + dy * dy < PRESS_DRAG_SQ)
        return;
    Vec2 point = FrameMapPoint(hdr.frameId, {move.x, move.y}, b.menu);
    FrameSendMsg(b.menu, MENU_MSG_HIGHLIGHT_AT, &point, nullptr);
    b.dragging = true;
}

void OnButtonRelease(const FrameMsgHdr& hdr, StartButton& b, const FrameMouseMsg& release) {
    // A release without a drag leaves the menu open, so a plain click opens it and a second click
    // chooses a row.
    if (release.button != 0 || !b.dragging || !MenuOpen(b))
        return;
    b.dragging = false;
    if (!b.pressOpened) {
        b.pressOpened = true;
        return;
    }
    // The button gets the pointer in its own coordinates, while the menu looks for rows in its
    // own. A point that is on no row chooses nothing, and the menu stays open.
    Vec2 point = FrameMapPoint(hdr.frameId, {release.x, release.y}, b.menu);
    FrameSendMsg(b.menu, MENU_MSG_CHOOSE_AT, &point, nullptr);
}

bool OnButtonNotify(const FrameMsgHdr& hdr, StartButton& b, const FrameNotifyData& n) {
    if (n.childCode != MENU_CHILD)
        return false;
    switch (n.notifyId) {
        case FRAME_NOTIFY_DESTROYED:
            CtlBtnSetChecked(hdr.frameId, false);
            // The handle is compared because CloseMenu forgets a menu before it is really gone.
            // The late end of an old menu must not clear the handle of a newer one.
            if (n.childId == b.menu)
                b.menu = 0;
            return true;
        case MENU_NOTIFY_CHOOSE: {
            // A disabled item's choice does nothing, and the menu stays.
            const uint32_t item = StartMenuWord(n.data);
            if (item < START_MENU_ITEMS && GmStartMenuIsItemEnabled(item)) {
                // The owner is told before the menu is closed. The enabled state is asked for
                // again here because the row read it only once, when it was made.
                FrameNotify(hdr.frameId, START_MENU_NOTIFY_USE, StartMenuData(item), nullptr);
                CloseMenu(b);
            }
            return true;
        }
        case MENU_NOTIFY_CLOSE:
            CloseMenu(b);
            return true;
        case MENU_NOTIFY_OUT: {
            const auto& out = *static_cast<const GmStartMenuPin*>(n.data);
            // Last step of a chain: the row turns the drop point into the menu's coordinates, the
            // menu into the button's, and this into those of the button's parent. The pin lives on
            // the stack, so a receiver that needs it later has to copy it.
            const Vec2 point = FrameMapPoint(hdr.frameId, {out.x, out.y}, FrameGetParent(hdr.frameId));
            GmStartMenuPin pin = {out.item, point.x, point.y};
            FrameNotify(hdr.frameId, START_MENU_NOTIFY_PIN, &pin, nullptr);
            CloseMenu(b);
            return true;
        }
        default:
            return false;
    }
}

// ---- Menu ----

struct StartPopup {
    // The row lit by MENU_MSG_HIGHLIGHT_AT, with START_MENU_ITEMS standing for none. Highlights
    // that come from the mouse focus or from an icon are not recorded here.
    uint32_t highlighted = START_MENU_ITEMS;
    uint32_t separators = 0;
};

// Uses the same test as GmStartMenuPlaceMenu, so the art and the border turn the same way as the
// menu is placed. The two must be changed together. A button centred at 742 in a parent 1000 wide
// is mirrored across, as 742 > 500.
bool MenuMirror(HFrame menu, bool* mirrorX, bool* mirrorY) {
    const HFrame button = FrameGetParent(menu);
    Vec2 centre, size, parentSize;
    StartMenuCentre(button, &centre, &size, &parentSize);
    *mirrorX = centre.x > parentSize.x / 2;
    *mirrorY = centre.y > parentSize.y / 2;
    return true;
}

void OnMenuCreate(const FrameMsgHdr& hdr) {
    StartPopup* popup = GmCtlObjNew<StartPopup>(hdr, "!*hdr.param");
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    uint32_t count = 0;
    // An entry below START_MENU_ITEMS is an item, and anything else is a divider. An item that is
    // not available gets no row.
    const uint32_t* order = GmStartMenuGetOrder(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = order[i];
        if (entry >= START_MENU_ITEMS) {
            // Dividers take child codes from START_MENU_ITEMS upwards, so each has its own code
            // and none can be taken for an item. ItemAt and OnMenuNotify skip them by that same
            // test.
            FrameCreate(hdr.frameId, 0x300, START_MENU_ITEMS + popup->separators++, UiCtlDividerProc, nullptr,
                        nullptr);
        } else if (GmStartMenuIsItemAvailable(entry)) {
            // The item serves both as the child code and as the creation data. The menu can
            // therefore tell which item a row stands for from the child code alone.
            FrameCreate(hdr.frameId, 0x300, entry, GmStartMenuRowProc, StartMenuData(entry), nullptr);
        }
    }
}

// The background grid, turned over across its middle like the border so that its thick sides face
// the button.
void OnMenuContent(const FrameMsgHdr& hdr, const FrameContentParams& params) {
    if (!(params.layers & 1))
        return;
    const GrRect rect = FrameSnapRect({0, 0, params.width, params.height});
    if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1))
        return;
    bool mirrorX, mirrorY;
    MenuMirror(hdr.frameId, &mirrorX, &mirrorY);
    constexpr float ART = 128;
    const float margins[4] = {ART / 3, ART / 3, ART / 3, ART / 3};
    FrameModelGeometry geometry;
    FrameGeometryArtGrid(rect, margins, {ART, ART}, &geometry);
    // Each vertex is reflected inside the rectangle: with edges at 0 and 200, an x of 43 becomes
    // 157. The rectangle itself stays where it is.
    for (FrameVertex& v : geometry.vertices) {
        if (mirrorX)
            v.x = rect.x0 + rect.x1 - v.x;
        if (mirrorY)
            v.y = rect.y0 + rect.y1 - v.y;
    }
    const HGrMaterial material = FrameModelMaterial(UiCtlArt::CPath(MENU_ART), UiCtlArt::GRID_OP, 0x180);
    const HGrModel model = FrameModelFromGeometry(geometry, material);
    if (model)
        FrameContentAddModels(hdr.frameId, 1, &model, 0, true);
}

// The fields are in the order left, bottom, right, top, so the 24 comes last. Mirrored both ways,
// the border becomes left 10, right 4, top 10, bottom 24.
void OnMenuBorder(HFrame menu, FrameInsets* border) {
    bool mirrorX, mirrorY;
    MenuMirror(menu, &mirrorX, &mirrorY);
    // Left 4, top 24, right 10, bottom 10, mirrored toward the button.
    *border = {4, 10, 10, 24};
    if (mirrorX)
        std::swap(border->left, border->right);
    if (mirrorY)
        std::swap(border->top, border->bottom);
}

// The shown children stacked from the top, each at the full width.
void OnMenuSize(HFrame menu, const FrameSizeMsg& size) {
    // Heights grow upwards, so the stack starts at the full height and counts down. Three rows of
    // 24 in a height of 72 get y = 48, 24 and 0. Hidden children take no space.
    float y = size.height;
    for (HFrame child = FrameGetRelative(menu, 1, 0); child; child = FrameGetRelative(menu, 5, child)) {
        if (!FrameIsShown(child))
            continue;
        const float h = FrameMeasure(child, {size.width, 0}).y;
        y -= h;
        FrameSetRect(child, {0, y}, {size.width, h});
    }
}

// As wide as the widest shown child but at least 180, and as high as all of them together. Rows of
// 150 and 210, each 24 high, give 210 by 48.
Vec2 MenuMeasure(HFrame menu) {
    Vec2 total = {180, 0};
    for (HFrame child = FrameGetRelative(menu, 1, 0); child; child = FrameGetRelative(menu, 5, child)) {
        if (!FrameIsShown(child))
            continue;
        const Vec2 m = FrameMeasureUnbounded(child);
        total.x = std::max(total.x, m.x);
        total.y += m.y;
    }
    return total;
}

// Takes a point in the menu's coordinates and returns START_MENU_ITEMS when it is on no shown row,
// a divider included.
uint32_t ItemAt(HFrame menu, const Vec2& point) {
    for (HFrame child = FrameGetRelative(menu, 1, 0); child; child = FrameGetRelative(menu, 5, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (code >= START_MENU_ITEMS || !FrameIsShown(child))
            continue;
        Vec2 pos, size;
        FrameGetGeometry(child, &pos, &size, nullptr, nullptr);
        // The lower edge belongs to a row and the upper one does not. Where one row covers 0 to 24
        // and the next 24 to 48, y = 24 hits only the second.
        if (point.x >= pos.x && point.x < pos.x + size.x && point.y >= pos.y && point.y < pos.y + size.y)
            return code;
    }
    return START_MENU_ITEMS;
}

// Accepts START_MENU_ITEMS and items without a row and does nothing for them, so callers can pass
// the old and the new highlight without checking.
void HighlightRow(HFrame menu, uint32_t item, uint32_t on) {
    if (item < START_MENU_ITEMS)
        if (const HFrame row = FrameGetChild(menu, item))
            FrameSendMsg(row, ROW_MSG_HIGHLIGHT, StartMenuData(on), nullptr);
}

// Passes a row's notifications on to the button and adds what the row leaves out: the item, taken
// from the child code, and the point in the button's coordinates. Other children's notifications
// are left to the default handling.
bool OnMenuNotify(const FrameMsgHdr& hdr, const FrameNotifyData& n) {
    if (n.childCode >= START_MENU_ITEMS)
        return false;
    switch (n.notifyId) {
        case MENU_NOTIFY_CHOOSE:
            FrameNotify(hdr.frameId, MENU_NOTIFY_CHOOSE, StartMenuData(n.childCode), nullptr);
            return true;
        case MENU_NOTIFY_CLOSE:
            FrameNotify(hdr.frameId, MENU_NOTIFY_CLOSE, nullptr, nullptr);
            return true;
        case MENU_NOTIFY_OUT: {
            const Vec2& p = *static_cast<const Vec2*>(n.data);
            const Vec2 point = FrameMapPoint(hdr.frameId, p, FrameGetParent(hdr.frameId));
            GmStartMenuPin out = {n.childCode, point.x, point.y};
            FrameNotify(hdr.frameId, MENU_NOTIFY_OUT, &out, nullptr);
            return true;
        }
        default:
            return false;
    }
}

// ---- StartRow ----

struct StartRow {
    Vec2 press = {};
    // Set from the start of an item drag until the drag ends. It stops a second drag from starting
    // and keeps the release from choosing the row.
    bool dragging = false;
    uint32_t item = START_MENU_ITEMS;
};

HFrame MakeRowText(HFrame row, uint32_t code, uint32_t styles, const char16_t* text, GrColor color) {
    const HFrame frame = FrameCreate(row, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(frame, 7);
    FrameSendMsg(frame, 91, StartMenuData(16), nullptr);
    FrameSendMsg(frame, 90, StartMenuData(color), nullptr);
    CtlTextSetCodedText(frame, text);
    return frame;
}

void OnRowCreate(const FrameMsgHdr& hdr, void* data) {
    StartRow* row = GmCtlObjNew<StartRow>(hdr, "!*hdr.param");
    // On creation, data points to the creation parameter, which is itself the item packed into a
    // pointer. Hence the one dereference before unpacking.
    row->item = StartMenuWord(*static_cast<void* const*>(data));
    if (row->item >= START_MENU_ITEMS)
        AssertFailed("m_item < START_MENU_ITEMS", __FILE__, __LINE__);
    FrameSetGamepadFlags(hdr.frameId, FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_FOCUSABLE, 0);
    const HFrame icon =
        FrameCreate(hdr.frameId, 0x3000300, ROW_ICON, GmStartMenuIconProc, StartMenuData(row->item), nullptr);
    FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, FRAME_MOUSE_LEFT);
    const HFrame selection =
        FrameCreate(hdr.frameId, 0x80, ROW_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
    FrameSetSiblingLayer(selection, -1);
    // Read once. The colours of the texts follow this value for the life of the row.
    const bool enabled = GmStartMenuIsItemEnabled(row->item);
    MakeRowText(hdr.frameId, ROW_NAME, 0x22300, GmStartMenuGetItemText(row->item),
                enabled ? NAME_COLOR : ROW_GREY);
    uint32_t action, key;
    GmStartMenuGetItemKey(row->item, &action, &key);
    // The key's text is made only outside gamepad mode and for an item with a key. Measuring and
    // layout look the child up and leave out its space when it is missing.
    if (!FrameIsGamepadMode() && key < START_MENU_NO_KEY)
        MakeRowText(hdr.frameId, ROW_KEY, 0x24300, ConstKeyGetName(key), enabled ? 0xFFFFFFFF : ROW_GREY);
}

// The icon, 21 high, is centred, 1.5 units from the edge in a row of 24. The name starts at 28,
// the same 24 + 4 that RowMeasure counts, so the two have to change together.
void OnRowSize(HFrame row, const FrameSizeMsg& size) {
    if (const HFrame icon = FrameGetChild(row, ROW_ICON))
        FrameSetRect(icon, {0, (size.height - 21) / 2}, {21, 21});
    if (const HFrame selection = FrameGetChild(row, ROW_SELECTION))
        FrameSetRect(selection, {0, 0}, {size.width, size.height});
    if (const HFrame name = FrameGetChild(row, ROW_NAME))
        FrameSetRect(name, {28, 0}, {FrameMeasureUnbounded(name).x, 24});
    if (const HFrame key = FrameGetChild(row, ROW_KEY)) {
        const float w = FrameMeasureUnbounded(key).x;
        FrameSetRect(key, {GmStartMenuKeyTextX(size.width, w), 0}, {w, size.height});
    }
}

Vec2 RowMeasure(HFrame row) {
    float width = 24 + 4;
    if (const HFrame name = FrameGetChild(row, ROW_NAME))
        width += FrameMeasureUnbounded(name).x;
    if (const HFrame key = FrameGetChild(row, ROW_KEY)) {
        const float w = FrameMeasureUnbounded(key).x;
        // Matches GmStartMenuKeyTextX. A short key takes a fixed 30, a long one its width plus 4
        // on either side. With a name 100 wide, a key of 12 gives 28 + 100 + 30 = 158, and a key
        // of 40 gives 176.
        width += w <= 26 ? 30 : w + 8;
    }
    return {width, 24};
}

// All the ways of lighting a row end here, so the selection and the icon change together. The
// selection has to exist, while the icon may be missing.
void RowHighlight(HFrame row, uint32_t on) {
    const HFrame selection = FrameGetChild(row, ROW_SELECTION);
    if (!selection)
        AssertFailed("selectionFrameId", __FILE__, __LINE__);
    FrameSendMsg(selection, 86, StartMenuData(on), nullptr);
    if (const HFrame icon = FrameGetChild(row, ROW_ICON))
        FrameSendMsg(icon, START_ICON_MSG_HIGHLIGHT, StartMenuData(on), nullptr);
}

void OnRowMove(const FrameMsgHdr& hdr, StartRow& row, const FrameMouseMsg& move) {
    // An item can be dragged out only with the left button held, by a real mouse and with the
    // preference on. Otherwise the move is ignored, and the release still chooses the row.
    if (row.dragging || !(move.buttonState & 1) || (move.flags & FRAME_MOUSE_EVENT_GAMEPAD) ||
        !PrefGetFlag(START_MENU_DRAG_PREF))
        return;
    const float dx = move.x - row.press.x;
    const float dy = move.y - row.press.y;
    if (dx * dx + dy * dy < ROW_DRAG_SQ)
        return;
    row.dragging = true;
    GmStartMenuBeginDrag(hdr.frameId, row.item, START_MENU_DRAG_ITEM);
}

void OnRowDragEnd(const FrameMsgHdr& hdr, StartRow& row, const FrameDragSourceMsg& end) {
    FrameEndDragFrame();
    FrameClearCursor(hdr.frameId);
    // Cleared before the accept test, so a drag that nobody accepted also leaves the row ready for
    // the next press.
    row.dragging = false;
    if (!end.accept)
        return;
    // The point is taken 12 units left of and below the pointer, then turned into the menu's
    // coordinates, which is what OnMenuNotify expects.
    Vec2 point = FrameMapPoint(hdr.frameId, {end.x - 12, end.y - 12}, FrameGetParent(hdr.frameId));
    FrameNotify(hdr.frameId, MENU_NOTIFY_OUT, &point, nullptr);
}

}  // namespace

// Returns the menu's lower left corner in the button's coordinates. For a button of 84 by 21 and a
// menu of 190 by 200, the unmirrored place is (0, 6), with the menu rising from the button.
// Mirrored both ways it is (-106, -185): the right edges line up and the menu's top is at 15. A
// centre exactly in the middle is not mirrored.
GmStartMenuPlace GmStartMenuPlaceMenu(const Vec2& pos, const Vec2& size, const Vec2& parent,
                                      const Vec2& menu) {
    GmStartMenuPlace place;
    place.mirrorX = pos.x + size.x / 2 > parent.x / 2;
    place.mirrorY = pos.y + size.y / 2 > parent.y / 2;
    // Toward the middle of the screen, overlapping the button by 15 units.
    place.y = place.mirrorY ? MENU_OVERLAP - menu.y : size.y - MENU_OVERLAP;
    place.x = place.mirrorX ? size.x - menu.x : 0;
    return place;
}

// Short keys are centred 13 units from the row's right end, so they form a column, and longer ones
// end 4 units before it. In a row of 180, a key 12 wide starts at 161 and one 40 wide at 136. A
// width of exactly 26 is still centred and reaches the row's end.
float GmStartMenuKeyTextX(float rowWidth, float textWidth) {
    return textWidth > 26 ? rowWidth - textWidth - 4 : rowWidth - 13 - textWidth / 2;
}

uint32_t GmStartMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The object comes first, because the other handlers fetch it and use it without a
            // check.
            GmCtlObjNew<StartButton>(hdr, "!*hdr.param");
            // The picture's art lives while a button does.
            if (sm_classRefCount++ == 0) {
                if (sm_imageList)
                    AssertFailed("!sm_imageList", __FILE__, __LINE__);
                sm_imageList = FrameImageListCreateFromArt(17, 7, 18, {128, 27}, {128, 128},
                                                           UiCtlArt::CPath(BUTTON_ART), 4);
            }
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_MODE);
            const uint32_t result = FrameDefProc(hdr, data, out);
            TArray<char16_t> label;
            CtlBtnSetCodedText(hdr.frameId, TextEncodeIdToBuffer(&label, BUTTON_LABEL));
            return result;
        }
        case FRAME_MSG_DESTROY:
            // The count goes down only when there was an object to free, which pairs it with the
            // increment on creation.
            if (GmCtlObjFree<StartButton>(hdr)) {
                if (!sm_classRefCount)
                    AssertFailed("sm_classRefCount > 0", __FILE__, __LINE__);
                if (--sm_classRefCount == 0) {
                    if (!sm_imageList)
                        AssertFailed("sm_imageList", __FILE__, __LINE__);
                    FrameImageListClose(sm_imageList);
                    // Cleared so that the next first button finds no list and makes a new one.
                    sm_imageList = nullptr;
                }
            }
            break;
        case FRAME_MSG_ADD:
            OnButtonPicture(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameAddMsg*>(data));
            return 0;
        case 95:
            OnButtonLabel(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameTextMsg*>(data));
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            OnButtonPadArt(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_GAMEPAD_MODE:
            // The pad art depends on the mode, so the content has to be built again when the mode
            // changes. The message arrives because creation registered for it.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (!data)
                AssertFailed("clientBorder", __FILE__, __LINE__);
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {84, 21};
            return 0;
        case FRAME_MSG_MOVE: {
            const auto& move = *static_cast<const FrameMoveMsg*>(data);
            StartButton& b = *GmCtlObjOf<StartButton>(hdr);
            // Decided by the left edge, not the centre: in a parent 1000 wide, 400 is mirrored and
            // 500 is not. The content is rebuilt only when the side changes.
            const bool mirrored = move.x < move.parentWidth / 2;
            if (mirrored != b.mirrored) {
                b.mirrored = mirrored;
                FrameInvalidateContent(hdr.frameId);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            OnButtonPress(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnButtonMove(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameMouseMsg*>(data));
            break;
        case FRAME_MSG_MOUSE_UP:
            OnButtonRelease(hdr, *GmCtlObjOf<StartButton>(hdr), *static_cast<const FrameMouseMsg*>(data));
            break;
        case START_MENU_MSG_TOGGLE: {
            StartButton& b = *GmCtlObjOf<StartButton>(hdr);
            if (MenuOpen(b))
                CloseMenu(b);
            else
                OpenMenu(hdr.frameId, b, true);
            return 0;
        }
        case FRAME_MSG_DRAG_OVER: {
            const auto& over = *static_cast<const FrameDragTargetMsg*>(data);
            // Only a drag of an icon gets an answer. For other kinds the accept value is left as
            // it was.
            if (over.type == START_MENU_DRAG_ICON)
                *over.accept = START_MENU_DRAG_ITEM;
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (OnButtonNotify(hdr, *GmCtlObjOf<StartButton>(hdr),
                               *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmStartMenuPopupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnMenuCreate(hdr);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<StartPopup>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            OnMenuContent(hdr, *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            OnMenuBorder(hdr.frameId, static_cast<FrameInsets*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            OnMenuSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = MenuMeasure(hdr.frameId);
            return 0;
        case MENU_MSG_CHOOSE_AT: {
            const uint32_t item = ItemAt(hdr.frameId, *static_cast<const Vec2*>(data));
            // Sends the button the same notification as a click on a row does, so both ways of
            // choosing end in OnButtonNotify.
            if (item < START_MENU_ITEMS)
                FrameNotify(hdr.frameId, MENU_NOTIFY_CHOOSE, StartMenuData(item), nullptr);
            return 0;
        }
        case MENU_MSG_HIGHLIGHT_AT: {
            StartPopup& popup = *GmCtlObjOf<StartPopup>(hdr);
            const uint32_t item = ItemAt(hdr.frameId, *static_cast<const Vec2*>(data));
            // Rows are told only when the item changes. Leaving the rows yields START_MENU_ITEMS,
            // which puts the old row out and lights none.
            if (item != popup.highlighted) {
                HighlightRow(hdr.frameId, popup.highlighted, 0);
                HighlightRow(hdr.frameId, item, 1);
                popup.highlighted = item;
            }
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (OnMenuNotify(hdr, *static_cast<const FrameNotifyData*>(data)))
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmStartMenuRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnRowCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<StartRow>(hdr);
            break;
        case FRAME_MSG_SIZE:
            OnRowSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = RowMeasure(hdr.frameId);
            return 0;
        case FRAME_MSG_MOUSE_FOCUS:
            // The data word is the new focus state, so this both lights the row and puts it out.
            // The message then goes on to the default handling, unlike ROW_MSG_HIGHLIGHT.
            RowHighlight(hdr.frameId, StartMenuWord(data));
            break;
        case ROW_MSG_HIGHLIGHT:
            RowHighlight(hdr.frameId, StartMenuWord(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto& press = *static_cast<const FrameMouseMsg*>(data);
            if (press.button == 0) {
                StartRow& row = *GmCtlObjOf<StartRow>(hdr);
                row.press = {press.x, press.y};
                row.dragging = false;
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_UP:
            if (static_cast<const FrameMouseMsg*>(data)->button == 0 &&
                !GmCtlObjOf<StartRow>(hdr)->dragging) {
                // No item is sent, because the menu finds it from the row's child code. A release
                // that belongs to a drag goes to the default handling instead.
                FrameNotify(hdr.frameId, MENU_NOTIFY_CHOOSE, nullptr, nullptr);
                return 0;
            }
            break;
        case FRAME_MSG_MOUSE_MOVE:
            OnRowMove(hdr, *GmCtlObjOf<StartRow>(hdr), *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_DRAG_END:
            OnRowDragEnd(hdr, *GmCtlObjOf<StartRow>(hdr), *static_cast<const FrameDragSourceMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto& n = *static_cast<const FrameNotifyData*>(data);
            // The icon takes hover itself, so it reports it here and the whole row lights up while
            // the pointer is on the icon.
            if (n.childCode == ROW_ICON && n.notifyId == START_ICON_NOTIFY_HOVER) {
                RowHighlight(hdr.frameId, StartMenuWord(n.data));
                return 0;
            }
            break;
        }
        case FRAME_MSG_GAMEPAD_ACTION: {
            const uint32_t button = static_cast<const uint32_t*>(data)[1];
            // Button 1 chooses the row and button 2 closes the menu. Both are marked as handled
            // through the result and, when the caller gave one, through out. Other buttons go on
            // to the default handling.
            if (button == 1 || button == 2) {
                if (out)
                    *static_cast<uint32_t*>(out) = 1;
                FrameNotify(hdr.frameId, button == 1 ? MENU_NOTIFY_CHOOSE : MENU_NOTIFY_CLOSE, nullptr,
                            nullptr);
                return 1;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
