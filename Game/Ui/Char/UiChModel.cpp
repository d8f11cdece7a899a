#include "Game/Ui/Char/UiChModel.h"

struct UiChModel {
    uint32_t refs = 0;
};
UiChModel* UiChModelCreate() {
    return new UiChModel;
}
void UiChModelAddRef(UiChModel* model) {
    ++model->refs;
}
void UiChModelRelease(UiChModel* model) {
    if (model->refs-- == 1)
        delete model;
}
uint32_t UiChModelRefCount(const UiChModel* model) {
    return model->refs;
}
void UiChModelSetComposite(UiChModel*, uint32_t) {}
void UiChModelInvalidate(UiChModel*) {}
void UiChModelMakeCurrent(UiChModel*) {}
void UiChModelSetPosition(UiChModel*, const Vec3&, const Vec3&) {}
void UiChModelSetSequences(UiChModel*, uint32_t, uint32_t, const uint32_t*) {}
void UiChModelPlaySet(UiChModel*, uint32_t, uint32_t) {}
void UiChModelUpdate(UiChModel*, float, TArray<HGrModel>*) {}
void UiChModelGetRenderModels(UiChModel*, TArray<HGrModel>*) {}
void UiChModelGetBounds(UiChModel*, float heights[2], float* height) {
    heights[0] = heights[1] = 0;
    if (height)
        *height = 0;
}
float UiChModelGetScale(UiChModel*) {
    return 1.0f;
}
void UiChModelGetLinkPoints(UiChModel*, uint32_t, TArray<Vec3>*, TArray<Vec3>*) {}
void UiChModelLinkProp(UiChModel*, uint32_t) {}
void UiChModelApplyEffect(UiChModel*) {}
void UiChModelSetItem(UiChModel*, uint32_t, uint32_t, uint32_t) {}
void UiChModelClearItems(UiChModel*) {}
void UiChModelDressStarter(UiChModel*, uint32_t, uint32_t) {}
void UiChModelSetPart(UiChModel*, uint32_t, uint32_t) {}
void UiChModelSetTargetOpacity(UiChModel*, float) {}
float UiChModelGetOpacity(const UiChModel*) {
    return 1.0f;
}
void UiChModelSetEffectOn(UiChModel*, uint32_t) {}
uint32_t UiChModelGetAppearance(const UiChModel*) {
    return 0;
}
HModel UiChModelGetModel(const UiChModel*) {
    return nullptr;
}
HComposite UiChModelGetComposite(const UiChModel*) {
    return nullptr;
}
