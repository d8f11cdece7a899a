#include "Engine/Model/Model.h"

namespace {
uint32_t s_suppressImpostors;
uint32_t s_forceFullDetail;
uint32_t s_keepBuildCache;
}  // namespace

// Nothing is built or cached yet; the counts are kept for the models to come.
void ModelSuppressImpostors(uint32_t count) {
    s_suppressImpostors += count;
}

void ModelForceFullDetail(uint32_t count) {
    s_forceFullDetail += count;
}

void ModelKeepBuildCache(uint32_t keep) {
    s_keepBuildCache = keep;
}

void ModelShutdown() {
    s_suppressImpostors = 0;
    s_forceFullDetail = 0;
    s_keepBuildCache = 0;
}
