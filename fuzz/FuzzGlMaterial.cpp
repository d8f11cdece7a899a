// Fuzzes compiled shader data ("DX9S") the way the OpenGL ES 3 back end builds its binary material
// objects, without GL: a material file around the fuzzed chunk data, its object built at every
// quality with the anisotropic upgrade on, each pass's shader ids and vertex inputs read, then
// destroyed. Bad data must leave an object without passes, never reach an assertion.
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "fuzz/FuzzDx9sMaterial.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzGlMaterialLocal {

namespace FuzzGlMaterialDetail {

bool GetMetric(uint32_t, uint32_t metric, uint32_t* value) {
    *value = metric == 12 ? 1 : metric == 19 ? 0xE : 0;
    return true;
}
void SetBit(uint32_t, uint32_t, uint32_t) {}

struct Env {
    HGrTexture textures[2] = {};
    GlContext* context = nullptr;
};

Env& GetEnv() {
    static Env s_env;
    if (!s_env.context) {
        g_glCoreCallbacks[GR_CORE_MATERIAL_GET_BINARY] = reinterpret_cast<GrCoreProc>(&IGrMaterialGetBinary);
        g_glCoreCallbacks[GR_CORE_DEVICE_GET_METRIC] = reinterpret_cast<GrCoreProc>(&GetMetric);
        g_glCoreCallbacks[GR_CORE_ID_SET_BIT] = reinterpret_cast<GrCoreProc>(&SetBit);
        s_env.context = new GlContext{};
        s_env.context->shaderCache = GlShaderCacheCreate(s_env.context);
        FuzzDx9sTextures(s_env.textures);
    }
    return s_env;
}

}  // namespace FuzzGlMaterialDetail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    FuzzGlMaterialDetail::Env& env = FuzzGlMaterialDetail::GetEnv();
    uint32_t id = 0;
    HGrMaterial material = FuzzDx9sMaterial(data, size, {AmatLayer{}}, env.textures, &id);
    if (IGrMaterialIsBinary(id)) {
        for (uint32_t quality = 0; quality <= 3; ++quality) {
            env.context->shaderQuality = quality;
            CGlShader* shader = GlShaderBinaryCreate(env.context, id);
            FuzzCheck(shader->IsValid() == (shader->GetPassCount() != 0));
            for (uint32_t pass = 0; pass < shader->GetPassCount(); ++pass) {
                uint32_t pixel = 0, samplers = 0, vertex = 0, vertexFlags = 0, count = 0;
                const uint32_t* sources = nullptr;
                shader->GetPassPixelShader(pass, &pixel, &samplers);
                FuzzCheck(samplers <= SHADER_MAX_STAGES);
                FuzzCheck(GlShaderCacheRefCount(env.context->shaderCache, pixel) != 0);
                shader->GetPassVertexInput(pass, &vertex, &vertexFlags, &count, &sources);
                FuzzCheck(count <= SHADER_MAX_STAGES);
            }
            delete shader;
        }
    }
    HandleClose(reinterpret_cast<HandleRec*>(material));
    return 0;
}

}  // namespace FuzzGlMaterialLocal
