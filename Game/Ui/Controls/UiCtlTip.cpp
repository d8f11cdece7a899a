// The game's small framed surfaces: the tip panel (tooltips and small panels, with an optional
// close button and a tint), the hint panel in three looks, the plain panel frame and the body of a
// text tip.
#include "Game/Ui/Controls/UiCtl.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Ui/Controls/UiCtlArt.h"

namespace UiCtlTipDetail {

// These lists belong to the window classes, not to single frames: they are made when a class
// registers, shared by its frames and released when it unregisters.
HFrameImageList s_closeImgList;
HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeSecondImgList;

// Clearing the handle after the release matters because the register cases assert that the main
// lists are empty before they fill them again.
void Close(HFrameImageList* list) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(*list));
    *list = nullptr;
}

// Cuts count images of 16 by 16 from one art file. A 32 by 16 sheet holds exactly the two states
// of a hint's button; the tip's 128 by 16 sheet has room for more than the three it uses.
HFrameImageList CloseImages(uint32_t fileId, Coord2u artDims, uint32_t count) {
    return FrameImageListCreateFromArt(0, 7, 18, {16, 16}, artDims, UiCtlArt::CPath(fileId), count);
}

// ---- Tip panel ----

void TipContent(const FrameMsgHdr& hdr, const FrameContentParams& p) {
    // The tint lives in the frame's param word as a packed colour with alpha in the top byte.
    // Alpha 0 means no tint: the fill is skipped and the other frame art is used below, so
    // 0x00FF0000 counts as untinted and 0x80FF0000 does not.
    const auto tint = GrColor(uintptr_t(*hdr.param));
    const GrRect& c = p.clientRect;
    if ((p.layers & 0x1) && (tint >> 24)) {
        HGrTexture texture = GrTextureCreateColor(tint);
        const uint32_t op = 7, arg = 18;
        const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
        // The texture was needed only to build the material, and the material only to draw the
        // fill, so each local handle is released right after its last use.
        GrTextureClose(texture);
        UiCtlArt::Solid(hdr.frameId, UiCtlArt::Grow(c, 2, 2, -2, -2), material, 0);
        HandleClose(reinterpret_cast<HandleRec*>(material));
    }
    // Layer 0x1 holds the fill, 0x2 the frame art and 0x4 the close button, so that a change to
    // the button can rebuild its layer alone.
    if (p.layers & 0x2)
        UiCtlArt::Grid(hdr.frameId, c, (tint >> 24) ? 284000 : 143005, 32, 32, 1);
    if ((p.layers & 0x4) && (hdr.flags & UI_CTL_TIP_STYLE_CLOSE)) {
        // Image 0 is idle, 1 is the pointer over the button, 2 is the pointer over it while it is
        // pressed. A press whose pointer has moved off the button shows image 0 again.
        uint32_t image = 0;
        if (p.trackElement == FRAME_NC_CLOSE)
            image = p.clickElement == FRAME_NC_CLOSE ? 2 : 1;
        // At the frame's corner, where the hit test finds the close part.
        const GrRect& f = p.frameRect;
        // In a frame whose far corner is (200, 100) this gives 180 to 196 across and 80 to 96 up,
        // the same square that CloseHit gets from 20, 4, 20, 4. Change both together, or the
        // picture and the clickable part drift apart.
        FrameSetLayerImage(hdr.frameId, {f.x1 - 20, f.y1 - 20, f.x1 - 4, f.y1 - 4}, s_closeImgList, image, 2,
                           nullptr);
    }
}

void TipSetColor(const FrameMsgHdr& hdr, void* data) {
    const auto tint = GrColor(uintptr_t(data));
    // Setting the same colour again costs no rebuild.
    if (tint == GrColor(uintptr_t(*hdr.param)))
        return;
    *hdr.param = reinterpret_cast<void*>(uintptr_t(tint));
    // The tint decides both the fill and which frame art is drawn, so the whole content is
    // rebuilt, not one layer.
    FrameInvalidateContent(hdr.frameId);
}

// A tooltip is measured as it shows, often before its texts have been decoded: each text that
// arrives later places it again at the size that holds it.
void RefitOnDecoded(HFrame frame, const FrameNotifyData* notify) {
    // Only the frame that is the current tooltip is placed again; a tip panel used as an ordinary
    // panel ignores the notice.
    if (notify && notify->notifyId == CTL_TEXTML_NOTIFY_DECODED && frame == FrameGetTooltipFrame())
        FrameTipRefit();
}

// The changed field is a bit mask indexed by element, so other elements changing state cause no
// redraw. Tip and hint can share this because both draw their button in layer 0x4.
void InvalidateCloseLayer(HFrame frame, const FrameNcElementsMsg* msg) {
    if (msg->changed & (1u << FRAME_NC_CLOSE))
        FrameInvalidateLayers(frame, 0x4);
}

// A close part at {w - right0, h - top0} .. {w - right1, h - top1} (from the top-right corner).
void CloseHit(const FrameHitTestMsg& m, float right0, float right1, float top0, float top1) {
    // Each range includes its lower bound and excludes its upper one. With a width of 200 and 20,
    // 4 the button covers x from 180 up to but not including 196. On a miss the element is left as
    // the caller set it.
    if (m.width - right0 <= m.x && m.x < m.width - right1 && m.height - top0 <= m.y && m.y < m.height - top1)
        *m.element = FRAME_NC_CLOSE;
}

// ---- Hint panel ----

uint32_t HintArt(uint32_t style) {
    // The warning bit is tested first, so a hint with both style bits gets the warning art.
    // HintCloseList tests in the same order, which keeps panel and button in step.
    if (style & UI_CTL_HINT_STYLE_WARNING)
        return 151819;
    if (style & UI_CTL_HINT_STYLE_SECOND)
        return 344369;
    return 151817;
}

HFrameImageList HintCloseList(uint32_t style) {
    if (style & UI_CTL_HINT_STYLE_WARNING)
        return s_closeSecondImgList;
    if (style & UI_CTL_HINT_STYLE_SECOND)
        return s_closeWarningImgList;
    return s_closeStandardImgList;
}

void HintContent(const FrameMsgHdr& hdr, const FrameContentParams& p) {
    const GrRect& c = p.clientRect;
    if (p.layers & 0x2)
        UiCtlArt::Grid(hdr.frameId, c, HintArt(hdr.flags), 32, 32, 1);
    if ((p.layers & 0x4) && (hdr.flags & UI_CTL_HINT_STYLE_CLOSE)) {
        // Unlike the tip's button, this one has two images and stays lit during a press even when
        // the pointer has left it.
        const bool active = p.trackElement == FRAME_NC_CLOSE || p.clickElement == FRAME_NC_CLOSE;
        const GrRect& f = p.frameRect;
        // For a frame corner at (200, 100) the button covers 182 to 198 across and 74 to 90 up.
        // This must match the 18, 2, 26, 10 given to CloseHit in UiCtlHintProc.
        FrameSetLayerImage(hdr.frameId, {f.x1 - 18, f.y1 - 26, f.x1 - 2, f.y1 - 10}, HintCloseList(hdr.flags),
                           active ? 1 : 0, 2, nullptr);
    }
}

// ---- Panel frame ----

void FrameContent(const FrameMsgHdr& hdr, const FrameContentParams& p) {
    const uint32_t style = hdr.flags;
    // Both colours are white and differ only in alpha, 0x80 being about half of 0xFF.
    const GrColor color = (style & UI_CTL_FRAME_STYLE_HALF_TRANSPARENT) ? 0x80FFFFFF : 0xFFFFFFFF;
    // Overlay is decided before the looks, so look bits on an overlay frame have no effect. It
    // draws in layer 0x200 only, while the other looks draw in layer 0x1 only.
    if (style & UI_CTL_FRAME_STYLE_OVERLAY) {
        if (p.layers & 0x200)
            UiCtlArt::GridTinted(hdr.frameId, p.clientRect, 144524, 32, 32, 9, color);
        return;
    }
    if (!(p.layers & 0x1))
        return;
    if (style & UI_CTL_FRAME_STYLE_LOOK_8) {
        // Grid value 4: the same nine pieces with the art's own edge treatment.
        const float third = 32.0f / 3;
        // The 32-unit art is split into three equal parts each way, about 10.67 units apiece.
        const float margins[4] = {third, third, third, third};
        const HGrModel model =
            FrameModelArtGrid(FrameSnapRect(p.clientRect), margins, UiCtlArt::CPath(156340), {32, 32}, 4, 0);
        // With no model the panel simply goes undrawn for this build.
        if (!model)
            return;
        GrModelSetColor(model, color);
        FrameContentAddModels(hdr.frameId, 1, &model, 0, true);
        return;
    }
    // If several look bits are set, the first match in this order wins; look 8 has already been
    // handled above.
    const uint32_t art = (style & UI_CTL_FRAME_STYLE_LOOK_2)    ? 134696
                         : (style & UI_CTL_FRAME_STYLE_LOOK_4)  ? 134697
                         : (style & UI_CTL_FRAME_STYLE_LOOK_10) ? 191395
                                                                : 134698;
    UiCtlArt::GridTinted(hdr.frameId, p.clientRect, art, 32, 32, 0, color);
}

}  // namespace UiCtlTipDetail

// Cases that end in break add the tip's part and then let FrameDefProc see the message too; cases
// that return have answered it completely. The close style bit has to be honoured alike in the
// content, the insets and the hit test.
uint32_t UiCtlTipProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlTipDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_closeImgList)
                AssertFailed("!s_closeImgList", __FILE__, __LINE__);
            s_closeImgList = CloseImages(134733, {128, 16}, 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            Close(&s_closeImgList);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            TipContent(hdr, *static_cast<const FrameContentParams*>(data));
            break;
        // With a close button the last inset grows from 9 to 20, the distance the button reaches
        // down from the top edge, so the panel's contents start below it.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {7, 9, 7, (hdr.flags & UI_CTL_TIP_STYLE_CLOSE) ? 20.0f : 9.0f};
            return 0;
        case FRAME_MSG_HIT_TEST:
            if (hdr.flags & UI_CTL_TIP_STYLE_CLOSE)
                CloseHit(*static_cast<const FrameHitTestMsg*>(data), 20, 4, 20, 4);
            return 0;
        case FRAME_MSG_NC_ELEMENTS:
            InvalidateCloseLayer(hdr.frameId, static_cast<const FrameNcElementsMsg*>(data));
            break;
        case UI_CTL_TIP_MSG_SET_COLOR:
            TipSetColor(hdr, data);
            break;
        case FRAME_MSG_NOTIFY:
            RefitOnDecoded(hdr.frameId, static_cast<const FrameNotifyData*>(data));
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Works like UiCtlTipProc but without a tint or refitting; the look comes from the frame's style
// bits each time the content is built.
uint32_t UiCtlHintProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlTipDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_closeStandardImgList)
                AssertFailed("!s_closeStandardImgList", __FILE__, __LINE__);
            if (s_closeWarningImgList)
                AssertFailed("!s_closeWarningImgList", __FILE__, __LINE__);
            s_closeStandardImgList = CloseImages(151818, {32, 16}, 2);
            s_closeWarningImgList = CloseImages(151820, {32, 16}, 2);
            s_closeSecondImgList = CloseImages(151820, {32, 16}, 2);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            Close(&s_closeStandardImgList);
            Close(&s_closeWarningImgList);
            Close(&s_closeSecondImgList);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            HintContent(hdr, *static_cast<const FrameContentParams*>(data));
            break;
        // The last inset becomes 26 with a close button, equal to the button's lower edge measured
        // from the top.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {10, 12, 10,
                                                (hdr.flags & UI_CTL_HINT_STYLE_CLOSE) ? 26.0f : 12.0f};
            return 0;
        case FRAME_MSG_HIT_TEST:
            if (hdr.flags & UI_CTL_HINT_STYLE_CLOSE)
                CloseHit(*static_cast<const FrameHitTestMsg*>(data), 18, 2, 26, 10);
            return 0;
        case FRAME_MSG_NC_ELEMENTS:
            InvalidateCloseLayer(hdr.frameId, static_cast<const FrameNcElementsMsg*>(data));
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            UiCtlTipDetail::FrameContent(hdr, *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_GET_CLIENT_RECT:
            // An overlay adds no insets of its own and leaves the answer to FrameDefProc.
            if (hdr.flags & UI_CTL_FRAME_STYLE_OVERLAY)
                break;
            *static_cast<FrameInsets*>(data) =
                (hdr.flags & UI_CTL_FRAME_STYLE_LOOK_8) ? FrameInsets{4, 9, 4, 10} : FrameInsets{6, 4, 6, 4};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A text control with the tip's look. CtlTextProc is named as base when the class is created, so
// the messages passed on at the end reach the ordinary text behaviour.
uint32_t UiCtlTipTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSendMsg(hdr.frameId, 90, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu)), nullptr);
            FrameSendMsg(hdr.frameId, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
            FrameSetTextStyle(hdr.frameId, 8);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            // The band is drawn before FrameDefProc passes the message on, so the text control
            // builds its own content after it.
            if (hdr.flags & UI_CTL_TIP_TEXT_STYLE_BAND)
                UiCtlArt::Grid(hdr.frameId, p->clientRect, 164469, 512, 32, 2);
            break;
        }
        // Returning here replaces the base control's insets with these instead of adding to them.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {12, 8, 12, 8};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
