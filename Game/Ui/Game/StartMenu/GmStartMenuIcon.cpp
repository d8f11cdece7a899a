// The start menu icon: one item's picture, inside each menu row and as a shortcut pinned onto the
// game view, where it uses its item when clicked, moves when dragged and goes when dragged back onto
// the start menu button.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/StartMenu/GmStartMenuInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <cstring>

namespace {

// Draws a start menu item as a button with four looks, taken from an image list that all living
// icons share. GmStartMenuIconProc receives the messages, keeps the press, drag and highlight
// state in a StartIcon, and leaves ordinary button work to UiCtlBtnProc beneath it. A press
// followed by enough movement goes to GmStartMenuBeginDrag, which asks the icon for a model of its
// picture. The end of the drag comes back to the source icon, which changes nothing itself but
// notifies of a move or a removal.
constexpr uint32_t ICON_ART = 16921764;
constexpr uint32_t CURSOR_HOVER = 16912667;
constexpr uint32_t CURSOR_PLAIN = 16786428;
constexpr uint32_t CURSOR_DROP = 16786546;
constexpr uint32_t CURSOR_TEXTURE = 16867547;
constexpr float START_ICON_SIDE = 24.0f;
// Compared with a squared length, so no root is needed: the drag starts 8 units from the press. A
// movement of (5, 6) gives 61 and stays a click, (6, 6) gives 72 and drags.
constexpr float DRAG_DISTANCE_SQ = 64.0f;
// Serves both as a bit number in the mask of layers to build and as the layer index given to the
// frame, so the two uses must agree.
constexpr uint32_t PICTURE_LAYER = 5;

// Made by the first icon and closed by the last; null in between, which OnIconCreate checks.
HFrameImageList s_icons;
uint32_t s_instanceCount;

struct StartIcon {
    // Where button 0 last went down; the drag distance is measured from here.
    Vec2 press = {};
    // Keeps further movement of the same press from starting a second drag.
    bool dragging = false;
    // Nonzero shows the hot picture even without mouse or keyboard focus.
    uint32_t highlight = 0;
    uint32_t firstImage = 0;
    // One past the last valid item, so it stands for no item until OnIconCreate sets it.
    uint32_t item = START_MENU_ITEMS;
};

void SetIconCursor(HFrame frame, uint32_t fileId, int32_t x, int32_t y) {
    FrameSetCursorFile(frame, UiCtlArt::CPath(fileId), x, y);
}

void OnIconCreate(const FrameMsgHdr& hdr, void* data) {
    StartIcon* icon = GmCtlObjNew<StartIcon>(hdr, "!*hdr.param");
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_DROP, 0);
    if (s_instanceCount++ == 0) {
        if (s_icons)
            AssertFailed("!s_icons", __FILE__, __LINE__);
        s_icons = FrameImageListCreateFromArt(3, 1, 0, {24, 24}, {256, 256}, UiCtlArt::CPath(ICON_ART), 72);
    }
    // The item number is the value of the pointer itself, not something it points at, so it must
    // not be dereferenced.
    const uint32_t item = uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(data)));
    if (item >= START_MENU_ITEMS)
        AssertFailed("m_item < START_MENU_ITEMS", __FILE__, __LINE__);
    icon->item = item;
    // Each cell holds four consecutive images. Item 10 has cell 14, so its images are 56 to 59.
    icon->firstImage = 4 * GmStartMenuGetItem(item).iconCell;
    FrameInvalidateContent(hdr.frameId);
    if (!(hdr.styles & START_ICON_STYLE_NO_TIP)) {
        const char16_t* text = GmStartMenuGetItemText(item);
        // The size is in bytes and counts the terminating null: a text of 9 characters gives 20.
        FrameSetTooltip(hdr.frameId, 0, UiTipTextProc, text,
                        uint32_t((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t)));
    }
    FrameRegisterMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void OnIconDestroy(const FrameMsgHdr& hdr) {
    // An icon whose state was not freed here leaves the shared count alone.
    if (!GmCtlObjFree<StartIcon>(hdr))
        return;
    if (!s_icons || !s_instanceCount)
        AssertFailed("s_icons", __FILE__, __LINE__);
    if (--s_instanceCount == 0) {
        FrameImageListClose(s_icons);
        // Must be null again, or the next first icon would fail the check in OnIconCreate.
        s_icons = nullptr;
    }
}

void OnIconPicture(const FrameMsgHdr& hdr, const StartIcon& icon, const FrameContentParams& params) {
    if (!(params.layers & (1u << PICTURE_LAYER)))
        return;
    const bool hot = FrameHasMouseFocus(hdr.frameId) || FrameHasFocus(hdr.frameId) || icon.highlight;
    const bool pressed = CtlBtnIsPushed(hdr.frameId);
    // Adds 0 for plain, 1 for hot, 2 for pressed and 3 for both. With a first image of 56, a
    // pressed icon under the mouse shows 59.
    const uint32_t image = icon.firstImage + (pressed ? 2 : 0) + (hot ? 1 : 0);
    // 21 of the image's 24 units cover the control; the rest lies past its right and lower sides.
    const GrRect rect = {0, -3, params.width * START_ICON_SIDE / 21, params.height};
    FrameSetLayerImage(hdr.frameId, rect, s_icons, image, PICTURE_LAYER, nullptr);
}

void OnIconMouseMove(const FrameMsgHdr& hdr, StartIcon& icon, const FrameMouseMsg& move) {
    if (icon.dragging || !(move.buttonState & 1))
        return;
    // Measured from the press and not from the previous move, so a slow drag made of small steps
    // still adds up.
    const float dx = move.x - icon.press.x;
    const float dy = move.y - icon.press.y;
    if (dx * dx + dy * dy < DRAG_DISTANCE_SQ)
        return;
    GmStartMenuBeginDrag(hdr.frameId, icon.item, START_MENU_DRAG_ICON);
    icon.dragging = true;
}

void OnIconDragEnd(const FrameMsgHdr& hdr, StartIcon& icon, const FrameDragSourceMsg& end) {
    FrameEndDragFrame();
    FrameClearCursor(hdr.frameId);
    // Cleared before the notifications, because the icon's state may be gone once one of them
    // returns.
    icon.dragging = false;
    if (end.accept == START_MENU_DRAG_ICON) {
        // Half the 24-unit side is taken off, turning the cursor's point into the icon's corner: a
        // drop at (30, 40) gives (18, 28), then mapped into the parent. This matches the drag
        // picture, which is centred on the cursor. Any other accept value, such as 0, leaves the
        // icon where it was.
        Vec2 point = FrameMapPoint(hdr.frameId, {end.x - 12, end.y - 12}, FrameGetParent(hdr.frameId));
        FrameNotify(hdr.frameId, START_ICON_NOTIFY_MOVE, &point, nullptr);
    } else if (end.accept == START_MENU_DRAG_ITEM) {
        FrameNotify(hdr.frameId, START_ICON_NOTIFY_REMOVE, nullptr, nullptr);
    }
}

// The tooltip opens toward the middle of the screen.
void OnIconMove(HFrame frame, const FrameMoveMsg& move) {
    uint32_t placement, anchor;
    GmStartMenuIconTooltipPlacement(move, &placement, &anchor);
    FrameSetTooltipPlacement(frame, placement, anchor, {0, 0});
}

}  // namespace

void GmStartMenuIconTooltipPlacement(const FrameMoveMsg& move, uint32_t* placement, uint32_t* anchor) {
    // The exact middle counts as left and low. Placement and anchor swap between the lower and
    // upper halves: at (100, 100) in a 1000 x 800 parent they are 10 and 3, at (100, 700) they are
    // 3 and 10.
    const bool left = move.x <= move.parentWidth / 2;
    const bool low = move.y <= move.parentHeight / 2;
    *placement = left ? (low ? 10 : 3) : (low ? 12 : 5);
    *anchor = left ? (low ? 3 : 10) : (low ? 5 : 12);
}

HGrModel GmStartMenuIconModel(uint32_t firstImage, const Vec2& size, const Vec2& offset) {
    // The picture comes from the icons' shared list, so at least one icon must be alive.
    if (!s_instanceCount)
        AssertFailed("s_instanceCount", __FILE__, __LINE__);
    if (!s_icons)
        AssertFailed("s_icons", __FILE__, __LINE__);
    Vec2 texDims, texPos;
    const HGrMaterial material = FrameImageListGetImage(s_icons, firstImage, &texDims, &texPos);
    // The 21 units of the image that cover a control, from its origin.
    const FrameSt st0 = {texPos.x, texPos.y};
    // 0.875 is 21 / 24, the same share of the image that OnIconPicture fits to the control.
    const FrameSt st1 = {texPos.x + texDims.x * 0.875f, texPos.y + texDims.y * 0.875f};
    const HGrModel model =
        FrameModelRect({-offset.x, -offset.y, size.x - offset.x, size.y - offset.y}, st0, st1, material);
    if (model)
        GrModelSetColor(model, 0x80808080);
    // Released only after the model has been built with it, and also when no model came back.
    HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
    return model;
}

void GmStartMenuBeginDrag(HFrame source, uint32_t item, uint32_t kind) {
    GmStartMenuIconModelReq req = {START_ICON_SIDE, START_ICON_SIDE, 12, 12};
    HGrModel model = nullptr;
    // A row without a child 0 yields no model, and the drag then starts without a picture.
    if (const HFrame icon = kind == START_MENU_DRAG_ICON ? source : FrameGetChild(source, 0))
        FrameSendMsg(icon, START_ICON_MSG_DRAG_MODEL, &req, &model);
    FrameBeginDragFrame(0, CtlDragModelProc, model ? &model : nullptr, START_ICON_SIDE, START_ICON_SIDE, 0,
                        0);
    // The model was handed to this function, so it is closed here, after the drag frame has been
    // given it.
    if (model)
        FrameGetModelOps().close(model);
    FrameDragStart(source, 0, 1, kind, &item, sizeof(item));
}

// Cases that return end the message here; those that break also pass it to FrameDefProc, so the
// button below still sees presses, movement and focus.
uint32_t GmStartMenuIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            // The button below takes no label: the create parameter is the item.
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = UiCtlBtnProc;
            create->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE:
            OnIconCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            OnIconDestroy(hdr);
            break;
        case FRAME_MSG_ADD:
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            OnIconPicture(hdr, *GmCtlObjOf<StartIcon>(hdr), *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto& press = *static_cast<const FrameMouseMsg*>(data);
            if (press.button == 0) {
                StartIcon& icon = *GmCtlObjOf<StartIcon>(hdr);
                icon.press = {press.x, press.y};
                icon.dragging = false;
            }
            break;
        }
        case FRAME_MSG_MOUSE_FOCUS: {
            const uint32_t on = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (hdr.styles & START_ICON_STYLE_HOVER_CURSOR) {
                if (on)
                    SetIconCursor(hdr.frameId, CURSOR_HOVER, 7, 14);
                else
                    SetIconCursor(hdr.frameId, CURSOR_PLAIN, 0, 0);
            }
            // Sent whatever the cursor style, with the focus value passed on so that the receiver
            // can tell entering from leaving.
            FrameNotify(hdr.frameId, START_ICON_NOTIFY_HOVER, data, nullptr);
            FrameInvalidateContent(hdr.frameId);
            break;
        }
        case FRAME_MSG_MOUSE_MOVE:
            OnIconMouseMove(hdr, *GmCtlObjOf<StartIcon>(hdr), *static_cast<const FrameMouseMsg*>(data));
            break;
        // An icon accepts dragged icons, so a drop on another icon, or a short drag ending over
        // the icon itself, still counts as a move in OnIconDragEnd.
        case FRAME_MSG_DRAG_OVER: {
            const auto& over = *static_cast<const FrameDragTargetMsg*>(data);
            if (over.type == START_MENU_DRAG_ICON)
                *over.accept = START_MENU_DRAG_ICON;
            break;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto& status = *static_cast<const FrameDragSourceMsg*>(data);
            // Zero means that nothing under the cursor takes the drag. Accept values other than
            // the two kinds leave the cursor unchanged.
            if (status.accept == 0) {
                SetIconCursor(hdr.frameId, CURSOR_PLAIN, 0, 0);
                FrameSetCursorTextureFile(hdr.frameId, UiCtlArt::CPath(CURSOR_TEXTURE));
            } else if (status.accept == START_MENU_DRAG_ITEM || status.accept == START_MENU_DRAG_ICON) {
                SetIconCursor(hdr.frameId, CURSOR_DROP, 0, 0);
            }
            break;
        }
        case FRAME_MSG_DRAG_END:
            // The game view may replace the icon while it hears of the drop.
            OnIconDragEnd(hdr, *GmCtlObjOf<StartIcon>(hdr), *static_cast<const FrameDragSourceMsg*>(data));
            return 0;
        case FRAME_MSG_MOVE:
            OnIconMove(hdr.frameId, *static_cast<const FrameMoveMsg*>(data));
            break;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {START_ICON_SIDE, START_ICON_SIDE};
            return 0;
        case START_ICON_MSG_DRAG_MODEL: {
            const auto& req = *static_cast<const GmStartMenuIconModelReq*>(data);
            *static_cast<HGrModel*>(out) = GmStartMenuIconModel(
                GmCtlObjOf<StartIcon>(hdr)->firstImage, {req.width, req.height}, {req.offsetX, req.offsetY});
            return 0;
        }
        case START_ICON_MSG_HIGHLIGHT:
            GmCtlObjOf<StartIcon>(hdr)->highlight = uint32_t(reinterpret_cast<uintptr_t>(data));
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            // Only the drag preference being switched off asks for removal; null data, another
            // flag or switching it on does nothing.
            if (data && *static_cast<const uint32_t*>(data) == START_MENU_DRAG_PREF &&
                !PrefGetFlag(START_MENU_DRAG_PREF))
                FrameNotify(hdr.frameId, START_ICON_NOTIFY_REMOVE, nullptr, nullptr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
