#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Model/ModelTex.h"

namespace ModelAnimateDetail {

constexpr int32_t CLEANUP_UNITS = 1000000;

int32_t s_modelTime;
int32_t s_modelCleanupTime;

// Adds in 32 bits with a defined wrap.
int32_t Wrap(int64_t a, int64_t b) {
    return int32_t(uint32_t(uint64_t(a) + uint64_t(b)));
}

void Append(CModel* m, TArray<HGrModel>* list) {
    if (m->m_grModel)
        list->Add(m->m_grModel);
    if (m->m_grEffectModel)
        list->Add(m->m_grEffectModel);
    for (ModelActionPoint& point : m->m_actionPoints)
        if (point.children)
            for (CModel* child : *point.children)
                Append(child, list);
}

}  // namespace ModelAnimateDetail

// The step at rest: the time does not advance the sequences and nothing is posed; the model and
// its linked children hand their draw models to the list as they stand.
void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    (void)seconds;
    (void)flags;
    CModel* m = ModelFromHandle(model);
    if (list)
        ModelAnimateDetail::Append(m, list);
}

int32_t ModelUnits(float seconds) {
    const double units = double(seconds) * 100000.0;
    if (!(units > -2147483648.0 && units < 2147483647.0))
        return units > 0 ? INT32_MAX : (units < 0 ? INT32_MIN : 0);
    return int32_t(units);
}

int32_t ModelGetTime() {
    return ModelAnimateDetail::s_modelTime;
}

int32_t ModelFreeRunningTime(int32_t length) {
    if (length <= 0)
        return 0;
    const int32_t r = ModelAnimateDetail::s_modelTime % length;
    return r < 0 ? r + length : r;
}

void ModelResetClock() {
    ModelAnimateDetail::s_modelTime = 0;
    ModelAnimateDetail::s_modelCleanupTime = 0;
}

void ModelSetTimeForTest(int32_t time) {
    ModelAnimateDetail::s_modelTime = time;
}

int32_t ModelGetCleanupTimeForTest() {
    return ModelAnimateDetail::s_modelCleanupTime;
}

void ModelUpdate(float seconds) {
    using namespace ModelAnimateDetail;
    // The impostor frame step belongs here, with the time before the advance; impostors are not
    // built yet.
    const int32_t units = ModelUnits(seconds);
    s_modelTime = Wrap(s_modelTime, units);
    ModelPreloadTick();
    // The accumulator is kept wide enough for one long step; it never goes below 0.
    const int64_t gathered = int64_t(s_modelCleanupTime) + (units > 0 ? units : 0);
    s_modelCleanupTime = gathered >= CLEANUP_UNITS ? 0 : int32_t(gathered);
    ModelMtlsPurge(units);
}
