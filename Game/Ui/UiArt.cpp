/*
 * Draws the small pieces of art that windows share (selection frames, bands, borders, icons,
 * buttons, panels) and maps account features to unlock types. The frame procedures answer the few
 * messages they care about and leave the rest to FrameDefProc. Borders are built in two steps,
 * first the vertices and then a textured model put on a layer. The small buttons share one image
 * list, which exists only between the register and unregister messages of their class, so drawing
 * has to happen within that span.
 */
#include "Game/Ui/UiArt.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlArt.h"

#include <cstring>

namespace UiArtDetail {

constexpr uint32_t HIGHLIGHTED_ART = 122679;
constexpr uint32_t SELECTED_ART = 122681;
constexpr uint32_t BOTH_ART = 122683;
constexpr uint32_t BAND_ART = 164426;
constexpr uint32_t BORDER_ART = 205455;
constexpr uint32_t FIELD_ICON_ART = 192402;
constexpr uint32_t SMALL_BUTTON_ART = 151338;
constexpr uint32_t PANEL_ART = 164437;
// The drop button's three looks share the drop list's art: resting, open or under the pointer,
// and disabled.
constexpr uint32_t DROP_BUTTON_ART = 134713;
constexpr uint32_t DROP_BUTTON_ACTIVE_ART = 134715;
constexpr uint32_t DROP_BUTTON_DISABLED_ART = 300838;
// The width of a border cap and the height of the border strip. UiArtBorderGeometry shrinks the
// cap when the frame is narrower than two of them, 768.
constexpr float CAP = 384;
constexpr float BAND = 128;

HFrameImageList s_smallButtons;

// The features each unlock type counts, and the one that names it.
struct UnlockType {
    // Only the first count entries are valid. The 0 that fills a row with one feature is padding
    // and must not be looked up.
    uint32_t features[2];
    uint32_t count;
    uint32_t named;
};
// The row number is the unlock type. Type 3, for example, counts features 44 and 2 and takes its
// name from 2.
constexpr UnlockType s_unlockTypes[ACCOUNT_UNLOCK_TYPES] = {
    {{5, 0}, 1, 5}, {{36, 0}, 1, 36}, {{4, 0}, 1, 4}, {{44, 2}, 2, 2}, {{45, 3}, 2, 3},
};

// Expects a real row number. The "no match" result of UiAccountFeatureGetUnlockType equals
// ACCOUNT_UNLOCK_TYPES, one past the last row, so callers must filter it out first.
const UnlockType& TypeOf(uint32_t unlockType) {
    if (unlockType >= ACCOUNT_UNLOCK_TYPES)
        ASSERT_NO_CASE(unlockType);
    return s_unlockTypes[unlockType];
}

}  // namespace UiArtDetail

uint32_t UiArtSetHighlight(HFrame frameId, const GrRect& rect, uint32_t layer, uint32_t selected,
                           uint32_t highlighted, HGrModel* outModel) {
    using namespace UiArtDetail;
    // With neither flag set nothing is drawn and outModel stays unwritten; the 0 returned tells
    // the caller so.
    if (!selected && !highlighted)
        return 0;
    const uint32_t art = selected && highlighted ? BOTH_ART : selected ? SELECTED_ART : HIGHLIGHTED_ART;
    UiCtlArt::Grid(frameId, UiCtlArt::Grow(rect, -2, -2, 2, 2), art, 16, 16, layer, outModel);
    return 1;
}

void UiArtCreateLayer(HFrame frameId, const float* width, uint32_t layer) {
    ASSERT(width);
    UiCtlArt::Art(frameId, {0, 0, *width, 64}, UiArtDetail::BAND_ART, 256, 64, 7, 18, layer);
}

// Lays a strip along the top edge as three quads: left cap, middle, right cap. At width 1000 the
// columns stand at 0, 384, 616 and 1000. At width 600 the caps shrink to 300 each, the two inner
// columns meet at 300 and the middle quad has no width.
void UiArtBorderGeometry(float width, float height, FrameModelGeometry* out) {
    using namespace UiArtDetail;
    float cap = CAP;
    float edge = 0.75f;
    if (width - CAP < CAP) {
        cap = width / 2;
        edge = cap / CAP;
    }
    // Here y grows upwards, so the strip hangs from the frame's height down by BAND: a height of
    // 200 gives 200 and 72.
    const float top = FrameRoundToUnit(height);
    const float bottom = FrameRoundToUnit(height - BAND);
    const float xs[4] = {FrameRoundToUnit(0), cap, width - cap, FrameRoundToUnit(width)};
    // The right cap shows the left cap's texels mirrored; the middle stretches the texel at e.
    const float us[4] = {1.0f / 1024, edge, edge, 0};
    out->vertices.Clear();
    out->indices.Clear();
    for (uint32_t k = 0; k < 4; ++k) {
        // Column k owns vertices 2k (top) and 2k + 1 (bottom). The index list below depends on
        // this order.
        out->vertices.Add({xs[k], top, 0, us[k], 1.0f / 256});
        out->vertices.Add({xs[k], bottom, 0, us[k], 255.0f / 256});
    }
    const uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    out->indices.Assign(indices, 18);
}

// Wraps the geometry in a one-texture material and makes the resulting model the layer's only one.
// When the texture can't be created, it returns before touching the layer.
void UiArtSetLayerGeometry(HFrame frameId, uint32_t artFile, uint32_t textureFlags,
                           const FrameModelGeometry& g, uint32_t layer) {
    HGrTexture texture = GrTextureCreateFromFile(UiCtlArt::CPath(artFile), textureFlags);
    if (!texture)
        return;
    const uint32_t op = 7, arg = 18;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0x20003E0, 0);
    // Each handle created here is also closed here, the texture as soon as the material has been
    // built from it. The material is closed even when no model came out.
    GrTextureClose(texture);
    if (const HGrModel model = FrameModelCreate(g, material)) {
        FrameSetLayerModels(frameId, 1, &model, layer);
        HandleClose(reinterpret_cast<HandleRec*>(model));
    }
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

void UiArtCreateBorderModel(HFrame frameId, const Vec2* size, uint32_t layer) {
    ASSERT(size);
    FrameModelGeometry g;
    UiArtBorderGeometry(size->x, size->y, &g);
    UiArtSetLayerGeometry(frameId, UiArtDetail::BORDER_ART, 32, g, layer);
}

// Bit 0 stands for the position and the n bits from bit 8 up for the texture coordinate pairs, so
// n = 2 gives 0x301. It must describe the same layout that UiArtQuadVertices writes.
uint32_t UiArtQuadFormat(uint32_t n) {
    return 1u | (((1u << n) - 1) << 8);
}

// Returns four vertices of 3 + 2n floats each, position first and then the n coordinate pairs; n =
// 1 makes 20 floats. The origins and sizes may be null only when n is 0.
std::vector<float> UiArtQuadVertices(const Vec2& size, uint32_t n, const Vec2* origins, const Vec2* sizes) {
    ASSERT(!n || (origins && sizes));
    const float W = size.x, H = size.y;
    // The order is top left, top right, bottom left, bottom right, which the indices in
    // UiArtCreateQuadGeoset rely on.
    const Vec2 corners[4] = {{0, H}, {W, H}, {0, 0}, {W, 0}};
    // Each corner takes the origin plus the share of the size that its side reaches.
    const Vec2 reach[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<float> words;
    for (uint32_t v = 0; v < 4; ++v) {
        words.insert(words.end(), {corners[v].x, corners[v].y, 0});
        for (uint32_t k = 0; k < n; ++k) {
            words.push_back(origins[k].x + reach[v].x * sizes[k].x);
            words.push_back(origins[k].y + reach[v].y * sizes[k].y);
        }
    }
    return words;
}

HGrGeoset UiArtCreateQuadGeoset(const Vec2* size, uint32_t n, const Vec2* origins, const Vec2* sizes) {
    ASSERT(size);
    std::vector<float> words = UiArtQuadVertices(*size, n, origins, sizes);
    // Both triangles share the diagonal from top right to bottom left and wind the same way.
    uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    return GrGeosetCreate(4, UiArtQuadFormat(n), words.data(), 6, indices, 0);
}

uint32_t UiArtFieldIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* p = static_cast<const FrameContentParams*>(data);
        if (p->layers & 0x1) {
            // The icon sits wholly left of the client area and rises 4 above its top. With x0 = 20
            // and y1 = 100 it covers 4 to 20 across and 88 to 104 up.
            const GrRect& c = p->clientRect;
            UiCtlArt::Art(hdr.frameId, {c.x0 - 16, c.y1 - 12, c.x0, c.y1 + 4}, UiArtDetail::FIELD_ICON_ART,
                          16, 16, 4, 0, 0);
        }
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiArtSmallButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiArtDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            s_smallButtons = FrameImageListCreateFromArt(19, 7, 0, {32, 16}, {64, 32},
                                                         UiCtlArt::CPath(SMALL_BUTTON_ART), 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            HandleCloseSafe(reinterpret_cast<HandleRec*>(s_smallButtons));
            // Clearing the handle keeps a closed list from being used or closed again.
            s_smallButtons = nullptr;
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            if (add->kind != 0)
                break;
            const HFrame f = hdr.frameId;
            // Disabled is tested first, so it wins over focus, checked and pushed.
            const uint32_t image = !FrameIsEnabled(f)                                                   ? 2
                                   : (FrameHasMouseFocus(f) || CtlBtnIsChecked(f) || CtlBtnIsPushed(f)) ? 1
                                                                                                        : 0;
            FrameSetLayerImage(f, add->rect, s_smallButtons, image, add->layer, nullptr);
            return 0;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        // Matches the 32 by 16 image size given to the list at registration.
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {32, 16};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Chooses among three art files by the same state order as the small button; an add message of any
// other kind goes to FrameDefProc.
uint32_t UiArtDropButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiArtDetail;
    if (hdr.msgId == FRAME_MSG_ADD) {
        const auto* add = static_cast<const FrameAddMsg*>(data);
        if (add->kind == 0) {
            const HFrame f = hdr.frameId;
            const uint32_t art = !FrameIsEnabled(f) ? DROP_BUTTON_DISABLED_ART
                                 : (FrameHasMouseFocus(f) || CtlBtnIsChecked(f) || CtlBtnIsPushed(f))
                                     ? DROP_BUTTON_ACTIVE_ART
                                     : DROP_BUTTON_ART;
            // Only the frame's size matters, so the rectangle is moved to the origin: a frame from
            // 100 to 228 is drawn from 0 to 128.
            const Rect frame = FrameGetFrameRect(f);
            UiCtlArt::Grid(f, {0, 0, frame.x1 - frame.x0, frame.y1 - frame.y0}, art, 128, 32, add->layer);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t UiArtPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 0x1)
                UiCtlArt::Grid(hdr.frameId, p->clientRect, UiArtDetail::PANEL_ART, 128, 128, 0);
            break;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {8, 14, 16, 10};
            return 0;
        // Answered with 0 here, so FrameDefProc never sees the hit test.
        case FRAME_MSG_HIT_TEST:
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Searches the table backwards, from feature to type: 44 and 2 both give 3. No feature stands in
// two rows, so the first match is the only one. An unlisted feature gives ACCOUNT_UNLOCK_TYPES,
// which the two functions below don't accept.
uint32_t UiAccountFeatureGetUnlockType(uint32_t feature) {
    for (uint32_t type = 0; type < ACCOUNT_UNLOCK_TYPES; ++type) {
        const UiArtDetail::UnlockType& t = UiArtDetail::s_unlockTypes[type];
        for (uint32_t i = 0; i < t.count; ++i) {
            if (t.features[i] == feature)
                return type;
        }
    }
    return ACCOUNT_UNLOCK_TYPES;
}

uint32_t UiAccountFeatureGetNameTextId(uint32_t unlockType) {
    return ConstAccountGetFeature(UiArtDetail::TypeOf(unlockType).named);
}

// Adds up what is available of each feature in the row: 1 of feature 44 and 3 of feature 2 make 4
// for type 3.
uint32_t UiAccountFeatureCount(uint32_t unlockType) {
    const UiArtDetail::UnlockType& t = UiArtDetail::TypeOf(unlockType);
    uint32_t credits = 0;
    for (uint32_t i = 0; i < t.count; ++i)
        credits += AccountCliFeatureGetAvailable(t.features[i]);
    return credits;
}
