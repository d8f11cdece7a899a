#include "Engine/Model/ModelInt.h"

namespace ModelAnimateDetail {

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
