#include "Engine/Model/Model.h"

#include "Base/Services/Riff.h"
#include "Engine/Model/ModelFile.h"

namespace {
uint32_t s_suppressImpostors;
uint32_t s_forceFullDetail;
uint32_t s_keepUnused;
}  // namespace

// Nothing is built or cached yet; the counts are kept for the models to come.
void ModelSuppressImpostors(uint32_t count) {
    s_suppressImpostors += count;
}

void ModelForceFullDetail(uint32_t count) {
    s_forceFullDetail += count;
}

void ModelSetKeepUnused(uint32_t keep) {
    s_keepUnused = keep;
}

void ModelShutdown() {
    s_suppressImpostors = 0;
    s_forceFullDetail = 0;
    s_keepUnused = 0;
    ModelFileCacheDestroy();
}

// The least form: no run-time model form exists yet, so a model container is accepted as it came
// and the file client stores it as received.
uint32_t MdlBloat(uint32_t, uint32_t bytes, const void* data, void**) {
    const uint32_t type = RiffGetType(bytes, data);
    return type == 2 || type == 5 ? 1 : 0;
}
