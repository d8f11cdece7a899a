// The Direct3D 9 shader cache of a context: each distinct compiled shader of material files once,
// under a small id, with its Direct3D object made on first use and its constant map; and the
// generated vertex-shader variants, made once per key and simplified when the device refuses them.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"

#include <vector>

// Pairs (constant key, register word); keys below 54 are named constants, 54 + id material ones.
using Dx9ConstantMap = TArray<uint32_t>;

struct Dx9ShaderVariant {
    uint32_t key[12];  // a, b, vertex shader id or -1, texGenCount, texGen[8]
    Dx9ConstantMap constants{64};
    IDirect3DVertexShader9* shader = nullptr;
};

struct Dx9ShaderCacheRec;

Dx9ShaderCacheRec* Dx9ShaderCacheCreate(Dx9Context* context);
void Dx9ShaderCacheDestroy(Dx9ShaderCacheRec* cache);
// The id of an equal shader already held, or of the new one; the entry gains a reference.
uint32_t Dx9ShaderCacheAddShader(Dx9ShaderCacheRec* cache, const Dx9ShaderRecord& record);
void Dx9ShaderCacheRelease(Dx9ShaderCacheRec* cache, uint32_t shaderId);
// The pixel shader (null when the device refused it; the next use tries again) and its map.
IDirect3DPixelShader9* Dx9ShaderCacheGetPixelShader(Dx9ShaderCacheRec* cache,
                                                    const Dx9ConstantMap** constants, uint32_t pixelShaderId);
// The variant of a record's vertex shader, or of a generated one (vertexShaderId -1).
const Dx9ShaderVariant* Dx9ShaderCacheGetVertexShader(Dx9ShaderCacheRec* cache, uint32_t vertexShaderId,
                                                      uint32_t keyA, uint32_t keyB, uint32_t texGenCount,
                                                      const uint32_t* texGen, uint32_t boneLimit);
// Shaders held (for tests).
uint32_t Dx9ShaderCacheCount(const Dx9ShaderCacheRec* cache);
