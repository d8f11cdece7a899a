#include "Game/Composite/CompositeInt.h"

HComposite CompositeCreatePlayer(uint32_t, uint32_t, uint32_t, const Vec3&, HModel* model, float* scale) {
    if (model)
        *model = nullptr;
    if (scale)
        *scale = 1.0f;
    return nullptr;
}
uint32_t CompositeSetAppearance(HComposite, uint32_t, float*) {
    return 0;
}
void CompositeSetComposite(HComposite, CompositeId, uint32_t, uint32_t) {}
void CompositeClearItems(HComposite) {}
void CompositeSetVisibility(HComposite, uint32_t, uint32_t, uint32_t, uint32_t) {}
void CompositeSetTabard(HComposite, const CompositeTabard*, uint32_t) {}
void CompositeSetTeamColor(HComposite, uint32_t) {}
void CompositeClearEmblem(HComposite) {}
uint32_t CompositeGetSummary(HComposite, CompositeSummary* summary) {
    *summary = {};
    return 0;
}
uint32_t CompositeGetGeometry(CompositeId) {
    return 0;
}
HModel CompositeCreateItemModel(HComposite, uint32_t, const Vec3&) {
    return nullptr;
}
float CompositeGetHeightScale(uint32_t, uint32_t, int32_t) {
    return 1.0f;
}
