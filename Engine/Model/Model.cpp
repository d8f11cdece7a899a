#include "Engine/Model/Model.h"

#include "Base/Services/Riff.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelTex.h"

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
    ModelDestroyUnused();
    // Without instances nothing can use what is left: skeletons that name each other as sources.
    if (!ModelGetInstanceCount()) {
        ModelDestroyAll();
        ModelTexShutdown();
    }
}

// The least form: no run-time model form is made yet, so a model container is accepted as it came
// and the file client stores it as received.
uint32_t MdlBloat(uint32_t, uint32_t bytes, const void* data, void**) {
    const uint32_t type = RiffGetType(bytes, data);
    return type == 2 || type == 5 ? 1 : 0;
}
