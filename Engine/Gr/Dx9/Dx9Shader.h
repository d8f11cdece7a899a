// Material shaders of the Direct3D 9 back end: the state caches and the state blocks that passes
// replay, the shader objects by material shader id, and the named vertex-shader constants.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9ShaderRecord.h"
#include "Engine/Gr/GrMaterial.h"
#include "Platform/D3d9/D3d9Shader.h"

// A state that must never be left to a default.
constexpr uint32_t SHADER_NODEF = 0xFFFFFFFF;
constexpr uint32_t SHADER_MAX_PASSES = 8;
constexpr uint32_t SHADER_CONSTANT_BONES = 53;

uint32_t Dx9ShaderRenderStateDefault(uint32_t index);
uint32_t Dx9ShaderSamplerStateDefault(uint32_t index);
uint32_t Dx9ShaderStageStateDefault(uint32_t stage, uint32_t index);
// Whether a state has a default (no assertion).
bool Dx9ShaderRenderStateHasDefault(uint32_t index);
bool Dx9ShaderSamplerStateHasDefault(uint32_t index);
bool Dx9ShaderStageStateHasDefault(uint32_t stage, uint32_t index);

void Dx9ShaderSetRenderState(Dx9Context* context, uint32_t state, uint32_t value);
// Blocks: {mask 0-31, mask 32-63, values} for render states, {mask, values} for the others.
// Every managed state the block lacks goes back to its default. Each returns the end of the block.
const uint32_t* Dx9ShaderApplyRenderStates(Dx9Context* context, uint32_t count, const uint32_t* block);
const uint32_t* Dx9ShaderApplySamplerStates(Dx9Context* context, uint32_t sampler, uint32_t count,
                                            const uint32_t* block);
const uint32_t* Dx9ShaderApplyStageStates(Dx9Context* context, uint32_t stage, uint32_t count,
                                          const uint32_t* block);
// The words of a block that starts at block (masks and values).
uint32_t Dx9ShaderBlockWords(const uint32_t* block, uint32_t masks);

void Dx9ShaderResetStates(Dx9Context* context);
void Dx9ShaderOverlayStates(Dx9Context* context);

// What a pass gives the draw code.
struct Dx9PassOutputs {
    uint32_t stageCount;  // texture stages (samplers of a binary pass)
    const int32_t* texLayers;
    const uint32_t* texRequests;
    const int32_t* texTransforms;
    uint32_t passFlags;
    uint32_t zero;
    // Binary passes: their texture coordinates and the pixel shader's constant map.
    uint32_t texCoordCount;
    const TArray<uint32_t>* pixelConstants;
};
// What a pass gives the vertex-shader selection.
struct Dx9PassInfo {
    uint32_t vertexShaderId;  // -1: the generated shader
    uint32_t keyBits;
    uint32_t texGenCount;
    const uint32_t* texGen;
};

class CDx9Shader {
public:
    CDx9Shader(Dx9Context* context, uint32_t shaderId);
    virtual ~CDx9Shader();
    // Sets the pass's states; false when the pass cannot be drawn.
    virtual bool ApplyPass(uint32_t pass, Dx9PassOutputs* outputs) = 0;
    virtual uint32_t GetPassCount() const = 0;
    virtual void GetPassInfo(uint32_t pass, Dx9PassInfo* info) const = 0;
    virtual bool IsValid() const = 0;

    CDx9Shader(const CDx9Shader&) = delete;
    CDx9Shader& operator=(const CDx9Shader&) = delete;

protected:
    Dx9Context* m_context;
    uint32_t m_shaderId;
};

CDx9Shader* Dx9ShaderGet(Dx9Context* context, uint32_t shaderId);
// Makes room for count shader ids.
void Dx9ShaderGrow(Dx9Context* context, uint32_t count);
// Applies the pass; null without passes. *lastPass says whether it is the shader's last.
CDx9Shader* Dx9ShaderBeginPass(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9PassOutputs* outputs,
                               bool* lastPass);
void Dx9ShaderDestroy(Dx9Context* context, uint32_t shaderId);
void Dx9ShaderDestroyAll(Dx9Context* context);
// DDI_CMD_VALIDATE_MATERIAL on a working device: 0 or 7.
uint32_t Dx9ShaderValidate(Dx9Context* context, uint32_t shaderId);

// A material constant (id 54 and up) from the device's constants (an item's own are found with
// Dx9ShaderFindItemConstant); false when it is not there.
bool Dx9ShaderFindDeviceConstant(const Dx9Context* context, uint32_t id, float out[4]);

struct Dx9ShaderVariant;
// Selects and sets the vertex shader of a pass for an item; fills the register map of the named
// constants (-1: not used) and uploads the variant's material constants. Null when the pass has
// no vertex shader the device took.
const Dx9ShaderVariant* Dx9ShaderSelectVertexShader(Dx9Context* context, uint32_t shaderId,
                                                    uint32_t itemFlags, uint32_t pass, uint32_t vertexFormat,
                                                    uint32_t directional, uint32_t omni,
                                                    uint32_t constantCount, const uint8_t* constants,
                                                    uint32_t* registerMap);
// The key of a generated variant for a pass's key bits and an item.
uint32_t Dx9ShaderVertexKey(const Dx9Context* context, uint32_t keyBits, uint32_t itemFlags,
                            uint32_t directional, uint32_t omni);

// ---- Fixed-function stages ----

// The texture stages the device can use at once.
uint32_t Dx9ShaderUsableStages(const Dx9Context* context);

class CDx9ShaderStage final : public CDx9Shader {
public:
    CDx9ShaderStage(Dx9Context* context, uint32_t shaderId);
    ~CDx9ShaderStage() override;
    bool ApplyPass(uint32_t pass, Dx9PassOutputs* outputs) override;
    uint32_t GetPassCount() const override { return m_passCount; }
    void GetPassInfo(uint32_t pass, Dx9PassInfo* info) const override;
    bool IsValid() const override { return m_passCount != 0; }

    // Builds every pass; false when a pass cannot be built at all.
    bool Build();
    // The pass's record words (for tests and the draw code).
    const uint32_t* PassRecord(uint32_t pass) const { return m_states.Ptr() + m_stateOffset[pass]; }
    uint32_t StageRecords(uint32_t pass) const { return m_stageCount[pass]; }

private:
    bool BuildPass(uint32_t pass);
    bool BuildPassRecord(uint32_t records, const GrMaterialStage* stage, uint32_t passFlags, uint32_t pass);
    bool BuildStageBlocks(uint32_t index, const GrMaterialStage& record, uint32_t* renderFlags);
    void BuildRenderStates(const GrMaterialStage& terminator, uint32_t passFlags, uint32_t renderFlags);

    uint32_t m_passCount = 0;
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    TArray<uint32_t> m_states{64};
};

CDx9Shader* Dx9ShaderStageCreate(Dx9Context* context, uint32_t shaderId);

// ---- Shader binaries ----

// A material drawn with the compiled shaders of its "DX9S" chunk; no passes when the chunk is
// missing, invalid or has no technique the device runs at the shader quality.
CDx9Shader* Dx9ShaderBinaryCreate(Dx9Context* context, uint32_t shaderId);
// The back end's own check of a chunk the core found sound: every state a block sets can return
// to its default, and every shader's tokens end.
bool Dx9ShaderBinaryStatesValid(const uint8_t* chunk, uint32_t chunkBytes);

// The fog colour a pass of blend mode m draws with, fogColor for the modes that keep it.
uint32_t Dx9ShaderFogColor(uint32_t blendMode, uint32_t fogColor);
