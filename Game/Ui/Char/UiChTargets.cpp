/*
 * Builds render targets paired with materials, and keeps them all or none. Create binds and
 * flushes each target in turn, and one failure releases the whole set. It also stores the device's
 * reset count, which Lost compares later to tell the owner to call Create again.
 */
#include "Game/Ui/Char/UiChTargets.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

namespace {

constexpr uint32_t CAPS_RENDER_TARGETS = 1u << 20;

void UiChTargetsClose(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

}  // namespace

bool UiChDeviceDrawsToTextures() {
    return GrDeviceIsCreated() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TARGETS);
}

HGrMaterial UiChCardMaterial(HGrTexture texture, uint32_t materialFlags) {
    const uint32_t op = 0, layerFlags = 0x180;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, materialFlags, 0);
}

// Existing targets are released first, so this also serves to rebuild after a reset. A count of 12
// makes 8.
bool CUiChTargets::Create(uint32_t count, const Coord2u& dims, const char* owner) {
    Release();
    if (count > MAX_TARGETS)
        count = MAX_TARGETS;
    GrDeviceFlush(nullptr);
    bool bound = true;
    for (uint32_t i = 0; i < count && bound; ++i) {
        m_targets[i] = GrTextureCreateRenderTarget(dims, true);
        m_count = i + 1;
        if (!m_targets[i]) {
            bound = false;
            break;
        }
        GrDeviceSetRenderTarget(nullptr, m_targets[i], false, nullptr);
        // Flushing inside the loop ties a failure to the target just set.
        bound = GrDeviceFlush(nullptr);
        if (bound) {
            m_materials[i] = UiChCardMaterial(m_targets[i], 0x180);
            // A material the device cannot draw would show nothing on the card: keep the art.
            bound = m_materials[i] && GrDeviceValidateMaterial(nullptr, m_materials[i]);
        }
    }
    // Runs on failure too, so the device no longer points at a target when Release closes it.
    GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
    if (!GrDeviceFlush(nullptr))
        bound = false;
    if (!bound) {
        LogMsg(LOG_ERROR, "%s: a render target of %ux%u would not bind; the cards show their art", owner,
               dims.x, dims.y);
        Release();
        return false;
    }
    m_resetCount = GrDeviceGetResetCount(nullptr);
    return true;
}

void CUiChTargets::Release() {
    // Walks all slots and nulls them, whatever m_count says.
    for (uint32_t i = 0; i < MAX_TARGETS; ++i) {
        UiChTargetsClose(m_materials[i]);
        UiChTargetsClose(m_targets[i]);
        m_materials[i] = nullptr;
        m_targets[i] = nullptr;
    }
    m_count = 0;
}

bool CUiChTargets::Lost() const {
    // With no targets this is false, so a failed Create is not reported as a loss.
    return m_count != 0 && GrDeviceGetResetCount(nullptr) != m_resetCount;
}
