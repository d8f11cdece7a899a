// What the bar skins share inside the control set: the fill sources, the engine bar's two
// requests, and the kit's model builders.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <cstdint>

// One image of an atlas drawn as a bar's fill: its material, texture rectangle, size in texels and
// the columns {a, b} of its leading edge.
struct FillSource {
    HGrMaterial material;
    float u0, v0, u1, v1;
    float width, height;
    float edgeA, edgeB;
};

// A set of fill sources in one image atlas: every image of the set goes into one image list, and
// each fill source draws from the list's page. The pictures stay open with the set, since their
// copies into the atlas wait for them to load.
struct FillSourceAtlas {
    HFrameImageList list = nullptr;
    Coord2u imageSize = {0, 0};
    TArray<uint32_t> imageToSource;  // the fill source each image of the atlas serves
    TArray<HGrTexture> pictures;
};

namespace UiCtlProgressMsg {
// The engine bar asks its top class to build layers (data: CtlProgressDraw) and to invalidate them
// (data: part bits).
constexpr uint32_t BUILD = 94;
constexpr uint32_t INVALIDATE = 95;
}  // namespace UiCtlProgressMsg

// The placeholder of a bar without fill source: filled part magenta, the rest purple.
void UiCtlProgressPlaceholder(const GrRect& r, uint32_t value, uint32_t maximum, bool upright,
                              TArray<HGrModel>* out);
// The fill of the source (the placeholder when null or without material) over a bar built lying
// down; upright turns the models back to the standing bar.
void UiCtlProgressFillModels(const GrRect& r, const FillSource* source, uint32_t value, uint32_t maximum,
                             bool upright, TArray<HGrModel>* out);
void UiCtlProgressDrawArrows(HFrame frameId, uint32_t layer, const GrRect& rect, int32_t count,
                             float arrowHeight, float textWidth, bool upright, TArray<HGrModel>* models);
// Puts the models into the layer; keep takes the caller's references, else they are closed.
void UiCtlProgressAddModels(HFrame frameId, TArray<HGrModel>* models, uint32_t layer, TArray<HGrModel>* keep);

namespace UiCtlProgressDetail {
void ArrowsAddRef();
void ArrowsRelease();
void CloseMaterial(HGrMaterial* material);
void CloseModel(HGrModel* model);
void AtlasCreate(FillSourceAtlas* atlas, Coord2u imageSize, uint32_t count);
// The next image of the atlas, copied from the picture (the atlas takes the reference; null: an
// empty image), as the fill source of that index with leading-edge columns {a, b}.
FillSource AtlasAdd(FillSourceAtlas* atlas, uint32_t sourceIndex, HGrTexture picture, float a, float b);
// Closes the fill sources' materials, the pictures and the atlas.
void AtlasRelease(FillSourceAtlas* atlas, FillSource* sources, uint32_t count);
}  // namespace UiCtlProgressDetail

// Client insets and measure: the engine bar answers first, the skin's answer replaces it.
template <class T>
uint32_t UiCtlProgressAnswerAfterBase(const FrameMsgHdr& hdr, void* data, void* out) {
    const uint32_t result = FrameDefProc(hdr, data, out);
    if (!hdr.param || !*hdr.param)
        return result;
    T* self = UiCtlInstanceGet<T>(hdr);
    if (hdr.msgId == FRAME_MSG_MEASURE)
        self->OnMeasure(data);
    else
        self->OnGetClientRect(data);
    return 0;
}
