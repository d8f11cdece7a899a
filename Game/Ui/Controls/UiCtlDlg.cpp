// The dialog frame of every game window: frame art, title bar, close button, maximise toggle and
// resize grip, the non-client hit test behind them, the close keys, and the notice that a window
// was placed. Added over a window's own procedure with the dialog style as its class flags.
#include "Game/Ui/Controls/UiCtl.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Download/DlFeature.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlDlgCaption.h"
#include "Game/Ui/Controls/UiCtlDlgInt.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace UiCtlDlgDetail {

// Draws and runs the window frame that dialogs share: art, title, buttons, hit testing, close keys
// and placement. UiCtlDlgProc works out the effective style afresh for each message, hands the
// work to small handlers and passes most messages on to FrameDefProc. Drawing, client insets and
// hit testing all take their measures from UiCtlDlgSizesOf, so a change there moves what is seen
// and what is clicked together. The close keys depend on style, a preference and the maximised
// state, and are registered again whenever one of the last two may have changed. The image list,
// backdrop and options are shared by all dialogs.
HFrameImageList s_imgList;
// At most one backdrop exists at a time: a large dialog creates it only when there is none.
HFrame s_backdrop;
uint32_t s_options;

// The colour is kept in the frame's parameter slot itself instead of behind a pointer, so there is
// nothing to allocate or free. An untouched slot reads as 0, which has no alpha and so means no
// tint.
GrColor Tint(const FrameMsgHdr& hdr) {
    return GrColor(uintptr_t(*hdr.param));
}

// Receivers get the address of a local that holds the frame, so they must read it during the
// broadcast.
void BroadcastPlaced(HFrame frame) {
    HFrame data = frame;
    FrameBroadcastMsg(UI_MSG_DIALOG_PLACED, &data, nullptr);
}

void OnClassRegister() {
    // Registering twice would lose the handle of the first list.
    if (s_imgList)
        AssertFailed("!s_imgList", __FILE__, __LINE__);
    s_imgList = ButtonImageList();
}

void OnClassUnregister() {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(s_imgList));
    // Cleared so that the class can be registered again without tripping the assert in
    // OnClassRegister.
    s_imgList = nullptr;
}

void OnCreate(const FrameMsgHdr& hdr, uint32_t style) {
    UiCtlDlgUpdateCloseKeys(hdr.frameId, style);
    // Both broadcasts change what the dialog does: the preference decides whether Escape closes
    // it, and gamepad mode changes the title text and the button hint.
    FrameRegisterMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_MODE);
    if ((style & UI_CTL_DLG_STYLE_LARGE) && !s_backdrop)
        s_backdrop = CreateBackdrop(hdr.frameId);
}

void OnDestroy() {
    if (s_backdrop) {
        const HFrame backdrop = s_backdrop;
        // Zeroed before the destroy call, so code that runs during it finds no backdrop to destroy
        // a second time.
        s_backdrop = 0;
        FrameDestroy(backdrop);
    }
}

void OnSetColor(const FrameMsgHdr& hdr, void* data) {
    const auto color = GrColor(uintptr_t(data));
    // An unchanged colour is not worth a rebuild of the content.
    if (color == Tint(hdr))
        return;
    *hdr.param = reinterpret_cast<void*>(uintptr_t(color));
    FrameInvalidateContent(hdr.frameId);
}

// Needs no style check, because UiCtlDlgSetCloseKeys registers these keys only while the dialog
// may be closed by them.
void OnKey(HFrame frame, const FrameKeyMsg* key) {
    if (key && (key->key == UI_CTL_DLG_KEY_ESCAPE || key->key == UI_CTL_DLG_KEY_CLOSE_ACTION))
        FrameClose(frame);
}

void OnNcElements(HFrame frame, const FrameNcElementsMsg* msg) {
    // 0x24 stands for layers 2 and 5, where UiCtlDlgDrawFrame puts the button images and the
    // gamepad hint. Hovering or pressing a button therefore leaves the frame art and title alone.
    if (msg->changed & ((1u << FRAME_NC_CLOSE) | (1u << FRAME_NC_TOGGLE)))
        FrameInvalidateLayers(frame, 0x24);
}

void OnToggle(HFrame frame, uint32_t style) {
    BroadcastPlaced(frame);
    // A maximised dialog gives up its close keys, so every toggle has to update them.
    UiCtlDlgUpdateCloseKeys(frame, style);
}

// A window stays whole inside the area it stands in: a place saved on a larger screen, or a drag
// past an edge, would leave its title and its close button out of reach. Only a changed place is
// set, so a window that its least size keeps wider than the area settles at once.
void KeepInside(HFrame frame, const FrameMoveMsg& move) {
    // A popup (a message box over its owner) stands on the screen, where the frame system keeps
    // it, not in its owner: clamped to the owner it would lose the size its message measures.
    if (FrameTestStyles(frame, FRAME_STYLE_POPUP))
        return;
    // Without a parent size there is no area to keep to, and clamping would squash the window to
    // nothing.
    if (move.parentWidth <= 0 || move.parentHeight <= 0)
        return;
    // The size is cut first, so that the upper bound for the position cannot fall below 0. In a
    // parent 800 wide, a window of 300 at 700 moves to 500, and one of 1000 at 50 becomes 800 at
    // 0.
    const float w = std::min(move.width, move.parentWidth);
    const float h = std::min(move.height, move.parentHeight);
    const float x = std::clamp(move.x, 0.0f, move.parentWidth - w);
    const float y = std::clamp(move.y, 0.0f, move.parentHeight - h);
    // Differences below half a unit count as rounding and do not cause a new placement.
    constexpr float SAME = 0.5f;
    if (std::fabs(x - move.x) < SAME && std::fabs(y - move.y) < SAME && std::fabs(w - move.width) < SAME &&
        std::fabs(h - move.height) < SAME)
        return;
    FramePlacement placement = {};
    FrameGetPosition(frame, &placement);
    // The place is rewritten relative to the left and bottom edges. Of the old flags only the
    // toggled one is kept, so clamping does not end the maximised state.
    const FramePlacement inside = {
        FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM | (placement.flags & FRAME_PLACEMENT_TOGGLED), x, y, x + w,
        y + h};
    if (inside.flags == placement.flags && inside.left == placement.left &&
        inside.bottom == placement.bottom && inside.right == placement.right && inside.top == placement.top)
        return;
    FrameSetPosition(frame, &inside);
}

void OnMove(HFrame frame, uint32_t style, const FrameMoveMsg* move) {
    if (move)
        KeepInside(frame, *move);
    // A dialog without a maximise button could never leave that state, so a toggled flag in its
    // placement is removed.
    if (!(style & UI_CTL_DLG_STYLE_MAXIMIZE) && UiCtlDlgIsMaximized(frame)) {
        FramePlacement placement = {};
        FrameGetPosition(frame, &placement);
        placement.flags &= ~FRAME_PLACEMENT_TOGGLED;
        FrameSetPosition(frame, &placement);
    }
    // Comes last because it reads the maximised state, which the lines above may just have
    // changed.
    UiCtlDlgUpdateCloseKeys(frame, style);
}

void OnPlacementEnd(HFrame frame, uint32_t style) {
    if (!(style & UI_CTL_DLG_STYLE_NO_PLACEMENT_NOTICE))
        BroadcastPlaced(frame);
}

void OnPrefFlag(HFrame frame, uint32_t style, const void* data) {
    // The message carries the number of the changed preference; only this one affects the close
    // keys.
    if (data && *static_cast<const uint32_t*>(data) == UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN)
        UiCtlDlgUpdateCloseKeys(frame, style);
}

}  // namespace UiCtlDlgDetail

// ---- Shared with the tabbed dialog ----

UiCtlDlgSizes UiCtlDlgSizesOf(uint32_t style) {
    const bool large = style & UI_CTL_DLG_STYLE_LARGE;
    const bool title = style & UI_CTL_DLG_STYLE_TITLE;
    UiCtlDlgSizes s;
    s.T = large ? 48.0f : 32.0f;
    s.S = large ? 24.0f : 16.0f;
    s.K = large ? 38.0f : 20.0f;
    s.E = large ? 8.0f : 0.0f;
    // Negative values lie below the top edge; without a title the buttons stick out 2 units above
    // it.
    s.B = title ? (large ? -6.0f : -2.0f) : 2.0f;
    s.C = title ? -26.0f : -28.0f;
    return s;
}

GrRect UiCtlDlgContentRect(const FrameContentParams& p) {
    return p.frameRect;
}

GrRect UiCtlDlgArtRect(const GrRect& content) {
    return UiCtlArt::Grow(content, -3, -5, 3, 12);
}

// For a small titled frame of 400 by 300 this gives x 376 to 392 and y 282 to 298, with y counted
// upwards from the bottom.
GrRect UiCtlDlgCloseRect(uint32_t style, const GrRect& content) {
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    return {content.x1 - 8 - s.S, content.y1 + s.B - s.S, content.x1 - 8, content.y1 + s.B};
}

// In the same 400 by 300 frame the toggle covers x 358 to 374, which leaves a gap of 2 units
// before the close button. It stays 16 units large in both frame sizes.
GrRect UiCtlDlgToggleRect(uint32_t style, const GrRect& content) {
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    return {content.x1 + s.C - 16, content.y1 + s.B - 16, content.x1 + s.C, content.y1 + s.B};
}

// Only the origin moves, to the lower left corner of the client area; the size stays the same.
GrRect UiCtlDlgInClient(const FrameContentParams& p, const GrRect& r) {
    const float dx = p.clientRect.x0, dy = p.clientRect.y0;
    return {r.x0 - dx, r.y0 - dy, r.x1 - dx, r.y1 - dy};
}

// The list must cover images 0 to 6: UiCtlDlgCloseImage uses 0 to 2 and UiCtlDlgToggleImage 3 to
// 6.
HFrameImageList UiCtlDlgDetail::ButtonImageList() {
    return FrameImageListCreateFromArt(0, 7, 18, {16, 16}, {128, 16}, UiCtlArt::CPath(UI_CTL_DLG_ART_BUTTONS),
                                       7);
}

// The backdrop is a sibling of the dialog and fills their common parent. The dialog's handle goes
// along as creation data, so that a click on the backdrop can close it.
HFrame UiCtlDlgDetail::CreateBackdrop(HFrame dialog) {
    return FrameCreate(FrameGetParent(dialog), FRAME_STYLE_FILL_PARENT, 0, UiCtlDlgBackdropProc,
                       reinterpret_cast<void*>(uintptr_t(dialog)), nullptr);
}

// Image 0 is idle, 1 hovered and 2 pressed. When the pointer slides off a pressed button it looks
// idle again, because the tracked element is tested first.
uint32_t UiCtlDlgCloseImage(uint32_t clickElement, uint32_t trackElement) {
    if (trackElement != FRAME_NC_CLOSE)
        return 0;
    return clickElement == FRAME_NC_CLOSE ? 2 : 1;
}

uint32_t UiCtlDlgToggleImage(uint32_t maximised, uint32_t clickElement, uint32_t trackElement) {
    // There is no pressed image for the toggle: while held down it shows the plain one. The images
    // are 3 and 4 for a normal window and 5 and 6 for a maximised one, the higher of each pair
    // being hovered.
    const uint32_t hovered = trackElement == FRAME_NC_TOGGLE && clickElement != FRAME_NC_TOGGLE;
    return 3 + 2 * (maximised ? 1 : 0) + hovered;
}

uint32_t UiCtlDlgBodyArt(uint32_t style, GrColor tint) {
    const uint32_t resize = style & (UI_CTL_DLG_STYLE_RESIZE_WIDTH | UI_CTL_DLG_STYLE_RESIZE_HEIGHT);
    // A visible tint replaces the art of every resizable frame with one common piece. A frame that
    // cannot be resized keeps its art whatever the tint.
    if (resize && (tint >> 24))
        return 158484;
    switch (resize) {
        case UI_CTL_DLG_STYLE_RESIZE_WIDTH:
            return 293020;
        case UI_CTL_DLG_STYLE_RESIZE_HEIGHT:
            return 293021;
        case UI_CTL_DLG_STYLE_RESIZE_WIDTH | UI_CTL_DLG_STYLE_RESIZE_HEIGHT:
            return 134711;
        default:
            return 134712;
    }
}

// The bits in p.layers say which layers are being rebuilt, bit n standing for layer n, and each
// part draws only when its own bit is set. Here these are the tint on layer 0, the art on 1, the
// buttons on 2 and the gamepad hint on 5; the title text on 3 is drawn by UiCtlDlgDrawTitle.
void UiCtlDlgDrawFrame(HFrame frame, uint32_t style, GrColor tint, const FrameContentParams& p,
                       HFrameImageList buttons) {
    using namespace UiCtlArt;
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    const GrRect c = UiCtlDlgContentRect(p);
    // The art covers a different rectangle from the content. Buttons and text are placed against
    // the content rectangle, not against this one.
    const GrRect R = UiCtlDlgArtRect(c);
    const bool title = style & UI_CTL_DLG_STYLE_TITLE;
    // Without a title bar, one piece of art covers the whole frame and no tint is drawn.
    if (!title && (p.layers & 0x2)) {
        if (style & UI_CTL_DLG_STYLE_TRANSLUCENT)
            GridTinted(frame, R, 134710, 128, 128, 1, 0x50FFFFFF);
        else
            Grid(frame, R, 134710, 128, 128, 1);
    }
    if (title) {
        if (p.layers & 0x2)
            Grid(frame, {R.x0, R.y1 - s.T, R.x1, R.y1}, 134731, 128, 32, 1);
        // The body ends exactly where the title strip begins, T below the top.
        const GrRect body = {R.x0, R.y0, R.x1, R.y1 - s.T};
        if ((p.layers & 0x1) && (tint >> 24)) {
            const HGrMaterial material = GrMaterialCreateColorEx(tint, 0x20003E0, 0);
            // The fill is inset on the left, right and bottom and reaches up to the title strip.
            // It lies one layer below the body art.
            Solid(frame, {body.x0 + 10, body.y0 + 14, body.x1 - 10, body.y1}, material, 0);
            // The material is created for this one build, so its handle is closed here.
            HandleClose(reinterpret_cast<HandleRec*>(material));
        }
        if (p.layers & 0x2)
            Grid(frame, body, UiCtlDlgBodyArt(style, tint), 128, 128, 1);
    }
    if (style & UI_CTL_DLG_STYLE_CLOSE) {
        if (p.layers & 0x4) {
            const GrRect r = UiCtlDlgCloseRect(style, c);
            FrameSetLayerImage(frame, r, buttons, UiCtlDlgCloseImage(p.clickElement, p.trackElement), 2,
                               nullptr);
        }
        // Shown under the same conditions under which UiCtlDlgUpdateCloseKeys registers the close
        // action, so the hint does not advertise a button that does nothing. The two must change
        // together.
        if ((p.layers & 0x20) && FrameIsGamepadMode() && !(style & UI_CTL_DLG_STYLE_NO_CLOSE_KEYS) &&
            !UiCtlDlgIsMaximized(frame)) {
            HFrameImageList list = nullptr;
            uint32_t index = 0;
            if (UiInputGetActionButtonArt(UI_CTL_DLG_KEY_CLOSE_ACTION, &list, &index, nullptr, nullptr,
                                          nullptr))
                FrameSetLayerImage(frame, UiCtlDlgInClient(p, {c.x1 - 16, c.y1 - 22, c.x1 - 3, c.y1 - 9}),
                                   list, index, 5, nullptr);
        }
    }
    if ((style & UI_CTL_DLG_STYLE_MAXIMIZE) && (p.layers & 0x4)) {
        const uint32_t image =
            UiCtlDlgToggleImage(UiCtlDlgIsMaximized(frame), p.clickElement, p.trackElement);
        const GrRect r = UiCtlDlgToggleRect(style, c);
        FrameSetLayerImage(frame, r, buttons, image, 2, nullptr);
    }
}

// A title "Map" with the hotkey "M" becomes "Map  [M]". In gamepad mode the key is left out, and a
// missing title counts as empty.
void UiCtlDlgTitleText(const char16_t* title, const char16_t* hotkey, bool gamepadMode,
                       char16_t (&text)[UI_CTL_DLG_TITLE_CHARS]) {
    if (hotkey && hotkey[0] && !gamepadMode)
        StrPrintf(text, UI_CTL_DLG_TITLE_CHARS, u"%s  [%s]", title ? title : u"", hotkey);
    else
        StrCopy(text, title ? title : u"", UI_CTL_DLG_TITLE_CHARS);
}

void UiCtlDlgDrawTitle(HFrame frame, uint32_t style, const FrameContentParams& p) {
    if (!(style & UI_CTL_DLG_STYLE_TITLE) || !(p.layers & 0x8))
        return;
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    const GrRect c = UiCtlDlgContentRect(p);
    const char16_t* title = FrameGetTitle(frame);
    const char16_t* hotkey = FrameGetHotkeyText(frame);
    char16_t text[UI_CTL_DLG_TITLE_CHARS];
    UiCtlDlgTitleText(title, hotkey, FrameIsGamepadMode(), text);
    // With a close button the text also ends short of the toggle: in a small frame 400 wide it
    // stops at 354, and the toggle begins at 358.
    const float right = (style & UI_CTL_DLG_STYLE_CLOSE) ? c.x1 - s.S - 30 : c.x1 - 16;
    // The title hangs from a whole unit below the top, so that its letters fall on whole pixel
    // rows whatever the window's height: between rows they would sample their neighbours' cells.
    const float top = std::floor(c.y1);
    const GrRect r = {c.x0 + 16, top - s.K, right, top};
    FrameSetText(frame, text, -1, r, 20, (style & UI_CTL_DLG_STYLE_LARGE) ? 8 : 1, 0x40, 0xFFDCDCDC, nullptr,
                 nullptr, 3);
}

// With a title bar the caption height is added to the top inset. Without one, a close or maximise
// button replaces the top inset altogether, so the border style then has no effect on the top.
void UiCtlDlgClientInsets(uint32_t style, FrameInsets* insets) {
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    *insets = {9, 10, 9, 3};
    if (!(style & UI_CTL_DLG_STYLE_THIN_BORDER)) {
        insets->left += 5;
        insets->bottom += 6;
        insets->right += 5;
        insets->top += 7;
    }
    if (style & UI_CTL_DLG_STYLE_TITLE)
        insets->top += s.K;
    else if (style & UI_CTL_DLG_STYLE_CLOSE)
        insets->top = s.S;
    else if (style & UI_CTL_DLG_STYLE_MAXIMIZE)
        insets->top = 16;
}

// The first matching part wins, and the order matters: the caption spans the full width, so the
// buttons inside it must be tested before it. On a miss the function leaves the part as it was.
bool UiCtlDlgHitTest(uint32_t style, const FrameHitTestMsg& m, uint32_t* part) {
    const UiCtlDlgSizes s = UiCtlDlgSizesOf(style);
    const float x = m.x, y = m.y, w = m.width, h = m.height;
    const uint32_t resize = style & (UI_CTL_DLG_STYLE_RESIZE_WIDTH | UI_CTL_DLG_STYLE_RESIZE_HEIGHT);
    // The grip is the lower right corner, 28 wide and 24 high. The styles decide which edges it
    // drags: the right one, the bottom one or both.
    if (resize && w - 28 <= x && x < w && 0 <= y && y < 24) {
        *part = resize == UI_CTL_DLG_STYLE_RESIZE_WIDTH    ? FRAME_NC_RIGHT
                : resize == UI_CTL_DLG_STYLE_RESIZE_HEIGHT ? FRAME_NC_BOTTOM
                                                           : FRAME_NC_BOTTOM_RIGHT;
        return true;
    }
    // The close button is hit with its extra margin, in from the right edge by 8 with a title bar
    // (where it is drawn) and by 10 without one; the toggle is hit where it is drawn.
    const GrRect content = {0, 0, w, h};
    const float a = (style & UI_CTL_DLG_STYLE_TITLE) ? -8.0f : -10.0f;
    const GrRect close = {w + a - s.S, h + s.B - s.S, w + a, h + s.B};
    if ((style & UI_CTL_DLG_STYLE_CLOSE) && close.x0 - s.E <= x && x < close.x1 + s.E &&
        close.y0 - s.E <= y && y < close.y1 + s.E) {
        *part = FRAME_NC_CLOSE;
        return true;
    }
    // The hit test works in frame coordinates that start at 0, so the drawing rectangle can be
    // used again with a content rectangle at the origin.
    const GrRect toggle = UiCtlDlgToggleRect(style, content);
    if ((style & UI_CTL_DLG_STYLE_MAXIMIZE) && toggle.x0 <= x && x < toggle.x1 && toggle.y0 <= y &&
        y < toggle.y1) {
        *part = FRAME_NC_TOGGLE;
        return true;
    }
    if ((style & UI_CTL_DLG_STYLE_TITLE) && 0 <= x && x < w && h - s.K <= y && y < h) {
        *part = FRAME_NC_CAPTION;
        return true;
    }
    return false;
}

// ---- Public ----

uint32_t UiCtlDlgEffectiveStyle(uint32_t style) {
    style &= ~CLASS_FLAG_DISPATCHABLE;
    // Tested before the resize rule, so a dialog that has its title bar only because it is
    // resizable does not become large here.
    if ((style & UI_CTL_DLG_STYLE_TITLE) && FeatureIsEnabled(FEATURE_MOBILE_HUD))
        style |= UI_CTL_DLG_STYLE_LARGE;
    if (style & (UI_CTL_DLG_STYLE_RESIZE_WIDTH | UI_CTL_DLG_STYLE_RESIZE_HEIGHT))
        style |= UI_CTL_DLG_STYLE_TITLE;
    return style;
}

// Asks the hit test itself instead of repeating its measures. It steps down the middle column one
// unit at a time and counts rows until one is no longer caption; a small titled dialog gives 20. A
// frame without this class or without a title bar gives 0.
float UiCtlDlgCaptionHeight(HFrame frame) {
    if (!FrameHasClass(frame, UiCtlDlgProc))
        return 0;
    const uint32_t style = UiCtlDlgEffectiveStyle(FrameGetClassFlags(frame, UiCtlDlgProc));
    const Rect rect = FrameGetFrameRect(frame);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    float rows = 0;
    for (uint32_t part = FRAME_NC_CAPTION; rows < h; ++rows) {
        // Half a unit is taken off so that each probe falls in the middle of its row and not on a
        // boundary.
        const FrameHitTestMsg msg = {w / 2, h - rows - 0.5f, w, h, &part};
        if (!UiCtlDlgHitTest(style, msg, &part) || part != FRAME_NC_CAPTION)
            break;
    }
    return rows;
}

uint32_t UiCtlDlgIsMaximized(HFrame frameId) {
    uint32_t flags = 0;
    FrameGetGeometry(frameId, nullptr, nullptr, nullptr, &flags);
    return (flags & FRAME_PLACEMENT_TOGGLED) ? 1 : 0;
}

uint32_t UiCtlDlgIsPinned(HFrame frameId) {
    return UiCtlDlgIsMaximized(frameId);
}

void UiCtlDlgPlaceLarge(HFrame frameId) {
    Vec2 screen = {0, 0};
    FrameGetGeometry(frameId, nullptr, nullptr, &screen, nullptr);
    // The size may still be 0, and the ratio below divides by it.
    if (screen.x <= 0 || screen.y <= 0)
        return;
    struct Margins {
        float left, bottom, right, top;
    };
    // Screens narrower than 1.618 to 1 give almost all their width to the dialog, wider ones leave
    // a sixteenth on each side. At 1920 by 1080 the ratio is 1.78, so the dialog starts at 120 and
    // is 1680 wide.
    const Margins m = screen.x / screen.y < 1.618f ? Margins{0.005f, 0, 0.005f, 0.01f}
                                                   : Margins{0.0625f, 0, 0.0625f, 0.015f};
    FrameSetRect(frameId, {screen.x * m.left, screen.y * m.bottom},
                 {screen.x * (1 - m.left - m.right), screen.y * (1 - m.bottom - m.top)});
}

// Sets both keys to the wanted state whatever it was before, so it can be called after any change.
void UiCtlDlgSetCloseKeys(HFrame frameId, bool closable, bool allowed) {
    if (closable && allowed) {
        FrameRegisterKey(frameId, UI_CTL_DLG_KEY_CLOSE_ACTION, 0);
        // The preference affects only Escape; the close action keeps working.
        if (PrefGetFlag(UI_CTL_DLG_PREF_ESCAPE_KEEPS_OPEN))
            FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
        else
            FrameRegisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
        return;
    }
    FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_CLOSE_ACTION, 0);
    FrameUnregisterKey(frameId, UI_CTL_DLG_KEY_ESCAPE, 0);
}

void UiCtlDlgUpdateCloseKeys(HFrame frameId, uint32_t style) {
    UiCtlDlgSetCloseKeys(frameId, style & UI_CTL_DLG_STYLE_CLOSE,
                         !(style & UI_CTL_DLG_STYLE_NO_CLOSE_KEYS) && !UiCtlDlgIsMaximized(frameId));
}

void UiCtlSetOptions(uint32_t set, uint32_t clear) {
    // Bits are cleared before the new ones are set, so a bit given in both arguments ends up set.
    UiCtlDlgDetail::s_options = set | (UiCtlDlgDetail::s_options & ~clear);
}

uint32_t UiCtlTestOptions(uint32_t mask) {
    // Every bit of the mask has to be set, so a mask of 0 is always met.
    return (UiCtlDlgDetail::s_options & mask) == mask ? 1 : 0;
}

// Cases that break go on to FrameDefProc after the work here; the insets and the hit test return
// at once, because their answer is complete.
uint32_t UiCtlDlgProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlDlgDetail;
    const uint32_t style = UiCtlDlgEffectiveStyle(hdr.flags);
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            OnClassRegister();
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            OnClassUnregister();
            break;
        case FRAME_MSG_CREATE:
            OnCreate(hdr, style);
            break;
        case FRAME_MSG_DESTROY:
            OnDestroy();
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            UiCtlDlgDrawFrame(frame, style, Tint(hdr), *p, s_imgList);
            UiCtlDlgDrawTitle(frame, style, *p);
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            UiCtlDlgClientInsets(style, static_cast<FrameInsets*>(data));
            return 0;
        case FRAME_MSG_HIT_TEST: {
            const auto* m = static_cast<const FrameHitTestMsg*>(data);
            // The result is not needed: on a miss the element keeps the value it came with.
            UiCtlDlgHitTest(style, *m, m->element);
            return 0;
        }
        case FRAME_MSG_KEY_DOWN:
            OnKey(frame, static_cast<const FrameKeyMsg*>(data));
            break;
        case FRAME_MSG_NC_ELEMENTS:
            OnNcElements(frame, static_cast<const FrameNcElementsMsg*>(data));
            break;
        case FRAME_MSG_NC_TOGGLE:
            OnToggle(frame, style);
            break;
        case FRAME_MSG_MOVE:
            OnMove(frame, style, static_cast<const FrameMoveMsg*>(data));
            break;
        case FRAME_MSG_SIZE:
            // A large dialog is fitted to the screen again on every size message, so it follows
            // changes of the screen size.
            if (style & UI_CTL_DLG_STYLE_LARGE)
                UiCtlDlgPlaceLarge(frame);
            break;
        case FRAME_MSG_NC_MOVE_END:
        case FRAME_MSG_NC_SIZE_END:
            OnPlacementEnd(frame, style);
            break;
        case FRAME_MSG_GAMEPAD_MODE:
            // Both the hotkey in the title and the hint on the close button depend on the mode, so
            // everything is rebuilt.
            FrameInvalidateContent(frame);
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            OnPrefFlag(frame, style, data);
            break;
        case UI_CTL_DLG_MSG_SET_COLOR:
            OnSetColor(hdr, data);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Backdrop ----

uint32_t UiCtlDlgBackdropProc(const FrameMsgHdr& hdr, void* data, void*) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            if (!hdr.param)
                AssertFailed("hdr.param", __FILE__, __LINE__);
            *hdr.param = data ? *static_cast<void**>(data) : nullptr;
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT, 0);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (!(p->layers & 0x1))
                break;
            const Vec2 screen = FrameGetScreenRect();
            const HGrMaterial material = GrMaterialCreateColorEx(0x9F000000, 0x20003E0, 0);
            UiCtlArt::Solid(
                hdr.frameId,
                {0, 0, std::max(p->clientRect.x1, screen.x), std::max(p->clientRect.y1, screen.y)}, material,
                0);
            HandleClose(reinterpret_cast<HandleRec*>(material));
            break;
        }
        case FRAME_MSG_MOUSE_UP: {
            const auto dialog = HFrame(uintptr_t(*hdr.param));
            // The handle is only a stored copy and may outlive the dialog, so it is checked before
            // use.
            if (dialog && FrameIsValid(dialog))
                FrameClose(dialog);
            break;
        }
        default:
            break;
    }
    return 0;
}

// ---- Message box ----

uint32_t UiCtlDlgMsgProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // The message box logic comes from DlgMsgProc; this class only adds the game's look
            // and the gamepad handling.
            static_cast<FrameClassCreateData*>(data)->baseProc = DlgMsgProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetGamepadFlags(hdr.frameId, 72, 0);
            FrameGamepadActivate(hdr.frameId);
            break;
        // Answers with the procedures for the buttons and the text view, so the message box is
        // built from the game's controls.
        case 86:
            if (out)
                *static_cast<DlgMsgSkins*>(out) = {UiCtlBtnProc, UiCtlDlgMsgViewProc};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlDlgMsgViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlViewProc;
            // The option is read once, at this message; changing it later does not reach a class
            // that is already set up.
            create->baseFlags = UiCtlTestOptions(UI_CTL_OPTION_LARGE) ? 1 : 0;
            return 0;
        }
        case CTL_VIEW_MSG_BAR_PROC:
            // The view asks for its scroll bars' procedure: the game's scroll bar skin.
            if (out)
                *static_cast<FrameProc*>(out) = UiCtlScrollProc;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
