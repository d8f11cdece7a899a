/*
 * Runs a colour picker as a parent frame with one checkable swatch child per colour, the child
 * code being the colour's index. The picker recolours one base picture per colour into its own
 * image list and sends each swatch the lists to draw from. A click travels from the swatch to the
 * picker as a notification; the picker moves the check, stores the index and notifies its own
 * parent. Each swatch works out its look from its button state while building content, and the
 * update message then springs its drawn scale towards that look's size.
 */
#include "Game/Ui/Game/Controls/GmCtlItem.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"

#include <algorithm>
#include <cmath>

namespace GmCtlColorPickDetail {

constexpr uint32_t COLOR_ART = GmArtFileId(0xAF12, 0x0102);  // 128 x 32: four 32 x 32 pictures
// Push-like radio buttons: one chosen at a time, no check box beside the picture, chosen on the
// press rather than the release.
constexpr uint32_t SWATCH_STYLES =
    CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_PUSHLIKE | CTL_BTN_STYLE_RADIO;
constexpr uint32_t PICTURE_SIDE = 32;
constexpr uint32_t RING_CHILD = 0;
// A swatch stops redrawing once the spring has settled this close.
constexpr float SETTLED = 1e-4f;

// The art shared by the pickers, set through GmCtlClassImageList. Swatches get this handle by
// message, and both they and MakeBase allow for it being null.
HFrameImageList s_colorPickShared;

// m_indices maps a swatch to its picture's index in m_images; the picker owns both and releases
// them on destroy. m_colorCount is fixed at creation, and m_colorIndex is -1 while nothing is
// chosen.
struct CColorPick {
    HFrame m_frameId = 0;
    int32_t m_colorIndex = -1;
    uint32_t m_colorCount = 0;
    uint32_t m_rows = 1;
    uint32_t m_guildPalette = 0;
    uint32_t m_noFirstPicture = 0;
    HFrameImageList m_images = nullptr;
    uint32_t* m_indices = nullptr;
};

// The two image lists in m_images are borrowed from the picker, so the swatch closes neither.
// m_spring starts at rest on m_target, which keeps a new swatch still until its look changes.
struct CColorSwatch {
    HFrame m_frameId = 0;
    uint32_t m_imageIndex = 0;
    GmCtlColorSwatchImages m_images = {};
    GmCtlColorSpring m_spring = {GMCTL_COLOR_SWATCH_SMALL, 0.0f};
    float m_target = GMCTL_COLOR_SWATCH_SMALL;
};

CColorPick* PickOf(HFrame frame) {
    return static_cast<CColorPick*>(FrameGetClassInstance(frame, GmCtlColorPickProc));
}

void SetChecked(HFrame picker, int32_t index, bool checked) {
    if (index >= 0)
        if (const HFrame swatch = FrameGetChild(picker, uint32_t(index)))
            CtlBtnSetChecked(swatch, checked);
}

// The base picture in a texture the recolouring can work on; null while the art is missing.
HGrTexture MakeBase() {
    if (!s_colorPickShared)
        return nullptr;
    Vec2 dims = {0, 0}, pos = {0, 0};
    const HGrTexture copy =
        FrameImageListGetImageTexture(s_colorPickShared, GMCTL_COLOR_ART_BASE, &dims, &pos);
    if (!copy)
        return nullptr;
    // The recolouring needs a texture of its own, so the picture is copied into a fresh one. The
    // copy is closed here; the returned texture is the caller's to close.
    const HGrTexture base = GrTextureCreateEmpty(GR_FORMAT_DXT3, {PICTURE_SIDE, PICTURE_SIDE}, 0, 0);
    if (base)
        GrTextureBlt(base, {0, 0}, copy, {0, 0, PICTURE_SIDE, PICTURE_SIDE}, 0, 0);
    GrTextureClose(copy);
    return base;
}

// Expects m_colorCount values in colors and swatches that already exist. The old check is cleared
// before the loop, so choosing the same index again still ends up checked. Without a base picture
// the colour pictures stay as they were, but the swatches still get their lists and the choice
// still moves. The parent is not notified.
void BuildPictures(CColorPick* pick, const uint32_t* colors, int32_t selected) {
    const HGrTexture base = MakeBase();
    SetChecked(pick->m_frameId, pick->m_colorIndex, false);
    for (uint32_t i = 0; i < pick->m_colorCount; ++i) {
        if (base) {
            // GrTextureAdjustColor changes the texture it is given, so each colour works on a
            // duplicate and the base stays unchanged for the next one.
            if (const HGrTexture tinted = GrTextureDuplicate(base)) {
                ConstColor c = CONST_COLOR_IDENTITY;
                if (pick->m_guildPalette)
                    ConstColorGetGuild(colors[i], &c);
                else
                    ConstItemColorUnpack(colors[i], ITEM_COLOR_FLAG_MIXED, 0, &c);
                GrTextureAdjustColor(tinted, c.f0, c.f1, c.f2, c.f3, c.f4);
                FrameImageListSetImageEx(pick->m_images, pick->m_indices[i], {0, 0}, tinted,
                                         {0, 0, PICTURE_SIDE, PICTURE_SIDE}, 0, 0);
                GrTextureClose(tinted);
            }
        }
        // Only swatch 0 can be told to leave out its colour picture; its entry in the list is
        // still filled.
        GmCtlColorSwatchImages images = {s_colorPickShared, 0, pick->m_images,
                                         uint32_t(i == 0 && pick->m_noFirstPicture)};
        FrameSendMsg(FrameGetChild(pick->m_frameId, i), GMCTL_COLOR_SWATCH_MSG_SET_IMAGES, &images, nullptr);
        if (int32_t(i) == selected)
            SetChecked(pick->m_frameId, selected, true);
    }
    if (base)
        GrTextureClose(base);
    pick->m_colorIndex = selected;
}

void CheckIndex(const CColorPick* pick, int32_t index) {
    // The cast keeps the comparison signed, so that -1 passes as "none"; with 8 colours, -1 to 7
    // are valid.
    if (index < -1 || index >= int32_t(pick->m_colorCount))
        AssertFailed("colorIndex < m_colorCount", __FILE__, __LINE__);
}

// Both classes of a swatch add the checkable button's styles before handing on to their base.
uint32_t ChainSwatchClass(void* data, FrameProc base) {
    auto* create = static_cast<FrameClassCreateData*>(data);
    create->baseProc = base;
    create->baseCreateParam = nullptr;
    // The styles are added to the creator's own, not put in their place, and the pointer may be
    // null.
    if (create->styles)
        *create->styles |= SWATCH_STYLES;
    return 0;
}

// The swatch's frame chain: the swatch, this class (no client inset, nothing added), the button.
uint32_t GmCtlColorSwatchBaseProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return ChainSwatchClass(data, CtlBtnProc);
        case FRAME_MSG_ADD:
        // Answering here keeps both messages from FrameDefProc, so the default handling further
        // down the chain does not see them.
        case FRAME_MSG_GET_CLIENT_RECT:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Draws at the spring's present scale but stores the look's size as the new target, so a change of
// state shows its new frame picture at once while the size follows over the next updates.
void BuildSwatch(CColorSwatch* swatch, const FrameContentParams& p) {
    const HFrame frame = swatch->m_frameId;
    const bool checked = CtlBtnIsChecked(frame), pushed = CtlBtnIsPushed(frame);
    const GmCtlColorSwatchLook look =
        GmCtlColorSwatchLookOf(checked, pushed, FrameHasMouseFocus(frame) != 0, FrameHasFocus(frame) != 0);
    FrameShow(FrameGetChild(frame, RING_CHILD), look.ring);
    swatch->m_target = look.target;
    FrameSetSiblingLayer(frame, look.target >= GMCTL_COLOR_SWATCH_LARGE ? 1 : 0);
    const GrRect& c = p.clientRect;
    // The picture shrinks about the centre of the client area: at scale 0.85 a width of 40 is
    // drawn from 3 to 37.
    const float scale = swatch->m_spring.current;
    const float halfW = (c.x1 - c.x0) * scale * 0.5f, halfH = (c.y1 - c.y0) * scale * 0.5f;
    const float cx = (c.x0 + c.x1) * 0.5f, cy = (c.y0 + c.y1) * 0.5f;
    const GrRect r = {cx - halfW, cy - halfH, cx + halfW, cy + halfH};
    // p.layers holds one bit per layer: bit value 2 asks for layer 1, the frame picture, and bit
    // value 1 for layer 0, the colour picture.
    if ((p.layers & 2) && swatch->m_images.shared)
        FrameSetLayerImage(frame, r, swatch->m_images.shared, look.artIndex, 1, nullptr);
    if ((p.layers & 1) && swatch->m_images.own && !swatch->m_images.noPicture)
        FrameSetLayerImage(frame, r, swatch->m_images.own, swatch->m_imageIndex, 0, nullptr);
}

}  // namespace GmCtlColorPickDetail

using namespace GmCtlColorPickDetail;

// Solves the spring in closed form, with k standing in for exp(-x) by a short series. As k lies
// between 0 and 1 for any positive time, a long step settles rather than blowing up, and zero
// seconds leaves the state unchanged. From 0.85 at rest towards 1 over 0.0375 seconds, x is 1 and
// k 0.375, giving a scale of 0.8875 and a velocity of 1.5.
GmCtlColorSpring GmCtlColorSpringStep(GmCtlColorSpring state, float target, float seconds) {
    const float omega = 2.0f / GMCTL_COLOR_SWATCH_SMOOTHING;
    const float x = omega * seconds;
    const float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    const float d = state.current - target;
    const float e = (state.velocity + omega * d) * seconds;
    return {target + k * (d + e), k * (state.velocity - omega * e)};
}

// The column count is rounded up and is at least 1, so an empty picker does not divide by zero.
// Cells are square and fill rows from the top left. Ten swatches in 2 rows on 200 by 100 make 5
// columns of side 40, and swatch 7 lands at x 80, y 20.
GmCtlColorCell GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height, uint32_t k) {
    const uint32_t r = rows ? rows : 1;
    const uint32_t c = std::max(1u, (count + r - 1) / r);
    const float side = std::min(width / float(c), height / float(r));
    return {float(k % c) * side, height - side - float(k / c) * side, side};
}

GmCtlColorSwatchLook GmCtlColorSwatchLookOf(bool checked, bool pushed, bool hovered, bool focused) {
    // Tested before hover and focus, so that a chosen swatch keeps its ring while the mouse is
    // over it.
    if (checked || pushed)
        return {true, GMCTL_COLOR_SWATCH_LARGE, GMCTL_COLOR_ART_HIGHLIGHT};
    if (hovered || focused)
        return {false, GMCTL_COLOR_SWATCH_LARGE, GMCTL_COLOR_ART_HIGHLIGHT};
    return {false, GMCTL_COLOR_SWATCH_SMALL, GMCTL_COLOR_ART_FRAME};
}

uint32_t GmCtlColorPickProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (GmCtlClassImageList(hdr.msgId, &s_colorPickShared,
                            {GR_FORMAT_DXT3, 7, 402, {32, 32}, {128, 32}, COLOR_ART, 4}))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* pick = GmCtlObjNew<CColorPick>(hdr, "!*hdr.param");
            pick->m_frameId = hdr.frameId;
            // data points at the slot that holds the parameter pointer. The colours are read only
            // during creation and not kept, so a later change has to bring the full set again.
            const auto* param = data ? *static_cast<const GmCtlColorPickCreateParam* const*>(data) : nullptr;
            if (!param || (param->count && !param->colors))
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            pick->m_colorCount = param->count;
            pick->m_rows = param->rows ? param->rows : 1;
            pick->m_guildPalette = param->guildPalette;
            pick->m_noFirstPicture = param->noFirstPicture;
            CheckIndex(pick, param->selected);
            // Room for at least one entry keeps the list and the index array from being made with
            // size zero when there are no colours.
            pick->m_images = FrameImageListCreate(GR_FORMAT_DXT3, 7, 402, {PICTURE_SIDE, PICTURE_SIDE},
                                                  std::max(1u, pick->m_colorCount));
            pick->m_indices = static_cast<uint32_t*>(
                MemAlloc(sizeof(uint32_t) * std::max(1u, pick->m_colorCount), 0, __FILE__, __LINE__));
            for (uint32_t i = 0; i < pick->m_colorCount; ++i) {
                pick->m_indices[i] = FrameImageListAllocIndex(pick->m_images);
                // The child code must equal the colour index, because layout, checking and click
                // handling all find swatches by it. The picture index travels as the create
                // parameter's pointer value, which the swatch casts back.
                FrameCreate(hdr.frameId, 0, i, GmCtlColorSwatchProc,
                            reinterpret_cast<void*>(uintptr_t(pick->m_indices[i])), nullptr);
            }
            // Runs after the loop, since it sends a message to every swatch.
            BuildPictures(pick, param->colors, param->selected);
            break;
        }
        case FRAME_MSG_DESTROY:
            // The instance may be absent here. Its list and array are released first, because
            // GmCtlObjFree gives up the object that holds their pointers.
            if (*hdr.param) {
                CColorPick* pick = GmCtlObjOf<CColorPick>(hdr);
                if (pick->m_images)
                    FrameImageListClose(pick->m_images);
                MemFree(pick->m_indices);
            }
            GmCtlObjFree<CColorPick>(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            const CColorPick* pick = GmCtlObjOf<CColorPick>(hdr);
            if (size->width > 0 && size->height > 0)
                for (uint32_t k = 0; k < pick->m_colorCount; ++k) {
                    const GmCtlColorCell cell =
                        GmCtlColorPickCell(pick->m_colorCount, pick->m_rows, size->width, size->height, k);
                    FrameSetRect(FrameGetChild(hdr.frameId, k), {cell.x, cell.y}, {cell.side, cell.side});
                }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            auto* notify = static_cast<FrameNotifyData*>(data);
            CColorPick* pick = GmCtlObjOf<CColorPick>(hdr);
            // Other notifications, and clicks from children that are not swatches, go on to
            // FrameDefProc.
            if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED || notify->childCode >= pick->m_colorCount)
                break;
            const int32_t index = int32_t(notify->childCode);
            if (pick->m_colorIndex != index)
                SetChecked(hdr.frameId, pick->m_colorIndex, false);
            // The swatch toggles itself on a click; a chosen swatch stays chosen.
            SetChecked(hdr.frameId, index, true);
            // Stored before the parent is notified, so a parent that asks for the selection from
            // its handler gets the new index. Picking the chosen swatch again notifies again.
            pick->m_colorIndex = index;
            FrameNotify(hdr.frameId, GMCTL_COLOR_PICK_NOTIFY_PICKED, reinterpret_cast<void*>(intptr_t(index)),
                        nullptr);
            notify->handled = 1;
            return 0;
        }
        case GMCTL_COLOR_PICK_MSG_GET_SELECTED: {
            const int32_t index = GmCtlObjOf<CColorPick>(hdr)->m_colorIndex;
            if (out)
                *static_cast<int32_t*>(out) = index;
            return uint32_t(index);
        }
        case GMCTL_COLOR_PICK_MSG_SELECT: {
            CColorPick* pick = GmCtlObjOf<CColorPick>(hdr);
            const int32_t index = int32_t(intptr_t(data));
            // Unlike creation and the colour change, this message does not accept -1: there must
            // be a swatch to click.
            if (index < 0 || index >= int32_t(pick->m_colorCount))
                AssertFailed("colorIndex < m_colorCount", __FILE__, __LINE__);
            CtlMsgSignal86(FrameGetChild(hdr.frameId, uint32_t(index)));
            // The click runs the parent's handler, which may destroy the picker; pick may be
            // written only while the frame is still valid.
            if (FrameIsValid(hdr.frameId))
                pick->m_colorIndex = index;
            return 0;
        }
        case GMCTL_COLOR_PICK_MSG_SET_COLORS: {
            CColorPick* pick = GmCtlObjOf<CColorPick>(hdr);
            const auto* colors = static_cast<const GmCtlColorPickColors*>(data);
            if (!colors || (pick->m_colorCount && !colors->colors))
                AssertFailed("colors", __FILE__, __LINE__);
            // The index is checked against the count from creation, as new colours never change
            // the number of swatches.
            CheckIndex(pick, colors->selected);
            BuildPictures(pick, colors->colors, colors->selected);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

int32_t GmCtlColorPickGetSelected(HFrame frame) {
    const CColorPick* pick = PickOf(frame);
    return pick ? pick->m_colorIndex : -1;
}

float GmCtlColorSwatchGetScale(HFrame swatch) {
    const auto* s = static_cast<const CColorSwatch*>(FrameGetClassInstance(swatch, GmCtlColorSwatchProc));
    return s ? s->m_spring.current : 0.0f;
}

uint32_t GmCtlColorSwatchProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            return ChainSwatchClass(data, GmCtlColorSwatchBaseProc);
        case FRAME_MSG_CREATE: {
            auto* swatch = GmCtlObjNew<CColorSwatch>(hdr, "!*hdr.param");
            swatch->m_frameId = hdr.frameId;
            swatch->m_imageIndex = data ? uint32_t(uintptr_t(*static_cast<void* const*>(data))) : 0;
            const HFrame ring =
                FrameCreate(hdr.frameId, 0, RING_CHILD, UiCtlAnimSelectionProc, nullptr, nullptr);
            FrameShow(ring, false);
            FrameSetSiblingLayer(ring, 2);
            FrameSetMouseFlags(ring, 0, ~0u);
            // Without this registration the update message that steps the spring would not be
            // asked for.
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_UPDATE);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<CColorSwatch>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            BuildSwatch(GmCtlObjOf<CColorSwatch>(hdr), *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_UPDATE: {
            CColorSwatch* swatch = GmCtlObjOf<CColorSwatch>(hdr);
            // An update without data counts as zero seconds and leaves the spring where it is.
            const float t = data ? static_cast<const FrameUpdateMsg*>(data)->smoothed : 0.0f;
            const GmCtlColorSpring before = swatch->m_spring;
            swatch->m_spring = GmCtlColorSpringStep(before, swatch->m_target, t);
            // Tests the state before the step, so the step that brings the spring to rest is still
            // drawn; once it starts a step settled, repainting stops.
            if (std::fabs(before.current - swatch->m_target) > SETTLED ||
                std::fabs(before.velocity) > SETTLED)
                FrameInvalidateContent(hdr.frameId);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            // The ring covers the whole swatch, not the scaled picture, so it keeps its size while
            // the spring moves.
            FrameSetRect(FrameGetChild(hdr.frameId, RING_CHILD), {0, 0}, {size->width, size->height});
            break;
        }
        case GMCTL_COLOR_SWATCH_MSG_SET_IMAGES: {
            CColorSwatch* swatch = GmCtlObjOf<CColorSwatch>(hdr);
            // Null data keeps the present images and only repaints.
            if (data)
                swatch->m_images = *static_cast<const GmCtlColorSwatchImages*>(data);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_FOCUS:
            // BuildSwatch reads hover and focus itself, so a repaint is enough to pick the new
            // look and set the spring's target.
            FrameInvalidateContent(hdr.frameId);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
