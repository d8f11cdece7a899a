// The per-context table of material shader objects, made on a material's first use and dropped
// with the material or the context.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"

// Builds the shader on first use and keeps it in the table, which owns it. A binary technique is
// tried first; if it yields no passes it is deleted and the stage shader takes its place.
CGlShader* GlShaderGet(GlContext* context, uint32_t materialId) {
    TArray<CGlShader*>& table = context->shaders;
    if (materialId >= table.Count()) {
        const uint32_t old = table.Count();
        table.SetCount(materialId + 1);
        for (uint32_t i = old; i <= materialId; ++i)
            table[i] = nullptr;
    }
    // slot refers into the table's storage, so the creation calls below must not grow the table.
    CGlShader*& slot = table[materialId];
    if (!slot) {
        auto isBinary =
            reinterpret_cast<decltype(&IGrMaterialIsBinary)>(g_glCoreCallbacks[GR_CORE_MATERIAL_IS_BINARY]);
        if (isBinary && isBinary(materialId)) {
            CGlShader* binary = GlShaderBinaryCreate(context, materialId);
            if (binary->GetPassCount())
                slot = binary;
            else
                delete binary;
        }
        if (!slot)
            slot = GlShaderStageCreate(context, materialId);
    }
    ASSERT(slot);
    return slot;
}

void GlShaderDestroy(GlContext* context, uint32_t materialId) {
    if (materialId < context->shaders.Count()) {
        delete context->shaders[materialId];
        context->shaders[materialId] = nullptr;
    }
}

// The shaders go before the cache, because a binary shader's destructor releases its programs
// there.
void GlShaderDestroyAll(GlContext* context) {
    for (uint32_t i = 0; i < context->shaders.Count(); ++i)
        delete context->shaders[i];
    context->shaders.Clear();
    GlShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
}

// Asking builds the shader if the material has none yet, so this needs the same context state as
// GlShaderGet.
uint32_t GlShaderValidate(GlContext* context, uint32_t materialId) {
    if (!context || !context->devContext)
        return DDI_ERR_NO_DEVICE;
    return GlShaderGet(context, materialId)->IsValid() ? DDI_OK : DDI_ERR_FAILED;
}
