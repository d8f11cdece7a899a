/*
 * Keeps process-wide counters that callers raise and lower in pairs, so overlapping requests can
 * nest, and tears the model system down in two stages, the second only when no instance is left.
 */
#include "Engine/Model/Model.h"

#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelInt.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Model/ModelTex.h"

namespace ModelSwitchDetail {
int32_t s_impostorSuppress;
int32_t s_fullDetail;
uint32_t s_loadingHold;
}  // namespace ModelSwitchDetail

int32_t ModelSuppressImpostors(bool on) {
    const int32_t step = on ? 1 : -1;
    ModelSwitchDetail::s_impostorSuppress += step;
    return step;
}

void ModelLoadingHold(bool on) {
    using ModelSwitchDetail::s_loadingHold;
    if (on) {
        ++s_loadingHold;
        return;
    }
    // The count is unsigned, so a decrement at zero would wrap to 4294967295; the check has to
    // come first.
    if (!s_loadingHold)
        AssertFailed("s_loadingHold", __FILE__, __LINE__);
    --s_loadingHold;
}

void ModelForceFullDetail(bool on) {
    ModelSwitchDetail::s_fullDetail += on ? 1 : -1;
}

bool ModelImpostorsSuppressed() {
    // On, on, off leaves 1, so impostors stay suppressed until the second off.
    return ModelSwitchDetail::s_impostorSuppress != 0;
}

bool ModelFullDetailForced() {
    return ModelSwitchDetail::s_fullDetail != 0;
}

void ModelShutdown() {
    ModelSwitchDetail::s_impostorSuppress = 0;
    ModelSwitchDetail::s_fullDetail = 0;
    ModelResetClock();
    ModelPreloadClear();
    // Runs even while instances live, unlike the full teardown below.
    ModelDestroyUnused();
    // Without instances nothing can use what is left: skeletons that name each other as sources.
    if (!ModelGetInstanceCount()) {
        ModelDestroyAll();
        ModelTexShutdown();
    }
}
