#include "Engine/Gr/Dx9/Dx9ShaderGen.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace Dx9ShaderGenDetail {

// Vertex-format bits the generator reads (the back end's format word).
constexpr uint32_t FMT_POSITION_MASK = 0x400E;
constexpr uint32_t FMT_XYZB1 = 0x6;
constexpr uint32_t FMT_NORMAL = 0x10;
constexpr uint32_t FMT_DIFFUSE = 0x40;
constexpr uint32_t FMT_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t FMT_TEXCOUNT_SHIFT = 8;
constexpr uint32_t FMT_TANGENT = 0x10000;
constexpr uint32_t FMT_BITANGENT = 0x20000;
constexpr uint32_t FMT_TANGENT_FRAME = 0x40000;

// Declaration usages.
constexpr uint32_t USAGE_POSITION = 0;
constexpr uint32_t USAGE_BLENDINDICES = 2;
constexpr uint32_t USAGE_NORMAL = 3;
constexpr uint32_t USAGE_TEXCOORD = 5;
constexpr uint32_t USAGE_TANGENT = 6;
constexpr uint32_t USAGE_BINORMAL = 7;
constexpr uint32_t USAGE_COLOR = 10;

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t REQUEST_POSITION_TEMP = 13;
constexpr uint32_t SHADER_MAX_VS_CONST = 256;

constexpr uint32_t REG_MASK = 0x7FF;
constexpr uint32_t TYPE_MASK = 0x70000000;

}  // namespace Dx9ShaderGenDetail

Dx9ShaderGen::Dx9ShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                           uint32_t vertexFormat, uint32_t boneCount)
    : m_tokens(tokens),
      m_constants(constants),
      m_key(key),
      m_vertexFormat(vertexFormat),
      m_boneCount(boneCount),
      m_skinned((vertexFormat & Dx9ShaderGenDetail::FMT_POSITION_MASK) == Dx9ShaderGenDetail::FMT_XYZB1) {
    for (uint32_t& slot : m_slots)
        slot = Dx9ShaderGenDetail::NONE;
}

uint32_t Dx9ShaderGen::FloatConstant(float value) {
    uint32_t index = 0;
    for (; index < m_literals.Count(); ++index)
        if (std::memcmp(&m_literals[index], &value, sizeof(value)) == 0)
            break;
    if (index == m_literals.Count())
        m_literals.Add(value);
    return Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::CONST, Dx9ShaderGenToken::CONST_FLOAT_OFFSET + index);
}

uint32_t Dx9ShaderGen::NamedConstant(uint32_t slot, uint32_t n) {
    using namespace Dx9ShaderGenDetail;
    ASSERT(slot < SHADER_GEN_SLOTS);
    if (m_slots[slot] != NONE)
        return m_slots[slot];
    uint32_t regIndex;
    if (slot == SHADER_GEN_BONES_SLOT) {
        regIndex = SHADER_GEN_BONES_REGISTER;
        if (regIndex + n > SHADER_MAX_VS_CONST)
            m_failed = true;
    } else {
        regIndex = m_constRegIndex;
        m_constRegIndex += n;
        // Past register 53 a constant would share registers with the bone palette.
        if (regIndex + n > SHADER_GEN_BONES_REGISTER)
            m_failed = true;
    }
    m_slots[slot] = Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::CONST, regIndex);
    m_constants->Add(slot);
    m_constants->Add(regIndex + (n << 16));
    return m_slots[slot];
}

uint32_t Dx9ShaderGen::AllocTemp() {
    ASSERT(m_tempRegisters != (unsigned)-1);
    uint32_t reg = 0;
    while (m_tempRegisters & (1u << reg))
        ++reg;
    m_tempRegisters |= 1u << reg;
    return Dx9ShaderGenToken::Reg(Dx9ShaderGenToken::TEMP, reg);
}

void Dx9ShaderGen::FreeTemp(uint32_t reg) {
    const uint32_t bit = 1u << (reg & 31);
    ASSERT(bit & m_tempRegisters);
    m_tempRegisters &= ~bit;
}

void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0) {
    m_tokens->Add(op);
    m_tokens->Add(dst);
    m_tokens->Add(src0);
}

void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1) {
    Emit(op, dst, src0);
    m_tokens->Add(src1);
}

void Dx9ShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t src0, uint32_t src1, uint32_t src2) {
    Emit(op, dst, src0, src1);
    m_tokens->Add(src2);
}

void Dx9ShaderGen::EmitReflect(uint32_t a, uint32_t b, uint32_t c) {
    using namespace Dx9ShaderGenToken;
    Emit(OP_DP3, Dst(a), Src(b), Src(c));
    Emit(OP_ADD, Dst(a), Src(a), Src(a));
    Emit(OP_MAD, Dst(a, XYZ), Neg(Src(a)), Src(c), Src(b));
}

void Dx9ShaderGen::EmitDeclarations() {
    using namespace Dx9ShaderGenDetail;
    using namespace Dx9ShaderGenToken;
    auto dcl = [this](uint32_t usage, uint32_t index, uint32_t input) {
        m_tokens->Add(OP_DCL);
        m_tokens->Add(PARAM | usage | (index << 16));
        m_tokens->Add(Dst(Reg(INPUT, input)));
    };
    const uint32_t f = m_vertexFormat;
    dcl(USAGE_POSITION, 0, 0);
    if (m_skinned)
        dcl(USAGE_BLENDINDICES, 0, 1);
    if (f & (FMT_NORMAL | FMT_TANGENT_FRAME))
        dcl(USAGE_NORMAL, 0, 2);
    if (f & (FMT_TANGENT | FMT_TANGENT_FRAME))
        dcl(USAGE_TANGENT, 0, 3);
    if (f & (FMT_BITANGENT | FMT_TANGENT_FRAME))
        dcl(USAGE_BINORMAL, 0, 4);
    if (f & FMT_DIFFUSE)
        dcl(USAGE_COLOR, 0, 5);
    const uint32_t sets = (f & FMT_TEXCOUNT_MASK) >> FMT_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets; ++i)
        dcl(USAGE_TEXCOORD, i, 7 + i);
}

uint32_t Dx9ShaderGen::WorldPosition() {
    using namespace Dx9ShaderGenToken;
    if (m_worldPosition != Dx9ShaderGenDetail::NONE)
        return m_worldPosition;
    const uint32_t p = AllocTemp();
    if (m_skinned)
        Emit(OP_M4X3, Dst(p, XYZ), Src(Reg(INPUT, 0)),
             Src(NamedConstant(SHADER_GEN_BONES_SLOT, m_boneCount * 3)) | RELATIVE);
    else
        Emit(OP_M4X3, Dst(p, XYZ), Src(Reg(INPUT, 0)), Src(NamedConstant(3, 3)));
    Emit(OP_MOV, Dst(p, W), Src(FloatConstant(1.0f)));
    m_worldPosition = p;
    return p;
}

uint32_t Dx9ShaderGen::ViewPosition() {
    using namespace Dx9ShaderGenToken;
    if (m_viewPosition != Dx9ShaderGenDetail::NONE)
        return m_viewPosition;
    const uint32_t q = AllocTemp();
    if (m_skinned) {
        const uint32_t world = WorldPosition();
        Emit(OP_M4X3, Dst(q, XYZ), Src(world), Src(NamedConstant(1, 3)));
    } else
        Emit(OP_M4X3, Dst(q, XYZ), Src(Reg(INPUT, 0)), Src(NamedConstant(4, 3)));
    Emit(OP_MOV, Dst(q, W), Src(FloatConstant(1.0f)));
    m_viewPosition = q;
    return q;
}

uint32_t Dx9ShaderGen::ViewDepth(bool* temporary) {
    using namespace Dx9ShaderGenToken;
    *temporary = false;
    if (m_viewPosition != Dx9ShaderGenDetail::NONE)
        return m_viewPosition;
    const uint32_t t = AllocTemp();
    *temporary = true;
    if (m_worldPosition != Dx9ShaderGenDetail::NONE)
        Emit(OP_DP4, Dst(t, Z), Src(m_worldPosition), Src(NamedConstant(1, 3) + 2));
    else
        Emit(OP_DP4, Dst(t, Z), Src(Reg(INPUT, 0)), Src(NamedConstant(4, 3) + 2));
    return t;
}

void Dx9ShaderGen::EmitPosition(uint32_t count, const uint32_t* requests) {
    using namespace Dx9ShaderGenToken;
    bool toTemp = false;
    for (uint32_t i = 0; i < count; ++i)
        toTemp |= requests[i] == Dx9ShaderGenDetail::REQUEST_POSITION_TEMP;
    const uint32_t oPos = Reg(RASTOUT, 0);
    const uint32_t target = toTemp ? AllocTemp() : oPos;
    if (m_skinned) {
        const uint32_t world = WorldPosition();
        Emit(OP_M4X4, Dst(target), Src(world), Src(NamedConstant(2, 4)));
    } else
        Emit(OP_M4X4, Dst(target), Src(Reg(INPUT, 0)), Src(NamedConstant(5, 4)));
    if (toTemp)
        Emit(OP_MOV, Dst(oPos), Src(target));
    m_oPos = target;
}

void Dx9ShaderGen::EmitHaze(uint32_t output) {
    using namespace Dx9ShaderGenToken;
    const uint32_t hazeMode = (m_key >> 6) & 3;
    switch (hazeMode) {
        case 0: {
            const uint32_t params = NamedConstant(52, 1);
            bool temporary;
            const uint32_t depth = ViewDepth(&temporary);
            Emit(OP_MAD, Dst(output), Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W));
            if (temporary)
                FreeTemp(depth);
            break;
        }
        case 1: {
            const uint32_t world = WorldPosition();
            const uint32_t params = NamedConstant(52, 1);
            const uint32_t height = NamedConstant(51, 1);
            bool temporary;
            const uint32_t depth = ViewDepth(&temporary);
            const uint32_t t = AllocTemp();
            Emit(OP_MAD, Dst(t, X), Neg(Src(depth, SWZ_Z)), Src(params, SWZ_Z), Src(params, SWZ_W));
            Emit(OP_MAD, Dst(t, Y), Neg(Src(world, SWZ_Z)), Src(height, SWZ_Z), Src(height, SWZ_W));
            Emit(OP_MOV, Dst(t, W), Src(FloatConstant(1.0f)));
            Emit(OP_MAD, Dst(t, Z), Neg(Src(depth, SWZ_Z)), Src(height, SWZ_Y), Src(t, SWZ_W));
            Emit(OP_MIN, Dst(t, X), Src(t, SWZ_X), Src(t, SWZ_Y));
            Emit(OP_MAX, Dst(output), Src(t, SWZ_X), Src(t, SWZ_Z));
            FreeTemp(t);
            if (temporary)
                FreeTemp(depth);
            break;
        }
        case 2:
            break;
        default:
            ASSERT_NO_CASE(hazeMode);
    }
}

bool Dx9ShaderGen::EmitLiterals() {
    using namespace Dx9ShaderGenDetail;
    using namespace Dx9ShaderGenToken;
    while (m_literals.Count() % 4)
        m_literals.Add(0.0f);
    const uint32_t base = m_constRegIndex;
    const uint32_t registers = m_literals.Count() / 4;
    m_constRegIndex += registers;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    // Literals share the named constants' registers below the bone palette.
    if (m_skinned && registers && m_constRegIndex > SHADER_GEN_BONES_REGISTER)
        return false;
    if (m_constRegIndex > SHADER_MAX_VS_CONST)
        return false;
    static constexpr uint32_t REPLICATE[4] = {SWZ_X, SWZ_Y, SWZ_Z, SWZ_W};
    for (uint32_t& token : *m_tokens) {
        if ((token & PARAM) && (token & TYPE_MASK) == Reg(CONST, 0) &&
            (token & REG_MASK) >= CONST_FLOAT_OFFSET) {
            const uint32_t index = (token & REG_MASK) - CONST_FLOAT_OFFSET;
            token = Src(Reg(CONST, base + index / 4), REPLICATE[index % 4]) | (token & NEGATE);
        }
    }
    TArray<uint32_t> defs;
    for (uint32_t r = 0; r < registers; ++r) {
        defs.Add(OP_DEF);
        defs.Add(Dst(Reg(CONST, base + r)));
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t bits;
            std::memcpy(&bits, &m_literals[r * 4 + c], sizeof(bits));
            defs.Add(bits);
        }
    }
    TArray<uint32_t> out;
    out.Add((*m_tokens)[0]);
    for (uint32_t word : defs)
        out.Add(word);
    for (uint32_t i = 1; i < m_tokens->Count(); ++i)
        out.Add((*m_tokens)[i]);
    *m_tokens = out;
    return true;
}

bool Dx9ShaderGen::Generate(uint32_t count, const uint32_t* requests) {
    using namespace Dx9ShaderGenToken;
    m_tokens->Add(VERSION_VS_1_1);
    EmitDeclarations();
    if (m_skinned) {
        const uint32_t r = AllocTemp();
        Emit(OP_MUL, Dst(r, X), Src(Reg(INPUT, 1), SWZ_Z), Src(FloatConstant(768.0f)));
        Emit(OP_MOV, Dst(Reg(ADDR, 0), X), Src(r, SWZ_X));
        FreeTemp(r);
    }
    EmitPosition(count, requests);
    EmitHaze(Reg(RASTOUT, 1));
    m_tokens->Add(END);
    if (m_failed)
        return false;
    return EmitLiterals();
}

bool Dx9ShaderGenerate(TArray<uint32_t>* tokens, TArray<uint32_t>* constants, uint32_t key,
                       uint32_t vertexFormat, uint32_t count, const uint32_t* requests, uint32_t boneCount) {
    tokens->Clear();
    constants->Clear();
    Dx9ShaderGen gen(tokens, constants, key, vertexFormat, boneCount);
    return gen.Generate(count, requests);
}
