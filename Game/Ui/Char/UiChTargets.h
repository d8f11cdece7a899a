// A fixed set of render targets that live character pictures are drawn into every frame, each
// with a one-layer material that cards show. A device without the feature, or a target that will
// not bind, leaves none: the cards keep their art. A device reset loses the targets' contents and
// perhaps the targets: Lost() tells the owner to make them again.
//
// Main thread only.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"

#include <cstdint>

bool UiChDeviceDrawsToTextures();

// A one-layer material over a texture (layer flags 0x180), as cards show pictures.
HGrMaterial UiChCardMaterial(HGrTexture texture, uint32_t materialFlags);

class CUiChTargets {
public:
    static constexpr uint32_t MAX_TARGETS = 8;

    // Lives inside frame instances, which release what they hold in their destroy handler: the
    // owner calls Release().
    CUiChTargets() = default;
    CUiChTargets(const CUiChTargets&) = delete;
    CUiChTargets& operator=(const CUiChTargets&) = delete;

    // Makes `count` targets of `dims`; false, with none kept, when one would not bind or the last
    // flush failed. Logs under `owner`.
    bool Create(uint32_t count, const Coord2u& dims, const char* owner);
    void Release();

    bool Available() const { return m_count != 0; }
    uint32_t Count() const { return m_count; }
    bool Lost() const;
    HGrTexture Target(uint32_t index) const { return index < m_count ? m_targets[index] : nullptr; }
    HGrMaterial Material(uint32_t index) const { return index < m_count ? m_materials[index] : nullptr; }

private:
    HGrTexture m_targets[MAX_TARGETS] = {};
    HGrMaterial m_materials[MAX_TARGETS] = {};
    uint32_t m_count = 0;
    uint32_t m_resetCount = 0;
};
