// Skins of the engine's list controls in the game's art: the drop list and its pop-up list, the
// multi-column list, the scroll bar (with the large layout's thin bar), the scrolled view that
// wears that bar, and the divider line.
#include "Game/Ui/Controls/UiCtl.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/UiArt.h"

namespace UiCtlListDetail {

constexpr uint32_t DROP_MSG_PLACEMENT = 91;
constexpr uint32_t DROP_MSG_DRAW_TEXT = 100;
constexpr uint32_t LIST_MSG_METRICS = 94;
constexpr uint32_t SCROLL_MSG_METRICS = 86;
constexpr uint32_t SCROLL_MSG_GET_ELEMENT = 87;

// The scroll bar's arrow images, vertical then horizontal.
HFrameImageList s_arrows[2];

// The open test comes first, so an open list wears the open art whether or not it is enabled. The
// background goes on layer 0, while the mouse-focus art goes on the layer the message names.
void DropBackground(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    const uint32_t art = CtlDropListIsOpen(hdr.frameId) ? 134715
                         : FrameIsEnabled(hdr.frameId)  ? 134713
                                                        : 300838;
    UiCtlArt::Grid(hdr.frameId, add.rect, art, 128, 32, 0);
    if (FrameHasMouseFocus(hdr.frameId))
        UiCtlArt::Art(hdr.frameId, UiCtlArt::Grow(add.rect, 3, 3, -3, -3), 134700, 32, 32, 14, 0x100000,
                      add.layer);
}

// Sets the text with the engine's own rectangle, parameters and models but with the class's
// colour. The extra options and flags are or-ed in, so a caller can add bits to the message's but
// not clear any.
void DrawText(const FrameMsgHdr& hdr, const FrameTextMsg& msg, GrColor color, uint32_t options,
              uint32_t flags) {
    FrameSetText(hdr.frameId, msg.text, msg.length, msg.rect, msg.options | options, FRAME_TEXT_STYLE_DEFAULT,
                 msg.flags | flags, color, msg.params, msg.models, FRAME_LAYER_TEXT);
}

// Draws one element of the bar by its kind: 1 and 2 are the arrows, 3 the track and 4 the thumb.
// The layout option is read again on each call, so the art follows the current setting.
void ScrollAdd(const FrameMsgHdr& hdr, const FrameAddMsg& add) {
    const bool horizontal = hdr.styles & CTL_SCROLL_STYLE_HORIZONTAL;
    const bool large = UiCtlTestOptions(UI_CTL_OPTION_LARGE);
    switch (add.kind) {
        case 1:
        case 2: {
            // Starts at 0, which matches neither arrow, so both show their normal image if the
            // message leaves it unwritten.
            uint32_t element = 0;
            FrameSendMsg(hdr.frameId, SCROLL_MSG_GET_ELEMENT, nullptr, &element);
            // Each arrow has two images that lie two apart: kind 1 uses 3 when it is the active
            // element and 1 otherwise, kind 2 uses 2 and 0.
            const uint32_t pressed = add.kind == 1 ? 3 : 2;
            FrameSetLayerImage(hdr.frameId, add.rect, s_arrows[horizontal],
                               element == add.kind ? pressed : pressed - 2, add.layer, nullptr);
            break;
        }
        case 4:  // the thumb
            if (large) {
                // The margins lie only at the two ends along the bar's length, so the axes swap
                // with the direction: a horizontal thumb keeps 3 and 4 at its left and right, an
                // upright one the same amounts on the y axis.
                const GrRect margins = horizontal ? GrRect{3, 0, 4, 0} : GrRect{0, 3, 0, 4};
                UiCtlArt::GridEx(hdr.frameId, add.rect, margins, horizontal ? 386886 : 386884, 8, 8,
                                 UiCtlArt::GRID_OP, add.layer);
            } else {
                UiCtlArt::Art(hdr.frameId, add.rect, horizontal ? 134726 : 134725, 16, 16, 7, 0, add.layer);
            }
            break;
        case 3:  // the track
            if (large) {
                const GrRect margins = horizontal ? GrRect{3, 0, 3, 0} : GrRect{0, 3, 0, 3};
                UiCtlArt::GridEx(hdr.frameId, add.rect, margins, horizontal ? 386890 : 386888, 8, 8,
                                 UiCtlArt::GRID_OP, add.layer);
            } else {
                UiCtlArt::Grid(hdr.frameId, add.rect, horizontal ? 134728 : 134727, 16, 16, add.layer);
            }
            break;
        default:
            break;
    }
}

// The art is laid out along a horizontal line; an upright divider turns the same model a quarter
// turn, so that its art runs up the line rather than being squeezed across it.
void DividerContent(const FrameMsgHdr& hdr, const FrameContentParams& p) {
    // The model goes on layer 0, so there is nothing to build when bit 0 of the requested layers
    // is clear.
    if (!(p.layers & 0x1))
        return;
    const bool vertical = hdr.styles & UI_CTL_DIVIDER_FRAME_VERTICAL;
    const bool wide = hdr.styles & UI_CTL_DIVIDER_FRAME_WIDE;
    const GrRect& r = p.clientRect;
    GrRect line = r;
    // Wide art runs past the client rectangle along its length, 7 units before and 8 after: a
    // horizontal line from 0 to 100 is drawn from -7 to 108. The thickness is left alone.
    if (wide)
        line = vertical ? GrRect{r.x0, r.y0 - 7, r.x1, r.y1 + 8} : GrRect{r.x0 - 7, r.y0, r.x1 + 8, r.y1};
    // Snapping can change the edges, so the test for an empty rectangle has to come after it.
    line = FrameSnapRect(line);
    if (line.x0 >= line.x1 || line.y0 >= line.y1)
        return;
    // For an upright divider the geometry is built lying down at the origin with the sides
    // swapped: a line from x 10 to 12 and y 0 to 100 gives a flat rectangle 100 wide and 2 high. A
    // horizontal divider is built in place.
    const GrRect flat = vertical ? GrRect{0, 0, line.y1 - line.y0, line.x1 - line.x0} : line;
    FrameModelGeometry geometry;
    uint32_t art;
    uint32_t op;
    if (wide) {
        const float margins[4] = {5, 0, 5, 0};
        FrameGeometryArtGrid(flat, margins, {32, 16}, &geometry);
        art = 294789;
        op = UiCtlArt::GRID_OP;
    } else {
        FrameGeometryArt(flat, {32, 4}, {0, 0}, {32, 1}, &geometry);
        art = (hdr.styles & UI_CTL_DIVIDER_FRAME_ALT) ? 329728 : 143760;
        op = 7;
    }
    // Brings the flat geometry onto the upright rectangle. It has to happen before the model is
    // made, because the model is built from this geometry.
    if (vertical)
        FrameGeometryQuarterTurn(line, &geometry);
    const HGrModel model =
        FrameModelFromGeometry(geometry, FrameModelMaterial(UiCtlArt::CPath(art), op, 0x180));
    if (model)
        FrameContentAddModels(hdr.frameId, 1, &model, 0, true);
}

}  // namespace UiCtlListDetail

// Messages answered with a return stop here and replace the engine's behaviour; those that break
// go on to CtlDropListProc. Only element kind 0, the background, is drawn here, and other kinds
// stay with the engine.
uint32_t UiCtlDropListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlListDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlDropListProc;
            return 0;
        case FRAME_MSG_ADD:
            if (static_cast<const FrameAddMsg*>(data)->kind == 0) {
                DropBackground(hdr, *static_cast<const FrameAddMsg*>(data));
                return 0;
            }
            break;
        // DropBackground and the text colour depend on these states, so the content is rebuilt;
        // the engine class still gets the message.
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(hdr.frameId);
            break;
        // The lower classes answer first, and then their point is overwritten. The 36, 9 and 11
        // are the insets given for FRAME_MSG_GET_CLIENT_RECT below and must change with them. For
        // a size of 200 by 30 the point is x = 200 - 30.6 = 169.4 and y = (30 - 20) / 2 = 5.
        case FRAME_MSG_GAMEPAD_QUERY: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (auto* query = static_cast<FrameGamepadQuery*>(out)) {
                Vec2 size = {0, 0};
                FrameGetGeometry(hdr.frameId, nullptr, &size, nullptr, nullptr);
                query->x = size.x - 0.85f * 36;
                query->y = (size.y - 9 - 11) / 2;
            }
            return result;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {14, 9, 36, 11};
            return 0;
        // Names the class of the pop-up list, which is how the pop-up gets the game's art. Without
        // an out pointer the question goes to the engine class.
        case DROP_MSG_PLACEMENT:
            if (out) {
                *static_cast<CtlDropListPlacement*>(out) = {UiCtlDropListListProc, 4, -4, 5.0f, -5.0f};
                return 0;
            }
            break;
        case DROP_MSG_DRAW_TEXT:
            DrawText(hdr, *static_cast<const FrameTextMsg*>(data),
                     FrameIsEnabled(hdr.frameId) ? 0xFFFFFFFF : 0xFFA0A0A0, 4, 0x10);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Sits on top of UiCtlListProc, not directly on the engine list, so the row highlight, text
// colours and scroll bar come from there. This class changes only the background and the insets.
uint32_t UiCtlDropListListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlListProc;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // Kind 0 is the background. Other kinds must pass on, since UiCtlListProc draws the
            // highlight for kind 1.
            if (add->kind != 0)
                break;
            UiCtlArt::Grid(hdr.frameId, add->rect, 134714, 32, 32, add->layer);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {4, 4, 4, 2};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlListDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlListProc;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind != 1)
                break;
            UiArtSetHighlight(hdr.frameId, UiCtlArt::Grow(add->rect, -3, -1, 5, 1), add->layer, 1, 0,
                              add->model);
            return 0;
        }
        case LIST_MSG_METRICS:
            // Gives the list the skinned scroll bar along with its spacing, so a list's bar looks
            // like that of a view made by UiCtlViewProc.
            if (out) {
                *static_cast<CtlListMetrics*>(out) = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
                return 0;
            }
            break;
        // These three text messages differ only in colour: near white, grey and pale gold. Each
        // returns, so the lower classes do not draw the text a second time.
        case 105:
            DrawText(hdr, *static_cast<const FrameTextMsg*>(data), 0xFFF0F0F0, 0, 0);
            return 0;
        case 106:
            DrawText(hdr, *static_cast<const FrameTextMsg*>(data), 0xFFA0A0A0, 0, 0);
            return 0;
        case 107:
            DrawText(hdr, *static_cast<const FrameTextMsg*>(data), 0xFFFFEAB8, 0, 0);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlScrollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlListDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlScrollProc;
            return 0;
        // The arrow images belong to the class and are shared by its scroll bars. The assertion
        // catches a second registration without an unregistration between, which would overwrite
        // live handles and leak them.
        case FRAME_MSG_CLASS_REGISTER:
            for (uint32_t i = 0; i < 2; ++i) {
                if (s_arrows[i])
                    AssertFailed("!s_arrows", __FILE__, __LINE__);
                // A sheet of 64 by 16 cut into cells of 16 by 16 holds four images, the indexes 0
                // to 3 that ScrollAdd uses.
                s_arrows[i] = FrameImageListCreateFromArt(0, 7, 18, {16, 16}, {64, 16},
                                                          UiCtlArt::CPath(i ? 134724 : 134723), 4);
            }
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            for (HFrameImageList& list : s_arrows) {
                // Clearing the entry after closing it lets the class register again without
                // tripping the assertion above.
                HandleCloseSafe(reinterpret_cast<HandleRec*>(list));
                list = nullptr;
            }
            return 0;
        case FRAME_MSG_CREATE:
            // The input flags are chosen once, at creation, whereas the art and the metrics read
            // the option each time they are asked for.
            if (UiCtlTestOptions(UI_CTL_OPTION_LARGE)) {
                FrameSetMouseFlags(hdr.frameId, 0, 5);
                FrameSetTouchFlags(hdr.frameId, 0, ~0u);
            }
            break;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind >= 1 && add->kind <= 4) {
                ScrollAdd(hdr, *add);
                return 0;
            }
            break;
        }
        case SCROLL_MSG_METRICS:
            if (out) {
                *static_cast<CtlScrollMetrics*>(out) = UiCtlTestOptions(UI_CTL_OPTION_LARGE)
                                                           ? CtlScrollMetrics{8, -1}
                                                           : CtlScrollMetrics{16, 16};
                return 0;
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The engine view asks its top class for the bars' skin each time it lays out, so the bars it
// makes wear the class's art whatever sits above this class.
uint32_t UiCtlSkinnedViewProc(const FrameMsgHdr& hdr, void* data, void* out, FrameProc barProc) {
    // The bar class is not stored anywhere, so a caller has to pass the same barProc with every
    // message, as UiCtlViewProc does. To give a view another bar, write a similar wrapper.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlViewProc;
            return 0;
        case CTL_VIEW_MSG_BAR_PROC:
            if (out)
                *static_cast<FrameProc*>(out) = barProc;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiCtlViewProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlSkinnedViewProc(hdr, data, out, UiCtlScrollProc);
}

// Names no base class: it draws its own content and leaves the rest to the default handling. Sizes
// here are multiplied by the interface scale, while the overhang and art sizes in DividerContent
// are not.
uint32_t UiCtlDividerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const float u = FrameGetUiScale();
    const bool vertical = hdr.styles & UI_CTL_DIVIDER_FRAME_VERTICAL;
    const bool wide = hdr.styles & UI_CTL_DIVIDER_FRAME_WIDE;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            UiCtlListDetail::DividerContent(hdr, *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE:
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        // A narrow line keeps space on both sides across its thickness, and the wide one none. At
        // scale 2 a horizontal narrow line has 6 units on one side and 8 on the other.
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = wide       ? FrameInsets{0, 0, 0, 0}
                                               : vertical ? FrameInsets{3 * u, 0, 3 * u, 0}
                                                          : FrameInsets{0, 3 * u, 0, 4 * u};
            return 0;
        case FRAME_MSG_MEASURE: {
            // The default measure runs first so that its value for the length stands; then only
            // the thickness is overwritten. At scale 1.5 that is 18 for a wide divider and 1.5 for
            // a narrow one.
            const uint32_t result = FrameDefProc(hdr, data, out);
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const float thickness = wide ? 12 * u : u;
            if (vertical)
                msg->result->x = thickness;
            else
                msg->result->y = thickness;
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
