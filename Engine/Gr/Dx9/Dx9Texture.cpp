// Texture binding of the draws. The device's texture objects are not made yet, so every texture
// id binds no texture; what is tracked here is which sampler holds which id, so that only
// samplers whose texture changes are touched.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace Dx9TextureDetail {

constexpr uint32_t NO_TEXTURE = 0xFFFFFFFF;
constexpr uint32_t SAMPLERS = 8;

IDirect3DTexture9* TextureOf(const Dx9Context*, uint32_t) {
    return nullptr;
}

void Bind(Dx9Context* c, uint32_t sampler, uint32_t id) {
    if (c->draw.textureIds[sampler] == id)
        return;
    DxCheckResult(c->device->SetTexture(sampler, id == NO_TEXTURE ? nullptr : TextureOf(c, id)));
    c->draw.textureIds[sampler] = id;
}

}  // namespace Dx9TextureDetail

void DxTextureBindSamplers(Dx9Context* c, uint32_t count, const uint32_t* ids, float) {
    using namespace Dx9TextureDetail;
    ASSERT(count <= SAMPLERS);
    // A context starts with every id 0 (zeroed memory); the first bind of each sampler marks it.
    if (!c->draw.textureStages) {
        for (uint32_t& id : c->draw.textureIds)
            id = NO_TEXTURE;
    }
    for (uint32_t i = 0; i < count; ++i)
        Bind(c, i, ids[i]);
    for (uint32_t i = count; i < c->draw.textureStages; ++i)
        Bind(c, i, NO_TEXTURE);
    c->draw.textureStages = count;
}

void DxTextureUnbindAll(Dx9Context* c) {
    using namespace Dx9TextureDetail;
    for (uint32_t i = 0; i < c->draw.textureStages; ++i)
        Bind(c, i, NO_TEXTURE);
    c->draw.textureStages = 0;
}
