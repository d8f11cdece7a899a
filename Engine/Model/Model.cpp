#include "Engine/Model/Model.h"

#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Model/ModelPreload.h"

namespace ModelLeastDetail {
uint32_t s_suppressImpostors;
uint32_t s_forceFullDetail;
}  // namespace ModelLeastDetail

// Impostors and level of detail are not built yet; the counts are kept for them.
void ModelSuppressImpostors(uint32_t count) {
    ModelLeastDetail::s_suppressImpostors += count;
}

void ModelForceFullDetail(uint32_t count) {
    ModelLeastDetail::s_forceFullDetail += count;
}

void ModelShutdown() {
    ModelLeastDetail::s_suppressImpostors = 0;
    ModelLeastDetail::s_forceFullDetail = 0;
    ModelPreloadClear();
    ModelDestroyUnused();
    // Without instances nothing can use what is left: skeletons that name each other as sources.
    if (!ModelGetInstanceCount()) {
        ModelDestroyAll();
        ModelTexShutdown();
    }
}
