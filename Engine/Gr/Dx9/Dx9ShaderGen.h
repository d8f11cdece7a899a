// The vertex-shader generator: vs_1_1 token streams written from a vertex format, a shader key and
// the texture-coordinate requests of a pass. Nothing here depends on Direct3D: the OpenGL ES 3
// back end shares the literal pool and the reflection helper.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

namespace Dx9ShaderGenToken {
constexpr uint32_t VERSION_VS_1_1 = 0xFFFE0101;
constexpr uint32_t END = 0x0000FFFF;
constexpr uint32_t PARAM = 0x80000000;
constexpr uint32_t NEGATE = 0x1000000;
constexpr uint32_t RELATIVE = 0x2000;
constexpr uint32_t CONST_FLOAT_OFFSET = 512;
// Register types, in bits 28-30.
constexpr uint32_t TEMP = 0;
constexpr uint32_t INPUT = 1;
constexpr uint32_t CONST = 2;
constexpr uint32_t ADDR = 3;
constexpr uint32_t RASTOUT = 4;
constexpr uint32_t ATTROUT = 5;
constexpr uint32_t TEXCRDOUT = 6;
// Opcodes.
constexpr uint32_t OP_MOV = 1;
constexpr uint32_t OP_ADD = 2;
constexpr uint32_t OP_MAD = 4;
constexpr uint32_t OP_MUL = 5;
constexpr uint32_t OP_RCP = 6;
constexpr uint32_t OP_RSQ = 7;
constexpr uint32_t OP_DP3 = 8;
constexpr uint32_t OP_DP4 = 9;
constexpr uint32_t OP_MIN = 10;
constexpr uint32_t OP_MAX = 11;
constexpr uint32_t OP_SLT = 12;
constexpr uint32_t OP_M4X4 = 20;
constexpr uint32_t OP_M4X3 = 21;
constexpr uint32_t OP_M3X3 = 23;
constexpr uint32_t OP_DCL = 31;
constexpr uint32_t OP_DEF = 81;
// Write masks (bits 16-19) and swizzles (bits 16-23).
constexpr uint32_t X = 0x1;
constexpr uint32_t Y = 0x2;
constexpr uint32_t Z = 0x4;
constexpr uint32_t W = 0x8;
constexpr uint32_t XYZ = 0x7;
constexpr uint32_t XYZW = 0xF;
constexpr uint32_t SWZ_XYZW = 0xE4;
constexpr uint32_t SWZ_X = 0x00;
constexpr uint32_t SWZ_Y = 0x55;
constexpr uint32_t SWZ_Z = 0xAA;
constexpr uint32_t SWZ_W = 0xFF;
constexpr uint32_t SWZ_WYZX = 0x27;

constexpr uint32_t Reg(uint32_t type, uint32_t number) {
    return (type << 28) | number;
}
constexpr uint32_t Dst(uint32_t reg, uint32_t mask = XYZW) {
    return PARAM | reg | (mask << 16);
}
constexpr uint32_t Src(uint32_t reg, uint32_t swizzle = SWZ_XYZW) {
    return PARAM | reg | (swizzle << 16);
}
constexpr uint32_t Neg(uint32_t source) {
    return source | NEGATE;
}
}  // namespace Dx9ShaderGenToken

// Named-constant slots of the generated shaders (their ids in the constant table).
constexpr uint32_t SHADER_GEN_SLOTS = 54;
constexpr uint32_t SHADER_GEN_BONES_SLOT = 53;
// Named constants live below the bone palette, which starts at register 53.
constexpr uint32_t SHADER_GEN_BONES_REGISTER = 53;

class Dx9ShaderGen {
public:
    Dx9ShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key, uint32_t vertexFormat,
                 uint32_t boneCount);

    // False when the shader cannot be made within its registers: a named constant or a literal
    // that would reach the bone palette. The caller then simplifies the key.
    bool Generate(uint32_t count, const uint32_t* requests);

    // The source register token of a float literal; equal literals share one.
    uint32_t FloatConstant(float value);
    // The register token of a named constant slot with n registers, assigned on first use.
    uint32_t NamedConstant(uint32_t slot, uint32_t n);
    uint32_t AllocTemp();
    void FreeTemp(uint32_t reg);
    // Register a = b - 2 (b . c) c, for source tokens b and c.
    void EmitReflect(uint32_t a, uint32_t b, uint32_t c);

    void Emit(uint32_t op, uint32_t dst, uint32_t src0);
    void Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1);
    void Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1, uint32_t src2);

    uint32_t ConstRegIndex() const { return m_constRegIndex; }
    const TArray<float>& Literals() const { return m_literals; }

private:
    void EmitDeclarations();
    void EmitPosition(uint32_t count, const uint32_t* requests);
    uint32_t WorldPosition();
    uint32_t ViewPosition();
    uint32_t ViewDepth(bool* temporary);
    void EmitHaze(uint32_t output);
    bool EmitLiterals();
    void EmitTangentFrame();
    void Normalize(uint32_t reg);
    uint32_t WorldNormal();
    void EmitLighting();
    void EmitDirectionalLights(uint32_t count);
    void EmitPointLights(uint32_t count);
    void EmitLightOutput();
    void EmitDualLightOutput(uint32_t count);
    // Rotates source token s by the transpose of the world (or bone) rotation into register t.
    void EmitInverseRotate(uint32_t s, uint32_t t);
    // Register r's x, y, z = dp3 of source with tangent, bitangent and normal; normalised.
    void EmitToTangent(uint32_t r, uint32_t source);
    // The derived vector coordIndex (8-12) in a space; false when the pair is not handled.
    bool Derived(uint32_t coordIndex, uint32_t space, uint32_t* reg);
    uint32_t SpaceNormal(uint32_t space);
    void EmitTexCoords(uint32_t count, const uint32_t* requests);

    TArray<uint32_t>* m_tokens;
    TArray<uint32_t>* m_constants;
    TArray<float> m_literals{64};
    uint32_t m_slots[SHADER_GEN_SLOTS];
    uint32_t m_constRegIndex = 0;
    uint32_t m_key;
    uint32_t m_vertexFormat;
    uint32_t m_boneCount;
    bool m_skinned;
    bool m_failed = false;
    uint32_t m_tempRegisters = 0;
    // Registers of computed values, each 0xFFFFFFFF until computed.
    struct Temps {
        uint32_t tangent = 0xFFFFFFFF;
        uint32_t bitangent = 0xFFFFFFFF;
        uint32_t normal = 0xFFFFFFFF;
        uint32_t eyeDirWorld = 0xFFFFFFFF;
        uint32_t halfAngleWorld = 0xFFFFFFFF;
        uint32_t eyeTangent = 0xFFFFFFFF;
        uint32_t eyeView = 0xFFFFFFFF;
        uint32_t halfTangent = 0xFFFFFFFF;
        uint32_t halfView = 0xFFFFFFFF;
        uint32_t nDotE = 0xFFFFFFFF;
        uint32_t lightObject = 0xFFFFFFFF;
        uint32_t lightTangent = 0xFFFFFFFF;
        uint32_t lightWorld = 0xFFFFFFFF;
        uint32_t normalTangent = 0xFFFFFFFF;
        uint32_t normalView = 0xFFFFFFFF;
        uint32_t normalWorld = 0xFFFFFFFF;
        uint32_t lightAccum = 0xFFFFFFFF;
        uint32_t lightAccumDual = 0xFFFFFFFF;
    } m_temp;
    uint32_t m_worldPosition = 0xFFFFFFFF;
    uint32_t m_viewPosition = 0xFFFFFFFF;
    uint32_t m_oPos = 0xFFFFFFFF;
};

// Empties tokens and constants and generates the shader; false when it cannot be made.
bool Dx9ShaderGenerate(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                       uint32_t vertexFormat, uint32_t count, const uint32_t* requests, uint32_t boneCount);
