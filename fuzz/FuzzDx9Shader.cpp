// Fuzzes compiled shader data ("DX9S") the way the Direct3D 9 back end draws it: a material file
// around the fuzzed chunk data, its shader object made on the stand-in device, every pass begun
// and its vertex shader selected (generated ones included), then destroyed. Bad data must fall
// back to the material's layers, never reach an assertion.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"
#include "Platform/D3d9/D3d9Profile.h"
#include "fuzz/FuzzDx9sMaterial.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzDx9ShaderLocal {

namespace {

struct FuzzDx9Env {
    HGrDevice device = nullptr;
    Dx9Context* context = nullptr;
    HGrTexture textures[2] = {};
};

FuzzDx9Env& Env() {
    static FuzzDx9Env s_env;
    if (!s_env.device) {
        D3dUseProfile(D3dFindProfile("modern"));
        DdiBindBackEnd(GR_INTERFACE_DX9, Dx9DdiExecute);
        s_env.device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        FuzzCheck(s_env.device != nullptr);
        GrDeviceSetMode(s_env.device, GR_MODE_WINDOWED);
        FuzzCheck(GrDeviceValidate(s_env.device));
        for (uint32_t i = 0; i < 16 && !s_env.context; ++i)
            s_env.context = Dx9GetContext(i);
        FuzzCheck(s_env.context != nullptr);
        FuzzDx9sTextures(s_env.textures);
    }
    return s_env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    FuzzDx9Env& env = Env();
    uint32_t shaderId = 0;
    HGrMaterial material =
        FuzzDx9sMaterial(data, size, {AmatLayer{}, AmatLayer{3, -3, 0, 0x400, 1}}, env.textures, &shaderId);
    Dx9Context* context = env.context;
    for (uint32_t quality = 1; quality <= 3; ++quality) {
        context->shaderQuality = quality;
        CDx9Shader* shader = Dx9ShaderGet(context, shaderId);
        FuzzCheck(shader != nullptr && shader->IsValid());
        const uint32_t passes = shader->GetPassCount();
        for (uint32_t pass = 0; pass < passes; ++pass) {
            Dx9PassOutputs outputs{};
            bool last = false;
            if (!Dx9ShaderBeginPass(context, shaderId, pass, &outputs, &last))
                continue;
            FuzzCheck(last == (pass + 1 == passes));
            uint32_t map[SHADER_NAMED_CONSTANTS];
            Dx9ShaderSelectVertexShader(context, shaderId, 0x800, pass, 0x12 | 0x200, 2, 3, 0, nullptr, map);
        }
        Dx9ShaderDestroy(context, shaderId);
    }
    HandleClose(reinterpret_cast<HandleRec*>(material));
    return 0;
}

}  // namespace FuzzDx9ShaderLocal
